/*
 * Draws two custom pickers and turns mouse positions on them into colours or cells. In the colour
 * bar, painting, hit testing and the right arrow's state share one geometry function, so what is
 * drawn and what can be clicked agree; the index of the first shown swatch is the scroll state
 * behind it. The cell palette works the same way from its grid sizes, and keeps the cell under the
 * pointer for the highlight. Choices leave through callbacks that may be unset. A small toolbar
 * class adds a drawing hook after its own painting.
 */
#include "sections/notes/RichPalettes.h"

#include <algorithm>

#include "controls/PlixControls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Messages.h"

// ---- the text colour bar -------------------------------------------------------------

TNoteTextColorBar::TNoteTextColorBar(TComponent* AOwner) : TCustomControl(AOwner) {
  SetName("NoteTextColorBar");
  SetHeight(21);
}

// The value is held between 0 and the last colour, or at 0 while Colors is empty, so callers may
// pass an index beyond either end.
void TNoteTextColorBar::SetFirstIndex(Integer Value) {
  const Integer last = std::max<Integer>(0, static_cast<Integer>(Colors.size()) - 1);
  Value = std::clamp<Integer>(Value, 0, last);
  if (Value == FFirstIndex) return;
  FFirstIndex = Value;
  Invalidate();
}

TRect TNoteTextColorBar::LeftArrowRect() const { return {0, 0, ArrowWidth, ClientHeight()}; }

TRect TNoteTextColorBar::RightArrowRect() const {
  return {ClientWidth() - ArrowWidth, 0, ClientWidth(), ClientHeight()};
}

// Swatches start 2 pixels after the left arrow and must end before the right one. With a client
// width of 100 the limit is 86: the fifth swatch spans 72 to 84 and shows, the sixth would end at
// 98 and gets an empty rectangle.
TRect TNoteTextColorBar::SwatchRect(Integer Index) const {
  if (Index < FFirstIndex || Index >= static_cast<Integer>(Colors.size())) return {};
  const Integer left = ArrowWidth + 2 + (Index - FFirstIndex) * SwatchPitch;
  if (left + SwatchWidth > ClientWidth() - ArrowWidth) return {};
  return {left, 2, left + SwatchWidth, ClientHeight() - 2};
}

bool TNoteTextColorBar::RightEnabled() const {
  if (Colors.empty()) return false;
  return SwatchRect(static_cast<Integer>(Colors.size()) - 1).IsEmpty();
}

Integer TNoteTextColorBar::SwatchAt(Integer X, Integer Y) const {
  // Without this test the division would round a small negative offset to 0 and hit the first
  // swatch.
  if (X < ArrowWidth + 2) return -1;
  const Integer index = FFirstIndex + (X - ArrowWidth - 2) / SwatchPitch;
  // The rectangle rules out the 2-pixel gaps and indexes past the end: X = 29 gives offset 0, but
  // that swatch ends at 28, so the result is -1.
  const TRect r = SwatchRect(index);
  return r.Contains(TPoint{X, Y}) ? index : -1;
}

void TNoteTextColorBar::ScrollLeft() {
  if (LeftEnabled()) SetFirstIndex(FFirstIndex - ScrollStep);
}

void TNoteTextColorBar::ScrollRight() {
  if (RightEnabled()) SetFirstIndex(FFirstIndex + ScrollStep);
}

void TNoteTextColorBar::Paint() {
  TCanvas* c = Canvas();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(ThemeBtnFace);
  c->FillRect(ClientRect());
  // The arrows: a small triangle, grey while the button cannot move.
  auto arrow = [&](const TRect& r, bool Left, bool Enabled) {
    const TColor ink = Enabled ? ThemeWindowText : ThemeBtnShadow;
    c->Pen()->SetColor(ink);
    c->Brush()->SetColor(ink);
    const Integer cx = (r.Left + r.Right) / 2, cy = (r.Top + r.Bottom) / 2;
    if (Left)
      c->Polygon({{cx + 2, cy - 4}, {cx + 2, cy + 4}, {cx - 2, cy}});
    else
      c->Polygon({{cx - 2, cy - 4}, {cx - 2, cy + 4}, {cx + 2, cy}});
  };
  arrow(LeftArrowRect(), true, LeftEnabled());
  arrow(RightArrowRect(), false, RightEnabled());
  for (Integer i = FFirstIndex; i < static_cast<Integer>(Colors.size()); ++i) {
    const TRect r = SwatchRect(i);
    // Later swatches lie further right, so the first one that does not fit ends the row.
    if (r.IsEmpty()) break;
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(Colors[static_cast<std::size_t>(i)]);
    c->FillRect(r);
    if (Colors[static_cast<std::size_t>(i)] == MarkedColor) {
      c->Brush()->SetColor(clWhite);
      c->FrameRect(TRect{r.Left + 4, r.Top + 4, r.Right - 4, r.Bottom - 4});
    }
  }
}

