// Random queries over one table through the table operator against a model
// that evaluates the same query over the rows in memory: select lists with
// repeated and computed columns, WHERE with nulls, DISTINCT, ORDER BY (by
// name and by number, served by an index or by a sorted copy), TOP with a
// start row, live or copied results.
#include "AlgebraModel.h"
#include "AlgebraTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include "tests/support/EnvNumber.h"

namespace algebra_test {
namespace {

unsigned Seed() { return FuzzSeed(20261217u); }

int Rounds() {
  return static_cast<int>(EnvNumber("VX_ALGEBRA_FUZZ_ROUNDS", 30));
}

// Ascending order of an index: nulls first.
int Compare(const TValue& A, const TValue& B) {
  if (A.Null || B.Null) return A.Null == B.Null ? 0 : (A.Null ? -1 : 1);
  if (A.IsText) return A.Text < B.Text ? -1 : (A.Text > B.Text ? 1 : 0);
  return A.Int < B.Int ? -1 : (A.Int > B.Int ? 1 : 0);
}

struct TModelRow {
  TValue Id, Name, Grp;
};

// The columns a query can show: the table's three and two computed ones.
enum TColumnKind { ckId, ckName, ckGrp, ckGrpPlusOne, ckIdTimesTwo };
const char* const ColumnNames[] = {"ID", "NAME", "GRP"};

TValue ColumnValue(const TModelRow& Row, int Kind) {
  switch (Kind) {
    case ckId: return Row.Id;
    case ckName: return Row.Name;
    case ckGrp: return Row.Grp;
    // The engine's addition takes the argument for a null operand.
    case ckGrpPlusOne: return TValue::Of(Row.Grp.Null ? 1 : Row.Grp.Int + 1);
    default: return TValue::Of(Row.Id.Int * 2);
  }
}

// A condition as SQL text and as a function of a row (true, false, null).
// The engine's comparisons are never null: one that meets a null is False
// ("<>" True); NOT, AND and OR pass nulls on.
struct TCondition {
  std::string Text;
  std::function<std::optional<bool>(const TModelRow&)> Eval;
};

class AlgebraFuzzTest : public AlgebraTest {
protected:
  std::mt19937 Random{Seed()};
  std::vector<TModelRow> Model;

  int Pick(int Low, int High) { return std::uniform_int_distribution<int>(Low, High)(Random); }
  bool Chance(int Percent) { return Pick(1, 100) <= Percent; }

  std::string RandomName() {
    static const char* const names[] = {"a", "b", "ab", "ba", "c", "abc", "bb"};
    return names[Pick(0, 6)];
  }

  void MakeRandomTable() {
    MakeTable(u"T", {{u"ID", aftInteger}, {u"NAME", aftVarchar, 10}, {u"GRP", aftInteger}},
              {{u"BY_ID", u"ID"}, {u"BY_NAME_ID", u"NAME;ID"}, {u"BY_GRP_ID", u"GRP;ID", u"ID"}});
    const int count = Pick(0, 30);
    std::vector<int> ids(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) ids[static_cast<size_t>(i)] = i + 1;
    std::shuffle(ids.begin(), ids.end(), Random);
    std::vector<TRow> rows;
    for (int id : ids) {
      TModelRow m;
      m.Id = TValue::Of(id);
      if (!Chance(15)) m.Name = TValue::Of(RandomName());
      if (!Chance(15)) m.Grp = TValue::Of(Pick(0, 3));
      Model.push_back(m);
      rows.push_back(TRow{TCell(id), m.Name.Null ? TCell() : TCell(m.Name.Text),
                          m.Grp.Null ? TCell() : TCell(static_cast<int>(m.Grp.Int))});
    }
    Insert(u"T", rows);
  }

