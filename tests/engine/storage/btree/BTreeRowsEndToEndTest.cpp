// Many rows inserted, updated and deleted through the table data's row
// changes, with two B-tree indexes kept in step: after every phase each
// index holds exactly the records a full scan finds, in key order.
//
// VX_BTREE_ROWS sets the number of rows: 20000 by default, so that the test
// stays quick under the sanitizers; 100000 for the full run (about 35 s
// there).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundations/DataTypes.h"
#include "engine/schema/MetaDefs.h"
#include "engine/storage/btree/BTreeIndex.h"
#include "engine/storage/table/IndexManager.h"
#include "engine/storage/table/RecordManager.h"
#include "tests/engine/storage/table/AdvancedTestTable.h"
#include "tests/engine/storage/table/ManagerTestSupport.h"

namespace {

Integer RowCount() {
  const char* text = std::getenv("VX_BTREE_ROWS");
  const long value = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
  return value > 0 ? static_cast<Integer>(value) : 20000;
}

constexpr Integer CodeField = 1;
constexpr Integer QtyField = 2;
constexpr Integer Batch = 2000;  // rows per transaction

class BTreeRowsEndToEndTest : public ::testing::Test {
protected:
  BTreeRowsEndToEndTest() {
    Table = new TAdvancedTestTable(&Db);
    Db.AddTableData(Table);
    CreateItemsTable(*Table, Session);
    Cursor = std::make_unique<TAdvancedTestCursor>(Session, *Table);
  }

  void Put(Integer FieldNo, Integer Value) {
    std::memcpy(Cursor->CurrentRecordBuffer + Cursor->FieldDefs->GetFieldDef(FieldNo)->BufferOffset, &Value, 4);
    SetRecordFieldNull(FieldNo, false, Cursor->CurrentRecordBuffer);
  }
  Integer Get(const Byte* Buffer, Integer FieldNo) const {
    Integer value;
    std::memcpy(&value, Buffer + Cursor->FieldDefs->GetFieldDef(FieldNo)->BufferOffset, 4);
    return value;
  }

  // Runs Step for every n in [0, Count) in transactions of Batch rows.
  template <class F>
  void InBatches(Integer Count, F Step) {
    for (Integer n = 0; n < Count;) {
      StartTestTransaction(Session, &Db);
      for (const Integer end = std::min(Count, n + Batch); n < end; ++n) Step(n);
      CommitTestTransaction(Session);
    }
  }

  // The scan's rows (id -> code, qty) and both indexes, key order included.
  std::map<Int64, std::pair<Integer, Integer>> CheckIndexes() {
    std::map<Int64, std::pair<Integer, Integer>> rows;
    std::vector<Int64> ids;
    ScanRecords(*Table, Session.SessionID, [&](Int64 ID, const Byte* Buffer) {
      rows[ID] = {Get(Buffer, CodeField), Get(Buffer, QtyField)};
      ids.push_back(ID);
    });
    for (Integer i = 0; i < 2; ++i) {
      const Integer index = Table->GetIndexDefs()->GetIndexDef(i)->ObjectID;
      EXPECT_EQ(IndexRecordIDs(*Table, index, Session.SessionID), ids) << "index " << i;
    }
    EXPECT_EQ(Table->RecordManager->GetRecordCount(), static_cast<Int64>(ids.size()));
    return rows;
  }

  TCopyingDatabaseData Db;
  TStorageTestSession Session{1};
  TAdvancedTestTable* Table;  // owned by Db
  std::unique_ptr<TAdvancedTestCursor> Cursor;
};

TEST_F(BTreeRowsEndToEndTest, InsertUpdateAndDeleteKeepBothIndexesInStepWithTheRows) {
  const Integer count = RowCount();
  std::vector<TZDRRecordID> ids;
  ids.reserve(static_cast<size_t>(count));
  InBatches(count, [&](Integer n) {
    Cursor->InitRecordBuffer(Cursor->CurrentRecordBuffer, false);
    Put(CodeField, static_cast<Integer>((Int64(n) * 7919) % count));
    Put(QtyField, n % 97);
    ASSERT_TRUE(Table->InsertRecord(*Cursor));
    ids.push_back(Cursor->CurrentRecordID);
  });
  auto rows = CheckIndexes();
  ASSERT_EQ(rows.size(), static_cast<size_t>(count));

  // Every code moves past the old ones, every quantity changes.
  InBatches(count, [&](Integer n) {
    const TZDRRecordID id = ids[static_cast<size_t>(n)];
    const auto& before = rows[RecordKey(id)];
    Cursor->Bof = Cursor->Eof = false;
    Cursor->CurrentRecordID = id;
    ASSERT_EQ(Table->GetRecord(*Cursor, grmCurrent), 0);
    Put(CodeField, before.first + count);
    Put(QtyField, (before.second * 3) % 101);
    ASSERT_TRUE(Table->UpdateRecord(*Cursor));
  });
  const auto updated = CheckIndexes();
  ASSERT_EQ(updated.size(), rows.size());
  for (const auto& [id, values] : updated) {
    EXPECT_EQ(values.first, rows[id].first + count);
    EXPECT_EQ(values.second, (rows[id].second * 3) % 101);
  }

  // Every second row one by one, then the rest at once.
  InBatches(count / 2, [&](Integer n) {
    Cursor->Bof = Cursor->Eof = false;
    Cursor->CurrentRecordID = ids[static_cast<size_t>(2 * n)];
    ASSERT_TRUE(Table->DeleteRecord(*Cursor));
  });
  const auto left = CheckIndexes();
  EXPECT_EQ(left.size(), static_cast<size_t>(count - count / 2));
  for (Integer n = 1; n < count; n += 2) EXPECT_EQ(left.count(RecordKey(ids[n])), 1u);
  Table->DeleteRecords(*Cursor);
  EXPECT_TRUE(CheckIndexes().empty());
}

}  // namespace
