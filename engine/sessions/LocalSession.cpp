/*
 * Connects a session to the database data object that sessions on the same database share, and
 * hands the session's work on to it. A lookup in the list of open databases finds the object, or a
 * new one is made and listed; both happen under TZDROpenDatabaseListLock. Calls differ in how they
 * treat an unconnected session: some raise with a code of their own, some give an empty result,
 * and those built on Borrow find or make an object for the one call. The session owns its
 * transaction, which commit, rollback and disconnect all end.
 */
#include "engine/sessions/LocalSession.h"

#include <exception>
#include <utility>

#include "engine/foundations/EngineMessages.h"
#include "engine/foundations/EngineUtils.h"
#include "engine/foundations/WideStringList.h"
#include "engine/foundations/ZDRException.h"
#include "engine/sessions/LocalCursor.h"
#include "engine/sessions/TableScript.h"
#include "engine/values/SQLParams.h"
#include "engine/storage/disk/DatabaseData.h"
#include "engine/storage/memory/MemoryDatabaseData.h"
#include "engine/storage/table/DatabaseData.h"
#include "engine/storage/table/StoredFunctionAccess.h"
#include "engine/storage/table/Transaction.h"

namespace {

// The deleter StartTransaction stores with the transaction, so resetting the session's Transaction
// ends in this delete.
void FreeTransaction(TZDRTransaction* transaction) { delete transaction; }

[[noreturn]] void RaiseNilPointer(Integer code) { throw EZDRException(code, SNilPointer); }

// Frees database data made for one call when the call ends, unless a session
// connected to it meanwhile.
class TBorrowedData {
public:
  // A null Data means that nothing was made for the call, and the destructor then does nothing.
  explicit TBorrowedData(TZDRDatabaseData* data) : Data(data) {}
  ~TBorrowedData() {
    if (Data == nullptr) return;
    try {
      Data->FreeWhenIdle();
    } catch (...) {
      // Only the count of sessions is asked; nothing is left to undo.
    }
  }
  // A copy would ask the same object twice to free itself, the second time perhaps after it is
  // gone.
  TBorrowedData(const TBorrowedData&) = delete;
  TBorrowedData& operator=(const TBorrowedData&) = delete;

private:
  TZDRDatabaseData* Data;
};

// Frees the session's transaction once its commit or rollback has ended, in
// success or failure alike: a failed commit has rolled everything back. The
// transaction stays the session's while it runs, as the tables ask for it.
struct TEndTransaction {
  TZDROwned<TZDRTransaction>& Transaction;
  ~TEndTransaction() { Transaction.reset(); }
};

}  // namespace

TZDRLocalSession::TZDRLocalSession() {
  LockRetryCount = 1;
  Params = std::make_unique<TZDRSQLParams>();
}

// The transaction goes first, so the disconnect below finds none and skips its Rollback. Each step
// has its own try block: a failure in one must not skip the other, and no exception may leave a
// destructor.
TZDRLocalSession::~TZDRLocalSession() {
  try {
    Transaction.reset();
  } catch (...) {
  }
  try {
    // Not the virtual call: a derived session is already gone.
    TZDRLocalSession::SetConnected(false);
  } catch (...) {
  }
}

// ---- finding and making the database data ------------------------------------

const AnsiString& TZDRLocalSession::MemoryDatabaseName() const noexcept {
  // The database component gives a memory database's name in both fields; a
  // session made by the engine itself may give only one of them.
  return DatabaseName.empty() ? DatabaseFileName : DatabaseName;
}

TZDRDatabaseData* TZDRLocalSession::FindDatabaseData() {
  // Temporary is tested before InMemory, here and in CreateDatabaseData, so a session with both
  // flags set counts as temporary. The temporary database is looked up under the fixed name TEMP,
  // whatever name the session carries.
  if (Temporary) return FindOpenDatabaseData(false, true, "TEMP", u"");
  if (InMemory) return FindOpenDatabaseData(true, false, MemoryDatabaseName(), u"");
  return FindOpenDatabaseData(false, false, DatabaseFileName, DatabaseFileNameUnicode);
}

