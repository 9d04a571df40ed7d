/*
 * Tests the zeroing of freed crypto objects, then the exception type, short class names and the
 * wipe, XOR and byte-swap helpers. For the freed objects, the fixture installs a hook that copies
 * an instance's bytes into releasedBytes, and the test inspects that copy once the object is gone.
 * A later release overwrites the copy, so each reset must be checked before the next.
 */
#include "engine/foundations/crypto/CRXObject.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/foundations/crypto/Formats.h"
#include "engine/foundations/crypto/Hashes.h"
#include "engine/foundations/crypto/Rijndael.h"

namespace {

// What the release hook saw of the last instance freed.
std::vector<Byte> releasedBytes;

void RecordRelease(const void* memory, std::size_t size) {
  const Byte* p = static_cast<const Byte*>(memory);
  releasedBytes.assign(p, p + size);
}

class SecretHolder : public TCRXObject {
public:
  SecretHolder() {
    // 0xA5 ^ i is nonzero for every i below 40, so a byte the wipe missed cannot pass for a
    // cleared one.
    for (std::size_t i = 0; i < sizeof(Secret); ++i) Secret[i] = static_cast<Byte>(0xA5 ^ i);
    Name.assign(100, 'k');  // a managed field with storage of its own
  }
  Byte Secret[40];
  AnsiString Name;
};

class ReleaseHookTest : public ::testing::Test {
protected:
  void SetUp() override {
    releasedBytes.clear();
    TCRXObject::SetReleaseHook(&RecordRelease);
  }
  // The hook is static and outlives the fixture object, so it is removed here to keep later tests
  // from recording into releasedBytes.
  void TearDown() override { TCRXObject::SetReleaseHook(nullptr); }
};

}  // namespace

TEST_F(ReleaseHookTest, FreedInstanceIsAllZeroBytes) {
  std::unique_ptr<TCRXObject> holder = std::make_unique<SecretHolder>();
  holder.reset();  // freed through the base, as class references free them
  // The size must be that of the derived class, although the pointer is to the base. It also stops
  // the loop below from passing on an empty record.
  ASSERT_EQ(releasedBytes.size(), sizeof(SecretHolder));
  for (Byte b : releasedBytes) ASSERT_EQ(b, 0);
}

TEST_F(ReleaseHookTest, KeyedCipherAndFinishedHashAreZeroWhenFreed) {
  std::unique_ptr<TCRXCipher> cipher = TCipher_Rijndael::Class().Create();
  cipher->Setup(AnsiString(32, 'k'), "", 0xFF);
  cipher.reset();
  ASSERT_EQ(releasedBytes.size(), sizeof(TCipher_Rijndael));
  for (Byte b : releasedBytes) ASSERT_EQ(b, 0);

  std::unique_ptr<TCRXHash> hash = THash_RipeMD256::Class().Create();
  hash->Start();
  hash->Update("secret", 6);
  hash->Finish();
  hash.reset();
  ASSERT_EQ(releasedBytes.size(), sizeof(THash_RipeMD256));
  for (Byte b : releasedBytes) ASSERT_EQ(b, 0);
}

TEST(CRXException, CarriesMessageOnly) {
  try {
    throw ECRXException("boom");
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "boom");
    EXPECT_NE(dynamic_cast<const ECRXException*>(&e), nullptr);
  }
}

TEST(ShortClassName, StripsUpToFirstUnderscore) {
  EXPECT_EQ(ShortClassName("TFormat_HEX"), "HEX");
  EXPECT_EQ(ShortClassName("TCipher_Blowfish"), "Blowfish");
  EXPECT_EQ(ShortClassName("THash_Ripe_MD"), "Ripe_MD");
  // With no underscore the whole name comes back.
  EXPECT_EQ(ShortClassName("TCRXObject"), "TCRXObject");
  // The cast gives the null a class pointer type, which selects that overload over the one taking
  // a name.
  EXPECT_EQ(ShortClassName(static_cast<const TCRXClass*>(nullptr)), "");
  EXPECT_EQ(ShortClassName(TFormat_MIME64::Class()), "MIME64");
}

TEST(WipeBuffer, LeavesZerosAndIgnoresNonPositiveSizes) {
  Byte buffer[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  WipeBuffer(buffer, 0);
  WipeBuffer(buffer, -3);
  EXPECT_EQ(buffer[0], 1);
  // Wiping 8 of the 9 bytes leaves the last as a guard against writing too far.
  WipeBuffer(buffer, 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(buffer[i], 0) << i;
  EXPECT_EQ(buffer[8], 9);
}

TEST(WipeBinary, ZeroesTheStorageAndEmptiesTheString) {
  AnsiString secret(64, 'p');
  const char* storage = secret.data();
  WipeBinary(secret);
  EXPECT_TRUE(secret.empty());
  // clear() keeps the capacity, so the old bytes are still ours to inspect.
  for (int i = 0; i < 64; ++i) EXPECT_EQ(storage[i], '\0') << i;
  AnsiString empty;
  WipeBinary(empty);
  EXPECT_TRUE(empty.empty());
}

TEST(XorBlocks, CombinesAnyLengthAlsoInPlace) {
  // The sizes sit on and around multiples of four, so both whole words and leftover bytes are
  // covered. Size 0 must write nothing.
  for (Integer size : {0, 1, 3, 4, 5, 8, 15, 16, 17}) {
    // Each buffer has one spare byte, and 0xEE in d marks the one that must survive.
    std::vector<Byte> a(static_cast<std::size_t>(size) + 1), b(a.size()), d(a.size(), 0xEE);
    for (std::size_t i = 0; i < a.size(); ++i) {
      a[i] = static_cast<Byte>(i * 37 + 1);
      b[i] = static_cast<Byte>(i * 91 + 7);
    }
    XorBlocks(a.data(), b.data(), size, d.data());
    // For i = 1, a is 38 (0x26) and b is 98 (0x62), so d must be 0x44.
    for (Integer i = 0; i < size; ++i) EXPECT_EQ(d[i], a[i] ^ b[i]) << size << ":" << i;
    EXPECT_EQ(d[size], 0xEE) << "wrote past the end for size " << size;
    std::vector<Byte> inPlace = a;
    // The destination is also the first source, so each input byte must be read before its result
    // is stored.
    XorBlocks(inPlace.data(), b.data(), size, inPlace.data());
    for (Integer i = 0; i < size; ++i) EXPECT_EQ(inPlace[i], d[i]);
  }
}

TEST(ByteSwap32, ReversesTheBytes) {
  EXPECT_EQ(ByteSwap32(0x01234567u), 0x67452301u);
  // With the top bit set, a signed right shift would spread ones through the result.
  EXPECT_EQ(ByteSwap32(0xFF000000u), 0x000000FFu);
}
