// Typed field access over the native forms, conversions and their errors,
// BLOB fields, calculated and lookup fields, persistent fields and
// validation.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

#include "DataSetTestSupport.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/FieldDefs.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Unicode.h"
#include "tests/support/EnvNumber.h"

namespace {

// Exercises typed fields, definition lists and name lookups by writing a value in one form and
// reading it back in another, or by changing a list and asking it for names. The fixture holds one
// open dataset in insert state, so its tests can write to fields at once. The later tests build
// their own datasets or lists instead, because they need to control when these open, close or
// change. The randomised tests compare the library's name lookup with a plain walk over the names
// using AnsiSameText, so that walk is the reference both sides are judged by.
class FieldAccess : public ::testing::Test {
protected:
  // The order of the columns matters: field numbers count from 1 in this order, and the first test
  // expects number 4 to be I. A column added here needs a row at the same place in that test's
  // table.
  void SetUp() override {
    ds.AddColumn("S", ftString, 5);
    ds.AddColumn("W", ftWideString, 4);
    ds.AddColumn("SMALL", ftSmallint);
    ds.AddColumn("I", ftInteger);
    ds.AddColumn("WORD", ftWord);
    ds.AddColumn("BIG", ftLargeint);
    ds.AddColumn("F", ftFloat);
    ds.AddColumn("CUR", ftCurrency);
    ds.AddColumn("B", ftBoolean);
    ds.AddColumn("D", ftDate);
    ds.AddColumn("T", ftTime);
    ds.AddColumn("DT", ftDateTime);
    ds.AddColumn("TS", ftTimeStamp);
    ds.AddColumn("BY", ftBytes, 3);
    ds.AddColumn("VB", ftVarBytes, 4);
    ds.AddColumn("M", ftMemo);
    ds.AddColumn("WM", ftWideMemo);
    ds.AddColumn("BL", ftBlob);
    ds.AddColumn("AUTO", ftAutoInc);
    ds.Open();
    // Append puts the dataset into insert state, which field writes need. The fixture itself never
    // posts, so a test works on one pending record unless it calls Post.
    ds.Append();
  }
  TField* F(const char* Name) { return ds.FieldByName(Name); }

  TMemDataSet ds;
};

// The sizes are those of the native form, not the declared ones. S with 5 characters takes 6 bytes
// with its terminator, W with 4 units takes (4 + 1) * 2 = 10, and VB takes two bytes more than its
// 4. The BLOB types report 0 because their data is not kept in the record buffer.
TEST_F(FieldAccess, DefaultFieldsHaveTheClassAndTypeOfTheirDefinition) {
  struct {
    const char* name;
    TFieldType type;
    TClass cls;
    Integer dataSize;
  } cases[] = {
      {"S", ftString, TStringField::StaticClass(), 6},
      {"W", ftWideString, TWideStringField::StaticClass(), 10},
      {"SMALL", ftSmallint, TSmallintField::StaticClass(), 2},
      {"I", ftInteger, TIntegerField::StaticClass(), 4},
      {"WORD", ftWord, TWordField::StaticClass(), 2},
      {"BIG", ftLargeint, TLargeintField::StaticClass(), 8},
      {"F", ftFloat, TFloatField::StaticClass(), 8},
      {"CUR", ftCurrency, TCurrencyField::StaticClass(), 8},
      {"B", ftBoolean, TBooleanField::StaticClass(), 2},
      {"D", ftDate, TDateField::StaticClass(), 4},
      {"T", ftTime, TTimeField::StaticClass(), 4},
      {"DT", ftDateTime, TDateTimeField::StaticClass(), 8},
      {"TS", ftTimeStamp, TSQLTimeStampField::StaticClass(), 16},
      {"BY", ftBytes, TBytesField::StaticClass(), 3},
      {"VB", ftVarBytes, TVarBytesField::StaticClass(), 6},
      {"M", ftMemo, TMemoField::StaticClass(), 0},
      {"WM", ftWideMemo, TWideMemoField::StaticClass(), 0},
      {"BL", ftBlob, TBlobField::StaticClass(), 0},
      {"AUTO", ftAutoInc, TAutoIncField::StaticClass(), 4},
  };
  // Counts along with the table, so the rows must stand in the order in which SetUp adds the
  // columns.
  Integer number = 1;
  for (const auto& c : cases) {
    TField* field = F(c.name);
    EXPECT_EQ(field->ClassType(), c.cls) << c.name;
    EXPECT_EQ(field->DataType(), c.type) << c.name;
    EXPECT_EQ(field->DataSize(), c.dataSize) << c.name;
    EXPECT_EQ(field->FieldNo(), number++) << c.name;
    EXPECT_TRUE(field->IsNull()) << c.name;
    // Size 0 serves as the BLOB mark here, which holds as long as no other type in the table has
    // that size.
    EXPECT_EQ(field->IsBlob(), c.dataSize == 0) << c.name;
  }
  EXPECT_EQ(ds.FindField("nope"), nullptr);
  EXPECT_EQ(ds.FindField("small"), F("SMALL")) << "names without case";
  EXPECT_EQ(ds.FieldByNumber(4), F("I"));
}

// Each group writes at or just past the limits of one type. The field keeps its earlier value
// after a refused write, which is why the reads after a throw still expect the old number.
TEST_F(FieldAccess, NumbersConvertAndRefuseWhatTheyCannotHold) {
  F("I")->SetAsString("-42");
  EXPECT_EQ(F("I")->AsInteger(), -42);
  EXPECT_EQ(F("I")->AsString(), "-42");
  EXPECT_EQ(VarType(F("I")->AsVariant()), varInteger);
  F("I")->SetAsFloat(2.5);
  EXPECT_EQ(F("I")->AsInteger(), 2) << "halves round to even";
  EXPECT_THROW(F("I")->SetAsString("4x"), EDatabaseError);
  EXPECT_EQ(F("I")->AsInteger(), 2) << "a refused value changes nothing";
  // 2^31 is 2147483648, one more than the largest Integer, so the value is refused and not
  // wrapped.
  EXPECT_THROW(F("I")->SetAsLargeInt(Int64(1) << 31), EDatabaseError);
  EXPECT_THROW(F("I")->AsBoolean(), EDatabaseError);

  F("SMALL")->SetAsInteger(-32768);
  EXPECT_EQ(F("SMALL")->AsInteger(), -32768);
  // A try block takes the place of EXPECT_THROW because the message text is checked too. FAIL ends
  // the test if no exception comes.
  try {
    F("SMALL")->SetAsInteger(70000);
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "70000 is not a valid value for field 'SMALL'. The allowed range is -32768 to 32767");
  }
  EXPECT_THROW(F("WORD")->SetAsInteger(-1), EDatabaseError);
  F("WORD")->SetAsInteger(65535);
  EXPECT_EQ(F("WORD")->AsInteger(), 65535);

