/*
 * Tests the manager that grants table and record locks to sessions: which modes go together, how
 * long a refused request waits, what a transaction keeps and what the lock file is told. The
 * manager's clock and sleep are replaced by a test clock, so waits take no real time and the test
 * decides in which order competing threads try. A test builds a manager with Make, attaches the
 * lock file log if it needs one, and reads the outcome from the counts, the session records and
 * the queue.
 */
#include "engine/storage/table/TableLockManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/rtl/Exception.h"
#include "tests/engine/foundations/RaisedZDRError.h"

namespace {

// Some tests loop over the modes as the numbers 0 to 5 and rely on this order, IS first and X
// last.
constexpr Byte IS = tlmIntentShared, S = tlmShared, IRW = tlmIntentReadWrite, RW = tlmReadWrite, U = tlmRecord,
               X = tlmExclusive;

// Answers the manager with whatever a test has set. Exclusive is the result of a commit upgrade
// without IRW; Writer decides which lock a transaction needs after giving up X. With -1 no session
// is the writer.
struct TLockedTable : TZDRTableLockOwner {
  bool Exclusive = false;
  Integer Writer = -1;
  bool TableIsExclusive() const override { return Exclusive; }
  Integer TableWriterSession() const override { return Writer; }
};

// A contender runs one session's Lock on a thread of its own and parks in the
// manager's sleep until the test resumes it, so that the order of tries is
// the test's and never the scheduler's.
struct TContender {
  std::thread Thread;
  // The flags are written under the clock's mutex. A test may read them without it once Start or
  // Resume has returned, because the thread is then parked or finished.
  bool Parked = false;
  bool Go = false;
  bool Done = false;
  bool Result = false;
};
// Stays null on the test's own thread, which is how Sleep tells the two kinds of caller apart.
thread_local TContender* CurrentContender = nullptr;

// The manager's clock and sleep. Off a contender thread a sleep advances the
// clock by its length and is logged; on one it parks.
class TTestClock {
public:
  std::atomic<Cardinal> Now{5000};
  std::vector<Cardinal> Sleeps;

  void Attach(TZDRTableLockManager& M) {
    M.TickCount = [this] { return Now.load(); };
    M.SleepFor = [this](Cardinal ms) { Sleep(ms); };
  }

  // Returns when the request has finished or gone to sleep for the first time, so the caller can
  // tell from Parked and Done how far it got.
  TContender& Start(std::function<bool()> Request) {
    Contenders.push_back(std::make_unique<TContender>());
    TContender* c = Contenders.back().get();
    c->Thread = std::thread([this, c, Request] {
      CurrentContender = c;
      bool result = false;
      // An exception that left the thread function would end the whole program; here it shows as a
      // Result of false.
      try {
        result = Request();
      } catch (...) {
      }
      std::lock_guard<std::mutex> l(Mutex);
      c->Result = result;
      c->Done = true;
      CV.notify_all();
    });
    Settle(*c);
    return *c;
  }

  // Lets a parked contender try once more; returns when it parked again or
  // finished.
  void Resume(TContender& c) {
    {
      // Parked is cleared before Settle looks at it. Otherwise Settle would see the old value and
      // return before the contender had tried again.
      std::lock_guard<std::mutex> l(Mutex);
      c.Parked = false;
      c.Go = true;
    }
    CV.notify_all();
    Settle(c);
  }

  ~TTestClock() {
    {
      // Wakes contenders that are still parked, for example after a failed assertion. Sleep then
      // moves the clock far past the wait time, so their Lock calls give up and the joins can end.
      std::lock_guard<std::mutex> l(Mutex);
      Released = true;
    }
    CV.notify_all();
    for (auto& c : Contenders) c->Thread.join();
  }

private:
  void Sleep(Cardinal ms) {
    TContender* c = CurrentContender;
    // No real time passes: the clock moves by the length asked for, so the time a request waited
    // is the sum of its sleeps.
    if (c == nullptr) {
      Now += ms;
      Sleeps.push_back(ms);
      return;
    }
    std::unique_lock<std::mutex> l(Mutex);
    if (Released) {
      Now += 1000000;
      return;
    }
    c->Parked = true;
    // Reset on the way in, so that one Resume allows one more try and no more.
    c->Go = false;
    CV.notify_all();
    CV.wait(l, [&] { return c->Go || Released; });
    if (Released) Now += 1000000;
  }

