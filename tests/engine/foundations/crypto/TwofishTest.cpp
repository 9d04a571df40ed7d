/*
 * Checks the Twofish cipher class by encoding and decoding whole blocks through the helpers of
 * CipherRun.h. Fixed vectors cover the three key sizes, and an independent oracle in ECB mode
 * covers patterned data of several blocks and keys of unusual length.
 */
#include "engine/foundations/crypto/Twofish.h"

#include <gtest/gtest.h>

#include "CipherRun.h"
#include "tests/support/CryptoOracle.h"
#include "TestBytes.h"

namespace {

AnsiString TwofishEncode(const AnsiString& key, const AnsiString& data) {
  return EncodeBlocks(TCipher_Twofish::Class(), key, data);
}
AnsiString TwofishDecode(const AnsiString& key, const AnsiString& data) {
  return DecodeBlocks(TCipher_Twofish::Class(), key, data);
}

}  // namespace

TEST(Twofish, PublishedVectors) {
  const AnsiString zero(16, '\0');
  struct Case {
    const char* key;
    const char* cipher;
  } cases[] = {
      {"00000000000000000000000000000000", "9f589f5cf6122c32b6bfec2f2ae8c35a"},
      {"0123456789abcdeffedcba98765432100011223344556677", "cfd1d2e5a9be9cdf501f13b892bd2248"},
      {"0123456789abcdeffedcba987654321000112233445566778899aabbccddeeff",
       "37527be0052334b89f0cfccae87cfa20"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToHex(TwofishEncode(Hex(c.key), zero)), c.cipher) << c.key;
    EXPECT_EQ(TwofishDecode(Hex(c.key), Hex(c.cipher)), zero) << c.key;
  }
}

TEST(Twofish, AgreesWithOracleAndPadsShortKeys) {
  for (std::size_t keySize : {16u, 24u, 32u}) {
    const AnsiString key = Pattern(keySize, 5), data = Pattern(64, 6);
    const AnsiString expected = oracle::EncryptECB(oracle::Cipher::Twofish, key, data);
    EXPECT_EQ(TwofishEncode(key, data), expected) << keySize;
    EXPECT_EQ(TwofishDecode(key, expected), data) << keySize;
  }
  const AnsiString data = Pattern(16, 7);
  // A key between two sizes must act like the same key filled with zero bytes up to the next size:
  // 5 bytes become 16, 17 become 24 and 25 become 32.
  for (auto [given, padded] : {std::pair{5u, 16u}, std::pair{17u, 24u}, std::pair{25u, 32u}}) {
    const AnsiString key = Pattern(given, 8);
    EXPECT_EQ(TwofishEncode(key, data), oracle::EncryptECB(oracle::Cipher::Twofish,
                                                    key + AnsiString(padded - given, '\0'), data))
        << given;
  }
  // Beyond 32 bytes the rest of the key has no effect.
  EXPECT_EQ(TwofishEncode(Pattern(40, 9), data), TwofishEncode(Pattern(40, 9).substr(0, 32), data));
}
