// The engine dataset's write side over a real disk table: record writes with
// the database's record events, refusals and their texts, the field forms,
// BLOB streams, wide memo text and the fields as engine values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "ZDRDataSetTestSupport.h"
#include "platform/db/DatabaseError.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "tests/support/EnvNumber.h"

namespace {

using namespace dataset_tests;

// The values an event saw, as text.
std::vector<std::string> Texts(const TZDRArrayOfTZDRVariant& Values) {
  std::vector<std::string> out;
  // A null gets a marker of its own, so a log line tells a null value from an empty string.
  for (const auto& v : Values) out.push_back(v->IsNull() ? "<null>" : v->GetAsString());
  return out;
}

class ZDRDataSetEditTest : public ZDRDataSetTest {};

TEST_F(ZDRDataSetEditTest, RecordWritesFireTheDatabaseEventsWithTheRecordsValues) {
  // The handlers hold this log by reference. Db belongs to the fixture and outlives it, but ds is
  // declared later and destroyed earlier, so no write through ds can reach a handler whose log is
  // gone.
  std::vector<std::string> log;
  Db->BeforeInsertRecord = [&](TZDRDataSet*, const WideString& Table, const TZDRArrayOfTZDRVariant& Values, bool&) {
    // The values stand in field order: index 0 is ID and index 1 is NAME.
    log.push_back("before insert " + WideToAnsi(Table) + " " + Texts(Values)[0] + " " + Texts(Values)[1]);
  };
  Db->AfterInsertRecord = [&](TZDRDataSet*, const WideString&, const TZDRArrayOfTZDRVariant& Values) {
    log.push_back("after insert " + Texts(Values)[0]);
  };
  Db->BeforeUpdateRecord = [&](TZDRDataSet*, const WideString&, const TZDRArrayOfTZDRVariant& Old,
                               const TZDRArrayOfTZDRVariant& New, bool&) {
    log.push_back("before update " + Texts(Old)[1] + " -> " + Texts(New)[1]);
  };
  Db->AfterUpdateRecord = [&](TZDRDataSet*, const WideString&, const TZDRArrayOfTZDRVariant& Old,
                              const TZDRArrayOfTZDRVariant& New) {
    log.push_back("after update " + Texts(Old)[1] + " -> " + Texts(New)[1]);
  };
  Db->BeforeDeleteRecord = [&](TZDRDataSet*, const WideString&, const TZDRArrayOfTZDRVariant& Values, bool&) {
    log.push_back("before delete " + Texts(Values)[0]);
  };
  Db->AfterDeleteRecord = [&](TZDRDataSet*, const WideString&, const TZDRArrayOfTZDRVariant& Values) {
    log.push_back("after delete " + Texts(Values)[0]);
  };
  TTableDataSet ds(Name(), u"PEOPLE");
  ds.Open();
  ds.Append();
  // The appended record has no place in the table before Post, so its number is -1.
  EXPECT_EQ(ds.RecNo(), -1);
  ds.FieldByName("ID")->SetAsInteger(6);
  ds.FieldByName("NAME")->SetAsString("six");
  ds.Post();
  EXPECT_EQ(ds.FieldByName("NAME")->AsString(), "six");
  // Without an index First and Next lead to the second stored record, n2, whose old and new names
  // the update events must both show.
  ds.First();
  ds.Next();
  ds.Edit();
  ds.FieldByName("NAME")->SetAsString("two");
  ds.Post();
  ds.First();
  ds.Delete();
  // InsertRecord takes its values by field position and does its own post, and it must fire the
  // same pair of insert events as Append with Post does.
  ds.InsertRecord({Variant(7), Variant(AnsiString("seven"))});
  // One shared log checks the order as well as the values: a before event and its after event
  // stand next to each other, with no other write's events between them.
  EXPECT_EQ(log, (std::vector<std::string>{"before insert PEOPLE 6 six", "after insert 6", "before update n2 -> two",
                                           "after update n2 -> two", "before delete 1", "after delete 1",
                                           "before insert PEOPLE 7 seven", "after insert 7"}));
  // The values are there only for the events.
  for (const auto& v : ds.NewValues) EXPECT_TRUE(v->IsNull());
  for (const auto& v : ds.OldValues) EXPECT_TRUE(v->IsNull());
  // Without an index the records come in their physical order, and the new
  // record took the place the deleted one left.
  EXPECT_EQ(Ids(ds), (std::vector<Integer>{7, 2, 3, 4, 5, 6}));
  // Reopening makes the dataset read the table afresh, so the second comparison proves that the
  // writes were stored and not just kept in the dataset's buffers.
  ds.Close();
  ds.Open();
  ds.First();
  ds.Next();
  EXPECT_EQ(ds.FieldByName("NAME")->AsString(), "two");
  EXPECT_EQ(Ids(ds), (std::vector<Integer>{7, 2, 3, 4, 5, 6}));
}

TEST_F(ZDRDataSetEditTest, AnAbortingHandlerBlocksTheWriteAndKeepsTheState) {
  // The three handlers read this one flag by reference, so lowering it later turns the same
  // handlers from refusing to permitting without installing them again.
  bool abort = true;
  Db->BeforeInsertRecord = [&](TZDRDataSet*, const WideString&, const TZDRArrayOfTZDRVariant&, bool& Abort) {
    Abort = abort;
  };
  Db->BeforeUpdateRecord = [&](TZDRDataSet*, const WideString&, const TZDRArrayOfTZDRVariant&,
                               const TZDRArrayOfTZDRVariant&, bool& Abort) { Abort = abort; };
  Db->BeforeDeleteRecord = [&](TZDRDataSet*, const WideString&, const TZDRArrayOfTZDRVariant&, bool& Abort) {
    Abort = abort;
  };
  TTableDataSet ds(Name(), u"PEOPLE");
  ds.Open();
  ds.Append();
  ds.FieldByName("ID")->SetAsInteger(6);
  EXPECT_EQ(RaisedDatabaseError([&] { ds.Post(); }), "Insert record is blocked by database event");
  // A blocked Post leaves the dataset in its insert state with the values typed so far, so the
  // caller decides whether to try again or, as here, to cancel.
  EXPECT_EQ(ds.State(), dsInsert);
  ds.Cancel();
  // InsertRecord appends and posts in one call, so the refusal comes straight out of it.
  EXPECT_EQ(RaisedDatabaseError([&] { ds.InsertRecord({Variant(8), Variant(AnsiString("x"))}); }),
            "Insert record is blocked by database event");
  ds.First();
  ds.Edit();
  ds.FieldByName("NAME")->SetAsString("changed");
  EXPECT_EQ(RaisedDatabaseError([&] { ds.Post(); }), "Update record is blocked by database event");
  EXPECT_EQ(ds.State(), dsEdit);
  ds.Cancel();
  EXPECT_EQ(RaisedDatabaseError([&] { ds.Delete(); }), "Delete record is blocked by database event");
  // The name is still n1, which covers two things: the cancelled edit left nothing behind, and the
  // refused delete did not move off the record.
  EXPECT_EQ(ds.FieldByName("NAME")->AsString(), "n1");
  EXPECT_EQ(Ids(ds), (std::vector<Integer>{1, 2, 3, 4, 5}));
  // With the flag down the same delete handler runs again and record 1 goes, so it was the flag
  // and no leftover of the refusals that blocked the earlier writes.
  abort = false;
  ds.First();
  ds.Delete();
  EXPECT_EQ(Ids(ds), (std::vector<Integer>{2, 3, 4, 5}));
}

// Edit takes a saved copy of the record, and HasSavedRecord follows it: there after Edit, still
// there after a refused Post, gone after a Post that succeeds. Keeping it with the edit state is
// what lets the same edit be corrected and posted again.
TEST_F(ZDRDataSetEditTest, AnEngineRefusalKeepsTheSavedCopyUntilAPostSucceeds) {
  TTableDataSet ds(Name(), u"PEOPLE");
  ds.Open();
  ds.First();
  ds.Next();
  ds.Edit();
  EXPECT_TRUE(ds.HasSavedRecord());
  // The unique index refuses a second ID 1.
  ds.FieldByName("ID")->SetAsInteger(1);
  EXPECT_THROW(ds.Post(), EDatabaseError);
  EXPECT_EQ(ds.State(), dsEdit);
  EXPECT_TRUE(ds.HasSavedRecord());
  // The edit is still the same one, so a free ID is enough to make the next Post pass.
  ds.FieldByName("ID")->SetAsInteger(20);
  ds.Post();
  EXPECT_FALSE(ds.HasSavedRecord());
  // Record 20 stands where 2 stood: an update rewrites the record in place, and no index is open
  // that would sort it to the end.
  EXPECT_EQ(Ids(ds), (std::vector<Integer>{1, 20, 3, 4, 5}));
  // An insert the engine refuses passes its text on and stores nothing.
  ds.Append();
  ds.FieldByName("ID")->SetAsInteger(3);
  EXPECT_THROW(ds.Post(), EDatabaseError);
  // Gives up the refused new record, so that the walk below meets stored records alone.
  ds.Cancel();
  EXPECT_EQ(Ids(ds), (std::vector<Integer>{1, 20, 3, 4, 5}));
}

// The edit changes the ID from 2 to 50 without posting it. Delete has to drop that change first
// and then remove the record as it is stored, so 2 goes and the other four stay.
TEST_F(ZDRDataSetEditTest, DeletingInEditStateCancelsTheEditAndDeletesTheStoredRecord) {
  TTableDataSet ds(Name(), u"PEOPLE");
  ds.Open();
  ds.First();
  ds.Next();
  ds.Edit();
  ds.FieldByName("ID")->SetAsInteger(50);
  ds.Delete();
  // The test makes no Cancel call itself, so the count of one comes from Delete.
  EXPECT_EQ(ds.Cancels, 1);
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_EQ(Ids(ds), (std::vector<Integer>{1, 3, 4, 5}));
}

// What a write's result from the cursor turns into; no result the dataset
// does not know passes as success.
TEST_F(ZDRDataSetEditTest, TheCursorsWriteResultsRaiseTheirTexts) {
  // Edit chooses which call is tried, Result is what the cursor is made to answer to it, and Text
  // is the whole message the dataset must raise.
  struct TCase {
    bool Edit;
    Integer Result;
    const char* Text;
  };
  // The result -42 has no text of its own for either call, so it falls through to the general
  // message, which carries the number. The other results map to a fixed text, and the temporary
  // mode has one number for editing, -9, and another for deleting, -10.
  const TCase cases[] = {
      {true, -9, "Cannot update record in temporary mode"},
      {true, -42, "Error editing record: the engine refused it with result -42"},
      {false, -10, "Cannot delete record in temporary mode"},
      {false, -5, "Error deleting record - record was modified by other process"},
      {false, -7, "Error deleting record - record was deleted by other process"},
      {false, -42, "Error deleting record: the engine refused it with result -42"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Result);
    // A new dataset for each case keeps a forced result from reaching the next one.
    TTableDataSet ds(Name(), u"PEOPLE");
    (c.Edit ? ds.EditResult : ds.DeleteResult) = c.Result;
    ds.Open();
    ds.First();
    if (c.Edit) {
      // The refusal comes from Edit itself, before any field is touched, so the dataset must still
      // be browsing and must not hold on to a saved copy.
      EXPECT_EQ(RaisedDatabaseError([&] { ds.Edit(); }), c.Text);
      EXPECT_EQ(ds.State(), dsBrowse);
      EXPECT_FALSE(ds.HasSavedRecord());
    } else {
      EXPECT_EQ(RaisedDatabaseError([&] { ds.Delete(); }), c.Text);
    }
    // Whichever call was refused, the five records have to be there unchanged.
    EXPECT_EQ(Ids(ds), (std::vector<Integer>{1, 2, 3, 4, 5}));
  }
}

// The native error number names the check that refused the call, so the numbers here also pin down
// which of several failing conditions is tested first.
TEST_F(ZDRDataSetEditTest, WritesOnAReadOnlyOrClosedDataSetAreRefused) {
  TTableDataSet ds(Name(), u"PEOPLE");
  ds.Open();
  ds.SetReadOnly(true);
  EXPECT_THROW(ds.Append(), EDatabaseError);
  ds.First();
  TField* name = ds.FieldByName("NAME");
  // The dataset is both read-only and browsing here. SetFieldData reports the missing edit state,
  // not the read-only mode.
  EXPECT_EQ(RaisedZDRError([&] { ds.SetFieldData(name, "x"); }, 10007),
            "Dataset not in edit or insert mode - Native error: 10007");
  EXPECT_EQ(RaisedZDRError([&] { ds.DeleteAllRecords(); }, 11305),
            "Dataset is in read only mode - Native error: 11305");
  ds.Close();
  // The dataset is still read-only after Close, yet the message is that it is not opened: the test
  // for a closed dataset goes before the one for read-only mode.
  EXPECT_EQ(RaisedZDRError([&] { ds.DeleteAllRecords(); }, 11304), "Dataset is not opened - Native error: 11304");
}

class ZDRDataSetFieldsTest : public ZDRDataSetTest {
protected:
  // FORMS comes on top of what the base fixture makes; PEOPLE stays available and the calculated
  // field test below opens it. Each column has a different engine type, so a conversion that goes
  // wrong shows up under one field name.
  void SetUp() override {
    ZDRDataSetTest::SetUp();
    CreateTable(u"FORMS", {{u"ID", aftInteger},
                           {u"D", aftDate},
                           {u"T", aftTime},
                           {u"DT", aftDateTime},
                           {u"TS", aftTimeStamp},
                           {u"S", aftSingle},
                           {u"E", aftExtended},
                           {u"SI", aftShortInt},
                           {u"B", aftByte},
                           {u"C", aftCardinal},
                           {u"W", aftWideMemo},
                           {u"BL", aftBLOB},
                           {u"WS", aftWideVarchar, 10}});
  }
  // The engine value of field Name of the active record.
  static std::unique_ptr<TZDRVariant> Engine(TTableDataSet& Ds, const char* Name) {
    auto v = std::make_unique<TZDRVariant>();
    // FieldNo counts from 1 while GetFieldVariant takes an index from 0, hence the subtraction. It
    // reads the record being edited too, so a value can be looked at before it is posted.
    Ds.GetFieldVariant(*v, Ds.FieldByName(Name)->FieldNo() - 1, true, false);
    return v;
  }
  // FORMS open on a new record with ID 1.
  void StartRecord(TTableDataSet& Ds) {
    // Leaves the dataset in its insert state; the caller sets further fields and then has to post
    // or cancel.
    Ds.Open();
    Ds.Append();
    Ds.FieldByName("ID")->SetAsInteger(1);
  }
};

// Values go in through the framework's setters and are checked twice: before the post in the
// engine's own forms, and after it through a second dataset that has to fetch them from the table.
TEST_F(ZDRDataSetFieldsTest, FieldValuesTravelBetweenTheFrameworkAndTheEngineForms) {
  const TDateTime day = EncodeDate(2000, 1, 1);
  const TDateTime time = EncodeTime(13, 45, 30, 250);
  // The last millisecond of a leap day: rounding it up by one millisecond would carry through
  // every part and give 1 March 2024.
  const TDateTime moment = EncodeDate(2024, 2, 29) + EncodeTime(23, 59, 59, 999);
  {
    // This dataset ends with the block, so the one opened below cannot share its record buffers.
    TTableDataSet ds(Name(), u"FORMS");
    ds.Open();
    ds.Append();
    ds.FieldByName("ID")->SetAsInteger(1);
    ds.FieldByName("D")->SetAsDateTime(day);
    ds.FieldByName("T")->SetAsDateTime(time);
    ds.FieldByName("DT")->SetAsDateTime(moment);
    ds.FieldByName("TS")->SetAsSQLTimeStamp(DateTimeToSQLTimeStamp(moment));
    // 0.1 has no exact binary form, so storing it as a single loses digits. The checks therefore
    // expect 0.1f, and after the reading back 0.1f widened to a double, which is not equal to the
    // double 0.1.
    ds.FieldByName("S")->SetAsFloat(0.1);
    ds.FieldByName("E")->SetAsFloat(1.0 / 3.0);
    ds.FieldByName("SI")->SetAsInteger(-100);
    // 200 lies outside a signed byte; read with a sign it would come back as -56.
    ds.FieldByName("B")->SetAsInteger(200);
    // 4000000000 is above the signed 32-bit limit of 2147483647, so it has to be set and read
    // through the 64-bit accessors.
    ds.FieldByName("C")->SetAsLargeInt(4000000000LL);
    ds.FieldByName("WS")->SetAsWideString(u"Да!");
    // The engine holds its own forms.
    EXPECT_EQ(Engine(ds, "D")->GetAsEngineDate(), DateTimeToEngineDate(day));
    EXPECT_EQ(Engine(ds, "T")->GetAsEngineTime(), DateTimeToEngineTime(time));
    EXPECT_EQ(Engine(ds, "DT")->GetAsTimeStamp(), DateTimeToEngineTimeStamp(moment));
    EXPECT_EQ(Engine(ds, "TS")->GetAsTimeStamp(), DateTimeToEngineTimeStamp(moment));
    EXPECT_EQ(Engine(ds, "S")->GetAsSingle(), 0.1f);
    EXPECT_EQ(Engine(ds, "SI")->GetAsInteger(), -100);
    EXPECT_EQ(Engine(ds, "B")->GetAsInteger(), 200);
    EXPECT_EQ(Engine(ds, "C")->GetAsInt64(), 4000000000LL);
    ds.Post();
  }
  TTableDataSet ds(Name(), u"FORMS");
  ds.Open();
  ds.First();
  EXPECT_EQ(ds.FieldByName("D")->AsDateTime(), day);
  // Date values count in days, so 1e-9 is about 86 microseconds: enough for floating-point noise,
  // yet one lost millisecond, about 1.16e-8, would still fail.
  EXPECT_NEAR(ds.FieldByName("T")->AsDateTime(), time, 1e-9);
  EXPECT_NEAR(ds.FieldByName("DT")->AsDateTime(), moment, 1e-9);
  const TSQLTimeStamp ts = ds.FieldByName("TS")->AsSQLTimeStamp();
  EXPECT_EQ(ts.Year, 2024);
  EXPECT_EQ(ts.Month, 2);
  EXPECT_EQ(ts.Day, 29);
  // The 999 milliseconds must not be rounded into the seconds, which would turn 59 into 60 or
  // carry on into the next day.
  EXPECT_EQ(ts.Second, 59);
  EXPECT_EQ(ds.FieldByName("S")->AsFloat(), static_cast<Double>(0.1f));
  EXPECT_DOUBLE_EQ(ds.FieldByName("E")->AsFloat(), 1.0 / 3.0);
  EXPECT_EQ(ds.FieldByName("SI")->AsInteger(), -100);
  EXPECT_EQ(ds.FieldByName("B")->AsInteger(), 200);
  EXPECT_EQ(ds.FieldByName("C")->AsLargeInt(), 4000000000LL);
  EXPECT_EQ(ds.FieldByName("WS")->AsWideString(), u"Да!");
  // W was not set before the post, so it must be stored and read as null.
  EXPECT_TRUE(ds.FieldByName("W")->IsNull());
}

// The text getters read a string field where the record holds it; the
// model is the field's own buffered read (GetData into its buffer, then the
// scan to the first zero within the field's size) and the text written, cut
// to the field's size, an empty one read as null.
TEST_F(ZDRDataSetFieldsTest, TextGettersReadAsTheFieldsBufferedReadDoes) {
  // The sizes 1, 7 and 40 lie below the longest text drawn, up to 44 parts, so texts that fit and
  // texts that are cut both occur.
  CreateTable(u"TEXTS", {{u"ID", aftInteger},
                         {u"W1", aftWideVarchar, 1},
                         {u"W7", aftWideVarchar, 7},
                         {u"W40", aftWideVarchar, 40},
                         {u"WC", aftWideChar, 5},
                         {u"A9", aftVarchar, 9},
                         {u"AC", aftChar, 4}});
  const char* const wideNames[] = {"W1", "W7", "W40", "WC"};
  const char* const ansiNames[] = {"A9", "AC"};
  // With the defaults each run repeats the same texts. The trace prints the seed, so a failure
  // under another seed can be run again.
  const unsigned seed = EnvNumber("VX_FIELD_TEXT_SEED", 20261220u);
  const Integer rows = static_cast<Integer>(EnvNumber("VX_FIELD_TEXT_ROWS", 60));
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  // Gives a number from 0 to n - 1; n must be positive, as it is the divisor.
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto wideText = [&] {
    // U+1F600 takes two UTF-16 units where the other parts take one. Field sizes count units, so
    // the limit can fall between its two halves.
    static const WideString parts[] = {u"a", u"Z", u" ", u"\u0416", u"\u00E4", u"\U0001F600", u"-"};
    WideString t;
    for (int n = pick(45); n > 0; --n) t += parts[pick(7)];
    return t;
  };
  auto ansiText = [&] {
    AnsiString t;
    // The literal has seven characters, so the indexes 0 to 6 reach them all and leave out its
    // terminator. The character above ASCII checks that bytes with the high bit set survive.
    for (int n = pick(12); n > 0; --n) t += static_cast<char>("ab Z-\xE4\x7F"[pick(7)]);
    return t;
  };
  auto bufferedWide = [](TField* f) {
    // The buffer is zeroed and longer than the field, so a text filling the whole field still ends
    // in a zero. The scan stops at Size all the same, as the field's own read does.
    std::vector<WideChar> buffer(static_cast<size_t>(f->Size()) + 2, 0);
    // GetData answers false for a null; the empty optional keeps that apart from a text of length
    // zero.
    if (!f->GetData(buffer.data())) return std::optional<WideString>();
    size_t n = 0;
    while (n < static_cast<size_t>(f->Size()) && buffer[n] != 0) ++n;
    return std::optional<WideString>(WideString(buffer.data(), n));
  };
  auto bufferedAnsi = [](TField* f) {
    std::vector<char> buffer(static_cast<size_t>(f->DataSize()) + 1, 0);
    if (!f->GetData(buffer.data())) return std::optional<AnsiString>();
    return std::optional<AnsiString>(AnsiString(buffer.data(), strnlen(buffer.data(), static_cast<size_t>(f->DataSize()))));
  };
  TTableDataSet ds(Name(), u"TEXTS");
  ds.Open();
  // Every field of the active record against its buffered read.
  auto check = [&](const std::string& where) {
    // A fatal assertion returns from this lambda alone, so after a failure the test goes on with
    // the following rows.
    for (const char* name : wideNames) {
      TField* f = ds.FieldByName(name);
      const std::optional<WideString> expected = bufferedWide(f);
      ASSERT_EQ(f->AsWideString(), expected.value_or(WideString())) << name << " " << where;
      ASSERT_EQ(f->IsNull(), !expected.has_value()) << name << " " << where;
      // A wide field read as narrow text must give the same as converting its wide text
      // afterwards.
      ASSERT_EQ(f->AsString(), WideToAnsi(expected.value_or(WideString()))) << name << " " << where;
    }
    for (const char* name : ansiNames) {
      TField* f = ds.FieldByName(name);
      const std::optional<AnsiString> expected = bufferedAnsi(f);
      ASSERT_EQ(f->AsString(), expected.value_or(AnsiString())) << name << " " << where;
      ASSERT_EQ(f->IsNull(), !expected.has_value()) << name << " " << where;
    }
  };
  // Outer index: the record's ID minus one. Inner index: the field's place in the name array.
  std::vector<std::vector<WideString>> wideModel;
  std::vector<std::vector<AnsiString>> ansiModel;
  for (Integer id = 1; id <= rows; ++id) {
    ds.Append();
    ds.FieldByName("ID")->SetAsInteger(id);
    std::vector<WideString> wide;
    std::vector<AnsiString> ansi;
    for (const char* name : wideNames) {
      TField* f = ds.FieldByName(name);
      // About one field in six is left unset on purpose, and the generator may give an empty text
      // too; both leave the field null.
      const WideString t = pick(6) == 0 ? WideString() : wideText();
      if (!t.empty()) f->SetAsWideString(t);
      // The model keeps what the field gives back, not what was drawn, because the field may cut
      // it. Nine units written to W7 come back as seven at most, and the next checks tie that text
      // to the start of the one drawn.
      wide.push_back(f->AsWideString());
      ASSERT_EQ(wide.back(), bufferedWide(f).value_or(WideString()));
      // The field keeps the start of what was written, at most its size.
      ASSERT_LE(wide.back().size(), static_cast<size_t>(f->Size())) << name;
      ASSERT_TRUE(t.rfind(wide.back(), 0) == 0) << name << " holds the start of what was written";
    }
    for (const char* name : ansiNames) {
      TField* f = ds.FieldByName(name);
      const AnsiString t = pick(6) == 0 ? AnsiString() : ansiText();
      if (!t.empty()) f->SetAsString(t);
      ansi.push_back(f->AsString());
    }
    // The same comparison runs while inserting and again after the post, because the getters read
    // straight from the record and its buffer may differ between the two.
    check("inserting row " + std::to_string(id));
    ds.Post();
    check("after posting row " + std::to_string(id));
    wideModel.push_back(std::move(wide));
    ansiModel.push_back(std::move(ansi));
  }
  ds.Close();
  ds.Open();
  Integer row = 0;
  // No index is open, so the model row is found through the ID read from the record and not
  // through the position in the walk.
  for (ds.First(); !ds.Eof(); ds.Next(), ++row) {
    check("reading row " + std::to_string(row + 1));
    const Integer id = ds.FieldByName("ID")->AsInteger();
    // Guards the index below: an ID of 0 would wrap round to a huge unsigned value.
    ASSERT_GE(id, 1);
    for (size_t i = 0; i < std::size(wideNames); ++i)
      ASSERT_EQ(ds.FieldByName(wideNames[i])->AsWideString(), wideModel[static_cast<size_t>(id - 1)][i]);
    for (size_t i = 0; i < std::size(ansiNames); ++i)
      ASSERT_EQ(ds.FieldByName(ansiNames[i])->AsString(), ansiModel[static_cast<size_t>(id - 1)][i]);
  }
  ASSERT_EQ(row, rows);
  // An edit: the edited buffer is read, the new value before the post; a
  // validation handler sees the value being stored, not the record's.
  ds.First();
  ds.Edit();
  TField* w7 = ds.FieldByName("W7");
  // The question mark tells a handler that did not run from one that saw an empty text.
  WideString seen = u"?";
  w7->SetOnValidate([&](TField* f) { seen = f->AsWideString(); });
  w7->SetAsWideString(u"\u0416new");
  EXPECT_EQ(seen, u"\u0416new");
  // The handler refers to a local that is destroyed before the dataset, so it must not stay on the
  // field; removing it here also keeps the Clear below out of it.
  w7->SetOnValidate(nullptr);
  EXPECT_EQ(w7->AsWideString(), u"\u0416new");
  w7->Clear();
  EXPECT_TRUE(w7->IsNull());
  EXPECT_EQ(w7->AsWideString(), u"");
  check("editing");
  ds.Cancel();
  // Cancel brings the stored record back, and the direct getters must follow it as the buffered
  // read does.
  check("after the cancel");
}

TEST_F(ZDRDataSetFieldsTest, WideMemoTextIsStoredAsUtf16AndReadBack) {
  TTableDataSet ds(Name(), u"FORMS");
  StartRecord(ds);
  TField* memo = ds.FieldByName("W");
  ds.SetWideMemoText(memo, u"abc");
  // Three characters of two bytes each.
  EXPECT_EQ(static_cast<TBlobField*>(memo)->BlobSize(), 6);
  EXPECT_EQ(ds.GetWideMemoText(memo), u"abc");
  // UTF-16 whose units hold no zero byte still reads as itself.
  ds.SetWideMemoText(memo, u"Да");
  EXPECT_EQ(ds.GetWideMemoText(memo), u"Да");
  ds.Post();
  ds.First();
  EXPECT_EQ(ds.GetWideMemoText(memo), u"Да");
  ds.Edit();
  // Single-byte text of an odd length, as stored by other writers.
  {
    // The inner block destroys the stream before the text is read. Five bytes cannot be whole
    // UTF-16 units, so the memo must be read as single-byte text.
    auto stream = ds.CreateBlobStream(memo, bmWrite);
    stream->WriteBuffer("hello", 5);
  }
  EXPECT_EQ(ds.GetWideMemoText(memo), u"hello");
  // Engine values: single-byte text for a wide memo is widened first.
  TZDRVariant text;
  text.SetAsString("xyz");
  ds.SetFieldVariant(text, memo->FieldNo() - 1, false);
  // The three bytes of xyz became six: the value was widened before it was stored, not copied as
  // it was.
  EXPECT_EQ(static_cast<TBlobField*>(memo)->BlobSize(), 6);
  EXPECT_EQ(ds.GetWideMemoText(memo), u"xyz");
  // An empty text is stored as no value, and the post below must keep it null.
  ds.SetWideMemoText(memo, u"");
  EXPECT_TRUE(memo->IsNull());
  EXPECT_EQ(RaisedDatabaseError([&] { ds.GetWideMemoText(ds.FieldByName("BL")); }),
            "Field BL is not a wide memo field");
  ds.Post();
  EXPECT_TRUE(ds.FieldByName("W")->IsNull());
}

// A wide string set into a wide memo or a BLOB goes in as its UTF-16 units,
// up to its terminator: short, long, beyond ASCII, with units whose one byte
// is zero, and empty (no value).
TEST_F(ZDRDataSetFieldsTest, WideStringsSetIntoMemosAndBLOBsKeepTheirUnits) {
  std::u16string longText;
  // 5000 units make 10000 bytes. Every seventh unit, from the first on, gets 0x400 added: i = 0
  // gives 0x461, i = 1 stays 0x62. Narrow and wide units therefore alternate throughout the value.
  for (int i = 0; i < 5000; ++i) longText.push_back(static_cast<char16_t>(u'a' + i % 26 + (i % 7 == 0 ? 0x400 : 0)));
  // U+0100 has a zero low byte and U+00FF a zero high byte, so a copy that stopped at a zero byte
  // instead of a zero unit would cut the text.
  const std::u16string texts[] = {u"x", u"Да, \u4E2D\u0100\u00FF\uFFFD", longText, u""};
  for (const std::u16string& text : texts) {
    SCOPED_TRACE(text.size());
    TTableDataSet ds(Name(), u"FORMS");
    StartRecord(ds);
    TZDRVariant value;
    value.SetAsWideString(text);
    TField* memo = ds.FieldByName("W");
    TField* blob = ds.FieldByName("BL");
    ds.SetFieldVariant(value, memo->FieldNo() - 1, false);
    ds.SetFieldVariant(value, blob->FieldNo() - 1, false);
    EXPECT_EQ(static_cast<TBlobField*>(memo)->BlobSize(), static_cast<Int64>(2 * text.size()));
    ds.Post();
    ds.First();
    if (text.empty()) {
      EXPECT_TRUE(memo->IsNull());
      EXPECT_TRUE(blob->IsNull());
    } else {
      EXPECT_EQ(ds.GetWideMemoText(memo), text);
      const AnsiString bytes = blob->AsString();
      ASSERT_EQ(bytes.size(), 2 * text.size());
      // A BLOB gives its raw bytes, low byte first: 00 01 is U+0100. The casts to Byte keep a char
      // above 0x7F from being sign-extended over the other half of the unit.
      for (size_t i = 0; i < text.size(); ++i)
        ASSERT_EQ(static_cast<char16_t>(static_cast<Byte>(bytes[2 * i]) | static_cast<Byte>(bytes[2 * i + 1]) << 8),
                  text[i])
            << i;
    }
    // Each pass writes ID 1 anew; with the old record gone, First finds the one just written.
    ds.Delete();
    ds.Close();
  }
}

// A stream tells the field of a change when it is destroyed, and just when it wrote something, so
// the blocks below mark the exact moment at which the count may rise.
TEST_F(ZDRDataSetFieldsTest, BlobStreamsTruncateOnWriteAndTellTheFieldOnce) {
  TTableDataSet ds(Name(), u"FORMS");
  StartRecord(ds);
  TField* blob = ds.FieldByName("BL");
  Integer changes = 0;
  blob->SetOnChange([&](TField*) { ++changes; });
  {
    TZDRBlobStream stream(blob, bmWrite);
    stream.WriteBuffer("abcdef", 6);
    stream.WriteBuffer("gh", 2);
    // Two writes are done, but the stream is still open, so the field has heard nothing yet.
    EXPECT_EQ(changes, 0);
  }
  EXPECT_EQ(changes, 1);
  ds.Post();
  ds.First();
  EXPECT_EQ(blob->AsString(), "abcdefgh");
  ds.Edit();
  {
    // Opening for writing drops the old value: xy replaces abcdefgh as a whole and does not
    // overwrite its first two bytes.
    TZDRBlobStream stream(blob, bmWrite);
    stream.WriteBuffer("xy", 2);
  }
  EXPECT_EQ(changes, 2);
  {
    // Read and written in place: the old value is there to read.
    TZDRBlobStream stream(blob, bmReadWrite);
    EXPECT_EQ(stream.Size(), 2);
  }
  // Opened and closed without writing: no news for the field.
  EXPECT_EQ(changes, 2);
  ds.Post();
  ds.First();
  EXPECT_EQ(blob->AsString(), "xy");
  // A null engine value clears the BLOB without a stream.
  ds.Edit();
  TZDRVariant null;
  ds.SetFieldVariant(null, blob->FieldNo() - 1, false);
  EXPECT_TRUE(blob->IsNull());
  // Clearing through a null engine value does not call the change handler, so the count stays
  // where the last stream left it.
  EXPECT_EQ(changes, 2);
  ds.Cancel();
  EXPECT_EQ(blob->AsString(), "xy");
  // Writing outside an edit, and on a read-only dataset.
  EXPECT_EQ(RaisedZDRError([&] { TZDRBlobStream stream(blob, bmWrite); }, 10111),
            "Dataset not in edit or insert mode - Native error: 10111");
  // The dataset is still browsing, yet from here the read-only text comes out, so that check goes
  // before the one for the edit state.
  ds.SetReadOnly(true);
  EXPECT_EQ(RaisedZDRError([&] { ds.CreateBlobStream(blob, bmWrite); }, 10107),
            "Dataset is in read only mode - Native error: 10107");
  EXPECT_EQ(RaisedZDRError([&] { TZDRBlobStream stream(blob, bmReadWrite); }, 10106),
            "Dataset is in read only mode - Native error: 10106");
  {
    // Reading needs neither an edit state nor a writable dataset.
    TZDRBlobStream stream(blob, bmRead);
    EXPECT_EQ(stream.Size(), 2);
  }
}

TEST_F(ZDRDataSetFieldsTest, ABlobStreamNeedsAnEngineDataSet) {
  TBoundDataSet other("Other");
  TBlobField field(nullptr);
  field.SetFieldName("B");
  field.SetDataSet(&other);
  // The constructor checks the kind of dataset before anything else is asked of the stream, even
  // for reading.
  EXPECT_EQ(RaisedZDRError([&] { TZDRBlobStream stream(&field, bmRead); }, 11633),
            "The dataset object is not TZDRdataset compatible - Native error: 11633");
  // Takes the field off the dataset while both objects still exist, so neither is destroyed with
  // the link in place.
  field.SetDataSet(nullptr);
}

TEST_F(ZDRDataSetFieldsTest, CalculatedFieldsKeepTheirValuesInTheirOwnArea) {
  TTableDataSet ds(Name(), u"PEOPLE");
  // The dataset is passed as owner and frees the field, so there is no delete here.
  auto* calc = new TStringField(&ds);
  calc->SetFieldName("LABEL");
  calc->SetSize(8);
  calc->SetFieldKind(fkCalculated);
  calc->SetDataSet(&ds);
  // The handler looks ID up by name, so this field too has to be attached before the dataset
  // opens.
  auto* id = new TIntegerField(&ds);
  id->SetFieldName("ID");
  id->SetDataSet(&ds);
  ds.OnCalcFields = [&](TDataSet* D) {
    D->FieldByName("LABEL")->SetAsString("#" + D->FieldByName("ID")->AsString() + "-long-text");
  };
  ds.Open();
  ds.First();
  ds.Next();
  // The handler gives #2-long-text, twelve characters, and the field's size of 8 cuts it to
  // #2-long-. The value has no column in PEOPLE, so it can come only from the calculated area.
  EXPECT_EQ(ds.FieldByName("LABEL")->AsString(), "#2-long-");
  ds.Close();
}

}  // namespace
