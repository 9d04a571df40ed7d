// A small database of test tables joined by foreign keys, and the cursor the
// table data opens on them as its auxiliary cursors: it finds the table by
// name in its session's database data, as the session layer's cursor does.
#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/foundations/WideStringList.h"
#include "engine/foundations/ZDRException.h"
#include "engine/schema/MetaDefs.h"
#include "engine/storage/table/AuxiliaryCursor.h"
#include "engine/storage/table/ConstraintManager.h"
#include "engine/storage/table/DatabaseData.h"
#include "engine/storage/table/RecordManager.h"
#include "engine/values/ZDRVariant.h"
#include "tests/engine/storage/table/TestDatabaseData.h"
#include "tests/engine/storage/table/TestSession.h"
#include "tests/engine/storage/table/TestTable.h"

namespace fk_test {

using TValue = std::optional<Integer>;
using TRow = std::vector<TValue>;
inline constexpr TValue Null = std::nullopt;

// An index object whose key comparison is real: integer columns, a null
// before any value.
class TKeyIndex : public managers_test::TTestIndex {
public:
  using TTestIndex::TTestIndex;
  Integer CompareRecordKeys(const void* A, const void* B, Integer ColumnCount) override {
    const TZDRFieldDefs& fields = *TableData->GetFieldDefs();
    if (ColumnCount <= 0 || ColumnCount > IndexDef->GetColumnCount()) ColumnCount = IndexDef->GetColumnCount();
    for (Integer i = 0; i < ColumnCount; ++i) {
      const Integer no = fields.IndexOfName(IndexDef->GetColumn(i).FieldName);
      const bool nullA = IsRecordFieldNull(no, A), nullB = IsRecordFieldNull(no, B);
      if (nullA || nullB) {
        if (nullA != nullB) return nullA ? -1 : 1;
        continue;
      }
      Integer a, b;
      const Integer offset = fields.GetFieldDef(no)->BufferOffset;
      std::memcpy(&a, static_cast<const Byte*>(A) + offset, sizeof a);
      std::memcpy(&b, static_cast<const Byte*>(B) + offset, sizeof b);
      if (a != b) return a < b ? -1 : 1;
    }
    return 0;
  }
};

// A test table with the real foreign-key operations of the table data.
class TFKTestTable : public TStorageTestTable {
public:
  explicit TFKTestTable(TZDRDatabaseData* Db) : TStorageTestTable(Db) {
    IndexFactory = [this](TZDRBaseIndexManager& Manager) { return std::make_unique<TKeyIndex>(&Manager, IndexScript); };
  }
  void CreateRecordManager() override {
    auto records = std::make_unique<managers_test::TOrderedRecordManager>();
    records->RecordSize = GetRecordSize();
    RecordManager = std::move(records);
  }
  void SaveStructure(Integer SessionID) override {
    ForeignKeyLog.push_back("save structure " + std::to_string(SessionID));
  }
  void FlushChanges(Integer ChangeCount, Integer Reason, Integer StructureChangeCount) override {
    ForeignKeyLog.push_back("flush " + std::to_string(Reason));
    TStorageTestTable::FlushChanges(ChangeCount, Reason, StructureChangeCount);
  }

  // The stored rows, integer fields, in the order they were stored.
  std::vector<TRow> StoredRows() {
    std::vector<TRow> rows;
    const TZDRFieldDefs& fields = Fields();
    for (const auto& [id, bytes] : static_cast<managers_test::TOrderedRecordManager&>(*RecordManager).Rows) {
      TRow row;
      for (Integer i = 0; i < fields.Count(); ++i) {
        if (IsRecordFieldNull(i, bytes.data())) {
          row.push_back(Null);
          continue;
        }
        Integer v;
        std::memcpy(&v, bytes.data() + fields.GetFieldDef(i)->BufferOffset, sizeof v);
        row.push_back(v);
      }
      rows.push_back(row);
    }
    return rows;
  }
  // Stores a row of integer fields directly; answers its record id.
  TZDRRecordID Store(const TRow& Row) {
    std::vector<Byte> buffer = RowBuffer(Row);
    TZDRRecordID id;
    RecordManager->InsertRecord(buffer.data(), id, 1);
    return id;
  }
  std::vector<Byte> RowBuffer(const TRow& Row) {
    const TZDRFieldDefs& fields = Fields();
    std::vector<Byte> buffer = managers_test::NullRecord(fields);
    buffer.resize(buffer.size() + 16, 0);  // room for a cursor's record id and state
    for (size_t i = 0; i < Row.size(); ++i) {
      if (!Row[i]) continue;
      const Integer v = *Row[i];
      std::memcpy(buffer.data() + fields.GetFieldDef(static_cast<Integer>(i))->BufferOffset, &v, sizeof v);
      SetRecordFieldNull(static_cast<Integer>(i), false, buffer.data());
    }
    return buffer;
  }
  const TZDRConstraintDefForeignKeyAction* Key(const char16_t* Name) {
    const Integer at = Constraints().IndexOfName(Name);
    return at < 0 ? nullptr : static_cast<TZDRConstraintDefForeignKeyAction*>(Constraints().GetConstraint(at));
  }
  std::vector<std::string> ConstraintNames() {
    std::vector<std::string> names;
    for (Integer i = 0; i < Constraints().Count(); ++i) names.push_back(Narrow(Constraints().GetConstraint(i)->Name));
    return names;
  }

