/*
 * Draws scroll bars and turns mouse input into a position. InnerRect, ButtonSize and HandleRect
 * set the geometry, ZoneRect cuts it into parts, and painting and hit testing both use those
 * parts, so what is drawn is what can be hit. A press runs from MouseDown through ZoneAt to
 * DoStep, which a timer repeats, or for the handle to DoDragStart and then DoDrag on each move.
 * TRangeBar supplies the handle and changes its position only through Move, which limits the value
 * and fires OnChange; OnUserChange follows when the user caused it. FPushedZone and FHotZone are
 * shared by mouse, timer and painting.
 */
#include "platform/gr32/RangeBars.h"

#include <algorithm>
#include <cmath>

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/WinApi.h"

namespace {

// Holding a button or the track repeats its step: first after the delay,
// then at the rate, on the layer's clock.
constexpr NativeUInt kRepeatTimer = 1;
constexpr Cardinal kRepeatDelay = 400, kRepeatRate = 50;
// The handle never gets shorter than this while the track is long enough.
constexpr Integer kMinHandle = 8;

// The static is built on the first call, so hooks can be set during static initialisation of other
// units too.
TArrowBarHooks& Hooks() {
  static TArrowBarHooks hooks;
  return hooks;
}

}  // namespace

void SetArrowBarHooks(const TArrowBarHooks& Value) { Hooks() = Value; }
const TArrowBarHooks& ArrowBarHooks() { return Hooks(); }

// ---- TArrowBar --------------------------------------------------------------

TArrowBar::TArrowBar(TComponent* AOwner) : TCustomControl(AOwner) {
  FControlStyle = FControlStyle + csOpaque;
  SetColor(clScrollBar);
  SetBounds(0, 0, 150, 16);
}

TArrowBar::~TArrowBar() { Destroying(); }

// The setters go through Update, which repaints only when the value really differs.
void TArrowBar::SetKind(TScrollBarKind Value) { Update(FKind, Value); }
void TArrowBar::SetStyle(TRBStyle Value) { Update(FStyle, Value); }
void TArrowBar::SetBorderStyle(TBorderStyle Value) { Update(FBorderStyle, Value); }
void TArrowBar::SetShowArrows(bool Value) { Update(FShowArrows, Value); }
void TArrowBar::SetBorderColor(TColor Value) { Update(FBorderColor, Value); }
void TArrowBar::SetButtonColor(TColor Value) { Update(FButtonColor, Value); }
void TArrowBar::SetHandleColor(TColor Value) { Update(FHandleColor, Value); }
void TArrowBar::SetHighLightColor(TColor Value) { Update(FHighLightColor, Value); }
void TArrowBar::SetShadowColor(TColor Value) { Update(FShadowColor, Value); }
void TArrowBar::SetTrackColor(TColor Value) { Update(FTrackColor, Value); }
void TArrowBar::SetRoundedHandle(bool Value) { Update(FRoundedHandle, Value); }
void TArrowBar::SetTrackKind(Integer Value) { Update(FTrackKind, Value); }
void TArrowBar::SetTrackFill(bool Value) { Update(FTrackFill, Value); }
void TArrowBar::SetLabelScale(Integer Value) { Update(FLabelScale, Value); }

TRect TArrowBar::InnerRect() const {
  TRect r{0, 0, Width(), Height()};
  if (FBorderStyle == bsSingle) InflateRect(r, -1, -1);
  // A bar too thin for its frame yields the zero rectangle, so the sizes taken from it are 0
  // rather than negative.
  if (r.IsEmpty()) return {};
  return r;
}

TRBEdges TArrowBar::TrackOuterEdges() const {
  if (FBorderStyle == bsSingle) return {};
  return FKind == sbHorizontal ? TRBEdges{reTop, reBottom} : TRBEdges{reLeft, reRight};
}

