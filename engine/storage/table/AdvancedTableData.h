// The table data of tables that several sessions, and for a database file
// several processes, use at once: the base of the disk and the memory table
// data.
//
// It adds the table's lock manager with its table and record locks, the
// access protocol that every row operation runs inside (BeginAccess and
// EndAccess: table lock, then the operation gate, then the access lock), the
// re-reading of the table's state when the change stamp shows that another
// process changed the table or when the reading session switches between the
// transaction's writer and another session, the bookkeeping of the one
// transaction that writes the table, and the undo of a failed change.
//
// Lock order: table lock, then OperationGate, then AccessLock. WriterLock is
// taken alone or around AccessLock.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "engine/storage/table/TableData.h"
#include "engine/storage/table/TableLockManager.h"
#include "engine/storage/table/Transaction.h"

class TZDRBaseSession;
class TZDRReadWriteThreadSyncBySingleCriticalSection;

class TZDRAdvancedTableData : public TZDRTableData, public TZDRTransactionTable, public TZDRTableLockOwner {
public:
  explicit TZDRAdvancedTableData(TZDRDatabaseData* DatabaseData);
  // Frees the lock manager and the three locks before the base goes.
  ~TZDRAdvancedTableData() override;

  // ---- table and record locks ---------------------------------------------
  // Each take waits within the lock manager's wait time and answers False
  // when the lock was still refused. ReuseHeld grants at once a mode the
  // session's transaction already holds (and remembers a new one for it).
  // Without a lock manager every take answers False and a release does
  // nothing.
  bool LockTableIntentShared(Integer SessionID);
  void UnlockTableIntentShared(Integer SessionID);
  bool LockTableShared(Integer SessionID, bool ReuseHeld);
  void UnlockTableShared(Integer SessionID);
  bool LockTableIntentReadWrite(Integer SessionID, bool ReuseHeld);
  void UnlockTableIntentReadWrite(Integer SessionID);
  bool LockTableReadWrite(Integer SessionID);
  void UnlockTableReadWrite(Integer SessionID);
  bool LockTableExclusive(Integer SessionID);
  void UnlockTableExclusive(Integer SessionID);
  // The session's one record lock ("U") on RecordID.
  bool LockRecord(Integer SessionID, const TZDRRecordID& RecordID);
  void UnlockRecords(Integer SessionID);
  // Releases every lock of the session; answers False.
  bool UnlockAllForSession(Integer SessionID);

  // ---- what the transaction asks ------------------------------------------
  Integer GetWriterSession() override;
  // The lock manager's wait time in milliseconds (0 without one).
  Integer GetLockWaitTime() override;
  // Turns the session's transaction IRW into RW; without one the answer is
  // the table's Exclusive flag.
  bool UpgradeLockForCommit(Integer SessionID) override;
  void EndUpgradeForCommit(Integer SessionID) override;
  // The writer's changes are published (reason 4) and the session's
  // transaction locks released; the registration's holds are given back.
  // The three steps below in a row, the publish as one atomic unit.
  void CommitTableChanges(Integer SessionID);
  // The writer's state is read when the loaded one is another's.
  void PrepareCommit(Integer SessionID) override;
  // The writer's changes are published; the state before them is kept for a
  // rollback of the enclosing unit.
  void PublishTableChanges(Integer SessionID) override;
  // The session's transaction locks are released and the registration's
  // holds given back.
  void ReleaseAfterCommit(Integer SessionID) override;
  // The changes are dropped, the state is read again and the session's
  // transaction locks released; the registration's holds are given back.
  void RollbackTableChanges(Integer SessionID) override;

  // ---- what the lock manager asks -----------------------------------------
  bool TableIsExclusive() const override;
  Integer TableWriterSession() const override;

