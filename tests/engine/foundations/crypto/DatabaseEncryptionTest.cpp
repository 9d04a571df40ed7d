/*
 * Checks in-place buffer encryption, the key-check block stored for a database and the crypto
 * settings editor. The helpers build a settings record from a password or from raw key bytes, and
 * then run it over a copied buffer. Expected results come from three sources: round trips, the
 * oracle ciphers fed with a key and init vector worked out in the test, and frozen hex answers
 * that pin the stored format. Two pieces of engine-wide state are involved: the encryption-used
 * flag, which has to be reset before it is read, and the default password, which has to be put
 * back after a change because other tests compare with it.
 */
#include "engine/foundations/crypto/DatabaseEncryption.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "CipherRun.h"
#include "tests/support/CryptoOracle.h"
#include "RaisedZDRError.h"
#include "TestBytes.h"
#include "engine/foundations/EngineSettings.h"
#include "engine/foundations/crypto/Blowfish.h"
#include "engine/foundations/crypto/DES.h"
#include "engine/foundations/crypto/Hashes.h"
#include "engine/foundations/crypto/Rijndael.h"
#include "engine/foundations/crypto/Square.h"
#include "engine/foundations/crypto/Twofish.h"

namespace {

// Must equal the engine's built-in default password, since the editor tests expect a fresh editor
// to hold it. Its length, 11, is also written as a literal where the digest is recomputed by hand.
const char kDefaultPassword[] = "QZLtimbrexo";

// Leaves Key, KeySize and the init vector fields as a new record has them, so the cipher key comes
// from the password digest.
TZDRCryptoInfo WithPassword(Byte algorithm, Byte mode, const AnsiString& password = kDefaultPassword) {
  TZDRCryptoInfo info;
  info.CryptoAlgorithm = algorithm;
  info.CryptoMode = mode;
  info.Password = password;
  return info;
}

// Leaves Password empty, which is what makes the raw key count; the round-trip test also tells the
// two kinds of record apart by that. The copy is not bounded here, so the key must fit the Key
// field; the longest one used is 56 bytes, the editor's maximum.
TZDRCryptoInfo WithKey(Byte algorithm, Byte mode, const AnsiString& key) {
  TZDRCryptoInfo info;
  info.CryptoAlgorithm = algorithm;
  info.CryptoMode = mode;
  std::memcpy(info.Key, key.data(), key.size());
  info.KeySize = static_cast<Word>(key.size());
  return info;
}

// The data is taken by value because EncryptBuffer overwrites what it is given. The caller's
// plaintext stays intact for the comparison that follows.
AnsiString Encrypted(const TZDRCryptoInfo& info, AnsiString data) {
  EncryptBuffer(info, data.data(), static_cast<Integer>(data.size()));
  return data;
}
AnsiString Decrypted(const TZDRCryptoInfo& info, AnsiString data) {
  DecryptBuffer(info, data.data(), static_cast<Integer>(data.size()));
  return data;
}

// Gives the unit that ECB lengths must be a multiple of. The DES forms are told apart by the last
// number of their names: craDES_Triple_8 works on 8 bytes, craDES_Triple_24 on 24, and the _16
// forms fall to the default with Rijndael, Twofish and Square. A new algorithm with another block
// size needs its own case, or the ECB expectations go wrong.
Integer BlockSize(Byte algorithm) {
  switch (algorithm) {
    case craBlowfish:
    case craDES_Single_8:
    case craDES_Double_8:
    case craDES_Triple_8:
      return 8;
    case craDES_Triple_24:
      return 24;
    default:
      return 16;
  }
}

// The init vector the engine derives: a block of $FF enciphered once.
AnsiString DerivedIV(oracle::Cipher cipher, const AnsiString& key, std::size_t block) {
  // The block argument has to be the cipher's own block size, 16 for AES and 8 for Blowfish, so
  // that the ECB call enciphers exactly one block.
  return oracle::EncryptECB(cipher, key, AnsiString(block, '\xFF'));
}

using TKeyCheckBlock = Byte[ZDRCryptoKeyCheckSize];

}  // namespace

