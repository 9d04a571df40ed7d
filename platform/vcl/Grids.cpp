/*
 * Draws a scrolling grid of cells and tracks the selected cell, with the cell contents left to the
 * owner. Positions are not stored: ColX and RowY add up sizes from the fixed cells and then from
 * FLeftCol and FTopRow, and painting, hit testing and scrolling build on those sums. Mouse, keys
 * and the Col and Row setters meet in MoveTo, which asks SelectCell, stores the cell and scrolls
 * it into view. UpdateScrollRange carries the grid's state to the Qt scroll bars, while the bars'
 * valueChanged handlers carry a user's scrolling back; FSyncing keeps the two directions from
 * feeding each other.
 */
#include "platform/vcl/Grids.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

#include <algorithm>

#include "platform/vcl/Private.h"
#include "platform/vcl/WinApi.h"

namespace {
// Gives null until the window has been made, so setters can run before then and callers have to
// test the result.
QAbstractScrollArea* AreaOf(const TWinControl* C) {
  return C->WindowImpl() != nullptr ? qobject_cast<QAbstractScrollArea*>(C->WindowImpl()->Inner.data()) : nullptr;
}
}  // namespace

TCustomDrawGrid::TCustomDrawGrid(TComponent* AOwner)
    : TWinControl(AOwner), FCanvas(std::make_unique<TControlCanvas>()) {
  FCanvas->SetControl(this);
  FCanvas->Impl()->Control = this;
  FTabStop = true;
  // Click is called from MoveTo when the selection changes, so it does not depend on this style
  // flag.
  FControlStyle = FControlStyle - csClickEvents;
  SetBounds(0, 0, 320, 120);
  SetColor(clWindow);
}

// Destroying is called in the body, while FCanvas and the other members still exist; they are
// destroyed after it returns.
TCustomDrawGrid::~TCustomDrawGrid() { Destroying(); }

// The scroll bar and border settings turn into window styles here, at creation, which is why
// SetScrollBars and SetBorderStyle recreate the window instead of repainting.
void TCustomDrawGrid::CreateParams(TCreateParams& Params) {
  TWinControl::CreateParams(Params);
  Params.Style |= WS_TABSTOP;
  if (FScrollBars == ssVertical || FScrollBars == ssBoth) Params.Style |= WS_VSCROLL;
  if (FScrollBars == ssHorizontal || FScrollBars == ssBoth) Params.Style |= WS_HSCROLL;
  if (FBorderStyle == bsSingle) Params.ExStyle |= WS_EX_CLIENTEDGE;
}

void TCustomDrawGrid::CreateWindowHandle(const TCreateParams& Params) {
  TWinControl::CreateWindowHandle(Params);
  TWindowImpl* impl = WindowImpl();
  auto* a = new vcl::NativeScroll<QAbstractScrollArea>(impl, impl->Outer.data());
  a->setFrameShape(QFrame::NoFrame);
  vcl::AttachInner(*impl, a);
  // The bar counts from 0 at the first scrolling row, so the fixed rows are added back: with 1
  // fixed row, V = 3 makes row 4 the top row.
  QObject::connect(a->verticalScrollBar(), &QScrollBar::valueChanged, [this](int V) {
    // UpdateScrollRange is moving the bar itself; FTopRow is already right and no event is due.
    if (FSyncing) return;
    FTopRow = FFixedRows + V;
    vcl::Guarded([this] {
      TopLeftChanged();
      Perform(WM_VSCROLL, SB_THUMBPOSITION, 0);
    });
    Invalidate();
  });
  QObject::connect(a->horizontalScrollBar(), &QScrollBar::valueChanged, [this](int V) {
    if (FSyncing) return;
    FLeftCol = FFixedCols + V;
    vcl::Guarded([this] {
      TopLeftChanged();
      Perform(WM_HSCROLL, SB_THUMBPOSITION, 0);
    });
    Invalidate();
  });
  // Runs once the scroll area is attached, because AreaOf finds it through the window's Inner.
  // Sizes and counts set before the window existed reach the bars here.
  UpdateScrollRange();
}

