#include "controls/PlixPackHooks.h"

#include "controls/PlixControls.h"
#include "controls/TBXPlixGrayTheme.h"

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
}
