// The icon library: the user's own icons filed in folders, in a database of
// their own ("IconRepository.pi4" in the data folder) that every main
// database shares. As a tool window the user manages the collection; as a
// picker (TIconLibraryPicker, the data module's Tdm::IconLibrary) the user
// picks one icon for an item.
#pragma once

#include <memory>
#include <vector>

#include "controls/WinMagnetForm.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/SectionWindows.h"

class TButton;
class TIcon;
class TIconListView;
class TImage;
class TLabel;
class TPanel;
class TPlixDB;
class TPlixDBTable;
class TPlixPngImageList;
class TSpTBXItem;
class TSpTBXPopupMenu;
class TSpTBXToolbar;
class TTBCustomItem;
class TVirtualNode;

class TIconLibForm : public TWinMagnetForm {
  VX_CLASS(TIconLibForm, TWinMagnetForm)
  explicit TIconLibForm(TComponent* AOwner);
  ~TIconLibForm() override;

  static constexpr Integer RootFolderType = 1000;
  static constexpr Integer IconFolderType = 1001;

  // ---- the repository ----
  WideString RepositoryFileName;
  // Creates the file and its two tables when missing (the root "Icon
  // Library" holding "New Folder"), then opens both tables; whether the
  // folders table is open. Engine errors reach the caller.
  bool OpenRepository(const WideString& FileName);
  TPlixDB& Database() const { return *ICODatabase; }
  TPlixDBTable& Folders() const { return *kxIconFolders; }
  TPlixDBTable& Icons() const { return *kxIconProperties; }
  // A new IconFolders row (its order 0 unless Order is given); the new id,
  // -1 when the table is closed.
  Integer AddFolderRecord(Integer ParentId, Integer FolderType, TDateTime Date, Integer ImageIndex,
                          const WideString& Name, Integer Order = 0);

  // ---- the tree ----
  void BuildTree();
  // The shown state after the repository opened: the tree built, the last
  // folder expanded and selected (the form's OnShow runs it).
  void PrepareShow();
  // A new folder beside (AsChild false) or inside the focused folder, named
  // by the date and time, its name editing started; nullptr when none.
  TVirtualNode* AddFolder(bool AsChild);
  TVirtualNode* AddFolderNode(TVirtualNode* ParentNode, TDateTime Date, bool Edit, const WideString& Name,
                              Integer FolderType);
  void RenameFolder();
  // A new name for a folder node (the in-place editor's); an empty one
  // keeps the old.
  void FolderNewText(TVirtualNode* Node, const WideString& NewText);
  void MoveFolder(bool Up);
  // order 1..n over the node's siblings, in the nodes and their rows.
  void RenumberFolders(TVirtualNode* Node);
  void DeleteFolder();
  // Whether Source (a folder node, or the icon list for its selection) may
  // be dropped onto Target.
  bool CanDrop(TObject* Source, TVirtualNode* FolderNode, TVirtualNode* Target) const;
  // A folder dropped onto a folder, after the question; icons without one.
  void DropFolder(TVirtualNode* FolderNode, TVirtualNode* Target);
  void DropIcons(TVirtualNode* Target);

  // ---- the icons ----
  // The current folder's icons into the list; rows of other types, empty
  // bodies and bodies that do not load as icons are left out.
  void LoadIcons();
  void AddNewIcon();
  void EditSelectedIcon();
  void DeleteSelectedIcon();
  void SaveIconAs();
  // The edited name of the list's item Index; false when its row is gone.
  bool RenameIcon(Integer Index, const WideString& Name);
  // The first selected icon as a bitmap on the clipboard.
  void CopyIconToClipboard();
  void SetDisplayStyle(Integer Style);
  // The list's item for each image index: the IconProperties id.
  std::vector<Integer> IconIds;
  // The IconProperties id of the first selected item; -1 with none.
  Integer FirstSelectedIconId() const;
  // The chosen icon's bytes into Icon; false without a usable one.
  bool GetSelectedIcon(TIcon& Icon);

  // ---- compaction ----
  void CompactRepository();

  // ---- state ----
  Integer CurrentFolderId = -1;
  Integer CurrentFolderType = -1;
  WideString CurrentFolderName;
  Integer CurrentFolderImageIndex = -1;
  Integer LastFolderId = 0;
  WideString LastFolderPath = u"|0|";
  // The picker's explanation panel and OK/Cancel bar.
  void SetPickerMode(bool Value);
  bool PickerMode() const noexcept { return FPickerMode; }
  // Commands enabled by the focused folder and the selection.
  void UpdateCommands();

  // ---- the controls ----
  TSpTBXToolbar* MenuBar = nullptr;
  TPanel* PanelExplain = nullptr;
  TImage* ImageExplain = nullptr;
  TLabel* LabelExplain = nullptr;
  TPanel* Panel2 = nullptr;
  TSpTBXToolbar* tbFolders = nullptr;
  TSpTBXToolbar* tbFolders2 = nullptr;
  TVirtualStringTree* vst = nullptr;
  TSpTBXToolbar* tbIcons = nullptr;
  TIconListView* LV = nullptr;
  TLabel* StatusText = nullptr;
  TPanel* PanelButtons = nullptr;
  TButton* btnHelp = nullptr;
  TButton* btnOK = nullptr;
  TButton* btnCancel = nullptr;
  TSpTBXPopupMenu* pmIcons = nullptr;
  TSpTBXPopupMenu* pmFolders = nullptr;
  // The commands (the same in menus, toolbars and popups).
  TSpTBXItem* AddNewIconItem = nullptr;
  TSpTBXItem* EditSelectedIconItem = nullptr;
  TSpTBXItem* DeleteSelectedIconItem = nullptr;
  TSpTBXItem* SaveIconAsItem = nullptr;
  TSpTBXItem* CompactItem = nullptr;
  TSpTBXItem* CloseItem = nullptr;
  std::vector<TSpTBXItem*> DisplayItems;
  TSpTBXItem* AddFolderItem = nullptr;
  TSpTBXItem* AddSubFolderItem = nullptr;
  TSpTBXItem* RenameFolderItem = nullptr;
  TSpTBXItem* MoveUpItem = nullptr;
  TSpTBXItem* MoveDownItem = nullptr;
  TSpTBXItem* DeleteFolderItem = nullptr;
  TSpTBXItem* CopyIconItem = nullptr;
  TSpTBXItem* HelpItem = nullptr;

private:
  void BuildMenus();
  void ReadSettings();
  void WriteSettings();
  void FocusChanged(TVirtualNode* Node);
  void LoadChildren(TVirtualNode* Node);
  TVirtualNode* FocusedFolder() const;
  // The row of the list item's icon (located in Icons()), false when gone.
  bool LocateIcon(Integer ListIndex);
  // The file's bytes when they load as an icon; raises otherwise.
  std::vector<Byte> ReadIconFile(const WideString& FileName, TIcon& Icon);
  void ShowProgress(Double Percent);

  std::unique_ptr<TPlixDB> ICODatabase;
  std::unique_ptr<TPlixDBTable> kxIconFolders;
  std::unique_ptr<TPlixDBTable> kxIconProperties;
  TPlixPngImageList* Previews = nullptr;
  bool FPickerMode = false;
  bool FProgressShown = false;
};

// The picker as the data module runs it: a new window for each pick.
class TIconLibraryPicker : public TIconLibrary {
public:
  bool ShowIconLibrary(TIcon& Icon) override;
};
