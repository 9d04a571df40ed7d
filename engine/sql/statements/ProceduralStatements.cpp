/*
 * Parses, runs and copies statements that assign variables, chain or choose other statements, and
 * manage stored functions through the session. Parse reads from a lexer shared with nested
 * statements, so after anything else has read from it the owner peeks again to renew its own
 * CurrentToken. Execute needs a finished Parse, or an Assign from a parsed statement. A copy goes
 * through NewInstance, Assign and BindContext, the last handing RunSession and RunParams down to
 * nested statements and expressions. Parameter constants are listed so that a replay can give them
 * new values.
 */
#include "engine/sql/statements/ProceduralStatements.h"

#include "engine/foundations/EngineMessages.h"
#include "engine/foundations/EngineUtils.h"
#include "engine/foundations/ZDRException.h"
#include "engine/sessions/LocalSession.h"
#include "engine/sql/ExprNodeVariable.h"
#include "engine/sql/Expression.h"
#include "engine/sql/StoredFunction.h"
#include "engine/sql/statements/SQLProcessor.h"
#include "engine/values/SQLParams.h"
#include "platform/rtl/Unicode.h"

namespace {

constexpr const char* SNoSession =
    "Error - active session does not exist. Check DatabaseName, InMemory properties of TZDRQuery / TZDRTable";
constexpr const char* SFunctionNameExpected = "Error - function name expected at line %d, column %d";
constexpr const char* SInvalidTokenType =
    "Error in SQL statement - invalid token type = %s. Token.Text = %s, line %d, column %d";
constexpr const char* SAlterTypeExpected =
    "Error - the type of ALTER FUNCTION is expected, but '%s' found at line %d, column %d";
constexpr const char* SNewScriptExpected =
    "Error - new function script in ALTER FUNCTION is expected, but '%s' found at line %d, column %d";

// A reserved word is a token type of its own and fails here, so a function named like one has to
// be written in one of the quoted forms.
bool IsFunctionNameToken(const TToken& T) {
  return T.TokenType == tktString || T.TokenType == tktQuotedString || T.TokenType == tktBracketedString ||
         T.TokenType == tktBackQuotedString;
}

bool IsUpperWord(const TToken& T, const char16_t* Word) {
  return T.TokenType == tktReservedWord && WideUpperCase(T.Text) == Word;
}

// A complete statement leaves nothing but, as the THEN branch of an IF, the
// ELSE that follows it.
void CheckStatementEnd(TZDRSQLCommand& Command) {
  if (!IsUpperWord(Command.CurrentToken, u"ELSE")) Command.CheckNoTokensLeft();
}

// The session a statement runs in: the run's, else its query's.
TZDRLocalSession* StatementSession(TZDRLocalSession* Session, const TZDRSQLCommand& Command) {
  if (Session != nullptr) return Session;
  if (Command.RunSession != nullptr) return Command.RunSession;
  return Command.DatabaseParams.Session;
}

// Code tells the place apart, since the text is the same: 12102 while parsing CREATE FUNCTION,
// 12108 when running it, 12163 when running DROP FUNCTION.
TZDRLocalSession& RequireSession(TZDRLocalSession* Session, Integer Code) {
  if (Session == nullptr) throw EZDRException(Code, SNoSession);
  return *Session;
}

// A nested statement parsed at the current token by a processor for the
// statement's function, session and query.
std::unique_ptr<TZDRSQLCommand> NestedStatement(TZDRSQLCommand& Owner, Integer NoStatementCode) {
  TZDRBaseSQLProcessor processor(Owner.StoredFunction, Owner.DatabaseParams.Session);
  processor.DatabaseParams = Owner.DatabaseParams;
  std::unique_ptr<TZDRSQLCommand> command = processor.CreateStatement(*Owner.Lexer, Owner.CurrentToken);
  if (!command)
    throw EZDRException::CreateFmt(NoStatementCode,
                                   "Error - cannot parse SQL command, token = '%s', line = %d, column = %d",
                                   Owner.CurrentToken.Text, Owner.CurrentToken.Line, Owner.CurrentToken.Column);
  // The statement outlives the text being read. Without a lexer its GetToken and NextToken return
  // false, and HasQueryParams answers from ParsedWithParams.
  command->Lexer = nullptr;
  // The nested statement moved the shared lexer, so the owner's CurrentToken is out of date until
  // it peeks again. IF relies on this to see an ELSE.
  Owner.GetToken();
  return command;
}

// A runnable copy of Source; its run context comes with the owner's
// BindContext.
std::unique_ptr<TZDRSQLCommand> CopyStatement(const TZDRSQLCommand* Source) {
  if (Source == nullptr) return nullptr;
  // This instance is made only to be tested and is thrown away; Clone makes the one that is kept.
  // Testing first gives error 12186 with the class name, where Clone would raise a bare 12184.
  if (!Source->NewInstance())
    throw EZDRException::CreateFmt(12186, "Error in %s object - cannot make a copy of the command. Self = %s",
                                   AnsiString("TZDRSQLCommand"), AnsiString(Source->ClassName()));
  // With a null session Clone takes over the source's DatabaseParams. RunSession and RunParams
  // stay null until BindNested fills them in.
  return TZDRSQLCommand::Clone(*Source, nullptr, nullptr);
}

void BindNested(TZDRSQLCommand& Owner, TZDRSQLCommand* Nested) {
  if (Nested == nullptr) return;
  Nested->RunSession = Owner.RunSession;
  Nested->RunParams = Owner.RunParams;
  if (Owner.RunSession != nullptr) FillSessionDescriptor(Owner.RunSession, Nested->DatabaseParams);
  Nested->BindContext();
}

void BindExpression(TZDRExpression* Expression, TZDRStoredFunction* Function, TZDRLocalSession* Session,
                    TZDRSQLParams* Params) {
  if (Expression == nullptr) return;
  Expression->StoredFunction = Function;
  // A null Session leaves the one the expression already has, while Params is replaced even by
  // null, so values of an earlier run are not used again.
  if (Session != nullptr) Expression->Session = Session;
  Expression->Params = Params;
}

// Parameter constants of a kept expression, for the replay of a text with
// parameters.
void CollectQueryParams(TZDRSQLCommand& Command, TZDRExpression& Expression, bool HasQueryParams,
                        std::unique_ptr<TZDRExprNodeList>& Own) {
  if (!HasQueryParams) return;
  // The list is made once and added to on later calls. It holds pointers to nodes inside the
  // expressions, which have to live as long as ParamNodes is used.
  if (!Own) Own = std::make_unique<TZDRExprNodeList>();
  Expression.CollectParams(*Own);
  Command.ParamNodes = Own.get();
}

}  // namespace

