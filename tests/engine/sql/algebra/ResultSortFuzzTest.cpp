// The ORDER BY of a statement's own result, sorted once after the copy,
// against std::stable_sort of the same rows with the engine's comparisons:
// random rows of wide and ANSI texts (case pairs, accents, blanks, hyphens),
// integers, doubles and date-times with nulls and many ties; one to three
// keys, each ascending or descending and with or without case; the sort
// columns shown or only added for the sort; a row range on top. Every row
// carries its ID, so the whole order, ties included, is compared.
#include "AlgebraTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <random>

#include "platform/rtl/Unicode.h"

namespace algebra_test {
namespace {

unsigned ResultSortSeed() { return FuzzSeed(20261220u); }

int ResultSortRounds() { return static_cast<int>(EnvNumber("VX_RESULT_SORT_ROUNDS", 40)); }

struct TSortRow {
  Integer Id = 0;
  std::optional<WideString> Wide;
  std::optional<AnsiString> Ansi;
  std::optional<Integer> Number;
  std::optional<double> Real;
  std::optional<double> When;
};

enum TResultSortColumnKind { scWide, scAnsi, scNumber, scReal, scWhen, scId };
const char* const SortColumnNames[] = {"W", "A", "N", "F", "D", "ID"};

struct TResultSortKey {
  int Column;
  bool Descending;
  bool CaseInsensitive;
};

template <typename T>
int NullsFirstOrder(const std::optional<T>& A, const std::optional<T>& B, const std::function<int(const T&, const T&)>& Less) {
  if (!A || !B) return A.has_value() == B.has_value() ? 0 : (A ? 1 : -1);
  return Less(*A, *B);
}

int NumberOrder(double A, double B) { return A < B ? -1 : B < A ? 1 : 0; }

// The order of one key as the engine's comparisons give it; nulls first.
int CompareSortRows(const TSortRow& A, const TSortRow& B, const TResultSortKey& Key) {
  switch (Key.Column) {
    case scWide:
      return NullsFirstOrder<WideString>(A.Wide, B.Wide, [&](const WideString& x, const WideString& y) {
        return Key.CaseInsensitive ? WideCompareText(x, y) : WideCompareStr(x, y);
      });
    case scAnsi:
      return NullsFirstOrder<AnsiString>(A.Ansi, B.Ansi, [&](const AnsiString& x, const AnsiString& y) {
        return Key.CaseInsensitive ? AnsiCompareText(x, y) : AnsiCompareStr(x, y);
      });
    case scNumber:
      return NullsFirstOrder<Integer>(A.Number, B.Number, [](const Integer& x, const Integer& y) { return NumberOrder(x, y); });
    case scReal: return NullsFirstOrder<double>(A.Real, B.Real, [](const double& x, const double& y) { return NumberOrder(x, y); });
    case scWhen: return NullsFirstOrder<double>(A.When, B.When, [](const double& x, const double& y) { return NumberOrder(x, y); });
    default: return NumberOrder(A.Id, B.Id);
  }
}

class ResultSortFuzzTest : public AlgebraTest {
protected:
  std::mt19937 Random{ResultSortSeed()};
  std::vector<TSortRow> Model;

  int Pick(int Low, int High) { return std::uniform_int_distribution<int>(Low, High)(Random); }
  bool Chance(int Percent) { return Pick(1, 100) <= Percent; }

  WideString WideText() {
    static const WideString parts[] = {u"a", u"A", u"b", u"\u00E4", u"\u00C4", u" ", u"-", u"\u0436", u"\u0416", u"z"};
    WideString s;
    for (int n = Pick(0, 3); n > 0; --n) s += parts[Pick(0, 9)];
    return s;
  }
  AnsiString AnsiText() {
    static const char* const parts[] = {"a", "A", "b", "\xE4", "\xC4", " ", "-", "B", "z"};
    AnsiString s;
    for (int n = Pick(0, 3); n > 0; --n) s += parts[Pick(0, 8)];
    return s;
  }

