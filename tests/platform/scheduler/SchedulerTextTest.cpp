// The scheduler's texts: date-time rounding, the duration texts and the
// lead-time list, the recurrence description and the pattern sentence (with
// the English defaults of FormatSettings).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "SchedulerTestSupport.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Strings.h"
#include "platform/scheduler/SchedulerRecurrenceText.h"
#include "platform/scheduler/SchedulerUtils.h"

namespace {

using sched_test::Day;
using sched_test::Pattern;

// Turns the wide texts into narrow ones, so that the tables can use plain literals and a failure
// prints readable text.
std::string Utf8(const WideString& Text) { return UTF8Encode(Text); }

TEST(SchedulerUtils, RoundTimeGoesToTheNearestWholeMinute) {
  const TDateTime base = Day(2026, 4, 1, 10);
  struct {
    double Seconds;
    int Minutes;
  } cases[] = {{0, 0}, {29, 0}, {31, 1}, {59.9, 1}, {89, 1}, {91, 2}, {-20, 0}, {-40, -1}};
  // Offsets go both ways: 89 seconds is nearer to one minute than to two, and -40 seconds from
  // 10:00 is 9:59:20, which goes to 9:59.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Seconds);
    EXPECT_NEAR(RoundTime(base + c.Seconds / 86400), base + c.Minutes / 1440.0, 1e-9);
  }
}

// Each row reads a typed text into minutes and writes those minutes back in their canonical form.
// The unit depends on what divides well: 1728 / 1440 is 1.2 and gives days, 1500 gives 25 hours,
// and 1441 fits no larger unit and stays in minutes. A minus sign is dropped when reading.
TEST(SchedulerUtils, DurationTextsBothWays) {
  struct {
    const char16_t* Typed;
    bool Reads;
    Integer Minutes;
    const char* Canonical;
  } cases[] = {
      {u"2 h", true, 120, "2 hours"},
      {u"90", true, 90, "1.5 hours"},
      {u"10080", true, 10080, "1 week"},
      {u"2160", true, 2160, "1.5 days"},
      {u"61", true, 61, "61 minutes"},
      {u"1", true, 1, "1 minute"},
      {u"  1.5 Days ", true, 2160, "1.5 days"},
      {u"3 WEEKS", true, 30240, "3 weeks"},
      {u"1 week", true, 10080, "1 week"},
      {u"2w", true, 20160, "2 weeks"},
      {u"1 hour", true, 60, "1 hour"},
      {u"0.25 h", true, 15, "15 minutes"},
      {u"5 m", true, 5, "5 minutes"},
      {u"5 fortnights", true, 5, "5 minutes"},  // another word counts as minutes
      {u"-30", true, 30, "30 minutes"},
      {u"2.5", true, 2, "2 minutes"},           // rounded half to even
      {u"1728", true, 1728, "1.2 days"},
      {u"1500", true, 1500, "25 hours"},        // not a multiple of 72
      {u"1441", true, 1441, "1441 minutes"},
      {u"0", true, 0, "0 minutes"},
      {u"abc", false, 0, ""},
      {u"", false, 0, ""},
      {u"h 2", false, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.Typed));
    // No row yields -7, so finding it afterwards proves that a refused text did not write to the
    // variable.
    Integer minutes = -7;
    ASSERT_EQ(TextToDuration(c.Typed, minutes), c.Reads);
    if (!c.Reads) {
      EXPECT_EQ(minutes, -7) << "a refused text leaves the value";
      continue;
    }
    EXPECT_EQ(minutes, c.Minutes);
    EXPECT_EQ(Utf8(DurationToText(minutes)), c.Canonical);
    // The canonical text reads back as the same minutes.
    Integer again = 0;
    // This holds only if the text loses nothing. 1728 becomes "1.2 days" and 1.2 * 1440 is 1728
    // again, whereas 1441 shortened to "1 day" would come back as 1440.
    ASSERT_TRUE(TextToDuration(DurationToText(minutes), again));
    EXPECT_EQ(again, minutes);
  }
}

