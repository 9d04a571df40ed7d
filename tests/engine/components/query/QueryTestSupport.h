// What the query tests share: a database on a file of the test's own folder,
// opened for each test, queries on it that the test frees before the
// database, and the names of the tables the database holds.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/components/Database.h"
#include "engine/components/Session.h"
#include "engine/components/ZDRTable.h"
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

  // Fresh becomes a query made now for Query's text and parameter values.
  void CopyTextAndParams(TZDRQuery& Query, TZDRQuery& Fresh) {
    Fresh.SetDatabaseName(Name());
    Fresh.SQL().SetText(Query.SQL().GetText());
    for (Integer i = 0; i < Query.Params().Count(); ++i) {
      TParam* param = Query.Params().Items(i);
      TParam* mine = Fresh.ParamByName(param->Name());
      if (param->IsNull())
        mine->Clear();
      else
        mine->SetValue(param->Value());
    }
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

// A second session on the test's database file, with a database component of
// its own, and queries and tables bound to it. They go before the session.
class OtherSession {
public:
  OtherSession(const AnsiString& Name, const AnsiString& File) {
    Session = std::make_unique<TZDRSession>(nullptr);
    Session->SetSessionName("Other_" + Name);
    auto* db = new TZDRDatabase(Session.get());
    db->SetDatabaseName("Other_" + Name);
    db->SetDatabaseFileName(File);
    db->Open();
    Db = db;
  }
  ~OtherSession() {
    Tables.clear();
    Queries.clear();
    Session.reset();
  }

  TZDRQuery& NewQuery(const std::string& Text) {
    Queries.push_back(std::make_unique<TZDRQuery>(nullptr));
    TZDRQuery& query = *Queries.back();
    query.SetSessionName(Session->SessionName());
    query.SetDatabaseName(Db->DatabaseName());
    query.SQL().SetText(AnsiToWide(Text));
    return query;
  }

  // A closed table component of the session on the table Table.
  TZDRTable& NewTable(const WideString& Table) {
    Tables.push_back(std::make_unique<TZDRTable>(nullptr));
    TZDRTable& table = *Tables.back();
    table.SetSessionName(Session->SessionName());
    table.SetDatabaseName(Db->DatabaseName());
    table.SetTableName(Table);
    return table;
  }

  std::unique_ptr<TZDRSession> Session;
  TZDRDatabase* Db = nullptr;
  std::vector<std::unique_ptr<TZDRQuery>> Queries;
  std::vector<std::unique_ptr<TZDRTable>> Tables;
};
