#include "engine/storage/disk/FreeSpaceManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/storage/disk/DiskPageManager.h"
#include "engine/storage/page/Caches.h"
#include "engine/storage/page/Page.h"
#include "engine/storage/page/PageArray.h"
#include "platform/win/Process.h"
#include "tests/engine/storage/disk/DiskTestSupport.h"

namespace {

using FreeSpaceManagerTest = DiskTest;

// Page size 64: 43 data bytes, 344 pages per PFS page, 2752 per GAM interval
// at extent 8, so that every boundary is a few thousand pages away.
constexpr Word SmallPage = 64;
constexpr Integer SmallPerPFS = 344;
constexpr Integer SmallPerGAM = 2752;

std::vector<Integer> Numbers(const TZDRPageArray& a) {
  std::vector<Integer> v;
  for (Integer i = 0; i < a.Count(); ++i) v.push_back(a.GetItem(i));
  return v;
}

// Area 1 of the file as stored.
struct TCounters {
  Integer Total, Free, Change;
};

class FreeSpaceFixture : public FreeSpaceManagerTest {
protected:
  TCounters Counters(const AnsiString& path) {
    const std::string file = Content(path);
    return {Int32At(file, 298), Int32At(file, 302), Int32At(file, 306)};
  }
  std::unique_ptr<TZDRDiskPageManager> CreateOpen(const AnsiString& path, Word pageSize, Word extent) {
    CreateDatabase(path, pageSize, extent);
    return Open(path);
  }
  static Integer TakeAtEnd(TZDRDiskPageManager& m, Integer count) {
    TZDRPageArray pages(0, 1, 100);
    m.AllocatePages(pages, count, true);
    return pages.GetItem(count - 1);
  }
};

TEST_F(FreeSpaceFixture, GeometryOfTheDefaultPageAndExtent) {
  auto m = CreateOpen(Path(), 4096, 8);
  const TZDRDatabaseFreeSpaceManager& fsm = *m->GetFreeSpaceManager();
  EXPECT_EQ(fsm.PagesPerPFSPage, 32600);
  EXPECT_EQ(fsm.PagesPerGAMPage, 260800);
  for (Integer p : {0, 1, 2, 32600, 65200, 228200, 260800, 260801, 260802}) EXPECT_TRUE(fsm.IsSystemPage(p)) << p;
  for (Integer p : {3, 32601, 260799, 260803, -1}) EXPECT_FALSE(fsm.IsSystemPage(p)) << p;
  Integer map = 0, bit = 0;
  fsm.GetPFSPosition(65205, map, bit);
  EXPECT_EQ(map, 65200);
  EXPECT_EQ(bit, 5);
  fsm.GetGAMPosition(260800 + 17, map, bit);
  EXPECT_EQ(map, 260801);
  EXPECT_EQ(bit, 2);
}

TEST_F(FreeSpaceFixture, FirstPagesAreHandedOutInOrderAndCounted) {
  const AnsiString path = Path();
  auto m = CreateOpen(path, 4096, 8);
  EXPECT_EQ(m->GetNewPageNo(), 3);
  EXPECT_EQ(m->GetNewPageNo(), 4);
  TZDRPageArray pages(0, 1, 100);
  m->AllocatePages(pages, 3, false);
  EXPECT_EQ(Numbers(pages), (std::vector<Integer>{5, 6, 7}));
  const TCounters c = Counters(path);
  EXPECT_EQ(c.Total, 8);
  EXPECT_EQ(c.Free, 0);
  EXPECT_EQ(c.Change, 3);
  // Extent 0 (pages 0-7) is now full in the SGAM, extent 0 used in the GAM.
  const std::string file = Content(path);
  EXPECT_EQ(static_cast<Byte>(file[333 + 21]), 0xFF);
  EXPECT_EQ(static_cast<Byte>(file[333 + 4096 + 21]), 0x01);
  EXPECT_EQ(static_cast<Byte>(file[333 + 2 * 4096 + 21]), 0x01);
}

// A map that lost a page's bit hands the page out again; the batch that
// would hold it twice is refused and the maps stay as they were.
TEST_F(FreeSpaceFixture, ABatchThatWouldHoldANumberTwiceIsRefusedAndTheMapsCancelled) {
  auto m = CreateOpen(Path(), 4096, 8);
  TZDRDatabaseFreeSpaceManager& fsm = *m->GetFreeSpaceManager();
  TZDRPageArray pages(0, 1, 100);
  fsm.AllocatePages(pages, 3, false);
  ASSERT_EQ(Numbers(pages), (std::vector<Integer>{3, 4, 5}));
  fsm.FreePageNo(4);
  RaisedZDRError([&] { fsm.AllocatePages(pages, 2, false); }, 11812);
  EXPECT_EQ(Numbers(pages), (std::vector<Integer>{3, 4, 5}));
  EXPECT_EQ(fsm.GetFreePageNo(), 4);
}

TEST_F(FreeSpaceFixture, AppendingAtTheStartOfASecondGAMIntervalAtDefaultSize) {
  const AnsiString path = Path();
  CreateDatabase(path, 4096, 8);
  Patch(path, 298, Int32Bytes(260800));  // a sparse file of 260800 pages
  std::filesystem::resize_file(path.c_str(), 333 + std::uintmax_t(260800) * 4096);
  auto m = Open(path);
  EXPECT_EQ(m->GetNewPageNo(), 260803);
  EXPECT_EQ(m->GetTotalPageCount(), 260804);
  m->CloseDatabaseFile();
  const std::string tail = ContentFrom(path, 333 + std::streamoff(260800) * 4096);
  ASSERT_EQ(tail.size(), size_t(4 * 4096));
  EXPECT_EQ(tail.substr(0, 4), "ZDSP");
  EXPECT_EQ(static_cast<Byte>(tail[21]), 0x0F);         // PFS: the maps and 260803
  EXPECT_EQ(static_cast<Byte>(tail[4096 + 21]), 0x01);  // GAM: extent 0
  EXPECT_EQ(static_cast<Byte>(tail[2 * 4096 + 21]), 0x00);
}

TEST_F(FreeSpaceFixture, MapPagesAreInsertedAtTheirBoundaries) {
  for (Word extent : {Word(8), Word(4)}) {
    SCOPED_TRACE(extent);
    const AnsiString path = Path(extent == 8 ? "e8.zdb" : "e4.zdb");
    auto m = CreateOpen(path, SmallPage, extent);
    const Integer perGAM = SmallPerPFS * extent;
    EXPECT_EQ(TakeAtEnd(*m, SmallPerPFS - 3), SmallPerPFS - 1);
    EXPECT_EQ(m->GetNewPageNo(), SmallPerPFS + 1);  // 344 is a PFS page
    // The PFS pages 688, 1032, ... of the interval are skipped too.
    EXPECT_EQ(TakeAtEnd(*m, perGAM - (SmallPerPFS + 2) - (extent - 2)), perGAM - 1);
    EXPECT_EQ(m->GetNewPageNo(), perGAM + 3);  // PFS, GAM, SGAM come first
    m->CloseDatabaseFile();
    const std::string file = Content(path);
    const size_t sgam = 333 + size_t(perGAM + 2) * SmallPage + 21;
    // With extent 4 the new interval's first extent is full at once.
    EXPECT_EQ(static_cast<Byte>(file[sgam]), extent == 4 ? 0x01 : 0x00);
    EXPECT_EQ(file.size(), size_t(333) + size_t(perGAM + 4) * SmallPage);
  }
}

TEST_F(FreeSpaceFixture, FreedPagesAreReusedLowestFirst) {
  const AnsiString path = Path();
  auto m = CreateOpen(path, 4096, 8);
  TakeAtEnd(*m, 30);  // pages 3 to 32
  for (Integer p : {20, 9, 5, 11}) m->FreePage(p);
  EXPECT_EQ(m->GetFreePageCount(), 4);
  std::vector<Integer> handed;
  for (int i = 0; i < 5; ++i) handed.push_back(m->GetNewPageNo());
  EXPECT_EQ(handed, (std::vector<Integer>{5, 9, 11, 20, 33}));
  EXPECT_EQ(m->GetFreePageCount(), 0);
  // A whole extent freed leaves the GAM, and a full extent the SGAM.
  for (Integer p = 16; p < 24; ++p) m->FreePage(p);
  m->CloseDatabaseFile();
  const std::string file = Content(path);
  EXPECT_EQ(static_cast<Byte>(file[333 + 4096 + 21]), 0x1B);      // extents 0, 1, 3, 4 used
  EXPECT_EQ(static_cast<Byte>(file[333 + 2 * 4096 + 21]), 0x0B);  // 0, 1, 3 full
}

TEST_F(FreeSpaceFixture, FreeingTheTailShortensTheFile) {
  const AnsiString path = Path();
  auto m = CreateOpen(path, SmallPage, 8);
  TakeAtEnd(*m, 8);  // 3 to 10
  m->FreePage(8);
  m->FreePage(9);
  EXPECT_EQ(m->GetTotalPageCount(), 11);
  EXPECT_EQ(m->GetFreePageCount(), 2);
  m->FreePage(10);  // the last page: 8, 9 and 10 go
  EXPECT_EQ(m->GetTotalPageCount(), 8);
  EXPECT_EQ(m->GetFreePageCount(), 0);
  // A map page at the very end goes with the free pages before it.
  TakeAtEnd(*m, SmallPerPFS - 8 + 1);  // up to 345, with the PFS page 344
  EXPECT_EQ(m->GetTotalPageCount(), SmallPerPFS + 2);
  m->FreePage(SmallPerPFS + 1);
  EXPECT_EQ(m->GetTotalPageCount(), SmallPerPFS);
  // Pages 0 to 2 always stay.
  TZDRPageArray all(0, 1, 100);
  for (Integer p = 3; p < SmallPerPFS; ++p) all.Add(p, false);
  m->FreePages(all, 0);
  EXPECT_EQ(m->GetTotalPageCount(), 3);
  EXPECT_EQ(m->GetFreePageCount(), 0);
  m->CloseDatabaseFile();
  EXPECT_EQ(Content(path).size(), size_t(333 + 3 * SmallPage));
}

TEST_F(FreeSpaceFixture, FreeingErrors) {
  const AnsiString path = Path();
  auto m = CreateOpen(path, SmallPage, 8);
  TakeAtEnd(*m, 5);  // 3 to 7
  m->FreePage(4);
  const TCounters before = Counters(path);
  const std::string bytes = Content(path);
  struct TCase {
    Integer PageNo;
    Integer Code;
  };
  const TCase cases[] = {{0, 11818}, {1, 11818}, {2, 11818}, {SmallPerPFS, 11818}, {SmallPerGAM + 2, 11818},
                         {4, 11817}, {8, 11816},  {500, 11816}, {-1, 11816}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.PageNo);
    RaisedZDRError([&] { m->FreePage(c.PageNo); }, c.Code);
  }
  // A batch that fails half way frees nothing.
  TZDRPageArray batch(0, 1, 100);
  batch.Add(4, false);
  batch.Add(6, false);
  RaisedZDRError([&] { m->FreePages(batch, 0); }, 11817);
  EXPECT_EQ(Content(path), bytes);
  const TCounters after = Counters(path);
  EXPECT_EQ(after.Total, before.Total);
  EXPECT_EQ(after.Free, before.Free);
  EXPECT_EQ(after.Change, before.Change);
  EXPECT_EQ(m->GetFreeSpaceManager()->FreePageCount, 1);
  EXPECT_EQ(m->GetNewPageNo(), 4);
  EXPECT_EQ(m->GetNewPageNo(), 8);  // 6 is still in use
}

