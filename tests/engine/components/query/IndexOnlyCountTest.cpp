// COUNT(*) and COUNT of a group column per group over the columns of an
// index, which the grouping answers from the index's keys without reading
// the rows, against SQLite on the same random rows: keys with nulls and many duplicates, integer,
// large-integer and text keys (texts differing only in case), one and two
// key columns, WHERE ranges and equalities on the key columns, ORDER BY
// over the groups; rows inserted, moved and deleted between the passes,
// changes of this session's open transaction (seen) and of another
// session's (not seen until it commits). Beside them the shapes the keys
// cannot answer, which must still give SQLite's rows the row-by-row way: a
// descending and a case-insensitive index, HAVING, another aggregate.
//
// VX_INDEX_COUNT_SEED replays a seed, VX_INDEX_COUNT_ROUNDS sets the
// number of tables.
#include <random>

#include "engine/sql/algebra/ZDRAOGroupBy.h"
#include "tests/engine/components/query/SelectTestSupport.h"

namespace select_test {
namespace {

class IndexOnlyCountTest : public SelectTest {
protected:
  void ExecOnBoth(const std::string& Statement) {
    NewQuery(Statement).ExecSQL();
    Oracle.Exec(Statement);
  }

  // The engine's rows against SQLite's, and whether the index answered
  // (where there were rows).
  void Expect(const std::string& SQL, bool FromIndex, bool Ordered = false) {
    const Int64 before = TZDRAOGroupBy::IndexOnlyPasses.load();
    ExpectSameRows(SQL, Ordered);
    const Int64 passes = TZDRAOGroupBy::IndexOnlyPasses.load() - before;
    // An input without rows has no groups to count: nothing is walked.
    if (FromIndex && Oracle.Rows(SQL).empty()) return;
    if (FromIndex)
      EXPECT_EQ(passes, 1) << SQL << "\nnot answered from the index";
    else
      EXPECT_EQ(passes, 0) << SQL << "\nanswered from an index that cannot";
  }
};

TEST_F(IndexOnlyCountTest, GroupedCountsFromTheIndexGiveSQLitesRowsAcrossChangesAndSessions) {
  const unsigned seed = SeedFrom("VX_INDEX_COUNT_SEED", 20261219);
  const int rounds = SizeFrom("VX_INDEX_COUNT_ROUNDS", 2);
  std::mt19937 random(seed);
  static const char* const texts[] = {"a", "A", "b", "ab", "aB", "B", "ba"};
  OtherSession other(Name(), Path());
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("VX_INDEX_COUNT_SEED=" + std::to_string(seed) + ", round " + std::to_string(round));
    const std::string table = "c" + std::to_string(round);
    const std::string plain = table + "x";  // descending and case-insensitive indexes only
    const int keys = 2 + static_cast<int>(random() % 40);
    auto Key = [&]() -> TCell {
      if (random() % 6 == 0) return TCell();
      return TCell(static_cast<int>(random() % static_cast<unsigned>(keys)) - 3);
    };
    auto Text = [&]() -> TCell {
      if (random() % 5 == 0) return TCell();
      return TCell(std::string(texts[random() % 7]));
    };
    auto Large = [&]() -> TCell {
      if (random() % 7 == 0) return TCell();
      return TCell(static_cast<long long>(random() % 4) << (random() % 2 == 0 ? 33 : 3));
    };
    std::vector<TRow> rows;
    const int count = 50 + static_cast<int>(random() % 700);
    for (int id = 0; id < count; ++id) rows.push_back({id, Key(), Text(), Large()});
    const std::vector<TColumnDef> columns = {{"id", "INTEGER"}, {"k", "INTEGER"}, {"s", "VARCHAR(4)"}, {"l", "LARGEINT"}};
    MakeTable(table, columns, rows, "id");
    MakeTable(plain, columns, rows, "id");
    for (const std::string& index : {"CREATE INDEX " + table + "_k ON " + table + " (k)",
                                     "CREATE INDEX " + table + "_ks ON " + table + " (k, s)",
                                     "CREATE INDEX " + table + "_s ON " + table + " (s)",
                                     "CREATE INDEX " + table + "_lk ON " + table + " (l, k)"})
      ExecOnBoth(index);
    NewQuery("CREATE INDEX " + plain + "_k ON " + plain + " (k DESC)").ExecSQL();
    NewQuery("CREATE INDEX " + plain + "_s ON " + plain + " (s NOCASE)").ExecSQL();

    TZDRQuery& prepared = NewQuery("SELECT k, COUNT(*) FROM " + table + " WHERE k >= :low GROUP BY k");
    prepared.Prepare();
    int nextID = count;
    const auto change = [&](auto& Session, bool OnOracle) {
      const unsigned pick = random() % 3;
      const int target = static_cast<int>(random() % static_cast<unsigned>(nextID));
      std::string text;
      if (pick == 0)
        text = "INSERT INTO " + table + " VALUES (" + std::to_string(nextID++) + ", " + Key().SQL() + ", " +
               Text().SQL() + ", " + Large().SQL() + ")";
      else if (pick == 1)
        text = "UPDATE " + table + " SET k = " + Key().SQL() + ", s = " + Text().SQL() + " WHERE id = " +
               std::to_string(target);
      else
        text = "DELETE FROM " + table + " WHERE id = " + std::to_string(target);
      Session.NewQuery(text).ExecSQL();
      if (OnOracle) Oracle.Exec(text);
      return text;
    };
    for (int pass = 0; pass < 4; ++pass) {
      SCOPED_TRACE("pass " + std::to_string(pass));
      const int low = static_cast<int>(random() % static_cast<unsigned>(keys)) - 4;
      const std::string high = std::to_string(low + static_cast<int>(random() % 6));
      const std::string from = " FROM " + table;
      // This session's open transaction in pass 1, another session's in
      // pass 2 (its rows unseen, then committed or rolled back).
      std::vector<std::string> pending;
      if (pass == 1) Db->StartTransaction();
      if (pass == 2) other.Db->StartTransaction();
      for (int n = 0; pass >= 1 && pass <= 2 && n < 15; ++n) {
        if (pass == 1)
          change(*this, true);
        else
          pending.push_back(change(other, false));
      }
      Expect("SELECT k, COUNT(*)" + from + " GROUP BY k", true);
      Expect("SELECT COUNT(*), k" + from + " GROUP BY k", true);
      Expect("SELECT k, COUNT(*)" + from + " WHERE k >= " + std::to_string(low) + " AND k <= " + high +
                 " GROUP BY k",
             true);
      Expect("SELECT k, COUNT(*)" + from + " WHERE k > " + std::to_string(low) + " GROUP BY k ORDER BY k DESC",
             true, true);
      Expect("SELECT k, s, COUNT(*)" + from + " GROUP BY k, s", true);
      Expect("SELECT k, s, COUNT(*)" + from + " WHERE k = " + std::to_string(low + 3) + " GROUP BY k, s", true);
      // (The engine orders texts by its collation, SQLite by their bytes.)
      Expect("SELECT s, COUNT(*)" + from + " GROUP BY s", true);
      Expect("SELECT l, COUNT(*)" + from + " GROUP BY l", true);
      Expect("SELECT l, k, COUNT(*)" + from + " WHERE l IS NOT NULL GROUP BY l, k", true);
      // The count of a group column is the group's, none for the nulls.
      Expect("SELECT k, COUNT(k)" + from + " GROUP BY k", true);
      Expect("SELECT k, s, COUNT(s), COUNT(*), COUNT(k)" + from + " WHERE k > " + std::to_string(low) +
                 " GROUP BY k, s",
             true);
      Expect("SELECT s, COUNT(DISTINCT s), COUNT(*)" + from + " GROUP BY s", true);
      // The keys cannot answer these; the rows still do.
      Expect("SELECT k, COUNT(*)" + from + " GROUP BY k HAVING COUNT(*) > 2", false);
      Expect("SELECT k, COUNT(*), MIN(id)" + from + " GROUP BY k", false);
      Expect("SELECT k, COUNT(s)" + from + " GROUP BY k", false);
      Expect("SELECT k, COUNT(k) + 1" + from + " GROUP BY k", false);
      Expect("SELECT k, COUNT(*)" + from + " WHERE id > " + std::to_string(nextID / 2) + " GROUP BY k", true);
      if (pass == 0) {
        Expect("SELECT k, COUNT(*) FROM " + plain + " GROUP BY k", false);
        Expect("SELECT s, COUNT(*) FROM " + plain + " GROUP BY s", false);
      }
      prepared.ParamByName("low")->SetAsInteger(low);
      const Int64 before = TZDRAOGroupBy::IndexOnlyPasses.load();
      prepared.Open();
      const TRows again = Rows(prepared);
      prepared.Close();
      EXPECT_EQ(TZDRAOGroupBy::IndexOnlyPasses.load() - before, 1);
      EXPECT_EQ(Sorted(again), Sorted(Oracle.Rows("SELECT k, COUNT(*)" + from + " WHERE k >= " +
                                                  std::to_string(low) + " GROUP BY k")));
      if (pass == 1) Db->Commit(false);
      if (pass == 2) {
        if (random() % 2 == 0) {
          other.Db->Commit(false);
          for (const std::string& text : pending) Oracle.Exec(text);
        } else {
          other.Db->Rollback();
        }
        Expect("SELECT k, s, COUNT(*)" + from + " GROUP BY k, s", true);
      }
      for (int n = 0; n < 25; ++n) change(*this, true);
      if (HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace select_test
