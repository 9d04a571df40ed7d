// Tdm: the program's data module, the hub through which the windows reach
// the database. It owns the main database "VxOrg" (the data layer's
// TPlixDB, whose back end is chosen when a database is opened) and keeps the
// protected key/value store of the open database.
//
// The protected values (uDMProtectedValues.cpp) live in the table dbBoss, one
// row per key (MsgId) with the value in WStringValue01, stored as "!" and the
// protected text: the value in the system code page (windows-1252), padded
// with zero bytes to whole 16-byte blocks (an empty value is one block),
// enciphered with AES-128 in CBC mode under the protected-value key (also the
// initialisation vector, ProtectedValueKey.h) and written in Base64. The same
// value always gives the same text: sign-in compares stored passwords so.
// Values stored by earlier versions without the "!" are read as they stand.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "datamodule/AppFolders.h"
#include "datamodule/AppSettings.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/DataModuleHooks.h"
#include "datamodule/DatabaseState.h"
#include "datamodule/FolderTypes.h"
#include "datamodule/Lookups.h"
#include "datamodule/MailData.h"
#include "datamodule/OpenProgress.h"
#include "datamodule/ReminderTimer.h"
#include "datamodule/RichViewTarget.h"
#include "datamodule/SectionWindows.h"
#include "datamodule/SettingsHooks.h"
#include "datamodule/TaskFilterProps.h"
#include "datamodule/ThemeTables.h"
#include "datamodule/ToolbarLayouts.h"
#include "platform/net/DnsLookup.h"
#include "platform/rtl/Classes.h"

class TCSVImportWindow;
class TSpTBXToolbar;
struct TSettingBinding;
class TColorDialog;
class TRVAControlPanel;
class TRichViewXML;
class TCustomRichViewEdit;
class TRVSpellingSetup;
class TSpellChecker;
class TThesaurus;
class TCustomForm;
class TFontDialog;
class TIdMessage;
class TMailThread;
class TObject;
class TStrings;

// What the data module tells the open browser windows of the history and
// the downloads; the browser implements it.
class TBrowserRows {
public:
  virtual ~TBrowserRows() = default;
  virtual void UpdateDownloadRow(Integer Id, const WideString& FileName, Integer AvgSpeed, bool IsComplete,
                                 bool IsCancelled, Integer FileSize, Integer TotalSize, TDateTime StartDate,
                                 const WideString& SourceURL) = 0;
  virtual void UpdateHistoryRow(Integer Id, const WideString& Title, const WideString& URL, TDateTime VisitTime) = 0;
};
class TAction;
class TActionList;
class TBasicAction;
class TPopupMenu;
class TTBCustomItem;
class TVirtualStringTree;
class TBaseVirtualTree;
class TCanvas;
class TFolderTreeViews;
struct TRect;
enum TVTNodeAttachMode : int;
enum TDropMode : int;
class TPopupMenu;
enum TVTImageKind : int;
enum TVSTTextType : int;
enum TVTCellPaintMode : int;
class TItemChooser;
class TFolderNodeData;
class TLinkNodeData;
class TLinkServices;
class TMenuItem;
class TNoteboardBlocks;
class TPopupMenu;
class TRichViewLinks;
class TCustomRichView;
class TVTHeader;
class TVirtualStringTree;
class TCanvas;
class TCustomRichView;
class TControl;
class TPrintDialog;
class TPrintPreviewHost;
class TPrinterSetupDialog;
struct TRect;
struct TVTHeaderHitInfo;
enum TVSTTextType : int;
enum TVTImageKind : int;
enum TVTCellPaintMode : int;
class TVirtualNode;
class TCustomImageList;
class TCustomMemo;
class TIdContext;
class TIdTCPServer;
class TNetworkNoteSending;
class TNetworkNoteView;
struct TNetworkNotes;
class TPlixDB;
class TPlixDBQuery;
class TPlixDBTable;
class TPlixPngImageList;
struct TSimpleClient;
class TStream;
class TTBMRUList;
class TTimer;
class TWideStringList;
class TplixRegistry;
class TCalendarWindows;
class TSchedulerDBStorage;
class TSchedulerEvent;
struct TSchedulerReminder;
struct TSchedulerResource;

// The name under which the engine knows the main database.
inline constexpr const char* MainDatabaseName = "VxOrg";

// The ids of the fixed folders of the open database (0 while unknown).
// The lists whose items can be dropped onto a folder of the trees.
enum TDroppedListKind { dlTasks, dlVault, dlResources, dlFinance, dlBookmarks, dlContacts };

struct TFixedFolderIds {
  Integer Unused = 0;        // 1370
  Integer Inbox = 0;         // 1310
  Integer Junk = 0;          // 1360
  Integer Deleted = 0;       // 1350
  Integer Sent = 0;          // 1340
  Integer Outbox = 0;        // 1330
  Integer Drafts = 0;        // 1320
  Integer Bookmarks = 0;     // 1100
  Integer FinanceSales = 0;  // 1760
  Integer FinancePurchases = 0;  // 1770
  Integer FinanceBanking = 0;    // 1780
  Integer FinanceFolder = 0;     // 1790
};

// Who is signed in (the user's Resources id is Tdm::UserResourceId, which
// the per-database state's section names), with the rights record: bytes 0 to 3 a header (1 after
// every sign-in), then right r (1 to 304) in byte r + 3.
struct TSignInState {
  bool SignedIn = false;
  bool IsAdministrator = false;
  bool IsManager = false;
  Integer UserStatus = 0;
  WideString UserCaption;
  // The signed-in resource's Email (the built-in administrator keeps it).
  WideString UserEmail;
  WideString UserResourceKey;
  Integer UserMailIndex = 0;
  Integer UserImageIndex = -1;
  std::array<Byte, 308> UserRights{};
  // The signed-in row's TimeBlockLinks: the calendars of other users this
  // user may see (a calendar is granted when its ResourceID occurs in it).
  WideString UserTimeBlockLinks;
  // The folders granted to a restricted user, in order (the folder trees
  // show these and everything below them).
  std::vector<Integer> GrantedFolders;
  bool HasRight(Integer Right) const noexcept {
    return Right >= 1 && Right <= 304 && UserRights[static_cast<size_t>(Right) + 3] != 0;
  }
};

// Rights the data module's commands test.
inline constexpr Integer RightAccessCalendar = 1;
inline constexpr Integer RightAccessTasks = 3;
inline constexpr Integer RightRepair = 17;
inline constexpr Integer RightCompact = 18;
inline constexpr Integer RightDeleteMail = 102;
inline constexpr Integer RightBuildSearchIndex = 113;
// Rights of the shared menus and small commands.
inline constexpr Integer RightAccessBookmarks = 7;
inline constexpr Integer RightExport = 14;
inline constexpr Integer RightSearchAdvancedSQL = 21;
inline constexpr Integer RightSearchSimple = 22;
inline constexpr Integer RightAddTasks = 28;
inline constexpr Integer RightEditTasks = 29;
inline constexpr Integer RightEditBookmarks = 38;
inline constexpr Integer RightEditVault = 56;

// A command's state as its update handler sets it.
struct TCommandState {
  bool Enabled = false;
  bool Visible = false;
};

class Tdm : public TComponent {
  VX_CLASS(Tdm, TComponent)

  explicit Tdm(TComponent* AOwner);
  ~Tdm() override;

  // The main database.
  TPlixDB& VxOrg() const noexcept { return *FVxOrg; }
  // The 33 table objects on the main database, one per table but dbBoss
  // (which only queries reach), created with the data module and kept over
  // every open and close.
  const std::vector<std::unique_ptr<TPlixDBTable>>& Tables() const noexcept { return FTables; }
  // The table object of that table name, without regard to case; raises
  // for a name that has none.
  TPlixDBTable& Table(const AnsiString& Name) const;

  // ---- opening a database ----
  // Makes the open-progress window on first use; without a factory no
  // window exists and the three calls below do nothing.
  std::function<std::unique_ptr<TOpenProgressWindow>()> OpenProgressFactory;
  void ShowOpenProgress(const WideString& Caption, Integer Max, Integer Position);
  void StepOpenProgress(const WideString& Text);
  // True when the window exists.
  bool CloseOpenProgress();
  // Right after a connect: every table object gets its engine table (on a
  // server: reads the server's column list), each table the database lacks
  // is created from its statements (an existing one keeps its structure; a
  // server's schema is never touched), and Resources, EmailRules, Folders, EmailList,
  // DayViewEvents and TaskEvents are opened. The progress window steps once
  // with "Opening tables..." and once after each of the 34 tables. Nothing
  // without a connected database; the engine's errors reach the caller, the
  // tables made before one staying.
  void CreateTables();
  // After CreateTables: when "dbStructureVersion" is not the current version,
  // the progress window steps with its text, EmailList and EmailAccounts are
  // closed, the upgrade script runs and the two are opened again; only a
  // script that ran writes the current version (an engine error reaches the
  // caller, and the next open tries again).
  void UpgradeStructure();

  // ---- the calls into other parts, and the user's dialogs ----
  // Made with the settings, the per-database state and the caches of the
  // data module filled in; the other slots stay empty until their part fills
  // them.
  TDataModuleHooks Hooks;
  // Not owned; nullptr leaves questions answered with Cancel.
  TDataModuleDialogs* Dialogs = nullptr;
  // The user name and password of the default administrator login, used
  // while a database has no administrator login of its own.
  WideString DefaultLogin;

  // ---- opening, creating and closing (DatabaseOpen.cpp) ----
  // False for an empty name; otherwise ConnectDatabase of the local file.
  bool OpenDatabaseFile(const WideString& FileName);
  bool OpenDatabaseByName(const WideString& FileName);
  // Refused (false) while a database is open. A local file that cannot be
  // read or is no database of the engine gives false without a message; an
  // encrypted one asks for its password when it needs one. After a connect
  // the tables are created and activated, whose errors reach the caller.
  // Reserved is not used.
  bool ConnectDatabase(const WideString& FileName, bool Local, const AnsiString& DatabaseName,
                       const AnsiString& Host, Integer Port, Integer Reserved, const AnsiString& Password,
                       const AnsiString& UserName, bool Compression);
  // Does nothing harmful without an open database; stops, the database
  // staying open, when a section window refuses to close.
  void CloseDatabase();
  // Deletes the messages of the deleted-messages folder with their bodies.
  void EmptyDeletedMessages();
  void actCreateDatabaseExecute();
  TCommandState actCloseDatabaseUpdate() const;
  // The database-open flag.
  bool DatabaseOpen() const noexcept { return FDatabaseOpen; }

  // ---- activation (DatabaseActivation.cpp) ----
  // The last part of an open: the upgrade, the columns later versions use,
  // every table object opened, the fixed folders, the per-database state,
  // the full-text index and the sign-in. Always true; errors reach the
  // caller.
  bool UpgradeAndActivateTables();
  // Adds each column of AddedColumns() that its table lacks.
  void AddMissingColumns();
  // The id of the first Folders row of that folder type; 0 when the table
  // object is closed or there is none.
  Integer GetTopFolderId(Integer FolderType);
  const TFixedFolderIds& FixedFolders() const noexcept { return FFixedFolders; }

  // ---- internal links (LinkDispatcher.cpp) ----
  // Not owned; without it no link is handled.
  TLinkServices* LinkServices = nullptr;
  // Runs an internal link: true for every link of the program's own
  // schemes, found or not; false for any other text, which the caller
  // treats as an outside link. BrowserTarget: the asking browser window's
  // tag (plus 1000 for a new tab), used for "mailto:" without own mail.
  bool ExecuteLinkURL(const AnsiString& URL, Integer BrowserTarget);
  // Adds the hint of a hyperlink with that target to HintText.
  void rveHomeItemHint(const AnsiString& Target, WideString& HintText) const;

  // ---- related links (ItemLinks.cpp) ----
  // Not owned; without it no link is chosen.
  TItemChooser* ItemChooser = nullptr;
  // Appends a Links row; false (nothing stored) when Folders is closed or
  // the target kind is -1. Duplicates are not looked for.
  bool AddLink(Integer FromIdType, Integer FromId, Integer ToIdType, Integer ToId);
  // The user chooses an item and the source is linked to it, unless that
  // link exists in that direction (a message says so); true when a
  // linkable item was chosen.
  bool ChooseAndAddLink(Integer SourceKind, Integer SourceId);
  // The user chooses an item; its item URL as the chooser builds it. Empty
  // when cancelled, with Folders closed or for a type that gives no link.
  AnsiString ChooseItemURL();
  // Fills the tree with the item's stored links, seen from either end,
  // under one header per group of kinds; a link whose item is gone leaves
  // no node.
  void ListItemLinks(TBaseVirtualTree* Tree, Integer ItemId, Integer ItemKind);

  // ---- the links lists' handlers, menu and commands (LinkLists.cpp) ----
  // The handlers every section window gives the related-links tree of its
  // item view (AssignLinksListHandlers does it): columns 0 "Name", 1
  // "Details", 2 "Date" of TLinkNodeData nodes; group headers show their
  // count as static text and are drawn as bands.
  void vstNoteLinksGetText(TBaseVirtualTree* Sender, TVirtualNode* Node, Integer Column, TVSTTextType TextType,
                           WideString& CellText);
  void vstNoteLinksGetImageIndex(TBaseVirtualTree* Sender, TVirtualNode* Node, TVTImageKind Kind, Integer Column,
                                 bool& Ghosted, Integer& ImageIndex);
  void vstNoteLinksCompareNodes(TBaseVirtualTree* Sender, TVirtualNode* Node1, TVirtualNode* Node2, Integer Column,
                                Integer& Result);
  // A left click on a column sorts by it; on the sort column again the
  // direction turns.
  void vstNoteLinksHeaderClick(TVTHeader* Sender, const TVTHeaderHitInfo& HitInfo);
  void vstNoteLinksBeforeCellPaint(TBaseVirtualTree* Sender, TCanvas* TargetCanvas, TVirtualNode* Node,
                                   Integer Column, TVTCellPaintMode CellPaintMode, const TRect& CellRect,
                                   TRect& ContentRect);
  // Opens (LinkListDblClickMode 0) or locates (1) the focused node's item.
  void vstNoteLinksDblClick(TObject* Sender);
  void AssignLinksListHandlers(TVirtualStringTree* Tree);
  // The links list menu and its four tagged items (made with the data
  // module): 1 open, 0 locate and go, 3 launch, 2 remove.
  TPopupMenu* pmLinksList = nullptr;
  TMenuItem* tbiOpenSelectedItem = nullptr;
  TMenuItem* tbiLocateGoSelectedItem = nullptr;
  TMenuItem* tbiLaunchSelectedItemInWindows = nullptr;
  TMenuItem* tbiRemovelink = nullptr;
  void pmLinksListPopup(TObject* Sender);
  // The tagged items' click on the focused node of the menu's tree.
  void tbiOpenSelectedItemClick(TObject* Sender);
  // Lists again the links of every open links list with its section's
  // current item.
  void RefreshLinkLists();
  // Selects the block of that id alone on the board and brings it into
  // view; false when the board has none (or there is no board).
  bool SelectNoteboardBlock(TNoteboardBlocks* Noteboard, Integer BlockId);
  // The commands that add a linked item: visible with their right, enabled
  // when also signed in and the current section has a current item.
  TCommandState actAddLinkedTaskUpdate() const;
  TCommandState actAddLinkedAppointmentUpdate() const;
  TCommandState actAddLinkedContactUpdate() const;
  TCommandState actAddLinkedBookmarkUpdate() const;
  TCommandState actAddLinkedNoteUpdate() const;
  TCommandState actAddLinkedJournalUpdate() const;
  TCommandState actAddLinkedMailUpdate() const;
  TCommandState actAddLinkedTransactionUpdate() const;
  TCommandState actAddLinkedNoteboardUpdate() const;
  TCommandState actAddLinkedPasswordUpdate() const;
  // Opens a file, folder or address with the desktop's default application
  // (the platform's ShellOpen unless a test sets another).
  std::function<bool(const WideString& Target)> ShellOpenFile;

