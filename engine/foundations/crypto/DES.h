// DES and the engine's triple-DES forms. TCipher_2DES and TCipher_3DES are the
// usual encrypt-decrypt-encrypt constructions only when a block is processed in
// place: every one of their passes reads the source block, so out of place the
// destination holds the last pass alone. The chaining modes rely on exactly
// when they call the block functions in place. TCipher_2DDES, TCipher_3DDES and
// TCipher_3TDES run the passes over 16- and 24-byte blocks whose 8-byte parts
// exchange words between the passes.
#pragma once

#include "engine/foundations/crypto/Cipher.h"

class TCipher_1DES : public TCRXCipher {
public:
  TCipher_1DES();
  static const TCRXCipherClass& Class();
  const TCRXCipherClass& ClassType() const override { return Class(); }

protected:
  explicit TCipher_1DES(const TCipherTraits& traits) : TCRXCipher(traits) {}

  // Schedules: encrypt K1, decrypt K1.
  void SetupKey(const Byte* key, Integer size) override;
  void EncodeBlock(const Byte* source, Byte* destination) override;
  void DecodeBlock(const Byte* source, Byte* destination) override;

  // Schedule `index` (128 bytes each, in Schedule()) from the 8 key bytes.
  void MakeSchedule(const Byte* key, bool decrypt, int index);
  // One DES pass of 8 bytes with schedule `index`; source may be destination.
  void Pass(const Byte* source, Byte* destination, int index) const;
  // Three passes over 2 or 3 parts of 8 bytes with the given schedules: the
  // first from the source into the destination, the later ones in the
  // destination, and between them the parts exchange words 1 and 2 (and 3 and
  // 4 with three parts).
  void WidePasses(int parts, const Byte* source, Byte* destination, int first, int second,
                  int third) const;
};

class TCipher_2DES : public TCipher_1DES {
public:
  TCipher_2DES();
  static const TCRXCipherClass& Class();
  const TCRXCipherClass& ClassType() const override { return Class(); }

protected:
  using TCipher_1DES::TCipher_1DES;

  // K1 = bytes 0 to 7, K2 = 8 to 15. Schedules: encrypt K1, decrypt K2,
  // decrypt K1, encrypt K2.
  void SetupKey(const Byte* key, Integer size) override;
  void EncodeBlock(const Byte* source, Byte* destination) override;
  void DecodeBlock(const Byte* source, Byte* destination) override;
};

class TCipher_3DES : public TCipher_1DES {
public:
  TCipher_3DES();
  static const TCRXCipherClass& Class();
  const TCRXCipherClass& ClassType() const override { return Class(); }

protected:
  using TCipher_1DES::TCipher_1DES;

  // K1, K2, K3 = bytes 0, 8, 16 on. Schedules: encrypt K1, decrypt K2,
  // encrypt K3, decrypt K3, encrypt K2, decrypt K1.
  void SetupKey(const Byte* key, Integer size) override;
  void EncodeBlock(const Byte* source, Byte* destination) override;
  void DecodeBlock(const Byte* source, Byte* destination) override;
};

// Two-key triple DES over a 16-byte block.
class TCipher_2DDES : public TCipher_2DES {
public:
  TCipher_2DDES();
  static const TCRXCipherClass& Class();
  const TCRXCipherClass& ClassType() const override { return Class(); }

protected:
  void EncodeBlock(const Byte* source, Byte* destination) override;
  void DecodeBlock(const Byte* source, Byte* destination) override;
};

// Three-key triple DES over a 16-byte block.
class TCipher_3DDES : public TCipher_3DES {
public:
  TCipher_3DDES();
  static const TCRXCipherClass& Class();
  const TCRXCipherClass& ClassType() const override { return Class(); }

protected:
  void EncodeBlock(const Byte* source, Byte* destination) override;
  void DecodeBlock(const Byte* source, Byte* destination) override;
};

// Three-key triple DES over a 24-byte block.
class TCipher_3TDES : public TCipher_3DES {
public:
  TCipher_3TDES();
  static const TCRXCipherClass& Class();
  const TCRXCipherClass& ClassType() const override { return Class(); }

protected:
  void EncodeBlock(const Byte* source, Byte* destination) override;
  void DecodeBlock(const Byte* source, Byte* destination) override;
};
