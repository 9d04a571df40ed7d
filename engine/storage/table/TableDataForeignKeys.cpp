// The foreign keys of a table data: making, checking, renaming and dropping
// the pairs of key and action record, the check of a row's key and the
// referential actions that follow a change of a referenced row.
#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "engine/foundations/DataTypes.h"
#include "engine/foundations/EngineMessages.h"
#include "engine/foundations/WideStringList.h"
#include "engine/foundations/ZDRException.h"
#include "engine/storage/table/Cursor.h"
#include "engine/storage/table/StorageSession.h"
#include "engine/schema/MetaDefs.h"
#include "engine/values/Casts.h"
#include "engine/storage/table/ExpressionServices.h"
#include "engine/values/ZDRVariant.h"
#include "engine/storage/table/AuxiliaryCursor.h"
#include "engine/storage/table/ConstraintManager.h"
#include "engine/storage/table/TableData.h"

namespace {

// Must stay in upper case: IsTemporaryName folds only the name it is given and compares the result
// with this constant as it stands.
const WideString TemporaryPrefix = u"ZDRFKTNP_";

WideString FkUpper(const WideString& s) { return ZDRWideUpperCase(s); }

// Both halves of a pair count here: the key in the referencing table and the action record in the
// referenced one. Code that needs just one half tests ConstraintType itself.
bool IsForeignKeyKind(const TZDRConstraintDef& Def) {
  return Def.ConstraintType() == ctForeignKey || Def.ConstraintType() == ctForeignKeyAction;
}

// Unchecked cast, so the caller must have tested the kind with IsForeignKeyKind first. It is used
// for plain keys as well as action records; callers read or write only Name, TableName and KeyName
// through it.
TZDRConstraintDefForeignKeyAction& AsForeignKey(TZDRConstraintDef& Def) {
  return static_cast<TZDRConstraintDefForeignKeyAction&>(Def);
}

bool SameTableName(const WideString& A, const WideString& B) { return FkUpper(A) == FkUpper(B); }

// The match ignores case, so "zdrfktnp_Orders" counts as temporary too. The size test comes first,
// so a shorter name is turned down without being compared.
bool IsTemporaryName(const WideString& Name) {
  return Name.size() >= TemporaryPrefix.size() && FkUpper(Name.substr(0, TemporaryPrefix.size())) == TemporaryPrefix;
}

// A temporary name without anything behind the prefix names nothing.
void CheckTemporaryName(const WideString& Name) {
  // IsTemporaryName already guarantees at least the nine characters of the prefix, so the size
  // test catches exactly the bare prefix. Stripping that one would leave an empty constraint name.
  if (IsTemporaryName(Name) && Name.size() <= TemporaryPrefix.size())
    throw EZDRException::CreateFmt(11585, "Invalid foreign key tempoaray name = %s", Name);
}

// "ZDRFKTNP_Orders" gives "Orders", and a name without the prefix comes back unchanged, so it can
// be applied to names that were never temporary. Only one prefix is taken off, and the bare prefix
// raises 11585.
WideString StripTemporaryPrefix(const WideString& Name) {
  CheckTemporaryName(Name);
  return IsTemporaryName(Name) ? Name.substr(TemporaryPrefix.size()) : Name;
}

// Every foreign-key name of the list that a rename would strip must be
// strippable: checked before anything is renamed.
void CheckTemporaryNames(const TZDRConstraintDefs* Defs) {
  // A null list is accepted and holds nothing to check, which lets RenameTableInReferences pass
  // GetConstraintDefs() straight in.
  for (Integer i = 0; Defs != nullptr && i < Defs->Count(); ++i) {
    TZDRConstraintDef& def = *Defs->GetConstraint(i);
    if (!IsForeignKeyKind(def)) continue;
    CheckTemporaryName(def.Name);
    // The name of the other half is stripped by the rename as well, so it has to pass the same
    // test.
    CheckTemporaryName(AsForeignKey(def).KeyName);
  }
}

TZDRConstraintDefs& ConstraintsOf(TZDRTableData& Table) {
  TZDRConstraintDefs* defs = Table.GetConstraintDefs();
  if (defs == nullptr) throw std::logic_error("table data has no constraint manager");
  return *defs;
}

}  // namespace

// ---- validation -----------------------------------------------------------------

void TZDRTableData::ValidateForeignKeyDef(const TZDRConstraintDefForeignKey& ForeignKeyDef,
                                          TZDRCursor& ReferencedCursor, bool SelfReference) {
  // For a self reference the cursor is not consulted at all; the table's own definitions serve as
  // the referenced side.
  TZDRTableData* referenced = SelfReference ? this : ReferencedCursor.TableData;
  if (referenced == nullptr) throw std::logic_error("the referenced cursor has no table data");
  const WideString& key = ForeignKeyDef.Name;
  const WideString& other = ForeignKeyDef.TableName;
  const TZDRIndexDefs* indexes = referenced->GetIndexDefs();
  const TZDRIndexDef* primary = indexes != nullptr ? indexes->GetPrimaryIndex() : nullptr;
  if (primary == nullptr)
    throw EZDRException::CreateFmt(
        11442, "Invalid foreign key '%s' definition in table '%s' - referenced table '%s' has no primary key", key,
        FTableName, other);
  // The counts must be equal here: a two-column key against a three-column primary key is refused
  // with 11443. The later row checks, through ReferencedPrimaryKey, refuse only a primary key with
  // fewer columns than the key.
  if (primary->GetColumnCount() != static_cast<Integer>(ForeignKeyDef.Columns.size()))
    throw EZDRException::CreateFmt(11443,
                                   "Invalid foreign key '%s' definition in table '%s' - referenced table '%s' has "
                                   "primary key that does not correspond foreign key by number of fields",
                                   key, FTableName, other);
  const TZDRFieldDefs* fields = GetFieldDefs();
  const TZDRFieldDefs* referencedFields = referenced->GetFieldDefs();
  // Columns pair up by position, not by name: a key (A, B) on a primary key (X, Y) compares A with
  // X and B with Y. The order of the columns in the definition therefore decides what refers to
  // what.
  for (Integer i = 0; i < primary->GetColumnCount(); ++i) {
    const WideString& name = ForeignKeyDef.Columns[static_cast<size_t>(i)].Name;
    const TZDRFieldDef* field = fields != nullptr ? fields->GetFieldDefByName(name) : nullptr;
    if (field == nullptr)
      throw EZDRException::CreateFmt(
          11444, "Invalid foreign key '%s' definition in table '%s' - field '%s' does not exist", key, FTableName,
          name);
    const WideString& primaryName = primary->GetColumn(i).FieldName;
    const TZDRFieldDef* primaryField =
        referencedFields != nullptr ? referencedFields->GetFieldDefByName(primaryName) : nullptr;
    if (primaryField == nullptr)
      throw EZDRException::CreateFmt(11445,
                                     "Invalid foreign key '%s' definition in table '%s' - primary key field '%s' "
                                     "does not exist in referenced table '%s'",
                                     key, FTableName, primaryName, other);
    // The two types need not be the same. It is enough that GetCastResultType finds a result for
    // the pair and that both fields are scalar.
    if (GetCastResultType(field->DataType, primaryField->DataType) == 0 ||
        !IsScalarAdvancedType(field->FieldType) || !IsScalarAdvancedType(primaryField->FieldType))
      throw EZDRException::CreateFmt(11446,
                                     "Invalid foreign key '%s' definition in table '%s' - types of foreign key "
                                     "field '%s' and primary key field '%s' of the referenced table '%s' mismatches",
                                     key, FTableName, name, primaryName, other);
  }
}

