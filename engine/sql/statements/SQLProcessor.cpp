/*
 * Turns a SQL text into statement objects and runs them in order. Execute resets the state of the
 * run, then parses or replays. While parsing, CreateStatement picks a class from the first word or
 * two and returns it already parsed, and that statement runs before the next one is read. Whether
 * parameters exist at parse time decides ownership: with them the statements collect in Commands,
 * without them only the latest stays, in FLastCommand. CurrentCommand merely borrows from these
 * owners, so it must be cleared before the statement it points to is freed.
 */
#include "engine/sql/statements/SQLProcessor.h"

#include "engine/components/ZDRDataSet.h"
#include "engine/foundations/EngineMessages.h"
#include "engine/foundations/EngineUtils.h"
#include "engine/foundations/ZDRException.h"
#include "engine/sessions/LocalSession.h"
#include "engine/sql/Lexer.h"
#include "engine/sql/statements/DDLAlterTable.h"
#include "engine/sql/statements/DDLIndex.h"
#include "engine/sql/statements/DDLTable.h"
#include "engine/sql/statements/DatabaseManagement.h"
#include "engine/sql/statements/ProceduralStatements.h"
#include "engine/sql/statements/SQLCommand.h"
#include "engine/sql/statements/SQLDataChange.h"
#include "engine/sql/statements/SQLSelect.h"
#include "engine/sql/statements/StatementWords.h"
#include "engine/sql/statements/TransactionStatements.h"
#include "engine/components/EngineCursor.h"
#include "engine/values/SQLParams.h"

namespace {

// The message must take a string and two numbers, in the order text, line, column. Being noreturn,
// it lets CreateStatement end on this call without a return value.
[[noreturn]] void RaiseAtToken(Integer code, const char* message, const TToken& token) {
  throw EZDRException::CreateFmt(code, message, token.Text, token.Line, token.Column);
}

constexpr const char* kSQLTokenExpected = "SQL token expected, but '%s' found at line %d, column %d";
constexpr const char* kObjectExpected = "Object type keyword expected, but '%s' found at line %d, column %d";

// Called inside the base initialiser, because the base constructor already dereferences Query; a
// test in the derived constructor's body would come too late.
TZDRDataSet* RequireQuery(TZDRDataSet* query) {
  if (query == nullptr) throw EZDRException(12098, SNilPointer);
  return query;
}

}  // namespace

// ---- the descriptor ----------------------------------------------------------------

void TZDRSQLDatabaseParams::WipeNames() noexcept {
  WipeAnsiString(DatabaseName, true);
  WipeAnsiString(SessionName, true);
}

void FillSessionDescriptor(TZDRLocalSession* Session, TZDRSQLDatabaseParams& DatabaseParams) {
  // Starting from a fresh descriptor also drops the query parameters, outer table names and
  // KeepTablesOpen of an earlier use. With a null Session it stays that way, so Valid is false.
  DatabaseParams = TZDRSQLDatabaseParams{};
  DatabaseParams.Session = Session;
  if (Session == nullptr) return;
  DatabaseParams.Valid = true;
  DatabaseParams.DatabaseName = Session->DatabaseName;
  DatabaseParams.SessionName = Session->SessionName;
  DatabaseParams.InMemory = Session->InMemory;
  DatabaseParams.RequestLive = true;
}

// ---- TZDRSQLProcessor ------------------------------------------------------------

TZDRSQLProcessor::TZDRSQLProcessor() : Params(std::make_unique<TZDRSQLParams>()) {}

TZDRSQLProcessor::TZDRSQLProcessor(TZDRDataSet* Query) : TZDRSQLProcessor() { this->Query = Query; }

// Defined here because the header only forward-declares TZDRSQLParams, and the unique_ptr needs
// the full type to delete it.
TZDRSQLProcessor::~TZDRSQLProcessor() = default;

TZDRCursor* TZDRSQLProcessor::PrepareExecution() {
  Invalidated = false;
  if (Params->GetCount() > 0) {
    const Cardinal hash = Params->GetValuesHash();
    // A replay always takes the current values: two sets of values can hash
    // alike, and a replay must never run with the previous ones.
    if (!NeedsParse) Invalidate();
    // Kept as a record only: the decision to rebind above does not compare it with the previous
    // hash.
    ParamValuesHash = hash;
  }
  // StatementDone adds to this count, so it must start at zero for each run.
  RowsAffected = 0;
  return nullptr;
}

