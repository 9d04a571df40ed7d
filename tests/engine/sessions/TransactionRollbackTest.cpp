// Transactions rolled back through the local session and cursor leave every
// index of a disk table as it was, in the process that rolled back and in
// the file its next commit writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/storage/btree/BTreeIndex.h"
#include "engine/storage/table/DatabaseData.h"
#include "tests/engine/sessions/DiskCursorSupport.h"
#include "tests/engine/storage/disk/DiskTestSupport.h"

namespace {

using disk_cursor::TCursorSession;
using disk_cursor::TTableCursor;

constexpr Integer RollbackFieldID = 0;
constexpr Integer RollbackFieldName = 1;

std::string NameOf(Int64 ID) { return "name-" + std::to_string((ID * 7919) % 100003); }

class TransactionRollbackTest : public DiskTest {
protected:
  void SetUp() override {
    DiskTest::SetUp();
    RegisterBTreeIndexFactory();
  }

  // ROWS with a unique index on ID and a second one on NAME, Rows rows
  // committed in one transaction.
  void MakeTable(TCursorSession& Session, Int64 Rows) {
    Session.CreateDatabase();
    Session.CreateTable(u"ROWS", {{u"ID", aftInteger}, {u"NAME", aftVarchar, 40}},
                        {{u"IX_ID", {{u"ID"}}, true}, {u"IX_NAME", {{u"NAME"}}}});
    TTableCursor& c = Session.Cursor(u"ROWS");
    Session.S.StartTransaction();
    for (Int64 id = 1; id <= Rows; ++id) Add(c, id);
    Session.S.Commit(false);
  }
  static void Add(TTableCursor& c, Int64 ID) {
    c.C.InitRecordBuffer(c.C.CurrentRecordBuffer, true);
    c.Put(RollbackFieldID, ID);
    c.Put(RollbackFieldName, NameOf(ID));
    c.C.PostRecord(true);
    c.Require(c.C.LastResult == 0, "adding " + std::to_string(ID));
  }
  static bool FindID(TTableCursor& c, Int64 ID) {
    return c.Find(u"IX_ID", 1, [&](Byte* Key) { c.Put(RollbackFieldID, ID, Key); }) && c.Int(RollbackFieldID) == ID;
  }
  static bool FindName(TTableCursor& c, Int64 ID) {
    return c.Find(u"IX_NAME", 1, [&](Byte* Key) { c.Put(RollbackFieldName, NameOf(ID), Key); }) &&
           c.Text(RollbackFieldName) == NameOf(ID);
  }

  // What the table shows through each index (and the full scan, with
  // Scan), against the ids 1..Rows: the first difference, or empty.
  static std::string Check(TTableCursor& c, Int64 Rows, const std::set<Int64>& Probes, bool Scan = true) {
    std::set<Int64> want;
    for (Int64 id = 1; id <= Rows; ++id) want.insert(id);
    for (const char16_t* index : {u"", u"IX_ID", u"IX_NAME"}) {
      if (!Scan && *index == 0) continue;
      std::multiset<Int64> seen;
      c.Walk(index, true, [&] {
        seen.insert(c.Int(RollbackFieldID));
        if (c.Text(RollbackFieldName) != NameOf(c.Int(RollbackFieldID))) seen.insert(-1);
      });
      if (std::set<Int64>(seen.begin(), seen.end()) != want || seen.size() != want.size())
        return "walk along '" + disk_cursor::Narrow(index) + "' shows " + std::to_string(seen.size()) + " rows";
    }
    for (Int64 id : Probes) {
      if (!FindID(c, id)) return "IX_ID does not find " + std::to_string(id);
      if (!FindName(c, id)) return "IX_NAME does not find " + std::to_string(id);
    }
    return "";
  }

  TZDRMemoryManagerReference Reference;
};

// Rows inserted in key order fill the leaves of both indexes half, so that
// most deletes take a leaf below half and merge it with a neighbour: the
// deleted key's page then leaves the tree without being written.
TEST_F(TransactionRollbackTest, ARolledBackDeleteOrUpdateLeavesEveryIndexAsItWas) {
  // With 4096-byte pages the first delete of this size already merges.
  constexpr Int64 rows = 562;
  const AnsiString path = Path();
  {
    TCursorSession session(path);
    MakeTable(session, rows);
    TTableCursor& c = session.Cursor(u"ROWS");
    for (Int64 victim = 1; victim <= rows; victim += 23) {
      session.S.StartTransaction();
      ASSERT_TRUE(FindID(c, victim));
      c.C.DeleteRecord();
      ASSERT_EQ(c.C.LastResult, 0) << disk_cursor::Narrow(c.C.LastErrorText);
      EXPECT_FALSE(FindID(c, victim));
      session.S.Rollback();
      ASSERT_EQ(Check(c, rows, {victim, std::min(victim + 1, rows), rows}, false), "")
          << "after the delete of " << victim;
    }
    // A few updates that move keys in both indexes.
    session.S.StartTransaction();
    for (Int64 id = 2; id <= rows; id += rows / 5) {
      ASSERT_TRUE(FindID(c, id));
      c.C.EditRecord();
      c.Put(RollbackFieldID, id + 100000);
      c.Put(RollbackFieldName, "moved-" + std::to_string(id));
      c.C.PostRecord(false);
      ASSERT_EQ(c.C.LastResult, 0) << disk_cursor::Narrow(c.C.LastErrorText);
    }
    session.S.Rollback();
    ASSERT_EQ(Check(c, rows, {2, 2 + rows / 5, rows}), "") << "after the updates";

    // The next commit of this process writes its pages; the others must
    // still be those of the file.
    session.S.StartTransaction();
    Add(c, rows + 1);
    session.S.Commit(false);
    ASSERT_EQ(Check(c, rows + 1, {1, rows + 1}), "");
  }
  ASSERT_TRUE(GetOpenDatabaseDatas().empty());
  TCursorSession reopened(path);
  TTableCursor& c = reopened.Cursor(u"ROWS");
  EXPECT_EQ(Check(c, rows + 1, {1, 14, rows / 2, rows + 1}), "") << "after reopening";
}

}  // namespace
