// Incremental hashes of the crypto framework: block buffering, a 256-bit bit
// count and digest rendering in the base, MD4-style padding below it, and the
// two RIPEMD variants the engine derives cipher keys with.
#pragma once

#include <memory>

#include "engine/foundations/crypto/CRXObject.h"
#include "engine/foundations/crypto/Formats.h"

class TCRXHash;

// Class reference of a hash class: its virtual constructor and class-level operations.
class TCRXHashClass : public TCRXClass {
public:
  using TFactory = std::unique_ptr<TCRXHash> (*)();
  TCRXHashClass(const char* className, TFactory factory, Integer digestLength,
                Integer blockLength)
      : TCRXClass(className), FFactory(factory), FDigestLength(digestLength),
        FBlockLength(blockLength) {}

  std::unique_ptr<TCRXHash> Create() const { return FFactory(); }

  template <class T>
  static std::unique_ptr<TCRXHash> Factory() {
    return std::make_unique<T>();
  }
  Integer DigestLength() const { return FDigestLength; }
  Integer BlockLength() const { return FBlockLength; }

  // Start, Update with the buffer and Finish on a private instance; the digest
  // rendered through the format (null: the raw digest bytes).
  AnsiString HashBuffer(const void* buffer, Integer size, TCRXFormatClass format) const;

private:
  TFactory FFactory;
  Integer FDigestLength;
  Integer FBlockLength;
};

class TCRXHash : public TCRXObject {
public:
  ~TCRXHash() override;

  virtual const TCRXHashClass& ClassType() const = 0;

  // New message: empty buffer, zero bit count, initial chaining values.
  void Start();
  virtual void Update(const void* data, Integer size);
  // Pads the message; the digest stays readable until the next Start.
  void Finish();

  // Address of the DigestLength() digest bytes.
  virtual const Byte* DigestBytes();
  virtual AnsiString DigestText(TCRXFormatClass format);

  Integer DigestLength() const { return ClassType().DigestLength(); }
  Integer BlockLength() const { return ClassType().BlockLength(); }

  // First byte of the padding; 0 stands for $80.
  Byte PaddingByte() const { return FPaddingByte; }
  void SetPaddingByte(Byte value) { FPaddingByte = value; }

protected:
  virtual void CompressBlock(const Byte* block) = 0;
  virtual void ResetChaining() = 0;
  virtual void FinalPadding() = 0;

  void ReleaseBlock() noexcept;

  Cardinal FBitCount[8] = {};  // least significant word first
  std::unique_ptr<Byte[]> FBlock;
  Integer FBlockBufferSize = 0;
  Integer FBlockFill = 0;
  Byte FPaddingByte = 0;
};

// MD4-style padding: padding byte, zeros, the 64-bit bit length little-endian.
class THashBaseMD4 : public TCRXHash {
public:
  ~THashBaseMD4() override;
  const Byte* DigestBytes() override;

protected:
  void ResetChaining() override;
  void FinalPadding() override;

  Cardinal FChaining[10] = {};

private:
  Byte FDigest[sizeof(FChaining)] = {};
};

class THash_RipeMD128 : public THashBaseMD4 {
public:
  static const TCRXHashClass& Class();
  const TCRXHashClass& ClassType() const override { return Class(); }

protected:
  void CompressBlock(const Byte* block) override;
};

class THash_RipeMD256 : public THashBaseMD4 {
public:
  static const TCRXHashClass& Class();
  const TCRXHashClass& ClassType() const override { return Class(); }

protected:
  void CompressBlock(const Byte* block) override;
  void ResetChaining() override;
};
