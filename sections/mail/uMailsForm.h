// The messages section window: the folder tree of the mail and feed
// folders, the message list with its card view, the filter panel and date
// tabs, and the reading area's record tabs (message, related links, an
// embedded browser). It is made once, at the first visit of the section,
// docked into its browser tab and kept until the program ends.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "datamodule/NavigationTree.h"
#include "datamodule/SectionWindows.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "sections/mail/MailListRows.h"
#include "shell/BaseSubForm.h"

class TAction;
class TBrowserForm;
class TLabel;
class TPanel;
class TPlixSplitter;
class TSpTBXDock;
class TSpTBXLabelItem;
class TSpTBXSubmenuItem;
class TSpTBXToolbar;
class TplixContactGrid;
class TplixRegistry;
class TplixRichView;
class TplixTabset;
class TVirtualStringTree;
class TcgCellObject;
class TMailPreview;
class TMailMessageCommands;
class TMailAttachments;
class TMailJunk;
class TMailCheckCommands;
class TMailImports;

class TMailsForm : public TBaseSubForm,
                   public TMailsSectionWindow,
                   public TSectionFolderTree,
                   public TFolderTreeViews {
  VX_CLASS(TMailsForm, TBaseSubForm)
  explicit TMailsForm(TComponent* AOwner);
  ~TMailsForm() override;

  // ---- the window's parts ----
  TPanel* PanelMailsNav = nullptr;
  TPlixSplitter* SplitterMails = nullptr;
  TSpTBXDock* DockNavigator = nullptr;
  TSpTBXToolbar* tbNavigator = nullptr;
  TVirtualStringTree* vstMailsTree = nullptr;
  // The room right of the navigator: the list and the reading area.
  TPanel* Panel3 = nullptr;
  TPanel* PanelMailCards = nullptr;
  TPlixSplitter* SplitterMailsDet = nullptr;
  TPanel* PanelMailsDet = nullptr;
  TPanel* PanelFilterInfo = nullptr;
  TLabel* lblFilterCount = nullptr;
  TLabel* lblFilterDescription = nullptr;
  TplixTabset* FilterJumpBar = nullptr;
  TSpTBXDock* DockMailsList = nullptr;
  TSpTBXToolbar* tbQuickSearch = nullptr;
  TSpTBXToolbar* tbMailsList = nullptr;
  TSpTBXSubmenuItem* TBXSubmenuItem31 = nullptr;
  TVirtualStringTree* vstMailsList = nullptr;
  TplixContactGrid* CardGrid = nullptr;
  TplixTabset* RecordTabs = nullptr;
  TSpTBXToolbar* tbRecordTabsToolbar = nullptr;
  TPanel* PanelTab1 = nullptr;
  TplixRichView* rvMailHdr = nullptr;
  TplixRichView* rvMail = nullptr;
  TPanel* PanelAttachments = nullptr;
  TPlixSplitter* SplitterAttachments = nullptr;
  TVirtualStringTree* vstAttachments = nullptr;
  TPanel* PanelTab2 = nullptr;
  TVirtualStringTree* vstMailLinks = nullptr;
  TPanel* PanelBrowser = nullptr;
  TSpTBXLabelItem* lblItems = nullptr;
  TSpTBXLabelItem* lblNotReplied = nullptr;
  TSpTBXLabelItem* lblUnread = nullptr;
  TSpTBXLabelItem* lblTotalSize = nullptr;

  // ---- commands ----
  TAction* actShowNavigatorTree = nullptr;
  TAction* actShowRecordCard = nullptr;
  TAction* actAutoSwitchToMailMessageTab = nullptr;
  TAction* actShowFilterInfo = nullptr;
  TAction* actIgnoreDeleteFromRoot = nullptr;
  TAction* actIgnoreJunkFromRoot = nullptr;
  TAction* actShowIfKnownContact = nullptr;
  TAction* actShowIfKnownWhitelist = nullptr;
  TAction* actShowIfKnownBlacklist = nullptr;
  TAction* actExpandAllGroups = nullptr;
  TAction* actCollapseAllGroups = nullptr;
  TAction* actCardViewShowMessage = nullptr;
  TAction* actShowMailListFullAddress = nullptr;
  TAction* actShowMailListNameOnly = nullptr;
  TAction* actShowMailListAddrOnly = nullptr;
  TAction* actShowOnlyTimeIfToday = nullptr;
  TAction* actNavAddFolder = nullptr;
  TAction* actNavAddSubFolder = nullptr;
  TAction* actNavRename = nullptr;
  TAction* actNavProperties = nullptr;
  TAction* actNavMoveUp = nullptr;
  TAction* actNavMoveDown = nullptr;
  TAction* actNavDelete = nullptr;
  TAction* actNavRefresh = nullptr;
  TAction* actSubFolderBold = nullptr;
  TAction* actLayoutHorz = nullptr;
  TAction* actLayoutVert = nullptr;
  TAction* actCardView = nullptr;
  TAction* actListView = nullptr;

  // ---- state ----
  Integer GroupColumn = -1;
  AnsiString FilterDateField = "EmailRecdDate";
  Integer FilterTabIndex = 0;
  bool ShowUnreadMessages = true;
  bool ShowReadMessages = true;
  Integer PanelLayout = 1;
  bool PrintingMessages = false;
  WideString FocusedSubject;
  // Where pictures and opened attachments are cached; empty when the
  // folder could not be made.
  AnsiString DownloadCacheFolder;
  AnsiString PreviewCardTemplate;
  Integer RecordTabIndex = 0;
  // The flag marker last applied from the list toolbar.
  Integer FlagMarkerTag = 0;
  // The counters of the last load.
  Integer ItemCount = 0, UnreadCount = 0, NotRepliedCount = 0, ReadCount = 0;
  Int64 TotalSize = 0;
  // The node record the list was last loaded for.
  TFolderNodeData CurrentNode;
  bool HasCurrentNode = false;
  // The clock of the date tabs and the age column; tests set their own.
  std::function<TDateTime()> Clock;
  // The embedded browser, made when its record tab is first shown.
  TBrowserForm* Browser() const noexcept { return FBrowser; }

  // ---- settings ----
  void LoadSettings();
  void SaveSettings();
  // 0 reading area below the list, 1 beside it.
  void SetPanelLayout(Integer Layout);

  // ---- folder tree ----
  // Makes the fixed folders of a new database and rebuilds the tree.
  void BuildFolderTree();
  // The tree rebuilt, its expanded folders restored and the current folder
  // (else the Inbox) selected.
  void WMReloadSection();
  // The node of the current folder, else the Inbox, selected.
  void SelectCurrentFolderNode();
  void actNavAddFolderExecute(bool Sub);
  void actNavRenameExecute();
  void actNavMoveExecute(bool Up);
  void actNavDeleteExecute();

  // ---- message list ----
  void LoadFolderList(const TFolderNodeData& Node) override;
  void FillCardView();
  void RefreshCard(TMailListRow& Row);
  void UpdateStatusCounts();
  TVirtualNode* FindGroupNode(Integer Column, const WideString& Text);
  // Groups the list by the column (-1 none) and reloads it.
  void SetGroupColumn(Integer Column);
  // Sorts by the column as a left click on its header does.
  void HeaderClick(Integer Column);
  void SortList();
  // The row of a list node (nullptr for none).
  TMailListRow* Row(TVirtualNode* Node) const;
  // What the texts depend on now.
  TMailListView ListView() const;
  // The cell texts as the list draws them.
  WideString CellText(TVirtualNode* Node, Integer Column);
  void vstMailsListChange(TVirtualNode* Node);
  void SelectCardsOfListSelection();
  void SelectListRowsOfCards();
  // The description of the filter tab for the filter date field.
  static WideString FilterTabDescription(Integer Tab, const AnsiString& DateField);
  void FilterJumpBarChange(Integer NewTab);

  // ---- reading area ----
  // The reading pane's renderer, its warning bar and its picture downloads.
  std::unique_ptr<TMailPreview> Preview;
  void ShowRecordDetails(Integer Id) override;
  void RecordTabsChange(Integer NewTab);
  // "Show or Hide Record Tabs", rebuilt at each opening: tabs 1 on, checked
  // while shown, the current one the default and disabled.
  TSpTBXSubmenuItem* smRecordTabs = nullptr;
  void smRecordTabsPopup();
  // "Record Tabs Position": 0 top, 1 bottom, 2 left, 3 right.
  void SetRecordTabsPosition(Integer Position);
  Integer RecordTabsPosition = 0;
  // A link clicked in the reading views: a mail address is written to, a
  // web address opens in the embedded browser after the question.
  void MailLinkClicked(const WideString& Target);
  static WideString LaunchQuestionText(const WideString& Target);

  // ---- message commands, read marks, housekeeping (MailMessageCommands.cpp) ----
  std::unique_ptr<TMailMessageCommands> Commands;
  // ---- the reading pane's attachments (MailAttachments.cpp) ----
  std::unique_ptr<TMailAttachments> Attachments;
  // ---- junk commands and sender lists (MailJunk.cpp) ----
  std::unique_ptr<TMailJunk> Junk;
  // ---- check, feed and IMAP commands (MailCheckCommands.cpp) ----
  std::unique_ptr<TMailCheckCommands> Checks;
  // ---- imports and contacts from mail (MailImports.cpp) ----
  std::unique_ptr<TMailImports> Imports;
  // Kind 0 read, 1 unread, 2 replied, 3 not replied; every row or the selection.
  void MarkMessages(bool All, Integer Kind);
  // Prints (mode 1) or previews (mode 0) the selected messages as the reading pane shows them.
  void PrintMessages(TplixRichView* View, Integer Mode);
  void GoToMarkedMessage(bool Forward, Integer Kind);
  void AdjustFolderNodeCount(Integer FolderId, Integer Delta, bool AddToCount, Integer ReadDelta = 0);

  // ---- TSectionWindow, TMailsSectionWindow ----
  void ApplyTheme() override;
  void RepaintSectionHeader() override { TBaseSubForm::RepaintSectionHeader(); }
  WideString HeaderTitle() const override;
  TBaseVirtualTree* ItemList() override;
  bool IsItemSource(const TObject* Source) override;
  void RemoveItems(const std::vector<Integer>& Ids) override;
  // StayInFolder non-zero: the list keeps its folder and the next row is focused.
  void MoveMessages(Integer TargetFolderId, Integer StayInFolder) override;
  void MessageMovedByEditor(Integer MessageId, Integer TargetFolderId, bool FromList) override;
  void AddToFolderNodeCounts(Integer FolderId, Integer Items, Integer Group, Integer Read) override;
  void AddStoredMessageToList(Integer FolderId, Integer MessageId) override;
  // TSectionFolderTree
  TBaseVirtualTree* FolderTree() override;
  // TFolderTreeViews (the messages window answers for the mail list, the
  // tasks window for its own)
  TBaseVirtualTree* JournalTree() override { return nullptr; }
  Integer JournalNavigatorMode() override { return 2; }
  void JournalShownDates(TDateTime& First, TDateTime& Last) override { First = Last = 0; }
  bool JournalSelectedDates(TDateTime&, TDateTime&) override { return false; }
  WideString JournalPeriodText() override { return WideString(); }
  bool MailListFiltered() override { return FilterTabIndex != 0; }
  // The folder trees ask here; the tasks window, once made, answers.
  bool TasksListFiltered() override;

protected:
  void DoShow() override;
  void DoClose(TCloseAction& Action) override;
  void WndProc(TMessage& Message) override;

private:
  friend class TMailMessageCommands;
  friend class TMailAttachments;
  friend class TMailJunk;
  friend class TMailCheckCommands;
  friend class TMailImports;
  void BuildNavigator();
  void BuildListArea();
  void BuildReadingArea();
  void BuildMenusAndStatus();
  void AssignTreeHandlers();
  void AssignListHandlers();
  void CreateBrowser();
  // Reads one message row of the loading query into a row record.
  void ReadRow(class TPlixDBQuery& Query, TMailListRow& Row) const;
  TVirtualNode* AddRowNode(TMailListRow Row);
  void EnsureLookups(TMailListRow& Row);
  void EnsureSenderTests(TVirtualNode* Node);
  Integer SenderImage(TMailListRow& Row);
  void RepairCounts(const TFolderNodeData& Node);
  void AddCard(TMailListRow& Row);
  void PaintCardColours(TcgCellObject& Card, const TMailListRow& Row);
  TVirtualNode* FindFolderNode(Integer FolderId) const;
  Integer DeletedFolderId();
  Integer JunkFolderId();
  TDateTime NowTime() const;
  void ReloadCurrentFolder();
  void SaveColumns(TplixRegistry& Settings, const AnsiString& Prefix, TVirtualStringTree* Tree);
  void LoadColumns(TplixRegistry& Settings, const AnsiString& Prefix, TVirtualStringTree* Tree);

  TBrowserForm* FBrowser = nullptr;
  bool FShown = false;
  bool FSelectingListFromCards = false;
  bool FSelectingCardsFromList = false;
  bool FFillingCardSpinners = false;
  bool FFlagMenuPending = false;
  bool FFilterTabsConnected = false;
};

// The one messages window; nullptr before the section was first shown and
// after the window closed.
extern TMailsForm* MailsForm;

// The settings section of the window.
inline constexpr const char* MailsSettingsSection = "Mails";
// WM_USER + 40: a section window reloads its folder tree.
inline constexpr Cardinal WM_RELOAD_SECTION = 0x0400 + 40;
// WM_USER + 203: the list's flag column was clicked.
inline constexpr Cardinal WM_MAILS_SHOW_FLAG_MENU = 0x0400 + 203;
