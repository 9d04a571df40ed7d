// Conditions and values parsed against a cursor's record and evaluated: the
// null rules of comparisons and logic, LIKE, BETWEEN, type meeting, the
// arithmetic and the scalar functions.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "engine/foundations/EngineUtils.h"
#include "engine/sql/ExprNodeArithmetic.h"
#include "engine/sql/ExprNodeCondition.h"
#include "engine/sql/VariantArithmetic.h"
#include "platform/rtl/DateTime.h"
#include "tests/engine/sql/ExprTestSupport.h"

namespace {

using Tri = std::optional<bool>;
// Evaluates condition and value texts against the fixture's single record and compares them with
// tables of expected results. Conditions come back as true, false or null, and values mostly
// through Show as "type:text", so that a case fixes the data type along with the value. Fields are
// set before the loop, and the texts read them when evaluated. Some tests instead keep one
// expression alive or build a tree by hand, because running totals, buffer binding and reused
// results show only across several evaluations.
constexpr Tri Null = std::nullopt;

// Comparing optionals keeps null apart from false, so a case cannot pass by giving the wrong one
// of the two.
struct TConditionCase {
  const char* Text;
  Tri Expected;
};

class ExpressionEvalTest : public ExprTest {};

TEST_F(ExpressionEvalTest, AComparisonThatMeetsANullIsFalseExceptInequality) {
  SetNull(fI);
  // A null operand makes these comparisons false, not null, which is why NOT (I = 5) is true.
  // Comparing with NULL or '' acts as a null test instead: I = NULL and I = '' are true for the
  // null field, and I <> NULL is false.
  const TConditionCase cases[] = {
      {"I = 5", false},  {"I < 5", false},        {"I > 5", false},  {"I <= 5", false},
      {"I >= 5", false}, {"I <> 5", true},        {"I != 5", true},  {"NOT (I = 5)", true},
      {"5 = I", false},  {"I = I2", false},       {"I <> I2", true}, {"I IS NULL", true},
      {"I IS NOT NULL", false}, {"I = NULL", true}, {"I <> NULL", false}, {"I = ''", true},
  };
  for (const auto& c : cases) EXPECT_EQ(Condition(c.Text), c.Expected) << c.Text;
}

TEST_F(ExpressionEvalTest, WithoutNullsDistinctANullEqualsANullAndIsBelowEveryValue) {
  SetNull(fI);
  SetNull(fI2);
  struct {
    Byte Code;
    bool Left, Right;  // operands null
    bool Expected;
  } cases[] = {{ocEqual, true, true, true},  {ocEqual, true, false, false}, {ocLess, true, false, true},
               {ocGreater, false, true, true}, {ocNotEqual, true, true, false}};
  for (const auto& c : cases) {
    // An operand that is not null is 3, so the null sorts below a real value in the ordering
    // cases.
    if (c.Left) SetNull(fI); else SetInt(fI, 3);
    if (c.Right) SetNull(fI2); else SetInt(fI2, 3);
    TZDRExpression e(nullptr, nullptr);
    // Built by hand because the first of the three flags, NullsDistinct, has to be false here; the
    // filter texts in the test above show the other behaviour.
    e.Root = std::make_unique<TZDRExprNodeComparison>(&e, c.Code, std::make_unique<TZDRExprNodeField>(&e, u"", u"I"),
                                                      std::make_unique<TZDRExprNodeField>(&e, u"", u"I2"), false, false,
                                                      false);
    // Fields made by hand do not know their cursor until this call, so it has to come before the
    // evaluation.
    e.BindToCursor(&Cursor);
    EXPECT_EQ(e.GetResultAsBoolean(), c.Expected) << int(c.Code) << c.Left << c.Right;
  }
}

TEST_F(ExpressionEvalTest, LogicalOperatorsInAndBetweenCarryNull) {
  SetNull(fI);
  SetInt(fI2, 4);
  // A null tested value makes IN, BETWEEN and LIKE null, but a null inside the list does not: 4 IN
  // (1, NULL) is false. AND and OR let the deciding side win, so null AND false is false and null
  // OR true is true, while the other pairs stay null. N is not set here and is null from the
  // fixture's fresh record.
  const TConditionCase cases[] = {
      {"3 IN (1, NULL, 3)", true},
      {"4 IN (1, NULL)", false},
      {"NULL IN (1, 2)", Null},
      {"I IN (1, 2)", Null},
      {"I NOT IN (1, 2)", Null},
      {"I2 NOT IN (1, 2)", true},
      {"I2 NOT IN (4)", false},
      {"NULL IN (1) AND 1 = 2", false},
      {"NULL IN (1) AND 1 = 1", Null},
      {"NULL IN (1) OR 1 = 1", true},
      {"NULL IN (1) OR 1 = 2", Null},
      {"NOT (NULL IN (1))", Null},
      {"I2 BETWEEN 1 AND 4", true},
      {"I2 BETWEEN 5 AND 9", false},
      {"I2 NOT BETWEEN 5 AND 9", true},
      {"I BETWEEN 1 AND 4", Null},
      {"I2 BETWEEN I AND 9", Null},
      {"N LIKE 'a%'", Null},
      {"'ab' LIKE N", Null},
      {"I2 = 4 IS FALSE", false},
      {"I2 = 4 IS NOT FALSE", true},
      {"NULL IN (1) IS UNKNOWN", true},
      {"NULL IN (1) IS NOT UNKNOWN", false},
  };
  for (const auto& c : cases) EXPECT_EQ(Condition(c.Text), c.Expected) << c.Text;
}

TEST_F(ExpressionEvalTest, LikeMatchesTheWholeValueWithoutEscapes) {
  // In 'a\\_b' the pattern receives a real backslash. It has no special meaning, so it must itself
  // appear in the value, and "a_b" has none. After 'ab', the doubled percent needs at least one
  // more character: "abc" matches and "ab" does not.
  const TConditionCase cases[] = {
      {"'ab' LIKE 'a_'", true},    {"'ab' LIKE 'ab%%'", false}, {"'abc' LIKE 'ab%%'", true},
      {"'ABC' LIKE 'a%'", false},  {"'a_b' LIKE 'a\\_b'", false}, {"'abc' LIKE 'a%c'", true},
      {"'abc' NOT LIKE 'a%'", false}, {"'abc' LIKE 'b%'", false},  {"12 LIKE '1%'", true},
  };
  for (const auto& c : cases) EXPECT_EQ(Condition(c.Text), c.Expected) << c.Text;
  EXPECT_EQ(Condition("'ABC' LIKE 'a%'", true), true);
  SetWide(fW, u"\u20acuro");
  // The euro sign must count as one character for "_", whatever its size in bytes.
  EXPECT_EQ(Condition("W LIKE '_uro'"), true);
  SetDateTime(fD, EncodeDate(2001, 1, 1));
  // A date and a Boolean cannot meet for LIKE, and the evaluation raises an error instead of
  // returning false.
  EXPECT_EQ(NativeErrorOf([&] { Condition("D LIKE CAST(1 AS BOOLEAN)"); }), 30120);
}

TEST_F(ExpressionEvalTest, BetweenIgnoresCaseWhileComparisonsDoNot) {
  EXPECT_EQ(Condition("'b' BETWEEN 'A' AND 'C'"), true);
  EXPECT_EQ(Condition("'b' >= 'A'"), true);  // the collation puts b after A either way
  EXPECT_EQ(Condition("'a' = 'A'"), false);
  EXPECT_EQ(Condition("'a' = 'A'", true), true);
  EXPECT_EQ(Condition("'a' IN ('A')", true), false);  // IN lists never ignore case
}

TEST_F(ExpressionEvalTest, ValuesOfDifferentTypesMeetThroughTheCastResultType) {
  SetInt(fI, 9);
  // Against text the number is compared as text, so 9 > '10' holds because "9" sorts after "1".
  // Against the number 10 the same field compares as a number and fails.
  const TConditionCase cases[] = {
      {"9 > '10'", true},  // a number meets text as text
      {"I > '10'", true},
      {"I > 10", false},
      {"I = '9'", true},
      {"I = 9.0", true},
  };
  for (const auto& c : cases) EXPECT_EQ(Condition(c.Text), c.Expected) << c.Text;
}

TEST_F(ExpressionEvalTest, AWideConstantMeetsAnAnsiFieldAsAnsiTextOnceAtPrepare) {
  SetText(fN, "abc");
  for (const WideString& text : {WideString(u"abc"), WideString(u"ab\u20ac")}) {
    TZDRExpression e(nullptr, nullptr);
    auto constant = std::make_unique<TZDRExprNodeConst>(&e);
    constant->Value.SetAsWideString(text);
    // The constant is about to move into the tree, which will own it. This pointer stays valid as
    // long as the expression does.
    TZDRExprNodeConst* k = constant.get();
    e.Root = std::make_unique<TZDRExprNodeComparison>(&e, ocEqual, std::make_unique<TZDRExprNodeField>(&e, u"", u"N"),
                                                      std::move(constant), true, false, false);
    // The constant is still wide after construction; the change is expected from the binding
    // below.
    ASSERT_EQ(k->Value.DataType(), dtWideString);
    e.BindToCursor(&Cursor);
    const bool ansi = !HasNonAnsiChars(text);
    // A character the column cannot hold keeps the constant wide, so that it
    // never matches a stored "?".
    EXPECT_EQ(k->Value.DataType(), ansi ? dtString : dtWideString);
    EXPECT_EQ(e.GetResultAsBoolean(), ansi);
  }
  SetText(fN, "ab?");
  TZDRExpression e(nullptr, nullptr);
  e.ParseFilterText(&Cursor, u"N = :p", false, false);
  auto* comparison = e.Root.get();
  auto* k = static_cast<TZDRExprNodeConst*>(comparison->Child(1));
  // The value arrives after the filter was parsed and bound, so the rule must hold for a parameter
  // filled in late as well.
  k->Value.SetAsWideString(u"ab\u20ac");
  e.AssignRecordBuffer(Cursor.CurrentRecordBuffer);
  EXPECT_FALSE(e.GetResultAsBoolean());
}

// ---- arithmetic --------------------------------------------------------------

struct TValueCase {
  const char* Text;
  const char* Expected;  // "type:text" or "null:type"
};

TEST_F(ExpressionEvalTest, ArithmeticFollowsTheValueRules) {
  SetNull(fI);
  SetInt(fI2, 5);
  const TValueCase cases[] = {
      {"7 / 2", "8:3"},
      {"7.0 / 2", "13:3.5"},
      {"-7 / 2", "8:-3"},
      {"I + 5", "8:5"},  // a null left operand takes the right one
      {"5 + I", "null:8"},
      {"5 * I", "null:8"},
      {"I * 5", "null:7"},
      {"I - 5", "8:-5"},
      {"1 + '2'", "3:12"},  // a text expression
      {"'a' + 'b'", "1:ab"},
      {"'ab' || 'c'", "1:abc"},
      {"'ab' || N", "1:ab"},
      {"I2 + 'x'", "3:5x"},
      {"2147483647 + 1", "8:2147483648"},
  };
  for (const auto& c : cases) EXPECT_EQ(Show(c.Text), c.Expected) << c.Text;
  // A sum that meets a text field joins the texts and reads the result back
  // as a number of the left operand's type.
  SetInt(fI2, 1);
  SetText(fN, "2");
  // The 1 and the "2" join to "12", which is read back as an Integer.
  EXPECT_EQ(Show("I2 + N"), "7:12");
  SetText(fN, "abc");
  // The joined text is "1abc", which cannot be read as a number.
  EXPECT_EQ(NativeErrorOf([&] { Eval("I2 + N"); }), 30051);
}

TEST_F(ExpressionEvalTest, NumericFunctionsFollowTheValueRules) {
  SetInt(fI, 255);
  SetInt(fWD, 255);
  // HEX pads to the width of the operand's type: 4 digits for a Word, 8 for an Integer and 16 for
  // a literal. ROUND takes a half to the even neighbour, so 2.5 gives 2 and 3.5 gives 4, while
  // TRUNC cuts toward zero. Negating a Byte wraps, 256 - 100 = 156. A shift by 64 gives 0, and a
  // right shift fills with zeros, so -1 >> 60 leaves four one bits, 15. 3 to the 39th is the
  // largest power of three that fits an Int64.
  const TValueCase cases[] = {
      {"HEX(I)", "2:000000FF"},
      {"HEX(I, 2)", "2:0x000000ff"},
      {"HEX(I, 1)", "2:$000000FF"},
      {"HEX(WD)", "2:00FF"},
      {"HEX(255)", "2:00000000000000FF"},
      {"HEX('AB')", "2:4142"},
      {"HEX(-CAST(100 AS SHORTINT))", "2:FFFFFF9C"},
      {"ROUND(2.5)", "8:2"},
      {"ROUND(3.5)", "8:4"},
      {"ROUND(2.567, 2)", "14:2.57"},
      {"TRUNC(2.567, 1)", "14:2.5"},
      {"TRUNCATE(-2.7)", "8:-2"},
      {"MOD(-7, 3)", "8:-1"},
      {"-7 % 3", "8:-1"},
      {"7 MOD 3", "8:1"},
      {"-CAST(100 AS BYTE)", "9:156"},
      {"CEILING(2.1)", "7:3"},
      {"CEIL(2.1)", "7:3"},
      {"FLOOR(-2.1)", "7:-3"},
      {"CEILING(N)", "null:7"},
      {"POWER(2, 10)", "8:1024"},
      {"POW(3, 39)", "8:4052555153018976267"},
      {"POWER(2, -1)", "8:0"},
      {"POWER(-1, -3)", "8:-1"},
      {"ABS(-4)", "8:4"},
      {"ABS(-4.5)", "13:4.5"},
      {"SIGN(-4)", "8:-1"},
      {"SIGN(0.0)", "13:0"},
      {"6 & 3", "8:2"},
      {"6 | 3", "8:7"},
      {"6 ^ 3", "8:5"},
      {"6 XOR 3", "8:5"},
      {"1 << 4", "8:16"},
      {"1 SHL 64", "8:0"},
      {"-1 >> 60", "8:15"},
      {"~0", "8:-1"},
      {"CAST(1 AS BOOLEAN) * CAST(0 AS BOOLEAN)", "21:True"},
      {"CAST(1 AS BOOLEAN) & CAST(0 AS BOOLEAN)", "21:False"},
      {"CAST('12' AS INTEGER) + 1", "8:13"},
      {"CAST('12' AS INTEGER) + CAST(1 AS INTEGER)", "7:13"},
  };
  for (const auto& c : cases) EXPECT_EQ(Show(c.Text), c.Expected) << c.Text;
  const auto power = Eval("POWER(2.0, 0.5)");
  EXPECT_EQ(power->DataType(), dtExtended);
  // Compared with a tolerance, since a root computed in floating point need not agree in its last
  // digits.
  EXPECT_NEAR(static_cast<double>(power->GetAsExtended()), std::sqrt(2.0), 1e-15);
}

TEST_F(ExpressionEvalTest, OverflowsAndDivisionFailuresRaise) {
  SetInt(fI, 2147483647);
  SetInt(fI2, 1);
  SetText(fN, "a");
  // Two Integer operands are checked at 32 bits, so I + I2 overflows by one, while the literal in
  // I * 2 widens the product to LargeInt. At 64 bits, 4611686018427387904 is 2 to the 62nd, and
  // doubling it passes the limit by one. 3 to the 40th is the first power of three beyond it. The
  // ShortInt sum of 200 exceeds 127.
  struct {
    const char* Text;
    Integer Code;  // -1: a run-time arithmetic error
  } cases[] = {
      {"I + I2", ZDRErrorAddOverflow},
      {"I * 2", 0},  // LargeInt, fits
      {"I * I", ZDRErrorMultiplyOverflow},
      {"9223372036854775807 + 1", ZDRErrorAddOverflow},
      {"4611686018427387904 * 2", ZDRErrorMultiplyOverflow},
      {"POWER(3, 40)", ZDRErrorPowerOverflow},
      {"7 / 0", 30128},
      {"7.0 / 0", 30128},
      {"MOD(7, 0)", 30128},
      {"MOD(7, NULL)", 30016},
      {"ROUND(NULL)", 30016},
      {"CAST(100 AS SHORTINT) + CAST(100 AS SHORTINT)", -1},
      {"-CAST(200 AS BYTE)", -1},
      {"N * 2", 30126},
      {"-N", 30123},
  };
  for (const auto& c : cases) {
    // Zero remains if nothing is thrown, which is what the fitting product expects.
    Integer code = 0;
    try {
      Eval(c.Text);
    } catch (const EZDRException& e) {
      code = e.NativeError;
    } catch (const std::exception&) {
      code = -1;
    }
    EXPECT_EQ(code, c.Code) << c.Text;
  }
  EXPECT_EQ(MessageOf([&] { Eval("7 / 0"); }), "Division error: Division by zero - Native error: 30128");
}

TEST_F(ExpressionEvalTest, RandomStaysInItsRange) {
  // The values cannot be predicted, so repeated draws are checked against the bounds. The upper
  // bound is excluded in both forms.
  for (int i = 0; i < 50; ++i) {
    const auto v = Eval("RANDOM(6)");
    ASSERT_EQ(v->DataType(), dtInteger);
    EXPECT_GE(v->GetAsInteger(), 0);
    EXPECT_LT(v->GetAsInteger(), 6);
    const Extended x = Eval("RAND")->GetAsExtended();
    EXPECT_GE(x, 0);
    EXPECT_LT(x, 1);
  }
}

TEST_F(ExpressionEvalTest, RunningTotalsFollowTheRowsAndStartAfresh) {
  // The running total lives in the parsed tree, so both expressions are kept for all the rows.
  // Eval would parse a new tree, and start a new total, at each call.
  auto sum = Parse("CUMSUM(I)");
  auto product = Parse("CUMPROD(I)");
  // A null row leaves the total as it is: the sums go 1, 1, 3, 6 and the products 1, 1, 2, 6.
  const std::vector<std::optional<Int64>> rows = {1, std::nullopt, 2, 3};
  const char* sums[] = {"1", "1", "3", "6"};
  const char* products[] = {"1", "1", "2", "6"};
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i]) SetInt(fI, *rows[i]); else SetNull(fI);
    // Each evaluation adds the current row to the total, so a row must be evaluated exactly once.
    EXPECT_EQ(N(sum->GetResult(true)->GetAsWideString()), sums[i]) << i;
    EXPECT_EQ(N(product->GetResult(true)->GetAsWideString()), products[i]) << i;
  }
  // A null first value starts at 0 (1 for the product).
  auto late = Parse("CUMSUM(I)");
  SetNull(fI);
  EXPECT_EQ(N(late->GetResult(true)->GetAsWideString()), "0");
  SetInt(fI, 4);
  EXPECT_EQ(N(late->GetResult(true)->GetAsWideString()), "4");
  // A copy starts its running total again.
  TZDRExpression copy(nullptr, nullptr);
  copy.AssignFrom(*sum, true);
  SetInt(fI, 10);
  EXPECT_EQ(N(copy.GetResult(true)->GetAsWideString()), "10");
  // The original stood at 6 and adds 10, so neither the copying nor the copy's evaluation touched
  // its total.
  EXPECT_EQ(N(sum->GetResult(true)->GetAsWideString()), "16");
  EXPECT_EQ(NativeErrorOf([&] { Eval("CUMSUM('x')"); }), 11765);
}

