/*
 * Adds collapsing and restoring of the adjoining pane to the dragging of TSplitter. SetCollapsed
 * looks the pane up anew through FindNeighbour, so no pointer to it can go stale, then resizes it
 * and puts the splitter back against its edge. One set of code serves all four sides: Vertical
 * picks the axis and Align the side. The mouse methods keep presses in the button area from
 * starting a drag, and StopSizing marks the pane as open when a drag has changed its size.
 */
#include "controls/PlixSplitter.h"

#include "controls/PlixControls.h"

bool AnimatedSplitter = true;

TPlixSplitter::TPlixSplitter(TComponent* AOwner) : TSplitter(AOwner) {}

TControl* TPlixSplitter::FindNeighbour() const {
  const TWinControl* parent = Parent();
  if (parent == nullptr) return nullptr;
  for (Integer i = 0; i < parent->ControlCount(); ++i) {
    TControl* c = parent->Controls(i);
    if (c != this && c->Align() == Align()) return c;
  }
  return nullptr;
}

TRect TPlixSplitter::GetShrinkButtonRect() const {
  const Integer w = ClientWidth(), h = ClientHeight();
  if (Vertical()) {
    // At a height of 400 the button takes 80 pixels, from y 320 to 398.
    const Integer s = static_cast<Integer>(h * 0.2);
    return {1, h - s, w - 1, h - 2};
  }
  const Integer s = static_cast<Integer>(w * 0.2);
  return {w - s, 1, w - 2, h - 1};
}

Integer TPlixSplitter::GetArrowDirection() const {
  switch (Align()) {
    case alTop: return FCollapsed ? 3 : 2;
    case alBottom: return FCollapsed ? 2 : 3;
    case alLeft: return FCollapsed ? 1 : 0;
    default: return FCollapsed ? 0 : 1;
  }
}

void TPlixSplitter::SetAxisSize(TControl* C, Integer Size) const {
  if (Vertical())
    C->SetWidth(Size);
  else
    C->SetHeight(Size);
}

// Puts the splitter on the pane's inner edge after a resize. For alRight, a pane starting at 500
// and a splitter 4 wide give a left of 496.
void TPlixSplitter::MoveAgainst(const TControl* N) {
  switch (Align()) {
    case alRight: SetLeft(N->Left() - Width()); break;
    case alLeft: SetLeft(N->Left() + N->Width()); break;
    case alBottom: SetTop(N->Top() - Height()); break;
    case alTop: SetTop(N->Top() + N->Height()); break;
    default: break;
  }
}

void TPlixSplitter::SetCollapsed(bool Value) {
  // A second collapse must not get past this point: it would store the collapsed size as the size
  // to restore.
  if (Value == FCollapsed) return;
  FCollapsed = Value;
  Invalidate();
  if (TControl* n = FindNeighbour()) {
    if (Value) {
      FRestoreSize = AxisSize(n);
      if (AnimatedSplitter) {
        // Halving a few times reads as a slide without keeping the user.
        Integer v = FRestoreSize, steps = 0;
        // From 200 down to 1 the pane is set to 200, 100, 50, 25, 12 and 6; the step limit then
        // ends the loop and the line after it sets the exact size.
        while (v > FCollapsedSize) {
          SetAxisSize(n, v);
          v /= 2;
          if (++steps > 5) break;
          n->Repaint();
        }
      }
      SetAxisSize(n, FCollapsedSize);
    } else {
      if (AnimatedSplitter) {
        Integer v = FCollapsedSize, step = FRestoreSize, steps = 0;
        // The way back covers half of the remaining step each time: 1, 101, 151, 176, 188, 194,
        // then 200 below. The limit also ends the loop when step has been halved to 0 and v no
        // longer grows.
        while (v < FRestoreSize) {
          SetAxisSize(n, v);
          step /= 2;
          v += step;
          if (++steps > 5) break;
          n->Repaint();
        }
      }
      SetAxisSize(n, FRestoreSize);
    }
    MoveAgainst(n);
  }
  if (OnMoved) OnMoved(this);
}

