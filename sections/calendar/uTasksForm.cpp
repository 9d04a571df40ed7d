/*
 * Builds the tasks window, with a folder tree at the left, a filtered task list beside it and a
 * detail pane below with a card, comments and links, and runs its commands. A folder reaches
 * LoadTaskList, which queries its tasks, filters them in memory and arranges them as a tree,
 * either by sub-task or under group headings. Selecting a row puts its id in the data module's
 * CurrentTaskID, which the detail pane and several commands read. The comments editor has its own
 * id, CommentsTaskId, and edited text has to be saved or given up before that id changes. Stored
 * settings are read at the end of construction, and the parts that need a visible window are
 * applied at the first DoShow.
 */
#include "sections/calendar/uTasksForm.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <memory>

#include "controls/PlixControls.h"
#include "controls/PlixPngImageList.h"
#include "controls/PlixSplitter.h"
#include "controls/PlixWrappers.h"
#include "controls/ToolbarPlaces.h"
#include "controls/plixRegistry.h"
#include "controls/plixTabset.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/AppFolders.h"
#include "datamodule/CSVImportWindow.h"
#include "datamodule/CommandFocus.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/ImportFileDialog.h"
#include "datamodule/Lookups.h"
#include "datamodule/NavigationTreeActions.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_shell.h"
#include "datamodule/utils/vx_utils.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "platform/htmlview/RvHtmlImporter.h"
#include "platform/richview/RVData.h"
#include "platform/richview/RVStyle.h"
#include "platform/richview/RichView.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Unicode.h"
#include "platform/rtl/Variant.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "sections/calendar/CardTableRow.h"
#include "sections/calendar/TaskBulkChange.h"
#include "sections/calendar/TaskCard.h"
#include "sections/notes/NoteBodyStore.h"
#include "sections/notes/uNoteEditForm.h"
#include "shell/SectionFormParts.h"
#include "shell/SectionForms.h"

// The window that is open now, or null. The constructor sets it; DoClose and the destructor clear
// it, but only while it still points at the window that is going, so a newer window is not
// forgotten.
TTasksForm* TasksForm = nullptr;

namespace {

// LoadTaskList lists folders of these two types and shows an empty list for others. The first is
// the top folder, whose query names no folder ids; the second is an ordinary task folder.
constexpr Integer TasksTopType = 300;
constexpr Integer TaskFolderType = 301;
// Passed with a task id to the data module's link functions, so that they look for the links of a
// task and not of another item with the same id.
constexpr Integer TaskItemKind = 4000;
// "Access Items in Tasks Root": listing every task from the top folder.
constexpr Integer RightAccessTasksRoot = 93;
const char* const TasksSettingsSection = "Tasks";

// Wide text for captions; the Ansi twin below serves the settings keys and the link built by
// actLocateTask.
WideString TasksNumW(Int64 Value) { return UTF8Decode(IntToStr(Value)); }
AnsiString TasksNumA(Int64 Value) { return IntToStr(Value); }

TSpTBXToolbar* NewTasksBar(TComponent* Owner, TWinControl* Parent, const char* Name, const char16_t* Caption) {
  auto* bar = new TSpTBXToolbar(Owner);
  bar->SetName(Name);
  bar->SetCaption(Caption);
  bar->SetParent(Parent);
  return bar;
}

// Name may be null, as it is for the Group By entries that are made anew whenever their menu
// opens. Callers whose handler needs the item itself pass an empty Click and replace OnClick once
// they hold the pointer.
TSpTBXItem* NewTasksItem(TComponent* Owner, TTBCustomItem* Parent, const char* Name, const char16_t* Caption,
                    bool Checked, std::function<void()> Click) {
  auto* item = new TSpTBXItem(Owner);
  if (Name != nullptr) item->SetName(Name);
  item->SetCaption(Caption);
  item->SetChecked(Checked);
  item->OnClick = [Click](TObject*) { Click(); };
  Parent->Add(item);
  return item;
}

// The entry gets no caption or handler here: both come from the action, so one action can stand in
// a toolbar and a menu and change state in both places at once.
TSpTBXItem* TasksActionEntry(TComponent* Owner, TTBCustomItem* Parent, TAction* Action) {
  auto* item = new TSpTBXItem(Owner);
  item->SetAction(Action);
  Parent->Add(item);
  return item;
}

TplixTabset* NewTasksTabs(TComponent* Owner, TWinControl* Parent, const char* Name,
                     const std::vector<WideString>& Captions) {
  auto* tabs = new TplixTabset(Owner);
  tabs->SetName(Name);
  tabs->SetParent(Parent);
  tabs->SetTabStyle(tsSingleSlant);
  for (const WideString& caption : Captions) tabs->AdvTabs()->Add()->SetCaption(caption);
  return tabs;
}

void TasksBusyCursor(bool On) {
  if (dm != nullptr && dm->Dialogs != nullptr) dm->Dialogs->SetBusyCursor(On);
}

// The busy cursor for a scope.
struct TTasksBusy {
  TTasksBusy() { TasksBusyCursor(true); }
  ~TTasksBusy() { TasksBusyCursor(false); }
  // Not copyable, so that one switch-on is matched by one switch-off. The destructor also runs on
  // the early returns in RenderTaskPane and when a query throws in LoadTaskList.
  TTasksBusy(const TTasksBusy&) = delete;
  TTasksBusy& operator=(const TTasksBusy&) = delete;
};

// The browser window's section registration: the program's browser makes
// the window at the first visit of the tasks section.
const bool TasksFormRegistered =
    (RegisterSectionForm(SectionTasks, [](TComponent* Owner) -> TBaseSubForm* { return new TTasksForm(Owner); }),
     true);

}  // namespace

// ============================================================================
// creation
// ============================================================================

TTasksForm::TTasksForm(TComponent* AOwner)
    : TBaseSubForm(AOwner), FListQuery(std::make_unique<TPlixDBQuery>(dm != nullptr ? &dm->VxOrg() : nullptr)),
      rvsTasksDet(std::make_unique<TRVStyle>()) {
  (void)TasksFormRegistered;
  SetName("TasksForm");
  Section = SectionTasks;
  TasksForm = this;
  SetCaption(u"Vellumix  - Tasks");
  if (dm != nullptr) FListQuery->SetDatabaseName(dm->VxOrg().DatabaseName());
  // The order of these calls matters. The toolbars and menus attach actions, so BuildActions comes
  // first; BuildMenus reads the list's columns for the Group By menu; BuildNotesPane docks into a
  // panel made by BuildDetails; BuildListCommands looks up the Tasks menu that BuildMenus made.
  // LoadSettings follows them because it writes into the finished controls.
  BuildActions();
  BuildNavigator();
  BuildListArea();
  BuildDetails();
  BuildStatusBar();
  BuildMenus();
  if (dm != nullptr) AssignNavigationTreeHandlers(*dm, *vstTasksTree);
  AssignListHandlers();
  BuildListCommands();
  BuildTaskListMenus();
  BuildNotesPane();
  BuildTaskQuickSearchBar();
  BuildTaskPanelCommands();
  BuildTaskSubFolderCommand();
  BuildTaskNavigatorCommands();
  AssignTaskListDragHandlers();
  // -1 stands for the task hierarchy, a value from 0 upwards for the list column whose values form
  // the groups. LoadSettings may replace it with the stored choice.
  GroupColumn = -1;
  if (dm != nullptr) CardPath = dm->Folders().SystemFolder + "System/PreviewCards/Task/Details.html";
  LoadSettings();
  // The hierarchy's tree lines stand in the subject column, also on a first
  // start without a stored layout.
  if (GroupColumn == -1) MainColumn = 5;
  vstTasksList->SetMainColumn(MainColumn);
  if (NoteEdit != nullptr) NoteEdit->LoadLayout(u"List");
  BuildNavigatorTree();
  // Expansion can be restored only on nodes that exist, so this follows BuildNavigatorTree.
  if (dm != nullptr) dm->RestoreTreeExpandedState(u"TasksTreeExpandedNodes", vstTasksTree);
  UpdateStatusBarCounts();
  UpdateActions();
  // Runs while the controls still stand, which SaveSettings needs, since it reads their sizes,
  // check marks and visibility directly.
  OnCloseQuery = [this](TObject*, bool& CanClose) {
    CanClose = true;
    // The close saves the comments without asking.
    actSaveCommentsExecute();
    SaveSettings();
    if (NoteEdit != nullptr) NoteEdit->SaveLayout(u"List");
  };
}

TTasksForm::~TTasksForm() {
  // A later window may have taken the pointer already; then it must stay.
  if (TasksForm == this) TasksForm = nullptr;
  if (NoteEdit != nullptr) {
    // The note editor is owned by the application, not by this window, so it has to be freed here.
    // The notification is withdrawn first, so that the delete does not call back into a window
    // that is half destroyed.
    NoteEdit->RemoveFreeNotification(this);
    delete NoteEdit;
    NoteEdit = nullptr;
  }
}

void TTasksForm::Notification(TComponent* AComponent, TOperation Operation) {
  TBaseSubForm::Notification(AComponent, Operation);
  // Covers the other order of destruction: when the application frees the note editor first, the
  // pointer is cleared and the destructor does not delete it a second time.
  if (Operation == opRemove && AComponent == NoteEdit) NoteEdit = nullptr;
}

// False without a data module. A true answer therefore also proves that dm is set, and
// actSaveCommentsExecute relies on that.
bool TTasksForm::HasRight(Integer Right) const { return dm != nullptr && dm->SignInState().HasRight(Right); }

TDateTime TTasksForm::Moment() const { return Clock ? Clock() : Now(); }
// A TDateTime counts days, with the time of day as its fraction, so the floor is midnight:
// 45000.75, six in the evening, becomes 45000. Both functions follow Clock when one is set.
TDateTime TTasksForm::Today() const { return std::floor(Moment()); }

void TTasksForm::BuildActions() {
  // New and edited tasks go through the data module to the task editor.
  actAddNewTask = NewAction(
      "actAddNewTask", u"Add New Task",
      [] {
        if (dm != nullptr && dm->actAddNewTask != nullptr) dm->actAddNewTask->Execute();
      },
      [this](TAction& A) { A.SetEnabled(dm != nullptr && dm->Table("Folders").GetActive() && HasRight(RightAddTasks)); });
  actAddNewTask->SetShortCut(ShortCut('N', scCtrl));
  actEditTask = NewAction(
      "actEditTask", u"Edit Task",
      [this] {
        // The edit command takes no argument: the data module's action finds its task through
        // CurrentTaskID, so the id has to be stored before Execute. Rows without a positive id are
        // turned away.
        const TTaskRowData* row = Row(vstTasksList->FocusedNode());
        if (dm == nullptr || row == nullptr || row->Id <= 0 || dm->actEditTask == nullptr) return;
        dm->DatabaseState.CurrentTaskID = row->Id;
        dm->actEditTask->Execute();
      },
      [this](TAction& A) {
        const TTaskRowData* row = Row(vstTasksList->FocusedNode());
        A.SetEnabled(row != nullptr && row->Id > 0);
      });
  // The entry appears only while there is something to write. CanSaveComments needs a loaded task,
  // a modified editor and the edit right, so the button goes away once the save has cleared the
  // modified mark.
  actSaveComments = NewAction("actSaveComments", u"Save", [this] { actSaveCommentsExecute(); },
                              [this](TAction& A) {
                                const bool can = CanSaveComments();
                                A.SetEnabled(can);
                                A.SetVisible(can);
                              });
  actSaveComments->SetShortCut(ShortCut('S', scCtrl));
  actSaveAndFocusList = NewAction(
      "actSaveAndFocusList", u"Save Comments then Focus List",
      [this] {
        actSaveCommentsExecute();
        if (vstTasksList->CanFocus()) vstTasksList->SetFocus();
      },
      [this](TAction& A) {
        const bool can = CanSaveComments() && vstTasksList->CanFocus();
        A.SetEnabled(can);
        A.SetVisible(can);
      });
  actSaveAndFocusList->SetShortCut(ShortCut('T', scCtrl | scShift));
  actEditTaskComments = NewAction(
      "actEditTaskComments", u"Edit Comments",
      [this] {
        // The comments page has to be the visible one before the focus moves, because a control on
        // a hidden page cannot take it.
        RecordTabs->SetTabIndex(1);
        if (TplixRichViewEdit* editor = GetCommentsEditor(); editor != nullptr && editor->CanFocus())
          editor->SetFocus();
      },
      [this](TAction& A) {
        const bool right = HasRight(RightEditTasks);
        A.SetEnabled(dm != nullptr && dm->VxOrg().GetConnected() && dm->DatabaseState.CurrentTaskID >= 0 && right);
        A.SetVisible(right);
      });
  actEditTaskComments->SetShortCut(ShortCut(0x71, scCtrl));  // Ctrl+F2
  actPrintPreviewTaskDetails = NewAction("actPrintPreviewTaskDetails", u"Selected Task Details",
                                         [this] { PreviewSelectedTasks(0); },
                                         [this](TAction& A) { UpdatePreviewAction(A); });
  actPrintPreviewTaskComments = NewAction("actPrintPreviewTaskComments", u"Selected Task Comments",
                                          [this] { PreviewSelectedTasks(1); },
                                          [this](TAction& A) { UpdatePreviewAction(A); });
  // The check mark is more than a one-time command: LoadTaskList reads it after a reload and
  // expands the new tree when it is set. Clearing it leaves the present rows as they stand.
  actAlwaysExpandGroups = NewAction("actAlwaysExpandGroups", u"Always Expand Groups", [this] {
    actAlwaysExpandGroups->SetChecked(!actAlwaysExpandGroups->Checked());
    if (actAlwaysExpandGroups->Checked()) vstTasksList->FullExpand();
  });
  actAlwaysExpandGroups->SetChecked(true);
  // Sets the mark as well as expanding, and the collapse command below clears it, so that the next
  // reload does not undo what was just chosen.
  actExpandAllGroups = NewAction("actExpandAllGroups", u"Expand All Task Groups", [this] {
    vstTasksList->FullExpand();
    actAlwaysExpandGroups->SetChecked(true);
  });
  actCollapseAllGroups = NewAction("actCollapseAllGroups", u"Collapse All Task Groups", [this] {
    vstTasksList->BeginUpdate();
    // GetNext also visits nodes under collapsed parents, so nested groups are closed too and do
    // not reappear open when their parent is expanded.
    for (TVirtualNode* n = vstTasksList->GetFirst(); n != nullptr; n = vstTasksList->GetNext(n))
      if (vstTasksList->HasChildren(n)) vstTasksList->SetExpanded(n, false);
    vstTasksList->EndUpdate();
    actAlwaysExpandGroups->SetChecked(false);
  });
  actShowAttachmentsMarker = NewAction("actShowAttachmentsMarker", u"Show Attachments Marker", [this] {
    actShowAttachmentsMarker->SetChecked(!actShowAttachmentsMarker->Checked());
    // A repaint is enough, because OnGetImageIndex asks for this check mark when it picks a cell's
    // image; nothing about it is stored in the rows.
    vstTasksList->Invalidate();
  });
  actShowAttachmentsMarker->SetChecked(true);
}

