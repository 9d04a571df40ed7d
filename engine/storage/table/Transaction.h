// A session's transaction over one database: the list of tables it changed.
//
// Each table keeps its own uncommitted changes; the transaction only asks the
// tables, in the order of their first change, to publish or discard them.
// Before publishing, every written table's intent read-write lock is turned
// into a read-write lock so that nobody reads a half-published table; when
// that does not succeed within the tables' wait time everything is rolled
// back. Every step that can fail short of writing runs before the first
// table publishes, and all tables publish as one unit of atomic writes of
// the database's page manager: a crash or a failed write leaves every table
// as before the commit. The table locks go only after that unit.
#pragma once

#include <exception>
#include <functional>
#include <vector>

#include "platform/rtl/Types.h"

class TZDRBaseSession;
class TZDRDatabaseData;
class TZDRPageManager;

// What a transaction asks of a table it registered. The advanced table data
// implements it over its lock manager and its cache.
class TZDRTransactionTable {
public:
  // The session whose transaction writes the table, -1 for none.
  virtual Integer GetWriterSession() = 0;
  // The lock manager's wait time in milliseconds.
  virtual Integer GetLockWaitTime() = 0;
  // One try, without waiting, to turn the session's IRW lock into RW.
  virtual bool UpgradeLockForCommit(Integer SessionID) = 0;
  // The upgrade rounds are over for this table: a request still queued for
  // the session leaves the queue.
  virtual void EndUpgradeForCommit(Integer SessionID) = 0;
  // The three steps of a commit, in this order for every table of the
  // transaction: PrepareCommit reads what the publish needs (the table's
  // state) and writes nothing; PublishTableChanges writes the session's
  // changes, inside the transaction's unit of atomic writes, keeping the
  // session's locks; ReleaseAfterCommit, once the unit is durable, releases
  // the session's transaction locks. A rollback after PublishTableChanges
  // (the unit then undone) must read the table's state again.
  virtual void PrepareCommit(Integer SessionID) = 0;
  virtual void PublishTableChanges(Integer SessionID) = 0;
  virtual void ReleaseAfterCommit(Integer SessionID) = 0;
  // Discards the session's changes and releases its transaction locks.
  virtual void RollbackTableChanges(Integer SessionID) = 0;

protected:
  ~TZDRTransactionTable() = default;
};

class TZDRTransaction {
public:
  // Session gives SessionID; DatabaseData flushes the database after a
  // commit with Flush. Neither is owned.
  TZDRTransaction(TZDRBaseSession* Session, TZDRDatabaseData* DatabaseData);
  // Rolls back a transaction that is not finished. A failure of that rollback
  // goes to OnDestroyFailure (to the engine log when unset) and
  // never leaves the destructor.
  ~TZDRTransaction();
  TZDRTransaction(const TZDRTransaction&) = delete;
  TZDRTransaction& operator=(const TZDRTransaction&) = delete;

  // True when Table was not yet listed; a nullptr Table raises 11908.
  bool AddTable(TZDRTransactionTable* Table);
  // Upgrades the locks of the written tables, prepares every table, then
  // publishes all of them in one unit of atomic writes and releases their
  // locks. A refused upgrade rolls everything back and raises 10826; a
  // failing table, or a unit that cannot be made durable, undoes the unit,
  // rolls everything back and its exception passes on. A failure to release
  // a table's locks comes after the commit is durable: every table is asked
  // and the first failure raised. A failure of the flush is ignored.
  void Commit(bool Flush);
  // Rolls back every table in list order. Every table is asked even when one
  // fails; the first failure is raised afterwards.
  void Rollback();

  TZDRBaseSession* Session() const noexcept { return FSession; }
  TZDRDatabaseData* DatabaseData() const noexcept { return FDatabaseData; }
  Integer SessionID() const noexcept { return FSessionID; }
  bool Finished() const noexcept { return FFinished; }
  const std::vector<TZDRTransactionTable*>& Tables() const noexcept { return FTables; }

  // The clock of the upgrade rounds; tests replace it.
  std::function<Cardinal()> TickCount;
  std::function<void(std::exception_ptr)> OnDestroyFailure;

private:
  bool UpgradeLocks();
  // From the first table on, the page manager may take page numbers for the
  // transaction in batches (PageManager.h). It learns once that the
  // transaction has ended (FReservePages is then cleared) and gives back the
  // spare numbers: in the commit's unit, or after the rollback (FSparePages
  // until that release succeeded).
  void LeavePageReserve() noexcept;

  TZDRPageManager* FReservePages = nullptr;
  TZDRPageManager* FSparePages = nullptr;

  TZDRBaseSession* FSession;
  Integer FSessionID;
  TZDRDatabaseData* FDatabaseData;
  bool FFinished = false;
  std::vector<TZDRTransactionTable*> FTables;
};
