// Creating, deleting, emptying and renaming tables through a cursor, and
// tables and memory databases carried in streams, on memory, temporary and
// disk tables.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundations/DataTypes.h"
#include "engine/foundations/MemoryManager.h"
#include "engine/foundations/WideStringList.h"
#include "engine/foundations/ZDRException.h"
#include "engine/schema/MetaDefs.h"
#include "engine/sessions/LocalCursor.h"
#include "engine/sessions/LocalSession.h"
#include "engine/storage/btree/BTreeIndex.h"
#include "engine/storage/table/DatabaseData.h"
#include "engine/storage/table/TableData.h"
#include "engine/storage/temp/TemporaryDatabaseData.h"
#include "engine/values/ZDRVariant.h"
#include "platform/rtl/Streams.h"
#include "tests/engine/foundations/RaisedZDRError.h"
#include "tests/engine/sessions/MaintenanceSupport.h"
#include "tests/engine/storage/disk/DiskTestSupport.h"

namespace {

std::string MaintenanceNarrow(const WideString& s) { return std::string(s.begin(), s.end()); }

// The message of the error the action raises (with its code checked),
// without the code the exception appends.
std::string ErrorText(const std::function<void()>& action, Integer code) {
  const std::string message = RaisedZDRError(action, code);
  // "Table not found, table name = T - Native error: 10027" is cut after the T. The last marker
  // counts, and a message without one gives npos, which leaves it whole.
  return message.substr(0, message.rfind(" - Native error: "));
}

using maintenance::TOwnedCursor;

// ID Integer, NAME Varchar(10) with an index on NAME.
struct TDefinitions {
  // The order of the fields is what Rows and Append rely on: ID is position 0, NAME position 1.
  // One set serves several CreateTable calls in a test.
  TDefinitions() {
    TZDRFieldDef* id = Fields.Add();
    id->Name = u"ID";
    id->SetType(aftInteger, 0);
    TZDRFieldDef* name = Fields.Add();
    name->Name = u"NAME";
    name->SetType(aftVarchar, 10);
    TZDRIndexDef* index = Indexes.Add();
    index->Name = u"BYNAME";
    index->SetColumnCount(1);
    index->GetColumn(0).FieldName = u"NAME";
    // A value the storage must not keep: RunLifecycle expects -1 here after CreateTable, which a
    // field left at its default might show without any reset.
    index->StorageRef = 7;
  }
  TZDRFieldDefs Fields;
  TZDRIndexDefs Indexes;
  TZDRConstraintDefs Constraints;
};

// What each test needs of the kinds: sessions, cursors and a table's rows.
class MaintenanceTest : public ::testing::Test {
protected:
  void SetUp() override { RegisterBTreeIndexFactory(); }

