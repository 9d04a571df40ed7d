/*
 * Gives toolbars, menus, edit fields, docks, floating windows and status bars a gray look whose
 * buttons can have rounded, gradient-filled faces. The theme class is registered by name while the
 * program starts; the startup routine then installs the pack's hooks, sets the base colour and
 * switches the theme on. Most painting is built from a few small drawing helpers, and buttons,
 * chevrons and child-window buttons share one routine for face and outline. Most colours are read
 * at the moment of painting, but a soft shadow and the pack's menu and toolbar colours are stored
 * beforehand by the colour cache step, which therefore has to follow a colour change. All
 * instances share one glyph table, kept alive by an instance count.
 */
#include "controls/TBXPlixGrayTheme.h"

#include <algorithm>
#include <vector>

#include "controls/PlixControls.h"
#include "controls/PlixPackHooks.h"
#include "controls/PlixPngImageList.h"
#include "controls/plixShapes32.h"
#include "platform/gr32/Bitmap32.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/WinApi.h"

namespace {

// The toolbar and menu bar tests compare with the whole constant, so a constant made of several
// bits matches only when all of them are set; one common bit is not enough. The two tests after
// them ask for a non-zero result.
bool IsToolbarView(Integer ViewType) { return (ViewType & VT_TOOLBAR) == VT_TOOLBAR; }
bool IsMenuBar(Integer ViewType) { return (ViewType & VT_MENUBAR) == VT_MENUBAR; }
bool IsTransparentItems(Integer ViewType) { return (ViewType & VT_TRANSPARENTITEMS) != 0; }
bool IsToolbarStyle(const TTBXItemInfo& I) { return (I.ItemOptions & IO_TOOLBARSTYLE) != 0; }

// Prepares pen and brush for one shape. clNone as Brush gives an outline with an untouched inside,
// and the brush then stays clear, so callers that pass clNone set it back to bsSolid when they are
// done.
void SolidTools(TCanvas* Canvas, TColor Pen, TColor Brush) {
  Canvas->Pen()->SetStyle(psSolid);
  Canvas->Pen()->SetWidth(1);
  Canvas->Pen()->SetColor(ColorToRGB(Pen));
  if (Brush == clNone) {
    Canvas->Brush()->SetStyle(bsClear);
  } else {
    Canvas->Brush()->SetStyle(bsSolid);
    Canvas->Brush()->SetColor(ColorToRGB(Brush));
  }
}



// The button outline with slightly rounded corners: cuts of A pixels on the
// left corners and B on the right ones, right and bottom edges one pixel in.
void CutCornerFrame(TCanvas* Canvas, const TRect& R, Integer A, TColor Color, Integer B) {
  // With R = {0, 0, 10, 10}, A = 2 and B = 1 the path is (2,0), (8,0), (9,1), (9,8), (8,9), (2,9),
  // (0,7), (0,2) and back to (2,0). The first point is repeated because a polyline does not close
  // itself. Cuts of 0 give a plain rectangle.
  const Integer r1 = R.Right - 1, b1 = R.Bottom - 1, l = R.Left, t = R.Top;
  PlixPolyline(Canvas,
               {{l + A, t}, {r1 - B, t}, {r1, t + B}, {r1, b1 - B}, {r1 - B, b1}, {l + A, b1}, {l, b1 - A},
                {l, t + A}, {l + A, t}},
               Color);
}

// Works on a copy, so the caller's rectangle keeps its size and can still be used for the outline
// around the deflated inside.
TRect Deflated(const TRect& R, Integer D) {
  TRect r = R;
  InflateRect(r, -D, -D);
  return r;
}

// The window-button glyphs of maximised child windows, shared by every
// instance of the theme: 0 close, 1 maximise (never drawn), 2 minimise,
// 3 restore; 8 pixels wide, 7 high, leftmost pixel in the top bit.
struct TGlyphList {
  // Width goes to the pattern drawing as well as the centring; Height serves only to centre the
  // glyph in PaintMDIButton.
  static constexpr Integer Width = 8, Height = 7;
  std::vector<std::vector<Byte>> Glyphs{
      {0xC6, 0x6C, 0x38, 0x38, 0x6C, 0xC6, 0x00},
      {0xFE, 0xFE, 0x82, 0x82, 0x82, 0x82, 0xFE},
      {0x00, 0x00, 0x00, 0x00, 0x00, 0x7C, 0x7C},
      {0x3E, 0x3E, 0xFA, 0xFA, 0x8E, 0x88, 0xF8},
  };
};
// Set exactly while Instances is above zero: the first theme object creates the table and the last
// one to go deletes it.
TGlyphList* SharedGlyphs = nullptr;
Integer Instances = 0;

// Registered when the program starts, as every theme of the pack is.
const bool Registered = (RegisterPlixGrayTheme(), true);

}  // namespace

// Pen and brush get the same colour, so the border pixels belong to the filled shape. The polygon
// closes itself; the first point need not be repeated.
void PlixFilledPolygon(TCanvas* Canvas, const std::vector<TPoint>& Points, TColor Color) {
  SolidTools(Canvas, Color, Color);
  Canvas->Polygon(Points);
}

void PlixPolyline(TCanvas* Canvas, const std::vector<TPoint>& Points, TColor Color) {
  SolidTools(Canvas, Color, clNone);
  Canvas->Polyline(Points);
  // Without this the clear brush left by SolidTools would still be on the canvas for whoever draws
  // next.
  Canvas->Brush()->SetStyle(bsSolid);
}

// A resting face runs from the highlight colour down to the dark face colour. Pushed exchanges the
// two ends, Hot lightens both by 32, and the two together do both, which is why the combined case
// is tested before the single ones.
void PlixFaceColors(bool Pushed, bool Hot, TColor& Top, TColor& Bottom) {
  Top = ThemeBtnHighlight;
  Bottom = ThemeBtnFaceDark;
  if (Pushed && Hot) {
    Top = Lighten(ThemeBtnFaceDark, 32);
    Bottom = Lighten(ThemeBtnHighlight, 32);
  } else if (Pushed) {
    Top = ThemeBtnFaceDark;
    Bottom = ThemeBtnHighlight;
  } else if (Hot) {
    Top = Lighten(ThemeBtnHighlight, 32);
    Bottom = Lighten(ThemeBtnFaceDark, 32);
  }
}

