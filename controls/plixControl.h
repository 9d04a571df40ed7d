// The base of the controls that paint everything themselves and show
// palette-coloured range bars instead of the system scroll bars. Its small
// scroll API has the shape of the system one, so scrolling code written for
// system bars drives the range bars unchanged; a user move of a bar comes
// back as WM_HSCROLL or WM_VSCROLL with SB_THUMBPOSITION and the position
// in LParam.
#pragma once

#include "platform/gr32/RangeBars.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/WinApi.h"

// The thickness of the bars: the height of the horizontal one, the width of
// the vertical one.
constexpr Integer ThemedScrollBarSize = 11;

// The palette look of every themed range bar: the "Mac" style unless the
// theme is the Windows set, borderless, in ThemeBtnFace with ThemeBtnShadow
// and ThemeBtnHighlight.
void StyleThemedRangeBar(TRangeBar* Bar);

class TplixControl : public TCustomControl {
  VX_CLASS(TplixControl, TCustomControl)
  explicit TplixControl(TComponent* AOwner);

  TScrollStyle ScrollBars() const noexcept { return FScrollBars; }
  // A new value recreates the window, and with it the bars.
  void SetScrollBars(TScrollStyle Value);
  TRangeBar* HorzScrollBar() const noexcept { return FHorzScrollBar; }
  TRangeBar* VertScrollBar() const noexcept { return FVertScrollBar; }

  // The control's size as last set or announced by the window.
  Integer ControlWidth() const noexcept { return FControlWidth; }
  Integer ControlHeight() const noexcept { return FControlHeight; }
  virtual TRect GetControlRect() const;
  // The control rectangle less the visible bars (right and bottom).
  TRect ClientRect() const override;

  // Bar 0 is the horizontal bar, 1 the vertical one; a missing bar has
  // position 0 and no information.
  Integer GetScrollPos(Integer Bar) const;
  bool GetScrollInfo(Integer Bar, TScrollInfo& Info) const;
  // Range from nMax, position from nPos, a fixed step of 8; nMin and nPage
  // are not used.
  void SetScrollInfo(Integer Bar, const TScrollInfo& Info, bool Redraw);

  void SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) override;

protected:
  virtual TRangeBar* CreateScrollBar();
  // Places the bars in the control; descendants supply the layout.
  virtual void ArrangeScrollBars() {}
  void RecreateScrollBars();

  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void Loaded() override;
  void WndProc(TMessage& Message) override;

private:
  TRangeBar* Bar(Integer Which) const { return Which == 0 ? FHorzScrollBar : Which == 1 ? FVertScrollBar : nullptr; }
  TRangeBar* NewBar(TScrollBarKind Kind);

  TRangeBar* FHorzScrollBar = nullptr;
  TRangeBar* FVertScrollBar = nullptr;
  TScrollStyle FScrollBars = ssNone;
  Integer FControlWidth = 0;
  Integer FControlHeight = 0;
};
