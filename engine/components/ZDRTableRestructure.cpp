// TZDRTable: the rebuild of a table (restructure and repair), the record-level
// repair, the import of any dataset, and adding foreign keys and dropping
// constraints of an existing table.
//
// A rebuild makes a new table beside the old one ("TEMP_TABLE_" + name + a
// unique suffix), copies every record into it and then puts it in the old
// table's place. The foreign keys of other tables that point at the old
// table are moved to the new one: each is added again under the temporary
// name "ZDRFKTNP_" + its name, pointing at the new table, and the storage
// takes the prefix off when a table connected to it is renamed. Because
// every rename strips the prefix from the connected tables' keys, the old
// keys are dropped before the first rename: otherwise the stripped copy
// would meet its original under one name.
//
// Until the new table has the old name the old table is never touched
// beyond losing those keys: it is renamed aside first, the new table takes
// its name, and only then is it deleted. A failure at any step puts back
// what the steps before it changed (the old table's name, the old keys) and
// removes the new table, so the data never lives only under a temporary
// name.
#include "engine/components/ZDRTable.h"

#include <exception>
#include <memory>
#include <vector>

#include "engine/components/DataSetCopy.h"
#include "engine/components/ZDRDefinitions.h"
#include "engine/foundations/EngineUtils.h"
#include "engine/foundations/ZDRException.h"
#include "engine/schema/MetaDefs.h"
#include "engine/sessions/LocalSession.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/FieldDefs.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

#include "engine/components/EngineCursor.h"

namespace {

using TRestructureStep = TZDRTable::TRebuildStep;

const WideString MovedKeyPrefix = u"ZDRFKTNP_";

bool SameTableName(const WideString& A, const WideString& B) { return ZDRWideUpperCase(A) == ZDRWideUpperCase(B); }

// The text a failure leaves in a log: an ordinary exception's message, or
// "Unknown error" for anything else.
AnsiString ReasonOf(const std::exception_ptr& Failure) {
  try {
    std::rethrow_exception(Failure);
  } catch (const Exception& e) {
    return e.Message();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown error";
  }
}

// A key of another table that points at the table being rebuilt.
struct TReferencingKey {
  WideString Table;
  // As it stands on that table: its name, its fields and rules, pointing at
  // the table being rebuilt.
  TZDRForeignKeyDef Original;
  // Dropped from the other table (to be added again when the rebuild gives
  // up).
  bool Dropped = false;
};

// One run of RebuildTable: the new table, the old one while it is aside and
// the keys of other tables that were moved.
class TTableRebuild {
public:
  TTableRebuild(TZDRTable& Table, bool Repair, AnsiString& Log, TZDRForeignKeyDefs* ForeignKeys,
                TZDRDatabase* DestDatabase)
      : FTable(Table),
        FRepair(Repair),
        FLog(Log),
        FForeignKeys(ForeignKeys),
        FDest(DestDatabase),
        FOperation(Repair ? "repair" : "restructure"),
        FTableName(Table.TableName()) {}

  bool Run();

private:
  bool Steps();
  // Puts the new table in the old one's place (the rebuild in the table's
  // own database).
  bool ReplaceTable();

  // Runs Work; a failure appends "<What> due to error" with its reason and
  // answers false.
  template <class TWork>
  bool Attempt(const AnsiString& What, TWork&& Work);
  void Append(const AnsiString& What, const AnsiString& Reason);
  void Fault(TRestructureStep Step) const {
    if (FTable.RebuildFaultHook) FTable.RebuildFaultHook(Step);
  }

  // A closed table component on this table's database and session.
  std::unique_ptr<TZDRTable> NewComponent(const WideString& Name) const;
  void MakeCopy();
  void TakeStructure();
  void CopyRecords();

  // Moves the keys of other tables that point here to the new table, under
  // the temporary names; remembers each in FKeys.
  void RecreateReferencingForeignKeys();
  void DropOldForeignKeys();
  void ChooseAsideName();
  void RenameAside();
  void RenameCopy();

