/*
 * Drives the task list beside the calendar: its commands, menus, database loading, painting,
 * sorting and drops onto the scheduler. LoadTaskPad is the centre; menu choices, filter changes
 * and date navigator events set some state and then call it to refill the tree. Each tree node
 * owns a task row, which the tree's handlers read for text, images, colours and order.
 * TaskPadTaskId follows the current row and the edit command works from it. The chosen filter
 * lives in a settings file and is read again at each filtered load.
 */
#include "sections/calendar/CalendarTaskPad.h"

#include <cmath>
#include <string>

#include "controls/PlixControls.h"
#include "controls/PlixPngImageList.h"
#include "controls/plixRegistry.h"
#include "controls/plixTabset.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/PlixDBInterface.h"
#include "engine/foundations/WideStringList.h"
#include "datamodule/SectionWindows.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_utils.h"
#include "platform/db/Params.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Unicode.h"
#include "platform/rtl/Variant.h"
#include "platform/scheduler/DateNavigator.h"
#include "platform/scheduler/Scheduler.h"
#include "platform/scheduler/SchedulerDBStorage.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "sections/calendar/TaskFilters.h"
#include "sections/calendar/uCalendarForm.h"
#include "sections/calendar/uFilterTasks.h"

namespace {

// These numbers are passed to HasRight, so they have to match the rights the sign-in state knows;
// the task overlay uses the same 3 for access.
constexpr Integer tpAccessTasks = 3;
constexpr Integer tpAddTasks = 28;
constexpr Integer tpEditTasks = 29;
constexpr Integer tpDeleteTasks = 30;
// Compared with the Tag of PanelRecordTabs; the pad loads rows only while that tab is the active
// one.
constexpr Integer tpTasksTab = 3;
// Written to FromIdType and ToIdType when links are deleted, so that a link to another kind of
// record with the same id number is left alone.
constexpr Integer tpTaskItemKind = 4000;
// The tasks section's top folder and its task folders.
constexpr Integer tpTasksTopType = 300;
constexpr Integer tpTaskFolderType = 301;

bool tpRight(Integer Right) { return dm != nullptr && dm->SignInState().HasRight(Right); }
bool tpConnected() { return dm != nullptr && dm->VxOrg().GetConnected(); }

// An empty Click leaves the item without a handler, as the Cancel entry of the filter menu uses
// it. The item belongs to Owner, and the returned pointer is only for setting more on it.
TSpTBXItem* tpItem(TComponent* Owner, TTBCustomItem* Parent, const WideString& Caption, std::function<void()> Click) {
  auto* item = new TSpTBXItem(Owner);
  item->SetCaption(Caption);
  if (Click) item->OnClick = [Click](TObject*) { Click(); };
  Parent->Add(item);
  return item;
}

TSpTBXItem* tpActionItem(TComponent* Owner, TTBCustomItem* Parent, TAction* Action) {
  auto* item = new TSpTBXItem(Owner);
  item->SetAction(Action);
  Parent->Add(item);
  return item;
}

void tpSeparator(TComponent* Owner, TTBCustomItem* Parent) { Parent->Add(new TSpTBXSeparatorItem(Owner)); }

// Whether the task's row is still stored.
bool tpTaskExists(Integer Id) {
  // Reads the database instead of the tree, because a row on show may have been deleted since the
  // last load. Callers make sure of dm and the connection first.
  TPlixDBQuery q(&dm->VxOrg());
  q.SetDatabaseName(dm->VxOrg().DatabaseName());
  q.GetSQL().SetText(u"SELECT id FROM TaskEvents WHERE id = :Id;");
  q.ParamByName("Id")->SetAsInteger(Id);
  q.Open();
  return !q.GetEof();
}

}  // namespace

// The order matters: BuildMenus puts the actions made by BuildCommands into its items, so they
// have to exist by then. Without a data module FQuery stays null, and LoadTaskPad then leaves the
// pad empty.
TCalendarTaskPad::TCalendarTaskPad(TCalendarForm& Form) : F(Form) {
  if (dm != nullptr) {
    FQuery = std::make_unique<TPlixDBQuery>(&dm->VxOrg());
    FQuery->SetDatabaseName(dm->VxOrg().DatabaseName());
  }
  ResetTaskFilter(Filter, true);
  // The dialog is run through this member, so another function can take the place of the modal
  // window without a change to actShowTasksExecute.
  ShowFilterDialog = [](TFilterTasks& Dialog) { return Dialog.ShowModal(); };
  BuildCommands();
  BuildMenus();
  AssignHandlers();
}

TCalendarTaskPad::~TCalendarTaskPad() {
  // The window's controls outlive this part while the window goes.
  TVirtualStringTree& t = *F.vstTaskPad;
  t.OnChange = {};
  t.OnGetText = {};
  t.OnGetImageIndex = {};
  t.OnPaintText = {};
  t.OnBeforeCellPaint = {};
  t.OnCompareNodes = {};
  t.OnMouseMove = {};
  t.OnDblClick = {};
  TcxScheduler& s = *F.cxScheduler1;
  s.OnDragOver = {};
  s.OnDragDrop = {};
  s.OnMouseWheel = {};
  s.OnNavigatorPeriodChanged = {};
  s.OnNavigatorSelectionChanged = {};
}

// The form owns the action and also lists it in its Actions, while this class keeps only the
// pointer. Update gets the action itself, so its lambda need not capture a member that is not
// assigned yet.
TAction* TCalendarTaskPad::NewPadAction(const char* Name, const char16_t* Caption, std::function<void()> Execute,
                                        std::function<void(TAction&)> Update) {
  auto* action = new TAction(&F);
  action->SetName(Name);
  action->SetCaption(Caption);
  if (Execute) action->OnExecute = [Execute](TObject*) { Execute(); };
  if (Update) action->OnUpdate = [Update, action](TObject*) { Update(*action); };
  F.Actions.push_back(action);
  return action;
}

