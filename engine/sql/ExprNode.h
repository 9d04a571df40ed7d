// The nodes of an expression tree: the base class with its evaluation,
// typing, binding and copying protocol, the field reference, and the one
// list of operator codes that every node class shares.
//
// Evaluation is pulled from the root: GetValue of a node evaluates the
// children it needs, writes its result into its own Value and returns it.
// The returned object stays the node's and is overwritten by the next
// evaluation, so a node that needs two children's values at once copies the
// first before it evaluates the second.
//
// A node belongs to its parent (or, as the root, to its TZDRExpression) and
// is used by one thread at a time.
#pragma once

#include <memory>
#include <vector>

#include "engine/values/ZDRVariant.h"
#include "platform/rtl/Types.h"

class TStrings;
class TZDRBLOBPlainTarget;
class TZDRExprOperator;
class TZDRCursor;
class TZDRExpression;
class TZDRExprNode;
struct TZDRSelectListItem;

using TZDRExprNodePtr = std::unique_ptr<TZDRExprNode>;
// Nodes listed, not owned (CollectParams).
using TZDRExprNodeList = std::vector<TZDRExprNode*>;

// Operator codes; 0 for fields, constants, variables, calls and sub-queries.
enum TZDROperatorCode : Byte {
  ocNone = 0,
  ocEqual = 1,
  ocNotEqual = 2,
  ocGreater = 3,
  ocLess = 4,
  ocGreaterOrEqual = 5,
  ocLessOrEqual = 6,
  ocNot = 7,
  ocAnd = 8,
  ocOr = 9,
  ocInList = 10,
  ocNotInList = 11,
  ocBetween = 12,
  ocNotBetween = 13,
  ocLike = 14,
  ocNotLike = 15,
  ocIsNullFunction = 16,
  ocIsNull = 17,
  ocIsNotNull = 18,
  ocSum = 21,
  ocNegate = 22,
  ocMultiply = 23,
  ocDivide = 24,
  ocConcat = 25,
  ocUpper = 26,
  ocLower = 27,
  ocTrim = 28,
  ocLTrim = 29,
  ocRTrim = 30,
  ocLength = 31,
  ocPos = 32,
  ocSubstring = 33,
  ocAggregateSum = 34,
  ocAggregateAvg = 35,
  ocAggregateMin = 36,
  ocAggregateMax = 37,
  ocAggregateCount = 38,
  ocCountAll = 39,
  ocNow = 40,
  ocCurrentDate = 41,
  ocCurrentTime = 42,
  ocToDate = 43,
  ocToString = 44,
  ocYear = 45,
  ocQuarter = 46,
  ocMonth = 47,
  ocDay = 48,
  ocWeekDay = 49,
  ocDayOfWeek = 50,
  ocDayName = 51,
  ocMonthName = 52,
  ocHour = 53,
  ocMinute = 54,
  ocSecond = 55,
  ocMSecond = 56,
  ocAbs = 57,
  ocCeiling = 58,
  ocFloor = 59,
  ocMod = 60,
  ocPower = 61,
  ocRandom = 62,
  ocRound = 63,
  ocSign = 64,
  ocTruncate = 65,
  ocBitNot = 66,
  ocBitAnd = 67,
  ocBitOr = 68,
  ocShiftLeft = 69,
  ocShiftRight = 70,
  ocBitXor = 71,
  ocHex = 72,
  ocCast = 73,
  ocLastAutoInc = 74,
  ocToBlob = 75,
  ocCumSum = 76,
  ocCumProd = 77,
  ocGroupConcat = 78,
};

// The text of an operator code for messages; "unknown" for codes without one.
AnsiString GetOperatorName(Byte code);

class TZDRExprNode {
public:
  explicit TZDRExprNode(TZDRExpression* owner, bool caseInsensitive = true, bool partial = false);
  TZDRExprNode(TZDRExpression* owner, Byte code, bool caseInsensitive = true, bool partial = false);
  TZDRExprNode(TZDRExpression* owner, Byte code, TZDRExprNodePtr child1, bool caseInsensitive = true,
               bool partial = false);
  TZDRExprNode(TZDRExpression* owner, Byte code, TZDRExprNodePtr child1, TZDRExprNodePtr child2,
               bool caseInsensitive = true, bool partial = false);
  TZDRExprNode(TZDRExpression* owner, Byte code, TZDRExprNodePtr child1, TZDRExprNodePtr child2,
               TZDRExprNodePtr child3, bool caseInsensitive = true, bool partial = false);
  virtual ~TZDRExprNode();
  TZDRExprNode(const TZDRExprNode&) = delete;
  TZDRExprNode& operator=(const TZDRExprNode&) = delete;

  // Names the class in the copy errors; Assign copies only within a class.
  virtual const char* ClassName() const { return "TZDRExprNode"; }

