// Opening link texts, the built-in browser's windows, the help launcher and
// the shell routines of the data module, with a launcher that records what
// would have been handed to other programs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <memory>
#include <string>
#include <vector>

#include "CommandFakes.h"
#include "KnockListener.h"
#include "DataModuleTestSupport.h"
#include "controls/plixRegistry.h"
#include "datamodule/AppSettings.h"
#include "datamodule/SectionWindows.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_shell.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Unicode.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/TestSupport.h"
#include "platform/vcl/ShellLauncher.h"
#include "platform/win/Process.h"


namespace {

using TLog = std::vector<std::string>;

// Both overrides answer true, so the code under test carries on as if each launch had worked while
// nothing leaves the test process.
class TRecordingLauncher : public TShellLauncher {
public:
  // Keeps a reference, not a copy. The fixture gives the browsers the same log, so one expected
  // list can fix the order of launches and browser calls together.
  explicit TRecordingLauncher(TLog& Log) : FLog(Log) {}
  bool OpenDocument(const WideString& Target) override {
    FLog.push_back("open " + UTF8Encode(Target));
    return true;
  }
  bool StartProgram(const AnsiString& Program, const std::vector<AnsiString>& Arguments) override {
    std::string line = "start " + Program;
    // Each argument gets its own brackets, so the log shows where one argument ends and the next
    // begins: "a file.txt" as one argument reads "[a file.txt]", as two it would read "[a]
    // [file.txt]".
    for (const AnsiString& argument : Arguments) line += " [" + argument + "]";
    FLog.push_back(line);
    return true;
  }

private:
  TLog& FLog;
};

// Logs what it is told to show under its own name and hands back a page text the test has set.
// FindTab finds no tab, and closing a section tab leaves no trace in the log.
class TFakeBrowser : public TSectionBrowser {
public:
  TFakeBrowser(TLog& Log, std::string Name, Integer Number) : FLog(Log), FName(std::move(Name)), FNumber(Number) {}
  bool FindTab(Integer, bool) override { return false; }
  void ShowInFront() override { FLog.push_back(FName + " front"); }
  void AddTab(const WideString& URL, bool) override { FLog.push_back(FName + " tab " + UTF8Encode(URL)); }
  void Navigate(const WideString& URL) override { FLog.push_back(FName + " navigate " + UTF8Encode(URL)); }
  void CloseSectionTab(Integer) override {}
  Integer WindowNumber() override { return FNumber; }
  WideString PageInfo() override { return Page; }
  // Only the request is logged; no image file is written, so a test can check the wanted file name
  // without a real window.
  bool CaptureToFile(const AnsiString& FileName) override {
    FLog.push_back(FName + " capture " + FileName);
    return true;
  }

  // Set by the tests in the form the page readers split: the URL, a comma and the title in double
  // quotes. The title part may be left off.
  WideString Page;

private:
  TLog& FLog;
  std::string FName;
  Integer FNumber;
};

class TFakeBrowsers : public TSectionBrowsers {
public:
  explicit TFakeBrowsers(TLog& Log) : FLog(Log) {}
  // Hands out plain pointers in the order the windows were added, while Owned keeps the ownership.
  // They dangle as soon as a test clears Owned. The order matters, because the tests expect the
  // last window to be chosen.
  std::vector<TSectionBrowser*> Windows() override {
    std::vector<TSectionBrowser*> windows;
    for (auto& window : Owned) windows.push_back(window.get());
    return windows;
  }
  TSectionBrowser* NewWindow() override {
    // The next number is the count plus one: with windows 1 and 2 open the new one is 3. It stays
    // unique only while the test adds its windows as 1, 2, 3 without gaps.
    const Integer number = static_cast<Integer>(Owned.size()) + 1;
    FLog.push_back("new window " + std::to_string(number));
    return Add(number);
  }
  // A section without a browser answers null, which callers must take as a reason to look
  // elsewhere. The log gets a line only when the page is to be shown, so a mere query leaves no
  // trace.
  TSectionBrowser* EmbeddedBrowser(Integer Section, bool ShowPage) override {
    auto found = Embedded.find(Section);
    if (found == Embedded.end()) return nullptr;
    if (ShowPage) FLog.push_back("section " + std::to_string(Section) + " shows its browser");
    return found->second.get();
  }
  // Adds a window without logging, so a test can lay out its starting windows and still compare
  // the whole log. The "new window" line comes from NewWindow alone.
  TFakeBrowser* Add(Integer Number) {
    Owned.push_back(std::make_unique<TFakeBrowser>(FLog, "window " + std::to_string(Number), Number));
    return Owned.back().get();
  }
  TFakeBrowser* AddEmbedded(Integer Section) {
    // Embedded browsers carry the window number 0, which no stand-alone window in these tests
    // uses. Adding one for the same section again replaces and destroys the first.
    Embedded[Section] = std::make_unique<TFakeBrowser>(FLog, "embedded " + std::to_string(Section), 0);
    return Embedded[Section].get();
  }

  std::vector<std::unique_ptr<TFakeBrowser>> Owned;
  std::map<Integer, std::unique_ptr<TFakeBrowser>> Embedded;

private:
  TLog& FLog;
};

// The temporary stream closes at the end of the statement, so the text is on disk before the next
// line of a test runs. An existing file is overwritten.
void WriteLinkFile(const std::string& Path, const std::string& Text = "x") { std::ofstream(Path) << Text; }

// Points the data module at the fakes and at paths inside the test's own folder, so neither the
// real desktop nor an installed help reader is reached. Log is declared before the launcher and
// the browsers because they take a reference to it when they are built.
class LinkOpeningTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The launcher is global to the process, so the previous one is kept for TearDown to put back.
    // Without that, later tests would call into a fixture member that no longer exists.
    Before = SetShellLauncher(&Launcher);
    Dm.Browsers = &Browsers;
    Dm.LinkServices = &Services;
    Dm.HelpParamsFile = Under.Folder / "Folioscope.ini";
    Dm.HelpSocketPath = Under.Folder / "vellumixhelp";
    Dm.HelpReaderFolder = Under.Folder / "reader/";
    // Only the folder is made. A test that wants a help reader has to put its files there, or
    // listen on the socket path, itself.
    std::filesystem::create_directories(Dm.HelpReaderFolder);
    Dm.OnlineHelpAddress = "https://help.test/vx.php";
  }
  void TearDown() override { SetShellLauncher(Before); }

  // Opens the parameter file anew on each call, so the tests see what the data module has written
  // to disk and not a value held in memory.
  AnsiString LastParams() {
    TplixRegistry store(Dm.HelpParamsFile);
    store.OpenKey("Software\\Harlaxon\\Folioscope\\", false);
    const AnsiString value = store.ReadString("LastParams");
    store.CloseKey();
    store.Close();
    return value;
  }

  TDataModuleUnderTest Under;
  Tdm& Dm = Under.Dm;
  TLog Log;
  TRecordingLauncher Launcher{Log};
  TFakeBrowsers Browsers{Log};
  TLoggedLinkServices Services;
  TShellLauncher* Before = nullptr;
};

