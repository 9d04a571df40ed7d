/*
 * Checks how sessions are found, named, activated and tied to the components around them. A
 * session needs a name before it can be activated, its activation brings up the default session
 * first, and its name is then fixed until it is deactivated. Names are unique across the
 * process-wide session list, so the tests let their sessions go through a unique_ptr or an owner
 * on the stack. The default session is shared by all the tests here, so the one that depends on
 * its state deactivates it first. Two small components play a loading form and a dataset that
 * follows its session's name.
 */
#include "engine/components/Session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ComponentsTestSupport.h"

namespace {

// A component that can be put into the loading state, as a form being
// streamed in is.
class TLoadingOwner : public TComponent {
public:
  TLoadingOwner() : TComponent(nullptr) {}
  // The state lasts until FinishLoading is called, so a test decides when loading ends.
  void BeginLoading() { SetComponentStateItem(csLoading, true); }
};

// A dataset that names its session, as the engine's datasets do.
class TNamingDataSet : public TComponent, public TZDRSessionDataSet {
public:
  explicit TNamingDataSet(TComponent* AOwner) : TComponent(AOwner) {}
  const AnsiString& SessionName() const override { return Name_; }
  // Only this setter counts in Writes; SetSessionNameField stores the name without counting. The
  // tests can thus tell which of the two ways a name arrived by.
  void SetSessionName(const AnsiString& Value) override {
    Name_ = Value;
    ++Writes;
  }
  void SetSessionNameField(const AnsiString& Value) override { Name_ = Value; }
  AnsiString Name_;
  Integer Writes = 0;
};

TEST(SessionListTest, FindsSessionsByNameWithoutRegardToCase) {
  TZDRSessionList& list = Sessions();
  // An empty name stands for the default session in both lookups.
  EXPECT_EQ(list.FindSession(""), DefaultSession());
  EXPECT_EQ(list.GetSession(""), DefaultSession());
  EXPECT_EQ(list.FindSession("default"), DefaultSession());
  EXPECT_EQ(list.GetSession("DEFAULT"), DefaultSession());

  auto named = std::make_unique<TZDRSession>(nullptr);
  named->SetSessionName("Reports");
  EXPECT_EQ(list.FindSession("rEPORTS"), named.get());
  EXPECT_FALSE(named->IsDefault());
  // For an unknown name FindSession returns null, while GetSession raises an error that quotes the
  // name.
  EXPECT_EQ(list.FindSession("Nobody"), nullptr);
  EXPECT_EQ(RaisedZDRError([&] { list.GetSession("Nobody"); }, 20002),
            "Invalid session name 'Nobody' - Native error: 20002");
  const Integer count = list.Count();
  named.reset();
  EXPECT_EQ(list.Count(), count - 1);
  EXPECT_EQ(list.FindSession("Reports"), nullptr);
}

TEST(SessionTest, NamedSessionsActivateTheDefaultSessionFirst) {
  // The default session may be active from an earlier test; switching it off lets the check below
  // show that the named session activated it.
  DefaultSession()->SetActive(false);
  auto session = std::make_unique<TZDRSession>(nullptr);
  session->SetName("S1");
  // Without a session name activation fails and the session stays inactive. The message starts
  // with the component's name, S1.
  EXPECT_EQ(RaisedDatabaseError([&] { session->SetActive(true); }), "S1: Session name missing");
  EXPECT_FALSE(session->Active());

  Integer startups = 0;
  session->OnStartup = [&](TObject* sender) {
    EXPECT_EQ(sender, session.get());
    ++startups;
  };
  session->SetSessionName("Second");
  session->SetActive(true);
  EXPECT_EQ(startups, 1);
  EXPECT_TRUE(session->Active());
  EXPECT_TRUE(DefaultSession()->Active());
  EXPECT_NE(GetEngineSessionHandle(), nullptr);

  // Both ways of changing the name are refused while the session is active.
  EXPECT_EQ(RaisedDatabaseError([&] { session->SetSessionName("Other"); }),
            "S1: Cannot perform this operation on an active session");
  EXPECT_EQ(RaisedDatabaseError([&] { session->SetAutoSessionName(true); }),
            "S1: Cannot perform this operation on an active session");
  session->SetActive(false);
  EXPECT_FALSE(session->Active());
  // Deactivating a named session leaves the default session running, although activating it had
  // started that one.
  EXPECT_TRUE(DefaultSession()->Active());

  // The default session's own handle is the engine handle; without it the
  // engine handle is gone.
  DefaultSession()->SetActive(false);
  RaisedZDRError([] { GetEngineSessionHandle(); }, 20007);
  // Taking the lock activates an inactive session.
  DefaultSession()->LockSession();
  EXPECT_TRUE(DefaultSession()->Active());
  DefaultSession()->UnlockSession();
}

TEST(SessionTest, SessionNamesAreUnique) {
  auto first = std::make_unique<TZDRSession>(nullptr);
  first->SetSessionName("Unique");
  auto second = std::make_unique<TZDRSession>(nullptr);
  // The comparison ignores case, so UNIQUE collides with Unique. The failed attempt leaves the
  // second session free to take another name.
  EXPECT_EQ(RaisedDatabaseError([&] { second->SetSessionName("UNIQUE"); }), "Duplicate session name 'UNIQUE'");
  first->SetSessionName("Unique");  // its own name again
  second->SetSessionName("Another");
  EXPECT_EQ(second->SessionName(), "Another");
}

TEST(SessionTest, AutoSessionNamesNumberTheSessionsAndReuseFreedNumbers) {
  // Each session needs an owner of its own, because an owner with an automatic session accepts no
  // other.
  TComponent ownerA(nullptr), ownerB(nullptr), ownerC(nullptr);
  auto* a = new TZDRSession(&ownerA);
  a->SetName("Work");
  auto* b = new TZDRSession(&ownerB);
  b->SetName("Work");
  a->SetAutoSessionName(true);
  b->SetAutoSessionName(true);
  // Numbers count from 0 and the name shows the number plus one: number 0 gives Work_1, number 1
  // gives Work_2.
  EXPECT_EQ(a->SessionNumber(), 0);
  EXPECT_EQ(a->SessionName(), "Work_1");
  EXPECT_EQ(b->SessionNumber(), 1);
  EXPECT_EQ(b->SessionName(), "Work_2");
  // A generated name is not stored, as it is made anew; once the automatic naming is off, it is
  // stored like any other name.
  EXPECT_FALSE(a->IsSessionNameStored());
  EXPECT_EQ(RaisedDatabaseError([&] { a->SetSessionName("Manual"); }),
            "Work: Cannot modify SessionName while AutoSessionName is enabled");

  // Switching off keeps the text Work_1 but gives number 0 back, so the next automatic session
  // takes 0 and becomes Later_1.
  a->SetAutoSessionName(false);
  EXPECT_TRUE(a->IsSessionNameStored());
  EXPECT_EQ(a->SessionName(), "Work_1");
  auto* c = new TZDRSession(&ownerC);
  c->SetName("Later");
  c->SetAutoSessionName(true);
  EXPECT_EQ(c->SessionNumber(), 0);
  EXPECT_EQ(c->SessionName(), "Later_1");

  // A renamed session follows with its name.
  c->SetName("Renamed");
  EXPECT_EQ(c->SessionName(), "Renamed_1");
  // A session that goes gives its number back.
  delete b;
  auto* d = new TZDRSession(&ownerB);
  d->SetName("Fresh");
  d->SetAutoSessionName(true);
  EXPECT_EQ(d->SessionName(), "Fresh_2");
}

TEST(SessionTest, OneOwnerHasAtMostOneSessionBesideAnAutomaticOne) {
  TComponent owner(nullptr);
  auto* first = new TZDRSession(&owner);
  first->SetName("First");
  auto* second = new TZDRSession(&owner);
  second->SetName("Second");
  // The rule holds from both sides: automatic naming cannot be enabled beside a second session,
  // and below no second session can be added beside an automatic one.
  EXPECT_EQ(RaisedDatabaseError([&] { first->SetAutoSessionName(true); }),
            "First: Cannot enable AutoSessionName property with more than one session on a form or data-module");
  delete second;
  first->SetAutoSessionName(true);
  EXPECT_EQ(AutoSessionOf(&owner), first);
  try {
    // The constructor throws, so C++ releases the memory itself. The count checked at the end
    // shows that the failed session has also left its owner.
    new TZDRSession(&owner);
    ADD_FAILURE() << "a second session was added";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(),
              "Cannot add a session to the form or data-module while session 'First' has AutoSessionName enabled");
  }
  EXPECT_EQ(owner.ComponentCount(), 1);
}

