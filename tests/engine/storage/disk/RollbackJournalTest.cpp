// The rollback journal through the disk page manager and the page cache:
// units that are undone, journals left by dead processes, commits killed at
// a random moment and commits whose writes fail one after the other.
#include "engine/storage/disk/RollbackJournal.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <thread>
#include <vector>

#include "engine/foundations/ScopeExit.h"
#include "engine/foundations/ZDRException.h"
#include "engine/storage/disk/DatabaseFile.h"
#include "engine/storage/disk/DiskPageManager.h"
#include "engine/storage/disk/FreeSpaceManager.h"
#include "engine/storage/page/Caches.h"
#include "engine/storage/page/Page.h"
#include "platform/win/Errors.h"
#include "platform/win/Files.h"
#include "platform/win/Process.h"
#include "tests/engine/storage/disk/DiskTestSupport.h"

namespace {

constexpr Integer JournalSessionID = 1;
constexpr Integer JournalRowStateType = 7;

// Page content that shows a torn or mixed page: every data byte follows
// from the batch and the page's index.
void Fill(Byte* Data, Integer Size, Integer Batch, Integer Index) {
  for (Integer i = 0; i < 4; ++i) Data[i] = static_cast<Byte>(static_cast<Cardinal>(Batch) >> (8 * i));
  for (Integer i = 4; i < Size; ++i) Data[i] = static_cast<Byte>(Batch * 31 + Index * 7 + i);
}
// The batch a page holds, or -2 when its bytes are not one batch's.
Integer BatchOf(const Byte* Data, Integer Size, Integer Index) {
  Cardinal u = 0;
  for (int i = 3; i >= 0; --i) u = (u << 8) | Data[i];
  const auto batch = static_cast<Integer>(u);
  for (Integer i = 4; i < Size; ++i)
    if (Data[i] != static_cast<Byte>(batch * 31 + Index * 7 + i)) return -2;
  return batch;
}

class JournalTest : public DiskTest {
protected:
  void TearDown() override {
    SetFileFaultHookForTesting(nullptr);
    SetRollbackJournalEnabledForMeasuring(true);
    DiskTest::TearDown();
  }
  AnsiString JournalPath(const AnsiString& path) const { return path + ".journal"; }
  static bool Exists(const AnsiString& path) { return std::filesystem::exists(path.c_str()); }

