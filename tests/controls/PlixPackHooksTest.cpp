/*
 * Checks which skin the program chooses for the pack, how system colours map to palette entries,
 * and what the paint hooks draw for backgrounds, status bars and range bars. Tests set the global
 * palette and theme first, call a hook directly on a bitmap filled with Backdrop, then read single
 * pixels; a pixel still in Backdrop was not painted. The range bar tests also install the
 * program's hooks in a global table and take the drawing functions from there. Their fixture
 * empties that table afterwards, so each of these tests has to install the hooks again.
 */
#include <gtest/gtest.h>

#include "PackHooksFixture.h"

namespace {

TEST_F(PackHooksTest, SkinChoiceByThemeAndPalette) {
  struct Row {
    const char* Theme;
    TColor Base;
    TSpTBXSkinType Requested, Expected;
  };
  // A skin is chosen only when three things meet: the grey theme, a coloured palette and a request
  // other than sknNone. So PlixGray at DarkBase turns sknWindows into sknSkin, while the same
  // request at clBtnFace gives sknNone.
  for (Row r : {Row{"Default", clBtnFace, sknSkin, sknNone}, Row{"Default", DarkBase, sknSkin, sknNone},
                Row{"Default", DarkBase, sknWindows, sknNone}, Row{"Default", clBtnFace, sknNone, sknNone},
                Row{"PlixGray", clBtnFace, sknSkin, sknNone}, Row{"PlixGray", clBtnFace, sknWindows, sknNone},
                Row{"PlixGray", DarkBase, sknWindows, sknSkin}, Row{"PlixGray", DarkBase, sknSkin, sknSkin},
                Row{"PlixGray", DarkBase, sknNone, sknNone}}) {
    SetThemeColor(r.Base);
    TBXSetTheme(r.Theme);
    EXPECT_EQ(PlixSkinChoice(r.Requested), r.Expected) << r.Theme << " " << std::hex << r.Base << " " << r.Requested;
    // The pack asks through its hook point.
    EXPECT_EQ(SpTBXSkinChoice(r.Requested), r.Expected) << r.Theme;
  }
}

TEST_F(PackHooksTest, SystemColoursBecomePaletteEntries) {
  SetThemeColor(DarkBase);
  struct Row {
    TColor System;
    // A reference, so each row names the palette entry itself and the comparison reads the value
    // it holds at that moment.
    const TColor& Palette;
  };
  for (const Row& r : {Row{clBtnFace, ThemeBtnFace}, Row{clBtnShadow, ThemeBtnShadow},
                       Row{clWindowFrame, ThemeWindowFrame}, Row{clWindow, ThemeWindow},
                       Row{clWindowText, ThemeWindowText}, Row{clHighlight, ThemeHighlight},
                       Row{clGrayText, ThemeGrayText}, Row{clMenu, ThemeMenu}, Row{clInfoBk, ThemeInfoBk}})
    EXPECT_EQ(TBXSysColor(r.System), r.Palette) << std::hex << r.System;
  // A colour that is no system constant must pass through unchanged.
  EXPECT_EQ(TBXSysColor(RGB(9, 8, 7)), RGB(9, 8, 7));
  // Guards the table above: if the dark palette had left the face at clBtnFace, a mapping that did
  // nothing would pass that row as well.
  ASSERT_NE(ThemeBtnFace, clBtnFace);
  // At the plain palette the entries are the system colours themselves.
  SetThemeColor(clBtnFace);
  EXPECT_EQ(TBXSysColor(clBtnFace), clBtnFace);
}

TEST_F(PackHooksTest, BackgroundsAndStatusBarSeparators) {
  SetThemeColor(DarkBase);
  TBXSetTheme("PlixGray");
  TBitmap bmp;
  FillBitmap(bmp, 30, 20, Backdrop);
  TCanvas* c = bmp.Canvas();
  EXPECT_TRUE(SpTBXPaintHook(psParentBackground, c, {0, 0, 10, 10}, {}));
  EXPECT_EQ(c->Pixel(5, 5), ColorToRGB(ThemeBtnFace));
  EXPECT_TRUE(SpTBXPaintHook(psStatusBarBackground, c, {10, 0, 30, 20}, {}));
  EXPECT_EQ(c->Pixel(20, 15), ColorToRGB(ThemeBtnFace));

  // With a coloured palette the grey theme skins the status bar: both lines
  // in the window colour.
  FillBitmap(bmp, 30, 20, Backdrop);
  EXPECT_TRUE(SpTBXPaintHook(psStatusBarSeparator, c, {0, 0, 10, 20}, {}));
  // The rectangle ends before column 10, so the separator's two lines, at columns 10 and 11, stand
  // just to the right of it.
  EXPECT_EQ(c->Pixel(10, 10), ColorToRGB(ThemeWindow));
  EXPECT_EQ(c->Pixel(11, 10), ColorToRGB(ThemeWindow));
  // At the plain palette: the shadow beside the window colour.
  SetThemeColor(clBtnFace);
  FillBitmap(bmp, 30, 20, Backdrop);
  EXPECT_TRUE(SpTBXPaintHook(psStatusBarSeparator, c, {0, 0, 10, 20}, {}));
  EXPECT_EQ(c->Pixel(10, 10), ColorToRGB(ThemeBtnShadow));
  EXPECT_EQ(c->Pixel(11, 10), ColorToRGB(ThemeWindow));
  // The line does not reach the top of the bar: row 1 is left unpainted.
  EXPECT_EQ(c->Pixel(10, 1), Backdrop);
  // Steps the program does not take over stay with the pack.
  EXPECT_FALSE(SpTBXPaintHook(psSubmenuArrow, c, {0, 0, 10, 20}, {}));
}

}  // namespace

