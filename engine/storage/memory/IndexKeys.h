// Putting one record's key into an index, or taking it out, to take back a
// row change that failed half-way. Memory and temporary index pages change in
// place, so a cancelled page cache cannot do it.
#pragma once

#include "engine/storage/records/RecordBuffers.h"
#include "platform/rtl/Types.h"

class TZDRCursor;
class TZDRIndex;

// Whether Index holds the key of Record under RecordID.
bool IndexHasKey(TZDRIndex& Index, Integer SessionID, const TZDRRecordID& RecordID, const void* Record);
// Adds (or removes) that key through Cursor, whose record buffer and record
// id are given back afterwards, also on a failure.
void ChangeIndexKey(TZDRIndex& Index, TZDRCursor& Cursor, const TZDRRecordID& RecordID, const void* Record, bool Add);