// ---- assignment ------------------------------------------------------------------------

TZDRSQLAssign::~TZDRSQLAssign() {
  // Variable is built on Expression and so goes first. Left to themselves the members would go in
  // reverse order of declaration, Expression before Variable.
  Variable.reset();
  Expression.reset();
}

// Reads target, ':=' and value. For '@total := 5' the target is a session variable with index -1;
// for 'x := 5' inside a function x is looked up among its parameters and keeps that index.
void TZDRSQLAssign::Parse() {
  if (!GetToken()) RaiseEnd(12056);
  if (CurrentToken.TokenType != tktString && !IsWord(CurrentToken, swRESULT))
    RaiseAtToken(12057, "Error - variable name expected, but '%s' found at line %d, column %d");
  Expression = NewExpression();
  const WideString name = CurrentToken.Text;
  if (IsSessionVariableName(name)) {
    Variable = std::make_unique<TZDRExprNodeVariable>(Expression.get(), name, nullptr, -1);
  } else {
    // Outside a function the index is -1, so a name that is not a session variable ends in 12055
    // there.
    const Integer index = StoredFunction != nullptr ? StoredFunction->IndexOfParam(name) : -1;
    if (index < 0) throw EZDRException::CreateFmt(12055, "Error - variable '%s' is not defined in this function", name);
    Variable = std::make_unique<TZDRExprNodeVariable>(Expression.get(), name, StoredFunction, index);
  }
  if (!NextToken()) RaiseEnd(12058);
  if (CurrentToken.TokenType != tktAssign) RaiseExpected(12059, ":=");
  if (!NextToken()) RaiseEnd(12060);
  // ParseValue moves the lexer but not CurrentToken; GetToken below brings it up to date before
  // the checks use it.
  Expression->ParseValue(*Lexer);
  Expression->Lexer = nullptr;
  GetToken();
  // Nothing that reads as a value (an unknown function, a stray word) must
  // not quietly assign a null.
  if (Expression->IsEmpty())
    RaiseAtToken(ZDRErrorAssignmentWithoutValue, "Error - expression expected, but '%s' found at line %d, column %d");
  CheckStatementEnd(*this);
  CollectQueryParams(*this, *Expression, HasQueryParams(), FOwnParamNodes);
}