// From and To count from the start of the inner area, not of the control. An empty or reversed
// range gives an empty rectangle, which ZoneRect's callers take as an absent part.
TRect TArrowBar::Span(Integer From, Integer To) const {
  const TRect r = InnerRect();
  if (r.IsEmpty() || To <= From) return {};
  return FKind == sbHorizontal ? TRect{r.Left + From, r.Top, r.Left + To, r.Bottom}
                               : TRect{r.Left, r.Top + From, r.Right, r.Top + To};
}

Integer TArrowBar::ButtonSize() const {
  const TRect r = InnerRect();
  if (!FShowArrows || r.IsEmpty()) return 0;
  const bool horz = FKind == sbHorizontal;
  // Buttons are square with the bar's thickness, but never longer than half the bar, so the two
  // cannot overlap. A framed bar of 150 by 16 has an inner area of 148 by 14: buttons of 14 and a
  // track from 14 to 134. With an inner length of 20 they shrink to 10 and the track is empty.
  return std::min(horz ? r.Height() : r.Width(), (horz ? r.Width() : r.Height()) / 2);
}

TRect TArrowBar::TrackRect() const {
  const TRect r = InnerRect();
  const Integer length = FKind == sbHorizontal ? r.Width() : r.Height();
  return Span(ButtonSize(), length - ButtonSize());
}

TRect TArrowBar::ZoneRect(TRBZone Zone) const {
  const TRect r = InnerRect();
  const bool horz = FKind == sbHorizontal;
  const Integer length = horz ? r.Width() : r.Height();
  switch (Zone) {
    case zBtnPrev: return Span(0, ButtonSize());
    case zBtnNext: return Span(length - ButtonSize(), length);
    case zHandle: return HandleRect();
    case zTrackPrev:
    case zTrackNext: {
      const TRect track = TrackRect(), handle = HandleRect();
      // Without a handle the whole track counts as zTrackPrev and zTrackNext is empty, so the
      // track is painted and hit as one piece.
      if (handle.IsEmpty()) return Zone == zTrackPrev ? track : TRect{};
      TRect t = track;
      if (Zone == zTrackPrev)
        (horz ? t.Right : t.Bottom) = horz ? handle.Left : handle.Top;
      else
        (horz ? t.Left : t.Top) = horz ? handle.Right : handle.Bottom;
      return t.IsEmpty() ? TRect{} : t;
    }
    default: return {};
  }
}

Integer TArrowBar::TrackLength() const {
  const TRect t = TrackRect();
  return FKind == sbHorizontal ? t.Width() : t.Height();
}

TRBZone TArrowBar::ZoneAt(Integer X, Integer Y) const {
  for (TRBZone z : {zBtnPrev, zBtnNext, zHandle, zTrackPrev, zTrackNext})
    if (ZoneRect(z).Contains({X, Y})) return z;
  return zNone;
}

// The plain bar has no handle and ignores steps and drags; descendants override these three to
// give it a position.
TRect TArrowBar::HandleRect() const { return {}; }
void TArrowBar::DoStep(TRBZone) {}
void TArrowBar::DoDrag(Integer) {}

void TArrowBar::Changed() {
  Invalidate();
  if (OnChange) OnChange(this);
}

void TArrowBar::UserChanged() {
  if (OnUserChange) OnUserChange(this);
}

void TArrowBar::SetHot(TRBZone Zone) {
  // This runs on every mouse move, so an unchanged zone must not cause a repaint.
  if (FHotZone == Zone) return;
  FHotZone = Zone;
  Invalidate();
}

void TArrowBar::StopPressing() {
  if (FPushedZone == zNone) return;
  FPushedZone = zNone;
  // The timer belongs to the window, so there is nothing to kill before a window exists.
  if (HandleAllocated()) KillTimer(Handle(), kRepeatTimer);
  Invalidate();
}

