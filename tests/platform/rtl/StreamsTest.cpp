/*
 * Checks how the memory stream grows, seeks, fills gaps, copies and goes to and from files, and
 * how the base stream turns a short transfer into an exception. The data is a run of counting
 * bytes, so a misplaced block shows up in a comparison, and results are taken straight from the
 * stream's memory instead of through Read. The base class's own routines are reached through a
 * small stream with a byte limit that supplies little more than reading, writing and seeking.
 */
#include "platform/rtl/Streams.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>

#include "platform/rtl/Exception.h"
#include "RaisedMessage.h"

namespace {

// The byte at index i is i + 1 modulo 256, so the run goes 1 to 255, then 0, and starts over.
TBytes Iota(std::size_t n) {
  TBytes bytes(n);
  std::iota(bytes.begin(), bytes.end(), Byte(1));
  return bytes;
}

// An empty memory stream has a null Memory and Size 0, which gives an empty range and so an empty
// result.
TBytes Content(TCustomMemoryStream& Stream) {
  const auto* p = static_cast<const Byte*>(Stream.Memory());
  return TBytes(p, p + Stream.Size());
}

// A stream that takes at most Limit bytes in all and has no Size of its own,
// so that the base class's GetSize and the buffer routines show.
class TLimitedStream : public TStream {
public:
  explicit TLimitedStream(Integer Limit) : FLimit(Limit) {}
  Integer Read(void* Buffer, Integer Count) override {
    const Integer n = std::min<Int64>(Count, static_cast<Int64>(FData.size()) - FPos);
    // Stops a position at or past the end, and a negative Count, before memcpy would take n as a
    // huge unsigned size.
    if (n <= 0) return 0;
    std::memcpy(Buffer, FData.data() + FPos, n);
    FPos += n;
    return n;
  }
  Integer Write(const void* Buffer, Integer Count) override {
    // Takes what still fits instead of failing: with a limit of 6 and 4 bytes stored, a request
    // for 4 stores 2 and returns 2.
    const Integer n = std::min<Int64>(Count, FLimit - static_cast<Int64>(FData.size()));
    const auto* p = static_cast<const Byte*>(Buffer);
    // Data is appended whatever the position was, and the position then moves to the new end.
    FData.insert(FData.end(), p, p + n);
    FPos = static_cast<Int64>(FData.size());
    return n;
  }
  // An unknown Origin matches none of the tests, so the position stays and is returned.
  Int64 Seek(Int64 Offset, Word Origin) override {
    if (Origin == soFromBeginning) FPos = Offset;
    if (Origin == soFromCurrent) FPos += Offset;
    if (Origin == soFromEnd) FPos = static_cast<Int64>(FData.size()) + Offset;
    return FPos;
  }
  void SetSize(Int64 NewSize) override { FData.resize(static_cast<std::size_t>(NewSize)); }

private:
  Integer FLimit;
  TBytes FData;
  Int64 FPos = 0;
};

TEST(MemoryStreamTest, CapacityGrowsInBlocksOf8KiB) {
  TMemoryStream stream;
  EXPECT_EQ(stream.Capacity(), 0);
  EXPECT_EQ(stream.Memory(), nullptr);

  const TBytes data = Iota(20000);
  // Capacity is the size rounded up to a multiple of 8192. The second step fills the first block
  // exactly and must not add another; one byte more does. 20000 bytes need three blocks, 24576.
  struct TStep {
    Integer WriteCount;
    Int64 Size;
    Int64 Capacity;
  } steps[] = {{1, 1, 8192}, {8191, 8192, 8192}, {1, 8193, 16384}, {11807, 20000, 24576}};
  std::size_t at = 0;
  for (const auto& s : steps) {
    EXPECT_EQ(stream.Write(data.data() + at, s.WriteCount), s.WriteCount);
    at += s.WriteCount;
    EXPECT_EQ(stream.Size(), s.Size);
    EXPECT_EQ(stream.Capacity(), s.Capacity);
  }
  EXPECT_EQ(Content(stream), data);

  stream.SetSize(100);
  // Shrinking gives blocks back: 100 bytes need one of the three.
  EXPECT_EQ(stream.Capacity(), 8192);
  EXPECT_EQ(stream.Position(), 100);  // it lay beyond the new end
  EXPECT_EQ(Content(stream), TBytes(data.begin(), data.begin() + 100));

  stream.Clear();
  EXPECT_EQ(stream.Size(), 0);
  EXPECT_EQ(stream.Position(), 0);
  EXPECT_EQ(stream.Capacity(), 0);
  EXPECT_EQ(stream.Memory(), nullptr);
}

TEST(MemoryStreamTest, SeekOriginsAndPositionsBeyondTheEnd) {
  TMemoryStream stream;
  const TBytes data = Iota(10);
  stream.WriteBuffer(data.data(), 10);

  // The rows run in order on one stream, each starting where the last one stopped: 3, 3 + 2 = 5,
  // 10 - 4 = 6, 6 - 1 = 5, still 5 for the unknown origin 9, 10 + 20 = 30, 30 - 40 = -10. Seek
  // does not clamp at either end.
  struct TCase {
    Int64 Offset;
    Word Origin;
    Int64 Position;
  } cases[] = {{3, soFromBeginning, 3}, {2, soFromCurrent, 5},   {-4, soFromEnd, 6},
               {-1, soFromCurrent, 5}, {7, 9, 5},               {20, soFromEnd, 30},
               {-40, soFromCurrent, -10}};
  for (const auto& c : cases) EXPECT_EQ(stream.Seek(c.Offset, c.Origin), c.Position) << c.Offset;

  Byte buffer[4] = {};
  EXPECT_EQ(stream.Read(buffer, 4), 0);  // before the start
  EXPECT_EQ(stream.Write(buffer, 4), 0);
  stream.SetPosition(10);
  EXPECT_EQ(stream.Read(buffer, 4), 0);  // at the end
  stream.SetPosition(8);
  // Two bytes are left from position 8, so the read is short and raises nothing; ReadBuffer is the
  // call that insists on the full count.
  EXPECT_EQ(stream.Read(buffer, 4), 2);
  EXPECT_EQ(buffer[0], 9);
  EXPECT_EQ(buffer[1], 10);
  EXPECT_EQ(stream.Read(buffer, -1), 0);
}

TEST(MemoryStreamTest, BytesNothingWroteReadAsZero) {
  TMemoryStream stream;
  const TBytes data = Iota(50);
  stream.WriteBuffer(data.data(), 50);
  // Shrinking to 10 keeps the same 8 KiB block, where the old bytes may still lie. Growing to 30
  // must therefore clear bytes 10 to 29 even though no memory is added.
  stream.SetSize(10);
  stream.SetSize(30);  // grown again within the same block
  TBytes expected(data.begin(), data.begin() + 10);
  expected.resize(30, 0);
  EXPECT_EQ(Content(stream), expected);

  // A write past the end leaves a gap of zeros.
  stream.SetPosition(40);
  const Byte last = 0xEE;
  stream.WriteBuffer(&last, 1);
  // Bytes 30 to 39 are the gap, and the write at 40 makes the size 41.
  expected.resize(41, 0);
  expected[40] = 0xEE;
  EXPECT_EQ(Content(stream), expected);
}

TEST(StreamTest, BufferRoutinesRaiseOnShortTransfers) {
  TLimitedStream stream(6);
  const TBytes data = Iota(8);
  stream.WriteBuffer(data.data(), 4);
  // Two of the four bytes fit before the limit. They stay stored although the call raises.
  EXPECT_EQ(RaisedMessage<EWriteError>([&] { stream.WriteBuffer(data.data(), 4); }), "Stream write error");
  EXPECT_EQ(stream.Size(), 6);  // through Seek, position kept
  EXPECT_EQ(stream.Position(), 6);

  Byte buffer[8];
  stream.SetPosition(0);
  stream.ReadBuffer(buffer, 6);
  EXPECT_EQ(TBytes(buffer, buffer + 6), (TBytes{1, 2, 3, 4, 1, 2}));  // the part that fitted
  stream.SetPosition(3);
  // Three bytes remain from position 3, one fewer than asked.
  EXPECT_EQ(RaisedMessage<EReadError>([&] { stream.ReadBuffer(buffer, 4); }), "Stream read error");
  stream.ReadBuffer(buffer, 0);  // nothing asked, nothing missing
}

TEST(StreamTest, CopyFromTakesCountOrTheWholeSource) {
  TMemoryStream source;
  const TBytes data = Iota(100000);  // more than one copy buffer
  source.WriteBuffer(data.data(), static_cast<Int64>(data.size()));

  TMemoryStream whole;
  // A count of 0 means the whole source. The source stands at its end here, so the copy has to go
  // back to the start.
  EXPECT_EQ(whole.CopyFrom(source, 0), 100000);  // from the start, wherever the source stood
  EXPECT_EQ(Content(whole), data);

  TMemoryStream part;
  source.SetPosition(70000);
  // A count other than 0 copies from the source's current position.
  EXPECT_EQ(part.CopyFrom(source, 25000), 25000);
  EXPECT_EQ(Content(part), TBytes(data.begin() + 70000, data.begin() + 95000));
  EXPECT_EQ(source.Position(), 95000);

  TMemoryStream tooMuch;
  // The source stands at 95000, so 5000 bytes are left and 5001 is one too many.
  EXPECT_THROW(tooMuch.CopyFrom(source, 5001), EReadError);

  TLimitedStream small(10);
  EXPECT_THROW(small.CopyFrom(source, 0), EWriteError);
}

TEST(MemoryStreamTest, LoadFromStreamReadsTheWholeSource) {
  TMemoryStream source;
  const TBytes data = Iota(300);
  source.WriteBuffer(data.data(), 300);
  TMemoryStream target;
  target.WriteBuffer(data.data(), 5);
  // The five bytes already in the target are replaced, not added to, and the source is read from
  // its start although it stands at its end.
  target.LoadFromStream(source);
  EXPECT_EQ(Content(target), data);

  TMemoryStream copy;
  target.SaveToStream(copy);
  EXPECT_EQ(Content(copy), data);
}

class MemoryStreamFileTest : public ::testing::Test {
protected:
  // Both tests use the same directory name, so anything a stopped run left behind is removed
  // first.
  void SetUp() override {
    const char* tmp = std::getenv("VX_TEST_TMP");
    FDir = std::filesystem::path(tmp != nullptr ? tmp : "/tmp") / "MemoryStreamFileTest";
    std::filesystem::remove_all(FDir);
    std::filesystem::create_directories(FDir);
  }
  void TearDown() override { std::filesystem::remove_all(FDir); }
  std::filesystem::path FDir;
};

TEST_F(MemoryStreamFileTest, SaveAndLoadUnderAUtf8Name) {
  // The literal is split because "e" is a hex digit and would otherwise be read as part of the
  // \x9F escape.
  const AnsiString name = (FDir / "Gr\xC3\xBC\xC3\x9F" "e.bin").string();
  TMemoryStream stream;
  const TBytes data = Iota(10000);
  stream.WriteBuffer(data.data(), 10000);
  stream.SaveToFile(name);
  EXPECT_EQ(std::filesystem::file_size(name), 10000u);

  TMemoryStream loaded;
  loaded.LoadFromFile(name);
  EXPECT_EQ(Content(loaded), data);
  EXPECT_EQ(loaded.Position(), 0);

  TMemoryStream empty;
  // Saving an empty stream must cut the existing 10000-byte file down to nothing.
  empty.SaveToFile(name);
  loaded.LoadFromFile(name);
  EXPECT_EQ(loaded.Size(), 0);
}

TEST_F(MemoryStreamFileTest, MissingFilesRaiseOpenAndCreateErrors) {
  const AnsiString missing = (FDir / "missing.bin").string();
  TMemoryStream stream;
  // RaisedMessage catches just the type it is given, so an exception of an unrelated type escapes
  // and fails the test.
  const AnsiString openError = RaisedMessage<EFOpenError>([&] { stream.LoadFromFile(missing); });
  EXPECT_EQ(openError, "Cannot open file \"" + missing + "\". No such file or directory");
  // The parent directories do not exist, so the file cannot be created.
  const AnsiString nowhere = (FDir / "no" / "such" / "dir.bin").string();
  // The save goes through the file layer (linked here, as in the program),
  // with its file stream's text.
  const AnsiString createError = RaisedMessage<EFCreateError>([&] { stream.SaveToFile(nowhere); });
  EXPECT_EQ(createError, "Cannot create file \"" + nowhere + "\". The system cannot find the path specified");
}

}  // namespace
