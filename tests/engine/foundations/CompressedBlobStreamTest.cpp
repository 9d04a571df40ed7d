/*
 * Exercises a stream that cuts a BLOB into separately compressed blocks and stores them in another
 * stream, with the uncompressed mode as a special case. Most tests write through a blob, then
 * inspect the stored bytes or open them again from the descriptor the blob hands back, since block
 * count and plain size live there and not in the stored bytes. The fixture supplies a two-block
 * zlib BLOB, and tests damage or shorten copies of its bytes to see what loading and reading
 * reject. Error cases check the native error number and often the message text as well.
 */
#include "engine/foundations/CompressedBlobStream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>

#include "engine/foundations/Compression.h"
#include "RaisedZDRError.h"
#include "RoomStream.h"

namespace {

// Text-like bytes: compressible, but every block differs.
TBytes Sample(std::size_t n, unsigned seed = 3) {
  // The index wraps at sizeof words - 1 so that the terminating NUL never enters the data.
  static const char words[] = "alpha beta gamma delta epsilon zeta eta theta iota kappa ";
  std::mt19937 gen(seed);
  TBytes b(n);
  // Each index is shifted by 0 to 4 random places, which breaks up exact repeats of the word list.
  // Bytes are drawn in order, so with the same seed a shorter sample is a prefix of a longer one.
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<Byte>(words[(i + gen() % 5) % (sizeof words - 1)]);
  return b;
}

// A block size of 0 leaves the choice to the stream, which then goes by the level; any other size
// used here is kept as given.
TZDRBLOBStreamDescriptor Descriptor(Byte algorithm, Byte level, Integer blockSize = 0, Int64 start = 0) {
  TZDRBLOBStreamDescriptor d;
  d.Algorithm = algorithm;
  d.Level = level;
  d.BlockSize = blockSize;
  d.StartPosition = start;
  return d;
}

TBytes Bytes(TZDRMemoryStream& s) { return TBytes(s.Memory(), s.Memory() + s.Size()); }

// Returns just the bytes that were delivered, so a read past the end shows up as a shorter vector.
// The position is set first, which makes calls independent of where an earlier read or write
// stopped.
TBytes ReadAt(TStream& s, Int64 position, Integer count, Integer* got = nullptr) {
  TBytes b(static_cast<std::size_t>(count));
  s.SetPosition(position);
  const Integer n = s.Read(b.data(), count);
  if (got != nullptr) *got = n;
  // A negative result counts as nothing read; without the max it would turn into a huge size.
  b.resize(static_cast<std::size_t>(std::max(n, 0)));
  return b;
}

// The assertion is fatal for this helper alone: it returns from Put, and the calling test goes on
// with the failure recorded.
void Put(TStream& s, const TBytes& data) {
  ASSERT_EQ(s.Write(data.data(), static_cast<Integer>(data.size())), static_cast<Integer>(data.size()));
}

// Decoded form of the 20 bytes in front of a block: sizes at offsets 0 and 4, the CRC-32 of the
// plain bytes at 8, and at 12 a 64-bit offset. NextOffset counts from the start of its own header,
// not from the start of the stream.
struct TStoredHeader {
  Integer CompressedSize, UncompressedSize;
  Cardinal Crc32;
  Int64 NextOffset;
};

TStoredHeader HeaderAt(const TBytes& stored, std::size_t at) {
  // Assembles a little-endian value byte by byte, so the result does not depend on the host's byte
  // order or alignment.
  auto le = [&](std::size_t o, int n) {
    UInt64 v = 0;
    for (int i = 0; i < n; ++i) v |= UInt64(stored[at + o + i]) << (8 * i);
    return v;
  };
  return {Integer(le(0, 4)), Integer(le(4, 4)), Cardinal(le(8, 4)), Int64(le(12, 8))};
}

Cardinal Crc(const Byte* p, std::size_t n) { return Cardinal(crc32(0, p, uInt(n))); }

// A zlib BLOB of 600 000 bytes at level 1, written in one piece.
class ZlibBlob : public testing::Test {
protected:
  // The third constructor argument is true to start a new BLOB and false to load an existing one;
  // the fourth allows a stream that ends too early. Level 1 gives blocks of 524288 bytes, so the
  // data fill one block and leave 75712 bytes for a second.
  void SetUp() override {
    blob = std::make_unique<TZDRCompressedBLOBStream>(store, Descriptor(ZDRCompression::caZLIB, 1), true, false);
    Put(*blob, data);
  }
  // Opens the stored bytes again with what the owner keeps.
  std::unique_ptr<TZDRCompressedBLOBStream> Reopen(TStream& from, bool allowShort = false) {
    // A copy is passed on, so loading a shortened stream cannot change what the fixture's blob
    // reports.
    TZDRBLOBStreamDescriptor d = blob->Descriptor();
    return std::make_unique<TZDRCompressedBLOBStream>(from, d, false, allowShort);
  }

