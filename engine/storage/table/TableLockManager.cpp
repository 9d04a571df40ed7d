/*
 * Grants and releases six table lock modes per session, counting holds in one record for each
 * session and in table-wide totals and owners. Lock polls TryLock until the request is granted or
 * its wait time is over; a refused request stays in the queue meanwhile and gains weight with age.
 * When the file is shared, callbacks have to agree to a grant and are told of releases. Locks
 * taken in a transaction are also flagged in a separate record and given back by
 * ReleaseTransactionLocks. FListsLock guards the session records, queue and totals,
 * FTransactionLocksLock the transaction records, and the code here takes them one after the other,
 * not nested.
 */
#include "engine/storage/table/TableLockManager.h"

#include <algorithm>

#include "engine/foundations/EngineMessages.h"
#include "engine/foundations/EngineUtils.h"
#include "engine/foundations/ReadWriteThreadSync.h"
#include "engine/foundations/ZDRException.h"
#include "platform/win/Kernel.h"

namespace {

using TRecord = TZDRTableLockRecord;

// Decides whether a session's record may be removed. It ignores Waiting, which is why RemoveRecord
// also clears the queue.
bool HoldsNothing(const TRecord& R) {
  return R.ISHolds == 0 && R.SHolds == 0 && R.IRWHolds == 0 && !R.RWHeld && !R.UHeld && !R.XHeld;
}

bool SameRecordID(const TZDRRecordID& A, const TZDRRecordID& B) { return A == B; }

// Relies on S, IRW and RW being consecutive mode values.
bool RequestsReadOrWrite(Byte Mode) { return Mode >= tlmShared && Mode <= tlmReadWrite; }

// A waiting request B does not stand in the way of A.
bool IsLockRequestCompatible(const TRecord& A, const TRecord& B) {
  if (&A == &B) return true;
  // IS and record requests look at what B holds, the three middle modes at what B asks for. So a
  // request for S passes a session waiting for X, but not one waiting for RW. An exclusive request
  // ends in the default and is compatible with nobody else.
  switch (A.RequestedMode) {
    case tlmIntentShared:
      return !B.XHeld;
    case tlmShared:
    case tlmIntentReadWrite:
    case tlmReadWrite:
      return !RequestsReadOrWrite(B.RequestedMode);
    case tlmRecord:
      // Two record locks clash only on the same record.
      if (B.UHeld) return !SameRecordID(A.RecordID, B.HeldRecordID);
      return !B.XHeld;
    default:
      return false;
  }
}

// Whatever B waits for, A's request need not yield to it.
bool IsLockRequestUnaffected(const TRecord& A, const TRecord& B) {
  if (A.RequestedMode == tlmExclusive && B.RequestedMode == tlmIntentShared) return true;
  if (A.RequestedMode == tlmIntentShared || A.RequestedMode == tlmRecord) return false;
  // If A holds S and B does not, A goes first. Otherwise A must already hold IRW: with S held by
  // both sides, only the session with the write intent may pass.
  if (A.SHolds == 0 || B.SHolds > 0) return A.IRWHolds > 0;
  return true;
}

// Returns null for record and exclusive locks, which transactions do not flag. Callers test Mode <
// tlmRecord before they dereference the result.
bool* TransactionFlag(TZDRTransactionLockRecord& T, Byte Mode) {
  switch (Mode) {
    case tlmIntentShared:
      return &T.HasIS;
    case tlmShared:
      return &T.HasS;
    case tlmIntentReadWrite:
      return &T.HasIRW;
    case tlmReadWrite:
      return &T.HasRW;
    default:
      return nullptr;
  }
}

// Must be called from inside a catch block, where current_exception has something to give. Later
// failures are dropped, so the caller reports the one that came first.
void KeepFirst(std::exception_ptr& Failure) {
  if (!Failure) Failure = std::current_exception();
}

}  // namespace

// The array index is the mode value, so the order of the letters must follow that of the modes. A
// value past X gives an empty string.
const char* TableLockModeLetters(Byte Mode) {
  static const char* const Letters[] = {"IS", "S", "IRW", "RW", "U", "X"};
  return Mode <= tlmExclusive ? Letters[Mode] : "";
}

