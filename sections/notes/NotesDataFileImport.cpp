// The documents window's import of the earlier note product's data and
// publication files (".qlr", ".qlp"): the shared reader reads the whole file
// first, so a damaged file adds nothing; then every note becomes a document
// (rich-text notes) or a folder (every other kind) under the documents
// section's current node, nested and ordered as in the file.
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "controls/PlixWrappers.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/NavigationTree.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/db/DatabaseError.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FilePaths.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"
#include "platform/vcl/ActnList.h"
#include "sections/notes/NoteBodyStore.h"
#include "sections/notes/uNotesAndJournalsForm.h"
#include "tools/shared/Compress_Zip.h"
#include "tools/shared/Publication.h"

namespace {

constexpr Integer NQRightImport = 13;

// The import's password dialog (the file's name in its label) and the
// reader's messages in the program's message box.
class TNQPrompts : public TPublicationPrompts {
public:
  TNQPrompts(Tdm& Dm, const WideString& FileName) : FDm(Dm), FFileName(FileName) {}

  Boolean InputPassword(WideString& Value, const WideString&, const WideString&, Boolean, Integer Version) override {
    const WideString prompt = Version == PublicationVersion40 ? u"Enter the Quillary Pro Data File Password"
                                                              : u"Enter the Quillary Data File Password";
    return FDm.PromptFilePassword(Value, prompt, FFileName);
  }
  void ShowReaderMessage(TReaderMessageKind Kind, const WideString& Text) override {
    if (FDm.Dialogs == nullptr) return;
    FDm.Dialogs->ShowMessage(Kind == rmkError ? TDataModuleMessage::Error : TDataModuleMessage::Information, Text);
  }

private:
  Tdm& FDm;
  WideString FFileName;
};

AnsiString NQBytesOf(TMemoryStream& Stream) {
  AnsiString bytes(static_cast<size_t>(Stream.GetSize()), '\0');
  Stream.SetPosition(0);
  if (!bytes.empty()) Stream.ReadBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
  return bytes;
}

// What a note's body is stored as: a packed note stream unpacked (a stream
// that does not unpack stays as it is), any other body (RVF, or RTF for the
// code 35) as the file holds it; the documents window's automatic loader
// reads them all.
AnsiString NQStoredBody(TNodeDataV4& Note) {
  if (Note.Body == nullptr) return AnsiString();
  if (Note.BodyFormat != bfZipBlockRVF) return NQBytesOf(*Note.Body);
  TMemoryStream expanded;
  Note.Body->SetPosition(0);
  ExpandNoteStream(*Note.Body, expanded);
  return NQBytesOf(expanded);
}

// The file's bytes; false when it cannot be read.
bool NQLoadFile(const WideString& FileName, TMemoryStream& Stream) {
  try {
    Stream.LoadFromFile(UTF8Encode(FileName));
  } catch (const std::exception&) {
    return false;
  }
  Stream.SetPosition(0);
  return true;
}

// Adds a row for every note under Target (see ImportQuillaryDataFile);
// raises when a document's row went missing.
void NQAddNotes(Tdm& D, TPublication& Publication, Integer Target) {
  const bool fonts = Publication.Version >= PublicationVersion21 && Publication.Version <= PublicationVersion36;
  const bool passwords = Publication.Version <= PublicationVersion36;
  TPlixDBTable& folders = D.Table("Folders");
  // The id made for each note, -1 where none was.
  std::vector<Integer> ids(Publication.Notes.size(), -1);
  for (size_t i = 0; i < Publication.Notes.size(); ++i) {
    TNodeDataV4& note = Publication.Notes[i];
    // The reader placed the note under the nearest earlier note of a lower
    // level (a note more than one level deeper than the last goes under it
    // as a child); a parent that was not added hands its place to its own.
    Integer parent = Target;
    for (Integer p = note.Parent; p >= 0; p = Publication.Notes[static_cast<size_t>(p)].Parent)
      if (ids[static_cast<size_t>(p)] > 0) {
        parent = ids[static_cast<size_t>(p)];
        break;
      }
    const bool document = note.Kind == nkRichText;
    const Integer id = D.AddFolderRecord(parent, document ? 202 : 201, note.Title, -1, Now(), 0, WideString(), false);
    if (id <= 0) continue;
    ids[i] = id;
    if (folders.Locate("id", Variant(id), {})) {
      folders.Edit();
      folders.SetInteger("order", static_cast<Integer>(i));
      if (fonts) {
        folders.SetWideString("fldrfontname", SystemAnsiToWide(note.FontName));
        folders.SetInteger("fldrfontcolor", note.FontColor);
        folders.SetInteger("fldrfontsize", note.FontSize);
        folders.SetBoolean("fldrfontbold", note.FontBold != 0);
        folders.SetBoolean("fldrfontitalic", note.FontItalic != 0);
        folders.SetBoolean("fldrfontunderline", note.FontUnderline != 0);
        folders.SetBoolean("fldrfontstrikeout", note.FontStrikeOut != 0);
        folders.SetBoolean("fldrUseCustomColor", false);
        folders.SetBoolean("fldrusecustomfont", false);
      }
      folders.Post();
    }
    if (!document) continue;
    // The stored password keeps the file's bytes, one character each.
    WideString password;
    if (passwords)
      for (char c : note.NotePassword) password += static_cast<char16_t>(static_cast<Byte>(c));
    if (!SaveImportedDocumentBody(id, NQStoredBody(note), password)) DatabaseError("the document's row is missing");
  }
}

}  // namespace

