/*
 * Tests the engine's streams: the copy routines they share, then the memory, file and temporary
 * file streams, and the temporary stream that starts in memory and moves to a file. Contents are
 * compared with generated patterns, through the stream by ReadAll and on disk by DiskBytes, which
 * tells a block still in the cache from one already written. Block sizes, limits and the
 * encryption flag belong to the whole process. Tests that change them therefore put them back, by
 * TSettingScope, by a fixture or by a reset call.
 */
#include "engine/foundations/ZDRStreams.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "engine/foundations/EngineSettings.h"
#include "engine/foundations/MemoryManager.h"
#include "engine/foundations/StreamRoutines.h"
#include "platform/rtl/Strings.h"
#include "platform/win/Files.h"
#include "RaisedZDRError.h"
#include "RoomStream.h"
#include "SettingScope.h"

namespace {

// The same length and seed give the same bytes again, so a failure repeats; different seeds keep
// old and new content apart.
TBytes StreamPattern(std::size_t n, unsigned seed = 1) {
  std::mt19937 gen(seed);
  TBytes b(n);
  for (auto& x : b) x = static_cast<Byte>(gen());
  return b;
}

// Writes at the current position and leaves it behind the bytes, so tests that need another
// position set it themselves. It must return void, as ASSERT_EQ leaves the function with a plain
// return.
void PutBytes(TStream& s, const TBytes& bytes) {
  ASSERT_EQ(s.Write(bytes.data(), static_cast<Integer>(bytes.size())), static_cast<Integer>(bytes.size()));
}

// Reads from the start whatever the position is, and puts the position back so that a test can
// still check it afterwards. On a stream with a cache, this reading also moves the cache.
TBytes ReadAll(TStream& s) {
  const Int64 keep = s.Position();
  s.SetPosition(0);
  TBytes b(static_cast<std::size_t>(s.Size()));
  if (!b.empty()) {
    EXPECT_EQ(s.Read(b.data(), static_cast<Integer>(b.size())), static_cast<Integer>(b.size()));
  }
  s.SetPosition(keep);
  return b;
}

// A file's bytes as they are on disk, read past the engine's share modes.
TBytes DiskBytes(const WideString& name) {
  // Goes to the file by its name, not through the stream, so bytes that a stream still holds in
  // its cache do not show here.
  std::ifstream f(UTF8Encode(name), std::ios::binary);
  return TBytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// A folder of its own for the file tests, emptied first.
std::filesystem::path TestDir(const char* name) {
  const char* tmp = std::getenv("VX_TEST_TMP");
  auto dir = std::filesystem::path(tmp != nullptr ? tmp : "/tmp") / name;
  // Whatever an earlier run left is removed, so each test needs a folder name that no other test
  // uses.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

WideString Wide(const std::filesystem::path& p) { return UTF8Decode(p.string()); }

// ---------------------------------------------------------------- copies

struct TProgressLog {
  std::vector<Double> Percents;
  // Cancel from this call on (1-based); 0 never.
  std::size_t CancelAt = 0;
  void Attach(TZDRStream& s) {
    // The handler keeps a pointer to this log, so the log must stay alive and in place for as long
    // as the stream may copy.
    s.OnProgress = [this](TZDRStream*, bool& cancel, Double percent) {
      Percents.push_back(percent);
      if (CancelAt != 0 && Percents.size() >= CancelAt) cancel = true;
    };
  }
};

void ExpectPercents(const std::vector<Double>& got, const std::vector<Double>& expected) {
  // Stops on different lengths, as the loop below would otherwise read past the shorter list.
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_DOUBLE_EQ(got[i], expected[i]) << "report " << i;
}

TEST(TZDRStreamCopy, CopyFromStreamReportsProgressOfTheSourceAndRestoresPositions) {
  const TBytes data = StreamPattern(250000);
  TZDRMemoryStream source;
  PutBytes(source, data);
  source.SetPosition(1234);
  TZDRMemoryStream target;
  PutBytes(target, StreamPattern(10, 2));
  target.SetPosition(7);
  TProgressLog log;
  log.Attach(target);
  // The target's old 10 bytes are replaced, yet its position returns to 7 and the source's to
  // 1234.
  target.CopyFromStream(source, 250000, 0);
  // A report at the start, one after each block and a closing 100. With blocks of 102400 bytes,
  // 102400 of 250000 is 40.96 and 204800 is 81.92; the short third block reaches 100 by itself.
  ExpectPercents(log.Percents, {0, 40.96, 81.92, 100, 100});
  EXPECT_EQ(ReadAll(target), data);
  EXPECT_EQ(source.Position(), 1234);
  EXPECT_EQ(target.Position(), 7);
  EXPECT_FALSE(target.Cancelled);
}

TEST(TZDRStreamCopy, CopyFromStreamTakesAPieceAndCountsAgainstTheWholeSource) {
  const TBytes data = StreamPattern(1000);
  TZDRMemoryStream source;
  PutBytes(source, data);
  TZDRMemoryStream target;
  target.BlockSize = 300;
  TProgressLog log;
  log.Attach(target);
  // The arguments are the count and then the offset in the source, so bytes 250 to 749 are copied.
  target.CopyFromStream(source, 500, 250);
  EXPECT_EQ(ReadAll(target), TBytes(data.begin() + 250, data.begin() + 750));
  // Progress is the place reached in the source, not the share of the piece: 250 + 300 of 1000 is
  // 55, and the end of the piece at 750 is 75. The first report is still 0, the last still 100.
  ExpectPercents(log.Percents, {0, 55, 75, 100});
  EXPECT_EQ(target.Position(), 0);
}

TEST(TZDRStreamCopy, SaveToStreamWritesAtTheTargetsPositionAndLeavesIt) {
  const TBytes data = StreamPattern(5000);
  TZDRMemoryStream source;
  PutBytes(source, data);
  source.BlockSize = 2048;
  TZDRMemoryStream target;
  PutBytes(target, TBytes(10, 0xEE));
  target.SetPosition(4);
  TProgressLog log;
  log.Attach(source);
  // The source's position is at its end here, yet the whole content is saved, and that position is
  // found again afterwards.
  source.SaveToStream(target);
  EXPECT_EQ(target.Position(), 4);
  EXPECT_EQ(source.Position(), 5000);
  // The first 4 bytes stay; the 6 old bytes behind them are overwritten by the copy.
  TBytes expected(4 + data.size(), 0xEE);
  std::copy(data.begin(), data.end(), expected.begin() + 4);
  EXPECT_EQ(ReadAll(target), expected);
  ExpectPercents(log.Percents, {0, 40.96, 81.92, 100, 100});
}

TEST(TZDRStreamCopy, CancelStopsAfterTheCurrentBlockWithoutAFinal100) {
  const TBytes data = StreamPattern(250000);
  {
    TZDRMemoryStream source;
    PutBytes(source, data);
    TZDRMemoryStream target;
    TProgressLog log;
    log.CancelAt = 2;  // the report after the first block
    log.Attach(source);
    source.SaveToStream(target);
    ExpectPercents(log.Percents, {0, 40.96});
    EXPECT_TRUE(source.Cancelled);
    // One block had been written when the second report asked to stop. It stays in the target.
    EXPECT_EQ(target.Size(), 102400);
    EXPECT_EQ(source.Position(), 250000);
  }
  {
    TZDRMemoryStream source;
    PutBytes(source, data);
    TZDRMemoryStream target;
    TProgressLog log;
    log.CancelAt = 1;  // already at 0
    log.Attach(target);
    target.CopyFromStream(source, 250000, 0);
    EXPECT_EQ(log.Percents, std::vector<Double>{0});
    // Cancelling at the opening report stops the copy before the first block.
    EXPECT_EQ(target.Size(), 0);
    // The next copy starts afresh.
    log.CancelAt = 0;
    target.LoadFromStream(source);
    EXPECT_EQ(ReadAll(target), data);
    // The log still holds the report of the cancelled copy, so just the latest entry is looked at.
    EXPECT_EQ(log.Percents.back(), 100);
  }
}

// Saving and copying in raise different codes. The check comes before the target is emptied, so
// the 10 bytes of a survive the refused copy into it.
TEST(TZDRStreamCopy, BlockSizeZeroIsRefused) {
  TZDRMemoryStream a, b;
  PutBytes(a, StreamPattern(10));
  a.BlockSize = 0;
  EXPECT_EQ(RaisedZDRError([&] { a.SaveToStream(b); }, 10418),
            "Stream block size = 0 is not allowed - Native error: 10418");
  EXPECT_EQ(RaisedZDRError([&] { a.CopyFromStream(b, 0, 0); }, 10419),
            "Stream block size = 0 is not allowed - Native error: 10419");
  EXPECT_EQ(a.Size(), 10);
}

TEST(TZDRStreamCopy, FailuresRestoreBothPositionsAndKeepWhatWasWritten) {
  const TBytes data = StreamPattern(3000);
  {
    // The target runs out of room in the second block.
    TZDRMemoryStream source;
    PutBytes(source, data);
    source.SetPosition(17);
    source.BlockSize = 1000;
    TRoomStream target(1500);
    const Byte head[3] = {1, 2, 3};
    target.Write(head, 3);
    target.SetPosition(1);
    // The first block fills bytes 1 to 1000. The second starts at 1001, where 499 bytes of the
    // 1500 are left.
    EXPECT_EQ(RaisedZDRError([&] { source.SaveToStream(target); }, 10147),
              "Cannot write to stream. Position = 1001, Stream size = 1500, Block size = 1000,"
              " Bytes Write = 499 - Native error: 10147");
    EXPECT_EQ(source.Position(), 17);
    EXPECT_EQ(target.Position(), 1);
  }
  {
    // The source holds less than asked for.
    TZDRMemoryStream source;
    PutBytes(source, data);
    source.SetPosition(5);
    TZDRMemoryStream target;
    target.BlockSize = 1000;
    target.SetPosition(3);
    // Two full blocks bring the source from 1000 to its end at 3000, and the remaining 500 bytes
    // find nothing to read. The 2000 bytes already copied stay in the target.
    EXPECT_EQ(RaisedZDRError([&] { target.CopyFromStream(source, 2500, 1000); }, 10148),
              "Cannot read from stream. Position = 3000, Stream size = 3000, Block size = 500,"
              " Bytes Read = 0 - Native error: 10148");
    EXPECT_EQ(source.Position(), 5);
    EXPECT_EQ(target.Position(), 3);
    EXPECT_EQ(ReadAll(target), TBytes(data.begin() + 1000, data.end()));
  }
}

TEST(TZDRStreamCopy, ClearEmptiesAndRewinds) {
  TZDRMemoryStream s;
  PutBytes(s, StreamPattern(100));
  s.Clear();
  EXPECT_EQ(s.Size(), 0);
  EXPECT_EQ(s.Position(), 0);
  // The block itself is released, not merely marked as empty.
  EXPECT_EQ(s.Memory(), nullptr);
}

// A lock that did not know its owner would hang at the second call.
TEST(TZDRStreamLock, IsReentrantInOneThread) {
  TZDRMemoryStream s;
  s.Lock();
  s.Lock();
  s.Unlock();
  s.Unlock();
  EXPECT_EQ(s.BlockSize, DefaultStreamBlockSize.load());
  EXPECT_FALSE(s.Modified);
}

// ---------------------------------------------------------------- memory stream

TEST(TZDRMemoryStream, GrowsByTheAllocatorsSteps) {
  TZDRMemoryStream s;
  EXPECT_EQ(s.Memory(), nullptr);
  for (Byte b = 0; b < 5; ++b) s.Write(&b, 1);
  EXPECT_EQ(s.Size(), 5);
  // The first byte already brings a block of 1024, which serves the following small writes without
  // another allocation.
  EXPECT_EQ(s.Capacity(), 1024);
  s.SetSize(1024);
  EXPECT_EQ(s.Capacity(), 1024);
  s.SetSize(1025);
  EXPECT_EQ(s.Capacity(), 2048);
  EXPECT_EQ(s.GrowDelta(), 1024);
  // A jump past the step takes the capacity straight to what is needed.
  s.SetSize(50001);
  // 50001 is rounded up to a multiple of 4, and the step recorded is the whole jump from 2048.
  EXPECT_EQ(s.Capacity(), 50004);
  EXPECT_EQ(s.GrowDelta(), 50004 - 2048);
  const Byte first[5] = {0, 1, 2, 3, 4};
  EXPECT_EQ(0, std::memcmp(s.Memory(), first, 5));
}

TEST(TZDRMemoryStream, ShrinksOnlyWhenTheSlackReachesAGrowthStep) {
  TZDRMemoryStream s;
  s.SetSize(1048576);
  EXPECT_EQ(s.Capacity(), 1048576);
  // Marks the last byte that the cut to 100 keeps, to show that the content survives the change of
  // block.
  s.Memory()[99] = 0x42;
  s.SetSize(1048576 - 10);
  // Giving up 10 bytes is not worth a new block, so the capacity stays.
  EXPECT_EQ(s.Capacity(), 1048576);
  s.SetSize(100);
  // A cut this deep gives the memory back, and the new block fits the size exactly.
  EXPECT_EQ(s.Capacity(), 100);
  EXPECT_EQ(s.Memory()[99], 0x42);
  s.SetSize(0);
  EXPECT_EQ(s.Capacity(), 0);
  EXPECT_EQ(s.Memory(), nullptr);
}

// Adopted blocks have the capacity they were handed over with, not one from the usual steps.
// Growing one of 3000 bytes by a single byte adds 1024, which gives 4024.
TEST(TZDRMemoryStream, SmallAdoptedBlocksGrowByTheirOwnSteps) {
  const struct {
    Integer Held;
    Int64 NewSize, Capacity;
  } cases[] = {{4, 5, 1024}, {5, 6, 1032}, {3000, 3001, 4024}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Held);
    TZDRMemoryStream s(ZDRMemoryManager()->AllocMem(c.Held), c.Held);
    s.SetSize(c.NewSize);
    EXPECT_EQ(s.Capacity(), c.Capacity);
  }
}

TEST(TZDRMemoryStream, GapsAndGrowthReadAsZeros) {
  TZDRMemoryStream s;
  PutBytes(s, TBytes(20, 0xAB));
  // Seeking past the end is allowed and does not change the size. The write at 30 does, and bytes
  // 20 to 29 must then read as zeros.
  EXPECT_EQ(s.Seek(10, soFromEnd), 30);
  const Byte one = 7;
  s.Write(&one, 1);
  EXPECT_EQ(s.Size(), 31);
  TBytes expected(20, 0xAB);
  expected.resize(30, 0);
  expected.push_back(7);
  EXPECT_EQ(ReadAll(s), expected);
  // Old bytes beyond a cut do not come back when the stream grows again.
  s.SetSize(5);
  // Bytes 5 to 19 held 0xAB before the cut; growing has to clear them even if the block was kept.
  s.SetSize(25);
  TBytes grown(5, 0xAB);
  grown.resize(25, 0);
  EXPECT_EQ(ReadAll(s), grown);
}

// Reading at the end and counts of 0 or below give 0 without raising.
TEST(TZDRMemoryStream, ReadSeekAndPositionRules) {
  TZDRMemoryStream s;
  PutBytes(s, StreamPattern(100));
  Byte buffer[200];
  s.SetPosition(90);
  EXPECT_EQ(s.Read(buffer, 200), 10);
  EXPECT_EQ(s.Read(buffer, 1), 0);
  EXPECT_EQ(s.Seek(-5, soFromCurrent), 95);
  // An unknown origin moves nothing and answers the present position.
  EXPECT_EQ(s.Seek(3, 7), 95);  // unknown origin
  // A position before the start is accepted, but reading and writing there transfer nothing.
  EXPECT_EQ(s.Seek(-200, soFromBeginning), -200);
  EXPECT_EQ(s.Read(buffer, 10), 0);
  EXPECT_EQ(s.Write(buffer, 10), 0);
  s.SetPosition(50);
  EXPECT_EQ(s.Read(buffer, 0), 0);
  EXPECT_EQ(s.Read(buffer, -1), 0);
  EXPECT_EQ(s.Write(buffer, 0), 0);
  s.SetPosition(80);
  s.SetSize(60);
  // A cut below the position pulls the position back to the new end; a cut above it, as below from
  // 60 to 40 with the position at 30, leaves it alone.
  EXPECT_EQ(s.Position(), 60);
  s.SetPosition(30);
  s.SetSize(40);
  EXPECT_EQ(s.Position(), 30);
  EXPECT_EQ(s.Size(), 40);
}

TEST(TZDRMemoryStream, AdoptsAndReleasesAllocatorBlocks) {
  auto& allocator = *ZDRMemoryManager();
  // Comparing the allocator's total before and after shows that each block was released, also the
  // adopted ones.
  const Int64 before = allocator.AllocatedBytes();
  {
    void* block = allocator.AllocMem(300);
    static_cast<Byte*>(block)[299] = 9;
    // With -1 the stream asks the allocator for the size of the block. From here on the block is
    // the stream's and goes with it.
    TZDRMemoryStream s(block, -1);
    EXPECT_EQ(s.Size(), 300);
    EXPECT_EQ(s.Capacity(), 300);
    EXPECT_EQ(s.Position(), 0);
    EXPECT_EQ(s.Memory()[299], 9);
    PutBytes(s, StreamPattern(10));
  }
  EXPECT_EQ(allocator.AllocatedBytes(), before);
  {
    TZDRMemoryStream s;
    PutBytes(s, StreamPattern(10));
    // Must be fetched before SetBuffer, which replaces the pointer without freeing the old block.
    void* mine = s.Memory();
    void* other = allocator.AllocMem(50);
    s.SetBuffer(other, 50);
    EXPECT_EQ(s.Size(), 50);
    EXPECT_EQ(s.Capacity(), 50);
    EXPECT_EQ(s.GrowDelta(), 0);
    EXPECT_EQ(s.Position(), 0);
    // The replaced block stays the caller's.
    allocator.FreeMem(mine);
  }
  EXPECT_EQ(allocator.AllocatedBytes(), before);
}

TEST(TZDRMemoryStream, KeepsItsBytesWhileEncryptionIsInUse) {
  SetEngineEncryptionUsed();
  const TBytes data = StreamPattern(5000);
  {
    // The stream lives and dies inside this block, so growing, cutting and releasing all happen
    // while the flag is set.
    TZDRMemoryStream s;
    PutBytes(s, data);
    s.SetSize(300000);
    s.SetSize(100);
    EXPECT_EQ(ReadAll(s), TBytes(data.begin(), data.begin() + 100));
  }
  ResetEngineEncryptionUsedForTesting();
}

// Emptied for a refill, a stream keeps a small block (cleared first while
// encryption is in use) and lets a large one go; in every case nothing of
// the old bytes reads back, also through gaps and growth.
TEST(TZDRMemoryStream, EmptiedKeepingItsBlockReadsBackOnlyTheNewBytes) {
  // Old is the number of bytes held before emptying, KeepUpTo the largest block that may be kept,
  // Kept whether one is expected to remain. An empty stream has no block to keep, 70000 bytes
  // exceed 65536, and 5000 exceed a limit of 1024.
  struct TCase {
    std::size_t Old;
    Int64 KeepUpTo;
    bool Encrypted;
    bool Kept;
  };
  const TCase cases[] = {
      {0, 65536, false, false},    {1, 65536, false, true},     {5000, 65536, false, true},
      {5000, 65536, true, true},   {70000, 65536, false, false}, {70000, 65536, true, false},
      {5000, 1024, false, false},
  };
  for (const TCase& c : cases) {
    const std::string where = "old " + std::to_string(c.Old) + " keep " + std::to_string(c.KeepUpTo) +
                              (c.Encrypted ? " encrypted" : "");
    if (c.Encrypted) SetEngineEncryptionUsed();
    {
      TZDRMemoryStream s;
      const TBytes old = StreamPattern(c.Old, 7);
      if (!old.empty()) PutBytes(s, old);
      const Int64 capacity = s.Capacity();
      s.EmptyKeepingBlock(c.KeepUpTo);
      EXPECT_EQ(s.Size(), 0) << where;
      EXPECT_EQ(s.Position(), 0) << where;
      EXPECT_EQ(s.Memory() != nullptr, c.Kept) << where;
      if (c.Kept) {
        EXPECT_EQ(s.Capacity(), capacity) << where;
        if (c.Encrypted) {
          // The whole capacity must be cleared, not just the bytes that were in use.
          EXPECT_EQ(TBytes(s.Memory(), s.Memory() + capacity), TBytes(static_cast<std::size_t>(capacity), 0)) << where;
        }
      }
      // The old bytes may still be in the kept block, but reading must stop at the size of 0.
      Byte probe = 0;
      EXPECT_EQ(s.Read(&probe, 1), 0) << where;
      // A short write, a gap past it, then growth by a size: zeros wherever
      // no new byte was written.
      const TBytes fresh = StreamPattern(10, 8);
      PutBytes(s, fresh);
      // Leaves a gap from 10 to 29. With the new bytes at 30 to 39 and the growth to 60, zeros are
      // due at 10 to 29 and at 40 to 59.
      s.SetPosition(30);
      PutBytes(s, fresh);
      s.SetSize(60);
      TBytes expected = fresh;
      expected.resize(30, 0);
      expected.insert(expected.end(), fresh.begin(), fresh.end());
      expected.resize(60, 0);
      EXPECT_EQ(ReadAll(s), expected) << where;
    }
    if (c.Encrypted) ResetEngineEncryptionUsedForTesting();
  }
}

// ---------------------------------------------------------------- file stream

TEST(TZDRFileStream, CreatesWritesReadsAndSizes) {
  const auto dir = TestDir("ZDRFileStream");
  const WideString name = Wide(dir / "data.bin");
  const TBytes data = StreamPattern(1000);
  {
    // Mode $FFFF creates the file. Opened by a wide name, the stream answers an empty ANSI name.
    TZDRFileStream f(name, 0xFFFF);
    EXPECT_EQ(f.FileNameW(), name);
    EXPECT_EQ(f.FileName(), "");
    EXPECT_EQ(f.Mode(), 0xFFFF);
    EXPECT_EQ(f.BlockSize, FileStreamBlockSize.load());
    PutBytes(f, data);
    EXPECT_EQ(f.Size(), 1000);
    f.SetPosition(900);
    // The cut pulls the position from 900 to 500. Growing to 800 afterwards leaves it where it is
    // and fills bytes 500 to 799 with zeros.
    f.SetSize(500);
    EXPECT_EQ(f.Position(), 500);
    f.SetPosition(100);
    f.SetSize(800);
    EXPECT_EQ(f.Position(), 100);
    EXPECT_EQ(f.Size(), 800);
    EXPECT_EQ(f.Seek(-1, soFromBeginning), -1);
  }
  TBytes expected(data.begin(), data.begin() + 500);
  expected.resize(800, 0);
  EXPECT_EQ(DiskBytes(name), expected);
  // The creating stream must be closed by now, since one made with $FFFF lets nobody else open its
  // file.
  TZDRFileStream f(UTF8Encode(name), 0);
  EXPECT_EQ(f.FileName(), UTF8Encode(name));
  EXPECT_EQ(ReadAll(f), expected);
  Byte b = 0;
  EXPECT_EQ(f.Write(&b, 1), 0);  // opened for reading only
}

// Creating fails with 10104 and opening with 10105, by either kind of name. The mode appears in
// decimal, so 0x22 is shown as 34.
TEST(TZDRFileStream, OpenFailuresRaiseTheirCodes) {
  const auto dir = TestDir("ZDRFileStreamErrors");
  const WideString missing = Wide(dir / "missing.bin");
  const WideString inMissingFolder = Wide(dir / "no" / "file.bin");
  EXPECT_EQ(RaisedZDRError([&] { TZDRFileStream f(inMissingFolder, 0xFFFF); }, 10104),
            "Cannot create file. FileName = " + UTF8Encode(inMissingFolder) + " - Native error: 10104");
  EXPECT_EQ(RaisedZDRError([&] { TZDRFileStream f(missing, 0x22); }, 10105),
            "Cannot open file. FileName = " + UTF8Encode(missing) + ", Mode = 34 - Native error: 10105");
  EXPECT_EQ(RaisedZDRError([&] { TZDRFileStream f(UTF8Encode(missing), 0); }, 10105),
            "Cannot open file. FileName = " + UTF8Encode(missing) + ", Mode = 0 - Native error: 10105");
  const WideString present = Wide(dir / "present.bin");
  { TZDRFileStream f(present, 0xFFFF); }
  // The class library's open refuses access values above 2 and sharing above $40.
  RaisedZDRError([&] { TZDRFileStream f(UTF8Encode(present), 3); }, 10105);
  RaisedZDRError([&] { TZDRFileStream f(UTF8Encode(present), 0x50); }, 10105);
  // Nothing is compared here: the test passes if the constructor does not raise.
  TZDRFileStream f(present, 0x50);  // by wide name bit $10 means no sharing
}

// This attempt itself shares reading and writing, so a refusal comes from the sharing of the
// stream that already has the file open.
bool OtherMayOpen(const WideString& name, Cardinal access) {
  const THandle h = CreateFileW(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

TEST(TZDRFileStream, ShareModesOfTheWideAndAnsiConstructors) {
  const auto dir = TestDir("ZDRFileStreamShare");
  const WideString name = Wide(dir / "shared.bin");
  { TZDRFileStream f(name, 0xFFFF); }
  const struct {
    // The same mode can mean different sharing by the two names: $00 shares everything by wide
    // name and nothing by ANSI name, $30 nothing by wide name and writing by ANSI name. The access
    // digit does not matter for this, as $22 shares like $20.
    Word Mode;
    bool Wide;
    bool OthersRead, OthersWrite;
  } cases[] = {
      {0x00, true, true, true},    {0x00, false, false, false}, {0x10, true, false, false},
      {0x10, false, false, false}, {0x20, true, true, false},   {0x20, false, true, false},
      {0x30, true, false, false},  {0x30, false, false, true},  {0x40, true, true, true},
      {0x40, false, true, true},   {0x22, true, true, false},   {0x42, false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.Mode << (c.Wide ? " wide" : " ANSI"));
    // The constructor is chosen at run time, hence the pointer. The stream stays open during both
    // attempts and closes at the end of the round, so that the next mode can be tried on the same
    // file.
    std::unique_ptr<TZDRFileStream> f = c.Wide ? std::make_unique<TZDRFileStream>(name, c.Mode)
                                               : std::make_unique<TZDRFileStream>(UTF8Encode(name), c.Mode);
    EXPECT_EQ(OtherMayOpen(name, GENERIC_READ), c.OthersRead);
    EXPECT_EQ(OtherMayOpen(name, GENERIC_WRITE), c.OthersWrite);
  }
  // $FFFF shares nothing by either name.
  for (bool wide : {true, false}) {
    std::unique_ptr<TZDRFileStream> f = wide ? std::make_unique<TZDRFileStream>(name, 0xFFFF)
                                             : std::make_unique<TZDRFileStream>(UTF8Encode(name), 0xFFFF);
    EXPECT_FALSE(OtherMayOpen(name, GENERIC_READ));
    EXPECT_FALSE(OtherMayOpen(name, GENERIC_WRITE));
  }
}

// Access that was not asked for does not raise later on; the read or write just answers 0.
TEST(TZDRFileStream, AccessBitsOfTheWideConstructor) {
  const auto dir = TestDir("ZDRFileStreamAccess");
  const WideString name = Wide(dir / "access.bin");
  {
    TZDRFileStream f(name, 0xFFFF);
    PutBytes(f, StreamPattern(10));
  }
  Byte b = 1;
  {
    TZDRFileStream f(name, 0x41);  // write only
    EXPECT_EQ(f.Read(&b, 1), 0);
    EXPECT_EQ(f.Write(&b, 1), 1);
  }
  {
    TZDRFileStream f(name, 0x43);  // bit 1 wins: read and write
    EXPECT_EQ(f.Read(&b, 1), 1);
    EXPECT_EQ(f.Write(&b, 1), 1);
  }
  {
    TZDRFileStream f(name, 0x40);
    EXPECT_EQ(f.Read(&b, 1), 1);
    EXPECT_EQ(f.Write(&b, 1), 0);
  }
}

// ---------------------------------------------------------------- temporary files

TEST(GetEngineTempFileName, CreatesAUniqueEmptyFileInTheTemporaryFolder) {
  // The file is created along with its name, so the second call cannot be given the same one.
  const WideString a = GetEngineTempFileName();
  const WideString b = GetEngineTempFileName();
  ASSERT_FALSE(a.empty());
  EXPECT_NE(a, b);
  const WideString prefix = EngineTempPath() + u"ZDR";
  EXPECT_EQ(a.substr(0, prefix.size()), prefix);
  EXPECT_TRUE(std::filesystem::exists(UTF8Encode(a)));
  EXPECT_EQ(std::filesystem::file_size(UTF8Encode(a)), 0u);
  // The files belong to the caller, who has to delete them.
  DeleteFileW(a);
  DeleteFileW(b);
}

TEST(TZDRTempFileStream, LivesInAnExclusiveFileDeletedWithTheStream) {
  WideString name;
  {
    TZDRTempFileStream s;
    // Copied while the stream lives, as the name is needed to look for the file after it is gone.
    name = s.FileName();
    EXPECT_FALSE(s.Encrypted());
    EXPECT_EQ(s.BlockSize, TempFileBlockSize.load());
    EXPECT_TRUE(std::filesystem::exists(UTF8Encode(name)));
    EXPECT_FALSE(OtherMayOpen(name, GENERIC_READ));
  }
  EXPECT_FALSE(std::filesystem::exists(UTF8Encode(name)));
}

TEST(TZDRTempFileStream, PiecesAcrossBlocksReadBackAlsoAfterACut) {
  const TBytes data = StreamPattern(70000);
  TZDRTempFileStream s;
  // 100 does not divide the block size of 32768, so some pieces lie across a border, such as the
  // one from 32700 to 32799.
  for (std::size_t at = 0; at < data.size(); at += 100)
    ASSERT_EQ(s.Write(data.data() + at, 100), 100);
  EXPECT_EQ(s.Size(), 70000);
  EXPECT_EQ(ReadAll(s), data);
  s.SetSize(40000);
  EXPECT_EQ(ReadAll(s), TBytes(data.begin(), data.begin() + 40000));
  s.SetSize(70000);
  TBytes grown(data.begin(), data.begin() + 40000);
  grown.resize(70000, 0);
  EXPECT_EQ(ReadAll(s), grown);
  Byte buffer[100];
  // Asking for 100 bytes 20 before the end gives 20, and a further read at the end gives 0.
  s.Seek(-20, soFromEnd);
  EXPECT_EQ(s.Read(buffer, 100), 20);
  EXPECT_EQ(s.Position(), 70000);
  EXPECT_EQ(s.Read(buffer, 100), 0);
  EXPECT_EQ(DiskBytes(s.FileName()), grown);
}

TEST(TZDRTempFileStream, HoldsTheLastBlockOfAWriteUntilTheNextCall) {
  // In force before the stream is created, so its block borders fall at 1024 and 2048.
  TSettingScope<Integer> blockSize(TempFileBlockSize, 1024);
  TZDRTempFileStream s;
  const TBytes data = StreamPattern(2500);
  s.SetPosition(100);
  PutBytes(s, data);  // bytes 100..2599: blocks 0, 1 and 2
  EXPECT_EQ(s.CurrentBlock(), 2);
  EXPECT_EQ(s.DirtyBlock(), 2);
  TBytes disk = DiskBytes(s.FileName());
  // The file has its full length of 2600 already, although the bytes of block 2 have not been
  // written.
  ASSERT_EQ(disk.size(), 2600u);
  // Blocks 0 and 1 went to the file at once; block 2 is only in the cache.
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + 1948, disk.begin() + 100));
  // Block 2 starts at 2048, so 2600 - 2048 = 552 bytes are still zeros. The 1948 compared above
  // are those of blocks 0 and 1 after the gap of 100.
  EXPECT_EQ(TBytes(disk.begin() + 2048, disk.end()), TBytes(552, 0));
  Byte b;
  s.SetPosition(0);
  // Reading from block 0 needs the cache, so block 2 is written to the file first and nothing is
  // left dirty.
  EXPECT_EQ(s.Read(&b, 1), 1);
  EXPECT_EQ(s.DirtyBlock(), -1);
  EXPECT_EQ(s.CurrentBlock(), 0);
  disk = DiskBytes(s.FileName());
  EXPECT_TRUE(std::equal(data.begin(), data.end(), disk.begin() + 100));
  TBytes expected(100, 0);
  expected.insert(expected.end(), data.begin(), data.end());
  EXPECT_EQ(ReadAll(s), expected);
}

TEST(TZDRTempFileStream, ReadAndWriteFailuresReachTheCaller) {
  TSettingScope<Integer> blockSize(TempFileBlockSize, 1024);
  TZDRTempFileStream s;
  PutBytes(s, StreamPattern(5000));
  Byte b;
  // This read brings block 0 into the cache and the unsaved last block into the file. Otherwise a
  // later write-back would interfere with the cut below.
  s.SetPosition(0);
  ASSERT_EQ(s.Read(&b, 1), 1);
  // Somebody cuts the file behind the stream's back.
  std::filesystem::resize_file(UTF8Encode(s.FileName()), 3000);
  s.SetPosition(4000);
  // Position 4000 lies in block 3, which starts at 3072 and so past the 3000 bytes left. The
  // message gives the stream's position and the size it remembers, not those of the file.
  EXPECT_EQ(RaisedZDRError([&] { s.Read(&b, 1); }, 11697),
            "Cannot read from stream. Position = 4000, Stream size = 5000, Block size = 1024,"
            " Bytes Read = 0 - Native error: 11697");
  s.SetPosition(3500);
  // Writing one byte changes part of a block, so the block must be read first, and the write fails
  // with the reading error.
  EXPECT_EQ(RaisedZDRError([&] { s.Write(&b, 1); }, 11697),
            "Cannot read from stream. Position = 3500, Stream size = 5000, Block size = 1024,"
            " Bytes Read = 0 - Native error: 11697");
}

// Sets the engine-wide encryption flag for one test.
class EncryptedTempFile : public testing::Test {
protected:
  void SetUp() override { SetEngineEncryptionUsed(); }
  void TearDown() override { ResetEngineEncryptionUsedForTesting(); }
};

// Whether any 32-byte run of Plain shows up in Disk.
bool ShowsPlainText(const TBytes& Disk, const TBytes& Plain) {
  // Takes a sample every 997 bytes, not each possible run, to keep the search short. Less than 32
  // bytes of plain data give no sample and answer false.
  for (std::size_t at = 0; at + 32 <= Plain.size(); at += 997)
    if (std::search(Disk.begin(), Disk.end(), Plain.begin() + std::ptrdiff_t(at),
                    Plain.begin() + std::ptrdiff_t(at + 32)) != Disk.end())
      return true;
  return false;
}

TEST_F(EncryptedTempFile, DiffersOnDiskAndReadsBackAlsoAfterGrowingAndShrinking) {
  const TBytes data = StreamPattern(70000, 4);
  TZDRTempFileStream s;
  ASSERT_TRUE(s.Encrypted());
  for (std::size_t at = 0; at < data.size(); at += 100) ASSERT_EQ(s.Write(data.data() + at, 100), 100);
  EXPECT_EQ(ReadAll(s), data);
  TBytes disk = DiskBytes(s.FileName());
  EXPECT_EQ(disk.size(), 3u * 32768);  // whole enciphered blocks
  EXPECT_FALSE(ShowsPlainText(disk, data));
  s.SetSize(40000);
  EXPECT_EQ(ReadAll(s), TBytes(data.begin(), data.begin() + 40000));
  // 40000 bytes need two blocks of 32768. The stream's size stays exact while the file holds full
  // blocks.
  EXPECT_EQ(DiskBytes(s.FileName()).size(), 2u * 32768);
  s.SetSize(100000);
  TBytes grown(data.begin(), data.begin() + 40000);
  grown.resize(100000, 0);
  EXPECT_EQ(ReadAll(s), grown);
  disk = DiskBytes(s.FileName());
  // 100000 bytes are just over three blocks, so a fourth is stored in full.
  EXPECT_EQ(disk.size(), 4u * 32768);
  EXPECT_FALSE(ShowsPlainText(disk, grown));
  // A block of zeros is not stored as zeros either.
  EXPECT_NE(TBytes(disk.end() - 64, disk.end()), TBytes(64, 0));
}

TEST_F(EncryptedTempFile, EachStreamHasAKeyOfItsOwn) {
  const TBytes data = StreamPattern(40000, 6);
  TZDRTempFileStream a, b;
  PutBytes(a, data);  // block 0 goes to the file, block 1 stays in the cache
  PutBytes(b, data);
  const TBytes diskA = DiskBytes(a.FileName()), diskB = DiskBytes(b.FileName());
  // The same content lies in block 0 of both files, so equal bytes would mean equal keys.
  EXPECT_NE(TBytes(diskA.begin(), diskA.begin() + 32768), TBytes(diskB.begin(), diskB.begin() + 32768));
  EXPECT_FALSE(ShowsPlainText(diskA, data));
}

// The flag is switched on between the two constructors and off again before anything is written,
// so the streams can differ only by what they noted when they were made.
TEST(TZDRTempFileStream, EncryptionIsFixedAtCreation) {
  TZDRTempFileStream plain;
  SetEngineEncryptionUsed();
  TZDRTempFileStream enciphered;
  ResetEngineEncryptionUsedForTesting();
  EXPECT_FALSE(plain.Encrypted());
  EXPECT_TRUE(enciphered.Encrypted());
  const TBytes data = StreamPattern(40000, 8);
  PutBytes(plain, data);
  // 40000 bytes leave block 1 in the cache. The comparison with the file below needs it on disk,
  // which this cut by one byte brings about.
  plain.SetSize(39999);  // a cut writes the cached block back
  EXPECT_EQ(DiskBytes(plain.FileName()), TBytes(data.begin(), data.end() - 1));
}

// Random writes, reads and size changes against a plain byte vector, with
// small blocks so that every call crosses several of them.
void CompareWithModel(unsigned seed) {
  TSettingScope<Integer> blockSize(TempFileBlockSize, 512);
  TZDRTempFileStream s;
  TBytes model;
  std::mt19937 gen(seed);
  for (int step = 0; step < 400; ++step) {
    const unsigned what = gen() % 10;
    // May lie up to 999 bytes past the end, so writes leave gaps and size changes both cut and
    // grow.
    Int64 at = gen() % (model.size() + 1000);
    if (gen() % 4 == 0) at -= at % 512;  // block borders are where the cache changes hands
    // Half of the steps write, three in ten read and two in ten change the size.
    if (what < 5) {
      const TBytes piece = StreamPattern(1 + gen() % 1500, seed * 1000 + step);
      s.SetPosition(at);
      ASSERT_EQ(s.Write(piece.data(), Integer(piece.size())), Integer(piece.size()));
      // A vector fills the gap with zeros, which is what the stream has to do as well.
      if (model.size() < at + piece.size()) model.resize(at + piece.size(), 0);
      std::copy(piece.begin(), piece.end(), model.begin() + std::ptrdiff_t(at));
    } else if (what < 8) {
      const Integer count = Integer(gen() % 2000);
      TBytes got(static_cast<std::size_t>(count));
      s.SetPosition(at);
      const Integer n = s.Read(got.data(), count);
      // A read gives what is left after the position, at most the count and at least 0: with 1000
      // bytes, 300 wanted at 900 give 100, and at 1500 they give 0.
      const Int64 expected = std::clamp<Int64>(Int64(model.size()) - at, 0, count);
      ASSERT_EQ(n, expected) << "step " << step;
      ASSERT_TRUE(std::equal(got.begin(), got.begin() + n, model.begin() + std::ptrdiff_t(at))) << "step " << step;
    } else {
      s.SetSize(at);
      model.resize(std::size_t(at), 0);
    }
    ASSERT_EQ(s.Size(), Int64(model.size()));
  }
  ASSERT_EQ(ReadAll(s), model);
}

TEST(TZDRTempFileStream, RandomUseMatchesAPlainBuffer) { CompareWithModel(21); }

TEST_F(EncryptedTempFile, RandomUseMatchesAPlainBuffer) { CompareWithModel(22); }

TEST_F(EncryptedTempFile, ATemporaryStreamMovesIntoAnEncipheredFile) {
  const TBytes data = StreamPattern(200000, 12);
  TZDRTemporaryStream s;
  PutBytes(s, data);
  // Passes the limit for memory, so the stream moves to a file, which is enciphered because the
  // flag is set.
  s.SetSize(2000000);
  EXPECT_FALSE(s.InMemory());
  TBytes expected = data;
  expected.resize(2000000, 0);
  EXPECT_EQ(ReadAll(s), expected);
}

TEST(TZDRTemporaryStream, MovesToAFileOnlyWhenSizedPastTheLimit) {
  const TBytes data = StreamPattern(300000);
  TZDRTemporaryStream s;
  EXPECT_EQ(s.Threshold(), 1048576);
  EXPECT_EQ(s.BlockSize, TempFileBlockSize.load());
  PutBytes(s, data);
  // Exactly the limit still stays in memory; one byte more below makes the stream move, with its
  // content and position.
  s.SetSize(1048576);
  EXPECT_TRUE(s.InMemory());
  s.SetPosition(250000);
  s.SetSize(1048577);
  EXPECT_FALSE(s.InMemory());
  EXPECT_EQ(s.Size(), 1048577);
  EXPECT_EQ(s.Position(), 250000);
  TBytes expected = data;
  expected.resize(1048577, 0);
  EXPECT_EQ(ReadAll(s), expected);
  // It never moves back.
  s.SetSize(10);
  EXPECT_FALSE(s.InMemory());
  EXPECT_EQ(s.Position(), 10);
  EXPECT_EQ(ReadAll(s), TBytes(data.begin(), data.begin() + 10));
}

// The limit is looked at when the size is set, not on writing, so 1200000 bytes stay in memory.
// Setting 1100000 is a cut, yet still above the limit, and so moves the stream.
TEST(TZDRTemporaryStream, WritesAloneNeverMoveIt) {
  TZDRTemporaryStream s;
  const TBytes data = StreamPattern(600000);
  PutBytes(s, data);
  PutBytes(s, data);
  EXPECT_TRUE(s.InMemory());
  EXPECT_EQ(s.Size(), 1200000);
  s.SetPosition(5);
  s.SetSize(1100000);
  EXPECT_FALSE(s.InMemory());
  EXPECT_EQ(s.Position(), 5);
}

TEST(TZDRTemporaryStream, TakesTheLimitAtCreation) {
  std::unique_ptr<TZDRTemporaryStream> s;
  {
    TSettingScope<Integer> limit(TemporaryStreamMemoryLimit, 100);
    // The setting is back to its old value when the sizes are tried, so the stream must have kept
    // the 100 it found when it was made.
    s = std::make_unique<TZDRTemporaryStream>();
  }
  EXPECT_EQ(s->Threshold(), 100);
  s->SetSize(100);
  EXPECT_TRUE(s->InMemory());
  s->SetSize(101);
  EXPECT_FALSE(s->InMemory());
}

// A temporary stream is emptied for a refill only as a new one would be:
// in memory, under the present limit; its block size is the present one.
TEST(TZDRTemporaryStream, IsEmptiedForARefillOnlyAsANewStreamWouldBe) {
  const TBytes data = StreamPattern(3000);
  {
    TZDRTemporaryStream s;
    PutBytes(s, data);
    // Gives each property a value that a new stream would not have, so a missed reset shows.
    s.BlockSize = 17;
    s.OnProgress = [](TZDRStream*, bool&, Double) {};
    s.Modified = true;
    s.Cancelled = true;
    {
      // In force during the emptying alone; the block size of 4096 below can come from nowhere
      // else.
      TSettingScope<Integer> block(TempFileBlockSize, 4096);
      ASSERT_TRUE(s.EmptyForRefill());
    }
    EXPECT_EQ(s.BlockSize, 4096);
    EXPECT_FALSE(s.OnProgress);
    EXPECT_FALSE(s.Modified);
    EXPECT_FALSE(s.Cancelled);
    EXPECT_TRUE(s.InMemory());
    EXPECT_EQ(s.Size(), 0);
    EXPECT_EQ(s.Position(), 0);
    PutBytes(s, TBytes(data.begin(), data.begin() + 5));
    EXPECT_EQ(ReadAll(s), TBytes(data.begin(), data.begin() + 5));
  }
  {
    TZDRTemporaryStream s;
    PutBytes(s, data);
    // The stream took its own limit earlier. A new one made now would get 100, so reuse is
    // refused, and the bytes must still be there.
    TSettingScope<Integer> limit(TemporaryStreamMemoryLimit, 100);
    EXPECT_FALSE(s.EmptyForRefill());
    EXPECT_EQ(ReadAll(s), data);
  }
  {
    TZDRTemporaryStream s;
    PutBytes(s, data);
    // Moves the stream to a file. From there it cannot be reused, and the refusal leaves its size
    // as it was.
    s.SetSize(2000000);
    ASSERT_FALSE(s.InMemory());
    EXPECT_FALSE(s.EmptyForRefill());
    EXPECT_EQ(s.Size(), 2000000);
  }
}

}  // namespace
