// Twofish over a 128-bit block with 128-, 192- or 256-bit keys.
#pragma once

#include "engine/foundations/crypto/Cipher.h"

class TCipher_Twofish : public TCRXCipher {
public:
  TCipher_Twofish();
  static const TCRXCipherClass& Class();
  const TCRXCipherClass& ClassType() const override { return Class(); }

protected:
  // At most 32 key bytes: up to 16 run as a 128-bit key, up to 24 as 192-bit,
  // longer ones as 256-bit, zero-padded.
  void SetupKey(const Byte* key, Integer size) override;
  void EncodeBlock(const Byte* source, Byte* destination) override;
  void DecodeBlock(const Byte* source, Byte* destination) override;
};