  // ---- the access protocol ------------------------------------------------
  // Takes the table lock the access needs (none for an Exclusive table, none
  // for the transaction's writer), registers the table in the session's
  // transaction, takes OperationGate (given back at once with ReleaseGate:
  // the cursor-level table lock) and, when no operation is in progress,
  // re-reads the state when the change stamp moved. A refused lock raises
  // ErrorCode with the mode in the text; a second transaction writing the
  // table raises 11943. A failure gives back everything the call took.
  void BeginAccess(bool ForWrite, TZDRStorageSession* Session, bool ReleaseGate, Integer ErrorCode) override;
  // Gives back what BeginAccess took; the gate stays alone with KeepGate
  // (BeginAccess with ReleaseGate did not keep it).
  void EndAccess(bool ForWrite, TZDRStorageSession* Session, bool KeepGate) override;
  // The cursor's table-level access: as BeginAccess with ReleaseGate, and
  // the cursor remembers a shared or read-write lock the call took outside a
  // transaction until EndCursorAccess, so that its reads in between need
  // only the gate (BeginCursorRead).
  void BeginCursorAccess(TZDRCursor& Cursor, bool ForWrite, Integer ErrorCode) override;
  void EndCursorAccess(TZDRCursor& Cursor, bool ForWrite) override;

  // The session's transaction lists the table; True when newly added. 11909
  // for a session that is not a local session; False without a transaction.
  bool RegisterInTransaction(TZDRBaseSession* Session);
  // The undo of a failed change: unless SessionID writes the table in a
  // transaction, the table cache's changes are dropped and the state read
  // again. The writer's failed operation returns to the savepoint its row
  // change took (BeginRowChange), so that the transaction never keeps, nor
  // a later commit publishes, half an operation.
  virtual void RollbackChanges(Integer SessionID);

  // ---- reads under the table's shared lock --------------------------------
  // Each runs the base body between BeginAccess and EndAccess for reading
  // (an "S" lock outside a transaction), EndAccess also after a failure.
  // FindRecords and GetRecordCount with NoLock run the body alone. Codes of a
  // refused lock: FindRecords 11894, RecordExists 11895, GetRecord 11896,
  // GetRecordCount 11902, SetRecNo 11903, GetRecNo 11904.
  bool FindRecords(TZDRCursor& Cursor, TZDRExpression* Expression, bool FirstOnly, bool NoLock,
                   TZDRRecordBitmap* Collect, TZDRRecordID* FoundID, bool Forward, bool FromEnd,
                   const TZDRScanSearchCondition* Condition) override;
  bool RecordExists(TZDRCursor& Cursor) override;
  Byte GetRecord(TZDRCursor& Cursor, Byte Mode) override;
  Int64 GetRecordCount(TZDRCursor& Cursor, bool NoLock) override;
  // Under a read access, with GetRecordCount's code 11902.
  bool CountKeyGroups(TZDRCursor& Cursor, const std::vector<Integer>& FieldNos,
                      const TZDRKeyGroupSink& Sink) override;
  void SetRecNo(TZDRCursor& Cursor, Int64 RecNo) override;
  Int64 GetRecNo(TZDRCursor& Cursor) override;

  // ---- row changes (AdvancedTableRows.cpp) --------------------------------
  // Each runs inside BeginAccess and EndAccess for writing; outside a
  // transaction its change is published at once, inside one the commit
  // publishes it. A failure undoes the operation's own work (the cache's
  // changes dropped, or the writer's returned to the operation's savepoint)
  // and reads the state again; a failed constraint check leaves -8 in the
  // cursor's LastResult.
  // 10531 without record manager, 10532 without record buffer.
  bool InsertRecord(TZDRCursor& Cursor) override;
  // BOF 11917, EOF 11918, a missing record 11916; releases the session's
  // record lock after a successful write.
  bool UpdateRecord(TZDRCursor& Cursor) override;
  // BOF 11921, EOF 11922, 10560 without record manager, 10562 when the
  // record lock is refused, 11923 for a missing record. The cursor lands on
  // the next record of its view, else the prior one; BOF when none is left.
  bool DeleteRecord(TZDRCursor& Cursor) override;
  // BOF 11919, EOF 11920; outside a transaction the table's IRW lock is
  // taken and released at once (10552 refused), then the record lock (10583
  // refused).
  void LockRecordForEdit(TZDRCursor& Cursor) override;
  // The edit's BLOB values are freed; the record lock is released unless
  // KeepLock.
  void CancelEdit(TZDRCursor& Cursor, bool KeepLock) override;
  // 11311 when the view counts more records than the table; a view of the
  // whole table that no delete action refers to is emptied at once.
  void DeleteRecords(TZDRCursor& Cursor) override;
  void UpdateRecords(TZDRCursor& Cursor, const TZDRWideStringList* FieldNames, bool SkipForeignKeys,
                     Integer HighIndex, const TZDRVariantArray& Values) override;
  // The session's last value of the field's sequence (30011, 30012).
  Int64 GetLastAutoincValue(Integer FieldNo, TZDRStorageSession* Session) override;
  // The field's sequence continues from Value.
  void SetAutoincValue(Integer FieldNo, TZDRCursor& Cursor, Int64 Value) override;

