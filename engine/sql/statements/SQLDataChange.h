// The data-changing statements INSERT, UPDATE and DELETE. They write through
// the dataset components, never beside them: INSERT opens its target as a
// table component and inserts through it; UPDATE and DELETE rewrite their
// tokens into SELECT * FROM the target with the same WHERE, run it with a
// live result and change the rows of that result. So the rows they touch are
// exactly the rows the SELECT returns, the table layer keeps constraints and
// indexes, and the database's record events fire where they work row by row.
//
// Grammar, as accepted (keywords in any case):
//   INSERT INTO table_name ["(" column {"," column} ")"]
//          [VALUES "(" value {"," value} ")" | query_expression]
//   UPDATE table_name SET column "=" value {"," column "=" value}
//          [WHERE condition ...]
//   DELETE FROM table_name [WHERE condition ...]
// where whatever SELECT * accepts after its one FROM table may follow WHERE.
//
// None of them starts a transaction: a statement that fails part way keeps
// the rows it changed before the failure.
#pragma once

#include <memory>

#include "engine/sql/statements/SQLCommand.h"

class TZDRExpressions;
class TZDRSQLSelect;
class TZDRSQLUnion;
class TZDRTable;
class TZDRWideStringList;

// Native error of an INSERT whose column list and values differ in count.
constexpr Integer ZDRErrorInsertColumnCount = 30450;
// Native error of an INSERT ... SELECT whose column list and query columns
// differ in count.
constexpr Integer ZDRErrorInsertQueryColumnCount = 30451;
// Native error of an INSERT with more values than its table has fields.
constexpr Integer ZDRErrorInsertTooManyValues = 30452;
// Native error of an UPDATE or DELETE over anything but one plain table.
constexpr Integer ZDRErrorChangeNotOnTable = 30453;
// Native error of an UPDATE or DELETE whose rows would be a temporary copy
// (an ORDER BY that no index of the table serves).
constexpr Integer ZDRErrorChangeOnCopy = 30454;

class TZDRSQLInsert : public TZDRSQLCommand {
public:
  TZDRSQLInsert(TZDRLexer* Lexer, TZDRStoredFunction* StoredFunction, const TZDRSQLDatabaseParams& DatabaseParams);
  ~TZDRSQLInsert() override;
  const char* ClassName() const override { return "TZDRSQLInsert"; }

  // The current token is INSERT; 30204 .. 30206, 2156, 30212 .. 30214,
  // 30203, 30357; 30450 when a column list and the values differ in count,
  // 30420 for tokens after the values.
  void Parse() override;
  // Inserts one record of the values (or of the defaults only), or every
  // record of the query; 30452, 30356, 11350, 30451.
  void Execute(TZDRLocalSession* Session, bool AsRoot, TZDRSQLParams* Params, bool& ReadOnly,
               bool RequestLive) override;
  void BindContext() override;
  std::unique_ptr<TZDRSQLCommand> NewInstance() const override;
  void Assign(const TZDRSQLCommand* Source) override;

  std::unique_ptr<TZDRWideStringList> Columns;
  std::unique_ptr<TZDRExpressions> Values;
  std::unique_ptr<TZDRSQLUnion> Query;
  // Open only while Execute runs.
  std::unique_ptr<TZDRTable> Table;

private:
  void InsertValues();
  void InsertQueryRows(TZDRLocalSession* Session, bool AsRoot, TZDRSQLParams* Params);
};

class TZDRSQLUpdate : public TZDRSQLCommand {
public:
  TZDRSQLUpdate(TZDRLexer* Lexer, TZDRStoredFunction* StoredFunction, const TZDRSQLDatabaseParams& DatabaseParams);
  ~TZDRSQLUpdate() override;
  const char* ClassName() const override { return "TZDRSQLUpdate"; }

  // The current token is UPDATE; 30216, 30217, 30220 .. 30223, 30357, then
  // the SELECT's errors, 30453 and 30420.
  void Parse() override;
  // In bulk when no record event is set and every value is a constant (a
  // BLOB column only NULL), else row by row; 11590, 30454.
  void Execute(TZDRLocalSession* Session, bool AsRoot, TZDRSQLParams* Params, bool& ReadOnly,
               bool RequestLive) override;
  void BindContext() override;
  std::unique_ptr<TZDRSQLCommand> NewInstance() const override;
  void Assign(const TZDRSQLCommand* Source) override;
  void ClearAssignments();

  std::unique_ptr<TZDRWideStringList> Columns;
  std::unique_ptr<TZDRExpressions> Values;
  std::unique_ptr<TZDRSQLSelect> Query;
  // How the last execution changed the rows: all at once or row by row.
  bool InBulk = false;
};

class TZDRSQLDelete : public TZDRSQLCommand {
public:
  TZDRSQLDelete(TZDRLexer* Lexer, TZDRStoredFunction* StoredFunction, const TZDRSQLDatabaseParams& DatabaseParams);
  ~TZDRSQLDelete() override;
  const char* ClassName() const override { return "TZDRSQLDelete"; }

  // The current token is DELETE; 30224, then the SELECT's errors (30184
  // without FROM), 30453 and 30420.
  void Parse() override;
  // All at once when no delete event is set, else row by row; 30454.
  void Execute(TZDRLocalSession* Session, bool AsRoot, TZDRSQLParams* Params, bool& ReadOnly,
               bool RequestLive) override;
  std::unique_ptr<TZDRSQLCommand> NewInstance() const override;
  void Assign(const TZDRSQLCommand* Source) override;

  std::unique_ptr<TZDRSQLSelect> Query;
};
