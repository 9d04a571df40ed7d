#include "engine/storage/table/AdvancedTableData.h"

#include <exception>
#include <optional>
#include <stdexcept>
#include <typeinfo>

#include "engine/foundations/ReadWriteThreadSync.h"
#include "engine/foundations/ScopeExit.h"
#include "engine/foundations/ZDRException.h"
#include "engine/storage/table/StorageSession.h"
#include "engine/storage/page/Caches.h"
#include "engine/storage/page/PageManager.h"

TZDRAdvancedTableData::TZDRAdvancedTableData(TZDRDatabaseData* DatabaseData)
    : TZDRTableData(DatabaseData),
      FAccessLock(std::make_unique<TZDRReadWriteThreadSyncBySingleCriticalSection>()),
      FOperationGate(std::make_unique<TZDRReadWriteThreadSyncBySingleCriticalSection>()),
      FWriterLock(std::make_unique<TZDRReadWriteThreadSyncBySingleCriticalSection>()) {}

TZDRAdvancedTableData::~TZDRAdvancedTableData() {
  // The lock manager asks its owner about the writer while it releases.
  LockManager.reset();
  FWriterLock.reset();
  FOperationGate.reset();
  FAccessLock.reset();
}

// ---- table and record locks ---------------------------------------------------

namespace {

TZDRTableLockManager& Manager(const std::unique_ptr<TZDRTableLockManager>& LockManager) {
  if (!LockManager) throw std::logic_error("advanced table data without a lock manager");
  return *LockManager;
}

}  // namespace

bool TZDRAdvancedTableData::LockTableIntentShared(Integer SessionID) {
  return Manager(LockManager).Lock(SessionID, tlmIntentShared, false);
}

void TZDRAdvancedTableData::UnlockTableIntentShared(Integer SessionID) {
  Manager(LockManager).Unlock(SessionID, tlmIntentShared);
}

bool TZDRAdvancedTableData::LockTableShared(Integer SessionID, bool ReuseHeld) {
  return Manager(LockManager).Lock(SessionID, tlmShared, ReuseHeld);
}

void TZDRAdvancedTableData::UnlockTableShared(Integer SessionID) { Manager(LockManager).Unlock(SessionID, tlmShared); }

bool TZDRAdvancedTableData::LockTableIntentReadWrite(Integer SessionID, bool ReuseHeld) {
  return Manager(LockManager).Lock(SessionID, tlmIntentReadWrite, ReuseHeld);
}

void TZDRAdvancedTableData::UnlockTableIntentReadWrite(Integer SessionID) {
  Manager(LockManager).Unlock(SessionID, tlmIntentReadWrite);
}

bool TZDRAdvancedTableData::LockTableReadWrite(Integer SessionID) {
  return Manager(LockManager).Lock(SessionID, tlmReadWrite, false);
}

void TZDRAdvancedTableData::UnlockTableReadWrite(Integer SessionID) {
  Manager(LockManager).Unlock(SessionID, tlmReadWrite);
}

bool TZDRAdvancedTableData::LockTableExclusive(Integer SessionID) {
  return Manager(LockManager).Lock(SessionID, tlmExclusive, false);
}

void TZDRAdvancedTableData::UnlockTableExclusive(Integer SessionID) {
  Manager(LockManager).Unlock(SessionID, tlmExclusive);
}

bool TZDRAdvancedTableData::LockRecord(Integer SessionID, const TZDRRecordID& RecordID) {
  return Manager(LockManager).Lock(SessionID, tlmRecord, false, RecordID);
}

void TZDRAdvancedTableData::UnlockRecords(Integer SessionID) { Manager(LockManager).Unlock(SessionID, tlmRecord); }

bool TZDRAdvancedTableData::UnlockAllForSession(Integer SessionID) {
  return Manager(LockManager).UnlockAllForSession(SessionID);
}

// ---- what the transaction and the lock manager ask ----------------------------

Integer TZDRAdvancedTableData::GetWriterSession() { return TableWriterSession(); }

Integer TZDRAdvancedTableData::TableWriterSession() const { return FWriterSession.load(std::memory_order_acquire); }

bool TZDRAdvancedTableData::TableIsExclusive() const { return Exclusive; }

Integer TZDRAdvancedTableData::GetLockWaitTime() { return LockManager ? LockManager->WaitTime() : 0; }

bool TZDRAdvancedTableData::UpgradeLockForCommit(Integer SessionID) {
  return LockManager ? LockManager->UpgradeLockForCommit(SessionID) : Exclusive;
}

