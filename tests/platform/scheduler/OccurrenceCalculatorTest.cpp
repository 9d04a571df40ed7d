// The occurrence calculator: each kind and variant as a table of first,
// n-th, count and range-end answers; a random run against a plain day-by-day
// model; and the pattern test as a table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "SchedulerTestSupport.h"
#include "platform/rtl/DateTime.h"
#include "platform/scheduler/SchedulerRecurrence.h"
#include "tests/support/EnvNumber.h"

namespace {

using sched_test::Day;
using sched_test::Pattern;
using sched_test::Ymd;

// Checks the occurrence calculator from three sides. Hand-worked tables give known dates for the
// pattern kinds, the range ends and the patterns to be refused; then random patterns run through
// both the calculator and a slow model that asks of one day after another whether the rule takes
// it. The model calls none of the calculator's methods, so agreement on index, start, finish,
// windows and counts means something. Indexes count from 0 throughout, and a date is a day number
// whose fraction is the time of day.
struct TKindCase {
  const char* Name;
  TSchedulerEvent Event;
  // The first four occurrence days, as year-month-day numbers.
  std::vector<int> FirstDays;
  // Occurrence index 20's day.
  int Day20;
};

// One event variable is changed step by step, and a field not set again keeps its value from the
// row before, so moving or removing a row can alter those after it. RecurKind is 0 for daily, 1
// weekly, 2 monthly and 3 yearly.
std::vector<TKindCase> KindCases() {
  // 5 January 2026 is a Monday.
  std::vector<TKindCase> cases;
  // Takes the event by value, so later changes to e leave the stored rows alone.
  auto add = [&](const char* name, TSchedulerEvent e, std::vector<int> first, int day20) {
    cases.push_back({name, std::move(e), std::move(first), day20});
  };
  TSchedulerEvent e = Pattern(Day(2026, 1, 5, 9), 60);
  e.Recurrence.RecurKind = 0;
  e.Recurrence.DayKind = 1;
  e.Recurrence.Interval = 3;
  add("every 3 days", e, {20260105, 20260108, 20260111, 20260114}, 20260306);
  e.Recurrence.DayKind = 2;
  e.Recurrence.Interval = 1;
  e.StartDate = Day(2026, 1, 8, 9);  // a Thursday
  e.EndDate = e.StartDate + 1.0 / 24;
  // Start, end and pattern start move together. Moving the start alone would change the length and
  // leave the series beginning on the 5th.
  e.Recurrence.PatternStart = std::floor(e.StartDate);
  add("every weekday", e, {20260108, 20260109, 20260112, 20260113}, 20260205);
  e = Pattern(Day(2026, 1, 7, 9), 60);  // a Wednesday
  e.Recurrence.RecurKind = 1;
  e.Recurrence.Interval = 2;
  // Bit 0 is Sunday and bit 6 Saturday. The start is a Wednesday, so its week gives two days, the
  // 7th and 9th; the Monday before is not counted. The next week taken is two weeks on, from the
  // 19th. With three a fortnight after that, indexes 17 to 19 fall in the week of 30 March and 20
  // is Monday 13 April.
  e.Recurrence.WeekdaySet = 0b0101010;  // Monday, Wednesday, Friday
  add("every 2 weeks on Monday, Wednesday and Friday", e, {20260107, 20260109, 20260119, 20260121}, 20260413);
  e.Recurrence.WeekdaySet = 0b1000001;  // Sunday and Saturday: Sunday ends the week
  e.Recurrence.Interval = 1;
  add("weekly on the weekend", e, {20260110, 20260111, 20260117, 20260118}, 20260321);
  e = Pattern(Day(2026, 1, 31, 9), 60);
  e.Recurrence.RecurKind = 2;
  e.Recurrence.DayKind = 0;
  e.Recurrence.DayIndex = 31;
  e.Recurrence.Interval = 1;
  add("day 31 of every month: the last day of shorter months", e, {20260131, 20260228, 20260331, 20260430},
      20270930);
  e = Pattern(Day(2026, 1, 15, 9), 60);
  e.Recurrence.RecurKind = 2;
  e.Recurrence.DayKind = 0;
  e.Recurrence.DayIndex = 10;
  e.Recurrence.Interval = 2;
  // The two-month step counts from the start's own month. January's 10th is already past on the
  // 15th, so the first is in March, not February, and index 20 is 40 months later, in July 2029.
  add("day 10 of every 2 months, starting after the 10th", e, {20260310, 20260510, 20260710, 20260910}, 20290710);
  e = Pattern(Day(2026, 1, 1, 9), 60);
  e.Recurrence.RecurKind = 2;
  e.Recurrence.DayKind = 2;
  // 5 stands for the last one, not the fifth: 31 January 2026 is a Saturday, so the last weekday
  // is Friday the 30th.
  e.Recurrence.DayIndex = 5;
  e.Recurrence.Interval = 1;
  add("the last weekday of every month", e, {20260130, 20260227, 20260331, 20260430}, 20270930);
  // From 4 up the kind names a day of the week, 4 being Sunday, so 4 + 2 is Tuesday.
  e.Recurrence.DayKind = 4 + 2;  // Tuesday
  e.Recurrence.DayIndex = 2;
  add("the second Tuesday of every month", e, {20260113, 20260210, 20260310, 20260414}, 20270914);
  e.Recurrence.DayKind = 3;
  e.Recurrence.DayIndex = 1;
  add("the first weekend day of every month", e, {20260103, 20260201, 20260301, 20260404}, 20270904);
  e.Recurrence.DayKind = 1;
  e.Recurrence.DayIndex = 4;
  e.Recurrence.Interval = 3;
  add("the fourth day of every 3 months", e, {20260104, 20260404, 20260704, 20261004}, 20310104);
  e = Pattern(Day(2026, 1, 1, 9), 60);
  e.Recurrence.RecurKind = 3;
  e.Recurrence.DayKind = 0;
  // For a yearly pattern Interval holds the month, not a step.
  e.Recurrence.Interval = 2;  // February
  e.Recurrence.DayIndex = 29;
  add("every February 29: the 28th in other years", e, {20260228, 20270228, 20280229, 20290228}, 20460228);
  e.Recurrence.Interval = 11;
  e.Recurrence.DayKind = 4 + 4;  // Thursday
  // The fourth, not the last: November 2028 has a fifth Thursday on the 30th, yet the 23rd is
  // expected.
  e.Recurrence.DayIndex = 4;
  add("the fourth Thursday of November", e, {20261126, 20271125, 20281123, 20291122}, 20461122);
  return cases;
}

TEST(OccurrenceCalculator, EachKindGivesItsFirstAndNthOccurrences) {
  for (const TKindCase& c : KindCases()) {
    SCOPED_TRACE(c.Name);
    TSchedulerOccurrenceCalculator calculator(c.Event);
    ASSERT_TRUE(calculator.PatternValid());
    calculator.Reset();
    for (size_t i = 0; i < c.FirstDays.size(); ++i) {
      ASSERT_TRUE(calculator.Next());
      EXPECT_EQ(Ymd(calculator.Current().Start), c.FirstDays[i]) << "occurrence " << i;
      EXPECT_EQ(calculator.Current().Index, static_cast<Integer>(i));
      // Every occurrence keeps the time of day and the length.
      EXPECT_NEAR(calculator.Current().Start - std::floor(calculator.Current().Start), 9.0 / 24, 1e-9);
      EXPECT_NEAR(calculator.Current().Finish - calculator.Current().Start, 1.0 / 24, 1e-9);
    }
    TSchedulerOccurrence o;
    ASSERT_TRUE(calculator.First(o));
    EXPECT_EQ(Ymd(o.Start), c.FirstDays[0]);
    // Index 20 is the twenty-first occurrence, so counting up to its start and asking for the end
    // of a series of 21 must both lead back to it.
    ASSERT_TRUE(calculator.Occurrence(20, o));
    EXPECT_EQ(Ymd(o.Start), c.Day20);
    EXPECT_EQ(o.Index, 20);
    // Counting up to an occurrence includes it; a minute before, not.
    EXPECT_EQ(calculator.CountUpTo(o.Start), 21);
    EXPECT_EQ(calculator.CountUpTo(o.Start - 1.0 / 1440), 20);
    TSchedulerOccurrence last;
    ASSERT_TRUE(TSchedulerOccurrenceCalculator::RangeEndForCount(c.Event, 21, last));
    EXPECT_EQ(last.Start, o.Start);
  }
}

TEST(OccurrenceCalculator, TheRangeEndsByCountOrByDateOrNever) {
  TSchedulerEvent e = Pattern(Day(2026, 3, 2, 10), 30);
  e.Recurrence.RecurKind = 0;
  e.Recurrence.DayKind = 1;
  e.Recurrence.Interval = 1;
  // A limit above 0 ends the series by count, 0 ends it by RangeEnd, and -1 leaves it open. From 2
  // to 11 March is ten days, the end day included.
  struct {
    Integer Limit;
    TDateTime RangeEnd;
    Integer Count;  // occurrences within the first year; -1 every one
  } cases[] = {
      {5, -1, 5},
      {1, -1, 1},
      {0, Day(2026, 3, 11, 0), 10},        // the end day itself counts, whatever its time
      {0, Day(2026, 3, 11, 23.5), 10},
      {0, Day(2026, 3, 1, 0), 0},          // ends before it begins
      {-1, -1, 365},  // a year's worth in the window
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Limit);
    e.Recurrence.OccurrenceLimit = c.Limit;
    e.Recurrence.RangeEnd = c.RangeEnd;
    TSchedulerOccurrenceCalculator calculator(e);
    // The window's end is exclusive and lies a year after the first day, so an open daily series
    // gives 365, the last on 1 March 2027.
    const auto found = calculator.Between(Day(2026, 1, 1, 0), Day(2027, 3, 2, 0));
    EXPECT_EQ(static_cast<Integer>(found.size()), c.Count);
    if (c.Limit < 0) continue;
    EXPECT_EQ(calculator.CountUpTo(Day(2030, 1, 1, 0)), c.Count);
    TSchedulerOccurrence o;
    EXPECT_EQ(calculator.First(o), c.Count > 0);
    EXPECT_EQ(calculator.Occurrence(c.Count, o), false) << "nothing past the range";
    // Asked without the range, the pattern has as many as asked for.
    EXPECT_EQ(TSchedulerOccurrenceCalculator::UnboundedCountUpTo(e, Day(2026, 3, 31, 23)), 30);
  }
}

