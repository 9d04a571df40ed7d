// The section windows and the browser windows that host them, as the data
// module sees them: small interfaces the shell implements, so that the data
// module switches, closes and locks sections without knowing the windows.
#pragma once

#include <memory>
#include <vector>

#include "datamodule/SettingsDialog.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Types.h"
#include "platform/vcl/Messages.h"

class TBaseVirtualTree;
class TComponent;
class TCustomRichViewEdit;
class TSpTBXRightAlignSpacerItem;

// The section numbers: 0 home, 1 calendar, 2 contacts, 3 tasks, 4
// documents, 5 journal, 6 noteboard, 7 planner, 8 reports, 9 messages, 10
// bookmarks, 11 vault, 12 finance, 13 resources, 14 search; 20 to 23 are
// bookmark views.
inline constexpr Integer SectionCount = 15;
inline constexpr Integer SectionVault = 11;

class TSectionWindow {
public:
  virtual ~TSectionWindow() = default;
  virtual void HideAndDisable() = 0;
  // Asks the window to close; its close query may refuse. A window that
  // closes clears its entry in Tdm::SectionForms.
  virtual void RequestClose() = 0;
  // The vault window's lock command (other windows ignore it).
  virtual void Lock() = 0;
  // Paints the section header again (the mail window's shows the data
  // module's mail status text).
  virtual void RepaintSectionHeader() = 0;
  // Restyles the window from the theme palette (Tdm::ApplyFontsToAllForms).
  virtual void ApplyTheme() {}
  // The right-aligned caption of the window's status bar, where the
  // MiniBar's status texts go; nullptr for a window without one.
  virtual TSpTBXRightAlignSpacerItem* StatusBarCaption() { return nullptr; }
  // Runs the window's own command of that name ("AddNewAppointment"); false
  // when the window has none.
  virtual bool RunSectionCommand(const AnsiString& Name) {
    (void)Name;
    return false;
  }
};

// The section numbers of the windows with folder trees (the messages
// window's header also shows the mail status text).
inline constexpr Integer SectionContacts = 2;
inline constexpr Integer SectionTasks = 3;
inline constexpr Integer SectionDocuments = 4;
inline constexpr Integer SectionJournal = 5;
inline constexpr Integer SectionNoteboard = 6;
inline constexpr Integer SectionPlanner = 7;
inline constexpr Integer SectionMessages = 9;
inline constexpr Integer SectionBookmarks = 10;
inline constexpr Integer SectionFinance = 12;
inline constexpr Integer SectionResources = 13;

class TSectionBrowser {
public:
  virtual ~TSectionBrowser() = default;
  // Whether a tab of the section is there; Activate selects it.
  virtual bool FindTab(Integer Section, bool Activate) = 0;
  // Shown and forced to the foreground.
  virtual void ShowInFront() = 0;
  virtual void AddTab(const WideString& URL, bool Activate) = 0;
  virtual void Navigate(const WideString& URL) = 0;
  // The "Section View" menu entries drop their linked items and the
  // section's tab closes.
  virtual void CloseSectionTab(Integer Section) = 0;
  // The window's number (its tag): 1 for the first browser window, 0 for
  // an embedded one.
  virtual Integer WindowNumber() { return 0; }
  // The current web tab's address, a comma and its title in double quotes;
  // empty when it shows no page.
  virtual WideString PageInfo() { return WideString(); }
  // Its client area saved as a bitmap file; false when it has none.
  virtual bool CaptureToFile(const AnsiString& FileName) {
    (void)FileName;
    return false;
  }
  // What the MiniBar's start action, tray and hot keys ask: the saved tabs
  // reopened (an address that has a tab already is skipped), and the
  // window's minimised state.
  virtual void RestoreTabs() {}
  virtual bool IsMinimized() { return false; }
  virtual void Minimize() {}
  // Restored from minimised and given the focus when it can take it.
  virtual void RestoreFromMinimized() {}
};

class TSectionBrowsers {
public:
  virtual ~TSectionBrowsers() = default;
  // The browser windows in the screen's form order, first to last.
  virtual std::vector<TSectionBrowser*> Windows() = 0;
  // A new browser window.
  virtual TSectionBrowser* NewWindow() = 0;
  // The embedded browser of the bookmarks (10) or messages (9) section
  // window; nullptr when that window or its browser does not exist. With
  // ShowPage the window's record tabs switch to the browser's page first;
  // without it the browser is given only while that page is shown.
  virtual TSectionBrowser* EmbeddedBrowser(Integer Section, bool ShowPage) {
    (void)Section;
    (void)ShowPage;
    return nullptr;
  }
};

