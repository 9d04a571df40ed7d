// Insert, update and delete of rows through the advanced table data, on rows
// kept in pages of the table cache and real B-tree indexes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/foundations/DataTypes.h"
#include "engine/foundations/MemoryManager.h"
#include "engine/foundations/WideStringList.h"
#include "engine/foundations/ZDRException.h"
#include "engine/values/ZDRVariant.h"
#include "engine/storage/btree/BTreeIndex.h"
#include "engine/storage/table/AuxiliaryCursor.h"
#include "engine/storage/table/BLOBValueBlocks.h"
#include "engine/storage/page/Caches.h"
#include "engine/storage/table/IndexManager.h"
#include "engine/storage/table/RecordBitmap.h"
#include "engine/storage/table/RecordManager.h"
#include "engine/storage/table/SequenceManager.h"
#include "engine/storage/page/Caches.h"
#include "engine/storage/table/Transaction.h"
#include "platform/win/Process.h"
#include "tests/engine/storage/table/AdvancedTestTable.h"
#include "tests/engine/storage/table/FakeKeyConditions.h"
#include "tests/engine/storage/table/ForeignKeyTestDatabase.h"
#include "tests/engine/storage/table/ManagerTestSupport.h"
#include "tests/support/EnvNumber.h"

namespace {

constexpr Integer IDField = 0;    // auto-increment
constexpr Integer CodeField = 1;  // unique through IX_CODE
// Indexed by IX_QTY, which allows equal values.
constexpr Integer QtyField = 2;

// Runs Action and returns the native error and message it raised, or 0 and an empty text if it
// raised none. Exceptions of other types pass through and fail the test.
template <class F>
std::pair<Integer, std::string> Failure(F Action) {
  try {
    Action();
  } catch (const EZDRException& e) {
    return {e.NativeError, e.Message()};
  }
  return {0, ""};
}

// One items table with two indexes, three sessions and a cursor of session 1. The helpers write
// rows through a cursor's record buffer and read them back by a full scan, so that a test can
// compare rows, indexes and locks after each operation.
class RowOperationsTest : public ::testing::Test {
protected:
  RowOperationsTest() {
    Db.DatabaseName = "DB";
    Table = MakeTable();
    CreateItemsTable(*Table, S1);
    Cursor = std::make_unique<TAdvancedTestCursor>(S1, *Table);
    // The table gave its definitions ids of its own.
    CodeIndex = Table->GetIndexDefs()->GetIndexDef(0)->ObjectID;
    QtyIndex = Table->GetIndexDefs()->GetIndexDef(1)->ObjectID;
  }
  // The cursors go first, while their sessions and the tables still exist.
  ~RowOperationsTest() override {
    Cursor.reset();
    Other.reset();
  }

  TAdvancedTestTable* MakeTable(std::shared_ptr<TAdvancedTestStore> Store = nullptr) {
    // Passing another table's store gives a second table data over the same stored state, as the
    // tests with two processes need.
    auto* table = new TAdvancedTestTable(&Db, std::move(Store));
    Db.AddTableData(table);  // the database data owns it
    return table;
  }

  // The cursor's record buffer as a new row.
  static void SetRow(TZDRCursor& C, std::optional<Integer> ID, Integer Code, Integer Qty = 0) {
    // Starts from an initialized buffer, so nothing of the row read before remains. Without an ID
    // the field is not set here, and the insert draws its value from the sequence.
    C.InitRecordBuffer(C.CurrentRecordBuffer, false);
    if (ID) Put(C, IDField, *ID);
    Put(C, CodeField, Code);
    Put(C, QtyField, Qty);
  }
  static void Put(TZDRCursor& C, Integer FieldNo, Integer Value) {
    const TZDRFieldDef& def = *C.FieldDefs->GetFieldDef(FieldNo);
    // Writes the value and clears the field's null flag; with the flag still set the value would
    // count as null. Only for fields of 4 bytes.
    std::memcpy(C.CurrentRecordBuffer + def.BufferOffset, &Value, 4);
    SetRecordFieldNull(FieldNo, false, C.CurrentRecordBuffer);
  }
  // Reads from the buffer passed in and takes only the field's offset from the cursor, so it also
  // serves rows delivered by a scan. Null flags are not looked at.
  static Integer Get(const TZDRCursor& C, const Byte* Buffer, Integer FieldNo) {
    Integer value;
    std::memcpy(&value, Buffer + C.FieldDefs->GetFieldDef(FieldNo)->BufferOffset, 4);
    return value;
  }

  // Inserts through the given cursor, or through session 1's if there is none, and returns the new
  // row's record ID. The cursor stands on that row afterwards.
  TZDRRecordID Insert(Integer Code, Integer Qty = 0, TAdvancedTestCursor* C = nullptr) {
    TAdvancedTestCursor& c = C ? *C : *Cursor;
    SetRow(c, std::nullopt, Code, Qty);
    EXPECT_TRUE(c.TableData->InsertRecord(c));
    return c.CurrentRecordID;
  }

  // Every record as session S reads it, by record id: (ID, CODE, QTY).
  std::map<Int64, std::vector<Integer>> Rows(TAdvancedTestTable& T, Integer S) {
    std::map<Int64, std::vector<Integer>> rows;
    ScanRecords(T, S, [&](Int64 ID, const Byte* Buffer) {
      // The offsets come from session 1's cursor even if T is another table data, so T must have
      // the same fields.
      rows[ID] = {Get(*Cursor, Buffer, IDField), Get(*Cursor, Buffer, CodeField), Get(*Cursor, Buffer, QtyField)};
    });
    return rows;
  }
  std::vector<Integer> Codes(TAdvancedTestTable& T, Integer S) {
    std::vector<Integer> codes;
    for (const auto& row : Rows(T, S)) codes.push_back(row.second[1]);
    // Sorted, so the result does not depend on where in the pages the rows were put.
    std::sort(codes.begin(), codes.end());
    return codes;
  }

  // Every index holds exactly the records a full scan finds.
  void ExpectIndexesMatchScan(TAdvancedTestTable& T, Integer S) {
    // The map delivers the record IDs in ascending order, and the comparisons need the same order
    // from IndexRecordIDs. A missing key, a leftover key and a key for the wrong record all make
    // the lists differ.
    std::vector<Int64> scanned;
    for (const auto& row : Rows(T, S)) scanned.push_back(row.first);
    EXPECT_EQ(IndexRecordIDs(T, CodeIndex, S), scanned) << "IX_CODE";
    EXPECT_EQ(IndexRecordIDs(T, QtyIndex, S), scanned) << "IX_QTY";
    EXPECT_EQ(T.RecordManager->GetRecordCount(), static_cast<Int64>(scanned.size()));
  }

  // True for a lock of either kind, on the table or on a record, so a false result shows that the
  // session gave back everything.
  bool HoldsLock(Integer SessionID) {
    TZDRTableLockRecord record;
    return Table->LockManager->GetLockRecord(SessionID, record);
  }

  void SetBitmap(TZDRCursor& C, const std::vector<TZDRRecordID>& IDs) {
    // Replaces the view the cursor had. Activating the new list first does no harm to the IDs
    // added next, while an inactive one would find no record.
    C.RecordBitmap = TZDROwned<TZDRRecordBitmap>(new TZDRRecordBitmap(Table), [](TZDRRecordBitmap* B) { delete B; });
    C.RecordBitmap->SetAllRecords(true);
    for (const TZDRRecordID& id : IDs) C.RecordBitmap->AddRecordID(id);
  }