  // The cursor comes back closed, with its kind copied from the session, so the session must have
  // InMemory and Temporary set before. It lives in Cursors until TearDown; the vector holds
  // pointers, so earlier references stay good when it grows.
  TZDRLocalCursor& NewCursor(TZDRLocalSession& session, const WideString& table) {
    Cursors.push_back(std::make_unique<TOwnedCursor>());
    TZDRLocalCursor& c = *Cursors.back();
    c.Session = &session;
    c.TableName = table;
    c.InMemory = session.InMemory;
    c.Temporary = session.Temporary;
    return c;
  }
  // The rows (ID, NAME) of a table, read through a cursor of its own.
  std::vector<std::string> Rows(TZDRLocalSession& session, const WideString& table) {
    TZDRLocalCursor& c = NewCursor(session, table);
    // Closing a cursor without KeepTable could take a temporary table with it, and the caller
    // still needs the table.
    c.KeepTable = true;
    c.OpenTable(nullptr, nullptr, nullptr);
    c.CurrentRecordBuffer = c.AllocRecordBuffer();
    std::vector<std::string> rows;
    // Rows come in the order the cursor gives them, unsorted; no index is selected, and the
    // expected lists name them in the order of insertion.
    c.SetToBegin();
    while (c.GetRecord(grmNext) == ZDRGetResult::grOK) {
      TZDRVariant id, name;
      c.GetFieldValue(id, 0, true);
      c.GetFieldValue(name, 1, true);
      rows.push_back(std::to_string(id.GetAsInteger()) + ":" + name.GetAsString());
    }
    c.CloseTable();
    return rows;
  }
  void Append(TZDRLocalSession& session, const WideString& table, std::vector<std::pair<int, std::string>> rows) {
    TZDRLocalCursor& c = NewCursor(session, table);
    c.KeepTable = true;
    c.OpenTable(nullptr, nullptr, nullptr);
    c.CurrentRecordBuffer = c.AllocRecordBuffer();
    for (const auto& [id, name] : rows) maintenance::PostRow(c, id, name);
    c.CloseTable();
  }
  static std::vector<std::string> FieldNames(TZDRLocalCursor& c) {
    std::vector<std::string> names;
    for (Integer i = 0; i < c.FieldDefs->Count(); ++i) names.push_back(MaintenanceNarrow(c.FieldDefs->GetFieldDef(i)->Name));
    return names;
  }
  // Looks for the table data object the database keeps, which is a different question from
  // TableExists: a table can be gone while its object is left behind. Names are compared without
  // regard to case.
  static bool Listed(TZDRDatabaseData& database, const WideString& table) {
    for (const TZDRTableData* t : database.GetTableDatas())
      if (ZDRWideUpperCase(t->TableName()) == ZDRWideUpperCase(table)) return true;
    return false;
  }
  // Every maintenance operation leaves the cursor closed.
  static void ExpectClosed(const TZDRLocalCursor& c) {
    EXPECT_FALSE(c.DefinitionsLoaded);
    EXPECT_EQ(c.TableData, nullptr);
  }
  // Each operation on a table that is not there names it.
  static void ExpectMissingTableRefused(TZDRLocalCursor& c) {
    const std::string text = "Table not found, table name = " + MaintenanceNarrow(c.TableName);
    EXPECT_EQ(ErrorText([&] { c.DeleteTable(false); }, 10027), text);
    EXPECT_EQ(ErrorText([&] { c.EmptyTable(); }, 10073), text);
    EXPECT_EQ(ErrorText([&] { c.RenameTable(u"OTHER"); }, 10151), text);
    EXPECT_EQ(ErrorText([&] { c.RenameField(u"ID", u"KEY"); }, 11166), text);
  }
  // Create, fill, empty, rename the table and a field, then delete it.
  void RunLifecycle(TZDRLocalSession& session) {
    TDefinitions defs;
    TZDRLocalCursor& c = NewCursor(session, u"T");
    c.CreateTable(&defs.Fields, &defs.Indexes, &defs.Constraints);
    ExpectClosed(c);
    // The storage gives each new index its own place.
    EXPECT_EQ(defs.Indexes.GetIndexDef(0)->StorageRef, -1);
    // The temporary database names its tables itself.
    const WideString t = c.TableName;
    ASSERT_TRUE(session.TableExists(t));
    Append(session, t, {{1, "a"}, {2, "b"}});
    EXPECT_EQ(Rows(session, t), (std::vector<std::string>{"1:a", "2:b"}));

    c.EmptyTable();
    ExpectClosed(c);
    EXPECT_TRUE(Rows(session, t).empty());
    Append(session, t, {{3, "c"}});

    c.RenameTable(u"U");
    ExpectClosed(c);
    EXPECT_EQ(MaintenanceNarrow(c.TableName), "U");
    EXPECT_FALSE(session.TableExists(t));
    EXPECT_EQ(Rows(session, u"U"), std::vector<std::string>{"3:c"});

    c.RenameField(u"ID", u"KEY");
    ExpectClosed(c);
    // A failed rename has to leave the cursor closed just like a successful one, and the table as
    // it was, which the reads below confirm.
    RaisedZDRError([&] { c.RenameField(u"NOPE", u"X"); }, 30343);
    ExpectClosed(c);
    TZDRLocalCursor& reader = NewCursor(session, u"U");
    reader.KeepTable = true;
    reader.OpenTable(nullptr, nullptr, nullptr);
    EXPECT_EQ(FieldNames(reader), (std::vector<std::string>{"KEY", "NAME"}));
    reader.CloseTable();
    EXPECT_EQ(Rows(session, u"U"), std::vector<std::string>{"3:c"});

    c.DeleteTable(false);
    ExpectClosed(c);
    EXPECT_FALSE(session.TableExists(u"U"));
    // The table data object went with its table.
    EXPECT_FALSE(Listed(*session.DatabaseData, u"U"));
    // c still carries the name U after the delete, so the expected texts end in U.
    ExpectMissingTableRefused(c);
  }