void TTasksForm::BuildMenus() {
  auto submenu = [this](TTBCustomItem* Parent, const char* Name, const char16_t* Caption) {
    auto* s = new TSpTBXSubmenuItem(this);
    s->SetName(Name);
    s->SetCaption(Caption);
    Parent->Add(s);
    return s;
  };
  // The helper appends, so the menu is taken out and put back at index 3, which makes it the
  // fourth entry of the menu bar.
  TSpTBXSubmenuItem* tasks = submenu(tbMainMenu->Items(), "smTasksCommands", u"&Tasks");
  tbMainMenu->Items()->Remove(tasks);
  tbMainMenu->Items()->Insert(3, tasks);
  for (TAction* a : {actAddNewTask, actEditTask, actEditTaskComments, actSaveAndFocusList})
    TasksActionEntry(this, tasks, a);
  TSpTBXSubmenuItem* preview = submenu(tasks, "smTasksPrintPreview", u"Print Preview");
  TasksActionEntry(this, preview, actPrintPreviewTaskDetails);
  TasksActionEntry(this, preview, actPrintPreviewTaskComments);
  TasksActionEntry(this, smFile, actSaveComments);
  smGroupTasksBy = submenu(smView, "smGroupTasksBy", u"Group Tasks By");
  smGroupTasksBy->OnPopup = [this](TObject*) { BuildGroupByMenu(smGroupTasksBy); };
  // Filled here before LoadSettings has read the stored grouping. The rebuild in OnPopup is what
  // brings the check mark in line with GroupColumn later.
  BuildGroupByMenu(smGroupTasksBy);
  for (TAction* a : {actAlwaysExpandGroups, actExpandAllGroups, actCollapseAllGroups, actShowAttachmentsMarker})
    TasksActionEntry(this, smView, a);
}

void TTasksForm::BuildNavigator() {
  PanelTasksNav = NewSectionPanel(this, PanelBodyBack, "PanelTasksNav", alLeft);
  PanelTasksNav->SetWidth(189);
  SplitterTasks = new TPlixSplitter(this);
  SplitterTasks->SetName("SplitterTasks");
  SplitterTasks->SetParent(PanelBodyBack);
  SplitterTasks->SetAlign(alLeft);
  // Controls aligned to the same side are placed in order of their position. With a panel 189 wide
  // the splitter starts at 190 and so lands on the right of the panel, not on its left.
  SplitterTasks->SetLeft(PanelTasksNav->Width() + 1);
  SplitterTasks->SetWidth(3);
  TBXDock16 = new TSpTBXDock(this);
  TBXDock16->SetName("TBXDock16");
  TBXDock16->SetParent(PanelTasksNav);
  TBXDock16->SetPosition(dpTop);
  tbNavigatorToolbar = NewTasksBar(this, TBXDock16, "tbNavigatorToolbar", u"Navigator Toolbar");
  if (dm != nullptr) tbNavigatorToolbar->SetImages(dm->ImageListSmall);
  vstTasksTree = new TVirtualStringTree(this);
  vstTasksTree->SetName("vstTasksTree");
  vstTasksTree->SetParent(PanelTasksNav);
  vstTasksTree->SetAlign(alClient);
  vstTasksTree->SetTag(SectionTasks);
  // With two or more folders selected, LoadTaskList shows the tasks of the selected folders
  // together, unless sub-folder items are switched on.
  vstTasksTree->SetMultiSelect(true);
  vstTasksTree->Header()->Columns()->Add()->SetWidth(136);
  vstTasksTree->Header()->Columns()->Add()->SetWidth(50);
  vstTasksTree->SetFocusedColumn(0);
  vstTasksTree->SetEditable(true);
  if (dm != nullptr) {
    vstTasksTree->SetImages(dm->ImageListFolders);
    vstTasksTree->SetStateImages(dm->ImageListFlagMarkers);
  }
}

void TTasksForm::BuildListArea() {
  Panel12 = NewSectionPanel(this, PanelBodyBack, "Panel12", alClient);
  TBXDock18 = new TSpTBXDock(this);
  TBXDock18->SetName("TBXDock18");
  TBXDock18->SetParent(Panel12);
  TBXDock18->SetPosition(dpTop);
  TBXDock18->SetTag(18);
  tbTasksToolbar = NewTasksBar(this, TBXDock18, "tbTasksToolbar", u"Tasks Toolbar");
  tbTasksToolbar->SetTag(18);
  if (dm != nullptr) tbTasksToolbar->SetImages(dm->ImageListSmall);
  TasksActionEntry(this, tbTasksToolbar->Items(), actAddNewTask);
  TasksActionEntry(this, tbTasksToolbar->Items(), actEditTask);
  // The flag marker last applied; its menu comes with the task commands.
  tbiFlagMarker = new TSpTBXSubmenuItem(this);
  tbiFlagMarker->SetName("tbiFlagMarker");
  tbiFlagMarker->SetCaption(u"Flag");
  tbiFlagMarker->SetTag(1);
  tbTasksToolbar->Items()->Add(tbiFlagMarker);
  BuildFilterBar();

  PanelTasksDet = NewSectionPanel(this, Panel12, "PanelTasksDet", alBottom);
  PanelTasksDet->SetHeight(190);
  SplitterTasksDet = new TPlixSplitter(this);
  SplitterTasksDet->SetName("SplitterTasksDet");
  SplitterTasksDet->SetParent(Panel12);
  SplitterTasksDet->SetAlign(alBottom);
  // One pixel above the panel, so that among the controls aligned to the bottom the splitter comes
  // to lie over the details and not beneath them.
  SplitterTasksDet->SetTop(PanelTasksDet->Top() - 1);
  SplitterTasksDet->SetHeight(3);

  PanelTasksList = NewSectionPanel(this, Panel12, "PanelTasksList", alClient);
  TBXDock19 = new TSpTBXDock(this);
  TBXDock19->SetName("TBXDock19");
  TBXDock19->SetParent(PanelTasksList);
  TBXDock19->SetPosition(dpBottom);
  tbQuickSearch = NewTasksBar(this, TBXDock19, "tbQuickSearch", u"Quick Search");
  tbQuickSearch->SetVisible(false);
  vstTasksList = new TVirtualStringTree(this);
  vstTasksList->SetName("vstTasksList");
  vstTasksList->SetParent(PanelTasksList);
  vstTasksList->SetAlign(alClient);
  vstTasksList->SetMultiSelect(true);
  vstTasksList->SetShowStaticText(true);
  vstTasksList->SetImagesInEveryColumn(true);
  vstTasksList->Header()->SetVisible(true);
  vstTasksList->Header()->SetHeight(21);
  // A column's index is its identity for the rest of the window: 3 carries the flag, 5 the
  // subject, 9 the progress bar and 19 the date with the configurable label. The stored widths,
  // visibility, sort and group column use the same numbers, so a column inserted in between would
  // shift the meaning of both code and settings.
  for (Integer c = 0; c < TaskListColumnCount; ++c) {
    const TTaskColumn& designed = TaskColumn(c);
    TVirtualTreeColumn* column = vstTasksList->Header()->Columns()->Add();
    column->SetText(designed.Header);
    column->SetHint(designed.Hint);
    if (c == 4) column->SetMinWidth(20);
    column->SetWidth(designed.Width);
    column->SetOptions(designed.Shown ? TVTColumnOptions{coVisible} : TVTColumnOptions{});
  }
  // The order of a first start; LoadSettings replaces it when a sort column and direction are
  // stored.
  vstTasksList->Header()->SetSortColumn(6);
  vstTasksList->Header()->SetSortDirection(sdDescending);
  // Editing stays off until BuildListCommands has installed the OnEditing rule that limits it to
  // the subject, and then turns it on.
  vstTasksList->SetEditable(false);
  vstTasksList->SetDragMode(dmManual);
  if (dm != nullptr) {
    vstTasksList->SetImages(dm->ImageListSmall);
    vstTasksList->SetStateImages(dm->ImageListFlagMarkers);
  }
}

void TTasksForm::BuildFilterBar() {
  // The filter bar is a row of its own under the tasks toolbar: the tab
  // strip panel at its left, then the status, group and date items.
  auto* row = NewSectionPanel(this, Panel12, "PanelTaskFilterBar", alTop);
  row->SetHeight(26);
  row->SetTop(TBXDock18->Top() + TBXDock18->Height());
  PanelTaskTabs = NewSectionPanel(this, row, "PanelTaskTabs", alLeft);
  PanelTaskTabs->SetWidth(160);
  // The order of the captions is the numbering of TaskTab, from 0 for the first to 3 for the last.
  // That number goes into the filter and the settings, so the tabs cannot be reordered without
  // changing both.
  TaskTabs = NewTasksTabs(this, PanelTaskTabs, "TaskTabs", {u"All Tasks", u"Open", u"Completed", u"Closed"});
  TaskTabs->SetAlign(alClient);
  TaskTabs->SetTabIndex(0);
  TaskTabs->OnChange = [this](TObject*, Integer NewTab, bool& Allow) {
    Allow = true;
    TaskTabsChange(NewTab);
  };
  tbTaskFilter = NewTasksBar(this, row, "tbTaskFilter", u"Task Filter");
  tbTaskFilter->SetAlign(alClient);
  if (dm != nullptr) tbTaskFilter->SetImages(dm->ImageListSmall);
  TTBCustomItem* items = tbTaskFilter->Items();
  auto* show = new TSpTBXLabelItem(this);
  show->SetCaption(u"Show:");
  items->Add(show);
  auto status = [this, items](const char* Name, const char16_t* Caption, Integer Image) {
    // The item starts with an empty handler, because the real one must capture the pointer that
    // this call returns.
    TSpTBXItem* item = NewTasksItem(this, items, Name, Caption, true, [] {});
    item->SetImageIndex(Image);
    item->OnClick = [this, item](TObject*) {
      item->SetChecked(!item->Checked());
      RefreshList();
    };
    return item;
  };
  // The image numbers are those of the counters in BuildStatusBar, so a status looks the same in
  // the filter and in the totals.
  smfNotStarted = status("smfNotStarted", u"Not Started", 93);
  smfInProgress = status("smfInProgress", u"In Progress", 91);
  smfCompleted = status("smfCompleted", u"Completed", 88);
  smfWaitingSomeone = status("smfWaitingSomeone", u"Waiting on someone", 94);
  smfWaitingSomething = status("smfWaitingSomething", u"Waiting for something", 95);
  smfDeferred = status("smfDeferred", u"Deferred", 86);
  smGroupBy = new TSpTBXSubmenuItem(this);
  smGroupBy->SetName("smGroupBy");
  smGroupBy->SetCaption(u"Group By");
  smGroupBy->OnPopup = [this](TObject*) { BuildGroupByMenu(smGroupBy); };
  items->Add(smGroupBy);
  smDateFilter = new TSpTBXSubmenuItem(this);
  smDateFilter->SetName("smDateFilter");
  smDateFilter->SetCaption(u"Date");
  items->Add(smDateFilter);
  // These four entries behave as a radio group: ChooseDateFilter checks the one clicked and clears
  // the rest. The toggles built further down are independent of them and of one another.
  auto date = [this](const char* Name, const char16_t* Caption, bool Checked) {
    TSpTBXItem* item = NewTasksItem(this, smDateFilter, Name, Caption, Checked, [] {});
    item->OnClick = [this, item](TObject*) { ChooseDateFilter(item); };
    return item;
  };
  tbiTasksDueThisMonth = date("tbiTasksDueThisMonth", u"Tasks due this month", false);
  tbiTasksDueThisWeek = date("tbiTasksDueThisWeek", u"Tasks due this week", false);
  tbiTasksDueToday = date("tbiTasksDueToday", u"Tasks due today", false);
  tbiAllTasks = date("tbiAllTasks", u"All Tasks", true);
  smDateFilter->Add(new TSpTBXSeparatorItem(this));
  auto toggle = [this](const char* Name, const char16_t* Caption, bool Checked, bool Reload) {
    TSpTBXItem* item = NewTasksItem(this, smDateFilter, Name, Caption, Checked, [] {});
    // Reload tells a toggle that changes which rows pass the filter from one that changes painting
    // alone. Highlighting overdue tasks is decided in OnPaintText, so it needs a repaint and no
    // new query.
    item->OnClick = [this, item, Reload](TObject*) {
      item->SetChecked(!item->Checked());
      if (Reload)
        RefreshList();
      else
        vstTasksList->Invalidate();
    };
    return item;
  };
  tbiIncludeTasksNoDueDate = toggle("tbiIncludeTasksNoDueDate", u"Include Tasks with no DueDate", true, true);
  tbiIncludeOverdueTasks = toggle("tbiIncludeOverdueTasks", u"Always Include Overdue Tasks", true, true);
  tbiHighlightOverdueTasks = toggle("tbiHighlightOverdueTasks", u"Highlight Overdue Tasks in Red", false, false);
  row->OnResize = [this](TObject*) { UpdateFilterBarWidth(); };
  UpdateDateFilterCaption();
}