  // Declaration order matters: blob works on store by reference and, being declared last, is
  // destroyed first.
  const TBytes data = Sample(600000);
  TZDRMemoryStream store;
  std::unique_ptr<TZDRCompressedBLOBStream> blob;
};

TEST(BLOBBlockSizeByLevel, GrowsWithTheLevel) {
  const struct {
    Byte Level;
    Integer Size;
  } cases[] = {{0, 102400}, {1, 524288}, {3, 524288}, {4, 1048576}, {6, 1048576}, {7, 1572864}, {9, 1572864}};
  // The levels sit on both sides of each step, 3 and 4 or 6 and 7, so a shifted boundary shows up.
  // The chosen size must also reach the descriptor, because reopening depends on it.
  for (const auto& c : cases) {
    EXPECT_EQ(BLOBBlockSizeByLevel(c.Level), c.Size) << int(c.Level);
    TZDRMemoryStream store;
    TZDRCompressedBLOBStream blob(store, Descriptor(ZDRCompression::caZLIB, c.Level), true, false);
    EXPECT_EQ(blob.BlockSize, c.Size);
    EXPECT_EQ(blob.Descriptor().BlockSize, c.Size);
  }
  TZDRMemoryStream store;
  TZDRCompressedBLOBStream given(store, Descriptor(ZDRCompression::caZLIB, 9, 4096), true, false);
  // An explicit block size wins over the 1572864 that level 9 would give.
  EXPECT_EQ(given.BlockSize, 4096);
}

TEST_F(ZlibBlob, StoresTwoBlocksBehindTwentyByteHeaders) {
  EXPECT_EQ(blob->Descriptor().BlockCount, 2);
  EXPECT_EQ(blob->Descriptor().UncompressedSize, 600000);
  EXPECT_EQ(blob->Size(), 600000);
  const TBytes stored = Bytes(store);
  const TStoredHeader h0 = HeaderAt(stored, 0);
  EXPECT_EQ(h0.UncompressedSize, 524288);
  EXPECT_EQ(h0.Crc32, Crc(data.data(), 524288));
  // The first header starts at 0, so its relative offset is also the stored position of the second
  // block.
  EXPECT_EQ(h0.NextOffset, 20 + h0.CompressedSize);
  const TStoredHeader h1 = HeaderAt(stored, std::size_t(h0.NextOffset));
  EXPECT_EQ(h1.UncompressedSize, 75712);
  EXPECT_EQ(h1.Crc32, Crc(data.data() + 524288, 75712));
  // The last block carries an offset too: it points just behind its own data, where a further
  // block would begin.
  EXPECT_EQ(h1.NextOffset, 20 + h1.CompressedSize);
  // GetCompressedSize counts the two 20-byte headers, while CompressedSize adds up the compressed
  // data alone. The rate below is the percentage saved, based on the latter.
  EXPECT_EQ(blob->GetCompressedSize(), 40 + h0.CompressedSize + h1.CompressedSize);
  EXPECT_EQ(blob->CompressedSize(), h0.CompressedSize + h1.CompressedSize);
  EXPECT_DOUBLE_EQ(blob->CompressionRate(), (1 - double(blob->CompressedSize()) / 600000) * 100);
  // Each block's bytes are a zlib stream of its plain bytes on their own.
  Integer size = 75712;
  THeapBuffer plain;
  // The size argument goes in as the expected plain length of 75712 and comes back as the length
  // produced.
  ASSERT_TRUE(DecompressBuffer(ZDRCompression::caZLIB, stored.data() + h0.NextOffset + 20, h1.CompressedSize, size, plain));
  EXPECT_EQ(0, std::memcmp(plain.get(), data.data() + 524288, 75712));
  auto again = Reopen(store);
  EXPECT_EQ(again->Size(), 600000);
  EXPECT_EQ(ReadAt(*again, 0, 600000), data);
}

// The second block is not full, so ten more bytes must not start a third one. It is compressed
// again at the same position and its plain size grows from 75712 to 75722.
TEST_F(ZlibBlob, AppendRewritesTheLastBlockInPlace) {
  const Int64 secondAt = blob->BlockPosition(1);
  const TBytes more = Sample(10, 9);
  Put(*blob, more);
  EXPECT_EQ(blob->BlockCount(), 2);
  EXPECT_EQ(blob->Descriptor().BlockCount, 2);
  EXPECT_EQ(blob->Descriptor().UncompressedSize, 600010);
  EXPECT_EQ(blob->BlockPosition(1), secondAt);
  EXPECT_EQ(blob->BlockHeader(1).UncompressedSize, 75722);
  TBytes expected = data;
  expected.insert(expected.end(), more.begin(), more.end());
  // Asking for 700000 bytes also proves that nothing follows the 600010 expected ones.
  EXPECT_EQ(ReadAt(*Reopen(store), 0, 700000), expected);
}

TEST_F(ZlibBlob, ReadsAcrossBlocks) {
  Integer got = 0;
  // The border is at 524288, so this read takes 38 bytes from the first block and 62 from the
  // second.
  EXPECT_EQ(ReadAt(*blob, 524250, 100, &got), TBytes(data.begin() + 524250, data.begin() + 524350));
  EXPECT_EQ(got, 100);
  EXPECT_EQ(blob->Position(), 524350);
  EXPECT_EQ(ReadAt(*blob, 599990, 100, &got).size(), 10u);
  EXPECT_EQ(ReadAt(*blob, 600000, 100, &got).size(), 0u);
  // A target before the start is clamped to 0. An unknown origin, such as 9 below, leaves the
  // position where it was.
  EXPECT_EQ(blob->Seek(-5, soFromBeginning), 0);
  EXPECT_EQ(blob->Seek(-10, soFromEnd), 599990);
  EXPECT_EQ(blob->Seek(4, soFromCurrent), 599994);
  EXPECT_EQ(blob->Seek(4, 9), 599994);
}

// Data can be added at or behind the end, but existing bytes cannot be overwritten: such a write
// returns 0 instead of raising, so callers have to check the count.
TEST_F(ZlibBlob, WritesInsideTheBlobWriteNothing) {
  const TBytes before = Bytes(store);
  blob->SetPosition(10);
  const Byte b = 1;
  EXPECT_EQ(blob->Write(&b, 1), 0);
  EXPECT_EQ(Bytes(store), before);
  EXPECT_EQ(blob->Size(), 600000);
}

TEST_F(ZlibBlob, CutsAndExtends) {
  const Int64 storedLength = store.Size();
  blob->SetPosition(550000);
  // This cut falls exactly on the block border, so no block needs compressing again. The position
  // lay behind the new end and is pulled back to it.
  blob->SetSize(524288);
  EXPECT_EQ(blob->BlockCount(), 1);
  EXPECT_EQ(blob->Descriptor().BlockCount, 1);
  EXPECT_EQ(blob->Descriptor().UncompressedSize, 524288);
  EXPECT_EQ(blob->Position(), 524288);
  EXPECT_EQ(store.Size(), storedLength);  // only the header list was cut
  // A cut inside a block compresses its remaining 1000 bytes again, and here the underlying stream
  // is shortened to end right behind them.
  blob->SetSize(1000);
  EXPECT_EQ(blob->BlockHeader(0).UncompressedSize, 1000);
  EXPECT_EQ(store.Size(), 20 + blob->BlockHeader(0).CompressedSize);
  EXPECT_EQ(blob->GetCompressedSize(), store.Size());
  EXPECT_EQ(ReadAt(*Reopen(store), 0, 5000), TBytes(data.begin(), data.begin() + 1000));
  // Growing appends zeros and leaves the position.
  blob->SetPosition(500);
  // The partly filled first block has to be topped up to 524288 bytes before the other zeros go
  // into a second one.
  blob->SetSize(600000);
  EXPECT_EQ(blob->Position(), 500);
  EXPECT_EQ(blob->BlockCount(), 2);
  TBytes expected(data.begin(), data.begin() + 1000);
  expected.resize(600000, 0);
  EXPECT_EQ(ReadAt(*Reopen(store), 0, 600000), expected);
  blob->SetSize(0);
  EXPECT_EQ(blob->BlockCount(), 0);
  EXPECT_EQ(blob->Size(), 0);
  // After emptying, the next write must start over at stored position 0, not behind the old data.
  Put(*blob, TBytes{1, 2, 3});
  EXPECT_EQ(blob->BlockPosition(0), 0);
  EXPECT_EQ(ReadAt(*Reopen(store), 0, 10), (TBytes{1, 2, 3}));
}

TEST_F(ZlibBlob, ADamagedBlockFailsOnlyTheReadsThatTouchIt) {
  TBytes stored = Bytes(store);
  const std::size_t second = std::size_t(blob->BlockPosition(1));
  // Skipping the 20 header bytes and going to the middle of the data leaves the header valid, so
  // loading succeeds and the damage surfaces when the block is unpacked.
  stored[second + 20 + std::size_t(blob->BlockHeader(1).CompressedSize) / 2] ^= 0x55;
  TZDRMemoryStream damaged;
  Put(damaged, stored);
  auto reopened = Reopen(damaged);
  EXPECT_EQ(ReadAt(*reopened, 1000, 100), TBytes(data.begin() + 1000, data.begin() + 1100));
  reopened->SetPosition(530000);
  Byte b[10];
  try {
    reopened->Read(b, 10);
    ADD_FAILURE() << "reading the damaged block raised nothing";
  } catch (const EZDRException& e) {
    // Which of the three errors comes up depends on how the damage shows itself during unpacking,
    // so any of them is accepted.
    EXPECT_TRUE(e.NativeError == 10087 || e.NativeError == 10088 || e.NativeError == 10089) << e.Message();
  }
  // The failed read must not spoil the stream: bytes 524200 to 524209 lie in the intact first
  // block and still come out.
  EXPECT_EQ(ReadAt(*reopened, 524200, 10), TBytes(data.begin() + 524200, data.begin() + 524210));
}

TEST_F(ZlibBlob, StoredHeadersAreCheckedWhenLoaded) {
  const TBytes stored = Bytes(store);
  const std::size_t second = std::size_t(blob->BlockPosition(1));
  // Returns a copy of the stored bytes with one little-endian field replaced, so each case differs
  // from a valid stream in a single header field.
  auto with = [&](std::size_t at, int width, UInt64 value) {
    TBytes b = stored;
    for (int i = 0; i < width; ++i) b[at + i] = Byte(value >> (8 * i));
    return b;
  };
  const Integer c0 = blob->BlockHeader(0).CompressedSize;
  const struct {
    const char* What;
    TBytes Bytes;
  } cases[] = {
      {"first block one byte short", with(4, 4, 524287)},
      {"first block one byte long", with(4, 4, 524289)},
      {"last block empty", with(second + 4, 4, 0)},
      {"last block past the block size", with(second + 4, 4, 524289)},
      {"huge compressed size", with(0, 4, 0x7FFFFFFF)},
      {"negative compressed size", with(0, 4, 0xFFFFFFF0)},
      {"no compressed bytes", with(0, 4, 0)},
      {"compressed size past the end", with(second, 4, 1000000)},
      {"next offset not behind the data", with(12, 8, UInt64(20 + c0 + 1))},
      {"negative next offset", with(12, 8, UInt64(-20))},
  };
  // The cases spell out the rules for loading: a block before the last holds exactly 524288 plain
  // bytes, the last one 1 to 524288, the compressed size is positive and fits the stream, and the
  // offset equals 20 plus the compressed size.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TZDRMemoryStream damaged;
    Put(damaged, c.Bytes);
    damaged.SetPosition(0);
    const AnsiString message = RaisedZDRError([&] { Reopen(damaged); }, 10087);
    // Just the beginning is compared, because the sizes that follow differ from case to case.
    EXPECT_EQ(message.rfind("Decompress buffer failed. CompAlg = 1, InSize = ", 0), 0u) << message;
  }
}

