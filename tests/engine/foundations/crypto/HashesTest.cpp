/*
 * Verifies the two RIPEMD hashes against published digests and an oracle, then their behaviour as
 * objects: padding, splitting a message, reading the digest, and the limits of the bit counter. A
 * hash object runs through Start, any number of Update calls, Finish and then DigestText; data
 * outside Start and Finish raises, and a new Start makes the object usable again, even after an
 * error. HashBuffer on the class object does the whole sequence in one call, so most digest checks
 * go through it. A subclass exposes the counter and counts compressions for what digests alone
 * cannot show.
 */
#include "engine/foundations/crypto/Hashes.h"

#include <gtest/gtest.h>

#include "tests/support/CryptoOracle.h"
#include "TestBytes.h"

namespace {

// Digests are lower-case hex, as ToHex prints them. The message is a C string and so cannot
// contain a zero byte.
struct Vector {
  const char* message;
  const char* ripemd128;
  const char* ripemd256;
};

// The RIPEMD authors' test vectors.
const Vector kVectors[] = {
    {"", "cdf26213a150dc3ecb610f18f6b38b46",
     "02ba4c4e5f8ecd1877fc52d64d30e37a2d9774fb1e5d026380ae0168e3c5522d"},
    {"a", "86be7afa339d0fc7cfc785e72f578d33",
     "f9333e45d857f5d90a91bab70a1eba0cfb1be4b0783c9acfcd883a9134692925"},
    {"abc", "c14a12199c66e4ba84636b0f69144c77",
     "afbd6e228b9d8cbbcef5ca2d03e6dba10ac0bc7dcbe4680e1e42d2e975459b65"},
    {"message digest", "9e327b3d6e523062afc1132d7df9d1b8",
     "87e971759a1ce47a514d5c914c392c9018c7c46bc14465554afcdf54a5070c0e"},
    {"abcdefghijklmnopqrstuvwxyz", "fd2aa607f71dc8f510714922b371834e",
     "649d3034751ea216776bf9a18acc81bc7896118a5197968782dd1fd97d8d5133"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "a1aa0689d0fafa2ddc22e88b49133a06",
     "3843045583aac6c8c8d9128573e7a9809afb2a0f34ccc36ea9e72f16f6368e3f"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d1e959eb179c911faea4624c60c5c702",
     "5740a408ac16b720b84424ae931cbb1fe363d1d0bf4017f1a89f7ea6de77a0b8"},
};

const TCRXHashClass* const kClasses[] = {&THash_RipeMD128::Class(), &THash_RipeMD256::Class()};

// Every class other than RIPEMD-128 gets the RIPEMD-256 answer, so a class added to kClasses needs
// a branch here too. Class objects are compared by address.
AnsiString OracleDigest(const TCRXHashClass* cls, const AnsiString& message) {
  return cls == &THash_RipeMD128::Class() ? oracle::RipeMD128(message) : oracle::RipeMD256(message);
}

// The null format returns the digest as raw bytes.
AnsiString HashOf(const TCRXHashClass& cls, const AnsiString& message) {
  return cls.HashBuffer(message.data(), static_cast<Integer>(message.size()), nullptr);
}

// Counts compressions, to see where the padding needs a second block.
class CountingRipeMD128 : public THash_RipeMD128 {
public:
  int Compressions = 0;
  // Word 0 is the least significant of the eight 32-bit words. Start clears them, so this has to
  // be called after it.
  void SetBitCount(int word, Cardinal value) { FBitCount[word] = value; }
  Cardinal BitCount(int word) const { return FBitCount[word]; }

protected:
  void CompressBlock(const Byte* block) override {
    ++Compressions;
    // Passing the block on keeps the digest correct, so one object can be checked for both count
    // and result.
    THash_RipeMD128::CompressBlock(block);
  }
};

}  // namespace

TEST(RipeMD, PublishedDigests) {
  for (const Vector& v : kVectors) {
    EXPECT_EQ(ToHex(HashOf(THash_RipeMD128::Class(), v.message)), v.ripemd128) << v.message;
    EXPECT_EQ(ToHex(HashOf(THash_RipeMD256::Class(), v.message)), v.ripemd256) << v.message;
  }
}

