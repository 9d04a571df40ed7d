// Web pages in a tab of the browser window, with the real engine against the
// loopback HTTP server (scripts/http-test-server) and the program's data
// module on a database made from the template. The engine starts once per
// process, so the cases share one suite and each stays short.
#include <gtest/gtest.h>

#include <memory>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <thread>

#include "../ShellTestSupport.h"
#include "controls/PlixControls.h"
#include "controls/Balloon.h"
#include "controls/PlixPngImageList.h"
#include "controls/uluDynaMess.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/SectionWindows.h"
#include "datamodule/DataModuleDialogs.h"
#include "shell/ShellDialogs.h"
#include "datamodule/uDM.h"
#include "platform/rtl/Variant.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/MenuGrab.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/PrintDialogs.h"
#include "platform/vcl/Printers.h"
#include "platform/vcl/StdCtrls.h"
#include "controls/vtree/VirtualTrees.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "platform/rtl/DateTime.h"
#include "platform/web/BrowserControl.h"
#include "shell/BrowserForm.h"
#include "shell/BrowserSideLists.h"
#include "platform/toolbar/TB2Item.h"
#include "shell/SidePanelRow.h"
#include "shell/WebBrowser.h"
#include "shell/WebBrowserRules.h"
#include "shell/vxDownloader.h"
#include "tests/support/HttpTestServer.h"

namespace fs = std::filesystem;