// ---- what the navigation trees' handlers ask of the section windows ----
// A section window with a folder tree also implements the interface of its
// kind below; the data module finds it in Tdm::SectionForms by section
// number. The node records of the item lists belong to the windows.

class TBaseVirtualTree;
class TFolderNodeData;
class TObject;
class TVirtualNode;

class TFolderSectionWindow {
public:
  virtual ~TFolderSectionWindow() = default;
  virtual void RepaintSectionHeader() = 0;
};

// A section's item list, with its card grid where it has one; its nodes'
// records are TListNodeRecords.
class TSectionItemList {
public:
  virtual ~TSectionItemList() = default;
  // The list control; nullptr while there is none.
  virtual TBaseVirtualTree* ItemList() = 0;
  // Whether a drag comes from the list or its card grid.
  virtual bool IsItemSource(const TObject* Source) = 0;
  // Items moved to another folder leave the list, and their cards the grid.
  virtual void RemoveItems(const std::vector<Integer>& Ids) = 0;
};

// The documents window and the journal window.
class TNotesSectionWindow : public TFolderSectionWindow {
public:
  // Saves the open document or journal entry when it changed.
  virtual void SaveCurrent() = 0;
  virtual void ShowNode(const TFolderNodeData& Node) = 0;
  // The related-links list of the item view.
  virtual TBaseVirtualTree* vstNoteLinks() = 0;
};

class TTasksSectionWindow : public TFolderSectionWindow, public TSectionItemList {
public:
  virtual void LoadFolder(const TFolderNodeData& Node) = 0;
  // -1 empties the detail pane.
  virtual void ShowTaskDetails(Integer TaskId) = 0;
  // Whether the list hides tasks by its status, tab or due-date filters.
  virtual bool ListFiltered() const { return false; }
};

class TNoteboardSectionWindow : public TFolderSectionWindow {
public:
  virtual void SaveIfModified() = 0;
  virtual void ShowTreeNode(const TFolderNodeData& Node) = 0;
  // The board, the cells list and the panels drawn again.
  virtual void RefreshView() {}
  // The related-links list of the focused block.
  virtual TBaseVirtualTree* NoteboardLinksList() { return nullptr; }
};

class TPlannerSectionWindow : public TFolderSectionWindow {
public:
  virtual void LoadPlanner(const TFolderNodeData& Node) = 0;
  // Whether a drag comes from the planner grid.
  virtual bool IsPlannerGrid(const TObject* Source) = 0;
  // The ids of the grid's selected items, first selected first.
  virtual std::vector<Integer> SelectedPlannerItems() = 0;
  // The item leaves the grid (it went to another planner).
  virtual void RemovePlannerItem(Integer Id) = 0;
};

// The contacts, bookmarks, vault and resources windows, and the base of the
// messages and finance windows.
class TRecordsSectionWindow : public TFolderSectionWindow, public TSectionItemList {
public:
  virtual void LoadFolderList(const TFolderNodeData& Node) = 0;
  // -1 clears the preview.
  virtual void ShowRecordDetails(Integer Id) = 0;
};

class TMailsSectionWindow : public TRecordsSectionWindow {
public:
  // Moves the selected messages to the folder (the second argument is 0).
  virtual void MoveMessages(Integer TargetFolderId, Integer Reserved) = 0;
  // The folder's tree node counts change by Items and, for mail group
  // Group (0 to 9), its read count by Read; the node is repainted.
  virtual void AddToFolderNodeCounts(Integer FolderId, Integer Items, Integer Group, Integer Read) = 0;
  // A message just stored in the folder joins the list when that folder is
  // shown.
  virtual void AddStoredMessageToList(Integer FolderId, Integer MessageId) = 0;
  // The message editor moved its message to the folder. FromList (deleted,
  // Junk): the message leaves the list and its neighbour is selected;
  // otherwise the target folder is selected or the current one shown again,
  // as after a drag. Without an override the row only leaves the list.
  virtual void MessageMovedByEditor(Integer MessageId, Integer TargetFolderId, bool FromList) {
    (void)TargetFolderId;
    if (FromList) RemoveItems({MessageId});
  }
};

