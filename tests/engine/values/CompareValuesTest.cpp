/*
 * Checks the ordering of two values, which may be null, of different types or without any order.
 * Most tests build two TZDRVariant values and read the result code through Raw: 0 for equal, 1 for
 * less, 2 for greater, and 3 to 5 when nulls are involved. Others call CompareVariants on bare
 * memory, or CompareVariantsSign, whose answers here are -1, 0 and 1. Values of different types
 * are first brought to a common type, so the cast rules and the pinned format settings affect the
 * outcome.
 */
#include "engine/values/CompareValues.h"

#include <gtest/gtest.h>

#include <cmath>

#include "SqlTestSupport.h"
#include "platform/rtl/Strings.h"
#include "engine/values/ZDRVariant.h"
#include "platform/rtl/DateTime.h"

namespace {

class CompareTest : public PinnedFormatSettings {};

struct Int : TZDRVariant {
  explicit Int(Integer i) { SetAsInteger(i); }
};

// Passes true for the flag that reports nulls with their own codes: 3 for a null on the left, 4 on
// the right, 5 on both sides. With false, a null simply sorts before a value.
Integer Raw(const TZDRVariant& a, const TZDRVariant& b, bool ci = false, bool partial = false) {
  return a.Compare(b, true, ci, partial);
}

TEST_F(CompareTest, NullsComeFirst) {
  TZDRVariant null(dtInteger);
  TZDRVariant five;
  five.SetAsInteger(5);
  EXPECT_EQ(Raw(null, five), 3);
  EXPECT_EQ(Raw(five, null), 4);
  EXPECT_EQ(Raw(null, null), 5);
  EXPECT_EQ(null.Compare(five, false, false, false), 1);
  EXPECT_EQ(five.Compare(null, false, false, false), 2);
  EXPECT_EQ(null.Compare(null, false, false, false), 0);
  const Integer n = 5;
  EXPECT_EQ(CompareVariantsSign(nullptr, &n, dtInteger, dtInteger, true, false, -1, false, LOCALE_USER_DEFAULT), -1);
  EXPECT_EQ(CompareVariantsSign(&n, nullptr, dtInteger, dtInteger, false, true, -1, false, LOCALE_USER_DEFAULT), 1);
  // Nulls are settled before the types are looked at, so even a blob and a byte array, which have
  // no order, give 0 here.
  EXPECT_EQ(CompareVariantsSign(nullptr, nullptr, dtBlob, dtBytes, true, true, -1, false, LOCALE_USER_DEFAULT), 0);
}

// A partial match lets the right text be a prefix of the left, not the reverse: "abcdef" matches
// "abc", but "ab" is less than "abc". Letters do not follow their character codes, since "a" sorts
// before "B" although its code is higher. Trailing blanks count.
TEST_F(CompareTest, TextCaseTrailingBlanksAndPrefixes) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    bool ci, partial;
    Integer expected;
  } cases[] = {
      {u"abc", u"ABC", false, false, 1}, {u"abc", u"ABC", true, false, 0},
      {u"abc", u"abc ", false, false, 1}, {u"abcdef", u"abc", false, true, 0},
      {u"ab", u"abc", false, true, 1},    {u"ABCDEF", u"abc", true, true, 0},
      {u"abd", u"abc", false, true, 2},   {u"a", u"B", false, false, 1},
      {u"\u0416a", u"\u0416b", false, false, 1},
  };
  for (const auto& c : cases) {
    for (bool wide : {false, true}) {
      TZDRVariant a, b;
      if (wide) {
        a.SetAsWideString(c.a);
        b.SetAsWideString(c.b);
      } else {
        a.SetAsString(WideToAnsi(c.a));
        b.SetAsString(WideToAnsi(c.b));
      }
      // Text that narrow characters cannot hold is checked in the wide pass alone.
      if (!wide && !IsAnsiText(c.a)) continue;
      EXPECT_EQ(Raw(a, b, c.ci, c.partial), c.expected) << int(wide) << " " << WideToAnsi(c.a);
    }
  }
}

TEST_F(CompareTest, MixedTypesMeetInTheirCommonType) {
  TZDRVariant d;
  d.SetAsDouble(7.0);
  EXPECT_EQ(Raw(Int(7), d), 0);
  d.SetAsDouble(7.5);
  // The integer is widened to a double; truncating 7.5 to 7 would wrongly make the two equal.
  EXPECT_EQ(Raw(Int(7), d), 1);
  TZDRVariant date;
  date.SetAsEngineDate(730000);
  // An integer beside a date is taken as the raw day number.
  EXPECT_EQ(Raw(Int(730000), date), 0);
  EXPECT_EQ(Raw(date, Int(730001)), 1);
  TZDRVariant text;
  text.SetAsString("2/3/2001");
  TZDRVariant day;
  day.SetAsDate(EncodeDate(2001, 2, 3));
  EXPECT_EQ(Raw(text, day), 0);
  text.SetAsString("not a date");
  // Text that cannot become a date raises the cast error rather than counting as unequal.
  EXPECT_EQ(NativeErrorOf([&] { Raw(text, day); }), 30051);
  TZDRVariant narrow, wide;
  narrow.SetAsString("abc");
  wide.SetAsWideString(u"abd");
  EXPECT_EQ(Raw(narrow, wide), 1);
  EXPECT_EQ(Raw(wide, narrow), 2);
}

