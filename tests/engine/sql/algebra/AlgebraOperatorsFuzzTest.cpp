// Random joins, set operations and groupings over random tables against a
// model that computes the same query over the rows in memory: every join
// kind on integer or text keys, with or without an index on either side (a
// case-insensitive one among them) and WHERE conditions pushed down by the
// join's kind; UNION, INTERSECT and EXCEPT with and without ALL over rows
// with duplicates and nulls; GROUP BY with every aggregate and HAVING.
#include "AlgebraModel.h"
#include "AlgebraTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>

#include "engine/sql/ConditionAnalysis.h"
#include "engine/sql/algebra/ZDRAOGroupBy.h"
#include "engine/sql/algebra/ZDRAOJoin.h"
#include "engine/sql/algebra/ZDRAOUnion.h"

namespace algebra_test {
namespace {

// The fixture's generator starts from this value and each test prints it by calling again, so
// repeated calls in a run have to agree for the printed seed to replay that run.
unsigned OperatorsSeed() { return FuzzSeed(20261218u); }

// The number of rounds a test runs. A value of 0, also the fallback when the variable is missing,
// selects the caller's Default; 300 gives 30 rounds.
int Rounds(int Default) {
  // VX_ALGEBRA_FUZZ_ROUNDS is sized for the plain fuzz test; a round here does about ten of its rounds' work.
  const unsigned rounds = EnvNumber("VX_ALGEBRA_FUZZ_ROUNDS", 0);
  // The division rounds down, so 25 gives 2 rounds and 7 would give 0; the lower bound of 1 keeps
  // a small setting from skipping the test's loop altogether.
  return rounds == 0 ? Default : std::max(1, static_cast<int>(rounds / 10));
}

// Builds the text form in which model rows are compared with the operator's rows, so the separator
// and the way a null shows must agree with what Rows returns. The set operation model also uses it
// as a row's identity, which works because no generated text contains "|" or equals "null".
std::string Join(const std::vector<TValue>& Values) {
  std::string text;
  for (size_t i = 0; i < Values.size(); ++i) text += (i > 0 ? "|" : "") + Values[i].Show();
  return text;
}

// A condition as SQL text and as a function of a row. The engine's
// comparisons are never null: one that meets a null is False, "<>" True.
template <typename TRowType>
struct TOperatorCondition {
  // The engine parses Text while the model calls Eval, so a change to one needs the same change in
  // the other.
  std::string Text;
  // A plain bool is enough here because the conditions below never evaluate to null, which lets
  // NOT, AND and OR be the C++ operators.
  std::function<bool(const TRowType&)> Eval;
};

// GoogleTest builds a new fixture for each test, so each test starts its generator from the seed
// again and its data does not depend on which tests ran before. Within a test, all choices come
// from this one sequence: adding, removing or reordering a draw changes everything drawn after it
// for the same seed.
class AlgebraOperatorsFuzzTest : public AlgebraTest {
protected:
  std::mt19937 Random{OperatorsSeed()};

  // Both bounds are included and Low must not exceed High. How the distribution maps the
  // generator's output is up to the standard library, so a seed is sure to replay only with the
  // same library.
  int Pick(int Low, int High) { return std::uniform_int_distribution<int>(Low, High)(Random); }
  // Draws from 1 to 100, so 0 percent never holds and 100 percent always does; RandomText(0)
  // relies on this to give a text that is not null.
  bool Chance(int Percent) { return Pick(1, 100) <= Percent; }

  // Text values that differ only by case, and a null now and then.
  TValue RandomText(int NullPercent) {
    static const char* const texts[] = {"a", "A", "b", "ab", "B"};
    if (Chance(NullPercent)) return TValue();
    return TValue::Of(std::string(texts[Pick(0, 4)]));
  }
  // Gives 0 to High inclusive, that is High + 1 different numbers. A small High against the number
  // of rows makes values repeat.
  TValue RandomInt(int High, int NullPercent) {
    if (Chance(NullPercent)) return TValue();
    return TValue::Of(Pick(0, High));
  }

