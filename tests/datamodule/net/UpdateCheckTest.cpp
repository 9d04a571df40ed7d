// The update check against scripts/http-test-server: what it asks for, how
// it compares, what the menu command and the silent start-up check show
// and ask, the download page it offers, and an answer that is not what a
// version page sends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datamodule/UpdateCheck.h"
#include "datamodule/uDM.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ShellLauncher.h"
#include "tests/support/HttpTestServer.h"

// A named namespace: the unity build joins this file with the others of
// the binary.
namespace update_check_test {

const THttpTestServer& Server() { return THttpTestServer::Get(); }

// Records every box; the question gets Answer.
class TRecordingDialogs : public TDataModuleDialogs {
public:
  struct TBox {
    TDataModuleMessage Kind;
    WideString Text;
    std::vector<WideString> Buttons;
  };
  std::vector<TBox> Boxes;
  Integer Answer = mrSecondButton;
  void ShowMessage(TDataModuleMessage Kind, const WideString& Text) override { Boxes.push_back({Kind, Text, {}}); }
  Integer Ask(TDataModuleMessage Kind, const WideString& Text, const std::vector<WideString>& Buttons) override {
    Boxes.push_back({Kind, Text, Buttons});
    return Answer;
  }
  Integer AskTwoButtons(TDataModuleMessage Kind, const WideString& Text, const WideString& Yes,
                        const WideString& No) override {
    Boxes.push_back({Kind, Text, {Yes, No}});
    return Answer;
  }
  bool AskDatabasePassword(const WideString&, const WideString&, WideString&) override { return false; }
  bool AskPasswordChange(const WideString&, const WideString&, const WideString&, TPasswordChange&) override {
    return false;
  }
  bool AskNewDatabaseFile(const TNewDatabaseFileDialog&, WideString&) override { return false; }
  void ProcessMessages() override {}
  void SetBusyCursor(bool) override {}
  TEngineProgressWindow& EngineProgress() override { throw std::logic_error("no progress here"); }
  TCopyProgressWindow& CopyProgress() override { throw std::logic_error("no progress here"); }
};

class TRecordingLauncher : public TShellLauncher {
public:
  std::vector<std::string> Opened;
  bool OpenDocument(const WideString& Target) override {
    Opened.push_back(UTF8Encode(Target));
    return true;
  }
  bool StartProgram(const AnsiString& Program, const std::vector<AnsiString>&) override {
    Opened.push_back("program " + Program);
    return false;
  }
};

class UpdateCheckTest : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("no_proxy", "127.0.0.1,localhost", 1);
    Former = SetShellLauncher(&Launcher);
    Dm.Dialogs = &Dialogs;
    Dm.UpdateDownloadPage = Server().Url("/download.php");
  }
  void TearDown() override {
    Dm.Dialogs = nullptr;
    SetShellLauncher(Former);
  }
  void Page(const std::string& Kind) { Dm.UpdateVersionPage = Server().Url("/" + Kind + "/app/verg.php"); }

  Tdm Dm{nullptr};
  TRecordingDialogs Dialogs;
  TRecordingLauncher Launcher;
  TShellLauncher* Former = nullptr;
  TComponent Menu{nullptr};
};

const WideString Continue = u"&Continue";
const WideString GetNew = u"&Get New Version";

