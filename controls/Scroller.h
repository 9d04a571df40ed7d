// The small two-button stepper a tab strip shows at its end when its tabs do
// not fit: the back button steps Position down by Change, the forward button
// up, within Min .. Max. Its size is fixed by its layout: 15 x 16 side by side
// (back on the left), 16 x 31 stacked (back on top); every resize is put back.
//
// The arrows are pictures of an image list when the owner gives one
// (ArrowImages with PrevImageIndex and NextImageIndex), otherwise they are
// drawn with lines in ArrowColor, each centred in its button's half.
#pragma once

#include "platform/vcl/Controls.h"

class TCustomImageList;

enum TScrollPosition { spHorizontal, spVertical };

class TScroller : public TCustomControl {
  VX_CLASS(TScroller, TCustomControl)
  explicit TScroller(TComponent* AOwner);
  ~TScroller() override;

  Integer Min() const noexcept { return FMin; }
  // Taken only below Max; Position stays where it is.
  void SetMin(Integer Value);
  Integer Max() const noexcept { return FMax; }
  // Taken only at or above Min; Position stays where it is.
  void SetMax(Integer Value);
  Integer Position() const noexcept { return FPosition; }
  // Limited to Min .. Max; a changed position repaints and fires OnClick.
  void SetPosition(Integer Value);
  Integer Change() const noexcept { return FChange; }
  void SetChange(Integer Value) noexcept { FChange = Value; }
  TColor ArrowColor() const noexcept { return FArrowColor; }
  void SetArrowColor(TColor Value);
  TScrollPosition ScrollPosition() const noexcept { return FScrollPosition; }
  void SetScrollPosition(TScrollPosition Value);

  // The arrow pictures (not owned); nullptr draws line arrows.
  TCustomImageList* ArrowImages() const noexcept { return FArrowImages; }
  void SetArrowImages(TCustomImageList* Value);
  Integer PrevImageIndex() const noexcept { return FPrevImageIndex; }
  void SetPrevImageIndex(Integer Value);
  Integer NextImageIndex() const noexcept { return FNextImageIndex; }
  void SetNextImageIndex(Integer Value);

  // The two halves the buttons cover, in client coordinates.
  TRect BackRect() const;
  TRect ForwardRect() const;

  void SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) override;

protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  enum TButtonState { bsNormal, bsDisabled, bsPressed };
  // The size of the current layout: Length along, Thickness across.
  Integer FixedWidth() const;
  Integer FixedHeight() const;
  TButtonState StateOf(bool Back) const;
  void PaintImage(TCanvas* Target, bool Back, TButtonState State);
  void PaintLineArrow(TCanvas* Target, bool Back, TButtonState State);

  Integer FMin = 0;
  Integer FMax = 0;
  Integer FPosition = 0;
  Integer FChange = 1;
  TColor FArrowColor = clBtnText;
  TScrollPosition FScrollPosition = spHorizontal;
  TCustomImageList* FArrowImages = nullptr;
  Integer FPrevImageIndex = -1;
  Integer FNextImageIndex = -1;
  Integer FLength = 16;
  Integer FThickness = 16;
  bool FPressing = false;
  bool FInside = false;
  bool FBackHeld = false;
};
