// The SQL processor: it reads a query's SQL text statement by statement,
// lets the dispatcher pick each statement's class by its first words, has
// the statement parse itself and runs it at once.
//
// A text with parameters is parsed once: its statements stay alive and are
// replayed with the current parameter values at every later execution. A
// text without parameters is parsed at every execution; only its last
// statement stays alive, because its result cursor is the text's result.
// After a failure the processor drops every statement and parses the text
// anew at the next execution.
//
// An empty statement (";;") is skipped and the statements after it run, so
// nothing written after it is dropped without a word.
#pragma once

#include <memory>
#include <vector>

#include "platform/rtl/Types.h"

class TParams;
class TZDRCursor;
class TZDRDataSet;
class TZDRLexer;
class TZDRLocalSession;
class TZDRSQLCommand;
class TZDRSQLParams;
class TZDRStoredFunction;
struct TToken;

// What every statement a processor creates knows of its query.
struct TZDRSQLDatabaseParams {
  // The engine session of the query's database; nullptr while it is not
  // connected.
  TZDRLocalSession* Session = nullptr;
  // The names below are meaningful.
  bool Valid = false;
  AnsiString DatabaseName;
  AnsiString SessionName;
  bool InMemory = false;
  bool RequestLive = false;
  // A prepared INSERT keeps the table it writes open from one run to the
  // next (TZDRQuery::SetKeepTablesOpen).
  bool KeepTablesOpen = false;
  // The query's parameters; not owned.
  TParams* QueryParams = nullptr;
  // A sub-query's: the tables its outer queries declare, which its columns
  // must not name (a sub-query is not correlated).
  std::vector<WideString> OuterTableNames;

  // Overwrites the names (while encryption is in use).
  void WipeNames() noexcept;
};

// The descriptor of a statement copied to run in Session: the session, its
// database and session names and in-memory flag, a live result asked for, no
// query parameters.
void FillSessionDescriptor(TZDRLocalSession* Session, TZDRSQLDatabaseParams& DatabaseParams);

class TZDRSQLProcessor {
public:
  TZDRSQLProcessor();
  // CreateForQuery: as above, with the owning query.
  explicit TZDRSQLProcessor(TZDRDataSet* Query);
  virtual ~TZDRSQLProcessor();
  TZDRSQLProcessor(const TZDRSQLProcessor&) = delete;
  TZDRSQLProcessor& operator=(const TZDRSQLProcessor&) = delete;

  // Stores the text; nothing is parsed yet.
  void SetSQL(const WideString& Text) { SQLText = Text; }
  // Runs Execute and drops its result.
  void ExecSQL() { Execute(); }
  // The result cursor of the text (nullptr when its last statement gives
  // none); it belongs to the statement that made it.
  virtual TZDRCursor* Execute() { return PrepareExecution(); }
  virtual void Invalidate() { Invalidated = true; }

  // The owning query (nullptr for a stored function's processor).
  TZDRDataSet* Query = nullptr;
  // Set by the statements that open a result; the query shows it.
  bool ReadOnlyResult = false;
  bool RequestLive = false;
  bool InMemory = false;
  // The rows affected by all statements of the last execution.
  Int64 RowsAffected = 0;
  WideString SQLText;
  // The query refills it before every execution.
  std::unique_ptr<TZDRSQLParams> Params;
  bool NeedsParse = true;
  Cardinal ParamValuesHash = 0;
  bool Invalidated = false;

protected:
  // The start of every execution: the parameter values' hash, and the kept
  // statements rebound to the current values when the text is replayed.
  TZDRCursor* PrepareExecution();
};

class TZDRBaseSQLProcessor : public TZDRSQLProcessor {
public:
  // CreateForQuery: the descriptor from the query (its database's session,
  // names, in-memory flag), its parameters and RequestLive.
  TZDRBaseSQLProcessor(TZDRDataSet* Query, TParams* QueryParams, bool RequestLive);
  // CreateForFunction: only the session is known.
  TZDRBaseSQLProcessor(TZDRStoredFunction* StoredFunction, TZDRLocalSession* Session);

  // The dispatcher: a new statement of the class the current Token (the
  // lexer's current token) and, for CREATE, DROP, ALTER, EXECUTE and RENAME,
  // the object word after it choose, already parsed. 30146 .. 30154, 12176,
  // 12177, 30353 for texts no statement starts with.
  std::unique_ptr<TZDRSQLCommand> CreateStatement(TZDRLexer& Lexer, const TToken& Token);

  TZDRStoredFunction* StoredFunction = nullptr;
  TZDRSQLDatabaseParams DatabaseParams;
};

class TZDRLocalSQLProcessor : public TZDRBaseSQLProcessor {
public:
  // 12098 "Nil pointer occured" without a query.
  TZDRLocalSQLProcessor(TZDRDataSet* Query, TParams* QueryParams, bool RequestLive);
  ~TZDRLocalSQLProcessor() override;

  TZDRCursor* Execute() override;
  // Every kept statement takes the current parameter values.
  void Invalidate() override;
  // Frees every statement; a statement that fails to go does not stop the
  // others.
  void FreeCommands() noexcept;

  // The statement being run; not owned.
  TZDRSQLCommand* CurrentCommand = nullptr;
  // The parsed statements of a text with parameters (nullptr otherwise).
  std::unique_ptr<std::vector<std::unique_ptr<TZDRSQLCommand>>> Commands;

private:
  // Parses and runs the whole text; the result of its last statement.
  TZDRCursor* ParseAndRun();
  TZDRCursor* Replay();
  // A statement has run: its rows count, and its cursor (set before its
  // first record) is the result so far.
  TZDRCursor* StatementDone(TZDRSQLCommand& Command);

  // The last statement of a text without parameters, kept for its result.
  std::unique_ptr<TZDRSQLCommand> FLastCommand;
};