TEST_F(FreeSpaceFixture, UnreadableMapPageFailsWithoutChangingAnything) {
  const AnsiString path = Path();
  CreateDatabase(path, SmallPage, 8);
  {
    auto m = Open(path);
    TakeAtEnd(*m, 4);
  }
  for (bool exclusive : {false, true}) {
    SCOPED_TRACE(exclusive);
    auto m = Open(path, exclusive);
    // Cut the pages away under the open file: the PFS page cannot be read.
    std::filesystem::resize_file(path.c_str(), 333);
    const AnsiString message = RaisedZDRError([&] { m->FreePage(5); }, 11809);
    EXPECT_NE(message.find("GetPage failed. PageNo = 0, PageType = PFS.\r\n"), AnsiString::npos);
    EXPECT_EQ(m->GetFreeSpaceManager()->TotalPageCount, 7);
    EXPECT_EQ(m->GetFreeSpaceManager()->FreePageCount, 0);
    EXPECT_EQ(Counters(path).Total, 7);
    EXPECT_EQ(Content(path).size(), size_t(333));
    // A file shorter than its pages is damaged: closing and opening say so
    // and leave it as it is, for repair.
    RaisedZDRError([&] { m->CloseDatabaseFile(); }, 50100);
    EXPECT_FALSE(m->IsOpen());
    EXPECT_EQ(Content(path).size(), size_t(333));
    RaisedZDRError([&] { Open(path, exclusive); }, 50100);
    // The next round starts from a fresh database.
    CreateDatabase(path, SmallPage, 8);
    auto again = Open(path);
    TakeAtEnd(*again, 4);
  }
}

