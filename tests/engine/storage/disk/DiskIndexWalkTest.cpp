// A walk through a disk table's index, one GetRecord at a time, while the
// rows change between its steps with the page caches trimmed all the while:
// another session (in the same process, or through a database data of its
// own as another process has it) commits inserts, updates of the key and
// deletes, or makes a few in a transaction it commits or rolls back; the
// walker's own session changes rows through a second cursor, now and then
// inside a transaction of its own, walking on before it commits or rolls
// back. Often the change hits the very row the walker stands on. Against a
// model of what the walker's session sees: each step finds the row that
// follows the current one's key (its new key once updated), the end, or a
// missing record once the row is gone; a found row carries the model's
// values.
//
// A step that trusted the kept index path after a change it did not see
// (a commit of the other process, a rolled back transaction) lands on the
// wrong entry. VX_DISK_INDEX_WALK_SEED replays a seed,
// VX_DISK_INDEX_WALK_STEPS sets the steps (scripts/fuzz runs many);
// VX_DISK_PAGE_REUSE_ROWS, VX_DISK_PAGE_REUSE_INSERTS and
// VX_DISK_PAGE_REUSE_SEED size and seed the test of freed pages taken again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/engine/storage/disk/DiskTableDataTestSupport.h"
#include "tests/engine/storage/disk/TinyCache.h"
#include "tests/support/EnvNumber.h"

namespace disktable_test {
namespace {

struct TWalkedRow {
  Integer Group = 0;
  std::string Name;
  TZDRRecordID Place;
};
// id -> row, as one session sees the table.
using TWalkedRows = std::map<Integer, TWalkedRow>;

// The order of IX_GRP: the group, then the id.
bool GroupOrderBefore(Integer IDA, const TWalkedRow& A, Integer IDB, const TWalkedRow& B) {
  return A.Group != B.Group ? A.Group < B.Group : IDA < IDB;
}

std::optional<Integer> NextInGroupOrder(const TWalkedRows& Rows, Integer ID, const TWalkedRow& Row, bool Forward) {
  std::optional<Integer> best;
  for (const auto& [id, row] : Rows) {
    if (id == ID) continue;
    if (!(Forward ? GroupOrderBefore(ID, Row, id, row) : GroupOrderBefore(id, row, ID, Row))) continue;
    if (!best || (Forward ? GroupOrderBefore(id, row, *best, Rows.at(*best))
                          : GroupOrderBefore(*best, Rows.at(*best), id, row)))
      best = id;
  }
  return best;
}

std::optional<Integer> EndInGroupOrder(const TWalkedRows& Rows, bool First) {
  std::optional<Integer> best;
  for (const auto& [id, row] : Rows)
    if (!best || (First ? GroupOrderBefore(id, row, *best, Rows.at(*best))
                        : GroupOrderBefore(*best, Rows.at(*best), id, row)))
      best = id;
  return best;
}

class DiskIndexWalkTest : public DiskTableDataTest, public testing::WithParamInterface<bool> {
protected:
  void CreateWalks(const char16_t* Table = u"WALKS") {
    TZDRFieldDefs fields;
    AddFields(fields, {{u"ID", aftInteger}, {u"GRP", aftInteger}, {u"NAME", aftVarchar, 20}});
    TZDRIndexDefs indexes;
    AddIndex(indexes, u"IX_ID", {u"ID"}, true);
    AddIndex(indexes, u"IX_GRP", {u"GRP", u"ID"});
    TZDRConstraintDefs constraints;
    TDiskTestCursor creator(S1, Table);
    Db->GetTableData(creator)->CreateTable(&creator, &fields, &indexes, &constraints);
  }
  static void UseIndex(TDiskTestCursor& C, const char16_t* Name) {
    auto* def = static_cast<TZDRIndexDef*>(C.Table().GetIndexDefs()->FindByName(Name));
    ASSERT_NE(def, nullptr);
    C.IndexID = def->ObjectID;
  }
  static bool Place(TDiskTestCursor& C, const TZDRRecordID& ID) {
    C.IndexID = -1;
    C.CurrentRecordID = ID;
    C.Bof = false;
    C.Eof = false;
    return C.Table().GetRecord(C, grmCurrent) == 0;
  }
  static void Begin(TStorageTestSession& S, TZDRDiskDatabaseData* D) {
    S.Transaction = TZDROwned<TZDRTransaction>(new TZDRTransaction(&S, D), [](TZDRTransaction* T) { delete T; });
  }
  static void End(TStorageTestSession& S, bool Commit) {
    if (Commit)
      S.Transaction->Commit(false);
    else
      S.Transaction->Rollback();
    S.Transaction.reset();
  }
  // The walk of the model test below; the other sessions change rows before
  // a step at most every Quiet steps.
  void WalkAgainstTheModel(unsigned Quiet, const char16_t* Table = u"WALKS");
  // The other session's database data: this one's, or one of its own as
  // another process has it; the session is connected at the first call.
  TZDRDiskDatabaseData* TheirDatabase() {
    if (GetParam()) {
      if (!Other) {
        Other = std::make_unique<TZDRDiskDatabaseData>();
        Connect(*Other, S2);
      }
      return Other.get();
    }
    if (!SecondConnected) Connect(*Db, S2);
    SecondConnected = true;
    return Db.get();
  }
  bool SecondConnected = false;
  // The rows of a few pages go, by one session or the other, and many
  // inserts follow (see the tests below).
  void FreePagesAndTakeThemAgain(unsigned StartRows, unsigned Inserts);
  static std::string NameOf(Integer ID, Integer Version) {
    return "w" + std::to_string(ID) + "v" + std::to_string(Version);
  }
};

class TWalkChanges {
public:
  TWalkChanges(std::mt19937& R) : R(R) {}

