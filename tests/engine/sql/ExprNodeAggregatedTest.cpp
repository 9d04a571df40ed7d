// The aggregate functions as the parser makes them: COUNT(*), DISTINCT
// before or inside the parentheses, ASC and DESC, GROUP_CONCAT's separator,
// and the result type of each aggregate. (Their values over groups are the
// group operator's tests.)
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "engine/foundations/DataTypes.h"
#include "engine/sql/ExprNodeAggregated.h"
#include "tests/engine/foundations/RaisedZDRError.h"
#include "tests/engine/sql/ExprTestSupport.h"
#include "tests/engine/sql/ExprTreeDump.h"

namespace {

class ExprNodeAggregatedTest : public ExprTest {
protected:
  TZDRExprNodeAggregated& Aggregate(const TZDRExpression& E) {
    auto* node = dynamic_cast<TZDRExprNodeAggregated*>(E.Root.get());
    if (node == nullptr) throw std::runtime_error("not an aggregate: " + DumpTree(E.Root.get()));
    return *node;
  }
};

TEST_F(ExprNodeAggregatedTest, TheAlternativesAndTheirFlags) {
  struct TCase {
    const char* Text;
    const char* Tree;
    bool Distinct, Descending;
  };
  const TCase cases[] = {
      {"COUNT(*)", "COUNT(*)()", false, false},
      {"count(I)", "COUNT(I)", false, false},
      {"SUM(DISTINCT I)", "SUM(I)", true, false},
      {"AVG DISTINCT (F)", "AVG(F)", true, false},
      {"MIN(ASC N)", "MIN(N)", false, false},
      {"MAX(DISTINCT DESC I * 2)", "MAX(*(I,2))", true, true},
      {"GROUP_CONCAT(N)", "GROUP_CONCAT(N)", false, false},
      {"GROUP_CONCAT(DESC N, ' - ')", "GROUP_CONCAT(N,' - ')", false, true},
      {"GROUP_CONCAT(ASC DESC N)", "GROUP_CONCAT(N)", false, true},
  };
  for (const TCase& c : cases) {
    auto e = Parse(c.Text);
    EXPECT_EQ(DumpTree(e->Root.get()), c.Tree) << c.Text;
    TZDRExprNodeAggregated& a = Aggregate(*e);
    EXPECT_EQ(a.Distinct, c.Distinct) << c.Text;
    EXPECT_EQ(a.Descending, c.Descending) << c.Text;
    EXPECT_TRUE(e->IsAggregated()) << c.Text;
  }
  // Inside larger expressions, and COUNT(*) found from above.
  auto e = Parse("COUNT(*) * 2 + SUM(I)");
  EXPECT_EQ(DumpTree(e->Root.get()), "+(*(COUNT(*)(),2),SUM(I))");
  EXPECT_TRUE(e->IsAggregated());
  EXPECT_TRUE(e->IsCountAll());
  EXPECT_FALSE(Parse("SUM(I) + 1")->IsCountAll());
  EXPECT_FALSE(Parse("I + 1")->IsAggregated());
}

TEST_F(ExprNodeAggregatedTest, EachAggregateHasItsResultType) {
  struct TCase {
    const char* Text;
    Byte FieldType;
  };
  const TCase cases[] = {
      {"SUM(I)", aftLargeInt},       {"SUM(WD)", aftLargeInt},        {"SUM(F)", aftDouble},
      {"AVG(I)", aftDouble},         {"MIN(N)", aftVarchar},          {"MAX(D)", aftDate},
      {"COUNT(N)", aftInteger},      {"COUNT(*)", aftInteger},        {"GROUP_CONCAT(N)", aftVarchar},
      {"GROUP_CONCAT(W)", aftWideVarchar}, {"GROUP_CONCAT(I)", aftWideChar}, {"GROUP_CONCAT(C)", aftChar},
  };
  for (const TCase& c : cases) EXPECT_EQ(Parse(c.Text)->GetResultFieldType(), c.FieldType) << c.Text;
  EXPECT_EQ(Parse("GROUP_CONCAT(N)")->GetResultSize(), 1024);
}

TEST_F(ExprNodeAggregatedTest, RunningValuesWithoutAValueTable) {
  // SUM, AVG, MIN, MAX and the counts keep their values in the node; each
  // Accumulate reads the argument from the current record.
  auto sum = Parse("SUM(I)"), avg = Parse("AVG(I)"), min = Parse("MIN(N)"), max = Parse("MAX(N)"),
       count = Parse("COUNT(I)"), all = Parse("COUNT(*)");
  TZDRExpression* list[] = {sum.get(), avg.get(), min.get(), max.get(), count.get(), all.get()};
  for (TZDRExpression* e : list) e->ResetAggregates();
  const auto row = [&](std::optional<Int64> i, const char* n) {
    if (i)
      SetInt(fI, *i);
    else
      SetNull(fI);
    SetText(fN, n);
    for (TZDRExpression* e : list) e->Accumulate(1);
  };
  row(1, "pear");
  row(std::nullopt, "Apple");
  row(2, "apple");
  EXPECT_EQ(sum->GetResult(true)->GetAsInt64(), 3);
  // The integer quotient of 3 by 2.
  EXPECT_EQ(avg->GetResult(true)->GetAsWideString(), u"1");
  EXPECT_EQ(min->GetResult(true)->GetAsWideString(), u"Apple");
  EXPECT_EQ(max->GetResult(true)->GetAsWideString(), u"pear");
  EXPECT_EQ(count->GetResult(true)->GetAsInt64(), 2);
  EXPECT_EQ(all->GetResult(true)->GetAsInt64(), 3);
  // Read again, the same.
  EXPECT_EQ(avg->GetResult(true)->GetAsWideString(), u"1");
  // A new group starts from nothing.
  for (TZDRExpression* e : list) e->ResetAggregates();
  EXPECT_TRUE(sum->GetResult(true)->IsNull());
  EXPECT_TRUE(avg->GetResult(true)->IsNull());
  EXPECT_EQ(all->GetResult(true)->GetAsInt64(), 0);
  // A text to SUM: 30132.
  auto text = Parse("SUM(N)");
  text->ResetAggregates();
  SetText(fN, "x");
  RaisedZDRError([&] { text->Accumulate(1); }, 30132);
}

}  // namespace
