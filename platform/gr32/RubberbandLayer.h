// A rectangle over the image view that the user moves and resizes with the
// mouse: drawn as a dashed frame with eight square handles (corners and edge
// middles). A press on a handle drags that edge or corner, a press inside
// moves the whole rectangle; the rectangle is kept with Left <= Right and
// Top <= Bottom. It takes the mouse only while visible and while the owner
// has turned MouseEvents on.
#pragma once

#include "platform/gr32/ImgView32.h"

class TRubberbandLayer : public TCustomLayer {
  VX_CLASS(TRubberbandLayer, TCustomLayer)
  explicit TRubberbandLayer(TImgView32* View);

  // In bitmap coordinates while Scaled, else in control coordinates.
  TFloatRect Location() const noexcept { return FLocation; }
  void SetLocation(const TFloatRect& Value);
  bool Scaled() const noexcept { return FScaled; }
  void SetScaled(bool Value);
  // The location in control coordinates.
  TFloatRect GetAdjustedLocation() const;
  // Half the side of a handle's square, in view pixels (it is 2 × size + 1
  // wide); a press that near a handle takes it.
  Integer HandleSize() const noexcept { return FHandleSize; }
  void SetHandleSize(Integer Value);

  // Any change of the location (by the program or the mouse).
  TNotifyEvent OnChange;

  void Paint(TBitmap32& Buffer) override;
  bool HitTest(Integer X, Integer Y) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;

private:
  // What a press holds: nothing, the whole rectangle, or a set of edges.
  enum TDragState : unsigned { dsNone = 0, dsLeft = 1, dsTop = 2, dsRight = 4, dsBottom = 8, dsMove = 16 };
  unsigned DragStateAt(Integer X, Integer Y) const;
  // A control distance in the location's coordinates.
  Double ToLocationX(Double D) const;
  Double ToLocationY(Double D) const;

  TFloatRect FLocation;
  bool FScaled = true;
  Integer FHandleSize = 3;
  unsigned FDragState = dsNone;
  TPoint FPressAt;
  TFloatRect FPressLocation;
};
