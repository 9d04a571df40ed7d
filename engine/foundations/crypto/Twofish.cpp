/*
 * Connects the Twofish block routines to the cipher base class: SetupKey fills the schedule area
 * that EncodeBlock and DecodeBlock read, so the key must be set up before any block.
 */
#include "engine/foundations/crypto/Twofish.h"

#include <algorithm>

#include "engine/foundations/crypto/TwofishBlock.h"

// The schedule area holds the subkeys, then the keyed S-boxes.
const TCRXCipherClass& TCipher_Twofish::Class() {
  static const TCRXCipherClass cls("TCipher_Twofish", &TCRXCipherClass::Factory<TCipher_Twofish>,
                                   TCipherTraits{32, 16, 16, 4 * (kTwofishSubKeys + kTwofishSWords)});
  return cls;
}

TCipher_Twofish::TCipher_Twofish() : TCRXCipher(Class().Traits()) {}

void TCipher_Twofish::SetupKey(const Byte* key, Integer size) {
  const Integer used = std::min(size, 32);
  // Counts 64-bit key words, rounding up: 20 key bytes give k = 3, so CopyKey is asked for 24
  // bytes.
  const int k = used <= 16 ? 2 : used <= 24 ? 3 : 4;
  Byte m[32];
  CopyKey(key, used, 8 * k, m);
  Cardinal* subkeys = reinterpret_cast<Cardinal*>(Schedule());
  TwofishExpandKey(m, k, subkeys, subkeys + kTwofishSubKeys);
  // Clears the padded key copy, which would otherwise remain on the stack.
  WipeBuffer(m, sizeof(m));
}

void TCipher_Twofish::EncodeBlock(const Byte* source, Byte* destination) {
  const Cardinal* subkeys = reinterpret_cast<const Cardinal*>(Schedule());
  TwofishEncryptBlock(subkeys, subkeys + kTwofishSubKeys, source, destination);
}

void TCipher_Twofish::DecodeBlock(const Byte* source, Byte* destination) {
  const Cardinal* subkeys = reinterpret_cast<const Cardinal*>(Schedule());
  TwofishDecryptBlock(subkeys, subkeys + kTwofishSubKeys, source, destination);
}
