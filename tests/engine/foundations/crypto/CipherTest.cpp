// The chaining modes and the state machine of the cipher base, through the
// cipher classes whose block functions chain the same in place and out of place.
#include "engine/foundations/crypto/Cipher.h"

#include <gtest/gtest.h>

#include "CipherRun.h"
#include "tests/support/CryptoOracle.h"
#include "TestBytes.h"
#include "engine/foundations/crypto/Blowfish.h"
#include "engine/foundations/crypto/DES.h"
#include "engine/foundations/crypto/Twofish.h"
#include "engine/foundations/crypto/Rijndael.h"
#include "engine/foundations/crypto/Square.h"

namespace {

// One parameter set of the mode tests. The three fields must describe the same algorithm, because
// the class is run with a key of keySize bytes and its output compared with what the oracle gives
// for that key. The class pointer is borrowed, not owned.
struct Standard {
  const TCRXCipherClass* cls;
  oracle::Cipher oracle;
  std::size_t keySize;
};

const std::vector<Standard>& Standards() {
  // Built on the first call and kept, so callers can hold the returned reference. A class may
  // appear with several key sizes; the size then keeps the test names apart.
  static const std::vector<Standard> list = {
      {&TCipher_Rijndael::Class(), oracle::Cipher::AES, 16},
      {&TCipher_Rijndael::Class(), oracle::Cipher::AES, 24},
      {&TCipher_Rijndael::Class(), oracle::Cipher::AES, 32},
      {&TCipher_1DES::Class(), oracle::Cipher::DES, 8},
      {&TCipher_Blowfish::Class(), oracle::Cipher::Blowfish, 56},
      {&TCipher_Twofish::Class(), oracle::Cipher::Twofish, 16},
      {&TCipher_Twofish::Class(), oracle::Cipher::Twofish, 32},
      {&TCipher_Square::Class(), oracle::Cipher::Square, 16},
  };
  return list;
}

// Cast to an unsigned size because the result is mixed with string sizes. By the traits table it
// is 8 for 1DES and Blowfish and 16 for the other classes listed above.
std::size_t BlockOf(const Standard& s) { return static_cast<std::size_t>(s.cls->Traits().BlockSize); }

// One block through the oracle, for the modes defined in terms of the block function.
AnsiString E(const Standard& s, const AnsiString& key, const AnsiString& block) {
  return oracle::EncryptECB(s.oracle, key, block);
}
// The inverse of E. Of the references below only ReferenceCTS needs it, when decoding; the others
// run the block function forward in both directions.
AnsiString D(const Standard& s, const AnsiString& key, const AnsiString& block) {
  return oracle::DecryptECB(s.oracle, key, block);
}

// The result has the length of a, and b must be at least as long, so a caller with a partial block
// cuts the key stream to size first. The operands are promoted to int, hence the cast back.
AnsiString Xor(const AnsiString& a, const AnsiString& b) {
  AnsiString out(a.size(), '\0');
  for (std::size_t i = 0; i < a.size(); ++i) out[i] = static_cast<char>(a[i] ^ b[i]);
  return out;
}

// The 8-bit modes as defined: one block encryption of the feedback register per byte.
AnsiString Reference8(const Standard& s, TCipherMode mode, const AnsiString& key,
                      AnsiString feedback, const AnsiString& data, bool encode) {
  AnsiString out;
  for (char in : data) {
    // The register is encrypted when decoding too: both directions need the same key stream byte,
    // k[0].
    const AnsiString k = E(s, key, feedback);
    const char o = static_cast<char>(in ^ k[0]);
    // The ciphertext byte, whichever way the data runs. Feeding back c rather than o keeps the
    // registers of encoder and decoder equal.
    const char c = encode ? o : in;
    // Saved before the shift, since cmCFS8 mixes the old last byte with the ciphertext.
    const char last = feedback.back();
    // Shifts the register one byte to the left and repeats the last byte: 01 02 03 04 becomes 02
    // 03 04 04. The mode then replaces the final byte; with c = 07, cmCFB8 stores 07 and cmCFS8
    // stores 04 xor 07 = 03.
    feedback = feedback.substr(1) + last;
    if (mode == cmCFB8) feedback.back() = c;
    if (mode == cmOFB8) feedback.back() = k[0];
    if (mode == cmCFS8) feedback.back() = static_cast<char>(last ^ c);
    out += o;
  }
  return out;
}

// cmCTSx as defined: C := E(P xor F), F := F xor C; a partial tail by cmCFS8.
AnsiString ReferenceCTS(const Standard& s, const AnsiString& key, AnsiString feedback,
                        const AnsiString& data, bool encode) {
  const std::size_t b = BlockOf(s);
  AnsiString out;
  std::size_t at = 0;
  // Takes whole blocks only. With 16-byte blocks and 53 bytes it runs at 0, 16 and 32 and leaves 5
  // bytes; a message shorter than a block skips the loop, so it is handled by the 8-bit mode from
  // its first byte.
  for (; at + b <= data.size(); at += b) {
    const AnsiString block = data.substr(at, b);
    if (encode) {
      const AnsiString c = E(s, key, Xor(block, feedback));
      feedback = Xor(feedback, c);
      out += c;
    } else {
      // Undoes C = E(P xor F) as P = D(C) xor F. The feedback is then updated with the ciphertext,
      // which here is the input block, so it follows the same course as in encoding.
      out += Xor(D(s, key, block), feedback);
      feedback = Xor(feedback, block);
    }
  }
  // The tail continues from the feedback the whole blocks left behind. When the length is a
  // multiple of the block, substr yields an empty string and nothing is added.
  return out + Reference8(s, cmCFS8, key, feedback, data.substr(at), encode);
}

// cmCFSx as defined: K := E(F), out := in xor K, F := F xor ciphertext.
AnsiString ReferenceCFS(const Standard& s, const AnsiString& key, AnsiString feedback,
                        const AnsiString& data, bool encode) {
  const std::size_t b = BlockOf(s);
  AnsiString out;
  for (std::size_t at = 0; at < data.size(); at += b) {
    // At the end of the data substr returns just the bytes that remain, so the last block may be
    // short; the key stream is cut to match it.
    const AnsiString in = data.substr(at, b);
    const AnsiString k = E(s, key, feedback);
    const AnsiString o = Xor(in, k.substr(0, in.size()));
    const AnsiString c = encode ? o : in;
    // Only the first c.size() bytes change. A short block leaves the rest of the feedback as it
    // was, which has no effect on the result because a short block is the last one.
    for (std::size_t i = 0; i < c.size(); ++i) feedback[i] = static_cast<char>(feedback[i] ^ c[i]);
    out += o;
  }
  return out;
}

// Key, start vector, class and block size for one entry of Standards(). GoogleTest builds a new
// fixture for each test, so no test sees changes made by another.
class Modes : public ::testing::TestWithParam<Standard> {
protected:
  AnsiString key = Pattern(GetParam().keySize, 11);
  // Uses BlockOf and not b: members are initialised in the order of declaration, and b comes
  // later.
  AnsiString iv = Pattern(BlockOf(GetParam()), 12);
  const TCRXCipherClass& cls = *GetParam().cls;
  std::size_t b = BlockOf(GetParam());
};

}  // namespace

