// Reading and writing the stored forms of values in their buffers.
//
// Buffers are little-endian like the files they come from; the engine only
// runs where that is the native order, so the scalars are copied as bytes.
#pragma once

#include <bit>
#include <cfloat>
#include <cstring>

#include "platform/rtl/Types.h"

static_assert(std::endian::native == std::endian::little, "value buffers are little-endian");
static_assert(LDBL_MANT_DIG == 64, "Extended values are x87 80-bit numbers");

template <typename T>
T LoadValue(const void* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <typename T>
void StoreValue(void* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

// An Extended takes its 10 significant bytes in a buffer.
inline Extended LoadExtended(const void* p) {
  Extended v = 0;
  std::memcpy(&v, p, 10);
  return v;
}

inline void StoreExtended(void* p, Extended v) { std::memcpy(p, &v, 10); }

// Text up to its terminator, reading at most LimitBytes bytes when that is
// not negative.
inline AnsiString ReadAnsiText(const void* p, Integer limitBytes) {
  const char* s = static_cast<const char*>(p);
  size_t n = 0;
  while ((limitBytes < 0 || n < static_cast<size_t>(limitBytes)) && s[n] != 0) ++n;
  return AnsiString(s, n);
}

inline WideString ReadWideText(const void* p, Integer limitBytes) {
  const Byte* b = static_cast<const Byte*>(p);
  const Integer units = limitBytes < 0 ? -1 : limitBytes / 2;
  WideString s;
  for (Integer i = 0; units < 0 || i < units; ++i) {
    const char16_t c = static_cast<char16_t>(b[2 * i] | (b[2 * i + 1] << 8));
    if (c == 0) break;
    s.push_back(c);
  }
  return s;
}