// ---- making the pairs -----------------------------------------------------------

TZDRConstraintDefForeignKeyAction* TZDRTableData::AddForeignKeyAction(TZDRCursor& /*Cursor*/,
                                                                     const TZDRConstraintDefForeignKey& ForeignKeyDef,
                                                                     Integer ID, const WideString& ReferencingTable) {
  // Puts only the definition of the action record into this table's constraint list and marks the
  // structure as changed; nothing is saved here. The callers in this file name the base class
  // explicitly to get just this much.
  if (!ConstraintManager) throw std::logic_error("table data has no constraint manager");
  TZDRConstraintDefForeignKeyAction* action =
      ConstraintManager->AddForeignKeyAction(ForeignKeyDef, ReferencingTable, ID);
  if (action == nullptr) throw EZDRException(11875, SNilPointer);
  ConstraintManager->NoConstraints = false;
  StructureChanged(topAddForeignKey);
  return action;
}

// The opened tables and the list of added records last for this one call. A caller that goes on to
// PublishReferencedTables needs a TZDRReferencedTables of its own and calls AddForeignKeyTo.
void TZDRTableData::AddForeignKey(TZDRCursor& Cursor, TZDRConstraintDefForeignKey& ForeignKeyDef) {
  TZDRReferencedTables referenced(Cursor.Session, Cursor.InMemory);
  AddForeignKeyTo(Cursor, ForeignKeyDef, referenced);
}

// All checks come before the first change: the free name, the columns, the referenced primary key
// and the rows already stored. ForeignKeyDef is filled in on the way with its column ids, its own
// object id and the name and id of its action record, so the caller sees the finished definition.
void TZDRTableData::AddForeignKeyTo(TZDRCursor& Cursor, TZDRConstraintDefForeignKey& ForeignKeyDef,
                                    TZDRReferencedTables& Referenced) {
  // A key on the table itself works through the caller's cursor and this object. The table is then
  // not opened through Referenced.Cursors, so PublishReferencedTables does not save it.
  const bool self = SameTableName(ForeignKeyDef.TableName, FTableName);
  TZDRCursor& referencedCursor = self ? Cursor : Referenced.Cursors.Open(ForeignKeyDef.TableName).Cursor();
  TZDRTableData& referenced = self ? *this : *referencedCursor.TableData;

  TZDRConstraintDefs& constraints = ConstraintsOf(*this);
  if (constraints.IndexOfName(ForeignKeyDef.Name) >= 0)
    throw EZDRException::CreateFmt(
        11588, "Cannot create foreign key '%s' in table '%s' - constraint with such name already exists",
        ForeignKeyDef.Name, FTableName);
  const TZDRFieldDefs* fields = GetFieldDefs();
  for (TZDRConstraintColumn& column : ForeignKeyDef.Columns) {
    const TZDRFieldDef* field = fields != nullptr ? fields->GetFieldDefByName(column.Name) : nullptr;
    if (field == nullptr)
      throw EZDRException::CreateFmt(11587, "Cannot create foreign key '%s' - column '%s' does not exist in table '%s'",
                                     ForeignKeyDef.Name, column.Name, FTableName);
    // The row check finds key columns by this id and not by name, so the ids must be set before
    // CheckExistingRows runs.
    column.ID = field->ObjectID;
  }
  // Comes before the row check, which builds its search condition from the primary key and the
  // column pairs accepted here.
  ValidateForeignKeyDef(ForeignKeyDef, referencedCursor, self);
  CheckExistingRows(Cursor, ForeignKeyDef, referenced, referencedCursor);

  // The key's object id comes first, so that the action record names the
  // key by the id it will have here.
  ForeignKeyDef.ObjectID = NewObjectID();
  // As at table creation, the referenced table's definitions alone take the
  // record; the caller writes it with this table's key.
  TZDRConstraintDefForeignKeyAction* action =
      referenced.TZDRTableData::AddForeignKeyAction(referencedCursor, ForeignKeyDef, -1, FTableName);
  // Noted before the key itself is added, so that a failure in the steps below can find the record
  // by name and take it out again.
  Referenced.Added.push_back({&referenced, action->Name});
  try {
    // The link runs both ways: the action record was made from the key, and the key now takes the
    // record's name and id. Dropping either half later finds the other one through KeyName.
    ForeignKeyDef.KeyName = action->Name;
    ForeignKeyDef.KeyID = action->ObjectID;
    constraints.AddForeignKey()->Assign(ForeignKeyDef);
  } catch (...) {
    // This withdraws every record listed in Referenced, also those of keys added earlier through
    // the same set, and not just the one made above.
    WithdrawForeignKeyActions(Referenced);
    throw;
  }
  ConstraintManager->NoConstraints = false;
  StructureChanged(topNone);
  FChangeStamp.LastOperation = topAddForeignKey;
}