// A negative entry, or one beyond the end of the vector, means the column has no width of its own.
// A stored 0 is a real width and does not fall back to the default.
Integer TCustomDrawGrid::ColWidths(Integer Col) const {
  if (Col >= 0 && static_cast<std::size_t>(Col) < FColWidths.size() && FColWidths[static_cast<std::size_t>(Col)] >= 0)
    return FColWidths[static_cast<std::size_t>(Col)];
  return FDefaultColWidth;
}

void TCustomDrawGrid::SetColWidths(Integer Col, Integer Value) {
  if (Col < 0 || Col >= FColCount) return;
  // The vector grows on the first width set, with -1 for the columns not set yet. It is not cut
  // when FColCount drops, so old widths apply again if the columns come back.
  if (FColWidths.size() < static_cast<std::size_t>(FColCount)) FColWidths.resize(static_cast<std::size_t>(FColCount), -1);
  FColWidths[static_cast<std::size_t>(Col)] = Value;
  UpdateScrollRange();
  Invalidate();
}

Integer TCustomDrawGrid::RowHeights(Integer Row) const {
  if (Row >= 0 && static_cast<std::size_t>(Row) < FRowHeights.size() && FRowHeights[static_cast<std::size_t>(Row)] >= 0)
    return FRowHeights[static_cast<std::size_t>(Row)];
  return FDefaultRowHeight;
}

// Works as SetColWidths does: a row outside the grid is ignored, and a negative height puts the
// row back to the default.
void TCustomDrawGrid::SetRowHeights(Integer Row, Integer Value) {
  if (Row < 0 || Row >= FRowCount) return;
  if (FRowHeights.size() < static_cast<std::size_t>(FRowCount)) FRowHeights.resize(static_cast<std::size_t>(FRowCount), -1);
  FRowHeights[static_cast<std::size_t>(Row)] = Value;
  UpdateScrollRange();
  Invalidate();
}

void TCustomDrawGrid::SetColCount(Integer Value) {
  FColCount = std::max(1, Value);
  // One scrolling column has to remain, and this must come before the clamps below, which need a
  // lower bound no greater than the upper. Going from 5 columns with 1 fixed to 1 column gives
  // FFixedCols 0, then FCol 0 and FLeftCol 0.
  FFixedCols = std::min(FFixedCols, FColCount - 1);
  FCol = std::clamp(FCol, FFixedCols, FColCount - 1);
  FLeftCol = std::clamp(FLeftCol, FFixedCols, FColCount - 1);
  UpdateScrollRange();
  Invalidate();
}

void TCustomDrawGrid::SetRowCount(Integer Value) {
  FRowCount = std::max(1, Value);
  FFixedRows = std::min(FFixedRows, FRowCount - 1);
  // The selection is moved directly, without asking SelectCell or raising Click.
  FRow = std::clamp(FRow, FFixedRows, FRowCount - 1);
  FTopRow = std::clamp(FTopRow, FFixedRows, FRowCount - 1);
  UpdateScrollRange();
  Invalidate();
}

// FColCount is at least 1, so the clamp range is valid. The selection and the first scrolling
// column are pushed right if they would now lie among the fixed ones.
void TCustomDrawGrid::SetFixedCols(Integer Value) {
  FFixedCols = std::clamp(Value, 0, FColCount - 1);
  FLeftCol = std::max(FLeftCol, FFixedCols);
  FCol = std::max(FCol, FFixedCols);
  UpdateScrollRange();
  Invalidate();
}

void TCustomDrawGrid::SetFixedRows(Integer Value) {
  FFixedRows = std::clamp(Value, 0, FRowCount - 1);
  FTopRow = std::max(FTopRow, FFixedRows);
  FRow = std::max(FRow, FFixedRows);
  UpdateScrollRange();
  Invalidate();
}

void TCustomDrawGrid::SetDefaultColWidth(Integer Value) {
  FDefaultColWidth = Value;
  UpdateScrollRange();
  Invalidate();
}
void TCustomDrawGrid::SetDefaultRowHeight(Integer Value) {
  FDefaultRowHeight = Value;
  UpdateScrollRange();
  Invalidate();
}
void TCustomDrawGrid::SetGridLineWidth(Integer Value) {
  FGridLineWidth = std::max(0, Value);
  Invalidate();
}
void TCustomDrawGrid::SetOptions(TGridOptions Value) {
  FOptions = Value;
  Invalidate();
}
void TCustomDrawGrid::SetScrollBars(TScrollStyle Value) {
  if (FScrollBars == Value) return;
  FScrollBars = Value;
  RecreateWnd();
}
void TCustomDrawGrid::SetBorderStyle(TBorderStyle Value) {
  if (FBorderStyle == Value) return;
  FBorderStyle = Value;
  RecreateWnd();
}