  F("BIG")->SetAsLargeInt(INT64_MAX);
  EXPECT_EQ(F("BIG")->AsLargeInt(), INT64_MAX);
  EXPECT_EQ(F("BIG")->AsString(), "9223372036854775807");
  EXPECT_EQ(VarType(F("BIG")->AsVariant()), varInt64);
  // Reading a large value as Integer drops the high half without an error: 0x180000001 gives
  // 0x80000001, which is -2147483647. This differs from writing a large value to an Integer field,
  // which throws.
  F("BIG")->SetAsLargeInt(0x1'8000'0001LL);
  EXPECT_EQ(F("BIG")->AsInteger(), static_cast<Integer>(0x8000'0001u)) << "the low 32 bits";

  F("F")->SetAsString("1.25");
  EXPECT_DOUBLE_EQ(F("F")->AsFloat(), 1.25);
  EXPECT_EQ(F("F")->AsString(), "1.25");
  EXPECT_EQ(F("F")->AsInteger(), 1);
  EXPECT_THROW(F("F")->SetAsString("x"), EDatabaseError);
  // Currency is held as an integer scaled by 10000, so 123456 stands for 12.3456.
  F("CUR")->SetAsCurrency(Currency::FromScaled(123456));
  EXPECT_EQ(F("CUR")->AsCurrency().Value, 123456);
  EXPECT_DOUBLE_EQ(F("CUR")->AsFloat(), 12.3456);

  F("AUTO")->SetAsVariant(Variant("17"));
  EXPECT_EQ(F("AUTO")->AsInteger(), 17);
  // A null field still answers typed reads, with 0 and an empty text. Only IsNull and the variant
  // tell it apart from a stored zero.
  F("AUTO")->SetAsVariant(Null());
  EXPECT_TRUE(F("AUTO")->IsNull());
  EXPECT_EQ(F("AUTO")->AsInteger(), 0);
  EXPECT_EQ(F("AUTO")->AsString(), "");
  EXPECT_TRUE(VarIsNull(F("AUTO")->AsVariant()));
}

// Text that is too long is cut without an error, unlike numbers out of range. The size counts
// characters for S and UTF-16 units for W, so the six units written to W keep their first four.
TEST_F(FieldAccess, TextIsCutToTheSizeAndConvertsBothWays) {
  F("S")->SetAsString("abcdefgh");
  EXPECT_EQ(F("S")->AsString(), "abcde");
  F("S")->SetAsInteger(12);
  EXPECT_EQ(F("S")->AsInteger(), 12);
  F("S")->SetAsString("1x");
  EXPECT_THROW(F("S")->AsInteger(), EDatabaseError);
  // A string field accepts "yes" as true, while the Boolean field in the next test refuses the
  // same word.
  F("S")->SetAsString("yes");
  EXPECT_TRUE(F("S")->AsBoolean());
  F("S")->SetAsBoolean(false);
  EXPECT_EQ(F("S")->AsString(), "F");
  F("S")->SetAsString("");
  EXPECT_FALSE(F("S")->IsNull()) << "an empty text is a value";

  F("W")->SetAsWideString(u"Да\u00e9xyz");
  EXPECT_EQ(F("W")->AsWideString(), u"Да\u00e9x");
  // The two Cyrillic letters have no place in ISO-8859-1 and each becomes a question mark; the
  // accented e has one and survives as byte E9.
  EXPECT_EQ(F("W")->AsString(), "??\xe9x") << "ANSI through ISO-8859-1";
  EXPECT_EQ(VarType(F("W")->AsVariant()), varOleStr);
  F("W")->SetAsString("\xe9t\xe9");
  EXPECT_EQ(F("W")->AsWideString(), u"\u00e9t\u00e9");
}

// A text counts when it is a beginning of "True" or "False" in either case. "Truer" is refused
// because it runs past the end of the word.
TEST_F(FieldAccess, BooleansReadTheLeadingLettersOfTrueAndFalse) {
  struct {
    const char* text;
    bool value;
  } cases[] = {{"True", true}, {"t", true}, {"TR", true}, {"false", false}, {"F", false}, {"fAl", false}};
  for (const auto& c : cases) {
    F("B")->SetAsString(c.text);
    EXPECT_EQ(F("B")->AsBoolean(), c.value) << c.text;
  }
  // Relies on the last row of the table, "fAl", having left the field false.
  EXPECT_EQ(F("B")->AsString(), "False");
  EXPECT_THROW(F("B")->SetAsString("yes"), EDatabaseError);
  EXPECT_THROW(F("B")->SetAsString("Truer"), EDatabaseError);
  F("B")->SetAsBoolean(true);
  // The native form is a 16-bit word with all bits set for true, so code reading the buffer must
  // not compare it with 1.
  Word native = 0;
  ASSERT_TRUE(F("B")->GetData(&native));
  EXPECT_EQ(native, 0xFFFF);
  EXPECT_EQ(VarType(F("B")->AsVariant()), varBoolean);
}

// One moment is written to a date, a time and a date-time field, and the raw buffers are compared
// with hand-made numbers before the converted values are. The date field drops the time of day and
// the time field drops the day.
TEST_F(FieldAccess, DatesAndTimesUseTheNativeFormsThroughDataConvert) {
  const TDateTime moment = EncodeDate(2000, 1, 1) + EncodeTime(13, 45, 30, 250);
  F("D")->SetAsDateTime(moment);
  F("T")->SetAsDateTime(moment);
  F("DT")->SetAsDateTime(moment);
  Integer days = 0, msecs = 0;
  Double stamp = 0;
  ASSERT_TRUE(F("D")->GetData(&days));
  ASSERT_TRUE(F("T")->GetData(&msecs));
  ASSERT_TRUE(F("DT")->GetData(&stamp));
  // 1 January 2000 is day 36526 of TDateTime, and adding 693594 gives 730120.
  EXPECT_EQ(days, 36526 + 693594) << "days since 1 January 0001, plus one";
  // 13:45:30.250 is 825 minutes, then 49530 seconds, then 49530250 milliseconds since midnight.
  EXPECT_EQ(msecs, ((13 * 60 + 45) * 60 + 30) * 1000 + 250);
  // The date-time form counts milliseconds from the same origin as the date form, in a Double.
  EXPECT_DOUBLE_EQ(stamp, (moment + 693594) * 86400000.0);
  EXPECT_DOUBLE_EQ(F("D")->AsDateTime(), EncodeDate(2000, 1, 1));
  // The conversion through milliseconds can leave rounding in the last digits. The tolerance of
  // 1e-9 days is about 0.09 milliseconds, so an error of a whole millisecond would still be
  // noticed.
  EXPECT_NEAR(F("T")->AsDateTime(), EncodeTime(13, 45, 30, 250), 1e-9);
  EXPECT_NEAR(F("DT")->AsDateTime(), moment, 1e-9);
  EXPECT_EQ(F("D")->AsString(), "1/1/2000");
  EXPECT_EQ(VarType(F("DT")->AsVariant()), varDate);
  F("D")->SetAsString("2/29/2004");
  EXPECT_DOUBLE_EQ(F("D")->AsDateTime(), EncodeDate(2004, 2, 29));
  // A date text that cannot be read raises EConvertError, whereas the number fields raise
  // EDatabaseError. 2004 is a leap year, so 29 February passes and 30 February does not.
  EXPECT_THROW(F("D")->SetAsString("2/30/2004"), EConvertError);

  F("TS")->SetAsDateTime(moment);
  TSQLTimeStamp ts = F("TS")->AsSQLTimeStamp();
  EXPECT_EQ(ts.Year, 2000);
  EXPECT_EQ(ts.Month, 1);
  EXPECT_EQ(ts.Day, 1);
  EXPECT_EQ(ts.Hour, 13);
  EXPECT_EQ(ts.Minute, 45);
  EXPECT_EQ(ts.Second, 30);
  EXPECT_EQ(ts.Fractions, 250u);
  TSQLTimeStamp native;
  ASSERT_TRUE(F("TS")->GetData(&native));
  // memcmp looks at each byte of the record, so padding added to TSQLTimeStamp would take part in
  // the comparison as well.
  EXPECT_EQ(std::memcmp(&native, &ts, sizeof ts), 0) << "the record is the native form";
  EXPECT_NEAR(F("TS")->AsDateTime(), moment, 1e-9);
  // A record with an impossible month is refused when it is written, not later when it is read.
  ts.Month = 13;
  EXPECT_THROW(F("TS")->SetAsSQLTimeStamp(ts), EConvertError);
  F("DT")->SetAsSQLTimeStamp(F("TS")->AsSQLTimeStamp());
  EXPECT_NEAR(F("DT")->AsDateTime(), moment, 1e-9);
}

// BY has a fixed length of 3 and fills short values with zero bytes, while VB remembers how many
// bytes it was given. Too many bytes are an error for BY, not cut as text is.
TEST_F(FieldAccess, BytesArePaddedOrCountedAndBlobsGoThroughStreams) {
  // The length is given explicitly here and below, because a literal alone would end at its first
  // zero byte.
  F("BY")->SetAsString(AnsiString("\x01\x02", 2));
  EXPECT_EQ(F("BY")->AsString(), AnsiString("\x01\x02\x00", 3));
  EXPECT_THROW(F("BY")->SetAsString("abcd"), EDatabaseError);
  F("VB")->SetAsString("ab");
  EXPECT_EQ(F("VB")->AsString(), "ab");
  Variant bytes = F("VB")->AsVariant();
  ASSERT_TRUE(VarIsArray(bytes));
  // The array starts at 0, so two bytes give a high bound of 1 and element 1 is the second byte.
  EXPECT_EQ(VarArrayHighBound(bytes, 1), 1);
  EXPECT_EQ(VarArrayGet(bytes, 1).AsInteger(), 'b');
  F("BY")->SetAsVariant(bytes);
  EXPECT_EQ(F("BY")->AsString(), AnsiString("ab\0", 3));

  F("M")->SetAsString("memo text");
  EXPECT_EQ(F("M")->AsString(), "memo text");
  EXPECT_EQ(static_cast<TBlobField*>(F("M"))->BlobSize(), 9);
  F("WM")->SetAsWideString(u"Да");
  auto stream = ds.CreateBlobStream(F("WM"), bmRead);
  ASSERT_EQ(stream->GetSize(), 4) << "two bytes a unit";
  Byte raw[4];
  stream->Read(raw, 4);
  // The first letter is U+0414, stored with its low byte first: 14, then 04.
  EXPECT_EQ(raw[0], 0x14);
  EXPECT_EQ(raw[1], 0x04);
  stream.reset();
  EXPECT_EQ(F("WM")->AsWideString(), u"Да");
  EXPECT_EQ(VarType(F("WM")->AsVariant()), varOleStr);

  TMemoryStream source;
  source.Write("\x00\xff", 2);
  // Writing has left the source at its end, and nothing rewinds it. The expected size of 2 shows
  // that the whole stream is loaded, not just what follows the position.
  static_cast<TBlobField*>(F("BL"))->LoadFromStream(source);
  TMemoryStream copy;
  static_cast<TBlobField*>(F("BL"))->SaveToStream(copy);
  EXPECT_EQ(copy.GetSize(), 2);
  F("BL")->Clear();
  EXPECT_TRUE(F("BL")->IsNull());

  // Post ends the insert state, so the writes must come before this point. The value stays
  // readable afterwards, but the next write throws.
  ds.Post();
  EXPECT_EQ(F("M")->AsString(), "memo text") << "BLOBs are stored with the record";
  EXPECT_THROW(F("M")->SetAsString("x"), EDatabaseError) << "writing needs edit state";
}

TEST_F(FieldAccess, AssignCopiesTheValueAndNullStaysNull) {
  F("I")->SetAsInteger(5);
  F("F")->Assign(F("I"));
  EXPECT_DOUBLE_EQ(F("F")->AsFloat(), 5.0);
  F("S")->Assign(F("I"));
  EXPECT_EQ(F("S")->AsString(), "5");
  // AUTO was never written and is null. Assign must carry that over and not store the 0 that
  // AsInteger would return.
  F("I")->Assign(F("AUTO"));
  EXPECT_TRUE(F("I")->IsNull());
  F("M")->SetAsString("blob");
  F("S")->Assign(F("M"));
  EXPECT_EQ(F("S")->AsString(), "blob");
}

// On a write the validate handler runs first and already reads the new value from its sender. If
// it throws, the change handler is not called and the old value comes back, so -3 leaves 7 in
// place.
TEST_F(FieldAccess, ValidationSeesTheNewValueAndCanRefuseIt) {
  TField* field = F("I");
  field->SetAsInteger(1);
  // The first write of 1 came before the handlers were attached and therefore has no entry in this
  // list.
  std::vector<std::string> seen;
  field->SetOnValidate([&](TField* Sender) {
    seen.push_back("validate " + Sender->AsString());
    if (Sender->AsInteger() < 0) throw EDatabaseError("negative");
  });
  field->SetOnChange([&](TField* Sender) { seen.push_back("change " + Sender->AsString()); });
  field->SetAsInteger(7);
  EXPECT_THROW(field->SetAsInteger(-3), EDatabaseError);
  EXPECT_EQ(field->AsInteger(), 7);
  EXPECT_EQ(seen, (std::vector<std::string>{"validate 7", "change 7", "validate -3"}));
  field->SetReadOnly(true);
  EXPECT_THROW(field->SetAsInteger(1), EDatabaseError);
  field->SetReadOnly(false);
  // The handlers hold references to the local list, and the field outlives this function, so they
  // are detached before the list is gone.
  field->SetOnValidate(nullptr);
  field->SetOnChange(nullptr);
}

TEST(CalculatedFields, CalculatedAndLookupFieldsAreFilledForEveryRecord) {
  // Declared before the dataset that looks things up in it, so that it is destroyed after it.
  TMemDataSet names;
  names.AddColumn("ID", ftInteger);
  names.AddColumn("NAME", ftString, 10);
  names.Open();
  AddRows(names, {{1, "one"}, {2, "two"}});

  TMemDataSet ds;
  ds.AddColumn("ID", ftInteger);
  ds.AddColumn("QTY", ftInteger);
  // Persistent fields: two data fields, a calculated one and a lookup one.
  auto* id = new TIntegerField(&ds);
  // Each field gets its name, and its kind where it has one, before SetDataSet joins it to the
  // dataset.
  id->SetFieldName("ID");
  id->SetDataSet(&ds);
  auto* qty = new TIntegerField(&ds);
  qty->SetFieldName("QTY");
  qty->SetDataSet(&ds);
  auto* twice = new TIntegerField(&ds);
  twice->SetFieldName("TWICE");
  twice->SetFieldKind(fkCalculated);
  twice->SetDataSet(&ds);
  auto* name = new TStringField(&ds);
  name->SetFieldName("NAME");
  name->SetSize(10);
  // For each record of ds, the value of its ID is sought in the ID of names, and the NAME found
  // there becomes the value of this field.
  name->SetFieldKind(fkLookup);
  name->SetLookupDataSet(&names);
  name->SetKeyFields("ID");
  name->SetLookupKeyFields("ID");
  name->SetLookupResultField("NAME");
  name->SetDataSet(&ds);
  Integer calculations = 0;
  // Runs while the dataset is in dsCalcFields state, which allows the write to TWICE. With a null
  // QTY it writes nothing, and the second record below relies on this to find TWICE null.
  ds.OnCalcFields = [&](TDataSet* D) {
    ++calculations;
    EXPECT_EQ(D->State(), dsCalcFields);
    if (!D->FieldByName("QTY")->IsNull())
      D->FieldByName("TWICE")->SetAsInteger(D->FieldByName("QTY")->AsInteger() * 2);
  };
  ds.Open();
  EXPECT_FALSE(ds.DefaultFields());
  // Each calculated or lookup field takes its data size plus one byte: 4 + 1 for the integer, 11 +
  // 1 for the string of 10 with its terminator, 17 together. The string therefore starts at offset
  // 5.
  EXPECT_EQ(ds.CalcFieldsSize(), (4 + 1) + (11 + 1));
  // A calculated field has no column behind it, so its number is negative and cannot collide with
  // a column's.
  EXPECT_LT(twice->FieldNo(), 0);
  EXPECT_EQ(name->Offset(), 5);

  ds.Append();
  id->SetAsInteger(2);
  qty->SetAsInteger(21);
  // Checked before Post: setting QTY alone must be enough to refresh the calculated values.
  EXPECT_EQ(twice->AsInteger(), 42) << "recalculated when a data field changes";
  EXPECT_EQ(name->AsString(), "two");
  ds.Post();
  ds.Append();
  id->SetAsInteger(3);
  ds.Post();
  EXPECT_TRUE(twice->IsNull());
  EXPECT_TRUE(name->IsNull()) << "no such key in the lookup dataset";
  // Moving back to the first record must compute its values again, replacing the nulls of the
  // second one.
  ds.First();
  EXPECT_EQ(twice->AsInteger(), 42);
  EXPECT_EQ(name->AsString(), "two");
  EXPECT_GT(calculations, 0);
  // AddRows left names on its last row, ID 2, and the lookups must not show in its cursor.
  EXPECT_EQ(names.FieldByName("ID")->AsInteger(), 2) << "the lookup leaves its dataset where it was";
}

// Fields made by hand are matched with the definitions when the dataset opens. A mismatch makes
// Open throw and leaves the dataset closed, so the same dataset can be corrected and opened again.
TEST(PersistentFields, BindingChecksNamesAndTypesAgainstTheDefinitions) {
  TMemDataSet ds;
  ds.AddColumn("ID", ftInteger);
  auto* field = new TStringField(&ds);
  field->SetFieldName("ID");
  field->SetDataSet(&ds);
  try {
    ds.Open();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Type mismatch for field 'ID', expecting: String actual: Integer");
  }
  EXPECT_FALSE(ds.Active());
  // Deleting the field also takes it out of the dataset; otherwise the next Open would meet the
  // same mismatch.
  delete field;
  auto* other = new TIntegerField(&ds);
  other->SetFieldName("OTHER");
  other->SetDataSet(&ds);
  EXPECT_THROW(ds.Open(), EDatabaseError);
  other->SetFieldName("ID");
  ds.Open();
  EXPECT_EQ(ds.FieldByName("ID"), other);
  EXPECT_THROW(other->SetFieldName("X"), EDatabaseError) << "definitions change only while closed";
  // Made without an owner, because the join is refused and the test has to free it itself.
  auto* late = new TIntegerField(nullptr);
  EXPECT_THROW(late->SetDataSet(&ds), EDatabaseError);
  delete late;
  ds.Close();
  // The dataset is closed by now, so the refusal can only come from the name: "id" equals "ID"
  // without case.
  auto* twin = new TIntegerField(nullptr);
  twin->SetFieldName("id");
  EXPECT_THROW(twin->SetDataSet(&ds), EDatabaseError) << "duplicate name";
  delete twin;
}

TEST(FieldDefList, DefinitionsAreFoundWithoutCaseAndCallerChangesAreTold) {
  class TDefWatch : public TMemDataSet {
  public:
    Integer Changes = 0;

  protected:
    // Counts the notifications, so that the list built by Open can be told apart from a change by
    // the caller.
    void DefChanged(TObject*) override { ++Changes; }
  };
  TDefWatch ds;
  ds.AddColumn("ID", ftInteger);
  ds.Open();
  EXPECT_EQ(ds.Changes, 0) << "the dataset's own build is not a change";
  EXPECT_EQ(ds.FieldDefs().Count(), 1);
  // Find throws for an unknown name, while IndexOf answers -1.
  EXPECT_EQ(ds.FieldDefs().Find("id")->FieldNo(), 1);
  EXPECT_THROW(ds.FieldDefs().Find("x"), EDatabaseError);
  EXPECT_EQ(ds.FieldDefs().IndexOf("x"), -1);
  ds.Close();
  ds.FieldDefs().Add("NAME", ftString, 5);
  EXPECT_EQ(ds.Changes, 1);
  EXPECT_THROW(ds.FieldDefs().Add("name", ftInteger), EDatabaseError);
  TFieldDefs copy(nullptr);
  copy.Assign(&ds.FieldDefs());
  EXPECT_EQ(copy.Count(), 2);
  EXPECT_EQ(copy[1]->Size(), 5);
  // A field created with a null owner belongs to the caller, hence the unique_ptr.
  std::unique_ptr<TField> made(copy[1]->CreateField(nullptr));
  EXPECT_EQ(made->ClassType(), TStringField::StaticClass());
  EXPECT_EQ(made->Size(), 5);
  TFieldDefs unsupported(nullptr);
  // A definition may name a type that has no field class; the error comes only when the field is
  // created.
  unsupported.Add("X", ftBCD);
  EXPECT_THROW(unsupported[0]->CreateField(nullptr), EDatabaseError);
}

// The first definition whose name matches without case, by the collator's
// comparison with every name in turn: what a name lookup must find.
Integer FirstDefNamed(const TFieldDefs& Defs, const AnsiString& Name) {
  // The walk goes upwards, so the lowest index wins among equal names. Both definition tests below
  // measure IndexOf against it, so it must not use the list's own lookup.
  for (Integer i = 0; i < Defs.Count(); ++i)
    if (AnsiSameText(Defs[i]->Name(), Name)) return i;
  return -1;
}

// Each case builds a list, asks it once, applies one change and asks again. For "a deletion moves
// the rest", deleting index 0 of a, b, c must make "a" unknown and move "c" from 2 to 1.
TEST(FieldDefList, ANameLookupFindsTheFirstMatchAfterEveryKindOfChange) {
  struct TCase {
    const char* Name;
    std::vector<AnsiString> Names;  // made through AddFieldDef: duplicates allowed
    // Null when the case only looks names up.
    std::function<void(TFieldDefs&)> Change;
    std::vector<std::pair<AnsiString, Integer>> Lookups;
  };
  const TCase cases[] = {
      {"case ignored", {"Id", "Name"}, nullptr, {{"ID", 0}, {"name", 1}, {"nam", -1}, {"names", -1}, {"", -1}}},
      {"the first of two equal names", {"a", "B", "A"}, nullptr, {{"A", 0}, {"b", 1}}},
      {"a renamed definition", {"a", "b"}, [](TFieldDefs& D) { D[0]->SetName("c"); }, {{"a", -1}, {"C", 0}, {"b", 1}}},
      {"a rename makes a duplicate", {"a", "b"}, [](TFieldDefs& D) { D[1]->SetName("A"); }, {{"a", 0}, {"b", -1}}},
      {"a deletion moves the rest", {"a", "b", "c"}, [](TFieldDefs& D) { D.Delete(0); }, {{"a", -1}, {"c", 1}}},
      {"cleared", {"a"}, [](TFieldDefs& D) { D.Clear(); }, {{"a", -1}}},
      {"added after a lookup", {"a"}, [](TFieldDefs& D) { D.Add("Zed", ftInteger); }, {{"zed", 1}}},
      {"assigned from another list", {"a", "b"},
       [](TFieldDefs& D) {
         // This list is gone before the lookups run, so the assigned definitions must not depend
         // on it.
         TFieldDefs other(nullptr);
         other.Add("b", ftInteger);
         other.Add("x", ftInteger);
         D.Assign(&other);
       },
       {{"a", -1}, {"B", 0}, {"X", 1}}},
      // Names the collator compares: an umlaut matches its capital, a control
      // character weighs nothing, whether in the list or in the name asked.
      {"letters outside ASCII", {"a", "\xE4", "b"}, nullptr, {{"\xC4", 1}, {"B", 2}}},
      {"a control character", {"a\x01", "b"}, nullptr, {{"a", -2}, {"A\x01", 0}, {"b", 1}}},
      {"a control character asked", {"ab", "b"}, nullptr, {{"a\x01b", -2}, {"b\x01", -2}}},
  };
  for (const TCase& c : cases) {
    TFieldDefs defs(nullptr);
    for (const AnsiString& name : c.Names) defs.AddFieldDef()->SetName(name);
    // A lookup first, so that what it derived from the names must follow the change.
    defs.IndexOf("a");
    if (c.Change) c.Change(defs);
    for (const auto& [name, expected] : c.Lookups) {
      // -2: whatever the collator says (texts it alone compares).
      const Integer want = expected == -2 ? FirstDefNamed(defs, name) : expected;
      EXPECT_EQ(defs.IndexOf(name), want) << c.Name << ": " << name;
      // Repeated against the walk even where the table gives a number, so a wrong number in the
      // table shows up as well.
      EXPECT_EQ(defs.IndexOf(name), FirstDefNamed(defs, name)) << c.Name << ": " << name;
      // FindDef reports an unknown name with null, where Find would throw.
      EXPECT_EQ(defs.FindDef(name), want < 0 ? nullptr : defs[want]) << c.Name << ": " << name;
    }
  }
}

// A random name of MinLength to MinLength + 3 characters, mostly printable
// ASCII letters in both cases, now and then a control character or a letter
// the collator alone compares.
AnsiString RandomFieldName(std::mt19937& Random, std::size_t MinLength) {
  // The length is given because it counts characters, not what can be read: seven printable ones
  // come first, then three that need the collator. The loop's choice of 7 depends on this order.
  static const AnsiString alphabet("aAbB_1 \x01\xE4\xC4", 10);
  // The length runs from MinLength to 3, so 0 allows an empty name and 1 does not. MinLength must
  // stay below 4, as 4 would make the divisor zero. Names this short collide often, which the
  // tests need.
  AnsiString s(MinLength + Random() % (4 - MinLength), ' ');
  // One time in four the whole alphabet is open, otherwise only its first seven characters.
  for (char& ch : s) ch = alphabet[Random() % (Random() % 4 == 0 ? alphabet.size() : 7)];
  return s;
}

// Random edits of a definition list, each followed by lookups of random
// names, against the collator's walk over the names. VX_FIELD_DEF_NAMES_SEED
// and VX_FIELD_DEF_NAMES_STEPS replay or lengthen a run (scripts/fuzz
// field-def-names).
TEST(FieldDefList, RandomEditsAndLookupsMatchTheCollatorsWalk) {
  const std::uint32_t seed = EnvNumber("VX_FIELD_DEF_NAMES_SEED", 20261218);
  const std::uint32_t steps = EnvNumber("VX_FIELD_DEF_NAMES_STEPS", 3000);
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  const auto name = [&] { return RandomFieldName(random, 0); };
  TFieldDefs defs(nullptr);
  for (std::uint32_t step = 0; step < steps; ++step) {
    switch (random() % 7) {
      case 0:
      case 1:
        // Naming the definition after it was added passes by the duplicate check of Add, so lists
        // with equal names do occur.
        defs.AddFieldDef()->SetName(name());
        break;
      case 6: {
        // Add refuses a name already there and keeps the name index current.
        const AnsiString added = name();
        // Worked out before the call, since a successful Add would itself make the name present.
        const bool there = FirstDefNamed(defs, added) >= 0;
        bool refused = false;
        try {
          defs.Add(added, ftInteger, 0, false);
        } catch (const Exception&) {
          refused = true;
        }
        ASSERT_EQ(refused, there) << "step " << step << ", name '" << added << "'";
        break;
      }
      case 2:
        if (defs.Count() > 0) defs[static_cast<Integer>(random() % defs.Count())]->SetName(name());
        break;
      case 3:
        if (defs.Count() > 0) defs.Delete(static_cast<Integer>(random() % defs.Count()));
        break;
      case 4:
        // Clearing is made rarer than the other edits, about one step in 56, so that the list has
        // time to grow.
        if (random() % 8 == 0) defs.Clear();
        break;
      default: {
        TFieldDefs other(nullptr);
        // Keeps about two thirds of the names in their order. Going through a second list makes
        // Assign replace the contents with a different set.
        for (Integer i = 0; i < defs.Count(); ++i)
          if (random() % 3 != 0) other.AddFieldDef()->SetName(defs[i]->Name());
        defs.Assign(&other);
        break;
      }
    }
    for (int look = 0; look < 4; ++look) {
      // The first question takes a name from the list, so at least one lookup must succeed when
      // the list is not empty. The others are random and also cover names that are absent.
      const AnsiString asked = look == 0 && defs.Count() > 0 ? defs[static_cast<Integer>(random() % defs.Count())]->Name() : name();
      ASSERT_EQ(defs.IndexOf(asked), FirstDefNamed(defs, asked)) << "step " << step << ", name '" << asked << "'";
    }
  }
}

// The first of a dataset's fields whose name matches without case, by the
// collator's comparison with every name in turn.
TField* FirstFieldNamed(const TFields& Fields, const AnsiString& Name) {
  for (TField* field : Fields)
    if (AnsiSameText(field->FieldName(), Name)) return field;
  return nullptr;
}

// Random fields joined to a dataset, renamed, moved, parted and freed, each
// change followed by lookups of random names against the collator's walk;
// duplicate names must be refused exactly when the walk finds one.
// VX_FIELD_DEF_NAMES_SEED and VX_FIELD_DEF_NAMES_STEPS as above.
TEST(FieldList, RandomChangesAndLookupsMatchTheCollatorsWalk) {
  const std::uint32_t seed = EnvNumber("VX_FIELD_DEF_NAMES_SEED", 20261218);
  const std::uint32_t steps = EnvNumber("VX_FIELD_DEF_NAMES_STEPS", 3000);
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  const auto name = [&] { return RandomFieldName(random, 1); };
  TMemDataSet ds;
  // Owns the fields while they are outside the dataset; the joined ones are deleted at the end of
  // the test.
  std::vector<std::unique_ptr<TField>> parted;  // fields out of the dataset
  const auto pickField = [&]() -> TField* {
    return ds.Fields().Count() == 0 ? nullptr : ds.Fields()[static_cast<Integer>(random() % ds.Fields().Count())];
  };
  // A list as long as a table's: the look-ups then go through its index of
  // names, which every change must keep right.
  while (ds.Fields().Count() < 40) {
    // Names already taken are drawn again, so the list starts with 40 distinct ones.
    const AnsiString wanted = name();
    if (FirstFieldNamed(ds.Fields(), wanted) != nullptr) continue;
    auto field = std::make_unique<TIntegerField>(nullptr);
    field->SetFieldName(wanted);
    field->SetDataSet(&ds);
    // Released only after the join has succeeded. Had SetDataSet thrown, the unique_ptr would
    // still free the field.
    field.release();
  }
  for (std::uint32_t step = 0; step < steps; ++step) {
    const std::string where = "step " + std::to_string(step);
    switch (random() % 7) {
      case 0:
      case 1: {
        auto field = std::make_unique<TIntegerField>(nullptr);
        const AnsiString wanted = name();
        field->SetFieldName(wanted);
        const bool taken = FirstFieldNamed(ds.Fields(), wanted) != nullptr;
        if (taken) {
          EXPECT_THROW(field->SetDataSet(&ds), EDatabaseError) << where;
        } else {
          field->SetDataSet(&ds);
          field.release();
        }
        break;
      }
      case 2:
        if (TField* field = pickField()) {
          const AnsiString wanted = name();
          TField* other = FirstFieldNamed(ds.Fields(), wanted);
          // A field may take a name that matches its own, such as "ab" becoming "AB"; only a match
          // with another field must be refused.
          if (other != nullptr && other != field)
            EXPECT_THROW(field->SetFieldName(wanted), EDatabaseError) << where;
          else
            field->SetFieldName(wanted);
        }
        break;
      case 3:
        // The range includes Count itself, one past the last position, so that an index beyond the
        // end is tried too.
        if (TField* field = pickField()) field->SetIndex(static_cast<Integer>(random() % (ds.Fields().Count() + 1)));
        break;
      case 4:
        if (TField* field = pickField()) {
          field->SetDataSet(nullptr);
          parted.emplace_back(field);
        }
        break;
      case 5:
        // Deleting a joined field must also remove it from the dataset and its name lookup. With
        // an empty list this deletes null, which does nothing.
        delete pickField();
        break;
      default:
        // A parted field back, renamed while out.
        if (!parted.empty()) {
          TField* field = parted.back().get();
          field->SetFieldName(name());
          // If the new name is taken, the field stays in the parted list and may get another name
          // in a later step.
          if (FirstFieldNamed(ds.Fields(), field->FieldName()) == nullptr) {
            field->SetDataSet(&ds);
            // Must come before pop_back, which would otherwise delete a field that the dataset now
            // holds.
            parted.back().release();
            parted.pop_back();
          }
        }
        break;
    }
    for (int look = 0; look < 4; ++look) {
      TField* some = pickField();
      const AnsiString asked = look == 0 && some != nullptr ? some->FieldName() : name();
      ASSERT_EQ(ds.FindField(asked), FirstFieldNamed(ds.Fields(), asked)) << where << ", name '" << asked << "'";
    }
  }
  // The fields have no owner: the dataset only lets them go.
  while (ds.Fields().Count() > 0) delete ds.Fields()[0];
}

// BYDESC is the first index on A but is passed over for being descending, so "a" finds BYA_CI.
// With true as the second argument only a case-insensitive index will do, so "A;B" finds none.
TEST(IndexDefList, AnIndexIsFoundForExactFieldsThenForLeadingFields) {
  TIndexDefs defs(nullptr);
  defs.Add("BYDESC", "A", {ixDescending});
  defs.Add("BYAB", "A;B", {});
  defs.Add("BYA_CI", "A", {ixCaseInsensitive});
  defs.Add("PK", "ID", {ixPrimary, ixUnique});
  EXPECT_EQ(defs.GetIndexForFields("a", false)->Name(), "BYA_CI");
  EXPECT_EQ(defs.GetIndexForFields("A;B", false)->Name(), "BYAB");
  EXPECT_EQ(defs.GetIndexForFields("a", true)->Name(), "BYA_CI");
  EXPECT_EQ(defs.GetIndexForFields("A;B", true), nullptr);
  // Removes BYA_CI. Then A is matched only as the first field of BYAB; B is in that index too, but
  // does not lead it.
  defs.Delete(2);
  EXPECT_EQ(defs.GetIndexForFields("A", false)->Name(), "BYAB") << "leading fields";
  EXPECT_EQ(defs.GetIndexForFields("B", false), nullptr);
  try {
    // GetIndexForFields answers null when nothing fits, whereas this call throws.
    defs.FindIndexForFields("B");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "No index for fields 'B'");
  }
  EXPECT_THROW(defs.Find("nope"), EDatabaseError);
  EXPECT_EQ(defs.Find("pk")->Options(), (TIndexOptions{ixPrimary, ixUnique}));
  TIndexDefs copy(nullptr);
  // Set before the copy is made, so that Assign has these two lists to carry over.
  defs[0]->SetDescFields("A");
  defs[0]->SetCaseInsFields("A");
  copy.Assign(&defs);
  EXPECT_EQ(copy.Count(), 3);
  EXPECT_EQ(copy[0]->DescFields(), "A");
  EXPECT_EQ(copy[0]->CaseInsFields(), "A");
}

TEST(FieldNames, ExtractFieldNameWalksASemicolonList) {
  AnsiString list = " A ; B;;C";
  // Positions count from 1, and each call moves pos past the separator it stopped at. In " A ;
  // B;;C" the calls start at 1, 5, 8 and 9; the one at 8 meets a semicolon at once and gives an
  // empty name. Blanks around a name are dropped.
  Integer pos = 1;
  std::vector<AnsiString> names;
  while (pos <= static_cast<Integer>(list.size())) names.push_back(ExtractFieldName(list, pos));
  EXPECT_EQ(names, (std::vector<AnsiString>{"A", "B", "", "C"}));
  WideString wide = u"x;y";
  // The position must be set back for each new list, since the calls only move it forward.
  pos = 1;
  EXPECT_EQ(ExtractFieldName(wide, pos), u"x");
  EXPECT_EQ(ExtractFieldName(wide, pos), u"y");
}

}  // namespace
