/*
 * Supplies the tasks list with its data and rules, from the query to what a cell shows. The query
 * text yields a result whose column positions are looked up once and then used to read each row
 * into a plain record. Filtering, arranging, cell texts, icons, sorting and counting all work on
 * such records and keep no state between calls. A column is known throughout by its number, the
 * index into the column table. Today comes in from the caller, and day counts use it as given.
 */
#include "sections/calendar/TaskList.h"

#include <climits>
#include <cmath>
#include <unordered_map>

#include "datamodule/PlixDBInterface.h"
#include "engine/foundations/WideStringList.h"
#include "datamodule/utils/vx_utils.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Unicode.h"
#include "platform/vcl/Graphics.h"
#include "sections/calendar/TaskEditorRules.h"

namespace {

WideString TaskWide(const AnsiString& Text) { return UTF8Decode(Text); }
WideString TaskNum(Int64 Value) { return TaskWide(IntToStr(Value)); }
WideString TaskDateText(TDateTime Value) { return TaskDateSet(Value) ? TaskWide(DateTimeToShortText(Value)) : WideString(); }
// Padding to nine digits makes text order agree with number order: 42 becomes "000000042" and
// sorts before "000000100". CompareTaskRows appends it as a tie-break.
WideString TaskIdKey(Integer Id) { return TaskWide(Format("%.9d", {Id})); }

// The position of an entry is the column number that the switches below test, such as 6 for the
// due date. Inserting or moving an entry means changing those numbers too, here and in the task
// pad.
const TTaskColumn TaskColumns[TaskListColumnCount] = {
    {u"Mode", u"Open or Closed", 24, true, -1},
    {u"Type", u"Type", 50, false, -1},
    {u"Category", u"Category", 50, false, -1},
    {u"Flag", u"Flag", 20, true, 446},
    {u"Status", u"Status", 20, true, 89},
    {u"Subject", u"Subject", 153, true, -1},
    {u"Due Date", u"Due Date", 95, true, -1},
    {u"Start Date", u"Start Date", 95, true, -1},
    {u"Resource", u"Resource", 75, true, -1},
    {u"Percentage", u"Progress %", 50, true, -1},
    {u"Priority", u"Priority", 50, true, -1},
    {u"Completed On", u"Completed On", 50, true, -1},
    {u"Work Time", u"Work Time", 50, true, -1},
    {u"Time Spent", u"Time Spent", 50, true, -1},
    {u"Due Duration", u"Due Duration", 120, true, -1},
    {u"Reminder Time", u"Reminder Time", 50, false, -1},
    {u"Folder", u"Folder", 50, false, -1},
    {u"Last Activity Date", u"Last Activity", 75, false, -1},
    {u"Review Date", u"Review Date", 65, false, -1},
    {u"Tickle Date", u"Tickle Date", 65, false, -1},
    {u"Complete Duration", u"Complete Duration", 120, false, -1},
};

// The date a date column shows.
TDateTime TaskColumnDate(const TTaskRowData& Row, Integer Column) {
  switch (Column) {
    case 6: return Row.DueDate;
    case 7: return Row.StartDate;
    case 11: return Row.CompletedDate;
    case 15: return Row.ReminderDate;
    case 17: return Row.LastActivityDate;
    case 18: return Row.ReviewDate;
    case 19: return Row.TickleDate;
    default: return 0;
  }
}
// Must name exactly the columns that TaskColumnDate handles: one missing here loses its text and
// its sorting, and one missing there always reads as date 0.
bool IsTaskDateColumn(Integer Column) {
  return Column == 6 || Column == 7 || Column == 11 || Column == 15 || Column == 17 || Column == 18 || Column == 19;
}

// Stands in for the priority when sorting, since the words themselves would put Important and Low
// before Urgent.
WideString TaskPriorityLetter(const WideString& Priority) {
  if (Priority == u"Urgent") return u"A";
  if (Priority == u"Important") return u"B";
  if (Priority == u"Normal") return u"C";
  if (Priority == u"Low") return u"D";
  return WideString();
}

template <class T>
Integer TaskOrder(const T& A, const T& B) {
  // Needs nothing but operator<, so one template serves whole numbers and dates alike.
  return A < B ? -1 : (B < A ? 1 : 0);
}

}  // namespace

// The index is not checked; it must lie between 0 and TaskListColumnCount - 1.
const TTaskColumn& TaskColumn(Integer Index) { return TaskColumns[static_cast<std::size_t>(Index)]; }

