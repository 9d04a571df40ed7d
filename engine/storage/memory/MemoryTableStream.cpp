/*
 * Converts the front of a table stream between bytes and structs: a fixed-size header, then a
 * prelude with the name and sequence value and, in newer streams, the creation date, change stamp
 * and comment. The header has to be read first, because its version decides which prelude fields
 * follow. Loading raises on the first bad value, while the name lookup swallows failures and tries
 * to put the stream back where it was.
 */
#include "engine/storage/memory/MemoryTableStream.h"

#include <cstring>
#include <limits>

#include "engine/foundations/Compression.h"
#include "engine/foundations/StreamRoutines.h"
#include "engine/foundations/ZDRException.h"
#include "engine/storage/memory/StreamValues.h"
#include "platform/rtl/Streams.h"

namespace {

// Not zero-terminated, so every use passes the length 4.
constexpr char Signature[4] = {'Z', 'D', 'S', '5'};

[[noreturn]] void RaiseVersion(Integer Code, Double Version) {
  throw EZDRException::CreateFmt(Code, "Invalid version number = %f. Should be %f", Version,
                                 MemoryTableStreamVersion);
}

}  // namespace

void TZDRMemoryTableHeader::Store(Byte* To) const noexcept {
  std::memcpy(To, Signature, 4);
  PutDouble(To + 4, Version);
  PutInt64(To + 12, RecordCount);
  PutInt64(To + 20, BodySize);
  // Bytes 28 to 35 carry no field and Load skips them; zeroing keeps leftovers of the caller's
  // buffer out of the stream.
  std::memset(To + 28, 0, 8);
  PutInt32(To + 36, CompressedSize);
  To[40] = Algorithm;
  To[41] = Level;
}

// Decodes only; the signature and the ranges are checked by ReadMemoryTableHeader.
TZDRMemoryTableHeader TZDRMemoryTableHeader::Load(const Byte* From) noexcept {
  TZDRMemoryTableHeader h;
  h.Version = GetDouble(From + 4);
  h.RecordCount = GetInt64(From + 12);
  h.BodySize = GetInt64(From + 20);
  h.CompressedSize = GetInt32(From + 36);
  h.Algorithm = From[40];
  h.Level = From[41];
  return h;
}

void WriteMemoryTableHeader(TStream& Stream, const TZDRMemoryTableHeader& Header, Integer Code) {
  Byte b[TZDRMemoryTableHeader::StoredSize];
  Header.Store(b);
  WriteStreamBuffer(b, TZDRMemoryTableHeader::StoredSize, Stream, Code);
}

TZDRMemoryTableHeader ReadMemoryTableHeader(TStream& Stream, Integer ReadCode) {
  Byte b[TZDRMemoryTableHeader::StoredSize];
  ReadStreamBuffer(b, TZDRMemoryTableHeader::StoredSize, Stream, ReadCode);
  if (std::memcmp(b, Signature, 4) != 0)
    throw EZDRException::CreateFmt(10161, "Invalid signature = %s. Should be %s",
                                   AnsiString(reinterpret_cast<const char*>(b), 4), AnsiString(Signature, 4));
  const TZDRMemoryTableHeader h = TZDRMemoryTableHeader::Load(b);
  // NaN fails every comparison below, so it is refused on its own.
  if (!(h.Version <= 5.5001)) RaiseVersion(10162, h.Version);
  // The limits rise, so an old stream gets the code of the first one it misses: 1.01 passes here
  // and raises 10454, 1.02 raises 10455.
  if (h.Version < 1.0001) RaiseVersion(10443, h.Version);
  if (h.Version < 1.010001) RaiseVersion(10454, h.Version);
  if (h.Version < 1.020001) RaiseVersion(10455, h.Version);
  if (h.RecordCount < 0)
    throw EZDRException::CreateFmt(10160, "Invalid record count = %d in table stream", h.RecordCount);
  if (h.Algorithm > ZDRCompression::caPPM)
    throw EZDRException::CreateFmt(10160, "Invalid compression algorithm = %d in table stream", h.Algorithm);
  // The prelude still lies between here and the body, so the bytes left are only an upper bound
  // for the compressed size.
  if (h.Algorithm != ZDRCompression::caNone &&
      (h.CompressedSize <= 0 || h.CompressedSize > BytesLeft(Stream) || h.BodySize <= 0 ||
       h.BodySize > std::numeric_limits<Integer>::max()))
    throw EZDRException::CreateFmt(10160, "Invalid compressed body size = %d (body size = %d) in table stream",
                                   h.CompressedSize, h.BodySize);
  return h;
}

// Writes every field, in the order ReadMemoryTablePrelude expects for versions from 4.99999 on.
void WriteMemoryTablePrelude(TStream& Stream, const TZDRMemoryTablePrelude& Prelude) {
  WriteWideStringToStream(Prelude.Name, Stream, 10163);
  WriteDouble(Stream, Prelude.CreationDate, 11980);
  Byte stamp[ChangeStampSize];
  WriteChangeStamp(Prelude.ChangeStamp, stamp);
  WriteStreamBuffer(stamp, ChangeStampSize, Stream, 11981);
  WriteWideStringToStream(Prelude.Comment, Stream, 11963);
  WriteInt64(Stream, Prelude.SequenceValue, 10417);
}

void ReadMemoryTablePrelude(TStream& Stream, Double Version, TZDRMemoryTablePrelude& Prelude) {
  ReadWideStringFromStream(Prelude.Name, Stream, 10163);
  // Reset first, so a reused struct keeps no old values when the stream lacks these fields; in a
  // version 4.0 stream the sequence value directly follows the name.
  Prelude.CreationDate = 0;
  Prelude.ChangeStamp = {};
  Prelude.Comment.clear();
  if (Version >= 4.99999) {
    Prelude.CreationDate = ReadDouble(Stream, 11980);
    Byte stamp[ChangeStampSize];
    ReadStreamBuffer(stamp, ChangeStampSize, Stream, 11981);
    Prelude.ChangeStamp = ReadChangeStamp(stamp);
    ReadWideStringFromStream(Prelude.Comment, Stream, 11963);
  }
  Prelude.SequenceValue = ReadInt64(Stream, 10417);
}

// An empty result stands for any failure.
WideString ReadTableName(TStream& Stream) {
  WideString name;
  Int64 at = -1;
  try {
    at = Stream.Position();
    ReadMemoryTableHeader(Stream, 11723);
    ReadWideStringFromStream(name, Stream, 11724);
  } catch (...) {
    name.clear();
  }
  try {
    // If Position itself failed, at is still -1 and there is nowhere to return to. A failed seek
    // does not discard the name.
    if (at >= 0) Stream.Seek(at, soFromBeginning);
  } catch (...) {
  }
  return name;
}
