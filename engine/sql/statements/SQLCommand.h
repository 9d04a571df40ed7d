// TZDRSQLCommand, the base of every SQL statement, and TZDRSQLCursorCommand,
// the base of the statements that give rows.
//
// A statement is made over a lexer and parses itself right away
// (NewParsedStatement); it is executed afterwards, possibly many times: the
// processor replays the statements of a text with parameters through Run,
// and stored functions run copies made by Clone in their callers' sessions.
//
// The parse routines work on CurrentToken, the lexer's token at its cursor:
// NextToken moves on, GetToken reads the current one again after another
// parser (an expression) moved the cursor.
#pragma once

#include <memory>
#include <vector>

#include "engine/sql/ExprNode.h"
#include "engine/sql/Lexer.h"
#include "engine/sql/SelectList.h"
#include "engine/sql/statements/SQLProcessor.h"
#include "engine/sql/statements/StatementWords.h"
#include "platform/rtl/Types.h"

class TZDRAO;
class TZDRCursor;
class TZDRDataSet;
class TZDRFields;
class TZDRLocalSession;
class TZDRSQLParams;
class TZDRStoredFunction;
class TZDRWideStringList;

// Native error of tokens left after a complete statement that its grammar
// would otherwise drop unread.
constexpr Integer ZDRErrorTokensAfterStatement = 30420;

// The value of an integer token of decimal digits, when it fits 32 bits.
bool TokenToInteger(const TToken& token, Integer& value);

class TZDRSQLCommand {
public:
  // Copies the descriptor; parses nothing (NewParsedStatement does).
  TZDRSQLCommand(TZDRLexer* Lexer, TZDRStoredFunction* StoredFunction, const TZDRSQLDatabaseParams& DatabaseParams);
  virtual ~TZDRSQLCommand();
  TZDRSQLCommand(const TZDRSQLCommand&) = delete;
  TZDRSQLCommand& operator=(const TZDRSQLCommand&) = delete;

  virtual const char* ClassName() const { return "TZDRSQLCommand"; }

  // ---- the protocol ---------------------------------------------------------
  // Executes the statement again with what it built and kept (IsRerun while
  // it runs).
  virtual void Run(TZDRLocalSession* Session, bool RequestLive, TZDRSQLParams* Params, bool& ReadOnly);
  // Every parameter constant takes the value of the parameter of its name
  // hash; constants without such a parameter keep their value.
  virtual void SetParams(TZDRSQLParams* Params);
  // The statement's grammar; the base reads nothing.
  virtual void Parse() {}
  virtual void Execute(TZDRLocalSession* Session, bool AsRoot, TZDRSQLParams* Params, bool& ReadOnly,
                       bool RequestLive) = 0;
  virtual TZDRCursor* GetResultCursor() { return nullptr; }
  virtual TZDRDataSet* GetResultDataSet() { return nullptr; }
  // Hands StoredFunction, RunSession and RunParams to every expression.
  virtual void BindContext() {}
  // A new empty statement of the same class, without lexer, with the same
  // stored function and descriptor; nullptr for classes that are not copied.
  virtual std::unique_ptr<TZDRSQLCommand> NewInstance() const { return nullptr; }
  // 12184 for no source, 12185 for a source of another class; copies the
  // table and INTO names and the in-memory flag.
  virtual void Assign(const TZDRSQLCommand* Source);

  // A copy of Source that runs in Session with Params (a stored function's
  // statement run for its caller).
  static std::unique_ptr<TZDRSQLCommand> Clone(const TZDRSQLCommand& Source, TZDRLocalSession* Session,
                                               TZDRSQLParams* Params);

  // ---- parse routines -------------------------------------------------------
  // CurrentToken := the token at the lexer's cursor; false past the end.
  bool GetToken();
  // CurrentToken := the next token; false past the end.
  bool NextToken();
  // NextToken, which must exist (else 30161 at the last token, or false
  // with ErrorCode -1) and be of one of Kinds (tkAnyKind: any); else false
  // with ErrorCode -1 or ErrorCode raised with Message, which takes the
  // token's text, line and column (after Expected when that is given).
  bool ExpectNextToken(TTokenKinds Kinds, Integer ErrorCode, const char* Message, const char* Expected = nullptr);
  // [MEMORY] [database "."] table from the current token into InMemory,
  // DatabaseName and TableName; the token after the name is current then.
  // 30230 without a name, 30231 without one after MEMORY.
  void ParseTableName();
  // name {"," name} into List (made on demand); 10408 and 10406.
  void ParseNameList(std::unique_ptr<TZDRWideStringList>& List);
  // field {"," field}, each a single field reference; 10409 and 10410.
  void ParseFieldList(TZDRFields& Fields);

