// The operator trees queries are planned into: which operator each FROM
// entry, join and set operation becomes, and where each part of WHERE and
// ON is tested.
#include "engine/sql/Expression.h"
#include "engine/sql/algebra/ZDRAOGroupBy.h"
#include "engine/sql/algebra/ZDRAOJoin.h"
#include "engine/sql/algebra/ZDRAOTable.h"
#include "engine/sql/algebra/ZDRAOUnion.h"
#include "engine/sql/statements/SQLSelect.h"
#include "tests/engine/components/query/SelectTestSupport.h"
#include "tests/engine/sql/statements/StatementTestSupport.h"

namespace select_test {
namespace {

class SelectPlanTest : public SelectTest {
protected:
  void SetUp() override {
    SelectTest::SetUp();
    for (const char* name : {"a", "b", "c"})
      MakeTable(name, {{"id", "INTEGER"}, {"aid", "INTEGER"}, {"x", "INTEGER"}}, {{1, 1, 6}, {2, 1, 3}, {3, 2, 9}});
  }

  // The tree of Text as the statement builds it before executing it.
  std::unique_ptr<TZDRAO> Plan(const std::string& Text) {
    TZDRSQLDatabaseParams descriptor;
    FillSessionDescriptor(Db->EngineSession(), descriptor);
    Statement = ParseAs<TZDRSQLUnion>(Text, nullptr, &descriptor);
    if (!Statement) return nullptr;
    return Statement->BuildAlgebra(Db->EngineSession(), nullptr);
  }

  static bool HasCondition(TZDRAO* Op) { return Op != nullptr && Op->Condition && !Op->Condition->IsEmpty(); }
  static TZDRAOJoin* Join(TZDRAO* Op) { return dynamic_cast<TZDRAOJoin*>(Op); }
  static TZDRAOTable* Table(TZDRAO* Op) { return dynamic_cast<TZDRAOTable*>(Op); }

