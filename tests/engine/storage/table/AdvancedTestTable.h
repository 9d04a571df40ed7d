// A concrete advanced table data for storage tests.
//
// Its storage is what a database file keeps of one table, shared by every
// table data object made over it, so that two objects stand for two
// processes: the page manager copies pages in and out (a change reaches it
// only when a cache writes it), the change stamp lives in the store, and the
// table's state (record count, sequence values, index roots) in a page of
// its own. The rows are kept in slots of pages through the table cache, and
// the indexes are the real B-tree indexes over the same cache.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/storage/table/Cursor.h"
#include "engine/schema/MetaDefs.h"
#include "engine/storage/page/PageManager.h"
#include "engine/storage/table/AdvancedTableData.h"
#include "engine/storage/table/DatabaseData.h"
#include "engine/storage/table/RecordManager.h"
#include "tests/engine/sessions/SessionDoubles.h"
#include "tests/engine/storage/table/TestSession.h"

class TZDRTransaction;

// Pages in a map, copied into a page's own buffer on read and out of it on
// write, as a file would.
class TCopyingPageManager : public TZDRPageManager {
  VX_CLASS(TCopyingPageManager, TZDRPageManager)

  explicit TCopyingPageManager(Word PageSize = 4096);
  Integer GetUsedPageCount() override { return static_cast<Integer>(Images.size()); }
  Integer GetNewPageNo() override;
  void InitNewPage(TZDRPage& Page) override;
  void AddNewPage(TZDRPage& Page) override;
  void FreePage(Integer PageNo) override;
  void ReadPage(TZDRPage* Page) override;
  void WritePage(TZDRPage* Page) override;

  virtual bool IsAllocated(Integer PageNo) const { return Images.count(PageNo) != 0; }
  virtual Integer MaxPageNo() const { return Images.empty() ? 0 : Images.rbegin()->first; }

  std::map<Integer, std::vector<Byte>> Images;
  Integer Writes = 0;

private:
  // The lowest free number goes out first.
  std::set<Integer> FFreeNumbers;
  Integer FNextNumber = 1;
};

// The same over a file that other processes open too: page n at n times the
// page size; page 0 holds the next page number (Int32) and a table's change
// stamp. Numbers are not reused; a freed page reads as zeros.
class TFilePageManager : public TCopyingPageManager {
  VX_CLASS(TFilePageManager, TCopyingPageManager)

  // Creates the file when it does not exist.
  TFilePageManager(const std::string& Path, Word PageSize = 4096);
  Integer GetUsedPageCount() override { return MaxPageNo(); }
  Integer GetNewPageNo() override;
  void FreePage(Integer PageNo) override;
  void ReadPage(TZDRPage* Page) override;
  void WritePage(TZDRPage* Page) override;
  bool IsAllocated(Integer PageNo) const override { return PageNo >= 1 && PageNo <= MaxPageNo(); }
  Integer MaxPageNo() const override;

  void ReadStamp(TZDRTableChangeStamp& Stamp) const;
  void WriteStamp(const TZDRTableChangeStamp& Stamp);

private:
  std::vector<Byte> ReadAt(Int64 Offset, size_t Size) const;
  void WriteAt(Int64 Offset, const Byte* Data, size_t Size);

  std::string FPath;
};

// A database data whose page manager is a copying one.
class TCopyingDatabaseData : public TZDRDatabaseData {
public:
  explicit TCopyingDatabaseData(Word PageSize = 4096) {
    PageManager = std::make_unique<TCopyingPageManager>(PageSize);
  }
  TCopyingPageManager& Pages() { return static_cast<TCopyingPageManager&>(*PageManager); }
};

// What the table directory keeps of one table: its change stamp and the
// page of its state (record count, sequence values, index roots), which
// goes through the table cache like every other page.
struct TAdvancedTestStore {
  TZDRTableChangeStamp Stamp;
  Integer StatePageNo = -1;
  // Set: the stamp lives in that file instead.
  TFilePageManager* StampFile = nullptr;
};

class TAdvancedTestTable : public TZDRAdvancedTableData {
public:
  // Store is shared with the other objects over the same table; a new one
  // when nullptr. The lock manager waits WaitTime milliseconds of a clock
  // that moves only while a request sleeps.
  explicit TAdvancedTestTable(TZDRDatabaseData* DatabaseData, std::shared_ptr<TAdvancedTestStore> Store = nullptr,
                              Integer WaitTime = 50);

  TZDRPageManager* GetPageManager() override { return DatabaseData()->PageManager.get(); }
  void GetChangeStamp(TZDRTableChangeStamp& Stamp) override;
  void SaveChangeStamp() override;
  void CreateRecordManager() override;
  void CreateTable(TZDRCursor* Cursor, TZDRFieldDefs* FieldDefs, TZDRIndexDefs* IndexDefs,
                   TZDRConstraintDefs* ConstraintDefs) override;
  void ReadTableState(Integer SessionID) override;
  void WriteTableState(Integer SessionID) override;
  void EmptyRecords(Integer SessionID) override;
  bool RecordIDsComparePageOnly() const override { return false; }
  bool RecordIDsCompareRowFirst() const override { return false; }

  // Opens the table of another object over the same store: the same
  // definitions (copied), the state read at the first access.
  void OpenLike(TAdvancedTestTable& Other);

  std::shared_ptr<TAdvancedTestStore> Store;
  Integer StampReads = 0;
  Integer StampSaves = 0;
  Integer StateReads = 0;
  Integer StateWrites = 0;
  std::vector<Integer> StateReadSessions;
  // The next state read fails (a storage read error); every state write
  // fails while FailStateWrite is set.
  bool FailStateRead = false;
  bool FailStateWrite = false;
  // The lock manager's clock: milliseconds that its sleeps have passed.
  Cardinal Clock = 1000;
  // Called with the session at every row read of the record manager.
  std::function<void(Integer SessionID)> OnRowRead;
};

// A record id as one number that sorts in physical order.
Int64 RecordKey(const TZDRRecordID& ID);
// The records session S sees, in physical order, each read into a buffer
// for Visit.
void ScanRecords(TZDRTableData& Table, Integer S, const std::function<void(Int64 Key, const Byte* Buffer)>& Visit);
// The record keys of the B-tree index IndexID in ascending order, as session
// S sees the tree, after its integrity check.
std::vector<Int64> IndexRecordIDs(TZDRTableData& Table, Integer IndexID, Integer S);

// Creates Table as "T" of ID (auto-increment), CODE (unique: index IX_CODE
// with its constraint UQ_CODE) and QTY (index IX_QTY), all integers.
void CreateItemsTable(TAdvancedTestTable& Table, TStorageTestSession& Session);

// A test session with a transaction of its own.
void StartTestTransaction(TStorageTestSession& Session, TZDRDatabaseData* Database);
// Commits (or rolls back) and frees the session's transaction.
void CommitTestTransaction(TStorageTestSession& Session);
void RollbackTestTransaction(TStorageTestSession& Session);

// A cursor attached to Table for Session.
class TAdvancedTestCursor : public TStubCursor {
public:
  TAdvancedTestCursor(TStorageTestSession& Session, TZDRTableData& Table);
  ~TAdvancedTestCursor() override;
};
