/*
 * Draws toolbar-pack controls and range bars in the palette's colours and answers the pack's
 * colour and skin queries. InstallPlixPackHooks enters the functions in the hook tables of the
 * pack, the range bars, the year planner and the HTML importer, which then call back into them.
 * PaintStep hands each painting step to its helper; a result of true means the step is finished,
 * false leaves it to the caller's own painting. The palette colours and the current theme name are
 * the shared state, read afresh at each call, so a theme change needs no new installation.
 */
#include "controls/PlixPackHooks.h"

#include <algorithm>

#include "controls/PlixControls.h"
#include "controls/PlixPngImageList.h"
#include "controls/TBXPlixGrayTheme.h"
#include "controls/plixShapes32.h"
#include "platform/gr32/Bitmap32.h"
#include "platform/htmlview/RvHtmlImporter.h"
#include "platform/gr32/RangeBars.h"
#include "platform/planner/SPYearPlanner.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/Graphics.h"

namespace {

bool GrayTheme() { return TBXCurrentThemeName() == PlixGrayThemeName; }
// Compares the colour values unresolved: the palette is plain while its button face is still the
// system constant itself. An entry that merely resolves to the same RGB does not count.
bool PlainPalette() { return ThemeBtnFace == clBtnFace; }

// The push button of the plain look in palette colours.
void PaintButtonFrame(TCanvas* Canvas, const TRect& R, const TSpTBXPaintInfo& Info) {
  FillRectColor(Canvas, R, ThemeBtnFace);
  TRect f = R;
  // The default or focus ring takes the outermost pixel, and the rest of the frame moves in by one
  // to make room.
  if (Info.Default || Info.Focused) {
    FrameRectColor(Canvas, f, ThemeWindowFrame);
    InflateRect(f, -1, -1);
  }
  if (Info.Pushed || Info.Checked) {
    FrameRectColor(Canvas, f, ThemeBtnShadow);
  } else {
    Edge3D(Canvas, f, ThemeBtnHighlight, Theme3DDkShadow, true);
    Edge3D(Canvas, f, Theme3DLight, ThemeBtnShadow, true);
  }
  if (Info.DropDownArrow) {
    const Integer shift = Info.Pushed ? 1 : 0;
    // The arrow sits 9 pixels in from the right edge and moves one pixel right and down while
    // pushed. For R = (0, 0, 75, 25) unpushed, x is 66 and y is 11, so the tip is at (66, 14).
    const Integer x = R.Right - 9 + shift, y = (R.Top + R.Bottom) / 2 - 1 + shift;
    PlixFilledPolygon(Canvas, {{x - 3, y}, {x + 3, y}, {x, y + 3}}, Info.Enabled ? ThemeBtnText : ThemeGrayText);
  }
}

// The face of a push button through the theme; only the grey theme has one.
bool PaintButtonSkin(TCanvas* Canvas, const TRect& R, const TSpTBXPaintInfo& Info) {
  if (!GrayTheme()) return false;
  if (PlainPalette()) {
    // The theme's own button painting, but the plain frame for arrow buttons.
    if (!Info.DropDownArrow) return false;
    PaintButtonFrame(Canvas, R, Info);
    return true;
  }
  // Only the outline differs here: square for arrow buttons, rounded for the others. The gradient
  // that follows is inset by one pixel so that it leaves this outline standing.
  if (Info.DropDownArrow)
    FrameRectColor(Canvas, R, ThemeBtnShadow);
  else
    DrawRoundShape(Canvas, R, 3, ThemeBtnShadow, ThemeBtnFace);
  TColor top, bottom;
  PlixFaceColors(Info.Pushed, Info.Hot, top, bottom);
  TRect face = R;
  InflateRect(face, -1, -1);
  GradFill(Canvas, face, top, bottom, true);
  if (Info.DropDownArrow) {
    const Integer shift = Info.Pushed ? 1 : 0;
    // Unlike in PaintButtonFrame, the arrow is centred across the face instead of being placed at
    // the right edge.
    const Integer x = (R.Left + R.Right) / 2 + shift, y = (R.Top + R.Bottom) / 2 - 1 + shift;
    PlixFilledPolygon(Canvas, {{x - 3, y}, {x + 3, y}, {x, y + 3}}, ThemeBtnText);
  }
  return true;
}

// The box of a check box or the circle of a radio button in the plain look,
// with its mark.
void PaintCheckFrame(TCanvas* Canvas, const TRect& R, const TSpTBXPaintInfo& Info) {
  const TColor mark = Info.Enabled ? ThemeBtnText : ThemeGrayText;
  if (Info.Radio) {
    // A corner size equal to the width turns the box into a circle. The dot is inset by 4 on each
    // side, so a 13-pixel circle gets a 5-pixel dot.
    DrawRoundShape(Canvas, R, R.Width(), ThemeBtnShadow, ThemeBtnFace);
    if (Info.Checked) {
      TRect dot = R;
      InflateRect(dot, -4, -4);
      DrawRoundShape(Canvas, dot, dot.Width(), mark, mark);
    }
    return;
  }
  FillRectColor(Canvas, R, ThemeBtnFace);
  TRect f = R;
  Edge3D(Canvas, f, ThemeBtnShadow, ThemeWindow, false);
  // The anchor is the low point of the tick. A 13 x 13 box at (0, 0) gives (5, 7), and the tick
  // runs from (3, 5) down to there and up to (9, 3), then back one pixel lower to thicken it. The
  // grayed square covers (3, 3) to (9, 9). Checked wins when both flags are set.
  const Integer x = (R.Left + R.Right) / 2 - 1, y = (R.Top + R.Bottom) / 2 + 1;
  if (Info.Checked)
    PlixPolyline(Canvas, {{x - 2, y - 2}, {x, y}, {x + 4, y - 4}, {x + 4, y - 3}, {x, y + 1}, {x - 2, y - 1},
                          {x - 2, y - 2}},
                 mark);
  else if (Info.Grayed)
    FillRectColor(Canvas, {x - 2, y - 4, x + 4, y + 2}, ThemeBtnShadow);
}

// The frame of a group box (below the caption's middle) or a bordered
// panel, and the group box's caption.
void PaintGroupCaption(TCanvas* Canvas, const TRect& R, const TSpTBXPaintInfo& Info) {
  // Without a caption the height is 0 and the border starts at the top; with one it starts halfway
  // down the text, so a 13-pixel caption lowers it by 6.
  const Integer th = Info.Caption.empty() ? 0 : Canvas->TextHeight(u"0");
  const TColor line = Lighten(ThemeBtnFace, ThemeIsDark ? 8 : -8);
  Canvas->Pen()->SetStyle(psSolid);
  Canvas->Pen()->SetWidth(2);
  Canvas->Pen()->SetColor(ColorToRGB(line));
  // A clear brush keeps RoundRect from filling the interior. Pen width and brush style are set
  // back afterwards, since the canvas is used for further drawing.
  Canvas->Brush()->SetStyle(bsClear);
  Canvas->RoundRect(R.Left + 1, R.Top + th / 2 + 1, R.Right, R.Bottom, 6, 6);
  Canvas->Pen()->SetWidth(1);
  Canvas->Brush()->SetStyle(bsSolid);
  if (Info.Caption.empty()) return;
  // Starts with no width; DT_CALCRECT only measures and extends the rectangle to fit the text,
  // drawing nothing. The fill then wipes the border behind the caption with a 2-pixel margin, so
  // it has to come after the border and before the text.
  TRect t{R.Left + 8, R.Top, R.Left + 8, R.Top + th};
  Canvas->DrawText(Info.Caption, t, DT_SINGLELINE | DT_CALCRECT);
  FillRectColor(Canvas, {t.Left - 2, t.Top, t.Right + 2, t.Bottom}, Info.Color != clNone ? Info.Color : ThemeBtnFace);
  Canvas->Brush()->SetStyle(bsClear);
  Canvas->Font()->SetColor(ColorToRGB(Info.Enabled ? ThemeWindowTextSoft : ThemeGrayText));
  Canvas->DrawText(Info.Caption, t, DT_SINGLELINE);
  Canvas->Brush()->SetStyle(bsSolid);
}

// The progress bar: the plain look in palette colours, or the orange
// gradient through a theme.
bool PaintProgressBar(TCanvas* Canvas, const TRect& R, const TSpTBXPaintInfo& Info) {
  if (Info.Skin == sknSkin && TBXCurrentThemeName() == "Dream") return false;
  FillRectColor(Canvas, R, ThemeBtnFace);
  TRect f = R;
  Edge3D(Canvas, f, ThemeBtnShadow, ThemeBtnHighlight, true);
  TRect p{R.Left + 2, R.Top + 2, R.Right - 2, R.Bottom - 2};
  // An empty range would divide by zero below. The trough is already drawn by then, so the step
  // counts as done.
  if (IsRectEmpty(p) || Info.Max <= Info.Min) return true;
  // The product is formed in 64 bits, as width times position can exceed an Integer. With a width
  // of 100, a range of 0 to 200 and position 50, the bar is 25 pixels long. A position at or below
  // Min leaves an empty rectangle, caught next.
  p.Right = p.Left + static_cast<Integer>(static_cast<Int64>(p.Width()) * (Info.Position - Info.Min) /
                                          (Info.Max - Info.Min));
  if (IsRectEmpty(p)) return true;
  if (Info.Skin == sknSkin) {
    const TColor orange = RGB(255, 128, 0);
    GradFill(Canvas, p, Lighten(orange, 16), Lighten(orange, -16), true);
  } else if (Info.Smooth) {
    FillRectColor(Canvas, p, ThemeHighlight);
  } else {
    // Blocks are 7 pixels wide with gaps of 2, and the last is cut at the end of the bar: a length
    // of 20 gives 0-7, 9-16 and 18-20.
    for (Integer x = p.Left; x < p.Right; x += 9)
      FillRectColor(Canvas, {x, p.Top, std::min(x + 7, p.Right), p.Bottom}, ThemeHighlight);
  }
  return true;
}

// The mark of a checked menu item that has no image.
void PaintCheckMark(TCanvas* Canvas, const TRect& R, const TSpTBXPaintInfo& Info) {
  const Integer cx = (R.Left + R.Right) / 2, cy = (R.Top + R.Bottom) / 2;
  if (Info.Radio) {
    // A light ring is drawn first and the dark dot, one pixel smaller on each side, goes inside
    // it. In a 16 x 16 area these are (4, 4, 11, 11) and (5, 5, 10, 10).
    DrawRoundShape(Canvas, {cx - 4, cy - 4, cx + 3, cy + 3}, 6, ThemeBtnHighlight, clNone);
    DrawRoundShape(Canvas, {cx - 3, cy - 3, cx + 2, cy + 2}, 2, ThemeBtnText, ThemeBtnText);
    return;
  }
  const Integer x = cx - 1, y = cy + 1;
  PlixPolyline(Canvas, {{x - 2, y - 2}, {x, y}, {x + 4, y - 4}, {x + 4, y - 3}, {x, y + 1}, {x - 2, y - 1},
                        {x - 2, y - 2}},
               ThemeBtnText);
}

// The image of a skinned control: a PNG list draws with its own blending,
// at full opacity; other lists as the pack draws them.
bool PaintGlyph(TCanvas* Canvas, const TRect& R, const TSpTBXPaintInfo& Info) {
  // The cast gives null both for another kind of list and for no list at all, so either case goes
  // back to the caller.
  auto* png = dynamic_cast<TPlixPngImageList*>(Info.Images);
  if (png == nullptr) return false;
  DrawPngImage(png, Info.ImageIndex, Canvas, R.Left, R.Top, 255, 0);
  return true;
}

// Steps without a case return false and keep the caller's painting. A new case must return true
// only if it has drawn the whole step.
bool PaintStep(TSpTBXPaintStep Step, TCanvas* Canvas, const TRect& R, const TSpTBXPaintInfo& Info) {
  switch (Step) {
    case psGlyph: return PaintGlyph(Canvas, R, Info);
    case psParentBackground:
      // A control with no parent window yet has nothing to take over.
      FillRectColor(Canvas, R, ThemeBtnFace);
      return true;
    case psStatusBarBackground:
      FillRectColor(Canvas, R, ThemeBtnFace);
      return true;
    case psStatusBarSeparator: {
      // Asks for a skin and sees whether one remains after the theme rules, so the separator
      // follows the same decision as the controls. Both of its lines lie at and just past R.Right,
      // not inside R.
      const bool skinned = PlixSkinChoice(sknSkin) != sknNone;
      DrawLineColor(Canvas, R.Right, R.Top + 2, R.Right, R.Bottom - 2, skinned ? ThemeWindow : ThemeBtnShadow);
      DrawLineColor(Canvas, R.Right + 1, R.Top + 2, R.Right + 1, R.Bottom - 2, ThemeWindow);
      return true;
    }
    case psButtonFrame: PaintButtonFrame(Canvas, R, Info); return true;
    case psButtonSkin: return PaintButtonSkin(Canvas, R, Info);
    case psCheckFrame:
    case psRadioFrame:
      // Through a theme the theme's own frame controls paint.
      if (Info.Skin == sknSkin) return false;
      PaintCheckFrame(Canvas, R, Info);
      return true;
    case psGroupBoxCaption: PaintGroupCaption(Canvas, R, Info); return true;
    case psProgressBar: return PaintProgressBar(Canvas, R, Info);
    case psCheckMark:
      // The grey theme draws its own marks.
      if (GrayTheme()) return false;
      PaintCheckMark(Canvas, R, Info);
      return true;
    default: return false;
  }
}

// ---- range bars in the rbsMac look ---------------------------------------------

bool DrawBarButton(TArrowBar* Bar, TCanvas* Canvas, const TRect& R, TRBDirection Direction, bool Pushed,
                   bool Enabled, bool) {
  // Pushed counts only while enabled. A disabled button takes the last branch whatever the
  // palette.
  if (Enabled && Pushed)
    FillRectColor(Canvas, R, Bar->ButtonColor());
  else if (Enabled && !PlainPalette())
    FillRectColor(Canvas, R, Bar->Color());
  else
    // What the erased background of a button-face control shows.
    FillRectColor(Canvas, R, clBtnFace);
  // The direction's numeric value is handed on as the arrow's direction, so the order of the
  // TRBDirection values matters here.
  DrawArrow(Canvas, R, static_cast<Integer>(Direction), ColorToRGB(ThemeWindowTextSoft));
  return true;
}

// Level bars across the whole bar (the piece R of it is copied): short
// vertical lines every 4 pixels above and below the middle, growing longer
// from left to right, over a sunken groove along the middle.
void DrawLevelBars(TArrowBar* Bar, TCanvas* Canvas, const TRect& R) {
  // The pattern depends on the distance from the bar's left edge, so it is built for the full
  // width every time; separately painted pieces then join without a jump.
  const Integer w = Bar->Width(), h = Bar->Height();
  if (w <= 0 || h <= 0) return;
  TBitmap bars;
  bars.SetPixelFormat(pf32bit);
  bars.SetSize(w, h);
  TCanvas* c = bars.Canvas();
  FillRectColor(c, {0, 0, w, h}, Bar->Color());
  const Integer middle = h / 2;
  const TColor line = Lighten(ThemeBtnFace, -16);
  for (Integer x = 0; x < w; x += 4) {
    // Length grows in proportion to x, up to about the bar's height: with w = 200 and h = 20, the
    // line at x = 100 is 11 long. Parts beyond the bitmap are clipped.
    const Integer length = 1 + static_cast<Integer>(static_cast<Int64>(x) * h / w);
    DrawLineColor(c, x, middle - 3, x, middle - 3 - length, line);
    DrawLineColor(c, x, middle + 2, x, middle + 2 + length, line);
  }
  TRect groove{0, middle - 1, w, middle + 2};
  Edge3D(c, groove, ThemeBtnShadow, ThemeBtnHighlight, false);
  c->Flush();
  // Source and destination are the same rectangle because the bitmap uses the bar's own
  // coordinates. The flush before it makes sure the copy reads finished drawing.
  Canvas->CopyRect(R, c, R);
}

bool DrawBarTrack(TArrowBar* Bar, TCanvas* Canvas, const TRect& R, TRBDirection, bool Pushed, bool Enabled,
                  bool Hot) {
  if (Bar->TrackKind() == 1) {
    DrawLevelBars(Bar, Canvas, R);
    return true;
  }
  // Kinds the program does not use keep the plain track.
  if (Bar->TrackKind() != 0) return false;
  TColor c = ThemeScrollBar;
  // Order sets the priority: pushed first, then disabled, then hot. An enabled track at rest keeps
  // ThemeScrollBar.
  if (Pushed)
    c = Bar->TrackFill() ? Bar->TrackColor() : ThemeBtnShadow;
  else if (!Enabled)
    c = Bar->Color();
  else if (Hot)
    c = Lighten(ThemeScrollBar, -16);
  FillRectColor(Canvas, R, c);
  // The edge lines go over the fill, so they must come after it. Right and bottom use the
  // coordinate minus one because R excludes those borders.
  const TRBEdges edges = Bar->TrackOuterEdges();
  if (edges.Contains(reLeft)) DrawLineColor(Canvas, R.Left, R.Top, R.Left, R.Bottom, ThemeBtnFace);
  if (edges.Contains(reRight)) DrawLineColor(Canvas, R.Right - 1, R.Top, R.Right - 1, R.Bottom, ThemeBtnFace);
  if (edges.Contains(reTop)) DrawLineColor(Canvas, R.Left, R.Top, R.Right, R.Top, ThemeBtnFace);
  if (edges.Contains(reBottom)) DrawLineColor(Canvas, R.Left, R.Bottom - 1, R.Right, R.Bottom - 1, ThemeBtnFace);
  return true;
}

bool DrawBarHandle(TArrowBar* Bar, TCanvas* Canvas, const TRect& R, bool, bool, bool) {
  if (Bar->RoundedHandle()) {
    // Drawn on a copy of what lies beneath, so the rounded corners keep it.
    const Integer w = R.Width(), h = R.Height();
    TBitmap32 shape;
    shape.SetSize(w, h);
    shape.Canvas()->CopyRect({0, 0, w, h}, Canvas, R);
    shape.Canvas()->Flush();
    const TFixed radius = Fixed(4);
    // The highlight shape is this body moved up one pixel, which leaves a dark line showing at the
    // bottom; the outline is drawn last, over both. For a 20 x 20 handle the rectangles are (1, 1,
    // 18, 18) and (1, 0, 18, 17).
    const TFixedRect body = RectToFixedRect({1, 1, w - 2, h - 2});
    DrawRoundRect32(shape, body, radius, dsFilled, Color32(ColorToRGB(ThemeBtnFaceDark)));
    DrawRoundRect32(shape, RectToFixedRect({1, 0, w - 2, h - 3}), radius, dsFilled,
                    Color32(ColorToRGB(ThemeBtnHighlight)));
    DrawRoundRect32(shape, body, radius, dsAntialiased, Color32(ColorToRGB(Theme3DDkShadow)));
    Canvas->CopyRect(R, shape.Canvas(), {0, 0, w, h});
    return true;
  }
  TRect inner = R;
  InflateRect(inner, -1, -1);
  if (PlainPalette())
    GradFill(Canvas, inner, clBtnHighlight, clBtnFace, false);
  else
    FillRectColor(Canvas, inner, ThemeScrollHandle);
  // The outer pixel takes the colour of a track at rest, so the handle looks slightly smaller than
  // its rectangle.
  FrameRectColor(Canvas, R, ThemeScrollBar);
  return true;
}

}  // namespace

