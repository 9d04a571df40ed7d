// The contacts section window: the contacts folders in a navigator tree,
// the contacts of the chosen folder as a list or as cards with the alphabet
// tabs, and below them the record card of the focused contact (preview,
// comments, related links). It is made at the first visit of the section,
// docked into its browser tab and freed when it closes.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "datamodule/NavigationTree.h"
#include "datamodule/SectionWindows.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "sections/contacts/ContactCommands.h"
#include "sections/contacts/ContactListRows.h"
#include "shell/BaseSubForm.h"

class TAction;
class TGraphic;
class TNoteEditForm;
class TRvHtmlImporter;
class TSpTBXEditItem;
class TPanel;
class TPlixSplitter;
class TSpTBXDock;
class TSpTBXItem;
class TSpTBXPopupMenu;
class TTBCustomItem;
class TSpTBXSubmenuItem;
class TSpTBXToolbar;
class TplixContactGrid;
class TplixRegistry;
class TplixRichView;
class TplixTabset;
class TVirtualStringTree;
class TcgCellObject;
struct TcgCellData;

class TContactsForm : public TBaseSubForm, public TRecordsSectionWindow, public TSectionFolderTree {
  VX_CLASS(TContactsForm, TBaseSubForm)
  explicit TContactsForm(TComponent* AOwner);
  ~TContactsForm() override;

  // ---- the window's parts ----
  TPanel* PanelContactsNav = nullptr;
  TPlixSplitter* SplitterContacts = nullptr;
  TSpTBXDock* TBXDock5 = nullptr;
  TSpTBXToolbar* tbNavigator = nullptr;
  TVirtualStringTree* vstContactsTree = nullptr;
  TPanel* Panel3 = nullptr;
  TSpTBXDock* TBXDock11 = nullptr;
  TSpTBXToolbar* tbContactsList = nullptr;
  TSpTBXSubmenuItem* TBXSubmenuItem31 = nullptr;
  TPanel* PanelContactCards = nullptr;
  TVirtualStringTree* vstContactsList = nullptr;
  TplixContactGrid* CardGrid = nullptr;
  TplixTabset* ContactJumpBar = nullptr;
  TSpTBXDock* TBXDock17 = nullptr;
  TSpTBXToolbar* tbQuickSearch = nullptr;
  TPlixSplitter* SplitterContactsDet = nullptr;
  TPanel* PanelContactsDet = nullptr;
  TPanel* PanelRecordTabs = nullptr;
  TplixTabset* RecordTabs = nullptr;
  TSpTBXToolbar* tbRecordTabsToolbar = nullptr;
  TPanel* PanelTab1 = nullptr;
  TplixRichView* rveContact = nullptr;
  TRvHtmlImporter* rvhiContact = nullptr;
  TPanel* PanelTab2 = nullptr;
  TPanel* PanelTab3 = nullptr;
  TVirtualStringTree* vstContactLinks = nullptr;
  // The comments; nullptr once its owner freed it.
  TNoteEditForm* NotesPane = nullptr;
  // "Card View Details Shown" and "Card View Spacing and Layout".
  TSpTBXItem* itemBusinessAddress = nullptr;
  TSpTBXItem* itemHomeAddress = nullptr;
  TSpTBXItem* itemOtherAddress = nullptr;
  TSpTBXSubmenuItem* smRecordTabs = nullptr;

  // ---- commands ----
  TAction* actNavAddFolder = nullptr;
  TAction* actNavAddSubFolder = nullptr;
  TAction* actNavRename = nullptr;
  TAction* actNavProperties = nullptr;
  TAction* actNavMoveUp = nullptr;
  TAction* actNavMoveDown = nullptr;
  TAction* actNavDelete = nullptr;
  TAction* actNavRefresh = nullptr;
  TAction* actCardView = nullptr;
  TAction* actListView = nullptr;
  TAction* actAddContact = nullptr;
  TAction* actEditContact = nullptr;
  TAction* actShowNavigatorTree = nullptr;
  TAction* actShowRecordCard = nullptr;
  TAction* actShowFileAsFilter = nullptr;
  TAction* actCardViewShowImage = nullptr;
  TAction* actCardViewArrangeVertical = nullptr;
  TAction* actCardViewArrangeHorizontal = nullptr;
  TAction* actAlternateListViewRowColors = nullptr;
  TAction* actSaveComments = nullptr;
  // Every action of the window, for the update pass.

  // ---- state ----
  Integer JumpIndex = 0;
  Integer CommentsContactId = -1;
  AnsiString TemplatePath;
  Integer RecordTabIndex = 0;
  Integer FlagMarkerTag = 1;
  // The seven card spin values: horizontal and vertical spacing, top, left,
  // right and bottom margins, card size.
  enum TCardSpin { csSpacingH, csSpacingV, csMarginTop, csMarginLeft, csMarginRight, csMarginBottom, csCardSize };
  void SetCardSpinValue(TCardSpin Which, Double Value);
  // The clock of the day counts and ages; tests set their own.
  std::function<TDateTime()> Clock;
  // The last folder node loaded.
  TFolderNodeData CurrentNode;
  bool HasCurrentNode = false;
  // The row of the list node under the mouse (alternate colours).
  TVirtualNode* HotNode = nullptr;

