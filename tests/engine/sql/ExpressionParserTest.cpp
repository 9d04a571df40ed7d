// The expression parser: the trees its levels build, its function table and
// every error it raises, with the place of the offending token.
#include <gtest/gtest.h>

#include <string>

#include "engine/foundations/DataTypes.h"
#include "engine/foundations/DateFormats.h"
#include "engine/sql/ExprNodeArithmetic.h"
#include "engine/sql/ExprNodeFunctions.h"
#include "engine/sql/Expression.h"
#include "engine/sql/Lexer.h"
#include "engine/values/SQLParams.h"
#include "platform/rtl/Strings.h"
#include "tests/engine/sql/ExprTreeDump.h"
#include "tests/engine/values/SqlTestSupport.h"

namespace {

// Parses short texts and compares the result with tables of expected strings. Most tests go
// through one helper that builds a new expression and lexer without a cursor, so field names stay
// plain names, and returns the dumped tree together with the token where parsing stopped. Two thin
// wrappers join these into one string for the tree tables, while the error tests look only at the
// exception thrown. Tests that need node fields, parameters or filter options drive the expression
// directly: the lexer has to be moved to its first command before a parse begins.
WideString Wide(const char* s) { return AnsiToWide(s); }

// The tree of a condition (or a value) parsed without a cursor, and the text
// of the token it stopped at.
struct TParsed {
  std::string Tree;
  std::string Rest;
};

// The parameters go to both the lexer and the expression. A parse error is not caught here, so the
// error tests receive it from this call.
TParsed ParseText(const char* text, bool value, TZDRSQLParams* params = nullptr) {
  TZDRExpression e(nullptr, params);
  TZDRLexer lexer(Wide(text), params);
  // Text without any command gets a marker that no real tree dumps as, so it cannot be taken for a
  // parsed result.
  if (!lexer.NextCommand()) return {"<no tokens>", ""};
  // Neither entry point insists on reaching the end of the text. Each stops at the first token no
  // rule takes, and that token becomes Rest.
  value ? e.ParseValue(lexer) : e.ParseCondition(lexer);
  return {DumpTree(e.Root.get()), WideToAnsi(e.Token.Text)};
}

std::string Condition(const char* text) {
  const TParsed p = ParseText(text, false);
  // The remainder appears only when something was left over: "a = 1 b" gives "=(a,1) | b", a text
  // read to its end gives just the tree.
  return p.Rest.empty() ? p.Tree : p.Tree + " | " + p.Rest;
}

std::string Value(const char* text) {
  const TParsed p = ParseText(text, true);
  return p.Rest.empty() ? p.Tree : p.Tree + " | " + p.Rest;
}

struct TCase {
  const char* Text;
  const char* Tree;
};

class ExpressionParserTest : public PinnedFormatSettings {};

TEST_F(ExpressionParserTest, ConditionsBuildTheirTreesByPrecedence) {
  // A subtraction is stored as a sum with a negated term, so a - b - c is one + node with three
  // children, while divisions nest to the left. ANDs are gathered into one list, also through
  // parentheses, but ORs stay nested pairs. Comparing with NULL or an empty string becomes a null
  // test that keeps the null as a second child, which tells x = NULL from x IS NULL in the dump.
  const TCase cases[] = {
      {"a = 1", "=(a,1)"},
      {"a - b - c = 0", "=(+(a,-(b),-(c)),0)"},
      {"a / b / c = 0", "=(/(/(a,b),c),0)"},
      {"a + b * c = 0", "=(+(a,*(b,c)),0)"},
      {"a = 1 AND b = 2 && c = 3", "AND(=(a,1),=(b,2),=(c,3))"},
      {"(a = 1 AND b = 2) AND (c = 3 AND d = 4)", "AND(=(a,1),=(b,2),=(c,3),=(d,4))"},
      {"a = 1 AND (b = 2 AND c = 3)", "AND(=(a,1),=(b,2),=(c,3))"},
      {"a = 1 OR b = 2 OR c = 3", "OR(OR(=(a,1),=(b,2)),=(c,3))"},
      {"a = 1 OR b = 2 AND c = 3", "OR(=(a,1),AND(=(b,2),=(c,3)))"},
      {"NOT a = 1", "NOT(=(a,1))"},
      {"! a = 1", "NOT(=(a,1))"},
      {"NOT (a = 1) OR b = 2", "OR(NOT(=(a,1)),=(b,2))"},
      {"a > 1 AND (b = 2) OR c = 3", "OR(AND(>(a,1),=(b,2)),=(c,3))"},
      {"(a = 1) OR (b = 2)", "OR(=(a,1),=(b,2))"},
      {"(a + 1) > 2", ">(+(a,1),2)"},
      {"3 < (a + 1) / 2", "<(3,/(+(a,1),2))"},
      {"a / 2 + 1 > 3", ">(+(/(a,2),1),3)"},
      {"x IN (1 2 3)", "IN(x,1,2,3)"},
      {"x IN (1, 2, 3)", "IN(x,1,2,3)"},
      {"x NOT IN ('a', 'b')", "NOTIN(x,'a','b')"},
      {"x BETWEEN 1 AND 2 AND y = 1", "AND(BETWEEN(x,1,2),=(y,1))"},
      {"x NOT BETWEEN 1 AND 2", "NOTBETWEEN(x,1,2)"},
      {"x LIKE 'a%'", "LIKE(x,'a%')"},
      {"x NOT LIKE 'a%'", "NOTLIKE(x,'a%')"},
      {"x IS NULL", "ISNULL(x)"},
      {"x IS NOT NULL", "NOTNULL(x)"},
      {"x = NULL", "ISNULL(x,null)"},
      {"x = ''", "ISNULL(x,null)"},
      {"x = \"\"", "ISNULL(x,null)"},
      {"x <> NULL", "NOTNULL(x,null)"},
      {"x != ''", "NOTNULL(x,null)"},
      {"ParentId = \"12\"", "=(ParentId,'12')"},
      {"[Order] = 1", "=(Order,1)"},
      {"`Order` = 1", "=(Order,1)"},
      {"t.a = u.[b]", "=(t.a,u.b)"},
      {"Flag = TRUE", "=(Flag,True)"},
      {"TRUE", "True"},
      {"a = 1 IS TRUE", "=(a,1)"},
      {"a = 1 IS NOT TRUE", "NOT(=(a,1))"},
      {"a = 1 IS FALSE", "NOT(=(a,1))"},
      {"a = 1 IS NOT FALSE", "=(a,1)"},
      {"a = 1 IS UNKNOWN", "ISNULL(=(a,1))"},
      {"a = 1 IS NOT UNKNOWN", "NOTNULL(=(a,1))"},
      {"a > 1 = TRUE", "=(>(a,1),True)"},
      {"ISNULL(a)", "ISNULLF(a)"},
      {"ISNULL(a, 0) > 5", ">(ISNULLF(a,0),5)"},
      {"a = 1 b", "=(a,1) | b"},
      {"a == 1", "=(a,1)"},
      {"a >= 1 AND a <= 2 AND a < 3 AND a > 0", "AND(>=(a,1),<=(a,2),<(a,3),>(a,0))"},
  };
  // The text is added to the failure message because all rows share this one line.
  for (const auto& c : cases) EXPECT_EQ(Condition(c.Text), c.Tree) << c.Text;
}

TEST_F(ExpressionParserTest, ValuesBuildTheirTreesAndStopWhereNoRuleGoesOn) {
  // A # with a number is how the dump shows many of the operators and functions. Different
  // spellings must give the same one: a % b, a MOD b and MOD(a, b) are all #60. A + with a string
  // literal on its right becomes ||, and NOW takes no arithmetic after it, so NOW - 1 stops at the
  // minus sign.
  const TCase cases[] = {
      {"a + 1", "+(a,1)"},
      {"-a", "-(a)"},
      {"+a", "a"},
      {"~a", "#66(a)"},
      {"!a", "NOT(a)"},
      {"a * b", "*(a,b)"},
      {"a % b", "#60(a,b)"},
      {"a MOD b", "#60(a,b)"},
      {"a & b | c", "#68(#67(a,b),c)"},
      {"a << b >> c", "#70(#69(a,b),c)"},
      {"a SHL b SHR c", "#70(#69(a,b),c)"},
      {"a ^ b XOR c", "#71(#71(a,b),c)"},
      {"'a' + 'b'", "||('a','b')"},
      {"a + 'b'", "||(a,'b')"},
      {"a || b", "||(a,b)"},
      {"(a + 1) * 2", "*(+(a,1),2)"},
      {"NOW - 1", "#40() | -"},
      {"SYSDATE", "#40()"},
      {"CURRENT_TIMESTAMP", "#40()"},
      {"CURRENT_DATE", "#41()"},
      {"CURRENT_TIME", "#42()"},
      {"TRUE", "True"},
      {"NULL", "null"},
      {"1.5", "1.5"},
      {"$1F", "31"},
      {"ABS(a)", "#57(a)"},
      {"CEIL(a) + CEILING(b)", "+(#58(a),#58(b))"},
      {"FLOOR(a)", "#59(a)"},
      {"MOD(a, 2)", "#60(a,2)"},
      {"POWER(a, 2) + POW(b, 3)", "+(#61(a,2),#61(b,3))"},
      {"RANDOM", "#62()"},
      {"RAND(6)", "#62(6)"},
      {"ROUND(a)", "#63(a)"},
      {"ROUND(a, 2)", "#63(a,2)"},
      {"SIGN(a)", "#64(a)"},
      {"TRUNC(a, 1) + TRUNCATE(b)", "+(#65(a,1),#65(b))"},
      {"HEX(a, 2)", "#72(a,2)"},
      {"CUMSUM(a)", "CUMSUM(a)"},
      {"CUMPROD(a)", "CUMPROD(a)"},
      {"CAST(a AS VARCHAR)", "#73(a)"},
      {"CAST(NULL, INTEGER)", "#73(null)"},
      {"POS('b', a)", "#32('b',a)"},
      {"POSITION('b' IN a)", "#32('b',a)"},
      {"LENGTH(a) + 1", "+(#31(a),1)"},
      {"UPPER(a) || LOWER(b)", "||(UPPER(a),LOWER(b))"},
      {"TRIM(a) || LTRIM(b) || RTRIM(c)", "||(TRIM(a),LTRIM(b),RTRIM(c))"},
      {"SUBSTRING(a, 1)", "#33(a,1)"},
      {"SUBSTRING(a FROM 1 FOR 2)", "#33(a,1,2)"},
      {"TOSTRING(a, 'YYYY')", "#44(a)"},
      {"TOSTRING(a FROM 'YYYY')", "#44(a)"},
      {"TODATE(a, 'YYYY')", "#43(a)"},
      {"YEAR(d)", "#45(d)"},
      {"EXTRACT(MSECOND FROM d)", "#56(d)"},
      {"EXTRACT(DAYNAME, d)", "#51(d)"},
      {"TOBLOB('414243', HEX)", "#75()"},
      {"ISNULL(a, 1) * 2", "*(ISNULLF(a,1),2)"},
      {"a.b", "a.b"},
      {"t.*", "t.*"},
  };
  for (const auto& c : cases) EXPECT_EQ(Value(c.Text), c.Tree) << c.Text;
  // A name followed by "(" is a call of something else, a reserved word no
  // field.
  EXPECT_EQ(Value("f(1)"), "~ | f");
  // The ~ stands for an empty tree. No rule took anything, so the remainder is still the first
  // token, and no exception is thrown.
  EXPECT_EQ(Value("ORDER"), "~ | ORDER");
}

TEST_F(ExpressionParserTest, FunctionsRememberWhatTheirNodesNeed) {
  TZDRExpression e(nullptr, nullptr);
  TZDRLexer lexer(u"CAST(a AS WIDEVARCHAR) || TOSTRING(d, 'DD.MM.YYYY')", nullptr);
  ASSERT_TRUE(lexer.NextCommand());
  e.ParseValue(lexer);
  // The casts below are unchecked, so the root must really have its two children, the CAST first
  // and the TOSTRING second.
  ASSERT_EQ(e.Root->ChildCount(), 2);
  EXPECT_EQ(static_cast<TZDRExprNodeCast*>(e.Root->Child(0))->TargetFieldType, aftWideVarchar);
  const auto* date = static_cast<TZDRExprNodeDateFunction*>(e.Root->Child(1));
  // The format DD.MM.YYYY takes 2 + 1 + 2 + 1 + 4 = 10 characters.
  EXPECT_EQ(date->Formatter->GetMaxTextLength(), 10);
  TZDRExpression b(nullptr, nullptr);
  TZDRLexer blobLexer(u"TOBLOB('414243', HEX)", nullptr);
  ASSERT_TRUE(blobLexer.NextCommand());
  b.ParseValue(blobLexer);
  const TZDRVariant& blob = b.Root->GetValue();
  // The hex pairs 41, 42 and 43 are the bytes of A, B and C. The length is passed explicitly, so
  // the comparison does not rely on a terminating zero in the blob.
  EXPECT_EQ(std::string(static_cast<const char*>(blob.Data()), 3), "ABC");
}

TEST_F(ExpressionParserTest, ParametersBecomeConstantsByTheirValuesKind) {
  TZDRSQLParams params;
  const auto add = [&](const char16_t* name) {
    TZDRSQLParam* p = params.Add();
    p->SetName(name);
    return p;
  };
  add(u"n")->SetAsInteger(5);
  add(u"t")->SetAsWideString(u"abc");
  add(u"b")->SetAsBoolean(true);
  // Dates count days from 30 December 1899: 36892 is 1 January 2001, and the half is noon.
  add(u"d")->SetAsDateTime(36892.5);
  // Added without a value, so it reads as null. A name that is not in the list at all, as in the
  // :unknown row, gives the same null and no error.
  add(u"z");
  // The ? marks a constant that came from a parameter. The kind of its value steers the parser as
  // a literal would: a text parameter turns the + into a concatenation, a number leaves it a sum.
  const TCase cases[] = {
      {":n + 1", "+(?5,1)"},
      {":t + 'x'", "||(?'abc','x')"},
      {":b", "?True"},
      {":d", "?1/1/2001 12:00:00 PM"},
      {":z + 1", "+(?null,1)"},
      {":unknown", "?null"},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseText(c.Text, true, &params).Tree, c.Tree) << c.Text;
  // A boolean parameter is a complete condition by itself, whereas a bare field name is refused as
  // one.
  EXPECT_EQ(ParseText(":b AND :n = 5", false, &params).Tree, "AND(?True,=(?5,5))");
  TZDRExpression e(nullptr, &params);
  // The parameter was added as t and is asked for as T, and its text is still found. The constant
  // also keeps the mark and the name hash checked below, so it can be tied to its parameter after
  // parsing.
  TZDRLexer lexer(u":T", &params);
  ASSERT_TRUE(lexer.NextCommand());
  e.ParseValue(lexer);
  EXPECT_TRUE(e.Root->IsParam);
  EXPECT_EQ(e.Root->ParamNameHash, NameHash(u"T", true));
  EXPECT_EQ(e.Root->Value.DataType(), dtChar);  // narrowed
}

TEST_F(ExpressionParserTest, FilterTextsTakeTheCursorsOptions) {
  TZDRExpression e(nullptr, nullptr);
  // With both options on, the trailing star is taken off the constant and the node is marked
  // Partial instead. With both off, the star stays an ordinary character of the text. The same
  // expression is used throughout, so each call also has to replace the tree of the one before.
  e.ParseFilterText(nullptr, u"Name = 'Jo*'", true, true);
  ASSERT_TRUE(e.Root);
  EXPECT_TRUE(e.Root->Partial);
  EXPECT_TRUE(e.Root->CaseInsensitive);
  EXPECT_EQ(DumpTree(e.Root.get()), "=(Name,'Jo')");
  e.ParseFilterText(nullptr, u"Name = 'Jo*'", false, false);
  EXPECT_FALSE(e.Root->Partial);
  EXPECT_FALSE(e.Root->CaseInsensitive);
  EXPECT_EQ(DumpTree(e.Root.get()), "=(Name,'Jo*')");
  // The constant may stand on either side of the comparison, and the options reach the conditions
  // inside an AND as well as a root.
  e.ParseFilterText(nullptr, u"'Jo*' = Name AND Name LIKE 'a%'", true, true);
  EXPECT_TRUE(e.Root->Child(0)->Partial);
  EXPECT_TRUE(e.Root->Child(1)->CaseInsensitive);
  // The expression keeps no pointer to the lexer once the call has returned.
  EXPECT_EQ(e.Lexer, nullptr);
  // Text holding only a comment counts as blank, just like no text at all.
  EXPECT_EQ(MessageOf([&] { e.ParseFilterText(nullptr, u"  -- nothing\n", false, false); }),
            "Blank SQL command - Native error: 30119");
  // A filter has to be used up completely. The tree tables accept "a = 1 b" with a remainder, but
  // here the leftover token is an error.
  EXPECT_EQ(MessageOf([&] { e.ParseFilterText(nullptr, u"a = 1 b = 2", false, false); }),
            "Unexpected token 'b' found at line 1, column 7 - Native error: 30405");
  // A second command after a semicolon is refused with the same code as any other leftover.
  EXPECT_EQ(NativeErrorOf([&] { e.ParseFilterText(nullptr, u"a = 1; b = 2", false, false); }), 30405);
  // A failed parse leaves the expression empty and does not bring back the last good filter.
  EXPECT_TRUE(e.IsEmpty());
}

struct TErrorCase {
  const char* Text;
  // Selects the entry point: ParseValue when true, ParseCondition when false.
  bool IsValue;
  Integer Code;
};

TEST_F(ExpressionParserTest, EveryParseErrorHasItsCode) {
  // Many functions have a separate code for each position: the opening parenthesis, an argument, a
  // separator and the closing parenthesis. Among the conditions, (a + 1) / 2 > 3 fails although (a
  // + 1) > 2 parses: a leading group may be followed by a comparison, but not by more arithmetic.
  const TErrorCase cases[] = {
      {"Flag", false, 30066},
      {"Flag IS TRUE", false, 30066},
      {"(a + 1) / 2 > 3", false, 30066},
      {"x IN ()", false, 30066},
      {"x IN (1, )", false, 30066},
      {"ORDER = 1", false, 30066},
      {"a = 1 IS MAYBE", false, 30067},
      {"a = 1 IS NOT NULL2", false, 30067},
      {"a = 1 = ", false, 12366},
      {"a = (1 2)", false, 30071},
      {"CAST(a AS INTEGER 1)", true, 30076},
      {"CAST(a AS BLOB)", true, 30077},
      {"CAST(a AS MEMO)", true, 30077},
      {"CAST(a AS NOSUCH)", true, 30077},
      {"POS 'a'", true, 30078},
      {"POS()", true, 30079},
      {"POS('a' 'b')", true, 30080},
      {"POS('a', )", true, 30081},
      {"POS('a', 'b' 'c')", true, 30082},
      {"LENGTH 'a'", true, 30083},
      {"LENGTH()", true, 30085},
      {"LENGTH('a' 'b')", true, 30084},
      {"UPPER 'a'", true, 30090},
      {"LOWER()", true, 30092},
      {"TRIM('a' 'b')", true, 30091},
      {"TOSTRING d", true, 30093},
      {"TOSTRING()", true, 30094},
      {"TOSTRING(d 'x')", true, 30095},
      {"TOSTRING(d, 1)", true, 30096},
      {"TOSTRING(d, 'YYYY' 1)", true, 30097},
      {"SUBSTRING 'a'", true, 30098},
      {"SUBSTRING()", true, 30099},
      {"SUBSTRING('a' 1)", true, 30100},
      {"SUBSTRING('a', )", true, 30101},
      {"SUBSTRING('a', 1 2)", true, 30103},
      {"SUBSTRING('a', 1, 2 3)", true, 30104},
      {"TOBLOB 'a'", true, 11345},
      {"TOBLOB(1)", true, 11346},
      {"TOBLOB('a', FOO)", true, 11347},
      {"TOBLOB('QUJD' 1)", true, 11348},
      {"TOBLOB('%%', HEX)", true, 11344},
      {"TODATE 'a'", true, 30105},
      {"TODATE()", true, 30107},
      {"TODATE('a' 'b')", true, 30108},
      {"TODATE('a', 1)", true, 30109},
      {"TODATE('a', 'b' 1)", true, 30106},
      {"EXTRACT YEAR", true, 11601},
      {"EXTRACT(YEAR d)", true, 11602},
      {"YEAR d", true, 11603},
      {"YEAR()", true, 11604},
      {"EXTRACT(YEAR FROM )", true, 11604},
      {"YEAR(d 1)", true, 11605},
      {"ABS 1", true, 11639},
      {"ABS()", true, 11640},
      {"MOD(1 2)", true, 11641},
      {"MOD(1, )", true, 11642},
      {"ROUND(1, )", true, 11643},
      {"ABS(1 2)", true, 11644},
      {"ISNULL 1", true, 11597},
      {"ISNULL()", true, 11598},
      {"ISNULL(1, )", true, 11598},
      {"ISNULL(1 2)", true, 11599},
      {"COUNT(* 1)", true, 30073},
      {"SUM a + (1)", true, 30074},
      {"COUNT DISTINCT a + (1)", true, 30074},
      {"SUM()", true, 30102},
      {"MAX(DISTINCT DESC )", true, 30102},
      {"GROUP_CONCAT(a, )", true, 11769},
      {"SUM(a b)", true, 30075},
      {"GROUP_CONCAT(a, ',' b)", true, 30075},
  };
  for (const auto& c : cases) {
    // Stays 0 when the text parses without an error, so an error that is no longer raised shows up
    // as a mismatch with the expected code.
    Integer code = 0;
    try {
      ParseText(c.Text, c.IsValue);
    } catch (const EZDRException& e) {
      code = e.NativeError;
    }
    EXPECT_EQ(code, c.Code) << c.Text;
  }
}

TEST_F(ExpressionParserTest, MessagesNameTheTokenAndItsPlace) {
  struct {
    const char* Text;
    bool IsValue;
    const char* Message;
  } cases[] = {
      {"a = 1 AND\n  Flag", false, "Boolean expression expected, but 'Flag' found at line 2, column 3"},
      {"a = 1 IS MAYBE", false, "Token 'TRUE, FALSE or UNKNOWN' expected, but 'MAYBE' found at line 1, column 10"},
      {"a = 1 = ", false, "Error - comparison operand expected, but \"\" found at line 1, column 7"},
      {"a = (1 2)", false, "Token ')' expected, but '2' found at line 1, column 8"},
      {"CAST(a AS BLOB)", true, "Cannot convert an expression to specified type: 'BLOB'"},
      {"SUBSTRING('a', )", true, "Argument expected for function 'unknown' at line 1, column 16"},
      {"POS('a' 'b')", true, "Token ',' or 'IN' expected, but 'b' found at line 1, column 9"},
      {"ABS 1", true, "'(' symbol expected, but '1' found at line 1, column 5"},
      {"ABS(1 2)", true, "')' symbol expected, but '2' found at line 1, column 7"},
      {"ISNULL(1 2)", true, "Missing symbol ')' at line 1, column 10"},
      {"LOWER()", true, "String argument expected for function 'LOWER', but '' found at line 1, column 7"},
      {"TOBLOB('a', FOO)", true, "BLOB value format expected, but 'FOO' found at line 1, column 13"},
      {"TODATE('a', 1)", true, "Const DateFormat string expected, but '1' found at line 1, column 13"},
      {"EXTRACT(YEAR d)", true, "FROM or ',' expected, but 'd' found at line 1, column 14"},
  };
  // The rows leave out the native error suffix. It is added from a second parse of the same text,
  // so this test pins the wording and the position, while the codes are pinned by the table of the
  // previous test.
  for (const auto& c : cases)
    EXPECT_EQ(MessageOf([&] { ParseText(c.Text, c.IsValue); }), AnsiString(c.Message) + " - Native error: " +
                                                                     std::to_string(NativeErrorOf([&] {
                                                                       ParseText(c.Text, c.IsValue);
                                                                     })))
        << c.Text;
}

TEST_F(ExpressionParserTest, NoCurrentTokenIsAnUnexpectedEnd) {
  TZDRExpression e(nullptr, nullptr);
  TZDRLexer lexer(u"", nullptr);
  // Returns false for an empty text and leaves no current token, which is the state the two parse
  // calls are meant to meet. Each entry point reports it with its own code.
  lexer.NextCommand();
  EXPECT_EQ(NativeErrorOf([&] { e.ParseCondition(lexer); }), 30118);
  EXPECT_EQ(NativeErrorOf([&] { e.ParseValue(lexer); }), 30136);
}

TEST_F(ExpressionParserTest, NestingIsFollowedOnlyToABound) {
  std::string deep;
  // One hundred levels must parse, and the parentheses leave no trace in the tree. One thousand
  // must be refused with an error before the recursion can exhaust the stack. The test does not
  // fix where between the two the bound lies.
  for (int i = 0; i < 100; ++i) deep += "(";
  deep += "1";
  for (int i = 0; i < 100; ++i) deep += ")";
  EXPECT_EQ(Value(deep.c_str()), "1");
  std::string deeper;
  for (int i = 0; i < 1000; ++i) deeper += "(";
  deeper += "1";
  for (int i = 0; i < 1000; ++i) deeper += ")";
  EXPECT_EQ(NativeErrorOf([&] { ParseText(deeper.c_str(), true); }), ZDRErrorExpressionTooDeep);
  // The bound has to hold when the nesting is reached through a condition's operand as well as
  // through a plain value.
  EXPECT_EQ(NativeErrorOf([&] { ParseText(("a = " + deeper).c_str(), false); }), ZDRErrorExpressionTooDeep);
  // Backtracking over parentheses that fit no rule stays quick.
  std::string failing = "a = ";
  // The depth stays within the bound, so the expected error is the missing parenthesis after b and
  // not the nesting. If every level were parsed twice after a failure, the work would double per
  // level, and 2^150 steps would not finish.
  for (int i = 0; i < 150; ++i) failing += "(";
  failing += "b c";
  for (int i = 0; i < 150; ++i) failing += ")";
  EXPECT_EQ(NativeErrorOf([&] { ParseText(failing.c_str(), false); }), 30071);
}

TEST_F(ExpressionParserTest, SQLTypeNamesMapToFieldTypes) {
  // Names are looked up without regard to case.
  EXPECT_EQ(SQLTypeNameToAdvancedType(u"varchar"), aftVarchar);
  EXPECT_EQ(SQLTypeNameToAdvancedType(u"AUTOINC"), aftAutoInc);
  EXPECT_EQ(SQLTypeNameToAdvancedType(u"TIMESTAMP"), aftTimeStamp);
  EXPECT_EQ(SQLTypeNameToAdvancedType(u"BLOB"), aftBLOB);
  // An unknown name gives 0 and raises nothing, so a caller has to test for it. In the other
  // direction, type 0 has an empty name.
  EXPECT_EQ(SQLTypeNameToAdvancedType(u"nosuch"), 0);
  // The two lookups are not inverses: VARCHAR maps to aftVarchar, but that type is named STRING.
  EXPECT_EQ(GetSQLTypeName(aftVarchar), u"STRING");
  EXPECT_EQ(GetSQLTypeName(aftDouble), u"FLOAT");
  EXPECT_EQ(GetSQLTypeName(0), u"");
  EXPECT_EQ(GetOperatorName(ocCountAll), "COUNT(*)");
  // An operator without a name of its own gives this fallback text, which then turns up inside
  // error messages.
  EXPECT_EQ(GetOperatorName(ocSubstring), "unknown");
  EXPECT_EQ(GetOperatorName(ocNotLike), "NOT LIKE");
}

}  // namespace
