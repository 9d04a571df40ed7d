// The operator base over a table operator: name resolution through tables,
// aliases and "*", the names of output columns, and the execution of a
// root: materialisation, ORDER BY, DISTINCT, TOP with a start row, SELECT
// ... INTO, and executing a prepared tree again with new parameter values.
#include "AlgebraTestSupport.h"

#include "engine/sql/ExprNodeArithmetic.h"
#include "engine/sql/ExprNodeCondition.h"
#include "engine/sql/algebra/RecordComparison.h"
#include "engine/values/SQLParams.h"

namespace algebra_test {
namespace {

class ZDRAOTest : public AlgebraTest {
protected:
  void SetUp() override {
    AlgebraTest::SetUp();
    MakeTable(u"T", {{u"ID", aftInteger}, {u"NAME", aftVarchar, 20}, {u"GRP", aftInteger}},
              {{u"BY_NAME", u"NAME"}});
    Insert(u"T", {{3, "c", 1}, {1, "a", 2}, {2, "b", 1}, {4, "d", 2}, {5, "b", 1}});
  }
};

TEST_F(ZDRAOTest, ARepeatedColumnGivesTwoColumnsReadingTheSameField) {
  auto t = Table(u"T");
  Select(*t, Column("NAME"), Column("NAME"));
  OrderBy(*t, {By("ID")});
  Run(*t);
  // The second column takes the table's name as its prefix.
  EXPECT_EQ(FieldNames(*t->GetResultDataSet()), (std::vector<std::string>{"NAME", "T_NAME"}));
  EXPECT_EQ(Rows(*t), (TRows{"a|a", "b|b", "c|c", "d|d", "b|b"}));
}

TEST_F(ZDRAOTest, QualificationAcceptsTheTableNameOrTheAlias) {
  for (const char* qualifier : {"T", "U", "t", "u"}) {
    auto t = Table(u"T", u"U");
    Select(*t, Column("ID", qualifier));
    OrderBy(*t, {By("ID")});
    Run(*t);
    EXPECT_EQ(Rows(*t), (TRows{"1", "2", "3", "4", "5"})) << qualifier;
  }
  auto t = Table(u"T", u"U");
  EXPECT_NE(RaisedZDRError([&] { Select(*t, Column("ID", "V")); }, 10305).find("Cannot find field ID"),
            std::string::npos);
}

TEST_F(ZDRAOTest, OutputNamesRepeatedGetThePrefixThenANumber) {
  // With an alias the alias is the prefix; a third column gets "_1".
  auto t = Table(u"T", u"X");
  Select(*t, Column("ID"), Column("GRP", "", "ID"), Column("NAME", "", "ID"));
  OrderBy(*t, {ByNumber(2, true), ByNumber(3), ByNumber(1)});
  Run(*t);
  EXPECT_EQ(FieldNames(*t->GetResultDataSet()), (std::vector<std::string>{"ID", "X_ID", "X_ID_1"}));
  // The sort still finds its columns under their new names.
  EXPECT_EQ(Rows(*t), (TRows{"1|2|a", "4|2|d", "2|1|b", "5|1|b", "3|1|c"}));
}

TEST_F(ZDRAOTest, StarShowsEveryColumnAndAnExpressionOnceInItsPlace) {
  auto t = Table(u"T");
  Select(*t, Column("*"), Computed("ID + 1"));
  OrderBy(*t, {By("ID")});
  Run(*t);
  const std::vector<std::string> names = FieldNames(*t->GetResultDataSet());
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(names[0], "ID");
  EXPECT_EQ(names[1], "NAME");
  EXPECT_EQ(names[2], "GRP");
  EXPECT_EQ(names[3].rfind("Expr", 0), 0u) << names[3];
  EXPECT_EQ(Rows(*t).front(), "1|a|2|2");
}

TEST_F(ZDRAOTest, OrderByNumberOutsideTheOutputRaises11666) {
  auto t = Table(u"T");
  Select(*t, Column("ID"), Column("NAME"));
  const AnsiString message = RaisedZDRError([&] { OrderBy(*t, {ByNumber(3)}); }, 11666);
  EXPECT_NE(message.find("FieldNo = 2, number of fields = 2"), std::string::npos) << message;
  auto u = Table(u"T");
  Select(*u, Column("ID"));
  RaisedZDRError([&] { OrderBy(*u, {By("NOSUCH")}); }, 30195);
}

TEST_F(ZDRAOTest, OrderByGoesThroughATemporaryIndexOfTheCopy) {
  auto t = Table(u"T");
  Select(*t, Column("NAME"), Column("ID"));
  OrderBy(*t, {By("NAME", true), By("ID")});
  Run(*t);
  EXPECT_TRUE(IsTemporaryCopy(*t));
  EXPECT_EQ(Rows(*t), (TRows{"d|4", "c|3", "b|2", "b|5", "a|1"}));
}

TEST_F(ZDRAOTest, AnOrderByColumnOutsideTheSelectListSortsAndIsRemoved) {
  auto t = Table(u"T");
  Select(*t, Column("NAME"));
  OrderBy(*t, {By("ID", true)});
  Run(*t);
  EXPECT_EQ(FieldNames(*t->GetResultDataSet()), (std::vector<std::string>{"NAME"}));
  EXPECT_EQ(Rows(*t), (TRows{"b", "d", "c", "b", "a"}));
}

TEST_F(ZDRAOTest, DistinctDecidesOnTheVisibleColumnsOnly) {
  // SELECT DISTINCT GRP FROM T ORDER BY ID: the sort column is added for
  // the sort and does not make rows different.
  auto t = Table(u"T");
  SelectDistinct(*t, Column("GRP"));
  OrderBy(*t, {By("ID", true)});
  Run(*t);
  EXPECT_EQ(FieldNames(*t->GetResultDataSet()), (std::vector<std::string>{"GRP"}));
  const TRows rows = Rows(*t);
  ASSERT_EQ(rows.size(), 2u);
  // The first row met for each value stays: the input is read in table
  // order (3:1, 1:2, ...), so GRP 1 keeps ID 3 and GRP 2 keeps ID 1.
  EXPECT_EQ(rows, (TRows{"1", "2"}));

  auto u = Table(u"T");
  SelectDistinct(*u, Column("NAME"), Column("GRP"));
  OrderBy(*u, {By("NAME")});
  Run(*u);
  EXPECT_EQ(Rows(*u), (TRows{"a|2", "b|1", "c|1", "d|2"}));
}

TEST_F(ZDRAOTest, TopWithAStartRowNumbersRowsFromOne) {
  struct TCase {
    Int64 Start, Count;
    bool Sorted;
    TRows Expected;
  };
  const TCase cases[] = {
      {-1, 2, false, {"3", "1"}},        // TOP 2: the first two in table order
      {3, 2, false, {"2", "4"}},         // TOP 2, 3: the third and fourth
      {-1, 2, true, {"5", "4"}},         // sorted first, then the range
      {2, 3, true, {"4", "3", "2"}},     //
      {4, 10, true, {"2", "1"}},         // past the end
      {1, 0, true, {}},                  // TOP 0
      {9, 1, false, {}},                 // a start beyond the rows
  };
  for (const TCase& c : cases) {
    auto t = Table(u"T");
    Select(*t, Column("ID"));
    if (c.Sorted) OrderBy(*t, {By("ID", true)});
    t->SetTop(c.Start, c.Count);
    Run(*t);
    EXPECT_EQ(Rows(*t), c.Expected) << c.Start << "," << c.Count << (c.Sorted ? " sorted" : "");
  }
}

// A table operator that counts the input rows it steps over.
class TCountingTable : public TZDRAOTable {
public:
  using TZDRAOTable::TZDRAOTable;
  void DoFirst() override {
    TZDRAOTable::DoFirst();
    if (!DoEof()) ++RowsRead;
  }
  void DoNext() override {
    TZDRAOTable::DoNext();
    if (!DoEof()) ++RowsRead;
  }
  Integer RowsRead = 0;
};

TEST_F(ZDRAOTest, TopWithoutOrderByReadsNoMoreRowsThanItNeeds) {
  for (const Int64 count : {Int64(0), Int64(1), Int64(2)}) {
    TCountingTable t(nullptr, false, false, false, nullptr, WideString(), WideString(), u"T", "", DbName, nullptr);
    Select(t, Column("ID"));
    t.SetTop(-1, count);
    Run(t);
    EXPECT_EQ(static_cast<Int64>(Rows(t).size()), count);
    // The row that reached the count is the last one read.
    EXPECT_EQ(t.RowsRead, count == 0 ? 1 : count) << count;
  }
  // A condition that drops rows makes it read on to the rows it needs.
  TCountingTable t(nullptr, false, false, false, nullptr, WideString(), WideString(), u"T", "", DbName, nullptr);
  Select(t, Column("ID"));
  t.SetCondition(Condition("GRP = 2 AND ID > 0"));
  t.SetTop(-1, 1);
  Run(t);
  EXPECT_EQ(Rows(t), (TRows{"1"}));
}

TEST_F(ZDRAOTest, SelectIntoANamedTableWritesTheRowsInSortedOrder) {
  auto t = Table(u"T");
  Select(*t, Column("NAME"), Column("ID"));
  OrderBy(*t, {By("ID", true)});
  t->SetResultTable(false, u"SORTED", DbName);
  Run(*t);
  t.reset();
  TZDRTable& sorted = NewTable(u"SORTED");
  sorted.Open();
  // Read in physical order: the order the rows were written in.
  EXPECT_EQ(Rows(sorted), (TRows{"b|5", "d|4", "c|3", "b|2", "a|1"}));
  EXPECT_EQ(sorted.IndexDefs().Count(), 0);

  // With a row range as well.
  auto u = Table(u"T");
  Select(*u, Column("ID"));
  OrderBy(*u, {By("ID")});
  u->SetTop(2, 2);
  u->SetResultTable(false, u"RANGE", DbName);
  Run(*u);
  u.reset();
  TZDRTable& range = NewTable(u"RANGE");
  range.Open();
  EXPECT_EQ(Rows(range), (TRows{"2", "3"}));
}

TEST_F(ZDRAOTest, AnAutoIncrementColumnBecomesAPlainIntegerInAResult) {
  MakeTable(u"A", {{u"ID", aftAutoInc}, {u"V", aftVarchar, 5}});
  Insert(u"A", {{TCell(), "x"}, {TCell(), "y"}});
  auto t = Table(u"A");
  Select(*t, Column("ID"), Column("V"));
  OrderBy(*t, {By("V", true)});
  Run(*t);
  EXPECT_EQ(t->GetResultDataSet()->AdvFieldDefs().GetItem(0)->FieldType, aftInteger);
  EXPECT_EQ(Rows(*t), (TRows{"1|y", "0|x"}));
}

TEST_F(ZDRAOTest, APreparedTreeRunsAgainWithNewParameterValues) {
  // WHERE GRP = :G, as the statement's parser makes it: a constant that
  // stands for the parameter.
  auto condition = std::make_unique<TZDRExpression>(nullptr, nullptr);
  auto field = std::make_unique<TZDRExprNodeField>(condition.get(), WideString(), u"GRP");
  auto param = std::make_unique<TZDRExprNodeConst>(condition.get());
  param->IsParam = true;
  param->Value.SetAsInt64(1);
  condition->Root = std::make_unique<TZDRExprNodeComparison>(condition.get(), ocEqual, std::move(field),
                                                             std::move(param), true, false, false);
  for (const bool live : {false, true}) {
    auto t = Table(u"T", WideString(), live);
    Select(*t, Column("ID"));
    OrderBy(*t, {By("ID")});
    t->SetCondition(std::unique_ptr<TZDRExpression>(new TZDRExpression(nullptr, nullptr)));
    t->Condition->AssignFrom(*condition, true);
    Run(*t);
    EXPECT_TRUE(t->HasParameters);
    ASSERT_EQ(t->ParameterNodes.size(), 1u);
    EXPECT_EQ(Rows(*t), (TRows{"2", "3", "5"})) << live;
    // The statement puts the new value into the tree and runs it again.
    static_cast<TZDRExprNodeConst*>(t->ParameterNodes[0])->Value.SetAsInt64(2);
    t->Reexecute = true;
    Run(*t);
    EXPECT_EQ(Rows(*t), (TRows{"1", "4"})) << live;
    static_cast<TZDRExprNodeConst*>(t->ParameterNodes[0])->Value.SetAsInt64(7);
    Run(*t);
    EXPECT_EQ(Rows(*t), TRows{}) << live;
  }
}

}  // namespace
}  // namespace algebra_test
