/*
 * Holds the definitions of a table's schema objects (fields, indexes, sequences and constraints)
 * and moves them between memory and a stream. Each definition class copies, reads and writes its
 * own members after calling the base class for the name and ID, and the reading order has to
 * mirror the writing order, since nothing in the code marks where a member starts. The list
 * classes own their definitions, create them through InternalAddCreated or NewConstraint, and keep
 * derived state beside them: the record layout for fields, two flags for constraints. A field list
 * needs its FormatVersion before loading and Prepare afterwards, because record offsets are not
 * part of the stream. The free routines at the end match an index to a column list and derive a
 * key constraint from an index.
 */
#include "engine/schema/MetaDefs.h"

#include <cstring>
#include <limits>

#include "engine/foundations/ByteCodec.h"
#include "engine/foundations/EngineMessages.h"
#include "engine/foundations/EngineUtils.h"
#include "engine/foundations/StreamRoutines.h"
#include "engine/foundations/WideStringList.h"
#include "engine/foundations/ZDRException.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Streams.h"

namespace {

// A count that no list or column array can have: the stream is damaged, and
// reading on would only invent items.
Integer ReadCount(TStream& s, Integer code) {
  // The position is taken before the read, so the error message points at the count itself and not
  // at the bytes after it.
  const Int64 at = s.Position();
  const Integer n = ReadInt32(s, code);
  // Zero is a valid count and gives an empty list. The caller's code becomes the exception's code,
  // so each calling place can be told apart.
  if (n < 0)
    throw EZDRException::CreateFmt(code, SInvalidStreamCount, n, at);
  return n;
}

// Narrows the source of an Assign to the class of the target. The pointer form of dynamic_cast
// gives null on a mismatch, which is turned into EInvalidCast instead of std::bad_cast. The Assign
// methods call it before changing a member, so a source of the wrong class leaves the target as it
// was.
template <class T>
const T& SourceAs(const TZDRMetaObjectDef& source) {
  const T* p = dynamic_cast<const T*>(&source);
  if (p == nullptr) throw EInvalidCast("Invalid class typecast");
  return *p;
}

void WriteColumns(TStream& s, const std::vector<TZDRConstraintColumn>& cols, Integer countCode, Integer idCode,
                  Integer nameCode) {
  WriteInt32(s, static_cast<Integer>(cols.size()), countCode);
  for (const auto& c : cols) {
    WriteInt32(s, c.ID, idCode);
    WriteWideStringToStream(c.Name, s, nameCode);
  }
}

// Counterpart of WriteColumns: the count, then an ID and a name for each column. The old columns
// go first, so after a failed read cols holds just the columns read completely before the failure.
void ReadColumns(TStream& s, std::vector<TZDRConstraintColumn>& cols, Integer countCode, Integer idCode,
                 Integer nameCode) {
  cols.clear();
  const Integer n = ReadCount(s, countCode);
  // One by one: a count larger than the stream fails at the stream's end
  // instead of allocating for it first.
  for (Integer i = 0; i < n; ++i) {
    TZDRConstraintColumn c;
    c.ID = ReadInt32(s, idCode);
    ReadWideStringFromStream(c.Name, s, nameCode);
    cols.push_back(std::move(c));
  }
}

WideString Upper(const WideString& s) { return ZDRWideUpperCase(s); }

}  // namespace

// ---- TZDRMetaObjectDef ---------------------------------------------------

TZDRMetaObjectDef::~TZDRMetaObjectDef() = default;

void TZDRMetaObjectDef::Assign(const TZDRMetaObjectDef& source) {
  Name = source.Name;
  ObjectID = source.ObjectID;
}

// Name first, then the ID, as SaveToStream writes them. The derived classes call this before
// reading their own members, so these two values open every definition's data.
void TZDRMetaObjectDef::LoadFromStream(TStream& stream) {
  ReadWideStringFromStream(Name, stream, 10166);
  ObjectID = ReadInt32(stream, 10169);
}

void TZDRMetaObjectDef::SaveToStream(TStream& stream) const {
  WriteWideStringToStream(Name, stream, 10164);
  WriteInt32(stream, ObjectID, 10168);
}

// ---- TZDRSequenceDef -----------------------------------------------------

void TZDRSequenceDef::Assign(const TZDRMetaObjectDef& source) {
  const auto& src = SourceAs<TZDRSequenceDef>(source);
  TZDRMetaObjectDef::Assign(src);
  DataType = src.DataType;
  MinValue = src.MinValue;
  MaxValue = src.MaxValue;
  CurrentValue = src.CurrentValue;
  Increment = src.Increment;
  Cycled = src.Cycled;
}

void TZDRSequenceDef::LoadFromStream(TStream& stream) {
  TZDRMetaObjectDef::LoadFromStream(stream);
  DataType = ReadByte(stream, 10212);
  MinValue = ReadInt64(stream, 10213);
  MaxValue = ReadInt64(stream, 10214);
  CurrentValue = ReadInt64(stream, 10215);
  Increment = ReadInt64(stream, 10216);
  Cycled = ReadBool(stream, 10217);
}

void TZDRSequenceDef::SaveToStream(TStream& stream) const {
  TZDRMetaObjectDef::SaveToStream(stream);
  WriteByte(stream, DataType, 10206);
  WriteInt64(stream, MinValue, 10207);
  WriteInt64(stream, MaxValue, 10208);
  WriteInt64(stream, CurrentValue, 10209);
  WriteInt64(stream, Increment, 10210);
  WriteBool(stream, Cycled, 10211);
}

// Advances first and returns the new value, so CurrentValue is the number handed out last. With a
// maximum of 10, an increment of 2 and a current value of 9, the sum 11 is past the end: a cycled
// sequence restarts at MinValue, any other raises an error. An increment of 0 is held to the
// maximum, like one counting up.
Int64 TZDRSequenceDef::NextValue() {
  Int64 next;
  // The builtin reports a sum that does not fit in 64 bits, where plain signed addition would be
  // undefined. On this path CurrentValue has not been touched yet.
  if (__builtin_add_overflow(CurrentValue, Increment, &next)) throw EIntOverflow("Integer overflow");
  CurrentValue = next;
  // A sequence counting down is held to its minimum as one counting up is to
  // its maximum, so it never runs out of its range unnoticed.
  const bool past = Increment < 0 ? CurrentValue < MinValue : CurrentValue > MaxValue;
  if (past) {
    if (!Cycled) throw EZDRException::CreateFmt(30009, "Sequence '%s' overflow", Name);
    // The restart goes to the opposite end of the range, and the distance overshot is not carried
    // over: counting down by 3 from 2 with a minimum of 1 gives -1, and the sequence continues at
    // MaxValue itself.
    CurrentValue = Increment < 0 ? MaxValue : MinValue;
  }
  return CurrentValue;
}

