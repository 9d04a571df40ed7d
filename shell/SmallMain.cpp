/*
 * Runs the small always-on-top bar that is the program's main window, from start-up to shutdown.
 * The constructor builds the helpers, lends them to the global dm, loads the settings, opens the
 * database and then posts messages, so that the remaining start-up work runs from the message
 * loop. Tray clicks, hot keys, drops and later program starts also arrive as events or messages,
 * and are turned into dm actions, menus or section switches. The bar itself is made in two stages:
 * BuildBar prepares a base bitmap from the layout, and PaintLayered combines it with the button
 * states into the picture that Paint copies out. Closing runs FormCloseQuery and then FormClose,
 * and the destructor takes back what was lent to dm.
 */
#include "shell/SmallMain.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>

#include "controls/Balloon.h"
#include "controls/PlixControls.h"
#include "controls/PlixPngImageList.h"
#include "controls/TBXPlixGrayTheme.h"
#include "controls/plixRegistry.h"
#include "controls/uluDynaMess.h"
#include "datamodule/NetworkNotes.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/SingleInstance.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_utils.h"
#include "platform/desktop/GlobalHotKeys.h"
#include "platform/desktop/Speech.h"
#include "platform/desktop/TrayIcon.h"
#include "platform/gr32/Bitmap32.h"
#include "platform/mysql/MysqlClient.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FilePaths.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Resources.h"
#include "platform/vcl/Printers.h"
#include "platform/vcl/TestSupport.h"
#include "platform/vcl/WinApi.h"
#include "shell/AlertWindow.h"
#include "shell/ChimeSound.h"
#include "shell/DBopenProgressForm.h"
#include "shell/FolderPropertiesForm.h"
#include "shell/MiniBarDrawing.h"
#include "shell/MiniBarMenus.h"
#include "shell/MiniBarReminderShell.h"
#include "shell/ChooseFolderForm.h"
#include "shell/ShellCommandWindows.h"
#include "shell/ShellDialogs.h"
#include "shell/ShellLinkServices.h"
#include "shell/TaskReminderForm.h"
#include "tools/import/ImportCSVWindow.h"

TSmallMain* SmallMain = nullptr;

