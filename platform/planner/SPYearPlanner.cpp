/*
 * Shows the months of a year as rows of day cells, lays the source's items over them as bars, and
 * turns mouse and keyboard input into changes to those items. Rebuild only marks the layout stale
 * and asks for a repaint; Paint, ItemAtPos and ItemRect bring it up to date through EnsureLayout
 * before they read FRows. The layout holds positions and lanes but no pixels, which BarRect works
 * out from the current size and font. Edits go straight into the item, come back through
 * SourceChanged as a Rebuild, and are reported with ItemSaved once the drag or the typing ends.
 */
#include "platform/planner/SPYearPlanner.h"

#include <algorithm>
#include <cmath>

#include "platform/rtl/Format.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"

// One set of hooks for the whole program, built on the first call. It is handed out by reference,
// so a hook set later takes effect the next time Resolve runs.
TSPPlannerHooks& SPPlannerHooks() {
  static TSPPlannerHooks hooks;
  return hooks;
}

namespace {

// How near a bar's end a press grabs the end instead of the bar (pixels).
constexpr Integer EdgeGrip = 4;
// Where the shadow of a bar falls.
constexpr Integer ShadowOffset = 2;
// The size of the day numbers (points).
constexpr Integer DayNumberSize = 7;
// Bars thinner than this are not drawn at all: the row is full.
constexpr Integer MinLaneHeight = 4;

constexpr const char16_t* WeekdayLetters[7] = {u"M", u"T", u"W", u"T", u"F", u"S", u"S"};

// Puts cells in reading order, month first and then position, which holds while a position stays
// below 64. Month 1, position 30 gives 94 and month 2, position 1 gives 129, so the later month
// sorts after.
Integer CellKey(const TSPPlannerCell& Cell) { return Cell.Month * 64 + Cell.Position; }

WideString IntText(Integer Value) { return AnsiToWide(IntToStr(Value)); }

}  // namespace

TSPYearPlanner::TSPYearPlanner(TComponent* AOwner) : TCustomControl(AOwner) {
  FControlStyle = FControlStyle + csOpaque;
  SetBounds(0, 0, 640, 320);
  SetTabStop(true);
  SetColor(clWhite);
  Word y = 0, m = 0, d = 0;
  DecodeDate(Date(), y, m, d);
  FYear = y;
}

TSPYearPlanner::~TSPYearPlanner() {
  Destroying();
  if (FSource != nullptr) FSource->RemoveLink(this);
}

// ---- properties --------------------------------------------------------------

void TSPYearPlanner::SetSource(TSPPlannerSource* Value) {
  if (Value == FSource) return;
  // Typing has to end while FSource is still the old source, because EndTyping reports the item to
  // FSource.
  if (Editing()) EndTyping(true);
  if (FSource != nullptr) FSource->RemoveLink(this);
  FSelected.clear();
  FHotItem = FDragItem = nullptr;
  FDrag = TDrag::None;
  FSource = Value;
  if (FSource != nullptr) FSource->AddLink(this);
  Rebuild();
}

void TSPYearPlanner::SetYear(Integer Value) {
  FYear = std::clamp(Value, 1, 9999);
  Rebuild();
}

void TSPYearPlanner::SetFirstMonth(Integer Value) {
  FFirstMonth = std::clamp(Value, 1, 12);
  // The rows must not run past December: a first month of 10 leaves room for 13 - 10 = 3 rows, so
  // a count of 12 drops to 3.
  FMonthCount = std::min(FMonthCount, 13 - FFirstMonth);
  Rebuild();
}

void TSPYearPlanner::SetMonthCount(Integer Value) {
  FMonthCount = std::clamp(Value, 1, 13 - FFirstMonth);
  Rebuild();
}

void TSPYearPlanner::SetViewCode(Integer Value) {
  FViewCode = Value;
  Integer first = 0, count = 0;
  // A code that SPPlannerViewRange does not accept is still stored, but the months on show stay as
  // they were.
  if (SPPlannerViewRange(Value, first, count)) {
    FFirstMonth = first;
    FMonthCount = count;
  }
  Rebuild();
}

void TSPYearPlanner::SetColorField(TColor& Field, TColor Value) {
  if (Field == Value) return;
  Field = Value;
  Invalidate();
}

void TSPYearPlanner::SetOption(bool& Field, bool Value) {
  if (Field == Value) return;
  Field = Value;
  Invalidate();
}

