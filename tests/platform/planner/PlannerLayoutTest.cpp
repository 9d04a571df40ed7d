#include <gtest/gtest.h>

#include <array>

#include "platform/planner/SPPlannerLayout.h"

namespace {

TEST(PlannerLayout, ViewCodesGiveFirstMonthAndCount) {
  struct Case {
    Integer Code, First, Count;
  };
  const Case cases[] = {{0, 1, 3},   {1, 4, 3},   {2, 7, 3},   {3, 10, 3},  {4, 1, 6},
                        {5, 7, 6},   {6, 1, 12},  {7, 1, 1},   {8, 2, 1},   {12, 6, 1},
                        {17, 11, 1}, {18, 12, 1}};
  for (const Case& c : cases) {
    Integer first = -5, count = -5;
    ASSERT_TRUE(SPPlannerViewRange(c.Code, first, count)) << c.Code;
    EXPECT_EQ(first, c.First) << c.Code;
    EXPECT_EQ(count, c.Count) << c.Code;
  }
  for (Integer code : {-1, 19, 100}) {
    Integer first = -5, count = -5;
    EXPECT_FALSE(SPPlannerViewRange(code, first, count)) << code;
    EXPECT_EQ(first, -5);
    EXPECT_EQ(count, -5);
  }
}

// Weekday of the 1st (1 = Monday) and length of every month, from a
// calendar outside this code.
struct MonthFacts {
  Integer Year;
  std::array<Integer, 12> FirstWeekday;
  std::array<Integer, 12> Days;
};
const MonthFacts Facts[] = {
    {2024, {1, 4, 5, 1, 3, 6, 1, 4, 7, 2, 5, 7}, {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}},
    {2025, {3, 6, 6, 2, 4, 7, 2, 5, 1, 3, 6, 1}, {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}},
};

TEST(PlannerLayout, EveryMonthOf2024And2025SitsUnderItsWeekdays) {
  for (const MonthFacts& f : Facts) {
    for (Integer m = 1; m <= 12; ++m) {
      const Integer first = f.FirstWeekday[m - 1], days = f.Days[m - 1];
      EXPECT_EQ(SPFirstDayPosition(f.Year, m), first) << f.Year << "-" << m;
      for (Integer p = 1; p <= SPDayPositions; ++p) {
        const Integer expected = p >= first && p < first + days ? p - first + 1 : 0;
        EXPECT_EQ(SPDayAtPosition(f.Year, m, p), expected) << f.Year << "-" << m << " position " << p;
      }
      // Every day of a month fits in the 37 positions.
      EXPECT_LE(first + days - 1, SPDayPositions);
    }
  }
  // 1 February 2025 is a Saturday, at position 6; 31 March 2024 a Sunday at 35.
  EXPECT_EQ(SPDayAtPosition(2025, 2, 6), 1);
  EXPECT_EQ(SPDayAtPosition(2025, 2, 5), 0);
  EXPECT_EQ(SPDayAtPosition(2024, 3, 35), 31);
  EXPECT_EQ(SPDayAtPosition(2025, 2, 0), 0);
  EXPECT_EQ(SPDayAtPosition(2025, 2, 38), 0);
}

TEST(PlannerLayout, WeekendColumnsAreTheSixthAndSeventhOfEachWeek) {
  for (Integer p = 1; p <= SPDayPositions; ++p) {
    const Integer inWeek = (p - 1) % 7 + 1;
    EXPECT_EQ(SPIsWeekendPosition(p), inWeek == 6 || inWeek == 7) << p;
  }
}

TEST(PlannerLayout, ItemDaysEndBeforeTheExclusiveEnd) {
  const TDateTime mar1 = EncodeDate(2025, 3, 1);
  const Integer d1 = static_cast<Integer>(mar1);
  struct Case {
    TDateTime Start, End;
    Integer First, Last;
  };
  const Case cases[] = {
      {mar1, mar1 + 3, d1, d1 + 2},               // 1 to 4 March covers 1, 2, 3 March
      {mar1, mar1 + 1, d1, d1},                   // one day
      {mar1 + 0.25, mar1 + 1.5, d1, d1 + 1},      // a timed end reaches into its day
      {mar1, mar1, d1, d1},                       // empty: its start day
      {mar1 + 2, mar1, d1 + 2, d1 + 2},           // ends before it starts
      {mar1 + 0.9, mar1 + 0.95, d1, d1},          // within one day
      {-1.5, -0.5, -2, -1},                       // before 1899: whole days downwards
  };
  for (const Case& c : cases) {
    Integer first = 0, last = 0;
    SPItemDays(c.Start, c.End, first, last);
    EXPECT_EQ(first, c.First) << c.Start << " " << c.End;
    EXPECT_EQ(last, c.Last) << c.Start << " " << c.End;
  }
}

TEST(PlannerLayout, ItemColourRule) {
  std::array<TSPEventType, SPEventTypeCount> types;
  for (Integer i = 0; i < SPEventTypeCount; ++i) types[i] = {RGB(i, 100, 200), RGB(200, i, 0), u"t"};
  struct Case {
    TColor Item, Bar, Text;
  };
  const Case cases[] = {
      {0, RGB(0, 100, 200), RGB(200, 0, 0)},       // type 0 draws with entry 1
      {7, RGB(7, 100, 200), RGB(200, 7, 0)},
      {14, RGB(14, 100, 200), RGB(200, 14, 0)},    // the last the program fills
      {15, RGB(15, 100, 200), RGB(200, 15, 0)},    // the sixteenth entry
      {16, 16, clWindowText},                      // any other value is the bar colour
      {RGB(0, 128, 255), RGB(0, 128, 255), clWindowText},
      {536870911, clWhite, clWindowText},          // no colour: white
      {-1, -1, clWindowText},
  };
  for (const Case& c : cases) {
    TColor bar = 1, text = 1;
    SPPlanItemColors(c.Item, types.data(), bar, text);
    EXPECT_EQ(bar, c.Bar) << c.Item;
    EXPECT_EQ(text, c.Text) << c.Item;
  }
}

TEST(PlannerLayout, ShiftedColoursClampEachChannel) {
  EXPECT_EQ(SPShiftColor(RGB(10, 100, 250), 16), RGB(26, 116, 255));
  EXPECT_EQ(SPShiftColor(RGB(10, 100, 250), -16), RGB(0, 84, 234));
  EXPECT_EQ(SPShiftColor(clWhite, 48), clWhite);
  EXPECT_EQ(SPShiftColor(clBlack, -64), clBlack);
}

}  // namespace
