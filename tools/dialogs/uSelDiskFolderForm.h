// The select-folder dialog: a prompt over a folder tree of the mounted file
// systems and the home folder, with "New Folder"; SelectDiskFolder runs it.
#pragma once

#include "controls/WinMagnetForm.h"

class TLabel;
class TPanel;
class TVirtualExplorerTreeview;
class TplixButton;

class TSelDiskFolderForm : public TWinMagnetForm {
  VX_CLASS(TSelDiskFolderForm, TWinMagnetForm)

  explicit TSelDiskFolderForm(TComponent* AOwner);

  TPanel* pnlTop;
  TLabel* MessageLabel;
  TVirtualExplorerTreeview* VirtualExplorerTreeview1;
  TPanel* pnlBottom;
  TplixButton* btnNewFolder;
  TplixButton* btnOK;
  TplixButton* btnCancel;

  void btnNewFolderClick(TObject* Sender);
  void VirtualExplorerTreeview1KeyDown(TObject* Sender, Word& Key, TShiftState Shift);
  void FormShow(TObject* Sender);
};

// Runs the dialog modally with the prompt and the window caption (an empty
// caption leaves the title bar empty), the tree browsed to Folder when it is
// not empty. OK: Folder becomes the focused folder ("" when none is
// focused) and the result is true; Cancel: Folder stays, false.
bool SelectDiskFolder(const WideString& Prompt, const WideString& Caption, WideString& Folder);