class TFinanceSectionWindow : public TRecordsSectionWindow {
public:
  virtual void SaveSpreadsheet() = 0;
  // -1 empties the lower list.
  virtual void ShowTransactionLines(Integer TransactionId) = 0;
  // The lists' column layout under the current finance folder type.
  virtual void SaveListLayout() = 0;
  virtual void LoadListLayout() = 0;
  // Collapses the detail splitter SplitterFinanceDet.
  virtual void CollapseDetailSplitter() = 0;
  // The kind of the list's focused transaction; -1 without one.
  virtual Integer FocusedTransactionKind() = 0;
};

// What the navigation trees' pointer handlers reach of the MiniBar: its
// balloon and the node it was last shown for, and the pending flag or icon
// action (the tree and node stored before the message is posted).
class TNavigatorMiniBar {
public:
  virtual ~TNavigatorMiniBar() = default;
  virtual void ShowBalloon(Integer X, Integer Y, const WideString& Title, const WideString& Text, Byte Kind,
                           Integer Seconds, Byte Corner) = 0;
  // Starts closing the balloon.
  virtual void HideBalloon() = 0;
  virtual Integer BalloonClientWidth() = 0;
  // The id, as text, of the node the balloon was last shown for.
  virtual WideString BalloonNodeId() = 0;
  virtual void SetBalloonNodeId(const WideString& Id) = 0;
  virtual bool TreeActionBusy() = 0;
  virtual void SetTreeActionBusy(bool Value) = 0;
  virtual void SetPendingNode(TBaseVirtualTree* Tree, TVirtualNode* Node) = 0;
  // Posts WM_SHOW_FLAG_MENU or WM_TREE_DEFERRED_ACTION to the MiniBar.
  virtual void PostTreeAction(Cardinal Msg) = 0;
};

// Posted to the MiniBar by the navigation trees once the pending tree and
// node are stored: the flag-marker menu, and the choice of a custom icon.
inline constexpr Cardinal WM_SHOW_FLAG_MENU = WM_USER + 203;
inline constexpr Cardinal WM_TREE_DEFERRED_ACTION = WM_USER + 204;

// What the folder trees' loading and drawing read of the section windows:
// the journal window's tree and its date navigator, and whether the
// messages' or the tasks' list shows a filtered view.
class TFolderTreeViews {
public:
  virtual ~TFolderTreeViews() = default;
  // The journal window's folder tree; nullptr while there is no window.
  virtual TBaseVirtualTree* JournalTree() = 0;
  // The date navigator's mode (its tag): 0 its shown dates, 1 its
  // selected days, 2 every entry.
  virtual Integer JournalNavigatorMode() = 0;
  virtual void JournalShownDates(TDateTime& First, TDateTime& Last) = 0;
  // False when no day is selected.
  virtual bool JournalSelectedDates(TDateTime& First, TDateTime& Last) = 0;
  // The text of the period the journal window shows.
  virtual WideString JournalPeriodText() = 0;
  virtual bool MailListFiltered() = 0;
  virtual bool TasksListFiltered() = 0;
};

// ---- folder choosers, icons and the folder properties dialog ----
class TIcon;
class TStream;

// A section window whose folder tree the data module rebuilds after the
// folder chooser changed folders.
class TSectionFolderTree {
public:
  virtual ~TSectionFolderTree() = default;
  virtual TBaseVirtualTree* FolderTree() = 0;
};

// The journal window's date navigator, as a changed journal date moves it.
class TJournalDateNavigator {
public:
  virtual ~TJournalDateNavigator() = default;
  // Marks the dates that have entries; 0 and 0 mean the navigator's
  // visible range.
  virtual void LoadJournalDates(TDateTime FromDate, TDateTime ToDate) = 0;
  virtual void GoToDate(TDateTime Date) = 0;
  // Reloads the window's folder tree.
  virtual void Refresh() = 0;
};

// The documents and journal windows' editor, as document links and the
// search window reach it.
class TNotesEditorLinks {
public:
  virtual ~TNotesEditorLinks() = default;
  // Scrolls the editor so that the first checkpoint of exactly that name is
  // at the top; false, the view unchanged, when there is none.
  virtual bool GoToAnchor(const WideString& Anchor) = 0;
  // The text into the quick-search box, then "Find First".
  virtual void RunQuickSearch(const WideString& Text) = 0;
};

