// GROUP BY against SQLite on the same random rows: over columns an index
// covers, so that the grouping walks the table in that index's order, and
// over the same rows in a table without indexes, which the grouping sorts
// first. Keys with nulls and many duplicates, integer, text (differing only
// in case) and date keys, one and two key columns, COUNT, SUM, AVG, MIN and
// MAX, a WHERE range before the grouping, HAVING after it, ORDER BY and
// DISTINCT over the groups, and keys read through a join (where a missing
// side reads null). Between the rounds of queries rows are inserted, their
// keys updated and rows deleted on both sides, and one prepared query is
// run again, so that walks start from what earlier runs left behind.
//
// VX_GROUPED_WALK_SEED replays a seed, VX_GROUPED_WALK_ROUNDS sets the
// number of tables.
#include <initializer_list>
#include <random>

#include "tests/engine/components/query/SelectTestSupport.h"

namespace select_test {
namespace {

class GroupedIndexWalkTest : public SelectTest {
protected:
  // Runs each statement on the engine and on SQLite.
  void ExecOnBoth(std::initializer_list<std::string> Statements) {
    for (const std::string& statement : Statements) {
      NewQuery(statement).ExecSQL();
      Oracle.Exec(statement);
    }
  }
};

// Engine and SQLite texts of one query, and whether its rows come in a
// fixed order: SQLite's SUM over only nulls is null, the engine's 0; the
// engine's AVG of integers is their integer quotient.
struct TGroupedQuery {
  std::string Engine;
  std::string SQLite;
  bool Ordered = false;
};

std::vector<TGroupedQuery> GroupedQueries(const std::string& Table, int Low, int High) {
  const std::string range = " WHERE k >= " + std::to_string(Low) + " AND k <= " + std::to_string(High);
  const std::string one = "SELECT k, COUNT(*) FROM " + Table;
  const std::string many = "SELECT k, s, COUNT(*), COUNT(v), %SUM, MIN(v), MAX(v) FROM " + Table;
  auto Both = [](std::string Text, bool Ordered = false) {
    std::string sqlite = Text;
    const auto replace = [](std::string& In, const std::string& Mark, const std::string& By) {
      for (size_t at = In.find(Mark); at != std::string::npos; at = In.find(Mark)) In.replace(at, Mark.size(), By);
    };
    replace(Text, "%SUM", "SUM(v)");
    replace(sqlite, "%SUM", "COALESCE(SUM(v), 0)");
    replace(Text, "%AVG", "AVG(v)");
    replace(sqlite, "%AVG", "SUM(v) / COUNT(v)");
    return TGroupedQuery{Text, sqlite, Ordered};
  };
  return {
      Both(one + " GROUP BY k"),
      Both(one + range + " GROUP BY k"),
      Both(one + " GROUP BY k HAVING COUNT(*) > 3"),
      Both(many + " GROUP BY k, s"),
      Both(many + range + " GROUP BY k, s"),
      Both("SELECT s, COUNT(*), %SUM FROM " + Table + " GROUP BY s"),
      Both("SELECT s, k, COUNT(*) FROM " + Table + " WHERE s IS NOT NULL GROUP BY s, k"),
      Both("SELECT k, %AVG, COUNT(v) FROM " + Table + " GROUP BY k"),
      Both("SELECT d, COUNT(*), MIN(v), MAX(v), %AVG FROM " + Table + " GROUP BY d"),
      Both("SELECT k, d, COUNT(*), MIN(id) FROM " + Table + " GROUP BY k, d"),
      Both("SELECT k, MIN(d), MAX(d) FROM " + Table + " GROUP BY k HAVING MIN(v) < 10 OR MAX(v) > 60"),
      Both(one + " GROUP BY k ORDER BY k", true),
      Both("SELECT d, COUNT(*) FROM " + Table + " WHERE d IS NOT NULL GROUP BY d ORDER BY d DESC", true),
      Both("SELECT DISTINCT COUNT(*) FROM " + Table + " GROUP BY k"),
      Both("SELECT COUNT(*), MIN(v), MAX(v), %SUM FROM " + Table + range),
  };
}

// Grouping by a column read through a join of the two tables.
std::vector<TGroupedQuery> JoinedQueries(const std::string& Indexed, const std::string& Plain) {
  return {
      {"SELECT a.k, COUNT(*), COUNT(b.v) FROM " + Indexed + " a, " + Plain + " b WHERE a.id = b.id GROUP BY a.k",
       "SELECT a.k, COUNT(*), COUNT(b.v) FROM " + Indexed + " a, " + Plain + " b WHERE a.id = b.id GROUP BY a.k"},
      // A negative or null v finds no b: its key reads null.
      {"SELECT b.k, COUNT(*), COUNT(b.id) FROM " + Indexed + " a LEFT JOIN " + Plain + " b ON a.v = b.id GROUP BY b.k",
       "SELECT b.k, COUNT(*), COUNT(b.id) FROM " + Indexed + " a LEFT JOIN " + Plain + " b ON a.v = b.id GROUP BY b.k"},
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
    // Single-digit months and days, so that SQLite's order of the texts is
    // the dates' order.
    auto Date = [&]() -> TCell {
      if (random() % 5 == 0) return TCell();
      return TCell(std::to_string(1 + random() % 3) + "/" + std::to_string(1 + random() % 9) + "/2024");
    };
    std::vector<TRow> rows;
    const int count = 150 + static_cast<int>(random() % 300);
    for (int id = 0; id < count; ++id) rows.push_back({id, Key(), Text(), Value(), Date()});
    const std::string plain = table + "n";
    const std::vector<TColumnDef> columns = {
        {"id", "INTEGER"}, {"k", "INTEGER"}, {"s", "VARCHAR(4)"}, {"v", "INTEGER"}, {"d", "DATE"}};
    MakeTable(table, columns, rows, "id");
    MakeTable(plain, columns, rows, "id");
    ExecOnBoth({"CREATE INDEX " + table + "_k ON " + table + " (k)",
                "CREATE INDEX " + table + "_ks ON " + table + " (k, s)",
                "CREATE INDEX " + table + "_s ON " + table + " (s)",
                "CREATE INDEX " + table + "_d ON " + table + " (d)"});
    TZDRQuery& prepared = NewQuery("SELECT k, COUNT(*) FROM " + table + " GROUP BY k");
    prepared.Prepare();
    int nextID = count;
    for (int pass = 0; pass < 3; ++pass) {
      SCOPED_TRACE("pass " + std::to_string(pass));
      const int low = static_cast<int>(random() % static_cast<unsigned>(keys));
      const int high = low + static_cast<int>(random() % 5);
      std::vector<TGroupedQuery> queries = GroupedQueries(table, low, high);
      // A third of the queries over the plain table in each pass, all of
      // them over the three passes; the joins once a table.
      const std::vector<TGroupedQuery> unindexed = GroupedQueries(plain, low, high);
      for (size_t i = static_cast<size_t>(pass); i < unindexed.size(); i += 3) queries.push_back(unindexed[i]);
      if (pass == 0)
        for (const TGroupedQuery& q : JoinedQueries(table, plain)) queries.push_back(q);
      for (const TGroupedQuery& q : queries) {
        ExpectSameRows(q.Engine, q.Ordered, q.SQLite);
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
        std::string values, set;
        if (pick == 0)
          values = " VALUES (" + std::to_string(nextID++) + ", " + Key().SQL() + ", " + Text().SQL() + ", " +
                   Value().SQL() + ", " + Date().SQL() + ")";
        else if (pick == 1)
          set = " SET k = " + Key().SQL() + ", s = " + Text().SQL() + ", d = " + Date().SQL() +
                " WHERE id = " + std::to_string(target);
        for (const std::string& name : {table, plain}) {
          if (pick == 0)
            change = "INSERT INTO " + name + values;
          else if (pick == 1)
            change = "UPDATE " + name + set;
          else
            change = "DELETE FROM " + name + " WHERE id = " + std::to_string(target);
          NewQuery(change).ExecSQL();
          Oracle.Exec(change);
        }
      }
    }
  }
}

// Keys of one, two and eight bytes, as SQLite groups them: small and large
// integers whose values differ only in their high bytes, a signed byte's
// negative values, with nulls; indexed (the walk reads each key in place)
// and not.
TEST_F(GroupedIndexWalkTest, KeysOfEveryWidthGroupLikeSQLites) {
  const unsigned seed = SeedFrom("VX_GROUPED_WALK_SEED", 20261218);
  const int rounds = SizeFrom("VX_GROUPED_WALK_ROUNDS", 2);
  std::mt19937 random(seed);
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round));
    const std::string table = "w" + std::to_string(round);
    const std::string plain = table + "n";
    auto Maybe = [&](long long Value) -> TCell { return random() % 7 == 0 ? TCell() : TCell(Value); };
    std::vector<TRow> rows;
    const int count = 100 + static_cast<int>(random() % 200);
    for (int id = 0; id < count; ++id) {
      // Neighbouring keys differ in byte 4 or byte 7 alone.
      const long long high = static_cast<long long>(random() % 3) << (random() % 2 == 0 ? 32 : 56);
      rows.push_back({id, Maybe(static_cast<long long>(random() % 5) - 2),
                      Maybe((static_cast<long long>(random() % 3) << 8) | 7), Maybe(high | 5)});
    }
    const std::vector<TColumnDef> columns = {
        {"id", "INTEGER"}, {"t", "SHORTINT"}, {"w", "SMALLINT"}, {"l", "LARGEINT"}};
    MakeTable(table, columns, rows, "id");
    MakeTable(plain, columns, rows, "id");
    ExecOnBoth({"CREATE INDEX " + table + "_t ON " + table + " (t)",
                "CREATE INDEX " + table + "_w ON " + table + " (w)",
                "CREATE INDEX " + table + "_l ON " + table + " (l)",
                "CREATE INDEX " + table + "_lw ON " + table + " (l, w)"});
    for (const std::string& name : {table, plain})
      for (const std::string& query :
           {"SELECT t, COUNT(*), MIN(id) FROM " + name + " GROUP BY t",
            "SELECT w, COUNT(*), MAX(id) FROM " + name + " GROUP BY w",
            "SELECT l, COUNT(*), MIN(w) FROM " + name + " GROUP BY l",
            "SELECT l, w, COUNT(*), MIN(id), MAX(t) FROM " + name + " GROUP BY l, w"}) {
        ExpectSameRows(query, false);
        if (HasFailure()) return;
      }
  }
}

}  // namespace
}  // namespace select_test
