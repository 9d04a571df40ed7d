// The about box: its window and texts, its link through the data module's
// link dispatcher, and the box opened from the MiniBar's button on a real
// database, pictured and closed through its own button.
#include "shell/About.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ShellTestSupport.h"
#include "controls/PlixControls.h"
#include "datamodule/LinkDispatcher.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/rtl/Strings.h"
#include "platform/toolbar/TBXThemes.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/SmallMain.h"
#include "shell/MiniBarMenus.h"
#include "platform/desktop/TrayIcon.h"
#include "platform/vcl/Menus.h"
#include "tests/support/CaptionFit.h"
#include "tests/support/TestFolder.h"

namespace fs = std::filesystem;

namespace {

// Records where the box sends its link.
class TBrowserLog : public TLinkServices {
public:
  void PopupThemeMenu() override {}
  void RunCommand(const AnsiString&) override {}
  void CustomizeHomePage() override {}
  void OpenRecentDatabase(const WideString&) override {}
  void RebuildHomePage() override {}
  void OpenJotletFile(const WideString&) override {}
  void SwitchToSection(Integer) override {}
  // Help topics and browser addresses go into one list under different prefixes, so a test sees
  // both the route a link took and the order of the calls.
  void ShowHelpTopic(const AnsiString& Topic) override { Log.push_back("help " + Topic); }
  bool SectionWindowExists(Integer) override { return false; }
  bool SelectFolderNode(Integer, Integer) override { return false; }
  void SelectListItem(Integer, Integer) override {}
  void FocusSectionList(Integer) override {}
  void ShowCalendarEvent(TDateTime, Integer, bool) override {}
  void ShowJournalDate(TDateTime) override {}
  void GoToDocumentAnchor(const WideString&) override {}
  void RunDocumentQuickSearch(const WideString&) override {}
  void DialPhoneNumber(const AnsiString&) override {}
  void ComposeNewMail(const AnsiString&) override {}
  // The target number stands in front of the address, so a link sent to another kind of window
  // fails the comparison too: target 1001 gives an entry that starts with "browser 1001 ".
  void OpenURLInBrowserWindow(const AnsiString& URL, Integer Target) override {
    Log.push_back("browser " + std::to_string(Target) + " " + URL);
  }
  bool IsEmailAddressText(const AnsiString&) override { return false; }
  std::vector<std::string> Log;
};

// Runs a whole data module on a folder of its own, with Links in place of the real link services.
// Members are built before SetUp and outlive TearDown, so the pointer dm borrows to Links stays
// valid for as long as dm exists.
class AboutTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    const char* templateFile = std::getenv("VX_DEFAULTS_TEMPLATE");
    // An ASSERT leaves SetUp at once; gtest then skips the test body but still runs TearDown.
    // Without the template no data module has been made at this point, hence the null check there.
    ASSERT_NE(templateFile, nullptr);
    fs::create_directories(Folder / "System");
    fs::copy_file(templateFile, Folder / "System/Defaults.ds4");
    // The configuration folder is redirected before the data module is built, so that a lookup
    // through this variable lands in the test's folder.
    setenv("XDG_CONFIG_HOME", (Folder / "config").c_str(), 1);
    dm = new Tdm(nullptr);
    dm->SetFolders(TAppFolders::InFolder(Folder.Path()));
    dm->DataModuleCreate();
    dm->LinkServices = &Links;
    // The maker's address of the tests: nothing listens there.
    dm->MakerWebAddress = "http://127.0.0.1:9/harlaxon/";
  }
  void TearDown() override {
    delete SmallMain;
    TBXSetTheme("Default");
    if (dm != nullptr) dm->LinkServices = nullptr;
    delete dm;
    dm = nullptr;
    fs::current_path(FormerFolder);
    unsetenv("XDG_CONFIG_HOME");
    ShellTest::TearDown();
  }
  // Taken while the fixture is constructed, before SetUp. TearDown goes back there before the test
  // folder member is destroyed.
  fs::path FormerFolder = fs::current_path();
  TTestFolder Folder{"about"};
  TBrowserLog Links;
};