// What the folder chooser ("Choose A Folder") is given and gives back.
struct TFolderChoice {
  Integer SectionTopType = 0;
  // The folder type that may be chosen.
  Integer ChoosableType = 0;
  // The folder selected at start; -1 for none.
  Integer SelectedAtStart = -1;
  // The name panel for a new document, with its label and the name (edited
  // in place).
  bool ShowName = false;
  WideString NameLabel;
  WideString Name;
  // After OK: the chosen folder.
  Integer FolderId = -1;
  // The user added or changed folders in the dialog (also when cancelled).
  bool FoldersChanged = false;
};

class TFolderChooser {
public:
  virtual ~TFolderChooser() = default;
  // Runs the dialog modally; true for OK.
  virtual bool Execute(TFolderChoice& Choice) = 0;
};

// The icon library picker.
class TIconLibrary {
public:
  virtual ~TIconLibrary() = default;
  // True when the user chose an icon, which is then in Icon.
  virtual bool ShowIconLibrary(TIcon& Icon) = 0;
};

// Which nodes the text colour, text style, divider and background apply to.
enum TFolderPropertiesScope { fpsOnlySelectedItems, fpsAllSubSameTypes, fpsAllSubTypes };
// The background radio buttons rbTrans, rbSolid, rbVert and rbHorz.
enum TFolderBackground { fbTransparent, fbSolid, fbVerticalGradient, fbHorizontalGradient };

// The content of the folder properties dialog ("Folder Item Properties"):
// what the data module puts into its controls and reads back after Save.
struct TFolderProperties {
  // The phrase folder form: no flag marker, divider, background, scope or
  // defaults; the "Choose Icon..." button shows ButtonImageIndex.
  bool PhraseFolder = false;
  WideString ItemName;  // LuEdit1
  bool ItemNameEnabled = true;
  WideString CreatedBy;  // LuEdit2
  WideString CreatedOn;  // LuEdit3, read-only
  // A journal entry: Label3 reads "Journal Date", LuEdit3 is hidden and the
  // date box edTransDate shows TransDate.
  bool JournalDate = false;
  TDateTime TransDate = 0;
  WideString ItemType;  // LuEdit4, read-only
  WideString Comments;  // LuMemo1
  // The flag marker menu TBXSubmenuItem31: its tag, caption and image.
  Integer FlagTag = 0;
  WideString FlagCaption;
  Integer FlagImageIndex = -1;
  // LuCheckBox5 and the font controls.
  bool UseCustomFont = false;
  WideString FontName;  // lstFonts
  Integer FontColor = 0;  // ColorPickerButton1
  Integer FontSize = 8;  // spFontSize
  bool Bold = false, Italic = false, Underline = false, StrikeOut = false;  // LuCheckBox1..4
  // "Use custom icon:" (LuRadioButton4) with the dialog's icon; else "Use
  // default icon" (LuRadioButton3).
  bool UseCustomIcon = false;
  std::shared_ptr<TIcon> Icon;
  Integer ButtonImageIndex = -1;  // LuButton3
  Integer DividerColor = 0;  // cpDividerColor
  Integer DividerHeight = 1;  // spDividerHeight
  bool TopDivider = false;  // cbDivider
  bool BottomDivider = false;  // cbDividerBottom
  Integer BackgroundColor = 0;  // cpBackgroundColor
  TFolderBackground Background = fbTransparent;
  TFolderPropertiesScope Scope = fpsOnlySelectedItems;
  // rbAllSubSameTypes and rbAllSubTypes are enabled.
  bool SubScopesEnabled = false;
  WideString OnlySelectedCaption = u"Only the selected items";
  WideString AllSubSameTypesCaption;
  WideString AllSubTypesCaption;
  bool MakeAsDefault = false;  // cbMakeAsDefault, "Keep as new defaults"
};

class TFolderPropertiesDialog {
public:
  virtual ~TFolderPropertiesDialog() = default;
  // Shows the dialog modally over Properties; true for Save, Properties
  // then holding what the user set.
  virtual bool Execute(TFolderProperties& Properties) = 0;
};