  // ---- the protocol ("every child", "any child", "all children" as the
  // base does it; missing children are skipped) ----------------------------
  virtual void Prepare();
  virtual bool IsTableLocal(TZDRExprOperator* tableOperator);
  virtual bool ReferencesOperator(TZDRExprOperator* op);
  virtual TZDRVariant& GetValue() = 0;
  virtual bool IsAggregated();
  virtual bool IsCountAll();
  virtual void ResetAggregate();
  virtual void Accumulate(Integer rowCount);
  virtual void BindToOperator(TZDRExprOperator* op);
  virtual void BindToCursor(TZDRCursor* cursor);
  virtual void SetRecordBuffer(void* buffer);
  // The first child's field type combined with the others'; 30283 "Cannot
  // determine expression type" when that gives 0 or there is no child.
  virtual Byte GetFieldType();
  // The text size of the result, which sizes result columns; 0 for results
  // that are not text.
  virtual Integer GetDataSize();
  virtual Integer GetPrecision();
  virtual bool CanEvaluateOn(TZDRExprOperator* op);
  virtual bool IsJoinCondition(TZDRExprOperator* leftOperator, TZDRExprOperator* rightOperator);
  virtual void ResolveSelectListAliases(TZDRSelectListItem* items, Integer count);
  virtual void CollectFieldNames(TStrings& list);
  virtual void CollectParams(TZDRExprNodeList& list);
  virtual void CheckNoFieldReferences();
  // Evaluates the node: true when the value is null, else any child's.
  virtual bool IsNullValue();
  // A new node of the node's own class with default settings; nothing for
  // classes that cannot be copied.
  virtual TZDRExprNodePtr CreateEmptyCopy(TZDRExpression* owner);
  // Copies a node of the same class: deep copies of its children and the
  // base fields (12191 for no source, 12192 for another class).
  virtual void Assign(const TZDRExprNode* source);
  // Frees every child and empties the list; a child that fails to go does
  // not stop the others.
  virtual void FreeChildren();

  Integer ChildCount() const noexcept { return static_cast<Integer>(Children.size()); }
  TZDRExprNode* Child(Integer i) const { return Children.at(static_cast<size_t>(i)).get(); }
  void AddChild(TZDRExprNodePtr child) { Children.push_back(std::move(child)); }

  // Owned, in source order; an entry may be empty.
  std::vector<TZDRExprNodePtr> Children;
  Byte OperatorCode = ocNone;
  // The current result; a null of type 0 until evaluated.
  TZDRVariant Value;
  bool CaseInsensitive = true;
  // A prefix comparison.
  bool Partial = false;
  // A constant standing for a statement parameter, found by the name hash.
  bool IsParam = false;
  Cardinal ParamNameHash = 0;
  TZDRExpression* Owner = nullptr;

protected:
  // The value of the data type of the node's field type, as the size rules
  // read it.
  Byte ResultDataType();
};

// A deep copy of Node for Owner: 12193 for a class that cannot be copied.
TZDRExprNodePtr CopyNode(const TZDRExprNode* node, TZDRExpression* owner);

// A reference to a field of a cursor's record (filters, locate and key
// conditions) or to a column of a query operator.
class TZDRExprNodeField : public TZDRExprNode {
public:
  // Bound at once when Cursor is given.
  TZDRExprNodeField(TZDRExpression* owner, const WideString& tableName, const WideString& fieldName,
                    TZDRCursor* cursor = nullptr);
  const char* ClassName() const override { return "TZDRExprNodeField"; }

  // The field by name among the cursor's table fields, else among its
  // projected fields (taking the table field shown); 30202 without a cursor,
  // 30115 "Field '%s' not found". Then the cursor's current record buffer.
  void BindToCursor(TZDRCursor* cursor) override;
  void SetRecordBuffer(void* buffer) override;
  // The one column of the operator that the names find (without showing a
  // hidden one); 30197 "Field '%s' not found" with "table.field" when they
  // find none or several.
  void BindToOperator(TZDRExprOperator* op) override;
  // With a record buffer: a null when the field's bit in the buffer's null
  // bitmap is set, else the field read from the buffer through the cursor.
  // Bound to an operator: the column's value in the operator's current row.
  TZDRVariant& GetValue() override;
  // A BLOB field read from a record buffer through its cursor, which
  // ReadBLOBPlain can read without the value.
  bool ReadsRecordBLOB() const;
  // With ReadsRecordBLOB: the field's plain bytes into Target as GetValue
  // would read them, Value left null; the plain size, 0 for a null or empty
  // value (Target not asked).
  Int64 ReadBLOBPlain(TZDRBLOBPlainTarget& Target);
  // A text field (not a BLOB) read from a record buffer through its cursor,
  // which ReadTextInPlace can read without a copy.
  bool ReadsRecordText() const;
  // With ReadsRecordText: the field into Into as GetValue would read it,
  // but referring to the record's bytes, so only as long as the record
  // buffer holds this row; Value is left null.
  void ReadTextInPlace(TZDRVariant& Into);
  Byte GetFieldType() override;
  Integer GetDataSize() override { return Size; }
  // Bound to that table operator, and a field of its table.
  bool IsTableLocal(TZDRExprOperator* tableOperator) override;
  // The names find exactly one column of the operator.
  bool ReferencesOperator(TZDRExprOperator* op) override;
  bool CanEvaluateOn(TZDRExprOperator* op) override;
  // An unqualified name that is the alias of a plain select-list column
  // takes that column's names.
  void ResolveSelectListAliases(TZDRSelectListItem* items, Integer count) override;
  void CollectFieldNames(TStrings& list) override;
  void CheckNoFieldReferences() override;
  TZDRExprNodePtr CreateEmptyCopy(TZDRExpression* owner) override;
  void Assign(const TZDRExprNode* source) override;

  TZDRCursor* Cursor = nullptr;
  TZDRExprOperator* Operator = nullptr;
  // The record read; may be swapped for another of the same layout.
  void* RecordBuffer = nullptr;
  WideString TableName;
  WideString FieldName;
  Integer FieldNo = -1;
  Integer BufferOffset = 0;
  Byte FieldType = 0;
  Byte DataType = 0;
  Integer Size = 0;
  Integer Precision = 0;
};