// Creates the pad's own actions and then gives handlers to the option actions that the form
// already holds. Rights are tested in the update handlers, which enable or hide the commands.
void TCalendarTaskPad::BuildCommands() {
  actAddTask = NewPadAction(
      "actAddTask", u"Add Task",
      [] {
        if (dm != nullptr && dm->actAddNewTask != nullptr) dm->actAddNewTask->Execute();
      },
      [](TAction& A) {
        A.SetEnabled(tpConnected() && tpRight(tpAddTasks));
        A.SetVisible(tpRight(tpAddTasks));
      });
  actEditTask = NewPadAction("actEditTask", u"Edit Task", [this] { actEditTaskExecute(); }, [this](TAction& A) {
    // Editing needs one known task, so it goes by TaskPadTaskId, which is -1 when no row is
    // current. Delete below goes by the focused node and the mark commands by the number of
    // selected rows.
    const bool on = tpConnected() && TaskPadTaskId >= 0 && tpRight(tpEditTasks);
    A.SetEnabled(on);
    A.SetVisible(on);
  });
  actDeleteTask = NewPadAction("actDeleteTask", u"Delete Task", [this] { actDeleteTaskExecute(); }, [this](TAction& A) {
    const bool on = F.vstTaskPad->FocusedNode() != nullptr && tpRight(tpDeleteTasks);
    A.SetEnabled(on);
    A.SetVisible(on);
  });
  // 100 and 101 are the codes ApplyToSelectedTasks tells apart: 100 closes the tasks, anything
  // else opens them.
  actMarkTaskAsDone = NewPadAction("actMarkTaskAsDone", u"Mark Task as Closed", [this] { ApplyToSelectedTasks(100); },
                                   [this](TAction& A) {
                                     A.SetEnabled(F.vstTaskPad->SelectedCount() > 0 && tpRight(tpEditTasks));
                                     A.SetVisible(tpRight(tpEditTasks));
                                   });
  actMarkTaskAsNotDone = NewPadAction("actMarkTaskAsNotDone", u"Mark Task as Open",
                                      [this] { ApplyToSelectedTasks(101); }, [this](TAction& A) {
                                        A.SetEnabled(F.vstTaskPad->SelectedCount() > 0 && tpRight(tpEditTasks));
                                        A.SetVisible(tpRight(tpEditTasks));
                                      });
  actLocateTask = NewPadAction("actLocateTask", u"Locate Task in Folders", [this] { actLocateTaskExecute(); },
                               [this](TAction& A) {
                                 A.SetEnabled(F.vstTaskPad->FocusedNode() != nullptr && tpRight(tpAccessTasks));
                                 A.SetVisible(tpRight(tpAccessTasks));
                               });
  actShowTasks = NewPadAction("actShowTasks", u"Show Tasks", [this] { actShowTasksExecute(); }, [](TAction& A) {
    A.SetEnabled(tpRight(tpAccessTasks));
    A.SetVisible(tpRight(tpAccessTasks));
  });

  // The window's pad options: choosing "All Tasks" forgets the filter.
  F.actShowAllTasks->OnExecute = [this](TObject*) {
    // The filter number goes to 0 and the option is ticked before the load, because LoadTaskPad
    // reads the tick to decide whether to use the filter file at all.
    SelectedFilter = 0;
    F.actShowAllTasks->SetChecked(true);
    LoadTaskPad();
  };
  F.actIncludeOverdueTasks->OnExecute = [this](TObject*) {
    // Overdue tasks are part of the query, so this toggle needs a reload; the highlight toggle
    // below only changes colours and gets by with a repaint.
    F.actIncludeOverdueTasks->SetChecked(!F.actIncludeOverdueTasks->Checked());
    LoadTaskPad();
  };
  F.actIncludeOverdueTasks->OnUpdate = [this](TObject*) {
    F.actIncludeOverdueTasks->SetEnabled(!F.actShowAllTasks->Checked());
  };
  F.actHighlightOverdueTasks->OnExecute = [this](TObject*) {
    F.actHighlightOverdueTasks->SetChecked(!F.actHighlightOverdueTasks->Checked());
    F.vstTaskPad->Invalidate();
  };
  F.actHighlightOverdueTasks->OnUpdate = [this](TObject*) {
    // Highlighting can be changed only while overdue tasks are included in a filtered list, so it
    // depends on both other options.
    F.actHighlightOverdueTasks->SetEnabled(F.actIncludeOverdueTasks->Checked() && !F.actShowAllTasks->Checked());
  };
  F.actShowTaskBalloon->OnExecute = [this](TObject*) {
    F.actShowTaskBalloon->SetChecked(!F.actShowTaskBalloon->Checked());
    // Runs for switching on as well as off: a balloon on show goes away, and the next move over a
    // row can raise it afresh.
    ForgetBalloon();
  };
}