  void MakeRandomTable() {
    MakeTable(u"S", {{u"ID", aftInteger},
                     {u"W", aftWideVarchar, 12},
                     {u"A", aftVarchar, 12},
                     {u"N", aftInteger},
                     {u"F", aftDouble},
                     {u"D", aftDateTime}});
    TZDRTable t(nullptr);
    t.SetDatabaseName(DbName);
    t.SetTableName(u"S");
    t.Open();
    const int count = Pick(0, 150);
    for (int i = 0; i < count; ++i) {
      TSortRow r;
      r.Id = i + 1;
      if (!Chance(12)) r.Wide = WideText();
      if (!Chance(12)) r.Ansi = AnsiText();
      if (!Chance(12)) r.Number = Pick(-3, 3);
      if (!Chance(12)) r.Real = Pick(-4, 4) / 4.0;
      if (!Chance(12)) r.When = 40000 + Pick(0, 8) / 4.0;
      // The engine stores an empty text as null.
      if (r.Wide && r.Wide->empty()) r.Wide.reset();
      if (r.Ansi && r.Ansi->empty()) r.Ansi.reset();
      t.Append();
      TZDRVariant v;
      v.SetAsInteger(r.Id);
      t.SetFieldVariant(v, 0, false);
      // A field left alone stays null.
      if (r.Wide) {
        TZDRVariant w;
        w.SetAsWideString(*r.Wide);
        t.SetFieldVariant(w, 1, false);
      }
      if (r.Ansi) {
        TZDRVariant a;
        a.SetAsString(*r.Ansi);
        t.SetFieldVariant(a, 2, false);
      }
      if (r.Number) {
        TZDRVariant n;
        n.SetAsInteger(*r.Number);
        t.SetFieldVariant(n, 3, false);
      }
      if (r.Real) {
        TZDRVariant f;
        f.SetAsDouble(*r.Real);
        t.SetFieldVariant(f, 4, false);
      }
      if (r.When) {
        TZDRVariant d;
        d.SetAsDateTime(*r.When);
        t.SetFieldVariant(d, 5, false);
      }
      t.Post();
      Model.push_back(r);
    }
    t.Close();
  }

  // The IDs of a result in its order.
  static std::vector<Integer> Ids(TZDRDataSet& DataSet) {
    std::vector<Integer> ids;
    TZDRVariant v;
    for (DataSet.First(); !DataSet.Eof(); DataSet.Next()) {
      DataSet.GetFieldVariant(v, 0, true, false);
      ids.push_back(v.GetAsInteger());
    }
    return ids;
  }
};

TEST_F(ResultSortFuzzTest, TheSortedCopyOrdersAsAStableSortWithTheEngineComparisons) {
  std::printf("result sort seed %u (replay with VX_ALGEBRA_FUZZ_SEED=%u)\n", ResultSortSeed(), ResultSortSeed());
  MakeRandomTable();
  // The rows in the order the table gives them without ORDER BY: the order
  // equal keys keep.
  auto plain = Table(u"S");
  Select(*plain, Column("ID"));
  Run(*plain);
  const std::vector<Integer> stored = Ids(*plain->GetResultDataSet());
  ASSERT_EQ(stored.size(), Model.size());
  for (int round = 0; round < ResultSortRounds(); ++round) {
    std::vector<TResultSortKey> keys;
    std::vector<TZDRSortKey> engineKeys;
    for (int n = Pick(1, 3); n > 0; --n) {
      const TResultSortKey key{Pick(0, 5), Chance(40), Chance(30)};
      keys.push_back(key);
      engineKeys.push_back(By(SortColumnNames[key.Column], key.Descending, key.CaseInsensitive));
    }
    // ID first, then the sort columns shown or not.
    const bool shown = Chance(50);
    Int64 start = -1;
    Int64 count = -1;
    if (Chance(25)) {
      count = Pick(0, 40);
      if (Chance(50)) start = Pick(1, 30);
    }
    std::string query = "ID";
    if (shown)
      for (const TResultSortKey& k : keys) query += std::string(",") + SortColumnNames[k.Column];
    query += " ORDER BY";
    for (const TResultSortKey& k : keys)
      query += std::string(" ") + SortColumnNames[k.Column] + (k.Descending ? " DESC" : "") +
               (k.CaseInsensitive ? " NOCASE" : "");
    query += " TOP " + std::to_string(start) + "," + std::to_string(count);
    SCOPED_TRACE("round " + std::to_string(round) + ": " + query);

    std::vector<const TSortRow*> rows;
    for (const Integer id : stored) rows.push_back(&Model[static_cast<size_t>(id - 1)]);
    std::stable_sort(rows.begin(), rows.end(), [&](const TSortRow* a, const TSortRow* b) {
      for (const TResultSortKey& k : keys) {
        const int c = CompareSortRows(*a, *b, k);
        if (c != 0) return k.Descending ? c > 0 : c < 0;
      }
      return false;
    });
    std::vector<Integer> expected;
    const size_t first = start > 0 ? static_cast<size_t>(start - 1) : 0;
    for (size_t i = first; i < rows.size() && (count < 0 || expected.size() < static_cast<size_t>(count)); ++i)
      expected.push_back(rows[i]->Id);

    auto t = Table(u"S");
    std::vector<TZDRSelectListItem> items;
    items.push_back(Column("ID"));
    if (shown)
      for (const TResultSortKey& k : keys) items.push_back(Column(SortColumnNames[k.Column]));
    SelectList(*t, std::move(items), false);
    OrderBy(*t, engineKeys);
    if (count >= 0) t->SetTop(start, count);
    Run(*t);
    ASSERT_EQ(Ids(*t->GetResultDataSet()), expected);
    // A sort column only added for the sort is not shown.
    if (!shown) ASSERT_EQ(FieldNames(*t->GetResultDataSet()).size(), 1u);
  }
}

}  // namespace
}  // namespace algebra_test
