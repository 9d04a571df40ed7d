// The frame the bookmarks, vault and resources windows share: the folder
// navigator left; right the folder's records as a list or as cards over the
// details pane with its record tabs (preview card, comments, related links,
// and for bookmarks a browser). One class carries the common steps, driven
// by the section's row of RecordTraits; the three windows derive from it.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "datamodule/NavigationTree.h"
#include "datamodule/SectionWindows.h"
#include "platform/richview/RVStyle.h"
#include "sections/records/RecordLists.h"
#include "shell/BaseSubForm.h"

class TAction;
class TBrowserForm;
class TEdit;
class TGraphic;
class TLabel;
class TNoteEditForm;
class TPanel;
class TImageList;
class TPlixPngImageList;
class TPlixDBQuery;
class TPlixDBTable;
class TPlixSplitter;
class TRvHtmlImporter;
class TSpTBXDock;
class TSpTBXEditItem;
class TSpTBXItem;
class TSpTBXSubmenuItem;
class TSpTBXToolbar;
class TTBXSpinEditItem;
class TVirtualStringTree;
class TcgCellObject;
class TplixContactGrid;
class TplixRegistry;
class TplixRichView;
class TplixRichViewEdit;
class TplixTabset;

class TTBCustomItem;
// A menu item of the record windows' menus, added to Parent.
TSpTBXItem* NewRecordMenuItem(TComponent* Owner, TTBCustomItem* Parent, const WideString& Caption, Integer Tag,
                              std::function<void()> Click);

// WM_USER + 40: a URL clicked in the list is launched once the mouse
// handling has finished (the value 1064).
inline constexpr Cardinal WM_RECORDS_LAUNCH_URL = 0x0400 + 40;

class TRecordSectionForm : public TBaseSubForm, public TRecordsSectionWindow, public TSectionFolderTree {
  VX_CLASS(TRecordSectionForm, TBaseSubForm)
  TRecordSectionForm(TComponent* AOwner, TRecordKind Kind = TRecordKind::Bookmarks);
  ~TRecordSectionForm() override;

  const TRecordSectionTraits& Traits;
  TRecordKind Kind() const noexcept { return Traits.Kind; }

  // ---- panes and controls (names from the section's row) ----
  TPanel* PanelNav = nullptr;
  TSpTBXDock* TBXDock5 = nullptr;
  TSpTBXToolbar* tbNavigator = nullptr;
  TVirtualStringTree* vstTree = nullptr;
  TPlixSplitter* SplitterNav = nullptr;
  // Bookmarks: between the tree and the records area in layout 2.
  TPlixSplitter* SplitterNav2 = nullptr;
  TPanel* Panel3 = nullptr;
  TPanel* PanelDet = nullptr;
  TPanel* PanelRecordTabs = nullptr;
  TplixTabset* RecordTabs = nullptr;
  TSpTBXToolbar* tbRecordTabsToolbar = nullptr;
  TSpTBXItem* riSaveComments = nullptr;
  TSpTBXSubmenuItem* smRecordTabsItem = nullptr;
  TPanel* PanelTab1 = nullptr;
  TplixRichView* rveDet = nullptr;
  TRVStyle rvsDet;
  TRvHtmlImporter* rvhiDet = nullptr;
  TPanel* PanelTab2 = nullptr;
  TPanel* PanelTab3 = nullptr;
  TVirtualStringTree* vstLinks = nullptr;
  TPanel* PanelBrowser = nullptr;
  TPlixSplitter* SplitterDet = nullptr;
  TPanel* PanelCards = nullptr;
  TSpTBXDock* TBXDock11 = nullptr;
  TSpTBXToolbar* tbList = nullptr;
  TSpTBXSubmenuItem* TBXSubmenuItem31 = nullptr;
  TVirtualStringTree* vstList = nullptr;
  TplixContactGrid* Grid = nullptr;
  TplixTabset* JumpBar = nullptr;
  TSpTBXDock* TBXDock17 = nullptr;
  TSpTBXToolbar* tbQuickSearch = nullptr;
  TSpTBXSubmenuItem* smiQuickSearchOperator = nullptr;
  TSpTBXSubmenuItem* cbQuickSearchField = nullptr;
  TSpTBXSubmenuItem* smiCVLayout = nullptr;
  // Horizontal, vertical spacing, top, left, right, bottom margin, card size.
  std::array<TTBXSpinEditItem*, 7> CardSpinEdits{};
  // The vault's lock panel.
  TPanel* PanelAccess = nullptr;
  TPanel* plixPanel1 = nullptr;
  TLabel* plixLabel2 = nullptr;
  TEdit* edPass = nullptr;

