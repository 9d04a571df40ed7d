/*
 * Computes which months a planner view shows, which day sits at which position of a month's row,
 * and which days and colours a bar gets. The functions keep no state; SPDayAtPosition builds on
 * SPFirstDayPosition, and SPItemDays on SPDayNumber.
 */
#include "platform/planner/SPPlannerLayout.h"

#include <algorithm>
#include <cmath>

bool SPPlannerViewRange(Integer ViewCode, Integer& FirstMonth, Integer& MonthCount) {
  if (ViewCode >= 0 && ViewCode <= 3) {
    FirstMonth = ViewCode * 3 + 1;
    MonthCount = 3;
  } else if (ViewCode == 4 || ViewCode == 5) {
    // Code 5, the second half, gives (5 - 4) * 6 + 1 = 7, July.
    FirstMonth = (ViewCode - 4) * 6 + 1;
    MonthCount = 6;
  } else if (ViewCode == 6) {
    FirstMonth = 1;
    MonthCount = 12;
  } else if (ViewCode >= 7 && ViewCode <= 18) {
    FirstMonth = ViewCode - 6;
    MonthCount = 1;
  } else {
    return false;
  }
  return true;
}

Integer SPFirstDayPosition(Integer Year, Integer Month) {
  TDateTime first = 0;
  // A month that cannot be encoded is laid out as if it began on a Monday.
  if (!TryEncodeDate(static_cast<Word>(Year), static_cast<Word>(Month), 1, first)) return 1;
  // DayOfWeek counts from Sunday (1); the rows count from Monday.
  return (DayOfWeek(first) + 5) % 7 + 1;
}

Integer SPDayAtPosition(Integer Year, Integer Month, Integer Position) {
  if (Position < 1 || Position > SPDayPositions) return 0;
  // With the 1st at position 3, position 2 gives day 0 and is empty. A 31-day month starting at 7
  // ends at 37, the last position.
  const Integer day = Position - SPFirstDayPosition(Year, Month) + 1;
  const Integer days = DaysInAMonth(static_cast<Word>(Year), static_cast<Word>(Month));
  return day >= 1 && day <= days ? day : 0;
}

bool SPIsWeekendPosition(Integer Position) { return (Position - 1) % 7 >= 5; }

Integer SPDayNumber(TDateTime Date) { return static_cast<Integer>(std::floor(Date)); }

void SPItemDays(TDateTime StartDate, TDateTime EndDate, Integer& FirstDay, Integer& LastDay) {
  FirstDay = SPDayNumber(StartDate);
  // The exclusive end: a bar ending at midnight stops the day before.
  LastDay = static_cast<Integer>(std::ceil(EndDate)) - 1;
  // An item whose start and end are the same midnight would otherwise end before it starts.
  if (LastDay < FirstDay) LastDay = FirstDay;
}

void SPPlanItemColors(TColor ItemColor, const TSPEventType* Types, TColor& Bar, TColor& Text) {
  // Values 0 to 15 are table indexes here, never RGB colours.
  if (ItemColor >= 0 && ItemColor <= 15) {
    Bar = Types[ItemColor].BackColor;
    Text = Types[ItemColor].FontColor;
    return;
  }
  Bar = ItemColor == SPNoColor ? clWhite : ItemColor;
  Text = clWindowText;
}

TColor SPShiftColor(TColor Color, Integer Delta) {
  // Clamped before narrowing, as 250 + 10 would wrap to 4 in a Byte.
  const auto channel = [Delta](Integer V) { return static_cast<Byte>(std::clamp(V + Delta, 0, 255)); };
  return RGB(channel(GetRValue(Color)), channel(GetGValue(Color)), channel(GetBValue(Color)));
}