  // The undo steps. Each ignores its own failures but leaves an entry for
  // any that would leave something behind.
  // Closes and deletes the new table with the foreign keys that tie it to
  // others (the moved keys too); every failure is ignored.
  void DropCopy() noexcept;
  void CloseSource() noexcept;
  // Gives Table the name Name again.
  void RenameBack(TZDRTable& Table, const WideString& Name);
  void PutBack() { RenameBack(*FOld, FTableName); }
  void RenameCopyBack() { RenameBack(*FNew, FCopyName); }
  void RestoreOldForeignKeys();

  TZDRTable& FTable;
  const bool FRepair;
  AnsiString& FLog;
  TZDRForeignKeyDefs* const FForeignKeys;
  TZDRDatabase* const FDest;
  const AnsiString FOperation;
  const WideString FTableName;
  AnsiString FLogBefore;
  bool FBound = false;
  std::unique_ptr<TZDRTable> FNew;
  WideString FCopyName;
  // The old table while it is aside, and its name there.
  std::unique_ptr<TZDRTable> FOld;
  WideString FAsideName;
  std::vector<std::unique_ptr<TReferencingKey>> FKeys;
};

bool TTableRebuild::Run() {
  const bool wasExclusive = FTable.Exclusive();
  FTable.SetExclusive(true);
  FLogBefore = FLog;
  FTable.SetRepairMode(FRepair);
  auto finish = [&]() noexcept {
    FTable.SetRepairMode(false);
    FNew.reset();
    FOld.reset();
    FTable.SetExclusive(wasExclusive);
    CloseSource();
    try {
      if (FBound) FTable.SetDBFlag(TZDRTable::dbfTableOperation, false);
    } catch (...) {
    }
  };
  bool result = false;
  try {
    result = Steps();
  } catch (...) {
    finish();
    throw;
  }
  finish();
  return result;
}

template <class TWork>
bool TTableRebuild::Attempt(const AnsiString& What, TWork&& Work) {
  try {
    Work();
    return true;
  } catch (...) {
    Append(What, ReasonOf(std::current_exception()));
    return false;
  }
}

void TTableRebuild::Append(const AnsiString& What, const AnsiString& Reason) {
  FLog += Format("Error - %s table '%s' failed. ", FOperation, WideToAnsi(FTableName)) + What + " due to error: \r\n" +
          Reason + "\r\n";
}

bool TTableRebuild::Steps() {
  if (!Attempt("Cannot create structure for new table", [&] {
        Fault(TRestructureStep::Structure);
        // The database stays bound for the whole run, so that its
        // transaction state can be asked and the table's opens and closes
        // do not reconnect.
        FTable.SetDBFlag(TZDRTable::dbfTableOperation, true);
        FBound = true;
        MakeCopy();
        TakeStructure();
      }))
    return false;
  if (!Attempt(Format("Cannot create temporary table '%s'", WideToAnsi(FNew->TableName())), [&] {
        Fault(TRestructureStep::CreateCopy);
        FNew->CreateTable();
        // A temporary table gets its name from the engine.
        FCopyName = FNew->TableName();
      }))
    return false;
  if (!Attempt(Format("Cannot open temporary table '%s'", WideToAnsi(FCopyName)), [&] {
        Fault(TRestructureStep::OpenCopy);
        FNew->Open();
      })) {
    DropCopy();
    return false;
  }
  if (!Attempt("Cannot open source table", [&] {
        Fault(TRestructureStep::OpenSource);
        FTable.Open();
      })) {
    CloseSource();
    DropCopy();
    return false;
  }
  if (FLog == FLogBefore && !Attempt("Cannot copy records to temporary table", [&] { CopyRecords(); })) {
    CloseSource();
    DropCopy();
    return false;
  }
  // A copy that logged anything gives up too.
  if (FLog != FLogBefore) {
    CloseSource();
    DropCopy();
    return false;
  }
  if (!Attempt("Cannot close temporary table", [&] {
        Fault(TRestructureStep::CloseCopy);
        FNew->Close();
      })) {
    CloseSource();
    DropCopy();
    return false;
  }
  if (FDest != nullptr) {
    CloseSource();
    return true;
  }
  return ReplaceTable();
}

bool TTableRebuild::ReplaceTable() {
  const AnsiString keysFailed = "Cannot recreate foreign keys referencing this table";
  // Read from the open table's constraints.
  if (!Attempt(keysFailed, [&] { RecreateReferencingForeignKeys(); })) {
    CloseSource();
    DropCopy();
    return false;
  }
  if (!Attempt(keysFailed, [&] {
        // The old keys' other halves are in this table, which must be
        // closed to drop them; nothing reads it any more.
        FTable.Close();
        DropOldForeignKeys();
      })) {
    DropCopy();
    RestoreOldForeignKeys();
    return false;
  }
  if (!Attempt("Cannot rename table aside", [&] { ChooseAsideName(); }) ||
      !Attempt(Format("Cannot rename table to '%s'", WideToAnsi(FAsideName)), [&] { RenameAside(); })) {
    DropCopy();
    RestoreOldForeignKeys();
    return false;
  }
  if (!Attempt(Format("Cannot rename temporary table '%s'", WideToAnsi(FCopyName)), [&] { RenameCopy(); })) {
    // The moved keys go with the copy before the old table takes its name
    // again: that rename would strip their temporary names.
    DropCopy();
    PutBack();
    RestoreOldForeignKeys();
    return false;
  }
  if (!Attempt("Cannot delete table", [&] {
        Fault(TRestructureStep::DeleteOld);
        FOld->DeleteTable(true);
      })) {
    RenameCopyBack();
    DropCopy();
    PutBack();
    RestoreOldForeignKeys();
    return false;
  }
  return true;
}

// ---- the new table -----------------------------------------------------------------

std::unique_ptr<TZDRTable> TTableRebuild::NewComponent(const WideString& Name) const {
  auto table = std::make_unique<TZDRTable>(nullptr);
  table->SetInMemory(FTable.InMemory());
  table->SetTemporary(FTable.Temporary());
  table->SetSessionName(FTable.SessionName());
  table->SetDatabaseName(FTable.DatabaseName());
  table->SetTableName(Name);
  return table;
}

void TTableRebuild::MakeCopy() {
  if (FDest == nullptr) {
    // The copy's renames and the old table's are refused inside a
    // transaction; found out at the end, the copy could not even be
    // dropped again.
    TZDRDatabase* database = FTable.Database();
    if (!FTable.InMemory() && !FTable.Temporary() && database != nullptr && database->InTransaction())
      throw EZDRException(11593, "Cannot perform this operation inside a transaction");
  }
  FNew = NewComponent(u"");
  if (FDest != nullptr) {
    FNew->SetSessionName(FDest->SessionName());
    FNew->SetDatabaseName(FDest->DatabaseName());
    FNew->SetTableName(FTableName);
  } else {
    do
      FNew->SetTableName(AnsiToWide(MakeUniqueName("TEMP_TABLE_" + WideToAnsi(FTableName) + "_")));
    while (FNew->Exists());
  }
  FCopyName = FNew->TableName();
  FNew->SetComment(FTable.Comment());
  FNew->FieldDefs().Clear();
  FNew->EngineIndexDefs().Clear();
}

void TTableRebuild::TakeStructure() {
  TZDRTable& copy = *FNew;
  if (FRepair) {
    // The table's own structure, read from it.
    FTable.Open();
    copy.AdvFieldDefs().Assign(FTable.AdvFieldDefs());
    TZDRDataSet::CopyIndexDefs(FTable.IndexDefs(), copy.IndexDefs());
    if (FDest != nullptr) {
      if (FForeignKeys != nullptr) FForeignKeys->Assign(FTable.ForeignKeyDefs());
      copy.ForeignKeyDefs().Clear();
    } else {
      copy.ForeignKeyDefs().Assign(FTable.ForeignKeyDefs());
      RenameForeignKeyReferences(FTableName, copy.TableName(), copy.ForeignKeyDefs());
    }
    FTable.Close();
    return;
  }
  copy.AdvFieldDefs().Assign(FTable.RestructureAdvFieldDefs());
  TZDRDataSet::CopyIndexDefs(FTable.RestructureIndexDefs(), copy.IndexDefs());
  copy.ForeignKeyDefs().Assign(FTable.RestructureForeignKeyDefs());
  RenameForeignKeyReferences(FTableName, copy.TableName(), copy.ForeignKeyDefs());
}

void TTableRebuild::CopyRecords() {
  WideString copyLog;
  Fault(TRestructureStep::CopyRecords);
  CopyDataSetToTable(FTable, *FNew, true, copyLog, FRepair ? tbopRepair : tbopRestructure);
  if (!copyLog.empty()) Append("Cannot copy data", WideToAnsi(copyLog));
}

// ---- the foreign keys of other tables ------------------------------------------------

void TTableRebuild::RecreateReferencingForeignKeys() {
  const TZDRConstraintDefs& constraints = FTable.ConstraintDefs();
  for (Integer i = 0; i < constraints.Count(); ++i) {
    const TZDRConstraintDef& constraint = *constraints.GetConstraint(i);
    if (constraint.ConstraintType() != ctForeignKeyAction) continue;
    const auto& action = static_cast<const TZDRConstraintDefForeignKeyAction&>(constraint);
    // A key of the table on itself moved with its structure.
    if (SameTableName(action.TableName, FTableName)) continue;
    std::unique_ptr<TZDRTable> other = NewComponent(action.TableName);
    other->SetExclusive(true);
    other->Open();
    const TZDRForeignKeyDef* found = other->ForeignKeyDefs().Find(action.KeyName);
    if (found == nullptr) throw EZDRException::CreateFmt(11581, u"Cannot find foreign key '%s'", action.KeyName);
    auto key = std::make_unique<TReferencingKey>();
    key->Table = action.TableName;
    key->Original.Assign(*found);
    key->Original.ReferencedTableName = FTableName;
    TZDRForeignKeyDef moved;
    moved.Fields = found->Fields;
    moved.ReferencedTableName = FCopyName;
    moved.MatchType = action.MatchType;
    moved.DeleteAction = action.DeleteAction;
    moved.UpdateAction = action.UpdateAction;
    moved.Name = MovedKeyPrefix + action.KeyName;
    other->Close();
    Fault(TRestructureStep::MoveForeignKeys);
    other->AddForeignKey(moved);
    FKeys.push_back(std::move(key));
  }
}

void TTableRebuild::DropOldForeignKeys() {
  for (const auto& key : FKeys) {
    std::unique_ptr<TZDRTable> other = NewComponent(key->Table);
    Fault(TRestructureStep::DropOldForeignKeys);
    other->DropConstraint(key->Original.Name, false);
    key->Dropped = true;
  }
}

void TTableRebuild::RestoreOldForeignKeys() {
  for (const auto& key : FKeys) {
    if (!key->Dropped) continue;
    try {
      NewComponent(key->Table)->AddForeignKey(key->Original);
      key->Dropped = false;
    } catch (...) {
      Append(Format("Cannot recreate foreign key '%s' of table '%s'", WideToAnsi(key->Original.Name),
                    WideToAnsi(key->Table)),
             ReasonOf(std::current_exception()));
    }
  }
}

// ---- the names -------------------------------------------------------------------

void TTableRebuild::ChooseAsideName() {
  FOld = NewComponent(FTableName);
  std::unique_ptr<TZDRTable> probe = NewComponent(u"");
  do
    probe->SetTableName(AnsiToWide(MakeUniqueName("OLD_TABLE_" + WideToAnsi(FTableName) + "_")));
  while (probe->Exists());
  FAsideName = probe->TableName();
}

void TTableRebuild::RenameAside() {
  Fault(TRestructureStep::RenameAside);
  FOld->RenameTable(FAsideName);
}

void TTableRebuild::RenameCopy() {
  Fault(TRestructureStep::RenameCopy);
  FNew->RenameTable(FTableName);
}

void TTableRebuild::RenameBack(TZDRTable& Table, const WideString& Name) {
  const WideString current = Table.TableName();
  try {
    Table.RenameTable(Name);
  } catch (...) {
    // The entry says where the table stays.
    Append(Format("Cannot rename table '%s' back to '%s'", WideToAnsi(current), WideToAnsi(Name)),
           ReasonOf(std::current_exception()));
  }
}

// ---- giving up -----------------------------------------------------------------------

void TTableRebuild::DropCopy() noexcept {
  try {
    if (FNew->Active()) FNew->Close();
  } catch (...) {
  }
  try {
    FNew->DeleteTable(true);
  } catch (...) {
  }
}

void TTableRebuild::CloseSource() noexcept {
  try {
    if (FTable.Active()) FTable.Close();
  } catch (...) {
  }
}

}  // namespace