// Disabled is tested first and so wins over pushed. On false, Colors is left untouched.
bool PlixItemGlyphColors(const TTBXItemInfo& Item, TSpTBXGlyphColors& Colors) {
  if (!Item.Enabled) {
    Colors = {ThemeBtnShadow, ThemeBtnHighlight, false};
    return true;
  }
  if (Item.Pushed && (Item.ItemOptions & IO_TOOLBARSTYLE) != 0) {
    Colors = {ThemeBtnText, clNone, true};
    return true;
  }
  return false;
}

// On false, for a disabled item, neither output is written. Otherwise both are set, and Back is
// the same whether or not the item is hovered.
bool PlixViewColors(const TTBXItemInfo& Item, TColor& Back, TColor& Text) {
  if (!Item.Enabled) return false;
  // Every desktop here counts as one with flat menus.
  Back = ThemeMenuHighlight;
  const bool toolbarStyle = (Item.ItemOptions & IO_TOOLBARSTYLE) != 0;
  // Each mask is compared with its full constant, so a view type of several bits matches only when
  // all of them are set. Menu bars are excluded and take the menu text colour.
  const bool toolbarView = (Item.ViewType & VT_TOOLBAR) == VT_TOOLBAR && (Item.ViewType & VT_MENUBAR) != VT_MENUBAR;
  // Hovered items get the highlight text colour, except toolbar-style items on a toolbar, which
  // keep the button text colour.
  if (Item.HoverKind != hkNone && !(toolbarView && toolbarStyle))
    Text = ThemeHighlightText;
  else if (toolbarView)
    Text = ThemeBtnText;
  else
    Text = clMenuText;
  return true;
}

