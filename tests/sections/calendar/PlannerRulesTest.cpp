// What planner events, calendar events and tasks become on the year grid,
// the category list, the period commands and the event card's values.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Unicode.h"
#include "platform/scheduler/SchedulerDBStorage.h"
#include "sections/calendar/PlannerRules.h"

namespace plannerrulestest {

// Expectations on card values compare as UTF-8, so plain narrow literals can stand on the
// right-hand side.
std::string U8(const WideString& Text) { return UTF8Encode(Text); }

// Monday.
const TDateTime Monday = EncodeDate(2026, 3, 9);

// Each row pairs an input range and type with the end and colour expected after correction. The
// start is never moved: a span shorter than one day gets End = Start + 1 instead. In the last row
// the span is 1.1 - 0.25 = 0.85 of a day, so the end moves from Monday + 1.1 to Monday + 1.25,
// keeping the time of day. Types 2, 4 and 14 pass through as the colour, while -1 and 15 both fall
// back to 0.
TEST(PlannerRules, PlannerEventsGetAValidTypeAndAtLeastOneDay) {
  struct Case {
    TDateTime Start, End;
    Integer Type;
    TDateTime WantEnd;
    Integer WantColor;
  } cases[] = {
      {Monday, Monday + 3, 4, Monday + 3, 4},
      {Monday, Monday + 1, 14, Monday + 1, 14},
      {Monday, Monday + 0.5, 15, Monday + 1, 0},      // under a day, type past the fifteen
      {Monday, Monday - 2, -1, Monday + 1, 0},        // ends before it starts
      {Monday + 0.25, Monday + 1.1, 2, Monday + 1.25, 2},  // 0.85 of a day
  };
  for (const Case& c : cases) {
    const TPlannerItemSpec item = TPlannerOverlay::PlannerEvent(7, u"Trip", c.Start, c.End, c.Type);
    EXPECT_EQ(item.Tag, "vxorg");
    EXPECT_EQ(item.Text, u"Trip");
    EXPECT_DOUBLE_EQ(item.Start, c.Start);
    // Compared with a tolerance because the corrected end is a sum of fractional days.
    EXPECT_NEAR(item.End, c.WantEnd, 1e-9) << c.Type;
    EXPECT_EQ(item.Color, c.WantColor) << c.Type;
    EXPECT_EQ(item.RecordId, 7);
  }
}

// Fills an event created by the store and returns a reference to it; callers hand it back with
// CancelEvent. RecId and Subject are fixed here, and the tests below expect exactly 42 and
// "Dentist", so change them together.
TSchedulerEvent& NewEvent(TSchedulerDBStorage& Store, TDateTime Start, TDateTime End, bool AllDay,
                          const WideString& Resource, Integer Kind, Integer Color) {
  TSchedulerEvent& e = Store.CreateEvent();
  e.StartDate = Start;
  e.EndDate = End;
  e.AllDay = AllDay;
  e.ResourceID = Resource;
  e.RecType = Kind;
  e.RecId = 42;
  e.BackColor = Color;
  e.Subject = u"Dentist";
  return e;
}

// Covers which events are shown and which whole days they occupy. Among the rows only kind 3000 is
// accepted. An empty resource is visible to ada, bob's event is visible only to the viewer whose
// second field is true, and the all-day-only switch drops timed events. Rows that are not shown
// carry 0 as their wanted days, which are never compared.
TEST(PlannerRules, CalendarEventsBecomeWholeDaysOfTheirOwnUser) {
  TSchedulerDBStorage store;
  const TPlannerViewer ada{u"ada", false};
  const TPlannerViewer boss{u"boss", true};
  struct Case {
    const char* Name;
    TDateTime Start, End;
    bool AllDay;
    const char16_t* Resource;
    Integer Kind;
    TPlannerViewer Viewer;
    bool AllDayOnly;
    bool Shown;
    TDateTime WantStart, WantEndDay;  // the last day covered
  } cases[] = {
      {"one hour", Monday + 10.0 / 24, Monday + 11.0 / 24, false, u"ada", 3000, ada, false, true, Monday, Monday},
      {"over midnight", Monday + 22.0 / 24, Monday + 1 + 2.0 / 24, false, u"", 3000, ada, false, true, Monday,
       Monday + 1},
      {"all day", Monday, Monday + 2, true, u"ada", 3000, ada, false, true, Monday, Monday + 1},
      {"timed, all-day only", Monday + 0.5, Monday + 0.6, false, u"ada", 3000, ada, true, false, 0, 0},
      {"all day, all-day only", Monday, Monday + 1, true, u"ada", 3000, ada, true, true, Monday, Monday},
      {"a contact's birthday", Monday, Monday + 1, true, u"", 2000, ada, false, false, 0, 0},
      {"a task on the calendar", Monday, Monday + 1, true, u"", 4000, ada, false, false, 0, 0},
      {"another user's", Monday, Monday + 1, true, u"bob", 3000, ada, false, false, 0, 0},
      {"another user's, all rights", Monday, Monday + 1, true, u"bob", 3000, boss, false, true, Monday, Monday},
  };
  for (const Case& c : cases) {
    // The event's own colour 255 differs from the 65535 passed below, so the colour check tells
    // which of the two was used.
    TSchedulerEvent& e = NewEvent(store, c.Start, c.End, c.AllDay, c.Resource, c.Kind, 255);
    TPlannerItemSpec item;
    // An assertion rather than an expectation: the fields of item are worth checking only when the
    // returned verdict is the wanted one.
    ASSERT_EQ(TPlannerOverlay::CalendarEvent(e, c.Viewer, c.AllDayOnly, true, 65535, item), c.Shown) << c.Name;
    // Cancelled before the continue, so hidden rows give their event back too. From here on e must
    // not be touched, and item has to stand on its own.
    store.CancelEvent(e);
    if (!c.Shown) continue;
    EXPECT_DOUBLE_EQ(item.Start, c.WantStart) << c.Name;
    // The exclusive end lies within the day after the last covered day.
    EXPECT_GT(item.End, c.WantEndDay) << c.Name;
    // For 22:00 Monday to 02:00 Tuesday the last covered day is Monday + 1, so End must lie above
    // Monday + 1 and at most at Monday + 2. The upper bound is inclusive because an all-day event
    // may end exactly at the next midnight.
    EXPECT_LE(item.End, c.WantEndDay + 1) << c.Name;
    EXPECT_EQ(item.Color, 255) << c.Name;
    EXPECT_EQ(item.RecordId, 42);
    EXPECT_EQ(item.Text, u"Dentist");
  }
}

TEST(PlannerRules, CalendarItemsCarryTheirUrlAndColour) {
  TSchedulerDBStorage store;
  TSchedulerEvent& e = NewEvent(store, Monday + 0.5, Monday + 0.6, false, u"ada", 3000, 0);
  TPlannerItemSpec item;
  ASSERT_TRUE(TPlannerOverlay::CalendarEvent(e, {u"ada", false}, false, true, 65535, item));
  // The tag joins the event's date, its RecId and its resource. The event starts at noon, yet
  // formatting plain Monday gives the same text, since "ddddd" prints only the date. Building the
  // expectation with the same function keeps it independent of the local date format.
  EXPECT_EQ(item.Tag, "calendar://" + FormatDateTime("ddddd", Monday) + "@42^ada");
  EXPECT_EQ(item.Color, 16777215) << "no label colour is white";
  // Only the fourth argument changes: with false, the colour comes from the fifth argument instead
  // of the event.
  ASSERT_TRUE(TPlannerOverlay::CalendarEvent(e, {u"ada", false}, false, false, 65535, item));
  EXPECT_EQ(item.Color, 65535) << "the custom colour";
  store.CancelEvent(e);
}

// A start or due date of 0 counts as missing and hides the task. The year is tested against the
// due date: a task running from 30 December 2026 to 2 January 2027 is not shown for 2026. An empty
// resource matches a viewer with an empty name.
TEST(PlannerRules, TasksNeedBothDatesAndADueDateInTheYear) {
  const TPlannerViewer ada{u"ada", false};
  struct Case {
    const char* Name;
    TDateTime Start, Due;
    const char16_t* Resource;
    TPlannerViewer Viewer;
    bool Shown;
  } cases[] = {
      {"own", Monday, Monday + 3.5, u"ada", ada, true},
      {"no start", 0, Monday, u"ada", ada, false},
      {"no due date", Monday, 0, u"ada", ada, false},
      {"starts in the year, due the next", EncodeDate(2026, 12, 30), EncodeDate(2027, 1, 2), u"ada", ada, false},
      {"due on the year's last day", EncodeDate(2026, 12, 30), EncodeDate(2026, 12, 31) + 0.9, u"ada", ada, true},
      {"another user's", Monday, Monday + 1, u"bob", ada, false},
      {"another user's, all rights", Monday, Monday + 1, u"bob", {u"ada", true}, true},
      {"no user, no resource", Monday, Monday + 1, u"", {u"", false}, true},
  };
  for (const Case& c : cases) {
    TPlannerTaskRow row{9, c.Start, c.Due, c.Resource, u"Taxes", 31, 0};
    TPlannerItemSpec item;
    ASSERT_EQ(TPlannerOverlay::Task(row, 2026, c.Viewer, true, 255, item), c.Shown) << c.Name;
    if (!c.Shown) continue;
    // The tag puts the row's sixth value, 31, before its first, 9.
    EXPECT_EQ(item.Tag, "task://31/9");
    EXPECT_DOUBLE_EQ(item.Start, std::floor(c.Start)) << c.Name;
    EXPECT_GT(item.End, std::floor(c.Due)) << c.Name;
    // Unlike calendar events, a task must end strictly before the next midnight. Due at Monday +
    // 3.5, it ends between Monday + 3 and Monday + 4, both excluded, so a task due on 31 December
    // does not spill into the next year.
    EXPECT_LT(item.End, std::floor(c.Due) + 1) << c.Name;
    // The row's colour is 0, which becomes white here as it does for calendar events.
    EXPECT_EQ(item.Color, 16777215) << c.Name;
  }
  TPlannerItemSpec item;
  // Start and due date are the same day, which is still accepted. A nonzero row colour is kept
  // while the flag is true; the second call turns it off and gets the passed 255.
  ASSERT_TRUE(TPlannerOverlay::Task({9, Monday, Monday, u"ada", u"Taxes", 31, 128}, 2026, ada, true, 255, item));
  EXPECT_EQ(item.Color, 128);
  ASSERT_TRUE(TPlannerOverlay::Task({9, Monday, Monday, u"ada", u"Taxes", 31, 128}, 2026, ada, false, 255, item));
  EXPECT_EQ(item.Color, 255);
}

TEST(PlannerRules, CategoriesAreListedOnceWithoutRegardToCase) {
  std::vector<WideString> list;
  for (const char16_t* c : {u"Work", u"Home", u"work", u"HOME", u"None", u"Travel", u"Work"})
    AddPlannerCategory(list, c);
  // The first spelling and the order of first appearance win, so seven inputs leave four entries.
  EXPECT_EQ(list, (std::vector<WideString>{u"Work", u"Home", u"None", u"Travel"}));
}

// The codes form closed groups, 0 to 3, 4 to 5, 6 alone and 7 to 18, and stepping never crosses
// from one to the next. At a group's edge the matching Can function is false and the step returns
// the code unchanged: 4 goes back to 4, not 3, and 18 goes on to 18.
TEST(PlannerRules, PeriodCommandsStayInsideTheYear) {
  // code: can previous, previous, can next, next
  const std::map<Integer, std::array<Integer, 4>> table = {
      {0, {0, 0, 1, 1}},   {1, {1, 0, 1, 2}},   {2, {1, 1, 1, 3}},   {3, {1, 2, 0, 3}},   {4, {0, 4, 1, 5}},
      {5, {1, 4, 0, 5}},   {6, {0, 6, 0, 6}},   {7, {0, 7, 1, 8}},   {8, {1, 7, 1, 9}},   {17, {1, 16, 1, 18}},
      {18, {1, 17, 0, 18}}};
  for (const auto& [code, want] : table) {
    EXPECT_EQ(CanPreviousPlannerPeriod(code), want[0] == 1) << code;
    EXPECT_EQ(PreviousPlannerPeriod(code), want[1]) << code;
    EXPECT_EQ(CanNextPlannerPeriod(code), want[2] == 1) << code;
    EXPECT_EQ(NextPlannerPeriod(code), want[3]) << code;
  }
}

// A PlannerRecs row as the card reads it.
class TFakePlannerRow : public TEventCardRow {
public:
  // The map a column is stored in decides its type, and a name found in none of the three does not
  // exist for the card.
  std::map<std::string, WideString> Texts;
  std::map<std::string, TDateTime> Dates;
  std::map<std::string, Integer> Ints;
  bool HasColumn(const AnsiString& Name) const override {
    return Texts.count(Name) > 0 || Dates.count(Name) > 0 || Ints.count(Name) > 0;
  }
  bool IsDateTimeColumn(const AnsiString& Name) const override { return Dates.count(Name) > 0; }
  // Integer columns also read as decimal text, whereas a date column yields an empty string here
  // and has to be read through DateTime.
  WideString Text(const AnsiString& Name) const override {
    if (auto it = Texts.find(Name); it != Texts.end()) return it->second;
    if (auto it = Ints.find(Name); it != Ints.end()) return UTF8Decode(std::to_string(it->second));
    return WideString();
  }
  TDateTime DateTime(const AnsiString& Name) const override {
    auto it = Dates.find(Name);
    return it != Dates.end() ? it->second : 0;
  }
  Integer Int(const AnsiString& Name) const override {
    auto it = Ints.find(Name);
    return it != Ints.end() ? it->second : 0;
  }
  bool Bool(const AnsiString&) const override { return false; }
  AnsiString Bytes(const AnsiString&) const override { return AnsiString(); }
  WideString LookupName(const AnsiString&, Integer) const override { return WideString(); }
  Integer LookupColor(const AnsiString&, Integer) const override { return 0; }
};

TEST(PlannerRules, TheCardShowsTheEventWithItsType) {
  TFakePlannerRow row;
  row.Dates = {{"StartDate", Monday}, {"EndDate", Monday + 3}};
  row.Texts = {{"Description", u"Ski & sun"}, {"Notes", u"Pack\rboots"}, {"EventCategory", u"Travel"}};
  row.Ints = {{"EventTypeIndex", 2}, {"id", 0}};
  std::array<TSPEventType, 16> types;
  // Only slot 2 is filled for now, matching the row's EventTypeIndex.
  types[2] = {0x0000FF, 0xFFFFFF, u"Holiday"};
  // Captures by reference, so the changes made to row and types at the end of the test are seen by
  // later calls.
  auto value = [&](const char16_t* Field) { return U8(TPlannerCardFields::Value(row, Field, types.data()).Text); };
  EXPECT_EQ(value(u"From"), DateToStr(Monday));
  EXPECT_EQ(value(u"Until"), DateToStr(Monday + 3));
  // The end date is exclusive: Monday to Monday + 3 counts as 3 days, not 4.
  EXPECT_EQ(value(u"Days"), "3");
  EXPECT_EQ(value(u"Description"), "Ski & sun");
  EXPECT_EQ(value(u"EventType"), "Holiday");
  EXPECT_EQ(value(u"EventTypeIndex"), "Holiday");
  // The lowest byte of the stored colour is red, so 0x0000FF is written as #FF0000, with the byte
  // order reversed for the web notation.
  EXPECT_EQ(value(u"EventTypeColor"), "#FF0000");
  EXPECT_EQ(value(u"EventTypeFontColor"), "#FFFFFF");
  EXPECT_EQ(value(u"EventCategory"), "Travel");
  EXPECT_EQ(value(u"Colour"), "Unknown Field:Colour");
  // Escaped by the template, as every card value is.
  const WideString card = TPreviewCardTemplate::FillLine(u"<p>|~Field=Description~| |~Field=Comments~|</p>",
                                                         [&](const WideString& Field) {
                                                           return TPlannerCardFields::Value(row, Field, types.data());
                                                         });
  // The raw value keeps its plain ampersand, as checked above; only the filled line has it escaped
  // and the carriage return turned into a break. The row has no Comments column: that field takes
  // its text from Notes.
  EXPECT_EQ(U8(card), "<p>Ski &amp; sun Pack<br>boots</p>");
  // Index 40 has no entry in the 16-slot array, so the lookup must fall back to slot 0 before
  // reading it.
  row.Ints["EventTypeIndex"] = 40;
  types[0].Name = u"Meeting";
  EXPECT_EQ(value(u"EventType"), "Meeting") << "a type outside the fifteen reads as the first";
}

}  // namespace plannerrulestest