  // A change through Cursor of Rows: an insert, an update of the group (and
  // the name), or a delete, of the row Current now and then.
  void Change(TDiskTestCursor& Cursor, TWalkedRows& Rows, std::optional<Integer> Current, bool InsertOnly = false) {
    const unsigned pick = R() % 10;
    if (InsertOnly || Rows.size() < 150 || pick < 3) {
      const Integer id = NextID++;
      TWalkedRow row{static_cast<Integer>(R() % 40), NameOf(id), {}};
      Cursor.InitRecordBuffer(Cursor.CurrentRecordBuffer, false);
      DiskTableDataTest::PutInt(Cursor, 0, id);
      DiskTableDataTest::PutInt(Cursor, 1, row.Group);
      DiskTableDataTest::PutText(Cursor, 2, row.Name);
      ASSERT_TRUE(Cursor.Table().InsertRecord(Cursor)) << "insert of " << id;
      row.Place = Cursor.CurrentRecordID;
      Rows[id] = row;
      return;
    }
    Integer target = Current && Rows.count(*Current) && R() % 3 == 0 ? *Current : AnyID(Rows);
    Cursor.IndexID = -1;
    Cursor.CurrentRecordID = Rows.at(target).Place;
    Cursor.Bof = Cursor.Eof = false;
    ASSERT_EQ(Cursor.Table().GetRecord(Cursor, grmCurrent), 0) << "the row " << target;
    ASSERT_EQ(DiskTableDataTest::GetInt(Cursor, 0), target);
    if (pick < 7) {
      TWalkedRow& row = Rows.at(target);
      row.Group = static_cast<Integer>(R() % 40);
      row.Name = NameOf(target);
      DiskTableDataTest::PutInt(Cursor, 1, row.Group);
      DiskTableDataTest::PutText(Cursor, 2, row.Name);
      ASSERT_TRUE(Cursor.Table().UpdateRecord(Cursor)) << "update of " << target;
      row.Place = Cursor.CurrentRecordID;
    } else {
      ASSERT_TRUE(Cursor.Table().DeleteRecord(Cursor)) << "delete of " << target;
      Rows.erase(target);
    }
  }

