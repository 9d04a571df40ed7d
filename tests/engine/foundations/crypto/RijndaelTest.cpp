/*
 * Checks the Rijndael cipher block by block, without chaining, against the FIPS-197 vectors and
 * against Crypto++ through the oracle. The vectors tie the result to the standard; the oracle then
 * widens the check to more keys, longer data and irregular key lengths. Each comparison is of
 * whole byte strings, so key setup and block processing are tested together.
 */
#include "engine/foundations/crypto/Rijndael.h"

#include <gtest/gtest.h>

#include "CipherRun.h"
#include "tests/support/CryptoOracle.h"
#include "TestBytes.h"

namespace {

// The data may hold several blocks: the tests below pass 16, 32 and 64 bytes.
AnsiString EncodeBlock(const AnsiString& key, const AnsiString& data) {
  return EncodeBlocks(TCipher_Rijndael::Class(), key, data);
}
AnsiString DecodeBlock(const AnsiString& key, const AnsiString& data) {
  return DecodeBlocks(TCipher_Rijndael::Class(), key, data);
}

}  // namespace

TEST(Rijndael, FIPS197Vectors) {
  const AnsiString plain = Hex("00112233445566778899aabbccddeeff");
  struct Case {
    const char* key;
    const char* cipher;
  } cases[] = {
      {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
       "8ea2b7ca516745bfeafc49904b496089"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToHex(EncodeBlock(Hex(c.key), plain)), c.cipher) << c.key;
    // Decodes the published ciphertext, not the output of the line above, so errors that cancel
    // out between encoding and decoding still show.
    EXPECT_EQ(DecodeBlock(Hex(c.key), Hex(c.cipher)), plain) << c.key;
  }
  // FIPS-197 Appendix B.
  EXPECT_EQ(ToHex(EncodeBlock(Hex("2b7e151628aed2a6abf7158809cf4f3c"),
                              Hex("3243f6a8885a308d313198a2e0370734"))),
            "3925841d02dc09fbdc118597196a0b32");
}

TEST(Rijndael, ShortKeysArePaddedAndLongOnesCut) {
  const AnsiString block = Pattern(32, 3);
  // 5 bytes run as a zero-padded 16-byte key, 20 as 24, 40 as the leading 32.
  const AnsiString k5 = Pattern(5, 1), k20 = Pattern(20, 2), k40 = Pattern(40, 4);
  // Crypto++ takes AES keys of 16, 24 or 32 bytes only, so the oracle gets the key padded or cut
  // by hand: 5 + 11 = 16 bytes.
  EXPECT_EQ(EncodeBlock(k5, block), oracle::EncryptECB(oracle::Cipher::AES, k5 + AnsiString(11, '\0'), block));
  EXPECT_EQ(EncodeBlock(k20, block), oracle::EncryptECB(oracle::Cipher::AES, k20 + AnsiString(4, '\0'), block));
  EXPECT_EQ(EncodeBlock(k40, block), oracle::EncryptECB(oracle::Cipher::AES, k40.substr(0, 32), block));
  EXPECT_EQ(EncodeBlock("", block), oracle::EncryptECB(oracle::Cipher::AES, AnsiString(16, '\0'), block));
}

TEST(Rijndael, AgreesWithOracleOnManyKeys) {
  for (unsigned seed = 0; seed < 20; ++seed)
    for (std::size_t keySize : {16u, 24u, 32u}) {
      // Data seeds run from 100 to 119 and key seeds from 0 to 19, so key and data never share a
      // seed.
      const AnsiString key = Pattern(keySize, seed), data = Pattern(64, seed + 100);
      const AnsiString expected = oracle::EncryptECB(oracle::Cipher::AES, key, data);
      EXPECT_EQ(EncodeBlock(key, data), expected);
      EXPECT_EQ(DecodeBlock(key, expected), data);
    }
}