TEST_F(ZlibBlob, MissingHeadersRaiseUnlessAShortStreamIsAllowed) {
  TBytes stored = Bytes(store);
  TZDRMemoryStream cut;
  // Keeps the first block whole and 10 of the second header's 20 bytes, so the strict load asks
  // for BlockPosition(1) + 20 bytes.
  Put(cut, TBytes(stored.begin(), stored.begin() + std::ptrdiff_t(blob->BlockPosition(1)) + 10));
  cut.SetPosition(0);
  const Int64 cutSize = cut.Size();
  EXPECT_EQ(RaisedZDRError([&] { Reopen(cut); }, 10082),
            "Stream size = " + std::to_string(cutSize) + " too small. Should be at least = " +
                std::to_string(blob->BlockPosition(1) + 20) + " - Native error: 10082");
  cut.SetPosition(0);
  auto shortBlob = Reopen(cut, true);
  // The descriptor passed in says two blocks; the tolerant load lowers the count and the size to
  // what is complete.
  EXPECT_EQ(shortBlob->Descriptor().BlockCount, 1);
  EXPECT_EQ(shortBlob->Size(), 524288);
  EXPECT_EQ(ReadAt(*shortBlob, 0, 524288), TBytes(data.begin(), data.begin() + 524288));
  // A last block whose bytes are cut off ends a short stream too.
  TZDRMemoryStream cutData;
  Put(cutData, TBytes(stored.begin(), stored.end() - 1));
  cutData.SetPosition(0);
  EXPECT_EQ(Reopen(cutData, true)->Descriptor().BlockCount, 1);
  cutData.SetPosition(0);
  // Here the second header is whole and just its data lack a byte, so the strict load reports
  // 10087 rather than the 10082 for a missing header.
  RaisedZDRError([&] { Reopen(cutData); }, 10087);
}

