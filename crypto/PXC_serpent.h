// Serpent, 32 rounds in bitslice form over four little-endian 32-bit words
// (the block's first byte is the low byte of word 0). Keys of fewer than 256
// bits get the published padding: bit number Size is set.
#pragma once

#include "crypto/PXC_cipher.h"

class TPXC_serpent : public TPXC_blockcipher128 {
  VX_PXC_CIPHER(TPXC_serpent, TPXC_blockcipher128, 26, "Serpent", 256)

  TPXC_serpent();
  ~TPXC_serpent() override;

  // One vector each for 128-, 192- and 256-bit keys.
  static bool SelfTest();

  void Wipe() override;
  void EncryptECB(const void* InBlock, void* OutBlock) override;
  void DecryptECB(const void* InBlock, void* OutBlock) override;

protected:
  void ExpandKey(const Byte* Key, Cardinal Size) override;

  Cardinal KeySchedule[33][4];
};