  // Builds a random condition tree whose Text and Eval grow together. Depth bounds the nesting:
  // from 2, a condition has at most four leaves, as in (p AND q) OR (r AND s). The parentheses
  // around each operand make the parsed text group as the Eval tree does, whatever the operators'
  // precedence.
  template <typename TRowType>
  TOperatorCondition<TRowType> Combine(std::vector<TOperatorCondition<TRowType>> Choices, int Depth) {
    // Choices must not be empty, or the upper bound of the draw would be -1.
    if (Depth == 0 || Chance(50)) return Choices[static_cast<size_t>(Pick(0, static_cast<int>(Choices.size()) - 1))];
    const int kind = Pick(0, 2);
    if (kind == 2) {
      TOperatorCondition<TRowType> inner = Combine(Choices, Depth - 1);
      // The inner function is copied into the new one, since inner itself ends with this block.
      // Negating is exact for nulls too: with a null K, "K <> 3" is true and its NOT is false.
      return {"NOT (" + inner.Text + ")", [e = inner.Eval](const TRowType& r) { return !e(r); }};
    }
    // Declarators in one declaration are initialized from left to right, so a makes its draws
    // before b. As two arguments of one call their order would be open, and a seed could give
    // another condition with another compiler.
    TOperatorCondition<TRowType> a = Combine(Choices, Depth - 1), b = Combine(Choices, Depth - 1);
    if (kind == 0)
      return {"(" + a.Text + ") AND (" + b.Text + ")",
              [x = a.Eval, y = b.Eval](const TRowType& r) { return x(r) && y(r); }};
    return {"(" + a.Text + ") OR (" + b.Text + ")",
            [x = a.Eval, y = b.Eval](const TRowType& r) { return x(r) || y(r); }};
  }