  void Settle(TContender& c) {
    std::unique_lock<std::mutex> l(Mutex);
    CV.wait(l, [&] { return c.Parked || c.Done; });
  }

  std::mutex Mutex;
  std::condition_variable CV;
  bool Released = false;
  // Held by pointer, because a growing vector moves its elements while threads and tests keep
  // references to the contenders.
  std::vector<std::unique_ptr<TContender>> Contenders;
};

// A lock file that logs what it is asked and told.
struct TLockFileLog {
  std::vector<TZDRTableLockRecord> Tried, Unlocked, Cleared;
  bool Allow = true;
  bool FailUnlock = false;
  void Attach(TZDRTableLockManager& m) {
    m.OnTryLock = [this](const TZDRTableLockRecord& r) {
      Tried.push_back(r);
      return Allow;
    };
    m.OnUnlock = [this](const TZDRTableLockRecord& r, bool) {
      // Logged before the throw, so failing calls are counted too.
      Unlocked.push_back(r);
      if (FailUnlock) throw Exception("lock byte");
    };
    m.OnClearWait = [this](const TZDRTableLockRecord& r) { Cleared.push_back(r); };
  }
};

class TableLockManager : public ::testing::Test {
protected:
  // WaitTime = RetryCount x Delay.
  TZDRTableLockManager& Make(Integer RetryCount = 1000, Integer Delay = 1, bool Shared = false) {
    // Replaces the manager of an earlier call, so a loop can start each case without old locks.
    // The defaults give a wait of 1000 x 1 = 1000 ms, and a RetryCount of 0 gives none.
    Manager = std::make_unique<TZDRTableLockManager>(&Table, Shared, TZDRLockParams{RetryCount, Delay});
    Clock.Attach(*Manager);
    return *Manager;
  }

  TZDRTableLockRecord Record(Integer SessionID) {
    TZDRTableLockRecord r;
    EXPECT_TRUE(Manager->GetLockRecord(SessionID, r)) << "session " << SessionID;
    return r;
  }
  bool HasRecord(Integer SessionID) {
    TZDRTableLockRecord r;
    return Manager->GetLockRecord(SessionID, r);
  }
  TZDRTransactionLockRecord Transaction(Integer SessionID) {
    TZDRTransactionLockRecord t;
    EXPECT_TRUE(Manager->GetTransactionLockRecord(SessionID, t)) << "session " << SessionID;
    return t;
  }