TEST(TZDRCompressedBLOBStream, AWriteBeyondTheEndFillsTheGapWithZeros) {
  TZDRMemoryStream store;
  TZDRCompressedBLOBStream blob(store, Descriptor(ZDRCompression::caZLIB, 6, 4096), true, false);
  const TBytes head = Sample(1000);
  Put(blob, head);
  EXPECT_EQ(blob.Seek(2000, soFromBeginning), 2000);
  const Byte one = 0x77;
  // The write returns 1, not 1001: the 1000 zeros for positions 1000 to 1999 are not counted,
  // though they do enter the size.
  EXPECT_EQ(blob.Write(&one, 1), 1);
  EXPECT_EQ(blob.Size(), 2001);
  EXPECT_EQ(blob.Position(), 2001);
  TBytes expected = head;
  expected.resize(2000, 0);
  expected.push_back(0x77);
  EXPECT_EQ(ReadAt(blob, 0, 3000), expected);
}

TEST(TZDRCompressedBLOBStream, EveryAlgorithmRoundTripsAcrossSmallBlocks) {
  const TBytes data = Sample(25000, 5);
  for (Byte algorithm : {ZDRCompression::caZLIB, ZDRCompression::caBZIP, ZDRCompression::caPPM}) {
    SCOPED_TRACE(int(algorithm));
    TZDRTemporaryStream store;
    TZDRBLOBStreamDescriptor d = Descriptor(algorithm, 2, 4000);
    TZDRCompressedBLOBStream blob(store, d, true, false);
    // In pieces that straddle the block borders.
    for (std::size_t at = 0; at < data.size(); at += 3000)
      Put(blob, TBytes(data.begin() + std::ptrdiff_t(at), data.begin() + std::ptrdiff_t(std::min(at + 3000, data.size()))));
    // 25000 bytes in blocks of 4000 make six full blocks and one of 1000. The pieces of 3000 force
    // partly filled blocks to be completed, as when the second piece crosses 4000.
    EXPECT_EQ(blob.BlockCount(), 7);
    EXPECT_LT(blob.CompressedSize(), 25000);
    EXPECT_GT(blob.CompressionRate(), 0);
    TZDRCompressedBLOBStream again(store, blob.Descriptor(), false, false);
    EXPECT_EQ(ReadAt(again, 0, 30000), data);
    EXPECT_EQ(ReadAt(again, 3990, 20), TBytes(data.begin() + 3990, data.begin() + 4010));
  }
}

