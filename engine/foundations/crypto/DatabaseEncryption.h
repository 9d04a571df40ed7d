// Encryption of everything the engine writes for a database: the settings
// record, in-place enciphering of one buffer, the key-check block of the
// database header, and the published settings object of the components.
//
// File format, kept as every existing encrypted database needs it (and with
// its known weaknesses): the key is the RIPEMD digest of the password, one
// pass and no salt, or the raw key; the init vector, unless given, is a block
// of $FF bytes enciphered once with that key; and every buffer starts afresh
// from the same key and init vector, so in the stream modes every page of a
// database is XORed with the same key stream.
#pragma once

#include "platform/rtl/Persistent.h"
#include "platform/rtl/Types.h"

// The stored algorithm id (the ordinal).
enum TZDRCryptoAlgorithm : Byte {
  craNone = 0,
  craRijndael_128 = 1,
  craRijndael_256 = 2,
  craBlowfish = 3,
  craTwofish_128 = 4,
  craTwofish_256 = 5,
  craSquare = 6,
  craDES_Single_8 = 7,
  craDES_Double_8 = 8,
  craDES_Double_16 = 9,
  craDES_Triple_8 = 10,
  craDES_Triple_16 = 11,
  craDES_Triple_24 = 12,
};

// The stored mode id. acmCFS8 enciphers in 8-bit OFB, exactly as acmOFB8:
// databases written with id 8 are in that mode.
enum TZDRCryptoMode : Byte {
  acmCTS = 0,
  acmCBC = 1,
  acmCFB = 2,
  acmOFB = 3,
  acmCFS = 4,
  acmECB = 5,
  acmCFB8 = 6,
  acmOFB8 = 7,
  acmCFS8 = 8,
};

inline constexpr Integer ZDRCryptoMaxKeySize = 56;
inline constexpr Integer ZDRCryptoMaxInitVectorSize = 32;
inline constexpr Integer ZDRCryptoKeyCheckSize = 268;

// The encryption settings of one database or backup, copied by value between
// the components, the connection parameters and the page manager. The ids are
// kept as stored bytes, so that settings from outside can carry unknown ones.
// The password and the key are wiped wherever a copy is released or replaced.
struct TZDRCryptoInfo {
  Byte Key[ZDRCryptoMaxKeySize] = {};  // the raw key, used without a password
  Word KeySize = 0;                    // leading Key bytes used
  Byte InitVector[ZDRCryptoMaxInitVectorSize] = {};
  Word InitVectorSize = 0;  // leading InitVector bytes used; 0: derived from the key
  AnsiString Password;      // non-empty: the key is derived from it
  Byte CryptoAlgorithm = craNone;
  Byte CryptoMode = acmCTS;
  bool UseInitVector = false;  // hand InitVector to the cipher

  TZDRCryptoInfo() = default;
  TZDRCryptoInfo(const TZDRCryptoInfo& other);
  TZDRCryptoInfo(TZDRCryptoInfo&& other) noexcept;
  TZDRCryptoInfo& operator=(const TZDRCryptoInfo& other);
  TZDRCryptoInfo& operator=(TZDRCryptoInfo&& other) noexcept;
  ~TZDRCryptoInfo();
};

// The default password of new settings editors, "QZLtimbrexo" unless the
// program sets another at start-up.
AnsiString EngineDefaultPassword();
void SetEngineDefaultPassword(const AnsiString& password);

// Encipher or decipher size bytes of the buffer in place with a freshly keyed
// cipher. craNone leaves the buffer as it is. Unknown ids raise 10027 and
// 10028 with the buffer untouched. In acmECB a size that is not a multiple of
// the block makes the cipher raise after the whole blocks before it were
// processed: the buffer is then lost, which is why databases refuse acmECB
// (CheckDatabaseCryptoInfo).
void EncryptBuffer(const TZDRCryptoInfo& info, void* buffer, Integer size);
void DecryptBuffer(const TZDRCryptoInfo& info, void* buffer, Integer size);

