/*
 * Shows a bitmap scaled, centred or scrolled, under layers that can take the mouse. The sums are
 * done in a TImgViewGeometry, a snapshot built from the bitmap's size, the client size and the
 * view's own scale and scroll fields. Changes of scale, scroll, size or bitmap end in Layout,
 * which limits the scroll position, places the bars and asks for a repaint. Painting then takes a
 * fresh snapshot and draws background, image and layers into the buffer in that order. A press is
 * offered to the layers first, and the layer that takes it gets the moves and the release too.
 */
#include "platform/gr32/ImgView32.h"

#include <algorithm>
#include <cmath>

// ---- geometry ---------------------------------------------------------------

namespace {

Integer ScaledLength(Integer Length, Double Scale) {
  if (Length <= 0) return 0;
  // Rounds halves up: 5 pixels at 0.5 give floor(3.0) = 3, and 3 pixels at 0.1 give 0, raised to 1
  // below. The limits are applied while the value is still a Double, since converting one that is
  // out of range is undefined.
  const Double v = std::floor(Length * Scale + 0.5);
  // At least one pixel, at most what an Integer holds.
  return static_cast<Integer>(std::clamp(v, 1.0, 2147483647.0));
}

// The view pixels per bitmap pixel along one axis: the scaled length over
// the length, so that the mapping meets the drawn rectangle's edges.
Double AxisScale(Integer Length, Integer Scaled, Double Scale) {
  // Rounding makes this differ from Scale: 5 pixels drawn 3 wide give 0.6, not 0.5. An empty
  // bitmap falls back to Scale, so callers that divide by the result do not divide by zero.
  return Length > 0 ? static_cast<Double>(Scaled) / Length : Scale;
}

}  // namespace

Integer TImgViewGeometry::ScaledWidth() const { return ScaledLength(BitmapWidth, Scale); }
Integer TImgViewGeometry::ScaledHeight() const { return ScaledLength(BitmapHeight, Scale); }

bool TImgViewGeometry::HorzBarShown() const {
  const Integer sw = ScaledWidth(), sh = ScaledHeight();
  // Example: a 100 x 120 image in a 100 x 100 client needs the vertical bar, which leaves 84
  // pixels across, so the horizontal bar is needed too. VertBarShown makes the same tests, and the
  // two must agree.
  bool h = sw > ClientWidth, v = sh > ClientHeight;
  // One bar takes room from the other direction, which may then need its own.
  if (h && !v) v = sh > ClientHeight - kImgViewScrollBarSize;
  if (v && !h) h = sw > ClientWidth - kImgViewScrollBarSize;
  return h;
}

bool TImgViewGeometry::VertBarShown() const {
  const Integer sw = ScaledWidth(), sh = ScaledHeight();
  bool h = sw > ClientWidth, v = sh > ClientHeight;
  if (v && !h) h = sw > ClientWidth - kImgViewScrollBarSize;
  if (h && !v) v = sh > ClientHeight - kImgViewScrollBarSize;
  return v;
}

TRect TImgViewGeometry::ViewportRect() const {
  const Integer w = ClientWidth - (VertBarShown() ? kImgViewScrollBarSize : 0);
  const Integer h = ClientHeight - (HorzBarShown() ? kImgViewScrollBarSize : 0);
  // A client 10 pixels wide with a vertical bar would come to -6; the viewport is then empty, not
  // negative.
  return {0, 0, std::max(0, w), std::max(0, h)};
}

Integer TImgViewGeometry::MaxScrollX() const {
  return HorzBarShown() ? std::max(0, ScaledWidth() - ViewportRect().Width()) : 0;
}

Integer TImgViewGeometry::MaxScrollY() const {
  return VertBarShown() ? std::max(0, ScaledHeight() - ViewportRect().Height()) : 0;
}

void TImgViewGeometry::ClampScroll() {
  // Both maxima are 0 or more, as std::clamp needs. BitmapRect uses the scroll position as it
  // stands, so this has to run after a change to any other field.
  ScrollX = std::clamp(ScrollX, 0, MaxScrollX());
  ScrollY = std::clamp(ScrollY, 0, MaxScrollY());
}

TRect TImgViewGeometry::BitmapRect() const {
  const TRect v = ViewportRect();
  const Integer sw = ScaledWidth(), sh = ScaledHeight();
  // Each axis is decided on its own. Without a bar the image is centred, an odd pixel going to the
  // far side: 41 in a viewport of 100 starts at 29. With a bar, a scroll of 30 puts the left edge
  // at -30.
  const Integer left = HorzBarShown() ? -ScrollX : (v.Width() - sw) / 2;
  const Integer top = VertBarShown() ? -ScrollY : (v.Height() - sh) / 2;
  return {left, top, left + sw, top + sh};
}

