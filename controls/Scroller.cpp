/*
 * Steps a number between FMin and FMax with two arrows. MouseDown notes a press in the back or
 * forward half, MouseMove tracks whether the pointer is still over that half, and MouseUp turns
 * the press into a SetPosition call FChange lower or higher. SetPosition clamps and stores the
 * value and reports a change through OnClick. Paint gets the look of each arrow from the same
 * press fields through StateOf, using pictures when FArrowImages is set and plotted pixels
 * otherwise. The size follows from the orientation alone.
 */
#include "controls/Scroller.h"

#include <algorithm>
#include <vector>

#include "controls/PlixControls.h"
#include "controls/PlixPngImageList.h"
#include "platform/vcl/ImgList.h"

namespace {

// The line-drawn back arrow of a side-by-side scroller in a box of 5 x 9
// pixels: its outline (a left-pointing triangle with the tip at (0, 4)) and
// the pixels that fill it in the normal and pressed states. The other three
// arrows are this one mirrored or turned.
constexpr Integer kArrowLong = 9, kArrowShort = 5;
// Column x = 4 gives 9 pixels and the slanted edges 7 more, 16 in all. The list is built once, on
// the first call.
const std::vector<TPoint>& ArrowOutline() {
  static const std::vector<TPoint> points = [] {
    std::vector<TPoint> p;
    for (Integer y = 0; y <= 8; ++y) p.push_back({4, y});
    for (const TPoint q : {TPoint{3, 1}, TPoint{2, 2}, TPoint{1, 3}, TPoint{0, 4}, TPoint{1, 5}, TPoint{2, 6},
                           TPoint{3, 7}})
      p.push_back(q);
    return p;
  }();
  return points;
}
// The inside of that outline, 5 + 3 + 1 = 9 pixels, none of them shared with it, so leaving them
// out draws a hollow arrow.
const std::vector<TPoint>& ArrowFill() {
  static const std::vector<TPoint> points = [] {
    std::vector<TPoint> p;
    for (Integer y = 2; y <= 6; ++y) p.push_back({3, y});
    for (Integer y = 3; y <= 5; ++y) p.push_back({2, y});
    p.push_back({1, 4});
    return p;
  }();
  return points;
}

}  // namespace

TScroller::TScroller(TComponent* AOwner) : TCustomControl(AOwner) {
  // OnClick tells of a changed position only; a click itself is no event.
  FControlStyle = FControlStyle - csClickEvents + csOpaque;
  SetBounds(0, 0, FixedWidth(), FixedHeight());
}

// The image list is not owned and may live longer, so the scroller withdraws its notification
// request before it goes.
TScroller::~TScroller() {
  Destroying();
  if (FArrowImages != nullptr) FArrowImages->RemoveFreeNotification(this);
}

// The long side is one pixel short of FLength: 15 for 16, 31 for 32.
Integer TScroller::FixedWidth() const { return FScrollPosition == spHorizontal ? FLength - 1 : FThickness; }
Integer TScroller::FixedHeight() const { return FScrollPosition == spHorizontal ? FThickness : FLength - 1; }

// Ignores the requested size, so callers can move the scroller but not stretch it.
void TScroller::SetBounds(Integer ALeft, Integer ATop, Integer, Integer) {
  TCustomControl::SetBounds(ALeft, ATop, FixedWidth(), FixedHeight());
}

void TScroller::SetMin(Integer Value) {
  // A value at or above FMax is ignored, so to move a range of 0 to 100 up to 200 to 300, the
  // maximum has to be set first.
  if (Value < FMax) {
    FMin = Value;
    Invalidate();
  }
}

void TScroller::SetMax(Integer Value) {
  if (Value >= FMin) {
    FMax = Value;
    Invalidate();
  }
}

void TScroller::SetPosition(Integer Value) {
  // std::clamp needs an upper bound that is not below the lower one, which std::max ensures. In a
  // range of 0 to 10, a step of 5 from 9 asks for 14 and ends at 10. OnClick runs last, so its
  // handler already reads the new position.
  const Integer limited = std::clamp(Value, FMin, std::max(FMin, FMax));
  if (limited == FPosition) return;
  FPosition = limited;
  Invalidate();
  if (OnClick) OnClick(this);
}

void TScroller::SetArrowColor(TColor Value) {
  if (Value == FArrowColor) return;
  FArrowColor = Value;
  Invalidate();
}

void TScroller::SetScrollPosition(TScrollPosition Value) {
  if (Value == FScrollPosition) return;
  FScrollPosition = Value;
  // Both layouts keep a thickness of 16; a horizontal scroller made from a
  // vertical one is as high as one created horizontal.
  FLength = Value == spHorizontal ? 16 : 32;
  FThickness = 16;
  SetBounds(Left(), Top(), 0, 0);
  Invalidate();
}

void TScroller::SetArrowImages(TCustomImageList* Value) {
  if (Value == FArrowImages) return;
  // The notification request moves with the pointer, so that Notification can clear FArrowImages
  // if the list is destroyed first.
  if (FArrowImages != nullptr) FArrowImages->RemoveFreeNotification(this);
  FArrowImages = Value;
  if (FArrowImages != nullptr) FArrowImages->FreeNotification(this);
  Invalidate();
}

void TScroller::SetPrevImageIndex(Integer Value) {
  FPrevImageIndex = Value;
  Invalidate();
}

void TScroller::SetNextImageIndex(Integer Value) {
  FNextImageIndex = Value;
  Invalidate();
}

void TScroller::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomControl::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FArrowImages) {
    FArrowImages = nullptr;
    Invalidate();
  }
}

