// One data module and one database for a whole test suite of the calendar's
// windows: made from the build's template in a test folder of its own, with
// scripted dialogs and one calendar user ("Ada", key "ada").
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "DataModuleTestSupport.h"
#include "datamodule/AppFolders.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/TestSupport.h"
#include "tests/support/TestFolder.h"

class TCalendarSuiteDatabase {
public:
  // False when the build made no template (the suite skips then).
  bool Begin(const std::string& FolderName, const std::string& FileName) {
    namespace fs = std::filesystem;
    const char* templateFile = std::getenv("VX_DEFAULTS_TEMPLATE");
    if (templateFile == nullptr) return false;
    VclTest::Begin();
    Folder = new TTestFolder(FolderName);
    fs::create_directories(*Folder / "System");
    fs::copy_file(templateFile, *Folder / "System/Defaults.ds4");
    File = *Folder / FileName;
    fs::copy_file(templateFile, File);
    setenv("XDG_CONFIG_HOME", (*Folder / "config").c_str(), 1);
    Dialogs = new TScriptedDialogs;
    dm = new Tdm(nullptr);
    dm->SetFolders(TAppFolders::InFolder(Folder->Path()));
    dm->DataModuleCreate();
    dm->Dialogs = Dialogs;
    if (!Open()) return false;
    Exec(u"DELETE FROM Resources;");
    Exec(u"INSERT INTO Resources (Caption, ResourceID, Visible, Status, FolderId) VALUES ('Ada', 'ada', TRUE, 0, 1);");
    dm->LoadSchedulerResources();
    return true;
  }
  void End() {
    if (dm == nullptr) return;
    dm->Dialogs = nullptr;
    dm->CloseDatabase();
    dm->Hooks = TDataModuleHooks();
    delete dm;
    dm = nullptr;
    delete Dialogs;
    Dialogs = nullptr;
    unsetenv("XDG_CONFIG_HOME");
    VclTest::RunPostedMessages();
    VclTest::End();
    delete Folder;
    Folder = nullptr;
  }
  bool Open() {
    dm->Settings.CurrentDatabaseFileName = UTF8Decode(File);
    return dm->OpenDatabaseByName(dm->Settings.CurrentDatabaseFileName);
  }
  static void Exec(const WideString& Sql) {
    TPlixDBQuery q(&dm->VxOrg());
    q.SetDatabaseName(dm->VxOrg().DatabaseName());
    q.GetSQL().SetText(Sql);
    q.ExecSQL();
  }
  void ClearMessages() {
    Dialogs->Messages.clear();
    Dialogs->Questions.clear();
    Dialogs->Answers.clear();
  }
  TTestFolder* Folder = nullptr;
  TScriptedDialogs* Dialogs = nullptr;
  std::string File;
};