// ---- TZDRTable --------------------------------------------------------------------------

bool TZDRTable::RestructureTable(AnsiString& Log) { return RebuildTable(false, Log, nullptr, nullptr); }

bool TZDRTable::RebuildTable(bool Repair, AnsiString& Log, TZDRForeignKeyDefs* ForeignKeys,
                             TZDRDatabase* DestDatabase) {
  CheckInactive();
  return TTableRebuild(*this, Repair, Log, ForeignKeys, DestDatabase).Run();
}

bool TZDRTable::RepairTable(AnsiString& Log, bool Deep, TZDRForeignKeyDefs* ForeignKeys, TZDRDatabase* DestDatabase) {
  if (!Deep) return RebuildTable(true, Log, ForeignKeys, DestDatabase);
  CheckInactive();
  CheckTableName();
  bool result = false;
  RunTableOperation(11166, [&](TZDRLocalCursor& cursor) {
    TZDRStorageSession* destination = nullptr;
    if (DestDatabase != nullptr) {
      destination = DestDatabase->EngineSession();
      // Without its session the repair would replace this table in place.
      if (destination == nullptr)
        throw EZDRException::CreateFmt(11592, "Error - destination database '%s' is not connected",
                                       DestDatabase->DatabaseName());
    }
    if (DestDatabase == nullptr && !InMemory() && !Temporary()) {
      // In place the repair can only drop the original when no foreign key
      // ties it to another table; found out after the copy took its name,
      // the original would stay behind under a name of the repair's.
      cursor.OpenTable(nullptr, nullptr, nullptr);
      cursor.LoadFieldDefs();
      const TZDRConstraintDefs* constraints = cursor.ConstraintDefs.get();
      const bool keyed =
          constraints != nullptr && (constraints->HasForeignKeys || constraints->HasForeignKeyActions);
      cursor.CloseTable();
      if (keyed)
        throw EZDRException::CreateFmt(
            11594, u"Error - table '%s' has foreign keys and can be repaired only into another database", FTableName);
    }
    std::unique_ptr<TZDRConstraintDefs> keys;
    if (ForeignKeys != nullptr && DestDatabase != nullptr) keys = std::make_unique<TZDRConstraintDefs>();
    WideString entries;
    try {
      result = cursor.RepairTable(entries, destination, keys.get());
    } catch (...) {
      Log += WideToAnsi(entries);
      throw;
    }
    Log += WideToAnsi(entries);
    if (keys != nullptr && keys->Count() > 0) ConstraintsToForeignKeyDefs(*keys, *ForeignKeys, true);
  });
  return result;
}

