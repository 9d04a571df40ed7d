// A gauge bar: a slider over a whole-number range from Min to Max, drawn
// like the range bars (the same looks, colours and theme hooks), with a
// handle of fixed size. Buttons step by SmallChange, the track by
// LargeChange; dragging the handle picks any value in between.
#pragma once

#include "platform/gr32/RangeBars.h"

class TGaugeBar : public TArrowBar {
  VX_CLASS(TGaugeBar, TArrowBar)
  explicit TGaugeBar(TComponent* AOwner);

  Integer Min() const noexcept { return FMin; }
  void SetMin(Integer Value);
  Integer Max() const noexcept { return FMax; }
  void SetMax(Integer Value);
  // Always within Min..Max; a change raises OnChange (and OnUserChange
  // only when the user made it).
  Integer Position() const noexcept { return FPosition; }
  void SetPosition(Integer Value);
  Integer SmallChange() const noexcept { return FSmallChange; }
  void SetSmallChange(Integer Value) noexcept { FSmallChange = Value; }
  Integer LargeChange() const noexcept { return FLargeChange; }
  void SetLargeChange(Integer Value) noexcept { FLargeChange = Value; }
  // The handle's length along the bar; 0 takes the bar's thickness.
  Integer HandleSize() const noexcept { return FHandleSize; }
  void SetHandleSize(Integer Value);

protected:
  TRect HandleRect() const override;
  void DoStep(TRBZone Zone) override;
  void DoDrag(Integer Offset) override;
  void DoDragStart() override { FDragStart = FPosition; }

private:
  bool Move(Integer Value);
  Integer EffectiveHandleSize() const;

  Integer FMin = 0;
  Integer FMax = 100;
  Integer FPosition = 0;
  Integer FSmallChange = 1;
  Integer FLargeChange = 1;
  Integer FHandleSize = 0;
  Integer FDragStart = 0;
};
