// Square: 8 rounds over a 128-bit block with a 128-bit key.
#pragma once

#include "engine/foundations/crypto/Cipher.h"

class TCipher_Square : public TCRXCipher {
public:
  TCipher_Square();
  static const TCRXCipherClass& Class();
  const TCRXCipherClass& ClassType() const override { return Class(); }

protected:
  // The leading 16 key bytes, zero-padded.
  void SetupKey(const Byte* key, Integer size) override;
  void EncodeBlock(const Byte* source, Byte* destination) override;
  void DecodeBlock(const Byte* source, Byte* destination) override;
};
