/*
 * Shows one month as six rows of seven days and turns clicks and arrow keys into a selection of
 * whole days. The state is the selected range and the first day of the shown month. Painting and
 * hit testing both derive their positions from GridStart and the same row and column sizes, so a
 * click lands on the day drawn there. Day clicks and arrow keys go through Select, which may also
 * change the month, while the header arrows change only the month through SetFirstDate. Events are
 * raised after the state is updated.
 */
#include "platform/scheduler/DateNavigator.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Messages.h"

namespace {

// Drops the time of day, so any moment within a day finds the same entry among the marked days.
Integer DayNumber(TDateTime Day) { return static_cast<Integer>(std::floor(Day)); }

TDateTime MonthStart(TDateTime Day) {
  Word y = 0, m = 0, d = 0;
  DecodeDate(Day, y, m, d);
  // A date that decodes to year 0 cannot be encoded again, so 0 is returned for it.
  return y == 0 ? 0 : EncodeDate(y, m, 1);
}

TDateTime AddMonths(TDateTime First, Integer Delta) {
  Word y = 0, m = 0, d = 0;
  DecodeDate(First, y, m, d);
  // Counts months from year 0 so that year changes need no special case: January 2024 less one
  // month is 24288 - 1 = 24287, which splits into year 2023 and month 12.
  Integer month = static_cast<Integer>(y) * 12 + m - 1 + Delta;
  // 12 stands for January of year 1, the earliest month that can be reached.
  if (month < 12) month = 12;
  return EncodeDate(static_cast<Word>(month / 12), static_cast<Word>(month % 12 + 1), 1);
}

}  // namespace

TDateNavigator::TDateNavigator(TComponent* AOwner) : TCustomControl(AOwner) {
  SetWidth(220);
  SetHeight(160);
  SetTabStop(true);
  // The global function has to be qualified because the member Date() hides it. The member would
  // return the selection that is being set here.
  FSelStart = FSelFinish = std::floor(::Date());
  FFirstDate = MonthStart(FSelStart);
}

void TDateNavigator::Select(TDateTime From, TDateTime To) {
  From = std::floor(From);
  To = std::floor(To);
  // The ends are ordered before the single-day rule is applied, so with SingleSelection the
  // earlier of the two days is kept.
  if (To < From) std::swap(From, To);
  if (SingleSelection) To = From;
  const bool changed = From != FSelStart || To != FSelFinish;
  FSelStart = From;
  FSelFinish = To;
  // The shown month follows the first selected day, even when the range ends in a later month.
  const TDateTime first = MonthStart(From);
  const bool moved = first != FFirstDate;
  if (moved) FFirstDate = first;
  Invalidate();
  // Both flags were worked out before any field changed, and the fields are final by now, so
  // handlers read the new selection and month.
  if (changed && OnSelectionChanged) OnSelectionChanged(this);
  if (moved && OnPeriodChanged) OnPeriodChanged(this);
}

void TDateNavigator::SetDate(TDateTime Value) { Select(Value, Value); }

void TDateNavigator::SelectRange(TDateTime From, TDateTime To) { Select(From, To); }

void TDateNavigator::SetFirstDate(TDateTime Value) {
  // Any day of the month will do. The selection is left alone and may end up outside the visible
  // grid.
  const TDateTime first = MonthStart(Value);
  const bool moved = first != FFirstDate;
  FFirstDate = first;
  Invalidate();
  if (moved && OnPeriodChanged) OnPeriodChanged(this);
}

void TDateNavigator::SetStartOfWeek(Integer Value) {
  // Anything outside 1 to 7 falls back to Monday, which keeps the modulo arithmetic on weekdays
  // valid.
  FStartOfWeek = Value >= 1 && Value <= 7 ? Value : 2;
  Invalidate();
}

void TDateNavigator::SetFirstWeekOfYear(Integer Value) {
  FFirstWeekOfYear = Value;
  Invalidate();
}

void TDateNavigator::SetShowWeekNumbers(bool Value) {
  FShowWeekNumbers = Value;
  Invalidate();
}

void TDateNavigator::SetMarkedDays(const std::set<Integer>& Days) {
  FMarkedDays = Days;
  Invalidate();
}

bool TDateNavigator::IsMarked(TDateTime Day) const { return FMarkedDays.count(DayNumber(Day)) != 0; }

TDateTime TDateNavigator::GridStart() const {
  // Counts the days from the start of the week to the first of the month; adding 7 keeps the
  // result from going negative. For a month starting on Sunday (1) with weeks from Monday (2) it
  // is (1 - 2 + 7) % 7 = 6.
  const Integer back = (static_cast<Integer>(DayOfWeek(FFirstDate)) - FStartOfWeek + 7) % 7;
  return FFirstDate - back;
}