TEST(SchedulerUtils, TheLocalesDecimalSeparatorIsReadAndWritten) {
  // FormatSettings is global, so the other tests depend on it being put back. The checks in
  // between are EXPECT and not ASSERT, because a failed ASSERT would leave the test before the
  // last line restores it.
  const TFormatSettings saved = FormatSettings;
  FormatSettings.DecimalSeparator = ',';
  Integer minutes = 0;
  EXPECT_TRUE(TextToDuration(u"1,5 hours", minutes));
  EXPECT_EQ(minutes, 90);
  EXPECT_EQ(Utf8(DurationToText(90)), "1,5 hours");
  EXPECT_TRUE(TextToDuration(u"1.5 hours", minutes)) << "a point is read too";
  FormatSettings = saved;
}

TEST(SchedulerUtils, TheLeadTimeListAndItsNearestEntry) {
  const char* const captions[30] = {
      "0 minutes", "5 minutes", "10 minutes", "15 minutes", "20 minutes", "30 minutes", "1 hour",  "2 hours",
      "3 hours",   "4 hours",   "5 hours",    "6 hours",    "7 hours",    "8 hours",    "9 hours", "10 hours",
      "11 hours",  "12 hours",  "18 hours",   "1 day",      "2 days",     "3 days",     "4 days",  "1 week",
      "2 weeks",   "3 weeks",   "4 weeks",    "8 weeks",    "12 weeks",   "16 weeks"};
  // The loop runs over LeadTimeMinutes, so captions needs at least as many entries, in the same
  // order. A lead time added there needs its caption here.
  for (size_t i = 0; i < LeadTimeMinutes.size(); ++i) EXPECT_EQ(Utf8(DurationToText(LeadTimeMinutes[i])), captions[i]);
  struct {
    Integer Minutes;
    Integer Index;
  } nearest[] = {{0, 0}, {2, 0}, {3, 1}, {25, 4}, {45, 5}, {46, 6}, {900, 17}, {901, 18}, {1260, 18},
                 {1261, 19}, {200000, 29}, {7, 1}, {12, 2}, {13, 3}};
  // A tie goes to the shorter lead time: 45 lies midway between 30 and 60 and gives index 5, while
  // 46 gives 6. Values past the last entry, 16 weeks or 161280 minutes, stay at index 29.
  for (const auto& n : nearest) EXPECT_EQ(NearestLeadTimeIndex(n.Minutes), n.Index) << n.Minutes;
}

// A band runs from its first day up to but not including its second, so {1, 3} and {3, 5} share no
// day and fit in one lane. Lanes are given in the order of the bands, each looking only at the
// bands before it.
TEST(SchedulerUtils, BandsTakeTheLowestLaneFreeOverTheirDays) {
  using TBands = std::vector<std::pair<Integer, Integer>>;
  struct TCase {
    const char* Name;
    TBands Bands;
    std::vector<Integer> Lanes;
  };
  const TCase cases[] = {
      {"none", {}, {}},
      {"apart share a lane", {{1, 3}, {3, 5}, {5, 6}}, {0, 0, 0}},
      {"overlapping stack", {{1, 5}, {2, 3}, {4, 6}}, {0, 1, 1}},
      // The old stacking by order put the third into lane 2.
      {"a gap below is reused", {{1, 3}, {2, 4}, {3, 5}}, {0, 1, 0}},
      {"a long band blocks every day", {{1, 30}, {5, 6}, {10, 12}, {11, 13}}, {0, 1, 1, 2}},
      {"an empty band is a day", {{4, 4}, {4, 5}, {3, 5}}, {0, 1, 2}},
      {"a later band fills the hole", {{1, 2}, {1, 9}, {3, 9}, {2, 3}}, {0, 1, 0, 0}},
  };
  // In the last case lane 0 holds days 1 to 2 and 3 to 9 when {2, 3} arrives. Day 2 is still free
  // there, so the band gets lane 0; remembering only where each lane ends would miss that hole.
  for (const TCase& c : cases) EXPECT_EQ(PackBandLanes(c.Bands), c.Lanes) << c.Name;
}

