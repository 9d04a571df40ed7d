// The row changes of tables that several sessions use at once: each runs
// inside the access protocol, publishes its change at once outside a
// transaction, and undoes its own work when it fails.
#include <algorithm>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "engine/foundations/DataTypes.h"
#include "engine/foundations/EngineMessages.h"
#include "engine/foundations/ScopeExit.h"
#include "engine/foundations/ZDRException.h"
#include "engine/storage/table/StorageSession.h"
#include "engine/schema/MetaDefs.h"
#include "engine/storage/table/AdvancedTableData.h"
#include "engine/storage/table/FieldManager.h"
#include "engine/storage/table/IndexManager.h"
#include "engine/storage/table/RecordManager.h"
#include "engine/storage/table/RowChangeSupport.h"
#include "engine/storage/table/SequenceManager.h"

namespace {

// The operations that go through RunWriteChange call this before they take any access, so a cursor
// without a session fails with nothing to undo or release.
TZDRStorageSession& SessionOf(const TZDRCursor& Cursor) {
  if (Cursor.Session == nullptr) throw std::logic_error("a row change needs the cursor's session");
  return *Cursor.Session;
}

// Guards the use of IndexManager: missing definitions and an empty list both count as no indexes,
// and the row changes then leave IndexManager alone.
bool HasIndexes(TZDRTableData& Table) {
  const TZDRIndexDefs* indexes = Table.GetIndexDefs();
  return indexes != nullptr && indexes->Count() > 0;
}

}  // namespace

// ---- reads --------------------------------------------------------------------

template <class F>
auto TZDRAdvancedTableData::WithReadAccess(TZDRCursor& Cursor, Integer ErrorCode, F Read) -> decltype(Read()) {
  // The flag that BeginCursorRead returns goes back to EndCursorRead, so that the release matches
  // the way the access was taken. If BeginCursorRead throws, neither the read nor the release
  // runs.
  const bool gateOnly = BeginCursorRead(Cursor, ErrorCode);
  return ZDRReleaseAfterBodyFirst(Read, [&] { EndCursorRead(Cursor, gateOnly); });
}

bool TZDRAdvancedTableData::FindRecords(TZDRCursor& Cursor, TZDRExpression* Expression, bool FirstOnly, bool NoLock,
                                        TZDRRecordBitmap* Collect, TZDRRecordID* FoundID, bool Forward, bool FromEnd,
                                        const TZDRScanSearchCondition* Condition) {
  auto body = [&] {
    return TZDRTableData::FindRecords(Cursor, Expression, FirstOnly, NoLock, Collect, FoundID, Forward, FromEnd,
                                      Condition);
  };
  // With NoLock the base search runs with no access taken or released around it. The flag is still
  // passed down to the base.
  return NoLock ? body() : WithReadAccess(Cursor, 11894, body);
}

bool TZDRAdvancedTableData::RecordExists(TZDRCursor& Cursor) {
  return WithReadAccess(Cursor, 11895, [&] { return TZDRTableData::RecordExists(Cursor); });
}

Byte TZDRAdvancedTableData::GetRecord(TZDRCursor& Cursor, Byte Mode) {
  return WithReadAccess(Cursor, 11896, [&] { return TZDRTableData::GetRecord(Cursor, Mode); });
}

Int64 TZDRAdvancedTableData::GetRecordCount(TZDRCursor& Cursor, bool NoLock) {
  auto body = [&] { return TZDRTableData::GetRecordCount(Cursor, NoLock); };
  return NoLock ? body() : WithReadAccess(Cursor, 11902, body);
}

bool TZDRAdvancedTableData::CountKeyGroups(TZDRCursor& Cursor, const std::vector<Integer>& FieldNos,
                                           const TZDRKeyGroupSink& Sink) {
  return WithReadAccess(Cursor, 11902, [&] { return TZDRTableData::CountKeyGroups(Cursor, FieldNos, Sink); });
}

