// The changes the tasks list makes to its selected rows, on a real database:
// every code of "Set Selected Tasks..." over three different tasks (the
// stored columns and the rows' list data), the flag of each row in its own
// transaction with one row failing, the delete with its clean-up, and the
// rows of a quick to-do and of an edited subject.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "CalendarSuiteDatabase.h"
#include "datamodule/PlixDBInterface.h"
#include "platform/db/DatabaseError.h"
#include "datamodule/uDM.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Variant.h"
#include "datamodule/NavigationTree.h"
#include "sections/calendar/TaskBulkChange.h"
#include "sections/calendar/TaskReparenting.h"
#include "sections/calendar/TasksNavigatorCommands.h"

namespace taskbulkchangetest {

// Passed to the bulk change as its Today, so the expected dates do not depend on the clock. It
// falls on midnight, which makes Day + 3 a whole date and Day + 0.5 noon of the same day.
const TDateTime Day = EncodeDate(2026, 3, 11);

// The columns a bulk change may touch.
struct TStored {
  // The order of the fields matters: the three sample tasks, Read and FromRow fill them by
  // position. Back and Font, or Type and Category, have the same type, so swapping two of them
  // would still compile and mix up the values.
  bool Done = false;
  std::string Status;
  Integer Percent = 0;
  TDateTime Completed = 0, Start = 0, Due = 0;
  std::string Style;
  Integer Back = 0, Font = 0;
  std::string Resource;
  Integer Type = 0, Category = 0;
  // Dates are compared exactly, without a tolerance. That works because the tests store whole
  // days, which a floating-point date holds without rounding.
  bool operator==(const TStored&) const = default;
};

// GoogleTest finds this operator through the namespace of TStored, so it has to stay in the same
// one. Without it a failed comparison would print raw bytes instead of the columns.
std::ostream& operator<<(std::ostream& Out, const TStored& S) {
  return Out << "{done " << S.Done << ", '" << S.Status << "', " << S.Percent << "%, completed " << S.Completed
             << ", start " << S.Start << ", due " << S.Due << ", style '" << S.Style << "', back " << S.Back
             << ", font " << S.Font << ", res '" << S.Resource << "', type " << S.Type << ", cat " << S.Category
             << "}";
}

// Not started without dates; in progress at 40 % with both dates and bold;
// closed and completed, italic, with a completed date.
const TStored Fresh{false, "Not Started", 0, 0, 0, 0, "", 0, 0, "ada", 0, 0};
// Type and category are non-zero here so that a code which wrongly cleared them would show up in
// the comparison.
const TStored Going{false, "In Progress", 40, 0, Day - 2, Day + 5, "B", 255, 0, "ada", 3, 4};
// The completed date is Day - 1, not Day. Completing an already completed task must keep it, and a
// date overwritten with today would differ.
const TStored Closed{true, "Completed", 100, Day - 1, Day - 10, Day - 3, "I", 0, 65280, "ada", 0, 0};

class TaskBulkChangeTest : public ::testing::Test {
protected:
  // The database is opened once for the whole suite. When Begin fails, End runs at once and the
  // tests go on to SetUp, which looks at dm and not at this result. TearDownTestSuite then calls
  // End a second time, so End has to cope with that.
  static void SetUpTestSuite() {
    if (!Db.Begin("taskbulk", "tasks.vxm")) Db.End();
  }
  static void TearDownTestSuite() { Db.End(); }
  // Each test starts with no tasks and no links, which the absolute row counts further down depend
  // on. Folders are not emptied here, so the tests that add task folders delete them on their own.
  // GTEST_SKIP returns from this method, so nothing is executed without a database.
  void SetUp() override {
    if (dm == nullptr) GTEST_SKIP() << "no database template";
    TCalendarSuiteDatabase::Exec(u"DELETE FROM TaskEvents;");
    TCalendarSuiteDatabase::Exec(u"DELETE FROM Links;");
  }
  // The helpers count on each call reaching the same cursor: they locate a row through one call
  // and read its columns through the next. Any Locate or Append therefore moves the row that other
  // code sees.
  static TPlixDBTable& Tasks() { return dm->Table("TaskEvents"); }
  // Stores one task in folder 1 and returns its new id. The flag column is not set, and the flag
  // tests expect to read 0 from such a row. Parent 0 puts the task at the top level.
  static Integer Add(const TStored& S, Integer Parent = 0) {
    TPlixDBTable& t = Tasks();
    t.Append();
    t.SetInteger("FolderId", 1);
    t.SetInteger("ParentID", Parent);
    t.SetWideString("Subject", u"task");
    t.SetBoolean("Done", S.Done);
    t.SetWideString("Status", UTF8Decode(S.Status));
    t.SetInteger("PercentComplete", S.Percent);
    t.SetDateTime("CompletedDate", S.Completed);
    t.SetDateTime("StartDate", S.Start);
    t.SetDateTime("DueDate", S.Due);
    t.SetWideString("FontStyle", UTF8Decode(S.Style));
    t.SetInteger("BackColor", S.Back);
    t.SetInteger("FontColor", S.Font);
    t.SetWideString("ResourceID", UTF8Decode(S.Resource));
    t.SetInteger("GenericType", S.Type);
    t.SetInteger("GenericCategory", S.Category);
    t.Post();
    // The id exists only once the row is posted, and it has to be fetched before another insert
    // replaces it.
    return static_cast<Integer>(t.GetLastAutoInc("id"));
  }
  // Leaves the table's cursor on the row it read. The missing row is reported with EXPECT_TRUE
  // because the ASSERT macros cannot be used in a function that returns a value.
  static TStored Read(Integer Id) {
    TPlixDBTable& t = Tasks();
    EXPECT_TRUE(t.Locate("id", Variant(Id), {}));
    return {t.GetBoolean("Done"),
            UTF8Encode(t.GetWideString("Status")),
            t.GetInteger("PercentComplete"),
            t.GetDateTime("CompletedDate"),
            t.GetDateTime("StartDate"),
            t.GetDateTime("DueDate"),
            UTF8Encode(t.GetWideString("FontStyle")),
            t.GetInteger("BackColor"),
            t.GetInteger("FontColor"),
            UTF8Encode(t.GetWideString("ResourceID")),
            t.GetInteger("GenericType"),
            t.GetInteger("GenericCategory")};
  }
  // Brings a list row into the same shape as a stored row, so both can be compared with one
  // operator. FontStyle needs no conversion because the row already holds it as a narrow string.
  static TStored FromRow(const TTaskRowData& R) {
    return {R.Done,      UTF8Encode(R.Status), R.PercentComplete, R.CompletedDate,
            R.StartDate, R.DueDate,            R.FontStyle,       R.BackColor,
            R.FontColor, UTF8Encode(R.ResourceId), R.TypeId,      R.CategoryId};
  }
  // The statement must name its result column n, as in SELECT COUNT(*) AS n, because the value is
  // fetched by that name.
  static Integer Count(const WideString& Sql) {
    TPlixDBQuery q(&dm->VxOrg());
    q.SetDatabaseName(dm->VxOrg().DatabaseName());
    q.GetSQL().SetText(Sql);
    q.Open();
    return q.GetInteger("n");
  }
  static TCalendarSuiteDatabase Db;
};
TCalendarSuiteDatabase TaskBulkChangeTest::Db;

// One call of the bulk change with its expected outcome. What Value means depends on the code: a
// colour for 10, days for 200, a percentage for 400, an id for 500. Text carries the resource id
// of code 300 and is empty otherwise. A, B and C belong to Fresh, Going and Closed in that order.
struct TCodeCase {
  const char* Name;
  Integer Code, Value;
  const char16_t* Text;
  bool AutoClose;
  // The three tasks as stored after the change.
  TStored A, B, C;
};

// Takes the task by value, so the shared samples stay unchanged. With(Going, ...) that sets
// Percent to 30 gives a copy at 30 % which keeps Going's dates, style and colours.
TStored With(TStored S, const std::function<void(TStored&)>& Change) {
  Change(S);
  return S;
}

// Codes 1 to 5 reopen the closed task: Done and the completed date are cleared, while the
// percentage stays at 100 unless the code is 1, which sets 0. Code 101 clears Done alone and
// leaves the status at Completed. AutoClose links the two sides of completion: without it, code 0
// leaves Done as it was and code 100 sets nothing but Done.
std::vector<TCodeCase> CodeCases() {
  // Zero means no date. Codes 200 and 201 shift each task's own date and start from today when
  // there is none: +3 gives Day + 3 for Fresh, Day - 2 + 3 = Day + 1 for Going and Day - 10 + 3 =
  // Day - 7 for Closed. Codes 202 and 203 count from today for all three tasks. Code 400 fills in
  // today as the start only where the start is zero.
  const TDateTime noDate = 0;
  return {
      {"completed, auto-close", 0, 0, u"", true,
       With(Fresh, [&](TStored& s) { s = {true, "Completed", 100, Day, 0, 0, "", 0, 0, "ada", 0, 0}; }),
       With(Going, [&](TStored& s) { s.Done = true, s.Status = "Completed", s.Percent = 100, s.Completed = Day; }),
       Closed},
      {"completed, no auto-close leaves Done", 0, 0, u"", false,
       With(Fresh, [&](TStored& s) { s.Status = "Completed", s.Percent = 100, s.Completed = Day; }),
       With(Going, [&](TStored& s) { s.Status = "Completed", s.Percent = 100, s.Completed = Day; }), Closed},
      {"not started", 1, 0, u"", true, Fresh, With(Going, [&](TStored& s) { s.Status = "Not Started", s.Percent = 0; }),
       With(Closed, [&](TStored& s) { s.Done = false, s.Status = "Not Started", s.Percent = 0, s.Completed = 0; })},
      {"in progress: 0 % becomes 25 %, 40 % stays", 2, 0, u"", true,
       With(Fresh, [&](TStored& s) { s.Status = "In Progress", s.Percent = 25; }), Going,
       With(Closed, [&](TStored& s) { s.Done = false, s.Status = "In Progress", s.Completed = 0; })},
      {"waiting on someone", 3, 0, u"", true, With(Fresh, [&](TStored& s) { s.Status = "Waiting on someone"; }),
       With(Going, [&](TStored& s) { s.Status = "Waiting on someone"; }),
       With(Closed, [&](TStored& s) { s.Done = false, s.Status = "Waiting on someone", s.Completed = 0; })},
      {"waiting for something", 4, 0, u"", true,
       With(Fresh, [&](TStored& s) { s.Status = "Waiting for something"; }),
       With(Going, [&](TStored& s) { s.Status = "Waiting for something"; }),
       With(Closed, [&](TStored& s) { s.Done = false, s.Status = "Waiting for something", s.Completed = 0; })},
      {"deferred", 5, 0, u"", true, With(Fresh, [&](TStored& s) { s.Status = "Deferred"; }),
       With(Going, [&](TStored& s) { s.Status = "Deferred"; }),
       With(Closed, [&](TStored& s) { s.Done = false, s.Status = "Deferred", s.Completed = 0; })},
      {"background colour", 10, 0x123456, u"", true, With(Fresh, [&](TStored& s) { s.Back = 0x123456; }),
       With(Going, [&](TStored& s) { s.Back = 0x123456; }), With(Closed, [&](TStored& s) { s.Back = 0x123456; })},
      {"text colour", 11, 0x654321, u"", true, With(Fresh, [&](TStored& s) { s.Font = 0x654321; }),
       With(Going, [&](TStored& s) { s.Font = 0x654321; }), With(Closed, [&](TStored& s) { s.Font = 0x654321; })},
      {"bold once", 12, 0, u"", true, With(Fresh, [&](TStored& s) { s.Style = "B"; }), Going,
       With(Closed, [&](TStored& s) { s.Style = "BI"; })},
      {"italic", 13, 0, u"", true, With(Fresh, [&](TStored& s) { s.Style = "I"; }),
       With(Going, [&](TStored& s) { s.Style = "BI"; }), Closed},
      {"strike-through", 14, 0, u"", true, With(Fresh, [&](TStored& s) { s.Style = "S"; }),
       With(Going, [&](TStored& s) { s.Style = "BS"; }), With(Closed, [&](TStored& s) { s.Style = "IS"; })},
      {"style cleared", 15, 0, u"", true, Fresh, With(Going, [&](TStored& s) { s.Style = ""; }),
       With(Closed, [&](TStored& s) { s.Style = ""; })},
      {"reset colours", 16, 0, u"", true, With(Fresh, [&](TStored& s) { s.Back = s.Font = TaskNoColor; }),
       With(Going, [&](TStored& s) { s.Back = s.Font = TaskNoColor; }),
       With(Closed, [&](TStored& s) { s.Back = s.Font = TaskNoColor; })},
      {"reset style", 17, 0, u"", true, Fresh, With(Going, [&](TStored& s) { s.Style = ""; }),
       With(Closed, [&](TStored& s) { s.Style = ""; })},
      {"mark as closed, auto-close", 100, 0, u"", true,
       With(Fresh, [&](TStored& s) { s.Done = true, s.Status = "Completed", s.Percent = 100, s.Completed = Day; }),
       With(Going, [&](TStored& s) { s.Done = true, s.Status = "Completed", s.Percent = 100, s.Completed = Day; }),
       Closed},
      {"mark as closed, no auto-close sets only Done", 100, 0, u"", false,
       With(Fresh, [&](TStored& s) { s.Done = true; }), With(Going, [&](TStored& s) { s.Done = true; }), Closed},
      {"mark as open", 101, 0, u"", true, Fresh, Going, With(Closed, [&](TStored& s) { s.Done = false; })},
      {"start palette +3", 200, 3, u"", true, With(Fresh, [&](TStored& s) { s.Start = Day + 3; }),
       With(Going, [&](TStored& s) { s.Start = Day + 1; }), With(Closed, [&](TStored& s) { s.Start = Day - 7; })},
      {"due palette +9: each task's own date", 201, 9, u"", true, With(Fresh, [&](TStored& s) { s.Due = Day + 9; }),
       With(Going, [&](TStored& s) { s.Due = Day + 14; }), With(Closed, [&](TStored& s) { s.Due = Day + 6; })},
      {"due today+7", 202, 7, u"", true, With(Fresh, [&](TStored& s) { s.Due = Day + 7; }),
       With(Going, [&](TStored& s) { s.Due = Day + 7; }), With(Closed, [&](TStored& s) { s.Due = Day + 7; })},
      {"start tomorrow", 203, 1, u"", true, With(Fresh, [&](TStored& s) { s.Start = Day + 1; }),
       With(Going, [&](TStored& s) { s.Start = Day + 1; }), With(Closed, [&](TStored& s) { s.Start = Day + 1; })},
      {"owning resource", 300, 0, u"bob", true, With(Fresh, [&](TStored& s) { s.Resource = "bob"; }),
       With(Going, [&](TStored& s) { s.Resource = "bob"; }), With(Closed, [&](TStored& s) { s.Resource = "bob"; })},
      {"progress 30 %, start today when none", 400, 30, u"", true,
       With(Fresh, [&](TStored& s) { s.Status = "In Progress", s.Percent = 30, s.Start = Day; }),
       With(Going, [&](TStored& s) { s.Percent = 30; }),
       With(Closed, [&](TStored& s) { s.Done = false, s.Status = "In Progress", s.Percent = 30, s.Completed = noDate; })},
      {"type", 500, 6, u"", true, With(Fresh, [&](TStored& s) { s.Type = 6; }),
       With(Going, [&](TStored& s) { s.Type = 6; }), With(Closed, [&](TStored& s) { s.Type = 6; })},
      {"category", 600, 8, u"", true, With(Fresh, [&](TStored& s) { s.Category = 8; }),
       With(Going, [&](TStored& s) { s.Category = 8; }), With(Closed, [&](TStored& s) { s.Category = 8; })},
  };
}

// Each case writes the three samples afresh, runs one code over five list rows and checks both
// sides: the columns in the table against the case, then the list rows against the columns. Run
// returns 3 because the row without a record and the group row do not count.
TEST_F(TaskBulkChangeTest, EveryCodeChangesTheStoredColumnsAndTheRowsData) {
  for (const TCodeCase& c : CodeCases()) {
    SCOPED_TRACE(c.Name);
    TCalendarSuiteDatabase::Exec(u"DELETE FROM TaskEvents;");
    const std::vector<Integer> ids{Add(Fresh), Add(Going), Add(Closed)};
    // The rows as the list loaded them, one gone since and a group row.
    std::vector<TTaskRowData> rows(5);
    // Only the id and the subject are filled in. Whatever else a row holds after the run was
    // therefore put there by the change.
    for (std::size_t i = 0; i < 3; ++i) {
      rows[i].Id = ids[i];
      rows[i].Subject = u"shown";
    }
    // The ids come from an auto-increment column and ids[2] is the newest, so adding 100 gives an
    // id that no record has.
    rows[3].Id = ids[2] + 100;
    rows[4].Id = TaskGroupRowId;
    std::vector<TTaskRowData*> selected;
    // The pointers stay valid because rows keeps its size of five from here on. Adding a row later
    // could move the elements and leave the pointers dangling.
    for (TTaskRowData& r : rows) selected.push_back(&r);
    TTaskBulkChange change;
    change.AutoClose = c.AutoClose;
    change.Today = Day;
    // Supplies the display text for a newly assigned resource. The caption check below expects it
    // for code 300 and an empty caption for the other codes.
    change.ResourceCaption = [](const WideString& Id) { return u"Caption of " + Id; };
    EXPECT_EQ(change.Run(Tasks(), selected, c.Code, c.Value, c.Text), 3);
    const TStored want[3] = {c.A, c.B, c.C};
    for (std::size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      const TStored stored = Read(ids[i]);
      EXPECT_EQ(stored, want[i]);
      // The list data takes the stored values of what the code changed and
      // nothing else (the loaded row had none of the others).
      TStored shown = FromRow(rows[i]);
      // Starts from an untouched row, and the switch copies in only the columns which the code is
      // responsible for. A column the change refreshed without need would make the comparison
      // fail.
      TStored expectShown = FromRow(TTaskRowData());
      switch (c.Code) {
        // The four completion columns travel together, even where the code changed just some of
        // them. Code 3 leaves the percentage of Going alone, yet the row, loaded with 0, must show
        // the stored 40 afterwards.
        case 0: case 1: case 2: case 3: case 4: case 5: case 100: case 101:
          expectShown.Done = stored.Done, expectShown.Status = stored.Status, expectShown.Percent = stored.Percent,
          expectShown.Completed = stored.Completed;
          break;
        // Both colours are refreshed whichever one was set: a new background on Closed also brings
        // its stored font colour 65280 into the row.
        case 10: case 11: case 16: expectShown.Back = stored.Back, expectShown.Font = stored.Font; break;
        case 12: case 13: case 14: case 15: case 17: expectShown.Style = stored.Style; break;
        case 200: case 203: expectShown.Start = stored.Start; break;
        case 201: case 202: expectShown.Due = stored.Due; break;
        case 300: expectShown.Resource = stored.Resource; break;
        // Progress belongs to status and start at once, since it can set a start date on a task
        // that had none.
        case 400:
          expectShown.Done = stored.Done, expectShown.Status = stored.Status, expectShown.Percent = stored.Percent,
          expectShown.Start = stored.Start;
          break;
        case 500: expectShown.Type = stored.Type; break;
        case 600: expectShown.Category = stored.Category; break;
      }
      EXPECT_EQ(shown, expectShown);
      EXPECT_EQ(UTF8Encode(rows[i].Subject), "shown");
      EXPECT_EQ(UTF8Encode(rows[i].ResourceCaption), c.Code == 300 ? "Caption of bob" : "");
    }
    // The gone row and the group row stay as they were.
    EXPECT_EQ(FromRow(rows[3]), FromRow(TTaskRowData()));
    EXPECT_EQ(FromRow(rows[4]), FromRow(TTaskRowData()));
  }
}

// The exception for the middle row must stay inside SetTasksFlag: it rolls back that one row, the
// loop goes on to the third, and the result counts the two that were stored. With one transaction
// around all three rows, the first would have lost its flag too.
TEST_F(TaskBulkChangeTest, EachFlagLandsInItsOwnTransactionAndAFailingRowIsRolledBack) {
  const std::vector<Integer> ids{Add(Fresh), Add(Going), Add(Closed)};
  std::vector<TTaskRowData> rows(3);
  std::vector<TTaskRowData*> selected;
  for (std::size_t i = 0; i < 3; ++i) {
    rows[i].Id = ids[i];
    rows[i].FlagName = u"old";
    selected.push_back(&rows[i]);
  }
  auto flagOf = [](Integer Id) {
    EXPECT_TRUE(Tasks().Locate("id", Variant(Id), {}));
    return Tasks().GetInteger("flag1");
  };
  // The middle row fails after flag1 was set in its edit.
  EXPECT_EQ(SetTasksFlag(dm->VxOrg(), Tasks(), selected, 7,
                         [&](Integer Id) {
                           if (Id == ids[1]) throw EDatabaseError("injected");
                         }),
            2);
  EXPECT_EQ(flagOf(ids[0]), 7);
  EXPECT_EQ(flagOf(ids[1]), 0);
  EXPECT_EQ(flagOf(ids[2]), 7);
  // The list rows take the new flag and drop the old flag name whether or not their record could
  // be written, so the middle row shows 7 while its column still holds 0.
  for (const TTaskRowData& r : rows) {
    EXPECT_EQ(r.FlagId, 7);
    EXPECT_TRUE(r.FlagName.empty());
  }
  // The failed edit was dropped: the next row appended is its own.
  const Integer next = Add(Fresh);
  EXPECT_EQ(flagOf(next), 0);
  // Three samples and the row just added. An edit left open by the failure could have disturbed
  // that append.
  EXPECT_EQ(Count(u"SELECT COUNT(*) AS n FROM TaskEvents;"), 4);
  // Clearing takes every row back to no flag.
  EXPECT_EQ(SetTasksFlag(dm->VxOrg(), Tasks(), selected, 0), 3);
  for (Integer id : ids) EXPECT_EQ(flagOf(id), 0);
}

// Two trees, parent over child over grandchild and other over otherChild, of which only the first
// root is deleted. The second tree shows that unrelated tasks and their links stay.
TEST_F(TaskBulkChangeTest, DeletingMovesSubTasksToTheTopAndDropsTheirLinks) {
  const Integer parent = Add(Fresh);
  const Integer child = Add(Going, parent);
  const Integer grandchild = Add(Closed, child);
  const Integer other = Add(Fresh);
  const Integer otherChild = Add(Fresh, other);
  auto w = [](Integer N) { return UTF8Decode(std::to_string(N)); };
  // The deleted task is the source of this link and the target of the next, each time with kind
  // 4000 beside its id. Both must go. The id alone is not enough to identify a link's end, as the
  // third insert shows.
  TCalendarSuiteDatabase::Exec(u"INSERT INTO Links (FromId, FromIdType, ToId, ToIdType) VALUES (" + w(parent) +
                               u", 4000, 5, 2000);");
  TCalendarSuiteDatabase::Exec(u"INSERT INTO Links (FromId, FromIdType, ToId, ToIdType) VALUES (9, 1000, " +
                               w(parent) + u", 4000);");
  // Same id, another kind of item: not the task's.
  TCalendarSuiteDatabase::Exec(u"INSERT INTO Links (FromId, FromIdType, ToId, ToIdType) VALUES (" + w(parent) +
                               u", 2000, 6, 1000);");
  TCalendarSuiteDatabase::Exec(u"INSERT INTO Links (FromId, FromIdType, ToId, ToIdType) VALUES (" + w(other) +
                               u", 4000, 7, 2000);");
  // Of the three ids only the first has a record. The missing one and the 0 are passed over, and
  // the result names just what was really deleted.
  const std::vector<Integer> deleted = DeleteTaskRows(dm->VxOrg(), Tasks(), {parent, other + 1000, 0});
  EXPECT_EQ(deleted, std::vector<Integer>{parent});
  EXPECT_FALSE(Tasks().Locate("id", Variant(parent), {}));
  auto parentOf = [](Integer Id) {
    EXPECT_TRUE(Tasks().Locate("id", Variant(Id), {}));
    return Tasks().GetInteger("ParentID");
  };
  // Only the direct sub-task is lifted to the top. The grandchild keeps its parent, so the rest of
  // the branch stays together.
  EXPECT_EQ(parentOf(child), 0);
  EXPECT_EQ(parentOf(grandchild), child);
  EXPECT_EQ(parentOf(otherChild), other);
  // Four links less the two of the deleted task. The next two counts tell which ones remained: the
  // link of the other kind and the link of the other task.
  EXPECT_EQ(Count(u"SELECT COUNT(*) AS n FROM Links;"), 2);
  EXPECT_EQ(Count(u"SELECT COUNT(*) AS n FROM Links WHERE FromIdType = 2000;"), 1);
  EXPECT_EQ(Count(u"SELECT COUNT(*) AS n FROM Links WHERE FromId = " + w(other) + u";"), 1);
}

TEST_F(TaskBulkChangeTest, AQuickTodoAndAnEditedSubjectStoreTheirColumns) {
  const Integer parent = Add(Going);
  TQuickTodo todo;
  todo.FolderId = 12;
  todo.ParentId = parent;
  todo.ResourceId = u"ada";
  todo.Subject = u"Caf\u00e9 from the clipboard";
  // Noon, so that the check on CreatedOn also notices a lost time of day. The half is exact in
  // binary.
  todo.Now = Day + 0.5;
  const Integer id = AppendQuickTodo(Tasks(), todo);
  ASSERT_GT(id, parent);
  TPlixDBTable& t = Tasks();
  ASSERT_TRUE(t.Locate("id", Variant(id), {}));
  EXPECT_EQ(t.GetInteger("FolderId"), 12);
  EXPECT_EQ(t.GetInteger("ParentID"), parent);
  // A GUID in text form without braces: 32 hexadecimal digits and four hyphens.
  EXPECT_EQ(t.GetWideString("EventID").size(), 36u);
  EXPECT_EQ(UTF8Encode(t.GetWideString("ResourceID")), "ada");
  EXPECT_EQ(t.GetWideString("Subject"), u"Caf\u00e9 from the clipboard");
  EXPECT_EQ(UTF8Encode(t.GetWideString("Status")), "Not Started");
  EXPECT_EQ(UTF8Encode(t.GetWideString("Priority")), "Normal");
  EXPECT_EQ(t.GetInteger("EventKind"), 1);
  EXPECT_DOUBLE_EQ(t.GetDateTime("CreatedOn"), Day + 0.5);
  EXPECT_FALSE(t.GetBoolean("Done"));
  EXPECT_EQ(t.GetInteger("PercentComplete"), 0);
  EXPECT_FALSE(TaskDateSet(t.GetDateTime("DueDate")));
  // Copied before the next Locate, because t then stands on the second to-do and its first GUID is
  // out of reach.
  const WideString guid = t.GetWideString("EventID");
  // A second one has a GUID of its own.
  todo.ParentId = 0;
  const Integer second = AppendQuickTodo(Tasks(), todo);
  ASSERT_TRUE(t.Locate("id", Variant(second), {}));
  EXPECT_NE(t.GetWideString("EventID"), guid);
  EXPECT_EQ(t.GetInteger("ParentID"), 0);

  // The subject alone changes.
  const TStored before = Read(parent);
  EXPECT_TRUE(WriteTaskSubject(Tasks(), parent, u"Renamed"));
  // TStored has no subject, so equality here means that the other columns survived the rename. The
  // subject itself is read separately below.
  EXPECT_EQ(Read(parent), before);
  ASSERT_TRUE(t.Locate("id", Variant(parent), {}));
  EXPECT_EQ(UTF8Encode(t.GetWideString("Subject")), "Renamed");
  EXPECT_FALSE(WriteTaskSubject(Tasks(), parent + 1000, u"Nobody"));
}

// A task folder with its tasks, one sub-task filed elsewhere and links at
// both ends: the delete takes the folder and its tasks with their links,
// lifts the outside sub-task, and lands whole or not at all.
TEST_F(TaskBulkChangeTest, DeletingATaskFolderTakesItsTasksAndTheirLinksInOneTransaction) {
  // Clears what an earlier run may have left, since SetUp does not touch folders. The same
  // statement at the end keeps these folders out of the following tests.
  TCalendarSuiteDatabase::Exec(u"DELETE FROM Folders WHERE FolderType = 301;");
  const Integer top = dm->GetTopFolderId(300);
  const Integer folder = dm->AddFolderRecord(top, 301, u"Errands", 11, Day, 1, WideString(), false);
  const Integer other = dm->AddFolderRecord(top, 301, u"Work", 11, Day, 1, WideString(), false);
  ASSERT_GT(folder, 0);
  // Add files each task in folder 1, so the tasks are moved to their folders afterwards with a
  // direct update.
  auto file = [](Integer Id, Integer Folder) {
    TCalendarSuiteDatabase::Exec(u"UPDATE TaskEvents SET FolderId = " + UTF8Decode(std::to_string(Folder)) +
                                 u" WHERE id = " + UTF8Decode(std::to_string(Id)) + u";");
  };
  const Integer parent = Add(Fresh), child = Add(Going, parent), alone = Add(Closed);
  // The task outside is a sub-task of parent but lies in the other folder. The delete goes by
  // folder and not by descent, so this task must survive and move to the top.
  const Integer outside = Add(Fresh, parent), kept = Add(Fresh);
  for (Integer id : {parent, child, alone}) file(id, folder);
  for (Integer id : {outside, kept}) file(id, other);
  auto w = [](Integer N) { return UTF8Decode(std::to_string(N)); };
  auto link = [&](Integer From, Integer FromKind, Integer To, Integer ToKind) {
    TCalendarSuiteDatabase::Exec(u"INSERT INTO Links (FromId, FromIdType, ToId, ToIdType) VALUES (" + w(From) + u", " +
                                 w(FromKind) + u", " + w(To) + u", " + w(ToKind) + u");");
  };
  link(parent, 4000, 5, 2000);
  link(9, 1000, alone, 4000);
  // Joins two tasks that both survive, so it must remain, even though one of them loses its
  // parent.
  link(kept, 4000, outside, 4000);
  link(alone, 2000, 6, 1000);  // same id, a contact's link
  // Gives -1 for a missing task, which keeps a deleted task apart from one at the top level, whose
  // parent is 0.
  auto parentOf = [](Integer Id) { return Tasks().Locate("id", Variant(Id), {}) ? Tasks().GetInteger("ParentID") : -1; };
  auto folderThere = [&] { return dm->Table("Folders").Locate("id", Variant(folder), {}); };
  EXPECT_EQ(FolderTaskIds(dm->VxOrg(), folder), (std::vector<Integer>{parent, child, alone}));

  // A failure at the last step undoes the folder, the tasks and the links.
  EXPECT_THROW(DeleteTaskFolder(dm->VxOrg(), dm->Table("Folders"), Tasks(), folder, nullptr,
                                [] { throw EDatabaseError("injected"); }),
               EDatabaseError);
  // Unlike a failed flag, this failure reaches the caller, and everything is back as before: the
  // folder, five tasks, the parent of the outside task and four links.
  EXPECT_TRUE(folderThere());
  EXPECT_EQ(Count(u"SELECT COUNT(*) AS n FROM TaskEvents;"), 5);
  EXPECT_EQ(parentOf(outside), parent);
  EXPECT_EQ(Count(u"SELECT COUNT(*) AS n FROM Links;"), 4);

  std::vector<Integer> deleted;
  EXPECT_TRUE(DeleteTaskFolder(dm->VxOrg(), dm->Table("Folders"), Tasks(), folder, &deleted));
  EXPECT_EQ(deleted, (std::vector<Integer>{parent, child, alone}));
  EXPECT_FALSE(folderThere());
  // The three tasks filed in the folder are gone, sub-task included.
  for (Integer id : {parent, child, alone}) EXPECT_EQ(parentOf(id), -1) << id;
  EXPECT_EQ(parentOf(outside), 0);
  EXPECT_EQ(parentOf(kept), 0);
  // Two of the four links had a deleted task of kind 4000 at one end. The link between the
  // surviving tasks and the one with kind 2000 remain.
  EXPECT_EQ(Count(u"SELECT COUNT(*) AS n FROM Links;"), 2);
  EXPECT_EQ(Count(u"SELECT COUNT(*) AS n FROM Links WHERE FromId = " + w(kept) + u";"), 1);
  EXPECT_TRUE(dm->Table("Folders").Locate("id", Variant(other), {}));
  // A folder that is gone changes nothing.
  EXPECT_FALSE(DeleteTaskFolder(dm->VxOrg(), dm->Table("Folders"), Tasks(), folder, &deleted));
  EXPECT_EQ(Count(u"SELECT COUNT(*) AS n FROM TaskEvents;"), 2);
  TCalendarSuiteDatabase::Exec(u"DELETE FROM Folders WHERE FolderType = 301;");
}

// The folder counterpart of the task flag test: one transaction per folder, the failing one rolled
// back, the others stored. It also covers nodes without a matching record.
TEST_F(TaskBulkChangeTest, EachFolderFlagLandsInItsOwnTransactionAndTheNodesTakeItAnyway) {
  TCalendarSuiteDatabase::Exec(u"DELETE FROM Folders WHERE FolderType = 301;");
  const Integer top = dm->GetTopFolderId(300);
  std::vector<Integer> ids;
  for (const char16_t* name : {u"One", u"Two", u"Three"})
    ids.push_back(dm->AddFolderRecord(top, 301, name, 11, Day, 1, WideString(), false));
  // Three folders, one gone from the table and one without a row at all.
  std::vector<TFolderNodeData> nodes(5);
  for (std::size_t i = 0; i < 3; ++i) nodes[i].id = ids[i];
  nodes[3].id = ids[2] + 1000;
  nodes[4].id = 0;
  std::vector<TFolderNodeData*> selected;
  for (TFolderNodeData& n : nodes) selected.push_back(&n);
  auto flagOf = [](Integer Id) {
    EXPECT_TRUE(dm->Table("Folders").Locate("id", Variant(Id), {}));
    return dm->Table("Folders").GetInteger("flag1");
  };
  EXPECT_EQ(SetFoldersFlag(dm->VxOrg(), dm->Table("Folders"), selected, 4,
                           [&](Integer Id) {
                             if (Id == ids[1]) throw EDatabaseError("injected");
                           }),
            2);
  EXPECT_EQ(flagOf(ids[0]), 4);
  EXPECT_EQ(flagOf(ids[1]), 0);
  EXPECT_EQ(flagOf(ids[2]), 4);
  // The first four nodes show flag 4, although the second failed and the fourth has no record.
  // Only the node with id 0 is left out. The result of 2 above counts stored records, not nodes.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(nodes[i].Flags[0], 4) << i;
  EXPECT_EQ(nodes[4].Flags[0], 0);
  // The failed edit was not left pending: the next folder is its own.
  const Integer next = dm->AddFolderRecord(top, 301, u"Four", 11, Day, 1, WideString(), false);
  EXPECT_EQ(flagOf(next), 0);
  // Without the injected failure the three existing folders are written. The node whose record is
  // gone still does not count.
  EXPECT_EQ(SetFoldersFlag(dm->VxOrg(), dm->Table("Folders"), selected, 0), 3);
  for (Integer id : ids) EXPECT_EQ(flagOf(id), 0);
  TCalendarSuiteDatabase::Exec(u"DELETE FROM Folders WHERE FolderType = 301;");
}

// 1 - 2 - 3 and 4 alone: drops onto a task, onto a group row (0) and under
// one of the dragged tasks.
TEST_F(TaskBulkChangeTest, ReparentingStoresTheNewParentOrNothingAtAll) {
  const Integer t1 = Add(Fresh);
  const Integer t2 = Add(Fresh, t1);
  const Integer t3 = Add(Fresh, t2);
  const Integer t4 = Add(Fresh);
  // Lists the stored parents of the four tasks in creation order, so a whole forest can be
  // compared at once. The start is {0, t1, t2, 0}.
  auto parents = [&] {
    std::vector<Integer> out;
    for (Integer id : {t1, t2, t3, t4}) out.push_back(StoredTaskParent(Tasks())(id));
    return out;
  };
  // The cases run one after another on the same rows, so the After of one is the starting point of
  // the next and their order matters. Moving t3 under t4 gives {0, t1, t4, 0}, lifting t2 then
  // gives {0, 0, t4, 0}, and dropping t1 and t2 on t4 gives {t4, t4, t4, 0}. That last state is
  // what makes t4 under t1 a loop.
  struct Case {
    const char* Name;
    std::vector<Integer> Dragged;
    Integer Parent;
    // Moved is empty when the drop is refused, and a refusal covers the whole selection: t4 could
    // go under t2 by itself, but not together with t1, which is above t2. Ids without a record are
    // left out of Moved and do not block the rest.
    std::vector<Integer> Moved, After;
  } cases[] = {
      {"under itself", {t2}, t2, {}, {0, t1, t2, 0}},
      {"under its grandchild", {t1}, t3, {}, {0, t1, t2, 0}},
      {"one of two under the other's child", {t4, t1}, t2, {}, {0, t1, t2, 0}},
      {"a leaf under a lone task", {t3}, t4, {t3}, {0, t1, t4, 0}},
      {"to the top", {t2}, 0, {t2}, {0, 0, t4, 0}},
      {"two under a task, gone ids skipped", {t1, t2, t4 + 1000, 0}, t4, {t1, t2}, {t4, t4, t4, 0}},
      {"the old parent under its former child", {t4}, t1, {}, {t4, t4, t4, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(ReparentTasks(dm->VxOrg(), Tasks(), c.Dragged, c.Parent), c.Moved);
    EXPECT_EQ(parents(), c.After);
  }
  // An id without a record reads as having no parent, so a climb towards the top ends there.
  EXPECT_EQ(StoredTaskParent(Tasks())(t4 + 1000), 0);
}

// Random drops on a random forest in the table against a map of parents:
// a drop under a dragged task's own subtree changes nothing, any other
// moves every dragged task, and the stored parents never form a loop.
TEST_F(TaskBulkChangeTest, RandomDropsKeepTheStoredForestAsTheModelSays) {
  // Both variables are optional and let a longer run, or the seed printed by a failure, be
  // repeated without rebuilding.
  const char* seedText = std::getenv("VX_TASK_DROP_SEED");
  const char* stepsText = std::getenv("VX_TASK_DROP_STEPS");
  const unsigned seed = seedText != nullptr ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : 1043u;
  const int steps = stepsText != nullptr ? std::atoi(stepsText) : 30;
  SCOPED_TRACE("seed " + std::to_string(seed));
  // The standard fixes the number sequence of this generator, and the code takes plain remainders
  // instead of library distributions, so a seed gives the same drops on any platform.
  std::mt19937 rng(seed);
  const int n = 10;
  std::vector<Integer> ids;
  std::map<Integer, Integer> model;
  for (int i = 0; i < n; ++i) {
    // The test for the first task comes first because ids is still empty then and the remainder
    // would divide by zero. Parents are drawn from tasks already added, so the starting forest has
    // no loop.
    const Integer parent = i == 0 || rng() % 3 == 0 ? 0 : ids[rng() % ids.size()];
    ids.push_back(Add(Fresh, parent));
    model[ids.back()] = parent;
  }
  // Reads the whole table. Comparing it with the model as a map also catches a lost task or a
  // changed parent outside the selection.
  auto stored = [] {
    std::map<Integer, Integer> out;
    TPlixDBQuery q(&dm->VxOrg());
    q.SetDatabaseName(dm->VxOrg().DatabaseName());
    q.GetSQL().SetText(u"SELECT id, ParentID FROM TaskEvents;");
    q.Open();
    for (q.First(); !q.GetEof(); q.Next()) out[q.GetInteger("id")] = q.GetInteger("ParentID");
    return out;
  };
  for (int step = 0; step < steps; ++step) {
    std::vector<Integer> dragged;
    // One to three picks, and the same task may come up twice. ReparentTasks has to accept such
    // duplicates.
    for (int k = 1 + static_cast<int>(rng() % 3); k > 0; --k) dragged.push_back(ids[rng() % ids.size()]);
    const Integer target = rng() % 5 == 0 ? 0 : ids[rng() % ids.size()];
    std::set<Integer> below(dragged.begin(), dragged.end());
    // Collects the dragged tasks and all their descendants. One pass is not enough, since the map
    // goes by id and a child may come before its parent: with 1 under 3, 3 under 2 and 2 dragged,
    // the first pass adds 3, the second adds 1 and the third finds nothing and ends the loop.
    for (bool grew = true; grew;) {
      grew = false;
      for (const auto& [id, parent] : model)
        if (below.count(parent) != 0 && below.insert(id).second) grew = true;
    }
    const bool refused = below.count(target) != 0;
    const std::vector<Integer> moved = ReparentTasks(dm->VxOrg(), Tasks(), dragged, target);
    // An allowed drop must report moved tasks even if they already lie under the target. Target 0
    // is not among the collected ids, so a drop to the top is allowed.
    ASSERT_EQ(moved.empty(), refused) << "step " << step;
    if (!refused)
      for (Integer id : dragged) model[id] = target;
    // Stops at the first difference, because the later steps would build on a model that no longer
    // matches the table.
    ASSERT_EQ(stored(), model) << "step " << step;
    // Climbing from every task reaches the top within n steps.
    for (Integer id : ids) {
      Integer up = id;
      // A chain of all ten tasks needs ten steps to reach 0, and the loop allows eleven. In a
      // cycle the climb stays on a task id, so the check below fails instead of running forever.
      for (int k = 0; k <= n && up != 0; ++k) up = model[up];
      ASSERT_EQ(up, 0) << "a loop at step " << step;
    }
  }
}

// Needs no database, hence no fixture. Indexes 0 to 18 are in the menu itself, 19 to 38 one level
// down and 39 to 58 two levels down, so the cases sit on both sides of each border. In captions an
// ampersand is doubled, because a menu takes a single one as the mark of a shortcut letter.
TEST(TaskFlagMenu, NineteenFlagsInTheMenuThenTwentyInEachMoreSubmenu) {
  const std::vector<std::pair<Integer, Integer>> cases{{0, 0}, {18, 0}, {19, 1}, {38, 1}, {39, 2}, {58, 2}, {59, 3}};
  for (const auto& [index, depth] : cases) EXPECT_EQ(TaskFlagMenuDepth(index), depth) << index;
  EXPECT_EQ(TaskFlagMenuCaption(u"R&D", false), u"R&&D");
  EXPECT_EQ(TaskFlagMenuCaption(u"&&", true), u"&&&& [On Home Page]");
  EXPECT_EQ(TaskFlagMenuCaption(u"", false), u"");
}

}  // namespace taskbulkchangetest
