/*
 * Exercises the in-memory database object: its defaults, the ids it gives sessions, table lookup
 * and comments, and a save and load through a stream, both intact and damaged. The tests work on
 * the fixture's Database and Session; where a fresh database is needed, they disconnect the
 * session, replace the object and connect again, in that order. The cursor and stored-function
 * manager factories are registered outside any database object, so they outlast a replaced one and
 * have to be cleared between tests.
 */
#include "engine/storage/memory/MemoryDatabaseData.h"

#include <gtest/gtest.h>

#include "engine/foundations/ZDRStreams.h"
#include "engine/storage/memory/StreamValues.h"
#include "tests/engine/foundations/RaisedZDRError.h"
#include "tests/engine/storage/memory/MemoryTestSupport.h"

namespace {

// A stored-function manager whose stream form is its text; the database
// stream uses nothing else of it.
class TFunctions : public TZDRStoredFunctionAccess {
public:
  void SaveToStream(TStream& s) override { WriteWideStringToStream(Text, s, 1); }
  void LoadFromStream(TStream& s) override { ReadWideStringFromStream(Text, s, 2); }
  WideString Text;

  void ParseAndAdd(TZDRLocalSession*, const WideString&) override { Unused(); }
  void LockedAddFunction(std::unique_ptr<TZDRStoredFunction>&, const WideString&) override { Unused(); }
  void ParseFunction(TZDRLocalSession*, TZDRLexer&, WideString&, std::unique_ptr<TZDRStoredFunction>&,
                     const TToken&) override {
    Unused();
  }
  void LockedDropFunction(TZDRLocalSession*, const WideString&) override { Unused(); }
  void LockedAlterFunction(TZDRLocalSession*, const WideString&, const WideString&) override { Unused(); }
  void LockedRenameFunction(TZDRLocalSession*, const WideString&, const WideString&) override { Unused(); }
  bool ExecuteFunction(TZDRLocalSession*, const WideString&, TZDRSQLParams*, TZDRVariant*) override {
    Unused();
  }
  void GetFunctionScript(const WideString&, WideString&) override { Unused(); }
  TZDRStoredFunction* FindFunction(TZDRLocalSession*, TZDRLexer&, std::unique_ptr<TZDRExpressions>&, const TToken&,
                                   TZDRStoredFunction*) override {
    Unused();
  }
  void GetFunctionNames(TStrings*, TStrings*, bool) override { Unused(); }
  void GetFunctionNameLists(TZDRWideStringList*, TZDRWideStringList*, bool) override { Unused(); }
  void GetAllScripts(WideString&) override { Unused(); }

private:
  // Throws and so never returns, which lets the overrides with a result, such as ExecuteFunction,
  // end without a return statement.
  [[noreturn]] static void Unused() { throw EZDRException(1, "not used by the database stream"); }
};

class MemoryDatabase : public MemoryTest {
protected:
  MemoryDatabase() {
    RegisterSessionCursorFactory([](TZDRStorageSession& S) { return std::make_unique<TMemCursor>(&S); });
  }
  // Clears both factories, including the manager factory that only some tests register, so that
  // the next test starts without them.
  ~MemoryDatabase() override {
    RegisterSessionCursorFactory(nullptr);
    RegisterMemoryStoredFunctionManagerFactory(nullptr);
  }
};

TEST_F(MemoryDatabase, Settings) {
  EXPECT_TRUE(Database->InMemory);
  EXPECT_FALSE(Database->Temporary);
  EXPECT_EQ(Database->LockParams.RetryCount, 1000);
  EXPECT_EQ(Database->LockParams.Delay, 1);
  EXPECT_EQ(Database->PageManager, nullptr);
  EXPECT_EQ(Database->StoredFunctionManager, nullptr);
  // The manager is created while a database is constructed. Database already exists without one,
  // so a second object is needed to see the factory take effect.
  RegisterMemoryStoredFunctionManagerFactory([] { return std::make_unique<TFunctions>(); });
  TZDRMemoryDatabaseData other;
  EXPECT_NE(other.StoredFunctionManager, nullptr);
}

TEST_F(MemoryDatabase, SessionsOnOneThreadGetIdsOfTheirOwn) {
  TStorageTestSession second, third;
  Connect(second);
  EXPECT_EQ(Session.SessionID, 1);
  EXPECT_EQ(second.SessionID, 2);
  // Ids 1 and 2 are taken at this point. Disconnecting frees 1, which the third session then
  // receives; when Session returns, 1 and 2 are both in use and it gets 3.
  Disconnect(Session);
  Connect(third);
  EXPECT_EQ(third.SessionID, 1);
  Connect(Session);
  EXPECT_EQ(Session.SessionID, 3);
  Disconnect(second);
  Disconnect(third);
}

TEST_F(MemoryDatabase, TablesAndComments) {
  TMemCursor& c = NewCursor();
  c.TableName = u"Orders";
  c.MemoryTableAllocBy = 7;
  auto* t = static_cast<TZDRMemoryTableData*>(Database->CreateTableData(c));
  EXPECT_EQ(t->TableName(), u"Orders");
  EXPECT_EQ(t->AllocBy, 7);
  EXPECT_TRUE(t->InMemory);
  EXPECT_EQ(Database->GetTableData(c), t);
  // The table was created as "Orders"; writing through "ORDERS" and reading through "orders" shows
  // that the lookup ignores case.
  Database->SetTableComment(u"ORDERS", u"all of them");
  WideString comment = u"stale";
  Database->GetTableComment(u"orders", comment);
  EXPECT_EQ(comment, u"all of them");
  // An unknown table empties the output string, so the earlier text does not survive.
  Database->GetTableComment(u"missing", comment);
  EXPECT_EQ(comment, u"");
  // Setting a comment on an unknown table must pass without an exception.
  Database->SetTableComment(u"missing", u"x");
}

TEST_F(MemoryDatabase, StreamOfTablesAndStoredFunctions) {
  RegisterMemoryStoredFunctionManagerFactory([] { return std::make_unique<TFunctions>(); });
  // The first database was built before the factory was registered and has no manager, so it is
  // replaced.
  Disconnect(Session);
  Database = std::make_unique<TZDRMemoryDatabaseData>();
  Connect(Session);
  static_cast<TFunctions&>(*Database->StoredFunctionManager).Text = u"FUNCTION F";
  TZDRMemoryTableData& a = NewTable(u"A");
  Insert(a, 1);
  Insert(a, 2);
  TZDRMemoryTableData& b = NewTable(u"B", true);
  Insert(b, 3);
  TZDRMemoryStream s;
  Database->SaveToStream(Session, s, 1, 6, 0);
  // The stream opens with the number of tables as a 32-bit integer, here 2 for A and B.
  EXPECT_EQ(GetInt32(s.Memory()), 2);

  Disconnect(Session);
  Database = std::make_unique<TZDRMemoryDatabaseData>();
  Connect(Session);
  s.SetPosition(0);
  Database->LoadFromStream(Session, s);
  // Ending exactly at the stream's size shows that the function text stored with the tables was
  // consumed too.
  EXPECT_EQ(s.Position(), s.Size());
  EXPECT_EQ(static_cast<TFunctions&>(*Database->StoredFunctionManager).Text, u"FUNCTION F");
  auto* la = static_cast<TZDRMemoryTableData*>(Database->FindTableDataByName(u"A"));
  auto* lb = static_cast<TZDRMemoryTableData*>(Database->FindTableDataByName(u"B"));
  ASSERT_NE(la, nullptr);
  ASSERT_NE(lb, nullptr);
  // The second number of each pair is the inserted value; the first starts at 0 in each table.
  EXPECT_EQ(Rows(*la), (std::vector<std::pair<Integer, Integer>>{{0, 1}, {1, 2}}));
  EXPECT_EQ(Rows(*lb), (std::vector<std::pair<Integer, Integer>>{{0, 3}}));
  EXPECT_EQ(lb->GetIndexDefs()->Count(), 1);
}

TEST_F(MemoryDatabase, DamagedDatabaseStreams) {
  TZDRMemoryTableData& a = NewTable(u"A");
  Insert(a, 1);
  TZDRMemoryStream s;
  Database->SaveToStream(Session, s, 0, 0, 0);
  // Kept so that the stream can be cut back to its intact length after bytes are appended.
  const Int64 size = s.Size();
  Disconnect(Session);
  Database = std::make_unique<TZDRMemoryDatabaseData>();
  Connect(Session);

  // A count the bytes cannot hold.
  PutInt32(s.Memory(), 1000);
  s.SetPosition(0);
  RaisedZDRError([&] { Database->LoadFromStream(Session, s); }, 11760);
  // A negative count is refused with the same error code as one that is too large.
  PutInt32(s.Memory(), -1);
  s.SetPosition(0);
  RaisedZDRError([&] { Database->LoadFromStream(Session, s); }, 11760);
  // Restores the true count of one table, so that the next failure comes from the trailing bytes
  // alone.
  PutInt32(s.Memory(), 1);

  // Bytes behind the tables without a stored-function manager.
  s.SetPosition(size);
  s.WriteBuffer("junk", 4);
  s.SetPosition(0);
  RaisedZDRError([&] { Database->LoadFromStream(Session, s); }, 11997);

  // A table that fails to load: its cursor is closed and the failure passes on.
  s.SetSize(size);
  // Offset 4 is the first byte after the 32-bit table count.
  s.Memory()[4] = 'X';  // the table stream's signature
  s.SetPosition(0);
  RaisedZDRError([&] { Database->LoadFromStream(Session, s); }, 10161);

  // Saving needs a session cursor, so without a cursor factory it fails with a code of its own.
  RegisterSessionCursorFactory(nullptr);
  s.SetPosition(0);
  RaisedZDRError([&] { Database->SaveToStream(Session, s, 0, 0, 0); }, 11996);
}

}  // namespace
