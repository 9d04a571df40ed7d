// SHA-1 of FIPS 180-1 on the hash base: "SHA1", id 2, 160 bits.
#pragma once

#include "crypto/PXC_hash.h"

class TPXC_sha1 : public TPXC_hash {
  VX_CLASS(TPXC_sha1, TPXC_hash)

  TPXC_sha1() = default;
  ~TPXC_sha1() override;

  static Integer GetId() noexcept { return 2; }
  static AnsiString GetAlgorithm() { return "SHA1"; }
  static Integer GetHashSize() noexcept { return 160; }
  // The two messages of the standard's examples.
  static bool SelfTest();

  Integer Id() const noexcept override { return GetId(); }
  AnsiString Algorithm() const override { return GetAlgorithm(); }
  Integer HashSize() const noexcept override { return GetHashSize(); }

  // Wipe, then the standard's initial state.
  void Init() override;
  // Raises EPXC_hash "Hash not initialized" before Init; writes exactly 20
  // bytes, then wipes.
  void Final(void* Digest) override;
  // Zeroes the count, the block and the state.
  void Wipe() override;
  // Raises EPXC_hash "Hash not initialized" before Init.
  void Update(const void* Buffer, Cardinal Size) override;

protected:
  Cardinal BitCountHigh = 0;
  Cardinal BitCountLow = 0;
  Cardinal BufferUsed = 0;  // bytes waiting in MessageBlock, 0 to 63
  Cardinal DigestState[5] = {};
  Byte MessageBlock[64] = {};

private:
  void Compress();
  void CheckInitialized() const;
};
