// Random lock requests of several sessions against a plain model of who
// holds what: every answer, whether a request waited, the counts, each
// session's holds and the wait queue after every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "engine/storage/table/TableLockManager.h"
#include "tests/support/EnvNumber.h"

namespace {

// The test relies on these being consecutive values in this order: pick(6) is cast straight to a
// mode, loops step from IS to X, and mode < kModelU selects the four modes a transaction
// remembers.
constexpr Byte kModelIS = tlmIntentShared, kModelS = tlmShared, kModelIRW = tlmIntentReadWrite,
               kModelRW = tlmReadWrite, kModelU = tlmRecord, kModelX = tlmExclusive;

// Reports neither exclusive use nor a writer session, so the table itself gives the manager no
// reason to refuse and the answers depend on the locks alone.
struct TModelTable : TZDRTableLockOwner {
  bool TableIsExclusive() const override { return false; }
  Integer TableWriterSession() const override { return -1; }
};

// One session as the model sees it.
struct TModelSession {
  // IS, S and IRW are counted because a session may take them repeatedly; RW, U and X are single
  // holds that one release ends.
  Cardinal IS = 0, S = 0;
  Integer IRW = 0;
  bool RW = false, U = false, X = false;
  // Meaningful only while U is set; a release leaves the old value here.
  TZDRRecordID Record;
  bool InTransaction = false;
  // Modes taken through the transaction. Each flag stands for one hold to give back at its end,
  // and stays set even if an Unlock has already dropped that hold.
  bool HasIS = false, HasS = false, HasIRW = false, HasRW = false;
  bool Pending = false;  // an upgrade for the commit waits in the queue
  // Set when the upgrade is first refused and left alone by failed retries, so the upgrade's age
  // keeps growing.
  Cardinal PendingTick = 0;
  bool HoldsAny() const { return IS > 0 || S > 0 || IRW > 0 || RW || U || X; }
};

// Grant and Release only record changes; whether a request may succeed is decided beforehand by
// AlreadyHeld, MatrixGrants and BehindAPendingUpgrade, none of which alter the model.
class TLockModel {
public:
  static constexpr Integer Sessions = 4;
  TModelSession Of[Sessions];
  // -1 means no owner. These repeat what the sessions' holds say, so Grant and Release must update
  // both together.
  Integer XOwner = -1, IRWOwner = -1, RWOwner = -1;

