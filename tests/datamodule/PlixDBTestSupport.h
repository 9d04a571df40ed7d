// What the data layer's tests share: a database of one back end as the data
// module meets it after an open, with the table "Items" of known columns, and
// the message of an error an action raises.
//
// The back-end-neutral suites take a TBackEndUnderTest from a factory, so the
// server back end runs them again by adding its own factory.
#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "datamodule/PlixDBInterface.h"
#include "engine/components/Database.h"
#include "engine/foundations/WideStringList.h"
#include "engine/foundations/ZDRException.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Strings.h"
#include "tests/support/TestFolder.h"

// The table "Items" of the tests, declared as the schema declares its tables.
inline constexpr const char16_t* ItemsStatements =
    u"CREATE TABLE Items (Name WIDESTRING (40),Code STRING (20),Qty SIGNEDINT32,Mask UNSIGNEDINT32,"
    u"Amount FLOAT,Done LOGICAL,Stamp DATETIME,"
    u"Notes WIDEMEMO BLOBBLOCKSIZE 102400 BLOBCOMPRESSIONALGORITHM NONE BLOBCOMPRESSIONMODE 0,"
    u"Picture BLOB BLOBBLOCKSIZE 102400 BLOBCOMPRESSIONALGORITHM NONE BLOBCOMPRESSIONMODE 0,"
    u"Small SIGNEDINT16,Price CURRENCY,"
    u"id  AUTOINC (AUTOINC INITIALVALUE 0 INCREMENT 1 NOMINVALUE NOMAXVALUE NOCYCLED),"
    u"PRIMARY KEY PrimaryKey (id));CREATE UNIQUE INDEX @id ON Items (id);CREATE INDEX ByName ON Items (Name);";

// Runs a script of statements on the database through a query of the layer.
inline void RunScript(TPlixDB& Db, const WideString& Text) {
  TPlixDBQuery query(&Db);
  query.SetDatabaseName(Db.DatabaseName());
  query.GetSQL().SetText(Text);
  query.ExecSQL();
}

// The message of the exception an action raises; a failure of the test when
// nothing is raised.
inline AnsiString RaisedMessage(const std::function<void()>& Action) {
  try {
    Action();
  } catch (const Exception& e) {
    return e.Message();
  } catch (const std::exception& e) {
    return e.what();
  }
  ADD_FAILURE() << "nothing was raised";
  return {};
}

// Where the back ends answer the same call differently, as the data layer
// specifies it for each.
struct TBackEndDifferences {
  // A typed getter or setter of a column the table lacks raises (else it
  // gives false, 0 or empty, or does nothing).
  bool MissingColumnRaises;
  // ParamByName of a name the SQL text lacks raises (else it makes a text
  // parameter of that name).
  bool UnknownParameterRaises;
  // RowsAffected after an INSERT of one row.
  Integer RowsAffectedAfterInsert;
  // GetFields and GetFieldDefs give the result's collections (else nullptr).
  bool QueryHasFieldCollections;
  // LocateAndDelete of a value no row has answers true (the server accepted
  // the DELETE).
  bool DeletingNothingIsTrue;
};

// A connected database of one back end.
class TBackEndUnderTest {
public:
  virtual ~TBackEndUnderTest() = default;
  virtual TBackEndDifferences Differences() const = 0;
  virtual TPlixDB& Database() = 0;
  // Makes the table "Items" (empty).
  virtual void CreateItems() = 0;
  // Binds a table object after the open, as the data module binds its
  // long-lived ones.
  virtual void Bind(TPlixDBTable& Table) = 0;
};

// The embedded engine: a database file of its own, under a name of the test.
class TEmbeddedBackEnd : public TBackEndUnderTest {
public:
  explicit TEmbeddedBackEnd(const AnsiString& Name) : FDb(std::make_unique<TPlixDB>(Name)) {
    FDb->OpenEmbedded(Name);
    FDb->SetDatabaseFileName(FFolder / "items.vxm");
    FDb->EngineDatabase()->CreateDatabase();
    FDb->SetConnected(true);
  }
  ~TEmbeddedBackEnd() override {
    if (FDb) FDb->SetConnected(false);
  }

  TPlixDB& Database() override { return *FDb; }
  const TTestFolder& Folder() const { return FFolder; }
  TBackEndDifferences Differences() const override { return {true, true, 1, true, false}; }

  void CreateItems() override { RunScript(*FDb, ItemsStatements); }

  void Bind(TPlixDBTable& Table) override {
    Table.CreateEngineTable();
    Table.SetActive(true);
  }

private:
  TTestFolder FFolder{"plixdb"};
  std::unique_ptr<TPlixDB> FDb;
};

// The name of the running test, unique in the process: the engine keeps one
// registry of database names for the whole run.
inline AnsiString TestDatabaseName() {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  AnsiString name = std::string(test->test_suite_name()) + "_" + test->name();
  for (char& c : name)
    if (c == '/') c = '_';
  return name;
}