// Walks the ids as numeric ranges, so it relies on the algorithms running without a gap from
// craRijndael_128 to craDES_Triple_24 and the modes from acmCTS to acmCFS8. Each pair is tried
// with a password and with a 56-byte raw key.
TEST(DatabaseEncryption, EveryAlgorithmAndModeRoundTripsInPlace) {
  // 0, 1 and 7 are shorter than the smallest block, 8 is exactly one such block, and 20 leaves a
  // partial block for block sizes 8, 16 and 24. 256 and 4096 are whole blocks for 8 and 16, but
  // leave 16 bytes over for 24.
  const Integer sizes[] = {0, 1, 7, 8, 20, 256, 4096};
  const AnsiString data = Pattern(4096, 3);
  for (Byte algorithm = craRijndael_128; algorithm <= craDES_Triple_24; ++algorithm)
    for (Byte mode = acmCTS; mode <= acmCFS8; ++mode)
      for (const TZDRCryptoInfo& info :
           {WithPassword(algorithm, mode), WithKey(algorithm, mode, Pattern(56, 9))})
        for (Integer size : sizes) {
          // The key's source does not depend on the size: the raw key skips the longest.
          if (info.Password.empty() && size > 256) continue;
          const AnsiString plain = data.substr(0, static_cast<std::size_t>(size));
          SCOPED_TRACE(::testing::Message() << "algorithm " << int(algorithm) << " mode "
                                            << int(mode) << " size " << size);
          // ECB has no way to handle a partial block, so such lengths must raise in both
          // directions. With 20 bytes and an 8-byte block, 20 % 8 = 4 raises, while size 0 passes
          // for every algorithm. For craDES_Triple_24 size 0 is the only one in the list that gets
          // through, which is why the frozen answers add a 48-byte ECB case.
          if (mode == acmECB && size % BlockSize(algorithm) != 0) {
            try {
              Encrypted(info, plain);
              // Reached only if no exception came; without it a missing error would pass
              // unnoticed.
              ADD_FAILURE() << "no error";
            } catch (const ECRXException& e) {
              EXPECT_EQ(e.Message(), "Message length for 8 must be a multiple of " +
                                         std::to_string(BlockSize(algorithm)) + " bytes");
            }
            EXPECT_THROW(Decrypted(info, plain), ECRXException);
            continue;
          }
          const AnsiString cipherText = Encrypted(info, plain);
          ASSERT_EQ(cipherText.size(), plain.size());
          // A very short ciphertext can equal its plaintext by chance, for a single byte about
          // once in 256 keys. From 8 bytes on that chance is negligible.
          if (size >= 8) {
            EXPECT_NE(cipherText, plain);
          }
          EXPECT_EQ(Decrypted(info, cipherText), plain);
        }
}

TEST(DatabaseEncryption, NoneLeavesBuffersAndTheFlagAlone) {
  // The flag belongs to the whole process and tests that ran earlier may have set it, so the
  // EXPECT_FALSE below depends on this reset.
  ResetEngineEncryptionUsedForTesting();
  TZDRCryptoInfo none = WithPassword(craNone, acmECB);
  const AnsiString data = Pattern(20);
  EXPECT_EQ(Encrypted(none, data), data);
  EXPECT_EQ(Decrypted(none, data), data);
  EXPECT_FALSE(EngineEncryptionUsed());
  // Deciphering alone must set the flag too; the result itself is not needed.
  Decrypted(WithPassword(craSquare, acmCBC), data);
  EXPECT_TRUE(EngineEncryptionUsed());
  Encrypted(none, data);
  EXPECT_TRUE(EngineEncryptionUsed());  // never turned off again
}