// Calls back into the free-space manager from inside its own operation, as a
// page manager that allocates while a map page is held would.
class TReenteringManager : public TZDRDiskPageManager {
public:
  using TZDRDiskPageManager::TZDRDiskPageManager;
  // The cache prepares a page object it reads through InitPageForRead and
  // one it creates through InitNewPage; either may be the map page's.
  void InitNewPage(TZDRPage& Page) override {
    TZDRDiskPageManager::InitNewPage(Page);
    ReenterOn(Page);
  }
  void InitPageForRead(TZDRPage& Page) override {
    TZDRDiskPageManager::InitPageForRead(Page);
    ReenterOn(Page);
  }
  void ReenterOn(const TZDRPage& Page) {
    if (Reenter && Page.PageNo == ReenterAt) {
      auto action = std::move(Reenter);
      Reenter = nullptr;
      action();
    }
  }
  std::function<void()> Reenter;
  Integer ReenterAt = -1;
};

TEST_F(FreeSpaceFixture, OperationsRefuseToRunWhileAMapPageIsHeld) {
  const AnsiString path = Path();
  CreateDatabase(path, 4096, 8);
  TReenteringManager m(FastLocks());
  bool readOnly = false;
  m.OpenDatabaseFile(path, u"", false, true, readOnly);
  TZDRPageArray pages(0, 1, 100);
  struct TCase {
    std::function<void()> Call;
    Integer Code;
  };
  const TCase cases[] = {
      {[&] { m.GetFreeSpaceManager()->GetFreePageNo(); }, 11813},
      {[&] { m.GetFreeSpaceManager()->FreePageNo(3); }, 11819},
      {[&] { m.GetFreeSpaceManager()->AllocatePages(pages, 1, false); }, 11836},
  };
  for (const TCase& c : cases) {
    // Appending the first page of an extent loads the GAM page while the
    // PFS page is held; the cache creates the GAM page's object then.
    const Integer fill = (8 - m.GetFreeSpaceManager()->TotalPageCount % 8) % 8;
    if (fill > 0) {
      TZDRPageArray filler(0, 1, 100);
      m.AllocatePages(filler, fill, true);
    }
    Integer raised = 0;
    m.Reenter = [&] {
      try {
        c.Call();
      } catch (const EZDRException& e) {
        raised = e.NativeError;
      }
    };
    m.ClearCache();
    m.ReenterAt = 1;  // the GAM page of the first interval
    const Integer before = m.GetFreeSpaceManager()->TotalPageCount;
    TZDRPageArray one(0, 1, 100);
    m.AllocatePages(one, 1, true);
    EXPECT_EQ(one.GetItem(0), before);
    EXPECT_EQ(raised, c.Code);
  }
}

