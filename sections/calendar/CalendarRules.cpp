/*
 * Small functions over dates, users, tags and zone tables: each works from its arguments alone and
 * keeps no state between calls. Weekdays are counted from Sunday as 0, so Monday-first lists and
 * locale values are shifted on the way in. Zones not found and layout parts out of range come back
 * as -1.
 */
#include "sections/calendar/CalendarRules.h"

#include <algorithm>
#include <cmath>

#include "datamodule/Lookups.h"
#include "platform/rtl/DateTime.h"
#include "platform/scheduler/Scheduler.h"

Integer WeekdayOf(TDateTime Date) { return static_cast<Integer>(DayOfWeek(Date)) - 1; }

// With FirstDay 1 (Monday), a Wednesday (3) goes back 2 days and a Sunday (0) goes back 7 - 1 = 6,
// so the result is never after D.
TDateTime StartOfWeekOf(TDateTime D, Integer FirstDay) {
  const Integer w = WeekdayOf(D);
  const Integer f = FirstDay;
  const TDateTime day = std::trunc(D);
  return w >= f ? day - (w - f) : day - 7 + (f - w);
}

Integer FirstDayFromLocale(Integer LocaleValue) {
  const Integer value = LocaleValue < 0 ? 0 : LocaleValue;
  // Sunday, 6 in the locale's count, becomes 7 here and wraps to 0; -1 was raised to 0 above and
  // so ends as 1.
  const Integer first = value + 1;
  return first > 6 ? 0 : first;
}

// Tag 302 gives 3 columns and 2 rows. Tag 100 gives 1 column and -1 rows, still with a true
// result, so callers check each part. Below 100 the outputs are left as they were.
bool NavigatorLayoutOfTag(Integer Tag, Integer& Columns, Integer& Rows) {
  if (Tag < 100) return false;
  const Integer c = Tag / 100;
  const Integer r = Tag % 100;
  Columns = c >= 1 && c <= 5 ? c : -1;
  Rows = r >= 1 && r <= 5 ? r : -1;
  return true;
}

TCalendarWorkHours UnionWorkHours(const std::vector<TdvResData>& Users) {
  TCalendarWorkHours out;
  for (const TdvResData& user : Users)
    for (Integer day = 0; day < 7; ++day) {
      if (!user.IsWorkDay[day]) continue;
      // The list runs Monday to Sunday; the set Sunday (bit 0) to Saturday.
      const TDateTime begins = user.DayBegins[day] - std::floor(user.DayBegins[day]);
      const TDateTime ends = user.DayEnds[day] - std::floor(user.DayEnds[day]);
      // The bounds start at the struct's defaults and can only widen: 9:00 to 17:00 and 8:00 to
      // 16:00 together give 8:00 to 17:00.
      if (begins < out.Start) out.Start = begins;
      if (ends > out.Finish) out.Finish = ends;
      out.WorkDays |= static_cast<Byte>(1u << ((day + 1) % 7));
    }
  return out;
}

std::vector<bool> VisibilityShowingUser(const std::vector<WideString>& Ids, const std::vector<bool>& Visible,
                                        const WideString& Name) {
  std::vector<bool> out = Visible;
  const std::size_t first = std::min<std::size_t>(Ids.size(), 100);
  std::vector<bool> remembered(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(first));
  for (std::size_t i = 0; i < first; ++i) out[i] = false;
  for (std::size_t i = 0; i < Ids.size(); ++i)
    if (Ids[i] == Name) out[i] = true;
  for (std::size_t i = 0; i < first; ++i)
    if (Ids[i] != Name) out[i] = remembered[i];
  return out;
}

Integer SavedViewMode(TCalendarViewKind Active, Integer NavigatorSelectedDays) {
  switch (Active) {
    case cvkDay: return NavigatorSelectedDays == 5 ? 1 : 0;
    case cvkWeek: return 2;
    case cvkWeeks: return 3;
    case cvkTimeGrid: return 5;
    case cvkYear: return 6;
  }
  return 0;
}

std::vector<TDateTime> DaysFrom(TDateTime First, Integer Count) {
  std::vector<TDateTime> out;
  const TDateTime day = std::trunc(First);
  for (Integer k = 0; k < Count; ++k) out.push_back(day + k);
  return out;
}

TDateTime MonthStep(TDateTime Date, Integer Months) {
  Word y = 0, m = 0, d = 0;
  DecodeDate(Date, y, m, d);
  Integer month = static_cast<Integer>(m) - 1 + Months;
  // One month before January makes month -1. Division truncates toward zero, so (-1 - 11) / 12
  // gives one year back, and the next line turns -1 into 11 + 1, December.
  Integer year = static_cast<Integer>(y) + (month < 0 ? (month - 11) / 12 : month / 12);
  month = ((month % 12) + 12) % 12 + 1;
  const Word days = DaysInAMonth(static_cast<Word>(year), static_cast<Word>(month));
  const TDateTime time = Date - std::floor(Date);
  return EncodeDate(static_cast<Word>(year), static_cast<Word>(month), std::min<Word>(d, days)) + time;
}

Integer ZoneIndexByName(const std::vector<TcxSchedulerTimeZone>& Zones, const WideString& Name) {
  for (std::size_t i = 0; i < Zones.size(); ++i)
    if (Zones[i].DisplayName == Name) return static_cast<Integer>(i);
  return -1;
}

Integer ZoneIndexById(const std::vector<TcxSchedulerTimeZone>& Zones, const AnsiString& Id) {
  for (std::size_t i = 0; i < Zones.size(); ++i)
    if (Zones[i].Id == Id) return static_cast<Integer>(i);
  return -1;
}