void TTasksForm::BuildDetails() {
  PanelRecordTabs = NewSectionPanel(this, PanelTasksDet, "PanelRecordTabs", alTop);
  PanelRecordTabs->SetHeight(24);
  tbRecordTabsToolbar = NewTasksBar(this, PanelRecordTabs, "tbRecordTabsToolbar", u"Record Tabs Toolbar");
  tbRecordTabsToolbar->SetAlign(alRight);
  TasksActionEntry(this, tbRecordTabsToolbar->Items(), actSaveComments);
  RecordTabs = NewTasksTabs(this, PanelRecordTabs, "RecordTabs", {u"Task &Details", u"&Comments", u"&Related Links"});
  RecordTabs->SetAlign(alClient);
  RecordTabs->SetTabIndex(0);
  RecordTabs->OnChange = [this](TObject*, Integer NewTab, bool& Allow) {
    Allow = true;
    RecordTabsChange(NewTab);
  };

  PanelTab1 = NewSectionPanel(this, PanelTasksDet, "PanelTab1", alClient);
  rveTasksDet = new TplixRichView(this);
  rveTasksDet->SetName("rveTasksDet");
  rveTasksDet->SetParent(PanelTab1);
  rveTasksDet->SetAlign(alClient);
  // The view uses a style object that the window holds in a unique_ptr; the view is not its owner.
  rveTasksDet->SetStyle(rvsTasksDet.get());
  BindCardViewLinks(*rveTasksDet);
  if (dm != nullptr && dm->pmRV != nullptr) rveTasksDet->SetPopupMenu(dm->pmRV);

  // The three pages fill the same area, so no more than one may be visible. The card starts out
  // shown, and RecordTabsChange switches between them.
  PanelTab2 = NewSectionPanel(this, PanelTasksDet, "PanelTab2", alClient);
  PanelTab2->SetVisible(false);
  PanelTab3 = NewSectionPanel(this, PanelTasksDet, "PanelTab3", alClient);
  PanelTab3->SetVisible(false);
  vstTaskLinks = new TVirtualStringTree(this);
  vstTaskLinks->SetName("vstTaskLinks");
  vstTaskLinks->SetParent(PanelTab3);
  vstTaskLinks->SetAlign(alClient);
  vstTaskLinks->Header()->SetVisible(true);
  const std::pair<const char16_t*, Integer> links[] = {{u"Name", 150}, {u"Details", 100}, {u"Date", 100}};
  for (const auto& [caption, width] : links) {
    TVirtualTreeColumn* column = vstTaskLinks->Header()->Columns()->Add();
    column->SetText(caption);
    column->SetWidth(width);
  }
  vstTaskLinks->Header()->SetSortColumn(0);
  if (dm != nullptr) {
    dm->AssignLinksListHandlers(vstTaskLinks);
    if (dm->pmLinksList != nullptr) vstTaskLinks->SetPopupMenu(dm->pmLinksList);
  }
}

void TTasksForm::BuildStatusBar() {
  auto label = [this](const char* Name) {
    auto* item = new TSpTBXLabelItem(this);
    item->SetName(Name);
    tbStatusBar->Items()->Insert(0, item);
    return item;
  };
  // Inserted at the front in reverse, so that they stand left of the
  // status caption in their designed order.
  labTotalOverdue = label("labTotalOverdue");
  labTotalDeferred = label("labTotalDeferred");
  labTotalWaitingForSomething = label("labTotalWaitingForSomething");
  labTotalWaitingOnSomeone = label("labTotalWaitingOnSomeone");
  labTotalInProgress = label("labTotalInProgress");
  labTotalNotStarted = label("labTotalNotStarted");
  labTotalCompleted = label("labTotalCompleted");
  labTotalFolderItems = label("labTotalFolderItems");
  const std::pair<TSpTBXLabelItem*, Integer> images[] = {
      {labTotalCompleted, 88},        {labTotalNotStarted, 93},          {labTotalInProgress, 91},
      {labTotalWaitingOnSomeone, 94}, {labTotalWaitingForSomething, 95}, {labTotalDeferred, 86}};
  // The same images as the filter toggles, for example 88 for completed. The item total and the
  // overdue count have none and carry a word in their caption.
  for (const auto& [item, image] : images) item->SetImageIndex(image);
}

void TTasksForm::BuildNotesPane() {
  // Owned by the application, with a free notification, so whichever of the two goes first informs
  // or frees the other; see the destructor and Notification.
  NoteEdit = new TNoteEditForm(Application);
  NoteEdit->FreeNotification(this);
  NoteEdit->DockInto(PanelTab2);
  const bool edit = HasRight(RightEditTasks);
  NoteEdit->RVEDockTop->SetVisible(edit);
  NoteEdit->RVEDockBottom->SetVisible(edit);
  NoteEdit->RVEDockTop->SetAllowDrag(false);
  NoteEdit->RVEDockBottom->SetAllowDrag(false);
  // The state for an editor without a task. Selecting a row makes the editor read-only, and
  // RenderTaskPane opens it again, if the right is there, once that task's text is loaded.
  NoteEdit->rve->SetReadOnly(!edit);
  NoteEdit->LayoutPrefix = u"tasks";
  // Shown with the window (DoShow), not while it has no parent yet.
}

// ============================================================================
// the navigator
// ============================================================================

void TTasksForm::BuildNavigatorTree() {
  if (dm == nullptr) return;
  Tdm& d = *dm;
  if (!d.Table("Folders").GetActive()) return;
  const Integer top = d.GetTopFolderId(TasksTopType);
  vstTasksTree->BeginUpdate();
  vstTasksTree->Clear();
  TVirtualNode* root = vstTasksTree->AddChild(nullptr);
  // The raw pointer is taken before the record moves into the tree, because the unique_ptr is
  // empty afterwards. The record stays at its address and is filled in through that pointer.
  auto record = std::make_unique<TFolderNodeData>();
  TFolderNodeData* data = record.get();
  vstTasksTree->SetNodeRecord(root, std::move(record));
  d.ReadFolderNode(top, *data);
  // The top folder keeps its own caption, type and image whatever its row holds.
  data->id = top;
  data->Name = u"Tasks";
  data->FolderType = TasksTopType;
  data->ImageIndex = 17;
  vstTasksTree->ReinitNode(root, false);
  // Says that the root has children before one exists, so that expanding it makes the tree ask its
  // handlers for them. The constructor therefore assigns the handlers before it calls this method.
  vstTasksTree->SetHasChildren(root, true);
  vstTasksTree->SetExpanded(root, true);
  vstTasksTree->EndUpdate();
  vstTasksTree->Invalidate();
}

// Reloads by handing the focused folder to the data module, the same way for filter, grouping and
// data changes. Without a focused folder nothing happens and the present rows stay.
void TTasksForm::RefreshList() {
  if (dm == nullptr) return;
  TVirtualNode* node = vstTasksTree->FocusedNode();
  if (node == nullptr) return;
  dm->RefreshNavigationTree(vstTasksTree, node);
}

void TTasksForm::LoadFolder(const TFolderNodeData& Node) { LoadTaskList(&Node); }

// ============================================================================
// the list
// ============================================================================

TTaskRowData* TTasksForm::Row(TVirtualNode* Node) const {
  return Node != nullptr ? vstTasksList->GetNodeRecord<TTaskRowData>(Node) : nullptr;
}

// A copy of the toggles taken once per load, so one set of choices decides over the rows of that
// load.
TTaskFilter TTasksForm::CurrentFilter() const {
  TTaskFilter f;
  f.NotStarted = smfNotStarted->Checked();
  f.InProgress = smfInProgress->Checked();
  f.Completed = smfCompleted->Checked();
  f.WaitingSomeone = smfWaitingSomeone->Checked();
  f.WaitingSomething = smfWaitingSomething->Checked();
  f.Deferred = smfDeferred->Checked();
  f.Tab = TaskTab;
  f.DueThisMonth = tbiTasksDueThisMonth->Checked();
  f.DueThisWeek = tbiTasksDueThisWeek->Checked();
  f.DueToday = tbiTasksDueToday->Checked();
  f.AllTasks = tbiAllTasks->Checked();
  f.IncludeNoDueDate = tbiIncludeTasksNoDueDate->Checked();
  f.IncludeOverdue = tbiIncludeOverdueTasks->Checked();
  return f;
}

// The two name functions ask the data module whenever they are called, so the source itself holds
// no names. Callers get a reference to one shared member, which LoadTaskList copies for its own
// run.
const TTaskTextSource& TTasksForm::TextSource() {
  // Made once: it is asked for every cell drawn and every comparison of a sort.
  if (!FTextSource.TypeName && dm != nullptr) {
    FTextSource.TypeName = [](Integer Id) { return dm->GetLookupName(&dm->Table("TaskTypes"), Id, false); };
    FTextSource.CategoryName = [](Integer Id) {
      return dm->GetLookupName(&dm->Table("TaskCategories"), Id, false);
    };
  }
  // Renewed at every call, so a window left open past midnight goes on with the new day.
  FTextSource.Today = Today();
  return FTextSource;
}

// A cell has two texts, a normal and a static one. A group heading fills only the group column:
// the shared value as normal text and the number of its children as static text. A task leaves
// that column blank, since its heading shows the value, and has no static text. In the hierarchy
// GroupColumn is -1, which no valid column equals, so a task's cells are not blanked.
WideString TTasksForm::CellText(TVirtualNode* Node, Integer Column, bool Static) {
  const TTaskRowData* row = Row(Node);
  if (row == nullptr || Column < 0) return WideString();
  if (row->IsGroup()) {
    if (Column != GroupColumn) return WideString();
    return Static ? TaskGroupCountText(Node->ChildCount()) : TaskCellText(*row, Column, TextSource());
  }
  if (Static || Column == GroupColumn) return WideString();
  return TaskCellText(*row, Column, TextSource());
}

