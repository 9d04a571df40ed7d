// The program's cipher framework: the cipher base with its key-size check and
// stream and string operations, the block-cipher base with its mode dispatch,
// and the chaining state and five modes for 64-bit and 128-bit blocks. Stored
// protected values, ".PSF" files and the earlier password product's files
// depend on these rules byte for byte, the odd ones included: a missing IV is
// the encryption of the zero block, CBC, CFB block and OFB end a partial block
// with a stream tail, and the string operations of every block cipher run
// CFB 8-bit whatever the mode.
//
// Everything here works on bytes. Key sizes are in bits, data sizes in bytes.
// Objects belong to one caller at a time; the library takes no locks.
#pragma once

#include "platform/rtl/Exception.h"
#include "platform/rtl/Persistent.h"

class TStream;

VX_DECLARE_EXCEPTION(EPXC_cipher, Exception);
VX_DECLARE_EXCEPTION(EPXC_blockcipher, EPXC_cipher);

enum TPXC_ciphermode : Byte {
  cmCBC = 0,
  cmCFB8bit = 1,
  cmCFBblock = 2,
  cmOFB = 3,
  cmCTR = 4,
};

// The identity of a cipher class: its class operations, and the accessors that
// read them through an object. Place it first in the class body.
#define VX_PXC_CIPHER(Name, Parent, IdValue, AlgorithmName, MaxKeyBits)             \
  VX_CLASS(Name, Parent)                                                           \
  static Integer GetId() noexcept { return IdValue; }                              \
  static AnsiString GetAlgorithm() { return AlgorithmName; }                       \
  static Integer GetMaxKeySize() noexcept { return MaxKeyBits; }                   \
  Integer Id() const noexcept override { return GetId(); }                         \
  AnsiString Algorithm() const override { return GetAlgorithm(); }                 \
  Integer MaxKeySize() const noexcept override { return GetMaxKeySize(); }

class TPXC_cipher : public TObject {
  VX_CLASS(TPXC_cipher, TObject)

  // Wipes an initialised object. Each class below wipes its own key material
  // in its destructor, while its fields still exist.
  ~TPXC_cipher() override;

  // The base's identity: no algorithm.
  static Integer GetId() noexcept { return -1; }
  static AnsiString GetAlgorithm() { return AnsiString(); }
  static Integer GetMaxKeySize() noexcept { return -1; }
  // Runs the class's known-answer test on an object of its own.
  static bool SelfTest() { return false; }

  virtual Integer Id() const noexcept { return GetId(); }
  virtual AnsiString Algorithm() const { return GetAlgorithm(); }
  virtual Integer MaxKeySize() const noexcept { return GetMaxKeySize(); }

  bool Initialized() const noexcept { return FInitialized; }

  // Sets up the key from the first Size div 8 of the KeyLength bytes at Key;
  // InitVector, when not null, holds InitVectorLength bytes of which the block
  // ciphers take one block. Wipes an initialised object first. Raises
  // EPXC_cipher "Invalid key size" for a Size that is below 8, not a multiple
  // of 4 or above MaxKeySize, and EPXC_cipher when the key or the init vector
  // is shorter than it must be; the object is then uninitialised.
  virtual void Init(const void* Key, Cardinal KeyLength, Cardinal Size,
                    const void* InitVector = nullptr, Cardinal InitVectorLength = 0);
  // Forgets all key material and chaining state.
  virtual void Wipe();
  // Back to the chaining state right after Init.
  virtual void Reset() {}
  // Size bytes from In to Out (which may be In), continuing the current state.
  virtual void Encrypt(const void* In, void* Out, Cardinal Size);
  virtual void Decrypt(const void* In, void* Out, Cardinal Size);

  // Read Size bytes from InStream's position in requests of 8192 bytes (and
  // one for the rest), Encrypt or Decrypt each piece as it was read, short
  // reads included, and write it to OutStream; answer the bytes read. The
  // state runs on from piece to piece and is not reset.
  Cardinal EncryptStream(TStream& InStream, TStream& OutStream, Cardinal Size);
  Cardinal DecryptStream(TStream& InStream, TStream& OutStream, Cardinal Size);

  // The Base64 text of the enciphered bytes of Text, and back.
  virtual AnsiString EncryptString(const AnsiString& Text);
  virtual AnsiString DecryptString(const AnsiString& Text);

protected:
  // A new object holds no key. Only the algorithm classes are made: a base
  // object would pass its data through unenciphered.
  TPXC_cipher();
  // The checks of every Init, after wiping a keyed object; raises as Init says.
  void CheckKey(const void* Key, Cardinal KeyLength, Cardinal Size);
  void SetInitialized() noexcept { FInitialized = true; }

private:
  Cardinal ProcessStream(TStream& InStream, TStream& OutStream, Cardinal Size, bool Encrypting);

  bool FInitialized = false;
};

class TPXC_blockcipher : public TPXC_cipher {
  VX_CLASS(TPXC_blockcipher, TPXC_cipher)

  static Integer GetBlockSize() noexcept { return -1; }
  virtual Integer BlockSize() const noexcept { return GetBlockSize(); }

  // The mode that Encrypt and Decrypt use; a value outside the five makes
  // them do nothing.
  TPXC_ciphermode CipherMode() const noexcept { return FCipherMode; }
  void SetCipherMode(TPXC_ciphermode Value) noexcept { FCipherMode = Value; }

