/*
 * Evaluates the constant, arithmetic and cast nodes of an expression tree. GetValue pulls the
 * children's values, works the result out in the node's own Value and returns a reference to it,
 * so the next evaluation of the same node overwrites what the caller holds. Arithmetic operators
 * start again from child 0 on each call, except CUMSUM and CUMPROD, whose Value carries the total
 * from row to row. A tree is cloned by CreateEmptyCopy, which makes a bare node, followed by
 * Assign, which fills it.
 */
#include "engine/sql/ExprNodeArithmetic.h"

#include "engine/foundations/DataTypes.h"
#include "engine/foundations/ZDRException.h"
#include "engine/sql/VariantArithmetic.h"
#include "platform/rtl/Strings.h"

// ---- TZDRExprNodeConst -----------------------------------------------------

Byte TZDRExprNodeConst::GetFieldType() { return Value.GetFieldType(); }

// Three characters give 3 as ANSI text and 6 as wide text. A BLOB value reports its stored size as
// it is, so it is handled before the doubling.
Integer TZDRExprNodeConst::GetDataSize() {
  if (Value.IsNull() || !Value.IsStringType()) return 0;
  if (Value.IsBLOBType()) return Value.DataSize();
  const Integer length = Value.GetDataLength();
  return Value.IsWideType() ? length * 2 : length;
}

void TZDRExprNodeConst::CollectParams(TZDRExprNodeList& list) {
  // The list receives this very node, so a later SetParamValue on it changes the tree itself.
  if (IsParam) list.push_back(this);
}

TZDRExprNodePtr TZDRExprNodeConst::CreateEmptyCopy(TZDRExpression* owner) {
  return std::make_unique<TZDRExprNodeConst>(owner);
}

void TZDRExprNodeConst::SetParamValue(const TZDRVariant& param, bool copy) { Value.Assign(param, copy); }

// Takes off one "*" per call: "ab*" becomes "ab", but "a**" becomes "a*" and would lose another on
// a second call. A constant without the marker is left untouched.
bool StripPartialMarker(TZDRExprNode* node) {
  auto* constant = dynamic_cast<TZDRExprNodeConst*>(node);
  if (constant == nullptr) return false;
  TZDRVariant& v = constant->Value;
  if (v.IsNull() || !v.IsStringType()) return false;
  const Byte type = v.DataType();
  // A BLOB value is only inspected; ANSI text is widened just so that one test serves both kinds.
  if (v.IsBLOBType()) {
    const WideString text = v.IsWideType() ? v.GetValueWide(type) : AnsiToWide(v.GetValueAnsi(type));
    return !text.empty() && text.back() == u'*';
  }
  if (v.IsWideType()) {
    WideString text = v.GetValueWide(type);
    if (text.empty() || text.back() != u'*') return false;
    // The shortened text is a separate string, so v can be cleared before it is written back under
    // the same type.
    text.pop_back();
    v.Clear(type);
    v.SetValue(text, type);
  } else {
    AnsiString text = v.GetValueAnsi(type);
    if (text.empty() || text.back() != '*') return false;
    text.pop_back();
    v.Clear(type);
    v.SetValue(text, type);
  }
  return true;
}

// ---- TZDRExprNodeArithmetic ------------------------------------------------

TZDRVariant& TZDRExprNodeArithmetic::ChildValue(Integer i) { return Children.at(static_cast<size_t>(i))->GetValue(); }

// Starting over from child 0 keeps the previous row's result out of the new one. A node without
// children fails here, because ChildValue uses the checked at().
TZDRVariant& TZDRExprNodeArithmetic::TakeFirstChild() {
  Value.Assign(ChildValue(0), false);
  return Value;
}

TZDRVariant& TZDRExprNodeArithmetic::GetValue() {
  const Integer n = ChildCount();
  switch (OperatorCode) {
    case ocSum:
      TakeFirstChild();
      // Folds any number of operands from left to right: 1, 2, 3 is worked out as (1 + 2) + 3.
      for (Integer i = 1; i < n; ++i) VariantAdd(Value, ChildValue(i));
      return Value;
    case ocMultiply:
      TakeFirstChild();
      for (Integer i = 1; i < n; ++i) VariantMultiply(Value, ChildValue(i));
      return Value;
    case ocDivide: TakeFirstChild(); VariantDivide(Value, ChildValue(1)); return Value;
    case ocNegate: TakeFirstChild(); VariantNegate(Value); return Value;
    case ocAbs: TakeFirstChild(); VariantAbs(Value); return Value;
    case ocCeiling: TakeFirstChild(); VariantCeiling(Value); return Value;
    case ocFloor: TakeFirstChild(); VariantFloor(Value); return Value;
    case ocMod: TakeFirstChild(); VariantModulo(Value, ChildValue(1)); return Value;
    case ocPower: TakeFirstChild(); VariantPower(Value, ChildValue(1)); return Value;
    // The operand is optional, and a null pointer tells the function that it is absent. ROUND and
    // TRUNCATE pass their second operand the same way.
    case ocRandom: VariantRandomValue(Value, n > 0 ? &ChildValue(0) : nullptr); return Value;
    case ocRound: TakeFirstChild(); VariantRound(Value, n > 1 ? &ChildValue(1) : nullptr); return Value;
    case ocTruncate: TakeFirstChild(); VariantTruncate(Value, n > 1 ? &ChildValue(1) : nullptr); return Value;
    case ocSign: TakeFirstChild(); VariantSign(Value); return Value;
    case ocBitNot: TakeFirstChild(); VariantBitNot(Value); return Value;
    case ocBitAnd: TakeFirstChild(); VariantBitAnd(Value, ChildValue(1)); return Value;
    case ocBitOr: TakeFirstChild(); VariantBitOr(Value, ChildValue(1)); return Value;
    case ocBitXor: TakeFirstChild(); VariantBitXor(Value, ChildValue(1)); return Value;
    case ocShiftLeft: TakeFirstChild(); VariantShiftLeft(Value, ChildValue(1)); return Value;
    case ocShiftRight: TakeFirstChild(); VariantShiftRight(Value, ChildValue(1)); return Value;
    case ocHex: {
      TakeFirstChild();
      const Integer mode = n > 1 ? ChildValue(1).GetAsInteger() : 0;
      VariantToHexText(Value, mode);
      return Value;
    }
    case ocCumSum:
    case ocCumProd: return EvaluateRunning();
    default:
      throw EZDRException::CreateFmt(30121, "Unknown operator: '%s'", GetOperatorName(OperatorCode));
  }
}

