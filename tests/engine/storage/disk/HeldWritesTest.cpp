// Writes of tables' pages and change stamps held back inside a unit: the
// file changes only when the outermost level commits, the manager's reads
// see the held bytes meanwhile, a write that is not held goes after the held
// bytes it overlaps, an undone unit leaves the file as it was, and a unit
// costs the same few flushes however many tables it touches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/foundations/ByteCodec.h"
#include "engine/storage/disk/DiskPageManager.h"
#include "engine/storage/disk/FreeSpaceManager.h"
#include "engine/storage/page/Caches.h"
#include "engine/storage/page/PageArray.h"
#include "engine/storage/page/Page.h"
#include "platform/win/Files.h"
#include "tests/engine/storage/disk/DiskTestSupport.h"

namespace {

constexpr Integer SessionID = 1;
constexpr Integer RowStateType = 7;
constexpr Integer PageSize = 4096;

class HeldWritesTest : public DiskTest {
protected:
  void TearDown() override {
    SetFileFaultHookForTesting(nullptr);
    DiskTest::TearDown();
  }

  // A database whose Count pages after the maps are table row pages
  // holding Fill(0, i).
  std::vector<Integer> CreateWithTablePages(const AnsiString& path, Integer Count) {
    CreateDatabase(path);
    auto m = Open(path);
    TZDRTableCache cache(m.get(), nullptr);
    std::vector<Integer> pages;
    for (Integer i = 0; i < Count; ++i) {
      TZDRPage* page = cache.AllocNewPage(SessionID, Kind.StateType, 1, false);
      PutWord(page->Buffer + PageHeaderPageTypeOffset, Kind.PageType);
      Fill(page, 0, i);
      pages.push_back(page->PageNo);
      cache.ReleasePage(page);
    }
    cache.CommitChanges(1, 0, 0);
    m->CloseDatabaseFile();
    return pages;
  }
  static void Fill(TZDRPage* Page, Integer Batch, Integer Index) {
    Byte* data = Page->GetData();
    for (Integer i = 0; i < Page->GetDataSize(); ++i) data[i] = static_cast<Byte>(Batch * 31 + Index * 7 + i);
  }
  // Changes page Index to Batch through a cache of its own, as a table's
  // commit does, inside the open unit. The caches live until the unit has
  // ended (an undo clears what they published); a new one reads the page
  // through the manager.
  void CommitPage(TZDRDiskPageManager& m, const std::vector<Integer>& pages, Integer Index, Integer Batch,
                  std::string* Written = nullptr) {
    Caches.push_back(std::make_unique<TZDRTableCache>(&m, nullptr));
    TZDRTableCache& cache = *Caches.back();
    TZDRPage* page = cache.GetPage(SessionID, pages[Index], Kind.StateType, 1, true, true);
    Fill(page, Batch, Index);
    if (Written) Written->assign(reinterpret_cast<const char*>(page->Buffer), PageSize);
    cache.ReleasePage(page);
    cache.CommitChanges(1, 0, 0);
  }
  std::vector<std::unique_ptr<TZDRTableCache>> Caches;
  // Frees the page as a table's commit gives one up, through a cache of its
  // own inside the open unit.
  void FreeThroughATable(TZDRDiskPageManager& m, Integer PageNo) {
    Caches.push_back(std::make_unique<TZDRTableCache>(&m, nullptr));
    TZDRPageArray freed(0, 1, 1);
    freed.Add(PageNo, true);
    Caches.back()->FreePages(freed, SessionID, RowStateType, 1, 0);
    Caches.back()->CommitChanges(1, 0, 0);
  }
  // A new row page taken and committed by a table of its own.
  Integer NewThroughATable(TZDRDiskPageManager& m) {
    Caches.push_back(std::make_unique<TZDRTableCache>(&m, nullptr));
    TZDRTableCache& cache = *Caches.back();
    TZDRPage* page = cache.AllocNewPage(SessionID, RowStateType, 1, false);
    PutWord(page->Buffer + PageHeaderPageTypeOffset, PageTypeIDTableRows);
    Fill(page, 1, 1);
    const Integer pageNo = page->PageNo;
    cache.ReleasePage(page);
    cache.CommitChanges(1, 0, 0);
    return pageNo;
  }
  // The pages neither free nor counted as in use by the caller: the maps
  // and what a new database takes for itself. Constant while the file
  // stays within its first map interval.
  static Integer PagesBesides(TZDRDiskPageManager& m, size_t InUse) {
    return m.GetFreeSpaceManager()->TotalPageCount - m.GetFreePageCount() - static_cast<Integer>(InUse);
  }
  // The kind of table page the helpers make and change: row pages by
  // default; B-tree index pages carry no page type, only their state type.
  struct TPageKind {
    const char* Name;
    Integer StateType;
    Word PageType;
  };
  static constexpr TPageKind RowPages{"row pages", RowStateType, PageTypeIDTableRows};
  static constexpr TPageKind IndexPages{"index pages", TZDRPage::IndexPageStateType, 0};
  TPageKind Kind = RowPages;
  // The first data byte of a page: Batch * 31 + Index * 7 + 0.
  static Byte FirstByte(Integer Batch, Integer Index) { return static_cast<Byte>(Batch * 31 + Index * 7); }
  Byte StoredFirstByte(TZDRDiskPageManager& m, Integer PageNo) {
    TZDRPage page(&m, nullptr);
    page.PageNo = PageNo;
    m.ReadPage(&page);
    return page.GetData()[0];
  }
  static Byte FileFirstByte(const std::string& content, TZDRDiskPageManager& m, Integer PageNo) {
    return static_cast<Byte>(content[static_cast<size_t>(m.GetPageOffset(PageNo) + DiskPageHeaderSize)]);
  }
};

TEST_F(HeldWritesTest, ATablesPagesReachTheFileWhenTheOutermostLevelCommitsAndAreReadBackBefore) {
  const AnsiString path = Path();
  const std::vector<Integer> pages = CreateWithTablePages(path, 3);
  const std::string before = Content(path);
  auto m = Open(path);
  m->BeginAtomicWrite();
  CommitPage(*m, pages, 0, 5);
  CommitPage(*m, pages, 2, 6);
  // Held: the file is as it was, the manager reads the new bytes.
  EXPECT_EQ(Content(path), before);
  EXPECT_EQ(m->HeldByteCount(), size_t(2 * PageSize));
  EXPECT_EQ(StoredFirstByte(*m, pages[0]), FirstByte(5, 0));
  EXPECT_EQ(StoredFirstByte(*m, pages[1]), FirstByte(0, 1));
  EXPECT_EQ(StoredFirstByte(*m, pages[2]), FirstByte(6, 2));
  // A stamp written into a held page lands inside it.
  const Byte stamp[4] = {0xA1, 0xA2, 0xA3, 0xA4};
  m->WritePageData(stamp, pages[0], true, 4, DiskPageHeaderSize + 10, true);
  EXPECT_EQ(m->HeldByteCount(), size_t(2 * PageSize));
  m->EndAtomicWrite(true);
  Caches.clear();
  EXPECT_EQ(m->HeldByteCount(), 0u);
  const std::string after = Content(path);
  EXPECT_EQ(FileFirstByte(after, *m, pages[0]), FirstByte(5, 0));
  EXPECT_EQ(FileFirstByte(after, *m, pages[1]), FirstByte(0, 1));
  EXPECT_EQ(FileFirstByte(after, *m, pages[2]), FirstByte(6, 2));
  EXPECT_EQ(after.substr(static_cast<size_t>(m->GetPageOffset(pages[0]) + DiskPageHeaderSize + 10), 4),
            std::string(reinterpret_cast<const char*>(stamp), 4));
  EXPECT_EQ(std::filesystem::file_size((path + ".journal").c_str()), 0u);
}

TEST_F(HeldWritesTest, AnUndoneUnitWroteNothingItHeldAtAnyLevel) {
  const AnsiString path = Path();
  const std::vector<Integer> pages = CreateWithTablePages(path, 2);
  const std::string before = Content(path);
  auto m = Open(path);
  for (const bool nested : {false, true}) {
    m->BeginAtomicWrite();
    CommitPage(*m, pages, 1, 7);
    if (nested) {
      m->BeginAtomicWrite();
      CommitPage(*m, pages, 0, 8);
      m->EndAtomicWrite(false);
      // The inner undo took the whole unit: the outer one can only go back.
      EXPECT_EQ(m->HeldByteCount(), 0u);
      RaisedZDRError([&] { m->EndAtomicWrite(true); }, 50106);
    } else {
      m->EndAtomicWrite(false);
    }
    Caches.clear();
    EXPECT_EQ(Content(path), before) << "nested " << nested;
    EXPECT_EQ(StoredFirstByte(*m, pages[0]), FirstByte(0, 0));
    EXPECT_EQ(StoredFirstByte(*m, pages[1]), FirstByte(0, 1));
  }
}

TEST_F(HeldWritesTest, AWriteThatIsNotHeldGoesAfterTheHeldBytesItOverlaps) {
  const AnsiString path = Path();
  const std::vector<Integer> pages = CreateWithTablePages(path, 2);
  auto m = Open(path);
  m->BeginAtomicWrite();
  CommitPage(*m, pages, 0, 3);
  CommitPage(*m, pages, 1, 4);
  // Written at once (not a table's): the held page under it first, the
  // other held page stays held.
  const std::string ones(16, '\x5A');
  m->WritePageData(ones.data(), pages[0], true, 16, DiskPageHeaderSize);
  const std::string during = Content(path);
  const auto at = static_cast<size_t>(m->GetPageOffset(pages[0]) + DiskPageHeaderSize);
  EXPECT_EQ(during.substr(at, 16), ones);
  EXPECT_EQ(static_cast<Byte>(during[at + 16]), static_cast<Byte>(3 * 31 + 16));
  EXPECT_EQ(FileFirstByte(during, *m, pages[1]), FirstByte(0, 1));
  EXPECT_EQ(m->HeldByteCount(), size_t(PageSize));
  m->EndAtomicWrite(true);
  Caches.clear();
  const std::string after = Content(path);
  EXPECT_EQ(after.substr(at, 16), ones);
  EXPECT_EQ(FileFirstByte(after, *m, pages[1]), FirstByte(4, 1));
}

// Rows and their indexes alike: a transaction that adds postings to thirty
// indexed tables flushes as one that touches one.
TEST_F(HeldWritesTest, AUnitCostsTheSameFlushesWhateverTheNumberOfTablesItTouches) {
  for (const TPageKind& kind : {RowPages, IndexPages}) {
    SCOPED_TRACE(kind.Name);
    Kind = kind;
    const AnsiString path = Path(kind.StateType == RowStateType ? "rows.zdb" : "index.zdb");
    const std::vector<Integer> pages = CreateWithTablePages(path, 40);
    auto m = Open(path);
    Integer flushes = 0;
    SetFileFaultHookForTesting([&](TFileOperation Operation, THandle) -> Cardinal {
      if (Operation == TFileOperation::Flush) ++flushes;
      return 0;
    });
    auto flushesOfAUnitOver = [&](Integer Tables, Integer Batch) {
      flushes = 0;
      m->BeginAtomicWrite();
      // Every other page, so that no two lie side by side.
      for (Integer i = 0; i < Tables; ++i) CommitPage(*m, pages, 2 * i, Batch);
      m->EndAtomicWrite(true);
      Caches.clear();
      return flushes;
    };
    const Integer few = flushesOfAUnitOver(2, 1);
    const Integer many = flushesOfAUnitOver(20, 2);
    EXPECT_EQ(many, few);
    EXPECT_LE(few, 3);  // the journal's batch of records, the file, the emptied journal
    SetFileFaultHookForTesting(nullptr);
    const std::string after = Content(path);
    for (Integer i = 0; i < 20; ++i) EXPECT_EQ(FileFirstByte(after, *m, pages[2 * i]), FirstByte(2, 2 * i));
  }
}

// The pages that tables' commits give up inside a unit are freed together
// when it commits: thirty tables that each free a page cost the flushes of
// one, the pages are free once the unit has ended and not before (no other
// table can take them meanwhile), and an undone unit leaves them in use.
TEST_F(HeldWritesTest, PagesFreedByManyTablesInAUnitGoBackTogetherWhenItCommits) {
  const AnsiString path = Path();
  std::vector<Integer> pages = CreateWithTablePages(path, 48);
  ASSERT_GE(pages.size(), 40u);
  auto m = Open(path);
  std::set<Integer> inUse(pages.begin(), pages.end());
  const Integer besides = PagesBesides(*m, inUse.size());
  Integer flushes = 0;
  SetFileFaultHookForTesting([&](TFileOperation Operation, THandle) -> Cardinal {
    if (Operation == TFileOperation::Flush) ++flushes;
    return 0;
  });
  auto flushesOfFreeing = [&](Integer Tables, bool Commit, bool Take) {
    flushes = 0;
    std::vector<Integer> freed;
    m->BeginAtomicWrite();
    for (Integer i = 0; i < Tables; ++i) {
      freed.push_back(pages.back());
      pages.pop_back();
      FreeThroughATable(*m, freed.back());
      if (!Take) continue;
      // Still in use inside the unit: a new page is never one just freed.
      const Integer taken = NewThroughATable(*m);
      EXPECT_EQ(inUse.count(taken), 0u) << taken;
      EXPECT_EQ(std::count(freed.begin(), freed.end(), taken), 0) << taken;
      if (Commit) inUse.insert(taken);
    }
    m->EndAtomicWrite(Commit);
    Caches.clear();
    if (Commit)
      for (Integer pageNo : freed) inUse.erase(pageNo);
    else
      pages.insert(pages.end(), freed.begin(), freed.end());
    EXPECT_EQ(PagesBesides(*m, inUse.size()), besides) << Tables << " tables, commit " << Commit;
    return flushes;
  };
  const Integer few = flushesOfFreeing(2, true, false);
  const Integer many = flushesOfFreeing(20, true, false);
  EXPECT_EQ(many, few);
  // The journal's batch of records, the file, the emptied journal.
  EXPECT_LE(few, 3);
  flushesOfFreeing(8, true, true);
  flushesOfFreeing(10, false, true);
  SetFileFaultHookForTesting(nullptr);
  // What is free is taken again: exactly the free count, none of it in use.
  const Integer free = m->GetFreePageCount();
  EXPECT_GT(free, 0);
  for (Integer i = 0; i < free; ++i) {
    const Integer taken = NewThroughATable(*m);
    EXPECT_TRUE(inUse.insert(taken).second) << taken;
  }
  Caches.clear();
  EXPECT_EQ(m->GetFreePageCount(), 0);
}

// Random units over a file's pages, each step a table that frees pages or
// takes a new one, committed or undone, against a model of the pages in
// use: no page is handed out while in use or freed in the open unit, and
// after each unit the free count and the file's pages agree with the model.
TEST_F(HeldWritesTest, RandomFreesAndTakesInUnitsKeepTheFreeSpaceAsAModelSays) {
  const AnsiString path = Path();
  const std::vector<Integer> first = CreateWithTablePages(path, 24);
  auto m = Open(path);
  std::set<Integer> inUse(first.begin(), first.end());
  const Integer besides = PagesBesides(*m, inUse.size());
  const char* seedText = std::getenv("VX_DEFERRED_FREES_SEED");
  const unsigned seed = seedText ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : 20261220u;
  const char* roundsText = std::getenv("VX_DEFERRED_FREES_ROUNDS");
  const Integer rounds = roundsText ? std::atoi(roundsText) : 40;
  std::mt19937 random(seed);
  auto pick = [&](Integer n) { return static_cast<Integer>(random() % static_cast<unsigned>(n)); };
  for (Integer round = 0; round < rounds; ++round) {
    std::set<Integer> model = inUse;
    std::set<Integer> freedInUnit;
    const bool outside = pick(5) == 0;
    if (!outside) m->BeginAtomicWrite();
    const Integer steps = outside ? 1 : 1 + pick(10);
    for (Integer step = 0; step < steps; ++step) {
      if (!model.empty() && pick(2) == 0) {
        auto it = model.begin();
        std::advance(it, pick(static_cast<Integer>(model.size())));
        const Integer pageNo = *it;
        FreeThroughATable(*m, pageNo);
        model.erase(it);
        freedInUnit.insert(pageNo);
      } else {
        const Integer taken = NewThroughATable(*m);
        ASSERT_EQ(model.count(taken), 0u) << "seed " << seed << " round " << round << " page " << taken;
        if (!outside) ASSERT_EQ(freedInUnit.count(taken), 0u) << "seed " << seed << " round " << round;
        model.insert(taken);
      }
    }
    const bool commit = outside || pick(3) != 0;
    if (!outside) m->EndAtomicWrite(commit);
    Caches.clear();
    if (commit) inUse = model;
    ASSERT_EQ(PagesBesides(*m, inUse.size()), besides) << "seed " << seed << " round " << round;
    ASSERT_EQ(std::filesystem::file_size((path + ".journal").c_str()), 0u);
  }
  // Every free page is taken again before the file grows.
  const Integer total = m->GetFreeSpaceManager()->TotalPageCount;
  const Integer free = m->GetFreePageCount();
  for (Integer i = 0; i < free; ++i) ASSERT_TRUE(inUse.insert(NewThroughATable(*m)).second) << "seed " << seed;
  Caches.clear();
  EXPECT_EQ(m->GetFreeSpaceManager()->TotalPageCount, total);
}

TEST_F(HeldWritesTest, AUnitThatWritesMoreThanItMayHoldWritesOutAndGoesOnInBoundedMemory) {
  const AnsiString path = Path();
  // 16 MB held at most: 4 400 pages of 4 KB are more.
  constexpr Integer Count = 4400;
  CreateDatabase(path);
  auto m = Open(path);
  std::vector<Integer> pages;
  size_t mostHeld = 0;
  {
    TZDRTableCache cache(m.get(), nullptr);
    m->BeginAtomicWrite();
    for (Integer i = 0; i < Count; ++i) {
      TZDRPage* page = cache.AllocNewPage(SessionID, RowStateType, 1, false);
      PutWord(page->Buffer + PageHeaderPageTypeOffset, PageTypeIDTableRows);
      Fill(page, 9, i);
      pages.push_back(page->PageNo);
      cache.ReleasePage(page);
      if (i % 500 == 499) {
        cache.CommitChanges(1, 0, 0);
        mostHeld = std::max(mostHeld, m->HeldByteCount());
      }
    }
    cache.CommitChanges(1, 0, 0);
    mostHeld = std::max(mostHeld, m->HeldByteCount());
    m->EndAtomicWrite(true);
  }
  EXPECT_GT(mostHeld, size_t(0));
  EXPECT_LE(mostHeld, size_t(16) << 20);
  const std::string after = Content(path);
  for (Integer i = 0; i < Count; i += 97) EXPECT_EQ(FileFirstByte(after, *m, pages[i]), FirstByte(9, i)) << i;
}

// Random writes, held and not, over a few pages in units that commit or
// are undone, against a model of the file's bytes: the manager always reads
// the model's bytes, the file holds the last committed state outside units.
TEST_F(HeldWritesTest, RandomWritesInUnitsReadAndLandAsAModelOfTheFileSays) {
  const AnsiString path = Path();
  constexpr Integer PageCount = 6;
  const std::vector<Integer> pages = CreateWithTablePages(path, PageCount);
  auto m = Open(path);
  const Int64 first = m->GetPageOffset(pages.front());
  const Int64 span = m->GetPageOffset(pages.back()) + PageSize - first;
  auto fileBytes = [&] { return Content(path).substr(static_cast<size_t>(first), static_cast<size_t>(span)); };
  std::string committed = fileBytes();
  const char* seedText = std::getenv("VX_HELD_WRITES_SEED");
  const unsigned seed = seedText ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : 20261219u;
  const char* roundsText = std::getenv("VX_HELD_WRITES_ROUNDS");
  const Integer rounds = roundsText ? std::atoi(roundsText) : 60;
  std::mt19937 random(seed);
  auto pick = [&](Integer n) { return static_cast<Integer>(random() % static_cast<unsigned>(n)); };
  for (Integer round = 0; round < rounds; ++round) {
    std::string model = committed;
    m->BeginAtomicWrite();
    const Integer steps = 1 + pick(12);
    for (Integer step = 0; step < steps; ++step) {
      const Integer page = pick(PageCount);
      const Int64 pageStart = m->GetPageOffset(pages[page]) - first;
      const Integer choice = pick(4);
      if (choice == 0) {
        // A table's whole page, held.
        std::string written;
        CommitPage(*m, pages, page, round * 13 + step, &written);
        model.replace(static_cast<size_t>(pageStart), PageSize, written);
      } else {
        // Bytes inside a page after its header, held (a stamp) or not.
        const Integer offset = DiskPageHeaderSize + pick(PageSize - DiskPageHeaderSize);
        const Integer count = 1 + pick(std::min<Integer>(300, PageSize - offset));
        std::string bytes(static_cast<size_t>(count), '\0');
        for (char& c : bytes) c = static_cast<char>(random());
        m->WritePageData(bytes.data(), pages[page], true, count, offset, choice == 1);
        model.replace(static_cast<size_t>(pageStart + offset), static_cast<size_t>(count), bytes);
      }
      // Read back through the manager, a random range across pages.
      const Integer from = pick(static_cast<Integer>(span) - 1);
      const Integer length = 1 + pick(std::min<Integer>(static_cast<Integer>(span) - from, 3 * PageSize));
      std::string seen(static_cast<size_t>(length), '\0');
      m->ReadFileRange(seen.data(), 10474, first + from, length);
      ASSERT_EQ(seen, model.substr(static_cast<size_t>(from), static_cast<size_t>(length)))
          << "seed " << seed << " round " << round << " step " << step;
    }
    const bool commit = pick(3) != 0;
    m->EndAtomicWrite(commit);
    Caches.clear();
    if (commit) committed = model;
    ASSERT_EQ(fileBytes(), committed) << "seed " << seed << " round " << round << " commit " << commit;
    ASSERT_EQ(m->HeldByteCount(), 0u);
  }
}

}  // namespace