// Fills the toolbar and the pad's popup menu. The filter and folder submenus are filled when they
// open, since filters, history and ticks change while the window lives.
void TCalendarTaskPad::BuildMenus() {
  TComponent* owner = &F;
  TTBCustomItem* bar = F.TBXToolbar20->Items();
  F.TBXToolbar20->SetVisible(false);
  if (dm != nullptr) F.TBXToolbar20->SetImages(dm->ImageListSmall);
  for (TAction* a : {actAddTask, actEditTask, actDeleteTask}) tpActionItem(owner, bar, a);
  SpTBXSubmenuItem20 = new TSpTBXSubmenuItem(owner);
  SpTBXSubmenuItem20->SetName("SpTBXSubmenuItem20");
  SpTBXSubmenuItem20->SetCaption(u"Show Tasks");
  SpTBXSubmenuItem20->SetHint(u"Task List Filter");
  SpTBXSubmenuItem20->OnPopup = [this](TObject*) { SpTBXSubmenuItem20Popup(); };
  bar->Add(SpTBXSubmenuItem20);

  smTaskPadFolder = new TSpTBXSubmenuItem(owner);
  smTaskPadFolder->SetName("smTaskPadFolder");
  smTaskPadFolder->SetCaption(u"Folder...");
  // Rebuilds the folder list from the history on each opening. The popup menu's own folder submenu
  // calls this handler too and copies the result.
  smTaskPadFolder->OnPopup = [this](TObject*) {
    TTBCustomItem* m = smTaskPadFolder;
    m->Clear();
    tpItem(&F, m, u"All Folders", [this] { SpTBXItem79Click(); });
    tpItem(&F, m, u"Choose and Select a Task Folder...", [this] { SpTBXItem78Click(); });
    if (!FoldersMRU.empty()) tpSeparator(&F, m);
    for (const WideString& entry : FoldersMRU) {
      // A history entry is the folder id, a backslash and the name: 12\Work is shown as Work. Only
      // the first backslash splits, so a name may contain more of them. The whole entry goes to
      // the click handler, which needs the id.
      const std::size_t slash = entry.find(u'\\');
      tpItem(&F, m, slash == WideString::npos ? entry : entry.substr(slash + 1),
             [this, entry] { TaskPadFoldersMRUClick(entry); });
    }
    tpSeparator(&F, m);
    tpItem(&F, m, u"Clear History of Folders", [this] { SpTBXItem81Click(); });
  };
  // Hidden on the toolbar, yet still needed: the popup menu's Task Folder entry builds its items
  // from this submenu.
  smTaskPadFolder->SetVisible(false);
  bar->Add(smTaskPadFolder);

  pmTaskPad = new TSpTBXPopupMenu(owner);
  pmTaskPad->SetName("pmTaskPad");
  TTBCustomItem* pm = pmTaskPad->Items();
  for (TAction* a : {actAddTask, actEditTask, actDeleteTask}) tpActionItem(owner, pm, a);
  tpSeparator(owner, pm);
  for (TAction* a : {actMarkTaskAsDone, actMarkTaskAsNotDone, actLocateTask}) tpActionItem(owner, pm, a);
  tpSeparator(owner, pm);
  auto* filters = new TSpTBXSubmenuItem(owner);
  filters->SetName("smTaskPadFilters");
  filters->SetCaption(u"Show Tasks");
  filters->OnPopup = [this, filters](TObject*) {
    // The toolbar's drop-down is rebuilt first, so the copies below are made from current items
    // and the pointers they keep lead to items that exist.
    SpTBXSubmenuItem20Popup();
    // The same items as the toolbar's drop-down.
    filters->Clear();
    for (Integer i = 0; i < SpTBXSubmenuItem20->Count(); ++i) {
      TTBCustomItem* from = SpTBXSubmenuItem20->Items(i);
      // A separator is known by having neither caption nor action; an item with an action might
      // have no caption of its own and must not be taken for one.
      if (from->Caption().empty() && from->Action() == nullptr) {
        tpSeparator(&F, filters);
        continue;
      }
      auto* copy = new TSpTBXItem(&F);
      if (from->Action() != nullptr) {
        copy->SetAction(from->Action());
      } else {
        copy->SetCaption(from->Caption());
        copy->SetChecked(from->Checked());
        // The copy passes its click to the toolbar's item, so the filter number captured there is
        // used and need not be copied. The pointer holds only until the toolbar's drop-down is
        // cleared again.
        copy->OnClick = [from](TObject*) { from->Click(); };
      }
      filters->Add(copy);
    }
  };
  pm->Add(filters);
  auto* folder = new TSpTBXSubmenuItem(owner);
  folder->SetCaption(u"Task Folder");
  folder->OnPopup = [this, folder](TObject*) {
    // Called by hand because the toolbar's submenu is hidden and would not be opened by the user;
    // its items have to be fresh before they are copied.
    smTaskPadFolder->OnPopup(smTaskPadFolder);
    folder->Clear();
    for (Integer i = 0; i < smTaskPadFolder->Count(); ++i) {
      TTBCustomItem* from = smTaskPadFolder->Items(i);
      if (from->Caption().empty()) {
        tpSeparator(&F, folder);
        continue;
      }
      tpItem(&F, folder, from->Caption(), [from] { from->Click(); });
    }
  };
  pm->Add(folder);
  tpSeparator(owner, pm);
  tpActionItem(owner, pm, F.actShowTaskBalloon);
  smTaskPadPrint = new TSpTBXSubmenuItem(owner);
  smTaskPadPrint->SetName("smTaskPadPrint");
  smTaskPadPrint->SetCaption(u"Print");
  auto* preview = new TSpTBXSubmenuItem(owner);
  preview->SetCaption(u"Print Preview");
  // Preview and print share PrintTaskList and differ only in the mode handed on: 0 here, 1 for the
  // print entry.
  tpItem(owner, preview, u"List of Tasks...", [this] { PrintTaskList(0); });
  smTaskPadPrint->Add(preview);
  auto* print = new TSpTBXSubmenuItem(owner);
  print->SetCaption(u"Print");
  tpItem(owner, print, u"List of Tasks...", [this] { PrintTaskList(1); });
  smTaskPadPrint->Add(print);
  pm->Add(smTaskPadPrint);
  F.vstTaskPad->SetPopupMenu(pmTaskPad);
}

// ============================================================================
// loading
// ============================================================================

AnsiString TCalendarTaskPad::FilterFileName() const {
  // The folder and the name are joined as they stand, so ProgramFolder has to end with its
  // separator. Without a data module the bare file name is left.
  return (dm != nullptr ? dm->Folders().ProgramFolder : AnsiString()) + "FilterSettings.ini";
}

// The signed-in choice in DatabaseState comes first, then the resource selected in the scheduler,
// if its index lies within the store. An empty result means no user, and LoadTaskPad then shows
// nothing.
WideString TCalendarTaskPad::CurrentUser() const {
  if (dm == nullptr) return WideString();
  if (!dm->DatabaseState.CurrentResourceID.empty()) return dm->DatabaseState.CurrentResourceID;
  TSchedulerDBStorage* store = F.cxScheduler1->Storage();
  const Integer sel = F.cxScheduler1->SelResource();
  if (store != nullptr && sel >= 0 && sel < store->ResourceCount()) return store->Resources(sel).ResourceID;
  return WideString();
}

bool TCalendarTaskPad::TasksTabActive() const { return F.PanelRecordTabs->Tag() == tpTasksTab; }

// True when at least one of the filter's seven date fields holds the code. The navigator handlers
// use it to reload only when the filter depends on what has just changed.
bool TCalendarTaskPad::HasCode(Integer Code) const {
  const Integer codes[7] = {Filter.DueDate,    Filter.StartDate,        Filter.CompletedDate, Filter.ReviewDate,
                            Filter.CustomDate, Filter.LastActivityDate, Filter.ReminderDate};
  for (Integer c : codes)
    if (c == Code) return true;
  return false;
}

TTaskRowData* TCalendarTaskPad::Row(TVirtualNode* Node) const {
  return Node != nullptr ? F.vstTaskPad->GetNodeRecord<TTaskRowData>(Node) : nullptr;
}

// The lookup functions are set once, but Today is renewed on each call, so a window left open past
// midnight does not keep the old day. The lambdas use dm when they run, so it has to be there as
// long as names are asked for.
const TTaskTextSource& TCalendarTaskPad::TextSource() {
  if (!FTextSource.TypeName && dm != nullptr) {
    FTextSource.TypeName = [](Integer Id) { return dm->GetLookupName(&dm->Table("TaskTypes"), Id, false); };
    FTextSource.CategoryName = [](Integer Id) { return dm->GetLookupName(&dm->Table("TaskCategories"), Id, false); };
  }
  FTextSource.Today = F.Today();
  return FTextSource;
}

