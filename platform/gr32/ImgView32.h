// The image view: a TBitmap32 shown at a scale (1 = 100 %), centred while it
// is smaller than the view and scrolled while it is larger, with scroll bars
// (range bars, 16 pixels wide) shown only where needed, a background stage
// the owner may paint itself, and layers drawn over the image that may take
// the mouse (the rubber band of RubberbandLayer.h).
//
// Coordinates: control coordinates are the view's client pixels; bitmap
// coordinates are the bitmap's pixels, pixel (i, j) being the square from
// (i, j) to (i + 1, j + 1). The image's rectangle in the view is
// GetBitmapRect; the mapping between the two is pure arithmetic on the
// scale and the scroll position (TImgViewGeometry).
//
// The stretched image is kept between paints, per scale and stretch filter,
// while it is small enough (kStretchCachePixels); larger enlargements
// stretch only the part in view. The view never reads a file itself.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/gr32/Bitmap32.h"
#include "platform/gr32/PaintBox32.h"
#include "platform/gr32/RangeBars.h"

struct TFloatPoint {
  Double X = 0, Y = 0;
  bool operator==(const TFloatPoint&) const = default;
};

struct TFloatRect {
  Double Left = 0, Top = 0, Right = 0, Bottom = 0;
  Double Width() const { return Right - Left; }
  Double Height() const { return Bottom - Top; }
  bool operator==(const TFloatRect&) const = default;
};

// The largest stretched image kept between paints, in pixels.
constexpr Int64 kStretchCachePixels = Int64{1} << 24;
// The width of the scroll bars.
constexpr Integer kImgViewScrollBarSize = 16;

// Where the image lies in a view: the arithmetic of TImgView32, apart from
// any window. The scroll position counts view pixels of the scaled image
// hidden at the left and top; it is 0 on an axis that needs no scrolling.
struct TImgViewGeometry {
  Integer BitmapWidth = 0, BitmapHeight = 0;
  Double Scale = 1;
  Integer ClientWidth = 0, ClientHeight = 0;
  Integer ScrollX = 0, ScrollY = 0;

  // The scaled image's size, rounded to whole pixels.
  Integer ScaledWidth() const;
  Integer ScaledHeight() const;
  // Which scroll bars are shown: one where the scaled image is larger than
  // the client area left beside the other bar.
  bool HorzBarShown() const;
  bool VertBarShown() const;
  // The client area without the shown bars.
  TRect ViewportRect() const;
  Integer MaxScrollX() const;
  Integer MaxScrollY() const;
  // The scroll position limited to 0 .. Max.
  void ClampScroll();
  TRect BitmapRect() const;
  TFloatPoint ControlToBitmap(TFloatPoint P) const;
  TFloatPoint BitmapToControl(TFloatPoint P) const;
};

class TImgView32;

// Something drawn over the image that may take the mouse.
class TCustomLayer : public TObject {
  VX_CLASS(TCustomLayer, TObject)
  explicit TCustomLayer(TImgView32* View) : FView(View) {}

  TImgView32* View() const noexcept { return FView; }
  bool Visible() const noexcept { return FVisible; }
  void SetVisible(bool Value);
  // Whether the layer takes mouse presses on itself while visible.
  bool MouseEvents() const noexcept { return FMouseEvents; }
  void SetMouseEvents(bool Value) noexcept { FMouseEvents = Value; }

  // Paints onto the view's buffer (clipped to the viewport).
  virtual void Paint(TBitmap32& Buffer) = 0;
  // Whether a press at the control point is the layer's.
  virtual bool HitTest(Integer X, Integer Y) = 0;
  virtual void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) = 0;
  virtual void MouseMove(TShiftState Shift, Integer X, Integer Y) = 0;
  virtual void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) = 0;

protected:
  void Update();

private:
  TImgView32* FView;
  bool FVisible = true;
  bool FMouseEvents = false;
};

// pstClearBackground fills the buffer with the view's colour; pstCustom
// hands it to OnPaintStage, which paints the background itself.
enum TBackgroundStage { pstClearBackground, pstCustom };

