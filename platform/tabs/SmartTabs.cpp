/*
 * Draws a strip of tabs with an add button on one canvas and turns mouse input into tab changes
 * and callbacks. Positions are not stored: TabRect, CloseButtonRect and AddButtonRect work them
 * out from the tab count and client size, and both Paint and the mouse handlers call them, so
 * drawing and hit testing agree. MouseMove records the tab under the pointer in FHotTab, which
 * Paint uses for colours and close crosses and MouseDown uses to decide where a cross can be
 * pressed. Setters change a field and call Invalidate, and Paint redraws the strip from the
 * fields.
 */
#include "platform/tabs/SmartTabs.h"

#include <algorithm>

#include "platform/vcl/ImgList.h"
#include "platform/vcl/Messages.h"

namespace {

// A state's tab colour blended toward the strip's background by its opacity.
TColor Blend(TColor Colour, TColor Back, Byte Opacity) {
  // Each channel is mixed on its own in integers, rounding down. Opacity 255 gives the tab colour
  // itself and 0 the background; a channel of 200 over 100 at opacity 128 gives (25600 + 12700) /
  // 255 = 150.
  const Cardinal c = ColorToRGB(Colour), b = ColorToRGB(Back);
  auto mix = [Opacity](Cardinal x, Cardinal y) { return (x * Opacity + y * (255u - Opacity)) / 255u; };
  return static_cast<TColor>(mix(c & 0xFF, b & 0xFF) | mix((c >> 8) & 0xFF, (b >> 8) & 0xFF) << 8 |
                             mix((c >> 16) & 0xFF, (b >> 16) & 0xFF) << 16);
}

constexpr Integer CloseButtonSize = 14;

}  // namespace

TrkSmartTabs::TrkSmartTabs(TComponent* AOwner) : TCustomControl(AOwner) { SetHeight(30); }

Integer TrkSmartTabs::AddTab(const WideString& Caption) {
  FTabs.push_back(TTab{Caption, -1});
  FActiveTab = TabCount() - 1;
  Invalidate();
  if (OnTabChange) OnTabChange(this);
  return FActiveTab;
}

// An index outside the list is ignored. Removing a tab before the active one lowers the active
// index by one so that the same tab stays active: with tab 3 active, deleting tab 1 leaves index
// 2. OnTabChange does not run here, even when the active index moves.
void TrkSmartTabs::DeleteTab(Integer Index) {
  if (Index < 0 || Index >= TabCount()) return;
  FTabs.erase(FTabs.begin() + Index);
  if (FHotTab >= TabCount()) FHotTab = -1;
  if (FTabs.empty())
    FActiveTab = -1;
  else if (Index < FActiveTab || FActiveTab >= TabCount())
    FActiveTab = std::max(0, FActiveTab - 1);
  Invalidate();
}

void TrkSmartTabs::Clear() {
  FTabs.clear();
  FActiveTab = FHotTab = -1;
  Invalidate();
}

WideString TrkSmartTabs::TabCaption(Integer Index) const {
  return Index >= 0 && Index < TabCount() ? FTabs[static_cast<size_t>(Index)].Caption : WideString();
}

void TrkSmartTabs::SetTabCaption(Integer Index, const WideString& Caption) {
  if (Index < 0 || Index >= TabCount()) return;
  FTabs[static_cast<size_t>(Index)].Caption = Caption;
  Invalidate();
}

Integer TrkSmartTabs::TabImageIndex(Integer Index) const {
  return Index >= 0 && Index < TabCount() ? FTabs[static_cast<size_t>(Index)].ImageIndex : -1;
}

void TrkSmartTabs::SetTabImageIndex(Integer Index, Integer Image) {
  if (Index < 0 || Index >= TabCount()) return;
  FTabs[static_cast<size_t>(Index)].ImageIndex = Image;
  Invalidate();
}

// Choosing the tab that is already active returns early, so a handler that sets the same index
// again does not start another round of OnTabChange.
void TrkSmartTabs::SetActiveTab(Integer Index) {
  if (Index < 0 || Index >= TabCount() || Index == FActiveTab) return;
  FActiveTab = Index;
  Invalidate();
  if (OnTabChange) OnTabChange(this);
}

