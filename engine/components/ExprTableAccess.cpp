/*
 * Gives SQL expressions two kinds of table, both built on a TZDRTable component: a read-only view
 * of an existing table for auto-increment values, and a temporary indexed table that collects
 * values and tests whether one is present. RegisterExprTableAccess hands the factory to the SQL
 * layer, which then gets the tables as owned pointers. Each table is opened in its constructor and
 * closed in its destructor, so it is ready for use as long as it exists.
 */
#include "engine/components/ExprTableAccess.h"

#include <memory>

#include "engine/components/ZDRDefinitions.h"
#include "engine/components/ZDRTable.h"
#include "engine/foundations/DataTypes.h"
#include "engine/foundations/EngineUtils.h"
#include "engine/schema/MetaDefs.h"
#include "engine/sql/ExprTables.h"
#include "engine/values/ZDRVariant.h"
#include "platform/rtl/Strings.h"

namespace {

class TAutoIncTable : public TZDRExprAutoIncTable {
public:
  TAutoIncTable(const AnsiString& SessionName, const AnsiString& DatabaseName, const WideString& TableName,
                bool InMemory) {
    // Session, table and database are set before Open. If Open throws, so does the constructor,
    // and the caller gets no object.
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
    // For an unknown field FieldType is left untouched, so callers must test the result first.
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

// A temporary table of one column "Expr" with the index "Index" on it.
class TValueTable : public TZDRExprValueTable {
public:
  TValueTable(Byte FieldType, Integer Size, bool Descending) {
    // The table holds plain values: an auto-increment type would number
    // the rows itself.
    if (FieldType >= aftAutoInc && FieldType <= aftAutoIncCardinal)
      FieldType = FieldTypeToAdvancedType(AdvancedTypeToFieldType(FieldType));
    Table.SetTemporary(true);
    Table.SetInMemory(false);
    // Draws new names until one is not taken by an existing table.
    do {
      Table.SetTableName(AnsiToWide(MakeUniqueName("TEMPORARY_TABLE_")));
    } while (Table.Exists());
    // The column and its index must both be defined before CreateTable, which builds the table
    // from these definitions.
    Table.AdvFieldDefs().AddFieldDef(u"Expr", FieldType, false, Size);
    TZDRIndexDef* index = Table.EngineIndexDefs().Add();
    index->Name = u"Index";
    index->SetColumnCount(1);
    index->GetColumn(0).FieldName = u"Expr";
    index->GetColumn(0).Descending = Descending;
    Table.CreateTable();
    // Selecting the index makes Contains search by it and ForEach run in its order, descending if
    // so asked.
    Table.SetIndexName(u"Index");
    Table.Open();
  }
  ~TValueTable() override {
    try {
      Table.Close();
    } catch (...) {
      // A temporary table goes with its last cursor anyway.
    }
  }

  bool Contains(const TZDRVariant& Value) override {
    if (Table.IsEmpty()) return false;
    // SetKey turns the following field write into a search key, so the Post here adds no row, and
    // GotoKey then looks for an exact match.
    Table.SetKey();
    Table.SetFieldVariant(Value, 0, false);
    Table.Post();
    return Table.GotoKey();
  }
  void Store(const TZDRVariant& Value) override {
    Table.Append();
    Table.SetFieldVariant(Value, 0, false);
    Table.Post();
  }
  void ForEach(const std::function<void(const TZDRVariant&)>& Visit) override {
    TZDRVariant value;
    for (Table.First(); !Table.Eof(); Table.Next()) {
      Table.GetFieldVariant(value, 0, true, false);
      // One variant serves all rows and is overwritten by the next, so a visitor that wants to
      // keep a value must copy it. The walk also moves the table's cursor.
      Visit(value);
    }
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
  std::unique_ptr<TZDRExprValueTable> NewValueTable(Byte FieldType, Integer Size, bool Descending) override {
    return std::make_unique<TValueTable>(FieldType, Size, Descending);
  }
};

}  // namespace

void RegisterExprTableAccess() {
  // Static because the SQL layer is given only its address; a second call registers the same
  // object again.
  static TExprTableAccess access;
  SetExprTables(&access);
}
