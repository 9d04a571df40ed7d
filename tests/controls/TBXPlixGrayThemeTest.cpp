/*
 * Checks what TTBXPlixGrayTheme answers and paints, mostly by reading single pixels back from a
 * small bitmap. GrayThemeTest owns the theme and the bitmap; a test picks the palette with
 * UseBase, wipes the canvas with Clear, calls a paint method and compares the result of At with a
 * palette colour passed through Rgb. The palette is global, so the theme has to be told of a
 * change before it paints, and the expected colours have to be read after it.
 */
#include <gtest/gtest.h>

#include <memory>

#include "ThemeFixture.h"
#include "controls/PlixPngImageList.h"
#include "controls/TBXPlixGrayTheme.h"
#include "platform/gr32/Bitmap32.h"
#include "platform/toolbar/TBXViews.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/WinApi.h"

namespace {

constexpr TColor Backdrop = RGB(1, 2, 3);
constexpr TColor DarkBase = RGB(40, 44, 60);

// A theme of its own on a bitmap canvas filled with a colour no palette
// entry has, so every pixel the theme sets shows.
class GrayThemeTest : public ThemeTest {
protected:
  // The base fixture goes first, as it starts the window layer's test mode and sets the palette
  // before the theme is built. Tests that do not call UseBase run on that Windows palette, and the
  // canvas starts at 40 by 30.
  void SetUp() override {
    ThemeTest::SetUp();
    Theme = std::make_unique<TTBXPlixGrayTheme>(PlixGrayThemeName);
    Theme->SetupColorCache();
    Clear(40, 30);
  }
  // Undoes the global state step by step: the theme object goes, the pack returns to its own
  // theme, the hooks are emptied, and only then does the base fixture end the test mode. Without
  // the reset a theme chosen by SelectStartupToolbarTheme would still be current in the next test.
  void TearDown() override {
    Theme.reset();
    TBXSetTheme("Default");
    SpTBXHooks() = {};
    ThemeTest::TearDown();
  }
  // Palette first, then the cache, in the same order as SetUp. Expected colours must be read after
  // this call, since it rewrites the palette entries.
  void UseBase(TColor Base) {
    SetThemeColor(Base);
    Theme->SetupColorCache();
  }
  void Clear(Integer W, Integer H) { FillBitmap(Bmp, W, H, Backdrop); }
  TCanvas* C() { return Bmp.Canvas(); }
  TColor At(Integer X, Integer Y) { return Bmp.Canvas()->Pixel(X, Y); }
  static TColor Rgb(TColor Color) { return ColorToRGB(Color); }
  // Gradients land within a step of their end colours at the edges.
  static ::testing::AssertionResult Near(TColor Got, TColor Want) {
    const TColor g = ColorToRGB(Got), w = ColorToRGB(Want);
    for (Integer shift : {0, 8, 16}) {
      const Integer a = (g >> shift) & 0xFF, b = (w >> shift) & 0xFF;
      // Each channel may be off by up to 2 in either direction: 100 against 102 passes, 100
      // against 103 fails.
      if (a - b > 2 || b - a > 2) return ::testing::AssertionFailure() << std::hex << g << " is not near " << w;
    }
    return ::testing::AssertionSuccess();
  }
  TBitmap Bmp;
  std::unique_ptr<TTBXPlixGrayTheme> Theme;
};

// Sets only the view and the options; a test adds the state it is about. IO_APPACTIVE is part of
// the plain state, since ItemTextColours expects grey text on a menu bar without it.
TTBXItemInfo ToolbarButton() {
  TTBXItemInfo i;
  i.ViewType = VT_NORMALTOOLBAR;
  i.ItemOptions = IO_TOOLBARSTYLE | IO_APPACTIVE;
  return i;
}

TEST_F(GrayThemeTest, StartUpSelectsTheRegisteredThemeAndSetsThePackColours) {
  EXPECT_TRUE(IsTBXThemeAvailable("PlixGray"));
  // The pack keeps its rule: the name is taken now.
  EXPECT_THROW(RegisterTBXTheme("PlixGray", TTBXPlixGrayTheme::StaticClass()), ETBXThemeError);
  RegisterPlixGrayTheme();  // a second registration by the program is harmless

  // One call is expected to do three things: set the palette from the base, make the theme current
  // and pass the palette's menu and toolbar colours on to the pack.
  SelectStartupToolbarTheme(DarkBase);
  EXPECT_EQ(TBXCurrentThemeName(), "PlixGray");
  ASSERT_NE(dynamic_cast<TTBXPlixGrayTheme*>(CurrentTheme()), nullptr);
  EXPECT_EQ(ThemeBtnFace, DarkBase);
  EXPECT_EQ(TBXPackColors().MenuColor, ThemeMenu);
  EXPECT_EQ(TBXPackColors().MenuTextColor, ThemeWindowText);
  EXPECT_EQ(TBXPackColors().ToolbarColor, ThemeBtnFace);
  EXPECT_EQ(TBXPackColors().ToolbarTextColor, ThemeWindowText);
  EXPECT_EQ(CurrentTheme()->GetPopupShadowType(), 3);
  EXPECT_EQ(CurrentTheme()->GetViewColor(VT_NORMALTOOLBAR), DarkBase);

  // Switching back to the pack's theme frees the instance; the glyphs shared
  // by the instances go with the last one.
  const Integer before = TTBXPlixGrayTheme::InstanceCount();
  TBXSetTheme("Default");
  // Compared with the count just before instead of zero, because the fixture's own Theme is alive
  // as well.
  EXPECT_EQ(TTBXPlixGrayTheme::InstanceCount(), before - 1);
}

TEST_F(GrayThemeTest, MetricsAndViewAnswers) {
  struct Row {
    Integer Id, Value;
  };
  for (Row r : {Row{10, 12}, Row{65, 14}, Row{36, 1}, Row{37, 2}, Row{60, 2}, Row{61, 2}, Row{62, 1}})
    EXPECT_EQ(Theme->GetIntegerMetrics(r.Id), r.Value) << r.Id;
  for (Integer id = 4; id <= 7; ++id) EXPECT_FALSE(Theme->GetBooleanMetrics(id));
  TTBXMargins m;
  Theme->GetMargins(MID_STATUSPANE, m);
  EXPECT_EQ(m.RightWidth, 2);
  EXPECT_EQ(m.BottomHeight, 2);

  // Has to come before the table below: a row copies the palette entry when it is built and would
  // keep the old colour.
  UseBase(DarkBase);
  struct ViewRow {
    Integer Kind;
    TColor Colour;
    Integer Border;
  };
  for (ViewRow v : {ViewRow{VT_NORMALTOOLBAR, ThemeBtnFace, 2}, ViewRow{VT_MENUBAR, ThemeBtnFace, 2},
                    ViewRow{VT_POPUPMENU, ThemeMenu, 3}, ViewRow{VT_CHEVRONMENU, ThemeMenu, 3},
                    ViewRow{VT_LISTBOX, ThemeWindow, 2}, ViewRow{VT_TOOLBOX, ThemeWindow, 3},
                    ViewRow{VT_NORMALDOCKPANEL, ThemeBtnFace, 2}, ViewRow{VT_UNKNOWN, ThemeBtnFace, 0}}) {
    EXPECT_EQ(Theme->GetViewColor(v.Kind), v.Colour) << std::hex << v.Kind;
    TPoint b;
    Theme->GetViewBorder(v.Kind, b);
    EXPECT_EQ(b.X, v.Border) << std::hex << v.Kind;
    EXPECT_EQ(b.Y, v.Border) << std::hex << v.Kind;
  }
  // A floating toolbar gets the system's window frame in place of the 2 pixels in the table: the
  // dialog frame when its size is fixed, the sizing frame with VT_SIZEABLE.
  TPoint fixed, sizing;
  Theme->GetViewBorder(VT_NORMALTOOLBAR | VT_FLOATING, fixed);
  Theme->GetViewBorder(VT_NORMALTOOLBAR | VT_FLOATING | VT_SIZEABLE, sizing);
  EXPECT_EQ(fixed.X, GetSystemMetrics(SM_CXDLGFRAME));
  EXPECT_EQ(sizing.Y, GetSystemMetrics(SM_CYFRAME));
}

// A disabled item is decided before its hover: grey in these rows, except for keyboard hover in a
// popup menu, which gives the shadow colour. Enabled items take the highlight text under hover in
// menus and on the menu bar, but not on a toolbar, where hover gives the button text.
TEST_F(GrayThemeTest, ItemTextColours) {
  UseBase(DarkBase);
  struct Row {
    Integer View, Options;
    bool Enabled;
    TTBXHoverKind Hover;
    TColor Expected;
  };
  const Integer tb = IO_TOOLBARSTYLE | IO_APPACTIVE, menu = IO_APPACTIVE;
  for (Row r : {Row{VT_POPUPMENU, menu, false, hkKeyboardHover, ThemeBtnShadow},
                Row{VT_POPUPMENU, menu, false, hkMouseHover, ThemeGrayText},
                Row{VT_NORMALTOOLBAR, tb, false, hkKeyboardHover, ThemeGrayText},
                Row{VT_POPUPMENU, menu, true, hkMouseHover, ThemeHighlightText},
                Row{VT_POPUPMENU, menu, true, hkNone, ThemeMenuText},
                Row{VT_MENUBAR, tb, true, hkKeyboardHover, ThemeHighlightText},
                Row{VT_MENUBAR, IO_TOOLBARSTYLE, true, hkNone, ThemeGrayText},
                Row{VT_MENUBAR, tb, true, hkNone, ThemeMenuText},
                Row{VT_NORMALTOOLBAR, tb, true, hkMouseHover, ThemeBtnText}}) {
    TTBXItemInfo i;
    i.ViewType = r.View;
    i.ItemOptions = r.Options;
    i.Enabled = r.Enabled;
    i.HoverKind = r.Hover;
    EXPECT_EQ(Theme->GetItemTextColor(i), r.Expected) << std::hex << r.View << " " << r.Options << " " << r.Enabled
                                                      << " " << r.Hover;
  }
}

// The expected numbers fit (A * W + B * (255 - W)) / 256, rounded down. For red in the last row
// that is (10 * 64 + 110 * 191) / 256 = 21650 / 256 = 84. The divisor of 256 is also why full
// weight turns 255 into 254: 255 * 255 / 256.
TEST_F(GrayThemeTest, ColourOperationsFollowTheirFormulas) {
  struct BlendRow {
    TColor A, B;
    Integer W;
    TColor Expected;
  };
  for (BlendRow r : {BlendRow{RGB(255, 255, 255), RGB(0, 0, 0), 255, RGB(254, 254, 254)},
                     BlendRow{RGB(255, 255, 255), RGB(0, 0, 0), 0, RGB(0, 0, 0)},
                     BlendRow{RGB(200, 100, 50), RGB(0, 0, 0), 128, RGB(100, 50, 25)},
                     BlendRow{RGB(10, 20, 30), RGB(110, 120, 130), 64, RGB(84, 94, 104)}})
    EXPECT_EQ(Blend(r.A, r.B, r.W), r.Expected);
  EXPECT_EQ(NearestBlend(RGB(10, 20, 30), RGB(110, 120, 130), 64), RGB(84, 94, 104));
  EXPECT_EQ(Lighten(RGB(250, 10, 100), 16), RGB(255, 26, 116));
  EXPECT_EQ(Lighten(RGB(250, 10, 100), -16), RGB(234, 0, 84));
  EXPECT_EQ(Luminance(RGB(255, 255, 255)), 255);
  EXPECT_EQ(Luminance(RGB(100, 0, 0)), 29);
  EXPECT_EQ(Luminance(RGB(0, 100, 0)), 58);
  EXPECT_EQ(Luminance(RGB(0, 0, 100)), 11);
}

TEST_F(GrayThemeTest, MenuBarBackgroundIsAGradientAndTransparentPaintsNothing) {
  UseBase(DarkBase);
  Clear(20, 20);
  const TRect r{0, 0, 20, 20};
  Theme->PaintBackgnd(C(), r, r, {0, 0, 20, 10}, clRed, true, VT_MENUBAR);
  EXPECT_EQ(At(5, 5), Backdrop);
  // The menu bar ignores the colour passed in and runs from the shadowed menu colour at the top to
  // ThemeMenu at the bottom.
  Theme->PaintBackgnd(C(), r, r, r, clRed, false, VT_MENUBAR);
  EXPECT_TRUE(Near(At(5, 0), Blend(ThemeMenu, ThemeBtnShadow, 64)));
  EXPECT_TRUE(Near(At(5, 19), ThemeMenu));
  // Guards the two checks above: with equal ends a flat fill would pass them both.
  EXPECT_NE(Blend(ThemeMenu, ThemeBtnShadow, 64), ThemeMenu);
  Clear(20, 20);
  Theme->PaintBackgnd(C(), r, r, {0, 0, 20, 10}, clRed, false, VT_NORMALTOOLBAR);
  EXPECT_EQ(At(5, 5), Rgb(ThemeBtnFace));
  EXPECT_EQ(At(5, 15), Backdrop);  // the clip holds
  // VT_TRANSPARENTITEMS makes the toolbar use the colour passed in, which the plain toolbar above
  // ignored in favour of ThemeBtnFace. The clip is the full rectangle now, so row 15 is painted.
  Theme->PaintBackgnd(C(), r, r, r, clRed, false, VT_NORMALTOOLBAR | VT_TRANSPARENTITEMS);
  EXPECT_EQ(At(5, 15), Rgb(clRed));
}

TEST_F(GrayThemeTest, CheckedAndHotButtons) {
  UseBase(DarkBase);
  const TRect r{0, 0, 24, 22};
  TTBXItemInfo i = ToolbarButton();
  i.Checked = true;
  Theme->PaintButton(C(), r, i);
  EXPECT_EQ(At(12, 11), Rgb(Theme3DLight));
  EXPECT_EQ(At(12, 0), Rgb(ThemeBtnShadow));
  EXPECT_EQ(At(23, 11), Rgb(ThemeBtnShadow));
  EXPECT_EQ(At(0, 0), Backdrop);  // the cut corner

  // Pressing it keeps the frame and shows what is beneath.
  Clear(40, 30);
  i.Pushed = true;
  i.HoverKind = hkMouseHover;
  Theme->PaintButton(C(), r, i);
  EXPECT_EQ(At(12, 11), Backdrop);
  EXPECT_EQ(At(12, 21), Rgb(ThemeBtnShadow));

  // Hot: a highlighted face in a dark frame.
  Clear(40, 30);
  i = ToolbarButton();
  i.HoverKind = hkMouseHover;
  Theme->PaintButton(C(), r, i);
  EXPECT_EQ(At(12, 11), Rgb(ThemeHighlight));
  EXPECT_EQ(At(0, 11), Rgb(Theme3DDkShadow));
  EXPECT_EQ(At(1, 0), Backdrop);   // cut of 2
  EXPECT_EQ(At(2, 0), Rgb(Theme3DDkShadow));

  // A plain disabled button paints nothing.
  Clear(40, 30);
  i = ToolbarButton();
  i.Enabled = false;
  Theme->PaintButton(C(), r, i);
  EXPECT_EQ(At(12, 11), Backdrop);
  EXPECT_EQ(At(0, 11), Backdrop);
}

TEST_F(GrayThemeTest, SplitButtonPartsCutByOneAndTheRightPartDrawsTheArrow) {
  UseBase(DarkBase);
  TTBXItemInfo i = ToolbarButton();
  i.Checked = true;
  i.ComboPart = cpSplitLeft;
  Theme->PaintButton(C(), {0, 0, 20, 22}, i);
  EXPECT_EQ(At(19, 1), Rgb(ThemeBtnShadow));  // (R1, T+1): a cut of 1
  EXPECT_EQ(At(18, 0), Rgb(ThemeBtnShadow));
  EXPECT_EQ(At(19, 0), Backdrop);
  EXPECT_EQ(At(1, 0), Backdrop);  // the left keeps its cut of 2
  EXPECT_EQ(At(2, 0), Rgb(ThemeBtnShadow));

  // The right part's frame reaches column 19, which the left part has just painted, so the canvas
  // must be clean for the check of the corner.
  Clear(40, 30);
  i.Checked = false;
  i.HoverKind = hkMouseHover;
  i.ComboPart = cpSplitRight;
  Theme->PaintButton(C(), {20, 0, 32, 22}, i);
  // The frame starts one pixel further left with a cut of 1 there.
  EXPECT_EQ(At(19, 1), Rgb(Theme3DDkShadow));
  EXPECT_EQ(At(19, 0), Backdrop);
  // The arrow's tip: (X, Y + 4) with X = 26, Y = 10.
  EXPECT_EQ(At(26, 14), Rgb(ThemeWindowTextSoft));
}

TEST_F(GrayThemeTest, GroupedButtonsJoinWithOnlyTheOuterEndsRounded) {
  UseBase(DarkBase);
  Clear(72, 22);
  TTBXItemInfo i = ToolbarButton();
  // This flag in the view, not the item options, switches buttons to the joined style;
  // CustomPosDrawType then tells the left end, the middle and the right end apart as 1, 2 and 3.
  i.ViewType |= VT_TRANSPARENTITEMS;
  for (Integer type = 1; type <= 3; ++type) {
    i.CustomPosDrawType = type;
    Theme->PaintButton(C(), {(type - 1) * 24, 0, type * 24, 22}, i);
  }
  // Outer corners are rounded away, showing the background.
  EXPECT_EQ(At(0, 0), Backdrop);
  EXPECT_EQ(At(71, 0), Backdrop);
  // The ends carry the outline on their outer sides only.
  EXPECT_EQ(At(0, 11), Rgb(ThemeBtnShadow));
  EXPECT_EQ(At(70, 11), Rgb(ThemeBtnShadow));
  EXPECT_NE(At(23, 11), Rgb(ThemeBtnShadow));
  EXPECT_NE(At(48, 11), Rgb(ThemeBtnShadow));
  // The middle piece is square with a full frame, right against its
  // neighbours: no background at the joins.
  for (TPoint p : {TPoint{24, 0}, TPoint{47, 0}, TPoint{24, 21}, TPoint{47, 21}, TPoint{24, 11}, TPoint{47, 11}})
    EXPECT_EQ(At(p.X, p.Y), Rgb(ThemeBtnShadow)) << p.X << "," << p.Y;
  for (Integer y = 2; y < 19; ++y) {
    EXPECT_NE(At(23, y), Backdrop) << y;
    EXPECT_NE(At(48, y), Backdrop) << y;
  }
  // Faces run from the highlight at the top to the dark face at the bottom.
  EXPECT_TRUE(Near(At(35, 1), ThemeBtnHighlight));
  EXPECT_TRUE(Near(At(35, 20), ThemeBtnFaceDark));

  // A stand-alone button of such a toolbar is a flat dark face.
  Clear(24, 22);
  // Zero means a button outside any group: its corners are not rounded, so even the corner pixel
  // has the face colour.
  i.CustomPosDrawType = 0;
  Theme->PaintButton(C(), {0, 0, 24, 22}, i);
  EXPECT_EQ(At(0, 0), Rgb(ThemeBtnFaceDark));
  i.HoverKind = hkMouseHover;
  Theme->PaintButton(C(), {0, 0, 24, 22}, i);
  EXPECT_EQ(At(0, 0), Rgb(Lighten(ThemeBtnFaceDark, 32)));
}

TEST_F(GrayThemeTest, MenuBarItemsAreHighlightedWithoutArrows) {
  UseBase(DarkBase);
  TTBXItemInfo i;
  i.ViewType = VT_MENUBAR;
  i.ItemOptions = IO_TOOLBARSTYLE | IO_APPACTIVE;
  i.HoverKind = hkMouseHover;
  i.ComboPart = cpSplitRight;
  Theme->PaintButton(C(), {0, 0, 30, 20}, i);
  for (TPoint p : {TPoint{0, 0}, TPoint{15, 10}, TPoint{29, 19}}) EXPECT_EQ(At(p.X, p.Y), Rgb(ThemeHighlight));
}

TEST_F(GrayThemeTest, CheckMarksArrowsAndChevrons) {
  UseBase(DarkBase);
  TTBXItemInfo i;
  i.ViewType = VT_POPUPMENU;
  Theme->PaintCheckMark(C(), {0, 0, 20, 20}, i);  // X 9, Y 11
  // The tick comes down from (X - 2, Y - 2) to (X, Y) and climbs to (X + 4, Y - 4); the last two
  // points belong to a second stroke one pixel lower, which thickens it.
  for (TPoint p : {TPoint{7, 9}, TPoint{9, 11}, TPoint{13, 7}, TPoint{9, 12}, TPoint{7, 10}})
    EXPECT_EQ(At(p.X, p.Y), Rgb(ThemeWindowText)) << p.X << "," << p.Y;
  EXPECT_EQ(At(11, 12), Backdrop);

  Clear(40, 30);
  i.ItemOptions = IO_RADIO;
  Theme->PaintCheckMark(C(), {0, 0, 20, 20}, i);
  EXPECT_EQ(At(10, 10), Rgb(ThemeWindowText));
  EXPECT_EQ(At(2, 2), Backdrop);

  // Drop-down arrow: an open V, its tip at (X, Y + 4).
  Clear(40, 30);
  i = ToolbarButton();
  // The middle of the rectangle moved up by one: X = 12 / 2 = 6, Y = 12 / 2 - 1 = 5. The left arm
  // begins at (X - 3, Y + 1), and the pixel between the arms at (6, 7) stays open.
  Theme->PaintDropDownArrow(C(), {0, 0, 12, 12}, i);  // X 6, Y 5
  EXPECT_EQ(At(3, 6), Rgb(ThemeWindowTextSoft));
  EXPECT_EQ(At(6, 9), Rgb(ThemeWindowTextSoft));
  EXPECT_EQ(At(6, 7), Backdrop);
  i.Enabled = false;
  // Pushed moves the arrow by one both ways even when the item is disabled, so the tip goes from
  // (6, 9) to (7, 10).
  i.Pushed = true;
  Theme->PaintDropDownArrow(C(), {0, 0, 12, 12}, i);
  EXPECT_EQ(At(7, 10), Rgb(ThemeGrayText));

  // Chevron: the rows CC, 66, 33, 66, CC from (Left + 2, 4).
  Clear(40, 30);
  i = ToolbarButton();
  Theme->PaintChevron(C(), {0, 0, 12, 20}, i);
  // The five rows lie on y 4 to 8. The ink steps right by one pixel a row down to the middle row
  // and is back at the left in the last, so y 9 has to be clear.
  EXPECT_EQ(At(2, 4), Rgb(ThemeWindowText));
  EXPECT_EQ(At(4, 4), Backdrop);
  EXPECT_EQ(At(3, 5), Rgb(ThemeWindowText));
  EXPECT_EQ(At(4, 6), Rgb(ThemeWindowText));
  EXPECT_EQ(At(2, 8), Rgb(ThemeWindowText));
  EXPECT_EQ(At(2, 9), Backdrop);
}

TEST_F(GrayThemeTest, EditFrameAndSpinButtons) {
  UseBase(DarkBase);
  Clear(80, 22);
  TTBXItemInfo i = ToolbarButton();
  TTBXEditInfo e;
  e.RightBtnWidth = 14;
  e.RightBtnInfo.ButtonType = EBT_SPIN;
  e.RightBtnInfo.ButtonState = EBSS_HOT | EBSS_UP;
  // The spin button spans y 2 to 20, and its arrows centre on one quarter and three quarters of
  // that height: 26 / 4 = 6 and 62 / 4 = 15 with the fraction dropped. A pressed arrow moves one
  // pixel right and down.
  Theme->PaintEditFrame(C(), {0, 0, 80, 22}, i, e);
  EXPECT_EQ(At(0, 11), Rgb(ThemeBtnShadow));  // the rounded control frame
  EXPECT_EQ(At(20, 11), Rgb(ThemeWindow));
  // The spin button (65..78 less its left pixel) is hot: both halves face.
  EXPECT_EQ(At(67, 4), Rgb(ThemeBtnFace));
  EXPECT_EQ(At(67, 17), Rgb(ThemeBtnFace));
  // Up arrow pressed: centre X 72 + 1, Y (3*2 + 20)/4 + 1 = 7; tip at Y - 1.
  EXPECT_EQ(At(73, 6), Rgb(ThemeWindowText));
  // Down arrow not pressed: X 72, Y (3*20 + 2)/4 = 15; tip at Y + 1.
  EXPECT_EQ(At(72, 16), Rgb(ThemeWindowText));

  // Disabled: the text area keeps the frame's face, no button faces.
  Clear(80, 22);
  i.Enabled = false;
  e.RightBtnInfo.ButtonState = EBSS_DISABLED;
  Theme->PaintEditFrame(C(), {0, 0, 80, 22}, i, e);
  EXPECT_EQ(At(20, 11), Rgb(ThemeBtnFace));
  EXPECT_EQ(At(72, 16), Rgb(ThemeGrayText));
}

TEST_F(GrayThemeTest, SeparatorsAndDockLines) {
  UseBase(DarkBase);
  TTBXItemInfo i = ToolbarButton();
  Theme->PaintSeparator(C(), {0, 0, 30, 10}, i, true, true);
  EXPECT_EQ(At(1, 5), Rgb(Lighten(ThemeBtnFace, -16)));
  EXPECT_EQ(At(28, 5), Rgb(Lighten(ThemeBtnFace, -16)));
  EXPECT_EQ(At(0, 5), Backdrop);
  EXPECT_EQ(At(29, 5), Backdrop);
  Clear(40, 30);
  Theme->PaintSeparator(C(), {0, 0, 8, 22}, i, false, true);
  EXPECT_EQ(At(4, 3), Rgb(ThemeBtnShadow));
  EXPECT_EQ(At(4, 18), Rgb(ThemeBtnShadow));
  EXPECT_EQ(At(4, 19), Backdrop);
  Clear(40, 30);
  i.Enabled = false;
  Theme->PaintSeparator(C(), {0, 0, 30, 10}, i, true, true);
  Theme->PaintSeparator(C(), {0, 0, 8, 22}, i, false, true);
  for (Integer x = 0; x < 30; ++x) EXPECT_EQ(At(x, 5), Backdrop);
  EXPECT_EQ(At(4, 10), Backdrop);

  // The dock's lines keep their own colours, each only when asked for.
  Clear(40, 30);
  TTBXBoundLines lines;
  lines.Include(blBottom);
  Theme->PaintDockBoundLines(C(), lines, {0, 0, 40, 30});
  EXPECT_EQ(At(10, 29), Rgb(clLime));
  EXPECT_EQ(At(10, 0), Backdrop);
  lines.Include(blTop);
  lines.Include(blLeft);
  Theme->PaintDockBoundLines(C(), lines, {0, 0, 40, 30});
  EXPECT_EQ(At(10, 0), Rgb(clRed));
  EXPECT_EQ(At(0, 10), Rgb(clBlue));
  lines = {};
  lines.Include(blRight);
  // The rectangle is narrower than the canvas because the right line falls on x = 30, one past its
  // last column, and could not be read back from a bitmap of that width.
  Theme->PaintDockBoundLines(C(), lines, {0, 0, 30, 20});  // x = Width
  EXPECT_EQ(At(30, 10), Rgb(clYellow));
}

TEST_F(GrayThemeTest, CloseGlyphAndWindowButtons) {
  UseBase(DarkBase);
  TTBXItemInfo i = ToolbarButton();
  // A close button of 16 x 14: glyph at ((16 - 8)/2, (14 - 7 - 1)/2) = (4, 3).
  Theme->PaintMDIButton(C(), {0, 0, 16, 14}, i, MDIBT_CLOSE);
  const Byte rows[6] = {0xC6, 0x6C, 0x38, 0x38, 0x6C, 0xC6};
  const TColor text = Rgb(clBtnText);
  // The comparison works both ways: a pixel has the text colour exactly when its bit is set, with
  // the highest bit leftmost, so stray ink fails as well.
  for (Integer y = 0; y < 6; ++y)
    for (Integer x = 0; x < 8; ++x)
      EXPECT_EQ(At(4 + x, 3 + y) == text, ((rows[y] >> (7 - x)) & 1) != 0) << x << "," << y;
  // No maximise glyph on a maximised child window.
  Clear(40, 30);
  Theme->PaintMDIButton(C(), {0, 0, 16, 14}, i, MDIBT_MAXIMIZE);
  for (Integer y = 0; y < 14; ++y)
    for (Integer x = 0; x < 16; ++x) EXPECT_EQ(At(x, y), Backdrop);
}

TEST_F(GrayThemeTest, StatusBarGripAndPanes) {
  UseBase(DarkBase);
  Theme->PaintStatusBar(C(), {0, 0, 40, 30}, SBP_BODY);
  EXPECT_EQ(At(20, 15), Rgb(ThemeBtnFace));
  // The pane's divider lies outside its rectangle, on the two columns right of it: shadow at 20
  // and highlight at 21, between y 4 and 26.
  Theme->PaintStatusBar(C(), {0, 0, 20, 30}, SBP_PANE);
  EXPECT_EQ(At(20, 4), Rgb(ThemeBtnShadow));
  EXPECT_EQ(At(21, 26), Rgb(ThemeBtnHighlight));
  EXPECT_EQ(At(20, 3), Rgb(ThemeBtnFace));
  EXPECT_EQ(At(20, 27), Rgb(ThemeBtnFace));
  Theme->PaintStatusBar(C(), {0, 0, 40, 30}, SBP_GRIPPER);
  struct Dot {
    Integer Dx, Dy;
    TColor Colour;
  };
  for (TPoint a : {TPoint{28, 26}, TPoint{36, 18}, TPoint{32, 22}}) {
    // Four pixels shade from the shadow and three, to the lower right, from the highlight. The
    // weight belongs to the first colour, so 16 is nearly pure shadow and 64 the faintest of the
    // four.
    for (Dot d : {Dot{0, 0, Blend(ThemeBtnFace, ThemeBtnShadow, 16)}, Dot{0, 1, Blend(ThemeBtnFace, ThemeBtnShadow, 32)},
                  Dot{1, 0, Blend(ThemeBtnFace, ThemeBtnShadow, 48)}, Dot{1, 1, Blend(ThemeBtnFace, ThemeBtnShadow, 64)},
                  Dot{1, 2, Blend(ThemeBtnFace, ThemeBtnHighlight, 72)},
                  Dot{2, 2, Blend(ThemeBtnFace, ThemeBtnHighlight, 128)},
                  Dot{2, 1, Blend(ThemeBtnFace, ThemeBtnHighlight, 96)}})
      EXPECT_EQ(At(a.X + d.Dx, a.Y + d.Dy), Rgb(d.Colour)) << a.X << "," << a.Y << " +" << d.Dx << "," << d.Dy;
  }
  EXPECT_EQ(At(24, 18), Rgb(ThemeBtnFace));  // no dot left of the diagonal
}

TEST_F(GrayThemeTest, GripDotsOfDraggableToolbars) {
  UseBase(DarkBase);
  Clear(100, 26);
  TTBXToolbarInfo t;
  t.AllowDrag = true;
  t.DragHandleStyle = DHS_DOUBLE;
  Theme->PaintToolbarNCArea(C(), {0, 0, 100, 26}, t);
  // Clamped per channel: 40 - 48 and 44 - 48 give 0 and 60 - 48 gives 12, so s is RGB(0, 0, 12).
  const TColor s = Lighten(ThemeBtnFace, -48);
  // After the 1-pixel shrink the strip starts at (1, 1): first dot (4, 5),
  // its partner 3 right and 4 down, the next pair 8 lower.
  EXPECT_EQ(At(4, 5), Rgb(Blend(ThemeBtnFace, s, 64)));
  EXPECT_EQ(At(5, 5), Rgb(Blend(ThemeBtnFace, s, 48)));
  EXPECT_EQ(At(4, 6), Rgb(Blend(ThemeBtnFace, s, 32)));
  EXPECT_EQ(At(5, 6), Rgb(Blend(ThemeBtnFace, s, 16)));
  EXPECT_EQ(At(7, 9), Rgb(Blend(ThemeBtnFace, s, 64)));
  EXPECT_EQ(At(4, 13), Rgb(Blend(ThemeBtnFace, s, 64)));
  EXPECT_EQ(At(4, 21), Rgb(ThemeBtnFace));  // 21 is not below 25 - 5
  EXPECT_EQ(At(50, 13), Rgb(ThemeBtnFace));

  Clear(100, 26);
  t.DragHandleStyle = DHS_SINGLE;
  Theme->PaintToolbarNCArea(C(), {0, 0, 100, 26}, t);
  EXPECT_EQ(At(6, 5), Rgb(Blend(ThemeBtnFace, s, 64)));
  EXPECT_EQ(At(6, 9), Rgb(Blend(ThemeBtnFace, s, 64)));
  EXPECT_EQ(At(4, 5), Rgb(ThemeBtnFace));

  // A menu bar gets the gradient.
  Clear(100, 26);
  t = {};
  t.ViewType = VT_MENUBAR;
  Theme->PaintToolbarNCArea(C(), {0, 0, 100, 26}, t);
  EXPECT_TRUE(Near(At(50, 0), Blend(ThemeMenu, ThemeBtnShadow, 64)));
}

TEST_F(GrayThemeTest, FrameControlsAndPopupFrame) {
  UseBase(DarkBase);
  // The tick sits by the same rule as in PaintCheckMark, one left of the middle and one below: 13
  // / 2 = 6 gives (5, 7), as 20 / 2 = 10 gave (9, 11).
  Theme->PaintFrameControl(C(), {0, 0, 13, 13}, PFC_CHECKBOX, PFS_CHECKED, 0);
  EXPECT_EQ(At(0, 0), Rgb(ThemeBtnShadow));
  EXPECT_EQ(At(12, 6), Rgb(ThemeBtnShadow));
  EXPECT_EQ(At(2, 2), Rgb(ThemeWindow));
  EXPECT_EQ(At(5, 7), Rgb(ThemeWindowText));  // the tick through (X, Y) = (5, 7)
  Theme->PaintFrameControl(C(), {20, 0, 33, 13}, PFC_CHECKBOX, PFS_DISABLED, 0);
  EXPECT_EQ(At(25, 7), Rgb(ThemeBtnFace));

  Clear(40, 30);
  Theme->PaintFrameControl(C(), {0, 0, 13, 13}, PFC_RADIOBUTTON, PFS_CHECKED, 0);
  EXPECT_EQ(At(0, 6), Backdrop);
  EXPECT_EQ(At(1, 6), Rgb(ThemeBtnShadow));
  EXPECT_EQ(At(6, 6), Rgb(ThemeWindowText));
  EXPECT_EQ(At(3, 6), Rgb(ThemeWindow));

  Clear(40, 30);
  TTBXPopupInfo p;
  Theme->PaintPopupNCArea(C(), {0, 0, 40, 30}, p);
  EXPECT_EQ(At(0, 10), Rgb(Blend(ThemeBtnShadow, clBlack, 127)));
  EXPECT_EQ(At(2, 10), Rgb(ThemeMenu));
  p.ViewType = VT_TOOLBOX;
  Theme->PaintPopupNCArea(C(), {0, 0, 40, 30}, p);
  EXPECT_EQ(At(2, 10), Rgb(ThemeBtnFace));
}

TEST_F(GrayThemeTest, ImagesByItemState) {
  UseBase(RGB(30, 30, 30));  // a dark base: disabled images become silhouettes
  TImageList list(nullptr);
  TBitmap icon;
  FillBitmap(icon, 16, 16, clFuchsia);
  icon.Canvas()->Brush()->SetColor(clYellow);
  icon.Canvas()->FillRect({4, 4, 12, 12});
  // The mask colour drops out, leaving a yellow square on pixels 4 to 11 with nothing around it.
  list.AddMasked(&icon, clFuchsia);

  TTBXItemInfo i = ToolbarButton();
  i.Enabled = false;
  // A luminance below 80 is what selects the silhouette, so the pixel checks mean nothing unless
  // this holds.
  ASSERT_LT(Luminance(Theme->GetItemImageBackground(i)), 80);
  Theme->PaintImage(C(), {0, 0, 16, 16}, i, &list, 0);
  EXPECT_EQ(At(8, 8), Rgb(ThemeBtnShadow));
  EXPECT_EQ(At(2, 2), Backdrop);

  // On a light base the pack's faded picture: neither yellow nor the shadow.
  Clear(40, 30);
  UseBase(clBtnFace);
  ASSERT_GE(Luminance(Theme->GetItemImageBackground(i)), 80);
  Theme->PaintImage(C(), {0, 0, 16, 16}, i, &list, 0);
  EXPECT_NE(At(8, 8), Rgb(clYellow));
  EXPECT_NE(At(8, 8), Rgb(ThemeBtnShadow));
  EXPECT_NE(At(8, 8), Backdrop);

  // Enabled and checked: the picture one pixel right and down.
  Clear(40, 30);
  i.Enabled = true;
  i.Checked = true;
  // Shifted by one, the square covers 5 to 12 instead of 4 to 11, so (4, 4) is clear and (12, 12)
  // is filled.
  Theme->PaintImage(C(), {0, 0, 16, 16}, i, &list, 0);
  EXPECT_EQ(At(4, 4), Backdrop);
  EXPECT_EQ(At(5, 5), Rgb(clYellow));
  EXPECT_EQ(At(12, 12), Rgb(clYellow));
  i.Checked = false;
  Clear(40, 30);
  Theme->PaintImage(C(), {0, 0, 16, 16}, i, &list, 0);
  EXPECT_EQ(At(4, 4), Rgb(clYellow));
  Theme->PaintImage(C(), {0, 0, 16, 16}, i, &list, 5);  // no such image: nothing
}

TEST_F(GrayThemeTest, PngImagesFadeWhenDisabledAndShiftWhenPushed) {
  UseBase(RGB(30, 30, 30));
  TPlixPngImageList list(nullptr);
  TBitmap32 b;
  b.SetSize(8, 8);
  b.Clear(Color32(255, 255, 0));
  TMemoryStream png;
  b.SavePngToStream(png, true);
  // Writing leaves the position at the end of the stream; without the rewind the list would find
  // nothing to read.
  png.SetPosition(0);
  list.AddPngStream(png);
  const TColor back = RGB(0, 0, 255);
  struct Row {
    bool Enabled, Pushed, Checked, Hot;
    Integer Shift, Opacity;
  };
  // Pushed and Checked shift the picture only when the item is enabled, and hover changes nothing.
  // Disabled pictures keep their place and are blended at 48 of 255.
  for (Row r : {Row{true, false, false, false, 0, 255}, Row{true, false, false, true, 0, 255},
                Row{true, true, false, false, 1, 255}, Row{true, false, true, false, 1, 255},
                Row{false, false, false, false, 0, 48}, Row{false, true, true, false, 0, 48}}) {
    TBitmap target;
    FillBitmap(target, 20, 20, back);
    TTBXItemInfo i = ToolbarButton();
    i.Enabled = r.Enabled;
    i.Pushed = r.Pushed;
    i.Checked = r.Checked;
    i.HoverKind = r.Hot ? hkMouseHover : hkNone;
    // The 8 by 8 picture starts in the corner of the 16 by 16 area and is not centred: unshifted
    // it covers 2 to 9, so 1 and 10 show the background.
    Theme->PaintImage(target.Canvas(), {2, 2, 18, 18}, i, &list, 0);
    const Integer s = r.Shift;
    // Yellow over blue at the opacity: red and green rise, blue falls.
    const TColor inside = target.Canvas()->Pixel(2 + s, 2 + s);
    // The background has no red in it, so the red channel reads the opacity directly: 48 gives red
    // 48 and blue 255 - 48 = 207, with 2 allowed for rounding.
    EXPECT_NEAR(GetRValue(inside), r.Opacity, 2) << r.Enabled << r.Pushed << r.Checked;
    EXPECT_NEAR(GetBValue(inside), 255 - r.Opacity, 2);
    EXPECT_EQ(target.Canvas()->Pixel(1 + s, 1 + s), back);
    EXPECT_EQ(target.Canvas()->Pixel(10 + s, 10 + s), back);
  }
}

TEST_F(GrayThemeTest, MenuItemsFramesAndSubmenuArrows) {
  UseBase(DarkBase);
  Clear(120, 20);
  TTBXItemInfo i;
  i.ViewType = VT_POPUPMENU;
  i.ItemOptions = IO_SUBMENUITEM | IO_APPACTIVE;
  Theme->PaintMenuItem(C(), {0, 0, 120, 20}, i);
  EXPECT_EQ(At(50, 10), Backdrop);
  // The arrow stands two thirds of TBXMenuCheckWidth in from the right. The product comes first,
  // so a width of 20 would give 120 - 40 / 3 = 107.
  const Integer x = 120 - 2 * TBXMenuCheckWidth / 3;
  EXPECT_EQ(At(x, 10), Rgb(ThemeMenuText));
  i.HoverKind = hkMouseHover;
  Theme->PaintMenuItem(C(), {0, 0, 120, 20}, i);
  EXPECT_EQ(At(50, 10), Rgb(ThemeHighlight));
  EXPECT_EQ(At(x, 10), Rgb(ThemeHighlightText));
  Clear(120, 20);
  i.Enabled = false;
  i.HoverKind = hkNone;
  Theme->PaintMenuItem(C(), {0, 0, 120, 20}, i);
  EXPECT_EQ(At(x, 10), Rgb(Theme->SoftShadowColor()));
  EXPECT_EQ(Theme->SoftShadowColor(), Blend(ThemeBtnShadow, ThemeBtnFace, 210));
}

TEST_F(GrayThemeTest, PlainFramesDockPanelsAndPageScrollButtons) {
  UseBase(DarkBase);
  TTBXItemInfo i = ToolbarButton();
  Theme->PaintFrame(C(), {0, 0, 20, 20}, i);
  EXPECT_EQ(At(0, 5), Rgb(ThemeBtnShadow));
  EXPECT_EQ(At(19, 5), Rgb(ThemeBtnHighlight));
  EXPECT_EQ(At(1, 5), Rgb(ThemeBtnFace));
  EXPECT_EQ(At(5, 5), Backdrop);

  Clear(60, 40);
  TTBXDockPanelInfo d;
  d.ShowCaption = true;
  Theme->PaintDockPanelNCArea(C(), {0, 0, 60, 40}, d);
  EXPECT_EQ(At(30, 1), Rgb(ThemeBtnShadow));
  EXPECT_EQ(At(30, 30), Rgb(ThemeBtnFace));

  Clear(40, 30);
  // The corner and the arrow use system colours and so do not follow DarkBase; the pixel beside
  // the corner does.
  Theme->PaintPageScrollButton(C(), {0, 0, 20, 12}, PSBT_DOWN, false);
  EXPECT_EQ(At(0, 0), Rgb(clBtnFace));
  EXPECT_EQ(At(1, 0), Rgb(Blend(ThemeWindow, ThemeBtnShadow, 64)));
  EXPECT_EQ(At(10, 6), Rgb(clBtnText));
}

}  // namespace