TZDRTableLockManager::TZDRTableLockManager(TZDRTableLockOwner* TableData, bool SharedFile,
                                           const TZDRLockParams& LockParams)
    : TickCount(&GetEngineTickCount), SleepFor(&::Sleep), FTableData(TableData), FSharedFile(SharedFile) {
  if (TableData == nullptr) throw EZDRException(11944, SNilPointer);
  FWaitTime = GetRetryTimeout(LockParams);
  FRetryDelay = LockParams.Delay;
  // Without this, retries against a shared file with no configured delay would not pause at all.
  if (FRetryDelay == 0 && SharedFile) FRetryDelay = 1;
  FMinDelay = SharedFile ? 1 : 0;
  FListsLock = std::make_unique<TZDRReadWriteThreadSyncBySingleCriticalSection>();
  FTransactionLocksLock = std::make_unique<TZDRReadWriteThreadSyncBySingleCriticalSection>();
}

// Releases with All set, so that the last hold of each mode is also reported to the lock file.
// ReleaseMode stores callback failures in dropped, and one failing record does not stop the rest.
TZDRTableLockManager::~TZDRTableLockManager() {
  try {
    TZDRSyncAccess lists(*FListsLock, true);
    for (auto& R : FLocks) {
      std::exception_ptr dropped;
      for (Byte m = tlmIntentShared; m <= tlmExclusive; ++m) ReleaseMode(*R, m, true, dropped);
    }
  } catch (...) {
    // A manager that goes away has nobody left to tell.
  }
}

Cardinal TZDRTableLockManager::Now() const { return TickCount(); }

// The caller must hold FListsLock. The pointer survives growth of FLocks, because the records are
// allocated separately, but not RemoveRecord.
TZDRTableLockRecord* TZDRTableLockManager::FindRecord(Integer SessionID) const {
  for (const auto& R : FLocks)
    if (R->SessionID == SessionID) return R.get();
  return nullptr;
}

TZDRTransactionLockRecord* TZDRTableLockManager::FindTransactionRecord(Integer SessionID) const {
  for (const auto& T : FTransactionLocks)
    if (T->SessionID == SessionID) return T.get();
  return nullptr;
}

// Stronger holds answer weaker requests: a session with RW gets S at once, even while others wait.
// Record locks are left out because the request may name another record, and S does not cover IS.
bool TZDRTableLockManager::AlreadyHeld(const TRecord& R) const {
  if (R.XHeld) return true;
  switch (R.RequestedMode) {
    case tlmIntentShared:
      return R.ISHolds > 0;
    case tlmShared:
      return R.SHolds > 0 || R.IRWHolds > 0 || R.RWHeld;
    case tlmIntentReadWrite:
      return R.IRWHolds > 0 || R.RWHeld;
    case tlmReadWrite:
      return R.RWHeld;
    default:
      return false;
  }
}

// Looks only at holds that exist now; whether other waiting requests come first is left to
// SomeoneAhead. An owner of -1 means nobody.
bool TZDRTableLockManager::CanGrant(const TRecord& R) const {
  switch (R.RequestedMode) {
    case tlmIntentShared:
      return R.ISHolds > 0 || FXOwner == -1;
    case tlmShared:
      // Only a foreign RW stops readers, so they can go on beside a session that holds IRW.
      return R.SHolds > 0 || FRWOwner == -1;
    case tlmIntentReadWrite:
      return R.IRWHolds > 0 || (FIRWOwner == -1 && FRWOwner == -1);
    // The writer must be the only reader left. If sessions 7 and 9 both hold S and 7 asks for RW,
    // FSCount is 2 and the loop finds 9, so 7 is refused until 9 lets go.
    case tlmReadWrite: {
      if (FRWOwner != -1) return false;
      if (FIRWOwner != -1 && FIRWOwner != R.SessionID) return false;
      if (FSCount == 0) return true;
      // There are shared holds and none is ours, so they belong to others.
      if (R.SHolds == 0) return false;
      for (const auto& Q : FLocks)
        if (Q.get() != &R && Q->SHolds > 0) return false;
      return true;
    }
    case tlmRecord:
      for (const auto& Q : FLocks)
        if (Q.get() != &R && Q->UHeld && SameRecordID(Q->HeldRecordID, R.RecordID)) return false;
      return true;
    case tlmExclusive:
      // FISCount sums the holds of all sessions, so the own count reaches it only when no one else
      // has any. With 2 own holds and a total of 3, another session is still using the table and X
      // is refused.
      return FXOwner == -1 && R.ISHolds >= Cardinal(std::max(FISCount, 0));
    default:
      return false;
  }
}

