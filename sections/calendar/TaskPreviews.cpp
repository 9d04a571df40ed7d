// The tasks window's previews of the selected tasks: each task's card or
// comments rendered in turn into the pane, gathered into one document, every
// task after the first from a new page; and whether the list is filtered,
// which the navigator shows in its count column.
#include <exception>
#include <vector>

#include "controls/PlixWrappers.h"
#include "controls/plixTabset.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/PrintOnePerPage.h"
#include "datamodule/PrintPreviewHost.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_shell.h"
#include "platform/richview/RichView.h"
#include "platform/vcl/ActnList.h"
#include "sections/calendar/uTasksForm.h"

namespace {

// Raised for the whole print, on every way out.
class TTasksPrinting {
public:
  TTasksPrinting() { dm->Printing = true; }
  ~TTasksPrinting() { dm->Printing = false; }
  TTasksPrinting(const TTasksPrinting&) = delete;
  TTasksPrinting& operator=(const TTasksPrinting&) = delete;
};

}  // namespace

bool TTasksForm::ListFiltered() const {
  const TTaskFilter f = CurrentFilter();
  const bool everyStatus =
      f.NotStarted && f.InProgress && f.Completed && f.WaitingSomeone && f.WaitingSomething && f.Deferred;
  return !everyStatus || f.Tab != 0 || !f.AllTasks || !f.IncludeNoDueDate;
}

std::vector<Integer> TTasksForm::SelectedTaskIds() const {
  std::vector<Integer> ids;
  for (TVirtualNode* n = vstTasksList->GetFirstSelected(); n != nullptr; n = vstTasksList->GetNextSelected(n))
    if (const TTaskRowData* row = Row(n); row != nullptr && row->Id > 0) ids.push_back(row->Id);
  return ids;
}

void TTasksForm::PrintTaskTexts(TCustomRichView* View, Integer Mode) {
  if (dm == nullptr || View == nullptr) return;
  if (!(dm->PrinterInstalled ? dm->PrinterInstalled() : IsPrinterInstalled())) {
    if (dm->Dialogs != nullptr)
      dm->Dialogs->ShowMessage(TDataModuleMessage::Error, u"A default printer must be defined first. Please consult "
                                                          u"the Windows help on setting up a default printer.");
    return;
  }
  if (vstTasksList->SelectedCount() == 0) return;
  const std::vector<Integer> ids = SelectedTaskIds();
  TTasksPrinting printing;
  dm->RunPrint(Mode, [this, View, &ids](TPrintPreviewHost& Preview) {
    AddRecordsOnePerPage(Preview, *View, ids, [this](Integer Id) {
      // A task that cannot be rendered is left out.
      try {
        ShowTaskDetails(Id);
        return true;
      } catch (const std::exception&) {
        return false;
      }
    });
  });
  // The pane showed each task in turn; it follows the focused row again.
  if (const TTaskRowData* row = Row(vstTasksList->FocusedNode()); row != nullptr && row->Id > 0)
    ShowTaskDetails(row->Id);
}

void TTasksForm::PreviewSelectedTasks(Integer Tab) {
  if (RecordTabs->TabIndex() != Tab) RecordTabs->SetTabIndex(Tab);
  if (RecordTabIndex() != Tab) RecordTabsChange(Tab);
  TCustomRichView* view = Tab == 0 ? static_cast<TCustomRichView*>(rveTasksDet) : GetCommentsEditor();
  PrintTaskTexts(view, 0);
}

void TTasksForm::UpdatePreviewAction(TAction& Action) {
  const bool right = HasRight(RightPrintTasks);
  Action.SetVisible(right);
  Action.SetEnabled(right && dm != nullptr && dm->VxOrg().GetConnected());
}