TEST(TZDRCompressedBLOBStream, CompressionFailuresRaise10085) {
  TZDRMemoryStream store;
  TZDRCompressedBLOBStream blob(store, Descriptor(ZDRCompression::caZLIB, 10, 1000), true, false);
  const TBytes data = Sample(100);
  // The constructor accepts level 10, and the failure comes with the first write. Nothing may be
  // recorded for it, so size and block count stay 0.
  EXPECT_EQ(RaisedZDRError([&] { blob.Write(data.data(), 100); }, 10085),
            "Compress buffer failed. CompAlg = 1, CompMode = 10, InSize = 100, OutSize = 0 - Native error: 10085");
  EXPECT_EQ(blob.Size(), 0);
  EXPECT_EQ(blob.BlockCount(), 0);
}

TEST(TZDRCompressedBLOBStream, UncompressedBlobsSitAtTheirStartPosition) {
  TZDRMemoryStream store;
  const TBytes prefix(20, 0xCC);
  Put(store, prefix);
  const TBytes data = Sample(100);
  TZDRBLOBStreamDescriptor d = Descriptor(ZDRCompression::caNone, 0, 0, 20);
  {
    TZDRCompressedBLOBStream blob(store, d, true, false);
    Put(blob, data);
    EXPECT_EQ(blob.Size(), 100);
    EXPECT_EQ(blob.Position(), 100);
    // The figure includes the 20 bytes in front of the BLOB. No block headers are added: the data
    // follow the prefix directly.
    EXPECT_EQ(blob.GetCompressedSize(), 120);
    EXPECT_EQ(blob.Descriptor().UncompressedSize, 100);
    EXPECT_EQ(blob.CompressionRate(), 0);
    // Taken after the write, so that the reopening below knows the plain size of 100.
    d = blob.Descriptor();
  }
  TBytes expected = prefix;
  expected.insert(expected.end(), data.begin(), data.end());
  EXPECT_EQ(Bytes(store), expected);
  {
    TZDRCompressedBLOBStream blob(store, d, false, false);
    EXPECT_EQ(ReadAt(blob, 10, 20), TBytes(data.begin() + 10, data.begin() + 30));
    EXPECT_EQ(blob.Position(), 30);
    blob.SetSize(50);
    EXPECT_EQ(blob.Position(), 30);
    // The 20 prefix bytes survive the cut, leaving 20 + 50.
    EXPECT_EQ(store.Size(), 70);
  }
  TZDRBLOBStreamDescriptor tooLong = d;
  // One byte more than is stored: 20 + 51 = 71 against a stream of 70.
  tooLong.UncompressedSize = 51;
  EXPECT_EQ(RaisedZDRError([&] { TZDRCompressedBLOBStream blob(store, tooLong, false, false); }, 10081),
            "Stream size = 70 too small. Should be at least = 71 - Native error: 10081");
  TZDRCompressedBLOBStream tolerated(store, tooLong, false, true);
  // When short streams are tolerated, the size still comes from the descriptor, although just 50
  // bytes exist.
  EXPECT_EQ(tolerated.Size(), 51);
}

