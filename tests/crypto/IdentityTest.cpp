// Identity of every class, their known-answer tests, and the bases' answers.
#include <gtest/gtest.h>

#include <type_traits>

#include "CipherSupport.h"
#include "crypto/PXC_des.h"
#include "crypto/PXC_sha1.h"

TEST(Identity, EveryCipherAnswersItsTable) {
  for (const TCipherKind& kind : CipherKinds()) {
    SCOPED_TRACE(kind.Name);
    std::unique_ptr<TPXC_cipher> cipher = kind.Make();
    EXPECT_EQ(cipher->Algorithm(), kind.Algorithm);
    EXPECT_EQ(cipher->Id(), kind.Id);
    EXPECT_EQ(cipher->MaxKeySize(), kind.MaxKeySize);
    EXPECT_EQ(cipher->ClassName(), kind.Name);
    EXPECT_FALSE(cipher->Initialized());
    // Asks the object itself whether it is a block cipher. AsBlock relies on the answer agreeing
    // with the table, because its static_cast does not check.
    auto* block = dynamic_cast<TPXC_blockcipher*>(cipher.get());
    if (kind.BlockSize < 0) {
      EXPECT_EQ(block, nullptr) << "RC4 has no block operations";
    } else {
      // ASSERT rather than EXPECT, since the lines below dereference the pointer.
      ASSERT_NE(block, nullptr);
      EXPECT_EQ(block->BlockSize(), kind.BlockSize);
      // No mode was set, so this is the default that a new object starts with.
      EXPECT_EQ(block->CipherMode(), cmCBC);
      EXPECT_TRUE(cipher->InheritsFrom(kind.BlockSize == 64 ? TPXC_blockcipher64::StaticClass()
                                                            : TPXC_blockcipher128::StaticClass()));
    }
  }
}

TEST(Identity, EverySelfTestPasses) {
  for (const TCipherKind& kind : CipherKinds()) EXPECT_TRUE(kind.SelfTest()) << kind.Name;
  // SHA-1 is a hash and has no row in CipherKinds, so it is called separately.
  EXPECT_TRUE(TPXC_sha1::SelfTest());
}

TEST(Identity, TheBasesAnswerNothing) {
  EXPECT_EQ(TPXC_cipher::GetId(), -1);
  EXPECT_EQ(TPXC_cipher::GetAlgorithm(), "");
  EXPECT_EQ(TPXC_cipher::GetMaxKeySize(), -1);
  EXPECT_FALSE(TPXC_cipher::SelfTest());
  EXPECT_EQ(TPXC_blockcipher::GetBlockSize(), -1);
  EXPECT_FALSE(TPXC_blockcipher::SelfTest());
  EXPECT_EQ(TPXC_blockcipher64::GetId(), -1);
  EXPECT_EQ(TPXC_blockcipher64::GetBlockSize(), 64);
  EXPECT_EQ(TPXC_blockcipher128::GetBlockSize(), 128);
  EXPECT_EQ(TPXC_hash::GetId(), -1);
  EXPECT_EQ(TPXC_hash::GetAlgorithm(), "");
  EXPECT_EQ(TPXC_hash::GetHashSize(), -1);
  EXPECT_FALSE(TPXC_hash::SelfTest());

  // Only algorithm classes are made; seen through a bare subclass, a base
  // has no algorithm: no size fits its maximum of -1.
  struct TBareCipher : TPXC_cipher {};
  struct TBareBlockCipher : TPXC_blockcipher {};
  TBareCipher base;
  EXPECT_EQ(base.Id(), -1);
  EXPECT_EQ(base.Algorithm(), "");
  const AnsiString key(16, 'k');
  // The key is 128 bits, which already exceeds a maximum of -1.
  EXPECT_THROW(InitKey(base, key), EPXC_cipher);
  EXPECT_FALSE(base.Initialized());
  TBareBlockCipher block;
  EXPECT_EQ(block.BlockSize(), -1);
  EXPECT_THROW(InitKey(block, key), EPXC_cipher);
  // Its data operations do nothing.
  AnsiString data = "unchanged";
  // Unlike the algorithm classes, the bare base does not raise when it is unkeyed; an exception
  // here would fail the test.
  block.Encrypt(data.data(), data.data(), static_cast<Cardinal>(data.size()));
  block.EncryptCBC(data.data(), data.data(), static_cast<Cardinal>(data.size()));
  EXPECT_EQ(data, "unchanged");
}

// Checked at compile time, so making a base constructible breaks the build rather than a test run.
// The trait is false both for a constructor that is not public and for an abstract class.
TEST(Identity, OnlyAlgorithmClassesCanBeMade) {
  static_assert(!std::is_default_constructible_v<TPXC_cipher>);
  static_assert(!std::is_default_constructible_v<TPXC_blockcipher>);
  static_assert(!std::is_default_constructible_v<TPXC_blockcipher64>);
  static_assert(!std::is_default_constructible_v<TPXC_blockcipher128>);
  static_assert(!std::is_default_constructible_v<TPXC_customdes>);
  static_assert(!std::is_default_constructible_v<TPXC_hash>);
  // The two positive cases show that the trait can tell the classes apart.
  static_assert(std::is_default_constructible_v<TPXC_des>);
  static_assert(std::is_default_constructible_v<TPXC_sha1>);
}

TEST(Identity, Sha1AnswersItsValues) {
  TPXC_sha1 hash;
  EXPECT_EQ(hash.Algorithm(), "SHA1");
  EXPECT_EQ(hash.Id(), 2);
  EXPECT_EQ(hash.HashSize(), 160);
  // The static and the instance call must agree, as the size can be asked for without making a
  // hash.
  EXPECT_EQ(TPXC_sha1::GetHashSize(), 160);
  // A new hash is not ready for use until it is initialised.
  EXPECT_FALSE(hash.Initialized());
  EXPECT_TRUE(hash.InheritsFrom(TPXC_hash::StaticClass()));
}
