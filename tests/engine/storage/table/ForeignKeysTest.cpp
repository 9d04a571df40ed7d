// Foreign keys of the table data: the pairs of key and action record made,
// renamed and dropped across tables through auxiliary cursors.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/foundations/DataTypes.h"
#include "engine/schema/MetaDefs.h"
#include "engine/storage/table/AuxiliaryCursor.h"
#include "engine/storage/table/TableData.h"
#include "tests/engine/foundations/RaisedZDRError.h"
#include "tests/engine/storage/table/AdvancedTestTable.h"
#include "tests/engine/storage/table/FakeKeyConditions.h"
#include "tests/engine/storage/table/ForeignKeyTestDatabase.h"

using namespace fk_test;

namespace {

using TStrings = std::vector<std::string>;

// Runs the table data's foreign-key code against small integer tables and compares the stored
// rows, constraint lists and cursor log with what each case expects. D owns the tables and records
// what its auxiliary cursors are asked, Other stands for a second session on the same database,
// and Caller is a cursor that is never opened on a table. The row helpers change a record through
// the record manager and then call the referential actions themselves. Later fixtures add a key
// check, a family of cascading tables, and paged tables changed through their own row operations.
class ForeignKeysTest : public ::testing::Test {
protected:
  // Parent (ID, Name) with primary key ID; Child (ID, PID) whose PID refers
  // to Parent.
  TFKTestTable& MakeParentAndChild(Byte DeleteAction = raRestrict, Byte UpdateAction = raRestrict) {
    // Parent has to exist first: creating Child opens the referenced table by name to give it the
    // action record, and an unknown name makes OpenTable raise 10154.
    D.MakeTable(u"Parent", {u"ID", u"Name"}, 1);
    TZDRConstraintDefs keys;
    AddKey(keys, u"fk_child", u"Parent", {u"PID"}, DeleteAction, UpdateAction);
    return D.MakeTable(u"Child", {u"ID", u"PID"}, 1, &keys);
  }
  // The cursor is returned as a temporary and so is built directly in the caller's variable. That
  // keeps Log.Live right, because the constructor adds one and the destructor takes one away. The
  // cursor has a table name but is not attached until OpenTable.
  TFKTestCursor NewCursor(const WideString& Table = u"") { return TFKTestCursor(&D.Session, &D.Log, Table); }
  // A cursor of the session open on Table, as the caller's; the counts of
  // auxiliary cursors start after it.
  std::unique_ptr<TZDRAuxiliaryCursor> OpenCaller(const WideString& Table, bool Exclusive = false) {
    auto c = std::make_unique<TZDRAuxiliaryCursor>(AsLocalSession(&D.Session), false, Table, Exclusive);
    // Live is deliberately not reset with the other two. The caller's own cursor comes from the
    // same factory, so a test that has released its auxiliary cursors sees Live at 1, not 0, while
    // this one is held.
    D.Log.Made = 0;
    D.Log.Entries.clear();
    return c;
  }
  // The cursor's buffer holds the stored record ID of its table, which the
  // cursor stands on.
  static void StandOn(TZDRCursor& C, const TZDRRecordID& ID) {
    TZDRNavigationInfo info;
    info.RecordID = ID;
    info.RecordBuffer = C.CurrentRecordBuffer;
    C.TableData->ReadRecord(1, info);
    // A failed assertion returns from this helper only, not from the test, so after a bad read the
    // cursor's record ID and its Bof and Eof flags keep their former values.
    ASSERT_EQ(info.Status, 0);
    C.CurrentRecordID = ID;
    C.Bof = C.Eof = false;
  }
  // What the row layer does around a delete of record ID.
  static void DeleteAsTheRowLayer(TZDRCursor& C, const TZDRRecordID& ID) {
    // The row must be read before it is removed, because the actions take the deleted key's values
    // from the cursor's buffer.
    StandOn(C, ID);
    // The record is gone before the actions run, and nothing here puts it back. When an action
    // refuses, the exception leaves the parent row missing, so tests that go on afterwards store a
    // new one.
    C.TableData->RecordManager->DeleteRecord(ID, 1);
    C.TableData->ApplyReferentialActions(C, false);
  }
  // ... and around an update of record ID to Row.
  static void UpdateAsTheRowLayer(TZDRCursor& C, const TZDRRecordID& ID, const TRow& Row) {
    StandOn(C, ID);
    auto& table = static_cast<TFKTestTable&>(*C.TableData);
    // The copy is the row's image before the change. The actions compare it with the current
    // buffer to see whether the primary key changed, so it must be taken before the new values
    // overwrite the buffer.
    std::vector<Byte> old(C.CurrentRecordBuffer, C.CurrentRecordBuffer + C.RecordBufferSize);
    const std::vector<Byte> now = table.RowBuffer(Row);
    // RowBuffer adds 16 bytes behind the record for a cursor's own data. Copying just
    // GetRecordSize bytes leaves the record ID and state kept behind the record in the cursor's
    // buffer untouched.
    std::memcpy(C.CurrentRecordBuffer, now.data(), static_cast<size_t>(table.GetRecordSize()));
    C.OldBuffer = old.data();
    table.RecordManager->UpdateRecord(C.CurrentRecordBuffer, ID, 1);
    try {
      table.ApplyReferentialActions(C, true);
    } catch (...) {
      // OldBuffer points into the local vector, which dies with this call. It is cleared on the
      // failing path as well as the normal one, or the cursor would be left with a dangling
      // pointer after a refused update.
      C.OldBuffer = nullptr;
      throw;
    }
    C.OldBuffer = nullptr;
  }

  // Both sessions share one database, so a table opened through Other is seen by D's cursors as in
  // use by another session.
  void SetUp() override { Other.DatabaseData = &D.Db; }
  // A session that ends while still connected would disconnect from the database and free it, but
  // D owns Db. The link is cut here because Other is destroyed before D.
  void TearDown() override { Other.DatabaseData = nullptr; }

  // Declared first, so it is built before the database and outlives it. Tests read its
  // ParentConditions counter to learn whether a key check really looked for a parent row.
  fake_expressions::TFakeKeyConditionServices Expressions;
  TFKTestDatabase D;
  TStorageTestSession Other{2};
  // It has a null log, so it never shows in Live or Entries, and no test in this fixture opens it.
  // It serves the definition changes that need a cursor argument but no position in a table. It
  // uses D.Session and so must follow D.
  TFKTestCursor Caller{&D.Session, nullptr};
};

// ---- auxiliary cursors ----------------------------------------------------------

TEST(AuxiliaryCursor, NeedsARegisteredFactory) {
  // This is a plain TEST because the fixture's database would register a factory of its own in its
  // constructor.
  SetAuxiliaryCursorFactory(nullptr);
  EXPECT_THROW(NewAuxiliaryCursor(nullptr, false), std::logic_error);
  // Building the empty set asks for no cursor and so does not throw. The missing factory shows up
  // at the first Open.
  TZDRAuxiliaryCursors none(nullptr, false, false);
  EXPECT_THROW(none.Open(u"T"), std::logic_error);
}

TEST_F(ForeignKeysTest, AnAuxiliaryCursorIsOpenedPreparedAndFreed) {
  D.MakeTable(u"Parent", {u"ID", u"Name"}, 1);
  {
    // The inner block ends the cursor's life before the log is read, since closing, detaching and
    // freeing all happen in its destructor.
    TZDRAuxiliaryCursor aux(AsLocalSession(&D.Session), true, u"Parent", true);
    TZDRCursor& c = aux.Cursor();
    EXPECT_EQ(c.Session, AsLocalSession(&D.Session));
    EXPECT_TRUE(c.InMemory);
    EXPECT_TRUE(c.Exclusive);
    EXPECT_EQ(&aux.TableData(), &D.Table(u"Parent"));
    EXPECT_GE(static_cast<TFKTestCursor&>(c).Refreshes, 2) << "attaching and then the refresh of its own";
    EXPECT_TRUE(c.Bof);
    EXPECT_FALSE(c.Eof);
    EXPECT_NE(c.CurrentRecordBuffer, nullptr);
    // The count is exactly one because the cursor that MakeTable used for creation was local to it
    // and is gone by now.
    EXPECT_EQ(D.Table(u"Parent").CursorCount(), 1);
  }
  EXPECT_EQ(D.Log.Entries, (TStrings{"open Parent x", "close Parent"}));
  EXPECT_EQ(D.Log.Live, 0);
  EXPECT_EQ(D.Table(u"Parent").CursorCount(), 0);

  D.Log.Entries.clear();
  // OpenTable writes its log entry before it tests FailOpen and throws before it attaches. The log
  // therefore shows an opening, while the table never gets the cursor.
  D.Log.FailOpen = "Parent";
  EXPECT_THROW([&] { TZDRAuxiliaryCursor failed(AsLocalSession(&D.Session), false, u"Parent", false); }(),
               EZDRException);
  EXPECT_EQ(D.Log.Entries, TStrings{"open Parent s"}) << "a cursor that did not open is not closed";
  EXPECT_EQ(D.Log.Live, 0) << "but it is freed";
}

TEST_F(ForeignKeysTest, OneAuxiliaryCursorPerTableNameClosedInReverseOrder) {
  D.MakeTable(u"A", {u"ID"}, 1);
  D.MakeTable(u"B", {u"ID"}, 1);
  {
    TZDRAuxiliaryCursors cursors(AsLocalSession(&D.Session), false, false);
    TZDRAuxiliaryCursor& a = cursors.Open(u"A");
    // The same address comes back, so the second Open reuses the first cursor. Three calls to Open
    // thus lead to two cursors made.
    EXPECT_EQ(&cursors.Open(u"a"), &a) << "letter case ignored";
    cursors.Open(u"B");
    // Find matches without regard to case, but the cursor keeps the name it was opened under, so a
    // search for "b" answers "B".
    EXPECT_EQ(cursors.Find(u"b")->TableName(), u"B");
    // Find never opens a table. A name that was not opened before gives null, and the count of
    // cursors made stays at 2.
    EXPECT_EQ(cursors.Find(u"C"), nullptr);
    EXPECT_EQ(D.Log.Made, 2);
  }
  EXPECT_EQ(D.Log.Entries, (TStrings{"open A s", "open B s", "close B", "close A"}));
}

// ---- making the pairs at table creation ------------------------------------------

TEST_F(ForeignKeysTest, ANewTableGivesEachReferencedTableTheActionRecordOfItsKey) {
  D.MakeTable(u"Parent", {u"ID", u"Name"}, 1);
  // Read before Child exists, so that the later comparison measures only what creating Child does
  // to its parent.
  const Byte structure = D.Table(u"Parent").ChangeStamp().StructureChangeCount;
  TZDRConstraintDefs keys;
  // The name is in another letter case than the table's own. The lookup still succeeds, and the
  // log shows the spelling taken from the key.
  AddKey(keys, u"fk_child", u"PARENT", {u"PID"}, raCascade, raSetNull, mtFull);
  TFKTestTable& child = D.MakeTable(u"Child", {u"ID", u"PID"}, 1, &keys);
  TFKTestTable& parent = D.Table(u"Parent");

  const auto* key = child.Key(u"fk_child");
  const auto* action = parent.Key(u"fk_child_Action");
  ASSERT_NE(key, nullptr);
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->ConstraintType(), ctForeignKeyAction);
  EXPECT_EQ(action->TableName, u"Child");
  EXPECT_EQ(action->KeyName, u"fk_child");
  // The two halves point at each other both by name and by object ID. Code that drops or renames
  // one half relies on these links to find the other, so all four have to agree.
  EXPECT_EQ(action->KeyID, key->ObjectID);
  EXPECT_EQ(key->KeyName, u"fk_child_Action");
  EXPECT_EQ(key->KeyID, action->ObjectID);
  EXPECT_EQ(action->DeleteAction, raCascade);
  EXPECT_EQ(action->UpdateAction, raSetNull);
  EXPECT_EQ(action->MatchType, mtFull);
  ASSERT_EQ(action->Columns.size(), 1u);
  // AddKey leaves the column ID at -1. Creation replaces it with the object ID of the child's
  // field, and the action record carries that ID although PID is a column of Child, not of the
  // parent.
  EXPECT_EQ(action->Columns[0].ID, child.Fields().GetFieldDefByName(u"PID")->ObjectID);
  EXPECT_TRUE(parent.Constraints().HasForeignKeyActions);
  EXPECT_FALSE(parent.ConstraintManager->NoConstraints);