  // Members are destroyed in reverse order: cursors first, then the sessions they point to, and
  // the memory manager reference last.
  TZDRMemoryManagerReference Reference;
  std::vector<std::unique_ptr<TZDRLocalSession>> Sessions;
  std::vector<std::unique_ptr<TOwnedCursor>> Cursors;
};

class MemoryMaintenanceTest : public MaintenanceTest {
protected:
  void TearDown() override {
    // Cursors point to sessions and sessions to database data, so they are taken down in that
    // order.
    Cursors.clear();
    Sessions.clear();
    // Memory databases outlive their sessions until the engine ends.
    for (TZDRDatabaseData* data : GetOpenDatabaseDatas())
      if (data->InMemory) delete data;
  }
  // The kind and the name are set before connecting, because the name tells memory databases
  // apart: NOTES and COPY are two separate ones.
  TZDRLocalSession& NewSession(const char* database) {
    Sessions.push_back(std::make_unique<TZDRLocalSession>());
    TZDRLocalSession& s = *Sessions.back();
    s.InMemory = true;
    s.DatabaseName = database;
    s.DatabaseFileName = database;
    s.LockRetryCount = 1;
    s.LockDelay = 0;
    s.SetConnected(true);
    return s;
  }
};

TEST_F(MemoryMaintenanceTest, ATableIsCreatedFilledEmptiedRenamedAndDeleted) { RunLifecycle(NewSession("NOTES")); }

TEST_F(MemoryMaintenanceTest, CreatingAnExistingTableReplacesIt) {
  TZDRLocalSession& session = NewSession("NOTES");
  TDefinitions defs;
  TZDRLocalCursor& c = NewCursor(session, u"T");
  c.CreateTable(&defs.Fields, &defs.Indexes, &defs.Constraints);
  Append(session, u"T", {{1, "a"}});
  TZDRFieldDefs wider;
  // Assign copies the fields, so EXTRA is added to wider alone and the second CreateTable differs
  // from the first by one field.
  wider.Assign(defs.Fields);
  TZDRFieldDef* extra = wider.Add();
  extra->Name = u"EXTRA";
  extra->SetType(aftInteger, 0);
  c.CreateTable(&wider, &defs.Indexes, &defs.Constraints);
  EXPECT_TRUE(Rows(session, u"T").empty());
  TZDRLocalCursor& reader = NewCursor(session, u"T");
  reader.OpenTable(nullptr, nullptr, nullptr);
  EXPECT_EQ(FieldNames(reader), (std::vector<std::string>{"ID", "NAME", "EXTRA"}));
}

TEST_F(MemoryMaintenanceTest, ATableTravelsThroughAStream) {
  TZDRLocalSession& session = NewSession("NOTES");
  TDefinitions defs;
  TZDRLocalCursor& c = NewCursor(session, u"T");
  c.CreateTable(&defs.Fields, &defs.Indexes, &defs.Constraints);
  Append(session, u"T", {{1, "a"}, {2, "b"}});
  TMemoryStream stream;
  c.SaveTableToStream(stream, false, 0, 0, 0, false);
  ExpectClosed(c);
  // Added after the save, so it must be missing once the stream is loaded; if the load only merged
  // its rows in, "3:c" would remain.
  Append(session, u"T", {{3, "c"}});

  // Loading replaces the table of the stream's name, whatever the cursor's
  // name was.
  TZDRLocalCursor& loader = NewCursor(session, u"ANYTHING");
  // The save leaves the stream at its end, so it has to be rewound before loading.
  stream.SetPosition(0);
  loader.LoadTableFromStream(stream);
  ExpectClosed(loader);
  EXPECT_FALSE(loader.Importing);
  EXPECT_EQ(MaintenanceNarrow(loader.TableName), "T");
  EXPECT_EQ(Rows(session, u"T"), (std::vector<std::string>{"1:a", "2:b"}));

  // An open cursor is closed after the save unless it asks to stay open.
  TZDRLocalCursor& open = NewCursor(session, u"T");
  open.OpenTable(nullptr, nullptr, nullptr);
  TMemoryStream again;
  // Only the last argument differs between these two saves: true keeps the cursor open, false
  // closes it. The stream is not read back.
  open.SaveTableToStream(again, true, 0, 0, 0, true);
  EXPECT_TRUE(open.DefinitionsLoaded);
  open.SaveTableToStream(again, true, 0, 0, 0, false);
  ExpectClosed(open);
}

// The three failures build up: the table is missing throughout, then the database goes too, then
// the session. So the codes also show the order of the checks: with neither database nor table the
// answer is 11761, not 10154.
TEST_F(MemoryMaintenanceTest, SavingNeedsASessionItsDatabaseAndTheTable) {
  TZDRLocalSession& session = NewSession("NOTES");
  TMemoryStream stream;
  TZDRLocalCursor& c = NewCursor(session, u"MISSING");
  EXPECT_EQ(ErrorText([&] { c.SaveTableToStream(stream, false, 0, 0, 0, false); }, 10154),
            "Table not found, table name = MISSING");
  session.SetConnected(false);
  EXPECT_EQ(ErrorText([&] { c.SaveTableToStream(stream, false, 0, 0, 0, false); }, 11761),
            "DatabaseData not found. DatabaseName = NOTES, DatabaseFileName = NOTES, DatabaseFileNameUnicode = , "
            "InMemory = True, Temporary = False");
  c.Session = nullptr;
  EXPECT_EQ(ErrorText([&] { c.SaveTableToStream(stream, false, 0, 0, 0, false); }, 11762),
            "Nil pointer occured");
}

TEST_F(MemoryMaintenanceTest, ASavedMemoryDatabaseComesBackWithItsTables) {
  TZDRLocalSession& session = NewSession("NOTES");
  TDefinitions defs;
  NewCursor(session, u"T").CreateTable(&defs.Fields, &defs.Indexes, &defs.Constraints);
  NewCursor(session, u"U").CreateTable(&defs.Fields, &defs.Indexes, &defs.Constraints);
  Append(session, u"T", {{1, "a"}, {2, "b"}});
  Append(session, u"U", {{9, "z"}});
  TMemoryStream stream;
  session.SaveDatabaseToStream(stream);

  TZDRLocalSession& copy = NewSession("COPY");
  stream.SetPosition(0);
  copy.LoadDatabaseFromStream(stream, 0, 0, 0);
  TZDRWideStringList names(0, 10, 100);
  copy.GetTableNames(names);
  ASSERT_EQ(names.Count(), 2);
  EXPECT_EQ(Rows(copy, u"T"), (std::vector<std::string>{"1:a", "2:b"}));
  EXPECT_EQ(Rows(copy, u"U"), std::vector<std::string>{"9:z"});
}

class TemporaryMaintenanceTest : public MaintenanceTest {
protected:
  void SetUp() override {
    MaintenanceTest::SetUp();
    Database = new TZDRTemporaryDatabaseData;
    // Put among the open databases before the session connects; the fixture keeps ownership and
    // deletes it in TearDown.
    AddOpenDatabaseData(Database);
    Session.Temporary = true;
    Session.SetConnected(true);
  }
  void TearDown() override {
    Cursors.clear();
    // The session is a member and outlives TearDown, so it is disconnected here before the
    // database it uses is deleted.
    Session.SetConnected(false);
    delete Database;
  }
  TZDRTemporaryDatabaseData* Database = nullptr;
  TZDRLocalSession Session;
};

TEST_F(TemporaryMaintenanceTest, ATableIsCreatedFilledEmptiedRenamedAndDeleted) { RunLifecycle(Session); }

TEST_F(TemporaryMaintenanceTest, ALoadedTableTakesANewName) {
  TDefinitions defs;
  TZDRLocalCursor& c = NewCursor(Session, u"T");
  c.CreateTable(&defs.Fields, &defs.Indexes, &defs.Constraints);
  const WideString t = c.TableName;
  Append(Session, t, {{1, "a"}});
  TMemoryStream stream;
  c.SaveTableToStream(stream, false, 0, 0, 0, false);
  // c has no KeepTable set and is closed by the save; the temporary table must survive that all
  // the same.
  ASSERT_TRUE(Session.TableExists(t));
  TZDRLocalCursor& loader = NewCursor(Session, u"COPY");
  stream.SetPosition(0);
  loader.LoadTableFromStream(stream);
  // The original is still there, so the copy can't take its name. Which name it gets is not fixed
  // here; the next lines just follow loader.TableName.
  EXPECT_NE(loader.TableName, t);
  EXPECT_TRUE(Session.TableExists(loader.TableName));
  EXPECT_EQ(Rows(Session, loader.TableName), std::vector<std::string>{"1:a"});
  EXPECT_EQ(Rows(Session, t), std::vector<std::string>{"1:a"});
}

class DiskMaintenanceTest : public DiskTest {
protected:
  void SetUp() override {
    DiskTest::SetUp();
    RegisterBTreeIndexFactory();
    // One session creates the file and is not used again; the tests work through a second one,
    // which connects to a file already there.
    NewSession().CreateDatabase();
    Session = &NewSession();
    Session->SetConnected(true);
  }
  void TearDown() override {
    Cursors.clear();
    Sessions.clear();
    // With cursors and sessions gone, no database data may be left open, unlike memory databases,
    // which stay until they are deleted.
    EXPECT_TRUE(GetOpenDatabaseDatas().empty());
    DiskTest::TearDown();
  }
  TZDRLocalSession& NewSession() { return maintenance::NewDiskSession(Sessions, Path()); }
  TZDRLocalCursor& NewCursor(const WideString& table) {
    Cursors.push_back(std::make_unique<TOwnedCursor>());
    TZDRLocalCursor& c = *Cursors.back();
    c.Session = Session;
    c.TableName = table;
    return c;
  }

