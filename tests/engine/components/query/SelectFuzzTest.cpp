// Random SELECTs over random tables (joins of every kind, sub-queries in
// WHERE, FROM and the select list, grouping, DISTINCT, TOP, set
// operations), each answered by the engine and by SQLite. The generator writes every query twice: in the engine's dialect
// and in SQLite's, where the SQLite text asks the engine's question:
// - a comparison meeting a null is False ("<>" True): COALESCE(c, 0 or 1);
// - SUM of only nulls is 0: COALESCE(SUM(x), 0);
// - IN (SELECT ...) finds a tested null among the sub-query's nulls and is
//   never unknown: EXISTS (... WHERE c IS x).
// Rows are compared as sorted lists, in order where ORDER BY fixes it.
//
// VX_SELECT_FUZZ_SEED replays a seed, VX_SELECT_FUZZ_ROUNDS sets the number
// of databases, VX_SELECT_FUZZ_QUERIES the queries on each.
#include <random>

#include "tests/engine/components/query/SelectTestSupport.h"

namespace select_test {
namespace {

// One query in both dialects.
struct TQueryText {
  // Both texts grow in step, so a piece added to one needs its counterpart in the other; callers
  // test Engine.empty() on behalf of both.
  std::string Engine;
  std::string SQLite;
  void Add(const std::string& Both) {
    Engine += Both;
    SQLite += Both;
  }
  void Add(const TQueryText& Other) {
    Engine += Other.Engine;
    SQLite += Other.SQLite;
  }
};

// Query is the entry point and the other members supply its pieces. Every choice is drawn from the
// caller's random engine, held by reference, so adding, dropping or reordering a draw changes all
// queries that follow for the same seed.
class TQueryGenerator {
public:
  TQueryGenerator(std::mt19937& Random, int TableCount) : R(Random), Tables(TableCount) {}

  // Gives 0 to n - 1. n must be positive, since zero would divide by zero.
  int Pick(int n) { return static_cast<int>(R() % static_cast<unsigned>(n)); }
  bool Chance(int percent) { return Pick(100) < percent; }
  std::string Table() { return "t" + std::to_string(Pick(Tables)); }

  // A column of one of the tables in Scope, qualified.
  std::string Column(const std::vector<std::string>& Scope, bool Numeric = false) {
    static const char* numeric[] = {"id", "k", "v"};
    static const char* any[] = {"id", "k", "v", "s"};
    // Scope must not be empty, or Pick would be called with 0.
    const std::string table = Scope[static_cast<size_t>(Pick(static_cast<int>(Scope.size())))];
    return table + "." + (Numeric ? numeric[Pick(3)] : any[Pick(4)]);
  }
  // Works on the qualified name: s is the one text column, so "a.s" is text and "a.id" is not.
  static bool IsText(const std::string& Column) { return Column.size() >= 2 && Column.substr(Column.size() - 2) == ".s"; }
  std::string Constant(bool Text) {
    if (Text) return std::string("'") + static_cast<char>('a' + Pick(4)) + "'";
    return std::to_string(Pick(7));
  }

  TQueryText Comparison(const std::vector<std::string>& Scope) {
    static const char* ops[] = {"=", "<", ">", "<=", ">=", "<>"};
    const std::string op = ops[Pick(6)];
    const std::string left = Column(Scope);
    std::string right;
    if (Chance(30)) {
      right = Column(Scope);
      // Both sides must be of one type: for a.s against b.k the column on the right gives way to a
      // letter such as 'c'.
      if (IsText(left) != IsText(right)) right = Constant(IsText(left));
    } else {
      right = Constant(IsText(left));
    }
    const std::string both = left + " " + op + " " + right;
    // With a null k, "a.k <> 3" is unknown in SQLite; COALESCE(a.k <> 3, 1) makes it True, and for
    // the other operators the 0 makes it False.
    return {both, "COALESCE(" + both + ", " + (op == "<>" ? "1" : "0") + ")"};
  }

