// Blowfish, 16 rounds over two big-endian words, keys of 8 to 448 bits used
// cyclically.
#pragma once

#include "crypto/PXC_cipher.h"

class TPXC_blowfish : public TPXC_blockcipher64 {
  VX_PXC_CIPHER(TPXC_blowfish, TPXC_blockcipher64, 5, "Blowfish", 448)

  TPXC_blowfish();
  ~TPXC_blowfish() override;

  // Two published vectors with 64-bit keys.
  static bool SelfTest();

  // Schedule to $FF, then the chaining state.
  void Wipe() override;
  void EncryptECB(const void* InBlock, void* OutBlock) override;
  void DecryptECB(const void* InBlock, void* OutBlock) override;

protected:
  void ExpandKey(const Byte* Key, Cardinal Size) override;

  Cardinal SBoxes[4][256];
  Cardinal PArray[18];
};