  Integer AnyID(const TWalkedRows& Rows) {
    auto it = Rows.begin();
    std::advance(it, static_cast<long>(R() % Rows.size()));
    return it->first;
  }

  std::string NameOf(Integer ID) { return "w" + std::to_string(ID) + "v" + std::to_string(++Version); }

  std::mt19937& R;
  Integer NextID = 1;
  Integer Version = 0;
};

void DiskIndexWalkTest::WalkAgainstTheModel(unsigned Quiet, const char16_t* Table) {
  const unsigned seed = EnvNumber("VX_DISK_INDEX_WALK_SEED", 20261218);
  const unsigned steps = EnvNumber("VX_DISK_INDEX_WALK_STEPS", 700);
  SCOPED_TRACE(testing::Message() << "VX_DISK_INDEX_WALK_SEED=" << seed << ", a change every " << Quiet
                                  << " steps at most");
  std::mt19937 random(seed);

  CreateWalks(Table);
  TZDRDiskDatabaseData* theirDb = TheirDatabase();
  TDiskTestCursor& walker = OpenCursor(S1, Table);
  TDiskTestCursor& own = OpenCursor(S1, Table);
  TDiskTestCursor& changer = OpenCursor(S2, Table, false, theirDb);

  TWalkChanges changes(random);
  TWalkedRows committed;  // what every session sees
  TWalkedRows seen;       // what the walker's session sees
  // Enough rows for several leaves of IX_GRP, in one transaction.
  Begin(S2, theirDb);
  for (int i = 0; i < 600; ++i) {
    changes.Change(changer, committed, std::nullopt, true);
    ASSERT_FALSE(HasFatalFailure());
  }
  End(S2, true);
  seen = committed;

  TTinyCache trimmed;
  ASSERT_NE(CacheManagerThread(), nullptr);

  UseIndex(walker, u"IX_GRP");
  std::optional<Integer> current;
  TZDRRecordID currentPlace;
  bool forward = true;
  bool ownTransaction = false;
  unsigned found = 0;
  for (unsigned step = 0; step < steps; ++step) {
    SCOPED_TRACE(testing::Message() << "step " << step);
    if (step % 16 == 0) WaitForACachePass();
    // The changes before this step; between them, quiet steps.
    const unsigned what = step % Quiet == 0 ? random() % 24 : 24;
    if (ownTransaction) {
      if (what < 4) {
        changes.Change(own, seen, current);
      } else if (what < 6) {
        const bool commit = what == 4;
        End(S1, commit);
        ownTransaction = false;
        if (commit)
          committed = seen;
        else
          seen = committed;
      }
    } else if (what < 4) {
      changes.Change(changer, committed, current);
      seen = committed;
    } else if (what < 5) {
      // A few changes in one transaction of the other session.
      TWalkedRows after = committed;
      Begin(S2, theirDb);
      for (unsigned n = 1 + random() % 4; n > 0; --n) changes.Change(changer, after, current);
      const bool commit = random() % 2 == 0;
      End(S2, commit);
      if (commit) committed = after;
      seen = committed;
    } else if (what < 7) {
      changes.Change(own, committed, current);
      seen = committed;
    } else if (what < 8) {
      Begin(S1, Db.get());
      ownTransaction = true;
    }
    ASSERT_FALSE(HasFatalFailure());

    // What the step must find.
    Byte want = 0;
    std::optional<Integer> wantID;
    if (!current) {
      walker.Bof = forward;
      walker.Eof = !forward;
      wantID = EndInGroupOrder(seen, forward);
    } else {
      std::optional<Integer> there;
      for (const auto& [id, row] : seen)
        if (row.Place == currentPlace) there = id;
      if (there)
        wantID = NextInGroupOrder(seen, *there, seen.at(*there), forward);
      else
        want = 3;
    }
    if (want == 0 && !wantID) want = forward ? 2 : 1;
    const Byte got = walker.Table().GetRecord(walker, forward ? grmNext : grmPrior);
    ASSERT_EQ(got, want) << (forward ? "forwards" : "backwards") << " from "
                         << (current ? "row " + std::to_string(*current) : std::string("the end"));
    if (got != 0) {
      // The walk starts again from an end, in any direction.
      current.reset();
      forward = random() % 2 == 0;
      continue;
    }
    ++found;
    const Integer id = GetInt(walker, 0);
    ASSERT_EQ(id, *wantID) << (forward ? "forwards" : "backwards");
    const TWalkedRow& row = seen.at(id);
    ASSERT_EQ(walker.CurrentRecordID, row.Place) << "row " << id;
    ASSERT_EQ(GetInt(walker, 1), row.Group) << "row " << id;
    ASSERT_EQ(GetText(walker, 2), row.Name) << "row " << id;
    current = id;
    currentPlace = walker.CurrentRecordID;
    if (random() % 10 == 0) forward = !forward;
  }
  if (ownTransaction) End(S1, false);
  // Most steps found a row: the walks were long, not restarts.
  EXPECT_GT(found, steps / 2);
}

TEST_P(DiskIndexWalkTest, StepsFollowCommittedAndRolledBackChangesOfBothSessionsUnderATrimmedCache) {
  WalkAgainstTheModel(1);
}

// Steps along a leaf read its entries from the walk's copy of it while no
// row changed, was undone or committed; a change between two steps of the
// same leaf (an insert or delete there, a key moved away, a transaction
// rolled back, another process's commit) must send the next step to the
// page again. Quiet stretches let the walks run along whole leaves first.
TEST_P(DiskIndexWalkTest, QuietWalksAlongWholeLeavesSeeTheChangeThatComesBetweenTwoSteps) {
  const struct {
    unsigned Quiet;
    const char16_t* Table;
  } rounds[] = {{5, u"WALKS5"}, {23, u"WALKS23"}, {97, u"WALKS97"}};
  for (const auto& round : rounds) {
    WalkAgainstTheModel(round.Quiet, round.Table);
    if (HasFatalFailure()) return;
  }
}

// The walker's reads note which pages hold rows; then every row of a few
// pages goes (by the other session, or by the walker's own session in a
// transaction it commits or rolls back) and many inserts follow, so that the
// freed pages come back as index or row pages. Asked for a gone row's place,
// the walker finds nothing or the live row that took the place now, never
// the bytes of a page that no longer holds rows.
void DiskIndexWalkTest::FreePagesAndTakeThemAgain(unsigned StartRows, unsigned Inserts) {
  struct TCase {
    const char* Name;
    bool ByOwnSession;
    bool InTransaction;
    bool Commit;
  };
  const TCase cases[] = {
      {"the other session, one change at a time", false, false, true},
      {"the other session, in a committed transaction", false, true, true},
      {"the other session, in a rolled back transaction", false, true, false},
      {"the walker's session, one change at a time", true, false, true},
      {"the walker's session, in a rolled back transaction", true, true, false},
  };
  const bool otherProcess = GetParam();
  CreateWalks();
  TZDRDiskDatabaseData* theirDb = Db.get();
  if (otherProcess) {
    Other = std::make_unique<TZDRDiskDatabaseData>();
    Connect(*Other, S2);
    theirDb = Other.get();
  } else {
    Connect(*Db, S2);
  }
  TDiskTestCursor& walker = OpenCursor(S1, u"WALKS");
  TDiskTestCursor& own = OpenCursor(S1, u"WALKS");
  TDiskTestCursor& changer = OpenCursor(S2, u"WALKS", false, theirDb);
  const unsigned seed = EnvNumber("VX_DISK_PAGE_REUSE_SEED", 20261218);
  SCOPED_TRACE(testing::Message() << "VX_DISK_PAGE_REUSE_ROWS=" << StartRows << " VX_DISK_PAGE_REUSE_INSERTS="
                                  << Inserts << " VX_DISK_PAGE_REUSE_SEED=" << seed);
  std::mt19937 random(seed);
  TWalkChanges changes(random);
  TWalkedRows rows;
  Begin(S2, theirDb);
  for (unsigned i = 0; i < StartRows; ++i) {
    changes.Change(changer, rows, std::nullopt, true);
    ASSERT_FALSE(HasFatalFailure());
  }
  End(S2, true);

  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Every row's place read once: its page is known to hold rows.
    for (const auto& [id, row] : rows) {
      ASSERT_TRUE(Place(walker, row.Place)) << "row " << id;
      ASSERT_EQ(GetInt(walker, 0), id);
    }
    TDiskTestCursor& cursor = c.ByOwnSession ? own : changer;
    TStorageTestSession& session = c.ByOwnSession ? S1 : S2;
    TZDRDiskDatabaseData* db = c.ByOwnSession ? Db.get() : theirDb;
    // The rows of three pages, then enough inserts to need new pages.
    std::set<Integer> pages;
    for (auto it = rows.begin(); it != rows.end() && pages.size() < 3; ++it) pages.insert(it->second.Place.PageNo);
    std::map<Integer, TZDRRecordID> gone;
    for (const auto& [id, row] : rows)
      if (pages.count(row.Place.PageNo) != 0) gone[id] = row.Place;
    TWalkedRows after = rows;
    if (c.InTransaction) Begin(session, db);
    for (const auto& [id, place] : gone) {
      cursor.IndexID = -1;
      cursor.CurrentRecordID = place;
      cursor.Bof = cursor.Eof = false;
      ASSERT_EQ(cursor.Table().GetRecord(cursor, grmCurrent), 0) << "row " << id;
      ASSERT_TRUE(cursor.Table().DeleteRecord(cursor)) << "row " << id;
      after.erase(id);
    }
    // One change at a time for the deletes; the inserts in one go.
    if (!c.InTransaction) Begin(session, db);
    for (unsigned i = 0; i < Inserts; ++i) {
      changes.Change(cursor, after, std::nullopt, true);
      ASSERT_FALSE(HasFatalFailure());
    }
    End(session, c.Commit);
    if (c.Commit) rows = after;
    for (const auto& [id, place] : gone) {
      std::optional<Integer> holder;
      for (const auto& [other, row] : rows)
        if (row.Place == place) holder = other;
      const bool found = Place(walker, place);
      ASSERT_EQ(found, holder.has_value()) << "the place of row " << id;
      if (found) {
        ASSERT_EQ(GetInt(walker, 0), *holder) << "the place of row " << id;
        ASSERT_EQ(GetText(walker, 2), rows.at(*holder).Name);
      }
    }
  }
}

TEST_P(DiskIndexWalkTest, AGoneRowsPlaceHoldsNothingOrItsNewRowAfterItsPageWasFreedAndTakenAgain) {
  FreePagesAndTakeThemAgain(EnvNumber("VX_DISK_PAGE_REUSE_ROWS", 200), EnvNumber("VX_DISK_PAGE_REUSE_INSERTS", 60));
}

// At these sizes another process frees a page of string items that this
// process has cached, and takes its number again for an index page; this
// process then reads the page as an index page, refilled in place, and
// changes it. Stamped still as the string page it was, the page was
// refused at the commit as one with a corrupted header.
TEST_P(DiskIndexWalkTest, APageAnotherProcessTookAgainAsAnIndexPageIsWrittenAsOne) {
  if (!GetParam()) GTEST_SKIP() << "the page must change its kind in another process";
  FreePagesAndTakeThemAgain(100, 300);
}

// A walk along an index over rows of every kind of stored field, about a
// third of the values null, while this session or the other one (in this
// process or another) writes new values and nulls into rows between two
// steps, often into the row the walker stands on. Each step finds the next
// row in index order (keys never change here) with the values its last
// writer gave it, byte for byte; in every other round the walk leaves its
// texts unread and reads each one as it is asked for.
TEST_P(DiskIndexWalkTest, WalksOverRowsOfEveryFieldTypeReadEachRowAsItWasLastWritten) {
  const unsigned seed = EnvNumber("VX_DISK_INDEX_WALK_SEED", 20261218);
  const unsigned steps = EnvNumber("VX_DISK_INDEX_WALK_STEPS", 700);
  SCOPED_TRACE(testing::Message() << "VX_DISK_INDEX_WALK_SEED=" << seed);
  std::mt19937 random(seed);
  {
    TZDRFieldDefs fields;
    AddFields(fields, {{u"ID", aftInteger},
                       {u"GRP", aftInteger},
                       {u"L", aftLargeInt},
                       {u"D", aftDouble},
                       {u"T", aftDateTime},
                       {u"C", aftChar, 6},
                       {u"B", aftBoolean},
                       {u"S", aftVarchar, 12},
                       {u"W", aftWord},
                       {u"U", aftCurrency},
                       {u"V", aftWideVarchar, 8},
                       {u"Y", aftBytes, 5},
                       {u"Z", aftSmallInt}});
    TZDRIndexDefs indexes;
    AddIndex(indexes, u"IX_GRP", {u"GRP", u"ID"});
    TZDRConstraintDefs constraints;
    TDiskTestCursor creator(S1, u"TYPED");
    Db->GetTableData(creator)->CreateTable(&creator, &fields, &indexes, &constraints);
  }
  TZDRDiskDatabaseData* theirDb = TheirDatabase();
  TDiskTestCursor& walker = OpenCursor(S1, u"TYPED");
  TDiskTestCursor& own = OpenCursor(S1, u"TYPED");
  TDiskTestCursor& changer = OpenCursor(S2, u"TYPED", false, theirDb);
  const Integer count = walker.FieldDefs->Count();
  const Integer valueFrom = 2;
  auto isText = [&](Integer i) { return IsStringAdvancedType(walker.FieldDefs->GetFieldDef(i)->FieldType); };
  auto isVarText = [&](Integer i) { return IsVarStringFieldType(walker.FieldDefs->GetFieldDef(i)->DataType); };

  struct TTypedRow {
    Integer Group = 0;
    TZDRRecordID Place;
    std::vector<Byte> Record;  // the record buffer as last written, the key fields included
  };
  std::map<Integer, TTypedRow> rows;
  // New values, a third of them null, into C's record buffer; the model
  // keeps a copy.
  auto fillValues = [&](TZDRCursor& C, Integer ID, Integer Group) {
    C.InitRecordBuffer(C.CurrentRecordBuffer, false);
    DiskTableDataTest::PutInt(C, 0, ID);
    DiskTableDataTest::PutInt(C, 1, Group);
    for (Integer i = valueFrom; i < count; ++i) {
      if (random() % 3 == 0) continue;
      const TZDRFieldDef& f = *C.FieldDefs->GetFieldDef(i);
      std::vector<Byte> value(static_cast<size_t>(f.BufferSize) + 2, 0);
      if (isText(i)) {
        const Integer unit = IsWideAdvancedType(f.FieldType) ? 2 : 1;
        const Integer length = 1 + static_cast<Integer>(random() % static_cast<unsigned>(f.BufferSize / unit - 1));
        for (Integer k = 0; k < length; ++k) value[static_cast<size_t>(k * unit)] = static_cast<Byte>('a' + random() % 26);
      } else {
        for (Integer k = 0; k < f.BufferSize; ++k) value[static_cast<size_t>(k)] = static_cast<Byte>(random());
      }
      SetRecordFieldValue(i, C.FieldDefs->RecordLayout(), value.data(), C.CurrentRecordBuffer);
    }
    return std::vector<Byte>(C.CurrentRecordBuffer, C.CurrentRecordBuffer + C.DataEnd);
  };
  Begin(S2, theirDb);
  for (Integer id = 1; id <= 400; ++id) {
    const auto group = static_cast<Integer>(random() % 30);
    std::vector<Byte> record = fillValues(changer, id, group);
    ASSERT_TRUE(changer.Table().InsertRecord(changer));
    rows[id] = {group, changer.CurrentRecordID, record};
  }
  End(S2, true);
  // The walk's order: the group, then the id.
  std::vector<Integer> order;
  for (const auto& [id, row] : rows) order.push_back(id);
  std::sort(order.begin(), order.end(), [&](Integer A, Integer B) {
    return rows[A].Group != rows[B].Group ? rows[A].Group < rows[B].Group : A < B;
  });

  TTinyCache trimmed;
  ASSERT_NE(CacheManagerThread(), nullptr);
  UseIndex(walker, u"IX_GRP");
  size_t at = 0;  // the index in Order of the row the next step finds
  bool partial = false;
  walker.Bof = true;
  walker.Eof = false;
  for (unsigned step = 0; step < steps; ++step) {
    SCOPED_TRACE(testing::Message() << "step " << step << (partial ? ", texts left unread" : ""));
    if (step % 16 == 0) WaitForACachePass();
    if (random() % 3 == 0) {
      // New values into a row, often the one the walker stands on.
      const Integer id = at > 0 && random() % 2 == 0 ? order[at - 1] : order[random() % order.size()];
      TDiskTestCursor& by = random() % 2 == 0 ? changer : own;
      by.IndexID = -1;
      by.CurrentRecordID = rows[id].Place;
      by.Bof = by.Eof = false;
      ASSERT_EQ(by.Table().GetRecord(by, grmCurrent), 0) << "row " << id;
      std::vector<Byte> record = fillValues(by, id, rows[id].Group);
      ASSERT_TRUE(by.Table().UpdateRecord(by)) << "row " << id;
      rows[id].Place = by.CurrentRecordID;
      rows[id].Record = record;
    }
    const Byte got = walker.Table().GetRecord(walker, grmNext);
    if (at == order.size()) {
      ASSERT_EQ(got, 2);
      // Again from the start, reading whole rows or leaving texts out.
      partial = !partial;
      std::vector<Byte> fields(static_cast<size_t>(count), 1);
      if (partial)
        for (Integer i = 0; i < count; ++i)
          if (isVarText(i)) fields[static_cast<size_t>(i)] = 0;
      walker.SetReadFields(partial ? fields : std::vector<Byte>());
      walker.Bof = true;
      walker.Eof = false;
      at = 0;
      continue;
    }
    ASSERT_EQ(got, 0);
    const Integer id = order[at++];
    ASSERT_EQ(DiskTableDataTest::GetInt(walker, 0), id);
    const std::vector<Byte>& want = rows[id].Record;
    for (Integer i = 0; i < count; ++i) {
      SCOPED_TRACE(testing::Message() << "row " << id << " field " << i);
      const bool null = IsRecordFieldNull(i, want.data());
      ASSERT_EQ(IsRecordFieldNull(i, walker.CurrentRecordBuffer), null);
      if (null) continue;
      // Left out of the read: read (the whole row again) when asked for.
      if (partial && isVarText(i)) walker.EnsureFieldRead(i, walker.CurrentRecordBuffer);
      std::vector<Byte> a(static_cast<size_t>(walker.FieldDefs->GetFieldDef(i)->BufferSize), 0);
      std::vector<Byte> b(a.size(), 0);
      GetRecordFieldValue(i, walker.FieldDefs->RecordLayout(), a.data(), walker.CurrentRecordBuffer);
      GetRecordFieldValue(i, walker.FieldDefs->RecordLayout(), b.data(), want.data());
      ASSERT_EQ(a, b);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sessions, DiskIndexWalkTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& Info) {
                           return std::string(Info.param ? "OtherProcess" : "SameProcess");
                         });

}  // namespace
}  // namespace disktable_test
