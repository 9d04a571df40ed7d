/*
 * Evaluates a call of a stored function and passes the questions asked of the node on to its
 * argument expressions. On evaluation each argument runs in the caller's session and parameters,
 * its result goes into a private copy of the function's parameter list, and the function writes
 * its result into the node's own value. Tree queries and aggregation steps go to the argument
 * roots, while binding, record buffers and parameter collection go through the argument
 * expressions themselves. The node holds one counted use of the function, so each path that
 * replaces or drops the pointer must give that use back.
 */
#include "engine/sql/ExprNodeStoredFunction.h"

#include "engine/foundations/DataTypes.h"
#include "engine/foundations/EngineMessages.h"
#include "engine/foundations/ZDRException.h"
#include "engine/sql/Expression.h"
#include "engine/sql/StoredFunction.h"
#include "engine/values/SQLParams.h"

TZDRExprNodeStoredFunction::TZDRExprNodeStoredFunction(TZDRExpression* owner, TZDRStoredFunction* function,
                                                       std::unique_ptr<TZDRExpressions> arguments)
    : TZDRExprNode(owner), Arguments(std::move(arguments)), StoredFunction(function) {}

// A destructor must not let an exception out, or the program terminates. The two steps have
// separate try blocks so that a failure in freeing the arguments still lets the use of the
// function be returned.
TZDRExprNodeStoredFunction::~TZDRExprNodeStoredFunction() {
  try {
    Arguments.reset();
  } catch (...) {
  }
  try {
    if (StoredFunction != nullptr) StoredFunction->EndUse();
  } catch (...) {
  }
}

TZDRVariant& TZDRExprNodeStoredFunction::GetValue() {
  if (Owner == nullptr) throw EZDRException(12122, SNilPointer);
  if (StoredFunction == nullptr) throw EZDRException(12122, SNilPointer);
  // Each call fills its own copy, so nested calls do not disturb each other: in F(1, F(2, 3)) the
  // inner call writes 2 and 3 into another list and the outer 1 survives.
  std::unique_ptr<TZDRSQLParams> params = StoredFunction->CopyParams();
  const Integer count = Arguments ? Arguments->Count() : 0;
  for (Integer i = 0; i < count; ++i) {
    TZDRExpression& argument = *Arguments->Items(i);
    // The arguments are the caller's expressions: they read the caller's
    // session and, inside a function, the caller's run.
    argument.Session = Owner->Session;
    argument.Params = Owner->Params;
    TZDRVariant* value = argument.GetResult(true);
    // Arguments beyond the parameter count are still evaluated but not passed: with three
    // arguments and two parameters the third result is dropped. Without a result object the
    // parameter keeps what the copy held.
    if (params && i < params->GetCount() && value != nullptr) params->GetItem(i)->Assign(*value, true);
  }
  StoredFunction->Execute(Owner->Session, params.get(), &Value);
  return Value;
}

template <class TBody>
void TZDRExprNodeStoredFunction::EachArgument(TBody&& Body) {
  if (!Arguments) return;
  for (Integer i = 0; i < Arguments->Count(); ++i)
    if (TZDRExprNode* root = Arguments->Items(i)->Root.get()) Body(*root);
}

void TZDRExprNodeStoredFunction::Prepare() {
  EachArgument([](TZDRExprNode& a) { a.Prepare(); });
}

bool TZDRExprNodeStoredFunction::IsTableLocal(TZDRExprOperator* tableOperator) {
  bool all = true;
  // Starts from true, so a call without arguments counts as local. After the first false the
  // remaining roots are no longer asked.
  EachArgument([&](TZDRExprNode& a) { all = all && a.IsTableLocal(tableOperator); });
  return all;
}

bool TZDRExprNodeStoredFunction::ReferencesOperator(TZDRExprOperator* op) {
  bool any = false;
  // The opposite start value: without arguments the answer is false, and one argument that refers
  // to the operator is enough.
  EachArgument([&](TZDRExprNode& a) { any = any || a.ReferencesOperator(op); });
  return any;
}

