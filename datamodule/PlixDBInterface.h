// The data layer: the one road by which the data module, the section windows
// and the dialogs reach stored data.
//
// TPlixDB is one database, TPlixDBTable one table used a record at a time,
// TPlixDBQuery one SQL text with named parameters and its result rows.
// Tables, columns and parameters are named by text and values pass through
// typed getters and setters, so that callers never depend on the storage
// behind them. TplixDBField holds one column value of a row read from a
// database server.
//
// Each object works against the back end its TPlixDB chose: the embedded
// engine (through TZDRDatabase, TZDRTable and TZDRQuery) or a database server.
// Every operation dispatches on the object's BackEnd; the server branches
// (PlixDBMysql.cpp) join the engine branches here, so callers stay the same
// for both.
//
// On the server the layer raises nothing of its own: a missing column reads
// as false, 0 or empty, a setter of one does nothing, and a statement the
// server rejects stores nothing. Such a rejection is not silent, though: the
// statement's kind, the table and the server's error text (with every quoted
// part the server echoes blanked out, since statements carry passwords) become
// the database's LastServerError and go to its OnServerError handler. Text on
// the server is UTF-8, the connection's character set.
//
// On the embedded engine the layer catches nothing: a typed getter or setter
// of a column that does not exist raises the dataset's "Field '%s' not found",
// the wide-memo operations raise "Field %s is not a wide memo field" for a
// column of another type, and the engine's errors pass through unchanged. A
// missing object is no error: without its engine table, query or database an
// operation does nothing and gives false, 0, nullptr or an empty text.
//
// Ownership: the caller owns every TPlixDB, TPlixDBTable, TPlixDBQuery and
// stream it makes. A TPlixDB owns its engine database; the tables and queries
// made on it are freed first. Objects are not shared between threads.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/db/DBTypes.h"
#include "platform/rtl/Persistent.h"
#include "platform/rtl/Types.h"

class TField;
class TFields;
class TParam;
class TParams;
class TStream;
class TZDRAdvFieldDefs;
class TZDRDatabase;
class TZDRQuery;
class TZDRTable;
class TZDRWideStringList;
class TMysqlClient;
class TMysqlResult;

// Which storage a database object works against.
enum TPlixDBBackEnd : Integer {
  pdbNone = -1,      // none chosen yet
  pdbEmbedded = 0,   // the embedded engine
  pdbMySQL = 1,      // a MySQL server
};

// One column value of a row read from a database server: the value's bytes
// as the server sent them (text), or no value (NULL or cleared). Every getter
// reads the bytes as 8-bit text up to the zero byte that always ends them;
// every setter marks the field changed and gives it a type on first use.
class TplixDBField : public TObject {
  VX_CLASS(TplixDBField, TObject)

  TplixDBField() = default;

  // nullptr when the field has no value; otherwise Size() bytes and a zero.
  const Byte* Data() const noexcept;
  Integer Size() const noexcept { return static_cast<Integer>(FHasValue ? FData.size() : 0); }
  bool HasValue() const noexcept { return FHasValue; }
  const AnsiString& FieldName() const noexcept { return FFieldName; }
  TFieldType DataType() const noexcept { return FDataType; }
  bool Changed() const noexcept { return FChanged; }
  void SetChanged(bool Value) noexcept { FChanged = Value; }

  // False without a value; otherwise true unless the text begins with "0"
  // (an empty value is true).
  virtual bool GetAsBoolean() const;
  // 0 without a value; otherwise SQLTextToDateTime of the text.
  virtual TDateTime GetAsDateTime() const;
  // The text read with "." as decimal separator; 0 without a value or when it
  // is no number.
  virtual Double GetAsFloat() const;
  // The decimal integer of the text; 0 without a value or when it is none.
  virtual Integer GetAsInteger() const;
  // Empty without a value.
  virtual AnsiString GetAsString() const;
  // The text read as UTF-8, the server connection's character set.
  virtual WideString GetAsWideString() const;

  // Replaces the value: nullptr leaves none (size 0); otherwise Size bytes.
  void SetData(const void* Bytes, Integer Size);
  void SetFieldName(const AnsiString& Value) { FFieldName = Value; }
  void SetDataType(TFieldType Value) noexcept { FDataType = Value; }

