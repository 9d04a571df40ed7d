// The foreign keys of a table data: making, checking, renaming and dropping
// the pairs of key and action record, the check of a row's key and the
// referential actions that follow a change of a referenced row.
#include <algorithm>
#include <memory>
#include <stdexcept>

#include "engine/foundations/DataTypes.h"
#include "engine/foundations/ZDRException.h"
#include "engine/sessions/Cursor.h"
#include "engine/sessions/LocalSession.h"
#include "engine/sessions/MetaDefs.h"
#include "engine/sql/Casts.h"
#include "engine/storage/table/AuxiliaryCursor.h"
#include "engine/storage/table/ConstraintManager.h"
#include "engine/storage/table/TableData.h"

namespace {

const WideString TemporaryPrefix = u"ZDRFKTNP_";

WideString Upper(const WideString& s) { return ZDRWideUpperCase(s); }

bool IsForeignKeyKind(const TZDRConstraintDef& Def) {
  return Def.ConstraintType() == ctForeignKey || Def.ConstraintType() == ctForeignKeyAction;
}

TZDRConstraintDefForeignKeyAction& AsForeignKey(TZDRConstraintDef& Def) {
  return static_cast<TZDRConstraintDefForeignKeyAction&>(Def);
}

bool SameTableName(const WideString& A, const WideString& B) { return Upper(A) == Upper(B); }

bool IsTemporaryName(const WideString& Name) {
  return Name.size() >= TemporaryPrefix.size() && Upper(Name.substr(0, TemporaryPrefix.size())) == TemporaryPrefix;
}

// A temporary name without anything behind the prefix names nothing.
void CheckTemporaryName(const WideString& Name) {
  if (IsTemporaryName(Name) && Name.size() <= TemporaryPrefix.size())
    throw EZDRException::CreateFmt(11585, "Invalid foreign key tempoaray name = %s", Name);
}

WideString StripTemporaryPrefix(const WideString& Name) {
  CheckTemporaryName(Name);
  return IsTemporaryName(Name) ? Name.substr(TemporaryPrefix.size()) : Name;
}

// Every foreign-key name of the list that a rename would strip must be
// strippable: checked before anything is renamed.
void CheckTemporaryNames(const TZDRConstraintDefs* Defs) {
  for (Integer i = 0; Defs != nullptr && i < Defs->Count(); ++i) {
    TZDRConstraintDef& def = *Defs->GetConstraint(i);
    if (!IsForeignKeyKind(def)) continue;
    CheckTemporaryName(def.Name);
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
  if (primary->GetColumnCount() != static_cast<Integer>(ForeignKeyDef.Columns.size()))
    throw EZDRException::CreateFmt(11443,
                                   "Invalid foreign key '%s' definition in table '%s' - referenced table '%s' has "
                                   "primary key that does not correspond foreign key by number of fields",
                                   key, FTableName, other);
  const TZDRFieldDefs* fields = GetFieldDefs();
  const TZDRFieldDefs* referencedFields = referenced->GetFieldDefs();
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
  if (!ConstraintManager) throw std::logic_error("table data has no constraint manager");
  TZDRConstraintDefForeignKeyAction* action =
      ConstraintManager->AddForeignKeyAction(ForeignKeyDef, ReferencingTable, ID);
  if (action == nullptr) throw EZDRException(11875, "Nil pointer occured");
  ConstraintManager->NoConstraints = false;
  StructureChanged(topAddForeignKey);
  return action;
}

void TZDRTableData::ResolveForeignKeys(TZDRCursor& Cursor) {
  TZDRConstraintDefs& constraints = ConstraintsOf(*this);
  TZDRAuxiliaryCursors cursors(Cursor.Session, Cursor.InMemory, true);
  struct TKey {
    TZDRConstraintDefForeignKey* Key;
    TZDRCursor* ReferencedCursor;  // nullptr: this table
  };
  std::vector<TKey> keys;
  for (Integer i = 0; i < constraints.Count(); ++i) {
    TZDRConstraintDef& def = *constraints.GetConstraint(i);
    if (def.ConstraintType() != ctForeignKey) continue;
    auto& key = static_cast<TZDRConstraintDefForeignKey&>(def);
    const bool self = SameTableName(key.TableName, FTableName);
    keys.push_back({&key, self ? nullptr : &cursors.Open(key.TableName).Cursor()});
  }
  // Every key is valid before any table is given an action record.
  for (const TKey& k : keys) ValidateForeignKeyDef(*k.Key, k.ReferencedCursor ? *k.ReferencedCursor : Cursor, !k.ReferencedCursor);

  struct TAdded {
    TZDRTableData* Table;
    WideString Name;
  };
  std::vector<TAdded> added;
  try {
    for (const TKey& k : keys) {
      TZDRTableData& referenced = k.ReferencedCursor ? *k.ReferencedCursor->TableData : *this;
      TZDRConstraintDefForeignKeyAction* action =
          referenced.AddForeignKeyAction(k.ReferencedCursor ? *k.ReferencedCursor : Cursor, *k.Key, -1, FTableName);
      added.push_back({&referenced, action->Name});
      k.Key->KeyName = action->Name;
      k.Key->KeyID = action->ObjectID;
    }
  } catch (...) {
    // A new table that is not made leaves no action record behind.
    for (const TAdded& a : added) {
      TZDRConstraintDefs& defs = ConstraintsOf(*a.Table);
      const Integer at = defs.IndexOfName(a.Name);
      if (at >= 0) defs.Delete(at);
    }
    throw;
  }
  for (const auto& item : cursors.Items()) {
    TZDRTableData& referenced = item->TableData();
    referenced.SaveStructure(SessionIDOf(Cursor.Session));
    referenced.StructureChanged(topAddForeignKey);
    const TZDRTableChangeStamp& stamp = referenced.ChangeStamp();
    referenced.FlushChanges(static_cast<Integer>(stamp.ChangeCount), topCommit, stamp.StructureChangeCount);
  }
}

// ---- dropping ---------------------------------------------------------------------

void TZDRTableData::CheckCounterpartConstraint(TZDRAuxiliaryCursors& Cursors, const WideString& TableName,
                                               const WideString& Name) {
  TZDRCursor& cursor = Cursors.Open(TableName).Cursor();
  // What the cursor's own drop would refuse, asked before anything drops.
  if (cursor.TableData == nullptr)
    throw EZDRException::CreateFmt(11484, "Table not found, table name = %s", TableName);
  if (!cursor.Exclusive)
    throw EZDRException::CreateFmt(11486, "Error - table '%s' is not opened in exclusive mode", TableName);
  const TZDRConstraintDefs* defs = cursor.TableData->GetConstraintDefs();
  if (defs == nullptr || defs->IndexOfName(Name) < 0)
    throw EZDRException::CreateFmt(11482, "Error - constraint '%s' does not exist in table '%s'", Name,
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
    throw EZDRException::CreateFmt(12172, "Error - constraint '%s' does not exist in table '%s'", Name, FTableName);
  constraints.Delete(at);
  ConstraintManager->NoConstraints = constraints.Count() == 0;
}

void TZDRTableData::DropForeignKeyPairs(TZDRCursor& Cursor, const std::vector<WideString>& Names) {
  TZDRConstraintDefs& constraints = ConstraintsOf(*this);
  struct TPair {
    WideString Name;
    WideString Table;
    WideString Counterpart;
    bool Self;
  };
  std::vector<TPair> pairs;
  for (const WideString& name : Names) {
    auto& key = AsForeignKey(*constraints.GetConstraint(constraints.IndexOfName(name)));
    pairs.push_back({key.Name, key.TableName, key.KeyName, NameHash(key.TableName, true) == TableNameHash()});
  }
  TZDRAuxiliaryCursors cursors(Cursor.Session, Cursor.InMemory, true);
  for (const TPair& p : pairs) {
    if (!p.Self) {
      CheckCounterpartConstraint(cursors, p.Table, p.Counterpart);
    } else if (constraints.IndexOfName(p.Counterpart) < 0) {
      throw EZDRException::CreateFmt(12364, "Error - constraint '%s' does not exist in table '%s'", p.Counterpart,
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
    if (constraints.IndexOfName(p.Name) >= 0) DeleteOwnConstraint(p.Name);
  }
  ConstraintManager->NoConstraints = constraints.Count() == 0;
}

void TZDRTableData::DropConstraint(TZDRCursor& Cursor, const WideString& Name, bool CounterpartDone, bool Force) {
  TZDRConstraintDefs& constraints = ConstraintsOf(*this);
  const Integer at = constraints.IndexOfName(Name);
  if (at < 0)
    throw EZDRException::CreateFmt(11482, "Error - constraint '%s' does not exist in table '%s'", Name, FTableName);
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
      std::vector<WideString> actions;
      for (Integer i = 0; i < constraints.Count(); ++i)
        if (constraints.GetConstraint(i)->ConstraintType() == ctForeignKeyAction)
          actions.push_back(constraints.GetConstraint(i)->Name);
      DropForeignKeyPairs(Cursor, actions);
    }
    const Integer indexID = static_cast<TZDRConstraintDefUnique&>(*constraints.GetConstraint(constraints.IndexOfName(Name))).IndexID;
    DeleteIndex(indexID, &Cursor);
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
  CheckTemporaryNames(&constraints);
  for (Integer i = 0; i < constraints.Count(); ++i) {
    TZDRConstraintDef& def = *constraints.GetConstraint(i);
    if (!IsForeignKeyKind(def)) continue;
    TZDRConstraintDefForeignKeyAction& key = AsForeignKey(def);
    if (SameTableName(key.TableName, OldName)) key.TableName = NewName;
    key.Name = StripTemporaryPrefix(key.Name);
    key.KeyName = StripTemporaryPrefix(key.KeyName);
  }
  StructureChanged(topNone);
  FChangeStamp.LastOperation = topRenameReferencedTable;
}

void TZDRTableData::RenameTableInReferences(TZDRCursor& Cursor, const WideString& OldName,
                                            const WideString& NewName) {
  TZDRConstraintDefs& constraints = ConstraintsOf(*this);
  TZDRAuxiliaryCursors cursors(Cursor.Session, Cursor.InMemory, true);
  for (Integer i = 0; i < constraints.Count(); ++i) {
    TZDRConstraintDef& def = *constraints.GetConstraint(i);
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
