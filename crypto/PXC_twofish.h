// Twofish, 16 rounds over four little-endian words. The variant follows the
// key's bit length: up to 128 bits the 128-bit one, up to 192 the 192-bit one
// (so 132 bits already give it), above that the 256-bit one, the key bytes
// padded with zeros.
#pragma once

#include "crypto/PXC_cipher.h"

class TPXC_twofish : public TPXC_blockcipher128 {
  VX_PXC_CIPHER(TPXC_twofish, TPXC_blockcipher128, 6, "Twofish", 256)

  TPXC_twofish();
  ~TPXC_twofish() override;

  // The submission's iterated test: 49 chained encryptions from an all-zero
  // key and block, for 128-, 192- and 256-bit keys.
  static bool SelfTest();

  void Wipe() override;
  void EncryptECB(const void* InBlock, void* OutBlock) override;
  void DecryptECB(const void* InBlock, void* OutBlock) override;

protected:
  void ExpandKey(const Byte* Key, Cardinal Size) override;

  Cardinal SubKeys[40];       // 8 whitening words, then 32 round words
  Cardinal SBoxes[4][256];    // the keyed S-boxes combined with the MDS matrix
};
