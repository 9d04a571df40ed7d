/*
 * Checks how a transaction carries several tables through commit and rollback. A commit upgrades
 * the locks of written tables, prepares each table, publishes them all inside one atomic unit, and
 * only then releases locks and flushes the database. The table doubles and the page manager write
 * to one shared log, so a single comparison proves the order across all of them. Failure flags
 * break one step at a time, and the log then shows whether the tables were rolled back or
 * released. Time is a plain counter, so waiting for a lock takes no real time.
 */
#include "engine/storage/table/Transaction.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/storage/table/TableLockManager.h"
#include "tests/engine/foundations/RaisedZDRError.h"
#include "tests/engine/storage/table/TestDatabaseData.h"
#include "tests/engine/storage/table/TestSession.h"

namespace {

// Session ids; both differ from -1, which the tables and lock counts use for no session.
constexpr Integer Me = 3, Other = 7;

// A written table as the advanced table data presents it to a transaction:
// a real lock manager on a test clock, and a log of what was asked of it.
class TTxTable final : public TZDRTransactionTable, public TZDRTableLockOwner {
public:
  TTxTable(std::string Name, std::vector<std::string>& Log, Cardinal& Clock)
      : Name(std::move(Name)), FLog(Log), Locks(this, false, TZDRLockParams{100, 1}) {
    // Both callbacks refer to the fixture's Clock. A sleep of 5 ms just adds 5 to it, so a waiting
    // lock reaches its time limit at once.
    Locks.TickCount = [&Clock] { return Clock; };
    Locks.SleepFor = [&Clock](Cardinal ms) { Clock += ms; };
  }

  bool TableIsExclusive() const override { return false; }
  Integer TableWriterSession() const override { return Writer; }

  Integer GetWriterSession() override { return Writer; }
  Integer GetLockWaitTime() override { return Locks.WaitTime(); }
  bool UpgradeLockForCommit(Integer SessionID) override {
    ++Upgrades;
    return Locks.UpgradeLockForCommit(SessionID);
  }
  void EndUpgradeForCommit(Integer SessionID) override { Locks.EndUpgradeForCommit(SessionID); }
  void PrepareCommit(Integer /*SessionID*/) override {
    // Logged before the throw, so a table whose preparation fails still appears in the log as
    // asked.
    FLog.push_back("prepare " + Name);
    if (PrepareFails) throw EZDRException(99002, "state read failed");
  }
  void PublishTableChanges(Integer /*SessionID*/) override {
    FLog.push_back("commit " + Name);
    // Taken before OnPublish and the failure, so the owner is known even when publishing throws.
    // The initial -2 means never published, while -1 means published without a read-write owner.
    RWOwnerAtCommit = Locks.Counts().RWOwner;
    if (OnPublish) OnPublish();
    if (CommitFails) throw EZDRException(99001, "publishing failed");
  }
  void ReleaseAfterCommit(Integer SessionID) override {
    FLog.push_back("release " + Name);
    // The locks go before the failure is raised, so a throwing release or rollback still leaves
    // the table unlocked.
    Finish(SessionID);
    if (ReleaseFails) throw std::runtime_error("release failed");
  }
  void RollbackTableChanges(Integer SessionID) override {
    FLog.push_back("rollback " + Name);
    Finish(SessionID);
    if (RollbackFails) throw std::runtime_error("rollback failed");
  }

  // The session's first change inside its transaction: IS then IRW, both
  // kept for the transaction; the IS hold of the operation itself ends.
  void Write(Integer SessionID) {
    // A failed ASSERT only leaves this helper, not the calling test, and Writer then stays unset.
    ASSERT_TRUE(Locks.Lock(SessionID, tlmIntentShared, true));
    ASSERT_TRUE(Locks.Lock(SessionID, tlmIntentReadWrite, true));
    // Ends only the operation's own hold; the one taken for the transaction stays, so ISCount is
    // still 1 afterwards.
    Locks.Unlock(SessionID, tlmIntentShared);
    Writer = SessionID;
  }

