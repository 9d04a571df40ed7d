// A WHERE condition split over the operators of a query tree, and the
// equi-join pairs lifted out of it, over a small tree of stand-in operators
// that know their columns, their children and how far a condition may sink.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/foundations/EngineContainers.h"
#include "engine/foundations/EngineUtils.h"
#include "engine/sql/ConditionAnalysis.h"
#include "engine/sql/ExprOperator.h"
#include "engine/sql/Expression.h"
#include "engine/sql/Lexer.h"
#include "engine/sql/SelectList.h"
#include "tests/engine/foundations/RaisedZDRError.h"
#include "tests/engine/sql/ExprTestSupport.h"
#include "tests/engine/sql/ExprTreeDump.h"

namespace {

// A table with columns, or an operator over two children whose columns are
// theirs, left first.
class TStandInOperator : public TZDRExprOperator {
public:
  TStandInOperator(std::string Table, std::vector<std::string> Columns)
      : Table(std::move(Table)), Columns(std::move(Columns)) {}
  TStandInOperator(TPushDownSides Sides, std::unique_ptr<TStandInOperator> Left,
                   std::unique_ptr<TStandInOperator> Right)
      : Sides(Sides), Left(std::move(Left)), Right(std::move(Right)) {}

  Integer FindFields(const WideString& FieldName, const WideString& TableName, bool LookupOnly,
                     TZDRIntegerArray* Result, bool MarkUsed) override {
    if (Left) {
      return Left->FindFields(FieldName, TableName, LookupOnly, Result, MarkUsed) +
             Right->FindFields(FieldName, TableName, LookupOnly, Result, MarkUsed);
    }
    if (!TableName.empty() && ZDRWideUpperCase(TableName) != ZDRWideUpperCase(W(Table.c_str()))) return 0;
    Integer count = 0;
    for (size_t i = 0; i < Columns.size(); ++i) {
      if (ZDRWideUpperCase(W(Columns[i].c_str())) != ZDRWideUpperCase(FieldName)) continue;
      if (Result != nullptr) Result->Append(static_cast<Integer>(i));
      ++count;
    }
    return count;
  }
  Byte GetFieldType(Integer) override { return 0; }
  Integer GetFieldSize(Integer) override { return 0; }
  Integer GetFieldPrecision(Integer) override { return 0; }
  void GetFieldValue(TZDRVariant&, Integer, bool, bool) override { ADD_FAILURE() << "no values here"; }
  bool HasTableField(const WideString&) override { return false; }
  TZDRLocalSession* GetSession() const override { return nullptr; }
  TZDRSQLParams* GetParams() const override { return nullptr; }
  TZDRLocalSession* GetTableCursorSession() const override { return nullptr; }
  TPushDownSides PushDownSides() const override { return Sides; }
  TZDRExprOperator* LeftOperator() const override { return Left.get(); }
  TZDRExprOperator* RightOperator() const override { return Right.get(); }
  std::unique_ptr<TZDRExpression> TakeCondition() override { return std::move(Condition); }
  void SetCondition(std::unique_ptr<TZDRExpression> NewCondition) override { Condition = std::move(NewCondition); }

  // The condition as DumpTree shows it; "~" without one.
  std::string Held() const { return Condition ? DumpTree(Condition->Root.get()) : "~"; }

  std::string Table;
  std::vector<std::string> Columns;
  TPushDownSides Sides = pdsBoth;
  std::unique_ptr<TStandInOperator> Left, Right;
  std::unique_ptr<TZDRExpression> Condition;
};

std::unique_ptr<TStandInOperator> Table(const char* Name, std::vector<std::string> Columns) {
  return std::make_unique<TStandInOperator>(Name, std::move(Columns));
}

std::unique_ptr<TStandInOperator> Over(TZDRExprOperator::TPushDownSides Sides, std::unique_ptr<TStandInOperator> Left,
                                       std::unique_ptr<TStandInOperator> Right) {
  return std::make_unique<TStandInOperator>(Sides, std::move(Left), std::move(Right));
}

class ConditionPushDownTest : public ::testing::Test {
protected:
  std::unique_ptr<TZDRExpression> Where(const char* Text) {
    auto e = std::make_unique<TZDRExpression>(nullptr, nullptr);
    Lexer = std::make_unique<TZDRLexer>(W(Text), nullptr);
    EXPECT_TRUE(Lexer->NextCommand());
    e->ParseCondition(*Lexer);
    e->Lexer = nullptr;
    EXPECT_FALSE(e->IsEmpty()) << Text;
    return e;
  }
  static std::string Left(const TZDRExpression& E) { return DumpTree(E.Root.get()); }