namespace {

namespace fs = std::filesystem;

// Where a first run makes its database, relative to the program folder.
constexpr const char* FirstDatabase = "Data Files/Vellumix.vxm";
// The right to compose mail.
constexpr Integer RightComposeMail = 86;

// Turns a stored name into a full path. The folder is put in front without a separator, so
// ProgramFolder has to end in a slash. A name starting with "/" and an empty name come back
// unchanged.
AnsiString AbsolutePath(const WideString& Name, const AnsiString& ProgramFolder) {
  AnsiString path = UTF8Encode(Name);
  if (!path.empty() && path.front() != '/') path = ProgramFolder + path;
  return path;
}

// Copies the template (and its index, when there is one) to a new database;
// false when the copy fails, leaving no half file.
bool MakeFromTemplate(const AnsiString& SystemFolder, const AnsiString& Target) {
  // Target must not exist yet: copy_file without options refuses an existing file, and the failure
  // branch then removes Target. OpenLastDatabase tests for this before it calls.
  const AnsiString templateFile = SystemFolder + "System/Defaults.ds4";
  std::error_code error;
  fs::create_directories(fs::path(Target).parent_path(), error);
  if (!fs::copy_file(templateFile, Target, error)) {
    fs::remove(Target, error);
    return false;
  }
  // The index is named by suffix: "Defaults.ds4" gives "Defaults.ds4si", and its copy beside
  // "Vellumix.vxm" becomes "Vellumix.vxmsi". A failed copy of the index is ignored and the new
  // database still counts as made.
  const AnsiString index = templateFile + "si";
  if (fs::is_regular_file(index, error)) fs::copy_file(index, fs::path(Target).replace_extension(".vxmsi"), error);
  return true;
}

// An unset variable and an empty one both fall back to "default".
AnsiString SoundDevice() {
  const char* device = std::getenv("VELLUMIX_SOUND_DEVICE");
  return device != nullptr && *device != '\0' ? AnsiString(device) : AnsiString("default");
}

WideString FileNamePart(const WideString& Path) { return UTF8Decode(ExtractFileName(UTF8Encode(Path))); }

// Gives 0 to 15 for a hex digit in either case, and -1 for another character, which PercentDecode
// takes as "not an escape".
Integer HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// "%xx" sequences as UTF-8 bytes; a "%" without two hex digits stays.
WideString PercentDecode(const WideString& Text) {
  // Collects bytes and decodes them as UTF-8 once at the end, because one character may span
  // several escapes: "%C3%A9" is two bytes but one letter. Decoding each escape by itself would
  // break such letters.
  AnsiString bytes;
  const AnsiString utf8 = UTF8Encode(Text);
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    // An escape needs two more bytes after the "%", so a "%" or "%4" at the very end is copied as
    // it stands. After a decoded escape, i moves on by 2 here and by 1 in the loop, past all three
    // bytes.
    if (utf8[i] == '%' && i + 2 < utf8.size() + 0 && i + 2 <= utf8.size() - 1) {
      const Integer hi = HexDigit(static_cast<char16_t>(utf8[i + 1])), lo = HexDigit(static_cast<char16_t>(utf8[i + 2]));
      if (hi >= 0 && lo >= 0) {
        bytes += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    bytes += utf8[i];
  }
  return UTF8Decode(bytes);
}

// Works in one pass over the input, so the "&" of an entity just written is not escaped again.
// Both kinds of quote are replaced, which lets the result stand inside an attribute value, as the
// href in WMJotletReceived needs.
WideString HtmlEscape(const WideString& Text) {
  WideString out;
  for (char16_t c : Text) switch (c) {
      case u'&': out += u"&amp;"; break;
      case u'<': out += u"&lt;"; break;
      case u'>': out += u"&gt;"; break;
      case u'"': out += u"&quot;"; break;
      case u'\'': out += u"&#39;"; break;
      default: out += c;
    }
  return out;
}

}  // namespace

TComposeRequest ParseComposeParams(const WideString& LastParams) {
  // The "mailto:" address after "-compose": percent-decoded, trimmed; of
  // the header fields only "subject=" gives the subject.
  WideString text = StringReplace(LastParams, u"-compose", u"", rfReplaceAll);
  // Splitting at "?", "&" and "=" comes before percent-decoding, so an escaped "%26" stays part of
  // the subject instead of ending it. For "-compose mailto:someone?subject=Hi%20there" the address
  // is "someone" and the subject "Hi there". A "+" is kept as a plus sign.
  text = StringReplace(text, u"mailto:", u"", rfReplaceAll);
  TComposeRequest request;
  const auto question = text.find(u'?');
  request.Address = Trim(PercentDecode(text.substr(0, question)));
  if (question == WideString::npos) return request;
  const WideString query = Trim(text.substr(question + 1));
  std::size_t start = 0;
  // The end position itself is allowed, so an empty query or a trailing "&" gives one empty field,
  // which has no "=" and is passed over. The loop ends when no further "&" is found. If "subject"
  // occurs twice, the later one wins.
  while (start <= query.size()) {
    const auto amp = query.find(u'&', start);
    const WideString field = query.substr(start, amp == WideString::npos ? WideString::npos : amp - start);
    const auto eq = field.find(u'=');
    if (eq != WideString::npos && WideLowerCase(field.substr(0, eq)) == u"subject")
      request.Subject = PercentDecode(StringReplace(field.substr(eq + 1), u"+", u"+", 0));
    if (amp == WideString::npos) break;
    start = amp + 1;
  }
  return request;
}

// Reads a stored combination such as "Ctrl+Shift+F5": the loop strips "Ctrl+" and "Shift+" into
// modifier bits, and "F5" becomes VK_F1 + 4. Modifier names match in either case, while the named
// keys must be spelled as in the table. Zero means unusable, and RegisterHotKeys then skips the
// slot.
Word HotKeyTextToShortCut(const WideString& Text) {
  Word modifiers = 0;
  WideString rest = Trim(Text);
  for (;;) {
    const auto plus = rest.find(u'+');
    // A "+" in the last place is not taken as a separator. "Ctrl+" thus reaches the key lookup
    // whole, matches no key and gives 0.
    if (plus == WideString::npos || plus + 1 == rest.size()) break;
    const WideString part = WideLowerCase(Trim(rest.substr(0, plus)));
    if (part == u"ctrl") modifiers |= scCtrl;
    else if (part == u"alt") modifiers |= scAlt;
    else if (part == u"shift") modifiers |= scShift;
    else return 0;
    rest = rest.substr(plus + 1);
  }
  const WideString key = Trim(rest);
  Word vk = 0;
  if (key.size() == 1 && ((key[0] >= u'A' && key[0] <= u'Z') || (key[0] >= u'0' && key[0] <= u'9'))) vk = key[0];
  else if (key.size() == 1 && key[0] >= u'a' && key[0] <= u'z') vk = static_cast<Word>(key[0] - u'a' + u'A');
  else if (key.size() >= 2 && key[0] == u'F') {
    Integer n = 0;
    // Accepts F1 to F12; "F0", "F13" or text after the F leaves vk at 0, so the combination is
    // refused.
    if (TryStrToInt(UTF8Encode(key.substr(1)), n) && n >= 1 && n <= 12) vk = static_cast<Word>(VK_F1 + n - 1);
  } else {
    struct TName {
      const char16_t* Name;
      Word Key;
    };
    static constexpr TName names[] = {{u"Space", VK_SPACE}, {u"Home", VK_HOME}, {u"End", VK_END},
                                      {u"PgUp", VK_PRIOR}, {u"PgDn", VK_NEXT}, {u"Ins", 0x2D},
                                      {u"Del", 0x2E}, {u"Left", VK_LEFT}, {u"Up", VK_UP},
                                      {u"Right", VK_RIGHT}, {u"Down", 0x28}};
    for (const TName& n : names)
      if (key == n.Name) vk = n.Key;
  }
  // A missing key must give a plain 0. Passing it on with modifiers would produce a nonzero value
  // that callers would take for a real shortcut.
  return vk == 0 ? Word(0) : ShortCut(vk, modifiers);
}

// ---------------------------------------------------------------------------
// creation

TSmallMain::TSmallMain(TComponent* AOwner)
    : TWinMagnetForm(AOwner, 0),
      BarBitmap(std::make_unique<TBitmap32>()),
      FPicture(std::make_unique<TBitmap32>()),
      FDialogs(std::make_unique<TShellDialogs>()),
      FCommandWindows(std::make_unique<TShellCommandWindows>()),
      FLinkServices(std::make_unique<TShellLinkServices>()),
      FFolderProperties(std::make_unique<TFolderPropertiesWindow>()),
      FItemChooser(std::make_unique<TItemChooserWindow>()),
      FSound(std::make_unique<TChimeSound>(SoundDevice())),
      FHotKeys(std::make_unique<TGlobalHotKeys>()) {
  SetName("SmallMain");
  SetCaption(UTF8Decode(MiniBarCaption));
  SetBorderStyle(bsNone);
  SetFormStyle(fsStayOnTop);
  SetShowHint(true);
  // Steps 1 and 2: no task-bar button (the tool-window style of
  // CreateParams), nothing pending.
  PendingTree = nullptr;
  // The node and its tree are a pair set by SetPendingNode and used up by WM_TREE_DEFERRED_ACTION
  // in WndProc.
  PendingNode = nullptr;
  FTreeActionBusy = false;
  MouseTimerOn = false;
  // The drop target: addresses dragged from other programs become bookmarks.
  OnExternalDragOver = [this](const TExternalDropData& Data, bool& Accept) {
    Accept = DropAcceptFormat(Data.HasText, Data.HasURL);
  };
  OnExternalDrop = [this](const TExternalDropData& Data) {
    if (Data.HasURL) DropDone(Data.URL, Data.Title);
  };
  // Step 3: the alert.
  AlertWindow = new TAlertWindow(this);
  AlertWindow->OnAnchorClick = [this](const WideString& Anchor) { AlertWindowAnchorClick(Anchor); };
  // Step 4: out of sight until placed.
  SetBounds(316, 65525, 750, 30);
  // Step 5: the balloon and the application's hints.
  Balloon = new TBalloon(this);
  Application->SetShowHint(true);
  Application->SetHintPause(50);
  Application->SetHintHidePause(5000);
  Application->OnHint = [this](TObject* Sender) { DisplayAppHint(Sender); };
  Application->OnMessage = [this](TMessage& Msg, bool& Handled) { acAppEvents1Message(Msg, Handled); };
  // Step 6: the bar's fields.
  TintColor = 0;
  DrawnStyle = true;
  ShowBubbleHints = true;
  LayoutFile = DefaultLayoutFile();
  SetClientWidth(750);
  SetClientHeight(30);
  MouseTimer = new TTimer(this);
  MouseTimer->SetEnabled(false);
  MouseTimer->SetInterval(100);
  MouseTimer->OnTimer = [this](TObject*) { TrackMouse(); };
  // Step 7: the icons.
  MiniBarImages = new TPlixPngImageList(this);
  MiniBarImages->SetWidth(16);
  MiniBarImages->SetHeight(16);
  // A program without the icons draws its bar without them.
  if (MiniBarImages->Count() == 0) try {
      LoadPngIconResources(MiniBarImages, "MiniBar_", 28);
    } catch (const EResNotFound&) {
    }
  // Step 8: the tray icon.
  TrayIcon = std::make_unique<TTrayIcon>();
  if (ResourceExists("PNGICON", "SYSTRAY_0000")) {
    TResourceStream icon("SYSTRAY_0000", "PNGICON");
    TrayIcon->SetIconPng(icon.Memory(), static_cast<std::size_t>(icon.Size()));
  }
  TrayIcon->SetTip(TrayTip);
  TrayIcon->OnMouseDown = [this](TTrayMouse Mouse) { WMTrayIcon(Mouse); };
  TrayIcon->Show();
  // The callback just posts the id. The action then runs from the message loop through WndProc and
  // WMHotKey, outside the hot-key handler.
  FHotKeys->OnHotKey = [this](Integer Id) { PostMessage(Handle(), WM_HOTKEY, static_cast<NativeUInt>(Id), 0); };
  FMenus = std::make_unique<TMiniBarMenus>(*this);
  OnCloseQuery = [this](TObject* Sender, bool& CanClose) { FormCloseQuery(Sender, CanClose); };
  OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };
  // The first show builds and paints the bar.
  OnShow = [this](TObject*) {
    // OnShow comes again after a hide, but building is needed once. Later shows through ShowBar
    // paint the bar themselves.
    if (FBuilt) return;
    BuildBar();
    PaintLayered();
  };
  // Step 9: the top centre of the work area.
  const TRect work = Screen->WorkAreaRect();
  SetLeft((work.Right - Width()) / 2);
  SetTop(work.Top);
  // Without a data module there are no settings, database or hot keys to set up, so the form stays
  // a bare bar and the remaining steps, including Show, are left to the caller.
  if (dm == nullptr) {
    SmallMain = this;
    return;
  }
  // Has to come before the database is opened, so that the dialogs, the link services and the
  // progress window factory are in place while dm works.
  InstallIntoDataModule();
  // Step 10, then 11: the bar's settings, the palette and the grey theme.
  LoadSettings();
  SelectStartupToolbarTheme(static_cast<TColor>(dm->Settings.MainThemeColor));
  // Every hint in the palette's information colours, size 8.
  Application->SetHintColor(ThemeInfoBk);
  Screen->HintFont()->SetSize(8);
  Screen->HintFont()->SetColor(ThemeInfoText);
  // Step 12.
  OpenLastDatabase();
  // Step 13.
  RegisterHotKeys();
  // The global stays null until this point. Code that goes through it, such as PopupThemeMenu,
  // therefore does nothing while the database is still being opened.
  SmallMain = this;
  // Step 14: the start section in a new browser window.
  if (dm->Settings.StartInSection != 99 && dm->Browsers != nullptr) RunStartAction(dm->Browsers->NewWindow());
  // Step 15.
  PostMessage(Handle(), WM_MINIBAR_STARTUP, 0, 0);
  // Step 16.
  if (dm->Settings.CheckMailAtOpen)
    if (TBasicAction* check = dm->FindAction(u"actStartCheckingMails")) check->Execute();
  // The start-up message posted above waits for the message loop, so WMStartUp runs after this
  // Show and can still hide the bar when the settings say so.
  Show();
  // Picture mode: with a file name in this variable the program saves a picture of itself there
  // and closes, as TakeSnapshot describes. An empty value counts as unset.
  if (const char* snapshot = std::getenv("VELLUMIX_SNAPSHOT"); snapshot != nullptr && *snapshot != '\0') {
    FSnapshotFile = snapshot;
    // With VELLUMIX_SNAPSHOT_AFTER_HANDOVER the picture waits for the first
    // command line a later start hands over.
    const char* afterHandOver = std::getenv("VELLUMIX_SNAPSHOT_AFTER_HANDOVER");
    FSnapshotAfterHandOver = afterHandOver != nullptr && *afterHandOver != '\0';
    if (const char* command = std::getenv("VELLUMIX_SNAPSHOT_COMMAND"); command != nullptr)
      FSnapshotCommand = UTF8Decode(command);
    // Prints of the command go to this PDF file.
    if (const char* printer = std::getenv("VELLUMIX_SNAPSHOT_PRINTER"); printer != nullptr && *printer != '\0')
      VclTest::InstallPdfPrinter(printer);
    // Otherwise the WM_SECOND_INSTANCE branch of WndProc posts the message after the first
    // hand-over.
    if (!FSnapshotAfterHandOver) PostMessage(Handle(), WM_TAKE_SNAPSHOT, 0, 0);
  }
}