TEST_P(Modes, WholeBlockCBCAgreesWithOracle) {
  const AnsiString plain = Pattern(4 * b, 13);
  const AnsiString expected = oracle::CBC(GetParam().oracle, key, iv, plain, true);
  // Decoding in place is the delicate case: CBC needs the previous ciphertext block after the
  // plaintext has been written over it, so the cipher has to keep a copy.
  for (bool inPlace : {true, false}) {
    EXPECT_EQ(RunCipher(cls, cmCBCx, key, iv, plain, true, inPlace), expected);
    EXPECT_EQ(RunCipher(cls, cmCBCx, key, iv, expected, false, inPlace), plain);
  }
}

TEST_P(Modes, CBCFinalPartialBlockContinuesAsCFB8) {
  const AnsiString plain = Pattern(2 * b + 5, 14);
  const AnsiString blocks = oracle::CBC(GetParam().oracle, key, iv, plain.substr(0, 2 * b), true);
  // The 8-bit mode takes over with the last ciphertext block as its register. After two blocks
  // that is blocks.substr(b, b), and the remaining 5 bytes are encoded one at a time; the argument
  // 1 is the segment size in bytes.
  const AnsiString tail =
      oracle::CFB(GetParam().oracle, key, blocks.substr(b, b), plain.substr(2 * b), 1, true);
  const AnsiString cipher = RunCipher(cls, cmCBCx, key, iv, plain, true);
  EXPECT_EQ(cipher, blocks + tail);
  EXPECT_EQ(RunCipher(cls, cmCBCx, key, iv, cipher, false), plain);
  EXPECT_EQ(RunCipher(cls, cmCBCx, key, iv, cipher, false, false), plain);
}