  // Declared before the sessions and cursors, so it is destroyed after them; the tables it owns
  // live as long as anything that refers to them.
  TCopyingDatabaseData Db;
  TStorageTestSession S1{1};
  TStorageTestSession S2{2};
  TStorageTestSession S3{3};
  TAdvancedTestTable* Table;  // owned by Db
  Integer CodeIndex = -1;
  Integer QtyIndex = -1;
  std::unique_ptr<TAdvancedTestCursor> Cursor;
  std::unique_ptr<TAdvancedTestCursor> Other;
};

// ---- reads inside a cursor's table access ---------------------------------------

// Three sessions, each with a cursor walking IX_CODE, take and give back
// their cursors' table accesses (LockTable and UnlockTable), step, count,
// insert, start, commit and roll back transactions and give back all their
// locks, at random. Every row read runs under a lock of its session that
// covers it, inside an open stretch and the gate; every step and count sees
// the rows the model says (the committed ones, and the writer's own); every
// lock is granted or refused as the other sessions' holds say; and the
// holds, counted by a model of the lock manager, are what the manager shows.
TEST_F(RowOperationsTest, RandomCursorAccessesStepsAndChangesOfSessionsAnswerAsTheModel) {
  // With the defaults each run draws the same sequence. The two variables allow another seed or a
  // longer run, and a failure names the step it happened in.
  const unsigned seed = EnvNumber("VX_CURSOR_ACCESS_SEED", 20261218);
  const unsigned steps = EnvNumber("VX_CURSOR_ACCESS_STEPS", 1500);
  std::mt19937 random(seed);
  auto below = [&](unsigned n) { return static_cast<unsigned>(random() % n); };

  Other = std::make_unique<TAdvancedTestCursor>(S2, *Table);
  TAdvancedTestCursor third(S3, *Table);
  // What the model knows of one session: its cursor, its open accesses, the rows it has not
  // committed yet and the locks it should hold.
  struct TSide {
    TStorageTestSession* S = nullptr;
    TAdvancedTestCursor* C = nullptr;
    std::vector<bool> Accesses;  // the cursor's open LockTables, ForWrite
    std::set<Integer> Uncommitted;
    Integer At = -1;  // the code the cursor stands on; -1 before the first
    // The lock manager's holds as the model counts them.
    Cardinal SHolds = 0;
    bool RW = false;
    bool IRW = false;
  };
  TSide sides[3];
  TStorageTestSession* sessions[3] = {&S1, &S2, &S3};
  TAdvancedTestCursor* cursors[3] = {Cursor.get(), Other.get(), &third};
  for (size_t i = 0; i < 3; ++i) {
    sides[i].S = sessions[i];
    sides[i].C = cursors[i];
    // Walking the unique code index makes the order of the steps the order of the codes, so a
    // sorted set can predict the next row.
    cursors[i]->IndexID = CodeIndex;
  }
  std::set<Integer> committed;
  Integer writer = -1;  // the side whose transaction wrote

  // The result of the call is not looked at: for a session without a lock the fields are read as
  // the record started out.
  auto recordOf = [&](const TSide& side) {
    TZDRTableLockRecord record;
    Table->LockManager->GetLockRecord(side.S->SessionID, record);
    return record;
  };
  // Whether a request for Mode by side A is granted, from the holds of all.
  auto grants = [&](size_t A, Byte Mode) {
    // A lock the session already holds covers a request for the same or a weaker mode, whatever
    // the others hold.
    const TZDRTableLockRecord own = recordOf(sides[A]);
    if (Mode == tlmShared && (own.SHolds > 0 || own.IRWHolds > 0 || own.RWHeld)) return true;
    if (Mode == tlmIntentReadWrite && (own.IRWHolds > 0 || own.RWHeld)) return true;
    if (Mode == tlmReadWrite && own.RWHeld) return true;
    // Against the others, read-write excludes each mode, shared excludes only read-write, and an
    // intent lock excludes all but shared. While B holds an intent lock, A may still read but gets
    // neither an intent nor a read-write lock.
    for (size_t b = 0; b < 3; ++b) {
      if (b == A) continue;
      const TZDRTableLockRecord other = recordOf(sides[b]);
      if (other.RWHeld) return false;
      if (Mode == tlmReadWrite && other.SHolds > 0) return false;
      if (Mode != tlmShared && other.IRWHolds > 0) return false;
    }
    return true;
  };
  // The lock an access of side A asks for (NoLock: none).
  constexpr Byte NoLock = 0xFF;
  auto lockOf = [&](size_t A, bool ForWrite) -> Byte {
    // The transaction that has written needs no further lock. Another open transaction asks for
    // the intent lock once, for reads too, and keeps it. Outside a transaction an access takes
    // shared or read-write according to its purpose.
    if (static_cast<Integer>(A) == writer) return NoLock;
    if (sides[A].S->InTransaction()) return sides[A].IRW ? NoLock : Byte(tlmIntentReadWrite);
    return ForWrite ? Byte(tlmReadWrite) : Byte(tlmShared);
  };
  // The model's holds after side A's access was granted that lock.
  auto granted = [&](size_t A, Byte Mode) {
    // Shared holds are counted, the other two are flags. However many write accesses a session has
    // open, the first one to end therefore drops its read-write hold. NoLock matches none of the
    // lines.
    if (Mode == tlmShared) ++sides[A].SHolds;
    if (Mode == tlmReadWrite) sides[A].RW = true;
    if (Mode == tlmIntentReadWrite) sides[A].IRW = true;
  };
  // And after an access of side A ended: outside a transaction (and not
  // the writer's) it gives back its kind of lock.
  auto ended = [&](size_t A, bool ForWrite) {
    // A transaction keeps its locks until it commits or rolls back, so the end of an access
    // changes nothing then.
    if (sides[A].S->InTransaction() || static_cast<Integer>(A) == writer) return;
    // The shared count may be 0 here although an access is ending, because giving back all locks
    // leaves the accesses open.
    if (ForWrite)
      sides[A].RW = false;
    else if (sides[A].SHolds > 0)
      --sides[A].SHolds;
  };
  auto visible = [&](size_t A) {
    // Other sessions' uncommitted rows are left out: with 5 and 9 committed and 7 written by
    // session 1, session 1 sees 5, 7, 9 and session 2 sees 5, 9.
    std::set<Integer> rows = committed;
    if (static_cast<Integer>(A) == writer) rows.insert(sides[A].Uncommitted.begin(), sides[A].Uncommitted.end());
    return rows;
  };

  // Every row read: its session holds a lock that covers it.
  std::string uncovered;
  // Called from inside the table's read, so it only notes the first read without cover; the check
  // at the end of the step reports it. Sessions 1 to 3 are sides 0 to 2.
  Table->OnRowRead = [&](Integer SessionID) {
    const size_t a = static_cast<size_t>(SessionID - 1);
    const TZDRTableLockRecord record = recordOf(sides[a]);
    // The writer counts as covered without a look at its record. Otherwise a transaction needs its
    // intent or a read-write lock, and a session outside one needs shared or read-write.
    const bool covered = static_cast<Integer>(a) == writer ||
                         (sides[a].S->InTransaction() ? record.IRWHolds > 0 || record.RWHeld
                                                      : record.SHolds > 0 || record.RWHeld);
    if (uncovered.empty() && (!covered || Table->OperationGateHolds() != 1 || Table->AccessCount() <= 0))
      uncovered = "session " + std::to_string(SessionID) + ": S " + std::to_string(record.SHolds) + ", RW " +
                  std::to_string(record.RWHeld) + ", gate " + std::to_string(Table->OperationGateHolds()) +
                  ", accesses " + std::to_string(Table->AccessCount());
  };

  for (unsigned step = 0; step < steps; ++step) {
    const size_t a = below(3);
    TSide& side = sides[a];
    TZDRCursor& c = *side.C;
    const bool inTransaction = side.S->InTransaction();
    // Out of 100 draws, about 16 open an access, 12 close one, 36 step, 8 count, 12 insert, 6
    // begin, 7 end a transaction and 3 give back all locks.
    const unsigned what = below(100);
    std::string op;
    if (what < 16) {
      op = "lock";
      const bool forWrite = below(4) == 0;
      const Byte mode = lockOf(a, forWrite);
      const bool expect = mode == NoLock || grants(a, mode);
      const Integer code = Failure([&] { Table->BeginCursorAccess(c, forWrite, 11892); }).first;
      // A refused access raises the code that the caller handed in, and leaves neither a hold nor
      // an open access in the model.
      ASSERT_EQ(code, expect ? 0 : 11892) << op << " step " << step;
      if (expect) {
        granted(a, mode);
        side.Accesses.push_back(forWrite);
      }
    } else if (what < 28) {
      op = "unlock";
      if (side.Accesses.empty()) continue;
      // The access opened last ends first, with the same purpose it was opened for, as that
      // decides which lock is given back.
      const bool forWrite = side.Accesses.back();
      side.Accesses.pop_back();
      Table->EndCursorAccess(c, forWrite);
      ended(a, forWrite);
    } else if (what < 64) {
      op = "step";
      // At the end, or with no row under the cursor, the walk starts again from the beginning.
      // Codes are 0 or more, so looking above -1 finds the lowest one.
      if (c.Eof || side.At == -1) {
        c.SetToBegin();
        side.At = -1;
      }
      const std::set<Integer> rows = visible(a);
      // The model's answer: standing on 17 with 5, 17 and 40 visible, the step must land on 40.
      // The row stood on may meanwhile have neighbours that other sessions committed.
      const auto next = rows.upper_bound(side.At);
      const Byte mode = lockOf(a, false);
      const bool expect = mode == NoLock || grants(a, mode);
      Byte result = 0;
      const Integer code = Failure([&] { result = Table->GetRecord(c, grmNext); }).first;
      ASSERT_EQ(code, expect ? 0 : 11896) << op << " step " << step;
      // A refused read leaves the cursor and the model where they were, so the next step of this
      // side goes on from the same code.
      if (!expect) continue;
      // The read takes its own lock and gives it back at once. Inside a transaction the first such
      // read leaves the intent lock behind, which is why both calls are needed.
      granted(a, mode);
      ended(a, false);
      if (next == rows.end()) {
        ASSERT_EQ(result, ZDRGetResult::grEOF) << op << " step " << step;
        // The next step of this side begins a new walk.
        side.At = -1;
      } else {
        ASSERT_EQ(result, ZDRGetResult::grOK) << op << " step " << step;
        ASSERT_EQ(Get(c, c.CurrentRecordBuffer, CodeField), *next) << op << " step " << step;
        side.At = *next;
      }
    } else if (what < 72) {
      op = "count";
      const Byte mode = lockOf(a, false);
      const bool expect = mode == NoLock || grants(a, mode);
      Int64 count = -1;
      const Integer code = Failure([&] { count = Table->GetRecordCount(c, false); }).first;
      ASSERT_EQ(code, expect ? 0 : 11902) << op << " step " << step;
      if (!expect) continue;
      granted(a, mode);
      ended(a, false);
      // The writer's count includes its own uncommitted rows, and the others' counts do not.
      ASSERT_EQ(count, static_cast<Int64>(visible(a).size())) << op << " step " << step;
    } else if (what < 84) {
      op = "insert";
      // With more than 300 of the 400 possible codes committed no further row is inserted, because
      // the draw below repeats until it finds a free one.
      if (committed.size() > 300) continue;
      Integer code = 0;
      do code = static_cast<Integer>(below(400)); while (committed.count(code) != 0 || side.Uncommitted.count(code) != 0);
      bool taken = false;
      for (const TSide& s : sides) taken = taken || s.Uncommitted.count(code) != 0;
      if (taken) continue;  // another transaction's unique key: not this test's subject
      const Byte mode = lockOf(a, true);
      const bool expect = mode == NoLock || grants(a, mode);
      SetRow(c, std::nullopt, code);
      // The ID is left to the sequence, and the code is free, so a lock refusal is the one failure
      // expected here.
      const Integer failure = Failure([&] { Table->InsertRecord(c); }).first;
      ASSERT_EQ(failure, expect ? 0 : 11897) << op << " step " << step;
      if (!expect) continue;
      granted(a, mode);
      ended(a, true);
      if (inTransaction) {
        // From now on lockOf gives this side no lock to ask for, and visible shows it its own row.
        writer = static_cast<Integer>(a);
        side.Uncommitted.insert(code);
      } else {
        committed.insert(code);
      }
      // The insert moved the cursor onto its new row.
      side.At = code;
    } else if (what < 90) {
      op = "begin";
      if (inTransaction) continue;
      StartTestTransaction(*side.S, &Db);
    } else if (what < 97) {
      if (!inTransaction) continue;
      // A commit turns the transaction's IRW into RW, which others' shared
      // and read-write holds refuse: then it rolls back instead. The RW goes
      // with the transaction's locks, a read-write hold from before too.
      const bool commit = below(2) == 0 && (!side.IRW || grants(a, tlmReadWrite));
      op = commit ? "commit" : "rollback";
      if (commit) {
        CommitTestTransaction(*side.S);
        // The rows become visible to all sides here; after a rollback they are simply dropped with
        // the set below.
        if (static_cast<Integer>(a) == writer) committed.insert(side.Uncommitted.begin(), side.Uncommitted.end());
        if (side.IRW) side.RW = false;
      } else {
        RollbackTestTransaction(*side.S);
      }
      if (static_cast<Integer>(a) == writer) writer = -1;
      side.Uncommitted.clear();
      side.IRW = false;
      // The row under the cursor may have gone with a rollback, so the walk starts afresh after
      // either end.
      c.SetToBegin();
      side.At = -1;
    } else {
      op = "release all";
      if (inTransaction) continue;
      // Only the locks go. The side's open accesses stay in its list and are ended later, when
      // there may be no hold left to give back.
      Db.UnlockAllTablesForSession(side.S->SessionID);
      side.SHolds = 0;
      side.RW = false;
    }

    // These checks follow each step that was carried out: no uncovered read, the gate given back,
    // and each session's holds equal to the model's. As grants reads the manager's own records,
    // this comparison is what ties its answers to the model.
    ASSERT_EQ(uncovered, "") << op << " step " << step;
    ASSERT_EQ(Table->OperationGateHolds(), 0) << op << " step " << step;
    bool anyTransaction = false;
    size_t accesses = 0;
    for (size_t b = 0; b < 3; ++b) {
      const TZDRTableLockRecord record = recordOf(sides[b]);
      ASSERT_EQ(record.SHolds, sides[b].SHolds) << op << " step " << step << ", session " << b + 1;
      ASSERT_EQ(record.RWHeld, sides[b].RW) << op << " step " << step << ", session " << b + 1;
      ASSERT_EQ(record.IRWHolds > 0, sides[b].IRW) << op << " step " << step << ", session " << b + 1;
      anyTransaction = anyTransaction || sides[b].S->InTransaction();
      accesses += sides[b].Accesses.size();
    }
    // The model counts only the accesses opened by the lock step, so the two numbers are compared
    // only while no transaction is open.
    if (!anyTransaction) {
      ASSERT_EQ(Table->AccessCount(), static_cast<Integer>(accesses)) << op << " step " << step;
    }
  }
  // The callback refers to local variables of this test, so it must go before they do.
  Table->OnRowRead = nullptr;
  for (TSide& side : sides) {
    // Transactions end before the accesses, and both before the third cursor, a local, is
    // destroyed.
    if (side.S->InTransaction()) RollbackTestTransaction(*side.S);
    while (!side.Accesses.empty()) {
      Table->EndCursorAccess(*side.C, side.Accesses.back());
      side.Accesses.pop_back();
    }
  }
}

// ---- insert -----------------------------------------------------------------------

TEST_F(RowOperationsTest, InsertFillsAutoincFieldsAndAGivenLargerValueMovesTheSequence) {
  Insert(5);
  EXPECT_EQ(Get(*Cursor, Cursor->CurrentRecordBuffer, IDField), 0) << "the initial value comes first";
  // A given 10 moves the sequence there, so the next row gets 11 and not 1.
  SetRow(*Cursor, 10, 6);
  ASSERT_TRUE(Table->InsertRecord(*Cursor));
  Insert(7);
  EXPECT_EQ(Get(*Cursor, Cursor->CurrentRecordBuffer, IDField), 11);
  EXPECT_EQ(Table->GetLastAutoincValue(IDField, &S1), 11);
  EXPECT_EQ(Failure([&] { Table->GetLastAutoincValue(IDField, &S2); }).first, 30012) << "S2 drew no value";
  EXPECT_EQ(Failure([&] { Table->GetLastAutoincValue(CodeField, &S1); }).first, 30011) << "no sequence";

  // The value set counts as already used: after 100 the next insert gets 101.
  Table->SetAutoincValue(IDField, *Cursor, 100);
  EXPECT_EQ(Table->Store->Stamp.LastOperation, topSetAutoincValue);
  Insert(8);
  EXPECT_EQ(Get(*Cursor, Cursor->CurrentRecordBuffer, IDField), 101);
  EXPECT_EQ(Table->Store->Stamp.LastOperation, topInsert);
  EXPECT_FALSE(Cursor->Bof);
  EXPECT_FALSE(Cursor->Eof);
  EXPECT_EQ(Codes(*Table, 1), (std::vector<Integer>{5, 6, 7, 8}));
  ExpectIndexesMatchScan(*Table, 1);
  EXPECT_EQ(Table->Cache()->ModifiedPageCount(), 0) << "published at once";
}

TEST_F(RowOperationsTest, AFailedSetAutoincValueLeavesTheSequenceAsItWas) {
  Insert(5);
  const Integer saves = Table->StampSaves;
  // Makes writing the table's state raise 99103, which comes after the sequence was changed in
  // memory.
  Table->FailStateWrite = true;
  EXPECT_EQ(Failure([&] { Table->SetAutoincValue(IDField, *Cursor, 100); }).first, 99103);
  Table->FailStateWrite = false;
  EXPECT_EQ(Table->StampSaves, saves) << "nothing published";
  EXPECT_EQ(Table->Cache()->ModifiedPageCount(), 0);
  Insert(6);
  // The first row took 0, so 1 shows that the failed call did not leave the sequence at 100, which
  // would have given 101.
  EXPECT_EQ(Get(*Cursor, Cursor->CurrentRecordBuffer, IDField), 1);
}

TEST_F(RowOperationsTest, TheAutoincOperationsRaiseTheirCodesWhenTheTableIsLocked) {
  Insert(5);
  // Session 2's read-write lock keeps session 1 out of both calls, each with its own code. After
  // the release the last value drawn, 0, can be read.
  ASSERT_TRUE(Table->LockTableReadWrite(2));
  EXPECT_EQ(Failure([&] { Table->GetLastAutoincValue(IDField, &S1); }).first, 11905);
  EXPECT_EQ(Failure([&] { Table->SetAutoincValue(IDField, *Cursor, 50); }).first, 11906);
  Table->UnlockTableReadWrite(2);
  EXPECT_EQ(Table->GetLastAutoincValue(IDField, &S1), 0);
}

TEST_F(RowOperationsTest, AUniqueViolationLeavesNoRecordNoKeyAndNoChangedPage) {
  Insert(5);
  // The number of page writes and the page contents before the failing insert; both have to be the
  // same after it.
  const Integer writes = Db.Pages().Writes;
  const auto images = Db.Pages().Images;
  SetRow(*Cursor, std::nullopt, 5);
  const auto failure = Failure([&] { Table->InsertRecord(*Cursor); });
  EXPECT_EQ(failure.first, 30320);
  EXPECT_EQ(failure.second, "Constraint unique 'UQ_CODE' violated. Duplicate found. - Native error: 30320");
  EXPECT_EQ(Cursor->LastResult, -8);
  EXPECT_EQ(Codes(*Table, 1), std::vector<Integer>{5});
  ExpectIndexesMatchScan(*Table, 1);
  EXPECT_EQ(Table->Cache()->ModifiedPageCount(), 0);
  EXPECT_EQ(Db.Pages().Writes, writes);
  EXPECT_EQ(Db.Pages().Images, images);
  // A failure has to give back the gate and the lock as well, or the next operation on the table
  // would be blocked.
  EXPECT_EQ(Table->OperationGateHolds(), 0);
  EXPECT_FALSE(HoldsLock(1));
  Insert(6);
  EXPECT_EQ(Get(*Cursor, Cursor->CurrentRecordBuffer, IDField), 1) << "the failed insert drew no value";
}

TEST_F(RowOperationsTest, AFailedInsertInATransactionUndoesOnlyItsOwnWork) {
  StartTestTransaction(S1, &Db);
  // Work of the same transaction from before the failure; it has to survive each of the two failed
  // inserts below.
  Insert(5, 1);
  // The record and its keys are written, then the state cannot be.
  Table->FailStateWrite = true;
  SetRow(*Cursor, std::nullopt, 6, 2);
  EXPECT_EQ(Failure([&] { Table->InsertRecord(*Cursor); }).first, 99103);
  Table->FailStateWrite = false;
  // Read by session 1, which sees its own uncommitted rows: code 5 is still there and 6 is gone.
  EXPECT_EQ(Codes(*Table, 1), std::vector<Integer>{5});
  ExpectIndexesMatchScan(*Table, 1);
  // A unique violation inside the transaction as well.
  SetRow(*Cursor, std::nullopt, 5, 3);
  EXPECT_EQ(Failure([&] { Table->InsertRecord(*Cursor); }).first, 30320);
  Insert(7, 4);
  CommitTestTransaction(S1);

  // Read by session 2, so this shows what the commit published.
  EXPECT_EQ(Codes(*Table, 2), (std::vector<Integer>{5, 7})) << "nothing of the failed insert was published";
  ExpectIndexesMatchScan(*Table, 2);
}

// Inserts go in among the entries of full index leaves, and a failed one
// after its keys were written goes back to its mark, which keeps of each
// leaf only the head and the entry's worth of bytes the insert's move
// covered: many rows in one transaction at random places of both indexes,
// every third one failing after its keys; the indexes hold exactly the rows
// along the way, after the commit too.
TEST_F(RowOperationsTest, FailedInsertsAmongFullLeavesGiveBackTheEntriesTheyMoved) {
  StartTestTransaction(S1, &Db);
  // A fixed seed, so that a failing place in the index comes back in the next run.
  std::mt19937 random(20261221);
  std::vector<Integer> codes;
  std::set<Integer> used;
  for (int i = 0; i < 3000; ++i) {
    Integer code = 0;
    // Insert reports false for a code drawn before, and the draw is repeated. Codes of failed
    // inserts stay in the set too, so no insert here fails for a duplicate.
    do code = static_cast<Integer>(random() % 1000000); while (!used.insert(code).second);
    const Integer qty = static_cast<Integer>(random() % 5000);
    // Rows with i % 3 == 2 are made to fail: 1000 of the 3000, which leaves 2000 codes in the
    // list.
    if (i % 3 != 2) {
      Insert(code, qty);
      codes.push_back(code);
      continue;
    }
    Table->FailStateWrite = true;
    SetRow(*Cursor, std::nullopt, code, qty);
    ASSERT_EQ(Failure([&] { Table->InsertRecord(*Cursor); }).first, 99103);
    Table->FailStateWrite = false;
    // Holds for i = 2, 602, 1202, 1802 and 2402. Each of these is a failing row, so the indexes
    // are compared right after an insert was taken back.
    if (i % 600 == 2) ExpectIndexesMatchScan(*Table, 1);
  }
  std::sort(codes.begin(), codes.end());
  EXPECT_EQ(Codes(*Table, 1), codes);
  ExpectIndexesMatchScan(*Table, 1);
  CommitTestTransaction(S1);
  EXPECT_EQ(Codes(*Table, 2), codes);
  ExpectIndexesMatchScan(*Table, 2);
}

// ---- update -----------------------------------------------------------------------

TEST_F(RowOperationsTest, UpdateReplacesTheKeysAndReleasesTheRecordLock) {
  Insert(5, 1);
  const TZDRRecordID id = Insert(6, 2);
  // Takes the record lock that the update gives back once the row is written.
  Table->LockRecordForEdit(*Cursor);
  Put(*Cursor, CodeField, 9);
  Put(*Cursor, QtyField, 3);
  ASSERT_TRUE(Table->UpdateRecord(*Cursor));
  EXPECT_EQ(Cursor->OldBuffer, nullptr) << "given back";
  EXPECT_FALSE(HoldsLock(1)) << "the record lock went with the write";
  // The row was the second insert, so its ID is 1; code and quantity are the new ones. The record
  // ID has not changed.
  EXPECT_EQ(Rows(*Table, 1)[RecordKey(id)], (std::vector<Integer>{1, 9, 3}));
  ExpectIndexesMatchScan(*Table, 1);
  EXPECT_EQ(Table->Store->Stamp.LastOperation, topUpdate);

  // Code 5 belongs to the first row. The refused update has to leave the old key 9 in the index
  // and no second entry for 5.
  Put(*Cursor, CodeField, 5);
  EXPECT_EQ(Failure([&] { Table->UpdateRecord(*Cursor); }).first, 30320);
  EXPECT_EQ(Cursor->LastResult, -8);
  EXPECT_EQ(Codes(*Table, 1), (std::vector<Integer>{5, 9}));
  ExpectIndexesMatchScan(*Table, 1);
}

TEST_F(RowOperationsTest, UpdateOfAMissingRecordIsRefused) {
  Insert(5);
  // No record lies on this page, so the update has nothing to replace and must say so with the ID
  // it was given.
  Cursor->CurrentRecordID = TZDRRecordID{999, 0};
  const auto failure = Failure([&] { Table->UpdateRecord(*Cursor); });
  EXPECT_EQ(failure.first, 11916);
  EXPECT_EQ(failure.second,
            "Error in table 'T', inMemory = False - record does not exist. ID = (999, 0), SessionID = 1 - Native "
            "error: 11916");
}

// ---- positions and locks ------------------------------------------------------------

TEST_F(RowOperationsTest, BofAndEofAreRefusedBeforeAnyLock) {
  Insert(5);
  struct Case {
    const char* Operation;
    bool Bof;
    Integer Code;
  };
  // Each operation has one code for the position before the first row and another for the one
  // after the last, so the code alone tells what was tried and where.
  const Case cases[] = {{"update", true, 11917},      {"update", false, 11918}, {"lock", true, 11919},
                        {"lock", false, 11920},       {"delete", true, 11921},  {"delete", false, 11922}};
  for (const Case& c : cases) {
    if (c.Bof)
      Cursor->SetToBegin();
    else
      Cursor->SetToEnd();
    const auto failure = Failure([&] {
      const std::string op = c.Operation;
      if (op == "update")
        Table->UpdateRecord(*Cursor);
      else if (op == "lock")
        Table->LockRecordForEdit(*Cursor);
      else
        Table->DeleteRecord(*Cursor);
    });
    EXPECT_EQ(failure.first, c.Code) << c.Operation;
    EXPECT_NE(failure.second.find(c.Bof ? "cursor is on BOF position" : "cursor is on EOF position"),
              std::string::npos);
    // A lock left behind here would keep other sessions out although the operation did nothing.
    EXPECT_FALSE(HoldsLock(1)) << c.Operation;
  }
}

TEST_F(RowOperationsTest, LockRecordForEditChecksTheTableBrieflyThenHoldsTheRecord) {
  const TZDRRecordID id = Insert(5);
  Table->LockRecordForEdit(*Cursor);
  TZDRTableLockRecord record;
  // The edit needs the table lock only for a moment, to see that no one is changing the table;
  // what remains is the U lock on the one record.
  ASSERT_TRUE(Table->LockManager->GetLockRecord(1, record));
  EXPECT_TRUE(record.UHeld);
  EXPECT_EQ(record.RecordID.PageNo, id.PageNo);
  EXPECT_EQ(record.IRWHolds, 0) << "the table lock was released at once";

  Other = std::make_unique<TAdvancedTestCursor>(S2, *Table);
  // Session 2 stands on the same record without having read it, so that the record lock is what
  // refuses it.
  Other->CurrentRecordID = id;
  const auto refused = Failure([&] { Table->LockRecordForEdit(*Other); });
  EXPECT_EQ(refused.first, 10583);
  EXPECT_EQ(refused.second,
            "Error editing record - cannot lock record in 'U' mode. TableName = 'T', InMemory = False, SessionID = 2, "
            "PageNo = " +
                std::to_string(id.PageNo) + ", PageItemNo = 0 - Native error: 10583");

  // With true the edit ends but the record stays locked, and the second call with false lets it
  // go.
  Table->CancelEdit(*Cursor, true);
  EXPECT_TRUE(HoldsLock(1)) << "KeepLock";
  Table->CancelEdit(*Cursor, false);
  EXPECT_FALSE(HoldsLock(1));

  // A transaction writing the table keeps an edit outside one out.
  StartTestTransaction(S3, &Db);
  auto third = std::make_unique<TAdvancedTestCursor>(S3, *Table);
  // Writing in an open transaction leaves session 3 with the intent lock. The edit by session 1
  // asks for the same mode on the table and is refused before it gets to the record.
  Insert(6, 0, third.get());
  const auto busy = Failure([&] { Table->LockRecordForEdit(*Cursor); });
  EXPECT_EQ(busy.first, 10552);
  EXPECT_EQ(busy.second,
            "Error - cannot lock table in 'IRW' mode, table name = 'T', SessionID = 1 - Native error: 10552");
  RollbackTestTransaction(S3);
}

// ---- delete ---------------------------------------------------------------------------

TEST_F(RowOperationsTest, DeleteLandsOnTheNextRecordElseThePriorOne) {
  std::vector<TZDRRecordID> ids;
  for (Integer code = 1; code <= 4; ++code) ids.push_back(Insert(code));
  // Of the rows 1 to 4, deleting 2 moves the cursor to 3. Deleting 4 then finds nothing after it
  // and goes back to 3.
  Cursor->CurrentRecordID = ids[1];
  ASSERT_TRUE(Table->DeleteRecord(*Cursor));
  EXPECT_EQ(RecordKey(Cursor->CurrentRecordID), RecordKey(ids[2]));
  EXPECT_FALSE(Cursor->Bof);
  EXPECT_FALSE(Cursor->Eof);
  Cursor->CurrentRecordID = ids[3];
  ASSERT_TRUE(Table->DeleteRecord(*Cursor));
  EXPECT_EQ(RecordKey(Cursor->CurrentRecordID), RecordKey(ids[2])) << "no next: the prior one";
  EXPECT_EQ(Codes(*Table, 1), (std::vector<Integer>{1, 3}));
  ExpectIndexesMatchScan(*Table, 1);
  EXPECT_EQ(Table->Store->Stamp.LastOperation, topDelete);
  EXPECT_FALSE(HoldsLock(1)) << "the record lock is released";

  // Deletes the two rows that are left. With no row to land on, the cursor is set to Bof and not
  // to Eof.
  Cursor->CurrentRecordID = ids[0];
  ASSERT_TRUE(Table->DeleteRecord(*Cursor));
  Cursor->CurrentRecordID = ids[2];
  ASSERT_TRUE(Table->DeleteRecord(*Cursor));
  EXPECT_TRUE(Cursor->Bof) << "the table is empty";
  EXPECT_FALSE(Cursor->Eof);
  ExpectIndexesMatchScan(*Table, 1);
}

TEST_F(RowOperationsTest, AFailedDeleteReleasesItsRecordLockAndLeavesTheRow) {
  const TZDRRecordID id = Insert(5);
  Cursor->CurrentRecordID = TZDRRecordID{999, 0};
  // The record does not exist, so the delete fails; the lock it took on that ID has to be given
  // back as well.
  EXPECT_EQ(Failure([&] { Table->DeleteRecord(*Cursor); }).first, 11923);
  EXPECT_FALSE(HoldsLock(1));

  // The table lock is refused: the record lock goes as well.
  StartTestTransaction(S2, &Db);
  Other = std::make_unique<TAdvancedTestCursor>(S2, *Table);
  // Session 2's open transaction now holds the intent lock, which refuses the read-write lock that
  // a delete outside a transaction needs.
  Insert(6, 0, Other.get());
  Cursor->CurrentRecordID = id;
  const auto failure = Failure([&] { Table->DeleteRecord(*Cursor); });
  EXPECT_EQ(failure.first, 11898);
  EXPECT_NE(failure.second.find("'RW' mode"), std::string::npos) << failure.second;
  EXPECT_FALSE(HoldsLock(1));
  RollbackTestTransaction(S2);
  EXPECT_EQ(Codes(*Table, 1), std::vector<Integer>{5});
}

// ---- bulk ------------------------------------------------------------------------------

TEST_F(RowOperationsTest, DeleteRecordsOfTheWholeTableEmptiesItAndEveryIndex) {
  for (Integer code = 1; code <= 5; ++code) Insert(code, code * 10);
  // The cursor has no view, so this clears the table and its indexes as a whole.
  Table->DeleteRecords(*Cursor);
  EXPECT_TRUE(Codes(*Table, 1).empty());
  ExpectIndexesMatchScan(*Table, 1);
  EXPECT_TRUE(Cursor->Bof);
  EXPECT_FALSE(Cursor->Eof);
  EXPECT_EQ(Table->Store->Stamp.LastOperation, topDelete);
  // Code 1 existed before. That it can be inserted again shows that the unique index kept no key.
  Insert(1);
  ExpectIndexesMatchScan(*Table, 1);
}

TEST_F(RowOperationsTest, DeleteRecordsOfAViewDeletesItsRecordsOneByOne) {
  std::vector<TZDRRecordID> ids;
  for (Integer code = 1; code <= 4; ++code) ids.push_back(Insert(code, code));
  // The view holds the rows with codes 2 and 4, so 1 and 3 must remain.
  SetBitmap(*Cursor, {ids[1], ids[3]});
  Table->DeleteRecords(*Cursor);
  EXPECT_EQ(Codes(*Table, 1), (std::vector<Integer>{1, 3}));
  ExpectIndexesMatchScan(*Table, 1);
}

TEST_F(RowOperationsTest, DeleteRecordsRefusesAViewItCannotRead) {
  std::vector<TZDRRecordID> ids;
  for (Integer code = 1; code <= 3; ++code) ids.push_back(Insert(code));
  // Four IDs for a table of three records: the count alone is enough to refuse the view, before a
  // record is read.
  SetBitmap(*Cursor, {ids[0], ids[1], ids[2], TZDRRecordID{900, 0}});
  const auto tooMany = Failure([&] { Table->DeleteRecords(*Cursor); });
  EXPECT_EQ(tooMany.first, 11311);
  EXPECT_EQ(tooMany.second, "Invalid record count = 4. Limit is 3 - Native error: 11311");

  // Two IDs are within the limit, so the first record is deleted before the missing second one is
  // noticed. The failure then has to bring the first one back.
  SetBitmap(*Cursor, {ids[0], TZDRRecordID{900, 0}});
  const auto missing = Failure([&] { Table->DeleteRecords(*Cursor); });
  EXPECT_EQ(missing.first, 11466);
  EXPECT_EQ(missing.second,
            "Error - cannot load record (PageNo = 900, PageItemNo = 0) in table 'T' - Native error: 11466");
  EXPECT_EQ(Codes(*Table, 1), (std::vector<Integer>{1, 2, 3})) << "the first delete was undone";
  ExpectIndexesMatchScan(*Table, 1);
  EXPECT_EQ(Table->Cache()->ModifiedPageCount(), 0);
}

// Adds the arguments of a bulk update: the field QTY and one value. Values holds a pointer to
// Value, so a test changes what is written by setting Value, without touching the array.
class UpdateRecordsTest : public RowOperationsTest {
protected:
  UpdateRecordsTest() {
    Names.Add(u"QTY");
    Value.SetAsInteger(9);
    Values.push_back(&Value);
  }
  TZDRWideStringList Names{0, 10, 100};
  TZDRVariant Value;
  TZDRVariantArray Values;
};

TEST_F(UpdateRecordsTest, SetsTheNamedFieldsInEveryRecordOfTheView) {
  std::vector<TZDRRecordID> ids;
  for (Integer code = 1; code <= 3; ++code) ids.push_back(Insert(code, code));
  // Without a view the update covers all three rows. Their quantities become equal, which the
  // index on QTY has to take.
  Table->UpdateRecords(*Cursor, &Names, false, 0, Values);
  for (const auto& row : Rows(*Table, 1)) EXPECT_EQ(row.second[2], 9);
  ExpectIndexesMatchScan(*Table, 1);
  EXPECT_EQ(Table->Store->Stamp.LastOperation, topUpdate);

  Value.SetAsInteger(4);
  // Now only the second row is in the view, so it gets 4 while the first keeps 9.
  SetBitmap(*Cursor, {ids[1]});
  Table->UpdateRecords(*Cursor, &Names, false, 0, Values);
  EXPECT_EQ(Rows(*Table, 1)[RecordKey(ids[1])][2], 4);
  EXPECT_EQ(Rows(*Table, 1)[RecordKey(ids[0])][2], 9);
  ExpectIndexesMatchScan(*Table, 1);
}

TEST_F(UpdateRecordsTest, RefusesNamesAndValuesThatDoNotMatchAndFieldsThatDoNotExist) {
  Insert(1);
  // Three names now meet two values. The call is refused for that before a row is changed.
  Names.Add(u"CODE");
  Names.Add(u"ID");
  Values.push_back(&Value);
  const auto mismatch = Failure([&] { Table->UpdateRecords(*Cursor, &Names, false, 1, Values); });
  EXPECT_EQ(mismatch.first, 11448);
  EXPECT_EQ(mismatch.second, "Invalid item number - ItemNo = 2, ItemCount = 3 - Native error: 11448");

  TZDRWideStringList unknown(0, 10, 100);
  unknown.Add(u"NOPE");
  const auto missing = Failure([&] { Table->UpdateRecords(*Cursor, &unknown, false, 0, Values); });
  EXPECT_EQ(missing.first, 11447);
  EXPECT_EQ(missing.second, "Cannot find field NOPE in table T - Native error: 11447");

  // The view names a record that does not exist, but the names and values are checked first, so
  // the code is still that of the mismatch.
  SetBitmap(*Cursor, {TZDRRecordID{900, 0}});
  const auto unreadable = Failure([&] { Table->UpdateRecords(*Cursor, &Names, false, 0, {&Value}); });
  EXPECT_EQ(unreadable.first, 11448) << "three names, one value";
  TZDRWideStringList qty(0, 10, 100);
  // With one name and one value the call gets as far as reading the record, and the code is that
  // of the missing record.
  qty.Add(u"QTY");
  EXPECT_EQ(Failure([&] { Table->UpdateRecords(*Cursor, &qty, false, 0, {&Value}); }).first, 11449);
}

TEST_F(UpdateRecordsTest, AFailedBulkUpdateOutsideATransactionTakesBackTheRowsItWrote) {
  for (Integer code = 1; code <= 3; ++code) Insert(code, code);
  TZDRWideStringList code(0, 10, 100);
  code.Add(u"CODE");
  Value.SetAsInteger(7);  // the second row collides with the first
  EXPECT_EQ(Failure([&] { Table->UpdateRecords(*Cursor, &code, false, 0, Values); }).first, 30320);
  // The first row had already been changed to 7 when the second failed; its old code and its old
  // key have to be back.
  EXPECT_EQ(Codes(*Table, 1), (std::vector<Integer>{1, 2, 3}));
  ExpectIndexesMatchScan(*Table, 1);
  EXPECT_EQ(Table->Cache()->ModifiedPageCount(), 0);

  StartTestTransaction(S1, &Db);
  Insert(4, 4);
  // The same failure inside a transaction goes back only to the start of the statement, so the row
  // inserted just before is committed.
  EXPECT_EQ(Failure([&] { Table->UpdateRecords(*Cursor, &code, false, 0, Values); }).first, 30320);
  CommitTestTransaction(S1);
  EXPECT_EQ(Codes(*Table, 2), (std::vector<Integer>{1, 2, 3, 4})) << "the statement was undone, the insert kept";
  ExpectIndexesMatchScan(*Table, 2);
}

// ---- sessions, transactions and processes ---------------------------------------------------

TEST_F(RowOperationsTest, ASecondTransactionWritesOnlyAfterTheFirstCommits) {
  StartTestTransaction(S1, &Db);
  StartTestTransaction(S2, &Db);
  Other = std::make_unique<TAdvancedTestCursor>(S2, *Table);
  Insert(1);
  SetRow(*Other, std::nullopt, 2);
  // Both sessions are in a transaction, but session 1 has written and holds the intent lock.
  // Session 2 is refused at once and its transaction stays open.
  EXPECT_EQ(Failure([&] { Table->InsertRecord(*Other); }).first, 11897);
  EXPECT_TRUE(Codes(*Table, 2).empty()) << "the writer's row is not published";
  CommitTestTransaction(S1);
  EXPECT_EQ(Codes(*Table, 2), std::vector<Integer>{1});
  // The first commit released the table, so the transaction that was refused can write now,
  // without being started again.
  Insert(2, 0, Other.get());
  CommitTestTransaction(S2);
  EXPECT_EQ(Codes(*Table, 3), (std::vector<Integer>{1, 2}));
  ExpectIndexesMatchScan(*Table, 3);
}

TEST_F(RowOperationsTest, TheWriterSeesItsUnpublishedRowsAndOtherSessionsDoNot) {
  Insert(1);
  StartTestTransaction(S1, &Db);
  Insert(2);
  // An access loads the table's state as its session may see it. The record manager's count is
  // therefore read between begin and end, first for session 2 and then for the writer.
  Table->BeginAccess(false, &S2, false, 11896);
  EXPECT_EQ(Table->RecordManager->GetRecordCount(), 1) << "the state as published";
  Table->EndAccess(false, &S2, false);
  Table->BeginAccess(false, &S1, false, 11896);
  EXPECT_EQ(Table->RecordManager->GetRecordCount(), 2) << "the writer's state";
  Table->EndAccess(false, &S1, false);
  // Takes back the second row and its keys, so that session 1 sees the published state again.
  RollbackTestTransaction(S1);
  EXPECT_EQ(Codes(*Table, 1), std::vector<Integer>{1});
  ExpectIndexesMatchScan(*Table, 1);
}

// Two table data objects over one store stand for two processes sharing a
// database file: each has its own lock manager and table cache, and only
// the change stamp tells one of the other's changes.
TEST_F(RowOperationsTest, AChangePublishedByAnotherProcessIsReadOnTheNextAccess) {
  TAdvancedTestTable* second = MakeTable(Table->Store);
  // Gives the second table data the same definitions as the first, so the index ids and field
  // offsets used by the helpers fit both.
  second->OpenLike(*Table);
  Other = std::make_unique<TAdvancedTestCursor>(S2, *second);
  Insert(1, 1);
  // The first table data drew 0 for its row. The second must load the stored state before it
  // draws, or it would use 0 again.
  Insert(2, 2, Other.get());
  EXPECT_EQ(Get(*Other, Other->CurrentRecordBuffer, IDField), 1) << "the sequence came with the state";
  const Integer reads = Table->StateReads;
  Insert(3, 3);
  // Exactly one new read of the state: the stamp showed the other's change, and nothing else
  // caused a reload.
  EXPECT_EQ(Table->StateReads, reads + 1);
  EXPECT_EQ(Get(*Cursor, Cursor->CurrentRecordBuffer, IDField), 2);
  SetRow(*Other, std::nullopt, 3);
  // Code 3 was inserted through the first table data. The second can only refuse it if it read the
  // changed index pages and not its cached ones.
  EXPECT_EQ(Failure([&] { second->InsertRecord(*Other); }).first, 30320) << "its index saw the key";
  EXPECT_EQ(Codes(*Table, 1), (std::vector<Integer>{1, 2, 3}));
  ExpectIndexesMatchScan(*Table, 1);
  // The comparison also asks the record manager for its count, so it runs inside an access that
  // has brought the second table data up to date.
  second->BeginAccess(false, &S2, false, 11896);
  ExpectIndexesMatchScan(*second, 2);
  second->EndAccess(false, &S2, false);
  Other.reset();
}

TEST_F(RowOperationsTest, DeleteLandsOnTheNextVisibleRecordOfARestrictedView) {
  std::vector<TZDRRecordID> ids;
  for (Integer code = 1; code <= 5; ++code) ids.push_back(Insert(code));
  // Only odd codes are visible: 1, 3 and 5 of the five rows.
  Cursor->FilterCallback = [](TZDRCursor& C) { return Get(C, C.CurrentRecordBuffer, CodeField) % 2 == 1; };
  Cursor->Bof = Cursor->Eof = false;
  Cursor->CurrentRecordID = ids[2];  // code 3
  ASSERT_TRUE(Table->DeleteRecord(*Cursor));
  EXPECT_EQ(RecordKey(Cursor->CurrentRecordID), RecordKey(ids[4])) << "code 4 is not in the view";
  // Now on code 5. There is no row behind it, and going back, 4 and 2 are hidden, so the cursor
  // lands on code 1.
  ASSERT_TRUE(Table->DeleteRecord(*Cursor));
  EXPECT_EQ(RecordKey(Cursor->CurrentRecordID), RecordKey(ids[0])) << "nothing visible after it: the prior one";
  EXPECT_EQ(Codes(*Table, 1), (std::vector<Integer>{1, 2, 4}));
  ExpectIndexesMatchScan(*Table, 1);
}

TEST_F(RowOperationsTest, EveryWrappedReadTakesASharedLockWithItsOwnCode) {
  const TZDRRecordID id = Insert(1);
  Insert(2);
  Cursor->Bof = Cursor->Eof = false;
  Cursor->CurrentRecordID = id;
  // One entry for each read operation with the code it raises when its lock is refused. The table
  // of cases runs twice, first against a foreign lock and then without one.
  struct Case {
    const char* Read;
    Integer Code;
    std::function<void()> Run;
  };
  TZDRRecordID found;
  const std::vector<Case> cases = {
      {"FindRecords", 11894,
       [&] { Table->FindRecords(*Cursor, nullptr, true, false, nullptr, &found, true, true, nullptr); }},
      {"RecordExists", 11895, [&] { Table->RecordExists(*Cursor); }},
      {"GetRecord", 11896, [&] { Table->GetRecord(*Cursor, grmCurrent); }},
      {"GetRecordCount", 11902, [&] { Table->GetRecordCount(*Cursor, false); }},
      {"SetRecNo", 11903, [&] { Table->SetRecNo(*Cursor, 1); }},
      {"GetRecNo", 11904, [&] { Table->GetRecNo(*Cursor); }},
  };
  // Another session writing keeps every read out, each with its code.
  ASSERT_TRUE(Table->LockTableReadWrite(2));
  // The lock is refused before the read starts, so these runs share one cursor without moving it.
  for (const Case& c : cases) {
    const auto failure = Failure(c.Run);
    EXPECT_EQ(failure.first, c.Code) << c.Read;
    EXPECT_NE(failure.second.find("'S' mode"), std::string::npos) << c.Read;
  }
  EXPECT_EQ(Table->GetRecordCount(*Cursor, true), 2) << "NoLock reads past the lock";
  // The fourth argument asks for no lock here; the same call with false was refused above.
  EXPECT_TRUE(Table->FindRecords(*Cursor, nullptr, true, true, nullptr, &found, true, true, nullptr));
  Table->UnlockTableReadWrite(2);

  // While a read runs, the session holds S; afterwards nothing.
  Integer sHoldsSeen = -1;
  // The filter runs in the middle of the read, the one moment at which the lock held for its
  // duration can be seen. It lets the row through.
  Cursor->FilterCallback = [&](TZDRCursor&) {
    TZDRTableLockRecord record;
    sHoldsSeen = Table->LockManager->GetLockRecord(1, record) ? static_cast<Integer>(record.SHolds) : 0;
    return true;
  };
  EXPECT_EQ(Table->GetRecord(*Cursor, grmCurrent), 0);
  EXPECT_EQ(sHoldsSeen, 1);
  // The callback changes a local variable, and the reads below are to run without a filter.
  Cursor->FilterCallback = nullptr;
  for (const Case& c : cases) {
    // A read may have moved the cursor, so each one starts from the first row again.
    Cursor->Bof = Cursor->Eof = false;
    Cursor->CurrentRecordID = id;
    c.Run();
    EXPECT_FALSE(HoldsLock(1)) << c.Read;
    EXPECT_EQ(Table->OperationGateHolds(), 0) << c.Read;
  }
}

// A table with a BLOB field: what an edit made of its values goes when the
// edit is cancelled.
TEST(RowOperationsBLOBTest, CancelEditFreesTheValuesTheEditMadeOnly) {
  TCopyingDatabaseData db;
  TStorageTestSession session(1);
  auto* table = new TAdvancedTestTable(&db);
  db.AddTableData(table);
  TZDRFieldDefs fields;
  managers_test::AddField(fields, u"ID", aftInteger, 1);
  managers_test::AddField(fields, u"DATA", aftBLOB, 2)->BLOBBlockSize = 1000;
  TStubCursor creator;
  creator.Session = &session;
  creator.TableName = u"B";
  table->CreateTable(&creator, &fields, nullptr, nullptr);
  TAdvancedTestCursor cursor(session, *table);
  // Points into the cursor's record buffer, so it is good as long as the cursor keeps that buffer.
  Byte* slot = cursor.CurrentRecordBuffer + cursor.FieldDefs->GetFieldDef(1)->BufferOffset;

  // The marker in the slot tells who owns the value: owned means that the edit made it and has to
  // free it, shared that the stored record has it.
  for (const Word marker : {BLOBSlotOwned, BLOBSlotShared}) {
    void* block = ZDRMemoryManager()->AllocMem(BLOBValueHeaderSize);
    const Cardinal handle = AddBLOBValueBlock(block);
    // Counted with the new block included, so freeing it gives blocks - 1.
    const Integer blocks = BLOBValueBlockCount();
    WriteBLOBSlotHandle(slot, handle);
    WriteBLOBSlotMarker(slot, marker);
    SetRecordFieldNull(1, false, cursor.CurrentRecordBuffer);
    table->CancelEdit(cursor, false);
    if (marker == BLOBSlotOwned) {
      EXPECT_EQ(BLOBValueBlockCount(), blocks - 1);
      EXPECT_EQ(FindBLOBValueBlock(handle), nullptr);
      // The slot still held the handle of a freed block; setting the field to null keeps anyone
      // from following it.
      EXPECT_TRUE(IsRecordFieldNull(1, cursor.CurrentRecordBuffer));
    } else {
      EXPECT_EQ(BLOBValueBlockCount(), blocks) << "the value belongs to the stored record";
      EXPECT_FALSE(IsRecordFieldNull(1, cursor.CurrentRecordBuffer));
      // The cancel left the shared value alone and no stored record exists in this test, so the
      // test removes and frees the block itself.
      void* kept = RemoveBLOBValueBlock(handle);
      ZDRMemoryManager()->FreeMem(kept);
    }
  }
}

// A parent of advanced table data whose rows change through the row layer,
// and a child whose key refers to the parent's primary key.
class RowForeignKeysTest : public ::testing::Test {
protected:
  RowForeignKeysTest() {
    Session.DatabaseData = &Db;
    // The factory supplies the cursors that foreign key work opens on other tables. It casts the
    // session without a check, so sessions in these tests must be of the test type.
    SetAuxiliaryCursorFactory([](TZDRStorageSession* S, bool) {
      return std::make_unique<fk_test::TFKTestCursor>(static_cast<TStorageTestSession*>(S), nullptr);
    });
  }
  ~RowForeignKeysTest() override {
    Cursor.reset();
    // The factory was set through a free function and would stay in force for later tests, so it
    // is taken back here.
    SetAuxiliaryCursorFactory(nullptr);
    Session.DatabaseData = nullptr;
  }

