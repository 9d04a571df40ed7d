// Joins whose inner side is looked up row by row, against a plain nested-loop
// model of the same rows. The lookup condition stays set on the inner cursor
// from one outer row to the next and is only taken off at the end of a run,
// so the cases aim at what could leak between rows and between runs: keys
// with nulls, duplicates and no partner, one and two join pairs, inner sides
// with and without an index on the key, the inner side's own condition (from
// WHERE or ON), a third table joined onto the first two, and prepared
// statements run again after their rows and parameter changed.
//
// VX_JOIN_LOOKUP_SEED, VX_JOIN_LOOKUP_ROUNDS and VX_JOIN_LOOKUP_QUERIES make
// the long runs of scripts/fuzz.
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/engine/components/query/SelectTestSupport.h"

namespace {

using select_test::SeedFrom;
using select_test::SizeFrom;
using select_test::Sorted;
using select_test::TRows;

using TValue = std::optional<long long>;
using TText = std::optional<std::string>;

struct TModelRow {
  long long Id = 0;
  TValue K;
  TText S;
  TValue V;
};
using TTable = std::vector<TModelRow>;

// A row of a join's result: per table the row, or none where it was
// null-extended.
using TTuple = std::vector<const TModelRow*>;

enum TKind { Inner, Left, Right, Full };
const char* const KindText[] = {"INNER JOIN", "LEFT JOIN", "RIGHT JOIN", "FULL JOIN"};

bool Equal(const TValue& A, const TValue& B) { return A && B && *A == *B; }
bool Equal(const TText& A, const TText& B) { return A && B && *A == *B; }

// The join of Rows (tuples of the tables so far) with Table under Kind, where
// Match says whether a tuple and a row are partners.
std::vector<TTuple> Join(const std::vector<TTuple>& Rows, size_t Width, const TTable& Table, TKind Kind,
                         const std::function<bool(const TTuple&, const TModelRow&)>& Match) {
  std::vector<TTuple> out;
  std::vector<bool> matched(Table.size(), false);
  for (const TTuple& t : Rows) {
    bool any = false;
    for (size_t i = 0; i < Table.size(); ++i) {
      if (!Match(t, Table[i])) continue;
      any = true;
      matched[i] = true;
      TTuple joined = t;
      joined.push_back(&Table[i]);
      out.push_back(joined);
    }
    if (!any && (Kind == Left || Kind == Full)) {
      TTuple joined = t;
      joined.push_back(nullptr);
      out.push_back(joined);
    }
  }
  if (Kind == Right || Kind == Full)
    for (size_t i = 0; i < Table.size(); ++i)
      if (!matched[i]) {
        TTuple joined(Width, nullptr);
        joined.push_back(&Table[i]);
        out.push_back(joined);
      }
  return out;
}

class JoinLookupModelTest : public select_test::SelectTest {
protected:
  void SetUp() override {
    SelectTest::SetUp();
    Random.seed(SeedFrom("VX_JOIN_LOOKUP_SEED", 1031));
  }

  long long Pick(long long From, long long To) { return std::uniform_int_distribution<long long>(From, To)(Random); }
  bool Chance(int Percent) { return Pick(1, 100) <= Percent; }

  TModelRow RandomRow(long long Id) {
    TModelRow r;
    r.Id = Id;
    if (!Chance(15)) r.K = Pick(0, 5);
    if (!Chance(15)) r.S = std::string(1, static_cast<char>('a' + Pick(0, 2)));
    if (!Chance(10)) r.V = Pick(0, 9);
    return r;
  }

  static std::string SQL(const TValue& V) { return V ? std::to_string(*V) : std::string("NULL"); }
  static std::string SQL(const TText& S) { return S ? "'" + *S + "'" : std::string("NULL"); }

  void Insert(const std::string& Name, const TModelRow& Row) {
    NewQuery("INSERT INTO " + Name + " (id, k, s, v) VALUES (" + std::to_string(Row.Id) + ", " + SQL(Row.K) + ", " +
             SQL(Row.S) + ", " + SQL(Row.V) + ")")
        .ExecSQL();
  }

