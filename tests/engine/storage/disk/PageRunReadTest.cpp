// Page reads that move forward through a clear file read several pages in
// one call and take the next ones from that run (fewer runs for a walk that
// skips most of their pages): every page read still has
// the bytes the file holds as this process may see them. A change another
// process made is seen as soon as this process touched the file in any
// other way (a lock, a lock test, a read of a part of a page, a write), a
// change of this process at once, and the writes a unit holds back are laid
// over the run as over the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/foundations/ByteCodec.h"
#include "engine/storage/disk/DiskPageManager.h"
#include "engine/storage/page/Caches.h"
#include "engine/storage/page/Page.h"
#include "tests/engine/storage/disk/DiskTestSupport.h"

namespace page_runs {
namespace {

constexpr Integer SessionID = 1;
constexpr Integer RowStateType = 7;

class PageRunReadTest : public DiskTest {
protected:
  // A database of Count row pages, page i holding Batch 0 of i, and their
  // numbers in ascending order (a new file gives them one after the other).
  std::vector<Integer> CreateWithRowPages(const AnsiString& path, Integer Count) {
    CreateDatabase(path);
    auto m = Open(path);
    TZDRTableCache cache(m.get(), nullptr);
    std::vector<Integer> pages;
    for (Integer i = 0; i < Count; ++i) {
      TZDRPage* page = cache.AllocNewPage(SessionID, RowStateType, 1, false);
      PutWord(page->Buffer + PageHeaderPageTypeOffset, PageTypeIDTableRows);
      Fill(page->GetData(), page->GetDataSize(), 0, i);
      pages.push_back(page->PageNo);
      cache.ReleasePage(page);
    }
    cache.CommitChanges(1, 0, 0);
    m->CloseDatabaseFile();
    std::sort(pages.begin(), pages.end());
    return pages;
  }
  static void Fill(Byte* Data, Integer Size, Integer Batch, Integer Index) {
    for (Integer i = 0; i < Size; ++i) Data[i] = static_cast<Byte>(Batch * 31 + Index * 7 + i * 3 + (i >> 8));
  }
  // Whether the data of a page read is Batch of page Index.
  static bool Holds(const TZDRPage& Page, Integer Batch, Integer Index) {
    std::vector<Byte> expected(static_cast<size_t>(Page.GetDataSize()));
    Fill(expected.data(), Page.GetDataSize(), Batch, Index);
    return std::memcmp(Page.GetData(), expected.data(), expected.size()) == 0;
  }
  // Changes page Index to Batch through a cache of its own, as a table's
  // commit does (inside the open unit, when one is open). The caches live
  // until the test ends: an undone unit clears what they published.
  void CommitPage(TZDRDiskPageManager& m, Integer PageNo, Integer Index, Integer Batch) {
    Caches.push_back(std::make_unique<TZDRTableCache>(&m, nullptr));
    TZDRTableCache& cache = *Caches.back();
    TZDRPage* page = cache.GetPage(SessionID, PageNo, RowStateType, 1, true, true);
    Fill(page->GetData(), page->GetDataSize(), Batch, Index);
    cache.ReleasePage(page);
    cache.CommitChanges(1, 0, 0);
  }
  std::vector<std::unique_ptr<TZDRTableCache>> Caches;
};

// One page object read again and again, as a cache's spare page is, and
// now and then a new one.
class TReader {
public:
  explicit TReader(TZDRDiskPageManager& M) : FM(M), FPage(std::make_unique<TZDRPage>(&M, nullptr)) {}
  const TZDRPage& Read(Integer PageNo, bool FreshObject = false) {
    if (FreshObject) FPage = std::make_unique<TZDRPage>(&FM, nullptr);
    FPage->PageNo = PageNo;
    FM.InitPageForRead(*FPage);
    FM.SafeReadPage(FPage.get());
    return *FPage;
  }

private:
  TZDRDiskPageManager& FM;
  std::unique_ptr<TZDRPage> FPage;
};

// What this process can do to the file that may tell it of another
// process's commit.
struct TTouch {
  const char* Name;
  std::function<void(TZDRDiskPageManager&, Integer PageNo)> Do;
};

std::vector<TTouch> Touches() {
  return {
      {"a byte lock and its release",
       [](TZDRDiskPageManager& m, Integer p) {
         ASSERT_TRUE(m.LockPageByte(p, 30));
         ASSERT_TRUE(m.UnlockPageByte(p, 30));
       }},
      {"a lock test", [](TZDRDiskPageManager& m, Integer p) { EXPECT_FALSE(m.IsPageByteLocked(p, 31)); }},
      {"a read of part of a page",
       [](TZDRDiskPageManager& m, Integer p) {
         Byte bytes[8];
         m.ReadPageData(bytes, p, true, 8, 40);
       }},
  };
}

TEST_F(PageRunReadTest, AForwardScanReadsRunsAndEveryPageItsOwnBytes) {
  const AnsiString path = Path();
  const std::vector<Integer> pages = CreateWithRowPages(path, 80);
  auto m = Open(path);
  TReader reader(*m);
  // Forward with gaps (pages a cache still holds are not read), then back.
  std::vector<Integer> order;
  for (Integer i = 0; i < 80; i += 1 + (i % 7 == 3 ? 2 : 0)) order.push_back(i);
  for (Integer i : {70, 12, 13, 13, 79, 0}) order.push_back(i);
  for (size_t k = 0; k < order.size(); ++k) {
    const Integer i = order[k];
    EXPECT_TRUE(Holds(reader.Read(pages[size_t(i)], k % 5 == 0), 0, i)) << "page " << i << " at read " << k;
  }
  EXPECT_GE(m->RunsRead(), 3);
  // The forward part is served by runs but for the reads that start them.
  EXPECT_GE(m->PagesReadFromRuns(), Int64(order.size()) / 2);
  EXPECT_LT(m->PagesReadFromRuns(), Int64(order.size()) - 6);

  // A walk forward by five pages uses a fifth of each run: after the first
  // run it waits for twice as many forward reads before the next one, then
  // four times, so it reads two runs where it would read four.
  auto sparse = Open(path);
  TReader walker(*sparse);
  for (Integer i = 0; i < 80; i += 5) EXPECT_TRUE(Holds(walker.Read(pages[size_t(i)]), 0, i)) << "page " << i;
  EXPECT_EQ(sparse->RunsRead(), 2);
}

TEST_F(PageRunReadTest, AChangeOfAnotherProcessIsSeenOnceThisOneTouchedTheFile) {
  const AnsiString path = Path();
  const std::vector<Integer> pages = CreateWithRowPages(path, 24);
  auto a = Open(path);
  auto b = Open(path);  // another process: a handle of its own
  Integer batch = 0;
  for (const TTouch& touch : Touches()) {
    SCOPED_TRACE(touch.Name);
    ++batch;
    TReader reader(*a);
    const Int64 served = a->PagesReadFromRuns();
    for (Integer i = 0; i < 6; ++i) ASSERT_TRUE(Holds(reader.Read(pages[size_t(i)]), batch - 1, i));
    // The third read started a run that covers the pages up to page 17.
    EXPECT_GE(a->PagesReadFromRuns() - served, 3);
    CommitPage(*b, pages[10], 10, batch);
    touch.Do(*a, pages[20]);
    for (Integer i = 6; i < 12; ++i)
      EXPECT_TRUE(Holds(reader.Read(pages[size_t(i)]), i == 10 ? batch : batch - 1, i)) << "page " << i;
    // The other pages of the next round's batch.
    for (Integer i = 0; i < 24; ++i)
      if (i != 10) CommitPage(*a, pages[size_t(i)], i, batch);
  }
  // This process's own commit is seen at once, without another touch.
  TReader reader(*a);
  for (Integer i = 0; i < 6; ++i) ASSERT_TRUE(Holds(reader.Read(pages[size_t(i)]), batch, i));
  CommitPage(*a, pages[8], 8, batch + 1);
  for (Integer i = 6; i < 12; ++i)
    EXPECT_TRUE(Holds(reader.Read(pages[size_t(i)]), i == 8 ? batch + 1 : batch, i)) << "page " << i;
  // A page read again reads the file, as a wait for another process's
  // change does: the run only serves a page once, in order.
  for (Integer i = 12; i < 16; ++i) ASSERT_TRUE(Holds(reader.Read(pages[size_t(i)]), batch, i));
  const Int64 served = a->PagesReadFromRuns();
  ASSERT_TRUE(Holds(reader.Read(pages[16]), batch, 16));
  EXPECT_EQ(a->PagesReadFromRuns(), served + 1);
  CommitPage(*b, pages[16], 16, batch + 2);
  EXPECT_TRUE(Holds(reader.Read(pages[16]), batch + 2, 16));
}

// Pages of a file as two processes change them, against a model of what
// each page may hold for the first process: a page the other one changed
// holds the old or the new bytes until the first one touches the file,
// then only the new ones; the first one's own changes, held in a unit or
// written, count at once (and touch the file), and an undone unit puts the
// old ones back.
TEST_F(PageRunReadTest, ReadsAndChangesOfTwoProcessesAgainstAModel) {
  const char* seedText = std::getenv("VX_PAGE_RUN_SEED");
  const char* stepsText = std::getenv("VX_PAGE_RUN_STEPS");
  const unsigned seed = seedText && *seedText ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : 20261220u;
  const int steps = stepsText && *stepsText ? std::atoi(stepsText) : 1500;
  SCOPED_TRACE("seed " + std::to_string(seed) + " (VX_PAGE_RUN_SEED)");
  constexpr Integer Count = 96;
  const AnsiString path = Path();
  const std::vector<Integer> pages = CreateWithRowPages(path, Count);
  auto a = Open(path);
  auto b = Open(path);
  std::mt19937 random(seed);
  auto below = [&](Integer n) { return static_cast<Integer>(random() % static_cast<unsigned>(n)); };
  // Per page: the batch it holds for the first process, and the ones it may
  // still show instead (changes of the other process since the last touch);
  // the first process's unit, when open.
  std::vector<Integer> now(Count, 0), beforeUnit;
  std::vector<std::vector<Integer>> older(Count);
  bool inUnit = false;
  Integer batch = 0;
  TReader reader(*a);
  const std::vector<TTouch> touches = Touches();
  auto touched = [&] {
    for (auto& versions : older) versions.clear();
  };
  // The scan under way: the next page it reads and how many more.
  Integer next = 0, left = 0;
  for (int step = 0; step < steps; ++step) {
    const Integer what = below(40);
    if (what < 26) {
      // The scan reads on: forward, a few pages skipped now and then, the
      // same page again or a step back; a new scan starts somewhere else.
      if (left <= 0 || next >= Count) {
        next = below(Count);
        left = 4 + below(40);
      }
      const Integer i = next;
      const TZDRPage& page = reader.Read(pages[size_t(i)], below(8) == 0);
      bool good = Holds(page, now[size_t(i)], i);
      std::string allowed = std::to_string(now[size_t(i)]);
      for (Integer version : older[size_t(i)]) {
        good = good || Holds(page, version, i);
        allowed += " or " + std::to_string(version);
      }
      ASSERT_TRUE(good) << "step " << step << ", page " << i << " should hold batch " << now[size_t(i)]
                        << " of " << allowed;
      const Integer move = below(12);
      next = std::max<Integer>(0, next + (move < 8 ? 1 : move < 10 ? 2 + below(3) : move < 11 ? 0 : -1 - below(3)));
      --left;
    } else if (what < 31 && !inUnit) {
      // The other process commits a page, most often one the scan is about
      // to read (never while the first one's unit runs: its commit would
      // wait for that unit).
      const Integer i = below(2) == 0 ? std::min<Integer>(Count - 1, next + below(16)) : below(Count);
      ++batch;
      CommitPage(*b, pages[size_t(i)], i, batch);
      older[size_t(i)].push_back(now[size_t(i)]);
      now[size_t(i)] = batch;
    } else if (what < 34) {
      touches[size_t(below(Integer(touches.size())))].Do(*a, pages[size_t(below(Count))]);
      touched();
    } else if (what < 37) {
      // The first process commits a page (inside its unit when one is
      // open), also most often one ahead of the scan: its write is a touch.
      const Integer i = below(2) == 0 ? std::min<Integer>(Count - 1, next + below(16)) : below(Count);
      ++batch;
      CommitPage(*a, pages[size_t(i)], i, batch);
      touched();
      now[size_t(i)] = batch;
    } else if (!inUnit) {
      a->BeginAtomicWrite();
      inUnit = true;
      beforeUnit = now;
    } else {
      const bool commit = below(3) != 0;
      // No touch by itself: a unit that wrote nothing ends without a look at
      // the file, and one that did touched it with its first write.
      a->EndAtomicWrite(commit);
      inUnit = false;
      if (!commit) now = beforeUnit;
    }
  }
  if (inUnit) a->EndAtomicWrite(true);
  EXPECT_GT(a->PagesReadFromRuns(), 0);
}

}  // namespace
}  // namespace page_runs