  // ---- rich-view links and the Open Database command (LinkDispatcher.cpp) ----
  // The jump handler of the home view and the other read-only views: the
  // item's link through ExecuteLinkURL, else to the browser (target 1001).
  void rveHomeJump(TRichViewLinks* View, Integer ItemNo);
  // The hint of the item: its hyperlink part and, for a picture, its text,
  // file and size.
  void rveHomeItemHint(TRichViewLinks* View, Integer ItemNo, WideString& HintText) const;
  // HTML text (UTF-8 or the system code page) in place of the view's
  // content, through a new hidden holder form (RichViewHtmlImport.cpp).
  void ImportHTMLIntoRichView(TCustomRichView* RichView, const AnsiString& Html);
  // "Open Database...": the open dialog, then the chosen file opened in
  // place of the open database.
  void actOpenDatabaseExecute();
  // The home window's section access panel hidden and its panels rebuilt;
  // the twin takes two arguments it does not use.
  void HideSectionAccessPanel();
  void SectionAccessPanelHide(TObject* Sender, TObject* Item);

  // ---- folders (Folders.cpp) ----
  // The default name of a new folder or document of that type: its pattern
  // with the first "ii" made the number, formatted as a date-time pattern
  // now, trimmed. Callers pass the parent's child count plus 1.
  WideString MakeNewFolderName(Integer FolderType, Integer Number) const;
  // Inserts a Folders row in the default style of its type (order -1000,
  // for the caller to renumber) and the companion row its type needs when
  // that table object is active; the new id, -1 when Folders is closed.
  Integer AddFolderRecord(Integer ParentId, Integer FolderType, const WideString& Name, Integer ImageIndex,
                          TDateTime CreationDate, Integer Level, const WideString& DocumentBody, bool Italic);
  // A new folder or document under a node with a folder record: its row,
  // its node (focused, selected, expanded) and the siblings renumbered;
  // with Edit the name's editing starts. nullptr when nothing was added.
  TVirtualNode* AddFolderNode(TBaseVirtualTree* Tree, TVirtualNode* ParentNode, const WideString& Name,
                              const WideString& DocumentBody, TDateTime CreationDate, bool Edit, Integer FolderType);
  // AddFolderNode where no parent or the invisible root stands for the
  // section's top folder.
  TVirtualNode* AddSectionFolderNode(TBaseVirtualTree* Tree, TVirtualNode* ParentNode, const WideString& Name,
                                     const WideString& DocumentBody, TDateTime CreationDate, bool Edit,
                                     Integer FolderType);
  // The row and node in italics over the default style, added quietly: no
  // focus, selection, expansion, renumbering or edit.
  TVirtualNode* AddFolderNodeItalic(TBaseVirtualTree* Tree, TVirtualNode* ParentNode, const WideString& Name,
                                    const WideString& DocumentBody, TDateTime CreationDate, Integer FolderType);
  // order 1..n over the node and its siblings that have folder records, in
  // the nodes and in their rows.
  void RenumberFolders(TBaseVirtualTree* Tree, TVirtualNode* Node);
  // The row's ParentId; 0 when Folders is closed or the row is missing.
  Integer GetFolderParentId(Integer Id);
  // 1 for a folder whose parent is 0, one more per level, at most 100 (a
  // loop of parents ends there); 0 when Folders is closed or the row is
  // missing.
  Integer GetFolderDepth(Integer Id);
  // The first node already made whose folder record has that id; nullptr
  // for none (and always for -1).
  TVirtualNode* FindNodeById(TBaseVirtualTree* Tree, Integer Id) const;

  // ---- drops onto the folder trees (FolderDrop.cpp) ----
  // Whether a folder node may be dropped at Target in its own tree: not
  // without a target, on the focused node, or on its own subtree.
  bool CanDropFolder(TBaseVirtualTree* Tree, TVirtualNode* Source, TVirtualNode* Target) const;
  // Above or below Target: the folder becomes a sibling of Target (its
  // ParentId that of Target's parent, 0 at the top level) and its new
  // siblings are renumbered; onto: its last child. Target is expanded.
  // False, nothing changed, when refused or Folders is closed.
  bool DropFolder(TBaseVirtualTree* Tree, TVirtualNode* Source, TVirtualNode* Target, TVTNodeAttachMode Mode);
  // The selected items of a list (ids above 0) moved into Target's folder
  // when its type takes that list's items: FolderId (Folder for contacts)
  // set, the old and the new folder's NumOfItems and node counts changed.
  // The number of items moved; their ids go to Moved when given.
  Integer DropListItemsOnFolder(TBaseVirtualTree* Tree, TVirtualNode* Target, TDroppedListKind Kind,
                                const std::vector<Integer>& ItemIds, std::vector<Integer>* Moved = nullptr);

  // ---- expanded folders and node paths (TreeExpandedState.cpp) ----
  // The tree's expanded shown folders as "id,id," under Key in the open
  // database's section of DatabaseStates.ini for the signed-in user.
  void SaveTreeExpandedState(const WideString& Key, TBaseVirtualTree* Tree);
  // The folders listed under Key read again and expanded, in list order;
  // parts that are not ids and ids not in the tree are passed over.
  void RestoreTreeExpandedState(const WideString& Key, TBaseVirtualTree* Tree);
  // "|0|" then "|id|" of each folder from the top down to Node.
  WideString GetNodePathText(TBaseVirtualTree* Tree, TVirtualNode* Node) const;
  // Reads again every node on a path of GetNodePathText, expanding all but
  // the last, so that the path's node is made again.
  void ExpandNodesFromIdList(TBaseVirtualTree* Tree, const WideString& Text);
  // ---- the navigation trees' acting handlers (NavigationTreeActions.cpp) ----
  // What choosing a node last set per section number beside the per-database
  // state: the section's folder type and folder name.
  struct TChosenFolder {
    Integer FolderType = -1;
    WideString FolderName;
  };
  std::array<TChosenFolder, SectionCount> ChosenFolders{};
  // The journal's folder and entry and the vault's item live in memory only.
  Integer JournalFolderId = -1;
  Integer CurrentJournalID = -1;
  Integer CurrentVaultID = -1;
  // The one account the next mail check reads: an EmailAccounts id, -1 for all.
  Integer OneAccountToCheck = -1;
  // Not owned; without it the pointer handlers show no balloon and start no
  // flag or icon action.
  TNavigatorMiniBar* NavigatorMiniBar = nullptr;
  // The flag-marker menu of a folder; not owned.
  TPopupMenu* pmFlagMarkers = nullptr;
  // Choosing a node: the section of its folder type shows it.
  void vstPlannersTreeChange(TBaseVirtualTree* Sender, TVirtualNode* Node);
  // The change handler again for that node, so that its section reloads.
  void RefreshNavigationTree(TBaseVirtualTree* Tree, TVirtualNode* Node);
  void vstPlannersTreeDragAllowed(TBaseVirtualTree* Sender, TVirtualNode* Node, Integer Column, bool& Allowed);
  // The drag steps and the pointer take what they use of the tree's events
  // (AssignNavigationTreeActions in NavigationTreeActions.h binds them).
  void vstPlannersTreeDragOver(TBaseVirtualTree* Sender, TObject* Source, TDropMode Mode, bool& Accept);
  void vstPlannersTreeDragDrop(TBaseVirtualTree* Sender, TObject* Source, TDropMode Mode);
  void vstPlannersTreeNewText(TBaseVirtualTree* Sender, TVirtualNode* Node, Integer Column, const WideString& NewText);
  void vstPlannersTreeMouseMove(TObject* Sender, Integer X, Integer Y);
  void vstPlannersTreeMouseUp(TObject* Sender, bool LeftButton, Integer X, Integer Y);
  void vstPlannersTreeKeyUp(TObject* Sender, Word& Key);
  // WM_SHOW_FLAG_MENU dispatched to the data module: the pending mark goes
  // and pmFlagMarkers pops up at the cursor.
  void WMShowFlagMenu();

  // ---- flag-marker menu and folder nodes (FlagMarkerMenu.cpp) ----
  // The folder node whose flag image was clicked (also handed to the
  // MiniBar), and the marker ApplyFlagMarkerToNode writes without a sender.
  TBaseVirtualTree* PendingTree = nullptr;
  TVirtualNode* PendingNode = nullptr;
  Integer PendingFlagId = 0;
  // The root of pmFlagMarkers ("Flag Markers"), rebuilt on every opening.
  TTBCustomItem* smiFlags = nullptr;
  void SetFlagPendingNode(TBaseVirtualTree* Tree, TVirtualNode* Node);
  void smiFlagsPopup(TTBCustomItem* Menu);
  // Slot 1 (flag1) of the pending folder := the item's tag, or PendingFlagId
  // without one; the pending node is cleared after.
  void ApplyFlagMarkerToNode(TObject* Sender);
  // The menu's edit box: a new marker of that name, applied to the folder.
  void bfmAddNewFlagMarkerAcceptText(TObject* Sender, WideString& Text, bool& Accept);
  // A new FlagMarkers row named Name (Position the negated number of rows
  // before it, the default icon), entered into the in-memory list and kept
  // as PendingFlagId; its id, or -1 when Name is blank after trimming or the
  // default icon cannot be read (then nothing is stored).
  Integer AddFlagMarker(const WideString& Name);
  // 1 and the record filled from the folder's row; 0 (untouched) when
  // Folders is closed or has no such row.
  Integer ReadFolderNode(Integer FolderId, TFolderNodeData& Data);

  // ---- tools, report and mail-check menus, window commands (ToolsMenus.cpp) ----
  TAction* actLaunchVxBrowser = nullptr;
  TAction* actOpenJotlet = nullptr;
  void actLaunchVxBrowserExecute(TObject* Sender);
  void actOpenJotletExecute(TObject* Sender);
  // The tools menu the section windows link into theirs ("tools"); its
  // items are made on its first opening, when every command exists.
  TTBCustomItem* ToolsSubmenuItem = nullptr;
  TTBCustomItem* smiToolsRunReport = nullptr;
  TTBCustomItem* smiAdmin = nullptr;
  void ToolsSubmenuItemPopup();
  // The reports of the current report-settings file, by group and right.
  void smiToolsRunReportPopup(TTBCustomItem* Menu);
  void ToolsRunReportClick(TObject* Sender);
  // The check-mail sub-menu (smiCheckMailPopup): every account, then
  // "More..." levels of 20.
  void CheckMailPopup(TTBCustomItem* Menu);
  void CheckAccMailClick(TObject* Sender);
  void ClearRecentDatabases();
  void ClearRecentJotlets();
  // Every toolbar dock of every open window may be dragged unless Locked.
  void LockAllToolbars(bool Locked);
  // The shared date validation: the editor's error text is dropped, its
  // error flag left as the editor set it.
  void dtDatePropertiesValidate(TObject* Sender, const WideString& DisplayText, WideString& ErrorText,
                                bool& Error);

  // The toolbar customisation dialog of the section windows over a toolbar
  // and the command names it offers, modal, applied on OK (the shell sets
  // it); empty while that dialog does not exist.
  std::function<void(TSpTBXToolbar* Toolbar, const std::vector<const char*>& Commands)> CustomizeToolbarDialog;
  // That dialog offering the 28 main-toolbar commands.
  void CustomizeMainToolbar(TSpTBXToolbar* Toolbar);
  // That dialog offering the 14 go-to commands for a sections toolbar.
  void CustomizeSectionToolbar(TSpTBXToolbar* Toolbar);
  // The toolbars of every open section window read again from their
  // "ToolbarOptions" layouts.
  void ReloadSectionToolbars();
  // The customisation dialog over the toolbar (CustomizeToolbarDialog when
  // set, else CommandWindows'); its toolbars reloaded after "Apply to all
  // sections".
  void RunToolbarCustomisation(TSpTBXToolbar* Toolbar, const std::vector<const char*>& Commands);
  // The browser engine's switches, appended to its command line.
  static void AddBrowserEngineSwitches(std::vector<AnsiString>& CommandLine, const TAppSettings& AppSettings);
  // The commands that never become available: the related links' history,
  // its settings, the system's Internet options and the remote database.
  TAction* actHistoryBack = nullptr;
  TAction* actHistoryForward = nullptr;
  TAction* actHistoryClear = nullptr;
  TAction* actRelatedLinksSettings = nullptr;
  TAction* actIESettings = nullptr;
  TAction* actOpenRemoteDatabase = nullptr;
  // The related links visited (never filled) and the position in them.
  std::vector<AnsiString> LinksHistory;
  Integer LinksHistoryPosition = -1;
  void ExecuteLinkHook(const AnsiString& URL);

  // ---- add-new, tool and shared window commands (ItemCommands.cpp) ----
  // What the finance section's selection sets: the selected folder's type
  // and the selected transaction's kind (3 bank, 10 sale, 20 purchase, other
  // general; 0 for none).
  Integer CurrentFinanceFolderType = 0;
  Integer CurrentTransactionKind = 0;
  TAction* actAddNewAppointment = nullptr;
  TAction* actAddNewPassword = nullptr;
  TAction* actAddNewPurchaseTransaction = nullptr;
  TAction* actAddNewBankTransaction = nullptr;
  TAction* actAddNewBookmark = nullptr;
  TAction* actAddNewMail = nullptr;
  TAction* actAddNewNote = nullptr;
  TAction* actAddNewContact = nullptr;
  TAction* actEditContact = nullptr;
  TAction* actEditCurrentNote = nullptr;
  TAction* actShowCalculator = nullptr;
  TAction* actFinanceCategories = nullptr;
  TAction* actFinanceTypes = nullptr;
  TAction* actGenCopy = nullptr;
  TAction* actGenCut = nullptr;
  TAction* actGenPaste = nullptr;
  void actAddNewAppointmentExecute(TObject* Sender);
  void actAddNewPasswordExecute(TObject* Sender);
  void actAddNewPurchaseTransactionExecute(TObject* Sender);
  void actAddNewBankTransactionExecute(TObject* Sender);
  void actAddNewNoteExecute(TObject* Sender);
  void actAddNewContactExecute(TObject* Sender);
  void actEditContactExecute(TObject* Sender);
  void actGenPasteUpdate(TObject* Sender);
  // Whether a default printer is there (IsPrinterInstalled unless a test
  // sets another).
  std::function<bool()> PrinterInstalled;
  // Set while a section window's print or preview runs.
  bool Printing = false;
  // A year planner as a picture of the control through the print preview
  // (Mode 0 previews, 1 prints at once); nothing without a planner.
  void PrintYearPlanner(TControl* Planner, Integer Mode);
  void ShowDocumentStatistics(TObject* Editor);
  // A new message window holding the view's content (only its selection
  // when it has one).
  void ComposeMailFromRichView(TRichViewTarget* View, const WideString& Subject, const WideString& Recipients);
  // Sending to a mobile device does nothing.
  void SendToMobileDevice(TRichViewTarget* View);
  // The Links rows from or to the item; 0 for an id of 0 or less.
  Integer OpenItemLinksQuery(Integer ItemId, Integer ItemKind);
  // The crash reporter's exception event: its own handling applies.
  void MadExceptionHandler1Exception(TObject* Sender);