  TCondition Comparison() {
    const int k = Pick(0, 31);
    switch (Pick(0, 5)) {
      case 0:
        return {"ID > " + std::to_string(k), [k](const TModelRow& r) -> std::optional<bool> { return r.Id.Int > k; }};
      case 1:
        return {"ID <> " + std::to_string(k),
                [k](const TModelRow& r) -> std::optional<bool> { return r.Id.Int != k; }};
      case 2: {
        const int g = k % 4;
        return {"GRP = " + std::to_string(g), [g](const TModelRow& r) -> std::optional<bool> {
                  return !r.Grp.Null && r.Grp.Int == g;
                }};
      }
      case 3:
        return {"GRP IS NULL", [](const TModelRow& r) -> std::optional<bool> { return r.Grp.Null; }};
      case 4: {
        const std::string n = RandomName();
        return {"NAME = '" + n + "'", [n](const TModelRow& r) -> std::optional<bool> {
                  return !r.Name.Null && r.Name.Text == n;
                }};
      }
      default: {
        const std::string n = RandomName();
        return {"NAME < '" + n + "'", [n](const TModelRow& r) -> std::optional<bool> {
                  return !r.Name.Null && r.Name.Text < n;
                }};
      }
    }
  }

  TCondition RandomCondition(int Depth) {
    if (Depth == 0 || Chance(40)) return Comparison();
    const int kind = Pick(0, 2);
    if (kind == 2) {
      TCondition inner = RandomCondition(Depth - 1);
      return {"NOT (" + inner.Text + ")", [e = inner.Eval](const TModelRow& r) -> std::optional<bool> {
                const auto v = e(r);
                if (!v) return std::nullopt;
                return !*v;
              }};
    }
    TCondition a = RandomCondition(Depth - 1), b = RandomCondition(Depth - 1);
    const bool isAnd = kind == 0;
    return {"(" + a.Text + (isAnd ? ") AND (" : ") OR (") + b.Text + ")",
            [isAnd, x = a.Eval, y = b.Eval](const TModelRow& r) -> std::optional<bool> {
              const auto p = x(r), q = y(r);
              if (isAnd) {
                if ((p && !*p) || (q && !*q)) return false;
                if (p && q) return true;
                return std::nullopt;
              }
              if ((p && *p) || (q && *q)) return true;
              if (p && q) return false;
              return std::nullopt;
            }};
  }
};

struct TSortKey {
  int Kind;  // a column kind
  bool Descending;
};

TEST_F(AlgebraFuzzTest, QueriesOverOneTableMatchTheModel) {
  std::printf("algebra fuzz seed %u (replay with VX_ALGEBRA_FUZZ_SEED=%u)\n", Seed(), Seed());
  MakeRandomTable();
  for (int round = 0; round < Rounds(); ++round) {
    // The select list: one to four columns, a table column possibly twice.
    std::vector<int> columns;
    const int width = Pick(1, 4);
    for (int i = 0; i < width; ++i) columns.push_back(Chance(20) ? Pick(3, 4) : Pick(0, 2));
    const bool distinct = Chance(30);
    const bool live = Chance(50);
    std::optional<TCondition> where;
    if (Chance(70)) where = RandomCondition(2);
    // ORDER BY: table columns by name, or output columns by number; a
    // DISTINCT query sorts by its output only, so that which of equal rows
    // stays does not matter.
    std::vector<TSortKey> keys;
    std::vector<TZDRSortKey> engineKeys;
    const bool ordered = Chance(70);
    if (ordered && !distinct && Chance(30)) {
      // The order of one of the table's indexes, which serves it.
      static const std::vector<TSortKey> shapes[] = {
          {{ckId, false}}, {{ckName, false}, {ckId, false}}, {{ckGrp, false}, {ckId, true}}};
      for (const TSortKey& k : shapes[Pick(0, 2)]) {
        keys.push_back(k);
        engineKeys.push_back(By(ColumnNames[k.Kind], k.Descending));
      }
    } else if (ordered) {
      const int n = Pick(1, 2);
      for (int i = 0; i < n; ++i) {
        const bool desc = Chance(40);
        if (distinct || Chance(30)) {
          const int position = Pick(0, width - 1);
          keys.push_back({columns[static_cast<size_t>(position)], desc});
          engineKeys.push_back(ByNumber(position + 1, desc));
        } else {
          const int kind = Pick(0, 2);
          keys.push_back({kind, desc});
          engineKeys.push_back(By(ColumnNames[kind], desc));
        }
      }
      // Ties broken by every output column, then by ID when duplicates stay.
      for (int position = 0; position < width; ++position) {
        keys.push_back({columns[static_cast<size_t>(position)], false});
        engineKeys.push_back(ByNumber(position + 1));
      }
      if (!distinct) {
        keys.push_back({ckId, Chance(50)});
        engineKeys.push_back(By("ID", keys.back().Descending));
      }
    }
    Int64 start = -1, count = -1;
    if (Chance(30)) {
      count = Pick(0, 8);
      if (Chance(50)) start = Pick(1, 6);
    }

    // The model.
    std::vector<const TModelRow*> rows;
    for (const TModelRow& r : Model)
      if (!where || where->Eval(r).value_or(false)) rows.push_back(&r);
    const auto output = [&](const TModelRow& r) {
      std::string text;
      for (size_t i = 0; i < columns.size(); ++i) text += (i > 0 ? "|" : "") + ColumnValue(r, columns[i]).Show();
      return text;
    };
    if (distinct) {
      std::set<std::string> seen;
      std::vector<const TModelRow*> kept;
      for (const TModelRow* r : rows)
        if (seen.insert(output(*r)).second) kept.push_back(r);
      rows = kept;
    }
    if (ordered)
      std::stable_sort(rows.begin(), rows.end(), [&](const TModelRow* a, const TModelRow* b) {
        for (const TSortKey& k : keys) {
          const int c = Compare(ColumnValue(*a, k.Kind), ColumnValue(*b, k.Kind));
          if (c != 0) return k.Descending ? c > 0 : c < 0;
        }
        return false;
      });
    TRows expected;
    for (const TModelRow* r : rows) expected.push_back(output(*r));
    if (count >= 0) {
      const size_t first = start > 0 ? static_cast<size_t>(start - 1) : 0;
      TRows range;
      for (size_t i = first; i < expected.size() && range.size() < static_cast<size_t>(count); ++i)
        range.push_back(expected[i]);
      expected = range;
    }

    // The operator.
    std::string query = std::string(distinct ? "DISTINCT " : "") + "cols";
    for (int c : columns) query += " " + std::to_string(c);
    if (where) query += " WHERE " + where->Text;
    for (const TSortKey& k : keys) query += " | " + std::to_string(k.Kind) + (k.Descending ? "d" : "");
    query += " TOP " + std::to_string(start) + "," + std::to_string(count) + (live ? " live" : "");
    SCOPED_TRACE("round " + std::to_string(round) + ": " + query);
    auto t = Table(u"T", WideString(), live);
    std::vector<TZDRSelectListItem> items;
    for (int c : columns) {
      if (c == ckGrpPlusOne)
        items.push_back(Computed("GRP + 1"));
      else if (c == ckIdTimesTwo)
        items.push_back(Computed("ID * 2"));
      else
        items.push_back(Column(ColumnNames[c]));
    }
    SelectList(*t, std::move(items), distinct);
    if (where) t->SetCondition(Condition(where->Text));
    if (ordered) OrderBy(*t, engineKeys);
    if (count >= 0) t->SetTop(start, count);
    Run(*t);
    TRows actual = Rows(*t);
    ASSERT_EQ(FieldNames(*t->GetResultDataSet()).size(), columns.size());
    if (!ordered) {
      // Without ORDER BY the order is the storage's: with a row range only
      // its size and its rows are certain.
      if (count >= 0) {
        TRows all;
        for (const TModelRow* r : rows) all.push_back(output(*r));
        const size_t first = start > 0 ? static_cast<size_t>(start - 1) : 0;
        const size_t size = first >= all.size() ? 0 : std::min(all.size() - first, static_cast<size_t>(count));
        ASSERT_EQ(actual.size(), size);
        std::multiset<std::string> pool(all.begin(), all.end());
        for (const std::string& row : actual) {
          auto it = pool.find(row);
          ASSERT_NE(it, pool.end()) << row;
          pool.erase(it);
        }
        continue;
      }
      std::sort(actual.begin(), actual.end());
      std::sort(expected.begin(), expected.end());
    }
    ASSERT_EQ(actual, expected);
  }
}

}  // namespace
}  // namespace algebra_test
