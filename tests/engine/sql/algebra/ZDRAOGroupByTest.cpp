// GROUP BY, HAVING and the aggregates: groups cut where the key changes,
// every aggregate over groups, nulls and empty inputs, the grouped-column
// check, and COUNT(*) from the row count.
#include "AlgebraTestSupport.h"

#include "engine/sql/ExprNodeAggregated.h"
#include "engine/sql/algebra/ZDRAOGroupBy.h"

namespace algebra_test {
namespace {

class ZDRAOGroupByTest : public AlgebraTest {
protected:
  void SetUp() override {
    AlgebraTest::SetUp();
    MakeTable(u"S", {{u"G", aftVarchar, 5}, {u"N", aftInteger}, {u"T", aftVarchar, 10}, {u"D", aftDouble}});
    Insert(u"S", {{"b", 1, "pear", 1.0},
                  {"a", 5, "Fig", 2.0},
                  {"b", 2, "apple", TCell()},
                  {"a", 6, "fig", TCell()},
                  {"A", TCell(), "Kiwi", 4.5},
                  {"b", 2, "Apple", 3.0},
                  {"a", 7, "date", TCell()}});
    MakeTable(u"NONE", {{u"G", aftVarchar, 5}, {u"N", aftInteger}, {u"D", aftDouble}});
  }

  std::unique_ptr<TZDRAOGroupBy> Group(std::unique_ptr<TZDRAO> Child, const std::vector<std::string>& Names) {
    TZDRFields list;
    for (const std::string& n : Names) list.Add(Column(n));
    return std::make_unique<TZDRAOGroupBy>(nullptr, Names.empty() ? nullptr : &list, std::move(Child), nullptr);
  }

