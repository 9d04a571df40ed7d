// A small concrete table for storage tests: table data over the memory page
// manager with the real managers, a record manager over a map and index
// objects that log what they are asked; a log of the defining steps it was
// asked to take, and a cursor that does nothing on its own.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/storage/table/Cursor.h"
#include "engine/schema/MetaDefs.h"
#include "engine/storage/page/MemoryPageManager.h"
#include "engine/storage/table/TableData.h"
#include "tests/engine/storage/table/ManagerTestSupport.h"
#include "tests/engine/sessions/SessionDoubles.h"

class TStorageTestSession;

// The cursors' sessions are test sessions; the table data only compares the
// pointers and asks the table for their ids.
TZDRStorageSession* AsLocalSession(TStorageTestSession* Session);
TStorageTestSession* AsTestSession(TZDRStorageSession* Session);

class TStorageTestCursor : public TStubCursor {
public:
  explicit TStorageTestCursor(TStorageTestSession* Session, const WideString& Table = u"T");

  void RefreshDefs() override { ++Refreshes; }

  Integer Refreshes = 0;
};

class TStorageTestTable : public TZDRTableData {
public:
  // Without DatabaseData the table hands out its own object ids from 100 on.
  explicit TStorageTestTable(TZDRDatabaseData* DatabaseData = nullptr);

  TZDRPageManager* GetPageManager() override { return &PageManager; }
  void CreateRecordManager() override;
  void CreateIndexManager(const TZDRIndexDefs& Defs) override;
  void CreateTable(TZDRCursor* Cursor, TZDRFieldDefs* FieldDefs, TZDRIndexDefs* IndexDefs,
                   TZDRConstraintDefs* ConstraintDefs) override;
  void EmptyAllIndexes(Integer SessionID) override;
  void InitCursorLayout(TZDRCursor& Cursor) override;
  void CreateSequenceManager() override;
  void SetFieldDefs(const TZDRFieldDefs& Defs) override;
  void SetConstraintDefs(const TZDRConstraintDefs& Defs) override;
  void CreateAutoincSequences() override;
  Integer NewObjectID() override;
  bool IsDuplicateKey(Integer, Integer, const TZDRRecordID&, bool, const void*, const void*) override {
    return DuplicateKey;
  }
  // Rows change through the advanced table data; this table only stands
  // for the table-level work.
  bool InsertRecord(TZDRCursor&) override { return false; }
  bool DeleteRecord(TZDRCursor&) override { return false; }
  bool UpdateRecord(TZDRCursor&) override { return false; }
  bool IsForeignKeyViolated(TZDRCursor&, TZDRConstraintDefForeignKey&) override { return ForeignKeyViolated; }
  // Memory tables number their records by the first 32 bits alone.
  bool RecordIDsComparePageOnly() const override { return true; }
  bool RecordIDsCompareRowFirst() const override { return false; }

  // The created table's definitions, as its managers hold them.
  TZDRFieldDefs& Fields() { return *GetFieldDefs(); }
  TZDRIndexDefs& Indexes() { return *GetIndexDefs(); }
  TZDRConstraintDefs& Constraints() { return *GetConstraintDefs(); }
  managers_test::TTestRecordManager& Records() {
    return static_cast<managers_test::TTestRecordManager&>(*RecordManager);
  }

  TZDRMemoryPageManager PageManager;
  std::vector<std::string> Log;
  // What the index objects were asked: "<operation> <index name>".
  managers_test::TTestIndex::TScript IndexScript;
  // What the foreign-key side was asked: "check TABLE.NAME", "drop ...".
  std::vector<std::string> ForeignKeyLog;
  // A counterpart whose check (or drop) fails, as "TABLE.NAME".
  std::string FailingCheck;
  std::string FailingDrop;
  // The build of a new index walks the records, leaving the cursor at the
  // end, and then fails.
  bool IndexBuildFails = false;
  bool DuplicateKey = false;
  bool ForeignKeyViolated = false;
  Integer NextObjectID = 100;

protected:
  void ResolveForeignKeys(TZDRCursor&, TZDRReferencedTables&) override { Log.push_back("ResolveForeignKeys"); }
  void CheckCounterpartConstraint(TZDRAuxiliaryCursors& Cursors, const WideString& TableName,
                                  const WideString& Name) override;
  void DropCounterpartConstraint(TZDRAuxiliaryCursors& Cursors, const WideString& TableName,
                                 const WideString& Name) override;
  void RenameTableInReferences(TZDRCursor& Cursor, const WideString& OldName, const WideString& NewName) override;
};

std::string Narrow(const WideString& s);
