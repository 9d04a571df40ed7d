// The stream operations: 8192-byte requests, short reads, and how the pieces
// meet the chaining state and RC4's restarting indices.
#include <gtest/gtest.h>

#include <cstring>

#include "CipherSupport.h"
#include "crypto/PXC_blowfish.h"
#include "crypto/PXC_rc4.h"
#include "crypto/PXC_rijndael.h"
#include "platform/rtl/Streams.h"

namespace {

// Serves its bytes and records every request; a read gives at most the next
// entry of Limits (the rest of the requests are filled).
class TCountingStream : public TStream {
public:
  explicit TCountingStream(AnsiString data, std::vector<Integer> limits = {})
      : FData(std::move(data)), FLimits(std::move(limits)) {}

  Integer Read(void* Buffer, Integer Count) override {
    Requests.push_back(Count);
    Integer n = std::min<Integer>(Count, static_cast<Integer>(FData.size() - FPosition));
    if (FNext < FLimits.size()) n = std::min(n, FLimits[FNext++]);
    std::memcpy(Buffer, FData.data() + FPosition, static_cast<std::size_t>(n));
    FPosition += static_cast<std::size_t>(n);
    return n;
  }
  Integer Write(const void*, Integer) override { return 0; }
  Int64 Seek(Int64, Word) override { return static_cast<Int64>(FPosition); }
  void SetSize(Int64) override {}

  std::vector<Integer> Requests;

private:
  AnsiString FData;
  std::vector<Integer> FLimits;
  std::size_t FNext = 0;
  std::size_t FPosition = 0;
};

// Takes at most Room bytes in all.
class TFullStream : public TMemoryStream {
public:
  explicit TFullStream(Integer room) : FRoom(room) {}
  Integer Write(const void* Buffer, Integer Count) override {
    const Integer n = std::min(Count, FRoom);
    FRoom -= n;
    return TMemoryStream::Write(Buffer, n);
  }

private:
  Integer FRoom;
};

AnsiString Content(TMemoryStream& stream) {
  return AnsiString(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
}


}  // namespace

TEST(Streams, RequestsArePiecesOf8192AndTheRest) {
  struct TCase {
    Cardinal Size;
    std::vector<Integer> Requests;
  };
  const TCase cases[] = {{0, {}}, {1, {1}}, {8192, {8192}}, {8193, {8192, 1}},
                         {20000, {8192, 8192, 3616}}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Size);
    TPXC_rijndael cipher;
    InitKey(cipher, Pattern(16, 1));
    TCountingStream in(Pattern(c.Size, 2));
    TMemoryStream out;
    EXPECT_EQ(cipher.EncryptStream(in, out, c.Size), c.Size);
    EXPECT_EQ(in.Requests, c.Requests);
    EXPECT_EQ(out.Size(), static_cast<Int64>(c.Size));
  }
}

TEST(Streams, FilledRequestsEqualOneEncryptOfTheWhole) {
  // 20000 bytes are whole blocks, 20005 end in a CBC tail.
  for (std::size_t size : {std::size_t{20000}, std::size_t{20005}}) {
    SCOPED_TRACE(size);
    const AnsiString plain = Pattern(size, 3);
    TPXC_rijndael cipher;
    InitKey(cipher, Pattern(16, 4));
    TCountingStream in(plain);
    TMemoryStream out;
    cipher.EncryptStream(in, out, static_cast<Cardinal>(size));
    cipher.Reset();
    EXPECT_TRUE(Content(out) == RunPieces(cipher, plain, {size}));
    // And back.
    cipher.Reset();
    TCountingStream encrypted(Content(out));
    TMemoryStream back;
    EXPECT_EQ(cipher.DecryptStream(encrypted, back, static_cast<Cardinal>(size)), size);
    EXPECT_TRUE(Content(back) == plain);
  }
}

TEST(Streams, ShortReadsAreProcessedAndCounted) {
  const AnsiString plain = Pattern(30000, 5);
  TPXC_blowfish cipher;
  InitKey(cipher, Pattern(16, 6));
  // The first request gets 5001 bytes, the second 8192, the third (the rest
  // of 20000) 100.
  TCountingStream in(plain, {5001, 8192, 100});
  TMemoryStream out;
  EXPECT_EQ(cipher.EncryptStream(in, out, 20000), 5001u + 8192u + 100u);
  EXPECT_EQ(in.Requests, (std::vector<Integer>{8192, 8192, 3616}));
  // A short piece ends in a CBC tail and changes what follows it.
  cipher.Reset();
  const AnsiString expected = RunPieces(cipher, plain.substr(0, 13293), {5001, 8192, 100});
  EXPECT_TRUE(Content(out) == expected);
  cipher.Reset();
  EXPECT_TRUE(Content(out) != RunPieces(cipher, plain.substr(0, 13293), {13293}));
  // Reading stops short at the end of the source: every request is still made.
  TCountingStream tiny("abc");
  TMemoryStream small;
  cipher.Reset();
  EXPECT_EQ(cipher.EncryptStream(tiny, small, 10000), 3u);
  EXPECT_EQ(tiny.Requests, (std::vector<Integer>{8192, 1808}));
  EXPECT_EQ(small.Size(), 3);
}

TEST(Streams, Rc4RestartsItsIndicesEvery8192Bytes) {
  const AnsiString plain = Pattern(8193, 7);
  const AnsiString key = Pattern(32, 8);
  TPXC_rc4 rc4;
  InitKey(rc4, key);
  TCountingStream in(plain);
  TMemoryStream out;
  rc4.EncryptStream(in, out, 8193);
  rc4.Reset();
  EXPECT_TRUE(Content(out) == RunPieces(rc4, plain, {8192, 1}));
  rc4.Reset();
  EXPECT_TRUE(Content(out) != RunPieces(rc4, plain, {8193}));
  rc4.Reset();
  TCountingStream encrypted(Content(out));
  TMemoryStream back;
  rc4.DecryptStream(encrypted, back, 8193);
  EXPECT_TRUE(Content(back) == plain);
}

TEST(Streams, AWriteThatFallsShortRaises) {
  TPXC_rijndael cipher;
  InitKey(cipher, Pattern(16, 9));
  TCountingStream in(Pattern(100, 10));
  TFullStream out(60);
  EXPECT_THROW(cipher.EncryptStream(in, out, 100), EWriteError);
}
