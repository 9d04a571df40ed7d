// Random work of three sessions on one cache against a model of the stored
// pages and of the open modification. Sessions hold the pages they read for
// a while, so that commits, cancels, trims, clears and re-reads of other
// versions meet pages in use; every page a session gets must show what the
// model says it sees, and a page it still holds must stay a live object (the
// sanitizer reports any use after free or leak).
//
// Commits give varying stamps: afterwards every committed page must carry
// the commit's, whether the commit passed over the list or knew it stamped.
//
// The cache's size limit is a few pages: every read that files a page over
// it must make exactly the oldest unpinned pages leave, as the model counts
// them.
//
// VX_CACHE_MODEL_SEED replays a seed; VX_CACHE_MODEL_STEPS sets the number
// of steps (scripts/fuzz cache runs many seeds).
#include "engine/storage/page/Caches.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "engine/foundations/EngineSettings.h"
#include "engine/foundations/ZDRException.h"
#include "engine/storage/page/Page.h"
#include "PageTestSupport.h"
#include "StorePageManager.h"
#include "tests/engine/foundations/RaisedZDRError.h"
#include "tests/engine/foundations/SettingScope.h"
#include "tests/support/EnvNumber.h"

namespace {

using namespace cachetest;

struct THeld {
  TZDRPage* Page;
  Integer PageNo;
};

class CacheModelTest : public PageTest {
protected:
  static constexpr Integer Sessions = 3;

  CacheModelTest() {
    for (Integer n = 0; n < 8; ++n) {
      Store.Store(n, static_cast<Byte>(n + 1));
      Committed[n] = static_cast<Byte>(n + 1);
    }
  }

  // The pages a session can read: the committed ones, and for the modifying
  // session its own changes and new pages, without the ones it freed.
  std::vector<Integer> Visible(Integer S) const {
    std::set<Integer> pages;
    for (const auto& [n, value] : Committed) pages.insert(n);
    if (S == Owner) {
      for (const auto& [n, value] : Modified) pages.insert(n);
      for (Integer n : Freed) pages.erase(n);
    }
    return {pages.begin(), pages.end()};
  }
  Byte Expected(Integer S, Integer PageNo) const {
    if (S == Owner) {
      const auto own = Modified.find(PageNo);
      if (own != Modified.end()) return own->second;
    }
    return Committed.at(PageNo);
  }
  Integer Pick(const std::vector<Integer>& From) {
    return From[std::uniform_int_distribution<size_t>(0, From.size() - 1)(Random)];
  }
  void ReleaseAll(Integer S) {
    for (const THeld& h : Held[S]) {
      EXPECT_EQ(h.Page->PageNo, h.PageNo);
      Cache.ReleasePage(h.Page);
    }
    Held[S].clear();
  }
  // The modification ends: its session gives back its pages first, as every
  // user of the cache does.
  void EndModification(bool Commit) {
    ReleaseAll(Owner);
    if (Commit) {
      // The stamps a commit gives vary, so that it meets pages of another
      // stamp as well as a list already stamped as it stamps (a run of
      // commits with the same stamps need not pass over the list again).
      const Integer state = std::uniform_int_distribution<Integer>(0, 1)(Random);
      const Integer stateType = std::uniform_int_distribution<Integer>(0, 1)(Random) * 7;
      const Integer state4 = std::uniform_int_distribution<Integer>(0, 1)(Random);
      Cache.CommitChanges(state, stateType, state4);
      // Every committed page that stayed carries this commit's stamp.
      for (const auto& [n, cached] : CachedPages()) {
        const bool ofState4 = stateType != 0 && cached.Page->StateType.load() == stateType;
        EXPECT_EQ(cached.Page->State.load(), ofState4 ? state4 : state) << "page " << n;
      }
      for (Integer n : Freed) Committed.erase(n);
      for (const auto& [n, value] : Modified) Committed[n] = value;
    } else {
      Cache.CancelChanges();
    }
    Modified.clear();
    Freed.clear();
    Owner = -1;
  }

