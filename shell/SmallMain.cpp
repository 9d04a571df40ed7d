#include "shell/SmallMain.h"

#include <cstdlib>
#include <filesystem>
#include <utility>

#include "controls/PlixControls.h"
#include "controls/TBXPlixGrayTheme.h"
#include "controls/plixRegistry.h"
#include "datamodule/DatabaseSchema.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/SingleInstance.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/rtl/FilePaths.h"
#include "platform/rtl/Strings.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TestSupport.h"
#include "platform/vcl/WinApi.h"
#include "platform/rtl/DateTime.h"
#include "shell/AlertWindow.h"
#include "shell/ChimeSound.h"
#include "shell/DBopenProgressForm.h"
#include "shell/FolderPropertiesForm.h"
#include "shell/ShellCommandWindows.h"
#include "platform/vcl/ActnList.h"
#include "shell/MiniBarReminderShell.h"
#include "shell/ShellDialogs.h"
#include "shell/TaskCSVImport.h"
#include "shell/TaskReminderForm.h"
#include "tools/import/ImportCSVWindow.h"

TSmallMain* SmallMain = nullptr;

namespace {

// Where a first run makes its database, relative to the program folder.
constexpr const char* FirstDatabase = "Data Files/Vellumix.vxm";

TLabel* NewLine(TSmallMain* Form, Integer Top, Integer Size, const WideString& Text) {
  auto* label = new TLabel(Form);
  label->SetParent(Form);
  label->SetAutoSize(false);
  label->SetBounds(16, Top, 548, Size + 10);
  label->SetCaption(Text);
  return label;
}

AnsiString AbsolutePath(const WideString& Name, const AnsiString& ProgramFolder) {
  AnsiString path = UTF8Encode(Name);
  if (!path.empty() && path.front() != '/') path = ProgramFolder + path;
  return path;
}

// Copies the template (and its index, when there is one) to a new database;
// false when the copy fails, leaving no half file.
bool MakeFromTemplate(const AnsiString& SystemFolder, const AnsiString& Target) {
  const AnsiString templateFile = SystemFolder + "System/Defaults.ds4";
  namespace fs = std::filesystem;
  std::error_code error;
  fs::create_directories(fs::path(Target).parent_path(), error);
  if (!fs::copy_file(templateFile, Target, error)) {
    fs::remove(Target, error);
    return false;
  }
  const AnsiString index = templateFile + "si";
  if (fs::is_regular_file(index, error)) fs::copy_file(index, fs::path(Target).replace_extension(".vxmsi"), error);
  return true;
}

AnsiString SoundDevice() {
  const char* device = std::getenv("VELLUMIX_SOUND_DEVICE");
  return device != nullptr && *device != '\0' ? AnsiString(device) : AnsiString("default");
}

}  // namespace

WideString DatabaseInfoLine(Integer Tables, const WideString& Version, const WideString& User) {
  return UTF8Decode(std::to_string(Tables)) + u" tables \u00b7 structure version " + Version +
         u" \u00b7 signed in: " + User;
}

