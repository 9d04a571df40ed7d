// The small pieces every storage engine passes around: the record id, the
// layout of a record buffer with its null bitmap and the routines that read
// and write one field of it, the get-record request, a table's change stamp,
// the packed form of internal files (compression, CRC-32 and encryption), and
// the id, time-out and wait-level routines of the table directory, the table
// data and the lock managers.
//
// Nothing here holds state; every routine may run on any thread.
//
// The layout of a record buffer and its field routines are the schema's
// (engine/schema/RecordLayout.h); they are included here for every user of
// record buffers.
#pragma once

#include "engine/schema/RecordLayout.h"
#include "platform/rtl/Types.h"

struct TZDRCryptoInfo;

// ---- record ids ----------------------------------------------------------

// One row of a table: the disk engine stores the row's page number and its
// item number in that page; memory tables use PageNo only.
struct TZDRRecordID {
  Integer PageNo = 0;
  Word PageItemNo = 0;
  friend bool operator==(const TZDRRecordID&, const TZDRRecordID&) = default;
};

// The stored form, also inside B-tree leaf entries: PageNo then PageItemNo,
// little-endian, 6 bytes.
inline constexpr Integer RecordIDSize = 6;
// Inline: every row read and index step reads one.
inline void WriteRecordID(const TZDRRecordID& ID, Byte* Dest) noexcept {
  const auto page = static_cast<Cardinal>(ID.PageNo);
  Dest[0] = static_cast<Byte>(page);
  Dest[1] = static_cast<Byte>(page >> 8);
  Dest[2] = static_cast<Byte>(page >> 16);
  Dest[3] = static_cast<Byte>(page >> 24);
  Dest[4] = static_cast<Byte>(ID.PageItemNo);
  Dest[5] = static_cast<Byte>(ID.PageItemNo >> 8);
}
inline TZDRRecordID ReadRecordID(const Byte* Source) noexcept {
  TZDRRecordID id;
  id.PageNo = static_cast<Integer>(Cardinal(Source[0]) | Cardinal(Source[1]) << 8 | Cardinal(Source[2]) << 16 |
                                   Cardinal(Source[3]) << 24);
  id.PageItemNo = static_cast<Word>(Source[4] | Source[5] << 8);
  return id;
}

// ---- the get-record request ----------------------------------------------

enum TZDRGetRecordMode : Byte {
  grmCurrent = 0,  // re-read the record RecordID
  grmNext = 1,
  grmPrior = 2,
};

// What a cursor asks of a record manager, an index or a record bitmap, and
// what it answers.
struct TZDRNavigationInfo {
  Integer SessionID = 0;
  Byte Mode = grmCurrent;
  Integer IndexID = -1;          // object id of the index to move by; -1 physical order
  TZDRRecordID RecordID;         // in: the current record; out: the record found
  void* RecordBuffer = nullptr;  // the found record is read into it
  bool Bof = false;              // before the first record: next gives the first
  bool Eof = false;              // after the last record: prior gives the last
  // Out: 0 found, 1 no prior record, 2 no next record (or nothing to read),
  // 3 the record is missing.
  Byte Status = 0;
  // One byte per table field, or nullptr for every field: a field whose
  // byte is 0 is one the reader never looks at, and a store that keeps it
  // outside the row (a variable-length string) may leave it unread. Its
  // null bit stays as stored and its slot holds an empty text, so the
  // buffer must be read whole again before that field is used or the
  // buffer is written back.
  const Byte* ReadFields = nullptr;
};

// ---- change stamps -------------------------------------------------------

// What tells other sessions and processes that a table changed.
struct TZDRTableChangeStamp {
  Cardinal ChangeCount = 0;
  Byte StructureChangeCount = 0;
  Byte Flags = 0;  // bit 0: a write to the file is in progress
  Byte Reserved = 0;
  Byte LastOperation = 0;
  TDateTime LastChangeTime = 0;
  friend bool operator==(const TZDRTableChangeStamp&, const TZDRTableChangeStamp&) = default;
};

