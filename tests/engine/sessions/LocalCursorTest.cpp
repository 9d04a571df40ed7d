/*
 * Runs a local table cursor through Google Test against three kinds of storage: a temporary
 * database, a shared memory database and a disk file. A fixture for each kind connects a session
 * and owns the cursors that tests ask for. Records travel through the cursor's record buffer: a
 * test fills the buffer and posts it, or moves the cursor and reads fields back out. Refused
 * record writes show up in LastResult and LastErrorText, while failures of opening, projection,
 * index and constraint calls are raised as errors with a native number. Teardown closes cursors
 * before their sessions, since a cursor works through its session until it is closed.
 */
#include "engine/sessions/LocalCursor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/foundations/DataTypes.h"
#include "engine/foundations/MemoryManager.h"
#include "engine/foundations/WideStringList.h"
#include "engine/foundations/ZDRException.h"
#include "engine/storage/table/LocalBLOBStream.h"
#include "engine/sessions/LocalSession.h"
#include "engine/schema/MetaDefs.h"
#include "engine/values/ZDRVariant.h"
#include "engine/storage/btree/BTreeIndex.h"
#include "engine/storage/table/IndexManager.h"
#include "engine/storage/table/TableData.h"
#include "engine/storage/temp/TemporaryDatabaseData.h"
#include "platform/rtl/Streams.h"
#include "tests/engine/storage/table/FakeExpressions.h"
#include "tests/engine/foundations/RaisedZDRError.h"
#include "tests/engine/storage/disk/DiskTestSupport.h"

namespace {

// The definition comes from the list's own Add, and callers here neither keep nor free the
// returned pointer. Types without a length leave size at 0.
TZDRFieldDef* AddField(TZDRFieldDefs& defs, const char16_t* name, Byte type, Integer size = 0) {
  TZDRFieldDef* f = defs.Add();
  f->Name = name;
  f->SetType(type, size);
  return f;
}

// Builds a one-column index. The result is returned so that a caller can still set Primary on it
// or pass it to MakeKeyConstraint.
TZDRIndexDef* AddIndex(TZDRIndexDefs& defs, const char16_t* name, const char16_t* field, bool unique = false) {
  TZDRIndexDef* d = defs.Add();
  d->Name = name;
  d->Unique = unique;
  d->SetColumnCount(1);
  d->GetColumn(0).FieldName = field;
  return d;
}

// Line order matters, because SetProjection pairs two such lists by position.
std::unique_ptr<TZDRWideStringList> List(std::initializer_list<const char16_t*> lines) {
  auto list = std::make_unique<TZDRWideStringList>(0, 10, 100);
  for (const char16_t* line : lines) list->Add(line);
  return list;
}

// A cursor that frees its record buffer when it goes.
class TLocalOwnedCursor : public TZDRLocalCursor {
public:
  // A destructor must not let an exception out, or the program terminates, so errors from closing
  // are swallowed. The buffer is freed after that, whether or not the close succeeded. Tests also
  // leave cursors here that are already closed or never got a buffer.
  ~TLocalOwnedCursor() override {
    try {
      CloseTable();
    } catch (...) {
    }
    FreeRecordBuffer(CurrentRecordBuffer);
  }
};

// What the dataset's BLOB stream does after a write.
void MarkModified(TStream* stream) { dynamic_cast<TZDRStream&>(*stream).Modified = true; }

// Cursors on tables of the temporary database (ID Integer, NAME Varchar(10),
// NOTE Memo, with an index on NAME), made as the query layer makes them.
class LocalCursorTest : public ::testing::Test {
protected:
  void SetUp() override {
    // What engine start-up does for the table indexes.
    RegisterBTreeIndexFactory();
    // Registered among the open databases before the session connects, and deleted by hand in
    // TearDown.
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
    // The cursors go first, because their destructors still call CloseTable, which needs the
    // session and the database to be there.
    Cursors.clear();
    Session.SetConnected(false);
    // The temporary database outlives its sessions until the engine ends.
    delete Database;
  }

  // A new table and a cursor open on it, with a record buffer.
  TZDRLocalCursor& NewTable() {
    // The table is created through the same cursor before the open, so OpenTable can do without
    // definitions. The buffer comes last, because its size is known only once the definitions are
    // loaded.
    TZDRLocalCursor& c = NewCursor();
    TZDRTableData* table = Database->CreateTableData(c);
    table->CreateTable(&c, &Fields, &Indexes, &Constraints);
    c.OpenTable(nullptr, nullptr, nullptr);
    c.CurrentRecordBuffer = c.AllocRecordBuffer();
    return c;
  }
  TZDRLocalCursor& NewCursor() {
    // The vector holds pointers, so a reference handed out earlier stays valid when a later
    // push_back moves the vector's storage.
    Cursors.push_back(std::make_unique<TLocalOwnedCursor>());
    TZDRLocalCursor& c = *Cursors.back();
    c.Session = &Session;
    c.Temporary = true;
    return c;
  }
  static void Append(TZDRLocalCursor& c, Integer id, const char* name) {
    // The buffer is reset first so that nothing of the previous record is left in it. NOTE is not
    // set here.
    c.InitRecordBuffer(c.CurrentRecordBuffer, true);
    TZDRVariant v;
    v.SetAsInteger(id);
    c.SetFieldValue(v, 0, true);
    v.Clear(dtUnknown);
    v.SetAsString(name);
    c.SetFieldValue(v, 1, true);
    c.PostRecord(true);
    // A failed ASSERT returns from this helper only; the calling test carries on.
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
    // The start positions lie outside the records: the first grmNext after SetToBegin yields the
    // first record, and the first grmPrior after SetToEnd yields the last. Any result other than
    // grOK ends the walk, so an error shows up as a list that is too short.
    forward ? c.SetToBegin() : c.SetToEnd();
    while (c.GetRecord(forward ? grmNext : grmPrior) == ZDRGetResult::grOK) ids.push_back(IdOf(c));
    return ids;
  }
  // Cuts each wide character down to one char, which is right for ASCII text such as the messages
  // and names used here.
  static std::string Narrow(const WideString& s) { return std::string(s.begin(), s.end()); }


