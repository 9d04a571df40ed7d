/*
 * Converts table structure between the framework's field and index definitions, the advanced
 * definitions and the engine's field, index and constraint definitions. An advanced field carries
 * its required flag and limits itself, while the engine keeps them as not-null and check
 * constraints, so they are split off in one direction and matched to their field by ID in the
 * other. AdvFieldDefsToEngineDefs empties the constraint list and ForeignKeyDefsToConstraints
 * appends to it, so on a shared list the fields must go first. The advanced list recycles cleared
 * items, so a pointer taken earlier can later show another field.
 */
#include "engine/components/ZDRDefinitions.h"

#include "engine/foundations/DataTypes.h"
#include "engine/foundations/WideStringList.h"
#include "engine/foundations/ZDRException.h"
#include "engine/schema/MetaDefs.h"
#include "platform/db/FieldDefs.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Strings.h"

namespace {

bool SameNameUpper(const WideString& A, const WideString& B) { return ZDRWideUpperCase(A) == ZDRWideUpperCase(B); }

// Puts a semicolon between names only, so A and B give A;B and an empty list gives empty text.
// SplitFieldList takes the result apart again.
WideString JoinNames(const std::vector<WideString>& Names) {
  WideString result;
  for (size_t i = 0; i < Names.size(); ++i) {
    if (i > 0) result += u';';
    result += Names[i];
  }
  return result;
}

template <class TColumns>
WideString JoinColumnNames(const TColumns& Columns) {
  std::vector<WideString> names;
  for (const auto& column : Columns) names.push_back(column.Name);
  return JoinNames(names);
}

// The sequence settings, which the advanced and the engine field definitions
// both carry under the same names.
template <class TTarget, class TSource>
void CopyAutoInc(TTarget& Target, const TSource& Source) {
  Target.AutoIncIncrement = Source.AutoIncIncrement;
  Target.AutoIncInitialValue = Source.AutoIncInitialValue;
  Target.AutoIncMinValue = Source.AutoIncMinValue;
  Target.AutoIncMaxValue = Source.AutoIncMaxValue;
  Target.AutoIncCycled = Source.AutoIncCycled;
}

bool ListHas(const TZDRWideStringList& List, const WideString& Name) { return List.IndexOf(Name) >= 0; }

}  // namespace

// ---- advanced field definitions ---------------------------------------------

void TZDRAdvFieldDef::Assign(const TZDRAdvFieldDef& Source) {
  // Add() resets recycled items by assigning a default definition through this method, so a member
  // that is not copied here would keep the value of the field it last served.
  if (&Source == this) return;
  Name = Source.Name;
  FieldType = Source.FieldType;
  Required = Source.Required;
  Size = Source.Size;
  DefaultValue.Assign(Source.DefaultValue, true);
  MinValue.Assign(Source.MinValue, true);
  MaxValue.Assign(Source.MaxValue, true);
  CopyAutoInc(*this, Source);
  BLOBCompressionAlgorithm = Source.BLOBCompressionAlgorithm;
  BLOBCompressionMode = Source.BLOBCompressionMode;
  BLOBBlockSize = Source.BLOBBlockSize;
}

// True is certain, but false is no proof of a difference: items are compared by position, and a
// default, minimum or maximum set in either list gives false, even if both hold the same value.
// Only a list compared with itself skips that test.
bool TZDRAdvFieldDefs::SameAs(const TZDRAdvFieldDefs& Source) const {
  if (&Source == this) return true;
  if (FItems.size() != Source.FItems.size()) return false;
  for (size_t i = 0; i < FItems.size(); ++i) {
    const TZDRAdvFieldDef& a = *FItems[i];
    const TZDRAdvFieldDef& b = *Source.FItems[i];
    for (const TZDRAdvFieldDef* def : {&a, &b})
      if (!def->DefaultValue.IsNull() || !def->MinValue.IsNull() || !def->MaxValue.IsNull()) return false;
    if (a.Name != b.Name || a.FieldType != b.FieldType || a.Required != b.Required || a.Size != b.Size ||
        a.AutoIncIncrement != b.AutoIncIncrement || a.AutoIncInitialValue != b.AutoIncInitialValue ||
        a.AutoIncMinValue != b.AutoIncMinValue || a.AutoIncMaxValue != b.AutoIncMaxValue ||
        a.AutoIncCycled != b.AutoIncCycled || a.BLOBCompressionAlgorithm != b.BLOBCompressionAlgorithm ||
        a.BLOBCompressionMode != b.BLOBCompressionMode || a.BLOBBlockSize != b.BLOBBlockSize)
      return false;
  }
  return true;
}