// Left edge of a column at the current scroll position. With widths of 64, lines of 1, one fixed
// column and FLeftCol 3, column 4 starts at 65 + 65 = 130. A column scrolled out of view gets the
// edge of the first scrolling one, so CellRect rules those out first. Passing FColCount gives the
// right end of the grid.
Integer TCustomDrawGrid::ColX(Integer Col) const {
  Integer x = 0;
  for (Integer c = 0; c < std::min(Col, FFixedCols); ++c) x += ColWidths(c) + FGridLineWidth;
  for (Integer c = FLeftCol; c < Col; ++c) x += ColWidths(c) + FGridLineWidth;
  return x;
}

Integer TCustomDrawGrid::RowY(Integer Row) const {
  Integer y = 0;
  for (Integer r = 0; r < std::min(Row, FFixedRows); ++r) y += RowHeights(r) + FGridLineWidth;
  for (Integer r = FTopRow; r < Row; ++r) y += RowHeights(r) + FGridLineWidth;
  return y;
}

// The rectangle leaves out the grid line after the cell. It is empty for a cell outside the grid
// or scrolled away behind the fixed ones; cells beyond the right or bottom edge of the client area
// still get their rectangle.
TRect TCustomDrawGrid::CellRect(Integer ACol, Integer ARow) const {
  if (ACol < 0 || ACol >= FColCount || ARow < 0 || ARow >= FRowCount) return {};
  if ((ACol >= FFixedCols && ACol < FLeftCol) || (ARow >= FFixedRows && ARow < FTopRow)) return {};
  const Integer x = ColX(ACol), y = RowY(ARow);
  return {x, y, x + ColWidths(ACol), y + RowHeights(ARow)};
}

Integer TCustomDrawGrid::VisibleRowCount() const {
  const Integer h = ClientHeight() - (AreaOf(this) && AreaOf(this)->horizontalScrollBar()->isVisible()
                                          ? AreaOf(this)->horizontalScrollBar()->height()
                                          : 0);
  // Starts below the fixed rows. With a height of 120, rows of 24, lines of 1 and one fixed row,
  // the rows end at 49, 74, 99 and 124, so three are counted. The line after the last row need not
  // fit.
  Integer y = RowY(FTopRow), n = 0;
  for (Integer r = FTopRow; r < FRowCount; ++r) {
    y += RowHeights(r);
    if (y > h) break;
    y += FGridLineWidth;
    ++n;
  }
  return n;
}

Integer TCustomDrawGrid::VisibleColCount() const {
  const Integer w = ClientWidth();
  Integer x = ColX(FLeftCol), n = 0;
  for (Integer c = FLeftCol; c < FColCount; ++c) {
    x += ColWidths(c);
    if (x > w) break;
    x += FGridLineWidth;
    ++n;
  }
  return n;
}

// Each axis is searched on its own, so one result can be -1 while the other is valid. The grid
// line after a cell belongs to that cell: with a first column of 64 and a line of 1, X = 64 is
// still column 0 and X = 65 is the next one shown.
void TCustomDrawGrid::MouseToCell(Integer X, Integer Y, Integer& ACol, Integer& ARow) const {
  ACol = ARow = -1;
  auto scan = [this](Integer Pos, Integer Fixed, Integer First, Integer Count, bool Cols) {
    auto at = [&](Integer i) { return Cols ? ColX(i) : RowY(i); };
    auto size = [&](Integer i) { return Cols ? ColWidths(i) : RowHeights(i); };
    // Fixed cells come first, then those from the scroll position on; the ones scrolled away
    // between them cannot be hit.
    for (Integer i = 0; i < Fixed; ++i)
      if (Pos >= at(i) && Pos < at(i) + size(i) + FGridLineWidth) return i;
    for (Integer i = First; i < Count; ++i)
      if (Pos >= at(i) && Pos < at(i) + size(i) + FGridLineWidth) return i;
    return -1;
  };
  ACol = scan(X, FFixedCols, FLeftCol, FColCount, true);
  ARow = scan(Y, FFixedRows, FTopRow, FRowCount, false);
}