  // Builds parent rows 1 and 2 and child rows 10 and 11, which refer to 1, and 20, which refers to
  // 2. The two actions decide what a delete or a key change in the parent does to them.
  void MakeFamily(Byte DeleteAction, Byte UpdateAction) {
    Parent = new TAdvancedTestTable(&Db);
    Db.AddTableData(Parent);
    TZDRFieldDefs fields;
    managers_test::AddField(fields, u"ID", aftInteger, 1);
    TZDRIndexDefs indexes;
    TZDRIndexDef* primary = managers_test::AddIndexDef(indexes, u"Parent_PK", 10, {u"ID"}, true, true);
    TZDRConstraintDefs constraints;
    MakeKeyConstraint(*primary, constraints);
    TStubCursor creator;
    creator.Session = &Session;
    creator.TableName = u"Parent";
    Parent->CreateTable(&creator, &fields, &indexes, &constraints);
    Cursor = std::make_unique<TAdvancedTestCursor>(Session, *Parent);
    // The parent rows are inserted before the child table exists, so no foreign key refers to them
    // yet.
    for (Integer id : {1, 2}) {
      Cursor->InitRecordBuffer(Cursor->CurrentRecordBuffer, false);
      std::memcpy(Cursor->CurrentRecordBuffer + Cursor->FieldDefs->GetFieldDef(0)->BufferOffset, &id, 4);
      SetRecordFieldNull(0, false, Cursor->CurrentRecordBuffer);
      ASSERT_TRUE(Parent->InsertRecord(*Cursor));
      ParentIDs.push_back(Cursor->CurrentRecordID);
    }

    auto child = std::make_unique<fk_test::TFKTestTable>(&Db);
    TZDRFieldDefs childFields;
    managers_test::AddField(childFields, u"ID", aftInteger, 1);
    managers_test::AddField(childFields, u"PID", aftInteger, 2);
    TZDRIndexDefs childIndexes;
    TZDRConstraintDefs childConstraints;
    MakeKeyConstraint(*managers_test::AddIndexDef(childIndexes, u"Child_PK", 20, {u"ID"}, true, true),
                      childConstraints);
    fk_test::AddKey(childConstraints, u"fk_child", u"Parent", {u"PID"}, DeleteAction, UpdateAction);
    fk_test::TFKTestCursor childCreator(&Session, nullptr, u"Child");
    child->CreateTable(&childCreator, &childFields, &childIndexes, &childConstraints);
    // The plain pointer is kept for the tests; the next line hands ownership to Db.
    Child = child.get();
    Db.AddTableData(child.release());
    Child->Store({10, 1});
    Child->Store({11, 1});
    Child->Store({20, 2});
  }

