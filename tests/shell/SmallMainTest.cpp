#include "shell/SmallMain.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "ShellTestSupport.h"
#include "controls/plixRegistry.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/SingleInstance.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "controls/PlixControls.h"
#include "controls/TBXPlixGrayTheme.h"
#include "platform/rtl/Strings.h"
#include "platform/toolbar/TBXThemes.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "platform/rtl/DateTime.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "shell/AlertWindow.h"
#include "shell/ChimeSound.h"
#include "shell/DBopenProgressForm.h"
#include "shell/TaskReminderForm.h"
#include "tests/support/TestFolder.h"
#include "tests/support/WaveFile.h"

namespace fs = std::filesystem;

namespace {

class SmallMainTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    MakeProgramDataModule(Folder);
  }
  void TearDown() override {
    delete SmallMain;
    TBXSetTheme("Default");
    delete dm;
    dm = nullptr;
    fs::current_path(FormerFolder);
    unsetenv("XDG_CONFIG_HOME");
    ShellTest::TearDown();
  }
  AnsiString AppValue(const char* Name) {
    TplixRegistry store(Folder / "VellumixSettings.ini");
    store.OpenKey("App", true);
    return store.ReadString(Name);
  }
  fs::path FormerFolder = fs::current_path();
  TTestFolder Folder{"minibar"};
};

TEST_F(SmallMainTest, TheInfoLineNamesTablesVersionAndUser) {
  EXPECT_EQ(DatabaseInfoLine(34, u"2.72", u"Administrator"),
            u"34 tables \u00b7 structure version 2.72 \u00b7 signed in: Administrator");
}

TEST_F(SmallMainTest, AFirstStartMakesTheDatabaseFromTheTemplateAndShowsItsLines) {
  auto* window = new TSmallMain(nullptr);
  EXPECT_EQ(SmallMain, window);
  EXPECT_EQ(window->Caption(), u"Vellumix MiniBar");
  // The open-progress window came and went.
  EXPECT_EQ(DBopenProgressForm, nullptr);
  ASSERT_TRUE(dm->DatabaseOpen());
  const std::string database = Folder / "Data Files/Vellumix.vxm";
  EXPECT_TRUE(fs::is_regular_file(database));
  EXPECT_EQ(window->lblProduct->Caption(), u"Vellumix");
  EXPECT_EQ(window->lblDatabase->Caption(), u"Database: " + UTF8Decode(database));
  EXPECT_EQ(window->lblDatabaseInfo->Caption(),
            u"34 tables \u00b7 structure version 2.72 \u00b7 signed in: Administrator");
  EXPECT_EQ(window->lblSections->Caption(), u"Section windows are not built yet.");
  EXPECT_EQ(window->StatusText(), u"");
  // The start-up message reads the hand-over of this start.
  VclTest::RunPostedMessages();
  EXPECT_EQ(window->StatusText(), u"Command line: ");
  EXPECT_TRUE(VclTest::GrabPng(window, ShotFile("SmallMain.png")));
  // The sign-in of the open started the reminder timer.
  EXPECT_TRUE(dm->ReminderTimer->Enabled());

  // A later start's hand-over shows in the status line.
  {
    TplixRegistry store(Folder / "VellumixSettings.ini");
    store.OpenKey("App", true);
    store.WriteString("LastParams", "/data/Other File.vxm ");
    store.Close();
  }
  window->Perform(WM_SECOND_INSTANCE, 0, 0);
  // (The settings store keeps no blanks at the ends of a value.)
  EXPECT_EQ(window->StatusText(), u"Command line: /data/Other File.vxm");
  window->SetStatusText(u"Checking mail...");
  EXPECT_EQ(window->StatusText(), u"Checking mail...");

  // Closing saves the settings (the hand-over value emptied) and closes the
  // database.
  window->Close();
  EXPECT_FALSE(dm->DatabaseOpen());
  EXPECT_FALSE(dm->VxOrg().GetConnected());
  EXPECT_EQ(AppValue("CurrentDatabaseFileName"), "Data Files/Vellumix.vxm");
  EXPECT_EQ(AppValue("LastParams"), "");
}