  TQueryText Predicate(const std::vector<std::string>& Scope, int Depth) {
    // Kinds 6 to 9 nest further predicates or a sub-query and are drawn only while Depth is
    // positive. Each nested call gets a smaller Depth, so the recursion ends.
    const int kind = Pick(Depth > 0 ? 10 : 6);
    switch (kind) {
      case 0:
      case 1:
      case 2:
        return Comparison(Scope);
      case 3: {
        const std::string c = Column(Scope);
        const std::string both = c + (Chance(50) ? " IS NULL" : " IS NOT NULL");
        return {both, both};
      }
      case 4: {
        const std::string c = Scope[0] + ".id";
        const std::string both = c + " IN (" + Constant(false) + ", " + Constant(false) + ", " + Constant(false) + ")";
        return {both, both};
      }
      case 5: {
        const std::string c = Column(Scope, true);
        // lo is 0 to 6 and hi is 3 to 7, so the range can be empty, as in BETWEEN 6 AND 3.
        const std::string lo = Constant(false), hi = std::to_string(3 + Pick(5));
        // BETWEEN meeting a null is unknown, as in SQLite.
        const std::string both = c + " BETWEEN " + lo + " AND " + hi;
        return {both, both};
      }
      case 6:
      case 7: {
        TQueryText a = Predicate(Scope, Depth - 1), b = Predicate(Scope, Depth - 1);
        const std::string op = Chance(50) ? " AND " : " OR ";
        // The parentheses keep an OR together when a caller appends the result to another
        // condition with AND.
        return {"(" + a.Engine + op + b.Engine + ")", "(" + a.SQLite + op + b.SQLite + ")"};
      }
      case 8: {
        TQueryText a = Predicate(Scope, Depth - 1);
        // NOT can be written alike in both dialects because Comparison has already settled its
        // unknowns to 0 or 1 in the SQLite text.
        return {"NOT (" + a.Engine + ")", "NOT (" + a.SQLite + ")"};
      }
      default:
        return SubQueryPredicate(Scope);
    }
  }

  TQueryText SubQueryPredicate(const std::vector<std::string>& Scope) {
    const std::string inner = Table();
    // The counter never goes back within a generator, so nested sub-queries get different names
    // and none hides a table of the outer query.
    const std::string alias = "q" + std::to_string(++SubQueries);
    // The scope holds the sub-query's own alias alone, because the engine refuses a sub-query that
    // names an outer table.
    TQueryText where = Predicate({alias}, 0);
    const bool negated = Chance(40);
    if (Chance(50)) {
      const std::string sub = "SELECT " + alias + ".id FROM " + inner + " " + alias;
      return {std::string(negated ? "NOT " : "") + "EXISTS (" + sub + " WHERE " + where.Engine + ")",
              std::string(negated ? "NOT " : "") + "EXISTS (" + sub + " WHERE " + where.SQLite + ")"};
    }
    const std::string tested = Column(Scope, true);
    const std::string column = alias + "." + (Chance(50) ? "k" : "v");
    // "a.k NOT IN (SELECT q1.v FROM t1 q1 WHERE p)" becomes "NOT EXISTS (SELECT 1 FROM t1 q1 WHERE
    // p AND q1.v IS a.k)". IS matches null with null and is never unknown, which a plain SQLite IN
    // would not give. The SQLite text may name the outer column here; the engine's sub-query does
    // not.
    return {tested + (negated ? " NOT IN " : " IN ") + "(SELECT " + column + " FROM " + inner + " " + alias +
                " WHERE " + where.Engine + ")",
            std::string(negated ? "NOT " : "") + "EXISTS (SELECT 1 FROM " + inner + " " + alias + " WHERE " +
                where.SQLite + " AND " + column + " IS " + tested + ")"};
  }

  // FROM with the names of its tables; Where receives a join equality of a
  // comma list.
  // A sub-query in FROM: some rows of a table under the alias Alias.
  TQueryText DerivedTable(const std::string& Alias) {
    const std::string inner = "i" + std::to_string(++SubQueries);
    TQueryText p = Predicate({inner}, 1);
    // Lists the same four columns as a base table, so Column can go on picking from the alias
    // without knowing what stands behind it.
    const std::string select = "(SELECT " + inner + ".id, " + inner + ".k, " + inner + ".v, " + inner + ".s FROM " +
                               Table() + " " + inner + " WHERE ";
    return {select + p.Engine + ") AS " + Alias, select + p.SQLite + ") AS " + Alias};
  }

  // A scalar sub-query: an aggregate always gives one row.
  TQueryText ScalarSubQuery() {
    const std::string alias = "q" + std::to_string(++SubQueries);
    TQueryText p = Predicate({alias}, 0);
    // COUNT and MAX need no rewriting for SQLite, unlike SUM. Over no rows they give 0 and null.
    const std::string select = Chance(50) ? "COUNT(*)" : "MAX(" + alias + ".v)";
    const std::string from = "(SELECT " + select + " FROM " + Table() + " " + alias + " WHERE ";
    return {from + p.Engine + ")", from + p.SQLite + ")"};
  }