TEST(TZDRCompressedBLOBStream, AStartPositionOutOfReachRaises10103) {
  TRoomStream room(10);
  // The start position is applied in the constructor, so the error comes before any data are
  // written.
  EXPECT_EQ(RaisedZDRError([&] { TZDRCompressedBLOBStream blob(room, Descriptor(ZDRCompression::caZLIB, 1, 0, 50), true, false); },
                           10103),
            "Cannot set stream position to 50. Position = 0, Size = 0 - Native error: 10103");
}

TEST(TZDRCompressedBLOBStream, AShortUnderlyingStreamFailsTheWriteAndKeepsTheBlob) {
  TRoomStream room(300);
  TZDRCompressedBLOBStream blob(room, Descriptor(ZDRCompression::caZLIB, 1, 1000), true, false);
  const TBytes small = Sample(100);
  Put(blob, small);
  const TBytes big = Sample(5000, 11);
  try {
    // The first step of this write extends the existing 100-byte block, so a failure there could
    // cost the old data too. The checks below demand that size, descriptor, block count and
    // content all return to the state before the call.
    blob.Write(big.data(), 5000);
    ADD_FAILURE() << "the write into a full stream raised nothing";
  } catch (const EZDRException& e) {
    EXPECT_TRUE(e.NativeError == 10100 || e.NativeError == 10101) << e.Message();
  }
  EXPECT_EQ(blob.Size(), 100);
  EXPECT_EQ(blob.Descriptor().UncompressedSize, 100);
  EXPECT_EQ(blob.BlockCount(), 1);
  EXPECT_EQ(ReadAt(blob, 0, 200), small);
}

}  // namespace