// Throws on a bad index, where the foreign-key list returns null. Like Add and Find it sets
// FReached, since the caller gets a pointer through which the item can be changed; IndexOf leaves
// the mark alone.
TZDRAdvFieldDef* TZDRAdvFieldDefs::GetItem(Integer I) const {
  if (I < 0 || I >= GetCount()) throw ERangeError("List index out of bounds (" + IntToStr(I) + ")");
  FReached = true;
  return FItems[static_cast<size_t>(I)].get();
}

TZDRAdvFieldDef* TZDRAdvFieldDefs::Add() {
  FReached = true;
  if (FSpare.empty()) {
    FItems.push_back(std::make_unique<TZDRAdvFieldDef>());
    return FItems.back().get();
  }
  static const TZDRAdvFieldDef Defaults;
  // Using up a spare breaks the group that the last Clear left behind, so TakeBackCleared must no
  // longer offer it.
  FLastCleared = 0;
  // The reset happens while the item is still a spare, and the pop only after it has moved into
  // the list, so a failure in between loses no item.
  FSpare.back()->Assign(Defaults);
  FItems.push_back(std::move(FSpare.back()));
  FSpare.pop_back();
  return FItems.back().get();
}

// Keeps the items as spares for Add instead of freeing them; their contents stay unchanged until
// Add resets them. Clearing an empty list leaves FLastCleared alone, so a second call does not
// lose the way back.
void TZDRAdvFieldDefs::Clear() noexcept {
  if (FItems.empty()) return;
  if (FSpare.empty()) {
    // The whole list becomes the spares in one go.
    FItems.swap(FSpare);
    FLastCleared = FSpare.size();
    return;
  }
  try {
    // Room is made up front so that no push can fail halfway. With 2 spares and 3 items, FSpare
    // grows to 5 and FLastCleared becomes 3.
    FSpare.reserve(FSpare.size() + FItems.size());
    for (auto& item : FItems) FSpare.push_back(std::move(item));
    FLastCleared = FItems.size();
  } catch (...) {
    // Without room for them the definitions are simply freed.
    FLastCleared = 0;
  }
  FItems.clear();
}

// Undoes the last Clear, with the old contents and order. It refuses once the list holds items or
// Add has taken a spare.
bool TZDRAdvFieldDefs::TakeBackCleared() noexcept {
  if (!FItems.empty() || FLastCleared == 0 || FLastCleared > FSpare.size()) return false;
  if (FLastCleared == FSpare.size()) {
    // Every spare is one the last Clear put there: the list comes back whole.
    FItems.swap(FSpare);
    FLastCleared = 0;
    return true;
  }
  try {
    // This is the only step that can fail, and it comes before anything moves, so false leaves
    // both lists as they were.
    FItems.reserve(FLastCleared);
  } catch (...) {
    return false;
  }
  // The last group sits at the end: with 5 spares and FLastCleared 3, positions 2 to 4 come back.
  // The erase then drops the emptied pointers.
  const auto first = FSpare.end() - static_cast<std::ptrdiff_t>(FLastCleared);
  for (auto it = first; it != FSpare.end(); ++it) FItems.push_back(std::move(*it));
  FSpare.erase(first, FSpare.end());
  FLastCleared = 0;
  return true;
}

