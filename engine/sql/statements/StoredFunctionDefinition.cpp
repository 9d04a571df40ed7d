/*
 * Turns the text of a CREATE FUNCTION or CREATE PROCEDURE into a stored function object, and
 * parses the arguments of a call to one. ParseDefinition guards Parse, which reads the name, the
 * parameters, the result type, the variables and the body in that fixed order, as each step leaves
 * the current token T where the next expects it. Parameters and variables gather in one list,
 * Params, with Sizes beside it by index; both move into the function before its body is parsed.
 * ParseCallArguments uses none of that state and checks a call against a finished function.
 */
#include "engine/sql/statements/StoredFunctionDefinition.h"

#include "engine/foundations/DataTypes.h"
#include "engine/foundations/ZDRException.h"
#include "engine/sql/Expression.h"
#include "engine/sql/StoredFunction.h"
#include "engine/sql/statements/SQLCommand.h"
#include "engine/sql/statements/SQLProcessor.h"
#include "engine/sql/statements/ProceduralStatements.h"
#include "engine/sql/statements/StatementWords.h"
#include "engine/values/SQLParams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"

namespace {

constexpr const char* SExpected = "Token '%s' expected, but '%s' found at line %d, column %d";
constexpr const char* SUnexpectedEnd = "Unexpected end of SQL command found at line %d, column %d";
constexpr const char* SFunctionInvalidTokenType = "Error in SQL statement - invalid token type = %s. Token.Text = %s, line %d, column %d";
constexpr const char* SBodyExpected = "Error - function body (BEGIN ... END;) expected at line %d, column %d";
constexpr const char* SMissingEnd = "Error parsing function body at line %d, column %d - missing command: END;";

// Native error of an argument without an expression, as in f(1, ).
constexpr Integer ZDRErrorEmptyArgument = 30481;

[[noreturn]] void RaiseExpected(Integer Code, const char* Expected, const TToken& T) {
  throw EZDRException::CreateFmt(Code, SExpected, AnsiString(Expected), T.Text, T.Line, T.Column);
}
[[noreturn]] void RaiseEnd(Integer Code, const TToken& T) {
  throw EZDRException::CreateFmt(Code, SUnexpectedEnd, T.Line, T.Column);
}
// Message is formatted with the token's text, line and column, so it must hold one %s and then two
// %d.
[[noreturn]] void RaiseFound(Integer Code, const char* Message, const TToken& T) {
  throw EZDRException::CreateFmt(Code, Message, T.Text, T.Line, T.Column);
}
[[noreturn]] void RaiseTokenType(Integer Code, const TToken& T) {
  throw EZDRException::CreateFmt(Code, SFunctionInvalidTokenType, AnsiString(TokenTypeNames[T.TokenType]), T.Text, T.Line,
                                 T.Column);
}

// Nothing later tells the two words apart: a PROCEDURE may declare a result and a FUNCTION may go
// without one.
bool IsFunctionWord(const TToken& T) { return IsWord(T, swFUNCTION) || IsWord(T, swPROCEDURE); }
bool IsColon(const TToken& T) { return T.TokenType == tktString && T.Text == u":"; }
// END and VAR have no entry in TStatementWord, so they are told by spelling. Word must be given in
// upper case, as only the token's text is converted.
bool IsBareWord(const TToken& T, const char16_t* Word) {
  return T.TokenType == tktReservedWord && WideUpperCase(T.Text) == Word;
}
bool IsBegin(const TToken& T) { return IsWord(T, swBEGIN); }
bool IsEnd(const TToken& T) { return IsBareWord(T, u"END"); }
bool IsVar(const TToken& T) { return IsBareWord(T, u"VAR"); }

// The types for which DeclareNames leaves a default value as the wide string it was read as.
bool IsTextType(Byte DataType) {
  return DataType == dtChar || DataType == dtWideChar || DataType == dtString || DataType == dtWideString ||
         DataType == dtMemo || DataType == dtWideMemo;
}

// ParseResultType takes a result of 0 as an unknown type.
Byte DeclaredDataType(const WideString& TypeName) { return SQLTypeNameToFieldType(WideToAnsi(TypeName)); }

// A body statement as the function runs it: a copy for each run.
class TBodyCommand final : public TZDRStoredFunctionCommand {
public:
  explicit TBodyCommand(std::unique_ptr<TZDRSQLCommand> Command) : Command(std::move(Command)) {}