TEST(DatabaseEncryption, PasswordKeysAgreeWithTheStandardAlgorithms) {
  const AnsiString pw = kDefaultPassword;
  const AnsiString d128 = oracle::RipeMD128(pw);
  const AnsiString d256 = oracle::RipeMD256(pw);
  // 64 bytes are whole blocks for the 8- and 16-byte ciphers, as ECB needs. The feedback modes
  // below are given 20 bytes instead, so that they also end in a partial block.
  const AnsiString data = Pattern(64, 5);
  using oracle::Cipher;

  // 128-bit algorithms take the RIPEMD-128 digest, the others RIPEMD-256; the
  // init vector is the enciphered $FF block.
  EXPECT_EQ(ToHex(Encrypted(WithPassword(craRijndael_256, acmCBC), data)),
            ToHex(oracle::CBC(Cipher::AES, d256, DerivedIV(Cipher::AES, d256, 16), data, true)));
  // The oracle's last number is the feedback width in bytes: 1 for acmCFB8 here, and the full
  // 16-byte block for acmCFB below.
  EXPECT_EQ(ToHex(Encrypted(WithPassword(craRijndael_128, acmCFB8), data.substr(0, 20))),
            ToHex(oracle::CFB(Cipher::AES, d128, DerivedIV(Cipher::AES, d128, 16),
                              data.substr(0, 20), 1, true)));
  EXPECT_EQ(ToHex(Encrypted(WithPassword(craTwofish_128, acmOFB), data.substr(0, 20))),
            ToHex(oracle::OFB(Cipher::Twofish, d128, DerivedIV(Cipher::Twofish, d128, 16),
                              data.substr(0, 20))));
  EXPECT_EQ(ToHex(Encrypted(WithPassword(craTwofish_256, acmCFB), data.substr(0, 20))),
            ToHex(oracle::CFB(Cipher::Twofish, d256, DerivedIV(Cipher::Twofish, d256, 16),
                              data.substr(0, 20), 16, true)));
  EXPECT_EQ(ToHex(Encrypted(WithPassword(craBlowfish, acmCBC), data)),
            ToHex(oracle::CBC(Cipher::Blowfish, d256, DerivedIV(Cipher::Blowfish, d256, 8), data,
                              true)));
  // Square and the DES forms use the leading 16, 8, 16 and 24 digest bytes.
  EXPECT_EQ(ToHex(Encrypted(WithPassword(craSquare, acmECB), data)),
            ToHex(oracle::EncryptECB(Cipher::Square, d256.substr(0, 16), data)));
  EXPECT_EQ(ToHex(Encrypted(WithPassword(craDES_Single_8, acmECB), data)),
            ToHex(oracle::EncryptECB(Cipher::DES, d256.substr(0, 8), data)));
  // Two-key triple DES takes 16 key bytes and three-key 24, both cut from the front of the same
  // 32-byte digest.
  const AnsiString k2 = d256.substr(0, 16), k3 = d256.substr(0, 24);
  EXPECT_EQ(ToHex(Encrypted(WithPassword(craDES_Double_8, acmCBC), data)),
            ToHex(oracle::CBC(Cipher::DES_EDE2, k2, DerivedIV(Cipher::DES_EDE2, k2, 8), data, true)));
  EXPECT_EQ(ToHex(Encrypted(WithPassword(craDES_Triple_8, acmCBC), data)),
            ToHex(oracle::CBC(Cipher::DES_EDE3, k3, DerivedIV(Cipher::DES_EDE3, k3, 8), data, true)));
}

TEST(DatabaseEncryption, RawKeysAndGivenInitVectors) {
  using oracle::Cipher;
  // 20 bytes match no digest length, so a key that was padded, cut or hashed on the way would not
  // agree with the oracle.
  const AnsiString key = Pattern(20, 11);
  const AnsiString data = Pattern(32, 12);
  // The leading KeySize bytes of Key.
  TZDRCryptoInfo raw = WithKey(craBlowfish, acmCBC, key);
  EXPECT_EQ(ToHex(Encrypted(raw, data)),
            ToHex(oracle::CBC(Cipher::Blowfish, key, DerivedIV(Cipher::Blowfish, key, 8), data, true)));

  // A given init vector shorter than the block is completed with $FF.
  TZDRCryptoInfo given = WithKey(craRijndael_128, acmCBC, key.substr(0, 16));
  given.UseInitVector = true;
  std::memcpy(given.InitVector, "12345678", 8);
  given.InitVectorSize = 8;
  EXPECT_EQ(ToHex(Encrypted(given, data)),
            ToHex(oracle::CBC(Cipher::AES, key.substr(0, 16), "12345678" + AnsiString(8, '\xFF'),
                              data, true)));

  // With a password the key is still the digest; a size of 0 derives the
  // init vector as if none were used.
  TZDRCryptoInfo pwGiven = WithPassword(craRijndael_256, acmCBC);
  pwGiven.UseInitVector = true;
  std::memcpy(pwGiven.InitVector, "12345678", 8);
  pwGiven.InitVectorSize = 8;
  const AnsiString d256 = oracle::RipeMD256(kDefaultPassword);
  EXPECT_EQ(ToHex(Encrypted(pwGiven, data)),
            ToHex(oracle::CBC(Cipher::AES, d256, "12345678" + AnsiString(8, '\xFF'), data, true)));
  // The eight bytes are still in InitVector and UseInitVector is still true; the size alone
  // decides that they are ignored.
  pwGiven.InitVectorSize = 0;
  EXPECT_EQ(Encrypted(pwGiven, data), Encrypted(WithPassword(craRijndael_256, acmCBC), data));

  // An init vector longer than the cipher's block is refused before anything
  // is enciphered.
  TZDRCryptoInfo tooLong = WithKey(craDES_Single_8, acmCBC, key);
  tooLong.UseInitVector = true;
  // 16 bytes exceed the 8-byte DES block. Only the size matters for the refusal, so InitVector
  // itself is not filled.
  tooLong.InitVectorSize = 16;
  // EncryptBuffer is called directly on a named buffer, because the Encrypted helper works on a
  // copy and would hide bytes written before the exception.
  AnsiString untouched = data;
  EXPECT_THROW(EncryptBuffer(tooLong, untouched.data(), 32), ECRXException);
  EXPECT_EQ(untouched, data);
}