// ---- the editors, dialogs and tool windows the data module's commands open ----

// The item editors that are opened for one record each.
enum TItemEditorKind : Integer {
  ekBookmark, ekTask, ekVaultItem,
  // The contact and resource editors, and the four finance editors: the
  // general one, the bank one, and the one of sales and purchases (its
  // transaction kind tells the two apart).
  ekContact, ekResource, ekGeneralTransaction, ekBankTransaction, ekSaleTransaction, ekPurchaseTransaction,
  // A task editor made for a sub-task.
  ekSubTask
};

class TItemEditorWindow {
public:
  virtual ~TItemEditorWindow() = default;
  virtual TItemEditorKind EditorKind() const = 0;
  // The record the editor holds (-1 for a new one).
  virtual Integer EditedId() const = 0;
  // Restored, shown and forced to the foreground.
  virtual void BringToFront() = 0;
  // A task editor shows the label of its custom date field ("Tickle date").
  virtual void ShowCustomDateLabel(const WideString& Label) { (void)Label; }
  // The editor's related-links list, refreshed with every other; nullptr
  // for an editor without one.
  virtual TBaseVirtualTree* LinksList() { return nullptr; }
};

// ---- what the command actions hand to the windows they open ----

// The link a new item gets once its editor saves it: the link prompt's
// result, the item it was asked for (source kind and id) and the kind of the
// new item. Only a source kind above 0 gives a Links row: the reports
// section's prompt answers -1 with no source at all.
struct TPendingLink {
  Integer PromptResult = 0;
  Integer SourceKind = 0;
  Integer SourceId = 0;
  Integer TargetKind = 0;
  bool WritesLink() const noexcept { return PromptResult != 0 && SourceKind > 0; }
};

// The item current in the current section, as the commands that link to it
// see it: its item kind (0 for none) and id.
struct TCurrentItemRef {
  Integer Kind = 0;
  Integer Id = 0;
};

// A new message window ("Vellumix - Compose New Mail Message"): what goes
// into its boxes before it shows, and the link it writes once sent or saved.
struct TNewMailMessage {
  WideString Caption;
  WideString From;
  WideString To;
  WideString Subject;
  WideString CC;
  WideString BCC;
  // Forced to the foreground once shown.
  bool ForceForeground = false;
  TPendingLink Link;
};

// The editors a linked item is created in; each gets the pending link.
enum TLinkedEditorKind : Integer { leTask, leContact, leTransaction, leBookmark, leResource };

// The modeless tool windows, made once and shown again on later calls.
enum TToolWindowKind : Integer {
  twScratchpad, twIconLibrary, twFilesExplorer, twQuickCalculator, twEncryptFiles, twDecryptFiles, twPasswordGenerator
};
constexpr Integer ToolWindowKindCount = 7;

class TToolWindow {
public:
  virtual ~TToolWindow() = default;
  virtual void Show() = 0;
  // The application's hint setting, given before each show.
  virtual void SetShowHints(bool Value) { (void)Value; }
};

// The tool windows of the parts above the data module that the program links
// in: each registers its maker as the program starts, and the data module
// asks it when the shell's windows have none of that kind. The window stays
// the maker's (made once, kept for the program's run); its windows take the
// data module's folders.
class Tdm;
void RegisterToolWindowMaker(TToolWindowKind Kind, TToolWindow* (*Maker)(Tdm& Dm));
TToolWindow* MakeRegisteredToolWindow(TToolWindowKind Kind, Tdm& Dm);
// The search window registers how it is shown (made once and kept) the same
// way; false while none is registered.
void RegisterSearchWindow(void (*Show)(Tdm& Dm));
bool ShowRegisteredSearchWindow(Tdm& Dm);
// The merge print window ("Address Labels and Letters") likewise.
void RegisterMergePrintWindow(void (*Show)(Tdm& Dm));
bool ShowRegisteredMergePrintWindow(Tdm& Dm);
// The calendar's reminder window, made by the calendar store's reminders
// when reminders fall due; nullptr while none is registered.
class TSchedulerReminders;
class TSchedulerReminderWindow;
void RegisterCalendarReminderWindowMaker(TSchedulerReminderWindow* (*Maker)(Tdm& Dm, TSchedulerReminders& Of));
TSchedulerReminderWindow* MakeRegisteredCalendarReminderWindow(Tdm& Dm, TSchedulerReminders& Of);
// What the merge print window reads of the contacts section window's list
// (the window in Tdm::SectionForms[SectionContacts] implements it): the
// contact ids of its rows in tree order, or of its selected rows only; a row
// without a contact gives 0 or less.
class TContactListRows {
public:
  virtual ~TContactListRows() = default;
  virtual std::vector<Integer> ContactIds(bool SelectedOnly) = 0;
};
// Research: the search window shown with Words in its words box and
// searched (unless it searches as one types). The browser's section page of
// the search: the window docked into Host. Both false while none is
// registered.
class TWinControl;
void RegisterSearchWindowResearch(void (*Research)(Tdm& Dm, const WideString& Words));
bool ResearchInRegisteredSearchWindow(Tdm& Dm, const WideString& Words);
void RegisterSearchWindowDock(void (*Dock)(Tdm& Dm, TWinControl* Host));
bool DockRegisteredSearchWindow(Tdm& Dm, TWinControl* Host);

