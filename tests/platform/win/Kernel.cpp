/*
 * Exercises Windows-style kernel calls on a POSIX system: locks, thread ids, clocks, memory blocks
 * and regions, memory status and version. Each test stands alone and makes the blocks and regions
 * it needs. Refusals are judged by the return value and often by GetLastError, which is read
 * straight after the refused call, before another call can change it. For prefaulting, the
 * system's own mincore says which pages are present, so that result does not rest on the calls
 * under test.
 */
#include "platform/win/Kernel.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "platform/win/Errors.h"

namespace {

TEST(KernelTest, CriticalSectionIsReentrantForItsHolderOnly) {
  TCriticalSection cs;
  cs.Enter();
  EXPECT_TRUE(cs.TryEnter());
  // The attempt has to come from another thread, because the holder's own would succeed. The join
  // makes the result readable without a race, and a successful entry is left again on the thread
  // that made it.
  auto otherThreadEnters = [&] {
    bool entered = false;
    std::thread([&] {
      entered = cs.TryEnter();
      if (entered) cs.Leave();
    }).join();
    return entered;
  };
  EXPECT_FALSE(otherThreadEnters());
  cs.Leave();
  EXPECT_FALSE(otherThreadEnters());  // one hold is left
  cs.Leave();
  EXPECT_TRUE(otherThreadEnters());
}

TEST(KernelTest, ThreadIdsAreStableAndDistinct) {
  const Cardinal mine = GetCurrentThreadId();
  EXPECT_NE(mine, 0u);
  EXPECT_EQ(GetCurrentThreadId(), mine);
  Cardinal first = 0, second = 0;
  std::thread a([&] { first = GetCurrentThreadId(); });
  std::thread b([&] { second = GetCurrentThreadId(); });
  a.join();
  b.join();
  EXPECT_NE(first, 0u);
  EXPECT_NE(first, mine);
  EXPECT_NE(second, mine);
  EXPECT_NE(first, second);
  // A forked child runs under an id of its own.
  TChildProcess child([&](TChildProcess&) { return GetCurrentThreadId() != mine ? 0 : 1; });
  EXPECT_EQ(child.Wait(), 0);
}

TEST(KernelTest, TickCountIsTheLowHalfOfTheMillisecondClock) {
  // Read in order, the 32-bit count lies between the two 64-bit readings,
  // counted modulo 2^32 as differences across a wrap are.
  const UInt64 before = GetTickCount64();
  const Cardinal tick = GetTickCount();
  const UInt64 after = GetTickCount64();
  // Subtracting in 32 bits keeps the order across a wrap. With before at 0xFFFFFFFF, tick at 1 and
  // after at 0x100000001, both sides are 2. A tick taken earlier than before would give a
  // difference close to 2^32 and fail.
  EXPECT_LE(static_cast<Cardinal>(tick - static_cast<Cardinal>(before)),
            static_cast<Cardinal>(after - before));
  Sleep(0);
  const UInt64 start = GetTickCount64();
  Sleep(2);
  // Rounding down to whole milliseconds cannot hide the wait: from 10.9 to 12.9 the readings are
  // 10 and 12, still 2 apart.
  EXPECT_GE(GetTickCount64() - start, 2u);
}

TEST(KernelTest, PerformanceCounterRunsInNanosecondsOfTheSameClock) {
  Int64 frequency = 0, c1 = 0, c2 = 0;
  ASSERT_TRUE(QueryPerformanceFrequency(frequency));
  EXPECT_EQ(frequency, 1000000000);
  ASSERT_TRUE(QueryPerformanceCounter(c1));
  const UInt64 ms = GetTickCount64();
  ASSERT_TRUE(QueryPerformanceCounter(c2));
  // A million counts make one millisecond. Division rounds down and so keeps the order of the
  // three readings, which holds only if both calls read the same clock.
  EXPECT_LE(static_cast<UInt64>(c1) / 1000000, ms);
  EXPECT_GE(static_cast<UInt64>(c2) / 1000000, ms);
}

TEST(KernelTest, GlobalAllocGivesFixedBlocks) {
  auto* p = static_cast<Byte*>(GlobalAlloc(GPTR, 100000));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 100000; ++i) ASSERT_EQ(p[i], 0) << i;
  std::memset(p, 0xAB, 100000);
  EXPECT_EQ(GlobalFree(p), nullptr);
  void* q = GlobalAlloc(GMEM_FIXED, 1);
  ASSERT_NE(q, nullptr);
  GlobalFree(q);
  EXPECT_EQ(GlobalAlloc(0x0002 /* movable */, 10), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(KernelTest, VirtualAllocGivesZeroedRegionsReleasedWhole) {
  // One byte is less than a page, 100000 bytes end inside one (24 pages of 4096 and 1696 bytes),
  // and 2 MiB fills whole pages.
  for (NativeUInt bytes : {NativeUInt(1), NativeUInt(100000), NativeUInt(2) << 20}) {
    SCOPED_TRACE(bytes);
    auto* p = static_cast<Byte*>(VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 4096, 0u);
    for (NativeUInt i = 0; i < bytes; i += 997) ASSERT_EQ(p[i], 0) << i;
    // The stride of 997 seldom lands on the last byte, so that one is checked by itself.
    EXPECT_EQ(p[bytes - 1], 0);
    std::memset(p, 0x5A, bytes);
    // Only the whole region, from its start, with size 0.
    EXPECT_FALSE(VirtualFree(p, bytes, MEM_RELEASE));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // For the one-byte region this address would lie outside it. The refused releases must leave
    // the region in place, since the proper release below still has to succeed.
    if (bytes > 4096) {
      EXPECT_FALSE(VirtualFree(p + 4096, 0, MEM_RELEASE));
    }
    EXPECT_TRUE(VirtualFree(p, 0, MEM_RELEASE));
    EXPECT_FALSE(VirtualFree(p, 0, MEM_RELEASE));
  }
}

// Which system pages of the range are present (mincore), one flag each.
std::vector<bool> PresentPages(const void* P, NativeUInt Bytes) {
  const NativeUInt page = static_cast<NativeUInt>(sysconf(_SC_PAGESIZE));
  // Rounds up, as mincore writes one byte for each page touched: with 4096-byte pages, 100000
  // bytes need 25 flags. Only the lowest bit of a flag has a defined meaning.
  std::vector<unsigned char> flags((Bytes + page - 1) / page);
  EXPECT_EQ(mincore(const_cast<void*>(P), Bytes, flags.data()), 0);
  std::vector<bool> present;
  for (unsigned char f : flags) present.push_back((f & 1) != 0);
  return present;
}

TEST(KernelTest, PrefaultMemoryMakesARegionPresentAndLeavesItZero) {
  const NativeUInt bytes = NativeUInt(2) << 20;
  auto* p = static_cast<Byte*>(VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  ASSERT_NE(p, nullptr);
  const std::vector<bool> before = PresentPages(p, bytes);
  EXPECT_EQ(std::count(before.begin(), before.end(), true), 0) << "a fresh region is not present yet";
  // GTEST_SKIP returns from the test, so the region is released first.
  if (!PrefaultMemory(p, bytes)) {
    VirtualFree(p, 0, MEM_RELEASE);
    GTEST_SKIP() << "the kernel cannot populate a range (before Linux 5.14)";
  }
  const std::vector<bool> after = PresentPages(p, bytes);
  EXPECT_EQ(std::count(after.begin(), after.end(), false), 0);
  for (NativeUInt i = 0; i < bytes; i += 4093) ASSERT_EQ(p[i], 0) << i;
  std::memset(p, 0x5A, bytes);
  EXPECT_EQ(p[bytes - 1], 0x5A);
  // A second call changes no byte.
  EXPECT_TRUE(PrefaultMemory(p, bytes / 2));
  EXPECT_EQ(p[0], 0x5A);

  // Only ranges of a region, from its start.
  int local = 0;
  EXPECT_FALSE(PrefaultMemory(nullptr, 4096));
  EXPECT_FALSE(PrefaultMemory(p, 0));
  EXPECT_FALSE(PrefaultMemory(p + 4096, 4096));
  EXPECT_FALSE(PrefaultMemory(p, bytes + 4096));
  EXPECT_FALSE(PrefaultMemory(&local, sizeof local));
  EXPECT_TRUE(VirtualFree(p, 0, MEM_RELEASE));
  EXPECT_FALSE(PrefaultMemory(p, bytes)) << "a released region";
}

TEST(KernelTest, VirtualAllocRefusesWhatItDoesNotOffer) {
  int local = 0;
  // Each case differs from an accepted call in one argument, so a refusal can be traced to that
  // argument.
  struct Case {
    void* address;
    NativeUInt bytes;
    Cardinal type;
    Cardinal protect;
  } cases[] = {
      {&local, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE},
      {nullptr, 0, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE},
      {nullptr, 4096, MEM_COMMIT, PAGE_READWRITE},
      {nullptr, 4096, MEM_RESERVE, PAGE_READWRITE},
      {nullptr, 4096, MEM_COMMIT | MEM_RESERVE | 0x20000000 /* large pages */, PAGE_READWRITE},
      {nullptr, 4096, MEM_COMMIT | MEM_RESERVE, 0x02 /* read only */},
  };
  for (const Case& c : cases) {
    // Clears the code left by the case before, which would otherwise satisfy the check below.
    SetLastError(0);
    EXPECT_EQ(VirtualAlloc(c.address, c.bytes, c.type, c.protect), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  EXPECT_FALSE(VirtualFree(&local, 0, MEM_RELEASE));
  EXPECT_FALSE(VirtualFree(nullptr, 0, MEM_RELEASE));
}

TEST(KernelTest, MemoryStatusReportsPhysicalMemory) {
  TMemoryStatusEx status;
  ASSERT_TRUE(GlobalMemoryStatusEx(status));
  EXPECT_GT(status.ullTotalPhys, 0u);
  EXPECT_GT(status.ullAvailPhys, 0u);
  EXPECT_LE(status.ullAvailPhys, status.ullTotalPhys);
  EXPECT_LE(status.dwMemoryLoad, 100u);
}

TEST(KernelTest, VersionIsOfTheNtFamily) {
  const Cardinal version = GetVersion();
  // The lowest byte is the major version and the next the minor one, so 6.1 reads as 0x0106 in the
  // low word.
  EXPECT_EQ(version & 0xFF, 6u);
  EXPECT_EQ((version >> 8) & 0xFF, 1u);
  EXPECT_EQ(version & 0x80000000u, 0u);
}

}  // namespace