  // Declared first and so destroyed last, after the session and the definitions below it.
  TZDRMemoryManagerReference Reference;
  TZDRTemporaryDatabaseData* Database = nullptr;
  TZDRLocalSession Session;
  TZDRFieldDefs Fields;
  TZDRIndexDefs Indexes;
  TZDRConstraintDefs Constraints;
  std::vector<std::unique_ptr<TLocalOwnedCursor>> Cursors;
};

TEST_F(LocalCursorTest, OpeningNeedsAConnectedSessionAndAnExistingTable) {
  TZDRLocalCursor& c = NewCursor();
  c.TableName = u"MISSING";
  EXPECT_EQ(RaisedZDRError([&] { c.OpenTable(nullptr, nullptr, nullptr); }, 20161),
            "Table not found, table name = MISSING - Native error: 20161");
  // A failed open leaves the cursor without definitions.
  EXPECT_FALSE(c.DefinitionsLoaded);
  // This session is never connected, which is refused with a number of its own, 20162, where the
  // missing table gave 20161.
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
  // Until a projection is set, the projected fields map one to one onto the table's fields.
  for (Integer i = 0; i < 3; ++i) EXPECT_EQ(c.ProjectionDefs->GetFieldDef(i)->SourceFieldNo, i);
  EXPECT_EQ(c.IndexDefs->Count(), 1);
  const TZDRFieldDef& last = *c.FieldDefs->GetFieldDef(2);
  EXPECT_EQ(c.FirstFieldOffset, 1);
  EXPECT_EQ(c.DataEnd, last.BufferOffset + last.BufferSize);
  // The buffer holds the field data up to DataEnd, then six more bytes, then one state byte at
  // DataEnd + 6, which makes DataEnd + 7 in all. Other tests read that last byte directly, so they
  // depend on this layout.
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
  // The ids follow the order of insertion while the names do not, so a walk by index gives 2, 3, 1
  // and cannot be mistaken for the natural order.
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
  // Record numbers count from 1 in the order of the current index: alice is 1, bob is 2, carol is
  // 3. Number 2 is therefore bob, whose id is 3.
  c.SetRecNo(2);
  EXPECT_EQ(c.GetRecord(grmCurrent), ZDRGetResult::grOK);
  EXPECT_EQ(IdOf(c), 3);
  EXPECT_EQ(c.GetRecNo(), 2);
  EXPECT_TRUE(c.IsCurrentRecordValid());
}

TEST_F(LocalCursorTest, FindKeyAndRangesOnTheCurrentIndex) {
  TZDRLocalCursor& c = NewTable();
  for (const auto& [id, name] : std::vector<std::pair<Integer, const char*>>{{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}})
    Append(c, id, name);
  c.SetIndexName(u"BYNAME");
  // Key buffers have the same layout as record buffers. This test allocates them itself and has to
  // give them back through FreeRecordBuffer.
  Byte* key = c.AllocRecordBuffer();
  // Writes the key into the given buffer, not the current one, by passing it as the last argument
  // of SetFieldValue. The reset first clears the key of an earlier search.
  auto setKey = [&](Byte* buffer, const char* name) {
    c.InitRecordBuffer(buffer, false);
    TZDRVariant v;
    v.SetAsString(name);
    c.SetFieldValue(v, 1, true, buffer);
  };
  setKey(key, "c");
  // SearchKey points at this buffer, so refilling the buffer later is enough to change what the
  // next FindKey looks for.
  c.SearchKey = key;
  c.SearchKeyInfo.FieldCount = 1;
  ASSERT_TRUE(c.FindKey(1));
  EXPECT_FALSE(c.Bof);
  // FindKey positions the cursor; the record is then fetched into the buffer that IdOf reads.
  EXPECT_EQ(c.GetRecord(grmCurrent), ZDRGetResult::grOK);
  EXPECT_EQ(IdOf(c), 3);
  // Nothing found: the cursor stays where it was.
  setKey(key, "x");
  // Kept as a value, to be compared with the position after the failed search.
  const TZDRRecordID before = c.CurrentRecordID;
  EXPECT_FALSE(c.FindKey(1));
  EXPECT_EQ(c.CurrentRecordID, before);

  Byte* low = c.AllocRecordBuffer();
  Byte* high = c.AllocRecordBuffer();
  setKey(low, "b");
  setKey(high, "c");
  TZDRKeyInfo info;
  info.FieldCount = 1;
  // With both flags false the bounds belong to the range, so "b" to "c" gives ids 2 and 3. Setting
  // the first flag, as the next call does, shuts out the low bound and leaves id 3 alone.
  c.SetRange(low, high, info, info, false, false);
  EXPECT_EQ(Walk(c), (std::vector<Integer>{2, 3}));
  c.SetRange(low, high, info, info, true, false);
  EXPECT_EQ(Walk(c), (std::vector<Integer>{3}));
  c.CancelRange();
  EXPECT_EQ(Walk(c).size(), 4u);
  c.FreeRecordBuffer(low);
  c.FreeRecordBuffer(high);
  // The cursor lives on until TearDown, so its pointer is cleared before the buffer it refers to
  // is freed.
  c.SearchKey = nullptr;
  c.FreeRecordBuffer(key);
}

TEST_F(LocalCursorTest, AFailedAppendLeavesItsTextAndTheStateByte) {
  TZDRLocalCursor& c = NewTable();
  // Without index objects the storage cannot take the record.
  TZDRIndexFactory factory = std::exchange(DefaultIndexFactory(), TZDRIndexFactory());
  c.InitRecordBuffer(c.CurrentRecordBuffer, true);
  c.PostRecord(true);
  DefaultIndexFactory() = factory;
  EXPECT_EQ(c.LastResult, -1);
  // The first line names the operation and the table, with flags written as 0 and -1 for false and
  // true. The cause follows after the line break.
  EXPECT_EQ(Narrow(c.LastErrorText), "Error adding record, table name = " + Narrow(c.TableName) +
                                         ", InMemory = 0, Temporary = -1\r\nno index factory for the table's indexes");
  // The state byte says "added" even though the post failed, so it does not tell whether a record
  // was stored; LastResult does.
  EXPECT_EQ(c.CurrentRecordBuffer[c.DataEnd + 6], 3);
  EXPECT_EQ(c.GetRecordCount(), 0);
}

TEST_F(LocalCursorTest, TemporaryTablesRefuseEditsDeletesAndCancels) {
  TZDRLocalCursor& c = NewTable();
  Append(c, 1, "a");
  struct TCase {
    std::function<void()> Action;
    Integer Result;
  };
  // Each refused operation has its own code, so a caller can tell them apart without reading the
  // text.
  for (const TCase& t : std::vector<TCase>{{[&] { c.EditRecord(); }, -9},
                                           {[&] { c.DeleteRecord(); }, -10},
                                           {[&] { c.CancelRecord(false); }, -11}}) {
    // Reset before each action, so that a code left by the previous case cannot pass for this one.
    c.LastResult = 0;
    t.Action();
    EXPECT_EQ(c.LastResult, t.Result);
  }
  EXPECT_EQ(c.GetRecordCount(), 1);
}

TEST_F(LocalCursorTest, ProjectionShowsChosenFieldsUnderTheirNames) {
  TZDRLocalCursor& c = NewTable();
  Append(c, 7, "seven");
  // The order is the reverse of the table's, so projected and source field numbers differ for both
  // fields.
  const auto names = List({u"NAME", u"ID"});
  // A blank entry keeps the field's own name, so NAME stays NAME while ID is shown as X.
  const auto shown = List({u"", u"X"});
  const auto one = List({u"ID"});
  const auto none = List({});
  const auto missing = List({u"NOPE"});
  const auto blank = List({u""});
  EXPECT_EQ(RaisedZDRError([&] { c.SetProjection(names.get(), one.get()); }, 10321),
            "Error - different lists length. L1 = 2, L2 = 1 - Native error: 10321");
  // Two empty lists have equal lengths, so they pass the length check and reach the check for no
  // fields at all.
  EXPECT_EQ(RaisedZDRError([&] { c.SetProjection(none.get(), none.get()); }, 10322),
            "No fields were specified while setting projection - Native error: 10322");
  // One entry on each side gets past both earlier checks, which leaves the unknown field name as
  // the cause.
  EXPECT_EQ(RaisedZDRError([&] { c.SetProjection(missing.get(), blank.get()); }, 10323),
            "Cannot find field NOPE - Native error: 10323");
  c.SetProjection(names.get(), shown.get());
  ASSERT_EQ(c.ProjectionDefs->Count(), 2);
  EXPECT_EQ(c.ProjectionDefs->GetFieldDef(0)->Name, u"NAME");
  EXPECT_EQ(c.ProjectionDefs->GetFieldDef(1)->Name, u"X");
  EXPECT_EQ(c.ProjectionDefs->GetFieldDef(0)->SourceFieldNo, 1);
  EXPECT_EQ(c.ProjectionDefs->GetFieldDef(1)->SourceFieldNo, 0);
  TZDRVariant v;
  // With false as the last argument the number counts within the projection: 1 is X, which maps to
  // source field 0, so the id 7 comes back.
  c.GetFieldValue(v, 1, false);
  EXPECT_EQ(v.GetAsInteger(), 7);
  c.GetFieldValue(v, 0, false);
  EXPECT_EQ(v.GetAsString(), "seven");
}

TEST_F(LocalCursorTest, BLOBStreamsOfAField) {
  TZDRLocalCursor& c = NewTable();
  c.InitRecordBuffer(c.CurrentRecordBuffer, true);
  // Valid numbers run from 0 to the field count less one, so 3 is already out of range for three
  // fields.
  EXPECT_EQ(RaisedZDRError([&] { c.OpenBLOB(0, 3, 0); }, 10110),
            "Invalid field number - FieldNo = 3, FieldCount = 3 - Native error: 10110");
  RaisedZDRError([&] { c.CloseBLOB(-1); }, 10118);

  // The last argument is the mode: 0 writes and starts empty, 1 reads, and 2 does both and starts
  // with the stored content.
  TStream* write = c.OpenBLOB(0, 2, 0);
  ASSERT_NE(write, nullptr);
  // A field takes one writing stream at a time. Mode 2 can write too, so it is refused while the
  // first writer is open.
  EXPECT_EQ(RaisedZDRError([&] { c.OpenBLOB(0, 2, 2); }, 10115),
            "BLOB field already opened. FieldNo = 2, FieldName = NOTE - Native error: 10115");
  TStream* read = c.OpenBLOB(0, 2, 1);  // a reader beside the writer is allowed
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(RaisedZDRError([&] { read->Write("x", 1); }, 10115),
            "Cannot write to read only stream - Native error: 10115");
  write->Write("first", 5);
  MarkModified(write);
  // The argument is the field number, so a single call closes both streams of NOTE. Neither
  // pointer may be used afterwards.
  c.CloseBLOB(2);  // stores the writer, frees both
  EXPECT_TRUE(c.OpenBLOBs.empty());

  TZDRVariant v;
  // The text can be read back from the record buffer although no record has been posted yet.
  c.GetFieldValue(v, 2, true);
  EXPECT_EQ(std::string(static_cast<const char*>(v.Data()), 5), "first");

  // Read and write starts with the content; a stream dropped by CloseBLOBs
  // leaves the field as it was.
  TStream* both = c.OpenBLOB(0, 2, 2);
  EXPECT_EQ(both->Size(), 5);
  // Writing from position 0 replaces the five bytes of "first" with five others. Had the content
  // been stored, the next read would show "other".
  both->SetPosition(0);
  both->Write("other", 5);
  MarkModified(both);
  c.CloseBLOBs(false);
  c.GetFieldValue(v, 2, true);
  EXPECT_EQ(std::string(static_cast<const char*>(v.Data()), 5), "first");
  // A write-only stream starts empty.
  TStream* fresh = c.OpenBLOB(0, 2, 0);
  EXPECT_EQ(fresh->Size(), 0);
  // Nothing was written to this stream, so the check covers just that no stream stays open.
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
  // The stream is deliberately left open. The post has to store its content with the record and
  // close it, which the empty OpenBLOBs confirms.
  c.PostRecord(true);
  ASSERT_EQ(c.LastResult, 0) << Narrow(c.LastErrorText);
  EXPECT_TRUE(c.OpenBLOBs.empty());
  c.SetToBegin();
  ASSERT_EQ(c.GetRecord(grmNext), ZDRGetResult::grOK);
  c.GetFieldValue(v, 2, true);
  // The value's size is one more than the text, 5 for the four letters of "kept", so the
  // comparison passes the length itself and leaves the last byte out.
  ASSERT_EQ(v.DataSize(), 5);
  EXPECT_EQ(std::string(static_cast<const char*>(v.Data()), 4), "kept");
}

TEST_F(LocalCursorTest, IndexesAreAddedAndDeletedByName) {
  TZDRLocalCursor& c = NewTable();
  Append(c, 2, "b");
  Append(c, 1, "a");
  TZDRIndexDef byName;
  // Index names are compared without regard to case, so "byname" collides with BYNAME. No column
  // is set, as the name alone is enough for the refusal.
  byName.Name = u"byname";
  EXPECT_EQ(RaisedZDRError([&] { c.AddIndex(&byName); }, 20022),
            "Cannot create index 'byname'. Index already exists - Native error: 20022");
  TZDRIndexDef byId;
  byId.Name = u"BYID";
  byId.SetColumnCount(1);
  byId.GetColumn(0).FieldName = u"ID";
  // The index is added to a table that already has records, entered as 2 and then 1. The walk in
  // the order 1, 2 proves that they were taken into it.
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
  // Attaching borrows the table data of an open cursor without going through OpenTable, and the
  // definitions are loaded as part of it.
  c.AttachTableData(*owner.TableData);
  EXPECT_TRUE(c.Attached);
  EXPECT_TRUE(c.DefinitionsLoaded);
  EXPECT_EQ(c.FieldDefs->Count(), 3);
  EXPECT_EQ(owner.TableData->CursorCount(), 1);  // not registered
  c.CurrentRecordBuffer = c.AllocRecordBuffer();
  EXPECT_EQ(Walk(c), (std::vector<Integer>{1}));
  // Closing an attached cursor just lets go of the table. The cursor count stays at 1, so the
  // owner can still walk its record.
  c.CloseTable();
  EXPECT_FALSE(c.DefinitionsLoaded);
  EXPECT_EQ(owner.TableData->CursorCount(), 1);
  EXPECT_EQ(Walk(owner), (std::vector<Integer>{1}));
}

TEST_F(LocalCursorTest, ClosingTheLastCursorDropsATemporaryTable) {
  TZDRLocalCursor& c = NewTable();
  const WideString name = c.TableName;
  EXPECT_NE(Database->FindTableDataByName(name), nullptr);
  // This was the one registered cursor, so the temporary table is removed from the database with
  // it. A table in the memory database, by contrast, outlives its cursors.
  c.CloseTable();
  EXPECT_FALSE(c.DefinitionsLoaded);
  EXPECT_EQ(c.TableData, nullptr);
  EXPECT_EQ(Database->FindTableDataByName(name), nullptr);
}

// The SQL layer's stand-in: filter texts "FIELD > N" (or "<", "=") and
// locate conditions of one field and one text value.
class TCursorExpressionServices : public fake_expressions::TFakeExpressionServices {
public:
  // Expects one space on each side of the operator. In "ID > 0" the space is at 2, the operator at
  // 3 and the number starts at 5. An operator other than ">" or "<" is taken as "=".
  TZDROwned<TZDRExpression> ParseFilterCondition(TZDRCursor& Cursor, const WideString& Text, bool, bool) override {
    const std::string text(Text.begin(), Text.end());
    const size_t space = text.find(' ');
    const WideString field(Text.begin(), Text.begin() + static_cast<std::ptrdiff_t>(space));
    const char op = text[space + 1];
    const Int64 value = std::stoll(text.substr(space + 3));
    const fake_expressions::TFakeKind kind =
        op == '>' ? fake_expressions::fkGreater : op == '<' ? fake_expressions::fkLess : fake_expressions::fkEqual;
    return Make(*Cursor.FieldDefs, {{field, kind, value}});
  }
  // Takes FieldNames as a single name and looks at the first value alone, so it cannot serve a
  // locate on several fields.
  TZDROwned<TZDRExpression> BuildLocateCondition(TZDRCursor& Cursor, const WideString& FieldNames,
                                                 const TZDRVariantArray& Values, bool, bool) override {
    return Make(*Cursor.FieldDefs, {{FieldNames, fake_expressions::fkEqual, Values.at(0)->GetAsString()}});
  }
};

// Cursors on tables of a memory database NOTES, opened with definitions:
// ID AutoInc, NAME Varchar(10) with a unique index on NAME.
class MemoryCursorTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterBTreeIndexFactory();
    Session = NewSession();
    AddField(Fields, u"ID", aftAutoInc);
    AddField(Fields, u"NAME", aftVarchar, 10);
    // The unique index is also entered as a key constraint in the constraint definitions.
    MakeKeyConstraint(*AddIndex(Indexes, u"BYNAME", u"NAME", true), Constraints);
  }
  void TearDown() override {
    Cursors.clear();
    Sessions.clear();
    // Memory databases outlive their sessions until the engine ends.
    for (TZDRDatabaseData* data : GetOpenDatabaseDatas())
      if (data->InMemory) delete data;
    // Deleting a database takes it off the list of open ones. One left behind would be found by
    // the next test.
    EXPECT_TRUE(GetOpenDatabaseDatas().empty());
  }

  TZDRLocalSession* NewSession() {
    Sessions.push_back(std::make_unique<TZDRLocalSession>());
    TZDRLocalSession& s = *Sessions.back();
    s.InMemory = true;
    // The name is the same for all sessions made here, so they share one memory database.
    s.DatabaseName = "NOTES";
    s.DatabaseFileName = "NOTES";
    // A single try without a delay makes a lock conflict fail at once instead of holding up the
    // test.
    s.LockRetryCount = 1;
    s.LockDelay = 0;
    s.SetConnected(true);
    return &s;
  }
  // Null arguments stand for the fixture's own session and fields. Definitions are always passed,
  // so a missing table T gets created on the way.
  TZDRLocalCursor& Open(TZDRLocalSession* session = nullptr, TZDRFieldDefs* fields = nullptr,
                        bool recreate = false) {
    Cursors.push_back(std::make_unique<TLocalOwnedCursor>());
    TZDRLocalCursor& c = *Cursors.back();
    c.Session = session != nullptr ? session : Session;
    c.InMemory = true;
    c.TableName = u"T";
    c.RecreateMemoryTable = recreate;
    c.OpenTable(fields != nullptr ? fields : &Fields, &Indexes, &Constraints);
    c.CurrentRecordBuffer = c.AllocRecordBuffer();
    return c;
  }
  static void SetName(TZDRLocalCursor& c, const char* name) {
    TZDRVariant v;
    v.SetAsString(name);
    c.SetFieldValue(v, 1, true);
  }
  // The result is left unchecked, because some tests expect the append to be refused; callers look
  // at LastResult themselves. ID is not set, as the table numbers it.
  static void Append(TZDRLocalCursor& c, const char* name) {
    c.InitRecordBuffer(c.CurrentRecordBuffer, true);
    SetName(c, name);
    c.PostRecord(true);
  }
  static std::string NameOf(TZDRLocalCursor& c) {
    TZDRVariant v;
    c.GetFieldValue(v, 1, true);
    return v.GetAsString();
  }
  static std::vector<std::string> Names(TZDRLocalCursor& c) {
    std::vector<std::string> names;
    c.SetToBegin();
    while (c.GetRecord(grmNext) == ZDRGetResult::grOK) names.push_back(NameOf(c));
    return names;
  }
  static std::string Narrow(const WideString& s) { return std::string(s.begin(), s.end()); }
  // Stands the cursor on the record of that name.
  static void GoTo(TZDRLocalCursor& c, const char* name) {
    // The search runs under the current index and filter, so a filtered record is not found. On
    // success the buffer holds the record, ready for an edit or a delete.
    c.SetToBegin();
    while (c.GetRecord(grmNext) == ZDRGetResult::grOK)
      if (NameOf(c) == name) return;
    // FAIL leaves this helper only; the test itself runs on after it.
    FAIL() << "no record " << name;
  }


  TZDRMemoryManagerReference Reference;
  TZDRFieldDefs Fields;
  TZDRIndexDefs Indexes;
  TZDRConstraintDefs Constraints;
  std::vector<std::unique_ptr<TZDRLocalSession>> Sessions;
  TZDRLocalSession* Session = nullptr;
  // Declared last: cursors close before their sessions go.
  std::vector<std::unique_ptr<TLocalOwnedCursor>> Cursors;
};

