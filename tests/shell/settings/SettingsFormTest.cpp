// The settings dialog's own behaviour while it is open: the naming and
// currency samples, the vault lock's seconds and the recently chosen sound
// files it keeps in its section of the settings file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <utility>
#include <fstream>
#include <string>
#include <vector>

#include "ShellTestSupport.h"
#include "controls/ColorPickerButton.h"
#include "controls/PlixControls.h"
#include "controls/plixRegistry.h"
#include "datamodule/SettingBindings.h"
#include "datamodule/SettingsDialog.h"
#include "datamodule/SettingsHooks.h"
#include "datamodule/uDM.h"
#include "platform/toolbar/SpTBXControls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/SettingsForm.h"
#include "tests/support/CaptionFit.h"

namespace {

namespace fs = std::filesystem;

// Each test gets its own folder and a program data module built on it. The module is reached
// through the global dm, and every form here is constructed on it, so a form has to be a local of
// the test body, gone before TearDown deletes the module.
class SettingsFormTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    MakeProgramDataModule(Folder);
  }
  // The data module goes before the base class tears down its part, and dm is nulled so that no
  // stale pointer stays behind in the global. The environment variable is removed because it
  // belongs to the whole process and would otherwise carry over into later tests.
  void TearDown() override {
    delete dm;
    dm = nullptr;
    unsetenv("XDG_CONFIG_HOME");
    ShellTest::TearDown();
  }
  // Writes a four-byte file, enough for checks that go by existence and name but not a playable
  // sound. The temporary stream closes at the end of its statement, so the file is complete on
  // return. The path is normalized because the tests compare it as a string.
  std::string Sound(const char* Name) {
    fs::create_directories(Folder / "Sounds");
    const std::string path = Folder / ("Sounds/" + std::string(Name));
    std::ofstream(path) << "RIFF";
    return fs::path(path).lexically_normal().string();
  }
  TTestFolder Folder{"settingsform"};
};

