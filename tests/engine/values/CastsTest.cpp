/*
 * Checks how the value system picks a common type for two operands and how it converts a value to
 * another type. The first tests call the type rules directly, with 0 as the answer for operands
 * that share no type. The conversion tests mostly load a TZDRVariant through a setter, convert it
 * in place with CastTo or on the fly through a getter of another type, and read the result back.
 * Failures are told apart by native error: 30051 for a value that does not parse or fit, 30052
 * where no conversion applies, as for an unsupported pair or a missing date asked for text.
 */
#include "engine/values/Casts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>

#include "SqlTestSupport.h"
#include "engine/values/ZDRVariant.h"
#include "platform/rtl/DateTime.h"

namespace {

// The order of the operands matters, so several pairs appear both ways round: a short integer
// before a word gives dtWord, but a word before a short integer gives dtInteger. A string before a
// memo gives dtChar, the reverse dtString.
TEST(GetCastResultType, CellsTheRulesName) {
  struct Case {
    Byte a, b, result;
  } cases[] = {
      {dtInteger, dtCardinal, dtLargeInt},  {dtCardinal, dtInteger, dtLargeInt},
      {dtShortInt, dtWord, dtWord},         {dtWord, dtShortInt, dtInteger},
      {dtString, dtMemo, dtChar},           {dtMemo, dtString, dtString},
      {dtWideString, dtMemo, dtChar},       {dtMemo, dtWideString, dtWideString},
      {dtDateTime, dtDate, dtDate},         {dtDateTime, dtTime, dtTime},
      {dtDate, dtTime, dtDateTime},         {dtTime, dtDate, dtDateTime},
      {dtLogical, dtInteger, dtInteger},    {dtLogical, dtDate, 0},
      {dtCurrency, dtDate, 0},              {dtInteger, dtCurrency, dtCurrency},
      {dtDouble, dtCurrency, dtCurrency},   {dtShortInt, dtByte, dtSmallInt},
      {dtString, dtInteger, dtString},      {dtInteger, dtString, dtString},
      {dtWideMemo, dtChar, dtWideChar},     {dtMemo, dtWideMemo, dtWideMemo},
      {dtDate, dtString, dtDate},           {dtString, dtDate, dtDate},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GetCastResultType(c.a, c.b), c.result) << int(c.a) << ", " << int(c.b);
}

TEST(GetCastResultType, BlobsByteArraysAndUnknownTypesMeetNothing) {
  // Each orderless or unknown code is tried on both sides, because the rules are not symmetric and
  // one direction proves nothing about the other.
  for (Byte t = 0; t <= 30; ++t) {
    for (Byte never : {Byte(0), Byte(dtBlob), Byte(dtBytes), Byte(dtVarBytes), Byte(25), Byte(255)}) {
      EXPECT_EQ(GetCastResultType(never, t), 0) << int(never) << ", " << int(t);
      EXPECT_EQ(GetCastResultType(t, never), 0) << int(t) << ", " << int(never);
    }
  }
}

TEST(GetCastResultType, EveryTypeMeetsItselfExceptTheOrderless) {
  // Walks the numeric codes from dtChar to dtVarBytes, so a type added outside that range is not
  // covered here.
  for (Byte t = dtChar; t <= dtVarBytes; ++t) {
    const bool orderless = t == dtBlob || t == dtBytes || t == dtVarBytes;
    EXPECT_EQ(GetCastResultType(t, t), orderless ? 0 : t) << int(t);
  }
}

// The result is a field type, finer than the base type that decides it. When both operands share
// the winning base type the first one is kept, which is why swapping aftAutoInc and aftInteger
// swaps the answer.
TEST(CombineFieldTypes, KeepsTheOperandWhoseTypeWins) {
  EXPECT_EQ(CombineFieldTypes(aftAutoInc, aftInteger), aftAutoInc);
  EXPECT_EQ(CombineFieldTypes(aftInteger, aftAutoInc), aftInteger);
  EXPECT_EQ(CombineFieldTypes(aftSmallInt, aftAutoInc), aftAutoInc);
  EXPECT_EQ(CombineFieldTypes(aftInteger, aftCardinal), aftLargeInt);  // neither operand's type
  EXPECT_EQ(CombineFieldTypes(aftTimeStamp, aftDate), aftDate);
  EXPECT_EQ(CombineFieldTypes(aftBoolean, aftDate), 0);
  EXPECT_EQ(CombineFieldTypes(aftBLOB, aftVarchar), 0);
}

TEST(IsSameTextFamily, SameWidthTextOnly) {
  EXPECT_TRUE(IsSameTextFamily(dtChar, dtMemo));
  EXPECT_TRUE(IsSameTextFamily(dtWideMemo, dtWideChar));
  EXPECT_FALSE(IsSameTextFamily(dtString, dtWideString));
  EXPECT_FALSE(IsSameTextFamily(dtBlob, dtString));
  // Two equal types are still no text family when they are not text, so the function is more than
  // a test for equality.
  EXPECT_FALSE(IsSameTextFamily(dtInteger, dtInteger));
}

// Tests that assign FormatSettings belong on this fixture; a plain TEST would carry its separator
// into whichever test runs next.
class CastBufferTest : public PinnedFormatSettings {};

// A value of the source type converted by CastTo, which goes through
// CastBuffer for every pair of different encodings.
TZDRVariant& Cast(TZDRVariant& v, Byte type) {
  // The conversion changes v itself, so later checks on the same variable, such as DataSize, see
  // the new type. Returning the reference lets a getter be chained on.
  v.CastTo(type);
  return v;
}

// Floating-point targets expect a point in the text even when the settings say comma. Currency
// differs: it follows the settings, as TextToCurrencyUsesTheSettingsSeparator shows.
TEST_F(CastBufferTest, TextReadsNumbersWithAPointWhateverTheSettings) {
  for (AnsiChar separator : {'.', ','}) {
    FormatSettings.DecimalSeparator = separator;
    TZDRVariant v;
    v.SetAsString("12.5");
    EXPECT_EQ(Cast(v, dtDouble).GetAsDouble(), 12.5) << separator;
    // The conversion must leave the process-wide separator as it found it, or later formatting
    // would change.
    EXPECT_EQ(FormatSettings.DecimalSeparator, separator);
    TZDRVariant w;
    // A leading blank and an exponent are accepted: -1.25E2 is -125.
    w.SetAsWideString(u" -1.25E2");
    EXPECT_EQ(Cast(w, dtExtended).GetAsExtended(), -125.0L);
    TZDRVariant s;
    s.SetAsString("0.5");
    EXPECT_EQ(Cast(s, dtSingle).GetAsSingle(), 0.5f);
  }
}

TEST_F(CastBufferTest, FloatsAndCurrencyShowTheSettingsSeparator) {
  TZDRVariant d;
  d.SetAsDouble(12.5);
  EXPECT_EQ(d.GetAsString(), "12.5");
  FormatSettings.DecimalSeparator = ',';
  // The same variable gives new text after the settings change, since the getter converts a copy
  // and leaves the stored double alone.
  EXPECT_EQ(d.GetAsString(), "12,5");
  TZDRVariant c;
  // Currency carries four decimals, so 1.23456 is rounded to 1.2346.
  c.SetAsCurrency(1.23456);
  EXPECT_EQ(c.GetAsString(), "1,2346");
  TZDRVariant x;
  x.SetAsDouble(1.0 / 3.0);
  // A double is written with fifteen significant digits, hence fifteen threes.
  EXPECT_EQ(x.GetAsWideString(), u"0,333333333333333");
}

// Text must be a whole number within the target's range. 4000000000 fits a Cardinal but exceeds
// the Integer maximum of 2147483647, and "12.5" fails instead of being truncated as a double would
// be. A leading $ marks hexadecimal, so "$FF" is 255.
TEST_F(CastBufferTest, TextToIntegers) {
  struct Case {
    const char* text;
    Byte type;
    std::optional<Int64> expected;  // none: the cast fails with 30051
  } cases[] = {
      {"42", dtInteger, 42},          {" -7", dtShortInt, -7},       {"$FF", dtInteger, 255},
      {"4000000000", dtCardinal, 4000000000LL}, {"4000000000", dtInteger, {}},
      {"128", dtShortInt, {}},        {"-1", dtByte, {}},            {"65535", dtWord, 65535},
      {"12.5", dtInteger, {}},        {"abc", dtLargeInt, {}},
      {"-9223372036854775808", dtLargeInt, INT64_MIN},
  };
  for (const auto& c : cases) {
    TZDRVariant v;
    v.SetAsString(c.text);
    if (!c.expected) {
      EXPECT_EQ(NativeErrorOf([&] { v.CastTo(c.type); }), 30051) << c.text;
      continue;
    }
    v.CastTo(c.type);
    EXPECT_EQ(v.DataType(), c.type);
    EXPECT_EQ(v.GetAsInt64(), *c.expected) << c.text;
  }
}

// The two messages show the two kinds of failure: "abc" has a conversion to INTEGER but does not
// parse, while LOGICAL to CURRENCY has no conversion at all.
TEST_F(CastBufferTest, FailureNamesBothTypes) {
  TZDRVariant v;
  v.SetAsString("abc");
  EXPECT_EQ(MessageOf([&] { v.CastTo(dtInteger); }),
            "Cannot cast from 'STRING' to 'INTEGER' - Native error: 30051");
  TZDRVariant b;
  b.SetAsBoolean(true);
  EXPECT_EQ(MessageOf([&] { b.CastTo(dtCurrency); }),
            "Cannot cast from 'LOGICAL' to 'CURRENCY' - Native error: 30052");
}

// Integers keep their value or fail: none keeps only its low bits.
TEST_F(CastBufferTest, IntegerOutsideTheDestinationRangeFails) {
  // Keeping the low bits would turn 300 into 44 as a ShortInt and 4294967295 into -1 as an
  // Integer, so those rows must fail instead. The fitting rows sit at or near the limits, such as
  // -128 and 2147483647.
  struct Case {
    Byte from;
    Int64 value;
    Byte to;
    bool fits;
  } cases[] = {
      {dtSmallInt, 300, dtShortInt, false}, {dtShortInt, -1, dtByte, false},
      {dtInteger, -1, dtCardinal, false},   {dtByte, 200, dtShortInt, false},
      {dtLargeInt, 1LL << 40, dtInteger, false}, {dtCardinal, 4294967295LL, dtInteger, false},
      {dtWord, 65535, dtSmallInt, false},   {dtSmallInt, 100, dtShortInt, true},
      {dtCardinal, 4294967295LL, dtLargeInt, true}, {dtShortInt, -128, dtSmallInt, true},
      {dtInteger, 255, dtByte, true},       {dtLargeInt, 2147483647, dtInteger, true},
  };
  for (const auto& c : cases) {
    TZDRVariant v(c.from);
    v.SetAsInt64(c.value);
    // SetAsInt64 has to keep the type given to the constructor. If it switched to dtLargeInt, the
    // rows would all test the same source type.
    ASSERT_EQ(v.DataType(), c.from);
    if (!c.fits) {
      EXPECT_EQ(NativeErrorOf([&] { v.CastTo(c.to); }), 30051) << int(c.from) << " " << c.value;
    } else {
      v.CastTo(c.to);
      EXPECT_EQ(v.GetAsInt64(), c.value);
    }
  }
}

TEST_F(CastBufferTest, TextToBoolean) {
  for (const char* t : {"true", "TRUE", "1", "True"}) {
    TZDRVariant v;
    v.SetAsString(t);
    EXPECT_TRUE(Cast(v, dtLogical).GetAsBoolean()) << t;
  }
  // Text other than "true" in any case or "1" is false, not an error. Blanks are not skipped here,
  // so " 1" is false although " -7" reads as an integer.
  for (const char* t : {"yes", "0", "false", " 1"}) {
    TZDRVariant v;
    v.SetAsString(t);
    EXPECT_FALSE(Cast(v, dtLogical).GetAsBoolean()) << t;
  }
  TZDRVariant b;
  b.SetAsBoolean(true);
  EXPECT_EQ(b.GetAsString(), "True");
  EXPECT_EQ(b.GetAsInteger(), 1);
  b.SetAsBoolean(false);
  EXPECT_EQ(b.GetAsWideString(), u"False");
  EXPECT_EQ(b.GetAsDouble(), 0.0);
}

// A number becomes a date as a day number and a time as milliseconds since midnight, with no shift
// to the TDateTime scale: 43200000 of the day's 86400000 ms is 0.5.
TEST_F(CastBufferTest, NumbersAsDatesAndTimesAreRawEngineValues) {
  TZDRVariant i;
  i.SetAsInteger(1);
  EXPECT_EQ(Cast(i, dtDate).GetAsEngineDate(), 1);  // 1 January of year 1
  TZDRVariant ms;
  ms.SetAsInteger(43200000);
  EXPECT_EQ(Cast(ms, dtTime).GetAsTime(), 0.5);
  TZDRVariant idt;
  idt.SetAsInteger(700000);
  // An integer supplies just the day; -1 in the time part marks the time as missing.
  EXPECT_EQ(Cast(idt, dtDateTime).GetAsTimeStamp(), (TZDRTimeStamp{700000, -1}));

  TZDRVariant f;
  f.SetAsDouble(730000.75);
  // The whole part is the day and the fraction the time: 0.75 * 86400000 = 64800000 ms.
  EXPECT_EQ(Cast(f, dtDateTime).GetAsTimeStamp(), (TZDRTimeStamp{730000, 64800000}));
  TZDRVariant ft;
  // The fraction is dropped and whole days are removed: 86400001 modulo 86400000 leaves 1 ms.
  ft.SetAsDouble(86400001.5);
  EXPECT_EQ(Cast(ft, dtTime).GetAsEngineTime(), 1);
  TZDRVariant fd;
  // Truncation goes toward zero, so -3.9 is day -3, not -4.
  fd.SetAsDouble(-3.9);
  EXPECT_EQ(Cast(fd, dtDate).GetAsEngineDate(), -3);
}

TEST_F(CastBufferTest, DateTimeAsNumberIsDayNumberPlusFraction) {
  TZDRVariant v;
  v.SetAsDateTime(EncodeDate(2001, 2, 3) + 0.5);
  const Integer day = DateTimeToEngineDate(EncodeDate(2001, 2, 3));
  EXPECT_EQ(Cast(v, dtDouble).GetAsDouble(), day + 0.5);
  TZDRVariant c;
  // A missing time adds nothing, so the result is the bare day number.
  c.SetAsTimeStamp({day, -1});
  EXPECT_EQ(Cast(c, dtCurrency).GetAsCurrency(), day);
  TZDRVariant t;
  // A missing date counts as day 0 and leaves the fraction alone: 21600000 / 86400000 = 0.25.
  t.SetAsTimeStamp({NullDate, 21600000});
  EXPECT_EQ(Cast(t, dtDouble).GetAsDouble(), 0.25);
  TZDRVariant i;
  // An integer target takes the day and drops the 1000 ms.
  i.SetAsTimeStamp({day, 1000});
  EXPECT_EQ(Cast(i, dtInteger).GetAsInteger(), day);
}

TEST_F(CastBufferTest, DatesAndTimesAsTextFollowTheSettings) {
  TZDRVariant d;
  d.SetAsDate(EncodeDate(2001, 2, 3));
  EXPECT_EQ(d.GetAsString(), "2/3/2001");
  TZDRVariant t;
  t.SetAsTime(EncodeTime(13, 5, 6, 0));
  EXPECT_EQ(t.GetAsString(), "1:05:06 PM");
  TZDRVariant dt;
  dt.SetAsDateTime(EncodeDate(2001, 2, 3) + EncodeTime(13, 5, 6, 0));
  EXPECT_EQ(dt.GetAsString(), "2/3/2001 1:05:06 PM");
  // At midnight the time is left out of the text, so a timestamp without a time of day reads like
  // a plain date.
  dt.SetAsDateTime(EncodeDate(2001, 2, 3));
  EXPECT_EQ(dt.GetAsString(), "2/3/2001");
  // The format and its separator are set together, since the text is then both written and read
  // back with them.
  FormatSettings.ShortDateFormat = "yyyy-mm-dd";
  FormatSettings.DateSeparator = '-';
  EXPECT_EQ(d.GetAsWideString(), u"2001-02-03");
  TZDRVariant s;
  s.SetAsString("2001-02-03");
  EXPECT_EQ(Cast(s, dtDate).GetAsDate(), EncodeDate(2001, 2, 3));
}

TEST_F(CastBufferTest, TextToDatesAndTimes) {
  TZDRVariant d;
  d.SetAsString("2/3/2001");
  EXPECT_EQ(Cast(d, dtDate).GetAsDate(), EncodeDate(2001, 2, 3));
  TZDRVariant t;
  t.SetAsString("13:05:06");
  EXPECT_EQ(Cast(t, dtTime).GetAsEngineTime(), (13 * 3600 + 5 * 60 + 6) * 1000);
  TZDRVariant dt;
  dt.SetAsString("2/3/2001 12:00");
  EXPECT_EQ(Cast(dt, dtDateTime).GetAsDateTime(), EncodeDate(2001, 2, 3) + 0.5);
  TZDRVariant bad;
  // With the pinned month-first format, 31 is no month, so the text fails to parse.
  bad.SetAsString("31/31/2001");
  EXPECT_EQ(NativeErrorOf([&] { bad.CastTo(dtDate); }), 30051);
}

// NullDate and a time of -1 stand for missing parts. They raise an error when text is asked for,
// yet convert to Boolean as false.
TEST_F(CastBufferTest, MissingDatesAndTimesHaveNoText) {
  TZDRVariant d;
  d.SetAsEngineDate(NullDate);
  EXPECT_EQ(NativeErrorOf([&] { d.CastTo(dtString); }), 30052);
  EXPECT_FALSE(Cast(d, dtLogical).GetAsBoolean());
  TZDRVariant t;
  t.SetAsEngineTime(-1);
  EXPECT_EQ(NativeErrorOf([&] { t.CastTo(dtWideString); }), 30052);
  TZDRVariant dt;
  dt.SetAsTimeStamp({NullDate, -1});
  EXPECT_EQ(NativeErrorOf([&] { dt.CastTo(dtChar); }), 30052);
  dt.SetAsTimeStamp({NullDate, -1});
  EXPECT_FALSE(Cast(dt, dtLogical).GetAsBoolean());
}

// Widening to a timestamp marks the other half as missing, with -1 for the time or NullDate for
// the date, instead of filling in midnight or a day.
TEST_F(CastBufferTest, DatesAndTimesBetweenEachOther) {
  TZDRVariant d;
  d.SetAsEngineDate(730000);
  EXPECT_EQ(Cast(d, dtDateTime).GetAsTimeStamp(), (TZDRTimeStamp{730000, -1}));
  TZDRVariant t;
  t.SetAsEngineTime(5000);
  EXPECT_EQ(Cast(t, dtDateTime).GetAsTimeStamp(), (TZDRTimeStamp{NullDate, 5000}));
  TZDRVariant dt;
  dt.SetAsTimeStamp({730000, 5000});
  EXPECT_EQ(dt.GetAsEngineDate(), 730000);
  EXPECT_EQ(dt.GetAsEngineTime(), 5000);
  TZDRVariant big;
  // A date read as a time is taken as milliseconds and wrapped at one day: 86400005 - 86400000 =
  // 5.
  big.SetAsEngineDate(86400005);
  EXPECT_EQ(Cast(big, dtTime).GetAsEngineTime(), 5);
}

TEST_F(CastBufferTest, PairsWithoutConversion) {
  TZDRVariant bytes;
  const Byte raw[3] = {1, 2, 3};
  bytes.SetData(const_cast<Byte*>(raw), 3, false, true, dtBytes);
  // dtBytes converts to none of these, not even to the other untyped types dtBlob and dtVarBytes.
  for (Byte to : {dtChar, dtInteger, dtDouble, dtBlob, dtVarBytes, dtLogical}) {
    TZDRVariant v;
    v.Assign(bytes, true);
    EXPECT_EQ(NativeErrorOf([&] { v.CastTo(to); }), 30052) << int(to);
  }
  // Takes a setter and a target type, so each row below starts from a fresh value. A cast that
  // succeeds gives 0 and fails the comparison.
  const auto fails = [](auto set, Byte to) {
    TZDRVariant v;
    set(v);
    return NativeErrorOf([&] { v.CastTo(to); });
  };
  EXPECT_EQ(fails([](TZDRVariant& v) { v.SetAsInteger(1); }, dtBlob), 30052);
  EXPECT_EQ(fails([](TZDRVariant& v) { v.SetAsInteger(1); }, dtBytes), 30052);
  // Support depends on the exact pair: a double can become a string but not a memo, and a
  // timestamp can become currency while a plain date cannot.
  EXPECT_EQ(fails([](TZDRVariant& v) { v.SetAsDouble(1); }, dtMemo), 30052);
  EXPECT_EQ(fails([](TZDRVariant& v) { v.SetAsBoolean(true); }, dtDate), 30052);
  EXPECT_EQ(fails([](TZDRVariant& v) { v.SetAsCurrency(1); }, dtDate), 30052);
  EXPECT_EQ(fails([](TZDRVariant& v) { v.SetAsEngineDate(1); }, dtCurrency), 30052);
  EXPECT_EQ(fails([](TZDRVariant& v) { v.SetAsInteger(1); }, 0), 30052);
}

// Truncation comes before the range check, so 255.99 fits a Byte as 255 and -0.5 fits a Cardinal
// as 0, while 256.0 and -1.0 fail. NaN has no integer value and fails too.
TEST_F(CastBufferTest, FloatsToIntegersTruncateAndCheckTheRange) {
  struct Case {
    Double value;
    Byte to;
    Int64 expected;
    bool fits;
  } cases[] = {
      {7.9, dtInteger, 7, true},   {-7.9, dtInteger, -7, true},    {255.99, dtByte, 255, true},
      {256.0, dtByte, 0, false},   {1e20, dtLargeInt, 0, false},   {-0.5, dtCardinal, 0, true},
      {-1.0, dtCardinal, 0, false}, {NAN, dtInteger, 0, false},
  };
  for (const auto& c : cases) {
    TZDRVariant v;
    v.SetAsDouble(c.value);
    if (c.fits) {
      EXPECT_EQ(Cast(v, c.to).GetAsInt64(), c.expected) << c.value;
    } else {
      EXPECT_EQ(NativeErrorOf([&] { v.CastTo(c.to); }), 30051) << c.value;
    }
  }
  TZDRVariant huge;
  // 1e300 is finite as a double but far above the largest Single, about 3.4e38; it must fail
  // rather than become infinity.
  huge.SetAsDouble(1e300);
  EXPECT_EQ(NativeErrorOf([&] { huge.CastTo(dtSingle); }), 30051);
  TZDRVariant cur;
  cur.SetAsCurrency(-12.75);
  EXPECT_EQ(Cast(cur, dtSmallInt).GetAsInt64(), -12);
}

// DataSize counts the terminator: four characters take 4 + 1 = 5 bytes as narrow text and (4 + 1)
// * 2 = 10 as wide text. A character beyond Latin-1 becomes a question mark without an error.
TEST_F(CastBufferTest, AnsiAndWideTextThroughLatin1) {
  TZDRVariant w;
  w.SetAsWideString(u"caf\u00E9");
  EXPECT_EQ(Cast(w, dtString).GetAsString(), "caf\xE9");
  EXPECT_EQ(w.DataSize(), 5);
  EXPECT_EQ(Cast(w, dtWideChar).GetAsWideString(), u"caf\u00E9");
  EXPECT_EQ(w.DataSize(), 10);
  TZDRVariant beyond;
  beyond.SetAsWideString(u"\u0416x");
  EXPECT_EQ(Cast(beyond, dtString).GetAsString(), "?x");
}

// Memo sizes include one terminator in the memo's own width: "abc" takes 4 bytes, and three wide
// characters take 8. The narrow "xyz" is widened first, so it also takes 8.
TEST_F(CastBufferTest, TextToBlobsKeepsTheTerminatorInTheContentsWidth) {
  TZDRVariant memo;
  memo.SetAsString("abc");
  EXPECT_EQ(Cast(memo, dtMemo).DataSize(), 4);
  EXPECT_EQ(memo.GetAsString(), "abc");
  EXPECT_EQ(memo.GetAsWideString(), u"abc");

  TZDRVariant wideMemo;
  wideMemo.SetAsWideString(u"ab\u0416");
  EXPECT_EQ(Cast(wideMemo, dtWideMemo).DataSize(), 8);
  EXPECT_EQ(wideMemo.GetAsWideString(), u"ab\u0416");
  EXPECT_EQ(Cast(wideMemo, dtWideString).GetAsWideString(), u"ab\u0416");

  TZDRVariant ansiToWideMemo;
  ansiToWideMemo.SetAsString("xyz");
  EXPECT_EQ(Cast(ansiToWideMemo, dtWideMemo).DataSize(), 8);
  EXPECT_EQ(ansiToWideMemo.GetAsWideString(), u"xyz");

  TZDRVariant blob;
  blob.SetAsWideString(u"hi");
  EXPECT_EQ(Cast(blob, dtBlob).DataSize(), 6);  // untyped content keeps the UTF-16 bytes
  TZDRVariant ansiBlob;
  ansiBlob.SetAsString("42");
  // The blob holds the narrow characters of "42", which the next cast parses as text, not as a
  // binary integer.
  Cast(ansiBlob, dtBlob);
  EXPECT_EQ(Cast(ansiBlob, dtInteger).GetAsInteger(), 42);
}

TEST(CastBuffer, ReadsBlobContentOnlyUpToItsSize) {
  const char content[4] = {'1', '2', '3', '4'};  // no terminator
  Integer size = 0;
  // The size limits the read to "12"; running on through the array would give 1234. The returned
  // buffer belongs to the caller, hence the owning pointer, and size receives the length of the
  // result.
  TZDRBufferPtr out(CastBuffer(content, 2, dtMemo, dtInteger, size));
  EXPECT_EQ(size, 4);
  Integer value;
  std::memcpy(&value, out.get(), 4);
  EXPECT_EQ(value, 12);
  // A null source pointer raises an error instead of yielding an empty text.
  EXPECT_EQ(NativeErrorOf([] {
              Integer n;
              CastBuffer(nullptr, -1, dtInteger, dtString, n);
            }),
            30052);
}

TEST_F(CastBufferTest, TextToCurrencyUsesTheSettingsSeparator) {
  TZDRVariant v;
  v.SetAsString("3.25");
  EXPECT_EQ(Cast(v, dtCurrency).GetAsCurrency(), 3.25);
  FormatSettings.DecimalSeparator = ',';
  TZDRVariant w;
  w.SetAsString("3,25");
  EXPECT_EQ(Cast(w, dtCurrency).GetAsCurrency(), 3.25);
  // With a comma set, the point is no longer accepted for currency, although the same text would
  // still convert to a double.
  TZDRVariant x;
  x.SetAsString("3.25");
  EXPECT_EQ(NativeErrorOf([&] { x.CastTo(dtCurrency); }), 30051);
}

}  // namespace
