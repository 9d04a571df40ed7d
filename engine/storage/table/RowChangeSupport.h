// Small helpers the row changes of the table data kinds share.
#pragma once

#include <vector>

#include "engine/storage/table/Cursor.h"
#include "engine/storage/table/RecordBitmap.h"
#include "platform/rtl/Types.h"

// Points the cursor's OldBuffer at a zero-filled buffer of its own for a
// scope, and back at what it was afterwards.
class TZDROldBufferScope {
public:
  TZDROldBufferScope(TZDRCursor& Cursor, size_t Size) : FCursor(Cursor), FSaved(Cursor.OldBuffer), FBuffer(Size, 0) {
    Cursor.OldBuffer = FBuffer.data();
  }
  ~TZDROldBufferScope() { FCursor.OldBuffer = FSaved; }
  TZDROldBufferScope(const TZDROldBufferScope&) = delete;
  TZDROldBufferScope& operator=(const TZDROldBufferScope&) = delete;

private:
  TZDRCursor& FCursor;
  Byte* FSaved;
  std::vector<Byte> FBuffer;
};

// The cursor's record bitmap restricts its view.
inline bool IsCursorBitmapActive(const TZDRCursor& Cursor) {
  return Cursor.RecordBitmap && Cursor.RecordBitmap->Active();
}

// The records of the cursor's view: its active bitmap's, else Total.
inline Int64 CursorViewCount(const TZDRCursor& Cursor, Int64 Total) {
  return IsCursorBitmapActive(Cursor) ? Cursor.RecordBitmap->GetCount() : Total;
}