TEST(OccurrenceCalculator, ARangeStartNeverSetIsTheEventsStart) {
  TSchedulerEvent e = Pattern(Day(2026, 1, 7, 9), 60);
  // 0 means not set. The event's own start, Wednesday the 7th, counts instead, and the first
  // Monday after it is the 12th.
  e.Recurrence.PatternStart = 0;
  e.Recurrence.RecurKind = 1;
  e.Recurrence.WeekdaySet = 0b0000110;  // Monday and Tuesday
  TSchedulerOccurrence o;
  ASSERT_TRUE(TSchedulerOccurrenceCalculator(e).First(o));
  EXPECT_EQ(Ymd(o.Start), 20260112);
}

TEST(OccurrenceCalculator, BetweenListsOnlyTheOverlappingOnesOfASeriesWithoutEnd) {
  TSchedulerEvent e = Pattern(Day(2000, 1, 3, 23), 120);  // across midnight
  e.Recurrence.RecurKind = 1;
  e.Recurrence.WeekdaySet = 0b0000010;  // Mondays
  e.Recurrence.OccurrenceLimit = -1;
  TSchedulerOccurrenceCalculator calculator(e);
  // A Tuesday 00:00 to 00:30, 26 years later: Monday's occurrence reaches it.
  const auto found = calculator.Between(Day(2026, 1, 6, 0), Day(2026, 1, 6, 0.5));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(Ymd(found[0].Start), 20260105);
  // 9499 days lie between the two Mondays, so the index is 1357, counted from the start of the
  // series and not from the window.
  EXPECT_EQ(found[0].Index, (Day(2026, 1, 5, 0) - Day(2000, 1, 3, 0)) / 7);
  // The window runs from half an hour after one occurrence ends, at 01:00, to half an hour before
  // the next begins, at 23:00.
  EXPECT_TRUE(calculator.Between(Day(2026, 1, 6, 1.5), Day(2026, 1, 12, 22.5)).empty());
}

