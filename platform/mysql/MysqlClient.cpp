#include "platform/mysql/MysqlClient.h"

#include <errmsg.h>
#include <mysql.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

namespace {

// The library's global state is made once, before the first connection of
// any thread.
void InitLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { mysql_library_init(0, nullptr, nullptr); });
}

char LowerAscii(char C) { return (C >= 'A' && C <= 'Z') ? static_cast<char>(C - 'A' + 'a') : C; }

bool SameTextAscii(const AnsiString& A, const AnsiString& B) {
  return A.size() == B.size() &&
         std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) { return LowerAscii(X) == LowerAscii(Y); });
}

// The modes that change what the data layer's literals mean: ANSI_QUOTES
// makes a double-quoted text an identifier, NO_BACKSLASH_ESCAPES makes the
// backslash an ordinary character (so that an escaped quote would end the
// literal). The combination modes are listed because the server shows them
// beside the flags they stand for and would set those again.
bool ChangesLiterals(const AnsiString& Mode) {
  static const char* const kModes[] = {"ANSI_QUOTES", "NO_BACKSLASH_ESCAPES", "ANSI",   "DB2",
                                       "MAXDB",       "MSSQL",                "ORACLE", "POSTGRESQL"};
  return std::any_of(std::begin(kModes), std::end(kModes), [&](const char* M) { return SameTextAscii(Mode, M); });
}

using TRow = std::vector<std::optional<AnsiString>>;

TRow CopyRow(MYSQL_ROW Row, const unsigned long* Lengths, unsigned Count) {
  TRow Result(Count);
  for (unsigned I = 0; I < Count; ++I) {
    if (Row[I] != nullptr) Result[I] = AnsiString(Row[I], Lengths[I]);
  }
  return Result;
}

}  // namespace

// The open connection, shared by the client and the streamed result that
// reads from it, so that neither outlives the handle the other uses.
struct TMysqlConnection {
  MYSQL* Handle = nullptr;
  // The streamed result still reading from the connection, if any.
  TMysqlResult::TImpl* Stream = nullptr;
  AnsiString LastError;
  Cardinal LastErrorNo = 0;

  ~TMysqlConnection() { CloseHandle(); }
  void EndStream();
  void CloseHandle() {
    EndStream();
    if (Handle != nullptr) {
      mysql_close(Handle);
      Handle = nullptr;
    }
  }
  void TakeError() {
    LastErrorNo = mysql_errno(Handle);
    LastError = mysql_error(Handle);
  }
  void ClearError() {
    LastErrorNo = 0;
    LastError.clear();
  }
};

struct TMysqlResult::TImpl {
  std::vector<AnsiString> Names;
  // A stored result: every row, and the index of the current one.
  std::vector<TRow> Rows;
  std::size_t Current = 0;
  // A streamed result: the library's result and the connection it reads
  // from, until its last row has been read or the connection ends it.
  MYSQL_RES* Stream = nullptr;
  std::shared_ptr<TMysqlConnection> Connection;
  TRow StreamRow;
  UInt64 StreamRowsRead = 0;
  bool Streamed = false;
  bool AtEnd = true;

  ~TImpl() { Finish(); }

  const TRow* Row() const {
    if (AtEnd) return nullptr;
    return Streamed ? &StreamRow : &Rows[Current];
  }

  // Reads the next streamed row; at the end (or on a failure, whose text
  // the connection keeps) the stream is finished.
  bool FetchStreamRow() {
    if (Stream == nullptr) {
      AtEnd = true;
      return false;
    }
    MYSQL_ROW Row = mysql_fetch_row(Stream);
    if (Row == nullptr) {
      if (mysql_errno(Connection->Handle) != 0) Connection->TakeError();
      Finish();
      AtEnd = true;
      return false;
    }
    StreamRow = CopyRow(Row, mysql_fetch_lengths(Stream), static_cast<unsigned>(Names.size()));
    ++StreamRowsRead;
    AtEnd = false;
    return true;
  }

  // Lets go of the library's result (the library reads and drops the rows
  // not read yet) and of the connection.
  void Finish() {
    if (Stream != nullptr) {
      mysql_free_result(Stream);
      Stream = nullptr;
    }
    if (Connection) {
      if (Connection->Stream == this) Connection->Stream = nullptr;
      Connection.reset();
    }
  }
};

void TMysqlConnection::EndStream() {
  if (Stream != nullptr) {
    TMysqlResult::TImpl* Ending = Stream;
    Stream = nullptr;
    Ending->StreamRow.clear();
    Ending->AtEnd = true;
    Ending->Finish();
  }
}

AnsiString LiteralSafeSqlMode(const AnsiString& Modes) {
  AnsiString Kept;
  std::size_t Start = 0;
  while (Start <= Modes.size()) {
    std::size_t Comma = Modes.find(',', Start);
    if (Comma == AnsiString::npos) Comma = Modes.size();
    const AnsiString Mode = Modes.substr(Start, Comma - Start);
    if (!Mode.empty() && !ChangesLiterals(Mode)) {
      if (!Kept.empty()) Kept += ',';
      Kept += Mode;
    }
    Start = Comma + 1;
  }
  return Kept;
}