void TSPYearPlanner::SetReadOnly(bool Value) {
  // Typed text is kept and saved before the control locks. A drag of an item stops moving it here,
  // while a drag over cells goes on, since selecting days changes no data.
  if (Value && Editing()) EndTyping(true);
  if (Value) FDrag = FDrag == TDrag::Cells ? FDrag : TDrag::None;
  FReadOnly = Value;
}

const TSPEventType& TSPYearPlanner::EventType(Integer Index) const {
  if (Index < 1 || Index > SPEventTypeCount) throw ERangeError(Format("Event type %d out of range", {Index}));
  return FEventTypes[static_cast<std::size_t>(Index - 1)];
}

void TSPYearPlanner::SetEventType(Integer Index, const TSPEventType& Value) {
  if (Index < 1 || Index > SPEventTypeCount) throw ERangeError(Format("Event type %d out of range", {Index}));
  FEventTypes[static_cast<std::size_t>(Index - 1)] = Value;
  Invalidate();
}

// ---- the source's news ---------------------------------------------------------

void TSPYearPlanner::SourceChanged() { Rebuild(); }

// Runs while the item still exists. FRows may still point to it, so the layout is marked stale
// here as well: inside an update bracket SourceChanged comes only later, and a paint before then
// must not use the old bars.
void TSPYearPlanner::ItemRemoved(TSPPlanItem* Item) {
  FSelected.erase(std::remove(FSelected.begin(), FSelected.end(), Item), FSelected.end());
  if (FHotItem == Item) FHotItem = nullptr;
  if (FDragItem == Item) {
    FDragItem = nullptr;
    FDrag = TDrag::None;
  }
  if (FEditItem == Item) FEditItem = nullptr;
  Rebuild();
}

void TSPYearPlanner::SourceDestroyed() {
  // The source has already emptied its link list, so there is no RemoveLink here, and the null
  // pointer keeps the destructor from calling one on a dead source.
  FSource = nullptr;
  FSelected.clear();
  FHotItem = FDragItem = FEditItem = nullptr;
  FDrag = TDrag::None;
  Rebuild();
}

void TSPYearPlanner::Rebuild() {
  FLayoutValid = false;
  Invalidate();
}

// ---- layout ----------------------------------------------------------------------

void TSPYearPlanner::EnsureLayout() {
  if (!FLayoutValid) LayoutItems();
}

void TSPYearPlanner::LayoutItems() {
  FRows.clear();
  FRows.resize(static_cast<std::size_t>(FMonthCount));
  const Integer count = FSource != nullptr ? FSource->Count() : 0;
  // The days of every item once, not once per month.
  std::vector<std::pair<Integer, Integer>> days(static_cast<std::size_t>(count));
  for (Integer i = 0; i < count; ++i) {
    const TSPPlanItem* item = FSource->Items(i);
    SPItemDays(item->StartDate(), item->EndDate(), days[i].first, days[i].second);
  }
  for (Integer r = 0; r < FMonthCount; ++r) {
    TRow& row = FRows[static_cast<std::size_t>(r)];
    row.Month = FFirstMonth + r;
    const Integer monthFirst = SPDayNumber(EncodeDate(static_cast<Word>(FYear), static_cast<Word>(row.Month), 1));
    const Integer monthLast = monthFirst + DaysInAMonth(static_cast<Word>(FYear), static_cast<Word>(row.Month)) - 1;
    const Integer firstPosition = SPFirstDayPosition(FYear, row.Month);
    for (Integer i = 0; i < count; ++i) {
      const auto [first, last] = days[static_cast<std::size_t>(i)];
      // The day span is cut to this month, so an item that crosses a month end gets one bar in
      // each row it touches. If the first of the month stands at position 3, an item from the
      // previous month up to the 5th runs from 3 + 0 = 3 to 3 + 4 = 7.
      if (last < monthFirst || first > monthLast) continue;
      TBar bar;
      bar.Item = FSource->Items(i);
      bar.FirstPosition = firstPosition + std::max(first, monthFirst) - monthFirst;
      bar.LastPosition = firstPosition + std::min(last, monthLast) - monthFirst;
      row.Bars.push_back(bar);
    }
    // Earlier bars on top, the longer of two starting together first; the
    // source's order decides the rest, so a layout never jumps.
    std::stable_sort(row.Bars.begin(), row.Bars.end(), [](const TBar& A, const TBar& B) {
      if (A.FirstPosition != B.FirstPosition) return A.FirstPosition < B.FirstPosition;
      return A.LastPosition > B.LastPosition;
    });
    // Each bar takes the first lane whose last bar ended before it starts, which relies on the
    // sort by first position above. Bars at 3-7, 5-6 and 8-9 get lanes 0, 1 and 0: the second
    // meets 7 >= 5 and moves on, the third finds 7 < 8 and reuses lane 0. Both ends count as
    // taken, so a bar starting at 7 would not fit behind 3-7.
    std::vector<Integer> laneEnds;
    for (TBar& bar : row.Bars) {
      std::size_t lane = 0;
      while (lane < laneEnds.size() && laneEnds[lane] >= bar.FirstPosition) ++lane;
      if (lane == laneEnds.size()) laneEnds.push_back(0);
      laneEnds[lane] = bar.LastPosition;
      bar.Lane = static_cast<Integer>(lane);
    }
    row.Lanes = static_cast<Integer>(laneEnds.size());
  }
  FLayoutValid = true;
  ++FLayoutCount;
}