// Makes the object and enters it in the list of open databases without connecting the session.
// Callers hold the list lock and have just looked in vain; otherwise two sessions could each list
// an object for the same database. The temporary database is only ever found, not made here, hence
// the 20156.
TZDRDatabaseData* TZDRLocalSession::CreateDatabaseData() {
  if (Temporary) throw EZDRException(20156, "Cannot connect session - the temporary database is not open");
  if (InMemory) {
    auto memory = std::make_unique<TZDRMemoryDatabaseData>();
    // This must be the name FindDatabaseData searches by, or the next session would miss this
    // object and make a second, empty database.
    memory->DatabaseName = MemoryDatabaseName();
    memory->LockParams = LockParams();
    AddOpenDatabaseData(memory.get());
    // The pointer is given up only after the listing has succeeded; if that raises, the unique_ptr
    // still frees the object.
    return memory.release();
  }
  // The session's settings are copied only when the object is made. A session that finds the
  // database already open skips this code, so its own page size or session limit is not copied in.
  auto data = std::make_unique<TZDRDiskDatabaseData>();
  data->DatabaseName = DatabaseFileName;
  data->DatabaseNameUnicode = DatabaseFileNameUnicode;
  data->MaxSessionCount = static_cast<Integer>(MaxSessionCount);
  data->PageSize = static_cast<Integer>(PageSize);
  data->ExtentPageCount = ExtentPageCount;
  data->RandomSearchRetryCount = static_cast<Integer>(RandomSearchRetryCount);
  data->CryptoInfo = CryptoInfo;
  data->LockParams = LockParams();
  // From here the object frees itself (FreeWhenIdle) and leaves the list in
  // its destructor.
  AddOpenDatabaseData(data.get());
  return data.release();
}

// Lookup and creation have to happen under one hold of the list lock, which the caller takes.
TZDRDatabaseData* TZDRLocalSession::GetOrCreateDatabaseData() {
  TZDRDatabaseData* data = FindDatabaseData();
  return data != nullptr ? data : CreateDatabaseData();
}

// Like Connected, this turns a missing connection into an exception with the caller's code, but
// its text names the database, while Connected reports a nil pointer.
TZDRDatabaseData& TZDRLocalSession::Attached(Integer code) {
  if (DatabaseData == nullptr)
    throw EZDRException::CreateFmt(code, "Error - session is not connected to database '%s'",
                                   InMemory ? MemoryDatabaseName() : DatabaseFileName);
  return *DatabaseData;
}

TZDRDatabaseData& TZDRLocalSession::Connected(Integer code) {
  if (DatabaseData == nullptr) RaiseNilPointer(code);
  return *DatabaseData;
}

template <class TBody>
auto TZDRLocalSession::Borrow(TBody&& body) {
  // The lock is held until the body has returned, also for a connected session. Being declared
  // before release, it is destroyed after it, so a borrowed object is freed while the list is
  // still locked.
  TZDROpenDatabaseListLock guard;
  if (DatabaseData != nullptr) return body(*DatabaseData);
  TZDRDatabaseData* data = FindDatabaseData();
  // An object that is open for other sessions stays theirs.
  const bool created = data == nullptr;
  if (created) data = CreateDatabaseData();
  TBorrowedData release(created ? data : nullptr);
  // DatabaseData stays null while the body runs on a borrowed object, so the body has to use the
  // reference it is given.
  return body(*data);
}

// ---- connection -------------------------------------------------------------

