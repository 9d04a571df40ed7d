#include "engine/storage/page/Caches.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <chrono>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundations/EngineSettings.h"
#include "engine/foundations/MemoryManager.h"
#include "engine/foundations/ZDRException.h"
#include "engine/storage/page/Page.h"
#include "engine/storage/page/PageArray.h"
#include "PageTestSupport.h"
#include "StorePageManager.h"
#include "tests/engine/foundations/RaisedZDRError.h"

namespace {

using namespace cachetest;

// A cache over a store of pages 0 to 9, with a clock and a memory reading
// that the test sets.
class CacheTest : public PageTest {
protected:
  CacheTest() {
    for (Integer n = 0; n < 10; ++n) Store.Store(n, static_cast<Byte>(100 + n));
  }

  // Reads PageNo for session S and lets it go again.
  Byte Peek(Integer S, Integer PageNo, Integer State = 0) {
    TZDRPage* page = Cache.GetPage(S, PageNo, 7, State, true, false);
    const Byte value = Data(page);
    Cache.ReleasePage(page);
    return value;
  }

  // Before the cache, which reads them until it is gone.
  Cardinal Clock = 1000;
  Int64 Memory = 0;
  TStorePageManager Store;
  TZDRDatabaseCache Cache{&Store, {[this] { return Clock; }, [this] { return Memory; }}};
};

// ---- reading --------------------------------------------------------------

TEST_F(CacheTest, SessionMinusOneIsRefusedEvenForACachedPageAndOpensNoModification) {
  Peek(1, 3);
  for (bool forModification : {false, true}) {
    const AnsiString text = RaisedZDRError([&] { Cache.GetPage(-1, 3, 7, 0, true, forModification); }, 11801);
    EXPECT_NE(text.find("Error in TZDRCache.GetPage - invalid parameters. PageNo = 3, SessionID = -1"),
              AnsiString::npos);
  }
  EXPECT_EQ(Cache.ActiveSessionID(), -1);
}

TEST_F(CacheTest, ReadPagesArePinnedSharedAndReadOnceWhileTheirStampHolds) {
  TZDRPage* a = Cache.GetPage(1, 4, 7, 0, true, false);
  TZDRPage* b = Cache.GetPage(2, 4, 7, 0, true, false);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->UseCount.load(), 2);
  EXPECT_EQ(Store.Reads.load(), 1);
  EXPECT_EQ(Data(a), 104);
  Clock = 5000;
  Cache.ReleasePage(a);
  Cache.ReleasePage(b);
  Cache.ReleasePage(b);  // an extra release stays at 0
  EXPECT_EQ(a->UseCount.load(), 0);
  EXPECT_EQ(a->LastAccess.load(), 5000u);
  EXPECT_EQ(Cache.CachedPageCount(), 1);
}

// A page refilled in place carries the stamp asked for: the version read
// is used without a read from then on, and one of another stamp (an older
// version, or another kind of page once its number was taken again) is read
// again rather than taken from bytes it does not describe.
TEST_F(CacheTest, AStaleStampIsReadAgainOnceAndThePageThenCarriesTheStampAskedFor) {
  Peek(1, 2, 7);
  Store.Images[2][Header] = 55;
  EXPECT_EQ(Peek(1, 2, 8), 55);
  EXPECT_EQ(Peek(1, 2, 8), 55);
  EXPECT_EQ(Store.Reads.load(), 2);
  EXPECT_EQ(Cache.FindCachedPage(2)->State, 8);
  EXPECT_EQ(Peek(1, 2, 7), 55);
  EXPECT_EQ(Store.Reads.load(), 3);
  EXPECT_EQ(Cache.FindCachedPage(2)->State, 7);

  struct TKind {
    Integer StateType;
    Integer State;
    Integer Reads;  // in all, after the call
  };
  const TKind kinds[] = {{8, 7, 4}, {8, 7, 4}, {10, 7, 5}, {8, 7, 6}};
  for (const TKind& k : kinds) {
    TZDRPage* page = Cache.GetPage(1, 2, k.StateType, k.State, true, false);
    EXPECT_EQ(page->StateType.load(), k.StateType);
    EXPECT_EQ(page->State.load(), k.State);
    Cache.ReleasePage(page);
    EXPECT_EQ(Store.Reads.load(), k.Reads) << "kind " << k.StateType;
  }
}

// While another session holds the page, a re-read goes into a page of the
// asking session's own: the holder's bytes never change under it.
TEST_F(CacheTest, AReReadLeavesThePageAnotherSessionHoldsAsItIs) {
  TZDRPage* held = Cache.GetPage(2, 2, 7, 7, true, false);
  Store.Images[2][Header] = 55;
  TZDRPage* mine = Cache.GetPage(1, 2, 7, 8, true, false);
  EXPECT_NE(mine, held);
  EXPECT_EQ(Data(mine), 55);
  EXPECT_FALSE(mine->Modified);
  EXPECT_EQ(Data(held), 102);
  EXPECT_EQ(Cache.FindCachedPage(2), held);
  EXPECT_EQ(held->State, 7);
  Cache.ReleasePage(mine);  // its own page goes with it
  EXPECT_EQ(Cache.CachedPageCount(), 1);
  Cache.ReleasePage(held);
  // Held by nobody else, the shared page itself is filled.
  EXPECT_EQ(Peek(1, 2, 8), 55);
  EXPECT_EQ(Data(held), 55);
  EXPECT_EQ(held->State, 8);
  EXPECT_EQ(Store.Reads.load(), 3);
}

TEST_F(CacheTest, AFailedReReadDropsThePageAndTheLastHolderFreesIt) {
  TZDRPage* held = Cache.GetPage(1, 6, 7, 0, true, false);
  Store.FailReadOf = 6;
  RaisedZDRError([&] { Cache.GetPage(2, 6, 7, 1, true, false); }, 99001);
  EXPECT_EQ(Cache.FindCachedPage(6), nullptr);
  EXPECT_TRUE(held->Deleted);
  EXPECT_EQ(held->UseCount.load(), 1);
  Cache.ReleasePage(held);  // frees it; the sanitizer reports a leak otherwise

  Store.FailReadOf = 8;
  RaisedZDRError([&] { Cache.GetPage(1, 8, 7, 0, true, false); }, 99001);
  EXPECT_EQ(Cache.CachedPageCount(), 0);
}

// ---- one modifying session at a time -------------------------------------

TEST_F(CacheTest, ASecondSessionReadsTheStoredImageAndCannotModify) {
  TZDRPage* mine = Cache.GetPage(1, 5, 7, 0, true, true);
  Data(mine) = 1;
  TZDRPage* theirs = Cache.GetPage(2, 5, 7, 0, true, false);
  EXPECT_NE(mine, theirs);
  EXPECT_EQ(Data(theirs), 105);
  Cache.ReleasePage(theirs);

  const AnsiString text = RaisedZDRError([&] { Cache.FreePage(2, 5, 7, 3); }, 11828);
  EXPECT_NE(text.find("Error in TZDRCache - data modification already started. SessionID = 2, "
                      "FActiveSessionID = 1, StateType = 7, State = 3, ClassName = TZDRDatabaseCache, Self = "),
            AnsiString::npos)
      << text;
  RaisedZDRError([&] { Cache.AllocNewPage(2, 7, 0, false); }, 11828);
  RaisedZDRError([&] { Cache.GetPage(2, 5, 7, 0, true, true); }, 11828);
  EXPECT_EQ(Cache.ActiveSessionID(), 1);
  EXPECT_TRUE(Cache.FreedPageNos().empty());
  EXPECT_EQ(Cache.ModifiedPageCount(), 1);

  Cache.ReleasePage(mine);
  Cache.CommitChanges(0, 0, 0);
  EXPECT_EQ(Store.Stored(5), 1);
  EXPECT_EQ(Peek(2, 5), 1);
  Cache.BeginModification(2, 7, 0);  // free again for anyone
  EXPECT_EQ(Cache.ActiveSessionID(), 2);
}

