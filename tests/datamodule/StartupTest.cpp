// The program's start: the single-instance hand-over, the main body's
// settings and early ends, and what the data module's creation loads.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "controls/plixRegistry.h"
#include "controls/uluDynaMess.h"
#include "datamodule/SingleInstance.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/InstanceChannel.h"
#include "platform/vcl/TestSupport.h"
#include "platform/win/CommandLine.h"
#include "platform/win/NamedMutex.h"
#include "tests/support/TestFolder.h"

namespace fs = std::filesystem;

namespace {

// Runs the parts of the program's start in a temporary folder: the lock and the hand-over between
// two copies, the settings read before any window, the main body with hooks in place of its
// windows and update check, and the creation of the data module with its list files. Settings are
// written as text files first and the results read back from files or objects. The lock, the
// command line, the current folder and the global objects belong to the whole process, so the
// fixture and the tests put them back afterwards.
void WriteText(const std::string& FileName, const std::string& Text) {
  fs::create_directories(fs::path(FileName).parent_path());
  std::ofstream(FileName, std::ios::binary) << Text;
}

std::string ReadText(const std::string& FileName) {
  // Binary mode keeps "\r\n" as it is, which the check for an unchanged file depends on.
  std::ifstream in(FileName, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

AnsiString ReadAppValue(const std::string& SettingsFile, const char* Name) {
  // Opens a store of its own on the file, so the value read is the one that was written to disk.
  TplixRegistry store(SettingsFile);
  store.OpenKey("App", false);
  return store.ReadString(Name);
}

class StartupTest : public ::testing::Test {
protected:
  // The current folder is noted here because the main body changes it.
  StartupTest() : FormerFolder(fs::current_path()) { VclTest::Begin(); }
  ~StartupTest() override {
    // Releases the lock even when a test ended early, so the next test can take it. Posted
    // messages are run before the VCL support ends, and the current folder is moved back before
    // the temporary one is destroyed.
    CloseInstanceMutex();
    SetCommandLineForTesting(std::nullopt);
    VclTest::RunPostedMessages();
    VclTest::End();
    fs::current_path(FormerFolder);
  }
  std::string SettingsFile() const { return Folder / "VellumixSettings.ini"; }
  // Knocks as a later start does, while this thread runs the loop of the
  // running copy.
  bool KnockWhileRunning() {
    // The knock waits for an answer that this thread's message loop has to give, so it runs in a
    // second thread while messages are pumped here. The flag is atomic because both threads use
    // it.
    std::atomic<bool> done{false};
    bool answered = false;
    std::thread knocker([&] {
      answered = TInstanceChannel::Knock(Folder / "Vellumix12.socket", 3000);
      done = true;
    });
    while (!done) VclTest::RunPostedMessages();
    // After the join the plain bool can be read without a race.
    knocker.join();
    return answered;
  }

  fs::path FormerFolder;
  TTestFolder Folder{"startup"};
};

// A window that counts the hand-over messages it gets.
class TCountingForm : public TForm {
public:
  TCountingForm() : TForm(nullptr, 0) {}
  Integer HandOvers = 0;

protected:
  // Counts the message and still passes it on, so the form otherwise behaves as usual.
  void WndProc(TMessage& Message) override {
    if (Message.Msg == WM_SECOND_INSTANCE) ++HandOvers;
    TForm::WndProc(Message);
  }
};

TEST_F(StartupTest, TheHandOverTextIsEachParameterWithOneBlank) {
  struct TCase {
    std::vector<AnsiString> Params;
    const char* Text;
  };
  // The blank follows each parameter, the last one too: "-open" becomes "-open ", and no
  // parameters give an empty text.
  const TCase cases[] = {
      {{}, ""},
      {{"-open"}, "-open "},
      // A parameter that held blanks comes without its quotes.
      {{"/home/a b/My Data.vxm", "x"}, "/home/a b/My Data.vxm x "},
  };
  for (const TCase& c : cases) {
    SetCommandLineForTesting(c.Params);
    EXPECT_EQ(HandOverText(), c.Text);
  }
}

TEST_F(StartupTest, TheFirstStartHoldsTheLockAndALaterStartHandsOverAndEnds) {
  SetCommandLineForTesting(std::vector<AnsiString>{"first"});
  ASSERT_TRUE(IsFirstInstance(SettingsFile(), Folder.Path()));
  EXPECT_TRUE(HoldsInstanceMutex());
  // The settings store keeps values without blanks at their ends, as the
  // system's INI files did when read back.
  EXPECT_EQ(ReadAppValue(SettingsFile(), "LastParams"), "first");

  // The running copy's MiniBar, found by a caption that merely holds the
  // MiniBar's caption.
  TCountingForm miniBar;
  miniBar.SetCaption(u"Old Vellumix MiniBar (test)");
  TCountingForm other;
  // This caption shares only a word with the MiniBar's, so the window must not get the message.
  other.SetCaption(u"Vellumix Open Database");
  EXPECT_TRUE(KnockWhileRunning());
  EXPECT_EQ(miniBar.HandOvers, 1);
  EXPECT_EQ(other.HandOvers, 0);

  // A later start: its text is written, the lock is refused, and it ends.
  TNamedMutex probe;
  // The probe asks for the same name in the same folder as the running copy and so meets its lock.
  bool exists = false;
  EXPECT_FALSE(probe.Create("Vellumix12", exists, Folder.Path()));
  EXPECT_TRUE(exists);

  CloseInstanceMutex();
  EXPECT_FALSE(HoldsInstanceMutex());
  // Now the probe gets the lock and keeps it, playing the other copy for the start that follows.
  EXPECT_TRUE(probe.Create("Vellumix12", exists, Folder.Path()));
  // While another copy holds it, a start is not the first, and its
  // parameters are still written for that copy.
  SetCommandLineForTesting(std::vector<AnsiString>{"second"});
  EXPECT_FALSE(IsFirstInstance(SettingsFile(), Folder.Path()));
  EXPECT_FALSE(HoldsInstanceMutex());
  // The text replaced "first" although the lock was refused, so the parameters are written
  // whichever way the lock goes.
  EXPECT_EQ(ReadAppValue(SettingsFile(), "LastParams"), "second");
}

TEST_F(StartupTest, AHandOverWithoutAMiniBarIsLostWithoutAMessage) {
  ASSERT_TRUE(IsFirstInstance(SettingsFile(), Folder.Path()));
  // The knock is answered by the channel even though there is no window to pass it to.
  EXPECT_TRUE(KnockWhileRunning());
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
  EXPECT_EQ(FindWindowByTitle(u"Vellumix MiniBar"), nullptr);
}

TEST_F(StartupTest, TheEarlySettingsKeepTheirDefaultsWhereTheFileIsSilent) {
  struct TCase {
    const char* App;
    const char16_t* Currency;
    Integer BiDiMode;
    bool CheckForUpdates;
  };
  // A key missing from the section gives its default: a pound sign with a blank, mode 0 and update
  // checks on. A key that is present replaces its own default and no other.
  const TCase cases[] = {
      {"", u"\u00a3 ", 0, true},
      {"BiDiMode=2\nCheckForNewUpdates=0\n", u"\u00a3 ", 2, false},
      {"BiDiMode=1\nCurrencyString=EUR\n", u"EUR", 1, true},
  };
  for (const TCase& c : cases) {
    WriteText(SettingsFile(), std::string("[App]\n") + c.App);
    const TStartupSettings values = ReadStartupSettings(SettingsFile());
    EXPECT_EQ(values.CurrencyString, c.Currency) << c.App;
    EXPECT_EQ(values.BiDiMode, c.BiDiMode) << c.App;
    EXPECT_EQ(values.CheckForNewUpdates, c.CheckForUpdates) << c.App;
    EXPECT_FALSE(values.CheckDefaultMessagesClient);
  }
  // A file that does not exist, in a folder that does not exist, counts as silent too.
  const TStartupSettings none = ReadStartupSettings(Folder / "missing/VellumixSettings.ini");
  EXPECT_EQ(none.CurrencyString, u"\u00a3 ");
}

TEST_F(StartupTest, WithoutTheTemplateTheProgramSaysSoAndMakesNoWindow) {
  TMainBodyHooks hooks;
  std::vector<WideString> messages;
  // The hook takes the place of a message box, so the test does not wait for a user and can
  // compare the text.
  hooks.ShowInformation = [&](const WideString& Text) { messages.push_back(Text); };
  bool windowMade = false;
  hooks.CreateMainWindow = [&] { windowMade = true; };
  hooks.Folders = TAppFolders::InFolder(Folder.Path());
  hooks.InstanceFolder = Folder.Path();
  // The browser runtime's file is no part of this platform: only the
  // template is looked for.
  WriteText(Folder / "chrome_elf.dll", "x");
  EXPECT_EQ(RunMainBody(hooks), 0);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], IncompleteInstallationText);
  EXPECT_FALSE(windowMade);
  EXPECT_EQ(dm, nullptr);
  // The body ended before it took the step that writes the hand-over text, so there is no settings
  // file yet.
  EXPECT_FALSE(fs::exists(SettingsFile()));
}

TEST_F(StartupTest, TheMainBodySetsTheProcessValuesAndChecksForUpdatesOnlyWhenAsked) {
  // The content is arbitrary: the file just has to be there for the body to get past the
  // installation check.
  WriteText(Folder / "System/Defaults.ds4", "template");
  struct TCase {
    const char* App;
    bool NewVersionChosen;
    Integer Checks;
    bool DataModuleMade;
    TBiDiMode BiDi;
  };
  // In the first case the hook would report a chosen version, but with checks off it is not
  // called, so the data module is made all the same. Mode 1 is right to left; 2 and a missing
  // value both give left to right.
  const TCase cases[] = {
      {"CheckForNewUpdates=0\nBiDiMode=2\n", true, 0, true, bdLeftToRight},
      {"CheckForNewUpdates=1\nBiDiMode=1\n", false, 1, true, bdRightToLeft},
      // A newer version chosen ends the program before the data module.
      {"CheckForNewUpdates=1\n", true, 1, false, bdLeftToRight},
  };
  for (const TCase& c : cases) {
    WriteText(SettingsFile(), std::string("[App]\n") + c.App);
    TMainBodyHooks hooks;
    hooks.Folders = TAppFolders::InFolder(Folder.Path());
    hooks.InstanceFolder = Folder.Path();
    Integer checks = 0;
    // True means the user chose the new version, which ends the start.
    hooks.CheckForNewVersion = [&] {
      ++checks;
      return c.NewVersionChosen;
    };
    EXPECT_EQ(RunMainBody(hooks), 0) << c.App;
    EXPECT_EQ(checks, c.Checks) << c.App;
    EXPECT_EQ(dm != nullptr, c.DataModuleMade) << c.App;
    EXPECT_EQ(Application->BiDiMode(), c.BiDi) << c.App;
    // The same pound sign and blank as in the settings, here as UTF-8 bytes.
    EXPECT_EQ(FormatSettings.CurrencyString, "\xc2\xa3 ") << c.App;
    EXPECT_EQ(MessageBoxTitle, u"Vellumix ");
    EXPECT_EQ(Application->HintPause(), 10000);
    EXPECT_EQ(Application->HintShortPause(), 1000);
    EXPECT_EQ(Application->HintColor(), clWhite);
    EXPECT_EQ(fs::current_path().string() + "/", Folder.Path());
    // The loop has ended (there was no window), and the lock is free again.
    EXPECT_FALSE(HoldsInstanceMutex());
    // The main body leaves the module to its caller. It is set to null as well, or the next case
    // would find a pointer from this one.
    delete dm;
    dm = nullptr;
    // The application object lives on between cases, so the direction of this one is taken back.
    Application->SetBiDiMode(bdLeftToRight);
  }
  // The title is global and would otherwise carry over into later tests.
  MessageBoxTitle.clear();
}

TEST_F(StartupTest, TheCreationWritesTheStampFormatsAndKeepsTheBuiltInAdServers) {
  const TAppFolders folders = TAppFolders::InFolder(Folder.Path());
  const std::string defaults = folders.DataFolder + "/Defaults/";
  {
    // The block destroys this module before the files are replaced, so the second one starts from
    // the disk alone.
    Tdm dm(nullptr);
    dm.SetFolders(folders);
    dm.DataModuleCreate();
    EXPECT_EQ(dm.DefaultsFolder(), folders.DataFolder + "/Defaults");
    EXPECT_EQ(ReadText(defaults + "DateStampFormats.txt"),
              "dddddd\nddddd\ndddd\ndd/mm/yy\nmm/dd/yy\nyy/mm/dd\nd mmm yy\nyy mmm d\nmmm d yy\nddd d mmm yy\n"
              "dddd d mmm yy\n");
    EXPECT_EQ(ReadText(defaults + "TimeStampFormats.txt"),
              "hh:nn\nh:nn am/pm\nh:nn a/p\nhh:nn:ss\nh:nn:ss AM/PM\nh:nn:ss am/pm\n");
    EXPECT_EQ(dm.DateStampFormats.size(), 11u);
    EXPECT_EQ(dm.TimeStampFormats.size(), 6u);
    ASSERT_EQ(dm.AdServers.size(), 13u);
    EXPECT_EQ(dm.AdServers.front(), u"googlesyndication.");
    EXPECT_EQ(dm.AdServers.back(), u"bizo.com");
    // Unlike the stamp formats, the built-in ad servers stay in memory and are not written out.
    EXPECT_FALSE(fs::exists(folders.DataFolder + "/adsvrslist.txt"));
    EXPECT_EQ(dm.IndexInSenderWhitelist(u"a@example.com"), -1);
  }
  // Files of the user's own win over the built-in lists and stay as they are.
  WriteText(defaults + "DateStampFormats.txt", "yyyy-mm-dd\r\nd/m\n");
  WriteText(folders.DataFolder + "/adsvrslist.txt", "ads.example\n");
  WriteText(folders.DataFolder + "/whitelist.txt", "friend@example.com\nA@example.com\n");
  WriteText(folders.DataFolder + "/blacklist.txt", "spam@example.com\n");
  Tdm dm(nullptr);
  dm.SetFolders(folders);
  dm.DataModuleCreate();
  // Both line ends are accepted: the first line ends in "\r\n", the second in "\n", and no "\r" is
  // left in the format.
  EXPECT_EQ(dm.DateStampFormats, (std::vector<WideString>{u"yyyy-mm-dd", u"d/m"}));
  EXPECT_EQ(dm.AdServers, std::vector<WideString>{u"ads.example"});
  // The second line of the file is index 1, found although its first letter is a capital there.
  EXPECT_EQ(dm.IndexInSenderWhitelist(u"a@example.com"), 1);
  EXPECT_EQ(dm.IndexInSenderBlacklist(u"spam@example.com"), 0);
  EXPECT_EQ(dm.IndexInSenderBlacklist(u"friend@example.com"), -1);
  EXPECT_EQ(ReadText(defaults + "DateStampFormats.txt"), "yyyy-mm-dd\r\nd/m\n");
}

TEST_F(StartupTest, TheCreationForgetsFileSettingsWhoseFilesAreGone) {
  const TAppFolders folders = TAppFolders::InFolder(Folder.Path());
  struct TCase {
    bool DatabaseExists;
    bool ReportsExist;
  };
  for (const TCase& c : {TCase{false, false}, TCase{true, true}}) {
    const std::string database = folders.DataFolder + "/Mine.vxm";
    const std::string reports = folders.DataFolder + "/Reports/Mine.vxr";
    // Removing a file that is not there is no error, so the first pass needs no check.
    fs::remove(database);
    fs::remove(reports);
    if (c.DatabaseExists) WriteText(database, "x");
    if (c.ReportsExist) WriteText(reports, "x");
    WriteText(SettingsFile(), "[App]\nCurrentDatabaseFileName=" + database + "\nCurrentReportsFileName=" + reports +
                                  "\n");
    // A new module for each pass, since the settings file has just been rewritten.
    Tdm dm(nullptr);
    dm.SetFolders(folders);
    dm.DataModuleCreate();
    // A missing database file leaves the setting empty, while a missing reports file is replaced
    // by the default one in the Reports folder.
    EXPECT_EQ(!dm.Settings.CurrentDatabaseFileName.empty(), c.DatabaseExists);
    if (c.ReportsExist) {
      EXPECT_EQ(fs::path(UTF8Encode(dm.Settings.CurrentReportsFileName)).filename(), "Mine.vxr");
    }
    else
      EXPECT_EQ(dm.Settings.CurrentReportsFileName, UTF8Decode(folders.DataFolder + "/Reports/ReportSettings.vxr"));
  }
}

}  // namespace
