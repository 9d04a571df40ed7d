/*
 * Turns a settings record into a keyed cipher and runs it in place over one buffer. EncryptBuffer
 * and DecryptBuffer both go through KeyedCipher, which checks the ids, picks the cipher class and
 * mode, and keys it from the password's digest or the raw key. The key-check pair uses the same
 * path: one enciphers random bytes beside their CRC, the other deciphers a copy and compares. The
 * editor holds the same settings for components and exchanges them with the record. The default
 * password is shared by the whole process and guarded by a mutex.
 */
#include "engine/foundations/crypto/DatabaseEncryption.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "engine/foundations/EngineMessages.h"
#include "engine/foundations/EngineSettings.h"
#include "engine/foundations/EngineUtils.h"
#include "engine/foundations/ZDRException.h"
#include "engine/foundations/crypto/Blowfish.h"
#include "engine/foundations/crypto/CRXObject.h"
#include "engine/foundations/crypto/DES.h"
#include "engine/foundations/crypto/Hashes.h"
#include "engine/foundations/crypto/Rijndael.h"
#include "engine/foundations/crypto/Square.h"
#include "engine/foundations/crypto/Twofish.h"
#include "platform/win/Errors.h"
#include "platform/win/SecureRandom.h"

namespace {

constexpr Byte kFiller = 0xFF;
// The highest ids KeyedCipher lets through. A new algorithm needs this bound and a case in
// CipherClass, and a new mode needs its bound and an entry in CipherMode.
constexpr Byte kLastAlgorithm = craDES_Triple_24;
constexpr Byte kLastMode = acmCFS8;

// Wipes the whole storage of the string, the bytes past its length included
// (a short string keeps its bytes inside the string object, and a move leaves
// them behind there), then empties it.
void WipeStorage(AnsiString& s) noexcept {
  // Growing to the capacity needs no new allocation, so the same storage stays in place and the
  // bytes past the old length become part of the string, where they may be overwritten.
  s.resize(s.capacity());
  WipeBuffer(s.data(), static_cast<Integer>(s.size()));
  s.clear();
}

// Copies everything except Password, which each caller transfers itself. A field added to the
// record must be added here too, or copies lose it.
void CopyFields(TZDRCryptoInfo& to, const TZDRCryptoInfo& from) noexcept {
  std::memcpy(to.Key, from.Key, sizeof(to.Key));
  to.KeySize = from.KeySize;
  std::memcpy(to.InitVector, from.InitVector, sizeof(to.InitVector));
  to.InitVectorSize = from.InitVectorSize;
  to.CryptoAlgorithm = from.CryptoAlgorithm;
  to.CryptoMode = from.CryptoMode;
  to.UseInitVector = from.UseInitVector;
}

// The default covers craDES_Triple_24 but would also take craNone or an unknown id, so callers
// must rule those out first.
const TCRXCipherClass& CipherClass(Byte algorithm) {
  switch (algorithm) {
    case craRijndael_128:
    case craRijndael_256:
      return TCipher_Rijndael::Class();
    case craBlowfish:
      return TCipher_Blowfish::Class();
    case craTwofish_128:
    case craTwofish_256:
      return TCipher_Twofish::Class();
    case craSquare:
      return TCipher_Square::Class();
    case craDES_Single_8:
      return TCipher_1DES::Class();
    case craDES_Double_8:
      return TCipher_2DES::Class();
    case craDES_Double_16:
      return TCipher_2DDES::Class();
    case craDES_Triple_8:
      return TCipher_3DES::Class();
    case craDES_Triple_16:
      return TCipher_3DDES::Class();
    default:
      return TCipher_3TDES::Class();
  }
}

// Indexes by the stored id without a bound check; the caller must have compared it with kLastMode.
TCipherMode CipherMode(Byte mode) {
  static const TCipherMode modes[] = {cmCTSx, cmCBCx, cmCFBx, cmOFBx, cmCFSx,
                                      cmECBx, cmCFB8, cmOFB8,
                                      cmOFB8};  // acmCFS8 has always meant 8-bit OFB
  return modes[mode];
}

[[noreturn]] void RaiseUnknownAlgorithm(Byte algorithm) {
  throw EZDRException::CreateFmt(10027, "Error - unknown crypto algorithm = %d",
                                 static_cast<Integer>(algorithm));
}

[[noreturn]] void RaiseUnknownMode(Byte mode) {
  throw EZDRException::CreateFmt(10028, "Error - unknown crypto mode = %d",
                                 static_cast<Integer>(mode));
}

// The cipher keyed with the settings, ready for one buffer.
std::unique_ptr<TCRXCipher> KeyedCipher(const TZDRCryptoInfo& info) {
  // Both ids are checked before any data is processed, which keeps the buffer intact on error. If
  // both are unknown, the algorithm is the one reported.
  if (info.CryptoAlgorithm > kLastAlgorithm) RaiseUnknownAlgorithm(info.CryptoAlgorithm);
  std::unique_ptr<TCRXCipher> cipher = CipherClass(info.CryptoAlgorithm).Create();
  if (info.CryptoMode > kLastMode) RaiseUnknownMode(info.CryptoMode);
  cipher->SetMode(CipherMode(info.CryptoMode));

  const Byte* initVector = info.UseInitVector ? info.InitVector : nullptr;
  // The sizes are plain stored words that may exceed the arrays, so this one is cut to 32 and
  // KeySize below to 56 before Setup gets them.
  const Integer initVectorSize =
      info.UseInitVector ? std::min<Integer>(info.InitVectorSize, ZDRCryptoMaxInitVectorSize) : 0;
  if (info.Password.empty()) {
    cipher->Setup(info.Key, std::min<Integer>(info.KeySize, ZDRCryptoMaxKeySize), initVector,
                  initVectorSize, kFiller);
    return cipher;
  }
  // The digest length sets the key length: 16 bytes for the two 128-bit ciphers, 32 for the
  // others, the DES forms included.
  const bool shortDigest =
      info.CryptoAlgorithm == craRijndael_128 || info.CryptoAlgorithm == craTwofish_128;
  const TCRXHashClass& hash = shortDigest ? THash_RipeMD128::Class() : THash_RipeMD256::Class();
  AnsiString digest;
  // Declared before the digest is filled, so the key bytes are wiped even when Setup throws, and
  // destroyed before the string it refers to.
  struct TWipeDigest {
    AnsiString& Digest;
    ~TWipeDigest() { WipeBinary(Digest); }
  } wipe{digest};
  digest = hash.HashBuffer(info.Password.data(), static_cast<Integer>(info.Password.size()), nullptr);
  cipher->Setup(digest.data(), static_cast<Integer>(digest.size()), initVector, initVectorSize,
                kFiller);
  return cipher;
}

struct TDefaultPassword {
  std::mutex Lock;
  AnsiString Value = "QZLtimbrexo";
  ~TDefaultPassword() { WipeStorage(Value); }
};

// Created on first use, so code running during static initialization can already ask for the
// password.
TDefaultPassword& DefaultPassword() {
  static TDefaultPassword setting;
  return setting;
}

}  // namespace