  // ---- rich-text menu and services (RichTextMenu.cpp) ----
  // The read-only views' context menu; its handlers act on its popup
  // component when that is a rich-text view.
  TPopupMenu* pmRV = nullptr;
  TTBCustomItem* mnurvResearchDO = nullptr;
  TTBCustomItem* mnurvResearchWeb = nullptr;
  TTBCustomItem* tbrvmSendTo = nullptr;
  TTBCustomItem* tbrvmComposeMailfromContent = nullptr;
  TTBCustomItem* tbrvmComposeReplyfromContent = nullptr;
  TTBCustomItem* tbrvmSendToMobileDevice = nullptr;
  TTBCustomItem* tvrvmSendContentasNetworkNote = nullptr;
  TTBCustomItem* tbistNewTask = nullptr;
  TTBCustomItem* tbistNewAppointment = nullptr;
  TTBCustomItem* tbistNewJournal = nullptr;
  TTBCustomItem* tbistNewDocumentsNote = nullptr;
  TTBCustomItem* pmiCopy = nullptr;
  TTBCustomItem* pmiCopyHyperlink = nullptr;
  TTBCustomItem* pmiSelectAllandCopy = nullptr;
  TTBCustomItem* pmiSelectAll = nullptr;
  TTBCustomItem* pmiExport = nullptr;
  TTBCustomItem* pmiPrintSetting = nullptr;
  TTBCustomItem* pmiPrintPreview = nullptr;
  TTBCustomItem* pmiPrint = nullptr;
  // What "Compose Reply from Content..." reads of the messages window's
  // focused message; false without one (or without that window).
  std::function<bool(WideString& Subject, WideString& SentFrom)> FocusedMessage;
  // Whether a menu's component is a rich-text view, and which.
  TRichViewTarget* PopupRichView();
  void pmRVPopup(TObject* Sender);
  bool HyperlinkAtPopupPoint();
  void pmiCopyClick(TObject* Sender);
  void pmiCopyHyperlinkClick(TObject* Sender);
  void pmiSelectAllClick(TObject* Sender);
  void pmiSelectAllandCopyClick(TObject* Sender);
  void mnurichResearchPopup(TTBCustomItem* Menu);
  void mnurichResearchClick(TObject* Sender);
  void mnurvResearchDOClick(TObject* Sender);
  void tbrvmComposeMailfromContentClick(TObject* Sender);
  void tbrvmComposeReplyfromContentClick(TObject* Sender);
  void tvrvmSendContentasNetworkNoteClick(TObject* Sender);
  // "As New Linked ...": NewItemText is the selection while the command runs.
  void RunAsNewLinked(TAction* Command);
  void pmiExportClick(TObject* Sender);
  void pmiPrintSettingClick(TObject* Sender);
  void pmiPrintPreviewClick(TObject* Sender);
  // The research texts' encoding: blank "+", "*-.=@_", ASCII letters and
  // digits kept, every other byte "%" and two upper-case hex digits.
  static AnsiString EncodeResearchText(const AnsiString& Text);
  // The caption of a research item for the trimmed selection.
  static WideString ResearchCaption(const WideString& Text, bool OnTheWeb);
  // The reply subject: "Re: " in front unless it holds "Re:" in any case.
  static WideString ReplySubject(const WideString& Subject);
  // The export's file name for the filter chosen (1 to 6).
  static WideString ExportFileName(const WideString& FileName, Integer FilterIndex);
  void ExportRichView(TRichViewTarget* View, const WideString& Title);
  bool LoadRichViewFromXML(TRichViewTarget* View, TStream* Stream);

  // ---- file links and item editor commands (FileLinks.cpp) ----
  TAction* actAddLinkedFile = nullptr;
  TAction* actAddLinkedLocalFolder = nullptr;
  TAction* actAddNewResource = nullptr;
  TAction* actEditResource = nullptr;
  TAction* actResourceCategories = nullptr;
  TAction* actResourceTypes = nullptr;
  TAction* actAddNewSalesTransaction = nullptr;
  TAction* actAddNewTransaction = nullptr;
  TAction* actEditTransaction = nullptr;
  TAction* actAddSubTask = nullptr;
  TAction* actAddNewDraft = nullptr;
  TAction* actAddNewJournal = nullptr;
  TAction* actImportICAL = nullptr;
  // The disk folder linked last (empty at start).
  WideString LastLinkedFolder;
  void actAddLinkedFileExecute(TObject* Sender);
  void actAddLinkedLocalFolderExecute(TObject* Sender);
  // Each file shorter than 250 characters linked to the current item;
  // the links lists refreshed once.
  void LinkFilesToCurrentItem(const std::vector<WideString>& FileNames);
  // 1 when a window opened for the stored message, 0 otherwise.
  Integer EditDraftMessage(Integer MailId);
  // The contact editor on a new contact read from the vCard, modified.
  void EditContact(TStream* VCard);
  // The address "Copy Full Address" last took, for every contact editor
  // of the run: Street, City, State/Area, Post Code, Country.
  struct TAddressClipboard {
    WideString Street, City, State, PostCode, Country;
  } AddressClipboard;
  void ShowImportExport();
  void actAddNewResourceExecute(TObject* Sender);
  void actEditResourceExecute(TObject* Sender);
  void actAddNewSalesTransactionExecute(TObject* Sender);
  void actAddNewTransactionExecute(TObject* Sender);
  void actEditTransactionExecute(TObject* Sender);
  void actAddSubTaskExecute(TObject* Sender);
  void actAddNewDraftExecute(TObject* Sender);
  void actAddNewJournalExecute(TObject* Sender);
  void actImportICALExecute(TObject* Sender);

private:
  void CreateItemCommands();
  void CreateFileLinkCommands();
  void CreateRichTextMenu();
  void CreateAnnotationImages();
  void ReleaseAnnotationImages();
  void CreateNeverAvailableCommands();
  // Tells the user that a window of the program is not there yet.
  void ReportMissingWindow(const WideString& Title) const;
  // The editor asked for, after the record's row was found (else the
  // message of a gone record): an open editor of one of the kinds with that
  // id comes to the front, else a new one opens.
  void OpenRecordEditor(const TEditorRequest& Request, const AnsiString& TableName,
                        std::initializer_list<TItemEditorKind> OpenKinds);
  void OpenNewEditor(const TEditorRequest& Request, const WideString& Title);
  // The links of a file or folder (60000 or 61000) from the current item;
  // false when none was made.
  bool LinkPathToCurrentItem(const TCurrentItemRef& Item, const WideString& Path, Integer Kind);
  bool RequirePrinter();
  // The adapter over the menu's rich-text view, and the export's file type.
  std::unique_ptr<TRichViewTarget> FPopupAdapter;
  Integer FExportFilterIndex = 1;

public:
  // The calendar-overlay task filter: 200 slots, -1 ending the used ones.
  std::vector<Integer> CalendarOverlayTaskFilter = std::vector<Integer>(200, -1);
  bool CalendarOverlayOn = false;

  // ---- navigation tree: loading, texts, painting, images, order, lookups (NavigationTree.cpp) ----
  // The section windows' parts the folder trees read (not owned); nullptr:
  // no journal window, no filtered list.
  TFolderTreeViews* FolderTreeViews = nullptr;
  // The children of a folder node read from Folders (and, in the message
  // editor's template tree, tag 1400, the folder's messages); ChildCount
  // gets their number.
  void vstPlannersTreeInitChildren(TBaseVirtualTree* Sender, TVirtualNode* Node, Cardinal& ChildCount);
  // Marks a folder node that has rows below it as having children.
  void vstPlannersTreeInitNode(TBaseVirtualTree* Sender, TVirtualNode* Node);
  void vstPlannersTreeGetText(TBaseVirtualTree* Sender, TVirtualNode* Node, Integer Column, TVSTTextType TextType,
                              WideString& CellText);
  // The cell's font and colour, and the node's row height.
  void vstPlannersTreePaintText(TBaseVirtualTree* Sender, TCanvas* TargetCanvas, TVirtualNode* Node, Integer Column,
                                TVSTTextType TextType);
  void vstPlannersTreeGetImageIndex(TBaseVirtualTree* Sender, TVirtualNode* Node, TVTImageKind Kind, Integer Column,
                                    bool& Ghosted, Integer& ImageIndex);
  void vstPlannersTreeCompareNodes(TBaseVirtualTree* Sender, TVirtualNode* Node1, TVirtualNode* Node2,
                                   Integer Column, Integer& Result);
  void vstPlannersTreeCollapsed(TBaseVirtualTree* Sender, TVirtualNode* Node);
  // The node's background and divider bands by its divider code.
  void vstPlannersTreeBeforeCellPaint(TBaseVirtualTree* Sender, TCanvas* TargetCanvas, TVirtualNode* Node,
                                      Integer Column, TVTCellPaintMode CellPaintMode, const TRect& CellRect,
                                      TRect& ContentRect);
  // Whether the node's name may be edited in place.
  void vstPlannersTreeEditing(TBaseVirtualTree* Sender, TVirtualNode* Node, Integer Column, bool& Allowed);
  // The text that loads a folder's children: by order, or for the journal
  // types 100 to 102 by the JournalsTreeSortFieldOrder tail.
  WideString FolderChildrenSQL(Integer FolderType, Integer FolderId) const;
  // The children of a node of a chooser's folder tree (the item chooser's
  // and the folder chooser's): only for a node the signed-in user may open,
  // the rows of "SELECT * FROM Folders WHERE (ParentId=...) ORDER BY
  // Folders.order;" the user may see, each a TFolderNodeData with an empty
  // second text and its custom icon read once. The number of nodes added.
  Cardinal LoadChooserFolderChildren(TBaseVirtualTree* Tree, TVirtualNode* Node);
  // Whether a chooser node shows an expand button: its type is not negative
  // nor one of NoChildTypes and some folder names it as parent.
  bool ChooserNodeHasChildren(Integer FolderType, Integer FolderId, std::initializer_list<Integer> NoChildTypes);
  // The index of the folder in the signed-in user's granted folders; 0 for
  // an administrator, -1 when not granted or without a list.
  Integer UserFolderIndex(Integer FolderId) const;
  // The id of the node or of its nearest ancestor that is granted, else 0.
  Integer GetNearestFolderId(TBaseVirtualTree* Tree, TVirtualNode* Node) const;
  // The lookups: "select" is clear the selection, scroll the node into view
  // centred, focus it and select it, under the busy cursor. SelectNodeById
  // and FindNodeById read every folder's children on the way; the Root
  // ones search the nodes made so far. -1 never matches.
  TVirtualNode* SelectNodeById(TBaseVirtualTree* Tree, Integer Id);
  TVirtualNode* LocateRootNodeById(TBaseVirtualTree* Tree, Integer Id);
  void SelectRootNodeById(TBaseVirtualTree* Tree, Integer Id);
  TVirtualNode* FindRootNodeById(TBaseVirtualTree* Tree, Integer Id) const;
  // The node's folder id; -1 without a folder record.
  Integer GetNodeId(TBaseVirtualTree* Tree, TVirtualNode* Node) const;
  // The list lookups by item id over the section lists' records
  // (TListNodeRecord), children read on the way; the node or nullptr.
  TVirtualNode* SelectTaskNode(TBaseVirtualTree* Tree, Integer Id);
  TVirtualNode* SelectMailNode(TBaseVirtualTree* Tree, Integer Id);
  TVirtualNode* SelectBookmarkNode(TBaseVirtualTree* Tree, Integer Id);
  TVirtualNode* SelectFinanceTransNode(TBaseVirtualTree* Tree, Integer Id);
  TVirtualNode* SelectResourceNode(TBaseVirtualTree* Tree, Integer Id);
  TVirtualNode* SelectContactNode(TBaseVirtualTree* Tree, Integer Id);
  TVirtualNode* SelectVaultNode(TBaseVirtualTree* Tree, Integer Id);
  // Selects the first list node of each id, the first one selected focused.
  bool SelectContactNodes(TBaseVirtualTree* Tree, const std::vector<Integer>& Ids);

  // ---- sign-in ----
  // The built-in administrator with the default login (while the database
  // has no administrator login) or with the stored one, else a resource
  // user. False without a connected database or with both texts empty.
  bool SignIn(const WideString& UserName, const WideString& Password);
  const TSignInState& SignInState() const noexcept { return FSignIn; }
  TSignInState& SignInState() noexcept { return FSignIn; }
  void ResetSignIn();

  // ==== resource users, sign-out, the calendar store and its overlays
  // (SignIn.cpp, CalendarStorageSync.cpp, CalendarOverlays.cpp) ====
  // The Resources rows of that user name and protected password with status
  // 1 to 3, the last one winning; true when one did. Fills the identity, and
  // for status 2 and 3 the rights, time-block links and granted folders; a
  // user (3) takes his ResourceID as the current calendar resource.
  // SignedIn stays the caller's.
  bool SignInResourceUser(const WideString& UserName, const WideString& Password);
  // "Sign In" and "Sign Out" (made with the data module).
  TAction* actSignIn = nullptr;
  TAction* actSignOut = nullptr;
  void actSignInExecute(TObject* Sender);
  void actSignInUpdate(TObject* Sender);
  // Asks (while ConfirmSignOut), saves the state and closes the section
  // windows (a refusing one keeps the user signed in), then forgets the
  // user and shows home with its sign-in panel.
  void actSignOutExecute(TObject* Sender);
  void actSignOutUpdate(TObject* Sender);
  // Hides the home window's sign-in panel when the home window exists.
  void HideHomeAccessPanel();
  // The last successful sign-in through the home window's sign-in panel; 0
  // until then, never reset.
  TDateTime HomeSignInTime = 0;
  // Flips "DoNotDisturb" and the store's reminders; flips the command's own
  // Checked, which the reminder timer reads.
  void actDoNotDisturbExecute(TObject* Sender);
  void actDoNotDisturbUpdate(TObject* Sender);
  void actAutoRefreshCalendarExecute(TObject* Sender);
  void actAutoRefreshCalendarUpdate(TObject* Sender);
  // One line of "vxDataBase.log" in the program folder.
  void LogDatabaseMessage(const WideString& Text);

