/*
 * Exercises a local session against real database files, memory databases and the temporary
 * database. Sessions are built by the fixture, then create, connect to or question a database, and
 * sessions with the same target share one database data object found through the list of open
 * ones. That list is the state the tests watch: its contents and the session counts show who holds
 * an object and when it goes. Disk data leaves the list with its last session, while memory and
 * temporary data stay until they are deleted. Refusals are checked by native error code, and often
 * by full text, because the code tells which check answered.
 */
#include "engine/sessions/LocalSession.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <vector>

#include "engine/foundations/WideStringList.h"
#include "engine/sql/Expression.h"
#include "engine/sql/StoredFunction.h"
#include "engine/storage/disk/DatabaseData.h"
#include "engine/storage/disk/TableDirectory.h"
#include "engine/storage/table/DatabaseData.h"
#include "engine/storage/table/Transaction.h"
#include "platform/rtl/Streams.h"
#include "tests/engine/storage/disk/DiskTestSupport.h"
#include "tests/engine/storage/disk/TableListTestSupport.h"

namespace {

// A table of a transaction that records what it was asked.
class TRecordingTable : public TZDRTransactionTable {
public:
  Integer GetWriterSession() override { return -1; }
  Integer GetLockWaitTime() override { return 0; }
  // Granting the lock lets a commit go on to PublishTableChanges, where it is counted and can be
  // made to fail.
  bool UpgradeLockForCommit(Integer) override { return true; }
  void EndUpgradeForCommit(Integer) override {}
  void PrepareCommit(Integer) override {}
  // The count goes up before the throw, so Commits counts attempts, failed ones included.
  void PublishTableChanges(Integer) override {
    ++Commits;
    if (CommitFails) throw std::runtime_error("commit failed");
  }
  void ReleaseAfterCommit(Integer) override {}
  void RollbackTableChanges(Integer) override { ++Rollbacks; }

  Integer Commits = 0;
  Integer Rollbacks = 0;
  // Set before the commit to make publishing throw; a std::runtime_error is used, which a test can
  // tell apart from the engine's own exceptions.
  bool CommitFails = false;
};

// Fixture that owns the sessions of a test and checks, before and after each one, that no database
// data is left open. A test that leaks an object therefore fails itself instead of disturbing the
// next.
class LocalSessionTest : public DiskTest {
protected:
  void SetUp() override {
    DiskTest::SetUp();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on top of
    // objects left by an earlier one.
    ASSERT_TRUE(GetOpenDatabaseDatas().empty());
  }
  void TearDown() override {
    // The order matters: freeing the sessions disconnects them and releases disk data, and only
    // then may the kept memory and temporary objects be deleted, since sessions point at them.
    // What is still listed after both steps is a leak.
    Sessions.clear();
    DropKeptDatabases();
    EXPECT_TRUE(GetOpenDatabaseDatas().empty());
    DiskTest::TearDown();
  }

  // Memory and temporary databases outlive their sessions; the test stands
  // in for the engine's end.
  static void DropKeptDatabases() {
    // Deleting an object also takes it off the open list. Disk objects are passed over on purpose,
    // so one that outlived its sessions still shows up in the check in TearDown. Sessions must be
    // disconnected before this runs.
    for (TZDRDatabaseData* data : GetOpenDatabaseDatas())
      if (data->InMemory || data->Temporary) delete data;
  }

