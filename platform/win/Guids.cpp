#include "platform/win/Guids.h"

#include <cstddef>

#include "platform/rtl/Exception.h"
#include "platform/win/Errors.h"
#include "platform/win/SecureRandom.h"

AnsiString CreateGUIDText() {
  Byte b[16];
  if (!SecureRandomBytes(b, sizeof b))
    throw EOSError("The system's random generator cannot be read", GetLastError());
  // A random GUID: version 4, variant of RFC 4122.
  b[6] = static_cast<Byte>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<Byte>((b[8] & 0x3F) | 0x80);
  // Registry form writes the first three fields as little-endian numbers, so
  // the bytes of the random fields are shown as they come.
  // Written digit by digit: a list of cards makes one per card.
  static constexpr char Digits[] = "0123456789ABCDEF";
  AnsiString text(36, '-');
  std::size_t at = 0;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) ++at;
    text[at++] = Digits[b[i] >> 4];
    text[at++] = Digits[b[i] & 0x0F];
  }
  return text;
}
