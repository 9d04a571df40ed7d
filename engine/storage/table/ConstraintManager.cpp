/*
 * Keeps a table's constraint list in step with its fields and indexes and tests records against
 * it. Constraints carry names; ResolveConstraint turns these into object ids, and CheckConstraints
 * finds fields and indexes by those ids, so resolving has to come first. Each check turns the
 * field ids into positions again, because the null bits and field definitions are reached by
 * position. A violation or a failed lookup leaves as an exception.
 */
#include "engine/storage/table/ConstraintManager.h"

#include "engine/foundations/EngineMessages.h"
#include "engine/foundations/EngineUtils.h"
#include "engine/foundations/ZDRException.h"
#include "engine/schema/MetaDefs.h"
#include "engine/values/CompareValues.h"
#include "engine/storage/table/TableManagerOwner.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Random.h"
#include "platform/rtl/Strings.h"

namespace {

// Column names to field object ids, Code naming the field that is missing.
template <class TColumns>
void ResolveColumns(TColumns& Columns, const TZDRFieldDefs& Fields, Integer Code) {
  // The ids are written in place, so when a name is missing the columns before it have already
  // received theirs.
  for (auto& Column : Columns) {
    const TZDRFieldDef* Field = Fields.GetFieldDefByName(Column.Name);
    if (Field == nullptr) throw EZDRException::CreateFmt(Code, SNoSuchField, Column.Name);
    Column.ID = Field->ObjectID;
  }
}

Integer ResolveField(const WideString& Name, const TZDRFieldDefs& Fields) {
  const TZDRFieldDef* Field = Fields.GetFieldDefByName(Name);
  if (Field == nullptr) throw EZDRException::CreateFmt(30027, SNoSuchField, Name);
  return Field->ObjectID;
}

// The position of the field with object id FieldID; Code when there is none.
Integer FieldPosition(const TZDRFieldDefs& Fields, Integer FieldID, Integer Code) {
  const Integer Position = Fields.IndexOfID(FieldID);
  if (Position < 0) throw EZDRException::CreateFmt(Code, "Field #%d not found", FieldID);
  return Position;
}

[[noreturn]] void RaiseNull(Integer Code, const TZDRConstraintDef& C, const TZDRFieldDef& Field) {
  throw EZDRException::CreateFmt(Code, "Constraint '%s' violated. Value in field '%s' cannot be null", C.Name,
                                 Field.Name);
}

void CheckRange(const TZDRConstraintDefCheck& C, const TZDRFieldDefs& Fields, const void* NewBuffer) {
  const Integer Position = FieldPosition(Fields, C.FieldID, 30028);
  // A null passes the range check whatever the bounds are; refusing nulls is left to a not-null or
  // primary-key constraint.
  if (IsRecordFieldNull(Position, NewBuffer)) return;
  const TZDRFieldDef& Field = *Fields.GetFieldDef(Position);
  const void* Value = static_cast<const Byte*>(NewBuffer) + Field.BufferOffset;
  // The bound stands on the left and the field's value on the right, so cmpGreater means that the
  // bound is above the value. With MinValue 10, a field value of 7 gives cmpGreater and raises
  // 30029, while 10 itself passes: both bounds are inclusive, and a null bound is not tested.
  auto Compare = [&](const TZDRVariant& Bound) {
    return CompareVariants(Bound.Data(), Value, Bound.DataType(), Field.DataType, false, false, -1, false,
                           LOCALE_USER_DEFAULT);
  };
  if (!C.MinValue.IsNull() && Compare(C.MinValue) == cmpGreater)
    throw EZDRException::CreateFmt(30029, "Constraint '%s' violated. Value in field '%s' cannot be lower then '%s'",
                                   C.Name, Field.Name, C.MinValue.GetAsString());
  if (!C.MaxValue.IsNull() && Compare(C.MaxValue) == cmpLess)
    throw EZDRException::CreateFmt(30030,
                                   "Constraint '%s' violated. Value in field '%s' cannot be greater then '%s'", C.Name,
                                   Field.Name, C.MaxValue.GetAsString());
}

}  // namespace

// The list starts empty, which matches the initial NoConstraints. TableData is only pointed to and
// has to outlive the manager.
TZDRBaseConstraintManager::TZDRBaseConstraintManager(TZDRTableManagerOwner* TableData)
    : ConstraintDefs(std::make_unique<TZDRConstraintDefs>()), TableData(TableData) {}

TZDRBaseConstraintManager::~TZDRBaseConstraintManager() = default;

void TZDRBaseConstraintManager::LoadFromStream(TStream& Stream) {
  ConstraintDefs->LoadFromStream(Stream);
  if (ConstraintDefs->Count() > 0) NoConstraints = false;
}

