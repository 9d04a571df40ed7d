// The year planner control: a heading row, a column of month names and, per
// visible month, one row of 37 day positions on which the items of its
// source are drawn as bars over their days.
//
// The user selects days by pressing and dragging over them, selects a bar by
// clicking it (Ctrl adds or removes one), moves a bar by whole days by
// dragging it, resizes it by dragging an end and retypes its text by typing
// while it is selected (Enter keeps, Escape restores). Typing on selected
// empty days adds a bar with an empty tag. Each change the user makes reaches
// the source's OnItemSave. Nothing moves while ReadOnly.
//
// The theme colours (the face colour of the month names, the window-text and
// highlight colours) are the system colours, passed through the hook below.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "platform/planner/SPPlannerLayout.h"
#include "platform/planner/SPPlannerSource.h"
#include "platform/vcl/Controls.h"

// The colour the pack paints where it would use a system colour (its
// argument); the program's palette plugs in here. Empty: the system colour.
struct TSPPlannerHooks {
  std::function<TColor(TColor SystemColor)> SystemColor;
};
TSPPlannerHooks& SPPlannerHooks();

// A day position of a visible month row; Month 0 is no cell.
struct TSPPlannerCell {
  Integer Month = 0;     // 1..12
  Integer Position = 0;  // 1..37
  bool Valid() const noexcept { return Month > 0; }
  bool operator==(const TSPPlannerCell&) const = default;
};

class TSPYearPlanner : public TCustomControl, private TSPPlannerSourceLink {
  VX_CLASS(TSPYearPlanner, TCustomControl)
  explicit TSPYearPlanner(TComponent* AOwner);
  ~TSPYearPlanner() override;

  TSPPlannerSource* Source() const noexcept { return FSource; }
  void SetSource(TSPPlannerSource* Value);

  Integer Year() const noexcept { return FYear; }
  void SetYear(Integer Value);
  Integer FirstMonth() const noexcept { return FFirstMonth; }
  void SetFirstMonth(Integer Value);
  // At most the months left in the year from FirstMonth.
  Integer MonthCount() const noexcept { return FMonthCount; }
  void SetMonthCount(Integer Value);
  // The view code (SPPlannerViewRange); setting one of 0..18 sets the first
  // month and the count, any code rebuilds the grid.
  Integer ViewCode() const noexcept { return FViewCode; }
  void SetViewCode(Integer Value);

  TColor PlannerBackColor() const noexcept { return FPlannerBackColor; }
  void SetPlannerBackColor(TColor Value) { SetColorField(FPlannerBackColor, Value); }
  TColor EvenMonthColor() const noexcept { return FEvenMonthColor; }
  void SetEvenMonthColor(TColor Value) { SetColorField(FEvenMonthColor, Value); }
  TColor OddMonthColor() const noexcept { return FOddMonthColor; }
  void SetOddMonthColor(TColor Value) { SetColorField(FOddMonthColor, Value); }
  TColor MonthBorderColor() const noexcept { return FMonthBorderColor; }
  void SetMonthBorderColor(TColor Value) { SetColorField(FMonthBorderColor, Value); }
  TColor WeekEndColor() const noexcept { return FWeekEndColor; }
  void SetWeekEndColor(TColor Value) { SetColorField(FWeekEndColor, Value); }
  // Kept for the program; the grid does not draw with it.
  TColor WeekEndFontColor() const noexcept { return FWeekEndFontColor; }
  void SetWeekEndFontColor(TColor Value) noexcept { FWeekEndFontColor = Value; }
  TColor HeadingBackColor() const noexcept { return FHeadingBackColor; }
  void SetHeadingBackColor(TColor Value) { SetColorField(FHeadingBackColor, Value); }
  // Kept for the program; the grid does not draw with it.
  TColor HeadingFontColor() const noexcept { return FHeadingFontColor; }
  void SetHeadingFontColor(TColor Value) noexcept { FHeadingFontColor = Value; }

  // Entries 1..16 of the event-type table; ERangeError outside.
  const TSPEventType& EventType(Integer Index) const;
  void SetEventType(Integer Index, const TSPEventType& Value);

  bool ShowDayDates() const noexcept { return FShowDayDates; }
  void SetShowDayDates(bool Value) { SetOption(FShowDayDates, Value); }
  bool ItemGradient() const noexcept { return FItemGradient; }
  void SetItemGradient(bool Value) { SetOption(FItemGradient, Value); }
  bool MonthGradient() const noexcept { return FMonthGradient; }
  void SetMonthGradient(bool Value) { SetOption(FMonthGradient, Value); }
  bool DaysGradient() const noexcept { return FDaysGradient; }
  void SetDaysGradient(bool Value) { SetOption(FDaysGradient, Value); }
  bool EventShadows() const noexcept { return FEventShadows; }
  void SetEventShadows(bool Value) { SetOption(FEventShadows, Value); }
  bool ReadOnly() const noexcept { return FReadOnly; }
  void SetReadOnly(bool Value);

  // ---- geometry --------------------------------------------------------------
  // The cell at a client point (no cell outside the day area).
  TSPPlannerCell CellAtPos(Integer X, Integer Y) const;
  // The client rectangle of a visible cell (empty for another).
  TRect CellRect(const TSPPlannerCell& Cell) const;
  // The start of the cell's day and the start of the day after; -1 for both
  // for a cell outside the days of its month (or no cell).
  TDateTime CellToDate(const TSPPlannerCell& Cell) const;
  TDateTime CellToNextDate(const TSPPlannerCell& Cell) const;
  // The visible cell of a date (no cell when its month is not shown).
  TSPPlannerCell DateToCell(TDateTime Date) const;