TZDRAdvFieldDef* TZDRAdvFieldDefs::AddFieldDef(const WideString& Name, Byte FieldType, bool Required, Integer Size) {
  // Whatever is not passed in has its default, also on a recycled item, as Add() has reset it.
  TZDRAdvFieldDef* def = Add();
  def->Name = Name;
  def->FieldType = FieldType;
  def->Required = Required;
  def->Size = Size;
  return def;
}

void TZDRAdvFieldDefs::Assign(const TZDRAdvFieldDefs& Source) {
  // Without this test Clear would empty the source before it is copied.
  if (&Source == this) return;
  FReached = true;
  Clear();
  for (const auto& item : Source.FItems) Add()->Assign(*item);
}

namespace {

bool IsAsciiText(const WideString& Text) {
  for (const char16_t c : Text)
    if (c >= 0x80) return false;
  return true;
}

// Small ASCII letters lie 32 above the capitals: a is 97 and becomes 65. Other characters pass
// unchanged.
char16_t AsciiUpper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

bool SameAsciiTextIgnoringCase(const WideString& A, const WideString& B) {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i)
    if (AsciiUpper(A[i]) != AsciiUpper(B[i])) return false;
  return true;
}

}  // namespace

Integer TZDRAdvFieldDefs::IndexOf(const WideString& Name) const {
  // Names are equal when their upper cases are. Two ASCII names compare
  // without a case mapping; a name beyond ASCII can map onto ASCII letters,
  // so it takes the full mapping.
  const bool asciiName = IsAsciiText(Name);
  WideString upper;
  bool upperMade = false;
  for (Integer i = 0; i < GetCount(); ++i) {
    const WideString& other = FItems[static_cast<size_t>(i)]->Name;
    if (asciiName && IsAsciiText(other)) {
      if (SameAsciiTextIgnoringCase(other, Name)) return i;
      continue;
    }
    // The upper case of Name is made once, when the first pair that is not plain ASCII turns up.
    // An ASCII name searched in an ASCII list does without it.
    if (!upperMade) {
      upper = ZDRWideUpperCase(Name);
      upperMade = true;
    }
    if (ZDRWideUpperCase(other) == upper) return i;
  }
  return -1;
}

TZDRAdvFieldDef* TZDRAdvFieldDefs::Find(const WideString& Name) const {
  const Integer i = IndexOf(Name);
  if (i < 0) return nullptr;
  FReached = true;
  return FItems[static_cast<size_t>(i)].get();
}

// Unlike in Find, a missing name is an error here. The item is freed and does not join the spares.
void TZDRAdvFieldDefs::Delete(const WideString& Name) {
  const Integer i = IndexOf(Name);
  if (i < 0) throw EZDRException::CreateFmt(30349, u"Field '%s' not found", Name);
  FReached = true;
  FItems.erase(FItems.begin() + i);
}

bool HasWideField(const TZDRFieldDefs& List) {
  for (Integer i = 0; i < List.Count(); ++i)
    if (IsWideAdvancedType(List.GetFieldDef(i)->FieldType)) return true;
  return false;
}

// ---- foreign-key definitions ------------------------------------------------------

void TZDRForeignKeyDef::Assign(const TZDRForeignKeyDef& Source) {
  Name = Source.Name;
  MatchType = Source.MatchType;
  DeleteAction = Source.DeleteAction;
  UpdateAction = Source.UpdateAction;
  ReferencedTableName = Source.ReferencedTableName;
  Fields = Source.Fields;
}

TZDRForeignKeyDef* TZDRForeignKeyDefs::GetItem(Integer I) const {
  // Null for an index outside the list is what Find relies on: IndexOf gives -1 for an unknown
  // name.
  if (I < 0 || I >= GetCount()) return nullptr;
  return FItems[static_cast<size_t>(I)].get();
}

TZDRForeignKeyDef* TZDRForeignKeyDefs::Add() {
  FItems.push_back(std::make_unique<TZDRForeignKeyDef>());
  return FItems.back().get();
}