// Settles the theme rules first and turns sknWindows into sknNone last, so sknWindows is never
// returned. A request for sknSkin under "Default" ends as sknNone, while sknWindows under the grey
// theme with its own palette ends as sknSkin.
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

// The table is built once but holds addresses, not values, so later palette changes show through.
// Colours not listed come back unchanged. The result can itself be a system constant, as with a
// plain palette, so code needing RGB must still resolve it.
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

// The pack's and the planner's tables are changed in place through references, while the range bar
// hooks are collected in a local and handed over together.
void InstallPlixPackHooks() {
  TSpTBXHooks& hooks = SpTBXHooks();
  hooks.SkinChoice = PlixSkinChoice;
  hooks.SystemColor = PlixSystemColor;
  hooks.PaintStep = PaintStep;
  hooks.ItemHintHidePause = [](Integer) { return PlixItemHintHidePause; };
  hooks.ItemGlyphColors = PlixItemGlyphColors;
  hooks.ViewColors = PlixViewColors;
  TArrowBarHooks bars;
  bars.DrawButton = DrawBarButton;
  bars.DrawTrack = DrawBarTrack;
  bars.DrawHandle = DrawBarHandle;
  SetArrowBarHooks(bars);
  SPPlannerHooks().SystemColor = PlixSystemColor;
  // Pages the program writes name the palette's colours ("GenHeaders").
  RvHtmlSetColorNameResolver([](const WideString& Name, TRVColor& Color) {
    TColor c = 0;
    if (!ThemeColorByName(UTF8Encode(Name), c)) return false;
    Color = ColorToRGB(c);
    return true;
  });
}
