// How each class turns a key of a given bit length into its schedule.
#include <gtest/gtest.h>

#include "CipherSupport.h"
#include "crypto/PXC_blowfish.h"
#include "crypto/PXC_des.h"
#include "crypto/PXC_rc5.h"
#include "crypto/PXC_rc6.h"
#include "crypto/PXC_rijndael.h"
#include "crypto/PXC_serpent.h"
#include "crypto/PXC_twofish.h"

namespace {

using oracle::Cipher;

const AnsiString kKey = Pattern(32, 7);
const AnsiString kData = Pattern(48, 8);

AnsiString Encrypt(TPXC_blockcipher& cipher, const AnsiString& key, Cardinal size,
                   const AnsiString& data = kData) {
  InitKey(cipher, key, size);
  return ECB(cipher, data, true);
}

AnsiString Zeros(std::size_t n) { return AnsiString(n, '\0'); }

}  // namespace

TEST(KeySizes, TwofishChoosesByBitsAndRijndaelByBytes) {
  TPXC_twofish twofish;
  TPXC_rijndael rijndael;
  // 132 bits read 16 bytes: Twofish already runs its 192-bit variant, Rijndael still AES-128.
  EXPECT_EQ(Encrypt(twofish, kKey, 132),
            oracle::EncryptECB(Cipher::Twofish, kKey.substr(0, 16) + Zeros(8), kData));
  EXPECT_NE(Encrypt(twofish, kKey, 132), oracle::EncryptECB(Cipher::Twofish, kKey.substr(0, 16), kData));
  EXPECT_EQ(Encrypt(rijndael, kKey, 132), oracle::EncryptECB(Cipher::AES, kKey.substr(0, 16), kData));
  // 136 bits read 17 bytes: the 192-bit variant in both.
  EXPECT_EQ(Encrypt(twofish, kKey, 136),
            oracle::EncryptECB(Cipher::Twofish, kKey.substr(0, 17) + Zeros(7), kData));
  EXPECT_EQ(Encrypt(rijndael, kKey, 136),
            oracle::EncryptECB(Cipher::AES, kKey.substr(0, 17) + Zeros(7), kData));
  // Short keys are padded to the smallest variant.
  EXPECT_EQ(Encrypt(twofish, kKey, 40),
            oracle::EncryptECB(Cipher::Twofish, kKey.substr(0, 5) + Zeros(11), kData));
  EXPECT_EQ(Encrypt(rijndael, kKey, 200),
            oracle::EncryptECB(Cipher::AES, kKey.substr(0, 25) + Zeros(7), kData));
}

TEST(KeySizes, OnlySizeDiv8KeyBytesAreRead) {
  // Size 132 reads 16 bytes: the 17th byte of the buffer does not matter.
  AnsiString other = kKey;
  other[16] = static_cast<char>(other[16] ^ 0x5A);
  TPXC_rijndael a, b;
  EXPECT_EQ(Encrypt(a, kKey, 132), Encrypt(b, other, 132));
  TPXC_twofish c, d;
  EXPECT_EQ(Encrypt(c, kKey, 132), Encrypt(d, other, 132));
}

TEST(KeySizes, TripleDesKeyForms) {
  TPXC_3des des3;
  const AnsiString k1 = kKey.substr(0, 8), k2 = kKey.substr(8, 8);
  // 128 bits: two-key EDE, the third schedule being the first.
  EXPECT_EQ(Encrypt(des3, kKey, 128), oracle::EncryptECB(Cipher::DES_EDE2, k1 + k2, kData));
  // 192 bits with three equal parts: single DES.
  EXPECT_EQ(Encrypt(des3, k1 + k1 + k1, 192), oracle::EncryptECB(Cipher::DES, k1, kData));
  // 64 bits: the second key is all zeros, so this is EDE(k1, 0, k1), not single DES.
  EXPECT_EQ(Encrypt(des3, k1, 64), oracle::EncryptECB(Cipher::DES_EDE2, k1 + Zeros(8), kData));
  EXPECT_NE(Encrypt(des3, k1, 64), oracle::EncryptECB(Cipher::DES, k1, kData));
  // 160 bits: a third key of 4 bytes and 4 zero bytes.
  EXPECT_EQ(Encrypt(des3, kKey, 160),
            oracle::EncryptECB(Cipher::DES_EDE3, kKey.substr(0, 20) + Zeros(4), kData));
  const AnsiString back = ECB(des3, Encrypt(des3, kKey, 160), false);
  EXPECT_EQ(back, kData);
}

