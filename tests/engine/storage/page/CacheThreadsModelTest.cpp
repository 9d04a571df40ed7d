// Readers on several threads, one modifying session and a trimming thread on
// one cache at once, against a model of what was committed. Readers pin
// pages, sometimes hold them across other work, and check every page they
// get: it is the page asked for, and it shows a version no older than the
// one committed under the change stamp it asked with (as the engine's
// tables do, every commit moves the stamp and readers ask for the current
// one, so that a page filed late by a slow reader is read again). The writer changes fixed pages and
// allocates and frees pages of its own, committing or cancelling; the
// trimmer trims at the memory limit (every unpinned page goes) and clears;
// the cache's size limit is a third of the pages, so that reads make pages
// leave at once as well.
// A page's bytes are read and written under a per-page lock of the test, as
// the table locks order them in the engine: every other step of the cache
// (look-up, pins, publishing, discarding, freeing) runs concurrently. The
// sanitizers report a page used after it was freed or never freed.
//
// VX_CACHE_THREADS_SEED replays a seed, VX_CACHE_THREADS_STEPS sets each
// thread's steps (scripts/fuzz page-cache runs many seeds).
#include "engine/storage/page/Caches.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundations/EngineSettings.h"
#include "engine/storage/page/Page.h"
#include "PageTestSupport.h"
#include "StorePageManager.h"
#include "tests/engine/foundations/SettingScope.h"
#include "tests/support/EnvNumber.h"

namespace {

using namespace cachetest;

// The store of the cache tests, safe for the threads that read through the
// cache while the writer commits.
class TLockedStore : public TStorePageManager {
public:
  Integer GetNewPageNo() override {
    std::lock_guard<std::mutex> hold(FLock);
    return TStorePageManager::GetNewPageNo();
  }
  void FreePage(Integer PageNo) override {
    std::lock_guard<std::mutex> hold(FLock);
    TStorePageManager::FreePage(PageNo);
  }
  void ReadPage(TZDRPage* Page) override {
    {
      std::lock_guard<std::mutex> hold(FLock);
      TStorePageManager::ReadPage(Page);
    }
    // A read that takes a while, as one from the disk does, now and then:
    // the reader files the page a little after storage answered, while
    // others read, commit and file the same page.
    thread_local std::minstd_rand random(static_cast<unsigned>(Page->PageNo) * 48271u + 1u);
    if (random() % 4 == 0)
      for (unsigned k = random() % 16; k > 0; --k) std::this_thread::yield();
  }
  void WritePage(TZDRPage* Page) override {
    std::lock_guard<std::mutex> hold(FLock);
    TStorePageManager::WritePage(Page);
  }

private:
  std::mutex FLock;
};

// A page's content: its number and the generation of the write.
struct TStamp {
  Integer PageNo;
  Integer Generation;
};

TStamp ReadStamp(TZDRPage* Page) {
  TStamp stamp{};
  std::memcpy(&stamp, Page->GetData(), sizeof stamp);
  return stamp;
}

void WriteStamp(TZDRPage* Page, TStamp Stamp) { std::memcpy(Page->GetData(), &Stamp, sizeof Stamp); }

class CacheThreadsModelTest : public PageTest {
protected:
  static constexpr Integer Fixed = 24;  // pages 0..Fixed-1 live for the whole test
  static constexpr Integer Readers = 3;
  static constexpr Integer WriterSession = 9;

  CacheThreadsModelTest() {
    for (Integer n = 0; n < Fixed; ++n) {
      Store.Store(n, 0);
      Store.Images[n].assign(Size, 0);
      TStamp stamp{n, 0};
      std::memcpy(Store.Images[n].data() + Header, &stamp, sizeof stamp);
    }
  }

