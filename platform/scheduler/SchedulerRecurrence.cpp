/*
 * Turns a recurrence pattern into dated occurrences by arithmetic on whole day numbers, and judges
 * whether a pattern is usable. Both constructors go through Build, which reduces the pattern to a
 * unit, a step and a count per period, then rewinds the walk. Next() deals out the days of the
 * loaded period and loads the following one when they run out. The member queries reposition that
 * same walk through Reset() or SeekTo(), so asking one in the middle of a walk loses its place.
 */
#include "platform/scheduler/SchedulerRecurrence.h"

#include <algorithm>
#include <cmath>

#include "platform/rtl/DateTime.h"

namespace {

// Day numbers are whole days of TDateTime; day 1 (31 December 1899) was a
// Sunday.
Integer DayOf(TDateTime Value) { return static_cast<Integer>(std::floor(Value)); }

// Rounds down where C++ division rounds towards zero: -1 by 7 gives -1, not 0. Days before the
// start thus get a negative period, which PeriodFloor raises to 0.
Integer FloorDiv(Integer A, Integer B) {
  Integer q = A / B;
  if ((A % B != 0) && ((A < 0) != (B < 0))) --q;
  return q;
}

// 0 Sunday ... 6 Saturday.
Integer WeekDayOf(Integer Day) { return ((Day - 1) % 7 + 7) % 7; }

// Sunday closes the week: its offset is (0 + 6) % 7 = 6 days back, while Monday's is 0.
Integer MondayOf(Integer Day) { return Day - (WeekDayOf(Day) + 6) % 7; }

void YearMonthOf(Integer Day, Integer& Year, Integer& Month) {
  Word y = 0, m = 0, d = 0;
  DecodeDate(Day, y, m, d);
  Year = y;
  Month = m;
}

Integer DayNumber(Integer Year, Integer Month, Integer Day) {
  return static_cast<Integer>(EncodeDate(static_cast<Word>(Year), static_cast<Word>(Month), static_cast<Word>(Day)));
}

bool KindMatches(Integer Kind, Integer WeekDay) {
  switch (Kind) {
    case 1:
      return true;
    case 2:
      return WeekDay >= 1 && WeekDay <= 5;
    case 3:
      return WeekDay == 0 || WeekDay == 6;
    default:
      return WeekDay == Kind - 4;
  }
}

constexpr Byte MondayToFriday = 0x3E;
// Periods beyond the last year the dates can hold end every walk.
constexpr Integer LastDay = 2958465;  // 31 December 9999

}  // namespace

TSchedulerOccurrenceCalculator::TSchedulerOccurrenceCalculator(const TSchedulerEvent& Pattern) {
  Build(Pattern.Recurrence, Pattern.StartDate, Pattern.EndDate);
}

TSchedulerOccurrenceCalculator::TSchedulerOccurrenceCalculator(const TSchedulerRecurrenceInfo& Info, TDateTime Start,
                                                               TDateTime Finish) {
  Build(Info, Start, Finish);
}