void TZDRBaseConstraintManager::SaveToStream(TStream& Stream) { ConstraintDefs->SaveToStream(Stream); }

void TZDRBaseConstraintManager::ResolveConstraint(TZDRConstraintDef& Constraint) {
  const TZDRFieldDefs& Fields = *TableData->GetFieldDefs();
  switch (Constraint.ConstraintType()) {
    case ctPrimary:
    case ctUnique: {
      auto& C = static_cast<TZDRConstraintDefUnique&>(Constraint);
      const bool Primary = C.ConstraintType() == ctPrimary;
      // The index is looked up before the columns, so a key that lacks both reports the index.
      // DropIndexConstraint and the duplicate check later go by the IndexID recorded here.
      const TZDRMetaObjectDef* Index = TableData->GetIndexDefs()->FindByName(C.IndexName);
      if (Index == nullptr)
        throw EZDRException::CreateFmt(Primary ? 30325 : 30326, "Index '%s' not found", C.IndexName);
      C.IndexID = Index->ObjectID;
      ResolveColumns(C.Columns, Fields, Primary ? 30331 : 30332);
      break;
    }
    case ctForeignKey:
      // Only the key's own columns are resolved here, against this table's fields; the table it
      // refers to is not consulted.
      ResolveColumns(static_cast<TZDRConstraintDefForeignKey&>(Constraint).Columns, Fields, 11419);
      break;
    case ctNotNull: {
      auto& C = static_cast<TZDRConstraintDefNotNull&>(Constraint);
      C.FieldID = ResolveField(C.FieldName, Fields);
      break;
    }
    case ctCheck: {
      auto& C = static_cast<TZDRConstraintDefCheck&>(Constraint);
      C.FieldID = ResolveField(C.FieldName, Fields);
      break;
    }
    case ctForeignKeyAction:
      // The columns of an action record are copied from a foreign key of the referencing table, so
      // looking them up among this table's fields would be wrong.
      break;
    default:
      throw EZDRException(30037, SNotImplementedYet);
  }
}

bool TZDRBaseConstraintManager::ResolveAll() {
  // An exception from one constraint ends the loop before NoConstraints is set, so the flag then
  // keeps its former value.
  for (Integer i = 0; i < ConstraintDefs->Count(); ++i) ResolveConstraint(*ConstraintDefs->GetConstraint(i));
  NoConstraints = ConstraintDefs->Count() == 0;
  return NoConstraints;
}

void TZDRBaseConstraintManager::AssignNames() {
  for (Integer i = 0; i < ConstraintDefs->Count(); ++i) {
    TZDRConstraintDef& C = *ConstraintDefs->GetConstraint(i);
    // C still has an empty name while its new one is sought, so it cannot clash with itself. Names
    // given earlier in this loop do count: of two unnamed not-null constraints on field A, the
    // first becomes $C_NotNull$A and the second gets a number behind that.
    if (!C.Name.empty()) continue;
    WideString Base;
    switch (C.ConstraintType()) {
      case ctForeignKey:
      case ctForeignKeyAction:
        Base = AnsiToWide(MakeUniqueName("FOREIGN_KEY_"));
        break;
      case ctNotNull:
        Base = u"$C_NotNull$" + static_cast<TZDRConstraintDefNotNull&>(C).FieldName;
        break;
      case ctCheck:
        Base = u"$C_Check$" + static_cast<TZDRConstraintDefCheck&>(C).FieldName;
        break;
      default:
        throw EZDRException(30038, SNotImplementedYet);
    }
    // Base stays unchanged, so each try puts a new number behind the plain name instead of
    // lengthening the last try.
    WideString Name = Base;
    while (ConstraintDefs->IndexOfName(Name) >= 0) Name = Base + AnsiToWide(IntToStr(Random(65535)));
    C.Name = Name;
  }
}

void TZDRBaseConstraintManager::AddIndexConstraint(const TZDRIndexDef& IndexDef) {
  TZDRConstraintDefUnique* C = MakeKeyConstraint(IndexDef, *ConstraintDefs);
  if (C == nullptr) return;
  NoConstraints = false;
  C->ObjectID = TableData->NewObjectID();
  // ResolveConstraint finds the index by name in the table's index definitions, so the index has
  // to be listed there before this method is called.
  ResolveConstraint(*C);
}