// Truncates towards zero and does not floor Today, so Today should come without a time of day: due
// 45001 less 45000 is 1, but less 45000.6 is 0.4, which becomes 0.
Integer TaskDaysUntilDue(TDateTime DueDate, TDateTime Today) { return static_cast<Integer>(Trunc(DueDate - Today)); }

bool TaskIsOverdue(const TTaskRowData& Row, TDateTime Today) {
  // Overdue starts at a full day, a count of -1. Closed tasks and tasks without a due date never
  // qualify.
  return !Row.Done && TaskDateSet(Row.DueDate) && TaskDaysUntilDue(Row.DueDate, Today) < 0;
}

// ---- SQL ----

const WideString& TTaskListQuery::SelectPrefix() {
  // Built once and shared. It ends in a space so that callers can append WHERE or ORDER BY
  // directly, and the task pad's query starts from it too. The LEFT JOINs keep tasks whose folder,
  // type, category, flag or resource has no matching record.
  static const WideString prefix =
      u"SELECT TaskEvents.id,TaskEvents.EventID,TaskEvents.Status,TaskEvents.FolderId,TaskEvents.Done,"
      u"TaskEvents.DueDate,TaskEvents.ResourceID,TaskEvents.Subject,TaskEvents.DueDate,TaskEvents.StartDate,"
      u"TaskEvents.PercentComplete,TaskEvents.Priority,TaskEvents.CompletedDate,TaskEvents.WorkTime,"
      u"TaskEvents.TimeSpent,TaskEvents.ParentID,TaskEvents.Attachments,TaskEvents.ReminderDate,"
      u"TaskEvents.LastActivityDate,TaskEvents.ReviewDate,TaskEvents.TickleDate,TaskEvents.CompletedDate, "
      u"TaskEvents.GenericType, TaskEvents.GenericCategory, TaskEvents.flag1, TaskEvents.BackColor,"
      u"TaskEvents.FontColor,TaskEvents.FontStyle,TaskEvents.FontSize,Folders.Name as FoldersName, "
      u"Resources.Caption as ResourcesCaption FROM TaskEvents LEFT JOIN Resources  ON "
      u"(TaskEvents.ResourceID=Resources.ResourceID) LEFT JOIN TaskTypes  ON (TaskEvents.GenericType=TaskTypes.id) "
      u"LEFT JOIN FlagMarkers  ON (TaskEvents.flag1=FlagMarkers.id) LEFT JOIN TaskCategories  ON "
      u"(TaskEvents.GenericCategory=TaskCategories.id) LEFT JOIN Folders  ON (TaskEvents.FolderId=Folders.id) ";
  return prefix;
}

AnsiString TTaskListQuery::ParamName(std::size_t Index) { return "FolderId" + IntToStr(static_cast<Int64>(Index)); }

WideString TTaskListQuery::Text() const {
  WideString text = SelectPrefix();
  // The top folder, or an empty list of ids, means no WHERE at all, so tasks of all folders are
  // read.
  if (!TopFolder && !FolderIds.empty()) {
    // Every id goes in as a parameter, however many sub-folders there are.
    if (FolderIds.size() == 1) {
      text += u"WHERE (TaskEvents.FolderId=:" + TaskWide(ParamName(0)) + u") ";
    } else {
      // Three ids give "IN (:FolderId0,:FolderId1,:FolderId2)". The numbers are positions in
      // FolderIds, so values must be bound in that same order.
      text += u"WHERE (TaskEvents.FolderId IN (";
      for (std::size_t i = 0; i < FolderIds.size(); ++i) {
        if (i > 0) text += u",";
        text += u":" + TaskWide(ParamName(i));
      }
      text += u")) ";
    }
  }
  // Rows with ParentID 0 come before those with a positive one. That matters to ArrangeTaskRows,
  // which can attach a task only to a parent it has already placed.
  return text + u"ORDER BY TaskEvents.ParentID ;";
}