namespace {

TEST_F(GrayThemeTest, CaptionsMoveWhenPressedOrCheckedOutsideTheMenuBar) {
  UseBase(DarkBase);
  // The first column of the caption's ink.
  auto firstInk = [&](const TTBXItemInfo& I) {
    // Every call repaints from scratch and scans whole columns from the left, so the first hit is
    // the leftmost column. Nothing drawn gives -1, which the ASSERT_GE below turns into a failure.
    Clear(60, 20);
    C()->Font()->SetColor(clNone);
    Theme->PaintCaption(C(), {0, 0, 60, 20}, I, u"Ill", DT_SINGLELINE | DT_TOP | DT_LEFT, false);
    for (Integer x = 0; x < 60; ++x)
      for (Integer y = 0; y < 20; ++y)
        if (At(x, y) != Backdrop) return x;
    return -1;
  };
  TTBXItemInfo i;
  i.ViewType = VT_POPUPMENU;
  i.ItemOptions = IO_APPACTIVE;
  const Integer plain = firstInk(i);
  ASSERT_GE(plain, 0);
  i.Checked = true;  // a checked menu item moves too
  EXPECT_EQ(firstInk(i), plain + 1);
  i.ViewType = VT_MENUBAR;
  i.ItemOptions = IO_TOOLBARSTYLE | IO_APPACTIVE;
  // Checked is still set, so here both states together must leave the caption where it was.
  i.Pushed = true;
  EXPECT_EQ(firstInk(i), plain);
}

}  // namespace
