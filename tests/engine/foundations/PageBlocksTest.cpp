// Page blocks: framed and counted as every block, carved from regions kept
// for one size, handed out again after release without showing where they
// were before, and refused when released twice or damaged.
//
// VX_PAGE_BLOCKS_SEED replays a seed of the model test; VX_PAGE_BLOCKS_STEPS
// sets its steps (scripts/fuzz page-blocks runs many seeds).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

#include "engine/foundations/MemoryManager.h"
#include "platform/win/Kernel.h"
#include "RaisedZDRError.h"
#include "tests/support/EnvNumber.h"

namespace {

Cardinal PageBlockLE32(const Byte* p) {
  return Cardinal(p[0]) | Cardinal(p[1]) << 8 | Cardinal(p[2]) << 16 | Cardinal(p[3]) << 24;
}

class PageBlocks : public ::testing::Test {
protected:
  TZDRMemoryManagerReference Reference;
  TZDRMemoryManager& MM = *ZDRMemoryManager();
};

TEST_F(PageBlocks, AreFramedAndCountedAsAnyBlockOfTheirSize) {
  struct Case {
    Int64 size;
    Byte method;
    bool pooled;
  } cases[] = {
      {1, 0, false},    {63, 0, false},     {64, 0, true},     {713, 0, true},    {714, 2, true},
      {4096, 2, true},  {8192, 2, true},    {65536, 0, true},  {65537, 0, false}, {2000000, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const Int64 bytes = MM.AllocatedBytes();
    const Int64 blocks = TZDRMemoryManager::PageBlocksInUse();
    for (bool zeroed : {false, true}) {
      void* p = zeroed ? MM.AllocPageMem(c.size) : MM.GetPageMem(c.size);
      const Byte* d = static_cast<const Byte*>(p);
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
      EXPECT_EQ(PageBlockLE32(d - 4), TZDRMemoryManager::HeadMark);
      EXPECT_EQ(d[-5], c.method);
      EXPECT_EQ(PageBlockLE32(d - 9), Cardinal(c.size));
      EXPECT_EQ(PageBlockLE32(d + c.size), TZDRMemoryManager::TailMark);
      EXPECT_EQ(MM.GetBlockSize(p), c.size);
      EXPECT_EQ(MM.AllocatedBytes(), bytes + c.size);
      EXPECT_EQ(TZDRMemoryManager::PageBlocksInUse(), blocks + (c.pooled ? 1 : 0));
      if (zeroed) {
        EXPECT_TRUE(std::all_of(d, d + c.size, [](Byte b) { return b == 0; }));
      }
      // Every byte is the caller's: the tail mark survives a full write.
      std::memset(p, 0x5A, static_cast<size_t>(c.size));
      EXPECT_EQ(PageBlockLE32(d + c.size), TZDRMemoryManager::TailMark);
      MM.FreeMem(p);
      EXPECT_EQ(p, nullptr);
      EXPECT_EQ(MM.AllocatedBytes(), bytes);
      EXPECT_EQ(TZDRMemoryManager::PageBlocksInUse(), blocks);
    }
  }
}

TEST_F(PageBlocks, AReusedBlockShowsNothingOfItsLastUseWhenZeroFilled) {
  void* first = MM.GetPageMem(4096);
  std::memset(first, 0xAB, 4096);
  void* const at = first;
  MM.FreeMem(first);
  // The slot just released is the next one handed out.
  void* again = MM.AllocPageMem(4096);
  EXPECT_EQ(again, at);
  const Byte* d = static_cast<const Byte*>(again);
  EXPECT_TRUE(std::all_of(d, d + 4096, [](Byte b) { return b == 0; }));
  EXPECT_EQ(PageBlockLE32(d - 4), TZDRMemoryManager::HeadMark);
  MM.FreeMem(again);
}

TEST_F(PageBlocks, ReallocMovesAPageBlockIntoAnOrdinaryOne) {
  Byte* p = static_cast<Byte*>(MM.GetPageMem(1024));
  for (int i = 0; i < 1024; ++i) p[i] = static_cast<Byte>(i * 3);
  const Int64 bytes = MM.AllocatedBytes();
  const Int64 blocks = TZDRMemoryManager::PageBlocksInUse();
  MM.ReallocMemZeroFill(p, 3000);
  EXPECT_EQ(TZDRMemoryManager::PageBlocksInUse(), blocks - 1);
  EXPECT_EQ(MM.AllocatedBytes(), bytes + 3000 - 1024);
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(p[i], static_cast<Byte>(i * 3)) << i;
  EXPECT_TRUE(std::all_of(p + 1024, p + 3000, [](Byte b) { return b == 0; }));
  MM.FreeMem(p);
}

// A release that finds no block of a pool where the frame says changes
// nothing: neither the count nor the pool's blocks.
TEST_F(PageBlocks, ReleasedTwiceOrWithADamagedFrameIsRefused) {
  struct Case {
    const char* name;
    Integer offset;  // from the data; 0 = no damage
    Byte value;
    Integer code;
  } cases[] = {
      {"released twice", 0, 0, 30001},
      {"pool number past the pools", -16, 9, 30001},
      {"pool of another size", -16, 0, 30001},
      {"region past the regions", -15, 0x7F, 30001},
      {"size of another block", -9, 0x11, 30001},
  };
  // A second size, so that "another pool" exists.
  void* other = MM.GetPageMem(2048);
  const Byte otherPool = static_cast<Byte*>(other)[-16];
  ASSERT_NE(otherPool, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    void* p = MM.GetPageMem(4096);
    Byte* d = static_cast<Byte*>(p);
    const Int64 bytes = MM.AllocatedBytes();
    const Int64 blocks = TZDRMemoryManager::PageBlocksInUse();
    if (c.offset == 0) {
      void* copy = p;
      MM.FreeMem(copy);
      RaisedZDRError([&] { MM.FreeMem(p); }, c.code);
      EXPECT_EQ(MM.AllocatedBytes(), bytes - 4096);
      EXPECT_EQ(TZDRMemoryManager::PageBlocksInUse(), blocks - 1);
      continue;
    }
    const Byte kept = d[c.offset];
    d[c.offset] = c.offset == -16 && c.value == 0 ? otherPool : c.value;
    RaisedZDRError([&] { MM.FreeMem(p); }, c.code);
    EXPECT_EQ(p, d);
    EXPECT_EQ(MM.AllocatedBytes(), bytes);
    EXPECT_EQ(TZDRMemoryManager::PageBlocksInUse(), blocks);
    d[c.offset] = kept;
    MM.FreeMem(p);
    EXPECT_EQ(TZDRMemoryManager::PageBlocksInUse(), blocks - 1);
  }
  MM.FreeMem(other);
}

TEST_F(PageBlocks, AnOverrunIsReportedAfterTheBlockIsReleased) {
  const Int64 bytes = MM.AllocatedBytes();
  const Int64 blocks = TZDRMemoryManager::PageBlocksInUse();
  void* p = MM.GetPageMem(4096);
  static_cast<Byte*>(p)[4097] = 0;
  RaisedZDRError([&] { MM.FreeMem(p); }, 30137);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(MM.AllocatedBytes(), bytes);
  EXPECT_EQ(TZDRMemoryManager::PageBlocksInUse(), blocks);
}

// Object memory shares the regions but is no engine block: not counted,
// refused by the block calls, released only as objects are.
TEST_F(PageBlocks, ObjectMemoryIsNeitherCountedNorABlock) {
  for (Int64 size : {Int64(32), Int64(168), Int64(4096), Int64(100000)}) {
    SCOPED_TRACE(size);
    const Int64 bytes = MM.AllocatedBytes();
    const Int64 blocks = TZDRMemoryManager::PageBlocksInUse();
    void* p = TZDRMemoryManager::GetObjectMem(size);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
    std::memset(p, 0x3C, static_cast<size_t>(size));
    EXPECT_EQ(MM.AllocatedBytes(), bytes);
    EXPECT_EQ(TZDRMemoryManager::PageBlocksInUse(), blocks + (size >= 64 && size <= 65536 ? 1 : 0));
    void* q = p;
    RaisedZDRError([&] { MM.FreeMem(q); }, 30001);
    EXPECT_EQ(q, p);
    RaisedZDRError([&] { MM.GetBlockSize(p); }, 30005);
    TZDRMemoryManager::FreeObjectMem(p);
    EXPECT_EQ(TZDRMemoryManager::PageBlocksInUse(), blocks);
    EXPECT_EQ(MM.AllocatedBytes(), bytes);
  }
  TZDRMemoryManager::FreeObjectMem(nullptr);
}

// Random takes and releases of three sizes, blocks and objects, against a
// model of the live ones: each block keeps a pattern of its own through everything the
// others do, no two blocks overlap, the count is the model's sum, and the
// regions go back once their blocks are gone.
TEST_F(PageBlocks, RandomTakesAndReleasesAgainstAModel) {
  const unsigned seed = EnvNumber("VX_PAGE_BLOCKS_SEED", 20261218);
  const Integer steps = static_cast<Integer>(EnvNumber("VX_PAGE_BLOCKS_STEPS", 12000));
  SCOPED_TRACE(testing::Message() << "VX_PAGE_BLOCKS_SEED=" << seed);
  std::mt19937 random(seed);
  const Int64 sizes[] = {4096, 1000, 200};
  struct TLive {
    Byte* Data;
    Int64 Size;
    Byte Pattern;
    bool Object;  // GetObjectMem's memory, which is not counted
  };
  std::vector<TLive> live;
  const Int64 bytes = MM.AllocatedBytes();
  const Int64 blocks = TZDRMemoryManager::PageBlocksInUse();
  const Integer regions = TZDRMemoryManager::PageRegionCount();
  Int64 modelBytes = 0;
  auto fill = [](const TLive& b) {
    for (Int64 i = 0; i < b.Size; ++i) b.Data[i] = static_cast<Byte>(b.Pattern + i * 13);
  };
  auto intact = [](const TLive& b) {
    for (Int64 i = 0; i < b.Size; ++i)
      if (b.Data[i] != static_cast<Byte>(b.Pattern + i * 13)) return false;
    return true;
  };
  // Grows to a few regions of the largest size, drains, and grows again.
  for (Integer step = 0; step < steps; ++step) {
    SCOPED_TRACE(testing::Message() << "step " << step);
    const bool draining = (step / 3000) % 2 == 1;
    const bool take = live.empty() || random() % 100 < (draining ? 20u : 80u);
    if (take) {
      const Int64 size = sizes[random() % 3];
      const unsigned kind = random() % 3;
      void* p = kind == 0 ? MM.AllocPageMem(size) : kind == 1 ? MM.GetPageMem(size) : TZDRMemoryManager::GetObjectMem(size);
      TLive b{static_cast<Byte*>(p), size, static_cast<Byte>(random()), kind == 2};
      if (kind == 0) {
        ASSERT_TRUE(std::all_of(b.Data, b.Data + size, [](Byte x) { return x == 0; }));
      }
      if (!b.Object) {
        ASSERT_EQ(MM.GetBlockSize(b.Data), size);
      }
      fill(b);
      live.push_back(b);
      if (!b.Object) modelBytes += size;
    } else {
      const size_t i = random() % live.size();
      ASSERT_TRUE(intact(live[i]));
      void* p = live[i].Data;
      if (live[i].Object) {
        TZDRMemoryManager::FreeObjectMem(p);
      } else {
        MM.FreeMem(p);
        modelBytes -= live[i].Size;
      }
      live[i] = live.back();
      live.pop_back();
    }
    ASSERT_EQ(MM.AllocatedBytes(), bytes + modelBytes);
    ASSERT_EQ(TZDRMemoryManager::PageBlocksInUse(), blocks + Int64(live.size()));
    if (step % 500 == 0) {
      std::vector<TLive> byAddress = live;
      std::sort(byAddress.begin(), byAddress.end(), [](const TLive& a, const TLive& b) { return a.Data < b.Data; });
      for (size_t k = 0; k < byAddress.size(); ++k) {
        ASSERT_TRUE(intact(byAddress[k]));
        // Frame and tail included, with the next block's frame after it.
        if (k + 1 < byAddress.size()) {
          ASSERT_LE(byAddress[k].Data + byAddress[k].Size + 4 + 16, byAddress[k + 1].Data);
        }
      }
    }
  }
  for (TLive& b : live) {
    ASSERT_TRUE(intact(b));
    void* p = b.Data;
    if (b.Object)
      TZDRMemoryManager::FreeObjectMem(p);
    else
      MM.FreeMem(p);
  }
  EXPECT_EQ(MM.AllocatedBytes(), bytes);
  EXPECT_EQ(TZDRMemoryManager::PageBlocksInUse(), blocks);
  // What stays is at most the few empty regions each size keeps.
  EXPECT_LE(TZDRMemoryManager::PageRegionCount(), regions + 2 * 3);
}

// The process's resident bytes, as the system counts them.
Int64 ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  Int64 size = 0, resident = 0;
  statm >> size >> resident;
  return resident * 4096;
}

TEST_F(PageBlocks, APoolThatKeepsGrowingGetsItsNewRegionsPresentAtOnce) {
  {
    // Nothing to see where the system cannot populate a range.
    void* probe = VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    ASSERT_NE(probe, nullptr);
    const bool can = PrefaultMemory(probe, 4096);
    VirtualFree(probe, 0, MEM_RELEASE);
    if (!can) GTEST_SKIP() << "the kernel cannot populate a range (before Linux 5.14)";
  }
  // A block size of its own, so that no other test's regions count. Per
  // new region, what the take that made it added to the resident memory:
  // one touched page, or the whole 2 MB region when it was populated.
  constexpr Int64 Size = 3000;
  std::vector<void*> blocks;
  std::vector<Int64> grown;
  Integer regions = TZDRMemoryManager::PageRegionCount();
  // Four regions hold about 2 800 blocks: far more means no pool took them.
  while (grown.size() < 4) {
    ASSERT_LT(blocks.size(), 20000u) << "no pool for the size";
    const Int64 before = ResidentBytes();
    blocks.push_back(MM.GetPageMem(Size));
    if (TZDRMemoryManager::PageRegionCount() != regions) {
      regions = TZDRMemoryManager::PageRegionCount();
      grown.push_back(ResidentBytes() - before);
    }
  }
  // A pool's first two regions stay untouched until used; a repeated run
  // finds the empty ones the last run kept, so only later ones are checked.
  EXPECT_GE(grown[2], Int64(3) << 19) << "the third new region";
  EXPECT_GE(grown[3], Int64(3) << 19) << "the fourth new region";
  for (void* p : blocks) MM.FreeMem(p);
}

TEST_F(PageBlocks, ThreadsNeverShareABlock) {
  const Int64 bytes = MM.AllocatedBytes();
  const Int64 blocks = TZDRMemoryManager::PageBlocksInUse();
  std::atomic<Integer> damaged{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      std::mt19937 random(static_cast<unsigned>(t + 1));
      std::vector<Byte*> held;
      for (int round = 0; round < 3000; ++round) {
        if (held.size() < 300 && (held.empty() || random() % 3 != 0)) {
          Byte* p = static_cast<Byte*>(MM.GetPageMem(4096));
          std::memset(p, t + 1, 4096);
          held.push_back(p);
        } else {
          const size_t i = random() % held.size();
          Byte* p = held[i];
          if (!std::all_of(p, p + 4096, [t](Byte b) { return b == t + 1; })) ++damaged;
          MM.FreeMem(p);
          held[i] = held.back();
          held.pop_back();
        }
      }
      for (Byte* p : held) {
        if (!std::all_of(p, p + 4096, [t](Byte b) { return b == t + 1; })) ++damaged;
        MM.FreeMem(p);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(damaged.load(), 0);
  EXPECT_EQ(MM.AllocatedBytes(), bytes);
  EXPECT_EQ(TZDRMemoryManager::PageBlocksInUse(), blocks);
}

}  // namespace
