/*
 * Holds one typed value as an owned engine block or a borrowed pointer, together with its size,
 * type and null flag. Typed setters lead to SetValue, which measures the source, and
 * SetSizedValue, which overwrites, copies or converts it; readers return the stored form or a
 * converted copy made by CastBuffer. Clear releases an owned block and resets the whole state, so
 * code that installs another block calls it first. A null value may still hold a block, so the
 * flag decides, not the pointer.
 */
#include "engine/values/ZDRVariant.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "engine/foundations/DataTypes.h"
#include "engine/foundations/EngineSettings.h"
#include "engine/foundations/MemoryManager.h"
#include "engine/foundations/StreamRoutines.h"
#include "engine/foundations/ZDRException.h"
#include "engine/values/Casts.h"
#include "engine/values/CompareValues.h"
#include "engine/values/SQLDataTypes.h"
#include "engine/values/ValueBuffers.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"

namespace {

const TZDRMemoryManagerReference GVariantAllocatorReference;

TZDRMemoryManager& Memory() { return *ZDRMemoryManager(); }

void* CopyToNewBlock(const void* source, Integer size) {
  void* block = Memory().GetMem(size);
  std::memcpy(block, source, static_cast<size_t>(size));
  return block;
}

// Bytes of a text buffer up to and with its terminator, reading at most
// Limit bytes (the whole buffer when it has no terminator).
Integer TerminatedSize(const void* p, Byte type, Integer limit) {
  // The length is in bytes: narrow "abc" gives 3 + 1 = 4, wide "abc" gives 6 + 2 = 8. Three narrow
  // bytes without a terminator under a limit of 3 give 3, as the limit caps the sum.
  const Integer length = DataTypeTextLength(p, IsWideFieldType(type) ? aftWideChar : aftChar, limit);
  const Integer withTerminator = length + TextCharSize(type);
  return limit >= 0 ? std::min(withTerminator, limit) : withTerminator;
}

// A string in its type's encoding with one terminator, cut at its first
// zero character as every text buffer is.
template <typename S>
S UpToZero(const S& s) {
  const size_t zero = s.find(typename S::value_type(0));
  return zero == S::npos ? s : s.substr(0, zero);
}

// The text of a text or text-BLOB value in its own width; BLOB content may
// lack a terminator, so reading stops at the data size.
WideString WideTextOf(const TZDRVariant& v) {
  if (IsWideFieldType(v.DataType())) return ReadWideText(v.Data(), v.DataSize());
  return AnsiToWide(ReadAnsiText(v.Data(), v.DataSize()));
}

// Drops the one terminator that content made from a text keeps.
template <typename S>
S WithoutTerminator(S s) {
  if (!s.empty() && s.back() == 0) s.pop_back();
  return s;
}

}  // namespace

TZDRVariant::TZDRVariant(Byte dataType) : FDataType(dataType) {}

TZDRVariant::~TZDRVariant() {
  try {
    Clear(dtUnknown);
  } catch (...) {
    // A damaged block guard cannot be reported from a destructor.
  }
}

void TZDRVariant::Clear(Byte newType) {
  if (FData != nullptr && !FIsReference) {
    // The whole block: a value may hold a shorter one in a block kept from
    // a longer one.
    if (EngineEncryptionUsed()) std::memset(FData, 0, static_cast<size_t>(Memory().GetBlockSize(FData)));
    // The member is emptied before the block is freed, so if FreeMem throws, the value no longer
    // points at that block and a later Clear does not free it again.
    void* block = FData;
    FData = nullptr;
    Memory().FreeMem(block);
  }
  // A borrowed pointer is simply dropped here; its owner frees it.
  FData = nullptr;
  FDataType = newType;
  FDataSize = 0;
  FIsReference = false;
  FNullFlag = NullFlagSet;
}