void TrkSmartTabs::SetTabOffset(Integer Value) {
  FTabOffset = std::max(0, Value);
  Invalidate();
}

void TrkSmartTabs::SetImages(TCustomImageList* Value) {
  FImages = Value;
  Invalidate();
}

// Shares the room left by the offset, a 4 pixel margin and the add button's 26 pixels equally
// among the tabs. With a 430 pixel client, no offset and the add button shown, the room is 400:
// five tabs get 80 each, one tab is held to 200, and twenty tabs stay at 40 and run past the right
// edge. The early return for an empty list also avoids dividing by zero.
Integer TrkSmartTabs::TabWidth() const {
  if (FTabs.empty()) return MaxTabWidth;
  const Integer room = std::max(0, ClientWidth() - FTabOffset - 4 - (ShowAddButton ? 26 : 0));
  return std::clamp(room / TabCount(), MinTabWidth, MaxTabWidth);
}

// Tabs sit w pixels apart but are drawn 2 pixels narrower, which leaves the gap between
// neighbours; a click in that gap hits no tab. A bad index gives an empty rectangle, which
// CloseButtonRect and the hint callback rely on.
TRect TrkSmartTabs::TabRect(Integer Index) const {
  if (Index < 0 || Index >= TabCount()) return TRect{};
  const Integer w = TabWidth();
  const Integer left = FTabOffset + Index * w;
  return TRect{left, 3, left + w - 2, ClientHeight()};
}

TRect TrkSmartTabs::AddButtonRect() const {
  if (!ShowAddButton) return TRect{};
  const Integer left = FTabOffset + TabCount() * TabWidth() + 2;
  return TRect{left, 7, left + 22, 7 + 20};
}

TColor TrkSmartTabs::TabColor(TrkTabState State) const {
  switch (State) {
    case tsActive: return Blend(ActiveColors.Tab, Color(), ActiveOpacity);
    case tsHot: return Blend(HotColors.Tab, Color(), HotOpacity);
    default: return Blend(InactiveColors.Tab, Color(), InactiveOpacity);
  }
}

TRect TrkSmartTabs::CloseButtonRect(Integer Index) const {
  const TRect tab = TabRect(Index);
  if (tab.Width() == 0) return tab;
  const Integer top = tab.Top + (tab.Height() - CloseButtonSize) / 2;
  return TRect{tab.Right - CloseButtonSize - 6, top, tab.Right - 6, top + CloseButtonSize};
}

Integer TrkSmartTabs::TabAt(TPoint P) const {
  for (Integer i = 0; i < TabCount(); ++i)
    if (PtInRect(TabRect(i), P)) return i;
  return -1;
}

