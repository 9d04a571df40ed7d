// Fields: the typed view of one column of a dataset's current record, and the
// dataset's field list.
//
// A field reads and writes through its dataset: GetData and SetData hand a
// buffer in the field's native form to the dataset's GetFieldData and
// SetFieldData, which know where the value lives in the active record. The
// typed accessors (AsString, AsInteger, ...) convert between that native form
// and the requested type. Native forms, as the dataset buffers hold them:
//   string, fixed char     ANSI text and a zero byte (DataSize = Size + 1)
//   wide string            UTF-16 text and a zero unit (DataSize = 2 * (Size + 1))
//   smallint, word         16 bits;  integer, auto-inc 32 bits;  largeint 64 bits
//   boolean                16 bits, 0 false, any other value true (-1 written)
//   float, currency        IEEE double
//   date                   32 bits: days since 1 January 0001 plus one (TDateTime + 693594)
//   time                   32 bits: milliseconds since midnight
//   date-time              double: milliseconds since 1 January 0001 ((TDateTime + 693594) * 86400000)
//   SQL time stamp         the 16-byte TSQLTimeStamp record
//   bytes                  Size bytes;  var-bytes: a 16-bit length then Size bytes
//   BLOBs                  no buffer: read and written through the dataset's BLOB streams
// Date, time and date-time fields ask with NativeFormat False and get a
// TDateTime (as a double) through the dataset's DataConvert; SQL time stamp
// fields ask the same way and get the record.
//
// Fields are components: the dataset owns the fields it creates itself
// (default fields); a field made by a caller belongs to its owner and joins a
// dataset through SetDataSet while the dataset is closed.
#pragma once

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/db/DBTypes.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Variant.h"

class TField : public TComponent {
  VX_CLASS(TField, TComponent)

  explicit TField(TComponent* AOwner);
  ~TField() override;

  TDataSet* DataSet() const noexcept { return FDataSet; }
  // Joins the field to Value's field list (nullptr leaves the list). The
  // dataset must be closed.
  void SetDataSet(TDataSet* Value);

  const AnsiString& FieldName() const noexcept { return FFieldName; }
  void SetFieldName(const AnsiString& Value);
  const AnsiString& DisplayLabel() const noexcept { return FDisplayLabel; }
  void SetDisplayLabel(const AnsiString& Value) {
    Touch();
    FDisplayLabel = Value;
  }
  // DisplayLabel, or FieldName when there is none.
  const AnsiString& DisplayName() const noexcept;

  TFieldType DataType() const noexcept { return FDataType; }
  TFieldKind FieldKind() const noexcept { return FFieldKind; }
  void SetFieldKind(TFieldKind Value);
  bool Calculated() const noexcept { return FFieldKind == fkCalculated; }
  bool Lookup() const noexcept { return FFieldKind == fkLookup; }

  // 1-based position among the dataset's field definitions while bound; a
  // negative number for calculated and lookup fields; 0 while unbound.
  Integer FieldNo() const noexcept { return FFieldNo; }
  // Position in the dataset's field list.
  Integer Index() const;
  void SetIndex(Integer Value);

  Integer Size() const noexcept { return FSize; }
  void SetSize(Integer Value);
  // Bytes of the native value in a record buffer.
  virtual Integer DataSize() const { return 0; }
  // Offset of the flag byte of a calculated or lookup field inside the
  // dataset's calculated-fields area; its value follows the flag.
  Integer Offset() const noexcept { return FOffset; }

  bool Required() const noexcept { return FRequired; }
  void SetRequired(bool Value) {
    Touch();
    FRequired = Value;
  }
  bool ReadOnly() const noexcept { return FReadOnly; }
  void SetReadOnly(bool Value) {
    Touch();
    FReadOnly = Value;
  }
  bool Visible() const noexcept { return FVisible; }
  void SetVisible(bool Value) {
    Touch();
    FVisible = Value;
  }

  virtual bool IsBlob() const { return false; }
  bool IsIndexField() const;
  // Not read-only, the dataset is open and can modify, and the field is data
  // or calculated in the dataset's calculation.
  bool CanModify() const;