TEST_F(AboutTest, TheBoxShowsItsTextsAndItsLinkOpensTheMakersPageThenCloses) {
  TAbout box(dm);
  EXPECT_EQ(About, &box);
  EXPECT_EQ(box.Caption(), u"About");
  EXPECT_EQ(box.ClientWidth(), 463);
  EXPECT_EQ(box.ClientHeight(), 300);
  EXPECT_EQ(box.BorderStyle(), bsDialog);
  EXPECT_EQ(box.TitleLabel->Caption(), u"Vellumix - About");
  EXPECT_EQ(box.Image1->Width(), 64);
  EXPECT_EQ(box.Image1->Height(), 64);
  EXPECT_EQ(box.SpeedButton3->Caption(), u"&Close");
  EXPECT_TRUE(box.SpeedButton3->Default());
  EXPECT_TRUE(box.SpeedButton3->Cancel());
  // A box built directly gets its version text and address from the test; in the tray menu test
  // the command has filled in both.
  box.Label1->SetCaption(u"Vellumix 1.2");
  box.SetWebAddress(dm->MakerWebAddress);
  EXPECT_EQ(box.SpeedButton1->Caption(), u"http://127.0.0.1:9/harlaxon/");
  // A deliberately different colour, so that the check inside the modal answer proves that showing
  // the box set the colour anew.
  box.Label1->Font()->SetColor(clRed);
  // The answer is registered before ShowModal, which blocks until the click ends the box. Clicking
  // the link button both sends the address and closes the box, with the same mrCancel as the close
  // buttons.
  VclTest::AnswerModal([&](TCustomForm*) {
    EXPECT_EQ(box.Label1->Font()->Color(), ThemeWindowText) << "the label takes the palette's text colour";
    VclTest::Click(box.SpeedButton1, 20, 10);
  });
  EXPECT_EQ(box.ShowModal(), mrCancel);
  EXPECT_EQ(Links.Log, std::vector<std::string>{"browser 1001 http://127.0.0.1:9/harlaxon/"});
  // An address the dispatcher takes goes there and to no browser.
  Links.Log.clear();
  // The part after the scheme becomes the topic, so this address leaves the single entry "help
  // About Vellumix" and no browser entry.
  box.SetWebAddress("vxhelp://About Vellumix");
  VclTest::AnswerModal([&](TCustomForm*) { VclTest::Click(box.SpeedButton1, 20, 10); });
  EXPECT_EQ(box.ShowModal(), mrCancel);
  EXPECT_EQ(Links.Log, std::vector<std::string>{"help About Vellumix"});
  // The close buttons close it and open nothing.
  Links.Log.clear();
  for (TControl* close : std::vector<TControl*>{box.SpeedButton3, box.TitleCloseButton}) {
    VclTest::AnswerModal([&](TCustomForm*) { VclTest::Click(close, 5, 5); });
    EXPECT_EQ(box.ShowModal(), mrCancel);
  }
  EXPECT_TRUE(Links.Log.empty());
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
}

// The tray menu's "Help" > "About Vellumix", bound to the data module's
// command.
TEST_F(AboutTest, TheMiniBarsTrayMenuOpensTheBoxOnTheOpenDatabase) {
  auto* window = new TSmallMain(nullptr);
  ASSERT_TRUE(dm->DatabaseOpen());
  VclTest::RunPostedMessages();
  TMenuItem* item = TMiniBarMenus::FindItem(window->Menus().TrayMenu->Items(), u"About Vellumix");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->Parent()->Caption(), u"Help");
  EXPECT_EQ(item->Action(), dm->actAbout);
  EXPECT_TRUE(item->Enabled()) << "the idle step updated the command";
  VclTest::AnswerPopups([](TPopupMenu* Menu) { return TMiniBarMenus::FindItem(Menu->Items(), u"About Vellumix"); });
  bool shown = false;
  // ASSERT_NE inside a lambda returns from the lambda alone. The flag is therefore set after the
  // cast and tested at the end, which also catches a box that did not open.
  VclTest::AnswerModal([&](TCustomForm* Form) {
    auto* box = dynamic_cast<TAbout*>(Form);
    ASSERT_NE(box, nullptr);
    shown = true;
    EXPECT_EQ(box->Owner(), dm) << "owned by the data module";
    EXPECT_EQ(box->Label1->Caption(), u"Vellumix 1.2");
    EXPECT_EQ(box->SpeedButton1->Caption(), u"http://127.0.0.1:9/harlaxon/");
    EXPECT_EQ(caption_fit::Clipped(box), std::vector<std::string>());
    EXPECT_EQ(caption_fit::Overlaps(box), std::vector<std::string>());
    EXPECT_TRUE(VclTest::GrabPng(box, ShotFile("About.png")));
    VclTest::Click(box->SpeedButton3, 10, 10);
  });
  // The popup menu, the command and the modal box run nested inside this call, so both answers
  // have to be registered beforehand.
  window->WMTrayIcon(tmRightDown);
  VclTest::AnswerPopups(nullptr);
  EXPECT_TRUE(shown);
  EXPECT_EQ(About, nullptr) << "the box was freed on close";
  EXPECT_TRUE(fs::is_regular_file(ShotFile("About.png")));
  EXPECT_TRUE(Links.Log.empty());
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
}

}  // namespace
