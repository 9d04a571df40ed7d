// Reading and writing the rich-text bodies of the database through an
// editor form: the document and journal bodies (binary fields) and the
// wide-text note fields of items, with the change stamp and the full-text
// index kept up to date.
#pragma once

#include "platform/rtl/Types.h"

class TBaseRichEditForm;
class TCustomRichView;
class TPlixDBTable;

// The body of the table's current row (DocumentBody): as a stored body, and
// when that cannot be read, through the automatic loader. An empty field
// leaves the editor empty.
void ReadDocumentBody(TBaseRichEditForm& Form, TPlixDBTable& Table);

// Writes the editor into the DocumentBody of the document (NoteProperties by
// NoteId) or journal entry (DiaryProperties by DiaryId), with its size and
// times, stamps the table changed and re-indexes the row when the index
// follows saves. False, and nothing posted, when the row is missing or the
// editor could not write its body.
bool SaveDocumentBody(TBaseRichEditForm& Form, bool Journal, Integer Id);

// The same for a view's content written in the native form (imported
// bodies stay in it until their first save).
bool SaveDocumentBodyFrom(TCustomRichView& View, bool Journal, Integer Id);

// A document's body as the given bytes (any form the automatic loader reads)
// with its password field, its size and times; an empty body and password
// leave the row as it is. False when the row is missing. For bulk imports:
// neither stamped nor re-indexed (LastIndexTime 0 leaves the row to the
// index's next update); the import calls MarkDocumentsChanged once.
bool SaveImportedDocumentBody(Integer Id, const AnsiString& Bytes, const WideString& Password);
void MarkDocumentsChanged();

// Writes the editor into a note field of the table's current row (the wide
// text of the stored body), with the row's modification time (when
// TimeField names one) and LastIndexTime, then stamps and re-indexes as
// above. False, and nothing posted, when the editor could not write.
bool SaveNoteField(TBaseRichEditForm& Form, TPlixDBTable& Table, const AnsiString& FieldName,
                   const AnsiString& TimeField);
