/*
 * Adapts the shared AES block core to the cipher class interface: SetupKey picks the variant and
 * fills both schedules, which the block methods then read, so it must run first.
 */
#include "engine/foundations/crypto/Rijndael.h"

#include <algorithm>

#include "engine/foundations/crypto/RijndaelBlock.h"

const TCRXCipherClass& TCipher_Rijndael::Class() {
  static const TCRXCipherClass cls(
      "TCipher_Rijndael", &TCRXCipherClass::Factory<TCipher_Rijndael>,
      TCipherTraits{32, 16, 16, 8 * kRijndaelScheduleWords});
  return cls;
}

TCipher_Rijndael::TCipher_Rijndael() : TCRXCipher(Class().Traits()) {}

// The schedule area holds the encryption round keys, then the decryption ones.
void TCipher_Rijndael::SetupKey(const Byte* key, Integer size) {
  // Bytes past the 32nd are ignored. A 20-byte key gives nk = 6, so it is padded to 24 bytes.
  const Integer used = std::min(size, 32);
  const int nk = used <= 16 ? 4 : used <= 24 ? 6 : 8;
  Byte padded[32];
  CopyKey(key, used, 4 * nk, padded);
  Cardinal* ek = reinterpret_cast<Cardinal*>(Schedule());
  FRounds = RijndaelExpandKey(padded, nk, ek, ek + kRijndaelScheduleWords);
  WipeBuffer(padded, sizeof(padded));
}

void TCipher_Rijndael::EncodeBlock(const Byte* source, Byte* destination) {
  RijndaelEncryptBlock(reinterpret_cast<const Cardinal*>(Schedule()), FRounds, source, destination);
}

void TCipher_Rijndael::DecodeBlock(const Byte* source, Byte* destination) {
  // The decryption half starts at word 60 for every key length, even when fewer rounds leave a
  // gap.
  RijndaelDecryptBlock(reinterpret_cast<const Cardinal*>(Schedule()) + kRijndaelScheduleWords,
                       FRounds, source, destination);
}