TEST_F(CacheTest, ModifyingACachedPageTakesItOutOfTheSharedPages) {
  TZDRPage* read = Cache.GetPage(1, 3, 7, 0, true, false);
  EXPECT_EQ(Cache.GetPage(1, 3, 7, 0, true, true), read);
  EXPECT_TRUE(read->Modified);
  EXPECT_EQ(read->UseCount.load(), 2);
  EXPECT_EQ(Cache.FindCachedPage(3), nullptr);
  Cache.ReleasePage(read);
  Cache.ReleasePage(read);

  TZDRPage* other = Cache.GetPage(1, 4, 7, 0, true, false);
  Cache.MarkModified(1, other, 7, 0);
  EXPECT_TRUE(other->Modified);
  EXPECT_EQ(Cache.FindCachedPage(4), nullptr);
  EXPECT_EQ(Cache.ModifiedPageCount(), 2);
  EXPECT_EQ(Cache.GetPage(1, 4, 7, 0, true, false), other);  // the session sees its own change
  Cache.ReleasePage(other);
  Cache.ReleasePage(other);
  Cache.CancelChanges();
  EXPECT_EQ(Cache.ModifiedPageCount(), 0);
  EXPECT_EQ(Peek(2, 4), 104);
}

// ---- allocation and freeing -----------------------------------------------

TEST_F(CacheTest, CancelGivesAllocatedNumbersBackAndKeepsFreedPagesAllocated) {
  TZDRPage* fresh = Cache.AllocNewPage(1, 7, 0, false);
  EXPECT_EQ(fresh->PageNo, 10);
  EXPECT_TRUE(fresh->Modified);
  EXPECT_EQ(fresh->UseCount.load(), 1);
  Cache.ReleasePage(fresh);
  Cache.FreePage(1, 2, 7, 0);
  EXPECT_EQ(Cache.AllocatedPageNos(), std::vector<Integer>{10});
  EXPECT_EQ(Cache.FreedPageNos(), std::vector<Integer>{2});

  Cache.CancelChanges();
  EXPECT_EQ(Cache.ActiveSessionID(), -1);
  EXPECT_EQ(Store.FreedInStorage, std::vector<Integer>{10});
  EXPECT_EQ(Store.Allocated.count(10), 0u);
  EXPECT_EQ(Store.Allocated.count(2), 1u);
  EXPECT_EQ(Peek(1, 2), 102);
  EXPECT_TRUE(Store.Written.empty());
}

TEST_F(CacheTest, APinnedPageFreedInTheModificationGoesWithItsLastRelease) {
  TZDRPage* page = Cache.GetPage(1, 7, 7, 0, true, true);
  Cache.FreePage(1, 7, 7, 0);
  EXPECT_TRUE(page->Deleted);
  EXPECT_EQ(Cache.ModifiedPageCount(), 1);
  Cache.ReleasePage(page);
  EXPECT_EQ(Cache.ModifiedPageCount(), 0);
  EXPECT_TRUE(Store.FreedInStorage.empty());
  Cache.CommitChanges(0, 0, 0);
  EXPECT_EQ(Store.FreedInStorage, std::vector<Integer>{7});
  EXPECT_TRUE(Store.Written.empty());
}

TEST_F(CacheTest, AFreedNumberIsReusedOnlyOnceItsPageObjectIsGone) {
  TZDRPage* held = Cache.GetPage(1, 3, 7, 0, true, true);
  Cache.FreePage(1, 3, 7, 0);
  TZDRPage* fresh = Cache.AllocNewPage(1, 7, 0, true);
  EXPECT_EQ(fresh->PageNo, 10);  // 3 still has its object
  EXPECT_EQ(fresh->UseCount.load(), 0);
  Cache.ReleasePage(held);
  TZDRPage* reused = Cache.AllocNewPage(1, 7, 0, false);
  EXPECT_EQ(reused->PageNo, 3);
  EXPECT_TRUE(Cache.FreedPageNos().empty());
  EXPECT_EQ(Cache.AllocatedPageNos(), std::vector<Integer>{10});
  Cache.ReleasePage(reused);
  Cache.CancelChanges();
}

TEST_F(CacheTest, FreeingANumberTwiceInOneModificationIsRefused) {
  Cache.FreePage(1, 4, 7, 0);
  const AnsiString text = RaisedZDRError([&] { Cache.FreePage(1, 4, 7, 0); }, 11807);
  EXPECT_NE(text.find("Error - page already exists. PageNo = 4, index = 0"), AnsiString::npos);

  TZDRPageArray numbers(0, 1, 100);
  for (Integer n : {5, 6, 4}) numbers.Add(n, false);
  RaisedZDRError([&] { Cache.FreePages(numbers, 1, 7, 0, 0); }, 11846);
  EXPECT_EQ(Cache.FreedPageNos(), std::vector<Integer>{4});  // nothing of the range was freed
  RaisedZDRError([&] { Cache.FreePages(numbers, 1, 7, 0, 1); }, 11846);
  EXPECT_EQ(Cache.FreedPageNos(), std::vector<Integer>{4});
}

TEST_F(CacheTest, FreePagesFreesTheLastNumbersOfTheList) {
  TZDRPageArray numbers(0, 1, 100);
  for (Integer n : {1, 2, 3}) numbers.Add(n, false);
  Cache.FreePages(numbers, 1, 7, 0, 2);
  EXPECT_EQ(Cache.FreedPageNos(), (std::vector<Integer>{2, 3}));
  Cache.CommitChanges(0, 0, 0);
  EXPECT_EQ(Store.FreedInStorage, (std::vector<Integer>{3, 2}));
  EXPECT_EQ(numbers.Count(), 3);
}

TEST_F(CacheTest, AllocPagesReusesFreedNumbersUnlessAtEnd) {
  Cache.FreePage(1, 8, 7, 0);
  Cache.FreePage(1, 9, 7, 0);
  TZDRPageArray atEnd(0, 1, 100);
  Cache.AllocPages(atEnd, 2, true, 1, 7, 0, true);
  EXPECT_EQ(atEnd.GetItem(0), 10);
  EXPECT_EQ(atEnd.GetItem(1), 11);

  TZDRPageArray numbers(0, 1, 100);
  numbers.Add(42, false);  // entries before the call stay
  Cache.AllocPages(numbers, 3, false, 1, 7, 0, true);
  ASSERT_EQ(numbers.Count(), 4);
  EXPECT_EQ(numbers.GetItem(0), 42);
  EXPECT_EQ(numbers.GetItem(1), 8);
  EXPECT_EQ(numbers.GetItem(2), 9);
  EXPECT_EQ(numbers.GetItem(3), 12);
  EXPECT_TRUE(Cache.FreedPageNos().empty());
  EXPECT_EQ(Cache.AllocatedPageNos(), (std::vector<Integer>{10, 11, 12}));
  EXPECT_EQ(Cache.ModifiedPageCount(), 5);

  Cache.CancelChanges();
  EXPECT_EQ(Store.FreedInStorage, (std::vector<Integer>{12, 11, 10}));
}

