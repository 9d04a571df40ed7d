// RC2 of RFC 2268 over four little-endian 16-bit words, always with the
// effective key length of 1024 bits: the key expansion is never reduced, so
// results equal the RFC's only for that effective length.
#pragma once

#include "crypto/PXC_cipher.h"

class TPXC_rc2 : public TPXC_blockcipher64 {
  VX_PXC_CIPHER(TPXC_rc2, TPXC_blockcipher64, 1, "RC2", 1024)

  TPXC_rc2();
  ~TPXC_rc2() override;

  // Two vectors with 128-bit keys, results for effective key length 1024.
  static bool SelfTest();

  void Wipe() override;
  void EncryptECB(const void* InBlock, void* OutBlock) override;
  void DecryptECB(const void* InBlock, void* OutBlock) override;

protected:
  void ExpandKey(const Byte* Key, Cardinal Size) override;

  Word KeySchedule[64];
};
