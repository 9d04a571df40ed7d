// The table and record locks that sessions of one process take on a table.
//
// Six modes: intent shared (0, "IS"), shared (1, "S"), intent read-write
// (2, "IRW"), read-write (3, "RW"), a record lock on one record id (4, "U")
// and exclusive (5, "X"). A request that cannot be granted joins a queue and
// is retried until the table's wait time runs out; an older incompatible
// request goes first once it has waited measurably longer. Locks taken inside
// a transaction are remembered and kept until the transaction ends. For a
// database file shared with other processes the table's lock file is asked
// before a grant and told of releases through three callbacks.
//
// Lock order: TransactionLocksLock and ListsLock are never nested; the owner
// is asked about its Exclusive flag and writer session outside both, so the
// owner may take its own locks to answer. The lock-file callbacks run under
// ListsLock. Nothing is held while a request sleeps.
#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "engine/storage/records/RecordBuffers.h"
#include "platform/rtl/Types.h"

class TZDRReadWriteThreadSyncBySingleCriticalSection;

enum TZDRTableLockMode : Byte {
  tlmIntentShared = 0,
  tlmShared = 1,
  tlmIntentReadWrite = 2,
  tlmReadWrite = 3,
  tlmRecord = 4,
  tlmExclusive = 5,
};

// The letters that messages print for a mode: "IS", "S", "IRW", "RW", "U",
// "X"; "" for any other value.
const char* TableLockModeLetters(Byte Mode);

// What the manager needs to know of the table that owns it. The advanced table
// data implements it; both answers may take the table's own locks.
class TZDRTableLockOwner {
public:
  // The table is open exclusively and takes no table locks.
  virtual bool TableIsExclusive() const = 0;
  // The session whose transaction writes the table, -1 for none.
  virtual Integer TableWriterSession() const = 0;

protected:
  ~TZDRTableLockOwner() = default;
};

// One session's locks on the table and its current (or last) request. The
// lock file reads SessionID, SHolds, IRWHolds, RecordID, RequestTick and
// RequestedMode. RequestTick is when the current or last request that had
// to be decided began; a request the session's own holds answer at once
// leaves it as it was.
struct TZDRTableLockRecord {
  Integer SessionID = 0;
  Cardinal ISHolds = 0;
  Cardinal SHolds = 0;
  Integer IRWHolds = 0;
  // The record of the current or last record request; HeldRecordID that of
  // the record lock held (UHeld), which a refused request for another
  // record leaves as it was.
  TZDRRecordID RecordID;
  TZDRRecordID HeldRecordID;
  Cardinal RequestTick = 0;
  Byte RequestedMode = 0;
  bool Waiting = false;
  bool XHeld = false;
  bool RWHeld = false;
  bool UHeld = false;
};

// The locks a session took inside its transaction.
struct TZDRTransactionLockRecord {
  Integer SessionID = 0;
  bool HasIS = false;
  bool HasS = false;
  bool HasIRW = false;
  bool HasRW = false;
};

// The owners of the single-holder modes (-1 none) and the hold counts.
struct TZDRTableLockCounts {
  Integer XOwner = -1;
  Integer IRWOwner = -1;
  Integer RWOwner = -1;
  Integer ISCount = 0;
  Integer SCount = 0;
  Integer UCount = 0;
};

class TZDRTableLockManager {
public:
  // A nullptr TableData raises 11944. WaitTime is GetRetryTimeout(LockParams)
  // (a negative product raises ERangeError); RetryDelay is LockParams.Delay,
  // at least 1 with SharedFile.
  TZDRTableLockManager(TZDRTableLockOwner* TableData, bool SharedFile, const TZDRLockParams& LockParams);
  // Releases every session's locks, still telling the lock file; the owner
  // clears the callbacks first when the lock file has gone. Failures of the
  // lock file are dropped here.
  ~TZDRTableLockManager();
  TZDRTableLockManager(const TZDRTableLockManager&) = delete;
  TZDRTableLockManager& operator=(const TZDRTableLockManager&) = delete;

  // True when granted within WaitTime. With InTransaction the grant of modes
  // 0 to 3 is remembered for the session's transaction, and a mode already
  // remembered is granted at once. RecordID matters for mode 4 only; a new
  // record lock replaces the session's previous one. Exceptions of the lock
  // file reach the caller.
  bool Lock(Integer SessionID, Byte Mode, bool InTransaction, const TZDRRecordID& RecordID = {});
  // Releases one hold of Mode. While the session has a transaction, its last
  // IS hold passes to the transaction, and releasing X first takes what the
  // transaction still needs (IS, and IRW for the writer or S otherwise).
  // Every mode is released in memory before a failure of the lock file is
  // raised.
  void Unlock(Integer SessionID, Byte Mode);
  // Releases every lock of the session; answers false. A failure of the lock
  // file is raised after all modes are released.
  bool UnlockAllForSession(Integer SessionID);
  // Moves on whenever a session gives back its last shared hold or its
  // read-write lock (one at a time or with all its locks), before the lock
  // file hears of it: while it stays where it was when a session was granted
  // one of them, that session still holds a shared or a read-write lock,
  // whichever of its releases came in between.
  Cardinal HoldReleaseCount() const noexcept { return FHoldReleaseCount.load(std::memory_order_acquire); }