void TZDRAdvancedTableData::SetRecNo(TZDRCursor& Cursor, Int64 RecNo) {
  WithReadAccess(Cursor, 11903, [&] { TZDRTableData::SetRecNo(Cursor, RecNo); });
}

Int64 TZDRAdvancedTableData::GetRecNo(TZDRCursor& Cursor) {
  return WithReadAccess(Cursor, 11904, [&] { return TZDRTableData::GetRecNo(Cursor); });
}

// ---- row changes ------------------------------------------------------------------

void TZDRAdvancedTableData::CheckCursorPosition(const TZDRCursor& Cursor, Integer BofCode, Integer EofCode,
                                                Integer SessionID) const {
  // BOF wins when both flags are set: an update on a cursor that is at BOF and EOF together raises
  // 11917, not 11918.
  if (!Cursor.Bof && !Cursor.Eof) return;
  throw EZDRException::CreateFmt(Cursor.Bof ? BofCode : EofCode,
                                 "Error in table '%s', inMemory = %s - cursor is on %s position. SessionID = %d",
                                 TableName(), TrueFalse(InMemory), Cursor.Bof ? "BOF" : "EOF", SessionID);
}

void TZDRAdvancedTableData::RaiseMissingRecord(Integer Code, const TZDRRecordID& RecordID, Integer SessionID) const {
  throw EZDRException::CreateFmt(
      Code, "Error in table '%s', inMemory = %s - record does not exist. ID = (%d, %d), SessionID = %d", TableName(),
      TrueFalse(InMemory), static_cast<Integer>(RecordID.PageNo), Integer(RecordID.PageItemNo), SessionID);
}

void TZDRAdvancedTableData::RaiseRecordLockError(Integer Code, const TZDRRecordID& RecordID,
                                                 Integer SessionID) const {
  throw EZDRException::CreateFmt(Code,
                                 "Error editing record - cannot lock record in '%s' mode. TableName = '%s', InMemory = "
                                 "%s, SessionID = %d, PageNo = %d, PageItemNo = %d",
                                 "U", TableName(), TrueFalse(InMemory), SessionID,
                                 static_cast<Integer>(RecordID.PageNo), Integer(RecordID.PageItemNo));
}

void TZDRAdvancedTableData::UndoQuietly(Integer SessionID) noexcept {
  try {
    RollbackChanges(SessionID);
  } catch (...) {
    // The change's own failure is the one the caller learns; the state is
    // read again at the next access.
  }
}

// Inside a transaction this does nothing, so the change stays unpublished when the row operation
// returns.
void TZDRAdvancedTableData::PublishIfOutside(TZDRStorageSession& Session, Byte Op) {
  if (!Session.InTransaction()) PublishChange(Op, 0);
}

// Runs Change between BeginAccess and EndAccess, with the row-change bracket inside them. Only an
// exception triggers the undo here: a Change that returns normally after the record manager
// refused the row has to call RollbackChanges itself. A failure in BeginRowChange releases the
// access but undoes nothing, as no change has started.
void TZDRAdvancedTableData::RunWriteChange(TZDRStorageSession& Session, Integer ErrorCode,
                                           const std::function<void()>& Change) {
  const Integer sessionID = Session.SessionID;
  BeginAccess(true, &Session, false, ErrorCode);
  ZDRReleaseAfterBodyFirst(
      [&] {
        BeginRowChange(sessionID);
        try {
          Change();
        } catch (...) {
          // The undo comes before EndRowChange, so that it still runs inside the row change and
          // under the write access. It cannot throw, so the rethrow below passes on the change's
          // own exception.
          UndoQuietly(sessionID);
          EndRowChange();
          throw;
        }
        EndRowChange();
      },
      [&] { EndAccess(true, &Session, false); });
}