void TZDRSQLAssign::Execute(TZDRLocalSession* Session, bool, TZDRSQLParams* Params, bool&, bool) {
  RowsAffected = 0;
  if (!Expression || !Variable) throw EZDRException(12241, SNilPointer);
  BindExpression(Expression.get(), StoredFunction, StatementSession(Session, *this), Params);
  TZDRVariant* value = Expression->GetResult(true);
  TZDRVariant& target = Variable->GetValue();
  // No result means null: the target is cleared so that it does not keep its former value.
  if (value == nullptr) {
    target.Clear(0);
  } else if (value == &target) {
    // x := x changes nothing.
  } else {
    target.Assign(*value, true);
  }
}

void TZDRSQLAssign::BindContext() { BindExpression(Expression.get(), StoredFunction, RunSession, RunParams); }

// Gives an empty statement of the same type. The null lexer keeps the constructor from reading a
// token; the contents come from Assign.
std::unique_ptr<TZDRSQLCommand> TZDRSQLAssign::NewInstance() const {
  return std::make_unique<TZDRSQLAssign>(nullptr, StoredFunction, DatabaseParams);
}

void TZDRSQLAssign::Assign(const TZDRSQLCommand* Source) {
  // The base Assign raises an error on null or on a different class, which the static_cast below
  // depends on.
  TZDRSQLCommand::Assign(Source);
  const auto& source = static_cast<const TZDRSQLAssign&>(*Source);
  // Assigning to itself must stop here, or the resets below would destroy what is to be copied.
  if (&source == this) return;
  Expression.reset();
  Variable.reset();
  if (source.Expression) {
    Expression = std::make_unique<TZDRExpression>(source.Expression->Session, source.Expression->Params);
    Expression->AssignFrom(*source.Expression, true);
  }
  if (source.Variable) {
    // The copied target must belong to the new expression, not to the source's. CopyNode returns a
    // general node pointer, which is cast back because the source here is a variable node.
    TZDRExprNodePtr copy = CopyNode(source.Variable.get(), Expression.get());
    Variable.reset(static_cast<TZDRExprNodeVariable*>(copy.release()));
  }
}

// ---- BEGIN ... END ---------------------------------------------------------------------

TZDRRSQLBeginEndCommandsBlock::~TZDRRSQLBeginEndCommandsBlock() {
  for (auto& command : Commands) {
    try {
      command.reset();
    } catch (...) {
    }
  }
}

// Nested blocks are flattened by counting depth instead of recursing. For 'BEGIN a; BEGIN b; END;
// c; END' depth goes 1, 2, 1, 0 and Commands ends as a, b, c. A block under an IF is different: it
// is parsed by NestedStatement and becomes one command.
void TZDRRSQLBeginEndCommandsBlock::Parse() {
  GetToken();
  if (!IsWord(CurrentToken, swBEGIN)) RaiseExpected(12240, "BEGIN");
  Integer depth = 0;
  do {
    bool statement = false;
    if (IsWord(CurrentToken, swBEGIN)) {
      ++depth;
    } else if (IsUpperWord(CurrentToken, u"END")) {
      --depth;
    } else {
      Commands.push_back(NestedStatement(*this, 12239));
      statement = true;
    }
    // A statement leaves the token after it current; a word moves on.
    const bool more = statement ? GetToken() : NextToken();
    // The lexer hands out one command of the text at a time, so running out of tokens inside a
    // block means going on to the next command. If there is none, END is missing and 12245 is
    // raised. At depth 0 the next command is left alone, as it is no longer part of the block.
    if (!more && depth > 0) {
      if (!Lexer->NextCommand()) RaiseEnd(12245);
      GetToken();
    }
  } while (depth > 0);
  GetToken();
}