TEST(KeySizes, DesPadsAShortKeyWithZeros) {
  TPXC_des des;
  EXPECT_EQ(Encrypt(des, kKey, 56),
            oracle::EncryptECB(Cipher::DES, kKey.substr(0, 7) + Zeros(1), kData));
  // Parity bits are ignored.
  AnsiString flipped = kKey.substr(0, 8);
  for (char& c : flipped) c = static_cast<char>(c ^ 1);
  TPXC_des other;
  EXPECT_EQ(Encrypt(des, kKey, 64), Encrypt(other, flipped, 64));
}

TEST(KeySizes, BlowfishUsesItsKeyBytesCyclically) {
  TPXC_blowfish blowfish;
  // 4 bytes: every P-array word is xored with the same big-endian word.
  EXPECT_EQ(Encrypt(blowfish, "\x01\x23\x45\x67", 32),
            oracle::EncryptECB(Cipher::Blowfish, "\x01\x23\x45\x67", kData));
  EXPECT_EQ(Encrypt(blowfish, "\x01\x23\x45\x67", 32),
            oracle::EncryptECB(Cipher::Blowfish, "\x01\x23\x45\x67\x01\x23\x45\x67", kData));
  // Fewer bytes than a word repeat as well: 1 byte is that byte four times,
  // 3 bytes are the 12 bytes that repeat them.
  EXPECT_EQ(Encrypt(blowfish, "k", 8), oracle::EncryptECB(Cipher::Blowfish, "kkkk", kData));
  EXPECT_EQ(Encrypt(blowfish, "abc", 24),
            oracle::EncryptECB(Cipher::Blowfish, "abcabcabcabc", kData));
  // The largest key, 56 bytes.
  const AnsiString longKey = Pattern(56, 3);
  EXPECT_EQ(Encrypt(blowfish, longKey, 448), oracle::EncryptECB(Cipher::Blowfish, longKey, kData));
}

TEST(KeySizes, SerpentPadsShortKeysWithOneBit) {
  TPXC_serpent a, b;
  const AnsiString k16 = kKey.substr(0, 16);
  // 128 bits: bit 128, the low bit of word 4, is set.
  EXPECT_EQ(Encrypt(a, k16, 128), Encrypt(b, k16 + "\x01" + Zeros(15), 256));
  // 256 bits set no padding bit: trailing zero bytes are key bytes.
  EXPECT_NE(Encrypt(a, k16 + Zeros(16), 256), Encrypt(b, k16, 128));
  EXPECT_EQ(Encrypt(a, k16 + Zeros(16), 256), oracle::EncryptECB(Cipher::Serpent, k16 + Zeros(16), kData));
  // 132 bits read 16 bytes and set bit 132; the 17th byte's low bits are not copied.
  EXPECT_EQ(Encrypt(a, kKey, 132), Encrypt(b, k16 + "\x10" + Zeros(15), 256));
  // 40 bits: bit 40 is the low bit of byte 5.
  EXPECT_EQ(Encrypt(a, kKey, 40), Encrypt(b, kKey.substr(0, 5) + "\x01" + Zeros(26), 256));
}

TEST(KeySizes, Rc5AndRc6CountTheirKeyWords) {
  const AnsiString k5 = kKey.substr(0, 5);
  TPXC_rc5 rc5, other5;
  // 5 bytes fill two words, the second holding one key byte and three zeros.
  EXPECT_EQ(Encrypt(rc5, k5, 40, kData.substr(0, 16)),
            oracle::EncryptECB(Cipher::RC5, k5, kData.substr(0, 16)));
  EXPECT_EQ(Encrypt(rc5, k5, 40), Encrypt(other5, k5 + Zeros(3), 64));
  // 36 bits read 4 bytes and count one word.
  EXPECT_EQ(Encrypt(rc5, kKey, 36), Encrypt(other5, kKey, 32));
  EXPECT_NE(Encrypt(rc5, kKey, 40), Encrypt(other5, kKey, 32));
  // The largest key, 2048 bits.
  const AnsiString longKey = Pattern(256, 5);
  const AnsiString encrypted = Encrypt(rc5, longKey, 2048);
  EXPECT_EQ(ECB(rc5, encrypted, false), kData);

  TPXC_rc6 rc6, other6;
  EXPECT_EQ(Encrypt(rc6, k5, 40), Encrypt(other6, k5 + Zeros(3), 64));
  EXPECT_EQ(ECB(rc6, Encrypt(rc6, longKey, 2048), false), kData);
}