// Works in three passes over the keys already in the constraint list: open the referenced tables,
// validate all keys, then hand out the action records. With two keys of which the second is
// invalid, the first one's table has not been given a record when the error is raised.
void TZDRTableData::ResolveForeignKeys(TZDRCursor& Cursor, TZDRReferencedTables& Referenced) {
  TZDRConstraintDefs& constraints = ConstraintsOf(*this);
  struct TKey {
    TZDRConstraintDefForeignKey* Key;
    TZDRCursor* ReferencedCursor;  // nullptr: this table
  };
  // The keys are collected before any record is made, because a key of the table on itself adds
  // its action record to the very list being read here.
  std::vector<TKey> keys;
  for (Integer i = 0; i < constraints.Count(); ++i) {
    TZDRConstraintDef& def = *constraints.GetConstraint(i);
    if (def.ConstraintType() != ctForeignKey) continue;
    auto& key = static_cast<TZDRConstraintDefForeignKey&>(def);
    const bool self = SameTableName(key.TableName, FTableName);
    keys.push_back({&key, self ? nullptr : &Referenced.Cursors.Open(key.TableName).Cursor()});
  }
  // Every key is valid before any table is given an action record.
  for (const TKey& k : keys)
    ValidateForeignKeyDef(*k.Key, k.ReferencedCursor ? *k.ReferencedCursor : Cursor, k.ReferencedCursor == nullptr);

  try {
    for (const TKey& k : keys) {
      TZDRTableData& referenced = k.ReferencedCursor ? *k.ReferencedCursor->TableData : *this;
      // Only the definitions take the record here (the tables are open for
      // exclusive use); PublishReferencedTables writes it with the new table,
      // where a table kind's own AddForeignKeyAction would write it at once.
      TZDRConstraintDefForeignKeyAction* action = referenced.TZDRTableData::AddForeignKeyAction(
          k.ReferencedCursor ? *k.ReferencedCursor : Cursor, *k.Key, -1, FTableName);
      // Each record is noted as soon as it exists, so a failure at a later key also takes back the
      // records of the keys before it.
      Referenced.Added.push_back({&referenced, action->Name});
      k.Key->KeyName = action->Name;
      k.Key->KeyID = action->ObjectID;
    }
  } catch (...) {
    // A new table that is not made leaves no action record behind.
    WithdrawForeignKeyActions(Referenced);
    throw;
  }
}

// The second half of making keys: AddForeignKeyTo and ResolveForeignKeys change definitions in
// memory, and this writes the referenced tables out. It covers the tables opened through
// Referenced.Cursors; a table that refers to itself is not among them and has to be saved by its
// own path.
void TZDRTableData::PublishReferencedTables(TZDRReferencedTables& Referenced, Integer SessionID) {
  for (const auto& item : Referenced.Cursors.Items()) {
    TZDRTableData& referenced = item->TableData();
    referenced.SaveStructure(SessionID);
    referenced.StructureChanged(topAddForeignKey);
    // Read after StructureChanged, so that FlushChanges is given the counts as they stand once
    // this change is noted.
    const TZDRTableChangeStamp& stamp = referenced.ChangeStamp();
    referenced.FlushChanges(static_cast<Integer>(stamp.ChangeCount), topCommit, stamp.StructureChangeCount);
    referenced.SaveChangeStamp();
  }
}

// Runs inside catch blocks just before the original error is thrown on. It is noexcept, so an
// exception leaving it would end the program; that is why the cache calls below have a try of
// their own.
void TZDRTableData::WithdrawForeignKeyActions(TZDRReferencedTables& Referenced) noexcept {
  for (const TZDRReferencedTables::TAdded& a : Referenced.Added) {
    TZDRConstraintDefs& defs = ConstraintsOf(*a.Table);
    // Looked up by name each time, since every deletion may shift the positions of the others. A
    // record that is already gone is passed over.
    const Integer at = defs.IndexOfName(a.Name);
    if (at >= 0) defs.Delete(at);
  }
  // With the list emptied, a second call finds no record left to delete.
  Referenced.Added.clear();
  for (const auto& item : Referenced.Cursors.Items()) {
    try {
      item->TableData().DiscardCache();
    } catch (...) {
      // The cache is dropped when the table closes at the latest.
    }
  }
}

// ---- dropping ---------------------------------------------------------------------

void TZDRTableData::CheckCounterpartConstraint(TZDRAuxiliaryCursors& Cursors, const WideString& TableName,
                                               const WideString& Name) {
  // Asks for the table, its exclusive use and the constraint in turn, with a separate code for
  // each. It changes nothing itself, so DropForeignKeyPairs can run it over all its pairs before
  // the first drop.
  TZDRCursor& cursor = Cursors.Open(TableName).Cursor();
  // What the cursor's own drop would refuse, asked before anything drops.
  if (cursor.TableData == nullptr)
    throw EZDRException::CreateFmt(11484, STableNotFound, TableName);
  if (!cursor.Exclusive)
    throw EZDRException::CreateFmt(11486, SNotOpenedExclusive, TableName);
  const TZDRConstraintDefs* defs = cursor.TableData->GetConstraintDefs();
  if (defs == nullptr || defs->IndexOfName(Name) < 0)
    throw EZDRException::CreateFmt(11482, SConstraintDoesNotExist, Name,
                                   cursor.TableData->TableName());
}

void TZDRTableData::DropCounterpartConstraint(TZDRAuxiliaryCursors& Cursors, const WideString& TableName,
                                              const WideString& Name) {
  Cursors.Open(TableName).Cursor().DropConstraint(Name, false, true);
}

void TZDRTableData::DeleteOwnConstraint(const WideString& Name) {
  TZDRConstraintDefs& constraints = ConstraintsOf(*this);
  const Integer at = constraints.IndexOfName(Name);
  if (at < 0)
    throw EZDRException::CreateFmt(12172, SConstraintDoesNotExist, Name, FTableName);
  constraints.Delete(at);
  // NoConstraints must follow the list after each deletion: it becomes true again when the last
  // constraint goes.
  ConstraintManager->NoConstraints = constraints.Count() == 0;
}

// Drops both halves of each named pair. A name may be that of a key or of an action record, as
// KeyName holds the other half's name in both. Every name must exist in this table and be of a
// foreign key kind: the lookup below does not test for a missing one.
void TZDRTableData::DropForeignKeyPairs(TZDRCursor& Cursor, const std::vector<WideString>& Names) {
  TZDRConstraintDefs& constraints = ConstraintsOf(*this);
  struct TPair {
    WideString Name;
    WideString Table;
    WideString Counterpart;
    bool Self;
  };
  // The names are copied out first, because the deletions below remove the definitions they come
  // from.
  std::vector<TPair> pairs;
  for (const WideString& name : Names) {
    auto& key = AsForeignKey(*constraints.GetConstraint(constraints.IndexOfName(name)));
    pairs.push_back({key.Name, key.TableName, key.KeyName, NameHash(key.TableName, true) == TableNameHash()});
  }
  TZDRAuxiliaryCursors cursors(Cursor.Session, Cursor.InMemory, true);
  // A full pass of checks before the first drop: with pairs F1 and F2, a missing counterpart of F2
  // raises here while F1 is still whole in both tables.
  for (const TPair& p : pairs) {
    if (!p.Self) {
      CheckCounterpartConstraint(cursors, p.Table, p.Counterpart);
    } else if (constraints.IndexOfName(p.Counterpart) < 0) {
      throw EZDRException::CreateFmt(12364, SConstraintDoesNotExist, p.Counterpart,
                                     FTableName);
    }
  }
  for (const TPair& p : pairs) {
    if (p.Self) {
      // Both halves of a key on this table: the other one may already be
      // gone when both were named.
      const Integer at = constraints.IndexOfName(p.Counterpart);
      if (at >= 0) constraints.Delete(at);
    } else {
      DropCounterpartConstraint(cursors, p.Table, p.Counterpart);
    }
    // The test matters when both halves of a self reference were named. For K and its record A,
    // the first round deletes A and then K; in the second round both are already gone, and without
    // the test DeleteOwnConstraint would raise 12172.
    if (constraints.IndexOfName(p.Name) >= 0) DeleteOwnConstraint(p.Name);
  }
  // Set once more at the end, because a self reference's counterpart is deleted straight from the
  // list, without DeleteOwnConstraint.
  ConstraintManager->NoConstraints = constraints.Count() == 0;
}