void TCustomDrawGrid::UpdateScrollRange() {
  QAbstractScrollArea* a = AreaOf(this);
  if (a == nullptr) return;
  // Setting a range or value can fire valueChanged; the flag stops those handlers from writing
  // FTopRow and FLeftCol or raising events. It has to be cleared on the way out, or the user's
  // scrolling would be ignored.
  FSyncing = true;
  a->setVerticalScrollBarPolicy(FScrollBars == ssVertical || FScrollBars == ssBoth ? Qt::ScrollBarAsNeeded
                                                                                   : Qt::ScrollBarAlwaysOff);
  a->setHorizontalScrollBarPolicy(FScrollBars == ssHorizontal || FScrollBars == ssBoth ? Qt::ScrollBarAsNeeded
                                                                                       : Qt::ScrollBarAlwaysOff);
  // The last scroll position shows the last rows whole.
  Integer h = ClientHeight() - RowY(FFixedRows), rows = 0, y = 0;
  // Counts from the bottom how many rows fit. With a client height of 120, 20 rows of 24, lines of
  // 1 and one fixed row, h is 95 and three rows fit, so vmax is 20 - 1 - 3 = 16 and the last top
  // row is 17, showing 17 to 19.
  for (Integer r = FRowCount - 1; r >= FFixedRows; --r) {
    y += RowHeights(r) + FGridLineWidth;
    if (y - FGridLineWidth > h) break;
    ++rows;
  }
  const Integer vmax = std::max(0, FRowCount - FFixedRows - rows);
  a->verticalScrollBar()->setRange(0, vmax);
  // The step stays at least 1 even when not one row fits whole.
  a->verticalScrollBar()->setPageStep(std::max(1, rows));
  a->verticalScrollBar()->setValue(FTopRow - FFixedRows);
  Integer w = ClientWidth() - ColX(FFixedCols), cols = 0, x = 0;
  for (Integer c = FColCount - 1; c >= FFixedCols; --c) {
    x += ColWidths(c) + FGridLineWidth;
    if (x - FGridLineWidth > w) break;
    ++cols;
  }
  const Integer hmax = std::max(0, FColCount - FFixedCols - cols);
  a->horizontalScrollBar()->setRange(0, hmax);
  a->horizontalScrollBar()->setPageStep(std::max(1, cols));
  a->horizontalScrollBar()->setValue(FLeftCol - FFixedCols);
  FSyncing = false;
}

// A new size changes how many rows and columns fit, and with that the end of the scroll ranges.
void TCustomDrawGrid::BoundsChanged() {
  TWinControl::BoundsChanged();
  UpdateScrollRange();
}

void TCustomDrawGrid::SetTopRow(Integer Value) {
  Value = std::clamp(Value, FFixedRows, std::max(FFixedRows, FRowCount - 1));
  // The bar's maximum keeps the last page full. Without a window there is no bar yet, and the row
  // count alone is the limit.
  if (QAbstractScrollArea* a = AreaOf(this)) Value = std::min(Value, FFixedRows + a->verticalScrollBar()->maximum());
  if (Value == FTopRow) return;
  FTopRow = Value;
  // The bar moves with its handler muted, so TopLeftChanged is called here and runs once for the
  // change.
  UpdateScrollRange();
  TopLeftChanged();
  Invalidate();
}

void TCustomDrawGrid::SetLeftCol(Integer Value) {
  Value = std::clamp(Value, FFixedCols, std::max(FFixedCols, FColCount - 1));
  if (QAbstractScrollArea* a = AreaOf(this)) Value = std::min(Value, FFixedCols + a->horizontalScrollBar()->maximum());
  if (Value == FLeftCol) return;
  FLeftCol = Value;
  UpdateScrollRange();
  TopLeftChanged();
  Invalidate();
}

void TCustomDrawGrid::TopLeftChanged() {
  if (OnTopLeftChanged) OnTopLeftChanged(this);
}