TEST_F(LinkOpeningTest, WebAddressesGoToTheBuiltInBrowserOrToTheDesktop) {
  struct TCase {
    const char* Text;
    // 0 means a stand-alone window, 1 the browser of section 10 and 2 that of section 9. If that
    // section has no browser, the choice falls back to the stand-alone windows.
    Integer Target;
    bool External;
    bool BuiltIn;
    // The windows open before the call, in order. The last one is taken, so {1, 2} leads to window
    // 2.
    std::vector<Integer> Windows;
    std::vector<Integer> EmbeddedSections;
    TLog Expected;
  };
  const TCase cases[] = {
      {"www.example.org", 0, false, true, {1, 2}, {}, {"window 2 front", "window 2 navigate http://www.example.org"}},
      {"www.example.org", 0, false, true, {}, {}, {"new window 1", "window 1 front", "window 1 navigate http://www.example.org"}},
      {"  https://x.test/a  ", 0, false, true, {1}, {}, {"window 1 front", "window 1 navigate https://x.test/a"}},
      {"www.example.org", 1, false, true, {1}, {10},
       {"section 10 shows its browser", "embedded 10 navigate http://www.example.org"}},
      {"www.example.org", 2, false, true, {1}, {9, 10},
       {"section 9 shows its browser", "embedded 9 navigate http://www.example.org"}},
      // No section browser: the last stand-alone window, else a new one.
      {"www.example.org", 1, false, true, {1, 2}, {}, {"window 2 front", "window 2 navigate http://www.example.org"}},
      {"www.example.org", 2, false, true, {}, {10},
       {"new window 1", "window 1 front", "window 1 navigate http://www.example.org"}},
      {"www.example.org", 0, false, false, {1}, {}, {"open http://www.example.org"}},
      {"www.example.org", 0, true, true, {1}, {}, {"open http://www.example.org"}},
      {"ftp.example.org", 0, true, true, {}, {}, {"open http://ftp.example.org"}},
      {"", 0, false, true, {1}, {}, {}},
      {"   ", 0, false, true, {1}, {}, {}},
  };
  for (const TCase& c : cases) {
    // A window opened by the case before would otherwise still be there, and a row expecting "new
    // window 1" would find an existing one.
    Log.clear();
    Browsers.Owned.clear();
    Browsers.Embedded.clear();
    for (Integer number : c.Windows) Browsers.Add(number);
    for (Integer section : c.EmbeddedSections) Browsers.AddEmbedded(section);
    Dm.Settings.Browser_LaunchURLsInvxBrowser = c.BuiltIn;
    Dm.OpenLink(c.Text, c.Target, c.External);
    EXPECT_EQ(Log, c.Expected) << c.Text << " target " << c.Target;
  }
  // OpenLinkExternal never uses the built-in browser.
  Log.clear();
  // With a window open and the setting on, an ordinary web link would go to that window; the
  // expected log shows that neither has a say here.
  Browsers.Add(1);
  Dm.Settings.Browser_LaunchURLsInvxBrowser = true;
  Dm.OpenLinkExternal("www.example.org");
  EXPECT_EQ(Log, TLog{"open http://www.example.org"});
  // Covers the table as well: none of the web addresses above led to a question.
  EXPECT_TRUE(Under.Dialogs.Questions.empty());
}

TEST_F(LinkOpeningTest, TheBuiltInBrowserIsOnByDefault) {
  // Fixes the state after loading: web links stay in the program, while mail and file links ask
  // first. If one of the last two defaults flipped, such links would open without a question.
  Dm.LoadSettings();
  EXPECT_TRUE(Dm.Settings.Browser_LaunchURLsInvxBrowser);
  EXPECT_TRUE(Dm.Settings.AskBeforeLaunchingMail);
  EXPECT_TRUE(Dm.Settings.AskBeforeLaunchingFile);
}

TEST_F(LinkOpeningTest, MailAddressesAskOnceAndGoAsMailtoNeverPrefixedTwice) {
  const WideString question =
      u"a@b.org\r\n\r\nAre you sure you want to launch the default Mail client with this Mail address?";
  // Scripted answers are used up in order, one for each question. The first button is "&Launch",
  // the second "&Cancel".
  Under.Dialogs.Answers = {mrFirstButton};
  Dm.OpenLink("a@b.org");
  ASSERT_EQ(Under.Dialogs.Questions.size(), 1u);
  EXPECT_EQ(Under.Dialogs.Questions[0].Kind, TDataModuleMessage::Confirmation);
  EXPECT_EQ(Under.Dialogs.Questions[0].Text, question);
  EXPECT_EQ(Under.Dialogs.Questions[0].Buttons, (std::vector<WideString>{u"&Launch", u"&Cancel"}));
  EXPECT_EQ(Log, TLog{"open mailto:a@b.org"});

  Log.clear();
  Under.Dialogs.Answers = {mrFirstButton, mrFirstButton};
  Dm.OpenLink("MailTo:a@b.org");
  Dm.OpenLink("mailto:c@d.org");
  EXPECT_EQ(Log, (TLog{"open MailTo:a@b.org", "open mailto:c@d.org"}));

  // Declined: nothing. Ticked: the question is gone for good.
  Log.clear();
  Under.Dialogs.Answers = {mrSecondButton};
  Dm.OpenLink("a@b.org");
  EXPECT_TRUE(Log.empty());
  // The tick counts together with the answer: this link still opens, and the setting is cleared so
  // that the next address goes straight through.
  Under.Dialogs.TickDontShowAgain = true;
  Under.Dialogs.Answers = {mrFirstButton};
  Dm.OpenLink("a@b.org");
  EXPECT_FALSE(Dm.Settings.AskBeforeLaunchingMail);
  // Taken before the call, so an unchanged count proves that no dialog came up for the second
  // address.
  const size_t asked = Under.Dialogs.Questions.size();
  Dm.OpenLink("e@f.org");
  EXPECT_EQ(Under.Dialogs.Questions.size(), asked);
  EXPECT_EQ(Log, (TLog{"open mailto:a@b.org", "open mailto:e@f.org"}));
  // No "." after the "@": no mail address, so a file that is not there.
  Log.clear();
  // Launch is queued as the answer, so an empty log cannot be put down to a refusal; the error
  // message at the end shows that the text was looked up as a file.
  Under.Dialogs.Answers = {mrFirstButton};
  Dm.OpenLink("someone@host");
  EXPECT_TRUE(Log.empty());
  EXPECT_EQ(Under.Dialogs.MessageTexts().back(), u"someone@host\r\nThe specified file was not found.");
}

TEST_F(LinkOpeningTest, FilesAskThenOpenAndAMissingFileSaysSo) {
  const std::string file = Under.Folder / "report.txt";
  WriteLinkFile(file);
  Under.Dialogs.Answers = {mrFirstButton};
  Dm.OpenLink(file);
  ASSERT_EQ(Under.Dialogs.Questions.size(), 1u);
  EXPECT_EQ(Under.Dialogs.Questions[0].Text,
            UTF8Decode(file) + u"\r\n\r\nAre you sure you want to open this file/folder?");
  EXPECT_EQ(Under.Dialogs.Questions[0].Buttons, (std::vector<WideString>{u"&Launch", u"&Cancel"}));
  EXPECT_EQ(Log, TLog{"open " + file});

  // A folder, and a file link.
  Log.clear();
  Under.Dialogs.Answers = {mrFirstButton, mrFirstButton};
  Dm.OpenLink(Under.Folder.Path());
  EXPECT_EQ(Log, (TLog{"open " + Under.Folder.Path()}));
  // A file address is a web address: the browser shows it.
  Log.clear();
  // The path already starts with "/", so the link has three slashes, and it reaches the browser
  // unchanged. No window is open at this point, hence the new one.
  Dm.OpenLink("file://" + file);
  EXPECT_EQ(Log, (TLog{"new window 1", "window 1 front", "window 1 navigate file://" + file}));
  Browsers.Owned.clear();

  Log.clear();
  Under.Dialogs.Answers = {mrSecondButton};
  Dm.OpenLink(file);
  EXPECT_TRUE(Log.empty());

  const std::string missing = Under.Folder / "gone.txt";
  // An agreeing answer is ready, but the test does not say whether the question comes before the
  // file is looked for. It demands only that nothing opens and that an error names the path.
  Under.Dialogs.Answers = {mrFirstButton};
  Dm.OpenLink(missing);
  EXPECT_TRUE(Log.empty());
  ASSERT_FALSE(Under.Dialogs.Messages.empty());
  EXPECT_EQ(Under.Dialogs.Messages.back().first, TDataModuleMessage::Error);
  EXPECT_EQ(Under.Dialogs.Messages.back().second, UTF8Decode(missing) + u"\r\nThe specified file was not found.");

  // Switched off: no question.
  Dm.Settings.AskBeforeLaunchingFile = false;
  const size_t asked = Under.Dialogs.Questions.size();
  Dm.OpenLink(file);
  EXPECT_EQ(Under.Dialogs.Questions.size(), asked);
  EXPECT_EQ(Log, TLog{"open " + file});
}

