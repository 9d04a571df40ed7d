// RC4: the published key stream, its calls restarting the indices, and Reset.
#include <gtest/gtest.h>

#include "CipherSupport.h"
#include "crypto/PXC_rc4.h"

TEST(RC4, Rfc6229FortyBitKey) {
  TPXC_rc4 rc4;
  InitKey(rc4, Hex("0102030405"));
  EXPECT_EQ(ToHex(RunPieces(rc4, AnsiString(32, '\0'), {32})),
            "b2396305f03dc027ccc3524a0a1118a8"
            "6982944f18fc82d589c403a47a0d0919");
}

TEST(RC4, OneCallAgreesWithTheOracleForEveryKeyLength) {
  for (std::size_t length : {1, 5, 16, 32, 100, 256}) {
    SCOPED_TRACE(length);
    const AnsiString key = Pattern(length, static_cast<unsigned>(length));
    TPXC_rc4 rc4;
    InitKey(rc4, key);
    EXPECT_EQ(RunPieces(rc4, AnsiString(3000, '\0'), {3000}), oracle::RC4Stream(key, 3000));
  }
}

TEST(RC4, EachCallRestartsTheIndices) {
  const AnsiString key = Pattern(16, 1), text = "0123456789";
  TPXC_rc4 rc4;
  InitKey(rc4, key);
  const AnsiString once = RunPieces(rc4, text, {10});
  rc4.Reset();
  const AnsiString split = RunPieces(rc4, text, {5, 5});
  EXPECT_NE(split, once);
  // The first call agrees; the second restarts i and j over the state the
  // first call left.
  EXPECT_EQ(split.substr(0, 5), once.substr(0, 5));
  rc4.Reset();
  EXPECT_EQ(RunPieces(rc4, split, {5, 5}, false), text);
  rc4.Reset();
  EXPECT_NE(RunPieces(rc4, split, {10}, false), text);
  // Reset returns to the state right after key set-up.
  rc4.Reset();
  EXPECT_EQ(RunPieces(rc4, text, {10}), once);
  // Size 0 changes nothing.
  rc4.Reset();
  RunPieces(rc4, text, {0});
  EXPECT_EQ(RunPieces(rc4, text, {10}), once);
}
