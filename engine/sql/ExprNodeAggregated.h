// TZDRExprNodeAggregated: the aggregate functions COUNT(*), COUNT, SUM, AVG,
// MIN, MAX and GROUP_CONCAT. The node keeps running values that the group
// operator resets at the start of each group (ResetAggregate) and feeds with
// each row of it (Accumulate); its value is then the aggregate of the group.
// DISTINCT aggregates and GROUP_CONCAT keep the group's values in a
// temporary table with an index on them.
#pragma once

#include <memory>

#include "engine/sql/ExprNode.h"

class TZDRExprValueTable;

class TZDRExprNodeAggregated : public TZDRExprNode {
public:
  // The argument (none for COUNT(*)) and, for GROUP_CONCAT, the separator.
  TZDRExprNodeAggregated(TZDRExpression* owner, Byte code, TZDRExprNodePtr argument, bool distinct, bool descending,
                         TZDRExprNodePtr separator = nullptr);
  ~TZDRExprNodeAggregated() override;
  const char* ClassName() const override { return "TZDRExprNodeAggregated"; }

  // AVG: the sum divided by the count, integers as an integer quotient (a
  // null sum gives null); COUNT and COUNT(*): the count; the others the
  // running value.
  TZDRVariant& GetValue() override;
  bool IsAggregated() override { return true; }
  bool IsCountAll() override { return OperatorCode == ocCountAll || TZDRExprNode::IsCountAll(); }
  // A new group: counts and values cleared, a new value table for DISTINCT
  // and GROUP_CONCAT (11338 "Error - no children in expression node"
  // without an argument).
  void ResetAggregate() override;
  // One call per row, RowCount the rows it stands for. 30132 and 30133 for
  // a value of SUM and AVG that is not numeric, 30134 for an unknown code.
  void Accumulate(Integer rowCount) override;
  // SUM: the argument's floating type, else LargeInt; AVG Double; MIN and
  // MAX the argument's; the counts Integer; GROUP_CONCAT the argument's
  // text type, else WideChar.
  Byte GetFieldType() override;
  TZDRExprNodePtr CreateEmptyCopy(TZDRExpression* owner) override;
  void Assign(const TZDRExprNode* source) override;

  Integer Count = 0;
  bool Distinct = false;
  bool Descending = false;
  std::unique_ptr<TZDRVariant> SumValue;
  std::unique_ptr<TZDRExprValueTable> ValueTable;
  AnsiString SeparatorAnsi;
  WideString SeparatorWide;
  bool SeparatorSet = false;

private:
  TZDRExprNode* Argument() const { return Children.empty() ? nullptr : Children[0].get(); }
  // The argument's value for this row: null when it or one of its children
  // is null, in the data type of the argument's field type.
  void TakeArgument(TZDRVariant& Value);
  // Stores Value when it is new to the value table (always without
  // Distinct for GROUP_CONCAT); whether it counts.
  bool CountsAsNew(const TZDRVariant& Value);
  void RebuildConcatenation();
};
