/*
 * Implements the behaviour that expression nodes inherit, and the node that reads a field. The
 * base class answers most calls by walking its children, so a question put to the root travels
 * down to the leaves, where the field node gives its own answer. A field node has to be bound
 * before it can give a value, either to a cursor, which also supplies the record buffer, or to an
 * operator; each binding replaces the one before. Trees are copied by CopyNode and Assign calling
 * each other level by level.
 */
#include "engine/sql/ExprNode.h"

#include <cstring>

#include "engine/foundations/DataTypes.h"
#include "engine/foundations/EngineContainers.h"
#include "engine/foundations/EngineMessages.h"
#include "engine/foundations/EngineUtils.h"
#include "engine/foundations/ZDRException.h"
#include "engine/values/Casts.h"
#include "engine/sql/ExprCursorAccess.h"
#include "engine/sql/ExprOperator.h"
#include "engine/sql/SelectList.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"

AnsiString GetOperatorName(Byte code) {
  switch (code) {
    case ocEqual: return "=";
    case ocNotEqual: return "<>";
    case ocGreater: return ">";
    case ocLess: return "<";
    case ocGreaterOrEqual: return ">=";
    case ocLessOrEqual: return "<=";
    case ocNot: return "NOT";
    case ocAnd: return "AND";
    case ocOr: return "OR";
    case ocLike: return "LIKE";
    case ocNotLike: return "NOT LIKE";
    case ocIsNullFunction: return "ISNULL";
    case ocIsNull: return "IS NULL";
    case ocIsNotNull: return "IS NOT NULL";
    case ocSum: return "+";
    case ocNegate: return "-";
    case ocMultiply: return "*";
    case ocDivide: return "/";
    case ocConcat: return "||";
    case ocUpper: return "UPPER";
    case ocLower: return "LOWER";
    case ocTrim: return "TRIM";
    case ocLTrim: return "LTRIM";
    case ocRTrim: return "RTRIM";
    case ocAggregateSum: return "SUM";
    case ocAggregateAvg: return "AVG";
    case ocAggregateMin: return "MIN";
    case ocAggregateMax: return "MAX";
    case ocAggregateCount: return "COUNT";
    case ocCountAll: return "COUNT(*)";
    case ocCumSum: return "CUMSUM";
    case ocCumProd: return "CUMPROD";
    case ocGroupConcat: return "GROUP_CONCAT";
    default: return "unknown";
  }
}

// ---- TZDRExprNode ----------------------------------------------------------

TZDRExprNode::TZDRExprNode(TZDRExpression* owner, bool caseInsensitive, bool partial)
    : CaseInsensitive(caseInsensitive), Partial(partial), Owner(owner) {}

TZDRExprNode::TZDRExprNode(TZDRExpression* owner, Byte code, bool caseInsensitive, bool partial)
    : OperatorCode(code), CaseInsensitive(caseInsensitive), Partial(partial), Owner(owner) {}

TZDRExprNode::TZDRExprNode(TZDRExpression* owner, Byte code, TZDRExprNodePtr child1, bool caseInsensitive,
                           bool partial)
    : TZDRExprNode(owner, code, caseInsensitive, partial) {
  // AddChild does not test the pointer, so a null child1 still takes up an entry. This is why the
  // walks over Children below test each one.
  AddChild(std::move(child1));
}

TZDRExprNode::TZDRExprNode(TZDRExpression* owner, Byte code, TZDRExprNodePtr child1, TZDRExprNodePtr child2,
                           bool caseInsensitive, bool partial)
    : TZDRExprNode(owner, code, caseInsensitive, partial) {
  AddChild(std::move(child1));
  AddChild(std::move(child2));
}

TZDRExprNode::TZDRExprNode(TZDRExpression* owner, Byte code, TZDRExprNodePtr child1, TZDRExprNodePtr child2,
                           TZDRExprNodePtr child3, bool caseInsensitive, bool partial)
    : TZDRExprNode(owner, code, caseInsensitive, partial) {
  AddChild(std::move(child1));
  AddChild(std::move(child2));
  AddChild(std::move(child3));
}

// Inside a destructor the virtual call resolves to this class's FreeChildren, so an override in a
// derived class does not run from here.
TZDRExprNode::~TZDRExprNode() { FreeChildren(); }

void TZDRExprNode::Prepare() {
  for (auto& c : Children)
    if (c) c->Prepare();
}