// CounterpartDone says that the other half is taken care of, so only the half in this table goes;
// without it a key or action record is dropped as a pair. Force matters for a primary key that
// other keys still refer to: it drops those keys first instead of raising 11483.
void TZDRTableData::DropConstraint(TZDRCursor& Cursor, const WideString& Name, bool CounterpartDone, bool Force) {
  TZDRConstraintDefs& constraints = ConstraintsOf(*this);
  const Integer at = constraints.IndexOfName(Name);
  if (at < 0)
    throw EZDRException::CreateFmt(11482, SConstraintDoesNotExist, Name, FTableName);
  TZDRConstraintDef& def = *constraints.GetConstraint(at);
  if (IsForeignKeyKind(def) && !CounterpartDone) {
    DropForeignKeyPairs(Cursor, {def.Name});
  } else if (def.ConstraintType() == ctPrimary) {
    if (constraints.HasForeignKeyActions) {
      if (!Force)
        throw EZDRException::CreateFmt(
            11483,
            "Cannot delete constraint primary key '%s' in table '%s' - foreign key(s) referencing this table exists",
            Name, FTableName);
      // Names are gathered before anything is dropped, as the drops take entries out of the list
      // this loop walks by position.
      std::vector<WideString> actions;
      for (Integer i = 0; i < constraints.Count(); ++i)
        if (constraints.GetConstraint(i)->ConstraintType() == ctForeignKeyAction)
          actions.push_back(constraints.GetConstraint(i)->Name);
      DropForeignKeyPairs(Cursor, actions);
    }
    // Looked up anew: dropping the action records may have moved the primary key, so the position
    // found at the start can no longer be used.
    const auto& primary = static_cast<TZDRConstraintDefUnique&>(*constraints.GetConstraint(constraints.IndexOfName(Name)));
    // The id is copied out, so nothing is read through the constraint reference once DeleteIndex
    // is at work.
    const Integer indexID = primary.IndexID;
    DeleteIndex(indexID, &Cursor);
    // A primary key goes by way of its index and leaves here, so the foreign key operation below
    // is not stamped for it.
    return;
  } else {
    DeleteOwnConstraint(Name);
  }
  StructureChanged(topNone);
  FChangeStamp.LastOperation = topDropForeignKey;
}

// ---- renames -----------------------------------------------------------------------

void TZDRTableData::RenameReferencedTable(TZDRCursor& /*Cursor*/, const WideString& OldName,
                                          const WideString& NewName) {
  TZDRConstraintDefs& constraints = ConstraintsOf(*this);
  // Repeated here although RenameTableInReferences has checked already, so that a direct call also
  // fails before its first change rather than halfway through the list.
  CheckTemporaryNames(&constraints);
  for (Integer i = 0; i < constraints.Count(); ++i) {
    TZDRConstraintDef& def = *constraints.GetConstraint(i);
    if (!IsForeignKeyKind(def)) continue;
    TZDRConstraintDefForeignKeyAction& key = AsForeignKey(def);
    if (SameTableName(key.TableName, OldName)) key.TableName = NewName;
    // Both the own name and the counterpart's name are stripped, whatever table the key points to.
    // The two halves find each other by name, so stripping one side alone would break the pair.
    key.Name = StripTemporaryPrefix(key.Name);
    key.KeyName = StripTemporaryPrefix(key.KeyName);
  }
  StructureChanged(topNone);
  FChangeStamp.LastOperation = topRenameReferencedTable;
}

// Carries a table's new name into every table it shares a key with, in either direction, since
// keys and action records both hold the other table's name. All of these tables are opened and
// checked before the first is changed.
void TZDRTableData::RenameTableInReferences(TZDRCursor& Cursor, const WideString& OldName,
                                            const WideString& NewName) {
  TZDRConstraintDefs& constraints = ConstraintsOf(*this);
  TZDRAuxiliaryCursors cursors(Cursor.Session, Cursor.InMemory, true);
  for (Integer i = 0; i < constraints.Count(); ++i) {
    TZDRConstraintDef& def = *constraints.GetConstraint(i);
    // Self references are left out by comparing with the old name, which the definitions still
    // carry at this point. This table is not opened a second time; the last call of this method
    // deals with it.
    if (IsForeignKeyKind(def) && !SameTableName(AsForeignKey(def).TableName, OldName))
      cursors.Open(AsForeignKey(def).TableName);
  }
  // A name that cannot be stripped refuses the rename before any table
  // changes.
  CheckTemporaryNames(&constraints);
  for (const auto& item : cursors.Items()) CheckTemporaryNames(item->TableData().GetConstraintDefs());
  for (const auto& item : cursors.Items()) item->TableData().RenameReferencedTable(item->Cursor(), OldName, NewName);
  RenameReferencedTable(Cursor, OldName, NewName);
}

// ---- the check of a row's key -----------------------------------------------------------

