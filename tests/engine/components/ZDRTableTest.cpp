// The table component over a real database file: its table operations, the
// choice of index, the checks before a cursor is made and the table's
// definitions as read back from the file.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/components/EngineCursor.h"
#include "engine/components/ZDRDefinitions.h"
#include "engine/components/ZDRTable.h"
#include "engine/foundations/DataTypes.h"
#include "engine/schema/MetaDefs.h"
#include "engine/values/ZDRVariant.h"
#include "platform/db/DataSource.h"
#include "platform/db/FieldDefs.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Numbers.h"
#include "platform/win/Kernel.h"

#include "ZDRTableTestSupport.h"

namespace {

// Drives the table component through its life on a real database file, from creating a table to
// indexes, key searches, ranges and a master-detail link. A test usually creates a table with one
// closed component and then opens a second one on the same name, so what it checks comes from the
// file and not from the first component's memory. Rows arrive either through a separate cursor or
// through the open component's own append and post. Components share the fixture's database, and
// most operations on a whole table need the component closed, so the order of Open and Close
// matters throughout.
class ZDRTableTest : public TableComponentTest {
protected:
  // ID integer, NAME varchar(20), made through the component's definitions.
  TZDRTable& MakePeople(const WideString& TableName = u"PEOPLE") {
    // The returned component is still closed and also holds the definitions it was given. Tests
    // that want them from the file ask NewTable for another one.
    TZDRTable& table = NewTable(TableName);
    table.FieldDefs().Add("ID", ftInteger, 0, true);
    table.FieldDefs().Add("NAME", ftString, 20);
    table.IndexDefs().Add("BY_ID", "ID", TIndexOptions{ixPrimary, ixUnique});
    table.CreateTable();
    return table;
  }

  // Rows written straight through a cursor of the table's.
  void InsertRows(const WideString& TableName, const std::vector<std::pair<Integer, AnsiString>>& Rows) {
    TZDRLocalCursor c;
    // The cursor joins the session of the fixture's open database, so the rows are visible to the
    // components of the test without reopening anything.
    c.Session = Db->EngineSession();
    c.TableName = TableName;
    c.OpenTable(nullptr, nullptr, nullptr);
    c.CurrentRecordBuffer = c.AllocRecordBuffer();
    for (const auto& [id, name] : Rows) {
      // One buffer serves all rows, so it is reset for each; otherwise a null id would inherit the
      // value of the row before.
      c.InitRecordBuffer(c.CurrentRecordBuffer, true);
      if (id >= 0) {  // a negative id leaves the field null
        TZDRVariant v;
        v.SetAsInteger(id);
        c.SetFieldValue(v, 0, true);
      }
      TZDRVariant text;
      text.SetAsString(name);
      c.SetFieldValue(text, 1, true);
      c.PostRecord(true);
      ASSERT_GE(c.LastResult, 0) << c.LastErrorText.size();
    }
    c.FreeRecordBuffer(c.CurrentRecordBuffer);
    c.CloseTable();
  }

