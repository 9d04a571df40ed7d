/*
 * Looks up, inserts or deletes one record's key in an index. Both functions borrow something, a
 * key path or the cursor's current record, and give it back both on return and when the index
 * throws.
 */
#include "engine/storage/memory/IndexKeys.h"

#include "engine/storage/table/Cursor.h"
#include "engine/storage/table/IndexManager.h"

bool IndexHasKey(TZDRIndex& Index, Integer SessionID, const TZDRRecordID& RecordID, const void* Record) {
  TZDRKeyPath* path = Index.CreateKeyPath();
  bool found = false;
  try {
    found = Index.FindRecordKey(SessionID, RecordID, *path, Record);
  } catch (...) {
    Index.FreeKeyPath(path);
    throw;
  }
  Index.FreeKeyPath(path);
  return found;
}

void ChangeIndexKey(TZDRIndex& Index, TZDRCursor& Cursor, const TZDRRecordID& RecordID, const void* Record,
                    bool Add) {
  Byte* buffer = Cursor.CurrentRecordBuffer;
  const TZDRRecordID id = Cursor.CurrentRecordID;
  // InsertRecord and DeleteRecord are handed just the cursor, so the record and its id must stand
  // in its fields during the call.
  Cursor.CurrentRecordBuffer = static_cast<Byte*>(const_cast<void*>(Record));
  Cursor.CurrentRecordID = RecordID;
  try {
    if (Add)
      Index.InsertRecord(Cursor);
    else
      Index.DeleteRecord(Cursor);
  } catch (...) {
    Cursor.CurrentRecordBuffer = buffer;
    Cursor.CurrentRecordID = id;
    throw;
  }
  Cursor.CurrentRecordBuffer = buffer;
  Cursor.CurrentRecordID = id;
  Index.ClearKeyPaths(-1);
}