TEST(SessionTest, AnAutomaticNameReachesTheDatasetsAndDatabasesOfTheOwner) {
  TComponent owner(nullptr);
  auto* dataSet = new TNamingDataSet(&owner);
  dataSet->Name_ = "Old";
  auto* db = new TZDRDatabase(&owner);
  auto* session = new TZDRSession(&owner);
  session->SetName("Auto");
  // The dataset and the database were there before the session; enabling the automatic name writes
  // it to both, to the dataset through its counted setter.
  session->SetAutoSessionName(true);
  EXPECT_EQ(dataSet->SessionName(), session->SessionName());
  EXPECT_EQ(dataSet->Writes, 1);
  EXPECT_EQ(db->SessionName(), session->SessionName());

  // A component moved to the owner afterwards takes the name (and, for a
  // database, the session) at once.
  TComponent elsewhere(nullptr);
  auto* later = new TNamingDataSet(&elsewhere);
  auto* laterDb = new TZDRDatabase(&elsewhere);
  owner.InsertComponent(later);
  owner.InsertComponent(laterDb);
  EXPECT_EQ(later->SessionName(), session->SessionName());
  // A component that arrives later gets the name through the field, so no write is counted.
  EXPECT_EQ(later->Writes, 0);
  EXPECT_EQ(laterDb->Session(), session);
  EXPECT_EQ(session->Databases(session->DatabaseCount() - 1), laterDb);
  // The owner still holds the database, so it survives and must fall back to the default session.
  delete session;
  // The database does not keep pointing at the session that went.
  EXPECT_EQ(laterDb->Session(), DefaultSession());
}