TEST(OccurrenceCalculator, APatternWithoutValidValuesHasNoOccurrence) {
  struct {
    const char* Name;
    Byte Kind;
    Byte DayKind;
    Integer DayIndex;
    Integer Interval;
    Byte Days;
  } cases[] = {
      {"daily every 0 days", 0, 1, 1, 0, 0},
      {"weekly without days", 1, 0, 1, 1, 0},
      {"monthly day 0", 2, 0, 0, 1, 0},
      {"monthly day 32", 2, 0, 32, 1, 0},
      {"monthly sixth Monday", 2, 5, 6, 1, 0},
      {"monthly day kind 11", 2, 11, 1, 1, 0},
      {"yearly February 30", 3, 0, 30, 2, 0},
      {"yearly month 13", 3, 0, 1, 13, 0},
      {"kind 4", 4, 0, 1, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TSchedulerEvent e = Pattern(Day(2026, 1, 5, 9), 60);
    e.Recurrence.RecurKind = c.Kind;
    e.Recurrence.DayKind = c.DayKind;
    e.Recurrence.DayIndex = c.DayIndex;
    e.Recurrence.Interval = c.Interval;
    e.Recurrence.WeekdaySet = c.Days;
    TSchedulerOccurrenceCalculator calculator(e);
    EXPECT_FALSE(calculator.PatternValid());
    TSchedulerOccurrence o;
    EXPECT_FALSE(calculator.First(o));
    EXPECT_TRUE(calculator.Between(0, 100000).empty());
    EXPECT_EQ(RecurrenceValidStatus(e), rvsInvalidPattern);
  }
}

TEST(RecurrenceValidStatus, TellsValidShortMonthsInvalidAndTooLong) {
  // An occurrence may last as long as the shortest gap to the next, but not longer. Monday and
  // Thursday leave gaps of 3 and 4 days, so 3 days pass. Day 31 leaves 28 days from 31 January to
  // 28 February, so 30 days fail, and that answer comes before the one about short months.
  // February 29 every year is plainly valid, although it also falls on the 28th.
  struct {
    const char* Name;
    Byte Kind;
    Byte DayKind;
    Integer DayIndex;
    Integer Interval;
    Byte Days;
    Integer Minutes;
    Integer Limit;
    TSchedulerRecurrenceValidStatus Status;
  } cases[] = {
      {"daily, an hour", 0, 1, 1, 1, 0, 60, 10, rvsValid},
      {"daily, a whole day", 0, 1, 1, 1, 0, 1440, 10, rvsValid},
      {"daily, 25 hours", 0, 1, 1, 1, 0, 1500, 10, rvsInvalidDuration},
      {"every 3 days, 3 days", 0, 1, 1, 3, 0, 3 * 1440, 10, rvsValid},
      {"every weekday, 2 days", 0, 2, 1, 1, 0, 2880, 10, rvsInvalidDuration},
      {"weekly Monday and Tuesday, 2 days", 1, 0, 1, 1, 0b0000110, 2880, 10, rvsInvalidDuration},
      {"weekly Monday and Thursday, 3 days", 1, 0, 1, 1, 0b0010010, 3 * 1440, 10, rvsValid},
      {"weekly without days", 1, 0, 1, 1, 0, 60, 10, rvsInvalidPattern},
      {"monthly day 28", 2, 0, 28, 1, 0, 60, 10, rvsValid},
      {"monthly day 29", 2, 0, 29, 1, 0, 60, 10, rvsReplaceOccurrenceDate},
      {"monthly day 31", 2, 0, 31, 1, 0, 60, 10, rvsReplaceOccurrenceDate},
      {"monthly day 31, 30 days", 2, 0, 31, 1, 0, 30 * 1440, 10, rvsInvalidDuration},
      {"monthly last Friday, 4 weeks", 2, 9, 5, 1, 0, 4 * 10080, 10, rvsValid},
      {"monthly last Friday, 5 weeks", 2, 9, 5, 1, 0, 5 * 10080, 10, rvsInvalidDuration},
      {"yearly February 29", 3, 0, 29, 2, 0, 60, 10, rvsValid},
      {"yearly February 30", 3, 0, 30, 2, 0, 60, 10, rvsInvalidPattern},
      {"ends before the first", 0, 1, 1, 1, 0, 60, 0, rvsInvalidPattern},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TSchedulerEvent e = Pattern(Day(2026, 1, 5, 9), c.Minutes);
    e.Recurrence.RecurKind = c.Kind;
    e.Recurrence.DayKind = c.DayKind;
    e.Recurrence.DayIndex = c.DayIndex;
    e.Recurrence.Interval = c.Interval;
    e.Recurrence.WeekdaySet = c.Days;
    e.Recurrence.OccurrenceLimit = c.Limit;
    // Only the last row, with limit 0, uses this end, four days before the first occurrence.
    e.Recurrence.RangeEnd = Day(2026, 1, 1, 0);
    EXPECT_EQ(RecurrenceValidStatus(e), c.Status);
  }
}

// ---- a random run against a plain day-by-day model --------------------------------------

// Whether the rule takes the day, asked of every day on its own.
bool ModelTakes(const TSchedulerRecurrenceInfo& R, Integer StartDay, Integer D) {
  // Day number 1 is a Sunday, so 0 means Sunday here; the second remainder keeps day numbers below
  // 1 in range.
  auto weekDay = [](Integer day) { return ((day - 1) % 7 + 7) % 7; };
  // Weeks begin on Monday: a Sunday gives (0 + 6) % 7 = 6 and goes back six days.
  auto monday = [&](Integer day) { return day - (weekDay(day) + 6) % 7; };
  Word y = 0, m = 0, dd = 0, y0 = 0, m0 = 0, d0 = 0;
  DecodeDate(D, y, m, dd);
  DecodeDate(StartDay, y0, m0, d0);
  auto kindOk = [&](Integer day) {
    const Integer w = weekDay(day);
    switch (R.DayKind) {
      case 1: return true;
      case 2: return w >= 1 && w <= 5;
      case 3: return w == 0 || w == 6;
      default: return w == R.DayKind - 4;
    }
  };
  // Whether D is the rule's day of its month.
  auto monthDayOk = [&]() {
    const Integer length = DaysInAMonth(y, m);
    // A day beyond the month's length falls on its last day: 31 in April is the 30th.
    if (R.DayKind == 0) return dd == std::min<Integer>(R.DayIndex, length);
    if (!kindOk(D)) return false;
    // Counts the matching days on both sides of D. The second Tuesday has one Tuesday before it, 1
    // + 1 == 2; the last has none after it.
    Integer before = 0, after = 0;
    for (Integer k = 1; k < dd; ++k)
      if (kindOk(D - dd + k)) ++before;
    for (Integer k = dd + 1; k <= length; ++k)
      if (kindOk(D - dd + k)) ++after;
    return R.DayIndex == 5 ? after == 0 : before + 1 == R.DayIndex;
  };
  switch (R.RecurKind) {
    case 0:
      if (R.DayKind == 2) return weekDay(D) >= 1 && weekDay(D) <= 5;
      return (D - StartDay) % R.Interval == 0;
    case 1:
      // Compares the Mondays of the two weeks, so the interval counts calendar weeks and not
      // seven-day spans from the start day.
      return ((R.WeekdaySet >> weekDay(D)) & 1) && ((monday(D) - monday(StartDay)) / 7) % R.Interval == 0;
    case 2:
      return ((y * 12 + m) - (y0 * 12 + m0)) % R.Interval == 0 && monthDayOk();
    default:
      // Interval is the month here, and a year interval of 0 counts as 1.
      return m == R.Interval && (y - y0) % std::max<Integer>(1, R.YearInterval) == 0 && monthDayOk();
  }
}

std::vector<TSchedulerOccurrence> ModelOccurrences(const TSchedulerEvent& E, Integer LastDay) {
  std::vector<TSchedulerOccurrence> out;
  const Integer start = static_cast<Integer>(std::floor(E.Recurrence.PatternStart));
  const TDateTime tod = E.StartDate - std::floor(E.StartDate);
  for (Integer d = start; d <= LastDay; ++d) {
    if (!ModelTakes(E.Recurrence, start, d)) continue;
    // Both ends are tested after the rule has taken the day, so rejected days do not use up the
    // limit. The end day itself still counts, whatever its time.
    if (E.Recurrence.OccurrenceLimit > 0 && static_cast<Integer>(out.size()) >= E.Recurrence.OccurrenceLimit) break;
    if (E.Recurrence.OccurrenceLimit == 0 && d > std::floor(E.Recurrence.RangeEnd)) break;
    const Integer index = static_cast<Integer>(out.size());
    out.push_back({index, d + tod, d + tod + (E.EndDate - E.StartDate)});
  }
  return out;
}

TSchedulerEvent RandomPattern(std::mt19937& Rng) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(Rng); };
  const Integer startDay = static_cast<Integer>(Day(2024, 1, 1, 0)) + pick(0, 800);
  // Starts fall on quarter hours. About one pattern in four lasts a whole day, and a length of 0
  // minutes can come up as well.
  TSchedulerEvent e = Pattern(startDay + pick(0, 95) / 4.0 / 24, pick(0, 3) == 0 ? 1440 : pick(0, 600));
  TSchedulerRecurrenceInfo& r = e.Recurrence;
  r.RecurKind = static_cast<Byte>(pick(0, 3));
  r.Interval = pick(1, 4);
  r.DayKind = static_cast<Byte>(pick(0, 10));
  r.DayIndex = r.DayKind == 0 ? pick(1, 31) : pick(1, 5);
  r.WeekdaySet = static_cast<Byte>(pick(1, 127));
  if (r.RecurKind == 0) r.DayKind = pick(0, 2) == 0 ? 2 : 1;
  if (r.RecurKind == 3) {
    r.Interval = pick(1, 12);
    r.YearInterval = pick(1, 2);
    // Taken from a leap year, so February may get the 29th but not the 30th, which would make the
    // pattern invalid.
    if (r.DayKind == 0) r.DayIndex = pick(1, DaysInAMonth(2000, static_cast<Word>(r.Interval)));
  }
  switch (pick(0, 2)) {
    case 0: r.OccurrenceLimit = pick(1, 60); break;
    // The end can fall before the start, which gives an empty series.
    case 1: r.OccurrenceLimit = 0; r.RangeEnd = startDay + pick(-3, 1500) + 0.5; break;
    default: r.OccurrenceLimit = -1;
  }
  return e;
}