// A node without children answers true, so a leaf that does not override this counts as local to
// whichever table is asked about.
bool TZDRExprNode::IsTableLocal(TZDRExprOperator* tableOperator) {
  for (auto& c : Children)
    if (c && !c->IsTableLocal(tableOperator)) return false;
  return true;
}

// The default is the reverse of IsTableLocal: one child is enough for true, and a node without
// children references nothing.
bool TZDRExprNode::ReferencesOperator(TZDRExprOperator* op) {
  for (auto& c : Children)
    if (c && c->ReferencesOperator(op)) return true;
  return false;
}

bool TZDRExprNode::IsAggregated() {
  for (auto& c : Children)
    if (c && c->IsAggregated()) return true;
  return false;
}

bool TZDRExprNode::IsCountAll() {
  for (auto& c : Children)
    if (c && c->IsCountAll()) return true;
  return false;
}

// The field node keeps this version and Accumulate's, and it has no children, so both calls end
// there without effect.
void TZDRExprNode::ResetAggregate() {
  for (auto& c : Children)
    if (c) c->ResetAggregate();
}

void TZDRExprNode::Accumulate(Integer rowCount) {
  for (auto& c : Children)
    if (c) c->Accumulate(rowCount);
}

void TZDRExprNode::BindToOperator(TZDRExprOperator* op) {
  for (auto& c : Children)
    if (c) c->BindToOperator(op);
}

void TZDRExprNode::BindToCursor(TZDRCursor* cursor) {
  for (auto& c : Children)
    if (c) c->BindToCursor(cursor);
}

void TZDRExprNode::SetRecordBuffer(void* buffer) {
  for (auto& c : Children)
    if (c) c->SetRecordBuffer(buffer);
}

Byte TZDRExprNode::GetFieldType() {
  Byte result = 0;
  bool first = true;
  for (auto& c : Children) {
    if (!c) continue;
    // The first child's type is taken as it stands, because combining it with the initial 0 would
    // bring in a type that no child has. Three children a, b and c give the combination of (a with
    // b) with c.
    result = first ? c->GetFieldType() : CombineFieldTypes(result, c->GetFieldType());
    first = false;
  }
  if (result == 0) throw EZDRException(30283, "Cannot determine expression type");
  return result;
}

Byte TZDRExprNode::ResultDataType() { return AdvancedTypeToFieldType(GetFieldType()); }

Integer TZDRExprNode::GetDataSize() {
  const Byte dataType = ResultDataType();
  // Text results whose operator code has no case below, ocUpper for example, also end with 0
  // unless their class overrides this method.
  if (!IsTextFieldType(dataType)) return 0;
  switch (OperatorCode) {
    case ocGroupConcat: return 1024;
    case ocSum:
    case ocConcat:
    case ocAggregateMin:
    case ocAggregateMax:
    case ocCast: {
      Integer total = 0;
      for (auto& c : Children) {
        if (!c) continue;
        Integer size = c->GetDataSize();
        // A child without a known size counts as 1024, and so does every child when the result is
        // dtString or dtWideString. Two children of 20 and 0 give 20 + 1024 = 1044 for another
        // text type, but 2048 for dtString.
        if (size <= 0 || dataType == dtString || dataType == dtWideString) size = 1024;
        total += size;
      }
      return total;
    }
    case ocHex: {
      if (Children.empty() || !Children[0]) return 0;
      Integer size = 0;
      switch (Children[0]->GetFieldType()) {
        case aftChar:
        case aftVarchar:
        case aftWideVarchar:
        case aftMemo:
        case aftFormattedMemo:
        case aftWideMemo: {
          const Integer child = Children[0]->GetDataSize();
          // A text child of size 10 gives 2 * 10 + 2 = 22, before any prefix is added.
          size = child <= 0 ? 1024 : 2 * child + 2;
          break;
        }
        // The integer sizes are two hex digits for each byte and one more: 2 * 1 + 1 = 3 here,
        // then 5, 9 and 17 for two, four and eight bytes.
        case aftShortInt:
        case aftByte:
        case aftAutoIncShortInt:
        case aftAutoIncByte: size = 3; break;
        case aftSmallInt:
        case aftWord:
        case aftAutoIncSmallInt:
        case aftAutoIncWord: size = 5; break;
        case aftInteger:
        case aftCardinal:
        case aftAutoInc:
        case aftAutoIncInteger:
        case aftAutoIncCardinal: size = 9; break;
        case aftLargeInt:
        case aftAutoIncLargeInt: size = 17; break;
        default: return 0;
      }
      // The "$" and "0x" prefixes of modes 1 and 2.
      if (Children.size() > 1 && Children[1]) {
        // The mode is evaluated while the size is being worked out, so it must be able to give a
        // value at that time. A null mode adds nothing; mode 2 turns the 22 of a text child of
        // size 10 into 24.
        const TZDRVariant& mode = Children[1]->GetValue();
        if (!mode.IsNull()) {
          const Integer m = mode.GetAsInteger();
          if (m == 1) size += 1;
          if (m == 2) size += 2;
        }
      }
      return size;
    }
    default: return 0;
  }
}