Integer TDateNavigator::WeekNumber(TDateTime WeekStart) const {
  WeekStart = std::floor(WeekStart);
  // The first week of the year that holds the week's last day decides.
  const TDateTime last = WeekStart + 6;
  Word y = 0, m = 0, d = 0;
  DecodeDate(last, y, m, d);
  auto firstWeekOf = [this](Word Year) {
    const TDateTime jan1 = EncodeDate(Year, 1, 1);
    // The number of days of the old year in the week holding 1 January. For 2025, a Wednesday,
    // with weeks from Monday it is 2, so that week starts on 30 December.
    const Integer back = (static_cast<Integer>(DayOfWeek(jan1)) - FStartOfWeek + 7) % 7;
    TDateTime start = jan1 - back;
    // Any old-year day means the week is not a full one of the new year, so the count starts a
    // week later.
    if (FFirstWeekOfYear == 2 && back != 0) start += 7;
    // More than 3 old-year days leave fewer than four in the new year, which rules 3 and 0 do not
    // accept as week 1.
    if ((FFirstWeekOfYear == 3 || FFirstWeekOfYear == 0) && back > 3) start += 7;
    return start;
  };
  TDateTime first = firstWeekOf(y);
  // The week can end in a year whose week 1 has not begun yet and then belongs to the year before.
  // Under rule 3 with weeks from Monday, the week of 28 December 2026 comes before week 1 of 2027
  // (4 January), so it is counted from 29 December 2025 and gets 53.
  if (WeekStart < first) first = firstWeekOf(static_cast<Word>(y - 1));
  const TDateTime next = firstWeekOf(static_cast<Word>(y + 1));
  if (WeekStart >= next) first = next;
  return static_cast<Integer>((WeekStart - first) / 7) + 1;
}

// Eight rows share the height: header, captions and six weeks. The minimum of 1 keeps DayAt from
// dividing by zero in a tiny control.
Integer TDateNavigator::RowHeight() const { return std::max<Integer>(1, Height() / 8); }

// The week number column takes an eighth of the width, roughly as wide as a day column, and the
// days start to its right.
Integer TDateNavigator::DaysLeft() const { return FShowWeekNumbers ? Width() / 8 : 0; }

Integer TDateNavigator::ColumnWidth() const { return std::max<Integer>(1, (Width() - DaysLeft()) / 7); }

TRect TDateNavigator::HeaderRect() const { return {0, 0, Width(), RowHeight()}; }

TRect TDateNavigator::DayRect(TDateTime Day) const {
  // The position within the 42 cells gives both row and column. At 220 by 160 without week
  // numbers, index 10 is week row 1, column 3, so its cell starts at 93, 60.
  const Integer index = DayNumber(Day) - DayNumber(GridStart());
  if (index < 0 || index >= 42) return {0, 0, 0, 0};
  const Integer left = DaysLeft() + (index % 7) * ColumnWidth();
  const Integer top = (2 + index / 7) * RowHeight();
  return {left, top, left + ColumnWidth(), top + RowHeight()};
}

TDateTime TDateNavigator::DayAt(Integer X, Integer Y) const {
  const Integer row = Y / RowHeight() - 2;
  const Integer column = (X - DaysLeft()) / ColumnWidth();
  // X is compared with DaysLeft separately because integer division truncates toward zero: a point
  // slightly left of the days would otherwise count as column 0. Pixels left over at the right
  // edge give column 7 and are refused too.
  if (row < 0 || row >= 6 || X < DaysLeft() || column < 0 || column >= 7) return -1;
  return GridStart() + row * 7 + column;
}

