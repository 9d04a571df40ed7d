// A session's databases as its datasets use them: found by name, made on
// demand, counted, and closed or freed when the last user lets go.
#include <gtest/gtest.h>

#include "ComponentsTestSupport.h"
#include "engine/components/Session.h"
#include "engine/storage/table/DatabaseData.h"

namespace {

class SessionDatabasesTest : public ComponentsTest {
protected:
  // Session names must be unique among the living sessions, so the name is built from the running
  // test's own name.
  void SetUp() override {
    Session = std::make_unique<TZDRSession>(nullptr);
    Session->SetSessionName(std::string("Datasets_") +
                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  // Destroying the session also frees the databases created with it as owner, so the tests need
  // not delete them.
  void TearDown() override { Session.reset(); }

  std::unique_ptr<TZDRSession> Session;
};

TEST_F(SessionDatabasesTest, ADatabaseMadeOnDemandStaysRegisteredButDisconnectedAtItsLastClose) {
  // The arguments are the name, in-memory, the owner and temporary. Nothing declares this name, so
  // the session makes the component itself and owns it, with KeepConnection off and one reference
  // for the caller.
  TZDRDatabase* db = Session->OpenDatabase("OnDemandMemory", true, nullptr, false);
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(db->Owner(), Session.get());
  EXPECT_EQ(db->Session(), Session.get());
  EXPECT_FALSE(db->KeepConnection());
  EXPECT_TRUE(db->Connected());
  EXPECT_EQ(db->RefCount(), 1);
  EXPECT_EQ(db->DatabaseName(), "OnDemandMemory");
  EXPECT_TRUE(Session->Active());

  // The lookup ignores case, so the same component comes back and the count goes from 1 to 2. The
  // first close leaves it connected at 1; the second reaches 0 and disconnects it, because
  // KeepConnection is off.
  EXPECT_EQ(Session->OpenDatabase("ondemandmemory", true, nullptr, false), db);
  EXPECT_EQ(db->RefCount(), 2);
  Session->CloseDatabase(db);
  EXPECT_TRUE(db->Connected());
  Session->CloseDatabase(db);
  EXPECT_FALSE(db->Connected());
  EXPECT_EQ(db->RefCount(), 0);
  // Only the connection has gone. The component stays in the session's list, which is why the
  // pointer can still be used below.
  ASSERT_EQ(Session->DatabaseCount(), 1);
  EXPECT_EQ(Session->Databases(0), db);
  // The count never goes below 0.
  Session->CloseDatabase(db);
  EXPECT_EQ(db->RefCount(), 0);
  // Found again by name.
  EXPECT_EQ(Session->OpenDatabase("OnDemandMemory", true, nullptr, false), db);
  EXPECT_EQ(db->RefCount(), 1);
  Session->CloseDatabase(db);
}

TEST_F(SessionDatabasesTest, TheNameMemoryAndOpenMemoryDatabasesAreTakenAsInMemory) {
  // The in-memory argument is false, yet the name MEMORY alone selects the in-memory database that
  // all sessions share.
  TZDRDatabase* shared = Session->OpenDatabase("MEMORY", false, nullptr, false);
  ASSERT_NE(shared, nullptr);
  EXPECT_TRUE(shared->InMemory());
  EXPECT_EQ(shared->EngineSession()->DatabaseData, FindOpenDatabaseData(true, false, "MEMORY", u""));
  Session->CloseDatabase(shared);

  {
    // The component is destroyed at the end of this block, but the memory database it created
    // stays open in the engine. That is how the next call can recognise the name as in-memory
    // although the argument says false.
    auto creator = std::make_unique<TZDRDatabase>(nullptr);
    creator->SetInMemory(true);
    creator->SetDatabaseName("NamedMemory");
    creator->CreateDatabase();
  }
  TZDRDatabase* named = Session->OpenDatabase("NamedMemory", false, nullptr, false);
  ASSERT_NE(named, nullptr);
  EXPECT_TRUE(named->InMemory());
  Session->CloseDatabase(named);
}

TEST_F(SessionDatabasesTest, ADeclaredDatabaseIsFoundAndKeepsItsConnection) {
  CreateFile();
  // A database that the program constructs starts with KeepConnection on, unlike one made on
  // demand.
  auto* declared = new TZDRDatabase(Session.get());
  declared->SetDatabaseName("Declared");
  declared->SetDatabaseFileName(Path());
  EXPECT_TRUE(declared->KeepConnection());
  {
    // The dataset finds its database by two names, first the session's and then the database's, so
    // both must be set before Open.
    TBoundDataSet dataSet("Declared");
    dataSet.SessionNameOfDataSet = Session->SessionName();
    dataSet.Open();
    EXPECT_EQ(dataSet.Database, declared);
    EXPECT_EQ(declared->RefCount(), 1);
    EXPECT_EQ(declared->GetDataSetCount(), 1);
    dataSet.Close();
    EXPECT_EQ(declared->RefCount(), 0);
    EXPECT_EQ(declared->GetDataSetCount(), 0);
    // The count is 0, but KeepConnection holds the connection open.
    EXPECT_TRUE(declared->Connected());
    // Opening and closing again returns the count to where it was.
    declared->Open();
    dataSet.Open();
    // The explicit Open holds one reference and the dataset adds another, giving 2. Closing the
    // dataset returns only its own, leaving 1.
    EXPECT_EQ(declared->RefCount(), 2);
    dataSet.Close();
    EXPECT_EQ(declared->RefCount(), 1);
  }
  // KeepConnection False at count 0 closes the database.
  Session->CloseDatabase(declared);
  // The close above brought the count to 0 with the connection still up; switching KeepConnection
  // off then disconnects at once instead of waiting for another close.
  declared->SetKeepConnection(false);
  EXPECT_FALSE(declared->Connected());
}

TEST_F(SessionDatabasesTest, ATemporaryDatabaseIsFreedAtItsLastClose) {
  const Integer before = Session->DatabaseCount();
  TZDRDatabase* temporary = Session->OpenDatabase("TEMP_1", false, nullptr, true);
  ASSERT_NE(temporary, nullptr);
  EXPECT_TRUE(temporary->Temporary());
  // Whatever its own name, here TEMP_1, a temporary database works on the engine's one shared TEMP
  // data. Transactions are refused on it.
  EXPECT_EQ(temporary->EngineSession()->DatabaseData, FindOpenDatabaseData(false, true, "TEMP", u""));
  RaisedZDRError([&] { temporary->StartTransaction(); }, 10831);
  EXPECT_EQ(Session->DatabaseCount(), before + 1);
  // This last close frees the component, so the pointer must not be used afterwards and only the
  // session's count is checked.
  Session->CloseDatabase(temporary);
  EXPECT_EQ(Session->DatabaseCount(), before);
}

TEST_F(SessionDatabasesTest, ADatabaseThatCannotBeOpenedGivesNothing) {
  const Integer before = Session->DatabaseCount();
  // A disk database named by no component and no file.
  EXPECT_EQ(Session->OpenDatabase("NoSuchDatabase", false, nullptr, false), nullptr);
  EXPECT_EQ(Session->DatabaseCount(), before);
  // A declared database whose file is missing stays declared.
  auto* declared = new TZDRDatabase(Session.get());
  declared->SetDatabaseName("Missing");
  declared->SetDatabaseFileName(Path("missing.vxm"));
  EXPECT_EQ(Session->OpenDatabase("Missing", false, nullptr, false), nullptr);
  EXPECT_EQ(Session->DatabaseCount(), before + 1);
  EXPECT_EQ(declared->RefCount(), 0);
  // A dataset reports it in its own words.
  TBoundDataSet dataSet("Missing");
  dataSet.SessionNameOfDataSet = Session->SessionName();
  // The dataset turns the null result into an error of its own and keeps no pointer to the
  // declared database.
  RaisedZDRError([&] { dataSet.Open(); }, 11245);
  EXPECT_FALSE(dataSet.Active());
  EXPECT_EQ(dataSet.Database, nullptr);
}

TEST_F(SessionDatabasesTest, AnOwnersSharedDatabaseIsPreferred) {
  TComponent owner(nullptr);
  auto* plain = new TZDRDatabase(Session.get());
  plain->SetInMemory(true);
  plain->SetDatabaseName("Preferred");
  // This one belongs to the owner and joins the session by name only. Both databases carry the
  // same name in one session, so the owner passed to the search decides: none gives the plain one,
  // this owner gives the shared one.
  auto* shared = new TZDRDatabase(&owner);
  shared->SetSessionName(Session->SessionName());
  shared->SetInMemory(true);
  shared->SetHandleShared(true);
  shared->SetDatabaseName("Preferred");
  EXPECT_EQ(Session->DoFindDatabase("Preferred", true, nullptr, false), plain);
  EXPECT_EQ(Session->DoFindDatabase("Preferred", true, &owner, false), shared);
  // The kind must match as well: asking for a disk or a temporary database finds neither of the
  // two.
  EXPECT_EQ(Session->DoFindDatabase("Preferred", false, &owner, false), nullptr);
  EXPECT_EQ(Session->DoFindDatabase("Preferred", true, &owner, true), nullptr);
}

TEST_F(SessionDatabasesTest, DeactivationFreesTemporaryDatabasesAndDisconnectsTheOthersLastFirst) {
  CreateFile("a.vxm");
  CreateFile("b.vxm");
  std::vector<std::string> events;
  auto declare = [&](const std::string& name) {
    auto* db = new TZDRDatabase(Session.get());
    db->SetDatabaseName(name);
    db->SetDatabaseFileName(Path(name + ".vxm"));
    db->AfterDisconnect = [&events, name](TObject*) { events.push_back(name); };
    db->Open();
    return db;
  };
  TZDRDatabase* a = declare("a");
  // Opened between a and b, so the registration order is a, temporary, b and the expected closing
  // order is the reverse.
  TZDRDatabase* temporary = Session->OpenDatabase("TEMP_2", false, nullptr, true);
  ASSERT_NE(temporary, nullptr);
  temporary->AfterDisconnect = [&events](TObject*) { events.push_back("temporary"); };
  TZDRDatabase* b = declare("b");
  const Integer count = Session->DatabaseCount();

  Session->SetActive(false);
  EXPECT_EQ(events, (std::vector<std::string>{"b", "temporary", "a"}));
  // Only the temporary database is freed, so the count drops by one; a and b stay registered, and
  // the reference from their Open is dropped.
  EXPECT_EQ(Session->DatabaseCount(), count - 1);
  EXPECT_FALSE(a->Connected());
  EXPECT_FALSE(b->Connected());
  EXPECT_EQ(a->RefCount(), 0);
}

TEST_F(SessionDatabasesTest, AGoingSessionHandsItsOtherDatabasesToTheDefaultSession) {
  TComponent owner(nullptr);
  auto* db = new TZDRDatabase(&owner);
  // The owner, not the session, owns this database, so it outlives the session that is destroyed
  // below.
  db->SetSessionName(Session->SessionName());
  db->SetInMemory(true);
  db->SetDatabaseName("Handed");
  db->Open();
  EXPECT_EQ(db->Session(), Session.get());
  EXPECT_EQ(DefaultSession()->DoFindDatabase("Handed", true, nullptr, false), nullptr);
  // The database is disconnected first, then its session name is emptied, which stands for the
  // default session, where it can now be found.
  Session.reset();
  EXPECT_FALSE(db->Connected());
  EXPECT_EQ(db->Session(), DefaultSession());
  EXPECT_EQ(db->SessionName(), "");
  EXPECT_EQ(DefaultSession()->DoFindDatabase("Handed", true, nullptr, false), db);
}

}  // namespace
