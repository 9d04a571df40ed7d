/*
 * Keeps the lists of field and index definitions and tells their dataset when they change. A
 * setter or list operation ends in TDefCollection::Changed, which counts the change, marks the
 * name hashes stale and calls DefChanged unless an update by the dataset itself is under way.
 * Update has the dataset fill a list once, until Updated is cleared. Field names are found through
 * hashes rebuilt at the next look-up, while index names are simply compared in turn. Each list
 * owns its definitions, so a pointer handed out lasts only until that definition is deleted or the
 * list is cleared or assigned.
 */
#include "platform/db/FieldDefs.h"

#include <algorithm>

#include "platform/db/DBConsts.h"
#include "platform/db/DataSet.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Unicode.h"

using namespace DBConsts;

namespace {
// Field types whose definitions carry a size the field takes.
bool TypeHasSize(TFieldType Type) {
  return IsBlobFieldType(Type) || Type == ftString || Type == ftFixedChar || Type == ftWideString ||
         Type == ftFixedWideChar || Type == ftBytes || Type == ftVarBytes;
}

// A name's hash with its ASCII letters taken as capitals; false when the name
// holds a character that is not printable ASCII (the collator compares those,
// and it may weigh them otherwise).
bool HashDefNameWithoutCase(const AnsiString& Name, std::uint32_t& Hash) {
  std::uint32_t h = 2166136261u;
  for (const char c : Name) {
    // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it is
    // unsigned, they fail the second.
    if (c < 0x20 || c > 0x7E) return false;
    // Folding before mixing gives "Id" and "ID" the same hash.
    const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    h = (h ^ static_cast<unsigned char>(upper)) * 16777619u;
  }
  Hash = h;
  return true;
}
}  // namespace

// ---- TDefCollection -------------------------------------------------------

void TDefCollection::Changed() {
  // The count and the stale mark apply to the dataset's own changes too; only the DefChanged call
  // is held back. FInternalUpdate is a counter, so guards may nest.
  ++FChangeCount;
  FNamesStale = true;
  if (FInternalUpdate == 0 && DataSet() != nullptr) DataSet()->DefChanged(this);
}

// ---- TFieldDef -------------------------------------------------------------

void TFieldDef::Changed() {
  // A definition without a list can be changed freely; there is nobody to tell.
  if (FCollection != nullptr) FCollection->Changed();
}

// Like the other setters, this does not compare with the old value: setting the same name again
// still counts as a change.
void TFieldDef::SetName(const AnsiString& Value) {
  FName = Value;
  Changed();
}

void TFieldDef::SetDataType(TFieldType Value) {
  FDataType = Value;
  Changed();
}

void TFieldDef::SetSize(Integer Value) {
  FSize = Value;
  Changed();
}

void TFieldDef::SetPrecision(Integer Value) {
  FPrecision = Value;
  Changed();
}

void TFieldDef::SetRequired(bool Value) {
  FRequired = Value;
  Changed();
}

void TFieldDef::SetFieldNo(Integer Value) {
  FFieldNo = Value;
  // The number plays no part in look-ups, so the name hashes stay valid.
  if (FCollection != nullptr) FCollection->CountChange();
}

// The present position, found by identity. It can part from FieldNo: after the first of three
// definitions is deleted, the last has Index 1 but still FieldNo 3.
Integer TFieldDef::Index() const {
  if (FCollection == nullptr) return -1;
  for (Integer i = 0; i < FCollection->Count(); ++i)
    if (FCollection->Items(i) == this) return i;
  return -1;
}

TField* TFieldDef::CreateField(TComponent* Owner) const {
  TDataSet* dataSet = FCollection != nullptr ? FCollection->DataSet() : nullptr;
  TField* field = CreateDefaultField(FDataType, Owner);
  if (field == nullptr) DatabaseErrorFmt(SUnknownFieldType, {FName}, dataSet);
  // Until it is returned the field is deleted on any failure here. It joins the dataset last, when
  // its name, size and required flag are already set.
  try {
    field->SetFieldName(FName);
    if (TypeHasSize(FDataType)) field->SetSize(FSize);
    field->SetRequired(FRequired);
    if (dataSet != nullptr) field->SetDataSet(dataSet);
  } catch (...) {
    delete field;
    throw;
  }
  return field;
}

