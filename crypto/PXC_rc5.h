// RC5-32/12/b of RFC 2040: two little-endian 32-bit words, 12 rounds, keys of
// up to 2048 bits.
#pragma once

#include "crypto/PXC_cipher.h"

// The key schedule RC5 and RC6 share: Words schedule words from the magic
// constants, mixed with the key read as little-endian words (Size div 32 of
// them, one more when Size mod 32 is at least 8) in 3 * max(Words, c) steps.
void RCKeySchedule(const Byte* Key, Cardinal Size, Cardinal* Schedule, int Words);

class TPXC_rc5 : public TPXC_blockcipher64 {
  VX_PXC_CIPHER(TPXC_rc5, TPXC_blockcipher64, 3, "RC5", 2048)

  TPXC_rc5();
  ~TPXC_rc5() override;

  // Two of the designer's vectors with 128-bit keys.
  static bool SelfTest();

  void Wipe() override;
  void EncryptECB(const void* InBlock, void* OutBlock) override;
  void DecryptECB(const void* InBlock, void* OutBlock) override;

protected:
  void ExpandKey(const Byte* Key, Cardinal Size) override;

  Cardinal KeySchedule[26];
};
