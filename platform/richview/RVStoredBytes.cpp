/*
 * Turns integers, strings and framed blocks into little-endian bytes and back. The writer appends
 * to one growing buffer; the reader steps forward through memory it does not own, with each read
 * passing through the bounds check in Take. Values have to be read in the order and widths they
 * were written in, since the bytes carry no type marks. The stream functions handle the same
 * frame, a 32-bit length and then the body, directly on a TStream.
 */
#include "platform/richview/RVStoredBytes.h"

#include <cstring>

#include "platform/rtl/Streams.h"

void TRVByteWriter::U16(Word V) {
  U8(static_cast<Byte>(V));
  U8(static_cast<Byte>(V >> 8));
}

void TRVByteWriter::U32(Cardinal V) {
  for (int i = 0; i < 4; ++i) U8(static_cast<Byte>(V >> (8 * i)));
}

void TRVByteWriter::Str(const AnsiString& V) {
  U32(static_cast<Cardinal>(V.size()));
  Bytes += V;
}

void TRVByteWriter::WStr(const WideString& V) {
  U32(static_cast<Cardinal>(V.size()));
  for (char16_t c : V) U16(static_cast<Word>(c));
}

// The placeholder is found again by offset, not by pointer, because Body may grow the buffer and
// move it. If Body adds 5 bytes after a start at 10, the size becomes 19, and 19 - 10 - 4 = 5 goes
// into bytes 10 to 13.
void TRVByteWriter::LengthPrefixed(const std::function<void()>& Body) {
  const std::size_t at = Bytes.size();
  U32(0);
  Body();
  const Cardinal n = static_cast<Cardinal>(Bytes.size() - at - 4);
  for (int i = 0; i < 4; ++i) Bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(n >> (8 * i));
}

void TRVByteReader::Damaged() { throw ERichViewError("The document data is damaged"); }

// N is compared with what is left instead of being added to FPos, so a huge length cannot wrap the
// sum. FPos never passes FSize, which keeps the subtraction from going below zero.
const char* TRVByteReader::Take(std::size_t N) {
  if (N > FSize - FPos) Damaged();
  const char* p = FData + FPos;
  FPos += N;
  return p;
}

Byte TRVByteReader::U8() { return static_cast<Byte>(*Take(1)); }

Word TRVByteReader::U16() {
  const auto* p = reinterpret_cast<const unsigned char*>(Take(2));
  return static_cast<Word>(p[0] | (p[1] << 8));
}

Cardinal TRVByteReader::U32() {
  const auto* p = reinterpret_cast<const unsigned char*>(Take(4));
  return static_cast<Cardinal>(p[0]) | (static_cast<Cardinal>(p[1]) << 8) | (static_cast<Cardinal>(p[2]) << 16) |
         (static_cast<Cardinal>(p[3]) << 24);
}

AnsiString TRVByteReader::Str() {
  const Cardinal n = U32();
  const char* p = Take(n);
  return AnsiString(p, n);
}

WideString TRVByteReader::WStr() {
  const Cardinal n = U32();
  // Dividing what is left avoids doubling n, and checking before the string is built keeps a false
  // count from reserving memory. With 7 bytes left, n may be 3 at most.
  if (n > Left() / 2) Damaged();
  const auto* p = reinterpret_cast<const unsigned char*>(Take(std::size_t{n} * 2));
  WideString s(n, u'\0');
  for (Cardinal i = 0; i < n; ++i) s[i] = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
  return s;
}

Cardinal TRVByteReader::Count(std::size_t MinBytes) {
  const Cardinal n = U32();
  // A MinBytes of 0 skips the check, and with it a division by zero.
  if (MinBytes > 0 && n > Left() / MinBytes) Damaged();
  return n;
}

// The new reader points into the same memory, so the buffer must outlive it. This reader lands
// after the frame even if the new one leaves bytes unread.
TRVByteReader TRVByteReader::Sub() {
  const Cardinal n = U32();
  const char* p = Take(n);
  return TRVByteReader(p, n);
}

void RVWriteLengthPrefixed(TStream& Stream, const std::function<void(TStream&)>& Write) {
  const Int64 at = Stream.Position();
  const Byte zero[4] = {0, 0, 0, 0};
  Stream.WriteBuffer(zero, 4);
  Write(Stream);
  const Int64 end = Stream.Position();
  const Cardinal n = static_cast<Cardinal>(end - at - 4);
  const Byte le[4] = {static_cast<Byte>(n), static_cast<Byte>(n >> 8), static_cast<Byte>(n >> 16),
                      static_cast<Byte>(n >> 24)};
  // The length is known only after Write has run, so the stream must be able to seek back and
  // overwrite.
  Stream.SetPosition(at);
  Stream.WriteBuffer(le, 4);
  Stream.SetPosition(end);
}

AnsiString RVReadLengthPrefixed(TStream& Stream) {
  Byte le[4];
  if (Stream.Read(le, 4) != 4) TRVByteReader::Damaged();
  const Cardinal n = static_cast<Cardinal>(le[0]) | (static_cast<Cardinal>(le[1]) << 8) |
                     (static_cast<Cardinal>(le[2]) << 16) | (static_cast<Cardinal>(le[3]) << 24);
  // Compared as signed 64-bit values and before allocating: a position beyond the end gives a
  // negative rest, which refuses even n = 0.
  if (static_cast<Int64>(n) > Stream.Size() - Stream.Position()) TRVByteReader::Damaged();
  AnsiString bytes(n, '\0');
  if (n > 0) Stream.ReadBuffer(bytes.data(), n);
  return bytes;
}

AnsiString RVReadStreamRest(TStream& Stream) {
  const Int64 size = Stream.Size() - Stream.Position();
  AnsiString bytes(static_cast<std::size_t>(std::max<Int64>(0, size)), '\0');
  if (size > 0) Stream.ReadBuffer(bytes.data(), size);
  return bytes;
}

namespace {
thread_local Integer NestingDepth = 0;
}

TRVNestingGuard::TRVNestingGuard() {
  // Throwing before the increment keeps the count balanced, because the destructor does not run
  // for an object whose constructor threw.
  if (NestingDepth >= MaxDepth) throw ERichViewError("The document is nested too deeply");
  ++NestingDepth;
}

TRVNestingGuard::~TRVNestingGuard() { --NestingDepth; }