TEST(OccurrenceCalculator, RandomPatternsMatchADayByDayModel) {
  const unsigned seed = EnvNumber("VX_OCCURRENCE_FUZZ_SEED", 9701);
  const unsigned rounds = EnvNumber("VX_OCCURRENCE_FUZZ_ROUNDS", 300);
  std::mt19937 rng(seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  const Integer lastDay = static_cast<Integer>(Day(2030, 12, 31, 0));
  for (unsigned round = 0; round < rounds; ++round) {
    const TSchedulerEvent e = RandomPattern(rng);
    SCOPED_TRACE("round " + std::to_string(round));
    const std::vector<TSchedulerOccurrence> model = ModelOccurrences(e, lastDay);
    TSchedulerOccurrenceCalculator calculator(e);
    // The whole walk.
    std::vector<TSchedulerOccurrence> walked;
    // A series without end would let Next go on for good, so the walk stops after the model's last
    // day.
    calculator.Reset();
    while (calculator.Next() && calculator.Current().Start < lastDay + 1) walked.push_back(calculator.Current());
    ASSERT_EQ(walked.size(), model.size());
    for (size_t i = 0; i < model.size(); ++i) {
      ASSERT_EQ(walked[i].Index, model[i].Index);
      ASSERT_DOUBLE_EQ(walked[i].Start, model[i].Start);
      ASSERT_DOUBLE_EQ(walked[i].Finish, model[i].Finish);
    }
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int q = 0; q < 8; ++q) {
      // A window somewhere, of a few hours to a few months.
      const TDateTime from = Day(2024, 1, 1, 0) + pick(-30, 2400) + pick(0, 23) / 24.0;
      // The latest window starts in July 2030 and the longest lasts 83 days, so it still ends
      // before lastDay. A window beyond that day would ask for occurrences the model has not
      // listed.
      const TDateTime to = from + pick(1, 2000) / 24.0;
      std::vector<TSchedulerOccurrence> expected;
      // A window takes what overlaps it; touching at an edge is not enough. An occurrence without
      // length has nothing to overlap with and is taken when its start lies in the window, the end
      // excluded.
      for (const auto& o : model)
        if (o.Finish > o.Start ? o.Start < to && o.Finish > from : o.Start >= from && o.Start < to)
          expected.push_back(o);
      const auto found = calculator.Between(from, to);
      ASSERT_EQ(found.size(), expected.size()) << "window " << from << " to " << to;
      for (size_t i = 0; i < found.size(); ++i) ASSERT_EQ(found[i].Index, expected[i].Index);
      Integer count = 0;
      for (const auto& o : model)
        if (o.Start <= to) ++count;
      ASSERT_EQ(calculator.CountUpTo(to), count);
      if (!model.empty()) {
        const Integer n = pick(0, static_cast<int>(model.size()) - 1);
        TSchedulerOccurrence o;
        ASSERT_TRUE(calculator.Occurrence(n, o));
        ASSERT_DOUBLE_EQ(o.Start, model[static_cast<size_t>(n)].Start);
      }
    }
  }
}

}  // namespace