// ---- TZDRBaseSQLProcessor ----------------------------------------------------------

TZDRBaseSQLProcessor::TZDRBaseSQLProcessor(TZDRDataSet* Query, TParams* QueryParams, bool RequestLive)
    : TZDRSQLProcessor(Query) {
  // Stored twice: this member is what Execute and Run are given, while the copy in DatabaseParams
  // reaches each statement through its constructor. Changing one later does not change the other.
  this->RequestLive = RequestLive;
  InMemory = Query->InMemory();
  DatabaseParams.Session = Query->GetLocalSession();
  DatabaseParams.Valid = true;
  DatabaseParams.InMemory = Query->InMemory();
  DatabaseParams.DatabaseName = Query->DatabaseName();
  DatabaseParams.SessionName = Query->SessionName();
  DatabaseParams.QueryParams = QueryParams;
  DatabaseParams.RequestLive = RequestLive;
}

TZDRBaseSQLProcessor::TZDRBaseSQLProcessor(TZDRStoredFunction* StoredFunction, TZDRLocalSession* Session)
    : StoredFunction(StoredFunction) {
  // Valid stays false and Query stays null here, so the names in the descriptor must not be relied
  // on.
  DatabaseParams.Session = Session;
}

std::unique_ptr<TZDRSQLCommand> TZDRBaseSQLProcessor::CreateStatement(TZDRLexer& Lexer, const TToken& Token) {
  // RESULT is a reserved word that can also be the target of an assignment, so it is sent here
  // with the tokens that are no reserved words. Followed by anything but the assignment token, it
  // ends in error 30154.
  if (Token.TokenType != tktReservedWord || Token.ReservedWord == swRESULT) {
    TToken next;
    if (Lexer.PeekNextToken(next) && next.TokenType == tktAssign)
      return NewParsedStatement<TZDRSQLAssign>(&Lexer, StoredFunction, DatabaseParams);
    if (Token.TokenType == tktLeftParenthesis)
      return NewParsedStatement<TZDRSQLUnion>(&Lexer, StoredFunction, DatabaseParams);
    RaiseAtToken(30154, kSQLTokenExpected, Token);
  }

  switch (Token.ReservedWord) {
    case swSELECT:
    case swGET:
      return NewParsedStatement<TZDRSQLUnion>(&Lexer, StoredFunction, DatabaseParams);
    case swSTART:
      return NewParsedStatement<TZDRStartTransaction>(&Lexer, StoredFunction, DatabaseParams);
    case swCOMMIT:
      return NewParsedStatement<TZDRCommit>(&Lexer, StoredFunction, DatabaseParams);
    case swROLLBACK:
      return NewParsedStatement<TZDRRollback>(&Lexer, StoredFunction, DatabaseParams);
    case swINSERT:
      return NewParsedStatement<TZDRSQLInsert>(&Lexer, StoredFunction, DatabaseParams);
    case swUPDATE:
      return NewParsedStatement<TZDRSQLUpdate>(&Lexer, StoredFunction, DatabaseParams);
    case swDELETE:
      return NewParsedStatement<TZDRSQLDelete>(&Lexer, StoredFunction, DatabaseParams);
    case swBEGIN:
      return NewParsedStatement<TZDRRSQLBeginEndCommandsBlock>(&Lexer, StoredFunction, DatabaseParams);
    case swIF:
      return NewParsedStatement<TZDRSQLIfThenElse>(&Lexer, StoredFunction, DatabaseParams);
    case swCREATE:
    case swDROP:
    case swALTER:
    case swEXECUTE:
    case swRENAME:
      break;
    default:
      // A reserved word that opens no statement gives 30153, whereas 30154 above is for the other
      // kinds of token.
      RaiseAtToken(30153, kSQLTokenExpected, Token);
  }

  // The object word after CREATE, DROP, ALTER, EXECUTE or RENAME chooses; it
  // stays the current token for the statement's parser.
  struct TEndCodes {
    Integer Missing;
    Integer Unknown;
  };
  // Missing is raised when the text ends after the first word, Unknown when the object word fits
  // no class. CREATE alone gives 30148; CREATE followed by SELECT gives 30147.
  TEndCodes codes{};
  switch (Token.ReservedWord) {
    case swCREATE: codes = {30148, 30147}; break;
    case swDROP: codes = {30150, 30149}; break;
    case swALTER: codes = {30152, 30151}; break;
    case swEXECUTE: codes = {12177, 12176}; break;
    // This is RENAME. Its Unknown code of 0 is never raised, because the RENAME branch below
    // returns before the final error.
    default: codes = {30353, 0}; break;
  }
  TToken object;
  if (!Lexer.GetNextToken(object))
    throw EZDRException::CreateFmt(codes.Missing, "Unexpected end of SQL command found at line %d, column %d",
                                   Token.Line, Token.Column);

  if (Token.ReservedWord == swRENAME) {
    // TABLE is optional: it is stepped over, so the parser starts at the token after it, just as
    // when the word is left out.
    if (IsWord(object, swTABLE)) Lexer.GetNextToken(object);
    return NewParsedStatement<TZDRDDLRenameTable>(&Lexer, StoredFunction, DatabaseParams);
  }
  const bool word = object.TokenType == tktReservedWord;
  switch (Token.ReservedWord) {
    case swCREATE:
      if (word && object.ReservedWord == swTABLE)
        return NewParsedStatement<TZDRDDLCreateTable>(&Lexer, StoredFunction, DatabaseParams);
      // CREATE UNIQUE is sent on without checking that INDEX follows; that is left to the
      // statement's own parser.
      if (word && (object.ReservedWord == swINDEX || object.ReservedWord == swUNIQUE))
        return NewParsedStatement<TZDRDDLCreateIndex>(&Lexer, StoredFunction, DatabaseParams);
      if (word && object.ReservedWord == swDATABASE)
        return NewParsedStatement<TZDRCreateDatabase>(&Lexer, StoredFunction, DatabaseParams);
      if (word && (object.ReservedWord == swFUNCTION || object.ReservedWord == swPROCEDURE))
        return NewParsedStatement<TZDRCreateStoredFunction>(&Lexer, StoredFunction, DatabaseParams);
      break;
    case swDROP:
      if (word && object.ReservedWord == swTABLE)
        return NewParsedStatement<TZDRDDLDropTable>(&Lexer, StoredFunction, DatabaseParams);
      if (word && object.ReservedWord == swINDEX)
        return NewParsedStatement<TZDRDDLDropIndex>(&Lexer, StoredFunction, DatabaseParams);
      if (word && object.ReservedWord == swDATABASE)
        return NewParsedStatement<TZDRDropDatabase>(&Lexer, StoredFunction, DatabaseParams);
      if (word && (object.ReservedWord == swFUNCTION || object.ReservedWord == swPROCEDURE))
        return NewParsedStatement<TZDRDropStoredFunction>(&Lexer, StoredFunction, DatabaseParams);
      break;
    case swALTER:
      if (word && object.ReservedWord == swTABLE)
        return NewParsedStatement<TZDRDDLAlterTable>(&Lexer, StoredFunction, DatabaseParams);
      if (word && (object.ReservedWord == swFUNCTION || object.ReservedWord == swPROCEDURE))
        return NewParsedStatement<TZDRAlterStoredFunction>(&Lexer, StoredFunction, DatabaseParams);
      break;
    default:  // EXECUTE
      if (word && (object.ReservedWord == swFUNCTION || object.ReservedWord == swPROCEDURE))
        return NewParsedStatement<TZDRExecuteStoredFunction>(&Lexer, StoredFunction, DatabaseParams);
      break;
  }
  // Reached by the break of each case above, that is, when the object token is a name or literal,
  // or a word that this verb does not accept.
  RaiseAtToken(codes.Unknown, kObjectExpected, object);
}

