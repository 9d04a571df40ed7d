// The settings command through its stand-in dialog: every binding filled
// from the settings file and written back unchanged, the default values
// shown, the conversions, the pages read back only with a database and a
// user, the page the sender asks for, the hot-key and window hooks, the
// live changes and "&Cancel", and the dialog opened from the MiniBar on a
// real database, pictured and driven through its controls.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ShellTestSupport.h"
#include "controls/PlixControls.h"
#include "controls/PlixEdit.h"
#include "controls/plixRegistry.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/SettingBindings.h"
#include "datamodule/uDM.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/ShellLauncher.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/FolderPropertiesForm.h"
#include "shell/SettingsForm.h"
#include "shell/ShellCommandWindows.h"
#include "shell/SmallMain.h"
#include "tests/support/CaptionFit.h"

namespace fs = std::filesystem;

namespace {

// Reads the bytes unchanged. A file that cannot be opened gives an empty string rather than an
// error, and AppLines then returns no lines.
std::string ReadAll(const std::string& File) {
  std::ifstream in(File, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The [App] lines of a settings file, in order.
std::vector<std::string> AppLines(const std::string& File) {
  std::istringstream in(ReadAll(File));
  std::vector<std::string> lines;
  std::string line;
  bool app = false;
  while (std::getline(in, line)) {
    // A line starting with a bracket switches collecting on or off and is not collected itself;
    // blank lines are dropped. "[App]", "A=1", "", "[Other]", "B=2" gives just "A=1".
    if (!line.empty() && line[0] == '[') app = line == "[App]";
    else if (app && !line.empty()) lines.push_back(line);
  }
  return lines;
}

// Nothing leaves for the desktop.
class TQuietLauncher : public TShellLauncher {
public:
  bool OpenDocument(const WideString&) override { return true; }
  bool StartProgram(const AnsiString&, const std::vector<AnsiString>&) override { return true; }
  // Reports -1 and leaves the output string untouched, so a caller that asks the desktop something
  // gets no answer. The default mail client test depends on this.
  Integer RunProgram(const AnsiString&, const std::vector<AnsiString>&, AnsiString*) override { return -1; }
};

// An item editor without a window. Kind can be changed, so that one object poses as a task editor
// and another as an editor the task label must not reach.
class TTaskEditor : public TItemEditorWindow {
public:
  TItemEditorKind Kind = ekTask;
  TItemEditorKind EditorKind() const override { return Kind; }
  Integer EditedId() const override { return 1; }
  void BringToFront() override {}
  void ShowCustomDateLabel(const WideString& Label) override { Labels.push_back(UTF8Encode(Label)); }
  std::vector<std::string> Labels;
};

// Hands out whatever list a test puts into Editors. The pointers are borrowed: the editors belong
// to the test that fills the list.
class TWindows : public TShellCommandWindows {
public:
  std::vector<TItemEditorWindow*> ItemEditors() override { return Editors; }
  std::vector<TItemEditorWindow*> Editors;
};

// A sticky note with fixed answers for its file, place and size. Calls to SetAlwaysOnTop are the
// ones it records, in order, so a test sees both the value and how often it was applied.
class TNote : public TJotletWindow {
public:
  WideString OpenFileName() const override { return u"a.jtl"; }
  bool OpenFile(const WideString&) override { return true; }
  Integer WindowState() const override { return 0; }
  void SetWindowState(Integer) override {}
  bool Zoomed() const override { return false; }
  Integer Left() const override { return 0; }
  Integer Top() const override { return 0; }
  Integer Width() const override { return 100; }
  Integer Height() const override { return 100; }
  void SetBounds(Integer, Integer, Integer, Integer) override {}
  void Show() override {}
  void SetAlwaysOnTop(bool OnTop) override { Topmost.push_back(OnTop); }
  std::vector<bool> Topmost;
};

// Reports the one note it owns as open, so a setting applied to open notes has exactly one
// receiver. Making a new window yields null.
class TNotes : public TJotletWindows {
public:
  std::vector<TJotletWindow*> OpenWindows() override { return {&Note}; }
  TJotletWindow* NewWindow() override { return nullptr; }
  TNote Note;
};

// The process-wide theme and number formatting, put back after each test.
struct TProgramWideValues {
  // The member initialisers take the snapshot at construction. As a fixture member it is therefore
  // filled before SetUp makes a data module, which may change these variables.
  TColor Base = ThemeBtnFace, Tint = MainThemeIconTintColor;
  WideString Font = MainThemeFontName, MenuFont = MainThemeMenuFontName;
  Integer Size = MainThemeFontSize, MenuSize = MainThemeMenuFontSize;
  AnsiString Currency = FormatSettings.CurrencyString;
  // Puts back plain variables by assignment and the base colour through SetThemeColor, as the last
  // step, when the fonts and the tint already have their former values.
  void Restore() const {
    MainThemeIconTintColor = Tint;
    MainThemeFontName = Font;
    MainThemeMenuFontName = MenuFont;
    MainThemeFontSize = Size;
    MainThemeMenuFontSize = MenuSize;
    FormatSettings.CurrencyString = Currency;
    SetThemeColor(Base);
  }
};

// Gives each test a data module on its own folder, a launcher that starts nothing and empty window
// lists. Tests usually open the MiniBar for a database, run the command through RunSettings with a
// callback that works the dialog, then compare dm->Settings with the stored file.
class SettingsCommandTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    // The quiet launcher goes in before the data module is made, so that nothing started while it
    // is being built reaches the desktop. The former launcher is kept for TearDown.
    FormerLauncher = SetShellLauncher(&Launcher);
    MakeProgramDataModule(Folder);
    dm->MakerWebAddress = "http://127.0.0.1:9/harlaxon/";
    dm->CommandWindows = &Windows;
    // Answers "no administrator" by default, which keeps the box for the default mail client
    // disabled. A test that needs the box replaces this hook.
    dm->SettingsHooks.UserIsAdministrator = [] { return false; };
  }
  // Takes things down in the reverse of their dependence: the MiniBar, then the data module, then
  // the launcher and the program-wide values. The values come after the data module, so nothing it
  // does while being destroyed can alter them again.
  void TearDown() override {
    delete SmallMain;
    if (dm != nullptr) {
      // The data module borrows these lists. A list local to a test, such as notes, has already
      // gone out of scope here, so the pointers are withdrawn before the module is destroyed.
      dm->CommandWindows = nullptr;
      dm->JotletWindows = nullptr;
    }
    delete dm;
    dm = nullptr;
    SetShellLauncher(FormerLauncher);
    ProgramWide.Restore();
    fs::current_path(FormerFolder);
    unsetenv("XDG_CONFIG_HOME");
    ShellTest::TearDown();
  }
  // A data module made again on the settings file, as the next run would.
  void Restart() {
    // The window list and the hooks belong to the data module object and are lost with it. The
    // fixture's own are set again here; a test that needs further hooks must set them after
    // calling Restart.
    delete SmallMain;
    delete dm;
    dm = new Tdm(nullptr);
    dm->SetFolders(TAppFolders::InFolder(Folder.Path()));
    dm->DataModuleCreate();
    dm->MakerWebAddress = "http://127.0.0.1:9/harlaxon/";
    dm->CommandWindows = &Windows;
    dm->SettingsHooks.UserIsAdministrator = [] { return false; };
  }
  // The MiniBar on the last database (made from the template and signed in
  // with the built-in login).
  void OpenMiniBar() {
    // No pointer is kept: TearDown and Restart delete the window through SmallMain. The ASSERTs
    // below leave this helper but not the calling test, which goes on with the failure recorded.
    new TSmallMain(nullptr);
    ASSERT_TRUE(dm->DatabaseOpen());
    ASSERT_TRUE(dm->SignInState().SignedIn);
    dm->CommandWindows = &Windows;
  }
  // Runs the command; Answer works the dialog and closes it (or it is
  // cancelled).
  void RunSettings(std::function<void(TSettingsForm&)> Answer, TObject* Sender = nullptr) {
    // Tells a dialog that opened from one that did not. The ASSERT_NE in the answer returns from
    // the lambda alone, so without this flag a command that shows nothing would pass unnoticed.
    bool shown = false;
    VclTest::AnswerModal([&](TCustomForm* Form) {
      auto* form = dynamic_cast<TSettingsForm*>(Form);
      ASSERT_NE(form, nullptr);
      shown = true;
      Answer(*form);
    });
    // With a sender the handler is called directly, so that the sender's Tag can choose the page;
    // otherwise the command runs through its action, as a menu would run it.
    if (Sender != nullptr) dm->actSettingsExecute(Sender);
    else dm->actSettings->Execute();
    EXPECT_TRUE(shown);
  }
  static void PressOK(TSettingsForm& Form) { VclTest::Click(Form.MMButton2, 5, 5); }
  static void PressCancel(TSettingsForm& Form) { VclTest::Click(Form.ButtonCancel, 5, 5); }
  // Gives null both for an unknown name and for a control of another class, so callers check the
  // result before using it.
  static TplixEdit* EditOf(TSettingsForm& Form, const char* Name) {
    return dynamic_cast<TplixEdit*>(Form.ControlWindow(Name));
  }
  static void Retype(TSettingsForm& Form, const char* Name, const WideString& Text) {
    TplixEdit* edit = EditOf(Form, Name);
    ASSERT_NE(edit, nullptr) << Name;
    // The control's page is brought up first, because the text is typed into the visible control
    // like a user's input and not just assigned.
    Form.ShowPage(FindSettingBinding(Name)->Page);
    // Emptied first, so that the typed text replaces the old one: 25 typed into a field holding 10
    // must give 25 and not a mixture of both.
    edit->SetText(WideString());
    VclTest::TypeText(edit, Text);
  }
  static void Choose(TSettingsForm& Form, const char* Name, Integer Index) {
    auto* group = dynamic_cast<TplixRadioGroup*>(Form.ControlWindow(Name));
    ASSERT_NE(group, nullptr) << Name;
    Form.ShowPage(FindSettingBinding(Name)->Page);
    // Index is the position of the button, not the value that gets stored. Position 14 of the
    // start section group, for example, is stored as 98.
    VclTest::Click(group->Buttons(Index), 4, 6);
  }
  // Flips the box from whatever state it is in, so the outcome depends on the value the dialog was
  // filled with; a second call in a later dialog turns it back.
  static void Toggle(TSettingsForm& Form, const char* Name) {
    Form.ShowPage(FindSettingBinding(Name)->Page);
    VclTest::Click(Form.ControlWindow(Name), 4, 6);
  }
  std::string SettingsFile() const { return dm->Folders().SettingsFileName(); }
  // Opens the settings file through a store of its own, so the result is what was really written
  // and not what the data module holds in memory. A missing "App" key is reported as a failure and
  // is not created.
  Integer StoredInteger(const char* Key) {
    TplixRegistry store(SettingsFile());
    EXPECT_TRUE(store.OpenKey("App", false));
    return store.ReadInteger(Key);
  }

  fs::path FormerFolder = fs::current_path();
  TProgramWideValues ProgramWide;
  TTestFolder Folder{"settings-command"};
  TQuietLauncher Launcher;
  TShellLauncher* FormerLauncher = nullptr;
  TWindows Windows;
};

// A value of each binding's field that is not its default, set through
// the binding; the alert window's values come from its hook.
void SetNonDefaults(Tdm& Dm) {
  for (const TSettingBinding& b : SettingBindings()) {
    // Null for a binding without a single field of its own. The cases that work on an action, on
    // the recent list or on the Fields list do without it.
    void* field = b.Field != nullptr ? b.Field(Dm) : nullptr;
    // Conversions with special rules come first and end with continue, which moves on to the next
    // binding. Plain values and font sizes leave the switch with break and are set further down by
    // kind or type.
    switch (b.Conversion) {
      case cvRecentListPath: Dm.mruDatabases->SetHidePathExtension(true); continue;
      case cvAutoRefreshAction: Dm.actAutoRefreshCalendar->SetChecked(true); continue;
      // One control can stand for several fields: the POP3 timeout box also sets the SMTP timeout.
      // All of them get the same 25000 ms, shown as 25, since differing values could not survive
      // the way through one control.
      case cvSecondsToMs:
        *static_cast<Integer*>(field) = 25000;
        for (TSettingField other : b.Fields) *static_cast<Integer*>(other(Dm)) = 25000;
        continue;
      // A whole number of seconds, so nothing is lost on the way: 12000 ms is shown as 12 and
      // saved as 12000 again.
      case cvSecondsOfMs: *static_cast<Integer*>(field) = 12000; continue;
      // 40 minutes are 2400000 ms. The value is a whole number of minutes and lies above the least
      // interval of 300000 ms; a smaller one would be raised on OK and the files would differ.
      case cvMinutesToMs: *static_cast<Integer*>(field) = 40 * 60000; continue;
      // 1 is what an unticked "only open tasks" box stores; the default is 2, the ticked state.
      case cvTaskOverlay: *static_cast<Integer*>(field) = 1; continue;
      // One stored number holds both the sort field and its direction: 2 is by name, descending.
      // The order control's binding, next in the switch, therefore has nothing left to set.
      case cvJournalSortField: *static_cast<Integer*>(field) = 2; continue;
      case cvJournalSortOrder: continue;
      case cvOneOfBooleans: {
        // The last choice that is not the current one.
        Integer current = -1;
        // Finds which of the Booleans is set. With none set current stays -1, which is a valid
        // state and not an error: the message images group starts out that way.
        for (std::size_t i = 0; i < b.Fields.size(); ++i)
          if (*static_cast<bool*>(b.Fields[i](Dm))) current = static_cast<Integer>(i);
        // With three fields and none set, the last one, index 2, is chosen; if index 2 is already
        // set, index 0 is taken. Either way the choice changes and the loop below leaves exactly
        // one field true.
        const Integer wanted = current == static_cast<Integer>(b.Fields.size()) - 1 ? 0 : static_cast<Integer>(b.Fields.size()) - 1;
        for (std::size_t i = 0; i < b.Fields.size(); ++i)
          *static_cast<bool*>(b.Fields[i](Dm)) = static_cast<Integer>(i) == wanted;
        continue;
      }
      case cvHotKeyText: *static_cast<WideString*>(field) = u"Ctrl+Alt+K"; continue;
      case cvStartURL: *static_cast<WideString*>(field) = u"https://start.example/"; continue;
      case cvPlain:
      case cvFontSize: break;
    }
    // An engine is a name and an address that belong together, so both are set to an entry that
    // differs from the default DuckDuckGo.
    if (b.Kind == skSearchEngine) {
      Dm.Settings.DefaultSearchEngine_Name = u"Wikipedia";
      Dm.Settings.DefaultSearchEngine_URL = u"https://en.wikipedia.org/wiki/%s";
      continue;
    }
    // The whole path is stored while the dialog shows just "Bell", so this checks that the path
    // survives a control that does not display it.
    if (b.Kind == skSoundChooser) {
      *static_cast<WideString*>(field) = u"/srv/sounds/Bell.wav";
      continue;
    }
    if (b.Kind == skFontList) {
      *static_cast<WideString*>(field) = u"Courier New";
      continue;
    }
    switch (b.Type) {
      case stBoolean: *static_cast<bool*>(field) = !*static_cast<bool*>(field); break;
      case stInteger: {
        Integer& v = *static_cast<Integer*>(field);
        // Takes the first listed choice that differs from the current value. An arbitrary number
        // might match no button and be lost when the group is read back.
        if (b.Kind == skRadioGroup) {
          for (const TSettingChoice& c : b.Choices)
            if (c.Value != v) {
              v = c.Value;
              break;
            }
        } else if (b.Kind == skSpinEdit) {
          // Stays close to the lower bound: with a minimum of 1 the value becomes 2, or 3 if it
          // was 2 already.
          v = v == b.Min + 1 ? b.Min + 2 : b.Min + 1;
        } else if (b.Kind == skActionMenu) {
          // Action 7 appears in the dialog as "Add a New Task", which the round-trip test checks
          // on the second hot key.
          v = 7;
        } else {
          // What is left takes one fixed number, or a second one where the field holds the first
          // already, so the value changes in either case.
          v = v == 0x123456 ? 0x654321 : 0x123456;
        }
        break;
      }
      case stText:
      // The control's name is part of the text, so two bindings that write into each other's field
      // show up as a difference.
      case stPath: *static_cast<WideString*>(field) = u"Changed " + UTF8Decode(b.Control); break;
      // Times are fractions of a day of 1440 minutes: 7:45 is 465 / 1440, about 0.323, and 21:05
      // in the next case is 1265 / 1440, about 0.878.
      case stFloat: *static_cast<double*>(field) = (7 * 60 + 45) / 1440.0; break;
      case stDateTime: *static_cast<TDateTime*>(field) = (21 * 60 + 5) / 1440.0; break;
      case stList: break;
    }
  }
  // The values other units keep in variables of their own, which the save
  // collects.
  ThemeBtnFace = Dm.Settings.MainThemeColor;
  MainThemeIconTintColor = Dm.Settings.MainThemeIconTintColor;
  MainThemeFontName = Dm.Settings.MainThemeFontName;
  MainThemeFontSize = Dm.Settings.MainThemeFontSize;
  MainThemeMenuFontName = Dm.Settings.MainThemeMenuFontName;
  MainThemeMenuFontSize = Dm.Settings.MainThemeMenuFontSize;
  FormatSettings.CurrencyString = UTF8Encode(Dm.Settings.CurrencyString);
  // The running timer holds the interval too, so it has to agree with the setting; otherwise the
  // first save would not carry the 2400000 ms set above.
  Dm.MailCheckerTimer->SetInterval(static_cast<Cardinal>(Dm.Settings.AutoCheckMailDurationMS));
}

TEST_F(SettingsCommandTest, EveryBindingHasItsControlOnItsPage) {
  // The dialog is built but not run, which is enough to look at its controls and needs no answer.
  TSettingsForm form(dm, true);
  for (const TSettingBinding& b : SettingBindings()) {
    TControl* window = form.ControlWindow(b.Control);
    ASSERT_NE(window, nullptr) << b.Control;
    EXPECT_EQ(window->Name(), b.Control);
    // On its page's panel, inside the page.
    TControl* page = window;
    while (page != nullptr && page->Parent() != &form) page = page->Parent();
    // The climb above stops at the ancestor that sits directly on the form, or at null if there is
    // none. A control placed on the wrong page or outside the form thus fails here.
    EXPECT_EQ(page, form.Page(b.Page)) << b.Control;
    EXPECT_LE(window->Left() + window->Width(), form.Page(b.Page)->Width()) << b.Control;
    EXPECT_LE(window->Top() + window->Height(), form.Page(b.Page)->Height()) << b.Control;
  }
  EXPECT_EQ(FindSettingBinding("no such control"), nullptr);
}

TEST_F(SettingsCommandTest, ANonDefaultValueOfEveryBindingComesBackUnchangedAfterOK) {
  OpenMiniBar();
  // The values are saved once without the dialog and the file's lines kept as the reference. After
  // a restart the dialog is opened and left with OK; anything it fails to show or read back
  // correctly changes a line.
  SetNonDefaults(*dm);
  // The next run is to open the database again.
  dm->Settings.OpenLastDatabase = true;
  // In order: position, display time in milliseconds, then start, end and font colour. These
  // values do not come from the settings object but pass through the two hooks below.
  TAlertWindowSettings alert{1, 12000, 0x112233, 0x445566, 0x778899};
  dm->SaveSettings();
  const std::vector<std::string> before = AppLines(SettingsFile());
  Restart();
  // The database is opened again before the dialog runs, because the pages that belong to a
  // database are read back only when one is open.
  OpenMiniBar();
  TAlertWindowSettings applied{};
  // Returning true tells the command that the values were filled in. Both hooks are set after
  // Restart, which replaced the data module and its hooks.
  dm->SettingsHooks.ReadAlertWindow = [&](TAlertWindowSettings& V) {
    V = alert;
    return true;
  };
  dm->SettingsHooks.ApplyAlertWindow = [&](const TAlertWindowSettings& V) { applied = V; };
  RunSettings([&](TSettingsForm& Form) {
    // A few values as shown, in the controls' own terms.
    EXPECT_EQ(Form.Control("spPOP3ConnectTimeout")->Value(), 25);
    EXPECT_EQ(Form.Control("spAutoCheckMail")->Value(), 40);
    EXPECT_EQ(Form.Control("HotKey1")->Text(), u"Ctrl+Alt+K");
    EXPECT_EQ(Form.Control("smHKAction2")->Text(), u"Add a New Task");
    EXPECT_EQ(Form.Control("edStartingURL")->Text(), u"https://start.example/");
    EXPECT_EQ(Form.Control("cbSoundFile")->Text(), u"Bell");
    EXPECT_EQ(Form.Control("spAlertWindowDisplayTime")->Value(), 12);
    EXPECT_EQ(Form.Control("teTaskReminderTime")->Text(), u"07:45");
    EXPECT_EQ(Form.Control("edBirthdayReminderTime")->Text(), u"21:05");
    PressOK(Form);
  });
  // The lists are compared in order, so a key that is lost, added, moved or rewritten in another
  // form fails as well as a changed value.
  EXPECT_EQ(AppLines(SettingsFile()), before);
  EXPECT_EQ(applied.Position, 1);
  EXPECT_EQ(applied.DisplayTimeMs, 12000);
  EXPECT_EQ(applied.StartColor, 0x112233);
  EXPECT_EQ(applied.EndColor, 0x445566);
  EXPECT_EQ(applied.FontColor, 0x778899);
}

TEST_F(SettingsCommandTest, WithoutASettingsFileTheDialogShowsThePartsDefaultsAndOKKeepsThem) {
  OpenMiniBar();
  // Opening the database has not written the file, so what the dialog shows next can only be
  // defaults.
  ASSERT_FALSE(fs::exists(SettingsFile()));
  // Control, and the value it shows (1/0 for boxes, the stored value of a
  // group's choice, the number of a spin edit) or its text.
  const std::map<std::string, Integer> values = {
      {"LuCheckBox1", 0}, {"cbShowMiniBar", 0}, {"rgStartInSection", 1}, {"cbOpenLastDatabase", 1},
      {"cbCheckMailAtOpen", 0}, {"cbCheckForNewUpdates", 1}, {"LuCheckBox11", 0}, {"rgSysTrayClickAction", 1},
      {"rgCalTimeFormat", 1}, {"cbAutoRefreshCalendar", 0}, {"spAutoRefreshCalendarMins", 30},
      {"cbPlayPreviewSound", 1}, {"cbEnableAlarmForNewEvents", 1}, {"rgFirstWeekOfYear", 0},
      {"cbShowWeekNumbers", 1}, {"rgStartOfWeek", 2}, {"rgDialler", 1}, {"LuCheckBox12", 1},
      {"cbOverlayBirthdaysOnCalendar", 1}, {"cbUseBirthdayReminder", 1}, {"cbOverlayAnnivsOnCalendar", 1},
      {"cbUseAnnivsReminder", 1}, {"ColorPickerButton1", 0}, {"spFontSize", 10}, {"cbAutoMarkURLs", 0},
      {"rgStrictDomains", 0}, {"cbURLsBold", 0}, {"cbURLsItalic", 0}, {"cbURLsUnderlined", 1},
      {"cbURLsOverlined", 0}, {"cpURLsTextColor", 0xFF0000}, {"rgHyperlinkClickMode", 0},
      {"cbOverlayJournalsOnCalendar", 1}, {"rgJournalSortField", 3}, {"rgJournalSortOrder", 1},
      {"rgTaskTimeFormat", 1}, {"cbTaskAutoClosedOnComplete", 1}, {"cbTaskAutoStartDate", 1},
      {"cbTaskAlarmDateAs", 1}, {"rgTaskAlarmDate", 3}, {"cbOnlyShowOpenTasks", 1},
      {"rgOverlayTasksWithNoDueDate", 1}, {"rgVaultLock", 0}, {"spVaultTimeout", 30}, {"rbVaultLockMinimize", 0},
      {"rgThumbnail", 1}, {"spPOP3ConnectTimeout", 10}, {"cbAutoCheckMail", 0}, {"spAutoCheckMail", 30},
      {"cbHideMailCheckProgress", 0}, {"cbCheckReceivedMailAgainstDNSBL", 0}, {"cbCheckDefaultMailClient", 0},
      {"cbUseMessages", 1}, {"cbOpenMessOnDblClick", 0}, {"cbConfirmBestGuessAccount", 1},
      {"cbAlwaysEmptyTrash", 0}, {"rgMessageImages", -1}, {"cbShowEmptyFlagMarkers", 1}, {"LuCheckBox9", 0},
      {"cbShowFullPathnameofFileLinks", 1}, {"LuCheckBox10", 0}, {"cbHKActive1", 0}, {"smHKAction1", 0},
      {"rgAlertOnSend", 0}, {"rgAlertOnRecv", 3}, {"TBXSpinEditItem1", 1}, {"cbPlaySoundOnAlert", 0},
      {"cbClearAttachmentsBeforeReply", 0}, {"cbClearAttachmentsBeforeForward", 0}, {"rgReplyFormat", 0},
      {"cbIncludePlainMsg", 0}, {"mpColorPickerButton1", 0}, {"mpspFontSize", 12},
      {"rgMailPreviewDisplayType", 0}, {"cbUseLastAddress", 1}, {"cbJotletAlwaysOnTop", 0},
      {"cbIgnoreNotifyDays", 1}, {"spNotifyIgnoreDays", 30}, {"cbAlarmOnTop", 1}, {"rgAlarmActionOnClose", 0},
      {"rgIndexBuildMode", 1}, {"cbAskBeforeLaunchingURL", 1}, {"cbAskBeforeLaunchingMail", 1},
      {"cbAskBeforeLaunchingFile", 1}, {"cbAskCloseBeforeStartingBackup", 1}, {"cbShowExitConfirm", 0},
      {"cbWarnWhenVelmoAlreadyRunning", 1}, {"cbConfirmDeleteItem", 1}, {"cbConfirmMoveItem", 1},
      {"cbEnableDNT", 0}, {"cbEnableMedia", 0}, {"cbEnablePPAPIFlash", 0}, {"rgLaunchURLs", 1},
      {"rgPopupNewPageMode", 1}, {"cbLoadTabOnMouseHover", 1}, {"cbRememberLastBrowserTabsForBookmarks", 1},
      {"cbRememberLastVisited", 1}, {"cbRememberLastDownloaded", 1}, {"cbBlockAdvertsInBrowser", 1},
      {"cbAlwaysEnforceHTTPS", 0}, {"cbShowChimeAlert", 1}, {"cbPlayChime60", 1}, {"cbPlayChime15", 1},
      {"cbPlayChime30", 1}, {"cbPlayChime45", 1}, {"cbFullSearchAsTab", 0}, {"cbHideHelperPanels", 0},
      {"cbAutoHideAddressBar", 0}, {"cbPreferFolderPopup", 0}, {"cbPrettyURLinput", 1}, {"cbSmoothScroll", 1},
      {"cbAnimatedSplitter", 1}, {"spBaseFontSize", 9}, {"spMenuFontSize", 9}, {"cpThemeColor", 0x3A3031},
      {"cpThemeTintColor", static_cast<Integer>(clInactiveCaption)}, {"speAltRowTint", -8},
      {"cbSaveThemeColorPerDatabase", 0}, {"cp0", 0xF5E6D6}, {"cp10", 0xF8F8F8}, {"cp30", 0xC1C5D0},
      {"cp20", 0xC0D1C0}, {"cp40", 0x80FFFF}, {"cp50", 0x80FF80}, {"cp60", 0xFFFFB3}, {"cp70", 0xFFC1FF},
      {"cp80", 0xCECEFF}, {"cp90", 0xFFA395}};
  const std::map<std::string, std::u16string> texts = {
      {"edStartingURL", u"http://127.0.0.1:9/harlaxon/"}, {"LuSEdit1", u"\"New Folder ii\""},
      {"edBirthdayReminderTime", u"00:00"}, {"edAnnivsReminderTime", u"00:00"}, {"lstFonts", u"Tahoma"},
      {"LuSEdit2", u"\"New Folder ii\""}, {"LuSEdit2b", u"\"Note ii\""}, {"LuSEdit4", u"\"Journal ii\""},
      {"teTaskReminderTime", u"08:00"}, {"edTaskCustomDateLabel", u"Tickle date"},
      {"LuSEdit3", u"\"New Folder ii\""}, {"LuSEdit5", u"\"Noteboard ii\""}, {"LuSEdit6", u"\"Planner ii\""},
      {"plixEdit1", u"\"New Folder ii\""}, {"plixEdit2", u"\"New Folder ii\""}, {"plixEdit3", u"\"New Folder ii\""},
      {"plixEdit4", u"\"New Folder ii\""}, {"plixEdit5", u"\"New Folder ii\""}, {"HotKey1", u"None"},
      {"smHKAction1", u"Choose an action"}, {"cbSoundFile", u"Choose Sound"}, {"mplstFonts", u"Tahoma"},
      {"edDefaultCC", u""}, {"edDefaultBCC", u""}, {"edDefaultSubject", u""}, {"smSearchEngine", u"DuckDuckGo"},
      {"edDownloadFolder", u""}, {"cbBaseFont", u"Segoe UI"}, {"cbMenuFont", u"Segoe UI"},
      {"edGenFinancelabCustomText1", u"Text 1"}, {"edGenFinancelabCustomText2", u"Text 2"},
      {"edGenFinancelabCustomText3", u"Text 3"}, {"edGenFinancelabCustomAmount1", u"Paid"},
      {"edGenFinancelabCustomAmount2", u"Outstanding"}, {"edGenFinancelabCustomAmount3", u"Other"},
      {"edGenFinancelabCustomDate1", u"Date 1"}, {"edGenFinancelabCustomDate2", u"Date 2"},
      {"edGenFinancelabCustomDate3", u"Date 3"}};
  // A separate set of defaults for the same folders, kept to compare with what the restarted data
  // module reads from the file.
  TAppSettings defaults;
  defaults.SetDefaults(dm->Folders());
  RunSettings([&](TSettingsForm& Form) {
    for (const auto& [name, value] : values) {
      // The lookup is checked before use: a wrong name in the table ends the answer with that name
      // in the message instead of a null access.
      ASSERT_NE(Form.Control(name.c_str()), nullptr) << name;
      EXPECT_EQ(Form.Control(name.c_str())->Value(), value) << name;
    }
    for (const auto& [name, text] : texts) {
      ASSERT_NE(Form.Control(name.c_str()), nullptr) << name;
      EXPECT_EQ(Form.Control(name.c_str())->Text(), text) << name;
    }
    EXPECT_EQ(Form.Control("smSearchEngine")->Hint(), u"https://duckduckgo.com/?q=%s");
    EXPECT_FALSE(Form.Control("cbCheckDefaultMailClient")->Enabled()) << "only an administrator may tick it";
    PressOK(Form);
  });
  // Saved: the defaults, in the file now.
  EXPECT_EQ(StoredInteger("POP3ConnectTimeout"), 10000);
  EXPECT_EQ(StoredInteger("SMTPConnectTimeout"), 10000);
  EXPECT_EQ(StoredInteger("AutoCheckMailDurationMS"), 1800000);
  EXPECT_EQ(StoredInteger("OverlayTasksOnCalendarType"), 2);
  // The date field and the descending order, shown as 3 and 1, are stored together as the single
  // number 4.
  EXPECT_EQ(StoredInteger("JournalsTreeSortFieldOrder"), 4);
  Restart();
  EXPECT_EQ(dm->Settings.TaskCustomDateLabel, defaults.TaskCustomDateLabel);
  EXPECT_EQ(dm->Settings.DefaultSearchEngine_URL, defaults.DefaultSearchEngine_URL);
}

TEST_F(SettingsCommandTest, ConversionsOfTheControlsAndTheirKeys) {
  OpenMiniBar();
  struct TCase {
    const char* Name;
    Integer JournalField;  // the sort field choice index, -1 for none
    Integer JournalOrder;
    Integer Stored;
  };
  // The journal sort as a table: field choice (date, name, none) and order
  // (ascending, descending) against the stored value, and back.
  const TCase journal[] = {{"none", 2, 0, 0},    {"name up", 1, 0, 1}, {"name down", 1, 1, 2},
                           {"date up", 0, 0, 3}, {"date down", 0, 1, 4}};
  // Each case is stored by one dialog and read back by a second. "date down" clicks positions 0
  // and 1, must store 4, and must show positions 0 and 1 again.
  for (const TCase& c : journal) {
    RunSettings([&](TSettingsForm& Form) {
      Choose(Form, "rgJournalSortField", c.JournalField);
      Choose(Form, "rgJournalSortOrder", c.JournalOrder);
      PressOK(Form);
    });
    EXPECT_EQ(StoredInteger("JournalsTreeSortFieldOrder"), c.Stored) << c.Name;
    RunSettings([&](TSettingsForm& Form) {
      auto* field = dynamic_cast<TplixRadioGroup*>(Form.ControlWindow("rgJournalSortField"));
      auto* order = dynamic_cast<TplixRadioGroup*>(Form.ControlWindow("rgJournalSortOrder"));
      EXPECT_EQ(field->ItemIndex(), c.JournalField) << c.Name;
      // Without a sort field the stored 0 has no direction, so the order group comes back with no
      // button chosen (-1), although ascending was clicked before saving.
      EXPECT_EQ(order->ItemIndex(), c.Stored == 0 ? -1 : c.JournalOrder) << c.Name;
      PressCancel(Form);
    });
  }

  RunSettings([&](TSettingsForm& Form) {
    Retype(Form, "spPOP3ConnectTimeout", u"25");
    // 2 minutes would be 120000 ms, below the least interval, so the checks after the dialog
    // expect 300000 ms, which is 5 minutes, in the file and in the running timer.
    Retype(Form, "spAutoCheckMail", u"2");
    Toggle(Form, "cbOnlyShowOpenTasks");
    // One of the three image Booleans and one of the four reminder ones.
    Choose(Form, "rgMessageImages", 2);
    Choose(Form, "rgTaskAlarmDate", 1);
    Retype(Form, "spFontSize", u"0");
    Retype(Form, "mpspFontSize", u"1001");
    // The "Active" box has to be ticked first, because the key field next to it is disabled while
    // the box is off.
    Toggle(Form, "cbHKActive2");
    Retype(Form, "HotKey2", u"Ctrl+Alt+K");
    EXPECT_EQ(Form.Control("HotKey2")->Text(), u"Ctrl+Alt+K");
    Choose(Form, "rgStartInSection", 14);  // "Blank Tab"
    PressOK(Form);
  });
  EXPECT_EQ(StoredInteger("POP3ConnectTimeout"), 25000);
  EXPECT_EQ(StoredInteger("SMTPConnectTimeout"), 25000);
  EXPECT_EQ(StoredInteger("AutoCheckMailDurationMS"), 300000) << "2 minutes are raised to the least interval";
  EXPECT_EQ(dm->MailCheckerTimer->Interval(), 300000u);
  EXPECT_EQ(StoredInteger("OverlayTasksOnCalendarType"), 1);
  // Position 0 of the group means none of the three, so position 2 is the second Boolean, the one
  // for contacts. The reminder group has no such entry, and its position 1 is the second of four,
  // the start date.
  EXPECT_FALSE(dm->Settings.GetMessagesImagesAlways);
  EXPECT_TRUE(dm->Settings.GetMessagesImagesIfContact);
  EXPECT_FALSE(dm->Settings.GetMessagesImagesIfWhitelist);
  EXPECT_FALSE(dm->Settings.TaskAlarmAsDueDate);
  EXPECT_TRUE(dm->Settings.TaskAlarmAsStartDate);
  EXPECT_FALSE(dm->Settings.TaskAlarmBestGuess);
  EXPECT_FALSE(dm->Settings.TaskAlarmAsCustom);
  EXPECT_EQ(dm->Settings.DefScribFontSize, 10) << "a size of 0 is not taken";
  EXPECT_EQ(dm->Settings.DefMessagesPreviewFontSize, 12) << "a size of 1001 is not taken";
  EXPECT_EQ(dm->Settings.hotkeytext2, u"Ctrl+Alt+K");
  EXPECT_EQ(dm->Settings.hotkeytext1, u"None");
  EXPECT_EQ(StoredInteger("StartInSection"), 98);

  RunSettings([&](TSettingsForm& Form) {
    // The field's text is the readable form; its value is the key code combined with the Ctrl and
    // Alt flags.
    EXPECT_EQ(Form.Control("HotKey2")->Value(), ShortCut('K', scCtrl | scAlt));
    EXPECT_EQ(Form.Control("cbOnlyShowOpenTasks")->Value(), 0);
    Retype(Form, "spAutoCheckMail", u"40");
    // The second click turns the box back on, so the stored overlay type returns from 1 to 2.
    Toggle(Form, "cbOnlyShowOpenTasks");
    Choose(Form, "rgMessageImages", 0);  // never: all three false
    Retype(Form, "HotKey2", u"None");
    PressOK(Form);
  });
  EXPECT_EQ(StoredInteger("AutoCheckMailDurationMS"), 2400000);
  EXPECT_EQ(dm->MailCheckerTimer->Interval(), 2400000u) << "the timer takes it at once";
  EXPECT_EQ(StoredInteger("OverlayTasksOnCalendarType"), 2);
  EXPECT_FALSE(dm->Settings.GetMessagesImagesAlways || dm->Settings.GetMessagesImagesIfContact ||
               dm->Settings.GetMessagesImagesIfWhitelist);
  EXPECT_EQ(dm->Settings.hotkeytext2, u"None");

  // The start choices with their own numbering.
  const Integer numbers[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 98, 99, 100};
  {
    TSettingsForm probe(dm, true);
    // Makes sure that the loop below covers the whole group. A start choice added to the dialog
    // fails here until the table of numbers has its stored value as well.
    ASSERT_EQ(dynamic_cast<TplixRadioGroup*>(probe.ControlWindow("rgStartInSection"))->Items()->Count(), 17);
  }
  // Positions and stored values part after 8: position 9 stores 10, position 13 stores 14, and the
  // last three store 98, 99 and 100.
  for (Integer i = 0; i < 17; ++i) {
    RunSettings([&](TSettingsForm& Form) {
      Choose(Form, "rgStartInSection", i);
      PressOK(Form);
    });
    EXPECT_EQ(StoredInteger("StartInSection"), numbers[i]);
  }
}

TEST_F(SettingsCommandTest, WithoutADatabaseThePagesOfTheDatabaseAreNotReadBack) {
  ASSERT_FALSE(dm->DatabaseOpen());
  // Remembered before the dialog runs, so the checks afterwards compare with what was in force and
  // do not depend on particular defaults.
  const Integer rating = dm->Settings.ListRatingTextColor00;
  const bool themed = dm->Settings.SaveThemeColorPerDatabase;
  RunSettings([&](TSettingsForm& Form) {
    // The tree of a session without a database.
    std::vector<std::u16string> listed;
    for (TVirtualNode* node = Form.vst->GetFirst(); node != nullptr; node = Form.vst->GetNext(node)) {
      EXPECT_TRUE(node->ChildCount() == 0 || Form.vst->Expanded(node)) << "the tree is fully open";
      // Children are listed with four spaces in front, so one list of texts checks both the order
      // and the nesting. The single space before "General" belongs to the caption itself.
      listed.push_back((Form.vst->GetNodeLevel(node) > 0 ? u"    " : u"") + Form.vst->Text(node, 0));
    }
    EXPECT_EQ(listed, (std::vector<std::u16string>{u" General", u"    Chimes", u"    Color and UI behaviour",
                                                    u"    HotKeys", u"Note Editors", u"Web Browsing"}));
    EXPECT_FALSE(Form.ControlWindow("LuSEdit2")->Visible());
    // These controls exist although their pages are missing from the tree, so the test can change
    // them and prove that OK leaves their values out.
    Form.Control("cp0")->SetValue(0x0000FF);
    Toggle(Form, "cbSaveThemeColorPerDatabase");
    Retype(Form, "spPOP3ConnectTimeout", u"60");
    // The other pages are read back.
    Toggle(Form, "cbShowExitConfirm");
    Toggle(Form, "cbJotletAlwaysOnTop");
    Retype(Form, "spFontSize", u"14");
    PressOK(Form);
  });
  EXPECT_EQ(dm->Settings.ListRatingTextColor00, rating) << "the rating colours are not kept";
  EXPECT_EQ(dm->Settings.SaveThemeColorPerDatabase, themed);
  // 60 was typed, but the page was not read back, so the timeout keeps its 10000 ms.
  EXPECT_EQ(dm->Settings.POP3ConnectTimeout, 10000);
  EXPECT_TRUE(dm->Settings.ConfirmVellumixExit);
  EXPECT_TRUE(dm->Settings.JotletAlwaysOnTop);
  EXPECT_EQ(dm->Settings.DefScribFontSize, 14);
}

TEST_F(SettingsCommandTest, TheSendersTagChoosesThePageElseTheOneSavedLast) {
  TComponent sender(nullptr);
  // A bare component is enough as sender, since the Tag is what the command uses to pick the page.
  sender.SetTag(17);
  RunSettings(
      [&](TSettingsForm& Form) {
        EXPECT_EQ(Form.ActivePage(), 17) << "the sticky-note page, which has no tree node";
        EXPECT_TRUE(Form.Page(17)->Visible());
        EXPECT_EQ(Form.vst->FocusedNode(), nullptr);
        // The dialog is left on another page than the one it opened with, and by "&Cancel": the
        // page is remembered even when the settings are not.
        Form.ShowPage(22);
        PressCancel(Form);
      },
      &sender);
  RunSettings([&](TSettingsForm& Form) {
    EXPECT_EQ(Form.ActivePage(), 22) << "the page saved when it closed";
    PressCancel(Form);
  });
  // A tag of 0 counts as no wish and not as a request for page 0, so the remembered page 22 comes
  // up again.
  sender.SetTag(0);
  RunSettings([&](TSettingsForm& Form) {
    EXPECT_EQ(Form.ActivePage(), 22);
    PressCancel(Form);
  }, &sender);
}

TEST_F(SettingsCommandTest, HotKeysAreOffWhileTheDialogIsOpenAndOnAfterItEvenAfterCancel) {
  std::vector<std::string> log;
  dm->SettingsHooks.UnregisterHotKeys = [&] { log.push_back("off"); };
  dm->SettingsHooks.RegisterHotKeys = [&] { log.push_back("on"); };
  // The same steps run once with OK and once with "&Cancel"; the hot keys must be switched the
  // same way, while the values may change only in the OK round.
  for (bool ok : {true, false}) {
    log.clear();
    // Reset for each round, because the OK round leaves the key switched on with action 22.
    dm->Settings.Use_hotkey3 = false;
    dm->Settings.hotkey3action = 0;
    RunSettings([&](TSettingsForm& Form) {
      log.push_back("dialog");
      // The key fields and action menus follow their "Active" boxes.
      EXPECT_FALSE(Form.Control("HotKey3")->Enabled());
      Toggle(Form, "cbHKActive3");
      EXPECT_TRUE(Form.Control("HotKey3")->Enabled());
      EXPECT_TRUE(Form.Control("smHKAction3")->Enabled());
      // Picks the entry by its Tag, which is the action number that gets stored, and not by its
      // position. Without a match null is returned.
      VclTest::AnswerPopups([](TPopupMenu* Menu) -> TMenuItem* {
        for (Integer i = 0; i < Menu->Items()->Count(); ++i)
          if (Menu->Items()->Items(i)->Tag() == 22) return Menu->Items()->Items(i);
        return static_cast<TMenuItem*>(nullptr);
      });
      VclTest::Click(Form.ControlWindow("smHKAction3"), 5, 5);
      // Takes the answer away again, so that it cannot act on a later popup menu.
      VclTest::AnswerPopups(nullptr);
      EXPECT_EQ(Form.Control("smHKAction3")->Text(), u"Go to Tasks");
      ok ? PressOK(Form) : PressCancel(Form);
    });
    // "off" before "dialog" shows that the keys are released before the dialog opens, and "on"
    // that they are registered again once it has closed.
    EXPECT_EQ(log, (std::vector<std::string>{"off", "dialog", "on"}));
    EXPECT_EQ(dm->Settings.Use_hotkey3, ok);
    EXPECT_EQ(dm->Settings.hotkey3action, ok ? 22 : 0);
  }
}

TEST_F(SettingsCommandTest, AfterOKTheWindowsTakeTheirSettingsAndTheFileIsWritten) {
  OpenMiniBar();
  std::vector<std::string> log;
  dm->SettingsHooks.SetReminderWindowOnTop = [&](bool On) { log.push_back(On ? "alarm on top" : "alarm not on top"); };
  dm->SettingsHooks.ApplyDateNavigators = [&](Integer Start, Integer First, bool Numbers) {
    log.push_back("navigators " + std::to_string(Start) + " " + std::to_string(First) + (Numbers ? " numbers" : ""));
  };
  dm->SettingsHooks.ApplyTasksTheme = [&] { log.push_back("tasks theme"); };
  dm->SettingsHooks.ResortJournalTree = [&] { log.push_back("journal sorted"); };
  // Replaces the fixture's answer, so that the box for the default mail client can be ticked and
  // the offer after the dialog gets its turn.
  dm->SettingsHooks.UserIsAdministrator = [] { return true; };
  // Two editors of different kinds are open, which shows that the new label reaches the task
  // editor and passes the bookmark editor by.
  TTaskEditor task, bookmark;
  bookmark.Kind = ekBookmark;
  Windows.Editors = {&task, &bookmark};
  TNotes notes;
  dm->JotletWindows = &notes;
  // The default-mail-client offer asks; this test says no.
  // The offer of the default mail client asks after the dialog; the user
  // declines.
  bool offered = false;
  RunSettings([&](TSettingsForm& Form) {
    Toggle(Form, "cbAlarmOnTop");
    Toggle(Form, "cbAutoRefreshCalendar");
    // Position 6 is stored as 1 and handed to the date navigators as 1, so position and stored
    // value differ here too.
    Choose(Form, "rgStartOfWeek", 6);  // Sunday
    Choose(Form, "rgFirstWeekOfYear", 2);
    Toggle(Form, "cbShowWeekNumbers");
    Retype(Form, "edTaskCustomDateLabel", u"Follow-up");
    Toggle(Form, "cbJotletAlwaysOnTop");
    Toggle(Form, "cbCheckDefaultMailClient");
    EXPECT_TRUE(Form.Control("cbCheckDefaultMailClient")->Enabled()) << "the user may register the mail client";
    // Registered before OK is pressed, because the offer comes up before RunSettings returns.
    // Closing the box without choosing anything counts as a refusal.
    VclTest::AnswerModal([&](TCustomForm* Box) {
      offered = true;
      Box->Close();
    });
    PressOK(Form);
  });
  // The order of the calls is part of the check. "navigators 1 2" has no "numbers" at its end
  // because the week numbers, on by default, were switched off.
  EXPECT_EQ(log, (std::vector<std::string>{"alarm not on top", "navigators 1 2", "journal sorted", "tasks theme"}));
  EXPECT_TRUE(dm->actAutoRefreshCalendar->Checked());
  EXPECT_EQ(task.Labels, std::vector<std::string>{"Follow-up"});
  EXPECT_TRUE(bookmark.Labels.empty());
  EXPECT_EQ(notes.Note.Topmost, std::vector<bool>{true});
  TplixRegistry store(SettingsFile());
  ASSERT_TRUE(store.OpenKey("App", false));
  EXPECT_FALSE(store.ReadBool("AlarmOnTop"));
  EXPECT_TRUE(store.ReadBool("AutoRefreshCalendar"));
  EXPECT_EQ(store.ReadInteger("dnStartOfWeek"), 1);
  EXPECT_EQ(UTF8Decode(store.ReadString("TaskCustomDateLabel")), u"Follow-up");
  EXPECT_TRUE(store.ReadBool("CheckDefaultMessagesClient"));
  // The offer of the default mail client ran: the desktop named no handler
  // (the quiet launcher answers nothing), so the user was asked.
  EXPECT_TRUE(offered);
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
}

TEST_F(SettingsCommandTest, CancelPutsBackWhatTheDialogAppliedLive) {
  OpenMiniBar();
  // The colour and the currency are remembered before the dialog opens, since it changes the live
  // values while it is still on screen.
  const Integer color = ThemeBtnFace;
  const WideString currency = dm->Settings.CurrencyString;
  RunSettings([&](TSettingsForm& Form) {
    Retype(Form, "spBaseFontSize", u"11");
    EXPECT_EQ(MainThemeFontSize, 11) << "applied while the dialog is open";
    Form.ShowPage(23);
    // The click on the colour button opens the colour dialog and waits for it, so its answer must
    // be in place first.
    VclTest::AnswerColorDialog([](VclTest::TColorDialogView& D) {
      D.ChooseColor(0xE5E5E5);
      D.Accept();
    });
    VclTest::Click(Form.ControlWindow("cpThemeColor"), 5, 5);
    EXPECT_EQ(ThemeBtnFace, 0xE5E5E5);
    EXPECT_FALSE(ThemeIsDark);
    EXPECT_EQ(Form.Color(), 0xE5E5E5) << "the dialog itself is restyled";
    Retype(Form, "edCurrencySymbol", u"EUR ");
    EXPECT_EQ(dm->Settings.CurrencyString, u"EUR ");
    PressCancel(Form);
  });
  // 9 is the default size the dialog started from; the colour is checked both in the live theme
  // variable and in the settings, as the two are kept separately.
  EXPECT_EQ(MainThemeFontSize, 9);
  EXPECT_EQ(ThemeBtnFace, color);
  EXPECT_EQ(dm->Settings.MainThemeColor, color);
  EXPECT_EQ(dm->Settings.CurrencyString, currency);
  // Holds if no file was written or if the file has another size. The file is asked for its value
  // only when it exists, so a missing file is no failure here.
  EXPECT_FALSE(fs::exists(SettingsFile()) && StoredInteger("MainThemeFontSize") == 11);
}

TEST_F(SettingsCommandTest, TheMiniBarOpensTheDialogOnARealDatabaseThroughTheCommand) {
  OpenMiniBar();
  // Lets the messages posted while the window was built run first, so that the command's enabled
  // state is up to date when it is checked.
  VclTest::RunPostedMessages();
  // The command the main window will call, as the stand-in's link does.
  ASSERT_NE(dm->actSettings, nullptr);
  EXPECT_TRUE(dm->actSettings->Enabled());
  EXPECT_EQ(dm->actSettings->Caption(), u"Settings and Preferences");
  RunSettings([&](TSettingsForm& Form) {
    EXPECT_EQ(Form.Owner(), dm) << "owned by the data module";
    EXPECT_EQ(Form.Caption(), u"Vellumix Settings");
    // A signed-in administrator sees every page of the tree.
    Integer granted = 0;
    // Counts the pages that have a caption and whose right is 0, meaning none is needed, or is
    // held by the signed-in user. Pages without a caption, such as the sticky-note page, have no
    // node in the tree.
    for (Integer p = 0; p < SettingsPageCount; ++p)
      if (*SettingsPage(p).Caption != u'\0' &&
          (SettingsPage(p).Right == 0 || dm->SignInState().HasRight(SettingsPage(p).Right)))
        ++granted;
    EXPECT_EQ(static_cast<Integer>(Form.ListedPages().size()), granted);
    // Both levels by caption, case-insensitively; children under their parents.
    WideString lastTop;
    for (TVirtualNode* node = Form.vst->GetFirst(); node != nullptr; node = Form.vst->GetNext(node)) {
      const WideString caption = Form.vst->Text(node, 0);
      if (Form.vst->GetNodeLevel(node) == 0) {
        // The comparison is strict, so two equal captions fail as well. lastTop starts empty and
        // sorts before the first caption, so the first node needs no special case.
        EXPECT_LT(LowerCase(UTF8Encode(lastTop)), LowerCase(UTF8Encode(caption)));
        lastTop = caption;
      } else if (node->Index() > 0) {
        // A child is compared with the sibling before it; the first child has none and is skipped
        // by the index check.
        const WideString before = Form.vst->Text(node->Parent()->Child(node->Index() - 1), 0);
        EXPECT_LT(LowerCase(UTF8Encode(before)), LowerCase(UTF8Encode(caption)));
      }
    }
    // Guards the comparison above: a short page list and an equally short count would otherwise
    // agree and pass.
    EXPECT_GE(granted, 20);
    // Filled by the command (the hot keys' and sounds' menu buttons carry
    // the settings' texts): no caption of any page is cut off.
    for (Integer page = 0; page < SettingsPageCount; ++page) {
      Form.ShowPage(page);
      // Posted messages run before measuring, so that the page has settled when its captions are
      // checked for clipping and overlaps.
      VclTest::RunPostedMessages();
      EXPECT_EQ(caption_fit::Clipped(Form.Page(page)), std::vector<std::string>()) << "page " << page;
      EXPECT_EQ(caption_fit::Overlaps(Form.Page(page)), std::vector<std::string>()) << "page " << page;
      if (page == 0 || page == 11 || page == 23)
        EXPECT_TRUE(VclTest::GrabPng(&Form, ShotFile("SettingsForm-page" + std::to_string(page) + ".png")));
    }
    // Through the page list and the controls.
    Form.ShowPage(0);
    TVirtualNode* second = Form.vst->GetNext(Form.vst->GetFirst());
    // Moving the focus in the tree must switch the page as a click would. The second node in tree
    // order belongs to the second entry of ListedPages.
    Form.vst->SetFocusedNode(second);
    EXPECT_EQ(Form.ActivePage(), Form.ListedPages()[1]);
    EXPECT_NE(Form.ActivePage(), 0);
    EXPECT_EQ(Form.vst->FocusedNode(), second);
    Form.ShowPage(20);
    Toggle(Form, "cbShowExitConfirm");
    Retype(Form, "spNotifyIgnoreDays", u"45");
    Choose(Form, "rgAlarmActionOnClose", 1);
    PressOK(Form);
  });
  EXPECT_TRUE(dm->Settings.ConfirmVellumixExit);
  EXPECT_EQ(StoredInteger("NotifyIgnoreDays"), 45);
  EXPECT_EQ(StoredInteger("AlarmActionOnClose"), 1);
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
}

}  // namespace
