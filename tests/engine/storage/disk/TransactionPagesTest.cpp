// The pages a transaction takes from the file's free space: in batches, each
// made durable once, the spare numbers listed as pending and given back when
// the transactions end. A commit, a rollback, two connections interleaving
// their transactions, and a process that dies at any file operation of a
// large transaction (inside a joined write of adjacent pages too, and at a
// power loss before a batch's emptied journal reached the disk) all leave
// the file with every row it reported and no page used twice. Two
// connections that change one table in turn each see the other's last
// change, through the index as through a scan.
//
// VX_TXN_PAGES_SEED replays another seed; VX_TXN_PAGES_ROUNDS sizes the
// random and the crash tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/foundations/ZDRException.h"
#include "engine/storage/disk/DatabaseFile.h"
#include "engine/storage/page/Caches.h"
#include "engine/storage/table/Transaction.h"
#include "platform/win/Files.h"
#include "platform/win/Process.h"
#include "tests/engine/storage/disk/DiskTableDataTestSupport.h"

namespace disktable_test {
namespace {

constexpr Integer PagesIDField = 0, PagesDataField = 1;

unsigned SeedFromEnvironment(unsigned Default) {
  const char* text = std::getenv("VX_TXN_PAGES_SEED");
  return text && *text ? static_cast<unsigned>(std::strtoul(text, nullptr, 10)) : Default;
}
int RoundsFromEnvironment(int Default) {
  const char* text = std::getenv("VX_TXN_PAGES_ROUNDS");
  return text && *text ? std::max(1, std::atoi(text)) : Default;
}

// A value of ID: from a few bytes to several pages, so that rows take one
// block or a chain of them.
std::string ValueOf(Integer ID, Integer Size) {
  std::string bytes(static_cast<size_t>(Size), '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((ID * 131 + i * 7) % 251);
  return bytes;
}

using TRows = std::map<Integer, std::string>;

// One connection with its tables, each an ID and a BLOB with a unique index.
class TDocs : public TDiskConnection {
public:
  using TDiskConnection::TDiskConnection;

  void CreateTable(const char16_t* Name) {
    TZDRFieldDefs fields;
    AddFields(fields, {{u"ID", aftInteger}, {u"DATA", aftBLOB}});
    TZDRIndexDefs indexes;
    AddIndex(indexes, u"IX_ID", {u"ID"}, true);
    TZDRConstraintDefs constraints;
    TDiskTestCursor creator(S, Name);
    Db.GetTableData(creator)->CreateTable(&creator, &fields, &indexes, &constraints);
  }
  TDiskTestCursor& Open(const char16_t* Name) {
    Cursors.push_back(std::make_unique<TDiskTestCursor>(S, Name));
    Cursors.back()->Open(Db);
    return *Cursors.back();
  }

  void Begin() {
    S.Transaction = TZDROwned<TZDRTransaction>(new TZDRTransaction(&S, &Db), [](TZDRTransaction* T) { delete T; });
  }
  void Commit() {
    try {
      S.Transaction->Commit(false);
    } catch (...) {
      S.Transaction.reset();
      throw;
    }
    S.Transaction.reset();
  }
  void Rollback() {
    S.Transaction->Rollback();
    S.Transaction.reset();
  }

  static void Insert(TDiskTestCursor& C, Integer ID, const std::string& Value) {
    C.InitRecordBuffer(C.CurrentRecordBuffer, false);
    DiskTableDataTest::PutInt(C, PagesIDField, ID);
    DiskTableDataTest::PutBLOB(C, PagesDataField, Value);
    if (!C.Table().InsertRecord(C)) throw std::runtime_error("insert refused");
  }
  static void Place(TDiskTestCursor& C, Integer ID) {
    const std::map<Integer, TZDRRecordID> ids = Scan(C);
    const auto it = ids.find(ID);
    if (it == ids.end()) throw std::runtime_error("row to change is missing");
    C.CurrentRecordID = it->second;
    C.Bof = false;
    C.Eof = false;
    if (C.Table().GetRecord(C, grmCurrent) != 0) throw std::runtime_error("row to change cannot be read");
  }
  static void Delete(TDiskTestCursor& C, Integer ID) {
    Place(C, ID);
    if (!C.Table().DeleteRecord(C)) throw std::runtime_error("delete refused");
  }
  static void Update(TDiskTestCursor& C, Integer ID, const std::string& Value) {
    Place(C, ID);
    DiskTableDataTest::PutBLOB(C, PagesDataField, Value);
    if (!C.Table().UpdateRecord(C)) throw std::runtime_error("update refused");
  }
  static std::map<Integer, TZDRRecordID> Scan(TDiskTestCursor& C) {
    std::map<Integer, TZDRRecordID> ids;
    C.IndexID = -1;
    C.Bof = true;
    C.Eof = false;
    for (Byte s = C.Table().GetRecord(C, grmNext); s == 0; s = C.Table().GetRecord(C, grmNext))
      ids[DiskTableDataTest::GetInt(C, PagesIDField)] = C.CurrentRecordID;
    return ids;
  }
  // The rows through the index, each value read whole; the full scan must
  // find the same rows.
  static TRows Read(TDiskTestCursor& C) {
    TRows rows;
    C.IndexID = C.Table().GetIndexDefs()->GetIndexDef(0)->ObjectID;
    C.Bof = true;
    C.Eof = false;
    for (Byte s = C.Table().GetRecord(C, grmNext); s == 0; s = C.Table().GetRecord(C, grmNext))
      rows[DiskTableDataTest::GetInt(C, PagesIDField)] = DiskTableDataTest::ReadBLOB(C, PagesDataField);
    C.IndexID = -1;
    const std::map<Integer, TZDRRecordID> scanned = Scan(C);
    EXPECT_EQ(scanned.size(), rows.size()) << "the index and the full scan disagree";
    EXPECT_EQ(C.Table().GetTableRecordCount(), static_cast<Int64>(rows.size()));
    return rows;
  }

  TZDRDiskPageManager& Pages() { return *Db.GetDiskPageManager(); }
  Integer UsedPages() { return Pages().GetTotalPageCount() - Pages().GetFreePageCount(); }

  std::vector<std::unique_ptr<TDiskTestCursor>> Cursors;
};

class TransactionPagesTest : public DiskTest {
protected:
  void SetUp() override {
    DiskTest::SetUp();
    RegisterBTreeIndexFactory();
  }
  void TearDown() override {
    SetFileFaultHookForTesting(nullptr);
    DiskTest::TearDown();
  }

  // A new file with the tables and, in DOCS, Rows small rows.
  void Create(std::initializer_list<const char16_t*> Tables, Integer Rows = 0) {
    {
      TStorageTestSession s;
      PrepareTestSession(s, Path());
      TZDRDiskDatabaseData d;
      d.CreateDatabase(s);
    }
    TDocs docs(Path());
    for (const char16_t* name : Tables) docs.CreateTable(name);
    if (Rows == 0) return;
    TDiskTestCursor& c = docs.Open(u"DOCS");
    docs.Begin();
    for (Integer id = 1; id <= Rows; ++id) TDocs::Insert(c, id, ValueOf(id, 50 + id % 7));
    docs.Commit();
  }

  // A new file whose DOCS holds the rows 1 to Count, row ID holding
  // Value(ID), in one transaction; answers those rows.
  TRows CreateWithRows(Integer Count, const std::function<std::string(Integer)>& Value) {
    Create({u"DOCS"});
    TDocs docs(Path());
    TDiskTestCursor& c = docs.Open(u"DOCS");
    TRows rows;
    docs.Begin();
    for (Integer id = 1; id <= Count; ++id) {
      TDocs::Insert(c, id, Value(id));
      rows[id] = Value(id);
    }
    docs.Commit();
    return rows;
  }

  // From the file as Start holds it, a child runs Work on DOCS and dies just
  // before its Point-th file operation, counted from the open of the file
  // (FromOpen) or from when Work begins; the child's status must be 3 (it
  // died) or 0 (it finished).
  void RunChildDyingAt(const std::string& Start, Integer Point, bool FromOpen,
                       const std::function<void(TDocs&, TDiskTestCursor&)>& Work) {
    RemoveJournals();
    Put(Path(), Start);
    StopCacheManagerThread();
    const AnsiString path = Path();
    TChildProcess child([&](TChildProcess&) {
      Integer seen = 0;
      const auto arm = [&] {
        SetFileFaultHookForTesting([&](TFileOperation, THandle) -> Cardinal {
          if (++seen == Point) std::_Exit(3);
          return 0;
        });
      };
      if (FromOpen) arm();
      try {
        TDocs docs(path);
        TDiskTestCursor& c = docs.Open(u"DOCS");
        if (!FromOpen) arm();
        Work(docs, c);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "transaction pages crash child: %s\n", e.what());
        return 2;
      }
      return 0;
    });
    const int status = child.Wait();
    ASSERT_TRUE(status == 3 || status == 0) << "the child failed with " << status;
  }

  // After a child died: the file holds the rows Before or After, uses the
  // pages of those rows and at most Slack more, and a transaction adding
  // Rows rows of Size bytes from FirstID on overwrites nothing in use.
  // Answers whether it holds After.
  bool CheckAfterCrash(const TRows& Before, const TRows& After, Integer UsedBefore, Integer UsedAfter,
                       Integer Slack, Integer FirstID, Integer Rows, Integer Size) {
    TDocs docs(Path());
    TDiskTestCursor& c = docs.Open(u"DOCS");
    const TRows found = TDocs::Read(c);
    const bool committed = found == After;
    EXPECT_TRUE(committed || found == Before) << "the file holds neither the rows before nor after";
    if (!committed && found != Before) return false;
    const Integer used = docs.UsedPages();
    const Integer expectedUsed = committed ? UsedAfter : UsedBefore;
    EXPECT_GE(used, expectedUsed) << "a page in use was given back";
    EXPECT_LE(used, expectedUsed + Slack) << "more than one batch was lost";
    // Pages that are free now are taken again: a page still in use that the
    // maps call free would be overwritten, and the old rows would change.
    docs.Begin();
    TRows expected = found;
    for (Integer id = FirstID; id < FirstID + Rows; ++id) {
      TDocs::Insert(c, id, ValueOf(id, Size));
      expected[id] = ValueOf(id, Size);
    }
    docs.Commit();
    EXPECT_TRUE(TDocs::Read(c) == expected);
    return committed;
  }

  // The most pages a crash may leave taken but unused after a transaction
  // that took Taken: the batch it took last (its pending-page entries may
  // not have reached the disk), and a little more for the maps.
  static Integer OneBatch(Integer Taken) { return ReserveBatchSize(Taken, 0, 4096) + 16; }

  // Files beside the database that a crashed process leaves.
  void RemoveJournals() {
    const std::filesystem::path base(Path().c_str());
    for (const auto& entry : std::filesystem::directory_iterator(base.parent_path()))
      if (entry.path().filename().string().rfind(base.filename().string() + ".journal", 0) == 0)
        std::filesystem::remove(entry.path());
  }
};

// A transaction that needs many pages takes them in a few durable batches:
// a handful of flushes where one page at a time would cost two or more each.
// While it runs, its spare numbers are pending pages; when it ends, by
// commit or by rollback, none is spare or pending any more, the file uses
// exactly the pages its rows need, and it reads back the same after
// reopening.
TEST_F(TransactionPagesTest, ALargeTransactionTakesItsPagesInBatchesAndGivesBackTheRest) {
  constexpr Integer Rows = 60;
  constexpr Integer ValueSize = 9000;  // three pages and more a row
  for (const bool commit : {true, false}) {
    SCOPED_TRACE(commit ? "commit" : "rollback");
    Create({u"DOCS"}, 5);
    TRows expected;
    for (Integer id = 1; id <= 5; ++id) expected[id] = ValueOf(id, 50 + id % 7);
    Integer usedBefore = 0;
    Integer usedAfter = 0;
    {
      TDocs docs(Path());
      TDiskTestCursor& c = docs.Open(u"DOCS");
      usedBefore = docs.UsedPages();
      Integer flushes = 0;
      SetFileFaultHookForTesting([&](TFileOperation Operation, THandle) -> Cardinal {
        if (Operation == TFileOperation::Flush) ++flushes;
        return 0;
      });
      docs.Begin();
      for (Integer id = 100; id < 100 + Rows; ++id) TDocs::Insert(c, id, ValueOf(id, ValueSize));
      SetFileFaultHookForTesting(nullptr);
      const Integer taken = docs.UsedPages() - usedBefore;
      EXPECT_GE(taken, Rows * 3) << "each row takes pages";
      EXPECT_LT(flushes, taken / 4) << "pages taken one durable unit at a time";
      const std::vector<Integer> spare = docs.Pages().SparePageNos();
      const std::vector<Integer> pending = docs.Pages().PendingPageNos();
      for (Integer pageNo : spare)
        EXPECT_TRUE(std::binary_search(pending.begin(), pending.end(), pageNo))
            << "spare page " << pageNo << " is not pending";
      if (commit) {
        docs.Commit();
        for (Integer id = 100; id < 100 + Rows; ++id) expected[id] = ValueOf(id, ValueSize);
      } else {
        docs.Rollback();
      }
      EXPECT_TRUE(docs.Pages().SparePageNos().empty());
      EXPECT_TRUE(docs.Pages().PendingPageNos().empty());
      usedAfter = docs.UsedPages();
      if (!commit) {
        EXPECT_EQ(usedAfter, usedBefore) << "the rollback gives every page back";
      }
      EXPECT_TRUE(TDocs::Read(c) == expected);
    }
    TDocs docs(Path());
    TDiskTestCursor& c = docs.Open(u"DOCS");
    EXPECT_EQ(docs.UsedPages(), usedAfter);
    EXPECT_TRUE(TDocs::Read(c) == expected);
    EXPECT_TRUE(Faults.empty()) << Faults.front();
  }
}

// A bulk load grows the file in few steps, each one unit of two flushes
// (the journal's batch of the old maps, then the file): the batches grow
// fourfold while the transaction is small, then sixteenfold, so that the
// last growth of some 600 pages is many times the one before it (growing
// fourfold all along took five units). What is left over goes back
// at the commit, and the file holds exactly the pages the rows use, then
// and after reopening.
TEST_F(TransactionPagesTest, ABulkLoadGrowsTheFileInFewStepsOfTwoFlushesEach) {
  constexpr Integer Rows = 200;
  constexpr Integer ValueSize = 9000;  // three pages and more a row
  Create({u"DOCS"}, 5);
  TRows expected;
  for (Integer id = 1; id <= 5; ++id) expected[id] = ValueOf(id, 50 + id % 7);
  Integer usedAfter = 0;
  {
    TDocs docs(Path());
    TDiskTestCursor& c = docs.Open(u"DOCS");
    const Integer usedBefore = docs.UsedPages();
    const THandle file = docs.Pages().GetDatabaseFile().Handle();
    Integer flushes = 0;
    Integer growths = 0;
    Int64 size = 0;
    ASSERT_TRUE(GetFileSizeEx(file, size));
    std::vector<Int64> sizes{size};
    SetFileFaultHookForTesting([&](TFileOperation Operation, THandle Handle) -> Cardinal {
      if (Operation == TFileOperation::Flush) {
        ++flushes;
        // The size a growth set, read at the flush that ends its unit.
        Int64 now = 0;
        if (Handle == file && GetFileSizeEx(file, now) && now != sizes.back()) sizes.push_back(now);
      }
      if (Operation == TFileOperation::SetEnd && Handle == file) ++growths;
      return 0;
    });
    docs.Begin();
    for (Integer id = 100; id < 100 + Rows; ++id) {
      TDocs::Insert(c, id, ValueOf(id, ValueSize));
      expected[id] = ValueOf(id, ValueSize);
    }
    SetFileFaultHookForTesting(nullptr);
    // The pages the rows took, the spare ones not counted.
    const Integer spare = static_cast<Integer>(docs.Pages().SparePageNos().size());
    const Integer taken = docs.UsedPages() - usedBefore - spare;
    ASSERT_GE(taken, Rows * 3) << "each row takes pages";
    ASSERT_GT(taken, 4 + 16 + 16 * 20) << "the rows need a fourth batch";
    ASSERT_LT(taken, 4 + 16 + 16 * 20 + 16 * 340) << "the rows fit the first four batches";
    // A first batch of a few pages (taken from free pages inside the file,
    // or a growth of its own), then three that grow with what was taken.
    EXPECT_GE(growths, 3);
    EXPECT_LE(growths, 4);
    EXPECT_LE(flushes, 8) << "each batch is one unit of two flushes";
    ASSERT_EQ(sizes.size(), static_cast<size_t>(growths) + 1);
    const Int64 last = sizes[sizes.size() - 1] - sizes[sizes.size() - 2];
    const Int64 before = sizes[sizes.size() - 2] - sizes[sizes.size() - 3];
    EXPECT_GE(last, 12 * before) << "the last growth is not many times the one before it";
    // The spare pages are fewer than the rule's factor times those used.
    EXPECT_LT(spare, 16 * taken);
    docs.Commit();
    EXPECT_TRUE(docs.Pages().SparePageNos().empty());
    EXPECT_TRUE(docs.Pages().PendingPageNos().empty());
    usedAfter = docs.UsedPages();
    EXPECT_EQ(docs.Pages().GetTotalPageCount() - usedAfter, docs.Pages().GetFreePageCount());
    EXPECT_LE(usedAfter - usedBefore, taken + 4) << "what was left over went back";
    EXPECT_TRUE(TDocs::Read(c) == expected);
  }
  TDocs docs(Path());
  TDiskTestCursor& c = docs.Open(u"DOCS");
  EXPECT_EQ(docs.UsedPages(), usedAfter);
  EXPECT_TRUE(TDocs::Read(c) == expected);
  EXPECT_TRUE(Faults.empty()) << Faults.front();
}

// A commit makes its journal durable once, whatever it writes: the old
// images of the table's pages, of its stamp, of the maps and counters that
// giving back the spare pages changes, all in one batch; then the file, the
// pending pages and the emptied journal. Five flushes for a commit of rows of
// any size, with or without spare pages to give back.
TEST_F(TransactionPagesTest, ACommitFlushesItsJournalOnce) {
  struct TCase {
    Integer Rows;
    Integer ValueSize;
  } cases[] = {{1, 40}, {1, 9000}, {10, 300}, {40, 5000}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Rows * 100000 + c.ValueSize);
    Create({u"DOCS"}, 3);
    TDocs docs(Path());
    TDiskTestCursor& t = docs.Open(u"DOCS");
    docs.Begin();
    TRows expected;
    for (Integer id = 1; id <= 3; ++id) expected[id] = ValueOf(id, 50 + id % 7);
    for (Integer id = 100; id < 100 + c.Rows; ++id) {
      TDocs::Insert(t, id, ValueOf(id, c.ValueSize));
      expected[id] = ValueOf(id, c.ValueSize);
    }
    Integer flushes = 0;
    SetFileFaultHookForTesting([&](TFileOperation Operation, THandle) -> Cardinal {
      if (Operation == TFileOperation::Flush) ++flushes;
      return 0;
    });
    docs.Commit();
    SetFileFaultHookForTesting(nullptr);
    // The journal's one batch, the file, the pending-page list, the emptied
    // journal.
    EXPECT_LE(flushes, 4);
    EXPECT_TRUE(docs.Pages().SparePageNos().empty());
    EXPECT_TRUE(TDocs::Read(t) == expected);
  }
}

// A transaction that needs one page takes a first batch of a few (one unit
// for them) and keeps exactly the one it used: the others go back with its
// commit. A transaction without tables leaves nothing behind.
TEST_F(TransactionPagesTest, ASmallTransactionKeepsOnlyWhatItNeeds) {
  Create({u"DOCS"}, 3);
  TDocs docs(Path());
  TDiskTestCursor& c = docs.Open(u"DOCS");
  docs.Begin();
  docs.Rollback();
  EXPECT_TRUE(docs.Pages().SparePageNos().empty());
  const Integer before = docs.UsedPages();
  docs.Begin();
  TDocs::Insert(c, 10, ValueOf(10, 5000));  // one page more than a small row
  EXPECT_LE(docs.Pages().SparePageNos().size(), 4u);
  docs.Commit();
  EXPECT_TRUE(docs.Pages().SparePageNos().empty());
  const Integer after = docs.UsedPages();
  EXPECT_GT(after, before);
  EXPECT_LE(after - before, 3);
  EXPECT_TRUE(docs.Pages().PendingPageNos().empty());
}

// Two connections to one file, each with its own page manager as two
// processes would have, run transactions on their own tables that
// interleave at random: inserts of values of every size, deletes, commits and
// rollbacks, against a model. Batches taken by one must never be handed out
// by the other: every row reads back whole in both connections and after
// reopening, and once all transactions are over no page is spare or pending.
TEST_F(TransactionPagesTest, InterleavedTransactionsOfTwoConnectionsNeverShareAPage) {
  const unsigned seed = SeedFromEnvironment(20261217);
  const int rounds = RoundsFromEnvironment(40);
  std::printf("transaction pages: seed %u, %d rounds\n", seed, rounds);
  std::mt19937 random(seed);
  Create({u"DOCS", u"NOTES"});
  const char16_t* const names[2] = {u"DOCS", u"NOTES"};
  TRows committed[2];
  TRows working[2];
  {
    TDocs a(Path());
    TDocs b(Path());
    TDocs* sides[2] = {&a, &b};
    TDiskTestCursor* own[2] = {&a.Open(names[0]), &b.Open(names[1])};
    bool open[2] = {false, false};
    Integer nextID = 1;
    for (int step = 0; step < rounds * 6; ++step) {
      SCOPED_TRACE(step);
      const int side = static_cast<int>(random() % 2);
      TDocs& docs = *sides[side];
      TRows& rows = working[side];
      const unsigned action = random() % 10;
      if (!open[side]) {
        docs.Begin();
        open[side] = true;
        rows = committed[side];
      }
      if (action < 5 || rows.empty()) {
        const Integer count = 1 + static_cast<Integer>(random() % 6);
        for (Integer i = 0; i < count; ++i) {
          const Integer size = static_cast<Integer>(random() % 3 == 0 ? random() % 20000 : random() % 300);
          const Integer id = nextID++;
          TDocs::Insert(*own[side], id, ValueOf(id, size));
          rows[id] = ValueOf(id, size);
        }
      } else if (action < 7) {
        auto it = rows.begin();
        std::advance(it, static_cast<long>(random() % rows.size()));
        TDocs::Delete(*own[side], it->first);
        rows.erase(it);
      } else if (action < 9) {
        docs.Commit();
        open[side] = false;
        committed[side] = rows;
      } else {
        docs.Rollback();
        open[side] = false;
        rows = committed[side];
      }
    }
    for (int side = 0; side < 2; ++side)
      if (open[side]) {
        sides[side]->Commit();
        committed[side] = working[side];
      }
    for (int side = 0; side < 2; ++side) {
      SCOPED_TRACE(side);
      EXPECT_TRUE(sides[side]->Pages().SparePageNos().empty());
      EXPECT_TRUE(sides[side]->Pages().PendingPageNos().empty());
      EXPECT_TRUE(TDocs::Read(*own[side]) == committed[side]);
      // The other connection's table, as the other process sees it.
      EXPECT_TRUE(TDocs::Read(sides[side]->Open(names[1 - side])) == committed[1 - side]);
    }
  }
  TDocs docs(Path());
  for (int side = 0; side < 2; ++side) EXPECT_TRUE(TDocs::Read(docs.Open(names[side])) == committed[side]);
  EXPECT_TRUE(Faults.empty()) << Faults.front();
}

// A child runs a large transaction and dies just before one of its file
// operations, chosen at random over the whole transaction (the batches, the
// row changes and the commit). The file opens, holds the rows from before
// or, once the commit was durable, those of the transaction too; the pages
// the child held are back (at most one batch lost to the moment between a
// batch's commit and its listing as pending) and a transaction that takes
// many pages afterwards overwrites nothing that is in use.
TEST_F(TransactionPagesTest, AProcessDyingAtAnyFileOperationOfALargeTransactionLeavesAConsistentFile) {
  const unsigned seed = SeedFromEnvironment(20261217);
  const int rounds = RoundsFromEnvironment(14);
  std::printf("transaction pages crash test: seed %u, %d rounds\n", seed, rounds);
  std::mt19937 random(seed);
  constexpr Integer Rows = 24;
  constexpr Integer Setup = 6;
  Create({u"DOCS"}, Setup);
  TRows before;
  for (Integer id = 1; id <= Setup; ++id) before[id] = ValueOf(id, 50 + id % 7);
  TRows after = before;
  for (Integer id = 100; id < 100 + Rows; ++id) after[id] = ValueOf(id, 4000 + id * 37);
  const auto runTransaction = [&](TDocs& Docs, TDiskTestCursor& C) {
    Docs.Begin();
    for (Integer id = 100; id < 100 + Rows; ++id) TDocs::Insert(C, id, ValueOf(id, 4000 + id * 37));
    Docs.Commit();
  };
  const std::string start = Content(Path());

  // The file operations of the whole transaction, and the pages the file
  // uses before and after it.
  Integer operations = 0;
  Integer usedBefore = 0;
  Integer usedAfter = 0;
  {
    TDocs docs(Path());
    TDiskTestCursor& c = docs.Open(u"DOCS");
    usedBefore = docs.UsedPages();
    SetFileFaultHookForTesting([&](TFileOperation, THandle) -> Cardinal {
      ++operations;
      return 0;
    });
    runTransaction(docs, c);
    SetFileFaultHookForTesting(nullptr);
    usedAfter = docs.UsedPages();
  }
  ASSERT_GT(operations, 10);

  std::vector<Integer> points;
  for (int round = 0; round < rounds; ++round) points.push_back(1 + static_cast<Integer>(random() % operations));
  // The very first and last operations too, and none (the child commits).
  points.push_back(1);
  points.push_back(operations);
  points.push_back(operations + 1);
  int present = 0;
  for (const Integer point : points) {
    SCOPED_TRACE(point);
    RunChildDyingAt(start, point, true, runTransaction);
    if (HasFatalFailure()) return;
    if (CheckAfterCrash(before, after, usedBefore, usedAfter, 256, 1000, Rows, 6000)) ++present;
  }
  std::printf("transaction pages crash test: the transaction present after %d of %zu crash points\n", present,
              points.size());
  EXPECT_TRUE(Faults.empty()) << Faults.front();
}

// A transaction that deletes, updates and inserts rows writes three kinds of
// pages at its commit: pages that were in use (their old images journaled),
// pages its deletes freed and its inserts took again, and new pages from its
// batches (pending: their old bytes are never journaled). A child dies
// before every file operation of the commit, and before random ones of the
// batches and row changes before it (fixed seed). Each time the file opens
// with the rows from before or those after, whole; the pages in use are
// those rows' give or take the spare ones one batch can lose, and a large
// transaction afterwards overwrites nothing in use.
TEST_F(TransactionPagesTest, AProcessDyingAtEveryFileOperationOfAMixedCommitLeavesTheRowsBeforeOrAfter) {
  const unsigned seed = SeedFromEnvironment(20261218);
  const int rounds = RoundsFromEnvironment(4);
  std::printf("mixed commit crash test: seed %u, %d random points before the commit\n", seed, rounds);
  std::mt19937 random(seed);
  constexpr Integer Setup = 12;
  const auto setupValue = [](Integer ID) { return ValueOf(ID, 3000 + ID * 211); };
  const TRows before = CreateWithRows(Setup, setupValue);
  TRows after = before;
  for (Integer id : {2, 5, 9}) after.erase(id);
  for (Integer id : {3, 7, 11}) after[id] = ValueOf(id + 500, 9000);
  for (Integer id = 100; id < 108; ++id) after[id] = ValueOf(id, 2000 + id * 97);
  // Deletes first, so that the inserts take the freed pages again.
  const auto runTransaction = [&](TDocs& Docs, TDiskTestCursor& C, const std::function<void()>& BeforeCommit) {
    Docs.Begin();
    for (Integer id : {2, 5, 9}) TDocs::Delete(C, id);
    for (Integer id : {3, 7, 11}) TDocs::Update(C, id, ValueOf(id + 500, 9000));
    for (Integer id = 100; id < 108; ++id) TDocs::Insert(C, id, ValueOf(id, 2000 + id * 97));
    BeforeCommit();
    Docs.Commit();
  };
  const std::string start = Content(Path());

  Integer operations = 0;
  Integer commitStart = 0;
  Integer usedBefore = 0;
  Integer usedAfter = 0;
  std::vector<TFileOperation> kinds;
  {
    TDocs docs(Path());
    TDiskTestCursor& c = docs.Open(u"DOCS");
    usedBefore = docs.UsedPages();
    SetFileFaultHookForTesting([&](TFileOperation Operation, THandle) -> Cardinal {
      ++operations;
      kinds.push_back(Operation);
      return 0;
    });
    runTransaction(docs, c, [&] { commitStart = operations; });
    SetFileFaultHookForTesting(nullptr);
    usedAfter = docs.UsedPages();
    ASSERT_TRUE(TDocs::Read(c) == after);
  }
  ASSERT_GT(operations - commitStart, 4);
  const Integer taken = std::max<Integer>(usedAfter - usedBefore, 1);

  // Every flush of the commit and the operation after each (the writes a
  // flush orders), the commit's first and last, random ones of the rest of
  // the commit and before it, and none. VX_TXN_PAGES_ROUNDS above 100 takes
  // every operation of the commit.
  std::set<Integer> chosen{commitStart + 1, operations, operations + 1};
  for (Integer point = commitStart + 1; point <= operations; ++point)
    if (rounds > 100 || kinds[static_cast<size_t>(point - 1)] == TFileOperation::Flush) {
      chosen.insert(point);
      chosen.insert(std::min(point + 1, operations));
    }
  for (int round = 0; round < rounds; ++round) {
    chosen.insert(commitStart + 1 + static_cast<Integer>(random() % (operations - commitStart)));
    if (commitStart > 0) chosen.insert(1 + static_cast<Integer>(random() % commitStart));
  }
  const std::vector<Integer> points(chosen.begin(), chosen.end());
  std::printf("mixed commit crash test: %zu points, %d operations in the commit\n", points.size(),
              operations - commitStart);
  int present = 0;
  for (const Integer point : points) {
    SCOPED_TRACE(point);
    RunChildDyingAt(start, point, false, [&](TDocs& Docs, TDiskTestCursor& C) { runTransaction(Docs, C, [] {}); });
    if (HasFatalFailure()) return;
    // One batch is at most four times the pages taken before it, or 16.
    const bool committed = CheckAfterCrash(before, after, usedBefore, usedAfter, OneBatch(taken), 1000, 12, 7000);
    if (point > operations) {
      EXPECT_TRUE(committed) << "the child that did not die committed";
    }
    if (committed) ++present;
  }
  std::printf("mixed commit crash test: the transaction present after %d of %zu points\n", present, points.size());
  EXPECT_TRUE(Faults.empty()) << Faults.front();
}

// Two connections, as two processes would have, change one table in turn:
// inserts, updates and deletes, alone or a few in a transaction, committed
// or rolled back. After every change the other connection reads the table
// through its index (whose pages it keeps cached between operations) and by
// a full scan, and must find exactly the model: the table's stamp is read
// once per operation, and every new operation sees a change the other
// process published.
TEST_F(TransactionPagesTest, EachConnectionSeesTheOtherConnectionsLastChange) {
  const unsigned seed = SeedFromEnvironment(20261217);
  const int rounds = RoundsFromEnvironment(30);
  std::printf("shared table changes: seed %u, %d rounds\n", seed, rounds);
  std::mt19937 random(seed);
  Create({u"DOCS"}, 4);
  TRows model;
  for (Integer id = 1; id <= 4; ++id) model[id] = ValueOf(id, 50 + id % 7);
  TDocs a(Path());
  TDocs b(Path());
  TDocs* sides[2] = {&a, &b};
  TDiskTestCursor* cursors[2] = {&a.Open(u"DOCS"), &b.Open(u"DOCS")};
  // Both have the table's pages cached before the first change.
  for (TDiskTestCursor* c : cursors) ASSERT_TRUE(TDocs::Read(*c) == model);
  Integer nextID = 100;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE(round);
    const int side = round % 2 == 0 ? static_cast<int>(random() % 2) : 1 - static_cast<int>(random() % 2);
    TDocs& docs = *sides[side];
    TDiskTestCursor& c = *cursors[side];
    const bool inTransaction = random() % 2 == 0;
    const bool rollback = inTransaction && random() % 4 == 0;
    TRows changed = model;
    if (inTransaction) docs.Begin();
    const int changes = inTransaction ? 1 + static_cast<int>(random() % 4) : 1;
    for (int i = 0; i < changes; ++i) {
      const unsigned kind = random() % 3;
      if (kind == 0 || changed.size() < 3) {
        // Enough rows to split index pages now and then.
        const Integer count = 1 + static_cast<Integer>(random() % 40);
        for (Integer k = 0; k < count; ++k) {
          const Integer id = nextID++;
          const std::string value = ValueOf(id, static_cast<Integer>(random() % 600));
          TDocs::Insert(c, id, value);
          changed[id] = value;
        }
      } else {
        auto it = changed.begin();
        std::advance(it, static_cast<long>(random() % changed.size()));
        if (kind == 1) {
          const std::string value = ValueOf(it->first + round, static_cast<Integer>(random() % 3000));
          TDocs::Update(c, it->first, value);
          it->second = value;
        } else {
          TDocs::Delete(c, it->first);
          changed.erase(it);
        }
      }
    }
    if (inTransaction) {
      if (rollback) {
        docs.Rollback();
        changed = model;
      } else {
        docs.Commit();
      }
    }
    model = changed;
    ASSERT_TRUE(TDocs::Read(*cursors[1 - side]) == model) << "the other connection misses the change";
    ASSERT_TRUE(TDocs::Read(c) == model) << "the changing connection reads its own change";
  }
}