// ---- TZDRFieldDef --------------------------------------------------------

TZDRFieldDef::TZDRFieldDef() = default;
TZDRFieldDef::~TZDRFieldDef() = default;

// Copies the computed sizes and offsets as well as the declared properties, so a copied field
// keeps its place in the record without a new Prepare.
void TZDRFieldDef::Assign(const TZDRMetaObjectDef& source) {
  const auto& src = SourceAs<TZDRFieldDef>(source);
  TZDRMetaObjectDef::Assign(src);
  DataType = src.DataType;
  FieldType = src.FieldType;
  Size = src.Size;
  StorageSize = src.StorageSize;
  BufferSize = src.BufferSize;
  StorageOffset = src.StorageOffset;
  BufferOffset = src.BufferOffset;
  SourceFieldNo = src.SourceFieldNo;
  SequenceID = src.SequenceID;
  DefaultValue.Assign(src.DefaultValue, true);
  BLOBCompressionAlgorithm = src.BLOBCompressionAlgorithm;
  BLOBCompressionMode = src.BLOBCompressionMode;
  BLOBBlockSize = src.BLOBBlockSize;
  AutoIncIncrement = src.AutoIncIncrement;
  AutoIncInitialValue = src.AutoIncInitialValue;
  AutoIncMinValue = src.AutoIncMinValue;
  AutoIncMaxValue = src.AutoIncMaxValue;
  AutoIncCycled = src.AutoIncCycled;
  FormatVersion = src.FormatVersion;
}

namespace {
// Decides whether the three compression members are present in the stream. BLOB types have them in
// every format, dtString and dtWideString from 2.099 on. Load and save both ask here, so a change
// alters both sides together, but it also changes how existing streams are read.
bool HasCompressionSettings(Byte dataType, Double formatVersion) {
  return IsBLOBFieldType(dataType) ||
         ((dataType == dtString || dataType == dtWideString) && formatVersion >= 2.099);
}
}  // namespace

// FormatVersion must be set before the call, because it decides which members are expected;
// TZDRFieldDefs::LoadFromStream sees to that. DataType and FieldType come early in the stream
// because the branches below depend on them.
void TZDRFieldDef::LoadFromStream(TStream& stream) {
  TZDRMetaObjectDef::LoadFromStream(stream);
  DataType = ReadByte(stream, 10187);
  FieldType = ReadByte(stream, 10188);
  Size = ReadInt32(stream, 10189);
  if (HasCompressionSettings(DataType, FormatVersion)) {
    BLOBCompressionAlgorithm = ReadByte(stream, 10192);
    BLOBCompressionMode = ReadByte(stream, 10193);
    BLOBBlockSize = ReadInt32(stream, 10194);
  }
  // The two branches exclude each other in the stream: an autoincrement field stores its sequence
  // settings and no default value, other fields store a default and no sequence settings. Members
  // of the branch not taken keep the values they had.
  if (IsAutoIncAdvancedType(FieldType)) {
    SequenceID = ReadInt32(stream, 10195);
    AutoIncIncrement = ReadInt64(stream, 10690);
    AutoIncInitialValue = ReadInt64(stream, 10691);
    AutoIncMinValue = ReadInt64(stream, 10692);
    AutoIncMaxValue = ReadInt64(stream, 10693);
    AutoIncCycled = ReadBool(stream, 10694);
  } else {
    // The default is given the field's data type before its contents are read, so DataType has to
    // be loaded by this point.
    DefaultValue.Clear(DataType);
    DefaultValue.LoadFromStream(stream);
  }
  // Sizes are not stored but derived from DataType and Size, which are both known now. The offsets
  // depend on the neighbouring fields and wait for TZDRFieldDefs::Prepare.
  ComputeSizes();
}

void TZDRFieldDef::SaveToStream(TStream& stream) const {
  TZDRMetaObjectDef::SaveToStream(stream);
  WriteByte(stream, DataType, 10170);
  WriteByte(stream, FieldType, 10171);
  WriteInt32(stream, Size, 10172);
  // Must be the same test, on the same FormatVersion, that the reader will use. Otherwise the
  // reader takes compression bytes for the members that follow, or the other way round.
  if (HasCompressionSettings(DataType, FormatVersion)) {
    WriteByte(stream, BLOBCompressionAlgorithm, 10175);
    WriteByte(stream, BLOBCompressionMode, 10176);
    WriteInt32(stream, BLOBBlockSize, 10177);
  }
  if (IsAutoIncAdvancedType(FieldType)) {
    WriteInt32(stream, SequenceID, 10178);
    WriteInt64(stream, AutoIncIncrement, 10685);
    WriteInt64(stream, AutoIncInitialValue, 10686);
    WriteInt64(stream, AutoIncMinValue, 10687);
    WriteInt64(stream, AutoIncMaxValue, 10688);
    WriteBool(stream, AutoIncCycled, 10689);
  } else {
    DefaultValue.SaveToStream(stream);
  }
}

// Sets the declared type together with the data type and sizes that follow from it. Both steps
// that can fail, the type lookup and the buffer size, come before the first assignment, so an
// unsupported type leaves the definition unchanged. Offsets are not touched; the owning list needs
// Prepare after a size change.
void TZDRFieldDef::SetType(Byte fieldType, Integer size) {
  const Byte dataType = AdvancedTypeToFieldType(fieldType);
  if (dataType == dtUnknown)
    throw EZDRException::CreateFmt(30007, "Unsuported data type '%s'", AdvancedTypeName(fieldType));
  const Integer bufferSize = GetDataTypeBufferSize(dataType, size);
  FieldType = fieldType;
  DataType = dataType;
  Size = size;
  BufferSize = bufferSize;
  // BLOB and variable-length string fields take a fixed 6 bytes in the stored record whatever
  // their declared size. Other types take the same room there as in the buffer. ComputeSizes
  // repeats this rule and has to agree with it.
  StorageSize = (IsBLOBFieldType(dataType) || IsVarStringFieldType(dataType)) ? 6 : bufferSize;
}