namespace {

// Sets a cursor's restrictions, position and record buffer aside while its
// own table searches through it, and puts them back: the caller's view and
// the row it holds stay as they were.
class TSearchScope {
public:
  // Members are initialised in the order they are declared, so everything is saved before the body
  // clears it. The scope must end before the cursor does, because the destructor works on the
  // cursor.
  explicit TSearchScope(TZDRCursor& Cursor)
      : FCursor(Cursor), FSearchBuffer(Cursor.AllocRecordBuffer()), FPosition(Cursor.SavePosition()),
        FFilter(std::move(Cursor.FilterExpression)), FBound(std::move(Cursor.BoundCondition)),
        FCallback(std::move(Cursor.FilterCallback)), FLow(Cursor.RangeLow), FHigh(Cursor.RangeHigh),
        FScanConditionCount(Cursor.ScanConditionCount), FIndexID(Cursor.IndexID),
        FBuffer(Cursor.CurrentRecordBuffer) {
    // A moved-from std::function is valid but its content is unspecified, so the filter has to be
    // cleared explicitly. Otherwise the caller's filter might still hide the parent row from the
    // search.
    Cursor.FilterCallback = nullptr;
    Cursor.RangeLow = Cursor.RangeHigh = nullptr;
    Cursor.ScanConditionCount = 0;
    Cursor.IndexID = -1;
    // The search reads into a buffer of its own; the row being checked stays untouched in the
    // caller's buffer.
    Cursor.CurrentRecordBuffer = FSearchBuffer;
    Cursor.SetToBegin();
  }
  ~TSearchScope() {
    FCursor.FilterExpression = std::move(FFilter);
    FCursor.BoundCondition = std::move(FBound);
    FCursor.FilterCallback = std::move(FCallback);
    FCursor.RangeLow = FLow;
    FCursor.RangeHigh = FHigh;
    FCursor.ScanConditionCount = FScanConditionCount;
    FCursor.IndexID = FIndexID;
    // The caller's buffer goes back before the search buffer is freed, so the cursor is never left
    // pointing at freed memory. Restrictions and index are also back in place by the time the
    // position is restored.
    FCursor.CurrentRecordBuffer = FBuffer;
    FCursor.RestorePosition(FPosition);
    FCursor.FreePosition(FPosition);
    FCursor.FreeRecordBuffer(FSearchBuffer);
  }
  // A copy would restore the cursor twice and free the same position and buffer twice.
  TSearchScope(const TSearchScope&) = delete;
  TSearchScope& operator=(const TSearchScope&) = delete;

private:
  TZDRCursor& FCursor;
  Byte* FSearchBuffer;
  void* FPosition;
  TZDROwned<TZDRExpression> FFilter;
  TZDROwned<TZDRExpression> FBound;
  std::function<bool(TZDRCursor&)> FCallback;
  void* FLow;
  void* FHigh;
  Integer FScanConditionCount;
  Integer FIndexID;
  Byte* FBuffer;
};

// A record buffer of a cursor for the scope.
class TCursorBuffer {
public:
  // The buffer is allocated and freed by the same cursor, which must therefore outlive this
  // object.
  explicit TCursorBuffer(TZDRCursor& Cursor) : FCursor(Cursor), FBuffer(Cursor.AllocRecordBuffer()) {}
  ~TCursorBuffer() { FCursor.FreeRecordBuffer(FBuffer); }
  TCursorBuffer(const TCursorBuffer&) = delete;
  TCursorBuffer& operator=(const TCursorBuffer&) = delete;
  Byte* Get() const noexcept { return FBuffer; }

private:
  TZDRCursor& FCursor;
  Byte* FBuffer;
};

// The primary index of the referenced table Referenced that a key's parent
// condition is built on: MissingCode when there is none, ColumnsCode when
// it has fewer columns than the key. Texts name the key, the referencing and
// the referenced table.
const TZDRIndexDef& ReferencedPrimaryKey(TZDRTableData& Referenced, const WideString& Key,
                                         const WideString& ReferencingTable, const WideString& ReferencedTable,
                                         size_t KeyColumns, Integer MissingCode, Integer ColumnsCode) {
  // The result is a reference into the referenced table's index definitions and holds only as long
  // as these are left alone.
  const TZDRIndexDefs* indexes = Referenced.GetIndexDefs();
  const TZDRIndexDef* primary = indexes != nullptr ? indexes->GetPrimaryIndex() : nullptr;
  if (primary == nullptr)
    throw EZDRException::CreateFmt(MissingCode,
                                   "Error checking constraint foreign key '%s' in table '%s' - primary key not found "
                                   "in referenced table '%s'",
                                   Key, ReferencingTable, ReferencedTable);
  if (primary->GetColumnCount() < static_cast<Integer>(KeyColumns))
    throw EZDRException::CreateFmt(ColumnsCode,
                                   "Error checking constraint foreign key '%s' in table '%s' - primary key '%s' has "
                                   "invalid number of columns in referenced table '%s'",
                                   Key, ReferencingTable, primary->Name, ReferencedTable);
  return *primary;
}

// None: the row needs no parent. Violated: the key is broken whatever the referenced table holds.
// Lookup: a parent has to be searched for. Only the last one costs access to the referenced table.
enum class TParentNeed { None, Violated, Lookup };

// What the key's match type makes of the nulls among the row's key columns.
TParentNeed ParentNeed(const TZDRFieldDefs* Fields, const WideString& Table, const void* Row,
                       const TZDRConstraintDefForeignKey& Key) {
  // Only the number of nulls decides. For a three-column key holding (5, null, 7), mtSimple needs
  // no parent, mtFull is violated and mtPartial goes on to the search. With all three null no
  // parent is needed under any of the types, and with no null all of them search.
  size_t nulls = 0;
  for (size_t i = 0; i < Key.Columns.size(); ++i) {
    const TZDRConstraintColumn& column = Key.Columns[i];
    // Found by object id, so ForeignKeyDef must have had its column ids set; AddForeignKeyTo does
    // this before it checks the stored rows.
    const Integer no = Fields != nullptr ? Fields->IndexOfID(column.ID) : -1;
    if (no < 0)
      throw EZDRException::CreateFmt(11422,
                                     "Error checking constraint foreign key '%s' in table '%s' - invalid column "
                                     "specification, column index = %d, column object id = %d",
                                     Key.Name, Table, static_cast<Integer>(i), column.ID);
    if (IsRecordFieldNull(no, Row)) ++nulls;
  }
  const size_t count = Key.Columns.size();
  switch (Key.MatchType) {
    case mtSimple:
      return nulls > 0 ? TParentNeed::None : TParentNeed::Lookup;
    case mtFull:
      if (nulls == count) return TParentNeed::None;
      // A half-given key refers to nothing.
      return nulls > 0 ? TParentNeed::Violated : TParentNeed::Lookup;
    case mtPartial:
      return nulls == count ? TParentNeed::None : TParentNeed::Lookup;
    default:
      throw EZDRException::CreateFmt(
          11421, "Error checking constraint foreign key '%s' in table '%s' - invalid match type = %d", Key.Name, Table,
          static_cast<Integer>(Key.MatchType));
  }
}

// Whether Referenced, searched through ReferencedCursor, holds the parent of
// the row in Cursor's record buffer. A key of a table on itself searches
// through the caller's cursor (then both cursors are one), its restrictions
// set aside and without another hold on the table, which the caller has.
bool FindParent(TZDRTableData& Referenced, TZDRCursor& ReferencedCursor, TZDRCursor& Cursor,
                const TZDRConstraintDefForeignKey& Key, const WideString& Table) {
  const TZDRIndexDef& primary =
      ReferencedPrimaryKey(Referenced, Key.Name, Table, Key.TableName, Key.Columns.size(), 11424, 11425);
  // Built from the row in Cursor's current buffer, and so before TSearchScope exchanges that
  // buffer in the self-reference case.
  TZDROwned<TZDRExpression> condition =
      ExpressionServices().BuildKeyConditionByFieldIDs(ReferencedCursor, Cursor, primary, Key);
  TZDRRecordID found;
  if (&ReferencedCursor != &Cursor)
    return Referenced.FindRecords(ReferencedCursor, condition.get(), true, false, nullptr, &found, true, true, nullptr);
  // Without it the caller's filter or range could hide the parent, and the search would overwrite
  // the very row being checked. The scope ends after the result is known, also when the search
  // throws.
  TSearchScope scope(Cursor);
  return Referenced.FindRecords(Cursor, condition.get(), true, true, nullptr, &found, true, true, nullptr);
}

}  // namespace