  // The parent's structure is written before its changes are flushed, and both happen on the
  // parent, although the operation was started by creating another table.
  EXPECT_EQ(parent.ForeignKeyLog, (TStrings{"save structure 1", "flush 4"}));
  EXPECT_EQ(parent.GetLastOperation(), topAddForeignKey);
  // The counter is a Byte, so the expected value is cut to a Byte as well. Starting from 255, two
  // changes give 1.
  EXPECT_EQ(parent.ChangeStamp().StructureChangeCount, static_cast<Byte>(structure + 2))
      << "the action record and the referenced table's own structure change";
  EXPECT_EQ(D.Log.Entries, (TStrings{"open PARENT x", "close PARENT"}));
}

TEST_F(ForeignKeysTest, ASelfReferencingTableIsMadeWithoutAuxiliaryCursors) {
  TZDRConstraintDefs keys;
  // MakeTable adds a table to the database only after CreateTable returns. A cursor opened on
  // "Staff" by name would find nothing at this point, so the table has to serve as its own
  // referenced table.
  AddKey(keys, u"fk_boss", u"Staff", {u"Boss"});
  TFKTestTable& staff = D.MakeTable(u"Staff", {u"ID", u"Boss"}, 1, &keys);
  EXPECT_EQ(D.Log.Made, 0);
  ASSERT_NE(staff.Key(u"fk_boss_Action"), nullptr);
  EXPECT_EQ(staff.Key(u"fk_boss_Action")->TableName, u"Staff");
  EXPECT_EQ(staff.Key(u"fk_boss")->KeyName, u"fk_boss_Action");
}

TEST_F(ForeignKeysTest, ATableWhoseSecondKeyIsInvalidLeavesNoActionRecordBehind) {
  D.MakeTable(u"Parent", {u"ID", u"Name"}, 1);
  // A key count of 0 makes MakeTable skip the primary index and its constraint, which is what the
  // second key below runs into.
  D.MakeTable(u"Loose", {u"ID"}, 0);  // no primary key
  TZDRConstraintDefs keys;
  // The valid key comes first on purpose. If each key were finished before the next one is looked
  // at, Parent would already hold fk_parent_Action when fk_loose fails.
  AddKey(keys, u"fk_parent", u"Parent", {u"PID"});
  AddKey(keys, u"fk_loose", u"Loose", {u"LID"});
  EXPECT_EQ(RaisedZDRError([&] { D.MakeTable(u"Child", {u"ID", u"PID", u"LID"}, 1, &keys); }, 11442),
            "Invalid foreign key 'fk_loose' definition in table 'Child' - referenced table 'Loose' has no primary "
            "key - Native error: 11442");
  EXPECT_EQ(D.Table(u"Parent").Key(u"fk_parent_Action"), nullptr);
  EXPECT_EQ(D.Log.Live, 0);
}

// ---- validation ---------------------------------------------------------------------

TEST_F(ForeignKeysTest, AKeyDefinitionIsValidatedAgainstTheReferencedPrimaryKey) {
  D.MakeTable(u"Two", {u"A", u"B"}, 2);
  D.MakeTable(u"Memo", {u"M"}, 1, nullptr, {aftMemo});
  D.MakeTable(u"Gone", {u"G"}, 1);
  // The index column is renamed behind the table's back, so the primary key names a field that
  // Gone does not have.
  D.Table(u"Gone").Indexes().GetIndexDef(0)->Columns[0].FieldName = u"Lost";
  // T has no primary key, which lets it serve both as the table that owns the key and as the
  // self-referencing case that ends in 11442.
  TFKTestTable& t = D.MakeTable(u"T", {u"X", u"Y"}, 0);
  struct TCase {
    const char16_t* Referenced;
    std::vector<const char16_t*> Columns;
    Integer Code;
    const char* Text;
  } cases[] = {
      {u"T", {u"X"}, 11442,
       "Invalid foreign key 'fk' definition in table 'T' - referenced table 'T' has no primary key"},
      {u"Two", {u"X"}, 11443,
       "Invalid foreign key 'fk' definition in table 'T' - referenced table 'Two' has primary key that does not "
       "correspond foreign key by number of fields"},
      {u"Two", {u"X", u"Z"}, 11444, "Invalid foreign key 'fk' definition in table 'T' - field 'Z' does not exist"},
      {u"Gone", {u"X"}, 11445,
       "Invalid foreign key 'fk' definition in table 'T' - primary key field 'Lost' does not exist in referenced "
       "table 'Gone'"},
      {u"Memo", {u"X"}, 11446,
       "Invalid foreign key 'fk' definition in table 'T' - types of foreign key field 'X' and primary key field 'M' "
       "of the referenced table 'Memo' mismatches"},
  };
  // Each case is built to pass the checks it does not aim at. For table Two, the single column X
  // fails on the count, 1 against 2, while X and Z have the right count and fail because Z does
  // not exist.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Code);
    TZDRConstraintDefForeignKey key;
    key.Name = u"fk";
    key.TableName = c.Referenced;
    for (const char16_t* column : c.Columns) key.Columns.push_back({column, -1});
    const bool self = WideString(c.Referenced) == u"T";
    TZDRAuxiliaryCursor referenced(AsLocalSession(&D.Session), false, c.Referenced, false);
    EXPECT_EQ(RaisedZDRError([&] { t.ValidateForeignKeyDef(key, referenced.Cursor(), self); }, c.Code),
              std::string(c.Text) + " - Native error: " + std::to_string(c.Code));
  }
  TZDRConstraintDefForeignKey fine;
  fine.Name = u"fk";
  fine.TableName = u"Two";
  // Key columns pair with primary-key columns by position, not by name: Y goes with A and X with
  // B. Both pairs are integers, so the reversed order is still a valid definition.
  fine.Columns = {{u"Y", -1}, {u"X", -1}};
  TZDRAuxiliaryCursor two(AsLocalSession(&D.Session), false, u"Two", false);
  EXPECT_NO_THROW(t.ValidateForeignKeyDef(fine, two.Cursor(), false));
}

TEST_F(ForeignKeysTest, AnActionRecordChangesTheStructureOfItsTable) {
  TFKTestTable& parent = D.MakeTable(u"Parent", {u"ID"}, 1);
  TZDRConstraintDefForeignKey key;
  key.Name = u"fk";
  key.ObjectID = 77;
  key.Columns = {{u"PID", 5}};
  const Byte structure = parent.ChangeStamp().StructureChangeCount;
  // The ID and name of the referencing table are handed in by the caller and stored as given. The
  // action needs no existing table "Kid" and opens none.
  TZDRConstraintDefForeignKeyAction* action = parent.AddForeignKeyAction(Caller, key, 12, u"Kid");
  EXPECT_EQ(action->Name, u"fk_Action");
  EXPECT_EQ(action->TableName, u"Kid");
  EXPECT_EQ(action->TableID, 12);
  EXPECT_EQ(action->KeyID, 77);
  EXPECT_EQ(parent.GetLastOperation(), topAddForeignKey);
  // A direct call counts one structure change. Creating a table with a key counts two on the
  // parent, since that path adds the referenced table's own change on top.
  EXPECT_EQ(parent.ChangeStamp().StructureChangeCount, static_cast<Byte>(structure + 1));
}