bool TPlixSplitter::InButtonArea(Integer X, Integer Y) const {
  TRect r = GetShrinkButtonRect();
  r.Left -= 2;
  r.Top -= 2;
  r.Right += 2;
  r.Bottom += 2;
  return X >= r.Left && X < r.Right && Y >= r.Top && Y < r.Bottom;
}

void TPlixSplitter::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  // The button's area answers clicks of its own, and a collapsed pane is
  // opened by command, not by dragging a one-pixel strip.
  if (InButtonArea(X, Y) || FCollapsed) return;
  const TControl* n = FindNeighbour();
  // Kept for StopSizing, which compares it with the size after the drag.
  FSizeAtMouseDown = n != nullptr ? AxisSize(n) : 0;
  TSplitter::MouseDown(Button, Shift, X, Y);
}

void TPlixSplitter::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  TSplitter::MouseMove(Shift, X, Y);
  if (InButtonArea(X, Y)) {
    // Saved on entering the area only; a later move inside it would save the arrow itself and lose
    // the real cursor.
    if (Cursor() != crArrow) {
      FSavedCursor = Cursor();
      SetCursor(crArrow);
    }
  } else if (!FCollapsed && FSavedCursor != 0) {
    SetCursor(FSavedCursor);
  }
}

void TPlixSplitter::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TSplitter::MouseUp(Button, Shift, X, Y);
  if (const TControl* n = FindNeighbour()) MoveAgainst(n);
}

void TPlixSplitter::StopSizing() {
  TSplitter::StopSizing();
  const TControl* n = FindNeighbour();
  // A drag that ends at the old size leaves the collapsed state alone.
  if (n != nullptr && AxisSize(n) != FSizeAtMouseDown) {
    FCollapsed = false;
    Invalidate();
  }
}

void TPlixSplitter::Paint() {
  TSplitter::Paint();
  if (!FShrinkButton) return;
  TCanvas* c = Canvas();
  TRect o = GetShrinkButtonRect();
  o.Left -= 1;
  o.Top -= 1;
  o.Right += 1;
  o.Bottom += 1;
  const bool across = !Vertical();  // top or bottom aligned: the button lies along x
  GradientFillRect(c, o, ThemeBtnHighlight, ThemeBtnFaceDark, across);
  c->Pen()->SetColor(ThemeBtnShadow);
  c->Brush()->SetColor(ThemeBtnShadow);
  c->Brush()->SetStyle(bsSolid);
  const Integer dir = GetArrowDirection();
  if (across) {
    const Integer cy = o.Top + (o.Bottom - o.Top) / 2;
    // The tip lies on the side the arrow points to: with cy 10, an up arrow has its base at 11 and
    // its tip at 9.
    const Integer base = dir == 2 ? cy + 1 : cy - 1, tip = dir == 2 ? cy - 1 : cy + 1;
    c->Polygon({{o.Left + 4, base}, {o.Left + 6, tip}, {o.Left + 8, base}});
    c->Polygon({{o.Right - 4, base}, {o.Right - 6, tip}, {o.Right - 8, base}});
    // The dots keep 15 pixels clear at both ends for the arrows. A length of 90 gives 21 columns,
    // at offsets 15 to 75.
    for (Integer i = 0; i <= (o.Right - o.Left - 30) / 3; ++i) {
      const Integer x = o.Left + 15 + 3 * i;
      c->SetPixel(x, cy - 1, ThemeBtnHighlight);
      c->SetPixel(x, cy, ThemeBtnShadow);
      c->SetPixel(x, cy + 1, Theme3DDkShadow);
    }
  } else {
    const Integer m = o.Left + (o.Right - o.Left) / 2 - 1;
    const Integer base = dir == 0 ? m + 1 : m - 1, tip = dir == 0 ? m - 1 : m + 1;
    c->Polygon({{base, o.Top + 4}, {tip, o.Top + 6}, {base, o.Top + 8}});
    c->Polygon({{base, o.Bottom - 4}, {tip, o.Bottom - 6}, {base, o.Bottom - 8}});
    for (Integer i = 0; i <= (o.Bottom - o.Top - 30) / 2; ++i) {
      const Integer y = o.Top + 15 + 2 * i;
      c->SetPixel(m - 1, y, ThemeBtnShadow);
      c->SetPixel(m, y, Theme3DDkShadow);
    }
  }
}