// The tools' list editor ("List"): the lines with the one equal to Current
// focused, modal; true after "&Save", with Lines as the user left them.
// nullptr while none is registered.
using TListEditorRoutine = bool (*)(std::vector<WideString>& Lines, const WideString& Current);
void RegisterListEditor(TListEditorRoutine Editor);
TListEditorRoutine RegisteredListEditor();
// The tools' categories editor over one of the lookup tables; 1 after
// "&Save", else 0. nullptr while none is registered.
using TCategoriesEditorRoutine = Integer (*)(const AnsiString& TableName, const WideString& Title, bool UseColor,
                                             bool UseIcon);
void RegisterCategoriesEditor(TCategoriesEditorRoutine Editor);
TCategoriesEditorRoutine RegisteredCategoriesEditor();
// The tools' "Import CSV as a New Table" over a rich-text editor, owned by
// Owner, modal; true when it inserted the table. nullptr while none is
// registered.
using TCSVTableDialogRoutine = bool (*)(TComponent* Owner, TCustomRichViewEdit& Editor, const WideString& FileName);
void RegisterCSVTableDialog(TCSVTableDialogRoutine Dialog);
TCSVTableDialogRoutine RegisteredCSVTableDialog();

// The plain-text viewer, made once and kept: each call empties it, fills it
// and shows it modeless.
class TTextViewerWindow {
public:
  virtual ~TTextViewerWindow() = default;
  // The text as one paragraph.
  virtual void ShowText(const WideString& Text) = 0;
  // The text the stream holds from its position.
  virtual void ShowStream(TStream& Stream) = 0;
};

// The modal managers, each shown only while its table is active.
enum TManagerKind : Integer { mkMailRules, mkMailAccounts, mkFlagMarkers };

// What the bookmark editor starts with when a page becomes a bookmark.
struct TNewBookmark {
  WideString URL;
  WideString Title;
  TDateTime CreatedOn = 0;
  // Set (with a visit count of 1) unless the address is the empty
  // "http://www.".
  TDateTime LastVisited = 0;
  Integer VisitCount = 0;
};

// What an editor window for one record is made with: the editor, the
// record (-1 a new one, which the window initialises as new; else it loads
// the row), and what some editors take besides.
struct TEditorRequest {
  TItemEditorKind Kind = ekContact;
  Integer Id = -1;
  // The window's caption; empty keeps the editor's own.
  WideString Caption;
  // The sales and purchase editor: its transaction kind (10 sale, 20
  // purchase), which of its three kind images shows, the caption of its kind
  // menu and of its contact chooser.
  Integer TransactionKind = 0;
  WideString KindMenuCaption;
  WideString ContactChooserCaption;
  // The help panel's colour; -1 keeps the editor's own.
  Integer HelpPanelColor = -1;
  // A sub-task's parent task.
  Integer ParentTaskId = -1;
  // A vault item editor's secret boxes start masked (1) or not (0); -1: as
  // the vault window shows them.
  Integer HidePasswords = -1;
  // A new contact read from a vCard (not owned), after which the editor
  // counts as modified.
  TStream* VCard = nullptr;
};

class TIdMessage;