void TSmallMain::InstallIntoDataModule() {
  // dm gets plain pointers; this form keeps the ownership through its unique_ptr members. A
  // pointer added here needs its counterpart in the destructor, or dm would keep it after the
  // object is gone.
  dm->Dialogs = FDialogs.get();
  dm->CommandWindows = FCommandWindows.get();
  dm->LinkServices = FLinkServices.get();
  dm->NavigatorMiniBar = this;
  dm->FolderPropertiesDialog = FFolderProperties.get();
  dm->ItemChooser = FItemChooser.get();
  // The factories capture nothing and reach dm through the global, so they do not depend on this
  // form and the destructor leaves them set. RepaintMiniBar below captures this and has to be
  // cleared there.
  dm->OpenProgressFactory = [] { return std::make_unique<TDBopenProgressWindow>(); };
  dm->CSVImportWindowFactory = [] { return NewImportCSVWindow(*dm); };
  dm->Hooks.CloseSectionForms = [](bool AllForms) { return dm->CloseSectionForms(AllForms); };
  dm->SetNoteArrivalWindow(reinterpret_cast<NativeUInt>(Handle()));
  // A theme or font change, and a database closed, repaint the bar.
  dm->Hooks.RepaintMiniBar = [this] {
    // A hidden bar is not redrawn here.
    if (Visible()) Refresh();
  };
  // The reminder timer chimes here, writes to the status lines, shows its
  // alerts and hands due reminders to the reminder window.
  FReminderShell = std::make_unique<TMiniBarReminderShell>(*this, *FDialogs, dm);
  dm->ChimeSound = FSound.get();
  dm->ReminderShell = FReminderShell.get();
  dm->TaskReminderWindowFactory = [] {
    auto window = std::make_unique<TTaskReminderForm>(nullptr);
    // The setting is read when a reminder window is made, so a change shows with the next window
    // and not in one already open.
    if (dm->Settings.AlarmOnTop) window->SetFormStyle(fsStayOnTop);
    window->Clock = [] { return dm->ReminderNow(); };
    window->Dm = dm;
    window->PlaySound = [](const WideString& FileName) {
      // The sound object is looked up at the moment of playing: the reminder window may still be
      // open when the destructor has set ChimeSound to null.
      if (dm != nullptr && dm->ChimeSound != nullptr) dm->ChimeSound->PlayAsync(FileName);
    };
    return window;
  };
}

TSmallMain::~TSmallMain() {
  // Takes back what the constructor and InstallIntoDataModule handed out. The members are
  // destroyed after this body, so the clearing has to happen here, while the pointers can still be
  // compared.
  if (SmallMain == this) SmallMain = nullptr;
  UnregisterHotKeys();
  if (TrayIcon) TrayIcon->Hide();
  if (Application != nullptr) {
    // Both handlers capture this, and the application object may live longer than the form.
    Application->OnHint = nullptr;
    Application->OnMessage = nullptr;
  }
  if (dm != nullptr) {
    // A pointer is cleared if it is still the one this form installed; one that has been replaced
    // meanwhile belongs to somebody else and stays.
    if (dm->Dialogs == FDialogs.get()) dm->Dialogs = nullptr;
    if (dm->CommandWindows == FCommandWindows.get()) dm->CommandWindows = nullptr;
    if (dm->LinkServices == FLinkServices.get()) dm->LinkServices = nullptr;
    if (dm->NavigatorMiniBar == this) dm->NavigatorMiniBar = nullptr;
    if (dm->FolderPropertiesDialog == FFolderProperties.get()) dm->FolderPropertiesDialog = nullptr;
    if (dm->ItemChooser == FItemChooser.get()) dm->ItemChooser = nullptr;
    if (dm->ChimeSound == FSound.get()) dm->ChimeSound = nullptr;
    if (dm->ReminderShell == FReminderShell.get()) dm->ReminderShell = nullptr;
    dm->Hooks.RepaintMiniBar = nullptr;
    dm->SetNoteArrivalWindow(0);
  }
}

void TSmallMain::CreateParams(TCreateParams& Params) {
  TWinMagnetForm::CreateParams(Params);
  // The style is replaced rather than extended, which drops the caption and borders the base class
  // may have set. The extended bits are added to the existing ones: no task-bar button, above
  // other windows, and able to be partly transparent.
  Params.Style = WS_POPUP;
  Params.ExStyle |= WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_LAYERED;
}

// ---------------------------------------------------------------------------
// database, start action, hand-over

void TSmallMain::OpenLastDatabase() {
  TAppSettings& settings = dm->Settings;
  // With the setting off the stored name is cleared too, so FormCloseQuery does not later save
  // states under the name of a database that was not opened.
  if (!settings.OpenLastDatabase) {
    settings.CurrentDatabaseFileName.clear();
    return;
  }
  const TAppFolders& folders = dm->Folders();
  // A first run has no database yet: it gets one made from the template, as
  // "Create Database..." makes them.
  if (settings.CurrentDatabaseFileName.empty() ||
      !fs::is_regular_file(AbsolutePath(settings.CurrentDatabaseFileName, folders.ProgramFolder))) {
    // This fallback also serves a stored name whose file is gone. A database already present at
    // the default place is opened as it is; the template is copied just when there is none.
    const AnsiString target = folders.ProgramFolder + FirstDatabase;
    if (!fs::is_regular_file(target) && !MakeFromTemplate(folders.SystemFolder, target)) {
      FDialogs->ShowMessage(TDataModuleMessage::Information,
                            UTF8Decode(target) + u"\n\nUnable to create this database. Make sure you have enough disk "
                                                 u"space and you have appropriate write permissions.");
      settings.CurrentDatabaseFileName.clear();
      return;
    }
    settings.CurrentDatabaseFileName = UTF8Decode(target);
  }
  const WideString fileName = UTF8Decode(AbsolutePath(settings.CurrentDatabaseFileName, folders.ProgramFolder));
  dm->ShowOpenProgress(u"Opening ... " + FileNamePart(fileName), 78, 0);
  bool opened = false;
  try {
    opened = dm->OpenDatabaseByName(fileName);
  } catch (const std::exception& e) {
    dm->CloseOpenProgress();
    FDialogs->ShowMessage(TDataModuleMessage::Error, fileName + u"\n\n" + UTF8Decode(e.what()));
  }
  // Stores the name as the database itself reports it, which may differ in form from the one asked
  // for. After a failure or an exception the name becomes empty.
  settings.CurrentDatabaseFileName = opened ? UTF8Decode(dm->VxOrg().GetDatabaseFileName()) : WideString();
  dm->CloseOpenProgress();
}

void TSmallMain::RunStartAction(TSectionBrowser* Browser) {
  if (Browser == nullptr || dm == nullptr) return;
  // 0 restores the saved tabs, 100 adds the start page, and 98 and 99 just bring the window to the
  // front. Another value is a section number plus one, so 3 switches to section 2.
  const Integer start = dm->Settings.StartInSection;
  if (start == 0) Browser->RestoreTabs();
  else if (start == 100) Browser->AddTab(dm->StartPageAddress, true);
  else if (start != 98 && start != 99) dm->SwitchToSection(start - 1);
  Browser->ShowInFront();
}

// The last entry of the window list, or null when there is no browser window or no data module.
// Callers decide whether null means opening a new window.
TSectionBrowser* TSmallMain::LastBrowser() const {
  if (dm == nullptr || dm->Browsers == nullptr) return nullptr;
  const std::vector<TSectionBrowser*> windows = dm->Browsers->Windows();
  return windows.empty() ? nullptr : windows.back();
}

void TSmallMain::WMStartUp() {
  // Hiding comes before the command line, so that a window opened by the command line is not
  // preceded by the bar. SendMessage returns after ProcessCommandLine has finished. HideBar may
  // refuse, see CanHideBar.
  if (dm != nullptr && !dm->Settings.ShowOrganizerMiniBar) HideBar();
  SendMessage(Handle(), WM_PROCESS_COMMANDLINE, 0, 0);
}

void TSmallMain::WMProcessCommandLine() { ProcessCommandLine(false); }

// The flag makes one difference: a later start without parameters opens a browser window when
// there is none, while the first start does not.
void TSmallMain::WMSecondInstance() { ProcessCommandLine(true); }

void TSmallMain::OpenHandedDatabase(const WideString& Token) {
  // The names are compared as exact text. Both this case and a file that does not exist return
  // before anything is closed, so the current database stays open.
  const bool isOpen = dm->DatabaseOpen() && Token == UTF8Decode(dm->VxOrg().GetDatabaseFileName());
  std::error_code error;
  if (isOpen || !fs::is_regular_file(UTF8Encode(Token), error)) return;
  dm->ShowOpenProgress(u"Opening ... " + FileNamePart(Token), 78, 0);
  // The current database is closed before the new one is tried. If that one fails, the program is
  // left without an open database.
  dm->CloseDatabase();
  bool opened = false;
  try {
    opened = dm->OpenDatabaseByName(Token);
  } catch (const std::exception& e) {
    if (dm->Dialogs != nullptr) dm->Dialogs->ShowMessage(TDataModuleMessage::Error, Token + u"\n\n" + UTF8Decode(e.what()));
  }
  if (opened) {
    dm->Settings.CurrentDatabaseFileName = Token;
    if (dm->mruDatabases != nullptr) dm->mruDatabases->Add(Token);
  } else {
    // Clears away whatever a failed attempt left half open. The stored name and the recent list
    // change after a success only.
    dm->CloseDatabase();
  }
  dm->CloseOpenProgress();
}