// ---- dropping ------------------------------------------------------------------------

TEST_F(ForeignKeysTest, DroppingEitherHalfDropsThePair) {
  // The two rounds share one database, so the tables get the suffix 1 or 2: P1 and C1 for a drop
  // from the child, P2 and C2 for a drop from the parent.
  for (const bool fromChild : {true, false}) {
    SCOPED_TRACE(fromChild);
    const std::string n = fromChild ? "1" : "2";
    const WideString p = u"P" + WideString(n.begin(), n.end()), c = u"C" + WideString(n.begin(), n.end());
    D.MakeTable(p, {u"ID", u"Name"}, 1);
    TZDRConstraintDefs keys;
    AddKey(keys, u"fk", p.c_str(), {u"PID"});
    D.MakeTable(c, {u"ID", u"PID"}, 1, &keys);
    // Creating the child opened and closed the parent through an auxiliary cursor. Those entries
    // must go, so that the log below covers the drop alone.
    D.Log.Entries.clear();
    D.Table(fromChild ? c : p).DropConstraint(Caller, fromChild ? u"fk" : u"fk_Action", false, false);
    EXPECT_EQ(D.Table(c).ConstraintNames(), TStrings{"C" + n + "_PK"});
    EXPECT_EQ(D.Table(p).ConstraintNames(), TStrings{"P" + n + "_PK"});
    EXPECT_FALSE(D.Table(c).Constraints().HasForeignKeys);
    EXPECT_FALSE(D.Table(p).Constraints().HasForeignKeyActions);
    EXPECT_EQ(D.Table(c).GetLastOperation(), topDropForeignKey);
    EXPECT_EQ(D.Table(p).GetLastOperation(), topDropForeignKey);
    const std::string other = fromChild ? "P" + n : "C" + n;
    const std::string counterpart = fromChild ? "fk_Action" : "fk";
    // One cursor is opened, on the other table. The drop that arrives there does not open one back
    // to the table it came from, or the two halves would go on dropping each other.
    EXPECT_EQ(D.Log.Entries, (TStrings{"open " + other + " x", "drop " + other + "." + counterpart,
                                       "close " + other}));
  }
}

TEST_F(ForeignKeysTest, AConstraintThatDoesNotExistIsRefused) {
  TFKTestTable& child = MakeParentAndChild();
  EXPECT_EQ(RaisedZDRError([&] { child.DropConstraint(Caller, u"nope", false, false); }, 11482),
            "Error - constraint 'nope' does not exist in table 'Child' - Native error: 11482");
}

TEST_F(ForeignKeysTest, ASelfReferencingKeyIsDroppedWithoutAuxiliaryCursors) {
  TZDRConstraintDefs keys;
  AddKey(keys, u"fk_boss", u"Staff", {u"Boss"});
  TFKTestTable& staff = D.MakeTable(u"Staff", {u"ID", u"Boss"}, 1, &keys);
  staff.DropConstraint(Caller, u"fk_boss", false, false);
  EXPECT_EQ(staff.ConstraintNames(), TStrings{"Staff_PK"});
  // The counterpart lies in the table being changed, so it is removed there directly. Opening the
  // table again by name would add a second cursor for no gain.
  EXPECT_EQ(D.Log.Made, 0);

  TZDRConstraintDefs crewKeys;
  AddKey(crewKeys, u"fk_crew", u"Crew", {u"Boss"});
  TFKTestTable& again = D.MakeTable(u"Crew", {u"ID", u"Boss"}, 1, &crewKeys);
  // The action record went missing: the key stays.
  again.Constraints().Delete(again.Constraints().IndexOfName(u"fk_crew_Action"));
  // A missing counterpart in the same table is reported as 12364. When the other half belongs in a
  // different table, its absence is reported as 11482 for that table. In both cases the key is
  // kept.
  EXPECT_EQ(RaisedZDRError([&] { again.DropConstraint(Caller, u"fk_crew", false, false); }, 12364),
            "Error - constraint 'fk_crew_Action' does not exist in table 'Crew' - Native error: 12364");
  EXPECT_NE(again.Key(u"fk_crew"), nullptr);
}

TEST_F(ForeignKeysTest, AKeyWhoseOtherHalfCannotBeDroppedStaysWhole) {
  TFKTestTable& child = MakeParentAndChild();
  TFKTestTable& parent = D.Table(u"Parent");
  // Another session has the parent open: the exclusive cursor is refused.
  TFKTestCursor theirs(&Other, nullptr, u"Parent");
  // A shared opening is enough to block the drop. An exclusive opening is refused as soon as a
  // cursor of a different session is attached, whatever mode that cursor has. OpenTable ignores
  // its three definition arguments, so nulls will do.
  theirs.OpenTable(nullptr, nullptr, nullptr);
  RaisedZDRError([&] { child.DropConstraint(Caller, u"fk_child", false, false); }, 99102);
  theirs.CloseTable();
  EXPECT_NE(child.Key(u"fk_child"), nullptr);
  EXPECT_NE(parent.Key(u"fk_child_Action"), nullptr);

  // The other half is missing there: refused before anything is dropped.
  parent.Constraints().Delete(parent.Constraints().IndexOfName(u"fk_child_Action"));
  // The counterpart is looked for before the child's own half is touched. That order is what
  // leaves fk_child in place here instead of half a pair.
  EXPECT_EQ(RaisedZDRError([&] { child.DropConstraint(Caller, u"fk_child", false, false); }, 11482),
            "Error - constraint 'fk_child_Action' does not exist in table 'Parent' - Native error: 11482");
  EXPECT_NE(child.Key(u"fk_child"), nullptr);
  // The cursors opened for the failed drops were freed on the way out. The foreign session's
  // cursor was made with a null log and would not count here anyway.
  EXPECT_EQ(D.Log.Live, 0);
}

TEST_F(ForeignKeysTest, APrimaryKeyThatIsReferencedIsDroppedOnlyWithForceAndTakesItsKeys) {
  MakeParentAndChild();
  TZDRConstraintDefs keys;
  AddKey(keys, u"fk_other", u"Parent", {u"PID"});
  D.MakeTable(u"Other", {u"ID", u"PID"}, 1, &keys);
  TFKTestTable& parent = D.Table(u"Parent");

  // Without the last argument, Force, the mere presence of action records on the table refuses the
  // drop, even though none of the tables holds a row.
  EXPECT_EQ(RaisedZDRError([&] { parent.DropConstraint(Caller, u"Parent_PK", false, false); }, 11483),
            "Cannot delete constraint primary key 'Parent_PK' in table 'Parent' - foreign key(s) referencing this "
            "table exists - Native error: 11483");

  // The second referencing table is in use by another session: no key is
  // dropped, not even the first one's.
  TFKTestCursor theirs(&Other, nullptr, u"Other");
  // Other comes second in the parent's list of action records. If tables were opened and changed
  // one by one, fk_child would be gone before the opening of Other fails, so every referencing
  // table has to be opened exclusively first.
  theirs.OpenTable(nullptr, nullptr, nullptr);
  RaisedZDRError([&] { parent.DropConstraint(Caller, u"Parent_PK", false, true); }, 99102);
  theirs.CloseTable();
  EXPECT_NE(D.Table(u"Child").Key(u"fk_child"), nullptr);
  EXPECT_NE(D.Table(u"Other").Key(u"fk_other"), nullptr);
  // The order is part of the check: MakeTable puts the primary key at the front, and action
  // records are appended as the referencing tables are created.
  EXPECT_EQ(parent.ConstraintNames(), (TStrings{"Parent_PK", "fk_child_Action", "fk_other_Action"}));
  ASSERT_NE(parent.Indexes().GetPrimaryIndex(), nullptr);

  parent.DropConstraint(Caller, u"Parent_PK", false, true);
  EXPECT_EQ(parent.ConstraintNames(), TStrings{});
  EXPECT_EQ(parent.Indexes().Count(), 0) << "the primary key's index goes with it";
  // Dropping the primary key ends with the removal of its index, so that is the operation recorded
  // last, not the dropping of a foreign key.
  EXPECT_EQ(parent.GetLastOperation(), topDeleteIndex);
  EXPECT_EQ(D.Table(u"Child").ConstraintNames(), TStrings{"Child_PK"});
  EXPECT_EQ(D.Table(u"Other").ConstraintNames(), TStrings{"Other_PK"});
}

TEST_F(ForeignKeysTest, AUniqueConstraintIsDroppedWithoutItsIndex) {
  TFKTestTable& parent = D.MakeTable(u"Parent", {u"ID", u"Name"}, 1);
  TZDRIndexDef unique;
  unique.Name = u"ux_name";
  unique.Unique = true;
  unique.Columns = {{u"Name", false, false}};
  TFKTestCursor attached = NewCursor(u"Parent");
  parent.AddIndex(unique, &attached);
  // Adding a unique index also puts a constraint of the same name into the list, which is how
  // ux_name gets there without being declared.
  ASSERT_EQ(parent.ConstraintNames(), (TStrings{"Parent_PK", "ux_name"}));
  parent.DropConstraint(Caller, u"ux_name", false, false);
  EXPECT_EQ(parent.ConstraintNames(), TStrings{"Parent_PK"});
  // Both indexes, Parent_PK and ux_name, remain. Dropping a primary key takes its index along, but
  // dropping a unique constraint removes only the list entry.
  EXPECT_EQ(parent.Indexes().Count(), 2);
  EXPECT_EQ(parent.GetLastOperation(), topDropForeignKey);
}