  // The calendar store every calendar view shows; the data module's for its
  // whole life.
  TSchedulerDBStorage& SchedulerDBStorage() const noexcept { return *FSchedulerDBStorage; }
  // Not owned; without it a reminded item opens nothing.
  TCalendarWindows* CalendarWindows = nullptr;
  // The row of the last event inserted through the store.
  Integer CurrentEventId = 0;
  // When LoadCalendarEvents last started and last finished.
  TDateTime CalendarLoadTime = 0;
  // Rows of DayViewEvents after this many are not loaded.
  Integer CalendarEventLimit = 499999;
  // The whole load after a sign-in: resources, events, the overlays their
  // settings ask for, AfterCalendarLoad.
  void LoadCalendar();
  // Rebuilds the store from DayViewEvents; nothing while a loader runs or
  // without a connection. A failing open runs the repair, the store empty.
  void LoadCalendarEvents();
  // The store's notifications: a posted event of kind 3000 becomes a row, a
  // changed one updates its row (a task, 4000, its dates and resource), a
  // deleted one takes its row and links along. Nothing while a loader runs.
  void SchedulerDBStorageEventInserted(TSchedulerDBStorage& Sender, TSchedulerEvent& Event, bool& Handled);
  void SchedulerDBStorageEventModified(TSchedulerDBStorage& Sender, TSchedulerEvent& Event, bool& Handled);
  void SchedulerDBStorageEventDeleted(TSchedulerDBStorage& Sender, TSchedulerEvent& Event, bool& Handled);
  // Which due reminders alert the signed-in user (Handled false), at the
  // minute of their reminder time.
  void cxSchedulerStorage1RemindersAlertReminder(TSchedulerDBStorage& Sender, TSchedulerReminder& Reminder,
                                                 bool& Handled);
  // Opens a reminded contact date in the contact editor, or an event in the
  // calendar's event editor.
  void cxSchedulerStorage1RemindersOpenEvent(TSchedulerDBStorage& Sender, TSchedulerEvent& Event);
  // The calendar user's image (1 when unknown) and caption ("-?-").
  void SchedulerDBStorageResourcesGetResourceImageIndex(TSchedulerDBStorage& Sender,
                                                        const TSchedulerResource& Resource, Integer& ImageIndex);
  void SchedulerDBStorageResourcesGetResourceNameW(TSchedulerDBStorage& Sender, const TSchedulerResource& Resource,
                                                   WideString& Name);
  // The overlays: each removes its own events and, while its setting is on
  // and the user has its right, adds them again from its table.
  void LoadTasksIntoCalendar();
  void LoadContactDatesIntoCalendar();
  void LoadJournalDatesIntoCalendar();
  void LoadFinanceIntoCalendar();
  // Called last in every load sequence; there is nothing left to do.
  void AfterCalendarLoad();
  // The id's position in CalendarOverlayTaskFilter before its first negative
  // entry; -1 when it is not there.
  Integer IndexOfCachedId(Integer Id) const;

  // ---- maintenance (DatabaseMaintenance.cpp) ----
  // Copies every table of the open database into a new database file.
  void CopyDatabaseTo(const WideString& TargetFileName);
  // True while a repair or compact runs.
  bool MaintenanceRunning() const noexcept { return FMaintenanceRunning; }
  void aTableProgress(TObject* Sender, Double Progress, bool& Abort);
  void EDatabaseProgress(TObject* Sender, Double Progress, bool& Abort);
  // Sender is nullptr when the calendar loader asks for a repair.
  void actRepairDatabaseExecute(TObject* Sender);
  TCommandState actRepairDatabaseUpdate() const;
  void actCompactDatabaseExecute();
  TCommandState actCompactDatabaseUpdate() const;
  void actSetDatabasePasswordExecute();
  TCommandState actSetDatabasePasswordUpdate() const;

  // ---- protected values ----
  // The value stored under Key: kind 1 (a text value) is the only kind;
  // empty for another kind, without a connected database or a row of that
  // key. With several rows the last one read wins. A protected value is
  // deciphered and trimmed of characters below 33 at both ends (the zero
  // padding among them); a plain one is given as it stands.
  WideString ReadProtectedValue(Integer Kind, const WideString& Key);
  // Stores "!" and the protected text of Value in every row of Key, or in a
  // new row when none has it; false only without a connected database. An
  // empty Value is stored the same way and reads back empty.
  bool WriteProtectedValue(const WideString& Key, const WideString& Value);
  // The protected text of Text (Base64, without the "!").
  AnsiString EncryptProtectedValue(const WideString& Text) const;
  // Text Base64-decoded and deciphered, the zero padding included (callers
  // trim it, or show it in an edit, which ends at the first zero).
  WideString DecryptProtectedValue(const AnsiString& Text) const;

  // ---- creation (DataModuleCreate.cpp) ----
  // What the creation does once the objects exist: the date and time stamp
  // formats (from "DateStampFormats.txt" and "TimeStampFormats.txt" of the
  // defaults folder, else the built-in lists, then written there with the
  // folder made when missing), the advertising servers ("adsvrslist.txt" of
  // the data folder, else the built-in list, not written), the sender white
  // and black lists ("whitelist.txt", "blacklist.txt"), the application
  // settings, and the two file settings checked: a missing reports file
  // gives the default back, a missing database file empties
  // "CurrentDatabaseFileName". The note server, the icon lists and the fonts
  // of all forms belong to other parts and are not set up here.
  void DataModuleCreate();
  std::vector<WideString> DateStampFormats;
  std::vector<WideString> TimeStampFormats;
  std::vector<WideString> AdServers;
  // DataFolder + "/Defaults".
  AnsiString DefaultsFolder() const;

  // ---- history and scratchpad databases (SideDatabases.cpp) ----
  // The three databases beside the main one, each with its table objects,
  // made with the data module and connected on first use.
  TPlixDB& CommonStuff() const noexcept { return *FCommonStuff; }
  TPlixDB& WebHistory() const noexcept { return *FWebHistory; }
  TPlixDB& PlxFT() const noexcept { return *FPlxFT; }
  TPlixDBTable& PhraseFolders() const noexcept { return *FPhraseFolders; }
  TPlixDBTable& PhraseProperties() const noexcept { return *FPhraseProperties; }
  TPlixDBTable& Downloads() const noexcept { return *FDownloads; }
  TPlixDBTable& History() const noexcept { return *FHistory; }
  TPlixDBTable& FTLexicon() const noexcept { return *FFTLexicon; }
  // "History.vxs" of the data folder, made with its tables when missing;
  // true when both tables are open. A file that cannot be made or opened
  // gives false.
  bool OpenHistoryDatabase();
  // "Scratchpad.ds4" of the data folder, made when missing with its tables
  // and the six default folders ("Home Page Quotations" becoming
  // HomePageQuoteFolderId); an older scratchpad's plain-memo DocumentBody
  // becomes a wide memo. True when PhraseFolders is open.
  bool OpenCommonStuffDatabase();
  // Stores a download in the row of its FileRef and StartDate (two
  // downloads that started in the same moment keep two rows) and tells the
  // browser windows; false while RememberLastDownloaded is off or the table
  // cannot be opened.
  bool SaveDownloadRecord(Integer FileRef, TDateTime StartDate, TDateTime FinishDate, Integer FileSize,
                          Integer TotalSize, Integer AvgSpeed, Integer ErrorType, Integer FileType, bool IsComplete,
                          bool IsCancelled, const WideString& FileName, const WideString& SourceURL);
  // Stores one visit and tells the browser windows; false while
  // RememberLastVisited is off or the table cannot be opened.
  bool AddWebHistoryVisit(const WideString& URL, const WideString& Title);
  // A phrase of the home page's quotation folder, drawn at random: as HTML
  // (the phrase and the author escaped) or as plain text; "??" without one.
  WideString GetRandomQuotation(bool AsHtml);
  // Draws a number from 0 to Range - 1; the run-time library's Random
  // unless a test sets another.
  std::function<Integer(Integer Range)> RandomNumber;
  // The open browser windows' lists; nullptr while there is no browser.
  TBrowserRows* BrowserRows = nullptr;

  // ---- section windows (DataModuleSections.cpp) ----
  // The window of each section 0 to 14 (4 documents, 5 journal), nullptr
  // until the browser makes it; a window clears its entry when it goes.
  std::array<TSectionWindow*, SectionCount> SectionForms{};
  // The browser windows; nullptr while there is no browser.
  TSectionBrowsers* Browsers = nullptr;
  // The section last switched to (0 at start).
  Integer CurrentSection = 0;
  // Seconds of a monotonic clock; 64 bits, so that the vault's timed lock
  // holds however long the system runs. Tests set their own.
  std::function<UInt64()> MonotonicSeconds;
  // When the vault was last left, on that clock.
  UInt64 VaultLeaveTime = 0;
  // "vellumix://home" ... "vellumix://search" for 0 to 14; empty otherwise.
  static WideString GetSectionURL(Integer Section);
  // Hides and disables the window of sections 0 to 13; others nothing.
  void HideSectionForm(Integer Section);
  // Shows the section in a browser window: nothing above 23 or without the
  // section's right, home while nobody is signed in, home shown (the
  // section still recorded) while no database is open; leaving the vault
  // records the time and locks it with VaultLockAlways, coming back after
  // VaultTimeout_value seconds locks it with VaultLockTimed.
  void SwitchToSection(Integer Section);
  // The entry steps both the switch and a browser's tab click take: home
  // while nobody is signed in, -1 (nothing shown) without the section's
  // right; the vault's leave and timed locks when the section changes; the
  // section recorded. The section to show: home while no database is open.
  Integer EnterSection(Integer Section);
  // Set while SwitchToSection drives the browser windows, whose tab
  // activation then skips EnterSection.
  bool SwitchingSection = false;
  // The right a section needs (0 for none), by the rights catalogue.
  static Integer SectionRight(Integer Section);
  // Closes the section's tab in the last browser window that has one.
  void CloseSectionTab(Integer Section);
  // Closes the section windows (home only when IncludeHome) in their order;
  // false, the rest left open, as soon as one refuses. The search window
  // stays.
  bool CloseSectionForms(bool IncludeHome);

  // ---- the mail status text (DataModuleSections.cpp) ----
  // The text the messages section's header shows while a long mail command
  // runs; empty at start.
  const WideString& MailStatusText() const noexcept { return FMailStatusText; }
  // Store the text and repaint the messages window's header when that window
  // exists, then let pending window messages run so that it shows at once.
  void SetMailStatusText(const WideString& Text);
  void RefreshMailStatus(const WideString& Text);
  // Empties the text and repaints the header.
  void ClearMailStatusText();

  // ---- application settings (AppSettings.cpp) ----
  // The folders of this run (TAppFolders::ForExecutable at creation).
  const TAppFolders& Folders() const noexcept { return FFolders; }
  // Moves the data module to other folders and gives every setting the
  // creation default that follows from them (the data module's creation
  // does this with the folders of the run; tests with their own).
  void SetFolders(const TAppFolders& Value);
  // The settings of section "App"; other units read and change the fields
  // between a load and a save.
  TAppSettings Settings;
  // Makes the program folder the current folder and reads section "App" of
  // the settings file: every key present replaces its field, the lists, the
  // open Jotlets (through JotletWindows), the planner event types and the
  // default tree styles; a file that cannot be reached leaves every default.
  void LoadSettings();
  // Writes or removes the start-up entry, then writes every key of section
  // "App" ("LastParams" empty).
  void SaveSettings();
  // The desktop entry that starts the program at log-in:
  // "$XDG_CONFIG_HOME/autostart/Vellumix1.desktop" (default ~/.config).
  static AnsiString StartupEntryFileName();

  // Components the settings steer.
  TAction* actDoNotDisturb = nullptr;
  TAction* actAutoRefreshCalendar = nullptr;
  TTimer* MailCheckerTimer = nullptr;
  TTBMRUList* mruDatabases = nullptr;
  TTBMRUList* MRUFromAddresses = nullptr;
  TTBMRUList* MRUJotlets = nullptr;
  // The colour dialog's 16 custom colours ("ColorA=F5E6D6" ...).
  std::vector<AnsiString> cdCustomColors;
  // Whether the calendar storage's reminders fire (off while DoNotDisturb).
  bool CalendarRemindersActive = true;
  // The open Jotlet windows, registered by the Jotlet unit; without it no
  // Jotlet is remembered or reopened.
  TJotletWindows* JotletWindows = nullptr;

  // ---- lookups and caches (Lookups.cpp) ----
  // The lookup cache of one of the eight category and type tables by index
  // (LookupTableNames); nullptr once the caches were freed.
  TPlixDBTable* LookupCache(int Index) const noexcept { return FLookupCaches[Index].get(); }
  // Frees the eight lookup caches for good: names are then read from the
  // tables themselves. The categories editor and closing a database call it.
  void FreeLookupCaches();
  // The flag-marker cache "CacheFlagMarkers"; nullptr until CacheFlagMarkers
  // first built it and after FreeFlagMarkerCache.
  TPlixDBTable* FlagMarkerCache() const noexcept { return FFlagMarkerCache.get(); }
  void FreeFlagMarkerCache();
  // What closing a database does here: frees the lookup caches and the
  // flag-marker cache and closes the POP3 store's own table object.
  void CloseLookupTables();
  // Fills CacheTable (made an in-memory table, defined and created when its
  // engine table does not exist) with every row of the lookup table; nothing
  // for an empty name or no object.
  void CacheLookupTable(TPlixDBTable* CacheTable, const AnsiString& LookupTableName);
  // Builds "CacheFlagMarkers" from FlagMarkers in Position order.
  void CacheFlagMarkers();
  // The Color of the row of that id; clWindowColor for an id of 0 or less,
  // a table that is not active or a missing row.
  Integer GetRecordColor(TPlixDBTable* LookupTable, Integer Id);
  // The Name of a category or type; empty for an id of 0 or less, a table
  // that is not active or not one of the eight, or a missing row. With
  // DoubleAmpersands every "&" becomes "&&" (for captions).
  WideString GetLookupName(TPlixDBTable* LookupTable, Integer Id, bool DoubleAmpersands);
  // The image of a flag marker in ImageListFlagMarkers, its custom icon
  // loaded once; 0 without one while ShowEmptyFlagMarkerInTree is on, else
  // -1. LoadFlagImageIndex gives -1 in both cases.
  Integer GetFlagImageIndex(Integer FlagId);
  Integer LoadFlagImageIndex(Integer FlagId);
  WideString GetFlagName(Integer FlagId, bool DoubleAmpersands);
  // Records the folder as the owner of the image just added to
  // ImageListFolders and gives that image's index; -1 for an id of 0 or less
  // or an empty list.
  Integer AddCustomFolderIconIndex(Integer FolderId);
  // The first image whose owner is the folder; -1 when none.
  Integer FindCustomFolderIconIndex(Integer FolderId);
  // The contact whose PrimaryEmailAddress is exactly the address (FolderId
  // set to its Folder); -1, FolderId untouched, when none.
  Integer FindContactByPrimaryEmail(const WideString& Address, Integer& FolderId);
  // As above, else the first contact whose EmailAddresses holds the address.
  Integer FindContactIdByEmail(const WideString& Address);
  // The position of the address in the list, without regard to case; -1
  // for an empty address, a missing list or an address not listed.
  Integer IndexInSenderBlacklist(const WideString& Address);
  Integer IndexInSenderWhitelist(const WideString& Address);
  // The POP3 message-id store. The mail receive thread calls both while the
  // main thread works; they take a lock of their own and run on a table
  // object and queries no other code uses.
  bool AddPop3UIDL(const AnsiString& MsgId);
  bool HasPop3UIDL(const AnsiString& MsgId);
  // The last scheduler resource record of that ResourceID (case-sensitive);
  // nullptr when none or without the list.
  TdvResData* FindResourceByResourceID(const WideString& ResourceID);

