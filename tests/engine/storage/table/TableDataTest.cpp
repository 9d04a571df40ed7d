/*
 * Exercises a table's shared data object through a test table that logs its steps and can be told
 * to fail. The fixture holds two sessions, a cursor and a table; a test usually runs Create first,
 * because fields, indexes and record layout come from CreateTable, and then compares the logs,
 * counters and definitions that later calls leave behind. Refusals are checked by error code and
 * often by their full text. The wiring tests build their own database data instead, since object
 * ids and the page cache come from there.
 */
#include "engine/storage/table/TableData.h"

#include <cstring>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/foundations/DataTypes.h"
#include "engine/foundations/StreamRoutines.h"
#include "engine/storage/page/Caches.h"
#include "engine/storage/page/Page.h"
#include "engine/storage/page/PageArray.h"
#include "engine/storage/table/FieldManager.h"
#include "engine/storage/table/SequenceManager.h"
#include "tests/engine/storage/table/TestDatabaseData.h"
#include "platform/rtl/Streams.h"
#include "tests/engine/foundations/RaisedZDRError.h"
#include "tests/engine/storage/table/TestSession.h"
#include "tests/engine/storage/table/TestTable.h"

namespace {

// Checks nothing itself, so the validator cases can use it to build lists with an empty or a
// repeated name.
void AddDataField(TZDRFieldDefs& Defs, const WideString& Name) {
  TZDRFieldDef* f = Defs.Add();
  f->Name = Name;
  f->SetType(aftInteger, 0);
}

TZDRIndexDef* AddIndexDef(TZDRIndexDefs& Defs, const WideString& Name, std::vector<WideString> Columns,
                          bool Primary = false) {
  TZDRIndexDef* d = Defs.Add();
  d->Name = Name;
  d->Primary = Primary;
  d->Unique = Primary;
  for (const WideString& c : Columns) d->Columns.push_back({c, false, false});
  return d;
}

class TableDataTest : public ::testing::Test {
protected:
  // Null arguments become empty lists, so a bare Create gives the fields id, Name and Ref with no
  // index or constraint. The table takes its name from Cursor.TableName; a test that needs a
  // certain name sets that first or calls SetTableName later.
  void Create(const TZDRIndexDefs* Indexes = nullptr, const TZDRConstraintDefs* Constraints = nullptr) {
    TZDRFieldDefs fields;
    AddDataField(fields, u"id");
    AddDataField(fields, u"Name");
    AddDataField(fields, u"Ref");
    TZDRIndexDefs noIndexes;
    TZDRConstraintDefs noConstraints;
    Table.CreateTable(&Cursor, &fields, const_cast<TZDRIndexDefs*>(Indexes ? Indexes : &noIndexes),
                      const_cast<TZDRConstraintDefs*>(Constraints ? Constraints : &noConstraints));
  }