TEST_F(ForeignKeysTest, DeletingATableDropsTheOtherHalvesOnlyWhenAllCanBeDropped) {
  MakeParentAndChild();
  TZDRConstraintDefs keys;
  AddKey(keys, u"fk_mid", u"Child", {u"CID"});
  D.MakeTable(u"Kid", {u"ID", u"CID"}, 1, &keys);
  // Child sits in the middle, so its deletion has to remove an action record from Parent and a key
  // from Kid. The two counterparts are of different kinds and lie in different tables.
  TFKTestTable& child = D.Table(u"Child");  // references Parent, referenced by Kid

  TFKTestCursor theirs(&Other, nullptr, u"Kid");
  theirs.OpenTable(nullptr, nullptr, nullptr);
  // Parent could be opened and changed, but Kid is in use by the other session. The deletion has
  // to find that out before it drops anything from Parent.
  RaisedZDRError([&] { child.DeleteTable(AsLocalSession(&D.Session), true, false); }, 99102);
  theirs.CloseTable();
  EXPECT_NE(D.Table(u"Parent").Key(u"fk_child_Action"), nullptr) << "no pair is left half-dropped";
  EXPECT_TRUE(child.Constraints().HasForeignKeys);

  D.Log.Entries.clear();
  child.DeleteTable(AsLocalSession(&D.Session), true, false);
  EXPECT_EQ(D.Table(u"Parent").ConstraintNames(), TStrings{"Parent_PK"});
  EXPECT_EQ(D.Table(u"Kid").ConstraintNames(), TStrings{"Kid_PK"});
  // Both tables are opened exclusively before the first drop, and they are closed in reverse
  // order. A failed opening can therefore only happen while both pairs are still whole.
  EXPECT_EQ(D.Log.Entries, (TStrings{"open Parent x", "open Kid x", "drop Parent.fk_child_Action", "drop Kid.fk_mid",
                                     "close Kid", "close Parent"}));
}

// ---- renames ---------------------------------------------------------------------------

TEST_F(ForeignKeysTest, ARenamedReferencedTableLosesTheTemporaryPrefix) {
  TFKTestTable& t = D.MakeTable(u"T", {u"ID", u"A", u"B"}, 1);
  // The two records are put into the list by hand, without partner tables. The rename works on the
  // definitions of this one table, so none is needed.
  auto* mine = t.Constraints().AddForeignKey();
  // The prefix is in lower case here and in upper case in KeyName, and the table name below is
  // "OLD" while the rename says "Old". All three comparisons have to ignore letter case.
  mine->Name = u"zdrfktnp_fk_a";
  mine->TableName = u"OLD";
  mine->KeyName = u"ZDRFKTNP_fk_a_Action";
  auto* theirs = t.Constraints().AddForeignKeyAction();
  theirs->Name = u"fk_b_Action";
  theirs->TableName = u"Elsewhere";
  theirs->KeyName = u"ZDRFKTNP_fk_b";
  t.RenameReferencedTable(Caller, u"Old", u"New");
  EXPECT_EQ(mine->Name, u"fk_a");
  EXPECT_EQ(mine->KeyName, u"fk_a_Action");
  EXPECT_EQ(mine->TableName, u"New");
  EXPECT_EQ(theirs->KeyName, u"fk_b");
  // This record names another table, so its TableName stays, yet its KeyName has lost the prefix.
  // Stripping covers the table's foreign-key records in general, while the new table name goes
  // only to those that named the old one.
  EXPECT_EQ(theirs->TableName, u"Elsewhere");
  EXPECT_EQ(t.GetLastOperation(), topRenameReferencedTable);

  // Nothing would be left of this name once the prefix is taken off, so it cannot be turned into a
  // valid one.
  theirs->KeyName = u"ZDRFKTNP_";
  // This name could be stripped, and its record comes earlier in the list than the bad one. It
  // stays unchanged only if all names are checked before the first one is rewritten.
  mine->Name = u"ZDRFKTNP_x";
  EXPECT_EQ(RaisedZDRError([&] { t.RenameReferencedTable(Caller, u"New", u"Newer"); }, 11585),
            "Invalid foreign key tempoaray name = ZDRFKTNP_ - Native error: 11585");
  EXPECT_EQ(mine->Name, u"ZDRFKTNP_x") << "nothing renamed";
  EXPECT_EQ(mine->TableName, u"New");
}

TEST_F(ForeignKeysTest, RenamingATableTellsEveryConnectedTableOnce) {
  D.MakeTable(u"Parent", {u"ID", u"Name"}, 1);
  TZDRConstraintDefs keys;
  // Two keys lead to the same parent, so Parent holds two action records for Mid. It still has to
  // be opened and told only once.
  AddKey(keys, u"ZDRFKTNP_fk_one", u"Parent", {u"P1"});
  AddKey(keys, u"ZDRFKTNP_fk_two", u"Parent", {u"P2"});
  TFKTestTable& mid = D.MakeTable(u"Mid", {u"ID", u"P1", u"P2"}, 1, &keys);
  TZDRConstraintDefs kidKeys;
  AddKey(kidKeys, u"fk_kid", u"Mid", {u"MID"});
  D.MakeTable(u"Kid", {u"ID", u"MID"}, 1, &kidKeys);
  D.Log.Entries.clear();

  mid.RenameTable(&Caller, u"Middle");
  EXPECT_EQ(mid.TableName(), u"Middle");
  EXPECT_EQ(D.Log.Entries, (TStrings{"open Parent x", "open Kid x", "close Kid", "close Parent"}));
  // The rename strips the temporary prefix but leaves other names alone. The primary key is still
  // called Mid_PK after the table has become Middle.
  EXPECT_EQ(mid.ConstraintNames(), (TStrings{"Mid_PK", "fk_one", "fk_two", "fk_kid_Action"}));
  EXPECT_EQ(mid.Key(u"fk_kid_Action")->TableName, u"Kid");
  TFKTestTable& parent = D.Table(u"Parent");
  ASSERT_NE(parent.Key(u"fk_one_Action"), nullptr) << "the connected table's names lose the prefix too";
  EXPECT_EQ(parent.Key(u"fk_one_Action")->TableName, u"Middle");
  EXPECT_EQ(parent.Key(u"fk_one_Action")->KeyName, u"fk_one");
  // Kid's key referred to Mid by name, so without this update its next lookup of the parent would
  // find no table.
  EXPECT_EQ(D.Table(u"Kid").Key(u"fk_kid")->TableName, u"Middle");

  // A temporary name in a connected table that cannot be stripped refuses the
  // rename before any table is told.
  const_cast<TZDRConstraintDefForeignKeyAction*>(D.Table(u"Kid").Key(u"fk_kid"))->KeyName = u"ZDRFKTNP_";
  EXPECT_EQ(RaisedZDRError([&] { mid.RenameTable(&Caller, u"Again"); }, 11585),
            "Invalid foreign key tempoaray name = ZDRFKTNP_ - Native error: 11585");
  // The table's own name is also unchanged, so the bad name in Kid was found before the rename
  // took effect anywhere.
  EXPECT_EQ(mid.TableName(), u"Middle");
  EXPECT_EQ(parent.Key(u"fk_one_Action")->TableName, u"Middle");
  EXPECT_EQ(D.Log.Live, 0);
}

// ---- the check of a row's key --------------------------------------------------------

class ForeignKeyCheckTest : public ForeignKeysTest {
protected:
  // Parent (X, Y) with the primary key of both and one row (1, 5); Child's
  // key (A, B) refers to it with the match type given.
  TFKTestTable& MakeTwoColumnKey(Byte MatchType) {
    TFKTestTable& parent = D.MakeTable(u"Parent", {u"X", u"Y"}, 2);
    parent.Store({1, 5});
    TZDRConstraintDefs keys;
    AddKey(keys, u"fk", u"Parent", {u"A", u"B"}, raRestrict, raRestrict, MatchType);
    return D.MakeTable(u"Child", {u"ID", u"A", u"B"}, 1, &keys);
  }
  bool Violated(TFKTestTable& Child, TZDRCursor& C, const TRow& Row) {
    const std::vector<Byte> row = Child.RowBuffer(Row);
    // The row is placed in the cursor's buffer without being stored, because that buffer is where
    // the check reads the key values.
    std::memcpy(C.CurrentRecordBuffer, row.data(), static_cast<size_t>(Child.GetRecordSize()));
    TZDRConstraintDefs& constraints = Child.Constraints();
    for (Integer i = 0; i < constraints.Count(); ++i)
      if (constraints.GetConstraint(i)->ConstraintType() == ctForeignKey)
        return Child.IsForeignKeyViolated(C, static_cast<TZDRConstraintDefForeignKey&>(*constraints.GetConstraint(i)));
    // Returning false here would let a test pass on a table that has no key to check, so the
    // helper throws instead.
    throw std::logic_error("the table has no foreign key");
  }
};

