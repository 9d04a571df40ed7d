// Small helpers of the scheduler pack's tests: dates and pattern events.
#pragma once

#include <cmath>

#include "platform/rtl/DateTime.h"
#include "platform/scheduler/SchedulerDBStorage.h"

namespace sched_test {

// The date at an hour of the day (fractions allowed).
inline TDateTime Day(int Year, int Month, int DayOfMonth, double Hour) {
  return EncodeDate(static_cast<Word>(Year), static_cast<Word>(Month), static_cast<Word>(DayOfMonth)) + Hour / 24.0;
}

// The date as yyyymmdd.
inline int Ymd(TDateTime Value) {
  Word y = 0, m = 0, d = 0;
  DecodeDate(std::floor(Value), y, m, d);
  return y * 10000 + m * 100 + d;
}

// A pattern event starting at Start for Minutes, its range from its day,
// without end.
inline TSchedulerEvent Pattern(TDateTime Start, int Minutes) {
  TSchedulerEvent e;
  e.EventType = etPattern;
  e.StartDate = Start;
  e.EndDate = Start + Minutes / 1440.0;
  e.Recurrence.PatternStart = std::floor(Start);
  e.Recurrence.OccurrenceLimit = -1;
  return e;
}

}  // namespace sched_test