  // What the committed list holds of a page: its object, whether pinned and
  // how long ago it was last used.
  struct TCachedPage {
    TZDRPage* Page;
    bool Pinned;
    Cardinal Age;
  };
  std::map<Integer, TCachedPage> CachedPages() const {
    std::map<Integer, TCachedPage> pages;
    for (Integer n = 0; n <= HighestPageNo; ++n)
      if (TZDRPage* page = Cache.FindCachedPage(n))
        pages[n] = {page, page->UseCount.load() != 0, Clock - page->LastAccess.load()};
    return pages;
  }
  // A read that filed a page over the size limit made the oldest unpinned
  // pages leave, down to seven eighths of the limit or to the pinned ones;
  // any other read left the list as it was.
  void CheckLimit(const std::map<Integer, TCachedPage>& Before, Integer PageNo, TZDRPage* Page) {
    const std::map<Integer, TCachedPage> after = CachedPages();
    ASSERT_EQ(static_cast<Integer>(after.size()), Cache.CachedPageCount()) << "pages beyond the model's numbers";
    const auto filed = after.find(PageNo);
    const bool fresh = Before.count(PageNo) == 0 && filed != after.end() && filed->second.Page == Page;
    if (!fresh) {
      EXPECT_EQ(after.size(), Before.size()) << "page " << PageNo << " was not filed";
      return;
    }
    const Integer most = std::max<Integer>(1, static_cast<Integer>(CacheSizeLimit.load() / Size));
    const Integer count = static_cast<Integer>(Before.size()) + 1;
    Integer unpinned = 0;
    for (const auto& [n, cached] : Before) unpinned += cached.Pinned ? 0 : 1;
    const Integer leaving = count <= most ? 0 : std::min(unpinned, count - (most - most / 8));
    ASSERT_EQ(static_cast<Integer>(after.size()), count - leaving) << "reading page " << PageNo;
    EXPECT_LE(Cache.CachedPageBytes(), CacheSizeLimit.load() + Cache.PinnedPageBytes());
    // Oldest first: no page that left was used later than one that stayed
    // unpinned.
    Cardinal youngestGone = ~Cardinal(0);
    Cardinal oldestKept = 0;
    for (const auto& [n, cached] : Before) {
      if (cached.Pinned) {
        EXPECT_EQ(after.count(n), 1u) << "pinned page " << n << " left";
      } else if (after.count(n) == 0) {
        youngestGone = std::min(youngestGone, cached.Age);
      } else {
        oldestKept = std::max(oldestKept, cached.Age);
      }
    }
    if (leaving > 0) EXPECT_GE(youngestGone, oldestKept) << "reading page " << PageNo;
  }

