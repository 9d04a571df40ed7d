/*
 * Checks the memory manager through its real blocks: tests read the marks, method byte and size
 * around the returned pointer, damage them, and compare the resulting error codes and messages.
 * The fixture holds a reference so that the manager exists throughout a test, and Raised turns
 * exceptions into comparable pairs. Byte counts are compared with a value taken at the start,
 * because the manager is shared by the whole process. Growth steps and overlapping moves are
 * tested without the fixture. The lifecycle test needs a process of its own, since it drops the
 * references of everyone else.
 */
#include "engine/foundations/MemoryManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <thread>
#include <vector>

#include "engine/foundations/EngineSettings.h"
#include "engine/foundations/ZDRException.h"

namespace {

// Assembles the value byte by byte, so it also works at unaligned addresses such as d - 9. The
// bytes CE AC CE AC give 0xACCEACCE.
Cardinal ReadLE32(const Byte* p) {
  return Cardinal(p[0]) | Cardinal(p[1]) << 8 | Cardinal(p[2]) << 16 | Cardinal(p[3]) << 24;
}

class MemoryManager : public ::testing::Test {
protected:
  // Must stay declared before MM: members are initialised in this order, and ZDRMemoryManager()
  // answers null while no reference is held.
  TZDRMemoryManagerReference Reference;
  TZDRMemoryManager& MM = *ZDRMemoryManager();
};

// Runs F and answers the exception's native error and message.
template <typename F>
std::pair<Integer, AnsiString> Raised(F f) {
  // Only EZDRException is translated; any other exception passes through to the caller. A call
  // that succeeds answers {0, ""}, so a test expecting an error code fails on it.
  try {
    f();
  } catch (const EZDRException& e) {
    return {e.NativeError, e.Message()};
  }
  return {0, ""};
}

TEST_F(MemoryManager, FramesEveryBlockAroundTheCallersBytes) {
  // The sizes sit in pairs on both sides of each change of method: 713 and 714, 64487 and 64488,
  // 1048563 and 1048564.
  struct Case {
    Int64 size;
    Byte method;
  } cases[] = {
      {1, 0},      {713, 0},     {714, 2},     {64487, 2},
      {64488, 0},  {1048563, 0}, {1048564, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    void* p = MM.GetMem(c.size);
    const Byte* d = static_cast<const Byte*>(p);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
    EXPECT_EQ(ReadLE32(d - 4), 0xACCACCACu);
    EXPECT_EQ(d[-5], c.method);
    // The size field is four bytes wide and holds the requested size, without marks or rounding.
    EXPECT_EQ(ReadLE32(d - 9), Cardinal(c.size));
    EXPECT_EQ(ReadLE32(d + c.size), 0xACCEACCEu);
    EXPECT_EQ(MM.GetBlockSize(p), c.size);
    MM.FreeMem(p);
    EXPECT_EQ(p, nullptr);
  }
}

TEST_F(MemoryManager, AllocMemZeroFillsAndGetMemKeepsWrites) {
  void* p = MM.AllocMem(5000);
  const Byte* d = static_cast<const Byte*>(p);
  EXPECT_TRUE(std::all_of(d, d + 5000, [](Byte b) { return b == 0; }));
  std::memset(p, 0x5A, 5000);
  // Filling all 5000 bytes must leave the tail mark intact, which shows that the mark starts right
  // behind the last usable byte.
  EXPECT_EQ(ReadLE32(d + 5000), 0xACCEACCEu);
  MM.FreeMem(p);
}

TEST_F(MemoryManager, RefusedSizes) {
  auto zero = Raised([&] { MM.GetMem(0); });
  EXPECT_EQ(zero.first, 30286);
  EXPECT_EQ(zero.second, "Cannot alocate 0 bytes - Native error: 30286");
  EXPECT_EQ(Raised([&] { MM.AllocMem(0); }).first, 30286);
  const Int64 before = MM.AllocatedBytes();
  // 0x100000000 is the first size that no longer fits the 32-bit size field of a block. Both
  // values get the wrapped "GetMem error: " message, while a size of 0 is reported directly as
  // 30286.
  for (Int64 size : {Int64(-1), Int64(0x100000000LL)}) {
    auto r = Raised([&] { MM.GetMem(size); });
    EXPECT_EQ(r.first, 30015);
    EXPECT_EQ(r.second.rfind("GetMem error: ", 0), 0u) << r.second;
    EXPECT_NE(r.second.find(std::to_string(size)), AnsiString::npos) << r.second;
  }
  EXPECT_EQ(MM.AllocatedBytes(), before);
}

TEST_F(MemoryManager, CountsTheRequestedBytesInUse) {
  const Int64 before = MM.AllocatedBytes();
  void* a = MM.GetMem(100);
  void* b = MM.AllocMem(70000);
  // 100 + 70000 requested bytes; the framing is not counted. Growing the first block to 300 then
  // adds only the difference of 200.
  EXPECT_EQ(MM.AllocatedBytes(), before + 70100);
  MM.ReallocMem(a, false, 300);
  EXPECT_EQ(MM.AllocatedBytes(), before + 70300);
  MM.FreeMem(b);
  MM.FreeMem(a);
  EXPECT_EQ(MM.AllocatedBytes(), before);
}

TEST_F(MemoryManager, OverrunIsReportedAfterTheBlockIsReleased) {
  const Int64 before = MM.AllocatedBytes();
  // One size from the small method 0 range and one from each of the two method 2 ranges, so that
  // the overrun check is seen on every release path the method table above separates by size.
  for (Int64 size : {Int64(1), Int64(1000), Int64(2000000)}) {
    void* p = MM.GetMem(size);
    // One byte past the data lies in the tail mark, inside the block.
    static_cast<Byte*>(p)[size] = 0;
    auto r = Raised([&] { MM.FreeMem(p); });
    EXPECT_EQ(r.first, 30137);
    EXPECT_EQ(r.second, "Memory overrun detected - Native error: 30137");
    EXPECT_EQ(p, nullptr);
  }
  // The leak checker at exit confirms the blocks themselves were released.
  EXPECT_EQ(MM.AllocatedBytes(), before);
}

// Pointers into a buffer of the test, so that reading in front of them is
// the test's own memory.
TEST_F(MemoryManager, PointersThatAreNoBlockAreRefused) {
  std::vector<Byte> buffer(64, 0);
  // The offset of 16 leaves room for the nine bytes of mark, method and size that precede a
  // block's data.
  void* noMark = buffer.data() + 16;
  // A head mark behind a method byte the manager never writes.
  std::vector<Byte> badMethod(64, 0);
  const Byte mark[] = {0xAC, 0xCC, 0xCA, 0xAC};
  // Offsets 12 to 15 lie directly in front of the pointer at 16, where the head mark belongs; the
  // method byte is then at 11.
  std::memcpy(badMethod.data() + 12, mark, 4);
  badMethod[11] = 7;
  void* badMethodPtr = badMethod.data() + 16;

  for (void* foreign : {noMark, badMethodPtr}) {
    void* p = foreign;
    auto r = Raised([&] { MM.FreeMem(p); });
    EXPECT_EQ(r.first, 30001);
    EXPECT_EQ(r.second, "Invalid pointer - Native error: 30001");
    EXPECT_EQ(p, foreign);
    auto s = Raised([&] { MM.GetBlockSize(p); });
    EXPECT_EQ(s.first, 30005);
    EXPECT_EQ(s.second, "Invalid pointer - Native error: 30005");
    // Each entry point has its own code for the same fault. ReallocMem also wraps the inner
    // message, so 30002 appears inside the text while NativeError is the outer 30014.
    auto re = Raised([&] { MM.ReallocMem(p, false, 10); });
    EXPECT_EQ(re.first, 30014);
    EXPECT_EQ(re.second,
              "ReallocMem error: Invalid pointer - Native error: 30002 - Native error: 30014");
    EXPECT_EQ(p, foreign);
  }
  EXPECT_EQ(MM.GetBlockSize(nullptr), 0);
}

TEST_F(MemoryManager, ReallocMemKeepsContentAndZeroFillsOnlyWhenAsked) {
  void* p = MM.GetMem(10);
  std::vector<Byte> pattern(10);
  std::iota(pattern.begin(), pattern.end(), Byte(1));
  std::memcpy(p, pattern.data(), 10);

  MM.ReallocMem(p, false, 4);
  EXPECT_EQ(MM.GetBlockSize(p), 4);
  EXPECT_EQ(std::memcmp(p, pattern.data(), 4), 0);
  EXPECT_EQ(ReadLE32(static_cast<Byte*>(p) + 4), 0xACCEACCEu);

  // Zero filling has to start at the current size of 4, not at the first size of 10; otherwise old
  // pattern bytes could show up again at offsets 4 to 9. The growth to 800 also moves the block
  // from method 0 to method 2.
  MM.ReallocMemZeroFill(p, 800);
  const Byte* d = static_cast<const Byte*>(p);
  EXPECT_EQ(MM.GetBlockSize(p), 800);
  EXPECT_EQ(d[-5], 2);
  EXPECT_EQ(std::memcmp(p, pattern.data(), 4), 0);
  EXPECT_TRUE(std::all_of(d + 4, d + 800, [](Byte b) { return b == 0; }));

  MM.ReallocMem(p, false, 2000);
  EXPECT_EQ(std::memcmp(p, pattern.data(), 4), 0);
  EXPECT_EQ(MM.GetBlockSize(p), 2000);
  MM.FreeMem(p);
}

TEST_F(MemoryManager, FailedReallocMemLeavesTheOldBlock) {
  void* p = MM.GetMem(8);
  std::memcpy(p, "abcdefgh", 8);
  void* const old = p;
  const Int64 before = MM.AllocatedBytes();
  for (Int64 size : {Int64(0), Int64(-5)}) {
    auto r = Raised([&] { MM.ReallocMem(p, true, size); });
    EXPECT_EQ(r.first, 30014);
    EXPECT_EQ(r.second.rfind("ReallocMem error: ", 0), 0u);
    // The inner code tells the two refusals apart: size 0 gives 30286 and size -5 gives 30015,
    // both wrapped in 30014.
    EXPECT_NE(r.second.find(size == 0 ? "Native error: 30286" : "Native error: 30015"),
              AnsiString::npos)
        << r.second;
  }
  EXPECT_EQ(p, old);
  EXPECT_EQ(MM.AllocatedBytes(), before);
  EXPECT_EQ(std::memcmp(p, "abcdefgh", 8), 0);
  MM.FreeMem(p);
}

TEST_F(MemoryManager, ReallocMemOfAnOverrunBlockReleasesBothBlocks) {
  const Int64 before = MM.AllocatedBytes();
  void* p = MM.GetMem(16);
  // With 16 data bytes the tail mark covers offsets 16 to 19, so this changes its second byte,
  // 0xAC.
  static_cast<Byte*>(p)[17] = 0;
  auto r = Raised([&] { MM.ReallocMem(p, false, 32); });
  EXPECT_EQ(r.first, 30014);
  EXPECT_EQ(r.second,
            "ReallocMem error: Memory overrun detected - Native error: 30137 - Native error: 30014");
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(MM.AllocatedBytes(), before);
}

TEST_F(MemoryManager, TypedPointersFollowTheBlock) {
  Byte* bytes = static_cast<Byte*>(MM.AllocMem(3));
  bytes[2] = 7;
  MM.ReallocMemZeroFill(bytes, 6);
  EXPECT_EQ(MM.GetBlockSize(bytes), 6);
  EXPECT_EQ(bytes[2], 7);
  EXPECT_EQ(bytes[5], 0);
  MM.ReallocMem(bytes, false, 2);
  EXPECT_EQ(MM.GetBlockSize(bytes), 2);
  // After shrinking to 2 bytes, offset 2 is no longer data but the first byte of the tail mark.
  bytes[2] = 0;  // into the tail mark
  EXPECT_EQ(Raised([&] { MM.FreeMem(bytes); }).first, 30137);
  EXPECT_EQ(bytes, nullptr);
  Integer* words = static_cast<Integer*>(MM.GetMem(8));
  MM.FreeMem(words);
  EXPECT_EQ(words, nullptr);
}

TEST_F(MemoryManager, BytesInUseReadableWhileOtherThreadsAllocate) {
  const Int64 before = MM.AllocatedBytes();
  std::atomic<bool> done{false};
  std::atomic<bool> sawNegative{false};
  std::thread reader([&] {
    while (!done)
      if (ZDRMemoryManager()->AllocatedBytes() < 0) sawNegative = true;
  });
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t)
    workers.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        // Sizes run from 1 to 3000 here and from 1 to 5000 in the reallocation, so blocks cross
        // the method change at 714 in both directions. For t = 2 and i = 1 they are 40 and 56.
        void* p = MM.GetMem(1 + (i * 37 + t) % 3000);
        MM.ReallocMem(p, true, 1 + (i * 53 + t) % 5000);
        MM.FreeMem(p);
      }
    });
  for (auto& w : workers) w.join();
  // Set only after all workers have joined, so the reader keeps polling for as long as they
  // allocate.
  done = true;
  reader.join();
  EXPECT_FALSE(sawNegative);
  EXPECT_EQ(MM.AllocatedBytes(), before);
}

