/*
 * Runs a block cipher over hexadecimal test vectors in both directions and answers false for a
 * mismatch or a raised exception.
 */
#include "crypto/KnownAnswers.h"

#include "crypto/PXC_cipher.h"

AnsiString HexBytes(const char* Hex) {
  // Setting bit 0x20 folds upper case to lower, so "4E" and "4e" both give 78.
  auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  AnsiString out;
  // A last digit without a partner is dropped.
  for (const char* p = Hex; p[0] != '\0' && p[1] != '\0'; p += 2)
    out += static_cast<char>(nibble(p[0]) << 4 | nibble(p[1]));
  return out;
}

bool BlockAnswersMatch(TPXC_blockcipher& Cipher, std::initializer_list<TBlockAnswer> Answers) {
  try {
    for (const TBlockAnswer& answer : Answers) {
      const AnsiString key = HexBytes(answer.Key);
      const AnsiString plain = HexBytes(answer.Plain);
      const AnsiString cipher = HexBytes(answer.Cipher);
      Cipher.Init(key.data(), static_cast<Cardinal>(key.size()),
                  static_cast<Cardinal>(8 * key.size()));
      AnsiString block = plain;
      // Working in place also tests that the cipher accepts one buffer as input and output.
      Cipher.EncryptECB(block.data(), block.data());
      if (block != cipher) return false;
      Cipher.DecryptECB(block.data(), block.data());
      if (block != plain) return false;
    }
    Cipher.Wipe();
    return true;
  } catch (const Exception&) {
    return false;
  }
}