// Asks whether some other waiting request must be served first. The place in the queue is not
// compared, only the wait levels: a conflicting request blocks R only if its level is higher, so
// at equal levels R may pass.
bool TZDRTableLockManager::SomeoneAhead(const TRecord& R) const {
  const Cardinal now = Now();
  const Byte level = GetWaitLevelAt(now, R.RequestTick, FWaitTime);
  for (const TRecord* Q : FQueue) {
    if (Q == &R || IsLockRequestUnaffected(R, *Q) || IsLockRequestCompatible(R, *Q)) continue;
    if (level >= GetWaitLevelAt(now, Q->RequestTick, FWaitTime)) continue;
    return true;
  }
  return false;
}

void TZDRTableLockManager::RemoveFromQueue(TRecord& R) {
  R.Waiting = false;
  FQueue.erase(std::remove(FQueue.begin(), FQueue.end(), &R), FQueue.end());
}

// The queue holds plain pointers to the records, so the entry there must go before FLocks frees
// the record.
void TZDRTableLockManager::RemoveRecord(TRecord* R) {
  FQueue.erase(std::remove(FQueue.begin(), FQueue.end(), R), FQueue.end());
  FLocks.erase(std::find_if(FLocks.begin(), FLocks.end(), [R](const auto& P) { return P.get() == R; }));
}

// A shared file without a handler is treated as a local one from here on.
void TZDRTableLockManager::TellClearWait(TRecord& R) {
  if (!FSharedFile) return;
  if (OnClearWait)
    OnClearWait(R);
  else
    FSharedFile = false;
}

// A request that stops waiting without a grant. The record goes only when it
// holds nothing: a session's other holds must keep counting even if it asked
// for something while holding neither IS nor X.
void TZDRTableLockManager::AbandonRequest(TRecord* R) {
  RemoveFromQueue(*R);
  if (HoldsNothing(*R))
    RemoveRecord(R);
  else
    TellClearWait(*R);
}

// IS, S and IRW are counted, so each grant needs its own release. RW, U and X are flags: granting
// one twice is still ended by a single release.
void TZDRTableLockManager::Grant(TRecord& R, Byte Mode) {
  switch (Mode) {
    case tlmIntentShared:
      ++R.ISHolds;
      ++FISCount;
      break;
    case tlmShared:
      ++R.SHolds;
      ++FSCount;
      break;
    case tlmIntentReadWrite:
      ++R.IRWHolds;
      FIRWOwner = R.SessionID;
      break;
    case tlmReadWrite:
      R.RWHeld = true;
      FRWOwner = R.SessionID;
      break;
    case tlmRecord:
      // A replaced record lock is still one lock.
      if (!R.UHeld) ++FUCount;
      R.UHeld = true;
      // The held id is set only on a grant, so a waiting request for another record leaves the
      // current lock in force.
      R.HeldRecordID = R.RecordID;
      break;
    case tlmExclusive:
      R.XHeld = true;
      FXOwner = R.SessionID;
      break;
    default:
      break;
  }
}

