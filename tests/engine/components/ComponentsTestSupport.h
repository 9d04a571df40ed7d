// What the component tests share: a folder of their own per test, database
// components on files in it, tables added to a database file, the messages
// of the errors raised, and a dataset that binds to its database through the
// sessions as the engine's datasets do.
//
// A suite runs in one process, so the engine (started by the first test)
// lives on from test to test: every test frees what it made and uses names
// of its own.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/Database.h"
#include "engine/components/Session.h"
#include "engine/foundations/WideStringList.h"
#include "engine/foundations/ZDRException.h"
#include "engine/foundations/crypto/DatabaseEncryption.h"
#include "engine/sessions/LocalSession.h"
#include "engine/storage/disk/DatabaseData.h"
#include "platform/db/DatabaseError.h"
#include "tests/engine/foundations/RaisedZDRError.h"
#include "tests/engine/storage/disk/TableListTestSupport.h"
#include "tests/platform/db/MemDataSet.h"
#include "tests/support/TestFolder.h"

// The message of the EDatabaseError an action raises; a failure of the test
// when nothing or something else is raised.
inline AnsiString RaisedDatabaseError(const std::function<void()>& Action) {
  try {
    Action();
  } catch (const EDatabaseError& e) {
    return e.Message();
  } catch (const std::exception& e) {
    ADD_FAILURE() << "another exception was raised: " << e.what();
    return {};
  }
  ADD_FAILURE() << "no EDatabaseError was raised";
  return {};
}

// A dataset that binds its database as an engine dataset does: on opening
// through its session's OpenDatabase and the database's list, on closing by
// leaving the list and the session's CloseDatabase.
class TBoundDataSet : public TMemDataSet {
public:
  explicit TBoundDataSet(const AnsiString& DatabaseName, bool InMemory = false, bool Temporary = false,
                         TComponent* AOwner = nullptr)
      : TMemDataSet(AOwner), FDatabaseName(DatabaseName), FInMemory(InMemory), FTemporary(Temporary) {
    AddColumn("ID", ftInteger);
  }
  ~TBoundDataSet() override { SetActive(false); }

  void SetActive(bool Value) override {
    if (Value && !Active()) {
      TZDRSession* session = Sessions().GetSession(SessionNameOfDataSet);
      Database = session->OpenDatabase(FDatabaseName, FInMemory, Owner(), FTemporary);
      if (Database == nullptr)
        throw EZDRException::CreateFmt(11245, "Cannot open database '%s'", FDatabaseName);
      Database->AddDataSet(this);
      try {
        TMemDataSet::SetActive(true);
      } catch (...) {
        Release();
        throw;
      }
    } else if (!Value && Active()) {
      TMemDataSet::SetActive(false);
      Release();
    }
  }

  TZDRDatabase* Database = nullptr;
  AnsiString SessionNameOfDataSet;

private:
  void Release() {
    TZDRDatabase* database = Database;
    if (database == nullptr) return;
    Database = nullptr;
    database->RemoveDataSet(this);
    database->Session()->CloseDatabase(database);
  }

  AnsiString FDatabaseName;
  bool FInMemory;
  bool FTemporary;
};

class ComponentsTest : public ::testing::Test {
protected:
  AnsiString Path(const std::string& Name = "db.vxm") const { return Folder / Name; }

  // A component without owner (so in the default session) on a file of the
  // folder, with a name of this test.
  std::unique_ptr<TZDRDatabase> NewDatabase(const AnsiString& Name, const std::string& File = "db.vxm") {
    auto db = std::make_unique<TZDRDatabase>(nullptr);
    db->SetDatabaseName(Name);
    if (!File.empty()) db->SetDatabaseFileName(Path(File));
    return db;
  }

  // A new database file, created by a component that is freed again.
  void CreateFile(const std::string& File = "db.vxm", const std::function<void(TZDRDatabase&)>& Setup = {}) {
    auto db = std::make_unique<TZDRDatabase>(nullptr);
    db->SetDatabaseName("Creator_" + std::to_string(++FCreated));
    db->SetDatabaseFileName(Path(File));
    if (Setup) Setup(*db);
    db->CreateDatabase();
  }

  // Adds an empty table to the connected database's file, as the table layer
  // would list it.
  static void AddTable(TZDRDatabase& Db, const WideString& Name) {
    ASSERT_TRUE(Db.Connected());
    AddListedTable(dynamic_cast<TZDRDiskDatabaseData&>(*Db.EngineSession()->DatabaseData), Name);
  }

  TTestFolder Folder{"components"};

private:
  Integer FCreated = 0;
};