  // The tables (three, or Count up to five), each with a random set of
  // indexes (none, the key, the text, the value), filled with random rows.
  void MakeTables(int RowsEach, int Count = 3) {
    TableCount = Count;
    for (int t = 0; t < Count; ++t) {
      const std::string name = Names[t];
      NewQuery("CREATE TABLE " + name + " (id INTEGER, k INTEGER, s VARCHAR(4), v INTEGER)").ExecSQL();
      for (const char* column : {"k", "s", "v"})
        if (Chance(50))
          NewQuery("CREATE INDEX " + name + "_" + column + " ON " + name + " (" + column + ")").ExecSQL();
      Tables[t].clear();
      Db->StartTransaction();
      const int count = static_cast<int>(Pick(0, RowsEach));
      for (int i = 0; i < count; ++i) {
        Tables[t].push_back(RandomRow(NextId++));
        Insert(name, Tables[t].back());
      }
      Db->Commit(false);
    }
  }

  // A random change of one table's rows, in the engine and in the model.
  void ChangeRows() {
    const int t = static_cast<int>(Pick(0, TableCount - 1));
    const std::string name = Names[t];
    TTable& table = Tables[t];
    const int what = static_cast<int>(Pick(0, 2));
    if (what == 0 || table.empty()) {
      table.push_back(RandomRow(NextId++));
      Insert(name, table.back());
      return;
    }
    const size_t at = static_cast<size_t>(Pick(0, static_cast<long long>(table.size()) - 1));
    const std::string where = " WHERE id = " + std::to_string(table[at].Id);
    if (what == 1) {
      NewQuery("DELETE FROM " + name + where).ExecSQL();
      table.erase(table.begin() + static_cast<std::ptrdiff_t>(at));
      return;
    }
    const TModelRow fresh = RandomRow(table[at].Id);
    NewQuery("UPDATE " + name + " SET k = " + SQL(fresh.K) + ", s = " + SQL(fresh.S) + ", v = " + SQL(fresh.V) +
             where)
        .ExecSQL();
    table[at] = fresh;
  }

  // One random statement: its text, and the model's rows for a parameter.
  struct TStatement {
    std::string Text;
    std::function<TRows(long long)> Expected;
  };

  TStatement RandomStatement() {
    const auto kind1 = static_cast<TKind>(Pick(0, 3));
    const bool twoPairs = Chance(30);
    // An ON condition on one side besides the keys: 0 none, 1 on A, 2 on B.
    const int extra = Chance(40) ? static_cast<int>(Pick(1, 2)) : 0;
    const long long extraAt = Pick(2, 7);
    const bool third = Chance(50);
    const auto kind2 = static_cast<TKind>(Pick(0, 3));
    // C's key meets A's value or B's value.
    const bool cOnB = Chance(50);
    // A WHERE with the parameter: 0 none, 1 on B's value, 2 on A's value, 3
    // on C's value (only with C).
    int where = static_cast<int>(Pick(0, third ? 3 : 2));

    std::string text = "SELECT A.id, B.id";
    if (third) text += ", C.id";
    text += " FROM A " + std::string(KindText[kind1]) + " B ON (A.k = B.k)";
    if (twoPairs) text += " AND (A.s = B.s)";
    if (extra == 1) text += " AND (A.v > " + std::to_string(extraAt) + ")";
    if (extra == 2) text += " AND (B.v > " + std::to_string(extraAt) + ")";
    if (third) text += " " + std::string(KindText[kind2]) + " C ON (" + (cOnB ? "B.v" : "A.v") + " = C.k)";
    if (where == 1) text += " WHERE B.v < :p";
    if (where == 2) text += " WHERE A.v >= :p";
    if (where == 3) text += " WHERE C.v < :p";

    TStatement s;
    s.Text = text;
    s.Expected = [=, this](long long P) {
      std::vector<TTuple> rows;
      for (const TModelRow& a : Tables[0]) rows.push_back({&a});
      rows = Join(rows, 1, Tables[1], kind1, [&](const TTuple& t, const TModelRow& b) {
        const TModelRow& a = *t[0];
        if (!Equal(a.K, b.K)) return false;
        if (twoPairs && !Equal(a.S, b.S)) return false;
        if (extra == 1 && !(a.V && *a.V > extraAt)) return false;
        if (extra == 2 && !(b.V && *b.V > extraAt)) return false;
        return true;
      });
      if (third)
        rows = Join(rows, 2, Tables[2], kind2, [&](const TTuple& t, const TModelRow& c) {
          const TModelRow* from = cOnB ? t[1] : t[0];
          return from != nullptr && Equal(from->V, c.K);
        });
      TRows out;
      for (const TTuple& t : rows) {
        const auto value = [&](size_t i) { return t[i] != nullptr ? t[i]->V : TValue(); };
        if (where == 1 && !(value(1) && *value(1) < P)) continue;
        if (where == 2 && !(value(0) && *value(0) >= P)) continue;
        if (where == 3 && !(value(2) && *value(2) < P)) continue;
        std::string row;
        for (size_t i = 0; i < t.size(); ++i) {
          if (i > 0) row += "|";
          row += t[i] != nullptr ? std::to_string(t[i]->Id) : std::string("null");
        }
        out.push_back(row);
      }
      return Sorted(out);
    };
    return s;
  }

