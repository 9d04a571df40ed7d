// Commits over several disk tables, each with two indexes and a BLOB field:
// a commit whose writes fail at any point leaves every table as before, and
// a process killed at a random moment leaves a file that opens, whose
// indexes agree with their tables and which holds exactly the transactions
// that reported success (the one in flight whole or not at all).
//
// VX_CRASH_ROUNDS and VX_CRASH_SEED run the kill test longer or replay one
// seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundations/ScopeExit.h"
#include "engine/foundations/ZDRException.h"
#include "engine/storage/disk/DiskPageManager.h"
#include "engine/storage/disk/RollbackJournal.h"
#include "engine/storage/page/Caches.h"
#include "engine/storage/table/Transaction.h"
#include "platform/win/Errors.h"
#include "platform/win/Files.h"
#include "platform/win/Process.h"
#include "tests/engine/storage/disk/DiskTableDataTestSupport.h"

namespace disktable_test {
namespace {

constexpr Integer TableCount = 3;
const char16_t* const Tables[TableCount] = {u"MAIL", u"NOTES", u"TAGS"};
constexpr Integer IDField = 0, QtyField = 1, NameField = 2, DataField = 3;

struct TRowValue {
  Integer Qty = 0;
  std::string Name;
  std::string Data;
  bool operator==(const TRowValue&) const = default;
};
using TTableRows = std::map<Integer, TRowValue>;
using TModel = std::array<TTableRows, TableCount>;

struct TStep {
  Integer Table;
  char Kind;  // 'i'nsert, 'u'pdate, 'd'elete
  Integer ID;
  TRowValue Value;
};

std::string BLOBOf(Integer Txn, Integer Table, std::mt19937& R) {
  // From a few bytes to more than a page, so that values take one block or
  // several.
  std::string bytes(1 + R() % 6000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((Txn * 131 + Table * 17 + i) % 251);
  return bytes;
}

// Transaction Txn of a run with Seed, over the rows the model holds before
// it: two or three tables, each with an insert, an update of an older row
// and at times the delete of another.
std::vector<TStep> StepsOf(unsigned Seed, Integer Txn, const TModel& Model) {
  std::mt19937 r(Seed * 7919u + static_cast<unsigned>(Txn));
  std::vector<Integer> tables{0, 1, 2};
  std::shuffle(tables.begin(), tables.end(), r);
  tables.resize(2 + r() % 2);
  std::vector<TStep> steps;
  for (Integer t : tables) {
    const TTableRows& rows = Model[static_cast<size_t>(t)];
    std::vector<Integer> keys;
    for (const auto& [id, value] : rows) keys.push_back(id);
    const Integer id = Txn * 10 + t;
    steps.push_back({t, 'i', id, {Txn, "i" + std::to_string(r() % 100000) + "-" + std::to_string(Txn), BLOBOf(Txn, t, r)}});
    if (keys.empty()) continue;
    const size_t updated = r() % keys.size();
    const TRowValue& old = rows.at(keys[updated]);
    steps.push_back(
        {t, 'u', keys[updated], {old.Qty + 1, "u" + std::to_string(r() % 100000) + "-" + std::to_string(Txn), BLOBOf(Txn + 7, t, r)}});
    if (keys.size() > 1 && r() % 3 != 0) {
      const size_t deleted = (updated + 1 + r() % (keys.size() - 1)) % keys.size();
      steps.push_back({t, 'd', keys[deleted], {}});
    }
  }
  return steps;
}

void Apply(TModel& Model, const std::vector<TStep>& Steps) {
  for (const TStep& s : Steps) {
    TTableRows& rows = Model[static_cast<size_t>(s.Table)];
    if (s.Kind == 'd')
      rows.erase(s.ID);
    else
      rows[s.ID] = s.Value;
  }
}

// The model after the first Count transactions of a run.
TModel ModelAfter(unsigned Seed, Integer Count) {
  TModel model;
  for (Integer txn = 1; txn <= Count; ++txn) Apply(model, StepsOf(Seed, txn, model));
  return model;
}

// One connection to the file: its database data, a session and one cursor
// per table.
class TStore : public TDiskConnection {
public:
  using TDiskConnection::TDiskConnection;

  void CreateTables() {
    for (const char16_t* name : Tables) {
      TZDRFieldDefs fields;
      AddFields(fields, {{u"ID", aftInteger}, {u"QTY", aftInteger}, {u"NAME", aftVarchar, 40}, {u"DATA", aftBLOB}});
      TZDRIndexDefs indexes;
      AddIndex(indexes, u"IX_ID", {u"ID"}, true);
      AddIndex(indexes, u"IX_NAME", {u"NAME"});
      TZDRConstraintDefs constraints;
      TDiskTestCursor creator(S, name);
      Db.GetTableData(creator)->CreateTable(&creator, &fields, &indexes, &constraints);
    }
  }
  void Open() {
    for (const char16_t* name : Tables) {
      Cursors.push_back(std::make_unique<TDiskTestCursor>(S, name));
      Cursors.back()->Open(Db);
    }
  }

  // Runs the steps as one transaction and commits it.
  void Run(const std::vector<TStep>& Steps) {
    S.Transaction = TZDROwned<TZDRTransaction>(new TZDRTransaction(&S, &Db), [](TZDRTransaction* T) { delete T; });
    try {
      for (const TStep& s : Steps) {
        TDiskTestCursor& c = *Cursors[static_cast<size_t>(s.Table)];
        if (s.Kind == 'i') {
          c.InitRecordBuffer(c.CurrentRecordBuffer, false);
          DiskTableDataTest::PutInt(c, IDField, s.ID);
        } else if (!Place(c, s.ID)) {
          throw std::runtime_error("row to change is missing");
        }
        if (s.Kind == 'd') {
          if (!c.Table().DeleteRecord(c)) throw std::runtime_error("delete refused");
          continue;
        }
        DiskTableDataTest::PutInt(c, QtyField, s.Value.Qty);
        DiskTableDataTest::PutText(c, NameField, s.Value.Name);
        DiskTableDataTest::PutBLOB(c, DataField, s.Value.Data);
        const bool done = s.Kind == 'i' ? c.Table().InsertRecord(c) : c.Table().UpdateRecord(c);
        if (!done) throw std::runtime_error("change refused");
      }
      S.Transaction->Commit(false);
    } catch (...) {
      if (S.Transaction && !S.Transaction->Finished()) S.Transaction->Rollback();
      S.Transaction.reset();
      throw;
    }
    S.Transaction.reset();
  }

  // The record id of every row of a table by its ID, from a full scan.
  static std::map<Integer, TZDRRecordID> Scan(TDiskTestCursor& C) {
    std::map<Integer, TZDRRecordID> ids;
    C.IndexID = -1;
    C.Bof = true;
    C.Eof = false;
    for (Byte s = C.Table().GetRecord(C, grmNext); s == 0; s = C.Table().GetRecord(C, grmNext))
      ids[DiskTableDataTest::GetInt(C, IDField)] = C.CurrentRecordID;
    return ids;
  }
  static bool PlaceRecord(TDiskTestCursor& C, const TZDRRecordID& ID) {
    C.CurrentRecordID = ID;
    C.Bof = false;
    C.Eof = false;
    return C.Table().GetRecord(C, grmCurrent) == 0;
  }
  static bool Place(TDiskTestCursor& C, Integer ID) {
    const std::map<Integer, TZDRRecordID> ids = Scan(C);
    const auto it = ids.find(ID);
    return it != ids.end() && PlaceRecord(C, it->second);
  }

  // Pages the file lent to reads in place so far.
  Int64 PagesLent() { return Db.GetDiskPageManager()->PagesLent(); }

  // Every table's rows as a full scan finds them. Each index is walked as
  // well: it must name exactly the scanned rows, in key order; a
  // disagreement is a test failure. HoldEachTable keeps the table's shared
  // lock over all the reads of one table, as a statement's scan does, so
  // that no commit of another process comes between them.
  TModel Read(bool HoldEachTable = false) {
    TModel model;
    for (Integer t = 0; t < TableCount; ++t) {
      TDiskTestCursor& c = *Cursors[static_cast<size_t>(t)];
      SCOPED_TRACE(std::string(c.TableName.begin(), c.TableName.end()));
      if (HoldEachTable) c.Table().BeginCursorAccess(c, false, 11892);
      const TZDRScopeExit release([&c, HoldEachTable]() noexcept {
        if (!HoldEachTable) return;
        try {
          c.Table().EndCursorAccess(c, false);
        } catch (...) {
          ADD_FAILURE() << "the table's access could not be ended";
        }
      });
      const std::map<Integer, TZDRRecordID> ids = Scan(c);
      for (const auto& [id, rid] : ids) {
        if (!PlaceRecord(c, rid)) {
          ADD_FAILURE() << "row " << id << " cannot be read";
          continue;
        }
        // Under the held lock the values are read as a scan's test reads
        // them: where the file keeps them, when nothing cached stands for
        // their pages.
        model[static_cast<size_t>(t)][id] = {DiskTableDataTest::GetInt(c, QtyField),
                                             DiskTableDataTest::GetText(c, NameField),
                                             HoldEachTable ? DiskTableDataTest::ReadBLOBInPlace(c, DataField)
                                                           : DiskTableDataTest::ReadBLOB(c, DataField)};
      }
      EXPECT_EQ(c.Table().GetTableRecordCount(), static_cast<Int64>(ids.size()));
      const TZDRIndexDefs& indexes = *c.Table().GetIndexDefs();
      EXPECT_EQ(indexes.Count(), 2);
      for (Integer i = 0; i < indexes.Count(); ++i) {
        SCOPED_TRACE(i);
        c.IndexID = indexes.GetIndexDef(i)->ObjectID;
        c.Bof = true;
        c.Eof = false;
        std::map<Integer, TZDRRecordID> seen;
        Integer lastID = -1;
        std::string lastName;
        bool ordered = true;
        for (Byte s = c.Table().GetRecord(c, grmNext); s == 0; s = c.Table().GetRecord(c, grmNext)) {
          const Integer id = DiskTableDataTest::GetInt(c, IDField);
          const std::string name = DiskTableDataTest::GetText(c, NameField);
          if (i == 0 ? id <= lastID : name < lastName) ordered = false;
          lastID = id;
          lastName = name;
          seen[id] = c.CurrentRecordID;
        }
        c.IndexID = -1;
        EXPECT_TRUE(ordered);
        EXPECT_TRUE(seen == ids) << "the index and the full scan disagree";
      }
    }
    return model;
  }

  std::vector<std::unique_ptr<TDiskTestCursor>> Cursors;
};

class CrashSafetyTest : public DiskTest {
protected:
  void SetUp() override {
    DiskTest::SetUp();
    RegisterBTreeIndexFactory();
  }
  void TearDown() override {
    SetFileFaultHookForTesting(nullptr);
    DiskTest::TearDown();
  }

  // A new file with the three tables and the first Count transactions of
  // Seed committed.
  void CreateWith(unsigned Seed, Integer Count) {
    std::filesystem::remove((Path() + ".journal").c_str());
    {
      TStorageTestSession s;
      PrepareTestSession(s, Path());
      TZDRDiskDatabaseData d;
      d.CreateDatabase(s);
    }
    TStore store(Path());
    store.CreateTables();
    store.Open();
    TModel model;
    for (Integer txn = 1; txn <= Count; ++txn) {
      const std::vector<TStep> steps = StepsOf(Seed, txn, model);
      store.Run(steps);
      Apply(model, steps);
    }
  }

  // The file operations (writes, size changes, flushes) of the transaction,
  // counted in a child so that this process keeps no session of the file
  // open across the forks of the caller; at most 120.
  Integer OperationsOf(const std::vector<TStep>& Steps) {
    StopCacheManagerThread();
    const AnsiString path = Path();
    TChildProcess counter([&](TChildProcess& self) {
      TStore store(path);
      store.Open();
      Integer operations = 0;
      SetFileFaultHookForTesting([&](TFileOperation, THandle) -> Cardinal {
        ++operations;
        return 0;
      });
      store.Run(Steps);
      SetFileFaultHookForTesting(nullptr);
      self.Send(static_cast<char>(std::min<Integer>(operations, 120)));
      return 0;
    });
    const Integer operations = static_cast<unsigned char>(counter.Receive());
    EXPECT_EQ(counter.Wait(), 0);
    return operations;
  }
};

// Every write, size change and flush of a transaction over several tables
// fails in turn, those of its row changes and those of its commit, the last
// ones after the first tables have published: the caller learns of the
// failure, every table reads as before in the same session and after
// reopening, and (every eighth time) the same transaction then commits.
TEST_F(CrashSafetyTest, ACommitFailingAtAnyWriteLeavesEveryTableAsBefore) {
  constexpr unsigned Seed = 5;
  constexpr Integer Before = 4;
  CreateWith(Seed, Before);
  const TModel before = ModelAfter(Seed, Before);
  std::vector<TStep> steps = StepsOf(Seed, Before + 1, before);
  // At least two tables, all three kinds of change.
  ASSERT_GE(std::count_if(steps.begin(), steps.end(), [](const TStep& s) { return s.Kind == 'i'; }), 2);
  ASSERT_TRUE(std::any_of(steps.begin(), steps.end(), [](const TStep& s) { return s.Kind == 'd'; }));
  TModel after = before;
  Apply(after, steps);
  const std::string original = Content(Path());

  auto usedPages = [](TStore& Store) {
    TZDRDiskPageManager& disk = *Store.Db.GetDiskPageManager();
    return disk.GetTotalPageCount() - disk.GetFreePageCount();
  };
  Integer usedBefore = 0;
  Integer operations = 0;
  {
    TStore store(Path());
    store.Open();
    usedBefore = usedPages(store);
    SetFileFaultHookForTesting([&](TFileOperation, THandle) -> Cardinal {
      ++operations;
      return 0;
    });
    store.Run(steps);
    SetFileFaultHookForTesting(nullptr);
    EXPECT_TRUE(store.Read() == after);
  }
  ASSERT_GT(operations, 10);
  std::printf("%d file operations in the transaction\n", operations);

  for (Integer failing = 1; failing <= operations; ++failing) {
    SCOPED_TRACE(failing);
    std::filesystem::remove((Path() + ".journal").c_str());
    Put(Path(), original);
    {
      TStore store(Path());
      store.Open();
      Integer seen = 0;
      SetFileFaultHookForTesting([&](TFileOperation, THandle) -> Cardinal {
        return ++seen == failing ? ERROR_DISK_FULL : 0;
      });
      bool raised = false;
      try {
        store.Run(steps);
      } catch (const EZDRException&) {
        raised = true;
      }
      SetFileFaultHookForTesting(nullptr);
      const bool reached = seen >= failing;
      if (!reached) continue;  // fewer operations this time: nothing failed
      EXPECT_TRUE(raised) << "the failure reached the caller";
      EXPECT_TRUE(store.Read() == before) << "the same session reads the tables as before";
      EXPECT_EQ(usedPages(store), usedBefore) << "the pages the transaction took are free again";
    }
    TStore store(Path());
    store.Open();
    ASSERT_TRUE(store.Read() == before) << "the file holds the tables as before";
    EXPECT_EQ(usedPages(store), usedBefore);
    if (failing % 8 == 1) {
      // Now and then: what is left in memory and in the file lets the
      // transaction commit.
      store.Run(steps);
      EXPECT_TRUE(store.Read() == after) << "the transaction commits once the writes succeed";
    }
  }
}

// A child runs transactions over the tables and reports each commit through
// a pipe; it is killed at a random moment. The file opens, its indexes agree
// with their tables and it holds exactly the reported transactions, the one
// in flight whole or not at all.
TEST_F(CrashSafetyTest, TransactionsKilledAtARandomMomentAreWholeOrAbsent) {
  const char* roundsText = std::getenv("VX_CRASH_ROUNDS");
  const char* seedText = std::getenv("VX_CRASH_SEED");
  const int rounds = roundsText && *roundsText ? std::atoi(roundsText) : 24;
  const unsigned seed = seedText && *seedText ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10))
                                              : std::random_device{}();
  std::printf("table crash test: %d rounds, seed %u\n", rounds, seed);
  constexpr Integer Setup = 3;
  constexpr Integer MaxTransactions = 60;
  std::mt19937 random(seed);
  const AnsiString path = Path();
  int inFlightPresent = 0;
  int interrupted = 0;  // rounds killed inside a unit of writes
  // Every round starts from the same file, made once: the rounds differ in
  // the transactions that follow and in the moment of the kill.
  const unsigned setupSeed = random();
  CreateWith(setupSeed, Setup);
  const std::string start = Content(path);
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE(round);
    const unsigned roundSeed = random();
    std::filesystem::remove((path + ".journal").c_str());
    Put(path, start);
    StopCacheManagerThread();
    TChildProcess child([&](TChildProcess& self) {
      // Slow writes widen the moments between the writes of one commit, so
      // that the kill lands inside commits often.
      SetFileFaultHookForTesting([](TFileOperation Operation, THandle) -> Cardinal {
        if (Operation == TFileOperation::Write) std::this_thread::sleep_for(std::chrono::microseconds(200));
        return 0;
      });
      try {
        TStore store(path);
        store.Open();
        TModel model = ModelAfter(setupSeed, Setup);
        for (Integer txn = Setup + 1; txn <= Setup + MaxTransactions; ++txn) {
          const std::vector<TStep> steps = StepsOf(roundSeed, txn, model);
          store.Run(steps);
          Apply(model, steps);
          if (!self.Send('c')) return 1;
        }
      } catch (const std::exception& e) {
        std::fprintf(stderr, "table crash child: %s\n", e.what());
        return 2;
      }
      return 0;
    });
    const int wait = static_cast<int>(random() % 4);
    int reported = 0;
    while (reported < wait && child.Receive() == 'c') ++reported;
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 30000));
    child.Kill();
    while (child.Receive() == 'c') ++reported;
    ASSERT_LT(reported, MaxTransactions) << "the child ended before the kill";
    const AnsiString journal = path + ".journal";
    if (std::filesystem::exists(journal.c_str()) && std::filesystem::file_size(journal.c_str()) > 0) ++interrupted;

    TStore store(path);
    store.Open();
    const TModel found = store.Read();
    // The setup's transactions, then the round's.
    auto modelAfter = [&](Integer Count) {
      TModel model = ModelAfter(setupSeed, Setup);
      for (Integer txn = Setup + 1; txn <= Setup + Count; ++txn) Apply(model, StepsOf(roundSeed, txn, model));
      return model;
    };
    if (found == modelAfter(reported)) continue;
    ASSERT_TRUE(found == modelAfter(reported + 1))
        << "the file holds neither the " << reported << " reported transactions nor one more";
    ++inFlightPresent;
  }
  std::printf("table crash test: %d of %d rounds killed inside a unit of writes, the transaction in flight "
              "present in %d\n",
              interrupted, rounds, inFlightPresent);
}