// ---- text, dates, BLOBs --------------------------------------------------------

TEST_F(ExpressionEvalTest, StringFunctionsFollowTheTextRules) {
  SetNull(fN);
  SetWide(fW, u"\u20acuro");
  // The type shows where the text came from: 1 for a literal, 3 for N, 4 for the wide field. An
  // empty result becomes null, as with TRIM('   ') or a start past the end. LENGTH and POS give 0
  // for a null argument instead of null. A start of 0 in SUBSTRING reads from the first character.
  // In the wide case the escape \x80 ends before the "U" because that is not a hex digit; a letter
  // from A to F there would be taken into it.
  const TValueCase cases[] = {
      {"UPPER('abc')", "1:ABC"},
      {"LOWER('ABC')", "1:abc"},
      {"UPPER(N)", "null:3"},
      {"TRIM('  a  ')", "1:a"},
      {"LTRIM('  a  ')", "1:a  "},
      {"RTRIM('  a  ')", "1:  a"},
      {"TRIM('   ')", "null:1"},
      {"UPPER(W)", "4:\x80URO"},
      {"LENGTH(W)", "7:4"},
      {"LENGTH(N)", "7:0"},
      {"LENGTH(123)", "7:3"},
      {"POS('b', 'abc')", "7:2"},
      {"POSITION('b' IN 'abc')", "7:2"},
      {"POS('x', 'abc')", "7:0"},
      {"POS(N, 'abc')", "7:0"},
      {"POS('B', 'abc')", "7:0"},
      {"POS('u', W)", "7:2"},
      {"SUBSTRING('abcdef', 3)", "1:cdef"},
      {"SUBSTRING('abcdef' FROM 2 FOR 3)", "1:bcd"},
      {"SUBSTRING('abc', 0, 2)", "1:ab"},
      {"SUBSTRING('abc', 5)", "null:1"},
      {"SUBSTRING(12345, 2, 2)", "3:23"},
  };
  for (const auto& c : cases) {
    const std::string shown = Show(c.Text);
    // The euro sign shows as "?" in the narrow rendering of the check.
    std::string expected = c.Expected;
    for (char& ch : expected)
      if (ch == '\x80') ch = '?';
    EXPECT_EQ(shown, expected) << c.Text;
  }
  SetNull(fI);
  // A null text gives a null or zero result above, but a null position is an error.
  EXPECT_EQ(NativeErrorOf([&] { Eval("SUBSTRING('abc', I)"); }), 30016);
}