  // A session of the disk database at Path(name), set up as the database
  // component does it.
  TZDRLocalSession& NewSession(const char* name = "db.zdb") {
    Sessions.push_back(std::make_unique<TZDRLocalSession>());
    TZDRLocalSession& s = *Sessions.back();
    s.DatabaseName = "DB";
    s.DatabaseFileName = Path(name);
    // These values count when the session creates a file. On connecting to an existing one,
    // MaxSessionCount and PageSize are replaced by what the file holds.
    s.MaxSessionCount = 405;
    s.PageSize = 4096;
    s.ExtentPageCount = 8;
    s.RandomSearchRetryCount = 10;
    s.LockRetryCount = 1;
    s.LockDelay = 1;
    return s;
  }
  // A session of a database data object of the given kind made here, as
  // engine start-up makes the temporary database.
  TZDRLocalSession& SessionOfKind(bool inMemory, bool temporary, const AnsiString& name) {
    // The object belongs to no session. DropKeptDatabases frees it, which works only if at least
    // one of the two flags is set.
    auto* data = new TZDRDatabaseData;
    data->DatabaseName = name;
    data->InMemory = inMemory;
    data->Temporary = temporary;
    // Listing has to come before SetConnected below: connecting to a temporary database only looks
    // for an open one and raises 20156 if there is none.
    AddOpenDatabaseData(data);
    TZDRLocalSession& s = NewSession();
    // NewSession prepared a disk session, so the kind and both names are overwritten before
    // connecting, which selects the database by them.
    s.InMemory = inMemory;
    s.Temporary = temporary;
    s.DatabaseName = name;
    s.DatabaseFileName = name;
    s.SetConnected(true);
    return s;
  }
  void CreateDatabaseFile(const char* name = "db.zdb", const TZDRCryptoInfo& crypto = TZDRCryptoInfo()) {
    TZDRLocalSession& s = NewSession(name);
    s.CryptoInfo = crypto;
    // Creating leaves the session disconnected and the file closed. The session itself stays in
    // Sessions until the test ends, but holds no database data.
    s.CreateDatabase();
    EXPECT_FALSE(s.IsConnected());
  }
  // Adds a table to the connected session's database file the way the table
  // layer does.
  static void AddTable(TZDRLocalSession& s, const WideString& name) {
    // Needs a connected disk session: DatabaseData is dereferenced, and the cast to a reference
    // throws std::bad_cast for data of another kind.
    AddListedTable(dynamic_cast<TZDRDiskDatabaseData&>(*s.DatabaseData), name);
  }
  // Looks up the disk database at Path(name) among the open ones; null means that no session holds
  // it open.
  TZDRDatabaseData* OpenData(const char* name = "db.zdb") { return FindOpenDatabaseData(false, false, Path(name), u""); }