// What a file operation's handle is, from the file's first bytes: the
// rollback journal starts with its signature, the database file (made here
// at offset 0) with the header's; an empty file is taken for the journal,
// which only ever makes the checks below stricter about what they skip.
enum class TOpenFile { Journal, Database, Other };
TOpenFile KindOfHandle(THandle Handle) {
  Int64 size = 0;
  if (!GetFileSizeEx(Handle, size)) return TOpenFile::Other;
  if (size == 0) return TOpenFile::Journal;
  char head[4] = {};
  Cardinal done = 0;
  if (!ReadFileAt(Handle, 0, head, sizeof head, done) || done != sizeof head) return TOpenFile::Other;
  if (std::memcmp(head, "ZDRJ", 4) == 0) return TOpenFile::Journal;
  if (std::memcmp(head, "ZDR5", 4) == 0) return TOpenFile::Database;
  return TOpenFile::Other;
}

// Follows the file operations of a process for the journal emptied at the
// end of an allocation of pages without a flush of its own: from that
// emptying to the journal's next flush only the system's memory holds the
// cut, and a power loss would bring the emptied journal back.
struct TUnflushedEmptying {
  std::string JournalPath;
  // The journal's bytes just before its last emptying.
  std::string Emptied;
  bool Cutting = false;
  bool Open = false;
  Integer Count = 0;
  Integer OperationsSince = 0;
  Integer DatabaseWritesInside = 0;

