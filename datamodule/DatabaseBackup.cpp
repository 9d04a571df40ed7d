// The backup commands: a dated copy of the open database ("Backup
// Database..."), the restore command's enabling rule, and the archive dialog
// ("Archive Files...").
#include <filesystem>

#include "datamodule/BackupForm.h"
#include "datamodule/LinkDispatcher.h"
#include "datamodule/SectionWindows.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FilePaths.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Forms.h"

namespace {

// Numbers that the two update handlers pass to FSignIn.HasRight. On an open embedded database, a
// signed-in user who passes for 15 but not for 16 sees the backup command and not the restore one.
constexpr Integer RightBackup = 15, RightRestore = 16;

// Works on its own copy and puts a hyphen for each character that Windows forbids in file names,
// so "9:05:07" becomes "9-05-07" and the length stays the same. Pass a bare name, since the
// slashes and drive colon of a full path would be replaced too. Going byte by byte does not hurt
// UTF-8 text, whose multi-byte characters contain no ASCII bytes.
AnsiString WithoutFileNameChars(AnsiString Text) {
  for (char& c : Text)
    if (c == '/' || c == '|' || c == '\\' || c == '<' || c == '>' || c == '?' || c == '*' || c == ':' || c == '"')
      c = '-';
  return Text;
}

// The error_code overload makes an unreachable path count as no folder instead of throwing.
bool IsFolder(const AnsiString& Path) {
  std::error_code error;
  return !Path.empty() && std::filesystem::is_directory(std::filesystem::path(Path), error);
}

// A check that fails counts as "not there", so the numbering loop in BackupDatabaseFileName ends
// instead of running on.
bool Exists(const AnsiString& Path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::path(Path), error);
}

// Both flags move together, so a command that does not apply disappears rather than showing in
// grey.
void AssignState(TAction* Action, bool On) {
  Action->SetEnabled(On);
  Action->SetVisible(On);
}

}  // namespace

// Returns a bare name. Folder serves only for the look at existing files and must end in a path
// delimiter, because it is joined directly to the name. For "Work.vxm" at 9:05:07 the result has
// the form "Work (date 9-05-07).vxm", and a second copy within that second ends in ") 2.vxm".
WideString Tdm::BackupDatabaseFileName(const AnsiString& DatabaseFile, const AnsiString& Folder, TDateTime When) {
  AnsiString stem = ExtractFileName(DatabaseFile);
  // Just the last extension goes, so "Work.old.vxm" leaves "Work.old". The test for dot > 0 keeps
  // a name like ".vxm" whole, which would otherwise leave an empty stem.
  if (const size_t dot = stem.rfind('.'); dot != AnsiString::npos && dot > 0) stem.resize(dot);
  // The two formats follow the regional settings and can bring in slashes and colons, which is why
  // the finished name goes through WithoutFileNameChars.
  const AnsiString moment = FormatDateTime("ddddd", When) + " " + FormatDateTime("tt", When);
  AnsiString name = WithoutFileNameChars(stem + " (" + moment + ").vxm");
  // Counting starts at 2 because the unnumbered name stands for the first copy.
  for (Integer n = 2; Exists(Folder + name); ++n)
    name = WithoutFileNameChars(stem + " (" + moment + ") " + IntToStr(n) + ".vxm");
  return UTF8Decode(name);
}

// The actions get this module as their owner and are not deleted here. Their handlers capture the
// same pointer, so the module has to outlive them.
void Tdm::CreateBackupCommands() {
  // Field is a reference to the member pointer, so one call both creates and stores the action.
  // StartsOn holds until an OnUpdate handler first runs; actBackupFiles gets no such handler here
  // and therefore starts switched on.
  auto make = [this](TAction*& Field, const char* Name, const char16_t* Category, const char16_t* Caption,
                     const char16_t* Hint, bool StartsOn) {
    Field = new TAction(this);
    Field->SetName(Name);
    Field->SetCategory(Category);
    Field->SetCaption(Caption);
    Field->SetHint(Hint);
    Field->SetEnabled(StartsOn);
    Field->SetVisible(StartsOn);
    return Field;
  };
  make(actBackupDatabase, "actBackupDatabase", u"Database", u"Backup Database...",
       u"Make a Backup of the Current Database", false);
  actBackupDatabase->OnExecute = [this](TObject* Sender) { actBackupDatabaseExecute(Sender); };
  actBackupDatabase->OnUpdate = [this](TObject* Sender) { actBackupDatabaseUpdate(Sender); };
  make(actRestoreDatabase, "actRestoreDatabase", u"Database", u"Restore Database Files...", u"Restore Database Files",
       false);
  actRestoreDatabase->OnUpdate = [this](TObject* Sender) { actRestoreDatabaseUpdate(Sender); };
  make(actBackupFiles, "actBackupFiles", u"Database", u"Archive Files...", u"Create Archive Files...", true);
  actBackupFiles->OnExecute = [this](TObject* Sender) { actBackupFilesExecute(Sender); };

  make(actFixOrphanedRecords, "actFixOrphanedRecords", u"FullTextIndex", u"Delete Orphaned Records", u"", true);
  actFixOrphanedRecords->OnExecute = [this](TObject* Sender) { actFixOrphanedRecordsExecute(Sender); };
  actFixOrphanedRecords->OnUpdate = [this](TObject* Sender) { actFixOrphanedRecordsUpdate(Sender); };
  make(actBuildIndexTasks, "actBuildIndexTasks", u"FullTextIndex", u"Build Complete Full Text Index (slow)",
       u"Build Complete Full Text Index (can be a slow process)", true);
  actBuildIndexTasks->OnExecute = [this](TObject* Sender) { actBuildIndexTasksExecute(Sender); };
  actBuildIndexTasks->OnUpdate = [this](TObject* Sender) { actBuildIndexTasksUpdate(Sender); };
  make(actIncrementalIndex, "actIncrementalIndex", u"FullTextIndex", u"Incremental Quick Index",
       u"Incremental Quick Index", false);
  actIncrementalIndex->OnExecute = [this](TObject* Sender) { actIncrementalIndexExecute(Sender); };
  actIncrementalIndex->OnUpdate = [this](TObject* Sender) { actIncrementalIndexUpdate(Sender); };
  make(actClearDownloadCache, "actClearDownloadCache", u"Tools", u"Clear Download Cache", u"", true);
  actClearDownloadCache->OnExecute = [this](TObject* Sender) { actClearDownloadCacheExecute(Sender); };
  // AskToStartMaintenance reaches the backup through this hook when the user picks its Backup
  // button. The null Sender does no harm, as the handler ignores it.
  Hooks.BackupDatabase = [this] { actBackupDatabaseExecute(nullptr); };
}

