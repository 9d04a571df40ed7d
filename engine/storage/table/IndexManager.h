// A table's indexes: TZDRIndex is one index of one open table (the B-tree
// index implements it); TZDRBaseIndexManager holds the index definitions,
// opens index objects when they are first asked for and keeps every index in
// step with the record inserts, updates and deletes of the table.
//
// The managers take no locks; the table data holds its own while it calls
// them.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "engine/storage/records/RecordBuffers.h"
#include "platform/rtl/Types.h"

class TStream;
class TZDRBaseIndexManager;
class TZDRBaseRecordManager;
class TZDRCursor;
class TZDRIndexDef;
class TZDRIndexDefs;
class TZDRKeyPath;
class TZDRRecordBitmap;
class TZDRTableManagerOwner;
class TZDRWideStringList;
struct TZDRScanSearchCondition;
struct TZDRScanState;

// One end of a scan range: a comparison kind (1 equal, 2 less, 3 greater, 4
// less or equal, 5 greater or equal) against the first ColumnCount index
// columns of the values in RecordBuffer (a buffer in the table's layout).
struct TZDRScanBound {
  Byte Kind = 0;
  const void* RecordBuffer = nullptr;
  Cardinal ColumnCount = 0;
};

// One run of index entries whose leading key columns are equal: the bytes of
// each of those columns as a record buffer holds the field (nullptr for a
// null), taken from the run's last entry, and how many entries the run has.
struct TZDRKeyGroup {
  Integer Columns = 0;
  const Byte* const* Values = nullptr;
  Int64 Count = 0;
};
using TZDRKeyGroupSink = std::function<void(const TZDRKeyGroup&)>;

class TZDRIndex {
public:
  // A nullptr manager raises 11881, a manager without table data 11882, both
  // "Nil pointer occured".
  explicit TZDRIndex(TZDRBaseIndexManager* IndexManager);
  virtual ~TZDRIndex();
  TZDRIndex(const TZDRIndex&) = delete;
  TZDRIndex& operator=(const TZDRIndex&) = delete;

