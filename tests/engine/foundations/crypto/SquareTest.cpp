/*
 * Checks the Square cipher on separate blocks against Crypto++, against one published vector and
 * for its treatment of keys that are not 16 bytes long.
 */
#include "engine/foundations/crypto/Square.h"

#include <gtest/gtest.h>

#include "CipherRun.h"
#include "tests/support/CryptoOracle.h"
#include "TestBytes.h"

namespace {

AnsiString SquareEncode(const AnsiString& key, const AnsiString& data) {
  return EncodeBlocks(TCipher_Square::Class(), key, data);
}
AnsiString SquareDecode(const AnsiString& key, const AnsiString& data) {
  return DecodeBlocks(TCipher_Square::Class(), key, data);
}

}  // namespace

TEST(Square, AgreesWithOracle) {
  for (unsigned seed = 0; seed < 20; ++seed) {
    const AnsiString key = Pattern(16, seed), data = Pattern(64, seed + 30);
    // The oracle's result serves both directions: it must equal our encoding and must decode to
    // the data.
    const AnsiString expected = oracle::EncryptECB(oracle::Cipher::Square, key, data);
    EXPECT_EQ(ToHex(SquareEncode(key, data)), ToHex(expected)) << seed;
    EXPECT_EQ(SquareDecode(key, expected), data) << seed;
  }
}

TEST(Square, PublishedVector) {
  // The same 16 bytes serve as key and as plaintext.
  const AnsiString counting = Hex("000102030405060708090a0b0c0d0e0f");
  EXPECT_EQ(ToHex(SquareEncode(counting, counting)), "7c3491d94994e70f0ec2e7a5ccb5a14f");
  EXPECT_EQ(SquareDecode(counting, Hex("7c3491d94994e70f0ec2e7a5ccb5a14f")), counting);
}

TEST(Square, UsesTheLeading16KeyBytes) {
  const AnsiString data = Pattern(16, 2);
  // Here the class is compared with itself: 32 key bytes must act like their first 16, and 5 like
  // the same 5 followed by 11 zero bytes.
  EXPECT_EQ(SquareEncode(Pattern(32, 3), data), SquareEncode(Pattern(32, 3).substr(0, 16), data));
  EXPECT_EQ(SquareEncode(Pattern(5, 4), data), SquareEncode(Pattern(5, 4) + AnsiString(11, '\0'), data));
}
