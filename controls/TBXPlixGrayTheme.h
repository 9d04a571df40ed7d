// The program's own look of every toolbar, menu, pop-up, dock, edit item and
// status bar of the toolbar pack, registered with the pack as "PlixGray".
// Every colour comes from the theme palette (PlixControls.h), so the bars
// follow the user's base colour: flat grey at the system button face, shades
// of the base colour otherwise.
#pragma once

#include <vector>

#include "platform/toolbar/TBXDefaultTheme.h"

// The theme's name with the pack; hooks elsewhere test the current theme's
// name against it.
inline constexpr const char* PlixGrayThemeName = "PlixGray";

class TTBXPlixGrayTheme : public TTBXDefaultTheme {
  VX_CLASS(TTBXPlixGrayTheme, TTBXDefaultTheme)
  explicit TTBXPlixGrayTheme(const AnsiString& AName);
  ~TTBXPlixGrayTheme() override;

  TColor GetItemTextColor(const TTBXItemInfo& ItemInfo) override;
  Integer GetPopupShadowType() override { return 3; }
  void GetViewBorder(Integer ViewType, TPoint& Border) override;
  TColor GetViewColor(Integer ViewType) override;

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
  void PaintPopupNCArea(TCanvas* Canvas, const TRect& R, const TTBXPopupInfo& PopupInfo) override;
  void PaintSeparator(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& ItemInfo, bool Horizontal,
                      bool LineSeparator) override;
  void PaintToolbarNCArea(TCanvas* Canvas, const TRect& R, const TTBXToolbarInfo& ToolbarInfo) override;
  void PaintFrameControl(TCanvas* Canvas, const TRect& R, Integer Kind, Integer State, Integer Params) override;
  void PaintStatusBar(TCanvas* Canvas, const TRect& R, Integer Part) override;

  Integer GetIntegerMetrics(Integer Index) override;
  bool GetBooleanMetrics(Integer Index) override;
  void SetupColorCache() override;

  // Blend(ThemeBtnShadow, ThemeBtnFace, 210) as of the last colour set-up:
  // submenu arrows of disabled items, the line under floating captions.
  TColor SoftShadowColor() const noexcept { return FSoftShadow; }

  // How many themes of this class live now (they share the window-button
  // glyphs).
  static Integer InstanceCount();

private:
  TColor FSoftShadow = clBtnShadow;
  // The face of a button on a toolbar whose items lie on the dock, by the
  // item's CustomPosDrawType.
  void PaintPlixFace(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& ItemInfo);
  void PaintCloseGlyph(TCanvas* Canvas, const TRect& R, TColor Color);
};

// A polygon filled and outlined in Color; an open polyline in Color.
void PlixFilledPolygon(TCanvas* Canvas, const std::vector<TPoint>& Points, TColor Color);
void PlixPolyline(TCanvas* Canvas, const std::vector<TPoint>& Points, TColor Color);

// The colours of the grey theme's face gradient, top and bottom, for a
// pushed and hot, pushed, hot or plain face.
void PlixFaceColors(bool Pushed, bool Hot, TColor& Top, TColor& Bottom);

// A rounded rectangle with corners Corner x Corner, outlined one pixel in
// Outline and filled with Fill (clNone leaves the inside alone).
void DrawRoundShape(TCanvas* Canvas, const TRect& R, Integer Corner, TColor Outline, TColor Fill);

// Registers the theme with the pack (done once when the program starts; a
// second call does nothing).
void RegisterPlixGrayTheme();

// The start-up choice of the main window: the program's steps into the
// pack's hook points, the palette from the saved base colour, then
// "PlixGray" as the pack's theme (which sets up its colours).
void SelectStartupToolbarTheme(TColor BaseColor);