void TSchedulerOccurrenceCalculator::Build(const TSchedulerRecurrenceInfo& Info, TDateTime Start, TDateTime Finish) {
  FTimeOfDay = Start - std::floor(Start);
  FDuration = std::max(0.0, Finish - Start);
  // A pattern whose range start was never set begins with its event.
  FStartDay = DayOf(Info.PatternStart >= 1 ? Info.PatternStart : Start);
  FLimit = Info.OccurrenceLimit < 0 ? -1 : Info.OccurrenceLimit;
  FEndDay = Info.RangeEnd < 0 ? -1 : DayOf(Info.RangeEnd);
  FDayIndex = Info.DayIndex;
  FDayKind = Info.DayKind;
  FValid = FStartDay >= 1 && FStartDay <= LastDay;
  if (FValid) {
    Integer y = 0, m = 0;
    YearMonthOf(FStartDay, y, m);
    FBaseWeek = MondayOf(FStartDay);
    // Months are numbered in one run so that a step can cross years: March 2024 is 2024 * 12 + 2 =
    // 24290, and PeriodDays gets back 24290 / 12 = 2024 and 24290 % 12 + 1 = 3.
    FBaseMonth = y * 12 + m - 1;
    FBaseYear = y;
  }
  // With kind 0 the index is a day of the month, otherwise a position among the matching days.
  const bool dayRuleValid =
      FDayKind == 0 ? FDayIndex >= 1 && FDayIndex <= 31 : FDayKind <= 10 && FDayIndex >= 1 && FDayIndex <= 5;
  switch (Info.RecurKind) {
    case 0:
      // Every weekday is handled as a weekly pattern of five days; Interval plays no part in it.
      if (Info.DayKind == 2) {
        FUnit = uWeek;
        FStep = 1;
        FWeekDays = MondayToFriday;
        FPerPeriod = 5;
      } else {
        FUnit = uDay;
        FStep = Info.Interval;
        FPerPeriod = 1;
      }
      break;
    case 1:
      FUnit = uWeek;
      FStep = Info.Interval;
      // Only the seven day bits are counted, to match what PeriodDays can find. An empty set
      // leaves FPerPeriod at 0, which makes the pattern invalid below.
      FWeekDays = Info.WeekdaySet & 0x7F;
      FPerPeriod = 0;
      for (Integer d = 0; d < 7; ++d) FPerPeriod += (FWeekDays >> d) & 1;
      break;
    case 2:
      FUnit = uMonth;
      FStep = Info.Interval;
      FPerPeriod = 1;
      FValid = FValid && dayRuleValid;
      break;
    case 3:
      FUnit = uYear;
      FStep = std::max<Integer>(1, Info.YearInterval);
      FMonth = Info.Interval;
      FPerPeriod = 1;
      // A day number the month never has (30 February) gives no date at all.
      FValid = FValid && dayRuleValid && FMonth >= 1 && FMonth <= 12 &&
               (FDayKind != 0 || FDayIndex <= DaysInAMonth(2000, static_cast<Word>(FMonth)));
      break;
    default:
      FValid = false;
  }
  FValid = FValid && FStep >= 1 && FPerPeriod >= 1;
  // Needs the unit, step and day rule set above. The start day may cut period 0 short, even to
  // nothing, so its size is counted here for the index arithmetic.
  if (FValid) {
    std::vector<Integer> first;
    PeriodDays(0, first);
    FFirstCount = static_cast<Integer>(first.size());
  }
  Reset();
}

Integer TSchedulerOccurrenceCalculator::MonthDay(Integer Year, Integer Month) const {
  const Integer length = DaysInAMonth(static_cast<Word>(Year), static_cast<Word>(Month));
  const Integer first = DayNumber(Year, Month, 1);
  // A day past the month's end falls on its last day: 31 gives 30 in April, and 29 February gives
  // 28 in a common year.
  if (FDayKind == 0) return first + std::min(FDayIndex, length) - 1;
  if (FDayIndex == 5) {
    for (Integer d = length - 1; d >= 0; --d)
      if (KindMatches(FDayKind, WeekDayOf(first + d))) return first + d;
  } else {
    Integer seen = 0;
    for (Integer d = 0; d < length; ++d)
      if (KindMatches(FDayKind, WeekDayOf(first + d)) && ++seen == FDayIndex) return first + d;
  }
  return -1;  // every kind has at least four days in a month; not reached
}

void TSchedulerOccurrenceCalculator::PeriodDays(Integer P, std::vector<Integer>& Out) const {
  Out.clear();
  switch (FUnit) {
    case uDay:
      Out.push_back(FStartDay + P * FStep);
      break;
    case uWeek: {
      const Integer monday = FBaseWeek + 7 * P * FStep;
      for (Integer i = 0; i < 7; ++i) {
        const Integer day = monday + i;
        if ((FWeekDays >> WeekDayOf(day)) & 1) Out.push_back(day);
      }
      break;
    }
    case uMonth: {
      const Integer index = FBaseMonth + P * FStep;
      if (index / 12 > 9999) break;
      Out.push_back(MonthDay(index / 12, index % 12 + 1));
      break;
    }
    case uYear: {
      const Integer year = FBaseYear + P * FStep;
      if (year > 9999) break;
      Out.push_back(MonthDay(year, FMonth));
      break;
    }
  }
  // Only period 0 can hold days before the start. For Monday, Wednesday and Friday with a start on
  // Wednesday, Monday goes and two days remain.
  if (P == 0) Out.erase(Out.begin(), std::find_if(Out.begin(), Out.end(), [&](Integer d) { return d >= FStartDay; }));
  Out.erase(std::find_if(Out.begin(), Out.end(), [](Integer d) { return d > LastDay; }), Out.end());
}