TTaskRowColumns::TTaskRowColumns(const TPlixDBQuery& Query) {
  // A column missing from the result just keeps its negative position here; only the columns
  // looked up through strict insist on being present.
  const auto at = [&Query](const char* Name) { return Query.FieldIndex(Name); };
  // The named reads of numbers and flags raise for a column the result
  // lacks; so does this look-up, once instead of for every row.
  const auto strict = [&Query](const char* Name) {
    const Integer position = Query.FieldIndex(Name);
    // The value is not wanted: the read by name is made for the error it raises.
    if (position < 0) Query.GetInteger(Name);
    return position;
  };
  Id = strict("id");
  ParentId = strict("ParentID");
  FolderId = strict("FolderId");
  FolderName = at("FoldersName");
  TypeId = strict("GenericType");
  CategoryId = strict("GenericCategory");
  ResourceId = at("ResourceID");
  EventId = at("EventID");
  Subject = at("Subject");
  Status = at("Status");
  Priority = at("Priority");
  StartDate = at("StartDate");
  DueDate = at("DueDate");
  PercentComplete = strict("PercentComplete");
  ReminderDate = at("ReminderDate");
  FlagId = strict("flag1");
  CompletedDate = at("CompletedDate");
  LastActivityDate = at("LastActivityDate");
  ReviewDate = at("ReviewDate");
  TickleDate = at("TickleDate");
  WorkTime = at("WorkTime");
  TimeSpent = at("TimeSpent");
  BackColor = strict("BackColor");
  FontColor = strict("FontColor");
  FontStyle = at("FontStyle");
  FontSize = strict("FontSize");
  Done = strict("Done");
  Attachments = at("Attachments");
}

// Columns must have been built from this same query, since the fields are fetched by position.
// FlagName, ResourceCaption and HasAttachments are not set here, so the caller has to fill them
// before the texts, icons or sorting that use them.
void ReadTaskRow(TPlixDBQuery& Query, const TTaskRowColumns& Columns, TTaskRowData& Row) {
  // An unreadable date becomes 0, which the rest of the code treats as not set, so one bad value
  // does not stop the whole list from loading.
  auto date = [&Query](Integer Position) -> TDateTime {
    try {
      return Query.GetDateTimeAt(Position);
    } catch (const std::exception&) {
      // The task is still listed.
      return 0;
    }
  };
  const TPlixDBQuery& q = Query;
  const TTaskRowColumns& c = Columns;
  TTaskRowData& r = Row;
  r.Id = q.GetIntegerAt(c.Id);
  r.ParentId = q.GetIntegerAt(c.ParentId);
  r.FolderId = q.GetIntegerAt(c.FolderId);
  r.FolderName = q.GetWideStringAt(c.FolderName);
  r.TypeId = q.GetIntegerAt(c.TypeId);
  r.CategoryId = q.GetIntegerAt(c.CategoryId);
  r.ResourceId = q.GetWideStringAt(c.ResourceId);
  r.EventId = q.GetWideStringAt(c.EventId);
  r.Subject = q.GetWideStringAt(c.Subject);
  r.Status = q.GetWideStringAt(c.Status);
  r.Priority = q.GetWideStringAt(c.Priority);
  r.StartDate = date(c.StartDate);
  r.DueDate = date(c.DueDate);
  r.PercentComplete = q.GetIntegerAt(c.PercentComplete);
  r.ReminderDate = date(c.ReminderDate);
  r.FlagId = q.GetIntegerAt(c.FlagId);
  r.CompletedDate = date(c.CompletedDate);
  r.LastActivityDate = date(c.LastActivityDate);
  r.ReviewDate = date(c.ReviewDate);
  r.TickleDate = date(c.TickleDate);
  r.WorkTime = q.GetWideStringAt(c.WorkTime);
  r.TimeSpent = q.GetWideStringAt(c.TimeSpent);
  r.BackColor = q.GetIntegerAt(c.BackColor);
  r.FontColor = q.GetIntegerAt(c.FontColor);
  r.FontStyle = UTF8Encode(q.GetWideStringAt(c.FontStyle));
  r.FontSize = q.GetIntegerAt(c.FontSize);
  r.Done = q.GetBooleanAt(c.Done);
  r.Attachments = q.GetWideStringAt(c.Attachments);
}


// ---- filters ----

const std::vector<WideString>& TaskStatusTexts() {
  // The order is tied to the counters in TTaskCounters::Count and differs from the status menu's,
  // so an index from one list must not be used with the other.
  static const std::vector<WideString> texts = {u"Completed",          u"Not Started",          u"In Progress",
                                                u"Waiting on someone", u"Waiting for something", u"Deferred"};
  return texts;
}