// The row to check must be in the cursor's current record buffer. The nulls are judged first, so
// the referenced table is opened only when a parent is really needed.
bool TZDRTableData::IsForeignKeyViolated(TZDRCursor& Cursor, TZDRConstraintDefForeignKey& ForeignKeyDef) {
  switch (ParentNeed(GetFieldDefs(), FTableName, Cursor.CurrentRecordBuffer, ForeignKeyDef)) {
    case TParentNeed::None:
      return false;
    case TParentNeed::Violated:
      return true;
    case TParentNeed::Lookup:
      break;
  }
  return !ParentExists(Cursor, ForeignKeyDef);
}

bool TZDRTableData::ParentExists(TZDRCursor& Cursor, TZDRConstraintDefForeignKey& ForeignKeyDef) {
  if (SameTableName(ForeignKeyDef.TableName, FTableName))
    return FindParent(*this, Cursor, Cursor, ForeignKeyDef, FTableName);
  // Opens the referenced table anew for each row checked. CheckExistingRows goes to FindParent
  // directly for that reason and uses one open cursor for all its rows.
  std::unique_ptr<TZDRAuxiliaryCursor> parent;
  // Only the opening is wrapped in error 11423; errors of the search itself pass through
  // unchanged.
  try {
    parent = std::make_unique<TZDRAuxiliaryCursor>(Cursor.Session, Cursor.InMemory, ForeignKeyDef.TableName, false);
  } catch (const std::exception& e) {
    throw EZDRException::CreateFmt(11423,
                                   "Error checking constraint foreign key '%s' in table '%s' - cannot open referenced "
                                   "table due to error: %s",
                                   ForeignKeyDef.Name, FTableName, ExceptionMessage(e));
  }
  return FindParent(parent->TableData(), parent->Cursor(), Cursor, ForeignKeyDef, FTableName);
}

void TZDRTableData::CheckExistingRows(TZDRCursor& Cursor, TZDRConstraintDefForeignKey& ForeignKeyDef,
                                      TZDRTableData& Referenced, TZDRCursor& ReferencedCursor) {
  // With no record manager there are no rows to read, and the key is accepted as it is.
  if (!RecordManager) return;
  // Every stored row, whatever the cursor's view, in physical order; the
  // parents are looked up through the cursor already open on their table.
  TCursorBuffer row(Cursor);
  void* position = Cursor.SavePosition();
  Byte* buffer = Cursor.CurrentRecordBuffer;
  // FindParent takes the key values from the cursor's current buffer, so the cursor has to point
  // at the row being read. The caller's buffer and position are put back on both ways out.
  Cursor.CurrentRecordBuffer = row.Get();
  try {
    TZDRNavigationInfo info;
    info.SessionID = SessionIDOf(Cursor.Session);
    info.Mode = grmNext;
    info.Bof = true;
    info.RecordBuffer = row.Get();
    for (;;) {
      ReadRecord(info.SessionID, info);
      if (info.Status != 0) break;
      Cursor.CurrentRecordID = info.RecordID;
      // Judged from the definition passed in and not from the constraint list, as the key is not
      // in that list yet.
      const TParentNeed need = ParentNeed(GetFieldDefs(), FTableName, row.Get(), ForeignKeyDef);
      if (need == TParentNeed::Violated ||
          (need == TParentNeed::Lookup && !FindParent(Referenced, ReferencedCursor, Cursor, ForeignKeyDef, FTableName)))
        throw EZDRException::CreateFmt(11586, "Constraint foreign key '%s' violated in table '%s'",
                                       ForeignKeyDef.Name, FTableName);
      // After the first row the read goes on from the record held in info; with Bof still set it
      // would be asked for the start again.
      info.Bof = false;
      info.Mode = grmNext;
    }
  } catch (...) {
    // Restored before the exception leaves, because the row buffer is freed on the way out and the
    // cursor would still point at it.
    Cursor.CurrentRecordBuffer = buffer;
    Cursor.RestorePosition(position);
    Cursor.FreePosition(position);
    throw;
  }
  Cursor.CurrentRecordBuffer = buffer;
  Cursor.RestorePosition(position);
  Cursor.FreePosition(position);
}

// ---- referential actions -----------------------------------------------------------