// Makes one attempt without sleeping. KeepQueued decides what a refusal leaves behind: a queued
// request that ages until it is repeated or abandoned, or nothing. RequestTick returns the time of
// the first attempt, except when the session's own holds answer a new request; it then stays
// untouched.
bool TZDRTableLockManager::TryLock(Integer SessionID, Byte Mode, const TZDRRecordID& RecordID, bool KeepQueued,
                                   Cardinal* RequestTick) {
  TZDRSyncAccess lists(*FListsLock, true);
  TRecord* R = FindRecord(SessionID);
  if (R == nullptr) {
    FLocks.push_back(std::make_unique<TRecord>());
    R = FLocks.back().get();
    R->SessionID = SessionID;
  }
  // Only a repeat of the same request keeps its tick and place; a request for
  // something else is a new one and must not test or grant the old mode.
  if (R->Waiting && (R->RequestedMode != Mode || (Mode == tlmRecord && !(R->RecordID == RecordID))))
    RemoveFromQueue(*R);
  // A new request joins the queue only once it is refused: it would join at
  // its end and, granted, leave it again, and nothing else touches the queue
  // while ListsLock is held, so every decision is the same without the
  // round trip (every step of a read asks for a lock its session holds).
  const bool queued = R->Waiting;
  if (!queued) {
    R->RequestedMode = Mode;
    if (Mode == tlmRecord) R->RecordID = RecordID;
    if (AlreadyHeld(*R)) {
      // Answered by the session's own holds: nothing waits, nothing is
      // asked, so the request is not timed either.
      Grant(*R, Mode);
      return true;
    }
    R->Waiting = true;
    // Repeats keep this tick, which is what raises their wait level and lets Lock time out.
    R->RequestTick = Now();
  }
  if (RequestTick != nullptr) *RequestTick = R->RequestTick;

  bool granted;
  try {
    granted = AlreadyHeld(*R);
    if (!granted) {
      granted = CanGrant(*R);
      // Only other requests can be ahead.
      if (granted && FQueue.size() > (queued ? 1u : 0u)) granted = !SomeoneAhead(*R);
      // The lock file is asked last, so requests already refused in memory cost no file access. If
      // it says no, the request waits like any other.
      if (granted && FSharedFile) {
        if (OnTryLock)
          granted = OnTryLock(*R);
        else
          FSharedFile = false;
      }
    }
  } catch (...) {
    if (!KeepQueued) {
      try {
        AbandonRequest(R);
      } catch (...) {
        // The first failure is the one to report.
      }
    } else if (!queued) {
      FQueue.push_back(R);
    }
    throw;
  }

  if (!granted) {
    // A single try must not stay queued ahead of sessions that really wait.
    if (!KeepQueued)
      AbandonRequest(R);
    else if (!queued)
      FQueue.push_back(R);
    return false;
  }
  if (queued)
    RemoveFromQueue(*R);
  else
    R->Waiting = false;
  // Table totals change only here, after memory and lock file have both agreed.
  Grant(*R, Mode);
  return true;
}

// Waits by polling, so it must be called without FListsLock held, or no other session could
// release what it waits for. Returns false when the time is up; holds the session already had are
// kept.
bool TZDRTableLockManager::Lock(Integer SessionID, Byte Mode, bool InTransaction, const TZDRRecordID& RecordID) {
  // A mode the transaction has already flagged is not counted again, so ten requests for S in one
  // transaction take one hold and need one release at its end.
  if (InTransaction && Mode < tlmRecord) {
    TZDRSyncAccess trans(*FTransactionLocksLock, false);
    TZDRTransactionLockRecord* T = FindTransactionRecord(SessionID);
    if (T != nullptr && *TransactionFlag(*T, Mode)) return true;
  }

  Cardinal tick = 0;
  bool granted = false;
  try {
    granted = TryLock(SessionID, Mode, RecordID, true, &tick);
    bool useDelay = true;
    // Measured from the first attempt, not from the last. That attempt comes before the loop, so a
    // wait time of 0 still gets one try.
    while (!granted && TickDifference(Now(), tick) <= Cardinal(FWaitTime)) {
      // Every second pause is just 1 ms, so that a lock freed early is noticed soon.
      SleepFor(useDelay ? GetRetryDelay(tick) : 1);
      useDelay = !useDelay;
      granted = TryLock(SessionID, Mode, RecordID, true, &tick);
    }
  } catch (...) {
    // A failed lock file must not leave the request queued ahead of others.
    try {
      TZDRSyncAccess lists(*FListsLock, true);
      TRecord* R = FindRecord(SessionID);
      if (R != nullptr && R->Waiting) AbandonRequest(R);
    } catch (...) {
    }
    throw;
  }

  if (!granted) {
    TZDRSyncAccess lists(*FListsLock, true);
    TRecord* R = FindRecord(SessionID);
    // Other holds of the session may share this record, so it is abandoned rather than removed
    // outright.
    if (R != nullptr && R->Waiting) AbandonRequest(R);
    return false;
  }

  if (InTransaction && Mode < tlmRecord) {
    // Flagged only after the grant, so the end of the transaction gives back nothing it did not
    // get.
    TZDRSyncAccess trans(*FTransactionLocksLock, true);
    TZDRTransactionLockRecord* T = FindTransactionRecord(SessionID);
    if (T == nullptr) {
      FTransactionLocks.push_back(std::make_unique<TZDRTransactionLockRecord>());
      T = FTransactionLocks.back().get();
      FTransactionLockCount.store(FTransactionLocks.size(), std::memory_order_release);
      T->SessionID = SessionID;
    }
    *TransactionFlag(*T, Mode) = true;
  }
  return true;
}