bool TZDRAdvancedTableData::InsertRecord(TZDRCursor& Cursor) {
  if (!RecordManager) throw EZDRException(10531, SNilPointer);
  if (Cursor.CurrentRecordBuffer == nullptr) throw EZDRException(10532, SNilPointer);
  TZDRStorageSession& session = SessionOf(Cursor);
  const Integer sessionID = session.SessionID;
  bool inserted = false;
  RunWriteChange(session, 11897, [&] {
    // Kept for SyncBitmapAfterInsert, which needs to know where the cursor stood before the
    // insert. The position is freed on both ways out but not restored, so a successful insert does
    // not put the cursor back.
    void* position = Cursor.SavePosition();
    try {
      if (InMemory) MarkBLOBsUnmodified(Cursor);
      // Generated values go into the buffer before the constraints are checked, so that the checks
      // see the row as it will be stored.
      if (!Cursor.KeepAutoincValues && FieldManager) FieldManager->ApplyAutoincValues(session, Cursor.CurrentRecordBuffer);
      try {
        CheckConstraints(Cursor, sessionID, false, Cursor.CurrentRecordID, true, Cursor.OldBuffer,
                         Cursor.CurrentRecordBuffer);
      } catch (...) {
        // Marks the failure on the cursor as a constraint failure, then lets the exception go on
        // to RunWriteChange, which undoes the change. UpdateRecord does the same.
        Cursor.LastResult = -8;
        throw;
      }
      inserted = RecordManager->InsertRecord(Cursor.CurrentRecordBuffer, Cursor.CurrentRecordID, sessionID);
      if (inserted) {
        // The indexes follow the stored record here, while update and delete change the indexes
        // first. A record that was refused therefore never reaches them.
        if (HasIndexes(*this)) IndexManager->InsertRecord(Cursor);
        WriteTableState(sessionID);
        // The cursor now stands on a row. Were Bof left set after an insert into an empty table,
        // the next UpdateRecord would be turned away by CheckCursorPosition with 11917.
        Cursor.Bof = false;
        Cursor.Eof = false;
        // The cursor's bookkeeping comes before the publish, so that its
        // failure still undoes the change.
        if (IsCursorBitmapActive(Cursor)) SyncBitmapAfterInsert(Cursor, position);
        PublishIfOutside(session, topInsert);
      } else {
        // A refused insert returns false without throwing, so the undo in RunWriteChange does not
        // run and has to be done here.
        RollbackChanges(sessionID);
      }
    } catch (...) {
      Cursor.FreePosition(position);
      throw;
    }
    Cursor.FreePosition(position);
  });
  return inserted;
}