TEST_F(ForeignKeyCheckTest, TheMatchTypeDecidesWhetherNullsNeedAParent) {
  // In each row the first value is the child's ID and the other two are the key. With mtSimple one
  // null makes the key pass without a lookup. With mtFull a mix of null and value is a violation
  // at once, and all nulls pass. With mtPartial only an all-null key skips the lookup: (Null, 5)
  // is looked up and counts as violated although the parent row is (1, 5).
  struct TCase {
    Byte MatchType;
    TRow Row;
    bool Violated;
    bool LooksUp;
  } cases[] = {
      {mtSimple, {9, Null, 5}, false, false}, {mtSimple, {9, 1, 5}, false, true}, {mtSimple, {9, 2, 5}, true, true},
      {mtFull, {9, Null, 5}, true, false},    {mtFull, {9, Null, Null}, false, false},
      {mtFull, {9, 1, 5}, false, true},       {mtFull, {9, 1, 6}, true, true},
      {mtPartial, {9, Null, Null}, false, false}, {mtPartial, {9, Null, 5}, true, true},
      {mtPartial, {9, 1, 5}, false, true},
  };
  Integer n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "match type " << int(c.MatchType) << " row " << (c.Row[1] ? *c.Row[1] : -1)
                                    << "," << (c.Row[2] ? *c.Row[2] : -1));
    const std::string no = std::to_string(++n);
    const WideString parentName = u"P" + WideString(no.begin(), no.end());
    const WideString childName = u"C" + WideString(no.begin(), no.end());
    D.MakeTable(parentName, {u"X", u"Y"}, 2).Store({1, 5});
    TZDRConstraintDefs keys;
    AddKey(keys, u"fk", parentName.c_str(), {u"A", u"B"}, raRestrict, raRestrict, c.MatchType);
    TFKTestTable& child = D.MakeTable(childName, {u"ID", u"A", u"B"}, 1, &keys);
    auto caller = OpenCaller(childName);
    // The counter runs on over the whole test, so it is reset for each case. Creating the tables
    // does not disturb the count of cursors, since OpenCaller has just reset that one.
    Expressions.ParentConditions = 0;
    EXPECT_EQ(Violated(child, caller->Cursor(), c.Row), c.Violated);
    EXPECT_EQ(Expressions.ParentConditions, c.LooksUp ? 1 : 0);
    EXPECT_EQ(D.Log.Made, c.LooksUp ? 1 : 0) << "a parent is looked up through a cursor of its own";
  }
}

TEST_F(ForeignKeyCheckTest, AKeyThatCannotBeCheckedRaises) {
  TFKTestTable& child = MakeTwoColumnKey(mtSimple);
  auto caller = OpenCaller(u"Child");
  // Position 0 holds the primary key that MakeTable moved to the front, so position 1 is the
  // foreign key. The reference is to the table's live definition, and the changes below therefore
  // reach the next check directly.
  auto& key = static_cast<TZDRConstraintDefForeignKey&>(*child.Constraints().GetConstraint(1));
  key.MatchType = 3;
  EXPECT_EQ(RaisedZDRError([&] { Violated(child, caller->Cursor(), {9, 1, 5}); }, 11421),
            "Error checking constraint foreign key 'fk' in table 'Child' - invalid match type = 3 - Native error: "
            "11421");
  key.MatchType = mtSimple;
  const Integer id = key.Columns[1].ID;
  key.Columns[1].ID = 999;
  EXPECT_EQ(RaisedZDRError([&] { Violated(child, caller->Cursor(), {9, 1, 5}); }, 11422),
            "Error checking constraint foreign key 'fk' in table 'Child' - invalid column specification, column "
            "index = 1, column object id = 999 - Native error: 11422");
  // Each broken setting is repaired before the next one is tried. Otherwise the earlier error
  // would be raised again and hide the one under test.
  key.Columns[1].ID = id;

  D.Log.FailOpen = "Parent";
  // The failure to open Parent is wrapped. The message carries the inner text with its own code
  // 99101, and the error raised has the code 11423.
  EXPECT_EQ(RaisedZDRError([&] { Violated(child, caller->Cursor(), {9, 1, 5}); }, 11423),
            "Error checking constraint foreign key 'fk' in table 'Child' - cannot open referenced table due to "
            "error: cannot open the table - Native error: 99101 - Native error: 11423");
  D.Log.FailOpen.clear();

  TFKTestTable& parent = D.Table(u"Parent");
  // The primary index now has one column against the key's two. When the index stops being primary
  // below, the error becomes 11424, because there is then no primary key whose columns could be
  // counted.
  parent.Indexes().GetIndexDef(0)->Columns.pop_back();
  EXPECT_EQ(RaisedZDRError([&] { Violated(child, caller->Cursor(), {9, 1, 5}); }, 11425),
            "Error checking constraint foreign key 'fk' in table 'Child' - primary key 'Parent_PK' has invalid "
            "number of columns in referenced table 'Parent' - Native error: 11425");
  parent.Indexes().GetIndexDef(0)->Primary = false;
  EXPECT_EQ(RaisedZDRError([&] { Violated(child, caller->Cursor(), {9, 1, 5}); }, 11424),
            "Error checking constraint foreign key 'fk' in table 'Child' - primary key not found in referenced "
            "table 'Parent' - Native error: 11424");
  EXPECT_EQ(D.Log.Live, 1) << "only the caller's cursor is left";
}

TEST_F(ForeignKeyCheckTest, ASelfReferencingKeyIsCheckedThroughTheCallersCursorAlone) {
  TZDRConstraintDefs keys;
  AddKey(keys, u"fk_boss", u"Staff", {u"Boss"});
  TFKTestTable& staff = D.MakeTable(u"Staff", {u"ID", u"Boss"}, 1, &keys);
  staff.Store({1, Null});
  const TZDRRecordID second = staff.Store({2, 1});
  auto caller = OpenCaller(u"Staff");
  TZDRCursor& c = caller->Cursor();
  // The caller sees only ID > 1 and stands on the second row.
  c.FilterExpression = fake_expressions::TFakeExpressionServices::Make(
      staff.Fields(), {{u"ID", fake_expressions::fkGreater, Int64(1)}});
  StandOn(c, second);
  Byte* buffer = c.CurrentRecordBuffer;

  EXPECT_FALSE(Violated(staff, c, {3, 1})) << "the boss hidden from the caller's view is found";
  // No row has ID 7, so this check fails. It shows that the lookup does search and does not simply
  // accept any key once the filter is out of the way.
  EXPECT_TRUE(Violated(staff, c, {3, 7}));
  EXPECT_EQ(D.Log.Made, 0);
  // The lookup borrows the caller's own cursor and moves it. Afterwards the buffer address, its
  // contents, the filter, the record ID and the position flags must all be as they were, or the
  // insert or update that asked for the check would go on with the wrong row.
  EXPECT_EQ(c.CurrentRecordBuffer, buffer);
  Integer id;
  std::memcpy(&id, buffer + staff.Fields().GetFieldDef(0)->BufferOffset, sizeof id);
  EXPECT_EQ(id, 3) << "the row under check stays in the buffer";
  EXPECT_NE(c.FilterExpression, nullptr);
  EXPECT_EQ(c.CurrentRecordID, second);
  EXPECT_FALSE(c.Bof);
}

// ---- adding a key to a table ------------------------------------------------------------

TEST_F(ForeignKeysTest, AddingAKeyChecksTheExistingRowsFirst) {
  TFKTestTable& parent = D.MakeTable(u"Parent", {u"ID", u"Name"}, 1);
  parent.Store({1, 0});
  TFKTestTable& child = D.MakeTable(u"Child", {u"ID", u"PID"}, 1);
  child.Store({10, 1});
  child.Store({11, Null});
  // This is the only offending row: 10 refers to the existing parent 1, and 11 has a null key,
  // which passes under the default mtSimple. Storing parent 2 further down repairs it.
  child.Store({12, 2});
  auto caller = OpenCaller(u"Child", true);
  TZDRConstraintDefForeignKey key;
  key.Name = u"fk_child";
  key.TableName = u"Parent";
  key.Columns = {{u"PID", -1}};
  key.DeleteAction = raCascade;

  EXPECT_EQ(RaisedZDRError([&] { child.AddForeignKey(caller->Cursor(), key); }, 11586),
            "Constraint foreign key 'fk_child' violated in table 'Child' - Native error: 11586");
  // The refusal has to come before either half is recorded, so both lists still show nothing but
  // the primary keys.
  EXPECT_EQ(child.ConstraintNames(), TStrings{"Child_PK"});
  EXPECT_EQ(parent.ConstraintNames(), TStrings{"Parent_PK"});
  EXPECT_TRUE(caller->Cursor().Bof) << "the caller's position comes back";
  EXPECT_EQ(D.Log.Live, 1);
  EXPECT_EQ(D.Log.Made, 1) << "the rows' parents are looked up through the one cursor on Parent";

  parent.Store({2, 0});
  const Byte structure = child.ChangeStamp().StructureChangeCount;
  child.AddForeignKey(caller->Cursor(), key);
  ASSERT_EQ(child.ConstraintNames(), (TStrings{"Child_PK", "fk_child"}));
  const auto* mine = child.Key(u"fk_child");
  const auto* action = parent.Key(u"fk_child_Action");
  ASSERT_NE(action, nullptr);
  // Each half needs the object ID of the other, and neither exists when the call starts. Both
  // links are compared to make sure that the second one was filled in too.
  EXPECT_EQ(mine->KeyID, action->ObjectID);
  EXPECT_EQ(action->KeyID, mine->ObjectID) << "the action record names the key by its id here";
  EXPECT_EQ(mine->Columns[0].ID, child.Fields().GetFieldDefByName(u"PID")->ObjectID);
  EXPECT_EQ(action->DeleteAction, raCascade);
  EXPECT_EQ(child.GetLastOperation(), topAddForeignKey);
  EXPECT_EQ(child.ChangeStamp().StructureChangeCount, static_cast<Byte>(structure + 1));
  EXPECT_FALSE(child.ConstraintManager->NoConstraints);
  // This entry dates from the first, refused attempt. Parent is opened exclusively even for
  // checking the rows, since the same cursor would go on to add the action record.
  EXPECT_EQ(D.Log.Entries[0], "open Parent x");

  EXPECT_EQ(RaisedZDRError([&] { child.AddForeignKey(caller->Cursor(), key); }, 11588),
            "Cannot create foreign key 'fk_child' in table 'Child' - constraint with such name already exists - "
            "Native error: 11588");
  key.Name = u"fk_two";
  key.Columns = {{u"Nope", -1}};
  EXPECT_EQ(RaisedZDRError([&] { child.AddForeignKey(caller->Cursor(), key); }, 11587),
            "Cannot create foreign key 'fk_two' - column 'Nope' does not exist in table 'Child' - Native error: 11587");
}