  // Notes Operation; answers whether it falls inside a window (before it
  // runs), counting from 1 for the first operation after the emptying.
  bool Note(TFileOperation Operation, THandle Handle) {
    const TOpenFile kind = KindOfHandle(Handle);
    if (Cutting) {
      Cutting = false;
      // A unit whose end is durable flushes the cut right away.
      if (!(Operation == TFileOperation::Flush && kind == TOpenFile::Journal)) {
        Open = true;
        ++Count;
        OperationsSince = 0;
      }
    }
    bool inside = false;
    if (Open) {
      ++OperationsSince;
      inside = true;
      if (Operation == TFileOperation::Write && kind == TOpenFile::Database) ++DatabaseWritesInside;
      if (Operation == TFileOperation::Flush && kind == TOpenFile::Journal) Open = false;
    }
    if (Operation == TFileOperation::SetEnd && kind == TOpenFile::Journal) {
      Int64 size = 0;
      if (GetFileSizeEx(Handle, size) && size > 0) {
        std::ifstream in(JournalPath, std::ios::binary);
        Emptied.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        Cutting = true;
      }
    }
    return inside;
  }
};

// The allocations of page numbers a transaction makes before its commit are
// units whose undo harms nothing: their ends flush the database file but
// leave the emptied journal to reach the disk with the next unit's first
// flush. That next unit must flush its journal before it writes anything of
// the database file, and a power loss in between, which brings the emptied
// journal back, must only undo that allocation: a child runs a transaction
// that takes pages in several batches and, at the first or third
// operation after each such emptying or at the journal flush that ends it,
// puts the emptied journal back and dies. The file then opens with the rows
// from before, no page given back twice or reported, and a large
// transaction overwrites nothing in use.
TEST_F(TransactionPagesTest, APowerLossBeforeAnAllocationsEndIsDurableOnlyUndoesThatAllocation) {
  const unsigned seed = SeedFromEnvironment(20261218);
  std::mt19937 random(seed);
  constexpr Integer Setup = 8;
  constexpr Integer Rows = 20;
  Create({u"DOCS"}, Setup);
  TRows before;
  for (Integer id = 1; id <= Setup; ++id) before[id] = ValueOf(id, 50 + id % 7);
  {
    // Free pages inside the file, behind a row that keeps them from the
    // end: the allocations take them before they add pages at the end.
    TDocs docs(Path());
    TDiskTestCursor& c = docs.Open(u"DOCS");
    docs.Begin();
    for (Integer id = 200; id < 206; ++id) TDocs::Insert(c, id, ValueOf(id, 9000));
    docs.Commit();
    docs.Begin();
    TDocs::Insert(c, 300, ValueOf(300, 9000));
    docs.Commit();
    docs.Begin();
    for (Integer id = 200; id < 206; ++id) TDocs::Delete(c, id);
    docs.Commit();
    before[300] = ValueOf(300, 9000);
  }
  std::vector<Integer> sizes;
  for (Integer i = 0; i < Rows; ++i) sizes.push_back(static_cast<Integer>(2000 + random() % 9000));
  TRows after = before;
  after.erase(3);
  after[5] = ValueOf(505, 7000);
  for (Integer i = 0; i < Rows; ++i) after[100 + i] = ValueOf(100 + i, sizes[static_cast<size_t>(i)]);
  const auto runTransaction = [&](TDocs& Docs, TDiskTestCursor& C) {
    Docs.Begin();
    TDocs::Delete(C, 3);
    TDocs::Update(C, 5, ValueOf(505, 7000));
    for (Integer i = 0; i < Rows; ++i) TDocs::Insert(C, 100 + i, ValueOf(100 + i, sizes[static_cast<size_t>(i)]));
    Docs.Commit();
  };
  const std::string start = Content(Path());
  const std::string journalPath = std::string(Path().c_str()) + ".journal";

  Integer emptyings = 0;
  Integer usedBefore = 0;
  Integer usedAfter = 0;
  {
    TDocs docs(Path());
    TDiskTestCursor& c = docs.Open(u"DOCS");
    usedBefore = docs.UsedPages();
    TUnflushedEmptying watch;
    watch.JournalPath = journalPath;
    SetFileFaultHookForTesting([&](TFileOperation Operation, THandle Handle) -> Cardinal {
      watch.Note(Operation, Handle);
      return 0;
    });
    runTransaction(docs, c);
    SetFileFaultHookForTesting(nullptr);
    usedAfter = docs.UsedPages();
    ASSERT_TRUE(TDocs::Read(c) == after);
    emptyings = watch.Count;
    EXPECT_EQ(watch.DatabaseWritesInside, 0) << "a unit wrote the database file before flushing its journal";
  }
  ASSERT_GE(emptyings, 2) << "the transaction's batches of pages end with their emptied journal not flushed";
  const Integer taken = std::max<Integer>(usedAfter - usedBefore, 1);

  for (Integer emptying = 1; emptying <= emptyings; ++emptying)
    for (const Integer delay : {1, 3, 1000}) {
      SCOPED_TRACE(emptying * 10000 + delay);
      RemoveJournals();
      Put(Path(), start);
      StopCacheManagerThread();
      const AnsiString path = Path();
      TChildProcess child([&](TChildProcess&) {
        TUnflushedEmptying watch;
        watch.JournalPath = journalPath;
        SetFileFaultHookForTesting([&](TFileOperation Operation, THandle Handle) -> Cardinal {
          const bool ending = Operation == TFileOperation::Flush && KindOfHandle(Handle) == TOpenFile::Journal;
          if (watch.Note(Operation, Handle) && watch.Count == emptying &&
              (watch.OperationsSince == delay || ending)) {
            // The power goes: of the journal, only what was flushed stays.
            std::ofstream out(journalPath, std::ios::binary | std::ios::trunc);
            out.write(watch.Emptied.data(), static_cast<std::streamsize>(watch.Emptied.size()));
            out.close();
            std::_Exit(3);
          }
          return 0;
        });
        try {
          TDocs docs(path);
          TDiskTestCursor& c = docs.Open(u"DOCS");
          runTransaction(docs, c);
        } catch (const std::exception& e) {
          std::fprintf(stderr, "power loss child: %s\n", e.what());
          return 2;
        }
        return 0;
      });
      ASSERT_EQ(child.Wait(), 3) << "the child did not reach the power loss";
      EXPECT_FALSE(CheckAfterCrash(before, after, usedBefore, usedAfter, OneBatch(taken), 1000, 12, 7000))
          << "the commit came after every allocation";
      if (HasFatalFailure()) return;
    }
  EXPECT_TRUE(Faults.empty()) << Faults.front();
}