TEST_F(CacheTest, AFailedAllocPagesLeavesTheListAndTheModificationAsBefore) {
  Cache.FreePage(1, 8, 7, 0);
  TZDRPageArray numbers(0, 1, 100);
  Store.FailAllocation = true;
  RaisedZDRError([&] { Cache.AllocPages(numbers, 2, false, 1, 7, 0, true); }, 99003);
  EXPECT_EQ(numbers.Count(), 0);
  EXPECT_EQ(Cache.FreedPageNos(), std::vector<Integer>{8});
  EXPECT_EQ(Cache.ModifiedPageCount(), 0);
  Store.FailAllocation = false;
  Cache.AllocPages(numbers, 2, false, 1, 7, 0, true);
  EXPECT_EQ(numbers.GetItem(0), 8);
  EXPECT_EQ(numbers.GetItem(1), 10);
  Cache.CancelChanges();
}

// ---- commit ---------------------------------------------------------------

TEST_F(CacheTest, CommitWritesInPageOrderAndSharesTheWrittenPages) {
  for (Integer n : {6, 2, 4}) {
    TZDRPage* page = Cache.GetPage(1, n, 7, 0, true, true);
    Data(page) = static_cast<Byte>(n);
    Cache.ReleasePage(page);
  }
  TZDRPage* fresh = Cache.AllocNewPage(1, 7, 0, false);
  Data(fresh) = 77;
  Cache.FreePage(1, 9, 7, 0);
  Peek(2, 9);  // a shared copy of the freed page
  Clock = 3000;
  Cache.CommitChanges(1, 0, 0);

  EXPECT_EQ(Store.Written, (std::vector<Integer>{2, 4, 6, 10}));
  EXPECT_EQ(Store.Stored(10), 77);
  EXPECT_EQ(Store.FreedInStorage, std::vector<Integer>{9});
  EXPECT_EQ(Cache.FindCachedPage(9), nullptr);
  EXPECT_EQ(Cache.ActiveSessionID(), -1);
  EXPECT_EQ(Cache.ModifiedPageCount(), 0);
  EXPECT_TRUE(Cache.AllocatedPageNos().empty());
  ASSERT_EQ(Cache.FindCachedPage(10), fresh);
  EXPECT_EQ(fresh->UseCount.load(), 0);  // pins do not survive a commit
  EXPECT_FALSE(fresh->Modified);
  EXPECT_EQ(fresh->State, 1);
  EXPECT_EQ(fresh->LastAccess.load(), 3000u);
  const Integer reads = Store.Reads;
  EXPECT_EQ(Peek(2, 4, 1), 4);
  EXPECT_EQ(Store.Reads.load(), reads);
}

// Nothing of a failed commit is published: the pages written before the
// failure stay in the modification too, for the caller's cancel (storage
// with a journal has put them back by then).
TEST_F(CacheTest, AFailedWriteLeavesTheModificationOpenAndWhole) {
  for (Integer n : {1, 2, 3}) Cache.ReleasePage(Cache.GetPage(1, n, 7, 0, true, true));
  Store.FailWriteOf = 2;
  RaisedZDRError([&] { Cache.CommitChanges(1, 7, 0); }, 99002);
  EXPECT_EQ(Cache.ActiveSessionID(), 1);
  EXPECT_EQ(Cache.ModifiedPageCount(), 3);
  EXPECT_EQ(Cache.FindCachedPage(1), nullptr);
  Cache.CancelChanges();
  EXPECT_EQ(Cache.ModifiedPageCount(), 0);
  EXPECT_EQ(Store.Written, std::vector<Integer>{1});
}

// The stamp test of a commit: which committed pages stay, and the stamp they
// then carry. The modification starts with State 7 (for state type 4: 70).
TEST_F(CacheTest, CommitKeepsOnlyPagesWhoseStampMatchesTheCommitOrTheStart) {
  struct Case {
    Integer PageStateType, PageState, CommitStateType;
    bool Stays;
    Integer NewState;
  };
  const Case cases[] = {
      {7, 9, 0, true, 9},   {7, 7, 0, true, 9},   {7, 8, 0, false, 0}, {4, 70, 4, true, 90},
      {4, 90, 4, true, 90}, {4, 7, 4, false, 0},  {4, 7, 0, true, 9},  {7, 70, 4, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.PageStateType << "/" << c.PageState << " commit " << c.CommitStateType);
    Cache.Clear();
    Cache.ReleasePage(Cache.GetPage(2, 3, c.PageStateType, c.PageState, true, false));
    Cache.BeginModification(1, 7, 7);
    Cache.BeginModification(1, 4, 70);
    Cache.CommitChanges(9, c.CommitStateType, 90);
    TZDRPage* page = Cache.FindCachedPage(3);
    EXPECT_EQ(page != nullptr, c.Stays);
    if (page) {
      EXPECT_EQ(page->State, c.NewState);
    }
  }
}

TEST_F(CacheTest, ACommitDiscardsAStalePageUnlessItCarriesTheStartStamp) {
  for (Integer start : {7, 8}) {
    Cache.Clear();
    Peek(2, 3, 7);
    Cache.BeginModification(1, 7, start);
    Cache.CommitChanges(9, 0, 0);
    EXPECT_EQ(Cache.FindCachedPage(3) != nullptr, start == 7) << start;
  }
}

// ---- pages held by other sessions -----------------------------------------

// What one session does to the cache while another holds page PageNo, which
// it got before; the session's work never changes that page's bytes.
struct THeldPageCase {
  const char* Name;
  Integer PageNo;
  Integer HeldState;  // the stamp the holder asked for
  // Before the holder gets its page (may be empty), and while it holds it.
  std::function<void(TZDRCache&)> Before;
  std::function<void(TZDRCache&)> Work;
};

void PrintTo(const THeldPageCase& Case, std::ostream* Out) { *Out << Case.Name; }

class HeldPageTest : public CacheTest, public testing::WithParamInterface<THeldPageCase> {};

// A page one session holds stays its own through whatever another session's
// modification ends in: the commit, the cancel or a clear may take it out of
// the cache, but it is freed only by its holder's release, and a trim leaves
// it alone while it is held (the sanitizer reports any use after free).
TEST_P(HeldPageTest, AHeldPageOutlivesTheWorkOfOthersAndGoesWithItsRelease) {
  const THeldPageCase& c = GetParam();
  if (c.Before) c.Before(Cache);
  TZDRPage* held = Cache.GetPage(2, c.PageNo, 7, c.HeldState, true, false);
  c.Work(Cache);
  Memory = CacheTrimMemory.load();
  Cache.Trim();
  EXPECT_EQ(held->UseCount.load(), 1);
  EXPECT_EQ(held->PageNo, c.PageNo);
  EXPECT_EQ(Data(held), 100 + c.PageNo);
  Cache.ReleasePage(held);
  // Released, it is an unused page like any other, or gone already.
  Cache.Trim();
  EXPECT_EQ(Cache.CachedPageCount(), 0);
  EXPECT_TRUE(Faults.empty());
}