  Cardinal TotalIS() const {
    Cardinal n = 0;
    for (const auto& s : Of) n += s.IS;
    return n;
  }
  // A stronger hold covers a weaker request: X covers everything, RW covers IRW and S, IRW covers
  // S. IS is covered only by IS or X, and a U request is checked afresh unless the session holds
  // X.
  bool AlreadyHeld(Integer id, Byte mode) const {
    const TModelSession& s = Of[id];
    if (s.X) return true;
    switch (mode) {
      case kModelIS:
        return s.IS > 0;
      case kModelS:
        return s.S > 0 || s.IRW > 0 || s.RW;
      case kModelIRW:
        return s.IRW > 0 || s.RW;
      case kModelRW:
        return s.RW;
      default:
        return false;
    }
  }
  // What the lock matrix grants against the other sessions' holds.
  bool MatrixGrants(Integer id, Byte mode, const TZDRRecordID& record) const {
    // Without this shortcut a session would be refused by its own lock: if session 2 holds RW and
    // asks for S, RWOwner is 2 rather than -1 and the S case below would say no.
    if (AlreadyHeld(id, mode)) return true;
    const TModelSession& own = Of[id];
    auto others = [&](auto&& pred) {
      for (Integer o = 0; o < Sessions; ++o)
        if (o != id && pred(Of[o])) return true;
      return false;
    };
    switch (mode) {
      case kModelIS:
        return XOwner == -1;
      case kModelS:
        return RWOwner == -1;
      case kModelIRW:
        return IRWOwner == -1 && RWOwner == -1;
      case kModelRW:
        // The session's own IRW may grow into RW, and its own S holds do not count against it; an
        // S hold of another session does.
        return RWOwner == -1 && (IRWOwner == -1 || IRWOwner == id) &&
               !others([](const TModelSession& o) { return o.S > 0; });
      case kModelU:
        // Record locks clash only on the same record, so two sessions can hold U at once on
        // different ones.
        return !others([&](const TModelSession& o) { return o.U && o.Record == record; });
      case kModelX:
        // Passes only when every IS hold is the session's own: with 2 of its own and 2 in total X
        // is granted, with 3 in total it is refused. S and IRW holds of others play no part.
        return XOwner == -1 && own.IS >= TotalIS();
      default:
        return false;
    }
  }
  // A waiting upgrade of another session that has waited longer, counted
  // in wait levels, is served first when it stands in the request's way
  // (an upgrade here never holds X, and a record lock it holds refuses
  // that record anyway).
  bool BehindAPendingUpgrade(Integer id, Byte mode, Cardinal now, Integer waitTime, Cardinal tick) const {
    if (mode == kModelIS || mode == kModelU) return false;
    const TModelSession& own = Of[id];
    // A fresh request passes tick equal to now and so has waited no time; a retried upgrade passes
    // its PendingTick. The comparison below is strict, so equal levels do not hold a request back.
    const Byte level = GetWaitLevelAt(now, tick, waitTime);
    for (Integer q = 0; q < Sessions; ++q) {
      const TModelSession& p = Of[q];
      if (q == id || !p.Pending) continue;
      // A session that holds IRW is never held back. One that holds S yields only to an upgrade
      // whose session holds S too: with own.S 1 and p.S 0 it goes ahead, with both at 1 it may
      // have to wait.
      const bool inTheWay = (own.S == 0 || p.S > 0) && own.IRW == 0;
      if (inTheWay && GetWaitLevelAt(now, p.PendingTick, waitTime) > level) return true;
    }
    return false;
  }
  bool HasTransactionRecord(Integer id) const {
    const TModelSession& s = Of[id];
    return s.HasIS || s.HasS || s.HasIRW || s.HasRW;
  }
  void Grant(Integer id, Byte mode, const TZDRRecordID& record) {
    TModelSession& s = Of[id];
    switch (mode) {
      case kModelIS:
        ++s.IS;
        break;
      case kModelS:
        ++s.S;
        break;
      case kModelIRW:
        // An X holder is granted IRW even while another session has it, because X covers the
        // request; ownership then moves to the latest session granted.
        ++s.IRW;
        IRWOwner = id;
        break;
      case kModelRW:
        s.RW = true;
        RWOwner = id;
        break;
      case kModelU:
        s.U = true;
        // A session has one record lock at a time, so a second U replaces the record and a single
        // release ends it.
        s.Record = record;
        break;
      case kModelX:
        s.X = true;
        XOwner = id;
        break;
      default:
        break;
    }
  }
  // Releasing a mode that is not held changes nothing, which matters because the test draws the
  // modes to release at random.
  void Release(Integer id, Byte mode) {
    TModelSession& s = Of[id];
    switch (mode) {
      case kModelIS:
        if (s.IS > 0) --s.IS;
        break;
      case kModelS:
        if (s.S > 0) --s.S;
        break;
      case kModelIRW:
        // The owner is cleared only by the session it names. If session 0 held IRW and session 1
        // took it over under X, session 0's last release must leave the owner at 1.
        if (s.IRW > 0 && --s.IRW == 0 && IRWOwner == id) IRWOwner = -1;
        break;
      case kModelRW:
        if (s.RW) {
          s.RW = false;
          RWOwner = -1;
        }
        break;
      case kModelU:
        s.U = false;
        break;
      case kModelX:
        if (s.X) {
          s.X = false;
          XOwner = -1;
        }
        break;
      default:
        break;
    }
  }
  // Null for U and X, which a transaction does not remember; callers test mode < kModelU before
  // dereferencing.
  bool* Flag(Integer id, Byte mode) {
    TModelSession& s = Of[id];
    switch (mode) {
      case kModelIS:
        return &s.HasIS;
      case kModelS:
        return &s.HasS;
      case kModelIRW:
        return &s.HasIRW;
      case kModelRW:
        return &s.HasRW;
      default:
        return nullptr;
    }
  }
};

class TableLockModel : public ::testing::Test {
protected:
  void SetUp() override {
    Manager = std::make_unique<TZDRTableLockManager>(&Table, true, TZDRLockParams{100, 10});
    Manager->TickCount = [this] { return Now; };
    // Sleeping just moves the simulated clock, so waits take no real time. With a single thread
    // nobody can release a lock meanwhile, so a request the matrix refuses stays refused until its
    // wait runs out.
    Manager->SleepFor = [this](Cardinal ms) {
      Now += ms;
      ++Sleeps;
    };
    // Stands in for the lock on the file: it counts the questions and answers with whatever the
    // step has set.
    Manager->OnTryLock = [this](const TZDRTableLockRecord&) {
      ++Asked;
      return FileAllows;
    };
    Manager->OnUnlock = [](const TZDRTableLockRecord&, bool) {};
    Manager->OnClearWait = [](const TZDRTableLockRecord&) {};
  }