void TArrowBar::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft || !Enabled()) return;
  FMouse = {X, Y};
  const TRBZone zone = ZoneAt(X, Y);
  if (zone == zNone) return;
  FPushedZone = zone;
  // The pressed part is made hot at once, because buttons and track look pressed only while they
  // are also hot.
  FHotZone = zone;
  Invalidate();
  if (zone == zHandle) {
    // Only the coordinate along the bar is kept; DoDrag later gets the distance from here, not
    // from the previous move.
    FDragOrigin = FKind == sbHorizontal ? X : Y;
    DoDragStart();
    return;
  }
  DoStep(zone);
  // DoStep runs the change handlers, and one of them may end the press, for example by disabling
  // the bar. The timer starts only if the press is still on.
  if (FPushedZone != zNone) SetTimer(Handle(), kRepeatTimer, kRepeatDelay, nullptr);
}

void TArrowBar::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  TCustomControl::MouseMove(Shift, X, Y);
  // The timer has no coordinates of its own and tests this stored point, so it must be updated on
  // every move.
  FMouse = {X, Y};
  // During a drag the hot zone is left at zHandle, wherever the pointer goes.
  if (FPushedZone == zHandle) {
    DoDrag((FKind == sbHorizontal ? X : Y) - FDragOrigin);
    return;
  }
  SetHot(ZoneAt(X, Y));
}

void TArrowBar::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TCustomControl::MouseUp(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  StopPressing();
  // The button is up, so the highlight goes to whatever part now lies under the pointer, which may
  // differ from the one pressed.
  SetHot(ZoneAt(X, Y));
}

void TArrowBar::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_TIMER:
      if (Message.WParam != kRepeatTimer) break;
      // A tick can still arrive after the press has ended; it only removes the timer. A dragged
      // handle follows mouse moves and needs no ticks.
      if (FPushedZone == zNone || FPushedZone == zHandle) {
        KillTimer(Handle(), kRepeatTimer);
        return;
      }
      // The step repeats while the pointer stays on the part pressed (for
      // the track: until the handle has come to the pointer).
      SetTimer(Handle(), kRepeatTimer, kRepeatRate, nullptr);
      // The timer is set again before the step, so that a handler ending the press in DoStep also
      // kills the new timer. Off the pressed part the ticks go on without stepping, and stepping
      // resumes when the pointer comes back.
      if (ZoneAt(FMouse.X, FMouse.Y) == FPushedZone) DoStep(FPushedZone);
      return;
    case CM_MOUSELEAVE:
      // While a part is held, its highlight is left to MouseMove and MouseUp.
      if (FPushedZone == zNone) SetHot(zNone);
      break;
    case CM_ENABLEDCHANGED:
      if (!Enabled()) {
        // Disabling the bar in the middle of a press ends it here, together with the repeat timer
        // or the drag.
        StopPressing();
        SetHot(zNone);
      }
      Invalidate();
      break;
    default: break;
  }
  TCustomControl::WndProc(Message);
}

void TArrowBar::Paint() {
  TCanvas* c = Canvas();
  if (FBorderStyle == bsSingle) {
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(FBorderColor);
    c->FrameRect({0, 0, Width(), Height()});
  }
  const bool horz = FKind == sbHorizontal, enabled = Enabled();
  const TArrowBarHooks& hooks = Hooks();
  const bool mac = FStyle == rbsMac;
  // A held button or track piece looks released while the pointer is off it; the handle stays
  // pressed for the whole drag.
  auto pushed = [&](TRBZone z) { return FPushedZone == z && (z == zHandle || FHotZone == z); };
  auto button = [&](TRBZone z, TRBDirection d) {
    const TRect r = ZoneRect(z);
    if (r.IsEmpty()) return;
    // An unset hook or one that answers false falls through to the plain drawing, decided for each
    // part on its own.
    if (mac && hooks.DrawButton && hooks.DrawButton(this, c, r, d, pushed(z), enabled, FHotZone == z)) return;
    DoDrawButton(r, d, pushed(z), enabled, FHotZone == z);
  };
  auto track = [&](TRBZone z, TRBDirection d) {
    const TRect r = ZoneRect(z);
    if (r.IsEmpty()) return;
    if (mac && hooks.DrawTrack && hooks.DrawTrack(this, c, r, d, pushed(z), enabled, FHotZone == z)) return;
    DoDrawTrack(r, d, pushed(z), enabled, FHotZone == z);
  };
  button(zBtnPrev, horz ? drLeft : drUp);
  button(zBtnNext, horz ? drRight : drDown);
  track(zTrackPrev, horz ? drLeft : drUp);
  track(zTrackNext, horz ? drRight : drDown);
  const TRect h = ZoneRect(zHandle);
  if (!h.IsEmpty() && enabled) {
    if (mac && hooks.DrawHandle && hooks.DrawHandle(this, c, h, horz, pushed(zHandle), FHotZone == zHandle)) return;
    DoDrawHandle(h, horz, pushed(zHandle), FHotZone == zHandle);
  }
}

