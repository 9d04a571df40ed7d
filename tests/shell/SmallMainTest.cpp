#include "shell/SmallMain.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ShellTestSupport.h"
#include "controls/Balloon.h"
#include "controls/PlixControls.h"
#include "controls/TBXPlixGrayTheme.h"
#include "controls/plixRegistry.h"
#include "controls/uluDynaMess.h"
#include "datamodule/NetworkNotes.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/SingleInstance.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "platform/net/IdException.h"
#include "platform/net/IdIOHandlerSocket.h"
#include "platform/net/IdTCPServer.h"
#include "platform/desktop/GlobalHotKeys.h"
#include "platform/desktop/Speech.h"
#include "platform/desktop/TrayIcon.h"
#include "platform/gr32/Bitmap32.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXThemes.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/WinApi.h"
#include "shell/AlertWindow.h"
#include "shell/ChimeSound.h"
#include "shell/DBopenProgressForm.h"
#include "shell/MiniBarMenus.h"
#include "shell/ShellCommandWindows.h"
#include "shell/ShellDialogs.h"
#include "shell/ShellLinkServices.h"
#include "shell/TaskReminderForm.h"
#include "tests/support/TestFolder.h"
#include "tests/support/WaveFile.h"

namespace fs = std::filesystem;

namespace {

// ---- recording fakes of what the MiniBar drives --------------------------

std::vector<std::string>* gLog = nullptr;
void Log(const std::string& Entry) {
  if (gLog != nullptr) gLog->push_back(Entry);
}

class TFakeBrowser : public TSectionBrowser {
public:
  explicit TFakeBrowser(Integer Number) : Number(Number) {}
  bool FindTab(Integer, bool) override { return false; }
  void ShowInFront() override { Log("show " + std::to_string(Number)); }
  void AddTab(const WideString& URL, bool) override { Log("tab " + std::to_string(Number) + " " + UTF8Encode(URL)); }
  void Navigate(const WideString& URL) override { Log("go " + std::to_string(Number) + " " + UTF8Encode(URL)); }
  void CloseSectionTab(Integer) override {}
  Integer WindowNumber() override { return Number; }
  void RestoreTabs() override { Log("restore " + std::to_string(Number)); }
  bool IsMinimized() override { return Minimized; }
  void Minimize() override {
    Minimized = true;
    Log("minimize " + std::to_string(Number));
  }
  void RestoreFromMinimized() override {
    Minimized = false;
    Log("unminimize " + std::to_string(Number));
  }
  Integer Number;
  bool Minimized = false;
};

class TFakeBrowsers : public TSectionBrowsers {
public:
  std::vector<TSectionBrowser*> Windows() override {
    std::vector<TSectionBrowser*> out;
    for (auto& w : Made) out.push_back(w.get());
    return out;
  }
  TSectionBrowser* NewWindow() override {
    Made.push_back(std::make_unique<TFakeBrowser>(static_cast<Integer>(Made.size()) + 1));
    Log("new " + std::to_string(Made.size()));
    return Made.back().get();
  }
  std::vector<std::unique_ptr<TFakeBrowser>> Made;
};

class TRecordingDialogs : public TShellDialogs {
public:
  void ShowMessage(TDataModuleMessage, const WideString& Text) override { Log("message " + UTF8Encode(Text)); }
};

class TRecordingCommandWindows : public TShellCommandWindows {
public:
  void OpenNewMailMessage(const TNewMailMessage& Message) override {
    Log("mail [" + UTF8Encode(Message.To) + "] [" + UTF8Encode(Message.Subject) + "]");
  }
};

class TRecordingLinkServices : public TShellLinkServices {
public:
  void OpenJotletFile(const WideString& FileName) override { Log("jotlet " + UTF8Encode(FileName)); }
  void SwitchToSection(Integer Section) override { Log("section " + std::to_string(Section)); }
};

class TFakeVoice : public TSpeechVoice {
public:
  void Speak(const WideString& Text) override { Log("speak " + UTF8Encode(Text)); }
};

// A section window with a status caption.
class TStatusWindow : public TSectionWindow {
public:
  TStatusWindow() : Caption(new TSpTBXRightAlignSpacerItem(nullptr)) {}
  ~TStatusWindow() override { delete Caption; }
  void HideAndDisable() override {}
  void RequestClose() override {}
  void Lock() override {}
  void RepaintSectionHeader() override {}
  TSpTBXRightAlignSpacerItem* StatusBarCaption() override { return Caption; }
  TSpTBXRightAlignSpacerItem* Caption;
};

class SmallMainTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    MakeProgramDataModule(Folder);
    gLog = &Calls;
  }
  void TearDown() override {
    VclTest::AnswerPopups(nullptr);
    delete SmallMain;
    if (dm != nullptr) {
      dm->Browsers = nullptr;
      dm->Dialogs = nullptr;
      dm->CommandWindows = nullptr;
      dm->LinkServices = nullptr;
    }
    TBXSetTheme("Default");
    delete dm;
    dm = nullptr;
    gLog = nullptr;
    fs::current_path(FormerFolder);
    unsetenv("XDG_CONFIG_HOME");
    ShellTest::TearDown();
  }
  // The bar with the fakes in place; the start-up message run.
  TSmallMain* NewBar(bool RunStartUp = true) {
    dm->Browsers = &Browsers;
    auto* bar = new TSmallMain(nullptr);
    dm->Dialogs = &Dialogs;
    dm->CommandWindows = &Windows;
    dm->LinkServices = &Links;
    if (RunStartUp) VclTest::RunPostedMessages();
    return bar;
  }
  void WriteLastParams(const std::string& Text) {
    TplixRegistry store(Folder / "VellumixSettings.ini");
    store.OpenKey("App", true);
    store.WriteString("LastParams", Text);
  }
  AnsiString AppValue(const char* Name) {
    TplixRegistry store(Folder / "VellumixSettings.ini");
    store.OpenKey("App", true);
    return store.ReadString(Name);
  }
  const TvFormObj* Object(TSmallMain* Bar, const char16_t* Name) {
    for (const auto& obj : Bar->Layout.Buttons)
      if (obj->Name == Name) return obj.get();
    return nullptr;
  }
  fs::path FormerFolder = fs::current_path();
  TTestFolder Folder{"minibar"};
  std::vector<std::string> Calls;
  TFakeBrowsers Browsers;
  TRecordingDialogs Dialogs;
  TRecordingCommandWindows Windows;
  TRecordingLinkServices Links;
};