  void Reader(Integer Session, unsigned Seed, unsigned Steps) {
    std::mt19937 random(Seed);
    std::vector<std::pair<TZDRPage*, Integer>> held;
    auto check = [&](TZDRPage* Page, Integer N, Integer AtLeast) {
      std::shared_lock<std::shared_mutex> content(Content[N]);
      const TStamp stamp = ReadStamp(Page);
      if (Page->PageNo != N || stamp.PageNo != N) {
        Fault(testing::Message() << "asked for page " << N << ", got page " << Page->PageNo << " holding "
                                 << stamp.PageNo);
        return;
      }
      // Not older than what was committed before the look-up; never a
      // generation that was not written yet.
      if (stamp.Generation < AtLeast || stamp.Generation > Generation.load())
        Fault(testing::Message() << "page " << N << " shows generation " << stamp.Generation
                                 << ", committed before the look-up " << AtLeast << ", stamp "
                                 << Page->State.load());
    };
    for (unsigned i = 0; i < Steps; ++i) {
      const Integer n = std::uniform_int_distribution<Integer>(0, Fixed - 1)(random);
      const Integer stamp = Stamp.load(std::memory_order_acquire);
      const Integer before = Snapshots[static_cast<size_t>(stamp)][static_cast<size_t>(n)];
      // Now and then a slow reader: its look-up comes a few commits late,
      // under the stamp it read before them, so that its read of storage and
      // its filing meet those of readers asking with a newer stamp.
      if (std::uniform_int_distribution<int>(0, 7)(random) == 0)
        for (int k = std::uniform_int_distribution<int>(1, 20)(random); k > 0; --k) std::this_thread::yield();
      TZDRPage* page = Cache.GetPage(Session, n, 7, stamp, true, false);
      check(page, n, before);
      if (std::uniform_int_distribution<int>(0, 3)(random) == 0) {
        held.emplace_back(page, n);
      } else {
        Cache.ReleasePage(page);
      }
      // Held pages stay the pages they were, whatever the others did.
      if (held.size() > 6 || (!held.empty() && std::uniform_int_distribution<int>(0, 2)(random) == 0)) {
        const size_t k = std::uniform_int_distribution<size_t>(0, held.size() - 1)(random);
        check(held[k].first, held[k].second, 0);
        Cache.ReleasePage(held[k].first);
        held.erase(held.begin() + static_cast<std::ptrdiff_t>(k));
      }
    }
    for (auto& [page, n] : held) Cache.ReleasePage(page);
  }

  void Writer(unsigned Seed, unsigned Steps) {
    std::mt19937 random(Seed);
    std::vector<std::pair<Integer, Integer>> pending;  // fixed pages changed, their generation
    std::vector<Integer> own;                          // pages the writer allocated, committed
    std::vector<Integer> ownPending;
    auto end = [&](bool Commit) {
      if (Commit) {
        const Integer stamp = Stamp.load();
        Cache.CommitChanges(stamp + 1, 0, 0);
        std::vector<Integer>& next = Snapshots[static_cast<size_t>(stamp + 1)];
        next = Snapshots[static_cast<size_t>(stamp)];
        for (auto [n, g] : pending) next[static_cast<size_t>(n)] = std::max(next[static_cast<size_t>(n)], g);
        Stamp.store(stamp + 1, std::memory_order_release);
        own.insert(own.end(), ownPending.begin(), ownPending.end());
      } else {
        Cache.CancelChanges();
      }
      pending.clear();
      ownPending.clear();
    };
    for (unsigned i = 0; i < Steps; ++i) {
      switch (std::uniform_int_distribution<int>(0, 9)(random)) {
        case 0:
        case 1:
        case 2:
        case 3: {  // change a fixed page, taken for modification or marked
          const Integer n = std::uniform_int_distribution<Integer>(0, Fixed - 1)(random);
          TZDRPage* page = nullptr;
          if (std::uniform_int_distribution<int>(0, 1)(random) == 0) {
            page = Cache.GetPage(WriterSession, n, 7, Stamp.load(), true, true);
          } else {
            page = Cache.GetPage(WriterSession, n, 7, Stamp.load(), true, false);
            Cache.MarkModified(WriterSession, page, 7, Stamp.load());
          }
          const Integer g = ++Generation;
          {
            std::unique_lock<std::shared_mutex> content(Content[n]);
            if (ReadStamp(page).PageNo != n) Fault(testing::Message() << "the writer got a wrong page for " << n);
            WriteStamp(page, {n, g});
          }
          Cache.ReleasePage(page);
          pending.emplace_back(n, g);
          break;
        }
        case 4: {  // a page of its own
          TZDRPage* page = Cache.AllocNewPage(WriterSession, 7, Stamp.load(), false);
          WriteStamp(page, {page->PageNo, 0});
          ownPending.push_back(page->PageNo);
          Cache.ReleasePage(page);
          break;
        }
        case 5:  // and freeing one committed before
          if (!own.empty()) {
            const size_t k = std::uniform_int_distribution<size_t>(0, own.size() - 1)(random);
            Cache.FreePage(WriterSession, own[k], 7, Stamp.load());
            own.erase(own.begin() + static_cast<std::ptrdiff_t>(k));
          }
          break;
        case 6:
        case 7:
        case 8:
          end(true);
          break;
        case 9:
          end(false);
          break;
      }
    }
    end(true);
  }