void TrkSmartTabs::Paint() {
  TCanvas* canvas = Canvas();
  const TColor back = Color();
  canvas->Brush()->SetColor(back);
  canvas->FillRect(ClientRect());
  canvas->Font()->Assign(Font());
  for (Integer i = 0; i < TabCount(); ++i) {
    const bool active = i == FActiveTab;
    const bool hot = !active && i == FHotTab;
    const TrkTabColors& colours = active ? ActiveColors : hot ? HotColors : InactiveColors;
    const TrkTabState state = active ? tsActive : hot ? tsHot : tsInactive;
    const TRect r = TabRect(i);
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(TabColor(state));
    canvas->Pen()->SetColor(colours.Border);
    // The shape reaches 6 pixels below the client area, so the rounded bottom corners are cut off
    // and the tab appears to stand on the lower edge.
    canvas->RoundRect(r.Left, r.Top, r.Right, r.Bottom + 6, 8, 8);
    canvas->Pen()->SetColor(colours.Outline);
    canvas->MoveTo(r.Left + 3, r.Top + 1);
    canvas->LineTo(r.Right - 3, r.Top + 1);
    // The image slot comes first, drawn by the images or the owner.
    const Integer textLeft = r.Left + 36;
    const TTab& tab = FTabs[static_cast<size_t>(i)];
    // The handler changes this local copy, so its choice lasts for one paint and the stored
    // ImageIndex is untouched.
    Integer image = tab.ImageIndex;
    if (OnGetImageIndex) OnGetImageIndex(this, i, image);
    if (FImages != nullptr && image >= 0 && image < FImages->Count()) {
      const TPoint at = ImagePosition(r);
      FImages->Draw(canvas, at.X, at.Y, image);
    }
    // MouseDown tests the close rectangle for the same two tabs, active and hot; change both
    // conditions together, or a cross could be shown that does not react.
    const bool closeShown = active || i == FHotTab;
    const Integer textRight = closeShown ? CloseButtonRect(i).Left - 2 : r.Right - 6;
    canvas->Brush()->SetStyle(bsClear);
    canvas->Font()->SetColor(colours.Text);
    const Integer y = r.Top + (r.Height() - canvas->TextHeight(u"Ag")) / 2;
    // On a narrow tab the close button can lie left of the text start. A 38 pixel wide tab starts
    // its text at 36 and would end it at 16, so the right side is raised to 36 and the caption
    // gets no width.
    canvas->TextRect(TRect{textLeft, r.Top, std::max(textLeft, textRight), r.Bottom}, textLeft, y, tab.Caption);
    if (closeShown) {
      const TRect c = CloseButtonRect(i);
      canvas->Pen()->SetColor(colours.Text);
      canvas->MoveTo(c.Left + 3, c.Top + 3);
      canvas->LineTo(c.Right - 3, c.Bottom - 3);
      // LineTo leaves out its end point, so this stroke starts one pixel further in and ends one
      // further out than a plain mirror; both strokes then cover the same columns.
      canvas->MoveTo(c.Right - 4, c.Top + 3);
      canvas->LineTo(c.Left + 2, c.Bottom - 3);
    }
    if (OnCustomDraw) OnCustomDraw(this, canvas, i, state, r);
  }
  if (ShowAddButton) {
    const TRect a = AddButtonRect();
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(TabColor(tsInactive));
    canvas->Pen()->SetColor(InactiveColors.Border);
    canvas->RoundRect(a.Left, a.Top, a.Right, a.Bottom, 6, 6);
    canvas->Pen()->SetColor(InactiveColors.Text);
    const Integer cx = (a.Left + a.Right) / 2, cy = (a.Top + a.Bottom) / 2;
    canvas->MoveTo(cx - 5, cy);
    canvas->LineTo(cx + 6, cy);
    canvas->MoveTo(cx, cy - 5);
    canvas->LineTo(cx, cy + 6);
  }
}

void TrkSmartTabs::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  const Integer index = TabAt(TPoint{X, Y});
  if (index < 0) {
    if (ShowAddButton && PtInRect(AddButtonRect(), TPoint{X, Y}) && OnAddClick) OnAddClick(this);
    return;
  }
  if ((index == FActiveTab || index == FHotTab) && PtInRect(CloseButtonRect(index), TPoint{X, Y})) {
    bool close = true;
    if (OnCloseTab) OnCloseTab(this, index, close);
    return;
  }
  SetActiveTab(index);
}

void TrkSmartTabs::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  TCustomControl::MouseMove(Shift, X, Y);
  const Integer hot = TabAt(TPoint{X, Y});
  // Repainting and the hint callback happen when the hot tab changes, not on each mouse move.
  // Moving off the tabs reports -1 with an empty rectangle.
  if (hot != FHotTab) {
    FHotTab = hot;
    Invalidate();
    if (OnTabHintShow) OnTabHintShow(this, hot, TabRect(hot));
  }
}

void TrkSmartTabs::WndProc(TMessage& Message) {
  // Once the pointer has left, no MouseMove arrives to clear the hot tab, so it is cleared here.
  // OnTabHintShow is not called on this path.
  if (Message.Msg == CM_MOUSELEAVE && FHotTab != -1) {
    FHotTab = -1;
    Invalidate();
  }
  TCustomControl::WndProc(Message);
}