TSmallMain::TSmallMain(TComponent* AOwner)
    : TWinMagnetForm(AOwner),
      FDialogs(std::make_unique<TShellDialogs>()),
      FCommandWindows(std::make_unique<TShellCommandWindows>()),
      FFolderProperties(std::make_unique<TFolderPropertiesWindow>()),
      FSound(std::make_unique<TChimeSound>(SoundDevice())) {
  SetName("SmallMain");
  SetCaption(UTF8Decode(MiniBarCaption));
  SetPosition(poScreenCenter);
  SetClientWidth(580);
  SetClientHeight(176);
  lblProduct = NewLine(this, 12, 16, u"Vellumix");
  lblProduct->Font()->SetSize(16);
  lblProduct->Font()->SetStyle({fsBold});
  lblProduct->SetWidth(430);
  lblDatabase = NewLine(this, 50, 12, u"Database: ");
  lblDatabaseInfo = NewLine(this, 74, 12, WideString());
  lblSections = NewLine(this, 98, 12, u"Section windows are not built yet.");
  btnImportTasks = new TButton(this);
  btnImportTasks->SetParent(this);
  btnImportTasks->SetBounds(390, 95, 174, 24);
  btnImportTasks->SetCaption(u"Import Tasks from CSV...");
  btnImportTasks->OnClick = [](TObject*) { if (dm != nullptr) ImportTasksFromCSV(*dm); };
  StatusBar = new TSpTBXStatusBar(this);
  StatusBar->SetParent(this);
  StatusBar->SetSizeGrip(false);
  StatusBarCaption = new TSpTBXRightAlignSpacerItem(this);
  StatusBar->Items()->Add(StatusBarCaption);
  AlertWindow = new TAlertWindow(this);
  FReminderShell = std::make_unique<TMiniBarReminderShell>(*this, *FDialogs, dm);
  if (dm != nullptr) {
    btnAbout = new TButton(this);
    btnAbout->SetParent(this);
    btnAbout->SetName("btnAbout");
    btnAbout->SetBounds(452, 14, 112, 26);
    btnAbout->SetAction(dm->actAbout);
  }
  OnCloseQuery = [this](TObject* Sender, bool& CanClose) { FormCloseQuery(Sender, CanClose); };
  OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };
  Loaded();

  if (dm != nullptr) {
    // The palette from the saved base colour, then the toolbar theme that
    // paints every bar of the pack from it.
    SelectStartupToolbarTheme(static_cast<TColor>(dm->Settings.MainThemeColor));
    RestyleForm(this);
    lblProduct->Font()->SetColor(ThemeHighlight);
    dm->Dialogs = FDialogs.get();
    dm->CommandWindows = FCommandWindows.get();
    dm->FolderPropertiesDialog = FFolderProperties.get();
    dm->OpenProgressFactory = [] { return std::make_unique<TDBopenProgressWindow>(); };
    dm->CSVImportWindowFactory = [] { return NewImportCSVWindow(*dm); };
    dm->Hooks.CloseSectionForms = [](bool AllForms) { return dm->CloseSectionForms(AllForms); };
    // The reminder timer chimes here, writes to the status line, shows its
    // alerts and hands due reminders to the reminder window.
    dm->ChimeSound = FSound.get();
    dm->ReminderShell = FReminderShell.get();
    dm->TaskReminderWindowFactory = [] {
      auto window = std::make_unique<TTaskReminderForm>(nullptr);
      if (dm->Settings.AlarmOnTop) window->SetFormStyle(fsStayOnTop);
      window->Clock = [] { return dm->ReminderNow(); };
      window->PlaySound = [](const WideString& FileName) {
        if (dm != nullptr && dm->ChimeSound != nullptr) dm->ChimeSound->PlayAsync(FileName);
      };
      return window;
    };
    OpenLastDatabase();
  }
  ShowDatabaseLines();
  SmallMain = this;
  Show();
  PostMessage(Handle(), WM_PROCESS_COMMANDLINE, 0, 0);
  if (const char* snapshot = std::getenv("VELLUMIX_SNAPSHOT"); snapshot != nullptr && *snapshot != '\0') {
    FSnapshotFile = snapshot;
    // With VELLUMIX_SNAPSHOT_AFTER_HANDOVER the picture waits for the first
    // command line a later start hands over.
    const char* afterHandOver = std::getenv("VELLUMIX_SNAPSHOT_AFTER_HANDOVER");
    FSnapshotAfterHandOver = afterHandOver != nullptr && *afterHandOver != '\0';
    if (const char* command = std::getenv("VELLUMIX_SNAPSHOT_COMMAND"); command != nullptr)
      FSnapshotCommand = UTF8Decode(command);
    if (!FSnapshotAfterHandOver) PostMessage(Handle(), WM_TAKE_SNAPSHOT, 0, 0);
  }
}

TSmallMain::~TSmallMain() {
  if (SmallMain == this) SmallMain = nullptr;
  if (dm != nullptr && dm->Dialogs == FDialogs.get()) dm->Dialogs = nullptr;
  if (dm != nullptr && dm->CommandWindows == FCommandWindows.get()) dm->CommandWindows = nullptr;
  if (dm != nullptr && dm->FolderPropertiesDialog == FFolderProperties.get()) dm->FolderPropertiesDialog = nullptr;
  if (dm != nullptr && dm->ChimeSound == FSound.get()) dm->ChimeSound = nullptr;
  if (dm != nullptr && dm->ReminderShell == FReminderShell.get()) dm->ReminderShell = nullptr;
}

void TSmallMain::SetStatusText(const WideString& Text) { StatusBarCaption->SetCaption(Text); }

WideString TSmallMain::StatusText() const { return StatusBarCaption->Caption(); }

void TSmallMain::ShowAlert(Integer, const WideString& Text) {
  AlertWindow->ShowMessage(UTF8Decode(FormatDateTime("t, dddd, dddddd", Now())), Text);
  if (dm != nullptr && dm->Settings.PlaySoundOnAlert && !dm->Settings.PlaySoundOnAlertFile.empty())
    FSound->PlayAsync(dm->Settings.PlaySoundOnAlertFile);
  Application->ProcessMessages();
}