void ModifyPage(TZDRCache& Cache, Integer PageNo) {
  TZDRPage* mine = Cache.GetPage(1, PageNo, 7, 0, true, true);
  Data(mine) = 1;
  Cache.ReleasePage(mine);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeldPageTest,
    testing::Values(
        THeldPageCase{"KeptByACommit", 3, 0, nullptr,
                      [](TZDRCache& Cache) {
                        ModifyPage(Cache, 5);
                        Cache.CommitChanges(0, 0, 0);
                      }},
        THeldPageCase{"FoundStaleByACommit", 3, 7, nullptr,
                      [](TZDRCache& Cache) {
                        Cache.BeginModification(1, 7, 0);
                        Cache.CommitChanges(9, 0, 0);
                      }},
        // The holder reads the stored image while the page is modified.
        THeldPageCase{"ReplacedByACommit", 5, 0, [](TZDRCache& Cache) { ModifyPage(Cache, 5); },
                      [](TZDRCache& Cache) { Cache.CommitChanges(0, 0, 0); }},
        THeldPageCase{"FreedByACommittedModification", 9, 0, nullptr,
                      [](TZDRCache& Cache) {
                        Cache.FreePage(1, 9, 7, 0);
                        Cache.CommitChanges(0, 0, 0);
                      }},
        THeldPageCase{"JoinedACommittedModification", 4, 0, nullptr,
                      [](TZDRCache& Cache) {
                        Cache.ReleasePage(Cache.GetPage(1, 4, 7, 0, true, true));
                        Cache.CommitChanges(0, 0, 0);
                      }},
        THeldPageCase{"MarkedModifiedAndCommitted", 4, 0, nullptr,
                      [](TZDRCache& Cache) {
                        TZDRPage* mine = Cache.GetPage(1, 4, 7, 0, true, false);
                        Cache.MarkModified(1, mine, 7, 0);
                        Cache.ReleasePage(mine);
                        Cache.CommitChanges(0, 0, 0);
                      }},
        THeldPageCase{"JoinedACancelledModification", 4, 0, nullptr,
                      [](TZDRCache& Cache) {
                        Cache.ReleasePage(Cache.GetPage(1, 4, 7, 0, true, true));
                        Cache.CancelChanges();
                      }},
        // The other session asks for a newer version than the held one.
        THeldPageCase{"ReReadAndModifiedByAnother", 2, 7, nullptr,
                      [](TZDRCache& Cache) {
                        TZDRPage* mine = Cache.GetPage(1, 2, 7, 8, true, false);
                        Cache.MarkModified(1, mine, 7, 8);
                        Data(mine) = 1;
                        Cache.ReleasePage(mine);
                        Cache.CommitChanges(8, 0, 0);
                      }},
        THeldPageCase{"ReReadForModificationByAnother", 2, 7, nullptr,
                      [](TZDRCache& Cache) {
                        TZDRPage* mine = Cache.GetPage(1, 2, 7, 8, true, true);
                        Data(mine) = 1;
                        Cache.ReleasePage(mine);
                        Cache.CommitChanges(8, 0, 0);
                      }},
        THeldPageCase{"Cleared", 3, 0, nullptr, [](TZDRCache& Cache) { Cache.Clear(); }}),
    [](const testing::TestParamInfo<THeldPageCase>& Info) { return std::string(Info.param.Name); });

// ---- trimming -------------------------------------------------------------

TEST_F(CacheTest, TrimDiscardsUnusedPagesOlderThanAnHour) {
  Peek(1, 1);
  Clock = 2000;
  Peek(1, 2);
  TZDRPage* pinned = Cache.GetPage(1, 3, 7, 0, true, false);
  Cache.GetPage(1, 4, 7, 0, true, true);  // in the modification
  Clock = 1000 + 3600000;
  Cache.Trim();
  EXPECT_EQ(Cache.CachedPageCount(), 3);
  Clock = 1000 + 3600001;
  Cache.Trim();
  EXPECT_EQ(Cache.FindCachedPage(1), nullptr);
  EXPECT_NE(Cache.FindCachedPage(2), nullptr);
  Clock = 0xFFFFFFFF;  // far later still: only the pinned page stays
  Cache.Trim();
  EXPECT_EQ(Cache.CachedPageCount(), 1);
  EXPECT_EQ(Cache.FindCachedPage(3), pinned);
  EXPECT_EQ(Cache.ModifiedPageCount(), 1);
  Cache.ReleasePage(pinned);
  Cache.CancelChanges();
}

TEST_F(CacheTest, TrimDiscardsEveryUnusedPageOnceMemoryInUseReachesTheLimit) {
  for (Integer n = 0; n < 5; ++n) Peek(1, n);
  TZDRPage* pinned = Cache.GetPage(1, 6, 7, 0, true, false);
  Memory = 20971519;
  Cache.Trim();
  EXPECT_EQ(Cache.CachedPageCount(), 6);
  Memory = 20971520;
  Cache.Trim();
  EXPECT_EQ(Cache.CachedPageCount(), 1);
  Cache.ReleasePage(pinned);
}

TEST_F(CacheTest, TheDefaultMemoryReadingIsTheEngineAllocator) {
  TStorePageManager store;
  TZDRDatabaseCache cache(&store, {[] { return Cardinal(0); }, nullptr});
  store.Store(0, 1);
  cache.ReleasePage(cache.GetPage(1, 0, 7, 0, true, false));
  const Int64 limit = CacheTrimMemory.load();
  CacheTrimMemory = ZDRMemoryManager()->AllocatedBytes() + (1 << 20);
  cache.Trim();
  EXPECT_EQ(cache.CachedPageCount(), 1);
  CacheTrimMemory = ZDRMemoryManager()->AllocatedBytes();
  cache.Trim();
  EXPECT_EQ(cache.CachedPageCount(), 0);
  CacheTrimMemory = limit;
}

// Readers on several threads share pages while trimming runs beside them:
// a page found in the cache is pinned before the trim can free it, so every
// read sees its page's own bytes (the sanitizer reports any use after free).
TEST_F(CacheTest, ReadersAndTrimmingRunSideBySide) {
  Memory = Int64(1) << 40;
  std::atomic<bool> wrong{false};
  std::vector<std::thread> readers;
  for (Integer t = 0; t < 4; ++t)
    readers.emplace_back([&, t] {
      for (Integer i = 0; i < 2000; ++i) {
        const Integer n = (i * 7 + t) % 10;
        TZDRPage* page = Cache.GetPage(t + 1, n, 7, 0, true, false);
        if (Data(page) != 100 + n) wrong = true;
        Cache.ReleasePage(page);
      }
    });
  for (Integer i = 0; i < 500; ++i) Cache.Trim();
  for (std::thread& reader : readers) reader.join();
  EXPECT_FALSE(wrong.load());
  Cache.Trim();
  EXPECT_EQ(Cache.CachedPageCount(), 0);
}

// A commit sets the stamps of the shared pages while other sessions compare
// them, without the page lock, on their way to the pages.
TEST_F(CacheTest, ReadersCompareStampsWhileACommitSetsThem) {
  std::atomic<bool> wrong{false};
  std::atomic<bool> done{false};
  std::vector<std::thread> readers;
  for (Integer t = 0; t < 4; ++t)
    readers.emplace_back([&, t] {
      for (Integer i = 0; i < 1500; ++i) {
        const Integer n = (i * 3 + t) % 10;
        TZDRPage* page = Cache.GetPage(t + 1, n, 7, 0, true, false);
        if (Data(page) != 100 + n) wrong = true;
        Cache.ReleasePage(page);
      }
    });
  std::thread committer([&] {
    while (!done.load()) {
      Cache.BeginModification(9, 7, 0);
      Cache.CommitChanges(0, 0, 0);
    }
  });
  for (std::thread& reader : readers) reader.join();
  done = true;
  committer.join();
  EXPECT_FALSE(wrong.load());
}

