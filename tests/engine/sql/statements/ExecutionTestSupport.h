// What the tests of statements run through the query component share: a
// database on a file of the test's own folder, SQL texts executed by
// queries on it, a table of rows changed through the table component (data
// changes by SQL are not part of these tests) and read back in key order.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/foundations/ZDRException.h"
#include "platform/db/FieldDefs.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Variant.h"
#include "tests/engine/components/query/QueryTestSupport.h"

// The rows of the table ROWS_T: NAME by ID.
using TRowMap = std::map<Integer, std::string>;

class StatementExecutionTest : public QueryTest {
protected:
  // Runs Text through a query of its own, freed right after.
  void Exec(const std::string& Text) {
    TZDRQuery query(nullptr);
    query.SetDatabaseName(Name());
    query.SQL().SetText(AnsiToWide(Text));
    query.ExecSQL();
  }

  // The native error Text raises when executed; -1 when it runs.
  Integer ExecError(const std::string& Text, AnsiString* Message = nullptr) {
    try {
      Exec(Text);
    } catch (const EZDRException& e) {
      if (Message != nullptr) *Message = e.Message();
      return e.NativeError;
    }
    return -1;
  }

  // ROWS_T (ID INTEGER primary key, NAME VARCHAR(20)), made through SQL.
  void MakeRowsTable() {
    Exec("CREATE TABLE ROWS_T (ID INTEGER, NAME VARCHAR(20), PRIMARY KEY (ID))");
  }

  // The open table component on ROWS_T, made on first use.
  TZDRTable& RowsTable() {
    if (FRows == nullptr) FRows = &NewTable(u"ROWS_T");
    if (!FRows->Active()) FRows->Open();
    return *FRows;
  }

  void Insert(Integer Id, const std::string& Name) {
    TZDRTable& table = RowsTable();
    table.Append();
    table.FieldByName("ID")->SetAsInteger(Id);
    table.FieldByName("NAME")->SetAsString(Name);
    table.Post();
  }

  // Finds the row by its key; false when there is none.
  bool Locate(Integer Id) {
    TZDRTable& table = RowsTable();
    table.SetIndexName(u"");
    for (table.First(); !table.Eof(); table.Next())
      if (table.FieldByName("ID")->AsInteger() == Id) return true;
    return false;
  }

  void Update(Integer Id, const std::string& Name) {
    ASSERT_TRUE(Locate(Id)) << Id;
    TZDRTable& table = RowsTable();
    table.Edit();
    table.FieldByName("NAME")->SetAsString(Name);
    table.Post();
  }

  void Remove(Integer Id) {
    ASSERT_TRUE(Locate(Id)) << Id;
    RowsTable().Delete();
  }

  // Every row of ROWS_T as a table component opened afresh reads it.
  TRowMap ReadRows() {
    TZDRTable table(nullptr);
    table.SetDatabaseName(Name());
    table.SetTableName(u"ROWS_T");
    table.Open();
    TRowMap rows;
    for (table.First(); !table.Eof(); table.Next())
      rows[table.FieldByName("ID")->AsInteger()] = table.FieldByName("NAME")->AsString();
    table.Close();
    return rows;
  }

  // Closes the table and the database and opens the database again: what
  // the file holds afterwards is what was committed.
  void Reconnect() {
    if (FRows != nullptr) FRows->Close();
    Queries.clear();
    Db->Disconnect();
    Db->Open();
  }

  void TearDown() override {
    FRows = nullptr;
    QueryTest::TearDown();
  }

private:
  TZDRTable* FRows = nullptr;
};
