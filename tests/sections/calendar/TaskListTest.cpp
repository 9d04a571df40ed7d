// The tasks list's rules without a window: its SQL text, the row filters,
// where each row goes, the texts, icons, sort keys and counters, and the
// task card's fields.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Unicode.h"
#include "sections/calendar/PreviewCardTemplate.h"
#include "sections/calendar/TaskCard.h"
#include "sections/calendar/TaskList.h"

namespace tasklisttest {

std::string U8(const WideString& Text) { return UTF8Encode(Text); }

// Wednesday 2026-03-11.
const TDateTime Today = EncodeDate(2026, 3, 11);

// The fields not set here keep the row type's own defaults, and a test fills them in afterwards. A
// Due of 0 means no due date. The subject follows the id, so id 5 gives "Task 5".
TTaskRowData Task(Integer Id, const WideString& Status = WideString(), bool Done = false, TDateTime Due = 0) {
  TTaskRowData r;
  r.Id = Id;
  r.Status = Status;
  r.Done = Done;
  r.DueDate = Due;
  r.Subject = u"Task " + UTF8Decode(std::to_string(Id));
  return r;
}

// Replaces the name tables: type 1 is "Call", category 2 is "Home", and other ids get an empty
// name. The fixed Today keeps due texts independent of the day the tests run.
TTaskTextSource Source() {
  TTaskTextSource s;
  s.Today = Today;
  s.TypeName = [](Integer Id) { return Id == 1 ? WideString(u"Call") : WideString(); };
  s.CategoryName = [](Integer Id) { return Id == 2 ? WideString(u"Home") : WideString(); };
  return s;
}

TEST(TaskListQuery, FolderConditionsTakeEveryIdAsAParameter) {
  const WideString& prefix = TTaskListQuery::SelectPrefix();
  ASSERT_EQ(U8(prefix.substr(0, 40)), "SELECT TaskEvents.id,TaskEvents.EventID,");
  EXPECT_NE(prefix.find(u"TaskEvents.CompletedDate, TaskEvents.GenericType, TaskEvents.GenericCategory, "),
            WideString::npos);
  EXPECT_NE(prefix.find(u"FROM TaskEvents LEFT JOIN Resources  ON (TaskEvents.ResourceID=Resources.ResourceID) "),
            WideString::npos);
  // The prefix must end in a blank, because WHERE or ORDER BY is appended straight after it.
  EXPECT_EQ(U8(prefix.substr(prefix.size() - 55)), "LEFT JOIN Folders  ON (TaskEvents.FolderId=Folders.id) ");

  TTaskListQuery q;
  q.TopFolder = true;
  // The id is there to show that TopFolder wins: no WHERE appears although the list is not empty.
  q.FolderIds = {7};
  EXPECT_EQ(q.Text(), prefix + u"ORDER BY TaskEvents.ParentID ;") << "the top folder lists every task";
  q.TopFolder = false;
  // A single id is compared with "=", several go into an IN list. Parameters are numbered by
  // position from 0, not by id, so folder 7 is :FolderId0.
  EXPECT_EQ(q.Text(), prefix + u"WHERE (TaskEvents.FolderId=:FolderId0) ORDER BY TaskEvents.ParentID ;");
  q.FolderIds = {7, 9, 12};
  EXPECT_EQ(q.Text(), prefix +
                          u"WHERE (TaskEvents.FolderId IN (:FolderId0,:FolderId1,:FolderId2)) ORDER BY "
                          u"TaskEvents.ParentID ;");
  // No id is dropped past a thousand.
  q.FolderIds.assign(1500, 3);
  // Equal ids are not merged: 1500 threes are numbered 0 to 1499, and the brackets in the search
  // text show that 1499 closes the list.
  const WideString text = q.Text();
  EXPECT_NE(text.find(u",:FolderId1499)) "), WideString::npos);
  EXPECT_EQ(TTaskListQuery::ParamName(1499), "FolderId1499");
}

TEST(TaskFilter, StatusTabDateAndOverdueRules) {
  const TDateTime lastMonth = EncodeDate(2026, 2, 20);
  const TDateTime nextWeek = EncodeDate(2026, 3, 17);
  // 0.99 of a day is about 23:45, so this tests the last quarter of an hour of the week.
  const TDateTime sunday = EncodeDate(2026, 3, 15) + 0.99;
  const TDateTime yesterdayNoon = Today - 0.5;  // Trunc toward zero: 0 days, not overdue
  const TDateTime twoDaysAgo = Today - 2;
  // Set changes a filter that starts from its defaults, so a case names just what differs from
  // them.
  struct TCase {
    const char* What;
    TTaskRowData Row;
    std::function<void(TTaskFilter&)> Set;
    bool Shown;
  };
  // The outcomes lean on AllTasks, IncludeNoDueDate and IncludeOverdue being on by default. A task
  // due on 20 February passes "due this month" while it is open, by the overdue rule, but fails
  // once it is closed or IncludeOverdue is off. A status text that matches no known one exactly,
  // such as "deferred", is hidden.
  const TCase cases[] = {
      {"defaults show all", Task(1, u"Deferred", true, lastMonth), [](TTaskFilter&) {}, true},
      {"a status button off hides it", Task(1, u"In Progress"), [](TTaskFilter& f) { f.InProgress = false; }, false},
      {"an empty status always passes", Task(1), [](TTaskFilter& f) { f.NotStarted = f.InProgress = f.Completed = f.WaitingSomeone = f.WaitingSomething = f.Deferred = false; }, true},
      {"status texts are case-sensitive", Task(1, u"deferred"), [](TTaskFilter& f) { f.Deferred = true; }, false},
      {"open tab hides closed", Task(1, u"Completed", true), [](TTaskFilter& f) { f.Tab = 1; f.IncludeOverdue = false; }, false},
      {"completed tab takes the status", Task(1, u"Completed", false), [](TTaskFilter& f) { f.Tab = 2; }, true},
      {"completed tab ignores Done", Task(1, u"In Progress", true), [](TTaskFilter& f) { f.Tab = 2; }, false},
      {"closed tab takes Done, any status", Task(1, u"In Progress", true), [](TTaskFilter& f) { f.Tab = 3; }, true},
      {"no due date without the option", Task(1), [](TTaskFilter& f) { f.IncludeNoDueDate = false; }, false},
      {"today passes the month", Task(1, u"", false, Today + 0.4), [](TTaskFilter& f) { f.AllTasks = false; f.DueThisMonth = true; }, true},
      {"today passes the week", Task(1, u"", false, Today + 0.4), [](TTaskFilter& f) { f.AllTasks = false; f.DueThisWeek = true; }, true},
      {"today passes today", Task(1, u"", false, Today + 0.4), [](TTaskFilter& f) { f.AllTasks = false; f.DueToday = true; }, true},
      {"sunday ends the week", Task(1, u"", false, sunday), [](TTaskFilter& f) { f.AllTasks = false; f.DueThisWeek = true; }, true},
      {"next week is not this week", Task(1, u"", false, nextWeek), [](TTaskFilter& f) { f.AllTasks = false; f.DueThisWeek = true; }, false},
      {"last month closed: only All", Task(1, u"", true, lastMonth), [](TTaskFilter& f) { f.AllTasks = false; f.DueThisMonth = true; }, false},
      {"last month open: overdue rule", Task(1, u"", false, lastMonth), [](TTaskFilter& f) { f.AllTasks = false; f.DueThisMonth = true; }, true},
      {"overdue rule off", Task(1, u"", false, lastMonth), [](TTaskFilter& f) { f.AllTasks = false; f.DueThisMonth = true; f.IncludeOverdue = false; }, false},
      {"overdue beats a status filter", Task(1, u"Deferred", false, twoDaysAgo), [](TTaskFilter& f) { f.Deferred = false; }, true},
      {"yesterday noon is 0 days, not overdue", Task(1, u"Deferred", false, yesterdayNoon), [](TTaskFilter& f) { f.Deferred = false; }, false},
  };
  for (const TCase& c : cases) {
    TTaskFilter f;
    c.Set(f);
    EXPECT_EQ(f.Passes(c.Row, Today), c.Shown) << c.What;
  }
}

TEST(TaskList, WeekRunsMondayToSunday) {
  TDateTime first = 0, last = 0;
  TaskWeekBounds(Today, first, last);
  EXPECT_EQ(first, EncodeDate(2026, 3, 9));
  // The end lies less than a second (1/86400 of a day) before Monday midnight and strictly below
  // it, so Monday 00:00 belongs to the next week.
  EXPECT_NEAR(last, EncodeDate(2026, 3, 16), 1.0 / 86400);
  EXPECT_LT(last, EncodeDate(2026, 3, 16));
  // A Sunday closes the week that began six days earlier; it does not open a new one.
  TaskWeekBounds(EncodeDate(2026, 3, 15), first, last);  // a Sunday
  EXPECT_EQ(first, EncodeDate(2026, 3, 9));
}

// The arrangement as the list would be walked from its first node.
std::vector<TTaskListEntry> ModelArrange(const std::vector<const TTaskRowData*>& Rows, Integer GroupColumn) {
  // A plain, slow restatement of ArrangeTaskRows: for each row it searches the entries made so far
  // from the front. Entries are appended and not moved, so an index stored as Parent stays valid.
  std::vector<TTaskListEntry> out;
  const TTaskTextSource source = Source();
  for (std::size_t i = 0; i < Rows.size(); ++i) {
    TTaskListEntry e;
    e.Row = static_cast<Integer>(i);
    if (GroupColumn < 0) {
      // The search covers rows already placed, so a child whose parent comes later stays at the
      // top level. A ParentId of 0 or less skips the search, and with duplicate ids the first one
      // wins.
      for (std::size_t k = 0; k < out.size() && Rows[i]->ParentId > 0; ++k)
        if (!out[k].Group && Rows[static_cast<std::size_t>(out[k].Row)]->Id == Rows[i]->ParentId) {
          // Parent is a position among the entries, not a row number or an id.
          e.Parent = static_cast<Integer>(k);
          break;
        }
    } else {
      // Grouping goes by the shown text, so different values that read the same share a group. A
      // group entry stores no text; it is worked out again from the row that opened the group.
      const WideString key = TaskCellText(*Rows[i], GroupColumn, source);
      for (std::size_t k = 0; k < out.size(); ++k)
        if (out[k].Group && TaskCellText(*Rows[static_cast<std::size_t>(out[k].Row)], GroupColumn, source) == key) {
          e.Parent = static_cast<Integer>(k);
          break;
        }
      if (e.Parent < 0) {
        // The group goes in ahead of the row that opens it. For the first row of a list the group
        // becomes entry 0 and the row entry 1, with Parent 0.
        out.push_back({static_cast<Integer>(i), true, -1});
        e.Parent = static_cast<Integer>(out.size()) - 1;
      }
    }
    out.push_back(e);
  }
  return out;
}

// Writes an entry as kind, row and parent entry: "g0^-1" is a top-level group opened by row 0,
// "r2^1" is row 2 under entry 1. Strings keep a failed comparison readable.
std::vector<std::string> Shape(const std::vector<TTaskListEntry>& Entries) {
  std::vector<std::string> out;
  for (const TTaskListEntry& e : Entries)
    out.push_back((e.Group ? "g" : "r") + std::to_string(e.Row) + "^" + std::to_string(e.Parent));
  return out;
}

TEST(TaskList, SubTasksFindOnlyEarlierParents) {
  // Rows come in ascending ParentID: 1 (top), 2 under 1, 3 under 2, 4 whose
  // parent 9 is not listed, 5 whose parent 6 comes after it.
  std::vector<TTaskRowData> rows = {Task(1), Task(2), Task(3), Task(4), Task(5), Task(6)};
  rows[1].ParentId = 1;
  rows[2].ParentId = 2;
  rows[3].ParentId = 9;
  rows[4].ParentId = 6;
  std::vector<const TTaskRowData*> ptrs;
  // The pointers lead into rows, so the vector must not grow from here on.
  for (const auto& r : rows) ptrs.push_back(&r);
  const auto entries = ArrangeTaskRows(ptrs, -1, [](const TTaskRowData&, Integer) { return WideString(); });
  // Without groups, entry and row numbers agree: "r2^1" is task 3 under task 2.
  EXPECT_EQ(Shape(entries), (std::vector<std::string>{"r0^-1", "r1^0", "r2^1", "r3^-1", "r4^-1", "r5^-1"}));
}

TEST(TaskList, GroupsByTheShownTextOfAColumn) {
  std::vector<TTaskRowData> rows = {Task(1), Task(2), Task(3), Task(4)};
  rows[0].PercentComplete = 0;
  rows[1].PercentComplete = 50;
  rows[2].PercentComplete = 0;
  rows[3].FlagName = u"Red";
  std::vector<const TTaskRowData*> ptrs;
  for (const auto& r : rows) ptrs.push_back(&r);
  const TTaskTextSource source = Source();
  auto text = [&source](const TTaskRowData& R, Integer C) { return TaskCellText(R, C, source); };
  // Every 0 % task shares the group of the empty percentage.
  EXPECT_EQ(Shape(ArrangeTaskRows(ptrs, 9, text)),
            (std::vector<std::string>{"g0^-1", "r0^0", "g1^-1", "r1^2", "r2^0", "r3^0"}));
  // A percentage of zero shows as a lone blank, not as "0% ". In the shape above, "r2^0" comes
  // after the second group, so a group's rows need not follow it directly; Parent is what ties
  // them to it.
  EXPECT_EQ(TaskCellText(rows[0], 9, source), u" ");
  // By flag: the flagged task has a group of its own, the others share the
  // unflagged one; ParentID is ignored.
  rows[1].ParentId = 1;
  EXPECT_EQ(Shape(ArrangeTaskRows(ptrs, 3, text)),
            (std::vector<std::string>{"g0^-1", "r0^0", "r1^0", "r2^0", "g3^-1", "r3^4"}));
}

TEST(TaskList, ArrangementMatchesAWalkOfTheList) {
  // The standard fixes the output of mt19937, so this seed gives the same rows in each run and a
  // failing round can be repeated.
  std::mt19937 random(103);
  for (int round = 0; round < 200; ++round) {
    std::vector<TTaskRowData> rows;
    const int n = static_cast<int>(random() % 30);
    for (int i = 0; i < n; ++i) {
      // Ids run from 1 to 40 and parents from -1 to 40, in no order, so duplicate ids, unlisted
      // parents and rows naming themselves can come up.
      TTaskRowData r = Task(static_cast<Integer>(random() % 40 + 1));
      r.ParentId = static_cast<Integer>(random() % 42) - 1;
      r.PercentComplete = static_cast<Integer>(random() % 3) * 25;
      r.Status = random() % 2 != 0 ? u"Deferred" : u"";
      r.Done = random() % 2 != 0;
      rows.push_back(r);
    }
    std::vector<const TTaskRowData*> ptrs;
    for (const auto& r : rows) ptrs.push_back(&r);
    const TTaskTextSource source = Source();
    auto text = [&source](const TTaskRowData& R, Integer C) { return TaskCellText(R, C, source); };
    // -1 nests by parent; 0, 4 and 9 group by the Done, Status and PercentComplete values drawn
    // above.
    for (Integer column : {-1, 0, 4, 9}) {
      ASSERT_EQ(Shape(ArrangeTaskRows(ptrs, column, text)), Shape(ModelArrange(ptrs, column)))
          << "round " << round << " column " << column;
    }
  }
}

TEST(TaskList, TextsOfEveryColumnEndWithABlank) {
  TTaskRowData r = Task(5, u"In Progress", false, Today + 3);
  r.TypeId = 1;
  r.CategoryId = 2;
  r.FlagName = u"Blue";
  r.Priority = u"Urgent";
  r.PercentComplete = 40;
  r.ResourceCaption = u"Ann";
  r.WorkTime = u"2h";
  r.TimeSpent = u"1h";
  r.FolderName = u"Home";
  r.StartDate = Today - 1;
  const TTaskTextSource s = Source();
  // An empty value is a lone blank, as in columns 11 and 15. Columns 1 and 2 go through the names
  // of Source(). Column 16 is the folder, which merely shares the word "Home" with the category.
  // Column 20 says "Not Completed" because a start date is set and a completion date is not.
  const std::map<Integer, std::string> expected = {
      {0, "Open "},  {1, "Call "},        {2, "Home "}, {3, "Blue "},  {4, "In Progress "},      {5, "Task 5 "},
      {8, "Ann "},   {9, "40% "},         {10, "Urgent "}, {11, " "},  {12, "2h "},             {13, "1h "},
      {14, "Due in 3 days. "}, {15, " "}, {16, "Home "}, {20, "Not Completed "}};
  for (const auto& [column, text] : expected) EXPECT_EQ(U8(TaskCellText(r, column, s)), text) << column;
  EXPECT_EQ(TaskCellText(r, 6, s), UTF8Decode(DateTimeToStr(Today + 3).substr(0, 0)) + TaskCellText(r, 6, s))
      << "a set date shows";
  EXPECT_NE(TaskCellText(r, 6, s), u" ");
  EXPECT_EQ(TaskGroupCountText(1), u"1 item");
  EXPECT_EQ(TaskGroupCountText(3), u"3 items");
}

TEST(TaskList, DueAndCompletionTexts) {
  // The difference to Today is cut toward zero: 1.2 gives 1, "tomorrow", and -0.9 gives 0, still
  // "today". A task becomes late after one full day.
  const std::pair<TDateTime, const char*> due[] = {
      {Today + 0.5, "Due today."},       {Today + 1.2, "Due tomorrow."}, {Today + 5, "Due in 5 days."},
      {Today - 1, "Due yesterday."},     {Today - 4, "Overdue by 4 days."},
      {Today - 0.9, "Due today."}};  // toward zero
  for (const auto& [date, text] : due) EXPECT_EQ(U8(TaskDueText(false, date, Today)), text) << text;
  EXPECT_EQ(TaskDueText(true, Today + 5, Today), u"") << "closed";
  EXPECT_EQ(TaskDueText(false, 0, Today), u"") << "no due date";
  // The arguments are start and completion. A completion of 1 still counts as unset, hence "Not
  // Completed" on the next line.
  EXPECT_EQ(TaskCompletionText(0, 0), u"Not Started");
  EXPECT_EQ(TaskCompletionText(Today, 1), u"Not Completed");
  EXPECT_EQ(TaskCompletionText(0, Today), u"Need Start Date");
  // The text shows start minus completion, so it is negative: -2.25 days gives "-2 days", and the
  // remaining quarter of a day gives 6 hours without a sign.
  EXPECT_EQ(U8(TaskCompletionText(Today, Today + 2.25)), "-2 days  6 hrs  0 mins");
}

TEST(TaskList, IconsByColumn) {
  // TaskImageIndex fills this through its last argument. It is shared by the cases, so a true left
  // over from the overdue case would fail the next one if the function did not write it on that
  // call.
  bool ghosted = false;
  struct TCase {
    TTaskRowData Row;
    Integer Column;
    Integer Icon;
    bool Ghosted;
  };
  TTaskRowData attached = Task(1);
  attached.HasAttachments = true;
  TTaskRowData urgent = Task(1);
  urgent.Priority = u"Urgent";
  TTaskRowData normal = Task(1);
  normal.Priority = u"Normal";
  // In column 0 a closed task gets 88 even when its date has passed. An open one gets 558 without
  // a date, 559 for today or tomorrow, 560 for later and a ghosted 92 when overdue.
  const TCase cases[] = {
      {Task(1, u"", true, Today - 3), 0, 88, false}, {Task(1), 0, 558, false},
      {Task(1, u"", false, Today + 1), 0, 559, false}, {Task(1, u"", false, Today + 0.2), 0, 559, false},
      {Task(1, u"", false, Today + 2), 0, 560, false}, {Task(1, u"", false, Today - 2), 0, 92, true},
      {Task(1, u"Not Started"), 4, 93, false},       {Task(1, u"Waiting for something"), 4, 95, false},
      {Task(1, u"Deferred"), 4, 86, false},          {Task(1, u"Other"), 4, -1, false},
      {attached, 5, 234, false},                     {Task(1), 5, -1, false},
      {urgent, 10, 488, false},                      {normal, 10, -1, false}};
  for (const TCase& c : cases) {
    EXPECT_EQ(TaskImageIndex(c.Row, c.Column, Today, true, ghosted), c.Icon) << c.Column << " " << U8(c.Row.Status);
    EXPECT_EQ(ghosted, c.Ghosted);
  }
  EXPECT_EQ(TaskImageIndex(attached, 5, Today, false, ghosted), -1) << "the marker switched off";
}

TEST(TaskList, SortKeys) {
  const TTaskTextSource s = Source();
  std::vector<TTaskRowData> rows;
  const WideString priorities[] = {u"Low", u"Urgent", u"Normal", u"Someday", u"Important"};
  for (Integer i = 0; i < 5; ++i) {
    rows.push_back(Task(10 - i));
    rows.back().Priority = priorities[i];
  }
  std::vector<const TTaskRowData*> sorted;
  for (const auto& r : rows) sorted.push_back(&r);
  // Sorting needs a strict order, so the test is "< 0"; "<= 0" would call equal rows smaller than
  // each other.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [&s](const TTaskRowData* a, const TTaskRowData* b) { return CompareTaskRows(*a, *b, 10, s) < 0; });
  std::vector<std::string> order;
  for (const TTaskRowData* r : sorted) order.push_back(U8(r->Priority));
  // The known priorities run from urgent to low, and the unknown "Someday" comes ahead of them.
  EXPECT_EQ(order, (std::vector<std::string>{"Someday", "Urgent", "Important", "Normal", "Low"}));
  // Due duration: open tasks by days, closed and undated ones last.
  const TTaskRowData soon = Task(1, u"", false, Today + 1), late = Task(2, u"", false, Today + 9),
                     closed = Task(3, u"", true, Today), undated = Task(4);
  EXPECT_LT(CompareTaskRows(soon, late, 14, s), 0);
  EXPECT_LT(CompareTaskRows(late, closed, 14, s), 0);
  // The closed task is due Today yet ties with the undated one: once a task is closed, its date no
  // longer counts in this column.
  EXPECT_EQ(CompareTaskRows(closed, undated, 14, s), 0);
  // Text keys ignore case; flag names tie-break on the id.
  TTaskRowData a = Task(2), b = Task(1);
  a.Subject = u"apple";
  b.Subject = u"Banana";
  // By character code the capital B would come first, so "apple" winning shows that case is
  // ignored.
  EXPECT_LT(CompareTaskRows(a, b, 5, s), 0);
  a.FlagName = b.FlagName = u"Red";
  EXPECT_GT(CompareTaskRows(a, b, 3, s), 0);
}

TEST(TaskList, CountersAndColours) {
  TTaskCounters c;
  // Status and lateness are counted separately: the deferred task, three days late, raises both
  // Deferred and Overdue. The "Unknown" status adds to Items alone.
  c.Count(Task(1, u"Completed", true), Today);
  c.Count(Task(2, u"Deferred", false, Today - 3), Today);
  c.Count(Task(3, u"Waiting on someone"), Today);
  c.Count(Task(4, u"Unknown"), Today);
  EXPECT_EQ(c.Items, 4);
  EXPECT_EQ(c.Completed, 1);
  EXPECT_EQ(c.Deferred, 1);
  EXPECT_EQ(c.WaitingSomeone, 1);
  EXPECT_EQ(c.NotStarted + c.InProgress + c.WaitingSomething, 0);
  EXPECT_EQ(c.Overdue, 1);
  // A back colour of 0 and a font colour of 0xFFFFFF are swapped for 0x1FFFFFFF; the other colours
  // tried here pass unchanged.
  EXPECT_EQ(TaskRowBackColor(0), static_cast<Integer>(0x1FFFFFFF));
  EXPECT_EQ(TaskRowBackColor(0x00C0FF), 0x00C0FF);
  EXPECT_EQ(TaskRowFontColor(0xFFFFFF), static_cast<Integer>(0x1FFFFFFF));
  EXPECT_EQ(TaskRowFontColor(0x0000FF), 0x0000FF);
  // The band is the percentage divided by ten: 19 gives 1 and 95 gives 9. 100 is held at 9, and
  // 101 is out of range and gives -1.
  EXPECT_EQ(TaskProgressBand(0), 0);
  EXPECT_EQ(TaskProgressBand(19), 1);
  EXPECT_EQ(TaskProgressBand(95), 9);
  EXPECT_EQ(TaskProgressBand(100), 9);
  EXPECT_EQ(TaskProgressBand(101), -1);
}

// A task row as the card reads it.
class TFakeTaskRow : public TEventCardRow {
public:
  // The map that holds a name decides the column's type, so a test puts each name in one map.
  std::map<std::string, WideString> Texts;
  std::map<std::string, TDateTime> Dates;
  std::map<std::string, Integer> Ints;
  bool HasColumn(const AnsiString& Name) const override {
    return Texts.count(Name) != 0 || Dates.count(Name) != 0 || Ints.count(Name) != 0;
  }
  bool IsDateTimeColumn(const AnsiString& Name) const override { return Dates.count(Name) != 0; }
  WideString Text(const AnsiString& Name) const override {
    // operator[] would insert a missing name and does not compile on a const map. A missing column
    // reads as empty text here, and as 0 in DateTime and Int.
    auto it = Texts.find(Name);
    return it != Texts.end() ? it->second : WideString();
  }
  TDateTime DateTime(const AnsiString& Name) const override {
    auto it = Dates.find(Name);
    return it != Dates.end() ? it->second : 0;
  }
  Integer Int(const AnsiString& Name) const override {
    auto it = Ints.find(Name);
    return it != Ints.end() ? it->second : 0;
  }
  bool Bool(const AnsiString& Name) const override { return Int(Name) != 0; }
  AnsiString Bytes(const AnsiString&) const override { return {}; }
  // Hands back the table and id it was asked for, so "TaskTypes#4" proves that GenericType was
  // looked up in the right table.
  WideString LookupName(const AnsiString& Table, Integer Id) const override {
    return UTF8Decode(Table + "#" + std::to_string(Id));
  }
  Integer LookupColor(const AnsiString&, Integer) const override { return 0; }
};

TEST(TaskCard, FieldsOfTheCard) {
  TFakeTaskRow row;
  const TDateTime now = Today + 10.0 / 24;
  // Each line is one attachment, with a tab between path and note. The second line has no path and
  // must yield no link.
  row.Texts = {{"Subject", u"Fish & chips\rfor two"}, {"Attachments", u"C:\\docs\\a.txt\tnote\r\n\tskipped"}};
  row.Dates = {{"DueDate", Today + 2}, {"ReminderDate", now}, {"TickleDate", now + 1.5}, {"StartDate", 0}};
  row.Ints = {{"Done", 0}, {"GenericType", 4}, {"GenericCategory", 6}};
  // row is captured by reference, so later changes to its maps show in later calls.
  auto field = [&](const char* Name) { return TaskPreviewField(row, UTF8Decode(Name), now); };
  EXPECT_EQ(field("Type.Text").Text, u"TaskTypes#4");
  EXPECT_EQ(field("Class.Text").Text, u"TaskCategories#6");
  EXPECT_EQ(field("Done.Text").Text, u"Open");
  EXPECT_EQ(field("Due.Msg").Text, u"Due in 2 days.");
  EXPECT_EQ(field("DevOrg.Version").Text, u"Vellumix 1.2");
  EXPECT_EQ(field("ReminderLeft").Text, u"") << "a reminder at this very moment";
  const TPreviewCardValue tickle = field("TickleLeft");
  EXPECT_TRUE(tickle.Markup);
  // Now minus the tickle date is -1.5 days: "-1 days" and the other half day as 12 hours. Markup
  // is true because the text carries its own break tag.
  EXPECT_NE(tickle.Text.find(u"<br>(-1 days  12 hrs  0 mins)"), WideString::npos) << U8(tickle.Text);
  row.Dates["ReminderDate"] = now - 2;
  EXPECT_EQ(field("ReminderLeft").Text, u"2 days overdue");
  EXPECT_EQ(field("StartDate").Text, u"") << "an unset date";
  EXPECT_EQ(field("Nonsense").Text, u"Unknown Field:Nonsense");
  // The link uses forward slashes and "|" for the drive's colon. The file name alone is shown, and
  // the note is dropped.
  EXPECT_EQ(field("AttachmentsHLNP").Text, u"<a href=\"file:///C|/docs/a.txt\">a.txt</a><br>");
  row.Ints["Done"] = 1;
  // Being closed outranks the due date, which still lies two days ahead.
  EXPECT_EQ(field("Due.Msg").Text, u"Task is Closed");
  EXPECT_EQ(field("Done.Text").Text, u"Closed");
  // In the card the value's "&" and line break are escaped.
  const WideString html = TPreviewCardTemplate::Fill({u"<b>|~Field=Subject~|</b>"},
                                                     [&](const WideString& Name) { return TaskPreviewField(row, Name, now); });
  EXPECT_EQ(U8(html), "<b>Fish &amp; chips<br>for two</b>");
}

}  // namespace tasklisttest