TEST_F(ForeignKeysTest, AKeyOfATableOnItselfIsAddedWithoutAuxiliaryCursors) {
  TFKTestTable& staff = D.MakeTable(u"Staff", {u"ID", u"Boss"}, 1);
  staff.Store({1, Null});
  staff.Store({2, 1});
  auto caller = OpenCaller(u"Staff", true);
  TZDRConstraintDefForeignKey key;
  key.Name = u"fk_boss";
  // The name differs from the table's own in letter case. It must still be recognised as the table
  // itself, or a cursor would be opened on it.
  key.TableName = u"staff";
  key.Columns = {{u"Boss", -1}};
  staff.AddForeignKey(caller->Cursor(), key);
  // The action record stands before the key, so it was added first. When the key refers to another
  // table, this table's list receives the key alone.
  EXPECT_EQ(staff.ConstraintNames(), (TStrings{"Staff_PK", "fk_boss_Action", "fk_boss"}));
  EXPECT_EQ(D.Log.Made, 0);
}

// ---- referential actions ------------------------------------------------------------------

class ReferentialActionsTest : public ForeignKeysTest {
protected:
  // Parent (ID, Name) rows 1 and 2; Child (ID, PID) rows 10, 11 of parent 1
  // and 20 of parent 2; Grand (ID, CID) rows 100 of child 10, 110 of child 11
  // and 200 of child 20. The keys' actions are given.
  void MakeFamily(Byte ChildDelete, Byte ChildUpdate, Byte GrandDelete = raCascade, Byte GrandUpdate = raCascade) {
    TFKTestTable& parent = D.MakeTable(u"Parent", {u"ID", u"Name"}, 1);
    // First is the parent row, with ID 1, that the tests delete or update. It has two children, so
    // an action that handled only one dependent row would be noticed.
    First = parent.Store({1, 0});
    parent.Store({2, 0});
    TZDRConstraintDefs childKeys;
    AddKey(childKeys, u"fk_child", u"Parent", {u"PID"}, ChildDelete, ChildUpdate);
    TFKTestTable& child = D.MakeTable(u"Child", {u"ID", u"PID"}, 1, &childKeys);
    child.Store({10, 1});
    child.Store({11, 1});
    child.Store({20, 2});
    // Grand refers to Child's primary key. Its actions therefore matter when child rows are
    // deleted or their IDs change, but not when only PID changes.
    TZDRConstraintDefs grandKeys;
    AddKey(grandKeys, u"fk_grand", u"Child", {u"CID"}, GrandDelete, GrandUpdate);
    TFKTestTable& grand = D.MakeTable(u"Grand", {u"ID", u"CID"}, 1, &grandKeys);
    grand.Store({100, 10});
    grand.Store({110, 11});
    grand.Store({200, 20});
    Caller = OpenCaller(u"Parent");
  }
  std::vector<TRow> Rows(const WideString& Table) { return D.Table(Table).StoredRows(); }

  TZDRRecordID First;
  // Hides the unattached Caller of the base fixture. It is null until MakeFamily or the test opens
  // it, and as a member of the derived class it is destroyed before the database its cursor is
  // attached to.
  std::unique_ptr<TZDRAuxiliaryCursor> Caller;
};

TEST_F(ReferentialActionsTest, ACascadeDeleteReachesTwoLevelsDown) {
  MakeFamily(raCascade, raRestrict);
  DeleteAsTheRowLayer(Caller->Cursor(), First);
  // Deleting parent 1 takes the children 10 and 11, and those take the grandchildren 100 and 110.
  // The line from parent 2 through 20 to 200 is not touched.
  EXPECT_EQ(Rows(u"Child"), (std::vector<TRow>{{20, 2}}));
  EXPECT_EQ(Rows(u"Grand"), (std::vector<TRow>{{200, 20}}));
  EXPECT_EQ(D.Log.Live, 1) << "every auxiliary cursor is freed";
}

TEST_F(ReferentialActionsTest, ARefusedDeleteChangesNoTable) {
  // The child would cascade, but a grandchild refuses: the refusal comes
  // before the first dependent row changes.
  MakeFamily(raCascade, raRestrict, raRestrict);
  // The actions are applied here without deleting the parent first, so the full count of two
  // parents below still holds after the refusal.
  StandOn(Caller->Cursor(), First);
  EXPECT_EQ(RaisedZDRError([&] { D.Table(u"Parent").ApplyReferentialActions(Caller->Cursor(), false); }, 11455),
            "Cannot delete record(s) in table 'Child' - constraint foreign key 'fk_grand' in table 'Grand' violated - "
            "Native error: 11455");
  EXPECT_EQ(Rows(u"Child").size(), 3u);
  EXPECT_EQ(Rows(u"Grand").size(), 3u);
  EXPECT_EQ(Rows(u"Parent").size(), 2u);
  // Unchanged row counts alone would not tell whether a cascade had started. The log shows that no
  // cursor was even asked to delete rows.
  EXPECT_TRUE(std::none_of(D.Log.Entries.begin(), D.Log.Entries.end(),
                           [](const std::string& e) { return e.rfind("delete all", 0) == 0; }));
}

TEST_F(ReferentialActionsTest, ALaterReferencingTableThatRefusesStopsTheEarlierCascade) {
  MakeFamily(raCascade, raRestrict, raNoAction);
  TZDRConstraintDefs keys;
  AddKey(keys, u"fk_guard", u"Parent", {u"PID"});
  // Guard is created last, so its action record follows fk_child_Action in Parent's list. Working
  // through the list in one pass would empty Child of its rows before reaching the refusal.
  D.MakeTable(u"Guard", {u"ID", u"PID"}, 1, &keys).Store({7, 1});
  // A cursor works on copies of the table's definitions taken at its last refresh. The one opened
  // by MakeFamily dates from before fk_guard, so a new one is opened.
  Caller = OpenCaller(u"Parent");
  EXPECT_EQ(RaisedZDRError([&] { DeleteAsTheRowLayer(Caller->Cursor(), First); }, 11455),
            "Cannot delete record(s) in table 'Parent' - constraint foreign key 'fk_guard' in table 'Guard' violated "
            "- Native error: 11455");
  // The parent row itself is gone, because the helper removes it before the actions run. That is
  // why a new row with ID 1 is stored for the check that follows.
  EXPECT_EQ(Rows(u"Child").size(), 3u) << "the cascade into Child never ran";

  // The check alone, as the row layer asks it before it removes the row.
  StandOn(Caller->Cursor(), D.Table(u"Parent").Store({1, 0}));
  D.Log.Entries.clear();
  RaisedZDRError([&] { D.Table(u"Parent").CheckReferentialActions(Caller->Cursor(), false); }, 11455);
  EXPECT_EQ(Rows(u"Child").size(), 3u);
  EXPECT_TRUE(std::none_of(D.Log.Entries.begin(), D.Log.Entries.end(),
                           [](const std::string& e) { return e.rfind("delete all", 0) == 0; }));
}

TEST_F(ReferentialActionsTest, SetNullLeavesTheDependentRowsWithoutParent) {
  // Grand refuses the deletion of a child and any change to its ID. Setting PID to null does
  // neither, so the restriction further down must not stop it.
  MakeFamily(raSetNull, raRestrict, raRestrict);
  DeleteAsTheRowLayer(Caller->Cursor(), First);
  EXPECT_EQ(Rows(u"Child"), (std::vector<TRow>{{10, Null}, {11, Null}, {20, 2}}));
  EXPECT_EQ(Rows(u"Grand").size(), 3u) << "the children's own keys did not change";
  // The entry has no "skipping foreign keys" suffix, so the update ran with the key check switched
  // on.
  EXPECT_NE(std::find(D.Log.Entries.begin(), D.Log.Entries.end(), "update all Child"), D.Log.Entries.end())
      << "their keys are checked";
}

TEST_F(ReferentialActionsTest, SetDefaultWritesEachColumnsDefault) {
  MakeFamily(raSetDefault, raRestrict, raRestrict);
  TZDRFieldDef& pid = *D.Table(u"Child").Fields().GetFieldDefByName(u"PID");
  // The default is 2 because parent 2 exists and survives the deletion, so the children have a row
  // to refer to afterwards.
  const Integer two = 2;
  pid.DefaultValue.SetValue(&two, -1, pid.DataType);
  DeleteAsTheRowLayer(Caller->Cursor(), First);
  EXPECT_EQ(Rows(u"Child"), (std::vector<TRow>{{10, 2}, {11, 2}, {20, 2}}));
}