// A row passes when status, tab and due date all agree, or as an overdue task when those are
// included. The three tests are lambdas so that a later one runs only if the earlier ones held.
bool TTaskFilter::Passes(const TTaskRowData& Row, TDateTime Today) const {
  auto status = [&] {
    const WideString& s = Row.Status;
    // A row without a status passes whatever the switches say, while a text outside the six is
    // refused.
    return s.empty() || (s == u"Not Started" && NotStarted) || (s == u"In Progress" && InProgress) ||
           (s == u"Completed" && Completed) || (s == u"Waiting on someone" && WaitingSomeone) ||
           (s == u"Waiting for something" && WaitingSomething) || (s == u"Deferred" && Deferred);
  };
  auto tab = [&] {
    // Tab 2 goes by the status text and tab 3 by the Done flag. A task with status "Completed"
    // that is still open therefore shows under tabs 1 and 2 but not 3.
    switch (Tab) {
      case 1: return !Row.Done;
      case 2: return Row.Status == u"Completed";
      case 3: return Row.Done;
      default: return true;
    }
  };
  auto due = [&] {
    // Decided before AllTasks is looked at: a task without a due date is listed only through
    // IncludeNoDueDate.
    if (!TaskDateSet(Row.DueDate)) return IncludeNoDueDate;
    if (AllTasks) return true;
    const TDateTime d = Row.DueDate;
    Word y = 0, m = 0, day = 0;
    DecodeDate(Today, y, m, day);
    // One millisecond short of a day, so that the upper bounds below can be inclusive without
    // reaching the next midnight.
    const TDateTime endOfDay = 1.0 - 1.0 / 86400000;
    const TDateTime monthFirst = EncodeDate(y, m, 1);
    const TDateTime monthLast = EncodeDate(y, m, DaysInAMonth(y, m)) + endOfDay;
    TDateTime weekFirst = 0, weekLast = 0;
    TaskWeekBounds(Today, weekFirst, weekLast);
    // The periods add up rather than narrow each other: with week and month both on, a date in
    // either is enough. With none on, no dated task passes this test.
    return (DueThisMonth && d >= monthFirst && d <= monthLast) || (DueThisWeek && d >= weekFirst && d <= weekLast) ||
           (DueToday && d >= Today && d <= Today + endOfDay);
  };
  if (status() && tab() && due()) return true;
  // Overdue tasks get in past the status, tab and due tests alike, so this can list a task whose
  // status is switched off.
  return IncludeOverdue && TaskIsOverdue(Row, Today);
}

void TaskWeekBounds(TDateTime Today, TDateTime& First, TDateTime& Last) {
  // DayOfWeek counts from Sunday as 1. Monday, 2, gives (2 + 5) % 7 = 0 days back, and Sunday
  // gives 6, so weeks run from Monday to Sunday.
  const Integer fromMonday = (DayOfWeek(Today) + 5) % 7;
  First = std::floor(Today) - fromMonday;
  // The last millisecond of Sunday.
  Last = First + 7 - 1.0 / 86400000;
}

// ---- arranging ----

std::vector<TTaskListEntry> ArrangeTaskRows(const std::vector<const TTaskRowData*>& Rows, Integer GroupColumn,
                                            const std::function<WideString(const TTaskRowData&, Integer)>& Text) {
  // Entries refer to their parent by index into this list, and entries are only ever appended, so
  // an index once handed out stays valid.
  std::vector<TTaskListEntry> out;
  out.reserve(Rows.size());
  // The first entry of each id, and the group entry of each text: the same
  // answers as a walk from the first node, without the walk.
  std::unordered_map<Integer, Integer> byId;
  std::unordered_map<WideString, Integer> byGroup;
  for (std::size_t i = 0; i < Rows.size(); ++i) {
    const TTaskRowData& row = *Rows[i];
    TTaskListEntry entry;
    entry.Row = static_cast<Integer>(i);
    if (GroupColumn < 0) {
      // A parent that is filtered out or comes later in Rows is not found. The task is then listed
      // with Parent at its default instead of being dropped.
      if (row.ParentId > 0)
        if (auto it = byId.find(row.ParentId); it != byId.end()) entry.Parent = it->second;
    } else {
      // Groups are keyed by the column's text, so rows that read the same fall together even if
      // the values behind them differ.
      const WideString key = Text(row, GroupColumn);
      auto it = byGroup.find(key);
      if (it == byGroup.end()) {
        TTaskListEntry group;
        // The group entry borrows the row that opened it, from which its text can be taken. For
        // rows with texts A, B, A the list is group A, row 0, group B, row 1, row 2, and row 2
        // points back to entry 0.
        group.Row = static_cast<Integer>(i);
        group.Group = true;
        out.push_back(group);
        it = byGroup.emplace(key, static_cast<Integer>(out.size()) - 1).first;
      }
      entry.Parent = it->second;
    }
    out.push_back(entry);
    // emplace leaves an existing key alone, so with a repeated id the children attach to its first
    // entry.
    byId.emplace(row.Id, static_cast<Integer>(out.size()) - 1);
  }
  return out;
}