// Measures the control's font for bar text and the small size for day numbers, then puts the
// control's font back on the canvas. BarRect depends on both heights, which is why the hit tests
// call this as well as Paint.
void TSPYearPlanner::UpdateMetrics() {
  TCanvas* c = Canvas();
  c->SetFont(Font());
  FTextHeight = c->TextHeight(u"Ag");
  c->Font()->SetSize(DayNumberSize);
  FNumberHeight = c->TextHeight(u"0");
  c->SetFont(Font());
}

// Whole pixels only, so a remainder stays as a strip of background at the right. The minimum of 1
// keeps CellAtPos from dividing by zero in a window narrower than the month column.
Integer TSPYearPlanner::DayWidth() const { return std::max(1, (ClientWidth() - SPMonthColumnWidth) / SPDayPositions); }

Integer TSPYearPlanner::RowHeight() const {
  return std::max(1, (ClientHeight() - SPHeadingHeight) / std::max(1, FMonthCount));
}

Integer TSPYearPlanner::RowTop(Integer RowIndex) const { return SPHeadingHeight + RowIndex * RowHeight(); }

Integer TSPYearPlanner::RowOfMonth(Integer Month) const {
  const Integer r = Month - FFirstMonth;
  return r >= 0 && r < FMonthCount ? r : -1;
}

Integer TSPYearPlanner::BarAreaTop(Integer RowIndex) const {
  return RowTop(RowIndex) + (FShowDayDates ? FNumberHeight + 1 : 2);
}

// Lanes keep their full height while they fit and shrink evenly when they don't. With RowHeight
// 50, FTextHeight 13, FNumberHeight 11 and day dates shown, the area is 50 - 12 - 1 = 37: two
// lanes get 15, four get 9, and ten would get 3 but stop at MinLaneHeight.
Integer TSPYearPlanner::LaneHeight(const TRow& Row) const {
  const Integer preferred = FTextHeight + 2;
  const Integer area = RowHeight() - (BarAreaTop(0) - RowTop(0)) - 1;
  if (Row.Lanes <= 1) return preferred;
  return std::max(MinLaneHeight, std::min(preferred, area / Row.Lanes));
}

TRect TSPYearPlanner::BarRect(Integer RowIndex, const TBar& Bar) const {
  const TRow& row = FRows[static_cast<std::size_t>(RowIndex)];
  const Integer lane = LaneHeight(row);
  const Integer top = BarAreaTop(RowIndex) + Bar.Lane * lane;
  // A lane that would cross the bottom of the row gives an empty rectangle, which painting and hit
  // testing skip. In a row of 50 with bars from 12 and lanes of 4, lane 8 ends at 48 and is shown,
  // lane 9 would end at 52 and is not.
  if (top + lane > RowTop(RowIndex) + RowHeight()) return {};
  const Integer dw = DayWidth();
  return {SPMonthColumnWidth + (Bar.FirstPosition - 1) * dw + 1, top,
          SPMonthColumnWidth + Bar.LastPosition * dw - 1, top + lane - 1};
}

TColor TSPYearPlanner::Resolve(TColor Color) const {
  const TSPPlannerHooks& hooks = SPPlannerHooks();
  return ColorToRGB(hooks.SystemColor ? hooks.SystemColor(Color) : Color);
}

