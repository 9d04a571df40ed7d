// Where everything of the sheet control lies: the headers, the visible
// columns and rows, the cells area, the caption bar with its page tabs and
// the scroll bars, for one state of the control. Pure arithmetic on the
// sizes it is given, so that painting, hit testing and the tests all read
// one geometry.
//
// Header cells are named by a horizontal and a vertical index: index 0 on
// an axis is the header itself, index i > 0 the sheet column (row) i - 1.
// So (c + 1, 0) is the header cell of column c, (0, r + 1) that of row r
// and (0, 0) the corner.
#pragma once

#include <functional>
#include <vector>

#include "platform/spreadsheet/cxSSReferences.h"
#include "platform/vcl/VclTypes.h"

constexpr Integer cxSSColumnHeaderHeight = 18;
constexpr Integer cxSSDefaultRowHeaderWidth = 50;
constexpr Integer cxSSBarSize = 17;  // scroll bars and the caption bar
constexpr Integer cxSSResizeMargin = 3;  // pixels either side of a header edge that size it

// One visible column or row: its sheet index, where it starts (client
// pixels) and its size.
struct TcxSSLine {
  Integer Index = 0;
  Integer Start = 0;
  Integer Size = 0;
  Integer End() const { return Start + Size; }
};

struct TcxSSTabInfo {
  Integer Page = 0;
  TRect Bounds;
};

enum TcxSSHitTestKind { htNone, htPageTab, htRowHeader, htColHeader, htCell };

// What lies at a point. Page is the page of a tab; Row and Col the row of a
// row header, the column of a column header, or the cell. Edge is set on a
// header's sizing edge (then Row or Col names the line it sizes).
struct TcxSSHitTest {
  TcxSSHitTestKind Kind = htNone;
  Integer Page = -1;
  Integer Row = -1;
  Integer Col = -1;
  bool Edge = false;
};

// What the geometry is made of.
struct TcxSSViewParams {
  Integer ClientWidth = 0, ClientHeight = 0;
  bool ShowHeaders = true;
  bool ShowCaptionBar = true;
  bool HorzScrollBar = true, VertScrollBar = true;
  Integer RowHeaderWidth = cxSSDefaultRowHeaderWidth;
  Integer ColumnHeaderHeight = cxSSColumnHeaderHeight;
  Integer TopRow = 0, LeftCol = 0;
  std::function<Integer(Integer col)> ColumnWidth;
  std::function<Integer(Integer row)> RowHeight;
  // The page captions' text widths, one per page.
  std::vector<Integer> TabTextWidths;
  TcxSSRange Selection;
  Integer ActiveRow = 0, ActiveCol = 0;
};

class TcxSSViewInfo {
public:
  void Calculate(const TcxSSViewParams& params);

  const TcxSSViewParams& Params() const { return FParams; }
  TRect ClientRect() const { return {0, 0, FParams.ClientWidth, FParams.ClientHeight}; }
  // The cells, right of the row headers and below the column headers.
  const TRect& CellsRect() const { return FCellsRect; }
  // The headers and the cells together (everything but the bars).
  const TRect& SheetRect() const { return FSheetRect; }
  // Empty when not shown.
  const TRect& CaptionBarRect() const { return FCaptionBarRect; }
  const TRect& HorzScrollRect() const { return FHorzScrollRect; }
  const TRect& VertScrollRect() const { return FVertScrollRect; }
  // The square where the two bars meet (empty unless both lie there).
  const TRect& SizeGripRect() const { return FSizeGripRect; }

  Integer TopRow() const { return FParams.TopRow; }
  Integer LeftCol() const { return FParams.LeftCol; }
  // Columns and rows in view, the last maybe in part.
  const std::vector<TcxSSLine>& Columns() const { return FColumns; }
  const std::vector<TcxSSLine>& Rows() const { return FRows; }
  // Rows and columns in view whole (at least 1).
  Integer FullyVisibleRows() const;
  Integer FullyVisibleColumns() const;
  const std::vector<TcxSSTabInfo>& Tabs() const { return FTabs; }

  // ---- header cells ------------------------------------------------------
  // The rectangle of a header cell in client pixels; empty for one not in
  // view or while the headers are hidden.
  TRect HeaderCellRect(Integer h, Integer v) const;
  // Whether the selection spans the header's column or row (never the corner).
  bool IsHeaderSelected(Integer h, Integer v) const;
  // The column letters or the row number; "" for the corner.
  WideString HeaderCaption(Integer h, Integer v) const;
  // The DrawText format of header captions.
  Cardinal HeaderTextFormat() const;

  // ---- cells -------------------------------------------------------------
  // The cell's rectangle, or that of a range (merged cells): the part in
  // view may be clipped by CellsRect; false when nothing of it is in view.
  // Edges left of (above) the view count back from the first column (row)
  // in view, only as far as needed to lie a few pixels out of view.
  bool RangeRect(const TcxSSRange& range, TRect& r) const;
  bool CellRect(Integer row, Integer col, TRect& r) const { return RangeRect(TcxSSRange::Cell(row, col), r); }
  // The left (top) pixel of a column (row) in view; -1 when out of view.
  Integer ColumnStart(Integer col) const;
  Integer RowStart(Integer row) const;

  TcxSSHitTest HitTest(TPoint p) const;

private:
  // Start of a column relative to the view's first, walking out of view when needed.
  Integer ColumnX(Integer col) const;
  Integer RowY(Integer row) const;

  TcxSSViewParams FParams;
  TRect FCellsRect, FSheetRect, FCaptionBarRect, FHorzScrollRect, FVertScrollRect, FSizeGripRect;
  std::vector<TcxSSLine> FColumns, FRows;
  std::vector<TcxSSTabInfo> FTabs;
};