  void Step() {
    Clock += std::uniform_int_distribution<Cardinal>(0, 3)(Random);
    const Integer s = std::uniform_int_distribution<Integer>(1, Sessions)(Random);
    const bool mayModify = Owner == -1 || Owner == s;
    const Byte value = static_cast<Byte>(std::uniform_int_distribution<int>(0, 255)(Random));
    switch (std::uniform_int_distribution<int>(0, 11)(Random)) {
      case 0:
      case 1: {  // read and hold, now and then asking for another version
        const std::vector<Integer> pages = Visible(s);
        if (pages.empty()) return;
        const Integer n = Pick(pages);
        const Integer state = std::uniform_int_distribution<int>(0, 3)(Random) == 0 ? 1 : 0;
        const std::map<Integer, TCachedPage> before = CachedPages();
        TZDRPage* page = Cache.GetPage(s, n, 7, state, true, false);
        ASSERT_EQ(page->PageNo, n);
        ASSERT_EQ(Data(page), Expected(s, n)) << "session " << s << " page " << n;
        Held[s].push_back({page, n});
        CheckLimit(before, n, page);
        return;
      }
      case 2:
      case 3:  // release one
        if (!Held[s].empty()) {
          const size_t i = std::uniform_int_distribution<size_t>(0, Held[s].size() - 1)(Random);
          EXPECT_EQ(Held[s][i].Page->PageNo, Held[s][i].PageNo);
          Cache.ReleasePage(Held[s][i].Page);
          Held[s].erase(Held[s].begin() + static_cast<std::ptrdiff_t>(i));
        }
        return;
      case 4: {  // change a page, taken for modification or marked
        const std::vector<Integer> pages = Visible(s);
        if (!mayModify || pages.empty()) return;
        const Integer n = Pick(pages);
        TZDRPage* page = nullptr;
        if (std::uniform_int_distribution<int>(0, 1)(Random) == 0) {
          page = Cache.GetPage(s, n, 7, 0, true, true);
        } else {
          page = Cache.GetPage(s, n, 7, 0, true, false);
          Cache.MarkModified(s, page, 7, 0);
        }
        Owner = s;
        Data(page) = value;
        Modified[n] = value;
        Cache.ReleasePage(page);
        return;
      }
      case 5: {  // a new page
        if (!mayModify) return;
        TZDRPage* page = Cache.AllocNewPage(s, 7, 0, false);
        HighestPageNo = std::max(HighestPageNo, page->PageNo);
        Owner = s;
        Freed.erase(page->PageNo);
        Data(page) = value;
        Modified[page->PageNo] = value;
        Cache.ReleasePage(page);
        return;
      }
      case 6: {  // free a page
        const std::vector<Integer> pages = Visible(s);
        if (!mayModify || pages.empty()) return;
        const Integer n = Pick(pages);
        Cache.FreePage(s, n, 7, 0);
        Owner = s;
        Modified.erase(n);
        if (Committed.count(n) != 0) Freed.insert(n);
        return;
      }
      case 7:
        if (Owner != -1) EndModification(true);
        return;
      case 8:
        if (Owner != -1) EndModification(false);
        return;
      case 9:  // a session other than the modifying one is refused
        if (Owner != -1 && Owner != s) RaisedZDRError([&] { Cache.AllocNewPage(s, 7, 0, false); }, 11828);
        return;
      case 10: {  // the trim thread's work, at the memory limit
        Memory = CacheTrimMemory.load();
        Cache.Trim();
        Memory = 0;
        return;
      }
      case 11:
        if (std::uniform_int_distribution<int>(0, 3)(Random) == 0) Cache.Clear();
        return;
    }
  }

  std::mt19937 Random;
  std::map<Integer, Byte> Committed;  // the stored pages' first data bytes
  std::map<Integer, Byte> Modified;   // the modification's, changed or new
  std::set<Integer> Freed;            // committed pages it freed
  Integer Owner = -1;
  std::vector<THeld> Held[Sessions + 1];

  Integer HighestPageNo = 7;
  Cardinal Clock = 1000;
  Int64 Memory = 0;
  // A limit of a few pages, so that reads keep meeting it.
  TSettingScope<Int64> Limit{CacheSizeLimit, 4 * Size};
  TStorePageManager Store;
  TZDRDatabaseCache Cache{&Store, {[this] { return Clock; }, [this] { return Memory; }}};
};

TEST_F(CacheModelTest, SessionsSeeTheirVersionOfEveryPageWhateverTheOthersDo) {
  const unsigned seed = EnvNumber("VX_CACHE_MODEL_SEED", 20261219);
  const unsigned steps = EnvNumber("VX_CACHE_MODEL_STEPS", 4000);
  SCOPED_TRACE(testing::Message() << "VX_CACHE_MODEL_SEED=" << seed);
  Random.seed(seed);
  for (unsigned i = 0; i < steps && !HasFatalFailure(); ++i) {
    SCOPED_TRACE(testing::Message() << "step " << i);
    Step();
    if (HasFailure()) break;
  }
  if (Owner != -1) EndModification(true);
  for (Integer s = 1; s <= Sessions; ++s) ReleaseAll(s);
  // What storage holds is the model's, and nothing is left in use.
  for (const auto& [n, value] : Committed) EXPECT_EQ(Store.Stored(n), value) << "page " << n;
  Memory = CacheTrimMemory.load();
  Cache.Trim();
  EXPECT_EQ(Cache.CachedPageCount(), 0);
  EXPECT_EQ(Cache.ModifiedPageCount(), 0);
  EXPECT_TRUE(Faults.empty());
}

}  // namespace