// ---- texts ----

WideString TaskDueText(bool Done, TDateTime DueDate, TDateTime Today) {
  if (Done || !TaskDateSet(DueDate)) return WideString();
  const Integer n = TaskDaysUntilDue(DueDate, Today);
  if (n == 0) return u"Due today.";
  if (n == 1) return u"Due tomorrow.";
  if (n >= 2) return u"Due in " + TaskNum(n) + u" days.";
  if (n == -1) return u"Due yesterday.";
  // Only counts of -2 and below get here. Widening before the sign change keeps the smallest
  // Integer from overflowing.
  return u"Overdue by " + TaskNum(-static_cast<Int64>(n)) + u" days.";
}

WideString TaskCompletionText(TDateTime StartDate, TDateTime CompletedDate) {
  const bool s = TaskDateSet(StartDate), c = TaskDateSet(CompletedDate);
  if (!s && !c) return u"Not Started";
  if (s && !c) return u"Not Completed";
  // After the two tests above, a missing start date means that only the completion date is set, so
  // there is no duration to work out.
  if (!s) return u"Need Start Date";
  return TaskWide(SignedDurationText(StartDate, CompletedDate));
}

WideString TaskGroupCountText(Cardinal Count) { return TaskNum(Count) + (Count == 1 ? u" item" : u" items"); }

WideString TaskCellText(const TTaskRowData& Row, Integer Column, const TTaskTextSource& Source) {
  WideString text;
  if (IsTaskDateColumn(Column)) {
    text = TaskDateText(TaskColumnDate(Row, Column));
  } else {
    switch (Column) {
      case 0: text = Row.Done ? u"Closed" : u"Open"; break;
      // The name look-ups are optional: an unset function gives an empty text instead of being
      // called.
      case 1: text = Source.TypeName ? Source.TypeName(Row.TypeId) : WideString(); break;
      case 2: text = Source.CategoryName ? Source.CategoryName(Row.CategoryId) : WideString(); break;
      case 3: text = Row.FlagName; break;
      case 4: text = Row.Status; break;
      case 5: text = Row.Subject; break;
      case 8: text = Row.ResourceCaption; break;
      // A progress of 0 is left blank here, unlike in the task pad.
      case 9: text = Row.PercentComplete != 0 ? TaskNum(Row.PercentComplete) + u"%" : WideString(); break;
      case 10: text = Row.Priority; break;
      case 12: text = Row.WorkTime; break;
      case 13: text = Row.TimeSpent; break;
      case 14: text = TaskDueText(Row.Done, Row.DueDate, Source.Today); break;
      case 16: text = Row.FolderName; break;
      case 20: text = TaskCompletionText(Row.StartDate, Row.CompletedDate); break;
      default: break;
    }
  }
  // Every text, even an empty one, gets a trailing space. TaskPadCellText takes it off again, so
  // the two must change together.
  return text + u" ";
}

// ---- icons ----

Integer TaskImageIndex(const TTaskRowData& Row, Integer Column, TDateTime Today, bool ShowAttachmentsMarker,
                       bool& Ghosted) {
  // Set first so that the flag is defined on every return, not just for the mode column.
  Ghosted = false;
  switch (Column) {
    case 0: {
      if (Row.Done) return 88;
      if (!TaskDateSet(Row.DueDate)) return 558;
      // Overdue tasks get the ghosted icon 92, those due today or tomorrow 559, and later ones
      // 560.
      const Integer n = TaskDaysUntilDue(Row.DueDate, Today);
      if (n < 0) {
        Ghosted = true;
        return 92;
      }
      return n <= 1 ? 559 : 560;
    }
    case 4: return TaskStatusImage(Row.Status, -1);
    case 5: return ShowAttachmentsMarker && Row.HasAttachments ? 234 : -1;
    // Differs from TaskPriorityImage in that Normal has no icon in the lists, while the editor's
    // rule gives it 104.
    case 10:
      if (Row.Priority == u"Important") return 486;
      if (Row.Priority == u"Low") return 487;
      if (Row.Priority == u"Urgent") return 488;
      return -1;
    default: return -1;
  }
}