  // ---- commands ----
  TAction* actCardView = nullptr;
  TAction* actListView = nullptr;
  TAction* actCardViewShowImage = nullptr;
  TAction* actCardViewArrangeHorizontal = nullptr;
  TAction* actCardViewArrangeVertical = nullptr;
  TAction* actShowNavigatorTree = nullptr;
  TAction* actShowRecordCard = nullptr;
  TAction* actShowFileAsFilter = nullptr;
  TAction* actTogglePanel_Nav = nullptr;
  TAction* actTogglePanel_Details = nullptr;
  TAction* actTogglePanel_Both = nullptr;
  TAction* actTogglePanel_DetailsFull = nullptr;
  TAction* actHidePasswords = nullptr;
  TAction* actSaveComments = nullptr;

  // ---- state ----
  Integer CommentsRecordId = 0;
  Integer AlphabetIndex = 0;
  bool ListToCardsRunning = false;
  bool CardsToListRunning = false;
  bool SpinEditGuard = false;
  // The flag marker of the list toolbar's "Flag" drop-down.
  Integer FlagMarkerTag = 1;
  // The record tab the details pane shows (PanelRecordTabs' Tag).
  Integer SelectedRecordTab() const;
  Integer RecordTabsPosition = 0;
  // Bookmarks: 0 normal, 1 just browsing, 2 web research.
  Integer CurrentLayout = 0;
  Integer SettingsLayout = 0;
  // Vault.
  bool Locked = false;
  AnsiString GuardianImageFile;
  // The preview templates (full paths); the vault picks its own per entry.
  std::vector<AnsiString> TemplatePaths;
  // The quick-search box and menus as the settings keep them.
  std::vector<WideString> QuickSearchHistory;
  WideString QuickSearchTerm;
  Integer SearchOperatorTag = 1;
  Integer SearchFieldTag = 1;
  WideString SearchOperatorCaption = u"Contains";
  WideString SearchFieldCaption;
  // The clock of the due texts; tests set their own.
  std::function<TDateTime()> Clock;
  // The last folder node the list was loaded for.
  TFolderNodeData CurrentNode;
  bool HasCurrentNode = false;
  // The rows the last load read (failures stop the loading there).
  Integer LoadedCount = 0;

  // ---- the frame ----
  void SetUpNavigatorRoot();
  void SetUpAlphabetBar();
  TNoteEditForm* CommentsEditor() const noexcept { return FCommentsEditor; }
  TplixRichViewEdit* GetCommentsEditor() const;
  // The comments editor's document as stored text; empty without one.
  WideString GetCommentsXML() const;
  TBrowserForm* BrowserPane() const noexcept { return FBrowser; }
  bool HasBrowserPane() const noexcept { return Traits.Kind == TRecordKind::Bookmarks; }
  // Vault: the lock panel or the unlocked view.
  void ShowAccessState();
  void ShowUnlockedView();

  // ---- settings ----
  void LoadWindowSettings();
  void SaveWindowSettings();
  // The keys one layout set of the bookmarks window keeps (the others' own
  // section holds them too): lists, splitters, card grid.
  void SaveLayoutKeys(TplixRegistry& S);
  // The bookmarks window away from its normal layout saves that layout's set.
  virtual void SaveCurrentLayoutSet() {}
  // The toolbars' places under "<section>\\Toolbar_" + the toolbar's name.
  AnsiString ToolbarPlacesPrefix() const;
  std::vector<TSpTBXToolbar*> PlacedToolbars() const;