// Corner is used for both the width and the height of the corner ellipse, so a Corner as large as
// the rectangle's side turns a square into a disc. Fill may be clNone for an outline alone.
void DrawRoundShape(TCanvas* Canvas, const TRect& R, Integer Corner, TColor Outline, TColor Fill) {
  SolidTools(Canvas, Outline, Fill);
  Canvas->RoundRect(R.Left, R.Top, R.Right, R.Bottom, Corner, Corner);
  Canvas->Brush()->SetStyle(bsSolid);
}

void RegisterPlixGrayTheme() {
  // Called both from the static initialiser and from SelectStartupToolbarTheme; the name check
  // makes the second call do nothing.
  if (!IsTBXThemeAvailable(PlixGrayThemeName))
    RegisterTBXTheme(PlixGrayThemeName, TTBXPlixGrayTheme::StaticClass());
}

void SelectStartupToolbarTheme(TColor BaseColor) {
  (void)Registered;
  // The order counts: hooks and base colour are in place before TBXSetTheme switches the theme on,
  // and the name must be registered before it can be selected.
  InstallPlixPackHooks();
  SetThemeColor(BaseColor);
  RegisterPlixGrayTheme();
  TBXSetTheme(PlixGrayThemeName);
}

TTBXPlixGrayTheme::TTBXPlixGrayTheme(const AnsiString& AName) : TTBXDefaultTheme(AName) {
  // The count is tested before it is raised, so only the step from 0 to 1 allocates.
  if (Instances++ == 0) SharedGlyphs = new TGlyphList;
}

TTBXPlixGrayTheme::~TTBXPlixGrayTheme() {
  // The count is lowered before the test. The pointer is cleared as well, so that a theme created
  // later starts again with a fresh table.
  if (--Instances == 0) {
    delete SharedGlyphs;
    SharedGlyphs = nullptr;
  }
}

Integer TTBXPlixGrayTheme::InstanceCount() { return Instances; }

// ---- answers ------------------------------------------------------------------

TColor TTBXPlixGrayTheme::GetItemTextColor(const TTBXItemInfo& I) {
  const bool menuBar = IsMenuBar(I.ViewType);
  // Being disabled is decided first, so a disabled item never gets the highlight text colour.
  // Under keyboard hover a disabled menu item changes to the shadow colour, the same choice
  // PaintMenuItem makes for its submenu arrow.
  if (!I.Enabled) return (!IsToolbarStyle(I) && I.HoverKind == hkKeyboardHover) ? ThemeBtnShadow : ThemeGrayText;
  if (menuBar || !IsToolbarStyle(I)) {
    // Hover comes before the application check: a hovered menu bar item gets the highlight text
    // even without IO_APPACTIVE, while its unhovered neighbours turn gray.
    if (I.HoverKind != hkNone) return ThemeHighlightText;
    if (menuBar && (I.ItemOptions & IO_APPACTIVE) == 0) return ThemeGrayText;
    return ThemeMenuText;
  }
  // Toolbar-style items outside a menu bar keep this colour when hovered, pushed or checked.
  return ThemeBtnText;
}

void TTBXPlixGrayTheme::GetViewBorder(Integer ViewType, TPoint& Border) {
  // The same widths as the pack's: system frames for floating views, 2 for
  // docked bars and list boxes, 3 for other pop-ups.
  TTBXDefaultTheme::GetViewBorder(ViewType, Border);
}

TColor TTBXPlixGrayTheme::GetViewColor(Integer ViewType) {
  // The first match decides. Pop-up and chevron menus answer with the shared pack colour that
  // SetupColorCache fills from ThemeMenu; the other answers come straight from the theme colours.
  if (IsToolbarView(ViewType)) return ThemeBtnFace;
  if ((ViewType & VT_POPUPMENU) == VT_POPUPMENU || (ViewType & VT_CHEVRONMENU) == VT_CHEVRONMENU)
    return TBXPackColors().MenuColor;
  if ((ViewType & VT_LISTBOX) == VT_LISTBOX || (ViewType & VT_TOOLBOX) == VT_TOOLBOX) return ThemeWindow;
  return ThemeBtnFace;
}

Integer TTBXPlixGrayTheme::GetIntegerMetrics(Integer Index) {
  // Only the measures that differ from the base theme are listed. TMI_EDIT_FRAMEWIDTH, which
  // PaintEditFrame asks for, has no case here and so comes from the base.
  switch (Index) {
    case TMI_SPLITBTN_ARROWWIDTH: return 12;
    case TMI_EDIT_BTNWIDTH: return 14;
    case TMI_MENU_IMGTEXTSPACE: return 1;
    case TMI_MENU_LCAPTIONMARGIN: return 2;
    default: return TTBXDefaultTheme::GetIntegerMetrics(Index);
  }
}

bool TTBXPlixGrayTheme::GetBooleanMetrics(Integer Index) {
  // These four indices, both ends included, are answered false whatever the base theme says.
  if (Index >= 4 && Index <= 7) return false;
  return TTBXDefaultTheme::GetBooleanMetrics(Index);
}

void TTBXPlixGrayTheme::SetupColorCache() {
  // Stored values, not live ones: after a change of the theme colours this method has to run
  // again, or captions, submenu arrows and menu backgrounds keep the old shades. FSoftShadow is
  // the line under floating captions and the arrow of disabled submenus; ToolbarColor is blended
  // into the radio mark.
  FSoftShadow = Blend(ThemeBtnShadow, ThemeBtnFace, 210);
  TTBXPackColors& c = TBXPackColors();
  c.MenuColor = ThemeMenu;
  c.MenuTextColor = ThemeWindowText;
  c.ToolbarColor = ThemeBtnFace;
  c.ToolbarTextColor = ThemeWindowText;
  ToolbarColor = ThemeBtnFace;
}

// ---- backgrounds, buttons and captions ----------------------------------------

void TTBXPlixGrayTheme::PaintBackgnd(TCanvas* Canvas, const TRect&, const TRect& ARect, const TRect& AClipRect,
                                     TColor AColor, bool Transparent, Integer AViewType) {
  TRect r;
  // Only the part of ARect inside the clip rectangle is painted; when the two do not meet, or the
  // view is transparent, the canvas stays as it is.
  if (Transparent || !IntersectRect(r, ARect, AClipRect)) return;
  // The order of the tests matters. A menu bar gets its gradient even when its items are
  // transparent, and a toolbar with transparent items takes AColor, whereas other toolbars ignore
  // AColor and use ThemeBtnFace.
  if (IsMenuBar(AViewType))
    GradFill(Canvas, r, NearestBlend(ThemeMenu, ThemeBtnShadow, 64), ThemeMenu, true);
  else if ((AViewType & VT_NORMALDOCKPANEL) == VT_NORMALDOCKPANEL || IsTransparentItems(AViewType))
    FillRectColor(Canvas, r, AColor);
  else if (IsToolbarView(AViewType))
    FillRectColor(Canvas, r, ThemeBtnFace);
  else
    FillRectColor(Canvas, r, AColor);
}