Integer TZDRForeignKeyDefs::IndexOf(const WideString& Name) const {
  for (Integer i = 0; i < GetCount(); ++i)
    if (SameNameUpper(FItems[static_cast<size_t>(i)]->Name, Name)) return i;
  return -1;
}

TZDRForeignKeyDef* TZDRForeignKeyDefs::Find(const WideString& Name) const { return GetItem(IndexOf(Name)); }

void TZDRForeignKeyDefs::Assign(const TZDRForeignKeyDefs& Source) {
  if (&Source == this) return;
  Clear();
  for (const auto& item : Source.FItems) Add()->Assign(*item);
}

// ---- field converters ----------------------------------------------------------------

void FieldDefsToEngineFieldDefs(const TFieldDefs& FieldDefs, TZDRFieldDefs& EngineFieldDefs) {
  EngineFieldDefs.Clear();
  for (Integer i = 0; i < FieldDefs.Count(); ++i) {
    const TFieldDef* source = FieldDefs[i];
    TZDRFieldDef* def = EngineFieldDefs.Add();
    def->Name = AnsiToWide(source->Name());
    // Only name, type and size pass over. The required flag is dropped, because the engine keeps
    // it as a constraint and this converter has no constraint list to fill.
    def->SetType(VCLFieldTypeToAdvancedType(source->DataType()), source->Size());
  }
}

void FieldDefsToAdvFieldDefs(const TFieldDefs& FieldDefs, TZDRAdvFieldDefs& AdvDefs) {
  AdvDefs.Clear();
  for (Integer i = 0; i < FieldDefs.Count(); ++i) {
    const TFieldDef* source = FieldDefs[i];
    AdvDefs.AddFieldDef(AnsiToWide(source->Name()), VCLFieldTypeToAdvancedType(source->DataType()),
                        source->Required(), source->Size());
  }
}

void AdvFieldDefsToFieldDefs(const TZDRAdvFieldDefs& AdvDefs, TFieldDefs& FieldDefs) {
  FieldDefs.Clear();
  for (Integer i = 0; i < AdvDefs.GetCount(); ++i) {
    const TZDRAdvFieldDef* source = AdvDefs.GetItem(i);
    FieldDefs.Add(WideToAnsi(source->Name), AdvancedTypeToVCLFieldType(source->FieldType), source->Size,
                  source->Required);
  }
}

void AdvFieldDefsToEngineDefs(const TZDRAdvFieldDefs& AdvDefs, TZDRFieldDefs& EngineFieldDefs,
                              const TZDRIndexDefs& EngineIndexDefs, bool Temporary, TZDRConstraintDefs& Constraints) {
  EngineFieldDefs.Clear();
  // Cleared before the Temporary test, so a temporary table ends up with no constraints rather
  // than with old ones.
  Constraints.Clear();
  for (Integer i = 0; i < AdvDefs.GetCount(); ++i) {
    const TZDRAdvFieldDef* source = AdvDefs.GetItem(i);
    TZDRFieldDef* def = EngineFieldDefs.Add();
    def->Name = source->Name;
    def->SetType(source->FieldType, source->Size);
    // A text column declared without a length would hold nothing.
    if (def->Size < 1 && def->DataType >= dtChar && def->DataType <= dtWideString) {
      def->Size = 20;
      // The sizes have to be worked out again because Size has changed since SetType.
      def->ComputeSizes();
    }
    CopyAutoInc(*def, *source);
    def->DefaultValue.Assign(source->DefaultValue, true);
    def->BLOBCompressionAlgorithm = CompressionToEngine(source->BLOBCompressionAlgorithm);
    def->BLOBCompressionMode = source->BLOBCompressionMode;
    def->BLOBBlockSize = source->BLOBBlockSize;
  }
  if (Temporary) return;
  for (Integer i = 0; i < AdvDefs.GetCount(); ++i) {
    const TZDRAdvFieldDef* source = AdvDefs.GetItem(i);
    if (source->Required) Constraints.AddNotNull()->FieldName = source->Name;
    // One check holds both limits. If only the minimum is set, say to 1, the check gets 1 and a
    // null maximum.
    if (!source->MinValue.IsNull() || !source->MaxValue.IsNull()) {
      TZDRConstraintDefCheck* check = Constraints.AddCheck();
      check->FieldName = source->Name;
      check->MinValue.Assign(source->MinValue, true);
      check->MaxValue.Assign(source->MaxValue, true);
    }
  }
  for (Integer i = 0; i < EngineIndexDefs.Count(); ++i) MakeKeyConstraint(*EngineIndexDefs.GetIndexDef(i), Constraints);
}