  // ---- lists and cards ----
  void LoadFolderList(const TFolderNodeData& Node) override;
  // One row and its card from the query's current row.
  TRecordListRow* AddRecordNode(TPlixDBQuery& Query);
  // The same from the current row of the section's table.
  TRecordListRow* AddRecordNodeFromTable();
  TRecordListRow* Row(TVirtualNode* Node) const;
  WideString CellText(TVirtualNode* Node, Integer Column);
  void HeaderClick(Integer Column);
  void SortList();
  void ListChange(TVirtualNode* Node);
  void ListDblClick();
  void GridDblClick();
  void GridLaunchHyperLink(const WideString& URL);
  void JumpBarChange(Integer NewTab);
  // A card-layout spin edit's value: 0 h-spacing, 1 v-spacing, 2 top, 3 left,
  // 4 right, 5 bottom margin, 6 card size.
  void CardSpinEditChange(Integer Which, double Value);
  void SetViewMode(Integer Mode);
  bool CardViewShowImage() const;
  bool HidePasswords() const;
  // A list click on a URL, as the list's mouse-up handles it.
  void ListMouseUp(TMouseButton Button, Integer X, Integer Y, Cardinal Tick);
  // The URL of a record, opened unless it is a program command.
  void LaunchRecordURL(const WideString& URL);
  // The rating bar and the row colour of a list cell.
  void PaintListCell(TCanvas* Canvas, TVirtualNode* Node, Integer Column, const TRect& Cell);
  TColor RowTextColour(const TRecordListRow& Row, Integer Column, TColor Base) const;

  // ---- details pane ----
  void ShowRecordDetails(Integer Id) override;
  void ShowPreviewCard(const AnsiString& TemplatePath, Integer Id);
  WideString GetPreviewFieldText(const WideString& ColumnName);
  void ImageRequired(const WideString& Source, Integer Width, Integer Height, std::unique_ptr<TGraphic>& Graphic);
  // Writes the comments editor back when it holds changes.
  void SaveComments();

  // ---- record tabs, toggles, mirroring ----
  void RecordTabsChange(Integer NewTab);
  // "Show or Hide Record Tabs", rebuilt at each opening.
  void SpTBXSubmenuItem7Popup();
  void ShowOrHideTabRecordTab(Integer Index);
  void SpTBXItem53Click(Integer Tag);
  TSpTBXSubmenuItem* SpTBXSubmenuItem7 = nullptr;
  void TogglePanelNav();
  void TogglePanelDetails();
  void TogglePanelBoth();
  void TogglePanelDetailsFull();
  void MirrorListSelectionToCards();
  void MirrorCardSelectionToList();

  // ---- folder and record commands, flags, ratings (RecordCommands.cpp) ----
  TAction* actNavAddFolder = nullptr;
  TAction* actNavAddSubFolder = nullptr;
  TAction* actNavRename = nullptr;
  TAction* actNavProperties = nullptr;
  TAction* actNavMoveUp = nullptr;
  TAction* actNavMoveDown = nullptr;
  TAction* actNavDelete = nullptr;
  // Vault and resources: stays disabled, nothing stands behind it.
  TAction* actNavRefresh = nullptr;
  // actAddBookmark / actAddPassword / actAddResource, and so on.
  TAction* actAddRecord = nullptr;
  TAction* actEditRecord = nullptr;
  TAction* actDeleteRecord = nullptr;
  TAction* actMoveRecords = nullptr;
  TAction* actCreateLinkTo = nullptr;
  TAction* actChangeColor = nullptr;
  TAction* actLaunchURL = nullptr;
  TAction* actFlagSelectedItem = nullptr;
  TAction* actRating = nullptr;
  TAction* actUseRatingColors = nullptr;
  TAction* actPasswordRating = nullptr;
  TSpTBXSubmenuItem* smRecords = nullptr;
  TSpTBXSubmenuItem* sbmFlagSelectedNavItem = nullptr;
  TSpTBXSubmenuItem* SpTBXSubmenuItem11 = nullptr;