  std::string Name;
  std::vector<std::string>& FLog;
  TZDRTableLockManager Locks;
  Integer Writer = -1;
  Integer Upgrades = 0;
  Integer RWOwnerAtCommit = -2;
  bool PrepareFails = false;
  bool CommitFails = false;
  bool ReleaseFails = false;
  bool RollbackFails = false;
  std::function<void()> OnPublish;

private:
  void Finish(Integer SessionID) {
    Locks.ReleaseTransactionLocks(SessionID);
    // Another session's claim as writer is left alone.
    if (Writer == SessionID) Writer = -1;
  }
};

// The database's page manager as far as a commit's unit of atomic writes
// goes: where units begin and how they end, in the tables' log.
class TUnitLoggingPages final : public TZDRMemoryPageManager {
public:
  explicit TUnitLoggingPages(std::vector<std::string>& Log) : FLog(Log) {}
  void BeginAtomicWrite() override { FLog.push_back("begin unit"); }
  void EndAtomicWrite(bool Commit) override {
    // Records what was asked, not what succeeded: with EndFails set, "unit durable" is logged and
    // the call then throws.
    FLog.push_back(Commit ? "unit durable" : "unit undone");
    if (Commit && EndFails) throw EZDRException(50104, "journal flush failed");
  }
  bool EndFails = false;

private:
  std::vector<std::string>& FLog;
};

// Member order matters here: InstallPages uses Log and Database, and the tables keep references to
// Log and Clock, so those must be declared first. Transactions live in the test bodies and are
// therefore destroyed before the tables they point to.
class TransactionTest : public ::testing::Test {
protected:
  TUnitLoggingPages& InstallPages() {
    auto pages = std::make_unique<TUnitLoggingPages>(Log);
    // The reference is taken before the pointer is moved away; the object itself stays where it
    // is, so Pages remains valid as long as the database keeps it.
    TUnitLoggingPages& kept = *pages;
    Database.PageManager = std::move(pages);
    return kept;
  }

  std::unique_ptr<TZDRTransaction> NewTransaction() {
    auto t = std::make_unique<TZDRTransaction>(&Session, &Database);
    // Every look at the clock lets 10 ms pass, so the upgrade rounds end.
    t->TickCount = [this] { return Clock += 10; };
    return t;
  }

