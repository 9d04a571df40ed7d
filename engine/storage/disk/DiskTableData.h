// The table data of a table stored in a database file.
//
// A disk table lives in five places of the file: its table directory entry
// (with the 16-byte change stamp in a stamp slot), the metadata file (an
// internal file of page type 14: field, index and constraint definitions),
// the state file (page type 15: auto-increment sequences, then the record
// manager's page-map list), its row, item, map and index pages, and its lock
// file. The disk database data makes one object per open table and calls it
// for the cursors of every session; the table directory is reached only
// through the database data, under the table directory lock.
//
// Every change of structure is written back in one frame: the table data
// lock, the preconditions, the change itself, the metadata (and for index
// changes the state) rewritten, the table cache committed under the table's
// counters and the change stamp saved. A failure inside the frame cancels the
// cache's modification, so that no page of the change reaches the file, and
// reads the stamp back from its slot.
//
// Cache states: the metadata file is read under (4, StructureChangeCount)
// and written under (4, ChangeCount); the state file under (5, ChangeCount);
// a change commits with (ChangeCount, 4, StructureChangeCount).
//
// Lock order: table data lock, then cursor list, then the table directory
// lock (taken and released inside one operation), then the table cache.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/storage/disk/TableDirectory.h"
#include "engine/storage/disk/TablePageMap.h"
#include "engine/storage/table/AdvancedTableData.h"
#include "platform/rtl/Types.h"

class TZDRDiskDatabaseData;
class TZDRReferencedTables;
class TZDRDiskPageManager;
class TZDRDiskRecordManager;
class TZDRInternalDBFile;
class TZDRTableLockFile;

class TZDRDiskTableData : public TZDRAdvancedTableData {
public:
  // The database data must have its file open. A lock manager is made
  // whenever the file has session slots; it consults the lock file when the
  // file is shared with other processes.
  explicit TZDRDiskTableData(TZDRDiskDatabaseData* DatabaseData);
  // The lock manager goes before the lock file it tells of releases.
  ~TZDRDiskTableData() override;

  // ---- change stamp --------------------------------------------------------
  TZDRPageManager* GetPageManager() override;
  Integer GetTableID() override { return DirectoryEntry.TableID; }
  // From the stamp slot, so that every process sees the latest stamp; the
  // copy in memory while the table has no slot yet. While an operation is
  // in progress the table's locks keep other processes from publishing, so
  // the slot is read once in that stretch and the copy read or written last
  // answers after that (likewise always in a file open exclusively); an undo
  // of storage, or the stretch's end, makes the slot be read again.
  void GetChangeStamp(TZDRTableChangeStamp& Stamp) override;
  // Into the stamp slot; nothing while the table has none.
  void SaveChangeStamp() override;
  // From the stamp slot always, kept as the stamp of the stretch that is
  // about to open.
  void ReadStampOpeningStretch(TZDRTableChangeStamp& Stamp) override;

