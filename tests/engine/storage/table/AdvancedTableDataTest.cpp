// The access protocol of tables that several sessions use at once: table
// locks, the operation gate, the re-reading of the state, and the
// bookkeeping of the transaction that writes the table.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "engine/foundations/DataTypes.h"
#include "engine/foundations/ZDRException.h"
#include "engine/storage/page/Caches.h"
#include "engine/storage/table/Transaction.h"
#include "tests/engine/storage/table/AdvancedTestTable.h"
#include "tests/engine/storage/table/ManagerTestSupport.h"

namespace {

// Gives each test a new table T with a single integer column, and two sessions that compete for
// it. The table is created through a stub cursor of the first session, outside any transaction.
class AdvancedTableDataTest : public ::testing::Test {
protected:
  AdvancedTableDataTest() {
    Db.DatabaseName = "DB";
    Table = new TAdvancedTestTable(&Db);
    Db.AddTableData(Table);
    TZDRFieldDefs fields;
    managers_test::AddField(fields, u"ID", aftInteger, 1);
    TStubCursor creator;
    creator.Session = &S1;
    creator.TableName = u"T";
    Table->CreateTable(&creator, &fields, nullptr, nullptr);
  }

  // The error code and message of what Action raises.
  template <class F>
  static std::pair<Integer, std::string> Failure(F Action) {
    try {
      Action();
    } catch (const EZDRException& e) {
      return {e.NativeError, e.Message()};
    }
    return {0, ""};
  }

  bool HoldsLock(Integer SessionID) {
    TZDRTableLockRecord record;
    return Table->LockManager->GetLockRecord(SessionID, record);
  }
  // The result of the lookup is ignored, so a session without a lock yields a default record.
  // Tests for the absence of a lock use HoldsLock instead.
  TZDRTableLockRecord LockOf(Integer SessionID) {
    TZDRTableLockRecord record;
    Table->LockManager->GetLockRecord(SessionID, record);
    return record;
  }