void TSmallMain::ProcessCommandLine(bool SecondInstance) {
  if (dm == nullptr) return;
  WideString params;
  {
    // The parameters are passed through the settings file, for a first start and for a later one
    // alike. The store lives in its own block, so it is gone before a command runs that may write
    // to the same file.
    TplixRegistry store(dm->Folders().SettingsFileName());
    if (store.OpenKey("App", false) && store.ValueExists("LastParams")) params = UTF8Decode(store.ReadString("LastParams"));
  }
  if (Trim(params).empty()) {
    TSectionBrowser* browser = LastBrowser();
    if (browser == nullptr && SecondInstance && dm->Browsers != nullptr) browser = dm->Browsers->NewWindow();
    RunStartAction(browser);
    return;
  }
  const AnsiString text = UTF8Encode(Trim(params));
  const Integer count = ParamTokenCount(text);
  // Tokens are handled in order, and one line may hold several. File names are recognised by
  // containing ".vxm" or ".jtl" in either case, not by their position, and unknown tokens are
  // passed over.
  for (Integer i = 0; i < count; ++i) {
    const WideString token = UTF8Decode(GetParamToken(text, i));
    const WideString lower = WideLowerCase(token);
    const bool hasNext = i + 1 < count;
    const WideString next = hasNext ? UTF8Decode(GetParamToken(text, i + 1)) : WideString();
    if (lower.find(u".vxm") != WideString::npos) {
      OpenHandedDatabase(token);
    } else if (lower.find(u".jtl") != WideString::npos) {
      dm->ExecuteLinkURL(UTF8Encode(u"jotlet://" + token), 0);
    } else if (lower == u"-go") {
      if (hasNext) dm->ExecuteLinkURL(UTF8Encode(next), 0);
    } else if (lower == u"-compose") {
      // Parses the whole parameter text and not the next token, because the address part may
      // contain spaces that GetParamToken would split at. All of the line belongs to the mail
      // then, hence the break below.
      const TComposeRequest request = ParseComposeParams(params);
      if (!request.Address.empty()) {
        // Composing needs a connected database, a signed-in user and the right to compose; if one
        // of them is missing, the user gets a message instead of an editor.
        if ((dm->DatabaseOpen() && dm->VxOrg().GetConnected()) && dm->SignInState().SignedIn && dm->SignInState().HasRight(RightComposeMail))
          dm->ComposeNewMail(WideString(), request.Address, request.Subject);
        else if (dm->Dialogs != nullptr)
          dm->Dialogs->ShowMessage(TDataModuleMessage::Error, ComposeNeedsDatabaseText);
      }
      break;
    }
  }
}

// ---------------------------------------------------------------------------
// showing and hiding

bool TSmallMain::CanHideBar() const {
  // The bar may disappear only while something visible remains: the tray icon or a browser window.
  // Without this rule the user could lose the way back to the program.
  return (TrayIcon && TrayIcon->Visible()) || LastBrowser() != nullptr;
}

void TSmallMain::HideBar() {
  if (!CanHideBar()) return;
  Hide();
}

void TSmallMain::ShowBar() {
  Show();
  PaintLayered();
}

// ---------------------------------------------------------------------------
// messages

void TSmallMain::WndProc(TMessage& Message) {
  // The messages below are mostly posted by the form to itself, to leave the handler that caused
  // them before the work starts. They return without the base class; everything else is passed on
  // to it.
  switch (Message.Msg) {
    case WM_MINIBAR_STARTUP:
      WMStartUp();
      Message.Result = 0;
      return;
    case WM_PROCESS_COMMANDLINE:
      WMProcessCommandLine();
      Message.Result = 0;
      return;
    case WM_SECOND_INSTANCE:
      WMSecondInstance();
      Message.Result = 0;
      // Clearing the flag first limits the picture to one hand-over; later ones run normally.
      if (FSnapshotAfterHandOver) {
        FSnapshotAfterHandOver = false;
        PostMessage(Handle(), WM_TAKE_SNAPSHOT, 0, 0);
      }
      return;
    case WM_JOTLET_RECEIVED:
      WMJotletReceived();
      return;
    case WM_MINIBAR_DROP:
      WMMiniBarDrop();
      return;
    case WM_HOTKEY:
      WMHotKey(static_cast<Integer>(Message.WParam));
      return;
    case WM_SHOW_FLAG_MENU:
      FTreeActionBusy = false;
      if (dm != nullptr) dm->WMShowFlagMenu();
      return;
    case WM_TREE_DEFERRED_ACTION:
      if (PendingTree != nullptr && PendingNode != nullptr && dm != nullptr)
        dm->SetCustomFolderIcon(PendingTree, PendingNode);
      // The pair is dropped after use, because the node may be freed later and a stray second
      // message must not reach it.
      FTreeActionBusy = false;
      PendingTree = nullptr;
      PendingNode = nullptr;
      return;
    case WM_TAKE_SNAPSHOT:
      TakeSnapshot();
      return;
    default: TWinMagnetForm::WndProc(Message);
  }
}

void TSmallMain::TakeSnapshot() {
  // Three stages share this method. With "actA,actB" the first call runs actA and posts again; the
  // second keeps actB as the last command, posts and runs it. If actB opens a modal window, that
  // window's own loop delivers the message and this branch takes the picture. Otherwise the
  // message arrives after actB has returned, with no command left, and the bar is pictured.
  if (FSnapshotInCommand) {
    // Inside the command's modal loop: the picture is of its modal window.
    for (Integer i = 0; i < Screen->FormCount(); ++i) {
      TCustomForm* form = Screen->Forms(i);
      if (form == this || !form->FormState().Contains(fsModal)) continue;
      form->Repaint();
      VclTest::GrabPng(form, FSnapshotFile);
      FSnapshotOfModal = true;
      form->SetModalResult(mrCancel);
      return;
    }
    return;
  }
  if (!FSnapshotCommand.empty()) {
    // Emptied before anything runs, so the next call does not run the same command again.
    const WideString command = std::exchange(FSnapshotCommand, WideString());
    // "actGoToMail,actGoToNextUnread,SpTBXItem162": commands of the data
    // module or menu items of the open section windows, one after the
    // other; the last one's modal window is pictured.
    const auto comma = command.find(u',');
    const auto find = [](const WideString& Name) {
      TComponent* target = dm != nullptr ? dm->FindAction(Name) : nullptr;
      for (std::size_t i = 0; target == nullptr && dm != nullptr && i < dm->SectionForms.size(); ++i)
        if (auto* window = dynamic_cast<TComponent*>(dm->SectionForms[i]))
          target = window->FindComponent(UTF8Encode(Name));
      // Then the commands of the windows an earlier command opened (an
      // editor), the newest first.
      for (Integer i = Screen->FormCount() - 1; target == nullptr && i >= 0; --i)
        if (TCustomForm* form = Screen->Forms(i); form != nullptr && form->Visible())
          target = form->FindComponent(UTF8Encode(Name));
      return dynamic_cast<TBasicAction*>(target) != nullptr || dynamic_cast<TTBCustomItem*>(target) != nullptr
                 ? target
                 : nullptr;
    };
    const auto run = [](TComponent* Target) {
      if (auto* action = dynamic_cast<TBasicAction*>(Target)) action->Execute();
      else if (auto* item = dynamic_cast<TTBCustomItem*>(Target)) item->Click();
    };
    if (comma != WideString::npos) {
      // An unknown name is skipped and the rest of the list still runs.
      if (TComponent* first = find(command.substr(0, comma))) run(first);
      FSnapshotCommand = command.substr(comma + 1);
      PostMessage(Handle(), WM_TAKE_SNAPSHOT, 0, 0);
      return;
    }
    if (TComponent* target = find(command)) {
      // The flag and the message have to be set up before run: a modal command does not return
      // until its window closes, and the nested call is what closes it, through mrCancel.
      FSnapshotInCommand = true;
      PostMessage(Handle(), WM_TAKE_SNAPSHOT, 0, 0);
      run(target);
      FSnapshotInCommand = false;
      // A command that opened no modal window left the posted picture
      // waiting: it shows the command's result, then closes.
      if (!FSnapshotOfModal) return;
    }
    // Reached after a modal window has been pictured, or when the last name was not found; in the
    // second case no picture is written.
    Close();
    return;
  }
  // The bar is shown for its picture even when start-up hid it.
  if (!Visible()) ShowBar();
  PaintLayered();
  Repaint();
  VclTest::GrabPng(this, FSnapshotFile);
  SnapshotBrowser();
  SnapshotWindow();
  Close();
}

void TSmallMain::SnapshotBrowser() {
  // With VELLUMIX_SNAPSHOT_BROWSER also a picture of the last browser window.
  const char* file = std::getenv("VELLUMIX_SNAPSHOT_BROWSER");
  if (file == nullptr || *file == '\0') return;
  if (TSectionBrowser* browser = LastBrowser()) browser->CaptureToFile(file);
}

