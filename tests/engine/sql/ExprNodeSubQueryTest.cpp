// Sub-query nodes: the text the parser rebuilds, and how the scalar, IN and
// EXISTS forms use their query. The queries here are a stand-in maker's,
// rows given by the test, so that every open, parameter and search is seen.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/foundations/DataTypes.h"
#include "engine/foundations/ZDRException.h"
#include "engine/sql/ExprNodeSubQuery.h"
#include "engine/sql/Expression.h"
#include "engine/sql/Lexer.h"
#include "engine/values/SQLParams.h"
#include "engine/values/ZDRVariant.h"
#include "platform/rtl/Strings.h"
#include "tests/engine/foundations/RaisedZDRError.h"

namespace {

// What the stand-in queries saw, per text.
struct TRun {
  // Runs is keyed by the query text, so this counts the opens of every query object with that
  // text. Two expressions over the same SELECT add to one number.
  int Opens = 0;
  std::map<std::string, std::string> Params;
};

// Hands out queries that answer from Results and write what happens to them into Runs. Each query
// keeps a reference to the maker, so the maker has to outlive the expressions that own the
// queries; as a fixture member it does, because the tests hold their expressions in locals.
class TFakeMaker final : public TZDRSubQueryMaker {
public:
  // The first column's values of a text's result; nullopt is a null.
  std::map<std::string, std::vector<std::optional<int>>> Results;
  std::map<std::string, TRun> Runs;

  class TQuery final : public TZDRSubQuery {
  public:
    TQuery(TFakeMaker& Maker, std::string SQL) : M(Maker), SQL(std::move(SQL)) {}
    // A later call overwrites the value under the same name, so the map shows what the latest
    // execution passed.
    void TakeParamValues(const TZDRSQLParams& Params) override {
      for (Integer i = 0; i < Params.GetCount(); ++i)
        M.Runs[SQL].Params[WideToAnsi(Params.GetItem(i)->Name())] = WideToAnsi(Params.GetItem(i)->GetAsWideString());
    }
    // The count goes up before the lookup, and at() throws for a text without an entry in Results.
    // A key must therefore match the rebuilt text to the blank. The rows are copied, so a change
    // to Results shows only after the next Open.
    void Open() override {
      ++M.Runs[SQL].Opens;
      Rows = M.Results.at(SQL);
    }
    void Close() override {}
    // Stays true even before Open and after Close, and Close keeps the rows, so only the Opens
    // count tells whether a query was run again.
    bool Active() override { return true; }
    Int64 RecordCount() override { return static_cast<Int64>(Rows.size()); }
    // Needs at least one row, since front() of an empty vector is undefined; RecordCount tells the
    // caller beforehand. A null still carries the integer type.
    void GetFirstFieldValue(TZDRVariant& Value) override {
      if (Rows.front())
        Value.SetAsInteger(*Rows.front());
      else
        Value.SetNull(dtInteger);
    }
    Byte FirstFieldType() override { return aftInteger; }
    Integer FirstFieldSize() override { return 0; }
    // A null finds a null row, and a number skips the null rows. Over {1, null, 3} the value 2
    // fails against 1, passes over the null, fails against 3 and gives false, while a null stops
    // at the second row.
    bool LocateFirstField(const TZDRVariant& Value) override {
      for (const auto& row : Rows) {
        if (Value.IsNull() ? !row : (row && *row == Value.GetAsInteger())) return true;
      }
      return false;
    }

  private:
    TFakeMaker& M;
    std::string SQL;
    std::vector<std::optional<int>> Rows;
  };

  // Only the text is used; the other arguments are ignored, so queries with equal texts share
  // their rows and their record.
  std::unique_ptr<TZDRSubQuery> NewSubQuery(const WideString& SQL, bool, const AnsiString&, const AnsiString&,
                                            const std::vector<WideString>&) override {
    return std::make_unique<TQuery>(*this, WideToAnsi(SQL));
  }
};

class ExprNodeSubQueryTest : public ::testing::Test {
protected:
  // The maker installed before is kept and put back in TearDown, so that no pointer to this
  // fixture's maker stays behind once the fixture is destroyed.
  void SetUp() override { Previous = SetSubQueryMaker(&Maker); }
  void TearDown() override { SetSubQueryMaker(Previous); }

