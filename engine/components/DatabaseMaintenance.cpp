// TZDRDatabase: compact, repair and settings change of a disk database, and
// the four questions about a database file.
//
// The three operations share one worker. It opens the database exclusively,
// makes a new database file beside it (in the same folder, so that the last
// step is a rename within one file system; owner-only from the start, as it
// holds the database's data), copies every table into it with the table
// component's rebuild or record-level repair, adds the foreign keys once
// every table is there, closes both databases, flushes the new file and
// renames it over the old one in one step, with the old file's mode. The
// old file is never deleted first: until the rename it is the database, and
// after it the new file is.
//
// Every problem is an entry of the log; the operation then removes the new
// file and leaves the old one as it was. A repair differs in one way: a
// table that it could not carry, or a key that could not be added again,
// leaves the old file in place and the repaired copy beside it, for whoever
// can tell which is better.
//
// The new database takes the options and encryption that the opened file
// really has (the component learns them as it connects), so a compact never
// changes the page size or drops the encryption of a database whose
// component was not told them; a settings change takes the given editors.
#include "engine/components/Database.h"

#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "engine/components/Session.h"
#include "engine/components/ZDRDefinitions.h"
#include "engine/components/ZDRTable.h"
#include "engine/foundations/EngineUtils.h"
#include "engine/foundations/WideStringList.h"
#include "engine/foundations/ZDRException.h"
#include "engine/foundations/crypto/DatabaseEncryption.h"
#include "engine/sessions/LocalSession.h"
#include "engine/storage/disk/RollbackJournal.h"
#include "platform/db/DatabaseError.h"
#include "platform/rtl/FilePaths.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"
#include "platform/win/Errors.h"
#include "platform/win/Files.h"
#include "platform/win/TempFiles.h"