  // A chain of TableCount tables, each joined onto the ones before it: its
  // key meets the value of one earlier table, under a random kind (outer
  // joins most often, since a chain of them is read through without copies),
  // with or without an ON condition on either side; a WHERE with the
  // parameter on the first table, on another one, or over two tables; the
  // id and text of every table.
  TStatement RandomChain() {
    struct TStep {
      TKind Kind;
      int From;  // the earlier table whose value meets the key
      int Extra;  // 0 none, 1 on the earlier table's value, 2 on the new one's
      long long ExtraAt;
    };
    std::vector<TStep> steps;
    std::string text = "SELECT ";
    for (int t = 0; t < TableCount; ++t)
      text += std::string(t > 0 ? ", " : "") + Names[t] + ".id, " + Names[t] + ".s";
    text += " FROM A";
    for (int t = 1; t < TableCount; ++t) {
      const long long roll = Pick(1, 100);
      const TKind kind = roll <= 55 ? Left : roll <= 70 ? Inner : roll <= 85 ? Right : Full;
      TStep step{kind, static_cast<int>(Pick(0, t - 1)), Chance(30) ? static_cast<int>(Pick(1, 2)) : 0, Pick(2, 7)};
      steps.push_back(step);
      const std::string earlier = std::string(Names[step.From]) + ".v", key = std::string(Names[t]) + ".k";
      text += " " + std::string(KindText[kind]) + " " + Names[t] + " ON (" +
              (Chance(50) ? earlier + " = " + key : key + " = " + earlier) + ")";
      if (step.Extra == 1) text += " AND (" + earlier + " > " + std::to_string(step.ExtraAt) + ")";
      if (step.Extra == 2) text += " AND (" + std::string(Names[t]) + ".v > " + std::to_string(step.ExtraAt) + ")";
    }
    // 0 none, 1 A.v >= :p, 2 X.v < :p, 3 (X.v < :p OR Y.s IS NULL).
    const int where = static_cast<int>(Pick(0, 3));
    const int x = static_cast<int>(Pick(0, TableCount - 1)), y = static_cast<int>(Pick(0, TableCount - 1));
    if (where == 1) text += " WHERE A.v >= :p";
    if (where == 2) text += " WHERE " + std::string(Names[x]) + ".v < :p";
    if (where == 3) text += " WHERE (" + std::string(Names[x]) + ".v < :p OR " + Names[y] + ".s IS NULL)";
    if (Chance(30)) text += " ORDER BY " + std::string(Names[Pick(0, TableCount - 1)]) + ".id";

    TStatement s;
    s.Text = text;
    const int count = TableCount;
    s.Expected = [=, this](long long P) {
      std::vector<TTuple> rows;
      for (const TModelRow& a : Tables[0]) rows.push_back({&a});
      for (int t = 1; t < count; ++t) {
        const TStep& step = steps[static_cast<size_t>(t - 1)];
        rows = Join(rows, static_cast<size_t>(t), Tables[t], step.Kind, [&](const TTuple& u, const TModelRow& r) {
          const TModelRow* from = u[static_cast<size_t>(step.From)];
          if (from == nullptr || !Equal(from->V, r.K)) return false;
          if (step.Extra == 1 && !(from->V && *from->V > step.ExtraAt)) return false;
          if (step.Extra == 2 && !(r.V && *r.V > step.ExtraAt)) return false;
          return true;
        });
      }
      TRows out;
      for (const TTuple& u : rows) {
        const auto value = [&](int i) { return u[static_cast<size_t>(i)] != nullptr ? u[static_cast<size_t>(i)]->V : TValue(); };
        const auto text = [&](int i) { return u[static_cast<size_t>(i)] != nullptr ? u[static_cast<size_t>(i)]->S : TText(); };
        if (where == 1 && !(value(0) && *value(0) >= P)) continue;
        if (where == 2 && !(value(x) && *value(x) < P)) continue;
        if (where == 3 && !((value(x) && *value(x) < P) || !text(y))) continue;
        std::string row;
        for (int i = 0; i < count; ++i) {
          if (i > 0) row += "|";
          const TModelRow* r = u[static_cast<size_t>(i)];
          row += r != nullptr ? std::to_string(r->Id) : std::string("null");
          row += "|" + (r != nullptr && r->S ? *r->S : std::string("null"));
        }
        out.push_back(row);
      }
      return Sorted(out);
    };
    return s;
  }