// The message window ("TMailMsgForm"), owned by the application once made.
class TMailMessageWindow {
public:
  virtual ~TMailMessageWindow() = default;
  virtual void SetCaption(const WideString& Caption) = 0;
  // The message the window holds; the data module parses a stored body into
  // it before the window shows it.
  virtual TIdMessage& Message() = 0;
  // The stored message the window edits, and its folder.
  virtual void SetEditedMail(Integer MailId, Integer FolderId) = 0;
  // The address boxes and the subject.
  virtual void SetFields(const WideString& From, const WideString& To, const WideString& Subject,
                         const WideString& CC, const WideString& BCC) = 0;
  // The message's body into the editor, and the read-only mode.
  virtual void LoadMessageBody() = 0;
  virtual void SetReadOnly() = 0;
  virtual void RefreshAttachmentList() = 0;
  virtual void RefreshHeaderList() = 0;
  // A new draft template (source message -2): its help panel says so.
  virtual void SetDraftTemplate() = 0;
  virtual void InsertNewMailTemplate() = 0;
  // Whether the window writes rich text (else plain text).
  virtual bool RichFormat() = 0;
  // The content in the rich-text document format (themed as a Unicode view
  // and formatted), or as plain text in one update bracket.
  virtual void LoadRichContent(TStream& Stream) = 0;
  virtual void LoadPlainContent(const WideString& Text) = 0;
  virtual void ShowModeless() = 0;
  // The editor takes the focus when it can.
  virtual void FocusEditor() = 0;
  virtual void ForceForeground() = 0;
};

class TSpTBXToolbar;
// How the toolbar customisation ended: no such window, cancelled, applied
// to the one toolbar, or applied with its layout written for all sections.
enum TToolbarCustomisation { tcMissing, tcCancelled, tcApplied, tcAppliedToAll };

class TCommandWindows {
public:
  virtual ~TCommandWindows() = default;
  // The open item editors in the screen's form order, first to last.
  virtual std::vector<TItemEditorWindow*> ItemEditors() = 0;
  // A new editor of that kind for the record Id, loaded from its row and
  // shown; a vault item editor first takes HidePasswords when one is given.
  virtual void OpenItemEditor(TItemEditorKind Kind, Integer Id, const bool* HidePasswords) = 0;
  // A task editor for a new task (id -1, prepared from the new-task
  // defaults), shown modeless.
  virtual void OpenNewTaskEditor() = 0;
  // The vault window's password-hiding state; false when that window does
  // not exist.
  virtual bool VaultHidesPasswords(bool& Hidden) = 0;
  // Closes the MiniBar, whose close query ends the program; nothing when it
  // does not exist.
  virtual void CloseMiniBar() = 0;
  // The import and export wizard, modal, at that step with ExportFile in its
  // export-file box; freed afterwards.
  virtual void ShowImportExportWizard(Integer Step, const WideString& ExportFile) = 0;
  // The search window, made on first use and kept for the program's run.
  virtual void ShowSearchWindow() = 0;
  // The tax-rate dialog with its rates loaded, modal; ShowHints is the
  // program's hint setting.
  virtual void ShowTaxRatesDialog(bool ShowHints) = 0;
  // "Customize Home Page", modal; it stores its own settings.
  virtual void ShowCustomHomePageDialog() = 0;
  // The scratchpad as a modal phrase picker: the chosen phrase's text, empty
  // when cancelled.
  virtual WideString ShowScratchpad() = 0;

