// What expressions need of a cursor: its fields by name, its current record
// buffer, a field read out of a given record buffer, and its session. All
// access of the expression nodes to cursors goes through these calls.
#pragma once

#include "platform/rtl/Types.h"

class TZDRBLOBPlainTarget;
class TZDRCursor;
class TZDRLocalSession;
class TZDRVariant;

struct TZDRCursorField {
  // The number of the table field.
  Integer FieldNo = -1;
  Integer BufferOffset = 0;
  Byte FieldType = 0;
  Integer BufferSize = 0;
};

// The table field of that name (any case), else the table field that the
// projected field of that name shows; false when neither exists.
bool FindCursorField(TZDRCursor& cursor, const WideString& name, TZDRCursorField& field);
void* CursorRecordBuffer(TZDRCursor& cursor);
// Reads table field FieldNo of Buffer into Value: the cursor reads from
// Buffer for the call and has its own buffer back afterwards, also when the
// read fails. Without Copy a field kept in the record (not a BLOB) is given
// as a value referring to Buffer's bytes.
void ReadCursorField(TZDRCursor& cursor, void* buffer, Integer fieldNo, TZDRVariant& value, bool copy = true);
// Reads BLOB table field FieldNo of Buffer into Target the same way (the
// cursor's ReadBLOBField): the plain size, 0 for a null or empty value.
Int64 ReadCursorBLOB(TZDRCursor& cursor, void* buffer, Integer fieldNo, TZDRBLOBPlainTarget& target);
TZDRLocalSession* CursorSession(TZDRCursor& cursor);