TEST_F(ReferentialActionsTest, ACascadeUpdateCarriesTheNewKeyAndSkipsTheKeyCheck) {
  MakeFamily(raRestrict, raCascade);
  UpdateAsTheRowLayer(Caller->Cursor(), First, {5, 0});
  EXPECT_EQ(Rows(u"Child"), (std::vector<TRow>{{10, 5}, {11, 5}, {20, 2}}));
  // The new value comes straight from the parent's changed key, so the children's update is run
  // with the foreign-key check skipped.
  EXPECT_NE(std::find(D.Log.Entries.begin(), D.Log.Entries.end(), "update all Child skipping foreign keys"),
            D.Log.Entries.end());
}

TEST_F(ReferentialActionsTest, AnUpdateThatKeepsThePrimaryKeyRunsNoAction) {
  MakeFamily(raCascade, raCascade);
  // Only Name changes. The old and new images agree in the primary key, so the actions end before
  // any cursor is opened, although both actions are cascades.
  UpdateAsTheRowLayer(Caller->Cursor(), First, {1, 99});
  EXPECT_EQ(D.Log.Made, 0);
  EXPECT_EQ(Rows(u"Child").size(), 3u);
  EXPECT_EQ(Rows(u"Parent")[0], (TRow{1, 99}));
}

TEST_F(ReferentialActionsTest, ARefusedUpdateAndAnInvalidAction) {
  MakeFamily(raRestrict, raRestrict);
  EXPECT_EQ(RaisedZDRError([&] { UpdateAsTheRowLayer(Caller->Cursor(), First, {5, 0}); }, 11454),
            "Cannot update record(s) in table 'Parent' - constraint foreign key 'fk_child' in table 'Child' violated - "
            "Native error: 11454");
  EXPECT_EQ(Rows(u"Child")[0], (TRow{10, 1}));

  // The value is changed in the parent's action record, while the child's own key still says
  // raRestrict. The error shows that the referenced table's record is the one that decides.
  const_cast<TZDRConstraintDefForeignKeyAction*>(D.Table(u"Parent").Key(u"fk_child_Action"))->DeleteAction = 7;
  // The refused update above had already written ID 5 into the stored row, so no parent with ID 1
  // is left. A new one is stored for the children 10 and 11 to depend on.
  StandOn(Caller->Cursor(), D.Table(u"Parent").Store({1, 0}));
  EXPECT_EQ(RaisedZDRError([&] { D.Table(u"Parent").ApplyReferentialActions(Caller->Cursor(), false); }, 11456),
            "Error - invalid foreign key action (7) in table 'Parent' referencing foreign key 'fk_child' in table "
            "'Child' - Native error: 11456");
}

TEST_F(ReferentialActionsTest, RowsThatReferToEachOtherEndTheCheck) {
  TZDRConstraintDefs keys;
  AddKey(keys, u"fk_next", u"Ring", {u"Next"}, raCascade, raRestrict);
  TFKTestTable& ring = D.MakeTable(u"Ring", {u"ID", u"Next"}, 1, &keys);
  // Row 1 refers to 2, 2 to 3 and 3 back to 1. Deleting row 1 reaches row 3, then row 2, and would
  // then come round to row 1 again, so the check has to notice where it has been. Row 4 is outside
  // the ring and stays.
  const TZDRRecordID first = ring.Store({1, 2});
  ring.Store({2, 3});
  ring.Store({3, 1});
  ring.Store({4, Null});
  Caller = OpenCaller(u"Ring");
  DeleteAsTheRowLayer(Caller->Cursor(), first);
  EXPECT_EQ(Rows(u"Ring"), (std::vector<TRow>{{4, Null}}));
}

TEST_F(ReferentialActionsTest, ARowThatRefersToItselfIsNoDependentOfItsOwnDeletion) {
  TZDRConstraintDefs keys;
  AddKey(keys, u"fk_next", u"Ring", {u"Next"}, raCascade, raRestrict);
  TFKTestTable& ring = D.MakeTable(u"Ring", {u"ID", u"Next"}, 1, &keys);
  const TZDRRecordID self = ring.Store({5, 5});
  ring.Store({6, 5});
  ring.Store({7, Null});
  Caller = OpenCaller(u"Ring");
  // A bulk delete applies the actions while the row is still stored.
  StandOn(Caller->Cursor(), self);
  // Row 6 refers to 5 and is removed by the cascade. Row 5 matches the same key, but deleting it
  // here would take away the row the caller is just about to delete.
  ring.ApplyReferentialActions(Caller->Cursor(), false);
  EXPECT_EQ(Rows(u"Ring"), (std::vector<TRow>{{5, 5}, {7, Null}})) << "the row itself is left to its deletion";
}

TEST_F(ReferentialActionsTest, AConstraintOfADependentRowThatRefusesItsNewKeyStopsTheWholeDelete) {
  MakeFamily(raCascade, raRestrict, raNoAction);
  TZDRConstraintDefs keys;
  // The action and the constraint contradict each other: the key asks for null in PID when the
  // parent goes, and nn_pid forbids it. The conflict shows only when the dependent row's new
  // values are checked.
  AddKey(keys, u"fk_strict", u"Parent", {u"PID"}, raSetNull);
  TZDRConstraintDefNotNull* notNull = keys.AddNotNull();
  notNull->Name = u"nn_pid";
  notNull->FieldName = u"PID";
  D.MakeTable(u"Strict", {u"ID", u"PID"}, 1, &keys).Store({7, 1});
  Caller = OpenCaller(u"Parent");
  EXPECT_EQ(RaisedZDRError([&] { DeleteAsTheRowLayer(Caller->Cursor(), First); }, 30026),
            "Constraint 'nn_pid' violated. Value in field 'PID' cannot be null - Native error: 30026");
  // The new values of dependent rows thus belong to what is checked in advance, together with the
  // restricting keys, before any table is changed.
  EXPECT_EQ(Rows(u"Child").size(), 3u) << "the cascade into Child, whose action comes first, never ran";
  EXPECT_EQ(Rows(u"Strict"), (std::vector<TRow>{{7, 1}}));
}

// ---- through the row operations ----------------------------------------------------------

// The advanced test table with the table data's own check of a row's key.
class TKeyCheckingTable : public TAdvancedTestTable {
public:
  using TAdvancedTestTable::TAdvancedTestTable;
  bool IsForeignKeyViolated(TZDRCursor& Cursor, TZDRConstraintDefForeignKey& Key) override {
    return TZDRTableData::IsForeignKeyViolated(Cursor, Key);
  }
};

// Tables of the advanced table data over pages and real B-tree indexes,
// changed through their row operations, as a session changes them. Each
// table has a database of its own (the test storage keeps one table's pages
// per database); the cursors find them by name.
class ForeignKeysThroughRowsTest : public ::testing::Test {
protected:
  ForeignKeysThroughRowsTest() {
    Expressions.ServeIndexes = true;  // the B-tree indexes scan
    // Each table lives in a database of its own, so looking in the session's database could not
    // find the others. The names come from Cursors, which means that a table can be referenced
    // only after its MakeTable has finished. An unknown name gives null, and OpenTable turns that
    // into error 10154.
    Log.FindTable = [this](const WideString& Name) -> TZDRTableData* {
      for (const auto& [name, cursor] : Cursors)
        if (ZDRWideUpperCase(name) == ZDRWideUpperCase(Name)) return cursor->TableData;
      return nullptr;
    };
    // Unlike the factory of TFKTestDatabase, this one does not count the cursors it makes. Tests
    // on this fixture can use Live and Entries, while Made stays 0.
    SetAuxiliaryCursorFactory([this](TZDRStorageSession* S, bool) {
      return std::make_unique<TFKTestCursor>(AsTestSession(S), &Log);
    });
  }
  ~ForeignKeysThroughRowsTest() override {
    // The cursors go first because the tables they stand on are owned by Databases.
    Cursors.clear();
    // The factory captures this fixture, so it must not stay registered once the fixture is gone.
    SetAuxiliaryCursorFactory(nullptr);
  }

  // Integer fields, the first one the primary key "<Name>_PK".
  TAdvancedTestTable& MakeTable(const WideString& Name, std::initializer_list<const char16_t*> Fields,
                                const TZDRConstraintDefs* Keys = nullptr) {
    TZDRFieldDefs fields;
    Integer id = 1;
    for (const char16_t* f : Fields) managers_test::AddField(fields, f, aftInteger, id++);
    TZDRIndexDefs indexes;
    managers_test::AddIndexDef(indexes, (Name + u"_PK").c_str(), 1, {*Fields.begin()}, true, true);
    TZDRConstraintDefs constraints;
    if (Keys) constraints.Assign(*Keys);
    MakeKeyConstraint(*indexes.GetIndexDef(0), constraints);
    Databases.push_back(std::make_unique<TCopyingDatabaseData>());
    auto* table = new TKeyCheckingTable(Databases.back().get());
    Databases.back()->AddTableData(table);  // the database data owns it
    TStubCursor creator;
    creator.Session = &S1;
    creator.TableName = Name;
    table->CreateTable(&creator, &fields, &indexes, &constraints);
    // The row cursor is made only after CreateTable has set the table up. Entering it in the map
    // is also what makes the table visible to keys of tables created later.
    Cursors[Name] = std::make_unique<TAdvancedTestCursor>(S1, *table);
    return *table;
  }
  TAdvancedTestCursor& CursorOn(const WideString& Name) { return *Cursors.at(Name); }
  TAdvancedTestTable& TableOf(const WideString& Name) {
    return static_cast<TAdvancedTestTable&>(*CursorOn(Name).TableData);
  }

