#include "datamodule/VellumixMain.h"

#include <filesystem>
#include <memory>

#include "controls/plixRegistry.h"
#include "controls/uluDynaMess.h"
#include "datamodule/AppFolders.h"
#include "datamodule/DBFTProgressForm.h"
#include "datamodule/FullTextIndex.h"
#include "datamodule/SingleInstance.h"
#include "datamodule/uDM.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/Forms.h"

Tdm* dm = nullptr;

TStartupSettings ReadStartupSettings(const AnsiString& SettingsFile) {
  TStartupSettings values;
  TplixRegistry store(SettingsFile);
  if (!store.OpenKey("App", false)) return values;
  if (store.ValueExists("CurrencyString")) values.CurrencyString = UTF8Decode(store.ReadString("CurrencyString"));
  if (store.ValueExists("CheckDefaultMessagesClient"))
    values.CheckDefaultMessagesClient = store.ReadBool("CheckDefaultMessagesClient");
  if (store.ValueExists("BiDiMode")) values.BiDiMode = store.ReadInteger("BiDiMode");
  if (store.ValueExists("CheckForNewUpdates")) values.CheckForNewUpdates = store.ReadBool("CheckForNewUpdates");
  return values;
}

bool InstallationComplete(const TAppFolders& Folders) {
  std::error_code error;
  return std::filesystem::is_regular_file(Folders.SystemFolder + "System/Defaults.ds4", error);
}

Integer RunMainBody(const TMainBodyHooks& Hooks) {
  const TAppFolders folders = Hooks.Folders ? *Hooks.Folders : TAppFolders::ForExecutable();
  // The browser runtime's hooks and its start, and the first settings read
  // for it, come with the browser; until then there is nothing to start.
  // The application comes first here, since the message of an incomplete
  // installation is a window too.
  Application->Initialize();
  if (!InstallationComplete(folders)) {
    if (Hooks.ShowInformation)
      Hooks.ShowInformation(IncompleteInstallationText);
    else
      ShowMessageBox(mkInformation, IncompleteInstallationText, AnsiString());
    return 0;
  }
  MessageBoxTitle = u"Vellumix ";
  std::error_code error;
  std::filesystem::current_path(folders.ProgramFolder, error);

  if (!IsFirstInstance(folders.SettingsFileName(), Hooks.InstanceFolder)) return 0;

  const TStartupSettings settings = ReadStartupSettings(folders.SettingsFileName());
  FormatSettings.CurrencyString = UTF8Encode(settings.CurrencyString);
  Application->SetBiDiMode(settings.BiDiMode == 1 ? bdRightToLeft : bdLeftToRight);
  if (settings.CheckForNewUpdates && Hooks.CheckForNewVersion && Hooks.CheckForNewVersion()) {
    CloseInstanceMutex();
    return 0;
  }
  Application->SetHintColor(clWhite);
  Application->SetHintPause(10000);
  Application->SetHintShortPause(1000);
  Application->SetTitle(WideString());

  dm = new Tdm(Application);
  if (Hooks.Folders) dm->SetFolders(folders);
  // The full-text index of the open database, beside the data module for the
  // whole run; the data module's open and close reach it through its slots.
  auto index = std::make_unique<TFullTextIndex>(*dm);
  index->ProgressFactory = [] { return std::make_unique<TDBFTProgressForm>(nullptr); };
  index->Install();
  dm->DataModuleCreate();
  if (Hooks.CreateMainWindow) Hooks.CreateMainWindow();
  if (Application->MainForm() != nullptr) {
    // Notes from the network announce themselves to the main window; the
    // server runs only when the settings say so, and a taken port leaves it
    // off (its command shows that).
    dm->SetNoteArrivalWindow(Application->MainForm()->Handle());
    dm->StartNoteServer();
    Application->Run();
  }
  dm->Hooks.OpenFullTextIndex = nullptr;
  dm->Hooks.FullTextIndexDatabase = nullptr;
  dm->Hooks.SetFullTextLexiconActive = nullptr;
  dm->Hooks.MarkTableChanged = nullptr;
  dm->Hooks.IndexRecordText = nullptr;
  dm->Hooks.DeleteRecordPostings = nullptr;
  dm->Hooks.RebuildFullTextIndex = nullptr;
  dm->Hooks.UpdateFullTextIndex = nullptr;
  index.reset();

  CloseInstanceMutex();
  return 0;
}
