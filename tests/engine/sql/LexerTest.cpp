/*
 * Checks the lexer against hand-written expectations: token kinds and texts, reserved word
 * indices, places, parameter values, error messages, the token cursor and the capture of statement
 * text. Most tests go through a few helpers that read a text statement by statement, copy the
 * tokens out and turn them into one string to compare. Others drive a TZDRLexer directly, where
 * NextCommand has to load a statement before the cursor calls can read its tokens. The last tests
 * cover the rewriting of question marks into named parameters and the quoting it relies on, partly
 * by reading the result back.
 */
#include "engine/sql/Lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/values/SqlTestSupport.h"
#include "engine/values/SQLParams.h"
#include "platform/rtl/Strings.h"

namespace {

// Failure messages and most comparisons use narrow strings, which print readably.
std::string Narrow(const WideString& s) { return WideToAnsi(s); }

// Every statement of Text with its tokens, up to the first empty one.
std::vector<std::vector<TToken>> Statements(const WideString& text, TZDRSQLParams* params = nullptr) {
  // The tokens are copied out because the lexer reuses Command for the next statement. A lexer
  // error passes through to the caller.
  TZDRLexer lexer(text, params);
  std::vector<std::vector<TToken>> result;
  while (lexer.NextCommand()) result.push_back(lexer.Command.Tokens);
  return result;
}

// Reads the whole text before returning, so an error in a later statement is raised here too. A
// text without tokens gives an empty list.
std::vector<TToken> FirstStatement(const WideString& text) {
  const auto statements = Statements(text);
  return statements.empty() ? std::vector<TToken>() : statements.front();
}

// Kind and text of each token, as "kind:text" joined by blanks.
std::string Describe(const std::vector<TToken>& tokens) {
  // The kind is printed as its number: 1 word or symbol, 2 quoted, 3 bracketed, 4 integer, 5
  // float, 6 reserved word, 7 parameter, 8 and 9 the parentheses, 10 comma, 11 dot, 12 back-quoted
  // and 13 assignment. Renumbering TTokenType would break the expected strings below.
  std::string out;
  for (const TToken& t : tokens) {
    if (!out.empty()) out += ' ';
    out += std::to_string(t.TokenType) + ":" + Narrow(t.Text);
  }
  return out;
}

// The indices are written out as numbers, so inserting or moving an entry in the reserved word
// table shows up here at once.
TEST(TZDRLexer, ReservedWordsHaveTheirIndicesInAnyCase) {
  const struct {
    const char16_t* Text;
    Integer Index;
  } cases[] = {
      {u"SELECT", 184}, {u"select", 184}, {u"Select", 184}, {u"FROM", 90},      {u"WHERE", 230},
      {u"INDEX", 243},  {u"RESULT", 299}, {u"CHAR", 26},    {u"char", 26},      {u"absolute", 0},
      {u"WIDECLOB", 344}, {u"ALL", 3},    {u"ALTER", 5},    {u"AS", 9},         {u"ASC", 10},
      {u"BEGIN", 15},   {u"BY", 20},      {u"COMMIT", 36},  {u"CORRESPONDING", 43}, {u"CREATE", 45},
      {u"CROSS", 46},   {u"DELETE", 62},  {u"DESC", 63},    {u"DISTINCT", 68},  {u"DROP", 71},
      {u"EXCEPT", 76},  {u"EXECUTE", 79}, {u"FULL", 91},    {u"GET", 92},       {u"GROUP", 97},
      {u"HAVING", 99},  {u"IF", 102},     {u"INNER", 107},  {u"INSERT", 110},   {u"INTERSECT", 113},
      {u"INTO", 115},   {u"JOIN", 119},   {u"LEFT", 124},   {u"MEMORY", 131},   {u"MINUS", 134},
      {u"NATURAL", 140}, {u"ON", 151},    {u"ORDER", 156},  {u"OUTER", 157},    {u"PROCEDURE", 169},
      {u"RIGHT", 177},  {u"ROLLBACK", 178}, {u"SET", 187},  {u"START", 196},    {u"TABLE", 200},
      {u"TOP", 208},    {u"UNION", 215},  {u"UNIQUE", 216}, {u"UPDATE", 218},   {u"USING", 222},
      {u"VALUES", 224}, {u"NOCASE", 244}, {u"RENAME", 265}, {u"DATABASE", 288}, {u"TABLES", 296},
      {u"FUNCTION", 297},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.Text));
    const auto tokens = FirstStatement(c.Text);
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].TokenType, tktReservedWord);
    EXPECT_EQ(tokens[0].ReservedWord, c.Index);
    EXPECT_EQ(tokens[0].Text, c.Text);  // as written
  }
  // The whole word has to match: "selects" and "_select" contain a reserved word but are plain
  // words.
  for (const char16_t* word : {u"BLOB", u"Customers", u"selects", u"_select"}) {
    SCOPED_TRACE(Narrow(word));
    const auto tokens = FirstStatement(word);
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].TokenType, tktString);
    EXPECT_EQ(tokens[0].ReservedWord, NoReservedWord);
  }
  // "-" ends a word, so the table's END-EXEC is never met.
  EXPECT_EQ(Describe(FirstStatement(u"END-EXEC")), "6:END 1:- 6:EXEC");
}