void TFieldDef::Assign(const TPersistent* Source) {
  if (auto* def = dynamic_cast<const TFieldDef*>(Source)) {
    // Written directly rather than through the setters, so the whole copy is one change. FFieldNo
    // is left alone, as it belongs to the place in this list.
    FName = def->FName;
    FDataType = def->FDataType;
    FSize = def->FSize;
    FPrecision = def->FPrecision;
    FRequired = def->FRequired;
    Changed();
    return;
  }
  TPersistent::Assign(Source);
}

// ---- TFieldDefs ------------------------------------------------------------

TFieldDefs::~TFieldDefs() = default;

void TFieldDefs::RaiseIndex(Integer Index) { throw EListError(Format("List index out of bounds (%d)", {Index})); }

TFieldDef* TFieldDefs::AddFieldDef() {
  FItems.push_back(std::make_unique<TFieldDef>(this));
  // Count already includes the new item, so the first definition gets 1. Add reaches the same
  // number with Count() + 1 before its push.
  FItems.back()->FFieldNo = Count();
  Changed();
  return FItems.back().get();
}

TFieldDef* TFieldDefs::Add(const AnsiString& Name, TFieldType DataType, Integer Size, bool Required) {
  // Checked before anything is built, so a duplicate leaves the list untouched. It also refreshes
  // the hashes that the test for indexed relies on.
  if (IndexOf(Name) >= 0) DatabaseErrorFmt(SDuplicateName, {Name, "TFieldDefs"}, DataSet());
  auto def = std::make_unique<TFieldDef>(this);
  def->FName = Name;
  def->FDataType = DataType;
  def->FSize = Size;
  def->FRequired = Required;
  def->FFieldNo = Count() + 1;
  // The look-up above brought the name hashes up to date; the new name joins
  // them rather than every name being hashed again at the next look-up (a
  // dataset adds each of its fields this way, which made that quadratic).
  const bool indexed = !NamesStale() && FNamesHashed && FNameHashes.size() == FItems.size();
  FItems.push_back(std::move(def));
  Changed();
  std::uint32_t hash = 0;
  // Changed may have called the dataset, which could have altered the list, so size and last name
  // are checked again. With five hashes and six items the new hash becomes the sixth; otherwise
  // the names stay stale and the next look-up hashes them all.
  if (indexed && FNameHashes.size() + 1 == FItems.size() && FItems.back()->Name() == Name &&
      HashDefNameWithoutCase(Name, hash)) {
    FNameHashes.push_back(hash);
    SetNamesStale(false);
  }
  return FItems.back().get();
}

void TFieldDefs::IndexNames() const {
  // Cleared even if a name cannot be hashed. Otherwise such a list would be hashed again in vain
  // at every look-up; with FNamesHashed false, IndexOf goes straight to the plain walk.
  SetNamesStale(false);
  FNamesHashed = false;
  FNameHashes.resize(FItems.size());
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (!HashDefNameWithoutCase(FItems[i]->Name(), FNameHashes[i])) return;
  FNamesHashed = true;
}

// A dataset binds each of its fields by name at every open: the hashes spare
// it a collator comparison with every definition before the field's own.
// The first definition of that name is found, as by the plain walk.
Integer TFieldDefs::IndexOf(const AnsiString& Name) const {
  if (NamesStale() || FNameHashes.size() != FItems.size()) IndexNames();
  std::uint32_t hash = 0;
  if (FNamesHashed && HashDefNameWithoutCase(Name, hash)) {
    // The hash only rules names out. Different names can share one, so a hit is confirmed by
    // comparing the text, the cheap exact comparison first.
    for (std::size_t i = 0; i < FNameHashes.size(); ++i)
      if (FNameHashes[i] == hash && (FItems[i]->Name() == Name || AnsiSameText(FItems[i]->Name(), Name)))
        return static_cast<Integer>(i);
    return -1;
  }
  // Reached when the list or the name looked for holds a character outside printable ASCII.
  for (Integer i = 0; i < Count(); ++i)
    if (AnsiSameText(FItems[static_cast<std::size_t>(i)]->Name(), Name)) return i;
  return -1;
}

