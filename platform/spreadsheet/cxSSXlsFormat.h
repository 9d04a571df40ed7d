// What the workbook file's writer and reader share: record numbers, the
// little-endian byte helpers, the conversions of sizes and dates, and the
// reader's error. XLS-FORMAT.md beside this file describes the form.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "platform/rtl/Exception.h"
#include "platform/rtl/Types.h"
#include "platform/spreadsheet/cxSSCell.h"

class TcxSSWorkbook;

// A workbook file that cannot be read. Offset is the byte of the "Workbook"
// stream at which the fault was found (0 for faults of the compound file
// itself). Partial holds the pages and cells read before the fault.
class EcxSSReadError : public Exception {
public:
  EcxSSReadError(AnsiString message, Int64 offset)
      : Exception(std::move(message) + " (at offset " + std::to_string(offset) + ")"), Offset(offset) {}
  Int64 Offset;
  std::shared_ptr<TcxSSWorkbook> Partial;
};

// A workbook the file form cannot hold (a page caption longer than 255
// characters).
class EcxSSWriteError : public Exception {
public:
  using Exception::Exception;
};

namespace cxSSXls {

// Record numbers.
enum : Word {
  rFORMULA = 0x0006, rEOF = 0x000A, rEXTERNSHEET = 0x0017, rDATEMODE = 0x0022, rFILEPASS = 0x002F,
  rFONT = 0x0031, rCONTINUE = 0x003C, rWINDOW1 = 0x003D, rCODEPAGE = 0x0042, rDEFCOLWIDTH = 0x0055,
  rCOLINFO = 0x007D, rBOUNDSHEET = 0x0085, rPALETTE = 0x0092, rMULRK = 0x00BD, rMULBLANK = 0x00BE,
  rRSTRING = 0x00D6, rXF = 0x00E0, rMERGEDCELLS = 0x00E5, rSST = 0x00FC, rLABELSST = 0x00FD,
  rEXTSST = 0x00FF, rSUPBOOK = 0x01AE, rDIMENSIONS = 0x0200, rBLANK = 0x0201, rNUMBER = 0x0203,
  rLABEL = 0x0204, rBOOLERR = 0x0205, rSTRING = 0x0207, rROW = 0x0208, rWINDOW2 = 0x023E,
  rRK = 0x027E, rSTYLE = 0x0293, rFORMAT = 0x041E, rBOF = 0x0809,
};

constexpr Integer kMaxRecordData = 8224;  // bytes of data in one record
constexpr Integer kFirstCellXF = 15;      // XFs 0..14 are style XFs
constexpr Word kAutomaticColor = 0x7FFF;  // a font's automatic colour
constexpr Integer kPaletteBase = 8;       // colour index of palette entry 0

// Column widths: pixels of the model, 1/256 of a character of 7 pixels in
// the file. Row heights: pixels, 15 twips each (96 dots per inch).
inline Integer WidthToColdx(Integer pixels) {
  const Int64 v = (static_cast<Int64>(pixels) * 256 * 2 + 7) / 14;  // rounded
  return static_cast<Integer>(v > 0xFFFF ? 0xFFFF : v);
}
inline Integer ColdxToWidth(Integer coldx) { return static_cast<Integer>((static_cast<Int64>(coldx) * 7 * 2 + 256) / 512); }
constexpr Integer kMaxRowTwips = 0x7FFF;
inline Integer HeightToTwips(Integer pixels) {
  const Int64 v = static_cast<Int64>(pixels) * 15;
  return static_cast<Integer>(v > kMaxRowTwips ? kMaxRowTwips : v);
}
inline Integer TwipsToHeight(Integer twips) { return (twips + 7) / 15; }

// Day numbers: the model's TDateTime counts from 30 December 1899; the
// file's 1900 serials count from 1 = 1 January 1900 and hold a 29 February
// 1900 that never was (serial 60), so from 61 on both agree and below that
// the serial is one day less. Times of day alone (below 1) are the same in
// both. 31 December 1899 (day 1) would be serial 0, which is taken by the
// times of day: it goes on the day that never was, so that it reads back as
// day 1, its time of day to 2^-47 of a day (what serial 60 holds); every
// other day number reads back exactly. The 1904 form counts from 1 January
// 1904.
inline Double DateTimeToSerial(Double t) {
  if (t >= 1 && t < 2) return t + 59;
  return (t >= 2 && t < 61) ? t - 1 : t;
}
inline Double SerialToDateTime(Double s, bool date1904) {
  if (date1904) return s + 1462;
  if (s >= 60 && s < 61) return s - 59;
  return (s >= 1 && s < 60) ? s + 1 : s;
}

// The number formats whose numbers are day numbers.
inline bool IsDateFormat(TcxSSNumberFormat f) {
  return f == TcxSSNumberFormat::Date || f == TcxSSNumberFormat::Time || f == TcxSSNumberFormat::DateTime;
}

// Little-endian bytes appended to a buffer.
class TBytesOut {
public:
  std::vector<Byte> Data;
  void U8(Integer v) { Data.push_back(static_cast<Byte>(v)); }
  void U16(Integer v) { U8(v & 0xFF); U8((v >> 8) & 0xFF); }
  void U32(Cardinal v) { U16(v & 0xFFFF); U16(v >> 16); }
  void F64(Double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    U32(static_cast<Cardinal>(bits));
    U32(static_cast<Cardinal>(bits >> 32));
  }
  void Bytes(const std::vector<Byte>& b) { Data.insert(Data.end(), b.begin(), b.end()); }
  void SetU16(std::size_t at, Integer v) {
    Data[at] = static_cast<Byte>(v & 0xFF);
    Data[at + 1] = static_cast<Byte>((v >> 8) & 0xFF);
  }
  void SetU32(std::size_t at, Cardinal v) {
    SetU16(at, v & 0xFFFF);
    SetU16(at + 2, v >> 16);
  }
  std::size_t Size() const { return Data.size(); }
};

// A bounded little-endian reader over one record's data; reading past its
// end raises EcxSSReadError at the record's offset.
class TBytesIn {
public:
  TBytesIn(const Byte* data, std::size_t size, Int64 offset) : FData(data), FSize(size), FOffset(offset) {}
  std::size_t Pos() const { return FPos; }
  std::size_t Size() const { return FSize; }
  std::size_t Left() const { return FSize - FPos; }
  Int64 Offset() const { return FOffset; }
  const Byte* Here() const { return FData + FPos; }
  void Need(std::size_t n) const {
    if (n > FSize - FPos) throw EcxSSReadError("A record is shorter than its content", FOffset);
  }
  Integer U8() { Need(1); return FData[FPos++]; }
  Integer U16() { Need(2); Integer v = FData[FPos] | (FData[FPos + 1] << 8); FPos += 2; return v; }
  Cardinal U32() { Cardinal lo = U16(); Cardinal hi = U16(); return lo | (hi << 16); }
  Double F64() {
    Need(8);
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | FData[FPos + i];
    FPos += 8;
    Double v;
    std::memcpy(&v, &bits, 8);
    return v;
  }
  void Skip(std::size_t n) { Need(n); FPos += n; }

private:
  const Byte* FData;
  std::size_t FSize;
  std::size_t FPos = 0;
  Int64 FOffset;
};

}  // namespace cxSSXls
