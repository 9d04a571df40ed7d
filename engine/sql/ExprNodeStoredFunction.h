// TZDRExprNodeStoredFunction: a call of a stored function in an expression.
// The node owns its argument expressions and one use of the function, which
// keeps a function dropped meanwhile alive until the node goes.
#pragma once

#include <memory>

#include "engine/sql/ExprNode.h"

class TZDRExpressions;
class TZDRStoredFunction;

class TZDRExprNodeStoredFunction : public TZDRExprNode {
public:
  // Takes over the arguments and the use of Function the lookup took.
  TZDRExprNodeStoredFunction(TZDRExpression* owner, TZDRStoredFunction* function,
                             std::unique_ptr<TZDRExpressions> arguments);
  // Frees the arguments and gives the use back.
  ~TZDRExprNodeStoredFunction() override;
  const char* ClassName() const override { return "TZDRExprNodeStoredFunction"; }

  // Runs the function on a copy of its parameter list with the arguments'
  // values (evaluated left to right, nulls kept) in the first entries; the
  // result is the node's Value. 12122 without an owner.
  TZDRVariant& GetValue() override;
  // The arguments are the node's operands: what the planner and the
  // aggregation ask of the node they answer.
  void Prepare() override;
  bool IsTableLocal(TZDRExprOperator* tableOperator) override;
  bool ReferencesOperator(TZDRExprOperator* op) override;
  bool CanEvaluateOn(TZDRExprOperator* op) override;
  bool IsAggregated() override;
  bool IsCountAll() override;
  void ResetAggregate() override;
  void Accumulate(Integer rowCount) override;
  void ResolveSelectListAliases(TZDRSelectListItem* items, Integer count) override;
  void CollectFieldNames(TStrings& list) override;
  void CheckNoFieldReferences() override;
  void BindToOperator(TZDRExprOperator* op) override;
  void BindToCursor(TZDRCursor* cursor) override;
  void SetRecordBuffer(void* buffer) override;
  void CollectParams(TZDRExprNodeList& list) override;
  Byte GetFieldType() override;
  Integer GetDataSize() override;
  TZDRExprNodePtr CreateEmptyCopy(TZDRExpression* owner) override;
  // Copies the arguments and takes a use of the source's function.
  void Assign(const TZDRExprNode* source) override;

  std::unique_ptr<TZDRExpressions> Arguments;
  TZDRStoredFunction* StoredFunction = nullptr;

private:
  // Body for the root of every argument that has one.
  template <class TBody>
  void EachArgument(TBody&& Body);
};