// ---- database backup ------------------------------------------------------------------

void Tdm::actBackupDatabaseUpdate(TObject*) {
  const TPlixDB& db = *FVxOrg;
  // The copy reads through the embedded engine, so the command is hidden on a server database.
  AssignState(actBackupDatabase, db.GetConnected() && db.BackEnd() == pdbEmbedded && FSignIn.SignedIn &&
                                     FSignIn.HasRight(RightBackup));
}

void Tdm::actRestoreDatabaseUpdate(TObject*) {
  AssignState(actRestoreDatabase, FVxOrg->GetConnected() && FSignIn.SignedIn && FSignIn.HasRight(RightRestore));
}

void Tdm::actBackupDatabaseExecute(TObject*) {
  TPlixDB& db = *FVxOrg;
  // Tested again because the hook can call this method without the update rule having run.
  if (!db.GetConnected() || db.BackEnd() != pdbEmbedded || db.EngineDatabase() == nullptr) return;
  const AnsiString databaseFile = db.GetDatabaseFileName();
  AnsiString folder = UTF8Encode(Settings.LastBackupPath);
  if (!IsFolder(folder)) {
    folder = ExtractFilePath(databaseFile);
    // A remembered folder that has gone is forgotten for the database's.
    if (!Settings.LastBackupPath.empty()) Settings.LastBackupPath = UTF8Decode(folder);
  }
  // Needed for both sources of the folder, since it is joined straight to the name here and in
  // BackupDatabaseFileName.
  folder = IncludeTrailingPathDelimiter(folder);
  // The name is fixed before the question is asked, so the file written is the one the user was
  // shown, however long the answer takes.
  const WideString name = BackupDatabaseFileName(databaseFile, folder, ReminderNow());
  const Integer answer = Ask(TDataModuleMessage::Confirmation,
                             UTF8Decode(folder) + u"\n" + name + u"\n\nA backup copy of your database will be made to this filename.",
                             {u"Change &Filename...", u"&Begin Backup", u"&Cancel"});
  // Answers follow the order of the buttons: the second writes to the proposed name at once, the
  // first goes on to the save dialog. Without Dialogs, Ask answers with the third button and
  // nothing is copied.
  if (answer == mrSecondButton) {
    Settings.LastBackupPath = UTF8Decode(folder);
    CopyDatabaseTo(UTF8Decode(folder) + name);
    return;
  }
  if (answer != mrFirstButton || Dialogs == nullptr) return;
  TSaveFileDialog dialog;
  dialog.Title = u"Vellumix  - Create A New Backup Database File";
  dialog.InitialFolder = UTF8Decode(folder);
  dialog.DefaultExtension = u"vxm";
  dialog.Filter = u"Vellumix Database files (*.vxm)|*.vxm";
  // Goes into the dialog as the proposed name and is used afterwards as the full path picked.
  WideString chosen = name;
  if (!Dialogs->AskSaveFile(dialog, chosen) || chosen.empty()) return;
  // The names are compared without regard to case, as on the original's
  // file system: a copy over the open file would destroy it.
  if (WideCompareText(chosen, UTF8Decode(databaseFile)) == 0) {
    ShowMessage(TDataModuleMessage::Information, chosen + u"\n\nYou can't overwrite a database that is open.");
    return;
  }
  Settings.LastBackupPath = UTF8Decode(ExtractFilePath(UTF8Encode(chosen)));
  CopyDatabaseTo(chosen);
}

// ---- archive ----------------------------------------------------------------------------

void Tdm::actBackupFilesExecute(TObject*) {
  // The pending window messages run as the dialog's modal loop begins, so
  // the menu that ran the command is gone before the dialog paints.
  TBackupForm form(Screen->ActiveForm(), Folders());
  // The form lives on the stack and ShowModal returns before it is destroyed, so its callbacks run
  // only while this method is still active.
  form.OnCloseDatabase = [this] { actCloseDatabaseExecute(nullptr); };
  form.ShowHelpTopic = [this](const AnsiString& Topic) {
    if (LinkServices != nullptr) LinkServices->ShowHelpTopic(Topic);
  };
  if (form.ShowModal() == mrYes && CommandWindows != nullptr) CommandWindows->CloseMiniBar();
}