// ---- TZDRCryptoInfo -------------------------------------------------------------

TZDRCryptoInfo::TZDRCryptoInfo(const TZDRCryptoInfo& other) : Password(other.Password) {
  CopyFields(*this, other);
}

// Only the password really moves. The source keeps its key and init vector until its own
// destructor wipes them.
TZDRCryptoInfo::TZDRCryptoInfo(TZDRCryptoInfo&& other) noexcept : Password(std::move(other.Password)) {
  CopyFields(*this, other);
}

TZDRCryptoInfo& TZDRCryptoInfo::operator=(const TZDRCryptoInfo& other) {
  // Without this test, assigning a record to itself would wipe the password before copying it.
  if (this != &other) {
    WipeStorage(Password);
    Password = other.Password;
    CopyFields(*this, other);
  }
  return *this;
}

TZDRCryptoInfo& TZDRCryptoInfo::operator=(TZDRCryptoInfo&& other) noexcept {
  if (this != &other) {
    WipeStorage(Password);
    Password = std::move(other.Password);
    CopyFields(*this, other);
  }
  return *this;
}

TZDRCryptoInfo::~TZDRCryptoInfo() {
  WipeStorage(Password);
  WipeBuffer(Key, sizeof(Key));
  WipeBuffer(InitVector, sizeof(InitVector));
}

