// Constants (literals and parameter placeholders), the arithmetic, bit and
// numeric-function node, and CAST.
#pragma once

#include <memory>

#include "engine/sql/ExprNode.h"

class TZDRExprNodeConst : public TZDRExprNode {
public:
  explicit TZDRExprNodeConst(TZDRExpression* owner) : TZDRExprNode(owner) {}
  const char* ClassName() const override { return "TZDRExprNodeConst"; }

  TZDRVariant& GetValue() override { return Value; }
  // The first field type of the value's data type.
  Byte GetFieldType() override;
  // Text: characters of ANSI text, bytes of wide text; 0 otherwise.
  Integer GetDataSize() override;
  bool CanEvaluateOn(TZDRExprOperator*) override { return true; }
  void CollectParams(TZDRExprNodeList& list) override;
  TZDRExprNodePtr CreateEmptyCopy(TZDRExpression* owner) override;
  // The parameter's current value into the constant.
  void SetParamValue(const TZDRVariant& param, bool copy);
};

class TZDRExprNodeArithmetic : public TZDRExprNode {
public:
  using TZDRExprNode::TZDRExprNode;
  const char* ClassName() const override { return "TZDRExprNodeArithmetic"; }

  TZDRVariant& GetValue() override;
  Byte GetFieldType() override;
  TZDRExprNodePtr CreateEmptyCopy(TZDRExpression* owner) override;
  // The copy starts its running total afresh.
  void Assign(const TZDRExprNode* source) override;

  // The last value CUMSUM or CUMPROD took; none before the first row.
  std::unique_ptr<TZDRVariant> RunningValue;

private:
  TZDRVariant& EvaluateRunning();
  // The node's value from child 0 without copying.
  TZDRVariant& TakeFirstChild();
  TZDRVariant& ChildValue(Integer i);
};

class TZDRExprNodeCast : public TZDRExprNode {
public:
  TZDRExprNodeCast(TZDRExpression* owner, Byte targetFieldType, TZDRExprNodePtr child);
  const char* ClassName() const override { return "TZDRExprNodeCast"; }

  TZDRVariant& GetValue() override;
  Byte GetFieldType() override { return TargetFieldType; }
  TZDRExprNodePtr CreateEmptyCopy(TZDRExpression* owner) override;
  void Assign(const TZDRExprNode* source) override;

  Byte TargetFieldType = 0;
};

// A filter constant ending in "*" asks for a prefix comparison: text loses
// the "*" (only "*" becomes null), a BLOB value keeps it. False for any other
// node.
bool StripPartialMarker(TZDRExprNode* node);