  // Only the clone executes. It is bound to this run's session and parameters and is freed on
  // return, also when Execute throws.
  void RunCopy(TZDRLocalSession* Session, TZDRSQLParams* Params) override {
    // The new instance is not kept; the call only tests that the command's class can make one
    // before Clone relies on it.
    if (!Command->NewInstance())
      throw EZDRException::CreateFmt(12186, "Error in %s object - cannot make a copy of the command. Self = %s",
                                     AnsiString("TZDRStoredFunction"), AnsiString(Command->ClassName()));
    std::unique_ptr<TZDRSQLCommand> copy = TZDRSQLCommand::Clone(*Command, Session, Params);
    bool readOnly = false;
    copy->Execute(Session, true, Params, readOnly, false);
  }

  bool IsCreateFunction() const override { return dynamic_cast<const TZDRCreateStoredFunction*>(Command.get()); }

private:
  std::unique_ptr<TZDRSQLCommand> Command;
};

}  // namespace

bool TZDRStoredFunctionDefinition::Next() { return Lexer.GetNextToken(T); }
// Rereads the token the lexer stands on without moving it; a look at the token after that one goes
// through PeekNextToken.
bool TZDRStoredFunctionDefinition::Peek() { return Lexer.PeekToken(T); }

// Passes over commands that hold no token and leaves T on the first token of the next one that
// does. False means the text has no further command.
bool TZDRStoredFunctionDefinition::NextStatement() {
  for (;;) {
    if (!Lexer.NextCommand()) return false;
    if (Peek()) return true;
  }
}

// The lexer ends with this call, so nothing in the returned function may keep a pointer to it.
std::unique_ptr<TZDRStoredFunction> TZDRStoredFunctionDefinition::ParseScript(TZDRLocalSession* Session,
                                                                              const WideString& Script,
                                                                              WideString& ErrorText) {
  TZDRLexer lexer(Script, nullptr);
  WideString scriptText;
  return ParseDefinition(false, Session, ErrorText, scriptText, TToken{}, lexer);
}

// A failed parse does not throw: the result is null and ErrorText holds the message. Both texts
// are cleared first, so an empty ErrorText after success is not left over from an earlier call.
std::unique_ptr<TZDRStoredFunction> TZDRStoredFunctionDefinition::ParseDefinition(bool FromStatement,
                                                                                  TZDRLocalSession* Session,
                                                                                  WideString& ErrorText,
                                                                                  WideString& ScriptText,
                                                                                  const TToken& Token,
                                                                                  TZDRLexer& Lexer) {
  ErrorText.clear();
  ScriptText.clear();
  std::unique_ptr<TZDRStoredFunction> function;
  try {
    TZDRStoredFunctionDefinition parser(Lexer);
    function = parser.Parse(FromStatement, Session, Token);
  } catch (const std::exception& e) {
    function.reset();
    const auto* engine = dynamic_cast<const Exception*>(&e);
    ErrorText = AnsiToWide(engine != nullptr ? engine->Message() : AnsiString(e.what()));
  }
  // Done after a failed parse too, and outside the try, so an exception from here reaches the
  // caller.
  if (FromStatement) Lexer.EndStatementText(true, ScriptText);
  return function;
}

