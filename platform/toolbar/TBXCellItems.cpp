/*
 * Keeps the colour of a colour item and the grid of a cell palette, converts between points and
 * cells, and reports changes through Changed. A view stores the pending cell, which Click then
 * passes to OnCellClick.
 */
#include "platform/toolbar/TBXCellItems.h"

#include <algorithm>

void TTBXColorItem::SetColor(TColor Value) {
  if (Value == FColor) return;
  FColor = Value;
  Changed(tbicInvalidated);
}

void TTBXCellPalette::SetGrid(Integer Cols, Integer Rows, Integer CellW, Integer CellH) {
  FColCount = std::max<Integer>(1, Cols);
  FRowCount = std::max<Integer>(1, Rows);
  // At least 1, or the divisions in CellAt would divide by zero.
  FCellWidth = std::max<Integer>(1, CellW);
  FCellHeight = std::max<Integer>(1, CellH);
  Changed();
}

TSize TTBXCellPalette::GridSize() const noexcept {
  return {FColCount * FCellWidth + 2 * Margin, FRowCount * FCellHeight + 2 * Margin};
}

TRect TTBXCellPalette::CellRect(Integer Col, Integer Row) const noexcept {
  const Integer left = Margin + Col * FCellWidth, top = Margin + Row * FCellHeight;
  return {left, top, left + FCellWidth, top + FCellHeight};
}

bool TTBXCellPalette::CellAt(TPoint Point, Integer& Col, Integer& Row) const noexcept {
  const Integer x = Point.X - Margin, y = Point.Y - Margin;
  // Tested before dividing, which rounds toward zero: x = -1 would otherwise count as column 0.
  if (x < 0 || y < 0) return false;
  Col = x / FCellWidth;
  Row = y / FCellHeight;
  return Col < FColCount && Row < FRowCount;
}

void TTBXCellPalette::SetHotCell(Integer Col, Integer Row) {
  if (Col == FHotCol && Row == FHotRow) return;
  FHotCol = Col;
  FHotRow = Row;
  Changed(tbicInvalidated);
}

WideString TTBXCellPalette::CellHint(Integer Col, Integer Row) const {
  return OnCellHint ? OnCellHint(Col, Row) : WideString();
}

void TTBXCellPalette::Click() {
  if (!Enabled()) return;
  const Integer col = FPendingCol, row = FPendingRow;
  // Cleared before the handler runs, so one pending cell is reported at most once.
  FPendingCol = FPendingRow = -1;
  if (col >= 0 && row >= 0 && col < FColCount && row < FRowCount && OnCellClick) OnCellClick(col, row);
  TTBCustomItem::Click();
}