  TZDRRecordID Insert(const WideString& Table, const TRow& Row) {
    TAdvancedTestCursor& c = CursorOn(Table);
    Put(c, Row);
    EXPECT_TRUE(c.TableData->InsertRecord(c));
    return c.CurrentRecordID;
  }
  static void Put(TZDRCursor& C, const TRow& Row) {
    C.InitRecordBuffer(C.CurrentRecordBuffer, false);
    for (size_t i = 0; i < Row.size(); ++i) {
      // InitRecordBuffer has prepared the whole row beforehand. A null value just leaves its field
      // as it is, and only fields with a value are written and have their null flag cleared.
      if (!Row[i]) continue;
      const Integer v = *Row[i];
      std::memcpy(C.CurrentRecordBuffer + C.FieldDefs->GetFieldDef(static_cast<Integer>(i))->BufferOffset, &v, 4);
      SetRecordFieldNull(static_cast<Integer>(i), false, C.CurrentRecordBuffer);
    }
  }
  // The cursor stands on record ID, read.
  void StandOn(const WideString& Table, const TZDRRecordID& ID) {
    TAdvancedTestCursor& c = CursorOn(Table);
    c.CurrentRecordID = ID;
    c.Bof = c.Eof = false;
    // The position is set first because grmCurrent reads the record that CurrentRecordID names.
    // The read goes through the table data, as in a session, not through the record manager.
    ASSERT_EQ(c.TableData->GetRecord(c, grmCurrent), 0);
  }
  std::vector<TRow> Rows(const WideString& Table) {
    std::vector<TRow> rows;
    const TZDRFieldDefs& fields = *TableOf(Table).GetFieldDefs();
    // The rows are read by a scan of the table and not through its cursor, so the check neither
    // moves the cursor nor overwrites its buffer.
    ScanRecords(TableOf(Table), 1, [&](Int64, const Byte* Buffer) {
      TRow row;
      for (Integer i = 0; i < fields.Count(); ++i) {
        Integer v;
        std::memcpy(&v, Buffer + fields.GetFieldDef(i)->BufferOffset, 4);
        row.push_back(IsRecordFieldNull(i, Buffer) ? Null : TValue(v));
      }
      rows.push_back(row);
    });
    return rows;
  }

  fake_expressions::TFakeKeyConditionServices Expressions;
  std::vector<std::unique_ptr<TCopyingDatabaseData>> Databases;
  TStorageTestSession S1{1};
  TCursorLog Log;
  std::map<WideString, std::unique_ptr<TAdvancedTestCursor>> Cursors;
};

TEST_F(ForeignKeysThroughRowsTest, ADeleteRefusedByAForeignKeyLeavesTheParentRowInPlace) {
  MakeTable(u"Parent", {u"ID", u"Name"});
  TZDRConstraintDefs keys;
  AddKey(keys, u"fk_child", u"Parent", {u"PID"});
  MakeTable(u"Child", {u"ID", u"PID"}, &keys);
  const TZDRRecordID parent = Insert(u"Parent", {1, 0});
  Insert(u"Parent", {2, 0});
  Insert(u"Child", {10, 1});

  StandOn(u"Parent", parent);
  EXPECT_EQ(RaisedZDRError([&] { TableOf(u"Parent").DeleteRecord(CursorOn(u"Parent")); }, 11455),
            "Cannot delete record(s) in table 'Parent' - constraint foreign key 'fk_child' in table 'Child' "
            "violated - Native error: 11455");
  // The real row operation asks for the refusal before it removes the row, so the parent is still
  // stored. The DeleteAsTheRowLayer helper would have lost it.
  EXPECT_EQ(Rows(u"Parent"), (std::vector<TRow>{{1, 0}, {2, 0}}));
  EXPECT_EQ(Rows(u"Child"), (std::vector<TRow>{{10, 1}}));
  StandOn(u"Parent", parent);  // the cursor still reads its row
  // The tables' own cursors are not TFKTestCursor objects and never enter this count, so zero
  // means that every auxiliary cursor is gone.
  EXPECT_EQ(Log.Live, 0);
}

TEST_F(ForeignKeysThroughRowsTest, ACascadeThatALaterTableRefusesPublishesNoChange) {
  MakeTable(u"Parent", {u"ID", u"Name"});
  TZDRConstraintDefs aKeys;
  AddKey(aKeys, u"fk_a", u"Parent", {u"PID"}, raCascade);
  MakeTable(u"A", {u"ID", u"PID"}, &aKeys);
  TZDRConstraintDefs bKeys;
  AddKey(bKeys, u"fk_b", u"Parent", {u"PID"});
  MakeTable(u"B", {u"ID", u"PID"}, &bKeys);
  const TZDRRecordID parent = Insert(u"Parent", {1, 0});
  Insert(u"A", {10, 1});
  Insert(u"A", {11, 1});
  Insert(u"B", {20, 1});
  // Taken after the inserts, so any later difference could only come from the refused delete. It
  // would also reveal a cascade that ran and was then undone, which the rows alone would not show.
  const Cardinal changes = TableOf(u"A").Store->Stamp.ChangeCount;

  StandOn(u"Parent", parent);
  EXPECT_EQ(RaisedZDRError([&] { TableOf(u"Parent").DeleteRecord(CursorOn(u"Parent")); }, 11455),
            "Cannot delete record(s) in table 'Parent' - constraint foreign key 'fk_b' in table 'B' violated - "
            "Native error: 11455");
  EXPECT_EQ(Rows(u"A"), (std::vector<TRow>{{10, 1}, {11, 1}}));
  EXPECT_EQ(TableOf(u"A").Store->Stamp.ChangeCount, changes) << "nothing of A was published";
  EXPECT_EQ(Rows(u"Parent"), (std::vector<TRow>{{1, 0}}));
}

TEST_F(ForeignKeysThroughRowsTest, DeletesAndUpdatesCascadeThroughTheRowOperations) {
  MakeTable(u"Parent", {u"ID", u"Name"});
  TZDRConstraintDefs childKeys;
  AddKey(childKeys, u"fk_child", u"Parent", {u"PID"}, raCascade, raCascade);
  MakeTable(u"Child", {u"ID", u"PID"}, &childKeys);
  TZDRConstraintDefs grandKeys;
  AddKey(grandKeys, u"fk_grand", u"Child", {u"CID"}, raCascade, raSetNull);
  MakeTable(u"Grand", {u"ID", u"CID"}, &grandKeys);
  const TZDRRecordID first = Insert(u"Parent", {1, 0});
  const TZDRRecordID second = Insert(u"Parent", {2, 0});
  Insert(u"Child", {10, 1});
  Insert(u"Child", {11, 1});
  Insert(u"Child", {20, 2});
  Insert(u"Grand", {100, 10});
  Insert(u"Grand", {110, 11});
  Insert(u"Grand", {200, 20});

  StandOn(u"Parent", first);
  ASSERT_TRUE(TableOf(u"Parent").DeleteRecord(CursorOn(u"Parent")));
  EXPECT_EQ(Rows(u"Child"), (std::vector<TRow>{{20, 2}}));
  EXPECT_EQ(Rows(u"Grand"), (std::vector<TRow>{{200, 20}}));

  StandOn(u"Parent", second);
  TAdvancedTestCursor& c = CursorOn(u"Parent");
  // The lock is taken while the buffer still holds the stored row with ID 2. Put then overwrites
  // the buffer with ID 5, so the order of these two calls matters.
  TableOf(u"Parent").LockRecordForEdit(c);
  Put(c, {5, 0});
  ASSERT_TRUE(TableOf(u"Parent").UpdateRecord(c));
  // The delete above left child 20 alone, and the update from 2 to 5 now reaches its PID. Its ID
  // stays 20, so Grand's raSetNull for updates has no reason to run.
  EXPECT_EQ(Rows(u"Child"), (std::vector<TRow>{{20, 5}}));
  EXPECT_EQ(Rows(u"Grand"), (std::vector<TRow>{{200, 20}})) << "the child's own key did not change";
  EXPECT_EQ(Log.Live, 0);
}

TEST_F(ForeignKeysThroughRowsTest, AnInsertOrUpdateWithoutAParentIsRefused) {
  MakeTable(u"Parent", {u"ID", u"Name"});
  TZDRConstraintDefs keys;
  AddKey(keys, u"fk_child", u"Parent", {u"PID"});
  MakeTable(u"Child", {u"ID", u"PID"}, &keys);
  Insert(u"Parent", {1, 0});
  Insert(u"Parent", {2, 0});
  const TZDRRecordID child = Insert(u"Child", {10, 2});
  // A null key needs no parent under mtSimple, so this insert succeeds and the row is still there
  // at the end.
  Insert(u"Child", {11, Null});

  TAdvancedTestCursor& c = CursorOn(u"Child");
  Put(c, {12, 3});
  EXPECT_EQ(RaisedZDRError([&] { TableOf(u"Child").InsertRecord(c); }, 11420),
            "Constraint foreign key 'fk_child' violated in table 'Child' - Native error: 11420");
  // The refusal is reported twice: as an exception with code 11420 and as a result code left on
  // the cursor.
  EXPECT_EQ(c.LastResult, -8);

  StandOn(u"Child", child);
  TableOf(u"Child").LockRecordForEdit(c);
  // Parent 2 exists and parent 4 does not, so the row was valid when stored and only its new key
  // is refused. The final rows show that the stored key is still 2.
  Put(c, {10, 4});
  RaisedZDRError([&] { TableOf(u"Child").UpdateRecord(c); }, 11420);
  EXPECT_EQ(Rows(u"Child"), (std::vector<TRow>{{10, 2}, {11, Null}}));
  EXPECT_GT(Expressions.Extractions, 0) << "the parents were looked up through their primary index";
}

}  // namespace
