// The stored data of one open table, shared by every cursor of every session
// that has the table open.
//
// The class is abstract: the disk, memory and temporary table data give it
// storage. It keeps the table's name, comment, change stamp and attached
// cursors and carries out the table-level operations: the checks before a
// table is created, delete, empty, rename, field rename and the adding and
// deleting of indexes. The definition managers, the record buffer cache and
// the work across tables over foreign keys reach it through the protected
// operations at the end, which their layers implement.
#pragma once

#include <memory>
#include <vector>

#include "engine/sessions/Cursor.h"
#include "engine/storage/records/RecordBuffers.h"
#include "platform/rtl/Types.h"

class TStream;
class TZDRConstraintDefs;
class TZDRDatabaseData;
class TZDRFieldDefs;
class TZDRIndexDef;
class TZDRIndexDefs;
class TZDRLocalSession;
class TZDRPageManager;
class TZDRReadWriteThreadSyncByCriticalSections;
class TZDRRecordBufferCache;

// The LastOperation codes of the change stamp.
enum TZDRTableOperation : Byte {
  topNone = 0,
  topInsert = 1,
  topUpdate = 2,
  topDelete = 3,
  topCommit = 4,
  topEmptyTable = 5,
  topAddIndex = 6,
  topDeleteIndex = 7,
  topEmptyIndex = 8,
  topAddForeignKey = 9,
  topDropForeignKey = 10,
  topRenameReferencedTable = 11,
  topRenameTable = 12,
  topRenameField = 13,
  topSetAutoincValue = 14,
};

class TZDRTableData {
public:
  // DatabaseData is not owned and may be nullptr in a test.
  explicit TZDRTableData(TZDRDatabaseData* DatabaseData);
  virtual ~TZDRTableData();
  TZDRTableData(const TZDRTableData&) = delete;
  TZDRTableData& operator=(const TZDRTableData&) = delete;

  // ---- change stamp ------------------------------------------------------
  virtual TZDRPageManager* GetPageManager() = 0;
  virtual Integer GetTableID() { return -1; }
  virtual void GetChangeStamp(TZDRTableChangeStamp& Stamp);
  virtual void SaveChangeStamp() {}
  virtual Byte GetLastOperation();
  // ChangeCount + 1, 4294967295 followed by 0; the operation and the time.
  virtual void DataChanged(Byte Op);
  // StructureChangeCount + 1, 255 followed by 0; the time and the operation.
  virtual void StructureChanged(Byte Op);

  // A random 32-bit value other than 0xFFFFFFFF, and a random byte: the seeds
  // of a new disk table's counters, so that a table made again under the same
  // name never repeats the stamp of its predecessor.
  static Cardinal RandomStamp();
  static Byte RandomStampByte();

  // ---- structure ---------------------------------------------------------
  virtual void CreateRecordManager() = 0;
  virtual void CreateIndexManager(const TZDRIndexDefs& IndexDefs) = 0;
  virtual void InitCursorLayout(TZDRCursor& Cursor);
  virtual void LockTableData(bool ForWrite);
  virtual void UnlockTableData();
  virtual void SaveStructure(Integer /*SessionID*/) {}
  virtual void CreateTable(TZDRCursor* Cursor, TZDRFieldDefs* FieldDefs, TZDRIndexDefs* IndexDefs,
                           TZDRConstraintDefs* ConstraintDefs) = 0;
  virtual void DeleteTable(TZDRLocalSession* Session, bool DropReferences, bool Force);
  virtual void EmptyTable(TZDRCursor* Cursor, bool IgnoreDeleteActions);
  virtual void RenameTable(TZDRCursor* Cursor, const WideString& NewName);
  // The base bodies only refuse while cursors are attached (10152, 10153).
  virtual void LoadFromStream(TZDRCursor* Cursor, TStream& Stream);
  virtual void SaveToStream(TStream& Stream, bool IgnoreCursors);
  virtual void AttachCursor(TZDRCursor* Cursor);
  virtual void DetachCursor(TZDRCursor* Cursor);
  virtual void RenameField(TZDRCursor* Cursor, const WideString& OldName, const WideString& NewName);
  virtual void AddIndex(TZDRIndexDef& IndexDef, TZDRCursor* Cursor);
  virtual void DeleteIndex(Integer IndexID, TZDRCursor* Cursor);
  virtual void EmptyAllIndexes(Integer SessionID) = 0;

  // The checks made before a table is created; messages name the table.
  void ValidateFieldDefs(const TZDRFieldDefs& FieldDefs) const;
  void ValidateIndexDefs(const TZDRIndexDefs& IndexDefs) const;
  void ValidateConstraintDefs(const TZDRConstraintDefs& ConstraintDefs) const;

