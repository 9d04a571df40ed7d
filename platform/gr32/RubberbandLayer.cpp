/*
 * Turns mouse input into changes of one stored rectangle and draws its frame and handles. Hit
 * testing and painting both start from the rectangle converted to control coordinates, so what is
 * drawn is what can be grabbed. A press records the grabbed part, the point and the rectangle;
 * later moves convert the mouse distance back to the rectangle's own coordinates and go through
 * SetLocation, which normalizes, repaints and notifies.
 */
#include "platform/gr32/RubberbandLayer.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

TFloatRect Normalized(TFloatRect R) {
  if (R.Left > R.Right) std::swap(R.Left, R.Right);
  if (R.Top > R.Bottom) std::swap(R.Top, R.Bottom);
  return R;
}

// Rounds halves up (2.5 gives 3, -2.5 gives -2). The limit of 1e9 keeps the cast in range and lets
// Paint add two results without overflow.
Integer Whole(Double V) { return static_cast<Integer>(std::clamp(std::floor(V + 0.5), -1e9, 1e9)); }

}  // namespace

TRubberbandLayer::TRubberbandLayer(TImgView32* View) : TCustomLayer(View) {}

void TRubberbandLayer::SetLocation(const TFloatRect& Value) {
  const TFloatRect r = Normalized(Value);
  // Comparing after normalizing means that OnChange fires only on a real change; the handler
  // already sees the new location.
  if (r == FLocation) return;
  FLocation = r;
  Update();
  if (OnChange) OnChange(this);
}

void TRubberbandLayer::SetScaled(bool Value) {
  if (FScaled == Value) return;
  FScaled = Value;
  Update();
}

void TRubberbandLayer::SetHandleSize(Integer Value) {
  FHandleSize = std::max(1, Value);
  Update();
}

TFloatRect TRubberbandLayer::GetAdjustedLocation() const {
  if (!FScaled || View() == nullptr) return FLocation;
  const TFloatPoint a = View()->BitmapToControl(TFloatPoint{FLocation.Left, FLocation.Top});
  const TFloatPoint b = View()->BitmapToControl(TFloatPoint{FLocation.Right, FLocation.Bottom});
  return {a.X, a.Y, b.X, b.Y};
}

Double TRubberbandLayer::ToLocationX(Double D) const {
  if (!FScaled || View() == nullptr) return D;
  // Subtracting the mapped origin cancels the view's scroll offset and leaves only the scale.
  return View()->ControlToBitmap(TFloatPoint{D, 0}).X - View()->ControlToBitmap(TFloatPoint{0, 0}).X;
}

Double TRubberbandLayer::ToLocationY(Double D) const {
  if (!FScaled || View() == nullptr) return D;
  return View()->ControlToBitmap(TFloatPoint{0, D}).Y - View()->ControlToBitmap(TFloatPoint{0, 0}).Y;
}

unsigned TRubberbandLayer::DragStateAt(Integer X, Integer Y) const {
  const TFloatRect r = GetAdjustedLocation();
  // With the default size 3, a press up to 4 pixels from a handle's centre on both axes takes it.
  const Double tol = FHandleSize + 1;
  const Double mx = (r.Left + r.Right) / 2, my = (r.Top + r.Bottom) / 2;
  auto near = [&](Double A, Double B) { return std::fabs(A - B) <= tol; };
  // Handles first: corners, then the edge middles.
  const Double xs[3] = {r.Left, mx, r.Right};
  const Double ys[3] = {r.Top, my, r.Bottom};
  const unsigned xe[3] = {dsLeft, 0, dsRight};
  const unsigned ye[3] = {dsTop, 0, dsBottom};
  for (int j = 0; j < 3; j += 2)
    for (int i = 0; i < 3; i += 2)
      if (near(X, xs[i]) && near(Y, ys[j])) return xe[i] | ye[j];
  // The unequal test leaves just the four edge middles, skipping the corners and the centre.
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i)
      if ((i == 1) != (j == 1) && near(X, xs[i]) && near(Y, ys[j])) return xe[i] | ye[j];
  if (X >= r.Left && X < r.Right && Y >= r.Top && Y < r.Bottom) return dsMove;
  return dsNone;
}

bool TRubberbandLayer::HitTest(Integer X, Integer Y) { return DragStateAt(X, Y) != dsNone; }

void TRubberbandLayer::MouseDown(TMouseButton Button, TShiftState, Integer X, Integer Y) {
  FDragState = Button == mbLeft ? DragStateAt(X, Y) : dsNone;
  FPressAt = {X, Y};
  FPressLocation = FLocation;
}

void TRubberbandLayer::MouseMove(TShiftState, Integer X, Integer Y) {
  if (FDragState == dsNone) return;
  // Measured from the press, not from the previous move, so rounding does not build up and an edge
  // may cross its opposite: left 10 dragged by 15 past right 20 gives 20 to 25.
  const Double dx = ToLocationX(X - FPressAt.X), dy = ToLocationY(Y - FPressAt.Y);
  TFloatRect r = FPressLocation;
  if (FDragState == dsMove) {
    r = {r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy};
  } else {
    // Separate tests, because a corner holds two bits: top left is 1 | 2 = 3 and moves both edges.
    if (FDragState & dsLeft) r.Left += dx;
    if (FDragState & dsRight) r.Right += dx;
    if (FDragState & dsTop) r.Top += dy;
    if (FDragState & dsBottom) r.Bottom += dy;
  }
  SetLocation(r);
}

void TRubberbandLayer::MouseUp(TMouseButton, TShiftState Shift, Integer X, Integer Y) {
  // Applies the release point while the drag state still stands; once cleared, MouseMove would
  // ignore it.
  MouseMove(Shift, X, Y);
  FDragState = dsNone;
}

void TRubberbandLayer::Paint(TBitmap32& Buffer) {
  const TFloatRect f = GetAdjustedLocation();
  const Integer l = Whole(f.Left), t = Whole(f.Top), r = Whole(f.Right), b = Whole(f.Bottom);
  // The frame runs along the inside of the rectangle's edges, dashed black
  // and white so that it shows on any picture.
  Buffer.SetStipple({clBlack32, clBlack32, clBlack32, clWhite32, clWhite32, clWhite32});
  Buffer.SetStippleStep(1);
  // The four lines run clockwise, each starting where the last ended; the max calls keep an empty
  // rectangle from running backwards.
  Buffer.HorzLineTSP(l, t, std::max(l, r - 1));
  Buffer.VertLineTSP(std::max(l, r - 1), t, std::max(t, b - 1));
  Buffer.HorzLineTSP(std::max(l, r - 1), std::max(t, b - 1), l);
  Buffer.VertLineTSP(l, std::max(t, b - 1), t);
  const Integer s = FHandleSize;
  const Integer xs[3] = {l, (l + r) / 2, r - 1};
  const Integer ys[3] = {t, (t + b) / 2, b - 1};
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      if (i == 1 && j == 1) continue;
      const TRect h{xs[i] - s, ys[j] - s, xs[i] + s + 1, ys[j] + s + 1};
      Buffer.FillRectS(h, clWhite32);
      Buffer.FrameRectS(h, clBlack32);
    }
}
