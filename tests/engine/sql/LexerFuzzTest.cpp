// Randomized tests of the lexer: texts written from known tokens come back
// as those tokens at their places, and arbitrary texts either raise one of
// the lexer's own errors or give tokens that, written out again, read back
// the same.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "engine/foundations/ZDRException.h"
#include "engine/sql/Lexer.h"
#include "engine/values/SQLParams.h"
#include "engine/values/ZDRVariant.h"
#include "platform/rtl/Strings.h"
#include "tests/support/EnvNumber.h"

namespace {

// VX_LEXER_FUZZ_STEPS lengthens the runs (scripts/fuzz), VX_LEXER_FUZZ_SEED
// replays one.
Integer LexerFuzzSteps() {
  // The count drives both tests: the token test runs this many rounds, the arbitrary-text test ten
  // times as many.
  return static_cast<Integer>(EnvNumber("VX_LEXER_FUZZ_STEPS", 2000));
}

// Both tests start their generators from this one number and put it in the trace, so a failure
// report carries what is needed to replay it.
Cardinal LexerFuzzSeed() {
  return static_cast<Cardinal>(EnvNumber("VX_LEXER_FUZZ_SEED", 20240917));
}

std::string Show(const WideString& s) {
  std::string out;
  for (const WideChar c : s) {
    if (c >= 0x20 && c < 0x7F)
      out += static_cast<char>(c);
    else
      out += "\\u" + std::to_string(c) + ";";
  }
  return out;
}

// What one generated token should read back as. Token fills in the kind, text and reserved word,
// the test adds the offset while it builds the text, and Place works out line and column
// afterwards.
struct Expected {
  TTokenType Kind;
  WideString Text;
  Integer ReservedWord = NoReservedWord;
  Integer Offset = 0;  // where the token starts in the text
  Integer Line = 0, Column = 0;
  bool HasValue = false;  // a parameter the list knows
};

// Draws everything from one random engine, so the same seed with the same order of calls gives the
// same texts. Adding or moving a draw changes each text that follows it.
class Generator {
public:
  explicit Generator(Cardinal seed) : FRandom(seed) {}

  // Gives 0 to n - 1. The count n must be above zero, since it is the divisor.
  Integer Below(Integer n) { return static_cast<Integer>(FRandom() % static_cast<Cardinal>(n)); }
  bool OneIn(Integer n) { return Below(n) == 0; }

  // An entry listed twice has twice the chance: the gap list in Token holds the empty string twice
  // among six, so a third of the gaps are empty.
  WideString Pick(std::initializer_list<const char16_t*> items) {
    const Integer k = Below(static_cast<Integer>(items.size()));
    return items.begin()[k];
  }

  // One to eight characters. The result may spell a reserved word or be a lone "?", so callers
  // have to work out the kind from the text.
  WideString Identifier() {
    static const char16_t first[] = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_#@?\u00e9\u4e2d";
    // Once a word has begun it runs on through digits, quotes, an opening bracket and signs such
    // as & or !, which would be tokens of their own at the start of a word.
    static const char16_t rest[] = u"abcdefghijklmnopqrstuvwxyzABCDEFXYZ0123456789_$#@&!~%'\"[`\u00e9";
    // Half the array's byte size is its number of characters, and the 1 taken off leaves out the
    // closing NUL.
    WideString s(1, first[Below(sizeof(first) / 2 - 1)]);
    for (Integer n = Below(8); n > 0; --n) s += rest[Below(sizeof(rest) / 2 - 1)];
    return s;
  }

  // Up to nine characters for the inside of a quoted token, chosen to tempt the lexer: closing
  // quotes, semicolons, line breaks and pieces of comments, all of which must stay plain text
  // there.
  WideString Contents() {
    static const char16_t chars[] = u"ab Z9;:-/*'\"`[]()\r\n\t?$\u00fc\u20ac";
    WideString s;
    for (Integer n = Below(10); n > 0; --n) s += chars[Below(sizeof(chars) / 2 - 1)];
    return s;
  }

