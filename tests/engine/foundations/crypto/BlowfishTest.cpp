/*
 * Checks Blowfish against fixed hex vectors, against the ECB output of the test oracle, and
 * against itself for keys that must act alike. Encode and Decode bind the shared block helpers to
 * the Blowfish class, so the tests pass just a key and data. Data lengths are multiples of
 * Blowfish's 8-byte block throughout.
 */
#include "engine/foundations/crypto/Blowfish.h"

#include <gtest/gtest.h>

#include "CipherRun.h"
#include "tests/support/CryptoOracle.h"
#include "TestBytes.h"

namespace {

AnsiString Encode(const AnsiString& key, const AnsiString& data) {
  return EncodeBlocks(TCipher_Blowfish::Class(), key, data);
}
AnsiString Decode(const AnsiString& key, const AnsiString& data) {
  return DecodeBlocks(TCipher_Blowfish::Class(), key, data);
}

}  // namespace

TEST(Blowfish, PublishedVectors) {
  struct Case {
    const char* key;
    const char* plain;
    const char* cipher;
  } cases[] = {
      {"0000000000000000", "0000000000000000", "4ef997456198dd78"},
      {"ffffffffffffffff", "ffffffffffffffff", "51866fd5b85ecb8a"},
      {"3000000000000000", "1000000000000001", "7d856f9a613063f2"},
      {"fedcba9876543210", "0123456789abcdef", "0aceab0fc6a0a28d"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToHex(Encode(Hex(c.key), Hex(c.plain))), c.cipher) << c.key;
    // Decoding starts from the listed cipher text, not from Encode's output, so two errors that
    // cancel in a round trip still show.
    EXPECT_EQ(ToHex(Decode(Hex(c.key), Hex(c.cipher))), c.plain) << c.key;
  }
}

TEST(Blowfish, AgreesWithOracleForKeysUpTo56Bytes) {
  // 4 and 56 bytes are the limits of the standard key range. 5 and 55 are not multiples of four,
  // so a 32-bit key word spans the wrap: with 5 bytes, the second word takes bytes 4, 0, 1, 2.
  for (std::size_t keySize : {4u, 5u, 8u, 16u, 32u, 55u, 56u}) {
    const AnsiString key = Pattern(keySize, static_cast<unsigned>(keySize)), data = Pattern(64, 9);
    const AnsiString expected = oracle::EncryptECB(oracle::Cipher::Blowfish, key, data);
    EXPECT_EQ(Encode(key, data), expected) << keySize;
    EXPECT_EQ(Decode(key, expected), data) << keySize;
  }
  // A short key repeats: one byte works as four equal bytes.
  EXPECT_EQ(Encode("\x5A", Pattern(8)), Encode("\x5A\x5A\x5A\x5A", Pattern(8)));
  EXPECT_EQ(Encode("\x5A", Pattern(8)),
            oracle::EncryptECB(oracle::Cipher::Blowfish, "\x5A\x5A\x5A\x5A", Pattern(8)));
  // Bytes beyond 56 are not used.
  const AnsiString key = Pattern(60, 2), data = Pattern(16, 3);
  EXPECT_EQ(Encode(key, data), Encode(key.substr(0, 56), data));
}

TEST(Blowfish, EmptyKeyLeavesTheSubkeysUnmixed) {
  // Equivalent to a key of zero bytes, which XORs nothing into the subkeys.
  const AnsiString data = Pattern(16, 4);
  EXPECT_EQ(Encode("", data), Encode(AnsiString(4, '\0'), data));
  EXPECT_EQ(Decode("", Encode("", data)), data);
}