TFloatPoint TImgViewGeometry::ControlToBitmap(TFloatPoint P) const {
  const TRect r = BitmapRect();
  // Dividing by the drawn size's own scale makes the right edge come out as BitmapWidth: 5 pixels
  // drawn 3 wide give 3 / 0.6 = 5, where 0.5 would give 6. Points outside the image are not
  // limited and come out below 0 or beyond the size.
  return {(P.X - r.Left) / AxisScale(BitmapWidth, r.Width(), Scale),
          (P.Y - r.Top) / AxisScale(BitmapHeight, r.Height(), Scale)};
}

TFloatPoint TImgViewGeometry::BitmapToControl(TFloatPoint P) const {
  const TRect r = BitmapRect();
  return {r.Left + P.X * AxisScale(BitmapWidth, r.Width(), Scale),
          r.Top + P.Y * AxisScale(BitmapHeight, r.Height(), Scale)};
}

// ---- layers -----------------------------------------------------------------

void TCustomLayer::SetVisible(bool Value) {
  if (FVisible == Value) return;
  FVisible = Value;
  Update();
}

void TCustomLayer::Update() {
  // A layer has no surface of its own; the view paints it, so a change to the layer repaints the
  // view.
  if (FView != nullptr) FView->Invalidate();
}

// ---- the view ---------------------------------------------------------------

TImgView32::TImgView32(TComponent* AOwner) : TPaintBox32(AOwner), FBitmap(std::make_unique<TBitmap32>()) {
  SetOptions(Options() + pboWantArrowKeys);
  // The view relies on this handler to learn of changes, so an owner who assigns another one cuts
  // the view off from them.
  FBitmap->OnChange = [this](TObject* Sender) { BitmapChanged(Sender); };
  auto makeBar = [this](TScrollBarKind Kind) {
    auto* bar = new TRangeBar(this);
    bar->SetKind(Kind);
    bar->SetVisible(false);
    bar->SetParent(this);
    bar->OnUserChange = [this](TObject* Sender) { BarChanged(Sender); };
    return bar;
  };
  FHorzBar = makeBar(sbHorizontal);
  FVertBar = makeBar(sbVertical);
  // Overrides of this class are not reached while the base constructor runs, so the first layout
  // is made here, after both bars exist, because Layout uses them unchecked.
  Layout();
}

TImgView32::~TImgView32() {
  // The bitmap outlives this body as a member; without its handler it can no longer run Layout on
  // a view being torn down.
  FBitmap->OnChange = nullptr;
  FMouseLayer = nullptr;
  Destroying();
}

void TImgView32::SetScale(Double Value) {
  // Written as a negation so that NaN, for which every comparison is false, is turned away as
  // well.
  if (!(Value > 0) || !std::isfinite(Value) || Value == FScale) return;
  // Keep the bitmap point under the viewport's centre where it is.
  TImgViewGeometry g = Geometry();
  const TRect v = g.ViewportRect();
  // Must be taken before the new scale goes into g, as it is the old mapping that tells which
  // bitmap point is in the centre.
  const TFloatPoint centre = g.ControlToBitmap({v.Width() / 2.0, v.Height() / 2.0});
  g.Scale = Value;
  // Asked again because the new scale may show or hide a bar and so change the viewport.
  const TRect nv = g.ViewportRect();
  const Double kx = AxisScale(g.BitmapWidth, g.ScaledWidth(), Value);
  const Double ky = AxisScale(g.BitmapHeight, g.ScaledHeight(), Value);
  // Example: viewport 200 wide, scroll 400, scale 1 to 2: the centre is bitmap x 500, so the
  // scroll becomes 500 * 2 - 100 = 900. The wide limits only keep the conversion to Integer
  // defined; ClampScroll applies the real ones.
  g.ScrollX = static_cast<Integer>(std::clamp(std::floor(centre.X * kx - nv.Width() / 2.0 + 0.5), -1e9, 1e9));
  g.ScrollY = static_cast<Integer>(std::clamp(std::floor(centre.Y * ky - nv.Height() / 2.0 + 0.5), -1e9, 1e9));
  g.ClampScroll();
  // Layout builds its geometry from these fields, so all three are stored first. The stretched
  // copy needs no reset here, since DrawImage compares the scale it was made for.
  FScale = Value;
  FScrollX = g.ScrollX;
  FScrollY = g.ScrollY;
  Layout();
}

void TImgView32::SetBackgroundStage(TBackgroundStage Value) {
  if (FBackgroundStage == Value) return;
  FBackgroundStage = Value;
  Invalidate();
}

