// TZDRTable: the dataset of one stored table. It opens the table's cursor,
// chooses an index by name or by fields, and does the table-level work:
// create, delete, empty and rename the table, rename a field, add and
// delete indexes; and (ZDRTableRestructure.cpp) rebuild the table with a
// new structure or into another database, repair it, import a dataset into
// it, add a foreign key and drop a constraint.
//
// The table operations need the closed table. Each binds the database for
// its run (DB flag 3), makes a cursor of its own for exclusive use, lets
// the cursor do the work and frees it; the binding is released also on
// failure. Index changes bind through DB flag 5 and may run on the open
// table, which must then be opened exclusively unless it lives in memory or
// is temporary.
//
// Keys and ranges live in the dataset's key buffers: 0 the search key, 1 and
// 2 the range being set, 3 and 4 the range in force, 5 the copy kept while a
// key is edited.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/components/Database.h"
#include "engine/components/ZDRDataSet.h"
#include "engine/storage/records/RecordBuffers.h"

class TDataSource;
class TMasterDataLink;
class TZDRForeignKeyDef;
class TZDRForeignKeyDefs;
class TZDRLocalCursor;
class Variant;

class TZDRTable : public TZDRDataSet {
  VX_CLASS(TZDRTable, TZDRDataSet)

  // The DB flags of the table operations and of the index changes.
  static constexpr Integer dbfTableOperation = 3;
  static constexpr Integer dbfIndexOperation = 5;

  explicit TZDRTable(TComponent* AOwner);
  ~TZDRTable() override;

  // ---- properties ----
  const WideString& TableName() const noexcept { return FTableName; }
  // While loading only stored; otherwise a changed name needs the closed
  // table.
  void SetTableName(const WideString& Value);
  const WideString& Comment() const noexcept { return FComment; }
  void SetComment(const WideString& Value) { FComment = Value; }
  bool Exclusive() const noexcept { return FExclusive; }
  void SetExclusive(bool Value) noexcept { FExclusive = Value; }
  Integer MemoryTableAllocBy() const noexcept { return FMemoryTableAllocBy; }
  void SetMemoryTableAllocBy(Integer Value) noexcept { FMemoryTableAllocBy = Value; }
  // The chosen index by name ('' when chosen by fields) or by fields ('' when
  // chosen by name). Either setter clears the other; '' is the table's own
  // order.
  WideString IndexName() const { return FIndexByFields ? WideString() : FIndexSpec; }
  void SetIndexName(const WideString& Value);
  WideString IndexFieldNames() const { return FIndexByFields ? FIndexSpec : WideString(); }
  void SetIndexFieldNames(const WideString& Value);
  // True with an open cursor; otherwise whether the bound database (bound
  // for the question when it is not yet) holds TableName.
  bool Exists();
  TZDRTableProgress OnProgress;

  // ---- table operations ----
  void CreateTable();
  // Force also drops the foreign keys that tie the table to others.
  void DeleteTable(bool Force = false);
  void EmptyTable();
  void RenameTable(const WideString& NewName);
  void RenameField(const WideString& OldName, const WideString& NewName);
  void AddIndex(const WideString& Name, const WideString& Fields, const WideString& CaseInsFields,
                const WideString& DescFields, TIndexOptions Options);
  void DeleteIndex(const WideString& Name);