  // ---- structure -------------------------------------------------------------
  void CreateRecordManager() override;
  // Rewrites the metadata file (13873 while the table is not loaded).
  void SaveStructure(Integer SessionID) override;
  // 10025 without fields, 10779 while the table is open. A name that is in
  // the directory re-creates that table: same id, entry, stamp slot and
  // files, no rows, the new definitions, new counters and creation date.
  // The table is left unloaded.
  void CreateTable(TZDRCursor* Cursor, TZDRFieldDefs* FieldDefs, TZDRIndexDefs* IndexDefs,
                   TZDRConstraintDefs* ConstraintDefs) override;
  // Frees every page of the table, its stamp slot and its directory entry.
  // 10782 while open, 10780 when not in the directory, 11891 when the table
  // cannot be taken exclusively, 13874 without a session.
  void DeleteTable(TZDRStorageSession* Session, bool DropReferences, bool Force) override;
  // 10785 while open, 10836 inside a transaction, 11493 (unless Force) when
  // a foreign key with a delete action references the table.
  void EmptyTable(TZDRCursor* Cursor, bool Force) override;
  // 11506 without cursor, 10789 while open, 11490 when a table of the new
  // name exists (case ignored; the table's own name in another letter case
  // too), 10791 when the table is not in the directory.
  void RenameTable(TZDRCursor* Cursor, const WideString& NewName) override;
  // A disk table keeps its rows in the file: 11668 and 11669.
  void LoadFromStream(TZDRCursor* Cursor, TStream& Stream) override;
  void SaveToStream(TStream& Stream, Byte Algorithm, Byte Level, Integer Value, bool IgnoreCursors) override;
  // Opens the table for the cursor: 10669 for a negative session id, 10797
  // when not in the directory, 10810 when another session's exclusive
  // cursor is attached or this cursor asks for exclusive use while other
  // sessions have the table open, 10799 ("X") and 10800 ("IS") when the
  // table lock is refused.
  void AttachCursor(TZDRCursor* Cursor) override;
  // The last cursor unloads the table; then the cursor's table lock is
  // released (10801 for a negative session id).
  void DetachCursor(TZDRCursor* Cursor) override;

  // The structure changes, each in the frame above. RenameField and
  // AddForeignKeyAction need the table open exclusively (10804, 11874),
  // RenameField also the session outside a transaction (10837) and no
  // cursor but the renaming one attached (10782); the index
  // changes need an exclusive cursor (10609, 10610, 10611) and, to add or
  // delete, no transaction writing the table (10834, 10835).
  void RenameField(TZDRCursor* Cursor, const WideString& OldName, const WideString& NewName) override;
  void AddIndex(TZDRIndexDef& IndexDef, TZDRCursor* Cursor) override;
  void DeleteIndex(Integer IndexID, TZDRCursor* Cursor) override;
  // Deletes index after index until none is left.
  virtual void DeleteAllIndexes(TZDRCursor* Cursor);
  void AddForeignKey(TZDRCursor& Cursor, TZDRConstraintDefForeignKey& ForeignKeyDef) override;
  void DropConstraint(TZDRCursor& Cursor, const WideString& Name, bool CounterpartDone, bool Force) override;
  void RenameReferencedTable(TZDRCursor& Cursor, const WideString& OldName, const WideString& NewName) override;
  TZDRConstraintDefForeignKeyAction* AddForeignKeyAction(TZDRCursor& Cursor,
                                                         const TZDRConstraintDefForeignKey& ForeignKeyDef, Integer ID,
                                                         const WideString& ReferencingTable) override;

  // ---- rows ------------------------------------------------------------------
  // The record manager's numbering (13875 without one): the page number
  // above the bits that the slot numbers need, in 64 bits.
  Int64 RecordIDToInt64(const TZDRRecordID& RecordID) const;
  void Int64ToRecordID(TZDRRecordID& RecordID, Int64 Value) const;
  // By PageNo (signed), then PageItemNo.
  Integer CompareRecordIDs(const TZDRRecordID& A, const TZDRRecordID& B) override;
  bool RecordIDsComparePageOnly() const override { return false; }
  bool RecordIDsCompareRowFirst() const override { return false; }
  // A stored BLOB value (the slot not marked modified) is read from its
  // item into Scratch, under the table's access and lock: 10628 for a block
  // size of 0, 10631 when the item gives no data. Values the buffer owns go
  // the table data's way. An uncompressed value whose item lies whole on
  // one page goes to InPlace from the page instead (the reads of a
  // compressed one are not kept under the lock).
  bool FindStoredBLOB(TZDRCursor& Cursor, Byte Mode, Byte LoadValue, Integer FieldNo, TZDRBLOBReadBuffer& Scratch,
                      TZDRStoredBLOBBytes& Stored, TZDRStoredBLOBUse* InPlace = nullptr) override;
  // Frees the value block only of a slot marked modified (10118 when it
  // names none); the field is null afterwards in every case.
  void FreeBLOB(void* Buffer, Integer FieldNo) override;
  // 10566 / 10567 without a record manager; 10580 for a number past the
  // records.
  void SetRecNoInPhysicalOrder(TZDRCursor& Cursor, Int64 RecNo) override;
  Int64 GetRecNoInPhysicalOrder(TZDRCursor& Cursor) override;