  // Stands the cursor on the parent row id (read as stored).
  void StandOn(const TZDRRecordID& ID) {
    // With either flag set the cursor would stand at an end and have no current record. Reading
    // the record fills the buffer, which an update then changes and writes back.
    Cursor->Bof = Cursor->Eof = false;
    Cursor->CurrentRecordID = ID;
    ASSERT_EQ(Parent->GetRecord(*Cursor, grmCurrent), 0);
  }
  // Not sorted: the keys come in the order of the records, so a changed key shows up at the place
  // where its row was.
  std::vector<Integer> ParentKeys(Integer S) {
    std::vector<Integer> keys;
    ScanRecords(*Parent, S, [&](Int64, const Byte* Buffer) {
      Integer id;
      std::memcpy(&id, Buffer + Cursor->FieldDefs->GetFieldDef(0)->BufferOffset, 4);
      keys.push_back(id);
    });
    return keys;
  }
  void ExpectParentIndexMatchesScan(Integer S) {
    std::vector<Int64> scanned;
    ScanRecords(*Parent, S, [&](Int64 ID, const Byte*) { scanned.push_back(ID); });
    EXPECT_EQ(IndexRecordIDs(*Parent, Parent->GetIndexDefs()->GetIndexDef(0)->ObjectID, S), scanned);
  }

