/*
 * Moves fixed-size buffers and length-prefixed wide strings to and from a stream, and turns a
 * shortfall into an engine exception with the caller's code. The wide-string writer sends prefix
 * and characters through the buffer writer; the reader takes the prefix through the buffer reader
 * and then fetches the characters in pieces. The position is noted before the bytes move, so that
 * the message tells where the failing block began. After a failure the stream is not moved back.
 */
#include "engine/foundations/StreamRoutines.h"

#include <algorithm>

#include "engine/foundations/EngineMessages.h"
#include "engine/foundations/ZDRException.h"
#include "platform/rtl/Streams.h"
#include "platform/win/TempFiles.h"

namespace {

[[noreturn]] void RaiseReadError(Integer errorCode, TStream& stream, Int64 before, Integer count, Integer done) {
  throw EZDRException::CreateFmt(errorCode, SCannotReadFromStream, before, stream.Size(), count, done);
}

// Wide strings longer than this are read piece by piece, so that a damaged
// length costs no more memory than the stream really holds.
constexpr Integer WideStringReadPiece = 1 << 20;

}  // namespace

void WriteStreamBuffer(const void* Buffer, Integer Count, TStream& Stream, Integer ErrorCode) {
  const Int64 before = Stream.Position();
  // A Count of 0 succeeds without a call to the stream. A negative one makes no call either, but
  // differs from the 0 bytes written and so raises.
  const Integer written = Count > 0 ? Stream.Write(Buffer, Count) : 0;
  if (written != Count)
    throw EZDRException::CreateFmt(ErrorCode, SCannotWriteToStream, before, Stream.Size(), Count, written);
}

void ReadStreamBuffer(void* Buffer, Integer Count, TStream& Stream, Integer ErrorCode) {
  const Int64 before = Stream.Position();
  const Integer read = Count > 0 ? Stream.Read(Buffer, Count) : 0;
  if (read != Count) RaiseReadError(ErrorCode, Stream, before, Count, read);
}

void CheckStreamHolds(Integer Count, TStream& Stream, Integer ErrorCode, Integer Skip) {
  const Int64 before = Stream.Position() + Skip;
  const Int64 left = std::max<Int64>(Stream.Size() - before, 0);
  // With a size of 100, position 90, Skip 4 and Count 10, before is 94 and left is 6, so this
  // raises with 6 as the bytes read. As left is never below 0, a zero or negative Count passes.
  if (Count > left) RaiseReadError(ErrorCode, Stream, before, Count, static_cast<Integer>(left));
}

void WriteWideStringToStream(const WideString& S, TStream& Stream, Integer ErrorCode) {
  // Doubled in 64 bits, because above 1073741823 characters the byte length no longer fits the
  // prefix; the test comes before anything is written.
  const Int64 bytes = Int64(S.size()) * 2;
  if (bytes > 0x7FFFFFFF)
    throw EZDRException::CreateFmt(ErrorCode, SCannotWriteToStream, Stream.Position(), Stream.Size(), bytes, 0);
  const auto length = static_cast<Integer>(bytes);
  Byte head[4];
  for (int i = 0; i < 4; ++i) head[i] = static_cast<Byte>(static_cast<Cardinal>(length) >> (8 * i));
  WriteStreamBuffer(head, 4, Stream, ErrorCode);
  if (length == 0) return;
  std::string data(static_cast<size_t>(length), '\0');
  for (size_t i = 0; i < S.size(); ++i) {
    data[2 * i] = static_cast<char>(S[i] & 0xFF);
    data[2 * i + 1] = static_cast<char>(S[i] >> 8);
  }
  WriteStreamBuffer(data.data(), length, Stream, ErrorCode);
}

void ReadWideStringFromStream(WideString& S, TStream& Stream, Integer ErrorCode) {
  S.clear();
  Byte head[4];
  ReadStreamBuffer(head, 4, Stream, ErrorCode);
  Cardinal bits = 0;
  for (int i = 0; i < 4; ++i) bits |= Cardinal(head[i]) << (8 * i);
  const auto length = static_cast<Integer>(bits);
  if (length == 0) return;
  const Int64 before = Stream.Position();
  if (length < 0) RaiseReadError(ErrorCode, Stream, before, length, 0);
  // The bytes arrive in pieces; an odd last byte is read (it belongs to the
  // record) but makes no character.
  std::string data;
  Integer done = 0;
  // A length of 2500000 is read as 1048576, 1048576 and 402848 bytes; the buffer grows for a piece
  // only after the one before it arrived in full.
  while (done < length) {
    const Integer piece = std::min(length - done, WideStringReadPiece);
    data.resize(static_cast<size_t>(done) + static_cast<size_t>(piece));
    const Integer got = Stream.Read(data.data() + done, piece);
    done += std::max(got, 0);
    if (got != piece) RaiseReadError(ErrorCode, Stream, before, length, done);
  }
  S.resize(static_cast<size_t>(length / 2));
  for (size_t i = 0; i < S.size(); ++i)
    S[i] = static_cast<WideChar>(static_cast<Byte>(data[2 * i]) | (static_cast<Byte>(data[2 * i + 1]) << 8));
}

void SetStreamPosition(TStream& Stream, Integer ErrorCode, Int64 NewPosition) {
  const Int64 before = Stream.Position();
  if (NewPosition >= 0) {
    Stream.Seek(NewPosition, soFromBeginning);
    if (Stream.Position() == NewPosition) return;
  }
  throw EZDRException::CreateFmt(ErrorCode, SCannotSetStreamPosition,
                                 NewPosition, before, Stream.Size());
}

const WideString& EngineTempPath() {
  // The first caller initialises this, once even with several threads, so the initialisers of
  // other units may ask before this unit's own have run.
  static const WideString path = GetTempPathW();
  return path;
}

namespace {
// Taken when the engine loads, as the rest of the engine's state.
[[maybe_unused]] const bool GTempPathTaken = !EngineTempPath().empty();
}  // namespace
