/*
 * Finds cursor fields by name and reads them out of a record buffer that the caller chooses. The
 * lookup turns a name into a table field number, and both read calls take such a number. They
 * share one helper that points the cursor at the caller's buffer while the read runs, so the
 * cursor's current record is switched for that time.
 */
#include "engine/sql/ExprCursorAccess.h"

#include "engine/sessions/LocalSession.h"
#include "engine/storage/table/Cursor.h"
#include "engine/schema/MetaDefs.h"

bool FindCursorField(TZDRCursor& cursor, const WideString& name, TZDRCursorField& field) {
  Integer fieldNo = cursor.FieldDefs ? cursor.FieldDefs->IndexOfName(name) : -1;
  if (fieldNo < 0 && cursor.ProjectionDefs) {
    const Integer projected = cursor.ProjectionDefs->IndexOfName(name);
    // The projected column is traced back to its source, so FieldNo counts in FieldDefs whichever
    // list held the name.
    if (projected >= 0) fieldNo = cursor.ProjectionDefs->GetFieldDef(projected)->SourceFieldNo;
  }
  // Nothing has been written to field yet, so a failed lookup leaves the caller's structure as it
  // was.
  if (fieldNo < 0 || !cursor.FieldDefs || fieldNo >= cursor.FieldDefs->Count()) return false;
  const TZDRFieldDef* def = cursor.FieldDefs->GetFieldDef(fieldNo);
  field.FieldNo = fieldNo;
  field.BufferOffset = def->BufferOffset;
  field.FieldType = def->FieldType;
  field.BufferSize = def->BufferSize;
  return true;
}

void* CursorRecordBuffer(TZDRCursor& cursor) { return cursor.CurrentRecordBuffer; }

namespace {

// Runs Read with the cursor reading from Buffer, and gives the cursor its
// own buffer back however Read ends.
template <typename TRead>
auto WithRecordBuffer(TZDRCursor& cursor, void* buffer, TRead&& Read) {
  struct TRestore {
    TZDRCursor& Cursor;
    Byte* const Saved;
    ~TRestore() { Cursor.CurrentRecordBuffer = Saved; }
  } restore{cursor, cursor.CurrentRecordBuffer};
  cursor.CurrentRecordBuffer = static_cast<Byte*>(buffer);
  return Read();
}

}  // namespace

void ReadCursorField(TZDRCursor& cursor, void* buffer, Integer fieldNo, TZDRVariant& value, bool copy) {
  WithRecordBuffer(cursor, buffer, [&] { cursor.GetFieldValue(value, fieldNo, true, copy); });
}

Int64 ReadCursorBLOB(TZDRCursor& cursor, void* buffer, Integer fieldNo, TZDRBLOBPlainTarget& target) {
  return WithRecordBuffer(cursor, buffer, [&] { return cursor.ReadBLOBField(fieldNo, target); });
}

// The local session is the only kind of session a cursor of this process is
// given.
TZDRLocalSession* CursorSession(TZDRCursor& cursor) { return static_cast<TZDRLocalSession*>(cursor.Session); }