using TPaintStageEvent = std::function<void(TObject* Sender, TBitmap32* Buffer)>;
using TMouseWheelUpDownEvent = std::function<void(TObject* Sender, TShiftState Shift, TPoint MousePos, bool& Handled)>;

class TImgView32 : public TPaintBox32 {
  VX_CLASS(TImgView32, TPaintBox32)
  explicit TImgView32(TComponent* AOwner);
  ~TImgView32() override;

  // The bitmap shown. Whole-bitmap changes (a new size, Clear, a load)
  // reach the view by the bitmap's OnChange; who writes pixels directly
  // calls the bitmap's Changed.
  TBitmap32* Bitmap() const noexcept { return FBitmap.get(); }

  Double Scale() const noexcept { return FScale; }
  // A scale of 0 or less is ignored. The bitmap point at the viewport's
  // centre stays there, as far as the scroll limits allow.
  void SetScale(Double Value);

  TBackgroundStage BackgroundStage() const noexcept { return FBackgroundStage; }
  void SetBackgroundStage(TBackgroundStage Value);

  // The scroll bars, to style and colour; the view shows, hides and places
  // them itself.
  TRangeBar* HorzScrollBar() const noexcept { return FHorzBar; }
  TRangeBar* VertScrollBar() const noexcept { return FVertBar; }
  // Both bars' look.
  void SetScrollBarStyle(TRBStyle Value);

  // Moves the view by Dx, Dy pixels (positive: towards the image's right
  // and bottom), within the scroll limits.
  void Scroll(Integer Dx, Integer Dy);
  Integer ScrollX() const noexcept { return FScrollX; }
  Integer ScrollY() const noexcept { return FScrollY; }

  TImgViewGeometry Geometry() const;
  TRect GetViewportRect() const { return Geometry().ViewportRect(); }
  TRect GetBitmapRect() const { return Geometry().BitmapRect(); }
  // Control to bitmap coordinates and back; the integer forms take the
  // pixel the point lies in (rounding down).
  TPoint ControlToBitmap(TPoint P) const;
  TPoint BitmapToControl(TPoint P) const;
  TFloatPoint ControlToBitmap(TFloatPoint P) const { return Geometry().ControlToBitmap(P); }
  TFloatPoint BitmapToControl(TFloatPoint P) const { return Geometry().BitmapToControl(P); }

  // Layers, drawn in the order added, over the image; the view owns them.
  template <class T>
  T* AddLayer() {
    auto layer = std::make_unique<T>(this);
    T* p = layer.get();
    FLayers.push_back(std::move(layer));
    Invalidate();
    return p;
  }

  // How many times the stretched copy of the image was made (it is kept
  // per scale, filter and bitmap content).
  Integer StretchCount() const noexcept { return FStretchCount; }

  TPaintStageEvent OnPaintStage;
  TMouseWheelUpDownEvent OnMouseWheelUp;
  TMouseWheelUpDownEvent OnMouseWheelDown;

protected:
  void DoPaintBuffer() override;
  void Resize() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  bool DoMouseWheel(TShiftState Shift, Integer WheelDelta, TPoint MousePos) override;

private:
  void BitmapChanged(TObject* Sender);
  // Places and sets the bars from the geometry and repaints.
  void Layout();
  void BarChanged(TObject* Sender);
  void DrawImage(TBitmap32& Buffer, const TImgViewGeometry& G);

  std::unique_ptr<TBitmap32> FBitmap;
  Double FScale = 1;
  Integer FScrollX = 0, FScrollY = 0;
  TBackgroundStage FBackgroundStage = pstClearBackground;
  TRangeBar* FHorzBar = nullptr;
  TRangeBar* FVertBar = nullptr;
  std::vector<std::unique_ptr<TCustomLayer>> FLayers;
  TCustomLayer* FMouseLayer = nullptr;  // the layer holding the mouse
  bool FLayingOut = false;

  // The stretched copy and what it was made from.
  TBitmap32 FStretched;
  bool FStretchedValid = false;
  Double FStretchedScale = 0;
  TStretchFilter FStretchedFilter = sfNearest;
  Integer FStretchCount = 0;
};