TEST_F(FreeSpaceFixture, TwoProcessesAllocateInTurnAndSeeEachOthersCounters) {
  const AnsiString path = Path();
  CreateDatabase(path, 4096, 8);
  auto m = Open(path);
  // No cache thread may hold a lock across the fork.
  StopCacheManagerThread();
  TChildProcess child([&](TChildProcess& self) {
    auto mine = Open(path);
    for (int round = 0; round < 3; ++round) {
      if (self.Receive() != 'g') return 10;
      const Integer page = mine->GetNewPageNo();
      if (page != 4 + 2 * round) return 20 + round;
      if (mine->GetTotalPageCount() != page + 1) return 30 + round;
      self.Send('d');
    }
    if (self.Receive() != 'f') return 40;
    mine->FreePage(4);
    self.Send('d');
    return 0;
  });
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(m->GetNewPageNo(), 3 + 2 * round);
    ASSERT_TRUE(child.Send('g'));
    ASSERT_EQ(child.Receive(), 'd');
  }
  EXPECT_EQ(m->GetTotalPageCount(), 9);
  ASSERT_TRUE(child.Send('f'));
  ASSERT_EQ(child.Receive(), 'd');
  EXPECT_EQ(m->GetFreePageCount(), 1);
  EXPECT_EQ(m->GetNewPageNo(), 4);  // the page the other process freed
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_EQ(Counters(path).Change, 8);
}

}  // namespace
