// Each block cipher both ways against the published vectors of its standard,
// and against the oracle over keys of every length it accepts.
#include <gtest/gtest.h>

#include <random>

#include "CipherSupport.h"
#include "crypto/PXC_blowfish.h"
#include "crypto/PXC_des.h"
#include "crypto/PXC_rc2.h"
#include "crypto/PXC_rc5.h"
#include "crypto/PXC_rc6.h"
#include "crypto/PXC_rijndael.h"
#include "crypto/PXC_serpent.h"
#include "crypto/PXC_twofish.h"

namespace {

// One known answer. Key, Plain and Encrypted are hex text; Plain and Encrypted are compared as
// strings with what ToHex returns, so a new row must spell its digits the way ToHex does.
struct TVector {
  const char* Cipher;
  // A factory rather than an object, so the table holds no cipher and each row starts from a
  // fresh, unkeyed one.
  std::function<std::unique_ptr<TPXC_blockcipher>()> Make;
  const char* Key;
  const char* Plain;
  const char* Encrypted;
};

// Returns the base pointer whatever T is, so all instantiations share one signature and fit the
// Make column of the table.
template <class T>
std::unique_ptr<TPXC_blockcipher> Make() {
  return std::make_unique<T>();
}

// The key's length in hex digits selects the key size, because InitKey is called without one: 48
// digits are 24 bytes, so Size is 192. Plain must be whole blocks, since ECB passes over a
// trailing part of a block and leaves it as it was.
const TVector kVectors[] = {
    // FIPS 197, Appendix C.
    {"AES-128", Make<TPXC_rijndael>, "000102030405060708090a0b0c0d0e0f",
     "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"AES-192", Make<TPXC_rijndael>, "000102030405060708090a0b0c0d0e0f1011121314151617",
     "00112233445566778899aabbccddeeff", "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {"AES-256", Make<TPXC_rijndael>,
     "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
     "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
    // FIPS 81's example ("Now is the time for all ") and SP 800-17 known answers.
    {"DES", Make<TPXC_des>, "0123456789abcdef", "4e6f772069732074", "3fa40e8a984d4815"},
    {"DES", Make<TPXC_des>, "0123456789abcdef", "68652074696d6520", "6a271787ab8883f9"},
    {"DES", Make<TPXC_des>, "0123456789abcdef", "666f7220616c6c20", "893d51ec4b563b53"},
    {"DES", Make<TPXC_des>, "0101010101010101", "8000000000000000", "95f8a5e5dd31d900"},
    {"DES", Make<TPXC_des>, "0101010101010101", "4000000000000000", "dd7f121ca5015619"},
    {"DES", Make<TPXC_des>, "8001010101010101", "0000000000000000", "95a8d72813daa94d"},
    {"DES", Make<TPXC_des>, "4001010101010101", "0000000000000000", "0eec1487dd8c26d5"},
    // SP 800-67's three-key example, "The qufck brown fox jump".
    {"3DES", Make<TPXC_3des>, "0123456789abcdef23456789abcdef01456789abcdef0123",
     "5468652071756663", "a826fd8ce53b855f"},
    {"3DES", Make<TPXC_3des>, "0123456789abcdef23456789abcdef01456789abcdef0123",
     "6b2062726f776e20", "cce21c8112256fe6"},
    {"3DES", Make<TPXC_3des>, "0123456789abcdef23456789abcdef01456789abcdef0123",
     "666f78206a756d70", "68d5c05dd9b6b900"},
    // The designer's vectors with 64-bit keys.
    {"Blowfish", Make<TPXC_blowfish>, "0000000000000000", "0000000000000000", "4ef997456198dd78"},
    {"Blowfish", Make<TPXC_blowfish>, "ffffffffffffffff", "ffffffffffffffff", "51866fd5b85ecb8a"},
    {"Blowfish", Make<TPXC_blowfish>, "3000000000000000", "1000000000000001", "7d856f9a613063f2"},
    {"Blowfish", Make<TPXC_blowfish>, "0123456789abcdef", "1111111111111111", "61f9c3802281b096"},
    // The Twofish submission's tables.
    {"Twofish-128", Make<TPXC_twofish>, "00000000000000000000000000000000",
     "00000000000000000000000000000000", "9f589f5cf6122c32b6bfec2f2ae8c35a"},
    {"Twofish-192", Make<TPXC_twofish>, "0123456789abcdeffedcba98765432100011223344556677",
     "00000000000000000000000000000000", "cfd1d2e5a9be9cdf501f13b892bd2248"},
    {"Twofish-256", Make<TPXC_twofish>,
     "0123456789abcdeffedcba987654321000112233445566778899aabbccddeeff",
     "00000000000000000000000000000000", "37527be0052334b89f0cfccae87cfa20"},
    // RC5-32/12/16, the designer's examples (words little-endian).
    {"RC5", Make<TPXC_rc5>, "00000000000000000000000000000000", "0000000000000000",
     "21a5dbee154b8f6d"},
    {"RC5", Make<TPXC_rc5>, "915f4619be41b2516355a50110a9ce91", "21a5dbee154b8f6d",
     "f7c013ac5b2b8952"},
    {"RC5", Make<TPXC_rc5>, "783348e75aeb0f2fd7b169bb8dc16787", "f7c013ac5b2b8952",
     "2f42b3b70369fc92"},
    // RC6 submission vectors.
    {"RC6", Make<TPXC_rc6>, "00000000000000000000000000000000",
     "00000000000000000000000000000000", "8fc3a53656b1f778c129df4e9848a41e"},
    {"RC6", Make<TPXC_rc6>, "0123456789abcdef0112233445566778",
     "02132435465768798a9bacbdcedfe0f1", "524e192f4715c6231f51f6367ea43f18"},
    {"RC6", Make<TPXC_rc6>, "0000000000000000000000000000000000000000000000000000000000000000",
     "00000000000000000000000000000000", "8f5fbd0510d15fa893fa3fda6e857ec2"},
    {"RC6", Make<TPXC_rc6>, "0123456789abcdef0112233445566778899aabbccddeeff01032547698badcfe",
     "02132435465768798a9bacbdcedfe0f1", "c8241816f0d7e48920ad16a1674e5d48"},
    // NESSIE, set 1, vector 0.
    {"Serpent-128", Make<TPXC_serpent>, "80000000000000000000000000000000",
     "00000000000000000000000000000000", "264e5481eff42a4606abda06c0bfda3d"},
    {"Serpent-192", Make<TPXC_serpent>, "800000000000000000000000000000000000000000000000",
     "00000000000000000000000000000000", "9e274ead9b737bb21efcfca548602689"},
    {"Serpent-256", Make<TPXC_serpent>,
     "8000000000000000000000000000000000000000000000000000000000000000",
     "00000000000000000000000000000000", "a223aa1288463c0e2be38ebd825616c0"},
};

}  // namespace

TEST(BlockVectors, EachCipherMeetsThePublishedVectorsBothWays) {
  for (const TVector& v : kVectors) {
    // Cipher names repeat between rows, so the key and the plaintext are what identify a failing
    // one.
    SCOPED_TRACE(std::string(v.Cipher) + " key " + v.Key + " plain " + v.Plain);
    std::unique_ptr<TPXC_blockcipher> cipher = v.Make();
    // One Init serves both directions below.
    InitKey(*cipher, Hex(v.Key));
    EXPECT_EQ(ToHex(ECB(*cipher, Hex(v.Plain), true)), v.Encrypted);
    // Decryption starts from the published ciphertext and not from the result above, so two errors
    // that cancel out in a round trip still show.
    EXPECT_EQ(ToHex(ECB(*cipher, Hex(v.Encrypted), false)), v.Plain);
  }
}

namespace {

// The key lengths in bytes that both the class and the oracle take: Crypto++
// keys RC6, Serpent, Twofish and AES only with 16, 24 or 32 bytes, Blowfish
// with 4 bytes on, RC5 with at most 255 bytes and DES with whole keys.
// KeyTest covers the other lengths.
std::vector<Integer> OracleKeyLengths(const TCipherKind& kind) {
  using oracle::Cipher;
  // The ciphers named here have fixed lengths. Blowfish, RC5 and RC2 take the default branch and
  // get a continuous range below.
  switch (kind.Oracle) {
    case Cipher::AES:
    case Cipher::Twofish:
    case Cipher::RC6:
    case Cipher::Serpent: return {16, 24, 32};
    case Cipher::DES: return {8};
    case Cipher::DES_EDE3: return {24};
    default: break;
  }
  std::vector<Integer> lengths;
  const Integer smallest = kind.Oracle == Cipher::Blowfish ? 4 : 1;
  // MaxKeySize is in bits, the lengths are in bytes. Blowfish gets 4 to 448 / 8 = 56, RC2 gets 1
  // to 128, and RC5's 2048 / 8 = 256 is cut to the oracle's limit of 255.
  for (Integer n = smallest; n <= std::min<Integer>(kind.MaxKeySize / 8, 255); ++n)
    lengths.push_back(n);
  return lengths;
}

}  // namespace

// Each cipher on the same random blocks under random keys of every length.
TEST(BlockVectors, EachCipherAgreesWithTheOracleOverItsKeyLengths) {
  // The seed is fixed and the standard defines this generator's output, so a failure comes back
  // with the same keys and data on the next run.
  std::mt19937 random(20240611);
  // All calls draw from the one generator, so adding, removing or reordering calls changes every
  // later key and block.
  auto bytes = [&](std::size_t n) {
    AnsiString s(n, '\0');
    // Each draw has 32 bits, of which the cast keeps the low 8.
    for (char& c : s) c = static_cast<char>(random());
    return s;
  };
  for (const TCipherKind& kind : CipherKinds()) {
    // A row without an oracle still has a value in its Oracle field, so this check has to come
    // before any use of it.
    if (!kind.HasOracle) continue;
    SCOPED_TRACE(kind.Name);
    for (Integer length : OracleKeyLengths(kind)) {
      const AnsiString key = bytes(static_cast<std::size_t>(length));
      // Three blocks, to show that ECB treats each block alike: 64 / 8 * 3 = 24 bytes or 128 / 8 *
      // 3 = 48.
      const AnsiString data = bytes(static_cast<std::size_t>(kind.BlockSize / 8 * 3));
      // AsBlock casts without a check. That holds here because RC4, the one row without blocks,
      // has no oracle and was skipped above.
      std::unique_ptr<TPXC_blockcipher> cipher = AsBlock(kind.Make());
      InitKey(*cipher, key);
      const AnsiString expected = oracle::EncryptECB(kind.Oracle, key, data);
      // ASSERT ends the test at the first mismatch; the trace gives the cipher and the message
      // gives the key length in bytes.
      ASSERT_EQ(ToHex(ECB(*cipher, data, true)), ToHex(expected)) << "key bytes " << length;
      ASSERT_EQ(ECB(*cipher, expected, false), data) << "key bytes " << length;
    }
  }
}

// Each step feeds its plaintext into the next key and its ciphertext into the next plaintext, so
// an error in one step carries into the later ones and a single final value covers all 49.
TEST(BlockVectors, TwofishIteratedTestOfTheSubmission) {
  struct TRun {
    Cardinal Size;
    // The ciphertext of the last step, in hex.
    const char* Step49;
  };
  const TRun runs[] = {{128, "5d9d4eeffa9151575524f115815a12e0"},
                       {192, "e75449212beef9f4a390bd860a640941"},
                       {256, "37fe26ff1cf66175f5ddf4c33b97a205"}};
  for (const TRun& run : runs) {
    SCOPED_TRACE(run.Size);
    // The key buffer has 32 bytes for each run, and Size decides how many are used: 16, 24 or 32.
    AnsiString key(32, '\0'), plain(16, '\0'), out;
    // One object is keyed again at each step, so the run also shows that a new Init replaces the
    // previous key completely.
    TPXC_twofish cipher;
    for (int step = 1; step <= 49; ++step) {
      cipher.Init(key.data(), 32, run.Size);
      out = ECB(cipher, plain, true);
      // The oracle takes its key size from the string's length, so the key is cut to the bytes
      // that Init reads, for example 192 / 8 = 24.
      ASSERT_EQ(ToHex(out), ToHex(oracle::EncryptECB(oracle::Cipher::Twofish,
                                                     key.substr(0, run.Size / 8), plain)));
      ASSERT_EQ(ECB(cipher, out, false), plain);
      // The key must be updated before plain is overwritten. The old plaintext moves in front and
      // the first 16 key bytes move back, so a 128-bit run uses just the old plaintext as its next
      // key, while a 192-bit run also keeps 8 bytes of the old key.
      key = plain + key.substr(0, 16);
      plain = out;
    }
    EXPECT_EQ(ToHex(out), run.Step49);
  }
}

// InitKey passes Size 128 for this 16-byte key. The test shows that this size does not become the
// effective key length.
TEST(BlockVectors, Rc2RunsTheEffectiveKeyLengthOf1024) {
  // RFC 2268's vector for this key at effective length 128 is 2269552ab0f85ca6.
  const AnsiString key = Hex("88bca90e90875a7f0f79c384627bafb2");
  const AnsiString zero(8, '\0');
  TPXC_rc2 cipher;
  InitKey(cipher, key);
  const AnsiString encrypted = ECB(cipher, zero, true);
  EXPECT_EQ(ToHex(encrypted), ToHex(oracle::EncryptECB(oracle::Cipher::RC2, key, zero)));
  // Agreement with the oracle alone would also pass if both sides used an effective length of 128;
  // this line rules that out.
  EXPECT_NE(ToHex(encrypted), "2269552ab0f85ca6");
  EXPECT_EQ(ECB(cipher, encrypted, false), zero);
}