// Staying with the same type only sets the flag: the block and its size remain, ready for the next
// value. A change of type releases them.
void TZDRVariant::SetNull(Byte dataType) {
  if (dataType == FDataType)
    FNullFlag = NullFlagSet;
  else
    Clear(dataType);
}

void TZDRVariant::CheckNotNull() const {
  if (IsNull()) throw EZDRException(30016, "Value is Null");
}

void TZDRVariant::SetDataSize(Integer n) {
  // A size of zero or less makes the value null but keeps its block and type.
  if (n <= 0) {
    FNullFlag = NullFlagSet;
    return;
  }
  if (FData != nullptr && !FIsReference) {
    Memory().ReallocMem(FData, false, n);
  } else {
    // A shared buffer is never written: the new size gets a private copy.
    void* block = Memory().GetMem(n);
    // The smaller size bounds the copy: going from 4 to 10 bytes or from 10 to 4 copies 4, so
    // neither buffer is overrun.
    if (FData != nullptr) std::memcpy(block, FData, static_cast<size_t>(std::min(n, FDataSize)));
    FData = block;
    FIsReference = false;
  }
  FDataSize = n;
  FNullFlag = NullFlagClear;
}

void TZDRVariant::SetDataPointer(void* buffer, Integer length) {
  if (buffer == nullptr || length <= 0) {
    // The value owned the block from the call on, so it is not lost.
    if (buffer != nullptr) Memory().FreeMem(buffer);
    Clear(FDataType);
    return;
  }
  // The old block is released before the new one is taken, so buffer must not be the block this
  // value already owns.
  Clear(FDataType);
  FData = buffer;
  FDataSize = length;
  FNullFlag = NullFlagClear;
}

bool TZDRVariant::KeepsRoomFor(Integer n) const {
  if (FData == nullptr || FIsReference) return false;
  // An equal size is answered without asking the memory manager.
  if (FDataSize == n) return true;
  // A block much larger than the value goes, so that one very large value
  // does not stay held by a value that goes on to hold small ones.
  const Int64 kept = Memory().GetBlockSize(FData);
  // A 2 MiB block is kept for 600 KiB, since a quarter of it (512 KiB) is not more than that, but
  // goes for 100 KiB. Blocks of up to 1 MiB stay whenever they are large enough.
  return kept >= n && !(kept > (Int64{1} << 20) && kept / 4 > n);
}

// Gives the caller a block to fill. The value counts as set from here on, although a kept block
// still holds its earlier content until the caller writes over it.
void* TZDRVariant::ReserveBLOBData(Integer n) {
  if (n <= 0) throw EZDRException(30286, "Cannot alocate 0 bytes");
  if (!KeepsRoomFor(n)) {
    Clear(FDataType);
    FData = Memory().GetMem(n);
  }
  FDataSize = n;
  FIsReference = false;
  FNullFlag = NullFlagClear;
  return FData;
}

// Clear runs before the copy, so source must not lie in this value's own block. An empty source
// leaves a null of the same type.
void TZDRVariant::TakeCopy(const void* source, Integer size) {
  Clear(FDataType);
  if (source == nullptr || size <= 0) return;
  FData = CopyToNewBlock(source, size);
  FDataSize = size;
  FNullFlag = NullFlagClear;
}

void TZDRVariant::SetData(void* buffer, Integer size, bool takeOwnership, bool copy, Byte dataType) {
  if (buffer == nullptr || size <= 0) {
    // An empty buffer handed over is still freed. With copy set the buffer stays the caller's,
    // whatever takeOwnership says.
    if (buffer != nullptr && takeOwnership && !copy) Memory().FreeMem(buffer);
    Clear(dataType);
    return;
  }
  if (copy) {
    // A value read field after field, row after row, keeps its block.
    if (KeepsRoomFor(size)) {
      // The source may overlap the block being kept, which memcpy would not allow.
      std::memmove(FData, buffer, static_cast<size_t>(size));
    } else {
      Clear(dataType);
      FData = CopyToNewBlock(buffer, size);
    }
    FIsReference = false;
  } else {
    Clear(dataType);
    FData = buffer;
    // Without ownership the value only points at the buffer, which must stay valid for as long as
    // the value refers to it.
    FIsReference = !takeOwnership;
  }
  FDataType = dataType;
  FDataSize = size;
  FNullFlag = NullFlagClear;
}