// Sessions that read the cached version of the pages share them with one
// that asks for another version: its re-reads never write a buffer that a
// reader is reading (the thread sanitizer reports any such write).
TEST_F(CacheTest, ReadersOfOneVersionAndReReadsOfAnotherRunSideBySide) {
  std::atomic<bool> wrong{false};
  std::vector<std::thread> readers;
  for (Integer t = 0; t < 4; ++t)
    readers.emplace_back([&, t] {
      // The last thread asks for version 1, the others for the cached 0.
      const Integer state = t == 3 ? 1 : 0;
      for (Integer i = 0; i < 1500; ++i) {
        const Integer n = (i * 3 + t) % 10;
        TZDRPage* page = Cache.GetPage(t + 1, n, 7, state, true, false);
        if (Data(page) != 100 + n) wrong = true;
        Cache.ReleasePage(page);
      }
    });
  for (std::thread& reader : readers) reader.join();
  EXPECT_FALSE(wrong.load());
  EXPECT_TRUE(Faults.empty());
}

TEST_F(CacheTest, ClearDiscardsTheCommittedPagesOnly) {
  Peek(1, 1);
  Peek(1, 2);
  Cache.ReleasePage(Cache.GetPage(1, 3, 7, 0, true, true));
  Cache.Clear();
  EXPECT_EQ(Cache.CachedPageCount(), 0);
  EXPECT_EQ(Cache.ModifiedPageCount(), 1);
  Cache.CancelChanges();
}

TEST_F(CacheTest, DestroyingACacheWithOpenWorkReleasesEverythingWithoutCallingStorage) {
  auto cache = std::make_unique<TZDRDatabaseCache>(&Store);
  cache->ReleasePage(cache->GetPage(1, 1, 7, 0, true, false));
  cache->AllocNewPage(1, 7, 0, false);
  cache.reset();
  EXPECT_TRUE(Store.FreedInStorage.empty());
  EXPECT_TRUE(Faults.empty());
}

// ---- table caches ----------------------------------------------------------

// ---- savepoints ---------------------------------------------------------------

TEST_F(CacheTest, ASavepointReturnsTheModificationToTheMark) {
  // Before the mark: page 1 changed, page 10 allocated, page 2 freed.
  TZDRPage* page = Cache.GetPage(1, 1, 7, 0, true, true);
  Data(page) = 11;
  Cache.ReleasePage(page);
  page = Cache.AllocNewPage(1, 7, 0, false);
  ASSERT_EQ(page->PageNo, 10);
  Data(page) = 50;
  Cache.ReleasePage(page);
  Cache.FreePage(1, 2, 7, 0);
  Cache.SetSavepoint(1);
  EXPECT_TRUE(Cache.HasSavepoint());

  // After it: page 1 changed again, page 3 joins, page 10 is freed and its
  // number reused, a number comes from storage.
  page = Cache.GetPage(1, 1, 7, 0, true, true);
  Data(page) = 12;
  Cache.ReleasePage(page);
  page = Cache.GetPage(1, 3, 7, 0, true, true);
  Data(page) = 13;
  Cache.ReleasePage(page);
  Cache.FreePage(1, 10, 7, 0);
  page = Cache.AllocNewPage(1, 7, 0, false);
  EXPECT_EQ(page->PageNo, 10) << "the freed number is taken again";
  Data(page) = 60;
  Cache.ReleasePage(page);
  TZDRPageArray fromStorage(0, 1, 10);
  Cache.AllocPages(fromStorage, 1, true, 1, 7, 0, true);
  ASSERT_EQ(fromStorage.GetItem(0), 11);

  Cache.RollbackToSavepoint();
  EXPECT_FALSE(Cache.HasSavepoint());
  EXPECT_EQ(Cache.ActiveSessionID(), 1) << "the modification stays open";
  EXPECT_EQ(Peek(1, 1), 11);
  EXPECT_EQ(Peek(1, 10), 50);
  EXPECT_EQ(Peek(1, 3), 103) << "read again from storage";
  EXPECT_EQ(Cache.AllocatedPageNos(), std::vector<Integer>{10});
  EXPECT_EQ(Cache.FreedPageNos(), std::vector<Integer>{2});
  EXPECT_EQ(Store.FreedInStorage, std::vector<Integer>{11});

  Cache.CommitChanges(0, 0, 0);
  EXPECT_EQ(Store.Stored(1), 11);
  EXPECT_EQ(Store.Stored(10), 50);
  EXPECT_EQ(Store.Stored(3), 103);
  EXPECT_EQ(Store.Allocated.count(2), 0u);
}

// A number storage handed to the modification and freed again stays used in
// storage until a commit frees it; a cancel, or the return to a mark made
// before it was handed out, gives it back too.
TEST_F(CacheTest, ANumberAllocatedAndFreedInOneModificationGoesBackWithACancel) {
  TZDRPage* page = Cache.AllocNewPage(1, 7, 0, false);
  ASSERT_EQ(page->PageNo, 10);
  Cache.ReleasePage(page);
  Cache.FreePage(1, 10, 7, 0);
  EXPECT_TRUE(Cache.AllocatedPageNos().empty());
  Cache.CancelChanges();
  EXPECT_EQ(Store.FreedInStorage, std::vector<Integer>{10});
  EXPECT_EQ(Store.Allocated.count(10), 0u);

  Store.FreedInStorage.clear();
  page = Cache.GetPage(1, 1, 7, 0, true, true);
  Cache.ReleasePage(page);
  Cache.SetSavepoint(1);
  page = Cache.AllocNewPage(1, 7, 0, false);
  const Integer number = page->PageNo;
  Cache.ReleasePage(page);
  Cache.FreePage(1, number, 7, 0);
  page = Cache.AllocNewPage(1, 7, 0, false);
  EXPECT_EQ(page->PageNo, number) << "the freed number is taken again";
  Cache.ReleasePage(page);
  Cache.FreePage(1, number, 7, 0);
  Cache.RollbackToSavepoint();
  EXPECT_EQ(Store.FreedInStorage, std::vector<Integer>{number});
  EXPECT_EQ(Store.Allocated.count(number), 0u);
  EXPECT_TRUE(Cache.FreedPageNos().empty());
  Cache.CommitChanges(0, 0, 0);
  EXPECT_EQ(Store.FreedInStorage, std::vector<Integer>{number}) << "nothing is freed twice";
}

TEST_F(CacheTest, ASavepointWithoutAModificationOfItsSessionReturnsByCancelling) {
  Cache.SetSavepoint(1);
  TZDRPage* page = Cache.GetPage(1, 1, 7, 0, true, true);
  Data(page) = 11;
  Cache.ReleasePage(page);
  page = Cache.AllocNewPage(1, 7, 0, false);
  const Integer number = page->PageNo;
  Cache.ReleasePage(page);
  Cache.RollbackToSavepoint();
  EXPECT_EQ(Cache.ActiveSessionID(), -1);
  EXPECT_EQ(Store.FreedInStorage, std::vector<Integer>{number});
  EXPECT_EQ(Peek(1, 1), 101);
}