  // Gives min to min + 4 digits. With a min of 0 the result may be empty, which is how a float
  // such as "2." comes about.
  WideString Digits(Integer min) {
    WideString s;
    for (Integer n = min + Below(5); n > 0; --n) s += static_cast<WideChar>(u'0' + Below(10));
    return s;
  }

  // Blanks or a comment between two tokens; never empty, and a comment
  // always comes after a blank, so that it cannot join the token before.
  WideString Separator() {
    // Three of the nine draws fall to the default, so a single blank is the most frequent
    // separator.
    switch (Below(9)) {
      case 0:
        return u"\t";
      case 1:
        return u"\r\n";
      case 2:
        return u"\n  ";
      case 3:
        // The semicolon and the lone quote lie inside the comment, so they must neither end the
        // statement nor open a string.
        return u" -- note ; ' \n";
      case 4:
        return u" /* multi\nline ; */ ";
      case 5:
        return u" // note\n";
      default:
        return u" ";
    }
  }

  // One token: its source text goes into Source, what it reads as into E.
  void Token(WideString& source, Expected& e, bool& opensParen, bool& closesParen, Integer depth) {
    // Both flags are cleared first, as just the two parenthesis branches set one of them and the
    // caller adjusts its depth by them.
    opensParen = closesParen = false;
    // The draws 13 and 14 have no case of their own and give a "?", so question marks turn up
    // often enough to exercise the conversion.
    switch (Below(15)) {
      case 0: {
        WideString word = ReservedWordText(Below(ReservedWordCount));
        // The lexer ends a word at "-", so this table entry would come back as three tokens
        // instead of one.
        if (word == u"END-EXEC") word = u"END";
        // Letters are lowered one by one at random, giving words like "SeLEct". The token must
        // still be found as reserved and keep its mixed case as text.
        for (WideChar& c : word)
          if (OneIn(2) && c >= u'A' && c <= u'Z') c = static_cast<WideChar>(c + 32);
        source = word;
        e.Kind = tktReservedWord;
        e.Text = word;
        e.ReservedWord = IndexOfReservedWord(word);
        return;
      }
      case 1: {
        source = Identifier();
        e.Text = source;
        e.ReservedWord = IndexOfReservedWord(source);
        // A random identifier such as "as" or "BY" can be a reserved word by chance, so the lookup
        // decides the kind. A negative index means not found and is turned into NoReservedWord on
        // the next line.
        e.Kind = e.ReservedWord >= 0 ? tktReservedWord : tktString;
        if (e.ReservedWord < 0) e.ReservedWord = NoReservedWord;
        return;
      }
      case 2: {
        const WideString text = Contents();
        // Forms 0 and 1, the single and the double quote, read as the same kind. The back quote
        // and the bracket have kinds of their own, and the bracket alone closes with a different
        // character.
        const Integer form = Below(4);
        const WideChar open = form == 0 ? u'\'' : form == 1 ? u'"' : form == 2 ? u'`' : u'[';
        const WideChar close = form == 3 ? u']' : open;
        // The source has the closing character doubled inside, while the expected text is the
        // plain one: a'b is written 'a''b' and must read as a'b.
        source = EnclosedText(text, open, close);
        e.Kind = form < 2 ? tktQuotedString : form == 2 ? tktBackQuotedString : tktBracketedString;
        e.Text = text;
        return;
      }
      case 3:
        source = Digits(1);
        e.Kind = tktInt;
        e.Text = source;
        return;
      case 4: {
        UInt64 value = (static_cast<UInt64>(FRandom()) << 32) | FRandom();
        // Shifting by 0 to 63 bits spreads the lengths. Without it nearly all values would have 15
        // or 16 hex digits.
        value >>= Below(64);
        static const char16_t hex[] = u"0123456789ABCDEF";
        WideString digits;
        // Takes the lowest four bits first and puts each digit in front, so 31 gives F and then
        // 1F. Zero gives no digit at all, and a bare "$" or "0x" must then read as 0.
        for (UInt64 v = value; v; v >>= 4) {
          WideChar c = hex[v & 15];
          if (c >= u'A' && OneIn(2)) c = static_cast<WideChar>(c + 32);
          digits.insert(digits.begin(), c);
        }
        // Leading zeros may push the number past sixteen digits, which the lexer has to accept as
        // long as the value fits in 64 bits.
        for (Integer zeros = Below(3); zeros > 0; --zeros) digits.insert(digits.begin(), u'0');
        source = (OneIn(2) ? WideString(u"$") : WideString(u"0x")) + digits;
        e.Kind = tktInt;
        // A hex number is expected as its decimal value, so $1F reads as "31".
        const std::string decimal = std::to_string(value);
        e.Text = WideString(decimal.begin(), decimal.end());
        return;
      }
      case 5: {
        // The four shapes are like "2." or "2.5", ".5", "1e5" and "1.5e-3". Unlike hex numbers,
        // floats keep their text as written.
        switch (Below(4)) {
          case 0:
            source = Digits(1) + u"." + Digits(0);
            break;
          case 1:
            source = u"." + Digits(1);
            break;
          case 2:
            source = Digits(1) + Pick({u"e", u"E", u"e+", u"E-", u"e-"}) + Digits(1);
            break;
          default:
            source = Digits(1) + u"." + Digits(1) + Pick({u"E", u"e-"}) + Digits(1);
            break;
        }
        e.Kind = tktFloat;
        e.Text = source;
        return;
      }
      case 6: {
        // Blanks and comments may stand between the colon and the name, and the two must still
        // form one parameter placed at the colon.
        const WideString gap = Pick({u"", u"", u" ", u"\n\t", u" -- c\n", u"/* c */"});
        e.Kind = tktParameter;
        e.HasValue = OneIn(2);
        // The known names differ in case from those in the parameter list, so the lookup must
        // ignore case. The "_q" ending keeps a random name from matching one of the list.
        const WideString name = e.HasValue ? Pick({u"Alpha", u"beta", u"my p", u"x'y"}) : Identifier() + u"_q";
        // A name with a blank would fall apart into several tokens if written bare, so "my p" and
        // "x'y" come enclosed.
        const bool bare = name.find_first_of(u" '") == WideString::npos && OneIn(2);
        if (bare) {
          source = u":" + gap + name;
        } else {
          const WideChar quote = static_cast<WideChar>(Pick({u"'", u"\"", u"`"})[0]);
          source = u":" + gap + EnclosedText(name, quote, quote);
        }
        e.Text = name;
        return;
      }
      case 7:
        source = Pick({u"=", u"<>", u"!=", u"<=", u">=", u"<", u">", u"+", u"-", u"*", u"/", u"||", u"==",
                       u"&&", u"<<", u">>", u"!", u"~", u"|", u"&", u"?"});
        e.Kind = tktString;
        e.Text = source;
        return;
      case 8:
        // The lexer joins ":" and "=" across blanks, so all three spellings read as ":=".
        source = Pick({u":=", u": =", u":\n="});
        e.Kind = tktAssign;
        e.Text = u":=";
        return;
      case 9:
        source = u",";
        e.Kind = tktComma;
        e.Text = source;
        return;
      case 10:
        source = u".";
        e.Kind = tktDot;
        e.Text = source;
        return;
      case 11:
      case 12:
        // A closing parenthesis is written just when one is open, since a surplus one would be a
        // lexer error.
        if (depth > 0 && OneIn(2)) {
          source = u")";
          e.Kind = tktRightParenthesis;
          closesParen = true;
        } else {
          source = u"(";
          e.Kind = tktLeftParenthesis;
          opensParen = true;
        }
        e.Text = source;
        return;
      default:
        source = u"?";
        e.Kind = tktString;
        e.Text = source;
        return;
    }
  }