  // The manager's view of every session and its counts against the model.
  void Compare(const TLockModel& M, unsigned step) {
    const TZDRTableLockCounts c = Manager->Counts();
    ASSERT_EQ(c.XOwner, M.XOwner) << "step " << step;
    ASSERT_EQ(c.IRWOwner, M.IRWOwner) << "step " << step;
    ASSERT_EQ(c.RWOwner, M.RWOwner) << "step " << step;
    ASSERT_EQ(Cardinal(c.ISCount), M.TotalIS()) << "step " << step;
    Integer sCount = 0, uCount = 0;
    std::vector<Integer> pending;
    for (Integer id = 0; id < TLockModel::Sessions; ++id) {
      const TModelSession& s = M.Of[id];
      sCount += static_cast<Integer>(s.S);
      uCount += s.U ? 1 : 0;
      if (s.Pending) pending.push_back(id);
      TZDRTableLockRecord r;
      const bool has = Manager->GetLockRecord(id, r);
      // A waiting upgrade keeps the session's record alive even without holds, for example when
      // its IRW was unlocked before the commit.
      ASSERT_EQ(has, s.HoldsAny() || s.Pending) << "step " << step << " session " << id;
      if (has) {
        ASSERT_EQ(r.ISHolds, s.IS) << "step " << step << " session " << id;
        ASSERT_EQ(r.SHolds, s.S) << "step " << step << " session " << id;
        ASSERT_EQ(r.IRWHolds, s.IRW) << "step " << step << " session " << id;
        ASSERT_EQ(r.RWHeld, s.RW) << "step " << step << " session " << id;
        ASSERT_EQ(r.UHeld, s.U) << "step " << step << " session " << id;
        ASSERT_EQ(r.XHeld, s.X) << "step " << step << " session " << id;
        ASSERT_EQ(r.Waiting, s.Pending) << "step " << step << " session " << id;
        if (s.U) {
          ASSERT_EQ(r.HeldRecordID, s.Record) << "step " << step << " session " << id;
        }
      }
      TZDRTransactionLockRecord t;
      const bool hasT = Manager->GetTransactionLockRecord(id, t);
      if (hasT) {
        ASSERT_EQ(t.HasIS, s.HasIS) << "step " << step << " session " << id;
        ASSERT_EQ(t.HasS, s.HasS) << "step " << step << " session " << id;
        ASSERT_EQ(t.HasIRW, s.HasIRW) << "step " << step << " session " << id;
        ASSERT_EQ(t.HasRW, s.HasRW) << "step " << step << " session " << id;
      } else {
        // The manager may have no transaction record at all, but only if the model remembers no
        // mode for the session.
        ASSERT_FALSE(s.HasIS || s.HasS || s.HasIRW || s.HasRW) << "step " << step << " session " << id;
      }
    }
    ASSERT_EQ(c.SCount, sCount) << "step " << step;
    ASSERT_EQ(c.UCount, uCount) << "step " << step;
    std::vector<Integer> queued = Manager->QueuedSessions();
    // Only who is queued is checked, not the order; pending was filled in ascending session order.
    std::sort(queued.begin(), queued.end());
    ASSERT_EQ(queued, pending) << "step " << step;
  }