void TImgView32::SetScrollBarStyle(TRBStyle Value) {
  FHorzBar->SetStyle(Value);
  FVertBar->SetStyle(Value);
}

void TImgView32::Scroll(Integer Dx, Integer Dy) {
  TImgViewGeometry g = Geometry();
  // Added in 64 bits, so a huge step ends at the scroll limit instead of overflowing.
  g.ScrollX = static_cast<Integer>(std::clamp<Int64>(Int64{g.ScrollX} + Dx, INT32_MIN, INT32_MAX));
  g.ScrollY = static_cast<Integer>(std::clamp<Int64>(Int64{g.ScrollY} + Dy, INT32_MIN, INT32_MAX));
  g.ClampScroll();
  if (g.ScrollX == FScrollX && g.ScrollY == FScrollY) return;
  FScrollX = g.ScrollX;
  FScrollY = g.ScrollY;
  Layout();
}

TImgViewGeometry TImgView32::Geometry() const {
  TImgViewGeometry g;
  g.BitmapWidth = FBitmap->Width();
  g.BitmapHeight = FBitmap->Height();
  g.Scale = FScale;
  g.ClientWidth = ClientWidth();
  g.ClientHeight = ClientHeight();
  g.ScrollX = FScrollX;
  g.ScrollY = FScrollY;
  return g;
}

TPoint TImgView32::ControlToBitmap(TPoint P) const {
  const TFloatPoint f = ControlToBitmap(TFloatPoint{static_cast<Double>(P.X), static_cast<Double>(P.Y)});
  // Rounding down, not towards zero, matters just left of the image: -0.5 becomes -1, which is
  // outside, and not pixel 0.
  return {static_cast<Integer>(std::floor(f.X)), static_cast<Integer>(std::floor(f.Y))};
}

TPoint TImgView32::BitmapToControl(TPoint P) const {
  const TFloatPoint f = BitmapToControl(TFloatPoint{static_cast<Double>(P.X), static_cast<Double>(P.Y)});
  return {static_cast<Integer>(std::floor(f.X)), static_cast<Integer>(std::floor(f.Y))};
}

void TImgView32::BitmapChanged(TObject*) {
  // DrawImage compares scale, filter and size but cannot see changed pixels, so the content's part
  // of the cache key is this flag.
  FStretchedValid = false;
  Layout();
}

void TImgView32::Resize() {
  TPaintBox32::Resize();
  Layout();
}

void TImgView32::Layout() {
  // Guards against re-entry while the bars are being set; BarChanged checks the same flag, so
  // positions set here are not taken for the user's.
  if (FLayingOut) return;
  FLayingOut = true;
  TImgViewGeometry g = Geometry();
  g.ClampScroll();
  // Written back because a smaller bitmap or a larger window can leave the old position beyond the
  // new limit.
  FScrollX = g.ScrollX;
  FScrollY = g.ScrollY;
  const TRect v = g.ViewportRect();
  const bool h = g.HorzBarShown(), vert = g.VertBarShown();
  if (h) {
    // Each bar is only as long as the viewport, so two shown bars leave a 16 x 16 corner between
    // them that shows the background.
    FHorzBar->SetBounds(0, v.Bottom, v.Width(), kImgViewScrollBarSize);
    FHorzBar->SetRange(g.ScaledWidth());
    FHorzBar->SetWindow(std::max(1, v.Width()));
    FHorzBar->SetPosition(FScrollX);
  }
  if (vert) {
    FVertBar->SetBounds(v.Right, 0, kImgViewScrollBarSize, v.Height());
    FVertBar->SetRange(g.ScaledHeight());
    FVertBar->SetWindow(std::max(1, v.Height()));
    FVertBar->SetPosition(FScrollY);
  }
  FHorzBar->SetVisible(h);
  FVertBar->SetVisible(vert);
  FLayingOut = false;
  Invalidate();
}

void TImgView32::BarChanged(TObject* Sender) {
  if (FLayingOut) return;
  // The bar's position is rounded to a whole pixel and passed on as a difference, so that Scroll
  // does the limiting and the layout.
  const auto at = static_cast<Integer>(std::floor(static_cast<TRangeBar*>(Sender)->Position() + 0.5));
  if (Sender == FHorzBar)
    Scroll(at - FScrollX, 0);
  else
    Scroll(0, at - FScrollY);
}