// Loads the list for one folder: collect the folder ids, run the query, keep the rows that pass
// the filter, arrange them into headings or a hierarchy, then build the nodes. Node may be null,
// which empties the list.
void TTasksForm::LoadTaskList(const TFolderNodeData* Node) {
  // Reset before the first exit, so that an emptied list also shows zero totals.
  Counters = TTaskCounters();
  auto empty = [this] {
    vstTasksList->BeginUpdate();
    vstTasksList->Clear();
    vstTasksList->EndUpdate();
    // Clear frees the nodes, so the remembered hot row must not outlive it.
    FHotNode = nullptr;
    UpdateStatusBarCounts();
  };
  // The top folder lists tasks across folders and therefore needs a right of its own. Folders of
  // other types and a closed database give an empty list, not an old one.
  if (dm == nullptr || Node == nullptr || (Node->FolderType != TasksTopType && Node->FolderType != TaskFolderType) ||
      (Node->FolderType == TasksTopType && !HasRight(RightAccessTasksRoot)) || !dm->VxOrg().GetConnected()) {
    empty();
    return;
  }
  TTasksBusy busy;
  const TDateTime today = Today();
  TTaskListQuery sql;
  sql.TopFolder = Node->FolderType == TasksTopType;
  const bool subFolders = dm->Settings.TasksShowSubFolderItems;
  if (!sql.TopFolder) {
    sql.FolderIds.push_back(Node->id);
    if (subFolders) {
      // The focused node's sub-tree in tree order.
      TVirtualNode* focused = vstTasksTree->FocusedNode();
      // Starts at the first child, as the folder itself is already in the list. The walk goes on
      // while the level does not fall below the child's. With the folder on level 2 its children
      // are on 3 and theirs on 4; the next node on level 2 or above ends the walk.
      TVirtualNode* first = focused != nullptr && focused->ChildCount() > 0 ? focused->Child(0) : nullptr;
      if (first != nullptr) {
        const Cardinal level = vstTasksTree->GetNodeLevel(first);
        for (TVirtualNode* n = first; n != nullptr && vstTasksTree->GetNodeLevel(n) >= level;
             n = vstTasksTree->GetNext(n))
          if (const TFolderNodeData* data = vstTasksTree->GetNodeRecord<TFolderNodeData>(n))
            sql.FolderIds.push_back(data->id);
      }
    } else if (vstTasksTree->SelectedCount() >= 2) {
      // The folder being loaded was added above and, when it is part of the selection, is met here
      // again, so its id can stand in the list twice.
      for (TVirtualNode* n = vstTasksTree->GetFirstSelected(); n != nullptr; n = vstTasksTree->GetNextSelected(n))
        if (const TFolderNodeData* data = vstTasksTree->GetNodeRecord<TFolderNodeData>(n))
          sql.FolderIds.push_back(data->id);
    }
  }
  TPlixDBQuery& q = *FListQuery;
  // The query object is reused for each load, and a dataset has to be closed before its SQL
  // changes. The parameters exist only after the new text is set.
  q.Close();
  q.GetSQL().SetText(sql.Text());
  // The parameter name is derived from the position in the list, not from the id, so a repeated id
  // still has a parameter of its own.
  for (std::size_t i = 0; i < sql.FolderIds.size(); ++i)
    q.ParamByName(TTaskListQuery::ParamName(i))->SetAsInteger(sql.FolderIds[i]);
  q.Open();

  const TTaskFilter filter = CurrentFilter();
  std::vector<std::unique_ptr<TTaskRowData>> rows;
  // Counts the rows stored in this very folder, and does so before the filter is applied: it is
  // compared with the stored folder count further down, which must not change with the filter.
  Integer inFolder = 0;
  const TTaskRowColumns columns(q);
  for (q.First(); !q.GetEof(); q.Next()) {
    auto row = std::make_unique<TTaskRowData>();
    TTaskRowData& r = *row;
    ReadTaskRow(q, columns, r);
    if (r.FolderId == Node->id) ++inFolder;
    if (!filter.Passes(r, today)) continue;
    if (const TdvResData* resource = dm->FindResourceByResourceID(r.ResourceId)) r.ResourceCaption = resource->Caption;
    r.FlagName = r.FlagId > 0 ? dm->GetFlagName(r.FlagId, false) : WideString();
    // A stored attachment text of one or two characters counts as none; from three characters on
    // the row shows the marker.
    r.HasAttachments = r.Attachments.size() > 2;
    // Stands after the filter, so the totals in the status bar describe the rows shown and not the
    // folder's whole content.
    Counters.Count(r, today);
    rows.push_back(std::move(row));
  }
  q.Close();

  // Borrowed pointers in the same order as rows, so that the Row number in an arranged entry is an
  // index into rows as well.
  std::vector<const TTaskRowData*> shown;
  shown.reserve(rows.size());
  for (const auto& r : rows) shown.push_back(r.get());
  const TTaskTextSource source = TextSource();
  const std::vector<TTaskListEntry> entries =
      ArrangeTaskRows(shown, GroupColumn, [&source](const TTaskRowData& R, Integer Column) {
        return TaskCellText(R, Column, source);
      });
  vstTasksList->BeginUpdate();
  vstTasksList->Clear();
  FHotNode = nullptr;
  // Entries refer to their parent by index, and the node of a parent is looked up here. That works
  // only while ArrangeTaskRows puts a parent before its children; a parent that came later would
  // still be null and its child would land at the top level.
  std::vector<TVirtualNode*> nodes(entries.size(), nullptr);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const TTaskListEntry& e = entries[i];
    TVirtualNode* node = vstTasksList->AddChild(e.Parent >= 0 ? nodes[static_cast<std::size_t>(e.Parent)] : nullptr);
    nodes[i] = node;
    std::unique_ptr<TTaskRowData>& from = rows[static_cast<std::size_t>(e.Row)];
    if (e.Group) {
      // A heading is a copy of one of its tasks, which gives it the value to show in the group
      // column. The copy needs the source row to be there still, so a heading has to come before
      // the entry that moves the same row into the tree.
      auto group = std::make_unique<TTaskRowData>(*from);
      // The id marks the copy as a heading, so that id searches do not take it for the task it was
      // copied from. Its attachments are cleared, or the heading would show the task's marker.
      group->Id = TaskGroupRowId;
      group->Attachments.clear();
      group->HasAttachments = false;
      vstTasksList->SetNodeRecord(node, std::move(group));
      // Four pixels taller than a task, which leaves room for the line that OnAfterCellPaint draws
      // across the top of a heading.
      vstTasksList->SetNodeHeight(node, vstTasksList->DefaultNodeHeight() + 4);
    } else {
      vstTasksList->SetNodeRecord(node, std::move(from));
    }
  }
  SortList();
  UpdateStatusBarCounts();
  if (actAlwaysExpandGroups->Checked()) vstTasksList->FullExpand();
  vstTasksList->EndUpdate();

  // The stored count is one folder's whole list.
  if (!subFolders && !sql.TopFolder && vstTasksTree->SelectedCount() <= 1 && Node->NumOfItems != inFolder) {
    // Reached only when one ordinary folder was loaded alone and its number is out of date. If the
    // node says 12, the query read 15 rows and the filter let 4 through, both the tree nodes and
    // the stored count become 15.
    for (TVirtualNode* n = vstTasksTree->GetFirst(); n != nullptr; n = vstTasksTree->GetNext(n))
      if (TFolderNodeData* data = vstTasksTree->GetNodeRecord<TFolderNodeData>(n); data != nullptr &&
                                                                                    data->id == Node->id)
        data->NumOfItems = inFolder;
    dm->SetFolderItemCount(Node->id, inFolder);
  }
  vstTasksTree->Invalidate();
  vstTasksList->Invalidate();
}

// Also run after a load and after a subject was edited. Does nothing while no sort column is set.
void TTasksForm::SortList() {
  const TColumnIndex column = vstTasksList->Header()->SortColumn();
  if (column == NoColumn) return;
  // The comparisons read the source as it stands now.
  TextSource();
  vstTasksList->SortTree(column, vstTasksList->Header()->SortDirection());
}

// A second click on the sorted column turns the direction round. A click on another column keeps
// the direction as it is and changes only the column.
void TTasksForm::HeaderClick(Integer Column) {
  TVTHeader* header = vstTasksList->Header();
  if (header->SortColumn() == Column)
    header->SetSortDirection(header->SortDirection() == sdAscending ? sdDescending : sdAscending);
  header->SetSortColumn(Column);
  SortList();
}

// Shared by the View menu and the filter bar. Since it is rebuilt when opened, the check mark
// follows GroupColumn wherever the grouping was changed last.
void TTasksForm::BuildGroupByMenu(TTBCustomItem* Menu) {
  Menu->Clear();
  NewTasksItem(this, Menu, nullptr, u"Task Hierarchy", GroupColumn == -1, [this] { GroupByItemClick(-1); });
  Menu->Add(new TSpTBXSeparatorItem(this));
  for (Integer c = 0; c < TaskListColumnCount; ++c) {
    const TVirtualTreeColumn* column = vstTasksList->Header()->Columns()->Items(c);
    // Columns with an empty header are named by their hint, so they do not appear as blank
    // entries.
    const WideString caption = column->Text().empty() ? column->Hint() : column->Text();
    NewTasksItem(this, Menu, nullptr, caption.c_str(), GroupColumn == c, [this, c] { GroupByItemClick(c); });
  }
  Menu->Add(new TSpTBXSeparatorItem(this));
  NewTasksItem(this, Menu, nullptr, u"Cancel", false, [] {});
}

void TTasksForm::GroupByItemClick(Integer Column) {
  GroupColumn = Column;
  if (Column == -1) {
    MainColumn = 5;
    vstTasksList->SetMainColumn(MainColumn);
  } else {
    TVirtualTreeColumn* column = vstTasksList->Header()->Columns()->Items(Column);
    // The text of a group heading stands in its own column alone, so a hidden column has to be
    // shown before the list is grouped by it.
    column->SetOptions(TVTColumnOptions{coVisible});
  }
  RefreshList();
}

void TTasksForm::ChooseDateFilter(TSpTBXItem* Item) {
  for (TSpTBXItem* i : {tbiTasksDueThisMonth, tbiTasksDueThisWeek, tbiTasksDueToday, tbiAllTasks})
    i->SetChecked(i == Item);
  UpdateDateFilterCaption();
  RefreshList();
}

void TTasksForm::UpdateDateFilterCaption() {
  // The first checked entry in this order gives the caption. The last choice covers stored
  // settings in which none of the four is checked.
  const WideString caption = tbiTasksDueThisMonth->Checked()  ? u"Month"
                             : tbiTasksDueThisWeek->Checked() ? u"Week"
                             : tbiTasksDueToday->Checked()    ? u"Today"
                             : tbiAllTasks->Checked()         ? u"All"
                                                              : u"Date";
  smDateFilter->SetCaption(caption);
}

void TTasksForm::TaskTabsChange(Integer NewTab) {
  TaskTab = NewTab;
  // The status toggles can be used on the first two tabs. On the completed and closed tabs they
  // are disabled but keep their check marks for the way back.
  for (TSpTBXItem* i : {smfNotStarted, smfInProgress, smfCompleted, smfWaitingSomeone, smfWaitingSomething, smfDeferred})
    i->SetEnabled(NewTab == 0 || NewTab == 1);
  RefreshList();
}

void TTasksForm::UpdateStatusBarCounts() {
  labTotalFolderItems->SetCaption(u"Items: " + TasksNumW(Counters.Items));
  labTotalCompleted->SetCaption(TasksNumW(Counters.Completed));
  labTotalNotStarted->SetCaption(TasksNumW(Counters.NotStarted));
  labTotalInProgress->SetCaption(TasksNumW(Counters.InProgress));
  labTotalWaitingOnSomeone->SetCaption(TasksNumW(Counters.WaitingSomeone));
  labTotalWaitingForSomething->SetCaption(TasksNumW(Counters.WaitingSomething));
  labTotalDeferred->SetCaption(TasksNumW(Counters.Deferred));
  labTotalOverdue->SetCaption(u"Overdue: " + TasksNumW(Counters.Overdue));
  // The settings are built afresh, so that when the overdue count falls back to zero the bold
  // style goes along with the warning colour.
  TTBXFontSettings font;
  if (Counters.Overdue > 0) {
    font.Style = TFontStyles{fsBold};
    font.Color = ThemeWarning;
  } else {
    font.Color = ThemeWindowText;
  }
  labTotalOverdue->SetFontSettings(font);
}

void TTasksForm::UpdateFilterBarWidth() {
  TControl* bar = PanelTaskTabs->Parent();
  // Leaves 312 pixels for the filter items and gives the tabs the rest, but no less than 160: a
  // bar 900 wide gives the tabs 588, while one of 400 would leave 88 and so gives 160.
  if (bar != nullptr) PanelTaskTabs->SetWidth(std::max(160, bar->Width() - 312));
}

// Changes the row in memory, without a reload, repaint or new sort. It stops at the first match;
// if the filter hides the task there is no row and nothing changes.
void TTasksForm::UpdateTaskRow(Integer TaskId, const WideString& Subject, TDateTime StartDate, TDateTime DueDate) {
  for (TVirtualNode* n = vstTasksList->GetFirst(); n != nullptr; n = vstTasksList->GetNext(n)) {
    TTaskRowData* row = Row(n);
    if (row == nullptr || row->Id != TaskId) continue;
    row->Subject = Subject;
    row->StartDate = StartDate;
    row->DueDate = DueDate;
    return;
  }
}

void TTasksForm::ShowFocusedTaskDetails() {
  if (dm == nullptr) return;
  RefreshList();
  // After the reload the current task may be missing from the list, for instance because the
  // filter no longer passes it. Then the pane is told that there is no task.
  if (dm->SelectTaskNode(vstTasksList, dm->DatabaseState.CurrentTaskID) == nullptr) ShowTaskDetails(-1);
}

// Runs when the selection changes. The order is essential: the question about unsaved comments
// comes first, while CommentsTaskId still names the task they belong to. Only then do the ids move
// on, and the editor is locked until the new task's text is loaded.
void TTasksForm::vstTasksListChange(TVirtualNode* Node) {
  if (dm == nullptr) return;
  TTaskRowData* row = Row(Node != nullptr ? Node : vstTasksList->FocusedNode());
  if (row == nullptr) return;
  AskSaveComments();
  dm->DatabaseState.CurrentTaskID = row->Id;
  // Forces the comments to be read again: RenderTaskPane skips loading when the id it is given
  // equals this one.
  CommentsTaskId = -1;
  if (NoteEdit != nullptr) NoteEdit->rve->SetReadOnly(true);
  if (RecordTabIndex() <= 1)
    ShowTaskDetails(row->Id);
  else
    dm->ListItemLinks(vstTaskLinks, row->Id, TaskItemKind);
  ShowLinkCount(row->Id);
}

// Puts the number of links in the tab caption, so 3 links give a 3 in brackets and none gives the
// plain caption. Ids that are not positive count as no links and cause no query.
void TTasksForm::ShowLinkCount(Integer TaskId) {
  if (dm == nullptr || RecordTabs->AdvTabs()->Count() <= 2) return;
  const Integer n = TaskId > 0 ? dm->OpenItemLinksQuery(TaskId, TaskItemKind) : 0;
  RecordTabs->AdvTabs()->Items(2)->SetCaption(n > 0 ? u"&Related Links (" + TasksNumW(n) + u")" : u"&Related Links");
}