// Paints the body of a button on bars with transparent items; PaintButton calls it first and lays
// outline and arrow over it. CustomPosDrawType places the button in a group: 1 is the left end, 2
// the middle, 3 the right end, and other values stand for a button on its own.
void TTBXPlixGrayTheme::PaintPlixFace(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& I) {
  const bool pushed = I.Pushed, hot = IsItemHot(I);
  TColor top, bottom;
  PlixFaceColors(pushed, hot, top, bottom);
  const Integer w = ARect.Width(), h = ARect.Height();
  switch (I.CustomPosDrawType) {
    case 1:
    case 3: {
      // The rounded end of a group: the shapes run past the joining side so
      // that only the outer end is rounded and the join has no border. They
      // are drawn on a copy of what lies under the button, so the corners
      // outside the rounding keep the background.
      TBitmap32 face;
      face.SetSize(w, h);
      TCanvas* c = face.Canvas();
      c->CopyRect({0, 0, w, h}, Canvas, ARect);
      // Canvas drawing and DrawRoundRect32 work on the same bitmap in two ways. Flushing between
      // them keeps the order, so the copied background does not land over the shapes and the
      // gradient does not land over the final outline.
      c->Flush();
      const TFixed radius = Fixed(6);
      auto shape = [&](const TRect& R, TplixDrawStyle Style, TColor Color) {
        DrawRoundRect32(face, RectToFixedRect(R), radius, Style, Color32(ColorToRGB(Color)));
      };
      if (I.CustomPosDrawType == 1) {
        // With w = 30 and h = 22 the dark shape is {1, 1, 35, 20} and the light one {1, 0, 35,
        // 19}, one row higher, so the dark one still shows along the bottom. The gradient then
        // covers {2, 2, 35, 20}. Whatever lies beyond x = 30 falls outside the bitmap, and with it
        // the rounding on the right.
        shape({1, 1, w + 5, h - 2}, dsFilled, ThemeBtnFaceDark);
        shape({1, 0, w + 5, h - 3}, dsFilled, ThemeBtnHighlight);
        GradFill(c, {2, 2, w + 5, h - 2}, top, bottom, true);
        DrawLineColor(c, 4, h - 2, w + 5, h - 2, ThemeBtnFaceDark);
        c->Flush();
        // An outline runs through its corner points: the right and bottom
        // edges one pixel inside, as the fills end.
        shape({0, 0, w + 12, h - 2}, 0, ThemeBtnShadow);
      } else {
        // The mirror image of the left end: the shapes start at negative x, where the bitmap cuts
        // them off, and end at w - 2, so only the right corners are seen as round.
        shape({-6, 1, w - 2, h - 2}, dsFilled, ThemeBtnFaceDark);
        shape({-6, 0, w - 2, h - 3}, dsFilled, ThemeBtnHighlight);
        GradFill(c, {-7, 2, w - 2, h - 2}, top, bottom, true);
        DrawLineColor(c, -7, h - 2, w - 3, h - 2, ThemeBtnFaceDark);
        c->Flush();
        shape({-14, 0, w - 2, h - 2}, 0, ThemeBtnShadow);
      }
      // The whole copy goes back, background corners included, which is why it had to start as a
      // picture of the area beneath.
      Canvas->CopyRect(ARect, c, {0, 0, w, h});
      break;
    }
    case 2: {
      TRect r = ARect;
      Edge3D(Canvas, r, ThemeBtnShadow, ThemeBtnShadow, true);
      GradFill(Canvas, r, top, bottom, true);
      break;
    }
    default:
      // A button outside a group is flat and shows the gradient only while pushed; hover merely
      // lightens the flat colour.
      if (pushed)
        GradFill(Canvas, ARect, top, bottom, true);
      else
        FillRectColor(Canvas, ARect, hot ? Lighten(ThemeBtnFaceDark, 32) : ThemeBtnFaceDark);
      break;
  }
}

void TTBXPlixGrayTheme::PaintButton(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& I) {
  const bool pushed = I.Pushed, checked = I.Checked, enabled = I.Enabled, hot = IsItemHot(I);
  TRect r = ARect;
  Integer cutL = 2, cutR = 2;
  // The right part of a split button reaches one pixel into the left part, so that both outlines
  // share one line. If the parts meet at x = 20, the left one draws its right edge at 19 and the
  // right one now starts at 19 too. The corners at the join are cut by 1 instead of 2.
  if (I.ComboPart == cpSplitRight) {
    r.Left -= 1;
    cutL = 1;
  } else if (I.ComboPart == cpSplitLeft) {
    cutR = 1;
  }
  if (!IsToolbarStyle(I)) cutL = cutR = 2;
  const bool transparent = IsTransparentItems(I.ViewType);

  if (transparent) PaintPlixFace(Canvas, ARect, I);
  // On a menu bar the highlight fill is the whole picture: the return skips the outline and also
  // the arrow of a split button.
  if (IsMenuBar(I.ViewType)) {
    if (((pushed || checked) && enabled) || hot) FillRectColor(Canvas, ARect, ThemeHighlight);
    return;
  }
  // Pushed or checked is tested before hot, so such a button keeps its shadow outline under the
  // mouse. The light fill is for a checked button at rest, and it comes before the frame and stays
  // one pixel inside it.
  if ((pushed || checked) && enabled) {
    if (checked && !pushed && I.HoverKind == hkNone) FillRectColor(Canvas, Deflated(r, 1), Theme3DLight);
    CutCornerFrame(Canvas, r, cutL, ThemeBtnShadow, cutR);
  } else if ((hot || (I.ItemOptions & IO_DESIGNING) != 0) && !transparent) {
    // An item being designed but not hovered gets the outline without the fill. Buttons in a group
    // get square corners, since cuts of 0 leave a plain rectangle.
    if (I.HoverKind != hkNone) FillRectColor(Canvas, Deflated(r, 1), ThemeHighlight);
    const bool grouped = I.CustomPosDrawType >= 1 && I.CustomPosDrawType <= 3;
    CutCornerFrame(Canvas, r, grouped ? 0 : cutL, Theme3DDkShadow, grouped ? 0 : cutR);
  }
  // The arrow is centred in ARect, not in the widened r, so the shared edge does not move it.
  if (I.ComboPart == cpSplitRight) PaintDropDownArrow(Canvas, ARect, I);
}