void TNotesAndJournalsForm::actImportQuillaryExecute() {
  if (JournalMode || dm == nullptr || dm->Dialogs == nullptr || !FoldersOpen()) return;
  if (vstNJTree->FocusedNode() == nullptr || !dm->SignInState().HasRight(NQRightImport)) return;
  TOpenDatabaseFileDialog dialog;
  dialog.Title = u"Vellumix  - Import Quillary Data";
  dialog.InitialFolder = dm->Settings.LastImportTextPath;
  dialog.Filter = u"Quillary Data files (*.qlr)|*.qlr";
  dialog.FilterIndex = 1;
  WideString file;
  if (!dm->Dialogs->AskOpenDatabaseFile(dialog, file) || file.empty()) return;
  dm->Settings.LastImportTextPath = UTF8Decode(ExtractFilePath(UTF8Encode(file)));
  if (ImportQuillaryDataFile(file)) RereadFocusedChildren();
}

void TNotesAndJournalsForm::RereadFocusedChildren() {
  TVirtualNode* node = vstNJTree->FocusedNode();
  if (node == nullptr) return;
  vstNJTree->ResetNode(node);
  vstNJTree->ReinitNode(node, false);
  vstNJTree->SetExpanded(node, true);
  vstNJTree->Invalidate();
}

bool TNotesAndJournalsForm::ImportQuillaryDataFile(const WideString& FileName) {
  if (JournalMode || dm == nullptr || !FoldersOpen()) return false;
  std::error_code error;
  if (!std::filesystem::is_regular_file(std::filesystem::path(std::string(UTF8Encode(FileName))), error))
    return false;
  Tdm& d = *dm;
  TMemoryStream file;
  if (!NQLoadFile(FileName, file)) return false;
  TPublication publication;
  TNQPrompts prompts(d, FileName);
  // The import reads to the end of the file: no trailer allowance, and a
  // body cut short is a damaged file like any other block.
  TPublicationReadOptions options;
  options.TrailerAllowance = false;
  options.BodyEndTest = false;
  try {
    if (!ReadPublication(&file, static_cast<Integer>(file.GetSize()), publication, prompts, options)) return false;
  } catch (const std::exception&) {
    if (d.Dialogs != nullptr)
      d.Dialogs->ShowMessage(TDataModuleMessage::Error,
                             u"The file is damaged and could not be imported:\n" + FileName);
    return false;
  }
  // The open item's edits are kept before the tree is read again.
  SaveCurrent();
  const TFolderNodeData* focused = FocusedFolder();
  const Integer target = focused != nullptr && focused->id > 0 ? focused->id : d.GetTopFolderId(200);
  if (d.Dialogs != nullptr) d.Dialogs->SetBusyCursor(true);
  // The file's notes land whole or not at all (and much quicker than row
  // by row).
  bool stored = true;
  try {
    RunInOneTransaction(d.VxOrg(), [&] { NQAddNotes(d, publication, target); });
  } catch (const std::exception&) {
    stored = false;
  }
  if (d.Dialogs != nullptr) {
    d.Dialogs->SetBusyCursor(false);
    if (!stored) d.Dialogs->ShowMessage(TDataModuleMessage::Error, u"The file could not be imported:\n" + FileName);
  }
  if (!stored) return false;
  MarkDocumentsChanged();
  return true;
}