bool TZDRAdvancedTableData::UpdateRecord(TZDRCursor& Cursor) {
  TZDRStorageSession& session = SessionOf(Cursor);
  const Integer sessionID = session.SessionID;
  CheckCursorPosition(Cursor, 11917, 11918, sessionID);
  bool updated = false;
  RunWriteChange(session, 11899, [&] {
    const TZDRRecordID id = Cursor.CurrentRecordID;
    // The position check above ran before the write access was held, and another session may have
    // removed the row since. Its existence is therefore tested again under the access.
    if (!RecordManager || !RecordManager->RecordExists(id, sessionID)) RaiseMissingRecord(11916, id, sessionID);
    // The indexes take the old keys from the record as stored.
    const size_t size = std::max(static_cast<size_t>(RecordManager->RecordSize),
                                 static_cast<size_t>(std::max(Cursor.RecordBufferSize, 0)));
    TZDROldBufferScope old(Cursor, size);
    TZDRNavigationInfo stored;
    stored.SessionID = sessionID;
    stored.Mode = grmCurrent;
    stored.RecordID = id;
    stored.RecordBuffer = Cursor.OldBuffer;
    // Fills Cursor.OldBuffer with the row as it is stored. This has to come before the constraint
    // check, which compares old and new, and before RecordManager->UpdateRecord overwrites the
    // row. A nonzero status is reported as a missing record.
    RecordManager->GetRecord(stored);
    if (stored.Status != 0) RaiseMissingRecord(11916, id, sessionID);
    try {
      CheckConstraints(Cursor, sessionID, false, id, false, Cursor.OldBuffer, Cursor.CurrentRecordBuffer);
    } catch (...) {
      Cursor.LastResult = -8;
      throw;
    }
    // The index entries change before the record does. If the record manager then refuses the
    // update, the RollbackChanges below takes the index changes back too, and the method returns
    // false.
    if (HasIndexes(*this)) IndexManager->UpdateRecord(Cursor);
    updated = RecordManager->UpdateRecord(Cursor.CurrentRecordBuffer, id, sessionID);
    if (!updated) {
      RollbackChanges(sessionID);
      return;
    }
    // The rows that depend on the old key follow it, or the update is
    // refused (and undone with the rest of the operation).
    if (HasReferringActions(false)) ApplyReferentialActions(Cursor, true);
    if (InMemory) MarkBLOBsUnmodified(Cursor);
    WriteTableState(sessionID);
    if (IsCursorBitmapActive(Cursor)) SyncBitmapAfterUpdate(Cursor);
    PublishIfOutside(session, topUpdate);
    // The record locks go only after the change is written and, outside a transaction, published.
    // An update that throws or is refused does not get here; CancelEdit without KeepLock also
    // gives the locks up.
    UnlockRecords(sessionID);
  });
  return updated;
}

// Finds the row the cursor should stand on once its current row is deleted: the next one, else the
// one before. With rows A, B and C, deleting B lands on C and deleting C lands on B; for a single
// row it returns false and leaves Landing untouched. It calls the base GetRecord because the
// caller already holds the write access, and it leaves the cursor where it was.
bool TZDRAdvancedTableData::FindLanding(TZDRCursor& Cursor, TZDRRecordID& Landing) {
  void* position = Cursor.SavePosition();
  Byte* buffer = Cursor.CurrentRecordBuffer;
  std::vector<Byte> spare(std::max(static_cast<size_t>(std::max(Cursor.RecordBufferSize, 0)),
                                   static_cast<size_t>(RecordManager->RecordSize)),
                          0);
  // The neighbours are read into a spare buffer, because DeleteRecord still needs the deleted
  // row's contents for the indexes and its BLOB values. The cursor gets its own buffer back on
  // both ways out, before the spare one is destroyed.
  Cursor.CurrentRecordBuffer = spare.data();
  bool found = false;
  auto restore = [&] {
    Cursor.CurrentRecordBuffer = buffer;
    Cursor.RestorePosition(position);
    Cursor.FreePosition(position);
  };
  try {
    if (TZDRTableData::GetRecord(Cursor, grmNext) == 0) {
      found = true;
    } else {
      // The failed search forward may have moved the cursor, so the search backward starts again
      // from the row to be deleted.
      Cursor.RestorePosition(position);
      found = TZDRTableData::GetRecord(Cursor, grmPrior) == 0;
    }
    // Must be taken before restore puts the old position back into the cursor.
    if (found) Landing = Cursor.CurrentRecordID;
  } catch (...) {
    restore();
    throw;
  }
  restore();
  return found;
}