// The row's own colour goes before the hot row, and the hot row before the tint of every second
// sibling. Top-level nodes with children get a gradient instead; in the hierarchy those include
// tasks with sub-tasks, not only group headings.
void TTasksForm::PaintCellBackground(TCanvas* Canvas, TVirtualNode* Node, Integer Column, const TRect& Cell) {
  const TTaskRowData* row = Row(Node);
  if (row == nullptr) return;
  const Integer own = TaskRowBackColor(row->BackColor);
  const bool topLevel = Node->Parent() == vstTasksList->RootNode();
  if (topLevel && vstTasksList->HasChildren(Node)) {
    const TColor from = own != static_cast<Integer>(clNone) ? static_cast<TColor>(own) : ShiftColor(ThemeWindow, -16);
    Canvas->GradientFill(Cell, from, ThemeWindow, true);
  } else {
    TColor colour = ThemeWindow;
    if (own != static_cast<Integer>(clNone))
      colour = static_cast<TColor>(own);
    else if (Node == FHotNode)
      colour = ThemeBtnFace;
    else if (Node->Index() % 2 == 1)
      colour = ShiftColor(ThemeWindow, dm != nullptr ? dm->Settings.ListViewAltColorTint : -8);
    Canvas->Brush()->SetColor(colour);
    Canvas->FillRect(Cell);
  }
  if (Column != 9 || row->IsGroup()) return;
  // The progress bar of the percentage column.
  TRect bar{Cell.Left + 2, Cell.Top + 2, Cell.Right - 2, Cell.Bottom - 2};
  Canvas->Pen()->SetColor(ThemeBtnFace);
  Canvas->Pen()->SetWidth(1);
  // The frame is drawn with a clear brush, so that the row's background shows through. The brush
  // then goes back to solid for the fills that follow.
  Canvas->Brush()->SetStyle(bsClear);
  Canvas->RoundRect(bar.Left, bar.Top, bar.Right, bar.Bottom, 3, 3);
  Canvas->Brush()->SetStyle(bsSolid);
  // At 50 percent in a bar 96 wide this gives 48. The fill is inset by two pixels at both ends, so
  // it is 4 narrower than this value: 5 still draws one pixel, and less than 5 would draw nothing,
  // hence the return.
  const Integer width = static_cast<Integer>(Trunc(row->PercentComplete / 100.0 * bar.Width()));
  if (width < 5) return;
  const TRect fill{bar.Left + 2, bar.Top + 2, bar.Left + width - 2, bar.Bottom - 2};
  Integer band = static_cast<Integer>(clNavy);
  if (dm != nullptr) {
    const std::array<Integer, 10> bands = {dm->Settings.ListRatingTextColor00, dm->Settings.ListRatingTextColor01,
                                    dm->Settings.ListRatingTextColor02, dm->Settings.ListRatingTextColor03,
                                    dm->Settings.ListRatingTextColor04, dm->Settings.ListRatingTextColor05,
                                    dm->Settings.ListRatingTextColor06, dm->Settings.ListRatingTextColor07,
                                    dm->Settings.ListRatingTextColor08, dm->Settings.ListRatingTextColor09};
    // Chooses one of the ten colours above by index. A negative band means that none of them
    // applies and the default colour is used; a band above 9 would run past the array.
    const Integer k = TaskProgressBand(row->PercentComplete);
    band = k >= 0 ? bands[static_cast<std::size_t>(k)] : dm->Settings.ListRatingTextColorDef;
  }
  Canvas->GradientFill(fill, ShiftColor(static_cast<TColor>(band), 16), static_cast<TColor>(band), true);
}

void TTasksForm::AssignListHandlers() {
  TVirtualStringTree* l = vstTasksList;
  l->OnGetText = [this](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex Column, TVSTTextType Type,
                        WideString& Text) { Text = CellText(Node, Column, Type == ttStatic); };
  l->OnPaintText = [this](TBaseVirtualTree*, TCanvas* Canvas, TVirtualNode* Node, TColumnIndex, TVSTTextType Type) {
    const TTaskRowData* row = Row(Node);
    if (row == nullptr) return;
    if (Type == ttStatic) {
      Canvas->Font()->SetColor(clNavy);
      return;
    }
    if (row->IsGroup()) {
      Canvas->Font()->SetStyle(TFontStyles{fsBold});
      return;
    }
    Canvas->Font()->SetStyle(TextToFontStyle(row->FontStyle));
    // Selected rows keep the colour the tree chose for them, so the text stays readable on the
    // selection; neither the task's colour nor the overdue warning is applied.
    if (vstTasksList->Selected(Node)) return;
    const Integer own = TaskRowFontColor(row->FontColor);
    // The warning colour below takes precedence over the task's own. It compares with midnight
    // today, so a task due on day 45000 is not overdue on that day and turns red on 45001.
    TColor colour = own != static_cast<Integer>(clNone) ? static_cast<TColor>(own) : ThemeWindowText;
    if (tbiHighlightOverdueTasks->Checked() && !row->Done && TaskDateSet(row->DueDate) && Today() > row->DueDate)
      colour = ThemeWarning;
    Canvas->Font()->SetColor(colour);
  };
  l->OnBeforeCellPaint = [this](TBaseVirtualTree*, TCanvas* Canvas, TVirtualNode* Node, TColumnIndex Column,
                                TVTCellPaintMode Mode, const TRect& Cell, TRect&) {
    // The tree also calls this when it measures cells; then nothing may be painted.
    if (Mode == cpmPaint) PaintCellBackground(Canvas, Node, Column, Cell);
  };
  l->OnAfterCellPaint = [this](TBaseVirtualTree*, TCanvas* Canvas, TVirtualNode* Node, TColumnIndex,
                               const TRect& Cell) {
    const TTaskRowData* row = Row(Node);
    if (row == nullptr || !row->IsGroup()) return;
    Canvas->Brush()->SetColor(ThemeBtnShadow);
    Canvas->FillRect(TRect{Cell.Left, Cell.Top, Cell.Right, Cell.Top + 2});
  };
  l->OnGetImageIndex = [this](TBaseVirtualTree*, TVirtualNode* Node, TVTImageKind Kind, TColumnIndex Column,
                              bool& Ghosted, Integer& Index) {
    const TTaskRowData* row = Row(Node);
    if (row == nullptr) return;
    // Headings have images only in the group column, and tasks in the other columns only. When the
    // two sides differ the cell gets no image.
    if (row->IsGroup() != (Column == GroupColumn)) return;
    if (Kind == ikState) {
      if (Column == 3 && row->FlagId > 0 && dm != nullptr) Index = dm->GetFlagImageIndex(row->FlagId);
      return;
    }
    if (Kind != ikNormal && Kind != ikSelected) return;
    // A negative answer means no image for this cell and leaves Index as the tree set it. Ghosted
    // is passed on, so the function can also dim the image.
    const Integer image =
        TaskImageIndex(*row, Column, Today(), actShowAttachmentsMarker->Checked(), Ghosted);
    if (image >= 0) Index = image;
  };
  l->OnCompareNodes = [this](TBaseVirtualTree*, TVirtualNode* A, TVirtualNode* B, TColumnIndex Column,
                             Integer& Result) {
    const TTaskRowData* a = Row(A);
    const TTaskRowData* b = Row(B);
    if (a == nullptr || b == nullptr) return;
    // Read directly and not through TextSource, which would work out the day again for each
    // comparison. SortList refreshes it once before the sort starts.
    const TTaskTextSource& source = FTextSource;
    if ((a->IsGroup() || b->IsGroup()) && GroupColumn >= 0) {
      // Group rows stand in ascending order whichever way the list sorts.
      Result = WideCompareText(TaskCellText(*a, GroupColumn, source), TaskCellText(*b, GroupColumn, source));
      // For a descending sort the tree reverses the result it gets, so this negation cancels that.
      // A before B gives -1, is turned into 1 here and is reversed to -1 again.
      if (vstTasksList->Header()->SortDirection() == sdDescending) Result = -Result;
      return;
    }
    Result = CompareTaskRows(*a, *b, Column, source);
  };
  l->OnHeaderClick = [this](TVTHeader*, const TVTHeaderHitInfo& Hit) {
    if (Hit.Button == mbLeft && Hit.Column != NoColumn) HeaderClick(Hit.Column);
  };
  l->OnChange = [this](TBaseVirtualTree*, TVirtualNode* Node) { vstTasksListChange(Node); };
  l->OnCollapsed = [this](TBaseVirtualTree*, TVirtualNode* Node) {
    // The selection does not stay hidden under a collapsed node.
    for (TVirtualNode* n = vstTasksList->FocusedNode(); n != nullptr && n != vstTasksList->RootNode(); n = n->Parent())
      if (n->Parent() == Node) {
        vstTasksList->ClearSelection();
        vstTasksList->SetFocusedNode(Node);
        vstTasksList->SetSelected(Node, true);
        break;
      }
  };
  l->OnDragAllowed = [this](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex, bool& Allowed) {
    const TTaskRowData* row = Row(Node);
    // A heading stands for no stored task, so it cannot be dragged.
    Allowed = row != nullptr && !row->IsGroup();
  };
  l->OnDblClick = [this](TObject*) {
    if (vstTasksList->SelectedCount() > 0) actEditTask->Execute();
  };
  l->OnMouseMove = [this](TObject*, TShiftState, Integer X, Integer Y) {
    TVirtualNode* hot = vstTasksList->GetHitTestInfoAt(X, Y).HitNode;
    // Mouse moves within one row end here, so the list is repainted only when the pointer reaches
    // another row.
    if (hot == FHotNode) return;
    FHotNode = hot;
    vstTasksList->Invalidate();
  };
}

// Takes rows out without a reload, then looks after the detail pane if the current task was among
// them. Ids without a row in the list are passed over.
void TTasksForm::RemoveItems(const std::vector<Integer>& Ids) {
  bool currentLeft = false;
  for (const Integer id : Ids)
    for (TVirtualNode* n = vstTasksList->GetFirst(); n != nullptr; n = vstTasksList->GetNext(n))
      if (const TTaskRowData* row = Row(n); row != nullptr && row->Id == id) {
        // Everything that refers to the node is dealt with before DeleteNode. The break must
        // follow it, because the loop could not ask for the successor of a freed node.
        if (FHotNode == n) FHotNode = nullptr;
        if (dm != nullptr && dm->DatabaseState.CurrentTaskID == id) currentLeft = true;
        vstTasksList->DeleteNode(n);
        break;
      }
  if (!currentLeft) return;
  // The detail pane showed a task the list no longer holds: it follows the
  // row that has the focus now, or shows none.
  if (const TTaskRowData* row = Row(vstTasksList->FocusedNode()); row != nullptr && !row->IsGroup()) {
    vstTasksListChange(vstTasksList->FocusedNode());
    return;
  }
  // Must come before CommentsTaskId is reset, since afterwards CanSaveComments would see no task.
  // The data module needs no check here: currentLeft became true only where dm was set.
  AskSaveComments();
  dm->DatabaseState.CurrentTaskID = -1;
  CommentsTaskId = -1;
  rveTasksDet->Clear();
  rveTasksDet->Format();
  if (NoteEdit != nullptr) {
    NoteEdit->rve->Clear();
    NoteEdit->rve->Format();
    NoteEdit->rve->SetReadOnly(true);
  }
  vstTaskLinks->Clear();
  ShowLinkCount(-1);
}

TBaseVirtualTree* TTasksForm::ItemList() { return vstTasksList; }

bool TTasksForm::IsItemSource(const TObject* Source) { return Source != nullptr && Source == vstTasksList; }

// ============================================================================
// the detail pane
// ============================================================================

Integer TTasksForm::RecordTabIndex() const { return PanelRecordTabs->Tag(); }

// Brings the shared TaskEvents table to the task and lets RenderTaskPane read from there. The link
// count is taken off the caption here; ShowLinkCount puts it back after a selection. An id that is
// not positive leads only to the question about unsaved comments.
void TTasksForm::ShowTaskDetails(Integer TaskId) {
  if (RecordTabs->AdvTabs()->Count() > 2) RecordTabs->AdvTabs()->Items(2)->SetCaption(u"&Related Links");
  ApplyThemeToUnicodeRichView(rveTasksDet);
  if (TaskId <= 0) {
    AskSaveComments();
    return;
  }
  if (dm == nullptr) return;
  TPlixDBTable& tasks = dm->Table("TaskEvents");
  // The card and the comments are read from the table's current record, so without a successful
  // Locate they would show another task.
  if (!tasks.GetActive() || !tasks.Locate("id", Variant(TaskId), {})) return;
  RenderTaskPane(CardPath, TaskId);
  rveTasksDet->Format();
  // A card reads from its top.
  rveTasksDet->ScrollTo(0);
}