// A writer killed in the middle of its commit leaves its pages in the file
// and its unit in the journal; a reader in another process that had the
// database open before must read the last committed state (or fail with an
// engine error), never the dead unit's pages, which recovery will undo. The
// writer stops for the kill before its N-th write, size change or flush of
// the commit, for every N, and once just before its journal is emptied. A
// reader with the file open read-only refuses to read such a file (50102).
TEST_F(CrashSafetyTest, AReaderOfAnotherProcessNeverReadsAKilledWritersUnfinishedCommit) {
  constexpr unsigned Seed = 11;
  constexpr Integer Setup = 3;
  CreateWith(Seed, Setup);
  const AnsiString path = Path();
  const TModel before = ModelAfter(Seed, Setup);
  const std::vector<TStep> steps = StepsOf(Seed, Setup + 1, before);
  TModel after = before;
  Apply(after, steps);
  const std::string start = Content(path);

  const Integer operations = OperationsOf(steps);
  ASSERT_GT(operations, 4);
  std::printf("%d file operations in the transaction\n", operations);

  // Kill point 0: after the commit's last flush of the file, just before the
  // journal is emptied; 1..operations: before that file operation.
  int sawNew = 0;
  int errors = 0;
  for (Integer round = 0; round < 2 * (operations + 1); ++round) {
    const Integer point = round / 2;
    SCOPED_TRACE(point);
    std::filesystem::remove((path + ".journal").c_str());
    Put(path, start);
    StopCacheManagerThread();
    // The reader opens the file and reads every table before the writer
    // starts, then again after the kill, and tells what it found: 'o' the
    // state before, 'n' the transaction's, 'e' an engine error (50102 only,
    // when read-only), 'x' other.
    // Two rounds for each point. In one the reader has read every table
    // before, in the other nothing: a cold cache reads every page from the
    // file, the stamps included, which a unit writes in no fixed order with
    // its other pages. In one of the two it has the file open read-only: it
    // cannot undo the dead unit and may only refuse to read (50102).
    const bool warm = round % 2 == 0;
    const bool readOnly = (round + point) % 2 == 1;
    TChildProcess reader([&](TChildProcess& self) {
      try {
        TStore store(path, readOnly);
        if (readOnly != store.S.ReadOnly) return 5;
        store.Open();
        if (warm && store.Read() != before) return 3;
        self.Send('r');
        if (self.Receive() != 'g') return 4;
        // Read counts what it finds amiss (a row that cannot be read, an
        // index that disagrees with its table) as failures of this test.
        const testing::TestResult& result = *testing::UnitTest::GetInstance()->current_test_info()->result();
        const int failures = result.total_part_count();
        char found = 'x';
        try {
          const TModel now = store.Read();
          if (result.total_part_count() == failures) found = now == before ? 'o' : now == after ? 'n' : 'x';
        } catch (const EZDRException& e) {
          found = readOnly && e.NativeError != 50102 ? 'x' : 'e';
        }
        self.Send(found);
        self.Receive();
      } catch (const std::exception& e) {
        std::fprintf(stderr, "reader: %s\n", e.what());
        return 2;
      }
      return 0;
    });
    ASSERT_EQ(reader.Receive(), 'r');
    TChildProcess writer([&](TChildProcess& self) {
      try {
        TStore store(path);
        store.Open();
        auto stop = [&self] {
          self.Send('k');
          for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
        };
        if (point == 0) {
          TZDRRollbackJournal& journal = *store.Db.GetDiskPageManager()->GetJournal();
          std::function<void()> settle = journal.BeforeCommitPoint;
          journal.BeforeCommitPoint = [settle, stop] {
            if (settle) settle();
            stop();
          };
        } else {
          Integer seen = 0;
          SetFileFaultHookForTesting([&seen, point, stop](TFileOperation, THandle) -> Cardinal {
            if (++seen == point) stop();
            return 0;
          });
        }
        store.Run(steps);
        self.Send('d');
      } catch (const std::exception& e) {
        std::fprintf(stderr, "writer: %s\n", e.what());
        return 2;
      }
      return 0;
    });
    const char w = writer.Receive();
    writer.Kill();
    ASSERT_TRUE(w == 'k' || w == 'd') << "the writer ended before its kill point";
    ASSERT_TRUE(reader.Send('g'));
    const char found = reader.Receive();
    reader.Send('q');
    EXPECT_EQ(reader.Wait(), 0);

    // What recovery makes of the file is the committed state.
    TModel recovered;
    {
      TStore store(path);
      store.Open();
      recovered = store.Read();
    }
    ASSERT_TRUE(recovered == before || recovered == after);
    if (recovered == after) ++sawNew;
    if (found == 'e') ++errors;
    EXPECT_TRUE((readOnly && found == 'e') || found == (recovered == before ? 'o' : 'n'))
        << "the reader found '" << found << "' where the file's committed state is "
        << (recovered == before ? "the one before" : "the transaction's");
  }
  std::printf("%d of %d rounds after the commit point, %d refused read-only\n", sawNew, 2 * (operations + 1),
              errors);
}

