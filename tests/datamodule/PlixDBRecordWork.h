// Record work as every caller of the data layer does it, written against the
// back-end-neutral interface; each back end's test binary includes this suite
// and instantiates it with its own factory: add (Append, setters,
// Post, GetLastAutoInc), find (Locate) and read, change (Edit, setters,
// Post), remove (LocateAndDelete); and a randomized run of the same
// operations against a map of the rows.
//
// The randomized run takes VX_PLIXDB_FUZZ_SEED and VX_PLIXDB_FUZZ_STEPS
// (scripts/fuzz plixdb runs it long).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "PlixDBTestSupport.h"
#include "platform/db/Params.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Variant.h"
#include "tests/support/EnvNumber.h"

namespace plixdb_record_work {

using TBackEndFactory = std::function<std::unique_ptr<TBackEndUnderTest>(const AnsiString& Name)>;

// Pairs a name for the test output with the factory that builds one back end. The fixture calls
// the factory anew for each test and then creates and opens the Items table on it. The tests write
// through that table and read back through it, a second table object or a query. Where back ends
// may differ, the expected answer comes from the back end's own Differences, so the same test
// bodies serve all of them.
struct TBackEndParam {
  const char* Name;
  TBackEndFactory Make;
};

// GoogleTest prints a parameter through this operator; without it a failure would show the raw
// bytes of the struct.
inline std::ostream& operator<<(std::ostream& Out, const TBackEndParam& Param) { return Out << Param.Name; }

class PlixDBRecordWorkTest : public ::testing::TestWithParam<TBackEndParam> {
protected:
  // The order is fixed: the Items table must exist in the database before a table object is bound
  // to it.
  void SetUp() override {
    BackEnd = GetParam().Make(TestDatabaseName());
    BackEnd->CreateItems();
    Table = std::make_unique<TPlixDBTable>(&BackEnd->Database(), false, "Items");
    BackEnd->Bind(*Table);
  }
  void TearDown() override {
    // The table object holds a pointer to the back end's database, so it has to go first.
    Table.reset();
    BackEnd.reset();
  }

  // A second table object on the same table, for reading what was stored.
  std::unique_ptr<TPlixDBTable> Reader() {
    auto reader = std::make_unique<TPlixDBTable>(&BackEnd->Database(), false, "Items");
    BackEnd->Bind(*reader);
    return reader;
  }

