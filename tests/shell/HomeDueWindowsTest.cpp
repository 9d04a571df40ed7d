// The date windows of the home page's due and finance panels, the event time
// lines and titles, and the statement of the tasks due panel: window-free.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "datamodule/utils/vx_utils.h"
#include "platform/rtl/DateTime.h"
#include "shell/HomeDueWindows.h"

namespace {

TDateTime D(Word Y, Word M, Word Day) { return EncodeDate(Y, M, Day); }

// The Any and None flags are looked at first, so the bounds of such a window never enter a
// comparison. A bounded window is written out to the millisecond, because its end lies at
// 23:59:59.999.
std::string Text(const TDueDateWindow& W) {
  if (W.Any) return "any";
  if (W.None) return "none";
  return std::string(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", W.Start)) + " " +
         std::string(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", W.End));
}

// Builds the text that Text gives for a window of whole days, so two days are enough to state an
// expectation. Comparing texts avoids comparing doubles bit by bit.
std::string Span(const char* First, const char* Last) {
  return std::string(First) + " 00:00:00.000 " + Last + " 23:59:59.999";
}

// A calendar window's selection as a test sets it.
class TFakeSelection : public TCalendarDateSelection {
public:
  // The days come back in the order the test set them, unsorted, which the test of the calendar
  // codes relies on.
  std::vector<TDateTime> SelectedDays() override { return Days; }
  void NavigatorRange(TDateTime& First, TDateTime& Last) override {
    First = RangeFirst;
    Last = RangeLast;
  }
  std::vector<TDateTime> Days;
  TDateTime RangeFirst = 0, RangeLast = 0;
};

TEST(HomeDueWindowsTest, EveryCodeSpansItsDaysAroundAWednesday) {
  // 15 January 2025 is a Wednesday.
  const TDateTime s = D(2025, 1, 15) + 0.6;
  // The reference time is 14:24 (0.6 of a day), so the expected midnights also show that the time
  // of day is dropped. Code 9 runs from the 15th to 15 + 7 = the 22nd, both included; code 17 goes
  // 21 days each way, from 25 December to 5 February. Codes 18 and -1 lie outside the known range
  // and select nothing.
  const std::vector<std::pair<Integer, std::string>> cases = {
      {0, "any"},
      {1, Span("2025-01-15", "2025-01-15")},
      {2, Span("2025-01-01", "2025-01-31")},
      {3, Span("2025-01-01", "2025-01-31")},
      {4, Span("2025-01-13", "2025-01-19")},
      {5, Span("2025-01-15", "2025-01-15")},
      {6, Span("2025-01-14", "2025-01-15")},
      {7, Span("2025-01-15", "2025-01-16")},
      {8, Span("2025-01-14", "2025-01-16")},
      {9, Span("2025-01-15", "2025-01-22")},
      {10, Span("2025-01-15", "2025-01-29")},
      {11, Span("2025-01-15", "2025-02-05")},
      {12, Span("2025-01-14", "2025-01-22")},
      {13, Span("2025-01-14", "2025-01-29")},
      {14, Span("2025-01-14", "2025-02-05")},
      {15, Span("2025-01-08", "2025-01-22")},
      {16, Span("2025-01-01", "2025-01-29")},
      {17, Span("2024-12-25", "2025-02-05")},
      {18, "none"},
      {-1, "none"},
  };
  // Without a calendar, code 1 falls back to the day itself and code 2 to its month.
  for (const auto& [code, expected] : cases) EXPECT_EQ(Text(DueDateWindow(code, s, nullptr)), expected) << code;
}

TEST(HomeDueWindowsTest, MonthEndsWeeksAcrossMonthsAndLeapDays) {
  // The days are chosen where adding a day or finding a week crosses a boundary: 29 February 2024
  // plus one is 1 March, and Tuesday 31 December 2024 belongs to the week from Monday the 30th to
  // Sunday 5 January.
  const std::vector<std::tuple<TDateTime, Integer, std::string>> cases = {
      {D(2024, 2, 29), 3, Span("2024-02-01", "2024-02-29")},
      {D(2024, 2, 29), 7, Span("2024-02-29", "2024-03-01")},
      {D(2025, 2, 28), 3, Span("2025-02-01", "2025-02-28")},
      {D(2024, 12, 31), 4, Span("2024-12-30", "2025-01-05")},
      {D(2024, 12, 31), 8, Span("2024-12-30", "2025-01-01")},
      // A Sunday ends its week, a Monday starts one.
      {D(2025, 6, 1), 4, Span("2025-05-26", "2025-06-01")},
      {D(2025, 6, 2), 4, Span("2025-06-02", "2025-06-08")},
      {D(2025, 4, 30), 3, Span("2025-04-01", "2025-04-30")},
  };
  for (const auto& [day, code, expected] : cases)
    EXPECT_EQ(Text(DueDateWindow(code, day, nullptr)), expected) << FormatDateTime("yyyy-mm-dd", day) << " " << code;
}

TEST(HomeDueWindowsTest, CalendarCodesReadTheCalendarSelection) {
  const TDateTime s = D(2025, 1, 15);
  TFakeSelection calendar;
  // Deliberately unsorted: the first entry is the 4th and the last the 9th, while a sorted list
  // would start at the 2nd.
  calendar.Days = {D(2025, 3, 4), D(2025, 3, 2), D(2025, 3, 9)};
  calendar.RangeFirst = D(2025, 2, 24);
  calendar.RangeLast = D(2025, 4, 6);
  // First and last of the days in the scheduler's order, not the smallest and largest.
  EXPECT_EQ(Text(DueDateWindow(1, s, &calendar)), Span("2025-03-04", "2025-03-09"));
  // Code 2 takes the navigator's visible range, here six full weeks around March, and ignores the
  // selected days.
  EXPECT_EQ(Text(DueDateWindow(2, s, &calendar)), Span("2025-02-24", "2025-04-06"));
  calendar.Days.clear();
  const TDueDateWindow none = DueDateWindow(1, s, &calendar);
  // With no day selected both ends are day 1.0, a single instant. The reference day lies after it
  // and 0 before it, so neither is contained.
  EXPECT_EQ(none.Start, 1.0);
  EXPECT_EQ(none.End, 1.0);
  EXPECT_FALSE(none.Contains(s));
  EXPECT_FALSE(none.Contains(0));
}

TEST(HomeDueWindowsTest, TheEventsPanelWindows) {
  const TDateTime s = D(2025, 1, 15) + 0.25;
  // Code 0 is not an unlimited window here, unlike in DueDateWindow: it starts at day 1.0 and
  // stops at the end of the current month.
  const TDueDateWindow any = EventsDueWindow(0, s);
  EXPECT_FALSE(any.Any);
  EXPECT_EQ(any.Start, 1.0);
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", any.End), "2025-01-31 23:59:59.999");
  EXPECT_EQ(Text(EventsDueWindow(1, s)), Span("2025-01-15", "2025-01-15"));
  // Code 2 is the single day for events, while DueDateWindow without a calendar makes it the whole
  // month.
  EXPECT_EQ(Text(EventsDueWindow(2, s)), Span("2025-01-15", "2025-01-15"));
  EXPECT_EQ(Text(EventsDueWindow(9, s)), Span("2025-01-15", "2025-01-22"));
  EXPECT_TRUE(EventsDueWindow(18, s).None);
  // Both ends are in the window, a millisecond beyond is not.
  const TDueDateWindow day = DueDateWindow(5, s, nullptr);
  EXPECT_TRUE(day.Contains(D(2025, 1, 15)));
  EXPECT_TRUE(day.Contains(day.End));
  EXPECT_FALSE(day.Contains(D(2025, 1, 16)));
  // A day has 86400000 milliseconds, so this is 14 January at 23:59:59.999.
  EXPECT_FALSE(day.Contains(D(2025, 1, 15) - 1.0 / 86400000));
}

TEST(HomeDueWindowsTest, EventTimeLinesKeepTheRealDateForTheirDayWords) {
  const TDateTime today = D(2025, 1, 15);
  // A day is 1.0 and has 1440 minutes, so 11:30 adds 690 / 1440.
  auto at = [](TDateTime Day, int H, int M) { return Day + (H * 60 + M) / 1440.0; };
  // Expected dates and times go through the same formatter as the tested code, so the cases don't
  // depend on one fixed date format.
  auto fmt = [](const char* F, TDateTime V) { return UTF8Decode(FormatDateTime(F, V)); };
  const TDateTime other = D(2025, 1, 20);
  struct TCase {
    TDueEventTimes Event;
    bool Duration;
    WideString Expected;
  };
  // The end of an all-day event is exclusive: a start on the 20th and an end on the 23rd make 3
  // days. A timed event gets a day word only when it starts and ends on the same near day;
  // otherwise the long date follows the end. The start carries a short date only when it isn't
  // today and the event runs past midnight.
  const std::vector<TCase> cases = {
      {{today, today + 1, true}, true, u"All Day Today (1 day)"},
      {{today + 1, today + 2, true}, false, u"All Day Tomorrow"},
      {{today - 1, today, true}, false, u"All Day Yesterday"},
      {{other, other + 3, true}, true, u"All Day " + fmt("dddddd", other) + u" (3 days)"},
      {{at(today, 10, 0), at(today, 11, 30), false}, true,
       fmt("t", at(today, 10, 0)) + u" to " + fmt("t", at(today, 11, 30)) + u" Today (1 hr 30 mins)"},
      {{at(today + 1, 9, 0), at(today + 1, 9, 45), false}, false,
       fmt("t", at(today + 1, 9, 0)) + u" to " + fmt("t", at(today + 1, 9, 45)) + u" Tomorrow"},
      {{at(today, 22, 0), at(today + 1, 2, 0), false}, false,
       fmt("t", at(today, 22, 0)) + u" to " + fmt("t, dddddd", at(today + 1, 2, 0))},
      {{at(other, 8, 0), at(other, 9, 0), false}, false,
       fmt("t", at(other, 8, 0)) + u" to " + fmt("t, dddddd", at(other, 9, 0))},
      {{at(other, 23, 0), at(other + 1, 1, 0), false}, false,
       fmt("t ddddd", at(other, 23, 0)) + u" to " + fmt("t, dddddd", at(other + 1, 1, 0))},
  };
  // Today is passed in rather than read from the clock, so the day words stay the same whenever
  // the test runs.
  for (const TCase& c : cases) EXPECT_EQ(EventTimeLine(c.Event, today, c.Duration), c.Expected) << UTF8Encode(c.Expected);
}

TEST(HomeDueWindowsTest, TitlesPrioritiesAndStatusTexts) {
  // The events title has a singular form and a trailing space; the tasks title has neither, so one
  // task reads "1 Tasks Due".
  EXPECT_EQ(EventsDueTitle(0), u"No Events Due ");
  EXPECT_EQ(EventsDueTitle(1), u"1 Event Due ");
  EXPECT_EQ(EventsDueTitle(4), u"4 Events Due ");
  EXPECT_EQ(TasksDueTitle(0), u"No Tasks Due");
  EXPECT_EQ(TasksDueTitle(1), u"1 Tasks Due");
  EXPECT_EQ(TasksDueTitle(12), u"12 Tasks Due");
  EXPECT_EQ(TaskPriorityText(1), u"Normal");
  EXPECT_EQ(TaskPriorityText(4), u"Urgent");
  EXPECT_EQ(TaskPriorityText(5), u"");
  bool all[6] = {true, true, true, true, true, true};
  EXPECT_TRUE(TaskStatusPasses(u"Waiting for something", all));
  // Exact texts only.
  EXPECT_FALSE(TaskStatusPasses(u"completed", all));
  EXPECT_FALSE(TaskStatusPasses(u"Waiting For Someone", all));
  EXPECT_FALSE(TaskStatusPasses(u"", all));
  // The flag at index 2 belongs to Completed: clearing it stops that status while Deferred still
  // passes.
  bool noCompleted[6] = {true, true, false, true, true, true};
  EXPECT_FALSE(TaskStatusPasses(u"Completed", noCompleted));
  EXPECT_TRUE(TaskStatusPasses(u"Deferred", noCompleted));
}

TEST(HomeDueWindowsTest, TheTasksStatementNamesItsBoundsAndNeverSplicesThem) {
  const TDateTime s = D(2025, 1, 15);
  TTasksDueFilter filter;
  filter.DateCodes[0] = 5;   // due today
  filter.DateCodes[1] = 5;   // start today
  filter.DateCodes[2] = 18;  // above 17: no condition
  filter.DateCodes[4] = 9;   // tickle
  filter.FolderId = 4;
  filter.IncludeOverdue = true;
  const TTasksDueQuery user = TasksDueQuery(filter, s, nullptr);
  EXPECT_TRUE(user.NeedsResource);
  // Names and Bounds run in parallel. The due and start conditions both use code 5 and share one
  // pair, so it is listed once; code 9 gets a pair with the code in its names, and the overdue
  // part adds its lower bound last.
  EXPECT_EQ(user.Names, (std::vector<AnsiString>{"sot", "eot", "soc9", "eoc9", "bot"}));
  EXPECT_EQ(user.Bounds[0], s);
  EXPECT_EQ(user.Bounds[1], DayEnd(s));
  EXPECT_EQ(user.Bounds[2], s);
  // Code 9 ends seven days on, at the last millisecond of 22 January.
  EXPECT_EQ(user.Bounds[3], DayEnd(s + 7));
  EXPECT_EQ(user.Bounds[4], 1.0);
  const std::string sql = UTF8Encode(user.Sql);
  EXPECT_NE(sql.find("DueDate >= :sot AND DueDate <= :eot"), std::string::npos) << sql;
  EXPECT_NE(sql.find("StartDate >= :sot AND StartDate <= :eot"), std::string::npos) << sql;
  EXPECT_NE(sql.find("TickleDate >= :soc9"), std::string::npos) << sql;
  EXPECT_EQ(sql.find("CompletedDate"), std::string::npos) << sql;
  EXPECT_NE(sql.find("Done = False"), std::string::npos) << sql;
  // Others' overdue rows: strictly between; no date is written into the text.
  EXPECT_NE(sql.find("OR (ResourceID = :res AND Done = False AND DueDate > :bot AND DueDate < :sot)"), std::string::npos)
      << sql;
  // Finding no year in the text shows that the dates travel only as parameters.
  EXPECT_EQ(sql.find("2025"), std::string::npos) << sql;
  EXPECT_NE(sql.find("ORDER BY DueDate"), std::string::npos);

  filter.Administrator = true;
  filter.StatusClosed = true;  // both: no condition on Done in the main part
  const TTasksDueQuery admin = TasksDueQuery(filter, s, nullptr);
  // NeedsResource must agree with the text: an administrator's statement has no :res, so there is
  // nothing to bind for it.
  EXPECT_FALSE(admin.NeedsResource);
  const std::string adminSql = UTF8Encode(admin.Sql);
  EXPECT_NE(adminSql.find("ResourceID <> ''"), std::string::npos);
  // The administrator's overdue part includes both bounds, whereas the user's part above excludes
  // them.
  EXPECT_NE(adminSql.find("OR (Done = False AND DueDate >= :bot AND DueDate <= :sot)"), std::string::npos) << adminSql;
  EXPECT_EQ(adminSql.find(":res"), std::string::npos);
  // The whole main part is compared here, which also proves that no condition on Done slipped in.
  // The folder number is written into the text, not bound.
  EXPECT_NE(adminSql.find("(ResourceID <> '' AND DueDate >= :sot AND DueDate <= :eot AND StartDate >= :sot AND "
                          "StartDate <= :eot AND TickleDate >= :soc9 AND TickleDate <= :eoc9 AND FolderId = 4) OR"),
            std::string::npos)
      << adminSql;
}

}  // namespace