// Fills the page that is showing: the comments for tab 1, the card from the template at Path for
// tab 0, and nothing for the links. The table must already stand on the task.
void TTasksForm::RenderTaskPane(const AnsiString& Path, Integer TaskId) {
  if (TaskId <= 0) {
    if (RecordTabs->AdvTabs()->Count() > 2) RecordTabs->AdvTabs()->Items(2)->SetCaption(u"&Related Links");
    ApplyThemeToUnicodeRichView(rveTasksDet);
    AskSaveComments();
    CommentsTaskId = TaskId;
    return;
  }
  TPlixDBTable& tasks = dm->Table("TaskEvents");
  const Integer tab = RecordTabIndex();
  // Leaving the comments for the card offers to save them too.
  AskSaveComments();
  if (tab == 1) {
    // The editor already holds this task, and loading it again would throw away what was typed. If
    // the user has just chosen not to save, AskSaveComments has set the id to -1, so the stored
    // text is read after all.
    if (TaskId == CommentsTaskId || NoteEdit == nullptr) return;
    // Saving may have moved the table; the comments are this task's.
    if (!tasks.Locate("id", Variant(TaskId), {})) return;
    CommentsTaskId = TaskId;
    NoteEdit->LoadContentFromField(&tasks, "Notes");
    NoteEdit->rve->SetReadOnly(CommentsTaskId == -1 || !HasRight(RightEditTasks));
    return;
  }
  if (tab != 0) return;
  TTasksBusy busy;
  rveTasksDet->Clear();
  TRvHtmlImporter importer(nullptr);
  importer.RichView = rveTasksDet;
  std::vector<WideString> lines;
  if (!ReadTemplateLines(Path, lines)) {
    ApplyThemeToRichView(rveTasksDet);
    // Without a readable template the pane shows a page that names the missing path, so the cause
    // can be seen.
    importer.LoadHtml(MissingCardTemplatePage(UTF8Decode(Path)));
    return;
  }
  TTableCardRow row(tasks);
  // Taken once, so that the fields of one card are worked out against the same moment.
  const TDateTime now = Moment();
  const WideString html = TPreviewCardTemplate::Fill(
      lines, [&row, now](const WideString& Field) { return TaskPreviewField(row, Field, now); });
  // The defaults for text whose font the template leaves open. They have to be set before
  // LoadHtml, which uses them while it converts.
  importer.DefaultFontName = u"Segoe UI";
  importer.DefaultFontSize = 8;
  importer.DefaultCFontName = u"Courier New";
  importer.DefaultCFontSize = 8;
  importer.LoadHtml(html);
}

// The value of a single card field, for callers that do not need the whole card. A missing data
// module, closed table or deleted task gives the unknown-field text with the name, not an empty
// string.
WideString TTasksForm::FillPreviewFields(Integer TaskId, const WideString& Name) {
  if (dm == nullptr) return u"Unknown Field:" + Name;
  TPlixDBTable& tasks = dm->Table("TaskEvents");
  if (!tasks.GetActive() || !tasks.Locate("id", Variant(TaskId), {})) return u"Unknown Field:" + Name;
  TTableCardRow row(tasks);
  return TaskPreviewField(row, Name, Moment()).Text;
}

// The one test for saving, used by the question, the save and the actions. It includes HasRight,
// which fails without a data module.
bool TTasksForm::CanSaveComments() const {
  return CommentsTaskId >= 0 && NoteEdit != nullptr && NoteEdit->IsModified() && HasRight(RightEditTasks);
}

// Called before the pane turns to another task or page. It asks only if there are unsaved changes,
// so callers need no check of their own.
void TTasksForm::AskSaveComments() {
  if (!CanSaveComments() || dm == nullptr || dm->Dialogs == nullptr) return;
  if (dm->Dialogs->AskTwoButtons(TDataModuleMessage::Confirmation,
                                 u"Do you want to save changes to the Task's Comments", u"&Save Comments",
                                 u"Do &Not Save") == mrFirstButton)
    actSaveCommentsExecute();
  else
    // Not saved: the next look at the comments reads them from the task again.
    CommentsTaskId = -1;
}

void TTasksForm::actSaveCommentsExecute() {
  if (!CanSaveComments()) return;
  TPlixDBTable& tasks = dm->Table("TaskEvents");
  // Writes to the task the text was loaded from, not to CurrentTaskID, which may name another
  // task. If that row can no longer be found, the text stays in the editor with its modified mark.
  if (!tasks.GetActive() || !tasks.Locate("id", Variant(CommentsTaskId), {})) return;
  if (!SaveNoteField(*NoteEdit, tasks, "Notes", "LastModificationTime")) {
    // An editor that cannot write keeps its text and its modified mark.
    if (dm->Dialogs != nullptr)
      dm->Dialogs->ShowMessage(TDataModuleMessage::Error, u"The task's comments could not be saved.");
    return;
  }
  // Cleared only after the write succeeded. CanSaveComments then turns false, and with it the
  // question and the save actions go away.
  NoteEdit->SetIsModified(false);
}

TplixRichViewEdit* TTasksForm::GetCommentsEditor() const { return NoteEdit != nullptr ? NoteEdit->rve : nullptr; }

void TTasksForm::RecordTabsChange(Integer NewTab) {
  // RecordTabIndex reads this tag, so it has to be set before ShowTaskDetails, which would
  // otherwise fill the page being left.
  PanelRecordTabs->SetTag(NewTab);
  PanelTab1->SetVisible(NewTab == 0);
  PanelTab2->SetVisible(NewTab == 1);
  PanelTab3->SetVisible(NewTab >= 2);
  if (dm == nullptr) return;
  const Integer current = dm->DatabaseState.CurrentTaskID;
  if (NewTab <= 1)
    ShowTaskDetails(current);
  else
    dm->ListItemLinks(vstTaskLinks, current, TaskItemKind);
}

// ============================================================================
// settings
// ============================================================================

void TTasksForm::LoadSettings() {
  // Reads the stored layout and filter into the finished controls. What needs a visible window,
  // such as switching the tabs, is only noted here and applied by DoShow.
  if (dm == nullptr) return;
  TplixRegistry s(dm->Folders().SettingsFileName());
  LoadToolbarPositions(s, AnsiString(TasksSettingsSection) + "\\Toolbar_", {tbTasksToolbar, tbNavigatorToolbar});
  dm->LoadToolbarLayout(this, "ToolbarOptions", dm->ImageListSectionsLarge, dm->ImageListSectionsMedium,
                        dm->ImageListSectionsSmall);
  // No section yet means a first start: the designed values stay, and so does the hierarchy
  // grouping set by the constructor.
  if (!s.OpenKey(TasksSettingsSection, false)) return;
  // The readers below test for the key first, so a value that was not stored leaves the designed
  // default alone and does not turn into 0 or false.
  auto has = [&s](const AnsiString& Key) { return s.ValueExists(Key); };
  auto readInt = [&](const AnsiString& Key, Integer& Value) {
    if (has(Key)) Value = s.ReadInteger(Key);
  };
  auto check = [&](const AnsiString& Key, auto* Target) {
    if (has(Key)) Target->SetChecked(s.ReadBool(Key));
  };
  auto visible = [&](const AnsiString& Key, TControl* Control) {
    if (has(Key)) Control->SetVisible(s.ReadBool(Key));
  };
  check("ShowAttachmentsMarker", actShowAttachmentsMarker);
  visible("PanelSectionHeader.visible", PanelSectionHeader);
  visible("StatusBar.visible", tbStatusBar);
  Integer recordTab = 0;
  readInt("RecordTabs.index", recordTab);
  // Limits a stored number to the existing tabs, so 7 becomes 2. Only the tag is set here; DoShow
  // hands it to the tab control.
  PanelRecordTabs->SetTag(std::clamp(recordTab, 0, 2));
  readInt("TaskTabs.index", TaskTab);
  TaskTab = std::clamp(TaskTab, 0, 3);
  if (has("taskgroupbycolumn")) {
    const Integer column = s.ReadInteger("taskgroupbycolumn");
    // A stored column that does not exist falls back to the hierarchy, because GroupColumn is
    // later used as an index into the columns.
    GroupColumn = column >= 0 && column < TaskListColumnCount ? column : -1;
  }
  if (GroupColumn == -1) MainColumn = 5;
  check("ExpandAllTasks", actAlwaysExpandGroups);
  readInt("tbiFlagMarker.tag", FlagMarkerTag);
  tbiFlagMarker->SetTag(FlagMarkerTag);
  // Restores sorting, widths and visibility for both lists. The sort column is checked against the
  // number of columns of the list in question, since the two lists differ.
  auto loadList = [&](const AnsiString& Name, TVirtualStringTree* Tree) {
    TVTHeader* header = Tree->Header();
    if (has(Name + ".Header.SortColumn")) {
      const Integer column = s.ReadInteger(Name + ".Header.SortColumn");
      if (column >= 0 && column < header->Columns()->Count()) header->SetSortColumn(column);
    }
    if (has(Name + ".Header.SortDirection"))
      header->SetSortDirection(s.ReadInteger(Name + ".Header.SortDirection") == 1 ? sdDescending : sdAscending);
    for (Integer c = 0; c < header->Columns()->Count(); ++c) {
      TVirtualTreeColumn* column = header->Columns()->Items(c);
      if (has(Name + ".ListViewColWid." + TasksNumA(c))) column->SetWidth(s.ReadInteger(Name + ".ListViewColWid." + TasksNumA(c)));
      if (has(Name + ".ListViewColVis." + TasksNumA(c)))
        column->SetOptions(s.ReadBool(Name + ".ListViewColVis." + TasksNumA(c)) ? TVTColumnOptions{coVisible}
                                                                            : TVTColumnOptions{});
    }
  };
  loadList("vstTasksList", vstTasksList);
  loadList("vstTaskLinks", vstTaskLinks);
  // A pane stored as shrunken stays collapsed, and its size becomes the one it will open to:
  // shrunken with a height of 190 stays closed and opens at 190. Otherwise the size is applied
  // directly, as a width or a height.
  auto pane = [&](const char* ShrunkKey, TPlixSplitter* Splitter, const char* SizeKey, TControl* Panel, bool Width) {
    const bool shrunk = has(ShrunkKey) && s.ReadBool(ShrunkKey);
    if (shrunk) Splitter->SetCollapsed(true);
    if (!has(SizeKey)) return;
    const Integer size = s.ReadInteger(SizeKey);
    if (shrunk)
      Splitter->SetRestoreSize(size);
    else if (Width)
      Panel->SetWidth(size);
    else
      Panel->SetHeight(size);
  };
  pane("SplitterTasksDet.shrunken", SplitterTasksDet, "PanelTasksDet.height", PanelTasksDet, false);
  pane("SplitterTasks.shrunken", SplitterTasks, "PanelTasksNav.width", PanelTasksNav, true);
  check("smfNotStarted.checked", smfNotStarted);
  check("smfCompleted.checked", smfCompleted);
  check("smfInProgress.checked", smfInProgress);
  check("smfWaitingSomeone.checked", smfWaitingSomeone);
  check("smfWaitingSomething.checked", smfWaitingSomething);
  check("smfDeferred.checked", smfDeferred);
  check("tbiAllTasks.checked", tbiAllTasks);
  check("tbiTasksDueThisMonth.checked", tbiTasksDueThisMonth);
  check("tbiTasksDueThisWeek.checked", tbiTasksDueThisWeek);
  check("tbiTasksDueToday.checked", tbiTasksDueToday);
  check("tbiIncludeOverdueTasks.checked", tbiIncludeOverdueTasks);
  check("tbiIncludeTasksNoDueDate.checked", tbiIncludeTasksNoDueDate);
  check("tbiHighlightOverdueTasks.checked", tbiHighlightOverdueTasks);
  LoadTaskQuickSearch(s);
  s.CloseKey();
  // The date entries were checked directly and not through ChooseDateFilter, so the caption of
  // their menu has to be brought up to date here.
  UpdateDateFilterCaption();
}

