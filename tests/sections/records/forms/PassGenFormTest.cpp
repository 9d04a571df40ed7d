// "Password Generator" driven through its controls on the offscreen platform.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "controls/plixRegistry.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TestSupport.h"
#include "sections/records/PassGenForm.h"
#include "tests/support/CaptionFit.h"
#include "tests/support/TestFolder.h"

namespace fs = std::filesystem;

namespace {

// Gives each test a running toolkit and a settings folder of its own. Tests show the form, work
// its controls by mouse and keyboard, and read the result from the password box. A second form
// made in the same test loads what the first one saved on closing, which is how the settings test
// checks both directions.
class PassGenFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    VclTest::Begin();
    Folders = TAppFolders::InFolder(Folder.Path());
    fs::create_directories(Folders.SettingsFolder);
  }
  void TearDown() override { VclTest::End(); }

  std::unique_ptr<TPassGenForm> MakeForm() {
    auto form = std::make_unique<TPassGenForm>(nullptr, Folders);
    form->Show();
    return form;
  }
  static std::string Password(const TPassGenForm& Form) { return UTF8Encode(Form.edPassword->Text()); }
  static void Press(TControl* Control) { VclTest::Click(Control, 8, 8); }
  // Empties the box, then types, so the form sees each key. With several digits it therefore also
  // passes through the shorter numbers on the way.
  static void Type(TComboBox* Box, const std::string& Text) {
    Box->SetText(u"");
    VclTest::TypeText(Box, UTF8Decode(Text));
  }

  TTestFolder Folder{"passgen-form"};
  TAppFolders Folders;
};