void TImgView32::DrawImage(TBitmap32& Buffer, const TImgViewGeometry& G) {
  if (FBitmap->Empty()) return;
  const TRect r = G.BitmapRect();
  // Compares sizes, not the scale: 10 pixels at 1.01 still round to 10 and are drawn without
  // stretching.
  if (r.Width() == FBitmap->Width() && r.Height() == FBitmap->Height()) {
    FBitmap->DrawTo(Buffer, r.Left, r.Top);
    return;
  }
  // The limit is 16777216 pixels, such as 4096 x 4096; the product is taken in 64 bits as it can
  // exceed an Integer.
  const Int64 pixels = Int64{r.Width()} * r.Height();
  if (pixels > kStretchCachePixels) {
    // Too large to keep: only the part in view (the buffer's clip) is made.
    FBitmap->DrawTo(Buffer, r);
    return;
  }
  if (!FStretchedValid || FStretchedScale != FScale || FStretchedFilter != FBitmap->StretchFilter() ||
      FStretched.Width() != r.Width() || FStretched.Height() != r.Height()) {
    FStretched.SetSize(r.Width(), r.Height());
    // The copy is made as it is and drawn by the bitmap's own mode below.
    const TDrawMode mode = FBitmap->DrawMode();
    FBitmap->SetDrawMode(dmOpaque);
    FBitmap->DrawTo(FStretched, FStretched.BoundsRect());
    FBitmap->SetDrawMode(mode);
    // Set only after the draw mode is back, because any change notice from the bitmap clears this
    // flag.
    FStretchedValid = true;
    FStretchedScale = FScale;
    FStretchedFilter = FBitmap->StretchFilter();
    ++FStretchCount;
  }
  // Mode and master alpha are passed on at each paint, so changing them does not call for a new
  // stretch.
  FStretched.SetDrawMode(FBitmap->DrawMode());
  FStretched.SetMasterAlpha(FBitmap->MasterAlpha());
  FStretched.DrawTo(Buffer, r.Left, r.Top);
}

void TImgView32::DoPaintBuffer() {
  TBitmap32& buffer = *Buffer();
  const TImgViewGeometry g = Geometry();
  // A custom stage must fill the whole buffer, as it is not cleared first; without a handler the
  // plain colour is used.
  if (FBackgroundStage == pstCustom && OnPaintStage)
    OnPaintStage(this, &buffer);
  else
    buffer.Clear(Color32(Color()));
  // Set after the background, which also covers the corner between the bars, and lifted again
  // before OnPaintBuffer, whose handler may draw anywhere.
  buffer.SetClipRect(g.ViewportRect());
  DrawImage(buffer, g);
  for (const auto& layer : FLayers)
    if (layer->Visible()) layer->Paint(buffer);
  buffer.ResetClipRect();
  if (OnPaintBuffer) OnPaintBuffer(this);
}

void TImgView32::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  // Searched from the last layer, the one drawn on top. While a layer holds the mouse, further
  // presses go to it without a hit test.
  if (FMouseLayer == nullptr)
    for (auto it = FLayers.rbegin(); it != FLayers.rend(); ++it) {
      TCustomLayer* layer = it->get();
      if (layer->Visible() && layer->MouseEvents() && layer->HitTest(X, Y)) {
        FMouseLayer = layer;
        break;
      }
    }
  if (FMouseLayer != nullptr) {
    // The inherited MouseDown is skipped for a layer's press, so its focusing is repeated here.
    if (Options().Contains(pboAutoFocus) && CanFocus()) SetFocus();
    FMouseLayer->MouseDown(Button, Shift, X, Y);
    return;
  }
  TPaintBox32::MouseDown(Button, Shift, X, Y);
}

void TImgView32::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  if (FMouseLayer != nullptr) {
    FMouseLayer->MouseMove(Shift, X, Y);
    return;
  }
  TPaintBox32::MouseMove(Shift, X, Y);
}

void TImgView32::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  if (FMouseLayer != nullptr) {
    TCustomLayer* layer = FMouseLayer;
    // Let go before the call, so that the layer's handler already finds the mouse free. The first
    // button released ends the hold.
    FMouseLayer = nullptr;
    layer->MouseUp(Button, Shift, X, Y);
    return;
  }
  TPaintBox32::MouseUp(Button, Shift, X, Y);
}

bool TImgView32::DoMouseWheel(TShiftState Shift, Integer WheelDelta, TPoint MousePos) {
  // The handlers are asked only if the base did not deal with the turn; their answer is returned.
  if (TPaintBox32::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
  bool handled = false;
  if (WheelDelta > 0 && OnMouseWheelUp) OnMouseWheelUp(this, Shift, MousePos, handled);
  if (WheelDelta < 0 && OnMouseWheelDown) OnMouseWheelDown(this, Shift, MousePos, handled);
  return handled;
}
