// What the data module's tests share: the data module's main database
// connected to a new file with only the program tables a test uses, which is
// much quicker than creating all of them.
#pragma once

#include <initializer_list>
#include <string>

#include "PlixDBTestSupport.h"
#include "datamodule/DatabaseSchema.h"
#include "datamodule/uDM.h"

// Connects Dm's main database to a new file and creates and opens the named
// tables of the schema (every table object gets its engine table).
inline void ConnectWithTables(Tdm& Dm, const std::string& FileName, std::initializer_list<const char*> Tables) {
  TPlixDB& db = Dm.VxOrg();
  db.OpenEmbedded(db.DatabaseName());
  db.SetDatabaseFileName(FileName);
  db.EngineDatabase()->CreateDatabase();
  db.SetConnected(true);
  for (const auto& table : Dm.Tables()) table->CreateEngineTable();
  for (const char* name : Tables) {
    RunScript(db, AnsiToWide(SchemaStatements(*FindSchemaTable(name))));
    Dm.Table(name).SetActive(true);
  }
}

// Closes every table object and the database again.
inline void Disconnect(Tdm& Dm) {
  for (const auto& table : Dm.Tables()) table->SetActive(false);
  Dm.VxOrg().SetConnected(false);
}