  // The two session ids let a test tell a session's own cursors from another's. Members are
  // destroyed in reverse order, so the table goes while the cursor and the sessions still exist.
  TStorageTestSession S1{1}, S2{2};
  TStorageTestCursor Cursor{&S1};
  TStorageTestTable Table;
};

TEST_F(TableDataTest, CountersWrapAndRecordTheOperation) {
  TZDRTableChangeStamp before;
  Table.GetChangeStamp(before);
  Table.DataChanged(topInsert);
  TZDRTableChangeStamp s;
  Table.GetChangeStamp(s);
  EXPECT_EQ(s.ChangeCount, before.ChangeCount + 1);
  EXPECT_EQ(Table.GetLastOperation(), topInsert);
  EXPECT_GE(s.LastChangeTime, before.LastChangeTime);

  // The structure counter is a Byte that starts at 0: 255 changes bring it to 255, and one more
  // wraps it to 0.
  for (Integer i = 0; i < 255; ++i) Table.StructureChanged(topRenameField);
  EXPECT_EQ(Table.ChangeStamp().StructureChangeCount, 255);
  Table.StructureChanged(topAddIndex);
  EXPECT_EQ(Table.ChangeStamp().StructureChangeCount, 0);
  EXPECT_EQ(Table.GetLastOperation(), topAddIndex);
  EXPECT_EQ(Table.ChangeStamp().ChangeCount, 1u) << "a structure change leaves the data counter";
}

// The wrap of the 32-bit counter, reached through the stamp a derived table
// sets when it reads the table directory.
class TStampedTable : public TStorageTestTable {
public:
  void SetCount(Cardinal Count) { FChangeStamp.ChangeCount = Count; }
};

TEST(TableDataStamp, ChangeCountWrapsTo0) {
  TStampedTable t;
  // The highest 32-bit value, 2^32 - 1, so the one DataChanged below adds 1 and lands on 0.
  t.SetCount(4294967295u);
  t.DataChanged(topDelete);
  EXPECT_EQ(t.ChangeStamp().ChangeCount, 0u);
  EXPECT_EQ(t.GetLastOperation(), topDelete);
}

TEST(TableDataStamp, RandomStampIsNeverAllOnes) {
  for (int i = 0; i < 1000; ++i) EXPECT_NE(TZDRTableData::RandomStamp(), 0xFFFFFFFFu);
}

TEST_F(TableDataTest, CreateRunsItsStepsInOrder) {
  TZDRIndexDefs indexes;
  AddIndexDef(indexes, u"pk", {u"id"}, true);
  TZDRConstraintDefs constraints;
  TZDRConstraintDefForeignKey* fk = constraints.AddForeignKey();
  fk->Name = u"fk";
  fk->TableName = u"Other";
  Cursor.TableName = u"People";
  Create(&indexes, &constraints);
  // The whole vector is compared, so a step that is added, lost or moved fails the test. Foreign
  // keys are resolved after the constraints are set, and the autoincrement sequences follow the
  // fields they belong to.
  EXPECT_EQ(Table.Log, (std::vector<std::string>{"CreateSequenceManager", "SetFieldDefs", "CreateIndexManager",
                                                 "SetConstraintDefs", "CreateAutoincSequences", "ResolveForeignKeys",
                                                 "CreateRecordManager", "InitCursorLayout"}));
  EXPECT_EQ(Table.TableName(), u"People");
  // The hash must equal that of the upper-case spelling, so People and PEOPLE cannot end up with
  // different hashes.
  EXPECT_EQ(Table.TableNameHash(), NameHash(u"PEOPLE", false));
  EXPECT_EQ(Cursor.RecordBufferSize, Table.GetRecordSize());
  EXPECT_GT(Table.GetRecordSize(), 0);
}

TEST_F(TableDataTest, ValidatorsRefuseBadDefinitions) {
  Table.SetTableName(u"T");
  // Make puts one mistake into three empty lists. The validators run in the order fields, indexes,
  // constraints and the first error ends the run, so a case about indexes or constraints adds a
  // valid field to get past the first validator.
  struct TCase {
    std::function<void(TZDRFieldDefs&, TZDRIndexDefs&, TZDRConstraintDefs&)> Make;
    Integer Code;
    const char* Text;
  };
  const std::vector<TCase> cases = {
      {[](TZDRFieldDefs&, TZDRIndexDefs&, TZDRConstraintDefs&) {}, 11429,
       "Cannot create table 'T'. No fields were defined"},
      {[](TZDRFieldDefs& f, TZDRIndexDefs&, TZDRConstraintDefs&) { AddDataField(f, u""); }, 11432,
       "Cannot create table 'T'. Unnamed fields are not allowed"},
      {[](TZDRFieldDefs& f, TZDRIndexDefs&, TZDRConstraintDefs&) {
         // Names are compared without regard to case: a and A clash, and the message quotes the
         // second.
         AddDataField(f, u"a");
         AddDataField(f, u"A");
       },
       11430, "Cannot create table 'T'. Duplicate field name 'A'"},
      {[](TZDRFieldDefs& f, TZDRIndexDefs& i, TZDRConstraintDefs&) {
         AddDataField(f, u"a");
         AddIndexDef(i, u"", {u"a"});
       },
       11433, "Cannot create table 'T'. Unnamed indexes are not allowed"},
      {[](TZDRFieldDefs& f, TZDRIndexDefs& i, TZDRConstraintDefs&) {
         AddDataField(f, u"a");
         AddIndexDef(i, u"ix", {});
       },
       11434, "Cannot create table 'T'. No fields defined in index 'ix'"},
      {[](TZDRFieldDefs& f, TZDRIndexDefs& i, TZDRConstraintDefs&) {
         AddDataField(f, u"a");
         AddIndexDef(i, u"ix", {u"a"});
         AddIndexDef(i, u"IX", {u"a"});
       },
       11428, "Cannot create table 'T'. Duplicate index name 'IX'"},
      {[](TZDRFieldDefs& f, TZDRIndexDefs& i, TZDRConstraintDefs&) {
         AddDataField(f, u"a");
         // The names differ, so the duplicate-name check cannot answer in place of the one for
         // primary indexes.
         AddIndexDef(i, u"p1", {u"a"}, true);
         AddIndexDef(i, u"p2", {u"a"}, true);
       },
       11427, "Cannot create table 'T'. Error in indexes definition - multiple primary indexes are not allowed"},
      {[](TZDRFieldDefs& f, TZDRIndexDefs&, TZDRConstraintDefs& c) {
         AddDataField(f, u"a");
         c.AddNotNull()->Name = u"nn";
         c.AddCheck()->Name = u"NN";
       },
       11431, "Cannot create table 'T'. Duplicate constraint name 'NN'"},
  };
  for (const TCase& c : cases) {
    TZDRFieldDefs f;
    TZDRIndexDefs i;
    TZDRConstraintDefs k;
    c.Make(f, i, k);
    const AnsiString text = RaisedZDRError(
        [&] {
          Table.ValidateFieldDefs(f);
          Table.ValidateIndexDefs(i);
          Table.ValidateConstraintDefs(k);
        },
        c.Code);
    EXPECT_EQ(text, AnsiString(c.Text) + " - Native error: " + std::to_string(c.Code));
  }
  TZDRConstraintDefs unnamed;
  unnamed.AddNotNull();
  unnamed.AddCheck();
  EXPECT_NO_THROW(Table.ValidateConstraintDefs(unnamed)) << "unnamed constraints are not compared";
}

TEST_F(TableDataTest, AttachAndDetachKeepCursorsCacheAndExclusive) {
  Create();
  Table.Comment = u"people we know";
  TStorageTestCursor a{&S1}, b{&S1}, c{&S2};
  c.Exclusive = true;
  Table.AttachCursor(&a);
  TZDRRecordBufferCache* const cache = Table.RecordBufferCache();
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(cache->BufferSize(), Table.GetRecordSize());
  Table.AttachCursor(&b);
  Table.AttachCursor(&c);
  EXPECT_EQ(Table.CursorCount(), 3);
  EXPECT_EQ(Table.RecordBufferCache(), cache) << "one cache while cursors are attached";
  EXPECT_EQ(a.Refreshes, 1);
  EXPECT_EQ(a.Description, u"people we know");
  // The answer depends on the cursor passed in. c asks for exclusive use while a and b of session
  // 1 are attached, so it is true; for a it is false, although c is exclusive and belongs to
  // session 2.
  EXPECT_TRUE(Table.HasExclusiveCursorOfOtherSession(c));
  EXPECT_FALSE(Table.HasExclusiveCursorOfOtherSession(a)) << "a does not ask for exclusive use";

  // The flag is looked at after each detach: with b and the exclusive c left it is true, with b
  // alone it is false.
  Table.DetachCursor(&a);
  EXPECT_TRUE(Table.Exclusive) << "c of another session holds the table exclusively";
  Table.DetachCursor(&c);
  EXPECT_FALSE(Table.Exclusive);
  EXPECT_EQ(Table.RecordBufferCache(), cache);
  // A released buffer stays in the cache and is counted. This marks the cache better than its
  // address could, since a new object may be given the address of a freed one.
  Table.RecordBufferCache()->Release(Table.RecordBufferCache()->Acquire());
  EXPECT_EQ(cache->GetCount(), 1);
  Table.DetachCursor(&b);
  EXPECT_EQ(Table.RecordBufferCache(), nullptr);
  Table.AttachCursor(&a);
  ASSERT_NE(Table.RecordBufferCache(), nullptr);
  EXPECT_EQ(Table.RecordBufferCache()->GetCount(), 0) << "attaching again makes a new cache";
  Table.DetachCursor(&a);

  // Attaching accepts a cursor without a session, but detaching needs the session and raises 11631
  // when it is null.
  TStorageTestCursor orphan{nullptr};
  Table.AttachCursor(&orphan);
  EXPECT_EQ(RaisedZDRError([&] { Table.DetachCursor(&orphan); }, 11631), "Nil pointer occured - Native error: 11631");
}

TEST_F(TableDataTest, DetachDropsKeyPathsOnlyWhenTheSessionLeavesATableWithIndexes) {
  TZDRIndexDefs indexes;
  AddIndexDef(indexes, u"pk", {u"id"}, true);
  Create(&indexes);
  Table.IndexManager->OpenIndex(Table.Indexes().GetIndexDef(0)->ObjectID);
  Table.IndexScript.Log.clear();
  TStorageTestCursor a{&S1}, b{&S1};
  Table.AttachCursor(&a);
  Table.AttachCursor(&b);
  // b belongs to the same session and is still attached, so the session has not left and its key
  // paths stay.
  Table.DetachCursor(&a);
  EXPECT_TRUE(Table.IndexScript.Log.empty());
  Table.DetachCursor(&b);
  EXPECT_EQ(Table.IndexScript.Log, std::vector<std::string>{"ClearKeyPaths1 pk"});
}

TEST_F(TableDataTest, TableOperationsRefuseWhileCursorsAreAttached) {
  Create();
  Table.SetTableName(u"T");
  TStorageTestCursor open{&S2};
  Table.AttachCursor(&open);
  TMemoryStream stream;
  // EmptyTable's message is worded like DeleteTable's; the codes 10072 and 20017 tell the two
  // refusals apart.
  struct TCase {
    std::function<void()> Action;
    Integer Code;
    const char* Text;
  } cases[] = {
      {[&] { Table.DeleteTable(AsLocalSession(&S1), true, false); }, 20017,
       "Cannot delete table 'T'. Table is open by another dataset"},
      {[&] { Table.EmptyTable(&Cursor, false); }, 10072, "Cannot delete table 'T'. Table is open by another dataset"},
      {[&] { Table.RenameTable(&Cursor, u"U"); }, 10150, "Cannot rename table 'T'. Table is open by another dataset"},
      {[&] { Table.LoadFromStream(&Cursor, stream); }, 10152,
       "Cannot load table 'T'. Table is open by another dataset"},
      {[&] { Table.SaveToStream(stream, 0, 0, 0, false); }, 10153, "Cannot save table 'T'. Table is open by another dataset"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(RaisedZDRError(c.Action, c.Code), AnsiString(c.Text) + " - Native error: " + std::to_string(c.Code));
  // With true as the last argument the table may be saved while a cursor is attached; with false
  // the call was refused above.
  EXPECT_NO_THROW(Table.SaveToStream(stream, 0, 0, 0, true));
  EXPECT_NO_THROW(Table.DeleteTable(nullptr, true, true)) << "Force ignores the cursors";
  // open is destroyed before the fixture's table, so it is detached here and the table keeps no
  // pointer to a dead cursor.
  Table.DetachCursor(&open);
}

TEST_F(TableDataTest, EmptyAndRename) {
  Create();
  EXPECT_EQ(RaisedZDRError([&] { Table.EmptyTable(nullptr, false); }, 11887),
            "Nil pointer occured - Native error: 11887");
  Table.Log.clear();
  Table.EmptyTable(&Cursor, false);
  EXPECT_EQ(Table.Log, std::vector<std::string>{"EmptyAllIndexes 1"});

  const Byte structure = Table.ChangeStamp().StructureChangeCount;
  Table.RenameTable(&Cursor, u"Renamed");
  EXPECT_EQ(Table.TableName(), u"Renamed");
  EXPECT_EQ(Table.TableNameHash(), NameHash(u"RENAMED", false));
  EXPECT_EQ(Table.GetLastOperation(), topRenameTable);
  // The sum is an int and is cut back to a Byte, so that a counter at 255 is expected to become 0
  // and not 256.
  EXPECT_EQ(Table.ChangeStamp().StructureChangeCount, static_cast<Byte>(structure + 1));
  EXPECT_TRUE(Table.ForeignKeyLog.empty()) << "no foreign keys, no other table is told";

  // One foreign key is enough to make a rename reach other tables. The old name in the log is
  // Renamed, left by the rename before.
  Table.Constraints().AddForeignKey()->TableName = u"Other";
  Table.RenameTable(&Cursor, u"Again");
  EXPECT_EQ(Table.ForeignKeyLog, std::vector<std::string>{"rename Renamed to Again"});
}

TEST_F(TableDataTest, DeleteTableChecksEveryCounterpartBeforeDroppingAny) {
  Create();
  Table.SetTableName(u"Mid");
  // These entries go straight into the constraint list. TableName and KeyName point to the
  // counterpart in the other table: fk_parent pairs with fk_parent_Action in Parent, and
  // fk_kid_Action with fk_kid in Kid.
  auto* child = Table.Constraints().AddForeignKey();  // Mid references Parent
  child->Name = u"fk_parent";
  child->TableName = u"Parent";
  child->KeyName = u"fk_parent_Action";
  auto* action = Table.Constraints().AddForeignKeyAction();  // Kid references Mid
  action->Name = u"fk_kid_Action";
  action->TableName = u"Kid";
  action->KeyName = u"fk_kid";
  // A key to the table itself, spelt MID against Mid. It has no counterpart elsewhere, so it must
  // add no check and no drop to the log.
  auto* self = Table.Constraints().AddForeignKey();
  self->Name = u"fk_self";
  self->TableName = u"MID";

  // With the second argument false, foreign keys make the delete fail; with true, as below, they
  // are dropped with the table.
  EXPECT_EQ(RaisedZDRError([&] { Table.DeleteTable(AsLocalSession(&S1), false, false); }, 11481),
            "Cannot delete table 'Mid' - foreign key constraint(s) violated - Native error: 11481");

  // The second check fails after the first has passed. If counterparts were dropped right after
  // their own check, the log would already show a drop in Parent.
  Table.FailingCheck = "Kid.fk_kid";
  RaisedZDRError([&] { Table.DeleteTable(AsLocalSession(&S1), true, false); }, 11486);
  EXPECT_EQ(Table.ForeignKeyLog,
            (std::vector<std::string>{"check Parent.fk_parent_Action", "check Kid.fk_kid"}))
      << "nothing dropped: both pairs stay whole";
  EXPECT_TRUE(Table.Constraints().HasForeignKeys);

  Table.FailingCheck.clear();
  Table.ForeignKeyLog.clear();
  Table.DeleteTable(AsLocalSession(&S1), true, false);
  EXPECT_EQ(Table.ForeignKeyLog,
            (std::vector<std::string>{"check Parent.fk_parent_Action", "check Kid.fk_kid",
                                      "drop Parent.fk_parent_Action", "drop Kid.fk_kid"}));
  EXPECT_FALSE(Table.Constraints().HasForeignKeys);
  EXPECT_FALSE(Table.Constraints().HasForeignKeyActions);
}

TEST_F(TableDataTest, DeleteTableRefusesATableThatOnlyReferencesAnother) {
  Create();
  Table.Constraints().AddForeignKey()->TableName = u"Parent";
  RaisedZDRError([&] { Table.DeleteTable(nullptr, false, false); }, 11481);
}

TEST_F(TableDataTest, RenameFieldRefusals) {
  TZDRIndexDefs indexes;
  // The index names its column NAME while the field is Name, so the refusal below depends on
  // matching the two without regard to case.
  AddIndexDef(indexes, u"ix_name", {u"NAME"});
  Create(&indexes);
  Table.SetTableName(u"T");
  struct TCase {
    WideString Old, New;
    Integer Code;
    const char* Text;
  } cases[] = {
      {u"nope", u"x", 30343, "Field 'nope' not found"},
      {u"id", u"name", 30344, "Cannot rename field 'id'. Field 'name' already exists"},
      {u"Name", u"Title", 11489, "Cannot rename field 'Name' in table 'T' - index 'ix_name' includes this field"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(RaisedZDRError([&] { Table.RenameField(&Cursor, c.Old, c.New); }, c.Code),
              AnsiString(c.Text) + " - Native error: " + std::to_string(c.Code));

  // Ref is in no index, so the rename gets as far as the foreign key. This constraint is added
  // after CreateTable, so its column's object id is filled in here.
  auto* fk = Table.Constraints().AddForeignKey();
  fk->Name = u"fk_ref";
  fk->TableName = u"Other";
  fk->Columns.push_back({u"Ref", Table.Fields().GetFieldDefByName(u"Ref")->ObjectID});
  EXPECT_EQ(RaisedZDRError([&] { Table.RenameField(&Cursor, u"Ref", u"RefID"); }, 11488),
            "Cannot rename field 'Ref' in table 'T' - foreign key 'fk_ref' includes this field - Native error: 11488");

  Table.RenameField(&Cursor, u"id", u"Key");
  EXPECT_NE(Table.Fields().GetFieldDefByName(u"key"), nullptr);
  EXPECT_EQ(Table.GetLastOperation(), topRenameField);
}

TEST_F(TableDataTest, AddIndexAddsItsConstraintAndRefreshesCursors) {
  Create();
  TStorageTestCursor other{&S2};
  Table.AttachCursor(&other);
  const Integer refreshes = other.Refreshes;
  const Cardinal count = Table.ChangeStamp().ChangeCount;
  // AddIndex has to put the new object id into this definition, because DeleteIndex below uses it.
  TZDRIndexDef pk;
  pk.Name = u"pk";
  pk.Primary = pk.Unique = true;
  pk.Columns.push_back({u"id", false, false});
  Table.AddIndex(pk, &Cursor);
  EXPECT_EQ(Table.Indexes().Count(), 1);
  ASSERT_EQ(Table.Constraints().Count(), 1);
  EXPECT_EQ(Table.Constraints().GetConstraint(0)->ConstraintType(), ctPrimary);
  EXPECT_EQ(other.Refreshes, refreshes + 1);
  // Adding an index counts as a change of data too, whereas a plain StructureChanged leaves that
  // counter as it was.
  EXPECT_EQ(Table.ChangeStamp().ChangeCount, count + 1);
  EXPECT_EQ(Table.GetLastOperation(), topAddIndex);

  TZDRIndexDef plain;
  plain.Name = u"ix";
  plain.Unique = true;
  plain.NoConstraint = true;
  plain.Columns.push_back({u"Name", false, false});
  Table.AddIndex(plain, &Cursor);
  EXPECT_EQ(Table.Constraints().Count(), 1) << "the no-constraint flag adds none";

  Table.DeleteIndex(pk.ObjectID, &Cursor);
  EXPECT_EQ(Table.Indexes().Count(), 1);
  EXPECT_EQ(Table.Constraints().Count(), 0) << "the primary-key constraint goes with its index";
  EXPECT_EQ(Table.GetLastOperation(), topDeleteIndex);
  EXPECT_EQ(RaisedZDRError([&] { Table.DeleteIndex(plain.ObjectID, nullptr); }, 11888),
            "Nil pointer occured - Native error: 11888");
  Table.DetachCursor(&other);
}

TEST_F(TableDataTest, AddIndexRestoresTheCursorPositionAlsoWhenTheBuildFails) {
  Create();
  // The position is made up, as the table has no records. Whatever AddIndex does with the cursor,
  // these values have to be back when it ends.
  Cursor.Bof = false;
  Cursor.Eof = false;
  Cursor.CurrentRecordID.PageNo = 7;
  Cursor.CurrentRecordID.PageItemNo = 3;
  TZDRIndexDef ix;
  ix.Name = u"ix";
  ix.Columns.push_back({u"Name", false, false});
  for (bool fails : {false, true}) {
    Table.IndexBuildFails = fails;
    ix.Name = fails ? u"ix2" : u"ix1";
    if (fails)
      RaisedZDRError([&] { Table.AddIndex(ix, &Cursor); }, 99002);
    else
      Table.AddIndex(ix, &Cursor);
    EXPECT_FALSE(Cursor.Eof);
    EXPECT_EQ(Cursor.CurrentRecordID.PageNo, 7);
    EXPECT_EQ(Cursor.CurrentRecordID.PageItemNo, 3);
  }
  // ix1 stayed, and the failed ix2 left no definition behind.
  EXPECT_EQ(Table.Indexes().Count(), 1);
}

// ---- the managers, the page cache and the database data --------------------

TEST(TableDataWiring, ObjectIdsComeFromTheDatabaseDataAndTheTableLeavesItsList) {
  // Made without a page manager. It has to outlive the table, whose destructor takes the table off
  // the database's list.
  TStorageTestDatabaseData db;
  auto table = std::make_unique<TStorageTestTable>(&db);
  db.AddTableData(table.get());
  TStorageTestSession s{1};
  TStorageTestCursor cursor{&s};
  TZDRFieldDefs fields;
  AddDataField(fields, u"a");
  AddDataField(fields, u"b");
  TZDRIndexDefs indexes;
  AddIndexDef(indexes, u"pk", {u"a"}, true);
  table->CreateTable(&cursor, &fields, &indexes, nullptr);
  const Integer a = table->Fields().GetFieldDef(0)->ObjectID;
  const Integer b = table->Fields().GetFieldDef(1)->ObjectID;
  const Integer pk = table->Indexes().GetIndexDef(0)->ObjectID;
  // Ids are drawn in order, first for both fields and then for the index. The next one must be pk
  // + 1, so nothing may draw an id after the index.
  EXPECT_LT(a, b);
  EXPECT_LT(b, pk);
  EXPECT_EQ(db.NewObjectID(), pk + 1) << "every id was drawn from the database's sequence";
  EXPECT_EQ(table->Cache(), nullptr) << "no page manager, no table cache";
  EXPECT_EQ(table->GetRecordManager()->RecordSize, table->GetRecordSize());

  table.reset();
  EXPECT_TRUE(db.GetTableDatas().empty());

  auto closing = std::make_unique<TStorageTestTable>(&db);
  db.AddTableData(closing.get());
  // Kept to compare addresses once the table is gone; it must not be dereferenced after the reset.
  TZDRTableData* const raw = closing.get();
  closing->Closing = true;
  closing.reset();
  EXPECT_EQ(db.GetTableDatas(), std::vector<TZDRTableData*>{raw}) << "a closing database drops its list itself";
  // The list still has the address of the destroyed table. It is taken out before db goes, because
  // a database data object frees the tables on its list.
  db.RemoveTableData(raw);
}

TEST(TableDataWiring, PagePassThroughsReachTheTableCache) {
  TStorageTestDatabaseData db(true);
  TStorageTestTable table(&db);
  TZDRTableCache* cache = table.Cache();
  ASSERT_NE(cache, nullptr);
  // Pages change inside a modification opened for session 1. The last argument follows the
  // flushes: it is 0 until FlushChanges(5, 7, 0), after which the calls pass 5 in its place, up to
  // FlushChanges(6, 7, 5).
  cache->BeginModification(1, 7, 0);
  TZDRPageArray numbers(0, 1, 100);
  table.AllocPages(numbers, 2, true, 1, 7, 0, true);
  ASSERT_EQ(numbers.Count(), 2);
  EXPECT_EQ(cache->AllocatedPageNos(), (std::vector<Integer>{numbers.GetItem(0), numbers.GetItem(1)}));
  TZDRPage* page = table.AllocPage(1, 7, 0, false);
  ASSERT_NE(page, nullptr);
  const Integer pageNo = page->PageNo;
  table.ReleasePage(page);
  TZDRPage* again = table.GetPage(1, pageNo, 7, 0, true, true);
  EXPECT_EQ(again, page) << "the session reads its own new page from the cache";
  table.MarkPageModified(1, again, 7, 0);
  EXPECT_TRUE(again->Modified);
  table.ReleasePage(again);
  table.FreePage(1, pageNo, 7, 0);
  table.FreePages(numbers, 1, 7, 0, numbers.Count());
  EXPECT_TRUE(cache->AllocatedPageNos().empty()) << "numbers freed in the same modification go back at once";
  cache->CancelChanges();

  // A failed change is undone by discarding the cache; a good one is flushed.
  cache->BeginModification(1, 7, 0);
  TZDRPage* dropped = table.AllocPage(1, 7, 0, false);
  table.ReleasePage(dropped);
  // This has to drop the new page and also end the modification, which shows as active session -1.
  table.DiscardCache();
  EXPECT_EQ(cache->ModifiedPageCount(), 0);
  EXPECT_EQ(cache->ActiveSessionID(), -1);
  cache->BeginModification(1, 7, 0);
  TZDRPage* kept = table.AllocPage(1, 7, 0, false);
  const Integer keptNo = kept->PageNo;
  kept->InitHeader();
  std::memcpy(kept->Buffer + 32, "kept", 4);  // behind the page header
  table.ReleasePage(kept);
  table.FlushChanges(5, 7, 0);
  EXPECT_EQ(cache->ModifiedPageCount(), 0);
  EXPECT_EQ(cache->ActiveSessionID(), -1);
  TZDRPage* read = table.GetPage(2, keptNo, 7, 5, true, false);
  EXPECT_EQ(std::memcmp(read->Buffer + 32, "kept", 4), 0) << "the flushed page reached storage";
  table.ReleasePage(read);
  // The page goes back, so that the page store is empty when it closes.
  cache->BeginModification(1, 7, 5);
  table.FreePage(1, keptNo, 7, 5);
  table.FlushChanges(6, 7, 5);

  // A database freed with its tables frees their caches while its page
  // manager still stands.
  {
    TStorageTestDatabaseData owner(true);
    // release gives up ownership here, so it is the database data that frees the table when the
    // block ends.
    owner.AddTableData(std::make_unique<TStorageTestTable>(&owner).release());
    ASSERT_NE(owner.GetTableDatas().front()->Cache(), nullptr);
  }

  // Without a database there is no cache to pass calls on to, and they throw instead of using a
  // null pointer.
  TStorageTestTable bare;
  TZDRPageArray none(0, 1, 100);
  EXPECT_THROW(bare.AllocPages(none, 1, false, 1, 7, 0, true), std::logic_error);
  EXPECT_THROW(bare.GetPage(1, 0, 7, 0, true, false), std::logic_error);
}

class TableDataFieldsTest : public TableDataTest {
protected:
  TZDRFieldDef* Field(TZDRFieldDefs& Defs, const WideString& Name, Byte Type) {
    TZDRFieldDef* f = Defs.Add();
    f->Name = Name;
    f->SetType(Type, 0);
    return f;
  }
};

TEST_F(TableDataFieldsTest, BLOBFieldsNeedABlockSize) {
  TZDRFieldDefs fields;
  Field(fields, u"id", aftInteger);
  EXPECT_NO_THROW(Table.SetFieldDefs(fields));
  EXPECT_FALSE(Table.HasBLOBFields);
  TZDRFieldDef* blob = Field(fields, u"Photo", aftBLOB);
  Table.SetFieldDefs(fields);
  EXPECT_TRUE(Table.HasBLOBFields);
  EXPECT_NE(Table.Fields().GetFieldDef(1)->BufferSize, 0) << "the definitions were prepared";
  // blob belongs to the caller's list, so the change takes effect with the next SetFieldDefs. The
  // default size passed before, so it is above 0.
  blob->BLOBBlockSize = 0;
  EXPECT_EQ(RaisedZDRError([&] { Table.SetFieldDefs(fields); }, 10421),
            "BLOB block size should be > 0 for field Photo - Native error: 10421");
}

TEST_F(TableDataFieldsTest, AutoincFieldsGetTheirSequencesWhichSurviveAStream) {
  TZDRFieldDefs fields;
  TZDRFieldDef* id = Field(fields, u"id", aftAutoIncSmallInt);
  id->AutoIncInitialValue = 5;
  // The negative step shows the direction of the start value: one step before 5 is 5 - (-2) = 7,
  // so CurrentValue holds 7 and the first step from there gives 5.
  id->AutoIncIncrement = -2;
  id->AutoIncMinValue = -100;
  id->AutoIncMaxValue = 100;
  id->AutoIncCycled = true;
  Field(fields, u"Name", aftInteger);
  Field(fields, u"No", aftAutoIncCardinal);
  Cursor.TableName = u"People";
  Table.CreateTable(&Cursor, &fields, nullptr, nullptr);

  TZDRSequenceDefs& sequences = *Table.SequenceManager->SequenceDefs;
  ASSERT_EQ(sequences.Count(), 2);
  const TZDRSequenceDef& first = *sequences.GetSequenceDef(0);
  EXPECT_EQ(first.Name, u"$S_Autoinc$People$id");
  EXPECT_EQ(Table.Fields().GetFieldDef(0)->SequenceID, first.ObjectID);
  EXPECT_EQ(first.DataType, Table.Fields().GetFieldDef(0)->DataType);
  EXPECT_EQ(first.CurrentValue, 7) << "one step before the initial value";
  EXPECT_EQ(first.Increment, -2);
  EXPECT_EQ(first.MinValue, -100);
  EXPECT_EQ(first.MaxValue, 100);
  EXPECT_TRUE(first.Cycled);
  // The second sequence belongs to the third field, No, because Name is a plain integer and keeps
  // SequenceID -1.
  EXPECT_EQ(sequences.GetSequenceDef(1)->Name, u"$S_Autoinc$People$No");
  EXPECT_EQ(Table.Fields().GetFieldDef(1)->SequenceID, -1);

  TMemoryStream stream;
  Table.SaveSequences(stream);
  // Changed after saving, so a load that kept the definitions in memory would show 77.
  sequences.GetSequenceDef(0)->CurrentValue = 77;
  stream.SetPosition(0);
  Table.LoadSequences(stream);
  TZDRSequenceDefs& loaded = *Table.SequenceManager->SequenceDefs;
  ASSERT_EQ(loaded.Count(), 2);
  EXPECT_EQ(loaded.GetSequenceDef(0)->Name, u"$S_Autoinc$People$id");
  EXPECT_EQ(loaded.GetSequenceDef(0)->CurrentValue, 7) << "the stored value replaces the one in memory";
  EXPECT_EQ(loaded.GetSequenceDef(0)->ObjectID, Table.Fields().GetFieldDef(0)->SequenceID);
  EXPECT_EQ(loaded.GetSequenceDef(1)->Increment, 1);

  // Puts a second manager in place of the first; the field manager's pointer must move with it.
  Table.CreateSequenceManager();
  EXPECT_EQ(Table.FieldManager->SequenceManager, Table.SequenceManager.get())
      << "the field manager never keeps a freed sequence manager";
}

TEST_F(TableDataFieldsTest, SequenceStreamFailures) {
  TZDRFieldDefs fields;
  Field(fields, u"id", aftAutoIncInteger);
  Table.CreateTable(&Cursor, &fields, nullptr, nullptr);

  // A stream that takes nothing: the count cannot be written.
  class TFullStream : public TMemoryStream {
  public:
    // Fewer bytes written than asked for must be reported: here 0 are taken and error 10205
    // follows.
    Integer Write(const void*, Integer) override { return 0; }
  } full;
  RaisedZDRError([&] { Table.SaveSequences(full); }, 10205);

  TMemoryStream shortStream;
  shortStream.Write("\x01\x00", 2);
  shortStream.SetPosition(0);
  RaisedZDRError([&] { Table.LoadSequences(shortStream); }, 10218);

  // No sequence has this id, so saving cannot find the one the field points to.
  Table.Fields().GetFieldDef(0)->SequenceID = 4242;
  TMemoryStream stream;
  EXPECT_EQ(RaisedZDRError([&] { Table.SaveSequences(stream); }, 30013),
            "Sequence #4242 not found - Native error: 30013");
}

}  // namespace