// With FromStatement the lexer must already stand on the word FUNCTION or PROCEDURE, because the
// next token read is taken as the name. Otherwise CREATE and that word are checked here first.
std::unique_ptr<TZDRStoredFunction> TZDRStoredFunctionDefinition::Parse(bool FromStatement, TZDRLocalSession* Session,
                                                                        const TToken& Token) {
  T = Token;
  if (!FromStatement) {
    if (!Lexer.NextCommand()) throw EZDRException(12021, "Blank SQL command");
    if (!Peek()) throw EZDRException(12022, "Blank SQL command");
    if (!IsWord(T, swCREATE)) RaiseExpected(12023, "CREATE", T);
    if (!Next()) RaiseEnd(12024, T);
    if (!IsFunctionWord(T)) RaiseExpected(12025, "FUNCTION", T);
  } else {
    Peek();
  }
  if (!Next()) throw EZDRException::CreateFmt(12026, "Error - function name expected at line %d, column %d", T.Line, T.Column);
  // A reserved word is refused as a name unless it is quoted or bracketed.
  if (T.TokenType != tktString && T.TokenType != tktQuotedString && T.TokenType != tktBracketedString &&
      T.TokenType != tktBackQuotedString)
    RaiseTokenType(12027, T);
  const WideString name = T.Text;

  Integer paramCount = 0;
  Integer resultSize = 0;
  Byte resultType = 0;
  if (Next()) {
    ParseDeclarations(true);
    // Counted before the variables join the same list, so the first paramCount entries are the
    // parameters. With (a, b: INTEGER) and VAR c: INTEGER the count is 2 and the list ends with 3
    // entries.
    paramCount = Params ? Params->GetCount() : 0;
    bool result = true;
    // After a list T is its closing parenthesis and has to be passed; without a list T is already
    // the colon of the result type.
    if (T.TokenType == tktRightParenthesis) result = Next();
    if (result) ParseResultType(resultSize, resultType);
    if (!Lexer.NextCommand()) RaiseEnd(12063, T);
    if (!Peek()) RaiseEnd(12066, T);
    ParseDeclarations(false);
  } else {
    if (!Lexer.NextCommand()) throw EZDRException::CreateFmt(12062, SBodyExpected, T.Line, T.Column);
    Peek();
    // A function without parameters and result may declare variables too.
    ParseDeclarations(false);
  }
  // Reads Params, so it must come before Params is moved into the function.
  Sizes.resize(static_cast<size_t>(Params ? Params->GetCount() : 0), 0);
  auto function = std::make_unique<TZDRStoredFunction>(name, nullptr, resultSize, resultType, paramCount,
                                                       std::move(Params), std::move(Sizes));
  ParseFunctionBody(Session, *function);
  return function;
}