Integer TZDRExprNode::GetPrecision() { return 0; }

bool TZDRExprNode::CanEvaluateOn(TZDRExprOperator* op) {
  for (auto& c : Children)
    if (c && !c->CanEvaluateOn(op)) return false;
  return true;
}

// The question is not passed to the children, so a join comparison deeper in the tree does not
// make its parent a join condition.
bool TZDRExprNode::IsJoinCondition(TZDRExprOperator*, TZDRExprOperator*) { return false; }

void TZDRExprNode::ResolveSelectListAliases(TZDRSelectListItem* items, Integer count) {
  for (auto& c : Children)
    if (c) c->ResolveSelectListAliases(items, count);
}

void TZDRExprNode::CollectFieldNames(TStrings& list) {
  for (auto& c : Children)
    if (c) c->CollectFieldNames(list);
}

void TZDRExprNode::CollectParams(TZDRExprNodeList& list) {
  for (auto& c : Children)
    if (c) c->CollectParams(list);
}

void TZDRExprNode::CheckNoFieldReferences() {
  for (auto& c : Children)
    if (c) c->CheckNoFieldReferences();
}

// A result that is not null can still give true, because a null anywhere below counts. The
// children are evaluated again by their own IsNullValue calls, after GetValue has already used
// them.
bool TZDRExprNode::IsNullValue() {
  if (GetValue().IsNull()) return true;
  for (auto& c : Children)
    if (c && c->IsNullValue()) return true;
  return false;
}

// A class that keeps this version cannot be copied: CopyNode turns the empty result into error
// 12193.
TZDRExprNodePtr TZDRExprNode::CreateEmptyCopy(TZDRExpression*) { return nullptr; }

void TZDRExprNode::Assign(const TZDRExprNode* source) {
  if (source == nullptr) throw EZDRException(12191, SNilPointer);
  // The names are compared as text. The field node's Assign casts the source to its own class
  // after this check, so a copyable class needs a ClassName of its own.
  if (std::strcmp(ClassName(), source->ClassName()) != 0)
    throw EZDRException::CreateFmt(
        12192, "Error in Assign method - invalid source class. Self.ClassName = %s, Source.ClassName = %s",
        AnsiString(ClassName()), AnsiString(source->ClassName()));
  // The old children are freed before the source's are read, so the source must not be this node
  // or one of its descendants.
  FreeChildren();
  // The children are copied for this node's Owner, not the source's, which is how a subtree passes
  // to another expression. Owner itself is not among the fields copied below.
  for (const auto& c : source->Children)
    if (c) AddChild(CopyNode(c.get(), Owner));
  OperatorCode = source->OperatorCode;
  Value.Assign(source->Value, true);
  CaseInsensitive = source->CaseInsensitive;
  Partial = source->Partial;
  IsParam = source->IsParam;
  ParamNameHash = source->ParamNameHash;
}

void TZDRExprNode::FreeChildren() {
  for (auto& c : Children) {
    try {
      c.reset();
    } catch (...) {
      // A child that cannot be freed must not keep the others.
    }
  }
  Children.clear();
}

// Assign calls this function again for each child, so the copy goes down the whole tree. One node
// that cannot be copied makes the entire copy fail, and the part already built is freed by its
// smart pointers.
TZDRExprNodePtr CopyNode(const TZDRExprNode* node, TZDRExpression* owner) {
  if (node == nullptr) return nullptr;
  TZDRExprNodePtr copy = const_cast<TZDRExprNode*>(node)->CreateEmptyCopy(owner);
  if (!copy)
    throw EZDRException::CreateFmt(12193, "Error in %s object - cannot make a copy of the command. Self = %s",
                                   AnsiString(node->ClassName()),
                                   IntToHex(static_cast<Cardinal>(reinterpret_cast<NativeUInt>(node)), 8));
  copy->Assign(node);
  return copy;
}