// Replaces the filter with the one stored for the user. With an empty user SelectedFilter keeps
// its number and only Filter changes.
void TCalendarTaskPad::LoadSelectedTaskFilter(const WideString& ResourceID) {
  TTaskFilterFile file(FilterFileName());
  Integer selected = 0;
  Filter = file.LoadSelected(ResourceID, selected);
  if (!ResourceID.empty()) SelectedFilter = selected;
}

// Empties the pad and fills it again for the current user. The early returns leave it empty:
// another record tab is active, there is no data module or query, or no user is known. In filtered
// mode the dates and the stored filter shape the query; with All Tasks ticked neither is read.
void TCalendarTaskPad::LoadTaskPad() {
  TVirtualStringTree& pad = *F.vstTaskPad;
  pad.Clear();
  // The old id is dropped together with the rows, so that the edit command cannot act on a task
  // that is no longer listed.
  TaskPadTaskId = -1;
  if (!TasksTabActive() || dm == nullptr || FQuery == nullptr) return;
  const WideString user = CurrentUser();
  if (user.empty()) return;
  const bool all = F.actShowAllTasks->Checked();
  TTaskPadDates dates;
  dates.Today = F.Today();
  if (!all) {
    const std::vector<TDateTime>& days = F.cxScheduler1->SelectedDays();
    if (!days.empty()) {
      dates.SelectedFirst = days.front();
      dates.SelectedLast = days.back();
    }
    const std::vector<TDateNavigator*>& navigators = F.cxScheduler1->DateNavigators();
    if (!navigators.empty()) {
      dates.ShownFirst = navigators.front()->GridStart();
      // The last day counted is the 42nd of the last navigator's grid, six weeks from GridStart()
      // with the first day included. A grid starting on the 1st of a 31-day month would end on the
      // 11th of the next.
      dates.ShownLast = navigators.back()->GridStart() + 41;
    }
    // Reads the filter and its number from the file, replacing what is in memory. A newly chosen
    // filter therefore has to be stored before LoadTaskPad is called.
    LoadSelectedTaskFilter(user);
    SpTBXSubmenuItem20->SetCaption(TaskPadFilterCaption(Filter.Name));
    SpTBXSubmenuItem20->SetHint(Filter.Name);
  } else {
    SpTBXSubmenuItem20->SetCaption(u"Show Tasks");
    SpTBXSubmenuItem20->SetHint(u"Task List Filter");
  }
  // The date parameters come back together with the text, so the loop below binds the names that
  // this text contains, whatever the filter uses.
  const TTaskPadSql sql = BuildTaskPadSql(Filter, all, F.actIncludeOverdueTasks->Checked(), dates);
  TPlixDBQuery& q = *FQuery;
  // The same query object serves each load and is still open from the last one, so it is closed
  // before its text is replaced.
  q.Close();
  q.GetSQL().SetText(sql.Text);
  q.ParamByName("user")->SetAsWideString(user);
  for (const TTaskPadParam& p : sql.Dates) q.ParamByName(p.Name)->SetAsDateTime(p.Value);
  // Opened before BeginUpdate, so a query that fails to open does not leave the tree stuck in its
  // update state.
  q.Open();
  pad.BeginUpdate();
  try {
    // Built once per load and handed to each ReadTaskRow call in the loop.
    const TTaskRowColumns columns(q);
    for (q.First(); !q.GetEof(); q.Next()) {
      auto row = std::make_unique<TTaskRowData>();
      ReadTaskRow(q, columns, *row);
      // Status and priority are tested here, row by row, after the query has applied its own
      // conditions; a refused row is freed at once.
      if (!TaskPadTakesRow(Filter, all, row->Status, row->Priority)) continue;
      row->ResourceCaption = q.GetWideString("ResourcesCaption");
      // The tree takes ownership of the row; from here on it is reached through Row(node), and
      // pointers to it end when the pad is cleared.
      pad.SetNodeRecord(pad.AddChild(nullptr), std::move(row));
    }
  } catch (const std::exception&) {
    // The rows read so far stay.
    q.Close();
  }
  // Sorted while updates are still held back, so the rows appear once and in order. The query
  // stays open after a good load, which OnChange relies on to report a task id.
  SortPad();
  pad.EndUpdate();
}

void TCalendarTaskPad::SortPad() {
  TVTHeader* header = F.vstTaskPad->Header();
  if (header->SortColumn() == NoColumn) return;
  // Called for its effect alone: the compare handler reads FTextSource directly, so the lookups
  // and Today have to be set before the sort begins.
  TextSource();
  F.vstTaskPad->SortTree(header->SortColumn(), header->SortDirection());
}

// Lets a changed task show in the pad without a reload. Only these three values are replaced, the
// order is not sorted again, and nothing happens when the id is not listed.
void TCalendarTaskPad::UpdateTaskPadRow(Integer TaskId, const WideString& Subject, TDateTime DueDate,
                                        TDateTime StartDate) {
  TVirtualStringTree& pad = *F.vstTaskPad;
  for (TVirtualNode* n = pad.GetFirst(); n != nullptr; n = pad.GetNext(n)) {
    TTaskRowData* row = Row(n);
    if (row == nullptr || row->Id != TaskId) continue;
    row->Subject = Subject;
    row->StartDate = StartDate;
    row->DueDate = DueDate;
    pad.Invalidate();
    return;
  }
}

// ============================================================================
// the tree's events
// ============================================================================

