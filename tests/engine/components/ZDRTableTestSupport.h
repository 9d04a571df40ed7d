// What the table component tests share: a database on a file of the test's
// own folder, opened for each test, and table components on it that the
// test frees before the database.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ComponentsTestSupport.h"
#include "engine/components/ZDRTable.h"

class TableComponentTest : public ComponentsTest {
protected:
  void SetUp() override {
    CreateFile();
    Db = NewDatabase(Name());
    Db->Open();
  }
  void TearDown() override {
    Tables.clear();
    if (Db) Db->Disconnect();
  }

  AnsiString Name() const {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(test->test_suite_name()) + "_" + test->name();
  }

  // A closed table component on the test's database.
  TZDRTable& NewTable(const WideString& TableName) {
    Tables.push_back(std::make_unique<TZDRTable>(nullptr));
    TZDRTable& table = *Tables.back();
    table.SetDatabaseName(Name());
    table.SetTableName(TableName);
    return table;
  }

  std::unique_ptr<TZDRDatabase> Db;
  std::vector<std::unique_ptr<TZDRTable>> Tables;
};
