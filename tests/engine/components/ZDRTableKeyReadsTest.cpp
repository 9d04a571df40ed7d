// The table's index-only reads (CountKey, ReadRecordByID, RecordInteger)
// against the dataset's own walk of the same index: random rows over few
// keys (many equal ones), random deletes and key changes, so that equal
// keys stand in the index in an order of its own; for every key asked the
// ids come in the walk's order (with integer keys written directly and with
// other values through the fields), a limit cuts them, the rows read by id
// hold the walk's values, and the record shown does not move.
//
// VX_KEY_READS_SEED and VX_KEY_READS_ROUNDS replay or lengthen the run
// (scripts/fuzz 58-index-key-reads).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/storage/records/RecordBuffers.h"
#include "platform/db/FieldDefs.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"

#include "ZDRTableTestSupport.h"

namespace {

unsigned long KeyReadsSetting(const char* Name, unsigned long Default) {
  const char* text = std::getenv(Name);
  const unsigned long value = text != nullptr ? std::strtoul(text, nullptr, 10) : 0;
  return value > 0 ? value : Default;
}

TZDRRecordID KeyReadIdOf(TZDRTable& Table) {
  const TBookmark mark = Table.GetBookmark();
  return ReadRecordID(mark.data());
}

struct TKeyReadRow {
  Integer A = 0;
  Integer B = 0;
  Integer V = 0;
  bool VNull = false;
};

class ZDRTableKeyReadsTest : public TableComponentTest {
protected:
  void MakeRows() {
    TZDRTable& table = NewTable(u"ROWS");
    table.FieldDefs().Add("A", ftInteger);
    table.FieldDefs().Add("B", ftInteger);
    table.FieldDefs().Add("V", ftInteger);
    table.IndexDefs().Add("BY_A", "A", {});
    table.IndexDefs().Add("BY_AB", "A;B", {});
    table.CreateTable();
  }