  // The images of flag markers and of folders; the maps give the owner id of
  // each image loaded from a record's custom icon (0 for the others).
  TPlixPngImageList* ImageListFlagMarkers = nullptr;
  TPlixPngImageList* ImageListFolders = nullptr;
  std::vector<Integer> FlagMarkerImageMap;
  std::vector<Integer> CustomFolderIconMap;
  // The sender white and black lists (filled from "whitelist.txt" and
  // "blacklist.txt" of the data folder when the data module is made).
  std::unique_ptr<TWideStringList> SenderWhitelist;
  std::unique_ptr<TWideStringList> SenderBlacklist;
  // The visible scheduler resources; nullptr until they were loaded.
  std::unique_ptr<std::vector<TdvResData>> SchedulerResources;

  // ---- reminder timer and scheduler resources (ReminderTimer.cpp) ----
  // Off at creation; the sign-in with the tasks right starts it and a close
  // stops it. Its handler is ReminderTimerTimer.
  TTimer* ReminderTimer = nullptr;
  // What the timer reaches outside the data module; nullptr: the system
  // clock, no sound, no windows.
  TReminderClock* ReminderClock = nullptr;
  TChimeSoundSink* ChimeSound = nullptr;
  TReminderShell* ReminderShell = nullptr;
  TSchedulerStorage* SchedulerStorage = nullptr;
  // Makes the task reminder window on first use; the data module owns it.
  std::function<std::unique_ptr<TTaskReminderWindow>()> TaskReminderWindowFactory;
  // Makes the CSV import window (the program sets it); empty: no window.
  std::function<std::unique_ptr<TCSVImportWindow>()> CSVImportWindowFactory;
  TTaskReminderWindow* TaskReminderWindow() const noexcept { return FTaskReminderWindow.get(); }
  // The task reminders; nullptr until they were loaded.
  std::unique_ptr<std::vector<TCalalarms>> TaskReminders;
  // Set while LoadTaskReminders rebuilds the list, and while the timer walks
  // it.
  bool LoadingTaskReminders = false;
  bool CheckingTaskReminders = false;
  // The two calendar-busy flags: the timer's refresh and the iCalendar
  // import hold the first, the calendar's own loads the second.
  bool CalendarRefreshing = false;
  bool CalendarLoading = false;
  // The calendar window's state that outlives its views: the date the views
  // are anchored on and the selected event's DayViewEvents id (-1 none).
  TDateTime CalendarDate = 0;
  Integer SelectedCalendarEventId = -1;
  // The last automatic calendar check (the data module's creation at first).
  TDateTime LastCalendarCheck = 0;
  // The time by ReminderClock, else the system's.
  TDateTime ReminderNow();
  // Once a minute: the date navigator, the chimes, the calendar refresh and
  // the task reminders that fell due.
  void ReminderTimerTimer();
  void StartReminderTimer();
  void StopReminderTimer();
  // Rebuilds the task reminders from TaskEvents.
  void LoadTaskReminders();
  // Rebuilds the scheduler resources and the storage's resources from the
  // visible Resources rows the signed-in user may see.
  void LoadSchedulerResources();
  // The signed-in user's resource visibility and order ("Resource.<id>.*"
  // in the section of the database and user); an empty Text does nothing.
  void LoadResourceStates(const WideString& Text);
  void SaveResourceStates(const WideString& Text);
  // Empties both lists (closing a database).
  void ClearCalendarLists();
  // Makes the timer and fills the hooks of the sign-in and the close.
  void CreateReminderTimer();

  // ---- section toolbar layouts (ToolbarLayouts.cpp) ----
  // Appends the item of a command name (Entry's when given) in caption mode
  // Mode: a separator, the split buttons of "actOpenDatabase",
  // "actOpenJotlet" and "actStartCheckingMails", or a plain button bound to
  // the data module's action of that name. An unknown name, or a plain
  // command whose action the data module lacks, adds nothing.
  void AddToolbarItem(TSpTBXToolbar* Toolbar, const WideString& Name, const TToolbarCommandEntry* Entry,
                      Integer Mode);
  // Rebuilds the window's "Main Toolbar" (icons from the three lists by the
  // stored size) and "Sections Toolbar" (the section lists) from section
  // "<window name>\<LayoutName>"; a stored count of 0 keeps a toolbar as
  // designed.
  void LoadToolbarLayout(TComponent* Window, const AnsiString& LayoutName, TCustomImageList* Images32,
                         TCustomImageList* Images24, TCustomImageList* Images16);
  void SaveToolbarLayout(TComponent* Window, const AnsiString& LayoutName);
  // Every item of the toolbar in caption mode 0 to 2; other modes do nothing.
  void SetToolbarDisplayMode(TSpTBXToolbar* Toolbar, Integer Mode);
  // Whether the folder holds a file matching "*.jtl".
  bool HasJotletFiles(const WideString& Folder);
  // The data module's action of that name, or nullptr.
  TBasicAction* FindAction(const WideString& Name) const;
  // The pop-up handlers of the mail-check split button and of the Jotlet
  // folder sub-menus, set by the mail and Jotlet units.
  TNotifyEvent smiCheckMailPopup;
  TNotifyEvent sbmJotletsFilesPopup;
  // The data module's small image list (the split buttons' sub-menus) and
  // the section image lists of 16, 24 and 32 pixels (the sections toolbar).
  TCustomImageList* ImageListSmall = nullptr;
  // The program's start fills the shared icon lists from the embedded icon
  // resources when they are empty: ImageListSmall ("IL1_0000" to
  // "IL1_0560", made when there is none), ImageListFolders ("DEFL_0000"
  // to "DEFL_0060", before any custom folder icon joins it) and
  // ImageListFlagMarkers (LoadBuiltInFlagIcons). A binary without those
  // resources keeps the lists as they are.
  void LoadIconLists();
  // Empties ImageListFlagMarkers and loads the built-in flag pictures
  // "FLAGMARK_0000" onward (position 0 is "no marker"), so that the markers'
  // own icons come after them; none without the resources.
  void LoadBuiltInFlagIcons();
  TCustomImageList* ImageListSectionsSmall = nullptr;
  TCustomImageList* ImageListSectionsMedium = nullptr;
  TCustomImageList* ImageListSectionsLarge = nullptr;
  // The annotation markers' icons: 10 closed, then 10 open (16 and 10 high).
  TCustomImageList* ImageListAnnotations = nullptr;
  TCustomImageList* ImageListAnnotationsSmall = nullptr;

  // ---- per-database state (DatabaseState.cpp) ----
  // The state of the open database and user; its creation defaults until a
  // load and again after ResetDatabaseState.
  TDatabaseState DatabaseState;
  // The id of the signed-in user's Resources row; 0 when nobody signed in
  // (and for the built-in administrator).
  Integer UserResourceId = 0;
  // Writes the state under the section of the database and user; nothing
  // while the main database is not connected or no name is known.
  void SaveDatabaseStates(const WideString& DatabaseFileName);
  // Reads every key the section holds; a missing file or section changes
  // nothing. "MainThemeColor" only with SaveThemeColorPerDatabase.
  void LoadDatabaseStates(const WideString& DatabaseFileName);
  // Returns the state to its creation defaults; closing a database calls it
  // after saving the state.
  void ResetDatabaseState();

  // ---- folder types and folder records (FolderTypes.cpp) ----
  Integer GetTopFolderType(Integer FolderType) const { return TopFolderTypeOf(FolderType); }
  Integer GetFolderTypeImageIndex(Integer FolderType) const { return FolderTypeImageIndexOf(FolderType); }
  WideString GetFolderTypeCaption(Integer FolderType, bool Plural) const {
    return FolderTypeCaptionOf(FolderType, Plural);
  }
  // One field each of the default tree style of the folder type's style
  // index; the folder creation copies them into a new folder's row.
  const TDefTreeStyle& DefStyleOf(Integer FolderType) const;
  bool GetDefStyleUseCustomColor(Integer FolderType) const { return DefStyleOf(FolderType).fldrUseCustomColor; }
  bool GetDefStyleUseCustomFont(Integer FolderType) const { return DefStyleOf(FolderType).fldrusecustomfont; }
  AnsiString GetDefStyleFontName(Integer FolderType) const;
  Integer GetDefStyleFontColor(Integer FolderType) const { return DefStyleOf(FolderType).fldrfontcolor; }
  Integer GetDefStyleFontSize(Integer FolderType) const { return DefStyleOf(FolderType).fldrfontsize; }
  bool GetDefStyleFontBold(Integer FolderType) const { return DefStyleOf(FolderType).fldrfontbold; }
  bool GetDefStyleFontItalic(Integer FolderType) const { return DefStyleOf(FolderType).fldrfontitalic; }
  bool GetDefStyleFontUnderline(Integer FolderType) const { return DefStyleOf(FolderType).fldrfontunderline; }
  bool GetDefStyleFontStrikeout(Integer FolderType) const { return DefStyleOf(FolderType).fldrfontstrikeout; }
  Integer GetDefStyleBackgroundColor(Integer FolderType) const { return DefStyleOf(FolderType).fldrBackgroundColor; }
  Integer GetDefStyleDividerType(Integer FolderType) const { return DefStyleOf(FolderType).fldrDividerType; }
  Integer GetDefStyleDividerColor(Integer FolderType) const { return DefStyleOf(FolderType).fldrDividerColor; }
  Integer GetDefStyleDividerHeight(Integer FolderType) const { return DefStyleOf(FolderType).fldrDividerHeight; }
  // The Name of the Folders row; empty when the table is not active or the
  // row is missing.
  WideString GetFolderName(Integer FolderId);
  // Edits the row's ParentId and posts; false when the table is not active
  // or the row is missing.
  bool SetFolderParent(Integer FolderId, Integer ParentId);
  // A row with that ParentId exists; false when the table is not active.
  bool FolderHasChildren(Integer FolderId);
  // NumOfItems of the folder set, or changed by Change, inside a transaction;
  // nothing when Folders is not active, the row is missing or a mail check
  // runs (MailReceiving). An error rolls back and goes no further.
  void SetFolderItemCount(Integer FolderId, Integer Count);
  void AddFolderItemCount(Integer FolderId, Integer Change);
  // The number of rows of the table filed in the folder (FolderId; Folder
  // for Contacts). Raises for a name that is no table of the schema.
  Integer CountFolderItems(const AnsiString& TableName, Integer FolderId);
  // Deletes the rows of the table filed in the folder; true. Raises for a
  // name that is no table of the schema.
  bool DeleteFolderItems(const AnsiString& TableName, Integer FolderId);
  // Set while a mail check runs: the mail threads store messages then. An
  // atomic, since the receive thread writes it.
  std::atomic<bool> MailReceiving{false};

  // ---- transactions (uDMTransactions.cpp) ----
  // Whether the write paths run inside engine transactions; nothing in the
  // program turns it on.
  bool UseTransactions = false;
  // While UseTransactions is on and the main database is connected on the
  // embedded engine: start (unless one is active), commit with a flush, roll
  // back; nothing otherwise.
  void StartTransaction();
  void CommitTransaction();
  void RollbackTransaction();

  // ---- network sticky notes (NetworkNotes.cpp) ----
  // The note server; off until switched on. Its events are the three
  // handlers below, run on the connection threads.
  TIdTCPServer& IdTCPServer1() const;
  void IdTCPServer1Connect(TIdContext& AContext);
  void IdTCPServer1Execute(TIdContext& AContext);
  void IdTCPServer1Disconnect(TIdContext& AContext);
  // One binding of the note port on every address (the constructor calls it).
  void BindNoteServerPort();
  // Switching the server on raises when its port cannot be bound, and takes
  // the received-notes folder of Folders() for the connections to come; off
  // closes every connection and waits for its thread. Settings.CanRecvLANNotes
  // follows the server's state, so that saving the settings stores it.
  bool NoteServerActive() const;
  void SetNoteServerActive(bool Value);
  // Connections open now.
  Integer NoteConnectionCount() const;
  // The last note saved: its path and its sender (a note replaces the one
  // before it). Safe from any thread.
  WideString ReceivedNoteFile() const;
  WideString ReceivedNoteSender() const;
  // The MiniBar, which hears of each saved note by WM_JOTLET_RECEIVED; 0 for
  // none. Start-up sets it once the MiniBar exists.
  void SetNoteArrivalWindow(NativeUInt Window);
  // The folder the notes are saved to (Folders().ReceivedNotesFolder when the
  // server was last switched on); it is never created here.
  AnsiString ReceivedNotesFolder() const;

  // The client: connects and identifies unless already connected, with the
  // busy cursor; a failed connect shows "Unable to connect to " and the host
  // (through Dialogs).
  void ConnectNoteClient(const WideString& SenderName, const AnsiString& Host, Word Port, const WideString& FileName);
  bool SendNoteLine(const AnsiString& Line);
  bool IsNoteClientConnected() const;
  void DisconnectNoteClient();
  // The send command: asks through Sending's dialog and sends the view's
  // content as a note or to the outside sticky-notes program.
  void SendNetworkNote(TNetworkNoteView& View, const WideString& FileName);
  // The notes section's dialog and outside sender (not owned).
  TNetworkNoteSending* NetworkNoteSending = nullptr;
  // Milliseconds the client waits for a connection and for each answer.
  Integer NoteClientConnectTimeout = 5000;
  Integer NoteClientReadTimeout = 1000;

  // The commands: switch the server on, off, and show its state.
  TAction* actNoteServerOn = nullptr;
  TAction* actNoteServerOff = nullptr;
  TAction* actNoteServerState = nullptr;
  void actNoteServerOnExecute(TObject* Sender);
  void actNoteServerOnUpdate(TObject* Sender);
  void actNoteServerOffExecute(TObject* Sender);
  void actNoteServerOffUpdate(TObject* Sender);
  void actNoteServerStateUpdate(TObject* Sender);
  // Start-up, after LoadSettings: the server goes on when
  // Settings.CanRecvLANNotes is set; false when it should but its port cannot
  // be bound (it then stays off, and the setting with it).
  bool StartNoteServer();