void TTBXPlixGrayTheme::PaintCaption(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& I,
                                     const WideString& ACaption, Cardinal AFormat, bool Rotated) {
  // Pressed and checked captions move by a pixel everywhere but on the menu
  // bar, menu items included; the pack's drawing does the rest (and asks
  // this theme for the text colour).
  TRect r = ARect;
  TTBXItemInfo unshifted = I;
  if ((I.Pushed || I.Checked) && !IsMenuBar(I.ViewType)) {
    OffsetRect(r, 1, 1);
    // The flags are cleared in the copy so that the base painting sees an item at rest and the
    // offset comes from here alone. The text colour does not suffer, because GetItemTextColor
    // reads neither flag.
    unshifted.Pushed = unshifted.Checked = false;
  }
  TTBXDefaultTheme::PaintCaption(Canvas, r, unshifted, ACaption, AFormat, Rotated);
}

void TTBXPlixGrayTheme::PaintCheckMark(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& I) {
  // For ARect = {0, 0, 16, 16} this gives x = 7 and y = 9. The radio mark then fills {5, 5, 11,
  // 11}, and the check mark runs (5,7), (7,9), (11,5) and back one row lower, which makes the
  // stroke two pixels thick.
  const Integer x = (ARect.Left + ARect.Right) / 2 - 1, y = (ARect.Top + ARect.Bottom) / 2 + 1;
  if ((I.ItemOptions & IO_RADIO) != 0) {
    const TRect dot{x - 2, y - 4, x + 4, y + 2};
    // The squarer outline in a blended colour goes first; the disc covers it except near the
    // corners, where it softens the round edge.
    DrawRoundShape(Canvas, dot, 2, Blend(ThemeWindowText, ToolbarColor, 200), clNone);
    DrawRoundShape(Canvas, dot, 6, ThemeWindowText, ThemeWindowText);
  } else {
    PlixPolyline(Canvas, {{x - 2, y - 2}, {x, y}, {x + 4, y - 4}, {x + 4, y - 3}, {x, y + 1}, {x - 2, y - 1},
                          {x - 2, y - 2}},
                 ThemeWindowText);
  }
}

void TTBXPlixGrayTheme::PaintChevron(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& I) {
  // The button face has to be there first, as the pattern is laid over it. The arrows keep a fixed
  // distance from the top right corner on a vertical bar and from the top left on a horizontal
  // one.
  PaintButton(Canvas, ARect, I);
  if (I.IsVertical)
    DrawPattern(Canvas, ARect.Right - 9, ARect.Top + 2, 5, {0x88, 0xD8, 0x70, 0x20, 0x88, 0xD8, 0x70, 0x20},
                ThemeWindowText);
  else
    DrawPattern(Canvas, ARect.Left + 2, ARect.Top + 4, 8, {0xCC, 0x66, 0x33, 0x66, 0xCC}, ThemeWindowText);
}

// ---- edit items -----------------------------------------------------------------

void TTBXPlixGrayTheme::PaintEditFrame(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& I,
                                       const TTBXEditInfo& EditInfo) {
  DrawEditBorder(Canvas, ARect);
  TRect r = Deflated(ARect, GetIntegerMetrics(TMI_EDIT_FRAMEWIDTH));
  // With bw = 14 and ARect = {0, 0, 100, 22} the button becomes {84, 0, 100, 22} deflated to {86,
  // 2, 98, 20}. For a frame width of 2 the field ends at 98 - 12 = 86, just where the button
  // begins. Without the test for bw > 0 a field with no button would grow by 2 into its border.
  const Integer bw = EditInfo.RightBtnWidth;
  if (bw > 0) r.Right -= bw - 2;
  // A disabled field is not filled and shows what is already on the canvas inside the border.
  if (I.Enabled) FillRectColor(Canvas, r, ThemeWindow);
  if (bw > 0) {
    const TRect b = Deflated({ARect.Right - bw - 2, ARect.Top, ARect.Right, ARect.Bottom}, 2);
    PaintEditButton(Canvas, b, I, EditInfo.RightBtnInfo);
  }
}

void TTBXPlixGrayTheme::PaintEditButton(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& I,
                                        const TTBXEditBtnInfo& B) {
  TRect r = ARect;
  r.Left += 1;
  // The meaning of the state bits depends on the button type: EBDS_ flags belong to the drop-down
  // button, EBSS_ flags to the up and down pair.
  const Integer s = B.ButtonState;
  if (B.ButtonType == EBT_DROPDOWN) {
    FillRectColor(Canvas, r, (s & (EBDS_PRESSED | EBDS_HOT)) != 0 ? ThemeBtnFace : ThemeWindow);
    PaintDropDownArrow(Canvas, r, I);
    return;
  }
  const bool disabled = (s & EBSS_DISABLED) != 0;
  if (!disabled) {
    const TColor face = (s & EBSS_HOT) != 0 ? ThemeBtnFace : ThemeWindow;
    // The halves are rounded so that no row is left out. From Top 2 to Bottom 21 the upper half
    // ends before row 12 and the lower one starts at 11; the shared row does no harm, as both have
    // the same colour.
    FillRectColor(Canvas, {r.Left, r.Top, r.Right, (r.Top + r.Bottom + 1) / 2}, face);
    FillRectColor(Canvas, {r.Left, (r.Top + r.Bottom) / 2, r.Right, r.Bottom}, face);
  }
  const TColor arrow = (disabled || !I.Enabled) ? ThemeGrayText : ThemeWindowText;
  // Each arrow moves by a pixel while its own half is pressed. They sit at a quarter and three
  // quarters of the height: for Top 2 and Bottom 20 at y = 6 and y = 15.
  const Integer up = (s & EBSS_UP) != 0 ? 1 : 0, down = (s & EBSS_DOWN) != 0 ? 1 : 0;
  Integer x = (r.Left + r.Right) / 2 + up, y = (3 * r.Top + r.Bottom) / 4 + up;
  PlixFilledPolygon(Canvas, {{x - 2, y + 1}, {x + 2, y + 1}, {x, y - 1}}, arrow);
  x = (r.Left + r.Right) / 2 + down;
  y = (3 * r.Bottom + r.Top) / 4 + down;
  PlixFilledPolygon(Canvas, {{x - 2, y - 1}, {x + 2, y - 1}, {x, y + 1}}, arrow);
}

