// The engine's files, pages and streams keep every number in little-endian
// byte order, whatever the machine's own order is. These are the one place
// that turns numbers into such bytes and back: the buffer forms work on a
// byte pointer (the caller makes sure the bytes are there), the stream forms
// transfer the bytes through the stream routines and raise the caller's code
// with their texts on a short transfer.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/foundations/StreamRoutines.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Types.h"

// ---- buffer forms ------------------------------------------------------------

inline void PutUInt64(Byte* To, std::uint64_t Value) noexcept {
  for (int i = 0; i < 8; ++i) To[i] = static_cast<Byte>(Value >> (8 * i));
}

inline std::uint64_t GetUInt64(const Byte* From) noexcept {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(From[i]) << (8 * i);
  return v;
}

inline void PutCardinal(Byte* To, Cardinal Value) noexcept {
  for (int i = 0; i < 4; ++i) To[i] = static_cast<Byte>(Value >> (8 * i));
}

inline Cardinal GetCardinal(const Byte* From) noexcept {
  Cardinal v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<Cardinal>(From[i]) << (8 * i);
  return v;
}

inline void PutWord(Byte* To, Word Value) noexcept {
  To[0] = static_cast<Byte>(Value);
  To[1] = static_cast<Byte>(Value >> 8);
}

inline Word GetWord(const Byte* From) noexcept { return static_cast<Word>(From[0] | (From[1] << 8)); }

inline void PutInt32(Byte* To, Integer Value) noexcept { PutCardinal(To, static_cast<Cardinal>(Value)); }
inline Integer GetInt32(const Byte* From) noexcept { return static_cast<Integer>(GetCardinal(From)); }
inline void PutInt64(Byte* To, Int64 Value) noexcept { PutUInt64(To, static_cast<std::uint64_t>(Value)); }
inline Int64 GetInt64(const Byte* From) noexcept { return static_cast<Int64>(GetUInt64(From)); }

inline void PutDouble(Byte* To, Double Value) noexcept {
  std::uint64_t bits;
  std::memcpy(&bits, &Value, 8);
  PutUInt64(To, bits);
}

inline Double GetDouble(const Byte* From) noexcept {
  const std::uint64_t bits = GetUInt64(From);
  Double v;
  std::memcpy(&v, &bits, 8);
  return v;
}

// ---- stream forms ------------------------------------------------------------

inline void WriteByte(TStream& Stream, Byte Value, Integer Code) { WriteStreamBuffer(&Value, 1, Stream, Code); }

inline Byte ReadByte(TStream& Stream, Integer Code) {
  Byte b;
  ReadStreamBuffer(&b, 1, Stream, Code);
  return b;
}

// One byte, 1 for True.
inline void WriteBool(TStream& Stream, bool Value, Integer Code) { WriteByte(Stream, Value ? 1 : 0, Code); }
inline bool ReadBool(TStream& Stream, Integer Code) { return ReadByte(Stream, Code) != 0; }

inline void WriteInt32(TStream& Stream, Integer Value, Integer Code) {
  Byte b[4];
  PutInt32(b, Value);
  WriteStreamBuffer(b, 4, Stream, Code);
}

inline Integer ReadInt32(TStream& Stream, Integer Code) {
  Byte b[4];
  ReadStreamBuffer(b, 4, Stream, Code);
  return GetInt32(b);
}

inline void WriteInt64(TStream& Stream, Int64 Value, Integer Code) {
  Byte b[8];
  PutInt64(b, Value);
  WriteStreamBuffer(b, 8, Stream, Code);
}

inline Int64 ReadInt64(TStream& Stream, Integer Code) {
  Byte b[8];
  ReadStreamBuffer(b, 8, Stream, Code);
  return GetInt64(b);
}

inline void WriteDouble(TStream& Stream, Double Value, Integer Code) {
  Byte b[8];
  PutDouble(b, Value);
  WriteStreamBuffer(b, 8, Stream, Code);
}

inline Double ReadDouble(TStream& Stream, Integer Code) {
  Byte b[8];
  ReadStreamBuffer(b, 8, Stream, Code);
  return GetDouble(b);
}