  // Lookup fields: the value of LookupResultField of the record of
  // LookupDataSet whose LookupKeyFields equal this dataset's KeyFields.
  TDataSet* LookupDataSet() const noexcept { return FLookupDataSet; }
  void SetLookupDataSet(TDataSet* Value);
  const AnsiString& KeyFields() const noexcept { return FKeyFields; }
  void SetKeyFields(const AnsiString& Value) {
    Touch();
    FKeyFields = Value;
  }
  const AnsiString& LookupKeyFields() const noexcept { return FLookupKeyFields; }
  void SetLookupKeyFields(const AnsiString& Value) {
    Touch();
    FLookupKeyFields = Value;
  }
  const AnsiString& LookupResultField() const noexcept { return FLookupResultField; }
  void SetLookupResultField(const AnsiString& Value) {
    Touch();
    FLookupResultField = Value;
  }

  // Raw access. GetData answers whether the field has a value (Buffer may be
  // nullptr to ask only that); SetData with nullptr makes it null.
  bool GetData(void* Buffer, bool NativeFormat = true) const;
  void SetData(const void* Buffer, bool NativeFormat = true);

  bool IsNull() const;
  virtual void Clear();

  // Typed access. A conversion the field does not offer raises EDatabaseError
  // "Cannot access field '<name>' as type <type>".
  AnsiString AsString() const { return GetAsString(); }
  WideString AsWideString() const { return GetAsWideString(); }
  Integer AsInteger() const { return GetAsInteger(); }
  Int64 AsLargeInt() const { return GetAsLargeInt(); }
  Double AsFloat() const { return GetAsFloat(); }
  Currency AsCurrency() const { return GetAsCurrency(); }
  bool AsBoolean() const { return GetAsBoolean(); }
  TDateTime AsDateTime() const { return GetAsDateTime(); }
  TSQLTimeStamp AsSQLTimeStamp() const { return GetAsSQLTimeStamp(); }
  // Null for a null field.
  Variant AsVariant() const { return GetAsVariant(); }
  Variant Value() const { return GetAsVariant(); }
  void SetValue(const Variant& V) { SetAsVariant(V); }
  // The text a user sees and edits; here the same as AsString.
  AnsiString Text() const { return GetAsString(); }
  void SetText(const AnsiString& Value) { SetAsString(Value); }

  virtual AnsiString GetAsString() const;
  virtual WideString GetAsWideString() const;
  virtual Integer GetAsInteger() const;
  virtual Int64 GetAsLargeInt() const;
  virtual Double GetAsFloat() const;
  virtual Currency GetAsCurrency() const;
  virtual bool GetAsBoolean() const;
  virtual TDateTime GetAsDateTime() const;
  virtual TSQLTimeStamp GetAsSQLTimeStamp() const;
  virtual Variant GetAsVariant() const;
  virtual void SetAsString(const AnsiString& Value);
  virtual void SetAsWideString(const WideString& Value);
  virtual void SetAsInteger(Integer Value);
  virtual void SetAsLargeInt(Int64 Value);
  virtual void SetAsFloat(Double Value);
  virtual void SetAsCurrency(Currency Value);
  virtual void SetAsBoolean(bool Value);
  virtual void SetAsDateTime(TDateTime Value);
  virtual void SetAsSQLTimeStamp(const TSQLTimeStamp& Value);
  // Null and Unassigned clear the field.
  virtual void SetAsVariant(const Variant& Value);

  // Takes the value of another field (null stays null).
  void Assign(const TPersistent* Source) override;

  // OnValidate runs before a new value is stored, with the new value visible
  // through the field's getters; OnChange after it was stored.
  const TFieldNotifyEvent& OnValidate() const noexcept { return FOnValidate; }
  void SetOnValidate(TFieldNotifyEvent Value) {
    Touch();
    FOnValidate = std::move(Value);
  }
  const TFieldNotifyEvent& OnChange() const noexcept { return FOnChange; }
  void SetOnChange(TFieldNotifyEvent Value) {
    Touch();
    FOnChange = std::move(Value);
  }
  // Runs OnValidate with Buffer (native form, nullptr for null) as the value.
  virtual void Validate(const void* Buffer);
  void Change();

  // The dataset's calculation of a lookup field's value (in its calculation
  // state); public for datasets that calculate records themselves.
  void CalcLookupValue();

