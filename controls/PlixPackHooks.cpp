#include "controls/PlixPackHooks.h"

#include "controls/PlixControls.h"
#include "controls/TBXPlixGrayTheme.h"
#include "platform/gr32/RangeBars.h"

namespace {

bool GrayTheme() { return TBXCurrentThemeName() == PlixGrayThemeName; }
bool PlainPalette() { return ThemeBtnFace == clBtnFace; }

bool PaintStep(TSpTBXPaintStep Step, TCanvas* Canvas, const TRect& R, const TSpTBXPaintInfo&) {
  switch (Step) {
    case psParentBackground:
      // A control with no parent window yet has nothing to take over.
      FillRectColor(Canvas, R, ThemeBtnFace);
      return true;
    case psStatusBarBackground:
      FillRectColor(Canvas, R, ThemeBtnFace);
      return true;
    case psStatusBarSeparator: {
      const bool skinned = PlixSkinChoice(sknSkin) != sknNone;
      DrawLineColor(Canvas, R.Right, R.Top + 2, R.Right, R.Bottom - 2, skinned ? ThemeWindow : ThemeBtnShadow);
      DrawLineColor(Canvas, R.Right + 1, R.Top + 2, R.Right + 1, R.Bottom - 2, ThemeWindow);
      return true;
    }
    default: return false;
  }
}

// ---- range bars in the rbsMac look ---------------------------------------------

bool DrawBarButton(TArrowBar* Bar, TCanvas* Canvas, const TRect& R, TRBDirection Direction, bool Pushed,
                   bool Enabled, bool) {
  if (Enabled && Pushed)
    FillRectColor(Canvas, R, Bar->ButtonColor());
  else if (Enabled && !PlainPalette())
    FillRectColor(Canvas, R, Bar->Color());
  else
    // What the erased background of a button-face control shows.
    FillRectColor(Canvas, R, clBtnFace);
  DrawArrow(Canvas, R, static_cast<Integer>(Direction), ColorToRGB(ThemeWindowTextSoft));
  return true;
}

bool DrawBarTrack(TArrowBar* Bar, TCanvas* Canvas, const TRect& R, TRBDirection, bool Pushed, bool Enabled,
                  bool Hot) {
  // Level bars (track kind 1) are not drawn by the program: the plain track.
  if (Bar->TrackKind() != 0) return false;
  TColor c = ThemeScrollBar;
  if (Pushed)
    c = Bar->TrackFill() ? Bar->TrackColor() : ThemeBtnShadow;
  else if (!Enabled)
    c = Bar->Color();
  else if (Hot)
    c = Lighten(ThemeScrollBar, -16);
  FillRectColor(Canvas, R, c);
  return true;
}

bool DrawBarHandle(TArrowBar* Bar, TCanvas* Canvas, const TRect& R, bool, bool, bool) {
  if (Bar->RoundedHandle()) {
    // Drawn on a copy of what lies beneath, so the rounded corners keep it.
    const Integer w = R.Width(), h = R.Height();
    TBitmap shape;
    shape.SetPixelFormat(pf32bit);
    shape.SetSize(w, h);
    TCanvas* c = shape.Canvas();
    c->CopyRect({0, 0, w, h}, Canvas, R);
    constexpr Integer corner = 8;  // radius 4
    DrawRoundShape(c, {1, 1, w - 2, h - 2}, corner, ThemeBtnFaceDark, ThemeBtnFaceDark);
    DrawRoundShape(c, {1, 0, w - 2, h - 3}, corner, ThemeBtnHighlight, ThemeBtnHighlight);
    DrawRoundShape(c, {1, 1, w - 2, h - 2}, corner, Theme3DDkShadow, clNone);
    c->Flush();
    Canvas->CopyRect(R, c, {0, 0, w, h});
    return true;
  }
  TRect inner = R;
  InflateRect(inner, -1, -1);
  if (PlainPalette())
    GradFill(Canvas, inner, clBtnHighlight, clBtnFace, false);
  else
    FillRectColor(Canvas, inner, ThemeScrollHandle);
  FrameRectColor(Canvas, R, ThemeScrollBar);
  return true;
}

}  // namespace

TSpTBXSkinType PlixSkinChoice(TSpTBXSkinType Requested) {
  TSpTBXSkinType skin = Requested;
  if (Requested == sknSkin && TBXCurrentThemeName() == "Default")
    skin = sknWindows;
  else if (Requested == sknSkin && GrayTheme() && PlainPalette())
    skin = sknWindows;
  else if (Requested == sknWindows && GrayTheme() && !PlainPalette())
    skin = sknSkin;
  // Visual styles are never active on this platform.
  return skin == sknWindows ? sknNone : skin;
}

TColor PlixSystemColor(TColor SystemColor) {
  struct TEntry {
    TColor System;
    const TColor* Palette;
  };
  static const TEntry entries[] = {
      {clBtnFace, &ThemeBtnFace},         {clBtnShadow, &ThemeBtnShadow},
      {clBtnHighlight, &ThemeBtnHighlight}, {cl3DDkShadow, &Theme3DDkShadow},
      {cl3DLight, &Theme3DLight},         {clBtnText, &ThemeBtnText},
      {clWindow, &ThemeWindow},           {clWindowText, &ThemeWindowText},
      {clWindowFrame, &ThemeWindowFrame}, {clGrayText, &ThemeGrayText},
      {clHighlight, &ThemeHighlight},     {clHighlightText, &ThemeHighlightText},
      {clMenu, &ThemeMenu},               {clMenuText, &ThemeMenuText},
      {clMenuHighlight, &ThemeMenuHighlight}, {clMenuBar, &ThemeMenuBar},
      {clScrollBar, &ThemeScrollBar},     {clInfoBk, &ThemeInfoBk},
      {clInfoText, &ThemeInfoText},       {clHotLight, &ThemeHotLight},
  };
  for (const TEntry& e : entries)
    if (e.System == SystemColor) return *e.Palette;
  return SystemColor;
}

void InstallPlixPackHooks() {
  TSpTBXHooks& hooks = SpTBXHooks();
  hooks.SkinChoice = PlixSkinChoice;
  hooks.SystemColor = PlixSystemColor;
  hooks.PaintStep = PaintStep;
  TArrowBarHooks bars;
  bars.DrawButton = DrawBarButton;
  bars.DrawTrack = DrawBarTrack;
  bars.DrawHandle = DrawBarHandle;
  SetArrowBarHooks(bars);
}