void TZDRFieldDef::ComputeSizes() {
  BufferSize = GetDataTypeBufferSize(DataType, Size);
  StorageSize = (IsBLOBFieldType(DataType) || IsVarStringFieldType(DataType)) ? 6 : BufferSize;
}

// ---- TZDRIndexDef --------------------------------------------------------

void TZDRIndexDef::Assign(const TZDRMetaObjectDef& source) {
  const auto& src = SourceAs<TZDRIndexDef>(source);
  TZDRMetaObjectDef::Assign(src);
  IndexKind = src.IndexKind;
  Columns = src.Columns;
  Unique = src.Unique;
  Primary = src.Primary;
  StorageRef = src.StorageRef;
  Transient = src.Transient;
  NoConstraint = src.NoConstraint;
}

// The column count comes before StorageRef but the columns come after it, so the count is kept
// aside until the loop.
void TZDRIndexDef::LoadFromStream(TStream& stream) {
  TZDRMetaObjectDef::LoadFromStream(stream);
  IndexKind = ReadByte(stream, 10349);
  Unique = ReadBool(stream, 10350);
  Primary = ReadBool(stream, 10351);
  const Integer n = ReadCount(stream, 10352);
  StorageRef = ReadInt32(stream, 10353);
  // Transient is not in the stream. TZDRIndexDefs::SaveToStream leaves out definitions where it is
  // not zero, so one that was read back is by that rule not transient.
  Transient = 0;
  Columns.clear();
  for (Integer i = 0; i < n; ++i) {
    TZDRIndexColumn c;
    ReadWideStringFromStream(c.FieldName, stream, 10358);
    c.Descending = ReadBool(stream, 10360);
    c.CaseInsensitive = ReadBool(stream, 10361);
    Columns.push_back(std::move(c));
  }
}

void TZDRIndexDef::SaveToStream(TStream& stream) const {
  TZDRMetaObjectDef::SaveToStream(stream);
  WriteByte(stream, IndexKind, 10344);
  WriteBool(stream, Unique, 10345);
  WriteBool(stream, Primary, 10346);
  WriteInt32(stream, GetColumnCount(), 10347);
  WriteInt32(stream, StorageRef, 10348);
  for (const auto& c : Columns) {
    WriteWideStringToStream(c.FieldName, stream, 10354);
    WriteBool(stream, c.Descending, 10356);
    WriteBool(stream, c.CaseInsensitive, 10357);
  }
}

TZDRIndexColumn& TZDRIndexDef::GetColumn(Integer i) {
  if (i < 0 || i >= GetColumnCount()) throw ERangeError(SRangeCheckError);
  return Columns[static_cast<size_t>(i)];
}

// Shares the range check with the other overload. Casting const away has no effect on the object,
// since that overload only checks the index and returns a reference.
const TZDRIndexColumn& TZDRIndexDef::GetColumn(Integer i) const {
  return const_cast<TZDRIndexDef*>(this)->GetColumn(i);
}

// A negative count is taken as 0. Shrinking drops columns from the end, growing appends default
// ones, and either may invalidate references obtained from GetColumn.
void TZDRIndexDef::SetColumnCount(Integer n) { Columns.resize(static_cast<size_t>(n < 0 ? 0 : n)); }

// ---- constraints ---------------------------------------------------------

void TZDRConstraintDefUnique::Assign(const TZDRMetaObjectDef& source) {
  const auto& src = SourceAs<TZDRConstraintDefUnique>(source);
  TZDRMetaObjectDef::Assign(src);
  IndexName = src.IndexName;
  IndexID = src.IndexID;
  Columns = src.Columns;
}

// The index ID precedes its name here, the reverse of the order in the base class. The columns end
// the record.
void TZDRConstraintDefUnique::LoadFromStream(TStream& stream) {
  TZDRMetaObjectDef::LoadFromStream(stream);
  IndexID = ReadInt32(stream, 30317);
  ReadWideStringFromStream(IndexName, stream, 30396);
  ReadColumns(stream, Columns, 30309, 30310, 30311);
}

void TZDRConstraintDefUnique::SaveToStream(TStream& stream) const {
  TZDRMetaObjectDef::SaveToStream(stream);
  WriteInt32(stream, IndexID, 30318);
  WriteWideStringToStream(IndexName, stream, 30400);
  WriteColumns(stream, Columns, 30394, 30395, 30397);
}

void TZDRConstraintDefNotNull::Assign(const TZDRMetaObjectDef& source) {
  const auto& src = SourceAs<TZDRConstraintDefNotNull>(source);
  TZDRMetaObjectDef::Assign(src);
  FieldName = src.FieldName;
  FieldID = src.FieldID;
}

void TZDRConstraintDefNotNull::LoadFromStream(TStream& stream) {
  TZDRMetaObjectDef::LoadFromStream(stream);
  FieldID = ReadInt32(stream, 10251);
  ReadWideStringFromStream(FieldName, stream, 10256);
}

void TZDRConstraintDefNotNull::SaveToStream(TStream& stream) const {
  TZDRMetaObjectDef::SaveToStream(stream);
  WriteInt32(stream, FieldID, 10242);
  WriteWideStringToStream(FieldName, stream, 10247);
}

void TZDRConstraintDefCheck::Assign(const TZDRMetaObjectDef& source) {
  const auto& src = SourceAs<TZDRConstraintDefCheck>(source);
  TZDRMetaObjectDef::Assign(src);
  FieldName = src.FieldName;
  FieldID = src.FieldID;
  MinValue.Assign(src.MinValue, true);
  MaxValue.Assign(src.MaxValue, true);
}

void TZDRConstraintDefCheck::LoadFromStream(TStream& stream) {
  TZDRMetaObjectDef::LoadFromStream(stream);
  FieldID = ReadInt32(stream, 10232);
  ReadWideStringFromStream(FieldName, stream, 10237);
  MinValue.LoadFromStream(stream);
  MaxValue.LoadFromStream(stream);
}

void TZDRConstraintDefCheck::SaveToStream(TStream& stream) const {
  TZDRMetaObjectDef::SaveToStream(stream);
  WriteInt32(stream, FieldID, 10229);
  WriteWideStringToStream(FieldName, stream, 10225);
  MinValue.SaveToStream(stream);
  MaxValue.SaveToStream(stream);
}

