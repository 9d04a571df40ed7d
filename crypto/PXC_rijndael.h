// Rijndael with 128-bit blocks (AES of FIPS 197). The variant follows the
// number of key bytes: up to 16 AES-128, up to 24 AES-192, above AES-256, the
// key padded with zeros (so 132 bits still give AES-128).
#pragma once

#include "crypto/PXC_cipher.h"

class TPXC_rijndael : public TPXC_blockcipher128 {
  VX_PXC_CIPHER(TPXC_rijndael, TPXC_blockcipher128, 9, "Rijndael", 256)

  TPXC_rijndael();
  ~TPXC_rijndael() override;

  // One vector each for 128-, 192- and 256-bit keys.
  static bool SelfTest();

  // Schedules and NumRounds to 0, then the chaining state.
  void Wipe() override;
  void EncryptECB(const void* InBlock, void* OutBlock) override;
  void DecryptECB(const void* InBlock, void* OutBlock) override;

protected:
  void ExpandKey(const Byte* Key, Cardinal Size) override;

  Integer NumRounds = 0;
  Cardinal RoundKeys[60];     // four words a round, rounds 0 to NumRounds
  Cardinal InvRoundKeys[60];  // for the equivalent inverse cipher
};