// Opening such a file through the desktop could run it, so the link leads to the folder that holds
// it. The question then names the folder, not the file, because the folder is what will be opened.
TEST_F(LinkOpeningTest, AProgramOrADesktopEntryOpensItsFolderAfterTheQuestionWhateverTheSetting) {
  const std::string folder = Under.Folder / "tools/";
  std::filesystem::create_directories(folder);
  const std::string program = folder + "run.sh";
  WriteLinkFile(program, "#!/bin/sh\necho started\n");
  // Execute permission for the owner is what sets this script apart from a plain text file. The
  // desktop entry below has no such permission and a mixed-case extension, and still has to be
  // treated the same way.
  std::filesystem::permissions(program, std::filesystem::perms::owner_all | std::filesystem::perms::group_read);
  const std::string entry = folder + "Run.Desktop";
  WriteLinkFile(entry, "[Desktop Entry]\nType=Application\nName=x\nExec=/bin/true\n");
  // This switch lets ordinary files through without a question. The loop demands one all the same,
  // once for each call.
  Dm.Settings.AskBeforeLaunchingFile = false;
  for (const std::string& target : {program, entry, "file://" + program, "FILE://" + entry}) {
    Log.clear();
    Under.Dialogs.Questions.clear();
    Under.Dialogs.Answers = {mrFirstButton};
    Dm.OpenLink(target);
    ASSERT_EQ(Under.Dialogs.Questions.size(), 1u) << target;
    EXPECT_EQ(Under.Dialogs.Questions[0].Text,
              UTF8Decode(folder) + u"\r\n\r\nAre you sure you want to open this file/folder?");
    EXPECT_EQ(Log, TLog{"open " + folder}) << target;
    // The log is left as it was, so the single line from the agreed call also proves that the
    // refused one added nothing.
    Under.Dialogs.Answers = {mrSecondButton};
    Dm.OpenLink(target);
    EXPECT_EQ(Log, TLog{"open " + folder}) << target;
  }
  // The forced question must not write the setting back as switched on.
  EXPECT_FALSE(Dm.Settings.AskBeforeLaunchingFile);

}

TEST_F(LinkOpeningTest, JotletsGoToTheDispatcherAndDatabasesReplaceTheOpenOne) {
  // The upper-case extension is deliberate: the kind of file is recognised whatever its case. The
  // path is still handed on exactly as written.
  const std::string jotlet = Under.Folder / "Idea.JTL";
  WriteLinkFile(jotlet);
  Under.Dialogs.Answers = {mrFirstButton};
  Dm.OpenLink(jotlet);
  EXPECT_EQ(Services.Log, TCallLog{"jotlet " + jotlet});
  EXPECT_TRUE(Log.empty());

  const WideString first = Under.CopyOfTemplate("first.vxm");
  const WideString second = Under.CopyOfTemplate("second.vxm");
  ASSERT_TRUE(Dm.OpenDatabaseFile(first));
  Dm.Settings.AskBeforeLaunchingFile = false;
  // The count of progress displays tells a real load from a link to the database that is already
  // open. For the open file it stays as it is; for another file it rises by one.
  const Integer shows = Under.Progress.Shows;
  Dm.OpenLink(UTF8Encode(first));
  EXPECT_TRUE(Dm.DatabaseOpen());
  EXPECT_EQ(Dm.VxOrg().GetDatabaseFileName(), UTF8Encode(first));
  EXPECT_EQ(Under.Progress.Shows, shows);
  Dm.OpenLink(UTF8Encode(second));
  EXPECT_TRUE(Dm.DatabaseOpen());
  EXPECT_EQ(Dm.VxOrg().GetDatabaseFileName(), UTF8Encode(second));
  EXPECT_EQ(Under.Progress.Shows, shows + 1);
  ASSERT_NE(Dm.mruDatabases, nullptr);
  EXPECT_TRUE(Log.empty());
}

TEST_F(LinkOpeningTest, BrowserWindowsByNumberOrANewOne) {
  struct TCase {
    const char* URL;
    // Numbers from 1 name a window to navigate, and 1000 more asks for a new tab in that window:
    // 1002 is a tab in window 2.
    Integer Target;
    TLog Expected;
  };
  // A number without a window leads to a new window, and 1003 then navigates it instead of adding
  // a tab. Blanks around the address are cut off, and a blank address opens nothing, not even a
  // window.
  const TCase cases[] = {
      {"http://a.test", 1, {"window 1 navigate http://a.test"}},
      {"http://a.test", 2, {"window 2 navigate http://a.test"}},
      {"http://a.test", 1001, {"window 1 tab http://a.test"}},
      {"http://a.test", 1002, {"window 2 tab http://a.test"}},
      {"http://a.test", 0, {"new window 3", "window 3 front", "window 3 navigate http://a.test"}},
      {"http://a.test", 3, {"new window 3", "window 3 front", "window 3 navigate http://a.test"}},
      {"http://a.test", 1003, {"new window 3", "window 3 front", "window 3 navigate http://a.test"}},
      {" http://a.test ", 1, {"window 1 navigate http://a.test"}},
      {"  ", 1, {}},
  };
  for (const TCase& c : cases) {
    Log.clear();
    // Each row starts from windows 1 and 2 exactly, which is why a new window has the number 3
    // throughout the table.
    Browsers.Owned.clear();
    Browsers.Add(1);
    Browsers.Add(2);
    Dm.OpenURLInBrowserWindow(c.URL, c.Target);
    EXPECT_EQ(Log, c.Expected) << c.URL << " " << c.Target;
  }
}

TEST_F(LinkOpeningTest, PageInfoComesOnlyFromTheBuiltInBrowser) {
  EXPECT_EQ(Dm.GetBrowserPageInfo("vxBrowser"), u"");
  TFakeBrowser* bookmarks = Browsers.AddEmbedded(SectionBookmarks);
  bookmarks->Page = u"http://b.test,\"B\"";
  // While no stand-alone window is open, the current section decides whose embedded browser is
  // asked. The messages section has none here, so the answer turns empty although the bookmarks
  // browser still holds a page.
  Dm.CurrentSection = SectionBookmarks;
  EXPECT_EQ(Dm.GetBrowserPageInfo("vxBrowser"), u"http://b.test,\"B\"");
  Dm.CurrentSection = SectionMessages;
  EXPECT_EQ(Dm.GetBrowserPageInfo("vxBrowser"), u"");
  Browsers.Add(1)->Page = u"http://one.test,\"One\"";
  Browsers.Add(2)->Page = u"http://two.test,\"Two\"";
  Log.clear();
  EXPECT_EQ(Dm.GetBrowserPageInfo("vxBrowser"), u"http://two.test,\"Two\"");
  // Reading the page info also brings the chosen window to the front, and that is the last window,
  // not the first.
  EXPECT_EQ(Log, TLog{"window 2 front"});
  // Two windows with pages are open, so the empty answer can only come from the name.
  EXPECT_EQ(Dm.GetBrowserPageInfo("Firefox"), u"");
}