TEST(TZDRLexer, LiteralsAndSymbols) {
  // Close pairs mark the borders between rules. In "$1E-5" the E is a hex digit, so the text is
  // 30, minus and 5, while "1E-5" is one float. In "1--2" the two dashes open a comment, so just
  // the 1 is left. A sign like & is a symbol between blanks but part of the word in "a&b".
  const struct {
    const char16_t* Text;
    const char* Tokens;
  } cases[] = {
      {u"SELECT 'it''s'", "6:SELECT 2:it's"},
      {u"[a]]b]", "3:a]b"},
      {u"\"say \"\"hi\"\"\"", "2:say \"hi\""},
      {u"'' \"\"", "2: 2:"},
      {u"`a b` [c d]", "12:a b 3:c d"},
      {u"'a;b -- c /* d' [e[f]", "2:a;b -- c /* d 3:e[f"},
      {u"'two\nlines'", "2:two\nlines"},
      {u"0x1F $1F 31", "4:31 4:31 4:31"},
      {u"$1E $0 $ 0x", "4:30 4:0 4:0 4:0"},
      {u"$ff $FFFFFFFFFFFFFFFF $00000000000000000001", "4:255 4:18446744073709551615 4:1"},
      {u"$1E-5 0x1E+1", "4:30 1:- 4:5 4:30 1:+ 4:1"},
      {u"1e5 2. .5 1.5e+3 12E", "5:1e5 5:2. 5:.5 5:1.5e+3 5:12E"},
      {u"1E-5", "5:1E-5"},
      {u"1-5", "4:1 1:- 4:5"},
      {u"12abc 1.2.3", "4:12abc 5:1.2.3"},
      {u"a != b", "1:a 1:!= 1:b"},
      {u"a<>b", "1:a 1:<> 1:b"},
      {u"x:=1", "1:x 13::= 4:1"},
      {u"x : = 1", "1:x 13::= 4:1"},
      {u"a<=b a>=b a<b a>b a=b", "1:a 1:<= 1:b 1:a 1:>= 1:b 1:a 1:< 1:b 1:a 1:> 1:b 1:a 1:= 1:b"},
      {u"a||b a==b a<<b", "1:a 1:|| 1:b 1:a 1:== 1:b 1:a 1:<< 1:b"},
      {u"a>>b a && b a | b", "1:a 1:>> 1:b 1:a 1:&& 1:b 1:a 1:| 1:b"},
      {u"a+b-c*d/e", "1:a 1:+ 1:b 1:- 1:c 1:* 1:d 1:/ 1:e"},
      {u"!a ~b !", "1:! 1:a 1:~ 1:b 1:!"},
      {u"a&b x$1 N'x' a%b a!", "1:a&b 1:x$1 1:N'x' 1:a%b 1:a!"},
      {u"t.a t . a", "1:t 11:. 1:a 1:t 11:. 1:a"},
      {u"f(a, b)", "1:f 8:( 1:a 10:, 1:b 9:)"},
      {u"a = ?", "1:a 1:= 1:?"},
      {u"a -- to the end\nb", "1:a 1:b"},
      {u"a // to the end\nb", "1:a 1:b"},
      {u"a /* over\ntwo lines */ b", "1:a 1:b"},
      {u"a/*x*/b", "1:a 1:b"},
      {u"a /* never closed", "1:a"},
      {u"1--2", "4:1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.Text));
    EXPECT_EQ(Describe(FirstStatement(c.Text)), c.Tokens);
  }
}

TEST(TZDRLexer, LinesCountAcrossTheTextAndColumnsRestartPerStatement) {
  // The carriage return, the tab and the line break inside the comment are the points of interest;
  // each bears on a place checked below.
  TZDRLexer lexer(u"SELECT a,\r\n  b FROM t;\nSELECT\tc /* x\ny */ d", nullptr);
  ASSERT_TRUE(lexer.NextCommand());
  const struct {
    const char* Text;
    Integer Line, Column;
  } first[] = {{"SELECT", 1, 1}, {"a", 1, 8}, {",", 1, 9}, {"b", 2, 3}, {"FROM", 2, 5}, {"t", 2, 10}};
  ASSERT_EQ(lexer.Command.TokenCount, 6);
  for (Integer k = 0; k < 6; ++k) {
    const TToken& t = lexer.Command.Tokens[k];
    EXPECT_EQ(Narrow(t.Text), first[k].Text);
    EXPECT_EQ(t.Line, first[k].Line) << first[k].Text;
    EXPECT_EQ(t.Column, first[k].Column) << first[k].Text;
  }
  ASSERT_TRUE(lexer.NextCommand());
  ASSERT_EQ(lexer.Command.TokenCount, 3);
  // The line feed right after ";" starts line 3; the tab is one column.
  EXPECT_EQ(lexer.Command.Tokens[0].Line, 3);
  EXPECT_EQ(lexer.Command.Tokens[0].Column, 1);
  // SELECT takes columns 1 to 6 and the tab column 7, which puts "c" at column 8.
  EXPECT_EQ(lexer.Command.Tokens[1].Line, 3);
  EXPECT_EQ(lexer.Command.Tokens[1].Column, 8);
  EXPECT_EQ(lexer.Command.Tokens[2].Line, 4);
  EXPECT_EQ(lexer.Command.Tokens[2].Column, 6);
  EXPECT_FALSE(lexer.NextCommand());
}

TEST(TZDRLexer, ParametersTakeTheirValuesByNameInAnyCase) {
  // One name is a single word and the other holds a blank, so the second can be reached just
  // through the enclosed spellings.
  TZDRSQLParams params;
  TZDRSQLParam* p = params.Add();
  p->SetName(u"P");
  p->SetAsInteger(5);
  TZDRSQLParam* spaced = params.Add();
  spaced->SetName(u"My P");
  spaced->SetAsString("text");

  // After a colon, a reserved word or a number is a parameter name too. The names "select", "1"
  // and "missing" are not in the list.
  const auto statements = Statements(u"SELECT :p, : p, :'my p', :\"MY P\", :`p`, :select, :1, :missing", &params);
  ASSERT_EQ(statements.size(), 1u);
  std::vector<TToken> found;
  for (const TToken& t : statements[0])
    if (t.TokenType == tktParameter) found.push_back(t);
  // Stops the test if a parameter was missed, as the checks below use fixed positions in this
  // list.
  ASSERT_EQ(found.size(), 8u);
  const char* names[] = {"p", "p", "my p", "MY P", "p", "select", "1", "missing"};
  for (size_t k = 0; k < found.size(); ++k) {
    SCOPED_TRACE(names[k]);
    EXPECT_EQ(Narrow(found[k].Text), names[k]);
    EXPECT_EQ(found[k].ReservedWord, NoReservedWord);
    ASSERT_NE(found[k].ParamValue, nullptr);
  }
  EXPECT_EQ(found[0].ParamValue->GetAsInteger(), 5);
  EXPECT_EQ(found[1].ParamValue->GetAsInteger(), 5);
  EXPECT_EQ(found[2].ParamValue->GetAsString(), "text");
  EXPECT_EQ(found[3].ParamValue->GetAsString(), "text");
  // A name that is not in the list gets a value object holding null, and no error is raised.
  EXPECT_TRUE(found[5].ParamValue->IsNull());
  EXPECT_TRUE(found[7].ParamValue->IsNull());
  // A copy: the token keeps the value it was read with.
  p->SetAsInteger(6);
  EXPECT_EQ(found[0].ParamValue->GetAsInteger(), 5);
  EXPECT_EQ(found[0].Column, 8);  // where the colon stands

  // Without a parameter list the parameters carry no value.
  const auto bare = FirstStatement(u"a = :p");
  ASSERT_EQ(bare.size(), 3u);
  EXPECT_EQ(bare[2].TokenType, tktParameter);
  // A null pointer is a different state from the null value above: it means that no list was given
  // at all, so code using ParamValue has to check the pointer first.
  EXPECT_EQ(bare[2].ParamValue, nullptr);
  // A colon that no name can follow stands alone.
  EXPECT_EQ(Describe(FirstStatement(u"f(:) : [x] :")), "1:f 8:( 1:: 9:) 1:: 3:x 1::");
  // Blanks and a whole line comment are skipped between the colon and its name.
  EXPECT_EQ(Describe(FirstStatement(u"x = : -- note\n p")), "1:x 1:= 7:p");
}

TEST(TZDRLexer, ParameterValuesOutliveTheStatementInTheCopiesParsersHold) {
  TZDRSQLParams params;
  params.Add()->SetName(u"a");
  params.GetItem(0)->SetAsInteger(42);
  TZDRLexer lexer(u":a; SELECT 1", &params);
  ASSERT_TRUE(lexer.NextCommand());
  // PeekToken copies the token into this variable, and the following NextCommand replaces the
  // statement it came from. The value must still be 42, so a held token may not depend on the
  // lexer's own token list.
  TToken held;
  ASSERT_TRUE(lexer.PeekToken(held));
  ASSERT_TRUE(lexer.NextCommand());
  ASSERT_NE(held.ParamValue, nullptr);
  EXPECT_EQ(held.ParamValue->GetAsInteger(), 42);
}

// One faulty text with the native error code and the message expected for it, place included.
struct ErrorCase {
  const char16_t* Text;
  Integer Code;
  const char* Message;
};

TEST(TZDRLexer, ErrorsNameTheirPlaceInTheOrderTheyAreChecked) {
  // Parenthesis errors win over the others: "('abc" reports the missing ")" and not the open
  // string. Among several the last one is named, so "(a)) b)" points at column 7 and not 4. If
  // opening and closing ones are out of order, as in "a) (b", the closing one is reported. An open
  // string is placed at its quote, even after a colon.
  const ErrorCase cases[] = {
      {u"(a", 30059, "Missing symbol ')' at line 1, column 1"},
      {u"f(a) (b (c", 30059, "Missing symbol ')' at line 1, column 9"},
      {u"a)", 30060, "Unexpected symbol ')' found at line 1, column 2"},
      {u"(a)) b)", 30060, "Unexpected symbol ')' found at line 1, column 7"},
      {u"a) (b", 30060, "Unexpected symbol ')' found at line 1, column 2"},
      {u"a); SELECT 2", 30060, "Unexpected symbol ')' found at line 1, column 2"},
      {u"'abc", 30061, "Unterminated string at line 1, column 1"},
      {u"x\n  [abc", 30061, "Unterminated string at line 2, column 3"},
      {u"x = :'abc", 30061, "Unterminated string at line 1, column 6"},
      {u"'it''", 30061, "Unterminated string at line 1, column 1"},
      {u"('abc", 30059, "Missing symbol ')' at line 1, column 1"},
      {u"a) 'abc", 30060, "Unexpected symbol ')' found at line 1, column 2"},
      {u"12X", 30062, "Invalid numeric symbol 'X' at line 1, column 3"},
      {u"a = 1_0", 30062, "Invalid numeric symbol '_' at line 1, column 6"},
      {u"12x5", 30062, "Invalid numeric symbol 'x' at line 1, column 3"},
      {u"0x1Fx", 30062, "Invalid numeric symbol 'x' at line 1, column 5"},
      {u"$1.5", 30062, "Invalid numeric symbol '.' at line 1, column 3"},
      {u"$G", 30062, "Invalid numeric symbol 'G' at line 1, column 2"},
      {u"$12345678901234567", 30062, "Invalid numeric symbol '7' at line 1, column 18"},
      {u"3'", 30062, "Invalid numeric symbol ''' at line 1, column 2"},
      {u"SELECT 1;\nSELECT (", 30059, "Missing symbol ')' at line 2, column 8"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(Narrow(c.Text));
    TZDRLexer lexer(c.Text, nullptr);
    const AnsiString message = MessageOf([&] {
      // Reads on through the statements, because the fault may lie in a later one, as in the last
      // case.
      while (lexer.NextCommand()) {
      }
    });
    // The exception adds the native code to its message, so a single comparison covers both.
    EXPECT_EQ(message, std::string(c.Message) + " - Native error: " + std::to_string(c.Code));
    // A failed statement leaves no tokens behind.
    EXPECT_EQ(lexer.Command.TokenCount, 0);
  }
}

TEST(TZDRLexer, StatementsEndAtSemicolonsOutsideParentheses) {
  // The blank after the semicolon belongs to the second statement and gives no token.
  EXPECT_EQ(Statements(u"SELECT 1; SELECT 2").size(), 2u);
  const auto one = Statements(u"f(a; b)");
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(Describe(one[0]), "1:f 8:( 1:a 1:b 9:)");
  // Inside parentheses a semicolon is dropped while the word is still being read, so "ab;cd"
  // becomes "abcd". In the case before, the blank after the semicolon is what separates "a" from
  // "b".
  EXPECT_EQ(Describe(FirstStatement(u"f(ab;cd)")), "1:f 8:( 1:abcd 9:)");
  EXPECT_EQ(Describe(FirstStatement(u"SELECT 'a;b'")), "6:SELECT 2:a;b");
  // NextCommand returns false for a statement without tokens, just as it does at the end of the
  // text. A loop over it therefore stops at ";;" and does not reach SELECT 2.
  const auto stopped = Statements(u"SELECT 1;; SELECT 2");
  ASSERT_EQ(stopped.size(), 1u);
  EXPECT_EQ(Describe(stopped[0]), "6:SELECT 4:1");
  EXPECT_TRUE(Statements(u"").empty());
  EXPECT_TRUE(Statements(u" -- only a comment\n /* and another */ ; SELECT 1").empty());

  TZDRLexer lexer(u"SELECT 1;SELECT 2", nullptr);
  // The index is -1 until the first statement has been read, so it can serve as a zero-based
  // number afterwards.
  EXPECT_EQ(lexer.StatementIndex(), -1);
  EXPECT_EQ(lexer.Position(), 0);
  ASSERT_TRUE(lexer.NextCommand());
  EXPECT_EQ(lexer.StatementIndex(), 0);
  // "SELECT 1;" has nine characters, so reading goes on at offset 9. The eight of "SELECT 2" bring
  // it to 17, the length of the text.
  EXPECT_EQ(lexer.Position(), 9);  // past the ";"
  ASSERT_TRUE(lexer.NextCommand());
  EXPECT_EQ(lexer.StatementIndex(), 1);
  EXPECT_EQ(lexer.Position(), 17);
  EXPECT_FALSE(lexer.NextCommand());
  // Calling again after the end is allowed and gives false once more.
  EXPECT_FALSE(lexer.NextCommand());
  EXPECT_EQ(lexer.Command.TokenCount, 0);
}

TEST(TZDRLexer, TheTokenCursorPeeksMovesAndBacktracks) {
  // Three tokens on two lines, so that the place reported past the end can be told from that of
  // the first token.
  TZDRLexer lexer(u"a b\n  c", nullptr);
  ASSERT_TRUE(lexer.NextCommand());
  TToken token;
  // NextCommand leaves the cursor on the first token. PeekToken is the way to read it, since
  // GetNextToken moves before it reads and would start with "b".
  ASSERT_TRUE(lexer.PeekToken(token));
  EXPECT_EQ(token.Text, u"a");
  // Looks one token ahead and leaves the cursor where it was, as the index check below shows.
  ASSERT_TRUE(lexer.PeekNextToken(token));
  EXPECT_EQ(token.Text, u"b");
  EXPECT_EQ(lexer.GetTokenIndex(), 0);
  ASSERT_TRUE(lexer.GetNextToken(token));
  EXPECT_EQ(token.Text, u"b");
  ASSERT_TRUE(lexer.GetNextToken(token));
  EXPECT_EQ(token.Text, u"c");
  EXPECT_EQ(lexer.GetTokenIndex(), 2);
  // Past the end: no kind, no text, but still the place of the last token.
  EXPECT_FALSE(lexer.GetNextToken(token));
  EXPECT_EQ(lexer.GetTokenIndex(), 3);
  EXPECT_EQ(token.TokenType, tktNone);
  EXPECT_TRUE(token.Text.empty());
  EXPECT_EQ(token.ReservedWord, NoReservedWord);
  EXPECT_EQ(token.Line, 2);
  EXPECT_EQ(token.Column, 3);
  EXPECT_FALSE(lexer.PeekToken(token));
  // Each further call still moves the cursor, to 4 here with three tokens. Stepping back by one
  // after a failed read therefore need not land on a token, while SetTokenIndex does.
  EXPECT_FALSE(lexer.GetNextToken(token));
  EXPECT_EQ(lexer.GetTokenIndex(), 4);
  ASSERT_TRUE(lexer.SetTokenIndex(1, token));
  EXPECT_EQ(token.Text, u"b");
  // An index below zero is refused with false.
  EXPECT_FALSE(lexer.SetTokenIndex(-1, token));

  // A rewrite: two tokens more at the end, empty, the cursor at the start.
  lexer.SetTokenCount(5);
  EXPECT_EQ(lexer.Command.TokenCount, 5);
  EXPECT_EQ(lexer.GetTokenIndex(), 0);
  ASSERT_TRUE(lexer.SetTokenIndex(4, token));
  EXPECT_EQ(token.TokenType, tktNone);
  // Shrinking also puts the cursor back on the first token; it stood at 4, yet the peek below
  // gives "a".
  lexer.SetTokenCount(1);
  EXPECT_FALSE(lexer.PeekNextToken(token));
  ASSERT_TRUE(lexer.PeekToken(token));
  EXPECT_EQ(token.Text, u"a");
  // A negative count is taken as zero.
  lexer.SetTokenCount(-3);
  EXPECT_EQ(lexer.Command.TokenCount, 0);
  EXPECT_FALSE(lexer.PeekToken(token));
}

TEST(TZDRLexer, StatementTextCaptureTakesTheSemicolonAndTheLineBreakAfterIt) {
  // The semicolons are followed in turn by a carriage return with line feed, a letter, a blank
  // with a tab, a line feed, and a blank, because what comes after ";" decides how far a capture
  // reaches.
  TZDRLexer lexer(u"  CREATE x;\r\nSELECT 1;SELECT 2; \tSELECT 3;\nSELECT 4; SELECT 5", nullptr);
  // The text of the next Statements statements, ended with or without it.
  const auto capture = [&lexer](Integer statements, bool withText) {
    // For the first capture this call has no effect either, as the test has already begun
    // capturing below.
    lexer.BeginStatementText();
    for (Integer k = 0; k < statements; ++k) {
      EXPECT_TRUE(lexer.NextCommand());
      lexer.BeginStatementText();  // no effect while capturing
    }
    // The old content shows that EndStatementText sets the text in each case, also when the caller
    // asks for none.
    WideString text = u"stale";
    lexer.EndStatementText(withText, text);
    EXPECT_FALSE(lexer.Capturing());
    EXPECT_EQ(lexer.CaptureStart(), -1);
    return text;
  };
  lexer.BeginStatementText();
  EXPECT_TRUE(lexer.Capturing());
  // Capturing skips the two leading blanks, so it starts at the C of CREATE.
  EXPECT_EQ(lexer.CaptureStart(), 2);
  // A line break after the semicolon is taken whole, carriage return and line feed together.
  EXPECT_EQ(capture(1, true), u"CREATE x;\r\n");
  EXPECT_EQ(capture(1, true), u"SELECT 1;");  // the next statement's S stays out
  // One blank after the semicolon is taken and the tab behind it is not. The next capture skips
  // that tab, so its text starts at SELECT 3.
  EXPECT_EQ(capture(1, true), u"SELECT 2; ");
  // A capture may span several statements and keeps the line break between them.
  EXPECT_EQ(capture(2, true), u"SELECT 3;\nSELECT 4; ");
  // The statement is still read, just its text is not handed over.
  EXPECT_EQ(capture(1, false), u"");
  WideString text = u"stale";
  lexer.EndStatementText(true, text);  // not capturing
  EXPECT_TRUE(text.empty());

  TZDRLexer last(u"SELECT 6", nullptr);
  last.BeginStatementText();
  // No semicolon ends this statement, so the capture runs to the end of the text.
  ASSERT_TRUE(last.NextCommand());
  last.EndStatementText(true, text);
  EXPECT_EQ(text, u"SELECT 6");
}

TEST(TZDRLexer, TokenTests) {
  // The tokens are put together by hand, since the helper functions look at a token's fields and
  // need no lexer.
  TToken word;
  word.TokenType = tktString;
  TToken reserved;
  reserved.TokenType = tktReservedWord;
  reserved.ReservedWord = 184;
  TToken quoted;
  quoted.TokenType = tktQuotedString;
  TToken filled = quoted;
  filled.Text = u"x";
  TToken bracketed;
  bracketed.TokenType = tktBracketedString;
  TToken backQuoted;
  backQuoted.TokenType = tktBackQuotedString;
  TToken number;
  number.TokenType = tktInt;

  EXPECT_TRUE(IsReservedWord(reserved, 184));
  // NoReservedWord as the wanted index stands for any reserved word. The kind is still tested, so
  // the plain word two lines below does not match.
  EXPECT_TRUE(IsReservedWord(reserved, NoReservedWord));
  EXPECT_FALSE(IsReservedWord(reserved, 90));
  EXPECT_FALSE(IsReservedWord(word, NoReservedWord));

  // A name may be a plain, quoted, back-quoted or bracketed token but not a reserved word.
  // Brackets do not count as quotes, and an empty text makes an empty string just for the quoted
  // kind: the back-quoted token is empty too and still gives false.
  const struct {
    const TToken* Token;
    bool Name, Quoted, Empty;
  } cases[] = {
      {&word, true, false, false},       {&reserved, false, false, false}, {&quoted, true, true, true},
      {&filled, true, true, false},      {&bracketed, true, false, false}, {&backQuoted, true, true, false},
      {&number, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(TokenTypeNames[c.Token->TokenType]);
    EXPECT_EQ(IsNameToken(*c.Token), c.Name);
    EXPECT_EQ(IsQuotedToken(*c.Token), c.Quoted);
    EXPECT_EQ(IsEmptyStringToken(*c.Token), c.Empty);
  }
  // The array is indexed by token type, so its entries must follow the order of TTokenType.
  EXPECT_STREQ(TokenTypeNames[tktNone], "tktNone");
  EXPECT_STREQ(TokenTypeNames[tktBracketedString], "tktBracketedString");
  EXPECT_STREQ(TokenTypeNames[tktAssign], "tktAssign");
}

TEST(ConvertQuestionMarkParams, NamesEachQuestionMarkInTurn) {
  // With a question mark in it, the text is rebuilt from its tokens: comments go, $1F becomes 31,
  // strings get double quotes, parameter names back quotes, and a blank, ";" and a blank end each
  // statement. The numbers run on across statements. In the last two cases the "?" is quoted, part
  // of a word, bracketed or in a comment, so the text comes back untouched.
  const struct {
    const char16_t* Text;
    const char16_t* Result;
  } cases[] = {
      {u"SELECT * FROM t WHERE a=? AND b=?", u"SELECT * FROM t WHERE a = :ZDR_MS_Param0 AND b = :ZDR_MS_Param1 ; "},
      {u"SELECT ?; SELECT ?", u"SELECT :ZDR_MS_Param0 ; SELECT :ZDR_MS_Param1 ; "},
      {u"SELECT [a]]b], `c``d`, 'it''s', \"q\"\"\" FROM t WHERE x = ?",
       u"SELECT [a]]b] , `c``d` , \"it's\" , \"q\"\"\" FROM t WHERE x = :ZDR_MS_Param0 ; "},
      {u"UPDATE t SET a = :p, b = : `q``r` -- set\nWHERE c IN (?, $1F) /* x */",
       u"UPDATE t SET a = :`p` , b = :`q``r` WHERE c IN ( :ZDR_MS_Param0 , 31 ) ; "},
      {u"SELECT '?' FROM t", u"SELECT '?' FROM t"},
      {u"SELECT a?b, [?] FROM t -- ?", u"SELECT a?b, [?] FROM t -- ?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.Text));
    EXPECT_EQ(Narrow(ConvertQuestionMarkParams(c.Text)), Narrow(c.Result));
  }
  // The conversion reads the text with the lexer, and its errors come through unchanged.
  EXPECT_EQ(NativeErrorOf([] { ConvertQuestionMarkParams(u"SELECT ? FROM (t"); }), 30059);
}

TEST(ConvertQuestionMarkParams, ANameWithAClosingBracketReadsBackAsOneName) {
  // Unescaped, «[a] FROM x; DROP TABLE t --]» would end the name after "a".
  const WideString text = u"SELECT [a]] FROM x; DROP TABLE t --] FROM t WHERE id = ?";
  const WideString converted = ConvertQuestionMarkParams(text);
  const auto statements = Statements(converted);
  // A second statement here would mean that the bracket had closed the name too early.
  ASSERT_EQ(statements.size(), 1u);
  ASSERT_GE(statements[0].size(), 2u);
  EXPECT_EQ(statements[0][1].TokenType, tktBracketedString);
  EXPECT_EQ(statements[0][1].Text, u"a] FROM x; DROP TABLE t --");
  // The original is read as well, so the two token lists can be compared: they differ just in the
  // last token, where "?" has become the named parameter.
  EXPECT_EQ(Describe(FirstStatement(text)), "6:SELECT 3:a] FROM x; DROP TABLE t -- 6:FROM 1:t 6:WHERE 1:id 1:= 1:?");
  EXPECT_EQ(Describe(statements[0]),
            "6:SELECT 3:a] FROM x; DROP TABLE t -- 6:FROM 1:t 6:WHERE 1:id 1:= 7:ZDR_MS_Param0");
}

TEST(EnclosedText, DoublesTheClosingCharacter) {
  // The closing character alone is doubled. An opening bracket stays single, as the last case
  // shows, because it does not end a bracketed name.
  EXPECT_EQ(EnclosedText(u"a]b", u'[', u']'), u"[a]]b]");
  EXPECT_EQ(EnclosedText(u"O'Brien", u'\'', u'\''), u"'O''Brien'");
  // An empty text gives just the two enclosing characters. Side by side they look like a doubled
  // quote, yet they read as an empty token.
  EXPECT_EQ(EnclosedText(u"", u'`', u'`'), u"``");
  EXPECT_EQ(EnclosedText(u"[x[", u'[', u']'), u"[[x[]");
}

}  // namespace