// ---- TZDRExprNodeField -----------------------------------------------------

TZDRExprNodeField::TZDRExprNodeField(TZDRExpression* owner, const WideString& tableName, const WideString& fieldName,
                                     TZDRCursor* cursor)
    : TZDRExprNode(owner), TableName(tableName), FieldName(fieldName) {
  // A name the cursor does not have makes the construction itself fail with 30115.
  if (cursor != nullptr) BindToCursor(cursor);
}

void TZDRExprNodeField::BindToCursor(TZDRCursor* cursor) {
  if (cursor == nullptr) throw EZDRException(30202, "Value is Null");
  Operator = nullptr;
  Cursor = cursor;
  TZDRCursorField field;
  if (!FindCursorField(*cursor, FieldName, field))
    throw EZDRException::CreateFmt(30115, "Field '%s' not found", FieldName);
  FieldNo = field.FieldNo;
  BufferOffset = field.BufferOffset;
  FieldType = field.FieldType;
  DataType = AdvancedTypeToFieldType(FieldType);
  // Text fields tell the bytes of their text without the terminator, which
  // is what sizes result columns; other fields their buffer size.
  Size = field.BufferSize;
  // With a TextCharSize of 1, a buffer of 21 bytes gives a Size of 20; with 2, a buffer of 42
  // gives 40. Text kept as a BLOB keeps its buffer size.
  if (IsTextFieldType(DataType) && !IsBLOBFieldType(DataType)) Size -= TextCharSize(DataType);
  Precision = 0;
  // This takes the pointer as it is now. If the cursor later uses another buffer, the node has to
  // be told through SetRecordBuffer.
  SetRecordBuffer(CursorRecordBuffer(*cursor));
}

void TZDRExprNodeField::SetRecordBuffer(void* buffer) { RecordBuffer = buffer; }

void TZDRExprNodeField::BindToOperator(TZDRExprOperator* op) {
  Cursor = nullptr;
  // GetValue looks at RecordBuffer before Operator, so a pointer left from a cursor binding would
  // keep the node reading the old record.
  RecordBuffer = nullptr;
  Operator = op;
  // A null operator just unbinds the node; GetValue then raises 30196 until it is bound again.
  if (op == nullptr) return;
  TZDRIntegerArray matches(0, 1, 16);
  if (op->FindFields(FieldName, TableName, true, &matches, true) != 1 || matches.Count() < 1)
    throw EZDRException::CreateFmt(30197, "Field '%s' not found", TableName + u"." + FieldName);
  FieldNo = matches[0];
  BufferOffset = 0;
  FieldType = op->GetFieldType(FieldNo);
  DataType = AdvancedTypeToFieldType(FieldType);
  Size = op->GetFieldSize(FieldNo);
  Precision = op->GetFieldPrecision(FieldNo);
}

TZDRVariant& TZDRExprNodeField::GetValue() {
  // The typed null is set first, so a null field returns a null of the right data type and not the
  // value of the previous row.
  Value.SetNull(DataType);
  if (RecordBuffer != nullptr) {
    if (GetBufferBit(static_cast<Cardinal>(FieldNo), RecordBuffer)) return Value;
    if (Cursor == nullptr) throw EZDRException(11300, SNilPointer);
    try {
      ReadCursorField(*Cursor, RecordBuffer, FieldNo, Value);
    } catch (...) {
      // A read that fails midway may have changed Value already, so it is set back to null before
      // the error goes on.
      Value.SetNull(DataType);
      throw;
    }
    return Value;
  }
  if (Operator == nullptr || FieldNo == -1) throw EZDRException(30196, "Dataset and AO not assigned");
  // Copied: the row the operator stands on moves before the value is used up.
  Operator->GetFieldValue(Value, FieldNo, true, true);
  return Value;
}

bool TZDRExprNodeField::ReadsRecordBLOB() const {
  return RecordBuffer != nullptr && Cursor != nullptr && IsBLOBFieldType(DataType);
}

// Text stored as a BLOB fails this test and passes ReadsRecordBLOB, so a field satisfies at most
// one of the two.
bool TZDRExprNodeField::ReadsRecordText() const {
  return RecordBuffer != nullptr && Cursor != nullptr && IsTextFieldType(DataType) && !IsBLOBFieldType(DataType);
}

