// Blowfish: 16 rounds over a 64-bit block of two big-endian words, keys of up to 56 bytes.
#pragma once

#include "engine/foundations/crypto/Cipher.h"

class TCipher_Blowfish : public TCRXCipher {
public:
  TCipher_Blowfish();
  static const TCRXCipherClass& Class();
  const TCRXCipherClass& ClassType() const override { return Class(); }

protected:
  // The published schedule, cycling through all given key bytes (at most 56);
  // a key of size 0 leaves the subkeys unmixed.
  void SetupKey(const Byte* key, Integer size) override;
  void EncodeBlock(const Byte* source, Byte* destination) override;
  void DecodeBlock(const Byte* source, Byte* destination) override;

private:
  const Cardinal* PArray() const;
};