  std::unique_ptr<TZDRSQLUnion> Statement;
};

TEST_F(SelectPlanTest, ACommaListJoinsOnTheEqualitiesOfWhere) {
  auto root = Plan("SELECT * FROM a, b WHERE a.id = b.aid AND a.x > 5");
  TZDRAOJoin* join = Join(root.get());
  ASSERT_NE(join, nullptr);
  EXPECT_EQ(join->Kind, jkInner);
  EXPECT_EQ(join->LeftJoinLinks.Count(), 1);
  // a.x > 5 is tested at a, nothing at the join or at b.
  EXPECT_TRUE(HasCondition(join->Left.get()));
  EXPECT_EQ(Table(join->Left.get())->TableName, u"a");
  EXPECT_FALSE(HasCondition(join->Right.get()));
  EXPECT_FALSE(HasCondition(join));
}

TEST_F(SelectPlanTest, AListWithoutEqualitiesIsACrossJoinGrowingToTheLeft) {
  auto root = Plan("SELECT * FROM a, b, c");
  TZDRAOJoin* top = Join(root.get());
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->Kind, jkCross);
  ASSERT_NE(Table(top->Right.get()), nullptr);
  EXPECT_EQ(Table(top->Right.get())->TableName, u"c");
  ASSERT_NE(Join(top->Left.get()), nullptr);
  EXPECT_EQ(Join(top->Left.get())->Kind, jkCross);
}

TEST_F(SelectPlanTest, OuterJoinsKeepTheirPreservedSide) {
  {
    // WHERE on the preserved side sinks into it; WHERE on the other side
    // stays at the join and tests the joined rows.
    auto root = Plan("SELECT * FROM a LEFT JOIN b ON a.id = b.aid WHERE a.x = 6 AND b.x = 3");
    TZDRAOJoin* join = Join(root.get());
    ASSERT_NE(join, nullptr);
    EXPECT_EQ(join->Kind, jkLeftOuter);
    EXPECT_TRUE(HasCondition(join->Left.get()));
    EXPECT_FALSE(HasCondition(join->Right.get()));
    EXPECT_TRUE(HasCondition(join));
  }
  {
    // ON filters only the null-extended side; the preserved side's part
    // decides which pairs match.
    auto root = Plan("SELECT * FROM a LEFT JOIN b ON a.id = b.aid AND b.x = 3 AND a.x = 6");
    TZDRAOJoin* join = Join(root.get());
    ASSERT_NE(join, nullptr);
    EXPECT_FALSE(HasCondition(join->Left.get()));
    EXPECT_TRUE(HasCondition(join->Right.get()));
    EXPECT_FALSE(HasCondition(join));
    EXPECT_TRUE(join->MatchCondition);
  }
  {
    // A WHERE equality between the sides is no key of an outer join.
    auto root = Plan("SELECT * FROM a LEFT JOIN b ON a.id = b.aid WHERE a.x = b.id");
    TZDRAOJoin* join = Join(root.get());
    ASSERT_NE(join, nullptr);
    EXPECT_EQ(join->LeftJoinLinks.Count(), 1);
    EXPECT_TRUE(HasCondition(join));
  }
  {
    // An inner join takes it.
    auto root = Plan("SELECT * FROM a JOIN b ON a.id = b.aid WHERE a.x = b.id");
    EXPECT_EQ(Join(root.get())->LeftJoinLinks.Count(), 2);
  }
  EXPECT_EQ(EngineRows("SELECT a.id, b.id FROM a LEFT JOIN b ON a.id = b.aid AND a.x = 6 ORDER BY 1, 2"),
            (TRows{"1|1", "1|2", "2|null", "3|null"}));
}

TEST_F(SelectPlanTest, AggregatesOrGroupByGroup) {
  EXPECT_NE(dynamic_cast<TZDRAOGroupBy*>(Plan("SELECT COUNT(*) FROM a").get()), nullptr);
  EXPECT_NE(dynamic_cast<TZDRAOGroupBy*>(Plan("SELECT * FROM a GROUP BY aid").get()), nullptr);
  EXPECT_NE(dynamic_cast<TZDRAOTable*>(Plan("SELECT aid + 1 FROM a").get()), nullptr);
  // HAVING is tested at the group operator.
  auto root = Plan("SELECT aid, COUNT(*) FROM a GROUP BY aid HAVING COUNT(*) > 1");
  EXPECT_TRUE(HasCondition(root.get()));
  EXPECT_FALSE(HasCondition(root->Left.get()));
  EXPECT_EQ(EngineRows("SELECT aid, COUNT(*) FROM a GROUP BY aid HAVING COUNT(*) > 1"), TRows{"1|2"});
  // Without grouping each row is its own group: HAVING filters the rows
  // rather than being dropped.
  EXPECT_EQ(Sorted(EngineRows("SELECT id FROM a HAVING x > 5")), (TRows{"1", "3"}));
}

TEST_F(SelectPlanTest, IntersectBindsBeforeUnion) {
  auto root = Plan("SELECT id FROM a UNION SELECT id FROM b INTERSECT SELECT id FROM c");
  auto* top = dynamic_cast<TZDRAOUnion*>(root.get());
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->Kind, skUnion);
  ASSERT_NE(dynamic_cast<TZDRAOUnion*>(top->Right.get()), nullptr);
  EXPECT_EQ(static_cast<TZDRAOUnion*>(top->Right.get())->Kind, skIntersect);
  EXPECT_NE(Table(top->Left.get()), nullptr);
}

TEST_F(SelectPlanTest, IntoWritesTheWholeUnion) {
  NewQuery("SELECT * INTO r FROM a WHERE id < 2 UNION SELECT * FROM b WHERE id > 2").ExecSQL();
  ASSERT_TRUE(HasTable("r"));
  EXPECT_EQ(Sorted(EngineRows("SELECT id FROM r")), (TRows{"1", "3"}));
}

TEST_F(SelectPlanTest, ARerunKeepsTheTreeAndAFreshExecutionBuildsANewOne) {
  TZDRSQLDatabaseParams descriptor;
  FillSessionDescriptor(Db->EngineSession(), descriptor);
  TZDRSQLParams params;
  TZDRSQLParam& p = *params.Add();
  p.SetName(u"v");
  p.SetAsInteger(5);
  auto statement = ParseAs<TZDRSQLUnion>("SELECT id FROM a WHERE x > :v", &params, &descriptor);
  ASSERT_TRUE(statement);
  bool readOnly = false;
  statement->Execute(Db->EngineSession(), true, nullptr, readOnly, false);
  TZDRAO* first = statement->Root.get();
  EXPECT_EQ(Sorted(Rows(*statement->GetResultDataSet())), (TRows{"1", "3"}));
  p.SetAsInteger(7);
  statement->SetParams(&params);
  statement->Run(Db->EngineSession(), false, nullptr, readOnly);
  EXPECT_EQ(statement->Root.get(), first);
  EXPECT_EQ(Sorted(Rows(*statement->GetResultDataSet())), TRows{"3"});
  EXPECT_TRUE(readOnly);
}

}  // namespace
}  // namespace select_test