// zlib's CRC-32 of the bytes, continuing from start; a negative size raises
// ERangeError.
Cardinal BufferCRC32(Cardinal start, const void* buffer, Integer size);
// Count random bytes from the operating system's secure generator, none of
// them 0; "" for a count of 0 or less.
AnsiString RandomSeedText(Integer count);
// Fills the bytes from the operating system's secure generator: key-check
// blocks and the keys of enciphered temporary files. Raises 10722 when the
// generator cannot be read.
void RandomBuffer(void* buffer, Integer size);

// The check that settings for a new or re-keyed database must pass before
// anything is written: known algorithm (10027) and mode (10028), and not
// acmECB with encryption (10721), since pages, packed buffers and internal
// files have lengths that are not whole blocks.
void CheckDatabaseCryptoInfo(const TZDRCryptoInfo& info);

// Fills a key-check block of ZDRCryptoKeyCheckSize bytes for new settings
// (the caller hands in a zero-filled block): 256 random bytes enciphered, the
// CRC-32 of their plain form at 256, the algorithm id at 260, the mode id at
// 261 and 1 at 262 when there is a password. Only byte 260 is written for
// craNone. Runs CheckDatabaseCryptoInfo first.
void MakeCryptoKeyCheck(const TZDRCryptoInfo& info, Byte* block);
// True when the settings decipher the block's random bytes to their CRC, or
// when they select no encryption. The block is not changed; the stored ids
// are not compared.
bool CheckCryptoKey(const Byte* block, const TZDRCryptoInfo& info);

// The published encryption settings of the dataset components. When they are
// streamed, KeySize is loaded before Password, so that a stored password
// survives SetKeySize clearing it.
class TZDRCryptoParamsEditor : public TPersistent {
  VX_CLASS(TZDRCryptoParamsEditor, TPersistent)

  // The default password, the full 56-byte zero key, craNone, acmCTS.
  TZDRCryptoParamsEditor();
  ~TZDRCryptoParamsEditor() override;

  // Takes everything but InitVectorSize; ids out of range leave the
  // properties as they were.
  void SetCryptoInfo(const TZDRCryptoInfo& info);
  // Writes everything but InitVectorSize, which the record keeps: a
  // zero-filled record therefore derives its init vector from the key.
  void GetCryptoInfo(TZDRCryptoInfo& info) const;
  // Copies another editor (InitVectorSize excepted); any other source, or
  // none, is ignored.
  void Assign(const TPersistent* Source) override;

  Integer GetKeySize() const { return FKeySize; }
  // 0 to 56, else 10720 with nothing changed. Empties Password, so that the
  // raw key takes effect.
  void SetKeySize(Integer value);
  static constexpr Integer MaxKeySize() { return ZDRCryptoMaxKeySize; }
  static constexpr Integer MaxInitVectorSize() { return ZDRCryptoMaxInitVectorSize; }

  TZDRCryptoAlgorithm CryptoAlgorithm() const { return FCryptoAlgorithm; }
  void SetCryptoAlgorithm(TZDRCryptoAlgorithm value) { FCryptoAlgorithm = value; }
  TZDRCryptoMode CryptoMode() const { return FCryptoMode; }
  void SetCryptoMode(TZDRCryptoMode value) { FCryptoMode = value; }
  const AnsiString& Password() const { return FPassword; }
  // The old password's bytes are overwritten first.
  void SetPassword(const AnsiString& value);
  bool UseInitVector() const { return FUseInitVector; }
  void SetUseInitVector(bool value) { FUseInitVector = value; }
  Word InitVectorSize() const { return FInitVectorSize; }
  void SetInitVectorSize(Word value) { FInitVectorSize = value; }

private:
  Byte FKey[ZDRCryptoMaxKeySize] = {};
  Word FKeySize = 0;
  Byte FInitVector[ZDRCryptoMaxInitVectorSize] = {};
  Word FInitVectorSize = 0;
  AnsiString FPassword;
  TZDRCryptoAlgorithm FCryptoAlgorithm = craNone;
  TZDRCryptoMode FCryptoMode = acmCTS;
  bool FUseInitVector = false;
};
