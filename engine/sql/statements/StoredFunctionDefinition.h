// The text of a stored function and how it is parsed:
//
//   CREATE FUNCTION name [ ( declarations ) ] [ : type [ ( size ) ] ] ;
//   [ VAR declarations ; ... ]
//   BEGIN statement ; ... END ;
//
// A declaration is names separated by ",", then ":" and a type name, an
// optional size in parentheses and an optional "=" default (a text literal
// or a number). The parameter list comes first in the function's parameter
// list, then the variables, then "RESULT" when a result type is declared. A
// parameter without a default has data type 0, which makes it required in a
// call; arguments bind by position.
//
// Also the argument list of a call, for EXECUTE FUNCTION and for calls in
// expressions.
#pragma once

#include <memory>
#include <vector>

#include "engine/sql/Lexer.h"
#include "platform/rtl/Types.h"

class TZDRExpressions;
class TZDRLocalSession;
class TZDRSQLParam;
class TZDRSQLParams;
class TZDRStoredFunction;

class TZDRStoredFunctionDefinition {
public:
  // A script's function, or nullptr with the error's message in ErrorText.
  static std::unique_ptr<TZDRStoredFunction> ParseScript(TZDRLocalSession* Session, const WideString& Script,
                                                         WideString& ErrorText);
  // Never raises: a failure gives nullptr and its message in ErrorText.
  // FromStatement: the processor has read CREATE FUNCTION (Token is the
  // FUNCTION word) and captures the statement's text, which ScriptText
  // receives (also after a failure).
  static std::unique_ptr<TZDRStoredFunction> ParseDefinition(bool FromStatement, TZDRLocalSession* Session,
                                                             WideString& ErrorText, WideString& ScriptText,
                                                             const TToken& Token, TZDRLexer& Lexer);
  // The arguments after the function's name (the current token); nullptr
  // without any. 12119 for more arguments than parameters, 12097 for a
  // missing one that has no default. Caller's variables may stand in the
  // arguments.
  static std::unique_ptr<TZDRExpressions> ParseCallArguments(TZDRLocalSession* Session, TZDRLexer& Lexer,
                                                             TZDRStoredFunction& Function, const TToken& Token,
                                                             TZDRStoredFunction* Caller);

private:
  explicit TZDRStoredFunctionDefinition(TZDRLexer& Lexer) : Lexer(Lexer) {}

  std::unique_ptr<TZDRStoredFunction> Parse(bool FromStatement, TZDRLocalSession* Session, const TToken& Token);
  void ParseDeclarations(bool IsParameterList);
  void ParseResultType(Integer& Size, Byte& DataType);
  Integer ReadDeclaredSize();
  std::unique_ptr<TZDRSQLParam> ReadDefaultValue();
  void DeclareNames(std::vector<WideString>& PendingNames, Byte DataType, const TZDRSQLParam* Default, Integer Size);
  void ParseFunctionBody(TZDRLocalSession* Session, TZDRStoredFunction& Function);

  bool Next();
  bool Peek();
  // The next statement's first token; false at the end of the text.
  bool NextStatement();

  TZDRLexer& Lexer;
  TToken T;
  std::unique_ptr<TZDRSQLParams> Params;
  std::vector<Integer> Sizes;
};