// Collects names until a type arrives, then declares them all with it. In (a, b: INTEGER, c:
// VARCHAR(20)) a and b wait in pending, the colon switches to type mode, INTEGER declares both,
// and c follows with size 20. ReadDeclaredSize consumes the parentheses around 20 itself, so they
// don't enter open and close. T is left on the closing parenthesis or, for variables, on BEGIN.
void TZDRStoredFunctionDefinition::ParseDeclarations(bool IsParameterList) {
  Integer open = 0;
  Integer close = 0;
  if (IsParameterList) {
    if (IsColon(T) || T.TokenType == tktParameter) return;
    if (T.TokenType != tktLeftParenthesis)
      RaiseFound(12028, "'(' symbol expected, but '%s' found at line %d, column %d", T);
    open = 1;
  } else {
    if (IsBegin(T)) return;
    if (!IsVar(T)) RaiseExpected(12044, "VAR", T);
  }
  std::vector<WideString> pending;
  bool naming = true;
  bool typeNext = false;
  bool ended = false;
  while (IsParameterList ? open != close : !IsBegin(T)) {
    if (!Next()) {
      // A list may run over several commands: when one is used up, reading goes on with the first
      // token of the next, which NextStatement has already put in T.
      if (!NextStatement()) {
        ended = true;
        break;
      }
    }
    if (!IsParameterList && IsBegin(T)) break;
    if (T.TokenType == tktLeftParenthesis) {
      ++open;
      continue;
    }
    if (T.TokenType == tktRightParenthesis) {
      ++close;
      continue;
    }
    if (T.TokenType == tktComma) continue;
    if (IsColon(T)) {
      naming = false;
      typeNext = true;
      continue;
    }
    // A tktParameter token is let through even while names are expected, because it stands for the
    // colon and the type name together.
    if (naming && T.TokenType != tktParameter) {
      if (T.TokenType != tktString) RaiseTokenType(12030, T);
      pending.push_back(T.Text);
      continue;
    }
    if (typeNext || T.TokenType == tktParameter || T.TokenType == tktReservedWord) {
      if (T.TokenType != tktString && T.TokenType != tktParameter && T.TokenType != tktReservedWord)
        RaiseFound(12031,
                   "Error parsing function parameters or variables - type expected, but '%s' found at line %d, "
                   "column %d",
                   T);
      const Byte dataType = DeclaredDataType(T.Text);
      const Integer size = ReadDeclaredSize();
      std::unique_ptr<TZDRSQLParam> defaultValue = ReadDefaultValue();
      if (!Params) Params = std::make_unique<TZDRSQLParams>();
      DeclareNames(pending, dataType, defaultValue.get(), size);
      naming = true;
      typeNext = false;
    }
  }
  // Only parameters are checked here. A variable list that runs out of text is caught by
  // ParseFunctionBody, which demands BEGIN.
  if (IsParameterList && ended && open != close) {
    if (naming) RaiseExpected(12032, ":", T);
    throw EZDRException::CreateFmt(
        12029,
        "Error in SQL statement - right parenthesis ')' not found. Token.Text = %s, line %d, column %d, LeftCount = "
        "%d, RightCount = %d",
        T.Text, T.Line, T.Column, open, close);
  }
  if (typeNext) {
    if (!Params) Params = std::make_unique<TZDRSQLParams>();
    DeclareNames(pending, 0, nullptr, 0);
  }
}

// Looks ahead first, so that without a size T stays on the type name and the list's own closing
// parenthesis is not consumed. A number that does not convert counts as 0, the same as no size.
Integer TZDRStoredFunctionDefinition::ReadDeclaredSize() {
  TToken next;
  if (!Lexer.PeekNextToken(next) || next.TokenType != tktLeftParenthesis) return 0;
  Next();
  if (!Next()) RaiseFound(12033, "Error parsing function parameters - size epected, but '%s' found at line %d, column %d", T);
  if (T.TokenType != tktInt)
    RaiseFound(12034, "Error parsing function parameters - size epected, but '%s' found at line %d, column %d", T);
  Integer size = 0;
  if (!TokenToInteger(T, size)) size = 0;
  if (!Next()) RaiseFound(12035, "')' symbol expected, but '%s' found at line %d, column %d", T);
  if (T.TokenType != tktRightParenthesis)
    RaiseFound(12036, "')' symbol expected, but '%s' found at line %d, column %d", T);
  return size;
}

// Must run after ReadDeclaredSize, since the equals sign follows the size. The literal is kept as
// text whatever its kind; NULL is a reserved word and raises 12039.
std::unique_ptr<TZDRSQLParam> TZDRStoredFunctionDefinition::ReadDefaultValue() {
  TToken next;
  if (!Lexer.PeekNextToken(next) || next.Text != u"=" || next.TokenType != tktString) return nullptr;
  Next();
  constexpr const char* message =
      "Error parsing function parameters or variables - default value expected, but '%s' found at line %d, column %d";
  if (!Next()) RaiseFound(12038, message, T);
  if (T.TokenType != tktQuotedString && T.TokenType != tktInt && T.TokenType != tktFloat)
    RaiseFound(12039, message, T);
  auto value = std::make_unique<TZDRSQLParam>();
  value->Clear(dtWideString);
  value->SetValue(T.Text, dtWideString);
  return value;
}