TEST_F(MemoryCursorTest, AMissingTableIsCreatedFromTheDefinitions) {
  // Set up by hand because Open would pass definitions, and a missing table with no definitions is
  // the case wanted here.
  Cursors.push_back(std::make_unique<TLocalOwnedCursor>());
  TZDRLocalCursor& bare = *Cursors.back();
  bare.Session = Session;
  bare.InMemory = true;
  bare.TableName = u"T";
  RaisedZDRError([&] { bare.OpenTable(nullptr, nullptr, nullptr); }, 20161);
  TZDRLocalCursor& c = Open();
  EXPECT_TRUE(c.IsInMemoryTable());
  EXPECT_EQ(c.FieldDefs->Count(), 2);
  EXPECT_EQ(c.IndexDefs->Count(), 1);
  // Lower case on purpose: the table was created as T, so table names match regardless of case.
  EXPECT_TRUE(Session->TableExists(u"t"));
  // A second cursor, without definitions, finds the table.
  bare.OpenTable(nullptr, nullptr, nullptr);
  EXPECT_EQ(bare.TableData, c.TableData);
}

TEST_F(MemoryCursorTest, AnEmptyTableOfAnotherStructureIsRebuiltAFilledOneKept) {
  TZDRFieldDefs wider;
  AddField(wider, u"ID", aftAutoInc);
  AddField(wider, u"NAME", aftVarchar, 20);
  // Leaves behind an empty table whose NAME has size 10. The next open asks for size 20 with
  // recreation allowed, and as the table is empty and not in use it is rebuilt.
  Open().CloseTable();
  TZDRLocalCursor& rebuilt = Open(nullptr, &wider, true);
  EXPECT_EQ(rebuilt.FieldDefs->GetFieldDef(1)->Size, 20);
  Append(rebuilt, "kept");
  rebuilt.CloseTable();
  // The size 10 definitions are passed this time, yet the table holds a record, so size 20 and the
  // record both stay.
  TZDRLocalCursor& kept = Open(nullptr, &Fields, true);
  EXPECT_EQ(kept.FieldDefs->GetFieldDef(1)->Size, 20);
  EXPECT_EQ(Names(kept), (std::vector<std::string>{"kept"}));
  // Without RecreateMemoryTable an existing table is never rebuilt.
  kept.CloseTable();
  TZDRLocalCursor& plain = Open(nullptr, &Fields);
  EXPECT_EQ(plain.FieldDefs->GetFieldDef(1)->Size, 20);
  // Nor while another cursor has it open, even when it is empty.
  plain.DeleteAllRecords();
  TZDRLocalCursor& second = Open(nullptr, &Fields, true);
  EXPECT_EQ(second.FieldDefs->GetFieldDef(1)->Size, 20);
  EXPECT_EQ(second.TableData, plain.TableData);
}

