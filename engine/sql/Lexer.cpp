/*
 * Cuts SQL text into statements and tokens, one statement for each NextCommand call. Such a call
 * drops the old tokens, runs a new reader from the lexer's position and fills Command, through
 * which the peek and move calls then step. The reader is a state machine: StartToken picks a mode
 * from a token's first character, Continue or ReadQuoted feeds it, and Finish settles its kind and
 * value. Position and line live in the lexer and carry over between statements, while parenthesis
 * depth and quote state live in the reader and start anew. The free functions near the end
 * classify tokens and write them back as SQL text.
 */
#include "engine/sql/Lexer.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/foundations/EngineUtils.h"
#include "engine/foundations/ZDRException.h"
#include "engine/values/SQLParams.h"
#include "engine/values/ZDRVariant.h"

// Indexed by the numeric value of TTokenType, so the order must follow the enum; a kind added
// there needs its name at the same place here and a larger TokenTypeCount.
const std::array<const char*, TokenTypeCount> TokenTypeNames = {
    "tktNone",      "tktString",          "tktQuotedString",     "tktBracketedString", "tktInt",
    "tktFloat",     "tktReservedWord",    "tktParameter",        "tktLeftParenthesis", "tktRightParenthesis",
    "tktComma",     "tktDot",             "tktBackQuotedString", "tktAssign",
};