void TZDRStoredFunctionDefinition::DeclareNames(std::vector<WideString>& PendingNames, Byte DataType,
                                                const TZDRSQLParam* Default, Integer Size) {
  for (const WideString& name : PendingNames) {
    // Parameters and variables share the list, so a variable cannot take a parameter's name
    // either.
    if (Params->IndexOf(name) >= 0)
      throw EZDRException::CreateFmt(12054, "Error - identifier '%s' is redeclared", name);
    TZDRSQLParam* entry = Params->Add();
    if (Default != nullptr) {
      entry->Assign(*Default, true);
      // The declared type serves only to cast the default. For b: INTEGER = 5 the text 5 is cast;
      // an entry without a default gets no type here, and ParseCallArguments relies on that.
      if (DataType != 0 && DataType != entry->DataType() && !IsTextType(DataType)) entry->CastTo(DataType);
    }
    entry->SetName(name);
    // Grows Sizes along with Params, so that the last element belongs to the entry just added.
    Sizes.resize(static_cast<size_t>(Params->GetCount()), 0);
    Sizes.back() = Size > 0 ? Size : 0;
  }
  PendingNames.clear();
}

// Leaves size and type at 0 when no result is declared. A size is optional, but after the type
// only a parenthesized integer may follow, and nothing after that.
void TZDRStoredFunctionDefinition::ParseResultType(Integer& Size, Byte& DataType) {
  Size = 0;
  DataType = 0;
  if (IsColon(T) || T.TokenType == tktParameter) {
    // A lone colon is stepped over; a tktParameter token already has the type name as its text.
    if (IsColon(T) && !Next()) RaiseEnd(12040, T);
    DataType = DeclaredDataType(T.Text);
    if (DataType == 0)
      RaiseFound(12041, "Error parsing function result - type expected, but '%s' found at line %d, column %d", T);
    if (!Next()) return;
    if (T.TokenType != tktLeftParenthesis)
      RaiseFound(12064, "'(' symbol expected, but '%s' found at line %d, column %d", T);
    if (!Next() || T.TokenType != tktInt)
      RaiseFound(12042, "Error parsing function result - size epected, but '%s' found at line %d, column %d", T);
    if (!TokenToInteger(T, Size)) Size = 0;
    if (!Next() || T.TokenType != tktRightParenthesis)
      RaiseFound(12065, "')' symbol expected, but '%s' found at line %d, column %d", T);
    if (Next()) RaiseFound(12043, "Unexpected token '%s' found at line %d, column %d", T);
    return;
  }
  if (Next()) RaiseFound(12061, "Unexpected token '%s' found at line %d, column %d", T);
}

void TZDRStoredFunctionDefinition::ParseFunctionBody(TZDRLocalSession* Session, TZDRStoredFunction& Function) {
  if (!IsBegin(T)) RaiseExpected(12048, "BEGIN", T);
  if (!Next()) throw EZDRException::CreateFmt(12049, SBodyExpected, T.Line, T.Column);
  // An empty body leaves Function.Commands as the constructor set it.
  if (IsEnd(T)) return;
  auto commands = std::make_unique<TZDRStoredFunctionCommands>();
  // The processor is given the function, which by now holds its parameters and variables.
  TZDRBaseSQLProcessor processor(&Function, Session);
  // The body's statements name their tables in the session's database.
  if (Session != nullptr) FillSessionDescriptor(Session, processor.DatabaseParams);
  while (!IsEnd(T)) {
    std::unique_ptr<TZDRSQLCommand> command = processor.CreateStatement(Lexer, T);
    if (!command)
      throw EZDRException::CreateFmt(12238, "Error - cannot parse SQL command, token = '%s', line = %d, column = %d",
                                     T.Text, T.Line, T.Column);
    // The command outlives the lexer, so the pointer must not stay behind.
    command->Lexer = nullptr;
    auto body = std::make_unique<TBodyCommand>(std::move(command));
    if (body->IsCreateFunction()) throw EZDRException(12113, "Error - CREATE FUNCTION is not allowed inside function body");
    commands->push_back(std::move(body));
    Peek();
    // Each statement must be followed by another command, at the latest the one with END;
    // otherwise the body is incomplete.
    if (!Lexer.NextCommand()) throw EZDRException::CreateFmt(12052, SMissingEnd, T.Line, T.Column);
    if (!Peek()) throw EZDRException::CreateFmt(12053, SMissingEnd, T.Line, T.Column);
  }
  // Assigned only after the whole body has parsed, so the function never holds part of it.
  Function.Commands = std::move(commands);
}