  // ---- HTTP ----
  // GETs URL into Stream (the agent "Vellumix", the environment's proxy, 5000
  // ms to connect, redirects followed): the status code, 302 given as 200, 0
  // when no answer came. Only a 200 or 302 body is written: once, at most
  // BytesToRead bytes, with ReadOnce, else in writes of at most 2049 bytes.
  // Headers are further request lines separated by line breaks.
  Integer HttpGetToStream(TStream& Stream, const AnsiString& URL, const AnsiString& Headers, bool ReadOnce,
                          Integer BytesToRead);

  // ---- folder services, phrase folders and the folder properties dialog
  // (FolderServices.cpp, PhraseFolders.cpp, FolderProperties.cpp, FolderTexts.cpp) ----
  // Not owned; without them no folder is chosen, no icon picked and no
  // properties dialog shown.
  TFolderChooser* FolderChooser = nullptr;
  TIconLibrary* IconLibrary = nullptr;
  TFolderPropertiesDialog* FolderPropertiesDialog = nullptr;
  // Set from the folder chooser's flag that folders were added or changed,
  // until the section's tree was rebuilt.
  bool ChooserChangedFolders = false;
  // The user picks an icon for the node's folder: it joins ImageListFolders
  // as the node's image and is stored in customfoldericon, ImageIndex 61.
  void SetCustomFolderIcon(TBaseVirtualTree* Tree, TVirtualNode* Node);
  // The folder chooser; the chosen folder's id, -1 when cancelled or
  // Folders is closed. Folders changed in the chooser rebuild the section's
  // tree, keeping the focused node's path; ChooseFolder then selects the
  // chosen folder's node.
  Integer ChooseFolder(Integer SectionTopType, Integer ChoosableType, Integer SelectedAtStart);
  // The same with the name panel of a new noteboard, document or
  // spreadsheet; Name is handed back after OK.
  Integer ChooseFolderAndName(Integer SectionTopType, Integer ChoosableType, WideString& Name);
  // The tree cleared down to one top node: the section's top folder.
  void ResetFolderTreeRoot(TBaseVirtualTree* Tree, Integer SectionTopType);
  // One child node under Parent (the top level for nullptr).
  TVirtualNode* AddTreeNode(TBaseVirtualTree* Tree, TVirtualNode* Parent, const WideString& Caption, Integer Id,
                            Integer FolderType);
  // The memo shows the wide-memo field of the table's current row.
  void LoadMemoFromWideMemo(TCustomMemo* Memo, TPlixDBTable& Table, const AnsiString& FieldName);
  // The properties dialog of a folder or document of the section trees,
  // applied after Save to the nodes of its scope.
  void ShowFolderProperties(TBaseVirtualTree* Tree, TVirtualNode* Node);

  // The scratchpad's phrase folders (PhraseFolders of CommonStuff); each
  // gives its default (-1, 0, false, nullptr) or does nothing while the
  // table object is closed.
  // A new row (CreationDate now, ModifiedDate 0); its id.
  Integer AddPhraseFolderRecord(Integer ParentId, Integer FolderType, Integer ImageIndex, Integer Order,
                                const WideString& Name);
  // A phrase folder under Node's folder (the invisible root: the top phrase
  // folder), its node focused, selected and expanded; with Edit its name's
  // editing starts. The siblings are not renumbered.
  TVirtualNode* AddPhraseFolderNode(TBaseVirtualTree* Tree, TVirtualNode* Node, const WideString& Name, bool Edit,
                                    Integer FolderType);
  // The same under a node that has a folder record only.
  TVirtualNode* AddPhraseSubFolderNode(TBaseVirtualTree* Tree, TVirtualNode* Node, const WideString& Name, bool Edit,
                                       Integer FolderType);
  void RenumberPhraseFolders(TBaseVirtualTree* Tree, TVirtualNode* Node);
  bool MovePhraseFolder(Integer Id, Integer NewParentId);
  void SetPhraseFolderItemCount(Integer Id, Integer Count);
  Integer GetPhraseFolderParentId(Integer Id);
  Integer GetPhraseFolderDepth(Integer Id);
  bool PhraseFolderHasChildren(Integer Id);
  Integer GetTopPhraseFolderId(Integer FolderType);
  void ShowPhraseFolderProperties(TBaseVirtualTree* Tree, TVirtualNode* Node);

  // ---- shared menus and small commands (DataModuleMenus.cpp, DataModuleCommands.cpp) ----
  // The editors, dialogs and tool windows the commands open (not owned);
  // without it they open none.
  TCommandWindows* CommandWindows = nullptr;
  // The GET that FetchURL makes; HttpGetToStream while empty.
  std::function<Integer(TStream& Stream, const AnsiString& URL, const AnsiString& Headers, bool ReadOnce,
                        Integer BytesToRead)>
      HttpGet;
  // The vault item the vault window has selected; -1 for none.
  Integer CurrentVaultItemID = -1;

  // The commands, named after themselves (FindAction finds them).
  TAction* actExitVx = nullptr;
  TAction* actExportICAL = nullptr;
  TAction* actLaunchQuerySearcher = nullptr;
  TAction* actEditBookmark = nullptr;
  TAction* actEditTask = nullptr;
  TAction* actAddNewTask = nullptr;
  TAction* actEditPassword = nullptr;
  TAction* actEditTaxRates = nullptr;
  // The contacts section's "Address Labels and Letters" (its window's
  // command calls this): the printer message without a default printer,
  // else the merge print window, made once and shown.
  void PrintAddressLabels();
  void actExitVxExecute(TObject* Sender);
  void actExportICALExecute(TObject* Sender);
  void actExportICALUpdate(TObject* Sender);
  void actLaunchQuerySearcherExecute(TObject* Sender);
  void actLaunchQuerySearcherUpdate(TObject* Sender);
  void actEditBookmarkExecute(TObject* Sender);
  void actEditBookmarkUpdate(TObject* Sender);
  void actEditTaskExecute(TObject* Sender);
  void actEditTaskUpdate(TObject* Sender);
  void actAddNewTaskExecute(TObject* Sender);
  void actAddNewTaskUpdate(TObject* Sender);
  void actEditPasswordExecute(TObject* Sender);
  void actEditPasswordUpdate(TObject* Sender);
  void actEditTaxRatesExecute(TObject* Sender);

  // The bookmarks menus. A sub-menu's tag is the folder it stands for (0
  // the top bookmarks folder, -3 the recently visited bookmarks), its help
  // context the browser target that every item made in it copies.
  void sbmGoToURLsPopup(TTBCustomItem* Menu);
  // Offers the item's URL (its hint) to ExecuteLinkURL, else opens it in the
  // browser window of the item's help context.
  void sbmGoToURLsClick(TTBCustomItem* Item);
  // LastBookmarkFolderId becomes the item's tag and actAddBookmark runs.
  void sbmAddURLHereClick(TTBCustomItem* Item);
  // The caption of the last "Add a new bookmark in ..." item chosen.
  WideString AddURLHereCaption;

  // The phrase menus of the scratchpad's phrase folders (tag 0 the top one).
  void sbmInsCommonPhrasePopup(TTBCustomItem* Menu);
  void sbmInsertPhraseIntoEditClick(TTBCustomItem* Item);
  void sbmChoosePhraseClick(TTBCustomItem* Item);
  // An edit box, or a control or form that takes text (TTextInputTarget),
  // has the focus.
  bool IsTextInputFocused() const;
  // The text inserted at the focused text input's caret as Unicode text,
  // the clipboard untouched; false for an empty text or no text input.
  bool InsertTextIntoFocusedControl(const WideString& Text);

  // The list's columns (index order, hidden ones too) and every node, lazy
  // children made, as a CSV file the user chooses: UTF-8, CR LF, every field
  // quoted. Separator 2 is a tab, any other a comma. A file that cannot be
  // written raises, the file left as it was.
  void ExportTreeAsCSV(TVirtualStringTree* Tree, const WideString& Unused, Integer Separator);
  // The data module's shared save dialog; its folder and file-type choice
  // stay from one use to the next.
  TSaveFileDialog SaveDialog1;

  // ---- printing (PrintCommands.cpp) ----
  // The shared print dialog (page numbers may be chosen) and printer setup.
  TPrintDialog* PrintDialog1 = nullptr;
  TPrinterSetupDialog* PrinterSetupDialog1 = nullptr;
  // A list's visible columns and rows, or a rich-text document (all or the
  // selection), through the print preview: Mode 0 previews, 1 prints at
  // once. Without a default printer the printer message shows.
  void PrintTreeView(TVirtualStringTree* Tree, Integer Mode);
  void PrintRichView(TCustomRichView* View, Integer Mode, bool SelectionOnly = false);
  void CreatePrintDialogs();
  // The open database's navigation tree (every section's top folder with
  // all its folders) through PrintTreeView; nothing while not connected.
  void PrintNavigationTree(Integer Mode);
  // Through the preview's protocol when it is registered.
  void RunPrint(Integer Mode, const std::function<void(TPrintPreviewHost&)>& Fill);

  // The column menu of the lists' headers: its popup component is the list.
  TPopupMenu* pmlvHeader = nullptr;
  void pmlvHeaderPopup(TObject* Sender);
  void pmlvHeaderClick(TObject* Sender);
  // Whether an address answers: 200 for 200 or 302, 0 without a connection,
  // else the status; one read of at most 2048 bytes.
  Integer FetchURL(const AnsiString& URL);
  // The home page customisation, or the message why it is not available.
  void CustomizeHomePage();

  // ---- the action list and its catalogue (CommandActions.cpp) ----
  // Holds every action of the data module; its UpdateActions runs on the
  // idle step. Update handlers assign Enabled, then Checked, then Visible,
  // and never write or show anything.
  TActionList* ActionList1 = nullptr;
  // Section switching (category "Sections"): execute switches to the
  // section of the action's tag.
  TAction* actGoToHome = nullptr;
  TAction* actGoToCalendar = nullptr;
  TAction* actGoToContacts = nullptr;
  TAction* actGoToTasks = nullptr;
  TAction* actGoToNotes = nullptr;
  TAction* actGoToJournal = nullptr;
  TAction* actGoToNoteboard = nullptr;
  TAction* actGoToPlanner = nullptr;
  TAction* actGoToReports = nullptr;
  TAction* actGoToMail = nullptr;
  TAction* actGoToBookmarks = nullptr;
  TAction* actGoToPasswords = nullptr;
  TAction* actGoToFinance = nullptr;
  TAction* actGoToResources = nullptr;
  TAction* actGoToSearch = nullptr;
  void actGoToSectionExecute(TObject* Sender);
  void actGoToSectionUpdate(TObject* Sender);
  // Tools, managers and the database commands.
  TAction* actLaunchScratchpad = nullptr;
  TAction* actLaunchIconLibrary = nullptr;
  TAction* actLaunchFilesExplorer = nullptr;
  TAction* actEncryptFiles = nullptr;
  TAction* actDecryptFiles = nullptr;
  TAction* actPasswordGenerator = nullptr;
  TAction* actManageMailRules = nullptr;
  TAction* actManageMailAccounts = nullptr;
  TAction* actLaunchFlagMarkers = nullptr;
  TAction* actAppointmentCategories = nullptr;
  TAction* actAppointmentTypes = nullptr;
  TAction* actTaskCategories = nullptr;
  TAction* actTaskTypes = nullptr;
  TAction* actPlannerEventCategories = nullptr;
  TAction* actSettings = nullptr;
  TAction* actCloseDatabase = nullptr;
  TAction* actOpenDatabase = nullptr;
  TAction* actCreateDatabase = nullptr;
  void actLaunchScratchpadExecute(TObject* Sender);
  void actLaunchIconLibraryExecute(TObject* Sender);
  void actLaunchFilesExplorerExecute(TObject* Sender);
  void actEncryptFilesExecute(TObject* Sender);
  void actDecryptFilesExecute(TObject* Sender);
  void actPasswordGeneratorExecute(TObject* Sender);
  void actManageMailRulesExecute(TObject* Sender);
  void actManageMailRulesUpdate(TObject* Sender);
  void actManageMailAccountsExecute(TObject* Sender);
  void actManageMailAccountsUpdate(TObject* Sender);
  void actLaunchFlagMarkersExecute(TObject* Sender);
  // The five category and type editors and the flag markers: Signed.
  void SignedToolUpdate(TObject* Sender);
  void actCategoriesEditorExecute(TObject* Sender);
  void actSettingsExecute(TObject* Sender);
  void actCloseDatabaseExecute(TObject* Sender);
  // The generic categories editor over a lookup table (1 after OK, 0
  // otherwise); the cached lookups are read again after OK.
  Integer ShowCategoriesEditor(const AnsiString& TableName, const WideString& Title, bool UseColor, bool UseIcon);
  // The add-linked commands (category "Database").
  TAction* actAddLinkedNote = nullptr;
  TAction* actAddLinkedContact = nullptr;
  TAction* actAddLinkedJournal = nullptr;
  TAction* actAddLinkedNoteboard = nullptr;
  TAction* actAddLinkedAppointment = nullptr;
  TAction* actAddLinkedTask = nullptr;
  TAction* actAddLinkedMail = nullptr;
  TAction* actAddLinkedPassword = nullptr;
  TAction* actAddLinkedTransaction = nullptr;
  TAction* actAddLinkedBookmark = nullptr;
  TAction* actAddLinkedResource = nullptr;
  TCommandState actAddLinkedResourceUpdate() const;
  // Compose and capture.
  TAction* actAddBookmark = nullptr;
  TAction* actAddMail = nullptr;
  // Theme (their execute handlers belong to the theme commands).
  TAction* actThemeSetToHarlaxon = nullptr;
  TAction* actThemeSetToHarlaxonLight = nullptr;
  TAction* actThemeSetWindows = nullptr;
  TAction* actThemeCustom = nullptr;
  TAction* actChangeBaseFont = nullptr;
  TAction* actChangeMenuFont = nullptr;
  // Help and information.
  TAction* actHelp = nullptr;
  TAction* actFeedback = nullptr;
  TAction* actHarlaxonWebSite = nullptr;
  TAction* actCustomerSupport = nullptr;
  TAction* actAbout = nullptr;
  TAction* actCheckForUpdates = nullptr;
  void actHelpExecute(TObject* Sender);
  void actFeedbackExecute(TObject* Sender);
  void actHarlaxonWebSiteExecute(TObject* Sender);
  void actCustomerSupportExecute(TObject* Sender);
  void actAboutExecute(TObject* Sender);
  // The help topic of a section number; "Welcome" for any other.
  static AnsiString SectionHelpTopic(Integer Section);
  // The maker's home page and its help-and-support page (build settings).
  AnsiString MakerWebAddress;
  AnsiString MakerSupportAddress;
  // The page a browser window opens with StartInSection 100.
  WideString StartPageAddress = u"vellumix://home";
  // The recent-databases list's click: opens the file in place of the open
  // database, or offers to drop a missing one from the list.
  void mruDatabasesClick(TObject* Sender, const WideString& FileName);

