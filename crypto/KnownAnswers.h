// The known-answer runs behind the ciphers' SelfTest.
#pragma once

#include <initializer_list>

#include "platform/rtl/Types.h"

class TPXC_blockcipher;

// Hexadecimal key, plain block and cipher block; the key size is the key's
// bit length.
struct TBlockAnswer {
  const char* Key;
  const char* Plain;
  const char* Cipher;
};

AnsiString HexBytes(const char* Hex);

// Every answer enciphers to its cipher block and deciphers back with ECB.
bool BlockAnswersMatch(TPXC_blockcipher& Cipher, std::initializer_list<TBlockAnswer> Answers);