  // ---- selection -------------------------------------------------------------
  // The first and last selected cells, in reading order; no cells when
  // nothing is selected.
  TSPPlannerCell SelStartCell() const;
  TSPPlannerCell SelEndCell() const;
  void SelectCells(const TSPPlannerCell& First, const TSPPlannerCell& Last);
  void ClearCellSelection();
  Integer SelectedCount() const noexcept { return static_cast<Integer>(FSelected.size()); }
  TSPPlanItem* SelectedItems(Integer Index) const { return FSelected.at(static_cast<std::size_t>(Index)); }
  // The first selected item, or nullptr.
  TSPPlanItem* SelectedItem() const noexcept { return FSelected.empty() ? nullptr : FSelected.front(); }
  void SelectItem(TSPPlanItem* Item, bool Add = false);
  void ClearItemSelection();

  // The item whose bar is drawn at a client point, or nullptr.
  TSPPlanItem* ItemAtPos(Integer X, Integer Y);
  // The item under the pointer at the last mouse move over the grid.
  TSPPlanItem* HotItem() const noexcept { return FHotItem; }
  // The client rectangle of the item's bar in the month row (empty when the
  // bar is not drawn there).
  TRect ItemRect(TSPPlanItem* Item, Integer Month);
  // Whether an item's text is being typed.
  bool Editing() const noexcept { return FEditItem != nullptr; }

  // How often the items were laid out and the grid painted: one load within
  // an update bracket of the source is one of each.
  Integer LayoutCount() const noexcept { return FLayoutCount; }
  Integer PaintCount() const noexcept { return FPaintCount; }

protected:
  void Paint() override;
  void WndProc(TMessage& Message) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void KeyDown(Word& Key, TShiftState Shift) override;
  void KeyPress(WideChar& Key) override;
  void DoEnter() override;
  void DoExit() override;
  void Resize() override;

private:
  // One bar in one month row.
  struct TBar {
    TSPPlanItem* Item = nullptr;
    Integer FirstPosition = 0, LastPosition = 0;
    Integer Lane = 0;
  };
  struct TRow {
    Integer Month = 0;
    std::vector<TBar> Bars;
    Integer Lanes = 0;
  };
  enum class TDrag { None, Cells, Move, ResizeStart, ResizeEnd };

  void SourceChanged() override;
  void ItemRemoved(TSPPlanItem* Item) override;
  void SourceDestroyed() override;

  void SetColorField(TColor& Field, TColor Value);
  void SetOption(bool& Field, bool Value);
  void Rebuild();
  void LayoutItems();
  void EnsureLayout();

  Integer DayWidth() const;
  Integer RowHeight() const;
  Integer RowTop(Integer RowIndex) const;
  Integer RowOfMonth(Integer Month) const;
  // The heights of a bar's text and of the day numbers, from the font.
  void UpdateMetrics();
  Integer LaneHeight(const TRow& Row) const;
  Integer BarAreaTop(Integer RowIndex) const;
  TRect BarRect(Integer RowIndex, const TBar& Bar) const;
  TColor Resolve(TColor Color) const;
  bool CellSelected(const TSPPlannerCell& Cell) const;

  void PaintHeading(TCanvas* C);
  void PaintMonthNames(TCanvas* C);
  void PaintDays(TCanvas* C);
  void PaintBars(TCanvas* C);

  void BeginTyping(TSPPlanItem* Item, bool Added, WideChar First);
  void EndTyping(bool Keep);

  TSPPlannerSource* FSource = nullptr;
  Integer FYear = 2000;
  Integer FFirstMonth = 1;
  Integer FMonthCount = 12;
  Integer FViewCode = 6;
  TColor FPlannerBackColor = clWhite;
  TColor FEvenMonthColor = clWhite;
  TColor FOddMonthColor = clWhite;
  TColor FMonthBorderColor = clSilver;
  TColor FWeekEndColor = clSilver;
  TColor FWeekEndFontColor = clBlack;
  TColor FHeadingBackColor = clWhite;
  TColor FHeadingFontColor = clWhite;
  std::array<TSPEventType, SPEventTypeCount> FEventTypes;
  bool FShowDayDates = true;
  bool FItemGradient = false;
  bool FMonthGradient = false;
  bool FDaysGradient = false;
  bool FEventShadows = false;
  bool FReadOnly = false;

  std::vector<TRow> FRows;
  bool FLayoutValid = false;
  Integer FLayoutCount = 0;
  Integer FTextHeight = 14;
  Integer FNumberHeight = 10;
  Integer FPaintCount = 0;

  TSPPlannerCell FSelAnchor, FSelCurrent;
  std::vector<TSPPlanItem*> FSelected;
  TSPPlanItem* FHotItem = nullptr;

  TDrag FDrag = TDrag::None;
  TSPPlanItem* FDragItem = nullptr;
  TDateTime FDragDate = 0;
  TDateTime FDragStart = 0, FDragEnd = 0;

  TSPPlanItem* FEditItem = nullptr;
  WideString FEditOldText;
  bool FEditAdded = false;
};