// ---- TZDRLocalSQLProcessor ---------------------------------------------------------

TZDRLocalSQLProcessor::TZDRLocalSQLProcessor(TZDRDataSet* Query, TParams* QueryParams, bool RequestLive)
    : TZDRBaseSQLProcessor(RequireQuery(Query), QueryParams, RequestLive) {}

TZDRLocalSQLProcessor::~TZDRLocalSQLProcessor() { FreeCommands(); }

void TZDRLocalSQLProcessor::FreeCommands() noexcept {
  // Cleared first, since it may point to a statement about to be freed below.
  CurrentCommand = nullptr;
  try {
    FLastCommand.reset();
  } catch (...) {
  }
  if (Commands) {
    for (auto& command : *Commands) {
      try {
        command.reset();
      } catch (...) {
        // A statement that fails to go must not keep the others alive.
      }
    }
    Commands.reset();
  }
}

void TZDRLocalSQLProcessor::Invalidate() {
  // Commands is null before the first parse and for a text without parameters; then only the flag
  // is set.
  if (Commands)
    for (auto& command : *Commands) command->SetParams(Params.get());
  TZDRSQLProcessor::Invalidate();
}

TZDRCursor* TZDRLocalSQLProcessor::Execute() {
  PrepareExecution();
  try {
    // The second test catches a text without parameters: after a successful run NeedsParse is
    // false, but Commands is null, so the text is parsed again.
    if (NeedsParse || !Commands) return ParseAndRun();
    return Replay();
  } catch (...) {
    // Replay can throw with CurrentCommand still set; this call clears it along with the
    // statements. The original exception then goes on to the caller.
    FreeCommands();
    NeedsParse = true;
    throw;
  }
}