  // ---- state -------------------------------------------------------------------
  // Sequences, then the record manager's page maps. The writer of a
  // transaction keeps its state in memory, and it reaches the state file
  // (the writer's pages of it) only when it must: before the state is read
  // again (by another session, or at the commit's preparation), before the
  // changes are published, and before the table unloads. Its failed row
  // change gives back the state of its start from memory.
  void ReadTableState(Integer SessionID) override;
  void WriteTableState(Integer SessionID) override;
  void RollbackChanges(Integer SessionID) override;
  // The pages written, the page map's search summaries follow the stamp.
  void FlushChanges(Integer ChangeCount, Integer Reason, Integer StructureChangeCount) override;
  // Through the record manager, the way a disk table is emptied.
  void EmptyRecords(Integer SessionID) override;

  // ---- opening -------------------------------------------------------------------
  // Reads the definitions and the state from the files of DirectoryEntry.
  void LoadTable(Integer SessionID);
  void UnloadTable(Integer SessionID);
  void LoadStructure(Integer SessionID);
  // Only for a file shared with other processes: a lock file object on the
  // table's lock file that the lock manager asks and tells.
  void OpenLockFile();
  // The last field's storage offset plus its storage size (10515 without
  // fields).
  Integer GetDiskRecordSize();

  TZDRDiskRecordManager* DiskRecordManager() const noexcept;
  TZDRDiskDatabaseData* DiskDatabaseData() const noexcept { return FDiskDatabaseData; }
  TZDRInternalDBFile* MetadataFile() const noexcept { return FMetadataFile.get(); }
  TZDRInternalDBFile* StateFile() const noexcept { return FStateFile.get(); }
  TZDRTableLockFile* LockFile() const noexcept { return FLockFile.get(); }

  Integer RandomSearchRetryCount = 0;
  TZDRTableListEntry DirectoryEntry;

protected:
  void RowChangeMarked(Integer SessionID) override;
  void WriteKeptState() override;

private:
  // The state as a row change began, while the writer kept its state back.
  struct TMarkedState {
    bool Taken = false;
    std::vector<Int64> Sequences;  // per sequence: Min, Max, Current, Increment, Cycled
    Integer DataPageLimit = 0;
    std::vector<TZDRTableMapPage> MapPages;
  };
  void WriteStateFile(Integer SessionID);
  // The undo count of the table cache, 0 without one.
  Cardinal CacheUndoCount() const noexcept;
  // The writer whose state is kept back, -1 for none; the cache's undo
  // count then: once it moved, the modification that held it is undone.
  Integer FKeptStateSession = -1;
  Cardinal FKeptStateUndo = 0;
  TMarkedState FMarkedState;

  // The table directory lock with the directory refreshed, and its release.
  void LockDirectory(bool Write, Integer Code);
  void UnlockDirectory(Integer Code);
  // Body between LockDirectory and UnlockDirectory; an unlock failure
  // replaces a pending error.
  void WithDirectory(bool Write, Integer LockCode, Integer UnlockCode, const std::function<void()>& Body);
  void MarkDirectoryForReload() noexcept;
  // Cancels the cache's modification and reads the stamp back; failures of
  // either are dropped, the original error goes on.
  void Undo() noexcept;
  void CancelQuietly() noexcept;
  // Hands the table cache's pages to the database cache.
  void DetachCacheQuietly() noexcept;

  // The structure-change frame around Body.
  enum class TFrame { Plain, IndexChange };
  // AlsoWrite runs inside the unit that writes the structure and the stamp.
  void StructureChange(TZDRCursor* Cursor, bool TakeLock, TFrame Kind, const std::function<void()>& Before,
                       const std::function<void()>& Body, const std::function<void()>& AlsoWrite = nullptr);
  void RequireExclusiveCursor(TZDRCursor* Cursor, Integer Code);
  void RequireNoWriter(Integer Code);