  // Declared before the manager, which is given its address, so that it is destroyed after the
  // manager.
  TModelTable Table;
  std::unique_ptr<TZDRTableLockManager> Manager;
  Cardinal Now = 100000;
  unsigned Sleeps = 0;
  unsigned Asked = 0;
  bool FileAllows = true;
};

TEST_F(TableLockModel, RandomRequestsOfSeveralSessionsAnswerAsTheModel) {
  const unsigned seed = EnvNumber("VX_TABLE_LOCK_MODEL_SEED", 20261218);
  const unsigned steps = EnvNumber("VX_TABLE_LOCK_MODEL_STEPS", 4000);
  std::mt19937 rng(seed);
  // The modulus of mt19937's output, whose sequence the standard fixes, makes a seed replay the
  // same steps with any library; a standard distribution would not promise that.
  auto pick = [&](unsigned n) { return static_cast<unsigned>(rng() % n); };
  TLockModel M;
  // The first two differ only in their second value, so a clash test that compared just the first
  // would be caught.
  const TZDRRecordID records[] = {{7, 3}, {7, 4}, {9, 1}};
  const Integer waitTime = Manager->WaitTime();
  unsigned grantedAtOnce = 0, waitedAndGranted = 0, refused = 0, fairnessWaits = 0;

  for (unsigned step = 0; step < steps; ++step) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step));
    Now += pick(8);
    const Integer id = static_cast<Integer>(pick(TLockModel::Sessions));
    TModelSession& s = M.Of[id];
    // One draw, read differently by state. A session with a waiting upgrade only retries, gives up
    // or ends; any other requests (45 in 100), unlocks (35), starts or ends a transaction (6),
    // upgrades (7) or unlocks everything (7).
    const unsigned op = pick(100);
    if (s.Pending) {
      // A waiting upgrade tries again, gives up, or its transaction ends.
      if (op < 40) {
        const unsigned sleeps = Sleeps;
        // FileAllows still has the value drawn by the latest lock request, and it does not matter
        // when RW is already held.
        const bool expected =
            M.AlreadyHeld(id, kModelRW) ||
            (M.MatrixGrants(id, kModelRW, {}) && !M.BehindAPendingUpgrade(id, kModelRW, Now, waitTime, s.PendingTick) &&
             FileAllows);
        ASSERT_EQ(Manager->UpgradeLockForCommit(id), expected);
        ASSERT_EQ(Sleeps, sleeps) << "an upgrade never waits";
        if (expected) {
          M.Grant(id, kModelRW, {});
          s.HasRW = true;
          s.Pending = false;
        }
      } else if (op < 70) {
        Manager->EndUpgradeForCommit(id);
        s.Pending = false;
      } else {
        op < 85 ? Manager->ReleaseTransactionLocks(id) : (void)Manager->UnlockAllForSession(id);
        s.Pending = false;
        if (op < 85) {
          // Gives back one hold for each remembered mode, not all of them: with IS at 3 and HasIS
          // set, 2 remain.
          for (Byte m : {kModelRW, kModelIRW, kModelS, kModelIS})
            if (*M.Flag(id, m)) M.Release(id, m);
        } else {
          for (Byte m = kModelIS; m <= kModelX; ++m)
            while ((m == kModelIS && s.IS) || (m == kModelS && s.S) || (m == kModelIRW && s.IRW) ||
                   (m == kModelRW && s.RW) || (m == kModelU && s.U) || (m == kModelX && s.X))
              M.Release(id, m);
          // UnlockAllForSession leaves the transaction's record.
          Compare(M, step);
          Manager->ReleaseTransactionLocks(id);
        }
        s.HasIS = s.HasS = s.HasIRW = s.HasRW = false;
        s.InTransaction = false;
      }
    } else if (op < 45) {
      // A request, waited for up to the wait time.
      Byte mode = static_cast<Byte>(pick(6));
      // X is not requested inside a transaction, and a session holding X does not start one below,
      // so a waiting upgrade never holds X.
      if (mode == kModelX && s.InTransaction) mode = kModelS;
      const TZDRRecordID record = records[pick(3)];
      FileAllows = pick(10) != 0;
      const bool viaTransaction = s.InTransaction && mode < kModelU;
      const unsigned sleeps = Sleeps, asked = Asked;
      bool expected, expectWait, expectAsk;
      // A mode the transaction already remembers is answered at once, without the matrix or the
      // file and without a further hold, even if its hold has since been unlocked.
      if (viaTransaction && *M.Flag(id, mode)) {
        expected = true;
        expectWait = expectAsk = false;
      } else {
        const bool held = M.AlreadyHeld(id, mode);
        const bool matrix = M.MatrixGrants(id, mode, record);
        // Being behind an upgrade delays a request but does not refuse it, so it counts towards
        // expectWait and not towards expected.
        const bool behind = !held && matrix && M.BehindAPendingUpgrade(id, mode, Now, waitTime, Now);
        expected = matrix && (held || FileAllows);
        expectAsk = matrix && !held;
        expectWait = !expected || behind;
        if (behind) ++fairnessWaits;
      }
      const bool answer = Manager->Lock(id, mode, s.InTransaction, record);
      ASSERT_EQ(answer, expected) << "mode " << int(mode) << " session " << id << " file " << FileAllows
                                  << " sleeps " << (Sleeps - sleeps) << " asked " << (Asked - asked);
      ASSERT_EQ(Sleeps != sleeps, expectWait) << "mode " << int(mode) << " session " << id;
      ASSERT_EQ(Asked != asked, expectAsk) << "mode " << int(mode) << " session " << id;
      // The flag must be read before it is set below; otherwise the first grant through a
      // transaction would look like a repeat and its hold would be missed.
      if (answer && !(viaTransaction && *M.Flag(id, mode))) {
        M.Grant(id, mode, record);
        if (viaTransaction) *M.Flag(id, mode) = true;
      }
      if (!expected) ++refused;
      else if (expectWait) ++waitedAndGranted;
      else ++grantedAtOnce;
    } else if (op < 80) {
      // A release of one hold of a mode, held or not.
      const Byte mode = static_cast<Byte>(pick(6));
      Manager->Unlock(id, mode);
      // With IS at 2 this is an ordinary release down to 1; at 1 the hold stays and becomes the
      // transaction's, even if it was taken before the transaction began.
      if (M.HasTransactionRecord(id) && mode == kModelIS && s.IS == 1)
        s.HasIS = true;  // the transaction keeps its last IS hold
      else
        M.Release(id, mode);
    } else if (op < 86) {
      if (!s.InTransaction && !s.X) {
        s.InTransaction = true;
      } else if (s.InTransaction) {
        Manager->ReleaseTransactionLocks(id);
        for (Byte m : {kModelRW, kModelIRW, kModelS, kModelIS})
          if (*M.Flag(id, m)) M.Release(id, m);
        s.HasIS = s.HasS = s.HasIRW = s.HasRW = false;
        s.InTransaction = false;
      }
    } else if (op < 93) {
      // The commit's upgrade: granted, refused and left waiting, or the
      // table's Exclusive flag without a remembered IRW.
      const bool granted = Manager->UpgradeLockForCommit(id);
      // Without a remembered IRW the upgrade is refused outright and nothing is left waiting, so
      // Pending stays false.
      if (!s.InTransaction || !s.HasIRW) {
        ASSERT_FALSE(granted);
      } else {
        const bool expected =
            M.AlreadyHeld(id, kModelRW) ||
            (M.MatrixGrants(id, kModelRW, {}) && !M.BehindAPendingUpgrade(id, kModelRW, Now, waitTime, Now) &&
             FileAllows);
        ASSERT_EQ(granted, expected);
        if (granted) {
          M.Grant(id, kModelRW, {});
          s.HasRW = true;
        } else {
          s.Pending = true;
          s.PendingTick = Now;
        }
      }
    } else {
      // The remembered flags are left set although the holds are gone; when the transaction ends,
      // releasing them again is harmless.
      ASSERT_FALSE(Manager->UnlockAllForSession(id));
      for (Byte m = kModelIS; m <= kModelX; ++m)
        while ((m == kModelIS && s.IS) || (m == kModelS && s.S) || (m == kModelIRW && s.IRW) ||
               (m == kModelRW && s.RW) || (m == kModelU && s.U) || (m == kModelX && s.X))
          M.Release(id, m);
    }
    Compare(M, step);
    // A failed ASSERT inside Compare returns only from Compare, so the loop has to stop itself
    // here.
    if (HasFatalFailure()) return;
  }
  // Every kind of answer came up.
  EXPECT_GT(grantedAtOnce, steps / 20);
  EXPECT_GT(waitedAndGranted, 0u);
  EXPECT_GT(refused, steps / 50);
  EXPECT_GT(fairnessWaits, 0u);
}