TEST_F(LinkOpeningTest, HelpGoesToTheReaderThenTheReaderFilesThenTheOnlinePage) {
  // Nothing installed: the online page in a new window, even with one open.
  Browsers.Add(1);
  // The result is 1 when a reader program is started and 0 when a listening reader or the online
  // page serves the topic. An empty topic becomes "Introduction", and the parameters are stored
  // even when only the online page is left.
  EXPECT_EQ(Dm.ShowHelpTopic(""), 0);
  EXPECT_EQ(LastParams(), "-goto \"Introduction\"");
  EXPECT_EQ(Log, (TLog{"new window 2", "window 2 front", "window 2 navigate https://help.test/vx.php?Introduction.html"}));

  // A listening reader takes it.
  {
    const std::string socket = Dm.HelpSocketPath;
    // The listener runs in a child process, so the call under test can wait for the other side
    // without blocking it. The path is captured by value, since the child needs it independently
    // of this block.
    TChildProcess reader([socket](TChildProcess& Parent) { return AnswerOneKnock(socket, Parent); });
    // Waits until the child reports itself before anything knocks. Without this the call could
    // come too early, find nobody there and open the online page instead.
    ASSERT_EQ(reader.Receive(), 'L');
    Log.clear();
    EXPECT_EQ(Dm.ShowHelpTopic("Getting Started"), 0);
    EXPECT_EQ(reader.Wait(), 0);
    EXPECT_TRUE(Log.empty());
    EXPECT_EQ(LastParams(), "-goto \"Getting Started\"");
  }
  // A socket file can outlive its listener. It goes, so that the calls below depend on the reader
  // files alone.
  std::filesystem::remove(Dm.HelpSocketPath);

  // The publication without its reader is not enough.
  const std::string folder = Dm.HelpReaderFolder;
  WriteLinkFile(folder + "Vellumixhelp.qlp");
  Log.clear();
  EXPECT_EQ(Dm.ShowHelpTopic("Intro"), 0);
  // The window is number 3: the first call opened window 2, and the one the listener answered
  // opened none.
  EXPECT_EQ(Log.back(), "window 3 navigate https://help.test/vx.php?Intro.html");
  WriteLinkFile(folder + "Vellumixhelp");
  Log.clear();
  // Double quotes are taken out of the topic, because the stored parameters put the topic in
  // double quotes themselves and inner ones would end it early.
  EXPECT_EQ(Dm.ShowHelpTopic("The \"Big\" Topic"), 1);
  EXPECT_EQ(Log, TLog{"start " + folder + "Vellumixhelp [" + folder +
                      "Vellumixhelp.qlp] [-nosplash] [-goto] [The Big Topic]"});
  EXPECT_EQ(LastParams(), "-goto \"The Big Topic\"");
  // Both programs are there now, and this one has precedence. It is started without the
  // publication file that the other one needs as its first argument.
  WriteLinkFile(folder + "vxHelp");
  Log.clear();
  // The topic stays a single argument with its double blank, semicolon and brackets intact.
  // Nothing in it is split or read as a shell would read it.
  EXPECT_EQ(Dm.ShowHelpTopic("Two  blanks; $(rm -rf x)"), 1);
  EXPECT_EQ(Log, TLog{"start " + folder + "vxHelp [-nosplash] [-goto] [Two  blanks; $(rm -rf x)]"});

  // The link form reaches the same launcher.
  Log.clear();
  Dm.OpenLink("vxhelp://Intro");
  EXPECT_EQ(Log, TLog{"start " + folder + "vxHelp [-nosplash] [-goto] [Intro]"});
}

TEST_F(LinkOpeningTest, TheDiallerAsksAndHandsTheNumberOn) {
  Under.Dialogs.Answers = {mrFirstButton};
  Dm.DialPhoneNumber("+44 20 7946 0000");
  ASSERT_EQ(Under.Dialogs.Questions.size(), 1u);
  EXPECT_EQ(Under.Dialogs.Questions[0].Text, u"+44 20 7946 0000\r\n\r\nAre you sure you want to dial this number?");
  EXPECT_EQ(Under.Dialogs.Questions[0].Buttons, (std::vector<WideString>{u"&Start Dialler", u"&Cancel"}));
  // With the dialler setting left as the fixture finds it, the number goes out under "tel:",
  // blanks included.
  EXPECT_EQ(Log, TLog{"open tel:+44 20 7946 0000"});

  Dm.Settings.UseSystemDefaultDialler = false;
  Log.clear();
  // One answer for each call below: the first two dial and the third refuses, which is why 556 is
  // missing from the log.
  Under.Dialogs.Answers = {mrFirstButton, mrFirstButton, mrSecondButton};
  Dm.DialPhoneNumber("555");
  // The question shows the text as given, and a prefix that is already there is not added again.
  // Both calls therefore end in the same launch.
  Dm.DialPhoneNumber("callto://555");
  Dm.DialPhoneNumber("556");
  EXPECT_EQ(Under.Dialogs.Questions[1].Text, u"callto://555\r\n\r\nAre you sure you want to dial this number?");
  EXPECT_EQ(Log, (TLog{"open callto://555", "open callto://555"}));
  Dm.Settings.AskBeforeStartingDialler = false;
  Dm.DialPhoneNumber("557");
  EXPECT_EQ(Log.back(), "open callto://557");
  // One question from the first number and three from the next three calls; 557 was dialled
  // without one.
  EXPECT_EQ(Under.Dialogs.Questions.size(), 4u);
}

TEST_F(LinkOpeningTest, CommandLinesAreArgumentVectors) {
  EXPECT_TRUE(Dm.RunCommandLine("/usr/bin/editor", {"a file.txt", "; rm -rf ~"}));
  // An empty program name is refused before the launcher is reached: the log below holds only the
  // first call.
  EXPECT_FALSE(Dm.RunCommandLine("", {}));
  EXPECT_EQ(Log, TLog{"start /usr/bin/editor [a file.txt] [; rm -rf ~]"});
}

TEST_F(LinkOpeningTest, TheListEditorAddsTheTextAndAnswersOk) {
  // Stands in for the list dialog. It notes the entries it was offered, then either removes the
  // first, as a user might, or answers that the dialog was dismissed.
  class TListWindows : public TLoggedCommandWindows {
  public:
    bool EditItemHistory(std::vector<WideString>& Entries) override {
      Seen = Entries;
      if (!Accept) return false;
      // Needs at least one entry. That holds here, because the text being edited is added to the
      // list before the dialog opens.
      Entries.erase(Entries.begin());
      return true;
    }
    bool Accept = true;
    std::vector<WideString> Seen;
  } windows;
  Dm.CommandWindows = &windows;
  TStringList list;
  list.Add("old");
  // "new" joins "old", the dialog sees both, "old" is removed, and the list ends as "new" alone.
  // The answer is "ok" and not the text.
  EXPECT_EQ(Dm.EditStringList("new", list), "ok");
  EXPECT_EQ(windows.Seen, (std::vector<WideString>{u"old", u"new"}));
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Strings(0), "new");
  windows.Accept = false;
  // A dismissed dialog gives the text back unchanged, yet the text stays in the list: "new" alone
  // has become "new" and "other".
  EXPECT_EQ(Dm.EditStringList("other", list), "other");
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(windows.Seen, (std::vector<WideString>{u"new", u"other"}));
  // The windows object is local to this test, while the data module lives on in the fixture and
  // would keep a pointer to it.
  Dm.CommandWindows = nullptr;
}