// Row changes set a mark, change pages and page numbers, and often return to
// it: a long modification of random allocations (one at a time and in
// groups), frees of its own and of stored pages, and returns to the mark
// or releases of it. After each return the allocated and freed numbers are
// exactly, in their order, what they were at the mark, storage got back
// exactly the numbers handed out after it, and the commit at the end frees
// in storage exactly what the modification freed. VX_CACHE_SAVEPOINT_SEED
// replays another seed.
TEST_F(CacheTest, ReturnsToRandomMarksGiveBackExactlyTheListsOfTheMark) {
  const char* seedText = std::getenv("VX_CACHE_SAVEPOINT_SEED");
  const unsigned seed = seedText && *seedText ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : 20261218;
  std::printf("cache savepoints: seed %u\n", seed);
  std::mt19937 random(seed);
  Cache.ReleasePage(Cache.GetPage(1, 1, 7, 0, true, true));  // the modification is open before the first mark
  std::set<Integer> storedFree;  // stored pages 0..9 the modification freed
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    const std::vector<Integer> allocatedAtMark = Cache.AllocatedPageNos();
    const std::vector<Integer> freedAtMark = Cache.FreedPageNos();
    const std::set<Integer> storedFreeAtMark = storedFree;
    const size_t givenBackAtMark = Store.FreedInStorage.size();
    std::set<Integer> inStorageAtMark(Store.Allocated.begin(), Store.Allocated.end());
    Cache.SetSavepoint(1);
    const int steps = 1 + static_cast<int>(random() % 8);
    for (int step = 0; step < steps; ++step) {
      const unsigned action = random() % 4;
      if (action == 0) {
        Cache.ReleasePage(Cache.AllocNewPage(1, 7, 0, false));
      } else if (action == 1) {
        TZDRPageArray pages(0, 1, 10);
        Cache.AllocPages(pages, 1 + static_cast<Integer>(random() % 3), false, 1, 7, 0, true);
      } else if (action == 2) {
        const std::vector<Integer> own = Cache.AllocatedPageNos();
        if (!own.empty()) Cache.FreePage(1, own[random() % own.size()], 7, 0);
      } else {
        const Integer stored = static_cast<Integer>(random() % 10);
        if (storedFree.insert(stored).second) Cache.FreePage(1, stored, 7, 0);
      }
    }
    if (random() % 3 == 0) {
      Cache.ReleaseSavepoint();
      continue;
    }
    Cache.RollbackToSavepoint();
    storedFree = storedFreeAtMark;
    ASSERT_EQ(Cache.AllocatedPageNos(), allocatedAtMark);
    ASSERT_EQ(Cache.FreedPageNos(), freedAtMark);
    // What storage got back: the numbers it handed out after the mark.
    const std::vector<Integer> givenBack(Store.FreedInStorage.begin() + static_cast<long>(givenBackAtMark),
                                         Store.FreedInStorage.end());
    for (Integer number : givenBack) {
      ASSERT_EQ(inStorageAtMark.count(number), 0u) << number << " was in use at the mark";
      ASSERT_EQ(Store.Allocated.count(number), 0u) << number << " is still allocated in storage";
    }
  }
  const std::vector<Integer> freed = Cache.FreedPageNos();
  const size_t givenBack = Store.FreedInStorage.size();
  Cache.CommitChanges(0, 0, 0);
  std::vector<Integer> freedByCommit(Store.FreedInStorage.begin() + static_cast<long>(givenBack),
                                     Store.FreedInStorage.end());
  std::sort(freedByCommit.begin(), freedByCommit.end());
  std::vector<Integer> expected = freed;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(freedByCommit, expected);
  EXPECT_TRUE(Faults.empty());
}

// A change may name the only bytes it writes (a head and one stretch), or a
// move of a stretch up by a few bytes with new ones in their place (as an
// index leaf's insert does), and the mark then keeps only the bytes it
// needs; a later mark of the same page, whole or with other bytes, adds what
// it needs from the page as it still is. Random rounds over stored pages:
// each mark is followed by changes that write random bytes where their mark
// allows (a move also its head again without a new mark, as a split does),
// whole marks through MarkModified and GetPage, marks that overlap or not,
// new pages, and frees of pages (whose image must then be whole); the round
// returns to the mark or releases it. After each return every byte of every
// page equals the model's bytes at the mark; the commit at the end stores
// the model. VX_CACHE_SAVEPOINT_SEED replays another seed.
TEST_F(CacheTest, ReturnsToMarksPutBackEveryByteOfPagesChangedInStretches) {
  const char* seedText = std::getenv("VX_CACHE_SAVEPOINT_SEED");
  const unsigned seed = seedText && *seedText ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : 20261221;
  std::printf("cache savepoint stretches: seed %u\n", seed);
  std::mt19937 random(seed);
  using TBytes = std::vector<Byte>;
  std::map<Integer, TBytes> model;
  auto bytesOf = [](TZDRPage* Page) { return TBytes(Page->Buffer, Page->Buffer + Page->PageSize); };
  // Every stored page in the modification with bytes of its own.
  for (Integer n = 0; n < 10; ++n) {
    TZDRPage* page = Cache.GetPage(1, n, 7, 0, true, true);
    for (Integer i = 0; i < page->PageSize; ++i) page->Buffer[i] = static_cast<Byte>(random());
    model[n] = bytesOf(page);
    Cache.ReleasePage(page);
  }
  int returns = 0;
  int partial = 0;
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    const std::map<Integer, TBytes> atMark = model;
    Cache.SetSavepoint(1);
    const int steps = 1 + static_cast<int>(random() % 6);
    for (int step = 0; step < steps; ++step) {
      if (model.size() < 8) {
        // A page that joins after the mark leaves at the return.
        TZDRPage* page = Cache.AllocNewPage(1, 7, 0, false);
        for (Integer i = 0; i < page->PageSize; ++i) page->Buffer[i] = static_cast<Byte>(random());
        model[page->PageNo] = bytesOf(page);
        Cache.ReleasePage(page);
        continue;
      }
      auto it = model.begin();
      std::advance(it, static_cast<long>(random() % model.size()));
      const Integer number = it->first;
      const unsigned action = random() % 10;
      if (action == 9) {
        Cache.FreePage(1, number, 7, 0);
        model.erase(it);
        continue;
      }
      TZDRPage* page = nullptr;
      std::vector<std::pair<Integer, Integer>> writable;
      if (action < 3) {
        // A move of the entries from From on up by Shift, and a new entry.
        page = Cache.GetPage(1, number, 7, 0, true, false);
        TZDRChangedBytes changed;
        changed.HeadBytes = static_cast<Integer>(random() % 20);
        changed.Shift = 1 + static_cast<Integer>(random() % 8);
        changed.From = changed.HeadBytes + static_cast<Integer>(random() % (Size - changed.HeadBytes - changed.Shift + 1));
        changed.To = changed.From + changed.Shift +
                     static_cast<Integer>(random() % (Size - changed.From - changed.Shift + 1));
        Cache.MarkModified(1, page, 7, 0, &changed);
        Byte* at = page->Buffer + changed.From;
        std::memmove(at + changed.Shift, at, static_cast<size_t>(changed.To - changed.From - changed.Shift));
        for (Integer i = 0; i < changed.Shift; ++i) at[i] = static_cast<Byte>(random());
        for (Integer i = 0; i < changed.HeadBytes; ++i)
          if (random() % 3 == 0) page->Buffer[i] = static_cast<Byte>(random());
        ++partial;
      } else if (action < 6) {
        // A head and a stretch, either of them possibly empty, the stretch
        // possibly over the head.
        page = Cache.GetPage(1, number, 7, 0, true, false);
        TZDRChangedBytes changed;
        changed.HeadBytes = static_cast<Integer>(random() % 24);
        changed.From = static_cast<Integer>(random() % Size);
        changed.To = changed.From + static_cast<Integer>(random() % (Size - changed.From + 1));
        Cache.MarkModified(1, page, 7, 0, &changed);
        writable = {{0, changed.HeadBytes}, {changed.From, changed.To}};
        ++partial;
      } else if (action < 8) {
        page = Cache.GetPage(1, number, 7, 0, true, false);
        Cache.MarkModified(1, page, 7, 0);
        writable = {{0, Size}};
      } else {
        page = Cache.GetPage(1, number, 7, 0, true, true);
        writable = {{0, Size}};
      }
      for (const auto& [from, to] : writable)
        for (Integer i = from; i < to; ++i)
          if (random() % 2 == 0) page->Buffer[i] = static_cast<Byte>(random());
      it->second = bytesOf(page);
      Cache.ReleasePage(page);
    }
    if (random() % 3 == 0) {
      Cache.ReleaseSavepoint();
      continue;
    }
    Cache.RollbackToSavepoint();
    ++returns;
    model = atMark;
    for (const auto& [number, bytes] : model) {
      TZDRPage* page = Cache.GetPage(1, number, 7, 0, true, false);
      ASSERT_EQ(bytesOf(page), bytes) << "page " << number;
      Cache.ReleasePage(page);
    }
  }
  EXPECT_GT(returns, 100);
  EXPECT_GT(partial, 300);
  Cache.CommitChanges(0, 0, 0);
  for (const auto& [number, bytes] : model) EXPECT_EQ(Store.Images[number], bytes) << "page " << number;
  EXPECT_TRUE(Faults.empty());
}