  // ---- preview card (tab 0) ----
  // The card of the contact Id from the template at TemplatePath.
  void LoadPreviewCard(const AnsiString& TemplatePath, Integer ContactId);
  // The replacement of one placeholder on the positioned row of Contacts.
  WideString FillPreviewFields(const WideString& Name);
  void rvhiContactImageRequired2(const WideString& Source, Integer Width, Integer Height,
                                 std::unique_ptr<TGraphic>& Img);
  // The contact whose card is being filled.
  Integer CardContactId = -1;

  // ---- quick search ----
  TSpTBXSubmenuItem* cbQuickSearchField = nullptr;
  TSpTBXSubmenuItem* smiQuickSearchOperator = nullptr;
  TSpTBXEditItem* edQuickSearchTerm = nullptr;
  TSpTBXSubmenuItem* MRUQuickSearch = nullptr;
  TSpTBXItem* tbiFindQuickSearch = nullptr;
  TSpTBXItem* tbiFindNextQuickSearch = nullptr;
  TAction* actFocusQuickSearch = nullptr;
  TAction* actFindQuickSearchFirst = nullptr;
  TAction* actFindQuickSearchNext = nullptr;
  // Newest first, at most 20.
  std::vector<WideString> QuickSearchHistory;
  WideString QuickSearchTerm;
  Integer SearchFieldTag = 1;
  WideString SearchFieldCaption = u"File As";
  Integer SearchOperatorTag = 1;
  WideString SearchOperatorCaption = u"Contains";
  void SetQuickSearchTerm(const WideString& Text);
  void cbQuickSearchFieldPopup();
  void GridSearchFieldClick(Integer Tag, const WideString& Caption, const WideString& Hint);
  void GridSearchOperatorTypeClick(Integer Tag, const WideString& Caption);
  // Enter, F3 and Down; the key is consumed (0) when it is one of them.
  void edQuickSearchTermKeyUp(Word& Key);
  // Tag 0 "Find First", 1 "Find Next Match".
  void tbiFindQuickSearchClick(Integer Tag);
  void MRUQuickSearchPopup();
  void MRUQuickSearchClick(const WideString& Entry);
  void tbiQSPasteAndSearchClick();
  void tbiQSClearSearchHistoryClick();
  void SpTBXItem80Click();

  // ---- contact commands (ContactsCommands.cpp) ----
  TAction* actDeleteContact = nullptr;
  TAction* actMoveContacts = nullptr;
  TAction* actCreateLinkTo = nullptr;
  TAction* actChangeColorOfContact = nullptr;
  TAction* actLaunchURL = nullptr;
  TAction* actSendMailToContacts = nullptr;
  TAction* actDialPhone = nullptr;
  // The list toolbar's "Dial", "Mail" and "Launch URL" drop-downs.
  TSpTBXSubmenuItem* TBXSubmenuItem8 = nullptr;
  TSpTBXSubmenuItem* TBXSubmenuItem9 = nullptr;
  TSpTBXSubmenuItem* TBXSubmenuItem11 = nullptr;
  TSpTBXPopupMenu* pmContactsList = nullptr;
  // The drop-downs' items of the contact whose card was filled last.
  TContactLinkMenus LinkMenus;
  void RefillLinkMenus(const class TPlixDBTable* PositionedRow);
  void actDeleteContactExecute();
  void actMoveContactsExecute();
  void actCreateLinkToExecute();
  void actChangeColorOfContactExecute();
  void TBXSubmenuItem31Popup();
  void FillFlagMenu(TTBCustomItem* Menu);
  // Marker 0 clears; a marker above 0 also becomes the button's.
  void FlagMarkerClick(Integer FlagId);
  void CreateFlagMarker(const WideString& Text);
  // The button part of "Flag": the marker of its Tag, once the menu was built.
  void TBXSubmenuItem31Click();
  void cDialNumberClick(const WideString& Number);
  void cLaunchURLClick(const WideString& Url);
  void cLaunchMailClick(const WideString& Address);
  void DropFileTarget1Drop(const std::vector<WideString>& FileNames);

  // ---- import and export (ContactsImportExport.cpp) ----
  // "Export Contact to vCard file...".
  TSpTBXItem* SpTBXItem76 = nullptr;
  void ExportVCard();
  // "Import from File...": CSV, tab-delimited or vCard into the folder shown.
  TSpTBXItem* SpTBXItem75 = nullptr;
  TAction* actImportFromOutlook = nullptr;
  TAction* actExportContactDetails = nullptr;
  TAction* actExportContactsList = nullptr;
  TAction* actExportContactComments = nullptr;
  // Each selected contact's card (Tab 0, rveContact) or comments (Tab 1,
  // the notes pane) one after another, each from a new page, through the
  // print preview: Mode 0 previews, 1 prints at once. Nothing without a
  // selection; the record card stays on Tab.
  void PrintRecordViews(Integer Tab, Integer Mode);
  void SpTBXItem75Click();

