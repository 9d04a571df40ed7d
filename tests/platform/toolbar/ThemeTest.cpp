/*
 * Checks the theme registry, the answers of the default theme, and the colour and drawing
 * functions that themes use. The registry and the current theme are shared by the whole program
 * and outlast a test, so a test that switches themes goes back to "Default" at its end, which
 * other tests here expect to find. The default theme's own tests build a theme object directly and
 * leave the registry alone.
 */
#include <gtest/gtest.h>

#include "ToolbarFixture.h"
#include "platform/toolbar/TBXDefaultTheme.h"

namespace {

// A theme whose construction fails, to show that a failed switch keeps the
// theme in place.
class TBrokenTheme : public TTBXDefaultTheme {
  // The exception leaves the constructor after the base part is built, so no finished theme object
  // ever exists and TBXSetTheme has nothing to switch to.
  VX_CLASS(TBrokenTheme, TTBXDefaultTheme)
  explicit TBrokenTheme(const AnsiString& AName) : TTBXDefaultTheme(AName) { throw ETBXThemeError("broken"); }
};

// Only its class is needed, to have something valid to register; no test here makes it the current
// theme.
class TOtherTheme : public TTBXDefaultTheme {
  VX_CLASS(TOtherTheme, TTBXDefaultTheme)
  using TTBXDefaultTheme::TTBXDefaultTheme;
};

TEST(ThemeRegistry, DefaultIsCurrentUntilAnotherIsChosen) {
  EXPECT_EQ(TBXCurrentThemeName(), "Default");
  ASSERT_NE(CurrentTheme(), nullptr);
  EXPECT_EQ(CurrentTheme()->Name(), "Default");
  EXPECT_EQ(TBXThemeNames().front(), "Default");
  EXPECT_TRUE(IsTBXThemeAvailable("Default"));
  // Names are compared without case, which is also why "DEFAULT" counts as taken in the next test.
  EXPECT_TRUE(IsTBXThemeAvailable("default"));
  EXPECT_FALSE(IsTBXThemeAvailable("Nothing"));
}

TEST(ThemeRegistry, EmptyAndTakenNamesAreRefused) {
  EXPECT_THROW(RegisterTBXTheme("", TOtherTheme::StaticClass()), ETBXThemeError);
  EXPECT_THROW(RegisterTBXTheme("Default", TOtherTheme::StaticClass()), ETBXThemeError);
  EXPECT_THROW(RegisterTBXTheme("DEFAULT", TOtherTheme::StaticClass()), ETBXThemeError);
  // This registration succeeds and stays for the rest of the program; the same call right after it
  // must then throw.
  RegisterTBXTheme("Other1", TOtherTheme::StaticClass());
  EXPECT_THROW(RegisterTBXTheme("Other1", TOtherTheme::StaticClass()), ETBXThemeError);
  EXPECT_THROW(RegisterTBXTheme("Other2", nullptr), ETBXThemeError);
  const auto names = TBXThemeNames();
  EXPECT_EQ(std::count(names.begin(), names.end(), "Other1"), 1);
  // The refused null class must not leave its name behind in the list.
  EXPECT_EQ(std::count(names.begin(), names.end(), "Other2"), 0);
}

TEST(ThemeRegistry, SwitchingCreatesTheThemeSetsItUpAndTellsTheViews) {
  UseRecordingTheme();
  TRecordingTheme* first = TRecordingTheme::Current();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Name(), "Recording");
  EXPECT_EQ(first->SetupCount, 1);
  EXPECT_EQ(TBXCurrentThemeName(), "Recording");
  int told = 0;
  // The token is the only handle for taking the callback out again. The callback refers to a local
  // variable, so it must be removed before the test ends.
  const Integer token = AddTBXThemeNotify([&] { ++told; });
  // The same name again changes nothing.
  TBXSetTheme("recording");
  EXPECT_EQ(told, 0);
  EXPECT_EQ(TRecordingTheme::Current(), first);
  TBXSetTheme("Default");
  EXPECT_EQ(told, 1);
  EXPECT_EQ(TBXCurrentThemeName(), "Default");
  RemoveTBXThemeNotify(token);
  TBXSetTheme("Recording");
  // The count stays at 1 although the theme has changed again, which shows that the removed
  // callback is no longer called.
  EXPECT_EQ(told, 1);
  // Coming back to the theme shows one setup again, where the earlier object set up a second time
  // would show two.
  EXPECT_EQ(TRecordingTheme::Current()->SetupCount, 1);
  TBXSetTheme("Default");
}