namespace {

namespace fs = std::filesystem;
using TStep = TZDRDatabase::TMaintenanceStep;

// Names are UTF-8 paths on this platform, whichever of the two a component
// was given; a path's bytes are its name.
fs::path PathOf(const AnsiString& Name) { return fs::path(Name); }
AnsiString NameOf(const fs::path& Path) { return Path.string(); }

bool EndsWithLineBreak(const AnsiString& Text) {
  return Text.size() >= 2 && Text.compare(Text.size() - 2, 2, "\r\n") == 0;
}

// Text names one file (%s); the system's error follows.
[[noreturn]] void RaiseLastError(Integer Code, const char* Text, const AnsiString& Name) {
  const Cardinal error = GetLastError();
  const AnsiString text = AnsiString(Text) + " Error code: %d. ErrorMessage: %s";
  throw EZDRException::CreateFmt(Code, text.c_str(), Name, static_cast<Integer>(error), SysErrorMessage(error));
}

// The database file's real name: the rename must replace the file itself,
// not a link to it.
AnsiString RealName(const AnsiString& Name) {
  std::error_code failed;
  const fs::path real = fs::weakly_canonical(PathOf(Name), failed);
  return failed ? Name : NameOf(real);
}

// Writes what the system still holds of the file to the device.
void FlushFile(const AnsiString& Name) {
  const THandle handle = CreateFileA(Name, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  if (handle == INVALID_HANDLE_VALUE) RaiseLastError(20194, "Cannot flush database file '%s'.", Name);
  const bool flushed = FlushFileBuffers(handle);
  const Cardinal error = GetLastError();
  CloseHandle(handle);
  if (!flushed) {
    SetLastError(error);
    RaiseLastError(20194, "Cannot flush database file '%s'.", Name);
  }
}

// A journal of the old file that still holds changes would be put back
// into the new file at its next open; empty ones mean nothing.
void CheckNoUnsettledJournal(const AnsiString& Target) {
  const fs::path target = PathOf(Target);
  const std::string prefix = target.filename().string() + ZDRJournalSuffix;
  std::error_code failed;
  for (fs::directory_iterator it(target.parent_path(), failed), end; !failed && it != end; it.increment(failed)) {
    const std::string name = it->path().filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    std::error_code sizeFailed;
    const std::uintmax_t size = fs::file_size(it->path(), sizeFailed);
    if (!sizeFailed && size == 0) continue;
    throw EZDRException::CreateFmt(20195, "Cannot replace database file '%s': its journal '%s' holds changes",
                                   Target, NameOf(it->path()));
  }
}

// Puts the finished new file in the place of the old one (Target, the file
// itself): flushed, with the old file's permissions, by one rename that
// also flushes the folder. Either the old file stays whole under its name
// or the new one is there. The journals lie beside JournalBase, the name
// the database is opened by.
void ReplaceFile(const AnsiString& NewName, const AnsiString& Target, const AnsiString& JournalBase) {
  FlushFile(NewName);
  CheckNoUnsettledJournal(JournalBase);
  std::error_code failed;
  const fs::perms mode = fs::status(PathOf(Target), failed).permissions();
  if (!failed) fs::permissions(PathOf(NewName), mode, failed);
  if (failed)
    throw EZDRException::CreateFmt(20196, "Cannot give database file '%s' the permissions of '%s': %s", NewName,
                                   Target, AnsiString(failed.message()));
  if (MoveFileExA(NewName, Target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return;
  const Cardinal error = GetLastError();
  if (FileExists(NewName))
    throw EZDRException::CreateFmt(20197,
                                   "Cannot replace database file '%s' with '%s'. Error code: %d. ErrorMessage: %s",
                                   Target, NewName, static_cast<Integer>(error), SysErrorMessage(error));
  SetLastError(error);
  RaiseLastError(20198, "Database file '%s' was replaced, but its folder could not be flushed.", Target);
}

// One run of PerformDatabaseOperation.
class TDatabaseOperation {
public:
  TDatabaseOperation(TZDRDatabase& Database, TZDRDatabaseOperation Operation, bool Deep, AnsiString& Log,
                     const TZDRCryptoParamsEditor* NewCryptoParams, const TZDROptionsEditor* NewOptions)
      : FDatabase(Database),
        FOperation(Operation),
        FDeep(Deep),
        FLog(Log),
        FNewCryptoParams(NewCryptoParams),
        FNewOptions(NewOptions),
        FName(Database.DatabaseFileNameUnicode().empty() ? Database.DatabaseFileNameAnsi()
                                                         : UTF8Encode(Database.DatabaseFileNameUnicode())) {}

  bool Run();

private:
  bool Steps();
  bool Repair() const noexcept { return FOperation == dbopRepair; }
  // Runs Work after the fault hook's look at Step; an ordinary exception
  // becomes the entry Failed makes of its message, and false.
  template <class TWork, class TFailed>
  bool Attempt(TStep Step, TWork&& Work, TFailed&& Failed);
  void Fault(TStep Step) const {
    if (FDatabase.MaintenanceFaultHook) FDatabase.MaintenanceFaultHook(Step);
  }
  // Reports Progress; true when the handler asks to stop.
  bool Progress(Double Value);
  // An entry of this worker's own, on a line of its own.
  void Note(const AnsiString& Entry);
  void Aborted() { FLog += AnsiString("\r\n") + "Operation aborted"; }

  void CreateNewDatabase();
  // Copies every table; false when a compact or settings change must stop.
  bool CopyTables();
  void AddForeignKeys();
  // Closes both databases and removes the new file unless it is in place
  // or kept; failures become entries.
  void Finish() noexcept;
  void RemoveNewFile() noexcept;

  TZDRDatabase& FDatabase;
  const TZDRDatabaseOperation FOperation;
  const bool FDeep;
  AnsiString& FLog;
  const TZDRCryptoParamsEditor* const FNewCryptoParams;
  const TZDROptionsEditor* const FNewOptions;
  // The database file as the component names it, and as it really is.
  const AnsiString FName;
  AnsiString FTarget;
  std::unique_ptr<TZDRDatabase> FNew;
  AnsiString FNewName;
  bool FNewFileMade = false;
  bool FKeepNewFile = false;
  bool FReplaced = false;
  TZDRWideStringList FNames{0, 10, 100};
  std::vector<std::unique_ptr<TZDRForeignKeyDefs>> FKeys;
  // Per table: it is in the new database.
  std::vector<bool> FCarried;
  bool FKeysFailed = false;
};

bool TDatabaseOperation::Run() {
  bool result = false;
  try {
    result = Steps();
  } catch (...) {
    Finish();
    throw;
  }
  Finish();
  return result;
}

template <class TWork, class TFailed>
bool TDatabaseOperation::Attempt(TStep Step, TWork&& Work, TFailed&& Failed) {
  try {
    Fault(Step);
    Work();
    return true;
  } catch (const std::exception& e) {
    FLog += Failed(ExceptionMessage(e));
    return false;
  }
}

bool TDatabaseOperation::Progress(Double Value) {
  bool abort = false;
  FDatabase.DoProgress(FOperation, abort, Value);
  return abort;
}

void TDatabaseOperation::Note(const AnsiString& Entry) {
  if (!FLog.empty() && !EndsWithLineBreak(FLog)) FLog += "\r\n";
  FLog += Entry + "\r\n";
}

bool TDatabaseOperation::Steps() {
  auto cannotOpen = [](const AnsiString& Name) {
    return [Name](const AnsiString& Message) {
      return Format("Cannot open database file '%s' due to error: %s", Name, Message);
    };
  };
  auto cannotClose = [](const AnsiString& Name) {
    return [Name](const AnsiString& Message) {
      return Format("Cannot close database file '%s' due to error: %s", Name, Message);
    };
  };
  // Opened first: the new database is made with what the file really has.
  if (!Attempt(TStep::OpenDatabase, [&] { FDatabase.Open(); }, cannotOpen(FName))) return false;
  FTarget = RealName(FName);
  if (!Attempt(TStep::CreateNewDatabase, [&] { CreateNewDatabase(); }, [&](const AnsiString& Message) {
        return Format("Cannot create database file '%s' due to error: %s",
                      FNewName.empty() ? ExtractFilePath(FTarget) + "ZDR" : FNewName, Message);
      }))
    return false;
  if (!Attempt(TStep::ReadTableNames, [&] { FDatabase.GetWideTableNames(&FNames); }, [&](const AnsiString& Message) {
        return Format("Cannot get table names list from database file %s due to error: '%s'", FName, Message);
      }))
    return false;
  if (Progress(0)) {
    Aborted();
    return false;
  }
  if (!Attempt(TStep::OpenNewDatabase, [&] { FNew->Open(); }, cannotOpen(FNewName))) return false;
  if (FNames.Count() > 0) {
    if (!CopyTables()) return false;
    AddForeignKeys();
  }
  if (!Attempt(TStep::CloseNewDatabase, [&] { FNew->Disconnect(); }, cannotClose(FNewName))) return false;
  if (!Attempt(TStep::CloseDatabase, [&] { FDatabase.Disconnect(); }, cannotClose(FName))) return false;

  bool complete = !FKeysFailed;
  for (bool carried : FCarried) complete = complete && carried;
  if (!complete) {
    // A lost constraint, like a lost table, is no success.
    if (!Repair()) return false;
    FKeepNewFile = true;
    Note(Format("Database file '%s' is kept as it was: the repair could not carry every table and foreign key. "
                "The repaired database is in file '%s'",
                FName, FNewName));
    Progress(100);
    return false;
  }
  Fault(TStep::ReplaceFile);
  ReplaceFile(FNewName, FTarget, FName);
  FReplaced = true;
  Progress(100);
  // A repair that had to leave records behind says so in the log.
  return !Repair() || FLog.empty();
}

void TDatabaseOperation::CreateNewDatabase() {
  // Beside the database, created owner-only and exclusively: the storage
  // writes into it as it is, keeping its permissions.
  const AnsiString folder = ExtractFilePath(FTarget);
  AnsiString name;
  if (!GetTempFileNameA(folder, "ZDR", name))
    RaiseLastError(20193, "Cannot create a new database file in folder '%s'.", folder);
  FNewName = name;
  FNewFileMade = true;
  FNew = std::make_unique<TZDRDatabase>(nullptr);
  FNew->SetSessionName(FDatabase.SessionName());
  FNew->SetDatabaseName(MakeUniqueName("TempDatabase"));
  FNew->SetDatabaseFileNameAnsi(FNewName);
  FNew->Options().Assign(FNewOptions != nullptr ? FNewOptions : &FDatabase.Options());
  FNew->CryptoParams().Assign(FNewCryptoParams != nullptr ? FNewCryptoParams : &FDatabase.CryptoParams());
  FNew->LockParams().Assign(&FDatabase.LockParams());
  FNew->SetExclusive(true);
  FNew->CreateDatabase();
}

bool TDatabaseOperation::CopyTables() {
  TZDRTable table(nullptr);
  table.SetExclusive(true);
  table.SetSessionName(FDatabase.SessionName());
  table.SetDatabaseName(FDatabase.DatabaseName());
  const Integer count = FNames.Count();
  for (Integer i = 0; i < count; ++i) {
    const WideString name = FNames.Get(i);
    table.OnProgress = FDatabase.OnTableProgress;
    table.Close();
    table.SetTableName(name);
    FKeys.push_back(std::make_unique<TZDRForeignKeyDefs>());
    TZDRForeignKeyDefs* keys = FKeys.back().get();
    bool copied = false;
    const bool ran = Attempt(
        TStep::CopyTable,
        [&] {
          copied = FDeep ? table.RepairTable(FLog, true, keys, FNew.get())
                         : table.RebuildTable(true, FLog, keys, FNew.get());
        },
        [&](const AnsiString& Message) {
          return Format("Cannot copy table '%s' into database file '%s' due to error: \r\n%s\r\n", WideToAnsi(name),
                        FNewName, Message);
        });
    if (!Repair() && !(ran && copied)) {
      Aborted();
      return false;
    }
    // A record-level repair that had to leave records behind still carries
    // the table; a rebuild that failed leaves none.
    bool carried = false;
    if (ran) {
      try {
        carried = FNew->TableExists(name);
      } catch (const std::exception&) {
      }
    }
    FCarried.push_back(carried);
    if (Progress((static_cast<Double>(i) * 100 + 100) / count)) {
      Aborted();
      return false;
    }
  }
  return true;
}

void TDatabaseOperation::AddForeignKeys() {
  TZDRTable table(nullptr);
  table.SetExclusive(true);
  table.SetSessionName(FNew->SessionName());
  table.SetDatabaseName(FNew->DatabaseName());
  for (Integer i = 0; i < FNames.Count(); ++i) {
    // The keys of a table that is missing have their entry already.
    if (!FCarried[static_cast<std::size_t>(i)]) continue;
    const WideString name = FNames.Get(i);
    table.Close();
    table.SetTableName(name);
    const TZDRForeignKeyDefs& keys = *FKeys[static_cast<std::size_t>(i)];
    for (Integer k = 0; k < keys.GetCount(); ++k) {
      const TZDRForeignKeyDef& key = *keys.GetItem(k);
      AnsiString message;
      try {
        Fault(TStep::AddForeignKey);
        table.AddForeignKey(key);
        continue;
      } catch (const std::exception& e) {
        message = ExceptionMessage(e);
      } catch (...) {
      }
      FKeysFailed = true;
      FLog += Format("Cannot add foreign key '%s' to table '%s' due to error: \r\n%s\r\n", WideToAnsi(key.Name),
                     WideToAnsi(name), message);
    }
  }
}

void TDatabaseOperation::Finish() noexcept {
  if (FNew) {
    try {
      FNew->Disconnect();
    } catch (const std::exception& e) {
      Note(Format("Cannot close database file '%s' due to error: %s", FNewName, ExceptionMessage(e)));
    } catch (...) {
    }
  }
  if (FNewFileMade && !FReplaced && !FKeepNewFile) RemoveNewFile();
  try {
    FDatabase.Disconnect();
  } catch (const std::exception& e) {
    Note(Format("Cannot close database file '%s' due to error: %s", FName, ExceptionMessage(e)));
  } catch (...) {
  }
  FNew.reset();
}

void TDatabaseOperation::RemoveNewFile() noexcept {
  if (DeleteFileA(FNewName) || !FileExists(FNewName)) return;
  // The permissions of the old file may have been given to it already.
  std::error_code ignored;
  fs::permissions(PathOf(FNewName), fs::perms::owner_read | fs::perms::owner_write, ignored);
  if (DeleteFileA(FNewName) || !FileExists(FNewName)) return;
  const Cardinal error = GetLastError();
  try {
    Note(Format("Cannot delete database file '%s' due to error: %s", FNewName, SysErrorMessage(error)));
  } catch (...) {
  }
}

}  // namespace

// ---- compact, repair and settings change -------------------------------------------

bool TZDRDatabase::PerformDatabaseOperation(bool Repair, AnsiString& ErrorLog,
                                            const TZDRCryptoParamsEditor* NewCryptoParams,
                                            const TZDROptionsEditor* NewOptions, bool Deep) {
  ErrorLog.clear();
  TZDRDatabaseOperation operation = Repair ? dbopRepair : dbopCompact;
  if (NewCryptoParams != nullptr || NewOptions != nullptr) operation = dbopChangeDatabaseSettings;
  CheckInactive();
  if (FInMemory || FTemporary) {
    const Integer code = operation == dbopCompact ? 10740 : operation == dbopRepair ? 10741 : 50029;
    throw EZDRException(code, "Operation can be performed only on disk database");
  }
  if (!FExclusive)
    throw EZDRException::CreateFmt(10743, "Database '%s' is not opened in exclusive mode", FDatabaseName);
  return TDatabaseOperation(*this, operation, Deep && operation == dbopRepair, ErrorLog, NewCryptoParams,
                            NewOptions)
      .Run();
}

void TZDRDatabase::CompactDatabase() {
  AnsiString log;
  if (!PerformDatabaseOperation(false, log, nullptr, nullptr, false))
    throw EZDRException::CreateFmt(10739,
                                   "Cannot compact database file '%s', repair database is recommended. Error log: %s",
                                   FileDisplayName(), log);
}

bool TZDRDatabase::RepairDatabase(AnsiString& ErrorLog, bool Deep) {
  return PerformDatabaseOperation(true, ErrorLog, nullptr, nullptr, Deep);
}

bool TZDRDatabase::ChangeDatabaseSettings(const TZDROptionsEditor* NewOptions,
                                          const TZDRCryptoParamsEditor* NewCryptoParams) {
  AnsiString log;
  return PerformDatabaseOperation(false, log, NewCryptoParams, NewOptions, false);
}

// ---- questions about the database file ----------------------------------------------

void TZDRDatabase::CheckFileExists(Integer Code) {
  if (!Exists()) throw EZDRException::CreateFmt(Code, "Database file '%s' does not exists", FileDisplayName());
}

template <class TAsk>
bool TZDRDatabase::AskEngineSession(bool RefreshCrypto, TAsk&& Ask) {
  std::optional<TZDRSessionLockHold> hold;
  if (FSession != nullptr) hold.emplace(*FSession);  // a private component has none
  std::unique_ptr<TZDRLocalSession> own;
  TZDRLocalSession* session = FEngineSession;
  if (session == nullptr) {
    try {
      own = MakeEngineSession();
    } catch (const std::exception&) {
    }
    if (!own) DatabaseError("Cannot create database", this);
    session = own.get();
  }
  if (RefreshCrypto) FCryptoParams->GetCryptoInfo(session->CryptoInfo);
  // The session made here is freed (it never connects) also on failure.
  return Ask(*session);
}

bool TZDRDatabase::IsDatabaseEncrypted() {
  CheckFileExists(10735);
  CheckDatabaseName();
  OpenSession(true);
  return AskEngineSession(false, [](TZDRLocalSession& Session) { return Session.IsDatabaseEncrypted(); });
}

bool TZDRDatabase::IsPasswordNeeded() {
  CheckFileExists(10736);
  CheckDatabaseName();
  OpenSession(true);
  return AskEngineSession(false, [](TZDRLocalSession& Session) { return Session.IsPasswordNeeded(); });
}

bool TZDRDatabase::CheckPassword() {
  CheckFileExists(10737);
  CheckDatabaseName();
  OpenSession(true);
  return AskEngineSession(true, [](TZDRLocalSession& Session) { return Session.CheckPassword(); });
}

bool TZDRDatabase::IsValidDatabaseFile() {
  CheckDatabaseName();
  OpenSession(true);
  if (!Exists()) return false;
  return AskEngineSession(false, [](TZDRLocalSession& Session) {
    try {
      return Session.IsValidDatabaseFile();
    } catch (const EZDRException&) {
      return false;
    }
  });
}