bool TZDRVariant::GetData(void* destination, Integer maxLength) const {
  if (IsNull()) return false;
  // Copies raw stored bytes, -1 meaning all of them. Text that is cut gets no terminator: "hello"
  // with a maxLength of 3 gives just "hel".
  const Integer n = maxLength != -1 && maxLength < FDataSize ? maxLength : FDataSize;
  if (n > 0) std::memcpy(destination, FData, static_cast<size_t>(n));
  return true;
}

void TZDRVariant::Assign(const TZDRVariant& source, bool copyData) {
  // Clear would free the very data that is about to be copied.
  if (&source == this) return;
  Clear(dtUnknown);
  FDataType = source.FDataType;
  if (source.IsNull()) return;
  // Without copyData both values share one buffer, so the source must keep it alive and in place
  // while this value refers to it.
  FData = copyData ? CopyToNewBlock(source.FData, source.FDataSize) : source.FData;
  FIsReference = !copyData;
  FDataSize = source.FDataSize;
  FNullFlag = source.FNullFlag;
}

Integer TZDRVariant::GetDataLength() const {
  // Null and non-text values give -1, BLOBs their bytes, other text its characters: wide "abc" has
  // 6 bytes before its terminator, so 6 / 2 = 3.
  if (IsNull()) return -1;
  if (IsBLOBFieldType(FDataType)) return FDataSize;
  if (!IsTextFieldType(FDataType)) return -1;
  const bool wide = IsWideFieldType(FDataType);
  return DataTypeTextLength(FData, wide ? aftWideChar : aftChar, FDataSize) / TextCharSize(FDataType);
}

// ---- setting and reading ------------------------------------------------

void TZDRVariant::SetValue(const void* source, Integer sourceSize, Byte sourceType) {
  // Text is measured up to its terminator even when a size is given, so "abc" in a 20-byte buffer
  // counts as 4 bytes. BLOB content keeps the given size, as zeros may be part of it.
  const bool textSource = IsTextFieldType(sourceType) && !IsBLOBFieldType(sourceType);
  if (sourceSize < 0)
    sourceSize = textSource || IsBLOBFieldType(sourceType) ? TerminatedSize(source, sourceType, -1)
                                                           : GetDataTypeBufferSize(sourceType, 0);
  else if (textSource)
    sourceSize = TerminatedSize(source, sourceType, sourceSize);
  SetSizedValue(source, sourceSize, sourceType);
}

void TZDRVariant::SetSizedValue(const void* source, Integer sourceSize, Byte sourceType) {
  const bool textSource = IsTextFieldType(sourceType) && !IsBLOBFieldType(sourceType);
  // A scalar of the same type is overwritten in place.
  if (FDataType == sourceType && FData != nullptr && !FIsReference && !IsTextFieldType(FDataType) &&
      !IsBLOBFieldType(FDataType) && FDataSize == sourceSize) {
    // This also revives a null whose block SetNull kept.
    std::memcpy(FData, source, static_cast<size_t>(sourceSize));
    FNullFlag = NullFlagClear;
    return;
  }
  // A BLOB value, and any value set from empty text, takes the source's type.
  if (IsBLOBFieldType(FDataType) || (textSource && sourceSize <= TextCharSize(sourceType))) {
    // Empty text is a terminator alone, 1 byte narrow or 2 wide, and ends as a null: an Integer
    // value set from an empty String becomes a null String.
    Clear(sourceType);
    if (!textSource || sourceSize > TextCharSize(sourceType)) TakeCopy(source, sourceSize);
    return;
  }
  // The old value is gone before any conversion starts, so text that cannot be cast leaves a null
  // of the value's own type. The source must therefore not lie in this value's block.
  Clear(FDataType);
  // An untyped value takes the source's type and so needs no conversion.
  if (FDataType == dtUnknown) FDataType = sourceType;
  if (FDataType == sourceType)
    TakeCopy(source, sourceSize);
  else
    SetConvertedValue(source, sourceSize, sourceType);
}

