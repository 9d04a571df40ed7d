// RC4, the library's one stream cipher: no IV, no mode, no blocks. Its two
// indices start at 0 in every call while the permutation carries over, so a
// message in several calls differs from the same message in one, and the
// deciphering side must repeat the same calls (the stream operations restart
// every 8192 bytes; ".PSF" files rely on it).
#pragma once

#include "crypto/PXC_cipher.h"

class TPXC_rc4 : public TPXC_cipher {
  VX_PXC_CIPHER(TPXC_rc4, TPXC_cipher, 19, "RC4", 2048)

  TPXC_rc4();
  ~TPXC_rc4() override;

  // One vector with a 40-bit key.
  static bool SelfTest();

  // The key-size check and the published key schedule; the init vector is ignored.
  void Init(const void* Key, Cardinal KeyLength, Cardinal Size, const void* InitVector = nullptr,
            Cardinal InitVectorLength = 0) override;
  // Both permutations to $FF, then the base.
  void Wipe() override;
  // Back to the permutation right after Init (no initialisation check).
  void Reset() override;
  // The same operation both ways; raises EPXC_cipher "Cipher not initialized"
  // before Init.
  void Encrypt(const void* In, void* Out, Cardinal Size) override;
  void Decrypt(const void* In, void* Out, Cardinal Size) override;

protected:
  Byte KeyState[256];
  Byte InitialKeyState[256];
};