// ---- docks, panels and floating windows ----------------------------------------

void TTBXPlixGrayTheme::PaintDock(TCanvas*, const TRect&, const TRect&, Integer) {
  // Docks show what the background painting put there.
}

void TTBXPlixGrayTheme::PaintDockPanelNCArea(TCanvas* Canvas, const TRect& R, const TTBXDockPanelInfo& Info) {
  // The face is laid over the whole area first; the caption band and its frame are painted over
  // the top of it when a caption is shown.
  FillRectColor(Canvas, R, ThemeBtnFace);
  if (!Info.ShowCaption) return;
  const TRect band{R.Left + (Info.CaptionMode == 4 ? 6 : 0), R.Top, R.Right, R.Top + 20};
  GradFill(Canvas, band, ThemeBtnHighlight, ThemeBtnFace, true);
  FrameRectColor(Canvas, {R.Left, R.Top + 1, R.Right + 1, R.Top + 19}, ThemeBtnShadow);
}

void TTBXPlixGrayTheme::PaintDockBoundLines(TCanvas* Canvas, TTBXBoundLines Lines, const TRect& R) {
  // These colours are the program's own and have always been so.
  const Integer w = R.Width(), h = R.Height();
  // The lines are placed from the canvas origin; of R only the width and height count.
  if (Lines.Contains(blTop)) DrawLineColor(Canvas, 0, 0, w - 1, 0, clRed);
  if (Lines.Contains(blLeft)) DrawLineColor(Canvas, 0, 0, 0, h, clBlue);
  if (Lines.Contains(blBottom)) DrawLineColor(Canvas, 0, h - 1, w - 1, h - 1, clLime);
  if (Lines.Contains(blRight)) DrawLineColor(Canvas, w, 0, w, h, clYellow);
}

void TTBXPlixGrayTheme::PaintDropDownArrow(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& I) {
  // A checked item shifts its arrow just as a pushed one does, in step with the caption and the
  // image.
  const Integer shift = (I.Pushed || I.Checked) ? 1 : 0;
  const Integer x = (ARect.Left + ARect.Right) / 2 + shift, y = (ARect.Top + ARect.Bottom) / 2 - 1 + shift;
  const TColor c = I.Enabled ? ThemeWindowTextSoft : ThemeGrayText;
  if (I.IsVertical) {
    // A clear brush leaves these two triangles, one pointing left and one right, as bare outlines.
    SolidTools(Canvas, c, clNone);
    Canvas->Polygon({{x - 2, y + 2}, {x - 2, y - 2}, {x - 4, y}});
    Canvas->Polygon({{x + 1, y + 2}, {x + 1, y - 2}, {x + 3, y}});
    Canvas->Brush()->SetStyle(bsSolid);
  } else {
    // For ARect = {0, 0, 12, 20} at rest, x = 6 and y = 9, so the path is (3,10), (6,13), (10,9).
    // GDI leaves out the last point of a polyline, so the right arm stops at (9,10), level with
    // the left one.
    PlixPolyline(Canvas, {{x - 3, y + 1}, {x, y + 4}, {x + 4, y}}, c);
  }
}

void TTBXPlixGrayTheme::PaintCloseGlyph(TCanvas* Canvas, const TRect& R, TColor Color) {
  // Centres a pattern 7 wide and 6 high. Halves are rounded down, so in an 18 x 18 square at the
  // origin it starts at (5, 6).
  DrawPattern(Canvas, (R.Left + R.Right - 7) / 2, (R.Top + R.Bottom - 6) / 2, 7, {0xC6, 0x6C, 0x38, 0x38, 0x6C, 0xC6},
              Color);
}

void TTBXPlixGrayTheme::PaintFloatingBorder(TCanvas* Canvas, const TRect& ARect, const TTBXWindowInfo& Info) {
  const TPoint bs = Info.FloatingBorderSize;
  // The client area is worked out from the border and client sizes, not from the far edges of
  // ARect. A border of 4 and a client of 200 x 100 at the origin give {4, 4, 204, 104}. RedrawPart
  // then picks border, caption and close button independently.
  const TRect client{ARect.Left + bs.X, ARect.Top + bs.Y, ARect.Left + bs.X + Info.ClientWidth,
                     ARect.Top + bs.Y + Info.ClientHeight};
  if ((Info.RedrawPart & WRP_BORDER) != 0) {
    TRect r = ARect;
    FrameRectColor(Canvas, r, ThemeBtnShadow);
    InflateRect(r, -1, -1);
    Edge3D(Canvas, r, ThemeBtnHighlight, ThemeBtnShadow, true);
    // The rest of the border, around the client area.
    FillRectColor(Canvas, {r.Left, r.Top, r.Right, client.Top}, ThemeBtnFace);
    FillRectColor(Canvas, {r.Left, client.Bottom, r.Right, r.Bottom}, ThemeBtnFace);
    FillRectColor(Canvas, {r.Left, client.Top, client.Left, client.Bottom}, ThemeBtnFace);
    FillRectColor(Canvas, {client.Right, client.Top, r.Right, client.Bottom}, ThemeBtnFace);
  }
  if (!Info.ShowCaption) return;
  // The caption lies in the top of that rectangle. If SM_CYCAPTION is 23, ch is 19: the band
  // becomes {4, 4, 204, 23} and the close button the square {185, 4, 204, 23} at its end. The text
  // ends at x = 183 beside the button, or at 202 without one.
  const Integer ch = GetSystemMetrics(SM_CYCAPTION) - 4;
  const TRect band{client.Left, client.Top, client.Right, client.Top + ch};
  const bool closeShown = (Info.CloseButtonState & CDBS_VISIBLE) != 0;
  const TRect close{band.Right - ch, band.Top, band.Right, band.Bottom};
  if ((Info.RedrawPart & WRP_CAPTION) != 0) {
    FillRectColor(Canvas, band, ThemeBtnFace);
    DrawLineColor(Canvas, band.Left - 1, band.Bottom - 2, band.Right + 1, band.Bottom - 2, FSoftShadow);
    DrawLineColor(Canvas, band.Left, band.Bottom - 1, band.Right, band.Bottom - 1, ThemeBtnFace);
    TRect t{band.Left + 2, band.Top, (closeShown ? close.Left : band.Right) - 2, band.Bottom - 2};
    // The clear brush keeps the text from painting a box of its own behind the letters. Its
    // rectangle ends at Bottom - 2, above the soft line.
    Canvas->Brush()->SetStyle(bsClear);
    Canvas->Font()->SetColor(clBtnText);
    Canvas->DrawText(Info.Caption, t, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_HIDEPREFIX);
    Canvas->Brush()->SetStyle(bsSolid);
  }
  if (closeShown && (Info.RedrawPart & WRP_CLOSEBTN) != 0) {
    // The button lays its own background and its stretch of the soft line, since it may be redrawn
    // without the caption. When both are wanted it must come second, because the caption fill
    // covers this square too.
    FillRectColor(Canvas, close, ThemeBtnFace);
    DrawLineColor(Canvas, close.Left, close.Bottom - 2, close.Right, close.Bottom - 2, FSoftShadow);
    const bool pushed = (Info.CloseButtonState & CDBS_PRESSED) != 0;
    const bool hot = (Info.CloseButtonState & CDBS_HOT) != 0;
    TRect glyph = close;
    // Keeps the frame and the glyph clear of the soft line below.
    glyph.Bottom -= 2;
    if (hot || pushed) {
      CutCornerFrame(Canvas, glyph, 1, ThemeBtnShadow, 1);
      const TRect face = Deflated(glyph, 1);
      if (pushed)
        FillRectColor(Canvas, face, ThemeBtnHighlight);
      else
        DitherRect(Canvas, face, ThemeBtnFace, Blend(ThemeBtnHighlight, ThemeBtnFace, 192));
    }
    // The shift comes after frame and face are drawn, so that only the cross moves when pressed.
    if (pushed) OffsetRect(glyph, 1, 1);
    PaintCloseGlyph(Canvas, glyph, ThemeBtnText);
  }
}