bool TZDRAdvancedTableData::DeleteRecord(TZDRCursor& Cursor) {
  TZDRStorageSession& session = SessionOf(Cursor);
  const Integer sessionID = session.SessionID;
  CheckCursorPosition(Cursor, 11921, 11922, sessionID);
  if (!RecordManager) throw EZDRException(10560, SNilPointer);
  const TZDRRecordID id = Cursor.CurrentRecordID;
  // The record is locked before the write access is asked for. A failed lock raises 10562 with
  // nothing changed and nothing to release.
  if (!LockRecord(sessionID, id)) RaiseRecordLockError(10562, id, sessionID);
  bool removed = false;
  // The unlock encloses the whole of RunWriteChange, so the record stays locked through the undo
  // and the end of the access, whether the delete succeeds or fails.
  ZDRReleaseAfterBodyFirst([&] {
    RunWriteChange(session, 11898, [&] {
      if (!RecordManager->RecordExists(id, sessionID)) RaiseMissingRecord(11923, id, sessionID);
      TZDRRecordID landing;
      // Looked up while the row still exists, since the search starts from it.
      const bool landed = FindLanding(Cursor, landing);
      // Everything that may refuse the delete comes before anything is
      // removed, the row's BLOB values included.
      const bool deleteActions = HasReferringActions(true);
      if (deleteActions) CheckReferentialActions(Cursor, false);
      if (HasIndexes(*this)) IndexManager->DeleteRecord(Cursor);
      // On a refusal the index entries are already gone, so the rollback brings them back before
      // the method returns false.
      if (!RecordManager->DeleteRecord(id, sessionID)) {
        RollbackChanges(sessionID);
        return;
      }
      removed = true;
      if (deleteActions) ApplyReferentialActions(Cursor, false, true);
      // Works from the cursor's buffer, which FindLanding kept intact, and only after the record
      // itself has been removed.
      FreeAllBLOBs(Cursor.CurrentRecordBuffer);
      WriteTableState(sessionID);
      // A row that the cursor's active bitmap does not contain has nothing to take out of it.
      if (IsCursorBitmapActive(Cursor) && Cursor.RecordBitmap->GetRecNo(id) > 0)
        Cursor.RecordBitmap->DeleteRecordID(id);
      PublishIfOutside(session, topDelete);
      // A cascade into this table may have taken the landing record too.
      if (RecordManager->GetRecordCount() == 0 || !landed || !RecordManager->RecordExists(landing, sessionID)) {
        Cursor.SetToBegin();
      } else {
        Cursor.Bof = false;
        Cursor.Eof = false;
        // Only the position moves: the landing row is not read into the record buffer here.
        Cursor.CurrentRecordID = landing;
      }
    });
  }, [&] { UnlockRecords(sessionID); });
  return removed;
}

void TZDRAdvancedTableData::LockRecordForEdit(TZDRCursor& Cursor) {
  TZDRStorageSession& session = SessionOf(Cursor);
  const Integer sessionID = session.SessionID;
  CheckCursorPosition(Cursor, 11919, 11920, sessionID);
  if (!session.InTransaction()) {
    // Nobody may be writing the table in a transaction while the record is
    // edited outside one.
    if (!LockTableIntentReadWrite(sessionID, false))
      throw EZDRException::CreateFmt(10552, "Error - cannot lock table in '%s' mode, table name = '%s', SessionID = %d",
                                     "IRW", TableName(), sessionID);
    UnlockTableIntentReadWrite(sessionID);
  }
  // This lock outlives the call and protects the row while it is edited. UpdateRecord releases it
  // on success, DeleteRecord at its end, and CancelEdit unless KeepLock is set.
  if (!LockRecord(sessionID, Cursor.CurrentRecordID)) RaiseRecordLockError(10583, Cursor.CurrentRecordID, sessionID);
}

void TZDRAdvancedTableData::CancelEdit(TZDRCursor& Cursor, bool KeepLock) {
  TZDRTableData::CancelEdit(Cursor, KeepLock);
  if (!KeepLock) UnlockRecords(SessionOf(Cursor).SessionID);
}

