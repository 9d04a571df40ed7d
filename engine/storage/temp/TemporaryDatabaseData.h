// The engine's one temporary database, "TEMP": the home of query results and
// of the temporary datasets of every session. Its tables get generated
// unique names, and all its sessions share the id 0, since each temporary
// table belongs to the one cursor that made it.
#pragma once

#include "engine/storage/table/DatabaseData.h"

class TZDRTemporaryDatabaseData : public TZDRDatabaseData {
  VX_CLASS(TZDRTemporaryDatabaseData, TZDRDatabaseData)

  TZDRTemporaryDatabaseData();

  // The base registration; the session's id is 0.
  void ConnectSession(TZDRBaseSession& Session) override;
  // A new temporary table data named "TEMPORARY_TABLE_" and a unique suffix
  // that no open table's name hash meets; the cursor takes the name.
  TZDRTableData* CreateTableData(TZDRCursor& Cursor) override;
};

// A name no open table of Database has the name hash of.
WideString NewTemporaryTableName(TZDRDatabaseData& Database);