void TSmallMain::SnapshotWindow() {
  // With VELLUMIX_SNAPSHOT_WINDOW also a picture of the window the command
  // opened without a modal loop (a tool or an editor): the newest shown
  // window that is neither the bar, its alerts nor a browser window.
  const char* file = std::getenv("VELLUMIX_SNAPSHOT_WINDOW");
  if (file == nullptr || *file == '\0') return;
  for (Integer i = Screen->FormCount() - 1; i >= 0; --i) {
    TCustomForm* form = Screen->Forms(i);
    if (form == this || form == AlertWindow || form == Balloon || !form->Visible()) continue;
    if (dynamic_cast<TSectionBrowser*>(form) != nullptr) continue;
    form->Repaint();
    VclTest::GrabPng(form, file);
    return;
  }
}

// ---------------------------------------------------------------------------
// shutdown

void TSmallMain::FormCloseQuery(TObject*, bool& CanClose) {
  // Every check that can stop the shutdown happens here; FormClose follows when CanClose is still
  // true. A refusal by a later window leaves the settings saved and the windows already closed
  // stay closed.
  CanClose = true;
  if (dm == nullptr) return;
  TAppSettings& settings = dm->Settings;
  if (settings.ConfirmVellumixExit) {
    bool showAgain = true;
    const TModalResult answer = AskQuestionOnce(showAgain, mkConfirmation, ShutdownQuestion, "",
                                                u"&Shutdown Vellumix", u"&Cancel");
    // The answer to "ask again" is kept even when the user cancels the shutdown.
    settings.ConfirmVellumixExit = showAgain;
    if (answer != mrYes) {
      CanClose = false;
      return;
    }
  }
  // Emptying the trash and saving the states come while the database is still open; FormClose
  // closes it.
  if (settings.AlwaysEmptyTrash) dm->EmptyDeletedMessages();
  dm->SaveSettings();
  dm->SaveDatabaseStates(settings.CurrentDatabaseFileName);
  // Every open window is asked through its own close query, the last made
  // first, so that no editor loses its changes unasked.
  for (Integer i = Screen->FormCount() - 1; i >= 0; --i) {
    // Closing one window can remove others from the list, so the index may lie past the new end.
    // Such positions are skipped until i is valid again.
    if (i >= Screen->FormCount()) continue;
    TCustomForm* form = Screen->Forms(i);
    if (form == this || form == AlertWindow || form == Balloon || !form->Visible()) continue;
    // The query is made separately so that a refusal is noticed here and can stop the shutdown
    // before the remaining windows are closed.
    if (!form->CloseQuery()) {
      CanClose = false;
      return;
    }
    form->Close();
  }
  MouseTimer->SetEnabled(false);
  SaveSettings();
}

void TSmallMain::FormClose(TObject*, TCloseAction& Action) {
  if (dm != nullptr) dm->CloseDatabase();
  // From here on code that goes through the global finds no bar. caHide below keeps the form
  // object instead of freeing it, and its destructor does the rest of the cleaning up.
  if (SmallMain == this) SmallMain = nullptr;
  Action = caHide;
}

// ---------------------------------------------------------------------------
// tray, hot keys, drop

void TSmallMain::WMTrayIcon(TTrayMouse Mouse) {
  // The right button is served before the test for dm, so the tray menu opens without a data
  // module too.
  if (Mouse == tmRightDown) {
    TPoint p;
    GetCursorPos(p);
    FMenus->TrayMenu->Popup(p.X, p.Y);
    return;
  }
  if (Mouse != tmLeftDown || dm == nullptr) return;
  // 0 shows or hides the bar, 1 brings up a browser window with the start section, and other
  // values ignore the click.
  if (dm->Settings.SysTrayClickAction == 0) {
    if (Visible()) HideBar();
    else ShowBar();
  } else if (dm->Settings.SysTrayClickAction == 1) {
    TSectionBrowser* browser = LastBrowser();
    if (browser == nullptr && dm->Browsers != nullptr) browser = dm->Browsers->NewWindow();
    RunStartAction(browser);
  }
}

void TSmallMain::RegisterHotKeys() {
  if (dm == nullptr) return;
  const TAppSettings& s = dm->Settings;
  const bool active[4] = {s.Use_hotkey1, s.Use_hotkey2, s.Use_hotkey3, s.Use_hotkey4};
  const WideString texts[4] = {s.hotkeytext1, s.hotkeytext2, s.hotkeytext3, s.hotkeytext4};
  const Integer actions[4] = {s.hotkey1action, s.hotkey2action, s.hotkey3action, s.hotkey4action};
  // Array index n belongs to hot-key id n + 1, so ids run from 1 to 4; WMHotKey subtracts the 1
  // again. Releasing the old key first lets this be called again after a change of the settings.
  for (Integer n = 0; n < 4; ++n) {
    FHotKeys->Unregister(n + 1);
    THotKeySlot& slot = HotKeys[n];
    slot = THotKeySlot{active[n], texts[n], actions[n], 0, false};
    if (!slot.Active) continue;
    slot.ShortCut = HotKeyTextToShortCut(slot.Text);
    if (slot.ShortCut == 0) continue;
    // A shortcut holds the key in its low byte and the modifiers above it, while the system wants
    // them apart. "Ctrl+Alt+J" registers as hkCtrl | hkAlt with the key 0x4A, the code of J.
    Cardinal modifiers = 0;
    if (slot.ShortCut & scShift) modifiers |= hkShift;
    if (slot.ShortCut & scCtrl) modifiers |= hkCtrl;
    if (slot.ShortCut & scAlt) modifiers |= hkAlt;
    // A combination another program holds is simply not had.
    slot.Registered = FHotKeys->Register(n + 1, modifiers, static_cast<Word>(slot.ShortCut & 0xFF));
  }
}

void TSmallMain::UnregisterHotKeys() {
  for (Integer n = 1; n <= 4; ++n) {
    FHotKeys->Unregister(n);
    HotKeys[n - 1].Registered = false;
  }
}

void TSmallMain::WMHotKey(Integer Id) {
  // The test keeps a foreign id from indexing outside the four slots.
  if (Id >= 1 && Id <= 4) RunHotKeyAction(HotKeys[Id - 1].Action);
}

void TSmallMain::RunHotKeyAction(Integer Action) {
  if (dm == nullptr) return;
  auto run = [](const char16_t* Name) {
    if (TBasicAction* action = dm->FindAction(Name)) action->Execute();
  };
  // The numbers come from the stored hot-key settings, so changing one changes what a saved key
  // does. 20 to 26 are sections 1 to 7 (action minus 19), but from 27 on the order is irregular:
  // 27 is section 9, 28 section 0, 29 section 11 and 30 section 10. Numbers not listed do nothing.
  switch (Action) {
    case 1: run(u"actAddBookmark"); return;
    case 2: run(u"actNewJotlet"); return;
    case 3: FMenus->JotletMenu->Popup(0, 0); return;
    case 4: run(u"actAddMail"); return;
    case 5: run(u"actAddLinkedContact"); return;
    case 6: run(u"actAddLinkedAppointment"); return;
    case 7: run(u"actAddLinkedTask"); return;
    case 10: {
      if (dm->Browsers == nullptr) return;
      const std::vector<TSectionBrowser*> windows = dm->Browsers->Windows();
      // Each window is toggled by its own state, the last in the list first. With one minimized
      // and one open window the two therefore change places instead of ending up alike.
      for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if ((*it)->IsMinimized()) {
          (*it)->RestoreFromMinimized();
          (*it)->ShowInFront();
        } else {
          (*it)->Minimize();
        }
      }
      return;
    }
    case 20: dm->SwitchToSection(1); return;
    case 21: dm->SwitchToSection(2); return;
    case 22: dm->SwitchToSection(3); return;
    case 23: dm->SwitchToSection(4); return;
    case 24: dm->SwitchToSection(5); return;
    case 25: dm->SwitchToSection(6); return;
    case 26: dm->SwitchToSection(7); return;
    case 27: dm->SwitchToSection(9); return;
    case 28: dm->SwitchToSection(0); return;
    case 29: dm->SwitchToSection(11); return;
    case 30: dm->SwitchToSection(10); return;
    case 40: FMenus->BookmarksMenu->Popup(0, 0); return;
    case 41: FMenus->ToolsMenu->Popup(0, 0); return;
    case 42: dm->SwitchToSection(13); return;
    case 43: dm->SwitchToSection(12); return;
    case 50:
      dm->OneAccountToCheck = -1;
      run(u"actStartCheckingMails");
      return;
    default: return;
  }
}

bool TSmallMain::DropAcceptFormat(bool HasText, bool HasURL) const {
  return dm != nullptr && (dm->DatabaseOpen() && dm->VxOrg().GetConnected()) && (HasText || HasURL);
}

void TSmallMain::DropDone(const WideString& URL, const WideString& Title) {
  if (URL.empty()) return;
  // Kept in members because the posted message carries no text. A second drop before the message
  // is handled overwrites the first.
  DroppedURL = URL;
  DroppedTitle = Title;
  // The editor opens once the drop has returned.
  PostMessage(Handle(), WM_MINIBAR_DROP, 0, 0);
}

void TSmallMain::WMMiniBarDrop() {
  // The database is tested again, since it may have been closed between the drop and the arrival
  // of the message.
  if (dm == nullptr || !(dm->DatabaseOpen() && dm->VxOrg().GetConnected())) return;
  dm->AddBookmarkFromBrowser(DroppedURL, DroppedTitle, 0);
}

