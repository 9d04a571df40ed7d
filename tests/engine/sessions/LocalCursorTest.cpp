#include "engine/sessions/LocalCursor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "engine/foundations/DataTypes.h"
#include "engine/foundations/MemoryManager.h"
#include "engine/foundations/WideStringList.h"
#include "engine/foundations/ZDRException.h"
#include "engine/sessions/LocalBLOBStream.h"
#include "engine/sessions/LocalSession.h"
#include "engine/sql/ZDRVariant.h"
#include "engine/storage/btree/BTreeIndex.h"
#include "engine/storage/table/TableData.h"
#include "engine/storage/temp/TemporaryDatabaseData.h"
#include "tests/engine/foundations/RaisedZDRError.h"

namespace {

TZDRFieldDef* AddField(TZDRFieldDefs& defs, const char16_t* name, Byte type, Integer size = 0) {
  TZDRFieldDef* f = defs.Add();
  f->Name = name;
  f->SetType(type, size);
  return f;
}

TZDRIndexDef* AddIndex(TZDRIndexDefs& defs, const char16_t* name, const char16_t* field, bool unique = false) {
  TZDRIndexDef* d = defs.Add();
  d->Name = name;
  d->Unique = unique;
  d->SetColumnCount(1);
  d->GetColumn(0).FieldName = field;
  return d;
}

std::unique_ptr<TZDRWideStringList> List(std::initializer_list<const char16_t*> lines) {
  auto list = std::make_unique<TZDRWideStringList>(0, 10, 100);
  for (const char16_t* line : lines) list->Add(line);
  return list;
}

// What the dataset's BLOB stream does after a write.
void MarkModified(TStream* stream) { dynamic_cast<TZDRStream&>(*stream).Modified = true; }

// Cursors on tables of the temporary database (ID Integer, NAME Varchar(10),
// NOTE Memo, with an index on NAME), made as the query layer makes them.
class LocalCursorTest : public ::testing::Test {
protected:
  void SetUp() override {
    // What engine start-up does for the table indexes.
    RegisterBTreeIndexFactory();
    Database = new TZDRTemporaryDatabaseData;
    AddOpenDatabaseData(Database);
    Session.Temporary = true;
    Session.SetConnected(true);
    AddField(Fields, u"ID", aftInteger);
    AddField(Fields, u"NAME", aftVarchar, 10);
    AddField(Fields, u"NOTE", aftMemo);
    AddIndex(Indexes, u"BYNAME", u"NAME");
  }
  void TearDown() override {
    Cursors.clear();
    Session.SetConnected(false);
  }

  // A new table and a cursor open on it, with a record buffer.
  TZDRLocalCursor& NewTable() {
    TZDRLocalCursor& c = NewCursor();
    TZDRTableData* table = Database->CreateTableData(c);
    table->CreateTable(&c, &Fields, &Indexes, &Constraints);
    c.OpenTable(nullptr, nullptr, nullptr);
    c.CurrentRecordBuffer = c.AllocRecordBuffer();
    return c;
  }
  TZDRLocalCursor& NewCursor() {
    Cursors.push_back(std::make_unique<TOwnedCursor>());
    TZDRLocalCursor& c = *Cursors.back();
    c.Session = &Session;
    c.Temporary = true;
    return c;
  }
  static void Append(TZDRLocalCursor& c, Integer id, const char* name) {
    c.InitRecordBuffer(c.CurrentRecordBuffer, true);
    TZDRVariant v;
    v.SetAsInteger(id);
    c.SetFieldValue(v, 0, true);
    v.Clear(dtUnknown);
    v.SetAsString(name);
    c.SetFieldValue(v, 1, true);
    c.PostRecord(true);
    ASSERT_EQ(c.LastResult, 0) << Narrow(c.LastErrorText);
  }
  static Integer IdOf(TZDRLocalCursor& c) {
    TZDRVariant v;
    c.GetFieldValue(v, 0, true);
    return v.GetAsInteger();
  }
  // The ids in the order the cursor walks them, forwards or backwards.
  static std::vector<Integer> Walk(TZDRLocalCursor& c, bool forward = true) {
    std::vector<Integer> ids;
    forward ? c.SetToBegin() : c.SetToEnd();
    while (c.GetRecord(forward ? grmNext : grmPrior) == grOK) ids.push_back(IdOf(c));
    return ids;
  }
  static std::string Narrow(const WideString& s) { return std::string(s.begin(), s.end()); }

  // A cursor that frees its record buffer when it goes.
  class TOwnedCursor : public TZDRLocalCursor {
  public:
    ~TOwnedCursor() override {
      try {
        CloseTable();
      } catch (...) {
      }
      FreeRecordBuffer(CurrentRecordBuffer);
    }
  };