  void Notification(TComponent* AComponent, TOperation Operation) override;

protected:
  void SetDataType(TFieldType Value) {
    Touch();
    FDataType = Value;
  }
  // Every change of what a caller can set on a field goes through here: a
  // default field its dataset made keeps its object across a close and the
  // next open of the same columns only while nobody changed it (see
  // TDataSet::CreateFields).
  void Touch() noexcept { FUntouched = false; }
  // Whether a text getter may ask the dataset's ReadFieldText: not while
  // OnValidate runs, when the value is the buffer being validated.
  bool DirectTextRead() const noexcept { return FDataSet != nullptr && !FValidating; }
  // Refuses a size the field type cannot take.
  virtual void CheckTypeSize(Integer Value) const;
  [[noreturn]] void AccessError(const char* TypeName) const;
  // Definition properties change only while the dataset is closed.
  void CheckInactive() const;
  // Raises when a value cannot be stored into this field now.
  void CheckCanWrite() const;

private:
  friend class TDataSet;
  friend class TFields;

  TDataSet* FDataSet = nullptr;
  AnsiString FFieldName;
  AnsiString FDisplayLabel;
  TFieldType FDataType = ftUnknown;
  TFieldKind FFieldKind = fkData;
  Integer FFieldNo = 0;
  Integer FSize = 0;
  Integer FOffset = 0;
  bool FRequired = false;
  bool FReadOnly = false;
  bool FVisible = true;
  TDataSet* FLookupDataSet = nullptr;
  AnsiString FKeyFields;
  AnsiString FLookupKeyFields;
  AnsiString FLookupResultField;
  TFieldNotifyEvent FOnValidate;
  TFieldNotifyEvent FOnChange;
  // While OnValidate runs: the value being validated.
  const void* FValidateBuffer = nullptr;
  bool FValidating = false;
  // Set by the dataset that made this field for one of its definitions;
  // cleared by every setter.
  bool FUntouched = false;

  // The dataset keeps this field aside for its next open: it leaves the
  // dataset's field list and its owner as when it is freed, with the same
  // notifications, and belongs to nobody until taken back.
  // Unheard: nobody would hear the owner's notifications (see
  // TDataSet::NotificationsUnheard), which are then left out.
  void SetAside(bool Unheard);
  // Back into DataSet's field list and components, with the notifications
  // of a field made anew.
  void TakeBack(TDataSet* DataSet, bool Unheard);
  // Whether this field is in the state its dataset left it (in its list or
  // set aside): unchanged by any caller, unnamed, without tag, owned
  // components or free notifications.
  bool AsMade(const TDataSet* DataSet, bool IsSetAside) const noexcept;
};

// ANSI text; ftString, or ftFixedChar with SetFixedChar.
class TStringField : public TField {
  VX_CLASS(TStringField, TField)
  explicit TStringField(TComponent* AOwner);
  Integer DataSize() const override { return Size() + 1; }
  bool FixedChar() const noexcept { return DataType() == ftFixedChar; }
  void SetFixedChar(bool Value) { SetDataType(Value ? ftFixedChar : ftString); }

  AnsiString GetAsString() const override;
  WideString GetAsWideString() const override;
  Integer GetAsInteger() const override;
  Int64 GetAsLargeInt() const override;
  Double GetAsFloat() const override;
  bool GetAsBoolean() const override;
  TDateTime GetAsDateTime() const override;
  Variant GetAsVariant() const override;
  // Text longer than Size is cut to Size characters.
  void SetAsString(const AnsiString& Value) override;
  void SetAsWideString(const WideString& Value) override;
  void SetAsInteger(Integer Value) override;
  void SetAsLargeInt(Int64 Value) override;
  void SetAsFloat(Double Value) override;
  void SetAsBoolean(bool Value) override;
  void SetAsDateTime(TDateTime Value) override;
  void SetAsVariant(const Variant& Value) override;

protected:
  void CheckTypeSize(Integer Value) const override;
};

// UTF-16 text; ftWideString, or ftFixedWideChar with SetFixedChar.
class TWideStringField : public TField {
  VX_CLASS(TWideStringField, TField)
  explicit TWideStringField(TComponent* AOwner);
  Integer DataSize() const override { return 2 * (Size() + 1); }
  bool FixedChar() const noexcept { return DataType() == ftFixedWideChar; }
  void SetFixedChar(bool Value) { SetDataType(Value ? ftFixedWideChar : ftWideString); }