namespace {

// The visible field that shows the table field of constraint field ID Id.
TZDRAdvFieldDef* ConstrainedField(const TZDRFieldDefs& FieldDefs, const TZDRFieldDefs& TableFieldDefs,
                                  const TZDRAdvFieldDefs& AdvDefs, Integer Id, Integer MissingCode) {
  // The ID leads to a position in the table's definitions, and that position to the visible field
  // whose SourceFieldNo equals it. ID 7 at table position 2 thus finds visible field 0 if that
  // field's SourceFieldNo is 2. An unknown ID throws; a table field that is not visible gives
  // null, and the caller skips the constraint.
  const Integer tableField = TableFieldDefs.IndexOfID(Id);
  if (tableField < 0) throw EZDRException::CreateFmt(MissingCode, "Field #%d not found", Id);
  // FieldDefs and AdvDefs must run in parallel, since the position found in one is used for the
  // other.
  for (Integer i = 0; i < FieldDefs.Count(); ++i)
    if (FieldDefs.GetFieldDef(i)->SourceFieldNo == tableField) return AdvDefs.GetItem(i);
  return nullptr;
}

}  // namespace

// Tells whether AdvDefs already holds what EngineDefsToAdvFieldDefs would build from FieldDefs
// with no constraints: Required off and no limits. A default value that is set gives false without
// being compared, so false can also come for equal lists.
bool AdvFieldDefsHoldEngineDefs(const TZDRFieldDefs& FieldDefs, const TZDRAdvFieldDefs& AdvDefs) {
  if (AdvDefs.GetCount() != FieldDefs.Count()) return false;
  static const TZDRAdvFieldDef Defaults;
  for (Integer i = 0; i < FieldDefs.Count(); ++i) {
    const TZDRFieldDef& source = *FieldDefs.GetFieldDef(i);
    const TZDRAdvFieldDef& def = AdvDefs.ItemToRead(i);
    if (def.Name != source.Name || def.FieldType != source.FieldType || def.Required || def.Size != source.Size ||
        def.AutoIncIncrement != source.AutoIncIncrement || def.AutoIncInitialValue != source.AutoIncInitialValue ||
        def.AutoIncMinValue != source.AutoIncMinValue || def.AutoIncMaxValue != source.AutoIncMaxValue ||
        def.AutoIncCycled != source.AutoIncCycled ||
        def.BLOBCompressionAlgorithm != CompressionFromEngine(source.BLOBCompressionAlgorithm) ||
        def.BLOBCompressionMode != source.BLOBCompressionMode || def.BLOBBlockSize != source.BLOBBlockSize)
      return false;
    // A null value still has a data type, so the types are compared as well.
    if (!source.DefaultValue.IsNull() || !def.DefaultValue.IsNull() ||
        def.DefaultValue.DataType() != source.DefaultValue.DataType() || !def.MinValue.IsNull() ||
        def.MinValue.DataType() != Defaults.MinValue.DataType() || !def.MaxValue.IsNull() ||
        def.MaxValue.DataType() != Defaults.MaxValue.DataType())
      return false;
  }
  return true;
}

