// The string operations and the Base64 codec.
#include <gtest/gtest.h>

#include <random>

#include "CipherSupport.h"
#include "crypto/Base64.h"
#include "crypto/PXC_blowfish.h"
#include "crypto/PXC_rc4.h"
#include "crypto/PXC_rijndael.h"

TEST(Strings, BlockCiphersUseCfb8FromTheCurrentChainingValue) {
  const AnsiString key = Pattern(16, 1), text = "abc";
  // Runs through the five modes and the value 5, which names none of them. The expected text is
  // the same each time, so the string calls must not depend on the cipher mode.
  for (int mode = 0; mode <= 5; ++mode) {
    SCOPED_TRACE(mode);
    TPXC_rijndael cipher, reference;
    InitKey(cipher, key);
    InitKey(reference, key);
    cipher.SetCipherMode(static_cast<TPXC_ciphermode>(mode));
    // Two calls without Reset continue one CFB 8-bit stream over the text twice.
    const AnsiString both = RunMode(reference, &TPXC_blockcipher::EncryptCFB8bit, text + text);
    const AnsiString first = cipher.EncryptString(text);
    const AnsiString second = cipher.EncryptString(text);
    EXPECT_EQ(first, Base64EncodeStr(both.substr(0, 3)));
    EXPECT_EQ(second, Base64EncodeStr(both.substr(3)));
    // Three bytes fill one Base64 group exactly, so there is no padding. The two results differ
    // because the second call starts from the chaining value the first one left.
    EXPECT_EQ(first.size(), 4u);
    EXPECT_NE(first, second);
    cipher.Reset();
    // The strings must be deciphered in the order they were made: second comes back only from the
    // chaining value that deciphering first leaves.
    EXPECT_EQ(cipher.DecryptString(first), text);
    EXPECT_EQ(cipher.DecryptString(second), text);
  }
  TPXC_blowfish cipher;
  InitKey(cipher, key);
  EXPECT_EQ(cipher.EncryptString(""), "");
  EXPECT_EQ(cipher.DecryptString(""), "");
}

TEST(Strings, Rc4UsesItsOwnEncrypt) {
  const AnsiString key = Pattern(16, 2), text = "a longer text of bytes \x01\xFF";
  TPXC_rc4 rc4;
  InitKey(rc4, key);
  const AnsiString encrypted = rc4.EncryptString(text);
  rc4.Reset();
  AnsiString bytes = text;
  // One call over the whole text, as EncryptString must also make: RC4 restarts its indices at
  // each call, so a split would give other bytes.
  rc4.Encrypt(bytes.data(), bytes.data(), static_cast<Cardinal>(bytes.size()));
  EXPECT_EQ(encrypted, Base64EncodeStr(bytes));
  rc4.Reset();
  EXPECT_EQ(rc4.DecryptString(encrypted), text);
}

TEST(Base64, Rfc4648Section10) {
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},     {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  for (const auto& [plain, text] : vectors) {
    EXPECT_EQ(Base64EncodeStr(plain), text);
    EXPECT_EQ(Base64DecodeStr(text), plain);
  }
  // The buffer forms answer their counts.
  char out[16];
  EXPECT_EQ(Base64Encode("fooba", out, 5), 8u);
  EXPECT_EQ(AnsiString(out, 8), "Zm9vYmE=");
  Byte bytes[16];
  EXPECT_EQ(Base64Decode("Zm9vYmE=", bytes, 8), 5u);
  EXPECT_EQ(AnsiString(reinterpret_cast<char*>(bytes), 5), "fooba");
}

TEST(Base64, TheDecoderTakesGroupsOfFourAsTheyCome) {
  // 1 to 3 trailing characters are ignored.
  EXPECT_EQ(Base64DecodeStr("Zm9vY"), "foo");
  // Three characters make no complete group, so nothing is decoded, not even the two bytes they
  // could hold.
  EXPECT_EQ(Base64DecodeStr("Zm9"), "");
  // A group after a padded group still decodes, after that group's bytes.
  EXPECT_EQ(Base64DecodeStr("Zg==Zm8="), "ffo");
  EXPECT_EQ(Base64DecodeStr("Zm8=Zm9v"), "fofoo");
  // Nothing is validated: a line break takes a place in its group.
  EXPECT_EQ(Base64DecodeStr("Zm9v\r\nYmFy").size(), 6u);
  EXPECT_NE(Base64DecodeStr("Zm9v\r\nYmFy").substr(3), "bar");
  // Any byte value encodes and decodes.
  AnsiString all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  EXPECT_EQ(Base64DecodeStr(Base64EncodeStr(all)), all);
}

TEST(Base64, AgreesWithTheOracleOnRandomData) {
  std::mt19937 random(4648);
  for (int round = 0; round < 300; ++round) {
    AnsiString data(random() % 70, '\0');
    for (char& c : data) c = static_cast<char>(random());
    const AnsiString text = Base64EncodeStr(data);
    ASSERT_EQ(text, oracle::Base64(data)) << ToHex(data);
    // Every group of three bytes, even one only begun, takes four characters: 0 bytes give 0, 1 to
    // 3 give 4, and 4 give 8.
    ASSERT_EQ(text.size(), (data.size() + 2) / 3 * 4);
    ASSERT_EQ(Base64DecodeStr(text), data);
  }
}