// ---- geometry ------------------------------------------------------------------------

TSPPlannerCell TSPYearPlanner::CellAtPos(Integer X, Integer Y) const {
  // The month column and the heading give the empty cell, as does anything past the last position
  // or row. A position without a day in its month is still returned; CellToDate tells it apart by
  // giving -1.
  if (X < SPMonthColumnWidth || Y < SPHeadingHeight) return {};
  const Integer position = (X - SPMonthColumnWidth) / DayWidth() + 1;
  const Integer r = (Y - SPHeadingHeight) / RowHeight();
  if (position > SPDayPositions || r >= FMonthCount) return {};
  return {FFirstMonth + r, position};
}

TRect TSPYearPlanner::CellRect(const TSPPlannerCell& Cell) const {
  const Integer r = RowOfMonth(Cell.Month);
  if (r < 0 || Cell.Position < 1 || Cell.Position > SPDayPositions) return {};
  const Integer x = SPMonthColumnWidth + (Cell.Position - 1) * DayWidth();
  return {x, RowTop(r), x + DayWidth(), RowTop(r) + RowHeight()};
}

TDateTime TSPYearPlanner::CellToDate(const TSPPlannerCell& Cell) const {
  if (RowOfMonth(Cell.Month) < 0) return -1;
  const Integer day = SPDayAtPosition(FYear, Cell.Month, Cell.Position);
  if (day == 0) return -1;
  return EncodeDate(static_cast<Word>(FYear), static_cast<Word>(Cell.Month), static_cast<Word>(day));
}

TDateTime TSPYearPlanner::CellToNextDate(const TSPPlannerCell& Cell) const {
  const TDateTime day = CellToDate(Cell);
  // The start of the following day, which suits the exclusive EndDate: selecting a single day
  // gives an item from that day to day + 1.
  return day < 0 ? -1 : day + 1;
}

TSPPlannerCell TSPYearPlanner::DateToCell(TDateTime Value) const {
  Word y = 0, m = 0, d = 0;
  DecodeDate(Value, y, m, d);
  if (y != FYear || RowOfMonth(m) < 0) return {};
  return {m, SPFirstDayPosition(FYear, m) + d - 1};
}

// ---- selection -------------------------------------------------------------------------

TSPPlannerCell TSPYearPlanner::SelStartCell() const {
  if (!FSelAnchor.Valid()) return {};
  return CellKey(FSelAnchor) <= CellKey(FSelCurrent) ? FSelAnchor : FSelCurrent;
}

TSPPlannerCell TSPYearPlanner::SelEndCell() const {
  if (!FSelAnchor.Valid()) return {};
  return CellKey(FSelAnchor) <= CellKey(FSelCurrent) ? FSelCurrent : FSelAnchor;
}

void TSPYearPlanner::SelectCells(const TSPPlannerCell& First, const TSPPlannerCell& Last) {
  FSelAnchor = First.Valid() && Last.Valid() ? First : TSPPlannerCell{};
  FSelCurrent = FSelAnchor.Valid() ? Last : TSPPlannerCell{};
  Invalidate();
}

void TSPYearPlanner::ClearCellSelection() { SelectCells({}, {}); }

bool TSPYearPlanner::CellSelected(const TSPPlannerCell& Cell) const {
  if (!FSelAnchor.Valid()) return false;
  const Integer key = CellKey(Cell);
  // The selection runs on from row to row like text, not as a rectangle. From month 3, position 10
  // (key 202) to month 4, position 5 (key 261), position 20 of month 3 (212) is inside and
  // position 6 of month 4 (262) is not.
  return key >= CellKey(SelStartCell()) && key <= CellKey(SelEndCell());
}

void TSPYearPlanner::SelectItem(TSPPlanItem* Item, bool Add) {
  if (!Add) FSelected.clear();
  if (Item != nullptr && FSource != nullptr && FSource->IndexOf(Item) >= 0 &&
      std::find(FSelected.begin(), FSelected.end(), Item) == FSelected.end())
    FSelected.push_back(Item);
  Invalidate();
}

void TSPYearPlanner::ClearItemSelection() {
  FSelected.clear();
  Invalidate();
}