void TZDRConstraintDefForeignKeyAction::Assign(const TZDRMetaObjectDef& source) {
  const auto& src = SourceAs<TZDRConstraintDefForeignKeyAction>(source);
  TZDRMetaObjectDef::Assign(src);
  TableName = src.TableName;
  TableID = src.TableID;
  KeyName = src.KeyName;
  KeyID = src.KeyID;
  DeleteAction = src.DeleteAction;
  UpdateAction = src.UpdateAction;
  MatchType = src.MatchType;
  Columns = src.Columns;
}

// Unlike the other constraints, each name here comes before its ID, for the table and for the key.
// The actions precede MatchType although Assign lists them in the same way only by habit of the
// members; the stream order is what SaveToStream must match.
void TZDRConstraintDefForeignKeyAction::LoadFromStream(TStream& stream) {
  TZDRMetaObjectDef::LoadFromStream(stream);
  ReadWideStringFromStream(TableName, stream, 11398);
  TableID = ReadInt32(stream, 11400);
  ReadWideStringFromStream(KeyName, stream, 11439);
  KeyID = ReadInt32(stream, 11441);
  DeleteAction = ReadByte(stream, 11402);
  UpdateAction = ReadByte(stream, 11403);
  MatchType = ReadByte(stream, 11401);
  ReadColumns(stream, Columns, 11404, 11405, 11406);
}

void TZDRConstraintDefForeignKeyAction::SaveToStream(TStream& stream) const {
  TZDRMetaObjectDef::SaveToStream(stream);
  WriteWideStringToStream(TableName, stream, 11408);
  WriteInt32(stream, TableID, 11410);
  WriteWideStringToStream(KeyName, stream, 11436);
  WriteInt32(stream, KeyID, 11438);
  WriteByte(stream, DeleteAction, 11412);
  WriteByte(stream, UpdateAction, 11413);
  WriteByte(stream, MatchType, 11411);
  WriteColumns(stream, Columns, 11414, 11415, 11416);
}

// ---- TZDRMetaObjectDefs --------------------------------------------------

TZDRMetaObjectDefs::~TZDRMetaObjectDefs() { FItems.clear(); }

// Guards the static_casts used throughout the derived lists: they rely on each item having passed
// Accepts or having been created by the list itself.
void TZDRMetaObjectDefs::CheckAccepts(const TZDRMetaObjectDef& def) const {
  if (!Accepts(def)) throw EInvalidCast("Invalid class typecast");
}

void TZDRMetaObjectDefs::RaiseIndex(Integer i) { throw EListError(Format("List index out of bounds (%d)", {i})); }

// Takes ownership and returns the position of the new last item. The pointer must not be null,
// because it is dereferenced for the check. A definition of the wrong class is destroyed as the
// exception leaves.
Integer TZDRMetaObjectDefs::AddItem(std::unique_ptr<TZDRMetaObjectDef> def) {
  CheckAccepts(*def);
  FItems.push_back(std::move(def));
  return Count() - 1;
}

// A list class that relies on LoadItems or on the base Assign has to override this to append an
// empty definition of its own class and return a pointer to it. The list keeps ownership.
TZDRMetaObjectDef* TZDRMetaObjectDefs::InternalAddCreated() {
  throw EZDRException::CreateFmt(30339, "The method '%s' not overrided in class '%s'", "InternalAddCreated",
                                 ClassName());
}

// Empties the list before reading, so a damaged count leaves it empty and FStoredCount at its
// previous value.
Integer TZDRMetaObjectDefs::LoadCount(TStream& stream) {
  Clear();
  FStoredCount = ReadCount(stream, 10159);
  return FStoredCount;
}

// Each definition joins the list before it is read. If the stream fails midway, the last item
// stays in the list partly filled.
void TZDRMetaObjectDefs::LoadItems(TStream& stream, Integer count) {
  for (Integer i = 0; i < count; ++i) InternalAddCreated()->LoadFromStream(stream);
}

// Reads the count alone. The field, index and constraint lists override this to read their items
// as well.
void TZDRMetaObjectDefs::LoadFromStream(TStream& stream) { LoadCount(stream); }

void TZDRMetaObjectDefs::SaveToStream(TStream& stream) const { WriteInt32(stream, Count(), 10158); }

// Every data set opened copies its table's definitions. The names copied so
// far are told apart by their NameHash (that of the upper case, as
// IndexOfName compares them), which costs no allocation for a plain name;
// only names of equal hash are upper-cased and compared. An upper-cased copy
// and a set node per name were most of what copying a table's fields cost.
void TZDRMetaObjectDefs::Assign(const TZDRMetaObjectDefs& source) {
  // The source has to be another list, as its items are read after this list has been emptied. A
  // duplicate name stops the copy midway and leaves the items copied so far.
  Clear();
  // Holds pointers to the names inside the source's items, so the source must not change while the
  // loop runs.
  std::vector<std::pair<Cardinal, const WideString*>> copied;
  copied.reserve(source.FItems.size());
  for (const auto& item : source.FItems) {
    const Cardinal hash = NameHash(item->Name, true);
    for (const auto& [otherHash, otherName] : copied) {
      // The hash test comes first because it is cheap; equal hashes alone prove nothing. "Id" and
      // "ID" hash alike and are equal in upper case, so the second raises the error, while two
      // different names that happen to share a hash both pass.
      if (otherHash == hash && Upper(*otherName) == Upper(item->Name))
        throw EZDRException::CreateFmt(10424, "Duplicate field name %s", item->Name);
    }
    copied.emplace_back(hash, &item->Name);
    InternalAddCreated()->Assign(*item);
  }
}

void TZDRMetaObjectDefs::Delete(Integer index) {
  CheckIndex(index);
  FItems.erase(FItems.begin() + index);
}

void TZDRMetaObjectDefs::Insert(Integer index, std::unique_ptr<TZDRMetaObjectDef> def) {
  // An index equal to Count() is allowed here and appends, which is why CheckIndex is not used.
  if (index < 0 || index > Count()) throw EListError(Format("List index out of bounds (%d)", {index}));
  CheckAccepts(*def);
  FItems.insert(FItems.begin() + index, std::move(def));
}

