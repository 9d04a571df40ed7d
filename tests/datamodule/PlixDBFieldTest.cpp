// The server row value TplixDBField and the layer's date and blob literals:
// the getters over stored texts, the setters' texts and types, and the
// date-time texts in both directions.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "datamodule/PlixDBInterface.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"

namespace {

// The explicit length hands over zero bytes inside Text as well. The caller owns the field; a
// temporary such as FieldWith("2.5") lives until the end of the full expression, long enough for
// one getter call.
std::unique_ptr<TplixDBField> FieldWith(const std::string& Text) {
  auto field = std::make_unique<TplixDBField>();
  field->SetData(Text.data(), static_cast<Integer>(Text.size()));
  return field;
}

// A field that was never given data must be readable without a null check. No value reads as false
// here, whereas a stored empty text reads as true in the getter cases below.
TEST(PlixDBFieldTest, AFieldWithoutValueReadsAsNothing) {
  TplixDBField field;
  EXPECT_EQ(field.Data(), nullptr);
  EXPECT_EQ(field.Size(), 0);
  EXPECT_FALSE(field.GetAsBoolean());
  EXPECT_EQ(field.GetAsDateTime(), 0);
  EXPECT_EQ(field.GetAsFloat(), 0);
  EXPECT_EQ(field.GetAsInteger(), 0);
  EXPECT_EQ(field.GetAsString(), "");
  EXPECT_EQ(field.GetAsWideString(), u"");
  EXPECT_EQ(field.DataType(), ftUnknown);
  EXPECT_FALSE(field.Changed());
}

TEST(PlixDBFieldTest, SetDataCopiesTheBytesAndEndsThemWithAZero) {
  TplixDBField field;
  // The array has no terminator of its own, so the zero found at index 3 must have been added by
  // SetData. Size does not count it.
  const char bytes[] = {'a', 'b', 'c'};
  field.SetData(bytes, 3);
  ASSERT_NE(field.Data(), nullptr);
  EXPECT_EQ(field.Size(), 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(field.Data()), 3), "abc");
  EXPECT_EQ(field.Data()[3], 0);
  // An empty value is a value; nullptr is none.
  field.SetData(bytes, 0);
  EXPECT_NE(field.Data(), nullptr);
  EXPECT_EQ(field.Size(), 0);
  // The null pointer decides, not the length: the 3 passed with it is dropped and Size falls to 0.
  field.SetData(nullptr, 3);
  EXPECT_EQ(field.Data(), nullptr);
  EXPECT_EQ(field.Size(), 0);
  EXPECT_FALSE(field.Changed());  // SetData is the server's, not a change
}

// One stored text with the answer of three getters; GetAsString must give back Text itself.
struct TGetterCase {
  std::string Text;
  bool Boolean;
  Integer IntegerValue;
  Double Float;
};

TEST(PlixDBFieldTest, GettersReadTheStoredText) {
  // In these cases the boolean is false just for the texts that begin with '0', so "01" is false
  // although its integer is 1, and the empty text is true. An integer needs the whole text to be
  // one within 32 bits: "2.5" gives 0 rather than 2, and "2147483648" gives 0 while the float
  // getter still reads it.
  const std::vector<TGetterCase> cases = {
      {"0", false, 0, 0},       {"1", true, 1, 1},         {"", true, 0, 0},
      {"01", false, 1, 1},      {"-17", true, -17, -17},   {"2.5", true, 0, 2.5},
      {"1e3", true, 0, 1000},   {"abc", true, 0, 0},       {"2147483647", true, 2147483647, 2147483647.0},
      {"2147483648", true, 0, 2147483648.0},
  };
  for (const TGetterCase& c : cases) {
    SCOPED_TRACE(c.Text);
    const auto field = FieldWith(c.Text);
    EXPECT_EQ(field->GetAsBoolean(), c.Boolean);
    EXPECT_EQ(field->GetAsInteger(), c.IntegerValue);
    EXPECT_EQ(field->GetAsFloat(), c.Float);
    EXPECT_EQ(field->GetAsString(), c.Text);
  }
}