// Three failures stay distinct: 30044 for types with no common type, 30047 for a type without an
// order, and 30140 for a null pointer passed without its null flag.
TEST_F(CompareTest, IncompatibleAndOrderlessTypes) {
  TZDRVariant b, date;
  b.SetAsBoolean(true);
  date.SetAsEngineDate(1);
  EXPECT_EQ(MessageOf([&] { Raw(b, date); }),
            "Cannot compare Incompatible DataTypes: 'LOGICAL' and 'DATE' - Native error: 30044");
  const Byte raw[2] = {1, 2};
  EXPECT_EQ(MessageOf([&] {
              CompareVariants(raw, raw, dtBlob, dtBlob, false, false, -1, false, LOCALE_USER_DEFAULT);
            }),
            "Unknown DataType: 'BLOB' - Native error: 30047");
  EXPECT_EQ(NativeErrorOf([&] {
              CompareVariants(raw, raw, dtBytes, dtBytes, false, false, -1, false, LOCALE_USER_DEFAULT);
            }),
            30047);
  const Integer n = 1;
  EXPECT_EQ(MessageOf([&] {
              CompareVariants(&n, nullptr, dtInteger, dtInteger, false, false, -1, false, LOCALE_USER_DEFAULT);
            }),
            "Value is Null - Native error: 30140");
}

TEST_F(CompareTest, NumbersByKind) {
  const auto cmp = [](const void* a, const void* b, Byte t) {
    return CompareVariants(a, b, t, t, false, false, -1, false, LOCALE_USER_DEFAULT);
  };
  // 4000000000 would be negative if read as a signed 32-bit integer and would then sort below 1.
  const Cardinal big = 4000000000u, one = 1;
  EXPECT_EQ(cmp(&big, &one, dtCardinal), 2);
  const Int64 neg = -5, pos = 3;
  EXPECT_EQ(cmp(&neg, &pos, dtLargeInt), 1);
  // As a signed byte, 200 would be -56 and sort below 100.
  const Byte b1 = 200, b2 = 100;
  EXPECT_EQ(cmp(&b1, &b2, dtByte), 2);
  const ShortInt s1 = -100, s2 = 100;
  EXPECT_EQ(cmp(&s1, &s2, dtShortInt), 1);
  // NaN is neither less nor greater than 1, and the result is then 0.
  const double nan = NAN, x = 1;
  EXPECT_EQ(cmp(&nan, &x, dtDouble), 0);
  // The date decides first, then the milliseconds: {9, 99} comes before {10, 5}. A missing time of
  // -1 sorts before a real one.
  const Integer ts1[2] = {10, 5}, ts2[2] = {10, -1}, ts3[2] = {9, 99};
  EXPECT_EQ(cmp(ts1, ts2, dtDateTime), 2);
  EXPECT_EQ(cmp(ts3, ts1, dtDateTime), 1);
  // Any nonzero value is true, so -1 and 1 are equal.
  const SmallInt yes = -1, alsoYes = 1, no = 0;
  EXPECT_EQ(cmp(&yes, &alsoYes, dtLogical), 0);
  EXPECT_EQ(cmp(&no, &yes, dtLogical), 1);
}

TEST_F(CompareTest, BlobContentAgainstText) {
  // BLOB content as a field gives it: no terminator.
  TZDRVariant memo;
  // The length of 3 keeps the X outside the value; a comparison that looked for a terminator would
  // read it.
  memo.SetData(const_cast<char*>("abcX"), 3, false, true, dtMemo);
  TZDRVariant text;
  text.SetAsString("abc");
  EXPECT_EQ(Raw(memo, text), 0);
  EXPECT_EQ(Raw(text, memo), 0);
  TZDRVariant wide;
  wide.SetAsWideString(u"abd");
  EXPECT_EQ(Raw(memo, wide), 1);
  EXPECT_EQ(Raw(wide, memo), 2);
  TZDRVariant upper;
  upper.SetAsString("ABC");
  EXPECT_EQ(Raw(memo, upper, true), 0);
  TZDRVariant wideMemo;
  const char16_t units[2] = {u'a', u'b'};
  // The length is in bytes, so two UTF-16 units take 4.
  wideMemo.SetData(const_cast<char16_t*>(units), 4, false, true, dtWideMemo);
  EXPECT_EQ(Raw(wideMemo, memo), 1);
  TZDRVariant ab;
  ab.SetAsString("ab");
  EXPECT_EQ(Raw(wideMemo, ab), 0);
  TZDRVariant blob;
  blob.SetData(const_cast<char*>("abc"), 3, false, true, dtBlob);
  // Untyped blob content is compared as text when the other side is text, although two blobs raise
  // an error.
  EXPECT_EQ(Raw(blob, text), 0);
}

}  // namespace