// newIndex is the position the item has once the move is complete. Moving 0 to 2 in A, B, C first
// leaves B, C and then inserts at 2, giving B, C, A. Both indexes are checked before the item is
// taken out, so a bad one loses nothing.
void TZDRMetaObjectDefs::Move(Integer curIndex, Integer newIndex) {
  if (curIndex == newIndex) return;
  CheckIndex(curIndex);
  CheckIndex(newIndex);
  auto item = std::move(FItems[static_cast<size_t>(curIndex)]);
  FItems.erase(FItems.begin() + curIndex);
  FItems.insert(FItems.begin() + newIndex, std::move(item));
}

void TZDRMetaObjectDefs::Clear() {
  while (Count() > 0) Delete(0);
}


// Finds the first item whose name matches without regard to case, or gives -1. The upper-case form
// and hash of each item name are kept in FNameKeys by position, so repeated searches do not
// convert them again.
Integer TZDRMetaObjectDefs::IndexOfName(const WideString& name) const {
  const WideString upper = Upper(name);
  const Cardinal hash = NameHash(name, true);
  // The cache is changed by a const method, so concurrent searches need the lock. It covers the
  // cache alone: the methods here that add or remove items do not take it, and callers must keep
  // such changes apart from searches.
  std::lock_guard<std::mutex> guard(FNameKeysLock);
  if (FNameKeys.size() < FItems.size()) FNameKeys.resize(FItems.size());
  for (size_t i = 0; i < FItems.size(); ++i) {
    const WideString& itemName = FItems[i]->Name;
    TNameKey& key = FNameKeys[i];
    // Names can be assigned directly and items can shift position, and neither tells the cache.
    // Comparing the exact name seen last time catches both: after deleting item 0, entry 0 still
    // describes the old name and is rebuilt here.
    if (!key.Known || key.Name != itemName) {
      // Known is cleared first and set last, so if a string allocation throws in between, the
      // half-updated entry is rebuilt next time instead of being used.
      key.Known = false;
      key.Upper = Upper(itemName);
      key.Hash = NameHash(itemName, true);
      key.Name = itemName;
      key.Known = true;
    }
    if (key.Hash == hash && key.Upper == upper) return static_cast<Integer>(i);
  }
  return -1;
}

TZDRMetaObjectDef* TZDRMetaObjectDefs::FindByName(const WideString& name) const {
  const Integer i = IndexOfName(name);
  return i < 0 ? nullptr : FItems[static_cast<size_t>(i)].get();
}

// Plain scan for the first item with this ID; IDs are not checked for being unique when items are
// added.
Integer TZDRMetaObjectDefs::IndexOfID(Integer id) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i]->ObjectID == id) return static_cast<Integer>(i);
  return -1;
}

TZDRMetaObjectDef* TZDRMetaObjectDefs::FindByID(Integer id) const {
  const Integer i = IndexOfID(id);
  return i < 0 ? nullptr : FItems[static_cast<size_t>(i)].get();
}

// ---- TZDRFieldDefs -------------------------------------------------------

bool TZDRFieldDefs::Accepts(const TZDRMetaObjectDef& def) const {
  return dynamic_cast<const TZDRFieldDef*>(&def) != nullptr;
}

// A non-empty FLayout means that the layout has been built for the present fields, so the methods
// that change the list clear it first. Changing a definition through its pointer does not clear
// it; Prepare has to be called for that.
TZDRMetaObjectDef* TZDRFieldDefs::InternalAddCreated() {
  FLayout.clear();
  FItems.push_back(std::make_unique<TZDRFieldDef>());
  return FItems.back().get();
}

Integer TZDRFieldDefs::AddItem(std::unique_ptr<TZDRMetaObjectDef> def) {
  FLayout.clear();
  return TZDRMetaObjectDefs::AddItem(std::move(def));
}

void TZDRFieldDefs::Delete(Integer index) {
  FLayout.clear();
  TZDRMetaObjectDefs::Delete(index);
}

void TZDRFieldDefs::Insert(Integer index, std::unique_ptr<TZDRMetaObjectDef> def) {
  FLayout.clear();
  TZDRMetaObjectDefs::Insert(index, std::move(def));
}

void TZDRFieldDefs::Move(Integer curIndex, Integer newIndex) {
  FLayout.clear();
  TZDRMetaObjectDefs::Move(curIndex, newIndex);
}

// The base copies the fields with their offsets, then the list's own flags and version follow. The
// layout is rebuilt only if the source had one, so an unprepared source gives an unprepared copy.
void TZDRFieldDefs::Assign(const TZDRMetaObjectDefs& source) {
  TZDRMetaObjectDefs::Assign(source);
  const auto* fields = dynamic_cast<const TZDRFieldDefs*>(&source);
  if (fields != nullptr) {
    HasVarData = fields->HasVarData;
    HasAutoInc = fields->HasAutoInc;
    HasDefaults = fields->HasDefaults;
    FormatVersion = fields->FormatVersion;
    if (!fields->FLayout.empty()) BuildLayout();
  }
}

// Tells whether two lists are interchangeable, field by field in the same order. Any field with a
// default value makes the answer false even if both defaults are equal, because their contents are
// not compared; only a list compared with itself skips that rule. The layouts are compared just
// for being present, since they are built from members compared here.
bool TZDRFieldDefs::SameDefinitions(const TZDRFieldDefs& other) const {
  if (&other == this) return true;
  if (FItems.size() != other.FItems.size() || HasVarData != other.HasVarData || HasAutoInc != other.HasAutoInc ||
      HasDefaults != other.HasDefaults || FormatVersion != other.FormatVersion ||
      FLayout.empty() != other.FLayout.empty())
    return false;
  for (size_t i = 0; i < FItems.size(); ++i) {
    const auto& a = static_cast<const TZDRFieldDef&>(*FItems[i]);
    const auto& b = static_cast<const TZDRFieldDef&>(*other.FItems[i]);
    if (a.Name != b.Name || a.ObjectID != b.ObjectID || a.DataType != b.DataType || a.FieldType != b.FieldType ||
        a.Size != b.Size || a.StorageSize != b.StorageSize || a.BufferSize != b.BufferSize ||
        a.StorageOffset != b.StorageOffset || a.BufferOffset != b.BufferOffset || a.SourceFieldNo != b.SourceFieldNo ||
        a.SequenceID != b.SequenceID || !a.DefaultValue.IsNull() || !b.DefaultValue.IsNull() ||
        a.BLOBCompressionAlgorithm != b.BLOBCompressionAlgorithm || a.BLOBCompressionMode != b.BLOBCompressionMode ||
        a.BLOBBlockSize != b.BLOBBlockSize || a.AutoIncIncrement != b.AutoIncIncrement ||
        a.AutoIncInitialValue != b.AutoIncInitialValue || a.AutoIncMinValue != b.AutoIncMinValue ||
        a.AutoIncMaxValue != b.AutoIncMaxValue || a.AutoIncCycled != b.AutoIncCycled ||
        a.FormatVersion != b.FormatVersion)
      return false;
  }
  return true;
}