// ---------------------------------------------------------------------------
// the input hook

void TSmallMain::acAppEvents1Message(TMessage& Msg, bool& Handled) {
  if (Handled) return;
  TWinControl* focused = Screen->ActiveControl();
  if (Msg.Msg == WM_XBUTTONDOWN) {
    if (focused == nullptr) return;
    // 0x20 and 0x40 are the bits Windows sets for the first and second extra mouse button. If both
    // are set, back is taken.
    const bool back = (Msg.WParam & 0x20) != 0, forward = (Msg.WParam & 0x40) != 0;
    if (!back && !forward) return;
    TBrowserInput* browser = nullptr;
    // The focus may lie on the panel inside a browser, whose grandparent is then the browser
    // control, or on the browser control itself. Elsewhere the button has no effect, but the
    // message still counts as handled.
    if (focused->Name() == "PanelBrowserBody" && focused->Parent() != nullptr)
      browser = dynamic_cast<TBrowserInput*>(focused->Parent()->Parent());
    else if (auto* control = dynamic_cast<TBrowserInput*>(focused); control != nullptr && control->HasBrowser())
      browser = control;
    if (browser != nullptr) {
      if (back) browser->GoBack();
      else browser->GoForward();
    }
    Handled = true;
    return;
  }
  if (Msg.Msg != WM_MOUSEWHEEL) return;
  // The position is in screen coordinates, as two signed 16-bit halves. The casts keep the sign
  // for a monitor left of or above the main one: 0xFFF6 becomes -10 and not 65526.
  const TPoint at{static_cast<SmallInt>(Msg.LParam & 0xFFFF), static_cast<SmallInt>((Msg.LParam >> 16) & 0xFFFF)};
  TControl* under = FindDragTarget(at, false);
  TWinControl* target = dynamic_cast<TWinControl*>(under);
  // A control without a window of its own cannot take the focus, so its parent stands in for it.
  if (target == nullptr && under != nullptr) target = under->Parent();
  if (target == nullptr) {
    // A turn over nothing of the program is dropped.
    Handled = true;
    return;
  }
  if (target == focused) return;
  // Moving the focus makes the wheel turn act on the control under the pointer. Handled stays
  // false, so the message goes on to be delivered.
  if (target->CanFocus()) target->SetFocus();
  if (auto* browser = dynamic_cast<TBrowserInput*>(target); browser != nullptr && (Msg.WParam & MK_CONTROL) != 0) {
    // The upper half of WParam is the signed turn: 120 is one notch away from the user and -120
    // one towards them. The direction alone counts, at 0.5 a message.
    const SmallInt delta = static_cast<SmallInt>((Msg.WParam >> 16) & 0xFFFF);
    browser->ChangeZoom(delta > 0 ? 0.5 : -0.5);
  }
}

// ---------------------------------------------------------------------------
// alerts, notes, status texts, speech

void TSmallMain::ShowAlert(Integer, const WideString& Text) {
  // Text is placed into the alert as markup, so a caller passing foreign text has to escape it
  // first, as WMJotletReceived does. AlertClock, when set, replaces the current time.
  const TDateTime now = AlertClock ? AlertClock() : Now();
  if (dm != nullptr) AlertWindow->Images = dm->ImageListSectionsLarge;
  // Picks a link colour that can be read on the window colour: dark blue from lightness 100
  // upwards, pale blue below.
  AlertWindow->SetLinkColor(ColorLightness(AlertWindow->WindowColor()) >= 100 ? RGB(0, 0, 128)
                                                                              : RGB(180, 180, 255));
  AlertWindow->ShowMessage(35, u"<font size=\"1\"><i>" + UTF8Decode(FormatDateTime("t, dddd, dddddd", now)) +
                                   u"</i></font>" + u"<BR>" + u"<BR><font size=\"3\">" + Text + u"</font>");
  if (dm != nullptr && dm->Settings.PlaySoundOnAlert && !dm->Settings.PlaySoundOnAlertFile.empty())
    FSound->PlayAsync(dm->Settings.PlaySoundOnAlertFile);
  // Lets the alert paint before the caller goes on. Other waiting messages are handled here too,
  // so callers must be ready for changes made meanwhile.
  Application->ProcessMessages();
}

void TSmallMain::AlertWindowAnchorClick(const WideString& Anchor) {
  AlertWindow->Hide();
  if (dm == nullptr) return;
  const AnsiString url = UTF8Encode(Anchor);
  // Links the program knows are run by ExecuteLinkURL; when it returns false, the address goes to
  // a browser window.
  if (!dm->ExecuteLinkURL(url, 1001)) dm->OpenURLInBrowserWindow(url, 1001);
}

void TSmallMain::WMJotletReceived() {
  if (dm == nullptr) return;
  const WideString file = dm->ReceivedNoteFile();
  if (file.empty()) return;
  // 2 opens the note at once, 1 announces it with a link, and another value leaves it unannounced.
  switch (dm->Settings.ShowRecdNoteMode) {
    case 2:
      if (dm->LinkServices != nullptr) dm->LinkServices->OpenJotletFile(file);
      return;
    case 1: {
      const AnsiString path = UTF8Encode(file);
      const AnsiString name = ExtractFileName(path);
      // Cuts at the last dot, so "Plan.v2.jtl" is shown as "Plan.v2"; a name without a dot stays
      // whole.
      const auto dot = name.rfind('.');
      const WideString bare = UTF8Decode(dot == AnsiString::npos ? name : name.substr(0, dot));
      // The sender and the file name come from the network: escaped, so
      // that they can neither add markup nor links to the alert.
      ShowAlert(25, u"You have received a new Jotlet from <b>" + HtmlEscape(dm->ReceivedNoteSender()) + u"</b>:<BR>" +
                        u"<BR>" + HtmlEscape(bare) + u"<BR>" + u"<BR>" + u"<a href=\"jotletrecd://" + HtmlEscape(file) +
                        u"\"><b>Show Jotlet...</b></a>" + u"<BR>" + u"<BR>" + u"<BR>");
      return;
    }
    default: return;
  }
}

void TSmallMain::SetStatusText(const WideString& Text) {
  if (dm == nullptr) return;
  // Names each section from 0 to 13 once, so SectionForms needs at least 14 slots. Sections
  // without a window are passed over, and the text is not stored for windows opened later.
  static constexpr Integer order[] = {9, 3, 2, 1, 4, 5, 7, 6, 8, 10, 11, 13, 12, 0};
  for (Integer section : order)
    if (TSectionWindow* window = dm->SectionForms[section]) SetStatusCaption(window->StatusBarCaption(), Text);
}

void TSmallMain::SetStatusCaption(TSpTBXRightAlignSpacerItem* Item, const WideString& Text) {
  if (Item == nullptr || dm == nullptr) return;
  try {
    WideString text = Text;
    // A text is squeezed into one line: "a\r\nb" becomes "a b", as the return turns into a space
    // and the line feed vanishes. An empty text brings back the line about the database, which is
    // how a finished hint or status is cleared.
    if (!text.empty()) {
      Item->SetImageIndex(453);
      text = StringReplace(text, u"\r", u" ", rfReplaceAll);
      text = StringReplace(text, u"\n", u"", rfReplaceAll);
    } else {
      TPlixDB& db = dm->VxOrg();
      if (!(dm->DatabaseOpen() && db.GetConnected()))
        text = u"No Database is connected";
      else if (db.BackEnd() == pdbEmbedded)
        text = u"Current Database: " + UTF8Decode(db.GetDatabaseFileName());
      else if (db.BackEnd() == pdbMySQL && db.MySQLClient() != nullptr)
        text = u"Connected to: " + UTF8Decode(db.MySQLClient()->GetDb()) + u" on " +
               UTF8Decode(db.MySQLClient()->GetHost()) + u":" + UTF8Decode(std::to_string(db.MySQLClient()->GetPort()));
      else
        text = u"Connected to: " + UTF8Decode(db.DatabaseName());
      Item->SetImageIndex(6);
    }
    Item->SetCaption(text + u" ");
  } catch (const std::exception&) {
    // A status update never interrupts its caller.
  }
}

void TSmallMain::DisplayAppHint(TObject*) {
  // While mail is being received or sent, hints are held back so that they do not replace the
  // status text shown then.
  if (dm == nullptr || dm->MailReceiving || dm->MailSending) return;
  SetStatusText(Application->ShownHint());
}

void TSmallMain::Speak(const WideString& Text) {
  // The voice is made at the first use and kept, so programs that never speak do not load one.
  if (!Voice) Voice = NewSynthesizerVoice();
  Voice->Speak(Text);
}

// ---------------------------------------------------------------------------
// navigator trees

void TSmallMain::ShowBalloon(Integer X, Integer Y, const WideString& Title, const WideString& Text, Byte Kind,
                             Integer Seconds, Byte Corner) {
  Balloon->ShowBalloon(X, Y, Title, Text, Kind, Seconds, Corner);
}

void TSmallMain::HideBalloon() { Balloon->StartClosing(); }

Integer TSmallMain::BalloonClientWidth() { return Balloon->ClientWidth(); }