// Sessions on threads of their own take and give back table and record
// locks with the real clock and a short wait: no two sessions ever hold
// modes the matrix keeps apart, and every hold is gone at the end.
TEST(TableLockThreads, SessionsOnThreadsNeverHoldConflictingLocksAtOnce) {
  TModelTable table;
  TZDRTableLockManager manager(&table, false, TZDRLockParams{20, 1});
  const unsigned rounds = EnvNumber("VX_TABLE_LOCK_THREADS_ROUNDS", 400);
  // Each counter goes up after its lock is granted and down before it is given back, so a nonzero
  // count means the lock really is held. Both sides of a conflicting pair raise their own counter
  // before reading the other, so at least one notices an overlap.
  std::atomic<Integer> readers{0}, writers{0}, exclusive{0}, intents{0};
  std::atomic<Integer> recordHolders[3] = {};
  std::atomic<bool> broken{false};
  std::vector<std::thread> threads;
  for (Integer id = 0; id < 4; ++id) {
    // The id is captured by value because the loop variable changes; the rest is shared by
    // reference and outlives the threads, which are joined below.
    threads.emplace_back([&, id] {
      std::mt19937 rng(20261218u + static_cast<unsigned>(id));
      for (unsigned i = 0; i < rounds; ++i) {
        const unsigned op = rng() % 4;
        if (op == 0) {
          // A lock not granted within the short wait leaves nothing to give back, so the round is
          // skipped.
          if (!manager.Lock(id, tlmShared, false)) continue;
          ++readers;
          if (writers.load() != 0) broken = true;
          std::this_thread::yield();
          --readers;
          manager.Unlock(id, tlmShared);
        } else if (op == 1) {
          if (!manager.Lock(id, tlmReadWrite, false)) continue;
          if (++writers != 1 || readers.load() != 0) broken = true;
          std::this_thread::yield();
          --writers;
          manager.Unlock(id, tlmReadWrite);
        } else if (op == 2) {
          if (!manager.Lock(id, tlmIntentShared, false)) continue;
          ++intents;
          if (exclusive.load() != 0) broken = true;
          const unsigned r = rng() % 3;
          // The record lock is taken under IS, and IS is given back whether or not the record was
          // granted.
          if (manager.Lock(id, tlmRecord, false, {3, Word(r)})) {
            if (++recordHolders[r] != 1) broken = true;
            std::this_thread::yield();
            --recordHolders[r];
            manager.Unlock(id, tlmRecord);
          }
          --intents;
          manager.Unlock(id, tlmIntentShared);
        } else {
          if (!manager.Lock(id, tlmExclusive, false)) continue;
          // X is checked only against IS holders, since the matrix does not keep it apart from S
          // or RW.
          if (++exclusive != 1 || intents.load() != 0) broken = true;
          std::this_thread::yield();
          --exclusive;
          manager.Unlock(id, tlmExclusive);
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_FALSE(broken.load());
  const TZDRTableLockCounts c = manager.Counts();
  EXPECT_EQ(c.XOwner, -1);
  EXPECT_EQ(c.RWOwner, -1);
  EXPECT_EQ(c.ISCount, 0);
  EXPECT_EQ(c.SCount, 0);
  EXPECT_EQ(c.UCount, 0);
  // Requests that timed out must not leave an entry in the wait queue either.
  EXPECT_TRUE(manager.QueuedSessions().empty());
}

}  // namespace
