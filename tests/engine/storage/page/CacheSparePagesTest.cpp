// The page objects a trim drops serve the next pages read for the first
// time: every page got shows its own stored image, whole, never bytes of
// the page its object served before; a new page starts zero-filled; pinned
// pages never serve another page; the spares' bytes count as free for the
// decision to trim; and with encryption in use no page object keeps bytes
// once dropped.
//
// VX_CACHE_SPARES_SEED replays a seed; VX_CACHE_SPARES_STEPS sets the number
// of steps (scripts/fuzz cache runs many seeds).
#include "engine/storage/page/Caches.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "engine/foundations/EngineSettings.h"
#include "engine/foundations/MemoryManager.h"
#include "engine/storage/page/Page.h"
#include "PageTestSupport.h"
#include "StorePageManager.h"
#include "tests/support/EnvNumber.h"

namespace {

using namespace cachetest;

// The whole image the store holds of PageNo.
std::vector<Byte> ImageOf(TStorePageManager& Store, Integer PageNo) { return Store.Images[PageNo]; }

std::vector<Byte> BytesOf(const TZDRPage* Page) {
  return std::vector<Byte>(Page->Buffer, Page->Buffer + Page->PageSize);
}

class CacheSparePagesTest : public PageTest {
protected:
  // Each stored page's bytes all differ from every other's, so that a
  // leftover byte of another page shows.
  void StorePage(Integer PageNo, Byte Seed) {
    Store.Store(PageNo, Seed);
    std::vector<Byte>& image = Store.Images[PageNo];
    for (Integer i = Header; i < Size; ++i) image[static_cast<size_t>(i)] = static_cast<Byte>(Seed + i * 7);
  }