void TSmallMain::SetPendingNode(TBaseVirtualTree* Tree, TVirtualNode* Node) {
  // Borrowed pointers: the node has to stay valid until the posted WM_TREE_DEFERRED_ACTION has
  // been handled.
  PendingTree = Tree;
  PendingNode = Node;
}

// Posting lets the tree finish its current event before the action changes it.
void TSmallMain::PostTreeAction(Cardinal Msg) { PostMessage(Handle(), Msg, 0, 0); }

// ---------------------------------------------------------------------------
// the bar: layout, drawing, mouse

AnsiString TSmallMain::LayoutFolder() const {
  return (dm != nullptr ? dm->Folders().DataFolder : AnsiString("Data Files")) + "/MiniBar/";
}

AnsiString TSmallMain::DefaultLayoutFile() const { return LayoutFolder() + "Default.mbd"; }

void TSmallMain::LoadBarLayout() {
  // The shipped layout is put into the data folder when it is not there.
  const AnsiString shipped = DefaultLayoutFile();
  std::error_code error;
  // An existing file is left alone, so a changed default layout survives a restart.
  if (!fs::exists(shipped, error) && ResourceExists("MINIBARLAYOUT", "Default")) {
    fs::create_directories(LayoutFolder(), error);
    TResourceStream layout("Default", "MINIBARLAYOUT");
    std::ofstream out(shipped, std::ios::binary);
    out.write(static_cast<const char*>(layout.Memory()), static_cast<std::streamsize>(layout.Size()));
  }
  LoadBarLayoutFile(LayoutFile, shipped, Layout);
}

void TSmallMain::BuildBar() {
  LoadBarLayout();
  const AnsiString skin = (dm != nullptr ? dm->Folders().SystemFolder : AnsiString()) + "System/MiniBar/minibar.png";
  std::error_code error;
  // The skin picture is used when the drawn style is off and the file is there. If it cannot be
  // read, the bar is drawn instead, so BarBitmap is filled either way.
  if (!DrawnStyle && fs::is_regular_file(skin, error)) {
    try {
      BarBitmap->LoadFromFile(skin);
    } catch (const std::exception&) {
      DrawBar(*BarBitmap, Layout, MiniBarImages);
    }
  } else {
    DrawBar(*BarBitmap, Layout, MiniBarImages);
  }
  // The width comes from the bitmap, the height from the layout. PaintLayered sets both again on
  // each paint.
  SetClientWidth(BarBitmap->Width());
  SetClientHeight(Layout.BarHeight);
  FBuilt = true;
}

void TSmallMain::Refresh() {
  // A skin picture does not depend on the theme colours, so there is nothing to redraw for it.
  if (!DrawnStyle) return;
  DrawBar(*BarBitmap, Layout, MiniBarImages);
  PaintLayered();
}

bool TSmallMain::ObjectEnabled(const TvFormObj& Obj) const {
  // "Always" is answered first, so such buttons work without a database. The others need an open
  // database and a signed-in user, and then a specific right unless being signed in is enough.
  const TMiniBarName entry = MiniBarNameEntry(Obj.Name);
  if (entry.Right == MiniBarAlways) return true;
  if (entry.Right == MiniBarNever) return false;
  if (dm == nullptr || !dm->DatabaseOpen() || !dm->SignInState().SignedIn) return false;
  return entry.Right == MiniBarSignedIn || dm->SignInState().HasRight(entry.Right);
}

TPoint TSmallMain::Cursor() const {
  if (CursorPos) return CursorPos();
  TPoint p;
  GetCursorPos(p);
  return p;
}

bool TSmallMain::CursorNear(Integer Distance) const {
  // The right and lower edges are exclusive. For a bar at Left 100 with width 750, a distance of 5
  // covers X from 95 to 854.
  const TPoint p = Cursor();
  return p.X >= Left() - Distance && p.X < Left() + Width() + Distance && p.Y >= Top() - Distance &&
         p.Y < Top() + Height() + Distance;
}

void TSmallMain::PaintLayered() {
  // Makes the picture anew from the current mouse, database and sign-in state. It may be called
  // before the first show, since it builds the bar when needed.
  if (!FBuilt) BuildBar();
  Integer w = Layout.BarWidth, h = Layout.BarHeight;
  if (DrawnStyle || BarBitmap->Width() > 0) w = BarBitmap->Width();
  // An auto-hidden bar shrinks to a strip of 3 pixels along its long side. CursorNear measures the
  // present size: a strip at Top 0 opens when the pointer comes above Y 8, and the opened bar of
  // height 30 stays until Y reaches 35.
  if (AutoHide && !CursorNear(5)) {
    if (Layout.BarHeight < Layout.BarWidth) h = 3;
    else w = 3;
  }
  // Setting the size only on a change matters because the mouse timer calls this ten times a
  // second.
  if (ClientWidth() != w) SetClientWidth(w);
  if (ClientHeight() != h) SetClientHeight(h);
  FPicture->SetSize(w, h);
  FPicture->Clear(0);
  const bool faded = FadeIfMouseOut && !CursorNear(0);
  BarBitmap->SetDrawMode(dmBlend);
  BarBitmap->SetMasterAlpha(faded ? 32 : 255);
  BarBitmap->DrawTo(*FPicture, 0, 0);
  // Back to full strength, because ComposeButtonStates reads the same bitmap next and would
  // otherwise draw faded buttons.
  BarBitmap->SetMasterAlpha(255);
  // Rights are looked up on each paint, so the buttons follow a sign-in or a closed database
  // without being told.
  for (auto& obj : Layout.Buttons)
    if (obj->NeedsRight) obj->Enabled = ObjectEnabled(*obj);
  ComposeButtonStates(*FPicture, *BarBitmap, Layout);
  TintPicture(*FPicture, TintColor);
  // Without a compositor the window shows the picture opaque; the fade is
  // then the window's own transparency.
  SetAlphaBlend(faded);
  if (faded) SetAlphaBlendValue(32);
  Invalidate();
}

void TSmallMain::Paint() {
  // Before the first PaintLayered there is no picture yet, and the base class paints the form.
  if (FPicture->Width() == 0) {
    TWinMagnetForm::Paint();
    return;
  }
  FPicture->DrawTo(Canvas(), 0, 0);
}

void TSmallMain::ShowObjectHint(const TvFormObj* Obj) {
  if (Obj == nullptr) {
    Balloon->StartClosing();
    FBarHint.clear();
    return;
  }
  // MouseMove calls this for each movement. Without this test the balloon would be shown afresh
  // all the time while the pointer rests on one button.
  if (Obj->Hint == FBarHint) return;
  FBarHint = Obj->Hint;
  if (!ShowBubbleHints) return;
  WideString title, body;
  SplitBalloonHint(Obj->Hint, title, body);
  const TPoint anchor = ClientToScreen(TPoint{Obj->Left + Obj->Width / 2, Obj->Top + Obj->Height});
  const TRect work = Screen->WorkAreaRect();
  const Integer balloonWidth = Balloon->ClientWidth();
  // The balloon goes below the button unless the bar sits too low: with a work area 1040 high and
  // a balloon of 80, it is below while Top is under 960, and otherwise 20 pixels above the anchor.
  // Near the left edge it hangs by its left corner, so that it does not reach off the screen.
  if (Top() < work.Height() - Balloon->ClientHeight())
    Balloon->ShowBalloon(anchor.X, anchor.Y, title, body, BalloonInfo, 5,
                         anchor.X < balloonWidth ? BalloonTopLeft : BalloonTopRight);
  else
    Balloon->ShowBalloon(anchor.X, anchor.Y - 20, title, body, BalloonInfo, 5,
                         anchor.X < balloonWidth ? BalloonBottomLeft : BalloonBottomRight);
}

void TSmallMain::UpdateHot(Integer X, Integer Y) {
  for (auto& obj : Layout.Buttons) obj->Hot = obj->Contains(X, Y);
}

void TSmallMain::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  TWinMagnetForm::MouseMove(Shift, X, Y);
  if (FDragging) {
    const TPoint p = ClientToScreen(TPoint{X, Y});
    // The offset keeps the grabbed point under the pointer: grabbed at (40, 10) and moved to
    // screen position (500, 200), the bar goes to (460, 190).
    SetBounds(p.X - FDragOffset.X, p.Y - FDragOffset.Y, Width(), Height());
    return;
  }
  UpdateHot(X, Y);
  // The first movement over the bar starts the timer, which then runs until shutdown. It is needed
  // because no MouseMove comes once the pointer has left, and hiding or fading has to happen just
  // then.
  if (!MouseTimerOn) {
    MouseTimerOn = true;
    MouseTimer->SetEnabled(true);
  }
  PaintLayered();
  const TvFormObj* hot = nullptr;
  for (const auto& obj : Layout.Buttons)
    if (obj->Hot && obj->Enabled) hot = obj.get();
  ShowObjectHint(hot);
}

void TSmallMain::TrackMouse() {
  // Clears the hot marks when the pointer is outside, then repaints, which is what applies the
  // fade and the auto-hide.
  if (CursorNear(0)) {
    const TPoint p = ScreenToClient(Cursor());
    UpdateHot(p.X, p.Y);
  } else {
    for (auto& obj : Layout.Buttons) obj->Hot = false;
  }
  PaintLayered();
}