  // Writes the table cache's changes, then notes the change count as seen.
  void FlushChanges(Integer ChangeCount, Integer Reason, Integer StructureChangeCount) override;

  // The stored state: sequences and the record manager's counters. The base
  // only notes the change count as seen.
  virtual void ReadTableState(Integer SessionID);
  virtual void WriteTableState(Integer /*SessionID*/) {}
  // Removes every record at once (the memory table data).
  virtual void EmptyRecords(Integer SessionID) = 0;

  // ---- state, for the kinds and for diagnostics ---------------------------
  Integer AccessCount() const noexcept { return FAccessCount.load(std::memory_order_acquire); }
  Integer TransactionRefs() const noexcept { return FTransactionRefs; }
  Integer WriterSession() const noexcept { return FWriterSession.load(std::memory_order_acquire); }
  bool StateLoaded() const noexcept { return FStateLoaded; }
  Cardinal SeenChangeCount() const noexcept { return FSeenChangeCount; }
  bool LoadedAsWriter() const noexcept { return FLoadedAsWriter; }
  // Holds of OperationGate by row operations in progress.
  Integer OperationGateHolds() const noexcept { return FGateHolds.load(); }

  // Set by the disk and memory table data while the table's definitions are
  // loaded.
  bool Opened = false;
  // Made by the disk or memory table data; owned.
  std::unique_ptr<TZDRTableLockManager> LockManager;

protected:
  // A read of Cursor's: BeginAccess for reading with ErrorCode; inside the
  // cursor's table-level access, outside a transaction, the gate alone,
  // since the session's lock already covers the read and the stretch is
  // open (answers True then). EndCursorRead ends what it took.
  bool BeginCursorRead(TZDRCursor& Cursor, Integer ErrorCode);
  void EndCursorRead(TZDRCursor& Cursor, bool GateOnly);

  // Whether an operation is in progress, so that the stamp stored for the
  // table cannot change under it (but by this process); Period tells one
  // such stretch from the next.
  bool AccessPeriodOpen(Cardinal& Period) const noexcept {
    Period = FAccessPeriod.load(std::memory_order_acquire);
    return FAccessCount.load(std::memory_order_acquire) > 0;
  }
  // A row change (one operation or one bulk statement) of the transaction's
  // writer marks a savepoint of the table cache when it begins; nested
  // changes (a cascade into the same table) share the outermost one.
  // EndRowChange ends it after success and after failure alike.
  void BeginRowChange(Integer SessionID);
  void EndRowChange() noexcept;
  // The writer's row change has just marked its savepoint.
  virtual void RowChangeMarked(Integer /*SessionID*/) {}
  // Before the writer's changes are published: what the kind keeps back of
  // them (the disk table's state) goes into the cache's modification.
  virtual void WriteKeptState() {}

  // "Error - cannot lock table in '%s' mode, table name = '%s', FInMemory =
  // %s, SessionID = %d" with Code.
  [[noreturn]] void RaiseTableLockError(Integer Code, const char* Mode, Integer SessionID) const;
  // The stamp a stretch of accesses opens with, read by the access that
  // opens it (under AccessLock, the count still 0, its table lock held):
  // here GetChangeStamp. A kind that keeps the stamp for the stretch may
  // keep this one, since nothing can publish before the stretch opens.
  virtual void ReadStampOpeningStretch(TZDRTableChangeStamp& Stamp) { GetChangeStamp(Stamp); }
  // Bit 0 of the change stamp's flags: pages are being written.
  void SetWriteInProgress(bool InProgress);
  // The publish sequence: write-in-progress set, DataChanged(Op), stamp
  // saved, the cache's changes written (stamped with Reason; the structure
  // count only with a Reason), write-in-progress cleared, stamp saved; all
  // of it one unit of atomic writes. On failure the file and the in-memory
  // stamp are as before.
  void PublishChange(Byte Op, Integer Reason);
  // Drops the table cache's modification when it is SessionID's (or none
  // is open): another session's, the transaction writer's, stays.
  void DiscardChangesOf(Integer SessionID);

private:
  // How the errors about the table's locks and rows name its kind.
  static const char* TrueFalse(bool Value) { return Value ? "True" : "False"; }
  // Read between BeginAccess and EndAccess for reading with ErrorCode.
  template <class F>
  auto WithReadAccess(TZDRCursor& Cursor, Integer ErrorCode, F Read) -> decltype(Read());

