// Little-endian byte building and bounded reading for the stored forms of
// documents and for the binary properties of controls. A reader never reads
// or reserves past the bytes it was given: damaged input raises
// ERichViewError instead.
#pragma once

#include <functional>

#include "platform/richview/RVData.h"

class TStream;

class TRVByteWriter {
public:
  AnsiString Bytes;
  void U8(Byte V) { Bytes.push_back(static_cast<char>(V)); }
  void U16(Word V);
  void I32(Integer V) { U32(static_cast<Cardinal>(V)); }
  void U32(Cardinal V);
  // A 32-bit count of bytes, then the bytes.
  void Str(const AnsiString& V);
  // A 32-bit count of UTF-16 code units, then the units.
  void WStr(const WideString& V);
  // Writes a 32-bit placeholder, runs Body, and puts the number of bytes Body
  // added into the placeholder.
  void LengthPrefixed(const std::function<void()>& Body);
};

class TRVByteReader {
public:
  TRVByteReader(const char* AData, std::size_t ASize) : FData(AData), FSize(ASize) {}
  Byte U8();
  Word U16();
  Integer I32() { return static_cast<Integer>(U32()); }
  Cardinal U32();
  AnsiString Str();
  WideString WStr();
  // A 32-bit count of elements, each taking at least MinBytes of what is
  // left; a count the rest cannot hold raises.
  Cardinal Count(std::size_t MinBytes);
  // A reader over the next N bytes (N read as a 32-bit length first), which
  // this reader then passes over.
  TRVByteReader Sub();
  std::size_t Left() const noexcept { return FSize - FPos; }
  std::size_t Position() const noexcept { return FPos; }
  [[noreturn]] static void Damaged();

private:
  const char* Take(std::size_t N);
  const char* FData;
  std::size_t FSize;
  std::size_t FPos = 0;
};

// Writes a 32-bit length placeholder at the stream's position, runs Write on
// the stream, writes the number of bytes Write added over the placeholder and
// leaves the position after them: the frame of a control's binary property.
void RVWriteLengthPrefixed(TStream& Stream, const std::function<void(TStream&)>& Write);
// Reads such a frame: the 32-bit length and that many bytes. Raises
// ERichViewError when the stream holds fewer.
AnsiString RVReadLengthPrefixed(TStream& Stream);

// The rest of the stream from its position. Raises what the stream raises.
AnsiString RVReadStreamRest(TStream& Stream);

// Guards the nesting of tables and controls inside one another while a stored
// form is read: the stack stays bounded whatever the input.
class TRVNestingGuard {
public:
  TRVNestingGuard();
  ~TRVNestingGuard();
  TRVNestingGuard(const TRVNestingGuard&) = delete;
  TRVNestingGuard& operator=(const TRVNestingGuard&) = delete;
  static constexpr Integer MaxDepth = 64;
};
