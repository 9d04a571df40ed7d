// The native stored form of documents ("RVF"), binary and little-endian, as
// platform/richview/RVF.md defines it byte by byte.
#pragma once

#include "platform/richview/RVDocument.h"

// Writes the whole document at the stream's position, as the document's
// options say. Raises what the stream raises.
void SaveRVFToStream(const TRVDocument& Document, TStream& Stream);
// Empties the document and reads it from the stream's position. Raises
// ERichViewError for bytes that are not this form or are damaged; the
// document is then empty.
void LoadRVFFromStream(TRVDocument& Document, TStream& Stream);
// Reads the stream's document and inserts its items before item Index of the
// root list, its styles merged into the document's sheet; background, layout
// and properties are not taken. On error nothing is inserted.
void InsertRVFFromStream(TRVDocument& Document, TStream& Stream, Integer Index);
// Whether the stream, from its position, starts with this form's magic. The
// position is left where it was.
bool IsRVFStream(TStream& Stream);
