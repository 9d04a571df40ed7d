// The tasks section window: the task folders in a navigator tree, the
// tasks of the chosen folder in a list (as sub-tasks under their parents or
// in groups by a column, filtered by status, tab and due date), the status
// counters, and below the list the focused task's card, comments and links.
// It is made once, at the first visit of the section, docked into its
// browser tab and kept until the program ends.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "datamodule/SectionWindows.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "sections/calendar/TaskDatePalette.h"
#include "sections/calendar/TaskList.h"
#include "sections/calendar/TaskQuickSearch.h"
#include "shell/BaseSubForm.h"

class TAction;
class TCustomRichView;
class TNoteEditForm;
class TPanel;
class TPlixDBQuery;
class TPlixSplitter;
class TplixRegistry;
class TRVStyle;
class TSpTBXDock;
class TSpTBXEditItem;
class TSpTBXItem;
class TSpTBXLabelItem;
class TSpTBXPopupMenu;
class TSpTBXSubmenuItem;
class TSpTBXToolbar;
class TTBCustomItem;
class TVirtualStringTree;
class TplixRichView;
class TplixTabset;
class TplixRichViewEdit;

class TTasksForm : public TBaseSubForm, public TTasksSectionWindow {
  VX_CLASS(TTasksForm, TBaseSubForm)
  explicit TTasksForm(TComponent* AOwner);
  ~TTasksForm() override;

  // ---- the window's parts ----
  TPanel* PanelTasksNav = nullptr;
  TPlixSplitter* SplitterTasks = nullptr;
  TSpTBXDock* TBXDock16 = nullptr;
  TSpTBXToolbar* tbNavigatorToolbar = nullptr;
  TVirtualStringTree* vstTasksTree = nullptr;
  TPanel* Panel12 = nullptr;
  TSpTBXDock* TBXDock18 = nullptr;
  TSpTBXToolbar* tbTasksToolbar = nullptr;
  TSpTBXToolbar* tbTaskFilter = nullptr;
  TPanel* PanelTaskTabs = nullptr;
  TplixTabset* TaskTabs = nullptr;
  TSpTBXItem* smfNotStarted = nullptr;
  TSpTBXItem* smfInProgress = nullptr;
  TSpTBXItem* smfCompleted = nullptr;
  TSpTBXItem* smfWaitingSomeone = nullptr;
  TSpTBXItem* smfWaitingSomething = nullptr;
  TSpTBXItem* smfDeferred = nullptr;
  TSpTBXSubmenuItem* smGroupBy = nullptr;
  TSpTBXSubmenuItem* smGroupTasksBy = nullptr;  // the View menu's
  TSpTBXSubmenuItem* smDateFilter = nullptr;
  TSpTBXItem* tbiTasksDueThisMonth = nullptr;
  TSpTBXItem* tbiTasksDueThisWeek = nullptr;
  TSpTBXItem* tbiTasksDueToday = nullptr;
  TSpTBXItem* tbiAllTasks = nullptr;
  TSpTBXItem* tbiIncludeTasksNoDueDate = nullptr;
  TSpTBXItem* tbiIncludeOverdueTasks = nullptr;
  TSpTBXItem* tbiHighlightOverdueTasks = nullptr;
  TSpTBXSubmenuItem* tbiFlagMarker = nullptr;
  TPanel* PanelTasksList = nullptr;
  TVirtualStringTree* vstTasksList = nullptr;
  TSpTBXDock* TBXDock19 = nullptr;
  TSpTBXToolbar* tbQuickSearch = nullptr;
  TPlixSplitter* SplitterTasksDet = nullptr;
  TPanel* PanelTasksDet = nullptr;
  TPanel* PanelRecordTabs = nullptr;
  TplixTabset* RecordTabs = nullptr;
  TSpTBXToolbar* tbRecordTabsToolbar = nullptr;
  TPanel* PanelTab1 = nullptr;
  TPanel* PanelTab2 = nullptr;
  TPanel* PanelTab3 = nullptr;
  TplixRichView* rveTasksDet = nullptr;
  // The comments; nullptr once its owner freed it.
  TNoteEditForm* NoteEdit = nullptr;
  TVirtualStringTree* vstTaskLinks = nullptr;
  TSpTBXLabelItem* labTotalFolderItems = nullptr;
  TSpTBXLabelItem* labTotalCompleted = nullptr;
  TSpTBXLabelItem* labTotalNotStarted = nullptr;
  TSpTBXLabelItem* labTotalInProgress = nullptr;
  TSpTBXLabelItem* labTotalWaitingOnSomeone = nullptr;
  TSpTBXLabelItem* labTotalWaitingForSomething = nullptr;
  TSpTBXLabelItem* labTotalDeferred = nullptr;
  TSpTBXLabelItem* labTotalOverdue = nullptr;