  // Destroyed in reverse: the clock first joins the contender threads while
  // the manager lives; the manager's destructor may still tell the lock file.
  TLockedTable Table;
  TLockFileLog File;
  std::unique_ptr<TZDRTableLockManager> Manager;
  TTestClock Clock;
};

// Same page but different items, so comparing the page alone would confuse the two.
const TZDRRecordID Rec73{7, 3}, Rec74{7, 4};

// ---- creation and settings ----------------------------------------------

TEST_F(TableLockManager, CreationNeedsATable) {
  RaisedZDRError([] { TZDRTableLockManager m(nullptr, false, {}); }, 11944);
  EXPECT_THROW(TZDRTableLockManager(&Table, false, TZDRLockParams{-1, 5}), ERangeError);
}

TEST_F(TableLockManager, WaitTimeAndDelaysFollowTheLockParameters) {
  struct {
    TZDRLockParams Params;
    bool Shared;
    Integer Wait, Retry, Min;
  } cases[] = {
      {{1000, 1}, false, 1000, 1, 0}, {{1000, 0}, false, 1000, 0, 0}, {{1000, 0}, true, 1000, 1, 1},
      {{100, 3}, true, 300, 3, 1},    {{0, 1}, false, 0, 1, 0},
  };
  // A delay of 0 counts as 1 for the wait time: {100, 3} gives 300 and {1000, 0} gives 1000. The
  // minimum is 1 for a shared file and 0 otherwise, and it lifts the retry delay, so {1000, 0}
  // retries after 1 ms when shared and after 0 ms when not.
  for (const auto& c : cases) {
    TZDRTableLockManager m(&Table, c.Shared, c.Params);
    EXPECT_EQ(m.WaitTime(), c.Wait);
    EXPECT_EQ(m.RetryDelay(), c.Retry);
    EXPECT_EQ(m.MinDelay(), c.Min);
    EXPECT_EQ(m.SharedFile(), c.Shared);
    EXPECT_EQ(m.Counts().XOwner, -1);
    EXPECT_EQ(m.Counts().IRWOwner, -1);
    EXPECT_EQ(m.Counts().RWOwner, -1);
  }
}

TEST(TableLockModeLetters, AsMessagesPrintThem) {
  const char* expected[] = {"IS", "S", "IRW", "RW", "U", "X"};
  for (Byte m = 0; m < 6; ++m) EXPECT_STREQ(TableLockModeLetters(m), expected[m]);
  EXPECT_STREQ(TableLockModeLetters(6), "");
}

// ---- the compatibility matrix -------------------------------------------

TEST_F(TableLockManager, ModeHeldByAnotherSessionStopsOnlyWhatTheMatrixSays) {
  // Rows: requested mode; columns: mode held by another session (U on the
  // same record).
  const bool matrix[6][6] = {
      //        IS     S      IRW    RW     U      X
      /*IS */ {true, true, true, true, true, false},
      /*S  */ {true, true, true, false, true, true},
      /*IRW*/ {true, true, false, false, true, true},
      /*RW */ {true, false, false, false, true, true},
      /*U  */ {true, true, true, true, false, true},
      /*X  */ {false, true, true, true, true, false},
  };
  // Session 2 holds and session 1 asks. X clashes with just IS and X, in both directions; S, IRW,
  // RW and U pass it, so it is at the IS request that X keeps a session out. U clashes only with
  // U.
  for (Byte requested = 0; requested < 6; ++requested) {
    for (Byte held = 0; held < 6; ++held) {
      auto& m = Make(0, 1);  // no waiting
      ASSERT_TRUE(m.Lock(2, held, false, Rec73));
      EXPECT_EQ(m.Lock(1, requested, false, Rec73), matrix[requested][held])
          << TableLockModeLetters(requested) << " against " << TableLockModeLetters(held);
      EXPECT_EQ(HasRecord(1), matrix[requested][held]) << "a refused session that held nothing is forgotten";
      EXPECT_TRUE(m.QueuedSessions().empty());
    }
  }
}

TEST_F(TableLockManager, OwnHoldsNeverStopARequest) {
  for (Byte requested = 0; requested < 6; ++requested) {
    for (Byte held = 0; held < 6; ++held) {
      auto& m = Make(0, 1);
      // The same pairs within one session are all granted, even those that two sessions could not
      // share, such as X over X.
      ASSERT_TRUE(m.Lock(1, held, false, Rec73));
      EXPECT_TRUE(m.Lock(1, requested, false, Rec73))
          << TableLockModeLetters(requested) << " over own " << TableLockModeLetters(held);
    }
  }
}

TEST_F(TableLockManager, HoldsNestAndCount) {
  auto& m = Make();
  ASSERT_TRUE(m.Lock(1, IS, false));
  ASSERT_TRUE(m.Lock(1, IS, false));
  ASSERT_TRUE(m.Lock(2, IS, false));
  ASSERT_TRUE(m.Lock(1, S, false));
  ASSERT_TRUE(m.Lock(2, S, false));
  ASSERT_TRUE(m.Lock(2, IRW, false));
  // The count adds up holds, not sessions: two for session 1 and one for session 2 make 3.
  EXPECT_EQ(m.Counts().ISCount, 3);
  EXPECT_EQ(m.Counts().SCount, 2);
  EXPECT_EQ(Record(1).ISHolds, 2u);
  EXPECT_EQ(m.Counts().IRWOwner, 2);
  m.Unlock(1, IS);
  EXPECT_EQ(m.Counts().ISCount, 2);
  m.Unlock(2, IRW);
  EXPECT_EQ(m.Counts().IRWOwner, -1);
  m.Unlock(2, S);
  m.Unlock(2, IS);
  EXPECT_FALSE(HasRecord(2)) << "a session that holds nothing any more is forgotten";
  m.Unlock(7, IS);  // no record: nothing happens
  EXPECT_EQ(m.Counts().ISCount, 1);
  EXPECT_EQ(m.Counts().SCount, 1);
}

// ---- the cases the locking of tables relies on ---------------------------

TEST_F(TableLockManager, ReadWriteWaitsForOtherReadersAndTimesOut) {
  auto& m = Make(1000, 1);
  for (Integer s : {1, 2}) {
    ASSERT_TRUE(m.Lock(s, IS, false));
    ASSERT_TRUE(m.Lock(s, S, false));
  }
  // Here the clock moves only by the manager's own sleeps. The last one may carry it a little past
  // the wait time, hence the upper limit of 1005.
  const Cardinal start = Clock.Now;
  EXPECT_FALSE(m.Lock(3, RW, false));
  EXPECT_GT(Clock.Now - start, 1000u) << "refused only after the wait time";
  EXPECT_LE(Clock.Now - start, 1005u);
  EXPECT_FALSE(HasRecord(3));
  EXPECT_TRUE(m.QueuedSessions().empty());
  EXPECT_EQ(m.Counts().RWOwner, -1);
}

TEST_F(TableLockManager, ReadWriteOverOwnSharedLockIsGrantedAtOnce) {
  auto& m = Make();
  ASSERT_TRUE(m.Lock(1, IS, false));
  ASSERT_TRUE(m.Lock(1, S, false));
  ASSERT_TRUE(m.Lock(2, IS, false));
  // Session 1 is the one holder of S, and session 2 has just IS, which RW tolerates, so there is
  // nobody to wait for.
  EXPECT_TRUE(m.Lock(1, RW, false));
  EXPECT_TRUE(Clock.Sleeps.empty());
  EXPECT_EQ(m.Counts().RWOwner, 1);
  // Another session's S now waits.
  EXPECT_FALSE(m.Lock(2, S, false));
}

TEST_F(TableLockManager, ExclusiveNeedsToBeTheOnlyIntentSharedHolder) {
  auto& m = Make(50, 1);
  ASSERT_TRUE(m.Lock(1, IS, false));
  ASSERT_TRUE(m.Lock(2, IS, false));
  EXPECT_FALSE(m.Lock(1, X, false));
  EXPECT_EQ(Record(1).ISHolds, 1u) << "the refused session keeps what it held";
  m.Unlock(2, IS);
  EXPECT_TRUE(m.Lock(1, X, false));
  EXPECT_EQ(m.Counts().XOwner, 1);
  EXPECT_FALSE(m.Lock(2, IS, false));
}

TEST_F(TableLockManager, RecordLocksBlockOnlyTheSameRecordID) {
  auto& m = Make(100, 1);
  ASSERT_TRUE(m.Lock(1, U, false, Rec73));
  EXPECT_FALSE(m.Lock(2, U, false, Rec73));
  EXPECT_FALSE(Clock.Sleeps.empty()) << "the same record waited";
  Clock.Sleeps.clear();
  EXPECT_TRUE(m.Lock(2, U, false, Rec74));
  EXPECT_TRUE(Clock.Sleeps.empty());
  EXPECT_EQ(m.Counts().UCount, 2);

  // A new record lock replaces the old one, which becomes free.
  EXPECT_TRUE(m.Lock(1, U, false, TZDRRecordID{9, 0}));
  // Still 2: a session has one record lock at a time, so the new one takes the place of Rec73 and
  // adds nothing.
  EXPECT_EQ(m.Counts().UCount, 2);
  EXPECT_TRUE(m.Lock(3, U, false, Rec73));
  m.Unlock(1, U);
  m.Unlock(2, U);
  m.Unlock(3, U);
  EXPECT_EQ(m.Counts().UCount, 0);
}

// ---- retry timing ---------------------------------------------------------

TEST_F(TableLockManager, RetryDelayShortensAsTheWaitGoesOn) {
  // With a wait time of 1000 and a delay of 5 the answer is 4 up to 511 ms, 5 from 512 to 771 and
  // 0 from 772 on. A shared file has a minimum of 1, so there 800 ms gives 1.
  struct {
    bool Shared;
    Cardinal Waited, Delay;
  } cases[] = {
      {false, 0, 4},   {false, 200, 4}, {false, 511, 4}, {false, 512, 5}, {false, 600, 5}, {false, 771, 5},
      {false, 772, 0}, {false, 999, 0}, {false, 1000, 0}, {true, 800, 1}, {true, 200, 4},
  };
  for (const auto& c : cases) {
    auto& m = Make(200, 5, c.Shared);  // wait time 1000, delay 5
    // The start lies before a wrap of the tick counter.
    Clock.Now = c.Waited - 100;
    // Ticks are subtracted as unsigned numbers. The start is 2^32 - 100 and, for Waited 200, the
    // clock shows 100, so 100 - (2^32 - 100) comes out as 200 in 32 bits.
    EXPECT_EQ(m.GetRetryDelay(Cardinal(-100)), c.Delay) << "after " << c.Waited << " ms";
  }
}

TEST_F(TableLockManager, WaitingAlternatesTheRetryDelayWithOneMillisecond) {
  auto& m = Make(1000, 1);
  ASSERT_TRUE(m.Lock(2, X, false));
  EXPECT_FALSE(m.Lock(1, IS, false));
  ASSERT_GE(Clock.Sleeps.size(), 4u);
  EXPECT_EQ(Clock.Sleeps[0], 4u);
  EXPECT_EQ(Clock.Sleeps[1], 1u);
  EXPECT_EQ(Clock.Sleeps[2], 4u);
  EXPECT_EQ(Clock.Sleeps[3], 1u);
  // Near the end the retry delay is 0, so the 1 ms sleeps in between are what brings the clock to
  // the time-out.
  for (size_t i = 1; i < Clock.Sleeps.size(); i += 2) EXPECT_EQ(Clock.Sleeps[i], 1u);
  EXPECT_EQ(Clock.Sleeps[Clock.Sleeps.size() - 2], 0u) << "the last quarter retries at once";
}

// ---- transactions ----------------------------------------------------------

TEST_F(TableLockManager, TransactionRemembersItsLocksAndKeepsTheLastIntentShared) {
  auto& m = Make();
  ASSERT_TRUE(m.Lock(1, IS, false));
  // With true as the third argument the lock belongs to the transaction, which remembers it until
  // ReleaseTransactionLocks.
  ASSERT_TRUE(m.Lock(1, IRW, true));
  ASSERT_TRUE(m.Lock(1, IRW, true));
  EXPECT_EQ(Record(1).IRWHolds, 1) << "a remembered mode is granted without a new hold";
  EXPECT_TRUE(Transaction(1).HasIRW);

  m.Unlock(1, IS);  // the cursor closes; the transaction keeps the table
  EXPECT_EQ(Record(1).ISHolds, 1u);
  EXPECT_TRUE(Transaction(1).HasIS);
  EXPECT_EQ(m.Counts().ISCount, 1);

  m.ReleaseTransactionLocks(1);
  EXPECT_FALSE(HasRecord(1));
  EXPECT_EQ(m.Counts().ISCount, 0);
  EXPECT_EQ(m.Counts().IRWOwner, -1);
  TZDRTransactionLockRecord t;
  EXPECT_FALSE(m.GetTransactionLockRecord(1, t));
}

TEST_F(TableLockManager, UpgradeForCommitWithoutIntentReadWriteAnswersTheExclusiveFlag) {
  auto& m = Make();
  for (bool exclusive : {false, true}) {
    Table.Exclusive = exclusive;
    // No IRW in a transaction means that RW is not taken. Session 1 has no transaction at all and
    // gets the same answer.
    EXPECT_EQ(m.UpgradeLockForCommit(1), exclusive);
    ASSERT_TRUE(m.Lock(2, S, true));  // a transaction without IRW
    EXPECT_EQ(m.UpgradeLockForCommit(2), exclusive);
    EXPECT_EQ(m.Counts().RWOwner, -1);
  }
}

TEST_F(TableLockManager, UpgradeForCommitKeepsItsPlaceAcrossRoundsAndLeavesWhenTheyEnd) {
  auto& m = Make(1000, 1, true);
  std::vector<Byte> cleared;
  m.OnTryLock = [](const TZDRTableLockRecord&) { return true; };
  m.OnUnlock = [](const TZDRTableLockRecord&, bool) {};
  m.OnClearWait = [&](const TZDRTableLockRecord& r) { cleared.push_back(r.RequestedMode); };
  ASSERT_TRUE(m.Lock(1, IS, false));
  ASSERT_TRUE(m.Lock(1, IRW, true));
  ASSERT_TRUE(m.Lock(2, IS, false));
  ASSERT_TRUE(m.Lock(2, S, false));

  // The S of session 2 blocks RW. A refused round leaves the request queued, so a later call can
  // go on with it.
  EXPECT_FALSE(m.UpgradeLockForCommit(1));
  const Cardinal tick = Record(1).RequestTick;
  Clock.Now += 300;
  EXPECT_FALSE(m.UpgradeLockForCommit(1));
  EXPECT_EQ(Record(1).RequestTick, tick) << "the next round keeps the first round's tick";
  EXPECT_EQ(m.QueuedSessions(), std::vector<Integer>{1});

  // The older commit stands ahead of a new reader of the table.
  ASSERT_TRUE(m.Lock(3, IS, false));
  Clock.Sleeps.clear();
  // S goes together with the S and IRW that others hold, so what keeps it waiting is the older RW
  // request of session 1.
  const Cardinal start = Clock.Now;
  EXPECT_TRUE(m.Lock(3, S, false));
  EXPECT_GE(Clock.Now - start, 1000u) << "granted only once the commit's priority is no longer higher";
  m.Unlock(3, S);

  // A caller that stops trying has to say so. This takes the request out of the queue and tells
  // the lock file through OnClearWait.
  m.EndUpgradeForCommit(1);
  EXPECT_TRUE(m.QueuedSessions().empty());
  EXPECT_EQ(cleared, std::vector<Byte>{RW});
  Clock.Sleeps.clear();
  EXPECT_TRUE(m.Lock(3, S, false));
  EXPECT_TRUE(Clock.Sleeps.empty()) << "nothing stands ahead any more";

  // Once the readers have gone, a round succeeds.
  m.Unlock(2, S);
  m.Unlock(3, S);
  EXPECT_TRUE(m.UpgradeLockForCommit(1));
  EXPECT_EQ(m.Counts().RWOwner, 1);
  EXPECT_TRUE(Transaction(1).HasRW);
  EXPECT_TRUE(m.QueuedSessions().empty());
  m.ReleaseTransactionLocks(1);
  EXPECT_EQ(m.Counts().RWOwner, -1);
  EXPECT_EQ(m.Counts().IRWOwner, -1);
  EXPECT_EQ(Record(1).ISHolds, 1u) << "the cursor's own IS stays";
}

TEST_F(TableLockManager, EndOfTransactionDropsAWaitingUpgrade) {
  auto& m = Make();
  ASSERT_TRUE(m.Lock(1, IS, false));
  ASSERT_TRUE(m.Lock(1, IRW, true));
  ASSERT_TRUE(m.Lock(2, S, false));
  EXPECT_FALSE(m.UpgradeLockForCommit(1));
  // EndUpgradeForCommit was not called, so the end of the transaction must clear the queued RW
  // too, or it would hold up later requests.
  m.ReleaseTransactionLocks(1);
  EXPECT_TRUE(m.QueuedSessions().empty());
  EXPECT_EQ(m.Counts().IRWOwner, -1);
}

TEST_F(TableLockManager, ReleasingExclusiveInATransactionTakesWhatTheTransactionNeeds) {
  struct {
    Byte TransactionMode;
    Integer Writer;
    Integer IRWHolds;
    Cardinal SHolds;
  } cases[] = {
      {S, 1, 1, 1},    // the writer needs IRW
      {S, 2, 0, 1},    // a reader has its S already
      {IRW, 1, 1, 0},  // the writer has its IRW already
      {IRW, 2, 1, 1},  // a reader needs S
  };
  for (const auto& c : cases) {
    auto& m = Make();
    Table.Writer = c.Writer;
    // The transaction is covered by X while that is held. Once X goes, it must be left with IS and
    // the mode its role needs, IRW for the writer and S for a reader. In the last case session 2
    // is the writer, so session 1 keeps its IRW and gets S in addition.
    ASSERT_TRUE(m.Lock(1, X, false));
    ASSERT_TRUE(m.Lock(1, c.TransactionMode, true));
    m.Unlock(1, X);
    const auto r = Record(1);
    EXPECT_FALSE(r.XHeld);
    EXPECT_EQ(m.Counts().XOwner, -1);
    EXPECT_EQ(r.ISHolds, 1u);
    EXPECT_EQ(r.IRWHolds, c.IRWHolds) << TableLockModeLetters(c.TransactionMode) << ", writer " << c.Writer;
    EXPECT_EQ(r.SHolds, c.SHolds) << TableLockModeLetters(c.TransactionMode) << ", writer " << c.Writer;
    EXPECT_TRUE(m.QueuedSessions().empty());
  }
}

// ---- the lock file -----------------------------------------------------------


TEST_F(TableLockManager, LockFileIsAskedOnlyWhenThisProcessWouldGrant) {
  auto& m = Make(100, 1, true);
  auto& file = File;
  file.Attach(m);
  ASSERT_TRUE(m.Lock(1, IS, false));
  ASSERT_TRUE(m.Lock(1, RW, false));
  ASSERT_EQ(file.Tried.size(), 2u);
  EXPECT_EQ(file.Tried[1].RequestedMode, RW);

  ASSERT_TRUE(m.Lock(2, IS, false));
  file.Tried.clear();
  EXPECT_FALSE(m.Lock(2, S, false));
  EXPECT_TRUE(file.Tried.empty()) << "RW held here: the lock file is not asked";
  ASSERT_EQ(file.Cleared.size(), 1u) << "the time-out clears the waiting priority";
  EXPECT_EQ(file.Cleared[0].RequestedMode, S);
  EXPECT_EQ(file.Cleared[0].SessionID, 2);

  // Covered by a held mode: granted without asking the lock file.
  EXPECT_TRUE(m.Lock(1, S, false));
  EXPECT_TRUE(file.Tried.empty());
  EXPECT_EQ(Record(1).SHolds, 1u);

  // A session that held nothing is forgotten without telling the lock file.
  file.Cleared.clear();
  EXPECT_FALSE(m.Lock(3, S, false));
  EXPECT_TRUE(file.Cleared.empty());
  EXPECT_FALSE(HasRecord(3));
}

TEST_F(TableLockManager, LockFileRefusalIsRetriedUntilTheWaitTime) {
  auto& m = Make(100, 1, true);
  auto& file = File;
  file.Attach(m);
  file.Allow = false;
  EXPECT_FALSE(m.Lock(1, IS, false));
  EXPECT_GT(file.Tried.size(), 2u);
  // All tries carry the same tick, so a request keeps its age and does not start over with each
  // retry.
  for (const auto& r : file.Tried) EXPECT_EQ(r.RequestTick, file.Tried[0].RequestTick) << "one request";
  file.Allow = true;
  EXPECT_TRUE(m.Lock(1, IS, false));
}

TEST_F(TableLockManager, LockFileFailureDuringLockReachesTheCallerAndDropsTheRequest) {
  auto& m = Make(100, 1, true);
  m.OnTryLock = [](const TZDRTableLockRecord&) -> bool { throw Exception("read error"); };
  m.OnClearWait = [](const TZDRTableLockRecord&) {};
  EXPECT_THROW(m.Lock(1, IS, false), Exception);
  EXPECT_TRUE(m.QueuedSessions().empty());
  EXPECT_FALSE(HasRecord(1));
}

TEST_F(TableLockManager, MissingCallbackClearsTheSharedFileForGood) {
  auto& m = Make(100, 1, true);
  // No callback is attached yet. The lock is granted within this process alone and the flag is
  // cleared; attaching the callbacks afterwards does not set it again.
  EXPECT_TRUE(m.Lock(1, IS, false));
  EXPECT_FALSE(m.SharedFile());
  auto& file = File;
  file.Attach(m);
  EXPECT_TRUE(m.Lock(2, IS, false));
  m.Unlock(2, IS);
  EXPECT_TRUE(file.Tried.empty());
  EXPECT_TRUE(file.Unlocked.empty());
}

TEST_F(TableLockManager, ReleasesTellTheLockFileOfEachModeThatGoes) {
  auto& m = Make(100, 1, true);
  auto& file = File;
  file.Attach(m);
  ASSERT_TRUE(m.Lock(1, IS, false));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(m.Lock(1, S, false));
  m.Unlock(1, S);
  EXPECT_TRUE(file.Unlocked.empty()) << "two S holds are left";
  ASSERT_TRUE(m.Lock(1, IRW, false));
  ASSERT_TRUE(m.Lock(1, U, false, Rec73));
  // Two S holds are left at this point, yet the lock file hears of S once, when the mode goes.
  EXPECT_FALSE(m.UnlockAllForSession(1));
  std::vector<Byte> modes;
  for (const auto& r : file.Unlocked) modes.push_back(r.RequestedMode);
  EXPECT_EQ(modes, (std::vector<Byte>{IS, S, IRW, U})) << "the last holds of a mode go with a word to the lock file";
  EXPECT_FALSE(HasRecord(1));
}

TEST_F(TableLockManager, LockFileFailureOnReleaseComesAfterEveryModeIsReleased) {
  auto& m = Make(100, 1, true);
  auto& file = File;
  file.Attach(m);
  ASSERT_TRUE(m.Lock(1, IS, false));
  ASSERT_TRUE(m.Lock(1, S, false));
  ASSERT_TRUE(m.Lock(1, RW, false));
  ASSERT_TRUE(m.Lock(1, U, false, Rec73));
  ASSERT_TRUE(m.Lock(2, IS, false));
  ASSERT_TRUE(m.Lock(2, U, false, Rec74));
  file.FailUnlock = true;

  // The error reaches the caller, but the lock is already gone by then and must not be released
  // again.
  EXPECT_THROW(m.Unlock(2, U), Exception);
  EXPECT_FALSE(Record(2).UHeld);

  file.Unlocked.clear();
  EXPECT_THROW(m.UnlockAllForSession(1), Exception);
  // IS, S, RW and U make four. An error for the first must not keep the others from being
  // released.
  EXPECT_EQ(file.Unlocked.size(), 4u) << "every mode was still told";
  EXPECT_FALSE(HasRecord(1));
  EXPECT_EQ(m.Counts().RWOwner, -1);
  EXPECT_EQ(m.Counts().SCount, 0);
  EXPECT_EQ(m.Counts().UCount, 0);
  EXPECT_EQ(m.Counts().ISCount, 1);

  file.FailUnlock = false;
  ASSERT_TRUE(m.Lock(3, IS, false));
  ASSERT_TRUE(m.Lock(3, IRW, true));
  ASSERT_TRUE(m.Lock(3, S, true));
  // The last IS passes to the transaction here, so the release below has three modes to give up:
  // IS, S and IRW.
  m.Unlock(3, IS);
  file.FailUnlock = true;
  file.Unlocked.clear();
  EXPECT_THROW(m.ReleaseTransactionLocks(3), Exception);
  EXPECT_EQ(file.Unlocked.size(), 3u);
  EXPECT_FALSE(HasRecord(3));
  EXPECT_EQ(m.Counts().IRWOwner, -1);
  EXPECT_EQ(m.Counts().SCount, 0);

  // Session 2 still holds IS, whose release fails too.
  EXPECT_NO_THROW(Manager.reset()) << "the destructor never raises";
}

// ---- sessions on several threads --------------------------------------------

TEST_F(TableLockManager, OlderIncompatibleRequestGoesFirst) {
  auto& m = Make(1000, 1);
  ASSERT_TRUE(m.Lock(1, IS, false));
  ASSERT_TRUE(m.Lock(1, S, false));
  ASSERT_TRUE(m.Lock(2, IS, false));
  ASSERT_TRUE(m.Lock(3, IS, false));

  TContender& writer = Clock.Start([&] { return m.Lock(2, RW, false); });
  ASSERT_TRUE(writer.Parked);
  // Gives the reader's request a later tick, which makes it the younger of the two.
  Clock.Now += 100;
  TContender& reader = Clock.Start([&] { return m.Lock(3, S, false); });
  ASSERT_TRUE(reader.Parked) << "S would be compatible, but the older RW request is ahead";
  EXPECT_EQ(m.QueuedSessions(), (std::vector<Integer>{2, 3}));

  // An intent shared request never yields to a waiting one.
  EXPECT_TRUE(m.Lock(4, IS, false));

  // With this S gone, nothing that is held stops either request. The reader is resumed first to
  // show that age decides and not who tries first.
  m.Unlock(1, S);
  Clock.Resume(reader);
  ASSERT_TRUE(reader.Parked) << "the reader tries first and still yields";
  Clock.Resume(writer);
  ASSERT_TRUE(writer.Done);
  EXPECT_TRUE(writer.Result);
  EXPECT_EQ(m.Counts().RWOwner, 2);
  Clock.Resume(reader);
  ASSERT_TRUE(reader.Parked) << "RW is held now";
  m.Unlock(2, RW);
  Clock.Resume(reader);
  ASSERT_TRUE(reader.Done);
  EXPECT_TRUE(reader.Result);
  EXPECT_TRUE(m.QueuedSessions().empty());
}

TEST_F(TableLockManager, ContendedRecordLockTimesOutWhileAnotherRecordIsFree) {
  auto& m = Make(1000, 1);
  ASSERT_TRUE(m.Lock(1, U, false, Rec73));
  TContender& same = Clock.Start([&] { return m.Lock(2, U, false, Rec73); });
  ASSERT_TRUE(same.Parked);
  EXPECT_TRUE(m.Lock(3, U, false, Rec74)) << "another record is not held up by the waiting one";
  // A parked sleep does not move the clock, so the test does. 1001 ms is just over the wait time
  // of 1000, and the try after Resume ends in a refusal.
  Clock.Now += 1001;
  Clock.Resume(same);
  ASSERT_TRUE(same.Done);
  EXPECT_FALSE(same.Result);
  EXPECT_FALSE(HasRecord(2));
}

}  // namespace
