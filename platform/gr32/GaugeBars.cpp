/*
 * Keeps a position within a range and converts between it and the handle's place on the track.
 * Position changes pass through one routine that limits the value and reports whether it moved.
 * Steps and drags announce a user change only when it did, after the general change notice.
 */
#include "platform/gr32/GaugeBars.h"

#include <algorithm>
#include <cmath>

TGaugeBar::TGaugeBar(TComponent* AOwner) : TArrowBar(AOwner) {}

void TGaugeBar::SetMin(Integer Value) {
  if (FMin == Value) return;
  FMin = Value;
  // The limits must be in order before Move clamps to them: with 0 to 100, a minimum of 150 lifts
  // the maximum and then the position to 150.
  FMax = std::max(FMax, FMin);
  Invalidate();
  Move(FPosition);
}

void TGaugeBar::SetMax(Integer Value) {
  if (FMax == Value) return;
  FMax = Value;
  FMin = std::min(FMin, FMax);
  Invalidate();
  Move(FPosition);
}

void TGaugeBar::SetHandleSize(Integer Value) {
  Value = std::max(0, Value);
  if (FHandleSize == Value) return;
  FHandleSize = Value;
  Invalidate();
}

void TGaugeBar::SetPosition(Integer Value) { Move(Value); }

bool TGaugeBar::Move(Integer Value) {
  Value = std::clamp(Value, FMin, FMax);
  if (Value == FPosition) return false;
  // Stored before Changed, so that whatever it calls reads the new position.
  FPosition = Value;
  Changed();
  return true;
}

Integer TGaugeBar::EffectiveHandleSize() const {
  if (FHandleSize > 0) return FHandleSize;
  const TRect inner = InnerRect();
  return Kind() == sbHorizontal ? inner.Height() : inner.Width();
}

TRect TGaugeBar::HandleRect() const {
  const TRect t = TrackRect();
  const Integer length = TrackLength();
  if (length <= 0) return {};
  const Integer size = std::clamp(EffectiveHandleSize(), 1, length);
  const Integer span = FMax - FMin;
  const Integer offset =
      span > 0 ? static_cast<Integer>(std::lround(static_cast<Double>(length - size) * (FPosition - FMin) / span)) : 0;
  if (Kind() == sbHorizontal) return {t.Left + offset, t.Top, t.Left + offset + size, t.Bottom};
  return {t.Left, t.Top + offset, t.Right, t.Top + offset + size};
}

void TGaugeBar::DoStep(TRBZone Zone) {
  Integer to = FPosition;
  switch (Zone) {
    case zBtnPrev: to -= FSmallChange; break;
    case zBtnNext: to += FSmallChange; break;
    case zTrackPrev: to -= FLargeChange; break;
    case zTrackNext: to += FLargeChange; break;
    default: return;
  }
  if (Move(to)) UserChanged();
}

void TGaugeBar::DoDrag(Integer Offset) {
  const TRect h = HandleRect();
  const Integer travel = TrackLength() - (Kind() == sbHorizontal ? h.Width() : h.Height());
  if (h.IsEmpty() || travel <= 0) return;
  // Counting from the position at the drag's start keeps rounding from adding up. With a travel of
  // 80 over a range of 100, an offset of 8 moves by 10.
  const auto to = FDragStart + static_cast<Integer>(std::lround(static_cast<Double>(Offset) * (FMax - FMin) / travel));
  if (Move(to)) UserChanged();
}