TEST(DatabaseEncryption, ModeEightIsEightBitOutputFeedback) {
  const AnsiString data = Pattern(20, 4);
  for (Byte algorithm : {craRijndael_128, craBlowfish, craDES_Triple_16}) {
    const AnsiString cfs8 = Encrypted(WithPassword(algorithm, acmCFS8), data);
    EXPECT_EQ(cfs8, Encrypted(WithPassword(algorithm, acmOFB8), data));
    // The cipher's own 8-bit CFS mode gives something else.
    const bool shortDigest = algorithm == craRijndael_128;
    // Repeats the engine's key derivation by hand: the 128-bit algorithm takes the 16-byte digest,
    // the other two the 32-byte one. A null format yields the raw digest bytes.
    const AnsiString digest = (shortDigest ? THash_RipeMD128::Class() : THash_RipeMD256::Class())
                                  .HashBuffer(kDefaultPassword, 11, nullptr);
    const TCRXCipherClass& cls = algorithm == craRijndael_128 ? TCipher_Rijndael::Class()
                                 : algorithm == craBlowfish   ? TCipher_Blowfish::Class()
                                                              : TCipher_3DDES::Class();
    EXPECT_EQ(cfs8, RunCipher(cls, cmOFB8, digest, "", data, true));
    EXPECT_NE(cfs8, RunCipher(cls, cmCFS8, digest, "", data, true));
  }
}

TEST(DatabaseEncryption, FrozenKnownAnswersOfEveryAlgorithmAndMode) {
  // 20 bytes (a partial final block in every algorithm) under the default
  // password: the file format of every existing encrypted database.
  static const char* const expected[12][9] = {
#include "DatabaseEncryptionAnswers.inc"
  };
  // The frozen answers were made from exactly this length and seed, so neither can change without
  // replacing the whole table.
  const AnsiString data = Pattern(20, 8);
  for (Byte algorithm = craRijndael_128; algorithm <= craDES_Triple_24; ++algorithm)
    for (Byte mode = acmCTS; mode <= acmCFS8; ++mode) {
      // 20 is not a multiple of 8, 16 or 24, so ECB would raise for every algorithm.
      if (mode == acmECB) continue;
      // Rows start at algorithm id 1, since 0 is craNone, hence the minus one; columns are the
      // mode ids themselves, 0 to 8. Renumbering either enumeration breaks the table as well as
      // stored databases.
      EXPECT_EQ(ToHex(Encrypted(WithPassword(algorithm, mode), data)),
                expected[algorithm - 1][mode])
          << int(algorithm) << " " << int(mode);
    }
  // ECB on whole blocks, and a raw key with the derived init vector.
  EXPECT_EQ(ToHex(Encrypted(WithPassword(craDES_Triple_24, acmECB), Pattern(48, 8))),
            expected[11][5]);
  // 48 bytes would not be needed here: CTS accepts the 20-byte text, whose answer is again 20
  // bytes, or 40 hex digits.
  EXPECT_EQ(ToHex(Encrypted(WithKey(craDES_Double_16, acmCTS, Pattern(16, 2)), data)),
            "2cbf8108d9634d03a103bd699937825cf27a5f78");
}

TEST(DatabaseEncryption, UnknownIdsRaiseAndLeaveTheBuffer) {
  // 13 is the first id after the last algorithm, 255 the largest a Byte can hold, and 9 the first
  // after the last mode. One buffer serves all three calls, so the single comparison at the end
  // covers each of them.
  const AnsiString data = Pattern(16);
  AnsiString buffer = data;
  EXPECT_EQ(RaisedZDRError([&] { EncryptBuffer(WithPassword(13, acmCBC), buffer.data(), 16); },
                           10027),
            "Error - unknown crypto algorithm = 13 - Native error: 10027");
  EXPECT_EQ(RaisedZDRError([&] { DecryptBuffer(WithPassword(255, acmCBC), buffer.data(), 16); },
                           10027),
            "Error - unknown crypto algorithm = 255 - Native error: 10027");
  EXPECT_EQ(RaisedZDRError([&] { EncryptBuffer(WithPassword(craSquare, 9), buffer.data(), 16); },
                           10028),
            "Error - unknown crypto mode = 9 - Native error: 10028");
  EXPECT_EQ(buffer, data);
}

