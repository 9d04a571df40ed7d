// The changes the tasks list makes to its selected rows, window-free: the
// code table of "Set Selected Tasks..." (status, colours, style, dates,
// owner, type, category), the flag of each row in a transaction of its own,
// the delete with its clean-up, and the row a quick to-do appends. The
// window gathers the selected rows and asks the user; these write the
// TaskEvents table and copy the stored values back into the rows.
#pragma once

#include <functional>
#include <vector>

#include "platform/rtl/Strings.h"
#include "platform/rtl/Types.h"
#include "sections/calendar/TaskList.h"

class TPlixDB;
class TPlixDBTable;

// The colour a task has when it has none of its own.
inline constexpr Integer TaskNoColor = 0x1FFFFFFF;
// The item kind of a task in Links.
inline constexpr Integer TaskLinkItemKind = 4000;

class TTaskBulkChange {
public:
  // "TaskAutoClosedOnComplete".
  bool AutoClose = true;
  // The date without time.
  TDateTime Today = 0;
  // The caption the list shows for a resource id (code 300).
  std::function<WideString(const WideString&)> ResourceCaption;

  // Changes the current row of Tasks, already in edit mode.
  void Apply(TPlixDBTable& Tasks, Integer Code, Integer Value, const WideString& Text) const;
  // Copies the stored columns the code changed into the row's list data.
  void CopyBack(const TPlixDBTable& Tasks, Integer Code, TTaskRowData& Row) const;
  // Each row with an id above 0 that is found by id: Edit, Apply, Post,
  // CopyBack. Rows that are gone are skipped; the count changed.
  Integer Run(TPlixDBTable& Tasks, const std::vector<TTaskRowData*>& Rows, Integer Code, Integer Value,
              const WideString& Text) const;
};

// Each row with an id above 0 that is found: flag1 := Flag in a transaction
// of its own, rolled back (silently) when anything fails, and the next row
// done; every such row's list data takes the flag. BeforePost lets a caller
// check or veto a row by raising. The count stored.
Integer SetTasksFlag(TPlixDB& Db, TPlixDBTable& Tasks, const std::vector<TTaskRowData*>& Rows, Integer Flag,
                     const std::function<void(Integer TaskId)>& BeforePost = {});

// Deletes the tasks of Ids in one transaction: each task found, its
// sub-tasks moved to the top level (ParentID 0), and the Links rows that
// name it at either end. The ids deleted.
std::vector<Integer> DeleteTaskRows(TPlixDB& Db, TPlixDBTable& Tasks, const std::vector<Integer>& Ids);
// The same inside a transaction the caller runs (a folder's delete).
std::vector<Integer> DeleteTaskRowsWithin(TPlixDB& Db, TPlixDBTable& Tasks, const std::vector<Integer>& Ids);

// The row "Add Todo" (ParentId 0) and "Add Sub-Todo" append; its new id.
struct TQuickTodo {
  Integer FolderId = 0;
  Integer ParentId = 0;
  WideString ResourceId;
  WideString Subject;
  TDateTime Now = 0;
};
Integer AppendQuickTodo(TPlixDBTable& Tasks, const TQuickTodo& Todo);

// Writes only Subject of the task; false when it is gone.
bool WriteTaskSubject(TPlixDBTable& Tasks, Integer TaskId, const WideString& Subject);

// Where the flag at Index (from 0, in Position order) stands in the flag
// menu: 0 in the menu itself (the first 19), then 1, 2 ... for the "More..."
// submenu nested that deep (20 flags each).
Integer TaskFlagMenuDepth(Integer Index);
// A flag's menu caption: each "&" doubled, " [On Home Page]" after it when
// it is shown there.
WideString TaskFlagMenuCaption(const WideString& Name, bool OnHomePage);