// Random bands against a model that checks each band against every earlier
// one: the lane is the lowest not holding an earlier band that shares a day.
// VX_SCHEDULER_STEPS and VX_SCHEDULER_SEED run it longer (scripts/fuzz).
TEST(SchedulerRandomized, BandLanesAreTheLowestFreeOnesOfTheModel) {
  const char* stepsText = std::getenv("VX_SCHEDULER_STEPS");
  const char* seedText = std::getenv("VX_SCHEDULER_SEED");
  const int rounds = stepsText != nullptr ? std::atoi(stepsText) : 200;
  const unsigned seed = seedText != nullptr ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : 96u;
  std::mt19937 random(seed);
  // The output of mt19937 is fixed by the standard and the remainder is plain arithmetic, so a
  // seed gives the same bands on every platform. The argument must be above 0, which is why days
  // starts at 1.
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  for (int round = 0; round < rounds; ++round) {
    std::vector<std::pair<Integer, Integer>> bands;
    const int count = pick(40);
    const int days = 1 + pick(60);
    for (int i = 0; i < count; ++i) {
      const int from = pick(days);
      // Mostly short bands, some long, a few empty.
      const int length = pick(10) == 0 ? pick(days) : pick(4);
      // The end may lie past the range of days, and a length of 0 gives an empty band, which the
      // model below counts as one day.
      bands.emplace_back(from, from + length);
    }
    const std::vector<Integer> got = PackBandLanes(bands);
    ASSERT_EQ(got.size(), bands.size());
    for (size_t i = 0; i < bands.size(); ++i) {
      const int from = bands[i].first, to = std::max(bands[i].second, from + 1);
      std::vector<bool> taken;
      // Uses the lanes that were returned for the earlier bands. Each of them has already passed
      // the check below in its own turn, so they can stand in for the model's lanes.
      for (size_t j = 0; j < i; ++j) {
        const int f = bands[j].first, t = std::max(bands[j].second, f + 1);
        // Two bands share a day when each starts before the other ends. For {1, 3} and {3, 5} the
        // second part asks 3 > 3 and fails, so touching bands do not block each other.
        if (f < to && t > from) {
          // Grows only as far as the highest lane in use; a lane beyond the end of the vector
          // counts as free.
          if (taken.size() <= static_cast<size_t>(got[j])) taken.resize(static_cast<size_t>(got[j]) + 1, false);
          taken[static_cast<size_t>(got[j])] = true;
        }
      }
      Integer lowest = 0;
      while (static_cast<size_t>(lowest) < taken.size() && taken[static_cast<size_t>(lowest)]) ++lowest;
      ASSERT_EQ(got[i], lowest) << "round " << round << " band " << i << " seed " << seed;
    }
  }
}

TEST(RecurrenceText, DescriptionsOfEveryKind) {
  struct {
    Byte Kind;
    // Says how DayIndex is read in the monthly and yearly kinds. With 0 it is the day of the
    // month; otherwise it is the week, where 5 means the last, and DayKind names the day: 1 any
    // day, 2 a weekday, 3 a weekend day, 4 to 10 Sunday to Saturday.
    Byte DayKind;
    Integer DayIndex;
    // The number of days, weeks or months between occurrences, except in the yearly kind (3),
    // where it is the month: 7 gives July.
    Integer Interval;
    // One bit for each weekday with Sunday lowest, used by the weekly kind. 0b0100010 has bits 1
    // and 5 set, which are Monday and Friday.
    Byte Days;
    const char* Text;
  } cases[] = {
      {0, 2, 1, 1, 0, "every weekday"},
      {0, 1, 1, 1, 0, "every day"},
      {0, 1, 1, 3, 0, "every 3 days"},
      {1, 0, 1, 1, 0b0000010, "every Monday"},
      {1, 0, 1, 1, 0b0100010, "every Monday and Friday"},
      {1, 0, 1, 2, 0b0101010, "every 2 weeks on Monday, Wednesday and Friday"},
      {1, 0, 1, 1, 0b1000001, "every Sunday and Saturday"},
      {1, 0, 1, 1, 0b1111111, "every Sunday, Monday, Tuesday, Wednesday, Thursday, Friday and Saturday"},
      {2, 0, 15, 1, 0, "day 15 of every month"},
      {2, 0, 31, 2, 0, "day 31 of every 2 months"},
      {2, 2, 1, 1, 0, "the first weekday of every month"},
      {2, 3, 5, 4, 0, "the last weekend day of every 4 months"},
      {2, 6, 2, 1, 0, "the second Tuesday of every month"},
      {2, 1, 3, 1, 0, "the third day of every month"},
      {2, 10, 4, 1, 0, "the fourth Saturday of every month"},
      {2, 4, 6, 1, 0, "the  Sunday of every month"},  // week 6 has no name
      {3, 0, 4, 7, 0, "every July 4"},
      {3, 8, 4, 11, 0, "the fourth Thursday of November"},
      {3, 0, 1, 13, 0, "every  1"},  // month 13 has no name
  };
  for (const auto& c : cases) {
    TSchedulerRecurrenceInfo info;
    info.RecurKind = c.Kind;
    info.DayKind = c.DayKind;
    info.DayIndex = c.DayIndex;
    info.Interval = c.Interval;
    info.WeekdaySet = c.Days;
    EXPECT_EQ(Utf8(RecurrenceDescription(info)), c.Text);
  }
  // An empty set gives an empty text, not a failure.
  EXPECT_EQ(Utf8(WeekDayListText(0)), "");
}