namespace {

bool IsBlank(WideChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

bool IsDigit(WideChar c) { return c >= u'0' && c <= u'9'; }

// The hexadecimal digit's value, or -1.
int HexDigitValue(WideChar c) {
  if (IsDigit(c)) return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

// Characters that end any unquoted token in progress and start one of their
// own. "." ends all but numbers, "+" and "-" all but an exponent.
bool IsDelimiter(WideChar c) {
  switch (c) {
    case u'>':
    case u'<':
    case u'=':
    case u'(':
    case u')':
    case u',':
    case u'/':
    case u'*':
    case u':':
    case u'|':
      return true;
    default:
      return false;
  }
}

// Whether a bare word goes on with C.
bool ContinuesWord(WideChar c) {
  // Quotes and brackets are not listed, so within a word already begun they are ordinary
  // characters.
  return !IsBlank(c) && !IsDelimiter(c) && c != u'.' && c != u'+' && c != u'-' && c != u';';
}

// The operator symbols: the characters that may follow the first one to
// make a two-character symbol ("" for a symbol of one character only);
// nullptr for a character that starts no symbol.
const char16_t* SymbolSeconds(WideChar c) {
  switch (c) {
    case u'!':
    case u'=':
      return u"=";
    case u'|':
      return u"|";
    case u'&':
      return u"&";
    case u'<':
      return u"=><";
    case u'>':
      return u"=>";
    case u'~':
    case u'-':
    case u'+':
    case u'*':
    case u'/':
      return u"";
    default:
      return nullptr;
  }
}

WideString DecimalText(UInt64 value) {
  // std::to_string yields ASCII digits only, so widening them one by one to 16-bit characters
  // loses nothing.
  const std::string digits = std::to_string(value);
  return WideString(digits.begin(), digits.end());
}

}  // namespace

// Reads one statement from the lexer's position into its Command.
class TZDRLexer::TReader {
public:
  // S refers to the lexer's own text and the position, line and column are changed directly in L,
  // so a reader must not outlive its lexer.
  explicit TReader(TZDRLexer& lexer) : L(lexer), S(lexer.FSQLText), N(lexer.FTextLength) {}

  void ReadStatement() {
    // The line number is not reset here, only the column: in "a; b" the blank after the ";" is
    // column 1 and b is column 2.
    L.FColumn = 1;
    while (L.FPosition < N) {
      const WideChar c = S[L.FPosition];
      // This test has to come first, so that comment marks, ";" and blanks inside quotes stay
      // plain text.
      if (FMode == TMode::Quoted) {
        ReadQuoted(c);
        continue;
      }
      if (AtComment()) {
        Finish();
        SkipComment();
        continue;
      }
      if (c == u';') {
        // Inside parentheses a ";" is skipped without ending anything, so a
        // parameter list may be separated by it.
        if (FDepth <= 0) {
          // The last token is pushed and the position left just past the ";", where the next
          // statement starts and where EndStatementText looks back for it.
          Finish();
          Advance();
          break;
        }
        Advance();
        continue;
      }
      if (IsBlank(c)) {
        Finish();
        Advance();
        continue;
      }
      // When Continue answers false it has already pushed the old token, so the same character
      // goes on to StartToken: in "a=1" the "=" first ends a and then becomes a symbol.
      if (FMode != TMode::None && Continue(c)) continue;
      StartToken(c);
    }
    // A quote still open at the end of the text is not pushed. Parenthesis errors are raised ahead
    // of the unterminated string when both apply.
    const bool quoteOpen = FMode == TMode::Quoted;
    if (!quoteOpen) Finish();
    if (FDepth > 0)
      throw EZDRException::CreateFmt(30059, "Missing symbol ')' at line %d, column %d", FOpenLine, FOpenColumn);
    if (FDepth < 0)
      throw EZDRException::CreateFmt(30060, "Unexpected symbol ')' found at line %d, column %d", FCloseLine,
                                     FCloseColumn);
    // Parentheses that close before they open, as in ") (", balance in the
    // count but not in the text; the parsers rely on the lexer for balance.
    if (FUnmatchedClose)
      throw EZDRException::CreateFmt(30060, "Unexpected symbol ')' found at line %d, column %d", FUnmatchedLine,
                                     FUnmatchedColumn);
    if (quoteOpen)
      throw EZDRException::CreateFmt(30061, "Unterminated string at line %d, column %d", FQuoteLine, FQuoteColumn);
  }

private:
  // None means that no token is in progress. Dot is a lone "." that may still turn into a number.
  enum class TMode { None, Word, Number, HexNumber, Dot, Quoted };

  // The bounds check makes looking ahead from the last character answer false instead of reading
  // past the text.
  bool HasAt(Integer i, WideChar c) const { return i < N && S[i] == c; }
  bool NextIs(WideChar c) const { return HasAt(L.FPosition + 1, c); }

  // Consumes the character at the position: a line feed starts a line, a
  // carriage return counts for nothing, any other character is a column.
  void Advance() {
    // The caller must have made sure that the position is below N.
    const WideChar c = S[L.FPosition++];
    if (c == u'\n') {
      ++L.FLine;
      L.FColumn = 1;
    } else if (c != u'\r') {
      ++L.FColumn;
    }
  }

  bool AtComment() const {
    const WideChar c = S[L.FPosition];
    return (c == u'-' && NextIs(u'-')) || (c == u'/' && (NextIs(u'/') || NextIs(u'*')));
  }

  void SkipComment() {
    if (S[L.FPosition] == u'/' && NextIs(u'*')) {
      Advance();
      Advance();
      while (L.FPosition < N) {
        if (S[L.FPosition] == u'*' && NextIs(u'/')) {
          Advance();
          Advance();
          return;
        }
        Advance();
      }
      // Without a closing mark the comment takes the rest of the text, and no error is raised.
      return;
    }
    while (L.FPosition < N) {
      const WideChar c = S[L.FPosition];
      Advance();
      // The line feed is consumed as well, so reading goes on at column 1 of the next line.
      if (c == u'\n') return;
    }
  }

  void Begin(TTokenType kind, TMode mode) {
    // Must run before the token's first character is consumed, because the place is taken from the
    // lexer's current line and column.
    FToken = TToken();
    FToken.TokenType = kind;
    FToken.Line = L.FLine;
    FToken.Column = L.FColumn;
    FMode = mode;
  }

  void BeginQuoted(TTokenType kind, WideChar close) {
    // Unlike Begin this keeps the token as it is, so a parameter's ":" and prefix flag survive.
    // The quote's place is stored apart from the token's, which for a parameter is that of the
    // colon.
    FToken.TokenType = kind;
    FMode = TMode::Quoted;
    FClose = close;
    FQuoteLine = L.FLine;
    FQuoteColumn = L.FColumn;
    Advance();
  }

  // A token complete in itself: the next Length characters.
  void Emit(TTokenType kind, Integer length) {
    Begin(kind, TMode::None);
    // The text is cut out first, since the loop below moves the position.
    FToken.Text = S.substr(static_cast<size_t>(L.FPosition), static_cast<size_t>(length));
    for (Integer k = 0; k < length; ++k) Advance();
    Push();
  }

  // A symbol of one character, or of two when the second is one of Seconds.
  void EmitSymbol(const char16_t* seconds) {
    // With "<=" the second character is in the list for "<", so the length becomes 2; with "<5" it
    // stays 1. An empty list never enters the loop.
    Integer length = 1;
    if (L.FPosition + 1 < N)
      for (const char16_t* s = seconds; *s; ++s)
        if (S[L.FPosition + 1] == *s) length = 2;
    Emit(tktString, length);
  }

  void Push() {
    L.Command.Tokens.push_back(std::move(FToken));
    // The token was moved from, so it is set back to a known empty state before the next one.
    FToken = TToken();
    FMode = TMode::None;
  }

  void Append(WideChar c) {
    FToken.Text.push_back(c);
    Advance();
  }

  void StartToken(WideChar c) {
    switch (c) {
      case u':':
        StartAfterColon();
        return;
      case u'\'':
      case u'"':
        Begin(tktQuotedString, TMode::None);
        // Both quote characters give the same kind, but C itself must close the literal, so a
        // single quote inside double quotes needs no doubling.
        BeginQuoted(tktQuotedString, c);
        return;
      case u'`':
        Begin(tktBackQuotedString, TMode::None);
        BeginQuoted(tktBackQuotedString, c);
        return;
      case u'[':
        Begin(tktBracketedString, TMode::None);
        BeginQuoted(tktBracketedString, u']');
        return;
      case u'$':
        Begin(tktInt, TMode::HexNumber);
        // The "$" is not stored in the text, because Finish writes the text from this value.
        FHexValue = 0;
        FHexDigits = 0;
        Advance();
        return;
      case u'(':
        ++FDepth;
        FOpenLine = L.FLine;
        FOpenColumn = L.FColumn;
        Emit(tktLeftParenthesis, 1);
        return;
      case u')':
        --FDepth;
        FCloseLine = L.FLine;
        FCloseColumn = L.FColumn;
        if (FDepth < 0 && !FUnmatchedClose) {
          FUnmatchedClose = true;
          FUnmatchedLine = L.FLine;
          FUnmatchedColumn = L.FColumn;
        }
        Emit(tktRightParenthesis, 1);
        return;
      case u',':
        Emit(tktComma, 1);
        return;
      case u'.':
        Begin(tktDot, TMode::Dot);
        Append(c);
        return;
      default:
        break;
    }
    if (const char16_t* seconds = SymbolSeconds(c)) {
      EmitSymbol(seconds);
      return;
    }
    if (IsDigit(c)) {
      Begin(tktInt, TMode::Number);
    } else {
      // Whatever no case above has taken starts a word, "?" included; ConvertQuestionMarkParams
      // relies on getting it as a bare token.
      Begin(tktString, TMode::Word);
    }
    Append(c);
  }

  // ":" with blanks (and comments, and inside parentheses ";") after it: an
  // assignment, a parameter whose name is a word or quoted, or a colon alone
  // when no name can follow.
  void StartAfterColon() {
    // Started before the colon is consumed, so the token's place is the colon's even when blanks
    // or comments precede the name.
    Begin(tktString, TMode::None);
    Advance();
    while (L.FPosition < N) {
      if (IsBlank(S[L.FPosition]) || (S[L.FPosition] == u';' && FDepth > 0))
        Advance();
      else if (AtComment())
        SkipComment();
      else
        break;
    }
    // The zero only fills in at the end of the text; the tests below check the position as well,
    // so a real zero character is not mistaken for the end.
    const WideChar c = L.FPosition < N ? S[L.FPosition] : u'\0';
    if (L.FPosition < N && c == u'=') {
      Advance();
      FToken.TokenType = tktAssign;
      FToken.Text = u":=";
      Push();
      return;
    }
    // The colon stays the first character of the text until Finish cuts it off a parameter. If no
    // name follows, it is pushed as the whole token.
    FToken.Text = u":";
    if (L.FPosition < N && (c == u'\'' || c == u'"' || c == u'`')) {
      FToken.ParamPrefix = true;
      BeginQuoted(c == u'`' ? tktBackQuotedString : tktQuotedString, c);
      return;
    }
    // A digit may start the name, so ":1" is the parameter 1. A bracket may not: ":[a]" gives a
    // lone colon and then a bracketed name.
    if (L.FPosition < N && ContinuesWord(c) && c != u'[') {
      FToken.ParamPrefix = true;
      FMode = TMode::Word;
      Append(c);
      return;
    }
    Push();
  }

  void ReadQuoted(WideChar c) {
    if (c != FClose) {
      Append(c);
      return;
    }
    // In 'it''s' the first quote of the pair is stored and the second stepped over, with the token
    // still open.
    if (NextIs(FClose)) {
      Append(c);
      Advance();
      return;
    }
    Advance();
    Finish();
  }

  [[noreturn]] void InvalidNumericSymbol(WideChar c) {
    // C has not been consumed yet, so the place reported is that of the bad character and not the
    // start of the number.
    throw EZDRException::CreateFmt(30062, "Invalid numeric symbol '%s' at line %d, column %d", WideString(1, c),
                                   L.FLine, L.FColumn);
  }

  // Takes C into the token in progress; otherwise ends that token and answers
  // false, so that C starts the next one.
  bool Continue(WideChar c) {
    switch (FMode) {
      case TMode::Word:
        if (!ContinuesWord(c)) break;
        Append(c);
        return true;
      case TMode::Dot:
        if (!IsDigit(c)) break;
        // The kind is still tktDot here; for ".5" Finish finds the point in the text and makes it
        // tktFloat.
        FMode = TMode::Number;
        Append(c);
        return true;
      case TMode::Number:
        if (IsDelimiter(c)) break;
        // A sign belongs to the number only right after an exponent letter: "1e-5" is one token,
        // while "1-5" ends the number at the "-".
        if (c == u'+' || c == u'-') {
          const WideChar last = FToken.Text.back();
          if (last != u'E' && last != u'e') break;
          Append(c);
          return true;
        }
        if (c == u'.' || HexDigitValue(c) >= 0) {
          Append(c);
          return true;
        }
        // Only "0x" opens a hexadecimal number; "12x5" is no number at all.
        if (c == u'x' && FToken.Text == u"0") {
          // The "0" already collected is dropped, as Finish replaces the text with the decimal
          // value.
          FToken.Text.clear();
          FMode = TMode::HexNumber;
          FHexValue = 0;
          FHexDigits = 0;
          Advance();
          return true;
        }
        // Does not return, so control cannot run on into the hexadecimal case.
        InvalidNumericSymbol(c);
      case TMode::HexNumber: {
        // "E" is a digit here, so a sign after it is an operator.
        if (IsDelimiter(c) || c == u'+' || c == u'-') break;
        const int digit = HexDigitValue(c);
        if (digit < 0) InvalidNumericSymbol(c);
        // Leading zeros are consumed without being counted, so "$00FF" has two significant digits
        // and any number of zeros may precede sixteen others.
        if (FHexDigits > 0 || digit > 0) {
          // A seventeenth significant digit would not fit 64 bits.
          if (FHexDigits == 16) InvalidNumericSymbol(c);
          // For "$1F" the value goes from 0 to 1 and then to 1 * 16 + 15 = 31, so the token's text
          // becomes "31".
          FHexValue = (FHexValue << 4) | static_cast<UInt64>(digit);
          ++FHexDigits;
        }
        Advance();
        return true;
      }
      // ReadStatement does not call Continue in these two modes; the labels only complete the
      // switch.
      case TMode::None:
      case TMode::Quoted:
        break;
    }
    Finish();
    return false;
  }

  // Ends the token in progress: numbers take their kind and value,
  // parameters lose their colon, bare reserved words are recognised.
  void Finish() {
    switch (FMode) {
      // With nothing in progress this does nothing, which lets ReadStatement call it at each
      // blank, comment and ";".
      case TMode::None:
        return;
      case TMode::Number:
        if (FToken.Text.find(u'.') != WideString::npos || FToken.Text.find_first_of(u"Ee") != WideString::npos)
          FToken.TokenType = tktFloat;
        break;
      case TMode::HexNumber:
        FToken.Text = DecimalText(FHexValue);
        break;
      case TMode::Word:
      case TMode::Dot:
      case TMode::Quoted:
        break;
    }
    TToken& t = FToken;
    if (t.ParamPrefix &&
        (t.TokenType == tktString || t.TokenType == tktQuotedString || t.TokenType == tktBackQuotedString)) {
      t.TokenType = tktParameter;
      // Removes the ":" that StartAfterColon put in front of the name.
      t.Text.erase(0, 1);
      if (L.FParams) {
        // A name the list does not have still gets a default-constructed value, so on a parameter
        // token a null pointer means that the lexer had no list.
        t.ParamValue = std::make_shared<TZDRVariant>();
        if (const TZDRSQLParam* param = L.FParams->FindParam(t.Text)) t.ParamValue->Assign(*param, true);
      }
    } else if (t.TokenType == tktString) {
      // Reached only by bare words: quoted and bracketed names have other kinds and parameters
      // took the branch above, so ":order" and a back-quoted select remain names.
      const Integer index = IndexOfReservedWord(t.Text);
      if (index >= 0) {
        t.TokenType = tktReservedWord;
        t.ReservedWord = static_cast<Word>(index);
      }
    }
    Push();
  }

  TZDRLexer& L;
  const WideString& S;
  const Integer N;

  TToken FToken;
  TMode FMode = TMode::None;
  // Meaningful only in Quoted mode.
  WideChar FClose = 0;
  UInt64 FHexValue = 0;
  // Significant digits so far; sixteen of them fill the 64 bits of FHexValue.
  int FHexDigits = 0;
  // Opening minus closing parentheses so far; it goes below zero when one closes too early.
  Integer FDepth = 0;
  Integer FOpenLine = 0, FOpenColumn = 0;
  Integer FCloseLine = 0, FCloseColumn = 0;
  bool FUnmatchedClose = false;
  Integer FUnmatchedLine = 0, FUnmatchedColumn = 0;
  Integer FQuoteLine = 0, FQuoteColumn = 0;
};

TZDRLexer::TZDRLexer(const WideString& sqlText, TZDRSQLParams* params)
    : FSQLText(sqlText), FParams(params), FTextLength(static_cast<Integer>(sqlText.size())) {}

TZDRLexer::~TZDRLexer() {
  WipeWideString(FSQLText, true);
  ClearTokens();
}

void TZDRLexer::ClearTokens() {
  // Clearing the vector alone would drop the texts without passing them to WipeWideString.
  // Resetting ParamValue gives up only this token's share, so copies held elsewhere keep the
  // value.
  for (TToken& token : Command.Tokens) {
    WipeWideString(token.Text, true);
    token.ParamValue.reset();
  }
  Command.Tokens.clear();
  Command.TokenCount = 0;
  Command.TokenIndex = 0;
}

bool TZDRLexer::NextCommand() {
  ClearTokens();
  // Counted before reading, so empty and failing statements take an index too.
  ++FStatementIndex;
  try {
    TReader(*this).ReadStatement();
  } catch (...) {
    // No half-read statement is left behind for the parsers. The position is not put back and
    // stays where reading stopped.
    ClearTokens();
    throw;
  }
  Command.TokenCount = static_cast<Integer>(Command.Tokens.size());
  Command.TokenIndex = 0;
  return Command.TokenCount > 0;
}

namespace {

bool TokenAt(const TSQLCommand& command, Integer index, TToken& token) {
  // Tokens and TokenCount are public and can be changed separately, so the smaller of the two
  // bounds the access.
  const Integer count = std::min(command.TokenCount, static_cast<Integer>(command.Tokens.size()));
  if (index >= 0 && index < count) {
    token = command.Tokens[static_cast<size_t>(index)];
    return true;
  }
  // The fields are cleared one by one because assigning a new TToken would also reset Line and
  // Column.
  token.TokenType = tktNone;
  token.ParamPrefix = false;
  token.ReservedWord = NoReservedWord;
  token.Text.clear();
  token.ParamValue.reset();
  return false;
}

}  // namespace

bool TZDRLexer::PeekToken(TToken& token) const { return TokenAt(Command, Command.TokenIndex, token); }

bool TZDRLexer::PeekNextToken(TToken& token) const {
  // At INT32_MAX the index stays put instead of overflowing, and TokenAt answers false, since no
  // count exceeds that value.
  return TokenAt(Command, Command.TokenIndex < INT32_MAX ? Command.TokenIndex + 1 : INT32_MAX, token);
}

bool TZDRLexer::GetNextToken(TToken& token) {
  // Reads the token after the cursor, so straight after NextCommand this yields the second token;
  // the first comes from PeekToken.
  const bool found = PeekNextToken(token);
  if (Command.TokenIndex < INT32_MAX) ++Command.TokenIndex;
  return found;
}

bool TZDRLexer::SetTokenIndex(Integer index, TToken& token) {
  // Stored without a check: an index outside the statement just answers false, and after -1 the
  // next GetNextToken yields the first token.
  Command.TokenIndex = index;
  return PeekToken(token);
}

void TZDRLexer::SetTokenCount(Integer count) {
  count = std::max(count, 0);
  // Tokens about to be cut off are wiped before the resize destroys them; when the statement
  // grows, the loop does not run.
  for (size_t k = static_cast<size_t>(count); k < Command.Tokens.size(); ++k) {
    WipeWideString(Command.Tokens[k].Text, true);
    Command.Tokens[k].ParamValue.reset();
  }
  Command.Tokens.resize(static_cast<size_t>(count));
  Command.TokenCount = count;
  Command.TokenIndex = 0;
}

void TZDRLexer::BeginStatementText() {
  if (FCapturing) return;
  FCapturing = true;
  FCaptureStart = FPosition;
  // Only ";" and blanks are skipped, so a comment ahead of the statement is part of the captured
  // text.
  while (FCaptureStart < FTextLength) {
    const WideChar c = FSQLText[static_cast<size_t>(FCaptureStart)];
    if (c != u';' && !IsBlank(c)) break;
    ++FCaptureStart;
  }
}

void TZDRLexer::EndStatementText(bool withText, WideString& text) {
  text.clear();
  if (FCapturing && withText) {
    Integer end = std::min(FPosition, FTextLength);
    // Begin may have moved the start past the position, so if nothing has been read since, the
    // text stays empty.
    if (end > FCaptureStart) {
      // The ";" that ended the statement belongs to it, and so does the line
      // break after it; the next statement's first character does not.
      if (FSQLText[static_cast<size_t>(end - 1)] == u';' && end < FTextLength &&
          IsBlank(FSQLText[static_cast<size_t>(end)])) {
        // In "a;\r\nb" the position after the first statement is 2; the carriage return makes the
        // end 3 and the line feed makes it 4, so the text ends with the whole line break.
        ++end;
        if (FSQLText[static_cast<size_t>(end - 1)] == u'\r' && end < FTextLength &&
            FSQLText[static_cast<size_t>(end)] == u'\n')
          ++end;
      }
      text = FSQLText.substr(static_cast<size_t>(FCaptureStart), static_cast<size_t>(end - FCaptureStart));
    }
  }
  // Capturing ends even when no text was asked for, so the next Begin opens a new window.
  FCapturing = false;
  FCaptureStart = -1;
}

bool IsReservedWord(const TToken& token, Integer index) {
  return token.TokenType == tktReservedWord && (index == NoReservedWord || token.ReservedWord == index);
}

bool IsNameToken(const TToken& token) {
  return token.TokenType == tktString || token.TokenType == tktQuotedString ||
         token.TokenType == tktBracketedString || token.TokenType == tktBackQuotedString;
}

bool IsDialectKeyword(const TToken& token) {
  return token.TokenType == tktReservedWord && IsDialectKeywordIndex(token.ReservedWord);
}

bool EndsValue(const TToken& next) {
  switch (next.TokenType) {
    case tktNone:
    case tktComma:
    case tktRightParenthesis:
    case tktAssign:
      return true;
    case tktString:
      // Only the first character is looked at, so "<=" and "||" count through "<" and "|".
      return !next.Text.empty() && std::u16string_view(u"=<>!+-*/%|&^~").find(next.Text[0]) != std::u16string_view::npos;
    case tktReservedWord:
      return FollowsAValueIndex(next.ReservedWord);
    default:
      return false;
  }
}

bool IsColumnNameToken(const TToken& token) {
  return IsNameToken(token) || (token.TokenType == tktReservedWord && !IsDialectKeyword(token));
}

bool IsQuotedToken(const TToken& token) {
  return token.TokenType == tktQuotedString || token.TokenType == tktBackQuotedString;
}

bool IsEmptyStringToken(const TToken& token) { return token.TokenType == tktQuotedString && token.Text.empty(); }

WideString EnclosedText(const WideString& text, WideChar open, WideChar close) {
  WideString result(1, open);
  // Room for the text and its two delimiters; doubled characters may make the string grow further.
  result.reserve(text.size() + 2);
  for (const WideChar c : text) {
    result.push_back(c);
    // Open is not doubled when it differs from Close, since inside brackets the reader takes "["
    // as plain text.
    if (c == close) result.push_back(c);
  }
  result.push_back(close);
  return result;
}

WideString ConvertQuestionMarkParams(const WideString& sqlText) {
  TZDRLexer lexer(sqlText, nullptr);
  WideString result;
  // Starts at -1 so that the first "?" is number 0 and a value still negative at the end shows
  // that none was found.
  Integer counter = -1;
  while (lexer.NextCommand()) {
    for (const TToken& token : lexer.Command.Tokens) {
      switch (token.TokenType) {
        case tktParameter:
          result += u':';
          // Back quotes let a name with blanks or symbols survive being read again.
          result += EnclosedText(token.Text, u'`', u'`');
          break;
        case tktString:
          // A question mark inside a literal or a quoted name has another token kind and is left
          // alone.
          if (token.Text == u"?") {
            ++counter;
            // The text "a = ?" comes out as "a = :ZDR_MS_Param0 ; ".
            result += u":ZDR_MS_Param";
            result += DecimalText(static_cast<UInt64>(counter));
          } else {
            result += token.Text;
          }
          break;
        case tktQuotedString:
          // Single-quoted literals also come out in double quotes, so a double quote inside them
          // is written twice.
          result += EnclosedText(token.Text, u'"', u'"');
          break;
        case tktBackQuotedString:
          result += EnclosedText(token.Text, u'`', u'`');
          break;
        case tktBracketedString:
          // A "]" in the name is doubled, or the name would end early and the
          // rest of it read as SQL.
          result += EnclosedText(token.Text, u'[', u']');
          break;
        default:
          result += token.Text;
          break;
      }
      // The blank keeps neighbouring tokens from running together when the result is read again.
      result += u' ';
    }
    result += u"; ";
  }
  return counter >= 0 ? result : sqlText;
}