void TZDRRSQLBeginEndCommandsBlock::Execute(TZDRLocalSession* Session, bool AsRoot, TZDRSQLParams* Params,
                                            bool& ReadOnly, bool RequestLive) {
  RowsAffected = 0;
  for (auto& command : Commands) {
    if (!command) throw EZDRException(12241, SNilPointer);
    // An error ends the block at once, with the statements before it already run. ReadOnly is
    // shared by reference, so a later statement may overwrite what an earlier one put there.
    command->Execute(Session, AsRoot, Params, ReadOnly, RequestLive);
    RowsAffected += command->RowsAffected;
  }
}

// The base method is not called because Parse collects no parameter constants for the block
// itself; they sit with the inner statements.
void TZDRRSQLBeginEndCommandsBlock::SetParams(TZDRSQLParams* Params) {
  for (auto& command : Commands)
    if (command) command->SetParams(Params);
}

void TZDRRSQLBeginEndCommandsBlock::BindContext() {
  for (auto& command : Commands) BindNested(*this, command.get());
}

std::unique_ptr<TZDRSQLCommand> TZDRRSQLBeginEndCommandsBlock::NewInstance() const {
  return std::make_unique<TZDRRSQLBeginEndCommandsBlock>(nullptr, StoredFunction, DatabaseParams);
}

void TZDRRSQLBeginEndCommandsBlock::Assign(const TZDRSQLCommand* Source) {
  TZDRSQLCommand::Assign(Source);
  const auto& source = static_cast<const TZDRRSQLBeginEndCommandsBlock&>(*Source);
  if (&source == this) return;
  Commands.clear();
  // A null entry stays null and keeps its place, so running the copy raises 12241 as the source
  // would.
  for (const auto& command : source.Commands) Commands.push_back(CopyStatement(command.get()));
}

// ---- IF ... THEN ... ELSE --------------------------------------------------------------

TZDRSQLIfThenElse::~TZDRSQLIfThenElse() {
  ThenCommand.reset();
  ElseCommand.reset();
  Condition.reset();
}

void TZDRSQLIfThenElse::Parse() {
  if (!GetToken()) RaiseEnd(12231);
  if (!IsWord(CurrentToken, swIF)) RaiseExpected(12232, "IF");
  if (!NextToken()) RaiseEnd(12233);
  Condition = NewExpression();
  Condition->ParseCondition(*Lexer);
  Condition->Lexer = nullptr;
  // ParamNodes of an IF covers the condition alone. Each branch lists its own constants, which is
  // why SetParams also goes to the branches.
  CollectQueryParams(*this, *Condition, HasQueryParams(), FOwnParamNodes);
  GetToken();
  if (!IsUpperWord(CurrentToken, u"THEN")) RaiseExpected(12234, "THEN");
  if (!NextToken()) RaiseEnd(12242);
  ThenCommand = NestedStatement(*this, 12239);
  // An ELSE goes to the nearest IF: in 'IF a THEN IF b THEN x ELSE y' the inner Parse takes ELSE y
  // before the outer one looks.
  if (IsUpperWord(CurrentToken, u"ELSE")) {
    if (!NextToken()) RaiseEnd(12235);
    ElseCommand = NestedStatement(*this, 12239);
  }
}

void TZDRSQLIfThenElse::Execute(TZDRLocalSession* Session, bool AsRoot, TZDRSQLParams* Params, bool& ReadOnly,
                                bool RequestLive) {
  RowsAffected = 0;
  if (!Condition) throw EZDRException(12243, SNilPointer);
  BindExpression(Condition.get(), StoredFunction, StatementSession(Session, *this), Params);
  TZDRSQLCommand* branch = nullptr;
  if (Condition->GetResultAsBoolean()) {
    if (!ThenCommand) throw EZDRException(12244, SNilPointer);
    branch = ThenCommand.get();
  } else {
    branch = ElseCommand.get();
  }
  // A false condition without ELSE is a normal end with RowsAffected 0.
  if (branch == nullptr) return;
  branch->Execute(Session, AsRoot, Params, ReadOnly, RequestLive);
  RowsAffected = branch->RowsAffected;
}

void TZDRSQLIfThenElse::SetParams(TZDRSQLParams* Params) {
  TZDRSQLCommand::SetParams(Params);
  if (ThenCommand) ThenCommand->SetParams(Params);
  if (ElseCommand) ElseCommand->SetParams(Params);
}

