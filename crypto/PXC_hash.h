// The hash base of the cipher library: identity and the digest life cycle.
// Keys are made from passwords through its one algorithm, SHA-1 (PXC_sha1.h).
#pragma once

#include "platform/rtl/Exception.h"
#include "platform/rtl/Persistent.h"

VX_DECLARE_EXCEPTION(EPXC_hash, Exception);

class TPXC_hash : public TObject {
  VX_CLASS(TPXC_hash, TObject)

  // Each class below wipes an initialised object in its own destructor.
  ~TPXC_hash() override = default;

  static Integer GetId() noexcept { return -1; }
  static AnsiString GetAlgorithm() { return AnsiString(); }
  static Integer GetHashSize() noexcept { return -1; }
  static bool SelfTest() { return false; }

  virtual Integer Id() const noexcept { return GetId(); }
  virtual AnsiString Algorithm() const { return GetAlgorithm(); }
  // Bits of the digest.
  virtual Integer HashSize() const noexcept { return GetHashSize(); }

  // A digest is under way.
  bool Initialized() const noexcept { return FInitialized; }

  virtual void Init() {}
  // Writes HashSize div 8 bytes to Digest and ends the digest.
  virtual void Final(void* /*Digest*/) {}
  virtual void Wipe() {}
  virtual void Update(const void* /*Buffer*/, Cardinal /*Size*/) {}
  // Update over the bytes of Text, without a terminator.
  void UpdateString(const AnsiString& Text);

protected:
  // Only the algorithm classes are made: a base object digests nothing.
  TPXC_hash() = default;

  bool FInitialized = false;
};