  // The buffer offset of the last field plus its buffer size; 10131 without
  // fields.
  Integer GetRecordSize();

  // ---- cursors -----------------------------------------------------------
  void LockCursorList(bool ForWrite);
  void UnlockCursorList();
  // Cursor asks for exclusive use and a cursor of another session is attached.
  bool HasExclusiveCursorOfOtherSession(const TZDRCursor& Cursor);
  Integer CursorCount() const noexcept { return static_cast<Integer>(FCursors.size()); }
  const std::vector<TZDRCursor*>& Cursors() const noexcept { return FCursors; }
  TZDRRecordBufferCache* RecordBufferCache() const noexcept { return FRecordBufferCache.get(); }

  void SetTableName(const WideString& Name);
  const WideString& TableName() const noexcept { return FTableName; }
  Cardinal TableNameHash() const noexcept { return FTableNameHash; }
  TZDRDatabaseData* DatabaseData() const noexcept { return FDatabaseData; }
  const TZDRTableChangeStamp& ChangeStamp() const noexcept { return FChangeStamp; }

  bool Closing = false;
  WideString Comment;
  TDateTime CreationTime = 0;
  bool HasBLOBFields = false;
  bool InMemory = false;
  bool Temporary = false;
  bool Exclusive = false;

protected:
  // The defining steps of a new table in their order: name, the three checks,
  // sequence manager, fields, index manager, constraints, auto-increment
  // sequences, foreign keys when there are any, record manager and the
  // cursor's layout. The derived CreateTable adds its storage around it.
  void DefineTable(TZDRCursor& Cursor, const TZDRFieldDefs& FieldDefs, const TZDRIndexDefs& IndexDefs,
                   const TZDRConstraintDefs& ConstraintDefs);

  // ---- the managers' side --------------------------------------------------
  // The table's definitions as its managers hold them.
  virtual TZDRFieldDefs& FieldDefs() = 0;
  virtual TZDRIndexDefs& IndexDefs() = 0;
  virtual TZDRConstraintDefs& ConstraintDefs() = 0;
  virtual void CreateSequenceManager() = 0;
  virtual void SetFieldDefs(const TZDRFieldDefs& FieldDefs) = 0;
  virtual void SetConstraintDefs(const TZDRConstraintDefs& ConstraintDefs) = 0;
  virtual void CreateAutoincSequences() = 0;
  // The index manager gives IndexDef a new id, stores it and builds the index
  // over the existing records.
  virtual void AddIndexToManager(TZDRIndexDef& IndexDef, TZDRCursor& Cursor) = 0;
  // The index manager drops the index's storage and definition.
  virtual void DropIndexFromManager(Integer IndexID, TZDRCursor& Cursor) = 0;
  // The constraint manager adds or removes the key constraint an index
  // implies.
  virtual void AddIndexConstraint(const TZDRIndexDef& IndexDef) = 0;
  virtual void RemoveIndexConstraint(const TZDRIndexDef& IndexDef) = 0;
  // The index manager forgets the cached key paths of a session.
  virtual void DropSessionKeyPaths(TZDRLocalSession* Session) = 0;
  virtual TZDROwned<TZDRRecordBufferCache> CreateRecordBufferCache() = 0;
  virtual Integer SessionIDOf(TZDRLocalSession* Session) = 0;

  // ---- the foreign keys' side ---------------------------------------------
  virtual void ResolveForeignKeys(TZDRCursor& Cursor) = 0;
  // Raises when the counterpart constraint named Name in table TableName
  // could not be dropped; changes nothing.
  virtual void CheckCounterpartConstraint(TZDRLocalSession* Session, const WideString& TableName,
                                          const WideString& Name) = 0;
  // Drops it through a cursor of Session opened on that table.
  virtual void DropCounterpartConstraint(TZDRLocalSession* Session, const WideString& TableName,
                                         const WideString& Name) = 0;
  // Tells every table a foreign key connects to, and this table's own
  // constraints, the new name.
  virtual void RenameTableInReferences(TZDRCursor& Cursor, const WideString& OldName, const WideString& NewName) = 0;

  TZDRTableChangeStamp FChangeStamp;

private:
  void RefreshAttachedCursors();

  std::unique_ptr<TZDRReadWriteThreadSyncByCriticalSections> FLock;
  std::unique_ptr<TZDRReadWriteThreadSyncByCriticalSections> FCursorListLock;
  TZDRDatabaseData* FDatabaseData;
  WideString FTableName;
  Cardinal FTableNameHash = 0;
  std::vector<TZDRCursor*> FCursors;
  TZDROwned<TZDRRecordBufferCache> FRecordBufferCache{nullptr, nullptr};
};