TEST(SessionTest, ActiveIsAppliedWhenLoadingEnds) {
  TLoadingOwner owner;
  owner.BeginLoading();
  auto* session = new TZDRSession(&owner);
  session->SetSessionName("Streamed");
  // While the owner is loading, the request is only remembered; Active stays false until
  // FinishLoading applies it.
  session->SetActive(true);
  EXPECT_FALSE(session->Active());
  owner.FinishLoading();
  EXPECT_TRUE(session->Active());
  session->SetActive(false);
}

TEST(SessionTest, DatabaseEventsAreReported) {
  auto session = std::make_unique<TZDRSession>(nullptr);
  session->SetSessionName("Notified");
  std::vector<Integer> kinds;
  session->OnDBNotify = [&](Integer kind, TZDRDatabase*) { kinds.push_back(kind); };
  auto* db = new TZDRDatabase(session.get());
  db->SetInMemory(true);
  db->SetDatabaseName("NotifiedMemory");
  db->Open();
  db->Disconnect();
  delete db;
  // The kinds in order: 2 as the database joins the session, 0 as it opens, 1 as it disconnects
  // and 3 as it goes. The exact comparison also catches a repeated event.
  EXPECT_EQ(kinds, (std::vector<Integer>{2, 0, 1, 3}));
}

// The session lock serialises every thread that takes it, also while the
// session is already locked by another thread.
TEST(SessionTest, TheSessionLockKeepsThreadsApart) {
  TZDRSession* session = DefaultSession();
  // A plain vector with no guard but the session lock; the counters are atomic so that the check
  // itself does not depend on that lock.
  std::vector<Integer> shared;
  std::atomic<Integer> inside{0};
  std::atomic<bool> overlap{false};
  auto work = [&] {
    for (Integer i = 0; i < 2000; ++i) {
      session->LockSession();
      // The same thread may take the lock again, and must then release it as many times.
      session->LockSession();  // nested
      // fetch_add returns the value before the addition, so anything but 0 means another thread is
      // inside.
      if (inside.fetch_add(1) != 0) overlap = true;
      shared.push_back(i);
      inside.fetch_sub(1);
      session->UnlockSession();
      session->UnlockSession();
    }
  };
  std::thread t1(work), t2(work), t3(work);
  t1.join();
  t2.join();
  t3.join();
  EXPECT_FALSE(overlap);
  // Three threads with 2000 rounds each make 6000 entries.
  EXPECT_EQ(shared.size(), 6000u);
}

}  // namespace
