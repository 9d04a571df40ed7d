// A session and a cursor that do nothing of their own: every abstract
// operation answers a neutral value (not connected, no records, no tables),
// so that a test double overrides only what its test watches.
#pragma once

#include <array>

#include "engine/foundations/EngineUtils.h"
#include "engine/storage/table/BaseSession.h"
#include "engine/storage/table/Cursor.h"
#include "engine/schema/MetaDefs.h"

// Base is TZDRBaseSession or a session class of the engine that is still
// abstract.
template <class Base = TZDRBaseSession>
class TStubSessionOf : public Base {
public:
  // Stays false even after SetConnected(true), since that call keeps nothing; a double for code
  // that first checks the connection has to override this as well.
  bool IsConnected() override { return false; }
  void SetConnected(bool) override {}
  void FlushDatabase() override {}
  Double GetFormatVersion() override { return 0; }
  // Both counters stay at 0, so code that compares two readings to notice a change sees none.
  Cardinal GetSpaceCounter1() override { return 0; }
  Cardinal GetSpaceCounter2() override { return 0; }
  bool IsDatabaseEncrypted() override { return false; }
  bool IsPasswordNeeded() override { return false; }
  bool CheckPassword() override { return false; }
  bool DatabaseExists() override { return false; }
  // The output lists and stamps here are neither filled nor cleared: a list passed in with two
  // names comes back with those two, so a caller must start from an empty one to see an empty
  // database.
  void GetTableNames(TZDRWideStringList&) override {}
  void GetTablesInfo(bool, TZDRTableInfoArray&) override {}
  void GetTableInfo(const WideString&, TZDRTableChangeStamp&) override {}
  bool TableExists(const WideString&) override { return false; }
  void GetDatabaseScript(const std::array<bool, 9>&, WideString&) override {}
  void SaveDatabaseToStream(TStream&) override {}
  void LoadDatabaseFromStream(TStream&, Byte, Byte, Integer) override {}
  void AppendDatabaseToFile(const AnsiString&, const AnsiString&) override {}
  void DeleteDatabase() override {}
  bool IsValidDatabaseFile() override { return false; }
  // StartTransaction sets no state, so this is false between StartTransaction and Commit too; a
  // double that watches transactions must keep its own flag.
  bool InTransaction() override { return false; }
  void StartTransaction() override {}
  void Commit(bool) override {}
  void Rollback() override {}
  void CreateStoredFunction(const WideString&) override {}
  // The pointer comes by reference and is not moved from, so the function object still belongs to
  // the caller afterwards.
  void AddStoredFunction(std::unique_ptr<TZDRStoredFunction>&, const WideString&) override {}
  void ParseStoredFunction(TZDRLexer&, const TToken&, WideString&, std::unique_ptr<TZDRStoredFunction>&) override {}
  void DropStoredFunction(const WideString&) override {}
  void AlterStoredFunction(const WideString&, const WideString&) override {}
  void RenameStoredFunction(const WideString&, const WideString&) override {}
  bool ExecuteStoredFunction(const WideString&, TZDRSQLParams*, TZDRVariant*) override { return false; }
  void GetStoredFunctionScript(const WideString&, WideString&) override {}
  TZDRStoredFunction* FindStoredFunction(TZDRLexer&, std::unique_ptr<TZDRExpressions>&, const TToken&,
                                         TZDRStoredFunction*) override {
    return nullptr;
  }
  void GetStoredFunctionNames(TStrings*, TStrings*, bool) override {}
  void GetStoredFunctionNameLists(TZDRWideStringList*, TZDRWideStringList*, bool) override {}
  void AppendStoredFunctionScripts(WideString&) override {}
  void Release() override {}
};

using TStubSession = TStubSessionOf<>;

// None of the overrides throws or writes an inherited field, so whatever a test puts into the base
// class's fields stays there until the test or base class code changes it.
class TStubCursor : public TZDRCursor {
public:
  void CreateTable(TZDRFieldDefs*, TZDRIndexDefs*, TZDRConstraintDefs*) override {}
  void DeleteTable(bool) override {}
  void EmptyTable() override {}
  void RenameTable(const WideString&) override {}
  // Answers success with the log untouched, so a caller takes its path for a repaired table
  // although nothing was done.
  bool RepairTable(WideString&, TZDRStorageSession*, TZDRConstraintDefs*) override { return true; }
  void AddForeignKey(TZDRConstraintDef*) override {}
  void DropConstraint(const WideString&, bool, bool) override {}
  void LoadTableFromStream(TStream&) override {}
  void SaveTableToStream(TStream&, bool, Byte, Byte, Integer, bool) override {}
  void GetTableScript(const std::array<bool, 8>&, WideString&) override {}
  void LoadFieldDefs() override {}
  void OpenTable(TZDRFieldDefs*, TZDRIndexDefs*, TZDRConstraintDefs*) override {}
  void CloseTable() override {}
  void AddIndex(TZDRIndexDef*) override {}
  void DeleteIndex(const WideString&) override {}
  void DeleteAllIndexes() override {}
  void FindIndexForFields(const TZDRWideStringList*, const TZDRWideStringList*, const TZDRWideStringList*,
                          WideString&) override {}
  // These two read the inherited fields instead of giving a constant: a test picks the kind of
  // table by setting Temporary or InMemory, without a further override.
  bool IsTemporaryTable() override { return Temporary; }
  bool IsInMemoryTable() override { return InMemory; }
  // True although GetRecordCount gives 0 and GetRecord fails, so it is no sign that a row was
  // read.
  bool IsCurrentRecordValid() override { return true; }
  Int64 GetRecordCount() override { return 0; }
  // An error rather than grOK: a loop that runs while the result is grOK ends before its first
  // pass.
  Integer GetRecord(Byte) override { return ZDRGetResult::grError; }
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
  // No stream is made, so a test whose code reads or writes a BLOB must override this before the
  // result is used.
  TStream* OpenBLOB(Byte, Integer, Byte) override { return nullptr; }
  void CloseBLOB(Integer) override {}
  void CloseBLOBs(bool) override {}
  Int64 GetLastAutoIncValue(Integer) override { return 0; }
  void SetAutoIncValue(Integer, Int64) override {}
  void GetTableInfo(TZDRTableChangeStamp&) override {}
  // Locks are not counted, so an UnlockTable without its LockTable passes unnoticed.
  void LockTable(Byte) override {}
  void UnlockTable(Byte) override {}

};