  std::unique_ptr<TBackEndUnderTest> BackEnd;
  std::unique_ptr<TPlixDBTable> Table;
};

TEST_P(PlixDBRecordWorkTest, ARowIsAddedFoundChangedAndRemoved) {
  const TDateTime stamp = EncodeDate(2021, 3, 4) + EncodeTime(5, 6, 7, 0);
  TPlixDBTable& t = *Table;
  EXPECT_TRUE(t.GetActive());
  t.Append();
  t.SetWideString("Name", u"Ärger \u0416");
  t.SetString("Code", "A-1");
  t.SetInteger("Qty", 12);
  t.SetFloat("Amount", 0.5);
  t.SetBoolean("Done", true);
  t.SetDateTime("Stamp", stamp);
  t.SetWideMemo("Notes", u"line one\r\nline two");
  t.Post();
  // The back end assigns the id, so it is known only after Post; every later step finds the row by
  // it.
  const Int64 id = t.GetLastAutoInc("id");

  auto reader = Reader();
  ASSERT_TRUE(reader->Locate("id", Variant(id), {}));
  EXPECT_EQ(reader->GetInteger("id"), id);
  EXPECT_EQ(reader->GetWideString("Name"), u"Ärger \u0416");
  EXPECT_EQ(reader->GetString("Code"), "A-1");
  EXPECT_EQ(reader->GetInteger("Qty"), 12);
  EXPECT_EQ(reader->GetFloat("Amount"), 0.5);
  EXPECT_TRUE(reader->GetBoolean("Done"));
  // The tolerance is just under a millisecond, room for rounding in the stored fraction of a day.
  EXPECT_NEAR(reader->GetDateTime("Stamp"), stamp, 1e-8);
  EXPECT_EQ(reader->GetWideMemo("Notes"), u"line one\r\nline two");

  // Edit works on the current row, so the row is located first.
  ASSERT_TRUE(t.Locate("id", Variant(id), {}));
  t.Edit();
  t.SetInteger("Qty", 13);
  t.SetBoolean("Done", false);
  t.Post();
  // The reader locates the row again, so it is checked against what is stored now and not against
  // the values it read before the change.
  ASSERT_TRUE(reader->Locate("id", Variant(id), {}));
  EXPECT_EQ(reader->GetInteger("Qty"), 13);
  EXPECT_FALSE(reader->GetBoolean("Done"));
  // Code was not set during the edit and must keep its value.
  EXPECT_EQ(reader->GetString("Code"), "A-1");

  EXPECT_TRUE(t.LocateAndDelete("id", Variant(id), {}));
  EXPECT_FALSE(reader->Locate("id", Variant(id), {}));
  EXPECT_EQ(reader->GetRecordCount(), 0);
}

// The calls the back ends answer differently, each as its table says.
TEST_P(PlixDBRecordWorkTest, TheBackEndsDifferAsTabled) {
  const TBackEndDifferences expected = BackEnd->Differences();
  TPlixDBTable& t = *Table;
  t.Append();
  t.SetString("Code", "D-1");
  t.Post();
  const Int64 id = t.GetLastAutoInc("id");
  ASSERT_TRUE(t.Locate("id", Variant(id), {}));

  // Turns "did it raise" into a bool that can be compared with the back end's table, so one line
  // covers both kinds of back end.
  const auto raises = [](const std::function<void()>& Action) {
    try {
      Action();
    } catch (const std::exception&) {
      return true;
    }
    return false;
  };
  EXPECT_EQ(raises([&] { t.GetInteger("NoSuchColumn"); }), expected.MissingColumnRaises);
  EXPECT_EQ(raises([&] { t.SetString("NoSuchColumn", "x"); }), expected.MissingColumnRaises);
  // A back end that does not raise must give 0, empty or false for the missing column.
  if (!expected.MissingColumnRaises) {
    EXPECT_EQ(t.GetInteger("NoSuchColumn"), 0);
    EXPECT_EQ(t.GetString("NoSuchColumn"), "");
    EXPECT_FALSE(t.GetBoolean("NoSuchColumn"));
  }
  // No row has this id, so the answer shows only how the back end reports a delete that found
  // nothing.
  EXPECT_EQ(t.LocateAndDelete("id", Variant(id + 1000), {}), expected.DeletingNothingIsTrue);

  TPlixDBQuery query(&BackEnd->Database());
  query.SetDatabaseName(BackEnd->Database().DatabaseName());
  query.GetSQL().SetText(u"SELECT Code FROM Items WHERE Code = :Code;");
  EXPECT_EQ(raises([&] { query.ParamByName("Other"); }), expected.UnknownParameterRaises);
  if (!expected.UnknownParameterRaises) {
    // Here an unknown name creates a string parameter, and asking in another case must find that
    // one and not make a second.
    TParam* made = query.ParamByName("Other");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->DataType(), ftString);
    EXPECT_EQ(query.ParamByName("other"), made);
  }

  TPlixDBQuery insert(&BackEnd->Database());
  insert.SetDatabaseName(BackEnd->Database().DatabaseName());
  insert.GetSQL().SetText(u"INSERT INTO Items (Code) VALUES ('D-2');");
  insert.ExecSQL();
  EXPECT_EQ(insert.RowsAffected(), expected.RowsAffectedAfterInsert);
  TPlixDBQuery select(&BackEnd->Database());
  select.SetDatabaseName(BackEnd->Database().DatabaseName());
  select.GetSQL().SetText(u"SELECT Code FROM Items;");
  select.Open();
  // One row came through the table object and one through the INSERT, and the query must see both.
  EXPECT_EQ(select.GetRecordCount(), 2);
  EXPECT_EQ(select.GetFields() != nullptr, expected.QueryHasFieldCollections);
  EXPECT_EQ(select.GetFieldDefs() != nullptr, expected.QueryHasFieldCollections);
}

// ---- randomized against a map of the rows -------------------------------------------

struct TItem {
  WideString Name;
  Integer Qty = 0;
  Double Amount = 0;
  bool Done = false;
  WideString Notes;
  // Compares every field exactly, the Double included, so the amounts written have to survive
  // storage without rounding.
  bool operator==(const TItem&) const = default;
};