TEST_P(Modes, CFB8AgreesWithOracle) {
  // Three bytes over a block multiple show that the 8-bit mode has no use for block boundaries.
  const AnsiString plain = Pattern(3 * b + 3, 15);
  const AnsiString expected = oracle::CFB(GetParam().oracle, key, iv, plain, 1, true);
  EXPECT_EQ(RunCipher(cls, cmCFB8, key, iv, plain, true), expected);
  EXPECT_EQ(RunCipher(cls, cmCFB8, key, iv, expected, false, false), plain);
}

TEST_P(Modes, FullBlockCFBAgreesWithOracle) {
  // One block, several blocks, and several with a partial one at the end. The 7 extra bytes are
  // fewer than the smallest block here, 8, so the tail is partial for each class.
  for (std::size_t size : {b, 3 * b, 3 * b + 7}) {
    const AnsiString plain = Pattern(size, 16);
    const AnsiString expected =
        oracle::CFB(GetParam().oracle, key, iv, plain, static_cast<int>(b), true);
    EXPECT_EQ(RunCipher(cls, cmCFBx, key, iv, plain, true), expected) << size;
    EXPECT_EQ(RunCipher(cls, cmCFBx, key, iv, expected, false, false), plain) << size;
  }
}

TEST_P(Modes, FullBlockOFBAgreesWithOracle) {
  for (std::size_t size : {b, 3 * b, 3 * b + 7}) {
    const AnsiString plain = Pattern(size, 17);
    // The oracle takes no direction, because output feedback combines the data with the same key
    // stream both ways.
    const AnsiString expected = oracle::OFB(GetParam().oracle, key, iv, plain);
    EXPECT_EQ(RunCipher(cls, cmOFBx, key, iv, plain, true), expected) << size;
    EXPECT_EQ(RunCipher(cls, cmOFBx, key, iv, expected, false, false), plain) << size;
  }
}

TEST_P(Modes, ECBAgreesWithOracle) {
  // Whole blocks only, as ECB refuses a partial one. The start vector is passed to the cipher but
  // not to the oracle, so the test also shows that it has no influence in this mode.
  const AnsiString plain = Pattern(5 * b, 18);
  const AnsiString expected = oracle::EncryptECB(GetParam().oracle, key, plain);
  for (bool inPlace : {true, false}) {
    EXPECT_EQ(RunCipher(cls, cmECBx, key, iv, plain, true, inPlace), expected);
    EXPECT_EQ(RunCipher(cls, cmECBx, key, iv, expected, false, inPlace), plain);
  }
}