void TSmallMain::OpenLastDatabase() {
  TAppSettings& settings = dm->Settings;
  if (!settings.OpenLastDatabase) {
    settings.CurrentDatabaseFileName.clear();
    return;
  }
  const TAppFolders& folders = dm->Folders();
  // A first run has no database yet: it gets one made from the template, as
  // "Create Database..." makes them.
  if (settings.CurrentDatabaseFileName.empty() ||
      !std::filesystem::is_regular_file(AbsolutePath(settings.CurrentDatabaseFileName, folders.ProgramFolder))) {
    const AnsiString target = folders.ProgramFolder + FirstDatabase;
    if (!std::filesystem::is_regular_file(target) && !MakeFromTemplate(folders.SystemFolder, target)) {
      FDialogs->ShowMessage(TDataModuleMessage::Information,
                            UTF8Decode(target) + u"\n\nUnable to create this database. Make sure you have enough disk "
                                                 u"space and you have appropriate write permissions.");
      settings.CurrentDatabaseFileName.clear();
      return;
    }
    settings.CurrentDatabaseFileName = UTF8Decode(target);
  }
  const WideString fileName = UTF8Decode(AbsolutePath(settings.CurrentDatabaseFileName, folders.ProgramFolder));
  dm->ShowOpenProgress(u"Opening ... " + UTF8Decode(ExtractFileName(UTF8Encode(fileName))), 78, 0);
  bool opened = false;
  try {
    opened = dm->OpenDatabaseByName(fileName);
  } catch (const std::exception& e) {
    dm->CloseOpenProgress();
    FDialogs->ShowMessage(TDataModuleMessage::Error, fileName + u"\n\n" + UTF8Decode(e.what()));
  }
  settings.CurrentDatabaseFileName = opened ? UTF8Decode(dm->VxOrg().GetDatabaseFileName()) : WideString();
  dm->CloseOpenProgress();
}

void TSmallMain::ShowDatabaseLines() {
  if (dm == nullptr || !dm->DatabaseOpen()) {
    lblDatabase->SetCaption(u"Database: ");
    lblDatabaseInfo->SetCaption(u"No database is open.");
    return;
  }
  const AnsiString fileName = dm->VxOrg().GetDatabaseFileName();
  lblDatabase->SetCaption(u"Database: " + UTF8Decode(std::filesystem::absolute(fileName).lexically_normal().string()));
  Integer tables = 0;
  for (const TSchemaTable& table : SchemaTables())
    if (dm->VxOrg().TableExists(table.Name)) ++tables;
  const TSignInState& signIn = dm->SignInState();
  lblDatabaseInfo->SetCaption(DatabaseInfoLine(tables, dm->ReadProtectedValue(1, u"dbStructureVersion"),
                                               signIn.SignedIn ? signIn.UserCaption : WideString(u"nobody")));
}

void TSmallMain::WMProcessCommandLine() {
  if (dm == nullptr) return;
  TplixRegistry store(dm->Folders().SettingsFileName());
  WideString params;
  if (store.OpenKey("App", false)) params = UTF8Decode(store.ReadString("LastParams"));
  SetStatusText(u"Command line: " + params);
}

void TSmallMain::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_PROCESS_COMMANDLINE:
      WMProcessCommandLine();
      return;
    case WM_SECOND_INSTANCE:
      WMProcessCommandLine();
      if (FSnapshotAfterHandOver) {
        FSnapshotAfterHandOver = false;
        PostMessage(Handle(), WM_TAKE_SNAPSHOT, 0, 0);
      }
      return;
    case WM_TAKE_SNAPSHOT:
      TakeSnapshot();
      return;
    default: TWinMagnetForm::WndProc(Message);
  }
}

void TSmallMain::TakeSnapshot() {
  if (FSnapshotInCommand) {
    // Inside the command's modal loop: the picture is of its modal window.
    for (Integer i = 0; i < Screen->FormCount(); ++i) {
      TCustomForm* form = Screen->Forms(i);
      if (form == this || !form->FormState().Contains(fsModal)) continue;
      form->Repaint();
      VclTest::GrabPng(form, FSnapshotFile);
      form->SetModalResult(mrCancel);
      return;
    }
    return;
  }
  if (!FSnapshotCommand.empty()) {
    const WideString command = std::exchange(FSnapshotCommand, WideString());
    if (TBasicAction* action = dm != nullptr ? dm->FindAction(command) : nullptr) {
      FSnapshotInCommand = true;
      PostMessage(Handle(), WM_TAKE_SNAPSHOT, 0, 0);
      action->Execute();
      FSnapshotInCommand = false;
    }
    Close();
    return;
  }
  Repaint();
  VclTest::GrabPng(this, FSnapshotFile);
  Close();
}

void TSmallMain::FormCloseQuery(TObject*, bool& CanClose) {
  CanClose = true;
  if (dm == nullptr) return;
  dm->SaveSettings();
  dm->SaveDatabaseStates(dm->Settings.CurrentDatabaseFileName);
}

void TSmallMain::FormClose(TObject*, TCloseAction& Action) {
  if (dm != nullptr) dm->CloseDatabase();
  Action = caHide;
}