TFieldDef* TFieldDefs::FindDef(const AnsiString& Name) const {
  const Integer index = IndexOf(Name);
  return index < 0 ? nullptr : FItems[static_cast<std::size_t>(index)].get();
}

TFieldDef* TFieldDefs::Find(const AnsiString& Name) const {
  TFieldDef* def = FindDef(Name);
  if (def == nullptr) DatabaseErrorFmt(SFieldNotFound, {Name}, DataSet());
  return def;
}

void TFieldDefs::Delete(Integer Index) {
  // Called for its bounds check alone: a bad index throws before erase is given an invalid
  // iterator. The definitions that remain keep their field numbers.
  Items(Index);
  FItems.erase(FItems.begin() + Index);
  Changed();
}

void TFieldDefs::Clear() {
  // Clearing an empty list is no change, so the dataset is not told.
  if (FItems.empty()) return;
  FItems.clear();
  Changed();
}

void TFieldDefs::Update() {
  if (Updated() || DataSet() == nullptr) return;
  {
    // Released at the end of the block, also when InitFieldDefs throws. In that case Updated stays
    // false and the next call tries again.
    TInternalUpdate guard(*this);
    DataSet()->InitFieldDefs();
  }
  SetUpdated(true);
}

void TFieldDefs::Assign(const TPersistent* Source) {
  if (auto* defs = dynamic_cast<const TFieldDefs*>(Source)) {
    // Assigning a list to itself would otherwise clear the items about to be copied.
    if (defs == this) return;
    FItems.clear();
    for (const auto& item : defs->FItems) {
      auto def = std::make_unique<TFieldDef>(this);
      def->FName = item->FName;
      def->FDataType = item->FDataType;
      def->FSize = item->FSize;
      def->FPrecision = item->FPrecision;
      def->FRequired = item->FRequired;
      // Numbers are given anew by position: source definitions numbered 1 and 3 become 1 and 2.
      def->FFieldNo = Count() + 1;
      FItems.push_back(std::move(def));
    }
    Changed();
    return;
  }
  TPersistent::Assign(Source);
}

// ---- TIndexDef -------------------------------------------------------------

void TIndexDef::Changed() {
  if (FCollection != nullptr) FCollection->Changed();
}

void TIndexDef::SetName(const AnsiString& Value) {
  FName = Value;
  Changed();
}

void TIndexDef::SetFields(const AnsiString& Value) {
  FFields = Value;
  Changed();
}

void TIndexDef::SetOptions(TIndexOptions Value) {
  FOptions = Value;
  Changed();
}

void TIndexDef::SetDescFields(const AnsiString& Value) {
  FDescFields = Value;
  Changed();
}

void TIndexDef::SetCaseInsFields(const AnsiString& Value) {
  FCaseInsFields = Value;
  Changed();
}

void TIndexDef::SetExpression(const AnsiString& Value) {
  FExpression = Value;
  Changed();
}

Integer TIndexDef::Index() const {
  if (FCollection == nullptr) return -1;
  for (Integer i = 0; i < FCollection->Count(); ++i)
    if (FCollection->Items(i) == this) return i;
  return -1;
}

void TIndexDef::Assign(const TPersistent* Source) {
  if (auto* def = dynamic_cast<const TIndexDef*>(Source)) {
    // FCollection is not copied: the definition stays in its own list, which hears of one change
    // for all properties.
    FName = def->FName;
    FFields = def->FFields;
    FOptions = def->FOptions;
    FDescFields = def->FDescFields;
    FCaseInsFields = def->FCaseInsFields;
    FExpression = def->FExpression;
    Changed();
    return;
  }
  TPersistent::Assign(Source);
}

// ---- TIndexDefs ------------------------------------------------------------

TIndexDefs::~TIndexDefs() = default;