TEST_F(MemoryCursorTest, RecordsAreEditedUpdatedAndDeleted) {
  TZDRLocalCursor& c = Open();
  for (const char* name : {"ann", "bob", "cid"}) Append(c, name);
  EXPECT_EQ(c.LastResult, 0);
  // Three appends were numbered 0, 1 and 2, so the last value is 2.
  EXPECT_EQ(c.GetLastAutoIncValue(0), 2) << "ids count from 0";
  GoTo(c, "bob");
  c.EditRecord();
  EXPECT_EQ(c.LastResult, 0);
  SetName(c, "bea");
  // False posts the buffer as an update of the edited record, where true would append a new one.
  c.PostRecord(false);
  EXPECT_EQ(c.LastResult, 0) << Narrow(c.LastErrorText);
  EXPECT_EQ(Names(c), (std::vector<std::string>{"ann", "bea", "cid"}));
  GoTo(c, "ann");
  c.EditRecord();
  // Cancelling ends the edit but keeps the cursor on "ann", so the delete that follows takes that
  // record.
  c.CancelRecord(false);
  EXPECT_EQ(c.LastResult, 0);
  c.DeleteRecord();
  EXPECT_EQ(c.LastResult, 0);
  EXPECT_EQ(Names(c), (std::vector<std::string>{"bea", "cid"}));
  EXPECT_EQ(c.GetRecordCount(), 2);
  c.DeleteAllRecords();
  EXPECT_EQ(c.GetRecordCount(), 0);
}

