// The compound file around a workbook: one stream "Workbook" in a
// structured storage file. The only unit that sees the storage library.
#pragma once

#include <vector>

#include "platform/rtl/Streams.h"
#include "platform/spreadsheet/cxSSXlsFormat.h"

class TcxSSCompoundFile {
public:
  // Writes a compound file holding Workbook as the stream "Workbook".
  static void Write(const std::vector<Byte>& workbook, TStream& stream);
  // The bytes of the stream "Workbook" of the compound file read from
  // Stream's position to its end. Raises EcxSSReadError (offset 0) for data
  // that is no compound file or has no such stream.
  static std::vector<Byte> Read(TStream& stream);
};