  // ---- commands ----
  TAction* actAddNewTask = nullptr;
  TAction* actEditTask = nullptr;
  TAction* actSaveComments = nullptr;
  TAction* actSaveAndFocusList = nullptr;
  TAction* actEditTaskComments = nullptr;
  TAction* actPrintPreviewTaskDetails = nullptr;
  TAction* actPrintPreviewTaskComments = nullptr;
  TAction* actAlwaysExpandGroups = nullptr;
  TAction* actExpandAllGroups = nullptr;
  TAction* actCollapseAllGroups = nullptr;
  TAction* actShowAttachmentsMarker = nullptr;

  // ---- state ----
  // -1 the task hierarchy, else the column the rows are grouped by.
  Integer GroupColumn = -1;
  // The column with the tree lines.
  Integer MainColumn = 8;
  // The task whose comments the notes pane holds, -1 none.
  Integer CommentsTaskId = -1;
  AnsiString CardPath;
  TTaskCounters Counters;
  Integer FlagMarkerTag = 1;
  // The chosen tab of TaskTabs (stored, and selected at the first show).
  Integer TaskTab = 0;
  // The clock of "now"; tests set their own.
  std::function<TDateTime()> Clock;
  TDateTime Moment() const;
  TDateTime Today() const;

  // ---- settings ----
  void LoadSettings();
  void SaveSettings();

  // ---- navigator ----
  void BuildNavigatorTree();
  // Reloads through the navigator's focused node.
  void RefreshList();

  // ---- the list ----
  void LoadTaskList(const TFolderNodeData* Node);
  TTaskRowData* Row(TVirtualNode* Node) const;
  TTaskFilter CurrentFilter() const;
  // Today and the type and category names for the rows' texts and keys.
  const TTaskTextSource& TextSource();
  WideString CellText(TVirtualNode* Node, Integer Column, bool Static);
  void HeaderClick(Integer Column);
  void SortList();
  void GroupByItemClick(Integer Column);
  void BuildGroupByMenu(TTBCustomItem* Menu);
  void ChooseDateFilter(TSpTBXItem* Item);
  void UpdateDateFilterCaption();
  void TaskTabsChange(Integer NewTab);
  void UpdateStatusBarCounts();
  void UpdateFilterBarWidth();
  void UpdateTaskRow(Integer TaskId, const WideString& Subject, TDateTime StartDate, TDateTime DueDate);
  void ShowFocusedTaskDetails();
  void vstTasksListChange(TVirtualNode* Node);

  // ---- the detail pane ----
  void RenderTaskPane(const AnsiString& Path, Integer TaskId);
  WideString FillPreviewFields(Integer TaskId, const WideString& Name);
  void AskSaveComments();
  bool CanSaveComments() const;
  void actSaveCommentsExecute();
  TplixRichViewEdit* GetCommentsEditor() const;
  void RecordTabsChange(Integer NewTab);
  Integer RecordTabIndex() const;

