// The year planner's arithmetic, window-free: the view codes, where each day
// of a month sits among the 37 day positions of its row, which days a bar
// covers and which colours it is drawn in.
#pragma once

#include "platform/rtl/DateTime.h"
#include "platform/vcl/Graphics.h"

// The hit regions the planner's mouse rules read: the heading row on top,
// the column of month names on the left.
constexpr Integer SPHeadingHeight = 18;
constexpr Integer SPMonthColumnWidth = 40;
// Five weeks and two days, each week from Monday.
constexpr Integer SPDayPositions = 37;
constexpr Integer SPEventTypeCount = 16;
// The no-colour value of an item, drawn white.
constexpr TColor SPNoColor = clNone;

// The first month and the number of months a view code shows: 0..3 the
// quarters, 4 and 5 the halves, 6 the year, 7..18 January to December.
// False (both left alone) for any other code.
bool SPPlannerViewRange(Integer ViewCode, Integer& FirstMonth, Integer& MonthCount);

// The position (1..7) of the 1st of the month: its weekday, Monday first.
Integer SPFirstDayPosition(Integer Year, Integer Month);
// The day of the month at Position (1..37), or 0 where the row holds none.
Integer SPDayAtPosition(Integer Year, Integer Month, Integer Position);
// Positions 6 and 7 of each week.
bool SPIsWeekendPosition(Integer Position);

// The whole days an item covers, as day numbers of TDateTime (the date part):
// from its start day to the day before its exclusive end, at least its start
// day.
void SPItemDays(TDateTime StartDate, TDateTime EndDate, Integer& FirstDay, Integer& LastDay);
// The day number of a date (its date part, also before 1899).
Integer SPDayNumber(TDateTime Date);

// One entry of the event-type table.
struct TSPEventType {
  TColor BackColor = clWhite;
  TColor FontColor = clBlack;
  WideString Name;
  bool operator==(const TSPEventType&) const = default;
};

// The bar and text colours of an item colour: 0..15 the colours of entry
// Colour + 1 of Types (16 entries, entry 1 first); the no-colour value a
// white bar; any other value that bar; both of the last with the window-text
// colour (clWindowText, for the painter to resolve).
void SPPlanItemColors(TColor ItemColor, const TSPEventType* Types, TColor& Bar, TColor& Text);

// Adds Delta to red, green and blue, each clamped to 0..255; Color is a
// plain RGB value.
TColor SPShiftColor(TColor Color, Integer Delta);
