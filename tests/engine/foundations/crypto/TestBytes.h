// Byte strings from and to hexadecimal text, independent of the product's formats.
#pragma once

#include <cstddef>
#include <string>

#include "platform/rtl/Types.h"

// Each pair of digits gives one byte, so "9f" becomes 9 << 4 | 15. Spaces are dropped before
// pairing, and a digit left without a partner is ignored.
inline AnsiString Hex(const char* text) {
  auto nibble = [](char c) {
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
  };
  AnsiString out;
  std::string digits;
  for (const char* p = text; *p; ++p)
    if (*p != ' ') digits += *p;
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
    out += static_cast<char>(nibble(digits[i]) << 4 | nibble(digits[i + 1]));
  return out;
}

// The output is lower case, so expected strings must be too.
inline std::string ToHex(const AnsiString& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// A deterministic pattern of n bytes.
inline AnsiString Pattern(std::size_t n, unsigned seed = 1) {
  AnsiString out(n, '\0');
  unsigned x = seed * 2654435761u + 12345u;
  for (std::size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    // The low bits of such a generator repeat quickly, so each byte comes from bits 16 to 23.
    out[i] = static_cast<char>(x >> 16);
  }
  return out;
}