TZDRCursor* TZDRLocalSQLProcessor::StatementDone(TZDRSQLCommand& Command) {
  // Counts add up over the text: an INSERT of 1 row and an UPDATE of 3 give 4.
  RowsAffected += Command.RowsAffected;
  TZDRCursor* cursor = Command.GetResultCursor();
  if (cursor != nullptr) cursor->SetToBegin();
  return cursor;
}

TZDRCursor* TZDRLocalSQLProcessor::ParseAndRun() {
  // A fresh parse: what an earlier execution kept goes first.
  FreeCommands();
  // From here on, the existence of Commands tells the loop whether to keep each statement or only
  // the latest.
  if (Params->GetCount() > 0) Commands = std::make_unique<std::vector<std::unique_ptr<TZDRSQLCommand>>>();
  TZDRLexer lexer(SQLText, Params.get());
  lexer.BeginStatementText();
  TZDRCursor* result = nullptr;
  for (;;) {
    // Remembered to detect a lexer that did not move; without that test, a failing NextCommand
    // short of the end of the text could loop forever.
    const Integer before = lexer.Position();
    if (!lexer.NextCommand()) {
      // An empty statement (";;") ends nothing: what follows it runs too.
      if (lexer.Position() >= lexer.TextLength() || lexer.Position() == before) break;
      continue;
    }
    // The previous statement goes before the next is parsed, and its cursor with it. The old
    // pointer in result is not used again: StatementDone replaces it, or an exception leaves the
    // method.
    if (!Commands) {
      CurrentCommand = nullptr;
      FLastCommand.reset();
    }
    TToken token;
    if (!lexer.PeekToken(token)) throw EZDRException(30146, "Blank SQL command");
    // Earlier statements have already run at this point, so a syntax error in the third statement
    // does not keep the first two from taking effect.
    std::unique_ptr<TZDRSQLCommand> command = CreateStatement(lexer, token);
    WideString dropped;
    lexer.EndStatementText(false, dropped);
    lexer.BeginStatementText();
    // The lexer goes with this parse; a kept statement must not reach it.
    command->ParsedWithParams = command->HasQueryParams();
    command->Lexer = nullptr;
    CurrentCommand = command.get();
    try {
      command->Execute(DatabaseParams.Session, true, nullptr, ReadOnlyResult, RequestLive);
    } catch (...) {
      // The failing statement is still owned by the local variable and is freed as the exception
      // leaves the loop, so the borrowed pointer must go first.
      CurrentCommand = nullptr;
      throw;
    }
    // Must come before the moves below, which leave command empty.
    result = StatementDone(*command);
    if (Commands) {
      Commands->push_back(std::move(command));
      CurrentCommand = nullptr;
    } else {
      // Moving the pointer does not move the statement, so CurrentCommand stays valid until the
      // next turn or FreeCommands clears it.
      FLastCommand = std::move(command);
    }
  }
  // Reached only when the whole text has run; after an exception, Execute sets the flag to true
  // instead.
  NeedsParse = false;
  if (Commands) CurrentCommand = nullptr;
  return result;
}

TZDRCursor* TZDRLocalSQLProcessor::Replay() {
  RowsAffected = 0;
  TZDRCursor* result = nullptr;
  for (auto& command : *Commands) {
    CurrentCommand = command.get();
    // The current parameter values were already handed over by Invalidate, called from
    // PrepareExecution, which is why null is passed for the parameters here.
    command->Run(DatabaseParams.Session, RequestLive, nullptr, ReadOnlyResult);
    // Overwritten at each turn, so a last statement without a cursor makes the result null even if
    // an earlier one had a cursor.
    result = StatementDone(*command);
    CurrentCommand = nullptr;
  }
  return result;
}