TEST(ThemeRegistry, UnknownOrFailingThemeLeavesTheCurrentOne) {
  EXPECT_THROW(TBXSetTheme("NoSuchTheme"), ETBXThemeError);
  EXPECT_THROW(TBXSetTheme(""), ETBXThemeError);
  EXPECT_EQ(TBXCurrentThemeName(), "Default");
  // The name may still be registered from an earlier run in the same program, and registering a
  // taken name throws.
  if (!IsTBXThemeAvailable("Broken")) RegisterTBXTheme("Broken", TBrokenTheme::StaticClass());
  TTBXTheme* before = CurrentTheme();
  EXPECT_THROW(TBXSetTheme("Broken"), ETBXThemeError);
  // Comparing the pointers shows that the very same object is still current, not a new one with
  // the same name.
  EXPECT_EQ(CurrentTheme(), before);
  EXPECT_EQ(TBXCurrentThemeName(), "Default");
}

TEST(DefaultTheme, BaseAnswers) {
  TTBXDefaultTheme t("Default");
  // The object is built by hand and not through TBXSetTheme, so the colour cache has to be set up
  // here before any colour is asked for.
  t.SetupColorCache();
  struct {
    Integer Id, Value;
  } metrics[] = {{TMI_SPLITBTN_ARROWWIDTH, 11}, {TMI_EDIT_BTNWIDTH, 13}, {36, 2}, {37, 4},
                 {TMI_EDIT_FRAMEWIDTH, 2},      {TMI_EDIT_TEXTMARGINHORZ, 2}, {TMI_EDIT_TEXTMARGINVERT, 1}};
  for (const auto& m : metrics) EXPECT_EQ(t.GetIntegerMetrics(m.Id), m.Value) << m.Id;
  EXPECT_EQ(t.GetPopupShadowType(), 1);
  for (Integer i = 0; i < 10; ++i) EXPECT_FALSE(t.GetBooleanMetrics(i)) << i;
  TTBXMargins m;
  t.GetMargins(MID_STATUSPANE, m);
  EXPECT_EQ(m.RightWidth, 2);
  EXPECT_EQ(m.BottomHeight, 2);
  EXPECT_EQ(m.LeftWidth, 0);
  EXPECT_EQ(m.TopHeight, 0);
  TPoint b;
  t.GetViewBorder(VT_NORMALTOOLBAR, b);
  EXPECT_EQ(b, TPoint(2, 2));
  t.GetViewBorder(VT_POPUPMENU, b);
  EXPECT_EQ(b, TPoint(3, 3));
  t.GetViewBorder(VT_LISTBOX, b);
  EXPECT_EQ(b, TPoint(2, 2));
  t.GetViewBorder(VT_UNKNOWN, b);
  EXPECT_EQ(b, TPoint(0, 0));
  EXPECT_EQ(t.GetViewColor(VT_NORMALTOOLBAR), clBtnFace);
  EXPECT_EQ(t.GetViewColor(VT_POPUPMENU), clMenu);
  EXPECT_EQ(t.GetViewColor(VT_LISTBOX), clWindow);
  EXPECT_EQ(t.GetViewColor(VT_NORMALDOCKPANEL), clBtnFace);
}

TEST(DefaultTheme, ItemTextColours) {
  TTBXDefaultTheme t("Default");
  t.SetupColorCache();
  TTBXItemInfo i;
  i.ViewType = VT_NORMALTOOLBAR;
  i.ItemOptions = IO_TOOLBARSTYLE;
  EXPECT_EQ(t.GetItemTextColor(i), clBtnText);
  i.Enabled = false;
  EXPECT_EQ(t.GetItemTextColor(i), clGrayText);
  // Back to the defaults, so that the disabled state and toolbar options of the cases above do not
  // reach the menu cases.
  i = {};
  i.ViewType = VT_POPUPMENU;
  EXPECT_EQ(t.GetItemTextColor(i), clMenuText);
  i.HoverKind = hkMouseHover;
  EXPECT_EQ(t.GetItemTextColor(i), clHighlightText);
}

TEST(ItemState, HotIsHoverWhenEnabledOrKeyboardWhenDisabled) {
  struct {
    bool Enabled;
    TTBXHoverKind Hover;
    bool Hot;
  } rows[] = {{true, hkNone, false},          {true, hkMouseHover, true},     {true, hkKeyboardHover, true},
              {false, hkNone, false},         {false, hkMouseHover, false},   {false, hkKeyboardHover, true}};
  // Each hover kind listed is tried both enabled and disabled. Only the disabled rows tell mouse
  // from keyboard: the keyboard makes an item hot there, the mouse does not.
  for (const auto& r : rows) {
    TTBXItemInfo i;
    i.Enabled = r.Enabled;
    i.HoverKind = r.Hover;
    EXPECT_EQ(IsItemHot(i), r.Hot) << r.Enabled << " " << r.Hover;
  }
}

