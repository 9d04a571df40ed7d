// What the data module's tests share: the data module's main database
// connected to a new file with only the program tables a test uses (much
// quicker than creating all of them), a recorder of the open-progress
// window, scripted answers to the data module's dialogs, and a data module
// on a database file of the test (a copy of the build's template, or one made
// by the schema's statements alone).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "PlixDBTestSupport.h"
#include "RecordingProgress.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/DatabaseSchema.h"
#include "datamodule/OpenProgress.h"
#include "datamodule/uDM.h"
#include "engine/components/Database.h"
#include "platform/rtl/Strings.h"

class TRecordingEngineProgress : public TEngineProgressWindow {
public:
  void Show(Integer Position) override {
    ++Shows;
    Positions.push_back(Position);
  }
  void SetPosition(Integer Percent) override { Positions.push_back(Percent); }
  void Close() override { ++Closes; }
  Integer Shows = 0;
  Integer Closes = 0;
  std::vector<Integer> Positions;
};

class TRecordingCopyProgress : public TCopyProgressWindow {
public:
  void Show() override { ++Shows; }
  void SetOverall(Integer Position, Integer Max) override {
    Overall = Position;
    OverallMax = Max;
    if (CancelAfterTables > 0 && Position == CancelAfterTables) FCancelled = true;
  }
  void SetTableProgress(Integer Percent) override { TableProgress = Percent; }
  void SetFirstLabel(const WideString& Text) override { FirstLabels.push_back(Text); }
  void SetSecondLabel(const WideString& Text) override { SecondLabel = Text; }
  void SetMemo(const WideString& Text) override { Memo = Text; }
  void CancelBecomesClose() override { CloseButton = true; }
  bool Cancelled() const override { return FCancelled; }

  // "&Cancel" is pressed once this many tables are done (0: never).
  Integer CancelAfterTables = 0;
  Integer Shows = 0;
  Integer Overall = -1;
  Integer OverallMax = -1;
  Integer TableProgress = -1;
  std::vector<WideString> FirstLabels;
  WideString SecondLabel;
  WideString Memo;
  bool CloseButton = false;

private:
  bool FCancelled = false;
};

// Answers the data module's questions from a script and records what it
// showed.
class TScriptedDialogs : public TDataModuleDialogs {
public:
  struct TQuestion {
    TDataModuleMessage Kind;
    WideString Text;
    std::vector<WideString> Buttons;
  };

  void ShowMessage(TDataModuleMessage Kind, const WideString& Text) override { Messages.push_back({Kind, Text}); }
  Integer Ask(TDataModuleMessage Kind, const WideString& Text, const std::vector<WideString>& Buttons) override {
    Questions.push_back({Kind, Text, Buttons});
    if (Answers.empty()) return mrThirdButton;
    const Integer answer = Answers.front();
    Answers.pop_front();
    return answer;
  }
  bool AskDatabasePassword(const WideString& Caption, const WideString& FileName, WideString& Password) override {
    PasswordPrompts.push_back({Caption, FileName});
    if (!PasswordAnswer) return false;
    Password = *PasswordAnswer;
    return true;
  }
  bool AskPasswordChange(const WideString& Caption, const WideString& FileName, const WideString& CurrentPassword,
                         TPasswordChange& Answer) override {
    ChangePrompts.push_back({Caption, FileName});
    ChangeCurrentPasswords.push_back(CurrentPassword);
    if (!ChangeAnswer) return false;
    Answer = *ChangeAnswer;
    return true;
  }
  bool AskNewDatabaseFile(const TNewDatabaseFileDialog& Dialog, WideString& FileName) override {
    FileDialogs.push_back(Dialog);
    if (!NewFileAnswer) return false;
    FileName = *NewFileAnswer;
    return true;
  }
  bool AskSaveFile(TSaveFileDialog& Dialog, WideString& FileName) override {
    SaveDialogs.push_back(Dialog);
    if (!SaveAnswer) return false;
    FileName = *SaveAnswer;
    if (SaveFilterIndex > 0) Dialog.FilterIndex = SaveFilterIndex;
    return true;
  }
  bool AskOpenDatabaseFile(const TOpenDatabaseFileDialog& Dialog, WideString& FileName) override {
    OpenDialogs.push_back(Dialog);
    if (!OpenFileAnswer) return false;
    FileName = *OpenFileAnswer;
    return true;
  }
  bool AskOpenFiles(const TOpenDatabaseFileDialog& Dialog, std::vector<WideString>& FileNames) override {
    OpenDialogs.push_back(Dialog);
    if (!OpenFilesAnswer) return false;
    FileNames = *OpenFilesAnswer;
    return true;
  }
  bool SelectDiskFolder(const WideString& Prompt, WideString& Folder) override {
    FolderPrompts.push_back({Prompt, Folder});
    if (!FolderAnswer) return false;
    Folder = *FolderAnswer;
    return true;
  }
  void ShowPrinterSetup() override { ++PrinterSetups; }
  // Asked as Ask asks; a tick of "Don't show this again." comes from
  // TickDontShowAgain.
  Integer AskOnce(TDataModuleMessage Kind, const WideString& Text, const std::vector<WideString>& Buttons,
                  bool& ShowAgain) override {
    ++AskedOnce;
    const Integer answer = Ask(Kind, Text, Buttons);
    if (TickDontShowAgain) ShowAgain = false;
    return answer;
  }
  void ProcessMessages() override {
    ++Processed;
    if (OnProcessMessages) OnProcessMessages();
  }
  void SetBusyCursor(bool On) override { BusyDepth += On ? 1 : -1; }
  TEngineProgressWindow& EngineProgress() override { return Engine; }
  TCopyProgressWindow& CopyProgress() override { return Copy; }