TEST(GetGrowDelta, StepsBySize) {
  // Upper limits are inclusive: 10240 still steps by 1024, and 10241 is the first size to step by
  // 10240. Beyond 1073741824 the step stays at 104857600.
  struct Case {
    Int64 size, step;
  } cases[] = {
      {0, 1024},
      {10240, 1024},
      {10241, 10240},
      {102400, 10240},
      {102401, 102400},
      {1048576, 102400},
      {1048577, 1048576},
      {10485760, 1048576},
      {10485761, 2097152},
      {104857600, 2097152},
      {104857601, 10485760},
      {1073741824, 10485760},
      {1073741825, 104857600},
      {Int64(1) << 40, 104857600},
  };
  for (const auto& c : cases) EXPECT_EQ(GetGrowDelta(c.size), c.step) << c.size;
}

TEST(MoveMemory, OverlapInEitherDirectionCopiesTheOriginalBytes) {
  for (int distance : {1, 2, 3, 4, 7, 16}) {
    for (bool forward : {true, false}) {
      SCOPED_TRACE(testing::Message() << distance << (forward ? " up" : " down"));
      std::vector<Byte> area(64);
      std::iota(area.begin(), area.end(), Byte(0));
      std::vector<Byte> expected = area;
      // The source is the first argument of MoveMemory. At distance 16 the higher range covers
      // offsets 24 to 63 and just fits the 64 bytes; all distances are below 40, so the ranges
      // overlap each time.
      const int src = forward ? 8 : 8 + distance, dst = forward ? 8 + distance : 8;
      std::copy(area.begin() + src, area.begin() + src + 40, expected.begin() + dst);
      MoveMemory(area.data() + src, area.data() + dst, 40);
      EXPECT_EQ(area, expected);
    }
  }
  Byte b = 9;
  MoveMemory(&b, &b, 0);
  MoveMemory(nullptr, nullptr, 0);
  EXPECT_EQ(b, 9);
}