bool TZDRBaseConstraintManager::DropIndexConstraint(Integer IndexID) {
  for (Integer i = 0; i < ConstraintDefs->Count(); ++i) {
    TZDRConstraintDef& C = *ConstraintDefs->GetConstraint(i);
    if ((C.ConstraintType() == ctPrimary || C.ConstraintType() == ctUnique) &&
        static_cast<TZDRConstraintDefUnique&>(C).IndexID == IndexID) {
      ConstraintDefs->Delete(i);
      // The deletion changes the count and the positions behind i, so the loop must not go on with
      // them.
      break;
    }
  }
  NoConstraints = ConstraintDefs->Count() == 0;
  return NoConstraints;
}

TZDRConstraintDefForeignKeyAction* TZDRBaseConstraintManager::AddForeignKeyAction(
    const TZDRConstraintDefForeignKey& ForeignKey, const WideString& ReferencingTableName,
    Integer ReferencingTableID) {
  // A key named FK1 gives FK1_Action; if that is taken, names starting with FK1_Action_ are made
  // until one is free in this table's list.
  WideString Name = ForeignKey.Name + u"_Action";
  while (ConstraintDefs->IndexOfName(Name) >= 0)
    Name = AnsiToWide(MakeUniqueName(WideToAnsi(ForeignKey.Name + u"_Action_")));
  TZDRConstraintDefForeignKeyAction* Action = ConstraintDefs->AddForeignKeyAction();
  if (Action == nullptr) return nullptr;
  Action->Name = Name;
  Action->ObjectID = TableData->NewObjectID();
  Action->TableName = ReferencingTableName;
  Action->TableID = ReferencingTableID;
  Action->KeyName = ForeignKey.Name;
  Action->KeyID = ForeignKey.ObjectID;
  Action->Columns = ForeignKey.Columns;
  Action->DeleteAction = ForeignKey.DeleteAction;
  Action->UpdateAction = ForeignKey.UpdateAction;
  Action->MatchType = ForeignKey.MatchType;
  return Action;
}

void TZDRBaseConstraintManager::CheckConstraints(TZDRCursor& Cursor, Integer SessionID, bool SkipForeignKeys,
                                                 const TZDRRecordID& RecordID, bool IsInsert, const void* OldBuffer,
                                                 const void* NewBuffer) {
  // NewBuffer is only read here, and the ids in the constraints must already be resolved.
  const TZDRFieldDefs& Fields = *TableData->GetFieldDefs();
  for (Integer i = 0; i < ConstraintDefs->Count(); ++i) {
    TZDRConstraintDef& Constraint = *ConstraintDefs->GetConstraint(i);
    switch (Constraint.ConstraintType()) {
      case ctPrimary:
      case ctUnique: {
        const auto& C = static_cast<const TZDRConstraintDefUnique&>(Constraint);
        const bool Primary = C.ConstraintType() == ctPrimary;
        // Nulls in a primary key are refused before the duplicate search, so a null key column
        // raises 30330 and not a duplicate error. A unique constraint has no such test, and its
        // nulls go to IsDuplicateKey as they are.
        if (Primary)
          for (const TZDRConstraintColumn& Column : C.Columns) {
            const Integer Position = FieldPosition(Fields, Column.ID, 30329);
            if (IsRecordFieldNull(Position, NewBuffer)) RaiseNull(30330, C, *Fields.GetFieldDef(Position));
          }
        if (TableData->IsDuplicateKey(SessionID, C.IndexID, RecordID, IsInsert, OldBuffer, NewBuffer)) {
          if (Primary)
            throw EZDRException::CreateFmt(30319, "Primary Key constraint '%s' violated. Duplicate found.", C.Name);
          throw EZDRException::CreateFmt(30320, "Constraint unique '%s' violated. Duplicate found.", C.Name);
        }
        break;
      }
      case ctForeignKey:
        // SkipForeignKeys is tested first, so a skipped key costs no lookup in the other table.
        if (!SkipForeignKeys &&
            TableData->IsForeignKeyViolated(Cursor, static_cast<TZDRConstraintDefForeignKey&>(Constraint)))
          throw EZDRException::CreateFmt(11420, "Constraint foreign key '%s' violated in table '%s'", Constraint.Name,
                                         TableData->GetTableName());
        break;
      case ctNotNull: {
        const auto& C = static_cast<const TZDRConstraintDefNotNull&>(Constraint);
        const Integer Position = FieldPosition(Fields, C.FieldID, 30024);
        if (IsRecordFieldNull(Position, NewBuffer)) RaiseNull(30026, C, *Fields.GetFieldDef(Position));
        break;
      }
      case ctCheck:
        CheckRange(static_cast<const TZDRConstraintDefCheck&>(Constraint), Fields, NewBuffer);
        break;
      case ctForeignKeyAction:
        // Action records say what happens to rows of the referencing table; they put no condition
        // on the record being written here.
        break;
      default:
        throw EZDRException(30036, SNotImplementedYet);
    }
  }
}
