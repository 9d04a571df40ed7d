// The occurrences of a series and the test of its pattern.
//
// A series is a pattern event: its start's time of day and its length give
// every occurrence's, its recurrence information the days. The days fall in
// periods (a day, a week from Monday, a month, a year) of which every
// Interval-th is active, counted from the period of PatternStart; an active
// period holds the same number of occurrences except the first, which loses
// the days before PatternStart. That lets the calculator jump to any period
// without walking the ones before it, so a series without an end costs only
// the occurrences asked for.
//
// The rules, written as their calendar-rule counterparts:
//   daily      every Interval days; DayKind 2 "every weekday" (Monday to Friday)
//   weekly     every Interval weeks (weeks start on Monday) on WeekdaySet
//   monthly    every Interval months: day DayIndex (a month shorter than that
//              has it on its last day), or the DayIndex-th (5 the last) day of
//              DayKind (1 any day, 2 weekday, 3 weekend day, 4..10 Sunday to
//              Saturday)
//   yearly     every YearInterval years in month Interval, with the monthly
//              day rules
// OccurrenceLimit above 0 counts occurrences, 0 ends on the day of RangeEnd,
// below 0 never ends. A PatternStart never set (below 1) is the event's start.
#pragma once

#include <vector>

#include "platform/scheduler/SchedulerDBStorage.h"

// One occurrence of a series: its index from 0 and its times.
struct TSchedulerOccurrence {
  Integer Index = 0;
  TDateTime Start = 0;
  TDateTime Finish = 0;
};

class TSchedulerOccurrenceCalculator {
public:
  // The series of Pattern (its StartDate, EndDate and Recurrence).
  explicit TSchedulerOccurrenceCalculator(const TSchedulerEvent& Pattern);
  TSchedulerOccurrenceCalculator(const TSchedulerRecurrenceInfo& Info, TDateTime Start, TDateTime Finish);

  // Whether the pattern can have occurrences at all (its values are in range
  // and a weekly one has days); the range may still leave none.
  bool PatternValid() const noexcept { return FValid; }

  // ---- walking ----
  // Back to before the first occurrence.
  void Reset();
  // Moves on to the next occurrence; false past the last.
  bool Next();
  // Skips the occurrences that surely end before From, so that Next() starts
  // at or shortly before the first one that may reach it.
  void SeekTo(TDateTime From);
  const TSchedulerOccurrence& Current() const noexcept { return FCurrent; }

  // ---- questions ----
  bool First(TSchedulerOccurrence& Out);
  // The occurrence of index N (from 0); false when the series has none.
  bool Occurrence(Integer N, TSchedulerOccurrence& Out);
  // The number of occurrences that start at or before Moment, within the
  // series' range.
  Integer CountUpTo(TDateTime Moment);
  // The occurrences whose time overlaps Start to Finish (one of no length
  // counts when it starts inside), in order.
  std::vector<TSchedulerOccurrence> Between(TDateTime Start, TDateTime Finish);

  // The same questions of the pattern as if it had no end, as the
  // recurrence editor asks them while its range is being edited: the
  // occurrences up to a moment, and the occurrence that a count ends on.
  static Integer UnboundedCountUpTo(const TSchedulerEvent& Pattern, TDateTime Moment);
  static bool RangeEndForCount(const TSchedulerEvent& Pattern, Integer Count, TSchedulerOccurrence& Last);

private:
  void Build(const TSchedulerRecurrenceInfo& Info, TDateTime Start, TDateTime Finish);
  // The days of period P in order, filtered to the start for P 0.
  void PeriodDays(Integer P, std::vector<Integer>& Out) const;
  Integer PeriodFloor(Integer Day) const;
  Integer IndexAtPeriod(Integer P) const;
  Integer PeriodOfIndex(Integer N) const;
  void MoveToPeriod(Integer P);
  Integer MonthDay(Integer Year, Integer Month) const;

  enum TUnit { uDay, uWeek, uMonth, uYear };
  bool FValid = false;
  TUnit FUnit = uDay;
  Integer FStep = 1;          // active periods are every FStep-th
  Integer FStartDay = 0;      // the day of PatternStart
  Integer FBaseWeek = 0;      // Monday of the start's week
  Integer FBaseMonth = 0;     // year * 12 + month - 1 of the start
  Integer FBaseYear = 0;
  Byte FWeekDays = 0;         // weekly and every weekday
  Integer FMonth = 1;         // yearly
  Integer FDayIndex = 1;
  Integer FDayKind = 0;
  Integer FLimit = -1;
  Integer FEndDay = 0;
  TDateTime FTimeOfDay = 0;
  TDateTime FDuration = 0;
  Integer FPerPeriod = 0;     // occurrences of a full active period
  Integer FFirstCount = 0;    // occurrences of period 0

  Integer FPeriod = 0;
  size_t FPos = 0;
  Integer FNextIndex = 0;
  bool FEnded = false;
  std::vector<Integer> FDays;
  TSchedulerOccurrence FCurrent;
};

// The results of the pattern test, as the recurrence editor tells them apart.
enum TSchedulerRecurrenceValidStatus {
  rvsValid,
  // Valid, but a monthly day number above 28 moves to the last day of the
  // shorter months.
  rvsReplaceOccurrenceDate,
  // No occurrence at all: values out of range, a weekly pattern without
  // days, a yearly day the month never has, a range that ends before the
  // first occurrence.
  rvsInvalidPattern,
  // An occurrence lasts longer than the time to the next one.
  rvsInvalidDuration,
};

TSchedulerRecurrenceValidStatus RecurrenceValidStatus(const TSchedulerEvent& Pattern);