  // -1 clears the cached key paths of every session.
  virtual void ClearKeyPaths(Integer SessionID) = 0;
  // True when the next step of the session from this record follows a path
  // kept from the last step, found since under the same table change count,
  // storage undo count and row change count (TZDRBaseIndexManager::
  // RowChangeCount): nothing changed since, so the record is still there and
  // its key is the one the path leads to. An index that keeps no paths
  // answers False.
  virtual bool HoldsKeyPath(Integer SessionID, const TZDRRecordID& RecordID) const;
  // Here CreateIndex, CreateEmptyIndex and Open only take a copy of the
  // definition; the implementations build on that.
  virtual void CreateIndex(TZDRCursor& Cursor, TZDRIndexDef& Def);
  virtual void CreateEmptyIndex(Integer SessionID, Integer RootPageNo, TZDRIndexDef& Def);
  // EmptyOnly keeps the root page, emptied.
  virtual void DropIndex(Integer SessionID, bool EmptyOnly) = 0;
  virtual void Open(const TZDRIndexDef& Def);
  virtual void GetRecord(Integer SessionID, TZDRNavigationInfo& Info) = 0;
  // The index manager's step through this index: unless Info stands at Bof
  // or Eof, the current record is first read again through Records (a copy
  // of Info with grmCurrent, Bof and Eof cleared; Status 3 ends the step
  // with Info as it came) unless HoldsKeyPath vouches for it; then
  // GetRecord. An index keeping paths may answer both from one look at its
  // kept path.
  virtual void GetRecordFromCurrent(Integer SessionID, TZDRNavigationInfo& Info, TZDRBaseRecordManager& Records);
  virtual TZDRKeyPath* CreateKeyPath() = 0;
  virtual void FreeKeyPath(TZDRKeyPath*& Path) = 0;
  virtual bool FindRecordKey(Integer SessionID, const TZDRRecordID& RecordID, TZDRKeyPath& Path,
                             const void* RecordBuffer) = 0;
  virtual Integer CompareKeyPaths(const TZDRKeyPath* A, const TZDRKeyPath* B) = 0;
  // -1 when the record is not in the index.
  virtual Int64 GetRecNo(Integer SessionID, const TZDRRecordID& RecordID, TZDRRecordBitmap* Bitmap,
                         const void* RecordBuffer) = 0;
  virtual void GetRecordIDByRecNo(Integer SessionID, TZDRRecordBitmap* Bitmap, TZDRRecordID& RecordID,
                                  Int64 RecNo) = 0;
  virtual TZDRScanState* CreateScanState() = 0;
  virtual void FreeScanState(TZDRScanState*& State) = 0;
  virtual bool ScanNext(Integer SessionID, bool First, TZDRScanState* State, TZDRRecordID& RecordID,
                        const void* RecordBuffer, const TZDRScanBound* EndBound, const TZDRScanBound* StartBound,
                        bool Forward) = 0;
  virtual Integer CompareRecordKeys(const void* BufferA, const void* BufferB, Integer ColumnCount) = 0;
  virtual Integer GetBoundDirection(const TZDRScanSearchCondition& Condition) = 0;
  virtual Int64 EstimateRangeCount(Integer SessionID, const TZDRScanSearchCondition& ConditionA,
                                   const TZDRScanSearchCondition& ConditionB, Int64 Total) = 0;
  // Whether some entry's first ColumnCount key columns equal those of the
  // values in RecordBuffer: one search of the index, no record read. Here
  // through a scan of the keys equal to it.
  virtual bool HoldsKey(Integer SessionID, const void* RecordBuffer, Integer ColumnCount);
  virtual bool IsKeyUnique(Integer SessionID, const void* RecordBuffer) = 0;
  virtual bool IsKeyUniqueOnUpdate(Integer SessionID, const void* OldBuffer, const void* NewBuffer) = 0;
  virtual void InsertRecord(TZDRCursor& Cursor) = 0;
  virtual void DeleteRecord(TZDRCursor& Cursor) = 0;
  virtual void UpdateRecord(TZDRCursor& Cursor) = 0;
  // Walks the index in its order and hands Sink each run of entries whose
  // first FieldNos.size() columns are equal, counting only the records of
  // Bitmap when it is active. The columns must be the index's leading ones,
  // on the table fields FieldNos names, ascending and case-sensitive; false
  // (nothing handed out) when they are not, or when the index cannot walk
  // its keys.
  virtual bool CountKeyGroups(Integer SessionID, const std::vector<Integer>& FieldNos, TZDRRecordBitmap* Bitmap,
                              const TZDRKeyGroupSink& Sink);

  // The object's own copy of its definition; nullptr until created or opened.
  std::unique_ptr<TZDRIndexDef> IndexDef;
  TZDRBaseIndexManager* IndexManager;  // not owned
  TZDRTableManagerOwner* TableData;    // not owned

private:
  void TakeDef(const TZDRIndexDef& Def);
};

// Makes the index object of one index definition for a manager; the B-tree
// index gives the one the tables use.
using TZDRIndexFactory = std::function<std::unique_ptr<TZDRIndex>(TZDRBaseIndexManager&)>;

// The factory a manager uses when its owner gives none.
TZDRIndexFactory& DefaultIndexFactory();

class TZDRBaseIndexManager {
public:
  // Without Factory the manager takes DefaultIndexFactory() when it first
  // opens an index; std::logic_error when neither is set.
  explicit TZDRBaseIndexManager(TZDRTableManagerOwner* TableData, TZDRIndexFactory Factory = nullptr);
  // Closes every open index.
  virtual ~TZDRBaseIndexManager();
  TZDRBaseIndexManager(const TZDRBaseIndexManager&) = delete;
  TZDRBaseIndexManager& operator=(const TZDRBaseIndexManager&) = delete;