void TZDRSQLIfThenElse::BindContext() {
  BindExpression(Condition.get(), StoredFunction, RunSession, RunParams);
  BindNested(*this, ThenCommand.get());
  BindNested(*this, ElseCommand.get());
}

std::unique_ptr<TZDRSQLCommand> TZDRSQLIfThenElse::NewInstance() const {
  return std::make_unique<TZDRSQLIfThenElse>(nullptr, StoredFunction, DatabaseParams);
}

void TZDRSQLIfThenElse::Assign(const TZDRSQLCommand* Source) {
  TZDRSQLCommand::Assign(Source);
  const auto& source = static_cast<const TZDRSQLIfThenElse&>(*Source);
  if (&source == this) return;
  Condition.reset();
  if (source.Condition) {
    Condition = std::make_unique<TZDRExpression>(source.Condition->Session, source.Condition->Params);
    Condition->AssignFrom(*source.Condition, true);
  }
  // Assigned even when the source has no such branch, so an old branch of this statement is
  // dropped.
  ThenCommand = CopyStatement(source.ThenCommand.get());
  ElseCommand = CopyStatement(source.ElseCommand.get());
}

// ---- CREATE FUNCTION -------------------------------------------------------------------

TZDRCreateStoredFunction::~TZDRCreateStoredFunction() {
  WipeWideString(Script, false);
  try {
    ParsedFunction.reset();
  } catch (...) {
  }
}

void TZDRCreateStoredFunction::Parse() {
  // Checked before the definition is read: a nested definition would take
  // the body's END for its own.
  if (StoredFunction != nullptr) throw EZDRException(12113, "Error - CREATE FUNCTION is not allowed inside function body");
  // The session is needed already while parsing, because it does the reading of the definition.
  TZDRLocalSession& session = RequireSession(DatabaseParams.Session, 12102);
  GetToken();
  Script.clear();
  session.ParseStoredFunction(*Lexer, CurrentToken, Script, ParsedFunction);
}

void TZDRCreateStoredFunction::Execute(TZDRLocalSession* Session, bool, TZDRSQLParams*, bool&, bool) {
  RowsAffected = 0;
  TZDRLocalSession& session = RequireSession(StatementSession(Session, *this), 12108);
  if (!ParsedFunction) {
    // A replayed text adds its function again from the script.
    session.CreateStoredFunction(Script);
    return;
  }
  // ParsedFunction is passed itself, not a copy, so the session can take it over; with it gone,
  // the next Execute goes the way of the script above.
  session.AddStoredFunction(ParsedFunction, Script);
}

// ---- DROP FUNCTION ---------------------------------------------------------------------

void TZDRDropStoredFunction::Parse() {
  if (!NextToken()) RaiseEnd(12165);
  if (!IsFunctionNameToken(CurrentToken))
    throw EZDRException::CreateFmt(12162, SInvalidTokenType, AnsiString(TokenTypeNames[CurrentToken.TokenType]),
                                   CurrentToken.Text, CurrentToken.Line, CurrentToken.Column);
  FunctionName = CurrentToken.Text;
  // The result is not looked at, since the name may well be the last token. CheckStatementEnd then
  // refuses what follows unless it is ELSE.
  NextToken();
  CheckStatementEnd(*this);
}

void TZDRDropStoredFunction::Execute(TZDRLocalSession* Session, bool, TZDRSQLParams*, bool&, bool) {
  RowsAffected = 0;
  RequireSession(StatementSession(Session, *this), 12163).DropStoredFunction(FunctionName);
}

std::unique_ptr<TZDRSQLCommand> TZDRDropStoredFunction::NewInstance() const {
  return std::make_unique<TZDRDropStoredFunction>(nullptr, StoredFunction, DatabaseParams);
}

void TZDRDropStoredFunction::Assign(const TZDRSQLCommand* Source) {
  TZDRSQLCommand::Assign(Source);
  FunctionName = static_cast<const TZDRDropStoredFunction&>(*Source).FunctionName;
}

// ---- ALTER FUNCTION --------------------------------------------------------------------

TZDRAlterStoredFunction::~TZDRAlterStoredFunction() {
  WipeWideString(FunctionName, false);
  WipeWideString(NewScript, false);
  WipeWideString(NewName, false);
}

