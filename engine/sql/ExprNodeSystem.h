// TZDRExprNodeSystem: the system function LASTAUTOINC (code 74), the last
// auto-increment value of a field of a table, so that a statement can refer
// to the key of the row just inserted. The node opens its table once, when
// it is made, and asks it for the value at each evaluation.
#pragma once

#include <memory>

#include "engine/sql/ExprNode.h"

class TZDRExprAutoIncTable;

class TZDRExprNodeSystem : public TZDRExprNode {
public:
  // Opens the table read-only (the errors of opening pass through); 30337
  // "Field '%s' not found" when it has no field FieldName.
  TZDRExprNodeSystem(TZDRExpression* owner, Byte code, const WideString& tableName, const WideString& fieldName,
                     bool inMemory, const AnsiString& sessionName, const AnsiString& databaseName);
  ~TZDRExprNodeSystem() override;
  const char* ClassName() const override { return "TZDRExprNodeSystem"; }

  // The table's last auto-increment value of the field, in the field's
  // data type; 30338 "Unknown operator: '%s'" for another code.
  TZDRVariant& GetValue() override;
  Byte GetFieldType() override { return ResultFieldType; }
  Integer GetDataSize() override { return 0; }
  // An empty copy has no table; Assign opens the source's table for it.
  TZDRExprNodePtr CreateEmptyCopy(TZDRExpression* owner) override;
  void Assign(const TZDRExprNode* source) override;

  AnsiString SessionName;
  AnsiString DatabaseName;
  WideString TableName;
  WideString FieldName;
  bool InMemory = false;
  Byte ResultFieldType = 0;

private:
  explicit TZDRExprNodeSystem(TZDRExpression* owner);
  void OpenTable();

  std::unique_ptr<TZDRExprAutoIncTable> Table;
};