void TZDRAdvancedTableData::EndUpgradeForCommit(Integer SessionID) {
  if (LockManager) LockManager->EndUpgradeForCommit(SessionID);
}

bool TZDRAdvancedTableData::RegisterInTransaction(TZDRBaseSession* Session) {
  auto* local = dynamic_cast<TZDRStorageSession*>(Session);
  if (local == nullptr)
    throw EZDRException::CreateFmt(11909, "Error - not a local session object, classname = %s",
                                   Session != nullptr ? typeid(*Session).name() : "nil");
  if (!local->Transaction) return false;
  return local->Transaction->AddTable(this);
}

void TZDRAdvancedTableData::SetWriteInProgress(bool InProgress) {
  if (InProgress)
    FChangeStamp.Flags |= 1u;
  else
    FChangeStamp.Flags &= static_cast<Byte>(~1u);
}

void TZDRAdvancedTableData::PublishChange(Byte Op, Integer Reason) {
  const TZDRTableChangeStamp before = FChangeStamp;
  try {
    std::optional<TZDRAtomicWrite> unit;
    if (TZDRPageManager* pages = GetPageManager()) unit.emplace(*pages);
    // The pages' old images join the stamp's in one durable batch of the
    // journal, ahead of the stamp's write.
    if (Cache() != nullptr) Cache()->PrepareCommitWrites();
    SetWriteInProgress(true);
    DataChanged(Op);
    SaveChangeStamp();
    FlushChanges(static_cast<Integer>(FChangeStamp.ChangeCount), Reason,
                 Reason == 0 ? 0 : static_cast<Integer>(FChangeStamp.StructureChangeCount));
    SetWriteInProgress(false);
    SaveChangeStamp();
    if (unit) unit->Commit();
  } catch (...) {
    // The unit put the file back; the stamp must say so too.
    FChangeStamp = before;
    throw;
  }
}

void TZDRAdvancedTableData::DiscardChangesOf(Integer SessionID) {
  // The modification may belong to the transaction that writes the table;
  // only the session's own is dropped.
  TZDRTableCache* cache = Cache();
  if (cache == nullptr) return;
  const Integer active = cache->ActiveSessionID();
  if (active == -1 || active == SessionID) DiscardCache();
}

void TZDRAdvancedTableData::HandCacheToDatabase() noexcept {
  if (InMemory || Opened || Cache() == nullptr) return;
  try {
    Cache()->Detach();
  } catch (...) {
    // The database cache only loses pages it would read again.
  }
}

void TZDRAdvancedTableData::CommitTableChanges(Integer SessionID) {
  PrepareCommit(SessionID);
  {
    std::optional<TZDRAtomicWrite> unit;
    if (TZDRPageManager* pages = GetPageManager()) unit.emplace(*pages);
    PublishTableChanges(SessionID);
    if (unit) unit->Commit();
  }
  ReleaseAfterCommit(SessionID);
}

void TZDRAdvancedTableData::PrepareCommit(Integer SessionID) {
  if (SessionID == GetWriterSession() && !FLoadedAsWriter && Opened) {
    FStateLoaded = false;
    ReadTableState(SessionID);
    FStateLoaded = true;
    FLoadedAsWriter = true;
  }
}

void TZDRAdvancedTableData::PublishTableChanges(Integer SessionID) {
  if (SessionID != GetWriterSession()) return;
  WriteKeptState();
  FStampBeforePublish = FChangeStamp;
  PublishChange(topCommit, topCommit);
  FSeenChangeCount = FChangeStamp.ChangeCount;
  FStateLoaded = true;
  // Until the locks go, the loaded state is the writer's: a rollback of the
  // enclosing unit reads it again.
  FLoadedAsWriter = true;
  FPublishPending = true;
}

void TZDRAdvancedTableData::ReleaseAfterCommit(Integer SessionID) {
  if (FPublishPending && SessionID == GetWriterSession()) {
    FPublishPending = false;
    FLoadedAsWriter = false;
  }
  HandCacheToDatabase();
  {
    TZDRSyncAccess guard(*FWriterLock, true);
    if (LockManager) LockManager->ReleaseTransactionLocks(SessionID);
    if (FWriterSession == SessionID) FWriterSession = -1;
    if (FTransactionRefs > 0) --FTransactionRefs;
  }
  TZDRSyncAccess guard(*FAccessLock, true);
  DropAccess();
}

