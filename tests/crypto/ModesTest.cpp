// The five chaining modes: NIST SP 800-38A's AES examples, Blowfish against
// the oracle, the chaining state across calls, and the partial-block rules.
#include <gtest/gtest.h>

#include <random>

#include "CipherSupport.h"
#include "crypto/PXC_blowfish.h"
#include "crypto/PXC_rijndael.h"
#include "crypto/PXC_twofish.h"

namespace {

// SP 800-38A, Appendix F, AES-128.
const AnsiString kNistKey = Hex("2b7e151628aed2a6abf7158809cf4f3c");
const AnsiString kNistIV = Hex("000102030405060708090a0b0c0d0e0f");
// Four 16-byte blocks. A case takes a prefix of them by its Length, so all the modes start from
// the same plaintext.
const AnsiString kNistPlain = Hex(
    "6bc1bee22e409f96e93d7e117393172a ae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52ef f69f2445df4f9b17ad2b417be66c3710");

// One published vector, carrying both the direct method pair and the enum value, so the same bytes
// can check the direct calls and the dispatch through SetCipherMode.
struct TNistCase {
  const char* Mode;
  TPXC_ciphermode CipherMode;
  TModeOperation Encrypt;
  TModeOperation Decrypt;
  const char* IV;
  // Counted in bytes of kNistPlain: 64 for the block modes, 18 for CFB 8-bit. Cipher must hold
  // twice as many hex digits, 36 for the 18 bytes, in the lower case that ToHex is compared with.
  std::size_t Length;
  const char* Cipher;
};

const TNistCase kNist[] = {
    {"CBC (F.2.1)", cmCBC, &TPXC_blockcipher::EncryptCBC, &TPXC_blockcipher::DecryptCBC,
     "000102030405060708090a0b0c0d0e0f", 64,
     "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
     "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
    {"CFB8 (F.3.7)", cmCFB8bit, &TPXC_blockcipher::EncryptCFB8bit,
     &TPXC_blockcipher::DecryptCFB8bit, "000102030405060708090a0b0c0d0e0f", 18,
     "3b79424c9c0dd436bace9e0ed4586a4f32b9"},
    {"CFB128 (F.3.13)", cmCFBblock, &TPXC_blockcipher::EncryptCFBblock,
     &TPXC_blockcipher::DecryptCFBblock, "000102030405060708090a0b0c0d0e0f", 64,
     "3b3fd92eb72dad20333449f8e83cfb4ac8a64537a0b3a93fcde3cdad9f1ce58b"
     "26751f67a3cbb140b1808cf187a4f4dfc04b05357c5d1c0eeac4c66f9ff7f2e6"},
    {"OFB (F.4.1)", cmOFB, &TPXC_blockcipher::EncryptOFB, &TPXC_blockcipher::DecryptOFB,
     "000102030405060708090a0b0c0d0e0f", 64,
     "3b3fd92eb72dad20333449f8e83cfb4a7789508d16918f03f53c52dac54ed825"
     "9740051e9c5fecf64344f7a82260edcc304c6528f659c77866a510d9c1d6ae5e"},
    {"CTR (F.5.1)", cmCTR, &TPXC_blockcipher::EncryptCTR, &TPXC_blockcipher::DecryptCTR,
     "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff", 64,
     "874d6191b620e3261bef6864990db6ce9806f66b7970fdff8617187bb9fffdff"
     "5ae4df3edbd5d35e5b4f09020db03eab1e031dda2fbe03d1792170a0f3009cee"},
};

struct TModeOps {
  const char* Name;
  TPXC_ciphermode Mode;
  TModeOperation Encrypt;
  TModeOperation Decrypt;
};

// The order matters: PartialBlocksFollowTheirRule picks rows 0, 2, 3 and 4 by index, so a row
// inserted before the end would pair a mode with another mode's expected bytes.
const TModeOps kModes[] = {
    {"CBC", cmCBC, &TPXC_blockcipher::EncryptCBC, &TPXC_blockcipher::DecryptCBC},
    {"CFB8bit", cmCFB8bit, &TPXC_blockcipher::EncryptCFB8bit, &TPXC_blockcipher::DecryptCFB8bit},
    {"CFBblock", cmCFBblock, &TPXC_blockcipher::EncryptCFBblock, &TPXC_blockcipher::DecryptCFBblock},
    {"OFB", cmOFB, &TPXC_blockcipher::EncryptOFB, &TPXC_blockcipher::DecryptOFB},
    {"CTR", cmCTR, &TPXC_blockcipher::EncryptCTR, &TPXC_blockcipher::DecryptCTR},
};

// Stops at the shorter operand. That lets a tail be xored with a full key stream block: 4 bytes
// against 16 give 4 bytes, and the other 12 are dropped.
AnsiString Xor(const AnsiString& a, const AnsiString& b) {
  AnsiString out(std::min(a.size(), b.size()), '\0');
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char>(a[i] ^ b[i]);
  return out;
}

// Copies the chaining value out without moving it on. BlockSize is in bits, so 128 gives a 16-byte
// buffer, and the buffer must be that large before GetCV fills it.
AnsiString CV(TPXC_blockcipher& cipher) {
  AnsiString cv(static_cast<std::size_t>(cipher.BlockSize() / 8), '\0');
  cipher.GetCV(cv.data());
  return cv;
}

}  // namespace

TEST(Modes, AesMeetsSp80038aBothWays) {
  for (const TNistCase& c : kNist) {
    SCOPED_TRACE(c.Mode);
    const AnsiString iv = Hex(c.IV);
    const AnsiString plain = kNistPlain.substr(0, c.Length);
    TPXC_rijndael cipher;
    InitKey(cipher, kNistKey, 128, &iv);
    EXPECT_EQ(ToHex(RunMode(cipher, c.Encrypt, plain)), c.Cipher);
    // Encrypting has moved the chaining value on. Reset puts back the IV given to InitKey, without
    // which the first deciphered blocks would not match.
    cipher.Reset();
    EXPECT_EQ(RunMode(cipher, c.Decrypt, Hex(c.Cipher)), plain);
    // Encrypt and Decrypt reach the same operations through CipherMode.
    cipher.SetCipherMode(c.CipherMode);
    cipher.Reset();
    EXPECT_EQ(ToHex(RunMode(cipher, &TPXC_blockcipher::Encrypt, plain)), c.Cipher);
    cipher.Reset();
    EXPECT_EQ(RunMode(cipher, &TPXC_blockcipher::Decrypt, Hex(c.Cipher)), plain);
  }
}

TEST(Modes, BlowfishAgreesWithTheOracle) {
  using oracle::Cipher;
  const AnsiString key = Pattern(16, 21), iv = Pattern(8, 22);
  // The lengths sit around Blowfish's 8-byte block: nothing, a lone tail (1, 7), exactly one
  // block, one block and a byte, then longer runs with a tail (61 = 7 * 8 + 5) and without (24,
  // 200).
  for (std::size_t length : {0, 1, 7, 8, 9, 24, 61, 200}) {
    SCOPED_TRACE(length);
    const AnsiString data = Pattern(length, 23);
    TPXC_blowfish cipher;
    // Keys the shared object again with the same iv before each operation, so enciphering and
    // deciphering start from one chaining value and no Reset is needed between them.
    auto run = [&](TModeOperation op, const AnsiString& in) {
      InitKey(cipher, key, 0, &iv);
      return RunMode(cipher, op, in);
    };
    // Standard CFB, OFB and CTR end a partial block the same way as here; CBC
    // is standard on whole blocks only.
    const AnsiString cfb8 = oracle::CFB(Cipher::Blowfish, key, iv, data, 1, true);
    EXPECT_EQ(run(&TPXC_blockcipher::EncryptCFB8bit, data), cfb8);
    EXPECT_EQ(run(&TPXC_blockcipher::DecryptCFB8bit, cfb8), data);
    const AnsiString cfb = oracle::CFB(Cipher::Blowfish, key, iv, data, 8, true);
    EXPECT_EQ(run(&TPXC_blockcipher::EncryptCFBblock, data), cfb);
    EXPECT_EQ(run(&TPXC_blockcipher::DecryptCFBblock, cfb), data);
    const AnsiString ofb = oracle::OFB(Cipher::Blowfish, key, iv, data);
    EXPECT_EQ(run(&TPXC_blockcipher::EncryptOFB, data), ofb);
    EXPECT_EQ(run(&TPXC_blockcipher::DecryptOFB, ofb), data);
    const AnsiString ctr = oracle::CTR(Cipher::Blowfish, key, iv, data);
    EXPECT_EQ(run(&TPXC_blockcipher::EncryptCTR, data), ctr);
    EXPECT_EQ(run(&TPXC_blockcipher::DecryptCTR, ctr), data);
    // Of the lengths above, 0, 8, 24 and 200 pass. The others end in a tail, which the oracle's
    // CBC does not treat as this class does.
    if (length % 8 == 0) {
      const AnsiString cbc = oracle::CBC(Cipher::Blowfish, key, iv, data, true);
      EXPECT_EQ(run(&TPXC_blockcipher::EncryptCBC, data), cbc);
      EXPECT_EQ(run(&TPXC_blockcipher::DecryptCBC, cbc), data);
    }
  }
}

TEST(Modes, InPlaceEqualsOutOfPlace) {
  // 77 bytes leave a tail for either block size: nine 8-byte blocks and 5 bytes, or four 16-byte
  // blocks and 13 bytes. Both the block path and the tail path therefore run in place.
  const AnsiString data = Pattern(77, 31);
  for (const TCipherKind& kind : CipherKinds()) {
    // A negative BlockSize marks a kind that is not a block cipher and so has no chaining modes to
    // run.
    if (kind.BlockSize < 0) continue;
    for (const TModeOps& m : kModes) {
      SCOPED_TRACE(std::string(kind.Name) + " " + m.Name);
      std::unique_ptr<TPXC_blockcipher> cipher = AsBlock(kind.Make());
      InitKey(*cipher, Pattern(8, 32));
      const AnsiString inPlace = RunMode(*cipher, m.Encrypt, data, {}, true);
      cipher->Reset();
      EXPECT_EQ(RunMode(*cipher, m.Encrypt, data, {}, false), inPlace);
      cipher->Reset();
      // The harder direction in place: in CBC and CFB the ciphertext block is also the next
      // chaining value, so it has to be kept before the plaintext is written over it.
      EXPECT_EQ(RunMode(*cipher, m.Decrypt, inPlace, {}, true), data);
      cipher->Reset();
      EXPECT_EQ(RunMode(*cipher, m.Decrypt, inPlace, {}, false), data);
    }
  }
}

// The partial block of CBC, CFB block and OFB is the input xored with the
// chaining value enciphered once more; CTR takes the next counter's block.
// Each is computed here from EncryptECB, and frozen.
TEST(Modes, PartialBlocksFollowTheirRule) {
  const AnsiString key = Pattern(16, 41), iv = Pattern(16, 42);
  // One whole block and a 4-byte tail, the smallest shape in which the tail depends on the
  // chaining value that a block has left behind.
  const AnsiString data = Pattern(20, 43);
  const AnsiString x0 = data.substr(0, 16), tail = data.substr(16);
  TPXC_rijndael e;  // the block function alone
  InitKey(e, key);
  auto E = [&](const AnsiString& block) { return ECB(e, block, true); };
  auto D = [&](const AnsiString& block) { return ECB(e, block, false); };

  struct TCase {
    TModeOps Ops;
    AnsiString Expected;
    const char* Frozen;
  };
  // The first block of each mode by hand. In CBC and CFB that ciphertext block becomes the
  // chaining value, so their tails use E(cbc0) and E(cfb0); OFB feeds back the key stream itself,
  // so its tail uses E(E(iv)).
  const AnsiString cbc0 = E(Xor(x0, iv));
  const AnsiString cfb0 = Xor(x0, E(iv));
  const AnsiString ofbStream = E(iv);
  // CTR enciphers the counter as it stands and then adds one at the last byte, so the first block
  // uses iv and the tail uses iv + 1.
  AnsiString counter = iv;
  counter[15] = static_cast<char>(counter[15] + 1);  // no carry for this IV
  // CFB 8-bit is left out because it works byte by byte and has no partial block. The CFB, OFB and
  // CTR strings share their first 16 bytes, since each starts with x0 xor E(iv); they part only in
  // the last four.
  const TCase cases[] = {
      {kModes[0], cbc0 + Xor(tail, E(cbc0)), "fc152cfedd3b14ec0730f3678434d9c6e45ccdbf"},
      {kModes[2], cfb0 + Xor(tail, E(cfb0)), "39de192e478fcc930b15964e5ccda397af0032b2"},
      {kModes[3], Xor(x0, ofbStream) + Xor(tail, E(ofbStream)),
       "39de192e478fcc930b15964e5ccda39762bda938"},
      {kModes[4], Xor(x0, E(iv)) + Xor(tail, E(counter)),
       "39de192e478fcc930b15964e5ccda397f4863b5c"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Ops.Name);
    TPXC_rijndael cipher;
    InitKey(cipher, key, 0, &iv);
    const AnsiString encrypted = RunMode(cipher, c.Ops.Encrypt, data);
    EXPECT_EQ(ToHex(encrypted), ToHex(c.Expected));
    // Expected comes from the same block function as the result, so a change there would move both
    // together. The frozen bytes would still show it.
    EXPECT_EQ(ToHex(encrypted), c.Frozen);
    cipher.Reset();
    EXPECT_EQ(RunMode(cipher, c.Ops.Decrypt, encrypted), data);
  }
  // The CBC tail is a stream tail on the deciphering side too.
  TPXC_rijndael cipher;
  InitKey(cipher, key, 0, &iv);
  const AnsiString encrypted = RunMode(cipher, &TPXC_blockcipher::EncryptCBC, data);
  // Only the first block went through the block cipher in CBC fashion, so deciphering it gives x0
  // xor iv. The tail would need E, not D, to come back.
  EXPECT_EQ(D(encrypted.substr(0, 16)), Xor(x0, iv));
  EXPECT_EQ(CV(cipher), E(cbc0)) << "the tail's key stream stays in CV";
}

TEST(Modes, CallsContinueTheChainOnWholeBlocksOnly) {
  const AnsiString data = Pattern(32, 51);
  for (const TModeOps& m : kModes) {
    SCOPED_TRACE(m.Name);
    TPXC_rijndael cipher;
    InitKey(cipher, Pattern(16, 52));
    const AnsiString whole = RunMode(cipher, m.Encrypt, data);
    cipher.Reset();
    // The list gives the sizes of the first calls and the remainder goes in one more. A split at
    // 16 falls on the block boundary, so the second call finds the chaining value that the single
    // call had there.
    EXPECT_EQ(RunMode(cipher, m.Encrypt, data, {16}), whole) << "16 + 16";
    cipher.Reset();
    if (m.Mode == cmCFB8bit) {
      EXPECT_EQ(RunMode(cipher, m.Encrypt, data, {10}), whole) << "CFB 8-bit has no blocks";
    } else {
      // The first call is all tail and moves CV on by a whole encryption.
      EXPECT_NE(RunMode(cipher, m.Encrypt, data, {10}), whole) << "10 + 22";
    }
  }
}

TEST(Modes, CounterWrapsFromAllOnesToZero) {
  const AnsiString key = Pattern(16, 61);
  const AnsiString ones(16, '\xFF'), zeros(16, '\0');
  TPXC_rijndael e;
  InitKey(e, key);
  const AnsiString expected = ECB(e, ones, true) + ECB(e, zeros, true);
  TPXC_rijndael cipher;
  InitKey(cipher, key, 0, &ones);
  // Enciphering zeros gives the bare key stream, so the output shows which counters were used: all
  // ones for the first block, then all zeros.
  EXPECT_EQ(RunMode(cipher, &TPXC_blockcipher::EncryptCTR, AnsiString(32, '\0')), expected);
  AnsiString one = zeros;
  one[15] = 1;
  EXPECT_EQ(CV(cipher), one);
  // A carry runs through the bytes before it.
  AnsiString carry = Hex("000000000000000000000000ffffffff"), after = Hex("00000000000000000000000100000000");
  // SetIV also makes the value current, so the next call counts from here without a new InitKey.
  // Adding one turns the four FF bytes to zero and carries into byte 11.
  cipher.SetIV(carry.data());
  RunMode(cipher, &TPXC_blockcipher::EncryptCTR, AnsiString(16, '\0'));
  EXPECT_EQ(CV(cipher), after);
}

TEST(Modes, ChainingValueIvAndReset) {
  const AnsiString key = Pattern(16, 71);
  TPXC_rijndael e;
  InitKey(e, key);
  const AnsiString zeroEncrypted = ECB(e, AnsiString(16, '\0'), true);

  TPXC_rijndael cipher, twin;
  InitKey(cipher, key);
  InitKey(twin, key);
  // Without an IV the IV is E(zero block): not random, the same for every object.
  EXPECT_EQ(CV(cipher), zeroEncrypted);
  const AnsiString block = Pattern(16, 72);
  const AnsiString c0 = RunMode(cipher, &TPXC_blockcipher::EncryptCBC, block);
  EXPECT_EQ(RunMode(twin, &TPXC_blockcipher::EncryptCBC, block), c0);
  EXPECT_EQ(CV(cipher), c0) << "after one CBC block, that ciphertext";
  cipher.Reset();
  EXPECT_EQ(CV(cipher), zeroEncrypted);

  const AnsiString iv = Pattern(16, 73);
  // Moves the chaining value away from the IV first; otherwise the check after SetIV could not
  // tell a reset from a value that had never moved.
  RunMode(cipher, &TPXC_blockcipher::EncryptCBC, block);
  cipher.SetIV(iv.data());
  EXPECT_EQ(CV(cipher), iv) << "SetIV resets";
  RunMode(cipher, &TPXC_blockcipher::EncryptOFB, block);
  cipher.Reset();
  EXPECT_EQ(CV(cipher), iv) << "and replaces the IV";
  // An explicit IV of more than a block: its first block.
  const AnsiString longIV = Pattern(40, 74);
  InitKey(cipher, key, 0, &longIV);
  EXPECT_EQ(CV(cipher), longIV.substr(0, 16));
}

TEST(Modes, EncryptDispatchesOnCipherMode) {
  // 37 bytes are two 16-byte blocks and a 5-byte tail, so the dispatch is checked on the tail as
  // well as on whole blocks.
  const AnsiString key = Pattern(16, 81), data = Pattern(37, 82);
  for (const TModeOps& m : kModes) {
    SCOPED_TRACE(m.Name);
    TPXC_twofish cipher;
    InitKey(cipher, key);
    const AnsiString direct = RunMode(cipher, m.Encrypt, data);
    cipher.Reset();
    cipher.SetCipherMode(m.Mode);
    const AnsiString encrypted = RunMode(cipher, &TPXC_blockcipher::Encrypt, data);
    EXPECT_EQ(encrypted, direct);
    cipher.Reset();
    EXPECT_EQ(RunMode(cipher, &TPXC_blockcipher::Decrypt, encrypted), data);
  }
  // A mode outside 0 to 4 does nothing at all.
  TPXC_twofish cipher;
  InitKey(cipher, key);
  const AnsiString before = CV(cipher);
  cipher.SetCipherMode(static_cast<TPXC_ciphermode>(5));
  // The filler makes a write visible: if either call below touched the output, some 'x' would be
  // gone.
  AnsiString out(data.size(), 'x');
  cipher.Encrypt(data.data(), out.data(), static_cast<Cardinal>(data.size()));
  cipher.Decrypt(data.data(), out.data(), static_cast<Cardinal>(data.size()));
  EXPECT_EQ(out, AnsiString(data.size(), 'x'));
  EXPECT_EQ(CV(cipher), before);
}

TEST(Modes, SizeZeroDoesNothing) {
  for (const TModeOps& m : kModes) {
    TPXC_blowfish cipher;
    InitKey(cipher, Pattern(8, 91));
    // Size zero must not count as an empty tail. In CBC, CFB block and OFB a tail enciphers the
    // chaining value once more, and in CTR it uses up a counter.
    const AnsiString before = CV(cipher);
    Byte byte = 0x42;
    (cipher.*m.Encrypt)(&byte, &byte, 0);
    (cipher.*m.Decrypt)(&byte, &byte, 0);
    EXPECT_EQ(byte, 0x42) << m.Name;
    EXPECT_EQ(CV(cipher), before) << m.Name;
  }
}