// Returns null when the call passes no arguments. Whether or not there are parentheses, the lexer
// ends on the token after the call, since without them the first read has already moved there.
std::unique_ptr<TZDRExpressions> TZDRStoredFunctionDefinition::ParseCallArguments(TZDRLocalSession* Session,
                                                                                  TZDRLexer& Lexer,
                                                                                  TZDRStoredFunction& Function,
                                                                                  const TToken& Token,
                                                                                  TZDRStoredFunction* Caller) {
  TToken t = Token;
  std::unique_ptr<TZDRExpressions> arguments;
  constexpr const char* terminated =
      "Error - parameter expression, comma or right parenthesis expected, but command is termniated at line %d, "
      "column %d";
  const bool more = Lexer.GetNextToken(t);
  if (more && t.TokenType == tktLeftParenthesis) {
    TToken next;
    if (Lexer.PeekNextToken(next) && next.TokenType == tktRightParenthesis) {
      Lexer.GetNextToken(t);
    } else {
      arguments = std::make_unique<TZDRExpressions>();
      // Here t is the opening parenthesis or a comma. For f(1, 2) each round steps to the
      // argument's first token, lets ParseValue consume it, and finds a comma, then the closing
      // parenthesis that ends the loop.
      while (t.TokenType != tktRightParenthesis) {
        if (!Lexer.GetNextToken(t)) throw EZDRException::CreateFmt(12091, terminated, t.Line, t.Column);
        TZDRExpression* argument = arguments->Add(Session, nullptr);
        // Set before ParseValue, so that the calling function is known while the argument is
        // parsed.
        argument->StoredFunction = Caller;
        argument->ParseValue(Lexer);
        argument->Lexer = nullptr;
        if (!Lexer.PeekToken(t)) throw EZDRException::CreateFmt(12096, terminated, t.Line, t.Column);
        if (argument->IsEmpty())
          throw EZDRException::CreateFmt(ZDRErrorEmptyArgument,
                                         "Error - parameter expression expected, but '%s' found at line %d, column %d",
                                         t.Text, t.Line, t.Column);
        if (t.TokenType != tktRightParenthesis && t.TokenType != tktComma)
          throw EZDRException::CreateFmt(
              12098, "Error - comma or right parenthesis expected, but '%s' found at line %d, column %d", t.Text,
              t.Line, t.Column);
      }
    }
    Lexer.GetNextToken(t);
  }
  const Integer count = arguments ? arguments->Count() : 0;
  if (count > Function.ParamCount)
    throw EZDRException::CreateFmt(12119,
                                   "Error executing function '%s' - invalid number of parameters passed: %d. The "
                                   "number of function parameters: %d",
                                   Function.Name, count, Function.ParamCount);
  // Arguments may be left out only from the end and only where the parameter has a default, which
  // a nonzero type shows. With 3 parameters and 1 argument, indexes 1 and 2 are checked, and the
  // message would name #2 first.
  for (Integer i = count; i < Function.ParamCount; ++i)
    if (Function.Params->GetItem(i)->DataType() == 0)
      throw EZDRException::CreateFmt(12097,
                                     "Error - missing parameter #%d in function %s. ParamCount = %d, line = %d, "
                                     "column = %d",
                                     i + 1, Function.Name, Function.ParamCount, t.Line, t.Column);
  if (count == 0) arguments.reset();
  return arguments;
}