  // Type when unset: ftBoolean; "1" or "0".
  void SetAsBoolean(bool Value);
  // Type when unset: ftDateTime; DateTimeToSQLText.
  void SetAsDateTime(TDateTime Value);
  // Type when unset: ftFloat; general format, 15 digits, "." separator.
  void SetAsFloat(Double Value);
  // Type when unset: ftInteger; by type: ftBoolean "1" or "0", ftDateTime
  // DateTimeToSQLText of the value as days, else the decimal text.
  void SetAsInteger(Integer Value);
  // Type when unset: ftString.
  void SetAsString(const AnsiString& Value);
  // Type when unset: ftWideString; the text as UTF-8.
  void SetAsWideString(const WideString& Value);

private:
  void Changing(TFieldType TypeWhenUnset) noexcept;
  void StoreText(const AnsiString& Text);

  AnsiString FData;
  bool FHasValue = false;
  AnsiString FFieldName;
  TFieldType FDataType = ftUnknown;
  bool FChanged = false;
};

// "yyyy-mm-dd hh:nn:ss" with these separators whatever the format settings.
AnsiString DateTimeToSQLText(TDateTime Value);
// Reads "yyyy-mm-dd hh:nn:ss", "yyyy-mm-dd" and "hh:nn:ss": a text of at
// least 10 characters gives the date of characters 1-4, 6-7 and 9-10 (0 when
// one is 0 or no number, or the day does not exist) and is then cut to the 8
// characters from position 12; a text of at least 8 characters then gives a
// time of day (characters 1-2, 4-5, 7-8), added to a date of 0 or more and
// subtracted from a negative one; an impossible time adds nothing.
TDateTime SQLTextToDateTime(const AnsiString& Text);
// A field without value gives two double quotes (an empty literal);
// otherwise "0x" and two upper-case hexadecimal digits per byte.
AnsiString BlobToHexLiteral(const TplixDBField& Field);

// ---- TPlixDB ------------------------------------------------------------------

class TPlixDB {
public:
  // No back end yet; quotes "[" and "]".
  explicit TPlixDB(const AnsiString& DatabaseName);
  ~TPlixDB();
  TPlixDB(const TPlixDB&) = delete;
  TPlixDB& operator=(const TPlixDB&) = delete;

  // The name under which the engine registers the database.
  const AnsiString& DatabaseName() const noexcept { return FDatabaseName; }
  TPlixDBBackEnd BackEnd() const noexcept { return FBackEnd; }
  // The engine database of back end 0, owned; nullptr otherwise. The open
  // and maintenance code set its encryption and repair through it.
  TZDRDatabase* EngineDatabase() const noexcept { return FEngineDatabase.get(); }
  // Written around identifiers in SQL that the layer builds: "[" and "]"
  // until a back end is chosen, then the backtick.
  const AnsiString& OpenQuote() const noexcept { return FOpenQuote; }
  const AnsiString& CloseQuote() const noexcept { return FCloseQuote; }

  // Back end 0: an engine database registered as Name (DatabaseName stays);
  // an engine database already made only takes the name.
  void OpenEmbedded(const AnsiString& Name);
  // Back end 1: DatabaseName becomes Name (the schema selected on the
  // server) and a server client is made unless there is one; its settings
  // are given by the caller before connecting.
  void OpenMySQL(const AnsiString& Name);
  // The client of back end 1, owned; nullptr before OpenMySQL.
  TMysqlClient* MySQLClient() const noexcept { return FMySQLClient.get(); }
  // False without a back end or its object.
  bool GetConnected() const;
  // Back end 0: opens or closes the file. Back end 1: true connects the
  // client with its settings and selects the schema DatabaseName, false does
  // nothing. Nothing without a back end.
  void SetConnected(bool Value);
  // The engine database's file name; empty without one.
  AnsiString GetDatabaseFileName() const;
  // Only a different name is set (which disconnects).
  void SetDatabaseFileName(const AnsiString& Value);
  // Stored, and passed to the engine database when it differs there.
  void SetDatabaseName(const AnsiString& Value);
  // Back end 0: the engine database connects for the question when needed
  // and restores its state; an empty name or a failed connection gives false.
  // Back end 1: true whenever a client exists (the server's schema is made
  // by its administrator, never by the program).
  bool TableExists(const AnsiString& TableName) const;
  void SetExclusive(bool Value);
  // Back end 0 with an engine database.
  bool IsEmbedded() const noexcept;

  // The last statement the server rejected: "<kind> on <table>: <error>",
  // without the statement or its values; empty until one is rejected.
  const AnsiString& LastServerError() const noexcept { return FLastServerError; }
  // Told every rejection with the same text (the program writes it to
  // "vxDataBase.log").
  std::function<void(const AnsiString& Text)> OnServerError;
  // Used by the layer's server branches after Client refused a statement
  // of that kind ("INSERT", "SELECT", ...) on that table (empty for a query).
  void NoteServerError(const AnsiString& Kind, const AnsiString& TableName, const TMysqlClient& Client);

private:
  void UseBackEnd(TPlixDBBackEnd Value);

