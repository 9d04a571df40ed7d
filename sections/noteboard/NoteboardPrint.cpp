// The noteboard window's printing and export: the board as one picture or
// the selected blocks' bodies through the print preview, the board as a
// picture or web page file, and the focused block's body as a note file.
#include <exception>
#include <memory>

#include "controls/PlixRVE.h"
#include "datamodule/AppSettings.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/PrintPreviewHost.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_shell.h"
#include "datamodule/utils/vx_utils.h"
#include "platform/gr32/Bitmap32.h"
#include "platform/richview/RVDocument.h"
#include "platform/richview/RVFStream.h"
#include "platform/richview/RVStyle.h"
#include "platform/richview/RichView.h"
#include "platform/rtl/FilePaths.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Unicode.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Graphics.h"
#include "sections/noteboard/NoteboardItems.h"
#include "sections/noteboard/NoteboardStore.h"
#include "sections/noteboard/canvas/SuperNoteboardObj.h"
#include "sections/noteboard/uNoteboardForm.h"

namespace {

// The board is printed as one picture only below this size each way.
constexpr Integer NoteboardPrintLimit = 4000;

// The preview flag is cleared however printing ends (the preview's protocol
// restores the cursor itself).
class TNoteboardPrinting {
public:
  // Needs dm to be set: the print methods test it before they make this object. As a local object
  // it covers the whole RunPrint call, also when that throws.
  TNoteboardPrinting() { dm->Printing = true; }
  ~TNoteboardPrinting() { dm->Printing = false; }
  TNoteboardPrinting(const TNoteboardPrinting&) = delete;
  TNoteboardPrinting& operator=(const TNoteboardPrinting&) = delete;
};

// The printer test of every print command.
bool NoteboardPrinterReady() {
  // dm->PrinterInstalled, when set, takes the place of the system test. Callers must have checked
  // dm first, since it is used here without a test.
  if (dm->PrinterInstalled ? dm->PrinterInstalled() : IsPrinterInstalled()) return true;
  if (dm->Dialogs != nullptr)
    dm->Dialogs->ShowMessage(TDataModuleMessage::Error,
                             u"A default printer must be defined first. Please consult the Windows help on setting "
                             u"up a default printer.");
  return false;
}

}  // namespace

void TNoteboardForm::BuildPrintCommands(TTBCustomItem* FileMenu) {
  // Both helpers read dm anew each time an action is updated; without dm they give -1, which fails
  // the tests below and disables the actions.
  auto folderType = [] { return dm != nullptr ? dm->ChosenFolders[SectionNoteboard].FolderType : -1; };
  auto noteboardId = [] { return dm != nullptr ? dm->DatabaseState.CurrentNoteboardId : -1; };
  actPrintPreviewNoteboard = NewAction(
      "actPrintPreviewNoteboard", u"Print Preview Noteboard", [this] { PrintNoteboardPicture(0); },
      [folderType, noteboardId](TAction& A) { A.SetEnabled(folderType() == 402 && noteboardId() >= 0); });
  actPrintPreviewSelectedBlock = NewAction(
      "actPrintPreviewSelectedBlock", u"Print Preview Selected Note Block",
      [this] {
        if (dm != nullptr && NoteboardPrinterReady()) PrintBlocks(0);
      },
      [this, folderType](TAction& A) { A.SetEnabled(folderType() == 402 && mm != nullptr && mm->SelectedCount() > 0); });

  TSpTBXSubmenuItem* exports = NoteboardSubmenu(this, FileMenu, "smNoteboardExport", u"Export");
  NoteboardClickItem(this, exports, u"Export Noteboard Canvas...", 0, [this] { SpTBXItem79Click(); });
  NoteboardClickItem(this, exports, u"Export Current Note Block...", 0, [this] { SpTBXItem80Click(); });
  NoteboardSeparator(this, exports);
  NoteboardClickItem(this, exports, u"Cancel", 0, {});
  TSpTBXSubmenuItem* preview = NoteboardSubmenu(this, FileMenu, "smNoteboardPrintPreview", u"Print Preview");
  NoteboardMenuItem(this, preview, actPrintPreviewNoteboard);
  NoteboardMenuItem(this, preview, actPrintPreviewSelectedBlock);
  NoteboardSeparator(this, preview);
  NoteboardClickItem(this, preview, u"Cancel", 0, {});
  TSpTBXSubmenuItem* print = NoteboardSubmenu(this, FileMenu, "smNoteboardPrint", u"Print");
  // The print items have no action that could disable them, so the tests at the start of
  // PrintNoteboardPicture and PrintBlocks decide whether a click does something. They pass 1 as
  // the mode where the previews pass 0.
  NoteboardClickItem(this, print, u"Print Noteboard...", 0, [this] { PrintNoteboardPicture(1); });
  NoteboardClickItem(this, print, u"Print Selected Note Blocks...", 0, [this] { PrintBlocks(1); });
  NoteboardSeparator(this, print);
  NoteboardClickItem(this, print, u"Cancel", 0, {});
  // One dialog serves both exports. What one of them sets stays until it is set again, so each
  // gives its own title, extension and filter before Execute.
  sd = new TSaveDialog(this);
  sd->SetName("sd");
}