// The lifecycle works on the process-wide count, so it runs in a fresh
// process that first lets go of every reference other units took.
int CheckLifecycle() {
  // Failures are counted and printed instead of using EXPECT macros, because the parent process
  // sees only the exit code.
  int failures = 0;
  auto check = [&](bool ok, const char* what) {
    if (!ok) {
      std::fprintf(stderr, "failed: %s\n", what);
      ++failures;
    }
  };
  while (ZDRMemoryManager()) StopMemoryManager();
  StopMemoryManager();
  check(ZDRMemoryManager() == nullptr, "a stop without references keeps none");

  // A value the first start has to replace; the 1000 set further down must survive, because a
  // manager already exists by then.
  TemporaryPagesInMemory = -7;
  StartMemoryManager();
  TZDRMemoryManager* first = ZDRMemoryManager();
  check(first != nullptr, "first start creates the manager");
  const Int64 available = TZDRMemoryManager::GetAvailableMemory();
  const Int64 pages = TemporaryPagesInMemory;
  check(available > 0, "free memory reported");
  check(pages > 0, "TemporaryPagesInMemory set");
  // Free memory moves between the two readings; a tenth in 4 KB pages it is.
  const Int64 expected = available / 10 / 4096;
  // With 8589934592 bytes free, expected is 209715, and page counts from 104858 to 419429 pass.
  check(pages > expected / 2 && pages < expected * 2, "a tenth of the free memory in 4 KB pages");

  TemporaryPagesInMemory = 1000;
  StartMemoryManager();
  StartMemoryManager();
  check(TemporaryPagesInMemory == 1000, "later starts keep the setting");
  StopMemoryManager();
  StopMemoryManager();
  check(ZDRMemoryManager() == first, "two of three stops keep the manager");

  // A block outlives its manager; the next manager releases it without
  // counting below zero.
  void* p = first->GetMem(100);
  StopMemoryManager();
  check(ZDRMemoryManager() == nullptr, "the third stop frees the manager");
  StartMemoryManager();
  // The new manager starts at 0, so subtracting this block's 100 bytes would give -100 without the
  // lower limit.
  ZDRMemoryManager()->FreeMem(p);
  check(ZDRMemoryManager()->AllocatedBytes() == 0, "bytes in use never below 0");
  StopMemoryManager();
  check(ZDRMemoryManager() == nullptr, "single reference released");
  return failures;
}

TEST(MemoryManagerLifecycleDeathTest, CountedStartAndStop) {
  // This style runs the test binary anew for the child instead of continuing from a fork, so the
  // child does not inherit the parent's manager state.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(CheckLifecycle()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