TIndexDef* TIndexDefs::Items(Integer Index) const {
  if (Index < 0 || Index >= Count()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  return FItems[static_cast<std::size_t>(Index)].get();
}

TIndexDef* TIndexDefs::AddIndexDef() {
  FItems.push_back(std::make_unique<TIndexDef>(this));
  Changed();
  return FItems.back().get();
}

// Unlike TFieldDefs::Add, this does not refuse a name already present; IndexOf then answers the
// first of them.
TIndexDef* TIndexDefs::Add(const AnsiString& Name, const AnsiString& Fields, TIndexOptions Options) {
  auto def = std::make_unique<TIndexDef>(this);
  def->FName = Name;
  def->FFields = Fields;
  def->FOptions = Options;
  FItems.push_back(std::move(def));
  Changed();
  return FItems.back().get();
}

Integer TIndexDefs::IndexOf(const AnsiString& Name) const {
  for (Integer i = 0; i < Count(); ++i)
    if (AnsiSameText(FItems[static_cast<std::size_t>(i)]->Name(), Name)) return i;
  return -1;
}

TIndexDef* TIndexDefs::Find(const AnsiString& Name) const {
  const Integer index = IndexOf(Name);
  if (index < 0) DatabaseErrorFmt(SIndexNotFound, {Name}, DataSet());
  return FItems[static_cast<std::size_t>(index)].get();
}

TIndexDef* TIndexDefs::GetIndexForFields(const AnsiString& Fields, bool CaseInsensitive) {
  // Brings the list up to date first, so the search may make the dataset read its index
  // definitions.
  Update();
  auto usable = [&](const TIndexDef& def) {
    if (def.Options().Contains(ixDescending) || def.Options().Contains(ixExpression)) return false;
    return !CaseInsensitive || def.Options().Contains(ixCaseInsensitive);
  };
  // Exact matches get a pass of their own, so for "A" an index on "A" wins even when one on "A;B"
  // stands before it.
  for (const auto& def : FItems)
    if (usable(*def) && AnsiSameText(def->Fields(), Fields)) return def.get();
  const std::size_t length = Fields.size();
  for (const auto& def : FItems) {
    if (!usable(*def)) continue;
    const AnsiString& own = def->Fields();
    // The separator test keeps the match to whole names: "Cust" does not match "Customer;Date",
    // but "Customer" does. The size test comes first so that own[length] is within the text. Field
    // order counts, so "A;B" does not match "B;A;C".
    if (own.size() > length && own[length] == ';' && AnsiSameText(own.substr(0, length), Fields))
      return def.get();
  }
  return nullptr;
}

TIndexDef* TIndexDefs::FindIndexForFields(const AnsiString& Fields) {
  // With false, case-insensitive indexes are accepted along with the others.
  TIndexDef* def = GetIndexForFields(Fields, false);
  if (def == nullptr) DatabaseErrorFmt(SNoIndexForFields, {Fields}, DataSet());
  return def;
}

void TIndexDefs::Delete(Integer Index) {
  Items(Index);
  FItems.erase(FItems.begin() + Index);
  Changed();
}

void TIndexDefs::Clear() {
  if (FItems.empty()) return;
  FItems.clear();
  Changed();
}

void TIndexDefs::Update() {
  if (Updated()) return;
  // Without a dataset there is nothing to read, yet the list is still marked up to date, unlike in
  // TFieldDefs::Update.
  if (DataSet() != nullptr) {
    TInternalUpdate guard(*this);
    DataSet()->UpdateIndexDefs();
  }
  SetUpdated(true);
}

void TIndexDefs::Assign(const TPersistent* Source) {
  if (auto* defs = dynamic_cast<const TIndexDefs*>(Source)) {
    // As for field definitions, the source must not be this list, because its items are cleared
    // before copying.
    if (defs == this) return;
    FItems.clear();
    for (const auto& item : defs->FItems) {
      auto def = std::make_unique<TIndexDef>(this);
      def->FName = item->FName;
      def->FFields = item->FFields;
      def->FOptions = item->FOptions;
      def->FDescFields = item->FDescFields;
      def->FCaseInsFields = item->FCaseInsFields;
      def->FExpression = item->FExpression;
      FItems.push_back(std::move(def));
    }
    Changed();
    return;
  }
  TPersistent::Assign(Source);
}
