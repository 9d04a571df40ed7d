#include "engine/sql/ExprNodeCondition.h"

#include "engine/foundations/DataTypes.h"
#include "engine/foundations/EngineUtils.h"
#include "engine/foundations/ZDRException.h"
#include "engine/values/Casts.h"
#include "engine/values/CompareValues.h"
#include "engine/sql/ExprNodeArithmetic.h"
#include "engine/sql/ExprOperator.h"

namespace {

void SetResult(TZDRVariant& v, bool result) {
  if (v.DataType() != dtLogical) v.Clear(dtLogical);
  v.SetAsBoolean(result);
}

}  // namespace

// ---- TZDRExprNodeComparison ------------------------------------------------

TZDRExprNodeComparison::TZDRExprNodeComparison(TZDRExpression* owner, Byte code, TZDRExprNodePtr left,
                                               TZDRExprNodePtr right, bool nullsDistinct, bool caseInsensitive,
                                               bool partial)
    : TZDRExprNode(owner, code, std::move(left), std::move(right), caseInsensitive, partial),
      NullsDistinct(nullsDistinct) {
  Value.Clear(dtLogical);
}

void TZDRExprNodeComparison::Prepare() {
  TZDRExprNode::Prepare();
  TZDRExprNodeField* field = nullptr;
  TZDRExprNodeConst* constant = nullptr;
  for (auto& c : Children) {
    if (auto* f = dynamic_cast<TZDRExprNodeField*>(c.get())) field = f;
    if (auto* k = dynamic_cast<TZDRExprNodeConst*>(c.get())) constant = k;
  }
  if (field == nullptr || constant == nullptr) return;
  if (field->FieldType != aftChar && field->FieldType != aftVarchar) return;
  const Byte constantType = constant->Value.GetFieldType();
  if (constantType != aftWideChar && constantType != aftWideVarchar && constantType != aftWideMemo) return;
  // A character the ANSI column cannot hold would turn into "?" and could
  // then match a stored "?": such a constant stays wide and is compared as
  // wide text.
  if (!constant->Value.IsNull() && HasNonAnsiChars(constant->Value.GetAsWideString())) return;
  constant->Value.CastTo(dtString);
}

TZDRVariant& TZDRExprNodeComparison::GetValue() {
  const TZDRVariant& left = Children.at(0)->GetValue();
  bool result = false;
  switch (OperatorCode) {
    case ocIsNull: result = left.IsNull(); break;
    case ocIsNotNull: result = !left.IsNull(); break;
    case ocEqual:
    case ocNotEqual:
    case ocGreater:
    case ocLess:
    case ocGreaterOrEqual:
    case ocLessOrEqual: {
      const TZDRVariant& right = Children.at(1)->GetValue();
      const Integer r = left.Compare(right, NullsDistinct, CaseInsensitive, Partial);
      switch (OperatorCode) {
        case ocEqual: result = r == cmpEqual; break;
        case ocNotEqual: result = r != cmpEqual; break;
        case ocGreater: result = r == cmpGreater; break;
        case ocLess: result = r == cmpLess; break;
        case ocGreaterOrEqual: result = r == cmpEqual || r == cmpGreater; break;
        default: result = r == cmpEqual || r == cmpLess; break;
      }
      break;
    }
    default: throw EZDRException::CreateFmt(30117, "Unknown operator: '%s'", GetOperatorName(OperatorCode));
  }
  SetResult(Value, result);
  return Value;
}

TZDRExprNodePtr TZDRExprNodeComparison::CreateEmptyCopy(TZDRExpression* owner) {
  auto node = std::make_unique<TZDRExprNodeComparison>(owner, ocNone, nullptr, nullptr, true, true, false);
  node->Children.clear();
  return node;
}

bool TZDRExprNodeComparison::IsJoinCondition(TZDRExprOperator* leftOperator, TZDRExprOperator* rightOperator) {
  if (OperatorCode != ocEqual || Children.size() < 2 || leftOperator == nullptr || rightOperator == nullptr)
    return false;
  auto* first = dynamic_cast<TZDRExprNodeField*>(Children[0].get());
  auto* second = dynamic_cast<TZDRExprNodeField*>(Children[1].get());
  if (first == nullptr || second == nullptr) return false;
  // Where each field is found: in the left operator, the right one or both.
  const auto count = [&](TZDRExprNodeField& field, Integer code, Integer& inLeft, Integer& inRight) {
    inLeft = leftOperator->FindFields(field.FieldName, field.TableName, false, nullptr, true);
    inRight = rightOperator->FindFields(field.FieldName, field.TableName, false, nullptr, true);
    if (inLeft + inRight > 1)
      throw EZDRException::CreateFmt(code, "Ambiguous field reference to '%s'", field.FieldName);
  };
  Integer firstLeft = 0, firstRight = 0, secondLeft = 0, secondRight = 0;
  count(*first, 10404, firstLeft, firstRight);
  count(*second, 10405, secondLeft, secondRight);
  if (firstLeft + firstRight != 1 || secondLeft + secondRight != 1) return false;
  return firstLeft != secondLeft;
}

void TZDRExprNodeComparison::Assign(const TZDRExprNode* source) {
  TZDRExprNode::Assign(source);
  NullsDistinct = static_cast<const TZDRExprNodeComparison&>(*source).NullsDistinct;
}

// ---- TZDRExprNodeBoolean ---------------------------------------------------

