// Task rows dragged within the tasks list: dropped onto a row they become
// that task's sub-tasks, onto a group row they go to the top level; a drop
// under one of the dragged tasks themselves is refused. Rows dragged onto a
// navigator folder are the data module's navigator drop.
#include <exception>
#include <vector>

#include "controls/vtree/VirtualTrees.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/rtl/Unicode.h"
#include "sections/calendar/TaskReparenting.h"
#include "sections/calendar/uTasksForm.h"

void TTasksForm::AssignTaskListDragHandlers() {
  vstTasksList->OnDragOver = [this](TBaseVirtualTree*, TObject* Source, TShiftState, TDragState State, TPoint,
                                    TDropMode Mode, bool& Accept) {
    Accept = State != dsDragLeave && Source == vstTasksList && Mode == dmOnNode &&
             CanDropTasksOn(vstTasksList->DropTargetNode());
  };
  vstTasksList->OnDragDrop = [this](TBaseVirtualTree*, TObject* Source, TShiftState, TPoint, TDropMode Mode) {
    if (Source == vstTasksList && Mode == dmOnNode) DropTasksOn(vstTasksList->DropTargetNode());
  };
}

bool TTasksForm::CanDropTasksOn(TVirtualNode* Target) {
  if (dm == nullptr || Target == nullptr || Target == vstTasksList->FocusedNode()) return false;
  TPlixDBTable& tasks = dm->Table("TaskEvents");
  const TTaskRowData* target = Row(Target);
  if (!tasks.GetActive() || target == nullptr || (!target->IsGroup() && target->Id <= 0)) return false;
  const std::vector<Integer> dragged = SelectedTaskIds();
  if (dragged.empty()) return false;
  return !TaskDropMakesCycle(dragged, TaskDropParentId(*target), StoredTaskParent(tasks));
}

Integer TTasksForm::DropTasksOn(TVirtualNode* Target) {
  if (!CanDropTasksOn(Target)) return 0;
  const Integer parent = TaskDropParentId(*Row(Target));
  std::vector<Integer> moved;
  try {
    moved = ReparentTasks(dm->VxOrg(), dm->Table("TaskEvents"), SelectedTaskIds(), parent);
  } catch (const std::exception& error) {
    if (dm->Dialogs != nullptr)
      dm->Dialogs->ShowMessage(TDataModuleMessage::Error, u"The tasks could not be moved: " + UTF8Decode(error.what()));
    return 0;
  }
  vstTasksList->BeginUpdate();
  for (const Integer id : moved)
    for (TVirtualNode* n = vstTasksList->GetFirst(); n != nullptr; n = vstTasksList->GetNext(n))
      if (TTaskRowData* row = Row(n); row != nullptr && row->Id == id) {
        row->ParentId = parent;
        vstTasksList->MoveTo(n, Target, amAddChildLast);
        break;
      }
  vstTasksList->SetExpanded(Target, true);
  vstTasksList->EndUpdate();
  vstTasksList->Invalidate();
  return static_cast<Integer>(moved.size());
}