  AnsiString FDatabaseName;
  TPlixDBBackEnd FBackEnd = pdbNone;
  std::unique_ptr<TZDRDatabase> FEngineDatabase;
  std::unique_ptr<TMysqlClient> FMySQLClient;
  AnsiString FLastServerError;
  AnsiString FOpenQuote = "[";
  AnsiString FCloseQuote = "]";
};

// Runs Work inside one transaction of the database, so that its writes land
// whole or not at all: on the engine one already open is joined; on a server
// the client's own transaction, which a statement the server rejects (the
// layer raises nothing for it) also rolls back, raising EDatabaseError with
// the server's error. Whatever Work raises rolls back and goes on.
void RunInOneTransaction(TPlixDB& Db, const std::function<void()>& Work);
// The engine's part of it: on any other back end Work runs alone.
void RunInEngineTransaction(TPlixDB& Db, const std::function<void()>& Work);

// ---- TPlixDBTable -------------------------------------------------------------

class TPlixDBTable {
public:
  // Blob stream modes of CreateBlobStream.
  static constexpr Integer bsRead = 0;
  static constexpr Integer bsWrite = 1;
  // EditState values.
  static constexpr Integer esBrowse = -1;
  static constexpr Integer esInsert = 0;
  static constexpr Integer esEdit = 1;

  // With a database: its back end and name, no engine table yet. Without one
  // and InMemory: back end 0 and an in-memory engine table (database
  // "MEMORY") of that name. Without either: back end -1, nothing else.
  TPlixDBTable(TPlixDB* PlixDB, bool InMemory, const AnsiString& TableName);
  ~TPlixDBTable();
  TPlixDBTable(const TPlixDBTable&) = delete;
  TPlixDBTable& operator=(const TPlixDBTable&) = delete;

  const AnsiString& DatabaseName() const noexcept { return FDatabaseName; }
  TPlixDB* PlixDB() const noexcept { return FPlixDB; }
  TPlixDBBackEnd BackEnd() const noexcept { return FBackEnd; }
  TZDRTable* EngineTable() const noexcept { return FEngineTable.get(); }
  // The current row of a server table (empty on the engine).
  const std::vector<std::unique_ptr<TplixDBField>>& RowFields() const noexcept { return FRowFields; }
  // -1 browse, 0 insert, 1 edit; kept by the server back end.
  Integer EditState() const noexcept { return FEditState; }
  // The count GetRecordCount last obtained.
  Integer CachedRecordCount() const noexcept { return FCachedRecordCount; }
  // Back end 1: the tick of the last server count (0 before one) and the id
  // the server gave the row the last successful Post inserted.
  Cardinal LastCountTick() const noexcept { return FLastCountTick; }
  Integer LastInsertId() const noexcept { return FLastInsertId; }
  // Back end 1: the server counts a table at most once in this time.
  static constexpr Cardinal RecordCountInterval = 30000;

  // Without an engine table: back end 0 and a new one with the stored names,
  // true. Otherwise false, nothing changes.
  bool CreateEngineTable();
  // Back end 1 from now on; the row becomes one field per column of the
  // server's "DESCRIBE", typed by its "Type" text. False without a client or
  // when the server refuses (the row stays empty).
  bool DescribeServerTable();
  // Passed to the engine table, which takes a change only while it is
  // closed (an open one raises and the stored name stays), and stored.
  void SetDatabaseName(const AnsiString& Value);
  void SetTableName(const AnsiString& Value);
  const AnsiString& GetTableName() const noexcept { return FTableName; }

  // Takes the database's back end first; on the engine the table takes the
  // stored names again (unless in memory) and opens or closes.
  void SetActive(bool Value);
  bool GetActive() const;