  std::mt19937 FRandom;
};

// Line and column of every expected token, counted over the text: Column
// restarts at each statement start.
void Place(const WideString& text, const std::vector<Integer>& statementStarts,
           std::vector<std::vector<Expected>>& statements) {
  // Flattens the statements into one list in text order. Offsets rise along it, so a single walk
  // over the text can fill in all places.
  std::vector<Expected*> all;
  for (auto& statement : statements)
    for (Expected& e : statement) all.push_back(&e);
  Integer line = 1, column = 1;
  size_t statement = 0, next = 0;
  const Integer length = static_cast<Integer>(text.size());
  for (Integer i = 0; i <= length; ++i) {
    // The column restarts before tokens at this offset are placed, so a token right after ";" gets
    // column 1. The line goes on counting.
    if (statement < statementStarts.size() && i == statementStarts[statement]) {
      column = 1;
      ++statement;
    }
    for (; next < all.size() && all[next]->Offset == i; ++next) {
      all[next]->Line = line;
      all[next]->Column = column;
    }
    if (i == length) break;
    // A line feed starts a new line, a carriage return takes no column, and anything else, a tab
    // included, takes one.
    if (text[i] == u'\n') {
      ++line;
      column = 1;
    } else if (text[i] != u'\r') {
      ++column;
    }
  }
}

TEST(LexerModelTest, TextsWrittenFromTokensReadBackAsThoseTokens) {
  const Cardinal seed = LexerFuzzSeed();
  SCOPED_TRACE("seed " + std::to_string(seed));
  Generator g(seed);
  TZDRSQLParams params;
  // Each listed parameter gets a value, so a parameter that comes back null was not found in the
  // list.
  const struct {
    const char16_t* Name;
    Integer Value;
  } known[] = {{u"ALPHA", 1}, {u"Beta", 2}, {u"My P", 3}, {u"X'Y", 4}};
  for (const auto& k : known) {
    TZDRSQLParam* p = params.Add();
    p->SetName(k.Name);
    p->SetAsInteger(k.Value);
  }

  const Integer rounds = LexerFuzzSteps();
  for (Integer round = 0; round < rounds; ++round) {
    WideString text = g.OneIn(3) ? g.Separator() : WideString();
    std::vector<std::vector<Expected>> statements;
    std::vector<Integer> statementStarts;
    for (Integer s = 1 + g.Below(4); s > 0; --s) {
      // Each statement starts right after the ";" of the one before.
      statementStarts.push_back(statementStarts.empty() ? 0 : static_cast<Integer>(text.size()));
      std::vector<Expected> tokens;
      Integer depth = 0;
      // After the drawn number of tokens the loop goes on with n at 0 or below until the open
      // parentheses are closed. If the only drawn token is "(", the next pass adds ")".
      for (Integer n = 1 + g.Below(14); n > 0 || depth > 0; --n) {
        Expected e;
        WideString source;
        bool opens = false, closes = false;
        if (n <= 0) {
          source = u")";
          e.Kind = tktRightParenthesis;
          e.Text = source;
          closes = true;
        } else {
          g.Token(source, e, opens, closes, depth);
        }
        depth += opens ? 1 : closes ? -1 : 0;
        // The offset is taken before the source is appended and so points at the token's first
        // character.
        e.Offset = static_cast<Integer>(text.size());
        text += source;
        // Inside parentheses a ";" is skipped and joins nothing across blanks.
        text += depth > 0 && g.OneIn(6) ? WideString(u" ;") + g.Separator() : g.Separator();
        tokens.push_back(e);
      }
      statements.push_back(tokens);
      // The last statement goes without a semicolon about half the time, as the end of the text
      // must end a statement too. A line break after ";" already counts towards the next
      // statement.
      if (s > 1 || g.OneIn(2)) text += g.OneIn(2) ? u";" : u";\r\n";
    }
    Place(text, statementStarts, statements);
    SCOPED_TRACE("text " + Show(text));

    TZDRLexer lexer(text, &params);
    for (size_t s = 0; s < statements.size(); ++s) {
      // Capturing has to begin before NextCommand reads the statement and is ended right after it,
      // so the captured text covers just this one.
      lexer.BeginStatementText();
      ASSERT_TRUE(lexer.NextCommand()) << "statement " << s;
      WideString captured;
      lexer.EndStatementText(true, captured);
      const std::vector<Expected>& want = statements[s];
      // Has to stop the test on a mismatch, because the loop below indexes the tokens by the
      // expected count.
      ASSERT_EQ(lexer.Command.TokenCount, static_cast<Integer>(want.size())) << "statement " << s;
      for (size_t k = 0; k < want.size(); ++k) {
        const TToken& t = lexer.Command.Tokens[k];
        SCOPED_TRACE("statement " + std::to_string(s) + " token " + std::to_string(k) + " " + Show(want[k].Text));
        EXPECT_EQ(t.TokenType, want[k].Kind);
        EXPECT_EQ(Show(t.Text), Show(want[k].Text));
        EXPECT_EQ(t.ReservedWord, want[k].ReservedWord);
        EXPECT_EQ(t.Line, want[k].Line);
        EXPECT_EQ(t.Column, want[k].Column);
        if (t.TokenType == tktParameter) {
          ASSERT_NE(t.ParamValue, nullptr);
          // With a parameter list given, an unknown name still gets a value object, one holding
          // null.
          EXPECT_EQ(!t.ParamValue->IsNull(), want[k].HasValue);
        } else {
          EXPECT_EQ(t.ParamValue, nullptr);
        }
      }
      // The captured text of a statement is that statement again.
      TZDRLexer again(captured, nullptr);
      ASSERT_TRUE(again.NextCommand()) << Show(captured);
      ASSERT_EQ(again.Command.TokenCount, lexer.Command.TokenCount) << Show(captured);
      for (size_t k = 0; k < want.size(); ++k) EXPECT_EQ(again.Command.Tokens[k].Text, lexer.Command.Tokens[k].Text);
      // Another statement here would mean that the capture ran into the text of the next one.
      EXPECT_FALSE(again.NextCommand());
      // The EXPECT checks let the test run on, so it stops here rather than report the same
      // trouble for thousands of rounds.
      if (::testing::Test::HasFailure()) return;
    }
    EXPECT_FALSE(lexer.NextCommand());

    // With its question marks named, the text reads as the same tokens.
    const WideString converted = ConvertQuestionMarkParams(text);
    // Counts across all statements of the text, as the names given to question marks do not start
    // again at 0 after a semicolon.
    Integer marks = 0;
    TZDRLexer reread(converted, nullptr);
    for (const std::vector<Expected>& want : statements) {
      ASSERT_TRUE(reread.NextCommand()) << Show(converted);
      ASSERT_EQ(reread.Command.TokenCount, static_cast<Integer>(want.size())) << Show(converted);
      for (size_t k = 0; k < want.size(); ++k) {
        const TToken& t = reread.Command.Tokens[k];
        // Just a "?" standing as its own token is renamed. One inside quotes has another kind, and
        // one within a word such as "?ab" has another text.
        if (want[k].Kind == tktString && want[k].Text == u"?") {
          EXPECT_EQ(t.TokenType, tktParameter);
          EXPECT_EQ(t.Text, u"ZDR_MS_Param" + AnsiToWide(std::to_string(marks++)));
        } else {
          EXPECT_EQ(t.TokenType, want[k].Kind);
          EXPECT_EQ(Show(t.Text), Show(want[k].Text));
        }
      }
    }
    EXPECT_FALSE(reread.NextCommand());
    // Without a question mark the text must come back unchanged, comments and spacing included.
    if (marks == 0) {
      EXPECT_EQ(converted, text);
    }
    if (::testing::Test::HasFailure()) return;
  }
}

// A token written so that it reads back alone as itself.
WideString Written(const TToken& t) {
  // The default branch writes the text as it is: a hex number is already decimal by then, and
  // words and symbols read as themselves. Double-quoted strings come out in single quotes, which
  // give the same kind.
  switch (t.TokenType) {
    case tktQuotedString:
      return EnclosedText(t.Text, u'\'', u'\'');
    case tktBackQuotedString:
      return EnclosedText(t.Text, u'`', u'`');
    case tktBracketedString:
      return EnclosedText(t.Text, u'[', u']');
    case tktParameter:
      // The name is enclosed because it may hold blanks or signs that would end a bare one.
      return u": " + EnclosedText(t.Text, u'"', u'"');
    default:
      return t.Text;
  }
}

// Error is the native code of the exception that ended the reading, or 0. Statements read before
// an error are kept.
struct Lexed {
  std::vector<std::vector<TToken>> Statements;
  Integer Error = 0;
};

// Reads until NextCommand returns false or throws. Exceptions of other types pass through and fail
// the caller's ASSERT_NO_THROW.
Lexed LexAll(const WideString& text) {
  Lexed result;
  TZDRLexer lexer(text, nullptr);
  try {
    while (lexer.NextCommand()) result.Statements.push_back(lexer.Command.Tokens);
  } catch (const EZDRException& e) {
    result.Error = e.NativeError;
  }
  return result;
}

// Text reads back as the statements of First, kind, text and reserved word
// of each token; a "?" may have become a parameter.
void ExpectSameTokens(const Lexed& first, const WideString& text, bool questionMarksNamed) {
  // Line and column are left out of the comparison, since rewriting moves the tokens. A failed
  // ASSERT leaves just this function, so the caller checks HasFailure itself.
  SCOPED_TRACE("written " + Show(text));
  const Lexed again = LexAll(text);
  ASSERT_EQ(again.Error, 0);
  ASSERT_EQ(again.Statements.size(), first.Statements.size());
  for (size_t s = 0; s < first.Statements.size(); ++s) {
    ASSERT_EQ(again.Statements[s].size(), first.Statements[s].size());
    for (size_t k = 0; k < first.Statements[s].size(); ++k) {
      const TToken& a = first.Statements[s][k];
      const TToken& b = again.Statements[s][k];
      if (questionMarksNamed && a.TokenType == tktString && a.Text == u"?") {
        EXPECT_EQ(b.TokenType, tktParameter);
        continue;
      }
      EXPECT_EQ(b.TokenType, a.TokenType);
      EXPECT_EQ(Show(b.Text), Show(a.Text));
      EXPECT_EQ(b.ReservedWord, a.ReservedWord);
    }
  }
}

TEST(LexerFuzzTest, AnyTextGivesTokensThatReadBackTheSameOrALexerError) {
  const Cardinal seed = LexerFuzzSeed();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  static const char16_t alphabet[] =
      u"'\"`[]();:=<>!~|&-+*/.,$?% \t\r\n0123456789abcdefxXEeGz_#@";
  const Integer alphabetSize = sizeof(alphabet) / 2 - 1;
  const Integer rounds = LexerFuzzSteps() * 10;
  Integer lexedWithoutError = 0;
  for (Integer round = 0; round < rounds; ++round) {
    WideString text;
    for (Integer n = static_cast<Integer>(random() % 40); n > 0; --n) {
      const Cardinal r = random();
      // The low four bits choose between the two sources, one time in sixteen an arbitrary code
      // unit, and higher bits pick the character, so the two choices do not share bits.
      if (r % 16 == 0)
        text += static_cast<WideChar>(r >> 16);  // any code unit: NUL, surrogates, letters
      else
        text += alphabet[(r >> 8) % alphabetSize];
    }
    SCOPED_TRACE("text " + Show(text));
    Lexed first;
    ASSERT_NO_THROW(first = LexAll(text));
    // The range covers a missing or unexpected parenthesis, an unterminated string and an invalid
    // number. Such a text has no complete token list to compare, so the round ends here.
    if (first.Error != 0) {
      EXPECT_GE(first.Error, 30059);
      EXPECT_LE(first.Error, 30062);
      continue;
    }
    ++lexedWithoutError;

    // The blank after each token keeps neighbours apart: "<" and ">" written together would read
    // back as "<>".
    WideString joined;
    for (const auto& statement : first.Statements) {
      for (const TToken& t : statement) joined += Written(t) + u" ";
      joined += u";\n";
    }
    ExpectSameTokens(first, joined, false);
    // ConvertQuestionMarkParams writes its own forms, which read back alike.
    WideString converted;
    ASSERT_NO_THROW(converted = ConvertQuestionMarkParams(text));
    ExpectSameTokens(first, converted, true);
    if (::testing::Test::HasFailure()) return;
  }
  // The alphabet must leave enough texts that lex for the property to bite.
  EXPECT_GT(lexedWithoutError, rounds / 10);
}

}  // namespace