bool TZDRExprNodeStoredFunction::CanEvaluateOn(TZDRExprOperator* op) {
  bool all = true;
  EachArgument([&](TZDRExprNode& a) { all = all && a.CanEvaluateOn(op); });
  return all;
}

bool TZDRExprNodeStoredFunction::IsAggregated() {
  bool any = false;
  EachArgument([&](TZDRExprNode& a) { any = any || a.IsAggregated(); });
  return any;
}

bool TZDRExprNodeStoredFunction::IsCountAll() {
  bool any = false;
  EachArgument([&](TZDRExprNode& a) { any = any || a.IsCountAll(); });
  return any;
}

void TZDRExprNodeStoredFunction::ResetAggregate() {
  EachArgument([](TZDRExprNode& a) { a.ResetAggregate(); });
}

void TZDRExprNodeStoredFunction::Accumulate(Integer rowCount) {
  EachArgument([&](TZDRExprNode& a) { a.Accumulate(rowCount); });
}

void TZDRExprNodeStoredFunction::ResolveSelectListAliases(TZDRSelectListItem* items, Integer count) {
  EachArgument([&](TZDRExprNode& a) { a.ResolveSelectListAliases(items, count); });
}

void TZDRExprNodeStoredFunction::CollectFieldNames(TStrings& list) {
  EachArgument([&](TZDRExprNode& a) { a.CollectFieldNames(list); });
}

void TZDRExprNodeStoredFunction::CheckNoFieldReferences() {
  EachArgument([](TZDRExprNode& a) { a.CheckNoFieldReferences(); });
}

void TZDRExprNodeStoredFunction::BindToOperator(TZDRExprOperator* op) {
  if (Arguments)
    for (Integer i = 0; i < Arguments->Count(); ++i) Arguments->Items(i)->BindToOperator(op);
}

void TZDRExprNodeStoredFunction::BindToCursor(TZDRCursor* cursor) {
  if (Arguments)
    for (Integer i = 0; i < Arguments->Count(); ++i) Arguments->Items(i)->BindToCursor(cursor);
}

void TZDRExprNodeStoredFunction::SetRecordBuffer(void* buffer) {
  if (Arguments)
    for (Integer i = 0; i < Arguments->Count(); ++i) Arguments->Items(i)->AssignRecordBuffer(buffer);
}

void TZDRExprNodeStoredFunction::CollectParams(TZDRExprNodeList& list) {
  if (Arguments)
    for (Integer i = 0; i < Arguments->Count(); ++i) Arguments->Items(i)->CollectParams(list);
}

Byte TZDRExprNodeStoredFunction::GetFieldType() {
  return StoredFunction != nullptr ? FieldTypeToAdvancedType(StoredFunction->ResultType) : Byte(0);
}

Integer TZDRExprNodeStoredFunction::GetDataSize() {
  return StoredFunction != nullptr ? StoredFunction->ResultSize : 0;
}

TZDRExprNodePtr TZDRExprNodeStoredFunction::CreateEmptyCopy(TZDRExpression* owner) {
  // The copy has no function and an empty argument list until Assign supplies them; until then its
  // field type and size are 0 and evaluating it raises 12122.
  return std::make_unique<TZDRExprNodeStoredFunction>(owner, nullptr, std::make_unique<TZDRExpressions>());
}

void TZDRExprNodeStoredFunction::Assign(const TZDRExprNode* source) {
  TZDRExprNode::Assign(source);
  const auto& s = static_cast<const TZDRExprNodeStoredFunction&>(*source);
  if (s.Arguments && s.Arguments->Count() > 0) {
    if (!Arguments) Arguments = std::make_unique<TZDRExpressions>();
    Arguments->Assign(s.Arguments.get());
  }
  if (s.StoredFunction != StoredFunction) {
    // The new use is taken before the old one is returned, so if BeginUse throws, the node still
    // holds its former function and use. When both nodes already share the function, the count is
    // left alone.
    if (s.StoredFunction != nullptr) s.StoredFunction->BeginUse();
    TZDRStoredFunction* old = StoredFunction;
    StoredFunction = s.StoredFunction;
    if (old != nullptr) old->EndUse();
  }
}
