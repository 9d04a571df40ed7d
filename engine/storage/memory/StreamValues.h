// The fixed-width values of the memory and temporary table streams, written
// and read byte by byte in little-endian order; a short transfer raises the
// caller's code with the stream routines' texts.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/foundations/StreamRoutines.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Types.h"

inline void StoreUInt64(Byte* To, std::uint64_t Value) noexcept {
  for (int i = 0; i < 8; ++i) To[i] = static_cast<Byte>(Value >> (8 * i));
}

inline std::uint64_t LoadUInt64(const Byte* From) noexcept {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(From[i]) << (8 * i);
  return v;
}

inline void StoreInt32(Byte* To, Integer Value) noexcept {
  const auto u = static_cast<Cardinal>(Value);
  for (int i = 0; i < 4; ++i) To[i] = static_cast<Byte>(u >> (8 * i));
}

inline Integer LoadInt32(const Byte* From) noexcept {
  Cardinal v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<Cardinal>(From[i]) << (8 * i);
  return static_cast<Integer>(v);
}

inline void StoreInt64(Byte* To, Int64 Value) noexcept { StoreUInt64(To, static_cast<std::uint64_t>(Value)); }
inline Int64 LoadInt64(const Byte* From) noexcept { return static_cast<Int64>(LoadUInt64(From)); }

inline void StoreDouble(Byte* To, Double Value) noexcept {
  std::uint64_t bits;
  std::memcpy(&bits, &Value, 8);
  StoreUInt64(To, bits);
}

inline Double LoadDouble(const Byte* From) noexcept {
  const std::uint64_t bits = LoadUInt64(From);
  Double v;
  std::memcpy(&v, &bits, 8);
  return v;
}

inline void WriteByte(TStream& Stream, Byte Value, Integer Code) { WriteStreamBuffer(&Value, 1, Stream, Code); }

inline Byte ReadByte(TStream& Stream, Integer Code) {
  Byte b;
  ReadStreamBuffer(&b, 1, Stream, Code);
  return b;
}

inline void WriteInt32(TStream& Stream, Integer Value, Integer Code) {
  Byte b[4];
  StoreInt32(b, Value);
  WriteStreamBuffer(b, 4, Stream, Code);
}

inline Integer ReadInt32(TStream& Stream, Integer Code) {
  Byte b[4];
  ReadStreamBuffer(b, 4, Stream, Code);
  return LoadInt32(b);
}

inline void WriteInt64(TStream& Stream, Int64 Value, Integer Code) {
  Byte b[8];
  StoreInt64(b, Value);
  WriteStreamBuffer(b, 8, Stream, Code);
}

inline Int64 ReadInt64(TStream& Stream, Integer Code) {
  Byte b[8];
  ReadStreamBuffer(b, 8, Stream, Code);
  return LoadInt64(b);
}

inline void WriteDouble(TStream& Stream, Double Value, Integer Code) {
  Byte b[8];
  StoreDouble(b, Value);
  WriteStreamBuffer(b, 8, Stream, Code);
}

inline Double ReadDouble(TStream& Stream, Integer Code) {
  Byte b[8];
  ReadStreamBuffer(b, 8, Stream, Code);
  return LoadDouble(b);
}

// Bytes between the stream's position and its end (0 when beyond it).
inline Int64 BytesLeft(TStream& Stream) {
  const Int64 left = Stream.Size() - Stream.Position();
  return left > 0 ? left : 0;
}