TEST(RipeMD, MillionTimesA) {
  // A million bytes are exactly 15625 blocks of 64, so the padding ends up in a block of its own.
  const AnsiString message(1000000, 'a');
  EXPECT_EQ(ToHex(HashOf(THash_RipeMD128::Class(), message)), "4a7f5723f954eba1216c9d8f6320431f");
  EXPECT_EQ(ToHex(HashOf(THash_RipeMD256::Class(), message)),
            "ac953744e10e31514c150d4d8d7b677342e33399788296e43ae4850ce4f97978");
}

TEST(RipeMD, AgreesWithOracleAroundBlockAndPaddingBoundaries) {
  // The lengths cluster around two limits: the 64-byte block, and the last length whose padding
  // still fits, since 55 + 1 padding byte + 8 length bytes = 64 and likewise 119 + 9 = 128.
  for (const TCRXHashClass* cls : kClasses)
    for (std::size_t n : {0, 1, 54, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000}) {
      const AnsiString message = Pattern(n, static_cast<unsigned>(n));
      EXPECT_EQ(ToHex(HashOf(*cls, message)), ToHex(OracleDigest(cls, message)))
          << cls->ClassName() << " " << n;
    }
}

TEST(RipeMD, PiecesGiveTheSameDigestAsOneUpdate) {
  const AnsiString message = Pattern(1000, 7);
  for (const TCRXHashClass* cls : kClasses) {
    const AnsiString whole = HashOf(*cls, message);
    // One byte at a time always goes through the buffer, 64 stays aligned with the blocks, and 63
    // and 65 shift the offset with every call. The last piece is shorter: with 63, fifteen pieces
    // make 945 and 55 bytes remain.
    for (Integer piece : {1, 63, 64, 65}) {
      std::unique_ptr<TCRXHash> hash = cls->Create();
      hash->Start();
      for (std::size_t at = 0; at < message.size(); at += static_cast<std::size_t>(piece)) {
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(piece),
                                                    message.size() - at);
        hash->Update(message.data() + at, static_cast<Integer>(n));
      }
      hash->Finish();
      EXPECT_EQ(hash->DigestText(nullptr), whole) << cls->ClassName() << " pieces of " << piece;
    }
  }
}

TEST(RipeMD, FiftySixBytesNeedASecondPaddingBlock) {
  // 55 bytes plus the padding byte and 8 length bytes fill one block exactly; 56 would need 65
  // bytes and so takes two. 64 bytes compress once as data and once more for padding alone.
  for (auto [size, compressions] : {std::pair{55, 1}, std::pair{56, 2}, std::pair{64, 2}}) {
    CountingRipeMD128 hash;
    hash.Start();
    const AnsiString message = Pattern(static_cast<std::size_t>(size));
    hash.Update(message.data(), size);
    hash.Finish();
    EXPECT_EQ(hash.Compressions, compressions) << size;
    EXPECT_EQ(hash.DigestText(nullptr), oracle::RipeMD128(message)) << size;
  }
}

TEST(RipeMD, PaddingByteZeroMeansEighty) {
  const AnsiString message = "abc";
  // Uses a new object each time so that no padding value carries over, and also returns the
  // property as it stands after Finish.
  auto digestWith = [&](Byte padding) {
    THash_RipeMD256 hash;
    hash.SetPaddingByte(padding);
    hash.Start();
    hash.Update(message.data(), 3);
    hash.Finish();
    return std::pair{hash.DigestText(nullptr), hash.PaddingByte()};
  };
  const auto [zero, zeroAfter] = digestWith(0);
  const auto [eighty, eightyAfter] = digestWith(0x80);
  const auto [other, otherAfter] = digestWith(0x01);
  EXPECT_EQ(zero, oracle::RipeMD256(message));
  EXPECT_EQ(zero, eighty);
  EXPECT_EQ(zeroAfter, 0x80);  // the property keeps $80 afterwards
  EXPECT_NE(other, zero);
  EXPECT_EQ(otherAfter, 0x01);
}