TEST_P(Modes, CTSxAndCFSModesFollowTheirDefinitions) {
  // The single 5 is less than a block, so cmCTSx has no whole block to chain and uses its 8-bit
  // tail from the start vector on.
  for (std::size_t size : {b, 3 * b, 3 * b + 5, std::size_t{5}}) {
    const AnsiString plain = Pattern(size, 19);
    const AnsiString cts = ReferenceCTS(GetParam(), key, iv, plain, true);
    EXPECT_EQ(RunCipher(cls, cmCTSx, key, iv, plain, true), cts) << size;
    // Checks the reference against itself: its decoder must undo its encoder before the two can
    // serve as a measure for the class.
    EXPECT_EQ(ReferenceCTS(GetParam(), key, iv, cts, false), plain) << size;
    EXPECT_EQ(RunCipher(cls, cmCTSx, key, iv, cts, false), plain) << size;
    EXPECT_EQ(RunCipher(cls, cmCTSx, key, iv, cts, false, false), plain) << size;

    const AnsiString cfs = ReferenceCFS(GetParam(), key, iv, plain, true);
    EXPECT_EQ(RunCipher(cls, cmCFSx, key, iv, plain, true), cfs) << size;
    EXPECT_EQ(RunCipher(cls, cmCFSx, key, iv, cfs, false, false), plain) << size;

    const AnsiString cfs8 = Reference8(GetParam(), cmCFS8, key, iv, plain, true);
    EXPECT_EQ(RunCipher(cls, cmCFS8, key, iv, plain, true), cfs8) << size;
    EXPECT_EQ(RunCipher(cls, cmCFS8, key, iv, cfs8, false, false), plain) << size;
    EXPECT_EQ(Reference8(GetParam(), cmCFS8, key, iv, cfs8, false), plain) << size;

    const AnsiString ofb8 = Reference8(GetParam(), cmOFB8, key, iv, plain, true);
    EXPECT_EQ(RunCipher(cls, cmOFB8, key, iv, plain, true), ofb8) << size;
  }
}

TEST_P(Modes, StreamModesFedInPiecesEqualOneCall) {
  const AnsiString plain = Pattern(7 * b + 3, 20);
  // The cuts fall inside blocks, on their edges and across them. With b = 8, the sizes 9, 15 and 3
  // end at 9, 24 and 27: inside the second block, on an edge, and inside the fourth. The 0 in the
  // last list is an empty call in mid-message, which must leave the state unchanged. RunCipher
  // passes what remains in one further call.
  const std::vector<std::vector<std::size_t>> splits = {
      {5, 11, 16}, {1, 1, b - 1, 1, b}, {b, b, 2 * b}, {b + 1, 2 * b - 1, 3}, {3 * b, 0, 7}};
  for (TCipherMode mode : {cmCFBx, cmOFBx, cmCFSx, cmCFB8, cmOFB8, cmCFS8})
    for (bool encode : {true, false}) {
      // Decoding bytes that were never encoded is fine here: the result has no meaning, but it
      // must not depend on how the calls are divided.
      const AnsiString whole = RunCipher(cls, mode, key, iv, plain, encode);
      for (const auto& pieces : splits)
        EXPECT_EQ(RunCipher(cls, mode, key, iv, plain, encode, true, pieces), whole)
            << "mode " << int(mode) << (encode ? " encode" : " decode");
    }
}

TEST_P(Modes, BlockModesFedInWholeBlocksEqualOneCall) {
  const AnsiString plain = Pattern(6 * b + 3, 21);  // the last call ends with a partial block
  // These modes treat a partial block as the end of the message, so the pieces are multiples of b.
  // The pieces b, 2b and b leave 2b + 3 bytes, and only that last call ends with a partial block.
  for (TCipherMode mode : {cmCBCx, cmCTSx})
    for (bool encode : {true, false}) {
      const AnsiString whole = RunCipher(cls, mode, key, iv, plain, encode);
      EXPECT_EQ(RunCipher(cls, mode, key, iv, plain, encode, true, {b, 2 * b, b}), whole)
          << int(mode);
    }
  // ECB is tested without the 3 extra bytes, which it would refuse.
  const AnsiString blocks = plain.substr(0, 6 * b);
  EXPECT_EQ(RunCipher(cls, cmECBx, key, iv, blocks, true, true, {b, 3 * b}),
            RunCipher(cls, cmECBx, key, iv, blocks, true));
}

TEST_P(Modes, OutputFeedbackEncodesAndDecodesAlike) {
  const AnsiString data = Pattern(3 * b + 1, 22);
  for (TCipherMode mode : {cmOFB8, cmOFBx})
    EXPECT_EQ(RunCipher(cls, mode, key, iv, data, true), RunCipher(cls, mode, key, iv, data, false));
}

