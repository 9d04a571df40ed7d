// A table of a real database file for the tests of the page map and the disk
// record manager: a database data owning an open disk page manager, and a
// table data over it whose page cache is the real table cache. The table
// data has a fixed id and does nothing else of its own; changes are made in
// session 1 and committed the way the disk table data commits them.
#pragma once

#include <memory>
#include <vector>

#include "engine/storage/disk/DiskPageManager.h"
#include "engine/storage/page/Caches.h"
#include "engine/storage/page/PageArray.h"
#include "engine/storage/table/DatabaseData.h"
#include "engine/storage/table/TableData.h"
#include "tests/engine/storage/disk/DiskTestSupport.h"

class TDiskTestDatabaseData : public TZDRDatabaseData {
public:
  explicit TDiskTestDatabaseData(std::unique_ptr<TZDRDiskPageManager> Manager) { PageManager = std::move(Manager); }
  TZDRDiskPageManager& Disk() const { return static_cast<TZDRDiskPageManager&>(*PageManager); }
};

class TDiskTestTable : public TZDRTableData {
public:
  explicit TDiskTestTable(TZDRDatabaseData* Db) : TZDRTableData(Db) {
    SetTableName(u"PEOPLE");
    if (Cache() != nullptr) Cache()->TableID = TableID;
  }
  TZDRPageManager* GetPageManager() override { return DatabaseData()->PageManager.get(); }
  Integer GetTableID() override { return TableID; }
  void CreateRecordManager() override {}
  void CreateTable(TZDRCursor*, TZDRFieldDefs*, TZDRIndexDefs*, TZDRConstraintDefs*) override {}
  bool IsDuplicateKey(Integer, Integer, const TZDRRecordID&, bool, const void*, const void*) override { return false; }
  bool IsForeignKeyViolated(TZDRCursor&, TZDRConstraintDefForeignKey&) override { return false; }
  bool InsertRecord(TZDRCursor&) override { return false; }
  bool DeleteRecord(TZDRCursor&) override { return false; }
  bool UpdateRecord(TZDRCursor&) override { return false; }
  bool RecordIDsComparePageOnly() const override { return false; }
  bool RecordIDsCompareRowFirst() const override { return false; }

  // The commit of one change: a new ChangeCount, then the cache's pages
  // written under it.
  void Commit() {
    DataChanged(topInsert);
    FlushChanges(static_cast<Integer>(ChangeStamp().ChangeCount), 0, 0);
  }

  Integer TableID = 77;

protected:
  Integer SessionIDOf(TZDRStorageSession*) const override { return 1; }
};

// A database file of 4096-byte pages (unless a test asks for another size)
// with one table over it.
class DiskTableTest : public DiskTest {
protected:
  static constexpr Integer Session = 1;

  void SetUp() override {
    DiskTest::SetUp();
    OpenTable(4096);
  }
  void TearDown() override {
    Table.reset();
    Db.reset();
    DiskTest::TearDown();
  }

  void OpenTable(Word PageSize) {
    Table.reset();
    Db.reset();
    CreateDatabase(Path(), PageSize);
    Db = std::make_unique<TDiskTestDatabaseData>(Open(Path(), true));
    Table = std::make_unique<TDiskTestTable>(Db.get());
  }

  TZDRDiskPageManager& Disk() const { return Db->Disk(); }
  Integer UsedPages() { return Disk().GetTotalPageCount() - Disk().GetFreePageCount(); }

  // Takes page numbers straight from the file's free space, outside the
  // table, so that the table's next pages come after them.
  std::vector<Integer> Reserve(Integer Count) {
    TZDRPageArray pages(0, 1, 100);
    Disk().AllocatePages(pages, Count, false);
    std::vector<Integer> numbers;
    for (Integer i = 0; i < pages.Count(); ++i) numbers.push_back(pages.GetItem(i));
    return numbers;
  }
  // Reserves every page number below PageNo that is still free.
  void ReserveBelow(Integer PageNo) {
    const Integer used = Disk().GetTotalPageCount();
    if (PageNo > used) Reserve(PageNo - used + Disk().GetFreePageCount());
  }

  std::unique_ptr<TDiskTestDatabaseData> Db;
  std::unique_ptr<TDiskTestTable> Table;
};