  // ---- add-linked items and compose (AddLinkedCommands.cpp) ----
  // The text the next add command run from code takes as its name.
  WideString NewItemText;
  // The body the next "As New Linked Document" run from code takes in place
  // of NewItemText (the reports window's result as XML).
  WideString NewItemBody;
  // The calendar path's link, set while the scheduler makes the event.
  TPendingLink PendingEventLink;
  bool PendingEventLinkSet = false;
  // Asks whether the new item of that kind is linked to the current item:
  // the source kind (SourceKind and SourceId filled), -1 in the reports
  // section, 0 when nothing is to be created.
  Integer LinkNewItemPrompt(Integer NewKind, Integer& SourceKind, Integer& SourceId);
  // The current item of the current section, without asking; its kind, 0
  // for none.
  Integer GetCurrentItemRef(TCurrentItemRef& Ref) const;
  // A document in a folder the user chooses, selected in the documents
  // section; no link.
  void CreateDocumentNote(const WideString& Title, const WideString& Body);
  // A new message window from the defaults (needs a connection, a user and
  // the compose right).
  void ComposeNewMail(const WideString& From, const WideString& To, const WideString& Subject);
  void actAddLinkedNoteExecute(TObject* Sender);
  void actAddLinkedContactExecute(TObject* Sender);
  void actAddLinkedJournalExecute(TObject* Sender);
  void actAddLinkedNoteboardExecute(TObject* Sender);
  void actAddLinkedAppointmentExecute(TObject* Sender);
  void actAddLinkedTaskExecute(TObject* Sender);
  void actAddLinkedMailExecute(TObject* Sender);
  void actAddLinkedPasswordExecute(TObject* Sender);
  void actAddLinkedTransactionExecute(TObject* Sender);
  void actAddLinkedBookmarkExecute(TObject* Sender);
  void actAddLinkedResourceExecute(TObject* Sender);
  void actAddMailExecute(TObject* Sender);

  // ---- item URLs (ItemURL.cpp) ----
  // The URL of the current item (UTF-8), with one blank and its title when
  // asked; empty without one, while not connected, or when its row is gone.
  void GetItemURL(bool WithTitle, AnsiString& Result);

  // ---- opening links and help (LinkOpening.cpp) ----
  // Opens a link text, trimmed (nothing when empty): "vxhelp://" topics,
  // web addresses (Target 0 a browser window, 1 the bookmarks section's
  // browser, 2 the messages section's; the desktop's browser with
  // ExternalOnly or Browser.LaunchURLsInvxBrowser off), mail addresses,
  // Jotlets, databases and any other file or folder. A program file is never
  // started: its folder opens instead.
  void OpenLink(const AnsiString& Text, Integer Target = 0, bool ExternalOnly = false);
  void OpenLinkExternal(const AnsiString& Text);
  // The URL in browser window number Target (a new tab in number
  // Target - 1000 above 1000), else in a new browser window.
  void OpenURLInBrowserWindow(const AnsiString& URL, Integer Target);
  // The foreground page of the built-in browser ("vxBrowser"): its address,
  // a comma and its quoted title; empty for any other service or no page.
  WideString GetBrowserPageInfo(const AnsiString& Service);
  // Opens the help topic: handed to a listening reader (0), else a reader
  // beside the program started (1), else the online page in a new browser
  // window (0).
  Integer ShowHelpTopic(const AnsiString& Topic);
  // Where help goes; empty: the user's config folder's "Folioscope.ini"
  // (the reader's hand-over store), the runtime folder's "vellumixhelp"
  // socket, the executable's folder and the build's online help address.
  AnsiString HelpParamsFile;
  AnsiString HelpSocketPath;
  AnsiString HelpReaderFolder;
  AnsiString OnlineHelpAddress;

  // ---- adding a bookmark from a browser window (AddBookmark.cpp) ----
  // The address and title of the page the last "Add Bookmark" read.
  WideString LastBrowserPageURL;
  WideString LastBrowserPageTitle;
  // Reads the foreground page of the built-in browser and adds it.
  void actAddBookmarkExecute(TObject* Sender);
  // The thumbnail by GetBrowserImagefromWindowType (Kind 10 the built-in
  // browser, 0 none), then the bookmark editor for the page.
  void AddBookmarkFromBrowser(const WideString& URL, const WideString& Title, Integer Kind);
  // The page's description meta tag, read through "temp/pagedata.html" of
  // the program folder; false when the page could not be had.
  bool GetPageMetaDescription(const WideString& URL, WideString& Description);

  // ---- Jotlet files menu and recent list (JotletMenus.cpp) ----
  // "Create New Jotlet": a new untitled note window in front.
  TAction* actNewJotlet = nullptr;
  void actNewJotletExecute(TObject* Sender);
  // Opens a note file (the recent list's click): a missing one offers its
  // removal from the list; an open one's windows are raised (and read
  // again unless they have unsaved changes); else a new window.
  void MRUJotletsClick(TObject* Sender, const WideString& FileName);
  // Fills a notes submenu with the folder's notes and sub-folders: the
  // Jotlets folder for tag 0, else the folder its hint names.
  void JotletsFilesPopup(TObject* Sender);
  // A file item's click: the file its hint names.
  void sbmJotletsFilesClick(TObject* Sender);

  // ---- shell routines (ShellRoutines.cpp) ----
  // Asks (AskBeforeStartingDialler), then hands the number to the desktop
  // as a "tel:" address, or as "callto://" without UseSystemDefaultDialler.
  void DialPhoneNumber(const AnsiString& Number);
  // Starts the program with the parameters as its argument vector.
  bool RunCommandLine(const AnsiString& Program, const std::vector<AnsiString>& Parameters);
  // A desktop entry for the item link "link name" in the desktop folder,
  // starting this program on DatabaseFile with "-go" and the link; false
  // when none was written.
  bool CreateItemShortcut(const AnsiString& Text, const AnsiString& DatabaseFile);
  // Offers to make this program the desktop's mail handler (a per-user
  // desktop entry named by xdg-mime) unless it already is.
  void RegisterDefaultMailClient();
  // The desktop entry file name of the mail handler.
  static AnsiString MailHandlerEntryName() { return "vellumix-mail.desktop"; }
  // Adds Text to List when missing and lets the user edit the list: "ok"
  // with the edited list after OK, else Text.
  AnsiString EditStringList(const AnsiString& Text, TStrings& List);
  // The password dialog with that caption and the file's name in its label:
  // true and the typed password after OK.
  bool PromptFilePassword(WideString& Password, const WideString& Caption, const WideString& FileName);
  // The shared small windows, through CommandWindows (nothing, an empty
  // text or 0 while a window does not exist): the scratchpad as a modal
  // phrase picker (the phrase chosen, empty when cancelled); the icon
  // library as a modal picker (1 with the icon copied into Icon, else 0);
  // the calculator, made once and shown modeless; the text viewer, made once,
  // emptied and filled with the text or the stream's text, shown modeless.
  WideString ShowScratchpad();
  Integer ShowIconLibrary(TIcon* Icon);
  void ShowQuickCalculator();
  void ShowTextViewer(const WideString& Text);
  void ShowTextInViewer(TStream& Stream);

  // ---- the editors' command pack and spelling (RichTextServices.cpp) ----
  // The rich-text command pack's control panel (made at the first use); the
  // spell checker and the thesaurus over the installed hunspell and MyThes
  // files, none when absent, with the replacement list of
  // "System/AutoCorrect.txt" and the user's words in
  // "Data Files/Dictionaries/UserWords.txt".
  TRVAControlPanel& RVAControlPanel1();
  TRVSpellingSetup& Spelling();
  TSpellChecker* SpellChecker();
  TThesaurus* Thesaurus();

  // ---- the shared XML component of stored bodies (RichViewBodies.cpp) ----
  // Made at the first use with the stored-body settings; each operation binds
  // it to its document and releases it (TRichViewXMLBinding).
  TRichViewXML& RichViewXML1();
  // The text after the view's items, one paragraph a line (styles 0), the
  // unused styles removed, formatted; nothing for an empty text.
  void LoadRichViewText(TCustomRichView* View, const WideString& Text);
  // A stored body into the themed view; a body the component cannot read is
  // shown as its text.
  void LoadXMLIntoRichView(TCustomRichView* View, const AnsiString& Body);
  // A stored body appended after the editor's last item, its styles merged;
  // a body that cannot be read appends nothing.
  void LoadRVFIntoEditor(TCustomRichViewEdit* Editor, const AnsiString& Body);
  // The smileys of the editors' palette (32 x 32 PNG), empty until the
  // first editor fills it.
  TPlixPngImageList& ImageListSmilies();

  // ---- theme, fonts and colour tables (Theme.cpp) ----
  // The data module's colour dialog (the theme's "Other Color..." and the
  // settings dialog's colour pickers) and its font dialog.
  TColorDialog* cd = nullptr;
  TFontDialog* fd = nullptr;
  // The shared colour choice of the section commands: starts at Color (a
  // TColor), keeps the custom colours between calls; true (and Color
  // changed) only on OK.
  bool ColorDialog(Integer& Color);
  // The colour of the theme menu's palette; every change of it goes through
  // ThemeColorPaletteChange.
  Integer ThemeColorPaletteColor() const noexcept { return FThemePaletteColor; }
  void SetThemeColorPaletteColor(Integer Color);
  void ThemeColorPaletteChange(TObject* Sender);
  // The colour of a palette cell; the name stays empty.
  void plixColorSetGetColorInfo(Integer Column, Integer Row, Integer& Color, WideString& Name);
  void actThemeSetToHarlaxonExecute(TObject* Sender);
  void actThemeSetToHarlaxonLightExecute(TObject* Sender);
  void actThemeSetWindowsExecute(TObject* Sender);
  void actThemeCustomExecute(TObject* Sender);
  void actChangeBaseFontExecute(TObject* Sender);
  void actChangeMenuFontExecute(TObject* Sender);
  // The theme of the palette pushed to every open window and section window.
  void ApplyFontsToAllForms();
  // One window's components restyled from the palette.
  void ApplyThemeToForm(TCustomForm* Form);
  // The colour dialog's custom colours and the named colour table.
  void InitColorPalette();
  // The named colour table of the rich-text editors' colour strip.
  std::vector<TNamedColor> NamedColors;

  // ---- update check (UpdateCheck.cpp) ----
  // The version page and the download page (build settings; empty: no
  // update check, and "Check For Updates" hidden).
  AnsiString UpdateVersionPage;
  AnsiString UpdateDownloadPage;
  // The check: true when the user chose to get the new version and
  // ShowResult was false.
  bool CheckForNewVersion(bool ShowResult);
  void actCheckForUpdatesExecute(TObject* Sender);

  // ---- the settings command (SettingsCommand.cpp) ----
  // The hooks into the windows the settings reach.
  TSettingsHooks SettingsHooks;
  // ---- backups (DatabaseBackup.cpp) and maintenance commands (MaintenanceCommands.cpp) ----
  // "Backup Database...", "Restore Database Files..." (no action), "Archive
  // Files..." (TBackupForm), and the Admin menu's orphan clean-up, index
  // commands and cache clean-up; made before the action list, so they join
  // it.
  TAction* actBackupDatabase = nullptr;
  TAction* actRestoreDatabase = nullptr;
  TAction* actBackupFiles = nullptr;
  TAction* actFixOrphanedRecords = nullptr;
  TAction* actBuildIndexTasks = nullptr;
  TAction* actIncrementalIndex = nullptr;
  TAction* actClearDownloadCache = nullptr;
  void actBackupDatabaseExecute(TObject* Sender);
  void actBackupDatabaseUpdate(TObject* Sender);
  void actRestoreDatabaseUpdate(TObject* Sender);
  // Shows TBackupForm modally; its result "yes" (6) closes the MiniBar,
  // which ends the program.
  void actBackupFilesExecute(TObject* Sender);
  void actFixOrphanedRecordsExecute(TObject* Sender);
  void actFixOrphanedRecordsUpdate(TObject* Sender);
  void actBuildIndexTasksExecute(TObject* Sender);
  void actBuildIndexTasksUpdate(TObject* Sender);
  void actIncrementalIndexExecute(TObject* Sender);
  void actIncrementalIndexUpdate(TObject* Sender);
  void actClearDownloadCacheExecute(TObject* Sender);
  // The backup file's name in Folder (with its trailing '/') for the
  // database file at When: "stem (date time).vxm", then "stem (date time)
  // 2.vxm", 3, ... while one exists; / | \ < > ? * : and double quotes
  // become "-".
  static WideString BackupDatabaseFileName(const AnsiString& DatabaseFile, const AnsiString& Folder, TDateTime When);
  // The download manager over Lines (modal): OK (1) when every queued row
  // was downloaded, else Cancel (2). With AutoRun it starts at once and
  // closes when done. The HTML importer calls it for the pictures it needs.
  Integer ShowDownloadDataForm(const std::vector<AnsiString>& Lines, bool AutoRun);

  // ---- the mail check and send (MailCheck.cpp) ----
  // The busy and cancel flags, read and written by the main thread and the
  // mail threads (MailReceiving above).
  std::atomic<bool> MailSending{false};
  std::atomic<bool> MailCancel{false};
  // The accounts of the running check (Active, with a POP3Host) and of
  // sending (ActiveSend, with an SMTPHost), each in Name order.
  std::vector<std::unique_ptr<TMailAccItemData>> ReceiveAccounts;
  std::vector<std::unique_ptr<TMailAccItemData>> SendAccounts;
  TAction* actStartCheckingMails = nullptr;
  TAction* actFinishMailSending = nullptr;
  // The mail section's threads and progress window (not owned); without
  // the factory no check or send starts.
  TMailThreadFactory* MailThreads = nullptr;
  TMailProgressWindow* MailProgress = nullptr;
  // Further trusted authorities (a PEM file) for the mail threads' and the
  // feeds' TLS; empty for the system's own only. Tests set their CA.
  AnsiString RootCertFile;
  // What the messages window shows, which the send thread's counts follow:
  // the Sent and Outbox folders it found (0 until then) and the type of the
  // folder shown (1330 the Outbox, 1340 Sent; 0 for none).
  Integer SentFolderId = 0;
  Integer OutboxFolderId = 0;
  Integer CurrentFolderType = 0;
  // The timer's connected-state test (IsInternetConnected unless a test
  // sets another).
  std::function<bool()> InternetConnected;
  // Starts a check of every account, or of OneAccountToCheck, when no check,
  // send or maintenance runs, the five mail tables are open, the database
  // is connected and a user is signed in.
  void actStartCheckingMailsExecute(TObject* Sender);
  void actStartCheckingMailsUpdate(TObject* Sender);
  // The end handler of both threads, on the main thread.
  void actFinishMailSendingExecute(TObject* Sender);
  void MailCheckerTimerTimer(TObject* Sender);
  // Rebuilds SendAccounts; its count, 0 when it did not run.
  Integer LoadMailAccounts();
  // Sends the EmailList row MessageId through SendAccounts[AccountIndex].
  void StartSendingMail(Integer AccountIndex, Integer MessageId);
  // Every column of the record into the row of its id (the passwords
  // protected); true when a row changed.
  bool UpdateMailAccount(const TMailAccItemData& Account);
  // A new row from the record, its id (-1 without a record); a feed first
  // gets its 1901 folder under ParentFolderId (-1: the Inbox), whose id
  // goes to FolderId and the row (0 for other kinds).
  Integer InsertMailAccount(const TMailAccItemData* Account, Integer& FolderId, Integer ParentFolderId);
  // An account row read into a record: the passwords deciphered, a plain
  // one of an earlier version as it stands.
  void ReadMailAccount(const TPlixDBQuery& Query, TMailAccItemData& Account) const;
  // The progress window: shown in Mode (0 receive, 1 send); updates are
  // ignored while MailCancel is set.
  void ShowMailProgress(bool Show, Integer Mode);
  void UpdateMailProgress(const WideString& Status, Integer Max, Integer Position, const WideString& Detail,
                          Integer Count);
  void CloseMailProgress();
  // Runs Work on the main thread and waits for it (at once when called
  // there); false when the data module went away first, Work not run.
  bool SynchronizeMail(const std::function<void()>& Work);
  // Adds Change to the folder's NumOfItems, even while a check runs (the
  // receive thread's counts, on the main thread).
  void AddReceivedFolderCount(Integer FolderId, Integer Change);
  // The end of a thread: its handler runs on the main thread.
  void MailThreadEnded(TMailThread* Thread);