TEST_P(Modes, DerivedAndShortInitVectors) {
  // Encoding zeros gives the key stream itself, so the comparison shows directly which start
  // vector was used.
  const AnsiString zeros(2 * b, '\0');
  // No init vector: the start vector is a block of filler bytes enciphered once,
  // and OFB's first key stream block enciphers it again.
  const AnsiString start = E(GetParam(), key, AnsiString(b, '\xFF'));
  EXPECT_EQ(RunCipher(cls, cmOFBx, key, "", zeros, true),
            oracle::OFB(GetParam().oracle, key, start, zeros));
  // A shorter init vector is completed with filler bytes.
  const AnsiString shortIv = iv.substr(0, b / 2);
  // The completed vector is used as it stands. Unlike the vector derived when none is given, it is
  // not enciphered beforehand.
  EXPECT_EQ(RunCipher(cls, cmOFBx, key, shortIv, zeros, true),
            oracle::OFB(GetParam().oracle, key, shortIv + AnsiString(b - b / 2, '\xFF'), zeros));
  // Another filler byte gives another start vector.
  std::unique_ptr<TCRXCipher> cipher = cls.Create();
  cipher->SetMode(cmOFBx);
  // This overload takes pointers and lengths; a null vector of length 0 asks for the derived start
  // vector, now from filler byte 0.
  cipher->Setup(key.data(), static_cast<Integer>(key.size()), nullptr, 0, 0x00);
  AnsiString out = zeros;
  cipher->Encode(out.data(), out.data(), static_cast<Integer>(out.size()));
  EXPECT_EQ(out, oracle::OFB(GetParam().oracle, key, E(GetParam(), key, AnsiString(b, '\0')), zeros));
}

TEST_P(Modes, ResetStartsTheNextMessageFromTheStartVector) {
  const AnsiString plain = Pattern(2 * b + 3, 23);
  // The list leaves out cmECBx, because the 3 bytes after the second block would be refused there.
  for (TCipherMode mode : {cmCTSx, cmCBCx, cmCFB8, cmCFBx, cmOFB8, cmOFBx, cmCFS8, cmCFSx}) {
    std::unique_ptr<TCRXCipher> cipher = cls.Create();
    cipher->SetMode(mode);
    cipher->Setup(key, iv, 0xFF);
    AnsiString first = plain, second = plain;
    cipher->Encode(first.data(), first.data(), static_cast<Integer>(first.size()));
    // Puts the feedback back to the start vector. Had it kept the value reached at the end of
    // encoding, decoding would start from the wrong vector and not give the plaintext.
    cipher->Reset();
    EXPECT_EQ(cipher->State(), csFinished);
    cipher->Decode(first.data(), second.data(), static_cast<Integer>(first.size()));
    EXPECT_EQ(second, plain) << int(mode);
  }
}

INSTANTIATE_TEST_SUITE_P(Ciphers, Modes, ::testing::ValuesIn(Standards()),
                         [](const auto& info) {
                           // Builds names such as Blowfish448 from a 56-byte key. GoogleTest
                           // requires the names within a suite to be unique, and classes listed
                           // with several key sizes differ only in this number.
                           return ShortClassName(info.param.cls) +
                                  std::to_string(info.param.keySize * 8);
                         });