TEST_F(CacheTest, AReleasedSavepointKeepsTheChangesAndCommitAndCancelDropIt) {
  TZDRPage* page = Cache.GetPage(1, 1, 7, 0, true, true);
  Cache.ReleasePage(page);
  Cache.SetSavepoint(1);
  page = Cache.GetPage(1, 1, 7, 0, true, true);
  Data(page) = 12;
  Cache.ReleasePage(page);
  Cache.ReleaseSavepoint();
  Cache.RollbackToSavepoint();
  EXPECT_EQ(Peek(1, 1), 12);
  Cache.SetSavepoint(1);
  Cache.CommitChanges(0, 0, 0);
  EXPECT_FALSE(Cache.HasSavepoint());
  Cache.SetSavepoint(1);
  Cache.CancelChanges();
  EXPECT_FALSE(Cache.HasSavepoint());
}

class TableCacheTest : public CacheTest {
protected:
  TZDRTableCache Table{&Store, &Cache};
};

TEST_F(TableCacheTest, AttachAndDetachNeedATableID) {
  const AnsiString text = RaisedZDRError([&] { Table.Attach(); }, 11865);
  EXPECT_NE(text.find("Error - invalid TableID = -1"), AnsiString::npos);
  RaisedZDRError([&] { Table.Detach(); }, 11866);
  TZDRTableCache alone(&Store, nullptr);
  alone.Attach();  // nothing to attach to, whatever the id
  alone.Detach();
}

TEST_F(TableCacheTest, PagesMoveToTheParentOnDetachAndBackOnAttach) {
  Table.TableID = 12;
  TZDRPage* mine = Table.GetPage(1, 3, 7, 0, true, false);
  EXPECT_EQ(mine->TableID, 12);
  Table.ReleasePage(mine);
  Table.ReleasePage(Table.GetPage(1, 4, 7, 0, true, false));
  Peek(1, 3);  // the parent's own older copy of page 3
  Peek(1, 5);  // a page of no table
  TZDRTableCache other(&Store, &Cache);
  other.TableID = 13;
  other.ReleasePage(other.GetPage(1, 6, 7, 0, true, false));
  other.Detach();

  Table.Detach();
  EXPECT_EQ(Table.CachedPageCount(), 0);
  EXPECT_EQ(Cache.CachedPageCount(), 4);
  EXPECT_EQ(Cache.FindCachedPage(3), mine);  // replaced the parent's copy
  EXPECT_EQ(mine->Cache, &Cache);

  Table.Attach();
  EXPECT_EQ(Table.CachedPageCount(), 2);
  EXPECT_EQ(Table.FindCachedPage(3), mine);
  EXPECT_EQ(mine->Cache, &Table);
  EXPECT_NE(Cache.FindCachedPage(5), nullptr);
  EXPECT_NE(Cache.FindCachedPage(6), nullptr);
  EXPECT_EQ(Cache.CachedPageCount(), 2);
}

// Random page sets of three tables and of no table in the parent, the
// attaching table's own images (some newer copies of the parent's), then an
// attach and a detach: every page ends in the cache the model says, as the
// object the model says, pointing back at that cache and its list.
TEST_F(TableCacheTest, AttachAndDetachMoveExactlyTheTablesPagesForRandomSets) {
  std::mt19937 random(20261218);
  Table.TableID = 12;
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    Cache.Clear();
    std::map<Integer, Integer> parentTable;  // page number -> table id (-1: none)
    const int count = static_cast<int>(random() % 300);
    for (int k = 0; k < count; ++k) {
      const Integer pageNo = static_cast<Integer>(random() % 600);
      if (parentTable.count(pageNo)) continue;
      const Integer table = static_cast<Integer>(random() % 4) + 10;  // 10, 11, 12, 13
      parentTable[pageNo] = table == 10 ? -1 : table;
    }
    // Pages of a table reach the parent by a detach of that table's cache.
    for (Integer table : {-1, 11, 12, 13}) {
      TZDRTableCache other(&Store, &Cache);
      other.TableID = table == -1 ? 99 : table;
      for (const auto& [pageNo, owner] : parentTable)
        if (owner == table) {
          if (table == -1)
            Peek(1, pageNo);
          else
            other.ReleasePage(other.GetPage(1, pageNo, 7, 0, true, false));
        }
      if (table != -1) other.Detach();
    }
    std::map<Integer, TZDRPage*> own;
    const int owned = static_cast<int>(random() % 40);
    for (int k = 0; k < owned; ++k) {
      const Integer pageNo = static_cast<Integer>(random() % 600);
      auto at = parentTable.find(pageNo);
      if (own.count(pageNo) || (at != parentTable.end() && at->second != 12)) continue;
      // Read by the table while the parent's copy is elsewhere: its own image.
      TZDRPage* parentCopy = Cache.FindCachedPage(pageNo);
      if (parentCopy != nullptr) continue;
      TZDRPage* page = Table.GetPage(1, pageNo, 7, 0, true, false);
      own[pageNo] = page;
      Table.ReleasePage(page);
    }
    // Parent copies of some of the table's own pages, older than its images.
    for (const auto& [pageNo, page] : own)
      if (random() % 2 == 0) {
        TZDRTableCache older(&Store, &Cache);
        older.TableID = 12;
        older.ReleasePage(older.GetPage(1, pageNo, 7, 0, true, false));
        older.Detach();
        parentTable[pageNo] = 12;
      }

    std::map<Integer, TZDRPage*> expected = own;
    Integer others = 0;
    for (const auto& [pageNo, owner] : parentTable) {
      if (owner != 12) {
        ++others;
        continue;
      }
      if (!own.count(pageNo)) expected[pageNo] = Cache.FindCachedPage(pageNo);
    }
    Table.Attach();
    ASSERT_EQ(Table.CachedPageCount(), static_cast<Integer>(expected.size()));
    ASSERT_EQ(Cache.CachedPageCount(), others);
    for (const auto& [pageNo, page] : expected) {
      ASSERT_EQ(Table.FindCachedPage(pageNo), page) << "page " << pageNo;
      ASSERT_EQ(page->Cache, &Table) << "page " << pageNo;
      ASSERT_EQ(Cache.FindCachedPage(pageNo), nullptr) << "page " << pageNo;
    }
    for (const auto& [pageNo, owner] : parentTable)
      if (owner != 12) {
        TZDRPage* page = Cache.FindCachedPage(pageNo);
        ASSERT_NE(page, nullptr) << "page " << pageNo;
        ASSERT_EQ(page->TableID, owner) << "page " << pageNo;
        ASSERT_EQ(page->Cache, &Cache) << "page " << pageNo;
      }

    Table.Detach();
    ASSERT_EQ(Table.CachedPageCount(), 0);
    ASSERT_EQ(Cache.CachedPageCount(), others + static_cast<Integer>(expected.size()));
    for (const auto& [pageNo, page] : expected) {
      ASSERT_EQ(Cache.FindCachedPage(pageNo), page) << "page " << pageNo;
      ASSERT_EQ(page->Cache, &Cache) << "page " << pageNo;
    }
  }
  EXPECT_TRUE(Faults.empty());
}

