// The engine dataset's record selection over a real disk table: filter
// texts and OnFilterRecord, searches, key buffers and the current index,
// ranges, the bulk record operations, projections and temporary datasets.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ZDRDataSetTestSupport.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/DatabaseError.h"
#include "platform/rtl/Variant.h"
#include "platform/win/Kernel.h"

namespace {

using namespace dataset_tests;
using fake_expressions::fkLessOrEqual;

class ZDRDataSetSearchTest : public ZDRDataSetTest {
protected:
  // A member of the fixture, so it is built anew for each test and outlives the datasets, which
  // are locals of the test bodies.
  TDataSetExpressions Expressions;
};

// A table dataset that can enter the key state as the table component does.
class TKeyDataSet : public TTableDataSet {
public:
  using TTableDataSet::TTableDataSet;
  // Field writes go to the current key buffer while the state is dsSetKey, so the buffer is chosen
  // before the state changes. This picks buffer 0; to fill another one, select it after this call.
  // Pair it with EndKey: there is one saved state, and a second EditKey in between would overwrite
  // it with dsSetKey.
  void EditKey() {
    SetCurrentKeyBuffer(KeyBuffer(0));
    FSaved = SetTempState(dsSetKey);
  }
  void EndKey() { RestoreState(FSaved); }

private:
  TDataSetState FSaved = dsBrowse;
};

TEST_F(ZDRDataSetSearchTest, FilterTextAppliesWhenFilteredAndOnlyThen) {
  TTableDataSet ds(Name(), u"PEOPLE");
  // Text and switch are both set before the dataset opens and must take effect with the opening.
  ds.SetFilter("ID > 3");
  ds.SetFiltered(true);
  EXPECT_EQ(ds.Filter(), "ID > 3");
  ds.Open();
  EXPECT_EQ(Ids(ds), (std::vector<Integer>{4, 5}));
  // A new text on a filtered dataset applies at once, without a refresh or a second switch.
  ds.SetFilter("ID <= 2");
  EXPECT_EQ(Ids(ds), (std::vector<Integer>{1, 2}));
  // Setting Filtered to what it is still goes to the first record.
  ds.Last();
  ds.SetFiltered(true);
  EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 1);
  ds.SetFiltered(false);
  EXPECT_EQ(Ids(ds), (std::vector<Integer>{1, 2, 3, 4, 5}));
  // Ids has walked to the end, so record 5 is current. The filter hides it, and switching the
  // filter on again must land on record 1.
  EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 5);
  ds.SetFiltered(true);
  EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 1);
  EXPECT_EQ(ds.RecordCount(), 2);
}

TEST_F(ZDRDataSetSearchTest, AnOnFilterRecordHandlerAppliesAtOnceAndLeavesWithItsRemoval) {
  TTableDataSet ds(Name(), u"PEOPLE");
  ds.Open();
  ds.SetFiltered(true);
  EXPECT_EQ(Ids(ds), (std::vector<Integer>{1, 2, 3, 4, 5}));
  // Filtering was already on without any condition, so installing the handler is itself what
  // changes the view. Ids had left the dataset on record 5, which the handler accepts too; landing
  // on 1 shows a move to the first record.
  ds.SetOnFilterRecord([](TDataSet* D, bool& Accept) { Accept = D->FieldByName("ID")->AsInteger() % 2 == 1; });
  EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 1);
  EXPECT_EQ(Ids(ds), (std::vector<Integer>{1, 3, 5}));
  // With a filter text both apply.
  ds.SetFilter("ID > 1");
  EXPECT_EQ(Ids(ds), (std::vector<Integer>{3, 5}));
  // The text still holds without the handler, so 2 and 4 come back while 1 stays hidden.
  ds.SetOnFilterRecord(nullptr);
  EXPECT_EQ(Ids(ds), (std::vector<Integer>{2, 3, 4, 5}));
  ds.SetFilter("");
  EXPECT_EQ(Ids(ds), (std::vector<Integer>{1, 2, 3, 4, 5}));
}