// A fixed moment keeps the dated case repeatable. The cases pin down that quoted text is literal
// except for ii, which becomes the whole number at each occurrence (7 gives "7 and 7"), that
// unquoted letters format the date, and that spaces around the result are dropped.
TEST(SettingsFormPreview, NamingFormatsPreviewWithTheNumberAndTheDate) {
  const TDateTime moment = EncodeDate(2024, 3, 5) + EncodeTime(14, 30, 0, 0);
  const struct {
    const char16_t* Format;
    Integer Number;
    const char* Preview;
  } cases[] = {
      {u"\"New Folder ii\"", 1, "New Folder 1"},
      {u"\"Journal ii\"", 1, "Journal 1"},
      {u"\"Note ii\"", 12, "Note 12"},
      {u"yyyy-mm-dd \"Entry\"", 1, "2024-03-05 Entry"},
      {u"  \"Padded ii\"  ", 3, "Padded 3"},
      {u"\"ii and ii\"", 7, "7 and 7"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(UTF8Encode(FormatNamePreview(c.Format, c.Number, moment)), c.Preview) << UTF8Encode(c.Format);
}

TEST_F(SettingsFormTest, EverySampleFollowsItsEditAtEachKeystroke) {
  TSettingsForm form(dm, true);
  TSettingControl* journal = form.Control("LuSEdit4");
  ASSERT_NE(journal, nullptr);
  journal->SetText(u"\"Journal ii\"");
  EXPECT_EQ(UTF8Encode(form.Sample("LuSEdit4")), "Sample: Journal 1");
  auto* edit = dynamic_cast<TWinControl*>(form.ControlWindow("LuSEdit4"));
  ASSERT_NE(edit, nullptr);
  form.ShowPage(4);
  form.Show();
  edit->SetFocus();
  // The caret goes behind the closing quote, so the typed x lands outside the quoted part. The
  // format becomes "Journal ii" followed by x, and the sample reads Journal 1x.
  VclTest::Key(edit, VK_END);
  VclTest::TypeText(edit, u"x");
  EXPECT_EQ(UTF8Encode(form.Sample("LuSEdit4")), "Sample: Journal 1x");
  form.Control("LuSEdit2")->SetText(u"\"New Folder ii\"");
  EXPECT_EQ(UTF8Encode(form.Sample("LuSEdit2")), "Sample: New Folder 1");
  // The trailing space is part of the symbol and must survive, since the sample puts the amount
  // straight after it.
  form.Control("edCurrencySymbol")->SetText(u"EUR ");
  EXPECT_EQ(UTF8Encode(form.Sample("edCurrencySymbol")), "Sample: EUR 9,999,999.99");
  form.Hide();
}

TEST_F(SettingsFormTest, TheVaultSecondsAreOnlyForTheTimedLock) {
  TSettingsForm form(dm, true);
  auto* group = dynamic_cast<TplixRadioGroup*>(form.ControlWindow("rgVaultLock"));
  ASSERT_NE(group, nullptr);
  group->SetItemIndex(1);
  // The update is called explicitly after each change of the index, so the test does not depend on
  // whether setting the index from code raises a change event.
  form.UpdateVaultControls();
  EXPECT_TRUE(form.Control("spVaultTimeout")->Enabled());
  group->SetItemIndex(0);
  form.UpdateVaultControls();
  EXPECT_FALSE(form.Control("spVaultTimeout")->Enabled());
}

TEST_F(SettingsFormTest, ShowAlertAppliesThePageAndShowsTheSampleAlert) {
  std::vector<TAlertWindowSettings> applied;
  // The hook holds a reference to the local vector, which is declared before the form and
  // therefore outlives it.
  dm->SettingsHooks.ApplyAlertWindow = [&](const TAlertWindowSettings& Values) { applied.push_back(Values); };
  TSettingsForm form(dm, true);
  std::vector<std::pair<Integer, std::string>> shown;
  form.ShowAlert = [&](Integer Kind, const WideString& Text) { shown.emplace_back(Kind, UTF8Encode(Text)); };
  form.Control("rgAlertPosition")->SetValue(1);
  form.Control("spAlertWindowDisplayTime")->SetValue(12);
  form.Control("cpStartGradientColor")->SetValue(0x112233);
  form.Control("cpAlertFontColor")->SetValue(0x445566);
  form.btnShowAlert->Click();
  ASSERT_EQ(applied.size(), 1u);
  EXPECT_EQ(applied[0].Position, 1);
  // The page takes seconds and the hook receives milliseconds: 12 becomes 12000.
  EXPECT_EQ(applied[0].DisplayTimeMs, 12000);
  EXPECT_EQ(applied[0].StartColor, 0x112233);
  EXPECT_EQ(applied[0].FontColor, 0x445566);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].first, 27);
  EXPECT_EQ(shown[0].second, "This is what the <b>Alert Window</b> looks like...<BR>A <a href=\"section://9\">"
                             "hyperlink</a> looks like this.");
  form.btnResetAlert->Click();
  EXPECT_EQ(form.Control("cpStartGradientColor")->Value(), 0);
  EXPECT_EQ(form.Control("cpAlertFontColor")->Value(), static_cast<Integer>(clWhite));
  // Reset restores the colours only; the position chosen above is still 1 in the last settings
  // applied.
  EXPECT_EQ(applied.back().Position, 1);
}