  // ---- the windows of the action catalogue; a window not built yet is an
  // empty body here, and its command then opens nothing ----
  // A tool window, owned by the application; the data module keeps it and
  // shows it again. nullptr when that window does not exist.
  virtual TToolWindow* CreateToolWindow(TToolWindowKind Kind) {
    (void)Kind;
    return nullptr;
  }
  // A manager, made owned by the data module, shown modally and freed.
  virtual void ShowManager(TManagerKind Kind) { (void)Kind; }
  // The generic categories editor over the lookup table, captioned
  // "Vellumix - " + Title; 1 after OK, else 0.
  virtual Integer ShowCategoriesEditor(const AnsiString& TableName, const WideString& Title, bool UseColor,
                                       bool UseIcon) {
    (void)TableName;
    (void)Title;
    (void)UseColor;
    (void)UseIcon;
    return 0;
  }
  // The settings dialog, owned by the data module, built for a session
  // with or without a database and a signed-in user (which pages its tree
  // offers); nullptr while there is none.
  virtual std::unique_ptr<TSettingsDialog> CreateSettingsDialog(bool DatabaseAndUser) {
    (void)DatabaseAndUser;
    return nullptr;
  }
  // The about box, modal, with ProductLine in its first label.
  virtual void ShowAboutBox(const WideString& ProductLine) { (void)ProductLine; }
  // A new editor (id -1) of that kind given the pending link, initialised as
  // a new item and shown modeless.
  virtual void OpenLinkedItemEditor(TLinkedEditorKind Kind, const TPendingLink& Link) {
    (void)Kind;
    (void)Link;
  }
  // A new message window, shown with the new-message template inserted.
  virtual void OpenNewMailMessage(const TNewMailMessage& Message) { (void)Message; }
  // The calendar's scheduler makes a new event at its selection; its event
  // editor may use and clear Tdm::PendingEventLink.
  virtual void NewCalendarEventAtSelection() {}
  // The bookmark editor ("Add/Edit Bookmark") for a new bookmark (id -1),
  // owned by the application, prepared as new and shown modeless.
  virtual void OpenNewBookmarkEditor(const TNewBookmark& Bookmark) { (void)Bookmark; }
  // The "List" window over the entries, modal; true after OK, with Entries
  // as the user left them.
  virtual bool EditItemHistory(std::vector<WideString>& Entries) {
    (void)Entries;
    return false;
  }
  // The same with the entry equal to Current focused.
  virtual bool EditItemHistoryAt(std::vector<WideString>& Entries, const WideString& Current) {
    (void)Current;
    return EditItemHistory(Entries);
  }
  // The icon library as a modal picker: 1 after OK with an icon chosen,
  // which is copied into Icon; else 0.
  virtual Integer PickIconFromLibrary(TIcon* Icon) {
    (void)Icon;
    return 0;
  }
  // The text viewer, owned by the application; the data module keeps it.
  virtual TTextViewerWindow* CreateTextViewer() { return nullptr; }

  // ---- the item editors, the message window and the print preview of the
  // commands that make and edit items; false or nullptr while that window
  // does not exist, which the data module then tells the user ----
  // A new editor window as asked, owned by the application, shown modeless.
  virtual bool OpenEditor(const TEditorRequest& Request) {
    (void)Request;
    return false;
  }
  // A new message window owned by the application, not shown yet.
  virtual TMailMessageWindow* CreateMailMessageWindow() { return nullptr; }
  // The import and export wizard, modal, shown at that step with FileName in
  // the step's file box, and freed; false while the wizard does not exist.
  virtual bool ShowImportExportStep(Integer Step, const WideString& FileName) {
    (void)Step;
    (void)FileName;
    return false;
  }
  // The search window with the words in its search box, searched unless its
  // results come as one types.
  virtual bool SearchDatabaseFor(const WideString& Words) {
    (void)Words;
    return false;
  }
  // The document statistics window over the rich-text editor, modal.
  virtual bool ShowDocumentStatistics(TObject* Editor) {
    (void)Editor;
    return false;
  }
  // "Customize Toolbar", modal, over the toolbar with those commands on
  // offer; on OK the toolbar is rebuilt (and with "Apply to all sections"
  // the layout written for every section window).
  virtual TToolbarCustomisation CustomizeToolbar(TSpTBXToolbar* Toolbar, const std::vector<const char*>& Commands) {
    (void)Toolbar;
    (void)Commands;
    return tcMissing;
  }
};

// A browser control or browser window as the application's input hook
// drives it: the extra mouse buttons go back and forward, Ctrl with the
// wheel over it zooms.
class TBrowserInput {
public:
  virtual ~TBrowserInput() = default;
  // A control: whether it has a loaded browser (a window always answers true).
  virtual bool HasBrowser() = 0;
  virtual void GoBack() = 0;
  virtual void GoForward() = 0;
  virtual void ChangeZoom(double Delta) = 0;
};

// A control or window that takes typed text though it is no edit box: the
// browser control, a browser window, the rich-text editors. The phrase
// menus insert into it when it (or its form) has the focus.
class TTextInputTarget {
public:
  virtual ~TTextInputTarget() = default;
  // Inserts the text at the caret as if typed, replacing the selection.
  virtual void InsertText(const WideString& Text) = 0;
};