void TZDRAdvancedTableData::RollbackTableChanges(Integer SessionID) {
  try {
    DiscardChangesOf(SessionID);
  } catch (...) {
    // The remaining steps must run; the next access reads the state again.
  }
  HandCacheToDatabase();
  std::exception_ptr failure;
  {
    TZDRSyncAccess writerGuard(*FWriterLock, true);
    if (SessionID == FWriterSession) {
      TZDRSyncAccess accessGuard(*FAccessLock, true);
      FWriterSession = -1;
      if (FPublishPending) {
        // Published in a unit that was undone: the file holds the state
        // from before, under the stamp from before.
        FPublishPending = false;
        FChangeStamp = FStampBeforePublish;
      }
      if (FLoadedAsWriter && Opened) {
        try {
          FStateLoaded = false;
          ReadTableState(SessionID);
          FStateLoaded = true;
        } catch (...) {
          // The locks are released all the same; the state is read again
          // at the next access.
          failure = std::current_exception();
        }
        FLoadedAsWriter = false;
      }
    }
    try {
      if (LockManager) LockManager->ReleaseTransactionLocks(SessionID);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
    if (FTransactionRefs > 0) --FTransactionRefs;
  }
  {
    TZDRSyncAccess guard(*FAccessLock, true);
    DropAccess();
  }
  if (failure) std::rethrow_exception(failure);
}

void TZDRAdvancedTableData::BeginRowChange(Integer SessionID) {
  // Counted once the mark is set: a failed mark leaves no change open.
  if (FRowChangeDepth == 0 && Cache() != nullptr && SessionID == GetWriterSession()) {
    Cache()->SetSavepoint(SessionID);
    try {
      RowChangeMarked(SessionID);
    } catch (...) {
      Cache()->ReleaseSavepoint();
      throw;
    }
  }
  ++FRowChangeDepth;
}

void TZDRAdvancedTableData::EndRowChange() noexcept {
  if (FRowChangeDepth > 0 && --FRowChangeDepth == 0 && Cache() != nullptr) Cache()->ReleaseSavepoint();
}

void TZDRAdvancedTableData::RollbackChanges(Integer SessionID) {
  if (SessionID == GetWriterSession()) {
    // The transaction keeps what came before this operation.
    if (Cache() == nullptr || !Cache()->HasSavepoint()) return;
    // Key paths kept over the operation's pages no longer lead anywhere.
    if (IndexManager) IndexManager->NoteRowsChanged();
    Cache()->RollbackToSavepoint();
  } else {
    DiscardChangesOf(SessionID);
  }
  FStateLoaded = false;
  ReadTableState(SessionID);
  FStateLoaded = true;
}

void TZDRAdvancedTableData::FlushChanges(Integer ChangeCount, Integer Reason, Integer StructureChangeCount) {
  TZDRTableData::FlushChanges(ChangeCount, Reason, StructureChangeCount);
  FSeenChangeCount = FChangeStamp.ChangeCount;
  FStateLoaded = true;
  FLoadedAsWriter = false;
}

void TZDRAdvancedTableData::ReadTableState(Integer /*SessionID*/) {
  FSeenChangeCount = FChangeStamp.ChangeCount;
  FStateLoaded = true;
}

// ---- the access protocol --------------------------------------------------------

void TZDRAdvancedTableData::RaiseTableLockError(Integer Code, const char* Mode, Integer SessionID) const {
  throw EZDRException::CreateFmt(
      Code, "Error - cannot lock table in '%s' mode, table name = '%s', FInMemory = %s, SessionID = %d", Mode,
      TableName(), TrueFalse(InMemory), SessionID);
}

void TZDRAdvancedTableData::TakeGate() {
  FOperationGate->LockWrite();
  ++FGateHolds;
}

void TZDRAdvancedTableData::GiveBackGate() noexcept {
  --FGateHolds;
  FOperationGate->Unlock();
}

void TZDRAdvancedTableData::ReleaseTableLock(Byte Mode, Integer SessionID) noexcept {
  try {
    if (Mode == tlmReadWrite)
      UnlockTableReadWrite(SessionID);
    else if (Mode == tlmShared)
      UnlockTableShared(SessionID);
  } catch (...) {
    // A failure of the lock file; the lock is released in memory.
  }
}

void TZDRAdvancedTableData::BeginAccess(bool ForWrite, TZDRStorageSession* Session, bool ReleaseGate,
                                        Integer ErrorCode) {
  OpenAccess(ForWrite, Session, ReleaseGate, ErrorCode);
}

Byte TZDRAdvancedTableData::OpenAccess(bool ForWrite, TZDRStorageSession* Session, bool ReleaseGate,
                                       Integer ErrorCode) {
  const Integer sessionID = SessionIDOf(Session);
  const bool inTransaction = Session != nullptr && Session->InTransaction();

  if (Exclusive) {
    // Nobody else uses the table: no locks, no gate, no refresh; a
    // transaction still learns of it, so that its commit publishes it.
    if (inTransaction) {
      TZDRSyncAccess guard(*FWriterLock, true);
      if (FTransactionRefs == 0) {
        RegisterInTransaction(Session);
        FTransactionRefs = 1;
      }
      if (ForWrite) FWriterSession = sessionID;
    }
    return NoTableLock;
  }

  bool newlyRegistered = false;
  Byte taken = NoTableLock;  // the lock this call took outside a transaction
  if (sessionID != GetWriterSession()) {
    if (inTransaction) {
      if (!LockTableIntentReadWrite(sessionID, true)) RaiseTableLockError(ErrorCode, "IRW", sessionID);
      {
        // Not listed, the transaction would never release the lock.
        TZDRScopeExit release([&]() noexcept {
          try {
            LockManager->ReleaseTransactionLocks(sessionID);
          } catch (...) {
            // The registration's failure goes on.
          }
        });
        newlyRegistered = RegisterInTransaction(Session);
        release.Dismiss();
      }
      TZDRSyncAccess guard(*FWriterLock, true);
      if (FWriterSession == -1) {
        FWriterSession = sessionID;
        if (newlyRegistered) ++FTransactionRefs;
      } else if (FWriterSession != sessionID) {
        // The transaction's commit or rollback gives back the holds of
        // every table it lists, this one too.
        if (newlyRegistered) {
          ++FTransactionRefs;
          TZDRSyncAccess accessGuard(*FAccessLock, true);
          ++FAccessCount;
        }
        throw EZDRException::CreateFmt(11943,
                                       "Error in table '%s', inMemory = %s - another transaction already started "
                                       "table writing. FTransactionID = %d, SessionID = %d",
                                       TableName(), TrueFalse(InMemory), FWriterSession.load(), sessionID);
      }
    } else if (ForWrite) {
      if (!LockTableReadWrite(sessionID)) RaiseTableLockError(ErrorCode, "RW", sessionID);
      taken = tlmReadWrite;
    } else {
      if (!LockTableShared(sessionID, false)) RaiseTableLockError(ErrorCode, "S", sessionID);
      taken = tlmShared;
    }
  }

  // The caller arms its EndAccess only after this call: what it took is
  // given back here when the rest of it fails.
  TZDRScopeExit giveBackLock([&]() noexcept { ReleaseTableLock(taken, sessionID); });
  TakeGate();
  TZDRScopeExit giveBackGate([this]() noexcept { GiveBackGate(); });
  RefreshStateForAccess(sessionID, newlyRegistered);
  giveBackGate.Dismiss();
  giveBackLock.Dismiss();
  if (ReleaseGate) GiveBackGate();
  return taken;
}

void TZDRAdvancedTableData::BeginCursorAccess(TZDRCursor& Cursor, bool ForWrite, Integer ErrorCode) {
  // Read before the lock is taken: a release that comes after it leaves the
  // count moved, and the hold unknown.
  const Cardinal releases = LockManager ? LockManager->HoldReleaseCount() : 0;
  if (OpenAccess(ForWrite, Cursor.Session, true, ErrorCode) == NoTableLock) return;
  if (Cursor.HeldAccesses <= 0 || Cursor.HeldAccessTable != this) {
    Cursor.HeldAccesses = 0;
    Cursor.HeldAccessTable = this;
    Cursor.HeldAccessRelease = releases;
  }
  ++Cursor.HeldAccesses;
}

void TZDRAdvancedTableData::EndCursorAccess(TZDRCursor& Cursor, bool ForWrite) {
  // Down first: whatever this end gives back, the cursor no longer counts
  // on it. An end of an access that took no lock (in a transaction) takes
  // one away too, which only makes the cursor's reads take their own.
  if (Cursor.HeldAccesses > 0) --Cursor.HeldAccesses;
  EndAccess(ForWrite, Cursor.Session, true);
}

bool TZDRAdvancedTableData::HoldsCursorAccess(const TZDRCursor& Cursor) const noexcept {
  // The cursor's access keeps the stretch of accesses open (the table's
  // state is not read again meanwhile), and while no session gave back its
  // last shared hold or its read-write lock since the access took one, its
  // session still holds a lock that covers a read, even after an unlock
  // that was not its own (an access begun in a transaction and ended after
  // it). A transaction started since, an Exclusive table or the writer's
  // session take the whole protocol.
  TZDRStorageSession* session = Cursor.Session;
  return Cursor.HeldAccesses > 0 && Cursor.HeldAccessTable == this && session != nullptr &&
         !session->InTransaction() && !Exclusive && LockManager &&
         LockManager->HoldReleaseCount() == Cursor.HeldAccessRelease &&
         session->SessionID != FWriterSession.load(std::memory_order_acquire);
}

bool TZDRAdvancedTableData::BeginCursorRead(TZDRCursor& Cursor, Integer ErrorCode) {
  if (HoldsCursorAccess(Cursor)) {
    TakeGate();
    // A state loaded for the transaction's writer is not this session's:
    // BeginAccess reads it again.
    if (!FLoadedAsWriter.load(std::memory_order_acquire)) return true;
    GiveBackGate();
  }
  BeginAccess(false, Cursor.Session, false, ErrorCode);
  return false;
}

void TZDRAdvancedTableData::EndCursorRead(TZDRCursor& Cursor, bool GateOnly) {
  if (GateOnly)
    GiveBackGate();
  else
    EndAccess(false, Cursor.Session, false);
}

void TZDRAdvancedTableData::DropAccess() noexcept {
  if (FAccessCount.load(std::memory_order_relaxed) <= 0) return;
  // The period moves on before anyone can see the count at 0.
  if (FAccessCount.load(std::memory_order_relaxed) == 1) FAccessPeriod.fetch_add(1, std::memory_order_acq_rel);
  FAccessCount.fetch_sub(1, std::memory_order_acq_rel);
}

void TZDRAdvancedTableData::EndOneAccess() noexcept {
  Integer n = FAccessCount.load(std::memory_order_relaxed);
  while (n > 1)
    if (FAccessCount.compare_exchange_weak(n, n - 1, std::memory_order_acq_rel, std::memory_order_relaxed)) return;
  TZDRSyncAccess guard(*FAccessLock, true);
  DropAccess();
}

void TZDRAdvancedTableData::RefreshStateForAccess(Integer SessionID, bool NewlyRegistered) {
  const bool isWriter = SessionID == GetWriterSession();
  if (!NewlyRegistered) {
    // Joining a stretch that is open, with the state loaded for this kind of
    // session, reads nothing: one more access is all the lock would add.
    // Every access comes here under OperationGate, and the count of an open
    // stretch only reaches 0 under AccessLock, so the exchange fails when
    // the stretch ended or anything else moved the count meanwhile.
    Integer n = FAccessCount.load(std::memory_order_acquire);
    if (n > 0 && isWriter == FLoadedAsWriter.load(std::memory_order_acquire) &&
        FAccessCount.compare_exchange_strong(n, n + 1, std::memory_order_acq_rel, std::memory_order_relaxed))
      return;
  }
  TZDRSyncAccess guard(*FAccessLock, true);
  if (FAccessCount == 0) {
    try {
      TZDRPageManager* pages = GetPageManager();
      if (pages == nullptr || !pages->Exclusive) {
        TZDRTableChangeStamp stamp;
        ReadStampOpeningStretch(stamp);
        FChangeStamp = stamp;
      }
      if (!FStateLoaded || FChangeStamp.ChangeCount != FSeenChangeCount) {
        FStateLoaded = false;
        ReadTableState(SessionID);
        FStateLoaded = true;
        FSeenChangeCount = FChangeStamp.ChangeCount;
      }
      FLoadedAsWriter = isWriter;
    } catch (...) {
      // The registration's hold stays with the transaction, which gives it
      // back.
      if (NewlyRegistered) ++FAccessCount;
      throw;
    }
  }
  FAccessCount += NewlyRegistered ? 2 : 1;
  if (isWriter != FLoadedAsWriter) {
    try {
      FStateLoaded = false;
      ReadTableState(SessionID);
      FStateLoaded = true;
    } catch (...) {
      DropAccess();
      throw;
    }
    FLoadedAsWriter = isWriter;
  }
}

void TZDRAdvancedTableData::EndAccess(bool ForWrite, TZDRStorageSession* Session, bool KeepGate) {
  if (Exclusive) return;
  const Integer sessionID = SessionIDOf(Session);
  const bool inTransaction = Session != nullptr && Session->InTransaction();
  std::exception_ptr failure;
  if (!inTransaction && sessionID != GetWriterSession()) {
    try {
      if (ForWrite)
        UnlockTableReadWrite(sessionID);
      else
        UnlockTableShared(sessionID);
    } catch (...) {
      // Released in memory; the lock file's failure is raised once the
      // access is over.
      failure = std::current_exception();
    }
  }
  EndOneAccess();
  if (!KeepGate) GiveBackGate();
  if (failure) std::rethrow_exception(failure);
}
