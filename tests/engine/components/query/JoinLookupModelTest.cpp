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

  // The three tables, each with a random set of indexes (none, the key,
  // the text, the value), filled with random rows.
  void MakeTables(int RowsEach) {
    for (int t = 0; t < 3; ++t) {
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
    const int t = static_cast<int>(Pick(0, 2));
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
      for (int t = 0; t < 3; ++t) {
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
  const char* const Names[3] = {"A", "B", "C"};
  TTable Tables[3];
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
