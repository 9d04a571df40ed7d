// The calendar's task overlay: the switch, which tasks it shows (open ones
// or all, and those of the chosen flag markers) and when its look options
// can be changed.
#include <memory>
#include <string>

#include "datamodule/DataModuleDialogs.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/SectionWindows.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"

#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/scheduler/Scheduler.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Forms.h"
#include "sections/calendar/uCalendarForm.h"
#include "sections/calendar/uFlagMarkersChooserForm.h"

namespace {

constexpr Integer toAccessTasks = 3;

// Gate for the overlay's commands: without a data module or the task right, the switch, the look
// options and the two task commands are disabled.
bool toMayShowTasks() { return dm != nullptr && dm->SignInState().HasRight(toAccessTasks); }

}  // namespace

// Each call creates new actions and adds another submenu, so it is meant to run once per window.
// The toolbar, and the actions that only receive handlers here, such as actShowTasksOtherColor and
// the icon options, have to exist before it.
void TCalendarForm::BindTaskOverlay() {
  actOverlayTasks = NewAction("actOverlayTasks", u"Show Tasks On Calendar", [this] { actOverlayTasksExecute(); });
  // The tick is read from the setting at each update, so actOverlayTasksExecute only has to flip
  // the setting.
  actOverlayTasks->OnUpdate = [this](TObject*) {
    actOverlayTasks->SetChecked(dm != nullptr && dm->Settings.OverlayTasksOnCalendar);
    actOverlayTasks->SetEnabled(toMayShowTasks());
  };
  // The two colour choices are a pair: the task's own colour, or the custom
  // one picked in the colour dialog (kept only when it is confirmed).
  actShowTasksOrigColor = NewAction("actShowTasksOrigColor", u"Use Task's Background Color", [this] {
    actShowTasksOtherColor->SetChecked(false);
    actShowTasksOrigColor->SetChecked(true);
    cxScheduler1->Invalidate();
  });
  actShowTasksOtherColor->OnExecute = [this](TObject*) {
    Integer color = OverlayTaskColor;
    if (dm == nullptr || !dm->ColorDialog(color)) return;
    OverlayTaskColor = color;
    actShowTasksOtherColor->SetChecked(true);
    actShowTasksOrigColor->SetChecked(false);
    cxScheduler1->Invalidate();
  };
  // The look of the overlay can change only while it shows.
  for (TAction* a : {actShowTasksOrigColor, actShowTasksOtherColor, actShowOverlayTaskIcons,
                     actShowOverlayTaskIcons_Status, actShowOverlayTaskIcons_Priority, actShowOverlayTaskGauge})
    a->OnUpdate = [this, a](TObject*) {
      a->SetEnabled(dm != nullptr && dm->Settings.OverlayTasksOnCalendar && toMayShowTasks());
      // Only the custom choice is kept with the layout; the other follows it.
      if (a == actShowTasksOrigColor) a->SetChecked(!actShowTasksOtherColor->Checked());
    };

  actOpenTaskItem = NewAction("actOpenTaskItem", u"Edit Task", [this] { OpenOverlayTask(SelectedTaskId); });
  actGoToTaskItem = NewAction("actGoToTaskItem", u"Locate Task Item", [this] { LocateOverlayTask(SelectedTaskId); });
  actGoToTaskItem->SetHint(u"Locate Task Item In Tasks Section");
  for (TAction* a : {actOpenTaskItem, actGoToTaskItem})
    a->OnUpdate = [this, a](TObject*) {
      // An id of 0 or less stands for no task, and both commands then vanish instead of only being
      // greyed.
      const bool on = SelectedTaskId > 0 && toMayShowTasks();
      a->SetEnabled(on);
      a->SetVisible(on);
    };

  SpTBXSubmenuItem13 = new TSpTBXSubmenuItem(this);
  SpTBXSubmenuItem13->SetName("SpTBXSubmenuItem13");
  SpTBXSubmenuItem13->SetCaption(u"Overlay Tasks On Calendar");
  tbCalendarViewControl->Items()->Add(SpTBXSubmenuItem13);
  SpTBXSubmenuItem13->OnPopup = [this](TObject*) { SpTBXSubmenuItem13Popup(); };
}

void TCalendarForm::actOverlayTasksExecute() {
  if (dm == nullptr) return;
  // The setting changes before the reload, and the reload runs for switching off as well as on, so
  // tasks and view both follow the new state.
  dm->Settings.OverlayTasksOnCalendar = !dm->Settings.OverlayTasksOnCalendar;
  dm->LoadTasksIntoCalendar();
  cxScheduler1->FullRefresh();
}