TEST(PlixDBFieldTest, FloatsAreReadWithAPointWhateverTheSettings) {
  // FormatSettings is global, so it is put back at the end for the tests that follow. EXPECT
  // failures do not leave the function, so the last line is reached even when a check fails.
  const TFormatSettings saved = FormatSettings;
  FormatSettings.DecimalSeparator = ',';
  FormatSettings.ThousandSeparator = '.';
  EXPECT_EQ(FieldWith("2.5")->GetAsFloat(), 2.5);
  // The comma is the decimal separator at this moment, yet the text is not accepted as a number
  // and reads as 0.
  EXPECT_EQ(FieldWith("2,5")->GetAsFloat(), 0);
  TplixDBField field;
  field.SetAsFloat(0.125);
  EXPECT_EQ(field.GetAsString(), "0.125");
  FormatSettings = saved;
}

// The server's text is UTF-8, the connection's character set.
TEST(PlixDBFieldTest, TextIsReadUpToItsZeroByteAndWidenedFromUtf8) {
  // The length has to be given, or the string would end at the embedded zero: 3 letters, 2 bytes
  // for é, 3 for the euro sign, the zero and 4 letters make 13. Size reports them all, while the
  // text getters stop after the first 8.
  const std::string bytes("caf\xC3\xA9\xE2\x82\xAC\0tail", 13);
  const auto field = FieldWith(bytes);
  EXPECT_EQ(field->Size(), 13);
  EXPECT_EQ(field->GetAsString(), "caf\xC3\xA9\xE2\x82\xAC");
  EXPECT_EQ(field->GetAsWideString(), u"caf\u00e9\u20ac");
}

// A setter call with the field's type before and after it and the text it must leave behind.
struct TSetterCase {
  const char* What;
  TFieldType TypeBefore;
  std::function<void(TplixDBField&)> Set;
  TFieldType TypeAfter;
  std::string Text;
};

// A field of unknown type takes the type of the setter. A known type stays, and it can decide the
// text: -12 becomes "1" in a boolean field, and 2 in a date-time field becomes the second day
// after 1899-12-30.
TEST(PlixDBFieldTest, SettersMarkTheFieldChangedTypeItOnceAndStoreTheirText) {
  // The 999 milliseconds show that the fraction is cut off and not rounded; rounding would give
  // 08:05:04.
  const TDateTime moment = EncodeDate(2009, 7, 4) + EncodeTime(8, 5, 3, 999);
  const std::vector<TSetterCase> cases = {
      {"boolean true", ftUnknown, [](TplixDBField& f) { f.SetAsBoolean(true); }, ftBoolean, "1"},
      {"boolean false", ftUnknown, [](TplixDBField& f) { f.SetAsBoolean(false); }, ftBoolean, "0"},
      {"date-time", ftUnknown, [=](TplixDBField& f) { f.SetAsDateTime(moment); }, ftDateTime,
       "2009-07-04 08:05:03"},
      {"float", ftUnknown, [](TplixDBField& f) { f.SetAsFloat(-1.5); }, ftFloat, "-1.5"},
      {"float, 15 digits", ftUnknown, [](TplixDBField& f) { f.SetAsFloat(1.0 / 3); }, ftFloat,
       "0.333333333333333"},
      {"float, large", ftUnknown, [](TplixDBField& f) { f.SetAsFloat(1e20); }, ftFloat, "1E20"},
      {"integer", ftUnknown, [](TplixDBField& f) { f.SetAsInteger(-12); }, ftInteger, "-12"},
      {"integer into a boolean", ftBoolean, [](TplixDBField& f) { f.SetAsInteger(-12); }, ftBoolean, "1"},
      {"zero into a boolean", ftBoolean, [](TplixDBField& f) { f.SetAsInteger(0); }, ftBoolean, "0"},
      {"integer into a date-time", ftDateTime, [](TplixDBField& f) { f.SetAsInteger(2); }, ftDateTime,
       "1900-01-01 00:00:00"},
      {"integer into a text", ftString, [](TplixDBField& f) { f.SetAsInteger(7); }, ftString, "7"},
      {"string", ftUnknown, [](TplixDBField& f) { f.SetAsString("x y"); }, ftString, "x y"},
      {"string keeps a known type", ftInteger, [](TplixDBField& f) { f.SetAsString("9"); }, ftInteger, "9"},
      {"wide string", ftUnknown, [](TplixDBField& f) { f.SetAsWideString(u"caf\u00e9 \u20ac"); }, ftWideString,
       "caf\xC3\xA9 \xE2\x82\xAC"},
  };
  for (const TSetterCase& c : cases) {
    SCOPED_TRACE(c.What);
    TplixDBField field;
    field.SetDataType(c.TypeBefore);
    c.Set(field);
    EXPECT_TRUE(field.Changed());
    EXPECT_EQ(field.DataType(), c.TypeAfter);
    EXPECT_EQ(field.GetAsString(), c.Text);
    // Size counts UTF-8 bytes, not characters: the wide string case has 6 characters and 9 bytes.
    EXPECT_EQ(field.Size(), static_cast<Integer>(c.Text.size()));
  }
}

