// The window of the documents section and of the journal section: one class
// in two modes. On the left the navigator (a toolbar, for the journal a
// month calendar, the folder tree and the related-links list), on the right
// the notes pane while a document or journal entry is open, else a board of
// cards, one per child of the chosen folder, with a quick-search bar under
// the editor. The data module's navigator handlers drive it through
// TNotesSectionWindow; the journal window also answers the folder trees'
// questions about its date range (TFolderTreeViews).
#pragma once

#include <memory>
#include <set>
#include <vector>

#include "datamodule/SectionWindows.h"
#include "platform/rtl/DateTime.h"
#include "shell/BaseSubForm.h"

class TAction;
class TDateNavigator;
class TDropComboTarget;
class TNoteEditForm;
class TNoteboard;
class TPanel;
class TPlixSplitter;
class TGraphic;
class TIdMessage;
class TRVStyle;
class TRvHtmlImporter;
class TplixRichView;
class TSpTBXEditItem;
class TSpTBXItem;
class TSpTBXSubmenuItem;
class TSpTBXToolbar;
class TVirtualNode;
class TVirtualStringTree;
class TplixEdit;
class TplixTabset;

// The pattern run once over the text: 0 without a match or for an empty
// text, the 1-based position of the first match, -1 for a pattern that does
// not compile (its error text then in Error when given).
Integer TestRegularExpression(const WideString& Pattern, const WideString& Text, WideString* Error = nullptr);

