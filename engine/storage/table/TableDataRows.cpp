// The row changes every table data shares: the constraint check, the
// duplicate-key question of the unique constraints, and the loops of the
// bulk delete and update over a cursor's view.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/foundations/EngineMessages.h"
#include "engine/foundations/WideStringList.h"
#include "engine/foundations/ZDRException.h"
#include "engine/storage/table/StorageSession.h"
#include "engine/schema/MetaDefs.h"
#include "engine/storage/table/ConstraintManager.h"
#include "engine/storage/table/IndexManager.h"
#include "engine/storage/table/RecordManager.h"
#include "engine/storage/table/RowChangeSupport.h"
#include "engine/storage/table/TableData.h"


// Passes the whole question on to the constraint manager, so a table without one, or with its
// NoConstraints set, accepts the row unchecked. OldBuffer and NewBuffer go through untouched;
// UpdateRecords calls this with the row before and after its fields are set.
void TZDRTableData::CheckConstraints(TZDRCursor& Cursor, Integer SessionID, bool SkipForeignKeys,
                                     const TZDRRecordID& RecordID, bool Inserting, const void* OldBuffer,
                                     const void* NewBuffer) {
  if (!ConstraintManager || ConstraintManager->NoConstraints) return;
  ConstraintManager->CheckConstraints(Cursor, SessionID, SkipForeignKeys, RecordID, Inserting, OldBuffer, NewBuffer);
}

// An empty table cannot hold a duplicate, so the index is not even looked up then. An insert tests
// the new key alone, while an update passes the old row too, so that the index can tell the row's
// own entry from another row's. IndexID must name an existing index, since the result of GetIndex
// is used directly.
bool TZDRTableData::IsDuplicateKey(Integer SessionID, Integer IndexID, const TZDRRecordID& /*RecordID*/,
                                   bool Inserting, const void* OldBuffer, const void* NewBuffer) {
  if (!RecordManager || RecordManager->GetRecordCount() == 0 || !IndexManager) return false;
  TZDRIndex* index = IndexManager->GetIndex(IndexID);
  return Inserting ? !index->IsKeyUnique(SessionID, NewBuffer)
                   : !index->IsKeyUniqueOnUpdate(SessionID, OldBuffer, NewBuffer);
}

// Tells the bulk loops once, before they start, whether they need the referential calls for each
// row. A table with no constraint definitions has none.
bool TZDRTableData::HasReferringActions(bool Deleting) {
  const TZDRConstraintDefs* constraints = GetConstraintDefs();
  if (constraints == nullptr) return false;
  return Deleting ? constraints->HasForeignKeyActionA() : constraints->HasForeignKeyActionB();
}

// KeepLock has no effect here; cancelling only gives back the BLOBs the edit changed.
void TZDRTableData::CancelEdit(TZDRCursor& Cursor, bool /*KeepLock*/) { FreeModifiedBLOBs(Cursor); }


// Deletes every row of the cursor's view, one at a time, with indexes and referring rows kept in
// step. Nothing here undoes earlier rows: if the fifth row fails to load or is refused, the first
// four have already been deleted when the exception leaves.
void TZDRTableData::DeleteRecords(TZDRCursor& Cursor) {
  if (!RecordManager) throw EZDRException(10560, SNilPointer);
  const Integer sessionID = SessionIDOf(Cursor.Session);
  // Counted once before the first delete, because the record count shrinks while the loop runs and
  // would end it halfway.
  const Int64 viewCount = CursorViewCount(Cursor, RecordManager->GetRecordCount());
  const TZDRIndexDefs* indexes = GetIndexDefs();
  const bool hasIndexes = indexes != nullptr && indexes->Count() > 0;
  const bool deleteActions = HasReferringActions(true);
  // The ids come first: the deletes would move a physical walk.
  std::vector<TZDRRecordID> ids;
  if (IsCursorBitmapActive(Cursor)) {
    ids.reserve(static_cast<size_t>(viewCount));
    for (Int64 n = 1; n <= viewCount; ++n) {
      TZDRRecordID id;
      Cursor.RecordBitmap->GetRecordIDByRecNo(id, n);
      ids.push_back(id);
    }
  }
  Cursor.Bof = false;
  Cursor.Eof = false;
  for (Int64 n = 1; n <= viewCount; ++n) {
    TZDRNavigationInfo info;
    info.SessionID = sessionID;
    info.RecordBuffer = Cursor.CurrentRecordBuffer;
    // With an active bitmap and viewCount above 0 the list is filled, so an empty list inside the
    // loop means a physical walk.
    if (!ids.empty()) {
      // Record numbers start at 1 and the vector at 0: n = 1 reads ids[0].
      info.RecordID = ids[static_cast<size_t>(n - 1)];
      info.Mode = grmCurrent;
    } else {
      // Every record before has gone: the next one is the first.
      info.Bof = true;
      info.Mode = grmNext;
    }
    RecordManager->RepairMode = false;
    RecordManager->GetRecord(info);
    if (info.Status != 0) {
      const TZDRRecordID& id = ids.empty() ? info.RecordID : ids[static_cast<size_t>(n - 1)];
      throw EZDRException::CreateFmt(11466, "Error - cannot load record (PageNo = %d, PageItemNo = %d) in table '%s'",
                                     static_cast<Integer>(id.PageNo), Integer(id.PageItemNo), TableName());
    }
    // The referential check and the index delete receive only the cursor, so its current record
    // must be this row before either of them runs.
    Cursor.CurrentRecordID = info.RecordID;
    // A refusal comes before this record, or any row that depends on it,
    // is removed.
    if (deleteActions) CheckReferentialActions(Cursor, false);
    // Index entries go while the row is still in the buffer, as their keys are built from it.
    if (hasIndexes) IndexManager->DeleteRecord(Cursor);
    RecordManager->DeleteRecord(info.RecordID, sessionID);
    if (deleteActions) ApplyReferentialActions(Cursor, false, true);
    // Only now that nothing can refuse the delete any more.
    FreeAllBLOBs(Cursor.CurrentRecordBuffer);
  }
}