// A string's text up to its first zero character is terminated where it
// lies: a text of the string's own width is taken from it without a copy
// and without looking for its end again.
void TZDRVariant::SetValue(const AnsiString& source, Byte sourceType) {
  if (IsTextFieldType(sourceType) && !IsBLOBFieldType(sourceType) && !IsWideFieldType(sourceType)) {
    // A failed find gives the largest size_t, which min turns into the full length. For "ab", a
    // zero and "cd" the result is 2, and 3 bytes are passed on.
    const size_t zero = std::min(source.find('\0'), source.size());
    SetSizedValue(source.c_str(), static_cast<Integer>(zero + 1), sourceType);
    return;
  }
  // BLOB types come this way and keep the terminator as content: a memo set from "abc" holds 4
  // bytes, and GetValueAnsi drops the last one again.
  const AnsiString text = UpToZero(source);
  SetValue(text.c_str(), static_cast<Integer>(text.size() + 1), sourceType);
}

void TZDRVariant::SetValue(const WideString& source, Byte sourceType) {
  if (IsTextFieldType(sourceType) && !IsBLOBFieldType(sourceType) && IsWideFieldType(sourceType)) {
    // Counted in UTF-16 units, so "ab" passes on (2 + 1) * 2 = 6 bytes.
    const size_t zero = static_cast<size_t>(WideTextUnits(source.data(), static_cast<Integer>(2 * source.size())));
    SetSizedValue(source.c_str(), static_cast<Integer>((zero + 1) * 2), sourceType);
    return;
  }
  const WideString text = UpToZero(source);
  SetValue(text.c_str(), static_cast<Integer>((text.size() + 1) * 2), sourceType);
}

// Installs the new block without releasing an old one; SetSizedValue has already cleared the
// value. FDataType must be set, as it is the destination of the cast.
void TZDRVariant::SetConvertedValue(const void* source, Integer sourceSize, Byte sourceType) {
  Integer size = 0;
  void* block = CastBuffer(source, sourceSize, sourceType, FDataType, size);
  FData = block;
  FDataSize = size;
  FIsReference = false;
  FNullFlag = NullFlagClear;
}

void TZDRVariant::GetValue(void* destination, Byte requestedType) const {
  CheckNotNull();
  // The destination needs room for the requested type's full buffer size, however short the held
  // value is.
  const Integer size = GetDataTypeBufferSize(requestedType, 0);
  if (requestedType == FDataType) {
    // A held value may be shorter than its type's buffer, so the rest of the destination is
    // zeroed.
    std::memset(destination, 0, static_cast<size_t>(size));
    std::memcpy(destination, FData, static_cast<size_t>(std::min(size, FDataSize)));
    return;
  }
  const TZDRBufferPtr converted = CastBufferValue(FData, FDataSize, FDataType, requestedType);
  std::memcpy(destination, converted.get(), static_cast<size_t>(size));
}

AnsiString TZDRVariant::GetValueAnsi(Byte requestedType) const {
  CheckNotNull();
  if (requestedType == FDataType || IsSameTextFamily(requestedType, FDataType)) {
    if (!IsBLOBFieldType(FDataType)) return ReadAnsiText(FData, FDataSize);
    // BLOB content is taken by size, with any zeros inside it, while other text ends at its first
    // zero.
    AnsiString content(static_cast<const char*>(FData), static_cast<size_t>(FDataSize));
    return FDataType == dtMemo ? WithoutTerminator(content) : content;
  }
  Integer size = 0;
  const TZDRBufferPtr converted(CastBuffer(FData, FDataSize, FDataType, requestedType, size));
  return ReadAnsiText(converted.get(), size);
}