void TNoteboardForm::PrintNoteboardPicture(Integer Mode) {
  if (dm == nullptr || !NoteboardPrinterReady()) return;
  // The extent is renewed and the board scrolled to its origin before it is measured and painted;
  // the old scroll position is not put back by this method.
  mm->UpdateExtent();
  mm->SetHorzPosition(0);
  mm->SetVertPosition(0);
  const Integer w = mm->ExtentWidth(), h = mm->ExtentHeight();
  if (w == 0 || h == 0) return;
  // A side of 3999 passes and one of 4000 does not. At 4 bytes a pixel the largest picture takes
  // about 64 MB.
  if (w >= NoteboardPrintLimit || h >= NoteboardPrintLimit) {
    // Nothing can be printed: the user hears why.
    if (dm->Dialogs != nullptr)
      dm->Dialogs->ShowMessage(TDataModuleMessage::Information, u"The noteboard is too large to print as one picture.");
    return;
  }
  TBitmap32 board;
  board.SetSize(w, h);
  mm->PaintBoard(board, false, true);
  auto picture = std::make_unique<TBitmap>();
  board.AssignTo(picture.get());
  TNoteboardPrinting printing;
  // The callback refers to the local picture, so it has to run before this method returns, and
  // only once: the move leaves picture empty.
  dm->RunPrint(Mode, [&picture](TPrintPreviewHost& Preview) { Preview.AddPicture(std::move(picture)); });
}

void TNoteboardForm::PrintBlocks(Integer Mode) {
  if (dm == nullptr || !NoteboardPrinterReady() || mm->SelectedCount() == 0) return;
  TNoteboardPrinting printing;
  dm->RunPrint(Mode, [this](TPrintPreviewHost& Preview) {
    // The selected bodies one after the other, each from a new page, in the
    // board's order, gathered in a document of their own.
    TRVStyle sheet;
    // The style sheet is declared before the document that points to it, so it is destroyed after
    // it.
    TRichView gathered(nullptr);
    gathered.SetStyle(&sheet);
    for (const auto& block : mm->Blocks()) {
      if (!block->Selected) continue;
      TPlixRVE* editor = TNoteboardStore::BodyEditorOf(*block);
      if (editor == nullptr) continue;
      TRVDocument& document = gathered.Document();
      const Integer before = document.RVData.ItemCount();
      try {
        TMemoryStream body;
        editor->SaveRVFToStream(body, false);
        // Writing leaves the stream at its end; without going back to 0 the insert would find
        // nothing to read.
        body.SetPosition(0);
        InsertRVFFromStream(document, body, before);
      } catch (const std::exception&) {
        // A body that cannot be copied is left out; the others print.
        continue;
      }
      // The first body gets no break, nor does one that added no items. With 5 items gathered and
      // 3 added, before is 5, the count is 8, and item 5 starts the new page.
      if (before > 0 && document.RVData.ItemCount() > before) document.RVData.GetItem(before).PageBreakBefore = true;
    }
    // The gathered document lives only inside this callback, so Preview must not use the pointer
    // it is given beyond that.
    gathered.Format();
    Preview.AddRichView(&gathered, false);
  });
}

void TNoteboardForm::SpTBXItem79Click() {
  if (dm == nullptr) return;
  sd->SetInitialDir(dm->Settings.LastExportPicturePath);
  sd->SetTitle(u"Vellumix  - Export Noteboard to a file");
  sd->SetOptions(TOpenOptions{ofOverwritePrompt, ofHideReadOnly, ofPathMustExist, ofEnableSizing});
  sd->SetDefaultExt(u"jpg");
  sd->SetFilter(
      u"Jpeg |*.jpg|BMP Full Color |*.bmp|BMP 8bit Color |*.bmp|BMP 4bit Color |*.bmp|PNG Full Color with Alpha "
      u"(*.png)|*.png|PNG Full Color |*.png|PNG 8bit Color |*.png|HTML (*.html)|*.htm;*.html");
  sd->SetFilterIndex(dm->Settings.LastExportFilterIndex);
  // Cancelling leaves the stored folder and filter as they were.
  if (!sd->Execute()) return;
  const AnsiString file = UTF8Encode(sd->FileName());
  const WideString folder = UTF8Decode(ExtractFilePath(file));
  sd->SetInitialDir(folder);
  dm->Settings.LastExportPicturePath = folder;
  dm->Settings.LastExportFilterIndex = sd->FilterIndex();
  // The dialog counts its filters from 1 and ExportImage from 0: the first PNG entry is filter 5
  // and goes on as 4. The order of the filter list therefore fixes the format and the meaning of
  // the stored index, and has to change together with ExportImage.
  mm->ExportImage(sd->FilterIndex() - 1, file);
}

void TNoteboardForm::SpTBXItem80Click() {
  if (!FoldersOpen() || mm->FocusedBlock == nullptr) return;
  TmmObjectBase& block = *mm->FocusedBlock;
  sd->SetTitle(u"Save as File");
  sd->SetDefaultExt(u"jtl");
  sd->SetFilter(u"jotLet Document (*.jtl)|*.jtl");
  sd->SetFileName(UTF8Decode(RemoveInvalidFileNameChars(UTF8Encode(block.TitleText))) + u".jtl");
  if (!sd->Execute()) return;
  AnsiString file = UTF8Encode(sd->FileName());
  // The extension is always the note file's.
  const std::size_t slash = file.rfind('/');
  const std::size_t dot = file.rfind('.');
  // A dot counts as the start of an extension only after the last slash: plan.txt becomes
  // plan.jtl, while my.dir/plan keeps its folder and becomes my.dir/plan.jtl.
  if (dot != AnsiString::npos && (slash == AnsiString::npos || dot > slash)) file.erase(dot);
  file += ".jtl";
  TPlixRVE* editor = TNoteboardStore::BodyEditorOf(block);
  if (editor == nullptr) return;
  TMemoryStream body;
  editor->SaveRVFToStream(body, false);
  body.SaveToFile(file);
}