// A first read that fails while the table opens (a handler here, a damaged
// page in a file) gives the record and key buffers back to the cursor before
// the cursor goes: the sanitizer's leak check of this binary sees none, and
// the dataset opens again afterwards.
TEST_F(ZDRDataSetSearchTest, AFirstReadFailingWhileOpeningLeavesNothingTaken) {
  TTableDataSet ds(Name(), u"PEOPLE");
  bool fail = true;
  ds.SetOnFilterRecord([&](TDataSet*, bool& Accept) {
    if (fail) throw std::runtime_error("cannot judge");
    Accept = true;
  });
  ds.SetFiltered(true);
  // Repeating the failure shows that one failed opening leaves nothing that would disturb the next
  // attempt.
  for (int attempt = 0; attempt < 3; ++attempt) {
    EXPECT_THROW(ds.Open(), std::runtime_error);
    EXPECT_FALSE(ds.Active());
  }
  fail = false;
  ds.Open();
  EXPECT_EQ(Ids(ds), (std::vector<Integer>{1, 2, 3, 4, 5}));
}

TEST_F(ZDRDataSetSearchTest, AFailingFilterHandlerStopsTheWalkAndReachesTheCaller) {
  TTableDataSet ds(Name(), u"PEOPLE");
  bool fail = false;
  ds.SetOnFilterRecord([&](TDataSet* D, bool& Accept) {
    if (fail && D->FieldByName("ID")->AsInteger() == 3) throw std::runtime_error("cannot judge 3");
    Accept = true;
  });
  ds.SetFiltered(true);
  ds.Open();
  EXPECT_EQ(Ids(ds), (std::vector<Integer>{1, 2, 3, 4, 5}));
  // The cursor asks the handler again once its view is rebuilt.
  fail = true;
  // The error may come out of Refresh or out of the walk, depending on when record 3 is judged, so
  // the block covers both; catching it by hand also lets its text be checked.
  try {
    ds.Refresh();
    ds.First();
    while (!ds.Eof()) ds.Next();
    ADD_FAILURE() << "the handler's error did not come out";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "cannot judge 3");
  }
  // The handler's exception must not leave the dataset in some inner state, or the walk below
  // could not run.
  EXPECT_EQ(ds.State(), dsBrowse);
  fail = false;
  EXPECT_EQ(Ids(ds), (std::vector<Integer>{1, 2, 3, 4, 5}));
  fail = true;
  // This time Refresh alone has to meet record 3 and pass the error on.
  EXPECT_THROW(ds.Refresh(), std::runtime_error);
  EXPECT_EQ(ds.State(), dsBrowse);
  fail = false;
  ds.Refresh();
  EXPECT_EQ(Ids(ds), (std::vector<Integer>{1, 2, 3, 4, 5}));
}

// Filtered stays off throughout: the find calls use the filter text for their own search, while
// plain walking still shows all five records.
TEST_F(ZDRDataSetSearchTest, FindFirstHonoursTheFilterOfAnUnfilteredDataSet) {
  TTableDataSet ds(Name(), u"PEOPLE");
  ds.Open();
  ds.SetFilter("ID > 2");
  ds.Last();
  EXPECT_TRUE(ds.FindFirst());
  EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 3);
  EXPECT_TRUE(ds.FindNext());
  EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 4);
  EXPECT_TRUE(ds.FindLast());
  EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 5);
  EXPECT_FALSE(ds.Filtered());
  EXPECT_EQ(Ids(ds), (std::vector<Integer>{1, 2, 3, 4, 5}));
  ds.SetFilter("ID > 7");
  ds.First();
  // No ID is above 7, so the search fails and must leave the current record where it was.
  EXPECT_FALSE(ds.FindFirst());
  EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 1);
}