// Builds the drop-down from nothing each time it opens, so items do not pile up and the ticks show
// the settings of that moment.
void TCalendarForm::SpTBXSubmenuItem13Popup() {
  TTBCustomItem* menu = SpTBXSubmenuItem13;
  menu->Clear();
  auto* overlay = new TSpTBXItem(this);
  overlay->SetAction(actOverlayTasks);
  menu->Add(overlay);
  menu->Add(new TSpTBXSeparatorItem(this));
  // The tag is the value kept in OverlayTasksOnCalendarType: 2 for open tasks only, 1 for both
  // kinds. It decides the tick and is what the click hands to TaskOverlayTypesClick.
  for (const auto& [caption, tag] : {std::pair{u"Only Open Tasks", 2}, std::pair{u"Either Open or Closed Tasks", 1}}) {
    auto* item = new TSpTBXItem(this);
    item->SetCaption(caption);
    item->SetTag(tag);
    item->SetChecked(dm != nullptr && dm->Settings.OverlayTasksOnCalendarType == tag);
    // The tag is copied into the handler, which runs after the loop's own variables are gone.
    item->OnClick = [this, tag = tag](TObject*) { TaskOverlayTypesClick(tag); };
    menu->Add(item);
  }
  menu->Add(new TSpTBXSeparatorItem(this));
  auto* byFlag = new TSpTBXItem(this);
  byFlag->SetCaption(u"Filtered By Flag...");
  byFlag->OnClick = [this](TObject*) { SpTBXItem119Click(); };
  menu->Add(byFlag);
  // How the overlay's tasks look.
  auto bound = [this, menu](TAction* Action) {
    auto* item = new TSpTBXItem(this);
    // With an action set, caption, tick and enabled state follow that action, so the OnUpdate
    // handlers from BindTaskOverlay reach these items without further code.
    item->SetAction(Action);
    menu->Add(item);
  };
  menu->Add(new TSpTBXSeparatorItem(this));
  bound(actShowTasksOrigColor);
  bound(actShowTasksOtherColor);
  menu->Add(new TSpTBXSeparatorItem(this));
  for (TAction* a : {actShowOverlayTaskIcons, actShowOverlayTaskIcons_Status, actShowOverlayTaskIcons_Priority,
                     actShowOverlayTaskGauge})
    bound(a);
}

void TCalendarForm::TaskOverlayTypesClick(Integer Tag) {
  if (dm == nullptr) return;
  // The new type is stored before the reload, which runs even while the overlay is switched off.
  dm->Settings.OverlayTasksOnCalendarType = Tag;
  dm->LoadTasksIntoCalendar();
  cxScheduler1->FullRefresh();
}

void TCalendarForm::SpTBXItem119Click() {
  if (dm == nullptr || !dm->VxOrg().GetConnected()) return;
  TFlagMarkersChooserForm chooser(this);
  // With the overlay off nothing is reloaded here; actOverlayTasksExecute loads the tasks when it
  // is switched on.
  if (chooser.ShowModal() == mrOk && dm->Settings.OverlayTasksOnCalendar) {
    dm->LoadTasksIntoCalendar();
    cxScheduler1->FullRefresh();
  }
}

// The task's FolderId; false when its row is gone.
static bool toTaskFolder(Integer Id, Integer& Folder) {
  // dm is used without a test, so callers check it and the connection first, as both methods below
  // do.
  TPlixDBQuery q(&dm->VxOrg());
  q.SetDatabaseName(dm->VxOrg().DatabaseName());
  q.GetSQL().SetText(u"SELECT FolderId FROM TaskEvents WHERE id = :Id;");
  q.ParamByName("Id")->SetAsInteger(Id);
  q.Open();
  if (q.GetEof()) return false;
  Folder = q.GetInteger("FolderId");
  return true;
}

// The folder is not needed for editing. The lookup serves as the test that the row still exists,
// since the overlay can go on showing a task that was deleted after it was loaded.
void TCalendarForm::OpenOverlayTask(Integer TaskId) {
  if (dm == nullptr || !dm->VxOrg().GetConnected() || TaskId < 0) return;
  Integer folder = 0;
  if (!toTaskFolder(TaskId, folder)) {
    if (dm->Dialogs != nullptr)
      dm->Dialogs->ShowMessage(TDataModuleMessage::Error,
                               u"Unable to edit this Task record because it no longer exists in the database.");
    return;
  }
  if (dm->CommandWindows != nullptr) dm->CommandWindows->OpenItemEditor(ekTask, TaskId, nullptr);
}

void TCalendarForm::LocateOverlayTask(Integer TaskId) {
  if (dm == nullptr || !dm->VxOrg().GetConnected() || TaskId <= 0) return;
  Integer folder = 0;
  if (!toTaskFolder(TaskId, folder)) {
    if (dm->Dialogs != nullptr)
      dm->Dialogs->ShowMessage(TDataModuleMessage::Error,
                               u"Unable to locate this Task record because it no longer exists in the database.");
    return;
  }
  // Folder 12 and task 345 give the path 12/345 after the scheme, which is why the folder has to
  // be looked up first.
  dm->ExecuteLinkURL("task://" + std::to_string(folder) + "/" + std::to_string(TaskId), 0);
}