  // The walk of the dataset: found by key, then on while the key lasts.
  static std::vector<TZDRRecordID> Walk(TZDRTable& Table, const std::vector<Integer>& Key) {
    std::vector<TZDRRecordID> ids;
    std::vector<Variant> values(Key.begin(), Key.end());
    if (!Table.FindKey(values)) return ids;
    for (; !Table.Eof(); Table.Next()) {
      if (Table.FieldByName("A")->AsInteger() != Key[0]) break;
      if (Key.size() > 1 && Table.FieldByName("B")->AsInteger() != Key[1]) break;
      ids.push_back(KeyReadIdOf(Table));
    }
    return ids;
  }
};

TEST_F(ZDRTableKeyReadsTest, IndexOnlyReadsGiveTheDatasetWalksIdsAndRows) {
  const unsigned long seed = KeyReadsSetting("VX_KEY_READS_SEED", 20261220);
  const unsigned long rounds = KeyReadsSetting("VX_KEY_READS_ROUNDS", 3);
  std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
  MakeRows();
  TZDRTable& table = NewTable(u"ROWS");
  table.Open();
  std::map<std::pair<Integer, Integer>, TKeyReadRow> rows;  // by (page, item)
  auto key = [](const TZDRRecordID& Id) { return std::make_pair(Id.PageNo, static_cast<Integer>(Id.PageItemNo)); };
  Integer asked = 0;

  for (unsigned long round = 0; round < rounds; ++round) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round));
    table.SetIndexName(u"");
    Db->StartTransaction();
    for (int i = 0; i < 300; ++i) {
      TKeyReadRow row{static_cast<Integer>(random() % 12) - 1, static_cast<Integer>(random() % 5),
               static_cast<Integer>(random() % 100000) - 50000, random() % 9 == 0};
      table.Append();
      table.FieldByName("A")->SetAsInteger(row.A);
      table.FieldByName("B")->SetAsInteger(row.B);
      if (!row.VNull) table.FieldByName("V")->SetAsInteger(row.V);
      table.Post();
      rows[key(KeyReadIdOf(table))] = row;
    }
    // Deletes and key changes: a row's entries leave their place and come
    // back elsewhere among the equal keys.
    std::vector<TZDRRecordID> deleted;
    for (table.First(); !table.Eof();) {
      const unsigned pick = random() % 10;
      const TZDRRecordID id = KeyReadIdOf(table);
      if (pick == 0) {
        table.Delete();
        rows.erase(key(id));
        deleted.push_back(id);
        continue;
      }
      if (pick == 1) {
        TKeyReadRow& row = rows[key(id)];
        row.A = static_cast<Integer>(random() % 12) - 1;
        table.Edit();
        table.FieldByName("A")->SetAsInteger(row.A);
        table.Post();
      }
      table.Next();
    }
    Db->Commit(true);

    for (const TZDRRecordID& id : deleted) EXPECT_FALSE(table.ReadRecordByID(id));
    for (const char* index : {"BY_A", "BY_AB"}) {
      table.SetIndexName(AnsiToWide(index));
      const bool pair = std::string(index) == "BY_AB";
      for (int probe = 0; probe < 14; ++probe, ++asked) {
        std::vector<Integer> k{static_cast<Integer>(random() % 14) - 2};
        if (pair) k.push_back(static_cast<Integer>(random() % 6));
        const std::vector<TZDRRecordID> walked = Walk(table, k);
        size_t expected = 0;
        for (const auto& [at, row] : rows) expected += row.A == k[0] && (k.size() < 2 || row.B == k[1]) ? 1 : 0;
        ASSERT_EQ(walked.size(), expected) << index << " " << k[0];

        // The record shown stays; a filter of the table does not apply.
        table.First();
        const TZDRRecordID shown = table.Eof() ? TZDRRecordID{} : KeyReadIdOf(table);
        std::vector<Variant> values(k.begin(), k.end());
        std::vector<TZDRRecordID> ids;
        EXPECT_EQ(table.CountKey(values, -1, &ids), static_cast<Int64>(expected));
        EXPECT_EQ(ids, walked) << index << " " << k[0];
        for (Int64 limit : {Int64{0}, Int64{1}, Int64{3}}) {
          std::vector<TZDRRecordID> cut;
          const Int64 n = table.CountKey(values, limit, &cut);
          EXPECT_EQ(n, std::min<Int64>(limit, static_cast<Int64>(expected)));
          EXPECT_EQ(cut, std::vector<TZDRRecordID>(walked.begin(), walked.begin() + n));
        }
        EXPECT_EQ(table.CountKey(values, -1), static_cast<Int64>(expected));
        // Whether the key is there: one search of the index.
        EXPECT_EQ(table.CountKey(values, 1), expected > 0 ? 1 : 0);
        // Other value types take the fields' set-key state.
        std::vector<Variant> wide;
        for (Integer v : k) wide.emplace_back(static_cast<Int64>(v));
        std::vector<TZDRRecordID> byFields;
        EXPECT_EQ(table.CountKey(wide, -1, &byFields), static_cast<Int64>(expected));
        EXPECT_EQ(byFields, walked);
        for (const TZDRRecordID& id : ids) {
          ASSERT_TRUE(table.ReadRecordByID(id));
          const TKeyReadRow& row = rows.at(key(id));
          Integer a = 0, b = 0, v = 0;
          EXPECT_TRUE(table.RecordInteger(*table.FieldByName("A"), a));
          EXPECT_TRUE(table.RecordInteger(*table.FieldByName("B"), b));
          EXPECT_EQ(table.RecordInteger(*table.FieldByName("V"), v), !row.VNull);
          EXPECT_EQ(a, row.A);
          EXPECT_EQ(b, row.B);
          if (!row.VNull) EXPECT_EQ(v, row.V);
        }
        if (!table.Eof()) EXPECT_EQ(KeyReadIdOf(table), shown);
      }
    }
  }
  EXPECT_GT(asked, 0);
  table.SetIndexName(u"");
  EXPECT_THROW(table.CountKey({Variant(1)}, -1), std::exception);
}

}  // namespace