TEST(DatabaseEncryption, DatabasesRefuseECBAndUnknownIdsBeforeAnythingIsWritten) {
  // CheckDatabaseCryptoInfo reports by raising, so simply returning is the success expected here.
  // With craNone the mode is not looked at, and even 200 passes.
  CheckDatabaseCryptoInfo(WithPassword(craNone, acmECB));
  CheckDatabaseCryptoInfo(WithPassword(craNone, 200));
  for (Byte mode = acmCTS; mode <= acmCFS8; ++mode)
    if (mode != acmECB) CheckDatabaseCryptoInfo(WithPassword(craRijndael_256, mode));

  for (Byte algorithm : {craRijndael_128, craDES_Triple_24}) {
    TKeyCheckBlock block;
    // Zeroed beforehand so that a byte written before the error was raised would show up in the
    // comparison below.
    std::memset(block, 0, sizeof(block));
    EXPECT_EQ(RaisedZDRError([&] { MakeCryptoKeyCheck(WithPassword(algorithm, acmECB), block); },
                             10721),
              "Error - crypto mode acmECB cannot be used for a database: it enciphers whole "
              "blocks only - Native error: 10721");
    // Every byte prints as two hex digits, hence twice the block size in zeros.
    EXPECT_EQ(ToHex(AnsiString(reinterpret_cast<char*>(block), sizeof(block))),
              std::string(2 * sizeof(block), '0'));
  }
  RaisedZDRError([] { CheckDatabaseCryptoInfo(WithPassword(13, acmCBC)); }, 10027);
  RaisedZDRError([] { CheckDatabaseCryptoInfo(WithPassword(craBlowfish, 9)); }, 10028);
}

// Pins the stored layout: bytes 0 to 255 hold enciphered random data, 256 to 259 the little-endian
// CRC of that data deciphered, 260 the algorithm, 261 the mode, 262 the password flag, and 263 to
// 267 zero. A key is verified without storing it: deciphering with the right settings reproduces
// the CRC.
TEST(DatabaseEncryption, KeyCheckBlockLayoutAndCheck) {
  struct Case {
    TZDRCryptoInfo info;
    Byte passwordFlag;
  } cases[] = {{WithPassword(craTwofish_256, acmCFS8), 1},
               {WithKey(craDES_Triple_24, acmCTS, Pattern(24, 6)), 0},
               {WithPassword(craRijndael_128, acmCBC, "another"), 1}};
  for (const Case& c : cases) {
    TKeyCheckBlock block;
    std::memset(block, 0, sizeof(block));
    MakeCryptoKeyCheck(c.info, block);
    EXPECT_EQ(block[260], c.info.CryptoAlgorithm);
    EXPECT_EQ(block[261], c.info.CryptoMode);
    EXPECT_EQ(block[262], c.passwordFlag);
    for (int i = 263; i < 268; ++i) EXPECT_EQ(block[i], 0) << i;

    TKeyCheckBlock before;
    std::memcpy(before, block, sizeof(block));
    EXPECT_TRUE(CheckCryptoKey(block, c.info));
    EXPECT_EQ(std::memcmp(before, block, sizeof(block)), 0);  // the block is not changed

    // The stored CRC is that of the deciphered random bytes.
    AnsiString random(reinterpret_cast<char*>(block), 256);
    random = Decrypted(c.info, random);
    EXPECT_EQ(BufferCRC32(0, random.data(), 256), LoadLE32(block + 256));

    TZDRCryptoInfo otherPassword = c.info;
    // For the raw-key case this also switches the key source, because a non-empty password takes
    // precedence over Key. The check has to fail either way.
    otherPassword.Password = "wrong";
    EXPECT_FALSE(CheckCryptoKey(block, otherPassword));
    TZDRCryptoInfo otherAlgorithm = c.info;
    // craSquare, like acmOFB below, appears in none of the three cases, so the altered settings
    // always differ from those that made the block.
    otherAlgorithm.CryptoAlgorithm = craSquare;
    EXPECT_FALSE(CheckCryptoKey(block, otherAlgorithm));
    TZDRCryptoInfo otherMode = c.info;
    otherMode.CryptoMode = acmOFB;
    EXPECT_FALSE(CheckCryptoKey(block, otherMode));
    // The ids in the block play no part: the settings are checked.
    block[260] = 99;
    block[261] = 99;
    EXPECT_TRUE(CheckCryptoKey(block, c.info));
  }
  // Mode 8 deciphers as mode 7.
  TKeyCheckBlock ofb;
  std::memset(ofb, 0, sizeof(ofb));
  MakeCryptoKeyCheck(WithPassword(craRijndael_256, acmCFS8), ofb);
  // Because acmCFS8 is carried out as acmOFB8, a block made under one opens under the other,
  // although byte 261 records a different mode.
  EXPECT_TRUE(CheckCryptoKey(ofb, WithPassword(craRijndael_256, acmOFB8)));
  // Fresh random bytes each time.
  TKeyCheckBlock again;
  std::memset(again, 0, sizeof(again));
  MakeCryptoKeyCheck(WithPassword(craRijndael_256, acmCFS8), again);
  // Both blocks were made with the same settings, so equal random bytes would give equal cipher
  // bytes. Comparing 256 bytes leaves out the CRC and the ids.
  EXPECT_NE(std::memcmp(ofb, again, 256), 0);
}