// Picks the pause by how long the request has waited. With a wait time of 15000, levels up to 127
// pause 15000 / 256 + 1 = 59 ms; the added 1 keeps short wait times from giving 0.
Cardinal TZDRTableLockManager::GetRetryDelay(Cardinal Tick) const {
  const Byte level = GetWaitLevelAt(Now(), Tick, FWaitTime);
  if (level <= 127) return Cardinal(FWaitTime / 256 + 1);
  if (level <= 192) return Cardinal(FRetryDelay);
  return Cardinal(FMinDelay);
}

// A failing callback is kept for later instead of thrown, so that the counts in ReleaseMode are
// still brought up to date.
void TZDRTableLockManager::Notify(TRecord& R, bool All, std::exception_ptr& Failure) {
  if (!FSharedFile) return;
  if (!OnUnlock) {
    FSharedFile = false;
    return;
  }
  try {
    OnUnlock(R, All);
  } catch (...) {
    KeepFirst(Failure);
  }
}

// The lock file is told before a shared or intent hold goes and after the
// other modes went; the last hold of a mode always tells it, with All too, so
// that no lock byte outlives the hold it stands for.
void TZDRTableLockManager::ReleaseMode(TRecord& R, Byte Mode, bool All, std::exception_ptr& Failure) {
  // The callback receives only the record, so this is how it learns which mode is going.
  R.RequestedMode = Mode;
  // What the callback finds in the record differs by mode: IS, U and X have already been taken
  // off, while S, IRW and RW are still there. Releasing a mode that is not held does nothing.
  switch (Mode) {
    case tlmIntentShared:
      if (R.ISHolds > 0) {
        const Cardinal n = All ? R.ISHolds : 1;
        R.ISHolds -= n;
        // Calculated in 64 bits and stopped at 0, as an unsigned subtraction would wrap to a huge
        // total.
        FISCount = static_cast<Integer>(std::max<Int64>(Int64(FISCount) - n, 0));
        if (R.ISHolds == 0) Notify(R, All, Failure);
      }
      break;
    case tlmShared:
      if (R.SHolds > 0) {
        const Cardinal n = All ? R.SHolds : 1;
        // Nested holds go quietly: with SHolds = 3, two single releases tell nobody and the third
        // one does.
        if (n == R.SHolds) {
          FHoldReleaseCount.fetch_add(1, std::memory_order_acq_rel);
          Notify(R, All, Failure);
        }
        R.SHolds -= n;
        FSCount = static_cast<Integer>(std::max<Int64>(Int64(FSCount) - n, 0));
      }
      break;
    case tlmIntentReadWrite:
      if (R.IRWHolds > 0) {
        const Integer n = All ? R.IRWHolds : 1;
        if (n == R.IRWHolds) Notify(R, All, Failure);
        R.IRWHolds -= n;
        if (R.IRWHolds == 0 && FIRWOwner == R.SessionID) FIRWOwner = -1;
      }
      break;
    case tlmReadWrite:
      if (R.RWHeld) {
        FHoldReleaseCount.fetch_add(1, std::memory_order_acq_rel);
        Notify(R, All, Failure);
        R.RWHeld = false;
        FRWOwner = -1;
      }
      break;
    case tlmRecord:
      if (R.UHeld) {
        R.UHeld = false;
        FUCount = std::max(FUCount - 1, 0);
        Notify(R, All, Failure);
      }
      break;
    case tlmExclusive:
      if (R.XHeld) {
        R.XHeld = false;
        FXOwner = -1;
        Notify(R, All, Failure);
      }
      break;
    default:
      break;
  }
}