  AnsiString GetAsString() const override;
  WideString GetAsWideString() const override;
  Integer GetAsInteger() const override;
  Int64 GetAsLargeInt() const override;
  Double GetAsFloat() const override;
  bool GetAsBoolean() const override;
  TDateTime GetAsDateTime() const override;
  Variant GetAsVariant() const override;
  void SetAsString(const AnsiString& Value) override;
  // Text longer than Size is cut to Size units.
  void SetAsWideString(const WideString& Value) override;
  void SetAsInteger(Integer Value) override;
  void SetAsLargeInt(Int64 Value) override;
  void SetAsFloat(Double Value) override;
  void SetAsBoolean(bool Value) override;
  void SetAsDateTime(TDateTime Value) override;
  void SetAsVariant(const Variant& Value) override;

protected:
  void CheckTypeSize(Integer Value) const override;
};

// Integers of 16 or 32 bits: TIntegerField (ftInteger), TSmallintField,
// TWordField and TAutoIncField. A value outside the type's range (or the
// field's MinValue..MaxValue when either is set) raises EDatabaseError.
class TIntegerField : public TField {
  VX_CLASS(TIntegerField, TField)
  explicit TIntegerField(TComponent* AOwner);
  Integer DataSize() const override;
  Integer MinValue() const noexcept { return FMinValue; }
  Integer MaxValue() const noexcept { return FMaxValue; }
  void SetMinValue(Integer Value) {
    Touch();
    FMinValue = Value;
  }
  void SetMaxValue(Integer Value) {
    Touch();
    FMaxValue = Value;
  }

  AnsiString GetAsString() const override;
  Integer GetAsInteger() const override;
  Int64 GetAsLargeInt() const override;
  Double GetAsFloat() const override;
  Variant GetAsVariant() const override;
  void SetAsString(const AnsiString& Value) override;
  void SetAsInteger(Integer Value) override;
  void SetAsLargeInt(Int64 Value) override;
  void SetAsFloat(Double Value) override;
  void SetAsVariant(const Variant& Value) override;

protected:
  bool ReadValue(Int64& Value) const;
  void CheckRange(Int64 Value) const;
  Int64 FTypeMin = INT32_MIN;
  Int64 FTypeMax = INT32_MAX;

private:
  Integer FMinValue = 0;
  Integer FMaxValue = 0;
};

class TSmallintField : public TIntegerField {
  VX_CLASS(TSmallintField, TIntegerField)
  explicit TSmallintField(TComponent* AOwner);
};

class TWordField : public TIntegerField {
  VX_CLASS(TWordField, TIntegerField)
  explicit TWordField(TComponent* AOwner);
};

class TAutoIncField : public TIntegerField {
  VX_CLASS(TAutoIncField, TIntegerField)
  explicit TAutoIncField(TComponent* AOwner);
};

// 64-bit integers (ftLargeint). Here a TIntegerField with the 64-bit range;
// AsInteger gives the low 32 bits (callers read unsigned 32-bit values so).
class TLargeintField : public TIntegerField {
  VX_CLASS(TLargeintField, TIntegerField)
  explicit TLargeintField(TComponent* AOwner);
  Integer DataSize() const override { return 8; }

  Integer GetAsInteger() const override;
  Variant GetAsVariant() const override;
};

// Doubles (ftFloat); TCurrencyField (ftCurrency) is the same with Currency set.
class TFloatField : public TField {
  VX_CLASS(TFloatField, TField)
  explicit TFloatField(TComponent* AOwner);
  Integer DataSize() const override { return 8; }
  bool IsCurrency() const noexcept { return FCurrency; }
  void SetCurrency(bool Value) {
    Touch();
    FCurrency = Value;
  }

  AnsiString GetAsString() const override;
  Integer GetAsInteger() const override;
  Int64 GetAsLargeInt() const override;
  Double GetAsFloat() const override;
  Currency GetAsCurrency() const override;
  Variant GetAsVariant() const override;
  void SetAsString(const AnsiString& Value) override;
  void SetAsInteger(Integer Value) override;
  void SetAsLargeInt(Int64 Value) override;
  void SetAsFloat(Double Value) override;
  void SetAsCurrency(Currency Value) override;
  void SetAsVariant(const Variant& Value) override;

private:
  bool FCurrency = false;
};

class TCurrencyField : public TFloatField {
  VX_CLASS(TCurrencyField, TFloatField)
  explicit TCurrencyField(TComponent* AOwner);
};

// "True" and "False"; text is read by the leading letters of either word,
// without case.
class TBooleanField : public TField {
  VX_CLASS(TBooleanField, TField)
  explicit TBooleanField(TComponent* AOwner);
  Integer DataSize() const override { return 2; }