  // A condition over the statement parameters Params, in a statement whose
  // executions Executions counts.
  std::unique_ptr<TZDRExpression> Condition(const std::string& Text) {
    auto e = std::make_unique<TZDRExpression>(nullptr, nullptr);
    // The counter is shared, not copied: raising *Executions in a test starts a new execution for
    // every expression made here before.
    e->ExecutionCount = Executions;
    TZDRLexer lexer(AnsiToWide(Text), &Params);
    EXPECT_TRUE(lexer.NextCommand());
    e->ParseCondition(lexer);
    // The lexer is a local of this function, so the expression must not keep its pointer after the
    // return.
    e->Lexer = nullptr;
    return e;
  }
  static TZDRExprNodeSubQuery* SubQuery(TZDRExpression& E) {
    TZDRExprNode* node = E.Root.get();
    // Follows the last child at each level, which reaches the query in "7 = (SELECT ...)" and
    // below a NOT. The walk stops at the first sub-query node, and gives null when it ends at a
    // leaf. A query that is only the left operand is not found.
    while (node != nullptr && dynamic_cast<TZDRExprNodeSubQuery*>(node) == nullptr)
      node = node->ChildCount() > 0 ? node->Child(node->ChildCount() - 1) : nullptr;
    return static_cast<TZDRExprNodeSubQuery*>(node);
  }