  TCopyingDatabaseData Db;
  TAdvancedTestTable* Table;  // owned by Db
  TStorageTestSession S1{1};
  TStorageTestSession S2{2};
};

TEST_F(AdvancedTableDataTest, AReadOutsideATransactionHoldsASharedLockAndTheGateUntilItsEnd) {
  // The arguments are: whether the access writes, the session, whether it is a cursor-level lock,
  // and the error code to raise if the table lock is refused. EndAccess has to repeat the first
  // three so that it gives back what was taken.
  Table->BeginAccess(false, &S1, false, 11896);
  EXPECT_EQ(LockOf(1).SHolds, 1u);
  EXPECT_EQ(Table->OperationGateHolds(), 1);
  EXPECT_EQ(Table->AccessCount(), 1);
  Table->EndAccess(false, &S1, false);
  EXPECT_FALSE(HoldsLock(1));
  EXPECT_EQ(Table->OperationGateHolds(), 0);
  EXPECT_EQ(Table->AccessCount(), 0);
}

TEST_F(AdvancedTableDataTest, ARefusedLockRaisesTheOperationsCodeWithTheModeAndTakesNothing) {
  Table->BeginAccess(true, &S1, false, 11897);
  // Outside a transaction a write takes the RW lock, which keeps out even the shared lock of a
  // reader.
  EXPECT_TRUE(LockOf(1).RWHeld);
  const auto failure = Failure([&] { Table->BeginAccess(false, &S2, false, 11896); });
  EXPECT_EQ(failure.first, 11896);
  EXPECT_NE(failure.second.find("Error - cannot lock table in 'S' mode, table name = 'T', FInMemory = False, "
                                "SessionID = 2"),
            std::string::npos)
      << failure.second;
  // The refused session must leave nothing behind, since no EndAccess follows a BeginAccess that
  // raised. The gate and access counts of 1 below belong to the first session.
  EXPECT_FALSE(HoldsLock(2));
  EXPECT_EQ(Table->OperationGateHolds(), 1) << "only the first session's";
  EXPECT_EQ(Table->AccessCount(), 1);
  Table->EndAccess(true, &S1, false);
  EXPECT_FALSE(HoldsLock(1));
}

TEST_F(AdvancedTableDataTest, ATransactionRegistersTheTableOnceAndHoldsItUntilCommit) {
  StartTestTransaction(S1, &Db);
  // The first round writes and the second reads. Both go through the same registration, so the
  // transaction lists the table once and its reference count stays at 1.
  for (int i = 0; i < 2; ++i) {
    Table->BeginAccess(i == 0, &S1, false, 11897);
    Table->EndAccess(i == 0, &S1, false);
  }
  EXPECT_EQ(S1.Transaction->Tables().size(), 1u);
  EXPECT_EQ(Table->WriterSession(), 1);
  EXPECT_EQ(Table->TransactionRefs(), 1);
  EXPECT_EQ(Table->AccessCount(), 1) << "the registration's hold";
  TZDRTransactionLockRecord locks;
  ASSERT_TRUE(Table->LockManager->GetTransactionLockRecord(1, locks));
  EXPECT_TRUE(locks.HasIRW);
  // EndAccess does not give back the IRW lock; it stays until the transaction ends and keeps other
  // writers out in between.
  EXPECT_EQ(LockOf(1).IRWHolds, 1);

  const Cardinal before = Table->Store->Stamp.ChangeCount;
  CommitTestTransaction(S1);
  EXPECT_EQ(Table->WriterSession(), -1);
  EXPECT_EQ(Table->TransactionRefs(), 0);
  EXPECT_EQ(Table->AccessCount(), 0);
  EXPECT_FALSE(HoldsLock(1));
  // The whole transaction raises the count by one, however many accesses it made.
  EXPECT_EQ(Table->Store->Stamp.ChangeCount, before + 1);
  EXPECT_EQ(Table->Store->Stamp.LastOperation, topCommit);
  EXPECT_EQ(Table->Store->Stamp.Flags & 1, 0) << "the write is over";
  // The table has noted its own new count. Otherwise its next access would take the commit for a
  // foreign change and read the state again.
  EXPECT_EQ(Table->SeenChangeCount(), before + 1);
}

TEST_F(AdvancedTableDataTest, ASecondTransactionCannotWriteUntilTheFirstCommits) {
  StartTestTransaction(S1, &Db);
  StartTestTransaction(S2, &Db);
  Table->BeginAccess(true, &S1, false, 11897);
  Table->EndAccess(true, &S1, false);
  const auto failure = Failure([&] { Table->BeginAccess(true, &S2, false, 11897); });
  EXPECT_EQ(failure.first, 11897);
  // In a transaction a write asks for IRW, which conflicts with the IRW the first one still holds,
  // although its access has ended.
  EXPECT_NE(failure.second.find("'IRW' mode"), std::string::npos) << failure.second;
  // The refusal comes before the registration, so the second transaction has nothing to undo for
  // this table.
  EXPECT_TRUE(S2.Transaction->Tables().empty());

  CommitTestTransaction(S1);
  EXPECT_EQ(Table->WriterSession(), -1);
  Table->BeginAccess(true, &S2, false, 11897);
  Table->EndAccess(true, &S2, false);
  EXPECT_EQ(Table->WriterSession(), 2);
  RollbackTestTransaction(S2);
  EXPECT_EQ(Table->WriterSession(), -1);
  EXPECT_EQ(Table->AccessCount(), 0);
  EXPECT_EQ(Table->TransactionRefs(), 0);
}

TEST_F(AdvancedTableDataTest, AnotherTransactionMeetingTheWriterGets11943AndItsRollbackBalancesTheCounts) {
  // The first transaction wrote the table while it was held exclusively, so
  // it holds no lock that keeps the second out.
  Table->Exclusive = true;
  StartTestTransaction(S1, &Db);
  Table->BeginAccess(true, &S1, false, 11897);
  Table->EndAccess(true, &S1, false);
  EXPECT_EQ(Table->WriterSession(), 1);
  EXPECT_EQ(S1.Transaction->Tables().size(), 1u) << "an exclusive table still registers";
  EXPECT_FALSE(HoldsLock(1)) << "but takes no lock";
  EXPECT_EQ(Table->OperationGateHolds(), 0);
  EXPECT_EQ(Table->TransactionRefs(), 1);

  // Without the flag the table takes locks again, and the second session gets its lock because the
  // first holds none. What stops it is the check of the recorded writer, hence 11943 and not the
  // lock error 11897.
  Table->Exclusive = false;
  StartTestTransaction(S2, &Db);
  const auto failure = Failure([&] { Table->BeginAccess(true, &S2, false, 11897); });
  EXPECT_EQ(failure.first, 11943);
  EXPECT_EQ(failure.second,
            "Error in table 'T', inMemory = False - another transaction already started table writing. "
            "FTransactionID = 1, SessionID = 2 - Native error: 11943");
  EXPECT_EQ(Table->OperationGateHolds(), 0);
  RollbackTestTransaction(S2);
  EXPECT_FALSE(HoldsLock(2));
  // The remaining reference is the first transaction's. It registered while the table was
  // exclusive, which does not raise the access count, so that count is 0.
  EXPECT_EQ(Table->TransactionRefs(), 1);
  EXPECT_EQ(Table->AccessCount(), 0);

  // The first session has no IRW lock, and for such a session UpgradeLockForCommit answers with
  // the Exclusive flag. The flag is therefore set again before the commit.
  Table->Exclusive = true;
  CommitTestTransaction(S1);
  EXPECT_EQ(Table->WriterSession(), -1);
  EXPECT_EQ(Table->TransactionRefs(), 0);
}

TEST_F(AdvancedTableDataTest, AChangeCountMovedElsewhereMakesTheNextAccessReadTheState) {
  Table->BeginAccess(false, &S1, false, 11896);
  Table->EndAccess(false, &S1, false);
  // Taken after a first access, so the state is loaded and the stamp's count noted; a read from
  // here on has another cause.
  const Integer reads = Table->StateReads;
  Table->BeginAccess(false, &S1, false, 11896);
  Table->EndAccess(false, &S1, false);
  EXPECT_EQ(Table->StateReads, reads) << "nothing moved";

  ++Table->Store->Stamp.ChangeCount;  // another process published a change
  Table->BeginAccess(false, &S1, false, 11896);
  Table->EndAccess(false, &S1, false);
  EXPECT_EQ(Table->StateReads, reads + 1);
  EXPECT_EQ(Table->SeenChangeCount(), Table->Store->Stamp.ChangeCount);
}

TEST_F(AdvancedTableDataTest, AnExclusivelyOpenedFileIsNotAskedForTheStamp) {
  // With the file opened exclusively no other process can change the table, so the stamp in it
  // need not be compared.
  Db.PageManager->Exclusive = true;
  const Integer reads = Table->StampReads;
  Table->BeginAccess(false, &S1, false, 11896);
  Table->EndAccess(false, &S1, false);
  EXPECT_EQ(Table->StampReads, reads);
}

TEST_F(AdvancedTableDataTest, SwitchingBetweenTheWriterAndAnotherSessionReadsTheStateForEach) {
  StartTestTransaction(S1, &Db);
  Table->BeginAccess(true, &S1, false, 11897);
  Table->EndAccess(true, &S1, false);
  EXPECT_TRUE(Table->LoadedAsWriter());
  // Forgets the read of the writer's own first access, so that the list below shows only the
  // changes of side.
  Table->StateReadSessions.clear();

  Table->BeginAccess(false, &S2, false, 11896);  // S is compatible with IRW
  Table->EndAccess(false, &S2, false);
  EXPECT_FALSE(Table->LoadedAsWriter());
  Table->BeginAccess(false, &S2, false, 11896);
  Table->EndAccess(false, &S2, false);
  Table->BeginAccess(true, &S1, false, 11897);
  Table->EndAccess(true, &S1, false);
  EXPECT_TRUE(Table->LoadedAsWriter());
  // Three accesses lead to two reads. Session 2 reads on its first access because the loaded state
  // was the writer's, its second access reuses that, and session 1 reads again when it returns.
  EXPECT_EQ(Table->StateReadSessions, (std::vector<Integer>{2, 1}));
  CommitTestTransaction(S1);
}

TEST_F(AdvancedTableDataTest, AFailedStateReadGivesBackTheLockAndTheGate) {
  // A moved change count forces the next access to read the state, and that read is the one made
  // to fail. The flag is not reset here, yet the later access succeeds, so it covers a single
  // read.
  ++Table->Store->Stamp.ChangeCount;
  Table->FailStateRead = true;
  EXPECT_EQ(Failure([&] { Table->BeginAccess(true, &S1, false, 11897); }).first, 99101);
  EXPECT_FALSE(HoldsLock(1));
  EXPECT_EQ(Table->OperationGateHolds(), 0);
  EXPECT_EQ(Table->AccessCount(), 0);
  // The state must count as not loaded; otherwise the next access could work with a partly read
  // one.
  EXPECT_FALSE(Table->StateLoaded());

  const Integer reads = Table->StateReads;
  Table->BeginAccess(false, &S2, false, 11896);
  Table->EndAccess(false, &S2, false);
  EXPECT_EQ(Table->StateReads, reads + 1) << "read again by the next access";
  EXPECT_TRUE(Table->StateLoaded());
}

TEST_F(AdvancedTableDataTest, AFailedStateReadInATransactionLeavesTheRegistrationForItsRollback) {
  ++Table->Store->Stamp.ChangeCount;
  Table->FailStateRead = true;
  StartTestTransaction(S1, &Db);
  EXPECT_EQ(Failure([&] { Table->BeginAccess(true, &S1, false, 11897); }).first, 99101);
  EXPECT_EQ(Table->OperationGateHolds(), 0);
  // The gate is given back at once, but the table was already registered when the read failed.
  // That hold belongs to the transaction, and its rollback brings the counts to zero.
  EXPECT_EQ(Table->AccessCount(), 1) << "the registration's hold";
  RollbackTestTransaction(S1);
  EXPECT_EQ(Table->AccessCount(), 0);
  EXPECT_EQ(Table->TransactionRefs(), 0);
  EXPECT_EQ(Table->WriterSession(), -1);
  EXPECT_FALSE(HoldsLock(1));
}

TEST_F(AdvancedTableDataTest, AnExclusiveTableTakesNeitherLocksNorTheGate) {
  Table->Exclusive = true;
  Table->BeginAccess(true, &S1, false, 11897);
  EXPECT_FALSE(HoldsLock(1));
  EXPECT_EQ(Table->OperationGateHolds(), 0);
  EXPECT_EQ(Table->AccessCount(), 0);
  Table->EndAccess(true, &S1, false);
  EXPECT_EQ(Table->OperationGateHolds(), 0);
}

TEST_F(AdvancedTableDataTest, ACursorLevelLockHoldsTheTableLockButNeverTheGate) {
  Table->BeginAccess(false, &S1, true, 11896);
  EXPECT_EQ(LockOf(1).SHolds, 1u);
  EXPECT_EQ(Table->OperationGateHolds(), 0);
  // A row operation of another thread gets through meanwhile.
  std::thread other([&] {
    Table->BeginAccess(false, &S2, false, 11896);
    Table->EndAccess(false, &S2, false);
  });
  // The thread can only finish if the open cursor lock does not keep it from the gate, so the
  // return of join is part of the check.
  other.join();
  EXPECT_FALSE(HoldsLock(2));
  Table->EndAccess(false, &S1, true);
  EXPECT_FALSE(HoldsLock(1));
  EXPECT_EQ(Table->OperationGateHolds(), 0);
  EXPECT_EQ(Table->AccessCount(), 0);
}

TEST_F(AdvancedTableDataTest, RollbackChangesDropsOnlyAChangeOfItsOwnSession) {
  // The writer's modification of the table cache stays.
  StartTestTransaction(S1, &Db);
  Table->BeginAccess(true, &S1, false, 11897);
  // Marks a page of the table cache as modified on behalf of session 1, which gives the calls
  // below something to drop.
  Table->WriteTableState(1);
  Table->EndAccess(true, &S1, false);
  ASSERT_EQ(Table->Cache()->ModifiedPageCount(), 1);
  // Even the writer's own call keeps the page, since changes made in a transaction are dropped by
  // the rollback of the transaction.
  Table->RollbackChanges(1);
  EXPECT_EQ(Table->Cache()->ModifiedPageCount(), 1);
  Table->RollbackChanges(2);
  EXPECT_EQ(Table->Cache()->ModifiedPageCount(), 1) << "another session's undo leaves the writer's changes";
  RollbackTestTransaction(S1);
  EXPECT_EQ(Table->Cache()->ModifiedPageCount(), 0);

  // Outside a transaction the session's own change is dropped and the state
  // read again.
  Table->BeginAccess(true, &S2, false, 11897);
  Table->WriteTableState(2);
  const Integer reads = Table->StateReads;
  // Called between BeginAccess and EndAccess, while the session still holds its write lock, so no
  // other session can meet the dropped change.
  Table->RollbackChanges(2);
  Table->EndAccess(true, &S2, false);
  EXPECT_EQ(Table->Cache()->ModifiedPageCount(), 0);
  EXPECT_EQ(Table->StateReads, reads + 1);
}

TEST_F(AdvancedTableDataTest, CommitAndRollbackLeaveTheChangesOfTheWriterPublishedOrGone) {
  StartTestTransaction(S1, &Db);
  Table->BeginAccess(true, &S1, false, 11897);
  // Changed in memory and written to the cache, but not published. After the rollback the 0 can
  // only come from reading the state again.
  Table->RecordManager->RecordCount = 7;
  Table->WriteTableState(1);
  Table->EndAccess(true, &S1, false);
  RollbackTestTransaction(S1);
  EXPECT_EQ(Table->RecordManager->RecordCount, 0) << "read again after the rollback";

  StartTestTransaction(S1, &Db);
  Table->BeginAccess(true, &S1, false, 11897);
  Table->RecordManager->RecordCount = 7;
  Table->WriteTableState(1);
  Table->EndAccess(true, &S1, false);
  const Integer writes = Db.Pages().Writes;
  CommitTestTransaction(S1);
  EXPECT_GT(Db.Pages().Writes, writes);
  // Spoils the value in memory and moves the change count, so the next access has to read. A 7
  // afterwards proves that the commit stored it.
  Table->RecordManager->RecordCount = 0;
  ++Table->Store->Stamp.ChangeCount;
  Table->BeginAccess(false, &S2, false, 11896);
  Table->EndAccess(false, &S2, false);
  EXPECT_EQ(Table->RecordManager->RecordCount, 7) << "the published state";
}

TEST_F(AdvancedTableDataTest, TheLockPassThroughsAnswerForTheTransaction) {
  EXPECT_EQ(Table->GetLockWaitTime(), 50);
  EXPECT_FALSE(Table->UpgradeLockForCommit(1)) << "no IRW: the table's Exclusive flag";
  Table->Exclusive = true;
  EXPECT_TRUE(Table->UpgradeLockForCommit(1));
  Table->Exclusive = false;

  // Record locks go by the whole id: row 3 of page 7 is refused to session 2, while row 4 of the
  // same page is granted.
  ASSERT_TRUE(Table->LockTableIntentShared(1));
  ASSERT_TRUE(Table->LockRecord(1, TZDRRecordID{7, 3}));
  EXPECT_FALSE(Table->LockRecord(2, TZDRRecordID{7, 3}));
  EXPECT_TRUE(Table->LockRecord(2, TZDRRecordID{7, 4}));
  Table->UnlockRecords(2);
  // Releases the record locks of session 1 together with its table lock, which is why session 2
  // can now lock 7/3.
  Db.UnlockAllTablesForSession(1);
  EXPECT_FALSE(HoldsLock(1));
  EXPECT_TRUE(Table->LockRecord(2, TZDRRecordID{7, 3}));
  Table->UnlockRecords(2);
}

TEST_F(AdvancedTableDataTest, OnlyALocalSessionRegisters) {
  TStubSession plain;
  EXPECT_EQ(Failure([&] { Table->RegisterInTransaction(&plain); }).first, 11909);
  EXPECT_FALSE(Table->RegisterInTransaction(&S1)) << "no transaction";
  StartTestTransaction(S1, &Db);
  // True means that this call made the registration. The second call returns false because the
  // table is already listed, the same answer as without a transaction, so false is not an error.
  EXPECT_TRUE(Table->RegisterInTransaction(&S1));
  EXPECT_FALSE(Table->RegisterInTransaction(&S1));
  S1.Transaction->Rollback();
}

}  // namespace