TEST_F(SmallMainTest, WithoutOpenLastDatabaseNothingOpensAndTheFileSettingIsCleared) {
  dm->Settings.OpenLastDatabase = false;
  dm->Settings.CurrentDatabaseFileName = u"Data Files/Vellumix.vxm";
  auto* window = new TSmallMain(nullptr);
  EXPECT_FALSE(dm->DatabaseOpen());
  EXPECT_TRUE(dm->Settings.CurrentDatabaseFileName.empty());
  EXPECT_FALSE(fs::exists(Folder / "Data Files/Vellumix.vxm"));
  EXPECT_EQ(window->lblDatabase->Caption(), u"Database: ");
  EXPECT_EQ(window->lblDatabaseInfo->Caption(), u"No database is open.");
}

TEST_F(SmallMainTest, TheBarsTakeTheGreyThemeInThePaletteOfTheSavedBaseColour) {
  struct TCase {
    const char* Name;
    TColor Base;
  };
  for (const TCase& c : {TCase{"gray", clBtnFace}, TCase{"blue", RGB(196, 214, 236)}}) {
    SCOPED_TRACE(c.Name);
    TBXSetTheme("Default");
    dm->Settings.OpenLastDatabase = false;
    dm->Settings.MainThemeColor = static_cast<Integer>(c.Base);
    auto* window = new TSmallMain(nullptr);
    EXPECT_EQ(TBXCurrentThemeName(), PlixGrayThemeName);
    EXPECT_NE(dynamic_cast<TTBXPlixGrayTheme*>(CurrentTheme()), nullptr);
    EXPECT_EQ(ThemeBtnFace, c.Base);
    VclTest::RunPostedMessages();
    window->SetStatusText(u"This is your hourly chime reminder.");
    VclTest::RunPostedMessages();
    EXPECT_EQ(window->StatusText(), u"This is your hourly chime reminder.");
    EXPECT_TRUE(VclTest::GrabPng(window, ShotFile(std::string("SmallMain_theme_") + c.Name + ".png")));

    // The status line is the bottom band, painted in the palette's face.
    TBitmap shot;
    ASSERT_TRUE(VclTest::Grab(window, shot));
    EXPECT_EQ(window->StatusBar->Top() + window->StatusBar->Height(), window->ClientHeight());
    const Integer y = window->StatusBar->Top() + 2;
    EXPECT_EQ(shot.Canvas()->Pixel(window->ClientWidth() - 4, y), ColorToRGB(ThemeBtnFace));
    // The text is drawn there: more than the face colour in that band.
    bool drawn = false;
    for (Integer x = 4; x < 200 && !drawn; ++x)
      for (Integer row = window->StatusBar->Top() + 4; row < window->ClientHeight() - 4 && !drawn; ++row)
        drawn = shot.Canvas()->Pixel(x, row) != ColorToRGB(ThemeBtnFace);
    EXPECT_TRUE(drawn);
    delete window;
  }
}

class TFixedClock : public TReminderClock {
public:
  TDateTime Now() override { return Time; }
  TDateTime Time = 0;
};