void TZDRAdvancedTableData::DeleteRecords(TZDRCursor& Cursor) {
  TZDRStorageSession& session = SessionOf(Cursor);
  const Integer sessionID = session.SessionID;
  RunWriteChange(session, 11900, [&] {
    if (!RecordManager) throw EZDRException(10560, SNilPointer);
    const Int64 total = RecordManager->GetRecordCount();
    const Int64 viewCount = CursorViewCount(Cursor, total);
    // An empty view ends the change here, with no state written, nothing published and the cursor
    // left in place.
    if (viewCount == 0) return;
    if (total < viewCount)
      throw EZDRException::CreateFmt(11311, "Invalid record count = %d. Limit is %d", viewCount, total);
    // Emptying the table at once is possible only if the view covers every row and no other
    // table's keys need action on a delete, since this path handles no row singly. With 5 rows, a
    // view of 5 may take it, a view of 3 goes row by row, and a view of 7 was refused above with
    // 11311.
    if (viewCount == total && !HasReferringActions(true)) {
      if (InMemory)
        EmptyRecords(sessionID);
      else
        RecordManager->Empty(sessionID);
      // The records were dropped without touching their index entries, so the indexes have to be
      // emptied as well.
      EmptyAllIndexes(sessionID);
    } else {
      TZDRTableData::DeleteRecords(Cursor);
    }
    WriteTableState(sessionID);
    PublishIfOutside(session, topDelete);
    Cursor.SetToBegin();
  });
}

void TZDRAdvancedTableData::UpdateRecords(TZDRCursor& Cursor, const TZDRWideStringList* FieldNames,
                                          bool SkipForeignKeys, Integer HighIndex, const TZDRVariantArray& Values) {
  TZDRStorageSession& session = SessionOf(Cursor);
  // One statement, one undo: a failure takes back the rows written before
  // it, outside a transaction as inside one.
  RunWriteChange(session, 11901, [&] {
    TZDRTableData::UpdateRecords(Cursor, FieldNames, SkipForeignKeys, HighIndex, Values);
    // The state is written, and outside a transaction published, after the base call has dealt
    // with the whole statement.
    WriteTableState(session.SessionID);
    PublishIfOutside(session, topUpdate);
  });
}

namespace {

// Gives -1 when the table has no field definitions or FieldNo is out of range: in a table of 3
// fields the valid numbers are 0 to 2. The callers do not test for -1; they pass it on to the
// sequence manager or into the error message.
Integer SequenceOfField(TZDRTableData& Table, Integer FieldNo) {
  const TZDRFieldDefs* fields = Table.GetFieldDefs();
  if (fields == nullptr || FieldNo < 0 || FieldNo >= fields->Count()) return -1;
  return fields->GetFieldDef(FieldNo)->SequenceID;
}

}  // namespace

Int64 TZDRAdvancedTableData::GetLastAutoincValue(Integer FieldNo, TZDRStorageSession* Session) {
  if (Session == nullptr) throw std::logic_error("a sequence value needs a session");
  // Reading a sequence value needs only read access, so no row change is begun and there is
  // nothing to undo.
  BeginAccess(false, Session, false, 11905);
  return ZDRReleaseAfter(
      [&] {
        const Integer sequence = SequenceOfField(*this, FieldNo);
        if (!SequenceManager) throw EZDRException::CreateFmt(30011, SSequenceNotFound, sequence);
        return SequenceManager->GetCurrentValue(*Session, sequence);
      },
      [&] { EndAccess(false, Session, false); });
}

void TZDRAdvancedTableData::SetAutoincValue(Integer FieldNo, TZDRCursor& Cursor, Int64 Value) {
  TZDRStorageSession& session = SessionOf(Cursor);
  RunWriteChange(session, 11906, [&] {
    const Integer sequence = SequenceOfField(*this, FieldNo);
    if (!SequenceManager) throw EZDRException::CreateFmt(30013, SSequenceNotFound, sequence);
    // The value is set before WriteTableState, so that the state written next carries it. A later
    // failure is undone by RunWriteChange.
    SequenceManager->GetSequence(sequence).CurrentValue = Value;
    WriteTableState(session.SessionID);
    // Outside a transaction the stamp, the state's pages and the stamp again
    // reach the file as one unit.
    if (session.InTransaction())
      DataChanged(topSetAutoincValue);
    else
      PublishChange(topSetAutoincValue, 0);
  });
}