void TDateNavigator::Paint() {
  TCanvas* c = Canvas();
  c->Font()->Assign(Font());
  c->SetBkMode(TRANSPARENT);
  const TRect all{0, 0, Width(), Height()};
  bool done = false;
  if (OnCustomDrawBackground) OnCustomDrawBackground(this, c, all, done);
  if (!done) {
    c->Brush()->SetColor(Color());
    c->FillRect(all);
  }
  done = false;
  const TRect content{0, RowHeight(), Width(), Height()};
  // Called before the header, captions and days, so what the hook paints lies beneath them.
  if (OnCustomDrawContent) OnCustomDrawContent(this, c, content, done);

  // Header: the month and year between the arrows to the other months.
  const TRect header = HeaderRect();
  done = false;
  if (OnCustomDrawHeader) OnCustomDrawHeader(this, c, header, done);
  if (!done) {
    Word y = 0, m = 0, d = 0;
    DecodeDate(FFirstDate, y, m, d);
    const WideString title = UTF8Decode(FormatSettings.LongMonthNames[static_cast<size_t>(m - 1)] + " " +
                                        std::to_string(y));
    TRect r = header;
    c->DrawText(title, r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    TRect left{4, header.Top, 4 + ColumnWidth(), header.Bottom};
    c->DrawText(WideString(u"\u25C0"), left, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    TRect right{Width() - 4 - ColumnWidth(), header.Top, Width() - 4, header.Bottom};
    c->DrawText(WideString(u"\u25B6"), right, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }

  // Weekday captions.
  for (Integer i = 0; i < 7; ++i) {
    // Turns a column into a weekday from 1 to 7: with weeks from Monday, column 6 gives (1 + 6) %
    // 7 + 1 = 1, Sunday.
    const Integer dow = (FStartOfWeek - 1 + i) % 7 + 1;
    TRect r{DaysLeft() + i * ColumnWidth(), RowHeight(), DaysLeft() + (i + 1) * ColumnWidth(), 2 * RowHeight()};
    done = false;
    if (OnCustomDrawDayCaption) OnCustomDrawDayCaption(this, c, r, dow, done);
    if (done) continue;
    const AnsiString name = FormatSettings.ShortDayNames[static_cast<size_t>(dow - 1)];
    c->DrawText(UTF8Decode(name.substr(0, 1)), r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  c->Pen()->SetColor(c->Font()->Color());
  c->MoveTo(DaysLeft(), 2 * RowHeight() - 1);
  c->LineTo(Width(), 2 * RowHeight() - 1);

  // Days: the other months' days greyed, marked days bold.
  const TDateTime start = GridStart();
  // Remembered because the loop recolours the shared font for each day; it is the colour for days
  // of the shown month and is put back afterwards.
  const TColor text = c->Font()->Color();
  for (Integer i = 0; i < 42; ++i) {
    const TDateTime day = start + i;
    TRect r = DayRect(day);
    const bool selected = day >= FSelStart && day <= FSelFinish;
    Word y = 0, m = 0, d = 0, fy = 0, fm = 0, fd = 0;
    DecodeDate(day, y, m, d);
    DecodeDate(FFirstDate, fy, fm, fd);
    // Comparing the month alone is enough, since 42 days cannot reach the same month of another
    // year. Colour and style are set before the hook runs, so it can draw with them.
    c->Font()->SetColor(m == fm ? text : clGrayText);
    c->Font()->SetStyle(IsMarked(day) ? TFontStyles{fsBold} : TFontStyles{});
    done = false;
    if (OnCustomDrawDayNumber) OnCustomDrawDayNumber(this, c, r, day, selected, done);
    if (done) continue;
    // With a hook assigned, highlighting the selection is left to it, even when it leaves the
    // number to be drawn here.
    if (selected && !OnCustomDrawDayNumber) {
      c->Brush()->SetColor(clHighlight);
      c->FillRect(r);
      c->Font()->SetColor(clHighlightText);
    }
    // Filling the selected day's cell made the brush's text opaque again.
    c->SetBkMode(TRANSPARENT);
    c->DrawText(UTF8Decode(std::to_string(d)), r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  c->Font()->SetColor(text);
  c->Font()->SetStyle({});
  if (FShowWeekNumbers)
    for (Integer week = 0; week < 6; ++week) {
      // Rows start at 2, matching DayRect, so each number stands beside its own week.
      TRect r{0, (2 + week) * RowHeight(), DaysLeft(), (3 + week) * RowHeight()};
      c->Font()->SetColor(clGrayText);
      c->DrawText(UTF8Decode(std::to_string(WeekNumber(start + week * 7))), r,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
}

void TDateNavigator::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  if (CanFocus()) SetFocus();
  if (Button != mbLeft) return;
  if (Y < RowHeight()) {
    // The clickable zones reach a few pixels beyond the drawn arrows on both sides. A click
    // elsewhere in the header does nothing.
    if (X < ColumnWidth() + 8) SetFirstDate(AddMonths(FFirstDate, -1));
    else if (X > Width() - ColumnWidth() - 8) SetFirstDate(AddMonths(FFirstDate, 1));
    return;
  }
  const TDateTime day = DayAt(X, Y);
  if (day < 0) return;
  // Shift extends from the first selected day, and Select orders the ends: with 10 to 12 selected,
  // a Shift click on 8 gives 8 to 10.
  if (Shift.Contains(ssShift) && !SingleSelection) Select(FSelStart, day);
  else Select(day, day);
}

void TDateNavigator::KeyDown(Word& Key, TShiftState Shift) {
  TCustomControl::KeyDown(Key, Shift);
  Integer delta = 0;
  if (Key == VK_LEFT) delta = -1;
  else if (Key == VK_RIGHT) delta = 1;
  else if (Key == VK_UP) delta = -7;
  else if (Key == VK_DOWN) delta = 7;
  if (delta == 0) return;
  // Clearing the key marks it as handled. The move starts from the first selected day and reduces
  // a range to one day.
  Key = 0;
  SetDate(FSelStart + delta);
}

void TDateNavigator::WndProc(TMessage& Message) {
  // The arrow keys move the selected day rather than the focus.
  if (Message.Msg == WM_GETDLGCODE) {
    // Asks the window's dialog key handling to deliver arrow keys to this control; without it
    // KeyDown might not see them.
    Message.Result = DLGC_WANTARROWS;
    return;
  }
  TCustomControl::WndProc(Message);
}