  fake_expressions::TFakeKeyConditionServices Expressions;
  TCopyingDatabaseData Db;  // owns the tables
  TStorageTestSession Session{1};
  TAdvancedTestTable* Parent = nullptr;
  fk_test::TFKTestTable* Child = nullptr;
  std::vector<TZDRRecordID> ParentIDs;
  std::unique_ptr<TAdvancedTestCursor> Cursor;
};

TEST_F(RowForeignKeysTest, ADeleteRefusedByAForeignKeyLeavesTheParentRowInPlace) {
  MakeFamily(raRestrict, raRestrict);
  // Runs once with a delete that publishes or undoes by itself and once inside a transaction,
  // where the undo has to stop at the statement.
  for (const bool inTransaction : {false, true}) {
    if (inTransaction) StartTestTransaction(Session, &Db);
    StandOn(ParentIDs[0]);
    const auto refused = Failure([&] { Parent->DeleteRecord(*Cursor); });
    EXPECT_EQ(refused.first, 11455) << refused.second;
    EXPECT_EQ(ParentKeys(1), (std::vector<Integer>{1, 2}));
    ExpectParentIndexMatchesScan(1);
    TZDRTableLockRecord lock;
    // A session in a transaction may still have table locks, so only the record lock is checked
    // and not the absence of all locks.
    EXPECT_FALSE(Parent->LockManager->GetLockRecord(1, lock) && lock.UHeld) << "the record lock is released";
    // Commits although the delete was refused, so that anything it had left behind would be
    // published and found below.
    if (inTransaction) CommitTestTransaction(Session);
    EXPECT_EQ(ParentKeys(2), (std::vector<Integer>{1, 2})) << "as published";
    EXPECT_EQ(Child->StoredRows().size(), 3u);
  }
  StandOn(ParentIDs[1]);
  EXPECT_EQ(Failure([&] { Parent->DeleteRecords(*Cursor); }).first, 11455) << "the bulk delete as well";
  EXPECT_EQ(ParentKeys(2), (std::vector<Integer>{1, 2}));
}

TEST_F(RowForeignKeysTest, ADeleteCascadesToTheDependentRows) {
  MakeFamily(raCascade, raRestrict);
  StandOn(ParentIDs[0]);
  ASSERT_TRUE(Parent->DeleteRecord(*Cursor));
  EXPECT_EQ(ParentKeys(2), std::vector<Integer>{2});
  // Rows 10 and 11 referred to the deleted key 1 and went with it; row 20 refers to 2 and stays.
  EXPECT_EQ(Child->StoredRows(), (std::vector<fk_test::TRow>{{20, 2}}));
  ExpectParentIndexMatchesScan(2);
}

TEST_F(RowForeignKeysTest, AnUpdateOfTheKeyCarriesTheDependentRowsAlong) {
  MakeFamily(raRestrict, raCascade);
  StandOn(ParentIDs[0]);
  const Integer newKey = 5;
  // The buffer holds the row as read, with the field not null, so writing the value alone is
  // enough.
  std::memcpy(Cursor->CurrentRecordBuffer + Cursor->FieldDefs->GetFieldDef(0)->BufferOffset, &newKey, 4);
  ASSERT_TRUE(Parent->UpdateRecord(*Cursor));
  EXPECT_EQ(ParentKeys(2), (std::vector<Integer>{5, 2}));
  // The two rows that referred to 1 now refer to 5. The parent row kept its place, so its keys
  // read 5, 2.
  EXPECT_EQ(Child->StoredRows(), (std::vector<fk_test::TRow>{{10, 5}, {11, 5}, {20, 2}}));
  ExpectParentIndexMatchesScan(2);
}

// In a memory table the stored record owns the BLOB values an insert hands
// over, and a delete of the whole view empties the table at once.
TEST(RowOperationsBLOBTest, AMemoryTableTakesOverTheInsertedBLOBValues) {
  TCopyingDatabaseData db;
  TStorageTestSession session(1);
  auto* table = new TAdvancedTestTable(&db);
  db.AddTableData(table);
  // Set before CreateTable, so that the table is a memory table from the start.
  table->InMemory = true;
  TZDRFieldDefs fields;
  managers_test::AddField(fields, u"ID", aftInteger, 1);
  managers_test::AddField(fields, u"DATA", aftBLOB, 2)->BLOBBlockSize = 1000;
  TStubCursor creator;
  creator.Session = &session;
  creator.TableName = u"M";
  table->CreateTable(&creator, &fields, nullptr, nullptr);
  TAdvancedTestCursor cursor(session, *table);
  Byte* slot = cursor.CurrentRecordBuffer + cursor.FieldDefs->GetFieldDef(1)->BufferOffset;
  void* block = ZDRMemoryManager()->AllocMem(BLOBValueHeaderSize);
  const Cardinal handle = AddBLOBValueBlock(block);
  WriteBLOBSlotHandle(slot, handle);
  WriteBLOBSlotMarker(slot, BLOBSlotOwned);
  SetRecordFieldNull(1, false, cursor.CurrentRecordBuffer);
  ASSERT_TRUE(table->InsertRecord(cursor));
  // The insert turned the marker in the cursor's own buffer to shared: the stored record has the
  // value now.
  EXPECT_EQ(ReadBLOBSlotMarker(slot), BLOBSlotShared);
  // The same buffer as before the insert. Were the slot still marked as owned, this cancel would
  // free a value that the stored row uses.
  table->CancelEdit(cursor, false);
  EXPECT_NE(FindBLOBValueBlock(handle), nullptr) << "not the edit's any more";

  table->DeleteRecords(cursor);
  EXPECT_EQ(table->RecordManager->GetRecordCount(), 0);
  cursor.Bof = cursor.Eof = false;
  // The cursor still has the ID of the deleted row. The update has to find it missing, and the
  // message has to name the table as one in memory.
  const auto missing = Failure([&] { table->UpdateRecord(cursor); });
  EXPECT_EQ(missing.first, 11916);
  EXPECT_NE(missing.second.find("inMemory = True"), std::string::npos) << missing.second;
  void* kept = RemoveBLOBValueBlock(handle);
  ZDRMemoryManager()->FreeMem(kept);
}

// A child process changes the table through its own table data over the
// same page file; the parent's next access reads the state again because
// the change count in the file moved.
TEST(RowOperationsProcessTest, AChangeOfAnotherProcessIsReadOnTheNextAccess) {
  const char* base = std::getenv("VX_TEST_TMP");
  // Uses the directory from the environment if it is set and not empty, otherwise the system's
  // temporary one.
  const std::filesystem::path dir =
      std::filesystem::path(base && *base ? base : std::filesystem::temp_directory_path().string()) / "rows-process";
  // Clears what an interrupted run may have left, since an old page file would change the outcome.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  {
    TCopyingDatabaseData db;
    auto pages = std::make_unique<TFilePageManager>((dir / "table.pages").string());
    // Kept as a plain pointer, because the database data takes over the page manager on the next
    // line while the stamp needs it too.
    TFilePageManager* file = pages.get();
    db.PageManager = std::move(pages);
    TStorageTestSession session(1);
    auto* table = new TAdvancedTestTable(&db);
    db.AddTableData(table);
    // Keeps the change stamp in the page file. A stamp in memory would be copied by the fork, and
    // neither process would notice the other's changes.
    table->Store->StampFile = file;
    CreateItemsTable(*table, session);
    TAdvancedTestCursor cursor(session, *table);
    // Leaves the ID unset, so each row draws it from the sequence. It is used on both sides of the
    // fork, each time with that process's own copy of the table.
    auto insert = [&](Integer Code) {
      cursor.InitRecordBuffer(cursor.CurrentRecordBuffer, false);
      const TZDRFieldDef& def = *cursor.FieldDefs->GetFieldDef(1);
      std::memcpy(cursor.CurrentRecordBuffer + def.BufferOffset, &Code, 4);
      SetRecordFieldNull(1, false, cursor.CurrentRecordBuffer);
      return table->InsertRecord(cursor);
    };
    ASSERT_TRUE(insert(1));

    // No cache thread may hold a lock across the fork.
    StopCacheManagerThread();
    // The exit code is all the parent learns: 0 for an inserted row, 1 for a refused one and 2 for
    // an exception, which must not leave the child's function.
    TChildProcess child([&](TChildProcess&) {
      try {
        return insert(2) ? 0 : 1;
      } catch (...) {
        return 2;
      }
    });
    ASSERT_EQ(child.Wait(), 0);

    // Taken in the parent, whose copy of the counter the child's work does not touch.
    const Integer reads = table->StateReads;
    ASSERT_TRUE(insert(3));
    EXPECT_EQ(table->StateReads, reads + 1);
    Integer id;
    std::memcpy(&id, cursor.CurrentRecordBuffer + cursor.FieldDefs->GetFieldDef(0)->BufferOffset, 4);
    // The parent's first row took 0 and the child's took 1. A parent that had not read the state
    // again would have drawn 1.
    EXPECT_EQ(id, 2) << "the sequence came with the state";
    EXPECT_EQ(Failure([&] { insert(2); }).first, 30320) << "the index holds the child's key";
    std::vector<Integer> codes;
    std::vector<Int64> scanned;
    // Gathers the codes and the record IDs in one scan, so that the rows and both indexes are
    // compared with the same reading.
    ScanRecords(*table, 1, [&](Int64 ID, const Byte* Buffer) {
      Integer code;
      std::memcpy(&code, Buffer + cursor.FieldDefs->GetFieldDef(1)->BufferOffset, 4);
      codes.push_back(code);
      scanned.push_back(ID);
    });
    EXPECT_EQ(codes, (std::vector<Integer>{1, 2, 3}));
    for (Integer i = 0; i < 2; ++i)
      EXPECT_EQ(IndexRecordIDs(*table, table->GetIndexDefs()->GetIndexDef(i)->ObjectID, 1), scanned);
  }
  // With an error code the removal does not raise on a file system error, so a failed clean-up
  // does not fail the test.
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

}  // namespace
