// The client of a MySQL or MariaDB server that the remote back end of the
// data layer talks to: one connection with its settings, statements whose
// rows are stored whole or streamed row by row, the insert id, the affected
// rows, string escaping and the last error as text.
//
// Texts travel as bytes; the connection's character set is utf8mb4, so an
// AnsiString here holds UTF-8. The session never runs with ANSI_QUOTES or
// NO_BACKSLASH_ESCAPES: the data layer writes its value literals between
// double quotes with the escaping of EscapeString, which means what it says
// only without those two modes. A connection on which they cannot be
// switched off is refused.
//
// Nothing here raises; a failure gives false (or nullptr) and leaves its
// text in LastError. No setting, least of all the password, is written to a
// log or into an error text.
#pragma once

#include <memory>

#include "platform/rtl/Types.h"

class TMysqlResult;
struct TMysqlConnection;

// A server's sql_mode text (modes joined by commas) without the modes that
// change what a double-quoted, backslash-escaped literal means: ANSI_QUOTES,
// NO_BACKSLASH_ESCAPES and the combination modes that stand for ANSI_QUOTES
// (ANSI, DB2, MAXDB, MSSQL, ORACLE, POSTGRESQL; the server lists their other
// flags beside them, and those stay). Connect gives the session this mode.
AnsiString LiteralSafeSqlMode(const AnsiString& Modes);

class TMysqlClient {
public:
  // Port 3306, compression on, no host, user, password or schema.
  TMysqlClient();
  ~TMysqlClient();
  TMysqlClient(const TMysqlClient&) = delete;
  TMysqlClient& operator=(const TMysqlClient&) = delete;

  // The settings of the next Connect. Changing one to another value closes
  // an open connection.
  const AnsiString& GetHost() const { return FHost; }
  void SetHost(const AnsiString& Value);
  const AnsiString& GetUser() const { return FUser; }
  void SetUser(const AnsiString& Value);
  const AnsiString& GetPassword() const { return FPassword; }
  void SetPassword(const AnsiString& Value);
  Integer GetPort() const { return FPort; }
  void SetPort(Integer Value);
  // The protocol's compression.
  bool GetCompress() const { return FCompress; }
  void SetCompress(bool Value);
  // The schema selected when the connection opens; empty for none.
  const AnsiString& GetDb() const { return FDb; }
  void SetDb(const AnsiString& Value);

  // Opens a connection with the settings above, closing one that is open;
  // true when it is open. On failure LastError holds the server's or the
  // library's text.
  bool Connect();
  bool Connected() const;
  // Closes the connection; a streamed result still open on it ends.
  void Close();

  // Makes Name the current schema; false (and LastError) when the server
  // refuses or nothing is connected.
  bool SelectDb(const AnsiString& Name);

  // Runs one statement. ExecutionResult tells whether the server accepted
  // it. The result holds its rows: all of them when StoreResult is set,
  // otherwise streamed from the connection as they are read. nullptr for a
  // statement without rows and on failure.
  //
  // One connection carries one streamed result at a time: a further
  // statement, SelectDb or Close first ends a streamed result still open on
  // it (its unread rows are dropped and it reads as ended). A second client
  // reads alongside without disturbing it.
  std::unique_ptr<TMysqlResult> Query(const AnsiString& SQL, bool StoreResult, bool& ExecutionResult);

  // The text and code of the last failure; empty and 0 after a call that
  // succeeded.
  const AnsiString& LastError() const;
  Cardinal LastErrorNo() const;
  // The id that the last INSERT gave its row (0 when it gave none).
  UInt64 LastInsertId() const { return FLastInsertId; }
  // The rows the last statement changed, inserted or deleted; -1 when the
  // server did not say (a failure, or rows of a streamed result).
  Int64 AffectedRows() const { return FAffectedRows; }

  // Value with every byte escaped that is special inside a quoted literal
  // (backslash, both quotes, NUL, LF, CR, Ctrl-Z), by the client library's
  // escaping in the connection's character set (without a connection, by
  // the same escaping without a character set, which for UTF-8 is the
  // same).
  AnsiString EscapeString(const AnsiString& Value) const;

private:
  template <typename T>
  void SetSetting(T& Field, const T& Value);
  void Fail(const AnsiString& Text, Cardinal Code);

  AnsiString FHost;
  AnsiString FUser;
  AnsiString FPassword;
  Integer FPort = 3306;
  bool FCompress = true;
  AnsiString FDb;
  UInt64 FLastInsertId = 0;
  Int64 FAffectedRows = -1;
  // Shared with the streamed result that reads from it.
  std::shared_ptr<TMysqlConnection> FConnection;
};

// The rows of one statement. A new result stands on its first row (or at
// its end when it has none). Values are bytes with their lengths, nullptr
// for NULL; a value stays valid until the result moves or ends.
class TMysqlResult {
public:
  ~TMysqlResult();
  TMysqlResult(const TMysqlResult&) = delete;
  TMysqlResult& operator=(const TMysqlResult&) = delete;

  Integer FieldsCount() const;
  // Every row of a stored result; the rows read so far of a streamed one.
  UInt64 RowsCount() const;
  // Empty when Index is out of range.
  AnsiString FieldName(Integer Index) const;
  // The first column whose name matches Name without regard to ASCII case;
  // -1 when there is none.
  Integer FieldIndex(const AnsiString& Name) const;

  // The value of the column in the current row; nullptr for NULL, without
  // a current row or for an index out of range. FieldLength is its length
  // in bytes (0 for those).
  const char* FieldValue(Integer Index) const;
  UInt64 FieldLength(Integer Index) const;
  // FieldValue of FieldIndex(Name).
  const char* FieldValueByName(const AnsiString& Name) const;

  // To the first row; true when there is one. A streamed result cannot go
  // back: past its first row, First answers false and stays where it is.
  bool First();
  // To the next row; true when there is one, otherwise the result is at its
  // end.
  bool Next();
  bool Eof() const;
  bool Streamed() const;

  struct TImpl;

private:
  friend class TMysqlClient;
  explicit TMysqlResult(std::unique_ptr<TImpl> Impl);
  std::unique_ptr<TImpl> FImpl;
};