void TArrowBar::DoDrawButton(const TRect& R, TRBDirection Direction, bool Pushed, bool Enabled, bool) {
  TCanvas* c = Canvas();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(FButtonColor);
  c->FillRect(R);
  TRect e = R;
  Frame3D(c, e, Pushed ? FShadowColor : FHighLightColor, FShadowColor, 1);
  // A filled arrow in the middle, a quarter of the button's size.
  const Integer s = std::max(1, std::min(R.Width(), R.Height()) / 4);
  // A pressed button shows its arrow one pixel further right and down.
  const Integer shift = Pushed ? 1 : 0;
  const Integer cx = (R.Left + R.Right) / 2 + shift, cy = (R.Top + R.Bottom) / 2 + shift;
  std::vector<TPoint> p;
  switch (Direction) {
    // The tip and the base lie about half of s to either side of the centre. For a button from 1
    // to 15 both ways, s is 3 and the centre 8, so the left arrow has its tip at x = 6 and its
    // base at x = 9, from y = 5 to 11.
    case drLeft: p = {{cx - s / 2 - 1, cy}, {cx + s / 2, cy - s}, {cx + s / 2, cy + s}}; break;
    case drRight: p = {{cx + s / 2, cy}, {cx - s / 2 - 1, cy - s}, {cx - s / 2 - 1, cy + s}}; break;
    case drUp: p = {{cx, cy - s / 2 - 1}, {cx - s, cy + s / 2}, {cx + s, cy + s / 2}}; break;
    case drDown: p = {{cx, cy + s / 2}, {cx - s, cy - s / 2 - 1}, {cx + s, cy - s / 2 - 1}}; break;
  }
  const TColor arrow = Enabled ? clBtnText : FShadowColor;
  c->Pen()->SetColor(arrow);
  c->Brush()->SetColor(arrow);
  c->Polygon(p);
}

void TArrowBar::DoDrawTrack(const TRect& R, TRBDirection, bool Pushed, bool, bool) {
  TCanvas* c = Canvas();
  if (Pushed) {
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(FShadowColor);
    c->FillRect(R);
    return;
  }
  // The system's checkered track of the control and highlight colours, so
  // that a handle in the same face colour still stands out against it. The
  // pattern is anchored at the bar's origin.
  const TColor a = ColorToRGB(Color()), b = ColorToRGB(FHighLightColor);
  for (Integer y = R.Top; y < R.Bottom; ++y)
    for (Integer x = R.Left; x < R.Right; ++x) c->SetPixel(x, y, ((x + y) & 1) == 0 ? a : b);
}

void TArrowBar::DoDrawHandle(const TRect& R, bool, bool, bool) {
  TCanvas* c = Canvas();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(FHandleColor);
  c->FillRect(R);
  TRect e = R;
  Frame3D(c, e, FHighLightColor, FShadowColor, 1);
}

// ---- TRangeBar --------------------------------------------------------------

TRangeBar::TRangeBar(TComponent* AOwner) : TArrowBar(AOwner) {}