TEST_F(ZDRDataSetSearchTest, LocateAndLookupSearchThroughTheCursor) {
  TTableDataSet ds(Name(), u"PEOPLE");
  ds.Open();
  // Changes the first record's name to abc, the value the searches below look for. Going to the
  // last record before a search makes a hit visible as a move to record 1.
  ds.Edit();
  ds.FieldByName("NAME")->SetAsString("abc");
  ds.Post();
  ds.Last();
  EXPECT_FALSE(ds.Locate("NAME", Variant(AnsiString("ABC")), {}));
  // A search without a match does not move the dataset.
  EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 5);
  EXPECT_TRUE(ds.Locate("NAME", Variant(AnsiString("ABC")), {loCaseInsensitive}));
  EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 1);
  ds.Last();
  EXPECT_FALSE(ds.Locate("NAME", Variant(AnsiString("ab")), {}));
  EXPECT_TRUE(ds.Locate("NAME", Variant(AnsiString("ab")), {loPartialKey}));
  EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 1);
  // Several fields take an array with one value per field, in the order of the field names. The ID
  // is given as the text 4 and still has to match an integer field.
  Variant keys = VarArrayCreate(0, 1, varVariant);
  VarArrayPut(keys, Variant(AnsiString("4")), 0);
  VarArrayPut(keys, Variant(AnsiString("n4")), 1);
  EXPECT_TRUE(ds.Locate("ID;NAME", keys, {}));
  EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 4);
  ds.First();
  EXPECT_TRUE(VarIsNull(ds.Lookup("NAME", Variant(AnsiString("zz")), "ID")));
  EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 1);
  ds.Next();
  // Lookup returns the field of the record it finds, 3, without going there: record 2 stays
  // current.
  EXPECT_EQ(VarToStr(ds.Lookup("NAME", Variant(AnsiString("n3")), "ID")), "3");
  EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 2);
}

// A reopen takes the key buffers of the last open again: they come back as
// empty as new ones, whatever key was set before the close, and none is
// there while the dataset is closed.
TEST_F(ZDRDataSetSearchTest, KeyBuffersComeBackEmptyAfterAReopen) {
  TKeyDataSet ds(Name(), u"PEOPLE", u"BYID");
  for (int round = 0; round < 3; ++round) {
    ds.Open();
    for (Integer i = 0; i < TZDRDataSet::KeyBufferCount; ++i) {
      ASSERT_NE(ds.KeyBuffer(i), nullptr) << round;
      EXPECT_FALSE(ds.KeyModified(ds.KeyBuffer(i))) << round << " " << i;
      EXPECT_TRUE(IsRecordFieldNull(0, ds.KeyBuffer(i))) << round << " " << i;
      EXPECT_EQ(ds.KeyFieldCount(ds.KeyBuffer(i)), 0) << round << " " << i;
    }
    for (Integer i = 0; i < TZDRDataSet::KeyBufferCount; ++i) {
      ds.SetCurrentKeyBuffer(ds.KeyBuffer(i));
      ds.EditKey();
      // EditKey has just selected buffer 0, so buffer i has to be selected again before the field
      // is written.
      ds.SetCurrentKeyBuffer(ds.KeyBuffer(i));
      ds.FieldByName("ID")->SetAsInteger(3 + round);
      ds.SetKeyModified(ds.KeyBuffer(i), true);
      ds.SetKeyFieldCount(ds.KeyBuffer(i), 1);
      ds.EndKey();
      // The key stays in its buffer after the key state ends; it is the close that must clear it.
      EXPECT_FALSE(IsRecordFieldNull(0, ds.KeyBuffer(i)));
    }
    ds.Close();
    for (Integer i = 0; i < TZDRDataSet::KeyBufferCount; ++i) EXPECT_EQ(ds.KeyBuffer(i), nullptr) << round;
    EXPECT_EQ(ds.CurrentKeyBuffer(), nullptr) << round;
  }
}

