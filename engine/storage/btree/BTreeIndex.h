// The B-tree index of one open table: builds and empties its tree, keeps it
// in step with the table's inserts, updates and deletes, moves cursors
// through it, runs range scans and answers uniqueness and range-size
// questions. Its pages come through the table data's page cache (page kind
// 8), or through a provider a test hands in.
#pragma once

#include <functional>
#include <memory>

#include "engine/storage/btree/BTreeKeys.h"
#include "engine/storage/btree/BTreePages.h"
#include "engine/storage/btree/KeyPath.h"
#include "engine/storage/table/IndexManager.h"
#include "platform/rtl/Types.h"

class TZDRTableData;

// Where a scan stands between two calls of ScanNext.
struct TZDRScanState {
  Byte Direction = 0;  // Forward of the first successful step
  Byte Started = 0;
  std::unique_ptr<TZDRKeyPath> EndPath;
  // Where the scan stands. It and the equal key below live in the state,
  // which a keyed lookup makes once: nothing more is allocated for them.
  TZDRKeyPath CurrentPath;
  // A scan of the keys equal to one key, without an end of its own, ends
  // where the keys stop being equal to it (over EqualColumns columns)
  // rather than at an end path found by a second descent. EqualKey is
  // nullptr without one, else EqualKeyBytes or, for a key too wide for
  // them, EqualKeyBlock.
  const Byte* EqualKey = nullptr;
  Integer EqualColumns = 0;
  std::unique_ptr<TZDRBTreeKeyBuffer> EqualKeyBlock;
  alignas(8) Byte EqualKeyBytes[TZDRBTreeScopedKey::InlineSize];
};

// The index pages of a table through its table data's page pass-throughs,
// the table's change count as page state.
class TZDRBTreeTablePages : public TZDRBTreePageProvider {
public:
  explicit TZDRBTreeTablePages(TZDRTableData& Table) : Table(Table) {}
  TZDRPage* GetPage(Integer SessionID, Integer PageNo) override;
  TZDRPage* AllocPage(Integer SessionID) override;
  void ReleasePage(Integer SessionID, TZDRPage* Page) override;
  void FreePage(Integer SessionID, Integer PageNo) override;
  void MarkPageModified(Integer SessionID, TZDRPage* Page) override;
  void MarkPageBytesModified(Integer SessionID, TZDRPage* Page, const TZDRChangedBytes& Changed) override;

  TZDRTableData& Table;

private:
  Integer State();
};

class TZDRBTreeIndex : public TZDRIndex {
public:
  // Without Pages the index works on its table data's page cache (the
  // manager's table data must then be a TZDRTableData, else
  // std::logic_error). PageCount bounds the walks along the leaf level; by
  // default it is the table's used page count.
  explicit TZDRBTreeIndex(TZDRBaseIndexManager* IndexManager, TZDRBTreePageProvider* Pages = nullptr,
                          std::function<Integer()> PageCount = nullptr);
  ~TZDRBTreeIndex() override;

  void ClearKeyPaths(Integer SessionID) override;
  bool HoldsKeyPath(Integer SessionID, const TZDRRecordID& RecordID) const override;
  // Builds the tree over the table's records in physical order. A unique or
  // primary index over duplicate keys raises 20073, a record that cannot be
  // read 20076; either leaves the pages built so far for the caller's roll
  // back.
  void CreateIndex(TZDRCursor& Cursor, TZDRIndexDef& Def) override;
  void CreateEmptyIndex(Integer SessionID, Integer RootPageNo, TZDRIndexDef& Def) override;
  void DropIndex(Integer SessionID, bool EmptyOnly) override;
  void Open(const TZDRIndexDef& Def) override;
  void GetRecord(Integer SessionID, TZDRNavigationInfo& Info) override;
  void GetRecordFromCurrent(Integer SessionID, TZDRNavigationInfo& Info, TZDRBaseRecordManager& Records) override;
  TZDRKeyPath* CreateKeyPath() override;
  void FreeKeyPath(TZDRKeyPath*& Path) override;
  bool FindRecordKey(Integer SessionID, const TZDRRecordID& RecordID, TZDRKeyPath& Path,
                     const void* RecordBuffer) override;
  Integer CompareKeyPaths(const TZDRKeyPath* A, const TZDRKeyPath* B) override;
  Int64 GetRecNo(Integer SessionID, const TZDRRecordID& RecordID, TZDRRecordBitmap* Bitmap,
                 const void* RecordBuffer) override;
  void GetRecordIDByRecNo(Integer SessionID, TZDRRecordBitmap* Bitmap, TZDRRecordID& RecordID, Int64 RecNo) override;
  TZDRScanState* CreateScanState() override;
  void FreeScanState(TZDRScanState*& State) override;
  bool ScanNext(Integer SessionID, bool First, TZDRScanState* State, TZDRRecordID& RecordID, const void* RecordBuffer,
                const TZDRScanBound* EndBound, const TZDRScanBound* StartBound, bool Forward) override;
  Integer CompareRecordKeys(const void* BufferA, const void* BufferB, Integer ColumnCount) override;
  Integer GetBoundDirection(const TZDRScanSearchCondition& Condition) override;
  Int64 EstimateRangeCount(Integer SessionID, const TZDRScanSearchCondition& ConditionA,
                           const TZDRScanSearchCondition& ConditionB, Int64 Total) override;
  // The descent to the first equal entry alone: no scan state, no read of
  // the entry after it.
  bool HoldsKey(Integer SessionID, const void* RecordBuffer, Integer ColumnCount) override;
  bool IsKeyUnique(Integer SessionID, const void* RecordBuffer) override;
  bool IsKeyUniqueOnUpdate(Integer SessionID, const void* OldBuffer, const void* NewBuffer) override;
  void InsertRecord(TZDRCursor& Cursor) override;
  // The record's key comes from the cursor's record buffer.
  void DeleteRecord(TZDRCursor& Cursor) override;
  // The old key comes from the cursor's OldBuffer (the record as it was
  // before the edit, which the table data points it at), the new one from
  // its record buffer.
  void UpdateRecord(TZDRCursor& Cursor) override;
  // Along the leaf level from the first leaf, one pinned page at a time.
  bool CountKeyGroups(Integer SessionID, const std::vector<Integer>& FieldNos, TZDRRecordBitmap* Bitmap,
                      const TZDRKeyGroupSink& Sink) override;

