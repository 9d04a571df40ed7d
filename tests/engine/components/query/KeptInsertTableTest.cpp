// A prepared INSERT that keeps its table open between runs writes exactly
// what one that opens the table at every run writes, across transactions
// that commit and roll back and beside other statements changing the same
// table; meanwhile the table is in use, and unpreparing the query frees it.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "QueryTestSupport.h"
#include "engine/foundations/ZDRException.h"
#include "platform/db/Fields.h"

namespace {

using KeptInsertTableTest = QueryTest;

std::vector<std::string> Rows(TZDRQuery& Query) {
  std::vector<std::string> rows;
  Query.Open();
  for (Query.First(); !Query.Eof(); Query.Next())
    rows.push_back(Query.Fields()[0]->AsString() + "/" + Query.Fields()[1]->AsString());
  Query.Close();
  return rows;
}

TEST_F(KeptInsertTableTest, WritesWhatAnInsertOpeningItsTableEveryRunWritesAndFreesTheTableWhenUnprepared) {
  NewQuery("CREATE TABLE Kept (k INTEGER, v INTEGER)").ExecSQL();
  NewQuery("CREATE TABLE Opened (k INTEGER, v INTEGER)").ExecSQL();
  TZDRQuery& kept = NewQuery("INSERT INTO Kept (k, v) VALUES (:k, :v)");
  kept.SetKeepTablesOpen(true);
  kept.Prepare();
  TZDRQuery& opened = NewQuery("INSERT INTO Opened (k, v) VALUES (:k, :v)");
  opened.Prepare();
  TZDRQuery& deleteKept = NewQuery("DELETE FROM Kept WHERE k = :k");
  TZDRQuery& deleteOpened = NewQuery("DELETE FROM Opened WHERE k = :k");
  std::mt19937 random(20261219u);
  for (int round = 0; round < 40; ++round) {
    const bool inTransaction = random() % 2 == 0;
    if (inTransaction) Db->StartTransaction();
    const int steps = 1 + static_cast<int>(random() % 20);
    for (int step = 0; step < steps; ++step) {
      const int k = static_cast<int>(random() % 30);
      if (random() % 4 == 0) {
        for (TZDRQuery* q : {&deleteKept, &deleteOpened}) {
          q->ParamByName("k")->SetAsInteger(k);
          q->ExecSQL();
        }
        continue;
      }
      for (TZDRQuery* q : {&kept, &opened}) {
        q->ParamByName("k")->SetAsInteger(k);
        q->ParamByName("v")->SetAsInteger(round * 100 + step);
        q->ExecSQL();
        EXPECT_EQ(q->GetRowsAffected(), 1);
      }
    }
    if (inTransaction) {
      if (random() % 3 == 0)
        Db->Rollback();
      else
        Db->Commit(false);
    }
    ASSERT_EQ(Rows(NewQuery("SELECT k, v FROM Kept ORDER BY k, v")),
              Rows(NewQuery("SELECT k, v FROM Opened ORDER BY k, v")))
        << "round " << round;
  }
  // In use while prepared; free again once unprepared.
  EXPECT_THROW(NewQuery("DROP TABLE Kept").ExecSQL(), EZDRException);
  kept.UnPrepare();
  NewQuery("DROP TABLE Kept").ExecSQL();
  EXPECT_FALSE(HasTable("Kept"));
  opened.UnPrepare();
  NewQuery("DROP TABLE Opened").ExecSQL();
}

}  // namespace