TEST_F(ZDRDataSetSearchTest, TheCurrentIndexGivesItsFieldsAndKeySize) {
  TKeyDataSet ds(Name(), u"PEOPLE", u"BYID");
  ds.Open();
  EXPECT_TRUE(ds.IsIndexActive());
  // The map holds field numbers counted from 1, so ID is 1 here, while the record functions below
  // address the same field as 0.
  EXPECT_EQ(ds.IndexFieldMap(), (std::vector<Word>{1}));
  // The key is the one integer field, four bytes.
  EXPECT_EQ(ds.KeySize(), 4);
  EXPECT_TRUE(ds.GetIsIndexField(ds.FieldByName("ID")));
  EXPECT_FALSE(ds.GetIsIndexField(ds.FieldByName("NAME")));
  for (Integer i = 0; i < TZDRDataSet::KeyBufferCount; ++i) {
    ASSERT_NE(ds.KeyBuffer(i), nullptr);
    EXPECT_FALSE(ds.KeyModified(ds.KeyBuffer(i)));
    EXPECT_TRUE(IsRecordFieldNull(0, ds.KeyBuffer(i)));
  }
  // A key takes only the index's fields.
  ds.EditKey();
  ds.FieldByName("ID")->SetAsInteger(3);
  EXPECT_EQ(RaisedDatabaseError([&] { ds.FieldByName("NAME")->SetAsString("x"); }),
            "Field NAME is not in the current index");
  ds.EndKey();
  EXPECT_FALSE(IsRecordFieldNull(0, ds.KeyBuffer(0)));
  // An empty name means no index: the table goes back to physical order and has no key fields.
  ds.SwitchToIndex(u"");
  EXPECT_FALSE(ds.IsIndexActive());
  EXPECT_EQ(ds.IndexFieldCount(), 0);
  EXPECT_EQ(RaisedZDRError([&] { ds.SwitchToIndex(u"NOPE"); }, 10325), "Cannot find index NOPE - Native error: 10325");
  ds.Close();
  EXPECT_EQ(ds.KeyBuffer(0), nullptr);
  // With the dataset closed there is no cursor to ask, so the call raises an error instead of
  // answering false.
  EXPECT_EQ(RaisedZDRError([&] { ds.IsIndexActive(); }, 10381), "Nil pointer occured - Native error: 10381");
}

TEST_F(ZDRDataSetSearchTest, DeleteAllRecordsWithinARangeDeletesOnlyTheRange) {
  TTableDataSet ds(Name(), u"PEOPLE", u"BYID");
  ds.Open();
  TZDRCursor& cursor = *ds.Cursor();
  TZDRVariant v;
  v.SetAsInteger(2);
  // Buffers 3 and 4 serve as the lower and upper bound, 2 and 4. The values go in through the
  // cursor, not through a field, so the key state is not needed, but the modified marks have to be
  // set by hand.
  cursor.SetFieldValue(v, 0, true, ds.KeyBuffer(3));
  v.SetAsInteger(4);
  cursor.SetFieldValue(v, 0, true, ds.KeyBuffer(4));
  ds.SetKeyModified(ds.KeyBuffer(3), true);
  ds.SetKeyModified(ds.KeyBuffer(4), true);
  cursor.SetRange(ds.KeyBuffer(3), ds.KeyBuffer(4), TZDRKeyInfo{true, false, 1}, TZDRKeyInfo{true, false, 1}, false,
                  false);
  ds.First();
  EXPECT_EQ(Ids(ds), (std::vector<Integer>{2, 3, 4}));
  ds.DeleteAllRecords();
  // The first reset finds a range, removes it and clears the marks; the second has nothing left to
  // remove and says so. Records 1 and 5 can be seen again only after the range is gone.
  EXPECT_TRUE(ds.ResetCursorRange());
  EXPECT_FALSE(ds.KeyModified(ds.KeyBuffer(3)));
  EXPECT_FALSE(ds.ResetCursorRange());
  ds.Refresh();
  EXPECT_EQ(Ids(ds), (std::vector<Integer>{1, 5}));
}

TEST_F(ZDRDataSetSearchTest, UpdateRecordValuesGivesEveryYieldedRecordTheValues) {
  TTableDataSet ds(Name(), u"PEOPLE");
  ds.Open();
  ds.SetFilter("ID >= 4");
  ds.SetFiltered(true);
  TZDRWideStringList names(0, 10, 100);
  names.Add(u"NAME");
  TZDRVariant value;
  value.SetAsString("same");
  // Names and values pair up by position. The filter limits the update to records 4 and 5, and it
  // is switched off afterwards so that the untouched ones can be checked as well.
  ds.UpdateRecordValues(&names, {&value});
  ds.SetFiltered(false);
  ds.Refresh();
  std::vector<std::string> seen;
  for (ds.First(); !ds.Eof(); ds.Next()) seen.push_back(ds.FieldByName("NAME")->AsString());
  EXPECT_EQ(seen, (std::vector<std::string>{"n1", "n2", "n3", "same", "same"}));
  ds.SetReadOnly(true);
  EXPECT_EQ(RaisedZDRError([&] { ds.UpdateRecordValues(&names, {&value}); }, 11464),
            "Dataset is in read only mode - Native error: 11464");
  // The dataset is closed and still read-only; the closed check answers first.
  ds.Close();
  EXPECT_EQ(RaisedZDRError([&] { ds.UpdateRecordValues(&names, {&value}); }, 11463),
            "Dataset is not opened - Native error: 11463");
}

