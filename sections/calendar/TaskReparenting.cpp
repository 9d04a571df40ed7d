#include "sections/calendar/TaskReparenting.h"

#include <algorithm>
#include <set>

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
