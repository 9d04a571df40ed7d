// The draw grid: cells in columns and rows, fixed ones at the top and left,
// painted by the owner through OnDrawCell.
#pragma once

#include <vector>

#include "platform/vcl/Controls.h"

// Paint reads the four line options to choose which lines to draw, goRowSelect to widen the
// selection to the row, and goDrawFocusSelected to highlight the focused cell.
enum TGridOption { goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect, goDrawFocusSelected,
                   goRowSizing, goColSizing, goRowMoving, goColMoving, goEditing, goTabs, goRowSelect,
                   goAlwaysShowEditor, goThumbTracking };
using TGridOptions = TSet<TGridOption>;
// What DrawCell is told about a cell. Paint does not combine gdFixed with the other two, and sets
// gdFocused only on the selected cell while the grid has the focus.
enum TGridDrawStateItem { gdSelected, gdFocused, gdFixed };
using TGridDrawState = TSet<TGridDrawStateItem>;

using TDrawCellEvent = std::function<void(TObject* Sender, Integer ACol, Integer ARow, TRect Rect, TGridDrawState State)>;
using TSelectCellEvent = std::function<void(TObject* Sender, Integer ACol, Integer ARow, bool& CanSelect)>;

// Holds the state of the grid and leaves its look to OnDrawCell or to an override of DrawCell.
// Setters may be called before the window exists; the scroll bars catch up when it is made.
class TCustomDrawGrid : public TWinControl {
  VX_CLASS(TCustomDrawGrid, TWinControl)
  explicit TCustomDrawGrid(TComponent* AOwner);
  ~TCustomDrawGrid() override;

  Integer ColCount() const noexcept { return FColCount; }
  void SetColCount(Integer Value);
  Integer RowCount() const noexcept { return FRowCount; }
  void SetRowCount(Integer Value);
  Integer FixedCols() const noexcept { return FFixedCols; }
  void SetFixedCols(Integer Value);
  Integer FixedRows() const noexcept { return FFixedRows; }
  void SetFixedRows(Integer Value);
  Integer DefaultColWidth() const noexcept { return FDefaultColWidth; }
  void SetDefaultColWidth(Integer Value);
  Integer DefaultRowHeight() const noexcept { return FDefaultRowHeight; }
  void SetDefaultRowHeight(Integer Value);
  Integer ColWidths(Integer Col) const;
  void SetColWidths(Integer Col, Integer Value);
  Integer RowHeights(Integer Row) const;
  void SetRowHeights(Integer Row, Integer Value);
  Integer GridLineWidth() const noexcept { return FGridLineWidth; }
  void SetGridLineWidth(Integer Value);
  TGridOptions Options() const noexcept { return FOptions; }
  void SetOptions(TGridOptions Value);
  TScrollStyle ScrollBars() const noexcept { return FScrollBars; }
  void SetScrollBars(TScrollStyle Value);
  TBorderStyle BorderStyle() const noexcept { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle Value);
  bool DefaultDrawing() const noexcept { return FDefaultDrawing; }
  // Does not repaint; the new value counts from the next paint on. When off, cells are not filled
  // before DrawCell.
  void SetDefaultDrawing(bool Value) noexcept { FDefaultDrawing = Value; }

  // The selected cell.
  Integer Col() const noexcept { return FCol; }
  // Goes through MoveTo like a key press, so it can be refused by SelectCell and raises Click when
  // the cell changes.
  void SetCol(Integer Value) { MoveTo(Value, FRow); }
  Integer Row() const noexcept { return FRow; }
  void SetRow(Integer Value) { MoveTo(FCol, Value); }
  // The first scrolling row and column shown.
  Integer TopRow() const noexcept { return FTopRow; }
  void SetTopRow(Integer Value);
  Integer LeftCol() const noexcept { return FLeftCol; }
  void SetLeftCol(Integer Value);
  // Scrolling rows and columns shown whole.
  Integer VisibleRowCount() const;
  Integer VisibleColCount() const;
  // In client coordinates, empty for a cell that is scrolled away.
  TRect CellRect(Integer ACol, Integer ARow) const;
  // Sets -1 for an axis where no cell is hit.
  void MouseToCell(Integer X, Integer Y, Integer& ACol, Integer& ARow) const;
  TCanvas* Canvas() const noexcept { return FCanvas.get(); }

  TDrawCellEvent OnDrawCell;
  // Asked before the selection moves; setting CanSelect to false keeps the old cell.
  TSelectCellEvent OnSelectCell;
  // Raised after FTopRow or FLeftCol has changed, by the scroll bars as well as by SetTopRow and
  // SetLeftCol.
  TNotifyEvent OnTopLeftChanged;

protected:
  void CreateParams(TCreateParams& Params) override;
  void CreateWindowHandle(const TCreateParams& Params) override;
  void WndProc(TMessage& Message) override;
  void DefaultHandler(TMessage& Message) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void KeyDown(Word& Key, TShiftState Shift) override;
  void BoundsChanged() override;
  virtual void DrawCell(Integer ACol, Integer ARow, TRect Rect, TGridDrawState State);
  virtual bool SelectCell(Integer ACol, Integer ARow);
  virtual void TopLeftChanged();
  void Paint();

private:
  void MoveTo(Integer ACol, Integer ARow);
  void UpdateScrollRange();
  Integer ColX(Integer Col) const;
  Integer RowY(Integer Row) const;
  void ScrollIntoView(Integer ACol, Integer ARow);
  // Owned by the grid; Canvas() lends out the pointer, which is valid for as long as the grid
  // lives.
  std::unique_ptr<TControlCanvas> FCanvas;
  // Counts are at least 1, and the fixed ones stay below them, so a cell that can be selected
  // exists at all times.
  Integer FColCount = 5, FRowCount = 5, FFixedCols = 1, FFixedRows = 1;
  Integer FDefaultColWidth = 64, FDefaultRowHeight = 24, FGridLineWidth = 1;
  // Sizes set one by one, with -1 for the default. Either vector may be shorter than its count, so
  // read them through ColWidths and RowHeights.
  std::vector<Integer> FColWidths, FRowHeights;
  TGridOptions FOptions{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect};
  TScrollStyle FScrollBars = ssBoth;
  TBorderStyle FBorderStyle = bsSingle;
  bool FDefaultDrawing = true;
  // The selected cell stays within the scrolling cells, from the fixed count to the count minus 1.
  // FTopRow and FLeftCol do not go below the fixed counts, which ColX and RowY rely on so as not
  // to add a fixed cell twice.
  Integer FCol = 1, FRow = 1, FTopRow = 1, FLeftCol = 1;
  // True while UpdateScrollRange sets the bars.
  bool FSyncing = false;
};

class TDrawGrid : public TCustomDrawGrid {
  VX_CLASS(TDrawGrid, TCustomDrawGrid)
  using TCustomDrawGrid::TCustomDrawGrid;
};