TEST(DatabaseEncryption, KeyCheckWithoutEncryption) {
  TKeyCheckBlock block;
  // A non-zero fill shows which bytes are written: without encryption that is byte 260 alone, set
  // to 0 for craNone.
  std::memset(block, 0xAA, sizeof(block));
  MakeCryptoKeyCheck(WithPassword(craNone, acmCBC), block);
  for (int i = 0; i < ZDRCryptoKeyCheckSize; ++i) EXPECT_EQ(block[i], i == 260 ? 0 : 0xAA) << i;
  EXPECT_TRUE(CheckCryptoKey(block, WithPassword(craNone, acmECB)));
  // Without encryption the check passes on a zeroed block as well as on the filled one above,
  // while a real algorithm must reject the zeroed block.
  TKeyCheckBlock zeros = {};
  EXPECT_TRUE(CheckCryptoKey(zeros, WithKey(craNone, acmCTS, "")));
  EXPECT_FALSE(CheckCryptoKey(zeros, WithPassword(craRijndael_128, acmCTS)));
}

TEST(DatabaseEncryption, CrcAndRandomBytes) {
  // 0xCBF43926 is the standard check value of CRC-32 for these nine digits. The next line shows
  // that a result can be passed back as the start value to continue over a second piece.
  EXPECT_EQ(BufferCRC32(0, "123456789", 9), 0xCBF43926u);
  EXPECT_EQ(BufferCRC32(BufferCRC32(0, "1234", 4), "56789", 5), 0xCBF43926u);
  EXPECT_EQ(BufferCRC32(7, "", 0), 7u);
  EXPECT_THROW(BufferCRC32(0, "", -1), ERangeError);

  const AnsiString seed = RandomSeedText(1000);
  ASSERT_EQ(seed.size(), 1000u);
  // Of 1000 unrestricted random bytes at least one would be zero about 98% of the time, so this is
  // a real property of the text and not luck.
  EXPECT_EQ(seed.find('\0'), AnsiString::npos);
  EXPECT_NE(seed, RandomSeedText(1000));
  EXPECT_EQ(RandomSeedText(0), "");
  EXPECT_EQ(RandomSeedText(-3), "");

  AnsiString a(256, '\0'), b(256, '\0');
  RandomBuffer(a.data(), 256);
  RandomBuffer(b.data(), 256);
  // At 256 bytes, equality with zeros or between two fills is out of the question by chance, so
  // these comparisons do not fail at random.
  EXPECT_NE(a, AnsiString(256, '\0'));
  EXPECT_NE(a, b);
  // A null pointer is allowed as long as the size is 0.
  RandomBuffer(nullptr, 0);
}

