// GROUP BY over columns an index covers, so that the grouping walks the
// table in that index's order, against SQLite on the same random rows: keys
// with nulls and many duplicates, text keys differing only in case, one and
// two key columns, a WHERE range before the grouping and HAVING after it.
// Between the rounds of queries rows are inserted, their keys updated and
// rows deleted on both sides, and one prepared query is run again, so that
// walks start from what earlier runs left behind.
//
// VX_GROUPED_WALK_SEED replays a seed, VX_GROUPED_WALK_ROUNDS sets the
// number of tables.
#include <random>

#include "tests/engine/components/query/SelectTestSupport.h"

namespace select_test {
namespace {

class GroupedIndexWalkTest : public SelectTest {};

// Engine and SQLite texts of one query: SQLite's SUM over only nulls is
// null, the engine's 0.
struct TGroupedQuery {
  std::string Engine;
  std::string SQLite;
};

std::vector<TGroupedQuery> GroupedQueries(const std::string& Table, int Low, int High) {
  const std::string range = " WHERE k >= " + std::to_string(Low) + " AND k <= " + std::to_string(High);
  const std::string one = "SELECT k, COUNT(*) FROM " + Table;
  const std::string many = "SELECT k, s, COUNT(*), COUNT(v), %SUM, MIN(v), MAX(v) FROM " + Table;
  auto Both = [](std::string Text) {
    std::string sqlite = Text;
    const std::string mark = "%SUM";
    for (size_t at = Text.find(mark); at != std::string::npos; at = Text.find(mark)) Text.replace(at, mark.size(), "SUM(v)");
    for (size_t at = sqlite.find(mark); at != std::string::npos; at = sqlite.find(mark))
      sqlite.replace(at, mark.size(), "COALESCE(SUM(v), 0)");
    return TGroupedQuery{Text, sqlite};
  };
  return {
      Both(one + " GROUP BY k"),
      Both(one + range + " GROUP BY k"),
      Both(one + " GROUP BY k HAVING COUNT(*) > 3"),
      Both(many + " GROUP BY k, s"),
      Both(many + range + " GROUP BY k, s"),
      Both("SELECT s, COUNT(*), %SUM FROM " + Table + " GROUP BY s"),
      Both("SELECT s, k, COUNT(*) FROM " + Table + " WHERE s IS NOT NULL GROUP BY s, k"),
  };
}

TEST_F(GroupedIndexWalkTest, GroupsReadInIndexOrderGiveSQLitesRowsAcrossChanges) {
  const unsigned seed = SeedFrom("VX_GROUPED_WALK_SEED", 20261218);
  const int rounds = SizeFrom("VX_GROUPED_WALK_ROUNDS", 2);
  std::mt19937 random(seed);
  static const char* const texts[] = {"a", "A", "b", "ab", "aB", "B"};
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round));
    const std::string table = "g" + std::to_string(round);
    const int keys = 3 + static_cast<int>(random() % 30);
    auto Key = [&]() -> TCell {
      if (random() % 6 == 0) return TCell();
      return TCell(static_cast<int>(random() % static_cast<unsigned>(keys)));
    };
    auto Text = [&]() -> TCell {
      if (random() % 5 == 0) return TCell();
      return TCell(std::string(texts[random() % 6]));
    };
    auto Value = [&]() -> TCell {
      if (random() % 4 == 0) return TCell();
      return TCell(static_cast<int>(random() % 100) - 20);
    };
    std::vector<TRow> rows;
    const int count = 150 + static_cast<int>(random() % 300);
    for (int id = 0; id < count; ++id) rows.push_back({id, Key(), Text(), Value()});
    MakeTable(table, {{"id", "INTEGER"}, {"k", "INTEGER"}, {"s", "VARCHAR(4)"}, {"v", "INTEGER"}}, rows, "id");
    for (const std::string& index : {"CREATE INDEX " + table + "_k ON " + table + " (k)",
                                     "CREATE INDEX " + table + "_ks ON " + table + " (k, s)",
                                     "CREATE INDEX " + table + "_s ON " + table + " (s)"}) {
      NewQuery(index).ExecSQL();
      Oracle.Exec(index);
    }
    TZDRQuery& prepared = NewQuery("SELECT k, COUNT(*) FROM " + table + " GROUP BY k");
    prepared.Prepare();
    int nextID = count;
    for (int pass = 0; pass < 3; ++pass) {
      SCOPED_TRACE("pass " + std::to_string(pass));
      const int low = static_cast<int>(random() % static_cast<unsigned>(keys));
      for (const TGroupedQuery& q : GroupedQueries(table, low, low + static_cast<int>(random() % 5))) {
        ExpectSameRows(q.Engine, false, q.SQLite);
        if (HasFailure()) return;
      }
      prepared.Open();
      const TRows again = Rows(prepared);
      prepared.Close();
      EXPECT_EQ(Sorted(again), Sorted(Oracle.Rows("SELECT k, COUNT(*) FROM " + table + " GROUP BY k")));
      // Changes on both sides: new rows, keys moved, rows gone.
      for (int n = 0; n < 20; ++n) {
        std::string change;
        const unsigned pick = random() % 3;
        const int target = static_cast<int>(random() % static_cast<unsigned>(nextID));
        if (pick == 0) {
          change = "INSERT INTO " + table + " VALUES (" + std::to_string(nextID++) + ", " + Key().SQL() + ", " +
                   Text().SQL() + ", " + Value().SQL() + ")";
        } else if (pick == 1) {
          change = "UPDATE " + table + " SET k = " + Key().SQL() + ", s = " + Text().SQL() +
                   " WHERE id = " + std::to_string(target);
        } else {
          change = "DELETE FROM " + table + " WHERE id = " + std::to_string(target);
        }
        NewQuery(change).ExecSQL();
        Oracle.Exec(change);
      }
    }
  }
}

}  // namespace
}  // namespace select_test
