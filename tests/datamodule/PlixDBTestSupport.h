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
#include "engine/components/ZDRDefinitions.h"
#include "engine/components/ZDRTable.h"
#include "engine/foundations/DataTypes.h"
#include "platform/db/FieldDefs.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Strings.h"
#include "tests/support/TestFolder.h"

// The columns of "Items", as the schema's statements would declare them:
// id AUTOINC from 0, Name WIDESTRING (40), Code STRING (20), Qty SIGNEDINT32,
// Mask UNSIGNEDINT32, Amount FLOAT, Done LOGICAL, Stamp DATETIME, Notes
// WIDEMEMO, Picture BLOB, Small SIGNEDINT16, Price CURRENCY; indexes
// PrimaryKey (id) and ByName (Name).
struct TItemColumn {
  const char16_t* Name;
  Byte Type;
  Integer Size;
};
inline constexpr TItemColumn ItemColumns[] = {
    {u"id", aftAutoInc, 0},       {u"Name", aftWideVarchar, 40}, {u"Code", aftVarchar, 20},
    {u"Qty", aftInteger, 0},      {u"Mask", aftCardinal, 0},     {u"Amount", aftDouble, 0},
    {u"Done", aftBoolean, 0},     {u"Stamp", aftDateTime, 0},    {u"Notes", aftWideMemo, 0},
    {u"Picture", aftBLOB, 0},     {u"Small", aftSmallInt, 0},    {u"Price", aftCurrency, 0},
};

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

// A connected database of one back end.
class TBackEndUnderTest {
public:
  virtual ~TBackEndUnderTest() = default;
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

  void CreateItems() override {
    TZDRTable table(nullptr);
    table.SetDatabaseName(FDb->DatabaseName());
    table.SetTableName(u"Items");
    for (const TItemColumn& column : ItemColumns)
      table.AdvFieldDefs().AddFieldDef(column.Name, column.Type, false, column.Size);
    table.IndexDefs().Add("PrimaryKey", "id", TIndexOptions{ixPrimary, ixUnique});
    table.IndexDefs().Add("ByName", "Name", {});
    table.CreateTable();
  }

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