TEST(CipherTraits, TableOfTheTenClasses) {
  struct Row {
    const TCRXCipherClass* cls;
    const char* name;
    // Sizes are in bytes. For the DES family the schedule grows by 256 for each 8 bytes of key: 8
    // gives 256, 16 gives 512 and 24 gives 768. The wide forms keep the key and schedule sizes of
    // their narrow counterparts and differ in block and buffer size.
    TCipherTraits traits;
  } rows[] = {
      {&TCipher_Blowfish::Class(), "TCipher_Blowfish", {56, 8, 8, 4168}},
      {&TCipher_Twofish::Class(), "TCipher_Twofish", {32, 16, 16, 4256}},
      {&TCipher_Rijndael::Class(), "TCipher_Rijndael", {32, 16, 16, 480}},
      {&TCipher_Square::Class(), "TCipher_Square", {16, 16, 16, 288}},
      {&TCipher_1DES::Class(), "TCipher_1DES", {8, 8, 8, 256}},
      {&TCipher_2DES::Class(), "TCipher_2DES", {16, 8, 8, 512}},
      {&TCipher_3DES::Class(), "TCipher_3DES", {24, 8, 8, 768}},
      {&TCipher_2DDES::Class(), "TCipher_2DDES", {16, 16, 16, 512}},
      {&TCipher_3DDES::Class(), "TCipher_3DDES", {24, 16, 16, 768}},
      {&TCipher_3TDES::Class(), "TCipher_3TDES", {24, 24, 24, 768}},
  };
  for (const Row& r : rows) {
    const TCipherTraits& t = r.cls->Traits();
    EXPECT_STREQ(r.cls->ClassName(), r.name);
    EXPECT_EQ(t.KeyLimit, r.traits.KeyLimit) << r.name;
    EXPECT_EQ(t.BlockSize, r.traits.BlockSize) << r.name;
    EXPECT_EQ(t.BufferSize, r.traits.BufferSize) << r.name;
    EXPECT_EQ(t.ScheduleSize, r.traits.ScheduleSize) << r.name;
    // The virtual constructor makes an instance of exactly that class.
    std::unique_ptr<TCRXCipher> cipher = r.cls->Create();
    // Compares addresses, not names: the instance must refer to the very class object that created
    // it.
    EXPECT_EQ(&cipher->ClassType(), r.cls);
    EXPECT_EQ(cipher->BufferSize(), r.traits.BufferSize);
    EXPECT_EQ(cipher->State(), csFresh);
  }
  EXPECT_EQ(ShortClassName(&TCipher_Blowfish::Class()), "Blowfish");
}

// Frozen answers of every mode, partial final blocks included: stored data
// depends on them bit for bit.
TEST(CipherModes, KnownAnswers) {
  struct Case {
    const TCRXCipherClass* cls;
    TCipherMode mode;
    // Lowercase hex, 70 digits for 35 bytes. Some rows of a class share their first block: cmCTSx
    // and cmCBCx both start with E(P xor F), while cmCFBx, cmOFBx and cmCFSx start with P xor
    // E(F). They part at the second block, where the feedback differs.
    const char* cipher;
  } cases[] = {
      {&TCipher_Rijndael::Class(), cmCTSx, "28c1ac364f5d2b9e46410e4cb0fb4f1e060df2ecf62cdd332e32e7ab945cdbff79e309"},
      {&TCipher_Rijndael::Class(), cmCBCx, "28c1ac364f5d2b9e46410e4cb0fb4f1ed05bf6b971a5273667509b525f278e4b817204"},
      {&TCipher_Rijndael::Class(), cmCFB8, "afff9188960002741da3a870e405ff05bcd0f14a5729227c83ee1d6385c0375b94185a"},
      {&TCipher_Rijndael::Class(), cmCFBx, "afc370dc1fd60e83446153aab683a7113f0250ddd3f27bbd18410d211f72751bef5248"},
      {&TCipher_Rijndael::Class(), cmOFB8, "afb093e20d69c529c1823c57d33a97a240dabe774f6151c9ae3e267941929a083def15"},
      {&TCipher_Rijndael::Class(), cmOFBx, "afc370dc1fd60e83446153aab683a71157cbf2b02ba7dffaa258cc223ecfde08e745a2"},
      {&TCipher_Rijndael::Class(), cmCFS8, "af642bc578e31e3b8693eab11719ea98f485ef2be691e9a776f86245497cb866e7d005"},
      {&TCipher_Rijndael::Class(), cmCFSx, "afc370dc1fd60e83446153aab683a7119b8daf5000f00af56544955ce5d51126f04073"},
      {&TCipher_3TDES::Class(), cmCTSx, "8a991a96b0de219a5fc374b814e08e98a981178c42fa463a0716a4fedbdf9d420f3b3c"},
      {&TCipher_3TDES::Class(), cmCBCx, "8a991a96b0de219a5fc374b814e08e98a981178c42fa463a6a79013c255c56b1e11850"},
      {&TCipher_3TDES::Class(), cmCFSx, "7ccda7167c16dbe39d66c8e37e8c0b87e257cba73ccf3172150d28e254ccda0d8b7a39"},
      {&TCipher_3TDES::Class(), cmCFS8, "7c6cd9b981bfe5b7d40abbf840e6cee9ba9bdd2734fd03443f054c79f41f9b925367cc"},
      {&TCipher_2DES::Class(), cmCTSx, "1e8df0acab051acf903c808d8241d9446744e7a1675f9f661af0078851e7f3b7262ac5"},
      {&TCipher_2DES::Class(), cmCFSx, "929936def3e4ba081e02728bd809aa7598e5425b68569d8415f0f12049789e2bbd2789"},
  };
  // 35 bytes: whole blocks and a partial one for every class; a key long enough for each;
  // no init vector, so the start vector is derived from the filler bytes.
  const AnsiString key = Hex("000102030405060708090a0b0c0d0e0f1011121314151617");
  // The length 35 is 2 * 16 + 3 for Rijndael, 24 + 11 for 3TDES and 4 * 8 + 3 for 2DES, so a tail
  // is left in each case.
  const AnsiString plain = "The quick brown fox jumps over lazy";
  for (const Case& c : cases) {
    const AnsiString cipher = RunCipher(*c.cls, c.mode, key, "", plain, true);
    EXPECT_EQ(ToHex(cipher), c.cipher) << c.cls->ClassName() << " mode " << int(c.mode);
    EXPECT_EQ(RunCipher(*c.cls, c.mode, key, "", cipher, false), plain)
        << c.cls->ClassName() << " mode " << int(c.mode);
  }
}