// Cursor and RecordBuffer are used untested, so ReadsRecordText must hold for the present binding.
// A null field leaves Into as a null of the field's data type without asking the cursor.
void TZDRExprNodeField::ReadTextInPlace(TZDRVariant& Into) {
  Value.SetNull(DataType);
  Into.SetNull(DataType);
  if (GetBufferBit(static_cast<Cardinal>(FieldNo), RecordBuffer)) return;
  ReadCursorField(*Cursor, RecordBuffer, FieldNo, Into, false);
}

Int64 TZDRExprNodeField::ReadBLOBPlain(TZDRBLOBPlainTarget& Target) {
  Value.SetNull(DataType);
  if (GetBufferBit(static_cast<Cardinal>(FieldNo), RecordBuffer)) return 0;
  return ReadCursorBLOB(*Cursor, RecordBuffer, FieldNo, Target);
}

Byte TZDRExprNodeField::GetFieldType() {
  // FieldType is 0 until a binding fills it in, so an unbound field raises an error here and the 0
  // does not reach CombineFieldTypes.
  if (FieldType == 0) throw EZDRException(30284, "Cannot determine expression type");
  return FieldType;
}

bool TZDRExprNodeField::IsTableLocal(TZDRExprOperator* tableOperator) {
  // This compares the operator the node is bound to, so before BindToOperator the answer is false
  // even when the table has the field.
  return tableOperator != nullptr && Operator == tableOperator && tableOperator->HasTableField(FieldName);
}

bool TZDRExprNodeField::ReferencesOperator(TZDRExprOperator* op) {
  // The names are looked up afresh, so this also works for an operator the node is not bound to,
  // as placing a condition requires. A name that fits two columns gives false, just like one that
  // fits none.
  return op != nullptr && op->FindFields(FieldName, TableName, false, nullptr, false) == 1;
}

bool TZDRExprNodeField::CanEvaluateOn(TZDRExprOperator* op) { return ReferencesOperator(op); }

void TZDRExprNodeField::ResolveSelectListAliases(TZDRSelectListItem* items, Integer count) {
  if (!TableName.empty() || items == nullptr) return;
  const WideString name = ZDRWideUpperCase(FieldName);
  for (Integer i = 0; i < count; ++i) {
    const TZDRSelectListItem& item = items[i];
    // Computed items are passed over, since they have no single column to put in the field's
    // place. With Price AS P in the list, an unqualified p becomes Price.
    if (item.IsExpression || item.Alias.empty() || ZDRWideUpperCase(item.Alias) != name) continue;
    FieldName = item.FieldName;
    TableName = item.TableName;
    // The first matching item wins, and the new name is not looked up again, so an alias that
    // leads to another alias is followed one step.
    return;
  }
}

// The table name is left out, and a field used twice in the expression is handed to the list
// twice.
void TZDRExprNodeField::CollectFieldNames(TStrings& list) { list.Add(WideToAnsi(FieldName)); }

void TZDRExprNodeField::CheckNoFieldReferences() {
  throw EZDRException::CreateFmt(11764, "Field '%s' not found", FieldName);
}

TZDRExprNodePtr TZDRExprNodeField::CreateEmptyCopy(TZDRExpression* owner) {
  // The names stay empty and no cursor is passed, so nothing is bound here; Assign fills in both
  // names and binding.
  return std::make_unique<TZDRExprNodeField>(owner, WideString(), WideString());
}

void TZDRExprNodeField::Assign(const TZDRExprNode* source) {
  // The base call has to come first, because its class check is what the cast below relies on.
  TZDRExprNode::Assign(source);
  const auto& s = static_cast<const TZDRExprNodeField&>(*source);
  // The copy shares the source's cursor, operator and record buffer without owning them, so it can
  // be evaluated at once but must not outlive them. Binding one of the two nodes anew leaves the
  // other as it is.
  Cursor = s.Cursor;
  Operator = s.Operator;
  RecordBuffer = s.RecordBuffer;
  TableName = s.TableName;
  FieldName = s.FieldName;
  FieldNo = s.FieldNo;
  BufferOffset = s.BufferOffset;
  FieldType = s.FieldType;
  DataType = s.DataType;
  Size = s.Size;
  Precision = s.Precision;
}