void EngineDefsToAdvFieldDefs(const TZDRFieldDefs& FieldDefs, const TZDRFieldDefs& TableFieldDefs,
                              const TZDRConstraintDefs& Constraints, TZDRAdvFieldDefs& AdvDefs) {
  AdvDefs.Clear();
  for (Integer i = 0; i < FieldDefs.Count(); ++i) {
    const TZDRFieldDef* source = FieldDefs.GetFieldDef(i);
    // Required starts off, and the second loop turns it on where a not-null constraint refers to
    // the field. One item per field in the same order is what ConstrainedField counts on.
    TZDRAdvFieldDef* def = AdvDefs.AddFieldDef(source->Name, source->FieldType, false, source->Size);
    CopyAutoInc(*def, *source);
    def->BLOBCompressionAlgorithm = CompressionFromEngine(source->BLOBCompressionAlgorithm);
    def->BLOBCompressionMode = source->BLOBCompressionMode;
    def->BLOBBlockSize = source->BLOBBlockSize;
    def->DefaultValue.Assign(source->DefaultValue, true);
  }
  for (Integer i = 0; i < Constraints.Count(); ++i) {
    const TZDRConstraintDef* constraint = Constraints.GetConstraint(i);
    switch (constraint->ConstraintType()) {
      case ctNotNull: {
        const auto& notNull = static_cast<const TZDRConstraintDefNotNull&>(*constraint);
        if (TZDRAdvFieldDef* def = ConstrainedField(FieldDefs, TableFieldDefs, AdvDefs, notNull.FieldID, 30032))
          def->Required = true;
        break;
      }
      case ctCheck: {
        const auto& check = static_cast<const TZDRConstraintDefCheck&>(*constraint);
        if (TZDRAdvFieldDef* def = ConstrainedField(FieldDefs, TableFieldDefs, AdvDefs, check.FieldID, 30031)) {
          def->MinValue.Assign(check.MinValue, true);
          def->MaxValue.Assign(check.MaxValue, true);
        }
        break;
      }
      // These kinds set nothing in an advanced field definition and are passed over; an unknown
      // kind throws rather than being lost silently.
      case ctPrimary:
      case ctForeignKey:
      case ctUnique:
      case ctForeignKeyAction: break;
      default: throw EZDRException::CreateFmt(30039, "Not implemented yet");
    }
  }
}

void EngineDefsToFieldDefs(const TZDRFieldDefs& FieldDefs, const TZDRConstraintDefs& Constraints,
                           TFieldDefs& FrameworkFieldDefs) {
  FrameworkFieldDefs.Clear();
  for (Integer i = 0; i < FieldDefs.Count(); ++i) {
    const TZDRFieldDef* source = FieldDefs.GetFieldDef(i);
    FrameworkFieldDefs.Add(WideToAnsi(source->Name), AdvancedTypeToVCLFieldType(source->FieldType), source->Size,
                           false);
  }
  for (Integer i = 0; i < Constraints.Count(); ++i) {
    const TZDRConstraintDef* constraint = Constraints.GetConstraint(i);
    if (constraint->ConstraintType() != ctNotNull) continue;
    // Here the ID is looked up in the given fields themselves, and one that is not among them is
    // skipped, while EngineDefsToAdvFieldDefs throws for an ID missing from the table.
    const Integer field = FieldDefs.IndexOfID(static_cast<const TZDRConstraintDefNotNull&>(*constraint).FieldID);
    if (field < 0) continue;
    if (TFieldDef* def = FrameworkFieldDefs.FindDef(WideToAnsi(FieldDefs.GetFieldDef(field)->Name)))
      def->SetRequired(true);
  }
}

// ---- index converters ---------------------------------------------------------------