  // Sorts its own copies and compares whole lists, so order does not matter but the number of
  // equal rows does. The expectation is not fatal; the callers check HasFailure to end their loop.
  static void ExpectSameRows(TRows Actual, TRows Expected) {
    std::sort(Actual.begin(), Actual.end());
    std::sort(Expected.begin(), Expected.end());
    EXPECT_EQ(Actual, Expected);
  }
};

// ---- joins ------------------------------------------------------------------------------

// A row of the join: the left row's ID, K, NAME and the right row's RID, LK,
// V, each side null where it has no partner.
struct TJoinRow {
  // A default TValue is null, so an empty initializer for a field gives the padding of an outer
  // join. The model also keeps its source rows in this type, with the other side's three fields
  // left null.
  TValue Id, K, Name, Rid, Lk, V;
};

// Makes one comparison of a column with a constant. Column and Member have to mean the same
// column, and Constant must be a value of that column's type and not null, because Eval picks text
// or integer comparison by the row's value alone.
TOperatorCondition<TJoinRow> Compare(const std::string& Column, const char* Op, const TValue& Constant,
                             TValue TJoinRow::*Member) {
  // A std::string copy lets the function below compare the operator by content and keeps it valid
  // after the call returns.
  const std::string op = Op;
  const std::string constant = Constant.IsText ? "'" + Constant.Text + "'" : Constant.Show();
  return {Column + " " + op + " " + constant, [op, Constant, Member](const TJoinRow& r) {
            const TValue& v = r.*Member;
            // Decided before any comparison, since a null value still holds the default 0 or empty
            // text and would otherwise compare as that.
            if (v.Null) return op == "<>";
            // Only the sign counts. Texts compare by character code, so "B" is less than "a" and
            // "a" differs from "A".
            const int c = v.IsText ? v.Text.compare(Constant.Text) : (v.Int < Constant.Int ? -1 : v.Int > Constant.Int);
            if (op == "=") return c == 0;
            if (op == "<>") return c != 0;
            if (op == ">") return c > 0;
            // Whatever operator was not handled above is evaluated as "<", so a new one needs its
            // own line before this.
            return c < 0;
          }};
}

TEST_F(AlgebraOperatorsFuzzTest, JoinsMatchTheModel) {
  std::printf("algebra operators fuzz seed %u (replay with VX_ALGEBRA_FUZZ_SEED=%u)\n", OperatorsSeed(), OperatorsSeed());
  for (int round = 0; round < Rounds(12); ++round) {
    // The round number in the names gives each round its own tables, as the test does not drop
    // those of earlier rounds.
    const std::string l = "L" + std::to_string(round), r = "R" + std::to_string(round);
    // The tables and their indexes.
    const bool leftKeyIndex = Chance(40), rightKeyIndex = Chance(50), rightTextIndex = Chance(50);
    // Drawn even when the right table gets no text index; it then has no effect beyond showing in
    // the trace.
    const bool rightTextNoCase = Chance(50), leftTextIndex = Chance(30);
    std::vector<TIndex> leftIndexes, rightIndexes;
    if (leftKeyIndex) leftIndexes.push_back({u"BY_K", u"K"});
    if (leftTextIndex) leftIndexes.push_back({u"BY_NAME", u"NAME"});
    if (rightKeyIndex) rightIndexes.push_back({u"BY_LK", u"LK"});
    // The case-insensitive index may find "A" when looking for "a", but the model's keys match
    // with case. A join through this index must still not pair the two.
    if (rightTextIndex) rightIndexes.push_back({u"BY_V", u"V", WideString(), rightTextNoCase ? u"V" : WideString()});
    MakeTable(W(l), {{u"ID", aftInteger}, {u"K", aftInteger}, {u"NAME", aftVarchar, 5}}, leftIndexes);
    MakeTable(W(r), {{u"RID", aftInteger}, {u"LK", aftInteger}, {u"V", aftVarchar, 5}}, rightIndexes);
    std::vector<TJoinRow> lefts, rights;
    std::vector<TRow> rows;
    for (int i = 0, n = Pick(0, 12); i < n; ++i) {
      // Up to twelve rows share five key numbers and five texts, so keys repeat and one row can
      // have several partners. Braced initializers are evaluated from left to right, which keeps
      // the draws in a fixed order.
      lefts.push_back({TValue::Of(i + 1), RandomInt(4, 15), RandomText(15), {}, {}, {}});
      rows.push_back({lefts.back().Id.Cell(), lefts.back().K.Cell(), lefts.back().Name.Cell()});
    }
    Insert(W(l), rows);
    // The buffer is reused; without this the left table's rows would be inserted into the right
    // table as well.
    rows.clear();
    for (int i = 0, n = Pick(0, 12); i < n; ++i) {
      // Right IDs run from 100 and left IDs from 1, so a value taken from the wrong side shows in
      // the result.
      rights.push_back({{}, {}, {}, TValue::Of(100 + i), RandomInt(4, 15), RandomText(15)});
      rows.push_back({rights.back().Rid.Cell(), rights.back().Lk.Cell(), rights.back().V.Cell()});
    }
    Insert(W(r), rows);

    // The join: its kind, its keys and its WHERE.
    static const Byte kinds[] = {jkInner, jkLeftOuter, jkRightOuter, jkFullOuter, jkCross};
    const Byte kind = kinds[Pick(0, 4)];
    const int keys = kind == jkCross ? 0 : Pick(0, 2);  // K = LK, NAME = V, or both
    std::optional<TOperatorCondition<TJoinRow>> where;
    if (Chance(60)) {
      // All eight conditions are built, and their constants drawn, before Combine picks among
      // them. They cover each side alone and, with "K < LK", both at once. "LK IS NULL" also holds
      // for a left row padded for lack of a partner, so in a left join testing it on the right
      // table's rows beforehand would give a different result.
      std::vector<TOperatorCondition<TJoinRow>> choices = {
          Compare("ID", ">", TValue::Of(Pick(0, 8)), &TJoinRow::Id),
          Compare("NAME", "=", RandomText(0), &TJoinRow::Name),
          Compare("K", "<>", TValue::Of(Pick(0, 4)), &TJoinRow::K),
          Compare("RID", "<", TValue::Of(100 + Pick(0, 8)), &TJoinRow::Rid),
          Compare("V", "<>", RandomText(0), &TJoinRow::V),
          Compare("LK", ">", TValue::Of(Pick(0, 4)), &TJoinRow::Lk),
          {"LK IS NULL", [](const TJoinRow& j) { return j.Lk.Null; }},
          {"K < LK", [](const TJoinRow& j) { return !j.K.Null && !j.Lk.Null && j.K.Int < j.Lk.Int; }},
      };
      where = Combine(choices, 2);
    }

    // The model.
    const auto matches = [&](const TJoinRow& a, const TJoinRow& b) {
      if (kind == jkCross) return true;
      // Matches is false when either value is null, so a null key finds no partner, and an outer
      // join that keeps its side returns the row padded.
      const bool byKey = a.K.Matches(b.Lk), byText = a.Name.Matches(b.V);
      return keys == 0 ? byKey : keys == 1 ? byText : byKey && byText;
    };
    std::vector<TJoinRow> joined;
    // Marks right rows by their index in rights. They can be judged unmatched only after the loop
    // over all left rows has ended, since the last left row may still be a partner.
    std::vector<bool> rightMatched(rights.size(), false);
    for (const TJoinRow& a : lefts) {
      bool matched = false;
      for (size_t i = 0; i < rights.size(); ++i) {
        const TJoinRow& b = rights[i];
        if (!matches(a, b)) continue;
        matched = true;
        rightMatched[i] = true;
        joined.push_back({a.Id, a.K, a.Name, b.Rid, b.Lk, b.V});
      }
      // Left rows are padded at once, because their search over the right side is complete here.
      if (!matched && (kind == jkLeftOuter || kind == jkFullOuter)) joined.push_back({a.Id, a.K, a.Name, {}, {}, {}});
    }
    if (kind == jkRightOuter || kind == jkFullOuter)
      for (size_t i = 0; i < rights.size(); ++i)
        if (!rightMatched[i]) joined.push_back({{}, {}, {}, rights[i].Rid, rights[i].Lk, rights[i].V});
    TRows expected;
    // WHERE is applied to finished rows, padding included. That is the result the pushed-down
    // conditions have to reproduce. The four values stand in the order of the operator's select
    // list below.
    for (const TJoinRow& j : joined)
      if (!where || where->Eval(j)) expected.push_back(Join({j.Id, j.Name, j.Rid, j.V}));

    // The operator.
    std::string query = l + " " + std::to_string(kind) + " join " + r + " keys " + std::to_string(keys) +
                        " indexes " + std::to_string(leftKeyIndex) + std::to_string(leftTextIndex) +
                        std::to_string(rightKeyIndex) + std::to_string(rightTextIndex) +
                        std::to_string(rightTextNoCase);
    if (where) query += " WHERE " + where->Text;
    SCOPED_TRACE("round " + std::to_string(round) + ": " + query);
    // The join receives only the addresses of these lists. Being declared before it, they are
    // destroyed after it.
    TZDRFields leftFields, rightFields;
    // Each call adds one key pair at the same position of both lists, so the lists stay equally
    // long and in step.
    const auto add = [&](const std::string& LeftName, const std::string& RightName) {
      TZDRSelectListItem a, b;
      a.TableName = W(l);
      a.FieldName = W(LeftName);
      b.TableName = W(r);
      b.FieldName = W(RightName);
      leftFields.Add(std::move(a));
      rightFields.Add(std::move(b));
    };
    // keys 0 adds only this pair, 1 only the next one and 2 both, which mirrors the model's
    // matches.
    if (kind != jkCross && keys != 1) add("K", "LK");
    if (kind != jkCross && keys != 0) add("NAME", "V");
    const bool listed = kind != jkCross;
    // The right side comes before the left one here, in the field lists as in the tables. Swapping
    // just one of these pairs would set keys against the wrong table, and swapping both would turn
    // a left join into a right one.
    auto join = std::make_unique<TZDRAOJoin>(nullptr, listed ? &rightFields : nullptr,
                                             listed ? &leftFields : nullptr, false, kind, Table(W(r)), Table(W(l)),
                                             nullptr);
    if (where) {
      // This is the only way WHERE reaches the join, so it has to happen once the join has its two
      // tables and before Run.
      auto condition = Condition(where->Text);
      PushDownConditions(*condition, join.get(), false, false);
    }
    // K and LK are left out although keys and conditions use them, so the operator has to evaluate
    // columns that it does not return.
    Select(*join, Column("ID"), Column("NAME"), Column("RID"), Column("V"));
    Run(*join);
    ExpectSameRows(Rows(*join), expected);
    // Stops at the first round that fails, so its trace is not followed by failures of later
    // rounds.
    if (HasFailure()) return;
  }
}

// ---- set operations --------------------------------------------------------------------

TEST_F(AlgebraOperatorsFuzzTest, SetOperationsMatchTheModel) {
  std::printf("algebra operators fuzz seed %u (replay with VX_ALGEBRA_FUZZ_SEED=%u)\n", OperatorsSeed(), OperatorsSeed());
  for (int round = 0; round < Rounds(15); ++round) {
    const std::string a = "A" + std::to_string(round), b = "B" + std::to_string(round);
    // Few distinct values, so that rows repeat within and across the sides.
    const auto fill = [&](const std::string& Name, const WideString& Number, Integer TextSize, int Count) {
      // The number column has a different name on each side and NAME a different size, so the
      // operator has to pair the columns by position and accept unequal text widths.
      MakeTable(W(Name), {{Number, aftInteger}, {u"NAME", aftVarchar, TextSize}});
      std::vector<std::vector<TValue>> values;
      std::vector<TRow> rows;
      for (int i = 0; i < Count; ++i) {
        // Three numbers or null and five texts or null give at most 24 different rows, and only 4
        // when the number alone is compared.
        values.push_back({RandomInt(2, 15), RandomText(15)});
        rows.push_back({values.back()[0].Cell(), values.back()[1].Cell()});
      }
      Insert(W(Name), rows);
      return values;
    };
    // Sides of equal size now and then: which side INTERSECT probes turns
    // on their sizes.
    const int leftCount = Pick(0, 10), rightCount = Chance(30) ? leftCount : Pick(0, 10);
    const auto left = fill(a, u"X", 5, leftCount), right = fill(b, u"Y", 8, rightCount);
    static const Byte kinds[] = {skUnion, skIntersect, skExcept};
    const Byte kind = kinds[Pick(0, 2)];
    const bool all = Chance(50);
    const bool both = Chance(70);  // both columns, or the number only

    // The model: a row is its values' text, nulls equal to nulls.
    const auto shown = [&](const std::vector<TValue>& Row) { return both ? Join(Row) : Row[0].Show(); };
    // Multisets keep repeated rows, which the variants with ALL need, and count gives the lookup
    // in the other side.
    std::multiset<std::string> leftRows, rightRows;
    for (const auto& row : left) leftRows.insert(shown(row));
    for (const auto& row : right) rightRows.insert(shown(row));
    TRows expected;
    if (kind == skUnion) {
      expected.assign(leftRows.begin(), leftRows.end());
      expected.insert(expected.end(), rightRows.begin(), rightRows.end());
    } else if (kind == skIntersect) {
      // The side with fewer rows is read into the hash; the other is probed
      // and gives each of its rows found there (the left one on a tie of
      // sizes is the hashed side).
      const bool leftProbes = right.size() < left.size();
      // With left 1, 1, 2 and right 1, 2 the left side probes and ALL gives 1, 1, 2. With left 1,
      // 1 and right 1, 2 the sizes tie, the right side probes and the result is a single 1.
      // Repeats thus follow the probing side and not the smaller count of the two.
      const auto& probe = leftProbes ? leftRows : rightRows;
      const auto& other = leftProbes ? rightRows : leftRows;
      for (const std::string& row : probe)
        if (other.count(row) > 0) expected.push_back(row);
    } else {
      // Every left row that the right side lacks entirely.
      for (const std::string& row : leftRows)
        if (rightRows.count(row) == 0) expected.push_back(row);
    }
    // Duplicates are dropped last for all three kinds. For left 1, 1, 2 and right 2, EXCEPT ALL
    // expects 1, 1 and plain EXCEPT a single 1.
    if (!all) {
      std::set<std::string> distinct(expected.begin(), expected.end());
      expected.assign(distinct.begin(), distinct.end());
    }

    SCOPED_TRACE("round " + std::to_string(round) + ": " + a + " " + std::to_string(kind) + (all ? " all " : " ") + b +
                 (both ? " two columns" : " one column"));
    const auto from = [&](const std::string& Name, const char* Number) {
      auto t = Table(W(Name));
      if (both)
        Select(*t, Column(Number), Column("NAME"));
      else
        Select(*t, Column(Number));
      return t;
    };
    // The third argument asks for distinct rows, hence the negation. The right side again comes
    // before the left, which matters most for EXCEPT, where swapping them changes the result.
    auto set = std::make_unique<TZDRAOUnion>(nullptr, nullptr, !all, false, kind, from(b, "Y"), from(a, "X"), nullptr);
    Run(*set);
    ExpectSameRows(Rows(*set), expected);
    if (HasFailure()) return;
  }
}

// ---- grouping ---------------------------------------------------------------------------

struct TGroupRow {
  TValue G, N;
};

// An aggregate as select-list text and as a function of a group's rows.
struct TAggregate {
  std::string Text;
  // Receives pointers to a group's rows. The list is empty when a query without GROUP BY has no
  // rows left, so each function has to handle that.
  std::function<TValue(const std::vector<const TGroupRow*>&)> Eval;
};

// Drops nulls and always sorts: MIN and MAX take the ends, GROUP_CONCAT the order, and std::unique
// removes only adjacent repeats. 3, null, 1, 3 gives 1, 3, 3, or 1, 3 when distinct.
std::vector<long long> Numbers(const std::vector<const TGroupRow*>& Rows, bool Distinct) {
  std::vector<long long> values;
  for (const TGroupRow* r : Rows)
    if (!r->N.Null) values.push_back(r->N.Int);
  std::sort(values.begin(), values.end());
  if (Distinct) values.erase(std::unique(values.begin(), values.end()), values.end());
  return values;
}

// Builds thirteen aggregates: the five listed first, then SUM and AVG with and without DISTINCT,
// and four forms of GROUP_CONCAT. Since a test picks them by index, changing the list changes
// which ones a seed selects.
std::vector<TAggregate> Aggregates() {
  using TRowsOf = std::vector<const TGroupRow*>;
  std::vector<TAggregate> list = {
      {"COUNT(*)", [](const TRowsOf& R) { return TValue::Of(static_cast<long long>(R.size())); }},
      {"COUNT(N)", [](const TRowsOf& R) { return TValue::Of(static_cast<long long>(Numbers(R, false).size())); }},
      {"COUNT(DISTINCT N)",
       [](const TRowsOf& R) { return TValue::Of(static_cast<long long>(Numbers(R, true).size())); }},
      {"MIN(N)",
       [](const TRowsOf& R) {
         const auto v = Numbers(R, false);
         return v.empty() ? TValue() : TValue::Of(v.front());
       }},
      {"MAX(N)",
       [](const TRowsOf& R) {
         const auto v = Numbers(R, false);
         return v.empty() ? TValue() : TValue::Of(v.back());
       }},
  };
  for (const bool distinct : {false, true}) {
    const std::string d = distinct ? "DISTINCT " : "";
    // SUM of only nulls is 0, over no rows null.
    list.push_back({"SUM(" + d + "N)", [distinct](const TRowsOf& R) {
                      if (R.empty()) return TValue();
                      long long sum = 0;
                      for (long long v : Numbers(R, distinct)) sum += v;
                      return TValue::Of(sum);
                    }});
    // AVG of integers is their integer quotient.
    list.push_back({"AVG(" + d + "N)", [distinct](const TRowsOf& R) {
                      const auto v = Numbers(R, distinct);
                      // Covers a group without rows and one with only nulls, and keeps the
                      // division below from a zero count. Otherwise 1, 1, 5 averages to 7 / 3 = 2,
                      // and with DISTINCT to 6 / 2 = 3.
                      if (v.empty()) return TValue();
                      long long sum = 0;
                      for (long long x : v) sum += x;
                      return TValue::Of(sum / static_cast<long long>(v.size()));
                    }});
  }
  // The descending forms also carry an explicit separator, so both options are tested together.
  // For 1, 3, 3 the plain form gives "1,3,3", and the descending one with DISTINCT gives "3;1".
  for (const bool descending : {false, true})
    for (const bool distinct : {false, true}) {
      const std::string separator = descending ? ";" : ",";
      std::string text = std::string("GROUP_CONCAT(") + (distinct ? "DISTINCT " : "") + (descending ? "DESC " : "") +
                         "N" + (descending ? ", ';'" : "") + ")";
      // Captures by copy, because the separator and both flags end with the loop while the
      // function lives on in the list.
      list.push_back({text, [=](const TRowsOf& R) {
                        auto v = Numbers(R, distinct);
                        if (v.empty()) return TValue();
                        if (descending) std::reverse(v.begin(), v.end());
                        std::string joined;
                        for (size_t i = 0; i < v.size(); ++i) joined += (i > 0 ? separator : "") + std::to_string(v[i]);
                        return TValue::Of(joined);
                      }});
    }
  return list;
}

TEST_F(AlgebraOperatorsFuzzTest, GroupingsMatchTheModel) {
  std::printf("algebra operators fuzz seed %u (replay with VX_ALGEBRA_FUZZ_SEED=%u)\n", OperatorsSeed(), OperatorsSeed());
  const std::vector<TAggregate> aggregates = Aggregates();
  for (int round = 0; round < Rounds(15); ++round) {
    const std::string s = "S" + std::to_string(round);
    MakeTable(W(s), {{u"G", aftVarchar, 5}, {u"N", aftInteger}}, Chance(30) ? std::vector<TIndex>{{u"BY_G", u"G"}}
                                                                            : std::vector<TIndex>{});
    std::vector<TGroupRow> model;
    std::vector<TRow> rows;
    for (int i = 0, n = Pick(0, 14); i < n; ++i) {
      model.push_back({RandomText(10), RandomInt(6, 20)});
      rows.push_back({model.back().G.Cell(), model.back().N.Cell()});
    }
    Insert(W(s), rows);

    const bool grouped = Chance(70);
    std::vector<size_t> chosen;
    // Each aggregate is drawn on its own, so the same one can appear twice in a select list.
    for (int i = 0, n = Pick(1, 4); i < n; ++i) chosen.push_back(static_cast<size_t>(Pick(0, int(aggregates.size()) - 1)));
    // WHERE on the rows, HAVING on the groups.
    std::optional<int> whereAbove, havingCount;
    if (Chance(30)) whereAbove = Pick(0, 5);
    // HAVING is tried only with GROUP BY. A threshold of 0 removes nothing, since a group exists
    // only once it has a row.
    if (grouped && Chance(40)) havingCount = Pick(0, 3);

    // The model: groups by G with case, nulls in one group.
    std::map<std::string, std::vector<const TGroupRow*>> groups;
    // Keeps the real key beside the map's text key, so the null group is shown as a null and not
    // by its marker.
    std::map<std::string, TValue> keys;
    std::vector<const TGroupRow*> all;
    for (const TGroupRow& r : model) {
      // A null N fails the condition, as "N > x" is false for it in the engine.
      if (whereAbove && (r.N.Null || r.N.Int <= *whereAbove)) continue;
      all.push_back(&r);
      // The marker starts with a control character that no generated text contains, so nulls form
      // a group of their own. The map compares exactly, which keeps "a" and "A" apart.
      const std::string key = r.G.Null ? std::string("\x01null") : r.G.Text;
      groups[key].push_back(&r);
      keys[key] = r.G;
    }
    TRows expected;
    // The key, if there is one, comes first and the aggregates follow in the order chosen, just as
    // the operator's select list is filled below.
    const auto output = [&](const std::vector<const TGroupRow*>& Rows, const TValue* Key) {
      std::vector<TValue> values;
      if (Key != nullptr) values.push_back(*Key);
      for (size_t c : chosen) values.push_back(aggregates[c].Eval(Rows));
      return Join(values);
    };
    if (grouped) {
      for (const auto& [key, members] : groups)
        if (!havingCount || static_cast<int>(members.size()) > *havingCount)
          expected.push_back(output(members, &keys[key]));
    } else {
      // Without GROUP BY there is exactly one row, even if WHERE left nothing: COUNT(*) then shows
      // 0 and SUM(N) null. With GROUP BY, no rows give no groups and an empty result.
      expected.push_back(output(all, nullptr));
    }

    std::string query = "SELECT";
    if (grouped) query += " G";
    for (size_t c : chosen) query += " " + aggregates[c].Text;
    query += " FROM " + s;
    if (whereAbove) query += " WHERE N > " + std::to_string(*whereAbove);
    if (grouped) query += " GROUP BY G";
    if (havingCount) query += " HAVING COUNT(*) > " + std::to_string(*havingCount);
    SCOPED_TRACE("round " + std::to_string(round) + ": " + query);
    auto child = Table(W(s));
    // WHERE belongs to the child table, so rows are gone before they are grouped. It has to be set
    // here, as child is moved into the operator below.
    if (whereAbove) child->SetCondition(Condition("N > " + std::to_string(*whereAbove)));
    // Filled in either case but passed only when grouping; a null pointer requests the single
    // overall group. It is declared before the operator that gets its address and so outlives it.
    TZDRFields list;
    list.Add(Column("G"));
    auto group = std::make_unique<TZDRAOGroupBy>(nullptr, grouped ? &list : nullptr, std::move(child), nullptr);
    std::vector<TZDRSelectListItem> items;
    if (grouped) items.push_back(Column("G"));
    for (size_t c : chosen) items.push_back(Computed(aggregates[c].Text));
    SelectList(*group, std::move(items), false);
    // Set on the grouping operator, so it tests finished groups. COUNT(*) need not be among the
    // chosen aggregates, so the operator may have to compute it for this condition alone.
    if (havingCount) group->SetCondition(Condition("COUNT(*) > " + std::to_string(*havingCount)));
    Run(*group);
    ExpectSameRows(Rows(*group), expected);
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace algebra_test
