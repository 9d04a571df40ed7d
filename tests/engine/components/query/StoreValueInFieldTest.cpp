// Engine values stored into the fields of a table component by their field
// types: dates and times, 64-bit integers, byte strings, BLOBs and memos, and
// null values that clear whatever the field held.
#include <gtest/gtest.h>

#include <limits>

#include "QueryTestSupport.h"
#include "engine/components/ZDRTable.h"
#include "engine/foundations/DataTypes.h"
#include "engine/sql/statements/StoreValueInField.h"
#include "engine/values/ZDRVariant.h"
#include "platform/db/Fields.h"
#include "platform/rtl/DateTime.h"
#include "tests/engine/foundations/RaisedZDRError.h"

namespace {

// Each test works on the single record of one table V, which has a column for every field type
// under test. SetUp leaves V in insert state, so a test can store at once; Store hands a variant
// to StoreValueInField for a named field, and PostAndReread ends the edit and moves back to the
// record, so that the expectations see what the table kept. A test that stores again after that
// must call Edit first.
class StoreValueInFieldTest : public QueryTest {
protected:
  void SetUp() override {
    QueryTest::SetUp();
    NewQuery(
        "CREATE TABLE V (d DATE, t TIME, dt DATETIME, ts TIMESTAMP, b BYTES (4), bl BLOB, m MEMO, l LARGEINT, "
        "i INTEGER, w WIDESTRING (10), f DOUBLE, wm WIDEMEMO, wm2 WIDEMEMO)")
        .ExecSQL();
    Table = &NewTable(u"V");
    Table->Open();
    Table->Append();
  }

  void Store(const TZDRVariant& Value, const char* FieldName) {
    StoreValueInField(&Value, Table->FieldByName(FieldName));
  }

  // The record posted and read again.
  void PostAndReread() {
    // Post must come before First. V never holds a second record, so First lands on the one just
    // posted.
    Table->Post();
    Table->First();
  }