void TZDRLocalSession::SetConnected(bool value) {
  // Connecting twice or disconnecting twice does nothing. Past this line DatabaseData is null when
  // connecting and set when disconnecting, which is why the code below uses it unchecked.
  if (value == (DatabaseData != nullptr)) return;
  TZDROpenDatabaseListLock guard;
  if (value) {
    Transaction.reset();
    TZDRDatabaseData* data = GetOrCreateDatabaseData();
    try {
      data->ConnectSession(*this);
    } catch (...) {
      // An object made just now would otherwise stay listed with no session. A failure here is
      // dropped so that the rethrow below reports why the connection failed; DatabaseData has not
      // been set yet, so the session stays unconnected.
      try {
        data->FreeWhenIdle();
      } catch (...) {
      }
      throw;
    }
    DatabaseData = data;
    return;
  }
  // Disconnecting runs every step even if an earlier one fails, and raises the first failure at
  // the end. If both Rollback and DisconnectSession raise, the caller sees the one from Rollback.
  std::exception_ptr failure;
  // The rollback comes while DatabaseData is still set and the session still connected to it.
  if (Transaction) {
    try {
      Transaction->Rollback();
    } catch (...) {
      failure = std::current_exception();
    }
    Transaction.reset();
  }
  // Cleared before the calls that may raise, so the session counts as unconnected however they
  // end.
  TZDRDatabaseData* data = std::exchange(DatabaseData, nullptr);
  try {
    data->DisconnectSession(*this);
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  try {
    data->FreeWhenIdle();
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  if (failure) std::rethrow_exception(failure);
}

void TZDRLocalSession::CreateDatabase() {
  TZDROpenDatabaseListLock guard;
  // Checked under the same lock as the creation below, so no other session can open the database
  // in between.
  if (FindDatabaseData() != nullptr)
    throw EZDRException(20092, "Cannot create database. Database is already open");
  TZDRDatabaseData* data = CreateDatabaseData();
  // The session points to the new object only while the database is being created. Afterwards it
  // is unconnected again, and the caller still has to connect it.
  DatabaseData = data;
  TBorrowedData release(data);
  // Locals are destroyed in reverse order: detach clears DatabaseData, then release lets the
  // object free itself, then the lock is given up. This also holds when CreateDatabase raises, so
  // the session never keeps a pointer to a freed object.
  struct TDetach {
    TZDRDatabaseData*& Data;
    ~TDetach() { Data = nullptr; }
  } detach{DatabaseData};
  data->CreateDatabase(*this);
}

// With DatabaseData cleared, the destructor's SetConnected(false) returns at once, so the database
// data is neither told of the disconnect nor asked to free itself. The session must have been
// allocated with new, and the caller must not touch it afterwards.
void TZDRLocalSession::Release() {
  DatabaseData = nullptr;
  delete this;
}

// ---- the database -----------------------------------------------------------

void TZDRLocalSession::FlushDatabase() { Connected(11235).FlushDatabase(); }

Double TZDRLocalSession::GetFormatVersion() { return Attached(20150).GetDatabaseVersion(*this); }

Cardinal TZDRLocalSession::GetSpaceCounter1() {
  return static_cast<Cardinal>(Attached(20151).GetTotalPageCount(*this));
}

Cardinal TZDRLocalSession::GetSpaceCounter2() {
  return static_cast<Cardinal>(Attached(20152).GetFreePageCount(*this));
}

bool TZDRLocalSession::IsDatabaseEncrypted() {
  return Borrow([this](TZDRDatabaseData& data) { return data.IsEncrypted(*this); });
}

bool TZDRLocalSession::IsPasswordNeeded() {
  return Borrow([this](TZDRDatabaseData& data) { return data.HasPassword(*this); });
}

bool TZDRLocalSession::CheckPassword() {
  return Borrow([this](TZDRDatabaseData& data) { return data.CheckPassword(*this); });
}

// A memory or temporary database exists only while it is in the list of open ones. For a disk
// database only the file is looked for; IsValidDatabaseFile asks the database data instead.
bool TZDRLocalSession::DatabaseExists() {
  if (InMemory || Temporary) {
    TZDROpenDatabaseListLock guard;
    return FindDatabaseData() != nullptr;
  }
  return DatabaseFileExists(DatabaseFileName, DatabaseFileNameUnicode);
}

// An unconnected session leaves the list as it was, whereas GetTablesInfo clears its result.
void TZDRLocalSession::GetTableNames(TZDRWideStringList& list) {
  if (DatabaseData != nullptr) DatabaseData->GetTableNames(*this, list);
}

void TZDRLocalSession::GetTablesInfo(bool sorted, TZDRTableInfoArray& infos) {
  if (DatabaseData == nullptr) {
    infos.clear();
    return;
  }
  DatabaseData->GetTableInfos(sorted, infos);
}

void TZDRLocalSession::GetTableInfo(const WideString& tableName, TZDRTableChangeStamp& info) {
  if (DatabaseData == nullptr) {
    info = TZDRTableChangeStamp();
    return;
  }
  DatabaseData->GetTableChangeStamp(tableName, info);
}

bool TZDRLocalSession::TableExists(const WideString& tableName) {
  return Attached(20153).TableExists(*this, tableName);
}

void TZDRLocalSession::GetDatabaseScript(const std::array<bool, 9>& options, WideString& script) {
  script.clear();
  WideString foreignKeys;
  TZDRWideStringList names(0, 10, 100);
  GetTableNames(names);
  // An unconnected session ends here too, with an empty script and no exception.
  if (names.Count() == 0) return;
  const TZDRTableScriptOptions tableOptions =
      TZDRTableScriptOptions::From({options[0], options[1], options[2], options[3], options[4], options[5],
                                    options[6], options[7]});
  // One cursor serves all tables in turn, opened read only and shared. If a table raises, the
  // cursor's destructor closes it.
  TZDRLocalCursor cursor;
  cursor.Session = this;
  cursor.ReadOnly = true;
  cursor.Exclusive = false;
  cursor.InMemory = InMemory;
  cursor.Temporary = Temporary;
  for (Integer i = 0; i < names.Count(); ++i) {
    cursor.TableName = names.Get(i);
    cursor.OpenTable(nullptr, nullptr, nullptr);
    AppendTableScript(cursor, tableOptions, script, foreignKeys);
    // Needed before the next pass: OpenTable does nothing on an open cursor, so the first table
    // would be scripted again and again.
    cursor.CloseTable();
  }
  // Foreign keys are gathered apart and follow all the tables, so a key can refer to a table that
  // comes later in the list.
  if (tableOptions.IncludeForeignKeys) script += u"\r\n" + foreignKeys;
  if (options[8]) AppendStoredFunctionScripts(script);
}

void TZDRLocalSession::SaveDatabaseToStream(TStream& stream) {
  // Saved as it is, without compression.
  Attached(20154).SaveToStream(*this, stream, 0, 0, 0);
}

void TZDRLocalSession::LoadDatabaseFromStream(TStream& stream, Byte, Byte, Integer) {
  // A saved database tells its own compression.
  Attached(20155).LoadFromStream(*this, stream);
}

void TZDRLocalSession::AppendDatabaseToFile(const AnsiString& sourceFileName, const AnsiString& targetFileName) {
  Borrow([&](TZDRDatabaseData& data) { data.EmbedIntoFile(*this, sourceFileName, targetFileName); });
}

void TZDRLocalSession::DeleteDatabase() {
  Borrow([this](TZDRDatabaseData& data) { data.RemoveFromFile(*this); });
}

bool TZDRLocalSession::IsValidDatabaseFile() {
  return Borrow([this](TZDRDatabaseData& data) { return data.DatabaseExists(*this); });
}

// ---- transactions -----------------------------------------------------------

void TZDRLocalSession::StartTransaction() {
  TZDRDatabaseData& data = Connected(10813);
  // The session holds one transaction at a time; assigning a second would destroy the running one.
  if (Transaction)
    throw EZDRException::CreateFmt(10814, "Transaction already started in database '%s'", data.DatabaseName);
  TZDROpenDatabaseListLock guard;
  // Only a database file can undo changes: memory tables write in place.
  if (data.Temporary || data.InMemory)
    throw EZDRException(10831, "Cannot start transaction. Only disk databases are allowed for this");
  Transaction = TZDROwned<TZDRTransaction>(new TZDRTransaction(this, &data), FreeTransaction);
}

void TZDRLocalSession::Commit(bool flush) {
  TZDRDatabaseData& data = Connected(10815);
  if (!Transaction)
    throw EZDRException::CreateFmt(10816, "Transaction is not started in database '%s'", data.DatabaseName);
  // Declared before the commit, so its destructor frees the transaction even when Commit raises. A
  // transaction can then be started anew.
  TEndTransaction end{Transaction};
  Transaction->Commit(flush);
}

void TZDRLocalSession::Rollback() {
  TZDRDatabaseData& data = Connected(10817);
  if (!Transaction)
    throw EZDRException::CreateFmt(10818, "Transaction is not started in database '%s'", data.DatabaseName);
  TEndTransaction end{Transaction};
  Transaction->Rollback();
}

// ---- tables -----------------------------------------------------------------

void TZDRLocalSession::ReleaseTableLocks() {
  if (DatabaseData != nullptr) DatabaseData->UnlockAllTablesForSession(SessionID);
}

void TZDRLocalSession::FlushCache() {
  if (DatabaseData != nullptr) DatabaseData->FlushCache();
}

void TZDRLocalSession::GetTableComment(const WideString& tableName, WideString& comment) {
  if (DatabaseData == nullptr) {
    comment.clear();
    return;
  }
  DatabaseData->GetTableComment(tableName, comment);
}

void TZDRLocalSession::SetTableComment(const WideString& tableName, const WideString& comment) {
  Connected(11969).SetTableComment(tableName, comment);
}

// ---- stored functions ---------------------------------------------------------

void TZDRLocalSession::RaiseNoStoredFunctionManager(Integer code) {
  // Reads DatabaseData unchecked: StoredFunctions gets here only after Connected has succeeded.
  const TZDRDatabaseData& data = *DatabaseData;
  throw EZDRException::CreateFmt(code,
                                 "Error - Stored Function Manager is not created. Probably you are using old "
                                 "database format (before v.5.10). Try to repair the database file. ClassName = "
                                 "%s, DatabaseName = '%s', DatabaseNameUnicode = '%s', InMemory = %s",
                                 data.ClassName(), data.DatabaseName, data.DatabaseNameUnicode,
                                 AnsiString(data.InMemory ? "True" : "False"));
}

// The two codes tell the causes apart for each caller: CreateStoredFunction, for example, gives
// 12000 without a connection and 12006 for a database without a stored function manager.
TZDRStoredFunctionAccess& TZDRLocalSession::StoredFunctions(Integer connectionCode, Integer managerCode) {
  TZDRDatabaseData& data = Connected(connectionCode);
  if (!data.StoredFunctionManager) RaiseNoStoredFunctionManager(managerCode);
  return *data.StoredFunctionManager;
}

void TZDRLocalSession::CreateStoredFunction(const WideString& script) {
  StoredFunctions(12000, 12006).ParseAndAdd(this, script);
}

void TZDRLocalSession::AddStoredFunction(std::unique_ptr<TZDRStoredFunction>& function, const WideString& script) {
  StoredFunctions(12104, 12105).LockedAddFunction(function, script);
}

void TZDRLocalSession::ParseStoredFunction(TZDRLexer& lexer, const TToken& token, WideString& script,
                                           std::unique_ptr<TZDRStoredFunction>& function) {
  // Cleared before the checks, so the caller finds an empty script if they raise.
  script.clear();
  StoredFunctions(12108, 12107).ParseFunction(this, lexer, script, function, token);
}

void TZDRLocalSession::DropStoredFunction(const WideString& name) {
  StoredFunctions(12001, 12007).LockedDropFunction(this, name);
}

void TZDRLocalSession::AlterStoredFunction(const WideString& name, const WideString& script) {
  StoredFunctions(12209, 12208).LockedAlterFunction(this, name, script);
}

void TZDRLocalSession::RenameStoredFunction(const WideString& oldName, const WideString& newName) {
  StoredFunctions(12223, 12224).LockedRenameFunction(this, oldName, newName);
}

bool TZDRLocalSession::ExecuteStoredFunction(const WideString& name, TZDRSQLParams* params, TZDRVariant* result) {
  return StoredFunctions(12002, 12008).ExecuteFunction(this, name, params, result);
}

void TZDRLocalSession::GetStoredFunctionScript(const WideString& name, WideString& script) {
  StoredFunctions(12003, 12009).GetFunctionScript(name, script);
}

TZDRStoredFunction* TZDRLocalSession::FindStoredFunction(TZDRLexer& lexer, std::unique_ptr<TZDRExpressions>& arguments,
                                                         const TToken& token, TZDRStoredFunction* caller) {
  TZDRDatabaseData& data = Connected(12090);
  // A database without stored functions has none to find: the word is read
  // as something else.
  if (!data.StoredFunctionManager) return nullptr;
  return data.StoredFunctionManager->FindFunction(this, lexer, arguments, token, caller);
}

void TZDRLocalSession::GetStoredFunctionNames(TStrings* names, TStrings* scripts, bool withScripts) {
  // Without withScripts the manager gets null, so the caller's scripts list stays untouched.
  StoredFunctions(12004, 12010).GetFunctionNames(names, withScripts ? scripts : nullptr, false);
}

void TZDRLocalSession::GetStoredFunctionNameLists(TZDRWideStringList* names, TZDRWideStringList* scripts,
                                                  bool withScripts) {
  StoredFunctions(12005, 12011).GetFunctionNameLists(names, withScripts ? scripts : nullptr, false);
}

// Raises 12138 when the database has no manager, but adds nothing when the manager has no
// functions. The line break goes in only between two texts, so an empty script does not begin with
// a blank line.
void TZDRLocalSession::AppendStoredFunctionScripts(WideString& script) {
  WideString all;
  StoredFunctions(12139, 12138).GetAllScripts(all);
  if (all.empty()) return;
  if (!script.empty()) script += u"\r\n";
  script += all;
}
