// The B-tree index on the pages of a real table cache, through the table
// data's page pass-throughs.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/foundations/DataTypes.h"
#include "engine/schema/MetaDefs.h"
#include "engine/storage/btree/BTreeIndex.h"
#include "engine/storage/page/Caches.h"
#include "engine/storage/page/MemoryPageManager.h"
#include "engine/storage/table/TableData.h"
#include "tests/engine/storage/table/ManagerTestSupport.h"
#include "tests/engine/storage/table/TestDatabaseData.h"

namespace {

// Inserts 3000 generated keys into a descending index whose pages come from a table cache, checks
// the order by record number, then drops the index and counts the pages still in use. The table is
// a stub: its record operations do nothing, so rows exist only in the cursor's buffer while they
// are indexed. Field definitions and the managers are set up before the index is opened, and the
// changes are flushed before the final page count.
class TCacheTable : public TZDRTableData {
public:
  explicit TCacheTable(TZDRDatabaseData* Db) : TZDRTableData(Db) {}
  TZDRPageManager* GetPageManager() override { return DatabaseData()->PageManager.get(); }
  void CreateRecordManager() override {}
  void CreateTable(TZDRCursor*, TZDRFieldDefs*, TZDRIndexDefs*, TZDRConstraintDefs*) override {}
  bool IsDuplicateKey(Integer, Integer, const TZDRRecordID&, bool, const void*, const void*) override { return false; }
  bool InsertRecord(TZDRCursor&) override { return false; }
  bool DeleteRecord(TZDRCursor&) override { return false; }
  bool UpdateRecord(TZDRCursor&) override { return false; }
  bool IsForeignKeyViolated(TZDRCursor&, TZDRConstraintDefForeignKey&) override { return false; }
  bool RecordIDsComparePageOnly() const override { return true; }
  bool RecordIDsCompareRowFirst() const override { return false; }

protected:
  // The same session number 1 is passed to the cache and index calls in the test.
  Integer SessionIDOf(TZDRStorageSession*) const override { return 1; }
};

TEST(BTreeIndexTablePages, IndexPagesLiveInTheTableCache) {
  TStorageTestDatabaseData Db(true);
  TCacheTable Table(&Db);
  ASSERT_NE(Table.Cache(), nullptr);
  TZDRFieldDefs Fields;
  managers_test::AddField(Fields, u"ID", aftInteger, 1);
  Table.CreateSequenceManager();
  Table.SetFieldDefs(Fields);
  Table.CreateIndexManager(TZDRIndexDefs());
  Table.Cache()->BeginModification(1, IndexPageKind, 0);

  TZDRBTreeIndex Index(Table.IndexManager.get());
  TZDRIndexDef Def;
  Def.Name = u"IX";
  Def.ObjectID = 10;
  Def.Columns = {{u"ID", true, false}};
  Index.Open(Def);

  const TZDRFieldDef& F = *Table.GetFieldDefs()->GetFieldDef(0);
  managers_test::TTestCursor Cursor;
  const Integer Count = 3000;  // several leaves at the memory manager's page size
  for (Integer i = 0; i < Count; ++i) {
    std::vector<Byte> Row = managers_test::NullRecord(*Table.GetFieldDefs());
    SetRecordFieldNull(0, false, Row.data());
    // 7919 shares no factor with 3000, so each value from 0 to 2999 comes up exactly once but out
    // of order: 0, 1919, 838 and so on.
    const Integer V = (i * 7919) % Count;
    std::memcpy(Row.data() + F.BufferOffset, &V, 4);
    Cursor.CurrentRecordBuffer = Row.data();
    // The page number is the key plus one, so a record found later reveals its key.
    Cursor.CurrentRecordID = TZDRRecordID{V + 1, 0};
    Index.InsertRecord(Cursor);
  }
  // Row is destroyed at the end of each pass; without this the cursor would keep a pointer to
  // freed memory.
  Cursor.CurrentRecordBuffer = nullptr;
  Index.CheckIntegrity(1);
  EXPECT_GT(Table.Cache()->AllocatedPageNos().size(), 2u);

  // Descending: record numbers run from the largest value down.
  TZDRRecordID ID;
  for (Integer RecNo : {1, 2, Count / 2, Count}) {
    Index.GetRecordIDByRecNo(1, nullptr, ID, RecNo);
    // Record number 1 is value 2999 on page 3000; number 1500 is value 1500 on page 1501.
    EXPECT_EQ(ID.PageNo, Count - RecNo + 1);
  }
  TZDRPageManager& Manager = *Db.PageManager;
  EXPECT_GT(Manager.GetUsedPageCount(), 2);
  // With false the root page goes too, hence the root number of -1.
  Index.DropIndex(1, false);
  EXPECT_EQ(Index.IndexDef->RootPageNo(), -1);
  Table.FlushChanges(1, 0, 0);
  EXPECT_EQ(Manager.GetUsedPageCount(), 0) << "every index page went back";
}

}  // namespace