  // ---- commands on the selected rows ----
  TAction* actMarkAsClosed = nullptr;
  TAction* actMarkAsOpen = nullptr;
  TAction* actTaskDelete = nullptr;
  TAction* actAddTodo = nullptr;
  TAction* actAddSubTodo = nullptr;
  TAction* actEditSubject = nullptr;
  TSpTBXSubmenuItem* smSetSelectedTasks = nullptr;
  // The clipboard's text for a new sub-to-do; tests set their own.
  std::function<WideString()> ClipboardText;
  // The selected task rows (group rows and rows of id 0 or below left out).
  std::vector<TTaskRowData*> SelectedTaskRows() const;
  void SetSelectedTasks(Integer Code, Integer Value, const WideString& Text);
  void SetSelectedTasksFlag(Integer Flag);
  void actTaskDeleteExecute();
  void AddQuickTodo(bool SubTodo);
  bool EditFocusedSubject();
  TAction* actLocateTask = nullptr;
  TAction* actLinkTo = nullptr;
  // Mode 0 preview, 1 print.
  void PrintTaskList(Integer Mode);
  void ExportTaskList();
  void ImportTasksFromFile();
  // The flag button's menu, rebuilt on each opening.
  void BuildFlagMenu();

  // ---- the list's pop-up menu and the menus rebuilt on opening
  // (TaskListPopup.cpp) ----
  TSpTBXPopupMenu* pmTasksList = nullptr;
  TSpTBXSubmenuItem* smTaskProgress = nullptr;
  TSpTBXSubmenuItem* smTaskOwner = nullptr;
  TSpTBXSubmenuItem* smTaskType = nullptr;
  TSpTBXSubmenuItem* smTaskCategory = nullptr;
  // The detail pane's drop-down: the whole Tasks menu.
  TSpTBXSubmenuItem* smRecordTabsTasks = nullptr;
  TTaskDatePalette StartDatePalette{false};
  TTaskDatePalette DueDatePalette{true};
  TAction* actImportFromOutlook = nullptr;
  TAction* actExportToOutlook = nullptr;
  TSpTBXItem* tbiExportTaskDetails = nullptr;
  TSpTBXItem* tbiExportTaskComments = nullptr;
  void BuildTaskListMenus();
  void FillTaskOwnerMenu(TTBCustomItem* Menu);
  void FillTaskLookupMenu(TTBCustomItem* Menu, bool Categories);
  void FillTaskProgressMenu(TTBCustomItem* Menu);
  void FillTaskDatePaletteMenu(TTBCustomItem* Menu, TTaskDatePalette& Palette);
  // Into holds copies of From's items (submenus copied again as they open).
  void MirrorTaskMenu(TTBCustomItem* From, TTBCustomItem* Into);
  void ShowTaskLinksAgain(Integer TaskId);

  // ---- quick search (TaskQuickSearchBar.cpp) ----
  TTaskQuickSearch QuickSearch;
  TSpTBXSubmenuItem* cbTaskGridSearchField = nullptr;
  TSpTBXSubmenuItem* cbTaskGridSearchOperator = nullptr;
  TSpTBXEditItem* cbTaskGridFieldsSearchTerm = nullptr;
  TSpTBXSubmenuItem* smiTaskQuickSearchHistory = nullptr;
  void BuildTaskQuickSearchBar();
  // Find First (Next false) or Find Next Match.
  void TaskQuickSearchFind(bool Next);
  void SetTaskQuickSearchTerm(const WideString& Text);
  void ChooseTaskQuickSearchField(Integer Tag, const WideString& Caption, const WideString& Hint);
  void TaskQuickSearchFieldPopup();
  void TaskQuickSearchHistoryPopup();
  void LoadTaskQuickSearch(TplixRegistry& Settings);
  void SaveTaskQuickSearch(TplixRegistry& Settings);

  // ---- panel toggles (TasksPanelCommands.cpp) ----
  TAction* actTogglePanel_Nav = nullptr;
  TAction* actTogglePanel_Details = nullptr;
  TAction* actTogglePanel_Both = nullptr;
  TAction* actTogglePanel_DetailsFull = nullptr;
  // The detail pane's height while it fills the window, 0 otherwise.
  Integer DetailsHeightBeforeFull = 0;
  void BuildTaskPanelCommands();
  // "Show Tasks in Sub-Folders", on the navigator's toolbar.
  TAction* actNavShowSubRecords = nullptr;
  void BuildTaskSubFolderCommand();
  void TogglePanelNav();
  void TogglePanelDetails();
  void TogglePanelBoth();
  void TogglePanelDetailsFull();