TEST_F(MemoryCursorTest, RefusedWritesLeaveResultCodesAndTexts) {
  TZDRLocalCursor& c = Open();
  Append(c, "ann");
  // A duplicate of the unique index: refused by the storage's checks.
  Append(c, "ann");
  EXPECT_EQ(c.LastResult, -8);
  // Searching backwards from position 0 can match at the very start only, which makes this a test
  // for a prefix. The cause after the first line is left open.
  EXPECT_EQ(Narrow(c.LastErrorText).rfind("Error adding record, table name = T, InMemory = -1, Temporary = 0\r\n", 0),
            0u)
      << Narrow(c.LastErrorText);
  EXPECT_EQ(c.CurrentRecordBuffer[c.DataEnd + 6], 3);  // the state byte even so
  EXPECT_EQ(c.GetRecordCount(), 1);

  // The record to update or delete is gone.
  GoTo(c, "ann");
  // Copies the whole buffer, including the bytes behind the field data, so that putting it back
  // makes the cursor point at a record that no longer exists.
  std::vector<Byte> stale(c.CurrentRecordBuffer, c.CurrentRecordBuffer + c.RecordBufferSize);
  c.DeleteRecord();
  ASSERT_EQ(c.LastResult, 0);
  std::copy(stale.begin(), stale.end(), c.CurrentRecordBuffer);
  // The delete emptied the table, so the flags are cleared to make the cursor look as if it stood
  // on a record.
  c.Bof = c.Eof = false;
  c.PostRecord(false);
  EXPECT_EQ(c.LastResult, -2);
  EXPECT_EQ(Narrow(c.LastErrorText).rfind("Error updating record: ", 0), 0u);
  // The prefix "Error updating record: " is 23 characters long, so a longer text means that a
  // cause was added.
  EXPECT_GT(c.LastErrorText.size(), 23u);
  c.DeleteRecord();
  EXPECT_EQ(c.LastResult, -3);
  EXPECT_FALSE(c.LastErrorText.empty());

  // Without a record buffer nothing is written and nothing breaks.
  Byte* buffer = std::exchange(c.CurrentRecordBuffer, nullptr);
  for (const bool append : {true, false}) {
    c.PostRecord(append);
    // The general failure codes are -1 for an append, -2 for an update and -3 for a delete, the
    // same as for other causes above.
    EXPECT_EQ(c.LastResult, append ? -1 : -2);
  }
  c.DeleteRecord();
  EXPECT_EQ(c.LastResult, -3);
  c.CurrentRecordBuffer = buffer;
}