TSPPlanItem* TSPYearPlanner::ItemAtPos(Integer X, Integer Y) {
  const TSPPlannerCell cell = CellAtPos(X, Y);
  if (!cell.Valid()) return nullptr;
  EnsureLayout();
  UpdateMetrics();
  const Integer r = RowOfMonth(cell.Month);
  const TRow& row = FRows[static_cast<std::size_t>(r)];
  // Later bars are drawn over earlier ones.
  for (auto bar = row.Bars.rbegin(); bar != row.Bars.rend(); ++bar) {
    const TRect rect = BarRect(r, *bar);
    if (!rect.IsEmpty() && X >= rect.Left && X < rect.Right && Y >= rect.Top && Y < rect.Bottom) return bar->Item;
  }
  return nullptr;
}

TRect TSPYearPlanner::ItemRect(TSPPlanItem* Item, Integer Month) {
  const Integer r = RowOfMonth(Month);
  if (r < 0) return {};
  EnsureLayout();
  UpdateMetrics();
  for (const TBar& bar : FRows[static_cast<std::size_t>(r)].Bars)
    if (bar.Item == Item) return BarRect(r, bar);
  return {};
}

// ---- painting ----------------------------------------------------------------------------

void TSPYearPlanner::Paint() {
  ++FPaintCount;
  EnsureLayout();
  UpdateMetrics();
  TCanvas* c = Canvas();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(Resolve(FPlannerBackColor));
  c->FillRect(ClientRect());
  PaintHeading(c);
  PaintMonthNames(c);
  PaintDays(c);
  PaintBars(c);
}

