/*
 * Pins down the palette that SetThemeColor fills from one base colour, and how forms take it on.
 * The palette is a set of globals, so a test sets a base and then reads the entries directly, by
 * name, or off a form. The base clBtnFace gives the Windows set with its system colours, while
 * other bases are shifted from their RGB into a dark or a light set by ColorLightness. The form
 * tests give TDesignedForm a look of its own and check what construction, RestyleForm and
 * ApplyThemeColor leave of it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ThemeFixture.h"
#include "controls/PlixControls.h"
#include "controls/WinMagnetForm.h"
#include "platform/vcl/ExtCtrls.h"

namespace {

// Entry points at the global rather than holding its value, because SetThemeColor rewrites it: one
// table can then be read again after each of the four bases.
struct TEntryCase {
  const char* Name;
  const TColor* Entry;
  // The entry after SetThemeColor with clBtnFace, RGB(49, 48, 58) (dark),
  // RGB(229, 229, 229) (light) and RGB(150, 150, 150) (light).
  TColor Windows, Dark, Light, Grey;
};

const TColor kDark = RGB(49, 48, 58);
const TColor kLight = Grey(229);
const TColor kGrey = Grey(150);

TEST_F(ThemeTest, EveryEntryOfTheFourPalettes) {
  // Many entries are the base plus a fixed step, clamped in each channel: ThemeBtnShadow is 48
  // down, so the dark base gives 49 - 48 = 1, 48 - 48 = 0 and 58 - 48 = 10, and the light one 229
  // - 48 = 181. An entry with one system colour in all four columns does not follow the base.
  const TEntryCase cases[] = {
      {"ThemeBtnFace", &ThemeBtnFace, clBtnFace, kDark, kLight, kGrey},
      {"ThemeBtnFaceDark", &ThemeBtnFaceDark, Grey(232), RGB(41, 40, 50), Grey(221), Grey(142)},
      {"ThemeBtnHighlight", &ThemeBtnHighlight, clBtnHighlight, RGB(81, 80, 90), Grey(255), Grey(182)},
      {"ThemeBtnShadow", &ThemeBtnShadow, clBtnShadow, RGB(1, 0, 10), Grey(181), Grey(102)},
      {"Theme3DDkShadow", &Theme3DDkShadow, cl3DDkShadow, Grey(0), Grey(165), Grey(86)},
      {"Theme3DLight", &Theme3DLight, cl3DLight, RGB(69, 68, 78), Grey(249), Grey(170)},
      {"ThemeMenu", &ThemeMenu, clMenu, kDark, kLight, kGrey},
      {"ThemeMenuText", &ThemeMenuText, clMenuText, RGB(199, 198, 208), Grey(29), Grey(0)},
      {"ThemeHighlightText", &ThemeHighlightText, clHighlightText, Grey(0), Grey(255), Grey(255)},
      {"ThemeHighlight", &ThemeHighlight, clHighlight, RGB(149, 148, 158), Grey(129), Grey(50)},
      {"ThemeScrollBar", &ThemeScrollBar, clScrollBar, kDark, kLight, kGrey},
      {"ThemeScrollHandle", &ThemeScrollHandle, Grey(192), RGB(97, 96, 106), Grey(197), Grey(118)},
      {"ThemeBackground", &ThemeBackground, clBackground, RGB(1, 0, 10), Grey(181), Grey(102)},
      {"ThemeActiveCaption", &ThemeActiveCaption, clActiveCaption, clActiveCaption, clActiveCaption,
       clActiveCaption},
      {"ThemeInactiveCaption", &ThemeInactiveCaption, clInactiveCaption, clInactiveCaption, clInactiveCaption,
       clInactiveCaption},
      {"ThemeWindow", &ThemeWindow, clWindow, RGB(81, 80, 90), Grey(255), Grey(255)},
      {"ThemeWindowFrame", &ThemeWindowFrame, clWindowFrame, clWindowFrame, clWindowFrame, clWindowFrame},
      {"ThemeWindowText", &ThemeWindowText, clWindowText, clWhite, Grey(29), Grey(0)},
      // The grey base shows the nested shift: Shift(Shift(base, -200), 32),
      // where one shift by -168 would give black.
      {"ThemeWindowTextSoft", &ThemeWindowTextSoft, Grey(0), Grey(165), Grey(61), Grey(32)},
      {"ThemeCaptionText", &ThemeCaptionText, clCaptionText, clCaptionText, clCaptionText, clCaptionText},
      {"ThemeActiveBorder", &ThemeActiveBorder, clActiveBorder, clActiveBorder, clActiveBorder, clActiveBorder},
      {"ThemeInactiveBorder", &ThemeInactiveBorder, clInactiveBorder, clInactiveBorder, clInactiveBorder,
       clInactiveBorder},
      {"ThemeAppWorkSpace", &ThemeAppWorkSpace, clAppWorkSpace, clAppWorkSpace, clAppWorkSpace, clAppWorkSpace},
      {"ThemeGrayText", &ThemeGrayText, Grey(100), RGB(99, 98, 108), Grey(129), Grey(100)},
      {"ThemeBtnText", &ThemeBtnText, clBtnText, clWhite, Grey(29), Grey(0)},
      {"ThemeInactiveCaptionText", &ThemeInactiveCaptionText, clInactiveCaptionText, clInactiveCaptionText,
       clInactiveCaptionText, clInactiveCaptionText},
      {"ThemeInfoText", &ThemeInfoText, clInfoText, clWhite, Grey(255), Grey(182)},
      {"ThemeInfoBk", &ThemeInfoBk, clInfoBk, Grey(0), Grey(97), Grey(18)},
      {"ThemeHotLight", &ThemeHotLight, clHotLight, clHotLight, clHotLight, clHotLight},
      {"ThemeGradientActiveCaption", &ThemeGradientActiveCaption, clGradientActiveCaption,
       clGradientActiveCaption, clGradientActiveCaption, clGradientActiveCaption},
      {"ThemeGradientInactiveCaption", &ThemeGradientInactiveCaption, clGradientInactiveCaption,
       clGradientInactiveCaption, clGradientInactiveCaption, clGradientInactiveCaption},
      {"ThemeMenuHighlight", &ThemeMenuHighlight, clMenuHighlight, clMenuHighlight, clMenuHighlight,
       clMenuHighlight},
      {"ThemeMenuBar", &ThemeMenuBar, clMenuBar, clMenuBar, clMenuBar, clMenuBar},
      {"ThemeHyperlink", &ThemeHyperlink, TColorOf(0x800000), RGB(180, 180, 255), TColorOf(0x800000),
       TColorOf(0x800000)},
      {"ThemeWarning", &ThemeWarning, TColorOf(0x0000FF), RGB(255, 150, 150), TColorOf(0x0000FF),
       TColorOf(0x0000FF)},
      {"ThemeGenHeaders", &ThemeGenHeaders, Grey(239), RGB(97, 96, 106), Grey(239), Grey(239)},
  };
  // The order must match the colour fields of TEntryCase, as b indexes bases, dark and expected
  // alike.
  const TColor bases[] = {clBtnFace, kDark, kLight, kGrey};
  const bool dark[] = {false, true, false, false};
  for (int b = 0; b < 4; ++b) {
    SCOPED_TRACE("base " + std::to_string(b));
    SetThemeColor(bases[b]);
    EXPECT_EQ(ThemeIsDark, dark[b]);
    for (const TEntryCase& c : cases) {
      const TColor expected[] = {c.Windows, c.Dark, c.Light, c.Grey};
      EXPECT_EQ(*c.Entry, expected[b]) << c.Name;
    }
  }
  // The mean of the largest and smallest channel, (58 + 48) / 2 = 53; the middle one, 49, has no
  // part in it.
  EXPECT_EQ(ColorLightness(kDark), 53);
  EXPECT_EQ(ColorLightness(kLight), 229);
  // The names other readers use stand for two of the entries.
  EXPECT_EQ(&ThemeBaseColor, &ThemeBtnFace);
  // Comparing addresses shows that the two names are the same variable, so they cannot fall out of
  // step when the palette changes.
  EXPECT_EQ(&ThemeShadowColor, &ThemeBtnShadow);
}

TEST_F(ThemeTest, TheIconTintIsSetOnlyByTheWindowsSet) {
  MainThemeIconTintColor = RGB(1, 2, 3);
  SetThemeColor(kDark);
  EXPECT_EQ(MainThemeIconTintColor, RGB(1, 2, 3));
  SetThemeColor(clBtnFace);
  EXPECT_EQ(MainThemeIconTintColor, TColorOf(0xA59998));
  SetThemeColor(kLight);
  EXPECT_EQ(MainThemeIconTintColor, TColorOf(0xA59998));
}

TEST_F(ThemeTest, LightnessDecidesBetweenTheDarkAndTheLightSet) {
  struct TCase {
    TColor Base;
    Integer Lightness;
    bool Dark;
  };
  // The bases sit on both sides of the limit: lightness 99 is still dark and 100 is light. Halves
  // are dropped, so 199 / 2 counts as 99, and a single strong channel can decide alone: 200 / 2 =
  // 100.
  const TCase cases[] = {
      {RGB(99, 100, 100), 99, true},   // max + min = 199
      {RGB(100, 100, 100), 100, false},
      {RGB(0, 0, 199), 99, true},
      {RGB(200, 0, 0), 100, false},
      {clBlack, 0, true},
      {clWhite, 255, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Base);
    EXPECT_EQ(ColorLightness(c.Base), c.Lightness);
    SetThemeColor(c.Base);
    EXPECT_EQ(ThemeIsDark, c.Dark);
  }
  // A system colour other than the button face takes the custom branch:
  // shifted entries use its RGB, entries equal to the base keep the reference.
  SetThemeColor(clWindow);
  EXPECT_FALSE(ThemeIsDark);
  EXPECT_EQ(ThemeBtnFace, clWindow);
  EXPECT_EQ(ThemeMenu, clWindow);
  EXPECT_EQ(ThemeScrollBar, clWindow);
  EXPECT_EQ(ThemeBtnShadow, Grey(207));
  EXPECT_EQ(ThemeWindowText, Grey(55));
}

TEST_F(ThemeTest, ColourArithmeticClampsEachChannel) {
  EXPECT_EQ(ShiftColor(clBlue, 180), RGB(180, 180, 255));
  EXPECT_EQ(ShiftColor(RGB(10, 128, 250), 10), RGB(20, 138, 255));
  EXPECT_EQ(ShiftColor(RGB(10, 128, 250), -20), RGB(0, 108, 230));
  EXPECT_EQ(ShiftColor(clBtnFace, 0), Grey(240));  // a system colour is resolved
  EXPECT_EQ(ColorLightness(RGB(255, 0, 0)), 127);
  EXPECT_EQ(ColorLightness(clBtnFace), 240);
}

TEST_F(ThemeTest, PaletteColoursByTheirHtmlNames) {
  SetThemeColor(kDark);
  TColor color = clNone;
  // Names are the entries without their Theme prefix, in any case of letters.
  EXPECT_TRUE(ThemeColorByName("GenHeaders", color));
  EXPECT_EQ(color, ThemeGenHeaders);
  EXPECT_TRUE(ThemeColorByName("BTNFACE", color));
  EXPECT_EQ(color, kDark);
  EXPECT_TRUE(ThemeColorByName("3dDkShadow", color));
  EXPECT_EQ(color, Theme3DDkShadow);
  // A full entry name and an entry outside the list are both refused, and the colour passed in
  // keeps its last value, as the check after them shows.
  EXPECT_FALSE(ThemeColorByName("ThemeWindowTextSoft", color));
  EXPECT_FALSE(ThemeColorByName("ScrollHandle", color));
  EXPECT_EQ(color, Theme3DDkShadow);
}

// The fixture puts back the palette but not these font globals, so the test holds only while
// nothing run before it in the process has changed them.
TEST_F(ThemeTest, TheThemeFontsStartAsSegoeUINine) {
  EXPECT_EQ(MainThemeFontName, u"Segoe UI");
  EXPECT_EQ(MainThemeFontSize, 9);
  EXPECT_EQ(MainThemeMenuFontName, u"Segoe UI");
  EXPECT_EQ(MainThemeMenuFontSize, 9);
}

// A form built as a designed one: its own colour and font, a panel that
// follows the form and one with a colour of its own.
class TDesignedForm : public TWinMagnetForm {
  VX_CLASS(TDesignedForm, TWinMagnetForm)
  explicit TDesignedForm(TComponent* AOwner) : TWinMagnetForm(AOwner) {
    // Red, lime and Courier New appear in neither theme used below, so a designed value that
    // survives is easy to tell.
    SetColor(clRed);
    Font()->SetName(u"Courier New");
    Font()->SetSize(14);
    Font()->SetColor(clLime);
    SetBounds(10, 10, 200, 120);
    Follower = new TPanel(this);
    Follower->SetParent(this);
    Follower->SetBounds(0, 0, 100, 60);
    Follower->SetParentColor(true);
    Own = new TPanel(this);
    Own->SetParent(this);
    Own->SetBounds(100, 0, 100, 60);
    Own->SetColor(clYellow);
    Own->Font()->SetSize(20);
    // Has to be set before Loaded, which runs it; set later, ColorAtCreate would stay clNone.
    OnCreate = [this](TObject*) { ColorAtCreate = Color(); };
    Loaded();
  }
  TPanel* Follower;
  TPanel* Own;
  TColor ColorAtCreate = clNone;
};

TEST_F(ThemeTest, ANewFormShowsTheThemeWhateverItWasDesignedWith) {
  SetThemeColor(kDark);
  TDesignedForm form(nullptr);
  EXPECT_EQ(form.Color(), kDark);
  EXPECT_EQ(form.ColorAtCreate, kDark);  // before OnCreate runs
  EXPECT_EQ(form.Font()->Color(), clWhite);
  EXPECT_EQ(form.Font()->Name(), u"Segoe UI");
  EXPECT_EQ(form.Font()->Size(), 9);
  EXPECT_EQ(form.Follower->Color(), kDark);
  EXPECT_EQ(form.Follower->Font()->Color(), clWhite);
  EXPECT_EQ(form.Own->Color(), clYellow);
  EXPECT_EQ(form.Own->Font()->Size(), 20);
  // A form without a designed part takes the theme as well.
  TWinMagnetForm plain(nullptr, 0);
  EXPECT_EQ(plain.Color(), kDark);
  EXPECT_EQ(plain.Font()->Color(), clWhite);
  EXPECT_EQ(plain.MagnetDistance, 8);
}

TEST_F(ThemeTest, RestyleFormAppliesThePaletteAndRepaintsOnlyAShownForm) {
  RestyleForm(nullptr);
  TDesignedForm form(nullptr);
  Integer paints = 0;
  form.OnPaint = [&](TObject*) { ++paints; };
  form.Show();
  // The paints of the first show are let through before the count is taken, so the rise measured
  // below comes from RestyleForm.
  VclTest::RunPostedMessages();
  SetThemeColor(kLight);
  const Integer before = paints;
  RestyleForm(&form);
  VclTest::RunPostedMessages();
  EXPECT_GT(paints, before);
  EXPECT_EQ(form.Color(), kLight);
  EXPECT_EQ(form.Follower->Color(), kLight);
  EXPECT_EQ(form.Font()->Color(), Grey(29));
  TBitmap shot;
  ASSERT_TRUE(VclTest::Grab(&form, shot));
  // The point lies below both panels, which end at y 60, so it shows the form's own surface.
  EXPECT_EQ(shot.Canvas()->Pixel(50, 100), kLight);

  // Hidden or minimised: the values change, nothing is painted.
  SetThemeColor(kDark);
  for (bool minimise : {false, true}) {
    SCOPED_TRACE(minimise ? "minimised" : "hidden");
    if (minimise) {
      form.Show();
      form.SetWindowState(wsMinimized);
    } else {
      form.Hide();
    }
    // Showing or hiding may itself cause paints; running the queue here keeps them out of the
    // count that must stay still.
    VclTest::RunPostedMessages();
    const Integer quiet = paints;
    RestyleForm(&form);
    VclTest::RunPostedMessages();
    EXPECT_EQ(paints, quiet);
    EXPECT_EQ(form.Color(), kDark);
    EXPECT_EQ(form.Font()->Color(), clWhite);
  }
}

TEST_F(ThemeTest, ApplyThemeColorRestylesTheMainForm) {
  TDesignedForm form(nullptr);
  TCustomForm* previous = Application->MainForm();
  // ApplyThemeColor finds the form through the application rather than an argument, so it is made
  // the main form for the call.
  Application->SetMainForm(&form);
  ApplyThemeColor(kLight);
  // Put back before the checks and before form leaves scope, or the application would keep a
  // pointer to a destroyed form.
  Application->SetMainForm(previous);
  EXPECT_EQ(ThemeBtnFace, kLight);
  EXPECT_EQ(form.Color(), kLight);
  EXPECT_EQ(form.Font()->Color(), Grey(29));
}

}  // namespace
