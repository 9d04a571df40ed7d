/*
 * Computes one aggregate for a group of rows. Child 0 is the argument and child 1, if present, the
 * separator. For each row the argument is copied into a local variant, nulls and repeated values
 * are sifted out, and the rest is folded into the running state. SUM, MIN, MAX and GROUP_CONCAT
 * keep their result directly in Value, while AVG and the counts keep SumValue and Count and derive
 * Value when asked. ValueTable, renewed by ResetAggregate, serves both the DISTINCT test and the
 * joined text.
 */
#include "engine/sql/ExprNodeAggregated.h"

#include "engine/foundations/DataTypes.h"
#include "engine/foundations/ZDRException.h"
#include "engine/sql/ExprTables.h"
#include "engine/sql/VariantArithmetic.h"

namespace {

bool IsWideDataType(Byte DataType) {
  return DataType == dtWideChar || DataType == dtWideString || DataType == dtWideMemo;
}

// Relies on the integer type codes lying in one unbroken range from dtShortInt to dtCardinal.
bool IsIntegerDataType(Byte DataType) { return DataType >= dtShortInt && DataType <= dtCardinal; }

}  // namespace

TZDRExprNodeAggregated::TZDRExprNodeAggregated(TZDRExpression* owner, Byte code, TZDRExprNodePtr argument,
                                               bool distinct, bool descending, TZDRExprNodePtr separator)
    : TZDRExprNode(owner, code), Distinct(distinct), Descending(descending),
      SumValue(std::make_unique<TZDRVariant>()) {
  // The argument goes in first because Argument() reads child 0 and ResetAggregate reads the
  // separator from child 1.
  if (argument) AddChild(std::move(argument));
  if (separator) AddChild(std::move(separator));
}

TZDRExprNodeAggregated::~TZDRExprNodeAggregated() = default;

Byte TZDRExprNodeAggregated::GetFieldType() {
  // Settled before the argument is looked at, since COUNT(*) has none.
  if (OperatorCode == ocCountAll || OperatorCode == ocAggregateCount) return aftInteger;
  if (OperatorCode == ocAggregateAvg) return aftDouble;
  TZDRExprNode* argument = Argument();
  if (argument == nullptr) return 0;
  const Byte type = argument->GetFieldType();
  switch (OperatorCode) {
    case ocAggregateSum:
      return type == aftSingle || type == aftDouble || type == aftExtended || type == aftCurrency ? type : Byte(aftLargeInt);
    case ocGroupConcat:
      return type == aftChar || type == aftVarchar || type == aftWideChar || type == aftWideVarchar ? type
                                                                                                     : Byte(aftWideChar);
    default: return type;
  }
}

void TZDRExprNodeAggregated::ResetAggregate() {
  Count = 0;
  Value.Clear(dtUnknown);
  if (OperatorCode == ocAggregateAvg) SumValue->Clear(dtUnknown);
  // The separator is evaluated once and kept for later groups. Without a separator child it is a
  // comma, and a null one joins the values with nothing between them. Both text forms are prepared
  // because RebuildConcatenation picks one by the argument's type.
  if (OperatorCode == ocGroupConcat && !SeparatorSet) {
    SeparatorAnsi = ",";
    SeparatorWide = u",";
    if (ChildCount() > 1 && Children[1]) {
      const TZDRVariant& separator = Children[1]->GetValue();
      SeparatorWide = separator.IsNull() ? WideString() : separator.GetAsWideString();
      SeparatorAnsi = separator.IsNull() ? AnsiString() : separator.GetAsString();
    }
    SeparatorSet = true;
  }
  if (Distinct || OperatorCode == ocGroupConcat) {
    TZDRExprNode* argument = Argument();
    if (argument == nullptr) throw EZDRException(11338, "Error - no children in expression node");
    ValueTable.reset();
    ValueTable = ExprTables().NewValueTable(argument->GetFieldType(), argument->GetDataSize(), Descending);
  }
}

void TZDRExprNodeAggregated::TakeArgument(TZDRVariant& Result) {
  TZDRExprNode* argument = Argument();
  if (argument == nullptr) {
    Result.Clear(dtUnknown);
    return;
  }
  if (argument->IsNullValue()) {
    // The null keeps the argument's data type, which SUM needs to choose between an integer and a
    // floating zero.
    Result.Clear(AdvancedTypeToFieldType(argument->GetFieldType()));
    return;
  }
  Result.Assign(argument->GetValue(), true);
}

// The lookup has to come before Store, or each value would find itself. Without Distinct, repeated
// values are stored again, so GROUP_CONCAT keeps them.
bool TZDRExprNodeAggregated::CountsAsNew(const TZDRVariant& V) {
  if (ValueTable == nullptr) return true;
  if (Distinct && ValueTable->Contains(V)) return false;
  ValueTable->Store(V);
  return true;
}