TEST_F(ExpressionEvalTest, DateFunctionsUseTheEngineDatePictures) {
  SetDateTime(fD, EncodeDate(2001, 1, 7));  // a Sunday
  SetDateTime(fDT, EncodeDate(2001, 1, 1) + EncodeTime(13, 14, 15, 16));
  // For the same Sunday WEEKDAY gives 1 and DAYOFWEEK gives 7: the first counts from Sunday, the
  // second from Monday. N is unset and null, so YEAR(N) and DAYNAME(N) give nulls that keep the
  // function's own type, 10 and 3.
  const TValueCase cases[] = {
      {"WEEKDAY(D)", "10:1"},
      {"DAYOFWEEK(D)", "10:7"},
      {"DAYNAME(DT)", "3:Monday"},
      {"MONTHNAME(DT)", "3:January"},
      {"YEAR(DT)", "10:2001"},
      {"EXTRACT(QUARTER FROM DT)", "10:1"},
      {"EXTRACT(MONTH, DT)", "10:1"},
      {"DAY(D)", "10:7"},
      {"HOUR(DT)", "10:13"},
      {"MINUTE(DT)", "10:14"},
      {"SECOND(DT)", "10:15"},
      {"MSECOND(DT)", "10:16"},
      {"YEAR(N)", "null:10"},
      {"DAYNAME(N)", "null:3"},
      {"TOSTRING(D, 'DDD')", "3:7"},
      {"TOSTRING(DT FROM 'YYYY-MM-DD HH24:NN')", "3:2001-01-01 13:14"},
      {"TOSTRING(NULL, 'YYYY')", "null:3"},
  };
  for (const auto& c : cases) EXPECT_EQ(Show(c.Text), c.Expected) << c.Text;

  // The type follows the parts that were read: only a time, only a date, or both.
  EXPECT_EQ(Eval("TODATE('12:30', 'HH24:NN')")->DataType(), dtTime);
  EXPECT_EQ(Eval("TODATE('2001-02-03', 'YYYY-MM-DD')")->DataType(), dtDate);
  EXPECT_EQ(Eval("TODATE('2001-02-03 12:30', 'YYYY-MM-DD HH24:NN')")->DataType(), dtDateTime);
  EXPECT_DOUBLE_EQ(Eval("TODATE('2001-02-03', 'YYYY-MM-DD')")->GetAsDateTime(), EncodeDate(2001, 2, 3));
  // The same parsed expression changes its result type with the row. Midnight leaves only a date,
  // while 12:30 makes a date with time, so callers cannot keep the type of an earlier row.
  auto toDate = Parse("TODATE(W, 'YYYY-MM-DD HH24:NN')");
  SetWide(fW, u"2001-02-03 00:00");
  EXPECT_EQ(toDate->GetResult(true)->DataType(), dtDate);
  SetWide(fW, u"2001-02-03 12:30");
  EXPECT_EQ(toDate->GetResult(true)->DataType(), dtDateTime);

  const auto now = Eval("NOW");
  EXPECT_EQ(now->DataType(), dtDateTime);
  // The tolerance is one hour, 1/24 of a day, because the clock moves on between the two readings.
  EXPECT_NEAR(now->GetAsDateTime(), Now(), 1.0 / 24);
  EXPECT_EQ(Eval("CURRENT_DATE")->DataType(), dtDate);
  EXPECT_EQ(Eval("CURRENT_TIME")->DataType(), dtTime);
}

