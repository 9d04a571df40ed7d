// What the query tests share: a database on a file of the test's own folder,
// opened for each test, queries on it that the test frees before the
// database, and the names of the tables the database holds.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/components/query/ZDRQuery.h"
#include "engine/foundations/WideStringList.h"
#include "engine/sessions/LocalSession.h"
#include "platform/db/Params.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "tests/engine/components/ZDRTableTestSupport.h"

class QueryTest : public TableComponentTest {
protected:
  void TearDown() override {
    Queries.clear();
    TableComponentTest::TearDown();
  }

  // A closed query on the test's database with Text as its SQL.
  TZDRQuery& NewQuery(const std::string& Text = {}) {
    Queries.push_back(std::make_unique<TZDRQuery>(nullptr));
    TZDRQuery& query = *Queries.back();
    query.SetDatabaseName(Name());
    if (!Text.empty()) query.SQL().SetText(AnsiToWide(Text));
    return query;
  }

  // The tables of the database in upper case.
  std::set<std::string> TableNames() {
    TStringList names;
    Db->GetTableNames(&names);
    std::set<std::string> result;
    for (Integer i = 0; i < names.Count(); ++i) result.insert(AnsiUpperCase(names.Strings(i)));
    return result;
  }

  bool HasTable(const char* TableName) { return Db->TableExists(AnsiToWide(TableName)); }

  std::vector<std::unique_ptr<TZDRQuery>> Queries;
};