void TCalendarTaskPad::AssignHandlers() {
  TVirtualStringTree& t = *F.vstTaskPad;
  t.SetMultiSelect(true);
  t.SetImagesInEveryColumn(true);
  t.Header()->SetVisible(true);
  t.Header()->SetHeight(21);
  // The position in this table is the column number used by the handlers below and by the row
  // helpers: 3 is the flag, 9 the percentage bar, 0 the column that raises the balloon. A new
  // entry in the middle would shift them all.
  static const std::pair<const char16_t*, Integer> columns[20] = {
      {u"Mode", 20},         {u"Type", 50},      {u"Class", 50},       {u"Flag", 20},          {u"Status", 20},
      {u"Subject", 153},     {u"Due Date", 95},  {u"Start Date", 95},  {u"Resource", 75},      {u"Percentage", 60},
      {u"Priority", 55},     {u"Completed On", 80}, {u"Work Time", 60}, {u"Time Spent", 60},  {u"Due Duration", 120},
      {u"Reminder Time", 80}, {u"Folder", 60},   {u"Last Activity", 80}, {u"Review", 60},      {u"Tickle", 60}};
  for (Integer c = 0; c < 20; ++c) {
    TVirtualTreeColumn* column = t.Header()->Columns()->Add();
    column->SetText(columns[c].first);
    // Turning one side into a WideString compares the text; two plain pointers would be compared
    // by address.
    column->SetHint(columns[c].first == WideString(u"Mode") ? u"Open or Closed" : columns[c].first);
    column->SetWidth(columns[c].second);
    if (c == 4) column->SetMinWidth(20);
    // The columns shown at first; the stored layout may show the others.
    const bool shown = c == 0 || c == 3 || c == 4 || c == 5 || c == 6 || c == 9 || c == 10 || c == 14;
    column->SetOptions(shown ? TVTColumnOptions{coVisible} : TVTColumnOptions{});
  }
  t.SetMainColumn(1);
  // Column 5 is the subject. This only sets the starting order; SortPad applies it at the first
  // load.
  t.Header()->SetSortColumn(5);
  t.Header()->SetSortDirection(sdDescending);
  t.SetDragMode(dmAutomatic);
  if (dm != nullptr) {
    t.SetImages(dm->ImageListSmall);
    t.SetStateImages(dm->ImageListFlagMarkers);
  }
  t.OnGetText = [this](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex Column, TVSTTextType Type,
                       WideString& Text) {
    TTaskRowData* row = Row(Node);
    // Negative columns and text other than the normal kind are left to the tree's own defaults.
    if (row == nullptr || Type != ttNormal || Column < 0) return;
    if (Column == 3 && row->FlagName.empty() && row->FlagId > 0 && dm != nullptr)
      row->FlagName = dm->GetFlagName(row->FlagId, false);
    Text = TaskPadCellText(*row, Column, TextSource());
  };
  t.OnGetImageIndex = [this](TBaseVirtualTree*, TVirtualNode* Node, TVTImageKind Kind, TColumnIndex Column, bool&,
                             Integer& Index) {
    const TTaskRowData* row = Row(Node);
    if (row == nullptr) return;
    // The state image comes from the flag marker list set above and appears in column 3 only; the
    // other kinds use the small image list. When no index is assigned the tree keeps its own
    // value.
    if (Kind == ikState) {
      if (Column == 3 && dm != nullptr) Index = dm->GetFlagImageIndex(row->FlagId);
      return;
    }
    if (Kind != ikNormal && Kind != ikSelected) return;
    const Integer image = TaskPadImageIndex(*row, Column);
    if (image >= 0) Index = image;
  };
  t.OnPaintText = [this](TBaseVirtualTree*, TCanvas* Canvas, TVirtualNode* Node, TColumnIndex, TVSTTextType Type) {
    const TTaskRowData* row = Row(Node);
    if (row == nullptr || Type != ttNormal) return;
    // The font style is set before the selection test, so a selected row keeps its bold or
    // strike-out and only leaves its colour to the tree.
    Canvas->Font()->SetStyle(TextToFontStyle(row->FontStyle));
    if (F.vstTaskPad->Selected(Node)) return;
    // 0, white and clNone count as no colour of its own, so such a task follows the theme and
    // white text does not vanish on a light background.
    const Integer own = row->FontColor;
    TColor colour = own == 0 || own == 0xFFFFFF || own == static_cast<Integer>(clNone) ? ThemeWindowText
                                                                                         : static_cast<TColor>(own);
    // The warning colour replaces even the task's own colour. The comparison is strict, so a due
    // date equal to Today() is not overdue, and closed tasks or tasks without a date are left out.
    if (F.actHighlightOverdueTasks->Checked() && !row->Done && TaskDateSet(row->DueDate) && F.Today() > row->DueDate)
      colour = ThemeWarning;
    Canvas->Font()->SetColor(colour);
  };
  t.OnBeforeCellPaint = [this](TBaseVirtualTree*, TCanvas* Canvas, TVirtualNode* Node, TColumnIndex Column,
                               TVTCellPaintMode Mode, const TRect& Cell, TRect&) {
    const TTaskRowData* row = Row(Node);
    if (row == nullptr || Mode != cpmPaint) return;
    // Except for the percentage column, a cell is filled with the task's background colour; 0 and
    // clNone mean no fill.
    if (Column != 9) {
      if (row->BackColor != 0 && row->BackColor != static_cast<Integer>(clNone)) {
        Canvas->Brush()->SetColor(static_cast<TColor>(row->BackColor));
        Canvas->FillRect(Cell);
      }
      return;
    }
    Integer l = 0, tp = 0, r = 0, b = 0, fill = 0;
    // TaskPadBar works out the bar's rectangle and colour from the percentage and the cell, and a
    // false result means that nothing is drawn.
    if (!TaskPadBar(row->PercentComplete, Cell.Left, Cell.Top, Cell.Width(), Cell.Height(),
                    static_cast<Integer>(ThemeBtnFace), l, tp, r, b, fill))
      return;
    Canvas->Pen()->SetColor(ThemeBtnShadow);
    Canvas->Pen()->SetWidth(1);
    // The frame is drawn with a clear brush so that its inside is not painted; the gradient then
    // fills an area one pixel smaller on each side and leaves the frame visible.
    Canvas->Brush()->SetStyle(bsClear);
    Canvas->RoundRect(l, tp, r, b, 3, 3);
    Canvas->Brush()->SetStyle(bsSolid);
    Canvas->GradientFill(TRect{l + 1, tp + 1, r - 1, b - 1}, ShiftColor(static_cast<TColor>(fill), 16),
                         static_cast<TColor>(fill), true);
  };
  t.OnCompareNodes = [this](TBaseVirtualTree*, TVirtualNode* A, TVirtualNode* B, TColumnIndex Column,
                            Integer& Result) {
    const TTaskRowData* a = Row(A);
    const TTaskRowData* b = Row(B);
    // FTextSource is used as SortPad left it, without a refresh for every pair of rows. When a row
    // is missing, Result keeps the value it came with.
    if (a != nullptr && b != nullptr) Result = CompareTaskPadRows(*a, *b, Column, FTextSource);
  };
  t.OnHeaderClick = [this](TVTHeader* Header, const TVTHeaderHitInfo& Hit) {
    if (Hit.Button != mbLeft || Hit.Column == NoColumn) return;
    // A click on the column already sorted turns the direction round; a click on another column
    // keeps the current direction.
    if (Header->SortColumn() == Hit.Column)
      Header->SetSortDirection(Header->SortDirection() == sdAscending ? sdDescending : sdAscending);
    Header->SetSortColumn(Hit.Column);
    SortPad();
  };
  t.OnDblClick = [this](TObject*) {
    if (F.vstTaskPad->FocusedNode() != nullptr) actEditTask->Execute();
  };
  t.OnChange = [this](TBaseVirtualTree*, TVirtualNode* Node) {
    // A change may come without a node, and then the focused row counts. The id is given only
    // while the query is open, so after a load that broke off it stays -1.
    const TTaskRowData* row = Row(Node != nullptr ? Node : F.vstTaskPad->FocusedNode());
    TaskPadTaskId = row != nullptr && FQuery != nullptr && FQuery->GetActive() ? row->Id : -1;
  };
  t.OnDragAllowed = [](TBaseVirtualTree*, TVirtualNode*, TColumnIndex, bool& Allowed) { Allowed = true; };
  t.OnMouseMove = [this](TObject*, TShiftState, Integer X, Integer Y) { vstTaskPadMouseMove(X, Y); };

  TcxScheduler& s = *F.cxScheduler1;
  s.OnDragOver = [this](TObject*, TObject* Source, Integer, Integer, TDragState, bool& Accept) {
    // Only drags from the pad are accepted; cxScheduler1DragDrop tests the source again before it
    // uses the pad's selection.
    Accept = Source == F.vstTaskPad;
  };
  s.OnDragDrop = [this](TObject*, TObject* Source, Integer X, Integer Y) { cxScheduler1DragDrop(Source, X, Y); };
  s.OnMouseWheel = [this](TObject*, TShiftState, Integer, TPoint MousePos, bool& Handled) {
    TVirtualStringTree& pad = *F.vstTaskPad;
    if (!pad.Showing()) return;
    // The wheel position is in screen coordinates and has to be turned into the pad's before the
    // bounds test. Over the pad the event is marked as handled, so the scheduler does not act on
    // it.
    const TPoint p = pad.ScreenToClient(MousePos);
    if (p.X >= 0 && p.Y >= 0 && p.X < pad.ClientWidth() && p.Y < pad.ClientHeight()) Handled = true;
  };
  s.OnNavigatorPeriodChanged = [this](TObject*) { DateNavigatorPeriodChanged(); };
  s.OnNavigatorSelectionChanged = [this](TObject*) { DateNavigatorSelectionChanged(); };
}