TRect TScroller::BackRect() const {
  const Integer half = FLength / 2;
  return FScrollPosition == spHorizontal ? Rect(0, 0, half, Height()) : Rect(0, 0, Width(), half);
}

TRect TScroller::ForwardRect() const {
  // With FLength 16 the halves run from 0 to 8 and from 8 to 15, the forward one ending at the
  // real width.
  const Integer half = FLength / 2;
  return FScrollPosition == spHorizontal ? Rect(half, 0, Width(), Height()) : Rect(0, half, Width(), Height());
}

TScroller::TButtonState TScroller::StateOf(bool Back) const {
  // The limit is tested first, so an arrow that cannot move shows as disabled even while held.
  if (Back ? FPosition <= FMin : FPosition >= FMax) return bsDisabled;
  if (FPressing && FInside && FBackHeld == Back) return bsPressed;
  return bsNormal;
}

void TScroller::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  const bool back = (FScrollPosition == spHorizontal ? X : Y) < FLength / 2;
  // A press on a half already at its limit starts nothing. Otherwise the capture taken below
  // brings the release here even from outside the control.
  const bool acts = back ? FPosition > FMin : FPosition < FMax;
  if (!acts) return;
  FPressing = true;
  FInside = true;
  FBackHeld = back;
  Invalidate();
  SetMouseCapture(true);
}

void TScroller::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  TCustomControl::MouseMove(Shift, X, Y);
  if (!FPressing) return;
  const bool inside = (FBackHeld ? BackRect() : ForwardRect()).Contains({X, Y});
  if (inside != FInside) {
    FInside = inside;
    Invalidate();
  }
}

void TScroller::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TCustomControl::MouseUp(Button, Shift, X, Y);
  if (Button != mbLeft || !FPressing) return;
  SetMouseCapture(false);
  FPressing = false;
  Invalidate();
  // FPressing is already off, so a repaint caused by an OnClick handler shows the arrow released.
  // FInside is still needed here and is cleared afterwards; letting go outside the held half
  // changes nothing.
  if (FInside) SetPosition(FBackHeld ? FPosition - FChange : FPosition + FChange);
  FInside = false;
}

void TScroller::Paint() {
  // Pictures blend over what lies under them, which only a bitmap can give
  // back: the scroller is drawn off the screen and then shown at once.
  TBitmap buffer;
  buffer.SetPixelFormat(pf24bit);
  buffer.SetSize(Width(), Height());
  TCanvas* c = buffer.Canvas();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(Color());
  c->FillRect(Rect(0, 0, Width(), Height()));
  for (const bool back : {true, false}) {
    const TButtonState state = StateOf(back);
    if (FArrowImages != nullptr)
      PaintImage(c, back, state);
    else
      PaintLineArrow(c, back, state);
  }
  Canvas()->Draw(0, 0, &buffer);
}

void TScroller::PaintImage(TCanvas* Target, bool Back, TButtonState State) {
  const Integer index = Back ? FPrevImageIndex : FNextImageIndex;
  auto* png = dynamic_cast<TPlixPngImageList*>(FArrowImages);
  Integer x = 0, y = 0;
  // The forward picture starts where ForwardRect does: 32 / 2 = 16 down in a vertical scroller, 16
  // / 2 = 8 across for a PNG list in a horizontal one.
  if (!Back) {
    if (FScrollPosition == spVertical)
      y = 16;
    else
      x = png != nullptr ? 8 : 16;
  }
  if (State == bsPressed && FScrollPosition == spVertical) {
    ++x;
    if (Back) ++y;
  }
  if (png != nullptr)
    DrawPngImage(png, index, Target, x, y, State == bsDisabled ? 48 : 255, 0);
  else
    FArrowImages->Draw(Target, x, y, index, State != bsDisabled);
}

void TScroller::PaintLineArrow(TCanvas* c, bool Back, TButtonState State) {
  const TRect cell = Back ? BackRect() : ForwardRect();
  const bool horz = FScrollPosition == spHorizontal;
  const Integer boxW = horz ? kArrowShort : kArrowLong;
  const Integer boxH = horz ? kArrowLong : kArrowShort;
  // A horizontal back cell of 8 x 16 gives ox = (8 - 5) / 2 = 1 and oy = (16 - 9) / 2 = 3, so the
  // tip (0, 4) lands on (1, 7). The forward cell, 7 wide from x = 8, gives ox = 9, and the
  // mirrored tip lands on (13, 7).
  const Integer ox = cell.Left + (cell.Width() - boxW) / 2;
  const Integer oy = cell.Top + (cell.Height() - boxH) / 2;
  // Back arrows point left (up), forward ones right (down): the forward one
  // is the back one mirrored along the scroller.
  auto place = [&](TPoint P) {
    const Integer along = Back ? P.X : kArrowShort - 1 - P.X;
    return horz ? TPoint{ox + along, oy + P.Y} : TPoint{ox + P.Y, oy + along};
  };
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(FArrowColor);
  auto plot = [&](const std::vector<TPoint>& Points) {
    for (const TPoint p : Points) {
      const TPoint q = place(p);
      c->FillRect(Rect(q.X, q.Y, q.X + 1, q.Y + 1));
    }
  };
  plot(ArrowOutline());
  // A disabled arrow stays hollow; a pressed one is filled like a normal one and gets a frame
  // around its whole half.
  if (State != bsDisabled) plot(ArrowFill());
  if (State == bsPressed) Draw3DFrame(c, cell, clBlack, clWhite);
}