  bool FoldersOpen() const;
  // The focused navigator node's folder record; nullptr without one.
  TFolderNodeData* FocusedFolder() const;
  // The data module's current record of the section.
  Integer& CurrentRecordId() const;
  void actNavAddFolderExecute(bool Sub);
  void actNavRenameExecute();
  void actNavMoveExecute(bool Up);
  void actNavDeleteExecute();
  void AddRecordExecute();
  void EditRecordExecute();
  void DeleteRecordsExecute();
  void MoveRecordsExecute();
  void CreateLinkToExecute();
  void ChangeColorExecute();
  void LaunchURLExecute();
  void DropFileTarget1Drop(const std::vector<WideString>& FileNames);
  // A flag menu: "Flag Markers", "Clear Flag Marker", the markers of the
  // query in their order, "Cancel"; each marker item calls Click with its id.
  void FillFlagMenu(TTBCustomItem* Menu, const WideString& Sql, bool HomePageSuffix, bool MarkDefault,
                    const std::function<void(Integer)>& Click);
  void TBXSubmenuItem31Popup();
  void FlagMarkerClick(Integer FlagId);
  void TBXSubmenuItem31Click();
  void sbmFlagSelectedNavItemPopup();
  void FlagSelNavItemClick(Integer FlagId);
  void SpTBXSubmenuItem11Popup();
  // The rating entries (0% to 100%, a separator, "Cancel") in Menu.
  void FillRatingMenu(TTBCustomItem* Menu);
  void RatingClick(Integer Rating);

  // ---- CSV import, list export and printing (RecordImportExport.cpp) ----
  // File menu: "Import" (bookmarks and resources; the vault's is its own),
  // "Export", "Print Preview" and "Print" (bookmarks and resources).
  TSpTBXSubmenuItem* smRecordsImport = nullptr;
  TSpTBXSubmenuItem* SpTBXSubmenuItem9 = nullptr;
  TSpTBXSubmenuItem* smRecordsPrintPreview = nullptr;
  TSpTBXSubmenuItem* smRecordsPrint = nullptr;
  TSpTBXItem* SpTBXItem27 = nullptr;
  TSpTBXItem* SpTBXItem51 = nullptr;
  TSpTBXItem* SpTBXItem69 = nullptr;
  TSpTBXItem* SpTBXItem73 = nullptr;
  // Resources: details and comments; bookmarks: the same entries, inert.
  TSpTBXItem* SpTBXItem70 = nullptr;
  TSpTBXItem* SpTBXItem74 = nullptr;
  TSpTBXItem* SpTBXItem71 = nullptr;
  TSpTBXItem* SpTBXItem75 = nullptr;
  // Bookmarks: "Bookmark Details" and "Bookmark Comments" of the Export
  // submenu, disabled as it opens.
  TSpTBXItem* smiExportRecordDetails = nullptr;
  TSpTBXItem* smiExportRecordComments = nullptr;
  void BuildImportExportMenus();
  // The CSV import into the section's current folder through the mapping
  // window; nothing while the vault is locked.
  void ImportRecordsFromCSV();
  void SpTBXItem51Click();
  // 0 preview, 1 print.
  void PrintRecordList(Integer Mode);
  // Resources: record tab 0 details, 1 comments, printed or previewed.
  void PrintRecordTab(Integer Tab, Integer Mode);
  void SpTBXSubmenuItem9Popup();
  // After an import: the navigator rebuilt, its expanded folders restored and
  // the section's current folder selected (else the first node).
  void ReloadNavigatorAfterImport();