TEST(ColourOperations, BlendLightenLuminance) {
  // The results fit (A * W + B * (255 - W)) / 256 per channel, rounded down: 200 and 100 at 128
  // give 38300 / 256 = 149. So a weight of 255 turns 255 into 254 and does not return A unchanged.
  struct {
    TColor A, B;
    Integer W;
    TColor Out;
  } blends[] = {
      {RGB(255, 255, 255), RGB(0, 0, 0), 255, RGB(254, 254, 254)},
      {RGB(255, 255, 255), RGB(0, 0, 0), 0, RGB(0, 0, 0)},
      {RGB(200, 100, 50), RGB(100, 200, 150), 128, RGB(149, 149, 99)},
      {RGB(10, 20, 30), RGB(250, 240, 230), 64, RGB(189, 184, 179)},
      // System colours are resolved first: the face of this port is 240, 240, 240.
      {clBtnFace, RGB(0, 0, 0), 128, Blend(ColorToRGB(clBtnFace), RGB(0, 0, 0), 128)},
  };
  for (const auto& b : blends) {
    EXPECT_EQ(Blend(b.A, b.B, b.W), b.Out) << b.W;
    // NearestBlend must give the same results as Blend for these rows.
    EXPECT_EQ(NearestBlend(b.A, b.B, b.W), b.Out) << b.W;
  }
  // The amount is added to each channel, which then stays within 0 to 255: 250 + 16 stops at 255,
  // and 10 - 16 stops at 0.
  struct {
    TColor C;
    Integer D;
    TColor Out;
  } lightens[] = {{RGB(10, 128, 250), 16, RGB(26, 144, 255)},
                  {RGB(10, 128, 250), -16, RGB(0, 112, 234)},
                  {RGB(0, 0, 0), -48, RGB(0, 0, 0)},
                  {RGB(255, 255, 255), 32, RGB(255, 255, 255)}};
  for (const auto& l : lightens) EXPECT_EQ(Lighten(l.C, l.D), l.Out) << l.D;
  // Green counts most and blue least: at full strength alone, the channels give 149 for green, 75
  // for red and 29 for blue.
  struct {
    TColor C;
    Integer L;
  } lums[] = {{RGB(255, 255, 255), 255}, {RGB(0, 0, 0), 0}, {RGB(255, 0, 0), 75}, {RGB(0, 255, 0), 149},
              {RGB(0, 0, 255), 29},     {RGB(100, 80, 60), 83}};
  for (const auto& l : lums) EXPECT_EQ(Luminance(l.C), l.L);
}

TEST(ColourOperations, PatternsAndFrames) {
  TBitmap b;
  b.SetPixelFormat(pf32bit);
  b.SetSize(12, 12);
  TCanvas* c = b.Canvas();
  // A white ground makes the pixels that the pattern leaves alone recognisable.
  FillRectColor(c, {0, 0, 12, 12}, clWhite);
  DitherRect(c, {0, 0, 4, 4}, RGB(255, 0, 0), RGB(0, 0, 255));
  DrawPattern(c, 4, 4, 7, {0xC6, 0x6C, 0x38, 0x38, 0x6C, 0xC6}, RGB(0, 128, 0));
  // This rectangle lies below the dithered square and left of the pattern, so the three drawings
  // do not overlap.
  TRect r{0, 6, 4, 10};
  Edge3D(c, r, RGB(1, 1, 1), RGB(2, 2, 2), true);
  // Pending drawing is finished before the pixels are read back.
  c->Flush();
  EXPECT_EQ(c->Pixel(0, 0), RGB(255, 0, 0));
  // The dither is a chequerboard: where x + y is even the first colour shows, otherwise the
  // second.
  EXPECT_EQ(c->Pixel(1, 0), RGB(0, 0, 255));
  EXPECT_EQ(c->Pixel(1, 1), RGB(255, 0, 0));
  // The close glyph: rows C6, 6C, 38 from the left.
  EXPECT_EQ(c->Pixel(4, 4), RGB(0, 128, 0));
  EXPECT_EQ(c->Pixel(6, 4), clWhite);
  EXPECT_EQ(c->Pixel(9, 4), RGB(0, 128, 0));
  EXPECT_EQ(c->Pixel(5, 5), RGB(0, 128, 0));
  EXPECT_EQ(c->Pixel(4, 5), clWhite);
  EXPECT_EQ(c->Pixel(7, 6), RGB(0, 128, 0));
  // Edge3D: top-left in the first colour, bottom and right in the second
  // (the bottom-left pixel too); deflated afterwards.
  EXPECT_EQ(c->Pixel(0, 6), RGB(1, 1, 1));
  EXPECT_EQ(c->Pixel(2, 6), RGB(1, 1, 1));
  // The top right corner belongs to the right edge, so the top line stops one pixel short of it.
  EXPECT_EQ(c->Pixel(3, 6), RGB(2, 2, 2));
  EXPECT_EQ(c->Pixel(0, 9), RGB(2, 2, 2));
  EXPECT_EQ(c->Pixel(3, 9), RGB(2, 2, 2));
  // The rectangle is passed by reference and comes back one pixel smaller on each side, ready for
  // drawing inside the edge.
  EXPECT_EQ(r, TRect(1, 7, 3, 9));
}

}  // namespace