class TNotesAndJournalsForm : public TBaseSubForm,
                              public TNotesSectionWindow,
                              public TJournalDateNavigator,
                              public TSectionFolderTree,
                              public TNotesEditorLinks,
                              public TFolderTreeViews {
  VX_CLASS(TNotesAndJournalsForm, TBaseSubForm)
  explicit TNotesAndJournalsForm(TComponent* AOwner);
  ~TNotesAndJournalsForm() override;

  // ---- the window's parts ----
  TPanel* PanelNotesNav = nullptr;
  TSpTBXToolbar* tbNavigator = nullptr;
  TDateNavigator* JournalDateNavigator = nullptr;
  TVirtualStringTree* vstNJTree = nullptr;
  TPlixSplitter* SplitterNotesDet = nullptr;
  TPanel* PanelNotesDet = nullptr;
  TPanel* PanelRecordTabs = nullptr;
  TplixTabset* RecordTabs = nullptr;
  TVirtualStringTree* vstNoteLinksList = nullptr;
  TPlixSplitter* SplitterNotes = nullptr;
  TPanel* PanelRVE = nullptr;
  TPanel* PanelFolder = nullptr;
  TNoteboard* mmfolder = nullptr;
  TNoteEditForm* NoteEdit = nullptr;
  // Files dropped on the board or the links list.
  TDropComboTarget* DropFiles = nullptr;
  // The date toolbar (hidden in both modes) with the date box.
  TSpTBXToolbar* tbJournalDate = nullptr;
  TplixEdit* edDateFrom = nullptr;
  TSpTBXSubmenuItem* smFilter = nullptr;
  std::vector<TSpTBXItem*> FilterItems;
  // The quick-search bar under the editor.
  TSpTBXToolbar* tbQuickSearch = nullptr;
  TSpTBXEditItem* edQuickSearchTerm = nullptr;
  TSpTBXItem* tbiFindQuickSearch = nullptr;
  TSpTBXItem* tbiFindNextQuickSearch = nullptr;
  TSpTBXSubmenuItem* smiQuickSearchHistory = nullptr;

  // ---- commands ----
  TAction* actSaveNoteToDB = nullptr;
  TAction* actAddNewFolder = nullptr;
  TAction* actAddSubFolder = nullptr;
  TAction* actAddNote = nullptr;
  TAction* actAddSubNote = nullptr;
  TAction* actDuplicateItem = nullptr;
  TAction* actRename = nullptr;
  TAction* actMoveUp = nullptr;
  TAction* actMoveDown = nullptr;
  TAction* actDelete = nullptr;
  TAction* actNavProperties = nullptr;
  TAction* actShowNavigator = nullptr;
  TAction* actShowNoteDetail = nullptr;
  TAction* actLinkToDBItem = nullptr;
  TAction* actSendNoteToNetwork = nullptr;
  TAction* actDocStats = nullptr;
  TAction* actEditInNewWindow = nullptr;
  TAction* actGoToToday = nullptr;
  TAction* actGoToDate = nullptr;
  TAction* actShowQuickSearch = nullptr;
  TAction* actPasteAndSearch = nullptr;
  TAction* actClearSearchHistory = nullptr;
  // The editor's live spelling, switched from the window's Tools menu.
  TAction* tnaSpellAsYouType = nullptr;
  // Import, export and printing (NotesImportExport.cpp).
  TAction* actImportOther = nullptr;
  TAction* actImportQuillary = nullptr;
  TAction* actExportNote = nullptr;
  TAction* actExportSelectedText = nullptr;
  TAction* actPrintPreviewNote = nullptr;
  TAction* actPrintNote = nullptr;
  TAction* actPrintPreviewSelectedText = nullptr;
  TAction* actPrintSelectedText = nullptr;
  // The hidden view imported files are converted in, and its sheet.
  TplixRichView* rveNotes = nullptr;
  std::unique_ptr<TRVStyle> rvsNotes;

  // ---- state ----
  bool JournalMode = false;
  // Keeps the navigator's handlers from running inside each other.
  bool NavigatorGuard = false;
  // Set while a node or a folder's cards are being shown.
  bool IsLoading = false;
  bool FirstShowDone = false;
  // The searched texts, newest first, at most 20.
  std::vector<WideString> MRUQuickSearch;

  // ---- the two modes ----
  void SetJournalMode(bool Journal);
  Integer TopFolderType() const noexcept { return JournalMode ? 100 : 200; }
  Integer FolderKind() const noexcept { return JournalMode ? 101 : 201; }
  Integer ItemType() const noexcept { return JournalMode ? 102 : 202; }
  Integer LinkItemKind() const noexcept { return JournalMode ? 6000 : 1000; }
  const char* PropertiesTable() const noexcept { return JournalMode ? "DiaryProperties" : "NoteProperties"; }
  const char* PropertiesKey() const noexcept { return JournalMode ? "DiaryId" : "NoteId"; }
  WideString SettingsSection() const { return JournalMode ? u"Journals" : u"Documents"; }
  WideString LayoutName() const { return JournalMode ? u"JournalsForm" : u"NotesForm"; }
  // The open document's or entry's id, -1 while none is open.
  Integer CurrentItemId() const;

  // ---- operations others call ----
  void LoadFolderTree();
  void Refresh() override { LoadFolderTree(); }
  void SaveCurrent() override;
  void ShowNode(const TFolderNodeData& Node) override;
  // ShowNode with no node: the pane reset, the board empty.
  void ShowNoNode();
  TBaseVirtualTree* vstNoteLinks() override;
  void RepaintSectionHeader() override { TBaseSubForm::RepaintSectionHeader(); }
  TBaseVirtualTree* FolderTree() override;
  void LoadJournalDates(TDateTime FromDate, TDateTime ToDate) override;
  void GoToDate(TDateTime Date) override;
  WideString GetSelectedPeriodText();
  void ApplyThemeColors();
  // Tag 0 Find First, 1 Find Next.
  void tbiFindQuickSearchClick(Integer Tag);
  bool GoToAnchor(const WideString& Anchor) override;
  void RunQuickSearch(const WideString& Text) override;
  // Whether a Jotlet window edits the item; those that do come to the front.
  bool IsOpenInJotletWindow(Integer Id);
  // The cards of a folder's children.
  void ShowFolderCards(const TFolderNodeData& Node);
  // The navigator's view mode (its tag): 0 the shown month, 1 the selected
  // days, 2 every entry.
  Integer ViewMode() const;
  void SetViewMode(Integer Mode);
  // The first and last day the navigator shows.
  void ShownDates(TDateTime& First, TDateTime& Last) const;
  // The days that have entries, as the navigator marks them.
  const std::set<Integer>& MarkedDays() const noexcept { return FMarkedDays; }

  // ---- command handlers ----
  void actAddFolderExecute(bool Sub);
  void actAddNoteExecute(bool UnderFocused);
  void actDuplicateItemExecute();
  void actMoveExecute(bool Up);
  void actDeleteExecute();
  void actEditInNewWindowExecute();
  void actGoToTodayExecute();
  void actGoToDateExecute();
  void mmfolderDoubleClick();
  // A tree node dropped on a day of the navigator: the node is re-dated.
  void RedateFocusedNode(TDateTime Day);
  void JournalDateNavigatorSelectionChanged();
  void JournalDateNavigatorPeriodChanged();
  void FilterItemClick(Integer Tag);
  // ---- import, export and printing (NotesImportExport.cpp) ----
  void actImportOtherExecute();
  // The files as new documents or entries under the focused node; the
  // dialog's filter entry (1 to 9) chooses the loader, 0 one by extension.
  void ImportFiles(const std::vector<WideString>& FileNames, Integer FilterIndex = 0);
  // The earlier note product's data file chosen in the open dialog, then the
  // focused node's children read again (documents mode only).
  void actImportQuillaryExecute();
  // The notes of a data or publication file of the earlier note product as
  // documents and folders under the focused node (the documents top folder
  // without one); false when nothing was imported (journal mode, a missing,
  // unknown or damaged file, a cancelled or wrong password).
  bool ImportQuillaryDataFile(const WideString& FileName);
  // The focused node's children made again from the database, expanded.
  void RereadFocusedChildren();
  // An EML or MHT file into the conversion view.
  void ImportMailFile(const WideString& FileName);
  // The picture of a mail page's source: an attachment, else a placeholder.
  void rvhiImageRequired2(const WideString& Source, Integer Width, Integer Height, std::unique_ptr<TGraphic>& Graphic);
  void ExportDocument(bool SelectionOnly);
  void PrintDocument(bool Print, bool SelectionOnly);
  // Files dropped on the window: linked to the open item.
  void LinkDroppedFiles(const std::vector<WideString>& FileNames);

  // ---- settings ----
  void LoadSettings();
  void SaveSettings();
  // The toolbars whose places the settings keep.
  std::vector<TSpTBXToolbar*> PlacedToolbars() const;

  // TFolderTreeViews: the journal part; the mail and task lists' questions
  // go to the messages window when it is there.
  TBaseVirtualTree* JournalTree() override;
  Integer JournalNavigatorMode() override { return ViewMode(); }
  void JournalShownDates(TDateTime& First, TDateTime& Last) override { ShownDates(First, Last); }
  bool JournalSelectedDates(TDateTime& First, TDateTime& Last) override;
  WideString JournalPeriodText() override { return GetSelectedPeriodText(); }
  bool MailListFiltered() override;
  bool TasksListFiltered() override;

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void DoShow() override;
  void DoClose(TCloseAction& Action) override;
  WideString HeaderTitle() const override;

private:
  void BuildActions();
  void BuildNavigator();
  void BuildRightSide();
  void BuildQuickSearchBar();
  void BuildImportExport();
  // The file loaded into the conversion view by the filter entry.
  // The documents of ImportFiles, one per file, under Parent.
  void ImportFilesUnder(const std::vector<WideString>& FileNames, Integer FilterIndex, TVirtualNode* Parent, bool Edit,
                        TFolderNodeData*& LastShown);
  void LoadImportFile(const WideString& FileName, Integer Entry);
  // The message of the mail import, while ImportMailFile runs.
  TIdMessage* FMailMessage = nullptr;
  AnsiString FMailBasePath;
  void UpdateStatusText(TDateTime From, TDateTime Until);
  // After the navigator's range or selection changed.
  void NavigatorChanged(bool SetDateBox);
  void AddMarkedDay(TDateTime Day);
  // The card text of a document's or entry's body.
  WideString CardPreview(Integer Id);
  bool FoldersOpen() const;
  const TFolderNodeData* FocusedFolder() const;
  // Deletes the node's rows (its properties row and links with it).
  bool DeleteNodeRows(Integer Id, Integer FolderType);
  std::set<Integer> FMarkedDays;
  // The hidden editor card previews are read through.
  TNoteEditForm* FPreviewEditor = nullptr;
  // The Jotlet window last opened on the shown item, and that item: the
  // docked pane reads only until it closes.
  TComponent* FJotletWindow = nullptr;
  // Cleared when the window goes, for the calls queued before.
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
  Integer FJotletItemId = -1;
};

extern TNotesAndJournalsForm* NotesForm;
extern TNotesAndJournalsForm* JournalsForm;