TEST_F(ZDRDataSetSearchTest, AProjectionReopensOnTheSameCursorUnlessItIsShownAlready) {
  TTableDataSet ds(Name(), u"PEOPLE");
  Integer opens = 0;
  ds.AfterOpen = [&](TDataSet*) { ++opens; };
  ds.Open();
  // The count while open is the baseline: a reopening has to give back as many references as it
  // takes.
  const Integer refs = Db->RefCount();
  TZDRWideStringList fields(0, 10, 100), outputs(0, 10, 100);
  fields.Add(u"ID");
  fields.Add(u"NAME");
  outputs.Add(u"ID");
  outputs.Add(u"NAME");
  // These are the fields shown already, under their own names, so no reopening takes place.
  ds.SetProjection(&fields, &outputs);
  EXPECT_EQ(opens, 1);
  TZDRWideStringList one(0, 10, 100), shown(0, 10, 100);
  one.Add(u"NAME");
  shown.Add(u"WHO");
  ds.SetProjection(&one, &shown);
  // Showing NAME as WHO does need a reopening, which the open count proves, but Made stays at 1
  // because the cursor is kept.
  EXPECT_EQ(opens, 2);
  EXPECT_EQ(ds.Made, 1);
  EXPECT_EQ(Db->RefCount(), refs);
  ASSERT_EQ(ds.FieldCount(), 1);
  ds.First();
  EXPECT_EQ(ds.Fields()[0]->FieldName(), "WHO");
  EXPECT_EQ(ds.Fields()[0]->AsString(), "n1");
  ds.SetProjection(&one, &shown);
  EXPECT_EQ(opens, 2);
  // A projection the cursor refuses leaves the dataset closed and unbound.
  TZDRWideStringList missing(0, 10, 100), other(0, 10, 100);
  missing.Add(u"NOPE");
  other.Add(u"OTHER");
  EXPECT_EQ(RaisedZDRError([&] { ds.SetProjection(&missing, &other); }, 10323),
            "Cannot find field NOPE - Native error: 10323");
  ds.Close();
  EXPECT_EQ(ds.Database(), nullptr);
}

TEST_F(ZDRDataSetSearchTest, AttachedConditionsTableLocksAndTheCursorPosition) {
  TTableDataSet ds(Name(), u"PEOPLE");
  EXPECT_THROW(ds.LockTable(0), EDatabaseError);
  ds.Open();
  // The condition is built from the cursor's field definitions, so it can be made only after Open.
  // The refresh then rebuilds the view with it.
  ds.AttachExpression(TDataSetExpressions::Make(*ds.Cursor()->FieldDefs, {{u"ID", fkLessOrEqual, Int64(2)}}));
  ds.Refresh();
  EXPECT_EQ(Ids(ds), (std::vector<Integer>{1, 2}));
  ds.Last();
  Byte position[6];
  // The position fills six bytes, and a bookmark taken on the same record starts with the same
  // six.
  ds.GetCursorPosition(position);
  const TBookmark mark = ds.GetBookmark();
  EXPECT_TRUE(std::equal(position, position + 6, mark.begin()));
  ds.LockTable(1);
  ds.UnlockTable(1);
}

TEST_F(ZDRDataSetSearchTest, TemporaryDataSetsNameTheirThreadsDatabase) {
  TTableDataSet ds(Name(), u"PEOPLE");
  ds.SetTemporary(true);
  EXPECT_TRUE(ds.Temporary());
  // The name ends in the calling thread's number: thread 1234 would give TEMP_1234.
  EXPECT_EQ(ds.DatabaseName(), "TEMP_" + std::to_string(GetCurrentThreadId()));
  ds.SetTemporary(false);
  EXPECT_FALSE(ds.Temporary());
  // Switching temporary off clears the flag but does not bring the former database name back.
  EXPECT_EQ(ds.DatabaseName(), "TEMP_" + std::to_string(GetCurrentThreadId()));
}

}  // namespace