void TSPYearPlanner::PaintHeading(TCanvas* C) {
  const Integer right = SPMonthColumnWidth + SPDayPositions * DayWidth();
  C->Brush()->SetColor(Resolve(FHeadingBackColor));
  C->FillRect({0, 0, right, SPHeadingHeight});
  C->SetFont(Font());
  C->Font()->SetColor(Resolve(clWindowText));
  // Text over what is painted, never on a box of its own.
  C->Brush()->SetStyle(bsClear);
  TRect corner{0, 0, SPMonthColumnWidth, SPHeadingHeight};
  C->DrawText(IntText(FYear), corner, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  for (Integer p = 1; p <= SPDayPositions; ++p) {
    const Integer x = SPMonthColumnWidth + (p - 1) * DayWidth();
    TRect r{x, 0, x + DayWidth(), SPHeadingHeight};
    C->DrawText(WideString(WeekdayLetters[(p - 1) % 7]), r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
  C->Brush()->SetStyle(bsSolid);
  C->Pen()->SetColor(Resolve(FMonthBorderColor));
  C->MoveTo(0, SPHeadingHeight - 1);
  C->LineTo(right, SPHeadingHeight - 1);
}

void TSPYearPlanner::PaintMonthNames(TCanvas* C) {
  const TColor face = Resolve(clBtnFace);
  C->SetFont(Font());
  C->Font()->SetColor(Resolve(clWindowText));
  for (Integer r = 0; r < FMonthCount; ++r) {
    const Integer month = FFirstMonth + r;
    const TRect cell{0, RowTop(r), SPMonthColumnWidth, RowTop(r) + RowHeight()};
    if (FMonthGradient) {
      C->GradientFill(cell, SPShiftColor(face, 8), SPShiftColor(face, -8), true);
    } else {
      C->Brush()->SetColor(face);
      C->FillRect(cell);
    }
    TRect text{cell.Left + 3, cell.Top, cell.Right - 1, cell.Bottom};
    C->Brush()->SetStyle(bsClear);
    C->DrawText(AnsiToWide(FormatSettings.ShortMonthNames[static_cast<std::size_t>(month - 1)]), text,
                DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    C->Brush()->SetStyle(bsSolid);
    C->Brush()->SetColor(Resolve(FMonthBorderColor));
    C->FrameRect({cell.Left, cell.Top, cell.Right, cell.Bottom + 1});
  }
}

void TSPYearPlanner::PaintDays(TCanvas* C) {
  const Integer dw = DayWidth(), rh = RowHeight();
  const bool focused = Focused();
  const TColor border = Resolve(FMonthBorderColor);
  const TColor text = Resolve(clWindowText), highlight = Resolve(clHighlight),
               highlightText = Resolve(clHighlightText);
  for (Integer r = 0; r < FMonthCount; ++r) {
    const Integer month = FFirstMonth + r, top = RowTop(r);
    const TColor rowColor = Resolve(r % 2 == 0 ? FEvenMonthColor : FOddMonthColor);
    const TColor weekend = Resolve(FWeekEndColor);
    Integer firstIn = 0, lastIn = 0;
    for (Integer p = 1; p <= SPDayPositions; ++p) {
      const Integer day = SPDayAtPosition(FYear, month, p);
      // Positions before the 1st or after the last day keep the background colour, and firstIn and
      // lastIn end up around the days that exist.
      if (day == 0) continue;
      if (firstIn == 0) firstIn = p;
      lastIn = p;
      const TRect cell{SPMonthColumnWidth + (p - 1) * dw, top, SPMonthColumnWidth + p * dw, top + rh};
      // The cell selection shows only while the control has the focus, though it is kept without
      // it; that is why DoEnter and DoExit repaint.
      const bool selected = focused && CellSelected({month, p});
      const TColor color = selected ? highlight : SPIsWeekendPosition(p) ? weekend : rowColor;
      if (FDaysGradient && !selected) {
        C->GradientFill(cell, SPShiftColor(color, 16), SPShiftColor(color, -16), true);
      } else {
        C->Brush()->SetColor(color);
        C->FillRect(cell);
      }
      if (FShowDayDates) {
        C->SetFont(Font());
        C->Font()->SetSize(DayNumberSize);
        C->Font()->SetColor(selected ? highlightText : text);
        C->Brush()->SetStyle(bsClear);
        C->TextOut(cell.Left + 2, cell.Top, IntText(day));
        C->Brush()->SetStyle(bsSolid);
      }
    }
    if (firstIn == 0) continue;
    // The lines between the day cells and the frame around the month's days.
    C->Pen()->SetColor(border);
    const Integer left = SPMonthColumnWidth + (firstIn - 1) * dw, right = SPMonthColumnWidth + lastIn * dw;
    for (Integer p = firstIn + 1; p <= lastIn; ++p) {
      const Integer x = SPMonthColumnWidth + (p - 1) * dw;
      C->MoveTo(x, top);
      C->LineTo(x, top + rh);
    }
    C->Brush()->SetColor(border);
    C->FrameRect({left, top, right + 1, top + rh + 1});
  }
}

void TSPYearPlanner::PaintBars(TCanvas* C) {
  const TColor shadow = Resolve(clBtnShadow), highlight = Resolve(clHighlight);
  // Shadows are painted in a pass of their own, so a shadow never falls on a neighbouring bar.
  if (FEventShadows) {
    C->Brush()->SetColor(shadow);
    for (std::size_t r = 0; r < FRows.size(); ++r)
      for (const TBar& bar : FRows[r].Bars) {
        const TRect rect = BarRect(static_cast<Integer>(r), bar);
        if (rect.IsEmpty()) continue;
        C->FillRect({rect.Left + ShadowOffset, rect.Top + ShadowOffset, rect.Right + ShadowOffset,
                     rect.Bottom + ShadowOffset});
      }
  }
  C->SetFont(Font());
  for (std::size_t r = 0; r < FRows.size(); ++r) {
    for (const TBar& bar : FRows[r].Bars) {
      const TRect rect = BarRect(static_cast<Integer>(r), bar);
      if (rect.IsEmpty()) continue;
      TColor back = clWhite, fore = clWindowText;
      SPPlanItemColors(bar.Item->Color(), FEventTypes.data(), back, fore);
      back = Resolve(back);
      if (FItemGradient) {
        C->GradientFill(rect, SPShiftColor(back, 48), SPShiftColor(back, -64), true);
      } else {
        C->Brush()->SetColor(back);
        C->FillRect(rect);
      }
      // A squeezed bar goes without text. With a text height of 13 a full lane of 15 gives a bar
      // of 14, over the limit of 11, while a lane of 9 gives 8 and stays blank.
      if (rect.Height() >= FTextHeight - 2) {
        C->Font()->SetColor(Resolve(fore));
        const Integer y = rect.Top + (rect.Height() - FTextHeight) / 2;
        const TRect clip{rect.Left + 1, rect.Top + 1, rect.Right - 1, rect.Bottom - 1};
        // The text over the bar as painted (a gradient stays).
        C->Brush()->SetStyle(bsClear);
        C->TextRect(clip, rect.Left + 3, y, bar.Item->Text());
        C->Brush()->SetStyle(bsSolid);
        if (bar.Item == FEditItem) {
          // The caret after the text being typed.
          const Integer x = std::min<Integer>(rect.Left + 3 + C->TextWidth(bar.Item->Text()), rect.Right - 2);
          C->Pen()->SetColor(Resolve(fore));
          C->MoveTo(x, rect.Top + 2);
          C->LineTo(x, rect.Bottom - 2);
        }
      }
      const bool selected = std::find(FSelected.begin(), FSelected.end(), bar.Item) != FSelected.end();
      C->Brush()->SetColor(selected ? highlight : SPShiftColor(back, -64));
      C->FrameRect(rect);
      if (selected && rect.Width() > 4 && rect.Height() > 4)
        C->FrameRect({rect.Left + 1, rect.Top + 1, rect.Right - 1, rect.Bottom - 1});
    }
  }
}

// ---- the mouse -----------------------------------------------------------------------------

void TSPYearPlanner::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  if (CanFocus()) SetFocus();
  // Ending the typing can raise OnItemSave, and a handler may change the items, so the hit test
  // comes after it.
  if (Editing()) EndTyping(true);
  if (Button == mbLeft) {
    TSPPlanItem* item = ItemAtPos(X, Y);
    const TSPPlannerCell cell = CellAtPos(X, Y);
    FSelAnchor = FSelCurrent = cell;
    FDrag = TDrag::None;
    if (item != nullptr) {
      const bool selected = std::find(FSelected.begin(), FSelected.end(), item) != FSelected.end();
      if (Shift.Contains(ssCtrl) && selected)
        FSelected.erase(std::find(FSelected.begin(), FSelected.end(), item));
      else
        SelectItem(item, Shift.Contains(ssCtrl));
      if (!FReadOnly && !Shift.Contains(ssCtrl) && CellToDate(cell) >= 0) {
        const TRect rect = ItemRect(item, cell.Month);
        // The first four pixels of the bar grab the start and the last four the end. The start is
        // tested first, so on a bar narrower than eight pixels it wins where the two overlap.
        FDrag = X - rect.Left < EdgeGrip ? TDrag::ResizeStart
                : rect.Right - X <= EdgeGrip ? TDrag::ResizeEnd
                                             : TDrag::Move;
        FDragItem = item;
        // Each move is worked out from these values and not from the last position, so clamping
        // never adds up over a drag, and MouseUp can tell whether anything changed.
        FDragDate = CellToDate(cell);
        FDragStart = item->StartDate();
        FDragEnd = item->EndDate();
      }
    } else {
      FSelected.clear();
      if (cell.Valid()) FDrag = TDrag::Cells;
    }
    Invalidate();
  }
  TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TSPYearPlanner::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  FHotItem = ItemAtPos(X, Y);
  const TSPPlannerCell cell = CellAtPos(X, Y);
  if (FDrag == TDrag::Cells && cell.Valid()) {
    if (!(cell == FSelCurrent)) {
      FSelCurrent = cell;
      Invalidate();
    }
  } else if (FDrag != TDrag::None && FDragItem != nullptr && !FReadOnly) {
    const TDateTime day = CellToDate(cell);
    if (day >= 0) {
      const Integer delta = SPDayNumber(day) - SPDayNumber(FDragDate);
      TDateTime start = FDragStart, end = FDragEnd;
      Integer firstDay = 0, lastDay = 0;
      SPItemDays(FDragStart, FDragEnd, firstDay, lastDay);
      if (FDrag == TDrag::Move) {
        start += delta;
        end += delta;
      } else if (FDrag == TDrag::ResizeEnd) {
        // The end moves, but the bar keeps at least its first day.
        end += std::max(delta, firstDay - lastDay);
      } else {
        // Likewise the start cannot pass the last day: for an item on days 10 to 12 a pull of 5
        // days to the right becomes min(5, 12 - 10) = 2.
        start += std::min(delta, lastDay - firstDay);
      }
      // Both dates change inside one bracket, so the links never lay out an item with a new start
      // and an old end.
      if (FSource != nullptr) FSource->BeginUpdate();
      FDragItem->SetStartDate(start);
      FDragItem->SetEndDate(end);
      if (FSource != nullptr) FSource->EndUpdate();
    }
  }
  TCustomControl::MouseMove(Shift, X, Y);
}

void TSPYearPlanner::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  if (Button == mbLeft) {
    TSPPlanItem* item = FDrag == TDrag::Cells ? nullptr : FDragItem;
    FDrag = TDrag::None;
    FDragItem = nullptr;
    // A press that leaves the dates as they were saves nothing. The drag state is already cleared,
    // so a handler that deletes the item meets no drag in progress.
    if (item != nullptr && FSource != nullptr &&
        (item->StartDate() != FDragStart || item->EndDate() != FDragEnd))
      FSource->ItemSaved(item);
  }
  TCustomControl::MouseUp(Button, Shift, X, Y);
}

// ---- the keyboard ----------------------------------------------------------------------------

void TSPYearPlanner::WndProc(TMessage& Message) {
  if (Message.Msg == WM_GETDLGCODE) {
    TCustomControl::WndProc(Message);
    Message.Result |= DLGC_WANTCHARS;
    // Enter and Escape end the typing instead of pressing a dialog button.
    if (Editing()) Message.Result |= DLGC_WANTALLKEYS;
    return;
  }
  TCustomControl::WndProc(Message);
}

void TSPYearPlanner::KeyDown(Word& Key, TShiftState Shift) {
  TCustomControl::KeyDown(Key, Shift);
  if (!Editing()) return;
  if (Key == VK_RETURN) {
    EndTyping(true);
    Key = 0;
  } else if (Key == VK_ESCAPE) {
    EndTyping(false);
    Key = 0;
  }
}

void TSPYearPlanner::KeyPress(WideChar& Key) {
  TCustomControl::KeyPress(Key);
  if (Key == 0 || FReadOnly || FSource == nullptr) return;
  if (Key == u'\b') {
    if (Editing()) {
      WideString text = FEditItem->Text();
      if (!text.empty()) text.pop_back();
      FEditItem->SetText(text);
      Key = 0;
    }
    return;
  }
  // Backspace, character 8, had to be handled above this test. Enter (13) and Escape (27) stop
  // here too, so they never become text.
  if (Key < 32 || Key == 127) return;
  if (Editing()) {
    FEditItem->SetText(FEditItem->Text() + Key);
  } else if (SelectedItem() != nullptr) {
    BeginTyping(SelectedItem(), false, Key);
  } else {
    const TDateTime start = CellToDate(SelStartCell()), end = CellToNextDate(SelEndCell());
    // A new item needs a day at both ends of the cell selection; with none selected, or with an
    // end outside the month's days, the key is left unhandled.
    if (start < 0 || end < 0 || start >= end) return;
    // The bracket lets the links see the new item only with its dates set, not with the zero dates
    // it starts with.
    FSource->BeginUpdate();
    TSPPlanItem* item = FSource->Add();
    item->SetStartDate(start);
    item->SetEndDate(end);
    item->SetAllDay(true);
    FSource->EndUpdate();
    SelectItem(item);
    BeginTyping(item, true, Key);
  }
  Key = 0;
}

// Typing replaces the old text rather than adding to it. The old text is kept so that Escape can
// bring it back; for an item that the typing itself created, FEditAdded makes Escape delete it
// instead.
void TSPYearPlanner::BeginTyping(TSPPlanItem* Item, bool Added, WideChar First) {
  FEditItem = Item;
  FEditOldText = Item->Text();
  FEditAdded = Added;
  Item->SetText(WideString(1, First));
}

void TSPYearPlanner::EndTyping(bool Keep) {
  TSPPlanItem* item = FEditItem;
  // Cleared first, because Delete and ItemSaved run handlers that may come back here; a nested
  // call then finds no item and returns.
  FEditItem = nullptr;
  Invalidate();
  if (item == nullptr || FSource == nullptr) return;
  if (!Keep) {
    if (FEditAdded)
      FSource->Delete(item);
    else
      item->SetText(FEditOldText);
  } else if (FEditAdded || item->Text() != FEditOldText) {
    FSource->ItemSaved(item);
  }
}

void TSPYearPlanner::DoEnter() {
  Invalidate();
  TCustomControl::DoEnter();
}

void TSPYearPlanner::DoExit() {
  if (Editing()) EndTyping(true);
  Invalidate();
  TCustomControl::DoExit();
}

void TSPYearPlanner::Resize() {
  // A new size changes no lane, only the pixels that BarRect works out, so the layout stays valid.
  Invalidate();
  TCustomControl::Resize();
}