  static std::vector<Integer> Ids(TDataSet& Ds) {
    std::vector<Integer> ids;
    // Follows whatever index, range or master link is active, so the list shows both order and
    // selection. The dataset is left at its end; a caller that needs a certain record must move
    // there again.
    for (Ds.First(); !Ds.Eof(); Ds.Next()) ids.push_back(Ds.FieldByName("ID")->AsInteger());
    return ids;
  }
};

TEST_F(ZDRTableTest, CreatesATableWhoseDefinitionsReadBack) {
  TZDRTable& made = MakePeople();
  EXPECT_TRUE(made.Exists());
  EXPECT_FALSE(made.Active());
  EXPECT_EQ(made.CurrentVersion(), "5.50 ");

  // The lower-case name finds the table created as PEOPLE, and the fresh component has no
  // definitions until Open reads them.
  TZDRTable& table = NewTable(u"people");
  table.Open();
  ASSERT_EQ(table.FieldDefs().Count(), 2);
  EXPECT_EQ(table.FieldDefs()[1]->Size(), 20);
  EXPECT_TRUE(table.FieldDefs()[0]->Required());
  ASSERT_EQ(table.IndexDefs().Count(), 1);
  EXPECT_EQ(table.IndexDefs()[0]->Fields(), "ID");
  EXPECT_TRUE(table.IndexDefs()[0]->Options().Contains(ixPrimary));
  ASSERT_EQ(table.AdvFieldDefs().GetCount(), 2);
  EXPECT_TRUE(table.AdvFieldDefs().GetItem(0)->Required);
  EXPECT_TRUE(table.Exists());
  table.Close();
  // The framework's index list of a closed table is read from a cursor of
  // its own.
  table.IndexDefs().Clear();
  // With the list emptied and marked as not updated, the one index counted below has to come from
  // a new read, not from the earlier Open.
  table.IndexDefs().SetUpdated(false);
  table.IndexDefs().Update();
  EXPECT_EQ(table.IndexDefs().Count(), 1);
}

TEST_F(ZDRTableTest, ATextFieldWithoutLengthGetsTwentyAndAMemoKeepsNone) {
  TZDRTable& table = NewTable(u"NOTES");
  // Both fields pass length 0: the aftChar one is stored with 20, the aftMemo one stays at 0.
  table.AdvFieldDefs().AddFieldDef(u"CODE", aftChar, false, 0);
  table.AdvFieldDefs().AddFieldDef(u"BODY", aftMemo, false, 0);
  table.CreateTable();
  // The framework's definitions were rebuilt from the advanced ones.
  EXPECT_EQ(table.FieldDefs().Count(), 2);
  // A second component reads the sizes, so the 20 is what the file holds and not just a value
  // patched in the creator's memory.
  TZDRTable& reader = NewTable(u"NOTES");
  reader.Open();
  ASSERT_EQ(reader.EngineFieldDefs().Count(), 2);
  EXPECT_EQ(reader.EngineFieldDefs().GetFieldDef(0)->Size, 20);
  EXPECT_EQ(reader.EngineFieldDefs().GetFieldDef(1)->Size, 0);
}

TEST_F(ZDRTableTest, IndexByNameOrByFieldsEachClearsTheOther) {
  MakePeople();
  // Descending names run c, b, a, which is ID 1, 2, 3, the same list that BY_ID gives. The ID
  // lists therefore can't tell the two indexes apart; the IndexName checks do that. Only the
  // storing order 3, 1, 2 differs.
  InsertRows(u"PEOPLE", {{3, "a"}, {1, "c"}, {2, "b"}});
  TZDRTable& table = NewTable(u"PEOPLE");
  table.AddIndex(u"BY_NAME", u"NAME", u"", u"", TIndexOptions{ixDescending});
  table.SetIndexFieldNames(u"NAME");  // closed: only stored
  EXPECT_EQ(table.IndexFieldNames(), u"NAME");
  EXPECT_EQ(table.IndexName(), u"");
  table.Open();
  // Opening turns the stored field list into an index: NAME matches BY_NAME although that index is
  // descending.
  EXPECT_EQ(table.Cursor()->IndexName, u"BY_NAME");
  EXPECT_EQ(Ids(table), (std::vector<Integer>{1, 2, 3}));
  table.Close();
  // Setting a field list without an index is accepted on a closed table. The error comes at Open,
  // which leaves the table closed.
  table.SetIndexFieldNames(u"TITLE");
  EXPECT_EQ(RaisedDatabaseError([&] { table.Open(); }), "No index for fields 'TITLE'");
  EXPECT_FALSE(table.Active());

  // Choosing by name also drops the unusable TITLE list, which is why the next Open succeeds.
  table.SetIndexName(u"BY_NAME");
  EXPECT_EQ(table.IndexFieldNames(), u"");
  EXPECT_EQ(table.IndexName(), u"BY_NAME");
  table.Open();
  EXPECT_EQ(Ids(table), (std::vector<Integer>{1, 2, 3}));
  // On an open table the switch takes effect at once, without closing and reopening.
  table.SetIndexFieldNames(u"ID");
  EXPECT_EQ(table.IndexName(), u"");
  EXPECT_EQ(Ids(table), (std::vector<Integer>{1, 2, 3}));
  table.SetIndexName(u"BY_NAME");
  EXPECT_EQ(table.IndexFieldNames(), u"");
  table.Last();
  EXPECT_EQ(table.FieldByName("ID")->AsInteger(), 3);
  table.SetIndexFieldNames(u"");
  EXPECT_EQ(table.IndexName(), u"");
  EXPECT_EQ(Ids(table), (std::vector<Integer>{3, 1, 2}));  // the order of storing
}

TEST_F(ZDRTableTest, IndexChangesOnOpenAndClosedTables) {
  MakePeople();
  TZDRTable& table = NewTable(u"PEOPLE");
  table.Open();
  // An open table takes index changes only in exclusive mode. Adding and deleting report the same
  // text under different numbers, so both are checked.
  EXPECT_EQ(RaisedZDRError([&] { table.AddIndex(u"X", u"NAME", u"", u"", {}); }, 11617),
            "Error - table 'PEOPLE' is not opened in exclusive mode - Native error: 11617");
  EXPECT_EQ(RaisedZDRError([&] { table.DeleteIndex(u"BY_ID"); }, 11618),
            "Error - table 'PEOPLE' is not opened in exclusive mode - Native error: 11618");
  table.Close();

  EXPECT_FALSE(table.Exclusive());
  // On a closed table the call works without exclusive mode being set, and afterwards the
  // component is closed and not exclusive, as before. The third argument names the
  // case-insensitive fields, read back below as CaseInsFields.
  table.AddIndex(u"BY_NAME", u"NAME", u"NAME", u"", {});
  EXPECT_FALSE(table.Exclusive());
  EXPECT_FALSE(table.Active());
  // An empty index name, an empty field list and an unknown field each have their own error.
  // Exclusive must still be false after these failures too, not just after a success.
  RaisedZDRError([&] { table.AddIndex(u"", u"NAME", u"", u"", {}); }, 20046);
  RaisedZDRError([&] { table.AddIndex(u"I", u"", u"", u"", {}); }, 20047);
  RaisedZDRError([&] { table.AddIndex(u"I", u"NOPE", u"", u"", {}); }, 20050);
  EXPECT_FALSE(table.Exclusive());

  table.SetExclusive(true);
  table.Open();
  // BY_ID and BY_NAME: the three refused calls above added nothing.
  ASSERT_EQ(table.IndexDefs().Count(), 2);
  EXPECT_EQ(table.IndexDefs()[1]->CaseInsFields(), "NAME");
  table.DeleteIndex(u"BY_NAME");
  // The open table's index list follows the change.
  table.IndexDefs().SetUpdated(false);
  table.IndexDefs().Update();
  EXPECT_EQ(table.IndexDefs().Count(), 1);
  table.AddIndex(u"BY_NAME2", u"NAME", u"", u"", {});
  // BY_NAME is gone by now, so the field list can only resolve to the index just added.
  table.SetIndexFieldNames(u"NAME");
  EXPECT_EQ(table.Cursor()->IndexName, u"BY_NAME2");
  table.Close();
  // Here the caller asked for exclusive mode, so neither the index changes nor Close may reset it.
  EXPECT_TRUE(table.Exclusive());
}

TEST_F(ZDRTableTest, TableOperations) {
  MakePeople();
  InsertRows(u"PEOPLE", {{1, "a"}, {2, "b"}});
  TZDRTable& table = NewTable(u"PEOPLE");
  table.Open();
  // Emptying is refused while this very component is open, hence the Close before each operation
  // below.
  EXPECT_EQ(RaisedDatabaseError([&] { table.EmptyTable(); }), "Cannot perform this operation on an open dataset");
  table.Close();

  table.RenameField(u"NAME", u"TITLE");
  // Renaming also moves the component to the new name, so Exists and Open below refer to STAFF
  // without another SetTableName.
  table.RenameTable(u"STAFF");
  EXPECT_EQ(table.TableName(), u"STAFF");
  EXPECT_TRUE(table.Exists());
  EXPECT_FALSE(NewTable(u"PEOPLE").Exists());
  table.Open();
  EXPECT_NE(table.FindField("TITLE"), nullptr);
  // Both rows are still there after the field and the table were renamed.
  EXPECT_EQ(table.RecordCount(), 2);
  table.Close();

  table.EmptyTable();
  table.Open();
  EXPECT_EQ(table.RecordCount(), 0);
  table.Close();

  table.DeleteTable();
  EXPECT_FALSE(table.Exists());
  // Emptying needs no name check; the cursor finds no table.
  EXPECT_THROW(table.EmptyTable(), EZDRException);
  // Every failed operation released the database again.
  EXPECT_EQ(table.Database(), nullptr);
}

TEST_F(ZDRTableTest, ChecksBeforeACursorIsMade) {
  TZDRTable& unnamed = NewTable(u"");
  EXPECT_EQ(RaisedDatabaseError([&] { unnamed.CreateTable(); }), "Missing TableName property");
  EXPECT_EQ(RaisedDatabaseError([&] { unnamed.Open(); }), "Missing TableName property");
  EXPECT_EQ(RaisedDatabaseError([&] { unnamed.DeleteTable(); }), "Missing TableName property");
  // The missing name is noticed before the component takes hold of a database, so there is nothing
  // to release.
  EXPECT_EQ(unnamed.Database(), nullptr);
  // An empty name asks no database at all, not even one that cannot open.
  TZDRTable nowhere(nullptr);
  nowhere.SetDatabaseName("NoSuchDatabase_" + Name());
  EXPECT_FALSE(nowhere.Exists());
  nowhere.SetTableName(u"T");
  // With a name set the database is needed, yet one that cannot be opened counts as "does not
  // exist" and does not raise.
  EXPECT_FALSE(nowhere.Exists());

  MakePeople();
  // The flag is set on the shared database object and reaches each component on it. It has to be
  // cleared again before the later part of the test creates tables.
  Db->SetReadOnly(true);
  TZDRTable& other = NewTable(u"OTHER");
  other.FieldDefs().Add("ID", ftInteger);
  EXPECT_EQ(RaisedDatabaseError([&] { other.CreateTable(); }), "Error - database is in read only mode");
  TZDRTable& people = NewTable(u"PEOPLE");
  EXPECT_EQ(RaisedDatabaseError([&] { people.EmptyTable(); }), "Error - database is in read only mode");
  EXPECT_EQ(RaisedDatabaseError([&] { people.DeleteTable(); }), "Error - database is in read only mode");
  EXPECT_EQ(RaisedDatabaseError([&] { people.RenameTable(u"P2"); }), "Error - database is in read only mode");
  Db->SetReadOnly(false);
  // Checked with the flag off again: the refused creation left no table, and the refused deletion
  // and renaming left PEOPLE in place.
  EXPECT_FALSE(other.Exists());
  EXPECT_TRUE(people.Exists());

  TZDRTable& badIndex = NewTable(u"BAD");
  badIndex.FieldDefs().Add("ID", ftInteger);
  // The same definition is mended one fault at a time: no name gives 20048, then no fields 20049,
  // then an unknown field 20050. This also shows that a failed CreateTable can be repeated on the
  // same component.
  badIndex.IndexDefs().Add("", "ID", {});
  RaisedZDRError([&] { badIndex.CreateTable(); }, 20048);
  badIndex.IndexDefs()[0]->SetName("I");
  badIndex.IndexDefs()[0]->SetFields("");
  RaisedZDRError([&] { badIndex.CreateTable(); }, 20049);
  // ID exists, so the message names just the second part of the list.
  badIndex.IndexDefs()[0]->SetFields("ID;NOPE");
  EXPECT_EQ(RaisedZDRError([&] { badIndex.CreateTable(); }, 20050),
            "Cannot find index field 'NOPE' - Native error: 20050");
  EXPECT_FALSE(badIndex.Exists());
}

TEST_F(ZDRTableTest, SystemTablesListAutoIncAndTemporaryNames) {
  TZDRTable& tables = NewTable(u"Tables");
  // The name matches in any case but must match whole: TABLES2 is an ordinary table.
  EXPECT_TRUE(tables.IsSystemTablesTable());
  EXPECT_EQ(tables.GetLastAutoincValue(0), -1);
  EXPECT_FALSE(NewTable(u"TABLES2").IsSystemTablesTable());

  TZDRTable& counted = NewTable(u"COUNTED");
  counted.AdvFieldDefs().AddFieldDef(u"ID", aftAutoIncInteger, false, 0);
  counted.AdvFieldDefs().AddFieldDef(u"NAME", aftVarchar, false, 10);
  counted.CreateTable();
  // On a closed table setting the value raises, while reading it returns -1, as the last check on
  // this table shows.
  EXPECT_THROW(counted.SetLastAutoincValue(0, 5), EDatabaseError);
  counted.Open();
  // Id -1 makes InsertRows leave the field null, so the engine draws the number: 41 + 1 = 42. It
  // is drawn by another cursor, yet the component sees it because both use one session.
  counted.SetLastAutoincValue(0, 41);
  // The value is the last one this session drew: the next record's.
  InsertRows(u"COUNTED", {{-1, "x"}});
  EXPECT_EQ(counted.GetLastAutoincValue(0), 42);
  EXPECT_THROW(counted.LastAutoincValue("NOPE"), EDatabaseError);
  counted.Close();
  EXPECT_EQ(counted.GetLastAutoincValue(0), -1);

  TZDRTable temp(nullptr);
  temp.SetTemporary(true);
  EXPECT_TRUE(temp.Temporary());
  // The name carries the id of the current thread, so it has to be compared on the thread that
  // asked for it.
  EXPECT_EQ(temp.DatabaseName(), "TEMP_" + IntToStr(GetCurrentThreadId()));
}

// ID, NAME rows appended through the component itself.
void Append(TZDRTable& Table, const std::vector<std::pair<Integer, AnsiString>>& Rows) {
  // The table must be open. Each row is posted before the next Append, and the active index or
  // master link stays in force meanwhile.
  for (const auto& [id, name] : Rows) {
    Table.Append();
    Table.FieldByName("ID")->SetAsInteger(id);
    Table.FieldByName("NAME")->SetAsString(name);
    Table.Post();
  }
}

TEST_F(ZDRTableTest, FindKeyAndGotoKeyWithFewerValuesThanKeyFields) {
  MakePeople();
  TZDRTable& table = NewTable(u"PEOPLE");
  // Exclusive mode is set before Open because an index is added to the open table further down.
  table.SetExclusive(true);
  table.Open();
  Append(table, {{1, "b"}, {2, "a"}, {3, "b"}, {4, "c"}});
  table.AddIndex(u"BY_NAME_ID", u"NAME;ID", u"", u"", {});
  table.SetIndexName(u"BY_NAME_ID");
  // Sorted by name, then ID: a2, b1, b3, c4.
  EXPECT_EQ(Ids(table), (std::vector<Integer>{2, 1, 3, 4}));

  // One value for a two-field index compares just the leading field, so of b1 and b3 the first in
  // index order is found. The key buffer remembers that one field was given.
  EXPECT_TRUE(table.FindKey({Variant("b")}));
  EXPECT_EQ(table.FieldByName("ID")->AsInteger(), 1);
  EXPECT_EQ(table.KeyFieldCount(table.KeyBuffer(0)), 1);
  EXPECT_TRUE(table.FindKey({Variant("b"), Variant(3)}));
  EXPECT_EQ(table.FieldByName("ID")->AsInteger(), 3);
  // Nothing found: the record stays.
  EXPECT_FALSE(table.FindKey({Variant("bb")}));
  EXPECT_EQ(table.FieldByName("ID")->AsInteger(), 3);

  // From here until Post or Cancel, field assignments go into the key buffer, not into the current
  // record.
  table.SetKey();
  EXPECT_EQ(table.State(), dsSetKey);
  // A key set by hand is searched on every index field.
  table.FieldByName("NAME")->SetAsString("c");
  table.FieldByName("ID")->SetAsInteger(4);
  EXPECT_EQ(RaisedDatabaseError([&] { table.FieldByName("NOPE"); }), "Field 'NOPE' not found");
  // In this state Post only finishes the key; no record is written, and the search waits for
  // GotoKey.
  table.Post();
  EXPECT_EQ(table.State(), dsBrowse);
  EXPECT_TRUE(table.GotoKey());
  EXPECT_EQ(table.FieldByName("ID")->AsInteger(), 4);
  // Cancel gives the key back as it was.
  table.SetKey();
  table.FieldByName("NAME")->SetAsString("a");
  table.Cancel();
  EXPECT_EQ(table.State(), dsBrowse);
  // Moves to ID 2 first, so that arriving at ID 4 proves a search with the restored key (c, 4) and
  // not a cursor that never moved.
  table.First();
  EXPECT_TRUE(table.GotoKey());
  EXPECT_EQ(table.FieldByName("ID")->AsInteger(), 4);

  // The index has two fields, so 0 and 1 are valid and 2 is the first index out of range.
  EXPECT_EQ(RaisedDatabaseError([&] { table.GetIndexField(2); }), "Field index out of range");
  EXPECT_EQ(table.GetIndexField(1)->FieldName(), "ID");
  table.SetIndexFieldNames(u"");
  EXPECT_EQ(RaisedDatabaseError([&] { table.FindKey({Variant(1)}); }), "No index currently active");
}

TEST_F(ZDRTableTest, RangesAndASecondApplyThatDoesNotMove) {
  MakePeople();
  TZDRTable& table = NewTable(u"PEOPLE");
  table.Open();
  Append(table, {{5, "e"}, {1, "a"}, {4, "d"}, {2, "b"}, {3, "c"}});
  table.SetIndexName(u"BY_ID");
  // Start and end are filled in like a search key, each in its own buffer. Nothing is limited
  // until ApplyRange, which then goes to the first record inside, ID 2.
  table.SetRangeStart();
  table.FieldByName("ID")->SetAsInteger(2);
  table.SetRangeEnd();
  table.FieldByName("ID")->SetAsInteger(4);
  table.ApplyRange();
  EXPECT_EQ(table.FieldByName("ID")->AsInteger(), 2);
  // Stepping off the first record makes a move by the second ApplyRange visible: it would show ID
  // 2 again and not 3.
  table.Next();
  EXPECT_EQ(table.FieldByName("ID")->AsInteger(), 3);
  // The same range again: unchanged buffers, no move to the first record.
  table.SetRangeStart();
  table.FieldByName("ID")->SetAsInteger(2);
  table.SetRangeEnd();
  table.FieldByName("ID")->SetAsInteger(4);
  table.ApplyRange();
  EXPECT_EQ(table.FieldByName("ID")->AsInteger(), 3);
  // Both limits belong to the range.
  EXPECT_EQ(Ids(table), (std::vector<Integer>{2, 3, 4}));
  table.CancelRange();
  EXPECT_EQ(Ids(table), (std::vector<Integer>{1, 2, 3, 4, 5}));
}

TEST_F(ZDRTableTest, ADetailFollowsItsMaster) {
  MakePeople(u"CUSTOMERS");
  TZDRTable& orders = NewTable(u"ORDERS");
  orders.FieldDefs().Add("NO", ftInteger);
  orders.FieldDefs().Add("CUST", ftInteger);
  // NO as second index field puts the orders of one customer in number order, so 10 and 11 come
  // out together although 20 was stored between them.
  orders.IndexDefs().Add("BY_CUST", "CUST;NO", {});
  orders.CreateTable();

  TZDRTable& customers = NewTable(u"CUSTOMERS");
  customers.Open();
  Append(customers, {{1, "a"}, {2, "b"}, {3, "c"}});
  orders.Open();
  for (const auto& [no, cust] : std::vector<std::pair<Integer, Integer>>{{10, 1}, {20, 2}, {11, 1}, {21, 2}}) {
    orders.Append();
    orders.FieldByName("NO")->SetAsInteger(no);
    orders.FieldByName("CUST")->SetAsInteger(cust);
    orders.Post();
  }
  orders.Close();

  TDataSource source(nullptr);
  source.SetDataSet(&customers);
  // CUST alone is enough to select BY_CUST, whose first field it is. The master's ID is then
  // matched against that field.
  orders.SetIndexFieldNames(u"CUST");
  orders.SetMasterSource(&source);
  orders.SetMasterFields("ID");
  // A source that points back at the orders table is refused, and the earlier link to the
  // customers stays, as the checks below rely on it.
  EXPECT_EQ(RaisedDatabaseError([&] {
              TDataSource own(nullptr);
              own.SetDataSet(&orders);
              orders.SetMasterSource(&own);
            }),
            "Circular datalinks are not allowed");
  orders.Open();
  auto numbers = [&] {
    std::vector<Integer> result;
    for (orders.First(); !orders.Eof(); orders.Next()) result.push_back(orders.FieldByName("NO")->AsInteger());
    return result;
  };
  customers.First();
  EXPECT_EQ(numbers(), (std::vector<Integer>{10, 11}));
  customers.Next();
  EXPECT_EQ(numbers(), (std::vector<Integer>{20, 21}));
  customers.Next();
  // Customer 3 has no orders yet; the detail is empty, not unfiltered.
  EXPECT_TRUE(numbers().empty());
  // A new detail record takes the master's key.
  orders.Append();
  orders.FieldByName("NO")->SetAsInteger(30);
  // CUST was never assigned here: it comes from the master's current record, ID 3.
  EXPECT_EQ(orders.FieldByName("CUST")->AsInteger(), 3);
  orders.Post();
  EXPECT_EQ(numbers(), (std::vector<Integer>{30}));
  customers.Close();
  // A closed master no longer limits the detail, so all orders show: the four first ones and
  // number 30.
  EXPECT_EQ(numbers().size(), 5u);
  orders.Close();
  // The source is a local of this test and is destroyed before TearDown frees the table, so the
  // link is cut first.
  orders.SetMasterSource(nullptr);
}

}  // namespace