  // Runs the prepared Query with the parameter and checks it against the
  // model; the query's text goes with any failure.
  void Check(TZDRQuery& Query, const TStatement& Statement, long long P, const std::string& Where) {
    if (Query.Params().Count() > 0) Query.ParamByName("p")->SetAsInteger(static_cast<Integer>(P));
    TRows engine;
    try {
      Query.Open();
      engine = Rows(Query);
      Query.Close();
    } catch (const std::exception& e) {
      FAIL() << Where << "\n" << Statement.Text << "\nraised " << e.what();
    }
    const TRows expected = Statement.Expected(P);
    if (Sorted(engine) != expected) {
      // A fresh query of the same text tells a rerun's fault from the join's.
      TZDRQuery& fresh = NewQuery(Statement.Text);
      if (fresh.Params().Count() > 0) fresh.ParamByName("p")->SetAsInteger(static_cast<Integer>(P));
      fresh.Open();
      const TRows again = Sorted(Rows(fresh));
      fresh.Close();
      std::string tables;
      for (int t = 0; t < TableCount; ++t) {
        tables += std::string(Names[t]) + ":";
        for (const TModelRow& r : Tables[t])
          tables += " (" + std::to_string(r.Id) + " " + SQL(r.K) + " " + SQL(r.S) + " " + SQL(r.V) + ")";
        tables += "\n";
      }
      ASSERT_EQ(Sorted(engine), expected) << Where << "\n" << Statement.Text << "\np = " << P
                                          << "\nfresh query: " << testing::PrintToString(again) << "\n" << tables;
    }
  }