  TFakeMaker Maker;
  TZDRSubQueryMaker* Previous = nullptr;
  TZDRSQLParams Params;
  std::shared_ptr<Cardinal> Executions = std::make_shared<Cardinal>(1);
};

TEST_F(ExprNodeSubQueryTest, TheParserRebuildsTheSubQuerysText) {
  struct TCase {
    const char* Condition;
    const char* Class;
    const char* SQL;
    bool Negated;
  };
  // The rebuilt text puts blanks between tokens, so MAX(a) becomes "MAX ( a )", while a qualified
  // name such as t.a stays whole and quotes, brackets and backquotes are kept. NOT IN shows in
  // Negated and not in the text.
  const TCase cases[] = {
      {"x IN (SELECT a FROM t WHERE b = 'O''Brien')", "TZDRExprNodeSubQueryIN",
       "SELECT a FROM t WHERE b = 'O''Brien'", false},
      {"x NOT IN (SELECT t.a FROM [my t] t WHERE (t.b > 1))", "TZDRExprNodeSubQueryIN",
       "SELECT t.a FROM [my t] t WHERE ( t.b > 1 )", true},
      {"EXISTS (SELECT `a` FROM t WHERE c = :p)", "TZDRExprNodeSubQueryExists", "SELECT `a` FROM t WHERE c = :p",
       false},
      {"x = (SELECT MAX(a) FROM t)", "TZDRExprNodeSubQuery", "SELECT MAX ( a ) FROM t", false},
  };
  for (const TCase& c : cases) {
    auto e = Condition(c.Condition);
    TZDRExprNodeSubQuery* node = SubQuery(*e);
    ASSERT_NE(node, nullptr) << c.Condition;
    EXPECT_STREQ(node->ClassName(), c.Class) << c.Condition;
    EXPECT_EQ(WideToAnsi(node->SQL), c.SQL) << c.Condition;
    EXPECT_EQ(node->Negated, c.Negated) << c.Condition;
  }
  // NOT EXISTS is NOT over EXISTS.
  auto e = Condition("NOT EXISTS (SELECT a FROM t)");
  EXPECT_EQ(e->Root->OperatorCode, ocNot);
}

TEST_F(ExprNodeSubQueryTest, InSearchesTheFirstColumnAndIsNeverNull) {
  Maker.Results["SELECT a FROM t"] = {1, std::nullopt, 3};
  struct TCase {
    const char* Condition;
    bool Expected;
  };
  // The null among the rows does not make a result unknown as standard SQL would: 2 NOT IN is
  // plainly true, and NULL IN is true because the search finds the null row.
  const TCase cases[] = {
      {"1 IN (SELECT a FROM t)", true},       {"2 IN (SELECT a FROM t)", false},
      {"2 NOT IN (SELECT a FROM t)", true},   {"3 NOT IN (SELECT a FROM t)", false},
      {"NULL IN (SELECT a FROM t)", true},    {"NULL NOT IN (SELECT a FROM t)", false},
  };
  for (const TCase& c : cases) EXPECT_EQ(Condition(c.Condition)->GetResultAsBoolean(), c.Expected) << c.Condition;
  // A copy evaluates like its source.
  auto source = Condition("3 IN (SELECT a FROM t)");
  TZDRExpression copy(nullptr, nullptr);
  copy.AssignFrom(*source, true);
  EXPECT_TRUE(copy.GetResultAsBoolean());
  // The copy has to keep the derived class, as a plain scalar node would not search the rows.
  EXPECT_STREQ(SubQuery(copy)->ClassName(), "TZDRExprNodeSubQueryIN");
}

TEST_F(ExprNodeSubQueryTest, ScalarAndExistsRunOncePerExecution) {
  Maker.Results["SELECT a FROM one"] = {7};
  Maker.Results["SELECT a FROM none"] = {};
  Maker.Results["SELECT a FROM two"] = {1, 2};
  Maker.Results["SELECT a FROM nul"] = {std::nullopt};
  auto scalar = Condition("7 = (SELECT a FROM one)");
  auto exists = Condition("EXISTS (SELECT a FROM one)");
  for (int row = 0; row < 3; ++row) {
    EXPECT_TRUE(scalar->GetResultAsBoolean());
    EXPECT_TRUE(exists->GetResultAsBoolean());
  }
  // Three rounds over two expressions make six evaluations but only two opens, one for each node.
  // Raising the execution count adds one more for each, hence 4 below.
  EXPECT_EQ(Maker.Runs["SELECT a FROM one"].Opens, 2);
  // A later execution of the statement runs them again.
  ++*Executions;
  EXPECT_TRUE(scalar->GetResultAsBoolean());
  EXPECT_TRUE(exists->GetResultAsBoolean());
  EXPECT_EQ(Maker.Runs["SELECT a FROM one"].Opens, 4);
  EXPECT_FALSE(Condition("EXISTS (SELECT a FROM none)")->GetResultAsBoolean());
  EXPECT_TRUE(Condition("NOT EXISTS (SELECT a FROM none)")->GetResultAsBoolean());
  // A scalar query must give exactly one row: none raises 10848 and two raise 10849. EXISTS above
  // takes the same empty result as false.
  RaisedZDRError([&] { Condition("1 = (SELECT a FROM none)")->GetResultAsBoolean(); }, 10848);
  RaisedZDRError([&] { Condition("1 = (SELECT a FROM two)")->GetResultAsBoolean(); }, 10849);
  // One row with a null gives a null.
  auto null = Condition("x = (SELECT a FROM nul)");
  // The node is asked directly, since the boolean result of the whole comparison would not show
  // that the query's value itself is null.
  EXPECT_TRUE(SubQuery(*null)->GetValue().IsNull());
}

TEST_F(ExprNodeSubQueryTest, EachExecutionTakesTheCurrentParameterValues) {
  // The reference stays bound to the parameter inside Params, so the later SetAsInteger(5) reaches
  // the parsed condition without another parse.
  TZDRSQLParam& p = *Params.Add();
  p.SetName(u"p");
  p.SetAsInteger(1);
  Maker.Results["SELECT a FROM t WHERE b = :p"] = {1};
  auto e = Condition("EXISTS (SELECT a FROM t WHERE b = :p)");
  ASSERT_TRUE(e->GetResultAsBoolean());
  EXPECT_EQ(Maker.Runs["SELECT a FROM t WHERE b = :p"].Params["p"], "1");
  p.SetAsInteger(5);
  // Without this step the result of the first execution would be used again and the recorded value
  // would stay "1".
  ++*Executions;
  ASSERT_TRUE(e->GetResultAsBoolean());
  EXPECT_EQ(Maker.Runs["SELECT a FROM t WHERE b = :p"].Params["p"], "5");
  // In a text with parameters the node counts among them, so that its tree
  // is kept and executed again.
  TZDRExprNodeList list;
  e->CollectParams(list);
  EXPECT_EQ(list.size(), 1u);
}

TEST_F(ExprNodeSubQueryTest, WithoutTheQueryComponentASubQuerySaysSo) {
  // TearDown puts the earlier maker back. The lambda covers both parsing and evaluation, so the
  // test does not fix which of the two raises the error.
  SetSubQueryMaker(nullptr);
  RaisedZDRError([&] { Condition("EXISTS (SELECT a FROM t)")->GetResultAsBoolean(); }, ZDRErrorNoSubQueryMaker);
}

}  // namespace