TEST_F(UpdateCheckTest, TheVersionPageIsAskedWithTheVersionAndTheProgramsAgent) {
  Page("agent");
  Dm.actCheckForUpdatesExecute(&Menu);
  ASSERT_EQ(Dialogs.Boxes.size(), 1u);
  // The page's line differs from the program's name, so it is offered;
  // it shows what the server saw.
  EXPECT_EQ(Dialogs.Boxes[0].Text, UpdateDifferentVersionText(u"Vellumix gver=1.2"));
  EXPECT_EQ(Dialogs.Boxes[0].Text,
            u"You are using: \r\nVellumix 1.2. \r\n\r\nThere is a different version available: \r\nVellumix gver=1.2");
  // The command by its name, as "vxsys://CheckForUpdates" runs it: a
  // sender is set, so it asks as the menu does.
  Dialogs.Boxes.clear();
  // Shown, as in a build with a version page.
  Dm.actCheckForUpdates->SetVisible(true);
  TBasicAction* command = Dm.FindAction(u"actCheckForUpdates");
  ASSERT_NE(command, nullptr);
  command->Execute();
  ASSERT_EQ(Dialogs.Boxes.size(), 1u);
  EXPECT_EQ(Dialogs.Boxes[0].Kind, TDataModuleMessage::Confirmation);
}

TEST_F(UpdateCheckTest, TheSameVersionIsSaidFromTheMenuOnlyAnOtherOneIsOfferedAlways) {
  struct TCase {
    const char* Kind;
    bool Menu;
    Integer Answer;
    // Expected: no box (-1), the message (0) or the question (1), its kind,
    // the release named, the download page opened, the result.
    Integer Box;
    TDataModuleMessage BoxKind;
    const char16_t* Release;
    bool Opened;
    bool Result;
  };
  using K = TDataModuleMessage;
  const TCase cases[] = {
      {"same", true, mrSecondButton, 0, K::Information, nullptr, false, false},
      {"same", false, mrSecondButton, -1, K::Information, nullptr, false, false},
      {"newer", true, mrSecondButton, 1, K::Confirmation, u"Vellumix 1.3", false, false},
      {"newer", true, mrFirstButton, 1, K::Confirmation, u"Vellumix 1.3", true, false},
      {"older", true, mrFirstButton, 1, K::Confirmation, u"Vellumix 1.1", true, false},
      {"newer", false, mrSecondButton, 1, K::Information, u"Vellumix 1.3", false, false},
      {"older", false, mrFirstButton, 1, K::Information, u"Vellumix 1.1", true, true},
      // A dismissed box counts as "&Continue".
      {"older", false, mrThirdButton, 1, K::Information, u"Vellumix 1.1", false, false},
  };
  for (const TCase& c : cases) {
    const std::string what = std::string(c.Kind) + (c.Menu ? " from the menu" : " at start-up");
    Dialogs.Boxes.clear();
    Dialogs.Answer = c.Answer;
    Launcher.Opened.clear();
    Page(c.Kind);
    bool result = false;
    if (c.Menu) Dm.actCheckForUpdatesExecute(&Menu);
    else result = Dm.CheckForNewVersion(false);
    EXPECT_EQ(result, c.Result) << what;
    if (c.Box < 0) {
      EXPECT_TRUE(Dialogs.Boxes.empty()) << what;
    } else {
      ASSERT_EQ(Dialogs.Boxes.size(), 1u) << what;
      EXPECT_EQ(Dialogs.Boxes[0].Kind, c.BoxKind) << what;
      if (c.Box == 0) {
        EXPECT_EQ(Dialogs.Boxes[0].Text,
                  u"You are using: \r\nVellumix 1.2. \r\n\r\nThere is no other version available at this time.");
        EXPECT_TRUE(Dialogs.Boxes[0].Buttons.empty()) << what;
      } else {
        EXPECT_EQ(Dialogs.Boxes[0].Text, UpdateDifferentVersionText(c.Release)) << what;
        EXPECT_EQ(Dialogs.Boxes[0].Buttons, (std::vector<WideString>{GetNew, Continue})) << what;
      }
    }
    EXPECT_EQ(Launcher.Opened,
              c.Opened ? std::vector<std::string>{Server().Url("/download.php")} : std::vector<std::string>{})
        << what;
  }
  // The menu command's own check with ShowResult: the choice is no reason
  // to end anything.
  Dialogs.Answer = mrFirstButton;
  Page("newer");
  EXPECT_FALSE(Dm.CheckForNewVersion(true));
}

