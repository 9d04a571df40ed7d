#include "engine/sql/statements/DatabaseManagement.h"

#include "engine/components/Database.h"
#include "engine/components/DatabaseParams.h"
#include "engine/foundations/EngineUtils.h"
#include "engine/foundations/ZDRException.h"
#include "engine/storage/disk/DatabaseFile.h"
#include "engine/storage/table/DatabaseData.h"
#include "platform/rtl/Strings.h"
#include "platform/win/Files.h"

namespace {

constexpr const char* kDatabaseNameExpected =
    "Error - database name or MEMORY keyword expected, but '%s' found at line %d, column %d";

// The component the statement works through: of no session, set up for the
// statement's database.
std::unique_ptr<TZDRDatabase> NewStatementDatabase(const TZDRDatabaseManagement& Statement) {
  auto database = std::make_unique<TZDRDatabase>(nullptr, TZDRDatabase::TPrivate{});
  database->SetInMemory(Statement.InMemory);
  database->SetDatabaseName(Statement.DatabaseName);
  if (!Statement.FileName.empty()) database->SetDatabaseFileNameAnsi(Statement.FileName);
  return database;
}

bool PathExists(const AnsiString& FileName) { return FileExists(FileName) || DirectoryExists(FileName); }

// Whether the file holds a database of this engine from its first byte on.
// A file this process has open as a database is one; any other file is
// read for its header, and a file that cannot be read is refused rather
// than deleted unseen.
bool IsWholeDatabaseFile(const AnsiString& FileName) {
  {
    TZDROpenDatabaseListLock guard;
    if (FindOpenDatabaseData(false, false, FileName, WideString()) != nullptr) return true;
  }
  if (!FileExists(FileName)) return false;  // a folder
  TZDRDatabaseFile probe;
  Byte access = TZDRDatabaseFile::AccessReadOnly;
  Byte share = TZDRDatabaseFile::ShareShared;
  try {
    probe.OpenFile(FileName, WideString(), false, access, share);
  } catch (const EZDRException& e) {
    throw EZDRException::CreateFmt(ZDRErrorDropFileNotDatabase,
                                   "Error - file '%s' cannot be read to check that it is a database file; it is "
                                   "not deleted. %s",
                                   FileName, e.Message());
  }
  bool whole = false;
  try {
    whole = probe.IsHeaderAt(0);
  } catch (const EZDRException&) {
    whole = false;  // too short or unreadable: no header there
  }
  try {
    probe.CloseFile();
  } catch (const EZDRException&) {
    // Only read from; nothing of the file depends on the close.
  }
  return whole;
}

}  // namespace

// ---- the common part ----------------------------------------------------------------

void TZDRDatabaseManagement::Assign(const TZDRSQLCommand* Source) {
  TZDRSQLCommand::Assign(Source);  // InMemory and DatabaseName
  const auto& source = static_cast<const TZDRDatabaseManagement&>(*Source);
  FileName = source.FileName;
  MaxSessionsCount = source.MaxSessionsCount;
  PageSize = source.PageSize;
}

void TZDRDatabaseManagement::ParseTarget(const TParseCodes& Codes) {
  if (!NextToken()) throw EZDRException(Codes.Blank, "Blank SQL command");
  if (!HasKind(tkNamesAndWords, CurrentToken)) RaiseAtToken(Codes.NoName, kDatabaseNameExpected);
  if (IsWord(CurrentToken, swFILE)) {
    InMemory = false;
    ExpectNextToken(tkNamesAndWords, Codes.AfterFile, kDatabaseNameExpected);
    FileName = UTF8Encode(CurrentToken.Text);
    DatabaseName = FileName;
    return;
  }
  if (IsWord(CurrentToken, swMEMORY)) {
    InMemory = true;
    ExpectNextToken(tkNamesAndWords, Codes.AfterMemory, kDatabaseNameExpected);
    DatabaseName = WideToAnsi(CurrentToken.Text);
    return;
  }
  RaiseExpected(Codes.PlainName, "MEMORY");
}

// ---- CREATE DATABASE ----------------------------------------------------------------

void TZDRCreateDatabase::Parse() {
  ParseTarget({11748, 11749, 11755, 11750, 11756});
  if (InMemory) return;
  for (;;) {
    if (!NextToken() || CurrentToken.TokenType != tktReservedWord) return;
    Integer* option = IsWord(CurrentToken, swPAGESIZE)           ? &PageSize
                      : IsWord(CurrentToken, swMAXSESSIONSCOUNT) ? &MaxSessionsCount
                                                                 : nullptr;
    if (option == nullptr) continue;
    if (NextToken() && CurrentToken.TokenType == tktInt) {
      Integer value = 0;
      *option = TokenToInteger(CurrentToken, value) ? value : 0;
    }
  }
}

void TZDRCreateDatabase::Execute(TZDRLocalSession*, bool, TZDRSQLParams*, bool&, bool) {
  RowsAffected = 0;
  // The file would be created afresh, emptying whatever it holds.
  if (!InMemory && !FileName.empty() && PathExists(FileName))
    throw EZDRException::CreateFmt(ZDRErrorCreateDatabaseFileExists,
                                   "Error - cannot create database file '%s': a file of that name exists", FileName);
  std::unique_ptr<TZDRDatabase> database = NewStatementDatabase(*this);
  if (MaxSessionsCount > 0) database->Options().SetMaxSessionCount(static_cast<Cardinal>(MaxSessionsCount));
  if (PageSize > 0) database->Options().SetPageSize(static_cast<Cardinal>(PageSize));
  try {
    database->CreateDatabase();
  } catch (...) {
    // The file was not there before: what a failed creation left of it holds
    // no usable database and would stand in the way of the next attempt.
    if (!InMemory && FileExists(FileName)) DeleteFileA(FileName);
    throw;
  }
}

std::unique_ptr<TZDRSQLCommand> TZDRCreateDatabase::NewInstance() const {
  return std::make_unique<TZDRCreateDatabase>(nullptr, StoredFunction, DatabaseParams);
}

// ---- DROP DATABASE ------------------------------------------------------------------

void TZDRDropDatabase::Parse() { ParseTarget({11752, 11753, 11758, 11754, 11757}); }

void TZDRDropDatabase::Execute(TZDRLocalSession*, bool, TZDRSQLParams*, bool&, bool) {
  RowsAffected = 0;
  std::unique_ptr<TZDRDatabase> database = NewStatementDatabase(*this);
  if (InMemory) {
    if (!database->Exists())
      throw EZDRException::CreateFmt(ZDRErrorDropMemoryDatabaseMissing,
                                     "Error - cannot drop database: in-memory database '%s' does not exist",
                                     DatabaseName);
  } else if (!FileName.empty()) {
    if (!PathExists(FileName))
      throw EZDRException::CreateFmt(ZDRErrorDropDatabaseFileMissing,
                                     "Error - cannot drop database: database file '%s' does not exist", FileName);
    if (!IsWholeDatabaseFile(FileName))
      throw EZDRException::CreateFmt(ZDRErrorDropFileNotDatabase,
                                     "Error - file '%s' is not a database file; it is not deleted", FileName);
  }
  database->DeleteDatabase();
}

std::unique_ptr<TZDRSQLCommand> TZDRDropDatabase::NewInstance() const {
  return std::make_unique<TZDRDropDatabase>(nullptr, StoredFunction, DatabaseParams);
}