  AnsiString GetAsString() const override;
  bool GetAsBoolean() const override;
  Variant GetAsVariant() const override;
  void SetAsString(const AnsiString& Value) override;
  void SetAsBoolean(bool Value) override;
  void SetAsVariant(const Variant& Value) override;
};

// Date and time (ftDateTime); TDateField and TTimeField hold one part.
class TDateTimeField : public TField {
  VX_CLASS(TDateTimeField, TField)
  explicit TDateTimeField(TComponent* AOwner);
  Integer DataSize() const override;

  AnsiString GetAsString() const override;
  Double GetAsFloat() const override;
  TDateTime GetAsDateTime() const override;
  TSQLTimeStamp GetAsSQLTimeStamp() const override;
  Variant GetAsVariant() const override;
  void SetAsString(const AnsiString& Value) override;
  void SetAsFloat(Double Value) override;
  void SetAsDateTime(TDateTime Value) override;
  void SetAsSQLTimeStamp(const TSQLTimeStamp& Value) override;
  void SetAsVariant(const Variant& Value) override;
};

class TDateField : public TDateTimeField {
  VX_CLASS(TDateField, TDateTimeField)
  explicit TDateField(TComponent* AOwner);
};

class TTimeField : public TDateTimeField {
  VX_CLASS(TTimeField, TDateTimeField)
  explicit TTimeField(TComponent* AOwner);
};

// ftTimeStamp: the TSQLTimeStamp record.
class TSQLTimeStampField : public TField {
  VX_CLASS(TSQLTimeStampField, TField)
  explicit TSQLTimeStampField(TComponent* AOwner);
  Integer DataSize() const override { return sizeof(TSQLTimeStamp); }

  AnsiString GetAsString() const override;
  Double GetAsFloat() const override;
  TDateTime GetAsDateTime() const override;
  TSQLTimeStamp GetAsSQLTimeStamp() const override;
  Variant GetAsVariant() const override;
  void SetAsString(const AnsiString& Value) override;
  void SetAsFloat(Double Value) override;
  void SetAsDateTime(TDateTime Value) override;
  void SetAsSQLTimeStamp(const TSQLTimeStamp& Value) override;
  void SetAsVariant(const Variant& Value) override;
};

// Fixed-length bytes (ftBytes) and TVarBytesField (ftVarBytes, up to Size
// bytes). AsString is the bytes; AsVariant an array of bytes.
class TBytesField : public TField {
  VX_CLASS(TBytesField, TField)
  explicit TBytesField(TComponent* AOwner);
  Integer DataSize() const override { return Size(); }

  AnsiString GetAsString() const override;
  Variant GetAsVariant() const override;
  // Shorter values are padded with zero bytes; longer ones raise.
  void SetAsString(const AnsiString& Value) override;
  void SetAsVariant(const Variant& Value) override;

protected:
  void CheckTypeSize(Integer Value) const override;
  virtual AnsiString ReadBytes() const;
  virtual void WriteBytes(const AnsiString& Bytes);
};

class TVarBytesField : public TBytesField {
  VX_CLASS(TVarBytesField, TBytesField)
  explicit TVarBytesField(TComponent* AOwner);
  Integer DataSize() const override { return Size() + 2; }

protected:
  AnsiString ReadBytes() const override;
  void WriteBytes(const AnsiString& Bytes) override;
};

// BLOBs: ftBlob and the other binary BLOB types; TMemoField (ftMemo, and
// ftFmtMemo with SetBlobType), TGraphicField and TWideMemoField. The value
// lives behind the dataset's BLOB stream; AsString is its bytes.
class TBlobField : public TField {
  VX_CLASS(TBlobField, TField)
  explicit TBlobField(TComponent* AOwner);
  bool IsBlob() const override { return true; }
  TFieldType BlobType() const noexcept { return DataType(); }
  // One of the BLOB field types.
  void SetBlobType(TFieldType Value);

  Int64 BlobSize() const;
  void LoadFromStream(TStream& Stream);
  void SaveToStream(TStream& Stream) const;

  AnsiString GetAsString() const override;
  WideString GetAsWideString() const override;
  Variant GetAsVariant() const override;
  void SetAsString(const AnsiString& Value) override;
  void SetAsWideString(const WideString& Value) override;
  void SetAsVariant(const Variant& Value) override;

protected:
  void CheckTypeSize(Integer Value) const override;
  AnsiString ReadAll() const;
  void WriteAll(const AnsiString& Bytes);
};