  // A database with Count pages in use after the maps, each holding batch 0.
  std::vector<Integer> CreateWithPages(const AnsiString& path, Integer Count) {
    CreateDatabase(path);
    auto m = Open(path);
    TZDRTableCache cache(m.get(), nullptr);
    std::vector<Integer> pages;
    for (Integer i = 0; i < Count; ++i) {
      TZDRPage* page = cache.AllocNewPage(JournalSessionID, JournalRowStateType, 1, false);
      Fill(page->GetData(), page->GetDataSize(), 0, i);
      pages.push_back(page->PageNo);
      cache.ReleasePage(page);
    }
    cache.CommitChanges(1, 0, 0);
    m->CloseDatabaseFile();
    return pages;
  }
  static Integer StoredBatch(TZDRDiskPageManager& m, Integer PageNo, Integer Index) {
    TZDRPage page(&m, nullptr);
    page.PageNo = PageNo;
    m.ReadPage(&page);
    return BatchOf(page.GetData(), page.GetDataSize(), Index);
  }
  // A child changes the first three pages and a number of the free space in
  // one unit and is killed before the unit ends.
  void KillInUnit(const AnsiString& path, const std::vector<Integer>& pages) {
    StopCacheManagerThread();
    TChildProcess child([&](TChildProcess& self) {
      auto m = Open(path);
      TZDRTableCache cache(m.get(), nullptr);
      m->BeginAtomicWrite();
      Change(cache, pages, {0, 1, 2}, 9);
      cache.CommitChanges(1, 0, 0);
      m->GetNewPageNo();
      self.Send('w');
      self.Receive();  // killed here, in the middle of its unit
      return 0;
    });
    ASSERT_EQ(child.Receive(), 'w');
    child.Kill();
  }
  struct TDeadUnit LeaveDeadUnit(const AnsiString& path);
  // Changes the pages of Indexes to Batch in the cache's modification.
  static void Change(TZDRTableCache& cache, const std::vector<Integer>& pages, const std::vector<Integer>& Indexes,
                     Integer Batch) {
    for (Integer index : Indexes) {
      TZDRPage* page = cache.GetPage(JournalSessionID, pages[index], JournalRowStateType, 1, true, true);
      Fill(page->GetData(), page->GetDataSize(), Batch, index);
      cache.ReleasePage(page);
    }
  }
};

TEST_F(JournalTest, TheJournalLiesBesideTheFileWhileItIsOpenAndGoesWithTheLastClose) {
  const AnsiString path = Path();
  const std::vector<Integer> pages = CreateWithPages(path, 2);
  EXPECT_FALSE(Exists(JournalPath(path)));
  {
    auto first = Open(path);
    auto second = Open(path);
    EXPECT_TRUE(Exists(JournalPath(path)));
    EXPECT_EQ(first->GetJournal()->FileName(), JournalPath(path));
    // Each has a journal of the pages it takes from the free space.
    EXPECT_TRUE(Exists(JournalPath(path) + "-1"));
    EXPECT_TRUE(Exists(JournalPath(path) + "-2"));
    first->CloseDatabaseFile();
    EXPECT_TRUE(Exists(JournalPath(path)));  // the other one still has it open
    EXPECT_FALSE(Exists(JournalPath(path) + "-1"));
    second->CloseDatabaseFile();
  }
  EXPECT_FALSE(Exists(JournalPath(path)));
  EXPECT_FALSE(Exists(JournalPath(path) + "-2"));
  // Read-only opens need none.
  TZDRDiskPageManager reader(FastLocks());
  bool readOnly = true;
  reader.OpenDatabaseFile(path, u"", false, false, readOnly);
  EXPECT_FALSE(Exists(JournalPath(path)));
  EXPECT_EQ(StoredBatch(reader, pages[1], 1), 0);
}

TEST_F(JournalTest, SwitchedOffForMeasuringCommitsGoInPlaceAndTheNextOpenAfterSwitchingOnJournalsAgain) {
  const AnsiString path = Path();
  SetRollbackJournalEnabledForMeasuring(false);
  const std::vector<Integer> pages = CreateWithPages(path, 2);
  {
    auto m = Open(path);
    TZDRTableCache cache(m.get(), nullptr);
    Change(cache, pages, {0, 1}, 3);
    cache.CommitChanges(1, 0, 0);
    EXPECT_FALSE(m->GetJournal()->IsOpen());
    EXPECT_FALSE(Exists(JournalPath(path)));
  }
  SetRollbackJournalEnabledForMeasuring(true);
  auto m = Open(path);
  EXPECT_TRUE(m->GetJournal()->IsOpen());
  EXPECT_TRUE(Exists(JournalPath(path)));
  for (Integer i = 0; i < 2; ++i) EXPECT_EQ(StoredBatch(*m, pages[i], i), 3);
}

TEST_F(JournalTest, AnUndoneUnitPutsBackEveryWriteNestedLevelsIncluded) {
  const AnsiString path = Path();
  const std::vector<Integer> pages = CreateWithPages(path, 3);
  const std::string before = Content(path);
  auto m = Open(path);
  TZDRTableCache cache(m.get(), nullptr);
  m->BeginAtomicWrite();
  Change(cache, pages, {0, 2}, 5);
  cache.CommitChanges(1, 0, 0);  // a nested level that ends well
  EXPECT_EQ(StoredBatch(*m, pages[0], 0), 5);
  const Integer extra = m->GetNewPageNo();  // grows the file and area 1
  EXPECT_GT(Content(path).size(), before.size());
  m->EndAtomicWrite(false);
  EXPECT_EQ(Content(path), before);
  // The published pages of the cache went with the unit.
  EXPECT_EQ(cache.CachedPageCount(), 0);
  EXPECT_EQ(m->GetTotalPageCount(), Int32At(before, 298));
  EXPECT_EQ(m->GetNewPageNo(), extra);

  // An inner level that fails undoes the whole unit at once; the outer one
  // can only go back.
  const std::string second = Content(path);
  m->BeginAtomicWrite();
  Change(cache, pages, {1}, 6);
  cache.CommitChanges(1, 0, 0);
  m->BeginAtomicWrite();
  m->EndAtomicWrite(false);
  EXPECT_EQ(Content(path), second);
  RaisedZDRError([&] { m->GetNewPageNo(); }, 50106);
  RaisedZDRError([&] { m->EndAtomicWrite(true); }, 50106);
  EXPECT_EQ(Content(path), second);
  EXPECT_EQ(StoredBatch(*m, pages[1], 1), 0);

  // A scope left without its commit is undone; one committed stays.
  {
    TZDRAtomicWrite unit(*m);
    m->GetNewPageNo();
  }
  EXPECT_EQ(Content(path), second);
  {
    TZDRAtomicWrite unit(*m);
    EXPECT_EQ(m->GetNewPageNo(), extra + 1);  // extra went for good above
    unit.Commit();
  }
  EXPECT_EQ(m->GetTotalPageCount(), extra + 2);
  EXPECT_EQ(std::filesystem::file_size(JournalPath(path).c_str()), 0u);
}

TEST_F(JournalTest, OverlappingWritesOfOneUnitAreKeptOnceAndPutBackWhole) {
  const AnsiString path = Path();
  const std::vector<Integer> pages = CreateWithPages(path, 2);
  const std::string before = Content(path);
  auto m = Open(path);
  const std::string ones(4096, '\x11');
  struct TWrite {
    Integer Page;
    Integer Offset;
    Integer Count;
  };
  // Ranges that overlap, touch, nest and cover others, and one past the end.
  const TWrite writes[] = {{pages[0], 100, 100}, {pages[0], 150, 150}, {pages[0], 50, 70}, {pages[0], 300, 1},
                           {pages[0], 0, 4096},  {pages[1], 4000, 96}, {pages[1], 3990, 20}};
  m->BeginAtomicWrite();
  for (const TWrite& w : writes) m->WritePageData(ones.data(), w.Page, true, w.Count, w.Offset);
  m->WritePageData(ones.data(), pages[1] + 5, true, 10, 0);  // grows the file
  // Each old byte once: the header, 4096 + 106 bytes in eight records of 16
  // bytes' overhead, nothing for what lay past the end.
  EXPECT_EQ(std::filesystem::file_size(JournalPath(path).c_str()), 32u + 4096u + 106u + 8u * 16u);
  m->EndAtomicWrite(false);
  EXPECT_EQ(Content(path), before);
  for (Integer i = 0; i < 2; ++i) EXPECT_EQ(StoredBatch(*m, pages[i], i), 0);
}

TEST_F(JournalTest, AUnitOfAProcessThatDiedIsUndoneBeforeTheFileIsRead) {
  const AnsiString path = Path();
  const std::vector<Integer> pages = CreateWithPages(path, 3);
  const std::string before = Content(path);
  for (bool readerFirst : {true, false}) {
    SCOPED_TRACE(readerFirst);
    KillInUnit(path, pages);
    EXPECT_NE(Content(path), before);
    EXPECT_GT(std::filesystem::file_size(JournalPath(path).c_str()), 0u);
    if (readerFirst) {
      // A read-only open cannot repair the file and does not read it.
      TZDRDiskPageManager reader(FastLocks());
      bool readOnly = true;
      RaisedZDRError([&] { reader.OpenDatabaseFile(path, u"", false, false, readOnly); }, 50102);
    }
    auto m = Open(path);
    EXPECT_EQ(Content(path), before);
    for (Integer i = 0; i < 3; ++i) EXPECT_EQ(StoredBatch(*m, pages[i], i), 0);
    EXPECT_EQ(m->GetTotalPageCount(), Int32At(before, 298));
  }
}

// A journal is found by its database's name: a unit a dead process left is
// put back before the file is renamed, and the pending-page files it left
// take the new name with the file, so the next open under that name gives
// their pages back.
TEST_F(JournalTest, ADatabaseRenamedAfterACrashIsPutBackFirstAndTakesItsJournalsAlong) {
  namespace fs = std::filesystem;
  const AnsiString path = Path();
  const std::vector<Integer> pages = CreateWithPages(path, 3);
  const std::string before = Content(path);
  KillInUnit(path, pages);
  ASSERT_NE(Content(path), before);
  ASSERT_GT(fs::file_size(JournalPath(path).c_str()), 0u);
  // A pending-page file another dead process left beside it.
  Put(JournalPath(path) + "-7", "pending");
  TZDRRollbackJournal::RecoverBeforeRename(path, u"", 1000);
  EXPECT_EQ(Content(path), before);
  const AnsiString moved = Path("moved.zdb");
  fs::rename(path.c_str(), moved.c_str());
  EXPECT_EQ(TZDRRollbackJournal::MoveFilesOf(path, u"", moved, u""), AnsiString());
  EXPECT_FALSE(Exists(JournalPath(path)));
  EXPECT_FALSE(Exists(JournalPath(path) + "-7"));
  EXPECT_EQ(Content(JournalPath(moved) + "-7"), "pending");
  // The dead child's own pending-page file went along too.
  for (const auto& entry : fs::directory_iterator(fs::path(moved.c_str()).parent_path()))
    EXPECT_EQ(entry.path().filename().string().rfind("db.zdb", 0), std::string::npos) << entry.path();
  fs::remove(JournalPath(moved) + "-7");
  auto m = Open(moved);
  for (Integer i = 0; i < 3; ++i) EXPECT_EQ(StoredBatch(*m, pages[i], i), 0);
  EXPECT_EQ(m->GetTotalPageCount(), Int32At(before, 298));
}

TEST_F(JournalTest, AProcessThatHasTheFileOpenUndoesADeadOnesUnitBeforeItWrites) {
  const AnsiString path = Path();
  const std::vector<Integer> pages = CreateWithPages(path, 2);
  const std::string before = Content(path);
  auto m = Open(path);
  StopCacheManagerThread();
  TChildProcess child([&](TChildProcess& self) {
    auto mine = Open(path);
    TZDRTableCache cache(mine.get(), nullptr);
    mine->BeginAtomicWrite();
    Change(cache, pages, {0, 1}, 4);
    cache.CommitChanges(1, 0, 0);
    self.Send('w');
    self.Receive();
    return 0;
  });
  ASSERT_EQ(child.Receive(), 'w');
  child.Kill();
  EXPECT_EQ(StoredBatch(*m, pages[0], 0), 4);  // what the dead unit left
  const Integer next = m->GetNewPageNo();  // its own unit repairs first
  EXPECT_EQ(next, Int32At(before, 298));
  EXPECT_EQ(StoredBatch(*m, pages[0], 0), 0);
  EXPECT_EQ(StoredBatch(*m, pages[1], 1), 0);
}

TEST_F(JournalTest, AJournalThatNeverBecameValidHoldsNothingToUndo) {
  const AnsiString path = Path();
  CreateWithPages(path, 1);
  const std::string before = Content(path);
  for (const std::string& junk : {std::string("ZDRJ"), std::string(32, 'x'), std::string(31, '\0')}) {
    Put(JournalPath(path), junk);
    auto m = Open(path);
    EXPECT_EQ(Content(path), before);
    EXPECT_EQ(std::filesystem::file_size(JournalPath(path).c_str()), 0u);
  }
}

// The journal of a unit whose process died after writing three pages into
// the file: the file before the unit, as the process left it, and the
// journal.
struct TDeadUnit {
  std::string Before;
  std::string After;
  std::string Journal;
};

TDeadUnit JournalTest::LeaveDeadUnit(const AnsiString& path) {
  const std::vector<Integer> pages = CreateWithPages(path, 3);
  TDeadUnit unit;
  unit.Before = Content(path);
  KillInUnit(path, pages);
  unit.After = Content(path);
  unit.Journal = Content(JournalPath(path));
  return unit;
}

namespace {

Cardinal FieldAt(const std::string& s, size_t offset) {
  Cardinal u = 0;
  for (int i = 3; i >= 0; --i) u = (u << 8) | static_cast<Byte>(s[offset + i]);
  return u;
}

// The journal's header with another record count, its check made anew.
std::string WithCount(std::string journal, Cardinal count) {
  for (int i = 0; i < 4; ++i) journal[24 + i] = static_cast<char>(count >> (8 * i));
  const auto crc = static_cast<Cardinal>(crc32(0, reinterpret_cast<const Bytef*>(journal.data()), 28));
  for (int i = 0; i < 4; ++i) journal[28 + i] = static_cast<char>(crc >> (8 * i));
  return journal;
}

// Where the journal's first record ends.
size_t FirstRecordEnd(const std::string& journal) { return 32 + 12 + FieldAt(journal, 40) + 4; }

// The records the journal holds, counted or not (its header counts those of
// the batches before the last).
Cardinal RecordsIn(const std::string& journal) {
  Cardinal records = 0;
  for (size_t at = 32; at + 12 <= journal.size(); at += 12 + FieldAt(journal, at + 8) + 4) ++records;
  return records;
}

}  // namespace

TEST_F(JournalTest, ADamagedJournalIsRefusedNamedAndKeptAndNothingIsPutBack) {
  const AnsiString path = Path();
  const TDeadUnit unit = LeaveDeadUnit(path);
  ASSERT_NE(unit.After, unit.Before);
  const Cardinal records = RecordsIn(unit.Journal);
  ASSERT_GE(records, 2u);
  // The first batch is counted, the last one is not.
  ASSERT_GE(FieldAt(unit.Journal, 24), 1u);
  ASSERT_LT(FieldAt(unit.Journal, 24), records);
  const std::string allCounted = WithCount(unit.Journal, records);
  const size_t first = FirstRecordEnd(unit.Journal);
  auto flipped = [&](size_t at) {
    std::string j = unit.Journal;
    j[at] = static_cast<char>(j[at] ^ 0x40);
    return j;
  };
  const std::vector<std::pair<const char*, std::string>> damaged = {
      {"the signature", flipped(1)},
      {"the file size in the header", flipped(17)},
      {"the record count, its check intact", WithCount(unit.Journal, records + 1)},
      {"a byte of the first record's image", flipped(32 + 12 + 100)},
      {"the first record's check", flipped(first - 1)},
      {"a byte of the last record", flipped(unit.Journal.size() - 12)},
      {"a cut in the middle of the first record", unit.Journal.substr(0, 32 + 12 + 200)},
      {"a cut in the middle of the last record, counted", allCounted.substr(0, allCounted.size() - 7)},
      {"a byte of the last record, counted", WithCount(flipped(unit.Journal.size() - 12), records)},
      {"trailing garbage", unit.Journal + std::string(100, 'Z')},
      {"a whole record after the last one that fails its check",
       unit.Journal + flipped(32 + 12 + 100).substr(32, first - 32)},
  };
  for (const auto& [what, journal] : damaged) {
    SCOPED_TRACE(what);
    Put(path, unit.After);
    Put(JournalPath(path), journal);
    const AnsiString text = RaisedZDRError([&] { Open(path); }, 50109);
    EXPECT_NE(text.find("Rollback journal '" + JournalPath(path) + "'"), AnsiString::npos) << text;
    TZDRDiskPageManager reader(FastLocks());
    bool readOnly = true;
    RaisedZDRError([&] { reader.OpenDatabaseFile(path, u"", false, false, readOnly); }, 50109);
    EXPECT_TRUE(Content(path) == unit.After) << "nothing was put back";
    EXPECT_TRUE(Content(JournalPath(path)) == journal) << "the journal stays as it was";
  }
  // The sound journal puts the file back, the last batch's records (past the
  // count, flushed before the file changed) with the counted ones; so does
  // the journal as a build that counted every batch wrote it (version 2).
  std::string countingAll = unit.Journal;
  countingAll[4] = 2;
  for (const std::string& journal : {unit.Journal, WithCount(countingAll, records)}) {
    Put(path, unit.After);
    Put(JournalPath(path), journal);
    auto m = Open(path);
    EXPECT_TRUE(Content(path) == unit.Before);
    EXPECT_EQ(std::filesystem::file_size(JournalPath(path).c_str()), 0u);
  }
}

// A crash while the journal itself was being written: the file never got
// the unit's writes, and the journal is cleared without a word.
TEST_F(JournalTest, AJournalTornWhileItWasWrittenIsClearedAndTheFileStaysAsItWas) {
  const AnsiString path = Path();
  const TDeadUnit unit = LeaveDeadUnit(path);
  const Cardinal records = RecordsIn(unit.Journal);
  const std::string uncounted = WithCount(unit.Journal, 0);
  const size_t first = FirstRecordEnd(unit.Journal);
  const std::vector<std::pair<const char*, std::string>> torn = {
      {"the last batch cut short past the count", unit.Journal.substr(0, unit.Journal.size() - 7)},
      {"shorter than its header", unit.Journal.substr(0, 20)},
      {"a header that never reached the disk", std::string(32, '\0') + unit.Journal.substr(32)},
      {"the first batch cut in its first record", uncounted.substr(0, 32 + 12 + 300)},
      {"the first batch cut in a record head", uncounted.substr(0, first + 5)},
      {"the first batch whole, its count not yet written", uncounted},
      {"the first batch's blocks never written", uncounted.substr(0, 32) + std::string(8192, '\0')},
      {"a later batch cut short", WithCount(unit.Journal, 1).substr(0, unit.Journal.size() - 9)},
      {"a later batch whole, its count not yet written", WithCount(unit.Journal, records - 1)},
  };
  for (const auto& [what, journal] : torn) {
    SCOPED_TRACE(what);
    Put(path, unit.Before);
    Put(JournalPath(path), journal);
    auto m = Open(path);
    EXPECT_TRUE(Content(path) == unit.Before);
    EXPECT_EQ(std::filesystem::file_size(JournalPath(path).c_str()), 0u);
    m->CloseDatabaseFile();
  }
}

// A power loss while a batch of records was written can leave a record
// whose head and first bytes reached the disk and whose later blocks, its
// check among them, are zeros: a record cut short as much as one the file's
// end cuts, so the journal is cleared and the file stays as it was. Zeros
// that stop before the record's check, or bytes after them, are damage.
TEST_F(JournalTest, ARecordWhoseLastBlocksNeverReachedTheDiskIsACutRecord) {
  const AnsiString path = Path();
  const TDeadUnit unit = LeaveDeadUnit(path);
  const Cardinal records = RecordsIn(unit.Journal);
  ASSERT_GE(records, 2u);
  const std::string uncounted = WithCount(unit.Journal, 0);
  const size_t first = FirstRecordEnd(unit.Journal);
  // Journal with [From, To) zeroed.
  auto zeroed = [](std::string journal, size_t From, size_t To) {
    std::fill(journal.begin() + static_cast<std::ptrdiff_t>(From), journal.begin() + static_cast<std::ptrdiff_t>(To),
              '\0');
    return journal;
  };
  const std::string lastCounted = WithCount(unit.Journal, records - 1);
  size_t lastStart = 32;
  for (Cardinal k = 1; k < records; ++k) lastStart += 12 + FieldAt(unit.Journal, lastStart + 8) + 4;
  ASSERT_EQ(lastStart + 12 + FieldAt(unit.Journal, lastStart + 8) + 4, unit.Journal.size());
  const size_t lastMiddle = lastStart + 12 + FieldAt(unit.Journal, lastStart + 8) / 2;
  struct TCase {
    const char* What;
    std::string Journal;
    bool Cleared;
  } cases[] = {
      {"the first record's bytes zero from its middle on", zeroed(uncounted, 32 + 12 + 300, uncounted.size()), true},
      {"the first record zero after its head", zeroed(uncounted, 32 + 12, uncounted.size()), true},
      {"only the first record's check zero, the rest never written", zeroed(uncounted, first - 4, uncounted.size()),
       true},
      {"the last record zero from its middle on", zeroed(lastCounted, lastMiddle, lastCounted.size()), true},
      {"zeros inside the first record, its check written", zeroed(uncounted, 32 + 12 + 300, first - 4), false},
      {"zeros from the first record's middle, the next record written",
       zeroed(uncounted, 32 + 12 + 300, first + 12), false},
      {"zeros from the last record's middle, garbage after them",
       zeroed(lastCounted, lastMiddle, lastCounted.size()) + std::string(10, 'Z'), false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    Put(path, unit.Before);
    Put(JournalPath(path), c.Journal);
    if (c.Cleared) {
      auto m = Open(path);
      EXPECT_TRUE(Content(path) == unit.Before);
      EXPECT_EQ(std::filesystem::file_size(JournalPath(path).c_str()), 0u);
      m->CloseDatabaseFile();
      continue;
    }
    RaisedZDRError([&] { Open(path); }, 50109);
    EXPECT_TRUE(Content(path) == unit.Before) << "nothing was put back";
    EXPECT_TRUE(Content(JournalPath(path)) == c.Journal) << "the journal stays as it was";
  }
}

namespace {

// A whole record of the journal's unit: Bytes at Position, its check made as
// the unit's own are (seeded from the header's nonce).
std::string WholeRecord(const std::string& journal, Int64 Position, const std::string& Bytes) {
  std::string record(12, '\0');
  for (int i = 0; i < 8; ++i) record[i] = static_cast<char>(static_cast<UInt64>(Position) >> (8 * i));
  for (int i = 0; i < 4; ++i) record[8 + i] = static_cast<char>(static_cast<Cardinal>(Bytes.size()) >> (8 * i));
  record += Bytes;
  const uLong seed = crc32(0, reinterpret_cast<const Bytef*>(journal.data() + 8), 8);
  const auto crc = static_cast<Cardinal>(
      crc32(seed, reinterpret_cast<const Bytef*>(record.data()), static_cast<uInt>(record.size())));
  for (int i = 0; i < 4; ++i) record += static_cast<char>(crc >> (8 * i));
  return record;
}

}  // namespace

// A power loss while a batch was written keeps whole 512-byte sectors: the
// head of the batch's next record can be cut by a sector boundary, its
// first bytes there and the rest, its count among them, zeros to the end.
// Such a batch was never flushed, so the file holds none of the writes it
// covers: the records before the head are put back and the cut head ends
// them. A zero count that no sector boundary explains, or bytes after the
// zeros, are damage.
TEST_F(JournalTest, ARecordHeadCutAtASectorBoundaryEndsTheRecordsWritten) {
  const AnsiString path = Path();
  const TDeadUnit unit = LeaveDeadUnit(path);
  const Cardinal records = RecordsIn(unit.Journal);
  ASSERT_GE(records, 2u);
  // The next head names the first record's page, whose position has a byte
  // other than zero among its first two: what the cut leaves is not zeros.
  Int64 position = 0;
  for (int i = 7; i >= 0; --i) position = (position << 8) | static_cast<Byte>(unit.Journal[32 + i]);
  ASSERT_TRUE(unit.Journal[32] != '\0' || unit.Journal[33] != '\0');
  const std::string nextHead = WholeRecord(unit.Journal, position, std::string(4096, '\x5A')).substr(0, 12);
  // The journal with one more whole record (the first page's leading bytes
  // as they were before the unit: putting them back again is harmless),
  // sized so that the head after it starts Before bytes short of a sector
  // boundary; then the first Before bytes of Head, and Zeros zeros.
  auto journal = [&](Cardinal Count, size_t Before, const std::string& Head, size_t Zeros) {
    std::string j = WithCount(unit.Journal, Count);
    const size_t headAt = (j.size() + 16 + 1 + Before + 511) / 512 * 512 - Before;
    j += WholeRecord(unit.Journal, position, unit.Before.substr(static_cast<size_t>(position), headAt - j.size() - 16));
    EXPECT_EQ((j.size() + Before) % 512, 0u);
    return j + Head.substr(0, Before) + std::string(Zeros, '\0');
  };
  const std::string whole = journal(records, 0, "", 0);
  const std::string afterBoundary = whole.substr(32, FirstRecordEnd(whole) - 32);
  struct TCase {
    const char* What;
    std::string Journal;
    bool PutBack;
  } cases[] = {
      {"cut 4 bytes in, past the counted records and a whole one", journal(records, 4, nextHead, 1000), true},
      {"cut 2 bytes in", journal(records, 2, nextHead, 600), true},
      {"cut after its position, before its count", journal(records, 8, nextHead, 512), true},
      {"cut after the first byte of its count", journal(records, 9, nextHead, 3), true},
      {"cut 4 bytes in, every record before it counted", journal(records + 1, 4, nextHead, 1000), true},
      {"cut 4 bytes in, the whole last batch uncounted", journal(records - 1, 4, nextHead, 1000), true},
      {"a whole head inside a sector with count zero, zeros after", journal(records, 100, nextHead.substr(0, 8), 600),
       false},
      {"cut at the boundary, a byte after the zeros", journal(records, 4, nextHead, 1000) + "Z", false},
      {"cut at the boundary, a whole record after the zeros", journal(records, 4, nextHead, 508) + afterBoundary,
       false},
      {"cut at the boundary, where a counted record should stand", journal(records + 2, 4, nextHead, 1000), false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    Put(path, unit.After);
    Put(JournalPath(path), c.Journal);
    if (c.PutBack) {
      auto m = Open(path);
      EXPECT_TRUE(Content(path) == unit.Before);
      EXPECT_EQ(std::filesystem::file_size(JournalPath(path).c_str()), 0u);
      m->CloseDatabaseFile();
      continue;
    }
    RaisedZDRError([&] { Open(path); }, 50109);
    EXPECT_TRUE(Content(path) == unit.After) << "nothing was put back";
    EXPECT_TRUE(Content(JournalPath(path)) == c.Journal) << "the journal stays as it was";
  }
}

TEST_F(JournalTest, ANewDatabaseVoidsTheJournalAnOldFileOfItsNameLeft) {
  const AnsiString path = Path();
  CreateWithPages(path, 1);
  {
    // A journal of the old file, as a crash would leave it.
    StopCacheManagerThread();
    TChildProcess child([&](TChildProcess& self) {
      auto m = Open(path);
      m->BeginAtomicWrite();
      m->GetNewPageNo();
      self.Send('w');
      self.Receive();
      return 0;
    });
    ASSERT_EQ(child.Receive(), 'w');
    child.Kill();
  }
  ASSERT_GT(std::filesystem::file_size(JournalPath(path).c_str()), 0u);
  CreateDatabase(path);
  const std::string fresh = Content(path);
  auto m = Open(path);
  EXPECT_EQ(Content(path), fresh);
  EXPECT_EQ(m->GetTotalPageCount(), 3);
}

// Every write, truncation and flush of a commit fails in turn: each time the
// caller gets the error and the file is what it was before the commit.
TEST_F(JournalTest, ACommitWhoseWriteOrFlushFailsLeavesTheFileAsBeforeAndSaysSo) {
  const AnsiString path = Path();
  const std::vector<Integer> pages = CreateWithPages(path, 4);
  const std::string original = Content(path);
  // One commit: two pages changed, one new page, one page freed.
  auto prepare = [&](TZDRDiskPageManager& m, TZDRTableCache& cache) {
    Change(cache, pages, {0, 3}, 7);
    TZDRPage* page = cache.AllocNewPage(JournalSessionID, JournalRowStateType, 1, false);
    Fill(page->GetData(), page->GetDataSize(), 7, 9);
    cache.ReleasePage(page);
    cache.FreePage(JournalSessionID, pages[1], JournalRowStateType, 1);
    (void)m;
  };
  Integer operations = 0;
  {
    Put(path, original);
    auto m = Open(path);
    TZDRTableCache cache(m.get(), nullptr);
    prepare(*m, cache);
    SetFileFaultHookForTesting([&](TFileOperation, THandle) -> Cardinal {
      ++operations;
      return 0;
    });
    cache.CommitChanges(1, 0, 0);
    SetFileFaultHookForTesting(nullptr);
  }
  ASSERT_GT(operations, 6);
  for (Integer failing = 1; failing <= operations; ++failing) {
    SCOPED_TRACE(failing);
    Put(path, original);
    auto m = Open(path);
    TZDRTableCache cache(m.get(), nullptr);
    prepare(*m, cache);
    const std::string before = Content(path);
    Integer seen = 0;
    SetFileFaultHookForTesting([&](TFileOperation, THandle) -> Cardinal {
      return ++seen == failing ? ERROR_DISK_FULL : 0;
    });
    bool raised = false;
    try {
      cache.CommitChanges(1, 0, 0);
    } catch (const EZDRException&) {
      raised = true;
    }
    SetFileFaultHookForTesting(nullptr);
    EXPECT_TRUE(raised);
    EXPECT_EQ(Content(path), before);
    EXPECT_EQ(cache.ActiveSessionID(), JournalSessionID);  // the modification is the caller's to cancel
    cache.CancelChanges();
    EXPECT_EQ(StoredBatch(*m, pages[0], 0), 0);
    EXPECT_EQ(StoredBatch(*m, pages[1], 1), 0);
    m->CloseDatabaseFile();
    auto again = Open(path);
    for (Integer i = 0; i < 4; ++i) EXPECT_EQ(StoredBatch(*again, pages[i], i), 0);
  }
}

// A child commits batches of page changes and is killed at a random moment;
// afterwards the file opens and holds exactly the batches that reported
// success, each whole (the batch in flight at the kill may have made it
// whole, or not at all). VX_JOURNAL_CRASH_ROUNDS and VX_JOURNAL_CRASH_SEED
// run it longer or replay one seed.
TEST_F(JournalTest, CommitsKilledAtARandomMomentAreWholeOrAbsent) {
  const char* roundsText = std::getenv("VX_JOURNAL_CRASH_ROUNDS");
  const char* seedText = std::getenv("VX_JOURNAL_CRASH_SEED");
  const int rounds = roundsText && *roundsText ? std::atoi(roundsText) : 20;
  const unsigned seed = seedText && *seedText ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10))
                                              : std::random_device{}();
  std::printf("crash test: %d rounds, seed %u\n", rounds, seed);
  constexpr Integer PageCount = 8;
  constexpr Integer MaxBatches = 40;
  const AnsiString path = Path();
  std::mt19937 random(seed);
  // Batch b changes a few pages, allocates a page for its marker and frees
  // the marker page of batch b - 1; page 0 of the set names the marker.
  auto batchPages = [](unsigned roundSeed, Integer batch) {
    std::mt19937 r(roundSeed * 7919u + static_cast<unsigned>(batch));
    std::vector<Integer> indexes{0};
    for (Integer i = 1; i < PageCount; ++i)
      if (r() % 3 == 0) indexes.push_back(i);
    return indexes;
  };
  int interrupted = 0;  // rounds killed inside a unit
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE(round);
    const unsigned roundSeed = random();
    std::filesystem::remove(JournalPath(path).c_str());
    const std::vector<Integer> pages = CreateWithPages(path, PageCount);
    StopCacheManagerThread();
    TChildProcess child([&](TChildProcess& self) {
      // Slow writes widen the moments between the writes of one commit, so
      // that the kill lands inside commits often.
      SetFileFaultHookForTesting([](TFileOperation Operation, THandle) -> Cardinal {
        if (Operation == TFileOperation::Write) std::this_thread::sleep_for(std::chrono::microseconds(300));
        return 0;
      });
      auto m = Open(path);
      TZDRTableCache cache(m.get(), nullptr);
      Integer marker = -1;
      for (Integer batch = 1; batch <= MaxBatches; ++batch) {
        const std::vector<Integer> indexes = batchPages(roundSeed, batch);
        Change(cache, pages, indexes, batch);
        TZDRPage* page = cache.AllocNewPage(JournalSessionID, JournalRowStateType, 1, false);
        Fill(page->GetData(), page->GetDataSize(), batch, 1000);
        const Integer newMarker = page->PageNo;
        cache.ReleasePage(page);
        TZDRPage* head = cache.GetPage(JournalSessionID, pages[0], JournalRowStateType, 1, true, true);
        // The head page names the marker in its last four bytes' place of
        // the pattern: stored beside the pattern at a fixed offset.
        Fill(head->GetData(), head->GetDataSize(), batch, 0);
        std::memcpy(head->GetData() + 4, &newMarker, 4);
        cache.ReleasePage(head);
        if (marker >= 0) cache.FreePage(JournalSessionID, marker, JournalRowStateType, 1);
        cache.CommitChanges(1, 0, 0);
        marker = newMarker;
        if (!self.Send('s')) return 1;
      }
      return 0;
    });
    // Kill after a few reported batches and a random fraction of the next.
    const int wait = static_cast<int>(random() % 4);
    int reported = 0;
    while (reported < wait && child.Receive() == 's') ++reported;
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
    child.Kill();
    while (child.Receive() == 's') ++reported;
    if (Exists(JournalPath(path)) && std::filesystem::file_size(JournalPath(path).c_str()) > 0) ++interrupted;

    auto m = Open(path);
    // The head page tells which batch the file holds: the last reported
    // one, or the one in flight.
    TZDRPage head(m.get(), nullptr);
    head.PageNo = pages[0];
    m->ReadPage(&head);
    Cardinal u = 0;
    for (int i = 3; i >= 0; --i) u = (u << 8) | head.GetData()[i];
    const auto batch = static_cast<Integer>(u);
    ASSERT_TRUE(batch == reported || batch == reported + 1) << "batch " << batch << ", reported " << reported;
    // Every page holds the last batch up to that one that changed it.
    for (Integer i = 1; i < PageCount; ++i) {
      Integer expected = 0;
      for (Integer b = 1; b <= batch; ++b) {
        const std::vector<Integer> indexes = batchPages(roundSeed, b);
        if (std::find(indexes.begin(), indexes.end(), i) != indexes.end()) expected = b;
      }
      EXPECT_EQ(StoredBatch(*m, pages[i], i), expected) << "page index " << i;
    }
    if (batch > 0) {
      Integer marker = -1;
      std::memcpy(&marker, head.GetData() + 4, 4);
      ASSERT_GE(marker, 3);
      EXPECT_EQ(StoredBatch(*m, marker, 1000), batch);
      // The maps agree: neither the marker nor the set is handed out again.
      for (int k = 0; k < 3; ++k) {
        const Integer next = m->GetNewPageNo();
        EXPECT_NE(next, marker);
        EXPECT_EQ(std::find(pages.begin(), pages.end(), next), pages.end());
      }
    }
    m->CloseDatabaseFile();
  }
  std::printf("crash test: %d of %d rounds were killed inside a unit of writes\n", interrupted, rounds);
}

}  // namespace