// Moving the navigator matters only to a filter with date code 2, and choosing days only to one
// with code 1. Without these tests each click in the navigator would run the query again.
void TCalendarTaskPad::DateNavigatorPeriodChanged() {
  if (!F.actShowAllTasks->Checked() && HasCode(2) && TasksTabActive()) LoadTaskPad();
}

void TCalendarTaskPad::DateNavigatorSelectionChanged() {
  if (!F.actShowAllTasks->Checked() && HasCode(1) && TasksTabActive()) LoadTaskPad();
}

// ============================================================================
// commands
// ============================================================================

void TCalendarTaskPad::actEditTaskExecute() {
  // The double click and the menus both end here. The row is looked up again first, because the
  // list may be older than the database.
  if (!tpConnected() || TaskPadTaskId < 0) return;
  if (!tpTaskExists(TaskPadTaskId)) {
    if (dm->Dialogs != nullptr)
      dm->Dialogs->ShowMessage(TDataModuleMessage::Error,
                               u"Unable to edit this Task record because it no longer exists in the database.");
    return;
  }
  // The data module's edit command takes no id, so the task is handed over through CurrentTaskID,
  // which has to be set before the call.
  dm->DatabaseState.CurrentTaskID = TaskPadTaskId;
  dm->actEditTaskExecute(nullptr);
}

// Deletes the selected tasks after a confirmation and reloads the list. Without Dialogs no
// question can be asked, and nothing is deleted.
void TCalendarTaskPad::actDeleteTaskExecute() {
  TVirtualStringTree& pad = *F.vstTaskPad;
  if (dm == nullptr || pad.FocusedNode() == nullptr || !dm->Table("TaskEvents").GetActive()) return;
  if (dm->Dialogs == nullptr) return;
  // Deletion is the second button, so any other way out of the question, including closing it,
  // keeps the tasks.
  if (dm->Dialogs->AskOnce(TDataModuleMessage::Confirmation, u"Are you sure you want to delete the selected tasks?",
                           {u"Do &Not Delete", u"&Delete"}, FAskDelete) != mrSecondButton)
    return;
  // The ids are gathered before anything is deleted, so the work in the database does not depend
  // on the tree's nodes or its selection.
  std::vector<Integer> ids;
  for (TVirtualNode* n = pad.GetFirstSelected(); n != nullptr; n = pad.GetNextSelected(n))
    if (const TTaskRowData* row = Row(n); row != nullptr && row->Id > 0) ids.push_back(row->Id);
  TPlixDBTable& tasks = dm->Table("TaskEvents");
  // A task goes with the links that name it, all in one transaction.
  RunInOneTransaction(dm->VxOrg(), [&] {
    for (Integer id : ids) {
      // A task that is already gone is skipped together with its links, and the rest are still
      // deleted.
      if (!tasks.LocateAndDelete("id", Variant(id), {})) continue;
      TPlixDBQuery links(&dm->VxOrg());
      links.SetDatabaseName(dm->VxOrg().DatabaseName());
      // A link can name the task at either end, so both are tested, each with its kind. The id and
      // the kind are bound twice, under separate names.
      links.GetSQL().SetText(
          u"DELETE FROM Links WHERE ((FromId = :Id1) AND (FromIdType = :Kind1)) OR ((ToId = :Id2) AND (ToIdType = "
          u":Kind2));");
      links.ParamByName("Id1")->SetAsInteger(id);
      links.ParamByName("Kind1")->SetAsInteger(tpTaskItemKind);
      links.ParamByName("Id2")->SetAsInteger(id);
      links.ParamByName("Kind2")->SetAsInteger(tpTaskItemKind);
      links.ExecSQL();
    }
  });
  TaskPadTaskId = -1;
  // The reminders are loaded again as well, since one of them may belong to a deleted task.
  dm->LoadTaskReminders();
  LoadTaskPad();
}