// Three forms fill two kinds: a script right after the name and MODIFY with a script both give
// AlterNewScript, RENAME TO gives AlterRename. In 'f RENAME TO g' FunctionName is f and NewName is
// g, while NewScript is not touched.
void TZDRAlterStoredFunction::Parse() {
  if (!NextToken())
    throw EZDRException::CreateFmt(12210, SFunctionNameExpected, CurrentToken.Line, CurrentToken.Column);
  if (!IsFunctionNameToken(CurrentToken))
    throw EZDRException::CreateFmt(12211, SInvalidTokenType, AnsiString(TokenTypeNames[CurrentToken.TokenType]),
                                   CurrentToken.Text, CurrentToken.Line, CurrentToken.Column);
  FunctionName = CurrentToken.Text;
  if (!NextToken())
    throw EZDRException::CreateFmt(12212, "Error - the type of ALTER FUNCTION is expected at line %d, column %d",
                                   CurrentToken.Line, CurrentToken.Column);
  if (CurrentToken.TokenType == tktQuotedString || CurrentToken.TokenType == tktBackQuotedString) {
    AlterKind = AlterNewScript;
    NewScript = CurrentToken.Text;
  } else if (IsWord(CurrentToken, swMODIFY)) {
    AlterKind = AlterNewScript;
    if (!NextToken()) RaiseAtToken(12227, SNewScriptExpected);
    if (CurrentToken.TokenType != tktQuotedString && CurrentToken.TokenType != tktBackQuotedString)
      RaiseAtToken(12228, SNewScriptExpected);
    NewScript = CurrentToken.Text;
  } else if (IsWord(CurrentToken, swRENAME)) {
    AlterKind = AlterRename;
    if (!NextToken() || !IsWord(CurrentToken, swTO)) RaiseAtToken(12213, SAlterTypeExpected);
    if (!NextToken() || !IsFunctionNameToken(CurrentToken))
      RaiseAtToken(12216, "Error - new function name in ALTER FUNCTION is expected, but '%s' found at line %d, "
                          "column %d");
    NewName = CurrentToken.Text;
  } else if (CurrentToken.TokenType == tktReservedWord) {
    RaiseAtToken(12214, SAlterTypeExpected);
  } else {
    RaiseAtToken(12215, SAlterTypeExpected);
  }
  // Taken before moving on, so they mark the last token of the form, such as the new name after
  // RENAME TO. Execute uses them in its 12229 message.
  ErrorLine = CurrentToken.Line;
  ErrorColumn = CurrentToken.Column;
  NextToken();
  CheckStatementEnd(*this);
}

void TZDRAlterStoredFunction::Execute(TZDRLocalSession* Session, bool, TZDRSQLParams*, bool&, bool) {
  RowsAffected = 0;
  TZDRLocalSession* session = StatementSession(Session, *this);
  if (session == nullptr) throw EZDRException(12217, SNilPointer);
  switch (AlterKind) {
    case AlterNewScript: session->AlterStoredFunction(FunctionName, NewScript); break;
    case AlterRename: session->RenameStoredFunction(FunctionName, NewName); break;
    // Reached with AlterKind still 0, which is the case when the statement was neither parsed nor
    // copied from a parsed one.
    default:
      throw EZDRException::CreateFmt(12229, "Error - error in ALTER FUNCTION, the type is not parsed at line %d, column %d",
                                     ErrorLine, ErrorColumn);
  }
}

std::unique_ptr<TZDRSQLCommand> TZDRAlterStoredFunction::NewInstance() const {
  return std::make_unique<TZDRAlterStoredFunction>(nullptr, StoredFunction, DatabaseParams);
}

void TZDRAlterStoredFunction::Assign(const TZDRSQLCommand* Source) {
  TZDRSQLCommand::Assign(Source);
  const auto& source = static_cast<const TZDRAlterStoredFunction&>(*Source);
  FunctionName = source.FunctionName;
  NewScript = source.NewScript;
  NewName = source.NewName;
  AlterKind = source.AlterKind;
  ErrorLine = source.ErrorLine;
  ErrorColumn = source.ErrorColumn;
}

// ---- EXECUTE FUNCTION ------------------------------------------------------------------

TZDRExecuteStoredFunction::~TZDRExecuteStoredFunction() {
  try {
    Arguments.reset();
  } catch (...) {
  }
  // The Function pointer comes with one use, from the lookup in Parse or from BeginUse in Assign,
  // and that use is given back once, here or when Assign replaces the pointer.
  if (Function != nullptr) Function->EndUse();
}