TEST(DatabaseEncryption, CryptoInfoCopiesAndWipesItsPassword) {
  TZDRCryptoInfo info = WithKey(craBlowfish, acmCFB, Pattern(56, 1));
  info.Password = "short secret";  // kept inside the string object
  TZDRCryptoInfo copy = info;
  EXPECT_EQ(copy.Password, "short secret");
  EXPECT_EQ(std::memcmp(copy.Key, info.Key, 56), 0);
  // Assignment over a filled record must replace everything: the 56-byte key size drops to 0, and
  // the password changes from one stored in the string object to one on the heap.
  copy = WithPassword(craSquare, acmCBC, "a much longer secret that lives on the heap");
  EXPECT_EQ(copy.CryptoAlgorithm, craSquare);
  EXPECT_EQ(copy.KeySize, 0);

  // Released in place, neither the key nor the password stays behind in the
  // record's memory, also after the password was moved out of it.
  alignas(TZDRCryptoInfo) unsigned char storage[sizeof(TZDRCryptoInfo)];
  // Placement new keeps the memory under the test's control, so its bytes can be examined once the
  // record has been destroyed.
  auto* placed = new (storage) TZDRCryptoInfo(info);
  // Moving a short string may overwrite just its first character, leaving something like "\0hort
  // secret" behind with a length of 0. The destructor must therefore wipe the string's whole
  // storage, not merely its current length, and the search below looks for "secret" and not the
  // full password.
  TZDRCryptoInfo taken = std::move(*placed);
  EXPECT_EQ(taken.Password, "short secret");
  placed->~TZDRCryptoInfo();
  const std::string bytes(reinterpret_cast<char*>(storage), sizeof(storage));
  EXPECT_EQ(bytes.find("secret"), std::string::npos);
  // The original record still holds the key, so its first 8 bytes can serve as the search text.
  EXPECT_EQ(bytes.find(std::string(reinterpret_cast<const char*>(info.Key), 8)), std::string::npos);
}

TEST(CryptoParamsEditor, StartsWithTheDefaultPasswordAndFullKey) {
  TZDRCryptoParamsEditor editor;
  EXPECT_EQ(editor.Password(), kDefaultPassword);
  EXPECT_EQ(editor.GetKeySize(), 56);
  EXPECT_EQ(editor.CryptoAlgorithm(), craNone);
  EXPECT_EQ(editor.CryptoMode(), acmCTS);
  EXPECT_FALSE(editor.UseInitVector());
  EXPECT_EQ(editor.InitVectorSize(), 0);
  EXPECT_EQ(TZDRCryptoParamsEditor::MaxKeySize(), 56);
  EXPECT_EQ(TZDRCryptoParamsEditor::MaxInitVectorSize(), 32);

  // An editor whose algorithm is set but whose password never changed
  // enciphers with the key of the default password.
  editor.SetCryptoAlgorithm(craRijndael_256);
  // The editor is left with its full key size of 56 here, yet the result must match the password
  // record: the password decides, not the key bytes.
  editor.SetCryptoMode(acmCBC);
  TZDRCryptoInfo info;
  editor.GetCryptoInfo(info);
  EXPECT_EQ(Encrypted(info, Pattern(32)), Encrypted(WithPassword(craRijndael_256, acmCBC), Pattern(32)));

  // Changes the default for the whole process; an editor picks it up when it is constructed. The
  // old value has to be restored below, and since EXPECT does not leave the test on failure, that
  // line is reached even if the comparison fails.
  SetEngineDefaultPassword("configured");
  EXPECT_EQ(TZDRCryptoParamsEditor().Password(), "configured");
  SetEngineDefaultPassword(kDefaultPassword);
  EXPECT_EQ(EngineDefaultPassword(), kDefaultPassword);
}

TEST(CryptoParamsEditor, KeySizeRangeAndItsEffectOnThePassword) {
  TZDRCryptoParamsEditor editor;
  // The values just outside the range of 0 to 56. A refused size must leave both the size and the
  // password untouched.
  for (Integer bad : {57, -1}) {
    EXPECT_EQ(RaisedZDRError([&] { editor.SetKeySize(bad); }, 10720),
              "Error setting Key, invalid KeySize = " + std::to_string(bad) +
                  ". KeySize should be >= 0 and < 56 - Native error: 10720");
    EXPECT_EQ(editor.GetKeySize(), 56);
    EXPECT_EQ(editor.Password(), kDefaultPassword);
  }
  // The size does not change here, yet the password is cleared: any accepted SetKeySize switches
  // the editor to the raw key. KeySize therefore has to be set before Password, never after it.
  editor.SetKeySize(56);
  EXPECT_EQ(editor.Password(), "");
  editor.SetPassword("later");  // loaded after KeySize, the password survives
  editor.SetKeySize(0);
  EXPECT_EQ(editor.GetKeySize(), 0);
  EXPECT_EQ(editor.Password(), "");
}