// Gives back one hold of Mode, or with All everything the session holds. All does not look at the
// transaction records. Failures are collected and thrown only at the end, when the memory state is
// complete.
void TZDRTableLockManager::ReleaseLock(Integer SessionID, bool All, Byte Mode) {
  // Every step of a read gives back a shared hold nested in the cursor's:
  // outside any transaction, a hold that is not the session's last of its
  // mode tells nobody, so it is one count less.
  if (!All && (Mode == tlmShared || Mode == tlmIntentShared) &&
      FTransactionLockCount.load(std::memory_order_acquire) == 0) {
    TZDRSyncAccess lists(*FListsLock, true);
    if (TRecord* R = FindRecord(SessionID)) {
      Cardinal& holds = Mode == tlmShared ? R->SHolds : R->ISHolds;
      // The last hold is left to the full path below, which tells the lock file and may remove the
      // record.
      if (holds > 1) {
        R->RequestedMode = Mode;
        --holds;
        Integer& count = Mode == tlmShared ? FSCount : FISCount;
        count = std::max(count - 1, 0);
        return;
      }
    }
  }
  bool inTransaction = false;
  TZDRTransactionLockRecord flags;
  // The flags are copied so that this lock is free again before FListsLock is taken.
  if (!All && FTransactionLockCount.load(std::memory_order_acquire) != 0) {
    TZDRSyncAccess trans(*FTransactionLocksLock, false);
    if (const TZDRTransactionLockRecord* T = FindTransactionRecord(SessionID)) {
      inTransaction = true;
      flags = *T;
    }
  }
  std::exception_ptr failure;
  Integer writer = -1;
  if (inTransaction && Mode == tlmExclusive) {
    try {
      // Asked before FListsLock is taken, so the table's owner is not called with the lists
      // locked.
      writer = FTableData->TableWriterSession();
    } catch (...) {
      KeepFirst(failure);
    }
  }

  bool keepIS = false;
  {
    TZDRSyncAccess lists(*FListsLock, true);
    TRecord* R = FindRecord(SessionID);
    if (R != nullptr && inTransaction) {
      // X is still held here, so AlreadyHeld answers these requests at once, and no other session
      // can slip in between giving up X and having the weaker locks. TryLock enters FListsLock a
      // second time on the same thread, which the lock must allow.
      if (Mode == tlmExclusive && R->XHeld) {
        // What the transaction still needs once the table is shared again.
        try {
          if (!flags.HasIS) TryLock(SessionID, tlmIntentShared, {}, false, nullptr);
          if (writer == SessionID) {
            if (!flags.HasIRW) TryLock(SessionID, tlmIntentReadWrite, {}, false, nullptr);
          } else if (!flags.HasS) {
            TryLock(SessionID, tlmShared, {}, false, nullptr);
          }
        } catch (...) {
          KeepFirst(failure);
        }
        // TryLock can remove a session's record, so the old pointer is not relied on.
        R = FindRecord(SessionID);
      } else if (Mode == tlmIntentShared && R->ISHolds == 1) {
        // The transaction owns the last IS hold from now on.
        keepIS = true;
      }
    }
    if (R != nullptr && !keepIS) {
      if (All) {
        for (Byte m = tlmIntentShared; m <= tlmExclusive; ++m) ReleaseMode(*R, m, true, failure);
      } else {
        ReleaseMode(*R, Mode, false, failure);
      }
      if (HoldsNothing(*R)) RemoveRecord(R);
    }
  }

  if (keepIS) {
    bool kept = false;
    {
      TZDRSyncAccess trans(*FTransactionLocksLock, true);
      if (TZDRTransactionLockRecord* T = FindTransactionRecord(SessionID)) {
        T->HasIS = true;
        kept = true;
      }
    }
    // The transaction ended in between: nobody would release the hold later.
    if (!kept) ReleaseLock(SessionID, false, tlmIntentShared);
  }
  if (failure) std::rethrow_exception(failure);
}

void TZDRTableLockManager::Unlock(Integer SessionID, Byte Mode) { ReleaseLock(SessionID, false, Mode); }

// Mode plays no part when All is set, and the result is always false.
bool TZDRTableLockManager::UnlockAllForSession(Integer SessionID) {
  ReleaseLock(SessionID, true, 0);
  return false;
}

