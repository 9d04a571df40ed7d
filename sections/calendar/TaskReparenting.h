// Where tasks dragged onto a row of the tasks list go: under the task of
// that row, or to the top level for a group row; never under themselves.
#pragma once

#include <functional>
#include <vector>

#include "platform/rtl/Types.h"

class TPlixDB;
class TPlixDBTable;
class TTaskRowData;

// The parent a task dropped onto Target gets: 0 (no parent) for a group row.
Integer TaskDropParentId(const TTaskRowData& Target);
// Whether dropping the Dragged tasks under NewParent would put a task under
// itself or one of its descendants. ParentOf gives a task's stored parent
// (0 for none).
bool TaskDropMakesCycle(const std::vector<Integer>& Dragged, Integer NewParent,
                        const std::function<Integer(Integer)>& ParentOf);

// A task's stored ParentID read from the table; 0 for a missing row.
std::function<Integer(Integer)> StoredTaskParent(TPlixDBTable& Tasks);
// ParentID := NewParent for each dragged task with an id above 0 that is
// found, in one transaction; nothing at all when that would put a task under
// itself or one of its descendants. The ids changed (empty when refused).
std::vector<Integer> ReparentTasks(TPlixDB& Db, TPlixDBTable& Tasks, const std::vector<Integer>& Dragged,
                                   Integer NewParent);