// ---- creation ------------------------------------------------------------

TEST_F(SmallMainTest, ItOpensTheDatabaseWiresTheDataModuleAndShowsTheBarAtTheTopCentre) {
  dm->Settings.StartInSection = 1;
  dm->Settings.ShowOrganizerMiniBar = true;
  dm->Browsers = &Browsers;
  auto* bar = new TSmallMain(nullptr);
  EXPECT_EQ(SmallMain, bar);
  EXPECT_EQ(bar->Caption(), u"Vellumix MiniBar");
  EXPECT_EQ(bar->BorderStyle(), bsNone);
  EXPECT_EQ(bar->FormStyle(), fsStayOnTop);
  // No task-bar button: a tool window.
  EXPECT_TRUE(GetWindowLong(bar->Handle(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  // The first run's database, opened; the progress window came and went.
  EXPECT_EQ(DBopenProgressForm, nullptr);
  ASSERT_TRUE(dm->DatabaseOpen());
  EXPECT_TRUE(fs::is_regular_file(Folder / "Data Files/Vellumix.vxm"));
  // What the data module reaches through the bar.
  EXPECT_NE(dm->LinkServices, nullptr);
  EXPECT_EQ(dm->NavigatorMiniBar, static_cast<TNavigatorMiniBar*>(bar));
  EXPECT_NE(dm->CommandWindows, nullptr);
  EXPECT_NE(dm->Dialogs, nullptr);
  EXPECT_EQ(dm->ChimeSound, &bar->Sound());
  EXPECT_TRUE(dm->ReminderTimer->Enabled());
  // The shipped layout, copied into the data folder, read at the first show.
  EXPECT_TRUE(fs::is_regular_file(Folder / "Data Files/MiniBar/Default.mbd"));
  ASSERT_TRUE(bar->Visible());
  EXPECT_EQ(bar->Width(), 750);
  EXPECT_EQ(bar->Height(), 30);
  EXPECT_GT(bar->Layout.Buttons.size(), 15u);
  const TRect work = Screen->WorkAreaRect();
  EXPECT_EQ(bar->Left(), (work.Right - 750) / 2);
  EXPECT_EQ(bar->Top(), work.Top);
  // Without a tray the icon says so; the tip is the program's.
  EXPECT_TRUE(bar->TrayIcon->Added());
  EXPECT_EQ(bar->TrayIcon->Tip(), u"Harlaxon Vellumix");
  EXPECT_FALSE(bar->TrayIcon->Visible());
  // The start section: a browser window, switched to the home section.
  EXPECT_EQ(Calls, (std::vector<std::string>{"new 1", "show 1", "tab 1 vellumix://home", "show 1"}));
  VclTest::RunPostedMessages();
  EXPECT_TRUE(VclTest::GrabPng(bar, ShotFile("MiniBar.png")));
}

TEST_F(SmallMainTest, TheStartSectionRuleActsOnTheBrowserWindow) {
  struct TCase {
    Integer Start;
    std::vector<std::string> Calls;
  };
  const std::vector<TCase> cases = {
      {0, {"new 1", "restore 1", "show 1"}},
      {98, {"new 1", "show 1"}},
      {99, {}},
      {100, {"new 1", "tab 1 vellumix://home", "show 1"}},
      {3, {"new 1", "show 1", "tab 1 vellumix://contacts", "show 1"}},
      {10, {"new 1", "show 1", "tab 1 vellumix://messages", "show 1"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Start);
    Calls.clear();
    Browsers.Made.clear();
    dm->Settings.StartInSection = c.Start;
    dm->Browsers = &Browsers;
    auto* bar = new TSmallMain(nullptr);
    EXPECT_EQ(Calls, c.Calls);
    dm->Settings.OpenLastDatabase = false;
    delete bar;
  }
}

TEST_F(SmallMainTest, StartUpHidesTheBarOnlyWhereSomethingElseBringsItBack) {
  // No tray here: with a browser window the bar hides, without one it stays.
  dm->Settings.ShowOrganizerMiniBar = false;
  dm->Settings.StartInSection = 1;
  auto* bar = NewBar();
  EXPECT_FALSE(bar->Visible());
  delete bar;
  Browsers.Made.clear();
  dm->Settings.StartInSection = 99;
  dm->Settings.OpenLastDatabase = false;
  bar = NewBar();
  EXPECT_TRUE(bar->Visible());
}

// ---- the hand-over --------------------------------------------------------

TEST_F(SmallMainTest, TheHandedOverParametersRunInOrder) {
  dm->Settings.StartInSection = 99;
  auto* bar = NewBar();
  const std::string open = UTF8Encode(UTF8Decode(dm->VxOrg().GetDatabaseFileName()));
  const std::string other = Folder / "Other.vxm";
  fs::copy_file(Folder / "System/Defaults.ds4", other);
  const std::string broken = Folder / "Broken.vxm";
  std::ofstream(broken) << "not a database";
  const std::string note = Folder / "Shopping.jtl";
  std::ofstream(note) << "note";
  struct TCase {
    std::string Params;
    std::vector<std::string> Calls;
    std::string OpenAfter;
  };
  const std::vector<TCase> cases = {
      // The open file and a missing one are skipped.
      {open, {}, open},
      {"/no/such/file.vxm", {}, open},
      {"-go section://3", {"section 3"}, open},
      // "-go" as the last token does nothing.
      {"section://3 -go", {}, open},
      {note, {"jotlet " + note}, open},
      // RFC 6068: decoded, trimmed, the subject only from "subject=".
      {"-compose mailto:ann%40example.org?cc=bob@example.org&subject=Two%20words ",
       {"mail [ann@example.org] [Two words]"}, open},
      {"-compose mailto:", {}, open},
      // A failed open leaves no database open.
      {broken, {}, ""},
      {other, {}, other},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Params);
    Calls.clear();
    WriteLastParams(c.Params);
    bar->Perform(WM_PROCESS_COMMANDLINE, 0, 0);
    VclTest::RunPostedMessages();
    std::vector<std::string> calls;
    for (const std::string& call : Calls)
      if (call.rfind("message", 0) != 0) calls.push_back(call);
    EXPECT_EQ(calls, c.Calls);
    EXPECT_EQ(dm->DatabaseOpen() ? std::string(dm->VxOrg().GetDatabaseFileName()) : std::string(), c.OpenAfter);
  }
  EXPECT_EQ(UTF8Encode(dm->Settings.CurrentDatabaseFileName), other);
  EXPECT_EQ(dm->mruDatabases->Items().front(), UTF8Decode(other));

  // Without the compose right (no database), the error box.
  dm->CloseDatabase();
  Calls.clear();
  WriteLastParams("-compose mailto:ann@example.org");
  bar->Perform(WM_PROCESS_COMMANDLINE, 0, 0);
  EXPECT_EQ(Calls, std::vector<std::string>{std::string("message ") + UTF8Encode(ComposeNeedsDatabaseText)});
}

TEST_F(SmallMainTest, AnEmptyHandOverActsOnTheLastBrowserWindowAndASecondStartMakesOne) {
  dm->Settings.StartInSection = 99;
  auto* bar = NewBar();
  EXPECT_TRUE(Calls.empty());
  WriteLastParams("");
  // The start-up's own processing: no window, nothing.
  bar->Perform(WM_PROCESS_COMMANDLINE, 0, 0);
  EXPECT_TRUE(Calls.empty());
  // A second start makes one.
  bar->Perform(WM_SECOND_INSTANCE, 0, 0);
  EXPECT_EQ(Calls, (std::vector<std::string>{"new 1", "show 1"}));
  Calls.clear();
  Browsers.NewWindow();
  Calls.clear();
  dm->Settings.StartInSection = 0;
  bar->Perform(WM_SECOND_INSTANCE, 0, 0);
  EXPECT_EQ(Calls, (std::vector<std::string>{"restore 2", "show 2"}));
}

TEST_F(SmallMainTest, ComposeParametersAreReadByTheMailtoRules) {
  struct TCase {
    const char16_t* Params;
    const char16_t* Address;
    const char16_t* Subject;
  };
  const TCase cases[] = {
      {u"-compose mailto:ann@example.org ", u"ann@example.org", u""},
      {u"-compose mailto:ann@example.org?subject=Two%20words ", u"ann@example.org", u"Two words "},
      {u"-compose mailto:ann@example.org?cc=bob@example.org", u"ann@example.org", u""},
      {u"-compose mailto:%22Ann%22%20%3Cann@example.org%3E", u"\"Ann\" <ann@example.org>", u""},
      {u"-compose mailto:a@b.org?SUBJECT=Hi&body=x", u"a@b.org", u"Hi"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(UTF8Encode(c.Params));
    const TComposeRequest r = ParseComposeParams(c.Params);
    EXPECT_EQ(r.Address, c.Address);
    EXPECT_EQ(Trim(r.Subject), Trim(WideString(c.Subject)));
  }
}

// ---- shutdown -------------------------------------------------------------

TEST_F(SmallMainTest, AShutdownAnsweredNoSavesNothingAndARefusingWindowKeepsTheProgram) {
  dm->Settings.StartInSection = 99;
  auto* bar = NewBar();
  dm->Settings.ConfirmVellumixExit = true;
  dm->Settings.CheckMailAtOpen = true;  // a change that only a save would write
  WideString asked;
  VclTest::AnswerModal([&](TCustomForm* F) {
    auto* box = dynamic_cast<TluDynaMess*>(F);
    ASSERT_NE(box, nullptr);
    asked = box->MessageLabel->Caption();
    VclTest::Click(box->MMButton1, 5, 5);
  });
  bar->Close();
  EXPECT_EQ(asked, u"Are you sure you want to completely shutdown Vellumix");
  EXPECT_EQ(SmallMain, bar);
  EXPECT_TRUE(dm->DatabaseOpen());
  EXPECT_NE(AppValue("CheckMailAtOpen"), "1");

  // An open window that refuses its close query: settings written, the
  // program still running.
  dm->Settings.ConfirmVellumixExit = false;
  auto* editor = new TForm(Application);
  editor->SetCaption(u"A modified editor");
  bool asks = true;
  editor->OnCloseQuery = [&](TObject*, bool& CanClose) { CanClose = !asks; };
  editor->Show();
  bar->Close();
  EXPECT_EQ(SmallMain, bar);
  EXPECT_TRUE(editor->Visible());
  EXPECT_EQ(AppValue("CheckMailAtOpen"), "1");
  // Once it agrees, it closes and the program ends.
  asks = false;
  bar->Close();
  EXPECT_FALSE(editor->Visible());
  EXPECT_EQ(SmallMain, nullptr);
  EXPECT_FALSE(dm->DatabaseOpen());
  delete editor;
}

// ---- the bar's mouse ------------------------------------------------------

TEST_F(SmallMainTest, TheBarsControlsClickDragAndHint) {
  dm->Settings.StartInSection = 99;
  dm->Settings.ShowOrganizerMiniBar = true;
  auto* bar = NewBar();
  const TvFormObj* calendar = Object(bar, u"sbCalendar");
  ASSERT_NE(calendar, nullptr);
  ASSERT_TRUE(calendar->Enabled);
  const Integer cx = calendar->Left + 5, cy = calendar->Top + 5;
  // Hover: hot, its balloon split at "|".
  VclTest::MouseMove(bar, cx, cy);
  EXPECT_TRUE(calendar->Hot);
  EXPECT_EQ(bar->BarHint(), u"Calendar|Go to the calendar.");
  EXPECT_EQ(bar->Balloon->TitleLabel()->Caption(), u"Calendar");
  EXPECT_EQ(bar->Balloon->TextLabel()->Caption(), u"Go to the calendar.");
  EXPECT_TRUE(bar->MouseTimerOn);
  // Pressed: band 3 shows there.
  VclTest::MouseDown(bar, cx, cy);
  EXPECT_TRUE(calendar->Pressed);
  const Integer h = bar->Layout.BarHeight;
  EXPECT_EQ(bar->Picture().Pixel(calendar->Left + 1, calendar->Top + calendar->Height / 2),
            bar->BarBitmap->Pixel(calendar->Left + 1, calendar->Top + 2 * h + calendar->Height / 2));
  Calls.clear();
  VclTest::MouseUp(bar, cx, cy);
  EXPECT_FALSE(calendar->Pressed);
  EXPECT_EQ(Calls, (std::vector<std::string>{"new 1", "show 1", "tab 1 vellumix://calendar"}));

  // A press on the grip (never enabled) drags the bar.
  const TvFormObj* grip = Object(bar, u"sbMove");
  ASSERT_NE(grip, nullptr);
  EXPECT_FALSE(grip->Enabled);
  const Integer left = bar->Left(), top = bar->Top();
  VclTest::Drag(bar, TPoint{grip->Left + 2, grip->Top + 2}, bar, TPoint{grip->Left + 42, grip->Top + 12});
  EXPECT_EQ(bar->Left(), left + 40);
  EXPECT_EQ(bar->Top(), top + 10);
  EXPECT_FALSE(grip->Pressed);

  // The timer: the pointer gone, nothing is hot.
  bar->CursorPos = [] { return TPoint{-500, -500}; };
  VclTest::AdvanceClock(100);
  for (const auto& obj : bar->Layout.Buttons) EXPECT_FALSE(obj->Hot);
}

TEST_F(SmallMainTest, WithoutASignedInUserTheRightsButtonsShowTheDisabledBand) {
  dm->Settings.OpenLastDatabase = false;
  dm->Settings.StartInSection = 99;
  auto* bar = NewBar();
  ASSERT_FALSE(dm->DatabaseOpen());
  bar->PaintLayered();
  const Integer h = bar->Layout.BarHeight;
  for (const auto& obj : bar->Layout.Buttons) {
    SCOPED_TRACE(UTF8Encode(obj->Name));
    const TMiniBarName entry = MiniBarNameEntry(obj->Name);
    EXPECT_EQ(obj->Enabled, entry.Right == MiniBarAlways);
    if (!obj->Enabled)
      EXPECT_EQ(bar->Picture().Pixel(obj->Left + obj->Width / 2, obj->Top + obj->Height / 2),
                bar->BarBitmap->Pixel(obj->Left + obj->Width / 2, obj->Top + 3 * h + obj->Height / 2));
  }
  // A click on one does nothing.
  const TvFormObj* tasks = Object(bar, u"sbTasks");
  ASSERT_NE(tasks, nullptr);
  Calls.clear();
  VclTest::Click(bar, tasks->Left + 4, tasks->Top + 4);
  EXPECT_FALSE(tasks->Pressed);
  EXPECT_TRUE(Calls.empty());
  EXPECT_TRUE(VclTest::GrabPng(bar, ShotFile("MiniBar_signed_out.png")));
}

TEST_F(SmallMainTest, AutoHideCollapsesToAStripAndFadingLowersTheAlpha) {
  dm->Settings.StartInSection = 99;
  dm->Settings.ShowOrganizerMiniBar = true;
  auto* bar = NewBar();
  TPoint cursor{bar->Left() + 10, bar->Top() + 10};
  bar->CursorPos = [&] { return cursor; };
  bar->AutoHide = true;
  bar->PaintLayered();
  EXPECT_EQ(bar->ClientWidth(), 750);
  EXPECT_EQ(bar->ClientHeight(), 30);
  cursor = TPoint{bar->Left() + 10, bar->Top() + 200};
  bar->PaintLayered();
  EXPECT_EQ(bar->ClientWidth(), 750);
  EXPECT_EQ(bar->ClientHeight(), 3);
  // Within 5 pixels it comes back.
  cursor = TPoint{bar->Left() + 10, bar->Top() + 3 + 4};
  bar->PaintLayered();
  EXPECT_EQ(bar->ClientHeight(), 30);
  bar->AutoHide = false;
  bar->FadeIfMouseOut = true;
  cursor = TPoint{bar->Left() + 10, bar->Top() + 200};
  bar->PaintLayered();
  EXPECT_EQ(AlphaComponent(bar->Picture().Pixel(300, 1)), 32);
  cursor = TPoint{bar->Left() + 10, bar->Top() + 10};
  bar->PaintLayered();
  EXPECT_EQ(AlphaComponent(bar->Picture().Pixel(300, 1)), 255);
}

// ---- settings -------------------------------------------------------------

TEST_F(SmallMainTest, TheMiniBarSettingsRoundTrip) {
  dm->Settings.StartInSection = 99;
  auto* bar = NewBar();
  fs::create_directories(Folder / "Data Files/MiniBar");
  fs::copy_file(Folder / "Data Files/MiniBar/Default.mbd", Folder / "Data Files/MiniBar/Slim.mbd");
  bar->SetBounds(40, 50, bar->Width(), bar->Height());
  bar->TintColor = RGB(200, 100, 50);
  bar->FadeIfMouseOut = true;
  bar->AutoHide = true;
  bar->ShowBubbleHints = false;
  bar->LayoutFile = dm->Folders().DataFolder + "/MiniBar/Slim.mbd";
  bar->AlertWindow->SetDisplayTime(2);
  bar->AlertWindow->SetWindowPosition(5);
  bar->SaveSettings();
  {
    TplixRegistry store(Folder / "VellumixSettings.ini");
    ASSERT_TRUE(store.OpenKey("MiniBar", false));
    EXPECT_EQ(store.ReadString("MiniBarDefFile"), "Data Files/MiniBar/Slim.mbd");
    EXPECT_EQ(store.ReadInteger("Left"), 40);
    EXPECT_EQ(store.ReadInteger("AlertWindow.DisplayTime"), 5);
  }
  delete bar;
  dm->Settings.OpenLastDatabase = false;
  bar = NewBar();
  EXPECT_EQ(bar->Left(), 40);
  EXPECT_EQ(bar->Top(), 50);
  EXPECT_EQ(bar->TintColor, RGB(200, 100, 50));
  EXPECT_TRUE(bar->FadeIfMouseOut);
  EXPECT_TRUE(bar->AutoHide);
  EXPECT_FALSE(bar->ShowBubbleHints);
  EXPECT_EQ(bar->LayoutFile, dm->Folders().ProgramFolder + "Data Files/MiniBar/Slim.mbd");
  EXPECT_EQ(bar->AlertWindow->DisplayTime(), 5u);
  EXPECT_EQ(bar->AlertWindow->WindowPosition(), 5);

  // "MiniBar Style": the editor, "Default", the other files, "Cancel";
  // "default.mbd" in any case left out.
  std::ofstream(Folder / "Data Files/MiniBar/DEFAULT.MBD") << "";
  std::ofstream(Folder / "Data Files/MiniBar/Alpha.mbd") << "";
  TMenuItem* style = TMiniBarMenus::FindItem(bar->Menus().LayoutsMenu->Items(), u"MiniBar Style");
  ASSERT_NE(style, nullptr);
  bar->Menus().FillStyleList(style);
  std::vector<WideString> captions;
  for (Integer i = 0; i < style->Count(); ++i) captions.push_back(style->Items(i)->Caption());
  EXPECT_EQ(captions, (std::vector<WideString>{u"Run MiniBar Editor", u"Default", u"Alpha", u"Slim", u"Cancel"}));
  EXPECT_TRUE(style->Items(3)->Checked());
  // Choosing "Default" reads that layout.
  style->Items(1)->Click();
  EXPECT_EQ(bar->LayoutFile, dm->Folders().DataFolder + "/MiniBar/Default.mbd");
  // The editor is not there: the message.
  Calls.clear();
  style->Items(0)->Click();
  EXPECT_EQ(Calls, std::vector<std::string>{std::string("message ") + UTF8Encode(NoBarEditorText)});
  // "Set Position".
  bar->SetBarPosition(5);
  const TRect work = Screen->WorkAreaRect();
  EXPECT_EQ(bar->Left(), work.Right - bar->Width());
  EXPECT_EQ(bar->Top(), work.Bottom - bar->Height());
  bar->SetBarPosition(6);
  EXPECT_EQ(bar->Top(), (work.Bottom - bar->Height()) / 2);
}

// ---- menus, tray, hot keys ------------------------------------------------

TEST_F(SmallMainTest, MenuItemsBindToTheDataModulesCommandsByName) {
  dm->Settings.StartInSection = 99;
  dm->Settings.ShowOrganizerMiniBar = true;
  auto* bar = NewBar();
  TMenuItem* tray = bar->Menus().TrayMenu->Items();
  TMenuItem* about = TMiniBarMenus::FindItem(tray, u"About Vellumix");
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(about->Action(), dm->FindAction(u"actAbout"));
  // The tool windows of the Tools menu, each on its command.
  for (const auto& [caption, action] :
       std::vector<std::pair<WideString, WideString>>{{u"Password Generator", u"actPasswordGenerator"},
                                                      {u"Encrypt Files...", u"actEncryptFiles"},
                                                      {u"Decrypt Files...", u"actDecryptFiles"},
                                                      {u"Archive Files...", u"actBackupFiles"}}) {
    TMenuItem* item = TMiniBarMenus::FindItem(tray, caption);
    ASSERT_NE(item, nullptr) << UTF8Encode(caption);
    EXPECT_EQ(item->Parent()->Caption(), u"Tools");
    EXPECT_EQ(item->Action(), dm->FindAction(action)) << UTF8Encode(caption);
    EXPECT_NE(item->Action(), nullptr) << UTF8Encode(caption);
  }
  // A command the data module lacks yet: hidden.
  TMenuItem* check = TMiniBarMenus::FindItem(tray, u"Check All Accounts For New Messages");
  ASSERT_NE(check, nullptr);
  EXPECT_EQ(check->Visible(), dm->FindAction(u"actStartCheckingMails") != nullptr);
  // The fourteen section commands in the tray's order.
  std::vector<WideString> sections;
  for (Integer i = 0; i < tray->Count(); ++i)
    if (tray->Items(i)->Action() != nullptr &&
        AnsiString(tray->Items(i)->Action()->Name()).rfind("actGoTo", 0) == 0)
      sections.push_back(tray->Items(i)->Caption());
  EXPECT_EQ(sections, (std::vector<WideString>{u"Home", u"Bookmarks", u"Calendar", u"Contacts", u"Documents",
                                               u"Finance", u"Journal", u"Messages", u"Noteboard", u"Planner",
                                               u"Resources", u"Reports", u"Tasks", u"Vault"}));
  // The main menu from the bar's object: "Calendar" chosen there switches.
  const TvFormObj* menu = Object(bar, u"sbMenu1");
  ASSERT_NE(menu, nullptr);
  std::vector<WideString> shown;
  VclTest::AnswerPopups([&](TPopupMenu* M) -> TMenuItem* {
    for (Integer i = 0; i < M->Items()->Count(); ++i)
      if (M->Items()->Items(i)->Visible()) shown.push_back(M->Items()->Items(i)->Caption());
    return TMiniBarMenus::FindItem(M->Items(), u"Calendar");
  });
  Calls.clear();
  VclTest::Click(bar, menu->Left + 4, menu->Top + 4);
  EXPECT_EQ(shown.front(), u"Open Database...");
  EXPECT_EQ(shown.back(), u"Close and Exit Vellumix");
  EXPECT_EQ(Calls, (std::vector<std::string>{"new 1", "show 1", "tab 1 vellumix://calendar"}));
  // Hide and Show follow the bar.
  TMenuItem* hide = nullptr;
  VclTest::AnswerPopups([&](TPopupMenu* M) -> TMenuItem* {
    hide = TMiniBarMenus::FindItem(M->Items(), u"Hide MiniBar");
    EXPECT_TRUE(hide->Visible());
    EXPECT_FALSE(TMiniBarMenus::FindItem(M->Items(), u"Show MiniBar")->Visible());
    return hide;
  });
  bar->WMTrayIcon(tmRightDown);
  EXPECT_FALSE(bar->Visible()) << "a browser window is open, so the bar may hide";
}

TEST_F(SmallMainTest, TheTrayClickAndTheHotKeyActions) {
  dm->Settings.StartInSection = 0;
  auto* bar = NewBar();
  Calls.clear();
  // 1: the last browser window, or a new one, gets the start action.
  dm->Settings.SysTrayClickAction = 1;
  bar->WMTrayIcon(tmLeftDown);
  EXPECT_EQ(Calls, (std::vector<std::string>{"restore 1", "show 1"}));
  // 0: the bar toggles.
  dm->Settings.SysTrayClickAction = 0;
  const bool shown = bar->Visible();
  bar->WMTrayIcon(tmLeftDown);
  EXPECT_NE(bar->Visible(), shown);
  bar->WMTrayIcon(tmLeftDown);
  EXPECT_EQ(bar->Visible(), shown);

  // Hot keys: "None" registers nothing; here (offscreen) no key is had.
  dm->Settings.Use_hotkey1 = true;
  dm->Settings.hotkeytext1 = u"None";
  dm->Settings.hotkey1action = 20;
  dm->Settings.Use_hotkey2 = true;
  dm->Settings.hotkeytext2 = u"Ctrl+Alt+K";
  dm->Settings.hotkey2action = 50;
  bar->RegisterHotKeys();
  EXPECT_EQ(bar->HotKeys[0].ShortCut, 0);
  EXPECT_FALSE(bar->HotKeys[0].Registered);
  EXPECT_EQ(bar->HotKeys[1].ShortCut, ShortCut('K', scCtrl | scAlt));
  WideString reason;
  EXPECT_FALSE(TGlobalHotKeys::Supported(&reason));
  EXPECT_NE(reason.find(u"X11"), WideString::npos);
  EXPECT_FALSE(bar->HotKeys[1].Registered);
  // The hot-key message runs the slot's action.
  Calls.clear();
  bar->Perform(WM_HOTKEY, 1, 0);
  EXPECT_EQ(Calls, (std::vector<std::string>{"show 1", "tab 1 vellumix://calendar"}));
  dm->OneAccountToCheck = 7;
  bar->Perform(WM_HOTKEY, 2, 0);
  EXPECT_EQ(dm->OneAccountToCheck, -1);

  // 10: every browser window, last to first, restored or minimised.
  Browsers.NewWindow();
  Browsers.Made[0]->Minimized = true;
  Calls.clear();
  bar->RunHotKeyAction(10);
  EXPECT_EQ(Calls, (std::vector<std::string>{"minimize 2", "unminimize 1", "show 1"}));
  // 3, 40 and 41 open their menus at (0, 0).
  for (Integer action : {3, 40, 41}) {
    SCOPED_TRACE(action);
    TPopupMenu* opened = nullptr;
    VclTest::AnswerPopups([&](TPopupMenu* M) -> TMenuItem* {
      opened = M;
      return nullptr;
    });
    bar->RunHotKeyAction(action);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->PopupPoint().X, 0);
    EXPECT_EQ(opened->PopupPoint().Y, 0);
    const TPopupMenu* expected = action == 3    ? bar->Menus().JotletMenu
                                 : action == 40 ? bar->Menus().BookmarksMenu
                                                : bar->Menus().ToolsMenu;
    EXPECT_EQ(opened, expected);
  }
  // The shortcut texts.
  EXPECT_EQ(HotKeyTextToShortCut(u"Shift+F5"), ShortCut(VK_F1 + 4, scShift));
  EXPECT_EQ(HotKeyTextToShortCut(u"Ctrl+Space"), ShortCut(VK_SPACE, scCtrl));
  EXPECT_EQ(HotKeyTextToShortCut(u"Hyper+K"), 0);
  EXPECT_EQ(HotKeyTextToShortCut(u""), 0);
}

// A page address dragged from another program onto the bar: the bookmark
// editor opens for it once the drop has returned.
class TBookmarkEditorWindows : public TRecordingCommandWindows {
public:
  void OpenNewBookmarkEditor(const TNewBookmark& Bookmark) override {
    Log("bookmark [" + UTF8Encode(Bookmark.URL) + "] [" + UTF8Encode(Bookmark.Title) + "]");
  }
};

TEST_F(SmallMainTest, ADropIsTakenOnlyWhileConnectedAndOpensTheEditorAfterwards) {
  dm->Settings.StartInSection = 99;
  dm->Settings.ShowOrganizerMiniBar = true;
  auto* bar = NewBar();
  TBookmarkEditorWindows editors;
  dm->CommandWindows = &editors;
  TExternalDropData page;
  page.HasURL = true;
  page.URL = u"https://example.org/";
  page.Title = u"Example";
  Calls.clear();
  EXPECT_TRUE(VclTest::DropExternal(bar, 300, 10, page));
  EXPECT_EQ(bar->DroppedURL, u"https://example.org/");
  EXPECT_EQ(bar->DroppedTitle, u"Example");
  // Not inside the drop: the message comes afterwards.
  EXPECT_TRUE(Calls.empty());
  VclTest::RunPostedMessages();
  EXPECT_EQ(Calls, std::vector<std::string>{"bookmark [https://example.org/] [Example]"});
  // Text alone is accepted but makes no bookmark; nothing at all is refused.
  TExternalDropData text;
  text.HasText = true;
  text.Text = u"just words";
  Calls.clear();
  EXPECT_TRUE(VclTest::DropExternal(bar, 300, 10, text));
  VclTest::RunPostedMessages();
  EXPECT_TRUE(Calls.empty());
  EXPECT_FALSE(VclTest::DropExternal(bar, 300, 10, TExternalDropData{}));
  // Without a connection nothing is accepted, and a late message does nothing.
  bar->DropDone(u"https://example.org/other", u"Other");
  dm->CloseDatabase();
  EXPECT_FALSE(VclTest::DropExternal(bar, 300, 10, page));
  VclTest::RunPostedMessages();
  EXPECT_TRUE(Calls.empty());
  dm->CommandWindows = &Windows;
}

// ---- alerts, notes, status texts, speech ----------------------------------

TEST_F(SmallMainTest, AnAlertIsHeadedByTheClockReplacesTheLastAndColoursItsLinks) {
  dm->Settings.StartInSection = 99;
  auto* bar = NewBar();
  bar->AlertClock = [] { return EncodeDate(2026, 3, 2) + EncodeTime(14, 5, 0, 0); };
  bar->ShowAlert(25, u"First");
  bar->ShowAlert(25, u"Database <b>saved</b>");
  TAlertWindow* alert = bar->AlertWindow;
  EXPECT_EQ(alert->MessageCount(), 1);
  EXPECT_EQ(alert->MessageImage(), 35);
  EXPECT_EQ(alert->MessageHtml(), u"<font size=\"1\"><i>" + UTF8Decode(FormatDateTime("t, dddd, dddddd", EncodeDate(2026, 3, 2) + EncodeTime(14, 5, 0, 0))) +
                                      u"</i></font><BR><BR><font size=\"3\">Database <b>saved</b></font>");
  EXPECT_TRUE(alert->Visible());
  EXPECT_EQ(alert->LinkColor(), RGB(180, 180, 255));
  alert->SetWindowColor(clWhite);
  bar->ShowAlert(25, u"<a href=\"vellumix://tasks\">Open</a>");
  EXPECT_EQ(alert->LinkColor(), RGB(0, 0, 128));
  // The six positions.
  const TRect work = Screen->WorkAreaRect();
  for (Integer position = 0; position < 6; ++position) {
    SCOPED_TRACE(position);
    alert->SetWindowPosition(position);
    alert->PopupPosition = TPoint{7, 9};
    bar->ShowAlert(25, u"Where");
    const bool right = position == 1 || position == 3, bottom = position == 2 || position == 3;
    if (position == 4) {
      EXPECT_EQ(alert->Left(), 7);
      EXPECT_EQ(alert->Top(), 9);
    } else if (position == 5) {
      EXPECT_EQ(alert->Left(), work.Left + (work.Width() - alert->Width()) / 2);
    } else {
      EXPECT_EQ(alert->Left(), right ? work.Right - alert->Width() : work.Left);
      EXPECT_EQ(alert->Top(), bottom ? work.Bottom - alert->Height() : work.Top);
    }
  }
  // A click on a link: the dispatcher takes its own schemes; any other
  // address opens in a new tab of browser window 1.
  alert->SetWindowColor(0);
  for (const char16_t* address : {u"section://3", u"vellumix://tasks"}) {
    SCOPED_TRACE(UTF8Encode(address));
    bar->ShowAlert(25, u"Look: <a href=\"" + WideString(address) + u"\">Open the tasks</a>");
    const TAlertRun* link = nullptr;
    for (const TAlertRun& run : alert->Runs())
      if (!run.Link.empty()) link = &run;
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(VclTest::GrabPng(alert, ShotFile("MiniBar_alert.png")));
    Calls.clear();
    VclTest::Click(alert, link->Bounds.Left + 2, link->Bounds.Top + 2);
    EXPECT_FALSE(alert->Visible());
    if (address[0] == u's')
      EXPECT_EQ(Calls, std::vector<std::string>{"section 3"});
    else
      EXPECT_EQ(Calls, (std::vector<std::string>{"new 1", "show 1", "go 1 vellumix://tasks"}));
  }
}

// A note sent to the note server over loopback, then announced by mode.
TEST_F(SmallMainTest, AReceivedNoteIsAnnouncedByItsModeWithTheSenderEscaped) {
  dm->Settings.StartInSection = 99;
  auto* bar = NewBar();
  fs::create_directories(Folder / "Data Files/Jotlets/Received Notes");
  dm->IdTCPServer1().Bindings = {TIdSocketHandle{"127.0.0.1", 0}};
  dm->SetNoteServerActive(true);
  const Word port = dm->IdTCPServer1().Bindings[0].Port;
  auto send = [&](const AnsiString& Sender, const AnsiString& Name) {
    TIdIOHandlerSocket io;
    io.Host = "127.0.0.1";
    io.Port = port;
    io.ReadTimeout = 5000;
    io.Open();
    EXPECT_EQ(io.ReadLn(), "Login:");
    io.WriteLn(Sender + "|" + Name);
    EXPECT_EQ(io.ReadLn(), "-ok");
    io.WriteLn("Jotlet/4");
    io.Write("note");
    try {
      io.ReadBytes(1);
    } catch (const EIdException&) {
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (dm->NoteConnectionCount() != 0 && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The arrival message, posted by the connection's thread.
    VclTest::RunPostedMessages();
  };
  dm->Settings.ShowRecdNoteMode = 1;
  send("Eve <a href=\"x\">", "Plan & more.jtl");
  const WideString file = dm->ReceivedNoteFile();
  ASSERT_FALSE(file.empty());
  ASSERT_TRUE(bar->AlertWindow->Visible());
  const WideString html = bar->AlertWindow->MessageHtml();
  EXPECT_NE(html.find(u"You have received a new Jotlet from <b>Eve &lt;a href=&quot;x&quot;&gt;</b>:<BR><BR>Plan &amp; more<BR>"),
            WideString::npos) << UTF8Encode(html);
  EXPECT_NE(html.find(u"\"><b>Show Jotlet...</b></a><BR><BR><BR>"), WideString::npos);
  // The link reaches the dispatcher, which opens the note.
  const TAlertRun* link = nullptr;
  for (const TAlertRun& run : bar->AlertWindow->Runs())
    if (!run.Link.empty()) link = &run;
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->Link, u"jotletrecd://" + file);
  Calls.clear();
  VclTest::Click(bar->AlertWindow, link->Bounds.Left + 2, link->Bounds.Top + 2);
  EXPECT_EQ(Calls, std::vector<std::string>{"jotlet " + UTF8Encode(file)});
  // 2 opens the note; 0 announces nothing.
  bar->AlertWindow->Hide();
  Calls.clear();
  dm->Settings.ShowRecdNoteMode = 2;
  send("Bob", "Second.jtl");
  EXPECT_EQ(Calls, std::vector<std::string>{"jotlet " + UTF8Encode(dm->ReceivedNoteFile())});
  EXPECT_FALSE(bar->AlertWindow->Visible());
  Calls.clear();
  dm->Settings.ShowRecdNoteMode = 0;
  send("Carol", "Third.jtl");
  EXPECT_TRUE(Calls.empty());
  EXPECT_FALSE(bar->AlertWindow->Visible());
  dm->SetNoteServerActive(false);
}

TEST_F(SmallMainTest, StatusTextsReachEverySectionWindow) {
  dm->Settings.StartInSection = 99;
  auto* bar = NewBar();
  TStatusWindow mail, home;
  dm->SectionForms[9] = &mail;
  dm->SectionForms[0] = &home;
  bar->SetStatusText(u"Two\r\nlines");
  EXPECT_EQ(mail.Caption->Caption(), u"Two lines ");
  EXPECT_EQ(home.Caption->Caption(), u"Two lines ");
  EXPECT_EQ(mail.Caption->ImageIndex(), 453);
  bar->SetStatusText(u"");
  EXPECT_EQ(home.Caption->Caption(),
            u"Current Database: " + UTF8Decode(dm->VxOrg().GetDatabaseFileName()) + u" ");
  EXPECT_EQ(home.Caption->ImageIndex(), 6);
  // Silent while mail work runs.
  dm->MailReceiving = true;
  bar->DisplayAppHint(nullptr);
  EXPECT_EQ(home.Caption->ImageIndex(), 6);
  dm->MailReceiving = false;
  dm->SectionForms[9] = nullptr;
  dm->SectionForms[0] = nullptr;
  dm->CloseDatabase();
  ASSERT_FALSE(dm->DatabaseOpen());
  dm->SectionForms[0] = &home;
  bar->SetStatusText(u"");
  EXPECT_EQ(home.Caption->Caption(), u"No Database is connected ");
  dm->SectionForms[9] = nullptr;
  dm->SectionForms[0] = nullptr;
  // Speech through the voice.
  bar->Voice = std::make_unique<TFakeVoice>();
  Calls.clear();
  bar->Speak(u"Hello");
  EXPECT_EQ(Calls, std::vector<std::string>{"speak Hello"});
}

class TFixedClock : public TReminderClock {
public:
  TDateTime Now() override { return Time; }
  TDateTime Time = 0;
};

TEST_F(SmallMainTest, TheReminderTimerChimesAlertsAndShowsReminders) {
  dm->Settings.StartInSection = 99;
  auto* bar = NewBar();
  ASSERT_TRUE(dm->DatabaseOpen());
  EXPECT_EQ(dm->ChimeSound, &bar->Sound());
  ASSERT_NE(dm->ReminderShell, nullptr);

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
  dm->ReminderTimerTimer();
  EXPECT_TRUE(bar->AlertWindow->Visible());
  EXPECT_NE(bar->AlertWindow->MessageText().find(u"This is your hourly chime reminder."), WideString::npos);
  EXPECT_EQ(bar->Sound().LastResult(), TSoundResult::Playing);
  bar->Sound().Player().WaitAll();
  EXPECT_EQ(bar->Sound().Player().FramesPlayed(), 1200u);
  auto* reminders = dynamic_cast<TTaskReminderForm*>(dm->TaskReminderWindow());
  ASSERT_NE(reminders, nullptr);
  ASSERT_EQ(reminders->Rows().size(), 1u);
  EXPECT_EQ(reminders->Rows()[0].ItemId, 41);

  // The alert's own sound only with the setting and a file.
  settings.PlaySoundOnAlert = true;
  settings.PlaySoundOnAlertFile = UTF8Decode(Folder / "no such sound.wav");
  bar->ShowAlert(25, u"Database <b>saved</b>");
  EXPECT_EQ(bar->Sound().LastResult(), TSoundResult::MissingFile);
  settings.PlaySoundOnAlertFile = UTF8Decode(chime);
  bar->ShowAlert(25, u"Again");
  EXPECT_EQ(bar->Sound().LastResult(), TSoundResult::Playing);
  settings.PlaySoundOnAlert = false;
  settings.PlaySoundOnAlertFile = UTF8Decode(Folder / "no such sound.wav");
  bar->ShowAlert(25, u"Quiet");
  EXPECT_EQ(bar->Sound().LastResult(), TSoundResult::Playing);
  dm->ReminderClock = nullptr;
}

}  // namespace

namespace {

// A browser control of the test: it records what the hook asks of it.
class TTestBrowserControl : public TPanel, public TBrowserInput {
public:
  explicit TTestBrowserControl(TComponent* AOwner) : TPanel(AOwner) { SetTabStop(true); }
  bool HasBrowser() override { return true; }
  void GoBack() override { Log("back"); }
  void GoForward() override { Log("forward"); }
  void ChangeZoom(double Delta) override { Log("zoom " + std::to_string(Delta).substr(0, 4)); }
};

// The browser window of the test: its body panel two levels below it.
class TTestBrowserWindow : public TForm, public TBrowserInput {
public:
  explicit TTestBrowserWindow(TComponent* AOwner) : TForm(AOwner, 0) {}
  bool HasBrowser() override { return true; }
  void GoBack() override { Log("window back"); }
  void GoForward() override { Log("window forward"); }
  void ChangeZoom(double) override {}
};

TEST_F(SmallMainTest, TheInputHookFocusesZoomsAndGoesBackAndForward) {
  dm->Settings.StartInSection = 99;
  auto* bar = NewBar();
  ASSERT_TRUE(static_cast<bool>(Application->OnMessage));
  auto* window = new TTestBrowserWindow(Application);
  window->SetBounds(100, 100, 400, 300);
  auto* edit = new TEdit(window);
  edit->SetParent(window);
  edit->SetBounds(10, 10, 100, 22);
  auto* browser = new TTestBrowserControl(window);
  browser->SetParent(window);
  browser->SetBounds(10, 50, 200, 100);
  auto* holder = new TPanel(window);
  holder->SetParent(window);
  holder->SetBounds(220, 50, 150, 100);
  auto* body = new TPanel(window);
  body->SetName("PanelBrowserBody");
  body->SetParent(holder);
  body->SetTabStop(true);
  body->SetBounds(5, 5, 100, 50);
  window->Show();
  edit->SetFocus();
  ASSERT_EQ(Screen->ActiveControl(), edit);

  // Ctrl + wheel over the browser that has no focus: focused, zoomed once.
  Calls.clear();
  VclTest::Wheel(browser, 20, 20, 120, {ssCtrl});
  EXPECT_EQ(Screen->ActiveControl(), browser);
  EXPECT_EQ(Calls, std::vector<std::string>{"zoom 0.50"});
  // Now that it has the focus, its own handling applies.
  Calls.clear();
  VclTest::Wheel(browser, 20, 20, -120, {ssCtrl});
  EXPECT_TRUE(Calls.empty());
  // A plain wheel over the edit box focuses it.
  VclTest::Wheel(edit, 5, 5, -120);
  EXPECT_EQ(Screen->ActiveControl(), edit);

  // The extra buttons: back in the focused browser control, forward from the
  // body panel in its browser window.
  auto xbutton = [&](NativeUInt Which) {
    TMessage m;
    m.Msg = WM_XBUTTONDOWN;
    m.WParam = Which;
    bool handled = false;
    Application->OnMessage(m, handled);
    return handled;
  };
  browser->SetFocus();
  Calls.clear();
  EXPECT_TRUE(xbutton(0x20));
  body->SetFocus();
  ASSERT_EQ(Screen->ActiveControl(), body);
  EXPECT_TRUE(xbutton(0x40));
  EXPECT_EQ(Calls, (std::vector<std::string>{"back", "window forward"}));

  // A wheel over no window of the program is dropped.
  TMessage wheel;
  wheel.Msg = WM_MOUSEWHEEL;
  wheel.WParam = static_cast<NativeUInt>(120) << 16;
  wheel.LParam = MakeLParam(5000, 5000);
  bool handled = false;
  Application->OnMessage(wheel, handled);
  EXPECT_TRUE(handled);
  delete window;
  (void)bar;
}

}  // namespace
