// SHA-1 against FIPS 180-1's examples and the oracle, and its life cycle.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "CipherSupport.h"
#include "crypto/PXC_sha1.h"

namespace {

// Hashes the pieces in order as one message. An empty list goes straight from Init to Final and
// gives the digest of the empty message.
AnsiString Digest(const std::vector<AnsiString>& pieces) {
  TPXC_sha1 hash;
  hash.Init();
  for (const AnsiString& piece : pieces) hash.UpdateString(piece);
  AnsiString digest(20, '\0');
  hash.Final(digest.data());
  return digest;
}

// Gives the message of an EPXC_hash, or a text that matches no expected message if nothing was
// raised. Another kind of exception passes through and fails the test.
std::string Raised(const std::function<void()>& f) {
  try {
    f();
  } catch (const EPXC_hash& e) {
    return e.Message();
  }
  return "(nothing raised)";
}

}  // namespace

TEST(SHA1, Fips1801Examples) {
  EXPECT_EQ(ToHex(Digest({"abc"})), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(ToHex(Digest({"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"})),
            "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
  EXPECT_EQ(ToHex(Digest({AnsiString(1000000, 'a')})), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
  // The same million bytes in pieces of 1000. As 1000 is 15 * 64 + 40, the pieces end at changing
  // places within the 64-byte block.
  EXPECT_EQ(ToHex(Digest(std::vector<AnsiString>(1000, AnsiString(1000, 'a')))),
            "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
  EXPECT_EQ(ToHex(Digest({})), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(SHA1, LengthsAroundTheBlockEnd) {
  // Padding takes at least 9 bytes, a marker and an 8-byte length. 55 + 9 just fills one block and
  // 56 needs a second; 119 and 120 are the same edge one block later.
  for (std::size_t n : {1, 55, 56, 57, 63, 64, 65, 119, 120, 128, 1000}) {
    const AnsiString message = Pattern(n, static_cast<unsigned>(n));
    EXPECT_EQ(ToHex(Digest({message})), ToHex(oracle::SHA1(message))) << n;
  }
}

TEST(SHA1, PiecesEqualTheWhole) {
  std::mt19937 random(1801);
  for (int round = 0; round < 100; ++round) {
    const AnsiString message = Pattern(random() % 300, static_cast<unsigned>(round));
    std::vector<AnsiString> pieces;
    for (std::size_t at = 0; at < message.size();) {
      // The draw can be 0, which adds an empty piece and leaves at where it was, so empty updates
      // in mid-message are covered too.
      const std::size_t n = std::min<std::size_t>(random() % 80, message.size() - at);
      pieces.push_back(message.substr(at, n));
      at += n;
    }
    ASSERT_EQ(Digest(pieces), oracle::SHA1(message)) << message.size();
  }
}

TEST(SHA1, LifeCycle) {
  TPXC_sha1 hash;
  Byte digest[32];
  // Before Init, Update and Final raise and change nothing.
  std::memset(digest, 0xFF, sizeof(digest));
  EXPECT_EQ(Raised([&] { hash.Update("x", 1); }), "Hash not initialized");
  EXPECT_EQ(Raised([&] { hash.Final(digest); }), "Hash not initialized");
  EXPECT_EQ(digest[0], 0xFF);
  // Final writes 20 bytes; the rest of the caller's buffer keeps its value.
  hash.Init();
  hash.UpdateString("password");
  hash.Final(digest);
  EXPECT_EQ(AnsiString(reinterpret_cast<char*>(digest), 20), oracle::SHA1("password"));
  for (int i = 20; i < 32; ++i) EXPECT_EQ(digest[i], 0xFF) << i;
  // Final ends the digest: a second one raises.
  EXPECT_FALSE(hash.Initialized());
  EXPECT_EQ(Raised([&] { hash.Final(digest); }), "Hash not initialized");
  // Init starts over, whatever was hashed before.
  hash.Init();
  // Left unfinished on purpose: the second Init must drop these bytes, or the digest of "abc"
  // below would not come out.
  hash.UpdateString("garbage");
  hash.Init();
  hash.UpdateString("");
  hash.Update("abc", 3);
  hash.Update(nullptr, 0);
  hash.Final(digest);
  EXPECT_EQ(ToHex(AnsiString(reinterpret_cast<char*>(digest), 20)),
            "a9993e364706816aba3e25717850c26c9cd0d89d");
  hash.Init();
  // Wipe also ends the digest, so the Update after it raises as it does before Init.
  hash.Wipe();
  EXPECT_THROW(hash.Update("x", 1), EPXC_hash);
}