// Closes or opens each selected task in the table and copies the stored values back into its row.
// The list is not filtered again, so a task just closed stays visible until the next load.
void TCalendarTaskPad::ApplyToSelectedTasks(Integer Code) {
  TVirtualStringTree& pad = *F.vstTaskPad;
  if (dm == nullptr || pad.FocusedNode() == nullptr || !dm->Table("TaskEvents").GetActive()) return;
  if (Row(pad.GetFirstSelected()) == nullptr) return;
  TPlixDBTable& tasks = dm->Table("TaskEvents");
  const bool autoClose = dm->Settings.TaskAutoClosedOnComplete;
  for (TVirtualNode* n = pad.GetFirstSelected(); n != nullptr; n = pad.GetNextSelected(n)) {
    TTaskRowData* row = Row(n);
    // Locate moves the shared table to the task, and Edit, Post and the reads below work on that
    // record; a task that is no longer found is skipped.
    if (row == nullptr || row->Id <= 0 || !tasks.Locate("id", Variant(row->Id), {})) continue;
    tasks.Edit();
    if (Code == 100) {
      tasks.SetBoolean("Done", true);
      // With the automatic setting, closing also completes: status, 100 percent and a completion
      // date.
      if (autoClose) {
        tasks.SetWideString("Status", u"Completed");
        tasks.SetInteger("PercentComplete", 100);
        // Values below 1 count as no date. A completion date already stored is kept and not moved
        // to today.
        if (!(tasks.GetDateTime("CompletedDate") >= 1)) tasks.SetDateTime("CompletedDate", F.Today());
      }
    } else {
      tasks.SetBoolean("Done", false);
    }
    tasks.Post();
    // Read back after Post, so the row shows what the table holds for both codes.
    row->Done = tasks.GetBoolean("Done");
    row->Status = tasks.GetWideString("Status");
    row->PercentComplete = tasks.GetInteger("PercentComplete");
    row->CompletedDate = tasks.GetDateTime("CompletedDate");
  }
  pad.Invalidate();
}

void TCalendarTaskPad::actLocateTaskExecute() {
  const TTaskRowData* row = Row(F.vstTaskPad->FocusedNode());
  if (row == nullptr || row->Id <= 0 || dm == nullptr || !dm->Table("TaskEvents").GetActive()) return;
  // The overlay's command does the rest: it looks up the task's folder and reports a task that no
  // longer exists.
  F.LocateOverlayTask(row->Id);
}

void TCalendarTaskPad::actShowTasksExecute() {
  if (!tpConnected()) return;
  const WideString user = CurrentUser();
  TFilterTasks dialog(&F);
  dialog.SelectedFilter = SelectedFilter;
  dialog.ResourceID = UTF8Encode(user);
  dialog.ShowListFilters = true;
  dialog.ShowPlannerOverlayFilters = false;
  dialog.ShowCalendarOverlayFilters = false;
  dialog.AllResources = false;
  // Nothing is changed or reloaded unless the dialog is confirmed.
  if (ShowFilterDialog(dialog) != mrOk) return;
  SelectedFilter = dialog.SelectedFilter;
  // The number is written before LoadTaskPad below, because the load reads the selection back from
  // this file and would otherwise return to the old filter.
  if (!user.empty()) TTaskFilterFile(FilterFileName()).WriteSelectedFilter(user, SelectedFilter);
  // Choosing a real filter ends the All Tasks mode; 0 leaves the tick as it is.
  if (SelectedFilter > 0) F.actShowAllTasks->SetChecked(false);
  LoadTaskPad();
}

void TCalendarTaskPad::SpTBXSubmenuItem20Popup() {
  TTBCustomItem* m = SpTBXSubmenuItem20;
  m->Clear();
  auto* edit = new TSpTBXItem(&F);
  edit->SetAction(actShowTasks);
  m->Add(edit);
  // The caption is set after the action, which would otherwise put its own Show Tasks in its
  // place.
  edit->SetCaption(u"Edit or Create New Filters...");
  tpSeparator(&F, m);
  tpActionItem(&F, m, F.actShowAllTasks);
  const WideString user = dm != nullptr ? dm->DatabaseState.CurrentResourceID : WideString();
  // Stored filters are listed only when a user is set in DatabaseState and is one of the
  // scheduler's resources. The fallback to the selected resource in CurrentUser is not used here.
  if (dm != nullptr && dm->SchedulerResources != nullptr && !user.empty()) {
    TTaskFilterFile file(FilterFileName());
    for (const TdvResData& resource : *dm->SchedulerResources) {
      if (resource.ResourceID != user) continue;
      const Integer n = file.FilterCount(user);
      for (Integer i = 1; i <= n; ++i) {
        const AnsiString section = TaskFilterSectionName(i, user);
        // Numbers whose section is not marked with 1, or has no name, are passed over without
        // renumbering: with 1 and 3 stored, the second item still chooses filter 3.
        if (file.ReadInteger(section, "Section", 0) != 1) continue;
        const WideString name = file.ReadText(section, "Name", WideString());
        if (name.empty()) continue;
        TSpTBXItem* item = tpItem(&F, m, name, [this, i] { TBItemSelFilterClick(i); });
        item->SetTag(i);
        item->SetChecked(i == SelectedFilter && !F.actShowAllTasks->Checked());
      }
    }
  }
  tpSeparator(&F, m);
  tpActionItem(&F, m, F.actIncludeOverdueTasks);
  tpActionItem(&F, m, F.actHighlightOverdueTasks);
  tpSeparator(&F, m);
  tpItem(&F, m, u"&Cancel", {});
}

void TCalendarTaskPad::TBItemSelFilterClick(Integer Tag) {
  if (Tag < 0 || Tag > 999) return;
  // Unticked before the load, which would otherwise ignore the filter and list all tasks.
  F.actShowAllTasks->SetChecked(false);
  SelectedFilter = Tag;
  const WideString user = dm != nullptr ? dm->DatabaseState.CurrentResourceID : WideString();
  Filter = TTaskFilterFile(FilterFileName()).Choose(user, Tag);
  LoadTaskPad();
}

void TCalendarTaskPad::SpTBXItem79Click() {
  F.TaskPadFolderId = -1;
  LoadTaskPad();
}

void TCalendarTaskPad::SpTBXItem78Click() {
  if (dm == nullptr) return;
  const Integer id = dm->ChooseFolder(tpTasksTopType, tpTaskFolderType, F.TaskPadFolderId);
  if (id < 0) return;
  F.TaskPadFolderId = id;
  const WideString entry = UTF8Decode(IntToStr(id)) + u"\\" + dm->GetFolderName(id);
  // Removing an equal entry first moves a folder chosen again to the front instead of listing it
  // twice; the newest choice stands first.
  std::erase(FoldersMRU, entry);
  FoldersMRU.insert(FoldersMRU.begin(), entry);
  LoadTaskPad();
}

