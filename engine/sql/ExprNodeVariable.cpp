/*
 * Gives an expression access to a named value that lives outside the node, in the session's list
 * or in the running call's list. The three getters go through Storage, which picks the list and
 * returns the entry itself; each passes its own error codes, so a failure tells which getter met
 * it. The node caches no entry between calls, so a changed Session or Params of the owner counts
 * at the next evaluation.
 */
#include "engine/sql/ExprNodeVariable.h"

#include "engine/foundations/EngineMessages.h"
#include "engine/foundations/ZDRException.h"
#include "engine/sessions/LocalSession.h"
#include "engine/sql/Expression.h"
#include "engine/sql/StoredFunction.h"
#include "engine/values/SQLParams.h"

bool IsSessionVariableName(const WideString& name) { return !name.empty() && name[0] == u'@'; }

TZDRExprNodeVariable::TZDRExprNodeVariable(TZDRExpression* owner, const WideString& name,
                                           TZDRStoredFunction* function, Integer index)
    : TZDRExprNode(owner), Name(name), IsSessionVariable(function == nullptr), StoredFunction(function),
      Index(function == nullptr ? -1 : index) {}

TZDRSQLParam& TZDRExprNodeVariable::Storage(Integer noOwnerCode, Integer noParamsCode, Integer badIndexCode) {
  if (Owner == nullptr) throw EZDRException(noOwnerCode, SNilPointer);
  if (IsSessionVariable) {
    // The session keeps its variables; a session-less expression has none
    // to keep them in.
    if (Owner->Session == nullptr || !Owner->Session->Params) throw EZDRException(noOwnerCode, SNilPointer);
    TZDRSQLParams& list = *Owner->Session->Params;
    if (TZDRSQLParam* found = list.FindParam(Name)) return *found;
    TZDRSQLParam* added = list.Add();
    added->SetName(Name);
    return *added;
  }
  TZDRSQLParams* params = Owner->Params;
  if (params == nullptr) throw EZDRException(noParamsCode, SNilPointer);
  // Checked at each access, because the owner's Params can be pointed at another list after
  // parsing; with 3 entries the indexes 0 to 2 pass.
  if (Index < 0 || Index >= params->GetCount())
    throw EZDRException::CreateFmt(badIndexCode, "Error - invalid parameter '%s' index %d, params.count = %d", Name,
                                   Index, params->GetCount());
  return *params->GetItem(Index);
}

TZDRVariant& TZDRExprNodeVariable::GetValue() { return Storage(12120, 12123, 12121); }

Byte TZDRExprNodeVariable::GetFieldType() { return Storage(12124, 12126, 12127).GetFieldType(); }

Integer TZDRExprNodeVariable::GetDataSize() {
  // Called for its checks; the declared size comes from the function, not from the stored value.
  Storage(12125, 12128, 12129);
  return !IsSessionVariable && StoredFunction != nullptr ? StoredFunction->ParamSize(Index) : 0;
}

TZDRExprNodePtr TZDRExprNodeVariable::CreateEmptyCopy(TZDRExpression* owner) {
  auto copy = std::make_unique<TZDRExprNodeVariable>(owner, WideString(), nullptr, 0);
  // Without a function the constructor sets -1; Assign later replaces this with the source's
  // index.
  copy->Index = 0;
  return copy;
}

void TZDRExprNodeVariable::Assign(const TZDRExprNode* source) {
  TZDRExprNode::Assign(source);
  const auto& s = static_cast<const TZDRExprNodeVariable&>(*source);
  Name = s.Name;
  IsSessionVariable = s.IsSessionVariable;
  Index = s.Index;
  StoredFunction = s.StoredFunction;
}