void TTBXPlixGrayTheme::PaintFrame(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo&) {
  TRect r = ARect;
  Edge3D(Canvas, r, ThemeBtnShadow, ThemeBtnHighlight, true);
  Edge3D(Canvas, r, ThemeBtnFace, ThemeBtnFace, false);
}

// ---- images -----------------------------------------------------------------------

void TTBXPlixGrayTheme::PaintImage(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& I,
                                   TCustomImageList* ImageList, Integer ImageIndex) {
  // A missing list or an index outside it, such as -1 for no picture, draws nothing.
  if (ImageList == nullptr || ImageIndex < 0 || ImageIndex >= ImageList->Count()) return;
  Integer x = ARect.Left, y = ARect.Top;
  // PNG lists are handled before the general case because they fade by opacity, 48 instead of 255,
  // and so skip the dark-background test. A disabled picture stays unshifted even when it is
  // checked.
  if (auto* png = dynamic_cast<TPlixPngImageList*>(ImageList)) {
    // PNGs fade when disabled; a hovered one takes the plain drawing.
    if (I.Enabled && (I.Pushed || I.Checked)) {
      ++x;
      ++y;
    }
    DrawPngImage(png, ImageIndex, Canvas, x, y, I.Enabled ? 255 : 48, 0);
    return;
  }
  if (!I.Enabled) {
    if (Luminance(GetItemImageBackground(I)) < 80) {
      // On a dark background a faded picture vanishes; its silhouette shows.
      TBitmap image;
      // If the picture cannot be fetched, nothing is drawn.
      if (!ImageList->GetBitmap(ImageIndex, &image)) return;
      const TColor c = ColorToRGB(ThemeBtnShadow);
      for (Integer row = 0; row < image.Height(); ++row) {
        // The row is read as four bytes per pixel with the opacity in the fourth. Pixels at least
        // half opaque are set in the shadow colour; the others let the background through.
        const Byte* line = image.ScanLine(row);
        for (Integer col = 0; col < image.Width(); ++col)
          if (line[col * 4 + 3] >= 128) Canvas->SetPixel(x + col, y + row, c);
      }
    } else {
      ImageList->Draw(Canvas, x, y, ImageIndex, false);
    }
    return;
  }
  // Disabled items have returned by now, so the shift applies to enabled ones only.
  if (I.Pushed || I.Checked) {
    ++x;
    ++y;
  }
  ImageList->Draw(Canvas, x, y, ImageIndex, true);
}

void TTBXPlixGrayTheme::PaintMDIButton(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& I,
                                       Integer ButtonKind) {
  // The face is painted before the kind is looked at, so a kind without a glyph still shows as an
  // empty button.
  PaintButton(Canvas, ARect, I);
  Integer index = -1;
  switch (ButtonKind) {
    case MDIBT_CLOSE: index = 0; break;
    case MDIBT_MINIMIZE: index = 2; break;
    case MDIBT_RESTORE: index = 3; break;
    default: return;  // no maximise glyph on a maximised window
  }
  if (SharedGlyphs == nullptr) return;
  const Integer shift = I.Pushed ? 1 : 0;
  // In a 16 x 16 button at the origin the glyph starts at (4, 4), or at (5, 5) while pushed.
  const Integer x = (ARect.Left + ARect.Right - TGlyphList::Width) / 2 + shift;
  const Integer y = (ARect.Top + ARect.Bottom - TGlyphList::Height - 1) / 2 + shift;
  DrawPattern(Canvas, x, y, TGlyphList::Width, SharedGlyphs->Glyphs[static_cast<std::size_t>(index)], clBtnText);
}

// ---- menus and pop-ups ----------------------------------------------------------

void TTBXPlixGrayTheme::PaintMenuItem(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& I) {
  const Integer w = TBXMenuCheckWidth;
  const bool combo = (I.ItemOptions & IO_COMBO) != 0;
  TRect frame = ARect;
  // An enabled combo item is highlighted in two pieces. With w = 18 and a right edge of 200 the
  // frame ends at 181 and the arrow field covers 182 to 200, which leaves column 181 as a gap
  // between them. A disabled one keeps its full width.
  if (combo && I.Enabled) frame.Right -= w + 1;
  PaintMenuItemFrame(Canvas, frame, I);
  if (combo && I.Enabled && I.HoverKind != hkNone)
    FillRectColor(Canvas, {ARect.Right - w, ARect.Top, ARect.Right, ARect.Bottom}, ThemeHighlight);
  if ((I.ItemOptions & IO_SUBMENUITEM) != 0) {
    // With w = 18 and a right edge of 200 the arrow starts at 200 - 36 / 3 = 188. Taking y as half
    // of Bottom gives the middle for an item whose rectangle starts at 0.
    const Integer x = ARect.Right - 2 * w / 3, y = ARect.Bottom / 2;
    TColor c = FSoftShadow;
    if (I.Enabled)
      c = I.HoverKind != hkNone ? ThemeHighlightText : ThemeMenuText;
    else if (I.HoverKind == hkKeyboardHover)
      c = ThemeBtnShadow;
    PlixFilledPolygon(Canvas, {{x, y - 3}, {x, y + 3}, {x + 3, y}}, c);
  }
}