// Writes the same values into every row of the view. Needs as many names as HighIndex + 1 and at
// least that many values: two names go with HighIndex = 1 and two or more values. As in the
// delete, rows written before a failure are not put back here.
void TZDRTableData::UpdateRecords(TZDRCursor& Cursor, const TZDRWideStringList* FieldNames, bool SkipForeignKeys,
                                  Integer HighIndex, const TZDRVariantArray& Values) {
  const Integer names = FieldNames != nullptr ? FieldNames->Count() : 0;
  // The first test refuses an empty assignment, HighIndex = -1, which would otherwise match a null
  // or empty name list.
  if (HighIndex + 1 < 1 || HighIndex + 1 != names || static_cast<Integer>(Values.size()) < HighIndex + 1)
    throw EZDRException::CreateFmt(11448, SInvalidItemNumber, HighIndex + 1, names);
  if (!RecordManager) throw EZDRException(10560, SNilPointer);
  const Integer sessionID = SessionIDOf(Cursor.Session);
  const Int64 viewCount = CursorViewCount(Cursor, RecordManager->GetRecordCount());
  // An empty view returns before the names are looked up, so an unknown field raises no error
  // there.
  if (viewCount == 0) return;

  // The fields by their number in the table.
  std::vector<Integer> fieldNos;
  const TZDRFieldDefs* fields = Cursor.FieldDefs ? Cursor.FieldDefs.get() : GetFieldDefs();
  // All names are resolved before the first row is read, so an unknown one fails with no row
  // changed.
  for (Integer i = 0; i < names; ++i) {
    const WideString name = FieldNames->Get(i);
    const Integer no = fields != nullptr ? fields->IndexOfName(name) : -1;
    if (no < 0) throw EZDRException::CreateFmt(11447, "Cannot find field %s in table %s", name, TableName());
    fieldNos.push_back(no);
  }
  const TZDRIndexDefs* indexes = GetIndexDefs();
  const bool hasIndexes = indexes != nullptr && indexes->Count() > 0;
  const bool updateActions = HasReferringActions(false);
  const size_t size = static_cast<size_t>(RecordManager->RecordSize);
  // The loop copies RecordSize bytes into the old buffer, so it must be at least that large even
  // when the cursor's own buffer size is smaller.
  TZDROldBufferScope old(Cursor, std::max<size_t>(size, static_cast<size_t>(Cursor.RecordBufferSize)));

  // One info serves the whole walk: without a bitmap each step goes on from the record id the
  // previous one left in it, and Bof is set for the first step only.
  TZDRNavigationInfo info;
  info.SessionID = sessionID;
  info.RecordBuffer = Cursor.CurrentRecordBuffer;
  info.Bof = true;
  for (Int64 n = 1; n <= viewCount; ++n) {
    if (IsCursorBitmapActive(Cursor)) {
      Cursor.RecordBitmap->GetRecordIDByRecNo(info.RecordID, n);
      info.Mode = grmCurrent;
      info.Bof = false;
    } else {
      info.Mode = grmNext;
    }
    // Kept because GetRecord may overwrite the id; the error then names the position the read was
    // asked for.
    const TZDRRecordID asked = info.RecordID;
    RecordManager->RepairMode = false;
    RecordManager->GetRecord(info);
    if (info.Status != 0)
      throw EZDRException::CreateFmt(11449, "Error - cannot load record (PageNo = %d, PageItemNo = %d) in table '%s'",
                                     static_cast<Integer>(asked.PageNo), Integer(asked.PageItemNo), TableName());
    info.Bof = false;
    Cursor.CurrentRecordID = info.RecordID;
    // The old row has to be saved before SetFieldValue changes the buffer in place, since the
    // constraints compare both versions.
    std::memcpy(Cursor.OldBuffer, Cursor.CurrentRecordBuffer, size);
    for (Integer i = 0; i < names; ++i) Cursor.SetFieldValue(*Values[static_cast<size_t>(i)], fieldNos[i], true);
    // Runs before index and record are written, so a refused row leaves its stored form as it was.
    CheckConstraints(Cursor, sessionID, SkipForeignKeys, info.RecordID, false, Cursor.OldBuffer,
                     Cursor.CurrentRecordBuffer);
    if (hasIndexes) IndexManager->UpdateRecord(Cursor);
    if (!RecordManager->UpdateRecord(Cursor.CurrentRecordBuffer, info.RecordID, sessionID))
      throw EZDRException::CreateFmt(11990, "Error - cannot write record (PageNo = %d, PageItemNo = %d) in table '%s'",
                                     static_cast<Integer>(info.RecordID.PageNo), Integer(info.RecordID.PageItemNo),
                                     TableName());
    // After the write, so that a row of this table that depends on itself
    // keeps what the action gives it.
    if (updateActions) ApplyReferentialActions(Cursor, true);
  }
}