void TZDRExecuteStoredFunction::Parse() {
  if (!NextToken())
    throw EZDRException::CreateFmt(12178, SFunctionNameExpected, CurrentToken.Line, CurrentToken.Column);
  if (!IsFunctionNameToken(CurrentToken))
    throw EZDRException::CreateFmt(12179, SInvalidTokenType, AnsiString(TokenTypeNames[CurrentToken.TokenType]),
                                   CurrentToken.Text, CurrentToken.Line, CurrentToken.Column);
  TZDRLocalSession* session = DatabaseParams.Session;
  if (session == nullptr)
    throw EZDRException::CreateFmt(12181,
                                   "Error - cannot execute function as current SQL processor has no default session. "
                                   "Check SQL script and database settings of TZDRQuery. Token = '%s', line = %d, "
                                   "column = %d",
                                   CurrentToken.Text, CurrentToken.Line, CurrentToken.Column);
  const TToken name = CurrentToken;
  // One call finds the function and parses its arguments. StoredFunction is the function around
  // this statement, Function the one being called; the two must not be mixed up.
  Function = session->FindStoredFunction(*Lexer, Arguments, name, StoredFunction);
  if (Function == nullptr)
    throw EZDRException::CreateFmt(12180,
                                   "Error - cannot execute function as its call was not parsed correctly. Check "
                                   "function name and parameters. Token = '%s', line = %d, column = %d",
                                   name.Text, name.Line, name.Column);
  GetToken();
  if (Arguments && HasQueryParams()) {
    // The arguments share one list, so a single SetParams reaches the constants of all of them.
    for (Integer i = 0; i < Arguments->Count(); ++i)
      CollectQueryParams(*this, *Arguments->Items(i), true, FOwnParamNodes);
  }
  CheckStatementEnd(*this);
}

void TZDRExecuteStoredFunction::Execute(TZDRLocalSession* Session, bool, TZDRSQLParams* Params, bool&, bool) {
  RowsAffected = 0;
  if (Function == nullptr) throw EZDRException(12182, SNilPointer);
  TZDRLocalSession* session = StatementSession(Session, *this);
  const TZDRStoredFunctionUse use(Function);
  std::unique_ptr<TZDRSQLParams> values = Function->CopyParams();
  const Integer count = Arguments ? Arguments->Count() : 0;
  for (Integer i = 0; i < count; ++i) {
    TZDRExpression& argument = *Arguments->Items(i);
    // Arguments belong to the calling side: they are bound to StoredFunction and the caller's
    // Params, not to Function and values.
    BindExpression(&argument, StoredFunction, session, Params);
    TZDRVariant* value = argument.GetResult(true);
    // With two parameters and three arguments, i = 2 is not less than 2, so the third is evaluated
    // but goes nowhere. A null result leaves the parameter as CopyParams made it.
    if (values && i < values->GetCount() && value != nullptr) values->GetItem(i)->Assign(*value, true);
  }
  TZDRVariant result;
  // With a ResultType of 0 no place for a result is passed. Otherwise result only receives the
  // value and is gone on return.
  Function->Execute(session, values.get(), Function->ResultType != 0 ? &result : nullptr);
}

std::unique_ptr<TZDRSQLCommand> TZDRExecuteStoredFunction::NewInstance() const {
  return std::make_unique<TZDRExecuteStoredFunction>(nullptr, StoredFunction, DatabaseParams);
}

void TZDRExecuteStoredFunction::Assign(const TZDRSQLCommand* Source) {
  TZDRSQLCommand::Assign(Source);
  const auto& source = static_cast<const TZDRExecuteStoredFunction&>(*Source);
  if (&source == this) return;
  // The new use is taken before the old one is given back, so a function held by both statements
  // does not have its count drop in between.
  if (source.Function != nullptr) source.Function->BeginUse();
  if (Function != nullptr) Function->EndUse();
  Function = source.Function;
  // Without arguments in the source this stays null, which Execute counts as zero.
  Arguments.reset();
  if (source.Arguments) {
    Arguments = std::make_unique<TZDRExpressions>();
    Arguments->Assign(source.Arguments.get());
  }
}