void TTBXPlixGrayTheme::PaintMenuItemFrame(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& I) {
  // An item that is not hot paints nothing here, so the menu's own background stays visible.
  if (IsItemHot(I)) PaintBackgnd(Canvas, ARect, ARect, ARect, ThemeHighlight, false, VT_UNKNOWN);
}

void TTBXPlixGrayTheme::PaintPageScrollButton(TCanvas* Canvas, const TRect& ARect, Integer ButtonType, bool Hot) {
  const TRect inner = Deflated(ARect, 1);
  if (Hot)
    DitherRect(Canvas, inner, ThemeBtnFace, ThemeBtnHighlight);
  else
    FillRectColor(Canvas, inner, ThemeBtnFace);
  CutCornerFrame(Canvas, ARect, 1, NearestBlend(ThemeWindow, ThemeBtnShadow, 64), 1);
  // The outline skips its four corner pixels and the fill stops one pixel inside, so the corners
  // are set by hand or they would keep old content.
  const TColor face = ColorToRGB(clBtnFace);
  Canvas->SetPixel(ARect.Left, ARect.Top, face);
  Canvas->SetPixel(ARect.Right - 1, ARect.Top, face);
  Canvas->SetPixel(ARect.Left, ARect.Bottom - 1, face);
  Canvas->SetPixel(ARect.Right - 1, ARect.Bottom - 1, face);
  // The arrow size follows the shorter side, in whole numbers from left to right: a side of 15
  // gives 7, then 21, then 5.
  const Integer half = std::min(ARect.Width(), ARect.Height()) / 2 * 3 / 4;
  PaintArrowGlyph(Canvas, ARect, ButtonType, half, clBtnText);
}

void TTBXPlixGrayTheme::PaintPopupNCArea(TCanvas* Canvas, const TRect& R, const TTBXPopupInfo& PopupInfo) {
  FrameRectColor(Canvas, R, NearestBlend(ThemeBtnShadow, clBlack, 127));
  const TRect inner = Deflated(R, 1);
  // List boxes are picked out first; after them whatever is not a toolbox counts as a menu and
  // takes the shared menu colour.
  const Integer v = PopupInfo.ViewType;
  // Menus here are always flat, as on the desktops the program knows.
  if ((v & VT_LISTBOX) == VT_LISTBOX)
    FillRectColor(Canvas, inner, clWindow);
  else if ((v & VT_TOOLBOX) != VT_TOOLBOX)
    FillRectColor(Canvas, inner, TBXPackColors().MenuColor);
  else
    FillRectColor(Canvas, inner, ThemeBtnFace);
}

void TTBXPlixGrayTheme::PaintSeparator(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& I, bool Horizontal,
                                       bool) {
  // A disabled separator leaves only an empty gap.
  if (!I.Enabled) return;
  if (Horizontal) {
    const Integer y = ARect.Bottom / 2;
    DrawLineColor(Canvas, ARect.Left + 1, y, ARect.Right - 1, y, Lighten(ThemeBtnFace, -16));
  } else {
    const Integer x = ARect.Right / 2;
    DrawLineColor(Canvas, x, ARect.Top + 3, x, ARect.Bottom - 3, ThemeBtnShadow);
  }
}

// ---- toolbars, frame controls and the status bar ---------------------------------

void TTBXPlixGrayTheme::PaintToolbarNCArea(TCanvas* Canvas, const TRect& R, const TTBXToolbarInfo& Info) {
  TRect r = R;
  const bool menuBar = IsMenuBar(Info.ViewType);
  if (menuBar || (Info.ViewType & VT_NORMALTOOLBAR) == VT_NORMALTOOLBAR) {
    if (menuBar)
      GradFill(Canvas, r, NearestBlend(ThemeMenu, ThemeBtnShadow, 64), ThemeMenu, true);
    else
      FillRectColor(Canvas, r, ThemeBtnFace);
    if (Info.SingleBorder) Edge3D(Canvas, r, ThemeBtnHighlight, ThemeBtnShadow, true);
  } else {
    if (Info.SingleBorder) Edge3D(Canvas, r, ThemeBtnHighlight, ThemeBtnShadow, true);
    // Other kinds of view are filled with the brush the canvas carries at this point, not with a
    // colour chosen here.
    Canvas->FillRect(r);
  }
  // Taken afresh from R, so that grip and close button sit at the same place with or without the
  // single border.
  r = Deflated(R, 1);

  const Integer g = GripSize(Info.DragHandleStyle);
  const bool hasClose = (Info.CloseButtonState & CDBS_VISIBLE) != 0;
  // The close button belongs to the grip: a bar that cannot be dragged, or whose grip size is 0,
  // shows neither.
  if (Info.AllowDrag && g > 0) {
    const TColor s = Lighten(ThemeBtnFace, -48);
    // The shades fade from the upper left to the lower right pixel of each 2 x 2 dot. A vertical
    // bar exchanges the position of the dots, but the shading inside a dot stays the same.
    const TColor dot[4] = {NearestBlend(ThemeBtnFace, s, 64), NearestBlend(ThemeBtnFace, s, 48),
                           NearestBlend(ThemeBtnFace, s, 32), NearestBlend(ThemeBtnFace, s, 16)};
    // Grip dots are laid out along the strip in (along, across) terms; a
    // vertical toolbar exchanges x and y.
    auto putDot = [&](Integer along, Integer across) {
      const Integer x = Info.IsVertical ? along : across, y = Info.IsVertical ? across : along;
      Canvas->SetPixel(x, y, ColorToRGB(dot[0]));
      Canvas->SetPixel(x + 1, y, ColorToRGB(dot[1]));
      Canvas->SetPixel(x, y + 1, ColorToRGB(dot[2]));
      Canvas->SetPixel(x + 1, y + 1, ColorToRGB(dot[3]));
    };
    const Integer stripStart = Info.IsVertical ? r.Left : r.Top;
    const Integer stripEnd = Info.IsVertical ? r.Right : r.Bottom;
    const Integer lead = Info.IsVertical ? r.Top : r.Left;
    // With the strip starting at 1 and g = 10 the dots begin at 5, or at 13 when the close button
    // takes up 1 to 10.
    const Integer start = stripStart + 4 + (hasClose ? g - 2 : 0);
    if (Info.DragHandleStyle == DHS_DOUBLE) {
      // From 5 with a strip end of 30, a takes 5, 13 and 21, and the second row adds 9, 17 and 25.
      // The limit of stripEnd - 5 keeps that last dot, two pixels long, inside the strip.
      for (Integer a = start; a < stripEnd - 5; a += 8) {
        putDot(a, lead + 3);
        putDot(a + 4, lead + 6);
      }
    } else if (Info.DragHandleStyle == DHS_SINGLE) {
      for (Integer a = start; a < stripEnd - 5; a += 4) putDot(a, lead + 5);
    }
    if (hasClose) {
      // The close button sits at the start of the strip, above the dots.
      const TRect b{r.Left, r.Top, r.Left + g, r.Top + g};
      const bool pushed = (Info.CloseButtonState & CDBS_PRESSED) != 0;
      const bool hot = (Info.CloseButtonState & CDBS_HOT) != 0;
      // At rest no face is drawn, as the strip's background was painted just before. Pushed takes
      // precedence over hot.
      if (pushed)
        DitherRect(Canvas, b, ThemeBtnHighlight, Blend(ThemeBtnHighlight, ThemeBtnFace, 126));
      else if (hot)
        DitherRect(Canvas, b, ThemeBtnFace, Blend(ThemeBtnHighlight, ThemeBtnFace, 192));
      if (pushed || hot) CutCornerFrame(Canvas, b, 1, NearestBlend(ThemeBtnShadow, ThemeBtnFace, 191), 1);
      TRect glyph = b;
      if (pushed) OffsetRect(glyph, 1, 1);
      PaintCloseGlyph(Canvas, glyph, ThemeBtnText);
    }
  }
}