// Pages that follow each other in the file reach it in one joined write, at
// a commit and in the free-space maps of every batch. A crash in the middle
// of such a write leaves its first bytes only: a child runs a transaction
// that deletes, updates and inserts rows and, at every joined write of it,
// writes just the first byte, a whole page, all but the last byte, or
// random counts (fixed seed), then dies; and once it dies just
// before the joined write and once just after it. Each time the file opens
// with the rows from before or those after, whole, the pages in use those
// rows' give or take one batch, and a large transaction afterwards
// overwrites nothing in use.
TEST_F(TransactionPagesTest, AProcessDyingInsideAJoinedWriteLeavesTheRowsBeforeOrAfter) {
  const unsigned seed = SeedFromEnvironment(20261218);
  std::mt19937 random(seed);
  constexpr Integer Setup = 10;
  const auto setupValue = [](Integer ID) { return ValueOf(ID, 1500 + ID * 311); };
  {
    Create({u"DOCS"});
    TDocs docs(Path());
    TDiskTestCursor& c = docs.Open(u"DOCS");
    docs.Begin();
    for (Integer id = 1; id <= Setup; ++id) TDocs::Insert(c, id, setupValue(id));
    docs.Commit();
  }
  TRows before;
  for (Integer id = 1; id <= Setup; ++id) before[id] = setupValue(id);
  TRows after = before;
  for (Integer id : {2, 6}) after.erase(id);
  for (Integer id : {4, 8}) after[id] = ValueOf(id + 700, 8000);
  for (Integer id = 100; id < 110; ++id) after[id] = ValueOf(id, 3000 + id * 53);
  const auto runTransaction = [&](TDocs& Docs, TDiskTestCursor& C) {
    Docs.Begin();
    for (Integer id : {2, 6}) TDocs::Delete(C, id);
    for (Integer id : {4, 8}) TDocs::Update(C, id, ValueOf(id + 700, 8000));
    for (Integer id = 100; id < 110; ++id) TDocs::Insert(C, id, ValueOf(id, 3000 + id * 53));
    Docs.Commit();
  };
  const std::string start = Content(Path());

  // The operation number and byte count of every joined write.
  std::vector<std::pair<Integer, Cardinal>> joined;
  Integer usedBefore = 0;
  Integer usedAfter = 0;
  Word pageSize = 0;
  {
    TDocs docs(Path());
    TDiskTestCursor& c = docs.Open(u"DOCS");
    usedBefore = docs.UsedPages();
    pageSize = docs.Pages().PageSize;
    Integer operations = 0;
    SetFileFaultHookForTesting([&](TFileOperation, THandle) -> Cardinal {
      ++operations;
      return 0;
    });
    SetTornWriteHookForTesting([&](THandle, Cardinal Count) -> Cardinal {
      joined.emplace_back(operations, Count);
      return Count;
    });
    runTransaction(docs, c);
    SetFileFaultHookForTesting(nullptr);
    SetTornWriteHookForTesting(nullptr);
    usedAfter = docs.UsedPages();
    ASSERT_TRUE(TDocs::Read(c) == after);
  }
  ASSERT_GE(joined.size(), 2u) << "the commit and the batches write adjacent pages at once";
  const Integer taken = std::max<Integer>(usedAfter - usedBefore, 1);

  // (operation, bytes written of it; 0 dies before it, and a count at
  // least the write's dies after it)
  // VX_TXN_PAGES_ROUNDS random counts a write (one here).
  const int randomCuts = RoundsFromEnvironment(1);
  std::vector<std::pair<Integer, Cardinal>> points;
  for (const auto& [operation, count] : joined) {
    std::vector<Cardinal> cuts{1, pageSize, count - 1};
    for (int i = 0; i < randomCuts; ++i) cuts.push_back(1 + static_cast<Cardinal>(random() % (count - 1)));
    for (const Cardinal cut : cuts)
      if (cut > 0 && cut < count) points.emplace_back(operation, cut);
    points.emplace_back(operation, 0);
    points.emplace_back(operation, count);
  }
  std::printf("joined write crash test: %zu joined writes, %zu crash points\n", joined.size(), points.size());
  int present = 0;
  for (const auto& chosen : points) {
    const Integer point = chosen.first;
    const Cardinal cut = chosen.second;
    SCOPED_TRACE(std::to_string(point) + ":" + std::to_string(cut));
    RemoveJournals();
    Put(Path(), start);
    StopCacheManagerThread();
    const AnsiString path = Path();
    TChildProcess child([&](TChildProcess&) {
      Integer seen = 0;
      bool dying = false;
      SetFileFaultHookForTesting([&](TFileOperation, THandle) -> Cardinal {
        ++seen;
        if (dying || (seen == point && cut == 0)) std::_Exit(3);
        // Whatever comes after the write dies before it.
        if (seen == point) dying = true;
        return 0;
      });
      SetTornWriteHookForTesting([&](THandle, Cardinal Count) -> Cardinal { return seen == point ? cut : Count; });
      try {
        TDocs docs(path);
        TDiskTestCursor& c = docs.Open(u"DOCS");
        seen = 0;
        runTransaction(docs, c);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "joined write crash child: %s\n", e.what());
        return 2;
      }
      return 0;
    });
    const int status = child.Wait();
    ASSERT_TRUE(status == 3 || status == 0) << "the child failed with " << status;
    if (CheckAfterCrash(before, after, usedBefore, usedAfter, OneBatch(taken), 1000, 12, 7000)) ++present;
    if (HasFatalFailure()) return;
  }
  std::printf("joined write crash test: the transaction present after %d of %zu points\n", present, points.size());
  EXPECT_TRUE(Faults.empty()) << Faults.front();
}