void TCalendarTaskPad::TaskPadFoldersMRUClick(const WideString& Entry) {
  const std::size_t slash = Entry.find(u'\\');
  Integer id = -1;
  // For 12\Work the id is 12. An entry whose first part is no number gives -1, the value that the
  // All Folders command sets.
  if (!TryStrToInt(UTF8Encode(Entry.substr(0, slash)), id)) id = -1;
  F.TaskPadFolderId = id;
  LoadTaskPad();
}

void TCalendarTaskPad::SpTBXItem81Click() {
  if (dm == nullptr || dm->Dialogs == nullptr) return;
  // A local flag, so nothing from one question is carried over to the next click.
  bool again = true;
  if (dm->Dialogs->AskOnce(TDataModuleMessage::Confirmation, u"Are you sure you want to clear the history of folders?",
                           {u"Do &Not Clear", u"&Clear History"}, again) == mrSecondButton)
    FoldersMRU.clear();
}

void TCalendarTaskPad::PrintTaskList(Integer Mode) {
  if (dm != nullptr) dm->PrintTreeView(F.vstTaskPad, Mode);
}

// ============================================================================
// balloon, drop, settings
// ============================================================================

void TCalendarTaskPad::ForgetBalloon() {
  if (dm == nullptr || dm->NavigatorMiniBar == nullptr) return;
  // The id is cleared along with hiding, because vstTaskPadMouseMove does nothing for the row
  // whose id the bar still holds; the same task can then show its balloon again.
  dm->NavigatorMiniBar->SetBalloonNodeId(WideString());
  dm->NavigatorMiniBar->HideBalloon();
}

void TCalendarTaskPad::vstTaskPadMouseMove(Integer X, Integer Y) {
  if (!F.actShowTaskBalloon->Checked() || dm == nullptr || dm->NavigatorMiniBar == nullptr) return;
  TVirtualStringTree& pad = *F.vstTaskPad;
  const THitInfo hit = pad.GetHitTestInfoAt(X, Y);
  const bool onIcon = hit.HitPosition == hiOnItemIcon || hit.HitPosition == hiOnItemLabel ||
                      hit.HitPosition == hiOnItemRight;
  // Only the icon or label area of the first column raises the balloon; leaving it hides the
  // balloon and forgets the row.
  if (hit.HitNode == nullptr || hit.HitColumn != 0 || !onIcon) {
    ForgetBalloon();
    return;
  }
  // The pad starts drags by itself, so a drag under way is cancelled before the balloon comes up.
  pad.EndDrag(false);
  const TTaskRowData* row = Row(hit.HitNode);
  if (row == nullptr || row->Id <= 0) return;
  TNavigatorMiniBar& bar = *dm->NavigatorMiniBar;
  const WideString key = UTF8Decode(IntToStr(row->Id));
  // Mouse moves arrive in quick succession; as long as the pointer stays on the same task, this
  // return saves a query and a redraw for each one.
  if (bar.BalloonNodeId() == key) return;
  bar.SetBalloonNodeId(key);
  WideString notes;
  {
    TPlixDBQuery q(&dm->VxOrg());
    q.SetDatabaseName(dm->VxOrg().DatabaseName());
    q.GetSQL().SetText(u"SELECT Notes FROM TaskEvents WHERE id = :Id;");
    q.ParamByName("Id")->SetAsInteger(row->Id);
    q.Open();
    if (!q.GetEof()) notes = q.GetWideString("Notes");
  }
  const WideString text = TaskPadBalloonText(*row, notes, dm->ReminderNow());
  // The balloon is placed at the pad's left edge, level with the pointer. If that edge is nearer
  // to the screen's left side than the balloon is wide, say 150 against 200, the last argument
  // becomes 1.
  const TPoint at = pad.ClientToScreen({0, Y});
  bar.ShowBalloon(at.X, at.Y, row->Subject, text, 1, 30, at.X < bar.BalloonClientWidth() ? 1 : 0);
}

// Makes an event from a task dropped on a time. Only the first selected task is used, and the drop
// is ignored where the scheduler has no time or when the task is no longer stored.
void TCalendarTaskPad::cxScheduler1DragDrop(TObject* Source, Integer X, Integer Y) {
  TVirtualStringTree& pad = *F.vstTaskPad;
  if (Source != &pad || !tpConnected()) return;
  const TcxSchedulerHitTest hit = F.cxScheduler1->HitTest(X, Y);
  const TTaskRowData* row = Row(pad.GetFirstSelected());
  if (!hit.HasTime || row == nullptr || row->Id <= 0 || !tpTaskExists(row->Id)) return;
  TSchedulerDBStorage* store = F.cxScheduler1->Storage();
  if (store == nullptr) return;
  TSchedulerEvent& event = store->CreateEvent();
  event.Subject = row->Subject;
  event.StartDate = hit.Time;
  // Times are counted in days of 1440 minutes, so this adds half an hour: a drop at 14:00 ends at
  // 14:30.
  event.EndDate = hit.Time + 30.0 / 1440;
  F.cxScheduler1->EditEventUsingDialog(event);
}

// The history is emptied first, so a missing count gives an empty list and not the old one.
// Missing entries are skipped, and at most 100 are read whatever the count says.
void TCalendarTaskPad::ReadSettings(TplixRegistry& S) {
  FoldersMRU.clear();
  if (!S.ValueExists("TaskPadFoldersMRU.Count")) return;
  const Integer n = S.ReadInteger("TaskPadFoldersMRU.Count");
  for (Integer i = 0; i < n && i < 100; ++i) {
    const AnsiString key = "TaskPadFoldersMRU." + IntToStr(i);
    if (S.ValueExists(key)) FoldersMRU.push_back(UTF8Decode(S.ReadString(key)));
  }
}

void TCalendarTaskPad::WriteSettings(TplixRegistry& S) {
  // The count limits what ReadSettings takes. After a shorter history, say 3 entries instead of 5,
  // old values under 3 and 4 may remain in the store but are not read.
  S.WriteInteger("TaskPadFoldersMRU.Count", static_cast<Integer>(FoldersMRU.size()));
  for (std::size_t i = 0; i < FoldersMRU.size(); ++i)
    S.WriteString("TaskPadFoldersMRU." + IntToStr(static_cast<Int64>(i)), UTF8Encode(FoldersMRU[i]));
}