TEST_F(SmallMainTest, TheReminderTimerChimesWritesTheStatusLineAlertsAndShowsReminders) {
  auto* window = new TSmallMain(nullptr);
  ASSERT_TRUE(dm->DatabaseOpen());
  EXPECT_EQ(dm->ChimeSound, &window->Sound());
  ASSERT_NE(dm->ReminderShell, nullptr);
  VclTest::RunPostedMessages();

  TFixedClock clock;
  clock.Time = EncodeDate(2026, 3, 2) + 10.0 / 24;
  dm->ReminderClock = &clock;
  dm->LastCalendarCheck = clock.Time;
  const std::string chime = Folder / "hourly.wav";
  WriteTestWave(chime, 1200);
  TAppSettings& settings = dm->Settings;
  settings.DoNotDisturb = false;
  settings.ShowChimeAlert = true;
  settings.PlayChime_60 = true;
  settings.PlayChime_60_filename = UTF8Decode(chime);
  {
    TPlixDBQuery q(&dm->VxOrg());
    q.SetDatabaseName(dm->VxOrg().DatabaseName());
    q.GetSQL().SetText(u"INSERT INTO TaskEvents (id, Subject, Notes, AlarmFileName, ReminderDate, DueDate) "
                       u"VALUES (:id, :Subject, :Notes, :Alarm, :Reminder, :Due)");
    q.ParamByName("id")->SetAsInteger(41);
    q.ParamByName("Subject")->SetAsWideString(u"Water the plants");
    q.ParamByName("Notes")->SetAsWideString(u"All of them");
    q.ParamByName("Alarm")->SetAsWideString(u"");
    q.ParamByName("Reminder")->SetAsDateTime(clock.Time - 1.0 / 24);
    q.ParamByName("Due")->SetAsDateTime(clock.Time + 1.0 / 24);
    q.ExecSQL();
  }
  dm->LoadTaskReminders();
  ASSERT_TRUE(dm->TaskReminders);
  ASSERT_EQ(dm->TaskReminders->size(), 1u);

  // The hour: the chime's text in the status line and as the alert, its
  // sound on the device, and the due task in the reminder window.
  dm->ReminderTimerTimer();
  EXPECT_EQ(window->StatusText(), u"This is your hourly chime reminder.");
  EXPECT_TRUE(window->AlertWindow->Visible());
  EXPECT_EQ(window->AlertWindow->MessageText(), u"This is your hourly chime reminder.");
  // Headed by the time and date of the showing (the day's name among them).
  EXPECT_NE(window->AlertWindow->MessageHeading().find(UTF8Decode(FormatDateTime("dddd", Now()))),
            WideString::npos);
  EXPECT_EQ(window->Sound().LastResult(), TSoundResult::Playing);
  window->Sound().Player().WaitAll();
  EXPECT_EQ(window->Sound().Player().FramesPlayed(), 1200u);
  auto* reminders = dynamic_cast<TTaskReminderForm*>(dm->TaskReminderWindow());
  ASSERT_NE(reminders, nullptr);
  EXPECT_TRUE(reminders->Visible());
  ASSERT_EQ(reminders->Rows().size(), 1u);
  EXPECT_EQ(reminders->Rows()[0].ItemId, 41);
  EXPECT_EQ(reminders->vstNoteLinks->Items()->Item(0)->Caption(), u"Water the plants");
  // Due in an hour by the data module's clock.
  EXPECT_EQ(reminders->vstNoteLinks->Items()->Item(0)->SubItems()->Strings(0), u"1 hr ");
  EXPECT_TRUE(VclTest::GrabPng(window, ShotFile("SmallMain_chime.png")));

  // A quarter past: nothing more.
  clock.Time += 15.0 / 24 / 60;
  window->SetStatusText(u"");
  dm->ReminderTimerTimer();
  EXPECT_EQ(window->StatusText(), u"");
  EXPECT_EQ(reminders->Rows().size(), 1u);

  // The alert's own sound: a missing file is noted, not raised.
  settings.PlaySoundOnAlert = true;
  settings.PlaySoundOnAlertFile = UTF8Decode(Folder / "no such sound.wav");
  window->ShowAlert(25, u"Database <b>saved</b>");
  EXPECT_EQ(window->AlertWindow->MessageText(), u"Database saved");
  EXPECT_EQ(window->Sound().LastResult(), TSoundResult::MissingFile);
  settings.PlaySoundOnAlertFile = UTF8Decode(chime);
  window->ShowAlert(25, u"Again");
  EXPECT_EQ(window->Sound().LastResult(), TSoundResult::Playing);
  settings.PlaySoundOnAlert = false;
  settings.PlaySoundOnAlertFile = UTF8Decode(Folder / "no such sound.wav");
  window->ShowAlert(25, u"Quiet");
  EXPECT_EQ(window->Sound().LastResult(), TSoundResult::Playing);

  dm->ReminderClock = nullptr;
  delete window;
  EXPECT_EQ(dm->ChimeSound, nullptr);
  EXPECT_EQ(dm->ReminderShell, nullptr);
}

}  // namespace
