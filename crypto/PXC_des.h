// DES and triple DES (encrypt-decrypt-encrypt). TPXC_customdes holds what the
// two share and is never used by itself.
#pragma once

#include "crypto/PXC_cipher.h"

class TPXC_customdes : public TPXC_blockcipher64 {
  VX_CLASS(TPXC_customdes, TPXC_blockcipher64)

protected:
  TPXC_customdes() = default;

  // The schedule of 8 key bytes, in enciphering order.
  static void DESSchedule(const Byte* Key, Byte* Schedule);
  static void DESEncrypt(const Byte* Schedule, const void* In, void* Out);
  static void DESDecrypt(const Byte* Schedule, const void* In, void* Out);
};

class TPXC_des : public TPXC_customdes {
  VX_PXC_CIPHER(TPXC_des, TPXC_customdes, 23, "DES", 64)

  TPXC_des();
  ~TPXC_des() override;

  static bool SelfTest();

  void Wipe() override;
  void EncryptECB(const void* InBlock, void* OutBlock) override;
  void DecryptECB(const void* InBlock, void* OutBlock) override;

protected:
  // Up to 8 key bytes, padded with zeros; parity bits are ignored.
  void ExpandKey(const Byte* Key, Cardinal Size) override;

  Byte KeySchedule[128];
};

// Keys of up to 128 bits are two-key triple DES (the third schedule is the
// first); a key of 64 bits or less leaves an all-zero second key, so it is not
// single DES.
class TPXC_3des : public TPXC_customdes {
  VX_PXC_CIPHER(TPXC_3des, TPXC_customdes, 24, "3DES", 192)

  TPXC_3des();
  ~TPXC_3des() override;

  static bool SelfTest();

  void Wipe() override;
  void EncryptECB(const void* InBlock, void* OutBlock) override;
  void DecryptECB(const void* InBlock, void* OutBlock) override;

protected:
  void ExpandKey(const Byte* Key, Cardinal Size) override;

  Byte KeySchedule1[128];
  Byte KeySchedule2[128];
  Byte KeySchedule3[128];
};
