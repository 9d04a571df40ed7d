// How a dataset describes its table, three ways, and the converters between
// them: the dataset framework's field and index definitions, the engine's
// definitions, and two lists of the dataset's own for what the framework
// cannot say (per-field auto-increment, BLOB and value-check settings, and
// foreign keys). Also the engine's version text.
//
// The converters replace the content of their target unless said otherwise
// and keep no reference to their arguments.
#pragma once

#include <memory>
#include <vector>

#include "engine/values/ZDRVariant.h"
#include "platform/db/DBTypes.h"
#include "platform/rtl/Types.h"

class TFieldDefs;
class TIndexDefs;
class TZDRConstraintDefForeignKey;
class TZDRConstraintDefs;
class TZDRFieldDefs;
class TZDRIndexDef;
class TZDRIndexDefs;
class TZDRWideStringList;

// One field as the dataset declares it for a new table.
class TZDRAdvFieldDef {
public:
  TZDRAdvFieldDef() = default;
  TZDRAdvFieldDef(const TZDRAdvFieldDef&) = delete;
  TZDRAdvFieldDef& operator=(const TZDRAdvFieldDef&) = delete;

  // Copies every field, the three values as values.
  void Assign(const TZDRAdvFieldDef& Source);

  WideString Name;
  Byte FieldType = 0;  // TZDRFieldType
  bool Required = false;
  Integer Size = 0;
  TZDRVariant DefaultValue;
  // The bounds of the value check; null is no bound.
  TZDRVariant MinValue;
  TZDRVariant MaxValue;
  Int64 AutoIncIncrement = 1;
  Int64 AutoIncInitialValue = 0;
  Int64 AutoIncMinValue = 0;
  Int64 AutoIncMaxValue = 9223372036854775807LL;
  bool AutoIncCycled = false;
  Byte BLOBCompressionAlgorithm = 0;  // caNone 0, caZLIB 1, caBZIP 2, caPPM 3
  Byte BLOBCompressionMode = 0;
  Integer BLOBBlockSize = 102400;
};

class TZDRAdvFieldDefs {
public:
  TZDRAdvFieldDefs() = default;
  TZDRAdvFieldDefs(const TZDRAdvFieldDefs&) = delete;
  TZDRAdvFieldDefs& operator=(const TZDRAdvFieldDefs&) = delete;

  Integer GetCount() const noexcept { return static_cast<Integer>(FItems.size()); }
  // ERangeError outside 0..GetCount()-1. A definition given out is the
  // caller's to change until the list is cleared or assigned.
  TZDRAdvFieldDef* GetItem(Integer I) const;
  // A definition to read only: Reached stays. I lies in 0..GetCount()-1.
  const TZDRAdvFieldDef& ItemToRead(Integer I) const noexcept { return *FItems[static_cast<std::size_t>(I)]; }
  // A new definition with the defaults, appended.
  TZDRAdvFieldDef* Add();
  TZDRAdvFieldDef* AddFieldDef(const WideString& Name, Byte FieldType, bool Required, Integer Size);
  // The definitions go; their objects are kept for the next Add, as a
  // dataset's definitions are cleared at every close and built again at the
  // next open.
  void Clear() noexcept;
  // The definitions the last Clear put aside come back in their order, when
  // the list is empty and nothing was added since; False otherwise. They come
  // back as they are: the caller checks them.
  bool TakeBackCleared() noexcept;
  void Assign(const TZDRAdvFieldDefs& Source);
  // Whether Assign(Source) would leave this list as it is; a definition with
  // a default or a value bound counts as different (values are not
  // compared).
  bool SameAs(const TZDRAdvFieldDefs& Source) const;
  // Whether the list may differ from what it held at the last MarkUnreached:
  // every change through the list and every definition it gives out (GetItem,
  // Find, Add, AddFieldDef; the caller writes members through the pointer)
  // set it. Clear and TakeBackCleared give nothing out and leave it, so
  // definitions cleared and taken back unreached are as they were. True for
  // a new list.
  bool Reached() const noexcept { return FReached; }
  void MarkUnreached() noexcept { FReached = false; }

  // Without regard to case; -1 / nullptr when absent.
  Integer IndexOf(const WideString& Name) const;
  TZDRAdvFieldDef* Find(const WideString& Name) const;
  // 30349 "Field '%s' not found" when absent.
  void Delete(const WideString& Name);

private:
  std::vector<std::unique_ptr<TZDRAdvFieldDef>> FItems;
  // Cleared definitions, given out again by Add with the defaults.
  std::vector<std::unique_ptr<TZDRAdvFieldDef>> FSpare;
  // How many of the last spares the last Clear put there, until an Add.
  std::size_t FLastCleared = 0;
  mutable bool FReached = true;
};

// Whether some field of the list holds wide text (WideChar, WideVarchar or
// WideMemo): the join operator weighs such tables as slower to read.
bool HasWideField(const TZDRFieldDefs& List);

// One foreign key of a child table.
class TZDRForeignKeyDef {
public:
  TZDRForeignKeyDef() = default;
  TZDRForeignKeyDef(const TZDRForeignKeyDef&) = delete;
  TZDRForeignKeyDef& operator=(const TZDRForeignKeyDef&) = delete;

  void Assign(const TZDRForeignKeyDef& Source);

  WideString Name;
  Byte MatchType = 0;     // 0 simple, 1 full, 2 partial
  Byte DeleteAction = 0;  // 0 restrict, 1 cascade, 2 set null, 3 set default, 4 no action
  Byte UpdateAction = 0;
  WideString ReferencedTableName;
  // The child's key fields, separated by ";" (or ",").
  WideString Fields;
};