// Each call counts as one row, so evaluating the node twice for the same row would add or multiply
// its value twice. CUMSUM over 2, NULL, 3 returns 2, 2, 5 and CUMPROD returns 2, 2, 6.
TZDRVariant& TZDRExprNodeArithmetic::EvaluateRunning() {
  const bool sum = OperatorCode == ocCumSum;
  const char* name = sum ? "CUMSUM" : "CUMPROD";
  if (Children.empty() || !Children[0])
    throw EZDRException::CreateFmt(
        sum ? 11766 : 11767,
        "Invalid number of parameters in expression. Operator = %s, Children.Count = %d, Expected Children.Count = %d",
        name, ChildCount(), 1);
  const TZDRVariant& v = ChildValue(0);
  if (!v.IsNull() && !v.IsNumericType())
    throw EZDRException::CreateFmt(sum ? 11765 : 11768, "Not numeric argument in numeric operator '%s'", name);
  // A missing RunningValue marks the first row. It is created even when that row is null, so the
  // start value is set only once.
  if (!RunningValue) {
    RunningValue = std::make_unique<TZDRVariant>();
    RunningValue->Assign(v, true);
    if (!v.IsNull()) {
      // A real copy is needed, since the total must outlive the child's value for this row.
      Value.Assign(v, true);
    } else if (v.IsOrdinalType()) {
      // A leading null starts from the neutral element, 0 for a sum and 1 for a product, in a type
      // chosen by the null's own type: CUMPROD over NULL, 4 returns 1, 4.
      Value.Clear(dtLargeInt);
      Value.SetAsInt64(sum ? 0 : 1);
    } else {
      Value.Clear(dtExtended);
      Value.SetAsExtended(sum ? 0 : 1);
    }
    return Value;
  }
  if (v.IsNull()) return Value;
  // Holds only the last value taken; the total itself lives in Value, which nothing else may
  // overwrite between rows.
  RunningValue->Assign(v, true);
  sum ? VariantAdd(Value, v) : VariantMultiply(Value, v);
  return Value;
}

// Gives the result type without evaluating anything. For ROUND, TRUNCATE and RANDOM it depends on
// whether the optional operand is there, and for POWER on the type of the base alone.
Byte TZDRExprNodeArithmetic::GetFieldType() {
  const Integer n = ChildCount();
  switch (OperatorCode) {
    case ocMod: return aftLargeInt;
    case ocHex: return aftChar;
    case ocRound:
    case ocTruncate: return n > 1 ? aftExtended : aftLargeInt;
    case ocRandom: return n > 0 ? aftInteger : aftExtended;
    case ocCeiling:
    case ocFloor: return aftInteger;
    case ocPower:
      return n > 0 && Children[0] && IsIntegerFieldType(AdvancedTypeToFieldType(Children[0]->GetFieldType()))
                 ? aftLargeInt
                 : aftExtended;
    case ocCumSum:
    case ocCumProd: {
      if (n == 0 || !Children[0]) return 0;
      const Byte t = Children[0]->GetFieldType();
      return t == aftSingle || t == aftDouble || t == aftExtended || t == aftCurrency ? t : Byte(aftLargeInt);
    }
    default: return TZDRExprNode::GetFieldType();
  }
}

TZDRExprNodePtr TZDRExprNodeArithmetic::CreateEmptyCopy(TZDRExpression* owner) {
  return std::make_unique<TZDRExprNodeArithmetic>(owner, ocNone);
}

void TZDRExprNodeArithmetic::Assign(const TZDRExprNode* source) {
  TZDRExprNode::Assign(source);
  // With no RunningValue the copy's first evaluation sets Value anew, whatever total the source
  // had reached.
  RunningValue.reset();
}

// ---- TZDRExprNodeCast ------------------------------------------------------

TZDRExprNodeCast::TZDRExprNodeCast(TZDRExpression* owner, Byte targetFieldType, TZDRExprNodePtr child)
    : TZDRExprNode(owner, ocCast, std::move(child)), TargetFieldType(targetFieldType) {}

TZDRVariant& TZDRExprNodeCast::GetValue() {
  Value.Assign(Children.at(0)->GetValue(), false);
  // TargetFieldType is a field type, while CastTo works on data types, hence the conversion.
  // GetFieldType still reports the field type as it was asked for.
  Value.CastTo(AdvancedTypeToFieldType(TargetFieldType));
  return Value;
}

TZDRExprNodePtr TZDRExprNodeCast::CreateEmptyCopy(TZDRExpression* owner) {
  // The zero type is a placeholder until Assign copies the real target.
  return std::make_unique<TZDRExprNodeCast>(owner, 0, nullptr);
}

// The source must be a cast node, since the conversion is unchecked.
void TZDRExprNodeCast::Assign(const TZDRExprNode* source) {
  TZDRExprNode::Assign(source);
  TargetFieldType = static_cast<const TZDRExprNodeCast&>(*source).TargetFieldType;
}
