// The value operations behind the arithmetic nodes, over the data types that
// the parser cannot produce directly (8- to 32-bit integers, dates, times,
// Booleans, text values meeting numbers).
#include "engine/sql/VariantArithmetic.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/foundations/DataTypes.h"
#include "engine/foundations/MemoryManager.h"
#include "engine/values/ZDRVariant.h"
#include "platform/rtl/Strings.h"
#include "tests/engine/values/SqlTestSupport.h"

namespace {

// Runs arithmetic, bitwise, rounding and hex operations on variants and compares type and value of
// what they leave behind. Operands are built from text, the operation overwrites its first
// operand, and the outcome is flattened into one string, so that a single table can list values,
// nulls and errors side by side. Tests on timestamps and on shared buffers call the operations
// directly, since their inputs do not come from text.
class VariantArithmeticTest : public PinnedFormatSettings {
protected:
  // Held as a fixture member, it outlives the variants that are local to a test body.
  TZDRMemoryManagerReference Reference;
};

// A value of a type from its text (through the cast), or a null of it.
std::unique_ptr<TZDRVariant> Make(Byte type, const char* text) {
  // The type is set before the text arrives, and without a text the variant stays a null of that
  // type.
  auto v = std::make_unique<TZDRVariant>(type);
  if (text != nullptr) v->SetAsString(text);
  return v;
}

// "type:text", "null:type" or the failure: "E<code>" for an engine error,
// "R" for a run-time arithmetic error.
std::string Outcome(const std::function<void(TZDRVariant&)>& op, TZDRVariant& v) {
  try {
    // The operation works in place, so v holds the result afterwards. An exception of a kind not
    // caught below escapes and fails the test.
    op(v);
  } catch (const EZDRException& e) {
    return "E" + std::to_string(e.NativeError);
  } catch (const EIntError&) {
    return "R";
  }
  // The type is read after the operation because it may have changed: Integer 2147483647 plus
  // LargeInt 1 comes out as "8:2147483648".
  if (v.IsNull()) return "null:" + std::to_string(v.DataType());
  return std::to_string(v.DataType()) + ":" + WideToAnsi(v.GetAsWideString());
}

// Left is both first operand and target. A null pointer in Left or Right stands for a null of the
// given type, not for an empty text.
struct TBinaryCase {
  void (*Op)(TZDRVariant&, const TZDRVariant&);
  Byte LeftType;
  const char* Left;
  Byte RightType;
  const char* Right;
  const char* Expected;
};

// Adding a text joins texts first and casts afterwards: LargeInt 1 plus "2" is 12, and 5 plus
// "abc" fails in the cast. Addition is not symmetric about nulls: a null on the left yields the
// right value, a null on the right yields null. Two Integers past their range raise an engine
// error, while ShortInt 100 + 100 = 200 exceeds 127 and raises the run-time error; paired with a
// Byte, the same sum fits type 6.
TEST_F(VariantArithmeticTest, BinaryOperationsMeetInTheResultTypeAndCheckTheirRange) {
  // The lowest Integer divided by -1 has no positive counterpart and reports the same code as
  // division by zero. Integer shift counts wrap at 32, so 1 shifted left by 33 is 2, but a
  // LargeInt shifted right by 64 is 0. Right shifts fill with zeros: -1 by 28 leaves 15. Modulo
  // takes the sign of the dividend, -7 by 3 being -1. Power checks the exact range: -2 to the 63rd
  // just fits, 2 to the 63rd does not.
  const TBinaryCase cases[] = {
      {VariantAdd, dtLargeInt, "1", dtString, "2", "8:12"},
      {VariantAdd, dtInteger, "5", dtString, "abc", "E30051"},
      {VariantAdd, dtString, "a", dtInteger, nullptr, "3:a"},
      {VariantAdd, dtString, "a", dtWideString, "b", "3:ab"},
      {VariantAdd, dtWideString, "a", dtString, "b", "4:ab"},
      {VariantAdd, dtInteger, nullptr, dtLargeInt, "5", "8:5"},
      {VariantAdd, dtLargeInt, "5", dtInteger, nullptr, "null:8"},
      {VariantMultiply, dtInteger, nullptr, dtLargeInt, "5", "null:7"},
      {VariantAdd, dtInteger, "2147483647", dtInteger, "1", "E30401"},
      {VariantAdd, dtInteger, "-2147483648", dtInteger, "-1", "E30401"},
      {VariantAdd, dtInteger, "2147483647", dtLargeInt, "1", "8:2147483648"},
      {VariantAdd, dtCardinal, "4294967295", dtCardinal, "1", "E30401"},
      {VariantMultiply, dtInteger, "65536", dtInteger, "32768", "E30402"},
      {VariantMultiply, dtLargeInt, "-9223372036854775807", dtLargeInt, "-1", "8:9223372036854775807"},
      {VariantAdd, dtShortInt, "100", dtShortInt, "100", "R"},
      {VariantAdd, dtWord, "65535", dtWord, "1", "R"},
      {VariantAdd, dtByte, "200", dtByte, "55", "9:255"},
      {VariantAdd, dtShortInt, "100", dtByte, "100", "6:200"},
      {VariantDivide, dtInteger, "7", dtInteger, "2", "7:3"},
      {VariantDivide, dtInteger, "-7", dtInteger, "2", "7:-3"},
      {VariantDivide, dtInteger, "7", dtInteger, "0", "E30128"},
      {VariantDivide, dtInteger, "-2147483648", dtInteger, "-1", "E30128"},
      {VariantDivide, dtShortInt, "-128", dtShortInt, "-1", "E30128"},
      {VariantDivide, dtDouble, "1", dtDouble, "4", "13:0.25"},
      {VariantDivide, dtDouble, "0", dtDouble, "0", "E30128"},
      {VariantMultiply, dtSingle, "1.5", dtSingle, "2", "12:3"},
      {VariantMultiply, dtCurrency, "1.5", dtCurrency, "2", "22:3"},
      {VariantAdd, dtDate, "01/01/2001", dtInteger, "1", "15:1/2/2001"},
      {VariantAdd, dtTime, "01:00:00", dtTime, "02:30:00", "16:3:30:00 AM"},
      {VariantAdd, dtLogical, "True", dtLogical, "False", "21:True"},
      {VariantMultiply, dtLogical, "False", dtLogical, "False", "21:False"},
      {VariantDivide, dtLogical, "False", dtLogical, "True", "21:True"},
      {VariantBitAnd, dtLogical, "True", dtLogical, "False", "21:False"},
      {VariantBitOr, dtLogical, "True", dtLogical, "False", "21:True"},
      {VariantBitXor, dtLogical, "True", dtLogical, "True", "21:False"},
      {VariantBitAnd, dtWord, "65535", dtWord, "255", "10:255"},
      {VariantBitOr, dtDouble, "1", dtInteger, "2", "E11646"},
      {VariantBitXor, dtDate, "01/01/2001", dtInteger, "2", "E11650"},
      {VariantBitAnd, dtInteger, "6", dtInteger, nullptr, "null:7"},
      {VariantShiftLeft, dtInteger, "1", dtInteger, "33", "7:2"},
      {VariantShiftLeft, dtInteger, "1", dtInteger, "31", "7:-2147483648"},
      {VariantShiftRight, dtInteger, "-1", dtInteger, "28", "7:15"},
      {VariantShiftRight, dtShortInt, "-1", dtShortInt, "1", "R"},
      {VariantShiftRight, dtShortInt, "-1", dtShortInt, "0", "5:-1"},
      {VariantShiftLeft, dtByte, "128", dtByte, "1", "R"},
      {VariantShiftLeft, dtLargeInt, "1", dtLargeInt, "63", "8:-9223372036854775808"},
      {VariantShiftRight, dtLargeInt, "-1", dtLargeInt, "64", "8:0"},
      {VariantShiftLeft, dtDouble, "1", dtInteger, "1", "E11648"},
      {VariantShiftRight, dtLogical, "True", dtLogical, "True", "E11649"},
      {VariantAdd, dtDate, "01/01/2001", dtDouble, "0.5", "15:1/1/2001"},
      {VariantAdd, dtBlob, nullptr, dtInteger, "1", "7:1"},
      {VariantMultiply, dtString, "2", dtInteger, "3", "E30126"},
      {VariantDivide, dtString, "2", dtInteger, "3", "E30127"},
      {VariantAdd, dtBytes, nullptr, dtInteger, "1", "7:1"},
      {VariantModulo, dtInteger, "-7", dtInteger, "3", "8:-1"},
      {VariantModulo, dtString, "7", dtInteger, "3", "null:8"},
      {VariantModulo, dtInteger, nullptr, dtInteger, "3", "null:8"},
      {VariantModulo, dtInteger, "7", dtInteger, nullptr, "E30016"},
      {VariantModulo, dtLargeInt, "-9223372036854775808", dtLargeInt, "-1", "8:0"},
      {VariantModulo, dtInteger, "7", dtInteger, "0", "E30128"},
      {VariantPower, dtInteger, "2", dtInteger, "62", "8:4611686018427387904"},
      {VariantPower, dtInteger, "-2", dtInteger, "63", "8:-9223372036854775808"},
      {VariantPower, dtInteger, "2", dtInteger, "63", "E30403"},
      {VariantPower, dtInteger, "0", dtInteger, "0", "8:1"},
      {VariantPower, dtInteger, "7", dtInteger, "-2", "8:0"},
      {VariantPower, dtInteger, "2", dtString, "2", "null:8"},
      {VariantPower, dtDouble, "4", dtDouble, "0.5", "14:2"},
  };
  for (const auto& c : cases) {
    // Both operands are built anew for each case, since the operation overwrites the left one.
    auto left = Make(c.LeftType, c.Left);
    auto right = Make(c.RightType, c.Right);
    EXPECT_EQ(Outcome([&](TZDRVariant& v) { c.Op(v, *right); }, *left), c.Expected)
        << int(c.LeftType) << " " << (c.Left ? c.Left : "null") << " / " << int(c.RightType) << " "
        << (c.Right ? c.Right : "null");
  }
}

TEST_F(VariantArithmeticTest, DateTimesCarryWholeDaysOutOfTheirTime) {
  TZDRVariant a, b;
  a.SetAsTimeStamp({10, 86399000});
  // The times add up to 86401000 ms, one day of 86400000 and 1000 left over, so the days become 10
  // + 2 + 1 = 13.
  b.SetAsTimeStamp({2, 2000});
  VariantAdd(a, b);
  EXPECT_EQ(a.GetAsTimeStamp(), (TZDRTimeStamp{13, 1000}));
  // A missing time takes part as -1.
  a.SetAsTimeStamp({10, -1});
  // The -1 is added like any other number: -1 + 500 = 499, with no day to carry.
  b.SetAsTimeStamp({1, 500});
  VariantAdd(a, b);
  EXPECT_EQ(a.GetAsTimeStamp(), (TZDRTimeStamp{11, 499}));
  // Day and time change sign separately; nothing is borrowed between them.
  VariantNegate(a);
  EXPECT_EQ(a.GetAsTimeStamp(), (TZDRTimeStamp{-11, -499}));
}

// Value is the text of the single operand, and a null pointer gives a null of Type.
struct TUnaryCase {
  void (*Op)(TZDRVariant&);
  Byte Type;
  const char* Value;
  const char* Expected;
};

TEST_F(VariantArithmeticTest, UnaryOperationsKeepTheValuesType) {
  // Negating a Byte or Word works through the signed range of the same width: 100 becomes 256 -
  // 100 = 156 and 128 maps to itself, but -200 is below -128 and raises the run-time error. A
  // Cardinal wraps instead, 5 giving 4294967291. The lowest signed values have no positive
  // counterpart and fail in negation and Abs alike. A negated time wraps round the clock, 6:00 AM
  // to 6:00 PM. Ceiling and Floor are the exception to the test's name: they give type 7 from a
  // Double, Currency or LargeInt too.
  const TUnaryCase cases[] = {
      {VariantNegate, dtByte, "100", "9:156"},
      {VariantNegate, dtByte, "128", "9:128"},
      {VariantNegate, dtByte, "200", "R"},
      {VariantNegate, dtWord, "40000", "R"},
      {VariantNegate, dtCardinal, "5", "11:4294967291"},
      {VariantNegate, dtShortInt, "-128", "R"},
      {VariantNegate, dtInteger, "-2147483648", "R"},
      {VariantNegate, dtLargeInt, "-9223372036854775808", "R"},
      {VariantNegate, dtInteger, "5", "7:-5"},
      {VariantNegate, dtDouble, "2.5", "13:-2.5"},
      {VariantNegate, dtTime, "06:00:00", "16:6:00:00 PM"},
      {VariantNegate, dtLogical, "True", "21:False"},
      {VariantNegate, dtString, "1", "E30123"},
      {VariantNegate, dtInteger, nullptr, "null:7"},
      {VariantAbs, dtSmallInt, "-32768", "R"},
      {VariantAbs, dtInteger, "-2147483648", "R"},
      {VariantAbs, dtSmallInt, "-5", "6:5"},
      {VariantAbs, dtCardinal, "5", "11:5"},
      {VariantAbs, dtCurrency, "-1.5", "22:1.5"},
      {VariantAbs, dtDate, "01/01/2001", "E11651"},
      {VariantSign, dtWord, "0", "10:0"},
      {VariantSign, dtWord, "7", "10:1"},
      {VariantSign, dtShortInt, "-7", "5:-1"},
      {VariantSign, dtSingle, "-0.5", "12:-1"},
      {VariantSign, dtLogical, "True", "E11652"},
      {VariantCeiling, dtLargeInt, "4294967301", "7:5"},
      {VariantCeiling, dtDouble, "-2.5", "7:-2"},
      {VariantCeiling, dtDouble, "1e20", "R"},
      {VariantCeiling, dtString, "2", "null:7"},
      {VariantFloor, dtDouble, "-2.5", "7:-3"},
      {VariantFloor, dtCurrency, "2.5", "7:2"},
      {VariantBitNot, dtByte, "0", "9:255"},
      {VariantBitNot, dtShortInt, "0", "5:-1"},
      {VariantBitNot, dtCardinal, "0", "11:4294967295"},
      {VariantBitNot, dtLogical, "False", "21:True"},
      {VariantBitNot, dtDouble, "1", "E11647"},
      {VariantBitNot, dtInteger, nullptr, "null:7"},
  };
  for (const auto& c : cases) {
    auto v = Make(c.Type, c.Value);
    // A unary operation already has the signature Outcome expects, so it is passed without a
    // lambda.
    EXPECT_EQ(Outcome(c.Op, *v), c.Expected) << int(c.Type) << " " << (c.Value ? c.Value : "null");
  }
}

// Texts are shown byte by byte in memory order, so the wide "A" reads 4100, low byte first.
// Integers are shown as digits padded to a width: SmallInt 10 gives 000A, while ShortInt -1 is
// widened to 32 bits and gives eight digits. Mode 0 writes bare digits, 1 puts "$" in front, and 2
// puts "0x" in front and uses lower-case letters. A Double has no hex form and turns into a null.
TEST_F(VariantArithmeticTest, HexTextShowsBytesOrDigits) {
  struct {
    Byte Type;
    const char* Value;
    Integer Mode;
    const char* Expected;
  } cases[] = {
      {dtString, "AB", 0, "2:4142"},
      {dtWideString, "AB", 0, "2:41004200"},
      {dtMemo, "AB", 2, "2:0x4142"},
      {dtByte, "255", 1, "2:$FF"},
      {dtShortInt, "-1", 0, "2:FFFFFFFF"},
      {dtSmallInt, "10", 0, "2:000A"},
      {dtCardinal, "4294967295", 2, "2:0xffffffff"},
      {dtLargeInt, "-1", 0, "2:FFFFFFFFFFFFFFFF"},
      {dtDouble, "1", 0, "null:1"},
      {dtInteger, nullptr, 0, "null:7"},
  };
  for (const auto& c : cases) {
    auto v = Make(c.Type, c.Value);
    EXPECT_EQ(Outcome([&](TZDRVariant& x) { VariantToHexText(x, c.Mode); }, *v), c.Expected)
        << int(c.Type) << " " << (c.Value ? c.Value : "null");
  }
}

// Without digits a tie goes to the even neighbour: 2.5 to 2, 3.5 to 4. With digits it goes
// upwards: 0.125 to 0.13, but -0.125 to -0.12. These values are exact in binary, so they are true
// ties. Truncation cuts towards zero, and negative digits round left of the point, 1234.5 to 1200.
// The result type follows the form of the call, 8 without digits and 14 with them. A null value
// raises an error here instead of staying null.
TEST_F(VariantArithmeticTest, RoundingAndTruncationFollowTheirOwnTieRules) {
  struct {
    void (*Op)(TZDRVariant&, const TZDRVariant*);
    const char* Value;
    const char* Digits;
    const char* Expected;
  } cases[] = {
      {VariantRound, "2.5", nullptr, "8:2"},     {VariantRound, "3.5", nullptr, "8:4"},
      {VariantRound, "-2.5", nullptr, "8:-2"},   {VariantRound, "2.567", "2", "14:2.57"},
      {VariantRound, "0.125", "2", "14:0.13"},   {VariantRound, "-0.125", "2", "14:-0.12"},
      {VariantRound, "1234.5", "-2", "14:1200"}, {VariantTruncate, "2.567", "1", "14:2.5"},
      {VariantTruncate, "-2.9", nullptr, "8:-2"}, {VariantRound, nullptr, nullptr, "E30016"},
      {VariantTruncate, nullptr, "1", "E30016"},
  };
  for (const auto& c : cases) {
    auto v = Make(dtDouble, c.Value);
    auto digits = Make(dtLargeInt, c.Digits);
    // Leaving the digits out means passing a null pointer, not a variant that is null, so the one
    // made above goes unused in those cases.
    EXPECT_EQ(Outcome([&](TZDRVariant& x) { c.Op(x, c.Digits ? digits.get() : nullptr); }, *v), c.Expected)
        << (c.Value ? c.Value : "null") << " " << (c.Digits ? c.Digits : "-");
  }
}

TEST_F(VariantArithmeticTest, OperationsNeverWriteIntoABufferTheyReferTo) {
  TZDRVariant child;
  child.SetAsInteger(41);
  TZDRVariant node;
  // With false as second argument, node refers to the buffer of child instead of holding its own.
  node.Assign(child, false);
  // Without a real reference the checks below would pass whatever the operations did, so the test
  // stops here.
  ASSERT_TRUE(node.IsReference());
  TZDRVariant one;
  one.SetAsInteger(1);
  // The sum has to land in storage of node's own: written through the reference, it would turn
  // child into 42 as well.
  VariantAdd(node, one);
  EXPECT_EQ(node.GetAsInteger(), 42);
  EXPECT_EQ(child.GetAsInteger(), 41);
  // The addition left node with a value of its own, so the reference is set up again before each
  // further operation.
  node.Assign(child, false);
  VariantNegate(node);
  EXPECT_EQ(child.GetAsInteger(), 41);
  node.Assign(child, false);
  VariantBitNot(node);
  EXPECT_EQ(child.GetAsInteger(), 41);
  // The result is -42, which shows that the operation did run and that only child was left alone.
  EXPECT_EQ(node.GetAsInteger(), ~41);
}

}  // namespace