WideString TZDRVariant::GetValueWide(Byte requestedType) const {
  CheckNotNull();
  if (requestedType == FDataType || IsSameTextFamily(requestedType, FDataType)) {
    if (!IsBLOBFieldType(FDataType)) return ReadWideText(FData, FDataSize);
    // An odd last byte is left out: 7 bytes give 3 units.
    WideString content(static_cast<size_t>(FDataSize / 2), u'\0');
    std::memcpy(content.data(), FData, content.size() * 2);
    return WithoutTerminator(content);
  }
  Integer size = 0;
  const TZDRBufferPtr converted(CastBuffer(FData, FDataSize, FDataType, requestedType, size));
  return ReadWideText(converted.get(), size);
}

void TZDRVariant::SetAsExtended(Extended v) {
  // Only the 10 significant bytes are stored, not the padding an Extended may have in memory.
  Byte buffer[10];
  StoreExtended(buffer, v);
  SetValue(buffer, 10, dtExtended);
}

Extended TZDRVariant::GetAsExtended() const {
  Byte buffer[10];
  GetValue(buffer, dtExtended);
  return LoadExtended(buffer);
}

void TZDRVariant::SetAsTimeStamp(const TZDRTimeStamp& v) {
  // The date goes to offset 0 and the time to offset 4, the layout CompareOfType reads for
  // dtDateTime.
  Byte buffer[8];
  StoreValue(buffer, v.Date);
  StoreValue(buffer + 4, v.Time);
  SetValue(buffer, 8, dtDateTime);
}

TZDRTimeStamp TZDRVariant::GetAsTimeStamp() const {
  Byte buffer[8];
  GetValue(buffer, dtDateTime);
  return {LoadValue<Integer>(buffer), LoadValue<Integer>(buffer + 4)};
}

void TZDRVariant::SetAsBoolean(bool v) {
  // True is stored as -1; a comparison takes any non-zero value as true.
  const SmallInt stored = v ? -1 : 0;
  // A logical value keeps its block: a condition's result set row after
  // row overwrites it where it lies, as SetSizedValue would.
  if (FDataType == dtLogical && FData != nullptr && !FIsReference && FDataSize == Integer{sizeof stored}) {
    std::memcpy(FData, &stored, sizeof stored);
    FNullFlag = NullFlagClear;
    return;
  }
  SetValue(&stored, -1, dtLogical);
}

// Null reads as empty text here, where GetValueAnsi would raise 30016; callers that must tell the
// two apart test IsNull first.
AnsiString TZDRVariant::GetAsString() const { return IsNull() ? AnsiString() : GetValueAnsi(dtString); }

WideString TZDRVariant::GetAsWideString() const {
  return IsNull() ? WideString() : GetValueWide(dtWideString);
}

// ---- type change ---------------------------------------------------------

void TZDRVariant::CastTo(Byte newType) {
  if (newType == FDataType) return;
  if (IsNull()) {
    Clear(newType);
    return;
  }
  // Char and String share their encoding, as do WideChar and WideString.
  const auto ansiChars = [](Byte t) { return t == dtChar || t == dtString; };
  if ((ansiChars(FDataType) && ansiChars(newType)) || (IsWideCharType(FDataType) && IsWideCharType(newType))) {
    // Only the type code changes, so a borrowed buffer stays borrowed and is not written to.
    FDataType = newType;
    return;
  }
  Integer size = 0;
  // The conversion comes before Clear: it reads the old block, and if it raises, the value is left
  // as it was.
  void* block = CastBuffer(FData, FDataSize, FDataType, newType, size);
  Clear(newType);
  FData = block;
  FDataSize = size;
  FNullFlag = NullFlagClear;
}