  TZDRMemoryManagerReference Reference;
  std::vector<std::unique_ptr<TZDRLocalSession>> Sessions;
  TZDRLocalSession* Session = nullptr;
  std::vector<std::unique_ptr<TOwnedCursor>> Cursors;
};

TEST_F(DiskMaintenanceTest, StructureChangesWaitForTheTransactionAndFreeTheirTableData) {
  TDefinitions defs;
  TZDRLocalCursor& c = NewCursor(u"T");
  c.CreateTable(&defs.Fields, &defs.Indexes, &defs.Constraints);
  EXPECT_EQ(c.TableData, nullptr);
  ASSERT_TRUE(Session->TableExists(u"T"));
  // Taken while c is closed after the create; the later check allows at most this many, so an
  // object left over by the emptying or the renames would show.
  const size_t listed = Session->DatabaseData->GetTableDatas().size();

  // Deleting and renaming are refused with one text and three codes. After the rollback the same
  // cursor goes on to empty and rename the table, so a refusal must not leave it unusable.
  Session->StartTransaction();
  const char* refusal = "Cannot perform this operation inside a transaction";
  EXPECT_EQ(ErrorText([&] { c.DeleteTable(false); }, 10838), refusal);
  EXPECT_EQ(ErrorText([&] { c.RenameTable(u"U"); }, 10839), refusal);
  EXPECT_EQ(ErrorText([&] { c.RenameField(u"ID", u"KEY"); }, 11165), refusal);
  Session->Rollback();
  EXPECT_TRUE(Session->TableExists(u"T"));

  c.EmptyTable();
  // The disk table renames a field only for exclusive use.
  c.Exclusive = true;
  c.RenameField(u"ID", u"KEY");
  c.RenameTable(u"U");
  EXPECT_EQ(MaintenanceNarrow(c.TableName), "U");
  TZDRLocalCursor& reader = NewCursor(u"U");
  reader.OpenTable(nullptr, nullptr, nullptr);
  EXPECT_EQ(MaintenanceNarrow(reader.FieldDefs->GetFieldDef(0)->Name), "KEY");
  reader.CloseTable();
  // The operations of a closed cursor leave no table data behind.
  EXPECT_LE(Session->DatabaseData->GetTableDatas().size(), listed);
  c.DeleteTable(false);
  EXPECT_FALSE(Session->TableExists(u"U"));
  for (const TZDRTableData* t : Session->DatabaseData->GetTableDatas()) EXPECT_NE(MaintenanceNarrow(t->TableName()), "U");
  RaisedZDRError([&] { c.DeleteTable(false); }, 10780);
}

TEST_F(DiskMaintenanceTest, DiskTablesDoNotTravelInStreams) {
  TDefinitions defs;
  TZDRLocalCursor& c = NewCursor(u"T");
  c.CreateTable(&defs.Fields, &defs.Indexes, &defs.Constraints);
  // The save is tried on an open cursor and the load on a closed one; both are refused for a disk
  // table, and T must survive.
  c.OpenTable(nullptr, nullptr, nullptr);
  TMemoryStream stream;
  RaisedZDRError([&] { c.SaveTableToStream(stream, true, 0, 0, 0, false); }, 11669);
  c.CloseTable();
  RaisedZDRError([&] { c.LoadTableFromStream(stream); }, 11668);
  EXPECT_TRUE(Session->TableExists(u"T"));
}

TEST_F(DiskMaintenanceTest, ARepairedTableTakesThePlaceOfTheOriginal) {
  TZDRFieldDefs fields;
  TZDRFieldDef* id = fields.Add();
  id->Name = u"ID";
  id->SetType(aftAutoInc, 0);
  TZDRFieldDef* name = fields.Add();
  name->Name = u"NAME";
  name->SetType(aftVarchar, 10);
  TZDRIndexDefs indexes;
  TZDRConstraintDefs constraints;
  NewCursor(u"T").CreateTable(&fields, &indexes, &constraints);
  {
    TZDRLocalCursor& writer = NewCursor(u"T");
    writer.OpenTable(nullptr, nullptr, nullptr);
    writer.CurrentRecordBuffer = writer.AllocRecordBuffer();
    for (const char* n : {"a", "b", "c"}) {
      // Starts a new row on each pass. Field 0 is not set here, so the sequence fills it from 0
      // on: a, b and c get 0, 1 and 2.
      writer.InitRecordBuffer(writer.CurrentRecordBuffer, true);
      TZDRVariant v;
      v.SetAsString(n);
      writer.SetFieldValue(v, 1, true);
      writer.PostRecord(true);
      ASSERT_EQ(writer.LastResult, 0) << MaintenanceNarrow(writer.LastErrorText);
    }
    writer.CloseTable();
  }
  WideString log;
  TZDRLocalCursor& shared = NewCursor(u"T");
  // Without Exclusive the repair is refused; the same log and table then serve the exclusive
  // cursor below.
  RaisedZDRError([&] { shared.RepairTable(log, nullptr, nullptr); }, 11165);

  TZDRLocalCursor& c = NewCursor(u"T");
  c.Exclusive = true;
  ASSERT_TRUE(c.RepairTable(log, nullptr, nullptr));
  EXPECT_EQ(MaintenanceNarrow(log), "");
  EXPECT_FALSE(c.Repairing);
  EXPECT_EQ(MaintenanceNarrow(c.TableName), "T");
  TZDRWideStringList names(0, 10, 100);
  Session->GetTableNames(names);
  // One name only: the copy made by the repair has taken the name T, and no second table is left
  // behind.
  ASSERT_EQ(names.Count(), 1);
  EXPECT_EQ(MaintenanceNarrow(names.Get(0)), "T");

  TZDRLocalCursor& reader = NewCursor(u"T");
  reader.OpenTable(nullptr, nullptr, nullptr);
  reader.CurrentRecordBuffer = reader.AllocRecordBuffer();
  std::vector<std::string> rows;
  reader.SetToBegin();
  while (reader.GetRecord(grmNext) == ZDRGetResult::grOK) {
    TZDRVariant i, n;
    reader.GetFieldValue(i, 0, true);
    reader.GetFieldValue(n, 1, true);
    rows.push_back(std::to_string(i.GetAsInt64()) + ":" + n.GetAsString());
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"0:a", "1:b", "2:c"}));
  // The copy's sequence goes on from the highest value copied.
  reader.InitRecordBuffer(reader.CurrentRecordBuffer, true);
  TZDRVariant v;
  v.SetAsString("d");
  reader.SetFieldValue(v, 1, true);
  reader.PostRecord(true);
  ASSERT_EQ(reader.LastResult, 0) << MaintenanceNarrow(reader.LastErrorText);
  // The highest copied ID is 2, so the new row gets 3; a sequence that began again would give 0.
  EXPECT_EQ(reader.GetLastAutoIncValue(0), 3);
}

TEST_F(DiskMaintenanceTest, AMemoryTableNeedsNoRepair) {
  // This cursor has no session, so the repair must give its answer from InMemory alone, before it
  // needs one.
  TZDRLocalCursor c;
  c.InMemory = true;
  WideString log;
  EXPECT_TRUE(c.RepairTable(log, nullptr, nullptr));
  EXPECT_TRUE(log.empty());
}

}  // namespace