  // ---- quick search (RecordQuickSearch.cpp) ----
  TSpTBXEditItem* edQuickSearchTerm = nullptr;
  TSpTBXSubmenuItem* smiQuickSearchHistory = nullptr;
  TSpTBXItem* tbiFindQuickSearch = nullptr;
  TSpTBXItem* tbiFindNextQuickSearch = nullptr;
  TSpTBXItem* tbiFocusQuickSearch = nullptr;
  // The text of the last regular-expression error.
  WideString RegExprError;
  Integer RegExprMatchPos(const WideString& Expression, const WideString& Text);
  void cbQuickSearchFieldPopup();
  void GridSearchFieldClick(Integer Tag, const WideString& Caption, const WideString& Hint);
  void GridSearchOperatorTypeClick(Integer Tag, const WideString& Caption);
  // Tag 0 Find First, 1 Find Next.
  void tbiFindQuickSearchClick(Integer Tag);
  // Enter, F3 and Down; a key handled here becomes 0.
  void edQuickSearchTermKeyUp(Word& Key);
  void smiQuickSearchHistoryPopup();
  void MRUQuickSearchClick(const WideString& Entry);
  void tbiQSPasteAndSearchClick();
  void tbiQSClearSearchHistoryClick();
  void tbiFocusQuickSearchClick();
  void SetQuickSearchTerm(const WideString& Text);

  // ---- TSectionWindow and the data module's interfaces ----
  void ApplyTheme() override;
  void Lock() override;
  void RepaintSectionHeader() override { TBaseSubForm::RepaintSectionHeader(); }
  TBaseVirtualTree* ItemList() override;
  bool IsItemSource(const TObject* Source) override;
  void RemoveItems(const std::vector<Integer>& Ids) override;
  TBaseVirtualTree* FolderTree() override;

protected:
  void DoShow() override;
  void DoClose(TCloseAction& Action) override;
  void WndProc(TMessage& Message) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void CreateBrowserPane();
  void FreeBrowserPane();
  void LoadColumns(TplixRegistry& S, TVirtualStringTree* Tree, const AnsiString& Prefix);
  void SaveColumns(TplixRegistry& S, TVirtualStringTree* Tree, const AnsiString& Prefix);
  bool FShowImage = true;
  void RefreshDetailsPane();
  void ReloadCurrentFolder();

private:
  void BuildActions();
  void BuildCommands();
  void BuildQuickSearchBar();
  // Runs Work on each selected row with an id above 0 whose record is found
  // in the section's table, inside one transaction (Whole) or one per row;
  // an error rolls back and is not reported further.
  void ForEachSelectedRecord(bool Whole, const std::function<void(TPlixDBTable&, TRecordListRow&)>& Work);
  bool QuickSearchRowMatches(TVirtualNode* Node, const std::vector<Integer>& Columns, const WideString& Term,
                             const class TQuickSearchMatcher& Matcher);
  void BuildNavigator();
  void BuildRecordsArea();
  void BuildDetailsPane();
  void BuildMenus();
  void BuildVaultAccess();
  void CreateCommentsEditor();
  void AssignListHandlers();
  void FirstShowSteps();
  void ReadRow(const struct TRowSource& Source, TRecordListRow& Row) const;
  TRecordListRow* AppendRow(TRecordListRow Row, bool FromTable);
  void FillCard(TRecordListRow& Row, bool FromTable);
  void EnsureLookups(TRecordListRow& Row);
  void ClearRows();
  TPlixDBTable* SectionTable() const;
  TDateTime Today() const;
  void ApplyRecordTabsGeometry();
  void FocusFirstOf();

  TNoteEditForm* FCommentsEditor = nullptr;
  // The columns of the query being loaded.
  std::unique_ptr<struct TRowSource> FLoadSource;
  TBrowserForm* FBrowser = nullptr;
  bool FShown = false;
  bool FLaunchPending = false;
  Cardinal FLastUrlClick = 0;
  bool FHasUrlClick = false;
  WideString FPendingURL;
  Integer FDetailsFullHeight = 0;
  // The rating menu's colour swatches.
  TImageList* FRatingImages = nullptr;
};
