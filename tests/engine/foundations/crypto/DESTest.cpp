/*
 * Checks the DES family of cipher classes against published vectors, an oracle, and a reference
 * built from single DES passes. Most tests go through CipherBlock, which runs a class in ECB mode
 * so that its block function is seen without chaining. Whether the output overwrites the input
 * matters: 2DES and 3DES give the standard triple result in place and a single DES result out of
 * place, while single DES and the wide forms give the same answer both ways. The expected values
 * therefore belong to a particular inPlace setting. The triple DES tests mostly cut their keys
 * from the shared kKey.
 */
#include "engine/foundations/crypto/DES.h"

#include <gtest/gtest.h>

#include <utility>

#include "CipherRun.h"
#include "tests/support/CryptoOracle.h"
#include "TestBytes.h"

namespace {

using oracle::Cipher;

// One block through a class's block function, in place or out of place (ECB
// calls the block function exactly so).
AnsiString CipherBlock(const TCRXCipherClass& cls, const AnsiString& key, const AnsiString& data,
                 bool encode, bool inPlace) {
  return RunCipher(cls, cmECBx, key, "", data, encode, inPlace);
}

// Single DES with an 8-byte key, the building block for WideReference.
AnsiString Des(const AnsiString& key8, const AnsiString& block, bool encode) {
  return encode ? oracle::EncryptECB(Cipher::DES, key8, block)
                : oracle::DecryptECB(Cipher::DES, key8, block);
}

// The wide forms by their definition: three passes over the 8-byte parts, the
// parts exchanging words 1 and 2 (and 3 and 4) between the passes.
AnsiString WideReference(const AnsiString& block, const std::pair<AnsiString, bool> (&passes)[3]) {
  // Two parts for a 16-byte block, three for a 24-byte one.
  const std::size_t parts = block.size() / 8;
  AnsiString x = block;
  for (int step = 0; step < 3; ++step) {
    // The exchange takes place before the second and third pass only, never after the last.
    if (step > 0) {
      // Words are 4 bytes, counted from 0. A 16-byte block 0 1 2 3 becomes 0 2 1 3, and a 24-byte
      // block 0 1 2 3 4 5 becomes 0 2 1 4 3 5. The exchange is its own inverse, so this function
      // also decodes when given the passes in reverse order with opposite directions.
      std::swap_ranges(x.begin() + 4, x.begin() + 8, x.begin() + 8);
      if (parts == 3) std::swap_ranges(x.begin() + 12, x.begin() + 16, x.begin() + 16);
    }
    for (std::size_t i = 0; i < parts; ++i)
      x.replace(8 * i, 8, Des(passes[step].first, x.substr(8 * i, 8), passes[step].second));
  }
  return x;
}

// Three different 8-byte keys in a row. Classes that use fewer take them from the front.
const AnsiString kKey = Hex("0123456789abcdef 23456789abcdef01 456789abcdef0123");
// Counts from 0, so K(0) is the K1 of the comments below and K(2) is K3; K(1) is bytes 8 to 15,
// 23456789abcdef01.
AnsiString K(int i) { return kKey.substr(8 * static_cast<std::size_t>(i), 8); }

}  // namespace

TEST(DES, PublishedVectors) {
  struct Case {
    const char* key;
    const char* plain;
    const char* cipher;
  } cases[] = {
      {"133457799bbcdff1", "0123456789abcdef", "85e813540f0ab405"},
      {"0123456789abcdef", "4e6f772069732074", "3fa40e8a984d4815"},
      {"0101010101010101", "8000000000000000", "95f8a5e5dd31d900"},
      {"8001010101010101", "0000000000000000", "95a8d72813daa94d"},
      {"0000000000000000", "0000000000000000", "8ca64de9c1b123a7"},
  };
  for (const Case& c : cases)
    for (bool inPlace : {true, false}) {
      EXPECT_EQ(ToHex(CipherBlock(TCipher_1DES::Class(), Hex(c.key), Hex(c.plain), true, inPlace)),
                c.cipher)
          << c.key;
      EXPECT_EQ(ToHex(CipherBlock(TCipher_1DES::Class(), Hex(c.key), Hex(c.cipher), false, inPlace)),
                c.plain)
          << c.key;
    }
}

TEST(DES, ParityBitsAreIgnored) {
  const AnsiString key = Hex("133457799bbcdff1");
  AnsiString flipped = key;
  // The lowest bit of each byte is its parity bit in DES, so 13 becomes 12 without changing the
  // effective key.
  for (char& c : flipped) c = static_cast<char>(c ^ 1);
  const AnsiString plain = Hex("0123456789abcdef");
  EXPECT_EQ(CipherBlock(TCipher_1DES::Class(), flipped, plain, true, true),
            CipherBlock(TCipher_1DES::Class(), key, plain, true, true));
}