  TZDRMemoryManagerReference Reference;
  TZDRTemporaryDatabaseData* Database = nullptr;  // frees itself
  TZDRLocalSession Session;
  TZDRFieldDefs Fields;
  TZDRIndexDefs Indexes;
  TZDRConstraintDefs Constraints;
  std::vector<std::unique_ptr<TOwnedCursor>> Cursors;
};

TEST_F(LocalCursorTest, OpeningNeedsAConnectedSessionAndAnExistingTable) {
  TZDRLocalCursor& c = NewCursor();
  c.TableName = u"MISSING";
  EXPECT_EQ(RaisedZDRError([&] { c.OpenTable(nullptr, nullptr, nullptr); }, 20161),
            "Table not found, table name = MISSING - Native error: 20161");
  EXPECT_FALSE(c.DefinitionsLoaded);
  TZDRLocalSession idle;
  c.Session = &idle;
  RaisedZDRError([&] { c.OpenTable(nullptr, nullptr, nullptr); }, 20162);
}

TEST_F(LocalCursorTest, OpenCopiesTheDefinitionsAndSizesTheRecordBuffer) {
  TZDRLocalCursor& c = NewTable();
  ASSERT_TRUE(c.DefinitionsLoaded);
  EXPECT_TRUE(c.Bof);
  EXPECT_FALSE(c.Eof);
  EXPECT_FALSE(c.Attached);
  ASSERT_EQ(c.FieldDefs->Count(), 3);
  ASSERT_EQ(c.ProjectionDefs->Count(), 3);
  for (Integer i = 0; i < 3; ++i) EXPECT_EQ(c.ProjectionDefs->GetFieldDef(i)->SourceFieldNo, i);
  EXPECT_EQ(c.IndexDefs->Count(), 1);
  const TZDRFieldDef& last = *c.FieldDefs->GetFieldDef(2);
  EXPECT_EQ(c.FirstFieldOffset, 1);
  EXPECT_EQ(c.DataEnd, last.BufferOffset + last.BufferSize);
  EXPECT_EQ(c.RecordIdBufferSize, c.DataEnd + 6);
  EXPECT_EQ(c.RecordBufferSize, c.DataEnd + 7);
  EXPECT_TRUE(c.IsTemporaryTable());
  EXPECT_FALSE(c.IsInMemoryTable());
  // Open again with other definitions: nothing happens.
  TZDRFieldDefs other;
  AddField(other, u"X", aftInteger);
  c.OpenTable(&other, nullptr, nullptr);
  EXPECT_EQ(c.FieldDefs->Count(), 3);
}

TEST_F(LocalCursorTest, RecordsAreAddedAndWalkedBothWays) {
  TZDRLocalCursor& c = NewTable();
  Append(c, 1, "carol");
  EXPECT_EQ(c.CurrentRecordBuffer[c.DataEnd + 6], 3);  // just added
  Append(c, 2, "alice");
  Append(c, 3, "bob");
  EXPECT_EQ(c.GetRecordCount(), 3);
  EXPECT_EQ(Walk(c), (std::vector<Integer>{1, 2, 3}));
  EXPECT_EQ(c.CurrentRecordBuffer[c.DataEnd + 6], 0);  // read
  EXPECT_EQ(Walk(c, false), (std::vector<Integer>{3, 2, 1}));
  c.SetIndexName(u"BYNAME");
  EXPECT_NE(c.IndexID, -1);
  EXPECT_EQ(Walk(c), (std::vector<Integer>{2, 3, 1}));
  c.SetRecNo(2);
  EXPECT_EQ(c.GetRecord(grmCurrent), grOK);
  EXPECT_EQ(IdOf(c), 3);
  EXPECT_EQ(c.GetRecNo(), 2);
  EXPECT_TRUE(c.IsCurrentRecordValid());
}

TEST_F(LocalCursorTest, FindKeyAndRangesOnTheCurrentIndex) {
  TZDRLocalCursor& c = NewTable();
  for (const auto& [id, name] : std::vector<std::pair<Integer, const char*>>{{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}})
    Append(c, id, name);
  c.SetIndexName(u"BYNAME");
  Byte* key = c.AllocRecordBuffer();
  auto setKey = [&](Byte* buffer, const char* name) {
    c.InitRecordBuffer(buffer, false);
    TZDRVariant v;
    v.SetAsString(name);
    c.SetFieldValue(v, 1, true, buffer);
  };
  setKey(key, "c");
  c.SearchKey = key;
  c.SearchKeyInfo.FieldCount = 1;
  ASSERT_TRUE(c.FindKey(1));
  EXPECT_FALSE(c.Bof);
  EXPECT_EQ(c.GetRecord(grmCurrent), grOK);
  EXPECT_EQ(IdOf(c), 3);
  // Nothing found: the cursor stays where it was.
  setKey(key, "x");
  const TZDRRecordID before = c.CurrentRecordID;
  EXPECT_FALSE(c.FindKey(1));
  EXPECT_EQ(c.CurrentRecordID, before);

  Byte* low = c.AllocRecordBuffer();
  Byte* high = c.AllocRecordBuffer();
  setKey(low, "b");
  setKey(high, "c");
  TZDRKeyInfo info;
  info.FieldCount = 1;
  c.SetRange(low, high, info, info, false, false);
  EXPECT_EQ(Walk(c), (std::vector<Integer>{2, 3}));
  c.SetRange(low, high, info, info, true, false);
  EXPECT_EQ(Walk(c), (std::vector<Integer>{3}));
  c.CancelRange();
  EXPECT_EQ(Walk(c).size(), 4u);
  c.FreeRecordBuffer(low);
  c.FreeRecordBuffer(high);
  c.SearchKey = nullptr;
  c.FreeRecordBuffer(key);
}

TEST_F(LocalCursorTest, TemporaryTablesRefuseEditsDeletesAndCancels) {
  TZDRLocalCursor& c = NewTable();
  Append(c, 1, "a");
  struct TCase {
    std::function<void()> Action;
    Integer Result;
  };
  for (const TCase& t : std::vector<TCase>{{[&] { c.EditRecord(); }, -9},
                                           {[&] { c.DeleteRecord(); }, -10},
                                           {[&] { c.CancelRecord(false); }, -11}}) {
    c.LastResult = 0;
    t.Action();
    EXPECT_EQ(c.LastResult, t.Result);
  }
  EXPECT_EQ(c.GetRecordCount(), 1);
}

TEST_F(LocalCursorTest, ProjectionShowsChosenFieldsUnderTheirNames) {
  TZDRLocalCursor& c = NewTable();
  Append(c, 7, "seven");
  const auto names = List({u"NAME", u"ID"});
  const auto shown = List({u"", u"X"});
  const auto one = List({u"ID"});
  const auto none = List({});
  const auto missing = List({u"NOPE"});
  const auto blank = List({u""});
  EXPECT_EQ(RaisedZDRError([&] { c.SetProjection(names.get(), one.get()); }, 10321),
            "Error - different lists length. L1 = 2, L2 = 1 - Native error: 10321");
  EXPECT_EQ(RaisedZDRError([&] { c.SetProjection(none.get(), none.get()); }, 10322),
            "No fields were specified while setting projection - Native error: 10322");
  EXPECT_EQ(RaisedZDRError([&] { c.SetProjection(missing.get(), blank.get()); }, 10323),
            "Cannot find field NOPE - Native error: 10323");
  c.SetProjection(names.get(), shown.get());
  ASSERT_EQ(c.ProjectionDefs->Count(), 2);
  EXPECT_EQ(c.ProjectionDefs->GetFieldDef(0)->Name, u"NAME");
  EXPECT_EQ(c.ProjectionDefs->GetFieldDef(1)->Name, u"X");
  EXPECT_EQ(c.ProjectionDefs->GetFieldDef(0)->SourceFieldNo, 1);
  EXPECT_EQ(c.ProjectionDefs->GetFieldDef(1)->SourceFieldNo, 0);
  TZDRVariant v;
  c.GetFieldValue(v, 1, false);
  EXPECT_EQ(v.GetAsInteger(), 7);
  c.GetFieldValue(v, 0, false);
  EXPECT_EQ(v.GetAsString(), "seven");
}

TEST_F(LocalCursorTest, BLOBStreamsOfAField) {
  TZDRLocalCursor& c = NewTable();
  c.InitRecordBuffer(c.CurrentRecordBuffer, true);
  EXPECT_EQ(RaisedZDRError([&] { c.OpenBLOB(0, 3, 0); }, 10110),
            "Invalid field number - FieldNo = 3, FieldCount = 3 - Native error: 10110");
  RaisedZDRError([&] { c.CloseBLOB(-1); }, 10118);

  TStream* write = c.OpenBLOB(0, 2, 0);
  ASSERT_NE(write, nullptr);
  EXPECT_EQ(RaisedZDRError([&] { c.OpenBLOB(0, 2, 2); }, 10115),
            "BLOB field already opened. FieldNo = 2, FieldName = NOTE - Native error: 10115");
  TStream* read = c.OpenBLOB(0, 2, 1);  // a reader beside the writer is allowed
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(RaisedZDRError([&] { read->Write("x", 1); }, 10115),
            "Cannot write to read only stream - Native error: 10115");
  write->Write("first", 5);
  MarkModified(write);
  c.CloseBLOB(2);  // stores the writer, frees both
  EXPECT_TRUE(c.OpenBLOBs.empty());

  TZDRVariant v;
  c.GetFieldValue(v, 2, true);
  EXPECT_EQ(std::string(static_cast<const char*>(v.Data()), 5), "first");

  // Read and write starts with the content; a stream dropped by CloseBLOBs
  // leaves the field as it was.
  TStream* both = c.OpenBLOB(0, 2, 2);
  EXPECT_EQ(both->Size(), 5);
  both->SetPosition(0);
  both->Write("other", 5);
  MarkModified(both);
  c.CloseBLOBs(false);
  c.GetFieldValue(v, 2, true);
  EXPECT_EQ(std::string(static_cast<const char*>(v.Data()), 5), "first");
  // A write-only stream starts empty.
  TStream* fresh = c.OpenBLOB(0, 2, 0);
  EXPECT_EQ(fresh->Size(), 0);
  c.CloseBLOBs(true);
  EXPECT_TRUE(c.OpenBLOBs.empty());
}

TEST_F(LocalCursorTest, APostStoresBLOBWritesThatWereNotClosed) {
  TZDRLocalCursor& c = NewTable();
  c.InitRecordBuffer(c.CurrentRecordBuffer, true);
  TZDRVariant v;
  v.SetAsInteger(1);
  c.SetFieldValue(v, 0, true);
  TStream* note = c.OpenBLOB(1, 2, 0);
  note->Write("kept", 4);
  MarkModified(note);
  c.PostRecord(true);
  ASSERT_EQ(c.LastResult, 0) << Narrow(c.LastErrorText);
  EXPECT_TRUE(c.OpenBLOBs.empty());
  c.SetToBegin();
  ASSERT_EQ(c.GetRecord(grmNext), grOK);
  c.GetFieldValue(v, 2, true);
  ASSERT_EQ(v.DataSize(), 5);
  EXPECT_EQ(std::string(static_cast<const char*>(v.Data()), 4), "kept");
}

TEST_F(LocalCursorTest, IndexesAreAddedAndDeletedByName) {
  TZDRLocalCursor& c = NewTable();
  Append(c, 2, "b");
  Append(c, 1, "a");
  TZDRIndexDef byName;
  byName.Name = u"byname";
  EXPECT_EQ(RaisedZDRError([&] { c.AddIndex(&byName); }, 20022),
            "Cannot create index 'byname'. Index already exists - Native error: 20022");
  TZDRIndexDef byId;
  byId.Name = u"BYID";
  byId.SetColumnCount(1);
  byId.GetColumn(0).FieldName = u"ID";
  c.AddIndex(&byId);
  ASSERT_EQ(c.IndexDefs->Count(), 2);
  c.SetIndexName(u"BYID");
  EXPECT_EQ(Walk(c), (std::vector<Integer>{1, 2}));
  EXPECT_EQ(RaisedZDRError([&] { c.DeleteIndex(u"NONE"); }, 20021),
            "Cannot delete index 'NONE'. Index not found - Native error: 20021");
}

TEST_F(LocalCursorTest, AttachedCursorsLeaveTheTableDataAlone) {
  TZDRLocalCursor& owner = NewTable();
  Append(owner, 1, "a");
  TZDRLocalCursor& c = NewCursor();
  c.AttachTableData(*owner.TableData);
  EXPECT_TRUE(c.Attached);
  EXPECT_TRUE(c.DefinitionsLoaded);
  EXPECT_EQ(c.FieldDefs->Count(), 3);
  EXPECT_EQ(owner.TableData->CursorCount(), 1);  // not registered
  c.CurrentRecordBuffer = c.AllocRecordBuffer();
  EXPECT_EQ(Walk(c), (std::vector<Integer>{1}));
  c.CloseTable();
  EXPECT_FALSE(c.DefinitionsLoaded);
  EXPECT_EQ(owner.TableData->CursorCount(), 1);
  EXPECT_EQ(Walk(owner), (std::vector<Integer>{1}));
}

TEST_F(LocalCursorTest, ClosingTheLastCursorDropsATemporaryTable) {
  TZDRLocalCursor& c = NewTable();
  const WideString name = c.TableName;
  EXPECT_NE(Database->FindTableDataByName(name), nullptr);
  c.CloseTable();
  EXPECT_FALSE(c.DefinitionsLoaded);
  EXPECT_EQ(c.TableData, nullptr);
  EXPECT_EQ(Database->FindTableDataByName(name), nullptr);
}

}  // namespace