  // The engine table's Locate; the record found becomes current.
  bool Locate(const AnsiString& FieldName, const Variant& Value, TLocateOptions Options);
  // Locate, then deletes the record found; true when found.
  bool LocateAndDelete(const AnsiString& FieldName, const Variant& Value, TLocateOptions Options);
  void Append();
  void Edit();
  void Post();
  // Drops an append or edit not posted (after a failed Post), so that the
  // next Append does not post it; nothing otherwise.
  void Cancel();
  // The last auto-increment value this table gave the field (read after a
  // Post for a new row's id); 0 without an engine table.
  Int64 GetLastAutoInc(const AnsiString& FieldName);
  // Also kept in CachedRecordCount; 0 without an engine table.
  Integer GetRecordCount();
  bool FieldExists(const AnsiString& Name) const;
  // Whether the engine table's definitions hold that column, read without
  // opening the table (its fields are not made); false without an engine
  // table.
  bool DefinesColumn(const AnsiString& Name) const;
  // ftUnknown without such a field or an engine table.
  TFieldType GetFieldDataType(const AnsiString& Name) const;
  // bsRead or bsWrite; nullptr without an engine table or such a field. A
  // write stream stores what it was given when it is freed. Back end 1: a
  // memory stream, holding a copy of the value for bsRead, never written
  // back (see LoadBlobFromStream).
  std::unique_ptr<TStream> CreateBlobStream(const AnsiString& Name, Integer Mode);
  // Back end 1: the stream's whole content (from position 0) becomes the
  // value, an empty or missing stream leaves none; the field is marked
  // changed. Nothing on the engine or without such a field.
  void LoadBlobFromStream(const AnsiString& Name, TStream* Stream);

  // The column's value; false, 0 or empty without an engine table.
  bool GetBoolean(const AnsiString& Name) const;
  TDateTime GetDateTime(const AnsiString& Name) const;
  Double GetFloat(const AnsiString& Name) const;
  Integer GetInteger(const AnsiString& Name) const;
  // The column's AsInteger, its 32 bits read unsigned.
  Cardinal GetCardinal(const AnsiString& Name) const;
  AnsiString GetString(const AnsiString& Name) const;
  // Empty when the column does not exist or is NULL; no error.
  WideString GetWideString(const AnsiString& Name) const;
  // Empty when the column does not exist; the engine's wide-memo text.
  WideString GetWideMemo(const AnsiString& Name) const;

  // A typed assignment when the column has the setter's type, else the value
  // as a variant of that type, converted by the dataset.
  void SetBoolean(const AnsiString& Name, bool Value);
  void SetDateTime(const AnsiString& Name, TDateTime Value);
  void SetFloat(const AnsiString& Name, Double Value);
  void SetInteger(const AnsiString& Name, Integer Value);
  // An integer or 64-bit column (UNSIGNEDINT32 is one) takes the 32 bits as
  // a signed integer, read back through GetCardinal; others an unsigned
  // variant.
  void SetCardinal(const AnsiString& Name, Cardinal Value);
  // An integer column takes the low 32 bits; others a 64-bit variant.
  void SetInt64(const AnsiString& Name, Int64 Value);
  void SetString(const AnsiString& Name, const AnsiString& Value);
  void SetWideString(const AnsiString& Name, const WideString& Value);
  // An empty text clears the column; other text is stored as UTF-16.
  void SetWideMemo(const AnsiString& Name, const WideString& Value);

private:
  // The engine table while the back end is the engine; nullptr otherwise.
  TZDRTable* Engine() const noexcept;
  // Back end 1: the row field of that name (without regard to case), or
  // nullptr; nullptr on any other back end.
  TplixDBField* ServerField(const AnsiString& Name) const;
  // Back end 1: the client of the database, or nullptr.
  TMysqlClient* ServerClient() const noexcept;
  bool ServerLocate(const AnsiString& FieldName, const Variant& Value, bool Delete);
  void ServerPost();
  Integer ServerRecordCount();

  AnsiString FTableName;
  AnsiString FDatabaseName;
  TPlixDB* FPlixDB = nullptr;
  TPlixDBBackEnd FBackEnd = pdbNone;
  std::unique_ptr<TZDRTable> FEngineTable;
  std::vector<std::unique_ptr<TplixDBField>> FRowFields;
  Integer FEditState = esInsert;
  Integer FCachedRecordCount = 0;
  Cardinal FLastCountTick = 0;
  Integer FLastInsertId = 0;
};

// ---- TPlixDBQuery -------------------------------------------------------------

class TPlixDBQuery {
public:
  // Blob stream modes of CreateBlobStream.
  static constexpr Integer bsRead = 0;
  static constexpr Integer bsWrite = 1;

  // Back end 0: an engine query on the database's name. Without a database
  // every operation does nothing and every getter gives 0, false or empty
  // (GetEof true).
  explicit TPlixDBQuery(TPlixDB* PlixDB);
  ~TPlixDBQuery();
  TPlixDBQuery(const TPlixDBQuery&) = delete;
  TPlixDBQuery& operator=(const TPlixDBQuery&) = delete;

