// Rijndael with 128-bit blocks (AES) and 128-, 192- or 256-bit keys.
#pragma once

#include "engine/foundations/crypto/Cipher.h"

class TCipher_Rijndael : public TCRXCipher {
public:
  TCipher_Rijndael();
  static const TCRXCipherClass& Class();
  const TCRXCipherClass& ClassType() const override { return Class(); }

protected:
  // Keys up to 16 bytes run 10 rounds, up to 24 bytes 12, longer ones 14, each
  // zero-padded to 16, 24 or 32 bytes.
  void SetupKey(const Byte* key, Integer size) override;
  void EncodeBlock(const Byte* source, Byte* destination) override;
  void DecodeBlock(const Byte* source, Byte* destination) override;

private:
  Integer FRounds = 0;
};
