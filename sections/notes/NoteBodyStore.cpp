/*
 * Loads document and journal bodies from a binary field into an editor and saves them back, and
 * saves note fields as wide text. The body savers share one helper that finds the row, puts it in
 * edit mode, lets a writer passed by the caller fill the blob, then sets size and times and posts.
 * A writer that reports failure cancels the edit. Single saves then stamp the table and may index
 * the row, while a bulk import leaves both out for each row and stamps once at its end.
 */
#include "sections/notes/NoteBodyStore.h"

#include <functional>
#include <memory>

#include "controls/PlixPngImageList.h"
#include "controls/PlixWrappers.h"
#include "datamodule/DataModuleHooks.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/RichViewBodies.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Streams.h"
#include "platform/richview/RichView.h"
#include "platform/rtl/Variant.h"
#include "sections/notes/uBaseRichEditForm.h"

namespace {

void StampAndIndex(const AnsiString& TableName, Integer Id) {
  if (dm == nullptr) return;
  if (dm->Hooks.MarkTableChanged) dm->Hooks.MarkTableChanged(TableName, Now());
  // Only mode 1 indexes at the save; otherwise the LastIndexTime of 0 set by the savers is what
  // marks the row as due.
  if (dm->Settings.IndexBuildMode == 1 && dm->Hooks.IndexRecordText) dm->Hooks.IndexRecordText(TableName, Id, true);
}

}  // namespace

void ReadDocumentBody(TBaseRichEditForm& Form, TPlixDBTable& Table) {
  std::unique_ptr<TStream> body = Table.CreateBlobStream("DocumentBody", TPlixDBTable::bsRead);
  if (body != nullptr && body->GetSize() > 0) {
    if (!Form.LoadContentFromStream(*body)) Form.LoadContentFromStreamAuto(*body);
  } else {
    // An empty field is an empty document.
    TMemoryStream empty;
    // Loading the empty stream clears out what the editor held for the row shown before.
    Form.LoadContentFromStreamAuto(empty);
  }
  TBaseRichEditForm::EnsureUnicodeStyles(Form.rve);
}

namespace {

// The body written by Write into the properties row, with its size and times
// (and, with SetFields, other fields of the row); stamped and re-indexed
// unless a bulk import does that once for all its rows (Stamp false).
bool SaveBodyWith(bool Journal, Integer Id, const std::function<bool(TStream&)>& Write,
                  const std::function<void(TPlixDBTable&)>& SetFields = {}, bool Stamp = true) {
  if (dm == nullptr) return false;
  const AnsiString tableName = Journal ? "DiaryProperties" : "NoteProperties";
  TPlixDBTable& table = dm->Table(tableName);
  // Locate is more than a test: it makes the row current, and Edit and the field writes below act
  // on that row.
  if (!table.GetActive() || !table.Locate(Journal ? "DiaryId" : "NoteId", Variant(Id), {})) return false;
  table.Edit();
  Int64 size = 0;
  {
    std::unique_ptr<TStream> body = table.CreateBlobStream("DocumentBody", TPlixDBTable::bsWrite);
    if (body == nullptr || !Write(*body)) {
      // The stored body stays as it was.
      body.reset();
      table.Cancel();
      return false;
    }
    // The size is read while the stream still exists; the block then frees the stream before the
    // row is posted.
    size = body->GetSize();
    table.LoadBlobFromStream("DocumentBody", body.get());
  }
  table.SetInteger("DocumentSize", static_cast<Integer>(size));
  // Runs before Post, so an import's password reaches the row in the same post as its body.
  if (SetFields) SetFields(table);
  table.SetDateTime("ModifiedDate", Now());
  // Documents keep their index time in their folder row, journal entries in
  // this one.
  if (table.FieldExists("LastIndexTime")) table.SetInteger("LastIndexTime", 0);
  table.Post();
  if (Stamp) StampAndIndex(tableName, Id);
  return true;
}

}  // namespace

bool SaveDocumentBody(TBaseRichEditForm& Form, bool Journal, Integer Id) {
  return SaveBodyWith(Journal, Id, [&Form](TStream& Body) { return Form.SaveContentToStream(Body); });
}

bool SaveDocumentBodyFrom(TCustomRichView& View, bool Journal, Integer Id) {
  return SaveBodyWith(Journal, Id, [&View](TStream& Body) {
    View.SaveRVFToStream(Body, false);
    return true;
  });
}

bool SaveImportedDocumentBody(Integer Id, const AnsiString& Bytes, const WideString& Password) {
  // Only when both are empty is there nothing to do. A password without bytes goes on and stores
  // an empty body with DocumentSize 0.
  if (Bytes.empty() && Password.empty()) return true;
  return SaveBodyWith(
      false, Id,
      [&Bytes](TStream& Body) {
        if (!Bytes.empty()) Body.WriteBuffer(Bytes.data(), static_cast<Integer>(Bytes.size()));
        return true;
      },
      [&Password](TPlixDBTable& Table) { Table.SetWideString("Passwd", Password); }, false);
}

void MarkDocumentsChanged() {
  if (dm != nullptr && dm->Hooks.MarkTableChanged) dm->Hooks.MarkTableChanged("NoteProperties", Now());
}

bool SaveNoteField(TBaseRichEditForm& Form, TPlixDBTable& Table, const AnsiString& FieldName,
                   const AnsiString& TimeField) {
  if (!Table.GetActive()) return false;
  AnsiString body;
  // The text is fetched before Edit, so an editor that throws leaves the row out of edit mode and
  // unchanged.
  try {
    body = Form.GetContentText();
  } catch (const std::exception&) {
    return false;
  }
  Table.Edit();
  Table.SetWideString(FieldName, StoredBodyToWideText(body));
  if (!TimeField.empty()) Table.SetDateTime(TimeField, Now());
  if (Table.FieldExists("LastIndexTime")) Table.SetInteger("LastIndexTime", 0);
  Table.Post();
  StampAndIndex(Table.GetTableName(), Table.GetInteger("id"));
  return true;
}