  // The definitions, then the index pages through the table's page manager
  // (memory and temporary tables keep them in the stream; disk tables have
  // them in the file). Transient definitions are not saved.
  virtual void LoadFromStream(TStream& Stream);
  virtual void SaveToStream(TStream& Stream);
  virtual void AssignIndexDefs(const TZDRIndexDefs& Defs);

  // The id of the index whose columns match, -1 when none.
  Integer FindIndexByColumns(const TZDRWideStringList* FieldNames, const TZDRWideStringList* DescFields,
                             const TZDRWideStringList* CaseInsensitiveFields) const;
  // nullptr when the index is not open.
  TZDRIndex* FindOpenIndex(Integer IndexID) const;
  // The open index, else the index opened now.
  TZDRIndex* GetIndex(Integer IndexID);
  // 20018 "Index not found" for an id without definition.
  TZDRIndex* OpenIndex(Integer IndexID);
  // Nothing when the index is not open.
  void CloseIndex(Integer IndexID);
  void ClearKeyPaths(Integer SessionID);

  // Gives IndexDef a new object id, stores a copy of it and builds the index
  // over the table's records; answers the id.
  Integer AddIndex(TZDRCursor& Cursor, TZDRIndexDef& IndexDef);
  // Builds the index of the stored definition with IndexDef's id; the stored
  // definition then takes IndexDef with its root page. A failed build
  // deletes the stored definition and passes the error on.
  void BuildIndex(TZDRCursor& Cursor, TZDRIndexDef& IndexDef);
  // An empty tree per definition, all pages allocated in one call.
  void CreateEmptyIndexes(Integer SessionID);
  // Frees the index's pages and deletes its definition.
  void DropIndex(Integer SessionID, Integer IndexID);
  void DropAllIndexes(Integer SessionID);
  // Frees every page but the root and empties the root.
  void EmptyIndex(Integer SessionID, Integer IndexID);
  void EmptyAllIndexes(Integer SessionID);

  // Navigation through the index Info.IndexID. Unless Bof or Eof is set the
  // current record is checked first; when it no longer exists (Status 3)
  // Info stays as it came. It is read again into Info.RecordBuffer only when
  // the index must build its key from the stored values; a step that follows
  // the path kept from the last one, with nothing changed since, reads only
  // the record it arrives at.
  void GetRecord(Integer SessionID, TZDRNavigationInfo& Info);
  // Every index in definition order; the first failure leaves the later
  // indexes untouched.
  void InsertRecord(TZDRCursor& Cursor);
  void UpdateRecord(TZDRCursor& Cursor);
  // Reads the stored record into the cursor's buffer first, so that the keys
  // are those stored; a record that is already gone touches no index.
  void DeleteRecord(TZDRCursor& Cursor);
  // ColumnCount 0 compares all columns of the index (11497 "Cannot find
  // index by ID = %d" for an unknown id).
  Integer CompareRecordKeys(Integer IndexID, const void* BufferA, const void* BufferB, Integer ColumnCount);

  // Moves on with every row change made through this manager and with every
  // undo of this process's changes to the table (NoteRowsChanged), so that a
  // kept key path taken before is no longer used. Read without the table's
  // locks by any session.
  Cardinal RowChangeCount() const noexcept { return FRowChanges.load(std::memory_order_acquire); }
  void NoteRowsChanged() noexcept { FRowChanges.fetch_add(1, std::memory_order_acq_rel); }

  TZDRTableManagerOwner* TableData;  // not owned
  std::unique_ptr<TZDRIndexDefs> IndexDefs;
  std::vector<std::unique_ptr<TZDRIndex>> Indexes;

private:
  std::unique_ptr<TZDRIndex> NewIndex();
  TZDRIndexDef& DefByID(Integer IndexID) const;
  TZDRIndexFactory FFactory;
  std::atomic<Cardinal> FRowChanges{0};
};