// ---- sorting ----

Integer CompareTaskRows(const TTaskRowData& A, const TTaskRowData& B, Integer Column, const TTaskTextSource& Source) {
  auto text = [](const WideString& X, const WideString& Y) { return WideCompareText(X, Y); };
  // Dates are compared as numbers, because their short texts would not sort by time. An unset date
  // of 0 comes before the set ones.
  if (IsTaskDateColumn(Column)) return TaskOrder(TaskColumnDate(A, Column), TaskColumnDate(B, Column));
  switch (Column) {
    case 0: return text(A.Done ? u"Closed" : u"Open", B.Done ? u"Closed" : u"Open");
    case 1:
    // Type and category are ordered by the names shown, which takes the look-ups in Source, not by
    // their ids.
    case 2: return text(TaskCellText(A, Column, Source), TaskCellText(B, Column, Source));
    // The id follows the name, so tasks with the same flag keep a fixed order among themselves.
    case 3: return text(A.FlagName + TaskIdKey(A.Id), B.FlagName + TaskIdKey(B.Id));
    case 4: return text(A.Status, B.Status);
    case 5: return text(A.Subject, B.Subject);
    case 8: return text(A.ResourceCaption, B.ResourceCaption);
    case 12: return text(A.WorkTime, B.WorkTime);
    case 13: return text(A.TimeSpent, B.TimeSpent);
    case 9: return TaskOrder(A.PercentComplete, B.PercentComplete);
    // Urgent task 42 gets the key "A000000042", so priority decides first and the id settles ties.
    case 10: return text(TaskPriorityLetter(A.Priority) + TaskIdKey(A.Id), TaskPriorityLetter(B.Priority) + TaskIdKey(B.Id));
    case 14: {
      auto days = [&Source](const TTaskRowData& R) {
        // Closed and undated tasks have no days to count; the largest value puts them behind all
        // others in ascending order.
        return !R.Done && TaskDateSet(R.DueDate) ? TaskDaysUntilDue(R.DueDate, Source.Today) : INT_MAX;
      };
      return TaskOrder(days(A), days(B));
    }
    case 16: return text(A.FolderName + TaskIdKey(A.Id), B.FolderName + TaskIdKey(B.Id));
    case 20: return TaskOrder(A.CompletedDate - A.StartDate, B.CompletedDate - B.StartDate);
    default: return 0;
  }
}

// ---- colours ----

Integer TaskRowBackColor(Integer Stored) {
  // clNone stands for no colour of the task's own. The window colour is folded into it, as is 0,
  // so that such rows count as uncoloured.
  if (Stored == 0 || Stored == static_cast<Integer>(clNone) || Stored == static_cast<Integer>(clWindow))
    return static_cast<Integer>(clNone);
  return Stored;
}

Integer TaskRowFontColor(Integer Stored) {
  // White and 0 both count as no font colour of the task's own, so neither can be given to a task
  // as a real colour.
  if (Stored == 0 || Stored == 0xFFFFFF || Stored == static_cast<Integer>(clNone)) return static_cast<Integer>(clNone);
  return Stored;
}

Integer TaskProgressBand(Integer Percent) {
  // Gives ten bands, 0 to 9: 37 falls in band 3, and 100 shares band 9 with 90 to 99, since plain
  // division would give 10. Anything outside 0 to 100 gives -1.
  if (Percent < 0 || Percent > 100) return -1;
  return Percent == 100 ? 9 : Percent / 10;
}

// ---- counters ----

void TTaskCounters::Count(const TTaskRowData& Row, TDateTime Today) {
  // Adds one row to the running totals and never resets them. An overdue task is counted under its
  // status as well, and a row with an unknown status shows in Items but under no status, so the
  // figures need not add up.
  ++Items;
  if (TaskIsOverdue(Row, Today)) ++Overdue;
  // Must follow the order of TaskStatusTexts, since both are walked with one index.
  Integer* byStatus[] = {&Completed, &NotStarted, &InProgress, &WaitingSomeone, &WaitingSomething, &Deferred};
  const std::vector<WideString>& texts = TaskStatusTexts();
  for (std::size_t i = 0; i < texts.size(); ++i)
    if (Row.Status == texts[i]) ++*byStatus[i];
}