void TSmallMain::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TWinMagnetForm::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  Balloon->StartClosing();
  bool pressed = false;
  for (auto& obj : Layout.Buttons) {
    // Disabled objects are not marked as pressed, so pressing one starts a drag like a press on
    // the empty bar.
    obj->Pressed = obj->Contains(X, Y) && obj->Enabled;
    pressed = pressed || obj->Pressed;
  }
  PaintLayered();
  if (!pressed) {
    // A press on no object (or on the grip, never enabled) drags the bar.
    FDragging = true;
    FDragOffset = TPoint{X, Y};
  }
}

void TSmallMain::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TWinMagnetForm::MouseUp(Button, Shift, X, Y);
  Balloon->StartClosing();
  if (Button == mbRight) {
    const TPoint p = ClientToScreen(TPoint{X, Y});
    FMenus->BarMenu->Popup(p.X, p.Y);
    return;
  }
  if (Button != mbLeft) return;
  FDragging = false;
  TvFormObj* clicked = nullptr;
  // A click counts when press and release fall on the same enabled object. Leaving the button
  // before the release cancels it.
  for (auto& obj : Layout.Buttons)
    if (obj->Hot && obj->Enabled && obj->Pressed) clicked = obj.get();
  // Cleared and painted before the command runs, since a command may open a menu or close the bar
  // and would leave the button looking pressed.
  for (auto& obj : Layout.Buttons) obj->Pressed = false;
  PaintLayered();
  if (clicked != nullptr && clicked->Kind == sbButton) RunObjectClick(*clicked);
}

void TSmallMain::RunObjectClick(const TvFormObj& Obj) {
  const TMiniBarName entry = MiniBarNameEntry(Obj.Name);
  const TPoint p = Cursor();
  // Names with a command of their own are handled by it; the others switch to the section given in
  // the table, and a negative section does nothing. Close goes through FormCloseQuery and may be
  // refused there.
  switch (entry.Command) {
    case mbcClose: Close(); return;
    case mbcHideBar: HideBar(); return;
    case mbcMenu1: FMenus->MainMenu->Popup(p.X, p.Y); return;
    case mbcLayouts: FMenus->LayoutsMenu->Popup(p.X, p.Y); return;
    case mbcURLsMenu:
      if (ObjectEnabled(Obj)) FMenus->BookmarksMenu->Popup(p.X, p.Y);
      return;
    case mbcTools: FMenus->ToolsMenu->Popup(p.X, p.Y); return;
    case mbcStickiesMenu: FMenus->JotletMenu->Popup(p.X, p.Y); return;
    default:
      if (entry.Section >= 0 && dm != nullptr) dm->SwitchToSection(entry.Section);
      return;
  }
}

void TSmallMain::SetBarPosition(Integer Tag) {
  const TRect work = Screen->WorkAreaRect();
  const Integer w = Width(), h = Height();
  Integer left = Left(), top = Top();
  // 0 to 2 are left, centre and right at the top, 3 to 5 the same at the bottom, and 6 is the
  // middle. With a work area of 1920 by 1040 and a bar of 750 by 30, tag 4 gives left 585 and top
  // 1010. Another tag leaves the bar where it is.
  switch (Tag) {
    case 0: left = work.Left; top = work.Top; break;
    case 1: left = (work.Right - w) / 2; top = work.Top; break;
    case 2: left = work.Right - w; top = work.Top; break;
    case 3: left = work.Left; top = work.Bottom - h; break;
    case 4: left = (work.Right - w) / 2; top = work.Bottom - h; break;
    case 5: left = work.Right - w; top = work.Bottom - h; break;
    case 6: left = (work.Right - w) / 2; top = (work.Bottom - h) / 2; break;
    default: return;
  }
  SetBounds(left, top, w, h);
}

// ---------------------------------------------------------------------------
// settings "MiniBar"

void TSmallMain::LoadSettings() {
  if (dm == nullptr) return;
  std::error_code error;
  // Makes the program folder the current one, so that relative file names mean the same however
  // the program was started. An error is ignored.
  fs::current_path(dm->Folders().ProgramFolder, error);
  TplixRegistry store(dm->Folders().SettingsFileName());
  bool placed = false;
  // Each value is read only if it is stored, so a missing one keeps what the constructor set. This
  // has to run before the first show, because BuildBar uses the layout file and the style read
  // here.
  if (store.OpenKey("MiniBar", false)) {
    if (WindowState() == wsNormal && (store.ValueExists("Top") || store.ValueExists("Left"))) {
      if (store.ValueExists("Left")) SetLeft(store.ReadInteger("Left"));
      if (store.ValueExists("Top")) SetTop(store.ReadInteger("Top"));
      placed = true;
    }
    if (store.ValueExists("MiniBarColor")) TintColor = static_cast<TColor>(store.ReadInteger("MiniBarColor"));
    if (store.ValueExists("MiniBarStyle")) DrawnStyle = store.ReadInteger("MiniBarStyle") != 0;
    if (store.ValueExists("ShowMiniBarBubbleHints")) ShowBubbleHints = store.ReadBool("ShowMiniBarBubbleHints");
    if (store.ValueExists("FadeIfMouseOut")) FadeIfMouseOut = store.ReadBool("FadeIfMouseOut");
    if (store.ValueExists("AutoHide")) AutoHide = store.ReadBool("AutoHide");
    if (store.ValueExists("MiniBarDefFile")) {
      const AnsiString file = store.ReadString("MiniBarDefFile");
      // Undoes the shortening done by SaveSettings: a relative name gets the program folder in
      // front, an absolute one is used as it is.
      LayoutFile = !file.empty() && file.front() != '/' ? dm->Folders().ProgramFolder + file : file;
    }
    // Stored times below 5 are raised to 5, so a value of 2 or a negative one cannot make the
    // alert vanish at once.
    if (store.ValueExists("AlertWindow.DisplayTime"))
      AlertWindow->SetDisplayTime(static_cast<Cardinal>(std::max(5, store.ReadInteger("AlertWindow.DisplayTime"))));
    if (store.ValueExists("AlertWindow.FontColor"))
      AlertWindow->SetFontColor(static_cast<TColor>(store.ReadInteger("AlertWindow.FontColor")));
    if (store.ValueExists("AlertWindow.WindowColor"))
      AlertWindow->SetWindowColor(static_cast<TColor>(store.ReadInteger("AlertWindow.WindowColor")));
    if (store.ValueExists("AlertWindow.WindowColorTo"))
      AlertWindow->SetWindowColorTo(static_cast<TColor>(store.ReadInteger("AlertWindow.WindowColorTo")));
    if (store.ValueExists("AlertWindow.WindowPosition"))
      AlertWindow->SetWindowPosition(store.ReadInteger("AlertWindow.WindowPosition"));
  }
  // With neither coordinate stored, the bar starts at the top centre. One stored coordinate is
  // enough to skip this.
  if (!placed) {
    const TRect work = Screen->WorkAreaRect();
    SetLeft((work.Right - Width()) / 2);
    SetTop(work.Top);
  }
}

void TSmallMain::SaveSettings() {
  if (dm == nullptr) return;
  TplixRegistry store(dm->Folders().SettingsFileName());
  // true creates the key when it is missing, which the first shutdown needs; LoadSettings passes
  // false and just looks.
  if (!store.OpenKey("MiniBar", true)) return;
  // The position is written for a normal window only, so the place of a minimized or maximized one
  // does not replace the last useful values.
  if (WindowState() == wsNormal) {
    store.WriteInteger("Top", Top());
    store.WriteInteger("Left", Left());
  }
  store.WriteInteger("MiniBarColor", static_cast<Integer>(TintColor));
  store.WriteInteger("MiniBarStyle", DrawnStyle ? 1 : 0);
  store.WriteBool("ShowMiniBarBubbleHints", ShowBubbleHints);
  store.WriteBool("FadeIfMouseOut", FadeIfMouseOut);
  store.WriteBool("AutoHide", AutoHide);
  // Relative to the program folder, so that a moved folder keeps its bar.
  const fs::path relative = fs::path(LayoutFile).lexically_relative(fs::path(dm->Folders().ProgramFolder));
  // With the program in "/opt/app/", the layout "/opt/app/Data Files/MiniBar/Default.mbd" is
  // stored as "Data Files/MiniBar/Default.mbd". A file outside that folder would begin with "..",
  // and one without a relative form gives an empty path; both are stored as they stand in
  // LayoutFile.
  store.WriteString("MiniBarDefFile",
                    relative.empty() || relative.string().rfind("..", 0) == 0 ? LayoutFile : relative.string());
  store.WriteInteger("AlertWindow.DisplayTime", static_cast<Integer>(AlertWindow->DisplayTime()));
  store.WriteInteger("AlertWindow.FontColor", static_cast<Integer>(AlertWindow->FontColor()));
  store.WriteInteger("AlertWindow.WindowColor", static_cast<Integer>(AlertWindow->WindowColor()));
  store.WriteInteger("AlertWindow.WindowColorTo", static_cast<Integer>(AlertWindow->WindowColorTo()));
  store.WriteInteger("AlertWindow.WindowPosition", AlertWindow->WindowPosition());
}