  // Path operations.
  bool FindFirst(Integer SessionID, TZDRKeyPath& Path);
  bool FindLast(Integer SessionID, TZDRKeyPath& Path);
  bool Next(Integer SessionID, TZDRKeyPath& Path);
  bool Prior(Integer SessionID, TZDRKeyPath& Path);
  bool Navigate(Integer SessionID, bool First, TZDRKeyPath& Path, bool Forward);
  void GetRecordIDAtPath(Integer SessionID, const TZDRKeyPath& Path, TZDRRecordID& RecordID);
  // GetRecordIDAtPath for a step of a kept or a scan's path under Stamp
  // (nullptr: taken when needed), and with a key the same when the key at
  // Path equals Key over Columns columns (false otherwise, leaving
  // RecordID): at the second read of the same leaf its entries are copied
  // into the path, and read from there while the stamp stays.
  void GetRecordIDOfStep(Integer SessionID, TZDRKeyPath& Path, const TZDRKeyPathStamp* Stamp,
                         TZDRRecordID& RecordID);
  bool GetRecordIDOfStepIfEqual(Integer SessionID, TZDRKeyPath& Path, const TZDRKeyPathStamp* Stamp,
                                const Byte* Key, Integer Columns, TZDRRecordID& RecordID);

  // The key layout from the definition's columns and the table's fields.
  void Prepare();
  // Raises when the tree breaks its ordering or links.
  void CheckIntegrity(Integer SessionID);
  Integer RootPageNo() const;

  TZDRBTreeKeyRef KeyRef;
  TZDRKeyPathCache KeyPaths;

private:
  TZDRBTreePagePtr PinRoot(Integer SessionID);
  // Leaf takes the entries of Page, leaf PageNo, as read under Stamp.
  static void CopyLeaf(Integer PageNo, TZDRKeyPath::TLeafEntries& Leaf, const TZDRKeyPathStamp& Stamp,
                       const TZDRBTreePage& Page);
  // The entry at Path's leaf item, from Leaf when it holds a copy of that
  // leaf made under the stamp of now (Known, or taken), else from the page;
  // Key as in GetRecordIDOfStepIfEqual.
  bool ReadLeafEntry(Integer SessionID, const TZDRKeyPath& Path, TZDRKeyPath::TLeafEntries* Leaf,
                     const TZDRKeyPathStamp* Known, const Byte* Key, Integer Columns, TZDRRecordID& RecordID);
  // GetRecord; with ReadCurrentFirst, GetRecordFromCurrent's read of the
  // current record when no kept path vouches for it.
  void Step(Integer SessionID, TZDRNavigationInfo& Info, TZDRBaseRecordManager* ReadCurrentFirst);
  // The counts a kept path is found under, taken before the pages it is
  // found on are read.
  TZDRKeyPathStamp CurrentStamp() const;
  void InsertKey(Integer SessionID, const void* RecordBuffer, const TZDRRecordID& RecordID);
  void DeleteKey(Integer SessionID, const Byte* Key, const TZDRRecordID& RecordID);
  // The root's Find with Key cut to ColumnCount columns; Path is reset first.
  bool FindBound(Integer SessionID, bool Forward, TZDRKeyPath& Path, Integer Kind, const void* RecordBuffer,
                 Integer ColumnCount);
  bool ScanStart(Integer SessionID, bool First, TZDRScanState& State, const TZDRRecordID& RecordID,
                 const void* RecordBuffer, const TZDRScanBound* StartBound, bool Forward, bool& SkipStep);
  void CheckLeafWalk(Integer& Steps, Integer PageNo);

  std::unique_ptr<TZDRBTreeTablePages> FOwnPages;
  TZDRBTreePageProvider* FPages;
  std::function<Integer()> FPageCount;
  std::unique_ptr<TZDRBTreePageAccess> FAccess;
};

// Makes the B-tree index the one table index managers open when their owner
// names no factory.
void RegisterBTreeIndexFactory();