class TZDRForeignKeyDefs {
public:
  TZDRForeignKeyDefs() = default;
  TZDRForeignKeyDefs(const TZDRForeignKeyDefs&) = delete;
  TZDRForeignKeyDefs& operator=(const TZDRForeignKeyDefs&) = delete;

  Integer GetCount() const noexcept { return static_cast<Integer>(FItems.size()); }
  // nullptr outside the list.
  TZDRForeignKeyDef* GetItem(Integer I) const;
  TZDRForeignKeyDef* Add();
  // Names compared upper-cased; -1 / nullptr when absent.
  Integer IndexOf(const WideString& Name) const;
  TZDRForeignKeyDef* Find(const WideString& Name) const;
  void Clear() noexcept { FItems.clear(); }
  void Assign(const TZDRForeignKeyDefs& Source);

private:
  std::vector<std::unique_ptr<TZDRForeignKeyDef>> FItems;
};

// ---- converters ----------------------------------------------------------

// Name and SetType(advanced type of the data type, size) per definition.
void FieldDefsToEngineFieldDefs(const TFieldDefs& FieldDefs, TZDRFieldDefs& EngineFieldDefs);
// Name, FieldType, Size and Required; the rest keep their defaults.
void FieldDefsToAdvFieldDefs(const TFieldDefs& FieldDefs, TZDRAdvFieldDefs& AdvDefs);
void AdvFieldDefsToFieldDefs(const TZDRAdvFieldDefs& AdvDefs, TFieldDefs& FieldDefs);
// The engine fields, and unless Temporary the constraints: NOT NULL for a
// required field, CHECK for a field with a bound, and one primary-key or
// unique constraint per primary or unique index of EngineIndexDefs. A text
// field (data types 1..4) of size below 1 gets length 20.
void AdvFieldDefsToEngineDefs(const TZDRAdvFieldDefs& AdvDefs, TZDRFieldDefs& EngineFieldDefs,
                              const TZDRIndexDefs& EngineIndexDefs, bool Temporary, TZDRConstraintDefs& Constraints);
// FieldDefs are a cursor's visible fields, TableFieldDefs all its table's.
// A NOT NULL or CHECK constraint on a field the table lacks raises 30032 /
// 30031 "Field #%d not found"; a constraint type other than primary, foreign
// key, unique, NOT NULL, CHECK or foreign-key action 30039 "Not implemented
// yet".
// Whether AdvDefs holds exactly what EngineDefsToAdvFieldDefs builds from
// FieldDefs without constraints; a default or a value bound on either side
// counts as different.
bool AdvFieldDefsHoldEngineDefs(const TZDRFieldDefs& FieldDefs, const TZDRAdvFieldDefs& AdvDefs);
void EngineDefsToAdvFieldDefs(const TZDRFieldDefs& FieldDefs, const TZDRFieldDefs& TableFieldDefs,
                              const TZDRConstraintDefs& Constraints, TZDRAdvFieldDefs& AdvDefs);
void EngineDefsToFieldDefs(const TZDRFieldDefs& FieldDefs, const TZDRConstraintDefs& Constraints,
                           TFieldDefs& FrameworkFieldDefs);

void IndexDefsToEngineIndexDefs(const TIndexDefs& IndexDefs, TZDRIndexDefs& EngineIndexDefs,
                                const TFieldDefs& FieldDefs, const TZDRAdvFieldDefs& AdvDefs);
void EngineIndexDefsToIndexDefs(const TZDRIndexDefs& EngineIndexDefs, TIndexDefs& IndexDefs);
// Fills IndexDef (its old columns are replaced). An empty Name raises 20048
// "Invalid index name '%s'", empty Fields 20049, a field neither FieldDefs
// nor AdvDefs holds 20050 "Cannot find index field '%s'". A column is
// descending when DescFields names it (exactly), or when DescFields is empty
// and Options hold ixDescending; case-insensitive likewise.
void BuildIndexDef(TZDRIndexDef& IndexDef, const WideString& Name, const WideString& Fields,
                   const TZDRAdvFieldDefs& AdvDefs, const TFieldDefs& FieldDefs, const WideString& CaseInsFields,
                   const WideString& DescFields, TIndexOptions Options);

// 11418 when the definition names no column.
void ForeignKeyDefToConstraint(const TZDRForeignKeyDef& Def, TZDRConstraintDefForeignKey& Constraint);
// Appends one foreign-key constraint per definition.
void ForeignKeyDefsToConstraints(const TZDRForeignKeyDefs& Defs, TZDRConstraintDefs& Constraints);
void ConstraintsToForeignKeyDefs(const TZDRConstraintDefs& Constraints, TZDRForeignKeyDefs& Defs, bool ClearFirst);
void RenameForeignKeyReferences(const WideString& OldName, const WideString& NewName, TZDRForeignKeyDefs& Defs);

bool FieldDefsHasName(const TFieldDefs& FieldDefs, const WideString& Name);
// List receives the names of Text, which may be separated by ";" or ",".
void SplitFieldList(TZDRWideStringList& List, const WideString& Text);
// 1, 2 and 3 stay; every other value is 0 (none).
Byte CompressionToEngine(Byte Value) noexcept;
Byte CompressionFromEngine(Byte Value) noexcept;

// "5.50 ": the engine's version with two decimals and a point, whatever the
// process's decimal separator.
AnsiString GetEngineVersionText();