TEST_F(UpdateCheckTest, NoAnswerIsSaidFromTheMenuOnly) {
  const std::string closed = "http://127.0.0.1:" + std::to_string(THttpTestServer::ClosedPort()) + "/app/verg.php";
  for (const std::string& page : {Server().Url("/404"), Server().Url("/missing/app/verg.php"), closed}) {
    Dm.UpdateVersionPage = page;
    Dialogs.Boxes.clear();
    EXPECT_FALSE(Dm.CheckForNewVersion(false)) << page;
    EXPECT_TRUE(Dialogs.Boxes.empty()) << page;
    Dm.actCheckForUpdatesExecute(&Menu);
    ASSERT_EQ(Dialogs.Boxes.size(), 1u) << page;
    EXPECT_EQ(Dialogs.Boxes[0].Kind, TDataModuleMessage::Error);
    EXPECT_EQ(Dialogs.Boxes[0].Text, UpdateConnectionFailedText);
    // Without a sender (a call from code) nothing is said.
    Dialogs.Boxes.clear();
    Dm.actCheckForUpdatesExecute(nullptr);
    EXPECT_TRUE(Dialogs.Boxes.empty()) << page;
  }
  EXPECT_TRUE(Launcher.Opened.empty());
}

TEST_F(UpdateCheckTest, TheAnswerIsOutsideInputShownAsAShortPlainLineAndNeverOpened) {
  Page("hostile");
  Dialogs.Answer = mrFirstButton;
  EXPECT_TRUE(Dm.CheckForNewVersion(false));
  ASSERT_EQ(Dialogs.Boxes.size(), 1u);
  const WideString expected = WideString(u"<b>Vellumix</b> 1.3[31m") + WideString(UpdateAnswerMaxChars - 23, u'A');
  EXPECT_EQ(Dialogs.Boxes[0].Text, UpdateDifferentVersionText(expected));
  // Only the build's download page is opened, whatever the answer says.
  EXPECT_EQ(Launcher.Opened, std::vector<std::string>{Server().Url("/download.php")});

  // The line as the check reads it: the first line, trimmed, printable.
  struct TLine {
    const char* Body;
    const char16_t* Text;
  };
  const TLine lines[] = {{"Vellumix 1.2   \r\nmore", u"Vellumix 1.2"},
                         {"  Vellumix 1.2\n", u"Vellumix 1.2"},
                         {"Vellumix\x01\x1b 1.2", u"Vellumix 1.2"},
                         {"Vellumix \xff\xfe" "1.3", u"Vellumix 1.3"},
                         {"\r\nVellumix 1.3", u""},
                         {"", u""}};
  for (const TLine& l : lines) EXPECT_EQ(UpdateAnswerText(l.Body), l.Text) << l.Body;
}

TEST_F(UpdateCheckTest, WithoutAVersionPageNothingIsSentAndTheCommandIsHidden) {
  Tdm fresh(nullptr);
  // The build of the tests has no version page.
  EXPECT_TRUE(fresh.UpdateVersionPage.empty());
  EXPECT_FALSE(fresh.actCheckForUpdates->Visible());
  fresh.Dialogs = &Dialogs;
  EXPECT_FALSE(fresh.CheckForNewVersion(false));
  fresh.actCheckForUpdatesExecute(&Menu);
  EXPECT_TRUE(Dialogs.Boxes.empty());
  EXPECT_TRUE(RunUpdateCheck({}, true, TDataModuleMessage::Confirmation, &Dialogs) == false);
  EXPECT_TRUE(Dialogs.Boxes.empty());
  fresh.Dialogs = nullptr;
  // A check that asks no one opens nothing.
  Page("newer");
  Dm.Dialogs = nullptr;
  EXPECT_FALSE(Dm.CheckForNewVersion(false));
  EXPECT_TRUE(Launcher.Opened.empty());
}

}  // namespace update_check_test