class TMemoField : public TBlobField {
  VX_CLASS(TMemoField, TBlobField)
  explicit TMemoField(TComponent* AOwner);
};

class TGraphicField : public TBlobField {
  VX_CLASS(TGraphicField, TBlobField)
  explicit TGraphicField(TComponent* AOwner);
};

// UTF-16 text behind the BLOB stream (two bytes a unit, no terminator).
class TWideMemoField : public TBlobField {
  VX_CLASS(TWideMemoField, TBlobField)
  explicit TWideMemoField(TComponent* AOwner);

  AnsiString GetAsString() const override;
  WideString GetAsWideString() const override;
  Variant GetAsVariant() const override;
  void SetAsString(const AnsiString& Value) override;
  void SetAsWideString(const WideString& Value) override;
  void SetAsVariant(const Variant& Value) override;
};

// The BLOB field types (read and written through BLOB streams).
bool IsBlobFieldType(TFieldType DataType);

// A new field of the class that serves DataType, owned by Owner (the caller
// when Owner is nullptr); nullptr for a type no field class serves.
TField* CreateDefaultField(TFieldType DataType, TComponent* Owner);
// The name of a field type as the messages write it ("String", "Integer", ...).
AnsiString FieldTypeName(TFieldType DataType);

// The dataset's fields in their order. The list refers to its fields and does
// not own them.
class TFields {
public:
  explicit TFields(TDataSet* DataSet) : FDataSet(DataSet) {}
  TFields(const TFields&) = delete;
  TFields& operator=(const TFields&) = delete;

  TDataSet* DataSet() const noexcept { return FDataSet; }
  Integer Count() const noexcept { return static_cast<Integer>(FList.size()); }
  // Index outside the list raises EListError.
  TField* Fields(Integer Index) const;
  TField* operator[](Integer Index) const { return Fields(Index); }
  Integer IndexOf(const TField* Field) const;
  // Names are compared without case; nullptr when none.
  TField* FindField(const AnsiString& FieldName) const;
  // EDatabaseError "Field '<name>' not found" when none.
  TField* FieldByName(const AnsiString& FieldName) const;
  // The data field with that field number, or nullptr.
  TField* FieldByNumber(Integer FieldNo) const;
  // EDatabaseError "Duplicate field name '<name>'" when another field has it.
  void CheckFieldName(const AnsiString& FieldName, const TField* Except = nullptr) const;

  void Add(TField* Field);
  void Remove(TField* Field);
  // Remove for a list holding Field once, most likely last.
  void RemoveLast(TField* Field);
  void Clear() {
    FList.clear();
    NamesChanged();
  }
  void SetFieldIndex(TField* Field, Integer Index);
  // A field of the list was renamed: FindField's index is made again.
  void NamesChanged() noexcept { FByNameValid = false; }

  auto begin() const { return FList.begin(); }
  auto end() const { return FList.end(); }

private:
  // Printable-ASCII names compared as AnsiSameText compares them: the same
  // length and the same letters but for their case.
  struct AsciiFoldHash {
    std::size_t operator()(const AnsiString& Name) const noexcept;
  };
  struct AsciiFoldEqual {
    bool operator()(const AnsiString& A, const AnsiString& B) const noexcept;
  };
  void MakeNameIndex() const;

  TDataSet* FDataSet;
  std::vector<TField*> FList;
  // FindField's index of a long list, made on the first look-up after a
  // change: the position of the first field of each printable-ASCII name,
  // and the positions of the other names, which only the collator compares.
  mutable std::unordered_map<AnsiString, std::size_t, AsciiFoldHash, AsciiFoldEqual> FByName;
  mutable std::vector<std::size_t> FOtherNames;
  mutable bool FByNameValid = false;
};

// The name at Pos (1-based) in a ";"-separated list of field names, without
// surrounding blanks; Pos moves past the separator.
AnsiString ExtractFieldName(const AnsiString& Fields, Integer& Pos);
WideString ExtractFieldName(const WideString& Fields, Integer& Pos);

// TDateTime and the SQL time stamp record. An impossible record raises
// EConvertError.
TSQLTimeStamp DateTimeToSQLTimeStamp(TDateTime Value);
TDateTime SQLTimeStampToDateTime(const TSQLTimeStamp& Value);