  // One try, without waiting, to turn the transaction's IRW into RW. Without
  // a remembered IRW the answer is the table's Exclusive flag. A refused try
  // keeps its place in the queue, so that the rounds of a commit gain
  // priority; an exception counts as refusal.
  bool UpgradeLockForCommit(Integer SessionID);
  // Ends the commit's upgrade rounds for this table: a request still waiting
  // leaves the queue and the lock file forgets its priority.
  void EndUpgradeForCommit(Integer SessionID);
  // At the end of the session's transaction: drops its waiting request and
  // releases the RW, IRW, S and IS locks remembered for it, in this order. A
  // failure of the lock file is raised after all of them are released.
  void ReleaseTransactionLocks(Integer SessionID);

  // The sleep before the next try of a request that began waiting at Tick.
  Cardinal GetRetryDelay(Cardinal Tick) const;

  Integer WaitTime() const noexcept { return FWaitTime; }
  Integer RetryDelay() const noexcept { return FRetryDelay; }
  Integer MinDelay() const noexcept { return FMinDelay; }
  bool SharedFile() const;

  // The lock file: asked before a grant, told of a release (All as given to
  // the release) and of a request that stopped waiting. When SharedFile is
  // set and a needed callback is missing, SharedFile is cleared for good.
  std::function<bool(const TZDRTableLockRecord&)> OnTryLock;
  std::function<void(const TZDRTableLockRecord&, bool All)> OnUnlock;
  std::function<void(const TZDRTableLockRecord&)> OnClearWait;

  // The clock and the pause between tries; tests replace them before use.
  std::function<Cardinal()> TickCount;
  std::function<void(Cardinal Milliseconds)> SleepFor;

  // Snapshots for diagnostics and tests.
  bool GetLockRecord(Integer SessionID, TZDRTableLockRecord& Record) const;
  bool GetTransactionLockRecord(Integer SessionID, TZDRTransactionLockRecord& Record) const;
  // Session ids of the waiting requests, oldest first.
  std::vector<Integer> QueuedSessions() const;
  TZDRTableLockCounts Counts() const;

private:
  using TRecord = TZDRTableLockRecord;

  Cardinal Now() const;
  TRecord* FindRecord(Integer SessionID) const;
  TZDRTransactionLockRecord* FindTransactionRecord(Integer SessionID) const;
  bool AlreadyHeld(const TRecord& R) const;
  bool CanGrant(const TRecord& R) const;
  bool SomeoneAhead(const TRecord& R) const;
  bool TryLock(Integer SessionID, Byte Mode, const TZDRRecordID& RecordID, bool KeepQueued,
               Cardinal* RequestTick);
  // Counts one more hold of Mode for R.
  void Grant(TRecord& R, Byte Mode);
  void RemoveFromQueue(TRecord& R);
  void AbandonRequest(TRecord* R);
  void RemoveRecord(TRecord* R);
  void ReleaseMode(TRecord& R, Byte Mode, bool All, std::exception_ptr& Failure);
  void Notify(TRecord& R, bool All, std::exception_ptr& Failure);
  void ReleaseLock(Integer SessionID, bool All, Byte Mode);
  void TellClearWait(TRecord& R);

  std::unique_ptr<TZDRReadWriteThreadSyncBySingleCriticalSection> FListsLock;
  std::unique_ptr<TZDRReadWriteThreadSyncBySingleCriticalSection> FTransactionLocksLock;
  TZDRTableLockOwner* FTableData;
  // Read and cleared under ListsLock.
  bool FSharedFile;
  Integer FWaitTime;
  Integer FRetryDelay;
  Integer FMinDelay;
  Integer FXOwner = -1;
  Integer FIRWOwner = -1;
  Integer FRWOwner = -1;
  Integer FISCount = 0;
  Integer FSCount = 0;
  Integer FUCount = 0;
  std::vector<std::unique_ptr<TRecord>> FLocks;
  std::vector<TRecord*> FQueue;
  std::vector<std::unique_ptr<TZDRTransactionLockRecord>> FTransactionLocks;
  // How many FTransactionLocks holds, changed with it under its lock: a
  // release outside any transaction (every step of a read) sees 0 and needs
  // not look for the session's record. Only a session itself adds its own.
  std::atomic<size_t> FTransactionLockCount{0};
  std::atomic<Cardinal> FHoldReleaseCount{0};
};
