// The pack's own theme, registered as "Default": flat toolbars and menus in
// the system colours. Other themes derive from it and keep its answers where
// they do not give their own.
#pragma once

#include "platform/toolbar/TBXThemes.h"

// Answers the toolbar pack's questions about sizes, margins and colours and does the matching
// painting, by overriding the virtual methods of TTBXTheme. Callers measure first and paint later
// with the same figures: the pop-up window lays out its items from GetViewBorder and
// GetViewMargins, then hands that border back to PaintPopupNCArea. ToolbarColor is state kept
// between calls and filled by SetupColorCache, while the two protected helpers are static and work
// from their arguments alone.
class TTBXDefaultTheme : public TTBXTheme {
  VX_CLASS(TTBXDefaultTheme, TTBXTheme)
  explicit TTBXDefaultTheme(const AnsiString& AName) : TTBXTheme(AName) {}

  TPoint GetImageOffset(TCanvas* Canvas, const TTBXItemInfo& ItemInfo, TCustomImageList* ImageList) override;
  TColor GetItemColor(const TTBXItemInfo& ItemInfo) override;
  TColor GetItemTextColor(const TTBXItemInfo& ItemInfo) override;
  TColor GetItemImageBackground(const TTBXItemInfo& ItemInfo) override;
  void GetMargins(Integer MarginID, TTBXMargins& Margins) override;
  // A fixed answer, the same for each pop-up; a derived theme that wants another value has to
  // override it.
  Integer GetPopupShadowType() override { return 1; }
  // Border is filled in for the caller: X counts for both left and right, Y for both top and
  // bottom. The pop-up window adds each twice, so a border of {2, 2} makes it 4 pixels wider and 4
  // higher.
  void GetViewBorder(Integer ViewType, TPoint& Border) override;
  // The pop-up window passes this colour straight to PaintBackgnd as AColor.
  TColor GetViewColor(Integer ViewType) override;
  // These margins lie inside the border of GetViewBorder and may differ per side; the first item
  // starts at border plus left and top margin.
  void GetViewMargins(Integer ViewType, TTBXMargins& Margins) override;

  // The pop-up window passes the area inside its border for all three rectangles, with Transparent
  // off.
  void PaintBackgnd(TCanvas* Canvas, const TRect& ADockRect, const TRect& ARect, const TRect& AClipRect,
                    TColor AColor, bool Transparent, Integer AViewType) override;
  void PaintButton(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& ItemInfo) override;
  void PaintCaption(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& ItemInfo, const WideString& ACaption,
                    Cardinal AFormat, bool Rotated) override;
  void PaintCheckMark(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& ItemInfo) override;
  void PaintChevron(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& ItemInfo) override;
  void PaintEditFrame(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& ItemInfo,
                      const TTBXEditInfo& EditInfo) override;
  void PaintEditButton(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& ItemInfo,
                       const TTBXEditBtnInfo& ButtonInfo) override;
  void PaintDock(TCanvas* Canvas, const TRect& ClientRect, const TRect& DockRect, Integer DockPosition) override;
  void PaintDockPanelNCArea(TCanvas* Canvas, const TRect& R, const TTBXDockPanelInfo& DockPanelInfo) override;
  void PaintDockBoundLines(TCanvas* Canvas, TTBXBoundLines Lines, const TRect& R) override;
  void PaintDropDownArrow(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& ItemInfo) override;
  void PaintFloatingBorder(TCanvas* Canvas, const TRect& ARect, const TTBXWindowInfo& WindowInfo) override;
  void PaintFrame(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& ItemInfo) override;
  void PaintImage(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& ItemInfo, TCustomImageList* ImageList,
                  Integer ImageIndex) override;
  void PaintMDIButton(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& ItemInfo,
                      Integer ButtonKind) override;
  void PaintMenuItem(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& ItemInfo) override;
  void PaintMenuItemFrame(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& ItemInfo) override;
  void PaintPageScrollButton(TCanvas* Canvas, const TRect& ARect, Integer ButtonType, bool Hot) override;
  // R is the whole window, and the background is painted after this call, so what is drawn inside
  // PopupInfo.BorderSize ends up beneath it.
  void PaintPopupNCArea(TCanvas* Canvas, const TRect& R, const TTBXPopupInfo& PopupInfo) override;
  void PaintSeparator(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& ItemInfo, bool Horizontal,
                      bool LineSeparator) override;
  void PaintToolbarNCArea(TCanvas* Canvas, const TRect& R, const TTBXToolbarInfo& ToolbarInfo) override;
  void PaintFrameControl(TCanvas* Canvas, const TRect& R, Integer Kind, Integer State, Integer Params) override;
  void PaintStatusBar(TCanvas* Canvas, const TRect& R, Integer Part) override;

  Integer GetIntegerMetrics(Integer Index) override;
  bool GetBooleanMetrics(Integer Index) override;
  // ToolbarColor stays clBtnFace until this has run. An override in a derived theme has to call
  // this one or set ToolbarColor itself.
  void SetupColorCache() override;

protected:
  // The colour of toolbars, set by SetupColorCache.
  TColor ToolbarColor = clBtnFace;

  // The width of the grip strip of a drag-handle style.
  static Integer GripSize(Integer DragHandleStyle);
  // A filled triangle pointing in a page-scroll direction, centred in R.
  static void PaintArrowGlyph(TCanvas* Canvas, const TRect& R, Integer Direction, Integer HalfSize, TColor Color);
};