  TZDRMemoryManagerReference Reference;
  std::unique_ptr<TZDRLexer> Lexer;
};

TEST_F(ConditionPushDownTest, ConjunctsSinkAsFarAsTheKindOfEachOperatorLets) {
  const char* where = "A.X = 1 AND B.Y = 2 AND A.X = B.Y AND A.X + B.Y > 7";
  struct TCase {
    TZDRExprOperator::TPushDownSides Sides;
    bool NoDescent, BothSides;
    const char *AtA, *AtB, *AtTop;
  };
  const TCase cases[] = {
      // Cross and inner joins: each table's conjuncts go to the table.
      {TZDRExprOperator::pdsBoth, false, false, "=(A.X,1)", "=(B.Y,2)", "AND(=(A.X,B.Y),>(+(A.X,B.Y),7))"},
      // A left outer join: the right side is null-extended, its condition
      // stays above it.
      {TZDRExprOperator::pdsLeft, false, false, "=(A.X,1)", "~", "AND(=(B.Y,2),=(A.X,B.Y),>(+(A.X,B.Y),7))"},
      {TZDRExprOperator::pdsRight, false, false, "~", "=(B.Y,2)", "AND(=(A.X,1),=(A.X,B.Y),>(+(A.X,B.Y),7))"},
      // A full outer join: nothing below it.
      {TZDRExprOperator::pdsNone, false, false, "~", "~", "AND(=(A.X,1),=(B.Y,2),=(A.X,B.Y),>(+(A.X,B.Y),7))"},
      // Both sides asked for, whatever the kind; no descent at all.
      {TZDRExprOperator::pdsNone, false, true, "=(A.X,1)", "=(B.Y,2)", "AND(=(A.X,B.Y),>(+(A.X,B.Y),7))"},
      {TZDRExprOperator::pdsBoth, true, false, "~", "~", "AND(=(A.X,1),=(B.Y,2),=(A.X,B.Y),>(+(A.X,B.Y),7))"},
  };
  for (const TCase& c : cases) {
    auto top = Over(c.Sides, Table("A", {"X", "Z"}), Table("B", {"Y"}));
    auto e = Where(where);
    PushDownConditions(*e, top.get(), c.NoDescent, c.BothSides);
    EXPECT_EQ(top->Left->Held(), c.AtA) << c.Sides;
    EXPECT_EQ(top->Right->Held(), c.AtB) << c.Sides;
    EXPECT_EQ(top->Held(), c.AtTop) << c.Sides;
    // Everything found an operator.
    EXPECT_TRUE(e->IsEmpty()) << Left(*e);
    // The moved nodes belong to the expression that holds them now.
    if (top->Left->Condition) {
      EXPECT_EQ(top->Left->Condition->Root->Owner, top->Left->Condition.get());
    }
  }
}

TEST_F(ConditionPushDownTest, ReceivedConjunctsJoinTheConditionAnOperatorHasAlready) {
  auto top = Over(TZDRExprOperator::pdsBoth, Table("A", {"X", "Z"}), Table("B", {"Y"}));
  top->Left->SetCondition(Where("Z <> 0"));
  auto e = Where("X = 1 AND Z < 9");
  PushDownConditions(*e, top.get(), false, false);
  EXPECT_EQ(top->Left->Held(), "AND(<>(Z,0),=(X,1),<(Z,9))");
  // A condition that is not an AND moves whole.
  auto f = Where("Y IS NULL");
  PushDownConditions(*f, top.get(), false, false);
  EXPECT_EQ(top->Right->Held(), "ISNULL(Y)");
  EXPECT_TRUE(f->IsEmpty());
}

TEST_F(ConditionPushDownTest, ANestedOuterJoinKeepsItsNullSidesConditionAtItself) {
  // (A LEFT JOIN B) JOIN C
  auto top = Over(TZDRExprOperator::pdsBoth,
                  Over(TZDRExprOperator::pdsLeft, Table("A", {"X"}), Table("B", {"Y"})), Table("C", {"W"}));
  auto e = Where("B.Y = 2 AND C.W = 3 AND A.X = C.W AND 1 = 1");
  PushDownConditions(*e, top.get(), false, false);
  // A condition without fields sinks to the first operator visited.
  EXPECT_EQ(top->Left->Left->Held(), "=(1,1)");
  EXPECT_EQ(top->Left->Right->Held(), "~");
  EXPECT_EQ(top->Left->Held(), "=(B.Y,2)");
  EXPECT_EQ(top->Right->Held(), "=(C.W,3)");
  EXPECT_EQ(top->Held(), "=(A.X,C.W)");
}

TEST_F(ConditionPushDownTest, AFieldOfBothSidesIsNotPushedIntoEitherOne) {
  auto top = Over(TZDRExprOperator::pdsBoth, Table("A", {"ID", "X"}), Table("B", {"ID"}));
  auto e = Where("ID = 1 AND X = 2 AND A.ID = 3");
  PushDownConditions(*e, top.get(), false, false);
  EXPECT_EQ(top->Left->Held(), "AND(=(X,2),=(A.ID,3))");
  EXPECT_EQ(top->Right->Held(), "~");
  EXPECT_EQ(top->Held(), "~");
  EXPECT_EQ(Left(*e), "=(ID,1)");
}

TEST_F(ConditionPushDownTest, EquiJoinPairsAreLiftedInConditionOrder) {
  auto a = Table("A", {"ID", "X", "K"});
  auto b = Table("B", {"AID", "Y", "K"});
  auto e = Where("A.ID = B.AID AND B.Y = 2 AND B.K = A.K AND A.X > B.Y AND A.X = 5");
  TZDRFields first, second;
  EXPECT_EQ(ExtractJoinFields(*e, a.get(), b.get(), first, second), 2);
  // Only equalities of a field of each side; the rest stays.
  EXPECT_EQ(Left(*e), "AND(=(B.Y,2),>(A.X,B.Y),=(A.X,5))");
  ASSERT_EQ(first.Count(), 2);
  ASSERT_EQ(second.Count(), 2);
  EXPECT_EQ(N(first.Items(0).TableName) + "." + N(first.Items(0).FieldName), "A.ID");
  EXPECT_EQ(N(second.Items(0).TableName) + "." + N(second.Items(0).FieldName), "B.AID");
  // Pairs keep the order of their operands; the join puts the sides right.
  EXPECT_EQ(N(first.Items(1).TableName) + "." + N(first.Items(1).FieldName), "B.K");
  EXPECT_EQ(N(second.Items(1).FieldName), "K");
  EXPECT_FALSE(first.Items(0).IsExpression);

  // A single equality as the whole condition leaves none.
  auto f = Where("AID = ID");
  TZDRFields third, fourth;
  EXPECT_EQ(ExtractJoinFields(*f, a.get(), b.get(), third, fourth), 1);
  EXPECT_TRUE(f->IsEmpty());
  EXPECT_EQ(N(third.Items(0).FieldName), "AID");
}

TEST_F(ConditionPushDownTest, AnAmbiguousJoinFieldRaises10404Or10405) {
  auto a = Table("A", {"ID", "K"});
  auto b = Table("B", {"AID", "K"});
  for (const auto& [where, code] : {std::pair{"K = B.AID", 10404}, std::pair{"A.ID = K", 10405}}) {
    auto e = Where(where);
    TZDRFields first, second;
    const AnsiString message = RaisedZDRError([&] { ExtractJoinFields(*e, a.get(), b.get(), first, second); }, code);
    EXPECT_NE(message.find("Ambiguous field reference to 'K'"), std::string::npos) << message;
  }
  // Both fields of one side make no pair.
  auto e = Where("A.ID = A.K");
  TZDRFields first, second;
  EXPECT_EQ(ExtractJoinFields(*e, a.get(), b.get(), first, second), 0);
  EXPECT_EQ(Left(*e), "=(A.ID,A.K)");
}

}  // namespace