  // ---- restructure, import, foreign keys and constraints ----
  // Each of the rebuild and import operations appends one entry to Log per
  // problem instead of raising, and answers whether Log stayed as it was, so
  // a caller can gather the entries of many tables in one log. All need the
  // closed table and leave it closed.
  //
  // Rebuilds the table with the restructure copies of its definitions
  // (RebuildTable(False, Log, nullptr, nullptr)).
  bool RestructureTable(AnsiString& Log);
  // Builds a new table (the restructure copies, or with Repair the table's
  // own structure), copies every record into it and puts it in this table's
  // place; the foreign keys of other tables that pointed here point at it
  // under their old names. Until the new table has the name, a failure
  // leaves this table as it was and removes the new one; this table is only
  // renamed aside before, and given its name back when a later step fails.
  //
  // With DestDatabase the table is copied under its own name into that
  // database and this one stays; its foreign keys go into ForeignKeys (when
  // given) instead of being made there, for the caller to add once every
  // table exists.
  bool RebuildTable(bool Repair, AnsiString& Log, TZDRForeignKeyDefs* ForeignKeys, TZDRDatabase* DestDatabase);
  // Deep runs the cursor's record-level repair into DestDatabase (or in
  // place without one); otherwise RebuildTable(True, ...).
  bool RepairTable(AnsiString& Log, bool Deep, TZDRForeignKeyDefs* ForeignKeys, TZDRDatabase* DestDatabase);
  // Creates this table with Source's structure and copies Source's records:
  // another engine dataset gives its own definitions, any other dataset its
  // framework field definitions (BCD becomes float, string fixed char of the
  // same size, wide string keeps its type at twice the size, the two
  // Oracle BLOB kinds BLOB and memo).
  bool ImportTable(TDataSet& Source, AnsiString& Log);
  // Adds a foreign key to the existing table ("Table '%s' does not exist";
  // 11418 for a key without columns); the storage checks the rows.
  void AddForeignKey(const TZDRForeignKeyDef& Def);
  // Removes the constraint Name of the existing table; Flag lets a primary
  // key go with the foreign keys that reference it.
  void DropConstraint(const WideString& Name, bool Flag);

  // The steps of a rebuild in their order. Tests make one fail through
  // RebuildFaultHook, which sees each step before it runs (the foreign-key
  // steps once per key).
  enum class TRebuildStep : Byte {
    Structure,
    CreateCopy,
    OpenCopy,
    OpenSource,
    CopyRecords,
    CloseCopy,
    MoveForeignKeys,
    DropOldForeignKeys,
    RenameAside,
    RenameCopy,
    DeleteOld,
  };
  std::function<void(TRebuildStep)> RebuildFaultHook;

  // ---- keys and ranges ----
  // Enter the set-key state on the search key, the range start or the range
  // end; the fields then write into that key. Post keeps the key, Cancel
  // brings back what it held before.
  void SetKey();
  void SetRangeStart();
  void SetRangeEnd();
  // Searches the current index for Values, given for its leading fields
  // (fewer values than index fields search on those alone).
  bool FindKey(const std::vector<Variant>& Values);
  // Searches for the search key; the record stays where it was when none
  // matches.
  bool GotoKey();
  // ---- index-only reads (the record shown and the view stay as they are) ----
  // How many entries of the current index have leading fields equal to
  // Values (as FindKey takes them), counted from the index alone up to Limit
  // (below 0: all); Into, when given, takes their records' ids in the
  // index's order. A filter or range of the table does not apply.
  Int64 CountKey(const std::vector<Variant>& Values, Int64 Limit, std::vector<TZDRRecordID>* Into = nullptr);
  // Reads the record of ID for RecordInteger; false when the table holds no
  // such record.
  bool ReadRecordByID(const TZDRRecordID& ID);
  // The value of Field (an integer field of this table) in the record
  // ReadRecordByID read last; false for a null.
  bool RecordInteger(const TField& Field, Integer& Value);
  // Restricts the records to the range keys; a range that did not change
  // since it was applied leaves the record where it is.
  void ApplyRange();
  void CancelRange();
  void Post() override;
  void Cancel() override;
  // The I-th field of the current index: "Field index out of range" outside
  // it, "Cannot access index field '%s'" when the dataset shows no such
  // field.
  TField* GetIndexField(Integer I);
  void SetIndexField(Integer I, TField* Value);

