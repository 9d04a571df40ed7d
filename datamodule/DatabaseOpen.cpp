// Tdm's opening, creating and closing of the main database, and the
// emptying of the deleted-messages folder.
#include <filesystem>
#include <system_error>
#include <vector>

#include "datamodule/PlixDBInterface.h"
#include "datamodule/RemoteDatabase.h"
#include "datamodule/uDM.h"
#include "engine/components/Database.h"
#include "engine/foundations/WideStringList.h"
#include "engine/foundations/crypto/DatabaseEncryption.h"
#include "platform/db/Params.h"
#include "platform/rtl/FilePaths.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/win/FileStream.h"

namespace {

// Handed to GetTopFolderId when EmptyDeletedMessages does not know the folder's id yet.
constexpr Integer DeletedMessagesFolderType = 1350;
// Message ids deleted by one statement.
constexpr size_t DeleteBatchSize = 500;

std::filesystem::path PathOf(const WideString& FileName) {
  return std::filesystem::path(std::string(UTF8Encode(FileName)));
}

// Whether the file can be opened for reading while others share it.
bool CanReadFile(const WideString& FileName) {
  // Opening the file is itself the test, so a missing file, absent rights and a lock held by
  // another program are found in one step. The probe closes the file again when it goes out of
  // scope.
  try {
    TFileStream probe(FileName, static_cast<Word>(fmOpenRead | fmShareDenyNone));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// An existing target is replaced without a question, so the user must have agreed beforehand. A
// failed copy gives false instead of an exception.
bool CopyOver(const WideString& Source, const WideString& Target) {
  std::error_code error;
  std::filesystem::copy_file(PathOf(Source), PathOf(Target), std::filesystem::copy_options::overwrite_existing,
                             error);
  return !error;
}

// Extension comes with its dot: "Work.vxm" and ".vxmsi" give "Work.vxmsi" in the same folder.
WideString ChangeExtension(const WideString& FileName, const WideString& Extension) {
  std::filesystem::path path = PathOf(FileName);
  path.replace_extension(std::string(UTF8Encode(Extension)));
  return UTF8Decode(path.string());
}

}  // namespace

// ---- the user's dialogs -----------------------------------------------------------

void Tdm::ShowMessage(TDataModuleMessage Kind, const WideString& Text) const {
  // Without Dialogs the text is dropped, so callers can report an error without testing first.
  if (Dialogs != nullptr) Dialogs->ShowMessage(Kind, Text);
}

Integer Tdm::Ask(TDataModuleMessage Kind, const WideString& Text, const std::vector<WideString>& Buttons) const {
  // With nobody to ask, the answer is the third button, which is Cancel in the backup and
  // maintenance questions. A new question should keep its harmless choice in third place.
  return Dialogs != nullptr ? Dialogs->Ask(Kind, Text, Buttons) : mrThirdButton;
}

Integer Tdm::AskOnce(TDataModuleMessage Kind, const WideString& Text, const std::vector<WideString>& Buttons,
                     bool& ShowAgain) const {
  // ShowAgain keeps the caller's value when there is no dialog to change it.
  return Dialogs != nullptr ? Dialogs->AskOnce(Kind, Text, Buttons, ShowAgain) : mrThirdButton;
}

void Tdm::ProcessMessages() const {
  if (Dialogs != nullptr) Dialogs->ProcessMessages();
}

void Tdm::SetBusyCursor(bool On) const {
  if (Dialogs != nullptr) Dialogs->SetBusyCursor(On);
}

// ---- opening ------------------------------------------------------------------------

bool Tdm::OpenDatabaseFile(const WideString& FileName) {
  // The server arguments are left blank because ConnectDatabase does not read them for a local
  // file.
  if (FileName.empty()) return false;
  return ConnectDatabase(FileName, true, AnsiString(), AnsiString(), 0, 0, AnsiString(), AnsiString(), true);
}

bool Tdm::OpenDatabaseByName(const WideString& FileName) { return OpenDatabaseFile(FileName); }

// FileName counts only when Local is set, the server arguments only when it is not. True means
// connected, with the tables upgraded and activated. On the local path a wrong password is the one
// failure that shows a message here; the others just return false.
bool Tdm::ConnectDatabase(const WideString& FileName, bool Local, const AnsiString& DatabaseName,
                          const AnsiString& Host, Integer Port, Integer /*Reserved*/, const AnsiString& Password,
                          const AnsiString& UserName, bool Compression) {
  // Nothing here closes an open database, so callers have to go through CloseDatabase first.
  if (FDatabaseOpen) return false;
  TPlixDB& db = *FVxOrg;
  if (Local) {
    // The engine database, once made, stays; after a remote open the main
    // database works on the engine again, under its own name.
    if (db.EngineDatabase() == nullptr || db.BackEnd() != pdbEmbedded) {
      db.OpenEmbedded(MainDatabaseName);
      db.SetDatabaseName(MainDatabaseName);
    }
    // The file name is changed only while the database is disconnected.
    db.SetConnected(false);
    db.SetDatabaseFileName(UTF8Encode(FileName));
    // Stops a missing or unreadable file before the engine looks at it.
    if (!CanReadFile(FileName)) return false;
    TZDRDatabase& engine = *db.EngineDatabase();
    try {
      if (!engine.IsValidDatabaseFile()) return false;
      if (!engine.IsDatabaseEncrypted()) {
        // A password typed for an earlier file must not stay in memory, nor
        // count as this file's password when it is changed.
        const TZDRCryptoParamsEditor defaults;
        engine.CryptoParams().Assign(&defaults);
      } else {
        // Clears what an earlier file left behind before the engine is asked whether a password is
        // needed. The dialog then appears only for files that really require one.
        engine.CryptoParams().SetPassword(AnsiString());
        if (engine.IsPasswordNeeded()) {
          WideString typed;
          // The user has one try. Cancelling returns quietly, while a wrong password is reported
          // and also ends the opening.
          if (Dialogs == nullptr ||
              !Dialogs->AskDatabasePassword(u"Vellumix - Enter Database Password",
                                            UTF8Decode(ExtractFileName(UTF8Encode(FileName))), typed))
            return false;
          engine.CryptoParams().SetPassword(UTF8Encode(typed));
          if (!engine.CheckPassword()) {
            ShowMessage(TDataModuleMessage::Error, u"The password you have entered is incorrect.");
            return false;
          }
          ProcessMessages();
        }
      }
      // Connecting is inside the try as well, so an engine error at this point becomes a plain
      // false like one from the checks above.
      db.SetConnected(true);
    } catch (const std::exception&) {
      return false;
    }
  } else {
    // The server half connects and lets the table objects read their
    // columns (CreateTables, which creates nothing on a server).
    if (!::ConnectRemoteDatabase(*this, DatabaseName, Host, Port, Password, UserName, Compression)) return false;
    if (!db.GetConnected()) return false;
    UpgradeAndActivateTables();
    return true;
  }
  if (!db.GetConnected()) return false;
  // The tables are created first, since the next call upgrades and activates them. Both calls
  // stand outside the try, so their exceptions reach the caller.
  CreateTables();
  UpgradeAndActivateTables();
  return true;
}

// ---- creating -----------------------------------------------------------------------

void Tdm::actCreateDatabaseExecute() {
  const WideString folder = UTF8Decode(Folders().SystemFolder);
  // A new database is a copy of this template and is not built up from nothing. Without the
  // template the command does nothing.
  const WideString templateFile = folder + u"System/Defaults.ds4";
  if (!std::filesystem::is_regular_file(PathOf(templateFile)) || Dialogs == nullptr) return;
  TNewDatabaseFileDialog dialog;
  dialog.Title = u"Vellumix  - Create A New Database File";
  dialog.InitialFolder = Hooks.LastOpenDatabasePath ? Hooks.LastOpenDatabasePath() : WideString();
  dialog.DefaultExtension = u"vxm";
  dialog.Filter = u"Vellumix Database files|*.vxm";
  WideString chosen;
  if (!Dialogs->AskNewDatabaseFile(dialog, chosen)) return;
  // Remembered as soon as a name is chosen, even if the copying then fails.
  if (Hooks.SetLastOpenDatabasePath)
    Hooks.SetLastOpenDatabasePath(UTF8Decode(ExtractFilePath(UTF8Encode(chosen))));

  const WideString openFile = UTF8Decode(FVxOrg->GetDatabaseFileName());
  // FDatabaseOpen has to be tested too, because CloseDatabase does not clear the file name held by
  // FVxOrg. Without that test, the file closed last would be refused as still open. The comparison
  // ignores case.
  if (FDatabaseOpen && WideCompareText(chosen, openFile) == 0) {
    ShowMessage(TDataModuleMessage::Information,
                chosen + u"\n\nThis database you have chosen is already loaded and open and cannot be created.");
    return;
  }
  CloseDatabase();
  if (!CopyOver(templateFile, chosen)) {
    ShowMessage(TDataModuleMessage::Information,
                chosen + u"\n\nUnable to create this database. Make sure you have enough disk space and you have "
                         u"appropriate write permissions.");
    return;
  }
  // The index template is optional. When it is there, a new "Work.vxm" gets a "Work.vxmsi" beside
  // it.
  const WideString templateIndex = folder + u"System/Defaults.ds4si";
  if (std::filesystem::is_regular_file(PathOf(templateIndex))) {
    const WideString index = ChangeExtension(chosen, u".vxmsi");
    if (!CopyOver(templateIndex, index)) {
      ShowMessage(TDataModuleMessage::Information,
                  index + u"\n\nUnable to create this database index. Make sure you have enough disk space and you "
                          u"have appropriate write permissions.");
      return;
    }
  }
  // This method only makes the files; opening the new database is left to the hook.
  if (std::filesystem::is_regular_file(PathOf(chosen)) && Hooks.OpenRecentDatabase) Hooks.OpenRecentDatabase(chosen);
}

// ---- closing ------------------------------------------------------------------------

TCommandState Tdm::actCloseDatabaseUpdate() const {
  const bool open = Table("Folders").GetActive();
  return {open, open};
}

void Tdm::CloseDatabase() {
  // Comes first, and also without a connection, so that the timer does not fire while the database
  // is being taken down.
  if (Hooks.StopReminderTimer) Hooks.StopReminderTimer();
  TPlixDB& db = *FVxOrg;
  if (db.GetConnected()) {
    // Emptying needs the connection and the rights of the signed-in user, so it has to happen
    // before ResetSignIn and the disconnect below.
    if (Hooks.AlwaysEmptyTrash && Hooks.AlwaysEmptyTrash()) {
      try {
        EmptyDeletedMessages();
      } catch (const std::exception& e) {
        // The messages stay where they are; the close goes on.
        ShowMessage(TDataModuleMessage::Error, UTF8Decode(e.what()));
      }
    }
    const WideString fileName = UTF8Decode(db.GetDatabaseFileName());
    if (Hooks.SaveDatabaseStates) Hooks.SaveDatabaseStates(fileName);
    // The last point at which the close can be called off: a false result returns with the
    // database connected and FDatabaseOpen unchanged. The steps below clear caches, sign-in and
    // tables, so they must stay behind this test.
    if (Hooks.CloseSectionForms && !Hooks.CloseSectionForms(false)) return;
    if (Hooks.ClearLinksHistory) Hooks.ClearLinksHistory();
    if (Hooks.ClearRuntimeLists) Hooks.ClearRuntimeLists();
    if (Hooks.ResetImageLists) Hooks.ResetImageLists();
    CalendarOverlayTaskFilter.assign(200, 0);
    CalendarOverlayTaskFilter[0] = -1;
    CalendarOverlayOn = false;
    if (Hooks.FreeLookupCaches) Hooks.FreeLookupCaches();
    ResetSignIn();
    // Tables are closed before their connection, and below the lexicon before the index it is
    // switched with.
    for (const auto& table : FTables) table->SetActive(false);
    db.SetConnected(false);
    TPlixDB* index = Hooks.FullTextIndexDatabase ? Hooks.FullTextIndexDatabase() : nullptr;
    if (index != nullptr && index->GetConnected()) {
      if (Hooks.SetFullTextLexiconActive) Hooks.SetFullTextLexiconActive(false);
      index->SetConnected(false);
    }
    // The ids belong to the file just closed. If they stayed, EmptyDeletedMessages would use the
    // old Deleted id on the next database, since it looks the folder up only when the id is 0 or
    // less.
    FFixedFolders = TFixedFolderIds();
    if (Hooks.ResetDatabaseStates) Hooks.ResetDatabaseStates();
  }
  // Outside the connection test, so the flag, the file name and the mini bar are reset even if the
  // connection was already gone.
  FDatabaseOpen = false;
  if (Hooks.SetCurrentDatabaseFileName) Hooks.SetCurrentDatabaseFileName(WideString());
  if (Hooks.RepaintMiniBar) Hooks.RepaintMiniBar();
}

void Tdm::EmptyDeletedMessages() {
  TPlixDB& db = *FVxOrg;
  // Without the right to delete mail this quietly does nothing, so an automatic emptying on close
  // is simply skipped.
  if (!db.GetConnected() || !FSignIn.HasRight(RightDeleteMail)) return;
  // Looked up once and then kept until CloseDatabase resets it. An id that is still not positive
  // afterwards means there is no folder to empty.
  if (FFixedFolders.Deleted <= 0) FFixedFolders.Deleted = GetTopFolderId(DeletedMessagesFolderType);
  const Integer folderId = FFixedFolders.Deleted;
  if (folderId <= 0) return;

  SetBusyCursor(true);
  TZDRDatabase* engine = db.BackEnd() == pdbEmbedded ? db.EngineDatabase() : nullptr;
  // The messages, their bodies and the folder's count go together or not
  // at all: a deleted message must not leave its body in the file.
  const bool ownTransaction = engine != nullptr && !engine->InTransaction();
  // If the engine is already in a transaction, this method neither commits nor rolls back; both
  // are left to the code that began it, which learns of a failure through the rethrow.
  try {
    if (ownTransaction) engine->StartTransaction();
    // The ids must be read before the EmailList rows are deleted, as those rows are what ties the
    // bodies to the folder.
    std::vector<Integer> bodyIds;
    {
      // The block ends this query's life before the deletes begin.
      TPlixDBQuery query(&db);
      query.SetDatabaseName(db.DatabaseName());
      query.GetSQL().SetText(u"SELECT BodyId FROM EmailList WHERE FolderId = :FolderId;");
      query.ParamByName("FolderId")->SetAsInteger(folderId);
      query.Open();
      // A message without a positive BodyId adds nothing to the list, but its EmailList row is
      // still deleted below.
      for (; !query.GetEof(); query.Next())
        if (query.GetInteger("BodyId") > 0) bodyIds.push_back(query.GetInteger("BodyId"));
    }
    // 1201 ids make three statements, with 500, 500 and 201 ids. With no ids the loop is skipped,
    // and the folder's rows and count are still dealt with.
    for (size_t start = 0; start < bodyIds.size(); start += DeleteBatchSize) {
      WideString list;
      for (size_t i = start; i < bodyIds.size() && i < start + DeleteBatchSize; ++i) {
        if (!list.empty()) list += u",";
        // The ids are positive integers, so the list consists of digits and commas. It varies in
        // length and cannot be passed as a single parameter.
        list += AnsiToWide(IntToStr(bodyIds[i]));
      }
      TPlixDBQuery query(&db);
      query.SetDatabaseName(db.DatabaseName());
      query.GetSQL().SetText(u"DELETE FROM EmailBody WHERE id IN (" + list + u");");
      query.ExecSQL();
    }
    {
      TPlixDBQuery query(&db);
      query.SetDatabaseName(db.DatabaseName());
      query.GetSQL().SetText(u"DELETE FROM EmailList WHERE FolderId = :FolderId;");
      query.ParamByName("FolderId")->SetAsInteger(folderId);
      query.ExecSQL();
    }
    {
      TPlixDBQuery query(&db);
      query.SetDatabaseName(db.DatabaseName());
      // The count is stored in the folder's row, so deleting the messages has to be followed by
      // setting it.
      query.GetSQL().SetText(u"UPDATE Folders SET NumOfItems = 0 WHERE id = :FolderId;");
      query.ParamByName("FolderId")->SetAsInteger(folderId);
      query.ExecSQL();
    }
    if (ownTransaction) engine->Commit(true);
  } catch (...) {
    // Asked again because the failure may have come from StartTransaction itself, and then there
    // is nothing to roll back.
    if (ownTransaction && engine->InTransaction()) engine->Rollback();
    // The rethrow skips the last line of the method, so the cursor is restored here. CloseDatabase
    // catches the exception, shows its text and goes on closing.
    SetBusyCursor(false);
    throw;
  }
  SetBusyCursor(false);
}