TEST(DES, AgreesWithOracleOnManyKeys) {
  for (unsigned seed = 0; seed < 20; ++seed) {
    // The full 24 bytes go to each class although 1DES uses 8 and 2DES 16; the oracle gets the
    // shortened key, which shows that the surplus is ignored. The 64 bytes of data are eight
    // blocks.
    const AnsiString key = Pattern(24, seed), data = Pattern(64, seed + 50);
    EXPECT_EQ(CipherBlock(TCipher_1DES::Class(), key, data, true, true),
              oracle::EncryptECB(Cipher::DES, key.substr(0, 8), data));
    EXPECT_EQ(CipherBlock(TCipher_2DES::Class(), key, data, true, true),
              oracle::EncryptECB(Cipher::DES_EDE2, key.substr(0, 16), data));
    EXPECT_EQ(CipherBlock(TCipher_3DES::Class(), key, data, true, true),
              oracle::EncryptECB(Cipher::DES_EDE3, key, data));
    EXPECT_EQ(CipherBlock(TCipher_2DES::Class(), key, data, false, true),
              oracle::DecryptECB(Cipher::DES_EDE2, key.substr(0, 16), data));
    EXPECT_EQ(CipherBlock(TCipher_3DES::Class(), key, data, false, true),
              oracle::DecryptECB(Cipher::DES_EDE3, key, data));
  }
}

TEST(TripleDES, InPlaceIsTheStandardEDE) {
  // The three-key example of the triple DES recommendation.
  const AnsiString plain = Hex("5468652071756663 6b2062726f776e20 666f78206a756d70");
  const AnsiString cipher = Hex("a826fd8ce53b855f cce21c8112256fe6 68d5c05dd9b6b900");
  EXPECT_EQ(ToHex(CipherBlock(TCipher_3DES::Class(), kKey, plain, true, true)), ToHex(cipher));
  EXPECT_EQ(CipherBlock(TCipher_3DES::Class(), kKey, cipher, false, true), plain);
  // Two keys: K1, K2, K1.
  const AnsiString two = kKey.substr(0, 16);
  EXPECT_EQ(CipherBlock(TCipher_2DES::Class(), two, plain, true, true),
            CipherBlock(TCipher_3DES::Class(), two + K(0), plain, true, true));
  // K1 = K2 collapses to single DES.
  const AnsiString same = K(0) + K(0);
  // With equal keys the decryption in the middle cancels the first encryption, leaving one
  // encryption with K1.
  EXPECT_EQ(CipherBlock(TCipher_2DES::Class(), same, plain, true, true),
            CipherBlock(TCipher_1DES::Class(), K(0), plain, true, true));
}

TEST(TripleDES, OutOfPlaceLeavesTheLastPassAlone) {
  const AnsiString plain = Pattern(24, 9);
  // Takes the index for K, so 2 means K3.
  auto singleDes = [&](int key, bool encode) {
    return encode ? oracle::EncryptECB(Cipher::DES, K(key), plain)
                  : oracle::DecryptECB(Cipher::DES, K(key), plain);
  };
  // 2DES: single DES with K1 both ways, whatever K2 is.
  EXPECT_EQ(CipherBlock(TCipher_2DES::Class(), kKey.substr(0, 16), plain, true, false), singleDes(0, true));
  EXPECT_EQ(CipherBlock(TCipher_2DES::Class(), kKey.substr(0, 16), plain, false, false), singleDes(0, false));
  // 3DES: encodes with K3 alone, decodes with K1 alone.
  EXPECT_EQ(CipherBlock(TCipher_3DES::Class(), kKey, plain, true, false), singleDes(2, true));
  EXPECT_EQ(CipherBlock(TCipher_3DES::Class(), kKey, plain, false, false), singleDes(0, false));
}