namespace {

// The rows of the referencing table of Action that depend on the row of
// Cursor: an auxiliary cursor whose view they are.
struct TDependents {
  std::unique_ptr<TZDRAuxiliaryCursor> Cursor;
  Int64 Count = 0;
};

TDependents OpenDependents(TZDRTableData& Parent, TZDRCursor& Cursor, bool Updating, const TZDRIndexDef& Primary,
                           const TZDRConstraintDefForeignKeyAction& Action) {
  // Dependent rows still hold the key from before the change. When a parent's key goes from 5 to
  // 7, the rows to find are those with 5, which only OldBuffer still has. On a deletion the
  // current buffer holds the key itself.
  const void* ParentRow = Updating ? Cursor.OldBuffer : Cursor.CurrentRecordBuffer;
  TDependents d;
  d.Cursor = std::make_unique<TZDRAuxiliaryCursor>(Cursor.Session, Cursor.InMemory, Action.TableName, false);
  TZDRCursor& c = d.Cursor->Cursor();
  TZDRTableData& table = d.Cursor->TableData();
  // Set before the count and the bitmap, so that both, and every later read through this cursor,
  // are limited to the dependent rows.
  c.BoundCondition = ExpressionServices().BuildKeyConditionByIndexColumns(c, Cursor, ParentRow, Primary, Action);
  // The count refreshes the table's state first, as another process may
  // have changed it.
  if (!table.InMemory) table.GetRecordCount(c, false);
  table.BuildCursorBitmap(c);
  // A row that refers to itself goes with its own deletion: it is no
  // dependent to delete again (a bulk delete still holds it).
  if (!Updating && &table == &Parent && c.RecordBitmap && c.RecordBitmap->Active() &&
      c.RecordBitmap->Contains(Cursor.CurrentRecordID))
    c.RecordBitmap->DeleteRecordID(Cursor.CurrentRecordID);
  // Counted after the row itself has been taken out: a row whose only reference is its own gives
  // 0, so raRestrict does not refuse its deletion.
  d.Count = table.GetRecordCount(c, true);
  // Puts the cursor before the first dependent row, so the callers can start straight away with
  // grmNext.
  c.SetToBegin();
  return d;
}

// Each record carries separate actions for update and delete, so the same key may cascade on one
// and refuse on the other.
Byte ActionOf(const TZDRConstraintDefForeignKeyAction& Action, bool Updating) {
  return Updating ? Action.UpdateAction : Action.DeleteAction;
}

[[noreturn]] void RaiseRefusal(const WideString& Table, const TZDRConstraintDefForeignKeyAction& Action,
                               bool Updating) {
  if (Updating)
    throw EZDRException::CreateFmt(11454,
                                   "Cannot update record(s) in table '%s' - constraint foreign key '%s' in table '%s' "
                                   "violated",
                                   Table, Action.KeyName, Action.TableName);
  throw EZDRException::CreateFmt(11455,
                                 "Cannot delete record(s) in table '%s' - constraint foreign key '%s' in table '%s' "
                                 "violated",
                                 Table, Action.KeyName, Action.TableName);
}

[[noreturn]] void RaiseInvalidAction(Integer Code, Byte ActionCode, const WideString& Table,
                                     const TZDRConstraintDefForeignKeyAction& Action) {
  throw EZDRException::CreateFmt(
      Code, "Error - invalid foreign key action (%d) in table '%s' referencing foreign key '%s' in table '%s'",
      static_cast<Integer>(ActionCode), Table, Action.KeyName, Action.TableName);
}

[[noreturn]] void RaiseMissingField(Integer Code, const TZDRConstraintDefForeignKeyAction& Action,
                                    const WideString& Table, const WideString& Field) {
  throw EZDRException::CreateFmt(Code, "Invalid foreign key '%s' definition in table '%s' - field '%s' does not exist",
                                 Action.KeyName, Table, Field);
}

// The new values of the dependent rows' key columns under ActionCode (1, 2
// or 3), with the columns' field numbers in the referencing table.
struct TNewValues {
  TZDRWideStringList Names{0, 10, 100};
  std::vector<Integer> FieldNos;
  std::vector<std::unique_ptr<TZDRVariant>> Owned;
  TZDRVariantArray Values;
};

void MakeNewValues(TNewValues& Out, TZDRTableData& Parent, TZDRCursor& ParentCursor, const TZDRIndexDef& Primary,
                   TZDRTableData& Child, const TZDRConstraintDefForeignKeyAction& Action, Byte ActionCode) {
  const TZDRFieldDefs& parentFields = *Parent.GetFieldDefs();
  const TZDRFieldDefs& childFields = *Child.GetFieldDefs();
  // Column i of the action record belongs to column i of the primary key, the same pairing by
  // position that ValidateForeignKeyDef checked.
  for (size_t i = 0; i < Action.Columns.size(); ++i) {
    const WideString& name = Action.Columns[i].Name;
    const Integer childNo = childFields.IndexOfName(name);
    if (childNo < 0) RaiseMissingField(11458, Action, Action.TableName, name);
    auto value = std::make_unique<TZDRVariant>();
    const TZDRFieldDef& childField = *childFields.GetFieldDef(childNo);
    switch (ActionCode) {
      case raCascade: {
        const WideString& primaryName = Primary.GetColumn(static_cast<Integer>(i)).FieldName;
        const Integer no = parentFields.IndexOfName(primaryName);
        if (no < 0) RaiseMissingField(11461, Action, Parent.TableName(), primaryName);
        const TZDRFieldDef& field = *parentFields.GetFieldDef(no);
        // A cascade takes the new key from the parent's current buffer, while OpenDependents found
        // the rows by the old one. With a change from 5 to 7, the rows holding 5 are given 7.
        if (IsRecordFieldNull(no, ParentCursor.CurrentRecordBuffer))
          value->SetNull(field.DataType);
        else
          value->SetData(ParentCursor.CurrentRecordBuffer + field.BufferOffset, field.BufferSize, false, true,
                         field.DataType);
        break;
      }
      case raSetNull:
        value->SetNull(childField.DataType);
        break;
      case raSetDefault:
        // The default is that of the referencing table's column, not of the primary key column it
        // refers to.
        value->Assign(childField.DefaultValue, true);
        break;
      default:
        RaiseInvalidAction(11462, ActionCode, Parent.TableName(), Action);
    }
    Out.Names.Add(name);
    Out.FieldNos.push_back(childNo);
    // The pointer is taken before the variant is moved into Owned below. The variant itself lives
    // on the heap, so it stays in place when Owned grows.
    Out.Values.push_back(value.get());
    Out.Owned.push_back(std::move(value));
  }
}

// A row is known by table and record id together, since the same id may occur in different tables.
// The search is linear over all rows visited so far.
bool Visited(const std::vector<std::pair<const TZDRTableData*, TZDRRecordID>>& Visits, const TZDRTableData* Table,
             const TZDRRecordID& ID) {
  return std::find(Visits.begin(), Visits.end(), std::make_pair(Table, ID)) != Visits.end();
}

// The action records of the table, by name: the list may change under a
// cascade (a dependent table's keys are its own), so each is looked up again
// when its turn comes.
std::vector<WideString> ActionNames(const TZDRConstraintDefs* Constraints) {
  std::vector<WideString> names;
  for (Integer i = 0; Constraints != nullptr && i < Constraints->Count(); ++i)
    if (Constraints->GetConstraint(i)->ConstraintType() == ctForeignKeyAction)
      names.push_back(Constraints->GetConstraint(i)->Name);
  return names;
}

// An update that keeps the table's primary key changes no dependent row.
bool KeepsPrimaryKey(TZDRTableData& Table, TZDRCursor& Cursor, bool Updating) {
  // A deletion never counts as keeping the key, so its actions are always looked at. A table
  // without a primary key gives false as well and is left to the checks in PrepareAction.
  if (!Updating) return false;
  const TZDRIndexDefs* indexes = Table.GetIndexDefs();
  const TZDRIndexDef* primary = indexes != nullptr ? indexes->GetPrimaryIndex() : nullptr;
  return primary != nullptr &&
         Table.IndexManager->CompareRecordKeys(primary->ObjectID, Cursor.CurrentRecordBuffer, Cursor.OldBuffer, 0) ==
             0;
}

// One action record's share of a change of Cursor's row: the dependent rows
// it must change (none when it takes no action or no row depends on the
// row), after its refusal or an invalid action has been raised.
struct TActionWork {
  const TZDRConstraintDefForeignKeyAction* Action = nullptr;
  const TZDRIndexDef* Primary = nullptr;
  Byte Code = raNoAction;
  TDependents Dependents;
};

// Looks up one action record and opens its dependent rows. A Count of 0 tells the callers that
// there is nothing to do; when it is above 0, Action, Primary and the cursor are all set and Code
// is a cascade, set null or set default.
TActionWork PrepareAction(TZDRTableData& Table, TZDRCursor& Cursor, bool Updating, const WideString& Name) {
  TActionWork work;
  TZDRConstraintDefs& constraints = *Table.GetConstraintDefs();
  const Integer at = constraints.IndexOfName(Name);
  if (at < 0) return work;
  const auto& action = static_cast<const TZDRConstraintDefForeignKeyAction&>(*constraints.GetConstraint(at));
  work.Code = ActionOf(action, Updating);
  // Decided before the referencing table is opened, so a record without an action costs no table
  // access.
  if (work.Code == raNoAction) return work;
  // Points into the table's constraint list and not to a copy, so it must not be kept once a
  // change to that list is possible.
  work.Action = &action;
  work.Primary = &ReferencedPrimaryKey(Table, action.KeyName, action.TableName, Table.TableName(),
                                       action.Columns.size(), 11457, 11458);
  work.Dependents = OpenDependents(Table, Cursor, Updating, *work.Primary, action);
  if (work.Dependents.Count == 0) return work;
  // Tested only after dependents were found: raRestrict lets a row go that nothing refers to.
  // Likewise an invalid code is raised only when there are rows it would apply to.
  if (work.Code == raRestrict) RaiseRefusal(Table.TableName(), action, Updating);
  if (work.Code > raSetDefault) RaiseInvalidAction(11456, work.Code, Table.TableName(), action);
  return work;
}

}  // namespace