// The stored form, in the table directory and in memory-table streams: the
// fields in order, little-endian, the time as its 8 IEEE bytes.
inline constexpr Integer ChangeStampSize = 16;
void WriteChangeStamp(const TZDRTableChangeStamp& Stamp, Byte* Dest);
TZDRTableChangeStamp ReadChangeStamp(const Byte* Source);

// Sets or clears the write-in-progress bit; nothing when Leave.
void SetStampWriteFlag(TZDRTableChangeStamp& Stamp, bool Value, bool Leave);

// ---- packed buffers ------------------------------------------------------

// The stored form of internal files, by compression (0 none, 1 zlib, 2 bzip2,
// 3 PPM) and the crypto algorithm of the settings (0 none):
//   neither     the input bytes themselves
//   compressed  UInt32 uncompressed size, the compressed bytes
//   enciphered  UInt32 CRC-32 of the plain input, the input enciphered
//   both        UInt32 CRC-32 of bytes 4 .. end before enciphering, UInt32
//               uncompressed size, the compressed bytes; bytes 4 .. end
//               enciphered as one buffer
// all little-endian, the CRC-32 being zlib's with start value 0.

// Packs InSize bytes of InBuffer. With neither compression nor encryption, an
// InSize of 0 or less or no InBuffer, OutBuffer is InBuffer itself and OutSize
// InSize: free only one of them. Otherwise OutBuffer is a new block of the
// engine allocator that the caller frees; when compression yields nothing it
// is nullptr and OutSize 0.
// Raises 12246 for an algorithm above 3, 12247 for a level above 9, 12248 for a
// crypto algorithm above 12 and 12249 for a crypto mode above 8, with
// "Error - invalid compression algorithm = %d", "Error - invalid compression
// mode = %d", "Error - invalid crypto algorithm = %d" and "Error - invalid
// crypto mode = %d".
void PackBuffer(const TZDRCryptoInfo& CryptoInfo, Byte CompressionAlgorithm, Byte CompressionLevel,
                Integer& OutSize, void*& OutBuffer, Integer InSize, void* InBuffer);

// Turns a packed buffer back into its content. With neither compression nor
// encryption Buffer is left alone and never freed (a Size of 0 or less or no
// Buffer gives nullptr and 0). Otherwise Buffer must be a block of the engine
// allocator; the routine takes it, and the caller owns whatever Buffer holds
// afterwards, whatever the answer.
// False for data that cannot be the packed form: shorter than its headers, a
// CRC that does not match, decompression that fails or does not give the
// stored size. Buffer is then left as it was, except in the layout that is
// both compressed and enciphered, where it is released (nullptr, Size 0).
// The argument checks raise 12250 to 12253 with the texts of PackBuffer.
bool UnpackBuffer(const TZDRCryptoInfo& CryptoInfo, Byte CompressionAlgorithm, Byte CompressionLevel,
                  Integer& Size, void*& Buffer);

// ---- ids, time-outs and wait levels --------------------------------------

// A random 32-bit id other than -1: new table ids and change stamps.
Integer NewRandomID();
// The same from the given sources: two draws in 0 .. $7FFFFFFE around one
// tick count, drawn again while the result is -1.
template <class TDraw, class TTick>
Integer NewRandomIDFrom(TDraw&& Draw, TTick&& Tick) {
  for (;;) {
    const Cardinal r1 = Draw();
    const Cardinal t = Tick();
    const Cardinal r2 = Draw();
    const auto id = static_cast<Integer>(r1 ^ t ^ r2);
    if (id != -1) return id;
  }
}

// The lock retry settings of a database.
struct TZDRLockParams {
  Integer RetryCount = 1000;
  Integer Delay = 1;
};
// RetryCount x Delay milliseconds, or RetryCount when Delay is 0. A result
// that is negative or does not fit in 32 bits raises ERangeError.
Integer GetRetryTimeout(const TZDRLockParams& Params);

// The priority of a lock request that began waiting at StartTick: 255 for a
// Timeout of 0 or once Timeout milliseconds have passed, 0 during the first
// 2 ms, and in between the elapsed time scaled to 0 .. 255.
Byte GetWaitLevel(Cardinal StartTick, Integer Timeout);
// The same at tick count Now.
Byte GetWaitLevelAt(Cardinal Now, Cardinal StartTick, Integer Timeout);
