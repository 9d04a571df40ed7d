// Reads a workbook file (XLS-FORMAT.md) into a workbook.
#pragma once

#include <memory>
#include <vector>

#include "platform/rtl/Streams.h"
#include "platform/spreadsheet/cxSSWorkbook.h"
#include "platform/spreadsheet/cxSSXlsFormat.h"

class TcxSSXlsReader {
public:
  // Reads the file from Stream's position to its end into a new workbook
  // that then replaces Target's content (history cleared, nothing
  // recalculated: formulas keep the results the file holds). On a fault
  // raises EcxSSReadError and Target is untouched; the error's Partial holds
  // what was read before the fault.
  static void Read(TStream& stream, TcxSSWorkbook& target);
  // The records of a stream "Workbook" into a new workbook; raises
  // EcxSSReadError as above.
  static std::shared_ptr<TcxSSWorkbook> ReadWorkbookStream(const std::vector<Byte>& data);
};