// ---- Settings -------------------------------------------------------------------

AnsiString EngineDefaultPassword() {
  TDefaultPassword& setting = DefaultPassword();
  // The result is copied before the guard is released, so a concurrent change cannot tear it.
  std::lock_guard<std::mutex> guard(setting.Lock);
  return setting.Value;
}

// Affects editors constructed afterwards; existing ones hold their own copy.
void SetEngineDefaultPassword(const AnsiString& password) {
  TDefaultPassword& setting = DefaultPassword();
  std::lock_guard<std::mutex> guard(setting.Lock);
  WipeStorage(setting.Value);
  setting.Value = password;
}

// ---- Buffers --------------------------------------------------------------------

void EncryptBuffer(const TZDRCryptoInfo& info, void* buffer, Integer size) {
  if (info.CryptoAlgorithm == craNone) return;
  SetEngineEncryptionUsed();
  // The cipher lives for this one statement, so buffers can be deciphered in any order. A buffer
  // must be deciphered with the bounds it was enciphered with, since a second call starts over
  // from the init vector.
  KeyedCipher(info)->Encode(buffer, buffer, size);
}

void DecryptBuffer(const TZDRCryptoInfo& info, void* buffer, Integer size) {
  if (info.CryptoAlgorithm == craNone) return;
  SetEngineEncryptionUsed();
  KeyedCipher(info)->Decode(buffer, buffer, size);
}

Cardinal BufferCRC32(Cardinal start, const void* buffer, Integer size) {
  if (size < 0) throw ERangeError(SRangeCheckError);
  // zlib returns 0 for a null buffer, so an empty one is answered here to keep the running value.
  if (size == 0) return start;
  return static_cast<Cardinal>(
      crc32(start, static_cast<const Bytef*>(buffer), static_cast<uInt>(size)));
}

void RandomBuffer(void* buffer, Integer size) {
  if (size <= 0) return;
  if (!SecureRandomBytes(buffer, static_cast<NativeUInt>(size)))
    throw EZDRException::CreateFmt(10722, "Secure random generator error: %s",
                                   SysErrorMessage(GetLastError()));
}

// Each character takes four random bytes, reduced to 1 to 255: a draw of 254 gives 255 and 510
// gives 1. Over the 2^32 draws only the value 1 comes up once more than the others.
AnsiString RandomSeedText(Integer count) {
  AnsiString text;
  if (count <= 0) return text;
  auto draws = std::make_unique<Byte[]>(static_cast<std::size_t>(count) * 4);
  RandomBuffer(draws.get(), count * 4);
  text.resize(static_cast<std::size_t>(count));
  for (Integer i = 0; i < count; ++i)
    text[static_cast<std::size_t>(i)] = static_cast<char>(LoadLE32(&draws[static_cast<std::size_t>(i) * 4]) % 255 + 1);
  WipeBuffer(draws.get(), count * 4);
  return text;
}

// ---- Key check ------------------------------------------------------------------

void CheckDatabaseCryptoInfo(const TZDRCryptoInfo& info) {
  if (info.CryptoAlgorithm == craNone) return;
  if (info.CryptoAlgorithm > kLastAlgorithm) RaiseUnknownAlgorithm(info.CryptoAlgorithm);
  if (info.CryptoMode > kLastMode) RaiseUnknownMode(info.CryptoMode);
  if (info.CryptoMode == acmECB)
    throw EZDRException(10721,
                        "Error - crypto mode acmECB cannot be used for a database: it enciphers "
                        "whole blocks only");
}

void MakeCryptoKeyCheck(const TZDRCryptoInfo& info, Byte* block) {
  CheckDatabaseCryptoInfo(info);
  block[260] = info.CryptoAlgorithm;
  if (info.CryptoAlgorithm == craNone) return;
  RandomBuffer(block, 256);
  // Taken from the plain bytes, so it must precede EncryptBuffer. It lies past the 256 enciphered
  // bytes and stays readable without the key.
  StoreLE32(block + 256, BufferCRC32(0, block, 256));
  block[261] = info.CryptoMode;
  EncryptBuffer(info, block, 256);
  block[262] = info.Password.empty() ? 0 : 1;
}