TZDRVariant& TZDRExprNodeBoolean::GetValue() {
  Value.Clear(dtLogical);
  const Integer n = ChildCount();
  switch (OperatorCode) {
    case ocNot: {
      const TZDRVariant& v = Children.at(0)->GetValue();
      if (!v.IsNull()) SetResult(Value, !v.GetAsBoolean());
      return Value;
    }
    case ocAnd:
    case ocOr: {
      // AND: False wins over null, null over True; OR the other way round.
      const bool decisive = OperatorCode == ocOr;
      bool isNull = false;
      for (auto& c : Children) {
        if (!c) continue;
        const TZDRVariant& v = c->GetValue();
        if (v.IsNull()) {
          isNull = true;
        } else if (v.GetAsBoolean() == decisive) {
          SetResult(Value, decisive);
          return Value;
        }
      }
      if (!isNull) SetResult(Value, !decisive);
      return Value;
    }
    case ocInList:
    case ocNotInList: {
      TZDRVariant tested;
      tested.Assign(Children.at(0)->GetValue(), true);
      if (tested.IsNull()) return Value;
      bool found = false;
      for (Integer i = 1; i < n && !found; ++i)
        if (Children[static_cast<size_t>(i)])
          found = tested.Compare(Children[static_cast<size_t>(i)]->GetValue(), false, false, false) == cmpEqual;
      SetResult(Value, OperatorCode == ocInList ? found : !found);
      return Value;
    }
    case ocBetween:
    case ocNotBetween: {
      TZDRVariant v, low, high;
      v.Assign(Children.at(0)->GetValue(), true);
      low.Assign(Children.at(1)->GetValue(), true);
      high.Assign(Children.at(2)->GetValue(), true);
      if (v.IsNull() || low.IsNull() || high.IsNull()) return Value;
      const Integer a = v.Compare(low, false, CaseInsensitive, false);
      const Integer b = v.Compare(high, false, CaseInsensitive, false);
      const bool inside = (a == cmpEqual || a == cmpGreater) && (b == cmpEqual || b == cmpLess);
      SetResult(Value, OperatorCode == ocBetween ? inside : !inside);
      return Value;
    }
    case ocLike:
    case ocNotLike: {
      TZDRVariant v, pattern;
      v.Assign(Children.at(0)->GetValue(), true);
      pattern.Assign(Children.at(1)->GetValue(), true);
      if (v.IsNull() || pattern.IsNull()) return Value;
      const Byte common = GetCastResultType(v.DataType(), pattern.DataType());
      if (!IsTextFieldType(common)) throw EZDRException::CreateFmt(30120, "Not string argument in function '%s'", "LIKE");
      bool match;
      if (IsWideFieldType(common)) {
        const WideString s = v.GetAsWideString(), p = pattern.GetAsWideString();
        match = WideLikeMatch(s.c_str(), p.c_str(), CaseInsensitive);
      } else {
        const AnsiString s = v.GetAsString(), p = pattern.GetAsString();
        match = AnsiLikeMatch(s.c_str(), p.c_str(), CaseInsensitive);
      }
      SetResult(Value, OperatorCode == ocLike ? match : !match);
      return Value;
    }
    case ocIsNull: SetResult(Value, Children.at(0)->GetValue().IsNull()); return Value;
    case ocIsNotNull: SetResult(Value, !Children.at(0)->GetValue().IsNull()); return Value;
    default: throw EZDRException::CreateFmt(30116, "Unknown operator: '%s'", GetOperatorName(OperatorCode));
  }
}

TZDRExprNodePtr TZDRExprNodeBoolean::CreateEmptyCopy(TZDRExpression* owner) {
  return std::make_unique<TZDRExprNodeBoolean>(owner, ocNone);
}

// ---- TZDRExprNodeIsNullFunction --------------------------------------------

TZDRVariant& TZDRExprNodeIsNullFunction::GetValue() {
  if (ChildCount() < 2) {
    SetResult(Value, Children.at(0)->GetValue().IsNull());
    return Value;
  }
  Value.Assign(Children[0]->GetValue(), true);
  if (!Value.IsNull()) return Value;
  if (FirstFieldType == 0) FirstFieldType = Children[0]->GetFieldType();
  if (SecondFieldType == 0) SecondFieldType = Children[1]->GetFieldType();
  if (FirstFieldType != SecondFieldType &&
      !(IsScalarAdvancedType(FirstFieldType) && IsScalarAdvancedType(SecondFieldType)))
    throw EZDRException::CreateFmt(11600, "Types mismatches in SQL function %s: %d, %d", "ISNULL",
                                   Integer(FirstFieldType), Integer(SecondFieldType));
  Value.Assign(Children[1]->GetValue(), true);
  Value.CastTo(AdvancedTypeToFieldType(FirstFieldType));
  return Value;
}

Byte TZDRExprNodeIsNullFunction::GetFieldType() {
  return ChildCount() < 2 ? Byte(aftBoolean) : TZDRExprNode::GetFieldType();
}

Integer TZDRExprNodeIsNullFunction::GetDataSize() {
  if (ChildCount() < 2) return 0;
  const Integer a = Children[0]->GetDataSize(), b = Children[1]->GetDataSize();
  return a > b ? a : b;
}

bool TZDRExprNodeIsNullFunction::IsNullValue() {
  return ChildCount() < 2 ? false : Children[1]->IsNullValue();
}

TZDRExprNodePtr TZDRExprNodeIsNullFunction::CreateEmptyCopy(TZDRExpression* owner) {
  return std::make_unique<TZDRExprNodeIsNullFunction>(owner, ocIsNullFunction);
}

void TZDRExprNodeIsNullFunction::Assign(const TZDRExprNode* source) {
  TZDRExprNode::Assign(source);
  const auto& s = static_cast<const TZDRExprNodeIsNullFunction&>(*source);
  FirstFieldType = s.FirstFieldType;
  SecondFieldType = s.SecondFieldType;
}