  void Trimmer(unsigned Seed, const std::atomic<bool>& Done) {
    std::mt19937 random(Seed);
    while (!Done.load()) {
      if (std::uniform_int_distribution<int>(0, 7)(random) == 0) {
        Cache.Clear();
      } else {
        Memory = CacheTrimMemory.load();
        Cache.Trim();
        Memory = 0;
      }
      std::this_thread::yield();
    }
  }

  // A limit of a third of the fixed pages: the readers' look-ups keep
  // making pages leave while others hold, re-read and publish them.
  TSettingScope<Int64> Limit{CacheSizeLimit, 8 * Size};
  TLockedStore Store;
  std::atomic<Int64> Memory{0};
  TZDRDatabaseCache Cache{&Store, {[] { return Cardinal(1000); }, [this] { return Memory.load(); }}};
  std::shared_mutex Content[Fixed];
  // The generation of every fixed page as committed under each stamp; the
  // writer fills the next one before it publishes the stamp.
  std::vector<std::vector<Integer>> Snapshots;
  std::atomic<Integer> Stamp{0};
  std::atomic<Integer> Generation{0};
  // The first faults seen, for the report; any thread adds to them.
  void Fault(const testing::Message& What) {
    std::lock_guard<std::mutex> hold(FaultsLock);
    if (Wrongs.size() < 10) Wrongs.push_back(What.GetString());
    ++Wrong;
  }
  std::mutex FaultsLock;
  std::vector<std::string> Wrongs;
  std::atomic<Integer> Wrong{0};
};

TEST_F(CacheThreadsModelTest, ReadersWriterAndTrimmerMeetOnOneCacheWithoutLosingAPage) {
  const unsigned seed = EnvNumber("VX_CACHE_THREADS_SEED", 20261218);
  const unsigned steps = EnvNumber("VX_CACHE_THREADS_STEPS", 3000);
  SCOPED_TRACE(testing::Message() << "VX_CACHE_THREADS_SEED=" << seed);
  Snapshots.assign(steps + 2, std::vector<Integer>(Fixed, 0));
  std::atomic<bool> done{false};
  std::vector<std::thread> threads;
  for (Integer r = 0; r < Readers; ++r)
    threads.emplace_back([&, r] { Reader(r + 1, seed + static_cast<unsigned>(r) * 7919u, steps); });
  std::thread trimmer([&] { Trimmer(seed + 104729u, done); });
  Writer(seed + 1299709u, steps);
  for (auto& t : threads) t.join();
  done = true;
  trimmer.join();

  EXPECT_EQ(Wrong.load(), 0);
  for (const std::string& wrong : Wrongs) ADD_FAILURE() << wrong;
  // Storage holds the last committed generation of every fixed page, and
  // with every pin given back a trim at the limit leaves nothing cached.
  for (Integer n = 0; n < Fixed; ++n) {
    TStamp stamp{};
    std::memcpy(&stamp, Store.Images[n].data() + Header, sizeof stamp);
    EXPECT_EQ(stamp.PageNo, n);
    EXPECT_EQ(stamp.Generation, Snapshots[static_cast<size_t>(Stamp.load())][static_cast<size_t>(n)]) << "page " << n;
  }
  // Read one by one, the fixed pages never take the cache past its limit
  // by more than the page in hand.
  Cache.Clear();
  for (Integer n = 0; n < Fixed; ++n) {
    TZDRPage* page = Cache.GetPage(1, n, 7, Stamp.load(), true, false);
    EXPECT_EQ(ReadStamp(page).PageNo, n);
    EXPECT_LE(Cache.CachedPageBytes(), CacheSizeLimit.load() + Cache.PinnedPageBytes()) << "page " << n;
    EXPECT_LE(Cache.CachedPageCount(), 8) << "page " << n;
    Cache.ReleasePage(page);
  }
  Memory = CacheTrimMemory.load();
  Cache.Trim();
  EXPECT_EQ(Cache.CachedPageCount(), 0);
  EXPECT_EQ(Cache.ModifiedPageCount(), 0);
  EXPECT_TRUE(Faults.empty());
}


// Two sessions miss the same page, one asking with the stamp before a
// commit of it and one with the stamp after, and their reads of storage
// fall on either side of that commit. The old read is filed first: the
// later look-up must not take it for its own, whose stamp it never checks
// again. Each read stops in storage at a gate until the test lets it go,
// so that the order of the race is the same at every run.
class TGatedStore : public TStorePageManager {
public:
  void ReadPage(TZDRPage* Page) override {
    {
      std::lock_guard<std::mutex> hold(FLock);
      TStorePageManager::ReadPage(Page);
    }
    if (AfterRead) AfterRead(Page->PageNo);
  }
  void WritePage(TZDRPage* Page) override {
    std::lock_guard<std::mutex> hold(FLock);
    TStorePageManager::WritePage(Page);
  }
  std::function<void(Integer)> AfterRead;

private:
  std::mutex FLock;
};

// A point one thread waits at until another opens it.
class TGate {
public:
  void Open() {
    std::lock_guard<std::mutex> hold(FLock);
    FOpen = true;
    FChanged.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> hold(FLock);
    FChanged.wait(hold, [this] { return FOpen; });
  }

private:
  std::mutex FLock;
  std::condition_variable FChanged;
  bool FOpen = false;
};

class CacheFilingRaceTest : public PageTest {
protected:
  CacheFilingRaceTest() { Store.Store(0, 10); }
  TGatedStore Store;
  TZDRDatabaseCache Cache{&Store, {[] { return Cardinal(1000); }, [] { return Int64(0); }}};
};

TEST_F(CacheFilingRaceTest, APageReadUnderAnOlderStampAndFiledFirstIsNotSharedWithALaterLookUp) {
  // The sessions' reads stop after storage answered: the slow one with the
  // page as before the commit, the late one with the page as committed.
  TGate slowRead, slowGo, lateRead, lateGo;
  std::atomic<int> role{0};  // the next reader to stop: 1 slow, 2 late
  Store.AfterRead = [&](Integer) {
    switch (role.exchange(0)) {
      case 1:
        slowRead.Open();
        slowGo.Wait();
        break;
      case 2:
        lateRead.Open();
        lateGo.Wait();
        break;
      default:
        break;
    }
  };

  role = 1;
  Byte slowSaw = 0;
  std::thread slow([&] {
    TZDRPage* page = Cache.GetPage(1, 0, 7, 0, true, false);
    slowSaw = Data(page);
    Cache.ReleasePage(page);
  });
  slowRead.Wait();

  // The writer changes the page and commits under stamp 1; the committed
  // page then leaves the cache, as a trim or the size limit can make it.
  TZDRPage* changed = Cache.GetPage(9, 0, 7, 0, true, true);
  Data(changed) = 20;
  Cache.ReleasePage(changed);
  Cache.CommitChanges(1, 0, 0);
  ASSERT_EQ(Store.Stored(0), 20);
  Cache.Clear();

  role = 2;
  Byte lateSaw = 0;
  Integer lateStamp = -1;
  std::thread late([&] {
    TZDRPage* page = Cache.GetPage(2, 0, 7, 1, true, false);
    lateSaw = Data(page);
    lateStamp = page->State.load();
    Cache.ReleasePage(page);
  });
  lateRead.Wait();
  slowGo.Open();
  slow.join();
  lateGo.Open();
  late.join();

  EXPECT_EQ(slowSaw, 10);  // what stamp 0 asked for
  EXPECT_EQ(lateSaw, 20) << "the late look-up got the page filed under stamp " << lateStamp;
  // The cache keeps the version of the later stamp, and a look-up under it
  // reads nothing again.
  const Integer reads = Store.Reads.load();
  TZDRPage* again = Cache.GetPage(3, 0, 7, 1, true, false);
  EXPECT_EQ(Data(again), 20);
  EXPECT_EQ(Store.Reads.load(), reads);
  Cache.ReleasePage(again);
  EXPECT_EQ(Cache.CachedPageCount(), 1);
  EXPECT_TRUE(Faults.empty());
}

}  // namespace