void TRangeBar::SetRange(Integer Value) {
  Value = std::max(0, Value);
  if (FRange == Value) return;
  FRange = Value;
  // The handle's size depends on the range, so a repaint is needed even if Clamp leaves the
  // position alone. If the position no longer fits, Clamp moves it and OnChange fires, but not
  // OnUserChange.
  Invalidate();
  Clamp();
}

void TRangeBar::SetWindow(Integer Value) {
  Value = std::max(0, Value);
  if (FWindow == Value) return;
  FWindow = Value;
  Invalidate();
  Clamp();
}

Integer TRangeBar::EffectiveWindow() const { return FWindow > 0 ? FWindow : BarLength(); }

Double TRangeBar::MaxPosition() const { return std::max(0, FRange - EffectiveWindow()); }

bool TRangeBar::Move(Double Value) {
  // NaN would pass through std::clamp unchanged, so it is replaced first; infinities become 0 as
  // well, not the maximum.
  if (!std::isfinite(Value)) Value = 0;
  Value = std::clamp(Value, 0.0, MaxPosition());
  // An unchanged position fires nothing. This also ends the recursion when an OnChange handler
  // sets the same position again.
  if (Value == FPosition) return false;
  // The new position is stored before Changed, so handlers already read it.
  FPosition = Value;
  Changed();
  return true;
}

void TRangeBar::SetPosition(Double Value) { Move(Value); }

void TRangeBar::Clamp() { Move(FPosition); }

void TRangeBar::Resize() {
  TArrowBar::Resize();
  // With a Window of 0 the bar's own length is the window, so a new size alters MaxPosition and
  // the position may have to come down.
  Clamp();
}

TRect TRangeBar::HandleRect() const {
  const Integer window = EffectiveWindow();
  // When everything is in view there is nothing to scroll and no handle.
  if (FRange <= window) return {};
  const TRect t = TrackRect();
  const Integer length = TrackLength();
  if (length <= 0) return {};
  // The handle takes the window's share of the track. With a track of 120, a range of 1000 and a
  // window of 250 it is 30 long. The lower limit is cut to the track's length, since std::clamp
  // needs its lower bound not above the upper.
  const Integer size = std::clamp(static_cast<Integer>(std::lround(static_cast<Double>(length) * window / FRange)),
                                  std::min(length, kMinHandle), length);
  const Double max = MaxPosition();
  // The handle travels only length − size pixels while the position runs from 0 to max. In the
  // same example position 375 of 750 puts it at 45 of 90.
  const Integer offset = max > 0 ? static_cast<Integer>(std::lround((length - size) * FPosition / max)) : 0;
  if (Kind() == sbHorizontal) return {t.Left + offset, t.Top, t.Left + offset + size, t.Bottom};
  return {t.Left, t.Top + offset, t.Right, t.Top + offset + size};
}

void TRangeBar::DoStep(TRBZone Zone) {
  Double to = FPosition;
  switch (Zone) {
    case zBtnPrev: to -= FIncrement; break;
    case zBtnNext: to += FIncrement; break;
    case zTrackPrev: to -= EffectiveWindow(); break;
    case zTrackNext: to += EffectiveWindow(); break;
    default: return;
  }
  // A step against either end changes nothing, so repeating there fires no events.
  if (Move(to)) UserChanged();
}

void TRangeBar::DoDrag(Integer Offset) {
  const TRect h = HandleRect();
  // Travel is the number of pixels the handle can move; at 0 or less a drag has no meaning and the
  // division below must not happen.
  const Integer travel = TrackLength() - (Kind() == sbHorizontal ? h.Width() : h.Height());
  if (h.IsEmpty() || travel <= 0) return;
  // The position is worked out from the one at the start of the drag, so rounding does not add up
  // and returning to the starting point restores it. With 90 pixels of travel and a maximum of
  // 750, a drag of 9 pixels adds 75.
  if (Move(FDragStart + static_cast<Double>(Offset) * MaxPosition() / travel)) UserChanged();
}