// Joins all stored values anew instead of appending the latest, so the text follows the table's
// order and not the order of arrival. The work per row therefore grows with the group.
void TZDRExprNodeAggregated::RebuildConcatenation() {
  const Byte type = Argument() != nullptr ? AdvancedTypeToFieldType(Argument()->GetFieldType()) : Byte(dtUnknown);
  bool first = true;
  if (IsWideDataType(type)) {
    WideString text;
    ValueTable->ForEach([&](const TZDRVariant& V) {
      // The flag, not an empty text, marks the first value: an empty string followed by "x" must
      // give ",x".
      if (!first) text += SeparatorWide;
      text += V.GetAsWideString();
      first = false;
    });
    Value.Clear(dtWideString);
    // When the joined text has no characters, Value stays null.
    if (!text.empty()) Value.SetAsWideString(text);
    return;
  }
  // The values' text joined, also for values that are not text, whose
  // result column is text.
  AnsiString text;
  ValueTable->ForEach([&](const TZDRVariant& V) {
    if (!first) text += SeparatorAnsi;
    text += V.GetAsString();
    first = false;
  });
  Value.Clear(dtString);
  if (!text.empty()) Value.SetAsString(text);
}

void TZDRExprNodeAggregated::Accumulate(Integer rowCount) {
  // COUNT(*) has no argument to take: a row only counts.
  if (OperatorCode == ocCountAll) {
    Count += rowCount;
    return;
  }
  TZDRVariant v;
  TakeArgument(v);
  switch (OperatorCode) {
    case ocAggregateSum:
      if (!v.IsNull() && !v.IsNumericType())
        throw EZDRException::CreateFmt(30132, "Not numeric argument in numeric operator '%s'", AnsiString("SUM"));
      if (v.IsNull()) {
        // A null turns a still empty sum into zero and otherwise changes nothing: NULL, NULL, 5
        // runs through 0, 0, 5. A group that got no rows keeps a null sum.
        if (Value.IsNull()) {
          if (IsIntegerDataType(v.DataType())) {
            Value.Clear(dtLargeInt);
            Value.SetAsInt64(0);
          } else {
            Value.Clear(dtExtended);
            Value.SetAsExtended(0);
          }
        }
        return;
      }
      if (Distinct && !CountsAsNew(v)) return;
      VariantAdd(Value, v);
      return;
    case ocAggregateAvg:
      if (!v.IsNull() && !v.IsNumericType())
        throw EZDRException::CreateFmt(30133, "Not numeric argument in numeric operator '%s'", AnsiString("AVG"));
      // Nulls leave before the DISTINCT test, so they reach neither the table nor the count: 2,
      // NULL, 4 at one row each gives sum 6 and count 2.
      if (v.IsNull() || (Distinct && !CountsAsNew(v))) return;
      VariantAdd(*SumValue, v);
      Count += rowCount;
      return;
    case ocAggregateMin:
    case ocAggregateMax: {
      // Any value replaces a null one, so leading nulls are passed over and only a group of nulls
      // ends as null.
      if (Value.IsNull()) {
        Value.Assign(v, true);
        return;
      }
      if (v.IsNull()) return;
      // The result codes hold for v on the left; swapping the operands would exchange MIN and MAX.
      // The third argument makes text compare without regard to case.
      const Integer order = v.Compare(Value, false, true, false);
      if ((OperatorCode == ocAggregateMin && order == 1) || (OperatorCode == ocAggregateMax && order == 2))
        Value.Assign(v, true);
      return;
    }
    case ocAggregateCount:
      if (v.IsNull() || (Distinct && !CountsAsNew(v))) return;
      Count += rowCount;
      return;
    case ocGroupConcat:
      if (v.IsNull()) return;
      if (!CountsAsNew(v)) return;
      RebuildConcatenation();
      return;
    default: throw EZDRException::CreateFmt(30134, "Unknown operator: '%s'", GetOperatorName(OperatorCode));
  }
}

TZDRVariant& TZDRExprNodeAggregated::GetValue() {
  switch (OperatorCode) {
    case ocAggregateAvg:
      // Dividing a copy leaves SumValue whole, so the average can be read repeatedly and rows can
      // still be added afterwards. A null sum skips the division, so a group without values never
      // divides by its zero count.
      Value.Assign(*SumValue, true);
      if (!Value.IsNull()) {
        TZDRVariant count;
        count.SetAsInteger(Count);
        VariantDivide(Value, count);
      }
      return Value;
    case ocAggregateCount:
    case ocCountAll:
      Value.Clear(dtInteger);
      Value.SetAsInteger(Count);
      return Value;
    default: return Value;
  }
}

TZDRExprNodePtr TZDRExprNodeAggregated::CreateEmptyCopy(TZDRExpression* owner) {
  return std::make_unique<TZDRExprNodeAggregated>(owner, ocNone, nullptr, false, false);
}

// The source must be an aggregate node, as the cast is unchecked. The value table is not carried
// over, so a DISTINCT or GROUP_CONCAT copy needs ResetAggregate before its first Accumulate.
void TZDRExprNodeAggregated::Assign(const TZDRExprNode* source) {
  TZDRExprNode::Assign(source);
  const auto& s = static_cast<const TZDRExprNodeAggregated&>(*source);
  Count = s.Count;
  Distinct = s.Distinct;
  Descending = s.Descending;
  SumValue->Assign(*s.SumValue, true);
  SeparatorAnsi = s.SeparatorAnsi;
  SeparatorWide = s.SeparatorWide;
  SeparatorSet = s.SeparatorSet;
  ValueTable.reset();
}