namespace {

// The engine learns the program's schemes before the application exists.
const bool EngineReady = [] {
  BrowserEngineStartup();
  return true;
}();

// Only here is the engine told to trust the loopback server's TLS
// certificate (made by the server's throw-away authority at the run's
// start), by its key, before the first page starts the engine; the
// server's second TLS port, of another authority, stays untrusted.
bool TrustTheServersCertificate() {
  static const bool done = [] {
    std::string flags;
    if (const char* given = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS")) flags = given;
    flags += " --ignore-certificate-errors-spki-list=" + THttpTestServer::Get().Value("HTTPS_SPKI");
    return ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1) == 0;
  }();
  return done;
}

// Runs the message loop until Done holds or about 20 seconds passed.
bool WaitFor(const std::function<bool()>& Done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!Done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    Application->ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Compose requests of the data module, caught.
class TComposeCatcher : public TCommandWindows {
public:
  void OpenNewMailMessage(const TNewMailMessage& Message) override { To.push_back(Message.To); }
  std::vector<TItemEditorWindow*> ItemEditors() override { return {}; }
  void OpenItemEditor(TItemEditorKind, Integer, const bool*) override {}
  void OpenNewTaskEditor() override {}
  bool VaultHidesPasswords(bool&) override { return false; }
  void CloseMiniBar() override {}
  void ShowImportExportWizard(Integer, const WideString&) override {}
  void ShowSearchWindow() override {}
  void ShowTaxRatesDialog(bool) override {}
  void ShowCustomHomePageDialog() override {}
  WideString ShowScratchpad() override { return {}; }
  bool SearchDatabaseFor(const WideString& Words) override {
    Searched.push_back(Words);
    return true;
  }
  std::vector<WideString> To;
  std::vector<WideString> Searched;
};

// The folder chooser, answering with a fixed folder.
class TFixedChooser : public TFolderChooser {
public:
  bool Execute(TFolderChoice& Choice) override {
    Choice.FolderId = Answer;
    return Answer >= 0;
  }
  Integer Answer = -1;
};

AnsiString Encoded(const std::string& Text) {
  AnsiString out;
  for (const unsigned char c : Text) {
    if (std::isalnum(c)) {
      out += static_cast<char>(c);
    } else {
      char buffer[4];
      std::snprintf(buffer, sizeof buffer, "%%%02X", c);
      out += buffer;
    }
  }
  return out;
}

class WebPages : public ShellTest {
protected:
  void SetUp() override {
    ASSERT_TRUE(EngineReady);
    ASSERT_TRUE(TrustTheServersCertificate());
    ShellTest::SetUp();
    MakeProgramDataModule(Folder);
    fs::copy_file(Folder / "System/Defaults.ds4", Folder / "web.vxm");
    dm->Settings.CurrentDatabaseFileName = UTF8Decode(Folder / "web.vxm");
    ASSERT_TRUE(dm->OpenDatabaseByName(dm->Settings.CurrentDatabaseFileName));
    ASSERT_TRUE(dm->SignInState().SignedIn);
    dm->CommandWindows = &Compose;
    dm->Settings.RememberLastVisited = true;
    dm->Settings.RememberLastDownloaded = true;
    Window = new TBrowserForm(nullptr);
    Window->SetBounds(0, 0, 900, 600);
    Window->Show();
  }
  void TearDown() override {
    delete Window;
    Window = nullptr;
    Application->ProcessMessages();
    dm->CommandWindows = nullptr;
    delete dm;
    dm = nullptr;
    unsetenv("XDG_CONFIG_HOME");
    ShellTest::TearDown();
  }
  const THttpTestServer& Server() { return THttpTestServer::Get(); }
  WideString Url(const std::string& Path) { return UTF8Decode(Server().Url(Path)); }
  WideString Page(const std::string& Html) { return Url("/html?b=" + Encoded(Html)); }
  // The page over the trusted TLS port.
  WideString SecurePage(const std::string& Html) { return UTF8Decode(Server().TlsUrl("/html?b=" + Encoded(Html))); }
  TWebBrowser& Web() { return *Window->Web; }
  const TWBData& Current() { return Window->Tab(Window->CurrentTab); }
  // Opens a page in the current tab (a new one at first) and waits until
  // it is loaded and has its title.
  bool Open(const WideString& URL, const WideString& Title) {
    Window->Navigate(URL);
    return WaitFor([&] {
      return Window->TabCount() > 0 && Current().Title == Title && Web().CurrentBrowser() != nullptr &&
             !Web().CurrentBrowser()->IsLoading();
    });
  }
  WideString Script(const WideString& Code) {
    WideString result;
    bool done = false;
    Web().CurrentBrowser()->ExecuteJavaScript(Code, [&](const WideString& R) {
      result = R;
      done = true;
    });
    EXPECT_TRUE(WaitFor([&] { return done; }));
    return result;
  }
  // Runs a fetch of Path in the page; the page's title becomes "ok:" and the
  // answer, or "refused".
  WideString Fetch(const std::string& Path) {
    Script(u"document.title='asked';fetch('" + UTF8Decode(Path) +
           u"').then(r=>r.text()).then(t=>document.title='ok:'+t).catch(e=>document.title='refused')");
    EXPECT_TRUE(WaitFor([&] { return Current().Title.rfind(u"ok:", 0) == 0 || Current().Title == u"refused"; }));
    return Current().Title;
  }

  TTestFolder Folder{"web"};
  TComposeCatcher Compose;
  TBrowserForm* Window = nullptr;
};

TEST_F(WebPages, ATypedAddressLoadsIsRecordedAndTheVisitIsThereAfterTheDatabaseIsOpenedAgain) {
  ASSERT_TRUE(Open(Url("/page.html"), u"Loopback"));
  EXPECT_EQ(Current().Title, u"Loopback");
  EXPECT_EQ(Current().Kind, TabKindWebPage);
  EXPECT_EQ(Window->Caption(), u"Loopback - Vellumix");
  EXPECT_EQ(Window->edURL->Text(), Url("/page.html"));
  EXPECT_TRUE(Web().CurrentBrowser()->Visible());
  // A plain http page: the neutral frame and picture, said in words.
  EXPECT_EQ(Window->tbtSSLstatus->Caption(), u"Not secure");
  EXPECT_EQ(Window->URLStatusImage, 493);
  EXPECT_EQ(Window->edURLFrame->Color(), ThemeBtnShadow);
  // The address bar's page buttons follow their commands: nothing to go
  // back to yet, Reload in Stop's place, the address not a bookmark.
  ASSERT_TRUE(WaitFor([&] { return !Current().Loading; }));
  Web().UpdateCommands();
  EXPECT_FALSE(Web().btnBack->Enabled());
  EXPECT_TRUE(Web().btnRefresh->Visible());
  EXPECT_FALSE(Web().btnStop->Visible());
  EXPECT_TRUE(Web().btnURLBookmark->Enabled());
  // The buttons show the browser's pictures: the hollow star, the arrows.
  ASSERT_EQ(Web().ImageListBrowser->Count(), 11);
  EXPECT_EQ(Web().btnURLBookmark->Tag(), 10);
  EXPECT_EQ(Web().btnBack->Tag(), TWebBrowser::BrowserImageBack);
  EXPECT_EQ(Web().btnRefresh->Tag(), TWebBrowser::BrowserImageReload);
  EXPECT_EQ(Web().btnBack->Caption(), u"");
  EXPECT_GE(Window->edURLFrame->Left(), Web().btnURLBookmark->Left() + Web().btnURLBookmark->Width());
  Window->Repaint();
  EXPECT_TRUE(VclTest::GrabPng(Window, ShotFile("Web_page.png")));
  // A second page, and back to the first by the Back button.
  ASSERT_TRUE(Open(Page("<title>Second</title>two"), u"Second"));
  Web().UpdateCommands();
  ASSERT_TRUE(Web().btnBack->Enabled());
  VclTest::Click(Web().btnBack, 5, 5);
  ASSERT_TRUE(WaitFor([&] { return Current().Title == u"Loopback" && !Web().CurrentBrowser()->IsLoading(); }));
  EXPECT_EQ(Window->edURL->Text(), Url("/page.html"));
  Web().UpdateCommands();
  EXPECT_TRUE(Web().btnForward->Enabled());

  // The address box takes what the bar leaves: 197 pixels for the rest,
  // 23 more while it has the focus, the find box's room while that shows,
  // never under 50; the security picture and text follow it.
  auto urlWidth = [&](Integer Others) {
    const Integer focus = Window->edURL->Focused() ? 23 : 0;
    return std::max<Integer>(Window->tbMainNavBar->Width() - Others - focus, 50);
  };
  EXPECT_EQ(Window->edURL->Width(), urlWidth(197));
  // "Go" takes the focused box's 23 pixels and loads the typed text.
  Window->edURL->SetFocus();
  ASSERT_TRUE(Window->edURL->Focused());
  EXPECT_EQ(Window->edURL->Width(), Window->tbMainNavBar->Width() - 197 - 23);
  ASSERT_TRUE(Web().btnGo->Visible());
  EXPECT_EQ(Web().btnGo->Left(), Window->edURLFrame->Left() + Window->edURLFrame->Width() + 1);
  EXPECT_EQ(Window->tbiurlstatus->Left(), Web().btnGo->Left() + 22 + 5);
  Window->edURL->SetText(u"  " + Page("<title>Typed</title>typed") + u" ");
  Web().UpdateCommands();
  ASSERT_TRUE(Web().btnGo->Enabled());
  VclTest::Click(Web().btnGo, 5, 5);
  ASSERT_TRUE(WaitFor([&] { return Current().Title == u"Typed"; }));
  Window->edURL->SetText(u"   ");
  Web().UpdateCommands();
  EXPECT_FALSE(Web().btnGo->Enabled());
  Web().actSearchBegin->Execute();
  EXPECT_FALSE(Web().btnGo->Visible()) << "the find box has the focus";
  Web().actBack->Execute();
  ASSERT_TRUE(WaitFor([&] { return Current().Title == u"Loopback" && !Web().CurrentBrowser()->IsLoading(); }));
  EXPECT_TRUE(Web().edSearch->Visible());
  EXPECT_EQ(Window->edURL->Width(), urlWidth(Web().edSearch->Width() + 229));
  EXPECT_EQ(Window->tbiurlstatus->Left(), Window->edURLFrame->Left() + Window->edURLFrame->Width() + 5);
  EXPECT_GT(Web().edSearch->Left(), Window->tbtSSLstatus->Left());
  EXPECT_LE(Web().edSearch->Left() + Web().edSearch->Width(), Window->tbMainNavBar->Width());
  Window->SetBounds(0, 0, 300, 600);
  EXPECT_EQ(Window->edURL->Width(), 50);
  Web().actSearchHide->Execute();
  Window->SetBounds(0, 0, 900, 600);
  EXPECT_EQ(Window->edURL->Width(), urlWidth(197));
  // Out of its place, the bar follows the window's width.
  Window->tbMainNavBar->SetAlign(alNone);
  Window->tbMainNavBar->SetBounds(65, 3, 500, 31);
  Window->SetBounds(0, 0, 1000, 600);
  EXPECT_EQ(Window->tbMainNavBar->Width(), 1000 - 65 - 160);
  Window->tbMainNavBar->SetAlign(alTop);
  Window->SetBounds(0, 0, 900, 600);

  // Resting on the security picture: nothing while the tab balloon is off;
  // with it on, the page's address and its connection. The picture answers
  // once the page has loaded.
  ASSERT_TRUE(WaitFor([&] { return !Current().Loading; }));
  Web().UpdateCommands();
  ASSERT_TRUE(Web().actURLStatus->Enabled());
  VclTest::MouseMove(Window->tbiurlstatus, 5, 5);
  EXPECT_EQ(Window->BalloonText, u"");
  Window->actShowTabBalloon->Execute();
  VclTest::MouseMove(Window->edURLFrame, 5, 5);
  VclTest::MouseMove(Window->tbiurlstatus, 5, 5);
  EXPECT_EQ(Window->BalloonText, Url("/page.html") + u"\r\n\r\nConnection is NOT SECURE");
  EXPECT_EQ(Window->TabBalloon()->TitleLabel()->Caption(), u"Loopback");
  // A deferred tab in front loads when the mouse rests there.
  Window->TabChangeLocked = true;
  const Integer later = Window->AddTab(UTF8Encode(Page("<title>Later</title>later")), true, u"Later");
  Window->TabChangeLocked = false;
  ASSERT_TRUE(Window->Tab(later).LoadPending);
  VclTest::MouseMove(Window->edURLFrame, 5, 5);
  VclTest::MouseMove(Window->tbiurlstatus, 5, 5);
  EXPECT_FALSE(Window->Tab(later).LoadPending);
  EXPECT_EQ(Window->BalloonText, u"");
  ASSERT_TRUE(WaitFor([&] { return Window->Tab(later).Title == u"Later"; }));
  Window->actShowTabBalloon->Execute();
  Window->CloseTab(later);

  // The page's source, the find count and the zoom steps of the commands.
  // Held by every request: an answer may come after its wait has ended.
  const auto sourceHolder = std::make_shared<WideString>();
  WideString& source = *sourceHolder;
  Web().CurrentBrowser()->GetSource([sourceHolder](const WideString& S) { *sourceHolder = S; });
  ASSERT_TRUE(WaitFor([&] { return !source.empty(); }));
  EXPECT_NE(source.find(u"<title>Loopback</title>"), WideString::npos);
  Web().actZoomIn->Execute();
  EXPECT_NEAR(Web().CurrentBrowser()->ZoomLevel(), 0.2, 1e-6);
  EXPECT_NEAR(Web().ZoomSpinValue, 105, 1e-6);
  Web().actZoomReset->Execute();
  EXPECT_NEAR(Web().CurrentBrowser()->ZoomLevel(), 0, 1e-6);

  // Requests of the page: "DNT: 1" goes out, a listed host is refused.
  dm->Settings.EnableDNT = true;
  EXPECT_NE(Fetch("/echo").find(u"DNT: 1"), WideString::npos);
  dm->Settings.EnableDNT = false;
  EXPECT_EQ(Fetch("/echo").find(u"DNT"), WideString::npos);
  dm->AdServers = {u"/version"};
  dm->Settings.BlockAdvertsInBrowser = true;
  EXPECT_EQ(Fetch("/version"), u"refused");
  dm->Settings.BlockAdvertsInBrowser = false;
  EXPECT_EQ(Fetch("/version"), u"ok:Vellumix 9.9.9");

  // The visit is in the history database: made, closed, opened again.
  const WideString visited = Url("/page.html");
  delete Window;
  Window = nullptr;
  delete dm;
  dm = nullptr;
  dm = new Tdm(nullptr);
  dm->SetFolders(TAppFolders::InFolder(Folder.Path()));
  dm->DataModuleCreate();
  ASSERT_TRUE(dm->OpenHistoryDatabase());
  EXPECT_TRUE(dm->History().Locate("URL", Variant(visited), {}));
  EXPECT_EQ(dm->History().GetWideString("Title"), u"Loopback");
  Window = new TBrowserForm(nullptr);
}

TEST_F(WebPages, AClosedPortShowsTheErrorPageAndTheAddressBarShowsTheConnectionsSecurity) {
  const WideString closed =
      u"http://127.0.0.1:" + UTF8Decode(std::to_string(THttpTestServer::ClosedPort())) + u"/a?<b>";
  Window->Navigate(closed);
  // Held by every request: an answer may come after its wait has ended.
  const auto sourceHolder = std::make_shared<WideString>();
  WideString& source = *sourceHolder;
  ASSERT_TRUE(WaitFor([&] {
    if (Web().CurrentBrowser() == nullptr) return false;
    Web().CurrentBrowser()->GetSource([sourceHolder](const WideString& S) { *sourceHolder = S; });
    Application->ProcessMessages();
    return source.find(u"Connection refused (-102)") != WideString::npos;
  }));
  EXPECT_NE(source.find(u"Oh my!"), WideString::npos);
  EXPECT_EQ(source.find(u"<b>"), WideString::npos);
  EXPECT_FALSE(Current().Loading);
  // The error page runs no script.
  EXPECT_EQ(Script(u"1+1"), u"");
  Window->Repaint();
  EXPECT_TRUE(VclTest::GrabPng(Window, ShotFile("Web_error_page.png")));

  // With HTTPS enforced the plain address goes to the TLS port as https,
  // whose certificate (of an authority nobody trusts) is marked and never
  // accepted.
  dm->Settings.AlwaysEnforceHTTPS = true;
  const std::string tls = "https://127.0.0.1:" + Server().Value("HTTPS_OTHER_PORT") + "/page.html";
  Window->Navigate(u"http://" + UTF8Decode(tls.substr(8)));
  ASSERT_TRUE(WaitFor([&] { return Current().SecurityProblem; }));
  EXPECT_EQ(Current().SecurityText, u"Certificate Error: Certificate authority is invalid : ");
  EXPECT_EQ(Web().tbtSSLstatus->Hint(), u"(-202) ");
  // The address box's frame in the alert colour, the problem's picture and
  // text, where before the plain page's were.
  EXPECT_EQ(Window->edURLFrame->Color(), ThemeIsDark ? TColor(0x8080FF) : ThemeWarning);
  EXPECT_EQ(Window->URLStatusImage, 364);
  EXPECT_EQ(Window->tbtSSLstatus->Caption(), Current().SecurityText);
  source.clear();
  ASSERT_TRUE(WaitFor([&] {
    Web().CurrentBrowser()->GetSource([sourceHolder](const WideString& S) { *sourceHolder = S; });
    Application->ProcessMessages();
    return source.find(u"Certificate authority is invalid (-202)") != WideString::npos;
  }));
  EXPECT_EQ(source.find(u"Loopback"), WideString::npos);
  Window->Repaint();
  EXPECT_TRUE(VclTest::GrabPng(Window, ShotFile("Web_certificate_error.png")));

  // A page of a trusted certificate: the green frame, "Secure" and its
  // picture, where the certificate error's were.
  dm->Settings.AlwaysEnforceHTTPS = false;
  ASSERT_TRUE(Open(UTF8Decode(Server().TlsUrl("/page.html")), u"Loopback"));
  EXPECT_FALSE(Current().SecurityProblem);
  EXPECT_EQ(Current().SecurityText, u"");
  EXPECT_EQ(Window->tbtSSLstatus->Caption(), u"Secure");
  EXPECT_EQ(Window->URLStatusImage, 431);
  EXPECT_EQ(Window->edURLFrame->Color(), ThemeIsDark ? TColor(0x92C993) : TColor(0x3A9A3D));
  // The engine paints the loaded page a moment later.
  const auto painted = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  WaitFor([&] { return std::chrono::steady_clock::now() > painted; });
  Window->Repaint();
  EXPECT_TRUE(VclTest::GrabPng(Window, ShotFile("Web_secure_page.png")));

  // Its http pictures mark the page, once: the first one's text stays.
  const std::string plain = "http://127.0.0.1:" + std::to_string(Server().Port());
  ASSERT_TRUE(Open(SecurePage("<title>mixed</title><img src='" + plain + "/png/a?w=20'><img src='" + plain +
                              "/png/b?w=30'>"),
                   u"mixed"));
  ASSERT_TRUE(WaitFor([&] { return Current().SecurityProblem; }));
  EXPECT_EQ(Current().SecurityText, u"Has unsecure content. Do not submit personal information");
  EXPECT_EQ(Window->tbtSSLstatus->Caption(), Current().SecurityText);
  EXPECT_EQ(Window->tbtSSLstatus->Hint(), Current().SecurityText);
  EXPECT_EQ(Window->URLStatusImage, 364);
  EXPECT_EQ(Window->edURLFrame->Color(), ThemeIsDark ? TColor(0x8080FF) : ThemeWarning);
}

TEST_F(WebPages, PageNavigationsToMailAndProgramLinksAreAnsweredByTheProgram) {
  ASSERT_TRUE(Open(Page("<title>links</title><img src='task://5'><p>x</p>"), u"links"));
  // A mail address opens the program's compose window, loading nothing.
  dm->Settings.UseMessages = true;
  Script(u"location.href='mailto:someone@example.org'");
  ASSERT_TRUE(WaitFor([&] { return !Compose.To.empty(); }));
  EXPECT_EQ(Compose.To.front(), u"someone@example.org");
  EXPECT_EQ(Current().Title, u"links");
  // A program link asks first; cancelled, it opens nothing, and the page
  // asks no more during this load.
  Integer asked = 0;
  WideString question;
  VclTest::AnswerModal([&](TCustomForm* Form) {
    ++asked;
    if (auto* box = dynamic_cast<TluDynaMess*>(Form)) question = box->MessageLabel->Caption();
    Form->SetModalResult(mrCancel);
  });
  Script(u"location.href='vxhelp://topic'");
  ASSERT_TRUE(WaitFor([&] { return asked == 1; }));
  EXPECT_EQ(question, u"This web page wants Vellumix to open:\r\n\r\nvxhelp://topic");
  Script(u"location.href='task://5'");
  for (int i = 0; i < 20; ++i) Application->ProcessMessages();
  EXPECT_EQ(asked, 1);
  VclTest::AnswerModal(nullptr);
  // A section page never loads from a page.
  Script(u"location.href='vellumix://calendar'");
  for (int i = 0; i < 20; ++i) Application->ProcessMessages();
  EXPECT_EQ(Current().Kind, TabKindWebPage);
  EXPECT_EQ(Current().Title, u"links");
}

TEST_F(WebPages, PopupsFollowTheModeAndFindCountsTheMatches) {
  // The page opens a window by itself a moment after it loaded.
  const WideString popper = Page(
      "<title>pop</title><p>alpha beta alpha gamma alpha</p>"
      "<script>setTimeout(function(){window.open('/page.html')},50)</script>");
  auto settle = [] {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
    WaitFor([&] { return std::chrono::steady_clock::now() > end; });
  };
  dm->Settings.Browser_PopupNewPageMode = 1;
  ASSERT_TRUE(Open(popper, u"pop"));
  Web().edSearch->SetText(u"alpha");
  ASSERT_TRUE(WaitFor([&] { return Web().StatusBarCaption->Caption() == u"Found 3"; }));
  settle();
  EXPECT_EQ(Window->TabCount(), 1);
  // Mode 0 asks; "&Never Allow" blocks for the rest of the run.
  dm->Settings.Browser_PopupNewPageMode = 0;
  Integer asked = 0;
  WideString question;
  VclTest::AnswerModal([&](TCustomForm* Form) {
    ++asked;
    if (auto* box = dynamic_cast<TluDynaMess*>(Form)) question = box->MessageLabel->Caption();
    Form->SetModalResult(static_cast<TModalResult>(7));
  });
  Window->Navigate(popper);
  ASSERT_TRUE(WaitFor([&] { return asked == 1; }));
  EXPECT_EQ(question, Url("/page.html") + u" - The website is trying to open a popup window.");
  EXPECT_EQ(dm->Settings.Browser_PopupNewPageMode, 1);
  EXPECT_EQ(Window->TabCount(), 1);
  VclTest::AnswerModal(nullptr);
  // Mode 2 opens it as a new tab.
  dm->Settings.Browser_PopupNewPageMode = 2;
  Window->Navigate(popper);
  ASSERT_TRUE(WaitFor([&] { return Window->TabCount() == 2 && Current().Title == u"Loopback"; }));
}

TEST_F(WebPages, ADownloadShowsItsBarIsRecordedAndCanBeCancelled) {
  ASSERT_TRUE(Open(Url("/page.html"), u"Loopback"));
  dm->Settings.DefaultDownloadFolder = UTF8Decode(Folder.Path());
  Script(u"location.href='/attachment?n=300000&name=data.bin'");
  const fs::path target = Folder / "data.bin";
  ASSERT_TRUE(WaitFor([&] { return Web().spiDownloadLaunch->Visible(); }));
  EXPECT_EQ(Web().spiDownloadLaunch->Hint(), UTF8Decode(target.string()));
  EXPECT_EQ(fs::file_size(target), 300000u);
  EXPECT_EQ(Web().StatusBarCaption3->Caption(), u"data.bin");
  EXPECT_EQ(Web().StatusBarCaption4->Caption(), u"100%");
  EXPECT_FALSE(Web().spiDownloadCancel->Visible());
  EXPECT_EQ(Web().spiDownloadLaunch->Hint(), UTF8Decode(target.string()));
  EXPECT_TRUE(Web().DownloadStatusBar->Visible());
  EXPECT_EQ(dm->Settings.DefaultDownloadFolder, UTF8Decode(Folder.Path()));
  Window->Repaint();
  EXPECT_TRUE(VclTest::GrabPng(Window, ShotFile("Web_download_bar.png")));
  ASSERT_TRUE(dm->Downloads().GetActive());
  EXPECT_TRUE(dm->Downloads().Locate("FileName", Variant(UTF8Decode(target.string())), {}));
  EXPECT_TRUE(dm->Downloads().GetBoolean("IsComplete"));
  EXPECT_EQ(dm->Downloads().GetInteger("FileSize"), 300000);

  // "Stop and Cancel Download" takes effect at the next report.
  Script(u"location.href='/attachment?n=200000&steps=40&ms=50&name=slow.bin'");
  ASSERT_TRUE(WaitFor([&] { return Web().spiDownloadCancel->Visible(); }));
  EXPECT_EQ(Web().StatusBarCaption3->Caption(), u"slow.bin");
  Web().spiDownloadCancel->Click();
  EXPECT_TRUE(Web().CancelDownload);
  ASSERT_TRUE(WaitFor([&] { return !Web().spiDownloadCancel->Visible(); }));
  EXPECT_FALSE(Web().CancelDownload);
  EXPECT_FALSE(Web().spiDownloadLaunch->Visible());
  EXPECT_TRUE(dm->Downloads().Locate("FileName", Variant(UTF8Decode(Folder / "slow.bin")), {}));
  EXPECT_TRUE(dm->Downloads().GetBoolean("IsCancelled"));
  EXPECT_FALSE(dm->Downloads().GetBoolean("IsComplete"));
}

TEST_F(WebPages, DeveloperToolsNarrowThePageAndThePagePrintsToPdf) {
  ASSERT_TRUE(Open(Url("/page.html"), u"Loopback"));
  const Integer full = Web().CurrentBrowser()->Width();
  Web().actDevTools->Execute();
  EXPECT_TRUE(Web().DevToolsPanel->Visible());
  EXPECT_TRUE(Web().CurrentBrowser()->HasDevTools());
  EXPECT_EQ(Web().CurrentBrowser()->Width(), full - Web().DevToolsPanel->Width());
  ASSERT_NE(Web().DeveloperTools, nullptr);
  EXPECT_TRUE(WaitFor([&] { return Web().DeveloperTools->Title().find(u"DevTools") != WideString::npos; }));
  // The tools build their panels by script once loaded.
  EXPECT_TRUE(WaitFor([&] {
    WideString size;
    bool done = false;
    Web().DeveloperTools->ExecuteJavaScript(u"document.documentElement.outerHTML.length", [&](const WideString& R) {
      size = R;
      done = true;
    });
    WaitFor([&] { return done; });
    return size.size() > 4;
  }));
  // and paint them a moment later.
  const auto painted = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
  WaitFor([&] { return std::chrono::steady_clock::now() > painted; });
  Window->Repaint();
  EXPECT_TRUE(VclTest::GrabPng(Window, ShotFile("Web_devtools.png")));
  Web().actDevTools->Execute();
  EXPECT_FALSE(Web().CurrentBrowser()->HasDevTools());

  const fs::path pdf = Folder / "page.pdf";
  bool ok = false, done = false;
  Web().CurrentBrowser()->PrintToPDF(UTF8Decode(pdf.string()), [&](bool Ok) {
    ok = Ok;
    done = true;
  });
  ASSERT_TRUE(WaitFor([&] { return done; }));
  EXPECT_TRUE(ok);
  std::ifstream in(pdf, std::ios::binary);
  std::string head(4, '\0');
  in.read(head.data(), 4);
  EXPECT_EQ(head, "%PDF");

  // "Print..." prints on the program's printer after its dialog.
  const fs::path printed = Folder / "printed.pdf";
  VclTest::InstallPdfPrinter(printed.string());
  bool printOk = false, printDone = false;
  Web().CurrentBrowser()->Print([&](bool Ok) {
    printOk = Ok;
    printDone = true;
  });
  // The engine prints on a thread of its own; the printer stays until then.
  ASSERT_TRUE(WaitFor([&] { return printDone; }));
  EXPECT_TRUE(printOk);
  EXPECT_GT(fs::file_size(printed), 4u);
  VclTest::RemoveTestPrinter();
}

TEST_F(WebPages, APageThatNeverLoadedIsNotSavedToPdfAndTheProgramGoesOn) {
  // "Save to PDF..." of a browser that has shown nothing yet (a tab whose
  // page never loaded): in a long walk of the program the engine stopped it
  // a few seconds later. Such a print is refused at once.
  auto* blank = new TBrowserControl(Window);
  blank->SetParent(Window);
  blank->SetBounds(0, 0, 300, 200);
  const fs::path pdf = Folder / "blank.pdf";
  bool done = false, ok = true;
  blank->PrintToPDF(UTF8Decode(pdf.string()), [&](bool Ok) {
    done = true;
    ok = Ok;
  });
  EXPECT_TRUE(done);
  EXPECT_FALSE(ok);
  EXPECT_FALSE(blank->PrintingToPDF());
  delete blank;
  EXPECT_FALSE(fs::exists(pdf));
}

TEST_F(WebPages, AWindowClosedWhileItsPageIsSavedToPdfGoesAndThePdfIsWritten) {
  // "Save to PDF..." and then the window closed at once: the engine was
  // still printing the page it freed, and stopped the program.
  ASSERT_TRUE(Open(Url("/page.html"), u"Loopback"));
  const fs::path pdf = Folder / "closing.pdf";
  Web().CurrentBrowser()->PrintToPDF(UTF8Decode(pdf.string()), {});
  delete Window;
  Window = nullptr;
  EXPECT_TRUE(WaitFor([&] {
    std::error_code error;
    return fs::file_size(pdf, error) > 4 && !error;
  }));
  // The engine lets the page go once its print has ended.
  const auto settled = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  WaitFor([&] { return std::chrono::steady_clock::now() > settled; });
  std::ifstream in(pdf, std::ios::binary);
  std::string head(4, '\0');
  in.read(head.data(), 4);
  EXPECT_EQ(head, "%PDF");
}

TEST_F(WebPages, ASecondSaveToPdfWhileTheFirstRunsIsRefusedAndTheWindowClosesSafely) {
  // Two saves to PDF at once, then the window closed: the engine ended the
  // program. The second is refused at once; the first is written whole.
  ASSERT_TRUE(Open(Url("/page.html"), u"Loopback"));
  const fs::path first = Folder / "first.pdf", second = Folder / "second.pdf";
  bool secondDone = false, secondOk = true;
  Web().CurrentBrowser()->PrintToPDF(UTF8Decode(first.string()), {});
  Web().CurrentBrowser()->PrintToPDF(UTF8Decode(second.string()), [&](bool Ok) {
    secondDone = true;
    secondOk = Ok;
  });
  EXPECT_TRUE(secondDone);
  EXPECT_FALSE(secondOk);
  // The command says so and leaves the chosen file alone.
  EXPECT_TRUE(Web().CurrentBrowser()->PrintingToPDF());
  struct TAnswers : TShellDialogs {
    bool AskSaveFile(TSaveFileDialog&, WideString&) override {
      ++Asked;
      return false;
    }
    void ShowMessage(TDataModuleMessage, const WideString& Text) override { Said.push_back(Text); }
    int Asked = 0;
    std::vector<WideString> Said;
  } answers;
  TDataModuleDialogs* const saved = dm->Dialogs;
  dm->Dialogs = &answers;
  Web().actPrintToPDF->Execute();
  dm->Dialogs = saved;
  EXPECT_EQ(answers.Asked, 0);
  ASSERT_EQ(answers.Said.size(), 1u);
  EXPECT_NE(answers.Said[0].find(u"still being saved"), WideString::npos);
  delete Window;
  Window = nullptr;
  EXPECT_TRUE(WaitFor([&] {
    std::ifstream in(first, std::ios::binary);
    std::string head(4, '\0');
    in.read(head.data(), 4);
    return head == "%PDF";
  }));
  const auto settled = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  WaitFor([&] { return std::chrono::steady_clock::now() > settled; });
  EXPECT_FALSE(fs::exists(second));
}

TEST_F(WebPages, SaveToPdfRefusesAFileHeldOpenAndLeavesItWhole) {
  // The open database chosen as the PDF's name by mistake: the engine wrote
  // over it, and every later read of the database failed.
  ASSERT_TRUE(Open(Url("/page.html"), u"Loopback"));
  struct TChosenName : TShellDialogs {
    bool AskSaveFile(TSaveFileDialog&, WideString& FileName) override {
      FileName = Name;
      return true;
    }
    WideString Name;
  } dialogs;
  TDataModuleDialogs* const saved = dm->Dialogs;
  dm->Dialogs = &dialogs;
  dialogs.Name = dm->Settings.CurrentDatabaseFileName;
  const auto size = fs::file_size(UTF8Encode(dialogs.Name));
  std::string message;
  try {
    Web().actPrintToPDF->Execute();
  } catch (const std::exception& e) {
    message = e.what();
  }
  EXPECT_NE(message.find("being used by another process"), std::string::npos) << message;
  const auto settled = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  WaitFor([&] { return std::chrono::steady_clock::now() > settled; });
  EXPECT_EQ(fs::file_size(UTF8Encode(dialogs.Name)), size);
  EXPECT_EQ(dm->Table("Folders").GetRecordCount() > 0, true);
  // A file nobody holds is written as asked.
  dialogs.Name = UTF8Decode(Folder / "page-saved.pdf");
  std::ofstream(Folder / "page-saved.pdf") << "old";
  Web().actPrintToPDF->Execute();
  EXPECT_TRUE(WaitFor([&] {
    std::ifstream in(Folder / "page-saved.pdf", std::ios::binary);
    std::string head(4, '\0');
    in.read(head.data(), 4);
    return head == "%PDF";
  }));
  dm->Dialogs = saved;
}

TEST_F(WebPages, AVisitIsInTheHistoryListAfterReopeningAndResearchOpensItsTab) {
  const WideString visited = Url("/page.html");
  // Counted from the process's start.
  const Integer unanswered = VclTest::UnansweredModals();
  ASSERT_TRUE(Open(visited, u"Loopback"));
  // The visit is written when the engine reports the load's end.
  auto recorded = [&](const WideString& URL) {
    return WaitFor([&] { return dm->History().GetActive() && dm->History().Locate("URL", Variant(URL), {}); });
  };
  ASSERT_TRUE(recorded(visited));

  // Research: the web services of "WebResearch.txt", the selection encoded
  // into the first "%s" of the chosen one, in a new tab.
  {
    std::ofstream file(fs::path(dm->Folders().DataFolder) / "WebResearch.txt", std::ios::binary);
    file << "Loop back " << Server().Url("/html?b=%s") << "\r\nno-blank-line\r\n";
  }
  Web().pmiResearchWeb->SetHint(u"fish & chips");
  Web().pmiResearchDO->SetHint(u"fish & chips");
  Web().pmiResearchWebPopup();
  TMenuItem* web = Web().pmiResearchWeb;
  ASSERT_EQ(web->Count(), 4);
  EXPECT_EQ(web->Items(0)->Caption(), u"Loop back");
  EXPECT_EQ(web->Items(0)->ImageIndex(), 33);
  EXPECT_EQ(web->Items(1)->Caption(), u"");
  EXPECT_EQ(web->Items(1)->Hint(), u"no-blank-line");
  EXPECT_EQ(web->Items(3)->Caption(), u"Edit Research URLs");
  EXPECT_EQ(web->Items(3)->Tag(), 17);
  web->Items(0)->Click();
  ASSERT_EQ(Window->TabCount(), 2);
  EXPECT_EQ(Window->Tab(1).URL, Server().Url("/html?b=fish+%26+chips"));
  ASSERT_TRUE(recorded(UTF8Decode(Server().Url("/html?b=fish+%26+chips"))));
  fs::remove(fs::path(dm->Folders().DataFolder) / "WebResearch.txt");
  Web().pmiResearchWebPopup();
  EXPECT_EQ(web->Count(), 11) << "the nine built-in entries, a separator and the editor";
  // Research in the program: the words cut to 80, only when allowed.
  const WideString longText(100, u'w');
  Web().pmiResearchDO->SetHint(longText);
  EXPECT_TRUE(Web().ResearchInProgramAllowed());
  Web().pmiResearchDOClick();
  EXPECT_EQ(Compose.Searched, std::vector<WideString>{longText.substr(0, 80)});
  dm->MailReceiving = true;
  EXPECT_FALSE(Web().ResearchInProgramAllowed());
  Web().pmiResearchDOClick();
  EXPECT_EQ(Compose.Searched.size(), 1u);
  dm->MailReceiving = false;

  // The program closes and opens again on the same folders.
  delete Window;
  Window = nullptr;
  dm->CommandWindows = nullptr;
  delete dm;
  auto reopen = [&] {
    dm = new Tdm(nullptr);
    dm->SetFolders(TAppFolders::InFolder(Folder.Path()));
    dm->DataModuleCreate();
    dm->Settings.CurrentDatabaseFileName = UTF8Decode(Folder / "web.vxm");
    ASSERT_TRUE(dm->OpenDatabaseByName(dm->Settings.CurrentDatabaseFileName));
    dm->CommandWindows = &Compose;
    Window = new TBrowserForm(nullptr);
    Window->SetBounds(0, 0, 900, 600);
    Window->Show();
  };
  reopen();
  TBrowserSideLists& lists = *Window->Lists;
  lists.actHistory->Execute();
  TVirtualStringTree* list = lists.vstHistory;
  ASSERT_NE(list->GetFirst(), nullptr);
  EXPECT_EQ(list->Text(list->GetFirst(), 0), u"Today   " + UTF8Decode(FormatDateTime("dddddd", Now())));
  TVirtualNode* visit = nullptr;
  for (TVirtualNode* n = list->GetFirst(); n != nullptr; n = list->GetNext(n))
    if (list->GetNodeRecord<TSidePanelRow>(n)->URL == visited && list->GetNodeLevel(n) == 1) visit = n;
  ASSERT_NE(visit, nullptr);
  EXPECT_EQ(list->Text(visit, 1), u"Loopback");

  // "Add To Bookmarks" from the list; the bookmark is there after the next
  // start.
  TPlixDBQuery folders(&dm->VxOrg());
  folders.SetDatabaseName(dm->VxOrg().DatabaseName());
  folders.GetSQL().SetText(u"SELECT id FROM Folders WHERE FolderType = 1100;");
  folders.Open();
  ASSERT_FALSE(folders.GetEof());
  TFixedChooser chooser;
  chooser.Answer = folders.GetInteger("id");
  dm->FolderChooser = &chooser;
  list->ClearSelection();
  list->SetSelected(visit, true);
  lists.UpdateCommands();
  ASSERT_TRUE(lists.actAddEntryToBookmarks->Enabled());
  VclTest::AnswerModal([](TCustomForm* Form) { Form->SetModalResult(mrOk); });
  lists.actAddEntryToBookmarks->Execute();
  EXPECT_EQ(VclTest::UnansweredModals(), unanswered);
  dm->FolderChooser = nullptr;
  delete Window;
  Window = nullptr;
  dm->CommandWindows = nullptr;
  delete dm;
  reopen();
  TPlixDBQuery found(&dm->VxOrg());
  found.SetDatabaseName(dm->VxOrg().DatabaseName());
  found.GetSQL().SetText(u"SELECT Title, flag2, FolderId FROM Bookmarks WHERE URL = :url;");
  found.ParamByName("url")->SetAsWideString(visited);
  found.Open();
  ASSERT_FALSE(found.GetEof());
  EXPECT_EQ(found.GetWideString("Title"), u"Loopback");
  EXPECT_EQ(found.GetInteger("flag2"), 1);
  EXPECT_EQ(found.GetInteger("FolderId"), chooser.Answer);
}

TEST_F(WebPages, AChosenPhraseIsTypedIntoThePagesFieldAndTheClipboardStays) {
  ASSERT_TRUE(dm->OpenCommonStuffDatabase());
  TPlixDBTable& folders = dm->PhraseFolders();
  ASSERT_TRUE(folders.Locate("FolderType", Variant(900), {}));
  const Integer top = folders.GetInteger("id");
  const WideString phrase = u"Dear \"friend\" ' </script> \u00e9";
  TPlixDBTable& phrases = dm->PhraseProperties();
  phrases.Append();
  phrases.SetInteger("FolderId", top);
  phrases.SetInteger("Position", 1);
  phrases.SetWideString("Author", u"Greeting");
  phrases.SetWideMemo("DocumentBody", phrase);
  phrases.Post();

  ASSERT_TRUE(Open(Page("<title>form</title><input id=f value='A:'>"), u"form"));
  Web().CurrentBrowser()->SetFocus();
  Script(u"var f=document.getElementById('f');f.focus();f.setSelectionRange(2,2);");
  ASSERT_TRUE(dm->IsTextInputFocused()) << "the page takes typed text";
  Clipboard()->SetAsText(u"keep me");

  // Not on an editable spot: no "Paste from".
  TBrowserContextMenu plain;
  VclTest::AnswerPopups([](TPopupMenu*) { return nullptr; });
  Web().ChromiumObjBeforeContextMenu(Web().CurrentBrowser(), plain);
  EXPECT_FALSE(Web().pmiPasteFrom->Visible());
  // In the field: "Paste from" > "Scratchpad" lists the phrase; choosing it
  // types it.
  TBrowserContextMenu field;
  field.IsEditable = true;
  field.CanPaste = true;
  std::vector<WideString> captions;
  VclTest::AnswerPopups([&](TPopupMenu*) -> TMenuItem* {
    TMenuItem* chosen = nullptr;
    TMenuItem* list = Web().pmiPasteScratchpad;
    for (Integer i = 0; i < list->Count(); ++i) {
      captions.push_back(list->Items(i)->Caption());
      if (list->Items(i)->Caption() == u"Greeting") chosen = list->Items(i);
    }
    return chosen;
  });
  Web().ChromiumObjBeforeContextMenu(Web().CurrentBrowser(), field);
  VclTest::AnswerPopups(nullptr);
  EXPECT_TRUE(Web().pmiPasteFrom->Visible());
  ASSERT_GE(captions.size(), 3u);
  EXPECT_EQ(captions[0], u"Open Scratchpad...");
  EXPECT_EQ(captions[3], u"Greeting");
  EXPECT_EQ(captions.back(), u"Cancel");
  WideString value;
  EXPECT_TRUE(WaitFor([&] {
    value = Script(u"document.getElementById('f').value");
    return value != u"A:";
  }));
  EXPECT_EQ(value, u"A:" + phrase);
  EXPECT_EQ(Clipboard()->AsText(), u"keep me");

  // The page menu over a linked picture with a selection: its link, picture
  // and research entries, as it pops up.
  TBrowserContextMenu linked;
  linked.OnImage = true;
  linked.SourceURL = Server().Url("/png/a");
  linked.LinkURL = Server().Url("/page.html");
  linked.SelectionText = u"alpha beta";
  linked.CanCopy = true;
  bool shot = false;
  VclTest::AnswerPopups([&](TPopupMenu* Menu) -> TMenuItem* {
    if (Menu == Web().pmPage) shot = VclTest::GrabPopupMenuPng(Menu, ShotFile("Web_page_menu.png"));
    return nullptr;
  });
  Web().ChromiumObjBeforeContextMenu(Web().CurrentBrowser(), linked);
  VclTest::AnswerPopups(nullptr);
  EXPECT_TRUE(shot);
  EXPECT_TRUE(Web().actSaveImageAs->Visible());
  EXPECT_EQ(Web().actBlockServerContent->Caption(), u"Block Content from 127.0.0.1");
  EXPECT_TRUE(Web().actOpenLinkNewTab->Visible());
  EXPECT_EQ(Web().pmiResearchWeb->Hint(), u"alpha beta");
  // "Block Content from": asked first; only OK adds the host to the list
  // and its file; a listed host is not asked again.
  const fs::path adsFile = fs::path(dm->Folders().DataFolder) / "adsvrslist.txt";
  auto adsText = [&] {
    std::ifstream in(adsFile, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string adsBefore = adsText();
  dm->Settings.ReloadPageAfterBlockContent = false;
  Integer blockAsked = 0;
  WideString blockQuestion;
  auto answerBlock = [&](TModalResult Answer) {
    VclTest::AnswerModal([&blockAsked, &blockQuestion, Answer](TCustomForm* Form) {
      ++blockAsked;
      if (auto* box = dynamic_cast<TluDynaMess*>(Form)) blockQuestion = box->MessageLabel->Caption();
      Form->SetModalResult(Answer);
    });
  };
  answerBlock(mrCancel);
  Web().actBlockServerContent->Execute();
  EXPECT_EQ(blockAsked, 1);
  EXPECT_EQ(blockQuestion, u"Are you sure you want to block content from:\r\n\r\n127.0.0.1");
  EXPECT_EQ(adsText(), adsBefore);
  answerBlock(mrYes);
  Web().actBlockServerContent->Execute();
  EXPECT_EQ(blockAsked, 2);
  ASSERT_FALSE(dm->AdServers.empty());
  EXPECT_EQ(dm->AdServers.back(), u"127.0.0.1");
  const std::string adsAfter = adsText();
  ASSERT_GE(adsAfter.size(), 10u);
  EXPECT_EQ(adsAfter.substr(adsAfter.size() - 10), "127.0.0.1\n");
  const Integer unansweredBefore = VclTest::UnansweredModals();
  Web().actBlockServerContent->Execute();
  EXPECT_EQ(VclTest::UnansweredModals(), unansweredBefore) << "a listed host is not asked again";
  dm->AdServers.pop_back();

  // The zoom spin: typed 300 is level 8, and opening the menu shows the
  // page's zoom again after a step.
  Web().brZoomSpin->AcceptText(u"300");
  EXPECT_NEAR(Web().CurrentBrowser()->ZoomLevel(), 8, 1e-6);
  Web().actZoomReset->Execute();
  EXPECT_NEAR(Web().brZoomSpin->Value(), 100, 1e-6);
  Web().actZoomIn->Execute();
  Web().brsubZoomPopup();
  EXPECT_NEAR(Web().brZoomSpin->Value(), 105, 1e-6);
  Web().actZoomReset->Execute();

  // "Inspect" on a page follows the developer tools' setting.
  dm->Settings.Browser_ShowBrowserDeveloperTools = true;
  Web().UpdateCommands();
  EXPECT_TRUE(Web().actInspect->Enabled());
  EXPECT_TRUE(Web().actInspect->Visible());
  dm->Settings.Browser_ShowBrowserDeveloperTools = false;
  Web().UpdateCommands();
  EXPECT_FALSE(Web().actInspect->Enabled());
}

TEST(WebImageDownloader, TheBodyReplacesTheFileOnlyAfterASuccessfulAnswer) {
  TTestFolder folder("downloader");
  const fs::path file = folder / "image.png";
  const auto content = [&] {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const THttpTestServer& server = THttpTestServer::Get();
  EXPECT_TRUE(TvxDownloader::Download(UTF8Decode(server.Url("/pictures/a.png?n=3000")), UTF8Decode(file)));
  EXPECT_EQ(content().size(), 3000u);
  // An error answer, a closed port and a body cut short leave it as it was.
  EXPECT_FALSE(TvxDownloader::Download(UTF8Decode(server.Url("/404")), UTF8Decode(file)));
  const std::string closed = "http://127.0.0.1:" + std::to_string(THttpTestServer::ClosedPort()) + "/x.png";
  EXPECT_FALSE(TvxDownloader::Download(UTF8Decode(closed), UTF8Decode(file)));
  EXPECT_FALSE(TvxDownloader::Download(u"file:///etc/hostname", UTF8Decode(file)));
  EXPECT_EQ(content().size(), 3000u);
}

}  // namespace