// Recovery of a dead writer's unit puts its old images back one by one and
// cuts the file; a reader of another process that starts its read while a
// third process is doing so must wait for the end, not read the pages half
// put back (its look at the journal sees a non-empty journal whose lock is
// held, as by a live unit). The writer is killed before its N-th write, size
// change or flush of the commit, for every N; the recovering process stops
// before its first or second write for a while; the reader must find what
// the recovery makes of the file: the state before the dead commit.
TEST_F(CrashSafetyTest, AReaderOfAnotherProcessWaitsForARecoveryInProgress) {
  constexpr unsigned Seed = 11;
  constexpr Integer Setup = 3;
  CreateWith(Seed, Setup);
  const AnsiString path = Path();
  const TModel before = ModelAfter(Seed, Setup);
  const std::vector<TStep> steps = StepsOf(Seed, Setup + 1, before);
  TModel after = before;
  Apply(after, steps);
  const std::string start = Content(path);

  const Integer operations = OperationsOf(steps);
  ASSERT_GT(operations, 4);

  int paused = 0;
  for (Integer point = 1; point <= operations; ++point) {
    const Integer stopAt = 1 + point % 2;
    const bool warm = point % 4 < 2;
    SCOPED_TRACE(point);
    std::filesystem::remove((path + ".journal").c_str());
    Put(path, start);
    StopCacheManagerThread();
    // Both open the file before the writer starts, so that neither open
    // recovers. The reader tells what it found: 'o' the state before, 'n'
    // the dead commit's, 'e' an engine error, 'x' other.
    TChildProcess reader([&](TChildProcess& self) {
      try {
        TStore store(path);
        store.Open();
        if (warm && store.Read() != before) return 3;
        self.Send('r');
        if (self.Receive() != 'g') return 4;
        const testing::TestResult& result = *testing::UnitTest::GetInstance()->current_test_info()->result();
        const int failures = result.total_part_count();
        char found = 'x';
        try {
          const TModel now = store.Read();
          if (result.total_part_count() == failures) found = now == before ? 'o' : now == after ? 'n' : 'x';
        } catch (const EZDRException& e) {
          std::fprintf(stderr, "reader: %s\n", e.what());
          found = 'e';
        }
        self.Send(found);
        self.Receive();
      } catch (const std::exception& e) {
        std::fprintf(stderr, "reader: %s\n", e.what());
        return 2;
      }
      return 0;
    });
    ASSERT_EQ(reader.Receive(), 'r');
    TChildProcess recoverer([&](TChildProcess& self) {
      try {
        TStore store(path);
        store.Open();
        self.Send('r');
        if (self.Receive() != 'g') return 4;
        Integer seen = 0;
        SetFileFaultHookForTesting([&](TFileOperation Operation, THandle) -> Cardinal {
          if (Operation == TFileOperation::Write && ++seen == stopAt) {
            self.Send('p');
            // Long enough for a reader that does not wait to read all.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
          }
          return 0;
        });
        store.Db.GetDiskPageManager()->RecoverDeadUnit();
        SetFileFaultHookForTesting(nullptr);
        self.Send('d');
        self.Receive();
      } catch (const std::exception& e) {
        std::fprintf(stderr, "recoverer: %s\n", e.what());
        return 2;
      }
      return 0;
    });
    ASSERT_EQ(recoverer.Receive(), 'r');
    TChildProcess writer([&](TChildProcess& self) {
      try {
        TStore store(path);
        store.Open();
        Integer seen = 0;
        SetFileFaultHookForTesting([&seen, point, &self](TFileOperation, THandle) -> Cardinal {
          if (++seen == point) {
            self.Send('k');
            for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
          }
          return 0;
        });
        store.Run(steps);
        self.Send('d');
      } catch (const std::exception& e) {
        std::fprintf(stderr, "writer: %s\n", e.what());
        return 2;
      }
      return 0;
    });
    ASSERT_EQ(writer.Receive(), 'k') << "the writer ended before its kill point";
    writer.Kill();
    ASSERT_TRUE(recoverer.Send('g'));
    const char r = recoverer.Receive();
    ASSERT_TRUE(r == 'p' || r == 'd');
    if (r == 'p') ++paused;
    // With nothing to put back the recovery does not stop; the reader reads
    // after it.
    ASSERT_TRUE(reader.Send('g'));
    const char found = reader.Receive();
    if (r == 'p') EXPECT_EQ(recoverer.Receive(), 'd');
    recoverer.Send('q');
    reader.Send('q');
    EXPECT_EQ(recoverer.Wait(), 0);
    EXPECT_EQ(reader.Wait(), 0);
    // What the recovery made of the file: the state before, or the commit's
    // when it was killed after its commit point.
    TModel recovered;
    {
      TStore store(path);
      store.Open();
      recovered = store.Read();
    }
    ASSERT_TRUE(recovered == before || recovered == after);
    EXPECT_EQ(found, recovered == before ? 'o' : 'n')
        << "the reader read while another process put the dead commit's pages back (recovery " << r << ")";
  }
  std::printf("%d of %d recoveries stopped in the middle\n", paused, operations);
  EXPECT_GT(paused, 0);
}