TEST_F(ExpressionEvalTest, ToBlobDecodesItsLiteralOnce) {
  // The same three bytes are written in the default format, in the format named MIME64, and as the
  // hex codes 41 42 43.
  for (const char* text : {"TOBLOB('QUJD')", "TOBLOB('QUJD', MIME64)", "TOBLOB('414243', HEX)"}) {
    const auto v = Eval(text);
    ASSERT_EQ(v->DataType(), dtBlob) << text;
    ASSERT_EQ(v->DataSize(), 3) << text;
    // The length is passed explicitly, because a BLOB's bytes do not have to end in a zero.
    EXPECT_EQ(std::string(static_cast<const char*>(v->Data()), 3), "ABC") << text;
  }
  EXPECT_EQ(MessageOf([&] { Eval("TOBLOB('%%', HEX)"); }),
            "Error - cannot convert BLOB value \"%%\", format = 1 - Native error: 11344");
}

TEST_F(ExpressionEvalTest, IsNullGivesTheReplacementInTheFirstType) {
  SetNull(fI);
  SetNull(fN);
  // The literal 0 is a LargeInt, yet the result is Integer like I. In the next case the same 0
  // becomes text, to fit N.
  EXPECT_EQ(Show("ISNULL(I, 0)"), "7:0");
  EXPECT_EQ(Show("ISNULL(N, 0)"), "3:0");
  SetInt(fI, 3);
  EXPECT_EQ(Show("ISNULL(I, 0)"), "7:3");
  EXPECT_EQ(Condition("ISNULL(N)"), true);
  EXPECT_EQ(Condition("ISNULL(I)"), false);
  EXPECT_EQ(Condition("ISNULL(N, 'x') = 'x'"), true);
  SetNull(fI);
  EXPECT_EQ(NativeErrorOf([&] { Eval("ISNULL(I, TOBLOB('QUJD'))"); }), 11600);
}