  Cardinal Clock = 1000;
  std::vector<std::string> Log;
  TStorageTestSession Session{Me};
  TStorageTestDatabaseData Database;
  TUnitLoggingPages& Pages = InstallPages();
  TTxTable A{"A", Log, Clock};
  TTxTable B{"B", Log, Clock};
};

TEST_F(TransactionTest, AddTableListsEachTableOnceInOrderOfFirstChange) {
  auto t = NewTransaction();
  EXPECT_EQ(t->SessionID(), Me);
  EXPECT_TRUE(t->AddTable(&B));
  EXPECT_TRUE(t->AddTable(&A));
  EXPECT_FALSE(t->AddTable(&B));
  // B was added first and stays first; the repeated add returned false and neither moved nor
  // doubled it.
  EXPECT_EQ(t->Tables(), (std::vector<TZDRTransactionTable*>{&B, &A}));
  EXPECT_EQ(RaisedZDRError([&] { t->AddTable(nullptr); }, 11908), "Nil pointer occured - Native error: 11908");
  t->Rollback();
}

TEST_F(TransactionTest, CommitUpgradesWrittenTablesThenPublishesInOrderAndReleasesLocks) {
  A.Write(Me);
  B.Write(Me);
  auto t = NewTransaction();
  t->AddTable(&A);
  t->AddTable(&B);
  EXPECT_EQ(A.Locks.Counts().ISCount, 1) << "the transaction keeps its IS lock";

  t->Commit(true);

  EXPECT_EQ(Log, (std::vector<std::string>{"prepare A", "prepare B", "begin unit", "commit A", "commit B",
                                            "unit durable", "release A", "release B"}));
  // Publishing saw session 3 as read-write owner, so the upgrade from the intent lock came before
  // it.
  EXPECT_EQ(A.RWOwnerAtCommit, Me);
  EXPECT_EQ(B.RWOwnerAtCommit, Me);
  for (TTxTable* table : {&A, &B}) {
    const TZDRTableLockCounts c = table->Locks.Counts();
    EXPECT_EQ(c.RWOwner, -1);
    EXPECT_EQ(c.IRWOwner, -1);
    EXPECT_EQ(c.ISCount, 0);
    EXPECT_TRUE(table->Locks.QueuedSessions().empty());
  }
  EXPECT_TRUE(t->Finished());
  EXPECT_EQ(Database.Flushes, 1);
}

// Neither table method nor lock names a writer here, as Write was not called, so GetWriterSession
// gives -1 and no upgrade is tried. The other steps still run, and Commit(false) leaves the flush
// out.
TEST_F(TransactionTest, TablesWithoutWriterCommitWithoutAnyUpgrade) {
  auto t = NewTransaction();
  t->AddTable(&A);
  t->Commit(false);
  EXPECT_EQ(A.Upgrades, 0);
  EXPECT_EQ(A.Locks.Counts().RWOwner, -1);
  EXPECT_EQ(Log,
            (std::vector<std::string>{"prepare A", "begin unit", "commit A", "unit durable", "release A"}));
  EXPECT_EQ(Database.Flushes, 0);
}

TEST_F(TransactionTest, SharedLockOfAnotherSessionPastTheWaitTimeRollsEverythingBack) {
  A.Write(Me);
  B.Write(Me);
  // The other session's shared lock keeps B from being upgraded for as long as it is held.
  ASSERT_TRUE(B.Locks.Lock(Other, tlmShared, false));
  auto t = NewTransaction();
  t->AddTable(&A);
  t->AddTable(&B);

  EXPECT_EQ(RaisedZDRError([&] { t->Commit(true); }, 10826),
            "Commit operation failed - rollback called. Some of modified tables are locked by other sessions - "
            "Native error: 10826");

  // No "prepare" and no "begin unit": the commit gave up during the upgrades, before any table was
  // asked to write.
  EXPECT_EQ(Log, (std::vector<std::string>{"rollback A", "rollback B"}));
  EXPECT_GT(B.Upgrades, 1) << "the rounds retry until the wait time has passed";
  EXPECT_TRUE(t->Finished());
  EXPECT_EQ(Database.Flushes, 0);
  // Nothing of the committing session is left: no queued request stands
  // ahead of others and A's read-write lock went with the rollback.
  for (TTxTable* table : {&A, &B}) {
    EXPECT_TRUE(table->Locks.QueuedSessions().empty());
    EXPECT_EQ(table->Locks.Counts().RWOwner, -1);
    EXPECT_EQ(table->Locks.Counts().IRWOwner, -1);
  }
  B.Locks.Unlock(Other, tlmShared);
  // Succeeds only if the failed commit left neither a lock nor a queued request on B.
  EXPECT_TRUE(B.Locks.Lock(Other, tlmReadWrite, false));
}

TEST_F(TransactionTest, ALockReleasedWithinTheWaitTimeLetsTheCommitThrough) {
  B.Write(Me);
  ASSERT_TRUE(B.Locks.Lock(Other, tlmShared, false));
  auto t = NewTransaction();
  t->AddTable(&B);
  Integer looks = 0;
  // Replaces the fixture's clock and plays the other session as well: the third look drops the
  // blocking lock while the commit is still trying. The clock must keep advancing, or a commit
  // that never gets its lock would not reach its time limit.
  t->TickCount = [&] {
    if (++looks == 3) B.Locks.Unlock(Other, tlmShared);
    return Clock += 10;
  };
  t->Commit(false);
  EXPECT_EQ(Log,
            (std::vector<std::string>{"prepare B", "begin unit", "commit B", "unit durable", "release B"}));
  EXPECT_EQ(B.RWOwnerAtCommit, Me);
}

TEST_F(TransactionTest, AFailingTablePublishRollsBackAllTablesAndPassesItsFailureOn) {
  A.Write(Me);
  B.Write(Me);
  B.CommitFails = true;
  auto t = NewTransaction();
  t->AddTable(&A);
  t->AddTable(&B);
  // A keeps its read-write lock while B publishes: nobody reads A's changes
  // before the unit holding both is durable.
  Integer aOwnerDuringB = -2;
  // Runs inside B's publish, just before it throws. If it did not run, aOwnerDuringB would stay at
  // -2 and the check below would fail.
  B.OnPublish = [&] { aOwnerDuringB = A.Locks.Counts().RWOwner; };
  EXPECT_EQ(RaisedZDRError([&] { t->Commit(true); }, 99001), "publishing failed - Native error: 99001");
  EXPECT_EQ(Log, (std::vector<std::string>{"prepare A", "prepare B", "begin unit", "commit A", "commit B",
                                            "unit undone", "rollback A", "rollback B"}))
      << "the unit is undone before the tables roll back, and no table released its locks first";
  EXPECT_EQ(aOwnerDuringB, Me);
  EXPECT_TRUE(t->Finished());
  EXPECT_EQ(A.Locks.Counts().RWOwner, -1);
  EXPECT_EQ(B.Locks.Counts().RWOwner, -1);
  EXPECT_EQ(Database.Flushes, 0);
  Log.clear();
  t.reset();
  EXPECT_TRUE(Log.empty()) << "a finished transaction is not rolled back again";
}

TEST_F(TransactionTest, AFailingStateReadRollsBackBeforeAnyTablePublishes) {
  A.Write(Me);
  B.Write(Me);
  B.PrepareFails = true;
  auto t = NewTransaction();
  t->AddTable(&A);
  t->AddTable(&B);
  EXPECT_EQ(RaisedZDRError([&] { t->Commit(true); }, 99002), "state read failed - Native error: 99002");
  // A had prepared without trouble and is rolled back all the same; no unit was begun, so none has
  // to be undone.
  EXPECT_EQ(Log, (std::vector<std::string>{"prepare A", "prepare B", "rollback A", "rollback B"}));
  EXPECT_TRUE(t->Finished());
}

TEST_F(TransactionTest, AUnitThatCannotBeMadeDurableIsAFailedCommit) {
  A.Write(Me);
  B.Write(Me);
  Pages.EndFails = true;
  auto t = NewTransaction();
  t->AddTable(&A);
  t->AddTable(&B);
  EXPECT_EQ(RaisedZDRError([&] { t->Commit(true); }, 50104), "journal flush failed - Native error: 50104");
  // "unit durable" stands here because it is logged before the flush fails. What tells the failure
  // is that rollbacks follow it instead of releases.
  EXPECT_EQ(Log, (std::vector<std::string>{"prepare A", "prepare B", "begin unit", "commit A", "commit B",
                                            "unit durable", "rollback A", "rollback B"}));
  EXPECT_EQ(A.Locks.Counts().IRWOwner, -1);
  EXPECT_EQ(Database.Flushes, 0);
}

TEST_F(TransactionTest, AFailedLockReleaseAfterTheDurableUnitStillReleasesEveryTable) {
  A.Write(Me);
  B.Write(Me);
  A.ReleaseFails = true;
  auto t = NewTransaction();
  t->AddTable(&A);
  t->AddTable(&B);
  // The exception reaches the caller although the changes stand, so a throwing Commit does not by
  // itself mean a rollback. B is still released and the flush still runs.
  EXPECT_THROW(t->Commit(true), std::runtime_error);
  EXPECT_EQ(Log, (std::vector<std::string>{"prepare A", "prepare B", "begin unit", "commit A", "commit B",
                                            "unit durable", "release A", "release B"}))
      << "the commit is durable: nothing rolls back";
  EXPECT_TRUE(t->Finished());
  EXPECT_EQ(B.Locks.Counts().RWOwner, -1);
  EXPECT_EQ(Database.Flushes, 1);
}

TEST_F(TransactionTest, AFailedFlushDoesNotFailTheCommit) {
  Database.FlushFails = true;
  auto t = NewTransaction();
  t->AddTable(&A);
  t->Commit(true);
  EXPECT_TRUE(t->Finished());
  // The flush was attempted, and its failure was not passed on to the caller.
  EXPECT_EQ(Database.Flushes, 1);
}

TEST_F(TransactionTest, RollbackAsksEveryTableEvenWhenOneFails) {
  A.Write(Me);
  A.RollbackFails = true;
  auto t = NewTransaction();
  t->AddTable(&A);
  t->AddTable(&B);
  // A's failure is passed on only after B has been asked too.
  EXPECT_THROW(t->Rollback(), std::runtime_error);
  EXPECT_EQ(Log, (std::vector<std::string>{"rollback A", "rollback B"}));
  EXPECT_TRUE(t->Finished());
  EXPECT_EQ(A.Locks.Counts().IRWOwner, -1);
}

TEST_F(TransactionTest, DestroyingAnUnfinishedTransactionRollsItBack) {
  A.Write(Me);
  {
    auto t = NewTransaction();
    t->AddTable(&A);
  }
  // Leaving the block ran the destructor, which rolled back and freed the locks without an
  // explicit call.
  EXPECT_EQ(Log, std::vector<std::string>{"rollback A"});
  EXPECT_EQ(A.Locks.Counts().IRWOwner, -1);

  Log.clear();
  {
    auto t = NewTransaction();
    t->AddTable(&A);
    t->Rollback();
  }
  EXPECT_EQ(Log, std::vector<std::string>{"rollback A"}) << "rolled back once";
}

TEST_F(TransactionTest, AFailingRollbackOnDestructionIsReportedNotThrown) {
  A.RollbackFails = true;
  // Declared outside the block because the handler writes to it when the transaction is destroyed
  // at the block's end.
  std::string reported;
  {
    auto t = NewTransaction();
    t->AddTable(&A);
    t->OnDestroyFailure = [&](std::exception_ptr e) {
      try {
        // An exception_ptr cannot be read directly; rethrowing it is how the message is reached.
        std::rethrow_exception(e);
      } catch (const std::exception& x) {
        reported = x.what();
      }
    };
  }
  EXPECT_EQ(reported, "rollback failed");
}

}  // namespace
