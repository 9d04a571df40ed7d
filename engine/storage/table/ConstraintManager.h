// TZDRBaseConstraintManager: the constraints of one table (primary key,
// foreign keys, unique, not null, check, and the action records a foreign key
// of another table leaves here) and the check of a record against them before
// it is inserted or updated.
#pragma once

#include <memory>

#include "engine/storage/records/RecordBuffers.h"
#include "platform/rtl/Types.h"

class TStream;
class TZDRConstraintDef;
class TZDRConstraintDefForeignKey;
class TZDRConstraintDefForeignKeyAction;
class TZDRConstraintDefs;
class TZDRCursor;
class TZDRIndexDef;
class TZDRTableManagerOwner;

class TZDRBaseConstraintManager {
public:
  explicit TZDRBaseConstraintManager(TZDRTableManagerOwner* TableData);
  virtual ~TZDRBaseConstraintManager();
  TZDRBaseConstraintManager(const TZDRBaseConstraintManager&) = delete;
  TZDRBaseConstraintManager& operator=(const TZDRBaseConstraintManager&) = delete;

  // Loading a list that is not empty clears NoConstraints; an empty one
  // leaves it as it was.
  void LoadFromStream(TStream& Stream);
  void SaveToStream(TStream& Stream);

  // Finds the index and the fields the constraint names in the table's
  // definitions and records their object ids: "Index '%s' not found" (30325
  // primary key, 30326 unique), "Field '%s' not found" (30331, 30332, 11419
  // foreign key, 30027 not null and check); 30037 "Not implemented yet" for
  // an unknown kind.
  void ResolveConstraint(TZDRConstraintDef& Constraint);
  // Resolves every constraint; answers NoConstraints, which is now whether
  // the list is empty.
  bool ResolveAll();
  // Names the unnamed constraints: "FOREIGN_KEY_" and a unique suffix for
  // foreign keys and their actions, "$C_NotNull$field" and "$C_Check$field";
  // a taken name gets a random number from 0 to 65534 appended until it is
  // free. 30038 "Not implemented yet" for an unnamed key constraint.
  void AssignNames();
  // The primary-key or unique constraint a primary or unique index implies,
  // with a new object id, resolved; nothing for other indexes.
  void AddIndexConstraint(const TZDRIndexDef& IndexDef);
  // Deletes the first primary-key or unique constraint of the index;
  // answers NoConstraints, which is now whether the list is empty.
  bool DropIndexConstraint(Integer IndexID);
  // The action record of ForeignKey (a foreign key of the table
  // ReferencingTableName that refers to this one): named after the key with
  // "_Action" (or "_Action_" and a unique suffix when that is taken), a new
  // object id, ReferencingTableID as its TableID, the key's name, id, columns
  // and actions. nullptr when the list takes no action record.
  TZDRConstraintDefForeignKeyAction* AddForeignKeyAction(const TZDRConstraintDefForeignKey& ForeignKey,
                                                         const WideString& ReferencingTableName,
                                                         Integer ReferencingTableID);
  // Checks NewBuffer against every constraint in list order; the first
  // violation raises. Foreign keys are skipped with SkipForeignKeys.
  void CheckConstraints(TZDRCursor& Cursor, Integer SessionID, bool SkipForeignKeys, const TZDRRecordID& RecordID,
                        bool IsInsert, const void* OldBuffer, const void* NewBuffer);

  std::unique_ptr<TZDRConstraintDefs> ConstraintDefs;
  TZDRTableManagerOwner* TableData;  // not owned
  // The table data skips the checks while this is set.
  bool NoConstraints = true;
};