// What a power loss leaves of the database file and its journal, followed
// through a process's file operations: before each operation the bytes each
// file holds (what the system's memory holds), and the bytes it held at its
// last flush (what the disk surely holds). The files are told apart by
// their handles, each known by its first bytes once it held any.
struct TPowerLossTrace {
  std::string DatabasePath;
  std::string JournalPath;
  struct TState {
    std::string Database;
    std::string Journal;
    // Whether the journal was cut since its last flush: the disk then
    // holds the journal from before the cut whole, or the cut one with
    // some of what was written since.
    bool JournalCut = false;
  };
  // Now[k]: before operation k + 1 (the last one after every operation);
  // Durable[k]: what the flushes before operation k + 1 made durable.
  std::vector<TState> Now;
  std::vector<TState> Durable;
  std::vector<TFileOperation> Operations;
  std::map<THandle, TOpenFile> Kinds;
  TState Flushed;

  static std::string Read(const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void Start() {
    Flushed = {Read(DatabasePath), Read(JournalPath)};
  }
  bool Cut = false;
  TOpenFile KindOf(THandle Handle) {
    auto known = Kinds.find(Handle);
    if (known != Kinds.end()) return known->second;
    Int64 size = 0;
    // An empty file is told by a later operation: the journal gets its
    // signature with its first write, and the first file of a
    // transaction's is the database, which is never empty.
    if (!GetFileSizeEx(Handle, size) || size == 0) return TOpenFile::Other;
    const TOpenFile kind = KindOfHandle(Handle);
    Kinds[Handle] = kind;
    return kind;
  }
  void Note(TFileOperation Operation, THandle Handle) {
    const TState now{Read(DatabasePath), Read(JournalPath), Cut};
    const TOpenFile kind = KindOf(Handle);
    Now.push_back(now);
    Durable.push_back(Flushed);
    Operations.push_back(Operation);
    if (Operation == TFileOperation::SetEnd && kind == TOpenFile::Journal) Cut = true;
    if (Operation != TFileOperation::Flush) return;
    if (kind == TOpenFile::Database) Flushed.Database = now.Database;
    // An empty journal's handle is not known yet when the flush makes
    // its first bytes durable: it is the journal when only the journal
    // by that name holds what the handle holds.
    Int64 size = 0;
    if (kind == TOpenFile::Journal ||
        (kind == TOpenFile::Other && GetFileSizeEx(Handle, size) && size == 0 && now.Journal.empty() &&
         Kinds.count(Handle) == 0 && !JournalHandleKnown())) {
      Flushed.Journal = now.Journal;
      Cut = false;
    }
  }
  bool JournalHandleKnown() const {
    for (const auto& [handle, kind] : Kinds)
      if (kind == TOpenFile::Journal) return true;
    return false;
  }
  void Finish() {
    Now.push_back({Read(DatabasePath), Read(JournalPath), Cut});
    Durable.push_back(Flushed);
  }
};

// What the disk may hold of the database file after a power loss: of each
// 512-byte sector the bytes from the last flush or those written since,
// drawn at random, and the length of either.
std::string MixedSectors(const std::string& Durable, const std::string& Now, std::mt19937& Random) {
  const size_t length = Random() % 2 == 0 ? Durable.size() : Now.size();
  std::string mixed(length, '\0');
  for (size_t at = 0; at < length; at += 512) {
    const std::string& from = Random() % 2 == 0 ? Durable : Now;
    for (size_t i = at; i < std::min(length, at + 512); ++i) mixed[i] = i < from.size() ? from[i] : '\0';
  }
  return mixed;
}

// The journal after a power loss whose writes since the last flush reached
// the disk up to Length bytes: Now's bytes there, then Durable's, then
// zeros up to Now's length.
std::string WrittenUpTo(const std::string& Durable, const std::string& Now, size_t Length) {
  std::string written = Now.substr(0, std::min(Length, Now.size()));
  for (size_t i = written.size(); i < Now.size(); ++i) written.push_back(i < Durable.size() ? Durable[i] : '\0');
  return written;
}

// The journal after a power loss whose writes since the last flush all
// reached the disk but for its first sector, the header's, which holds what
// the last flush left there (zeros past that): a batch rewrites the header
// and appends its records in one flush, in no order the disk keeps.
std::string AllButTheHeaderSector(const std::string& Durable, const std::string& Now) {
  std::string written = Now;
  for (size_t i = 0; i < std::min<size_t>(512, written.size()); ++i) written[i] = i < Durable.size() ? Durable[i] : '\0';
  return written;
}

// A power loss at any file operation of a transaction that deletes rows,
// changes a few bytes of others and adds rows: the commit journals only the
// bytes of its pages that change and takes the old maps of the pages its
// deletes free in the same durable batch as its pages' images. Before each
// operation the disk may hold, of each file, what its last flush made
// durable, everything written since, or (fixed seed) for the database
// sectors of both at random, for the journal what was written since up to
// a sector at random; the database then opens with the rows from before or those after,
// whole, pages in use within one batch of those rows', and a transaction
// afterwards overwrites nothing in use.
TEST_F(TransactionPagesTest, APowerLossAtAnyOperationOfATransactionLeavesTheRowsBeforeOrAfter) {
  const unsigned seed = SeedFromEnvironment(20261218);
  const int rounds = RoundsFromEnvironment(1);
  std::printf("power loss trace test: seed %u, %d mixes a point\n", seed, rounds);
  std::mt19937 random(seed);
  constexpr Integer Setup = 30;
  // Rows of one block and rows of a chain of them; a changed row keeps its
  // length and differs in one byte, so only bytes of its pages change.
  const auto setupValue = [](Integer ID) { return ValueOf(ID, ID % 3 == 0 ? 6000 + ID * 13 : 40 + ID); };
  // Which rows go and which change, and where, follow from the seed.
  std::vector<Integer> ids;
  for (Integer id = 1; id <= Setup; ++id) ids.push_back(id);
  std::shuffle(ids.begin(), ids.end(), random);
  const std::vector<Integer> deleted(ids.begin(), ids.begin() + 5);
  const std::vector<Integer> updated(ids.begin() + 5, ids.begin() + 10);
  std::map<Integer, size_t> changedAt;
  for (Integer id : updated) changedAt[id] = random() % setupValue(id).size();
  const auto changed = [&](Integer ID) {
    std::string value = setupValue(ID);
    const size_t at = changedAt.at(ID);
    value[at] = static_cast<char>(value[at] + 1);
    return value;
  };
  const TRows before = CreateWithRows(Setup, setupValue);
  TRows after = before;
  for (Integer id : deleted) after.erase(id);
  for (Integer id : updated) after[id] = changed(id);
  for (Integer id = 100; id < 106; ++id) after[id] = ValueOf(id, 500 + id * 31);
  const auto runTransaction = [&](TDocs& Docs, TDiskTestCursor& C) {
    Docs.Begin();
    for (Integer id : deleted) TDocs::Delete(C, id);
    for (Integer id : updated) TDocs::Update(C, id, changed(id));
    for (Integer id = 100; id < 106; ++id) TDocs::Insert(C, id, ValueOf(id, 500 + id * 31));
    Docs.Commit();
  };
  const std::string start = Content(Path());
  const std::string journalPath = std::string(Path().c_str()) + ".journal";

  TPowerLossTrace trace;
  trace.DatabasePath = Path().c_str();
  trace.JournalPath = journalPath;
  Integer usedBefore = 0;
  Integer usedAfter = 0;
  {
    TDocs docs(Path());
    TDiskTestCursor& c = docs.Open(u"DOCS");
    usedBefore = docs.UsedPages();
    trace.Start();
    SetFileFaultHookForTesting([&](TFileOperation Operation, THandle Handle) -> Cardinal {
      trace.Note(Operation, Handle);
      return 0;
    });
    runTransaction(docs, c);
    SetFileFaultHookForTesting(nullptr);
    trace.Finish();
    usedAfter = docs.UsedPages();
    ASSERT_TRUE(TDocs::Read(c) == after);
  }
  ASSERT_GT(trace.Operations.size(), 8u);
  const Integer taken = std::max<Integer>(usedAfter - usedBefore, 1);

  // Each distinct pair of files once: many operations leave the same.
  std::set<std::pair<std::string, std::string>> tried;
  Integer points = 0;
  Integer present = 0;
  for (size_t k = 0; k < trace.Now.size(); ++k) {
    const TPowerLossTrace::TState& now = trace.Now[k];
    const TPowerLossTrace::TState& durable = trace.Durable[k];
    std::vector<TPowerLossTrace::TState> states{{durable.Database, durable.Journal},
                                                {now.Database, durable.Journal},
                                                {durable.Database, now.Journal},
                                                {now.Database, now.Journal}};
    if (!now.JournalCut) {
      // (After a cut the journal's old sectors are gone with its old length,
      // or the old journal stands whole.)
      const std::string headerBehind = AllButTheHeaderSector(durable.Journal, now.Journal);
      states.push_back({durable.Database, headerBehind});
      states.push_back({now.Database, headerBehind});
    }
    for (int mix = 0; mix < rounds; ++mix) {
      // The journal's recovery takes what was written since its flush to
      // have reached the disk in order, up to some sector, with zeros
      // where the rest never got; after a cut, the journal from before
      // the cut may stand instead.
      const std::string journal = now.JournalCut && random() % 2 == 0
                                      ? durable.Journal
                                      : WrittenUpTo(now.JournalCut ? std::string() : durable.Journal, now.Journal,
                                                    random() % (now.Journal.size() / 512 + 1) * 512);
      states.push_back({MixedSectors(durable.Database, now.Database, random), journal});
    }
    for (size_t which = 0; which < states.size(); ++which) {
      const TPowerLossTrace::TState& state = states[which];
      if (!tried.insert({state.Database, state.Journal}).second) continue;
      RemoveJournals();
      Put(Path(), state.Database);
      if (!state.Journal.empty()) Put(journalPath.c_str(), state.Journal);
      ++points;
      // The state: 0 to 3 the flushed or written database and journal, then
      // the journal written but for its header's sector, then the mixes.
      const std::string where = "after a power loss before operation " + std::to_string(k + 1) + " of " +
                                std::to_string(trace.Operations.size()) + ", state " + std::to_string(which);
      try {
        if (CheckAfterCrash(before, after, usedBefore, usedAfter, OneBatch(taken), 1000, 3, 2000)) ++present;
      } catch (const std::exception& e) {
        ADD_FAILURE() << where << ": " << e.what();
      }
      if (::testing::Test::HasFailure()) {
        ADD_FAILURE() << where;
        return;
      }
    }
  }
  std::printf("power loss trace test: %d states of %zu operations, the transaction present in %d\n", points,
              trace.Operations.size(), present);
  EXPECT_GT(present, 0);
  EXPECT_LT(present, points);
  EXPECT_TRUE(Faults.empty()) << Faults.front();
}

// Random transactions (deletes, changes to another size, inserts of one
// block to several pages, so that commits free and take pages and write
// their journal in more than one batch) run one after the other and are
// followed through their file operations; at random operations a power
// loss leaves, of each file, what its last flush made durable, what was
// written since, the journal written but for its header's sector, or
// database sectors of both. Each such file opens with the rows of the
// committed transactions up to the one in flight, or up to and with it,
// against a model of the rows. VX_TXN_PAGES_SEED replays a seed,
// VX_TXN_PAGES_ROUNDS sets the transactions (the power-loss points are
// eight times as many); scripts/fuzz runs many.
TEST_F(TransactionPagesTest, RandomTransactionsCutByAPowerLossHoldTheCommittedRowsOfAModel) {
  const unsigned seed = SeedFromEnvironment(20261220);
  const int transactions = RoundsFromEnvironment(3);
  std::printf("random power loss test: seed %u, %d transactions\n", seed, transactions);
  std::mt19937 random(seed);
  const auto size = [&] {
    const unsigned kind = random() % 4;
    return static_cast<Integer>(kind == 0 ? 9000 + random() % 6000 : kind == 1 ? 2000 + random() % 3000
                                                                               : 30 + random() % 400);
  };
  TRows setup;
  {
    std::map<Integer, Integer> sizes;
    for (Integer id = 1; id <= 12; ++id) sizes[id] = size();
    setup = CreateWithRows(12, [&](Integer ID) { return ValueOf(ID, sizes.at(ID)); });
  }
  const std::string journalPath = std::string(Path().c_str()) + ".journal";
  // Models[t]: the rows after t transactions; Used[t] the pages they use;
  // Ends[t]: the operations up to the end of transaction t.
  std::vector<TRows> models{setup};
  std::vector<Integer> used;
  std::vector<size_t> ends;
  TPowerLossTrace trace;
  trace.DatabasePath = Path().c_str();
  trace.JournalPath = journalPath;
  {
    TDocs docs(Path());
    TDiskTestCursor& c = docs.Open(u"DOCS");
    used.push_back(docs.UsedPages());
    trace.Start();
    SetFileFaultHookForTesting([&](TFileOperation Operation, THandle Handle) -> Cardinal {
      trace.Note(Operation, Handle);
      return 0;
    });
    Integer nextID = 100;
    for (int t = 0; t < transactions; ++t) {
      TRows rows = models.back();
      std::vector<Integer> ids;
      for (const auto& [id, value] : rows) ids.push_back(id);
      std::shuffle(ids.begin(), ids.end(), random);
      const size_t deletes = random() % 4;
      const size_t updates = random() % 4;
      docs.Begin();
      for (size_t i = 0; i < ids.size() && i < deletes + updates; ++i) {
        if (i < deletes) {
          TDocs::Delete(c, ids[i]);
          rows.erase(ids[i]);
        } else {
          const std::string value = ValueOf(ids[i] + 7 * t, size());
          TDocs::Update(c, ids[i], value);
          rows[ids[i]] = value;
        }
      }
      for (unsigned k = random() % 4; k > 0; --k, ++nextID) {
        const std::string value = ValueOf(nextID, size());
        TDocs::Insert(c, nextID, value);
        rows[nextID] = value;
      }
      docs.Commit();
      ends.push_back(trace.Now.size());
      models.push_back(rows);
      used.push_back(docs.UsedPages());
    }
    SetFileFaultHookForTesting(nullptr);
    trace.Finish();
    ASSERT_TRUE(TDocs::Read(c) == models.back());
  }
  ASSERT_FALSE(trace.Operations.empty());

  std::set<std::pair<std::string, std::string>> tried;
  Integer points = 0;
  Integer present = 0;
  for (int n = 0; n < 8 * transactions; ++n) {
    const size_t k = random() % trace.Now.size();
    // The transaction in flight at operation k.
    const size_t t = static_cast<size_t>(std::upper_bound(ends.begin(), ends.end(), k) - ends.begin());
    if (t >= ends.size()) continue;
    const TPowerLossTrace::TState& now = trace.Now[k];
    const TPowerLossTrace::TState& durable = trace.Durable[k];
    std::vector<TPowerLossTrace::TState> states{{durable.Database, durable.Journal},
                                                {now.Database, now.Journal},
                                                {MixedSectors(durable.Database, now.Database, random), durable.Journal}};
    if (!now.JournalCut) {
      const std::string headerBehind = AllButTheHeaderSector(durable.Journal, now.Journal);
      states.push_back({now.Database, headerBehind});
      states.push_back({MixedSectors(durable.Database, now.Database, random), headerBehind});
    }
    for (size_t which = 0; which < states.size(); ++which) {
      const TPowerLossTrace::TState& state = states[which];
      if (!tried.insert({state.Database, state.Journal}).second) continue;
      RemoveJournals();
      Put(Path(), state.Database);
      if (!state.Journal.empty()) Put(journalPath.c_str(), state.Journal);
      ++points;
      const std::string where = "after a power loss before operation " + std::to_string(k + 1) + " of " +
                                std::to_string(trace.Operations.size()) + " (transaction " + std::to_string(t + 1) +
                                "), state " + std::to_string(which);
      try {
        if (CheckAfterCrash(models[t], models[t + 1], used[t], used[t + 1], 64, 1000, 2, 3000)) ++present;
      } catch (const std::exception& e) {
        ADD_FAILURE() << where << ": " << e.what();
      }
      if (::testing::Test::HasFailure()) {
        ADD_FAILURE() << where;
        return;
      }
    }
  }
  std::printf("random power loss test: %d states of %zu operations, the transaction in flight present in %d\n", points,
              trace.Operations.size(), present);
  EXPECT_GT(points, 0);
  EXPECT_TRUE(Faults.empty()) << Faults.front();
}

// A commit that only deletes rows flushes its journal once for the images
// of its pages and of the maps the deletes change: the journal's one batch
// (records and header), the file and the journal's cut.
TEST_F(TransactionPagesTest, ACommitThatDeletesFlushesItsJournalOnce) {
  struct TCase {
    std::vector<Integer> Deleted;
    Integer ValueSize;
  } cases[] = {{{2}, 40}, {{2, 3, 4}, 40}, {{2}, 9000}, {{1, 2, 3, 4, 5, 6}, 5000}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(static_cast<Integer>(c.Deleted.size()) * 100000 + c.ValueSize);
    Create({u"DOCS"});
    TDocs docs(Path());
    TDiskTestCursor& t = docs.Open(u"DOCS");
    TRows expected;
    docs.Begin();
    for (Integer id = 1; id <= 8; ++id) {
      TDocs::Insert(t, id, ValueOf(id, c.ValueSize));
      expected[id] = ValueOf(id, c.ValueSize);
    }
    docs.Commit();
    const Integer usedBefore = docs.UsedPages();
    docs.Begin();
    for (Integer id : c.Deleted) {
      TDocs::Delete(t, id);
      expected.erase(id);
    }
    Integer flushes = 0;
    SetFileFaultHookForTesting([&](TFileOperation Operation, THandle) -> Cardinal {
      if (Operation == TFileOperation::Flush) ++flushes;
      return 0;
    });
    docs.Commit();
    SetFileFaultHookForTesting(nullptr);
    EXPECT_LE(flushes, 3);
    EXPECT_TRUE(TDocs::Read(t) == expected);
    if (c.ValueSize > 4000) {
      EXPECT_LT(docs.UsedPages(), usedBefore) << "the deletes freed no page";
    }
  }
}
}  // namespace
}  // namespace disktable_test
