// An operator of a query's operator tree as the expressions and the
// condition analysis see it. The operator tree is built on the dataset
// components, a layer above this one; its operators implement this class,
// so that field nodes can be bound to their columns and conditions can be
// pushed down into them.
#pragma once

#include <memory>

#include "platform/rtl/Types.h"

class TZDRExpression;
class TZDRIntegerArray;
class TZDRLocalSession;
class TZDRSQLParams;
class TZDRVariant;

class TZDRExprOperator {
public:
  TZDRExprOperator() = default;
  virtual ~TZDRExprOperator() = default;
  TZDRExprOperator(const TZDRExprOperator&) = delete;
  TZDRExprOperator& operator=(const TZDRExprOperator&) = delete;

  // ---- columns ---------------------------------------------------------------
  // How many columns FieldName (qualified by TableName unless that is empty)
  // matches; their numbers are appended to Result when it is given. With
  // MarkUsed and not LookupOnly a matched column that was hidden is shown.
  virtual Integer FindFields(const WideString& FieldName, const WideString& TableName, bool LookupOnly,
                             TZDRIntegerArray* Result, bool MarkUsed) = 0;
  virtual Byte GetFieldType(Integer FieldNo) = 0;
  virtual Integer GetFieldSize(Integer FieldNo) = 0;
  virtual Integer GetFieldPrecision(Integer FieldNo) = 0;
  // The column's value in the operator's current row.
  virtual void GetFieldValue(TZDRVariant& Value, Integer FieldNo, bool AllowHidden, bool ReadFlag) = 0;
  // True only for a table operator whose table has a field of that name.
  virtual bool HasTableField(const WideString& FieldName) = 0;

  // ---- context -----------------------------------------------------------------
  virtual TZDRLocalSession* GetSession() const = 0;
  virtual TZDRSQLParams* GetParams() const = 0;
  // The session of a table operator's table cursor; nullptr for others.
  virtual TZDRLocalSession* GetTableCursorSession() const = 0;

  // ---- push-down -----------------------------------------------------------------
  // Which children a condition may sink into: an outer join keeps the
  // conditions on its null-extended side above itself.
  enum TPushDownSides : Byte { pdsBoth, pdsLeft, pdsRight, pdsNone };
  virtual TPushDownSides PushDownSides() const { return pdsBoth; }
  virtual TZDRExprOperator* LeftOperator() const = 0;
  virtual TZDRExprOperator* RightOperator() const = 0;
  // The condition tested at the operator; the operator gives it up.
  virtual std::unique_ptr<TZDRExpression> TakeCondition() = 0;
  // The operator owns the condition from here.
  virtual void SetCondition(std::unique_ptr<TZDRExpression> Condition) = 0;
};
