// The tasks window's panel toggles: the navigator, the detail pane, both,
// and the detail pane over the whole window, on the status bar.
#include <initializer_list>

#include "controls/PlixSplitter.h"
#include "controls/PlixWrappers.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ExtCtrls.h"
#include "sections/calendar/TasksNavigatorCommands.h"
#include "sections/calendar/uTasksForm.h"

// Makes the four actions and puts them on the status bar in the order of the list below. The
// update functions also keep the toggles apart: while the detail pane fills the window the
// navigator is hidden and the pane is aligned alClient, so the other three are disabled until
// TogglePanelDetailsFull puts things back.
void TTasksForm::BuildTaskPanelCommands() {
  actTogglePanel_Nav = NewAction("actTogglePanel_Nav", u"Toggle Navigator Panel", [this] { TogglePanelNav(); },
                                 [this](TAction& A) { A.SetEnabled(PanelTasksNav->Visible()); });
  actTogglePanel_Details =
      NewAction("actTogglePanel_Details", u"Toggle Details Panel", [this] { TogglePanelDetails(); },
                [this](TAction& A) { A.SetEnabled(PanelTasksDet->Visible() && PanelTasksDet->Align() == alBottom); });
  actTogglePanel_Both = NewAction(
      "actTogglePanel_Both", u"Toggle Navigator and Details Panel", [this] { TogglePanelBoth(); },
      [this](TAction& A) {
        A.SetEnabled(PanelTasksNav->Visible() && PanelTasksDet->Visible() && PanelTasksDet->Align() == alBottom);
      });
  actTogglePanel_DetailsFull =
      NewAction("actTogglePanel_DetailsFull", u"Toggle Details In Full", [this] { TogglePanelDetailsFull(); },
                [this](TAction& A) { A.SetEnabled(!SplitterTasksDet->Collapsed()); });
  for (TAction* a : {actTogglePanel_DetailsFull, actTogglePanel_Both, actTogglePanel_Details, actTogglePanel_Nav}) {
    auto* item = new TSpTBXItem(this);
    item->SetAction(a);
    tbStatusBar->Items()->Add(item);
  }
  // The detail pane's own toolbar carries the last one too.
  auto* full = new TSpTBXItem(this);
  full->SetAction(actTogglePanel_DetailsFull);
  tbRecordTabsToolbar->Items()->Add(full);
}

// Has to run before BuildTaskNavigatorCommands, which adds this action to its menu. The check mark
// is read from the setting at each update, so no second copy of the state has to be kept in step.
void TTasksForm::BuildTaskSubFolderCommand() {
  actNavShowSubRecords = NewAction(
      "actNavShowSubRecords", u"Show Tasks in Sub-Folders",
      [this] {
        if (dm == nullptr) return;
        dm->Settings.TasksShowSubFolderItems = !dm->Settings.TasksShowSubFolderItems;
        ShowFocusedTaskDetails();
      },
      [](TAction& A) { A.SetChecked(dm != nullptr && dm->Settings.TasksShowSubFolderItems); });
  auto* item = new TSpTBXItem(this);
  item->SetAction(actNavShowSubRecords);
  tbNavigatorToolbar->Items()->Add(item);
}

void TTasksForm::TogglePanelNav() {
  SplitterTasks->SetCollapsed(!SplitterTasks->Collapsed());
  // The size is checked only on the way back: a navigator left at 20 pixels would otherwise
  // reappear almost invisible.
  if (!SplitterTasks->Collapsed())
    PanelTasksNav->SetWidth(RestoredNavigatorWidth(PanelTasksNav->Width(), Width()));
}

void TTasksForm::TogglePanelDetails() {
  SplitterTasksDet->SetCollapsed(!SplitterTasksDet->Collapsed());
  if (!SplitterTasksDet->Collapsed())
    PanelTasksDet->SetHeight(RestoredDetailsHeight(PanelTasksDet->Height(), Height()));
}

void TTasksForm::TogglePanelBoth() {
  switch (BothPanelsToggle(SplitterTasks->Collapsed(), SplitterTasksDet->Collapsed())) {
    case TBothPanelsToggle::bpCollapseBoth:
      SplitterTasks->SetCollapsed(true);
      SplitterTasksDet->SetCollapsed(true);
      break;
    case TBothPanelsToggle::bpRestoreBoth:
      SplitterTasks->SetCollapsed(false);
      SplitterTasksDet->SetCollapsed(false);
      PanelTasksNav->SetWidth(RestoredNavigatorWidth(PanelTasksNav->Width(), Width()));
      PanelTasksDet->SetHeight(RestoredDetailsHeight(PanelTasksDet->Height(), Height()));
      break;
    case TBothPanelsToggle::bpNothing: break;
  }
}

// Switches between the normal layout and the detail pane in full, telling the two apart by whether
// the navigator is visible. On the way in the pane's height is remembered before its alignment
// changes, since alClient gives it a new one. On the way back the hidden panels are shown first,
// and the pane then returns to Panel12 with its bottom alignment.
void TTasksForm::TogglePanelDetailsFull() {
  if (SplitterTasksDet->Collapsed()) return;
  if (PanelTasksNav->Visible()) {
    DetailsHeightBeforeFull = PanelTasksDet->Height();
    // The pane leaves the list area so that it can fill the window.
    PanelTasksDet->SetParent(Panel12->Parent());
    Panel12->SetVisible(false);
    PanelTasksNav->SetVisible(false);
    SplitterTasks->SetVisible(false);
    SplitterTasksDet->SetVisible(false);
    PanelTasksDet->SetAlign(alClient);
  } else {
    PanelTasksNav->SetVisible(true);
    SplitterTasks->SetVisible(true);
    Panel12->SetVisible(true);
    PanelTasksDet->SetParent(Panel12);
    PanelTasksDet->SetAlign(alBottom);
    PanelTasksDet->SetHeight(DetailsHeightAfterFull(DetailsHeightBeforeFull, Height()));
    // Cleared after use; DetailsHeightAfterFull treats anything under 10 as no height and gives a
    // third of the window, 300 of 900.
    DetailsHeightBeforeFull = 0;
    SplitterTasksDet->SetVisible(true);
    // Aligned controls are ordered by position, so this splitter is set just above the pane and
    // the other one just right of the navigator.
    SplitterTasksDet->SetTop(PanelTasksDet->Top() - 1);
    SplitterTasks->SetLeft(PanelTasksNav->Width() + 1);
  }
  // The focus may have been in a control that is now hidden, so it goes to the first one in this
  // order that can take it.
  for (TWinControl* c : std::initializer_list<TWinControl*>{vstTasksList, vstTasksTree, vstTaskLinks, rveTasksDet})
    if (c != nullptr && c->CanFocus()) {
      c->SetFocus();
      return;
    }
}