  // Replaces Scope with the aliases the rest of the query may use. Where is set only for a comma
  // list with a join equality and is otherwise left as the caller passed it.
  TQueryText From(std::vector<std::string>& Scope, TQueryText& Where) {
    const std::string first = Table();
    Scope = {"a"};
    TQueryText from{first + " a", first + " a"};
    // The derived table takes over the alias a, so Scope stays valid.
    if (Chance(15)) from = DerivedTable("a");
    if (Chance(35)) return from;
    const std::string second = Table();
    Scope.push_back("b");
    if (Chance(35)) {
      from.Add(", " + second + " b");
      if (Chance(75)) Where = {"a.k = b.k", "a.k = b.k"};
      return from;
    }
    static const char* kinds[] = {"INNER JOIN", "LEFT JOIN", "RIGHT JOIN", "FULL JOIN", "LEFT OUTER JOIN"};
    // The key equality is always present because the engine refuses a join without one. It needs
    // no COALESCE: a null key makes it unknown, and an ON joined by AND then matches no pair, just
    // as False would.
    from.Add(std::string(" ") + kinds[Pick(5)] + " " + second + " b ON a.k = b.k");
    if (Chance(50)) {
      TQueryText extra = Predicate(Scope, 1);
      from.Engine += " AND " + extra.Engine;
      from.SQLite += " AND " + extra.SQLite;
    }
    return from;
  }

  // A whole query and whether its rows come in a fixed order.
  TQueryText Query(bool& Ordered) {
    Ordered = false;
    if (Chance(12)) return SetOperation();
    std::vector<std::string> scope;
    TQueryText where;
    TQueryText from = From(scope, where);
    if (Chance(70)) {
      TQueryText more = Predicate(scope, 2);
      // A comma list may already have put its join equality here, and it must be kept beside the
      // new predicate.
      if (where.Engine.empty())
        where = more;
      else
        where = {where.Engine + " AND " + more.Engine, where.SQLite + " AND " + more.SQLite};
    }
    TQueryText select;
    std::string tail;
    // Out of ten draws, 0 to 2 group, 3 aggregates the whole input and 4 to 9 select plain
    // columns.
    const int shape = Pick(10);
    if (shape < 3) {
      // Grouping.
      const std::string key = Column(scope);
      const std::string value = Column(scope, true);
      // The two texts differ in SUM alone, which is null in SQLite for a group whose values are
      // all null.
      select = {"SELECT " + key + ", COUNT(*), COUNT(" + value + "), SUM(" + value + "), MIN(" + value + "), MAX(" +
                    value + ")",
                "SELECT " + key + ", COUNT(*), COUNT(" + value + "), COALESCE(SUM(" + value + "), 0), MIN(" + value +
                    "), MAX(" + value + ")"};
      tail = " GROUP BY " + key;
      // The bound is 0 to 2; "> 0" keeps every group.
      if (Chance(40)) tail += " HAVING COUNT(*) > " + std::to_string(Pick(3));
    } else if (shape < 4) {
      // Aggregates over the whole input.
      const std::string value = Column(scope, true);
      select = {"SELECT COUNT(*), MIN(" + value + "), MAX(" + value + ")",
                "SELECT COUNT(*), MIN(" + value + "), MAX(" + value + ")"};
    } else {
      TQueryText columns;
      const int n = 1 + Pick(3);
      for (int i = 0; i < n; ++i) {
        if (i > 0) columns.Add(", ");
        if (Chance(10))
          columns.Add(ScalarSubQuery());
        else
          columns.Add(Column(scope));
      }
      const bool distinct = Chance(30);
      // TOP needs an order without ties, or the two sides could rightly cut different rows. a.id
      // is unique with one table in FROM, but a join can repeat it and DISTINCT can merge rows
      // with different ids.
      if (scope.size() == 1 && !distinct && Chance(30)) {
        // TOP over a unique order.
        const int count = 1 + Pick(6);
        const bool descending = Chance(50);
        select = {"SELECT TOP " + std::to_string(count) + " " + columns.Engine, "SELECT " + columns.SQLite};
        const std::string order = std::string(" ORDER BY a.id") + (descending ? " DESC" : "");
        Ordered = true;
        // Assembled apart from the common ending because the row limit sits at opposite ends:
        // "SELECT TOP 3 a.k FROM t0 a ORDER BY a.id" against "SELECT a.k FROM t0 a ORDER BY a.id
        // LIMIT 3".
        TQueryText q = select;
        q.Add(" FROM ");
        q.Add(from);
        if (!where.Engine.empty()) q.Add(TQueryText{" WHERE " + where.Engine, " WHERE " + where.SQLite});
        q.Add(order);
        q.SQLite += " LIMIT " + std::to_string(count);
        return q;
      }
      select = {std::string("SELECT ") + (distinct ? "DISTINCT " : "") + columns.Engine,
                std::string("SELECT ") + (distinct ? "DISTINCT " : "") + columns.SQLite};
    }
    TQueryText q = select;
    q.Add(" FROM ");
    q.Add(from);
    if (!where.Engine.empty()) q.Add(TQueryText{" WHERE " + where.Engine, " WHERE " + where.SQLite});
    q.Add(tail);
    return q;
  }