void TZDRVariant::SetDataType(Byte newType) {
  if (IsNull()) {
    Clear(newType);
    return;
  }
  // Unlike CastTo, a failed conversion raises nothing here and leaves a null of the new type.
  try {
    CastTo(newType);
  } catch (...) {
    Clear(newType);
  }
}

void TZDRVariant::NarrowWideText() {
  if (IsNull() || !IsWideFieldType(FDataType)) return;
  const Byte* units = static_cast<const Byte*>(FData);
  Integer count = FDataSize / 2;
  // WideChar and WideString end at their terminator, whereas a wide memo counts all its units,
  // zeros included.
  if (FDataType != dtWideMemo) count = GetDataLength();
  else if (FDataSize % 2 != 0) return;  // no UTF-16 content
  // All or nothing: the high byte is the second of each pair, and a single unit above 0xFF leaves
  // the value wide.
  for (Integer i = 0; i < count; ++i)
    if (units[2 * i + 1] != 0) return;
  // Built before Clear, because units points into the block that Clear releases.
  AnsiString narrow(static_cast<size_t>(count), '\0');
  // The low byte is taken as it is, without a code page: U+00E9 becomes the byte E9.
  for (Integer i = 0; i < count; ++i) narrow[static_cast<size_t>(i)] = static_cast<char>(units[2 * i]);
  if (FDataType == dtWideMemo) {
    Clear(dtMemo);
    TakeCopy(narrow.data(), count);
  } else {
    // WideString too becomes Char, and count + 1 takes in the terminator that a memo does without.
    Clear(dtChar);
    TakeCopy(narrow.c_str(), count + 1);
  }
}

// ---- Variant interop -----------------------------------------------------

void TZDRVariant::SetAsVariant(const Variant& v) {
  const TVarType type = VarType(v);
  switch (type) {
    // A null Variant keeps the value's present type.
    case varNull: SetNull(FDataType); return;
    case varSmallint: SetAsSmallInt(static_cast<SmallInt>(v.AsInteger())); return;
    case varInteger: SetAsInteger(v.AsInteger()); return;
    case varSingle: SetAsSingle(static_cast<Single>(v.AsDouble())); return;
    case varDouble: SetAsDouble(v.AsDouble()); return;
    case varCurrency: SetAsCurrency(v.AsCurrency().ToDouble()); return;
    case varDate: SetAsDateTime(VarToDateTime(v)); return;
    case varOleStr: SetAsWideString(v.AsWideString()); return;
    case varBoolean: SetAsBoolean(v.AsBoolean()); return;
    case varShortInt: SetAsShortInt(static_cast<ShortInt>(v.AsInteger())); return;
    case varByte: SetAsByte(static_cast<Byte>(v.AsInteger())); return;
    case varWord: SetAsWord(static_cast<Word>(v.AsInteger())); return;
    case varLongWord: SetAsCardinal(v.AsLongWord()); return;
    case varInt64: SetAsInt64(v.AsInt64()); return;
    case varArray | varByte: {
      Variant array = v;
      // Both bounds are inclusive: 0 to 3 is 4 bytes, and an empty array from 0 to -1 gives 0.
      const Integer count = VarArrayHighBound(array, 1) - VarArrayLowBound(array, 1) + 1;
      const void* bytes = VarArrayLock(array);
      try {
        // Copied because the pointer is valid only while the array is locked; a copying SetData
        // just reads the buffer, which makes the const_cast harmless.
        SetData(const_cast<void*>(bytes), count, false, true, dtBytes);
      } catch (...) {
        // The lock must be given back on the error path as well.
        VarArrayUnlock(array);
        throw;
      }
      VarArrayUnlock(array);
      FDataType = dtBytes;  // also when the array is empty
      return;
    }
  }
  if (type == varStrArg || type == varString || type == varAny || (type >= 272 && type <= 2047)) {
    SetAsString(v.AsString());
    return;
  }
  throw EZDRException::CreateFmt(30113, "Unsupported Variant Type %s", IntToStr(type));
}