// A wrong key gives false, while unknown ids raise from DecryptBuffer. Modes 7 and 8 select the
// same cipher mode, so a block made with one passes with the other.
bool CheckCryptoKey(const Byte* block, const TZDRCryptoInfo& info) {
  if (info.CryptoAlgorithm == craNone) return true;
  Byte copy[ZDRCryptoKeyCheckSize];
  std::memcpy(copy, block, sizeof(copy));
  struct TWipe {
    Byte* Data;
    ~TWipe() { WipeBuffer(Data, ZDRCryptoKeyCheckSize); }
  } wipe{copy};
  DecryptBuffer(info, copy, 256);
  return BufferCRC32(0, copy, 256) == LoadLE32(copy + 256);
}

// ---- TZDRCryptoParamsEditor -----------------------------------------------------

TZDRCryptoParamsEditor::TZDRCryptoParamsEditor()
    : FKeySize(ZDRCryptoMaxKeySize), FPassword(EngineDefaultPassword()) {}

TZDRCryptoParamsEditor::~TZDRCryptoParamsEditor() {
  WipeBuffer(FKey, sizeof(FKey));
  FKeySize = 0;
  WipeBuffer(FInitVector, sizeof(FInitVector));
  WipeAnsiString(FPassword, false);
}

void TZDRCryptoParamsEditor::SetPassword(const AnsiString& value) {
  // Password() returns a reference to this very field; passing it back in would otherwise wipe the
  // value about to be stored.
  if (&value == &FPassword) return;
  WipeAnsiString(FPassword, false);
  FPassword = value;
}

void TZDRCryptoParamsEditor::SetCryptoInfo(const TZDRCryptoInfo& info) {
  FUseInitVector = info.UseInitVector;
  std::memcpy(FKey, info.Key, sizeof(FKey));
  FKeySize = info.KeySize;
  std::memcpy(FInitVector, info.InitVector, sizeof(FInitVector));
  SetPassword(info.Password);
  // An id is range-checked before the cast, so the property never holds a value outside its enum.
  if (info.CryptoAlgorithm <= kLastAlgorithm)
    FCryptoAlgorithm = static_cast<TZDRCryptoAlgorithm>(info.CryptoAlgorithm);
  if (info.CryptoMode <= kLastMode) FCryptoMode = static_cast<TZDRCryptoMode>(info.CryptoMode);
}

void TZDRCryptoParamsEditor::GetCryptoInfo(TZDRCryptoInfo& info) const {
  info.UseInitVector = FUseInitVector;
  std::memcpy(info.Key, FKey, sizeof(info.Key));
  info.KeySize = FKeySize;
  std::memcpy(info.InitVector, FInitVector, sizeof(info.InitVector));
  WipeStorage(info.Password);
  info.Password = FPassword;
  info.CryptoAlgorithm = FCryptoAlgorithm;
  info.CryptoMode = FCryptoMode;
}

void TZDRCryptoParamsEditor::Assign(const TPersistent* Source) {
  const auto* other = dynamic_cast<const TZDRCryptoParamsEditor*>(Source);
  if (other == nullptr || other == this) return;
  SetPassword(other->FPassword);
  std::memcpy(FKey, other->FKey, sizeof(FKey));
  // Set directly, because SetKeySize would empty the password just copied.
  FKeySize = other->FKeySize;
  std::memcpy(FInitVector, other->FInitVector, sizeof(FInitVector));
  FCryptoAlgorithm = other->FCryptoAlgorithm;
  FCryptoMode = other->FCryptoMode;
  FUseInitVector = other->FUseInitVector;
}

void TZDRCryptoParamsEditor::SetKeySize(Integer value) {
  // Checked before narrowing to Word, where 65544 would turn into 8.
  if (value < 0 || value > ZDRCryptoMaxKeySize)
    throw EZDRException::CreateFmt(
        10720, "Error setting Key, invalid KeySize = %d. KeySize should be >= 0 and < %d", value,
        ZDRCryptoMaxKeySize);
  FKeySize = static_cast<Word>(value);
  // KeyedCipher prefers a password to the raw key, so it has to go even when the size is
  // unchanged.
  WipeAnsiString(FPassword, false);
}