  // Holding pointers keeps the references handed out by NewSession valid when the vector grows,
  // because only the pointers move.
  std::vector<std::unique_ptr<TZDRLocalSession>> Sessions;
};

TEST_F(LocalSessionTest, CreatedDisconnected) {
  TZDRLocalSession& s = NewSession();
  // Made without the fixture, so the checks on it see the constructor's defaults and not the
  // values NewSession assigns.
  TZDRLocalSession fresh;
  EXPECT_FALSE(fresh.IsConnected());
  EXPECT_EQ(fresh.LockRetryCount, 1);
  EXPECT_NE(fresh.Params, nullptr);
  EXPECT_FALSE(s.InTransaction());
}

TEST_F(LocalSessionTest, SessionsOfOneFileShareOneDatabaseData) {
  CreateDatabaseFile();
  EXPECT_EQ(OpenData(), nullptr);
  TZDRLocalSession& a = NewSession();
  TZDRLocalSession& b = NewSession();
  a.SetConnected(true);
  b.SetConnected(true);
  ASSERT_TRUE(a.IsConnected());
  EXPECT_EQ(a.DatabaseData, b.DatabaseData);
  EXPECT_EQ(OpenData(), a.DatabaseData);
  // The count follows the connections: 2 with both sessions, still 2 after a repeated connect, 1
  // once the first leaves, and the object is gone after the second.
  EXPECT_EQ(a.DatabaseData->GetSessionCount(), 2);
  EXPECT_NE(a.SessionID, b.SessionID);
  a.SetConnected(true);  // already connected: nothing happens
  EXPECT_EQ(b.DatabaseData->GetSessionCount(), 2);
  a.SetConnected(false);
  EXPECT_FALSE(a.IsConnected());
  EXPECT_EQ(OpenData(), b.DatabaseData);
  EXPECT_EQ(b.DatabaseData->GetSessionCount(), 1);
  b.SetConnected(false);
  EXPECT_EQ(OpenData(), nullptr);
  b.SetConnected(false);  // already disconnected: nothing happens
}

TEST_F(LocalSessionTest, ConnectingTakesTheFilesSettings) {
  TZDRLocalSession& creator = NewSession();
  // 12 and 8192 go into the file. The second session asks for 405 and 4096 and must end up with 12
  // and 8192.
  creator.MaxSessionCount = 12;
  creator.PageSize = 8192;
  creator.CreateDatabase();
  TZDRLocalSession& s = NewSession();
  s.MaxSessionCount = 405;
  s.PageSize = 4096;
  s.SetConnected(true);
  EXPECT_EQ(s.MaxSessionCount, 12u);
  EXPECT_EQ(s.PageSize, 8192u);
}

TEST_F(LocalSessionTest, AFailedConnectionLeavesNothingBehind) {
  TZDRLocalSession& s = NewSession("missing.zdb");
  EXPECT_THROW(s.SetConnected(true), EZDRException);
  EXPECT_FALSE(s.IsConnected());
  EXPECT_EQ(OpenData("missing.zdb"), nullptr);
}

TEST_F(LocalSessionTest, CreateDatabaseRefusesAnOpenDatabaseAndStaysDisconnected) {
  CreateDatabaseFile();
  EXPECT_TRUE(std::filesystem::exists(Path()));
  EXPECT_EQ(OpenData(), nullptr);
  TZDRLocalSession& open = NewSession();
  open.SetConnected(true);
  TZDRLocalSession& other = NewSession();
  // Both sessions use the default path, so the second finds the file's data already open. The
  // count of 1 afterwards shows that the refused session did not stay attached.
  EXPECT_EQ(RaisedZDRError([&] { other.CreateDatabase(); }, 20092),
            "Cannot create database. Database is already open - Native error: 20092");
  EXPECT_FALSE(other.IsConnected());
  EXPECT_EQ(open.DatabaseData->GetSessionCount(), 1);
}

TEST_F(LocalSessionTest, AFailedCreationReleasesItsDatabaseData) {
  // The parent folder does not exist, so the file cannot be made; the data object opened for the
  // attempt must still leave the list.
  TZDRLocalSession& s = NewSession("no-such-folder/db.zdb");
  EXPECT_THROW(s.CreateDatabase(), Exception);
  EXPECT_FALSE(s.IsConnected());
  EXPECT_EQ(OpenData("no-such-folder/db.zdb"), nullptr);
}

TEST_F(LocalSessionTest, TransactionsThroughTheSession) {
  TZDRLocalSession& s = NewSession();
  struct TCase {
    std::function<void()> Action;
    Integer Code;
    const char* Text;
  };
  // Each operation has its own code for a session without database data. Once connected, the same
  // calls give 10814, 10816 and 10818 for a transaction in the wrong state.
  const std::vector<TCase> disconnected = {
      {[&] { s.StartTransaction(); }, 10813, "Nil pointer occured - Native error: 10813"},
      {[&] { s.Commit(false); }, 10815, "Nil pointer occured - Native error: 10815"},
      {[&] { s.Rollback(); }, 10817, "Nil pointer occured - Native error: 10817"},
  };
  for (const TCase& c : disconnected) EXPECT_EQ(RaisedZDRError(c.Action, c.Code), c.Text);

  CreateDatabaseFile();
  s.SetConnected(true);
  // The messages name the database by its file path, not by the DatabaseName "DB".
  const AnsiString name = Path();
  EXPECT_EQ(RaisedZDRError([&] { s.Commit(false); }, 10816),
            "Transaction is not started in database '" + name + "' - Native error: 10816");
  EXPECT_EQ(RaisedZDRError([&] { s.Rollback(); }, 10818),
            "Transaction is not started in database '" + name + "' - Native error: 10818");

  s.StartTransaction();
  ASSERT_TRUE(s.InTransaction());
  EXPECT_EQ(s.Transaction->SessionID(), s.SessionID);
  EXPECT_EQ(s.Transaction->DatabaseData(), s.DatabaseData);
  EXPECT_EQ(RaisedZDRError([&] { s.StartTransaction(); }, 10814),
            "Transaction already started in database '" + name + "' - Native error: 10814");
  TRecordingTable table;
  // The transaction keeps a pointer to this local table, so it must end before the table goes out
  // of scope. The session itself lives on until TearDown.
  s.Transaction->AddTable(&table);
  s.Commit(false);
  EXPECT_FALSE(s.InTransaction());
  EXPECT_EQ(table.Commits, 1);

  s.StartTransaction();
  // The table is added again because the earlier transaction ended with its commit. The counters
  // run on across both: one commit, then one rollback.
  s.Transaction->AddTable(&table);
  s.Rollback();
  EXPECT_FALSE(s.InTransaction());
  EXPECT_EQ(table.Rollbacks, 1);
}

TEST_F(LocalSessionTest, AFailedCommitEndsTheTransactionRolledBack) {
  CreateDatabaseFile();
  TZDRLocalSession& s = NewSession();
  s.SetConnected(true);
  s.StartTransaction();
  TRecordingTable table;
  table.CommitFails = true;
  s.Transaction->AddTable(&table);
  // The table's own exception reaches the caller unchanged, and by then the session has already
  // rolled back and dropped the transaction.
  EXPECT_THROW(s.Commit(true), std::runtime_error);
  EXPECT_FALSE(s.InTransaction());
  EXPECT_EQ(table.Rollbacks, 1);
  // No table is added to this transaction, so TearDown can roll it back after the local table is
  // gone.
  s.StartTransaction();  // a new one may start
  EXPECT_TRUE(s.InTransaction());
}

TEST_F(LocalSessionTest, DisconnectingAndFreeingRollTheTransactionBack) {
  CreateDatabaseFile();
  // Declared ahead of the sessions' use and shared by both parts, so the count reads 1 after the
  // disconnect and 2 after the sessions are freed.
  TRecordingTable table;
  {
    TZDRLocalSession& s = NewSession();
    s.SetConnected(true);
    s.StartTransaction();
    s.Transaction->AddTable(&table);
    s.SetConnected(false);
    EXPECT_FALSE(s.InTransaction());
    EXPECT_EQ(table.Rollbacks, 1);
  }
  TZDRLocalSession& s = NewSession();
  s.SetConnected(true);
  s.StartTransaction();
  s.Transaction->AddTable(&table);
  // Frees the connected session with its transaction still open, while the table still exists to
  // receive the rollback.
  Sessions.clear();
  EXPECT_EQ(table.Rollbacks, 2);
  EXPECT_EQ(table.Commits, 0);
  EXPECT_EQ(OpenData(), nullptr);
}

TEST_F(LocalSessionTest, OnlyDiskDatabasesTakeTransactions) {
  // The first pass uses a temporary database, the second a memory one; exactly one of the two
  // flags is set each time.
  for (const bool temporary : {true, false}) {
    TZDRLocalSession& s = SessionOfKind(!temporary, temporary, temporary ? "TEMP" : "MEMORY");
    ASSERT_TRUE(s.IsConnected());
    EXPECT_EQ(RaisedZDRError([&] { s.StartTransaction(); }, 10831),
              "Cannot start transaction. Only disk databases are allowed for this - Native error: 10831");
    EXPECT_FALSE(s.InTransaction());
    // Disconnecting comes first, as the next call deletes the object the session would still point
    // at.
    s.SetConnected(false);
    DropKeptDatabases();
  }
}

TEST_F(LocalSessionTest, TheTemporaryDatabaseIsFoundByItsName) {
  TZDRLocalSession& a = SessionOfKind(false, true, "TEMP");
  TZDRLocalSession& b = NewSession();
  b.Temporary = true;
  // The open object is called "TEMP", yet this session reaches it as "TEMP_77", so the two names
  // need not be equal.
  b.DatabaseName = "TEMP_77";
  EXPECT_TRUE(b.DatabaseExists());
  b.SetConnected(true);
  EXPECT_EQ(b.DatabaseData, a.DatabaseData);
  a.SetConnected(false);
  b.SetConnected(false);
  EXPECT_TRUE(b.DatabaseExists());  // it stays open without sessions
  DropKeptDatabases();
  EXPECT_FALSE(b.DatabaseExists());
  // Connecting does not make a temporary database on demand, unlike a memory database, which a
  // first connection creates.
  EXPECT_EQ(RaisedZDRError([&] { b.SetConnected(true); }, 20156),
            "Cannot connect session - the temporary database is not open - Native error: 20156");
  EXPECT_FALSE(b.IsConnected());
}

TEST_F(LocalSessionTest, BorrowedQuestionsFreeWhatTheyMade) {
  CreateDatabaseFile("plain.zdb");
  CreateDatabaseFile("secret.zdb", Encrypted());
  TZDRLocalSession& plain = NewSession("plain.zdb");
  TZDRLocalSession& secret = NewSession("secret.zdb");
  EXPECT_FALSE(plain.IsDatabaseEncrypted());
  EXPECT_TRUE(secret.IsDatabaseEncrypted());
  EXPECT_TRUE(secret.IsPasswordNeeded());
  // No password is set on this session yet, so the check fails; with the file's crypto info
  // assigned it passes.
  EXPECT_FALSE(secret.CheckPassword());
  secret.CryptoInfo = Encrypted();
  EXPECT_TRUE(secret.CheckPassword());
  EXPECT_TRUE(plain.IsValidDatabaseFile());
  EXPECT_FALSE(NewSession("none.zdb").IsValidDatabaseFile());
  EXPECT_FALSE(plain.IsConnected());
  // None of the sessions was connected, so every data object opened to answer a question must be
  // gone again.
  EXPECT_TRUE(GetOpenDatabaseDatas().empty());

  // An object open for another session is used and left to it.
  TZDRLocalSession& open = NewSession("plain.zdb");
  open.SetConnected(true);
  EXPECT_FALSE(plain.IsDatabaseEncrypted());
  EXPECT_FALSE(plain.IsConnected());
  EXPECT_EQ(OpenData("plain.zdb"), open.DatabaseData);
  // Still 1: the question went through the object already open without adding a session to it or
  // closing it.
  EXPECT_EQ(open.DatabaseData->GetSessionCount(), 1);
}

TEST_F(LocalSessionTest, DatabaseExistsByFileOrByOpenMemoryDatabase) {
  TZDRLocalSession& disk = NewSession();
  EXPECT_FALSE(disk.DatabaseExists());
  CreateDatabaseFile();
  EXPECT_TRUE(disk.DatabaseExists());
  TZDRLocalSession& memory = SessionOfKind(true, false, "NOTES");
  EXPECT_TRUE(memory.DatabaseExists());
  memory.SetConnected(false);
  EXPECT_TRUE(memory.DatabaseExists());  // it keeps its tables for the next session
}

TEST_F(LocalSessionTest, TablesAndCommentsOfTheConnectedDatabase) {
  CreateDatabaseFile();
  TZDRLocalSession& s = NewSession();
  TZDRWideStringList names(0, 10, 100);
  // An entry put in beforehand shows how the list is treated: it stays alone while disconnected,
  // and later the two table names are appended, giving 3.
  names.Add(u"KEPT");
  s.GetTableNames(names);
  EXPECT_EQ(names.Count(), 1);
  // Starts with two entries to show that the call empties the array when there is no connection,
  // unlike the name list. The comment text below is likewise cleared.
  TZDRTableInfoArray infos(2);
  s.GetTablesInfo(true, infos);
  EXPECT_TRUE(infos.empty());
  WideString comment = u"old";
  s.GetTableComment(u"B", comment);
  EXPECT_EQ(comment, u"");
  EXPECT_EQ(RaisedZDRError([&] { s.SetTableComment(u"B", u"x"); }, 11969), "Nil pointer occured - Native error: 11969");
  EXPECT_EQ(RaisedZDRError([&] { s.FlushDatabase(); }, 11235), "Nil pointer occured - Native error: 11235");

  s.SetConnected(true);
  // B is added before A, yet A comes first in the infos below, so the result is not in the order
  // of adding.
  AddTable(s, u"B");
  AddTable(s, u"A");
  s.GetTableNames(names);
  EXPECT_EQ(names.Count(), 3);
  s.GetTablesInfo(true, infos);
  ASSERT_EQ(infos.size(), 2u);
  EXPECT_EQ(infos[0].Name, u"A");
  // The table was added as "B"; the lookup ignores case.
  EXPECT_TRUE(s.TableExists(u"b"));
  EXPECT_FALSE(s.TableExists(u"C"));
  s.SetTableComment(u"B", u"the b table");
  s.GetTableComment(u"B", comment);
  EXPECT_EQ(comment, u"the b table");
  s.FlushDatabase();
  s.FlushCache();
  EXPECT_GE(s.GetFormatVersion(), 5.0);
  EXPECT_GT(s.GetSpaceCounter1(), 0u);
}

// Without a connection the session has no database data it may rely on.
TEST_F(LocalSessionTest, AttachedOperationsNeedAConnection) {
  TZDRLocalSession& s = NewSession();
  TMemoryStream stream;
  const std::vector<std::pair<std::function<void()>, Integer>> cases = {
      {[&] { s.GetFormatVersion(); }, 20150},
      {[&] { s.GetSpaceCounter1(); }, 20151},
      {[&] { s.GetSpaceCounter2(); }, 20152},
      {[&] { s.TableExists(u"T"); }, 20153},
      {[&] { s.SaveDatabaseToStream(stream); }, 20154},
      {[&] { s.LoadDatabaseFromStream(stream, 0, 0, 0); }, 20155},
  };
  for (const auto& [action, code] : cases)
    EXPECT_EQ(RaisedZDRError(action, code),
              "Error - session is not connected to database '" + Path() + "' - Native error: " +
                  std::to_string(code));
  // The refused calls must not have opened a data object on the way.
  EXPECT_TRUE(GetOpenDatabaseDatas().empty());
}

TEST_F(LocalSessionTest, StoredFunctionOperationsNeedAConnectionAndAManager) {
  TZDRLocalSession& s = NewSession();
  WideString text;
  std::unique_ptr<TZDRExpressions> arguments;
  std::unique_ptr<TZDRStoredFunction> function;
  // Never read: without a manager the operations answer before they parse.
  alignas(16) unsigned char raw[64] = {};
  TZDRLexer& lexer = *reinterpret_cast<TZDRLexer*>(raw);
  const TToken& token = *reinterpret_cast<const TToken*>(raw);
  struct TCase {
    std::function<void()> Action;
    Integer Disconnected;
    Integer NoManager;
  };
  // Each row gives the code raised without a connection, then the one raised when connected to a
  // database that has no stored function manager. For CreateStoredFunction that is 12000, then
  // 12006.
  const std::vector<TCase> cases = {
      {[&] { s.CreateStoredFunction(u"x"); }, 12000, 12006},
      {[&] { s.AddStoredFunction(function, u"x"); }, 12104, 12105},
      {[&] { s.ParseStoredFunction(lexer, token, text, function); }, 12108, 12107},
      {[&] { s.DropStoredFunction(u"F"); }, 12001, 12007},
      {[&] { s.AlterStoredFunction(u"F", u"x"); }, 12209, 12208},
      {[&] { s.RenameStoredFunction(u"F", u"G"); }, 12223, 12224},
      {[&] { s.ExecuteStoredFunction(u"F", nullptr, nullptr); }, 12002, 12008},
      {[&] { s.GetStoredFunctionScript(u"F", text); }, 12003, 12009},
      {[&] { s.GetStoredFunctionNames(nullptr, nullptr, false); }, 12004, 12010},
      {[&] { s.GetStoredFunctionNameLists(nullptr, nullptr, false); }, 12005, 12011},
      {[&] { s.AppendStoredFunctionScripts(text); }, 12139, 12138},
  };
  for (const TCase& c : cases) RaisedZDRError(c.Action, c.Disconnected);
  // Kept out of the table because only its disconnected case raises. With a connection but no
  // manager it returns null, which is checked at the end.
  RaisedZDRError([&] { s.FindStoredFunction(lexer, arguments, token); }, 12090);

  CreateDatabaseFile();
  s.SetConnected(true);
  for (const TCase& c : cases)
    EXPECT_EQ(RaisedZDRError(c.Action, c.NoManager),
              "Error - Stored Function Manager is not created. Probably you are using old database format (before "
              "v.5.10). Try to repair the database file. ClassName = TZDRDiskDatabaseData, DatabaseName = '" +
                  Path() + "', DatabaseNameUnicode = '', InMemory = False - Native error: " +
                  std::to_string(c.NoManager));
  EXPECT_EQ(s.FindStoredFunction(lexer, arguments, token), nullptr);
}

TEST_F(LocalSessionTest, ReleaseForgetsTheDatabaseData) {
  // Release frees the session itself, so it must not be put in Sessions, which would free it a
  // second time.
  TZDRLocalSession* s = new TZDRLocalSession;
  // Never added to the open list, so the test has to delete it by hand.
  auto* data = new TZDRDatabaseData;
  s->DatabaseData = data;
  s->Release();  // frees the session, leaves the data alone
  // The pointer was assigned directly, without connecting, so the object never counted this
  // session.
  EXPECT_EQ(data->GetSessionCount(), 0);
  EXPECT_FALSE(data->FreeWhenIdle());
  delete data;
}

TEST_F(LocalSessionTest, MemoryDatabasesAreMadeByName) {
  // Starts from a disk session and turns it into a memory one, with the name in place of the file
  // path.
  auto memory = [&](const AnsiString& name) -> TZDRLocalSession& {
    TZDRLocalSession& s = NewSession();
    s.InMemory = true;
    s.DatabaseName = name;
    s.DatabaseFileName = name;
    return s;
  };
  TZDRLocalSession& a = memory("NOTES");
  EXPECT_FALSE(a.DatabaseExists());
  a.CreateDatabase();  // nothing to write: made, and kept for the sessions to come
  EXPECT_FALSE(a.IsConnected());
  EXPECT_EQ(GetOpenDatabaseDatas().size(), 1u);
  a.SetConnected(true);
  ASSERT_TRUE(a.IsConnected());
  EXPECT_EQ(a.DatabaseData->ClassName(), "TZDRMemoryDatabaseData");
  EXPECT_EQ(a.DatabaseData->DatabaseName, "NOTES");
  TZDRLocalSession& b = memory("notes");  // names of memory databases ignore case
  EXPECT_TRUE(b.DatabaseExists());
  b.SetConnected(true);
  EXPECT_EQ(b.DatabaseData, a.DatabaseData);
  EXPECT_NE(b.SessionID, a.SessionID);
  // A name already open is refused with the same code as an open database file.
  RaisedZDRError([&] { memory("NOTES").CreateDatabase(); }, 20092);
  TZDRLocalSession& other = memory("OTHER");
  // No CreateDatabase came before: connecting to an unknown memory name makes the database.
  other.SetConnected(true);
  EXPECT_NE(other.DatabaseData, a.DatabaseData);
  // A database file is not kept in a stream.
  CreateDatabaseFile();
  TZDRLocalSession& disk = NewSession();
  disk.SetConnected(true);
  TMemoryStream stream;
  // The session is connected, so the refusal is about the kind of database and has its own code,
  // not the 20154 of a disconnected session.
  RaisedZDRError([&] { disk.SaveDatabaseToStream(stream); }, 10888);
}

}  // namespace