TEST_F(PassGenFormTest, OpensWithItsDefaultsAndAPassword) {
  auto form = MakeForm();
  EXPECT_EQ(UTF8Encode(form->Caption()), "Password Generator");
  EXPECT_TRUE(form->rbLower->Checked());
  EXPECT_FALSE(form->rbUpper->Checked());
  EXPECT_TRUE(form->cbAlpha->Checked());
  EXPECT_TRUE(form->cbNumbers->Checked());
  EXPECT_FALSE(form->cbSymbols->Checked());
  EXPECT_FALSE(form->cbSpaces->Checked());
  // Both lengths start at 32, so the first password has a fixed length that can be checked
  // exactly.
  EXPECT_EQ(TPassGenForm::LengthOf(*form->speMinChars), 32);
  EXPECT_EQ(TPassGenForm::LengthOf(*form->speMaxChars), 32);
  ASSERT_EQ(form->speMaxChars->Items()->Count(), 12);
  EXPECT_EQ(form->speMaxChars->Items()->Strings(0), u"2048");
  EXPECT_EQ(form->speMaxChars->Items()->Strings(11), u"8");
  const std::string first = Password(*form);
  EXPECT_EQ(first.size(), 32u);
  // Only characters outside the chosen classes are looked for. A random password need not contain
  // every class, so demanding one of each would fail now and then.
  EXPECT_EQ(first.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789"), std::string::npos) << first;
  const char* dir = std::getenv("VX_SCREENSHOTS");
  ASSERT_NE(dir, nullptr);
  fs::create_directories(dir);
  // Comparing with an empty list makes a failure print the captions concerned.
  EXPECT_EQ(caption_fit::Clipped(form.get()), std::vector<std::string>());
  EXPECT_EQ(caption_fit::Overlaps(form.get()), std::vector<std::string>());
  EXPECT_TRUE(VclTest::GrabPng(form.get(), std::string(dir) + "/PasswordGenerator.png"));
}

TEST_F(PassGenFormTest, OptionsGenerateAndLengthsCoupleBothWays) {
  auto form = MakeForm();
  // Every option click makes a new password, with the classes chosen.
  Press(form->rbUpper);
  EXPECT_EQ(Password(*form).find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"), std::string::npos);
  // Turns letters off, which leaves digits as the one class still checked.
  Press(form->cbAlpha);
  EXPECT_FALSE(form->cbAlpha->Checked());
  EXPECT_EQ(Password(*form).find_first_not_of("0123456789"), std::string::npos) << Password(*form);
  Press(form->cbSymbols);
  // Digits are still on too, so this asks for at least one symbol and not for symbols alone.
  EXPECT_NE(Password(*form).find_first_of("!\"#$%&'()*+,-.:;<=>?"), std::string::npos) << Password(*form);
  // No class: the box is emptied.
  Press(form->cbNumbers);
  Press(form->cbSymbols);
  EXPECT_EQ(Password(*form), "");
  // Restores a class first; with none checked there would be nothing to build a password from.
  Press(form->cbAlpha);
  Press(form->rbMix);
  // The maximum under the minimum lowers the minimum; every password is
  // then that long.
  Type(form->speMaxChars, "8");
  EXPECT_EQ(TPassGenForm::LengthOf(*form->speMinChars), 8);
  // Repeated because each press makes a new random password; with minimum and maximum both at 8,
  // no press may give another length.
  for (int i = 0; i < 20; ++i) {
    Press(form->MMButton3);
    EXPECT_EQ(Password(*form).size(), 8u);
  }
  // A preset picked for the minimum above the maximum raises the maximum.
  // The presets run down from 2048: seven up from "8" is "256".
  form->speMinChars->SetFocus();
  for (int i = 0; i < 7; ++i) VclTest::Key(form->speMinChars, VK_UP);
  EXPECT_EQ(TPassGenForm::LengthOf(*form->speMinChars), 256);
  EXPECT_EQ(TPassGenForm::LengthOf(*form->speMaxChars), 256);
  EXPECT_EQ(Password(*form).size(), 256u);
  // Lengths stay within 1 to 2048.
  Type(form->speMaxChars, "5000");
  // 5000 is above the limit and is read back as 2048, the largest preset.
  EXPECT_EQ(TPassGenForm::LengthOf(*form->speMaxChars), 2048);

  Press(form->btnCopy);
  EXPECT_EQ(Clipboard()->AsText(), form->edPassword->Text());
}

TEST_F(PassGenFormTest, SettingsComeBack) {
  {
    auto form = MakeForm();
    Press(form->rbMix);
    Press(form->cbSpaces);
    // The two lengths differ on purpose, so that a mix-up of the saved minimum and maximum would
    // show.
    form->speMaxChars->SetText(u"20");
    form->speMinChars->SetText(u"10");
    form->Close();
  }
  TplixRegistry settings(Folders.SettingsFileName());
  ASSERT_TRUE(settings.OpenKey("PassGen", false));
  EXPECT_FALSE(settings.ReadBool("MainWindow.Maximized"));
  EXPECT_TRUE(settings.ValueExists("MainWindow.Top"));
  // For a window that is not maximised the position is saved, but neither width nor height.
  EXPECT_FALSE(settings.ValueExists("MainWindow.Width"));
  EXPECT_FALSE(settings.ValueExists("MainWindow.Height"));
  EXPECT_TRUE(settings.ReadBool("TypeMix"));
  EXPECT_FALSE(settings.ReadBool("TypeLower"));
  EXPECT_TRUE(settings.ReadBool("IncludeSpaces"));
  EXPECT_EQ(settings.ReadInteger("MinLength"), 10);
  EXPECT_EQ(settings.ReadInteger("MaxLength"), 20);
  settings.CloseKey();

  auto form = MakeForm();
  EXPECT_TRUE(form->rbMix->Checked());
  EXPECT_FALSE(form->rbLower->Checked());
  EXPECT_TRUE(form->cbSpaces->Checked());
  EXPECT_EQ(TPassGenForm::LengthOf(*form->speMinChars), 10);
  EXPECT_EQ(TPassGenForm::LengthOf(*form->speMaxChars), 20);
  // The length may now vary between 10 and 20, so just the upper bound is checked, not one exact
  // size.
  EXPECT_LE(Password(*form).size(), 20u);
  // A maximised window writes only that it was.
  form->SetWindowState(wsMaximized);
  form->Close();
  // Opened after the close, so it reads what the maximised window has just written.
  TplixRegistry again(Folders.SettingsFileName());
  ASSERT_TRUE(again.OpenKey("PassGen", false));
  EXPECT_TRUE(again.ReadBool("MainWindow.Maximized"));
}

}  // namespace
