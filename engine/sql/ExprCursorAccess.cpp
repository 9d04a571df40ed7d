#include "engine/sql/ExprCursorAccess.h"

#include "engine/sessions/LocalSession.h"
#include "engine/storage/table/Cursor.h"
#include "engine/schema/MetaDefs.h"

bool FindCursorField(TZDRCursor& cursor, const WideString& name, TZDRCursorField& field) {
  Integer fieldNo = cursor.FieldDefs ? cursor.FieldDefs->IndexOfName(name) : -1;
  if (fieldNo < 0 && cursor.ProjectionDefs) {
    const Integer projected = cursor.ProjectionDefs->IndexOfName(name);
    if (projected >= 0) fieldNo = cursor.ProjectionDefs->GetFieldDef(projected)->SourceFieldNo;
  }
  if (fieldNo < 0 || !cursor.FieldDefs || fieldNo >= cursor.FieldDefs->Count()) return false;
  const TZDRFieldDef* def = cursor.FieldDefs->GetFieldDef(fieldNo);
  field.FieldNo = fieldNo;
  field.BufferOffset = def->BufferOffset;
  field.FieldType = def->FieldType;
  field.BufferSize = def->BufferSize;
  return true;
}

void* CursorRecordBuffer(TZDRCursor& cursor) { return cursor.CurrentRecordBuffer; }

void ReadCursorField(TZDRCursor& cursor, void* buffer, Integer fieldNo, TZDRVariant& value) {
  Byte* const saved = cursor.CurrentRecordBuffer;
  cursor.CurrentRecordBuffer = static_cast<Byte*>(buffer);
  try {
    cursor.GetFieldValue(value, fieldNo, true);
  } catch (...) {
    cursor.CurrentRecordBuffer = saved;
    throw;
  }
  cursor.CurrentRecordBuffer = saved;
}

// The local session is the only kind of session a cursor of this process is
// given.
TZDRLocalSession* CursorSession(TZDRCursor& cursor) { return static_cast<TZDRLocalSession*>(cursor.Session); }