  TZDRTable* Table = nullptr;
};

TEST_F(StoreValueInFieldTest, NoValueIsRefused) {
  // A missing value is an error of its own, unlike a variant that is present but null, which
  // clears the field.
  RaisedZDRError([&] { StoreValueInField(nullptr, Table->FieldByName("i")); }, 30359);
}

TEST_F(StoreValueInFieldTest, DatesAndTimesKeepTheirParts) {
  // A TDateTime counts days, with the time of day as the fraction, so a date and a time are joined
  // by adding them.
  const TDateTime moment = EncodeDate(2021, 3, 14) + EncodeTime(15, 9, 26, 0);
  TZDRVariant date;
  date.SetAsDate(EncodeDate(2021, 3, 14));
  Store(date, "dt");
  TZDRVariant stamp;
  stamp.SetAsDateTime(moment);
  // The same stamp goes into three fields: "d" keeps only its date, "t" only its time and "ts"
  // both.
  Store(stamp, "d");
  Store(stamp, "t");
  Store(stamp, "ts");
  PostAndReread();
  // A date into a date-time field has a zero time.
  EXPECT_EQ(Table->FieldByName("dt")->AsDateTime(), EncodeDate(2021, 3, 14));
  EXPECT_EQ(Table->FieldByName("d")->AsDateTime(), EncodeDate(2021, 3, 14));
  // Times are fractions of a day and may differ in the last bits; 1e-9 of a day is about 86
  // microseconds.
  EXPECT_NEAR(Table->FieldByName("t")->AsDateTime(), EncodeTime(15, 9, 26, 0), 1e-9);
  EXPECT_NEAR(Table->FieldByName("ts")->AsDateTime(), moment, 1e-9);
}

TEST_F(StoreValueInFieldTest, ALargeIntegerKeepsAllSixtyFourBits) {
  TZDRVariant big;
  // The largest value shows any detour through a double, which has 53 bits of precision, or
  // through a 32-bit integer.
  big.SetAsInt64(std::numeric_limits<Int64>::max());
  Store(big, "l");
  PostAndReread();
  EXPECT_EQ(Table->FieldByName("l")->AsLargeInt(), std::numeric_limits<Int64>::max());
}

TEST_F(StoreValueInFieldTest, TextIntoAMemoWritesItsBytesUpToTheTerminator) {
  TZDRVariant narrow;
  narrow.SetAsString("abc");
  Store(narrow, "m");
  TZDRVariant wide;
  wide.SetAsWideString(u"abc");
  Store(wide, "bl");
  PostAndReread();
  EXPECT_EQ(Table->FieldByName("m")->AsString().size(), 3u);
  EXPECT_EQ(Table->FieldByName("m")->AsString(), "abc");
  const AnsiString bytes = Table->FieldByName("bl")->AsString();
  ASSERT_EQ(bytes.size(), 6u);
  // The length is passed because the literal holds zero bytes; without it the expected text would
  // end after "a". Three UTF-16 units give six bytes, and no terminator is stored.
  EXPECT_EQ(bytes, AnsiString("a\0b\0c\0", 6));
}

TEST_F(StoreValueInFieldTest, ABlobValueIsWrittenWhole) {
  TZDRVariant blob;
  // Zeros stand inside and at the end, so a store that treated the data as text would keep only
  // "x".
  const char data[] = {'x', 0, 'y', 0, 0};
  blob.SetData(const_cast<char*>(data), 5, false, true, dtBlob);
  Store(blob, "bl");
  PostAndReread();
  EXPECT_EQ(Table->FieldByName("bl")->AsString(), AnsiString(data, 5));
}

TEST_F(StoreValueInFieldTest, AWideMemoTakesABlobValueAsItsUTF16AndWidensText) {
  // A database script writes a wide memo as TOBLOB of its UTF-16 bytes.
  TZDRVariant blob;
  // Eight bytes are four UTF-16 units. Widening them byte by byte would give eight characters
  // instead of "wide".
  const char utf16[] = {'w', 0, 'i', 0, 'd', 0, 'e', 0};
  blob.SetData(const_cast<char*>(utf16), 8, false, true, dtBlob);
  Store(blob, "wm");
  TZDRVariant narrow;
  narrow.SetAsString("abc");
  Store(narrow, "wm2");
  PostAndReread();
  EXPECT_EQ(Table->GetWideMemoText(Table->FieldByName("wm")), u"wide");
  EXPECT_EQ(Table->GetWideMemoText(Table->FieldByName("wm2")), u"abc");
}

TEST_F(StoreValueInFieldTest, AByteStringTakesTheFieldsSize) {
  TZDRVariant shorter;
  const char two[] = {'\x01', '\x02'};
  shorter.SetData(const_cast<char*>(two), 2, false, true, dtBytes);
  Store(shorter, "b");
  PostAndReread();
  // "b" is BYTES (4): two bytes are filled up with zeros to four, and further down six bytes are
  // cut to the first four.
  EXPECT_EQ(Table->FieldByName("b")->AsString(), AnsiString("\x01\x02\0\0", 4));
  Table->Edit();
  TZDRVariant longer;
  const char six[] = {'a', 'b', 'c', 'd', 'e', 'f'};
  longer.SetData(const_cast<char*>(six), 6, false, true, dtBytes);
  Store(longer, "b");
  PostAndReread();
  EXPECT_EQ(Table->FieldByName("b")->AsString(), "abcd");
}

TEST_F(StoreValueInFieldTest, OtherTypesGoThroughTheVariant) {
  TZDRVariant number;
  number.SetAsInteger(42);
  Store(number, "i");
  TZDRVariant text;
  text.SetAsWideString(u"wide \u0436");
  Store(text, "w");
  TZDRVariant real;
  // 2.25 has an exact binary form, so the value read back can be compared for equality.
  real.SetAsDouble(2.25);
  Store(real, "f");
  TZDRVariant asText;
  asText.SetAsString("17");
  Store(asText, "l");
  PostAndReread();
  EXPECT_EQ(Table->FieldByName("i")->AsInteger(), 42);
  EXPECT_EQ(Table->FieldByName("w")->AsWideString(), u"wide \u0436");
  EXPECT_EQ(Table->FieldByName("f")->AsFloat(), 2.25);
  EXPECT_EQ(Table->FieldByName("l")->AsLargeInt(), 17);
}

TEST_F(StoreValueInFieldTest, ANullValueClearsTheFieldAlsoABlob) {
  TZDRVariant blob;
  blob.SetAsString("content");
  Store(blob, "bl");
  TZDRVariant number;
  number.SetAsInteger(5);
  Store(number, "i");
  PostAndReread();
  // Without this check the test would also pass if the first store had never written the BLOB.
  ASSERT_FALSE(Table->FieldByName("bl")->IsNull());
  Table->Edit();
  // A variant made from a type alone is a null of that type.
  TZDRVariant none(dtBlob);
  Store(none, "bl");
  TZDRVariant noNumber(dtInteger);
  Store(noNumber, "i");
  PostAndReread();
  EXPECT_TRUE(Table->FieldByName("bl")->IsNull());
  EXPECT_TRUE(Table->FieldByName("i")->IsNull());
}

}  // namespace
