// The stored form of one memory table: a 42-byte header that starts with the
// signature "ZDS5", the table's name, creation date, change stamp, comment
// and the database's sequence value, then the body, plain or compressed in
// one piece. All values little-endian:
//
//   0  4 bytes  "ZDS5"
//   4  Double   format version, written as 5.5
//  12  Int64    record count
//  20  Int64    size of the plain body when the body is compressed, else 0
//  28  8 bytes  reserved, zeros
//  36  Int32    size of the compressed body when compressed, else the
//               caller's value
//  40  Byte     compression algorithm of the body (0 none)
//  41  Byte     compression level, 1 for a level of 0
//
// Streams below version 5.0 hold only the name before the body.
#pragma once

#include "engine/storage/records/RecordBuffers.h"
#include "platform/rtl/Types.h"

class TStream;

inline constexpr Double MemoryTableStreamVersion = 5.5;

struct TZDRMemoryTableHeader {
  static constexpr Integer StoredSize = 42;

  Double Version = MemoryTableStreamVersion;
  Int64 RecordCount = 0;
  Int64 BodySize = 0;
  Integer CompressedSize = 0;
  Byte Algorithm = 0;
  Byte Level = 1;

  void Store(Byte* To) const noexcept;
  // The fields as stored; the signature is checked by ReadMemoryTableHeader.
  static TZDRMemoryTableHeader Load(const Byte* From) noexcept;
};

// What follows the header.
struct TZDRMemoryTablePrelude {
  WideString Name;
  TDateTime CreationDate = 0;
  TZDRTableChangeStamp ChangeStamp;
  WideString Comment;
  Int64 SequenceValue = 0;
};

// A short write raises Code.
void WriteMemoryTableHeader(TStream& Stream, const TZDRMemoryTableHeader& Header, Integer Code);
// Reads the header (a short read raises ReadCode) and checks it: 10161
// "Invalid signature = %s. Should be %s" for another signature; "Invalid
// version number = %f. Should be %f" with 10162 above 5.5001, 10443 below
// 1.0001, 10454 below 1.010001, 10455 below 1.020001; the compressed sizes of
// a compressed body must be positive and the compressed one within the bytes
// left (10160), the algorithm one of the four (10160).
TZDRMemoryTableHeader ReadMemoryTableHeader(TStream& Stream, Integer ReadCode);

// The prelude; the version decides whether the date, stamp and comment are
// there (from 5.0 on).
void WriteMemoryTablePrelude(TStream& Stream, const TZDRMemoryTablePrelude& Prelude);
// Name 10163, date 11980, stamp 11981, comment 11963, sequence value 10417.
void ReadMemoryTablePrelude(TStream& Stream, Double Version, TZDRMemoryTablePrelude& Prelude);

// The table name of the table stream at the stream's position, which is
// restored; "" when the bytes there are not a table stream's beginning.
WideString ReadTableName(TStream& Stream);