TEST_F(MemoryCursorTest, FiltersAndLocateGoThroughTheExpressionServices) {
  // The object is not handed to the cursor; it has to exist before the first SetFilter that relies
  // on it.
  TCursorExpressionServices services;
  TZDRLocalCursor& c = Open();
  for (const char* name : {"ann", "bob", "cid"}) Append(c, name);
  // The ids are 0, 1 and 2, so the filter drops "ann". The record count follows the filter as
  // well.
  c.SetFilter(u"ID > 0", false, false);
  EXPECT_EQ(Names(c), (std::vector<std::string>{"bob", "cid"}));
  EXPECT_EQ(c.GetRecordCount(), 2);
  c.ClearFilter();
  EXPECT_EQ(c.GetRecordCount(), 3);

  TZDRVariant value;
  value.SetAsString("cid");
  EXPECT_TRUE(c.LocateByExpression(u"NAME", {&value}, false, false));
  EXPECT_EQ(NameOf(c), "cid");
  value.SetAsString("zed");
  // A locate that finds nothing leaves the previously found record in the buffer.
  EXPECT_FALSE(c.LocateByExpression(u"NAME", {&value}, false, false));
  EXPECT_EQ(NameOf(c), "cid");

  // A condition an SQL statement bound keeps the filter in place.
  c.SetFilter(u"ID < 2", false, false);
  // The bound condition, ID > -1, lets every record through, so it is the filter ID < 2 that hides
  // "cid". If ClearFilter had removed it, all three names would be listed.
  c.SetBoundCondition(fake_expressions::TFakeExpressionServices::Make(*c.FieldDefs, {{u"ID", fake_expressions::fkGreater, Int64(-1)}}));
  c.ClearFilter();
  EXPECT_EQ(Names(c), (std::vector<std::string>{"ann", "bob"}));
}

TEST_F(MemoryCursorTest, TableLocksAreTheSessions) {
  TZDRLocalCursor& mine = Open();
  TZDRLocalCursor& theirs = Open(NewSession());
  // The lock belongs to the session, so cursors of other sessions are the ones kept out.
  mine.LockTable(1);
  Append(theirs, "late");
  EXPECT_EQ(theirs.LastResult, -1);
  // The same lock is reported in two ways: the append leaves a result code, while the count raises
  // an error.
  RaisedZDRError([&] { theirs.GetRecordCount(); }, 11902);
  // The locking session can still count, and the 0 shows that the refused append stored nothing.
  EXPECT_EQ(mine.GetRecordCount(), 0);
  mine.UnlockTable(1);
  Append(theirs, "late");
  EXPECT_EQ(theirs.LastResult, 0);
  // Releasing the session's locks frees the table for the others too.
  mine.LockTable(1);
  Session->ReleaseTableLocks();
  Append(theirs, "later");
  EXPECT_EQ(theirs.LastResult, 0) << Narrow(theirs.LastErrorText);
}

TEST_F(MemoryCursorTest, TheMemoryDatabaseIsSharedAndRefusesTransactions) {
  TZDRLocalCursor& c = Open();
  Append(c, "ann");
  c.CloseTable();
  TZDRLocalSession* other = NewSession();
  // Both sessions use the same database name and therefore point to one and the same data object.
  EXPECT_EQ(other->DatabaseData, Session->DatabaseData);
  EXPECT_EQ(Session->DatabaseData->ClassName(), "TZDRMemoryDatabaseData");
  RaisedZDRError([&] { other->StartTransaction(); }, 10831);
}

TEST_F(MemoryCursorTest, BLOBContentIsStoredWithTheRecord) {
  TZDRFieldDefs withNote;
  AddField(withNote, u"ID", aftAutoInc);
  AddField(withNote, u"NAME", aftVarchar, 10);
  AddField(withNote, u"NOTE", aftMemo);
  TZDRLocalCursor& c = Open(nullptr, &withNote);
  c.InitRecordBuffer(c.CurrentRecordBuffer, true);
  SetName(c, "ann");
  TStream* note = c.OpenBLOB(1, 2, 0);
  note->Write("a long note", 11);
  MarkModified(note);
  // Closing the stream puts its content into the record buffer; the post afterwards stores it with
  // the record.
  c.CloseBLOB(2);
  c.PostRecord(true);
  ASSERT_EQ(c.LastResult, 0) << Narrow(c.LastErrorText);
  GoTo(c, "ann");
  TStream* read = c.OpenBLOB(0, 2, 1);
  // The stream reports the 11 bytes written, without the extra byte that a field value's size
  // includes.
  ASSERT_EQ(read->Size(), 11);
  char text[11];
  read->SetPosition(0);
  ASSERT_EQ(read->Read(text, 11), 11);
  EXPECT_EQ(std::string(text, 11), "a long note");
  c.CloseBLOB(2);
  // Replaced through an update.
  c.EditRecord();
  TStream* both = c.OpenBLOB(0, 2, 2);
  // Mode 2 starts with the stored text, so moving to its end makes the write an addition: 11 bytes
  // and 1 more give the 12 compared below.
  both->SetPosition(both->Size());
  both->Write("!", 1);
  MarkModified(both);
  c.PostRecord(false);  // stores the stream still open
  ASSERT_EQ(c.LastResult, 0) << Narrow(c.LastErrorText);
  GoTo(c, "ann");
  TZDRVariant v;
  c.GetFieldValue(v, 2, true);
  EXPECT_EQ(std::string(static_cast<const char*>(v.Data()), 12), "a long note!");
}

TEST_F(MemoryCursorTest, ValuesIndexesAndAutoIncrementsOfTheTable) {
  TZDRLocalCursor& c = Open();
  for (const char* name : {"ann", "bob"}) Append(c, name);
  const auto names = List({u"NAME"});
  TZDRVariant value;
  value.SetAsString("zed");
  TCursorExpressionServices services;
  c.SetFilter(u"ID = 1", false, false);
  // The filter leaves the record with id 1, so just "bob" becomes "zed". Without it every record
  // would be given the same name, which the unique index forbids.
  c.UpdateRecordValues(names.get(), {&value}, false);
  c.ClearFilter();
  EXPECT_EQ(Names(c), (std::vector<std::string>{"ann", "zed"}));

  // Sets the last value used, not the next one, so the following append is numbered 11.
  c.SetAutoIncValue(0, 10);
  Append(c, "cid");
  TZDRVariant id;
  c.GetFieldValue(id, 0, true);
  EXPECT_EQ(id.GetAsInteger(), 11);
  EXPECT_EQ(c.GetLastAutoIncValue(0), 11);

  TZDRTableChangeStamp before;
  c.GetTableInfo(before);
  Append(c, "dan");
  TZDRTableChangeStamp after;
  c.GetTableInfo(after);
  // Tells whether the table changed between the two stamps; nothing is assumed about how far the
  // count moves.
  EXPECT_NE(after.ChangeCount, before.ChangeCount);

  c.DeleteAllIndexes();
  // The indexes go while the four records stay: ann, zed, cid and dan.
  EXPECT_EQ(c.IndexDefs->Count(), 0);
  EXPECT_EQ(c.GetRecordCount(), 4);
  // Deleting all records of a filtered cursor takes only its view.
  c.SetFilter(u"ID > 10", false, false);
  c.DeleteAllRecords();
  c.ClearFilter();
  EXPECT_EQ(Names(c), (std::vector<std::string>{"ann", "zed"}));
}