#include "platform/gr32/RangeBars.h"

namespace {

class RangeBarHooksTest : public PackHooksTest {
protected:
  void TearDown() override {
    // The hook table is global and outlives the test. Assigning an empty one keeps range bars in
    // later tests from painting through these hooks; the base fixture's own clean-up still has to
    // run after it.
    SetArrowBarHooks({});
    PackHooksTest::TearDown();
  }
  TColor At(Integer X, Integer Y) { return Bmp.Canvas()->Pixel(X, Y); }
  TBitmap Bmp;
};

TEST_F(RangeBarHooksTest, ButtonsAndTrackOfTheSecondLook) {
  SetThemeColor(DarkBase);
  InstallPlixPackHooks();
  TRangeBar bar(nullptr);
  bar.SetStyle(rbsMac);
  bar.SetColor(RGB(90, 91, 92));
  bar.SetButtonColor(RGB(120, 121, 122));
  const TArrowBarHooks& h = ArrowBarHooks();
  // The hooks are called directly below, so an unset one has to stop the test here.
  ASSERT_TRUE(h.DrawButton && h.DrawTrack && h.DrawHandle);

  FillBitmap(Bmp, 16, 16, Backdrop);
  EXPECT_TRUE(h.DrawButton(&bar, Bmp.Canvas(), {0, 0, 16, 16}, drDown, true, true, true));
  EXPECT_EQ(At(1, 1), RGB(120, 121, 122));
  EXPECT_EQ(At(7, 8), ColorToRGB(ThemeWindowTextSoft));
  // The last three arguments are pushed, enabled and hot. The pushed and hot button above takes
  // the button colour, while this idle one takes the bar's own colour. No refill is needed, since
  // (1, 1) is painted over.
  EXPECT_TRUE(h.DrawButton(&bar, Bmp.Canvas(), {0, 0, 16, 16}, drDown, false, true, false));
  EXPECT_EQ(At(1, 1), RGB(90, 91, 92));

  struct Row {
    bool Pushed, Enabled, Hot, Fill;
    TColor Expected;
  };
  bar.SetTrackColor(ThemeInfoBk);
  // Shows which state wins. A pushed track is ThemeBtnShadow unless TrackFill puts the track
  // colour in its place; a disabled one takes the bar's colour; a hot one is 16 darker than the
  // idle ThemeScrollBar. The track colour is set throughout, so the rows without TrackFill also
  // show that it is then ignored.
  for (Row r : {Row{true, true, true, false, ThemeBtnShadow}, Row{true, true, true, true, ThemeInfoBk},
                Row{false, false, false, false, RGB(90, 91, 92)},
                Row{false, true, true, false, Lighten(ThemeScrollBar, -16)},
                Row{false, true, false, false, ThemeScrollBar}}) {
    bar.SetTrackFill(r.Fill);
    FillBitmap(Bmp, 16, 16, Backdrop);
    EXPECT_TRUE(h.DrawTrack(&bar, Bmp.Canvas(), {0, 0, 16, 16}, drUp, r.Pushed, r.Enabled, r.Hot));
    EXPECT_EQ(At(8, 8), ColorToRGB(r.Expected)) << r.Pushed << r.Enabled << r.Hot << r.Fill;
    // A framed bar asks for no edge lines.
    EXPECT_EQ(At(0, 8), ColorToRGB(r.Expected));
  }
  // A frameless bar asks for lines in ThemeBtnFace along its outer edges:
  // the long sides of the track. (Here the track colour is set apart from
  // the base to tell them.)
  ThemeScrollBar = RGB(10, 200, 30);
  bar.SetBorderStyle(bsNone);
  for (TScrollBarKind kind : {sbVertical, sbHorizontal}) {
    bar.SetKind(kind);
    FillBitmap(Bmp, 16, 16, Backdrop);
    // The rectangle covers pixels 2 to 13, so those are its outer lines and column 1 is outside. A
    // vertical bar has its lines at x = 2 and x = 13, a horizontal one at y = 2 and y = 13.
    EXPECT_TRUE(h.DrawTrack(&bar, Bmp.Canvas(), {2, 2, 14, 14}, drDown, false, true, false));
    const bool vert = kind == sbVertical;
    EXPECT_EQ(At(8, 8), ColorToRGB(ThemeScrollBar));
    EXPECT_EQ(At(2, 8), ColorToRGB(vert ? ThemeBtnFace : ThemeScrollBar));
    EXPECT_EQ(At(13, 8), ColorToRGB(vert ? ThemeBtnFace : ThemeScrollBar));
    EXPECT_EQ(At(8, 2), ColorToRGB(vert ? ThemeScrollBar : ThemeBtnFace));
    EXPECT_EQ(At(8, 13), ColorToRGB(vert ? ThemeScrollBar : ThemeBtnFace));
    EXPECT_EQ(At(1, 8), Backdrop);
  }
}

TEST_F(RangeBarHooksTest, HandlesPlainAndRounded) {
  InstallPlixPackHooks();
  TRangeBar bar(nullptr);
  bar.SetStyle(rbsMac);
  const TArrowBarHooks& h = ArrowBarHooks();

  // Plain palette: the system gradient across the handle, left to right.
  FillBitmap(Bmp, 30, 16, Backdrop);
  EXPECT_TRUE(h.DrawHandle(&bar, Bmp.Canvas(), {0, 0, 30, 16}, true, false, false));
  EXPECT_EQ(At(0, 8), ColorToRGB(ThemeScrollBar));
  EXPECT_NE(At(2, 8), At(27, 8));
  // Equal colours within one column show that the gradient runs only from left to right.
  EXPECT_EQ(At(2, 4), At(2, 12));

  SetThemeColor(DarkBase);
  FillBitmap(Bmp, 30, 16, Backdrop);
  EXPECT_TRUE(h.DrawHandle(&bar, Bmp.Canvas(), {0, 0, 30, 16}, true, false, false));
  EXPECT_EQ(At(15, 8), ColorToRGB(ThemeScrollHandle));
  // Column 29 is the last of the 30 and keeps the track colour, so the flat handle colour stops
  // short of the rectangle's end.
  EXPECT_EQ(At(29, 8), ColorToRGB(ThemeScrollBar));

  bar.SetRoundedHandle(true);
  FillBitmap(Bmp, 30, 16, Backdrop);
  EXPECT_TRUE(h.DrawHandle(&bar, Bmp.Canvas(), {0, 0, 30, 16}, true, false, false));
  EXPECT_EQ(At(0, 0), Backdrop);   // rounded away
  EXPECT_EQ(At(29, 15), Backdrop);
  // The rounded handle has a dark outline near its top, at row 1, and a highlight inside it, at
  // row 6.
  EXPECT_EQ(At(15, 1), ColorToRGB(Theme3DDkShadow));
  EXPECT_EQ(At(15, 6), ColorToRGB(ThemeBtnHighlight));
}

}  // namespace