// A detach of many pages, some of which the parent holds older copies of,
// some in use: each of the table's objects takes its number's entry, an
// older copy nobody holds is freed at once (the bytes in use show it) and
// one still held goes with its holder's release.
TEST_F(TableCacheTest, ADetachOfManyPagesReplacesAndFreesTheParentsOlderCopies) {
  Table.TableID = 12;
  std::vector<TZDRPage*> mine;
  for (Integer n = 0; n < 60; ++n) {
    mine.push_back(Table.GetPage(1, 100 + 2 * n, 7, 0, true, false));
    Table.ReleasePage(mine.back());
  }
  // Older copies of every third page reach the parent by another cache of
  // the table; one of them stays held.
  TZDRPage* held = nullptr;
  {
    TZDRTableCache older(&Store, &Cache);
    older.TableID = 12;
    for (Integer n = 0; n < 60; n += 3) {
      TZDRPage* copy = older.GetPage(1, 100 + 2 * n, 7, 0, true, false);
      if (n == 9)
        held = copy;
      else
        older.ReleasePage(copy);
    }
    older.Detach();
  }
  for (Integer n = 0; n < 15; ++n) Peek(1, 101 + 2 * n);  // pages of no table between them
  const Integer parentBefore = Cache.CachedPageCount();
  ASSERT_EQ(parentBefore, 20 + 15);
  const Int64 bytes = ZDRMemoryManager()->AllocatedBytes();

  Table.Detach();
  EXPECT_EQ(Table.CachedPageCount(), 0);
  EXPECT_EQ(Cache.CachedPageCount(), 60 + 15);
  for (Integer n = 0; n < 60; ++n) {
    EXPECT_EQ(Cache.FindCachedPage(100 + 2 * n), mine[static_cast<size_t>(n)]) << n;
    EXPECT_EQ(mine[static_cast<size_t>(n)]->Cache, &Cache) << n;
  }
  for (Integer n = 0; n < 15; ++n) EXPECT_NE(Cache.FindCachedPage(101 + 2 * n), nullptr) << n;
  // Nineteen copies freed; the held one is still there until released.
  EXPECT_EQ(ZDRMemoryManager()->AllocatedBytes(), bytes - 19 * Size);
  EXPECT_TRUE(held->Deleted);
  Cache.ReleasePage(held);
  EXPECT_EQ(ZDRMemoryManager()->AllocatedBytes(), bytes - 20 * Size);
  // The list is whole for what comes next.
  TZDRPage* again = Cache.GetPage(1, 100, 7, 0, true, false);
  EXPECT_EQ(again, mine[0]);
  Cache.ReleasePage(again);
  EXPECT_TRUE(Faults.empty());
}

TEST_F(TableCacheTest, DestroyingATableCacheCancelsItsWorkAndHandsItsPagesOver) {
  {
    TZDRTableCache table(&Store, &Cache);
    table.TableID = 20;
    table.ReleasePage(table.GetPage(1, 2, 7, 0, true, false));
    table.ReleasePage(table.AllocNewPage(1, 7, 0, false));
  }
  EXPECT_EQ(Store.FreedInStorage, std::vector<Integer>{10});
  ASSERT_NE(Cache.FindCachedPage(2), nullptr);
  EXPECT_EQ(Cache.FindCachedPage(2)->TableID, 20);
  EXPECT_TRUE(Faults.empty());
}

// ---- the cache manager thread ----------------------------------------------

class CacheThreadTest : public PageTest {
protected:
  ~CacheThreadTest() override {
    CacheTrimInterval = 10000;
    CacheThreadSleep = 100;
  }
};

TEST_F(CacheThreadTest, TheFirstCacheStartsTheThreadAndOnlyEngineEndStopsIt) {
  StopCacheManagerThread();
  EXPECT_EQ(CacheManagerThread(), nullptr);
  TZDRCacheManagerThread* thread = nullptr;
  {
    // A page manager brings its own database cache.
    TStorePageManager store;
    thread = CacheManagerThread();
    ASSERT_NE(thread, nullptr);
    EXPECT_FALSE(thread->Suspended());
    EXPECT_EQ(thread->DatabaseCacheCount(), 1);
    {
      TZDRTableCache table(&store, store.Cache.get());
      EXPECT_EQ(CacheManagerThread(), thread);
      EXPECT_EQ(thread->TableCacheCount(), 1);
    }
    EXPECT_EQ(thread->TableCacheCount(), 0);
  }
  EXPECT_EQ(thread->DatabaseCacheCount(), 0);
  EXPECT_EQ(CacheManagerThread(), thread);  // the last cache does not stop it

  StopCacheManagerThread();  // joins; a second call finds nothing to stop
  StopCacheManagerThread();
  EXPECT_EQ(CacheManagerThread(), nullptr);
  TStorePageManager later;
  EXPECT_NE(CacheManagerThread(), nullptr);
}

TEST_F(CacheThreadTest, TheThreadTrimsRegisteredCaches) {
  StopCacheManagerThread();
  CacheTrimInterval = 0;
  CacheThreadSleep = 1;
  TStorePageManager store;
  store.Store(0, 1);
  store.Store(1, 2);
  const TZDRCacheEnvironment hugeMemory{nullptr, [] { return Int64(1) << 40; }};
  TZDRDatabaseCache database(&store, hugeMemory);
  TZDRTableCache table(&store, &database, hugeMemory);
  for (TZDRCache* cache : {static_cast<TZDRCache*>(&database), static_cast<TZDRCache*>(&table)}) {
    cache->ReleasePage(cache->GetPage(1, 0, 7, 0, true, false));
  }
  TZDRPage* pinned = database.GetPage(1, 1, 7, 0, true, false);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while ((database.CachedPageCount() > 1 || table.CachedPageCount() > 0) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(table.CachedPageCount(), 0);
  EXPECT_EQ(database.CachedPageCount(), 1);
  EXPECT_EQ(database.FindCachedPage(1), pinned);
  database.ReleasePage(pinned);
  StopCacheManagerThread();
}

}  // namespace
