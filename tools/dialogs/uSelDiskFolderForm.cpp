/*
 * Lets the user pick a folder from a tree in a modal dialog. SelectDiskFolder sets the texts and
 * the starting folder, shows the form and reads the tree's selected path before the form is
 * destroyed. The dialog ends through a modal result, set by the OK and Cancel buttons or by the
 * tree's key handler.
 */
#include "tools/dialogs/uSelDiskFolderForm.h"

#include "controls/FormPlace.h"
#include "controls/PlixControls.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/shellviews/VirtualExplorerTreeview.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/StdCtrls.h"

TSelDiskFolderForm::TSelDiskFolderForm(TComponent* AOwner) : TWinMagnetForm(AOwner) {
  SetCaption(u"Select Folder");
  SetPosition(poScreenCenter);
  SetBorderStyle(bsDialog);
  SetClientWidth(370);
  SetClientHeight(421);
  Font()->SetName(u"Verdana");

  pnlTop = Place<TPanel>(this, this, 0, 0, 370, 57);
  pnlTop->SetAlign(alTop);
  pnlTop->SetCaption(u"");
  pnlTop->SetBevelOuter(bvNone);
  MessageLabel = Place<TLabel>(pnlTop, this, 12, 4, 346, 49);
  MessageLabel->SetWordWrap(true);
  MessageLabel->SetLayout(tlCenter);
  MessageLabel->SetCaption(u"Select a folder from the list below. Click on [New Folder] to create a folder.");

  pnlBottom = Place<TPanel>(this, this, 0, 383, 370, 38);
  pnlBottom->SetAlign(alBottom);
  pnlBottom->SetCaption(u"");
  pnlBottom->SetBevelOuter(bvNone);
  btnNewFolder = Place<TplixButton>(pnlBottom, this, 8, 7, 96, 25);
  btnNewFolder->SetCaption(u"&New Folder");
  btnOK = Place<TplixButton>(pnlBottom, this, 196, 7, 80, 25);
  btnOK->SetCaption(u"&OK");
  btnOK->SetDefault(true);
  // A button with a modal result ends ShowModal by itself, so OK and Cancel need no click
  // handlers.
  btnOK->SetModalResult(mrOk);
  btnCancel = Place<TplixButton>(pnlBottom, this, 282, 7, 80, 25);
  btnCancel->SetCaption(u"&Cancel");
  btnCancel->SetCancel(true);
  btnCancel->SetModalResult(mrCancel);

  VirtualExplorerTreeview1 = Place<TVirtualExplorerTreeview>(this, this, 0, 57, 370, 326);
  // Takes what the two aligned panels leave: 421 - 57 - 38 = 326 pixels of height.
  VirtualExplorerTreeview1->SetAlign(alClient);

  btnNewFolder->OnClick = [this](TObject* Sender) { btnNewFolderClick(Sender); };
  VirtualExplorerTreeview1->OnKeyDown = [this](TObject* Sender, Word& Key, TShiftState Shift) {
    VirtualExplorerTreeview1KeyDown(Sender, Key, Shift);
  };
  OnShow = [this](TObject* Sender) { FormShow(Sender); };
  Loaded();
  // Creation reads the tree afresh from its roots.
  VirtualExplorerTreeview1->SetRootFolder(rfDrives);
}

// Colours are applied each time the form is shown, so they follow the theme value of that moment.
void TSelDiskFolderForm::FormShow(TObject*) {
  pnlTop->SetColor(ThemeWindow);
  VirtualExplorerTreeview1->SetColor(ThemeWindow);
}

void TSelDiskFolderForm::btnNewFolderClick(TObject*) {
  // Without a place that can take a new folder the click does nothing.
  if (VirtualExplorerTreeview1->CanCreateFolder()) VirtualExplorerTreeview1->NewFolder();
}

// While a folder name is being edited both keys are left to the editor, so Enter ends the renaming
// and not the dialog.
void TSelDiskFolderForm::VirtualExplorerTreeview1KeyDown(TObject*, Word& Key, TShiftState) {
  // Enter and Escape close the dialog even while no folder is focused; the
  // tree does not see them.
  if (VirtualExplorerTreeview1->IsEditing()) return;
  if (Key == VK_RETURN) {
    // A zero key marks the press as handled, so it has no second effect.
    Key = 0;
    SetModalResult(mrOk);
  } else if (Key == VK_ESCAPE) {
    Key = 0;
    SetModalResult(mrCancel);
  }
}

bool SelectDiskFolder(const WideString& Prompt, const WideString& Caption, WideString& Folder) {
  // A local object, so the form is gone on return; Folder is written only after mrOk. Paths are
  // UTF-8 in the tree and wide text outside it, hence the conversions both ways.
  TSelDiskFolderForm dialog(Application);
  dialog.SetShowHint(Application->ShowHint());
  dialog.MessageLabel->SetCaption(Prompt);
  dialog.SetCaption(Caption);
  if (!Folder.empty()) dialog.VirtualExplorerTreeview1->BrowseTo(UTF8Encode(Folder));
  if (dialog.ShowModal() != mrOk) return false;
  Folder = UTF8Decode(dialog.VirtualExplorerTreeview1->SelectedPath());
  return true;
}