  void RecreateTable(TZDRCursor& Cursor, const TZDRFieldDefs& FieldDefs, const TZDRIndexDefs& IndexDefs,
                     const TZDRConstraintDefs& ConstraintDefs);
  void CreateNewTable(TZDRCursor& Cursor, const TZDRFieldDefs& FieldDefs, const TZDRIndexDefs& IndexDefs,
                      const TZDRConstraintDefs& ConstraintDefs);
  // The managers of a new layout, the action records of its foreign keys
  // in Referenced, and an empty tree for every index.
  void DefineNewLayout(TZDRCursor& Cursor, const TZDRFieldDefs& FieldDefs, const TZDRIndexDefs& IndexDefs,
                       const TZDRConstraintDefs& ConstraintDefs, TZDRReferencedTables& Referenced);
  void NewFileObjects();
  void FreeManagersAndFiles() noexcept;
  // Frees the definitions, state and lock files of a table being deleted
  // and writes the table cache, with every page the deletion freed.
  void DeleteTableFiles(Integer SessionID);
  // Drop the objects of the lock file (with the lock manager's callbacks
  // into it) and of the other two files.
  void ForgetLockFile() noexcept;
  void ForgetTableFiles() noexcept;
  void NewStamp();
  bool HasExclusiveCursorOfAnotherSession(const TZDRCursor& Cursor);
  void ReleaseCursorLock(Integer SessionID, bool ExclusiveCursor) noexcept;
  [[noreturn]] void RaiseCursorLockError(Integer Code, const char* Mode, Integer SessionID) const;

  // Writes Stamp into the slot and keeps it as the stamp the slot holds.
  void WriteStampSlot(const TZDRTableChangeStamp& Stamp);
  // What must hold still for a stamp read or written now to stay current:
  // whether it may be kept at all, the page manager's Exclusive flag, the
  // access period, the storage undo count and the slot's page and offset,
  // packed into two words so that a reader compares them at once.
  struct TStampValidity {
    uint64_t Counts = 0;  // the period, the undo count above it
    uint64_t Place = 0;   // the page, the offset, Exclusive, Current
    bool Current() const noexcept { return (Place & CurrentBit) != 0; }
    bool operator==(const TStampValidity&) const = default;
    static constexpr uint64_t ExclusiveBit = uint64_t(1) << 48;
    static constexpr uint64_t CurrentBit = uint64_t(1) << 49;
  };
  // With Opening, that of a stretch about to open (see
  // ReadStampOpeningStretch).
  TStampValidity StampValidity(bool Opening = false) const noexcept;

  TZDRDiskPageManager* FPageManager;
  TZDRDiskDatabaseData* FDiskDatabaseData;
  // The stamp last read or written with what it stays current under. Every
  // step of a walk asks for it, several times, so readers take no lock: they
  // copy the words between two reads of the sequence, odd while a writer
  // (one at a time, under FStampLock) fills them, and fall back to the lock
  // when it moved. Words 0 and 1 are the validity, 2 and 3 the stamp.
  struct TKnownStamp {
    TStampValidity Validity;
    TZDRTableChangeStamp Stamp;
  };
  static constexpr size_t KnownStampWords = 4;
  bool ReadKnownStamp(TKnownStamp& Known) const noexcept;
  void StoreKnownStamp(const TKnownStamp& Known) noexcept;  // FStampLock held
  std::mutex FStampLock;
  std::atomic<Cardinal> FKnownStampSequence{0};
  std::atomic<uint64_t> FKnownStampWords[KnownStampWords] = {};
  std::unique_ptr<TZDRInternalDBFile> FMetadataFile;
  std::unique_ptr<TZDRInternalDBFile> FStateFile;
  std::unique_ptr<TZDRTableLockFile> FLockFile;
};