  // SELECT <items> FROM <table> [GROUP BY <names>] ORDER BY 1 when grouped.
  template <typename... TItems>
  TRows Query(const WideString& TableName, const std::vector<std::string>& GroupBy, TItems&&... Item) {
    auto g = Group(Table(TableName), GroupBy);
    Select(*g, std::forward<TItems>(Item)...);
    if (!GroupBy.empty()) OrderBy(*g, {ByNumber(1)});
    Run(*g);
    return Rows(*g);
  }
};

TEST_F(ZDRAOGroupByTest, AggregatesOverGroups) {
  EXPECT_EQ(Query(u"S", {"G"}, Column("G"), Computed("COUNT(*)"), Computed("COUNT(D)"), Computed("SUM(N)"),
                  Computed("MIN(N)"), Computed("MAX(N)")),
            (TRows{"a|3|1|18|5|7", "A|1|1|0|null|null", "b|3|2|5|1|2"}));
  // AVG of integers is their integer quotient; of doubles a double.
  EXPECT_EQ(Query(u"S", {"G"}, Column("G"), Computed("AVG(N)"), Computed("AVG(D)")),
            (TRows{"a|6|2", "A|null|4.5", "b|1|2"}));
}

TEST_F(ZDRAOGroupByTest, WithoutGroupByTheWholeInputIsOneGroup) {
  EXPECT_EQ(Query(u"S", {}, Computed("COUNT(*)"), Computed("SUM(N)"), Computed("COUNT(DISTINCT N)")),
            TRows{"7|23|5"});
  // Over no rows: one row, 0 and nulls.
  EXPECT_EQ(Query(u"NONE", {}, Computed("COUNT(*)"), Computed("SUM(N)"), Computed("AVG(N)"), Computed("MAX(D)")),
            TRows{"0|null|null|null"});
  // GROUP BY over no rows has no group, with or without aggregates.
  EXPECT_EQ(Query(u"NONE", {"G"}, Column("G")), TRows{});
  EXPECT_EQ(Query(u"NONE", {"G"}, Column("G"), Computed("COUNT(*)")), TRows{});
}

TEST_F(ZDRAOGroupByTest, TheSumOfNullsIsZeroOfTheArgumentsKind) {
  MakeTable(u"NULLS", {{u"G", aftInteger}, {u"N", aftInteger}, {u"D", aftDouble}});
  Insert(u"NULLS", {{1, TCell(), TCell()}, {1, TCell(), TCell()}, {2, 3, 1.5}});
  auto g = Group(Table(u"NULLS"), {"G"});
  Select(*g, Column("G"), Computed("SUM(N)"), Computed("SUM(D)"), Computed("COUNT(N)"));
  OrderBy(*g, {ByNumber(1)});
  Run(*g);
  EXPECT_EQ(Rows(*g), (TRows{"1|0|0|0", "2|3|1.5|1"}));
  TZDRAdvFieldDefs& defs = g->GetResultDataSet()->AdvFieldDefs();
  EXPECT_EQ(defs.GetItem(1)->FieldType, aftLargeInt);
  EXPECT_EQ(defs.GetItem(2)->FieldType, aftDouble);
  EXPECT_EQ(defs.GetItem(3)->FieldType, aftInteger);
}

TEST_F(ZDRAOGroupByTest, TextAggregates) {
  // Group keys compare with case, so "A" and "a" are two groups (the index
  // puts "a" before "A"). A group's rows are read as the sorted copy's index
  // has them, the newest of equal keys first: a's rows come as date, fig,
  // Fig. MIN and MAX ignore case, the first of values equal but for case
  // staying.
  EXPECT_EQ(Query(u"S", {"G"}, Column("G"), Computed("MIN(T)"), Computed("MAX(T)")),
            (TRows{"a|date|fig", "A|Kiwi|Kiwi", "b|Apple|pear"}));
  // GROUP_CONCAT in the order of its values' index, "," by default.
  EXPECT_EQ(Query(u"S", {"G"}, Column("G"), Computed("GROUP_CONCAT(T)"), Computed("GROUP_CONCAT(DESC T, ' / ')")),
            (TRows{"a|date,fig,Fig|Fig / fig / date", "A|Kiwi|Kiwi", "b|apple,Apple,pear|pear / Apple / apple"}));
  EXPECT_EQ(Query(u"S", {"G"}, Column("G"), Computed("GROUP_CONCAT(DISTINCT N)"), Computed("COUNT(DISTINCT N)")),
            (TRows{"a|5,6,7|3", "A|null|0", "b|1,2|2"}));
}

// The key of every kind of column cuts groups exactly where the value
// comparison sees a change: nulls form one group, a float's -0 and 0 are one
// value, text compares with case, large integers differ in their high bytes,
// a date's and a time's days and milliseconds. Rows are given oldest first;
// a group shows its last (oldest) row's key.
TEST_F(ZDRAOGroupByTest, AKeyOfEveryTypeCutsGroupsWhereItsValueChanges) {
  struct TKeyCase {
    const char* Name;
    Byte FieldType;
    Integer Size;
    std::vector<TCell> Keys;
    TRows Groups;  // key|COUNT(*)|MIN(N)|MAX(N), in key order
  };
  const std::vector<TKeyCase> cases = {
      {"integer", aftInteger, 0, {3, 1, TCell(), 3, -1, 1, TCell(), 0}, {"null|2|2|6", "-1|1|4|4", "0|1|7|7", "1|2|1|5", "3|2|0|3"}},
      {"small integer", aftSmallInt, 0, {2, -2, 2, TCell()}, {"null|1|3|3", "-2|1|1|1", "2|2|0|2"}},
      {"large integer, high bytes", aftLargeInt, 0,
       {1LL << 40, (1LL << 40) + 1, 1LL << 40, 1, (1LL << 40) + 256},
       {"1|1|3|3", "1099511627776|2|0|2", "1099511627777|1|1|1", "1099511628032|1|4|4"}},
      {"double: -0 and 0 are one value", aftDouble, 0, {0.0, -0.0, 1.5, TCell(), 1.5, -0.0},
       {"null|1|3|3", "0|3|0|5", "1.5|2|2|4"}},
      {"text with case", aftVarchar, 6, {"a", "A", "ab", TCell(), "a", "aB", "A"},
       {"null|1|3|3", "a|2|0|4", "A|2|1|6", "ab|1|2|2", "aB|1|5|5"}},
      {"wide text", aftWideVarchar, 4, {"xyz", "x", "xyz", "xy"}, {"x|1|1|1", "xy|1|3|3", "xyz|2|0|2"}},
      {"date", aftDate, 0, {"1/2/2024", "1/1/2024", TCell(), "1/2/2024"},
       {"null|1|2|2", "1/1/2024|1|1|1", "1/2/2024|2|0|3"}},
      // Keys of one, two and four bytes, with their sign or high bit set.
      {"short integer", aftShortInt, 0, {-1, 1, -1, TCell(), 127, -128},
       {"null|1|3|3", "-128|1|5|5", "-1|2|0|2", "1|1|1|1", "127|1|4|4"}},
      {"byte", aftByte, 0, {200, 1, 200, 255}, {"1|1|1|1", "200|2|0|2", "255|1|3|3"}},
      {"word: only the high byte differs", aftWord, 0, {65535, 1, 65535, 255}, {"1|1|1|1", "255|1|3|3", "65535|2|0|2"}},
      {"integer: only the high bytes differ", aftInteger, 0, {1, 65537, 1, 16777217},
       {"1|2|0|2", "65537|1|1|1", "16777217|1|3|3"}},
      {"large integer: only the high bytes differ", aftLargeInt, 0, {1, (1LL << 32) + 1, 1, (1LL << 48) + 1},
       {"1|2|0|2", "4294967297|1|1|1", "281474976710657|1|3|3"}},
      {"cardinal", aftCardinal, 0, {4000000000LL, 1, 4000000000LL, 4000000001LL},
       {"1|1|1|1", "4000000000|2|0|2", "4000000001|1|3|3"}},
      {"time: a second apart", aftTime, 0, {"10:00:00", "10:00:01", "10:00:00", TCell()},
       {"null|1|3|3", "10:00:00 AM|2|0|2", "10:00:01 AM|1|1|1"}},
      {"date and time: a second apart", aftDateTime, 0,
       {"1/2/2024 10:00:01", "1/2/2024 10:00:00", "1/2/2024 10:00:01", "1/1/2024 10:00:01"},
       {"1/1/2024 10:00:01 AM|1|3|3", "1/2/2024 10:00:00 AM|1|1|1", "1/2/2024 10:00:01 AM|2|0|2"}},
      {"logical", aftBoolean, 0, {1, 0, 1, TCell()}, {"null|1|3|3", "False|1|1|1", "True|2|0|2"}},
      {"single: -0 and 0 are one value", aftSingle, 0, {0.5, -0.0, 0.0, 0.5}, {"0|2|1|2", "0.5|2|0|3"}},
  };
  for (size_t n = 0; n < cases.size(); ++n) {
    const TKeyCase& c = cases[n];
    SCOPED_TRACE(c.Name);
    const WideString table = W("K" + std::to_string(n));
    MakeTable(table, {{u"K", c.FieldType, c.Size}, {u"N", aftInteger}});
    std::vector<TRow> rows;
    for (size_t i = 0; i < c.Keys.size(); ++i) rows.push_back({c.Keys[i], static_cast<int>(i)});
    Insert(table, rows);
    EXPECT_EQ(Query(table, {"K"}, Column("K"), Computed("COUNT(*)"), Computed("MIN(N)"), Computed("MAX(N)")), c.Groups);
  }
}

TEST_F(ZDRAOGroupByTest, HavingTestsEachGroup) {
  auto g = Group(Table(u"S"), {"G"});
  Select(*g, Column("G"), Computed("SUM(N)"));
  g->SetCondition(Condition("COUNT(*) > 1 AND SUM(N) < 10"));
  Run(*g);
  EXPECT_EQ(Rows(*g), TRows{"b|5"});
}

TEST_F(ZDRAOGroupByTest, OtherColumnsComeFromTheGroupsLastRow) {
  // The child is sorted by G, the newest of equal keys first: the last row
  // of a group is its oldest.
  EXPECT_EQ(Query(u"S", {"G"}, Column("G"), Computed("N + 0"), Computed("T")),
            (TRows{"a|5|Fig", "A|0|Kiwi", "b|1|pear"}));
}

TEST_F(ZDRAOGroupByTest, ErrorsOfTheArguments) {
  RaisedZDRError([&] { Query(u"S", {"G"}, Column("G"), Computed("SUM(T)")); }, 30132);
  const AnsiString avg = RaisedZDRError([&] { Query(u"S", {"G"}, Column("G"), Computed("AVG(T)")); }, 30133);
  EXPECT_NE(avg.find("Not numeric argument in numeric operator 'AVG'"), std::string::npos) << avg;

  TZDRExpression owner(nullptr, nullptr);
  TZDRExprNodeAggregated distinctWithout(&owner, ocAggregateCount, nullptr, true, false);
  const AnsiString none = RaisedZDRError([&] { distinctWithout.ResetAggregate(); }, 11338);
  EXPECT_NE(none.find("Error - no children in expression node"), std::string::npos) << none;
  TZDRExprNodeAggregated unknown(&owner, ocAbs, nullptr, false, false);
  RaisedZDRError([&] { unknown.Accumulate(1); }, 30134);
}

TEST_F(ZDRAOGroupByTest, APlainColumnMustBeAGroupColumnAsWritten) {
  const AnsiString message =
      RaisedZDRError([&] { Query(u"S", {"G"}, Column("G"), Column("N")); }, 10342);
  EXPECT_NE(message.find("Table name = '', Field name = 'N'"), std::string::npos) << message;
  RaisedZDRError([&] { Query(u"S", {}, Column("G"), Computed("COUNT(*)")); }, 10342);
  RaisedZDRError([&] { Query(u"S", {"NOPE"}, Column("G")); }, 10343);

  // With FROM S AS X GROUP BY G: X.G and S.G pass, an unqualified G does
  // not; without the alias it does.
  for (const auto& [qualifier, passes] : {std::pair{"X", true}, std::pair{"S", true}, std::pair{"", false}}) {
    auto g = Group(Table(u"S", u"X"), {"G"});
    if (passes) {
      Select(*g, Column("G", qualifier));
      OrderBy(*g, {ByNumber(1)});
      Run(*g);
      EXPECT_EQ(Rows(*g), (TRows{"a", "A", "b"})) << qualifier;
    } else {
      RaisedZDRError([&, q = qualifier] { Select(*g, Column("G", q)); }, 10342);
    }
  }
}

// A table operator that counts the rows its parent reads from it.
class TGroupCountingTable : public TZDRAOTable {
public:
  using TZDRAOTable::TZDRAOTable;
  void First() override {
    TZDRAOTable::First();
    ++*Reads;
  }
  void Next() override {
    TZDRAOTable::Next();
    ++*Reads;
  }
  // Outside: the child goes with the complete result.
  Integer* Reads = nullptr;
};

TEST_F(ZDRAOGroupByTest, CountAllAloneReadsTheRowCountInsteadOfTheRows) {
  struct TCase {
    const char* Item;
    bool CountOnly;
    const char* Value;
    Integer Reads;
  };
  const TCase cases[] = {
      {"COUNT(*)", true, "7", 1},
      {"COUNT(*) * 2 + 1", true, "15", 1},
      // Another aggregate needs the rows.
      {"COUNT(*) + SUM(N)", false, "30", 8},
  };
  for (const TCase& c : cases) {
    auto child = std::make_unique<TGroupCountingTable>(nullptr, false, false, false, nullptr, WideString(), WideString(),
                                                  u"S", "", DbName, nullptr);
    Integer reads = 0;
    child->Reads = &reads;
    auto g = Group(std::move(child), {});
    Select(*g, Computed(c.Item));
    EXPECT_EQ(g->CountOnly, c.CountOnly) << c.Item;
    Run(*g);
    EXPECT_EQ(Rows(*g), TRows{c.Value}) << c.Item;
    EXPECT_EQ(reads, c.Reads) << c.Item;
  }
}

}  // namespace
}  // namespace algebra_test