// ---- binding to record buffers ---------------------------------------------

TEST_F(ExpressionEvalTest, AHandedOverBufferIsReadWithoutDisturbingTheCursor) {
  SetInt(fI, 1);
  TZDRExpression e(nullptr, nullptr);
  e.ParseFilterText(&Cursor, u"I = 2", false, false);
  EXPECT_FALSE(e.GetResultAsBoolean());
  Byte* other = Cursor.AllocRecordBuffer();
  Cursor.InitRecordBuffer(other, false);
  TZDRVariant two;
  two.SetAsInteger(2);
  // The explicit buffer sends the value to the second record, so the cursor's own record still
  // holds 1.
  Set(fI, two, other);
  Byte* const own = Cursor.CurrentRecordBuffer;
  e.AssignRecordBuffer(other);
  EXPECT_TRUE(e.GetResultAsBoolean());
  // The expression reads the other record without exchanging the cursor's buffer pointer, so other
  // users of the cursor see no change.
  EXPECT_EQ(Cursor.CurrentRecordBuffer, own);
  // A null bit in the handed-over buffer gives null without reading.
  SetBufferBit(true, fI, other);
  EXPECT_EQ(e.GetResult(true)->GetAsBoolean(), false);
  // Going back to the cursor's record also leaves the expression without a pointer to the buffer
  // freed below.
  e.AssignRecordBuffer(Cursor.CurrentRecordBuffer);
  EXPECT_FALSE(e.GetResultAsBoolean());
  Cursor.FreeRecordBuffer(other);
}