  // ---- master-detail ----
  // The master's current record restricts this table to the records whose
  // leading index fields equal MasterFields.
  TDataSource* MasterSource() const;
  void SetMasterSource(TDataSource* Value);
  const AnsiString& MasterFields() const;
  void SetMasterFields(const AnsiString& Value);

  // ---- auto-increment ----
  Int64 LastAutoincValue(const AnsiString& FieldName);
  // -1 without a cursor.
  Int64 GetLastAutoincValue(Integer FieldIndex);
  // Sets the field's sequence; the table must be open.
  void SetLastAutoincValue(Integer FieldIndex, Int64 Value);

  // A closed "TABLES" (any case) that is no stored table stands for the list
  // of the database's tables.
  bool IsSystemTablesTable();
  // Reports (Progress, Operation) to OnProgress; true when it asks to stop.
  bool DoProgress(Double Progress, TZDRTableOperation Operation);

protected:
  std::unique_ptr<TZDRCursor> CreateCursor() override;
  void UpdateIndexDefs() override;
  void DataEvent(TDataEvent Event, NativeInt Info) override;
  void DefChanged(TObject* Sender) override;
  void AfterCursorOpen() override;
  TDataSource* GetDataSource() const override;
  void DoOnNewRecord() override;

  // "Missing TableName property" for a table that is not temporary.
  void CheckTableName();
  // A new cursor of the bound database's; 10915 without a database.
  std::unique_ptr<TZDRLocalCursor> NewCursor();
  // The cursor of the table opened with the table's settings and
  // definitions; 10916 when none can be made.
  std::unique_ptr<TZDRLocalCursor> OpenTableCursor();
  // The definitions from a cursor opened for the purpose.
  void ReadStructure();
  WideString ResolveIndexName(const WideString& Spec, bool ByFields);
  void SetIndex(const WideString& Spec, bool ByFields);
  void SetKeyBuffer(Integer Kind, bool Clear);
  void SetKeyFields(Integer Kind, const std::vector<Variant>& Values);
  void PostKeyBuffer(bool Commit);
  // Hands the range keys to the cursor unless they equal the range in
  // force; true when they were handed.
  bool SetCursorRange();
  void SetLinkRanges(const std::vector<TField*>& MasterFields);
  void CheckMasterRange();
  void MasterChanged(TObject* Sender);
  void MasterDisabled(TObject* Sender);

private:
  // The table operations' cursor on the table: the database's session, the
  // table's name, Temporary and InMemory, writable and exclusive.
  void PrepareOperationCursor(TZDRLocalCursor& Cursor) const;
  // The pattern of the table operations: closed table, database bound by
  // flag 3, a cursor for exclusive use (NoCursorCode when none) given to
  // Work, freed and unbound at the end.
  void RunTableOperation(Integer NoCursorCode, const std::function<void(TZDRLocalCursor&)>& Work);
  // "Error - database is in read only mode" when the bound database is.
  void CheckDatabaseWritable() const;
  // Adds a field definition for each persistent data field FieldDefs lack.
  void AddPersistentFieldDefs();
  // The index changes: the cursor of the open table or one opened
  // exclusively for the change; SharedCode when the open table is shared.
  // Runs Work in the temporary set-key state, left again also on failure.
  template <class TWork>
  void InSetKeyState(TWork&& Work);
  void RunIndexOperation(Integer SharedCode, const std::function<void(TZDRCursor&)>& Work);

  std::unique_ptr<TMasterDataLink> FMasterLink;
  WideString FTableName;
  WideString FComment;
  bool FExclusive = false;
  WideString FIndexSpec;
  bool FIndexByFields = false;
  Integer FMemoryTableAllocBy = 1000;
  // The cursor CreateCursor is making, until it is the dataset's.
  TZDRCursor* FOpeningCursor = nullptr;
  // The record ReadRecordByID read, in the cursor's record layout.
  std::vector<Byte> FReadBuffer;
  // The key CountKey asks for when it writes the key itself.
  std::vector<Byte> FKeyBuffer;
};