void TNoteTextColorBar::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  const TPoint p{X, Y};
  if (Button == mbLeft && LeftArrowRect().Contains(p)) {
    ScrollLeft();
    // Reported even when the bar is at its end and did not move.
    if (OnArrow) OnArrow(this);
    return;
  }
  if (Button == mbLeft && RightArrowRect().Contains(p)) {
    ScrollRight();
    if (OnArrow) OnArrow(this);
    return;
  }
  const Integer index = SwatchAt(X, Y);
  if (index < 0 || (Button != mbLeft && Button != mbRight)) return;
  if (OnPick) OnPick(Colors[static_cast<std::size_t>(index)], Button == mbRight);
}

// ---- the cell palettes -----------------------------------------------------------------

TRichCellPalette::TRichCellPalette(TComponent* AOwner) : TCustomControl(AOwner) {}

// Sizes below 1 are raised to 1, which keeps the divisions in CellAt valid. A grid of 10 x 6 cells
// of 32 pixels makes the control 320 x 192.
void TRichCellPalette::SetGrid(Integer Columns, Integer Rows, Integer CellWidth, Integer CellHeight) {
  FColumns = std::max<Integer>(1, Columns);
  FRows = std::max<Integer>(1, Rows);
  FCellWidth = std::max<Integer>(1, CellWidth);
  FCellHeight = std::max<Integer>(1, CellHeight);
  SetBounds(Left(), Top(), FColumns * FCellWidth, FRows * FCellHeight);
  Invalidate();
}

TRect TRichCellPalette::CellRect(Integer Row, Integer Column) const {
  const Integer x = Column * FCellWidth, y = Row * FCellHeight;
  return {x, y, x + FCellWidth, y + FCellHeight};
}

bool TRichCellPalette::CellAt(Integer X, Integer Y, Integer& Row, Integer& Column) const {
  // Division rounds towards zero, so -5 would otherwise count as cell 0.
  if (X < 0 || Y < 0) return false;
  Column = X / FCellWidth;
  Row = Y / FCellHeight;
  return Column < FColumns && Row < FRows;
}

void TRichCellPalette::Paint() {
  TCanvas* c = Canvas();
  for (Integer row = 0; row < FRows; ++row)
    for (Integer col = 0; col < FColumns; ++col) {
      const TRect r = CellRect(row, col);
      c->Brush()->SetStyle(bsSolid);
      c->Brush()->SetColor(row * FColumns + col == FHotCell ? ThemeHighlight : ThemeWindow);
      c->FillRect(r);
      c->Brush()->SetColor(ThemeBtnShadow);
      c->FrameRect(r);
      // Called last, so the owner's drawing lies over the fill and the frame.
      if (OnDrawCell) OnDrawCell(c, r, row, col);
    }
}

void TRichCellPalette::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  TCustomControl::MouseMove(Shift, X, Y);
  Integer row = 0, col = 0;
  const Integer hot = CellAt(X, Y, row, col) ? row * FColumns + col : -1;
  // Moves within one cell end here, so the palette repaints just when the highlight changes.
  if (hot == FHotCell) return;
  FHotCell = hot;
  Invalidate();
}

// The cell under the release counts, wherever the button went down.
void TRichCellPalette::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TCustomControl::MouseUp(Button, Shift, X, Y);
  Integer row = 0, col = 0;
  if (Button == mbLeft && CellAt(X, Y, row, col) && OnCellClick) OnCellClick(row, col);
}

void TRichCellPalette::WndProc(TMessage& Message) {
  if (Message.Msg == CM_MOUSELEAVE && FHotCell >= 0) {
    FHotCell = -1;
    Invalidate();
  }
  TCustomControl::WndProc(Message);
}

// ---- the toolbar painted over -------------------------------------------------------------

void TPaintOverToolbar::Paint() {
  TSpTBXToolbar::Paint();
  if (OnPaintOver) OnPaintOver(Canvas());
}