// The close of a database cuts the file's bytes past its last page in use;
// while a unit of another process is under way those bytes may be that
// unit's new pages, which its commit then refers to. A process closes the
// file while another stops before the N-th write, size change or flush of a
// commit that grows the file, for every N; the commit then goes on, and the
// file must hold it whole.
TEST_F(CrashSafetyTest, AClosingCutLeavesTheNewPagesOfAUnitUnderWayInAnotherProcess) {
  constexpr unsigned Seed = 17;
  constexpr Integer Setup = 2;
  CreateWith(Seed, Setup);
  const AnsiString path = Path();
  const TModel before = ModelAfter(Seed, Setup);
  // Rows whose values take many new pages at the file's end.
  std::vector<TStep> steps;
  for (Integer k = 0; k < 3; ++k)
    steps.push_back({k, 'i', 900 + k, {k, "grow-" + std::to_string(k), std::string(size_t(90000 + 7000 * k), char('a' + k))}});
  TModel after = before;
  Apply(after, steps);
  const std::string start = Content(path);

  const Integer operations = OperationsOf(steps);
  ASSERT_GT(operations, 4);

  int cut = 0;
  for (Integer point = 1; point <= operations; ++point) {
    SCOPED_TRACE(point);
    std::filesystem::remove((path + ".journal").c_str());
    Put(path, start);
    StopCacheManagerThread();
    TChildProcess closer([&](TChildProcess& self) {
      try {
        auto store = std::make_unique<TStore>(path);
        store->Open();
        if (store->Read() != before) return 3;
        self.Send('r');
        if (self.Receive() != 'g') return 4;
        store.reset();
        self.Send('c');
        self.Receive();
      } catch (const std::exception& e) {
        std::fprintf(stderr, "closer: %s\n", e.what());
        return 2;
      }
      return 0;
    });
    ASSERT_EQ(closer.Receive(), 'r');
    TChildProcess writer([&](TChildProcess& self) {
      try {
        TStore store(path);
        store.Open();
        Integer seen = 0;
        SetFileFaultHookForTesting([&seen, point, &self](TFileOperation, THandle) -> Cardinal {
          if (++seen == point) {
            self.Send('p');
            self.Receive();
          }
          return 0;
        });
        store.Run(steps);
        SetFileFaultHookForTesting(nullptr);
        self.Send('d');
        self.Receive();
      } catch (const std::exception& e) {
        std::fprintf(stderr, "writer: %s\n", e.what());
        return 2;
      }
      return 0;
    });
    ASSERT_EQ(writer.Receive(), 'p');
    const Int64 sizeBefore = static_cast<Int64>(std::filesystem::file_size(path.c_str()));
    ASSERT_TRUE(closer.Send('g'));
    EXPECT_EQ(closer.Receive(), 'c');
    if (static_cast<Int64>(std::filesystem::file_size(path.c_str())) < sizeBefore) ++cut;
    ASSERT_TRUE(writer.Send('c'));
    EXPECT_EQ(writer.Receive(), 'd');
    writer.Send('q');
    closer.Send('q');
    EXPECT_EQ(writer.Wait(), 0);
    EXPECT_EQ(closer.Wait(), 0);
    try {
      TStore store(path);
      store.Open();
      EXPECT_TRUE(store.Read() == after) << "the commit is not whole after the close of another process";
    } catch (const EZDRException& e) {
      ADD_FAILURE() << "the file no longer opens and reads: " << e.what();
    }
  }
  EXPECT_EQ(cut, 0) << "closes cut the file in the middle of another process's commit";
}