  TPlixDBBackEnd BackEnd() const noexcept { return FBackEnd; }
  TZDRQuery* EngineQuery() const noexcept { return FEngineQuery.get(); }
  TPlixDB* PlixDB() const noexcept { return FPlixDB; }
  // Set by callers to their database's name; the query does not read it.
  const AnsiString& DatabaseName() const noexcept { return FDatabaseName; }
  void SetDatabaseName(const AnsiString& Value) { FDatabaseName = Value; }

  // The SQL lines; callers set the whole text before opening, executing or
  // asking for parameters. Without an engine query a list of the query's own.
  TZDRWideStringList& GetSQL();
  // The parameter of that name taken from the SQL text; on the engine
  // "Parameter '%s' not found" for a name the text lacks. Without an engine
  // query a parameter of the query's own that goes nowhere.
  TParam* ParamByName(const AnsiString& Name);
  void Open();
  void ExecSQL();
  void Close();
  void First();
  void Next();
  // True without an engine query.
  bool GetEof() const;
  bool GetActive() const;
  Integer GetRecordCount() const;
  // Rows changed by the last execution, -1 before any.
  Integer RowsAffected() const;
  Integer GetFieldCount() const;
  TFields* GetFields() const;
  TZDRAdvFieldDefs* GetFieldDefs() const;
  // Column Index (from 0, below GetFieldCount).
  AnsiString GetFieldName(Integer Index) const;
  // Column Index as text, chosen by the engine's type of the column: the
  // text types, INTEGER, AUTOINC, the floats and LOGICAL as their text; wide
  // texts and memos as wide text (empty when it cannot be read); DATETIME as
  // its text when later than 31 December 1899, else empty; every other type
  // (the other integer sizes, DATE, TIME, TIMESTAMP, CURRENCY, bytes and
  // BLOBs) empty.
  WideString GetFieldText(Integer Index) const;
  std::unique_ptr<TStream> CreateBlobStream(const AnsiString& Name, Integer Mode);

  bool GetBoolean(const AnsiString& Name) const;
  TDateTime GetDateTime(const AnsiString& Name) const;
  Double GetFloat(const AnsiString& Name) const;
  Integer GetInteger(const AnsiString& Name) const;
  Cardinal GetCardinal(const AnsiString& Name) const;
  AnsiString GetString(const AnsiString& Name) const;
  // Empty when the column does not exist or is NULL.
  WideString GetWideString(const AnsiString& Name) const;
  // Empty when the column does not exist; the engine's wide-memo text.
  WideString GetWideMemo(const AnsiString& Name) const;

  // The position of the column of that name (without case) in the open
  // result, -1 when it has none. A position holds until the query is closed
  // or opened again: a loop over many rows looks its columns up once and
  // reads each row by position, which spares the name look-up per value.
  Integer FieldIndex(const AnsiString& Name) const;
  // The getters above by position, each reading as its named twin reads the
  // column there; a position outside the result reads as 0 or empty.
  bool GetBooleanAt(Integer Index) const;
  TDateTime GetDateTimeAt(Integer Index) const;
  Integer GetIntegerAt(Integer Index) const;
  WideString GetWideStringAt(Integer Index) const;
  // Whether the column at Index holds NULL (true outside the result): a loop
  // asks it before it opens a stream on a BLOB that is mostly empty.
  bool IsNullAt(Integer Index) const;

  // Back end 1: the SQL text as sent, each ":name" of a parameter replaced by
  // its value literal (see PlixDBMysql.cpp).
  AnsiString SubstitutedSQL() const;

private:
  // The engine query while the back end is the engine; nullptr otherwise.
  TZDRQuery* Engine() const noexcept;
  // Back end 1: the client of the database, or nullptr.
  TMysqlClient* ServerClient() const noexcept;
  // Back end 1: the value of the column of that name in the current row of
  // the result; nullptr without a result, the column or a value.
  const char* ServerValue(const AnsiString& Name, UInt64* Length = nullptr) const;
  // Back end 1: the value at that position of the current row, or nullptr.
  const char* ServerValueAt(Integer Index) const;
  void ServerRun(bool Open);

  TPlixDBBackEnd FBackEnd = pdbNone;
  std::unique_ptr<TZDRQuery> FEngineQuery;
  TPlixDB* FPlixDB = nullptr;
  AnsiString FDatabaseName;
  std::unique_ptr<TZDRWideStringList> FSQLText;
  std::unique_ptr<TParams> FParams;
  std::unique_ptr<TMysqlResult> FServerResult;
};