TEST(PlixDBFieldTest, DateTimeTextsHaveFixedSeparators) {
  const TFormatSettings saved = FormatSettings;
  // A text built from these settings would come out as 1999.12.31 23-59-59.
  FormatSettings.DateSeparator = '.';
  FormatSettings.TimeSeparator = '-';
  EXPECT_EQ(DateTimeToSQLText(EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 59, 0)), "1999-12-31 23:59:59");
  // Zero is the epoch of TDateTime, midnight of 1899-12-30, and is written like any other moment.
  EXPECT_EQ(DateTimeToSQLText(0), "1899-12-30 00:00:00");
  // The year is taken as 33, without a century being added, and is padded to four digits.
  EXPECT_EQ(DateTimeToSQLText(EncodeDate(33, 1, 2)), "0033-01-02 00:00:00");
  FormatSettings = saved;
}

struct TDateTextCase {
  const char* Text;
  TDateTime Expected;
};

// The date part and the time part are judged separately, and a part that cannot be read counts as
// 0. With a bad date only the time is left, with a bad time only the day.
TEST(PlixDBFieldTest, SQLTextsReadAsDatesTimesOrBoth) {
  const TDateTime day = EncodeDate(2024, 2, 29);
  const TDateTime time = EncodeTime(13, 5, 9, 0);
  // In the last case the day is -1 and 06:00 is a quarter of a day. The fraction of a TDateTime is
  // a magnitude, so it is subtracted: -1 - 0.25 = -1.25, not -0.75.
  const std::vector<TDateTextCase> cases = {
      {"2024-02-29 13:05:09", day + time},
      {"2024-02-29", day},
      {"13:05:09", time},
      {"2023-02-29 13:05:09", time},        // no such day: the time alone
      {"2024-00-10 13:05:09", time},        // a zero month
      {"abcd-02-29 13:05:09", time},        // no year
      {"2024-02-29 25:05:09", day},         // an impossible time adds nothing
      {"2024-02-29 13:05", day},            // too short for a time
      {"13:05", 0},
      {"", 0},
      {"1899-12-29 06:00:00", -1.25},       // before the epoch the time counts back
  };
  for (const TDateTextCase& c : cases) {
    SCOPED_TRACE(c.Text);
    // The unit is days, so 1e-9 allows about 0.09 milliseconds, enough for rounding in the sums
    // but far below one second.
    EXPECT_NEAR(SQLTextToDateTime(c.Text), c.Expected, 1e-9);
  }
  // Round trips to the second.
  const TDateTime moment = EncodeDate(1987, 6, 5) + EncodeTime(4, 3, 2, 0);
  EXPECT_NEAR(SQLTextToDateTime(DateTimeToSQLText(moment)), moment, 1e-9);
  TplixDBField field;
  field.SetAsDateTime(moment);
  EXPECT_NEAR(field.GetAsDateTime(), moment, 1e-9);
}

TEST(PlixDBFieldTest, BlobLiteralsAreHexadecimalOrAnEmptyText) {
  TplixDBField field;
  // Without a value the literal is a pair of double quotes; an empty value, further down, is the
  // prefix 0x with no digits.
  EXPECT_EQ(BlobToHexLiteral(field), "\"\"");
  // Each byte takes two upper-case digits, so 0 becomes 00 and 171 (10 * 16 + 11) becomes AB.
  const Byte bytes[] = {0, 171};
  field.SetData(bytes, 2);
  EXPECT_EQ(BlobToHexLiteral(field), "0x00AB");
  field.SetData(bytes, 0);
  EXPECT_EQ(BlobToHexLiteral(field), "0x");
}

}  // namespace