TEST(ShellRoutines, TheBusyCursorNests) {
  // The second argument drops the level to zero from wherever it stands, so a count left by an
  // earlier test cannot shift the numbers below.
  SetBusyCursor(false, true);
  SetBusyCursor(true);
  SetBusyCursor(true);
  SetBusyCursor(false);
  EXPECT_EQ(BusyCursorLevel(), 1);
  // Screen can be null when no screen object has been set up; the level is checked either way.
  if (Screen != nullptr) EXPECT_EQ(Screen->Cursor(), crHourGlass);
  SetBusyCursor(false);
  EXPECT_EQ(BusyCursorLevel(), 0);
  if (Screen != nullptr) EXPECT_EQ(Screen->Cursor(), crDefault);
  // One release too many must leave the level at 0. If it went to -1, the next request would only
  // bring it back to 0 and show no hourglass.
  SetBusyCursor(false);
  EXPECT_EQ(BusyCursorLevel(), 0);
  SetBusyCursor(true);
  SetBusyCursor(true);
  SetBusyCursor(false, true);
  EXPECT_EQ(BusyCursorLevel(), 0);
}

TEST(ShellRoutines, ShortcutIconsNamesAndShellTexts) {
  const std::pair<const char*, Integer> icons[] = {
      {"financesheet://1", 19}, {"financetrans://2", 9}, {"task://3 financetrans://2", 9}, {"planner://1", 16},
      {"noteboardblock://1", 14}, {"journal://1", 11},   {"messages://1", 13},            {"resource://1", 18},
      {"urlbookmark://1", 12},    {"calendar://1", 7},   {"contact://1", 8},              {"task://1", 20},
      {"quillary://id.1", 15},    {"note://1", 4},       {"", 4}};
  for (const auto& [url, icon] : icons) EXPECT_EQ(ItemShortcutIconIndex(url), icon) << url;
  EXPECT_EQ(ItemShortcutName("task://12"), "Shortcut to Vellumix Item");
  EXPECT_EQ(ItemShortcutName("task://12   "), "Shortcut to Vellumix Item");
  // The title is what follows the first blank, without the characters that do not belong in a file
  // name: ":" and "/" are dropped and not replaced, so "the/bill" becomes "thebill". If nothing
  // usable is left, as with "..", the standard name is taken.
  EXPECT_EQ(ItemShortcutName("task://12 Pay: the/bill"), "Pay thebill");
  EXPECT_EQ(ItemShortcutName("task://12 .."), "Shortcut to Vellumix Item");
  EXPECT_EQ(ItemShortcutLink("task://12 Pay the bill"), "task://12");
  EXPECT_EQ(ShellErrorText(2), "The specified file was not found.");
  EXPECT_EQ(ShellErrorText(31), "There is no application associated with the given filename extension.");
  // A code without a text of its own gives an empty string, so callers can tell it from a known
  // error.
  EXPECT_EQ(ShellErrorText(4), "");
  EXPECT_TRUE(HasURLPrefix("WWW.x"));
  // The prefix alone is no address; something has to follow it. The case of the prefix does not
  // matter.
  EXPECT_FALSE(HasURLPrefix("www."));
  EXPECT_TRUE(HasURLPrefix("task://1"));
  EXPECT_FALSE(HasURLPrefix("report.txt"));
}

}  // namespace

namespace {

// A home of its own for the desktop's per-user files, for the test's length.
class TDesktopHome {
public:
  // Remembers the five variables before changing them. An unset one is stored as no value, which
  // differs from an empty one, and the values are copied because the pointer from getenv need not
  // survive a later setenv.
  TDesktopHome() {
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CURRENT_DESKTOP", "XDG_DATA_DIRS"}) {
      const char* value = std::getenv(name);
      FSaved.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
    }
    setenv("HOME", Folder.Path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (Folder / ".config").c_str(), 1);
    setenv("XDG_DATA_HOME", (Folder / ".local/share").c_str(), 1);
    setenv("XDG_DATA_DIRS", (Folder / "system").c_str(), 1);
    // Without this the desktop the tests happen to run under could steer the command-line tools to
    // its own settings.
    unsetenv("XDG_CURRENT_DESKTOP");
  }
  // Variables that were unset before are removed again instead of being left empty. The destructor
  // body runs before the members are destroyed, so the environment no longer points at the test
  // folder when that object goes.
  ~TDesktopHome() {
    for (const auto& [name, value] : FSaved)
      if (value)
        setenv(name, value->c_str(), 1);
      else
        unsetenv(name);
  }
  std::string Run(const AnsiString& Program, const std::vector<AnsiString>& Arguments, Integer* Code = nullptr) {
    // A launcher of its own, not the installed one, so the program really runs even while the
    // fixture's recording launcher is in place.
    TShellLauncher desktop;
    AnsiString output;
    const Integer code = desktop.RunProgram(Program, Arguments, &output);
    if (Code != nullptr) *Code = code;
    return Trim(output);
  }

  TTestFolder Folder{"xdghome"};

private:
  std::vector<std::pair<const char*, std::optional<std::string>>> FSaved;
};