  // ---- settings ----
  // The toolbars whose places the settings keep.
  std::vector<TSpTBXToolbar*> Toolbars() const;
  void LoadSettings();
  void SaveSettings();

  // ---- folder tree ----
  void BuildContactsTree();
  void actNavAddFolderExecute(bool Sub);
  void actNavMoveExecute(bool Up);
  void actNavDeleteExecute();
  static WideString DeleteFolderQuestion(const WideString& Caption, Integer Count);

  // ---- list and cards ----
  void LoadFolderList(const TFolderNodeData& Node) override;
  TContactRow* Row(TVirtualNode* Node) const;
  WideString CellText(TVirtualNode* Node, Integer Column);
  void HeaderClick(Integer Column);
  void SetViewMode(Integer Mode);
  void SelectCardsFromList();
  void SelectListFromCards();
  void vstContactsListChange(TVirtualNode* Node);
  void ListMouseMove(Integer X, Integer Y, bool LeftDown);
  void ListMouseUp(Integer X, Integer Y);
  bool FlagMenuPending() const noexcept { return FFlagMenuPending; }
  void ContactJumpBarChange(Integer NewTab);
  void ReloadCurrentFolder();
  // A card link line: a telephone number is dialled, anything else opened.
  void GridLaunchHyperLink(TcgCellData* Line);
  // A link of a card or of the preview: the data module's links first, else
  // the browser window.
  void OpenLink(const WideString& Target);

  // ---- record card ----
  void ShowRecordDetails(Integer Id) override;
  void RecordTabsChange(Integer NewTab);
  void actSaveCommentsExecute();
  bool CanSaveComments() const;
  // 0 top, 1 bottom, 2 left, 3 right; not kept in the settings.
  void SetRecordTabsPosition(Integer Position);
  Integer RecordTabsPosition = 0;
  void smRecordTabsPopup();

  // ---- TSectionWindow, TRecordsSectionWindow, TSectionFolderTree ----
  void ApplyTheme() override;
  void RepaintSectionHeader() override { TBaseSubForm::RepaintSectionHeader(); }
  WideString HeaderTitle() const override;
  TBaseVirtualTree* ItemList() override;
  bool IsItemSource(const TObject* Source) override;
  void RemoveItems(const std::vector<Integer>& Ids) override;
  TBaseVirtualTree* FolderTree() override { return vstContactsTree; }

protected:
  void DoShow() override;
  void DoClose(TCloseAction& Action) override;
  void WndProc(TMessage& Message) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  void BuildActions();
  void BuildMenus();
  void BuildNavigator();
  void BuildListArea();
  void BuildDetails();
  void BuildNotesPane();
  void AssignTreeHandlers();
  void AssignListHandlers();
  void AddCard(TContactRow& Row, TVirtualNode* Node);
  void SortList();
  // SortList for a text column: false when the column or the list asks for
  // the tree's own sort.
  bool SortTextColumn(Integer Column, TSortDirection Direction);
  TDateTime Today() const;
  bool HasRight(Integer Right) const;
  void LoadContactComments(Integer Id);
  void BuildPreviewCard();
  void BuildQuickSearchBar();
  void LoadQuickSearchSettings(TplixRegistry& Settings);
  void SaveQuickSearchSettings(TplixRegistry& Settings);
  bool QuickSearchRowMatches(TVirtualNode* Node, const std::vector<Integer>& Columns,
                             const class TContactQuickSearch& Matcher);

  void BuildContactCommands();
  void BuildContactCommandItems();
  void BuildImportExportActions();
  void BuildImportExportItems();
  void BuildPrintActions();
  void BuildPrintItems();
  void FillLinkDropDown(TTBCustomItem* Menu, const std::vector<TContactLinkItem>& Items,
                        void (TContactsForm::*Click)(const WideString&));
  std::vector<TContactRow*> SelectedRows() const;
  // Each selected row with an id: located, edited by Write, posted, all in
  // one transaction; then Apply for each of them. False (rows untouched)
  // when storing failed.
  bool WriteSelectedRows(const std::function<void(class TPlixDBTable&)>& Write,
                         const std::function<void(TContactRow&)>& Apply);
  // The contacts' links (both ends) and index postings; inside the caller's
  // transaction.
  void DeleteContactLinksAndPostings(const std::vector<Integer>& Ids);

  bool FShown = false;
  bool FFlagMenuBuilt = false;
  bool FSelectingListFromCards = false;
  bool FSelectingCardsFromList = false;
  bool FFillingCardSpinners = false;
  bool FFlagMenuPending = false;
};

// The one contacts window; nullptr before the section was first shown and
// after the window closed.
extern TContactsForm* ContactsForm;

inline constexpr const char* ContactsSettingsSection = "Contacts";
// WM_USER + 203: the list's flag column was clicked.
inline constexpr Cardinal WM_CONTACTS_SHOW_FLAG_MENU = 0x0400 + 203;
