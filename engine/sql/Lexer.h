// The tokenizer of the engine's SQL dialect.
//
// Every SQL text (a query, a filter or locate condition, a stored function's
// body) is cut into statements at ";" outside parentheses and each statement
// into tokens. The parsers read the tokens of the current statement through a
// cursor (TokenIndex) and may back-track or rewrite them; the SQL processor
// moves from statement to statement with NextCommand.
//
// Lexical rules in short: single and double quotes delimit text literals,
// back quotes and square brackets delimit names, a doubled closing character
// stands for one; "--" and "//" comment to the end of the line, "/*" to "*/";
// ":name" (also ": name" and a quoted name after the colon) is a parameter,
// ":=" an assignment; "$1F" and "0x1F" are hexadecimal integers, written out
// in decimal; a bare word in any case that spells a reserved word is that
// reserved word. Line counts from 1 across the whole text, Column from 1 in
// each statement; both are where a token starts.
//
// A lexer belongs to one parse on one thread.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "engine/foundations/DataTypes.h"
#include "platform/rtl/Types.h"

class TZDRSQLParams;
class TZDRVariant;

enum TTokenType : Byte {
  tktNone = 0,              // no token (past the end)
  tktString = 1,            // a bare word or an operator symbol
  tktQuotedString = 2,      // a literal in single or double quotes
  tktBracketedString = 3,   // a name in square brackets
  tktInt = 4,               // an integer, decimal or hexadecimal
  tktFloat = 5,             // a number with a decimal point or an exponent
  tktReservedWord = 6,      // a bare word of the reserved-word table
  tktParameter = 7,         // a parameter written with a leading colon
  tktLeftParenthesis = 8,   // "("
  tktRightParenthesis = 9,  // ")"
  tktComma = 10,            // ","
  tktDot = 11,              // "."
  tktBackQuotedString = 12, // a name in back quotes
  tktAssign = 13,           // ":="
};

constexpr int TokenTypeCount = 14;
// "tktNone" .. "tktAssign", by value; messages name a token's kind by these.
extern const std::array<const char*, TokenTypeCount> TokenTypeNames;

// TToken.ReservedWord of a token that is no reserved word (one past the last
// index); as the index of IsReservedWord it stands for any reserved word.
constexpr Word NoReservedWord = ReservedWordCount;

struct TToken {
  TTokenType TokenType = tktNone;
  // Set while the token is read when it began with ":".
  bool ParamPrefix = false;
  Word ReservedWord = NoReservedWord;
  // Without quotes or brackets (a doubled closing character is one), the
  // decimal value of a hexadecimal number, a parameter's name without ":".
  WideString Text;
  // Only on parameters read by a lexer with a parameter list: a copy of the
  // list's value of that name (any case), null when the list has none. The
  // token copies that parsers hold share it, so it outlives the statement's
  // tokens as long as a copy refers to it.
  std::shared_ptr<TZDRVariant> ParamValue;
  Integer Line = 0;
  Integer Column = 0;
};

// The tokens of the current statement and the parsers' cursor into them.
struct TSQLCommand {
  std::vector<TToken> Tokens;
  Integer TokenCount = 0;
  Integer TokenIndex = 0;
};

class TZDRLexer {
public:
  // Params is not owned and may be nullptr. Nothing is read yet.
  TZDRLexer(const WideString& sqlText, TZDRSQLParams* params);
  ~TZDRLexer();
  TZDRLexer(const TZDRLexer&) = delete;
  TZDRLexer& operator=(const TZDRLexer&) = delete;

  // Drops the previous statement's tokens and reads the next statement; the
  // cursor is on its first token. False when that statement has no token:
  // the end of the text, only comments or whitespace, or an empty statement
  // between two ";" (callers stop there, so an empty statement ends the
  // text). A statement whose parentheses or quotes do not close, or with a
  // malformed number, raises 30059 .. 30062 with the place.
  bool NextCommand();