  std::mt19937 Random;
  const char* const Names[5] = {"A", "B", "C", "D", "E"};
  TTable Tables[5];
  int TableCount = 3;
  long long NextId = 1;
};

// Random joins, each prepared once and run several times with changes of
// the rows and of the parameter between the runs.
TEST_F(JoinLookupModelTest, RandomJoinsRunAgainAfterChangesMatchTheModel) {
  const int rounds = SizeFrom("VX_JOIN_LOOKUP_ROUNDS", 3);
  const int queries = SizeFrom("VX_JOIN_LOOKUP_QUERIES", 10);
  for (int round = 0; round < rounds; ++round) {
    if (round > 0)
      for (const char* name : {"A", "B", "C"}) NewQuery(std::string("DROP TABLE ") + name).ExecSQL();
    MakeTables(round % 2 == 0 ? 12 : 30);
    for (int q = 0; q < queries; ++q) {
      const TStatement statement = RandomStatement();
      TZDRQuery& query = NewQuery(statement.Text);
      query.Prepare();
      for (int run = 0; run < 3; ++run) {
        const std::string where = "round " + std::to_string(round) + ", query " + std::to_string(q) + ", run " +
                                  std::to_string(run);
        Check(query, statement, Pick(0, 10), where);
        if (HasFatalFailure()) return;
        for (long long c = Pick(0, 3); c > 0; --c) ChangeRows();
      }
      query.UnPrepare();
    }
    Queries.clear();
  }
}

// Chains of up to five tables joined one onto the other, where an outer
// join reads the join below it row by row: each prepared once and run
// several times with changes of the rows and of the parameter between runs.
TEST_F(JoinLookupModelTest, RandomJoinChainsRunAgainAfterChangesMatchTheModel) {
  const int rounds = SizeFrom("VX_JOIN_CHAIN_ROUNDS", 3);
  const int queries = SizeFrom("VX_JOIN_CHAIN_QUERIES", 8);
  for (int round = 0; round < rounds; ++round) {
    if (round > 0)
      for (int t = 0; t < TableCount; ++t) NewQuery(std::string("DROP TABLE ") + Names[t]).ExecSQL();
    MakeTables(round % 2 == 0 ? 8 : 16, static_cast<int>(Pick(3, 5)));
    for (int q = 0; q < queries; ++q) {
      const TStatement statement = RandomChain();
      TZDRQuery& query = NewQuery(statement.Text);
      query.Prepare();
      for (int run = 0; run < 3; ++run) {
        const std::string where = "chain round " + std::to_string(round) + ", query " + std::to_string(q) + ", run " +
                                  std::to_string(run);
        Check(query, statement, Pick(0, 10), where);
        if (HasFatalFailure()) return;
        for (long long c = Pick(0, 3); c > 0; --c) ChangeRows();
      }
      query.UnPrepare();
    }
    Queries.clear();
  }
}

// A chain of outer joins read through: a key from a null-extended table
// finds no partner further up, a text passes every level, and a run after
// a change below the top shows the change.
TEST_F(JoinLookupModelTest, OuterJoinChainsPassTheRowsBelowThemOnEveryRun) {
  for (const char* t : {"A", "B", "C", "D"})
    NewQuery(std::string("CREATE TABLE ") + t + " (id INTEGER, k INTEGER, s VARCHAR(4), v INTEGER)").ExecSQL();
  NewQuery("CREATE INDEX C_k ON C (k)").ExecSQL();
  for (const char* row : {"1, 1, 'a', 1", "2, 2, 'b', 2", "3, NULL, NULL, 3"})
    NewQuery(std::string("INSERT INTO A (id, k, s, v) VALUES (") + row + ")").ExecSQL();
  for (const char* row : {"10, 1, 'p', 7", "11, 1, 'q', NULL"})
    NewQuery(std::string("INSERT INTO B (id, k, s, v) VALUES (") + row + ")").ExecSQL();
  for (const char* row : {"20, 7, 'x', 1", "21, NULL, 'y', 2"})
    NewQuery(std::string("INSERT INTO C (id, k, s, v) VALUES (") + row + ")").ExecSQL();
  NewQuery("INSERT INTO D (id, k, s, v) VALUES (30, 3, 'z', 0)").ExecSQL();
  TZDRQuery& query = NewQuery(
      "SELECT A.id, B.s, C.s, D.id FROM A LEFT JOIN B ON (A.k = B.k) LEFT JOIN C ON (B.v = C.k) "
      "LEFT JOIN D ON (D.k = A.v) WHERE A.v <= :p ORDER BY A.id");
  query.Prepare();
  query.ParamByName("p")->SetAsInteger(3);
  query.Open();
  EXPECT_EQ(Sorted(Rows(query)), Sorted({"1|p|x|null", "1|q|null|null", "2|null|null|null", "3|null|null|30"}));
  query.Close();
  NewQuery("UPDATE B SET v = 7 WHERE id = 11").ExecSQL();
  NewQuery("DELETE FROM D WHERE id = 30").ExecSQL();
  query.ParamByName("p")->SetAsInteger(2);
  query.Open();
  EXPECT_EQ(Sorted(Rows(query)), Sorted({"1|p|x|null", "1|q|x|null", "2|null|null|null"}));
  query.Close();
  query.UnPrepare();
}

// The fixed cases the random ones are made of, each with a known answer:
// null keys find no partner, every duplicate is a partner, a run after a
// change sees the change, the inner side's own condition holds for every
// outer row.
TEST_F(JoinLookupModelTest, KeysWithNullsAndDuplicatesFindTheirPartnersOnEveryRun) {
  NewQuery("CREATE TABLE A (id INTEGER, k INTEGER, s VARCHAR(4), v INTEGER)").ExecSQL();
  NewQuery("CREATE TABLE B (id INTEGER, k INTEGER, s VARCHAR(4), v INTEGER)").ExecSQL();
  NewQuery("CREATE INDEX B_k ON B (k)").ExecSQL();
  for (const char* row : {"1, 1, 'a', 1", "2, NULL, 'a', 2", "3, 2, 'b', 3", "4, 1, 'b', 4"})
    NewQuery(std::string("INSERT INTO A (id, k, s, v) VALUES (") + row + ")").ExecSQL();
  for (const char* row : {"10, 1, 'a', 5", "11, 1, 'b', 1", "12, NULL, 'a', 5", "13, 3, 'a', 5"})
    NewQuery(std::string("INSERT INTO B (id, k, s, v) VALUES (") + row + ")").ExecSQL();

  struct TCase {
    const char* Text;
    TRows Expected;
  } cases[] = {
      {"SELECT A.id, B.id FROM A INNER JOIN B ON (A.k = B.k)", {"1|10", "1|11", "4|10", "4|11"}},
      {"SELECT A.id, B.id FROM A LEFT JOIN B ON (A.k = B.k)", {"1|10", "1|11", "2|null", "3|null", "4|10", "4|11"}},
      {"SELECT A.id, B.id FROM A RIGHT JOIN B ON (A.k = B.k)", {"1|10", "1|11", "4|10", "4|11", "null|12", "null|13"}},
      {"SELECT A.id, B.id FROM A FULL JOIN B ON (A.k = B.k)",
       {"1|10", "1|11", "2|null", "3|null", "4|10", "4|11", "null|12", "null|13"}},
      {"SELECT A.id, B.id FROM A INNER JOIN B ON (A.k = B.k) AND (A.s = B.s)", {"1|10", "4|11"}},
      {"SELECT A.id, B.id FROM A LEFT JOIN B ON (A.k = B.k) AND (B.v > 2)", {"1|10", "2|null", "3|null", "4|10"}},
      {"SELECT A.id, B.id FROM A INNER JOIN B ON (A.k = B.k) WHERE B.v > 2", {"1|10", "4|10"}},
  };
  for (const TCase& c : cases) {
    TZDRQuery& query = NewQuery(c.Text);
    query.Prepare();
    for (int run = 0; run < 2; ++run) {
      query.Open();
      EXPECT_EQ(Sorted(Rows(query)), Sorted(c.Expected)) << c.Text << " run " << run;
      query.Close();
    }
    query.UnPrepare();
  }

  // A prepared join run again after its inner rows changed.
  TZDRQuery& query = NewQuery("SELECT A.id, B.id FROM A LEFT JOIN B ON (A.k = B.k) WHERE A.v <= :p");
  query.Prepare();
  query.ParamByName("p")->SetAsInteger(4);
  query.Open();
  EXPECT_EQ(Sorted(Rows(query)), Sorted({"1|10", "1|11", "2|null", "3|null", "4|10", "4|11"}));
  query.Close();
  NewQuery("DELETE FROM B WHERE id = 10").ExecSQL();
  NewQuery("UPDATE B SET k = 2 WHERE id = 13").ExecSQL();
  query.ParamByName("p")->SetAsInteger(3);
  query.Open();
  EXPECT_EQ(Sorted(Rows(query)), Sorted({"1|11", "2|null", "3|13"}));
  query.Close();
  query.UnPrepare();
}


// A part of a prepared statement that no parameter reaches (a table copied
// for the join, a join under another join) is computed again on every run:
// a row deleted between two runs is gone from the second.
TEST_F(JoinLookupModelTest, PartsNoParameterReachesShowTheRowsOfEachRun) {
  for (const char* t : {"A", "B", "C"})
    NewQuery(std::string("CREATE TABLE ") + t + " (id INTEGER, k INTEGER, s VARCHAR(4), v INTEGER)").ExecSQL();
  NewQuery("INSERT INTO A (id, k, s, v) VALUES (2, 5, 'c', 8)").ExecSQL();
  NewQuery("INSERT INTO C (id, k, s, v) VALUES (15, 1, 'a', 2)").ExecSQL();
  struct TCase {
    const char* Text;
    TRows Before, After;
  } cases[] = {
      {"SELECT A.id, B.id FROM A LEFT JOIN B ON (A.k = B.k) WHERE A.v < :p", {"2|23"}, {"2|null"}},
      {"SELECT A.id, B.id, C.id FROM A LEFT JOIN B ON (A.k = B.k) INNER JOIN C ON (B.v = C.k) WHERE C.v < :p",
       {"2|23|15"},
       {}},
      {"SELECT A.id, B.id, C.id FROM A LEFT JOIN B ON (A.k = B.k) FULL JOIN C ON (B.v = C.k) WHERE C.v < :p",
       {"2|23|15"},
       {"null|null|15"}},
  };
  for (const TCase& c : cases) {
    NewQuery("INSERT INTO B (id, k, s, v) VALUES (23, 5, 'c', 1)").ExecSQL();
    TZDRQuery& query = NewQuery(c.Text);
    query.Prepare();
    query.ParamByName("p")->SetAsInteger(9);
    query.Open();
    EXPECT_EQ(Rows(query), c.Before) << c.Text;
    query.Close();
    NewQuery("DELETE FROM B WHERE id = 23").ExecSQL();
    query.Open();
    EXPECT_EQ(Rows(query), c.After) << c.Text;
    query.Close();
    query.UnPrepare();
  }
}

}  // namespace