void TZDRVariant::GetAsVariant(Variant& v) const {
  switch (FDataType) {
    case dtChar:
    case dtString: v = Variant(GetAsString()); return;
    case dtBlob:
      // A null BLOB gives an empty string, whereas null bytes give Unassigned.
      v = Variant(IsNull() ? AnsiString() : GetValueAnsi(dtBlob));
      return;
    case dtWideChar:
    case dtWideString: v = Variant(GetAsWideString()); return;
    case dtShortInt: v = Variant(GetAsShortInt()); return;
    case dtSmallInt: v = Variant(GetAsSmallInt()); return;
    case dtInteger: v = Variant(GetAsInteger()); return;
    case dtLargeInt: v = Variant(GetAsInt64()); return;
    case dtByte: v = Variant(GetAsByte()); return;
    case dtWord: v = Variant(GetAsWord()); return;
    case dtCardinal: v = Variant(static_cast<LongWord>(GetAsCardinal())); return;
    case dtSingle:
    case dtDouble:
    case dtExtended:
    // All four leave as Double, so an Extended loses the precision beyond that.
    case dtCurrency: v = Variant(GetAsDouble()); return;
    case dtDate: v = Variant(GetAsDate()); return;
    case dtTime: v = Variant(GetAsTime()); return;
    case dtDateTime: v = VarFromDateTime(GetAsDateTime()); return;
    case dtLogical: v = Variant(GetAsBoolean()); return;
    case dtBytes:
      if (IsNull()) {
        v = Unassigned();
      } else {
        // The upper bound is inclusive, hence the size less one.
        Variant array = VarArrayCreate(0, FDataSize - 1, varByte);
        std::memcpy(VarArrayLock(array), FData, static_cast<size_t>(FDataSize));
        VarArrayUnlock(array);
        v = array;
      }
      return;
  }
  // Reached by types that have no case above: a null becomes a Null Variant, anything else raises
  // 30114.
  if (IsNull()) {
    v = Null();
    return;
  }
  throw EZDRException::CreateFmt(30114, "Unsupported Variant Type %s", FieldTypeName(FDataType));
}

// ---- comparison and hashing ---------------------------------------------

Integer TZDRVariant::Compare(const TZDRVariant& other, bool rawResult, bool caseInsensitive,
                             bool partial) const {
  // A partial comparison asks whether this text begins with the other: against "abc", "abcdef" is
  // cut to 3 characters and is equal.
  const Integer length = partial ? other.GetDataLength() : -1;
  const Byte t1 = FDataType, t2 = other.FDataType;
  const bool blob1 = IsBLOBFieldType(t1), blob2 = IsBLOBFieldType(t2);
  const bool textBlob1 = t1 == dtMemo || t1 == dtWideMemo, textBlob2 = t2 == dtMemo || t2 == dtWideMemo;
  // BLOB content has no terminator of its own, so it meets text (and text
  // BLOBs each other) as terminated copies.
  const bool blobAgainstText = (blob1 && !blob2 && IsTextFieldType(t2)) || (blob2 && !blob1 && IsTextFieldType(t1));
  Integer r;
  if (!IsNull() && !other.IsNull() && (blobAgainstText || (textBlob1 && textBlob2))) {
    // One wide side is enough to compare both as wide text.
    if (IsWideFieldType(t1) || IsWideFieldType(t2)) {
      const WideString s1 = WideTextOf(*this), s2 = WideTextOf(other);
      r = CompareVariants(s1.c_str(), s2.c_str(), dtWideString, dtWideString, false, false, length, caseInsensitive,
                          LOCALE_USER_DEFAULT);
    } else {
      const AnsiString s1 = ReadAnsiText(FData, FDataSize), s2 = ReadAnsiText(other.FData, other.FDataSize);
      r = CompareVariants(s1.c_str(), s2.c_str(), dtString, dtString, false, false, length, caseInsensitive,
                          LOCALE_USER_DEFAULT);
    }
  } else {
    // Nulls always come this way, since the branch above asks for two values that are set.
    r = CompareVariants(FData, other.FData, t1, t2, IsNull(), other.IsNull(), length, caseInsensitive,
                        LOCALE_USER_DEFAULT);
  }
  if (rawResult) return r;
  // Folds the null codes into the three ordinary ones: a null is less than any value, and two
  // nulls are equal.
  switch (r) {
    case cmpFirstNull: return cmpLess;
    case cmpSecondNull: return cmpGreater;
    case cmpBothNull: return cmpEqual;
    default: return r;
  }
}