// The cell is allowed unless a handler clears the flag, which it gets by reference.
bool TCustomDrawGrid::SelectCell(Integer ACol, Integer ARow) {
  bool can = true;
  if (OnSelectCell) OnSelectCell(this, ACol, ARow, can);
  return can;
}

// Scrolls no further than needed. With top row 1 and three rows visible, row 6 makes row 4 the top
// one, showing 4 to 6. The count is taken as at least 1 for a view too small for a whole row.
// Fixed cells cause no scrolling on their axis.
void TCustomDrawGrid::ScrollIntoView(Integer ACol, Integer ARow) {
  if (ARow >= FFixedRows) {
    if (ARow < FTopRow) SetTopRow(ARow);
    else if (ARow >= FTopRow + std::max(1, VisibleRowCount())) SetTopRow(ARow - std::max(1, VisibleRowCount()) + 1);
  }
  if (ACol >= FFixedCols) {
    if (ACol < FLeftCol) SetLeftCol(ACol);
    else if (ACol >= FLeftCol + std::max(1, VisibleColCount())) SetLeftCol(ACol - std::max(1, VisibleColCount()) + 1);
  }
}

// Targets outside the scrolling cells are pulled back to the nearest one, so callers may pass FRow
// - 1 or a whole page without checking. If that is the current cell, nothing is asked or raised.
void TCustomDrawGrid::MoveTo(Integer ACol, Integer ARow) {
  ACol = std::clamp(ACol, FFixedCols, FColCount - 1);
  ARow = std::clamp(ARow, FFixedRows, FRowCount - 1);
  if (ACol == FCol && ARow == FRow) return;
  if (!SelectCell(ACol, ARow)) return;
  // Stored before scrolling and Click, so that the handlers they call already see the new cell.
  FCol = ACol;
  FRow = ARow;
  ScrollIntoView(ACol, ARow);
  Invalidate();
  Click();
}

void TCustomDrawGrid::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  if (CanFocus() && !Focused()) SetFocus();
  if (Button == mbLeft) {
    Integer c, r;
    MouseToCell(X, Y, c, r);
    // This also rejects the -1 of a miss, since the fixed counts are not negative. A press on a
    // fixed cell does not move the selection.
    if (c >= FFixedCols && r >= FFixedRows) MoveTo(c, r);
  }
  TWinControl::MouseDown(Button, Shift, X, Y);
}

void TCustomDrawGrid::KeyDown(Word& Key, TShiftState Shift) {
  // The inherited handling goes first and may change Key; the switch acts on what is left.
  TWinControl::KeyDown(Key, Shift);
  switch (Key) {
    case VK_UP: MoveTo(FCol, FRow - 1); break;
    case VK_DOWN: MoveTo(FCol, FRow + 1); break;
    case VK_LEFT: MoveTo(FCol - 1, FRow); break;
    case VK_RIGHT: MoveTo(FCol + 1, FRow); break;
    case VK_PRIOR: MoveTo(FCol, FRow - std::max(1, VisibleRowCount())); break;
    case VK_NEXT: MoveTo(FCol, FRow + std::max(1, VisibleRowCount())); break;
    // Home alone goes to the first scrolling column of the row; with Ctrl it keeps the column and
    // goes to the first scrolling row. End mirrors this.
    case VK_HOME: MoveTo(Shift.Contains(ssCtrl) ? FCol : FFixedCols, Shift.Contains(ssCtrl) ? FFixedRows : FRow); break;
    case VK_END: MoveTo(Shift.Contains(ssCtrl) ? FCol : FColCount - 1, Shift.Contains(ssCtrl) ? FRowCount - 1 : FRow); break;
    default: return;
  }
  // Zero marks the key as used, even when the selection was at the edge or the move was refused.
  // Other keys return above with Key unchanged.
  Key = 0;
}

void TCustomDrawGrid::DrawCell(Integer ACol, Integer ARow, TRect Rect, TGridDrawState State) {
  if (OnDrawCell) OnDrawCell(this, ACol, ARow, Rect, State);
}

