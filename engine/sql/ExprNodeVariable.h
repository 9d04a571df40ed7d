// TZDRExprNodeVariable: a variable in an expression. A name written with a
// leading "@" is a session variable, kept in the session's parameter list
// for the life of the session; inside a stored function's body a name of
// the function's parameter list (a parameter, a declared variable or
// RESULT) is the entry at its position in the parameter list of the running
// call, which the statement hands to the expression as its Params.
#pragma once

#include "engine/sql/ExprNode.h"

class TZDRSQLParam;
class TZDRStoredFunction;

class TZDRExprNodeVariable : public TZDRExprNode {
public:
  // A session variable when Function is nullptr (Index is then -1).
  TZDRExprNodeVariable(TZDRExpression* owner, const WideString& name, TZDRStoredFunction* function, Integer index);
  const char* ClassName() const override { return "TZDRExprNodeVariable"; }

  // The variable's storage itself, so that an assignment writes into it. A
  // session variable not assigned yet is added to the session's list as a
  // null. 12120 without an owner, 12123 for a function variable without a
  // parameter list, 12121 for an index outside the list.
  TZDRVariant& GetValue() override;
  // The first field type of the stored value's data type (12124, 12126,
  // 12127 as above).
  Byte GetFieldType() override;
  // The declared size of a function variable, else 0 (12125, 12128, 12129).
  Integer GetDataSize() override;
  TZDRExprNodePtr CreateEmptyCopy(TZDRExpression* owner) override;
  void Assign(const TZDRExprNode* source) override;

  WideString Name;
  bool IsSessionVariable = true;
  // Not owned.
  TZDRStoredFunction* StoredFunction = nullptr;
  Integer Index = -1;

private:
  TZDRSQLParam& Storage(Integer noOwnerCode, Integer noParamsCode, Integer badIndexCode);
};

// A name the assignment and the parser take for a session variable.
bool IsSessionVariableName(const WideString& name);
