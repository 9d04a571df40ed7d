/*
 * Lays out two range bars and the corner panel between them inside the window's border.
 * ArrangeScrollBars takes its rectangle from BarArea and creates the panel on its first full run.
 * AdjustClientRect applies the same border to the rectangle it is handed.
 */
#include "controls/plixScrollableControl.h"

#include "controls/PlixControls.h"
#include "controls/PlixWrappers.h"

TplixScrollableControl::TplixScrollableControl(TComponent* AOwner) : TplixControl(AOwner) {}

void TplixScrollableControl::UpdateScrollBarStyle() {
  if (HorzScrollBar() != nullptr) StyleThemedRangeBar(HorzScrollBar());
  if (VertScrollBar() != nullptr) StyleThemedRangeBar(VertScrollBar());
}

TRect TplixScrollableControl::BarArea() const {
  if (Parent() == nullptr) return {0, 0, ControlWidth(), ControlHeight()};
  // The window's own client rectangle, without the bars the base leaves out.
  return TWinControl::ClientRect();
}

void TplixScrollableControl::ArrangeScrollBars() {
  if (ControlWidth() < 0 || ControlHeight() < 0 || ComponentState().Contains(csDestroying)) return;
  const TRect a = BarArea();
  TRangeBar* horz = HorzScrollBar();
  TRangeBar* vert = VertScrollBar();
  const Integer h = horz != nullptr ? horz->Height() : 0;
  const Integer w = vert != nullptr ? vert->Width() : 0;
  // h and w are the bars' own thickness, vh and vw the room they take, which is zero for a hidden
  // bar. With a 200 by 100 area and both bars 16 thick and visible, the horizontal one is 184
  // long, the vertical one 84, and the corner sits at 184, 84.
  const Integer vh = horz != nullptr && horz->Visible() ? h : 0;
  const Integer vw = vert != nullptr && vert->Visible() ? w : 0;
  if (FCornerPanel == nullptr) {
    FCornerPanel = new TplixPanel(this);
    FCornerPanel->SetParent(this);
    FCornerPanel->SetVisible(false);
    FCornerPanel->SetBorderStyle(bsNone);
    FCornerPanel->SetBevelInner(bvNone);
    FCornerPanel->SetBevelOuter(bvNone);
    FCornerPanel->SetShowCaption(false);
  }
  if (vh > 0 && vw > 0) {
    FCornerPanel->SetBounds(a.Right - w, a.Bottom - h, w, h);
    // Set on every layout, so a changed theme colour arrives with the next one.
    FCornerPanel->SetColor(ThemeBtnFace);
    FCornerPanel->SetVisible(true);
  } else {
    FCornerPanel->SetVisible(false);
  }
  if (horz != nullptr) horz->SetBounds(a.Left, a.Bottom - h, a.Right - vw - a.Left, h);
  if (vert != nullptr) vert->SetBounds(a.Right - w, a.Top, w, a.Bottom - vh - a.Top);
}

void TplixScrollableControl::AdjustClientRect(TRect& Rect) {
  TplixControl::AdjustClientRect(Rect);
  // The base's client rectangle spans the bounds; the window's lies inside
  // the border.
  const TRect wc = TWinControl::ClientRect();
  Rect.Left += wc.Left;
  Rect.Top += wc.Top;
  // With a width of 100 and a window client area from 2 to 98, Left grows by 2 and Right by 98 -
  // 100 = -2.
  Rect.Right += wc.Right - Width();
  Rect.Bottom += wc.Bottom - Height();
}