bool TZDRTable::ImportTable(TDataSet& Source, AnsiString& Log) {
  const AnsiString logBefore = Log;
  CheckInactive();
  ClearDefs();
  if (auto* engineSource = dynamic_cast<TZDRDataSet*>(&Source)) {
    CopyDefsFrom(*engineSource);
  } else {
    Source.FieldDefs().Update();
    TDefCollection::TInternalUpdate update(FieldDefs());
    FieldDefs().Assign(&Source.FieldDefs());
    for (Integer i = 0; i < FieldDefs().Count(); ++i) {
      TFieldDef* def = FieldDefs()[i];
      switch (def->DataType()) {
        case ftBCD:
          def->SetDataType(ftFloat);
          break;
        case ftString:
          def->SetDataType(ftFixedChar);
          break;
        case ftWideString:
          def->SetSize(def->Size() * 2);
          break;
        case ftOraBlob:
          def->SetDataType(ftBlob);
          break;
        case ftOraClob:
          def->SetDataType(ftMemo);
          break;
        default:
          break;
      }
    }
  }
  try {
    CreateTable();
  } catch (const Exception& e) {
    Log += Format("Error importing table. Cannot create table due to error: %s\r\n", e.Message());
    return false;
  }
  Open();
  if (FCursor == nullptr) throw EZDRException::CreateFmt(10259, "Nil pointer occured");
  WideString copyLog;
  try {
    CopyDataSetToTable(Source, *this, false, copyLog, tbopImport);
  } catch (const Exception& e) {
    // A source that cannot be read at all (closed, say) is one more entry.
    copyLog += AnsiToWide(e.Message());
  }
  if (!copyLog.empty())
    Log += Format("Error importing table. Cannot copy data due to error: %s\r\n", WideToAnsi(copyLog));
  // A temporary table outlives the close of the cursor that imported it
  // (the storage keeps it for KeepTable).
  if (Temporary()) {
    FCursor->Importing = true;
    FCursor->KeepTable = true;
  }
  Close();
  return Log == logBefore;
}