// Writers of several processes, one after the other, each killed at a
// random moment (inside its commits often: its writes are slowed), while
// two scanners of other processes read every table again and again, each
// table under its shared lock for the whole of its read: each table must be
// found as one of the states the committed transactions make leave it, never
// an older one than its read before (a dead commit read and then undone),
// nor a torn one; the file ends with the reported transactions, the one in
// flight whole or not at all. Recovery runs in whichever process finds the
// dead unit first: a scanner at the start of its read, or the next writer.
// VX_SCAN_CRASH_ROUNDS and VX_SCAN_CRASH_SEED run it longer or with another
// seed.
TEST_F(CrashSafetyTest, ScannersOfOtherProcessesReadOnlyCommittedStatesWhileWritersAreKilled) {
  const char* roundsText = std::getenv("VX_SCAN_CRASH_ROUNDS");
  const char* seedText = std::getenv("VX_SCAN_CRASH_SEED");
  const int rounds = roundsText && *roundsText ? std::atoi(roundsText) : 3;
  const unsigned seed = seedText && *seedText ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : 4711u;
  std::printf("scan crash test: %d rounds, seed %u\n", rounds, seed);
  constexpr Integer Setup = 2;
  constexpr Integer MaxTransactions = 40;
  constexpr int Writers = 3;
  constexpr int Scanners = 2;
  std::mt19937 random(seed);
  const AnsiString path = Path();
  const AnsiString stop = path + ".stop";
  const unsigned setupSeed = random();
  CreateWith(setupSeed, Setup);
  const std::string start = Content(path);
  int scans = 0;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE(round);
    const unsigned roundSeed = random();
    // The states the transactions of the round make, one after the other.
    std::vector<TModel> states{ModelAfter(setupSeed, Setup)};
    for (Integer txn = Setup + 1; txn <= Setup + MaxTransactions; ++txn) {
      TModel next = states.back();
      Apply(next, StepsOf(roundSeed, txn, states.back()));
      states.push_back(std::move(next));
    }
    auto stateOf = [&states](const TModel& M) {
      const auto it = std::find(states.begin(), states.end(), M);
      return it == states.end() ? -1 : static_cast<int>(it - states.begin());
    };
    // The first state from From on in which table T holds Rows; -1 when
    // none does. Every transaction inserts a new row into each table it
    // changes, so a table's rows never come back: they name one run of
    // states.
    auto tableStateFrom = [&states](Integer T, const TTableRows& Rows, int From) {
      for (size_t n = static_cast<size_t>(From); n < states.size(); ++n)
        if (states[n][static_cast<size_t>(T)] == Rows) return static_cast<int>(n);
      return -1;
    };
    std::filesystem::remove((path + ".journal").c_str());
    std::filesystem::remove(stop.c_str());
    Put(path, start);
    StopCacheManagerThread();

    // A scanner tells how many scans it made (up to 120) once it sees the
    // stop file; it leaves with 3 on a table read that is in no state, 4 on
    // one older than the table's read before, 5 on a row or index found
    // amiss, 2 on an engine error other than a refused lock.
    std::vector<std::unique_ptr<TChildProcess>> scanners;
    for (int k = 0; k < Scanners; ++k) {
      scanners.push_back(std::make_unique<TChildProcess>([&](TChildProcess& self) {
        try {
          TStore store(path);
          store.Open();
          self.Send('r');
          const testing::TestResult& result = *testing::UnitTest::GetInstance()->current_test_info()->result();
          std::array<int, TableCount> last{};
          int made = 0;
          while (!std::filesystem::exists(stop.c_str())) {
            const int failures = result.total_part_count();
            TModel read;
            try {
              read = store.Read(true);
            } catch (const EZDRException& e) {
              // A table a writer holds for its commit refuses the scan's
              // lock, and so may the lock file's and the free-space lock
              // that a writer holds long under its slowed writes: nothing
              // was read, the scan is tried again.
              const Integer code = e.NativeError;
              if (code != 11892 && code != 11896 && code != 10629 && code != 12299 && code != 50041) throw;
              continue;
            }
            if (result.total_part_count() != failures) return 5;
            // Each table is read under its lock; commits may come between
            // the tables, so each is held against the states on its own.
            for (Integer t = 0; t < TableCount; ++t) {
              const size_t k = static_cast<size_t>(t);
              const int found = tableStateFrom(t, read[k], last[k]);
              if (found < 0) {
                const int any = tableStateFrom(t, read[k], 0);
                std::fprintf(stderr, "scanner: table %d found in state %d after state %d\n", t, any, last[k]);
                return any < 0 ? 3 : 4;
              }
              last[k] = found;
            }
            ++made;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
          self.Send(static_cast<char>(std::min(made, 120)));
          // Whether any value was read where the file keeps it.
          self.Send(store.PagesLent() > 0 ? 'l' : 'n');
          self.Receive();
        } catch (const std::exception& e) {
          std::fprintf(stderr, "scanner: %s\n", e.what());
          return 2;
        }
        return 0;
      }));
      ASSERT_EQ(scanners.back()->Receive(), 'r');
    }

    // Each writer finds the state the one before left (recovering it when
    // it was cut off), tells its number, then runs the transactions after
    // it and reports each commit.
    int expected = 0;
    bool inFlight = false;
    for (int w = 0; w < Writers; ++w) {
      TChildProcess writer([&](TChildProcess& self) {
        SetFileFaultHookForTesting([](TFileOperation Operation, THandle) -> Cardinal {
          if (Operation == TFileOperation::Write) std::this_thread::sleep_for(std::chrono::microseconds(200));
          return 0;
        });
        try {
          TStore store(path);
          store.Open();
          TModel model = store.Read();
          const int at = stateOf(model);
          self.Send(static_cast<char>(at < 0 ? 127 : at));
          if (at < 0) return 3;
          for (Integer txn = Setup + at + 1; txn <= Setup + MaxTransactions; ++txn) {
            const std::vector<TStep> steps = StepsOf(roundSeed, txn, model);
            try {
              store.Run(steps);
            } catch (const EZDRException& e) {
              // Tables the scanners held refused the commit, which was
              // rolled back: it runs again.
              if (e.NativeError != 10826) throw;
              --txn;
              continue;
            }
            Apply(model, steps);
            if (!self.Send('c')) return 1;
          }
        } catch (const std::exception& e) {
          std::fprintf(stderr, "writer: %s\n", e.what());
          return 2;
        }
        return 0;
      });
      const int at = static_cast<unsigned char>(writer.Receive());
      ASSERT_TRUE(at == expected || (inFlight && at == expected + 1))
          << "writer " << w << " found state " << at << " where " << expected << " was committed";
      int reported = 0;
      const int wait = static_cast<int>(random() % 3);
      while (reported < wait && writer.Receive() == 'c') ++reported;
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
      writer.Kill();
      while (writer.Receive() == 'c') ++reported;
      ASSERT_LT(at + reported, MaxTransactions) << "the writer ended before the kill";
      expected = at + reported;
      inFlight = true;
    }
    { std::FILE* f = std::fopen(stop.c_str(), "w"); if (f) std::fclose(f); }
    for (auto& scanner : scanners) {
      const char made = scanner->Receive();
      const char lent = scanner->Receive();
      if (made > 0) EXPECT_EQ(lent, 'l') << "a scanner read no value in place";
      scanner->Send('q');
      EXPECT_EQ(scanner->Wait(), 0) << "a scanner read a state no committed transaction made (see its exit code)";
      scans += static_cast<unsigned char>(made);
    }
    TStore store(path);
    store.Open();
    const int final = stateOf(store.Read());
    EXPECT_TRUE(final == expected || final == expected + 1)
        << "the file holds state " << final << " after " << expected << " reported transactions";
  }
  std::filesystem::remove(stop.c_str());
  std::printf("scan crash test: %d scans\n", scans);
  EXPECT_GT(scans, 0);
}

}  // namespace
}  // namespace disktable_test