  // ---- navigator commands (TasksNavigatorActions.cpp) ----
  TAction* actNavAddFolder = nullptr;
  TAction* actnavAddSubFolder = nullptr;
  TAction* actNavRename = nullptr;
  TAction* actNavProperties = nullptr;
  TAction* actFlagSelectedItem = nullptr;
  TAction* actNavMoveUp = nullptr;
  TAction* actNavMoveDown = nullptr;
  TAction* actNavDelete = nullptr;
  TSpTBXSubmenuItem* sbmFlagSelectedNavItem = nullptr;
  TSpTBXPopupMenu* pmTasksTree = nullptr;
  void BuildTaskNavigatorCommands();
  // "Add a New Folder" beside the focused node, or (Sub) under it.
  void actNavAddFolderExecute(bool Sub);
  void actNavMoveExecute(bool Up);
  void actNavDeleteExecute();
  // The folder flag submenu rebuilt: "Flag Markers", "Clear Flag Marker",
  // the markers, "Cancel".
  void sbmFlagSelectedNavItemPopup(TTBCustomItem* Menu);
  void SetSelectedFoldersFlag(Integer Flag);

  // ---- task rows dragged onto a row of the list (TaskListDrop.cpp) ----
  void AssignTaskListDragHandlers();
  // Whether the selected rows may be dropped onto Target: a row other than
  // the focused one, not under one of the dragged tasks.
  bool CanDropTasksOn(TVirtualNode* Target);
  // The selected tasks become Target's sub-tasks (the top level for a group
  // row); the count moved.
  Integer DropTasksOn(TVirtualNode* Target);

  // TTasksSectionWindow
  void LoadFolder(const TFolderNodeData& Node) override;
  void ShowTaskDetails(Integer TaskId) override;
  TBaseVirtualTree* ItemList() override;
  bool IsItemSource(const TObject* Source) override;
  void RemoveItems(const std::vector<Integer>& Ids) override;
  void RepaintSectionHeader() override { TBaseSubForm::RepaintSectionHeader(); }
  bool ListFiltered() const override;

  // ---- previews of the selected tasks (TaskPreviews.cpp) ----
  // Each selected task rendered into View (the card view or the comments'
  // editor) in turn, gathered one task a page; Mode 0 previews, 1 prints.
  void PrintTaskTexts(TCustomRichView* View, Integer Mode);
  // The ids above 0 of the selected rows, in the list's selection order.
  std::vector<Integer> SelectedTaskIds() const;
  // The pane's tab Tab (0 the card, 1 the comments) chosen, then previewed.
  void PreviewSelectedTasks(Integer Tab);
  void UpdatePreviewAction(TAction& Action);
  // TSectionWindow
  void ApplyTheme() override;
  WideString HeaderTitle() const override;

protected:
  void DoShow() override;
  void DoClose(TCloseAction& Action) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  // The right to print and preview the tasks (the list and the selected
  // tasks' previews), by its catalogue number.
  static constexpr Integer RightPrintTasks = 19;
  bool HasRight(Integer Right) const;
  void BuildActions();
  void BuildMenus();
  void BuildNavigator();
  void BuildListArea();
  void BuildFilterBar();
  void BuildDetails();
  void BuildStatusBar();
  void BuildNotesPane();
  void AssignListHandlers();
  void PaintCellBackground(TCanvas* Canvas, TVirtualNode* Node, Integer Column, const TRect& Cell);
  void ShowLinkCount(Integer TaskId);
  void BuildListCommands();
  std::unique_ptr<TPlixDBQuery> FListQuery;
  std::unique_ptr<TRVStyle> rvsTasksDet;
  TVirtualNode* FHotNode = nullptr;
  TTaskTextSource FTextSource;
  bool FShown = false;
};

extern TTasksForm* TasksForm;
