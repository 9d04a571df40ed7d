// A small concrete table for storage tests: table data over the memory page
// manager whose definition lists stand in for the managers, with a log of the
// steps it was asked to take, and a cursor that does nothing on its own.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/sessions/Cursor.h"
#include "engine/sessions/MetaDefs.h"
#include "engine/storage/page/MemoryPageManager.h"
#include "engine/storage/table/TableData.h"

class TStorageTestSession;

// The cursors' sessions are test sessions; the table data only compares the
// pointers and asks the table for their ids.
TZDRLocalSession* AsLocalSession(TStorageTestSession* Session);
TStorageTestSession* AsTestSession(TZDRLocalSession* Session);

class TStorageTestCursor : public TZDRCursor {
public:
  explicit TStorageTestCursor(TStorageTestSession* Session, const WideString& Table = u"T");

  void CreateTable(TZDRFieldDefs*, TZDRIndexDefs*, TZDRConstraintDefs*) override {}
  void DeleteTable(bool) override {}
  void EmptyTable() override {}
  void RenameTable(const WideString&) override {}
  bool RepairTable(WideString&, TZDRLocalSession*, TZDRConstraintDefs*) override { return true; }
  void AddForeignKey(TZDRConstraintDef*) override {}
  void DropConstraint(const WideString&, bool, bool) override {}
  void LoadTableFromStream(TStream&) override {}
  void SaveTableToStream(TStream&, bool, Byte, Byte, Integer, bool) override {}
  void GetTableScript(const std::array<bool, 8>&, WideString&) override {}
  void LoadFieldDefs() override {}
  void OpenTable(TZDRFieldDefs*, TZDRIndexDefs*, TZDRConstraintDefs*) override {}
  void RefreshDefs() override { ++Refreshes; }
  void CloseTable() override {}
  void AddIndex(TZDRIndexDef*) override {}
  void DeleteIndex(const WideString&) override {}
  void DeleteAllIndexes() override {}
  void FindIndexForFields(const TZDRWideStringList*, const TZDRWideStringList*, const TZDRWideStringList*,
                          WideString&) override {}
  bool IsTemporaryTable() override { return Temporary; }
  bool IsInMemoryTable() override { return InMemory; }
  bool IsCurrentRecordValid() override { return true; }
  Int64 GetRecordCount() override { return 0; }
  Integer GetRecord(Byte) override { return grError; }
  void SetRecNo(Int64) override {}
  Int64 GetRecNo() override { return 0; }
  void EditRecord() override {}
  void CancelRecord(bool) override {}
  void PostRecord(bool) override {}
  void DeleteRecord() override {}
  void DeleteAllRecords() override {}
  void UpdateRecordValues(const TZDRWideStringList*, const TZDRVariantArray&, bool) override {}
  void ResetRecordBitmap() override {}
  void SetProjection(const TZDRWideStringList*, const TZDRWideStringList*) override {}
  void SetFilter(const WideString&, bool, bool) override {}
  void ClearFilter() override {}
  bool LocateByExpression(const WideString&, const TZDRVariantArray&, bool, bool) override { return false; }
  bool FindKey(Byte) override { return false; }
  void CancelRange() override {}
  void SetRange(void*, void*, const TZDRKeyInfo&, const TZDRKeyInfo&, bool, bool) override {}
  void SetBoundCondition(TZDROwned<TZDRExpression>) override {}
  TStream* OpenBLOB(Byte, Integer, Byte) override { return nullptr; }
  void CloseBLOB(Integer) override {}
  void CloseBLOBs(bool) override {}
  Int64 GetLastAutoIncValue(Integer) override { return 0; }
  void SetAutoIncValue(Integer, Int64) override {}
  void GetTableInfo(TZDRTableChangeStamp&) override {}
  void LockTable(Byte) override {}
  void UnlockTable(Byte) override {}

  Integer Refreshes = 0;
};

class TStorageTestTable : public TZDRTableData {
public:
  TStorageTestTable();

  TZDRPageManager* GetPageManager() override { return &PageManager; }
  void CreateRecordManager() override { Log.push_back("CreateRecordManager"); }
  void CreateIndexManager(const TZDRIndexDefs& Defs) override;
  void CreateTable(TZDRCursor* Cursor, TZDRFieldDefs* FieldDefs, TZDRIndexDefs* IndexDefs,
                   TZDRConstraintDefs* ConstraintDefs) override;
  void EmptyAllIndexes(Integer SessionID) override;
  void InitCursorLayout(TZDRCursor& Cursor) override;

  // The created table's definitions.
  TZDRFieldDefs Fields;
  TZDRIndexDefs Indexes;
  TZDRConstraintDefs Constraints;
  TZDRMemoryPageManager PageManager;
  std::vector<std::string> Log;
  // What the foreign-key side was asked: "check TABLE.NAME", "drop ...".
  std::vector<std::string> ForeignKeyLog;
  // A counterpart whose check (or drop) fails, as "TABLE.NAME".
  std::string FailingCheck;
  std::string FailingDrop;
  bool IndexBuildFails = false;
  // Record buffer caches made and freed by all test tables; a table frees
  // its cache after the test table part of it is gone.
  inline static Integer RecordBufferCaches = 0;
  inline static Integer RecordBufferCachesFreed = 0;
  Integer NextObjectID = 100;

protected:
  TZDRFieldDefs& FieldDefs() override { return Fields; }
  TZDRIndexDefs& IndexDefs() override { return Indexes; }
  TZDRConstraintDefs& ConstraintDefs() override { return Constraints; }
  void CreateSequenceManager() override { Log.push_back("CreateSequenceManager"); }
  void SetFieldDefs(const TZDRFieldDefs& Defs) override;
  void SetConstraintDefs(const TZDRConstraintDefs& Defs) override;
  void CreateAutoincSequences() override { Log.push_back("CreateAutoincSequences"); }
  void AddIndexToManager(TZDRIndexDef& IndexDef, TZDRCursor& Cursor) override;
  void DropIndexFromManager(Integer IndexID, TZDRCursor& Cursor) override;
  void AddIndexConstraint(const TZDRIndexDef& IndexDef) override;
  void RemoveIndexConstraint(const TZDRIndexDef& IndexDef) override;
  void DropSessionKeyPaths(TZDRLocalSession* Session) override;
  TZDROwned<TZDRRecordBufferCache> CreateRecordBufferCache() override;
  Integer SessionIDOf(TZDRLocalSession* Session) override;
  void ResolveForeignKeys(TZDRCursor&) override { Log.push_back("ResolveForeignKeys"); }
  void CheckCounterpartConstraint(TZDRLocalSession* Session, const WideString& TableName,
                                  const WideString& Name) override;
  void DropCounterpartConstraint(TZDRLocalSession* Session, const WideString& TableName,
                                 const WideString& Name) override;
  void RenameTableInReferences(TZDRCursor& Cursor, const WideString& OldName, const WideString& NewName) override;
};

std::string Narrow(const WideString& s);
