/*
 * Sets up the database that holds temporary tables and makes those tables under generated names.
 * CreateTableData builds the table data first, then keeps write access from the name search until
 * the table is in the database's list, so that two callers cannot settle on the same name. Table
 * and cursor both get that name.
 */
#include "engine/storage/temp/TemporaryDatabaseData.h"

#include <algorithm>
#include <memory>

#include "engine/foundations/DataTypes.h"
#include "engine/storage/table/ScopedLocks.h"
#include "engine/foundations/EngineUtils.h"
#include "engine/storage/table/BaseSession.h"
#include "engine/storage/table/Cursor.h"
#include "engine/storage/table/TableData.h"
#include "engine/storage/temp/TemporaryTableData.h"
#include "platform/rtl/Strings.h"

TZDRTemporaryDatabaseData::TZDRTemporaryDatabaseData() {
  Temporary = true;
  InMemory = false;
  DatabaseName = "TEMP";
}

void TZDRTemporaryDatabaseData::ConnectSession(TZDRBaseSession& Session) {
  TZDRDatabaseData::ConnectSession(Session);
  Session.SessionID = 0;
}

WideString NewTemporaryTableName(TZDRDatabaseData& Database) {
  const std::vector<TZDRTableData*>& tables = Database.GetTableDatas();
  for (;;) {
    const WideString name = AnsiToWide(MakeUniqueName("TEMPORARY_TABLE_"));
    const Cardinal hash = NameHash(name, true);
    if (std::none_of(tables.begin(), tables.end(),
                     [hash](const TZDRTableData* t) { return t != nullptr && t->TableNameHash() == hash; }))
      return name;
  }
}

TZDRTableData* TZDRTemporaryDatabaseData::CreateTableData(TZDRCursor& Cursor) {
  auto table = std::make_unique<TZDRTemporaryTableData>(this);
  TZDRDatabaseWriteAccess guard(*this);
  const WideString name = NewTemporaryTableName(*this);
  table->SetTableName(name);
  Cursor.TableName = name;
  // The unique_ptr still owns the table here, so a throw frees it; release() gives it up only
  // after the list has it.
  AddTableData(table.get());
  return table.release();
}
