// The browser window's tab strip: a row of captioned tabs after a left
// offset, each with an optional icon and a close button on the hot tab.
// Adding a tab makes it the active one and reports the change, as the
// window's tab model expects.
#pragma once

#include <functional>
#include <vector>

#include "platform/rtl/Strings.h"
#include "platform/rtl/Types.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Graphics.h"

class TCustomImageList;

// The colours of one tab state (active, hot, inactive).
struct TrkTabColors {
  TColor Border = clGray;
  TColor Outline = clWhite;
  TColor Tab = clBtnFace;
  TColor Text = clBlack;
};

enum TrkTabState : int { tsActive, tsHot, tsInactive };

using TrkCloseTabEvent = std::function<void(TObject* Sender, Integer Index, bool& Close)>;
// Index in: the tab's own image; the handler may choose another (-1 none).
using TrkGetImageIndexEvent = std::function<void(TObject* Sender, Integer Tab, Integer& Index)>;
// After a tab's face and caption are drawn: the owner draws on top of it.
using TrkCustomDrawEvent =
    std::function<void(TObject* Sender, TCanvas* Canvas, Integer Index, TrkTabState State, const TRect& Rect)>;
// The mouse came to rest on a tab (Index -1: on none).
using TrkTabHintEvent = std::function<void(TObject* Sender, Integer Index, const TRect& TabRect)>;

class TrkSmartTabs : public TCustomControl {
  VX_CLASS(TrkSmartTabs, TCustomControl)
  explicit TrkSmartTabs(TComponent* AOwner);

  Integer TabCount() const noexcept { return static_cast<Integer>(FTabs.size()); }
  // Appends a tab; it becomes active and OnTabChange runs.
  Integer AddTab(const WideString& Caption);
  // Removes the tab; the tab before it (or the new first) becomes active.
  void DeleteTab(Integer Index);
  void Clear();
  WideString TabCaption(Integer Index) const;
  void SetTabCaption(Integer Index, const WideString& Caption);
  Integer TabImageIndex(Integer Index) const;
  void SetTabImageIndex(Integer Index, Integer Image);
  // -1 without tabs. Setting it runs OnTabChange when it changes.
  Integer ActiveTab() const noexcept { return FActiveTab; }
  void SetActiveTab(Integer Index);
  Integer HotTab() const noexcept { return FHotTab; }
  Integer TabOffset() const noexcept { return FTabOffset; }
  void SetTabOffset(Integer Value);
  TCustomImageList* Images() const noexcept { return FImages; }
  void SetImages(TCustomImageList* Value);

  // Where a tab and its close button are drawn, in client coordinates.
  TRect TabRect(Integer Index) const;
  TRect CloseButtonRect(Integer Index) const;
  // The tab at a client point, -1 for none.
  Integer TabAt(TPoint P) const;
  // Where a tab's 16 x 16 image goes.
  static TPoint ImagePosition(const TRect& TabRect) { return TPoint{TabRect.Left + 16, TabRect.Top + 4}; }
  // The "+" button after the last tab (empty while hidden).
  TRect AddButtonRect() const;
  bool ShowAddButton = true;
  // The tab colour of a state as drawn (blended by its opacity).
  TColor TabColor(TrkTabState State) const;

  TrkTabColors ActiveColors;
  TrkTabColors HotColors;
  TrkTabColors InactiveColors{clGray, clWhite, TColor(0xC8C8C8), clBlack};
  // 0..255 per state.
  Byte ActiveOpacity = 255;
  Byte HotOpacity = 255;
  Byte InactiveOpacity = 255;
  Integer MaxTabWidth = 200;
  Integer MinTabWidth = 40;

  TNotifyEvent OnTabChange;
  // Asked before a tab closes by its close button; Close starts true.
  TrkCloseTabEvent OnCloseTab;
  TrkGetImageIndexEvent OnGetImageIndex;
  TrkCustomDrawEvent OnCustomDraw;
  TrkTabHintEvent OnTabHintShow;
  TNotifyEvent OnAddClick;

protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  void WndProc(TMessage& Message) override;

private:
  struct TTab {
    WideString Caption;
    Integer ImageIndex = -1;
  };
  Integer TabWidth() const;
  std::vector<TTab> FTabs;
  Integer FActiveTab = -1;
  Integer FHotTab = -1;
  Integer FTabOffset = 0;
  TCustomImageList* FImages = nullptr;
};
