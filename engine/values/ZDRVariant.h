// TZDRVariant: the engine's one value object, a typed and nullable value
// holding its buffer in the storage encoding of its data type.
//
// Text values carry their terminator, so their data size is the buffer size
// of the type; empty text is never stored (setting it makes the value null).
// BLOB values (BLOB, Memo, WideMemo) hold their whole content.
//
// A typed value keeps its type: every setter converts the given value into
// the value's own type through CastBuffer. Only an untyped value and a BLOB
// value take the type of what is set. A value may refer to a buffer of
// another object (Assign without copying); it never writes or frees it, and
// the first setter gives it a buffer of its own.
#pragma once

#include "engine/foundations/DataTypes.h"
#include "platform/rtl/Types.h"

class TStream;
class Variant;

class TZDRVariant {
public:
  static constexpr Byte NullFlagSet = 255;
  static constexpr Byte NullFlagClear = 0;

  // A null value of the type, with no buffer.
  explicit TZDRVariant(Byte dataType = dtUnknown);
  virtual ~TZDRVariant();
  TZDRVariant(const TZDRVariant&) = delete;
  TZDRVariant& operator=(const TZDRVariant&) = delete;

  // The stream form: the type byte, the null flag (255 null, 0 value) and,
  // for a value, its Int32 size and its bytes. Reading clears the value
  // first; a stored size of 0 or less reads as null. Failures raise the
  // stream routine's error with 10183..10186 (reading the type, the flag, the
  // size, the data) and 10179..10182 (writing them).
  virtual void LoadFromStream(TStream& stream);
  virtual void SaveToStream(TStream& stream) const;
  // Takes the source's type, size and null state; with CopyData a private
  // copy of its buffer, otherwise a reference to it.
  virtual void Assign(const TZDRVariant& source, bool copyData);

  Byte DataType() const noexcept { return FDataType; }
  Integer DataSize() const noexcept { return FDataSize; }
  void* Data() const noexcept { return FData; }
  bool IsReference() const noexcept { return FIsReference; }

  // Releases an owned buffer (zero-filled first once encryption is in use)
  // and leaves a null of NewType without buffer.
  void Clear(Byte newType);
  // Null of DataType; the buffer stays for the value's own type.
  void SetNull(Byte dataType);
  bool IsNull() const noexcept { return FNullFlag != NullFlagClear || FData == nullptr; }
  // 30016 "Value is Null".
  void CheckNotNull() const;
  // 0 only marks the value null; otherwise the buffer gets N bytes.
  void SetDataSize(Integer n);
  // Takes ownership of an engine-allocator block; nullptr or a length of 0
  // or less clears the value (keeping its type). Only for a value without a
  // buffer.
  void SetDataPointer(void* buffer, Integer length);
  // For a BLOB value about to be filled: a buffer of its own of N (> 0)
  // bytes, the block it owns kept when large enough (and not far too
  // large); the value is not null and its data size is N. The bytes are
  // the caller's to write.
  void* ReserveBLOBData(Integer n);
  // Copy: the bytes go into a private buffer. Otherwise the value points at
  // Buffer, owning it with TakeOwnership and referring to it without.
  void SetData(void* buffer, Integer size, bool takeOwnership, bool copy, Byte dataType);
  // Copies the data (at most MaxLength bytes unless that is -1); false when
  // null.
  bool GetData(void* destination, Integer maxLength) const;
  // BLOB size in bytes, text length in characters, -1 for null values and
  // every other type.
  Integer GetDataLength() const;

  // Sets the value from Source in SourceType's encoding (text zero-terminated
  // and SourceSize bytes long, or -1 for the type's own size).
  void SetValue(const void* source, Integer sourceSize, Byte sourceType);
  void SetValue(const AnsiString& source, Byte sourceType);
  void SetValue(const WideString& source, Byte sourceType);
  // Copies the value out as RequestedType (a scalar of that type's size);
  // 30016 for a null value.
  void GetValue(void* destination, Byte requestedType) const;
  AnsiString GetValueAnsi(Byte requestedType) const;
  WideString GetValueWide(Byte requestedType) const;

  void SetAsShortInt(ShortInt v) { SetValue(&v, -1, dtShortInt); }
  void SetAsSmallInt(SmallInt v) { SetValue(&v, -1, dtSmallInt); }
  void SetAsInteger(Integer v) { SetValue(&v, -1, dtInteger); }
  void SetAsInt64(Int64 v) { SetValue(&v, -1, dtLargeInt); }
  void SetAsByte(Byte v) { SetValue(&v, -1, dtByte); }
  void SetAsWord(Word v) { SetValue(&v, -1, dtWord); }
  void SetAsCardinal(Cardinal v) { SetValue(&v, -1, dtCardinal); }
  void SetAsString(const AnsiString& v) { SetValue(v, dtString); }
  void SetAsWideString(const WideString& v) { SetValue(v, dtWideString); }
  void SetAsSingle(Single v) { SetValue(&v, -1, dtSingle); }
  void SetAsDouble(Double v) { SetValue(&v, -1, dtDouble); }
  void SetAsExtended(Extended v);
  void SetAsEngineDate(Integer v) { SetValue(&v, -1, dtDate); }
  void SetAsEngineTime(Integer v) { SetValue(&v, -1, dtTime); }
  void SetAsTimeStamp(const TZDRTimeStamp& v);
  void SetAsBoolean(bool v);
  void SetAsCurrency(Double v) { SetValue(&v, -1, dtCurrency); }
  void SetAsDate(TDateTime v) { SetAsEngineDate(DateTimeToEngineDate(v)); }
  void SetAsTime(TDateTime v) { SetAsEngineTime(DateTimeToEngineTime(v)); }
  void SetAsDateTime(TDateTime v) { SetAsTimeStamp(DateTimeToEngineTimeStamp(v)); }

