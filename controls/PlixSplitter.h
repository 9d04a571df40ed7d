// The splitter of the windows with resizable panes: the layer's dragging,
// plus collapsing the pane beside it to a one-pixel strip and restoring it,
// animated while AnimatedSplitter is on, and an optional shrink button in
// the palette colours. The windows keep Collapsed and RestoreSize in their
// settings.
#pragma once

#include "platform/vcl/ExtCtrls.h"

// Whether collapsing and restoring a pane runs through a few sizes; an
// application setting.
extern bool AnimatedSplitter;  // True

class TPlixSplitter : public TSplitter {
  VX_CLASS(TPlixSplitter, TSplitter)
  explicit TPlixSplitter(TComponent* AOwner);

  // The neighbour's size while collapsed.
  Integer CollapsedSize() const noexcept { return FCollapsedSize; }
  void SetCollapsedSize(Integer Value) noexcept { FCollapsedSize = Value; }
  bool ShrinkButton() const noexcept { return FShrinkButton; }
  // Stored only; the next paint shows it.
  void SetShrinkButton(bool Value) noexcept { FShrinkButton = Value; }
  bool Collapsed() const noexcept { return FCollapsed; }
  // Collapses or restores the neighbour, then fires OnMoved (also without
  // a neighbour); nothing when the state is already Value.
  void SetCollapsed(bool Value);
  // The neighbour's size before it collapsed.
  Integer RestoreSize() const noexcept { return FRestoreSize; }
  void SetRestoreSize(Integer Value) noexcept { FRestoreSize = Value; }

  // The first control of the parent, in its order, that has this
  // splitter's Align; nullptr when there is none.
  TControl* FindNeighbour() const;
  // The last fifth of the splitter's length.
  TRect GetShrinkButtonRect() const;
  // Where the arrow points: 0 left, 1 right, 2 up, 3 down; toward the
  // neighbour while it is open, away from it while collapsed.
  Integer GetArrowDirection() const;

protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void StopSizing() override;

private:
  bool Vertical() const { return Align() == alLeft || Align() == alRight; }
  Integer AxisSize(const TControl* C) const { return Vertical() ? C->Width() : C->Height(); }
  void SetAxisSize(TControl* C, Integer Size) const;
  void MoveAgainst(const TControl* Neighbour);
  bool InButtonArea(Integer X, Integer Y) const;

  Integer FCollapsedSize = 1;
  bool FShrinkButton = false;
  bool FCollapsed = false;
  TCursor FSavedCursor = 0;
  Integer FRestoreSize = 0;
  Integer FSizeAtMouseDown = 0;
};
