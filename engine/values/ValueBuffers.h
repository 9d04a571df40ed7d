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

// The UTF-16 units of a text up to its terminator, at most LimitBytes / 2
// of them when that is not negative.
inline Integer WideTextUnits(const void* p, Integer limitBytes) {
  const Byte* b = static_cast<const Byte*>(p);
  const Integer units = limitBytes < 0 ? -1 : limitBytes / 2;
  Integer n = 0;
  // Within a limit, four units at a time while none of them is zero (a
  // memo's text is long): a zero unit sets its lane's top bit below.
  if (units >= 0) {
    for (; n + 4 <= units; n += 4) {
      UInt64 w;
      std::memcpy(&w, b + 2 * n, sizeof w);
      if (((w - 0x0001000100010001ull) & ~w & 0x8000800080008000ull) != 0) break;
    }
  }
  while ((units < 0 || n < units) && (b[2 * n] | b[2 * n + 1]) != 0) ++n;
  return n;
}

inline WideString ReadWideText(const void* p, Integer limitBytes) {
  const Byte* b = static_cast<const Byte*>(p);
  // The length first, then the text in one piece: a long text (a memo set
  // row by row) is not grown a character at a time.
  const Integer n = WideTextUnits(p, limitBytes);
  WideString s(static_cast<size_t>(n), u'\0');
  if constexpr (std::endian::native == std::endian::little) {
    if (n > 0) std::memcpy(s.data(), b, 2 * static_cast<size_t>(n));
  } else {
    for (Integer i = 0; i < n; ++i) s[static_cast<size_t>(i)] = static_cast<char16_t>(b[2 * i] | (b[2 * i + 1] << 8));
  }
  return s;
}