  // The query's in-memory flag, database and session names.
  bool GetInMemory() const;
  AnsiString GetDatabaseName() const;
  AnsiString GetSessionName() const;
  // Puts a dataset on the statement's table: its database (the memory
  // database "MEMORY" for a MEMORY table without database), table name and
  // the query's session.
  void SetupDataSet(TZDRDataSet& DataSet) const;

  // A new expression over the statement's session, set up with the query's
  // in-memory flag and names.
  std::unique_ptr<TZDRExpression> NewExpression();
  // Sets an expression up as NewExpression does.
  void SetupExpression(TZDRExpression& Expression);
  // The statement's text has parameters.
  bool HasQueryParams() const;
  // Raises when a token is current: a complete statement leaves nothing.
  void CheckNoTokensLeft();

  [[noreturn]] void RaiseAtToken(Integer Code, const char* Message) const;
  [[noreturn]] void RaiseExpected(Integer Code, const char* Expected) const;
  [[noreturn]] void RaiseEnd(Integer Code) const;

  // ---- state ----------------------------------------------------------------
  // Not owned; nullptr in copies.
  TZDRLexer* Lexer = nullptr;
  // The parse met parameter tokens: HasQueryParams after the lexer is gone.
  bool ParsedWithParams = false;
  TToken CurrentToken;
  Integer RowsAffected = 0;
  bool IsRerun = false;
  // The constants made from parameter tokens; nullptr without parameters.
  // The statement's own list, or (result-set statements) its tree's.
  TZDRExprNodeList* ParamNodes = nullptr;
  TZDRStoredFunction* StoredFunction = nullptr;
  TZDRLocalSession* RunSession = nullptr;
  TZDRSQLParams* RunParams = nullptr;
  bool InMemory = false;
  AnsiString IntoDatabaseName;
  WideString IntoTableName;
  AnsiString DatabaseName;
  WideString TableName;
  TZDRSQLDatabaseParams DatabaseParams;
  // Counts the statement's executions; its expressions hold it, so that a
  // sub-query evaluated in an earlier execution runs again.
  std::shared_ptr<Cardinal> ExecutionCount = std::make_shared<Cardinal>(0);

protected:
  // Gives the statement a parameter list of its own.
  void CreateParamNodes();

  std::unique_ptr<TZDRExprNodeList> FOwnParamNodes;
};

// Makes a statement and lets it parse itself when it has a lexer; a failing
// parse frees what it built.
template <class TStatement, class... TArgs>
std::unique_ptr<TStatement> NewParsedStatement(TArgs&&... Args) {
  auto statement = std::make_unique<TStatement>(std::forward<TArgs>(Args)...);
  if (statement->Lexer != nullptr) statement->Parse();
  return statement;
}

class TZDRSQLCursorCommand : public TZDRSQLCommand {
public:
  TZDRSQLCursorCommand(TZDRLexer* Lexer, TZDRStoredFunction* StoredFunction,
                       const TZDRSQLDatabaseParams& DatabaseParams);
  ~TZDRSQLCursorCommand() override;
  const char* ClassName() const override { return "TZDRSQLCursorCommand"; }

  // Builds the operator tree (or, in a re-run, marks the kept one to be
  // executed again), locks its tables, executes it and unlocks them
  // whatever happens. As the root the result is read-only unless a live
  // result was asked for and the result cursor is on a base table.
  void Execute(TZDRLocalSession* Session, bool AsRoot, TZDRSQLParams* Params, bool& ReadOnly,
               bool RequestLive) override;
  // The tree's parameter constants become ParamNodes when there are none.
  void SetParams(TZDRSQLParams* Params) override;
  TZDRCursor* GetResultCursor() override;
  TZDRDataSet* GetResultDataSet() override;
  // Copies RequestLive, the ORDER BY list and the index name; frees Root.
  void Assign(const TZDRSQLCommand* Source) override;
  // A new operator tree of the statement; the statement classes build it.
  virtual std::unique_ptr<TZDRAO> BuildAlgebra(TZDRLocalSession* Session, TZDRSQLParams* Params) = 0;
  // The ORDER BY entries or index on Root, when there are any.
  void ApplyOrderBy(TZDRAO& Root);
  // Frees the tree; ParamNodes no longer points into it.
  void FreeRoot() noexcept;

  // ORDER BY from the current token; false (nothing consumed) when it is
  // not ORDER. 30188 without BY, 11244 without an index name, 30189 after
  // ",".
  bool ParseOrderBy();
  // (integer | [qualifier "."] name) [ASC | DESC] [NOCASE]; 30187, 30186.
  void ParseSortSpec();
  Integer SortSpecCount() const noexcept { return static_cast<Integer>(SortKeys.size()); }

  // 0 read (queries), 1 for the SELECT that drives UPDATE and DELETE.
  Byte LockType = 0;
  std::unique_ptr<TZDRAO> Root;
  bool RequestLive = false;
  std::vector<TZDRSortKey> SortKeys;
  // ORDER BY INDEX name.
  WideString OrderByIndexName;
};
