#include "engine/storage/table/Transaction.h"

#include <algorithm>
#include <optional>

#include "engine/foundations/EngineLog.h"
#include "engine/foundations/EngineMessages.h"
#include "engine/foundations/EngineUtils.h"
#include "engine/foundations/ZDRException.h"
#include "engine/storage/table/BaseSession.h"
#include "engine/storage/page/PageManager.h"
#include "engine/storage/table/DatabaseData.h"

TZDRTransaction::TZDRTransaction(TZDRBaseSession* Session, TZDRDatabaseData* DatabaseData)
    : TickCount(GetEngineTickCount),
      FSession(Session),
      FSessionID(Session != nullptr ? Session->SessionID : -1),
      FDatabaseData(DatabaseData) {}

TZDRTransaction::~TZDRTransaction() {
  if (FFinished) return;
  try {
    Rollback();
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    try {
      if (OnDestroyFailure) {
        OnDestroyFailure(failure);
      } else {
        try {
          std::rethrow_exception(failure);
        } catch (const std::exception& e) {
          EngineLog(AnsiString("Transaction rollback failed: ") + e.what());
        } catch (...) {
          EngineLog("Transaction rollback failed");
        }
      }
    } catch (...) {
      // A destructor must not throw, not even from its reporting.
    }
  }
}

bool TZDRTransaction::AddTable(TZDRTransactionTable* Table) {
  if (Table == nullptr) throw EZDRException(11908, SNilPointer);
  if (std::find(FTables.begin(), FTables.end(), Table) != FTables.end()) return false;
  FTables.push_back(Table);
  if (FReservePages == nullptr && !FFinished && FDatabaseData != nullptr && FDatabaseData->PageManager) {
    FReservePages = FDatabaseData->PageManager.get();
    FReservePages->BeginPageReserve();
  }
  return true;
}

void TZDRTransaction::LeavePageReserve() noexcept {
  if (FReservePages == nullptr) return;
  FReservePages->EndPageReserve();
  FSparePages = FReservePages;
  FReservePages = nullptr;
}

bool TZDRTransaction::UpgradeLocks() {
  std::vector<TZDRTransactionTable*> pending;
  Integer wait = 0;
  try {
    for (TZDRTransactionTable* table : FTables) {
      if (table->GetWriterSession() == -1) continue;
      pending.push_back(table);
      if (wait == 0) wait = table->GetLockWaitTime();
    }
  } catch (...) {
    return false;
  }
  // A table whose upgrade is still outstanding holds a queued request; it
  // must leave the queue however the rounds end, or it would stand ahead of
  // every other session.
  auto endRounds = [this, &pending] {
    for (TZDRTransactionTable* table : pending) {
      try {
        table->EndUpgradeForCommit(FSessionID);
      } catch (...) {
        // The rollback or the release of the transaction locks that follows
        // clears the request as well.
      }
    }
  };
  try {
    const Cardinal start = TickCount();
    while (!pending.empty()) {
      for (auto it = pending.begin(); it != pending.end();) {
        if ((*it)->UpgradeLockForCommit(FSessionID)) {
          (*it)->EndUpgradeForCommit(FSessionID);
          it = pending.erase(it);
        } else {
          ++it;
        }
      }
      if (pending.empty()) break;
      if (static_cast<Int64>(TickDifference(TickCount(), start)) > wait) {
        endRounds();
        return false;
      }
    }
  } catch (...) {
    endRounds();
    return false;
  }
  return true;
}

void TZDRTransaction::Commit(bool Flush) {
  if (!UpgradeLocks()) {
    try {
      Rollback();
    } catch (...) {
      // Every table was asked; the refused commit is what the caller must
      // learn.
    }
    throw EZDRException(10826,
                        "Commit operation failed - rollback called. Some of modified tables are locked by other sessions");
  }
  try {
    for (TZDRTransactionTable* table : FTables) table->PrepareCommit(FSessionID);
    TZDRPageManager* pages = FDatabaseData != nullptr ? FDatabaseData->PageManager.get() : nullptr;
    std::optional<TZDRAtomicWrite> unit;
    if (pages != nullptr) {
      unit.emplace(*pages);
      pages->PrepareSpareRelease();
    }
    for (TZDRTransactionTable* table : FTables) table->PublishTableChanges(FSessionID);
    // The spare page numbers go back in the commit's own unit.
    LeavePageReserve();
    if (FSparePages != nullptr) FSparePages->ReleaseSparePages();
    if (unit) unit->Commit();
    FSparePages = nullptr;
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    try {
      Rollback();
    } catch (...) {
      // The table's own failure is the one that reaches the session.
    }
    FFinished = true;
    std::rethrow_exception(failure);
  }
  // Durable now: the locks go whatever happens to one of them.
  FFinished = true;
  std::exception_ptr releaseFailure;
  for (TZDRTransactionTable* table : FTables) {
    try {
      table->ReleaseAfterCommit(FSessionID);
    } catch (...) {
      if (!releaseFailure) releaseFailure = std::current_exception();
    }
  }
  if (Flush && FDatabaseData != nullptr) {
    try {
      FDatabaseData->FlushAfterCommit();
    } catch (...) {
      // The changes are committed; a later flush writes them.
    }
  }
  if (releaseFailure) std::rethrow_exception(releaseFailure);
}

void TZDRTransaction::Rollback() {
  std::exception_ptr failure;
  for (TZDRTransactionTable* table : FTables) {
    try {
      table->RollbackTableChanges(FSessionID);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  FFinished = true;
  LeavePageReserve();
  if (FSparePages != nullptr) {
    try {
      FSparePages->ReleaseSparePages();
      FSparePages = nullptr;
    } catch (...) {
      // They stay spare, and pending: the next release or the close gives
      // them back.
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}
