#include "engine/components/ExprTableAccess.h"

#include <memory>

#include "engine/components/ZDRDefinitions.h"
#include "engine/components/ZDRTable.h"
#include "engine/sql/ExprTables.h"
#include "platform/rtl/Strings.h"

namespace {

class TAutoIncTable : public TZDRExprAutoIncTable {
public:
  TAutoIncTable(const AnsiString& SessionName, const AnsiString& DatabaseName, const WideString& TableName,
                bool InMemory) {
    Table.SetSessionName(SessionName);
    Table.SetTableName(TableName);
    Table.SetInMemory(InMemory);
    Table.SetDatabaseName(DatabaseName);
    Table.SetReadOnly(true);
    Table.Open();
  }
  ~TAutoIncTable() override {
    try {
      Table.Close();
    } catch (...) {
      // The table goes anyway.
    }
  }

  bool FindFieldType(const WideString& FieldName, Byte& FieldType) override {
    const TZDRAdvFieldDef* def = Table.AdvFieldDefs().Find(FieldName);
    if (def == nullptr) return false;
    FieldType = def->FieldType;
    return true;
  }
  Int64 LastAutoincValue(const WideString& FieldName) override {
    return Table.LastAutoincValue(WideToAnsi(FieldName));
  }

private:
  TZDRTable Table{nullptr};
};

class TExprTableAccess : public TZDRExprTables {
public:
  std::unique_ptr<TZDRExprAutoIncTable> OpenAutoIncTable(const AnsiString& SessionName,
                                                         const AnsiString& DatabaseName, const WideString& TableName,
                                                         bool InMemory) override {
    return std::make_unique<TAutoIncTable>(SessionName, DatabaseName, TableName, InMemory);
  }
};

}  // namespace

void RegisterExprTableAccess() {
  static TExprTableAccess access;
  SetExprTables(&access);
}