// ---- foreign keys and constraints --------------------------------------------------

void TZDRTable::PrepareOperationCursor(TZDRLocalCursor& Cursor) const {
  Cursor.Session = GetLocalSession();
  Cursor.TableName = FTableName;
  Cursor.Temporary = Temporary();
  Cursor.InMemory = InMemory();
  Cursor.ReadOnly = false;
  Cursor.Exclusive = true;
}

void TZDRTable::AddForeignKey(const TZDRForeignKeyDef& Def) {
  CheckInactive();
  SetDBFlag(dbfTableOperation, true);
  try {
    if (!Exists()) DatabaseErrorFmt("Table '%s' does not exist", {WideToAnsi(FTableName)}, this);
    std::unique_ptr<TZDRLocalCursor> cursor = NewCursor();
    if (cursor == nullptr) throw EZDRException::CreateFmt(11580, "Error - cannot create cursor");
    TZDRConstraintDefs constraints;
    TZDRConstraintDefForeignKey& key = *constraints.AddForeignKey();
    ForeignKeyDefToConstraint(Def, key);
    PrepareOperationCursor(*cursor);
    cursor->OpenTable(nullptr, nullptr, nullptr);
    cursor->LoadFieldDefs();
    cursor->AddForeignKey(&key);
  } catch (...) {
    SetDBFlag(dbfTableOperation, false);
    throw;
  }
  SetDBFlag(dbfTableOperation, false);
}

void TZDRTable::DropConstraint(const WideString& Name, bool Flag) {
  CheckInactive();
  SetDBFlag(dbfTableOperation, true);
  try {
    if (!Exists()) DatabaseErrorFmt("Table '%s' does not exist", {WideToAnsi(FTableName)}, this);
    std::unique_ptr<TZDRLocalCursor> cursor = NewCursor();
    if (cursor == nullptr) throw EZDRException::CreateFmt(11579, "Error - cannot create cursor");
    PrepareOperationCursor(*cursor);
    cursor->OpenTable(nullptr, nullptr, nullptr);
    cursor->DropConstraint(Name, Flag, false);
  } catch (...) {
    SetDBFlag(dbfTableOperation, false);
    throw;
  }
  SetDBFlag(dbfTableOperation, false);
}