void BuildIndexDef(TZDRIndexDef& IndexDef, const WideString& Name, const WideString& Fields,
                   const TZDRAdvFieldDefs& AdvDefs, const TFieldDefs& FieldDefs, const WideString& CaseInsFields,
                   const WideString& DescFields, TIndexOptions Options) {
  if (Name.empty()) throw EZDRException::CreateFmt(20048, "Invalid index name '%s'", "");
  if (Fields.empty()) throw EZDRException::CreateFmt(20049, "Cannot find index field '%s'", "");
  IndexDef.Name = Name;
  IndexDef.IndexKind = 0;
  IndexDef.Unique = Options.Contains(ixUnique);
  IndexDef.Primary = Options.Contains(ixPrimary);
  TZDRWideStringList names(0, 10, 100), caseIns(0, 10, 100), desc(0, 10, 100);
  SplitFieldList(names, Fields);
  SplitFieldList(caseIns, CaseInsFields);
  SplitFieldList(desc, DescFields);
  // Going through zero first discards the columns of an earlier definition instead of reusing
  // them.
  IndexDef.SetColumnCount(0);
  IndexDef.SetColumnCount(names.Count());
  for (Integer i = 0; i < names.Count(); ++i) {
    const WideString name = names.Get(i);
    if (!FieldDefsHasName(FieldDefs, name) && AdvDefs.Find(name) == nullptr)
      throw EZDRException::CreateFmt(20050, u"Cannot find index field '%s'", name);
    TZDRIndexColumn& column = IndexDef.GetColumn(i);
    column.FieldName = name;
    // An option for the whole index counts only when the matching field list is empty. For A;B
    // with ixDescending, DescFields of B makes only B descending; an empty DescFields makes both
    // descending. Case works likewise.
    column.Descending = ListHas(desc, name) || (Options.Contains(ixDescending) && desc.Count() == 0);
    column.CaseInsensitive = ListHas(caseIns, name) || (Options.Contains(ixCaseInsensitive) && caseIns.Count() == 0);
  }
}

void IndexDefsToEngineIndexDefs(const TIndexDefs& IndexDefs, TZDRIndexDefs& EngineIndexDefs,
                                const TFieldDefs& FieldDefs, const TZDRAdvFieldDefs& AdvDefs) {
  EngineIndexDefs.Clear();
  for (Integer i = 0; i < IndexDefs.Count(); ++i) {
    const TIndexDef* source = IndexDefs[i];
    TZDRIndexDef* def = EngineIndexDefs.Add();
    BuildIndexDef(*def, AnsiToWide(source->Name()), AnsiToWide(source->Fields()), AdvDefs, FieldDefs,
                  AnsiToWide(source->CaseInsFields()), AnsiToWide(source->DescFields()), source->Options());
  }
}

void EngineIndexDefsToIndexDefs(const TZDRIndexDefs& EngineIndexDefs, TIndexDefs& IndexDefs) {
  IndexDefs.Clear();
  for (Integer i = 0; i < EngineIndexDefs.Count(); ++i) {
    const TZDRIndexDef* source = EngineIndexDefs.GetIndexDef(i);
    std::vector<WideString> all, desc, caseIns;
    for (const TZDRIndexColumn& column : source->Columns) {
      all.push_back(column.FieldName);
      if (column.Descending) desc.push_back(column.FieldName);
      if (column.CaseInsensitive) caseIns.push_back(column.FieldName);
    }
    // Direction and case are written as field lists, and ixDescending and ixCaseInsensitive are
    // never set here. BuildIndexDef reads this back to the same columns, as empty lists without
    // the options mean ascending and case-sensitive.
    TIndexOptions options;
    if (source->Unique) options.Include(ixUnique);
    if (source->Primary) options.Include(ixPrimary);
    TIndexDef* def = IndexDefs.Add(WideToAnsi(source->Name), WideToAnsi(JoinNames(all)), options);
    def->SetDescFields(WideToAnsi(JoinNames(desc)));
    def->SetCaseInsFields(WideToAnsi(JoinNames(caseIns)));
  }
}

// ---- foreign-key converters -------------------------------------------------------------