// Finds the last active period that begins at or before Day, so a day in a skipped month belongs
// to the active one before it. Every 3 months from January, May is 4 months on and 4 / 3 gives
// period 1, April.
Integer TSchedulerOccurrenceCalculator::PeriodFloor(Integer Day) const {
  Integer p = 0;
  switch (FUnit) {
    case uDay:
      p = FloorDiv(Day - FStartDay, FStep);
      break;
    case uWeek:
      p = FloorDiv(FloorDiv(MondayOf(Day) - FBaseWeek, 7), FStep);
      break;
    case uMonth: {
      Integer y = 0, m = 0;
      YearMonthOf(std::clamp(Day, 1, LastDay), y, m);
      p = FloorDiv(y * 12 + m - 1 - FBaseMonth, FStep);
      break;
    }
    case uYear: {
      Integer y = 0, m = 0;
      YearMonthOf(std::clamp(Day, 1, LastDay), y, m);
      p = FloorDiv(y - FBaseYear, FStep);
      break;
    }
  }
  return std::max(0, p);
}

// Period 0 has its own count, each later one FPerPeriod. With 2 and then 3 per period, period 2
// starts at index 2 + 3 = 5; PeriodOfIndex is the inverse, 1 + (5 - 2) / 3 = 2.
Integer TSchedulerOccurrenceCalculator::IndexAtPeriod(Integer P) const {
  return P == 0 ? 0 : FFirstCount + (P - 1) * FPerPeriod;
}

Integer TSchedulerOccurrenceCalculator::PeriodOfIndex(Integer N) const {
  return N < FFirstCount ? 0 : 1 + (N - FFirstCount) / FPerPeriod;
}

void TSchedulerOccurrenceCalculator::MoveToPeriod(Integer P) {
  FPeriod = P;
  FPos = 0;
  FNextIndex = IndexAtPeriod(P);
  PeriodDays(P, FDays);
}

void TSchedulerOccurrenceCalculator::Reset() {
  FEnded = !FValid;
  FCurrent = {};
  if (FValid) MoveToPeriod(0);
}

bool TSchedulerOccurrenceCalculator::Next() {
  while (!FEnded) {
    if (FPos < FDays.size()) {
      const Integer day = FDays[FPos++];
      // A count ends the walk by index, a range end by day; the end day itself still counts.
      if ((FLimit > 0 && FNextIndex >= FLimit) || (FLimit == 0 && day > FEndDay)) break;
      FCurrent.Index = FNextIndex++;
      FCurrent.Start = day + FTimeOfDay;
      FCurrent.Finish = FCurrent.Start + FDuration;
      return true;
    }
    // Period 0 may be empty because the start falls after its day, so only a later empty period
    // ends the series.
    if (FDays.empty() && FPeriod > 0) break;  // past the last year
    MoveToPeriod(FPeriod + 1);
  }
  FEnded = true;
  return false;
}

void TSchedulerOccurrenceCalculator::SeekTo(TDateTime From) {
  Reset();
  if (!FValid) return;
  // An occurrence on day D ends at D + time of day + length; solving for D gives the latest day
  // that is over by From. One more day off leaves room for rounding.
  Integer target = DayOf(From - FTimeOfDay - FDuration) - 1;
  // CountUpTo takes the index reached here as its count, so neither this jump nor the one capped
  // by FLimit below may pass the end of the series.
  if (FLimit == 0) target = std::min(target, FEndDay);
  Integer p = PeriodFloor(target);
  if (FLimit > 0) p = std::min(p, PeriodOfIndex(FLimit));
  if (p > 0) MoveToPeriod(p);
}