// The counterpart of LoadSettings. The key names and value ranges must be the same on both sides,
// since a key that is spelt differently is passed over without notice when it is read.
void TTasksForm::SaveSettings() {
  if (dm == nullptr) return;
  TplixRegistry s(dm->Folders().SettingsFileName());
  dm->SaveTreeExpandedState(u"TasksTreeExpandedNodes", vstTasksTree);
  SaveToolbarPositions(s, AnsiString(TasksSettingsSection) + "\\Toolbar_", {tbTasksToolbar, tbNavigatorToolbar});
  dm->SaveToolbarLayout(this, "ToolbarOptions");
  if (!s.OpenKey(TasksSettingsSection, true)) return;
  s.WriteBool("ShowAttachmentsMarker", actShowAttachmentsMarker->Checked());
  s.WriteBool("PanelSectionHeader.visible", PanelSectionHeader->Visible());
  s.WriteBool("StatusBar.visible", tbStatusBar->Visible());
  s.WriteInteger("RecordTabs.index", RecordTabIndex());
  s.WriteInteger("TaskTabs.index", TaskTab);
  s.WriteInteger("taskgroupbycolumn", GroupColumn);
  s.WriteBool("ExpandAllTasks", actAlwaysExpandGroups->Checked());
  s.WriteInteger("tbiFlagMarker.tag", FlagMarkerTag);
  SaveTaskQuickSearch(s);
  auto saveList = [&s](const AnsiString& Name, TVirtualStringTree* Tree) {
    TVTHeader* header = Tree->Header();
    // Stored as 1 for descending and 0 for ascending, which is how loadList reads it.
    s.WriteInteger(Name + ".Header.SortDirection", header->SortDirection() == sdDescending ? 1 : 0);
    s.WriteInteger(Name + ".Header.SortColumn", header->SortColumn());
    for (Integer c = 0; c < header->Columns()->Count(); ++c) {
      const TVirtualTreeColumn* column = header->Columns()->Items(c);
      s.WriteInteger(Name + ".ListViewColWid." + TasksNumA(c), column->Width());
      // The columns keep their designed order.
      s.WriteInteger(Name + ".ListViewColPos." + TasksNumA(c), c);
      s.WriteBool(Name + ".ListViewColVis." + TasksNumA(c), column->IsVisible());
    }
  };
  saveList("vstTasksList", vstTasksList);
  saveList("vstTaskLinks", vstTaskLinks);
  // A size is written only while its pane is shown.
  s.WriteBool("SplitterTasksDet.shrunken", SplitterTasksDet->Collapsed());
  if (!SplitterTasksDet->Collapsed()) s.WriteInteger("PanelTasksDet.height", PanelTasksDet->Height());
  s.WriteBool("SplitterTasks.shrunken", SplitterTasks->Collapsed());
  if (!SplitterTasks->Collapsed()) s.WriteInteger("PanelTasksNav.width", PanelTasksNav->Width());
  const std::pair<const char*, TSpTBXItem*> checks[] = {
      {"smfNotStarted.checked", smfNotStarted},
      {"smfCompleted.checked", smfCompleted},
      {"smfInProgress.checked", smfInProgress},
      {"smfWaitingSomeone.checked", smfWaitingSomeone},
      {"smfWaitingSomething.checked", smfWaitingSomething},
      {"smfDeferred.checked", smfDeferred},
      {"tbiAllTasks.checked", tbiAllTasks},
      {"tbiTasksDueThisMonth.checked", tbiTasksDueThisMonth},
      {"tbiTasksDueThisWeek.checked", tbiTasksDueThisWeek},
      {"tbiTasksDueToday.checked", tbiTasksDueToday},
      {"tbiIncludeOverdueTasks.checked", tbiIncludeOverdueTasks},
      {"tbiIncludeTasksNoDueDate.checked", tbiIncludeTasksNoDueDate},
      {"tbiHighlightOverdueTasks.checked", tbiHighlightOverdueTasks}};
  for (const auto& [key, item] : checks) s.WriteBool(key, item->Checked());
  s.CloseKey();
}

// ============================================================================
// theme, showing, closing
// ============================================================================

void TTasksForm::ApplyTheme() {
  TBaseSubForm::ApplyTheme();
  const TColor tabs = ShiftColor(ThemeBtnFace, -32);
  PanelRecordTabs->SetColor(tabs);
  RecordTabs->SetBackgroundColor(tabs);
  PanelTaskTabs->SetColor(tabs);
  TaskTabs->SetBackgroundColor(tabs);
  TTBXFontSettings link;
  link.Color = ThemeHyperlink;
  smGroupBy->SetFontSettings(link);
  smDateFilter->SetFontSettings(link);
  vstTasksTree->SetColor(ShiftColor(ThemeBtnFace, 8));
  PanelTasksDet->SetColor(ThemeBtnFace);
  ApplyThemeToUnicodeRichView(rveTasksDet);
  if (dm != nullptr) {
    const WideString tickle = dm->Settings.TaskCustomDateLabel;
    // This column's header is chosen in the settings. An empty setting gives the built-in name, so
    // the header is not left blank.
    vstTasksList->Header()->Columns()->Items(19)->SetText(tickle.empty() ? WideString(u"Tickle date") : tickle);
  }
}

void TTasksForm::DoShow() {
  TBaseSubForm::DoShow();
  // Stands before the first-show guard, so the docked editor is shown again if the window was
  // hidden and comes back.
  if (NoteEdit != nullptr && !NoteEdit->Visible()) NoteEdit->Show();
  // What follows belongs to the first show alone; later on it would take the user back to the
  // stored tab and folder.
  if (FShown) return;
  FShown = true;
  ApplyTheme();
  UpdateFilterBarWidth();
  const Integer recordTab = RecordTabIndex();
  RecordTabs->SetTabIndex(recordTab);
  // Called explicitly, so that the right page is visible even if the tab control was on this index
  // already and reports no change.
  RecordTabsChange(recordTab);
  if (dm != nullptr) {
    dm->SelectRootNodeById(vstTasksTree, dm->DatabaseState.LastTaskFolderId);
    if (FlagMarkerTag > 0) tbiFlagMarker->SetImageIndex(dm->GetFlagImageIndex(FlagMarkerTag));
  }
  if (vstTasksList->CanFocus()) vstTasksList->SetFocus();
  // Turns the tab control to the stored filter tab, which LoadSettings left in TaskTab. It is
  // skipped when they agree already.
  if (TaskTab != TaskTabs->TabIndex()) TaskTabs->SetTabIndex(TaskTab);
}

void TTasksForm::DoClose(TCloseAction& Action) {
  TBaseSubForm::DoClose(Action);
  // caNone means that the close was refused: the window lives on and has to stay reachable through
  // TasksForm.
  if (Action == caNone) return;
  if (TasksForm == this) TasksForm = nullptr;
}

WideString TTasksForm::HeaderTitle() const {
  if (dm == nullptr) return WideString();
  return dm->ChosenFolders[static_cast<std::size_t>(SectionTasks)].FolderName;
}

// ---- commands on the selected rows ----

namespace {

constexpr Integer RightDeleteTaskRows = 30;
constexpr Integer RightImportTasks = 13, RightExportTasks = 14;

// One entry of the Set Selected Tasks menu. Code goes to SetSelectedTasks, and Keys is 0 for an
// entry without a shortcut.
struct TSetSelectedEntry {
  const char* Name;
  const char16_t* Caption;
  Integer Code;
  TShortCut Keys;
};

}  // namespace

// The selected rows with a positive id, in tree order. The pointers belong to the list and are
// void after the next reload, so a caller that reloads must copy what it needs first.
std::vector<TTaskRowData*> TTasksForm::SelectedTaskRows() const {
  std::vector<TTaskRowData*> rows;
  for (TVirtualNode* n = vstTasksList->GetFirstSelected(); n != nullptr; n = vstTasksList->GetNextSelected(n))
    if (TTaskRowData* row = Row(n); row != nullptr && row->Id > 0) rows.push_back(row);
  return rows;
}

// Changes the selected tasks in the table by a code from the menu, such as 0 for completed, 12 for
// bold, or 100 and 101 for closed and open. It needs the edit right and a focused row.
void TTasksForm::SetSelectedTasks(Integer Code, Integer Value, const WideString& Text) {
  if (dm == nullptr || !HasRight(RightEditTasks) || vstTasksList->FocusedNode() == nullptr) return;
  TPlixDBTable& tasks = dm->Table("TaskEvents");
  if (!tasks.GetActive() || Row(vstTasksList->GetFirstSelected()) == nullptr) return;
  if (Code == 10 || Code == 11) {
    // The two colour codes ask for their value, so the Value passed in is ignored. The dialog
    // starts from the colour in the table's current record, and cancelling it changes no task.
    Integer colour = tasks.GetInteger(Code == 10 ? "BackColor" : "FontColor");
    if (!dm->ColorDialog(colour)) return;
    Value = colour;
  }
  TTaskBulkChange change;
  change.AutoClose = dm->Settings.TaskAutoClosedOnComplete;
  change.Today = Today();
  change.ResourceCaption = [](const WideString& Id) {
    const TdvResData* resource = dm->FindResourceByResourceID(Id);
    return resource != nullptr ? resource->Caption : WideString();
  };
  change.Run(tasks, SelectedTaskRows(), Code, Value, Text);
  // Not reloaded: a row changed out of the filter stays until the next load.
  vstTasksList->Invalidate();
}

// A positive flag is assigned and also remembered for the toolbar button, the menu and the
// settings. 0 clears the flags of the selected tasks and leaves the remembered one alone.
void TTasksForm::SetSelectedTasksFlag(Integer Flag) {
  if (dm == nullptr || !dm->Table("Folders").GetActive() || vstTasksTree->FocusedNode() == nullptr) return;
  if (Flag > 0) {
    FlagMarkerTag = Flag;
    tbiFlagMarker->SetTag(Flag);
    tbiFlagMarker->SetImageIndex(dm->GetFlagImageIndex(Flag));
  }
  SetTasksFlag(dm->VxOrg(), dm->Table("TaskEvents"), SelectedTaskRows(), Flag);
  vstTasksList->Invalidate();
}

void TTasksForm::actTaskDeleteExecute() {
  if (dm == nullptr || vstTasksList->FocusedNode() == nullptr || vstTasksList->IsEditing()) return;
  TPlixDBTable& tasks = dm->Table("TaskEvents");
  if (!tasks.GetActive()) return;
  // A reference to the setting itself, so what the user says about being asked again is kept at
  // once, even if the deletion is declined. While the question is wanted but no dialogs are there,
  // nothing is deleted.
  bool& ask = dm->Settings.ConfirmDeleteItem;
  if (ask) {
    if (dm->Dialogs == nullptr) return;
    bool showAgain = true;
    const Integer answer = dm->Dialogs->AskOnce(TDataModuleMessage::Confirmation,
                                                u"Are you sure you want to delete the selected tasks?",
                                                {u"&Delete", u"Do &Not Delete"}, showAgain);
    ask = showAgain;
    if (answer != mrFirstButton) return;
  }
  if (const TTaskRowData* top = Row(FirstTopLevelNode(vstTasksList)); top != nullptr && top->Id > 0)
    dm->DatabaseState.CurrentTaskID = top->Id;
  // The ids are copied because the list's rows are freed by the reload below.
  std::vector<Integer> ids;
  for (const TTaskRowData* row : SelectedTaskRows()) ids.push_back(row->Id);
  // An error is shown but does not end the method: some tasks may be gone already, so the list and
  // the reminders are loaded again either way.
  try {
    DeleteTaskRows(dm->VxOrg(), tasks, ids);
  } catch (const std::exception& e) {
    if (dm->Dialogs != nullptr) dm->Dialogs->ShowMessage(TDataModuleMessage::Error, UTF8Decode(e.what()));
  }
  RefreshList();
  dm->LoadTaskReminders();
}

void TTasksForm::AddQuickTodo(bool SubTodo) {
  if (dm == nullptr || !dm->Table("Folders").GetActive() || !HasRight(RightAddTasks)) return;
  TPlixDBTable& tasks = dm->Table("TaskEvents");
  TQuickTodo todo;
  if (SubTodo) {
    const TTaskRowData* focused = Row(vstTasksList->FocusedNode());
    if (!tasks.GetActive() || focused == nullptr) return;
    todo.ParentId = focused->Id;
    todo.Subject = ClipboardText ? ClipboardText() : Clipboard()->AsText();
  }
  todo.FolderId = dm->DatabaseState.LastTaskFolderId;
  todo.ResourceId = dm->DatabaseState.CurrentResourceID;
  todo.Now = Moment();
  const Integer id = AppendQuickTodo(tasks, todo);
  // The steps depend on one another: the new row exists in the list only after the reload, it must
  // be selected before it is the focused one, and EditFocusedSubject works on the focused row.
  RefreshList();
  dm->SelectTaskNode(vstTasksList, id);
  EditFocusedSubject();
}

// Returns false when no editing began: no right, no task focused, or the subject column hidden,
// where the edit box would have no cell to stand in.
bool TTasksForm::EditFocusedSubject() {
  if (dm == nullptr || !dm->Table("Folders").GetActive() || !HasRight(RightEditTasks)) return false;
  TVirtualNode* node = vstTasksList->FocusedNode();
  const TTaskRowData* row = Row(node);
  if (row == nullptr || row->Id <= 0) return false;
  if (!vstTasksList->Header()->Columns()->Items(5)->Options().Contains(coVisible)) return false;
  return vstTasksList->EditNode(node, 5);
}

// Mode goes on to the data module; the menu passes 0 for the preview and 1 for printing.
void TTasksForm::PrintTaskList(Integer Mode) {
  if (dm != nullptr && HasRight(RightPrintTasks)) dm->PrintTreeView(vstTasksList, Mode);
}

void TTasksForm::ExportTaskList() {
  if (dm == nullptr || !HasRight(RightExportTasks)) return;
  dm->ExportTreeAsCSV(vstTasksList, dm->ChosenFolders[static_cast<std::size_t>(SectionTasks)].FolderName,
                      dm->SaveDialog1.FilterIndex);
}