// Makes a single try for RW on behalf of a transaction with write intent. After a refusal the
// request stays queued and ages, so the caller can repeat the call, and must call
// EndUpgradeForCommit when it gives up. An exception counts as a refusal.
bool TZDRTableLockManager::UpgradeLockForCommit(Integer SessionID) {
  bool hasIRW = false;
  {
    TZDRSyncAccess trans(*FTransactionLocksLock, false);
    const TZDRTransactionLockRecord* T = FindTransactionRecord(SessionID);
    hasIRW = T != nullptr && T->HasIRW;
  }
  if (!hasIRW) return FTableData->TableIsExclusive();

  bool granted = false;
  try {
    granted = TryLock(SessionID, tlmReadWrite, {}, true, nullptr);
  } catch (...) {
    granted = false;
  }
  if (granted) {
    TZDRSyncAccess trans(*FTransactionLocksLock, true);
    // Flagged so that ReleaseTransactionLocks gives RW back with the rest.
    if (TZDRTransactionLockRecord* T = FindTransactionRecord(SessionID)) T->HasRW = true;
  }
  return granted;
}

// Drops whatever request the session has waiting; if there is none, nothing happens.
void TZDRTableLockManager::EndUpgradeForCommit(Integer SessionID) {
  TZDRSyncAccess lists(*FListsLock, true);
  TRecord* R = FindRecord(SessionID);
  if (R != nullptr && R->Waiting) AbandonRequest(R);
}

void TZDRTableLockManager::ReleaseTransactionLocks(Integer SessionID) {
  std::exception_ptr failure;
  try {
    EndUpgradeForCommit(SessionID);
  } catch (...) {
    KeepFirst(failure);
  }
  std::unique_ptr<TZDRTransactionLockRecord> T;
  {
    TZDRSyncAccess trans(*FTransactionLocksLock, true);
    auto it = std::find_if(FTransactionLocks.begin(), FTransactionLocks.end(),
                           [SessionID](const auto& P) { return P->SessionID == SessionID; });
    if (it != FTransactionLocks.end()) {
      // Taken out of the list before any release: while ReleaseLock still found it, the last IS
      // hold would be handed back to the transaction instead of being freed.
      T = std::move(*it);
      FTransactionLocks.erase(it);
      FTransactionLockCount.store(FTransactionLocks.size(), std::memory_order_release);
    }
  }
  if (T) {
    const std::pair<Byte, bool> held[] = {
        {tlmReadWrite, T->HasRW}, {tlmIntentReadWrite, T->HasIRW}, {tlmShared, T->HasS}, {tlmIntentShared, T->HasIS}};
    // Goes from the strongest mode to the weakest, one hold each, so holds that open cursors took
    // on their own remain. A failure in one mode does not keep the next from being released.
    for (const auto& [mode, flag] : held) {
      if (!flag) continue;
      try {
        ReleaseLock(SessionID, false, mode);
      } catch (...) {
        KeepFirst(failure);
      }
    }
  }
  if (failure) std::rethrow_exception(failure);
}

// Can turn from true to false during use, when a needed callback is missing.
bool TZDRTableLockManager::SharedFile() const {
  TZDRSyncAccess lists(*FListsLock, false);
  return FSharedFile;
}

// Hands out a copy, since the record itself may vanish once the lock is left. Record stays
// unchanged when the session has none.
bool TZDRTableLockManager::GetLockRecord(Integer SessionID, TZDRTableLockRecord& Record) const {
  TZDRSyncAccess lists(*FListsLock, false);
  const TRecord* R = FindRecord(SessionID);
  if (R != nullptr) Record = *R;
  return R != nullptr;
}

bool TZDRTableLockManager::GetTransactionLockRecord(Integer SessionID, TZDRTransactionLockRecord& Record) const {
  TZDRSyncAccess trans(*FTransactionLocksLock, false);
  const TZDRTransactionLockRecord* T = FindTransactionRecord(SessionID);
  if (T != nullptr) Record = *T;
  return T != nullptr;
}

std::vector<Integer> TZDRTableLockManager::QueuedSessions() const {
  TZDRSyncAccess lists(*FListsLock, false);
  std::vector<Integer> ids;
  for (const TRecord* R : FQueue) ids.push_back(R->SessionID);
  return ids;
}

// All six values are read under one lock, so they fit together. An owner of -1 means that nobody
// holds that mode.
TZDRTableLockCounts TZDRTableLockManager::Counts() const {
  TZDRSyncAccess lists(*FListsLock, false);
  return {FXOwner, FIRWOwner, FRWOwner, FISCount, FSCount, FUCount};
}
