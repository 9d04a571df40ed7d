// The theme commands: the three presets, the palette and its cells, the
// free colour with the colour dialog's custom colours, the font dialogs,
// the named colour table, the restyling of one window's components and the
// push of a theme to every open window and section window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "controls/MFEdit.h"
#include "controls/PlixControls.h"
#include "controls/PlixEdit.h"
#include "controls/WinMagnetForm.h"
#include "controls/plixTabset.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/uDM.h"
#include "platform/rtl/Strings.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/TestSupport.h"

// Named: the unity build joins this file with the others of the binary.
namespace theme_test {

// Runs the theme commands and checks what they leave in the global theme variables, in the data
// module's settings and in windows. The globals are shared by the whole binary, so the fixture
// remembers them when it is constructed and puts them back in TearDown. Most tests first set the
// settings' colours to red with ColourAllBlack(false), run a command, and let ExpectPushed show
// that the push replaced them. Dialog tests register their answer before the command that opens
// the dialog. Pictures go to the folder in VX_SCREENSHOTS or, without it, to one under the
// temporary directory.
std::string ShotFile(const std::string& Name) {
  const char* dir = std::getenv("VX_SCREENSHOTS");
  const std::filesystem::path out =
      dir != nullptr ? std::filesystem::path(dir) : std::filesystem::temp_directory_path() / "datamodule-screenshots";
  std::filesystem::create_directories(out);
  return (out / Name).string();
}

// Of the section window's calls this one answers just ApplyTheme, by adding its own number to a
// log shared by all sections. The log therefore holds the order in which the push reached them.
class TThemedSection : public TSectionWindow {
public:
  TThemedSection(std::vector<Integer>& Log, Integer Section) : FLog(Log), FSection(Section) {}
  void HideAndDisable() override {}
  void RequestClose() override {}
  void Lock() override {}
  void RepaintSectionHeader() override {}
  void ApplyTheme() override { FLog.push_back(FSection); }

private:
  std::vector<Integer>& FLog;
  Integer FSection;
};

// A window holding one component of each class the restyle knows.
class TThemedForm : public TWinMagnetForm {
public:
  TThemedForm() : TWinMagnetForm(nullptr, 0) {
    SetCaption(u"Themed");
    SetClientWidth(420);
    SetClientHeight(220);
    Dock = new TSpTBXDock(this);
    Dock->SetParent(this);
    Dock->SetBounds(0, 0, 420, 26);
    Tree = new TVirtualStringTree(this);
    Tree->SetParent(this);
    Tree->SetBounds(8, 34, 150, 120);
    // The tree, the first label and the first edit get system colours, which the restyle replaces
    // with the theme's. The red label and the yellow edit have colours of their own and must keep
    // them.
    Tree->SetColor(clWindow);
    Label = new TplixLabel(this);
    Label->SetParent(this);
    Label->SetBounds(170, 34, 200, 17);
    Label->SetCaption(u"A themed label");
    Label->Font()->SetColor(clWindowText);
    OtherLabel = new TplixLabel(this);
    OtherLabel->SetParent(this);
    OtherLabel->SetBounds(170, 54, 200, 17);
    OtherLabel->SetCaption(u"A red label");
    OtherLabel->Font()->SetColor(clRed);
    Edit = new TplixEdit(this);
    Edit->SetParent(this);
    Edit->SetBounds(170, 76, 200, 23);
    Edit->SetText(u"A themed edit");
    Edit->SetColor(clWindow);
    YellowEdit = new TplixEdit(this);
    YellowEdit->SetParent(this);
    YellowEdit->SetBounds(170, 104, 200, 23);
    YellowEdit->SetText(u"A yellow edit");
    YellowEdit->SetColor(clYellow);
    // A toolbar item rather than a control, so it gets an owner but no parent or bounds.
    Spin = new TTBXSpinEditItem(this);
    Input = new TMFEdit(this);
    Input->SetParent(this);
    Input->SetBounds(8, 140, 150, 23);
    Input->SetEditStyle(esCtl3D);
    Input->SetText(u"An input edit");
    Tabs = new TplixTabset(this);
    Tabs->SetParent(this);
    Tabs->SetBounds(8, 170, 404, 30);
    for (const char16_t* caption : {u"First", u"Second"}) Tabs->AdvTabs()->Add()->SetCaption(caption);
  }
  // Plain pointers, because the form owns the components and frees them with itself.
  TSpTBXDock* Dock;
  TVirtualStringTree* Tree;
  TplixLabel* Label;
  TplixLabel* OtherLabel;
  TplixEdit* Edit;
  TplixEdit* YellowEdit;
  TTBXSpinEditItem* Spin;
  TMFEdit* Input;
  TplixTabset* Tabs;
};

class ThemeTest : public ::testing::Test {
protected:
  void SetUp() override { VclTest::Begin(); }
  void TearDown() override {
    // The remembered fonts and tint are put back first and the base colour last, through
    // SetThemeColor instead of a bare assignment to ThemeBtnFace. Messages posted by the test are
    // run before the platform is ended.
    MainThemeFontName = FontName;
    MainThemeFontSize = FontSize;
    MainThemeMenuFontName = MenuFontName;
    MainThemeMenuFontSize = MenuFontSize;
    MainThemeIconTintColor = Tint;
    SetThemeColor(Base);
    VclTest::RunPostedMessages();
    VclTest::End();
  }
  // With false, which is what the tests pass, all four colours become red. The push leaves black
  // and white there, so a red left over means that it did not run.
  void ColourAllBlack(bool Black) {
    const Integer c = Black ? clBlack : clRed;
    Dm.Settings.DefMessagesPreviewFontColor = c;
    Dm.Settings.DefMessagesMessageFontColor = c;
    Dm.Settings.DefMessagesMessageFontColorPT = c;
    Dm.Settings.DefScribNoteBackColor = c;
  }
  // The three message colours end black and the note background white under the dark preset as
  // well as the light one. The theme colour is compared in three places: the global, the stored
  // setting and the palette.
  void ExpectPushed(const char* What) {
    EXPECT_EQ(Dm.Settings.DefMessagesPreviewFontColor, clBlack) << What;
    EXPECT_EQ(Dm.Settings.DefMessagesMessageFontColor, clBlack) << What;
    EXPECT_EQ(Dm.Settings.DefMessagesMessageFontColorPT, clBlack) << What;
    EXPECT_EQ(Dm.Settings.DefScribNoteBackColor, clWhite) << What;
    EXPECT_EQ(Dm.Settings.MainThemeColor, ThemeBtnFace) << What;
    EXPECT_EQ(Dm.ThemeColorPaletteColor(), ThemeBtnFace) << What;
  }
  // These initialisers read the globals before Dm, declared last, is constructed, so nothing the
  // data module does can change what is remembered.
  TColor Base = ThemeBtnFace, Tint = MainThemeIconTintColor;
  WideString FontName = MainThemeFontName, MenuFontName = MainThemeMenuFontName;
  Integer FontSize = MainThemeFontSize, MenuFontSize = MainThemeMenuFontSize;
  Tdm Dm{nullptr};
};

TEST_F(ThemeTest, ThePresetsSetFontsTintAndColourAndEndInThePalettesChange) {
  Integer pushes = 0;
  // The MiniBar hook runs once in each push, so the counter tells how many pushes there were: one
  // after the first preset, three after the third.
  Dm.Hooks.RepaintMiniBar = [&] { ++pushes; };
  // Values unlike any preset's, so that Segoe UI at 9 below must come from the command.
  MainThemeFontName = u"Verdana";
  MainThemeFontSize = 11;
  ColourAllBlack(false);
  Dm.actThemeSetToHarlaxonExecute(nullptr);
  EXPECT_EQ(MainThemeMenuFontName, u"Segoe UI");
  EXPECT_EQ(MainThemeMenuFontSize, 9);
  EXPECT_EQ(MainThemeFontName, u"Segoe UI");
  EXPECT_EQ(MainThemeFontSize, 9);
  EXPECT_EQ(MainThemeIconTintColor, clInactiveCaption);
  // The colour has blue in its high byte and red in its low one: 0x3A3031 is RGB 31303A, the entry
  // at index 37 of the palette table in the next test.
  EXPECT_EQ(ThemeBtnFace, 0x3A3031);
  EXPECT_TRUE(ThemeIsDark);
  ExpectPushed("dark");
  EXPECT_EQ(pushes, 1);

  ColourAllBlack(false);
  Dm.actThemeSetToHarlaxonLightExecute(nullptr);
  EXPECT_EQ(MainThemeIconTintColor, 0x776968);
  EXPECT_EQ(ThemeBtnFace, 0xE5E5E5);
  EXPECT_FALSE(ThemeIsDark);
  ExpectPushed("light");

  // Set again because the dark preset replaced the base font; the Windows preset changes the menu
  // font and leaves these two alone.
  MainThemeFontName = u"Verdana";
  MainThemeFontSize = 11;
  ColourAllBlack(false);
  Dm.actThemeSetWindowsExecute(nullptr);
  EXPECT_EQ(MainThemeMenuFontName, u"MS Shell Dlg 2");
  EXPECT_EQ(MainThemeMenuFontSize, 8);
  EXPECT_EQ(MainThemeFontName, u"Verdana") << "the base font stays";
  EXPECT_EQ(MainThemeFontSize, 11);
  EXPECT_EQ(ThemeBtnFace, clBtnFace);
  ExpectPushed("windows");
  EXPECT_EQ(pushes, 3);
}

TEST_F(ThemeTest, PaletteCellsShowTheTableAndBeyondItButtonFace) {
  // The table by rows, as RGB.
  const Integer rgb[43] = {0xFFFFFF, 0xEBEBEB, 0xDCDCDC, 0xC8C8C8, 0x9C9C9C, 0x808080, 0x404040, 0x202020, 0x101010,
                           0xD6E6F5, 0xD0C5C1, 0xC0D1C0, 0xFFF9D7, 0xFFEBD7, 0xEAFBD2, 0xAFE098, 0xDEE2CD, 0xF1EABE,
                           0xEDF0BF, 0xFBEBC6, 0xEA8A6A, 0xFFEAEA, 0xD8EDF1, 0xB7DEE6, 0xD9E3E6, 0xC8EFF7, 0xDFFBFF,
                           0xB3EAFF, 0x7DCEFF, 0xB7D3F7, 0xE1D9F4, 0xE7C2EF, 0xF1DDF4, 0xE1D8FE, 0xCEFFD9, 0xEEFFCE,
                           0xF2ECFF, 0x31303A, 0x474863, 0x564664, 0x4A604D, 0x60604A, 0x604D4A};
  // Eight rows of six make 48 cells for 43 colours. Row 7 column 0 is index 42, the last entry,
  // and the five cells after it fall back to button face.
  for (Integer r = 0; r < 8; ++r)
    for (Integer c = 0; c < 6; ++c) {
      // Both start with values that no cell gives, so a call that left them untouched would fail
      // the checks.
      Integer color = -1;
      WideString name = u"x";
      Dm.plixColorSetGetColorInfo(c, r, color, name);
      const Integer n = r * 6 + c;
      // The table is written as RGB and has to be turned round for the comparison: 0xD6E6F5
      // becomes RGB(0xD6, 0xE6, 0xF5), which is 0xF5E6D6 as a number.
      const Integer expected =
          n < 43 ? static_cast<Integer>(RGB(rgb[n] >> 16, (rgb[n] >> 8) & 0xFF, rgb[n] & 0xFF)) : clBtnFace;
      EXPECT_EQ(color, expected) << c << "," << r;
      EXPECT_TRUE(name.empty());
    }
  // A click in a cell beyond the table: the theme colour is "button face".
  ColourAllBlack(false);
  Integer color = 0;
  WideString name;
  // Column 3 of row 7 is index 45, past the last entry at 42.
  Dm.plixColorSetGetColorInfo(3, 7, color, name);
  Dm.SetThemeColorPaletteColor(color);
  EXPECT_EQ(ThemeBtnFace, clBtnFace);
  ExpectPushed("palette cell");
}

TEST_F(ThemeTest, TheColourDialogShowsTheCustomColoursInOrderAndHandsChangesBack) {
  ASSERT_EQ(Dm.cdCustomColors.size(), 16u);
  EXPECT_EQ(Dm.cdCustomColors.front(), "ColorA=F5E6D6");
  EXPECT_EQ(Dm.cdCustomColors.back(), "ColorP=000000");
  ColourAllBlack(false);
  // Copied before the dialog opens, since accepting it rewrites the entries that the shown colours
  // are compared with.
  const std::vector<AnsiString> before = Dm.cdCustomColors;
  const TColor current = ThemeBtnFace;
  std::vector<TColor> shown;
  TColor start = -1;
  // The command does not return until the dialog has closed, so the answer has to be registered
  // first. It runs while the dialog is open.
  VclTest::AnswerColorDialog([&](VclTest::TColorDialogView& D) {
    shown = D.CustomColors();
    start = D.CurrentColor();
    // Index 2 is the third entry, ColorC. The digits are stored in the number's own order, without
    // swapping red and blue: 0x123456 becomes "123456". The neighbour ColorD is checked to show
    // that the change stays in its slot.
    D.SetCustomColor(2, 0x123456);
    D.ChooseColor(0x404080);
    D.Accept();
  });
  Dm.actThemeCustomExecute(nullptr);
  // The theme colour may be a system colour constant, while the dialog works with the resolved
  // value, hence the conversion.
  EXPECT_EQ(start, ColorToRGB(current)) << "preset with the current theme colour";
  // The dialog may show more slots than the sixteen that the data module keeps; those beyond are
  // not compared.
  ASSERT_GE(shown.size(), 16u);
  for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(shown[i], CustomColorValue(before[i])) << i;
  EXPECT_EQ(Dm.cdCustomColors[2], "ColorC=123456");
  EXPECT_EQ(Dm.cdCustomColors[3], "ColorD=C0D1C0");
  EXPECT_EQ(ThemeBtnFace, 0x404080);
  ExpectPushed("other colour");
  // Cancel changes nothing.
  VclTest::AnswerColorDialog([](VclTest::TColorDialogView& D) {
    // A colour is picked before cancelling, so the test shows that the pick is dropped, not merely
    // that nothing was picked.
    D.ChooseColor(0x00FF00);
    D.Cancel();
  });
  Dm.actThemeCustomExecute(nullptr);
  EXPECT_EQ(ThemeBtnFace, 0x404080);
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
}

TEST_F(ThemeTest, TheSharedColourChoiceChangesTheColourOnlyOnOkAndKeepsCustomColours) {
  // The variable goes in as the preset and comes back as the choice. The result tells whether the
  // dialog was accepted.
  TColor colour = 0x102030;
  TColor start = -1;
  VclTest::AnswerColorDialog([&](VclTest::TColorDialogView& D) {
    start = D.CurrentColor();
    D.SetCustomColor(5, 0x0A0B0C);
    D.ChooseColor(0x445566);
    D.Accept();
  });
  EXPECT_TRUE(Dm.ColorDialog(colour));
  EXPECT_EQ(start, 0x102030);
  EXPECT_EQ(colour, 0x445566);
  // The text keeps its leading zero, so every value has six digits.
  EXPECT_EQ(Dm.cdCustomColors[5], "ColorF=0A0B0C");
  VclTest::AnswerColorDialog([](VclTest::TColorDialogView& D) {
    D.ChooseColor(0x00FF00);
    D.Cancel();
  });
  EXPECT_FALSE(Dm.ColorDialog(colour));
  EXPECT_EQ(colour, 0x445566) << "a cancelled choice leaves the colour";
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
}

TEST_F(ThemeTest, TheFontDialogsRefuseSizesOutsideFourToTwelve) {
  Integer pushes = 0;
  Dm.Hooks.RepaintMiniBar = [&] { ++pushes; };
  // One pass for the base font and one for the menu font, which have separate commands, globals
  // and settings but the same limits.
  for (bool menu : {false, true}) {
    std::vector<std::u16string> refused;
    WideString startName;
    Integer startSize = 0;
    VclTest::AnswerFontDialog([&](VclTest::TFontDialogView& D) {
      startSize = D.FontSize();
      // The nearest sizes outside the range. Accept returns the message of the refusal and the
      // dialog stays open, so the same answer can go on to try 12, the upper limit, which gives an
      // empty text.
      for (Integer size : {3, 13}) {
        D.ChooseFont(u"Tahoma", size);
        refused.push_back(D.Accept());
        EXPECT_FALSE(D.Closed()) << size;
      }
      D.ChooseFont(u"Tahoma", 12);
      EXPECT_EQ(D.Accept(), u"");
    });
    if (menu) Dm.actChangeMenuFontExecute(nullptr);
    else Dm.actChangeBaseFontExecute(nullptr);
    // The second pass still starts at 9 although the first has set the base size to 12: each
    // dialog is preset from its own font.
    EXPECT_EQ(startSize, 9) << "preset with the size in use";
    EXPECT_EQ(refused, (std::vector<std::u16string>{u"Size must be between 4 and 12.", u"Size must be between 4 and 12."}));
    EXPECT_EQ(menu ? MainThemeMenuFontName : MainThemeFontName, u"Tahoma");
    EXPECT_EQ(menu ? MainThemeMenuFontSize : MainThemeFontSize, 12);
    EXPECT_EQ(menu ? Dm.Settings.MainThemeMenuFontSize : Dm.Settings.MainThemeFontSize, 12);
  }
  // Four refused attempts and two accepted ones give two pushes, so a refusal pushes nothing.
  EXPECT_EQ(pushes, 2) << "each change pushes the theme";
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
}

TEST_F(ThemeTest, TheNamedColourTableHasFortyNamesThenTheCubeWithoutWhite) {
  const auto& table = Dm.NamedColors;
  // 40 named colours and 215 of the cube: six steps for each of three channels make 216, less
  // white, which is already among the names.
  ASSERT_EQ(table.size(), 255u);
  const std::vector<std::pair<const char*, Integer>> named = {
      {"Black", 0x000000}, {"Brown", 0x993300}, {"Dark blue", 0x000080}, {"Gray-80%", 0x333333},
      {"Orange", 0xFF6600}, {"Blue", 0x0000FF}, {"Grey-40%", 0x969696}, {"Sky Blue", 0x00CCFF},
      {"Lavender", 0xCC99FF}, {"White", 0xFFFFFF}};
  for (const auto& [name, rgb] : named) {
    Integer found = -1;
    // Searches the named part alone, as the cube's entries have empty names.
    for (Integer i = 0; i < 40; ++i)
      if (table[static_cast<std::size_t>(i)].Name == name) found = i;
    ASSERT_GE(found, 0) << name;
    EXPECT_EQ(table[static_cast<std::size_t>(found)].Color, RGB(rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF)) << name;
  }
  EXPECT_EQ(table[0].Name, "Black");
  EXPECT_EQ(table[39].Name, "White");
  for (Integer i = 0; i < 40; ++i) EXPECT_FALSE(table[static_cast<std::size_t>(i)].Name.empty()) << i;
  // Black is in the table twice, as the first name and as the first corner of the cube.
  EXPECT_EQ(table[40].Color, RGB(0, 0, 0));
  EXPECT_EQ(table[41].Color, RGB(0, 0, 51)) << "blue moves fastest";
  EXPECT_EQ(table[45].Color, RGB(0, 0, 255));
  EXPECT_EQ(table[46].Color, RGB(0, 51, 0));
  // The channels move in steps of 51, so an entry's index is 40 + 36 * red + 6 * green + blue,
  // each counted from 0 to 5. One step of red alone is 76; the last entry, 254, has 5, 5 and 4.
  EXPECT_EQ(table[40 + 36].Color, RGB(51, 0, 0));
  EXPECT_EQ(table[254].Color, RGB(255, 255, 204)) << "the 215th cube colour";
  for (Integer i = 40; i < 255; ++i) {
    EXPECT_TRUE(table[static_cast<std::size_t>(i)].Name.empty());
    EXPECT_NE(table[static_cast<std::size_t>(i)].Color, RGB(255, 255, 255)) << i;
  }
}

TEST_F(ThemeTest, ApplyThemeToFormRestylesEachClassByItsRule) {
  for (bool dark : {true, false}) {
    // The preset comes before the form, so ThemeWindow and the other theme colours already have
    // their new values when the form is restyled.
    dark ? Dm.actThemeSetToHarlaxonExecute(nullptr) : Dm.actThemeSetToHarlaxonLightExecute(nullptr);
    TThemedForm form;
    form.Label->Font()->SetColor(clWindowText);
    form.Spin->SetEditColor(clNone);
    // Unlike a label, a tab does not keep a text colour of its own: the red set here has to become
    // the theme's text colour below.
    form.Tabs->AdvTabs()->Items(1)->SetTextColor(clRed);
    // Tied to the theme simply to cover both values in the two passes: locked toolbars must give a
    // dock that cannot be dragged.
    Dm.Settings.LockedAllToolbars = dark;
    Dm.ApplyThemeToForm(&form);
    const char* what = dark ? "dark" : "light";
    EXPECT_EQ(form.Font()->Size(), MainThemeFontSize) << what;
    EXPECT_EQ(form.Dock->AllowDrag(), !dark) << what;
    EXPECT_EQ(form.Tree->Color(), ThemeWindow) << what;
    EXPECT_EQ(form.Label->Font()->Color(), ThemeWindowText) << what;
    EXPECT_EQ(form.OtherLabel->Font()->Color(), clRed) << "a colour of its own stays";
    EXPECT_EQ(form.Edit->Color(), ThemeWindow) << what;
    EXPECT_EQ(form.YellowEdit->Color(), clYellow) << what;
    EXPECT_EQ(form.Spin->EditColor(), ThemeWindow) << what;
    EXPECT_EQ(form.Input->Color(), ThemeWindow) << what;
    EXPECT_EQ(form.Input->FocusedColor(), ThemeWindow) << what;
    EXPECT_EQ(form.Tabs->TabStyle(), tsSingleSlant);
    // The tab strip is shifted by 32 from the button face and the unselected tabs by 16, so they
    // lie between the strip and the selected tab, which has the button face itself.
    EXPECT_EQ(form.Tabs->BackgroundColor(), ShiftColor(ThemeBtnFace, -32)) << what;
    EXPECT_EQ(form.Tabs->SelectedColor(), ThemeBtnFace);
    EXPECT_EQ(form.Tabs->TabBorderColor(), ThemeBtnFace);
    EXPECT_EQ(form.Tabs->TabHoverColor(), ThemeWindow);
    EXPECT_EQ(form.Tabs->UnselectedColor(), ShiftColor(ThemeBtnFace, -16)) << what;
    EXPECT_EQ(form.Tabs->UnSelectedColorTo(), ShiftColor(ThemeBtnFace, -16));
    EXPECT_EQ(form.Tabs->TextColor(), ThemeWindowText);
    for (Integer t = 0; t < 2; ++t) {
      TTabCollectionItem* item = form.Tabs->AdvTabs()->Items(t);
      EXPECT_EQ(item->TextColor(), ThemeWindowText) << t;
      EXPECT_EQ(item->TabColor(), ShiftColor(ThemeBtnFace, -16)) << t;
      EXPECT_EQ(item->TabColorTo(), ShiftColor(ThemeBtnFace, -16)) << t;
    }
    // A second restyle in the other theme follows the palette, since the
    // colours are now the palette's own.
    form.Show();
    // Lets the messages posted by showing the form run before its picture is taken.
    VclTest::RunPostedMessages();
    EXPECT_TRUE(VclTest::GrabPng(&form, ShotFile(dark ? "ThemedForm-dark.png" : "ThemedForm-light.png")));
    form.Hide();
  }
}

TEST_F(ThemeTest, ThePushReachesEveryOpenFormAndEachSectionWindowInItsOrder) {
  std::vector<Integer> order;
  // Owns the section windows; the data module's array holds bare pointers to them.
  std::vector<std::unique_ptr<TThemedSection>> sections;
  for (Integer s = 0; s < 14; ++s) {
    // Leaves slot 5 null, so the push has to pass over an empty slot; the order below has 13
    // numbers for 14 slots.
    if (s == 5) continue;  // the journal window does not exist
    sections.push_back(std::make_unique<TThemedSection>(order, s));
    Dm.SectionForms[static_cast<std::size_t>(s)] = sections.back().get();
  }
  TThemedForm one, two;
  one.Show();
  two.Show();
  bool miniBar = false;
  Dm.Hooks.RepaintMiniBar = [&] {
    miniBar = true;
    EXPECT_TRUE(order.empty()) << "the MiniBar before the section windows";
  };
  // Derives the palette from button face first. The direct assignment to ThemeBtnFace further down
  // changes that one variable, so a dark palette at the end can come only from the push.
  SetThemeColor(clBtnFace);
  one.SetColor(clRed);
  two.SetColor(clRed);
  ThemeBtnFace = 0x3A3031;
  ASSERT_TRUE(Dm.Hooks.ApplyFontsToAllForms);
  Dm.Hooks.ApplyFontsToAllForms();
  EXPECT_TRUE(miniBar);
  EXPECT_EQ(one.Color(), 0x3A3031);
  EXPECT_EQ(two.Color(), 0x3A3031);
  EXPECT_EQ(one.Font()->Color(), ThemeWindowText);
  EXPECT_TRUE(ThemeIsDark) << "the palette was derived again";
  // The sections are reached in an order of their own, not by number: 2 comes first, and 13 before
  // 12.
  EXPECT_EQ(order, (std::vector<Integer>{2, 0, 3, 9, 1, 4, 7, 6, 8, 10, 11, 13, 12}));
  // The sections are destroyed when this function ends, but the data module lives on through
  // TearDown, which sets the theme colour again, so no pointer to them may stay behind.
  for (Integer s = 0; s < 14; ++s) Dm.SectionForms[static_cast<std::size_t>(s)] = nullptr;
}

}  // namespace theme_test
