// The table component end to end on a database file: rows inserted through
// it in a shuffled order, the file closed and opened again, rows found by
// key and by range, edited and deleted, and every row and both indexes
// checked against a map of the rows after each step.
//
// The writes run in transactions of Batch rows, as a program loading many
// rows would; each write on its own would wait for the disk.
//
// VX_TABLE_ROWS sets the rows (10000 for the full run); the default keeps
// the run to seconds under the sanitizers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/db/FieldDefs.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Variant.h"

#include "ZDRTableTestSupport.h"

namespace {

Integer RowCount() {
  const char* text = std::getenv("VX_TABLE_ROWS");
  const long value = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
  return value > 0 ? static_cast<Integer>(value) : 1000;
}

constexpr Integer Batch = 500;

struct TEndToEndRow {
  Integer Qty = 0;
  AnsiString Name;
  bool operator==(const TEndToEndRow&) const = default;
};

using TModel = std::map<Integer, TEndToEndRow>;

class ZDRTableEndToEndTest : public TableComponentTest {
protected:
  void MakeItems() {
    TZDRTable& table = NewTable(u"ITEMS");
    table.FieldDefs().Add("ID", ftInteger, 0, true);
    table.FieldDefs().Add("QTY", ftInteger);
    table.FieldDefs().Add("NAME", ftString, 20);
    table.IndexDefs().Add("PK", "ID", TIndexOptions{ixPrimary, ixUnique});
    table.IndexDefs().Add("BY_QTY", "QTY;ID", {});
    table.CreateTable();
  }

  static std::vector<Integer> Column(TZDRTable& Table, const char* Field) {
    std::vector<Integer> values;
    for (Table.First(); !Table.Eof(); Table.Next()) values.push_back(Table.FieldByName(Field)->AsInteger());
    return values;
  }

  // Every row in the table's order and in both indexes' orders matches the
  // model.
  static void Verify(TZDRTable& Table, const TModel& Model) {
    Table.SetIndexName(u"");
    TModel seen;
    for (Table.First(); !Table.Eof(); Table.Next()) {
      const Integer id = Table.FieldByName("ID")->AsInteger();
      EXPECT_TRUE(seen.emplace(id, TEndToEndRow{Table.FieldByName("QTY")->AsInteger(), Table.FieldByName("NAME")->AsString()})
                      .second)
          << "row " << id << " twice";
    }
    ASSERT_EQ(seen.size(), Model.size());
    EXPECT_TRUE(seen == Model);

    Table.SetIndexName(u"PK");
    std::vector<Integer> ids;
    for (const auto& [id, row] : Model) ids.push_back(id);
    EXPECT_EQ(Column(Table, "ID"), ids);

    Table.SetIndexName(u"BY_QTY");
    std::vector<std::pair<Integer, Integer>> byQty;
    for (const auto& [id, row] : Model) byQty.emplace_back(row.Qty, id);
    std::sort(byQty.begin(), byQty.end());
    std::vector<Integer> expected;
    for (const auto& entry : byQty) expected.push_back(entry.second);
    EXPECT_EQ(Column(Table, "ID"), expected);
    EXPECT_EQ(Table.RecordCount(), static_cast<Integer>(Model.size()));
  }

  void Reopen(TZDRTable& Table) {
    Table.Close();
    Db->Disconnect();
    Db->Open();
    Table.Open();
  }
};

TEST_F(ZDRTableEndToEndTest, RowsThroughTheTableSurviveReopeningAndMatchAFullScan) {
  const Integer rows = RowCount();
  std::mt19937 random(20261217);
  MakeItems();
  TZDRTable& table = NewTable(u"ITEMS");
  table.Open();

  std::vector<Integer> order(static_cast<size_t>(rows));
  for (Integer i = 0; i < rows; ++i) order[static_cast<size_t>(i)] = i + 1;
  std::shuffle(order.begin(), order.end(), random);
  TModel model;
  Integer pending = 0;
  auto batched = [&] {
    if (pending == 0) Db->StartTransaction();
    if (++pending == Batch) {
      Db->Commit(true);
      pending = 0;
    }
  };
  auto commit = [&] {
    if (pending > 0) Db->Commit(true);
    pending = 0;
  };
  for (Integer id : order) {
    batched();
    const TEndToEndRow row{static_cast<Integer>(random() % 100), "n" + std::to_string(id)};
    table.Append();
    table.FieldByName("ID")->SetAsInteger(id);
    table.FieldByName("QTY")->SetAsInteger(row.Qty);
    table.FieldByName("NAME")->SetAsString(row.Name);
    table.Post();
    model[id] = row;
  }
  commit();
  Reopen(table);
  Verify(table, model);

  // By key: present and absent ones.
  table.SetIndexName(u"PK");
  for (Integer probe = 0; probe < 50; ++probe) {
    const Integer id = static_cast<Integer>(random() % static_cast<unsigned>(rows + 10)) + 1;
    const bool found = table.FindKey({Variant(id)});
    ASSERT_EQ(found, model.count(id) == 1) << id;
    if (found) {
      EXPECT_EQ(table.FieldByName("ID")->AsInteger(), id);
      EXPECT_EQ(table.FieldByName("QTY")->AsInteger(), model[id].Qty);
    }
  }

  // By range over the leading field of a two-field index.
  table.SetIndexName(u"BY_QTY");
  for (const auto& [low, high] : std::vector<std::pair<Integer, Integer>>{{10, 12}, {0, 0}, {97, 150}}) {
    table.SetRangeStart();
    table.FieldByName("QTY")->SetAsInteger(low);
    table.SetKeyFieldCount(table.CurrentKeyBuffer(), 1);
    table.SetRangeEnd();
    table.FieldByName("QTY")->SetAsInteger(high);
    table.SetKeyFieldCount(table.CurrentKeyBuffer(), 1);
    table.ApplyRange();
    std::vector<std::pair<Integer, Integer>> inRange;
    for (const auto& [id, row] : model)
      if (row.Qty >= low && row.Qty <= high) inRange.emplace_back(row.Qty, id);
    std::sort(inRange.begin(), inRange.end());
    std::vector<Integer> expected;
    for (const auto& entry : inRange) expected.push_back(entry.second);
    EXPECT_EQ(Column(table, "ID"), expected) << low << ".." << high;
    table.CancelRange();
  }

  // Edits and deletes found by key.
  table.SetIndexName(u"PK");
  for (Integer step = 0; step < rows / 10; ++step) {
    const Integer id = static_cast<Integer>(random() % static_cast<unsigned>(rows)) + 1;
    const bool present = model.count(id) == 1;
    ASSERT_EQ(table.FindKey({Variant(id)}), present) << id;
    if (!present) continue;
    batched();
    if (step % 3 == 0) {
      table.Delete();
      model.erase(id);
    } else {
      table.Edit();
      const Integer qty = static_cast<Integer>(random() % 100);
      table.FieldByName("QTY")->SetAsInteger(qty);
      table.FieldByName("NAME")->SetAsString("e" + std::to_string(id));
      table.Post();
      model[id] = TEndToEndRow{qty, "e" + std::to_string(id)};
    }
  }
  commit();
  Verify(table, model);
  Reopen(table);
  Verify(table, model);
}

}  // namespace
