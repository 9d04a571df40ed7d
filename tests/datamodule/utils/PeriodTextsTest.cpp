/*
 * Checks the counting of whole years, months and weeks between dates and the texts made from such
 * spans, along with zodiac signs and integers as text. D and T build dates and times, which add up
 * because a TDateTime counts days and holds the time of day as a fraction. Functions that take
 * both ends get fixed dates; those that measure up to today get dates worked back from Date(), so
 * the expected texts do not depend on the day of the run.
 */
#include <gtest/gtest.h>

#include "datamodule/utils/vx_utils.h"
#include "platform/rtl/DateTime.h"

namespace {

TDateTime D(Word y, Word m, Word d) { return EncodeDate(y, m, d); }
TDateTime T(Word h, Word n, Word s = 0, Word ms = 0) { return EncodeTime(h, n, s, ms); }

// The same day and month Years years before Day, 28 February for 29 February.
TDateTime YearsBefore(TDateTime day, Word years) {
  Word y, m, d;
  DecodeDate(day, y, m, d);
  if (m == 2 && d == 29 && !IsLeapYear(static_cast<Word>(y - years))) d = 28;
  return EncodeDate(static_cast<Word>(y - years), m, d);
}

TDateTime MonthsBefore(TDateTime day, int months) {
  Word y, m, d;
  DecodeDate(day, y, m, d);
  // Months are counted from year 0, which carries over years without a loop. For 13 months before
  // 15 June 2024: 2024 * 12 + 5 - 13 = 24280, and 24280 / 12 is 2023 with rest 4, so May 2023.
  int total = y * 12 + (m - 1) - months;
  const Word year = static_cast<Word>(total / 12), month = static_cast<Word>(total % 12 + 1);
  // A day the target month lacks becomes its last day: one month before 31 March 2023 is 28
  // February.
  if (d > DaysInAMonth(year, month)) d = DaysInAMonth(year, month);
  return EncodeDate(year, month, d);
}

TEST(WholeCounts, YearsMonthsAndWeeks) {
  EXPECT_EQ(WholeYearsBetween(D(2000, 2, 29), D(2001, 2, 28)), 0);
  EXPECT_EQ(WholeYearsBetween(D(2000, 2, 29), D(2001, 3, 1)), 1);
  EXPECT_EQ(WholeYearsBetween(D(2000, 5, 10), D(2010, 5, 10)), 10);
  // Counts round down, not toward zero: a single day, or half a day as in the next line, before
  // the start already gives -1.
  EXPECT_EQ(WholeYearsBetween(D(2000, 5, 10), D(2000, 5, 9)), -1);
  EXPECT_EQ(WholeYearsBetween(D(2000, 5, 10) + T(12, 0), D(2000, 5, 10)), -1);

  EXPECT_EQ(WholeMonthsBetween(D(2020, 3, 15), D(2022, 1, 10)), 21);
  EXPECT_EQ(WholeMonthsBetween(D(2020, 3, 15), D(2022, 3, 10)), 23);
  EXPECT_EQ(WholeMonthsBetween(D(2020, 3, 15), D(2022, 3, 15)), 24);
  EXPECT_EQ(WholeMonthsBetween(D(2020, 3, 15), D(2020, 4, 10)), 0);
  EXPECT_EQ(WholeMonthsBetween(D(2020, 3, 15), D(2020, 5, 15)), 2);
  EXPECT_EQ(WholeMonthsBetween(D(2020, 11, 30), D(2021, 2, 1)), 2);
  EXPECT_EQ(WholeMonthsBetween(D(2020, 3, 15), D(2020, 3, 14)), -1);

  EXPECT_EQ(WholeWeeksBetween(D(2024, 1, 1), D(2024, 1, 7)), 0);
  EXPECT_EQ(WholeWeeksBetween(D(2024, 1, 1), D(2024, 1, 8)), 1);
  // Fourteen calendar days, but only 13.5 days of time, so the second week is not full.
  EXPECT_EQ(WholeWeeksBetween(D(2024, 1, 1) + T(18, 0), D(2024, 1, 15) + T(6, 0)), 1);
  EXPECT_EQ(WholeWeeksBetween(D(2024, 1, 2), D(2024, 1, 1)), -1);

  const TDateTime today = Date();
  EXPECT_EQ(WholeYearsSince(YearsBefore(today, 3)), 3);
  EXPECT_EQ(WholeMonthsSince(MonthsBefore(today, 5)), 5);
  EXPECT_EQ(WholeWeeksSince(today - 21), 3);
  EXPECT_EQ(WholeWeeksSince(today + 1), -1);
}

TEST(AgeTexts, WeeksMonthsYearsAndFutureDates) {
  // 6 May is 40 days before this date, more than a whole month, and still reads as weeks; 70 days
  // go back to 6 April and read as two months.
  const TDateTime at = D(2024, 6, 15);
  const struct {
    TDateTime date;
    const char* text;
  } cases[] = {
      {at - 7, "1 week"},         {at - 40, "5 weeks"},     {at - 70, "2 months"},
      {MonthsBefore(at, 13), "1 year"}, {YearsBefore(at, 30), "30 years"}, {at - 6, "0 weeks"},
      {at, "0 weeks"},            {at + 1, "-1 weeks"},     {MonthsBefore(at, 11), "11 months"},
  };
  for (const auto& c : cases) EXPECT_EQ(AgeTextBetween(c.date, at), c.text) << c.date;

  const TDateTime today = Date();
  EXPECT_EQ(AgeText(today - 7), "1 week");
  EXPECT_EQ(AgeText(today - 40), "5 weeks");
  EXPECT_EQ(AgeText(today - 70), "2 months");
  EXPECT_EQ(AgeText(MonthsBefore(today, 13)), "1 year");
  EXPECT_EQ(AgeText(today + 3), "-1 weeks");
}

TEST(AgeTexts, AnniversaryNames) {
  const TDateTime today = Date();
  const struct {
    Word years;
    const char* name;
  } cases[] = {
      {1, " - Paper anniversary"},   {10, " - Tin (or aluminium) anniversary"},
      {25, " - Silver Jubilee anniversary"}, {50, " - Golden Jubilee"},
      {80, " - Oak wedding anniversary"}, {16, ""}, {18, ""}, {81, ""},
  };
  for (const auto& c : cases) {
    // The age opens the text; a year without a name, such as 16, adds nothing to it.
    const AnsiString age = c.years == 1 ? "1 year" : std::to_string(c.years) + " years";
    EXPECT_EQ(AnniversaryText(YearsBefore(today, c.years)), age + c.name) << c.years;
  }
  EXPECT_EQ(AnniversaryText(MonthsBefore(today, 6)), "6 months");
  EXPECT_EQ(AnniversaryText(today - 14), "2 weeks");
}

TEST(Zodiac, SignsAtTheirEnds) {
  const struct {
    Word month, day;
    const char* sign;
  } cases[] = {
      {1, 1, "Capricorn"},   {1, 19, "Capricorn"},  {1, 20, "Aquarius"},   {2, 18, "Aquarius"},
      {2, 19, "Pisces"},     {2, 29, "Pisces"},     {3, 20, "Pisces"},     {3, 21, "Aries"},
      {4, 19, "Aries"},      {4, 20, "Taurus"},     {5, 20, "Taurus"},     {5, 21, "Gemini"},
      {6, 21, "Gemini"},     {6, 22, "Cancer"},     {7, 22, "Cancer"},     {7, 23, "Leo"},
      {8, 21, "Leo"},        {8, 22, "Virgo"},      {9, 22, "Virgo"},      {9, 23, "Libra"},
      {10, 23, "Libra"},     {10, 24, "Scorpio"},   {11, 22, "Scorpio"},   {11, 23, "Sagittarius"},
      {12, 21, "Sagittarius"}, {12, 22, "Capricorn"}, {12, 31, "Capricorn"},
  };
  // The year 2000 is a leap year, so 29 February can be built; 23:59 shows that the time of day
  // does not push a last day into the next sign.
  for (const auto& c : cases)
    EXPECT_EQ(ZodiacSign(D(2000, c.month, c.day) + T(23, 59)), c.sign) << c.month << "/" << c.day;
  EXPECT_EQ(ZodiacSign(-700000), "");
}

class SpanTexts : public ::testing::Test {
protected:
  const TDateTime now = D(2024, 3, 10) + T(12, 0);
};

TEST_F(SpanTexts, DueIn) {
  const struct {
    TDateTime span;
    const char* text;
  } cases[] = {
      {T(1, 30), "1 hr 30 mins"},
      {T(2, 0), "2 hrs "},
      {T(1, 0), "1 hr "},
      {T(0, 1), "1 min"},
      {T(0, 0, 30), "now"},
      {0, "now"},
      {1 + T(5, 0), "1 day"},
      {3 + T(23, 59), "3 days"},
      // Under a day the other way shows the same pieces.
      {-T(2, 30), "2 hrs 30 mins"},
      {-(2 + T(1, 0)), "2 days"},
  };
  // From one day on the hours are dropped, and below a minute the text is "now". TimeAgoText adds
  // " ago" to the same text, except to "now"; after a whole hour this leaves two blanks, as the
  // hour piece ends in one.
  for (const auto& c : cases) {
    EXPECT_EQ(DueInText(false, now, now + c.span), c.text) << c.span;
    EXPECT_EQ(TimeAgoText(false, now, now + c.span),
              AnsiString(c.text) == "now" ? "now" : AnsiString(c.text) + " ago")
        << c.span;
  }
  // A span a hair short of an hour or a day counts as the whole.
  EXPECT_EQ(DueInText(false, now, now + 1 - 1e-10), "1 day");
}

TEST_F(SpanTexts, OverdueIsMarkedOnlyWhenAskedAndPast) {
  const TDateTime due = now - T(3, 0);
  // The mark needs both the flag and a first moment that lies before the second by at least a
  // minute.
  EXPECT_EQ(DueInText(true, due, now), "3 hrs OVERDUE");
  EXPECT_EQ(DueInText(false, due, now), "3 hrs ");
  EXPECT_EQ(DueInText(true, now + T(3, 0), now), "3 hrs ");
  EXPECT_EQ(DueInText(true, now - T(0, 0, 20), now), "now");
  EXPECT_EQ(DueInText(true, now - 2, now), "2 days OVERDUE");
  EXPECT_EQ(TimeAgoText(true, due, now), "3 hrs OVERDUE ago");
  EXPECT_EQ(TimeAgoText(false, now - 2, now), "2 days ago");
  EXPECT_EQ(TimeAgoText(true, now - T(0, 0, 59), now), "now");
}

TEST_F(SpanTexts, SignedAndPlainDurations) {
  // The sign follows the first moment as seen from the second. From a day on the units change from
  // hours and minutes to hrs and mins.
  EXPECT_EQ(SignedDurationText(now - T(2, 30), now), "-2 hours  30 minutes");
  EXPECT_EQ(SignedDurationText(now + T(2, 30), now), "2 hours  30 minutes");
  EXPECT_EQ(SignedDurationText(now + 1 + T(4, 15), now), "1 days  4 hrs  15 mins");
  EXPECT_EQ(SignedDurationText(now - (3 + T(0, 5)), now), "-3 days  0 hrs  5 mins");
  EXPECT_EQ(SignedDurationText(now, now), "0 hours  0 minutes");

  EXPECT_EQ(DurationText(now, now + 1 + T(2, 0)), "1 day 2 hours ");
  EXPECT_EQ(DurationText(now, now + 2 + T(1, 1)), "2 days 1 hour 1 min ");
  EXPECT_EQ(DurationText(now, now + T(0, 59)), "59 mins ");
  // Less than a minute, or an end before the start, gives an empty text.
  EXPECT_EQ(DurationText(now, now + T(0, 0, 45)), "");
  EXPECT_EQ(DurationText(now, now - T(5, 0)), "");
}

TEST_F(SpanTexts, SecondsBetweenCountsIn64Bits) {
  EXPECT_EQ(SecondsBetween(now, now + 1 + T(0, 0, 1, 500)), 86401);
  EXPECT_EQ(SecondsBetween(now, now + T(0, 0, 0, 999)), 0);
  EXPECT_EQ(SecondsBetween(now + T(0, 0, 10), now), -10);
  // An unset moment against a date of today: 45 361 days, beyond 32 bits.
  EXPECT_EQ(SecondsBetween(0, now), Int64(45361) * 86400 + 12 * 3600);
  // One factor is cast to Int64 first, since 45361 * 86400 = 3919190400 exceeds the 2147483647
  // that a 32-bit int can hold.
  EXPECT_EQ(SecondsBetween(now, 0), -(Int64(45361) * 86400 + 12 * 3600));
}

TEST(IntTexts, IntToStrSafe) {
  EXPECT_EQ(IntToStrSafe(0), "0");
  EXPECT_EQ(IntToStrSafe(-42), "-42");
  EXPECT_EQ(IntToStrSafe(2147483647), "2147483647");
}

}  // namespace