TEST_F(MemoryCursorTest, AForeignKeyPairBetweenMemoryTablesIsDroppedFromEitherSide) {
  TZDRFieldDefs parentFields;
  AddField(parentFields, u"ID", aftInteger);
  TZDRIndexDefs parentIndexes;
  TZDRIndexDef& primary = *AddIndex(parentIndexes, u"P_PK", u"ID", true);
  primary.Primary = true;
  TZDRConstraintDefs parentConstraints;
  MakeKeyConstraint(primary, parentConstraints);
  TZDRFieldDefs childFields;
  AddField(childFields, u"ID", aftInteger);
  AddField(childFields, u"PID", aftInteger);
  // Opens table P or C with the matching definitions and creates it if it is missing. No record
  // buffer is allocated, since the test deals with constraints alone.
  auto open = [&](const char16_t* table, bool exclusive) -> TZDRLocalCursor& {
    Cursors.push_back(std::make_unique<TLocalOwnedCursor>());
    TZDRLocalCursor& c = *Cursors.back();
    c.Session = Session;
    c.InMemory = true;
    c.TableName = table;
    c.Exclusive = exclusive;
    // The view compares the characters; a plain == on the pointers would compare addresses.
    const bool parent = table == std::u16string_view(u"P");
    TZDRIndexDefs none;
    TZDRConstraintDefs noConstraints;
    c.OpenTable(parent ? &parentFields : &childFields, parent ? &parentIndexes : &none,
                parent ? &parentConstraints : &noConstraints);
    return c;
  };
  // Reads the constraints through a fresh cursor and closes it again, so that it does not stand in
  // the way of a later exclusive open.
  auto names = [&](const char16_t* table) {
    TZDRLocalCursor& c = open(table, false);
    std::vector<std::string> list;
    for (Integer i = 0; i < c.ConstraintDefs->Count(); ++i) list.push_back(Narrow(c.ConstraintDefs->GetConstraint(i)->Name));
    c.CloseTable();
    return list;
  };
  auto addKey = [&] {
    TZDRLocalCursor& child = open(u"C", true);
    TZDRConstraintDefForeignKey key;
    key.Name = u"FK_C";
    key.TableName = u"P";
    key.Columns = {{u"PID", -1}};
    child.AddForeignKey(&key);
    child.CloseTable();
  };
  // The referenced table has to exist before a key can point to it.
  open(u"P", false).CloseTable();
  addKey();
  EXPECT_EQ(names(u"C"), std::vector<std::string>{"FK_C"});
  // Adding the key to C also writes a constraint into P, named after the key with "_Action"
  // appended.
  EXPECT_EQ(names(u"P"), (std::vector<std::string>{"P_PK", "FK_C_Action"}));
  TZDRLocalCursor& shared = open(u"C", false);
  // The table is open, but not exclusively, and that is enough for the refusal.
  RaisedZDRError([&] { shared.DropConstraint(u"FK_C", false, false); }, 11486);
  shared.CloseTable();
  TZDRLocalCursor& parent = open(u"P", true);
  // Dropping the parent's half removes the key from C too, though no cursor has C open at that
  // moment.
  parent.DropConstraint(u"FK_C_Action", false, false);
  parent.CloseTable();
  EXPECT_TRUE(names(u"C").empty());
  EXPECT_EQ(names(u"P"), std::vector<std::string>{"P_PK"});

  // The key can be added again under the same name, so the first drop left nothing behind. This
  // time the pair is dropped from the child's side.
  addKey();
  TZDRLocalCursor& child = open(u"C", true);
  child.DropConstraint(u"FK_C", false, false);
  child.CloseTable();
  EXPECT_TRUE(names(u"C").empty());
  EXPECT_EQ(names(u"P"), std::vector<std::string>{"P_PK"});
}

// Cursors on tables of a disk database file, the tables created through the
// storage's table data: PARENT (ID Integer, NAME Varchar(10), primary key
// PARENT_PK on ID) and CHILD (ID Integer, PID Integer).
class DiskCursorTest : public DiskTest {
protected:
  void SetUp() override {
    DiskTest::SetUp();
    RegisterBTreeIndexFactory();
    // One session creates the database file and a second one connects to it for the tests.
    NewSession().CreateDatabase();
    Session = &NewSession();
    Session->SetConnected(true);
    TZDRFieldDefs parentFields;
    AddField(parentFields, u"ID", aftInteger);
    AddField(parentFields, u"NAME", aftVarchar, 10);
    TZDRIndexDefs parentIndexes;
    TZDRIndexDef& primary = *AddIndex(parentIndexes, u"PARENT_PK", u"ID", true);
    primary.Primary = true;
    TZDRConstraintDefs parentConstraints;
    MakeKeyConstraint(primary, parentConstraints);
    Create(u"PARENT", parentFields, parentIndexes, parentConstraints);
    TZDRFieldDefs childFields;
    AddField(childFields, u"ID", aftInteger);
    AddField(childFields, u"PID", aftInteger);
    TZDRIndexDefs none;
    TZDRConstraintDefs noConstraints;
    Create(u"CHILD", childFields, none, noConstraints);
  }
  void TearDown() override {
    Cursors.clear();
    Sessions.clear();
    // Unlike the temporary and memory databases, the disk database closes with its last session,
    // so there is nothing to delete by hand.
    EXPECT_TRUE(GetOpenDatabaseDatas().empty());
    DiskTest::TearDown();
  }