  // BeginAccess for writing with ErrorCode, a row change around Change, the
  // undo after its failure, EndAccess in every case.
  void RunWriteChange(TZDRStorageSession& Session, Integer ErrorCode, const std::function<void()>& Change);
  void UndoQuietly(Integer SessionID) noexcept;
  void PublishIfOutside(TZDRStorageSession& Session, Byte Op);
  // The record of the cursor's view after the current one, else before it;
  // the cursor is left as it was.
  bool FindLanding(TZDRCursor& Cursor, TZDRRecordID& Landing);
  // BofCode or EofCode with the position's text when the cursor is before
  // the first or after the last record.
  void CheckCursorPosition(const TZDRCursor& Cursor, Integer BofCode, Integer EofCode, Integer SessionID) const;
  [[noreturn]] void RaiseMissingRecord(Integer Code, const TZDRRecordID& RecordID, Integer SessionID) const;
  [[noreturn]] void RaiseRecordLockError(Integer Code, const TZDRRecordID& RecordID, Integer SessionID) const;

  // BeginAccess, answering the table lock it took outside a transaction
  // (tlmShared or tlmReadWrite), NoTableLock when none.
  static constexpr Byte NoTableLock = 0xFF;
  Byte OpenAccess(bool ForWrite, TZDRStorageSession* Session, bool ReleaseGate, Integer ErrorCode);
  bool HoldsCursorAccess(const TZDRCursor& Cursor) const noexcept;

  void TakeGate();
  void GiveBackGate() noexcept;
  // UnlockTableReadWrite or UnlockTableShared for Mode; others do nothing.
  void ReleaseTableLock(Byte Mode, Integer SessionID) noexcept;
  // A closed table of a database file hands its pages to the database cache.
  void HandCacheToDatabase() noexcept;
  // Step 4 of BeginAccess.
  void RefreshStateForAccess(Integer SessionID, bool NewlyRegistered);

  std::unique_ptr<TZDRReadWriteThreadSyncBySingleCriticalSection> FAccessLock;
  std::atomic<Integer> FAccessCount{0};
  // Moves on whenever AccessCount falls to 0: while it stays above 0 the
  // table's locks keep other processes from publishing a change.
  std::atomic<Cardinal> FAccessPeriod{0};
  // AccessCount - 1 when above 0; under AccessLock.
  void DropAccess() noexcept;
  // The same for an access that ends: while others stay open the count goes
  // down without AccessLock (only the last one ends the stretch, and that
  // under the lock).
  void EndOneAccess() noexcept;
  std::unique_ptr<TZDRReadWriteThreadSyncBySingleCriticalSection> FOperationGate;
  std::atomic<Integer> FGateHolds{0};
  bool FStateLoaded = false;
  Cardinal FSeenChangeCount = 0;
  // Atomic so that an access joining an open stretch may read it without
  // AccessLock; changed as before.
  std::atomic<bool> FLoadedAsWriter{false};
  // Set from PublishTableChanges to ReleaseAfterCommit: a rollback in
  // between finds the file as before the publish, and the stamp from before.
  bool FPublishPending = false;
  TZDRTableChangeStamp FStampBeforePublish;
  std::unique_ptr<TZDRReadWriteThreadSyncBySingleCriticalSection> FWriterLock;
  Integer FTransactionRefs = 0;
  // Changed only under FWriterLock; read without it, since every access
  // asks who writes the table and a single word needs no lock to be whole.
  std::atomic<Integer> FWriterSession{-1};
  Integer FRowChangeDepth = 0;
};