// Gathers types, offsets and sizes from the definitions into compact arrays for record access. The
// offsets must be right already, either from Prepare or copied by Assign. FRowReadPlan is made
// from the stored layout after PlanStoredFields has processed it, so the order of the last two
// calls matters.
void TZDRFieldDefs::BuildLayout() {
  FLayout.clear();
  FLayout.reserve(FItems.size());
  FStoredLayout.clear();
  FStoredLayout.reserve(FItems.size());
  for (const auto& item : FItems) {
    const auto& def = static_cast<const TZDRFieldDef&>(*item);
    FLayout.push_back({def.FieldType, def.BufferOffset, def.BufferSize});
    FStoredLayout.push_back({def.DataType, def.BufferOffset, def.BufferSize, def.StorageOffset, def.StorageSize});
  }
  PlanStoredFields(FStoredLayout);
  FRowReadPlan = PlanRowRead(FStoredLayout);
}

void TZDRFieldDefs::LoadFromStream(TStream& stream) {
  const Integer n = LoadCount(stream);
  for (Integer i = 0; i < n; ++i) {
    TZDRFieldDef* def = Add();
    // Has to precede the load, because the version decides whether a string field has compression
    // members in the stream.
    def->FormatVersion = FormatVersion;
    def->LoadFromStream(stream);
  }
}

void TZDRFieldDefs::SaveToStream(TStream& stream) const {
  TZDRMetaObjectDefs::SaveToStream(stream);
  for (const auto& item : FItems) {
    // The method is const, yet it stamps the list's version on each definition. That compiles
    // because a const unique_ptr still gives access to a modifiable object, and it keeps the saved
    // form uniform across the list.
    auto& def = static_cast<TZDRFieldDef&>(*item);
    def.FormatVersion = FormatVersion;
    def.SaveToStream(stream);
  }
}

TZDRFieldDef* TZDRFieldDefs::GetFieldDefByName(const WideString& name) const {
  return static_cast<TZDRFieldDef*>(FindByName(name));
}

// Recomputes the flags and lays the fields out one after another, in list order, behind the null
// bitmap. Sizes must be set beforehand. With a bitmap of B bytes, a 4-byte integer and then a
// variable string with a 21-byte buffer, the third field starts at B + 25 in the buffer but at B +
// 10 in storage, where the string takes 6.
void TZDRFieldDefs::Prepare() {
  HasVarData = false;
  HasAutoInc = false;
  HasDefaults = false;
  Integer bufferOffset = NullBitmapSize(Count());
  Integer storageOffset = bufferOffset;
  for (const auto& item : FItems) {
    auto& def = static_cast<TZDRFieldDef&>(*item);
    if (IsBLOBFieldType(def.DataType) || IsVarStringFieldType(def.DataType)) HasVarData = true;
    if (IsAutoIncAdvancedType(def.FieldType)) HasAutoInc = true;
    if (!def.DefaultValue.IsNull()) HasDefaults = true;
    def.BufferOffset = bufferOffset;
    def.StorageOffset = storageOffset;
    bufferOffset += def.BufferSize;
    storageOffset += def.StorageSize;
  }
  BuildLayout();
}

// Writes the default values into a record buffer laid out by Prepare. Fields without a default,
// and BLOB fields, keep their present contents and null bit. HasDefaults comes from Prepare or
// Assign, so a default set later is not noticed until Prepare runs again.
void TZDRFieldDefs::ApplyDefaults(void* buffer) const {
  if (!HasDefaults || buffer == nullptr) return;
  auto* record = static_cast<Byte*>(buffer);
  for (size_t i = 0; i < FItems.size(); ++i) {
    const auto& def = static_cast<const TZDRFieldDef&>(*FItems[i]);
    if (def.DefaultValue.IsNull() || IsBLOBFieldType(def.DataType) || def.BufferSize <= 0) continue;
    const TZDRVariant* value = &def.DefaultValue;
    TZDRVariant cast;
    if (value->DataType() != def.DataType) {
      // The conversion works on a copy, since the definition's own default must keep its type. If
      // the result is null, the field is left as it was.
      cast.Assign(def.DefaultValue, true);
      cast.CastTo(def.DataType);
      if (cast.IsNull()) continue;
      value = &cast;
    }
    Byte* field = record + def.BufferOffset;
    // Clearing the whole field first supplies the terminator for text and leaves no old bytes
    // behind a short value.
    std::memset(field, 0, static_cast<size_t>(def.BufferSize));
    // Text is cut so that its terminator stays inside the field.
    Integer n = value->DataSize();
    if (IsTextFieldType(def.DataType)) {
      // The terminator takes 2 bytes in wide text and 1 otherwise. A wide field of 22 bytes with a
      // 30-byte default gets 20 bytes of text, and the last 2 stay zero.
      const Integer term = IsWideFieldType(def.DataType) ? 2 : 1;
      if (n > def.BufferSize - term) n = def.BufferSize - term;
    } else if (n > def.BufferSize) {
      n = def.BufferSize;
    }
    // n is 0 for an empty value and can be negative when the field is smaller than its terminator;
    // neither may reach memcpy as a size.
    if (n > 0) std::memcpy(field, value->Data(), static_cast<size_t>(n));
    // The bit for field i is cleared only after the value is in place, so skipped fields keep
    // their bit.
    SetBufferBit(false, static_cast<Cardinal>(i), record);
  }
}

// ---- TZDRIndexDefs -------------------------------------------------------

bool TZDRIndexDefs::Accepts(const TZDRMetaObjectDef& def) const {
  return dynamic_cast<const TZDRIndexDef*>(&def) != nullptr;
}

TZDRMetaObjectDef* TZDRIndexDefs::InternalAddCreated() {
  FItems.push_back(std::make_unique<TZDRIndexDef>());
  return FItems.back().get();
}