// --- TMysqlClient ----------------------------------------------------------

TMysqlClient::TMysqlClient() : FConnection(std::make_shared<TMysqlConnection>()) {}

TMysqlClient::~TMysqlClient() { Close(); }

template <typename T>
void TMysqlClient::SetSetting(T& Field, const T& Value) {
  if (Field == Value) return;
  Field = Value;
  if (Connected()) Close();
}

void TMysqlClient::SetHost(const AnsiString& Value) { SetSetting(FHost, Value); }
void TMysqlClient::SetUser(const AnsiString& Value) { SetSetting(FUser, Value); }
void TMysqlClient::SetPassword(const AnsiString& Value) { SetSetting(FPassword, Value); }
void TMysqlClient::SetPort(Integer Value) { SetSetting(FPort, Value); }
void TMysqlClient::SetCompress(bool Value) { SetSetting(FCompress, Value); }
void TMysqlClient::SetDb(const AnsiString& Value) { SetSetting(FDb, Value); }

void TMysqlClient::Fail(const AnsiString& Text, Cardinal Code) {
  FConnection->LastError = Text;
  FConnection->LastErrorNo = Code;
}

bool TMysqlClient::Connected() const { return FConnection->Handle != nullptr; }

void TMysqlClient::Close() { FConnection->CloseHandle(); }

