/*
 * Evaluates LASTAUTOINC through a table handle that the node owns. The public constructor and
 * Assign both end in OpenTable, which opens the table through the registered ExprTables() service
 * and settles the field's type; GetValue then only asks the open table. A node from
 * CreateEmptyCopy must go through Assign before it is evaluated, since it has no table until then.
 */
#include "engine/sql/ExprNodeSystem.h"

#include "engine/foundations/DataTypes.h"
#include "engine/foundations/ZDRException.h"
#include "engine/sql/ExprTables.h"

TZDRExprNodeSystem::TZDRExprNodeSystem(TZDRExpression* owner) : TZDRExprNode(owner) {}

TZDRExprNodeSystem::TZDRExprNodeSystem(TZDRExpression* owner, Byte code, const WideString& tableName,
                                       const WideString& fieldName, bool inMemory, const AnsiString& sessionName,
                                       const AnsiString& databaseName)
    : TZDRExprNode(owner, code),
      SessionName(sessionName),
      DatabaseName(databaseName),
      TableName(tableName),
      FieldName(fieldName),
      InMemory(inMemory) {
  OpenTable();
}

TZDRExprNodeSystem::~TZDRExprNodeSystem() = default;

void TZDRExprNodeSystem::OpenTable() {
  // The old table goes first, so a failure below leaves the node without a table rather than with
  // one that no longer matches its names.
  Table.reset();
  std::unique_ptr<TZDRExprAutoIncTable> table = ExprTables().OpenAutoIncTable(SessionName, DatabaseName, TableName, InMemory);
  Byte fieldType = 0;
  if (!table->FindFieldType(FieldName, fieldType))
    throw EZDRException::CreateFmt(30337, u"Field '%s' not found", FieldName);
  ResultFieldType = fieldType;
  Table = std::move(table);
}

TZDRVariant& TZDRExprNodeSystem::GetValue() {
  if (OperatorCode != ocLastAutoInc)
    throw EZDRException::CreateFmt(30338, "Unknown operator: '%s'", GetOperatorName(OperatorCode));
  // The null sets the field's data type before the number goes in.
  Value.SetNull(AdvancedTypeToFieldType(ResultFieldType));
  Value.SetAsInt64(Table->LastAutoincValue(FieldName));
  return Value;
}

TZDRExprNodePtr TZDRExprNodeSystem::CreateEmptyCopy(TZDRExpression* owner) {
  return TZDRExprNodePtr(new TZDRExprNodeSystem(owner));
}

void TZDRExprNodeSystem::Assign(const TZDRExprNode* source) {
  TZDRExprNode::Assign(source);
  const auto& s = static_cast<const TZDRExprNodeSystem&>(*source);
  SessionName = s.SessionName;
  DatabaseName = s.DatabaseName;
  TableName = s.TableName;
  FieldName = s.FieldName;
  InMemory = s.InMemory;
  ResultFieldType = s.ResultFieldType;
  // The handle has a single owner and can't be shared, so the copy opens the table again.
  OpenTable();
}