  bool IsForeignKeyViolated(TZDRCursor& Cursor, TZDRConstraintDefForeignKey& Key) override {
    return TZDRTableData::IsForeignKeyViolated(Cursor, Key);
  }

  using TZDRTableData::DropCounterpartConstraint;
  using TZDRTableData::CheckCounterpartConstraint;

protected:
  void ResolveForeignKeys(TZDRCursor& Cursor, TZDRReferencedTables& Referenced) override {
    TZDRTableData::ResolveForeignKeys(Cursor, Referenced);
  }
  void CheckCounterpartConstraint(TZDRAuxiliaryCursors& Cursors, const WideString& TableName,
                                  const WideString& Name) override {
    TZDRTableData::CheckCounterpartConstraint(Cursors, TableName, Name);
  }
  void DropCounterpartConstraint(TZDRAuxiliaryCursors& Cursors, const WideString& TableName,
                                 const WideString& Name) override {
    TZDRTableData::DropCounterpartConstraint(Cursors, TableName, Name);
  }
  void RenameTableInReferences(TZDRCursor& Cursor, const WideString& OldName, const WideString& NewName) override {
    TZDRTableData::RenameTableInReferences(Cursor, OldName, NewName);
  }
};

// What the test cursors were asked, shared by all of them.
struct TCursorLog {
  std::vector<std::string> Entries;  // "open T x", "open T s", "close T", "drop T.NAME"
  Integer Made = 0;                  // cursors made by the factory
  Integer Live = 0;                  // cursors not yet freed
  std::string FailOpen;              // a table whose opening fails
  // Where the cursors find their tables; unset, in their session's database.
  std::function<TZDRTableData*(const WideString&)> FindTable;
};

// The session layer's cursor as far as the foreign keys reach it: opening
// attaches it to the table of its name (an exclusive opening is refused
// while a cursor of another session is attached, a shared one while another
// session holds the table exclusively), refreshing copies the table's
// definitions, dropping a constraint goes to the table data.
class TFKTestCursor : public TStorageTestCursor {
public:
  TFKTestCursor(TStorageTestSession* Session, TCursorLog* Log, const WideString& Table = u"")
      : TStorageTestCursor(Session, Table), FLog(Log) {
    if (FLog) ++FLog->Live;
  }
  ~TFKTestCursor() override {
    if (TableData != nullptr) TableData->DetachCursor(this);
    if (FLog) --FLog->Live;
  }

  void OpenTable(TZDRFieldDefs*, TZDRIndexDefs*, TZDRConstraintDefs*) override {
    Note("open " + Narrow(TableName) + (Exclusive ? " x" : " s"));
    if (FLog && FLog->FailOpen == Narrow(TableName)) throw EZDRException(99101, "cannot open the table");
    TZDRTableData* table = FLog && FLog->FindTable ? FLog->FindTable(TableName)
                           : Session && Session->DatabaseData ? Session->DatabaseData->FindTableDataByName(TableName)
                                                              : nullptr;
    if (table == nullptr) throw EZDRException::CreateFmt(10154, "Table not found, table name = %s", TableName);
    for (TZDRCursor* other : table->Cursors())
      if (other->Session != Session && (Exclusive || other->Exclusive))
        throw EZDRException::CreateFmt(99102, "table %s is in use by another session", TableName);
    TableData = table;
    table->AttachCursor(this);
    ComputeRecordSizes();
  }
  void CloseTable() override {
    Note("close " + Narrow(TableName));
    if (TableData != nullptr) TableData->DetachCursor(this);
    TableData = nullptr;
  }
  void RefreshDefs() override {
    ++Refreshes;
    if (TableData == nullptr) return;
    FieldDefs = std::make_unique<TZDRFieldDefs>();
    FieldDefs->Assign(*TableData->GetFieldDefs());
    IndexDefs = std::make_unique<TZDRIndexDefs>();
    if (TableData->GetIndexDefs()) IndexDefs->Assign(*TableData->GetIndexDefs());
    ConstraintDefs = std::make_unique<TZDRConstraintDefs>();
    if (TableData->GetConstraintDefs()) ConstraintDefs->Assign(*TableData->GetConstraintDefs());
    ComputeRecordSizes();
  }
  void DropConstraint(const WideString& Name, bool Force, bool CounterpartDone) override {
    Note("drop " + Narrow(TableName) + "." + Narrow(Name));
    if (TableData == nullptr) throw EZDRException::CreateFmt(11484, "Table not found, table name = %s", TableName);
    if (!Exclusive)
      throw EZDRException::CreateFmt(11486, "Error - table '%s' is not opened in exclusive mode", TableName);
    TableData->DropConstraint(*this, Name, CounterpartDone, Force);
  }