  // ---- mail rules (MailRules.cpp) ----
  std::vector<TMailRule> MailRules;
  // Imports a waiting "rules.vxb" once, else reads EmailRules by RuleOrder.
  void LoadMailRules();
  // Rewrites EmailRules from MailRules in one transaction; false (the table
  // as it was) when it did not run or failed.
  bool SaveMailRules();
  // The folder for a message: Kind 0 received mail (the Inbox by default,
  // then the junk tests), 2 a feed item or re-applied rule (Outputs.Folder
  // given as the default). The outputs as the first matching rule sets them.
  Integer ApplyMailRules(Integer Kind, const TIdMessage& Message, const WideString& AccountName,
                         const WideString& AccountHost, TMailRuleOutputs& Outputs);

  // ---- junk tests (JunkMailTests.cpp) ----
  // The name server "host:port" the look-ups ask; empty: the system's.
  AnsiString DnsServer;
  // Each blocklist query waits this long for an answer.
  Integer BlocklistQueryTimeoutMs = 5000;
  // A test's resolver in place of the name servers.
  std::function<std::vector<TIPv4Address>(const AnsiString& Name)> ResolveBlocklistName;
  // The first relay of the "Received" lines that a blocklist lists: its
  // listing code ("2" for 127.0.0.2); empty when none.
  WideString CheckSenderIpAgainstBlocklists(const TStrings& HeaderLines);
  WideString QueryDnsBlocklists(const AnsiString& Address);
  // The zones a look-up asks: "dnsbl.txt" of the data folder, else the
  // built-in one.
  std::vector<AnsiString> BlocklistZones() const;
  static const char* BuiltInBlocklistZone();
  static const std::vector<const char*>& DefaultBlocklistZones();
  // Replaces a sender list whole, under the lists' lock.
  void ReplaceSenderList(bool Blacklist, const std::vector<WideString>& Lines);

  // ---- the message store (MessageStore.cpp) ----
  // The store time; Now() unless a test sets another.
  std::function<TDateTime()> MailNow;
  // The id of the last list row a store wrote.
  Integer LastStoredMailId = 0;
  bool StoreReceivedMessage(Integer FolderId, Integer FlagId, bool SetFlag, Integer Colour, TIdMessage& Message,
                            Integer MailType, const AnsiString& RawMessage, Integer& NewId);
  bool StoreReceivedFeedItem(Integer FolderId, Integer FlagId, bool SetFlag, Integer Colour, TIdMessage& Message,
                             Integer MailType, Integer& NewId);
  bool StoreComposedMessage(Integer FolderId, Integer FlagId, bool SetFlag, Integer Colour, TIdMessage& Message,
                            Integer MailType);
  bool StoreMessageFromFile(Integer FolderId, Integer FlagId, bool SetFlag, Integer Colour, TIdMessage& Message,
                            Integer MailType, const AnsiString& FileName);
  bool StoreImportedMessage(Integer FolderId, Integer FlagId, bool SetFlag, Integer Colour, TIdMessage& Message,
                            Integer MailType);
  bool UpdateStoredMessage(Integer MailId, TIdMessage& Message, Integer MailType);
  // A Contacts row for the sender; its id.
  Integer AddSenderToContacts(Integer ContactsFolderId, const WideString& Address, const WideString& SenderText);

  // ---- defaults and list files (ListFiles.cpp) ----
  static const std::vector<TListFileSpec>& ListFileSpecs();
  // The research menu's built-in entries, "caption address" with "%s" for
  // the query (the file "WebResearch.txt" gets all but "Wikiwand").
  static const std::vector<WideString>& BuiltInResearchEntries();
  // The full name of a tag's file; empty for a tag outside the table.
  AnsiString ListFileName(Integer Tag) const;
  // Opens the file of the sender's tag for editing (nullptr counts as 0),
  // made from its defaults first when missing.
  void smiDefaultRichTextTemplateClick(TObject* Sender);

  // ---- the user's dialogs (DatabaseOpen.cpp) ----
  // Through Dialogs; without them (a run without windows) nothing is shown
  // and a question answers with its third button.
  void ShowMessage(TDataModuleMessage Kind, const WideString& Text) const;
  Integer Ask(TDataModuleMessage Kind, const WideString& Text, const std::vector<WideString>& Buttons) const;
  // A question with "Don't show this again." (ShowAgain goes out false once
  // ticked).
  Integer AskOnce(TDataModuleMessage Kind, const WideString& Text, const std::vector<WideString>& Buttons,
                  bool& ShowAgain) const;
  void SetBusyCursor(bool On) const;

  // The image of a folder of a Folders row (NavigationTree.cpp): a stored
  // index up to 60 as it is; above, the folder's own icon in ImageListFolders
  // (read from the row's customfoldericon the first time), or its type's
  // image when it has none or it cannot be read.
  Integer FolderRowImageIndex(Integer FolderId, Integer FolderType, Integer StoredIndex, TPlixDBQuery& Row);

private:
  Integer FThemePaletteColor = 0;
  void CreateThemeCommands();
  void CreateUpdateCheck();
  // The settings dialog's control of a binding from its setting and back;
  // a live control's change applied at once.
  void FillSettingsControl(TSettingsDialog& Dialog, const TSettingBinding& B);
  void ReadSettingsControl(TSettingsDialog& Dialog, const TSettingBinding& B);
  void SettingsLiveChange(TSettingsDialog& Dialog, const TSettingBinding& B);
  // The section of the tree lists: the database's name and the user id;
  // empty when no database name is known.
  AnsiString TreeStateSection() const;
  void ProcessMessages() const;
  void SignInBuiltInAdministrator();
  // After a repair, compact or password change: non-exclusive, connected,
  // the 33 table objects opened in their activation order.
  void ReopenAfterMaintenance();
  // ReopenAfterMaintenance, a failure leaving the database closed.
  void ReopenQuietly();
  void ShowEngineProgress() const;
  // The warning before a maintenance command, with the start button, "&Backup..."
  // (which runs the backup command) and "&Cancel"; true for the start button.
  bool AskToStartMaintenance(const WideString& Text, const WideString& StartButton);
  // The bar at its maximum, the window closed, the cursor back to normal.
  void CloseEngineProgress() const;
  void OpenTablesInActivationOrder(bool WithProgress);
  TCommandState MaintenanceUpdate(Integer Right) const;

  // The navigation tree's own parts (NavigationTree.cpp).
  bool MayLoadFolderChildren(TBaseVirtualTree* Tree, TVirtualNode* Node, Integer FolderType, Integer Id) const;
  bool MaySeeFolderChild(Integer ParentType, bool ParentGranted, Integer ChildType, Integer ChildId) const;
  // Every field of a folder node record but its image from a Folders row.
  void FillFolderRecord(TFolderNodeData& Data, TPlixDBQuery& Row);
  TFolderNodeData* PendingFolderRecord() const;
  void CreateFlagMarkerMenu();
  void CreateToolsMenus();
  void FillToolsMenu();
  void RememberFixedFolder(Integer FolderType, Integer Id);
  TVirtualNode* SelectListNode(TBaseVirtualTree* Tree, Integer Id);
  void CreateNetworkNotes();
  void SaveReceivedNote(TIdContext& AContext, TSimpleClient& Client, Integer Count);
  std::unique_ptr<TNetworkNotes> FNotes;
  std::unique_ptr<TRVSpellingSetup> FSpelling;
  std::unique_ptr<TRVAControlPanel> FRVAControlPanel;
  std::unique_ptr<TRichViewXML> FRichViewXML1;
  TPlixPngImageList* FImageListSmilies = nullptr;
  Integer FlagImageIndex(Integer FlagId, Integer Default);
  void CreateLookupCaches();
  std::array<std::unique_ptr<TPlixDBTable>, LookupTableCount> FLookupCaches;
  std::unique_ptr<TPlixDBTable> FFlagMarkerCache;
  // Guards the POP3 message-id store and its own table object.
  std::mutex FPop3Lock;
  std::unique_ptr<TPlixDBTable> FPop3Table;
  void StoreFolderItemCount(Integer FolderId, Integer Value, bool Add);
  void CreateSettingsComponents();
  void ApplyDoNotDisturb();
  // The do-not-disturb command's caption, hint and image for the setting.
  void ShowDoNotDisturbState();
  void ApplyProgramWideSettings();
  void CollectProgramWideSettings();
  void LoadSettingLists(TplixRegistry& Store, const char* List);
  void SaveSettingLists(TplixRegistry& Store, const char* List);

  TAppFolders FFolders;
  // The linked item's details for a links list; false when its record is missing.
  bool FillLinkDetails(TLinkNodeData& Data, Integer Kind, Integer Id);
  // The smart links of the item's kind (the rows whose switches are on).
  void AddSmartLinks(TBaseVirtualTree* Tree, Integer ItemId, Integer ItemKind);
  void CreateLinksListMenu();
  // A local file link opened (or its folder, with Folder) after asking
  // while AskBeforeLaunchingFile is on.
  void LaunchFileLink(const AnsiString& URL, bool Folder);
  void CreateSideDatabases();
  std::unique_ptr<TPlixDB> FVxOrg;
  std::unique_ptr<TPlixDB> FCommonStuff;
  std::unique_ptr<TPlixDBTable> FPhraseFolders;
  std::unique_ptr<TPlixDBTable> FPhraseProperties;
  std::unique_ptr<TPlixDB> FWebHistory;
  std::unique_ptr<TPlixDBTable> FDownloads;
  std::unique_ptr<TPlixDBTable> FHistory;
  std::unique_ptr<TPlixDB> FPlxFT;
  std::unique_ptr<TPlixDBTable> FFTLexicon;
  std::vector<std::unique_ptr<TPlixDBTable>> FTables;
  std::unique_ptr<TOpenProgressWindow> FOpenProgress;
  bool FDatabaseOpen = false;
  std::atomic<bool> FMaintenanceRunning{false};
  TFixedFolderIds FFixedFolders;
  TSignInState FSignIn;
  std::unique_ptr<TTaskReminderWindow> FTaskReminderWindow;
  // The mail status text.
  WideString FMailStatusText;
  void RepaintMailHeader();

  // The calendar store, its handlers and the sign-in commands.
  void CreateCalendarStore();
  void LoadOverlay(Integer Kind, Integer Right, bool On, const std::function<void()>& AddEvents);
  std::unique_ptr<TSchedulerDBStorage> FSchedulerDBStorage;
  std::unique_ptr<TSchedulerStorage> FSchedulerResources;

  // Shared menus and small commands.
  void CreateMenusAndCommands();
  void OpenItemEditor(TItemEditorKind Kind, Integer Id);
  Integer FTopPhraseFolderId = 0;

  // ---- the action list and the linked items ----
  void CreateActionList();
  void CreateJotletCommands();
  void CreateBackupCommands();
  // The tool windows made so far (owned by the application).
  std::array<TToolWindow*, ToolWindowKindCount> FToolWindows{};
  TTextViewerWindow* FTextViewer = nullptr;
  void ShowToolWindow(TToolWindowKind Kind);
  // Closes the open database, opens FileName in its place with the progress
  // window, remembers it at the top of the recent list, switches home and
  // hides the section access panel; "Unable to access the database." when
  // it cannot be opened. True when a database is open afterwards.
  bool OpenDatabaseInPlace(const WideString& FileName);
  // The add-linked commands' common start: Folders active and the prompt.
  bool AskLinkedItem(Integer NewKind, TPendingLink& Link);
  void AddPendingLink(const TPendingLink& Link, Integer NewId);
  TNewMailMessage NewMailDefaults() const;
  // The current item of the current section by the link prompt's table.
  TCurrentItemRef CurrentItemOfSection() const;
  // A new document, journal entry or noteboard under the folder: its node in
  // the section's folder tree when that window is there, else its row
  // alone; the new id, -1 when none was made.
  Integer AddLinkedFolderItem(Integer Section, Integer ParentId, const WideString& Name, const WideString& Body,
                              TDateTime CreationDate, Integer FolderType);

  // ---- the mail threads ----
  void CreateMailCheck();
  // Every condition of a check's start but the busy flags.
  bool MailTablesReady(bool WithUidStore) const;
  std::unique_ptr<TMailThread> FReadThread;
  // The section's progress window, made with the factory's threads.
  std::unique_ptr<TMailProgressWindow> FOwnMailProgress;
  std::unique_ptr<TMailThread> FSendThread;
  // Alive while the data module is; a thread's queued work holds a weak
  // reference, so nothing runs on a data module that is gone.
  std::shared_ptr<int> FMailLife = std::make_shared<int>(0);
  std::thread::id FMainThreadId;
  std::atomic<bool> FMailClosing{false};
  // Steps of ApplyMailRules on the main thread; false without rules.
  bool EvaluateMailRules(Integer Kind, const TIdMessage& Message, const WideString& AccountName,
                         const WideString& AccountHost, TMailRuleOutputs& Outputs, Integer& TargetFolder);
  // The junk tests after the rules of a received message.
  void RunJunkTests(const TIdMessage& Message, TMailRuleOutputs& Outputs, Integer& TargetFolder);
  // Ends both threads (the data module's end).
  void StopMailThreads();
  // The sender lists are swapped whole under it.
  mutable std::mutex FSenderListsLock;
  // One write of a new message: the body row, then the list row, in one
  // transaction.
  bool StoreNewMessage(Integer FolderId, Integer FlagId, bool SetFlag, Integer Colour, TIdMessage& Message,
                       Integer MailType, const AnsiString& Body, bool ComposedRead, Integer& NewId);
};