  TQueryText SetOperation() {
    // INTERSECT ALL and EXCEPT ALL are left out because the engine keeps other multiplicities
    // there than SQLite.
    static const char* ops[] = {" UNION ", " UNION ALL ", " INTERSECT ", " EXCEPT "};
    // Both operands select one integer column, so their columns always fit together. The alias a
    // can serve twice, as each SELECT has its own scope.
    const auto operand = [&] {
      std::vector<std::string> scope{"a"};
      const std::string table = Table();
      const std::string column = Chance(50) ? "a.k" : "a.v";
      TQueryText p = Predicate(scope, 1);
      return TQueryText{"SELECT " + column + " FROM " + table + " a WHERE " + p.Engine,
                        "SELECT " + column + " FROM " + table + " a WHERE " + p.SQLite};
    };
    TQueryText q = operand();
    q.Add(ops[Pick(4)]);
    q.Add(operand());
    return q;
  }

private:
  std::mt19937& R;
  int Tables;
  // Shared by the q and i aliases, so a number is not used twice.
  int SubQueries = 0;
};

class SelectFuzzTest : public SelectTest {};

TEST_F(SelectFuzzTest, RandomQueriesGiveSQLitesRows) {
  const unsigned seed = SeedFrom("VX_SELECT_FUZZ_SEED", 20261217);
  const int rounds = SizeFrom("VX_SELECT_FUZZ_ROUNDS", 2);
  const int queries = SizeFrom("VX_SELECT_FUZZ_QUERIES", 40);
  // Table contents and queries come from this one sequence. Replaying a later round therefore
  // takes the same number of queries per round as well as the seed, since the queries before it
  // move the sequence on.
  std::mt19937 random(seed);
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round));
    const int tables = 2 + static_cast<int>(random() % 2);
    for (int t = 0; t < tables; ++t) {
      std::vector<TRow> rows;
      // From 0 to 15 rows, so empty tables and empty join sides occur too.
      const int count = static_cast<int>(random() % 16);
      for (int id = 0; id < count; ++id) {
        const auto value = [&]() -> TCell {
          // One value in five is null and the rest are 0 to 5; so few values make joins match and
          // groups hold several rows.
          if (random() % 5 == 0) return TCell();
          return TCell(static_cast<int>(random() % 6));
        };
        const TCell k = value(), v = value();
        TCell s;
        if (random() % 4 != 0) s = TCell(std::string(1, static_cast<char>('a' + random() % 4)));
        rows.push_back({id, k, v, s});
      }
      // The round is part of the name, as in r1t0, because tables of earlier rounds are not
      // dropped here.
      MakeTable("r" + std::to_string(round) + "t" + std::to_string(t),
                {{"id", "INTEGER"}, {"k", "INTEGER"}, {"v", "INTEGER"}, {"s", "VARCHAR(4)"}}, rows);
      // The generator names the round's tables t0, t1, ...
      Oracle.Exec("CREATE VIEW t" + std::to_string(t) + " AS SELECT * FROM r" + std::to_string(round) + "t" +
                  std::to_string(t));
    }
    TQueryGenerator generator(random, tables);
    for (int i = 0; i < queries; ++i) {
      bool ordered = false;
      TQueryText q = generator.Query(ordered);
      // The engine reads the same names as the round's tables.
      std::string engine = q.Engine;
      // Turns " t1 " into " r0t1 " in round 0. The blanks on both sides matter: the generator puts
      // one before a table name and one between it and its alias, and they keep the search from
      // matching inside a longer name.
      for (int t = tables - 1; t >= 0; --t) {
        const std::string from = " t" + std::to_string(t) + " ";
        const std::string to = " r" + std::to_string(round) + "t" + std::to_string(t) + " ";
        for (size_t at = engine.find(from); at != std::string::npos; at = engine.find(from, at + to.size()))
          engine.replace(at, from.size(), to);
      }
      ExpectSameRows(engine, ordered, q.SQLite);
      // Ends the whole test at the first failing query, so the trace points at that round.
      if (HasFailure()) return;
    }
    // The next round creates views with the same names, which would fail if these remained.
    for (int t = 0; t < tables; ++t) Oracle.Exec("DROP VIEW t" + std::to_string(t));
  }
}

}  // namespace
}  // namespace select_test
