// The folder chooser ("Choose A Folder"): one section's folder tree as the
// signed-in user may see it, where the user picks the folder a new or moved
// item goes to, creating and renaming folders on the way. The data module
// reaches it as Tdm::FolderChooser (TItemFolderChooser).
#pragma once

#include "controls/WinMagnetForm.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/SectionWindows.h"

class TButton;
class TEdit;
class TLabel;
class TPanel;

// Whether a folder of that type may be chosen (OK enabled).
bool IsChoosableFolderType(Integer FolderType);

class TChooseItemFolderForm : public TWinMagnetForm {
  VX_CLASS(TChooseItemFolderForm, TWinMagnetForm)
  explicit TChooseItemFolderForm(TComponent* AOwner);
  ~TChooseItemFolderForm() override;

  // ---- inputs ----
  // The folder type whose top folder heads the tree.
  Integer RootFolderType = 0;
  // The type of the folders "&Create New Folder" makes.
  Integer NewFolderType = 0;
  // ---- inputs and results ----
  // The folder preselected on show (-1 for none), then the chosen one.
  Integer SelectedFolderId = -1;
  Integer SelectedFolderType = -1;
  WideString SelectedFolderName;
  Integer SelectedImageIndex = -1;
  // A folder was made in the dialog (also when it was cancelled).
  bool FoldersChanged = false;

  // Builds the tree, selects the preselected folder and focuses the name
  // box when it is shown; the form's OnShow runs it.
  void PrepareShow();
  // The focused node's values become the chosen ones and the buttons
  // follow (the tree's focus change).
  void vstFocusChanged(TBaseVirtualTree* Sender, TVirtualNode* Node);
  // "&Create New Folder" and "&OK".
  void btnCreateFolderClick();
  void btnOKClick();
  // A node's new name from its in-place editor.
  void vstNewText(TVirtualNode* Node, const WideString& NewText);

  TPanel* Panel2 = nullptr;
  TLabel* lblHeader = nullptr;
  TVirtualStringTree* vst = nullptr;
  TPanel* PanelItemName = nullptr;
  TLabel* Label3 = nullptr;
  TEdit* edtItemName = nullptr;
  TButton* btnHelp = nullptr;
  TButton* btnCreateFolder = nullptr;
  TButton* btnOK = nullptr;
  TButton* btnCancel = nullptr;

private:
  void BuildTree();
  void ReadSettings();
  void WriteSettings();
};

// The chooser as the data module runs it: a new dialog for each choice.
class TItemFolderChooser : public TFolderChooser {
public:
  bool Execute(TFolderChoice& Choice) override;
};