void TZDRIndexDefs::LoadFromStream(TStream& stream) { LoadItems(stream, LoadCount(stream)); }

void TZDRIndexDefs::SaveToStream(TStream& stream) const {
  // The count has to equal the number of definitions that follow, so the transient ones are left
  // out of both passes by the same test.
  Integer kept = 0;
  for (const auto& item : FItems)
    if (static_cast<const TZDRIndexDef&>(*item).Transient == 0) ++kept;
  WriteInt32(stream, kept, 10343);
  for (const auto& item : FItems)
    if (static_cast<const TZDRIndexDef&>(*item).Transient == 0) item->SaveToStream(stream);
}

// Replaces the definition at i and destroys the old one, so pointers to it become invalid. The new
// one must not be null, because the other methods dereference each item unchecked.
void TZDRIndexDefs::SetIndexDef(Integer i, std::unique_ptr<TZDRIndexDef> def) {
  CheckIndex(i);
  FItems[static_cast<size_t>(i)] = std::move(def);
}

TZDRIndexDef* TZDRIndexDefs::GetPrimaryIndex() const {
  for (const auto& item : FItems) {
    auto* def = static_cast<TZDRIndexDef*>(item.get());
    if (def->Primary) return def;
  }
  return nullptr;
}

// ---- TZDRSequenceDefs ----------------------------------------------------

bool TZDRSequenceDefs::Accepts(const TZDRMetaObjectDef& def) const {
  return dynamic_cast<const TZDRSequenceDef*>(&def) != nullptr;
}

TZDRMetaObjectDef* TZDRSequenceDefs::InternalAddCreated() {
  FItems.push_back(std::make_unique<TZDRSequenceDef>());
  return FItems.back().get();
}

// ---- TZDRConstraintDefs --------------------------------------------------

namespace {
// Maps a type byte to an empty constraint of the matching class. An unknown type gives null, and
// the callers raise their own errors. A new constraint class needs a case here, or it can be
// neither loaded nor copied.
std::unique_ptr<TZDRConstraintDef> NewConstraint(Byte type) {
  switch (type) {
    case ctPrimary: return std::make_unique<TZDRConstraintDefPrimary>();
    case ctForeignKey: return std::make_unique<TZDRConstraintDefForeignKey>();
    case ctUnique: return std::make_unique<TZDRConstraintDefUnique>();
    case ctNotNull: return std::make_unique<TZDRConstraintDefNotNull>();
    case ctCheck: return std::make_unique<TZDRConstraintDefCheck>();
    case ctForeignKeyAction: return std::make_unique<TZDRConstraintDefForeignKeyAction>();
    default: return nullptr;
  }
}
}  // namespace

bool TZDRConstraintDefs::Accepts(const TZDRMetaObjectDef& def) const {
  return dynamic_cast<const TZDRConstraintDef*>(&def) != nullptr;
}

// Recomputes both flags from the whole list, so removing one of several foreign keys leaves the
// flag set. It is noexcept because LoadFromStream calls it while handling an exception.
void TZDRConstraintDefs::UpdateFlags() noexcept {
  HasForeignKeys = false;
  HasForeignKeyActions = false;
  for (const auto& item : FItems) {
    const Byte type = static_cast<const TZDRConstraintDef&>(*item).ConstraintType();
    if (type == ctForeignKey) HasForeignKeys = true;
    if (type == ctForeignKeyAction) HasForeignKeyActions = true;
  }
}

Integer TZDRConstraintDefs::AddItem(std::unique_ptr<TZDRMetaObjectDef> def) {
  const Integer i = TZDRMetaObjectDefs::AddItem(std::move(def));
  UpdateFlags();
  return i;
}

void TZDRConstraintDefs::Insert(Integer index, std::unique_ptr<TZDRMetaObjectDef> def) {
  TZDRMetaObjectDefs::Insert(index, std::move(def));
  UpdateFlags();
}

void TZDRConstraintDefs::Delete(Integer index) {
  TZDRMetaObjectDefs::Delete(index);
  UpdateFlags();
}

void TZDRConstraintDefs::LoadFromStream(TStream& stream) {
  // LoadCount stands outside the try block. With the flags cleared first, they still agree with
  // the emptied list if reading the count fails.
  HasForeignKeys = false;
  HasForeignKeyActions = false;
  const Integer n = LoadCount(stream);
  try {
    for (Integer i = 0; i < n; ++i) {
      const Byte type = ReadByte(stream, 10220);
      auto def = NewConstraint(type);
      if (def == nullptr) throw EZDRException::CreateFmt(30316, "Unknown Constraint Type: '%d'", Integer(type));
      // The reference is taken before ownership moves into the list, since def is null afterwards.
      // Items go straight into FItems, which lets the flags be computed once at the end and not
      // for each constraint.
      TZDRConstraintDef& ref = *def;
      FItems.push_back(std::move(def));
      ref.LoadFromStream(stream);
    }
  } catch (...) {
    // The constraints read before the failure remain in the list, so the flags are brought in line
    // with them before the exception goes on.
    UpdateFlags();
    throw;
  }
  UpdateFlags();
}

void TZDRConstraintDefs::SaveToStream(TStream& stream) const {
  TZDRMetaObjectDefs::SaveToStream(stream);
  for (const auto& item : FItems) {
    const auto& def = static_cast<const TZDRConstraintDef&>(*item);
    WriteByte(stream, def.ConstraintType(), 10219);
    def.SaveToStream(stream);
  }
}

// Does not use the base Assign, because the class to create varies from item to item and is chosen
// by the source's type. Names are not checked for duplicates here. The source must be a different
// list, as this one is emptied first.
void TZDRConstraintDefs::Assign(const TZDRMetaObjectDefs& source) {
  Clear();
  HasForeignKeys = false;
  HasForeignKeyActions = false;
  for (Integer i = 0; i < source.Count(); ++i) {
    const auto* src = dynamic_cast<const TZDRConstraintDef*>(source.GetItem(i));
    auto def = src == nullptr ? nullptr : NewConstraint(src->ConstraintType());
    if (def == nullptr) throw EZDRException(30035, SNotImplementedYet);
    // The copy is filled before it joins the list, so a failure here leaves no half-copied
    // constraint behind.
    def->Assign(*src);
    AddItem(std::move(def));
  }
}