void TCustomDrawGrid::Paint() {
  TCanvas* c = FCanvas.get();
  c->SetFont(Font());
  c->Brush()->SetColor(Color());
  c->FillRect(ClientRect());
  const TRect client = ClientRect();
  // Lists the indexes to draw: 1 fixed, first 3 and count 6 give 0, 3, 4, 5.
  auto rowsOf = [&](std::vector<Integer>& out, Integer fixed, Integer first, Integer count) {
    for (Integer i = 0; i < fixed; ++i) out.push_back(i);
    for (Integer i = first; i < count; ++i) out.push_back(i);
  };
  std::vector<Integer> rows, cols;
  rowsOf(rows, FFixedRows, FTopRow, FRowCount);
  rowsOf(cols, FFixedCols, FLeftCol, FColCount);
  for (Integer r : rows) {
    // Rows come in order of rising position, so the rest lie lower still. Columns are skipped one
    // by one instead, because an empty rectangle may be followed by a visible cell.
    if (RowY(r) > client.Bottom) break;
    for (Integer col : cols) {
      const TRect rect = CellRect(col, r);
      if (rect.IsEmpty() || rect.Left > client.Right) continue;
      TGridDrawState state;
      const bool fixed = col < FFixedCols || r < FFixedRows;
      if (fixed) state.Include(gdFixed);
      // With goRowSelect the whole row counts as selected apart from its fixed cells, but
      // gdFocused stays with the one cell at FCol.
      const bool selected = !fixed && r == FRow && (col == FCol || FOptions.Contains(goRowSelect));
      if (selected) state.Include(gdSelected);
      if (!fixed && r == FRow && col == FCol && Focused()) state.Include(gdFocused);
      if (FDefaultDrawing) {
        // A selected cell is highlighted unless it has the focus and goDrawFocusSelected is off;
        // then it keeps the grid's colour. State still tells the owner that it is selected.
        c->Brush()->SetColor(fixed ? clBtnFace : (selected && (!state.Contains(gdFocused) ||
                                                               FOptions.Contains(goDrawFocusSelected)))
                                                     ? clHighlight
                                                     : Color());
        c->FillRect(rect);
      }
      c->ResetClip();
      // Keeps the owner's drawing inside the cell. The clip is reset before and after, so neither
      // an earlier clip nor one set by a handler carries over to the next cell or the lines.
      c->IntersectClipRect(rect);
      DrawCell(col, r, rect, state);
      c->ResetClip();
    }
  }
  if (FGridLineWidth > 0) {
    c->Pen()->SetWidth(1);
    for (Integer r : rows) {
      // Any column in the list will do, as the row's top edge is all that is used. The line goes
      // on the first pixel below the cell, outside its rectangle.
      const TRect rect = CellRect(cols.empty() ? 0 : cols.front(), r);
      const bool fixed = r < FFixedRows;
      if ((fixed && !FOptions.Contains(goFixedHorzLine)) || (!fixed && !FOptions.Contains(goHorzLine))) continue;
      c->Pen()->SetColor(fixed ? clBlack : clSilver);
      c->MoveTo(0, rect.Top + RowHeights(r));
      c->LineTo(ColX(FColCount), rect.Top + RowHeights(r));
    }
    for (Integer col : cols) {
      const Integer x = ColX(col) + ColWidths(col);
      const bool fixed = col < FFixedCols;
      if ((fixed && !FOptions.Contains(goFixedVertLine)) || (!fixed && !FOptions.Contains(goVertLine))) continue;
      c->Pen()->SetColor(fixed ? clBlack : clSilver);
      c->MoveTo(x, 0);
      c->LineTo(x, RowY(FRowCount));
    }
  }
}

void TCustomDrawGrid::WndProc(TMessage& M) {
  if (M.Msg == WM_PAINT) {
    // The inherited painting comes first, so the cells are drawn over it, and only when the
    // viewport is the device being painted.
    TWinControl::WndProc(M);
    QAbstractScrollArea* a = AreaOf(this);
    if (a != nullptr && WindowImpl()->InnerPaintDevice == a->viewport()) Paint();
    return;
  }
  TWinControl::WndProc(M);
}

void TCustomDrawGrid::DefaultHandler(TMessage& M) {
  if (vcl::RunNativeDefault(M)) return;
  if (M.Msg == WM_GETDLGCODE) {
    // Asks for the arrow keys, which dialog navigation would otherwise use to move between
    // controls, so that they reach KeyDown.
    M.Result = DLGC_WANTARROWS;
    return;
  }
  TWinControl::DefaultHandler(M);
}