// A dry run over the whole chain of dependents that stores nothing. The starting row is entered as
// visited, so a circle of references such as A1 to B1 and back to A1 stops when it reaches A1
// again.
void TZDRTableData::CheckReferentialActions(TZDRCursor& Cursor, bool Updating) {
  TZDRReferentialVisits visits;
  visits.push_back({this, Cursor.CurrentRecordID});
  CheckRefusals(Cursor, Updating, visits);
}

// All refusals are looked for before the first dependent row changes, so a raRestrict two tables
// further down stops the change while every row is still as it was. RefusalsChecked is for a
// caller that has already run CheckReferentialActions on this row.
void TZDRTableData::ApplyReferentialActions(TZDRCursor& Cursor, bool Updating, bool RefusalsChecked) {
  if (!RefusalsChecked) CheckReferentialActions(Cursor, Updating);
  RunReferentialActions(Cursor, Updating);
}

// Walks depth first through the dependents, following each row as the real change would. Cursor
// must hold the changed row, and for an update also the old row in OldBuffer. Visits is shared by
// the whole walk, which is what ends it on circular references.
void TZDRTableData::CheckRefusals(TZDRCursor& Cursor, bool Updating, TZDRReferentialVisits& Visits) {
  TZDRConstraintDefs* constraints = GetConstraintDefs();
  if (constraints == nullptr || !constraints->HasForeignKeyActions || KeepsPrimaryKey(*this, Cursor, Updating)) return;
  for (const WideString& name : ActionNames(constraints)) {
    TActionWork work = PrepareAction(*this, Cursor, Updating, name);
    if (work.Dependents.Count == 0) continue;
    TZDRCursor& c = work.Dependents.Cursor->Cursor();
    TZDRTableData& child = work.Dependents.Cursor->TableData();
    if (!Updating && work.Code == raCascade) {
      // Each dependent row would be deleted in its turn.
      while (child.GetRecord(c, grmNext) == ZDRGetResult::grOK) {
        if (Visited(Visits, &child, c.CurrentRecordID)) continue;
        Visits.push_back({&child, c.CurrentRecordID});
        // The dependent row becomes the deleted row of the next level, with its own table's action
        // records deciding what happens there.
        child.CheckRefusals(c, false, Visits);
      }
      continue;
    }
    // Each dependent row would be updated in its turn, which may change its
    // own primary key.
    TNewValues values;
    MakeNewValues(values, *this, Cursor, *work.Primary, child, *work.Action, work.Code);
    TCursorBuffer old(c);
    // The next level reads the old key from OldBuffer, so the cursor is lent a second buffer for
    // as long as the loop runs.
    c.OldBuffer = old.Get();
    try {
      while (child.GetRecord(c, grmNext) == ZDRGetResult::grOK) {
        if (Visited(Visits, &child, c.CurrentRecordID)) continue;
        Visits.push_back({&child, c.CurrentRecordID});
        // The old row is saved before the new values go in. If the changed column is also part of
        // the child's primary key, 5 to 7 then shows as a difference in KeepsPrimaryKey, and the
        // rows below are searched with 5.
        std::copy(c.CurrentRecordBuffer, c.CurrentRecordBuffer + c.RecordBufferSize, c.OldBuffer);
        // The values go into the record buffer only; no row is stored during the check.
        for (size_t k = 0; k < values.FieldNos.size(); ++k)
          c.SetFieldValue(*values.Values[k], values.FieldNos[k], true);
        // The row's own constraints may refuse its new key (a not-null
        // column set to null, a default without a parent).
        child.CheckConstraints(c, SessionIDOf(c.Session), work.Code == raCascade, c.CurrentRecordID, false,
                               c.OldBuffer, c.CurrentRecordBuffer);
        // Goes deeper only if the row's primary key really changed; otherwise KeepsPrimaryKey ends
        // the call at once.
        child.CheckRefusals(c, true, Visits);
      }
    } catch (...) {
      // The lent buffer is freed when this block is left, before the cursor itself closes, so the
      // cursor must let go of it first.
      c.OldBuffer = nullptr;
      throw;
    }
    c.OldBuffer = nullptr;
  }
}

// Carries out the actions one record at a time. PrepareAction runs again for each, so dependents
// are counted afresh after the changes of the records before it, and a refusal can still be raised
// here.
void TZDRTableData::RunReferentialActions(TZDRCursor& Cursor, bool Updating) {
  TZDRConstraintDefs* constraints = GetConstraintDefs();
  if (constraints == nullptr || !constraints->HasForeignKeyActions || KeepsPrimaryKey(*this, Cursor, Updating)) return;
  for (const WideString& name : ActionNames(constraints)) {
    TActionWork work = PrepareAction(*this, Cursor, Updating, name);
    if (work.Dependents.Count == 0) continue;
    TZDRCursor& c = work.Dependents.Cursor->Cursor();
    if (!Updating && work.Code == raCascade) {
      // The cursor's bound condition limits its view to the dependent rows, so "all" means these
      // and not the whole table.
      c.DeleteAllRecords();
      continue;
    }
    TNewValues values;
    // Reached for every update and for deletions with set null or set default. A cascading
    // deletion has left the loop above, as it needs no new values.
    MakeNewValues(values, *this, Cursor, *work.Primary, work.Dependents.Cursor->TableData(), *work.Action, work.Code);
    // The new key of a cascade refers to this very row: no check of it.
    c.UpdateRecordValues(&values.Names, values.Values, work.Code == raCascade);
  }
}