// Creates an empty constraint, hands it to the list and returns a pointer for the caller to fill
// in. The list owns the object, and the pointer is valid until the item is removed.
template <class T>
T* TZDRConstraintDefs::AddNew() {
  auto def = std::make_unique<T>();
  T* p = def.get();
  AddItem(std::move(def));
  return p;
}

TZDRConstraintDefNotNull* TZDRConstraintDefs::AddNotNull() { return AddNew<TZDRConstraintDefNotNull>(); }
TZDRConstraintDefCheck* TZDRConstraintDefs::AddCheck() { return AddNew<TZDRConstraintDefCheck>(); }
TZDRConstraintDefPrimary* TZDRConstraintDefs::AddPrimary() { return AddNew<TZDRConstraintDefPrimary>(); }
TZDRConstraintDefUnique* TZDRConstraintDefs::AddUnique() { return AddNew<TZDRConstraintDefUnique>(); }
TZDRConstraintDefForeignKey* TZDRConstraintDefs::AddForeignKey() { return AddNew<TZDRConstraintDefForeignKey>(); }
TZDRConstraintDefForeignKeyAction* TZDRConstraintDefs::AddForeignKeyAction() {
  return AddNew<TZDRConstraintDefForeignKeyAction>();
}

// True if some foreign key action does something on delete; HasForeignKeyActionB asks the same
// about updates. The flag spares the scan for lists without such constraints, and the type test
// restricts the cast's result to ctForeignKeyAction itself.
bool TZDRConstraintDefs::HasForeignKeyActionA() const {
  if (!HasForeignKeyActions) return false;
  for (const auto& item : FItems) {
    const auto* a = dynamic_cast<const TZDRConstraintDefForeignKeyAction*>(item.get());
    if (a != nullptr && a->ConstraintType() == ctForeignKeyAction && a->DeleteAction != raNoAction) return true;
  }
  return false;
}

bool TZDRConstraintDefs::HasForeignKeyActionB() const {
  if (!HasForeignKeyActions) return false;
  for (const auto& item : FItems) {
    const auto* a = dynamic_cast<const TZDRConstraintDefForeignKeyAction*>(item.get());
    if (a != nullptr && a->ConstraintType() == ctForeignKeyAction && a->UpdateAction != raNoAction) return true;
  }
  return false;
}

void TZDRConstraintDefs::ExtractForeignKeys(TZDRConstraintDefs* target) {
  // The keys go over in list order before anything is removed.
  if (target != nullptr)
    for (const auto& item : FItems)
      if (static_cast<const TZDRConstraintDef&>(*item).ConstraintType() == ctForeignKey)
        target->AddForeignKey()->Assign(*item);
  // Walks backwards because Delete shifts the later items down, and a forward loop would skip
  // some. Both foreign key kinds are removed, but only ctForeignKey ones were copied: from key 1,
  // not null, action, key 2 the target receives keys 1 and 2, and the not null constraint remains.
  // With a null target they are simply dropped.
  for (Integer i = Count() - 1; i >= 0; --i) {
    const Byte type = GetConstraint(i)->ConstraintType();
    if (type == ctForeignKey || type == ctForeignKeyAction) Delete(i);
  }
}

// ---- free routines -------------------------------------------------------

Integer FindIndexByColumns(const TZDRIndexDefs* indexDefs, const TZDRWideStringList* fieldNames,
                           const TZDRWideStringList* ascDesc, const TZDRWideStringList* caseOptions) {
  // The three lists are parallel, entry i of each describing column i, so they must exist and have
  // equal lengths. This is checked even when there are no index definitions to search.
  if (fieldNames == nullptr) throw EZDRException(10389, SNilPointer);
  if (ascDesc == nullptr) throw EZDRException(10390, SNilPointer);
  if (caseOptions == nullptr) throw EZDRException(10391, SNilPointer);
  const Integer n = fieldNames->Count();
  if (n != ascDesc->Count())
    throw EZDRException::CreateFmt(10276, "Error - different lists length. L1 = %d, L2 = %d", n, ascDesc->Count());
  if (n != caseOptions->Count())
    throw EZDRException::CreateFmt(10277, "Error - different lists length. L1 = %d, L2 = %d", n,
                                   caseOptions->Count());
  if (indexDefs == nullptr) return -1;
  for (Integer k = 0; k < indexDefs->Count(); ++k) {
    const TZDRIndexDef* index = indexDefs->GetIndexDef(k);
    // The request needs to match only the leading columns, so an index on A, B serves a request
    // for A, while one on B, A does not. An empty request matches the first index there is.
    if (index->GetColumnCount() < n) continue;
    bool match = true;
    for (Integer i = 0; i < n && match; ++i) {
      const TZDRIndexColumn& col = index->GetColumn(i);
      const WideString dir = ascDesc->Get(i);
      const WideString cs = caseOptions->Get(i);
      // Names are compared without regard to case, but the option words must be in upper case
      // exactly. A word other than ASC or DESC accepts either direction, and one other than CASE
      // or NO_CASE accepts either case setting.
      match = Upper(col.FieldName) == Upper(fieldNames->Get(i)) && !(dir == u"ASC" && col.Descending) &&
              !(dir == u"DESC" && !col.Descending) && !(cs == u"CASE" && col.CaseInsensitive) &&
              !(cs == u"NO_CASE" && !col.CaseInsensitive);
    }
    // The result is the object ID of the first matching index, not its position in the list.
    if (match) return index->ObjectID;
  }
  return -1;
}

// Adds the constraint that a primary or unique index stands for and links it to the index by name
// and ID, so the index needs its final ObjectID before the call. Primary is tested first and wins
// when both flags are set. For any other index nothing is added and the result is null. The
// constraint belongs to constraintDefs.
TZDRConstraintDefUnique* MakeKeyConstraint(const TZDRIndexDef& indexDef, TZDRConstraintDefs& constraintDefs) {
  TZDRConstraintDefUnique* c = nullptr;
  if (indexDef.Primary)
    c = constraintDefs.AddPrimary();
  else if (indexDef.Unique)
    c = constraintDefs.AddUnique();
  else
    return nullptr;
  c->Name = indexDef.Name;
  c->IndexName = indexDef.Name;
  c->IndexID = indexDef.ObjectID;
  // Only the field names are taken over from the index columns; each column ID is set to -1.
  for (const auto& col : indexDef.Columns) c->Columns.push_back({col.FieldName, -1});
  return c;
}
