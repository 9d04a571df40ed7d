// The scratchpad: the user's library of reusable phrases, filed in phrase
// folders, in the data module's side database ("Scratchpad.ds4") that every
// main database shares. As a tool window the user edits the library; as a
// picker (ShowScratchpadPicker) the user picks one phrase to insert.
#pragma once

#include <functional>

#include "controls/WinMagnetForm.h"
#include "controls/vtree/VirtualTrees.h"

class TButton;
class TComboBox;
class TEdit;
class TLabel;
class TPanel;
class TPlixSplitter;
class TRichView;
class TRVStyle;
class TSpTBXItem;
class TSpTBXPopupMenu;
class TSpTBXToolbar;

class TScratchpadForm : public TWinMagnetForm {
  VX_CLASS(TScratchpadForm, TWinMagnetForm)
  explicit TScratchpadForm(TComponent* AOwner);
  ~TScratchpadForm() override;

  static constexpr Integer RootFolderType = 900;
  static constexpr Integer PhraseFolderType = 901;

  // The phrase dialog (text and reference name, edited in place); true on
  // OK. The program sets it; without it phrases cannot be added or edited.
  static inline std::function<bool(WideString& Text, WideString& Author)> PhraseDialog;

  // ---- the tree ----
  void BuildTree();
  // The shown state: the tree built, the remembered folder selected.
  void PrepareShow();
  void AddFolder(bool Inside);
  void RenameFolder();
  void FolderNewText(TVirtualNode* Node, const WideString& NewText);
  void MoveFolder(bool Up);
  void DeleteFolder();
  void SetAsHomeQuotes();
  void SetAsFromMails();
  // Dragging in the tree: phrase folders only, onto a folder node other than
  // the focused one; a folder never into its own subtree.
  bool CanDropOn(TObject* Source, TVirtualNode* Target) const;
  // A folder moved under Target after the move question.
  void DropFolder(TVirtualNode* FolderNode, TVirtualNode* Target);
  // The selected phrases moved into Target's folder, which is then shown.
  void DropPhrases(TVirtualNode* Target);
  // Text another program dropped on the list: a new phrase of the focused
  // folder, without author.
  void DropText(const WideString& Text);

  // ---- the phrases ----
  void LoadPhrases();
  void ShowPhrase();
  void SortPhrases();
  void AddNewPhrase();
  void EditSelectedPhrase();
  void DeleteSelectedPhrase();
  void CopyPhraseToClipboard();
  void PasteAsNewPhrase();
  void MovePhrase(bool Up);
  // Position 1..n in list order, in the nodes and their rows.
  void RenumberPhrases();
  void SelectPhraseById(Integer Id);
  // A new phrase of the current folder; its id, -1 when none was made.
  Integer AppendPhrase(const WideString& Text, const WideString& Author);
  // The focused phrase's text; empty with none.
  WideString GetSelectedPhrase();
  // Searches the box's text from the first phrase (First) or after the
  // focused one, going on through the following folders in tree order.
  void FindPhrase(bool First);
  void FocusSearch();

  // ---- state ----
  Integer CurrentFolderId = -1;
  Integer CurrentFolderType = -1;
  WideString CurrentFolderName;
  Integer LastFolderId = 0;
  WideString LastFolderPath = u"|0|";
  void SetPickerMode(bool Value);
  bool PickerMode() const noexcept { return FPickerMode; }
  void UpdateCommands();

  // ---- the controls ----
  TPanel* Panel2 = nullptr;
  // Between the folders and the phrases, and above the preview; each can
  // shrink its pane, which the settings keep.
  TPlixSplitter* ExSplitter1 = nullptr;
  TPlixSplitter* ExSplitter2 = nullptr;
  TSpTBXToolbar* tbFolders = nullptr;
  TVirtualStringTree* vst = nullptr;
  TSpTBXToolbar* tbPhrases = nullptr;
  TVirtualStringTree* vstPHRASEsList = nullptr;
  TPanel* Panel5 = nullptr;
  TRichView* rve = nullptr;
  TPanel* tbQuickSearch = nullptr;
  TComboBox* cbField = nullptr;
  TComboBox* cbOperator = nullptr;
  TEdit* edSearch = nullptr;
  TButton* btnFindFirst = nullptr;
  TButton* btnFindNext = nullptr;
  TPanel* PanelButtons = nullptr;
  TButton* btnHelp = nullptr;
  TButton* btnOK = nullptr;
  TButton* btnCancel = nullptr;
  TSpTBXPopupMenu* pmPhrases = nullptr;
  TSpTBXPopupMenu* pmFolders = nullptr;
  TSpTBXPopupMenu* pmPreview = nullptr;
  TSpTBXItem* SelectAllTextItem = nullptr;
  TSpTBXItem* CopySelectedTextItem = nullptr;
  TSpTBXItem* AddNewPhraseItem = nullptr;
  TSpTBXItem* EditSelectedPhraseItem = nullptr;
  TSpTBXItem* DeleteSelectedPhraseItem = nullptr;
  TSpTBXItem* CopyPhraseItem = nullptr;
  TSpTBXItem* PastePhraseItem = nullptr;
  TSpTBXItem* MovePhraseUpItem = nullptr;
  TSpTBXItem* MovePhraseDownItem = nullptr;
  TSpTBXItem* AddFolderItem = nullptr;
  TSpTBXItem* AddSubFolderItem = nullptr;
  TSpTBXItem* RenameFolderItem = nullptr;
  TSpTBXItem* DeleteFolderItem = nullptr;
  TSpTBXItem* actSetAsHomeQuotes = nullptr;
  TSpTBXItem* actSetAsFromMails = nullptr;

private:
  void BuildMenus();
  void ReadSettings();
  void WriteSettings();
  void FocusChanged(TVirtualNode* Node);
  void LoadChildren(TVirtualNode* Node);
  TVirtualNode* FocusedFolder() const;
  bool LocatePhrase(Integer Id);
  void FocusPhrase(TVirtualNode* Node);

  std::unique_ptr<TRVStyle> FStyle;
  bool FPickerMode = false;
};

// The picker as the data module's ShowScratchpad runs it: a window of its
// own, modal; the focused phrase's text on OK, empty when cancelled.
WideString ShowScratchpadPicker();