  // The texts of the messages shown, in order.
  std::vector<WideString> MessageTexts() const {
    std::vector<WideString> texts;
    for (const auto& message : Messages) texts.push_back(message.second);
    return texts;
  }

  std::deque<Integer> Answers;
  std::optional<WideString> PasswordAnswer;
  std::optional<TPasswordChange> ChangeAnswer;
  std::optional<WideString> NewFileAnswer;
  // The file a save dialog answers with; none: the dialog is cancelled.
  std::optional<WideString> SaveAnswer;
  // The file type chosen in the save dialog (0: as the caller set it).
  Integer SaveFilterIndex = 0;
  std::vector<TSaveFileDialog> SaveDialogs;
  // The files of the several-files open dialog, the folder of the folder
  // dialog (none: cancelled) and the prompts and start folders asked with.
  std::optional<std::vector<WideString>> OpenFilesAnswer;
  std::optional<WideString> FolderAnswer;
  std::vector<std::pair<WideString, WideString>> FolderPrompts;
  Integer PrinterSetups = 0;
  std::function<void()> OnProcessMessages;

  std::vector<std::pair<TDataModuleMessage, WideString>> Messages;
  std::vector<TQuestion> Questions;
  std::vector<std::pair<WideString, WideString>> PasswordPrompts;
  std::vector<std::pair<WideString, WideString>> ChangePrompts;
  std::vector<WideString> ChangeCurrentPasswords;
  std::vector<TNewDatabaseFileDialog> FileDialogs;
  std::optional<WideString> OpenFileAnswer;
  std::vector<TOpenDatabaseFileDialog> OpenDialogs;
  bool TickDontShowAgain = false;
  Integer AskedOnce = 0;
  Integer Processed = 0;
  Integer BusyDepth = 0;
  TRecordingEngineProgress Engine;
  TRecordingCopyProgress Copy;
};

// The template of new databases that the build made.
inline std::string DefaultsTemplate() {
  const char* path = std::getenv("VX_DEFAULTS_TEMPLATE");
  return path != nullptr ? path : "";
}

// A data module with the dialogs and the progress window of the test, and
// a folder for its files.
class TDataModuleUnderTest {
public:
  TDataModuleUnderTest() {
    // The settings and state files stay in the test's folder.
    Dm.SetFolders(TAppFolders::InFolder(Folder.Path()));
    Dm.Dialogs = &Dialogs;
    Dm.OpenProgressFactory = [this] { return std::make_unique<TRecordingProgress>(Progress); };
  }
  ~TDataModuleUnderTest() {
    for (const auto& table : Dm.Tables()) table->SetActive(false);
    Dm.VxOrg().SetConnected(false);
  }

  // A copy of the template under that name.
  WideString CopyOfTemplate(const std::string& Name) {
    const std::string target = Folder / Name;
    std::filesystem::copy_file(DefaultsTemplate(), target);
    return UTF8Decode(target);
  }
  // A database whose tables were made by the schema's statements alone, as
  // an older program made them.
  WideString DatabaseByStatements(const std::string& Name) {
    const std::string target = Folder / Name;
    TPlixDB db("ByStatements_" + TestDatabaseName());
    db.OpenEmbedded(db.DatabaseName());
    db.SetDatabaseFileName(target);
    db.EngineDatabase()->CreateDatabase();
    db.SetConnected(true);
    for (const TSchemaTable& table : SchemaTables()) RunScript(db, AnsiToWide(SchemaStatements(table)));
    db.SetConnected(false);
    return UTF8Decode(target);
  }
  // Connects the main database to the file and opens every table object,
  // as an open leaves them, without the activation's protected values.
  void ConnectWithoutActivation(const WideString& FileName) {
    TPlixDB& db = Dm.VxOrg();
    if (db.EngineDatabase() == nullptr) db.OpenEmbedded(db.DatabaseName());
    db.SetDatabaseFileName(UTF8Encode(FileName));
    db.SetConnected(true);
    Dm.CreateTables();
    for (const auto& table : Dm.Tables()) table->SetActive(true);
  }
  // The built-in administrator's state, as the open's sign-in leaves it.
  void SignInAsAdministrator() {
    TSignInState& state = Dm.SignInState();
    state = TSignInState();
    state.SignedIn = true;
    state.IsAdministrator = true;
    state.UserStatus = 40;
    state.UserCaption = u"Administrator";
    state.UserResourceKey = u"Administrator";
    state.UserRights[0] = 1;
    for (size_t right = 1; right <= 301; ++right) state.UserRights[right + 3] = 1;
  }

  TTestFolder Folder{"dmopen"};
  TProgressLog Progress;
  TScriptedDialogs Dialogs;
  Tdm Dm{nullptr};
};

// Connects Dm's main database to a new file and creates and opens the named
// tables of the schema (every table object gets its engine table).
inline void ConnectWithTables(Tdm& Dm, const std::string& FileName, std::initializer_list<const char*> Tables) {
  TPlixDB& db = Dm.VxOrg();
  db.OpenEmbedded(db.DatabaseName());
  db.SetDatabaseFileName(FileName);
  db.EngineDatabase()->CreateDatabase();
  db.SetConnected(true);
  for (const auto& table : Dm.Tables()) table->CreateEngineTable();
  for (const char* name : Tables) {
    RunScript(db, AnsiToWide(SchemaStatements(*FindSchemaTable(name))));
    Dm.Table(name).SetActive(true);
  }
}

// Closes every table object and the database again.
inline void Disconnect(Tdm& Dm) {
  for (const auto& table : Dm.Tables()) table->SetActive(false);
  Dm.VxOrg().SetConnected(false);
}