  void Encrypt(const void* In, void* Out, Cardinal Size) override;
  void Decrypt(const void* In, void* Out, Cardinal Size) override;
  // Always CFB 8-bit, from the current chaining value.
  AnsiString EncryptString(const AnsiString& Text) override;
  AnsiString DecryptString(const AnsiString& Text) override;

  // IV := Block, then Reset.
  virtual void SetIV(const void* /*Block*/) {}
  // Block := the current chaining value.
  virtual void GetCV(void* /*Block*/) {}
  // Exactly one block under the key alone.
  virtual void EncryptECB(const void* /*InBlock*/, void* /*OutBlock*/) {}
  virtual void DecryptECB(const void* /*InBlock*/, void* /*OutBlock*/) {}
  virtual void EncryptCBC(const void* /*In*/, void* /*Out*/, Cardinal /*Size*/) {}
  virtual void DecryptCBC(const void* /*In*/, void* /*Out*/, Cardinal /*Size*/) {}
  virtual void EncryptCFB8bit(const void* /*In*/, void* /*Out*/, Cardinal /*Size*/) {}
  virtual void DecryptCFB8bit(const void* /*In*/, void* /*Out*/, Cardinal /*Size*/) {}
  virtual void EncryptCFBblock(const void* /*In*/, void* /*Out*/, Cardinal /*Size*/) {}
  virtual void DecryptCFBblock(const void* /*In*/, void* /*Out*/, Cardinal /*Size*/) {}
  virtual void EncryptOFB(const void* /*In*/, void* /*Out*/, Cardinal /*Size*/) {}
  virtual void DecryptOFB(const void* /*In*/, void* /*Out*/, Cardinal /*Size*/) {}
  virtual void EncryptCTR(const void* /*In*/, void* /*Out*/, Cardinal /*Size*/) {}
  virtual void DecryptCTR(const void* /*In*/, void* /*Out*/, Cardinal /*Size*/) {}

protected:
  TPXC_blockcipher();
  // The algorithm's key schedule from the first Size div 8 key bytes; Init has
  // checked Size and the key's length.
  virtual void ExpandKey(const Byte* /*Key*/, Cardinal /*Size*/) {}
  // Raises EPXC_blockcipher "Cipher not initialized" on an object without a key.
  void CheckInitialized() const;

private:
  TPXC_ciphermode FCipherMode = cmCBC;
};

// The chaining state and the modes over blocks of B bytes, shared by the
// 64-bit and the 128-bit block-cipher bases.
template <int B>
class TPXC_blockchaining : public TPXC_blockcipher {
public:
  // Key-size check, ExpandKey, then the IV: one block copied from InitVector,
  // or without one the encryption of the zero block under the new key; then Reset.
  void Init(const void* Key, Cardinal KeyLength, Cardinal Size, const void* InitVector = nullptr,
            Cardinal InitVectorLength = 0) override;
  // IV and CV to $FF, then the base.
  void Wipe() override;
  void Reset() override;
  void SetIV(const void* Block) override;
  void GetCV(void* Block) override;
  void EncryptCBC(const void* In, void* Out, Cardinal Size) override;
  void DecryptCBC(const void* In, void* Out, Cardinal Size) override;
  void EncryptCFB8bit(const void* In, void* Out, Cardinal Size) override;
  void DecryptCFB8bit(const void* In, void* Out, Cardinal Size) override;
  void EncryptCFBblock(const void* In, void* Out, Cardinal Size) override;
  void DecryptCFBblock(const void* In, void* Out, Cardinal Size) override;
  void EncryptOFB(const void* In, void* Out, Cardinal Size) override;
  void DecryptOFB(const void* In, void* Out, Cardinal Size) override;
  void EncryptCTR(const void* In, void* Out, Cardinal Size) override;
  void DecryptCTR(const void* In, void* Out, Cardinal Size) override;

protected:
  TPXC_blockchaining();

  Byte IV[B];  // the initial chaining value
  Byte CV[B];  // the current chaining value

private:
  // Runs block(in, out) over the full blocks in order, then ends a partial
  // block with StreamTail.
  template <class Block>
  void Chain(const void* In, void* Out, Cardinal Size, Block&& block);
  // The partial block of CBC, CFB block and OFB: CV := E(CV), used as key stream.
  void StreamTail(const Byte* In, Byte* Out, Cardinal Count);
  void CFB8bit(const Byte* In, Byte* Out, Cardinal Size, bool Encrypting);
  void CTR(const Byte* In, Byte* Out, Cardinal Size);
  // CV read as one big-endian number, plus one; all $FF wraps to zero.
  void IncrementCounter() noexcept;
};

extern template class TPXC_blockchaining<8>;
extern template class TPXC_blockchaining<16>;

class TPXC_blockcipher64 : public TPXC_blockchaining<8> {
  VX_CLASS(TPXC_blockcipher64, TPXC_blockcipher)

  static Integer GetBlockSize() noexcept { return 64; }
  Integer BlockSize() const noexcept override { return GetBlockSize(); }

protected:
  TPXC_blockcipher64() = default;
};

class TPXC_blockcipher128 : public TPXC_blockchaining<16> {
  VX_CLASS(TPXC_blockcipher128, TPXC_blockcipher)

  static Integer GetBlockSize() noexcept { return 128; }
  Integer BlockSize() const noexcept override { return GetBlockSize(); }

protected:
  TPXC_blockcipher128() = default;
};