// A file that cannot be opened gives an empty string, so a test that cares about the difference
// has to check that the file exists.
std::string ReadAll(const std::string& Path) {
  std::ifstream in(Path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST_F(LinkOpeningTest, ItemShortcutsAreValidDesktopEntriesOnTheDesktop) {
  TDesktopHome home;
  struct TCase {
    const char* Text;
    const char* File;
    const char* Icon;
  };
  // The third row shows the order of the rules: the link runs to the first blank and keeps its
  // second part, the first kind of item gives icon 9, the double quotes vanish from the file name,
  // and "$HOME" and "%" stay as they are.
  const TCase cases[] = {
      {"task://12", "Shortcut to Vellumix Item.desktop", "vellumix-item-20"},
      {"task://12 Pay: the/bill", "Pay thebill.desktop", "vellumix-item-20"},
      {"financetrans://4?task://5 Rent \"May\" $HOME 100%", "Rent May $HOME 100%.desktop", "vellumix-item-9"},
  };
  for (const TCase& c : cases) {
    ASSERT_TRUE(Dm.CreateItemShortcut(c.Text, "/data/My Files/main.vxm")) << c.Text;
    // No user-dirs.dirs file exists in this home, so the desktop folder is the plain "Desktop"
    // below it.
    const std::string path = home.Folder / ("Desktop/" + std::string(c.File));
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    const std::string text = ReadAll(path);
    EXPECT_NE(text.find("\nIcon=" + std::string(c.Icon) + "\n"), std::string::npos) << text;
    const std::string link = ItemShortcutLink(c.Text);
    // The search starts at the quote that closes the program path, so the test need not know where
    // the program lies. The line break at the end makes sure that the link is the last argument.
    EXPECT_NE(text.find("\" \"/data/My Files/main.vxm\" \"-go\" \"" + link + "\"\n"), std::string::npos) << text;
    Integer code = -1;
    // The real validator judges the file. Its output must be empty as well, because it can print
    // warnings and still exit with 0.
    const std::string report = home.Run("desktop-file-validate", {path}, &code);
    EXPECT_EQ(code, 0) << report;
    EXPECT_EQ(report, "") << text;
  }
  // Written again, the entry is replaced.
  EXPECT_TRUE(Dm.CreateItemShortcut("task://12", "/other.vxm"));
  EXPECT_NE(ReadAll(home.Folder / "Desktop/Shortcut to Vellumix Item.desktop").find("\"/other.vxm\""),
            std::string::npos);
  EXPECT_FALSE(Dm.CreateItemShortcut("", "/other.vxm"));
  // A control character cannot be written into an entry: nothing is.
  EXPECT_FALSE(Dm.CreateItemShortcut("task://1 a\tb", "/x.vxm"));
  EXPECT_FALSE(std::filesystem::exists(home.Folder / "Desktop/a\tb.desktop"));
}

TEST_F(LinkOpeningTest, TheMailHandlerIsRegisteredAfterTheQuestion) {
  // Puts the earlier launcher back, since the recording one would only log the tool calls and the
  // queries below could find nothing registered. TearDown sets the same launcher once more, which
  // changes nothing.
  SetShellLauncher(Before);
  {
    // Each block has a home of its own, so the handler registered in the first is unknown in the
    // second.
    TDesktopHome home;
    Dm.Settings.CheckDefaultMessagesClient = true;
    Under.Dialogs.Answers = {mrFirstButton};
    Dm.RegisterDefaultMailClient();
    ASSERT_EQ(Under.Dialogs.Questions.size(), 1u);
    EXPECT_EQ(Under.Dialogs.Questions[0].Kind, TDataModuleMessage::Confirmation);
    EXPECT_EQ(Under.Dialogs.Questions[0].Text, u"Would you like to set Vellumix as your Windows default Mail client?");
    EXPECT_EQ(Under.Dialogs.Questions[0].Buttons,
              (std::vector<WideString>{u"&Use Vellumix for Mail", u"Do &Not Change"}));
    EXPECT_EQ(home.Run("xdg-mime", {"query", "default", "x-scheme-handler/mailto"}), "vellumix-mail.desktop");
    const std::string entry = home.Folder / ".local/share/applications/vellumix-mail.desktop";
    Integer code = -1;
    EXPECT_EQ(home.Run("desktop-file-validate", {entry}, &code), "");
    EXPECT_EQ(code, 0);
    // "%u" is the field code that the desktop replaces with the mailto address. It stands outside
    // the quotes, as the desktop entry format does not allow field codes within a quoted argument.
    EXPECT_NE(ReadAll(entry).find("\" \"-compose\" %u\n"), std::string::npos);
    // Agreeing without a tick leaves the check switched on, so the next call still looks, finds
    // the handler in place and stays quiet.
    EXPECT_TRUE(Dm.Settings.CheckDefaultMessagesClient);
    // Already the handler: no question.
    Dm.RegisterDefaultMailClient();
    EXPECT_EQ(Under.Dialogs.Questions.size(), 1u);
  }
  {
    TDesktopHome home;
    Under.Dialogs.Questions.clear();
    Under.Dialogs.Answers = {mrSecondButton};
    // Refusing with the tick set switches the check off for later, and no entry file or handler
    // may be left behind.
    Under.Dialogs.TickDontShowAgain = true;
    Dm.RegisterDefaultMailClient();
    EXPECT_EQ(Under.Dialogs.Questions.size(), 1u);
    EXPECT_FALSE(Dm.Settings.CheckDefaultMessagesClient);
    EXPECT_EQ(home.Run("xdg-mime", {"query", "default", "x-scheme-handler/mailto"}), "");
    EXPECT_FALSE(std::filesystem::exists(home.Folder / ".local/share/applications/vellumix-mail.desktop"));
  }
}

namespace {

class TBookmarkWindows : public TLoggedCommandWindows {
public:
  // Copies the bookmark, so the test can look at it after the data module's own object has gone.
  void OpenNewBookmarkEditor(const TNewBookmark& Bookmark) override { Bookmarks.push_back(Bookmark); }
  std::vector<TNewBookmark> Bookmarks;
};

}  // namespace

TEST_F(LinkOpeningTest, AddBookmarkReadsTheForegroundPageIntoTheEditor) {
  TBookmarkWindows windows;
  Dm.CommandWindows = &windows;
  // 2 stands for never taking a thumbnail, which keeps the capture question and its answers out of
  // this test.
  Dm.Settings.GetBrowserImagefromWindowType = 2;
  struct TCase {
    const char16_t* Page;
    const char16_t* URL;
    const char16_t* Title;
  };
  // The URL ends at the first comma. In the title each comma becomes a blank next to the one
  // already there, so "A, B, C" ends up with two blanks between the letters. A missing title and
  // an empty one both give an empty text.
  const TCase cases[] = {
      {u"https://x.test/a,\"A, B, C\"", u"https://x.test/a", u"A  B  C"},
      {u"https://x.test/b", u"https://x.test/b", u""},
      {u"https://x.test/c,\"\"", u"https://x.test/c", u""},
  };
  // The handler is called directly below, so this is the only check that the action itself has one
  // attached.
  ASSERT_TRUE(static_cast<bool>(Dm.actAddBookmark->OnExecute));
  TFakeBrowser* window = Browsers.Add(1);
  for (const TCase& c : cases) {
    windows.Bookmarks.clear();
    window->Page = c.Page;
    // Taken before the call as a lower bound, since the exact moment of creation cannot be known.
    // The last visit must equal that moment exactly.
    const TDateTime before = Now();
    Dm.actAddBookmarkExecute(Dm.actAddBookmark);
    ASSERT_EQ(windows.Bookmarks.size(), 1u) << UTF8Encode(c.Page);
    const TNewBookmark& b = windows.Bookmarks[0];
    EXPECT_EQ(b.URL, c.URL);
    EXPECT_EQ(b.Title, c.Title);
    EXPECT_EQ(Dm.LastBrowserPageURL, c.URL);
    EXPECT_EQ(Dm.LastBrowserPageTitle, c.Title);
    EXPECT_GE(b.CreatedOn, before);
    EXPECT_EQ(b.LastVisited, b.CreatedOn);
    EXPECT_EQ(b.VisitCount, 1);
  }
  // No page: the editor on "http://www." without a visit, and no thumbnail.
  Browsers.Owned.clear();
  windows.Bookmarks.clear();
  // Set to always capture, so the empty log shows that the missing page prevents the thumbnail,
  // not the setting.
  Dm.Settings.GetBrowserImagefromWindowType = 1;
  Log.clear();
  Dm.actAddBookmarkExecute(Dm.actAddBookmark);
  ASSERT_EQ(windows.Bookmarks.size(), 1u);
  EXPECT_EQ(windows.Bookmarks[0].URL, u"http://www.");
  EXPECT_EQ(windows.Bookmarks[0].Title, u"");
  EXPECT_EQ(windows.Bookmarks[0].VisitCount, 0);
  EXPECT_EQ(windows.Bookmarks[0].LastVisited, 0);
  EXPECT_TRUE(Log.empty());
  Dm.CommandWindows = nullptr;
}

TEST_F(LinkOpeningTest, TheThumbnailBySettingAndQuestion) {
  TBookmarkWindows windows;
  Dm.CommandWindows = &windows;
  Browsers.Add(1)->Page = u"https://x.test/a,\"A\"";
  const std::string capture = "window 1 capture " + Dm.Folders().ProgramFolder + "LastCapture.bmp";
  // The window comes to the front twice: once when its page is read and again just before the
  // capture. Without a capture only the first remains.
  const TLog captured{"window 1 front", "window 1 front", capture};
  const TLog notCaptured{"window 1 front"};
  struct TCase {
    const char* What;
    // 1 captures, 2 does not and 3 asks. 4 captures like 1 and keeps its value.
    Integer Setting;
    std::vector<Integer> Answers;
    bool Tick;
    bool Asked;
    TLog Expected;
    // Falls to 0 only when the question is dismissed with neither button: that gives up the whole
    // bookmark, while "&No Thumbnail" still opens the editor.
    size_t Bookmarks;
    // The tick turns the answer into the setting: capturing makes it 1 and no thumbnail makes it
    // 2. Without the tick it stays 3.
    Integer SettingAfter;
  };
  const TCase cases[] = {
      {"always", 1, {}, false, false, captured, 1, 1},
      {"always (4)", 4, {}, false, false, captured, 1, 4},
      {"never", 2, {}, false, false, notCaptured, 1, 2},
      {"ask, capture", 3, {mrFirstButton}, false, true, captured, 1, 3},
      {"ask, no thumbnail", 3, {mrSecondButton}, false, true, notCaptured, 1, 3},
      {"ask, dismissed", 3, {mrThirdButton}, false, true, notCaptured, 0, 3},
      {"ask, capture for good", 3, {mrFirstButton}, true, true, captured, 1, 1},
      {"ask, never again", 3, {mrSecondButton}, true, true, notCaptured, 1, 2},
  };
  for (const TCase& c : cases) {
    Dm.Settings.GetBrowserImagefromWindowType = c.Setting;
    Under.Dialogs.Questions.clear();
    Under.Dialogs.Answers.assign(c.Answers.begin(), c.Answers.end());
    Under.Dialogs.TickDontShowAgain = c.Tick;
    windows.Bookmarks.clear();
    Log.clear();
    Dm.actAddBookmarkExecute(Dm.actAddBookmark);
    EXPECT_EQ(Log, c.Expected) << c.What;
    EXPECT_EQ(windows.Bookmarks.size(), c.Bookmarks) << c.What;
    EXPECT_EQ(Dm.Settings.GetBrowserImagefromWindowType, c.SettingAfter) << c.What;
    ASSERT_EQ(Under.Dialogs.Questions.size(), c.Asked ? 1u : 0u) << c.What;
    if (c.Asked) {
      EXPECT_EQ(Under.Dialogs.Questions[0].Text, u"Do you want to capture a thumbnail image of the web page?");
      EXPECT_EQ(Under.Dialogs.Questions[0].Buttons,
                (std::vector<WideString>{u"Capture &Thumbnail", u"&No Thumbnail"}));
    }
  }
  // After "never again" later bookmarks neither ask nor capture.
  Under.Dialogs.Questions.clear();
  Log.clear();
  // Relies on the last row of the table having left the setting at 2, so a row added after it has
  // to end the same way.
  Dm.actAddBookmarkExecute(Dm.actAddBookmark);
  EXPECT_TRUE(Under.Dialogs.Questions.empty());
  EXPECT_EQ(Log, notCaptured);
  // Without a stand-alone window the bookmarks section's browser is taken.
  Browsers.Owned.clear();
  Browsers.AddEmbedded(SectionBookmarks)->Page = u"https://x.test/e,\"E\"";
  Dm.CurrentSection = SectionBookmarks;
  Dm.Settings.GetBrowserImagefromWindowType = 1;
  Log.clear();
  Dm.actAddBookmarkExecute(Dm.actAddBookmark);
  // The embedded browser is neither brought to the front nor asked to show its page, so the
  // capture is the only line.
  EXPECT_EQ(Log, TLog{"embedded 10 capture " + Dm.Folders().ProgramFolder + "LastCapture.bmp"});
  Dm.CommandWindows = nullptr;
}

TEST(ShellRoutines, AWindowsClientAreaIsCapturedAsABitmap) {
  TTestFolder folder("capture");
  auto form = std::make_unique<TForm>(nullptr, 0);
  form->SetBounds(0, 0, 160, 90);
  form->SetColor(clRed);
  form->Show();
  // Handles the messages that showing the form has left waiting, so that it can be painted before
  // its pixels are read.
  VclTest::RunPostedMessages();
  const std::string file = folder / "LastCapture.bmp";
  ASSERT_TRUE(CaptureWindowToFile(form.get(), file));
  // A bottom-up 24-bit bitmap of the client area, in the form's colour.
  const std::string bytes = ReadAll(file);
  // The sizes come from the form and not from the bounds set above, because a frame may take some
  // of the 160 by 90 pixels.
  const Integer w = form->ClientWidth(), h = form->ClientHeight();
  // Rows of a bitmap are padded to a multiple of four bytes: 158 pixels need 474 bytes and take up
  // 476, while 160 pixels need exactly 480.
  const size_t stride = (static_cast<size_t>(w) * 3 + 3) & ~size_t(3);
  // 54 bytes of headers, 14 for the file and 40 for the picture, come before the rows. At 160 by
  // 90 that makes 54 + 480 * 90 = 43254 bytes.
  ASSERT_EQ(bytes.size(), 54 + stride * static_cast<size_t>(h));
  EXPECT_EQ(bytes.substr(0, 2), "BM");
  // The rows are stored from the bottom up, so row 10 from the top is row h - 1 - 10 in the file:
  // 79 when the height is 90. The bytes of a pixel are blue, green and red, hence 0, 0, 255 for
  // red.
  const size_t pixel = 54 + static_cast<size_t>(h - 1 - 10) * stride + 10 * 3;
  EXPECT_EQ(static_cast<unsigned char>(bytes[pixel]), 0);
  EXPECT_EQ(static_cast<unsigned char>(bytes[pixel + 1]), 0);
  EXPECT_EQ(static_cast<unsigned char>(bytes[pixel + 2]), 255);
  // No window, or a file that cannot be written: nothing.
  EXPECT_FALSE(CaptureWindowToFile(nullptr, folder / "None.bmp"));
  // A missing folder is not created for the capture; the call just fails.
  EXPECT_FALSE(CaptureWindowToFile(form.get(), folder / "missing/folder/LastCapture.bmp"));
}

TEST(ShellRoutines, SpecialFoldersFollowTheUsersFolders) {
  TDesktopHome home;
  std::filesystem::create_directories(home.Folder / ".config");
  // One entry is relative to "$HOME" and one is absolute, so both forms are read. There is none
  // for the templates folder, which then falls back to "Templates" in the home.
  std::ofstream(home.Folder / ".config/user-dirs.dirs")
      << "# written by the desktop\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\nXDG_DOCUMENTS_DIR=\"/srv/docs\"\n";
  const std::string base = home.Folder.Path();
  // Several codes share a folder, as 3 and 8 do for the desktop. Every folder found ends in "/",
  // and codes without one give an empty string.
  const std::pair<Integer, std::string> folders[] = {
      {0, base + ".local/share/applications/"}, {1, base + ".local/share/applications/"}, {2, "/"},
      {3, base + "Schreibtisch/"},              {8, base + "Schreibtisch/"},              {4, "/srv/docs/"},
      {10, "/srv/docs/"},                       {5, base + ".local/share/"},               {7, base + "Templates/"},
      {11, ""},                                 {-1, ""}};
  for (const auto& [code, folder] : folders) EXPECT_EQ(GetSpecialFolderPath(code), folder) << code;
}

TEST(ShellRoutines, TextAndGradientsAreDrawnOnTheCanvas) {
  TBitmap bitmap;
  bitmap.SetSize(100, 40);
  TCanvas* canvas = bitmap.Canvas();
  canvas->Brush()->SetColor(clWhite);
  canvas->FillRect(TRect(0, 0, 100, 40));
  // With false the blend runs from left to right. Column 0 is practically black, and column 90 is
  // about nine tenths of the way to white, near 230 and so above the limit of 0xC0, which is 192.
  DrawColorRect(canvas, TRect(0, 0, 100, 20), clBlack, false, clWhite);
  EXPECT_LT(canvas->Pixel(0, 5) & 0xFF, 0x10);
  EXPECT_GT(canvas->Pixel(90, 5) & 0xFF, 0xC0);
  // Opaque mode and a red brush are set on purpose: a text routine that did not switch to
  // transparent itself would paint its cell red.
  canvas->SetBkMode(OPAQUE);
  canvas->Brush()->SetColor(clRed);
  TRect r(0, 20, 100, 40);
  EXPECT_GT(DrawWideText(canvas, u"Łódź", r, 0), 0);
  // Transparent: the cell keeps the white behind the text.
  EXPECT_EQ(canvas->Pixel(98, 38), clWhite);
  // The mode is put back afterwards, so a caller's later output on the same canvas is not
  // affected.
  EXPECT_EQ(canvas->BkMode(), OPAQUE);
  EXPECT_EQ(DrawWideText(nullptr, u"x", r, 0), 0);
}

// Random link texts over a folder holding a program, a desktop entry, a
// document, a note and a sub-folder, with random settings and answers: a
// program is never handed to the desktop or started, whatever form the text
// takes; what the desktop gets as a local path exists and is no program;
// every question is a confirmation. scripts/fuzz runs it long.
TEST_F(LinkOpeningTest, NoLinkTextStartsAProgram) {
  const char* seedText = std::getenv("VX_LINK_OPEN_FUZZ_SEED");
  const char* roundsText = std::getenv("VX_LINK_OPEN_FUZZ_ROUNDS");
  // Without the variables the run is repeatable: seed 7101 and 400 rounds. The seed is added to
  // each failure message, so a run with another seed can be started again.
  const unsigned seed = seedText != nullptr ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : 7101;
  const int rounds = roundsText != nullptr ? std::atoi(roundsText) : 400;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);

  const std::string folder = Under.Folder / "links/";
  std::filesystem::create_directories(folder + "sub dir");
  const std::string program = folder + "run me.sh";
  WriteLinkFile(program, "#!/bin/sh\n");
  std::filesystem::permissions(program, std::filesystem::perms::owner_all | std::filesystem::perms::group_read);
  const std::string entry = folder + "start.desktop";
  WriteLinkFile(entry, "[Desktop Entry]\nType=Application\nName=x\nExec=/bin/true\n");
  const std::string document = folder + "letter.txt";
  WriteLinkFile(document);
  const std::string note = folder + "idea.jtl";
  WriteLinkFile(note);
  const std::vector<std::string> programs = {program, entry};
  // The list mixes the real files with a missing one, a folder, a mail address, a web address
  // holding shell characters and an empty text, so that prefixes also meet paths they do not fit.
  const std::vector<std::string> paths = {program, entry, document, note, folder + "sub dir", folder + "gone.txt",
                                          folder, "a@b.org", "x.test/a?b=\"c\";$(id)", ""};
  // The empty text stands here twice, so that a bare path comes up in 2 of 14 draws instead of 1
  // of 13.
  const std::vector<std::string> prefixes = {"", "", "file://", "FILE://", "file:///", "http://", "www.", "mailto:",
                                             "vxhelp://", " ", "\t", "ftp.", "//", "\""};
  const std::vector<std::string> suffixes = {"", "", " ", "\r\n", "\"", " --help", "/"};
  auto pick = [&](const std::vector<std::string>& From) { return From[random() % From.size()]; };
  Under.Dialogs.TickDontShowAgain = false;

  for (int round = 0; round < rounds; ++round) {
    Dm.Settings.Browser_LaunchURLsInvxBrowser = random() % 2 == 0;
    Dm.Settings.AskBeforeLaunchingFile = random() % 2 == 0;
    Dm.Settings.AskBeforeLaunchingMail = random() % 2 == 0;
    Browsers.Owned.clear();
    if (random() % 2 == 0) Browsers.Add(1);
    const std::string prefix = pick(prefixes);
    std::string path = pick(paths);
    // A file address of an absolute path drops its first "/".
    if (prefix.rfind("file", 0) == 0 || prefix.rfind("FILE", 0) == 0)
      if (!path.empty() && path[0] == '/' && random() % 2 == 0) path = path.substr(1);
    const std::string text = prefix + path + pick(suffixes);
    Under.Dialogs.Answers.clear();
    // More answers than a single link should need, with "&Cancel" in about one of three. Both
    // outcomes come up, and the answers should not run out in the middle of a round.
    for (int i = 0; i < 3; ++i)
      Under.Dialogs.Answers.push_back(random() % 3 == 0 ? mrSecondButton : mrFirstButton);
    Under.Dialogs.Questions.clear();
    Log.clear();
    Services.Log.clear();

    ASSERT_NO_THROW(Dm.OpenLink(text, static_cast<Integer>(random() % 3), random() % 4 == 0)) << text;
    for (const auto& question : Under.Dialogs.Questions)
      EXPECT_EQ(question.Kind, TDataModuleMessage::Confirmation) << text;
    for (const std::string& line : Log) {
      EXPECT_NE(line.rfind("start ", 0), 0u) << text << " -> " << line;
      if (line.rfind("open ", 0) != 0) continue;
      std::string target = line.substr(5);
      bool address = false;
      for (const char* scheme : {"file://", "FILE://"})
        if (target.rfind(scheme, 0) == 0) {
          address = true;
          const size_t start = target.find_first_not_of('/', 7);
          target = "/" + (start == std::string::npos ? std::string() : target.substr(start));
        }
      for (const std::string& p : programs) EXPECT_NE(target, p) << text;
      // Looks at the file itself as well, since a comparison of texts alone would miss a program
      // reached through another spelling of its path.
      if (address) EXPECT_FALSE(IsProgramFile(target)) << text << " -> " << line;
      // A plain path (not a file address, which the desktop reports itself)
      // is handed over only when it is there.
      if (!address && !target.empty() && target[0] == '/') {
        EXPECT_TRUE(std::filesystem::exists(target)) << text << " -> " << line;
        EXPECT_FALSE(IsProgramFile(target)) << text << " -> " << line;
      }
    }
    // Nor does the browser get a program's file address.
    for (const std::string& line : Log) {
      const size_t at = line.find(" navigate ");
      if (at == std::string::npos) continue;
      // 10 is the length of " navigate ", so the rest of the line is the address alone. Addresses
      // with another scheme are passed over, as they name no local file.
      std::string url = line.substr(at + 10);
      if (url.rfind("file://", 0) != 0 && url.rfind("FILE://", 0) != 0) continue;
      // Reduced to one leading slash in the same way as the desktop targets above, so that both
      // ways out of the program are judged by the same path.
      const size_t start = url.find_first_not_of('/', 7);
      url = "/" + (start == std::string::npos ? std::string() : url.substr(start));
      EXPECT_FALSE(IsProgramFile(url)) << text << " -> " << line;
    }
  }
}