  Cardinal Clock = 1000;
  Int64 Memory = 0;
  TStorePageManager Store;
  TZDRDatabaseCache Cache{&Store, {[this] { return Clock; }, [this] { return Memory; }}};
};

TEST_F(CacheSparePagesTest, RandomReadsTrimsFreesAndNewPagesAgainstTheStore) {
  const unsigned seed = EnvNumber("VX_CACHE_SPARES_SEED", 20261218);
  const Integer steps = EnvNumber("VX_CACHE_SPARES_STEPS", 3000);
  SCOPED_TRACE(testing::Message() << "VX_CACHE_SPARES_SEED=" << seed);
  std::mt19937 random(seed);
  auto pick = [&](Integer n) { return static_cast<Integer>(random() % static_cast<unsigned>(n)); };

  // The model: each live page's stamp; the store holds its image.
  std::map<Integer, Integer> stamps;
  for (Integer n = 0; n < 40; ++n) {
    StorePage(n, static_cast<Byte>(n * 5 + 1));
    stamps[n] = 0;
  }
  struct TPinned {
    TZDRPage* Page;
    std::vector<Byte> Bytes;  // what it showed when got
  };
  std::vector<TPinned> pinned;
  auto anyLive = [&] {
    auto it = stamps.begin();
    std::advance(it, pick(static_cast<Integer>(stamps.size())));
    return it->first;
  };
  auto notPinned = [&](Integer n) {
    for (const TPinned& p : pinned)
      if (p.Page->PageNo == n) return false;
    return true;
  };

  for (Integer step = 0; step < steps; ++step) {
    SCOPED_TRACE(testing::Message() << "step " << step);
    const Integer action = pick(100);
    if (action < 45) {
      const Integer n = anyLive();
      TZDRPage* page = Cache.GetPage(1, n, 7, stamps[n], true, false);
      ASSERT_EQ(page->PageNo, n);
      ASSERT_EQ(BytesOf(page), ImageOf(Store, n));
      if (pick(4) == 0 && pinned.size() < 6)
        pinned.push_back({page, BytesOf(page)});
      else
        Cache.ReleasePage(page);
    } else if (action < 55 && !pinned.empty()) {
      const size_t i = static_cast<size_t>(pick(static_cast<Integer>(pinned.size())));
      Cache.ReleasePage(pinned[i].Page);
      pinned.erase(pinned.begin() + static_cast<std::ptrdiff_t>(i));
    } else if (action < 70) {
      // Over the limit every unpinned page goes; under it only old ones.
      Memory = pick(2) == 0 ? CacheTrimMemory.load() : 0;
      Clock += static_cast<Cardinal>(pick(2) * (CachePageMaxAge.load() + 1));
      const Integer cached = Cache.CachedPageCount();
      Cache.Trim();
      // The pass freed the spares left unused and kept what it dropped.
      ASSERT_EQ(SparePageBytes(), Int64(cached - Cache.CachedPageCount()) * Size);
    } else if (action < 80) {
      // Another version in storage, under a new stamp: the cached object is
      // stale and read again.
      const Integer n = anyLive();
      StorePage(n, static_cast<Byte>(pick(256)));
      ++stamps[n];
    } else if (action < 88) {
      // A page freed and a new one made in one modification.
      Integer n = anyLive();
      if (!notPinned(n) || stamps.size() < 4) continue;
      Cache.FreePage(1, n, 7, 0);
      TZDRPage* fresh = Cache.AllocNewPage(1, 7, 0, false);
      const Integer number = fresh->PageNo;
      // A new page's bytes past the header are zero, whatever the object
      // held before.
      for (Integer i = Header; i < Size; ++i) ASSERT_EQ(fresh->Buffer[i], 0) << "byte " << i;
      for (Integer i = Header; i < Size; ++i) fresh->Buffer[i] = static_cast<Byte>(number + i);
      Cache.ReleasePage(fresh);
      Cache.CommitChanges(0, 7, 0);
      stamps.erase(n);
      stamps[number] = 0;
    } else {
      Cache.Clear();
    }
    // Pinned pages keep their bytes: no trim or re-read handed their
    // objects to another page.
    for (const TPinned& p : pinned) ASSERT_EQ(BytesOf(p.Page), p.Bytes);
  }
  for (const TPinned& p : pinned) Cache.ReleasePage(p.Page);
}

// Reads through the default memory reading: spares keep their bytes
// allocated, yet the trim sees them as free, as before spares were kept.
TEST_F(CacheSparePagesTest, TheSparesBytesCountAsFreeForTheDecisionToTrim) {
  TStorePageManager store;
  for (Integer n = 0; n < 4; ++n) store.Store(n, static_cast<Byte>(n + 1));
  TZDRDatabaseCache cache(&store, {[] { return Cardinal(0); }, nullptr});
  for (Integer n = 0; n < 4; ++n) cache.ReleasePage(cache.GetPage(1, n, 7, 0, true, false));
  const Int64 limit = CacheTrimMemory.load();
  CacheTrimMemory = 0;
  cache.Trim();
  EXPECT_EQ(cache.CachedPageCount(), 0);
  EXPECT_EQ(SparePageBytes(), 4 * Size);
  // Reading again takes spares: the allocator's count stays.
  const Int64 before = ZDRMemoryManager()->AllocatedBytes();
  cache.ReleasePage(cache.GetPage(1, 2, 7, 0, true, false));
  EXPECT_EQ(SparePageBytes(), 3 * Size);
  EXPECT_EQ(cache.CachedPageCount(), 1);
  // Just above what is in use but for the spares: nothing is trimmed (the
  // pass frees the unused spares first).
  CacheTrimMemory = ZDRMemoryManager()->AllocatedBytes() - SparePageBytes() + 1;
  cache.Trim();
  EXPECT_EQ(cache.CachedPageCount(), 1);
  EXPECT_EQ(SparePageBytes(), 0);
  EXPECT_LT(ZDRMemoryManager()->AllocatedBytes(), before);
  CacheTrimMemory = ZDRMemoryManager()->AllocatedBytes();
  cache.Trim();
  EXPECT_EQ(cache.CachedPageCount(), 0);
  EXPECT_EQ(SparePageBytes(), Size);
  CacheTrimMemory = limit;
}

// Which dropped page objects are kept as spares.
TEST_F(CacheSparePagesTest, OnlyPlainPagesOfThePageSizeBecomeSpares) {
  struct TCase {
    const char* Name;
    bool Encrypted;
    bool Enlarged;
    Int64 Expected;
  };
  const TCase cases[] = {
      {"a plain page", false, false, Size},
      {"an enlarged page", false, true, 0},
      {"a page while encryption is used", true, false, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ResetEngineEncryptionUsedForTesting();
    if (c.Encrypted) SetEngineEncryptionUsed();
    TStorePageManager store;
    store.Store(0, 9);
    TZDRDatabaseCache cache(&store, {[] { return Cardinal(0); }, [] { return Int64(1) << 40; }});
    TZDRPage* page = cache.GetPage(1, 0, 7, 0, true, false);
    if (c.Enlarged) page->EnlargeBuffer(Size * 2);
    cache.ReleasePage(page);
    cache.Trim();
    EXPECT_EQ(cache.CachedPageCount(), 0);
    EXPECT_EQ(SparePageBytes(), c.Expected);
  }
  ResetEngineEncryptionUsedForTesting();
}

}  // namespace