bool TSchedulerOccurrenceCalculator::First(TSchedulerOccurrence& Out) {
  Reset();
  if (!Next()) return false;
  Out = FCurrent;
  return true;
}

bool TSchedulerOccurrenceCalculator::Occurrence(Integer N, TSchedulerOccurrence& Out) {
  Reset();
  if (!FValid || N < 0 || (FLimit > 0 && N >= FLimit)) return false;
  const Integer p = PeriodOfIndex(N);
  if (p > 0) MoveToPeriod(p);
  while (Next())
    if (FCurrent.Index == N) {
      Out = FCurrent;
      return true;
    }
  return false;
}

Integer TSchedulerOccurrenceCalculator::CountUpTo(TDateTime Moment) {
  SeekTo(Moment);
  // The occurrences skipped by the seek all start before Moment, so the next index is already
  // their number.
  Integer count = FValid ? FNextIndex : 0;
  while (Next() && FCurrent.Start <= Moment) count = FCurrent.Index + 1;
  return count;
}

std::vector<TSchedulerOccurrence> TSchedulerOccurrenceCalculator::Between(TDateTime Start, TDateTime Finish) {
  std::vector<TSchedulerOccurrence> found;
  SeekTo(Start);
  while (Next()) {
    const TSchedulerOccurrence& o = FCurrent;
    if (o.Start >= Finish) break;
    // One that ends exactly at Start does not overlap, but one of no length at Start does.
    const bool overlaps = o.Finish > o.Start ? o.Finish > Start : o.Start >= Start;
    if (overlaps) found.push_back(o);
  }
  return found;
}

Integer TSchedulerOccurrenceCalculator::UnboundedCountUpTo(const TSchedulerEvent& Pattern, TDateTime Moment) {
  TSchedulerRecurrenceInfo info = Pattern.Recurrence;
  info.OccurrenceLimit = -1;
  return TSchedulerOccurrenceCalculator(info, Pattern.StartDate, Pattern.EndDate).CountUpTo(Moment);
}

bool TSchedulerOccurrenceCalculator::RangeEndForCount(const TSchedulerEvent& Pattern, Integer Count,
                                                      TSchedulerOccurrence& Last) {
  TSchedulerRecurrenceInfo info = Pattern.Recurrence;
  info.OccurrenceLimit = -1;
  // The last of Count occurrences has index Count - 1; a Count of 0 asks for -1 and gets false.
  return TSchedulerOccurrenceCalculator(info, Pattern.StartDate, Pattern.EndDate).Occurrence(Count - 1, Last);
}

// ---- the pattern test -----------------------------------------------------------------

TSchedulerRecurrenceValidStatus RecurrenceValidStatus(const TSchedulerEvent& Pattern) {
  const TSchedulerRecurrenceInfo& info = Pattern.Recurrence;
  TSchedulerOccurrenceCalculator calculator(Pattern);
  TSchedulerOccurrence first;
  // This calculator keeps the pattern's range, so a range that ends before the first occurrence
  // fails here.
  if (!calculator.PatternValid() || !calculator.First(first)) return rvsInvalidPattern;
  // The shortest time between two occurrences, over enough of the series to
  // meet every month length (the range's own end does not matter: the time
  // to the next occurrence is the pattern's).
  TSchedulerRecurrenceInfo open = info;
  open.OccurrenceLimit = -1;
  TSchedulerOccurrenceCalculator walk(open, Pattern.StartDate, Pattern.EndDate);
  const TDateTime duration = Pattern.EndDate - Pattern.StartDate;
  TDateTime previous = 0;
  for (Integer i = 0; i < 100 && walk.Next(); ++i) {
    // Touching occurrences pass, such as a whole-day event every day; 1e-9 of a day, under a tenth
    // of a millisecond, absorbs rounding. The first round has no previous start to compare with.
    if (i > 0 && duration > walk.Current().Start - previous + 1e-9) return rvsInvalidDuration;
    previous = walk.Current().Start;
  }
  if (info.RecurKind == 2 && info.DayKind == 0 && info.DayIndex > 28) return rvsReplaceOccurrenceDate;
  return rvsValid;
}