  // The text getters give "" for a null value; all others raise 30016.
  ShortInt GetAsShortInt() const { return Get<ShortInt>(dtShortInt); }
  SmallInt GetAsSmallInt() const { return Get<SmallInt>(dtSmallInt); }
  Integer GetAsInteger() const { return Get<Integer>(dtInteger); }
  Int64 GetAsInt64() const { return Get<Int64>(dtLargeInt); }
  Byte GetAsByte() const { return Get<Byte>(dtByte); }
  Word GetAsWord() const { return Get<Word>(dtWord); }
  Cardinal GetAsCardinal() const { return Get<Cardinal>(dtCardinal); }
  AnsiString GetAsString() const;
  WideString GetAsWideString() const;
  Single GetAsSingle() const { return Get<Single>(dtSingle); }
  Double GetAsDouble() const { return Get<Double>(dtDouble); }
  Extended GetAsExtended() const;
  Integer GetAsEngineDate() const { return Get<Integer>(dtDate); }
  Integer GetAsEngineTime() const { return Get<Integer>(dtTime); }
  TZDRTimeStamp GetAsTimeStamp() const;
  bool GetAsBoolean() const { return Get<SmallInt>(dtLogical) != 0; }
  Double GetAsCurrency() const { return Get<Double>(dtCurrency); }
  TDateTime GetAsDate() const { return EngineDateToDateTime(GetAsEngineDate()); }
  TDateTime GetAsTime() const { return EngineTimeToDateTime(GetAsEngineTime()); }
  TDateTime GetAsDateTime() const { return EngineTimeStampToDateTime(GetAsTimeStamp()); }

  bool IsNumericType() const { return IsNumericFieldType(FDataType); }
  bool IsOrdinalType() const { return IsIntegerFieldType(FDataType); }
  bool IsStringType() const { return IsTextFieldType(FDataType); }
  bool IsWideType() const { return IsWideFieldType(FDataType); }
  bool IsBLOBType() const { return IsBLOBFieldType(FDataType); }
  bool IsDateTimeType() const { return IsDateTimeFieldType(FDataType); }
  // The first field type of the data type.
  Byte GetFieldType() const { return FieldTypeToAdvancedType(FDataType); }

  // Converts the value to NewType (CastBuffer's errors); a null only changes
  // its type.
  void CastTo(Byte newType);
  // As CastTo, but a value that cannot be converted becomes a null of
  // NewType instead of raising.
  void SetDataType(Byte newType);
  // Wide text of characters below U+0100 only becomes the ANSI counterpart
  // (WideChar and WideString become Char, WideMemo becomes Memo).
  void NarrowWideText();

  // 30113 "Unsupported Variant Type %s" for a type code that has no value
  // here, Empty included.
  void SetAsVariant(const Variant& v);
  // 30114 "Unsupported Variant Type %s" for the data types without a Variant
  // form (a null of those gives Null).
  void GetAsVariant(Variant& v) const;

  // Compares this value (first) with Other by CompareVariants. With Partial
  // the texts are cut to Other's data length. Without RawResult the null
  // codes fold into less (3), greater (4) and equal (5).
  Integer Compare(const TZDRVariant& other, bool rawResult, bool caseInsensitive, bool partial) const;

  // A hash of the value: equal values of one type hash alike, and every
  // null hashes to 0x73B58EAF.
  Cardinal GetHash() const;

private:
  template <typename T>
  T Get(Byte type) const {
    T v;
    GetValue(&v, type);
    return v;
  }
  // SetValue with SourceSize already what it makes of it: a text's bytes
  // up to and with its terminator, a scalar's buffer size.
  void SetSizedValue(const void* source, Integer sourceSize, Byte sourceType);
  // A buffer of the value's own type converted from Source.
  void SetConvertedValue(const void* source, Integer sourceSize, Byte sourceType);
  // Copies Size bytes into a new owned buffer (after clearing the old one).
  void TakeCopy(const void* source, Integer size);
  // Whether the value's own block can take N bytes and is not much larger.
  bool KeepsRoomFor(Integer n) const;

  Byte FDataType = dtUnknown;
  Integer FDataSize = 0;
  void* FData = nullptr;
  bool FIsReference = false;
  Byte FNullFlag = NullFlagSet;
};
