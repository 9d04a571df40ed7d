// The base of the trees and lists: the two themed range bars laid out along
// the right and bottom edges of the window's client area, a corner square
// where they meet, and the bars' look chosen from the palette. Scrolling
// itself belongs to the descendants.
#pragma once

#include "controls/plixControl.h"

class TplixPanel;

class TplixScrollableControl : public TplixControl {
  VX_CLASS(TplixScrollableControl, TplixControl)
  explicit TplixScrollableControl(TComponent* AOwner);

  // The rounded look unless the palette base is the system button face, and
  // the bars' six colours from the palette. The form restyling calls it
  // after a theme change, then ArrangeScrollBars.
  void UpdateScrollBarStyle();
  // Places the bars and the corner square in the window's client area;
  // nothing while the size is negative.
  void ArrangeScrollBars() override;

  // The square between the two bars (nullptr before the first layout).
  TplixPanel* CornerPanel() const noexcept { return FCornerPanel; }

protected:
  void AdjustClientRect(TRect& Rect) override;
  // The window's client area in the control's coordinates: the bounds less
  // the border; the whole bounds without a parent.
  TRect BarArea() const;

private:
  TplixPanel* FCornerPanel = nullptr;
};
