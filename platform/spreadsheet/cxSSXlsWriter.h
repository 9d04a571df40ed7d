// Writes a workbook as a workbook file: the records of XLS-FORMAT.md in the
// stream "Workbook" of a compound file.
#pragma once

#include <vector>

#include "platform/rtl/Streams.h"
#include "platform/spreadsheet/cxSSWorkbook.h"
#include "platform/spreadsheet/cxSSXlsFormat.h"

class TcxSSXlsWriter {
public:
  explicit TcxSSXlsWriter(const TcxSSWorkbook& book) : FBook(book) {}
  // The whole file at Stream's position. Raises EcxSSWriteError for a
  // workbook the form cannot hold.
  void Write(TStream& stream) const;
  // The records alone (the stream "Workbook").
  std::vector<Byte> WorkbookStream() const;

private:
  const TcxSSWorkbook& FBook;
};
