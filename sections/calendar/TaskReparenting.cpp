#include "sections/calendar/TaskReparenting.h"

#include <algorithm>
#include <set>

#include "datamodule/PlixDBInterface.h"
#include "platform/rtl/Variant.h"
#include "sections/calendar/TaskList.h"

Integer TaskDropParentId(const TTaskRowData& Target) { return Target.IsGroup() ? 0 : Target.Id; }

bool TaskDropMakesCycle(const std::vector<Integer>& Dragged, Integer NewParent,
                        const std::function<Integer(Integer)>& ParentOf) {
  // Climb from the new parent to the top: meeting a dragged task means the
  // new parent lies inside that task's own subtree (or is the task itself).
  std::set<Integer> seen;
  for (Integer id = NewParent; id > 0; id = ParentOf(id)) {
    if (std::find(Dragged.begin(), Dragged.end(), id) != Dragged.end()) return true;
    // Stored rows may already loop; stop rather than climb forever.
    if (!seen.insert(id).second) return true;
  }
  return false;
}

std::function<Integer(Integer)> StoredTaskParent(TPlixDBTable& Tasks) {
  return [&Tasks](Integer Id) { return Id > 0 && Tasks.Locate("id", Variant(Id), {}) ? Tasks.GetInteger("ParentID") : 0; };
}

std::vector<Integer> ReparentTasks(TPlixDB& Db, TPlixDBTable& Tasks, const std::vector<Integer>& Dragged,
                                   Integer NewParent) {
  std::vector<Integer> moved;
  if (TaskDropMakesCycle(Dragged, NewParent, StoredTaskParent(Tasks))) return moved;
  try {
    RunInOneTransaction(Db, [&] {
      for (const Integer id : Dragged) {
        if (id <= 0 || !Tasks.Locate("id", Variant(id), {})) continue;
        Tasks.Edit();
        Tasks.SetInteger("ParentID", NewParent);
        Tasks.Post();
        moved.push_back(id);
      }
    });
  } catch (...) {
    // An edit cut short is not posted by the table's next append.
    Tasks.Cancel();
    throw;
  }
  return moved;
}