  Integer GetRecord(Byte Mode) override { return TableData->GetRecord(*this, Mode); }
  Int64 GetRecordCount() override { return TableData->GetRecordCount(*this, false); }
  // The row layer's bulk operations over the cursor's view.
  void DeleteAllRecords() override {
    Note("delete all " + Narrow(TableName));
    TableData->DeleteRecords(*this);
  }
  void UpdateRecordValues(const TZDRWideStringList* Names, const TZDRVariantArray& Values, bool Skip) override {
    Note("update all " + Narrow(TableName) + (Skip ? " skipping foreign keys" : ""));
    TableData->UpdateRecords(*this, Names, Skip, static_cast<Integer>(Values.size()) - 1, Values);
  }

private:
  void Note(const std::string& Entry) {
    if (FLog) FLog->Entries.push_back(Entry);
  }
  TCursorLog* FLog;
};

// A key of Table's list: columns of this table referring to Referenced.
inline TZDRConstraintDefForeignKey* AddKey(TZDRConstraintDefs& Defs, const char16_t* Name, const char16_t* Referenced,
                                           std::initializer_list<const char16_t*> Columns,
                                           Byte DeleteAction = raRestrict, Byte UpdateAction = raRestrict,
                                           Byte MatchType = mtSimple) {
  TZDRConstraintDefForeignKey* key = Defs.AddForeignKey();
  key->Name = Name;
  key->TableName = Referenced;
  for (const char16_t* c : Columns) key->Columns.push_back({c, -1});
  key->DeleteAction = DeleteAction;
  key->UpdateAction = UpdateAction;
  key->MatchType = MatchType;
  return key;
}

// The database: tables of integer fields, a session on it and the factory
// of auxiliary cursors, registered for the lifetime of the database.
class TFKTestDatabase {
public:
  TFKTestDatabase() : Db(true), Session(1) {
    Session.DatabaseData = &Db;
    SetAuxiliaryCursorFactory([this](TZDRStorageSession* S, bool) {
      ++Log.Made;
      return std::make_unique<TFKTestCursor>(AsTestSession(static_cast<TStorageTestSession*>(S)), &Log);
    });
  }
  ~TFKTestDatabase() {
    SetAuxiliaryCursorFactory(nullptr);
    // The session would disconnect from (and free) a database it ends with.
    Session.DatabaseData = nullptr;
  }
  TFKTestDatabase(const TFKTestDatabase&) = delete;
  TFKTestDatabase& operator=(const TFKTestDatabase&) = delete;

  // A table of integer fields (or of Types, field by field); the first Key
  // fields form the primary index "<Name>_PK" and its primary-key constraint
  // of the same name, first in the list; Keys are its other constraints.
  TFKTestTable& MakeTable(const WideString& Name, std::initializer_list<const char16_t*> Fields, Integer Key,
                          const TZDRConstraintDefs* Keys = nullptr, const std::vector<Byte>& Types = {}) {
    TZDRFieldDefs fields;
    Integer id = 1;
    for (const char16_t* f : Fields) {
      const size_t at = static_cast<size_t>(id - 1);
      managers_test::AddField(fields, f, at < Types.size() ? Types[at] : Byte(aftInteger), id, 10);
      ++id;
    }
    TZDRIndexDefs indexes;
    TZDRConstraintDefs constraints;
    if (Keys) constraints.Assign(*Keys);
    if (Key > 0) {
      TZDRIndexDef* primary = indexes.Add();
      primary->Name = Name + u"_PK";
      primary->Primary = primary->Unique = true;
      Integer i = 0;
      for (const char16_t* f : Fields)
        if (i++ < Key) primary->Columns.push_back({f, false, false});
      MakeKeyConstraint(*primary, constraints);
      constraints.Move(constraints.Count() - 1, 0);
    }
    auto table = std::make_unique<TFKTestTable>(&Db);
    TFKTestCursor cursor(&Session, nullptr, Name);
    table->CreateTable(&cursor, &fields, &indexes, &constraints);
    Db.AddTableData(table.get());
    return *table.release();
  }
  TFKTestTable& Table(const WideString& Name) { return static_cast<TFKTestTable&>(*Db.FindTableDataByName(Name)); }

  TStorageTestDatabaseData Db;  // owns the tables
  TStorageTestSession Session;
  TCursorLog Log;
};

}  // namespace fk_test
