/*
 * Keeps up to two range bars as child controls and lets scrolling code address them by number, as
 * it would system bars. The bars are deleted and built anew whenever the window is created or the
 * scroll bar setting changes, so range and position don't survive either. Size changes arrive
 * through SetBounds or the window's position message; both store the size and then call
 * ArrangeScrollBars, where a descendant places the bars. A user's move of a bar goes back into the
 * control as an ordinary scroll message.
 */
#include "controls/plixControl.h"

#include <cmath>

#include "controls/PlixControls.h"
#include "platform/vcl/Messages.h"

TplixControl::TplixControl(TComponent* AOwner) : TCustomControl(AOwner) {
  TControlStyle style = ControlStyle();
  style.Include(csOpaque);
  SetControlStyle(style);
  // During construction this reaches the empty ArrangeScrollBars of this class, not a descendant's
  // override, so a descendant's layout first runs on a later call.
  SetBounds(0, 0, 100, 30);
}

void TplixControl::SetScrollBars(TScrollStyle Value) {
  if (Value == FScrollBars) return;
  FScrollBars = Value;
  // With a window, the bars are rebuilt through CreateWnd; without one they must be rebuilt here.
  if (HandleAllocated())
    RecreateWnd();
  else
    RecreateScrollBars();
}

TRect TplixControl::GetControlRect() const { return {0, 0, FControlWidth, FControlHeight}; }

// With both bars visible and 11 thick, a 200 by 100 control yields (0, 0, 189, 89).
TRect TplixControl::ClientRect() const {
  TRect r = GetControlRect();
  if (FVertScrollBar != nullptr && FVertScrollBar->Visible()) r.Right -= FVertScrollBar->Width();
  if (FHorzScrollBar != nullptr && FHorzScrollBar->Visible()) r.Bottom -= FHorzScrollBar->Height();
  return r;
}

Integer TplixControl::GetScrollPos(Integer Which) const {
  const TRangeBar* b = Bar(Which);
  return b != nullptr ? static_cast<Integer>(std::trunc(b->Position())) : 0;
}

bool TplixControl::GetScrollInfo(Integer Which, TScrollInfo& Info) const {
  const TRangeBar* b = Bar(Which);
  if (b == nullptr) return false;
  Info.nMin = 0;
  Info.nMax = b->Range();
  // The page field carries the bar's step, not the visible extent.
  Info.nPage = static_cast<Cardinal>(b->Increment());
  Info.nPos = static_cast<Integer>(std::trunc(b->Position()));
  return true;
}

void TplixControl::SetScrollInfo(Integer Which, const TScrollInfo& Info, bool Redraw) {
  TRangeBar* b = Bar(Which);
  if (b == nullptr) return;
  b->SetRange(Info.nMax);
  b->SetIncrement(8);
  b->SetPosition(Info.nPos);
  if (Redraw) Invalidate();
}

void TplixControl::SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) {
  TCustomControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  FControlWidth = AWidth;
  FControlHeight = AHeight;
  ArrangeScrollBars();
}

void StyleThemedRangeBar(TRangeBar* Bar) {
  Bar->SetStyle(ThemeBtnFace == clBtnFace ? rbsDefault : rbsMac);
  Bar->SetBorderStyle(bsNone);
  Bar->SetBorderColor(ThemeBtnShadow);
  Bar->SetButtonColor(ThemeBtnFace);
  Bar->SetColor(ThemeBtnFace);
  Bar->SetHandleColor(ThemeBtnFace);
  Bar->SetShadowColor(ThemeBtnFace);
  Bar->SetHighLightColor(ThemeBtnHighlight);
}

TRangeBar* TplixControl::CreateScrollBar() { return new TRangeBar(this); }

TRangeBar* TplixControl::NewBar(TScrollBarKind Kind) {
  TRangeBar* b = CreateScrollBar();
  b->SetParent(this);
  b->SetKind(Kind);
  if (Kind == sbHorizontal)
    b->SetHeight(ThemedScrollBarSize);
  else
    b->SetWidth(ThemedScrollBarSize);
  b->SetVisible(true);
  StyleThemedRangeBar(b);
  // The position travels in LParam, where the system puts the bar's handle:
  // the scrolling code reads it from there.
  const Cardinal msg = Kind == sbHorizontal ? WM_HSCROLL : WM_VSCROLL;
  b->OnUserChange = [this, b, msg](TObject*) {
    // The fraction is dropped: position 12.7 is sent as 12.
    Perform(msg, SB_THUMBPOSITION, static_cast<NativeInt>(std::trunc(b->Position())));
  };
  return b;
}

void TplixControl::RecreateScrollBars() {
  delete FHorzScrollBar;
  // Cleared before NewBar runs, so code reached while the new bar is set up finds null, not the
  // deleted bar.
  FHorzScrollBar = nullptr;
  if (FScrollBars == ssHorizontal || FScrollBars == ssBoth) FHorzScrollBar = NewBar(sbHorizontal);
  delete FVertScrollBar;
  FVertScrollBar = nullptr;
  if (FScrollBars == ssVertical || FScrollBars == ssBoth) FVertScrollBar = NewBar(sbVertical);
  ArrangeScrollBars();
}

void TplixControl::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  Params.Style &= ~(WS_HSCROLL | WS_VSCROLL);
}

void TplixControl::CreateWnd() {
  TCustomControl::CreateWnd();
  RecreateScrollBars();
}

void TplixControl::Loaded() {
  TCustomControl::Loaded();
  ArrangeScrollBars();
}

void TplixControl::WndProc(TMessage& Message) {
  if (Message.Msg == WM_ERASEBKGND) {
    // The descendants paint every pixel.
    Message.Result = 1;
    return;
  }
  if (Message.Msg == WM_WINDOWPOSCHANGING && Message.LParam != 0) {
    const TWindowPos& pos = *reinterpret_cast<const TWindowPos*>(Message.LParam);
    // With SWP_NOSIZE set, cx and cy carry no valid size, so the stored one stays.
    if ((pos.flags & SWP_NOSIZE) == 0) {
      FControlWidth = pos.cx;
      FControlHeight = pos.cy;
      ArrangeScrollBars();
    }
  }
  TCustomControl::WndProc(Message);
}
