// The nodes that give conditions their truth values: the six comparisons
// and equality with NULL, the logical operators with IN, BETWEEN, LIKE and
// IS [NOT] NULL, and the ISNULL function. Their values are dtLogical.
#pragma once

#include "engine/sql/ExprNode.h"

class TZDRExprNodeComparison : public TZDRExprNode {
public:
  TZDRExprNodeComparison(TZDRExpression* owner, Byte code, TZDRExprNodePtr left, TZDRExprNodePtr right,
                         bool nullsDistinct, bool caseInsensitive, bool partial);
  const char* ClassName() const override { return "TZDRExprNodeComparison"; }

  // An ANSI text field compared with a wide text constant gets the constant
  // as ANSI text once here, when that loses no character.
  void Prepare() override;
  // Never null: with NullsDistinct a comparison that meets a null is False,
  // "<>" True; without it a null equals a null and is below every value.
  TZDRVariant& GetValue() override;
  Byte GetFieldType() override { return aftBoolean; }
  // An equality of two fields, each of which finds exactly one column in
  // the two operators together, one in each. A field that finds more than
  // one raises 10404 (the left operand) or 10405 (the right one),
  // "Ambiguous field reference to '%s'".
  bool IsJoinCondition(TZDRExprOperator* leftOperator, TZDRExprOperator* rightOperator) override;
  TZDRExprNodePtr CreateEmptyCopy(TZDRExpression* owner) override;
  void Assign(const TZDRExprNode* source) override;

  bool NullsDistinct = true;
};

class TZDRExprNodeBoolean : public TZDRExprNode {
public:
  using TZDRExprNode::TZDRExprNode;
  const char* ClassName() const override { return "TZDRExprNodeBoolean"; }

  TZDRVariant& GetValue() override;
  Byte GetFieldType() override { return aftBoolean; }
  TZDRExprNodePtr CreateEmptyCopy(TZDRExpression* owner) override;
};

class TZDRExprNodeIsNullFunction : public TZDRExprNode {
public:
  using TZDRExprNode::TZDRExprNode;
  const char* ClassName() const override { return "TZDRExprNodeIsNullFunction"; }

  // One child: whether it is null. Two: the first value, or when it is null
  // the second converted to the first's type.
  TZDRVariant& GetValue() override;
  Byte GetFieldType() override;
  Integer GetDataSize() override;
  bool IsNullValue() override;
  TZDRExprNodePtr CreateEmptyCopy(TZDRExpression* owner) override;
  void Assign(const TZDRExprNode* source) override;

  Byte FirstFieldType = 0;
  Byte SecondFieldType = 0;
};