void TTasksForm::ImportTasksFromFile() {
  if (dm == nullptr || !HasRight(RightImportTasks)) return;
  Tdm& d = *dm;
  WideString fileName;
  // Set before the dialog and read again after it, because the chosen file type comes back through
  // this setting: 1 for comma separated, 2 for tab delimited. Other values end the import.
  d.Settings.LastImportFilterIndex = 1;
  if (!ChooseImportFile(d, u"Vellumix  - Import Tasks from File",
                        u"Comma Separated Values files(*.csv)|*.csv|Tab Delimited Values files (*.csv)|*.csv",
                        fileName))
    return;
  const Integer filter = d.Settings.LastImportFilterIndex;
  if ((filter != 1 && filter != 2) || !d.CSVImportWindowFactory) return;
  std::unique_ptr<TCSVImportWindow> window = d.CSVImportWindowFactory();
  if (window == nullptr) return;
  if (filter == 2) window->SetDelimiter(u"\t");
  // The columns of TaskEvents that a file column can be matched with. They are added before
  // BuildFieldMenu, which builds its menu from them.
  for (const char* field : {"Subject", "StartDate", "DueDate", "CompletedDate", "LastActivityDate", "ReviewDate",
                            "TickleDate", "PercentComplete", "WorkTime", "TimeSpent", "MileageRequired",
                            "MileageOccurred", "Billing", "Companies", "Individuals", "Notes"})
    window->AddField(field, WideString());
  window->BuildFieldMenu();
  // The imported tasks go into the task folder used last. The list is reloaded only if the import
  // window reports success.
  window->SetTarget(d.Table("TaskEvents"), fileName, d.DatabaseState.LastTaskFolderId, WideString());
  if (window->Execute()) RefreshList();
}

// Rebuilt each time the menu opens, so changed flags show at once. Without the edit right or a
// connection the menu stays empty.
void TTasksForm::BuildFlagMenu() {
  TTBCustomItem* menu = tbiFlagMarker;
  menu->Clear();
  if (dm == nullptr || !HasRight(RightEditTasks) || !dm->VxOrg().GetConnected()) return;
  auto label = [this](TTBCustomItem* Parent, const char16_t* Caption, const char16_t* Hint) {
    auto* item = new TSpTBXLabelItem(this);
    item->SetCaption(Caption);
    item->SetHint(Hint);
    TTBXFontSettings font;
    font.Style = TFontStyles{fsBold, fsUnderline};
    item->SetFontSettings(font);
    Parent->Add(item);
  };
  label(menu, u"Flags Assigned", u"");
  auto* clear = new TSpTBXItem(this);
  clear->SetCaption(u"Clear All Assigned Flags");
  clear->SetHint(
      u"Clears all Flags assigned to selected records, or to clear only one flag, select an assigned Flag.");
  clear->OnClick = [this](TObject*) { SetSelectedTasksFlag(0); };
  menu->Add(clear);
  menu->Add(new TSpTBXSeparatorItem(this));
  label(menu, u"Available Flags", u"Select a Flag to assign it to the selected records.");
  if (dm->actLaunchFlagMarkers != nullptr) TasksActionEntry(this, menu, dm->actLaunchFlagMarkers);
  menu->Add(new TSpTBXSeparatorItem(this));
  TPlixDBQuery q(&dm->VxOrg());
  q.SetDatabaseName(dm->VxOrg().DatabaseName());
  q.GetSQL().SetText(u"SELECT * FROM FlagMarkers ORDER BY Position;");
  q.Open();
  TTBCustomItem* parent = menu;
  // Long flag lists are nested. When TaskFlagMenuDepth rises from 0 to 1 for an index, a More
  // entry is added and that flag and those after it go into it; at the next rise another opens
  // inside that one.
  Integer depth = 0, index = 0;
  for (q.First(); !q.GetEof(); q.Next(), ++index) {
    if (TaskFlagMenuDepth(index) > depth) {
      parent->Add(new TSpTBXSeparatorItem(this));
      auto* more = new TSpTBXSubmenuItem(this);
      more->SetCaption(u"More...");
      parent->Add(more);
      parent = more;
      ++depth;
    }
    const Integer flag = q.GetInteger("id");
    auto* item = new TSpTBXItem(this);
    item->SetCaption(TaskFlagMenuCaption(q.GetWideString("Name"), q.GetInteger("ShowOnHomePage") != 0));
    item->SetTag(flag);
    item->SetImageIndex(dm->GetFlagImageIndex(flag));
    // Marks the flag applied last as the menu's default entry.
    if (flag == FlagMarkerTag) item->SetOptions(TTBItemOptions{tboDefault});
    // The id is captured by value, since the query has moved on and closed by the time of the
    // click.
    item->OnClick = [this, flag](TObject*) { SetSelectedTasksFlag(flag); };
    parent->Add(item);
  }
}

void TTasksForm::BuildListCommands() {
  // The shared rule for the open and closed commands: hidden without the edit right, and greyed
  // out while no row has the focus.
  const auto focusedEdit = [this](TAction& A) {
    const bool right = HasRight(RightEditTasks);
    A.SetEnabled(vstTasksList->FocusedNode() != nullptr && right);
    A.SetVisible(right);
  };
  actMarkAsClosed = NewAction("actMarkAsClosed", u"Mark as Closed", [this] { SetSelectedTasks(100, 0, {}); },
                              focusedEdit);
  actMarkAsClosed->SetShortCut(ShortCut('D', scCtrl));
  actMarkAsOpen = NewAction("actMarkAsOpen", u"Mark as Open", [this] { SetSelectedTasks(101, 0, {}); }, focusedEdit);
  actMarkAsOpen->SetShortCut(ShortCut('O', scCtrl));
  actTaskDelete = NewAction("actTaskDelete", u"Delete Selected Tasks", [this] { actTaskDeleteExecute(); },
                            [this](TAction& A) {
                              const bool right = HasRight(RightDeleteTaskRows);
                              // Del typed in an edit box (the quick search, a
                              // subject being typed) is the box's.
                              A.SetEnabled(vstTasksList->FocusedNode() != nullptr && right && !EditBoxHasFocus());
                              A.SetVisible(right);
                            });
  actAddTodo = NewAction("actAddTodo", u"Add Todo", [this] { AddQuickTodo(false); }, [this](TAction& A) {
    const bool right = HasRight(RightAddTasks);
    A.SetEnabled(dm != nullptr && dm->VxOrg().GetConnected() && right);
    A.SetVisible(right);
  });
  actAddTodo->SetShortCut(ShortCut('Q', scCtrl));
  actAddSubTodo = NewAction("actAddSubTodo", u"Add Sub-Todo", [this] { AddQuickTodo(true); }, [this](TAction& A) {
    const bool right = HasRight(RightAddTasks);
    A.SetEnabled(dm != nullptr && dm->VxOrg().GetConnected() && dm->DatabaseState.CurrentTaskID >= 0 && right);
    A.SetVisible(right);
  });
  actAddSubTodo->SetShortCut(ShortCut('Q', scCtrl | scShift));
  actEditSubject = NewAction("actEditSubject", u"Edit Subject", [this] { EditFocusedSubject(); },
                             [this](TAction& A) {
                               const bool right = HasRight(RightEditTasks);
                               A.SetEnabled(dm != nullptr && dm->VxOrg().GetConnected() &&
                                            dm->DatabaseState.CurrentTaskID >= 0 && right);
                               A.SetVisible(right);
                             });

  // Takes the user from the list of the top folder to the folder in which the task is stored. It
  // is hidden in other folders, where the task's place is known already.
  actLocateTask = NewAction(
      "actLocateTask", u"Locate Task in Folders",
      [this] {
        const TTaskRowData* row = Row(vstTasksList->FocusedNode());
        if (dm == nullptr || row == nullptr || row->Id <= 0) return;
        TPlixDBTable& tasks = dm->Table("TaskEvents");
        if (!tasks.GetActive()) return;
        if (!tasks.Locate("id", Variant(row->Id), {})) {
          if (dm->Dialogs != nullptr)
            dm->Dialogs->ShowMessage(TDataModuleMessage::Error,
                                     u"Unable to locate this Task record because it no longer exists in the database.");
          return;
        }
        // The folder is read from the record just located and not from the row, so a task moved
        // since the list was loaded is still found. For folder 12 and task 345 the link ends in
        // 12/345.
        dm->ExecuteLinkURL("task://" + TasksNumA(tasks.GetInteger("FolderId")) + "/" + TasksNumA(row->Id), 1001);
      },
      [this](TAction& A) {
        const bool on = vstTasksList->FocusedNode() != nullptr && dm != nullptr &&
                        dm->ChosenFolders[static_cast<std::size_t>(SectionTasks)].FolderType == TasksTopType;
        A.SetEnabled(on);
        A.SetVisible(on);
      });
  actLocateTask->SetShortCut(ShortCut('G', scCtrl));
  actLinkTo = NewAction(
      "actLinkTo", u"Link Current Task to...",
      [this] {
        const TTaskRowData* row = Row(vstTasksList->FocusedNode());
        if (dm == nullptr || !dm->Table("Folders").GetActive() || row == nullptr || row->Id <= 0) return;
        // The links are shown again only if one was really added.
        if (dm->ChooseAndAddLink(TaskItemKind, row->Id)) ShowTaskLinksAgain(row->Id);
      },
      [this](TAction& A) { A.SetEnabled(vstTasksList->FocusedNode() != nullptr); });

  // Only the subject is edited in place, and only with the edit right; the
  // new text goes straight into its row.
  vstTasksList->SetEditable(true);
  vstTasksList->OnEditing = [this](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex Column, bool& Allowed) {
    const TTaskRowData* row = Row(Node);
    Allowed = Column == 5 && row != nullptr && row->Id > 0 && HasRight(RightEditTasks);
  };
  vstTasksList->OnNewText = [this](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex Column,
                                   const WideString& NewText) {
    TTaskRowData* row = Row(Node);
    if (dm == nullptr || Column != 5 || row == nullptr) return;
    // The table comes first: if the write fails, the row keeps its old subject and the list goes
    // on showing what is stored. After a success the list is sorted, which can move the row, so it
    // is scrolled back into view.
    if (!WriteTaskSubject(dm->Table("TaskEvents"), row->Id, NewText)) return;
    row->Subject = NewText;
    SortList();
    vstTasksList->ScrollIntoView(Node, false);
  };

  tbiFlagMarker->OnPopup = [this](TObject*) { BuildFlagMenu(); };
  // Finds the menu that BuildMenus made by its name. If it is not there, the menu entries below
  // are left out, while the actions above exist all the same.
  TTBCustomItem* tasks = nullptr;
  for (Integer i = 0; i < tbMainMenu->Items()->Count(); ++i)
    if (tbMainMenu->Items()->Items(i)->Name() == "smTasksCommands") tasks = tbMainMenu->Items()->Items(i);
  if (tasks == nullptr) return;
  for (TAction* a : {actAddTodo, actAddSubTodo, actEditSubject, actMarkAsClosed, actMarkAsOpen, actTaskDelete,
                     actLocateTask, actLinkTo})
    TasksActionEntry(this, tasks, a);
  auto command = [this](TTBCustomItem* Parent, const char* Name, const char16_t* Caption, Integer Right,
                        std::function<void()> Run) {
    auto* item = new TSpTBXItem(this);
    item->SetName(Name);
    item->SetCaption(Caption);
    // Set once, when the menu is built. The actions above are different: they check their rights
    // whenever they are updated.
    item->SetVisible(HasRight(Right));
    item->OnClick = [Run](TObject*) { Run(); };
    Parent->Add(item);
  };
  command(tasks, "tbiPreviewTaskList", u"Print Preview List of Tasks", RightPrintTasks, [this] { PrintTaskList(0); });
  command(tasks, "tbiPrintTaskList", u"Print List of Tasks", RightPrintTasks, [this] { PrintTaskList(1); });
  command(smFile, "tbiExportTaskList", u"Export List of Tasks...", RightExportTasks, [this] { ExportTaskList(); });
  command(smFile, "tbiImportTasksFromFile", u"Import from File...", RightImportTasks,
          [this] { ImportTasksFromFile(); });
  smSetSelectedTasks = new TSpTBXSubmenuItem(this);
  smSetSelectedTasks->SetName("smSetSelectedTasks");
  smSetSelectedTasks->SetCaption(u"Set Selected Tasks...");
  tasks->Add(smSetSelectedTasks);
  // The codes are those that SetSelectedTasks and TTaskBulkChange work with, so a new entry needs
  // a code known there.
  static const TSetSelectedEntry entries[] = {
      {"tbiSetCompleted", u"Completed 100%", 0, 0},
      {"tbiSetNotStarted", u"Not Started", 1, 0},
      {"tbiSetInProgress", u"In Progress", 2, 0},
      {"tbiSetWaitingSomeone", u"Waiting On Someone", 3, 0},
      {"tbiSetWaitingSomething", u"Waiting For Something", 4, 0},
      {"tbiSetDeferred", u"Deferred", 5, 0},
      {"tbiSetBackColor", u"Change Background Color", 10, 0},
      {"tbiSetTextColor", u"Change Text Color", 11, 0},
      {"tbiSetBold", u"Bold", 12, ShortCut('B', scCtrl)},
      {"tbiSetItalic", u"Italic", 13, ShortCut('I', scCtrl)},
      {"tbiSetStrikeThrough", u"Strike-Through", 14, ShortCut('R', scCtrl)},
      {"tbiSetResetColors", u"Reset Colors", 16, 0},
      {"tbiSetResetStyle", u"Reset Style", 17, 0},
  };
  for (const TSetSelectedEntry& e : entries) {
    auto* item = new TSpTBXItem(this);
    item->SetName(e.Name);
    item->SetCaption(e.Caption);
    item->SetTag(e.Code);
    if (e.Keys != 0) item->SetShortCut(e.Keys);
    // The code is read from the item's tag at the click, so one handler serves the whole table.
    item->OnClick = [this, item](TObject*) {
      if (HasRight(RightEditTasks)) SetSelectedTasks(item->Tag(), 0, {});
    };
    smSetSelectedTasks->Add(item);
  }
}