void TTBXPlixGrayTheme::PaintFrameControl(TCanvas* Canvas, const TRect& R, Integer Kind, Integer State,
                                          Integer Params) {
  const bool disabled = (State & PFS_DISABLED) != 0;
  if (Kind == PFC_CHECKBOX) {
    FrameRectColor(Canvas, R, ThemeBtnShadow);
    const TRect inner = Deflated(R, 1);
    // A box that is held down looks like a disabled one: both use the face colour instead of the
    // window colour.
    FillRectColor(Canvas, inner, (disabled || (State & PFS_PUSHED) != 0) ? ThemeBtnFace : ThemeWindow);
    // The mixed state gets the same mark as the checked one. For R = {0, 0, 13, 13} x is 5 and y
    // is 7, and the mark runs through (3,7), (5,9), (9,5), (9,3), (5,7) and (3,5).
    if ((State & (PFS_CHECKED | PFS_MIXED)) != 0) {
      const Integer x = (inner.Left + inner.Right) / 2 - 1, y = (inner.Top + inner.Bottom) / 2 + 1;
      PlixFilledPolygon(Canvas, {{x - 2, y}, {x, y + 2}, {x + 4, y - 2}, {x + 4, y - 4}, {x, y}, {x - 2, y - 2}, {x - 2, y}},
                    ThemeWindowText);
    }
  } else if (Kind == PFC_RADIOBUTTON) {
    // Three filled shapes are stacked, each smaller than the one before, so the order must stay.
    // For R = {0, 0, 13, 13} the shadow shape is {1, 1, 12, 12}, the inside {2, 2, 11, 11}, which
    // leaves a ring of one pixel, and the dot {4, 4, 9, 9}.
    TRect r = Deflated(R, 1);
    DrawRoundShape(Canvas, r, 3, ThemeBtnShadow, ThemeBtnShadow);
    r = Deflated(r, 1);
    DrawRoundShape(Canvas, r, 3, ThemeBtnFace, disabled ? ThemeBtnFace : ThemeWindow);
    if ((State & PFS_CHECKED) != 0) DrawRoundShape(Canvas, Deflated(r, 2), 2, ThemeWindowText, ThemeWindowText);
  } else {
    TTBXDefaultTheme::PaintFrameControl(Canvas, R, Kind, State, Params);
  }
}

void TTBXPlixGrayTheme::PaintStatusBar(TCanvas* Canvas, const TRect& R, Integer Part) {
  switch (Part) {
    case SBP_BODY: FillRectColor(Canvas, R, ThemeBtnFace); break;
    case SBP_PANE:
    case SBP_LASTPANE:
      // The dark and light lines stand at R.Right and the column after it, past the pane's own
      // area. The last pane gets them as well.
      DrawLineColor(Canvas, R.Right, R.Top + 4, R.Right, R.Bottom - 3, ThemeBtnShadow);
      DrawLineColor(Canvas, R.Right + 1, R.Top + 4, R.Right + 1, R.Bottom - 3, ThemeBtnHighlight);
      break;
    case SBP_GRIPPER: {
      auto shade = [](Integer W) { return ColorToRGB(NearestBlend(ThemeBtnFace, ThemeBtnShadow, W)); };
      const TColor lit72 = ColorToRGB(NearestBlend(ThemeBtnFace, ThemeBtnHighlight, 72));
      const TColor lit96 = ColorToRGB(NearestBlend(ThemeBtnFace, ThemeBtnHighlight, 96));
      const TColor lit128 = ColorToRGB(NearestBlend(ThemeBtnFace, ThemeBtnHighlight, 128));
      // Six dots, 4 pixels apart, form a triangle in the lower right corner: three in the bottom
      // row, two above them and one on top.
      const TPoint anchors[6] = {{R.Right - 12, R.Bottom - 4}, {R.Right - 8, R.Bottom - 4}, {R.Right - 4, R.Bottom - 4},
                                 {R.Right - 8, R.Bottom - 8},  {R.Right - 4, R.Bottom - 8}, {R.Right - 4, R.Bottom - 12}};
      // Each dot darkens from 16 to 64 across its 2 x 2 pixels and has a light edge to the right
      // and below. The lowest dot's edge ends at Right - 2 and Bottom - 2, so the grip stays
      // inside R.
      for (const TPoint& p : anchors) {
        Canvas->SetPixel(p.X, p.Y, shade(16));
        Canvas->SetPixel(p.X, p.Y + 1, shade(32));
        Canvas->SetPixel(p.X + 1, p.Y, shade(48));
        Canvas->SetPixel(p.X + 1, p.Y + 1, shade(64));
        Canvas->SetPixel(p.X + 1, p.Y + 2, lit72);
        Canvas->SetPixel(p.X + 2, p.Y + 2, lit128);
        Canvas->SetPixel(p.X + 2, p.Y + 1, lit96);
      }
      break;
    }
    default: break;
  }
}
