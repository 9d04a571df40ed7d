/*
 * Shows a grid of equal cells whose size and contents come from event handlers, and tracks a hot
 * and a selected cell. CellSize is the base of the geometry: the control's bounds, hit testing and
 * cell rectangles are worked out from it on each call. Mouse moves change the hot cell, and a left
 * release selects a cell unless the click handler refuses.
 */
#include "platform/toolbar/TBXToolPalette.h"

#include <algorithm>

#include "platform/vcl/Graphics.h"
#include "platform/vcl/Messages.h"

TTBXToolPalette::TTBXToolPalette(TComponent* AOwner) : TCustomControl(AOwner) {
  SetColor(clWindow);
  FitToCells();
}

void TTBXToolPalette::SetColCount(Integer Value) {
  FColCount = std::max<Integer>(Value, 1);
  FitToCells();
}

void TTBXToolPalette::SetRowCount(Integer Value) {
  FRowCount = std::max<Integer>(Value, 1);
  FitToCells();
}

void TTBXToolPalette::CellSize(Integer& W, Integer& H) {
  W = 16;
  H = 16;
  if (OnCalcImageSize) OnCalcImageSize(this, Canvas(), W, H);
  // The margin counts on both sides, so a 16-pixel image makes a 20-pixel cell.
  W += 2 * CellMargin;
  H += 2 * CellMargin;
}

void TTBXToolPalette::FitToCells() {
  Integer w = 0, h = 0;
  CellSize(w, h);
  SetBounds(Left(), Top(), w * FColCount, h * FRowCount);
}

bool TTBXToolPalette::CellAt(Integer X, Integer Y, Integer& ACol, Integer& ARow) {
  Integer w = 0, h = 0;
  CellSize(w, h);
  // Division truncates towards zero, so without this test X = -5 would land in column 0.
  if (X < 0 || Y < 0) return false;
  ACol = X / w;
  ARow = Y / h;
  return ACol < FColCount && ARow < FRowCount;
}

TRect TTBXToolPalette::CellRect(Integer ACol, Integer ARow) {
  Integer w = 0, h = 0;
  CellSize(w, h);
  return TRect{ACol * w, ARow * h, (ACol + 1) * w, (ARow + 1) * h};
}

void TTBXToolPalette::Paint() {
  TCanvas* c = Canvas();
  c->Brush()->SetColor(Color());
  c->FillRect(ClientRect());
  for (Integer row = 0; row < FRowCount; ++row)
    for (Integer col = 0; col < FColCount; ++col) {
      const TRect cell = CellRect(col, row);
      const TRect image{cell.Left + CellMargin, cell.Top + CellMargin, cell.Right - CellMargin,
                        cell.Bottom - CellMargin};
      const bool hot = col == FHotCol && row == FHotRow;
      if (OnDrawCellImage) OnDrawCellImage(this, c, image, col, row, col == FSelCol && row == FSelRow, hot, Enabled());
    }
}

void TTBXToolPalette::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  TCustomControl::MouseMove(Shift, X, Y);
  Integer col = -1, row = -1;
  // CellAt may have stored a column or row beyond the grid before returning false, so both are
  // reset.
  if (!CellAt(X, Y, col, row)) col = row = -1;
  if (col == FHotCol && row == FHotRow) return;
  FHotCol = col;
  FHotRow = row;
  Invalidate();
}

void TTBXToolPalette::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TCustomControl::MouseUp(Button, Shift, X, Y);
  Integer col = -1, row = -1;
  if (Button != mbLeft || !CellAt(X, Y, col, row)) return;
  bool allow = true;
  // The handler gets column and row by reference; what it leaves there becomes the selection.
  if (OnCellClick) OnCellClick(this, col, row, allow);
  if (!allow) return;
  FSelCol = col;
  FSelRow = row;
  Invalidate();
  // Comes last, so that click handlers already read the new selection.
  Click();
}

void TTBXToolPalette::WndProc(TMessage& Message) {
  if (Message.Msg == CM_MOUSELEAVE && (FHotCol >= 0 || FHotRow >= 0)) {
    FHotCol = FHotRow = -1;
    Invalidate();
  }
  TCustomControl::WndProc(Message);
}