TEST_F(SettingsFormTest, TheRecentSoundsComeBackWithoutTheFilesDeletedSince) {
  const std::string bell = Sound("Bell.wav");
  const std::string chime = Sound("Chime.wav");
  const std::string gong = Sound("Gong.WAV");
  // A file of another type, which must appear neither in the menu nor in the dialog's list.
  // Gong.WAV checks the opposite: an upper-case extension still counts as a sound.
  Sound("readme.txt");
  {
    // The section is written and closed before any form exists, because the form's list is
    // expected to be filled right after construction. Deleted.wav is never created, so of the
    // three entries only Chime and Gong come back, in their stored order and as full paths.
    TplixRegistry store(dm->Folders().SettingsFileName());
    ASSERT_TRUE(store.OpenKey("SettingsForm", true));
    store.WriteInteger("mruAlarms.Count", 3);
    store.WriteString("mruAlarm0", "Sounds/Chime.wav");
    store.WriteString("mruAlarm1", "Sounds/Deleted.wav");
    store.WriteString("mruAlarm2", "Sounds/Gong.WAV");
    store.Close();
  }
  // A marker that differs from the empty string, since an empty path is what "No Sound" passes on.
  WideString chosen = u"(none)";
  {
    TSettingsForm form(dm, true);
    EXPECT_EQ(form.RecentSounds(), (std::vector<WideString>{UTF8Decode(chime), UTF8Decode(gong)}));
    TPopupMenu menu(nullptr);
    form.FillSoundMenu(&menu, [&](const WideString& Path) { chosen = Path; });
    std::vector<std::string> captions;
    for (Integer i = 0; i < menu.Items()->Count(); ++i) captions.push_back(UTF8Encode(menu.Items()->Items(i)->Caption()));
    // Bell stands at the top because it is in the folder but not among the recent files. Chime and
    // Gong are recent, so they are listed once, below the separator. The clicks below rely on
    // these positions: 0 is Bell, 1 opens the dialog, 2 is no sound.
    EXPECT_EQ(captions, (std::vector<std::string>{"Bell", "Choose a Sound File...", "No Sound", "-", "Chime", "Gong",
                                                  "Clear History"}));
    // The caption drops folder and extension, so the full path is carried in the hint.
    EXPECT_EQ(UTF8Encode(menu.Items()->Items(0)->Hint()), bell);
    menu.Items()->Items(0)->Click();
    EXPECT_EQ(UTF8Encode(chosen), bell);
    menu.Items()->Items(2)->Click();
    EXPECT_TRUE(chosen.empty()) << "no sound";
    // A file from disk: the dialog starts in "Sounds" and lists only sound
    // files; Cancel chooses nothing.
    const std::string other = fs::path(Folder / "Elsewhere.wav").lexically_normal().string();
    std::ofstream(other) << "RIFF";
    std::vector<std::string> listed;
    // The answer has to be registered before the click that opens the dialog. The chosen file lies
    // outside "Sounds" to show that the starting folder does not limit the choice.
    VclTest::AnswerFileDialog([&](VclTest::TFileDialogView& Dialog) {
      EXPECT_EQ(UTF8Encode(Dialog.Folder()), fs::path(Folder / "Sounds").lexically_normal().string());
      EXPECT_EQ(Dialog.FileTypes(), (std::vector<WideString>{u"Sound files (*.wav)"}));
      for (const WideString& entry : Dialog.Entries()) listed.push_back(UTF8Encode(entry));
      Dialog.TypeFileName(UTF8Decode(other));
      Dialog.Accept();
    });
    menu.Items()->Items(1)->Click();
    EXPECT_EQ(UTF8Encode(chosen), other);
    EXPECT_EQ(listed, (std::vector<std::string>{"Bell.wav", "Chime.wav", "Gong.WAV"}));
    // Put back to the marker, otherwise the path chosen before would hide whether Cancel called
    // the callback.
    chosen = u"(none)";
    VclTest::AnswerFileDialog([](VclTest::TFileDialogView& Dialog) { Dialog.Cancel(); });
    menu.Items()->Items(1)->Click();
    EXPECT_EQ(UTF8Encode(chosen), "(none)");
    // The alert page's "Choose Sound File from Disk": enabled with "Play
    // sound:", the same dialog, the file becomes the sound.
    auto* play = dynamic_cast<TWinControl*>(form.ControlWindow("cbPlaySoundOnAlert"));
    auto* disk = dynamic_cast<TplixButton*>(form.FindComponent("LuButton10"));
    ASSERT_NE(play, nullptr);
    ASSERT_NE(disk, nullptr);
    EXPECT_EQ(UTF8Encode(disk->Caption()), "Choose Sound File from Disk");
    // Starts unchecked so that the single click below turns the sound on, and the enabled state of
    // both controls is seen before and after.
    form.Control("cbPlaySoundOnAlert")->SetValue(0);
    form.ShowPage(14);
    form.Show();
    EXPECT_FALSE(disk->Enabled()) << "no sound is played";
    EXPECT_FALSE(form.Control("cbSoundFile")->Enabled());
    VclTest::Click(play, 4, 8);
    ASSERT_EQ(form.Control("cbPlaySoundOnAlert")->Value(), 1);
    EXPECT_TRUE(disk->Enabled());
    EXPECT_TRUE(form.Control("cbSoundFile")->Enabled());
    VclTest::AnswerFileDialog([&](VclTest::TFileDialogView& Dialog) {
      EXPECT_EQ(UTF8Encode(Dialog.Folder()), fs::path(Folder / "Sounds").lexically_normal().string());
      Dialog.TypeFileName(UTF8Decode(other));
      Dialog.Accept();
    });
    VclTest::Click(disk, 10, 10);
    EXPECT_EQ(UTF8Encode(form.Control("cbSoundFile")->Hint()), other);
    EXPECT_EQ(UTF8Encode(form.Control("cbSoundFile")->Text()), "Elsewhere");
    EXPECT_EQ(UTF8Encode(form.RecentSounds().front()), other);
    // Adding a file puts it at the front, ahead of the one just chosen from disk.
    form.AddRecentSound(UTF8Decode(bell));
    EXPECT_EQ(form.RecentSounds().front(), UTF8Decode(bell));
    form.Close();
  }
  TplixRegistry store(dm->Folders().SettingsFileName());
  ASSERT_TRUE(store.OpenKey("SettingsForm", false));
  // Bell, Elsewhere, Chime and Gong make four; the entry for the deleted file is not written back.
  EXPECT_EQ(store.ReadInteger("mruAlarms.Count"), 4);
  EXPECT_EQ(store.ReadString("mruAlarm0"), "Sounds/Bell.wav") << "relative to the program's folder";
  EXPECT_EQ(store.ReadString("mruAlarm1"), "Elsewhere.wav");
  EXPECT_EQ(store.ReadString("mruAlarm2"), "Sounds/Chime.wav");
  store.Close();
  // Deleted between two forms, so the new form reads four stored entries and keeps three, with the
  // order of the rest unchanged.
  fs::remove(chime);
  const std::string other = fs::path(Folder / "Elsewhere.wav").lexically_normal().string();
  TSettingsForm form(dm, true);
  EXPECT_EQ(form.RecentSounds(), (std::vector<WideString>{UTF8Decode(bell), UTF8Decode(other), UTF8Decode(gong)}));
}

}  // namespace

// Every page as the running program shows it: no caption of a check box,
// radio button, group, colour swatch, button, label or combo-box entry is
// cut off by its control or the page, and no control lies over another.
TEST_F(SettingsFormTest, NoCaptionIsCutOffOnAnyPage) {
  TSettingsForm form(dm, true);
  form.Show();
  for (Integer page = 0; page < SettingsPageCount; ++page) {
    form.ShowPage(page);
    // Messages posted during the page switch are handled first, so the checks measure the page in
    // its settled state.
    VclTest::RunPostedMessages();
    // Comparing with an empty list, rather than asking whether it is empty, makes a failure print
    // the offending entries. The expectations do not stop the loop, so one run reports on all
    // pages.
    EXPECT_EQ(caption_fit::Clipped(form.Page(page)), std::vector<std::string>()) << "page " << page;
    EXPECT_EQ(caption_fit::Overlaps(form.Page(page)), std::vector<std::string>()) << "page " << page;
    EXPECT_TRUE(VclTest::GrabPng(&form, ShotFile("SettingsForm-captions-page" + std::to_string(page) + ".png")));
  }
  form.Hide();
}
