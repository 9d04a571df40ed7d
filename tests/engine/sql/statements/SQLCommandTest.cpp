// The statement base's parameter replay: each constant made from a
// parameter takes the current value of the parameter of its name, found
// without regard to case; constants without such a parameter, and nodes
// that are no constants, keep what they hold.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/foundations/DataTypes.h"
#include "engine/sql/ExprNodeArithmetic.h"
#include "engine/sql/statements/SQLCommand.h"
#include "engine/values/SQLParams.h"

namespace {

class TProbeCommand : public TZDRSQLCommand {
public:
  TProbeCommand() : TZDRSQLCommand(nullptr, nullptr, TZDRSQLDatabaseParams{}) {}
  void Execute(TZDRLocalSession*, bool, TZDRSQLParams*, bool&, bool) override {}

  // A constant standing for the parameter Name, holding Initial.
  TZDRExprNodeConst& AddParamConstant(const WideString& Name, Integer Initial) {
    CreateParamNodes();
    Nodes.push_back(std::make_unique<TZDRExprNodeConst>(nullptr));
    auto& constant = static_cast<TZDRExprNodeConst&>(*Nodes.back());
    constant.IsParam = true;
    constant.ParamNameHash = NameHash(Name, true);
    constant.Value.SetAsInteger(Initial);
    ParamNodes->push_back(&constant);
    return constant;
  }

  std::vector<TZDRExprNodePtr> Nodes;
};

void AddParam(TZDRSQLParams& Params, const WideString& Name, Integer Value) {
  TZDRSQLParam* param = Params.Add();
  param->SetName(Name);
  param->SetAsInteger(Value);
}

TEST(SQLCommandParamsTest, ConstantsTakeTheValuesOfTheirParameters) {
  TProbeCommand command;
  TZDRExprNodeConst& first = command.AddParamConstant(u"Low", 1);
  TZDRExprNodeConst& second = command.AddParamConstant(u"high", 2);
  TZDRExprNodeConst& again = command.AddParamConstant(u"LOW", 3);
  TZDRExprNodeConst& orphan = command.AddParamConstant(u"missing", 4);
  TZDRSQLParams params;
  AddParam(params, u"HIGH", 20);
  AddParam(params, u"low", 10);
  command.SetParams(&params);
  EXPECT_EQ(first.Value.GetAsInteger(), 10);
  EXPECT_EQ(second.Value.GetAsInteger(), 20);
  EXPECT_EQ(again.Value.GetAsInteger(), 10);
  EXPECT_EQ(orphan.Value.GetAsInteger(), 4);

  // A second replay takes the new values; the value is copied, not shared.
  params.GetItem(1)->SetAsInteger(11);
  command.SetParams(&params);
  EXPECT_EQ(first.Value.GetAsInteger(), 11);
  params.GetItem(1)->SetAsInteger(12);
  EXPECT_EQ(first.Value.GetAsInteger(), 11);
  params.GetItem(1)->SetNull(dtInteger);
  command.SetParams(&params);
  EXPECT_TRUE(first.Value.IsNull());
}

TEST(SQLCommandParamsTest, NoParametersOrNoConstantsChangeNothing) {
  TProbeCommand bare;
  TZDRSQLParams params;
  AddParam(params, u"a", 1);
  bare.SetParams(&params);
  EXPECT_EQ(bare.ParamNodes, nullptr);

  TProbeCommand command;
  TZDRExprNodeConst& constant = command.AddParamConstant(u"a", 5);
  command.SetParams(nullptr);
  EXPECT_EQ(constant.Value.GetAsInteger(), 5);
  TZDRSQLParams empty;
  command.SetParams(&empty);
  EXPECT_EQ(constant.Value.GetAsInteger(), 5);
}

}  // namespace