namespace {

TEST_F(RangeBarHooksTest, LevelBarsGrowAcrossTheTrack) {
  SetThemeColor(DarkBase);
  InstallPlixPackHooks();
  TRangeBar bar(nullptr);
  bar.SetStyle(rbsMac);
  bar.SetTrackKind(1);
  bar.SetColor(RGB(90, 91, 92));
  // The bar gets the same 100 x 16 size as the bitmap, so positions in the bar and in the picture
  // agree.
  bar.SetBounds(0, 0, 100, 16);
  FillBitmap(Bmp, 100, 16, Backdrop);
  ASSERT_TRUE(ArrowBarHooks().DrawTrack(&bar, Bmp.Canvas(), {0, 0, 100, 16}, drLeft, false, true, false));
  const TColor line = ColorToRGB(Lighten(ThemeBtnFace, -16)), back = RGB(90, 91, 92);
  struct Row {
    Integer X, Y;
    TColor Expected;
  };
  // Bars are centred on the 16 rows and grow to the right: column 0 spans rows 5 to 10, column 20
  // rows 2 to 13 and column 96 all 16. A sunken groove lies over them, with its shadow at row 7,
  // the bar's colour at row 8 and its highlight at row 9. So (0, 8) shows the groove's left edge
  // although the first bar passes there.
  for (Row r : {Row{0, 5, line}, Row{0, 4, back}, Row{0, 10, line}, Row{0, 11, back}, Row{1, 5, back},
                Row{20, 5, line}, Row{20, 2, line}, Row{20, 1, back}, Row{20, 13, line}, Row{20, 14, back}, Row{96, 0, line}, Row{96, 15, line},
                Row{50, 7, ColorToRGB(ThemeBtnShadow)}, Row{50, 9, ColorToRGB(ThemeBtnHighlight)},
                Row{52, 8, back}, Row{0, 8, ColorToRGB(ThemeBtnShadow)}})
    EXPECT_EQ(At(r.X, r.Y), r.Expected) << r.X << "," << r.Y;
  // A piece of the track shows its part of the same picture.
  FillBitmap(Bmp, 100, 16, Backdrop);
  // Painting starts at column 40 here, so column 0 keeps the backdrop, while column 48 still holds
  // a bar at its place in the whole track.
  ASSERT_TRUE(ArrowBarHooks().DrawTrack(&bar, Bmp.Canvas(), {40, 0, 100, 16}, drRight, false, true, false));
  EXPECT_EQ(At(0, 5), Backdrop);
  EXPECT_EQ(At(48, 5), line);
}

}  // namespace
