// RC6-32/20/b: four little-endian 32-bit words, 20 rounds, keys of up to 2048
// bits through the RC5 key schedule with 44 words.
#pragma once

#include "crypto/PXC_cipher.h"

class TPXC_rc6 : public TPXC_blockcipher128 {
  VX_PXC_CIPHER(TPXC_rc6, TPXC_blockcipher128, 4, "RC6", 2048)

  TPXC_rc6();
  ~TPXC_rc6() override;

  // The submission's vectors for a 128-bit and a 256-bit key.
  static bool SelfTest();

  void Wipe() override;
  void EncryptECB(const void* InBlock, void* OutBlock) override;
  void DecryptECB(const void* InBlock, void* OutBlock) override;

protected:
  void ExpandKey(const Byte* Key, Cardinal Size) override;

  Cardinal KeySchedule[44];
};