// ---- state machine --------------------------------------------------------------

namespace {

// A Rijndael cipher owned by the caller, set up but not yet used. Tests that compute an expected
// result through RunCipher repeat the key Pattern(16), the empty vector and the filler 0xFF, so a
// change here has to be made there too.
std::unique_ptr<TCRXCipher> ReadyCipher(TCipherMode mode) {
  std::unique_ptr<TCRXCipher> cipher = TCipher_Rijndael::Class().Create();
  cipher->SetMode(mode);
  cipher->Setup(Pattern(16), "", 0xFF);
  return cipher;
}

// Returns the message of an ECRXException, or a fixed text when the action succeeds, so that one
// comparison checks both that it failed and why. Exceptions of another type pass through and fail
// the test.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ECRXException& e) {
    return e.Message();
  }
  return "(no error)";
}

// Given once a partial block has ended the message; kBadState is given when no key is set or when
// the call goes against the current direction.
const char* const kPadded = "Cipher has already been padded, cannot process message";
const char* const kBadState = "Cipher is not in valid state for this action";

}  // namespace

TEST(CipherState, CreateIsFreshInCTSAndRefusesWork) {
  std::unique_ptr<TCRXCipher> cipher = TCipher_Rijndael::Class().Create();
  EXPECT_EQ(cipher->State(), csFresh);
  EXPECT_EQ(cipher->Mode(), cmCTSx);
  EXPECT_EQ(cipher->BufferSize(), 16);
  Byte buf[16] = {};
  EXPECT_EQ(ErrorOf([&] { cipher->Encode(buf, buf, 16); }), kBadState);
  EXPECT_EQ(ErrorOf([&] { cipher->Decode(buf, buf, 16); }), kBadState);
  cipher->Reset();  // nothing to finish without a key
  EXPECT_EQ(cipher->State(), csFresh);
  EXPECT_EQ(ErrorOf([&] { cipher->Encode(buf, buf, 16); }), kBadState);
}

TEST(CipherState, DirectionIsFixedUntilReset) {
  auto cipher = ReadyCipher(cmCFBx);
  EXPECT_EQ(cipher->State(), csReady);
  Byte buf[20] = {};
  // The 20 bytes are one block and 4 more. In a stream mode a partial block does not end the
  // message, so the state remains csEncoding and not csPadded.
  cipher->Encode(buf, buf, 20);
  EXPECT_EQ(cipher->State(), csEncoding);
  EXPECT_EQ(ErrorOf([&] { cipher->Decode(buf, buf, 20); }), kBadState);
  EXPECT_EQ(cipher->State(), csEncoding);
  cipher->Reset();
  // After a reset the direction is open again, and the first call fixes it.
  cipher->Decode(buf, buf, 20);
  EXPECT_EQ(cipher->State(), csDecoding);
  EXPECT_EQ(ErrorOf([&] { cipher->Encode(buf, buf, 20); }), kBadState);
}