  // The session is returned unconnected, because one caller creates the database with it and the
  // others connect when they are ready.
  TZDRLocalSession& NewSession() {
    Sessions.push_back(std::make_unique<TZDRLocalSession>());
    TZDRLocalSession& s = *Sessions.back();
    s.DatabaseName = "DB";
    s.DatabaseFileName = Path();
    s.MaxSessionCount = 8;
    s.PageSize = 4096;
    s.ExtentPageCount = 8;
    s.RandomSearchRetryCount = 10;
    s.LockRetryCount = 1;
    s.LockDelay = 1;
    return s;
  }
  // The cursor just carries the session and the table name to the storage. It is never opened and
  // is gone when the function returns.
  void Create(const WideString& name, TZDRFieldDefs& fields, TZDRIndexDefs& indexes, TZDRConstraintDefs& constraints) {
    TZDRLocalCursor creator;
    creator.Session = Session;
    creator.TableName = name;
    Session->DatabaseData->GetTableData(creator)->CreateTable(&creator, &fields, &indexes, &constraints);
  }
  // Leaves the cursor closed, for tests that expect the open to fail or that call it without a
  // table.
  TZDRLocalCursor& NewCursor(const WideString& table, bool exclusive = false, TZDRLocalSession* session = nullptr) {
    Cursors.push_back(std::make_unique<TLocalOwnedCursor>());
    TZDRLocalCursor& c = *Cursors.back();
    c.Session = session != nullptr ? session : Session;
    c.TableName = table;
    c.Exclusive = exclusive;
    return c;
  }
  TZDRLocalCursor& Open(const WideString& table, bool exclusive = false, TZDRLocalSession* session = nullptr) {
    TZDRLocalCursor& c = NewCursor(table, exclusive, session);
    c.OpenTable(nullptr, nullptr, nullptr);
    c.CurrentRecordBuffer = c.AllocRecordBuffer();
    return c;
  }
  // The constraints of a table as a fresh cursor reads them.
  std::vector<std::string> ConstraintNames(const WideString& table) {
    // Opens the table for shared use, so a test has to close its exclusive cursor before asking
    // for the names.
    TZDRLocalCursor& c = Open(table);
    std::vector<std::string> names;
    for (Integer i = 0; i < c.ConstraintDefs->Count(); ++i) {
      const WideString& n = c.ConstraintDefs->GetConstraint(i)->Name;
      names.emplace_back(n.begin(), n.end());
    }
    c.CloseTable();
    return names;
  }
  static std::unique_ptr<TZDRConstraintDefForeignKey> ChildKey() {
    auto key = std::make_unique<TZDRConstraintDefForeignKey>();
    key->Name = u"FK_CHILD";
    key->TableName = u"PARENT";
    key->Columns = {{u"PID", -1}};
    return key;
  }
  void AddChildKey() {
    TZDRLocalCursor& child = Open(u"CHILD", true);
    // The key object lives until the end of this statement, so the cursor must not hold on to the
    // pointer.
    child.AddForeignKey(ChildKey().get());
    child.CloseTable();
  }

  TZDRMemoryManagerReference Reference;
  std::vector<std::unique_ptr<TZDRLocalSession>> Sessions;
  TZDRLocalSession* Session = nullptr;
  // Declared last: cursors close before their sessions go.
  std::vector<std::unique_ptr<TLocalOwnedCursor>> Cursors;
};

TEST_F(DiskCursorTest, AForeignKeyPairIsDroppedFromEitherSide) {
  const std::vector<std::string> parentWithAction{"PARENT_PK", "FK_CHILD_Action"};
  AddChildKey();
  EXPECT_EQ(ConstraintNames(u"CHILD"), std::vector<std::string>{"FK_CHILD"});
  EXPECT_EQ(ConstraintNames(u"PARENT"), parentWithAction);
  // From the referenced table: its action record takes the key with it.
  TZDRLocalCursor& parent = Open(u"PARENT", true);
  parent.DropConstraint(u"FK_CHILD_Action", false, false);
  parent.CloseTable();
  EXPECT_EQ(ConstraintNames(u"PARENT"), std::vector<std::string>{"PARENT_PK"});
  EXPECT_TRUE(ConstraintNames(u"CHILD").empty());

  // From the referencing table.
  AddChildKey();
  EXPECT_EQ(ConstraintNames(u"PARENT"), parentWithAction);
  TZDRLocalCursor& child = Open(u"CHILD", true);
  child.DropConstraint(u"FK_CHILD", false, false);
  child.CloseTable();
  EXPECT_TRUE(ConstraintNames(u"CHILD").empty());
  EXPECT_EQ(ConstraintNames(u"PARENT"), std::vector<std::string>{"PARENT_PK"});

  // The primary key that a key references goes only by force, with the key.
  AddChildKey();
  TZDRLocalCursor& forced = Open(u"PARENT", true);
  RaisedZDRError([&] { forced.DropConstraint(u"PARENT_PK", false, false); }, 11483);
  // Force takes three constraints at once: the primary key, the action record beside it in PARENT
  // and the key in CHILD.
  forced.DropConstraint(u"PARENT_PK", true, false);
  forced.CloseTable();
  EXPECT_TRUE(ConstraintNames(u"PARENT").empty());
  EXPECT_TRUE(ConstraintNames(u"CHILD").empty());
}

TEST_F(DiskCursorTest, ConstraintChangesNeedTheTableOpenForExclusiveUse) {
  TZDRLocalCursor& closed = NewCursor(u"CHILD", true);
  EXPECT_EQ(RaisedZDRError([&] { closed.DropConstraint(u"FK_CHILD", false, false); }, 11484),
            "Table not found, table name = CHILD - Native error: 11484");
  // Adding a key reports a closed and a shared table with numbers of its own, 11582 and 11583,
  // where dropping uses 11484 and 11486.
  RaisedZDRError([&] { closed.AddForeignKey(ChildKey().get()); }, 11582);

  TZDRLocalCursor& shared = Open(u"CHILD");
  // CHILD has no such constraint, yet the error is about exclusive use, so that check comes before
  // the search for the name.
  EXPECT_EQ(RaisedZDRError([&] { shared.DropConstraint(u"FK_CHILD", false, false); }, 11486),
            "Error - table 'CHILD' is not opened in exclusive mode - Native error: 11486");
  RaisedZDRError([&] { shared.AddForeignKey(ChildKey().get()); }, 11583);
  shared.CloseTable();

  TZDRLocalCursor& exclusive = Open(u"CHILD", true);
  TZDRConstraintDefCheck notAKey;
  notAKey.Name = u"CK";
  // A constraint of another kind and a null pointer are turned down with the same number.
  RaisedZDRError([&] { exclusive.AddForeignKey(&notAKey); }, 20175);
  RaisedZDRError([&] { exclusive.AddForeignKey(nullptr); }, 20175);
  RaisedZDRError([&] { exclusive.DropConstraint(u"MISSING", false, false); }, 11482);
  exclusive.CloseTable();
  EXPECT_TRUE(ConstraintNames(u"CHILD").empty());
}

TEST_F(DiskCursorTest, AKeptTableLockOutlivesTheCursorUntilTheSessionReleasesIt) {
  TZDRLocalSession& other = NewSession();
  other.SetConnected(true);
  // Without the flag the lock goes with the cursor.
  Open(u"CHILD").CloseTable();
  Open(u"CHILD", true, &other).CloseTable();

  TZDRLocalCursor& keeper = Open(u"CHILD");
  // The flag has to be set before the close, which is when the lock would otherwise go.
  keeper.KeepTableLock = true;
  keeper.CloseTable();
  EXPECT_FALSE(keeper.TableData);
  TZDRLocalCursor& refused = NewCursor(u"CHILD", true, &other);
  // The keeper has no table data any more, so what blocks the other session is the lock its
  // session still holds.
  RaisedZDRError([&] { refused.OpenTable(nullptr, nullptr, nullptr); }, 10799);
  Session->ReleaseTableLocks();
  // The same cursor opens now, so the refused attempt left it usable.
  refused.OpenTable(nullptr, nullptr, nullptr);
  EXPECT_TRUE(refused.TableData);
}

}  // namespace