Cardinal TZDRVariant::GetHash() const {
  // Nulls of every type share one hash.
  if (IsNull()) return 0x73B58EAF;
  // Non-BLOB text is hashed without its terminator, so equal Char and String contents hash alike;
  // the type code is not mixed in.
  Integer n = FDataSize;
  if (IsTextFieldType(FDataType) && !IsBLOBFieldType(FDataType))
    n = GetDataLength() * TextCharSize(FDataType);
  const Byte* bytes = static_cast<const Byte*>(FData);
  Cardinal h = static_cast<Cardinal>(crc32(0xDE3C6A08UL, bytes, static_cast<uInt>(n)));
  // Values of up to 10 bytes also add their byte sum: an Integer 5 is stored as 5, 0, 0, 0 and
  // adds 5. The unsigned sum simply wraps.
  if (n <= 10)
    for (Integer i = 0; i < n; ++i) h += bytes[i];
  return h;
}

// ---- stream form ---------------------------------------------------------

void TZDRVariant::SaveToStream(TStream& stream) const {
  // The form is type, null flag, 4-byte size and data, in the order LoadFromStream reads them. An
  // Integer takes 1 + 1 + 4 + 4 = 10 bytes, a null only 2.
  const Byte type = FDataType;
  WriteStreamBuffer(&type, 1, stream, 10179);
  const Byte flag = IsNull() ? NullFlagSet : NullFlagClear;
  WriteStreamBuffer(&flag, 1, stream, 10180);
  if (flag == NullFlagSet) return;
  Byte size[4];
  StoreValue(size, FDataSize);
  WriteStreamBuffer(size, 4, stream, 10181);
  WriteStreamBuffer(FData, FDataSize, stream, 10182);
}

void TZDRVariant::LoadFromStream(TStream& stream) {
  Clear(dtUnknown);
  Byte type = 0, flag = 0;
  ReadStreamBuffer(&type, 1, stream, 10183);
  ReadStreamBuffer(&flag, 1, stream, 10184);
  // Set once both bytes are read, so a later failure leaves a null of the stored type.
  FDataType = type;
  if (flag == NullFlagSet) return;
  Byte sizeBytes[4];
  ReadStreamBuffer(sizeBytes, 4, stream, 10185);
  const Integer size = LoadValue<Integer>(sizeBytes);
  // A size of zero or less also loads as null.
  if (size <= 0) return;
  // A number, date or logical value is read at its type's full width; a
  // stored value shorter than that is damaged and would be read past its
  // end.
  if ((IsNumericFieldType(type) || IsDateTimeFieldType(type) || type == dtLogical) &&
      size < GetDataTypeBufferSize(type, 0))
    throw EZDRException::CreateFmt(30500, "Invalid value size %d for data type %s", size, FieldTypeName(type));
  // Tested before the allocation, so a damaged size does not ask for memory the stream could never
  // fill.
  CheckStreamHolds(size, stream, 10186);
  // The holder frees the block if the read fails; the value takes it over only once it is filled.
  TZDRBufferPtr block(Memory().GetMem(size));
  ReadStreamBuffer(block.get(), size, stream, 10186);
  FData = block.release();
  FDataSize = size;
  FNullFlag = NullFlagClear;
}