TEST(CipherState, PartialBlockPadsCBCAndCTS) {
  for (TCipherMode mode : {cmCBCx, cmCTSx}) {
    auto cipher = ReadyCipher(mode);
    Byte buf[20] = {};
    cipher->Encode(buf, buf, 20);  // one whole block, 4 bytes by the 8-bit fallback
    EXPECT_EQ(cipher->State(), csPadded);
    // Even a whole block is refused now, in either direction, until Reset.
    EXPECT_EQ(ErrorOf([&] { cipher->Encode(buf, buf, 16); }), kPadded);
    EXPECT_EQ(ErrorOf([&] { cipher->Decode(buf, buf, 16); }), kPadded);
    EXPECT_EQ(cipher->State(), csPadded);
    cipher->Reset();
    EXPECT_NO_THROW(cipher->Encode(buf, buf, 16));
  }
}

TEST(CipherState, ECBRefusesAPartialBlockAfterTheWholeOnes) {
  auto cipher = ReadyCipher(cmECBx);
  const AnsiString plain = Pattern(40, 5);
  AnsiString work = plain;
  // Of the 40 bytes, 32 form two blocks; the 8 in the message is the remainder, not the full
  // length. The error comes after the whole blocks have been enciphered in the caller's buffer, as
  // the checks below show.
  EXPECT_EQ(ErrorOf([&] { cipher->Encode(work.data(), work.data(), 40); }),
            "Message length for 8 must be a multiple of 16 bytes");
  EXPECT_EQ(cipher->State(), csPadded);
  EXPECT_EQ(work.substr(0, 32), RunCipher(TCipher_Rijndael::Class(), cmECBx, Pattern(16), "",
                                          plain.substr(0, 32), true));
  EXPECT_EQ(work.substr(32), plain.substr(32));
  EXPECT_EQ(ErrorOf([&] { cipher->Encode(work.data(), work.data(), 16); }), kPadded);
}

TEST(CipherState, ChangingTheModeMidMessageResets) {
  auto cipher = ReadyCipher(cmCFBx);
  Byte buf[16] = {};
  cipher->Encode(buf, buf, 5);
  cipher->SetMode(cmCFBx);  // unchanged: no reset
  EXPECT_EQ(cipher->State(), csEncoding);
  cipher->SetMode(cmOFBx);
  EXPECT_EQ(cipher->State(), csFinished);
  EXPECT_EQ(cipher->Mode(), cmOFBx);
  // The message began with Encode, so this Decode is accepted only because the change of mode
  // ended it.
  EXPECT_NO_THROW(cipher->Decode(buf, buf, 16));
  cipher->Reset();
  cipher->Reset();  // a second reset does nothing
  EXPECT_EQ(cipher->State(), csFinished);
}

TEST(CipherState, WipeReturnsToFresh) {
  auto cipher = ReadyCipher(cmOFB8);
  cipher->Wipe();
  EXPECT_EQ(cipher->State(), csFresh);
  Byte buf[4] = {};
  EXPECT_EQ(ErrorOf([&] { cipher->Encode(buf, buf, 4); }), kBadState);
}

TEST(CipherState, InitVectorLongerThanTheBufferIsRefused) {
  auto cipher = ReadyCipher(cmCBCx);
  const AnsiString plain = Pattern(32, 9);
  // Computed on a separate cipher with the settings of ReadyCipher, to prove below that the old
  // key and start vector are still in force.
  const AnsiString expected =
      RunCipher(TCipher_Rijndael::Class(), cmCBCx, Pattern(16), "", plain, true);
  EXPECT_EQ(ErrorOf([&] { cipher->Setup(Pattern(16), Pattern(17), 0xFF); }),
            "Init vector must not be longer than 16 bytes");
  // The refused setup changed nothing: the cipher still runs on its old key.
  EXPECT_EQ(cipher->State(), csReady);
  AnsiString work = plain;
  cipher->Encode(work.data(), work.data(), 32);
  EXPECT_EQ(work, expected);
  // A vector of exactly 16 bytes, the buffer size, is the longest accepted.
  EXPECT_NO_THROW(cipher->Setup(Pattern(16), Pattern(16), 0xFF));
}