TEST(TripleDES, WideBlocksFollowTheirDefinition) {
  struct Case {
    const TCRXCipherClass* cls;
    std::size_t block;
    // The passes in order, each a key and a direction, where true means encrypt. The decode list
    // is the encode list reversed with the directions flipped.
    std::pair<AnsiString, bool> encode[3];
    std::pair<AnsiString, bool> decode[3];
  } cases[] = {
      {&TCipher_2DDES::Class(), 16, {{K(0), true}, {K(1), false}, {K(0), true}},
       {{K(0), false}, {K(1), true}, {K(0), false}}},
      {&TCipher_3DDES::Class(), 16, {{K(0), true}, {K(1), false}, {K(2), true}},
       {{K(2), false}, {K(1), true}, {K(0), false}}},
      {&TCipher_3TDES::Class(), 24, {{K(0), true}, {K(1), false}, {K(2), true}},
       {{K(2), false}, {K(1), true}, {K(0), false}}},
  };
  for (const Case& c : cases) {
    // Three blocks, each enciphered on its own by the reference loop below.
    const AnsiString plain = Pattern(3 * c.block, 10);
    AnsiString expected;
    for (std::size_t at = 0; at < plain.size(); at += c.block)
      expected += WideReference(plain.substr(at, c.block), c.encode);
    for (bool inPlace : {true, false}) {
      const AnsiString cipher = CipherBlock(*c.cls, kKey, plain, true, inPlace);
      EXPECT_EQ(cipher, expected) << c.cls->ClassName();
      EXPECT_EQ(CipherBlock(*c.cls, kKey, cipher, false, inPlace), plain) << c.cls->ClassName();
    }
    // Tests the reference alone: the decode passes must lead from the expected ciphertext back to
    // the plaintext.
    AnsiString decoded;
    for (std::size_t at = 0; at < plain.size(); at += c.block)
      decoded += WideReference(expected.substr(at, c.block), c.decode);
    EXPECT_EQ(decoded, plain);
  }
}

TEST(TripleDES, WideBlocksKnownAnswers) {
  const AnsiString plain = Hex("0001020304050607 08090a0b0c0d0e0f 1011121314151617");
  // Fixed answers do not depend on WideReference, so an error shared by the class and the
  // reference would still show here.
  EXPECT_EQ(ToHex(CipherBlock(TCipher_2DDES::Class(), kKey, plain.substr(0, 16), true, true)), "928d67b2bdae9e03b30934e8fc1bd01e");
  EXPECT_EQ(ToHex(CipherBlock(TCipher_3DDES::Class(), kKey, plain.substr(0, 16), true, true)), "6e0a448d7ac2fd7b0cb17b5217e36b58");
  EXPECT_EQ(ToHex(CipherBlock(TCipher_3TDES::Class(), kKey, plain, true, true)), "c375dae9f3cd4f28fc746a71214b67d12e7fa5c218b5d714");
}

TEST(TripleDES, WordSwapsMixTheHalves) {
  const AnsiString plain = Pattern(16, 3), key = kKey.substr(0, 16);
  const AnsiString wide = CipherBlock(TCipher_2DDES::Class(), key, plain, true, true);
  const AnsiString halves = CipherBlock(TCipher_2DES::Class(), key, plain, true, true);
  // Both classes make the same three passes with the same keys; only the exchange of words between
  // them differs.
  EXPECT_NE(wide, halves);
  // A change in the left half reaches the right half of the output.
  AnsiString changed = plain;
  changed[0] = static_cast<char>(changed[0] ^ 1);
  // One bit is flipped in the first 8 bytes and the last 8 bytes of the output are compared.
  // Without the exchange the halves would be enciphered independently and this part would stay the
  // same.
  EXPECT_NE(CipherBlock(TCipher_2DDES::Class(), key, changed, true, true).substr(8), wide.substr(8));
}

TEST(TripleDES, ModesCallTheBlockFunctionInOrOutOfPlace) {
  const AnsiString key = kKey.substr(0, 16), iv = Pattern(8, 4), plain = Pattern(32, 5);
  // OFB enciphers its feedback in place: the standard EDE.
  EXPECT_EQ(RunCipher(TCipher_2DES::Class(), cmOFBx, key, iv, plain, true),
            oracle::OFB(Cipher::DES_EDE2, key, iv, plain));
  // CFB and the 8-bit modes make their key stream out of place: single DES with K1.
  EXPECT_EQ(RunCipher(TCipher_2DES::Class(), cmCFBx, key, iv, plain, true),
            oracle::CFB(Cipher::DES, K(0), iv, plain, 8, true));
  EXPECT_EQ(RunCipher(TCipher_2DES::Class(), cmCFB8, key, iv, plain, true),
            oracle::CFB(Cipher::DES, K(0), iv, plain, 1, true));
  // CBC encodes in place; decoding works in place and not out of place.
  const AnsiString cbc = RunCipher(TCipher_2DES::Class(), cmCBCx, key, iv, plain, true, false);
  EXPECT_EQ(cbc, oracle::CBC(Cipher::DES_EDE2, key, iv, plain, true));
  EXPECT_EQ(RunCipher(TCipher_2DES::Class(), cmCBCx, key, iv, cbc, false, true), plain);
  // The chaining is unchanged here; only the block function differs, so the result equals CBC
  // decoding by single DES with K1.
  EXPECT_EQ(RunCipher(TCipher_2DES::Class(), cmCBCx, key, iv, cbc, false, false),
            oracle::CBC(Cipher::DES, K(0), iv, cbc, false));
}