TEST_P(PlixDBRecordWorkTest, RandomRecordWorkMatchesAMapOfTheRows) {
  const Integer seed = EnvNumber("VX_PLIXDB_FUZZ_SEED", 20260118);
  const Integer steps = EnvNumber("VX_PLIXDB_FUZZ_STEPS", 400);
  SCOPED_TRACE("VX_PLIXDB_FUZZ_SEED=" + std::to_string(seed));
  std::mt19937 random(static_cast<unsigned>(seed));
  // Gives 0 to n - 1; n must be above zero, or the remainder is undefined.
  auto below = [&](Integer n) { return static_cast<Integer>(random() % static_cast<unsigned>(n)); };
  const WideString alphabet = u"abcxyzÄöß\u0416\u20ac ";
  auto text = [&](Integer longest) {
    WideString s;
    // The 12 is the number of characters in the alphabet and must change with it. The length is
    // drawn once, from 0 up to and including the longest.
    for (Integer n = below(longest + 1); n > 0; --n) s += alphabet[static_cast<size_t>(below(12))];
    return s;
  };

  std::map<Int64, TItem> model;
  Int64 nextId = -1;  // the id of the next new row, once the first showed it
  TPlixDBTable& t = *Table;
  auto write = [&](const TItem& item) {
    t.SetWideString("Name", item.Name);
    t.SetInteger("Qty", item.Qty);
    t.SetFloat("Amount", item.Amount);
    t.SetBoolean("Done", item.Done);
    t.SetWideMemo("Notes", item.Notes);
  };
  auto read = [&](TPlixDBTable& from) {
    return TItem{from.GetWideString("Name"), from.GetInteger("Qty"), from.GetFloat("Amount"),
                 from.GetBoolean("Done"), from.GetWideMemo("Notes")};
  };
  auto randomItem = [&] {
    // Braces evaluate their parts from left to right, so a seed always gives the same items.
    // Amounts are eighths, which a Double holds exactly.
    return TItem{text(40), below(2000) - 1000, below(1000) / 8.0, below(2) == 1, text(300)};
  };
  // Draws from 0 to two past the next id, so some picks hit deleted rows or ids not given out yet.
  // With the next id at 10 the range is 0 to 12.
  auto anyId = [&] { return static_cast<Int64>(below(static_cast<Integer>(std::max<Int64>(nextId, 0)) + 3)); };

  for (Integer step = 0; step < steps; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const Integer action = below(100);
    // Of 100 draws, 40 add, 20 change, 15 delete, 22 read and 3 reconnect. Adding outweighs
    // deleting, so the table grows over the run.
    if (action < 40) {
      const TItem item = randomItem();
      t.Append();
      write(item);
      t.Post();
      const Int64 id = t.GetLastAutoInc("id");
      // The first id is taken as it comes; after that each new row must get the next number, even
      // when rows were deleted or the database was reconnected in between.
      if (nextId < 0) nextId = id;
      ASSERT_EQ(id, nextId) << BackEnd->Database().LastServerError() << " step " << step;
      model[id] = item;
      ++nextId;
    } else if (action < 60) {
      const Int64 id = anyId();
      const bool found = t.Locate("id", Variant(id), {});
      ASSERT_EQ(found, model.count(id) == 1) << id;
      if (!found) continue;
      const TItem item = randomItem();
      t.Edit();
      write(item);
      t.Post();
      model[id] = item;
    } else if (action < 75) {
      const Int64 id = anyId();
      // The map is changed first, and whether it held the id is the expected answer. A back end
      // that counts deleting nothing as success returns true either way.
      const bool removed = model.erase(id) == 1;
      ASSERT_EQ(t.LocateAndDelete("id", Variant(id), {}), removed || BackEnd->Differences().DeletingNothingIsTrue)
          << id;
    } else if (action < 97) {
      const Int64 id = anyId();
      // A new table object has no row left over from the writer, so it shows what was really
      // stored.
      auto reader = Reader();
      const bool found = reader->Locate("id", Variant(id), {});
      ASSERT_EQ(found, model.count(id) == 1) << id;
      if (found) {
        ASSERT_EQ(read(*reader), model[id]) << id;
      }
    } else {
      // The data module closes and reopens its tables with the database.
      t.SetActive(false);
      BackEnd->Database().SetConnected(false);
      BackEnd->Database().SetConnected(true);
      t.SetActive(true);
    }
  }
  // Equal counts, together with finding every row of the map below, rule out rows left over in the
  // table.
  ASSERT_EQ(t.GetRecordCount(), static_cast<Integer>(model.size()));
  for (const auto& [id, item] : model) {
    ASSERT_TRUE(t.Locate("id", Variant(id), {})) << id;
    EXPECT_EQ(read(t), item) << id;
  }
}

}  // namespace plixdb_record_work