bool TMysqlClient::Connect() {
  Close();
  FConnection->ClearError();
  FLastInsertId = 0;
  FAffectedRows = -1;
  if (FPort < 0 || FPort > 65535) {
    Fail("The port " + std::to_string(FPort) + " is no TCP port (0 to 65535)", CR_CONNECTION_ERROR);
    return false;
  }
  InitLibrary();
  MYSQL* Handle = mysql_init(nullptr);
  if (Handle == nullptr) {
    Fail("The client library has no memory for a connection", CR_OUT_OF_MEMORY);
    return false;
  }
  mysql_options(Handle, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  if (FCompress) mysql_options(Handle, MYSQL_OPT_COMPRESS, nullptr);
  // Empty texts rather than null pointers: given null, the library would
  // take the host, user or password from the environment.
  const char* Db = FDb.empty() ? nullptr : FDb.c_str();
  // No multi-statement flag: one Query runs one statement, so that a text
  // can never smuggle in a second.
  if (mysql_real_connect(Handle, FHost.c_str(), FUser.c_str(), FPassword.c_str(), Db,
                         static_cast<unsigned>(FPort), nullptr, 0) == nullptr) {
    FConnection->Handle = Handle;
    FConnection->TakeError();
    FConnection->Handle = nullptr;
    mysql_close(Handle);
    return false;
  }
  FConnection->Handle = Handle;

  // The session's modes without those that change what the literals mean.
  bool Accepted = false;
  auto Modes = Query("SELECT @@SESSION.sql_mode", true, Accepted);
  if (!Accepted || !Modes || Modes->Eof()) {
    if (Accepted) Fail("The server did not tell its sql_mode", CR_UNKNOWN_ERROR);
    const AnsiString Error = LastError();
    const Cardinal Code = LastErrorNo();
    Close();
    Fail(Error, Code);
    return false;
  }
  const char* Current = Modes->FieldValue(0);
  const AnsiString Text = Current != nullptr ? Current : "";
  Modes.reset();
  const AnsiString Kept = LiteralSafeSqlMode(Text);
  const bool Changed = Kept != Text;
  if (Changed) {
    Query("SET SESSION sql_mode = '" + EscapeString(Kept) + "'", true, Accepted);
    if (!Accepted) {
      const AnsiString Error = LastError();
      const Cardinal Code = LastErrorNo();
      Close();
      Fail(Error, Code);
      return false;
    }
  }
  FConnection->ClearError();
  return true;
}

bool TMysqlClient::SelectDb(const AnsiString& Name) {
  if (!Connected()) {
    Fail("Not connected to a server", CR_CONNECTION_ERROR);
    return false;
  }
  FConnection->EndStream();
  FConnection->ClearError();
  if (mysql_select_db(FConnection->Handle, Name.c_str()) != 0) {
    FConnection->TakeError();
    return false;
  }
  return true;
}

std::unique_ptr<TMysqlResult> TMysqlClient::Query(const AnsiString& SQL, bool StoreResult, bool& ExecutionResult) {
  ExecutionResult = false;
  FAffectedRows = -1;
  if (!Connected()) {
    Fail("Not connected to a server", CR_CONNECTION_ERROR);
    return nullptr;
  }
  TMysqlConnection& Connection = *FConnection;
  Connection.EndStream();
  Connection.ClearError();
  MYSQL* Handle = Connection.Handle;
  if (mysql_real_query(Handle, SQL.data(), SQL.size()) != 0) {
    Connection.TakeError();
    return nullptr;
  }
  const unsigned Fields = mysql_field_count(Handle);
  if (Fields == 0) {
    FLastInsertId = mysql_insert_id(Handle);
    const my_ulonglong Affected = mysql_affected_rows(Handle);
    FAffectedRows = Affected == static_cast<my_ulonglong>(-1) ? -1 : static_cast<Int64>(Affected);
    ExecutionResult = true;
    return nullptr;
  }
  MYSQL_RES* Result = StoreResult ? mysql_store_result(Handle) : mysql_use_result(Handle);
  if (Result == nullptr) {
    Connection.TakeError();
    return nullptr;
  }
  auto Impl = std::make_unique<TMysqlResult::TImpl>();
  Impl->Names.reserve(Fields);
  const MYSQL_FIELD* Columns = mysql_fetch_fields(Result);
  for (unsigned I = 0; I < Fields; ++I) Impl->Names.emplace_back(Columns[I].name, Columns[I].name_length);
  if (StoreResult) {
    const my_ulonglong Affected = mysql_affected_rows(Handle);
    FAffectedRows = Affected == static_cast<my_ulonglong>(-1) ? -1 : static_cast<Int64>(Affected);
    Impl->Rows.reserve(static_cast<std::size_t>(mysql_num_rows(Result)));
    while (MYSQL_ROW Row = mysql_fetch_row(Result)) {
      Impl->Rows.push_back(CopyRow(Row, mysql_fetch_lengths(Result), Fields));
    }
    mysql_free_result(Result);
    Impl->AtEnd = Impl->Rows.empty();
  } else {
    Impl->Streamed = true;
    Impl->Stream = Result;
    Impl->Connection = FConnection;
    Connection.Stream = Impl.get();
    Impl->FetchStreamRow();
    if (Connection.LastErrorNo != 0) return nullptr;
  }
  ExecutionResult = true;
  return std::unique_ptr<TMysqlResult>(new TMysqlResult(std::move(Impl)));
}

const AnsiString& TMysqlClient::LastError() const { return FConnection->LastError; }

Cardinal TMysqlClient::LastErrorNo() const { return FConnection->LastErrorNo; }

AnsiString TMysqlClient::EscapeString(const AnsiString& Value) const {
  AnsiString Result(Value.size() * 2 + 1, '\0');
  unsigned long Length;
  if (Connected()) {
    Length = mysql_real_escape_string(FConnection->Handle, Result.data(), Value.data(), Value.size());
  } else {
    // The escaping without a connection reads the library's default
    // character set, which exists only once the library is set up.
    InitLibrary();
    Length = mysql_escape_string(Result.data(), Value.data(), Value.size());
  }
  Result.resize(Length);
  return Result;
}

// --- TMysqlResult ----------------------------------------------------------

TMysqlResult::TMysqlResult(std::unique_ptr<TImpl> Impl) : FImpl(std::move(Impl)) {}

TMysqlResult::~TMysqlResult() = default;

Integer TMysqlResult::FieldsCount() const { return static_cast<Integer>(FImpl->Names.size()); }

UInt64 TMysqlResult::RowsCount() const { return FImpl->Streamed ? FImpl->StreamRowsRead : FImpl->Rows.size(); }

AnsiString TMysqlResult::FieldName(Integer Index) const {
  if (Index < 0 || Index >= FieldsCount()) return AnsiString();
  return FImpl->Names[static_cast<std::size_t>(Index)];
}

Integer TMysqlResult::FieldIndex(const AnsiString& Name) const {
  for (std::size_t I = 0; I < FImpl->Names.size(); ++I) {
    if (SameTextAscii(FImpl->Names[I], Name)) return static_cast<Integer>(I);
  }
  return -1;
}

const char* TMysqlResult::FieldValue(Integer Index) const {
  const TRow* Row = FImpl->Row();
  if (Row == nullptr || Index < 0 || Index >= FieldsCount()) return nullptr;
  const auto& Value = (*Row)[static_cast<std::size_t>(Index)];
  return Value ? Value->c_str() : nullptr;
}

UInt64 TMysqlResult::FieldLength(Integer Index) const {
  const TRow* Row = FImpl->Row();
  if (Row == nullptr || Index < 0 || Index >= FieldsCount()) return 0;
  const auto& Value = (*Row)[static_cast<std::size_t>(Index)];
  return Value ? Value->size() : 0;
}

const char* TMysqlResult::FieldValueByName(const AnsiString& Name) const { return FieldValue(FieldIndex(Name)); }

bool TMysqlResult::First() {
  if (FImpl->Streamed) return !FImpl->AtEnd && FImpl->StreamRowsRead == 1;
  FImpl->Current = 0;
  FImpl->AtEnd = FImpl->Rows.empty();
  return !FImpl->AtEnd;
}

bool TMysqlResult::Next() {
  if (FImpl->AtEnd) return false;
  if (FImpl->Streamed) {
    FImpl->StreamRow.clear();
    return FImpl->FetchStreamRow();
  }
  if (++FImpl->Current >= FImpl->Rows.size()) FImpl->AtEnd = true;
  return !FImpl->AtEnd;
}

bool TMysqlResult::Eof() const { return FImpl->AtEnd; }

bool TMysqlResult::Streamed() const { return FImpl->Streamed; }