namespace {

// Old bytes of random stretches, zero or not, protected in pieces of random
// sizes (kept in memory only or journaled, compared with the new bytes or
// not), then overwritten; each unit commits, is undone, or is cut as by a
// crash and put back from the journal at the next open. The journal keeps
// its read buffers from piece to piece and unit to unit, within a bound
// small enough here to be passed again and again: a buffer taken again must
// never bring an earlier piece's bytes into an image. The file is kept
// sparse, as a grown database file is: the pages of zeros nobody wrote are
// holes, whose images the journal takes without a read.
// Bytes that differ from byte to byte and from call to call.
void Noise(std::string& Into, Integer At, Integer Length, Cardinal Seed) {
  for (Integer i = 0; i < Length; ++i) {
    Seed = Seed * 1664525u + 1013904223u;
    Into[static_cast<size_t>(At + i)] = static_cast<char>((Seed >> 24) | 1);
  }
}

TEST_F(JournalTest, RandomPiecesOverZerosAndDataPutBackWhatTheFileHeld) {
  const char* seedText = std::getenv("VX_JOURNAL_PIECES_SEED");
  const unsigned seed = seedText ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : 20261220u;
  const char* roundsText = std::getenv("VX_JOURNAL_PIECES_ROUNDS");
  const Integer rounds = roundsText ? std::atoi(roundsText) : 24;
  SetJournalReadBuffersLimitForTesting(size_t(160) << 10);
  const TZDRScopeExit limit([]() noexcept { SetJournalReadBuffersLimitForTesting(0); });
  std::mt19937 random(seed);
  auto pick = [&](Integer n) { return static_cast<Integer>(random() % static_cast<unsigned>(n)); };
  constexpr Integer Size = 192 << 10;
  constexpr Integer PageSize = 4096;
  // Stretches of zeros and of data, some many pages long.
  std::string committed(static_cast<size_t>(Size), '\0');
  for (Integer at = 0; at < Size;) {
    const Integer length = std::min(Size - at, 1 + pick(pick(4) == 0 ? 64 << 10 : 6000));
    if (pick(2) == 0)
      Noise(committed, at, length, random());
    at += length;
  }
  const AnsiString path = Path("pieces.zdb");
  auto overwrite = [](const AnsiString& Name, const std::string& Bytes) {
    std::FILE* f = std::fopen(Name.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(Bytes.data(), 1, Bytes.size(), f), Bytes.size());
    std::fclose(f);
  };
  overwrite(path, "");
  TZDRDatabaseFile file;
  Byte access = 1;
  Byte share = 1;
  file.OpenFile(path, u"", false, access, share);
  ASSERT_EQ(access, 1);
  // The file as a grown one is: its zero pages never written are holes,
  // which the journal knows for zeros without reading them.
  auto putBackSparse = [&](const std::string& Bytes) {
    file.SetSize(0);
    file.SetSize(static_cast<Int64>(Bytes.size()));
    for (size_t at = 0; at < Bytes.size(); at += PageSize) {
      const size_t length = std::min(Bytes.size() - at, size_t(PageSize));
      const auto page = Bytes.begin() + static_cast<std::ptrdiff_t>(at);
      if (std::any_of(page, page + static_cast<std::ptrdiff_t>(length), [](char c) { return c != '\0'; }))
        file.WriteBuffer(Bytes.data() + at, 50107, true, static_cast<Int64>(at), static_cast<Integer>(length));
    }
  };
  putBackSparse(committed);
  const bool holesKnown = [&] {
    file.SetSize(Size + 2 * PageSize);
    const bool known = file.HoldsNoData(Size, 2 * PageSize);
    file.SetSize(Size);
    return known;
  }();
  Integer holesProtected = 0;
  TZDRRollbackJournal journal(file);
  journal.Open(true, true);
  for (Integer round = 0; round < rounds; ++round) {
    SCOPED_TRACE(testing::Message() << "seed " << seed << " round " << round);
    const Integer ending = pick(3);  // 0 commit, 1 undo, 2 crash
    // Now and then the file grows ahead of the unit, as the engine grows it
    // for the pages to come.
    if (pick(4) == 0) {
      committed.resize(committed.size() + static_cast<size_t>(1 + pick(16 << 10)), '\0');
      file.SetSize(static_cast<Int64>(committed.size()));
    }
    std::string model = committed;
    journal.Begin(1000);
    const Integer steps = 1 + pick(10);
    for (Integer step = 0; step < steps; ++step) {
      const auto size = static_cast<Integer>(model.size());
      // Now and then the write grows the file.
      const Integer position = pick(8) == 0 ? size - pick(std::min(size, 5000)) : pick(size);
      const Integer count = 1 + pick(pick(3) == 0 ? 48 << 10 : 9000);
      // The new bytes: the old ones with a few changed, zeros or noise.
      std::string bytes = model.substr(static_cast<size_t>(position), static_cast<size_t>(count));
      bytes.resize(static_cast<size_t>(count), '\0');
      switch (pick(3)) {
        case 0:
          for (Integer k = pick(6); k >= 0; --k) bytes[static_cast<size_t>(pick(count))] = static_cast<char>(random());
          break;
        case 1:
          std::fill(bytes.begin(), bytes.end(), '\0');
          break;
        default:
          Noise(bytes, 0, count, random());
      }
      // A unit cut by a crash puts back only what was journaled.
      const bool durable = ending == 2 || pick(3) != 0;
      std::vector<const Byte*> pages;
      if (pick(2) == 0)
        for (Integer k = 0; k * PageSize < count; ++k)
          pages.push_back(reinterpret_cast<const Byte*>(bytes.data()) + k * PageSize);
      if (file.HoldsNoData(position, count)) ++holesProtected;
      journal.Protect(position, count, durable, pages.empty() ? nullptr : pages.data(), PageSize);
      journal.BeforeWrite();
      file.WriteBuffer(bytes.data(), 50107, true, position, count);
      if (position + count > size) model.resize(static_cast<size_t>(position + count));
      model.replace(static_cast<size_t>(position), static_cast<size_t>(count), bytes);
    }
    ASSERT_EQ(Content(path), model);
    if (ending == 0) {
      journal.Commit();
      committed = model;
    } else if (ending == 1) {
      journal.Rollback();
    } else {
      // What the disk holds at the crash: the file as written and the
      // journal as flushed. The live unit is undone and the journal closed,
      // and then both files are put back as they were at the crash.
      const std::string atCrash = Content(path);
      const std::string journalAtCrash = Content(JournalPath(path));
      journal.Rollback();
      journal.Close();
      putBackSparse(atCrash);
      overwrite(JournalPath(path), journalAtCrash);
      journal.Open(true, false);
      EXPECT_TRUE(journal.RecoverAtOpen(1000));
    }
    ASSERT_EQ(Content(path), committed);
    ASSERT_EQ(file.GetSize(), static_cast<Int64>(committed.size()));
  }
  journal.Close();
  file.CloseFile();
  if (holesKnown) EXPECT_GT(holesProtected, 0);
}

}  // namespace