TEST(RecurrenceText, PatternSentences) {
  // 5 January 2026 is a Monday.
  TSchedulerEvent weekly = Pattern(Day(2026, 1, 5, 9), 60);
  weekly.Recurrence.RecurKind = 1;
  weekly.Recurrence.Interval = 2;
  weekly.Recurrence.WeekdaySet = 0b0101010;
  TSchedulerEvent until = weekly;
  // A limit of 0 means that RangeEnd closes the series; the -1 set by Pattern means no end, and
  // the sentence then has no "until".
  until.Recurrence.OccurrenceLimit = 0;
  until.Recurrence.RangeEnd = Day(2026, 6, 30, 0);
  TSchedulerEvent counted = weekly;
  // With a positive limit the end date is worked out by counting. The week of 12 January is
  // skipped by the interval of 2, so the fourth occurrence falls on the 19th.
  counted.Recurrence.OccurrenceLimit = 4;  // 5, 7, 9 and 19 January
  TSchedulerEvent allDay = Pattern(Day(2026, 1, 5, 0), 1440);
  // For an all-day event of a single day the sentence leaves out the times altogether.
  allDay.AllDay = true;
  allDay.Recurrence.RecurKind = 0;
  allDay.Recurrence.DayKind = 2;
  TSchedulerEvent twoDays = allDay;
  // Two days long, so although it is still an all-day event the sentence gives the start time and
  // the length.
  twoDays.EndDate = twoDays.StartDate + 2;
  twoDays.Recurrence.RecurKind = 2;
  twoDays.Recurrence.DayKind = 0;
  twoDays.Recurrence.DayIndex = 5;
  // 1440 + 90 is 1530 minutes, or 25.5 hours. The event ends on a later day, so the sentence gives
  // its length and not an end time.
  TSchedulerEvent longTimed = Pattern(Day(2026, 1, 5, 22), 1440 + 90);
  longTimed.Recurrence.RecurKind = 3;
  // The kind is yearly here, so this 1 is January and not a step of one year.
  longTimed.Recurrence.Interval = 1;
  longTimed.Recurrence.DayIndex = 5;
  struct {
    const TSchedulerEvent* Event;
    const char* Text;
  } cases[] = {
      {&weekly, "Occurs every 2 weeks on Monday, Wednesday and Friday effective 1/5/2026 from 9:00 AM to 10:00 AM."},
      {&until, "Occurs every 2 weeks on Monday, Wednesday and Friday effective 1/5/2026 until 6/30/2026 from 9:00 AM "
               "to 10:00 AM."},
      {&counted, "Occurs every 2 weeks on Monday, Wednesday and Friday effective 1/5/2026 until 1/19/2026 from 9:00 "
                 "AM to 10:00 AM."},
      {&allDay, "Occurs every weekday effective 1/5/2026."},
      {&twoDays, "Occurs day 5 of every month effective 1/5/2026 from 12:00 AM for 2 days."},
      {&longTimed, "Occurs every January 5 effective 1/5/2026 from 10:00 PM for 25.5 hours."},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8(PatternSentence(*c.Event)), c.Text);
}

}  // namespace
