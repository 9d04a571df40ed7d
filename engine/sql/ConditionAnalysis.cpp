#include "engine/sql/ConditionAnalysis.h"

#include <algorithm>
#include <exception>
#include <typeinfo>
#include <memory>

#include "engine/foundations/DataTypes.h"
#include "engine/foundations/MemoryManager.h"
#include "engine/foundations/ZDRException.h"
#include "engine/schema/MetaDefs.h"
#include "engine/sql/ExprCursorAccess.h"
#include "engine/sql/ExprNodeArithmetic.h"
#include "engine/sql/ExprNodeCondition.h"
#include "engine/sql/ExprOperator.h"
#include "engine/sql/SelectList.h"
#include "engine/storage/table/Cursor.h"
#include "engine/values/CompareValues.h"
#include "engine/values/SQLDataTypes.h"
#include "engine/values/ZDRVariant.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"

void FreeExpression(TZDRExpression* Expression) { delete Expression; }

TZDROwned<TZDRExpression> NewOwnedExpression(TZDRLocalSession* Session) {
  return TZDROwned<TZDRExpression>(new TZDRExpression(Session, nullptr), FreeExpression);
}

namespace {

// Calls Visit for each condition of the top level: the root's children when
// it is an AND node, else the root itself.
template <class TVisit>
void ForEachConjunct(TZDRExpression& E, TVisit&& Visit) {
  if (!E.Root) return;
  if (E.Root->OperatorCode == ocAnd && dynamic_cast<TZDRExprNodeBoolean*>(E.Root.get()) != nullptr) {
    for (auto& c : E.Root->Children)
      if (c) Visit(c.get());
  } else {
    Visit(E.Root.get());
  }
}

bool IsRootAnd(const TZDRExpression& E) {
  return E.Root && E.Root->OperatorCode == ocAnd && dynamic_cast<const TZDRExprNodeBoolean*>(E.Root.get()) != nullptr;
}

bool SameName(const WideString& A, const WideString& B) { return WideUpperCase(A) == WideUpperCase(B); }

// The field and the constant operand of a two-sided comparison (the last of
// each kind counts); FieldLeft tells which side the field is on.
struct TOperands {
  TZDRExprNodeField* Field = nullptr;
  TZDRExprNodeConst* Constant = nullptr;
  bool FieldLeft = true;
};

TOperands OperandsOf(TZDRExprNode& Comparison) {
  TOperands o;
  for (Integer i = 0; i < Comparison.ChildCount(); ++i) {
    TZDRExprNode* c = Comparison.Child(i);
    if (auto* f = dynamic_cast<TZDRExprNodeField*>(c)) {
      o.Field = f;
      o.FieldLeft = i == 0;
    } else if (auto* k = dynamic_cast<TZDRExprNodeConst*>(c)) {
      o.Constant = k;
    }
  }
  return o;
}

// The name the index's columns use: the table field the node is bound to.
const WideString& TableFieldName(const TZDRExprNodeField& Field) {
  if (Field.Cursor != nullptr && Field.Cursor->FieldDefs && Field.FieldNo >= 0 &&
      Field.FieldNo < Field.Cursor->FieldDefs->Count())
    return Field.Cursor->FieldDefs->GetFieldDef(Field.FieldNo)->Name;
  return Field.FieldName;
}

bool IsScanOperator(Byte Code) {
  return Code == ocEqual || Code == ocLess || Code == ocGreater || Code == ocLessOrEqual || Code == ocGreaterOrEqual;
}

// "<" and ">" exchanged, "<=" and ">=" exchanged, for a field on the right.
Byte Mirrored(Byte Code) {
  switch (Code) {
    case ocLess: return ocGreater;
    case ocGreater: return ocLess;
    case ocLessOrEqual: return ocGreaterOrEqual;
    case ocGreaterOrEqual: return ocLessOrEqual;
    default: return Code;
  }
}

// The scan condition kind of "field Code constant" in the key order of a
// column.
Byte KindOf(Byte Code, bool Descending) {
  switch (Code) {
    case ocEqual: return 1;
    case ocLess: return Descending ? 3 : 2;
    case ocGreater: return Descending ? 2 : 3;
    case ocLessOrEqual: return Descending ? 5 : 4;
    default: return Descending ? 4 : 5;  // ocGreaterOrEqual
  }
}

bool IsPlainText(Byte DataType) { return IsTextFieldType(DataType) && !IsBLOBFieldType(DataType); }

// Whether the index orders the field's values as the comparison orders them
// against the constant: numbers with numbers, text with text, else only the
// same type. Other mixtures convert in ways the key order does not follow.
bool SameOrder(Byte FieldDataType, Byte ConstantDataType) {
  if (IsNumericFieldType(FieldDataType) && IsNumericFieldType(ConstantDataType)) return true;
  if (IsPlainText(FieldDataType) && IsPlainText(ConstantDataType)) return true;
  return FieldDataType == ConstantDataType && !IsBLOBFieldType(FieldDataType);
}

// An integer column compared for equality with a text, as statements that
// quote their numbers ask ("id = "42""): no order is involved, only the
// number the text names, and a key is made only for the text a number
// prints as (NumberAsItPrints), where reading the comparison either way
// (the text as a number, or the number as a text) gives the same rows.
bool NumberEqualsText(Byte Code, Byte FieldDataType, Byte ConstantDataType) {
  return Code == ocEqual && IsIntegerFieldType(FieldDataType) && IsPlainText(ConstantDataType);
}

// Text such as "42" or "-7": an optional minus and digits without a
// leading zero (or the single "0"), short enough for a 64-bit integer.
bool NumberAsItPrints(const TZDRVariant& Constant) {
  if (Constant.IsNull()) return false;
  const WideString text = Constant.GetAsWideString();
  size_t i = text.size() > 0 && text[0] == u'-' ? 1 : 0;
  const size_t digits = text.size() - i;
  if (digits == 0 || digits > 18) return false;
  if (text[i] == u'0' && (digits > 1 || i == 1)) return false;
  for (; i < text.size(); ++i)
    if (text[i] < u'0' || text[i] > u'9') return false;
  return true;
}

struct TKeyBuffer {
  TZDRCursor& Cursor;
  Byte* P;
  explicit TKeyBuffer(TZDRCursor& C) : Cursor(C), P(C.AllocRecordBuffer()) {}
  ~TKeyBuffer() { Cursor.FreeRecordBuffer(P); }
  TKeyBuffer(const TKeyBuffer&) = delete;
  TKeyBuffer& operator=(const TKeyBuffer&) = delete;
  void* Release() {
    Byte* p = P;
    P = nullptr;
    return p;
  }
};

// A value of the field's own integer type is written into the record as it
// is, so reading it back (a prepared lookup does at every run) could only
// give it again.
bool StoredAsItIs(TZDRCursor& Cursor, Integer FieldNo, const TZDRVariant& Constant) {
  if (Constant.IsNull() || !Cursor.FieldDefs || FieldNo < 0 || FieldNo >= Cursor.FieldDefs->Count()) return false;
  const Byte type = Cursor.FieldDefs->GetFieldDef(FieldNo)->DataType;
  return Constant.DataType() == type && IsIntegerFieldType(type);
}

// A record buffer of the field's cursor, every field null but the field,
// which holds the constant; nullptr when the field cannot hold the constant
// exactly (a fraction in an integer field, a text longer than the field, a
// character an ANSI field lacks), as a key cut to the field would put the
// bound in another place than the comparison does.
void* MakeKey(TZDRExprNodeField& Field, const TZDRVariant& Constant) {
  TZDRCursor& cursor = *Field.Cursor;
  TKeyBuffer key(cursor);
  cursor.InitRecordBuffer(key.P, false);
  try {
    cursor.SetFieldValue(Constant, Field.FieldNo, true, key.P);
    if (StoredAsItIs(cursor, Field.FieldNo, Constant)) return key.Release();
    TZDRVariant back;
    ReadCursorField(cursor, key.P, Field.FieldNo, back);
    if (back.IsNull() || back.Compare(Constant, false, false, false) != cmpEqual) return nullptr;
  } catch (const std::exception&) {
    // A constant the field's type cannot take: the comparison stays in the
    // condition, whose evaluation reports it as it would without an index.
    return nullptr;
  }
  return key.Release();
}

void* MakeNullKey(TZDRCursor& Cursor) {
  TKeyBuffer key(Cursor);
  Cursor.InitRecordBuffer(key.P, false);
  return key.Release();
}

// Takes Node out of E's tree and hands over its ownership.
TZDRExprNode* TakeOut(TZDRExpression& E, TZDRExprNode* Node) {
  if (E.Root.get() == Node) return E.Root.release();
  if (!IsRootAnd(E)) throw EZDRException(20059, "Invalid index No (IndexOf)");
  auto& children = E.Root->Children;
  auto it = std::find_if(children.begin(), children.end(), [&](const TZDRExprNodePtr& c) { return c.get() == Node; });
  if (it == children.end()) throw EZDRException(20059, "Invalid index No (IndexOf)");
  TZDRExprNode* taken = it->release();
  children.erase(it);
  if (children.empty()) E.Root.reset();
  return taken;
}

bool IsInTree(const TZDRExpression& E, const TZDRExprNode* Node) {
  if (E.Root.get() == Node) return true;
  if (!IsRootAnd(E)) return false;
  for (const auto& c : E.Root->Children)
    if (c.get() == Node) return true;
  return false;
}

// Nodes moved into another expression belong to it from then on.
void Adopt(TZDRExprNode& Node, TZDRExpression* Owner) {
  Node.Owner = Owner;
  for (auto& c : Node.Children)
    if (c) Adopt(*c, Owner);
}

// A new expression holding Root, made for the statement Source was made for.
std::unique_ptr<TZDRExpression> ExpressionLike(const TZDRExpression& Source, TZDRExprNodePtr Root) {
  auto e = std::make_unique<TZDRExpression>(Source.Session, Source.Params);
  e->Command = Source.Command;
  e->StoredFunction = Source.StoredFunction;
  e->Root = std::move(Root);
  return e;
}

// Conjunct joins Target: it becomes the target, joins a target AND node or
// joins the old target under a new AND node.
void Gather(TZDRExpression& Owner, TZDRExprNodePtr& Target, TZDRExprNodePtr Conjunct) {
  if (!Target) {
    Target = std::move(Conjunct);
  } else if (Target->OperatorCode == ocAnd && dynamic_cast<TZDRExprNodeBoolean*>(Target.get()) != nullptr) {
    Target->AddChild(std::move(Conjunct));
  } else {
    Target = std::make_unique<TZDRExprNodeBoolean>(&Owner, ocAnd, std::move(Target), std::move(Conjunct));
  }
}

// Takes out of E's top level every conjunct for which Take holds, in order.
template <class TTake>
std::vector<TZDRExprNodePtr> TakeConjuncts(TZDRExpression& E, TTake&& Take) {
  std::vector<TZDRExprNodePtr> taken;
  if (!E.Root) return taken;
  if (!IsRootAnd(E)) {
    if (Take(*E.Root)) taken.push_back(std::move(E.Root));
    return taken;
  }
  auto& children = E.Root->Children;
  for (size_t i = 0; i < children.size();) {
    if (children[i] && Take(*children[i])) {
      taken.push_back(std::move(children[i]));
      children.erase(children.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  if (children.empty()) E.Root.reset();
  return taken;
}

}  // namespace

namespace {

// Whether a field of Node names more than one column of Operator.
bool HasAmbiguousField(TZDRExprNode& Node, TZDRExprOperator& Operator) {
  if (auto* field = dynamic_cast<TZDRExprNodeField*>(&Node))
    if (Operator.FindFields(field->FieldName, field->TableName, true, nullptr, false) > 1) return true;
  for (auto& c : Node.Children)
    if (c && HasAmbiguousField(*c, Operator)) return true;
  return false;
}

void PushDownInto(TZDRExpression& Expression, TZDRExprOperator* Operator, bool NoDescent, bool BothSides) {
  if (Operator == nullptr) return;
  bool left = false, right = false;
  if (!NoDescent) {
    const TZDRExprOperator::TPushDownSides sides = BothSides ? TZDRExprOperator::pdsBoth : Operator->PushDownSides();
    left = sides == TZDRExprOperator::pdsBoth || sides == TZDRExprOperator::pdsLeft;
    right = sides == TZDRExprOperator::pdsBoth || sides == TZDRExprOperator::pdsRight;
  }
  if (left && Operator->LeftOperator() != nullptr)
    PushDownInto(Expression, Operator->LeftOperator(), NoDescent, false);
  if (right && Operator->RightOperator() != nullptr)
    PushDownInto(Expression, Operator->RightOperator(), NoDescent, false);
  if (!Expression.Root) return;
  std::vector<TZDRExprNodePtr> moving =
      TakeConjuncts(Expression, [&](TZDRExprNode& Conjunct) { return Conjunct.CanEvaluateOn(Operator); });
  if (moving.empty()) return;
  std::unique_ptr<TZDRExpression> old = Operator->TakeCondition();
  TZDRExprNodePtr target = old ? std::move(old->Root) : nullptr;
  old.reset();
  std::unique_ptr<TZDRExpression> gathered = ExpressionLike(Expression, nullptr);
  for (auto& conjunct : moving) Gather(*gathered, target, std::move(conjunct));
  gathered->Root = std::move(target);
  Adopt(*gathered->Root, gathered.get());
  Operator->SetCondition(std::move(gathered));
}

}  // namespace

void PushDownConditions(TZDRExpression& Expression, TZDRExprOperator* Operator, bool NoDescent, bool BothSides) {
  if (Operator == nullptr || !Expression.Root) return;
  // A field that names a column of both sides would sink into the first
  // side that has it and quietly read that one; such a conjunct stays where
  // it is, so that binding it reports the ambiguity.
  std::vector<TZDRExprNodePtr> ambiguous =
      TakeConjuncts(Expression, [&](TZDRExprNode& Conjunct) { return HasAmbiguousField(Conjunct, *Operator); });
  PushDownInto(Expression, Operator, NoDescent, BothSides);
  if (ambiguous.empty()) return;
  TZDRExprNodePtr target = std::move(Expression.Root);
  for (auto& conjunct : ambiguous) Gather(Expression, target, std::move(conjunct));
  Expression.Root = std::move(target);
}

Integer ExtractJoinFields(TZDRExpression& Expression, TZDRExprOperator* First, TZDRExprOperator* Second,
                          TZDRFields& FirstList, TZDRFields& SecondList) {
  std::vector<TZDRExprNodePtr> pairs = TakeConjuncts(Expression, [&](TZDRExprNode& Conjunct) {
    auto* comparison = dynamic_cast<TZDRExprNodeComparison*>(&Conjunct);
    return comparison != nullptr && comparison->IsJoinCondition(First, Second);
  });
  const auto item = [](const TZDRExprNode* Node) {
    const auto& field = static_cast<const TZDRExprNodeField&>(*Node);
    TZDRSelectListItem i;
    i.TableName = field.TableName;
    i.FieldName = field.FieldName;
    return i;
  };
  for (const auto& pair : pairs) {
    FirstList.Add(item(pair->Child(0)));
    SecondList.Add(item(pair->Child(1)));
  }
  return static_cast<Integer>(pairs.size());
}

std::unique_ptr<TZDRExpression> ExtractTableConditions(TZDRExpression& Expression, TZDRExprOperator& TableOperator) {
  std::vector<TZDRExprNodePtr> local =
      TakeConjuncts(Expression, [&](TZDRExprNode& Conjunct) { return Conjunct.IsTableLocal(&TableOperator); });
  if (local.empty()) return nullptr;
  auto e = std::make_unique<TZDRExpression>(Expression.Session, Expression.Params);
  e->AssignFrom(Expression, false);
  e->Session = TableOperator.GetTableCursorSession();
  if (local.size() == 1) {
    e->Root = std::move(local.front());
  } else {
    auto root = std::make_unique<TZDRExprNodeBoolean>(e.get(), ocAnd);
    for (auto& conjunct : local) root->AddChild(std::move(conjunct));
    e->Root = std::move(root);
  }
  Adopt(*e->Root, e.get());
  return e;
}

// What one search for index conditions learnt, kept with the expression: the
// indexes as they were (every property the choice of an index reads), and
// per top-level condition everything its choice read of the tree. A prepared
// query runs the same tree again and again with new parameter values, which
// change only the keys; anything else that differs (another tree, other
// types, a parameter turned null, an index dropped or made by anyone) makes
// the choice again.
struct TZDRIndexConditionPlan {
  struct TIndex {
    Integer ObjectID = 0;
    Integer ColumnCount = 0;
    WideString FieldName;  // of the first column
    bool CaseInsensitive = false;
    bool Descending = false;
  };
  // A condition and its answer: the index in the list that serves it, -1
  // when none does.
  struct TChoice {
    const TZDRExprNode* Node = nullptr;
    const std::type_info* NodeType = nullptr;
    const TZDRExprNode* Left = nullptr;
    const std::type_info* LeftType = nullptr;
    const TZDRExprNode* Right = nullptr;
    const std::type_info* RightType = nullptr;
    Integer ChildCount = 0;
    Byte OperatorCode = 0;
    bool Partial = false;
    bool CaseInsensitive = false;
    const TZDRCursor* Cursor = nullptr;
    Byte FieldDataType = 0;
    Byte ConstantDataType = 0;
    bool ConstantNull = false;
    WideString FieldName;
    // A comparison of a field (child FieldChild) with a constant, of a kind
    // an index scan can serve; the rest above then describes them.
    bool Candidate = false;
    Integer FieldChild = 0;
    Integer IndexNo = -1;
  };

  const TZDRIndexDefs* Defs = nullptr;
  std::vector<TIndex> Indexes;
  std::vector<TChoice> Choices;
  std::vector<TZDRExprNode*> Used;  // scratch of one search
};

namespace {

void FreeIndexConditionPlan(TZDRIndexConditionPlan* Plan) { delete Plan; }

// A tree the size of a query's condition has a few comparisons; a condition
// rebuilt in place many times would only pile up choices no run meets.
constexpr size_t MaxKeptChoices = 32;

TZDRIndexConditionPlan::TIndex IndexFacts(const TZDRIndexDef& Index) {
  TZDRIndexConditionPlan::TIndex facts;
  facts.ObjectID = Index.ObjectID;
  facts.ColumnCount = Index.GetColumnCount();
  if (facts.ColumnCount > 0) {
    const TZDRIndexColumn& column = Index.GetColumn(0);
    facts.FieldName = column.FieldName;
    facts.CaseInsensitive = column.CaseInsensitive;
    facts.Descending = column.Descending;
  }
  return facts;
}

// The expression's plan for IndexDefs as they are now; its choices go when
// any index differs from what they were made for.
TZDRIndexConditionPlan& PlanFor(TZDRExpression& Expression, const TZDRIndexDefs& IndexDefs) {
  if (!Expression.IndexPlan)
    Expression.IndexPlan =
        TZDROwned<TZDRIndexConditionPlan>(new TZDRIndexConditionPlan(), FreeIndexConditionPlan);
  TZDRIndexConditionPlan& plan = *Expression.IndexPlan;
  const Integer count = IndexDefs.Count();
  bool same = plan.Defs == &IndexDefs && static_cast<Integer>(plan.Indexes.size()) == count;
  for (Integer i = 0; same && i < count; ++i) {
    const TZDRIndexDef& index = *IndexDefs.GetIndexDef(i);
    const TZDRIndexConditionPlan::TIndex& kept = plan.Indexes[static_cast<size_t>(i)];
    same = kept.ObjectID == index.ObjectID && kept.ColumnCount == index.GetColumnCount();
    if (same && kept.ColumnCount > 0) {
      const TZDRIndexColumn& column = index.GetColumn(0);
      same = kept.CaseInsensitive == column.CaseInsensitive && kept.Descending == column.Descending &&
             kept.FieldName == column.FieldName;
    }
  }
  if (!same) {
    plan.Defs = &IndexDefs;
    plan.Indexes.clear();
    plan.Choices.clear();
    for (Integer i = 0; i < count; ++i) plan.Indexes.push_back(IndexFacts(*IndexDefs.GetIndexDef(i)));
  }
  return plan;
}

const std::type_info* TypeOf(const TZDRExprNode* Node) { return Node != nullptr ? &typeid(*Node) : nullptr; }

// What a choice reads of a condition, taken from the tree as it is now.
TZDRIndexConditionPlan::TChoice ReadChoiceInputs(TZDRExprNode& Node) {
  TZDRIndexConditionPlan::TChoice c;
  c.Node = &Node;
  c.NodeType = &typeid(Node);
  c.ChildCount = Node.ChildCount();
  c.OperatorCode = Node.OperatorCode;
  c.Partial = Node.Partial;
  c.CaseInsensitive = Node.CaseInsensitive;
  if (c.ChildCount == 2) {
    c.Left = Node.Child(0);
    c.LeftType = TypeOf(c.Left);
    c.Right = Node.Child(1);
    c.RightType = TypeOf(c.Right);
  }
  return c;
}

// The choice kept for Node when the node still has the shape it had: the
// same object of the same kind with the same operands of the same kinds and
// the same settings. Whether its field and constant are still as they were
// is asked apart (SameBinding).
const TZDRIndexConditionPlan::TChoice* KeptChoice(const TZDRIndexConditionPlan& Plan, TZDRExprNode& Node) {
  for (const TZDRIndexConditionPlan::TChoice& c : Plan.Choices) {
    if (c.Node != &Node) continue;
    if (c.NodeType != &typeid(Node) || c.ChildCount != Node.ChildCount() || c.OperatorCode != Node.OperatorCode ||
        c.Partial != Node.Partial || c.CaseInsensitive != Node.CaseInsensitive)
      return nullptr;
    if (c.ChildCount == 2 && (c.Left != Node.Child(0) || c.LeftType != TypeOf(Node.Child(0)) ||
                              c.Right != Node.Child(1) || c.RightType != TypeOf(Node.Child(1))))
      return nullptr;
    return &c;
  }
  return nullptr;
}

// The field and constant of a kept candidate: the operands are the objects,
// of the kinds, they were when the choice found them a field and a constant.
TOperands KeptOperands(TZDRExprNode& Node, const TZDRIndexConditionPlan::TChoice& Choice) {
  TOperands o;
  o.FieldLeft = Choice.FieldChild == 0;
  o.Field = static_cast<TZDRExprNodeField*>(Node.Child(Choice.FieldChild));
  o.Constant = static_cast<TZDRExprNodeConst*>(Node.Child(1 - Choice.FieldChild));
  return o;
}

// The field's cursor, type and table name, and the constant's type and null
// state, as the choice read them.
bool SameBinding(const TZDRIndexConditionPlan::TChoice& Choice, const TOperands& Operands) {
  return Choice.Cursor == Operands.Field->Cursor && Choice.FieldDataType == Operands.Field->DataType &&
         Choice.ConstantNull == Operands.Constant->Value.IsNull() &&
         Choice.ConstantDataType == Operands.Constant->Value.DataType() &&
         Choice.FieldName == TableFieldName(*Operands.Field);
}

void KeepChoice(TZDRIndexConditionPlan& Plan, TZDRIndexConditionPlan::TChoice Choice) {
  for (TZDRIndexConditionPlan::TChoice& c : Plan.Choices)
    if (c.Node == Choice.Node) {
      c = std::move(Choice);
      return;
    }
  if (Plan.Choices.size() >= MaxKeptChoices) Plan.Choices.clear();
  Plan.Choices.push_back(std::move(Choice));
}

// The index of the list that serves the comparison (the first whose first
// column is the field, under the comparison's case rule), -1 when none does
// or the key order does not follow the comparison. 20057 for an index
// without columns met on the way, 20054 for a field bound to no cursor.
Integer ChooseIndex(const TZDRIndexConditionPlan& Plan, const TZDRExprNodeComparison& Comparison,
                    const TOperands& Operands, const WideString& FieldName) {
  for (size_t i = 0; i < Plan.Indexes.size(); ++i) {
    const TZDRIndexConditionPlan::TIndex& index = Plan.Indexes[i];
    if (index.ColumnCount == 0) throw EZDRException(20057, "Invalid index for search");
    if (!SameName(FieldName, index.FieldName)) continue;
    if (IsTextFieldType(Operands.Field->DataType) && Comparison.CaseInsensitive != index.CaseInsensitive) continue;
    // The first index that serves the comparison is the one it gets.
    if (Operands.Field->Cursor == nullptr) throw EZDRException(20054, "Pointer is nil");
    if (!SameOrder(Operands.Field->DataType, Operands.Constant->Value.DataType()) &&
        !NumberEqualsText(Comparison.OperatorCode, Operands.Field->DataType, Operands.Constant->Value.DataType()))
      return -1;
    return static_cast<Integer>(i);
  }
  return -1;
}

}  // namespace

void ExtractIndexConditions(TZDRExpression& Expression, const TZDRIndexDefs* IndexDefs,
                            TZDRScanSearchConditionArray& Conditions, TZDRExtractedConditions& Extracted) {
  if (IndexDefs == nullptr || !Expression.Root) return;
  TZDRIndexConditionPlan& plan = PlanFor(Expression, *IndexDefs);
  std::vector<TZDRExprNode*>& used = plan.Used;
  used.clear();
  // Key buffers are engine blocks; the caller frees those of the entries
  // it gets, and a failure here frees those of this call's entries.
  auto freeKey = [](void* key) { ZDRMemoryManager()->FreeMem(key); };
  const size_t firstEntry = Extracted.size();
  const auto consider = [&](TZDRExprNode* node) {
    // The index serving the node, -1 for none: kept from an earlier run
    // where the node and everything the choice read are the same.
    Integer indexNo = -1;
    TOperands operands;
    TZDRExprNodeComparison* comparison = nullptr;
    const TZDRIndexConditionPlan::TChoice* kept = KeptChoice(plan, *node);
    if (kept != nullptr && !kept->Candidate) return;
    if (kept != nullptr) {
      comparison = static_cast<TZDRExprNodeComparison*>(node);
      operands = KeptOperands(*node, *kept);
      if (!SameBinding(*kept, operands)) kept = nullptr;
    } else {
      comparison = dynamic_cast<TZDRExprNodeComparison*>(node);
      const bool shaped = comparison != nullptr && IsScanOperator(comparison->OperatorCode) &&
                          !comparison->Partial && comparison->ChildCount() == 2;
      if (shaped) operands = OperandsOf(*comparison);
      if (!shaped || operands.Field == nullptr || operands.Constant == nullptr) {
        KeepChoice(plan, ReadChoiceInputs(*node));
        return;
      }
    }
    if (kept != nullptr) {
      indexNo = kept->IndexNo;
    } else {
      TZDRIndexConditionPlan::TChoice made = ReadChoiceInputs(*node);
      made.Candidate = true;
      made.FieldChild = operands.FieldLeft ? 0 : 1;
      made.Cursor = operands.Field->Cursor;
      made.FieldDataType = operands.Field->DataType;
      made.ConstantNull = operands.Constant->Value.IsNull();
      made.ConstantDataType = operands.Constant->Value.DataType();
      made.FieldName = TableFieldName(*operands.Field);
      // An index keeps its null keys in order with the others (first, or
      // last in a descending column) and a null key equals a null key; no
      // comparison with a null constant reads that way.
      if (!made.ConstantNull) made.IndexNo = ChooseIndex(plan, *comparison, operands, made.FieldName);
      indexNo = made.IndexNo;
      KeepChoice(plan, std::move(made));
    }
    if (indexNo < 0) return;
    const TZDRIndexConditionPlan::TIndex& column = plan.Indexes[static_cast<size_t>(indexNo)];
    // A text against an integer column gives a key only while it reads as
    // the number prints (a parameter's text may differ from run to run).
    if (!SameOrder(operands.Field->DataType, operands.Constant->Value.DataType()) &&
        !NumberAsItPrints(operands.Constant->Value))
      return;
    // The constant's value, whatever it is in this run, becomes the key.
    void* key = MakeKey(*operands.Field, operands.Constant->Value);
    if (key == nullptr) return;
    const Byte code = operands.FieldLeft ? comparison->OperatorCode : Mirrored(comparison->OperatorCode);
    // A condition and its key go in together; a key that went nowhere is freed.
    const auto addCondition = [&](const TZDRScanSearchCondition& Condition) {
      try {
        Conditions.Add(Condition);
        Extracted.push_back({Condition.KeyBuffer, comparison, &Expression});
      } catch (...) {
        freeKey(Condition.KeyBuffer);
        throw;
      }
    };
    TZDRScanSearchCondition condition;
    condition.Kind = KindOf(code, column.Descending);
    condition.KeyBuffer = key;
    condition.KeyColumnCount = 1;
    condition.IndexId = column.ObjectID;
    addCondition(condition);
    used.push_back(comparison);
    // Where nulls count as unknown, a range that reaches the end of the
    // keys the nulls sort to is closed before them: "x < 5" is no match
    // for a null x.
    const bool reachesNulls = column.Descending ? (condition.Kind == 3 || condition.Kind == 5)
                                                : (condition.Kind == 2 || condition.Kind == 4);
    if (comparison->NullsDistinct && reachesNulls) {
      TZDRScanSearchCondition guard = condition;
      guard.Kind = column.Descending ? 2 : 3;
      guard.KeyBuffer = MakeNullKey(*operands.Field->Cursor);
      addCondition(guard);
    }
  };
  try {
    ForEachConjunct(Expression, consider);
  } catch (...) {
    // Nothing has left the tree yet: the entries of this call go, with
    // their key buffers; their conditions stay in Conditions, which the
    // failed scan does not run.
    for (size_t i = firstEntry; i < Extracted.size(); ++i) freeKey(Extracted[i].KeyBuffer);
    Extracted.resize(firstEntry);
    throw;
  }
  for (TZDRExprNode* node : used) TakeOut(Expression, node);
}

void RestoreComparison(TZDRExpression& Expression, TZDRExprNode& Comparison) {
  if (IsInTree(Expression, &Comparison)) return;
  TZDRExprNodePtr node(&Comparison);
  if (!Expression.Root) {
    Expression.Root = std::move(node);
  } else if (IsRootAnd(Expression)) {
    Expression.Root->AddChild(std::move(node));
  } else {
    auto both = std::make_unique<TZDRExprNodeBoolean>(&Expression, ocAnd);
    both->AddChild(std::move(Expression.Root));
    both->AddChild(std::move(node));
    Expression.Root = std::move(both);
  }
}

bool HasOverlongStringEquality(TZDRExpression& Expression) {
  const TZDRIndexConditionPlan* plan = Expression.IndexPlan.get();
  bool found = false;
  ForEachConjunct(Expression, [&](TZDRExprNode* node) {
    if (found || node->OperatorCode != ocEqual) return;
    // A comparison an earlier run found a field and a constant in, and whose
    // shape is unchanged, has them where they were: no search for them.
    const TZDRIndexConditionPlan::TChoice* kept = plan != nullptr ? KeptChoice(*plan, *node) : nullptr;
    TOperands operands;
    if (kept != nullptr && kept->Candidate) {
      operands = KeptOperands(*node, *kept);
    } else {
      auto* comparison = dynamic_cast<TZDRExprNodeComparison*>(node);
      if (comparison == nullptr) return;
      operands = OperandsOf(*comparison);
    }
    if (operands.Field == nullptr || operands.Constant == nullptr) return;
    const Byte type = operands.Field->DataType;
    const TZDRVariant& value = operands.Constant->Value;
    if (!IsPlainText(type) || value.IsNull() || !value.IsStringType()) return;
    // The field's size in characters; the text up to its first zero.
    const Integer capacity = operands.Field->Size / TextCharSize(type);
    const WideString text = value.GetAsWideString();
    const size_t end = text.find(u'\0');
    const size_t length = end == WideString::npos ? text.size() : end;
    found = static_cast<Integer>(length) > capacity;
  });
  return found;
}

// ---- building conditions ----------------------------------------------------

namespace {

// "Field = Value" on Cursor's field Name.
TZDRExprNodePtr MakeEquality(TZDRExpression& E, TZDRCursor& Cursor, const WideString& Name, const TZDRVariant& Value,
                             bool NullsDistinct, bool CaseInsensitive, bool Partial) {
  auto field = std::make_unique<TZDRExprNodeField>(&E, WideString(), Name, &Cursor);
  auto constant = std::make_unique<TZDRExprNodeConst>(&E);
  constant->Value.Assign(Value, true);
  constant->Value.NarrowWideText();
  return std::make_unique<TZDRExprNodeComparison>(&E, ocEqual, std::move(field), std::move(constant), NullsDistinct,
                                                  CaseInsensitive, Partial);
}

// One comparison as the root, several under an AND node; then the tree is
// bound to the cursor and prepared.
void SetConjunction(TZDRExpression& E, std::vector<TZDRExprNodePtr> Comparisons, TZDRCursor& Cursor) {
  if (Comparisons.empty()) return;
  if (Comparisons.size() == 1) {
    E.Root = std::move(Comparisons.front());
  } else {
    auto all = std::make_unique<TZDRExprNodeBoolean>(&E, ocAnd);
    for (auto& c : Comparisons) all->AddChild(std::move(c));
    E.Root = std::move(all);
  }
  E.BindToCursor(&Cursor);
}

TZDROwned<TZDRExpression> NewCondition(TZDRCursor& Cursor, bool NullsDistinct) {
  TZDROwned<TZDRExpression> e = NewOwnedExpression(CursorSession(Cursor));
  e->Cursor = &Cursor;
  e->NullsDistinct = NullsDistinct;
  e->CaseInsensitive = false;
  e->PartialCompare = false;
  return e;
}

}  // namespace

TZDROwned<TZDRExpression> BuildLocateCondition(TZDRCursor& Cursor, const WideString& FieldNames,
                                               const std::vector<TZDRVariant*>& Values, bool CaseInsensitive,
                                               bool PartialKey) {
  std::vector<WideString> names;
  size_t start = 0;
  for (;;) {
    const size_t end = FieldNames.find(u';', start);
    names.push_back(WideUpperCase(Trim(FieldNames.substr(start, end == WideString::npos ? WideString::npos : end - start))));
    if (end == WideString::npos) break;
    start = end + 1;
  }
  if (names.size() != Values.size())
    throw EZDRException::CreateFmt(30112, "Count of FieldNames (%d) not equal counts of KeyValues (%d)",
                                   static_cast<Integer>(names.size()), static_cast<Integer>(Values.size()));
  TZDROwned<TZDRExpression> e = NewCondition(Cursor, false);
  e->CaseInsensitive = CaseInsensitive;
  e->PartialCompare = PartialKey;
  std::vector<TZDRExprNodePtr> comparisons;
  for (size_t i = 0; i < names.size(); ++i) {
    TZDRVariant null;
    const TZDRVariant& value = Values[i] != nullptr ? *Values[i] : null;
    comparisons.push_back(MakeEquality(*e, Cursor, names[i], value, false, CaseInsensitive, PartialKey));
  }
  SetConjunction(*e, std::move(comparisons), Cursor);
  return e;
}

TZDROwned<TZDRExpression> BuildKeyConditionByFieldIDs(TZDRCursor& ReferencedCursor, TZDRCursor& Cursor,
                                                      const TZDRIndexDef& PrimaryIndexDef,
                                                      const TZDRConstraintDefForeignKeyAction& ForeignKey) {
  TZDROwned<TZDRExpression> e = NewCondition(ReferencedCursor, false);
  std::vector<TZDRExprNodePtr> comparisons;
  for (size_t i = 0; i < ForeignKey.Columns.size(); ++i) {
    const TZDRConstraintColumn& column = ForeignKey.Columns[i];
    const Integer no = Cursor.FieldDefs ? Cursor.FieldDefs->IndexOfID(column.ID) : -1;
    if (no < 0) throw EZDRException::CreateFmt(30115, "Field '%s' not found", column.Name);
    TZDRVariant value;
    Cursor.GetFieldValue(value, no, true);
    if (value.IsNull()) continue;
    comparisons.push_back(MakeEquality(*e, ReferencedCursor,
                                       PrimaryIndexDef.GetColumn(static_cast<Integer>(i)).FieldName, value, false,
                                       false, false));
  }
  SetConjunction(*e, std::move(comparisons), ReferencedCursor);
  return e;
}

TZDROwned<TZDRExpression> BuildKeyConditionByIndexColumns(TZDRCursor& ChildCursor, TZDRCursor& ParentCursor,
                                                          const void* ParentBuffer,
                                                          const TZDRIndexDef& PrimaryIndexDef,
                                                          const TZDRConstraintDefForeignKeyAction& ForeignKey) {
  const bool nullsDistinct = ForeignKey.MatchType == mtPartial;
  TZDROwned<TZDRExpression> e = NewCondition(ChildCursor, nullsDistinct);
  std::vector<TZDRExprNodePtr> comparisons;
  for (size_t i = 0; i < ForeignKey.Columns.size(); ++i) {
    const WideString& parentField = PrimaryIndexDef.GetColumn(static_cast<Integer>(i)).FieldName;
    const Integer no = ParentCursor.FieldDefs ? ParentCursor.FieldDefs->IndexOfName(parentField) : -1;
    if (no < 0) throw EZDRException::CreateFmt(30115, "Field '%s' not found", parentField);
    TZDRVariant value;
    ReadCursorField(ParentCursor, const_cast<void*>(ParentBuffer), no, value);
    if (value.IsNull() && !nullsDistinct) continue;
    comparisons.push_back(
        MakeEquality(*e, ChildCursor, ForeignKey.Columns[i].Name, value, nullsDistinct, false, false));
  }
  SetConjunction(*e, std::move(comparisons), ChildCursor);
  return e;
}