TEST(CryptoParamsEditor, RecordsInAndOut) {
  TZDRCryptoInfo in = WithKey(craTwofish_128, acmOFB8, Pattern(16, 3));
  in.Password = "pw";
  in.UseInitVector = true;
  std::memcpy(in.InitVector, Pattern(32, 4).data(), 32);
  in.InitVectorSize = 12;
  TZDRCryptoParamsEditor editor;
  // 5 differs from the record's 12, so the check below can tell which of the two survived
  // SetCryptoInfo.
  editor.SetInitVectorSize(5);
  editor.SetCryptoInfo(in);
  EXPECT_EQ(editor.CryptoAlgorithm(), craTwofish_128);
  EXPECT_EQ(editor.CryptoMode(), acmOFB8);
  EXPECT_EQ(editor.GetKeySize(), 16);
  EXPECT_EQ(editor.Password(), "pw");
  EXPECT_TRUE(editor.UseInitVector());
  EXPECT_EQ(editor.InitVectorSize(), 5);  // not taken from the record

  // Out-of-range ids leave the properties as they were.
  TZDRCryptoInfo odd = in;
  odd.CryptoAlgorithm = 13;
  odd.CryptoMode = 9;
  editor.SetCryptoInfo(odd);
  EXPECT_EQ(editor.CryptoAlgorithm(), craTwofish_128);
  EXPECT_EQ(editor.CryptoMode(), acmOFB8);

  TZDRCryptoInfo out;
  // 7 differs from both the editor's 5 and the first record's 12, which shows that GetCryptoInfo
  // does not write this field at all.
  out.InitVectorSize = 7;
  editor.GetCryptoInfo(out);
  EXPECT_EQ(out.InitVectorSize, 7);  // left as it was
  EXPECT_EQ(out.CryptoAlgorithm, craTwofish_128);
  EXPECT_EQ(out.CryptoMode, acmOFB8);
  EXPECT_EQ(out.KeySize, 16);
  EXPECT_EQ(out.Password, "pw");
  EXPECT_TRUE(out.UseInitVector);
  // The whole 56-byte array is carried through, not just the 16 bytes that KeySize covers.
  EXPECT_EQ(std::memcmp(out.Key, in.Key, 56), 0);
  EXPECT_EQ(std::memcmp(out.InitVector, in.InitVector, 32), 0);

  // A zero-filled record therefore derives its init vector from the key.
  TZDRCryptoInfo zeroFilled;
  // UseInitVector arrives as true while InitVectorSize stays 0, so the vector's bytes are not
  // used. A caller that wants them used must set the size in the record itself.
  editor.GetCryptoInfo(zeroFilled);
  TZDRCryptoInfo withoutIV = zeroFilled;
  withoutIV.UseInitVector = false;
  EXPECT_EQ(Encrypted(zeroFilled, Pattern(20)), Encrypted(withoutIV, Pattern(20)));
}

TEST(CryptoParamsEditor, AssignCopiesEditorsOnly) {
  TZDRCryptoParamsEditor source;
  TZDRCryptoInfo in = WithKey(craSquare, acmCFS, Pattern(16, 3));
  in.Password = "pw";
  in.UseInitVector = true;
  source.SetCryptoInfo(in);
  // 9 differs from the default of 0, so a copied size would be noticed in the target.
  source.SetInitVectorSize(9);

  TZDRCryptoParamsEditor target;
  target.Assign(&source);
  TZDRCryptoInfo a, b;
  source.GetCryptoInfo(a);
  target.GetCryptoInfo(b);
  EXPECT_EQ(b.CryptoAlgorithm, craSquare);
  EXPECT_EQ(b.CryptoMode, acmCFS);
  EXPECT_EQ(b.Password, "pw");
  EXPECT_EQ(b.KeySize, 16);
  EXPECT_TRUE(b.UseInitVector);
  EXPECT_EQ(std::memcmp(a.Key, b.Key, 56), 0);
  EXPECT_EQ(target.InitVectorSize(), 0);  // not copied

  TZDRCryptoParamsEditor untouched;
  // Another TPersistent class and null are both ignored without an exception, and the editor keeps
  // its defaults.
  TPersistent other;
  untouched.Assign(&other);
  untouched.Assign(nullptr);
  EXPECT_EQ(untouched.Password(), kDefaultPassword);
  EXPECT_EQ(untouched.CryptoAlgorithm(), craNone);
}