TEST(RipeMD, DigestTextThroughFormatsAndClassLevelSizes) {
  EXPECT_EQ(THash_RipeMD128::Class().HashBuffer("abc", 3, TFormat_HEX::Class()),
            "C14A12199C66E4BA84636B0F69144C77");
  EXPECT_EQ(THash_RipeMD128::Class().HashBuffer("abc", 3, TFormat_MIME64::Class()),
            TFormat_MIME64::Class()->Encode(Hex("c14a12199c66e4ba84636b0f69144c77").data(), 16));
  EXPECT_EQ(THash_RipeMD128::Class().DigestLength(), 16);
  EXPECT_EQ(THash_RipeMD256::Class().DigestLength(), 32);
  EXPECT_EQ(THash_RipeMD128::Class().BlockLength(), 64);
  EXPECT_EQ(THash_RipeMD256::Class().BlockLength(), 64);
  EXPECT_EQ(ShortClassName(&THash_RipeMD256::Class()), "RipeMD256");
  std::unique_ptr<TCRXHash> hash = THash_RipeMD256::Class().Create();
  EXPECT_EQ(&hash->ClassType(), &THash_RipeMD256::Class());
}

TEST(RipeMD, DigestStaysAfterFinishAndStartBeginsAgain) {
  THash_RipeMD128 hash;
  hash.Start();
  hash.Update("abc", 3);
  hash.Finish();
  EXPECT_EQ(ToHex(hash.DigestText(nullptr)), "c14a12199c66e4ba84636b0f69144c77");
  // Read a second time on purpose: fetching the digest must not alter it.
  EXPECT_EQ(ToHex(hash.DigestText(nullptr)), "c14a12199c66e4ba84636b0f69144c77");
  hash.Start();
  hash.Update("a", 1);
  hash.Finish();
  EXPECT_EQ(ToHex(hash.DigestText(nullptr)), "86be7afa339d0fc7cfc785e72f578d33");
}

TEST(RipeMD, UpdateOutsideAMessageRaises) {
  THash_RipeMD128 hash;
  // An empty update is accepted even before Start, as there is nothing to buffer.
  EXPECT_NO_THROW(hash.Update("x", 0));
  try {
    hash.Update("x", 1);
    FAIL();
  } catch (const ECRXException& e) {
    EXPECT_EQ(e.Message(), "Hash must be initialized");
  }
  hash.Start();
  hash.Finish();
  EXPECT_THROW(hash.Update("x", 1), ECRXException);  // finished: no buffer any more
  // Finish cannot be repeated either; the object needs a new Start first.
  EXPECT_THROW(hash.Finish(), ECRXException);
}

TEST(RipeMD, BitCountLimits) {
  // A length of 2^64 bits or more no longer fits the padding.
  CountingRipeMD128 hash;
  hash.Start();
  // Word 2 starts at bit 64, so this sets the count to exactly 2^64, one more than the 64-bit
  // length field of the padding can hold. The error therefore comes from Finish.
  hash.SetBitCount(2, 1);
  try {
    hash.Finish();
    FAIL();
  } catch (const ECRXException& e) {
    EXPECT_EQ(e.Message(), "Hash function have to many bits processed");
  }
  // A carry out of the 256-bit count.
  hash.Start();
  // With all 256 bits set, the 8 bits of a single byte overflow the counter, so here Update itself
  // raises.
  for (int word = 0; word < 8; ++word) hash.SetBitCount(word, 0xFFFFFFFFu);
  try {
    hash.Update("x", 1);
    FAIL();
  } catch (const ECRXException& e) {
    EXPECT_EQ(e.Message(), "Hash function have to many bits processed");
  }
  // Carries run through every word.
  hash.Start();
  for (int word = 0; word < 7; ++word) hash.SetBitCount(word, 0xFFFFFFFFu);
  // 0xFFFFFFF8 + 8 wraps to 0 and carries 1 into word 1, which wraps in turn, up to word 6. Word 7
  // was cleared by Start and receives the final carry, so it ends at 1.
  hash.SetBitCount(0, 0xFFFFFFF8u);
  hash.Update("x", 1);
  for (int word = 0; word < 7; ++word) EXPECT_EQ(hash.BitCount(word), 0u) << word;
  EXPECT_EQ(hash.BitCount(7), 1u);
}