void ForeignKeyDefToConstraint(const TZDRForeignKeyDef& Def, TZDRConstraintDefForeignKey& Constraint) {
  Constraint.Name = Def.Name;
  Constraint.TableName = Def.ReferencedTableName;
  // The definition knows only names, so the object ID and the number beside each column name are
  // set to -1.
  Constraint.ObjectID = -1;
  Constraint.MatchType = Def.MatchType;
  Constraint.DeleteAction = Def.DeleteAction;
  Constraint.UpdateAction = Def.UpdateAction;
  TZDRWideStringList names(0, 10, 100);
  SplitFieldList(names, Def.Fields);
  Constraint.Columns.clear();
  for (Integer i = 0; i < names.Count(); ++i) Constraint.Columns.push_back(TZDRConstraintColumn{names.Get(i), -1});
  // Empty field text splits into no names and ends here as an error, because a key needs at least
  // one column.
  if (Constraint.Columns.empty())
    throw EZDRException::CreateFmt(
        11418, u"Error - no columns specified in foreign key definition, key name = %s, reference table name = %s",
        Def.Name, Def.ReferencedTableName);
}

void ForeignKeyDefsToConstraints(const TZDRForeignKeyDefs& Defs, TZDRConstraintDefs& Constraints) {
  for (Integer i = 0; i < Defs.GetCount(); ++i) ForeignKeyDefToConstraint(*Defs.GetItem(i), *Constraints.AddForeignKey());
}

void ConstraintsToForeignKeyDefs(const TZDRConstraintDefs& Constraints, TZDRForeignKeyDefs& Defs, bool ClearFirst) {
  if (ClearFirst) Defs.Clear();
  for (Integer i = 0; i < Constraints.Count(); ++i) {
    const TZDRConstraintDef* constraint = Constraints.GetConstraint(i);
    if (constraint->ConstraintType() != ctForeignKey) continue;
    const auto& key = static_cast<const TZDRConstraintDefForeignKey&>(*constraint);
    TZDRForeignKeyDef* def = Defs.Add();
    def->Name = key.Name;
    def->ReferencedTableName = key.TableName;
    def->MatchType = key.MatchType;
    def->DeleteAction = key.DeleteAction;
    def->UpdateAction = key.UpdateAction;
    def->Fields = JoinColumnNames(key.Columns);
  }
}

void RenameForeignKeyReferences(const WideString& OldName, const WideString& NewName, TZDRForeignKeyDefs& Defs) {
  for (Integer i = 0; i < Defs.GetCount(); ++i) {
    TZDRForeignKeyDef* def = Defs.GetItem(i);
    // Names match in any letter case, and each matching key is changed, as several may refer to
    // the same table.
    if (SameNameUpper(def->ReferencedTableName, OldName)) def->ReferencedTableName = NewName;
  }
}

// ---- small helpers ------------------------------------------------------------------------

bool FieldDefsHasName(const TFieldDefs& FieldDefs, const WideString& Name) {
  for (Integer i = 0; i < FieldDefs.Count(); ++i)
    if (SameNameUpper(AnsiToWide(FieldDefs[i]->Name()), Name)) return true;
  return false;
}

void SplitFieldList(TZDRWideStringList& List, const WideString& Text) {
  // Works on a copy, because commas are turned into semicolons to accept either separator: A,B;C
  // gives A, B and C.
  WideString text = Text;
  for (WideChar& c : text)
    if (c == u',') c = u';';
  List.Clear();
  Integer pos = 1;
  // ExtractFieldName counts from 1 and moves pos past the name it returns, which ends the loop.
  // Empty text has size 0, so it yields no names.
  while (pos <= static_cast<Integer>(text.size())) {
    const WideString name = ExtractFieldName(text, pos);
    List.Add(name);
  }
}

// Values 1 to 3 pass through and the rest become 0: 2 stays 2, 7 gives 0.
Byte CompressionToEngine(Byte Value) noexcept { return Value >= 1 && Value <= 3 ? Value : 0; }

// The mapping is the same in both directions, so a value from 1 to 3 survives the way to the
// engine and back.
Byte CompressionFromEngine(Byte Value) noexcept { return CompressionToEngine(Value); }

AnsiString GetEngineVersionText() {
  // A settings copy of our own keeps the point without touching the
  // process-wide separator that other threads may be reading.
  TFormatSettings settings = FormatSettings;
  settings.DecimalSeparator = '.';
  // Gives 5.50 followed by a space, which belongs to the result.
  return Format(settings, "%.2f ", 5.5);
}
