// The rows of the tasks list, window-free: the record each list node
// carries, the columns, the list's SQL text, the row filters, where each
// row goes (under its parent task or its group), the texts, icons, sort
// keys and counters. The tasks window and the task pad fill and draw their
// lists with these.
#pragma once

#include <functional>
#include <vector>

#include "datamodule/NavigationTree.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Types.h"

inline constexpr Integer TaskListColumnCount = 21;
// The id of a group row.
inline constexpr Integer TaskGroupRowId = -2;

struct TTaskColumn {
  const char16_t* Header;
  const char16_t* Hint;
  Integer Width;
  bool Shown;
  // The header's icon, -1 none.
  Integer HeaderImage;
};
const TTaskColumn& TaskColumn(Integer Index);

// One node of the list: a task, or a group row (id -2) carrying the fields
// of the task that opened the group.
class TTaskRowData : public TListNodeRecord {
public:
  Integer ListItemId() const override { return Id; }
  bool IsGroup() const noexcept { return Id == TaskGroupRowId; }

  Integer Id = 0;
  Integer ParentId = 0;
  Integer FolderId = 0;
  WideString FolderName;
  Integer TypeId = 0;
  Integer CategoryId = 0;
  WideString ResourceId;
  WideString ResourceCaption;
  WideString EventId;
  WideString Subject;
  WideString Status;
  WideString Priority;
  TDateTime StartDate = 0;
  TDateTime DueDate = 0;
  Integer PercentComplete = 0;
  TDateTime ReminderDate = 0;
  WideString FlagName;
  Integer FlagId = 0;
  TDateTime CompletedDate = 0;
  TDateTime LastActivityDate = 0;
  TDateTime ReviewDate = 0;
  TDateTime TickleDate = 0;
  WideString WorkTime;
  WideString TimeSpent;
  Integer BackColor = 0;
  Integer FontColor = 0;
  AnsiString FontStyle;
  Integer FontSize = 0;
  bool Done = false;
  WideString Attachments;
  bool HasAttachments = false;
};

// A date of 1 or less is no date.
inline bool TaskDateSet(TDateTime Value) { return Value > 1; }
// Whole days from today to the due date, toward zero.
Integer TaskDaysUntilDue(TDateTime DueDate, TDateTime Today);
// Open, with a due date, and a negative day count.
bool TaskIsOverdue(const TTaskRowData& Row, TDateTime Today);

// ---- the list's SQL ----
class TTaskListQuery {
public:
  // The select list and joins, shared with the task pad.
  static const WideString& SelectPrefix();
  // The tasks top folder: every task; else the folders below.
  bool TopFolder = false;
  // The shown folder first, then the sub-folders or other selected folders.
  std::vector<Integer> FolderIds;
  // The text; the folder ids are the parameters FolderId0, FolderId1 ...
  WideString Text() const;
  static AnsiString ParamName(std::size_t Index);
};

// The row of the list's SQL where the query stands, every column of
// TTaskRowData it selects but the resource caption (a date that cannot be
// read is no date).
class TPlixDBQuery;
// Where ReadTaskRow finds its columns in the query as opened, looked up once
// per open (a position holds until the query is closed or opened again), so
// that a row is read without a name look-up per value. A missing integer or
// flag column raises as its named read does.
struct TTaskRowColumns {
  explicit TTaskRowColumns(const TPlixDBQuery& Query);
  Integer Id, ParentId, FolderId, FolderName, TypeId, CategoryId, ResourceId, EventId, Subject, Status, Priority,
      StartDate, DueDate, PercentComplete, ReminderDate, FlagId, CompletedDate, LastActivityDate, ReviewDate,
      TickleDate, WorkTime, TimeSpent, BackColor, FontColor, FontStyle, FontSize, Done, Attachments;
};
void ReadTaskRow(TPlixDBQuery& Query, const TTaskRowColumns& Columns, TTaskRowData& Row);

// ---- the row filters ----
struct TTaskFilter {
  bool NotStarted = true, InProgress = true, Completed = true, WaitingSomeone = true, WaitingSomething = true,
       Deferred = true;
  // 0 all, 1 open, 2 completed, 3 closed.
  Integer Tab = 0;
  bool DueThisMonth = false, DueThisWeek = false, DueToday = false, AllTasks = true;
  bool IncludeNoDueDate = true;
  bool IncludeOverdue = true;
  bool Passes(const TTaskRowData& Row, TDateTime Today) const;
};

// The six status texts, in the order of the status counters.
const std::vector<WideString>& TaskStatusTexts();

// ---- where rows go ----
// One node of the arranged list: a row (its index among the rows given) or
// a group row opened by a row; Parent is the index of the entry it stands
// under, -1 at the top level.
struct TTaskListEntry {
  Integer Row = -1;
  bool Group = false;
  Integer Parent = -1;
};
// GroupColumn -1: each row under the earlier row whose id is its parent id,
// else at the top. Otherwise under the group row of its text in that column,
// made before it when the text is new.
std::vector<TTaskListEntry> ArrangeTaskRows(const std::vector<const TTaskRowData*>& Rows, Integer GroupColumn,
                                            const std::function<WideString(const TTaskRowData&, Integer)>& Text);

// ---- texts ----
struct TTaskTextSource {
  TDateTime Today = 0;
  std::function<WideString(Integer)> TypeName;
  std::function<WideString(Integer)> CategoryName;
};
// The normal text of a task row in a column, with its trailing blank.
WideString TaskCellText(const TTaskRowData& Row, Integer Column, const TTaskTextSource& Source);
// " item" or " items" after the count.
WideString TaskGroupCountText(Cardinal Count);
// "Due today." and the like for an open task with a due date, else empty.
WideString TaskDueText(bool Done, TDateTime DueDate, TDateTime Today);
// "Not Started", "Not Completed", "Need Start Date" or the duration.
WideString TaskCompletionText(TDateTime StartDate, TDateTime CompletedDate);

// ---- icons ----
// The icon of a task row's column, -1 none; Ghosted for an overdue mark.
Integer TaskImageIndex(const TTaskRowData& Row, Integer Column, TDateTime Today, bool ShowAttachmentsMarker,
                       bool& Ghosted);

// ---- sorting ----
// Negative, 0 or positive: the ascending order of two rows by a column.
Integer CompareTaskRows(const TTaskRowData& A, const TTaskRowData& B, Integer Column, const TTaskTextSource& Source);

// ---- colours ----
// The row's own background and text colours; clNone when it has none.
Integer TaskRowBackColor(Integer Stored);
Integer TaskRowFontColor(Integer Stored);
// The colour index of the progress bar: 0 for 0..9 %, ... 9 for 90..100 %,
// -1 otherwise.
Integer TaskProgressBand(Integer Percent);

// ---- counters ----
struct TTaskCounters {
  Integer Items = 0, Completed = 0, NotStarted = 0, InProgress = 0, WaitingSomeone = 0, WaitingSomething = 0,
          Deferred = 0, Overdue = 0;
  void Count(const TTaskRowData& Row, TDateTime Today);
};

// Monday 00:00 of the week of the day and the Sunday's last millisecond.
void TaskWeekBounds(TDateTime Today, TDateTime& First, TDateTime& Last);
