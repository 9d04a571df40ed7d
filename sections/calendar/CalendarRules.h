// The calendar window's rules that need no window: the start of a week,
// the navigator layout of a menu tag, the working hours of the calendar
// users, the visibility change that shows one user's calendar, the view
// mode a layout is saved as, the period steps and the time zone choice.
#pragma once

#include <vector>

#include "platform/rtl/Strings.h"
#include "platform/rtl/Types.h"

struct TdvResData;
struct TcxSchedulerTimeZone;

// 0 Sunday .. 6 Saturday.
Integer WeekdayOf(TDateTime Date);
// The first day of the week of D, when the week begins on FirstDay (0
// Sunday .. 6 Saturday): trunc(d) - (w - f) for w >= f, else
// trunc(d) - 7 + (f - w).
TDateTime StartOfWeekOf(TDateTime D, Integer FirstDay);
// The locale's first day (0 Monday .. 6 Sunday, -1 when it cannot be read)
// as 0 Sunday .. 6 Saturday; an unreadable locale gives Monday.
Integer FirstDayFromLocale(Integer LocaleValue);

// A date navigator layout item's tag (rows + columns * 100): false for a
// tag below 100; otherwise Columns and Rows, each -1 when outside 1..5.
bool NavigatorLayoutOfTag(Integer Tag, Integer& Columns, Integer& Rows);

// The union of the users' weekly working hours: bit 0 Sunday .. bit 6
// Saturday, never narrower than 12:00 to 13:00.
struct TCalendarWorkHours {
  Byte WorkDays = 0;
  TDateTime Start = 0.5;
  TDateTime Finish = 13.0 / 24;
};
TCalendarWorkHours UnionWorkHours(const std::vector<TdvResData>& Users);

// The visibility of the store's resources after one user's calendar is
// shown by name: every resource of that id becomes visible; the first 100
// others keep their flag, the rest too (they are never touched).
std::vector<bool> VisibilityShowingUser(const std::vector<WideString>& Ids, const std::vector<bool>& Visible,
                                        const WideString& Name);

// The view a layout is saved as ("CalendarViewMode"): 0 one day (any day
// count but five in the day view), 1 five days in the day view, 2 week, 3
// month, 5 time grid, 6 year.
enum TCalendarViewKind { cvkDay, cvkWeek, cvkWeeks, cvkTimeGrid, cvkYear };
Integer SavedViewMode(TCalendarViewKind Active, Integer NavigatorSelectedDays);

// The n days from First (whole days).
std::vector<TDateTime> DaysFrom(TDateTime First, Integer Count);
// The date one month after (Months 1) or before (-1), the day number kept
// and clamped to the month's length; the time of day kept.
TDateTime MonthStep(TDateTime Date, Integer Months);

// The zone's place in the table by display name: the first equal one; -1
// when none is equal.
Integer ZoneIndexByName(const std::vector<TcxSchedulerTimeZone>& Zones, const WideString& Name);
// The zone's place by id; -1 when it is not there.
Integer ZoneIndexById(const std::vector<TcxSchedulerTimeZone>& Zones, const AnsiString& Id);
