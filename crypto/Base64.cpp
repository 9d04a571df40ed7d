/*
 * Converts between raw bytes and Base64 text. A table built at compile time maps characters back
 * to their 6-bit values, and the two buffer routines work on memory the caller has sized. The
 * string wrappers allocate that memory by the same size rules, and the decoder's return value
 * trims the result.
 */
#include "crypto/Base64.h"

#include <array>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr Byte kPad = 255;  // the value of "=" inside a group

constexpr std::array<Byte, 256> MakeValues() {
  std::array<Byte, 256> values{};  // outside the alphabet: 0
  for (int i = 0; i < 64; ++i) values[static_cast<Byte>(kAlphabet[i])] = static_cast<Byte>(i);
  values['='] = kPad;
  return values;
}

constexpr std::array<Byte, 256> kValues = MakeValues();

}  // namespace

Cardinal Base64Encode(const void* Input, void* Output, Cardinal Size) {
  const Byte* in = static_cast<const Byte*>(Input);
  char* out = static_cast<char*>(Output);
  Cardinal written = 0;
  Cardinal i = 0;
  // Comparing Size - i cannot wrap, whereas i + 3 could near the top of the Cardinal range. Output
  // must not overlap Input, since four characters go out for three bytes read.
  for (; Size - i >= 3; i += 3) {
    out[written++] = kAlphabet[in[i] >> 2];
    out[written++] = kAlphabet[((in[i] & 3) << 4) + (in[i + 1] >> 4)];
    out[written++] = kAlphabet[((in[i + 1] & 15) << 2) + (in[i + 2] >> 6)];
    out[written++] = kAlphabet[in[i + 2] & 63];
  }
  if (Size - i == 1) {
    out[written++] = kAlphabet[in[i] >> 2];
    out[written++] = kAlphabet[(in[i] & 3) << 4];
    out[written++] = '=';
    out[written++] = '=';
  } else if (Size - i == 2) {
    // The bytes 4D 61 give the indexes 19, 22 and 4, so the text is "TWE=".
    out[written++] = kAlphabet[in[i] >> 2];
    out[written++] = kAlphabet[((in[i] & 3) << 4) + (in[i + 1] >> 4)];
    out[written++] = kAlphabet[(in[i + 1] & 15) << 2];
    out[written++] = '=';
  }
  return written;
}

Cardinal Base64Decode(const void* Input, void* Output, Cardinal Size) {
  const Byte* in = static_cast<const Byte*>(Input);
  Byte* out = static_cast<Byte*>(Output);
  Cardinal written = 0;
  for (Cardinal g = 0; g < Size / 4; ++g) {
    const Byte* c = in + 4 * g;
    const Byte s0 = kValues[c[0]], s1 = kValues[c[1]], s2 = kValues[c[2]], s3 = kValues[c[3]];
    out[written++] = static_cast<Byte>(s0 << 2 | s1 >> 4);
    if (s2 == kPad) continue;
    // The cast drops the bits that the byte before already took: 22 and 4 give 353, kept as 97.
    out[written++] = static_cast<Byte>(s1 << 4 | s2 >> 2);
    if (s3 == kPad) continue;
    out[written++] = static_cast<Byte>(s2 << 6 | s3);
  }
  return written;
}

AnsiString Base64EncodeStr(const AnsiString& Text) {
  const Cardinal size = static_cast<Cardinal>(Text.size());
  AnsiString out((size + 2) / 3 * 4, '\0');
  Base64Encode(Text.data(), out.data(), size);
  return out;
}

AnsiString Base64DecodeStr(const AnsiString& Text) {
  const Cardinal size = static_cast<Cardinal>(Text.size());
  AnsiString out(size / 4 * 3, '\0');
  // Padding makes the count smaller than the allocation: "TWE=" reserves 3 bytes and keeps 2.
  out.resize(Base64Decode(Text.data(), out.data(), size));
  return out;
}
