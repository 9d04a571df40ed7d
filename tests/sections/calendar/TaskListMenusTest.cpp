// What the tasks list's rebuilt menus hold, on a real database: the types
// and categories of their tables in Position order with doubled "&" and
// their colours, the owning resources of the scheduler storage ("?" for a
// name that cannot be read), the progress steps; and the date palettes'
// cells, hints, today's highlight and codes.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "CalendarSuiteDatabase.h"
#include "datamodule/Lookups.h"
#include "datamodule/ReminderTimer.h"
#include "datamodule/uDM.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Unicode.h"
#include "sections/calendar/TaskDatePalette.h"
#include "sections/calendar/TaskListMenus.h"

namespace tasklistmenustest {

std::string U8(const WideString& Text) { return UTF8Encode(Text); }

// caption | hint | code | value | text | colour | image
std::vector<std::string> Lines(const std::vector<TTaskMenuEntry>& Entries) {
  // One line of text per entry lets a whole menu be compared at once and printed in full on
  // failure. "|inert" marks an entry for which TaskMenuEntryRuns says no.
  std::vector<std::string> out;
  for (const TTaskMenuEntry& e : Entries)
    out.push_back(U8(e.Caption) + "|" + U8(e.Hint) + "|" + std::to_string(e.Code) + "|" + std::to_string(e.Value) +
                  "|" + U8(e.Text) + "|" + std::to_string(e.Color) + "|" + std::to_string(e.ImageIndex) +
                  (TaskMenuEntryRuns(e) ? "" : "|inert"));
  return out;
}

class TaskListMenusTest : public ::testing::Test {
protected:
  // The database is opened once for the whole suite, so the tests share its tables and clear the
  // ones they use before filling them.
  static void SetUpTestSuite() {
    if (!Db.Begin("tasklistmenus", "tasks.vxm")) Db.End();
  }
  static void TearDownTestSuite() { Db.End(); }
  void SetUp() override {
    // Tests are skipped, not failed, where the database could not be set up; the data module
    // pointer tells.
    if (dm == nullptr) GTEST_SKIP() << "no database template";
  }
  static TCalendarSuiteDatabase Db;
};
// A static member that is not inline needs this one definition outside the class.
TCalendarSuiteDatabase TaskListMenusTest::Db;

TEST_F(TaskListMenusTest, TypesAndCategoriesComeInPositionOrderWithDoubledAmpersands) {
  TCalendarSuiteDatabase::Exec(u"DELETE FROM TaskTypes;");
  TCalendarSuiteDatabase::Exec(u"DELETE FROM TaskCategories;");
  // Inserted with the last position first, so that insertion order and Position order differ. The
  // name has three ampersands, and each is doubled for the menu: "R&D && more" becomes "R&&D &&&&
  // more".
  TCalendarSuiteDatabase::Exec(u"INSERT INTO TaskTypes (Name, Color, Position) VALUES ('R&D && more', 255, 3);");
  TCalendarSuiteDatabase::Exec(u"INSERT INTO TaskTypes (Name, Color, Position) VALUES ('Errand', 65280, 1);");
  // A type without a name still takes its place in the menu, but as an inert entry.
  TCalendarSuiteDatabase::Exec(u"INSERT INTO TaskTypes (Name, Color, Position) VALUES ('', 0, 2);");
  TCalendarSuiteDatabase::Exec(u"INSERT INTO TaskCategories (Name, Color, Position) VALUES ('Caf\u00e9', 16711680, 1);");
  std::vector<Integer> typeIds, categoryIds;
  // The database hands out the ids, so they are read from a first call and then used in the
  // expected lines. The flag chooses between types (false) and categories (true).
  for (const TTaskMenuEntry& e : TaskLookupMenuEntries(dm->VxOrg(), false)) typeIds.push_back(e.Value);
  for (const TTaskMenuEntry& e : TaskLookupMenuEntries(dm->VxOrg(), true)) categoryIds.push_back(e.Value);
  // Must stop the test on a mismatch, since the ids are taken by index below.
  ASSERT_EQ(typeIds.size(), 3u);
  ASSERT_EQ(categoryIds.size(), 1u);
  const auto id = [](Integer Id) { return std::to_string(Id); };
  EXPECT_EQ(Lines(TaskLookupMenuEntries(dm->VxOrg(), false)),
            (std::vector<std::string>{"Errand||500|" + id(typeIds[0]) + "||65280|-1",
                                      "||500|" + id(typeIds[1]) + "||0|-1|inert",
                                      "R&&D &&&& more||500|" + id(typeIds[2]) + "||255|-1"}));
  EXPECT_EQ(Lines(TaskLookupMenuEntries(dm->VxOrg(), true)),
            (std::vector<std::string>{"Caf\u00e9||600|" + id(categoryIds[0]) + "||16711680|-1"}));
  // Position, not the id, gives the order: Errand was added after R&D.
  EXPECT_GT(typeIds[0], typeIds[2]);
  TCalendarSuiteDatabase::Exec(u"DELETE FROM TaskCategories;");
  EXPECT_TRUE(TaskLookupMenuEntries(dm->VxOrg(), true).empty());
}

// Names the storage cannot give.
class TUnreadableStorage : public TSchedulerStorage {
public:
  void BeginUpdate() override {}
  void EndUpdate() override {}
  void ClearResources() override {}
  void AddResource(const WideString&, const WideString&, bool, Integer) override {}
  // Three resources for three cases: index 0 is ordinary, the name of 1 throws, and 2 has an empty
  // id.
  Integer ResourceCount() override { return 3; }
  WideString ResourceID(Integer Index) override { return Index == 2 ? WideString() : u"r" + UTF8Decode(std::to_string(Index)); }
  WideString DisplayName(Integer Index) override {
    // The exception must stay inside TaskOwnerMenuEntries: the other entries are still expected.
    if (Index == 1) throw std::runtime_error("no name");
    return u"Res " + UTF8Decode(std::to_string(Index));
  }
  bool ResourceVisible(Integer) override { return true; }
  void SetResourceVisible(Integer, bool) override {}
  void MoveToFirst(Integer) override {}
};

TEST_F(TaskListMenusTest, OwnersAreTheStoragesResourcesWithTheCachedPictures) {
  TCalendarSuiteDatabase::Exec(u"DELETE FROM Resources;");
  TCalendarSuiteDatabase::Exec(
      u"INSERT INTO Resources (Caption, ResourceID, Visible, Status, FolderId, ImageIndex) VALUES ('Ada', 'ada', TRUE, 0, 1, 7);");
  TCalendarSuiteDatabase::Exec(
      u"INSERT INTO Resources (Caption, ResourceID, Visible, Status, FolderId, ImageIndex) VALUES ('Bob & Co', 'bob', TRUE, 0, 1, 9);");
  // Comes after the inserts, because the menu is built from the scheduler storage and not from the
  // table.
  dm->LoadSchedulerResources();
  ASSERT_NE(dm->SchedulerStorage, nullptr);
  // The picture number comes from the resource that this lookup finds, not from the storage. The
  // return type is spelled out so that the lambda gives a pointer to const.
  const auto cached = [](const WideString& Id) -> const TdvResData* { return dm->FindResourceByResourceID(Id); };
  // The ampersand in "Bob & Co" stays single here, unlike in the type and category menus.
  EXPECT_EQ(Lines(TaskOwnerMenuEntries(*dm->SchedulerStorage, cached)),
            (std::vector<std::string>{"Ada|ada|300|0|ada|0|7", "Bob & Co|bob|300|0|bob|0|9"}));
  // Without a cache no pictures; an unreadable name is "?"; an empty id
  // makes an entry that changes nothing.
  TUnreadableStorage unreadable;
  EXPECT_EQ(Lines(TaskOwnerMenuEntries(unreadable, {})),
            (std::vector<std::string>{"Res 0|r0|300|0|r0|0|-1", "?|r1|300|0|r1|0|-1", "Res 2||300|0||0|-1|inert"}));
  // Leaves one known resource behind and loads again, so the storage does not keep Bob after his
  // row is gone.
  TCalendarSuiteDatabase::Exec(u"DELETE FROM Resources;");
  TCalendarSuiteDatabase::Exec(u"INSERT INTO Resources (Caption, ResourceID, Visible, Status, FolderId) VALUES ('Ada', 'ada', TRUE, 0, 1);");
  dm->LoadSchedulerResources();
}

// The steps between the ends share code 400 and carry their percentage as the value. The two ends
// have codes of their own, 1 and 0, with value 0. No database is needed, hence no fixture.
TEST(TaskListMenus, TheProgressStepsRunTheirCodes) {
  EXPECT_EQ(Lines(TaskProgressMenuEntries()),
            (std::vector<std::string>{"Not Started||1|0||0|-1", "5%||400|5||0|-1", "10%||400|10||0|-1",
                                      "20%||400|20||0|-1", "30%||400|30||0|-1", "40%||400|40||0|-1",
                                      "50%||400|50||0|-1", "60%||400|60||0|-1", "70%||400|70||0|-1",
                                      "80%||400|80||0|-1", "90%||400|90||0|-1", "Completed 100%||0|0||0|-1"}));
}

TEST(TaskDatePalette, CellsStandForDaysAfterTheBaseWithTodayHighlighted) {
  const TDateTime today = EncodeDate(2026, 3, 11);
  // The flag chooses the date that the palette adjusts: true for the due date, false for the start
  // date. Label and codes follow from it.
  TTaskDatePalette due(true), start(false);
  EXPECT_EQ(due.Label(), u"Adjust Due Date to:");
  EXPECT_EQ(start.Label(), u"Adjust Start Date to:");
  EXPECT_EQ((std::vector<Integer>{due.CellCode(), due.ButtonCode(), start.CellCode(), start.ButtonCode()}),
            (std::vector<Integer>{201, 202, 200, 203}));
  // Nothing is set up without a focused task.
  EXPECT_FALSE(due.Ready());
  EXPECT_EQ(due.CellHint(0, 0), WideString());
  EXPECT_FALSE(due.CellIsToday(0, 0));

  struct TCell {
    Integer Col, Row, Days;
    const char* Caption;
  };
  for (const TCell& c : {TCell{0, 0, 1, "+1"}, TCell{6, 0, 7, "+7"}, TCell{0, 1, 8, "+8"}, TCell{3, 2, 18, "+18"},
                         TCell{6, 3, 28, "+28"}}) {
    // Cells count from 1 along rows of seven, so days are row * 7 + column + 1: column 3 in row 2
    // gives 14 + 3 + 1 = 18.
    EXPECT_EQ(TTaskDatePalette::CellDays(c.Col, c.Row), c.Days) << c.Caption;
    EXPECT_EQ(U8(TTaskDatePalette::CellCaption(c.Col, c.Row)), c.Caption);
  }

  // A task date three days ago, with a time: the whole day is the base,
  // and only "+3" stands for today.
  due.SetUp(today - 3 + 0.75, today + 0.4);
  ASSERT_TRUE(due.Ready());
  EXPECT_EQ(due.BaseDate(), today - 3);
  // Goes through the whole grid, so a second highlighted cell would show as well as a missing one.
  std::vector<Integer> todays;
  for (Integer r = 0; r < TTaskDatePalette::RowCount; ++r)
    for (Integer c = 0; c < TTaskDatePalette::ColCount; ++c)
      if (due.CellIsToday(c, r)) todays.push_back(TTaskDatePalette::CellDays(c, r));
  EXPECT_EQ(todays, std::vector<Integer>{3});
  EXPECT_EQ(U8(due.CellHint(2, 0)), FormatDateTime("dddddd", today));
  // The last cell is 28 days after the base, and the base is three days back, so it names today +
  // 25.
  EXPECT_EQ(U8(due.CellHint(6, 3)), FormatDateTime("dddddd", today + 25));
  // No date (1 or less): today is the base, and no cell is today.
  start.SetUp(0, today + 0.4);
  EXPECT_EQ(start.BaseDate(), today);
  EXPECT_EQ(U8(start.CellHint(0, 0)), FormatDateTime("dddddd", today + 1));
  // The first cell is already one day after the base, so with today as the base no cell can reach
  // it.
  EXPECT_FALSE(start.CellIsToday(0, 0));
  // Takes the palette back to the state without a focused task.
  start.Clear();
  EXPECT_FALSE(start.Ready());

  std::vector<std::string> buttons;
  for (const TTaskDatePalette::TButton& b : TTaskDatePalette::Buttons())
    buttons.push_back(U8(b.Caption) + " " + std::to_string(b.Days));
  // The day counts are compared along with the captions, so a button whose text and step disagree
  // is caught.
  EXPECT_EQ(buttons, (std::vector<std::string>{"Today 0", "Tomorrow 1", "Today+7 Days 7", "Today+28 Days 28"}));
}

}  // namespace tasklistmenustest
