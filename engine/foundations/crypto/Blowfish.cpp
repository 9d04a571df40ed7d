/*
 * Fits the Blowfish block core into the cipher base: key setup expands the key into the base's
 * schedule area, and both block functions read the P-array and S-boxes back from there.
 */
#include "engine/foundations/crypto/Blowfish.h"

#include <algorithm>

#include "engine/foundations/crypto/BlowfishBlock.h"

// The schedule area holds the P-array, then the four S-boxes.
const TCRXCipherClass& TCipher_Blowfish::Class() {
  static const TCRXCipherClass cls("TCipher_Blowfish",
                                   &TCRXCipherClass::Factory<TCipher_Blowfish>,
                                   TCipherTraits{56, 8, 8, 4 * (kBlowfishPWords + kBlowfishSWords)});
  return cls;
}

TCipher_Blowfish::TCipher_Blowfish() : TCRXCipher(Class().Traits()) {}

const Cardinal* TCipher_Blowfish::PArray() const {
  return reinterpret_cast<const Cardinal*>(Schedule());
}

void TCipher_Blowfish::SetupKey(const Byte* key, Integer size) {
  Cardinal* p = reinterpret_cast<Cardinal*>(Schedule());
  // Key bytes past the 56th are ignored. The S-boxes follow the 18 P words directly, which gives a
  // schedule of 4 * (18 + 1024) = 4168 bytes.
  BlowfishExpandKey(key, std::min(size, 56), p, p + kBlowfishPWords);
}

void TCipher_Blowfish::EncodeBlock(const Byte* source, Byte* destination) {
  BlowfishEncryptBlock(PArray(), PArray() + kBlowfishPWords, source, destination);
}

void TCipher_Blowfish::DecodeBlock(const Byte* source, Byte* destination) {
  BlowfishDecryptBlock(PArray(), PArray() + kBlowfishPWords, source, destination);
}