TEST_F(ExpressionEvalTest, AFieldShownUnderAnotherNameReadsTheTableField) {
  Cursor.ProjectionDefs = std::make_unique<TZDRFieldDefs>();
  TZDRFieldDef* shown = Cursor.ProjectionDefs->Add();
  shown->Name = u"AMOUNT";
  shown->SetType(aftInteger, 0);
  // This number links the shown name to the table field, so AMOUNT reads the 42 stored in I2. The
  // name itself exists only in the projection.
  shown->SourceFieldNo = fI2;
  SetInt(fI2, 42);
  EXPECT_EQ(Condition("AMOUNT = 42"), true);
  EXPECT_EQ(MessageOf([&] { Condition("NOPE = 1"); }), "Field 'NOPE' not found - Native error: 30115");
}

// A condition's nodes keep their result values from one row to the next
// and fill them again: every row must get its own result, a null one never
// showing the row before's, nor a false one its true.
TEST_F(ExpressionEvalTest, OneConditionReadRowAfterRowGivesEachRowItsOwnResult) {
  struct TRow {
    std::optional<Int64> I;
    const char* N;  // nullptr for null
  };
  // Rows whose results alternate between true, false and null for every
  // condition below, in several orders.
  const std::vector<TRow> rows = {{1, "ab"}, {std::nullopt, nullptr}, {2, "xy"}, {1, "ab"},   {2, "xy"},
                                  {std::nullopt, "ab"}, {1, nullptr}, {2, "ab"}, {std::nullopt, nullptr}};
  struct TCase {
    const char* Text;
    std::vector<Tri> Expected;  // one a row
  };
  const Tri T = true, F = false;
  const std::vector<TCase> cases = {
      {"N LIKE 'a%'", {T, Null, F, T, F, T, Null, T, Null}},
      {"N NOT LIKE 'a%'", {F, Null, T, F, T, F, Null, F, Null}},
      {"NOT (N LIKE 'a%')", {F, Null, T, F, T, F, Null, F, Null}},
      {"I IN (1, 3)", {T, Null, F, T, F, Null, T, F, Null}},
      {"I NOT IN (1, 3)", {F, Null, T, F, T, Null, F, T, Null}},
      {"I BETWEEN 0 AND 1", {T, Null, F, T, F, Null, T, F, Null}},
      {"N LIKE 'a%' AND I = 1", {T, F, F, T, F, F, Null, F, F}},
      {"N LIKE 'a%' OR I = 1", {T, Null, F, T, F, T, T, T, Null}},
      {"I IS NULL", {F, T, F, F, F, T, F, F, T}},
      {"N IS NOT NULL", {T, F, T, T, T, T, F, T, F}},
  };
  for (const TCase& c : cases) {
    // The rows index this list below, so a list of the wrong length must stop the test.
    ASSERT_EQ(c.Expected.size(), rows.size()) << c.Text;
    // One expression serves all the rows of a case; a new one for each row would hide a result
    // left over from the row before.
    TZDRExpression e(nullptr, nullptr);
    e.ParseFilterText(&Cursor, W(c.Text), false, false);
    for (size_t r = 0; r < rows.size(); ++r) {
      if (rows[r].I) SetInt(fI, *rows[r].I); else SetNull(fI);
      if (rows[r].N) SetText(fN, rows[r].N); else SetNull(fN);
      const TZDRVariant* v = e.GetResult(true);
      const Tri got = v->IsNull() ? Null : Tri(v->GetAsBoolean());
      EXPECT_EQ(got, c.Expected[r]) << c.Text << ", row " << r;
      // A null result must still be of the logical type, not a null without a type.
      EXPECT_EQ(v->DataType(), dtLogical) << c.Text << ", row " << r;
    }
  }
}

TEST_F(ExpressionEvalTest, GetResultReadsNullAsFalseUnlessAskedToKeepIt) {
  SetNull(fI);
  auto e = Parse("1 + I");
  EXPECT_TRUE(e->GetResult(true)->IsNull());
  // With false as the argument, the null of the sum is replaced by a logical False. The caller
  // gets a Boolean even though the expression is numeric.
  const TZDRVariant* v = e->GetResult(false);
  EXPECT_FALSE(v->IsNull());
  EXPECT_EQ(v->DataType(), dtLogical);
  EXPECT_FALSE(v->GetAsBoolean());
  TZDRExpression empty(nullptr, nullptr);
  // An expression without a tree returns no value object at all, so callers of GetResult have to
  // check the pointer. GetResultAsBoolean raises an error instead.
  EXPECT_EQ(empty.GetResult(false), nullptr);
  EXPECT_EQ(NativeErrorOf([&] { empty.GetResultAsBoolean(); }), 30110);
}

}  // namespace