  // The token at the cursor; false past the end. Past the end the token's
  // kind is tktNone and its text, reserved word and value are cleared, while
  // Line and Column keep what the caller's token held, so that an "unexpected
  // end" message points at the token the parser stood on.
  bool PeekToken(TToken& token) const;
  // The token after the cursor, without moving; false past the end.
  bool PeekNextToken(TToken& token) const;
  // PeekNextToken, then the cursor moves on by one (also past the end).
  bool GetNextToken(TToken& token);
  Integer GetTokenIndex() const noexcept { return Command.TokenIndex; }
  // Moves the cursor to Index and answers PeekToken there.
  bool SetTokenIndex(Integer index, TToken& token);
  // Resizes the statement's tokens (new ones empty) and puts the cursor on
  // the first; the DELETE and UPDATE parsers rewrite their tokens this way.
  void SetTokenCount(Integer count);

  // Statement text capture: Begin (no effect while capturing) starts the
  // window at the next statement, past ";" and whitespace; End answers the
  // text from there through the ";" that ended the last statement read, and
  // the line break (or one blank) right after that ";". Text is empty unless
  // capturing and WithText. End stops capturing.
  void BeginStatementText();
  void EndStatementText(bool withText, WideString& text);

  const WideString& SQLText() const noexcept { return FSQLText; }
  TZDRSQLParams* Params() const noexcept { return FParams; }
  Integer TextLength() const noexcept { return FTextLength; }
  // 0-based index of the next character to read: where the next statement
  // starts.
  Integer Position() const noexcept { return FPosition; }
  // -1 before the first statement, then 0, 1, ...
  Integer StatementIndex() const noexcept { return FStatementIndex; }
  Integer Line() const noexcept { return FLine; }
  Integer Column() const noexcept { return FColumn; }
  bool Capturing() const noexcept { return FCapturing; }
  Integer CaptureStart() const noexcept { return FCaptureStart; }

  // The current statement; parsers that rewrite tokens change it directly.
  TSQLCommand Command;

private:
  class TReader;
  void ClearTokens();

  WideString FSQLText;
  TZDRSQLParams* FParams;
  Integer FTextLength;
  Integer FPosition = 0;
  Integer FStatementIndex = -1;
  bool FCapturing = false;
  Integer FCaptureStart = -1;
  Integer FLine = 1;
  Integer FColumn = 1;
};

// The token is a reserved word, and the one of Index unless Index is
// NoReservedWord.
bool IsReservedWord(const TToken& token, Integer index);
// A bare word, a text literal, a bracketed or a back-quoted name.
bool IsNameToken(const TToken& token);
// A reserved word that the expressions read as a keyword where a value is
// read (IsDialectKeywordIndex): NULL, NOW, AND, FROM, ORDER, ... Such a word
// names a column there only in brackets or quotes.
bool IsDialectKeyword(const TToken& token);
// Whether the token can come right after a finished value: the end of the
// statement, ",", ")", ":=", an operator symbol, or a word that goes on from
// a value (FollowsAValueIndex). A reserved word followed by anything else (a
// literal, a name, a number, "(") is read as the function or keyword it is.
bool EndsValue(const TToken& next);
// A token that names a column where a value is read, when a value ends after
// it: a name token, or a reserved word that is no dialect keyword (PAD, MEMO,
// LEVEL, POSITION, TOP, LEFT, ...).
bool IsColumnNameToken(const TToken& token);
// A text literal or a back-quoted name.
bool IsQuotedToken(const TToken& token);
// A text literal with no text.
bool IsEmptyStringToken(const TToken& token);

// Text between Open and Close with every Close inside written twice, as the
// lexer reads it back: EnclosedText(u"a]b", '[', ']') is «[a]]b]».
WideString EnclosedText(const WideString& text, WideChar open, WideChar close);

// A text whose parameters are written "?" rewritten with named parameters:
// every token followed by a blank and every statement by "; ", each "?" as
// ":ZDR_MS_Param0", ":ZDR_MS_Param1", ... across the statements, parameters
// as ":`name`", literals in double quotes and names in their brackets or back
// quotes (closing characters doubled). Comments are dropped and hexadecimal
// numbers come out in decimal. Without any "?" token the text comes back as
// it is. The lexer's errors come through.
WideString ConvertQuestionMarkParams(const WideString& sqlText);
