// A database of the data layer on the MariaDB test server: a schema of the
// test's own (made afresh, dropped at the end), the main TPlixDB opened on it
// as the remote open does, and the table "Items" made by the server schema's
// own statement maker from the columns that the embedded tests use.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "datamodule/DatabaseSchema.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/ServerSchema.h"
#include "platform/mysql/MysqlClient.h"
#include "tests/datamodule/PlixDBTestSupport.h"
#include "tests/datamodule/mysql/ServerAccess.h"

// "Items" of PlixDBTestSupport.h as the server keeps it (its 16-bit integer
// and currency columns have no server type and no test uses them).
inline const TSchemaTable& ServerItemsTable() {
  static const TSchemaTable table = {"Items",
                                     {{"Name", "WIDESTRING (40)"},
                                      {"Code", "STRING (20)"},
                                      {"Qty", "SIGNEDINT32"},
                                      {"Mask", "UNSIGNEDINT32"},
                                      {"Amount", "FLOAT"},
                                      {"Done", "LOGICAL"},
                                      {"Stamp", "DATETIME"},
                                      {"Notes", "WIDEMEMO"},
                                      {"Picture", "BLOB"},
                                      {"id", "AUTOINC"}},
                                     {{"ByName", "Name"}},
                                     true};
  return table;
}

class TServerBackEnd : public TBackEndUnderTest {
public:
  explicit TServerBackEnd(const AnsiString& Name) : FSchema(Server().FreshSchema(TestSchemaSuffix())) {
    FDb = std::make_unique<TPlixDB>(Name);
    FDb->OpenMySQL(FSchema);
    ConfigureClient(*FDb->MySQLClient());
    FDb->SetConnected(true);
    if (FDb->GetConnected()) FDb->MySQLClient()->SelectDb(FSchema);
  }
  ~TServerBackEnd() override {
    FDb.reset();
    try {
      Server().DropSchema(FSchema);
    } catch (const std::exception&) {
    }
  }

  TPlixDB& Database() override { return *FDb; }
  const std::string& Schema() const { return FSchema; }
  TBackEndDifferences Differences() const override { return {false, false, 0, false, true}; }

  void CreateItems() override { Server().Admin(ServerTableStatement(ServerItemsTable()), FSchema); }

  void Bind(TPlixDBTable& Table) override { Table.DescribeServerTable(); }

  // Runs SQL as the admin account in the schema.
  std::string Admin(const std::string& SQL) const { return Server().Admin(SQL, FSchema); }

private:
  std::string FSchema;
  std::unique_ptr<TPlixDB> FDb;
};
