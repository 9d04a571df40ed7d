/*
 * Gives typed access to the columns of a data set's current record: each field class converts
 * between the raw buffer of its data type and text, numbers, dates and variants. Reads pass
 * through GetData, which asks the owning data set or, while a validation handler runs, serves the
 * pending value; writes pass through CheckCanWrite and SetData, where a null pointer stands for
 * null. The BLOB classes move their content through streams of the data set instead of fixed
 * buffers. TFields keeps the fields in order and finds them by name through an index built on
 * demand, which has to follow each change of the list or of a name. Setters for name, kind and
 * size call CheckInactive before they store the new value.
 */
#include "platform/db/Fields.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "platform/db/DBConsts.h"
#include "platform/db/DataSet.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/ScratchBuffer.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"

using namespace DBConsts;

namespace {
// Both an unassigned and a null variant count as null, so the SetAsVariant methods clear the field
// for either.
bool IsNullish(const Variant& V) { return VarIsNull(V) || VarIsEmpty(V); }

}  // namespace

// TBlobField::SetBlobType raises for a type that is not listed here, so a type that
// CreateDefaultField hands to SetBlobType has to be in this list, or creating its field fails.
bool IsBlobFieldType(TFieldType Type) {
  switch (Type) {
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
    case ftOraClob:
    case ftWideMemo:
      return true;
    default:
      return false;
  }
}

namespace {
// Text fields read as numbers: a null field is 0, text that is no number
// raises with the field's name.
Int64 TextToInt64(const TField& Field, const AnsiString& Text) {
  Int64 value;
  // DatabaseErrorFmt raises, so value is read only after a successful parse. The caller deals with
  // null first, because the empty text of a null field would fail here.
  if (!TryStrToInt64(Text, value)) DatabaseErrorFmt(SInvalidIntegerValue, {Text, Field.DisplayName()});
  return value;
}

Double TextToFloat(const TField& Field, const AnsiString& Text) {
  Double value;
  if (!TryStrToFloat(Text, value)) DatabaseErrorFmt(SInvalidFloatValue, {Text, Field.DisplayName()});
  return value;
}

// Only the first character decides and nothing raises: "True", "yes" and "T" are true, while
// "False", "1" and empty text are false. A null text field therefore reads as false.
bool TextToBoolean(const AnsiString& Text) {
  return !Text.empty() && (Text[0] == 'T' || Text[0] == 't' || Text[0] == 'Y' || Text[0] == 'y');
}

// UTF-16 as bytes, low byte first, and back (an odd last byte is dropped).
AnsiString WideToBytes(const WideString& Text) {
  AnsiString bytes;
  bytes.reserve(Text.size() * 2);
  // U+20AC, for example, becomes the bytes AC 20. BytesToWide has to keep the same order, or
  // stored wide memos read back garbled.
  for (WideChar c : Text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

WideString BytesToWide(const AnsiString& Bytes) {
  WideString text;
  text.reserve(Bytes.size() / 2);
  // Testing i + 1 keeps the loop inside the text, also when it is empty: 5 bytes give 2
  // characters. The casts to Byte stop a char of 0x80 or more from being sign-extended over the
  // other half.
  for (std::size_t i = 0; i + 1 < Bytes.size(); i += 2)
    text.push_back(static_cast<WideChar>(static_cast<Byte>(Bytes[i]) |
                                         (static_cast<Byte>(Bytes[i + 1]) << 8)));
  return text;
}
}  // namespace

// ---- TField ----------------------------------------------------------------

TField::TField(TComponent* AOwner) : TComponent(AOwner) {}

// Undoes both registrations, so that neither the lookup data set nor the field list keeps a
// pointer to a freed field. The lookup pointer is still valid here because Notification clears it
// when that data set goes first.
TField::~TField() {
  Destroying();
  if (FLookupDataSet != nullptr) FLookupDataSet->RemoveFreeNotification(this);
  if (FDataSet != nullptr) FDataSet->FFields->Remove(this);
}

// Reached through the FreeNotification that SetLookupDataSet registers. Dropping the pointer makes
// CalcLookupValue do nothing from then on and keeps the destructor from calling into a freed data
// set.
void TField::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FLookupDataSet) FLookupDataSet = nullptr;
}

// Moves the field between data sets. The checks on both sides run before either list is changed,
// so one that raises leaves the field where it was. CheckFieldName refuses an empty or duplicate
// name, so the name has to be set before the field joins a data set.
void TField::SetDataSet(TDataSet* Value) {
  if (Value == FDataSet) return;
  Touch();
  if (FDataSet != nullptr) FDataSet->CheckInactive();
  if (Value != nullptr) {
    Value->CheckInactive();
    Value->FFields->CheckFieldName(FFieldName);
  }
  TDataSet* old = FDataSet;
  if (old != nullptr) {
    // The field is out of the list and its pointer is cleared before the event goes out, so
    // whoever handles deFieldListChange sees it already gone. The new data set below is likewise
    // told only once the field is in place.
    old->FFields->Remove(this);
    FDataSet = nullptr;
    old->DataEvent(deFieldListChange, 0);
  }
  if (Value != nullptr) {
    Value->FFields->Add(this);
    FDataSet = Value;
    Value->DataEvent(deFieldListChange, 0);
  }
}

// Counterpart of TakeBack: the object stays alive, without list or owner, to be used again. The
// field must belong to a data set when this is called. No deFieldListChange is sent here, while
// TakeBack does send it.
void TField::SetAside(bool Unheard) {
  // As the destructor does it: the field leaves the list (set aside last
  // first, it is the list's last), then its owner, which tells its
  // components; csDestroying shows meanwhile as it would. Unheard, nobody
  // is told anything and so nobody can see the state.
  if (!Unheard) SetComponentStateItem(csDestroying, true);
  FDataSet->FFields->RemoveLast(this);
  if (Owner() != nullptr) {
    if (Unheard)
      Owner()->RemoveComponentUnheard(this);
    else
      Owner()->RemoveComponent(this);
  }
  if (!Unheard) SetComponentStateItem(csDestroying, false);
  // Cleared last, since the list above is reached through this pointer and components told of the
  // removal can still ask the field for its data set.
  FDataSet = nullptr;
}

void TField::TakeBack(TDataSet* DataSet, bool Unheard) {
  // As a field made for a definition arrives: its owner and its components
  // hear of it, then it joins the list. Its name was unique in the list it
  // left, and it comes back to an empty one in the same order.
  if (Unheard)
    DataSet->InsertComponentUnheard(this);
  else
    DataSet->InsertComponent(this);
  DataSet->FFields->Add(this);
  FDataSet = DataSet;
  // Sent even when Unheard; that flag silences the component notifications, not the data event.
  DataSet->DataEvent(deFieldListChange, 0);
}

// Tells whether the field still is as it was created, with nothing attached to it. A field set
// aside has neither owner nor list, so both are expected to be null then; otherwise both must be
// DataSet. Components, free notifications, a name, a tag or a running validation each make the
// answer false.
bool TField::AsMade(const TDataSet* DataSet, bool IsSetAside) const noexcept {
  const TComponent* owner = IsSetAside ? nullptr : DataSet;
  const TDataSet* listedIn = IsSetAside ? nullptr : DataSet;
  return FUntouched && FDataSet == listedIn && Owner() == owner && Name().empty() && Tag() == 0 &&
         ComponentCount() == 0 && !HasFreeNotifications() && ComponentState() == TComponentState() &&
         !FValidating;
}

void TField::SetFieldName(const AnsiString& Value) {
  if (Value == FFieldName) return;
  Touch();
  if (FDataSet != nullptr) {
    FDataSet->CheckInactive();
    // The field itself is excepted, so changing only the case of its own name, "id" to "ID", is no
    // duplicate.
    FDataSet->FFields->CheckFieldName(Value, this);
  }
  FFieldName = Value;
  // The name index still holds the old name as its key, so without this FindField would go on
  // finding the field under it.
  if (FDataSet != nullptr) FDataSet->FFields->NamesChanged();
}

const AnsiString& TField::DisplayName() const noexcept {
  return FDisplayLabel.empty() ? FFieldName : FDisplayLabel;
}

// Setting the kind it already has returns before the checks and so works on an active data set
// too.
void TField::SetFieldKind(TFieldKind Value) {
  if (Value == FFieldKind) return;
  Touch();
  CheckInactive();
  if (Value == fkAggregate) DatabaseError(SInvalidFieldKind, FDataSet);
  FFieldKind = Value;
}

// Walks the list on each call; a field without a data set has index -1.
Integer TField::Index() const { return FDataSet != nullptr ? FDataSet->FFields->IndexOf(this) : -1; }

// SetFieldIndex clamps a position out of range instead of raising. There is no CheckInactive, so
// the order can change while the data set is active, and the event goes out even when the position
// stays the same.
void TField::SetIndex(Integer Value) {
  if (FDataSet == nullptr) return;
  Touch();
  FDataSet->FFields->SetFieldIndex(this, Value);
  FDataSet->DataEvent(deFieldListChange, 0);
}

void TField::SetSize(Integer Value) {
  Touch();
  CheckInactive();
  // Virtual: this class accepts only 0, while the string, byte and BLOB classes accept any size
  // that is not negative.
  CheckTypeSize(Value);
  FSize = Value;
}

void TField::CheckTypeSize(Integer Value) const {
  if (Value != 0) DatabaseError(SInvalidFieldSize, FDataSet);
}

void TField::CheckInactive() const {
  if (FDataSet != nullptr) FDataSet->CheckInactive();
}

bool TField::IsIndexField() const { return FDataSet != nullptr && FDataSet->GetIsIndexField(const_cast<TField*>(this)); }

// Calculated and lookup fields are writable only while the data set computes them, in
// dsCalcFields; for the other kinds the data set decides. CheckCanWrite is a different, narrower
// test and does not call this.
bool TField::CanModify() const {
  if (FReadOnly || FDataSet == nullptr || !FDataSet->Active()) return false;
  if (FFieldKind == fkCalculated || FFieldKind == fkLookup) return FDataSet->State() == dsCalcFields;
  return FDataSet->CanModify();
}

// The lookup data set is not owned. The old one is unregistered before the new one is registered,
// so that the field hears only of the data set it points to.
void TField::SetLookupDataSet(TDataSet* Value) {
  if (Value == FLookupDataSet) return;
  Touch();
  CheckInactive();
  if (FLookupDataSet != nullptr) FLookupDataSet->RemoveFreeNotification(this);
  FLookupDataSet = Value;
  if (Value != nullptr) Value->FreeNotification(this);
}

// Guards each write, by buffer or by BLOB stream. A read-only field still takes values in the
// listed states, where the data set fills search keys, calculated values and filter operands
// rather than having a record edited. Whether the data set is active or being edited is not tested
// here.
void TField::CheckCanWrite() const {
  if (FDataSet == nullptr) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
  if (!FReadOnly) return;
  switch (FDataSet->State()) {
    case dsSetKey:
    case dsCalcFields:
    case dsFilter:
    case dsNewValue:
    case dsInternalCalc:
      return;
    default:
      DatabaseErrorFmt(SFieldReadOnly, {DisplayName()}, FDataSet);
  }
}

// Returns false for null. With a null Buffer nothing is copied and only that answer counts, which
// is how IsNull uses it; otherwise Buffer must have room for the value in the format asked for.
bool TField::GetData(void* Buffer, bool NativeFormat) const {
  if (FDataSet == nullptr) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
  auto* self = const_cast<TField*>(this);
  // Inside OnValidate the ordinary getters have to show the new value, which the data set does not
  // hold yet, so it comes from the buffer given to Validate.
  if (FValidating) {
    if (FValidateBuffer == nullptr) return false;
    if (Buffer != nullptr) {
      const TFieldType type = FDataType;
      // With NativeFormat false the date and time types are converted from their stored form;
      // values of other types are copied as they are, DataSize() bytes long.
      if (!NativeFormat && (type == ftDate || type == ftTime || type == ftDateTime || type == ftTimeStamp))
        FDataSet->DataConvert(self, FValidateBuffer, Buffer, false);
      else
        std::memcpy(Buffer, FValidateBuffer, static_cast<std::size_t>(DataSize()));
    }
    return true;
  }
  return FDataSet->GetFieldData(self, Buffer, NativeFormat);
}

// A null Buffer makes the field null. Clear relies on that, so clearing a read-only field raises
// just as writing to it does.
void TField::SetData(const void* Buffer, bool NativeFormat) {
  CheckCanWrite();
  FDataSet->SetFieldData(this, Buffer, NativeFormat);
}

bool TField::IsNull() const { return !GetData(nullptr); }

void TField::Clear() { SetData(nullptr); }

void TField::Validate(const void* Buffer) {
  if (!FOnValidate) return;
  // A null Buffer is a valid pending value, null, so FValidating and not the pointer tells that
  // validation runs. Buffer has to stay valid until the handler returns.
  FValidateBuffer = Buffer;
  FValidating = true;
  try {
    FOnValidate(this);
  } catch (...) {
    // A handler refuses a value by raising. Both members are reset before the exception goes on,
    // or later reads would still be served from a buffer that may be gone.
    FValidating = false;
    FValidateBuffer = nullptr;
    throw;
  }
  FValidating = false;
  FValidateBuffer = nullptr;
}

void TField::Change() {
  if (FOnChange) FOnChange(this);
}

// Does not return, which is why the getters below that call it need no return value.
void TField::AccessError(const char* TypeName) const {
  DatabaseErrorFmt(SFieldAccessError, {DisplayName(), TypeName});
}

// These defaults refuse the conversion unless it can be built on another one: wide text on
// GetAsString, currency on GetAsFloat, the time stamp on GetAsDateTime. A class that overrides the
// basic getter gets the derived one with it; the setters follow the same pattern.
AnsiString TField::GetAsString() const { AccessError("String"); }
WideString TField::GetAsWideString() const { return AnsiToWide(GetAsString()); }
Integer TField::GetAsInteger() const { AccessError("Integer"); }
Int64 TField::GetAsLargeInt() const { AccessError("LargeInt"); }
Double TField::GetAsFloat() const { AccessError("Float"); }
Currency TField::GetAsCurrency() const { return FloatToCurr(GetAsFloat()); }
bool TField::GetAsBoolean() const { AccessError("Boolean"); }
TDateTime TField::GetAsDateTime() const { AccessError("DateTime"); }
TSQLTimeStamp TField::GetAsSQLTimeStamp() const { return DateTimeToSQLTimeStamp(GetAsDateTime()); }
Variant TField::GetAsVariant() const { AccessError("Variant"); }
void TField::SetAsString(const AnsiString&) { AccessError("String"); }
void TField::SetAsWideString(const WideString& Value) { SetAsString(WideToAnsi(Value)); }
void TField::SetAsInteger(Integer) { AccessError("Integer"); }
void TField::SetAsLargeInt(Int64) { AccessError("LargeInt"); }
void TField::SetAsFloat(Double) { AccessError("Float"); }
void TField::SetAsCurrency(Currency Value) { SetAsFloat(Value.ToDouble()); }
void TField::SetAsBoolean(bool) { AccessError("Boolean"); }
void TField::SetAsDateTime(TDateTime) { AccessError("DateTime"); }
void TField::SetAsSQLTimeStamp(const TSQLTimeStamp& Value) { SetAsDateTime(SQLTimeStampToDateTime(Value)); }

// Null is accepted for any field class; another value needs an override.
void TField::SetAsVariant(const Variant& Value) {
  if (IsNullish(Value)) {
    Clear();
    return;
  }
  AccessError("Variant");
}

// Copies the value, not the properties, when Source is a field: a null source or a null field
// clears this one. Other objects are left to TPersistent.
void TField::Assign(const TPersistent* Source) {
  if (Source == nullptr) {
    Clear();
    return;
  }
  if (auto* field = dynamic_cast<const TField*>(Source)) {
    if (field->IsNull())
      Clear();
    else
      SetAsVariant(field->AsVariant());
    return;
  }
  TPersistent::Assign(Source);
}

// Fills a lookup field from the other data set. When a part of the setup is missing or the lookup
// data set is not active, the field keeps its value without an error. A null found by Lookup ends
// in Clear.
void TField::CalcLookupValue() {
  if (FLookupDataSet == nullptr || !FLookupDataSet->Active() || FKeyFields.empty() ||
      FLookupKeyFields.empty() || FLookupResultField.empty() || FDataSet == nullptr)
    return;
  Variant key = FDataSet->FieldValues(FKeyFields);
  SetAsVariant(FLookupDataSet->Lookup(FLookupKeyFields, key, FLookupResultField));
}

// ---- TStringField ----------------------------------------------------------

TStringField::TStringField(TComponent* AOwner) : TField(AOwner) {
  SetDataType(ftString);
  // CheckTypeSize resolves to the version of this class while its constructor runs; the one in
  // TField would refuse 20.
  SetSize(20);
}

void TStringField::CheckTypeSize(Integer Value) const {
  if (Value < 0) DatabaseError(SInvalidFieldSize, DataSet());
}

AnsiString TStringField::GetAsString() const {
  // A shortcut past the buffer. The data set may still answer tfrUnserved, and then the text is
  // read through GetData as usual.
  if (DirectTextRead()) {
    AnsiString text;
    switch (DataSet()->ReadFieldText(this, text)) {
      case TDataSet::tfrNull: return AnsiString();
      case TDataSet::tfrValue: return text;
      case TDataSet::tfrUnserved: break;
    }
  }
  std::vector<char> buffer(static_cast<std::size_t>(DataSize()) + 1, '\0');
  if (!GetData(buffer.data())) return AnsiString();
  // The text ends at the first zero byte or after DataSize() bytes, so a value that fills the
  // whole width needs no terminator.
  return AnsiString(buffer.data(), strnlen(buffer.data(), static_cast<std::size_t>(DataSize())));
}

WideString TStringField::GetAsWideString() const { return AnsiToWide(GetAsString()); }

Integer TStringField::GetAsInteger() const {
  // Null is tested first because GetAsString returns empty text for it, which is no integer and
  // would raise.
  if (IsNull()) return 0;
  const AnsiString text = GetAsString();
  Integer value;
  if (!TryStrToInt(text, value)) DatabaseErrorFmt(SInvalidIntegerValue, {text, DisplayName()});
  return value;
}

Int64 TStringField::GetAsLargeInt() const { return IsNull() ? 0 : TextToInt64(*this, GetAsString()); }
Double TStringField::GetAsFloat() const { return IsNull() ? 0.0 : TextToFloat(*this, GetAsString()); }
bool TStringField::GetAsBoolean() const { return TextToBoolean(GetAsString()); }

TDateTime TStringField::GetAsDateTime() const {
  if (IsNull()) return 0;
  return StrToDateTime(GetAsString());
}

Variant TStringField::GetAsVariant() const {
  // GetAsString gives empty text both for null and for an empty value; the variant keeps the two
  // apart.
  if (IsNull()) return Null();
  return Variant(GetAsString());
}

// Text longer than Size() is cut without an error: at size 20, 25 bytes keep their first 20. The
// rest of the buffer is zero. Empty text is written as a buffer of zeros, not as null, unlike in
// the number and date fields, which clear.
void TStringField::SetAsString(const AnsiString& Value) {
  std::vector<char> buffer(static_cast<std::size_t>(DataSize()), '\0');
  std::memcpy(buffer.data(), Value.data(), std::min<std::size_t>(Value.size(), static_cast<std::size_t>(Size())));
  SetData(buffer.data());
}

void TStringField::SetAsWideString(const WideString& Value) { SetAsString(WideToAnsi(Value)); }
void TStringField::SetAsInteger(Integer Value) { SetAsString(IntToStr(Value)); }
void TStringField::SetAsLargeInt(Int64 Value) { SetAsString(IntToStr(Value)); }
void TStringField::SetAsFloat(Double Value) { SetAsString(FloatToStr(Value)); }
// "T" and "F" are what TextToBoolean reads back, and they fit a field of size 1.
void TStringField::SetAsBoolean(bool Value) { SetAsString(Value ? "T" : "F"); }
void TStringField::SetAsDateTime(TDateTime Value) { SetAsString(DateTimeToStr(Value)); }

void TStringField::SetAsVariant(const Variant& Value) {
  if (IsNullish(Value))
    Clear();
  else
    SetAsString(VarToStr(Value));
}

// ---- TWideStringField ------------------------------------------------------

TWideStringField::TWideStringField(TComponent* AOwner) : TField(AOwner) {
  SetDataType(ftWideString);
  SetSize(20);
}

void TWideStringField::CheckTypeSize(Integer Value) const {
  if (Value < 0) DatabaseError(SInvalidFieldSize, DataSet());
}

WideString TWideStringField::GetAsWideString() const {
  // The text straight from where the dataset holds it, where it can.
  if (DirectTextRead()) {
    WideString text;
    switch (DataSet()->ReadFieldText(this, text)) {
      case TDataSet::tfrNull: return WideString();
      case TDataSet::tfrValue: return text;
      case TDataSet::tfrUnserved: break;
    }
  }
  // Otherwise through the field's buffer: the usual widths are read into
  // the stack, not into a buffer allocated for each value.
  const std::size_t count = static_cast<std::size_t>(Size()) + 2;
  TScratchBuffer<WideChar, 1024> scratch(count);
  WideChar* buffer = scratch.Data();
  if (!GetData(buffer)) return WideString();
  // The length is tested before the character is read, so a value of full width without a
  // terminator stops at Size().
  std::size_t length = 0;
  while (length < static_cast<std::size_t>(Size()) && buffer[length] != 0) ++length;
  return WideString(buffer, length);
}

// Here the wide getter is the basic one, the reverse of TField, whose GetAsWideString calls
// GetAsString. Both have to be overridden together, or they would call each other without end.
AnsiString TWideStringField::GetAsString() const { return WideToAnsi(GetAsWideString()); }

Integer TWideStringField::GetAsInteger() const {
  if (IsNull()) return 0;
  const AnsiString text = GetAsString();
  Integer value;
  if (!TryStrToInt(text, value)) DatabaseErrorFmt(SInvalidIntegerValue, {text, DisplayName()});
  return value;
}

Int64 TWideStringField::GetAsLargeInt() const { return IsNull() ? 0 : TextToInt64(*this, GetAsString()); }
Double TWideStringField::GetAsFloat() const { return IsNull() ? 0.0 : TextToFloat(*this, GetAsString()); }
bool TWideStringField::GetAsBoolean() const { return TextToBoolean(GetAsString()); }

TDateTime TWideStringField::GetAsDateTime() const {
  if (IsNull()) return 0;
  return StrToDateTime(GetAsString());
}

Variant TWideStringField::GetAsVariant() const {
  if (IsNull()) return Null();
  return Variant(GetAsWideString());
}

// Cuts at Size() UTF-16 units. The buffer has one more, which stays zero, so the text is
// terminated even at full width.
void TWideStringField::SetAsWideString(const WideString& Value) {
  std::vector<WideChar> buffer(static_cast<std::size_t>(Size()) + 1, 0);
  std::copy_n(Value.begin(), std::min<std::size_t>(Value.size(), static_cast<std::size_t>(Size())),
              buffer.begin());
  SetData(buffer.data());
}

void TWideStringField::SetAsString(const AnsiString& Value) { SetAsWideString(AnsiToWide(Value)); }
void TWideStringField::SetAsInteger(Integer Value) { SetAsString(IntToStr(Value)); }
void TWideStringField::SetAsLargeInt(Int64 Value) { SetAsString(IntToStr(Value)); }
void TWideStringField::SetAsFloat(Double Value) { SetAsString(FloatToStr(Value)); }
void TWideStringField::SetAsBoolean(bool Value) { SetAsString(Value ? "T" : "F"); }
void TWideStringField::SetAsDateTime(TDateTime Value) { SetAsString(DateTimeToStr(Value)); }

void TWideStringField::SetAsVariant(const Variant& Value) {
  if (IsNullish(Value))
    Clear();
  else
    SetAsWideString(VarToWideStr(Value));
}

// ---- Integer fields --------------------------------------------------------

TIntegerField::TIntegerField(TComponent* AOwner) : TField(AOwner) { SetDataType(ftInteger); }

// DataType sets how many bytes ReadValue and SetAsLargeInt move, and FTypeMin and FTypeMax set
// what CheckRange lets through. They have to agree, because the value is narrowed by a plain cast
// after the check.
TSmallintField::TSmallintField(TComponent* AOwner) : TIntegerField(AOwner) {
  SetDataType(ftSmallint);
  FTypeMin = -32768;
  FTypeMax = 32767;
}

TWordField::TWordField(TComponent* AOwner) : TIntegerField(AOwner) {
  SetDataType(ftWord);
  FTypeMin = 0;
  FTypeMax = 65535;
}

TAutoIncField::TAutoIncField(TComponent* AOwner) : TIntegerField(AOwner) { SetDataType(ftAutoInc); }

Integer TIntegerField::DataSize() const {
  return DataType() == ftSmallint || DataType() == ftWord ? 2 : 4;
}

// The one reader behind the integer getters. It returns false for null and then leaves Value
// unset, so callers use Value only after testing the result.
bool TIntegerField::ReadValue(Int64& Value) const {
  // Wide enough for the largest of the types handled here.
  Byte buffer[8] = {};
  if (!GetData(buffer)) return false;
  switch (DataType()) {
    case ftLargeint:
      std::memcpy(&Value, buffer, sizeof Value);
      break;
    case ftSmallint: {
      SmallInt v;
      std::memcpy(&v, buffer, sizeof v);
      // Widening from the stored type keeps the sign right: the bytes FF FF are -1 in a smallint
      // and 65535 in a word.
      Value = v;
      break;
    }
    case ftWord: {
      Word v;
      std::memcpy(&v, buffer, sizeof v);
      Value = v;
      break;
    }
    default: {
      Integer v;
      std::memcpy(&v, buffer, sizeof v);
      Value = v;
      break;
    }
  }
  return true;
}

// MinValue and MaxValue both 0 mean no limits of the field's own; once one is set, both count.
// They can only narrow the type's range: 10 and 50 on a smallint give 10 to 50, while a maximum of
// 100000 still ends at 32767.
void TIntegerField::CheckRange(Int64 Value) const {
  Int64 low = FTypeMin;
  Int64 high = FTypeMax;
  if (FMinValue != 0 || FMaxValue != 0) {
    low = std::max<Int64>(low, FMinValue);
    high = std::min<Int64>(high, FMaxValue);
  }
  if (Value < low || Value > high)
    DatabaseErrorFmt(SFieldRangeError, {IntToStr(Value), DisplayName(), IntToStr(low), IntToStr(high)});
}

AnsiString TIntegerField::GetAsString() const {
  Int64 value;
  return ReadValue(value) ? IntToStr(value) : AnsiString();
}

Integer TIntegerField::GetAsInteger() const {
  Int64 value;
  return ReadValue(value) ? static_cast<Integer>(value) : 0;
}

Int64 TIntegerField::GetAsLargeInt() const {
  Int64 value;
  return ReadValue(value) ? value : 0;
}

Double TIntegerField::GetAsFloat() const {
  Int64 value;
  return ReadValue(value) ? static_cast<Double>(value) : 0.0;
}

// Smallint and word values come out as 32-bit integers too. TLargeintField overrides this to keep
// all 64 bits.
Variant TIntegerField::GetAsVariant() const {
  Int64 value;
  if (!ReadValue(value)) return Null();
  return Variant(static_cast<Integer>(value));
}

// The setters of the integer fields end here unless they clear the field, so the range is checked
// in one place. CheckRange has to come before the casts, which would otherwise cut a value
// silently: 65536 would become 0 in a word.
void TIntegerField::SetAsLargeInt(Int64 Value) {
  CheckRange(Value);
  Byte buffer[8] = {};
  switch (DataType()) {
    case ftLargeint:
      std::memcpy(buffer, &Value, sizeof Value);
      break;
    case ftSmallint: {
      const SmallInt v = static_cast<SmallInt>(Value);
      std::memcpy(buffer, &v, sizeof v);
      break;
    }
    case ftWord: {
      const Word v = static_cast<Word>(Value);
      std::memcpy(buffer, &v, sizeof v);
      break;
    }
    default: {
      const Integer v = static_cast<Integer>(Value);
      std::memcpy(buffer, &v, sizeof v);
      break;
    }
  }
  SetData(buffer);
}

void TIntegerField::SetAsInteger(Integer Value) { SetAsLargeInt(Value); }

void TIntegerField::SetAsFloat(Double Value) {
  // Keeps the value within Int64 before Round. The upper bound is exclusive because 2^63 itself
  // does not fit, and the negated form also refuses NaN, for which both comparisons are false. The
  // field's narrower range is checked afterwards in SetAsLargeInt.
  if (!(Value >= -9223372036854775808.0 && Value < 9223372036854775808.0))
    DatabaseErrorFmt(SFieldRangeError, {FloatToStr(Value), DisplayName(), IntToStr(FTypeMin), IntToStr(FTypeMax)});
  SetAsLargeInt(Round(Value));
}

void TIntegerField::SetAsString(const AnsiString& Value) {
  // Empty text means null here, where a string field would store it as text.
  if (Value.empty()) {
    Clear();
    return;
  }
  SetAsLargeInt(TextToInt64(*this, Value));
}

void TIntegerField::SetAsVariant(const Variant& Value) {
  if (IsNullish(Value))
    Clear();
  else
    SetAsLargeInt(Value.AsInt64());
}

// ---- TLargeintField --------------------------------------------------------

TLargeintField::TLargeintField(TComponent* AOwner) : TIntegerField(AOwner) {
  // With the whole Int64 range allowed, CheckRange refuses something only once MinValue or
  // MaxValue is set.
  SetDataType(ftLargeint);
  FTypeMin = INT64_MIN;
  FTypeMax = INT64_MAX;
}

Integer TLargeintField::GetAsInteger() const {
  Int64 value;
  // Keeps the low 32 bits instead of raising: 4294967301, which is 2^32 + 5, reads as 5.
  // GetAsLargeInt gives the whole value.
  return ReadValue(value) ? static_cast<Integer>(static_cast<UInt64>(value) & 0xFFFFFFFFu) : 0;
}

Variant TLargeintField::GetAsVariant() const {
  Int64 value;
  if (!ReadValue(value)) return Null();
  return Variant(value);
}

// ---- TFloatField -----------------------------------------------------------

TFloatField::TFloatField(TComponent* AOwner) : TField(AOwner) { SetDataType(ftFloat); }

// Values are still read and written as Double by the inherited methods; the class changes the data
// type and the currency flag.
TCurrencyField::TCurrencyField(TComponent* AOwner) : TFloatField(AOwner) {
  SetDataType(ftCurrency);
  SetCurrency(true);
}

// Null reads as 0.0; GetAsString and GetAsVariant keep it apart from a real zero.
Double TFloatField::GetAsFloat() const {
  Double value;
  return GetData(&value) ? value : 0.0;
}

AnsiString TFloatField::GetAsString() const {
  Double value;
  return GetData(&value) ? FloatToStr(value) : AnsiString();
}

Integer TFloatField::GetAsInteger() const {
  const Double value = GetAsFloat();
  // The limits lie half a unit outside the Integer range, so a value that rounds into it passes:
  // 2147483647.4 is accepted, 2147483647.5 is not. NaN fails both comparisons and raises.
  if (!(value > -2147483648.5 && value < 2147483647.5))
    DatabaseErrorFmt(SFieldRangeError, {FloatToStr(value), DisplayName(), "-2147483648", "2147483647"});
  return static_cast<Integer>(Round(value));
}

Int64 TFloatField::GetAsLargeInt() const {
  const Double value = GetAsFloat();
  // No half unit is needed here: just below 2^63 doubles are 1024 apart, so no accepted value can
  // round up out of the range.
  if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0))
    DatabaseErrorFmt(SFieldRangeError, {FloatToStr(value), DisplayName(), "-9223372036854775808",
                                        "9223372036854775807"});
  return Round(value);
}

Currency TFloatField::GetAsCurrency() const { return FloatToCurr(GetAsFloat()); }

Variant TFloatField::GetAsVariant() const {
  Double value;
  if (!GetData(&value)) return Null();
  return Variant(value);
}

void TFloatField::SetAsFloat(Double Value) { SetData(&Value); }
void TFloatField::SetAsInteger(Integer Value) { SetAsFloat(Value); }
// A Double holds integers exactly only up to 2^53, so 9007199254740993 is stored as
// 9007199254740992.
void TFloatField::SetAsLargeInt(Int64 Value) { SetAsFloat(static_cast<Double>(Value)); }
void TFloatField::SetAsCurrency(Currency Value) { SetAsFloat(Value.ToDouble()); }

void TFloatField::SetAsString(const AnsiString& Value) {
  if (Value.empty()) {
    Clear();
    return;
  }
  SetAsFloat(TextToFloat(*this, Value));
}

void TFloatField::SetAsVariant(const Variant& Value) {
  if (IsNullish(Value))
    Clear();
  else
    SetAsFloat(Value.AsDouble());
}

// ---- TBooleanField ---------------------------------------------------------

TBooleanField::TBooleanField(TComponent* AOwner) : TField(AOwner) { SetDataType(ftBoolean); }

// The stored value is a Word, of which anything but 0 counts as true; null reads as false.
bool TBooleanField::GetAsBoolean() const {
  Word value;
  return GetData(&value) && value != 0;
}

AnsiString TBooleanField::GetAsString() const {
  Word value;
  if (!GetData(&value)) return AnsiString();
  return value != 0 ? "True" : "False";
}

Variant TBooleanField::GetAsVariant() const {
  Word value;
  if (!GetData(&value)) return Null();
  return Variant(value != 0);
}

void TBooleanField::SetAsBoolean(bool Value) {
  const Word value = Value ? 0xFFFF : 0;
  SetData(&value);
}

void TBooleanField::SetAsString(const AnsiString& Value) {
  if (Value.empty()) {
    Clear();
    return;
  }
  // Accepts the word or any beginning of it, in either case: "t", "TR" and "true" match "True",
  // while "Truely" is too long. Empty text would match both words, which is why it is handled
  // above.
  auto startsWord = [&](const char* Word) {
    const AnsiString word(Word);
    return Value.size() <= word.size() && AnsiSameText(Value, word.substr(0, Value.size()));
  };
  if (startsWord("False"))
    SetAsBoolean(false);
  else if (startsWord("True"))
    SetAsBoolean(true);
  else
    DatabaseErrorFmt(SInvalidBoolValue, {Value, DisplayName()});
}

void TBooleanField::SetAsVariant(const Variant& Value) {
  if (IsNullish(Value))
    Clear();
  else
    SetAsBoolean(Value.AsBoolean());
}

// ---- Date and time fields --------------------------------------------------

TDateTimeField::TDateTimeField(TComponent* AOwner) : TField(AOwner) { SetDataType(ftDateTime); }
TDateField::TDateField(TComponent* AOwner) : TDateTimeField(AOwner) { SetDataType(ftDate); }
TTimeField::TTimeField(TComponent* AOwner) : TDateTimeField(AOwner) { SetDataType(ftTime); }

// This is the size of the stored form: a date or a time alone takes 4 bytes, the two together 8.
Integer TDateTimeField::DataSize() const { return DataType() == ftDateTime ? 8 : 4; }

// Passing false for NativeFormat asks for a TDateTime, so the buffer is a Double whatever
// DataSize() says. SetAsDateTime writes in the same form. Null reads as 0.0, the same as a stored
// zero.
TDateTime TDateTimeField::GetAsDateTime() const {
  Double value;
  return GetData(&value, false) ? value : 0.0;
}

Double TDateTimeField::GetAsFloat() const { return GetAsDateTime(); }

AnsiString TDateTimeField::GetAsString() const {
  Double value;
  if (!GetData(&value, false)) return AnsiString();
  switch (DataType()) {
    case ftDate:
      return DateToStr(value);
    case ftTime:
      return TimeToStr(value);
    default:
      return DateTimeToStr(value);
  }
}

TSQLTimeStamp TDateTimeField::GetAsSQLTimeStamp() const { return DateTimeToSQLTimeStamp(GetAsDateTime()); }

Variant TDateTimeField::GetAsVariant() const {
  Double value;
  if (!GetData(&value, false)) return Null();
  return VarFromDateTime(value);
}

void TDateTimeField::SetAsDateTime(TDateTime Value) { SetData(&Value, false); }
void TDateTimeField::SetAsFloat(Double Value) { SetAsDateTime(Value); }

void TDateTimeField::SetAsSQLTimeStamp(const TSQLTimeStamp& Value) {
  SetAsDateTime(SQLTimeStampToDateTime(Value));
}

void TDateTimeField::SetAsString(const AnsiString& Value) {
  if (Value.empty()) {
    Clear();
    return;
  }
  // The same choice by type as in GetAsString, so a date field expects no time in the text and a
  // time field no date.
  switch (DataType()) {
    case ftDate:
      SetAsDateTime(StrToDate(Value));
      break;
    case ftTime:
      SetAsDateTime(StrToTime(Value));
      break;
    default:
      SetAsDateTime(StrToDateTime(Value));
      break;
  }
}

void TDateTimeField::SetAsVariant(const Variant& Value) {
  if (IsNullish(Value))
    Clear();
  else
    SetAsDateTime(VarToDateTime(Value));
}

TSQLTimeStampField::TSQLTimeStampField(TComponent* AOwner) : TField(AOwner) { SetDataType(ftTimeStamp); }

// Null gives a record of zeros, which SQLTimeStampToDateTime would turn into 0.
TSQLTimeStamp TSQLTimeStampField::GetAsSQLTimeStamp() const {
  TSQLTimeStamp value;
  return GetData(&value, false) ? value : TSQLTimeStamp{};
}

TDateTime TSQLTimeStampField::GetAsDateTime() const {
  TSQLTimeStamp value;
  return GetData(&value, false) ? SQLTimeStampToDateTime(value) : 0.0;
}

Double TSQLTimeStampField::GetAsFloat() const { return GetAsDateTime(); }

AnsiString TSQLTimeStampField::GetAsString() const {
  if (IsNull()) return AnsiString();
  return DateTimeToStr(GetAsDateTime());
}

Variant TSQLTimeStampField::GetAsVariant() const {
  // Tested apart, since GetAsDateTime returns 0 for null and the variant would then hold a date.
  if (IsNull()) return Null();
  return VarFromDateTime(GetAsDateTime());
}

// An impossible record is refused before it is stored.
void TSQLTimeStampField::SetAsSQLTimeStamp(const TSQLTimeStamp& Value) {
  // The result is dropped; the call is there for the exception it raises, for instance for year 0
  // with month 5. The other setters that store a value come through here as well.
  SQLTimeStampToDateTime(Value);
  SetData(&Value, false);
}
void TSQLTimeStampField::SetAsDateTime(TDateTime Value) { SetAsSQLTimeStamp(DateTimeToSQLTimeStamp(Value)); }
void TSQLTimeStampField::SetAsFloat(Double Value) { SetAsDateTime(Value); }

void TSQLTimeStampField::SetAsString(const AnsiString& Value) {
  if (Value.empty())
    Clear();
  else
    SetAsDateTime(StrToDateTime(Value));
}

void TSQLTimeStampField::SetAsVariant(const Variant& Value) {
  if (IsNullish(Value))
    Clear();
  else
    SetAsDateTime(VarToDateTime(Value));
}

// ---- Byte fields -----------------------------------------------------------

TBytesField::TBytesField(TComponent* AOwner) : TField(AOwner) {
  SetDataType(ftBytes);
  SetSize(16);
}

TVarBytesField::TVarBytesField(TComponent* AOwner) : TBytesField(AOwner) { SetDataType(ftVarBytes); }

void TBytesField::CheckTypeSize(Integer Value) const {
  if (Value < 0) DatabaseError(SInvalidFieldSize, DataSet());
}

// Returns DataSize() bytes, padding included: 3 bytes written to a field of size 16 read back as
// 16. TVarBytesField overrides this and WriteBytes as a pair to keep the real length.
AnsiString TBytesField::ReadBytes() const {
  AnsiString bytes(static_cast<std::size_t>(DataSize()), '\0');
  if (!GetData(bytes.data())) return AnsiString();
  return bytes;
}

void TBytesField::WriteBytes(const AnsiString& Bytes) {
  // Bytes too long for the field are refused, not cut as text is; the check also keeps the copy
  // below within the buffer.
  if (Bytes.size() > static_cast<std::size_t>(Size()))
    DatabaseErrorFmt(SFieldValueTooLong, {DisplayName(), Size()});
  AnsiString buffer(static_cast<std::size_t>(DataSize()), '\0');
  std::memcpy(buffer.data(), Bytes.data(), Bytes.size());
  SetData(buffer.data());
}

AnsiString TVarBytesField::ReadBytes() const {
  AnsiString buffer(static_cast<std::size_t>(DataSize()), '\0');
  if (!GetData(buffer.data())) return AnsiString();
  // The first two bytes hold the length, low byte first: 2C 01 is 300. The casts to Byte keep
  // values of 0x80 and above from turning negative.
  std::size_t length = static_cast<Byte>(buffer[0]) | (static_cast<std::size_t>(static_cast<Byte>(buffer[1])) << 8);
  // A stored length above Size() is held to it, so that it cannot claim more than the field can
  // carry.
  length = std::min(length, static_cast<std::size_t>(Size()));
  return buffer.substr(2, length);
}

void TVarBytesField::WriteBytes(const AnsiString& Bytes) {
  if (Bytes.size() > static_cast<std::size_t>(Size()))
    DatabaseErrorFmt(SFieldValueTooLong, {DisplayName(), Size()});
  AnsiString buffer(static_cast<std::size_t>(DataSize()), '\0');
  // Writes the prefix that ReadBytes expects. DataSize() has to cover these two bytes besides
  // Size(), as the data is copied behind them.
  buffer[0] = static_cast<char>(Bytes.size() & 0xFF);
  buffer[1] = static_cast<char>((Bytes.size() >> 8) & 0xFF);
  std::memcpy(buffer.data() + 2, Bytes.data(), Bytes.size());
  SetData(buffer.data());
}

AnsiString TBytesField::GetAsString() const { return ReadBytes(); }

Variant TBytesField::GetAsVariant() const {
  if (IsNull()) return Null();
  AnsiString bytes = ReadBytes();
  // A value of no bytes gets the bounds 0 to -1, an empty array, and then there is nothing to lock
  // or copy.
  Variant result = VarArrayCreate(0, static_cast<Integer>(bytes.size()) - 1, varByte);
  if (!bytes.empty()) {
    std::memcpy(VarArrayLock(result), bytes.data(), bytes.size());
    VarArrayUnlock(result);
  }
  return result;
}

void TBytesField::SetAsString(const AnsiString& Value) { WriteBytes(Value); }

void TBytesField::SetAsVariant(const Variant& Value) {
  if (IsNullish(Value)) {
    Clear();
  } else if (VarIsArray(Value)) {
    AnsiString bytes;
    // The bounds are taken from the variant, so the array need not start at 0. One byte is kept of
    // each element.
    for (Integer i = VarArrayLowBound(Value, 1); i <= VarArrayHighBound(Value, 1); ++i)
      bytes.push_back(static_cast<char>(VarArrayGet(Value, i).AsInteger()));
    WriteBytes(bytes);
  } else {
    WriteBytes(VarToStr(Value));
  }
}

// ---- BLOB fields -----------------------------------------------------------

TBlobField::TBlobField(TComponent* AOwner) : TField(AOwner) { SetDataType(ftBlob); }
TMemoField::TMemoField(TComponent* AOwner) : TBlobField(AOwner) { SetDataType(ftMemo); }
TGraphicField::TGraphicField(TComponent* AOwner) : TBlobField(AOwner) { SetDataType(ftGraphic); }
TWideMemoField::TWideMemoField(TComponent* AOwner) : TBlobField(AOwner) { SetDataType(ftWideMemo); }

void TBlobField::CheckTypeSize(Integer Value) const {
  if (Value < 0) DatabaseError(SInvalidFieldSize, DataSet());
}

// Lets one class serve several BLOB types, such as ftOraBlob in a TBlobField. The type is checked
// against IsBlobFieldType first.
void TBlobField::SetBlobType(TFieldType Value) {
  if (!IsBlobFieldType(Value)) DatabaseErrorFmt(SInvalidBlobType, {DisplayName()});
  CheckInactive();
  SetDataType(Value);
}

AnsiString TBlobField::ReadAll() const {
  if (DataSet() == nullptr) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
  // The content comes from a stream and not from GetData. The read goes on until Read returns
  // nothing, without relying on the stream's size, and no stream at all counts as an empty value.
  std::unique_ptr<TStream> stream = DataSet()->CreateBlobStream(const_cast<TBlobField*>(this), bmRead);
  if (!stream) return AnsiString();
  AnsiString bytes;
  char chunk[8192];
  for (;;) {
    const Integer got = stream->Read(chunk, static_cast<Integer>(sizeof chunk));
    if (got <= 0) break;
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
  return bytes;
}

// BLOB writes do not pass through SetData, so the read-only check has to be made here, before the
// stream is opened. The stream is released on leaving, also when an exception is raised.
void TBlobField::WriteAll(const AnsiString& Bytes) {
  CheckCanWrite();
  std::unique_ptr<TStream> stream = DataSet()->CreateBlobStream(this, bmWrite);
  // On reading, a missing stream is taken as empty; on writing it raises, or the value would be
  // lost without notice.
  if (!stream) DatabaseErrorFmt(SFieldAccessError, {DisplayName(), "Blob"});
  std::size_t done = 0;
  while (done < Bytes.size()) {
    // At most 1 MiB is offered at a time: 2500000 bytes go out as 1048576, 1048576 and 402848 if
    // each is taken whole. After a partial write the loop goes on from what was really written.
    const Integer part = static_cast<Integer>(std::min<std::size_t>(Bytes.size() - done, 1 << 20));
    const Integer wrote = stream->Write(Bytes.data() + done, part);
    // Without this a stream that accepts nothing would keep the loop running for ever.
    if (wrote <= 0) throw EWriteError("Stream write error");
    done += static_cast<std::size_t>(wrote);
  }
}

// Asks the stream for its size without reading the content; no stream means 0.
Int64 TBlobField::BlobSize() const {
  if (DataSet() == nullptr) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
  std::unique_ptr<TStream> stream = DataSet()->CreateBlobStream(const_cast<TBlobField*>(this), bmRead);
  return stream ? stream->GetSize() : 0;
}

void TBlobField::LoadFromStream(TStream& Stream) {
  // The whole stream is loaded wherever its position was, so it has to be able to seek. The
  // content is gathered before WriteAll, so a read that raises leaves the field as it was.
  Stream.SetPosition(0);
  AnsiString bytes;
  char chunk[8192];
  for (;;) {
    const Integer got = Stream.Read(chunk, static_cast<Integer>(sizeof chunk));
    if (got <= 0) break;
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
  WriteAll(bytes);
}

// Writes from the target's current position, without rewinding it, and writes nothing for an empty
// value. A short write raises.
void TBlobField::SaveToStream(TStream& Stream) const {
  AnsiString bytes = ReadAll();
  if (!bytes.empty() && Stream.Write(bytes.data(), static_cast<Integer>(bytes.size())) !=
                            static_cast<Integer>(bytes.size()))
    throw EWriteError("Stream write error");
}

AnsiString TBlobField::GetAsString() const { return ReadAll(); }
// Takes the bytes as ANSI text; TWideMemoField overrides this because it stores UTF-16.
WideString TBlobField::GetAsWideString() const { return AnsiToWide(ReadAll()); }

Variant TBlobField::GetAsVariant() const {
  if (IsNull()) return Null();
  return Variant(ReadAll());
}

void TBlobField::SetAsString(const AnsiString& Value) { WriteAll(Value); }
void TBlobField::SetAsWideString(const WideString& Value) { WriteAll(WideToAnsi(Value)); }

// An array is stored byte for byte. Wide text goes through SetAsWideString, so that the field
// class picks the encoding, and other values are stored as their text.
void TBlobField::SetAsVariant(const Variant& Value) {
  if (IsNullish(Value)) {
    Clear();
  } else if (VarIsArray(Value)) {
    AnsiString bytes;
    for (Integer i = VarArrayLowBound(Value, 1); i <= VarArrayHighBound(Value, 1); ++i)
      bytes.push_back(static_cast<char>(VarArrayGet(Value, i).AsInteger()));
    WriteAll(bytes);
  } else if (VarType(Value) == varOleStr) {
    SetAsWideString(Value.AsWideString());
  } else {
    SetAsString(VarToStr(Value));
  }
}

// GetAsString and GetAsWideString are both overridden, or one of the inherited ones would treat
// the UTF-16 bytes as ANSI text.
WideString TWideMemoField::GetAsWideString() const { return BytesToWide(ReadAll()); }
AnsiString TWideMemoField::GetAsString() const { return WideToAnsi(GetAsWideString()); }

Variant TWideMemoField::GetAsVariant() const {
  if (IsNull()) return Null();
  return Variant(GetAsWideString());
}

void TWideMemoField::SetAsWideString(const WideString& Value) { WriteAll(WideToBytes(Value)); }
void TWideMemoField::SetAsString(const AnsiString& Value) { SetAsWideString(AnsiToWide(Value)); }

// Unlike in TBlobField, a variant that is not null is taken as text, so that UTF-16 is what gets
// stored.
void TWideMemoField::SetAsVariant(const Variant& Value) {
  if (IsNullish(Value))
    Clear();
  else
    SetAsWideString(VarToWideStr(Value));
}

// ---- Field classes ---------------------------------------------------------

TField* CreateDefaultField(TFieldType DataType, TComponent* Owner) {
  // The new field gets an owner but joins no data set yet. A type without a field class gives a
  // null pointer, not an exception, so the caller has to test for it.
  switch (DataType) {
    case ftString:
      return new TStringField(Owner);
    case ftFixedChar: {
      auto* field = new TStringField(Owner);
      field->SetFixedChar(true);
      return field;
    }
    case ftWideString:
      return new TWideStringField(Owner);
    case ftFixedWideChar: {
      auto* field = new TWideStringField(Owner);
      field->SetFixedChar(true);
      return field;
    }
    case ftSmallint:
      return new TSmallintField(Owner);
    case ftInteger:
      return new TIntegerField(Owner);
    case ftWord:
      return new TWordField(Owner);
    case ftAutoInc:
      return new TAutoIncField(Owner);
    case ftLargeint:
      return new TLargeintField(Owner);
    case ftBoolean:
      return new TBooleanField(Owner);
    case ftFloat:
      return new TFloatField(Owner);
    case ftCurrency:
      return new TCurrencyField(Owner);
    case ftDate:
      return new TDateField(Owner);
    case ftTime:
      return new TTimeField(Owner);
    case ftDateTime:
      return new TDateTimeField(Owner);
    case ftTimeStamp:
      return new TSQLTimeStampField(Owner);
    case ftBytes:
      return new TBytesField(Owner);
    case ftVarBytes:
      return new TVarBytesField(Owner);
    case ftMemo:
    case ftOraClob: {
      auto* field = new TMemoField(Owner);
      // The constructor has set ftMemo, so the type asked for is put in its place; for ftOraClob
      // it would otherwise be lost.
      field->SetBlobType(DataType);
      return field;
    }
    case ftGraphic:
      return new TGraphicField(Owner);
    case ftWideMemo:
      return new TWideMemoField(Owner);
    case ftBlob:
    case ftFmtMemo:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob: {
      auto* field = new TBlobField(Owner);
      field->SetBlobType(DataType);
      return field;
    }
    default:
      return nullptr;
  }
}

AnsiString FieldTypeName(TFieldType DataType) {
  // Indexed by the value of TFieldType, so the order has to follow the enumeration, and a type
  // inserted there needs its name at the same place here. A value past the 42 names is shown as
  // its number, 42 as "42".
  static const char* const kNames[] = {
      "Unknown",   "String",     "SmallInt",      "Integer",  "Word",        "Boolean",
      "Float",     "Currency",   "BCD",           "Date",     "Time",        "DateTime",
      "Bytes",     "VarBytes",   "AutoInc",       "Blob",     "Memo",        "Graphic",
      "FmtMemo",   "ParadoxOle", "DBaseOle",      "TypedBinary", "Cursor",   "FixedChar",
      "WideString", "LargeInt",  "ADT",           "Array",    "Reference",   "DataSet",
      "OraBlob",   "OraClob",    "Variant",       "Interface", "IDispatch",  "Guid",
      "TimeStamp", "FMTBcd",     "FixedWideChar", "WideMemo", "OraTimeStamp", "OraInterval"};
  const std::size_t index = static_cast<std::size_t>(DataType);
  return index < std::size(kNames) ? AnsiString(kNames[index]) : IntToStr(index);
}

// ---- TFields ---------------------------------------------------------------

TField* TFields::Fields(Integer Index) const {
  if (Index < 0 || Index >= Count()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  return FList[static_cast<std::size_t>(Index)];
}

Integer TFields::IndexOf(const TField* Field) const {
  auto it = std::find(FList.begin(), FList.end(), Field);
  return it == FList.end() ? -1 : static_cast<Integer>(it - FList.begin());
}

namespace {

// Separates the names for which plain ASCII folding is enough from those left to AnsiSameText.
// Bytes of 0x80 and above fail whether char is signed, being below 0x20 then, or unsigned.
bool IsPrintableAsciiName(const AnsiString& Name) noexcept {
  for (const char c : Name)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

char FoldAscii(char c) noexcept { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Shorter lists are searched one by one: the index would cost more than it
// saves.
constexpr std::size_t kIndexedFieldCount = 12;

}  // namespace

// An FNV-1a hash over the folded characters. It has to fold just as AsciiFoldEqual does: "Id" and
// "ID" are equal there and so must have the same hash, or the map would miss one of them.
std::size_t TFields::AsciiFoldHash::operator()(const AnsiString& Name) const noexcept {
  std::size_t hash = 14695981039346656037ull;
  for (const char c : Name) hash = (hash ^ static_cast<unsigned char>(FoldAscii(c))) * 1099511628211ull;
  return hash;
}

bool TFields::AsciiFoldEqual::operator()(const AnsiString& A, const AnsiString& B) const noexcept {
  if (A.size() != B.size()) return false;
  for (std::size_t i = 0; i < A.size(); ++i)
    if (FoldAscii(A[i]) != FoldAscii(B[i])) return false;
  return true;
}

// Sorts the fields into a map of ASCII names and a list of the others, both holding positions in
// FList. FOtherNames comes out in ascending order, which FindField and RemoveLast depend on.
void TFields::MakeNameIndex() const {
  FByName.clear();
  FOtherNames.clear();
  for (std::size_t i = 0; i < FList.size(); ++i) {
    const AnsiString& name = FList[i]->FieldName();
    if (IsPrintableAsciiName(name))
      FByName.emplace(name, i);  // keeps the first of a name
    else
      FOtherNames.push_back(i);
  }
  FByNameValid = true;
}

// The windows read their rows field by field by name, over tables of a
// hundred columns and more: a long list is looked up through its index. The
// answer is the one of a walk in list order with AnsiSameText.
TField* TFields::FindField(const AnsiString& FieldName) const {
  // A name beyond printable ASCII is searched one by one whatever the length of the list, since
  // the map's folding cannot answer for the collator.
  if (FList.size() < kIndexedFieldCount || !IsPrintableAsciiName(FieldName)) {
    for (TField* field : FList)
      if (AnsiSameText(field->FieldName(), FieldName)) return field;
    return nullptr;
  }
  if (!FByNameValid) MakeNameIndex();
  const auto it = FByName.find(FieldName);
  // The size of the list stands for not found; it lies beyond each position, so the loop below
  // then tries all the other names.
  const std::size_t found = it != FByName.end() ? it->second : FList.size();
  // A name beyond printable ASCII may still equal it for the collator.
  for (const std::size_t i : FOtherNames) {
    // The first match in list order wins. With the name found at 7 and other names at 3 and 9, the
    // one at 3 is compared and the one at 9 no longer matters.
    if (i >= found) break;
    if (AnsiSameText(FList[i]->FieldName(), FieldName)) return FList[i];
  }
  return found < FList.size() ? FList[found] : nullptr;
}

// For names that must exist: it raises where FindField returns null.
TField* TFields::FieldByName(const AnsiString& FieldName) const {
  TField* field = FindField(FieldName);
  if (field == nullptr) DatabaseErrorFmt(SFieldNotFound, {FieldName}, FDataSet);
  return field;
}

// Matches fields of kind fkData only, passing over calculated and lookup fields that carry the
// same number.
TField* TFields::FieldByNumber(Integer FieldNo) const {
  for (TField* field : FList)
    if (field->FieldNo() == FieldNo && field->FieldKind() == fkData) return field;
  return nullptr;
}

// Except is the field being renamed, which may keep its own name; without it any field of that
// name is a duplicate. The comparison ignores case, as FindField does.
void TFields::CheckFieldName(const AnsiString& FieldName, const TField* Except) const {
  if (FieldName.empty()) DatabaseError(SFieldNameMissing, FDataSet);
  TField* other = FindField(FieldName);
  if (other != nullptr && other != Except) DatabaseErrorFmt(SDuplicateFieldName, {FieldName}, FDataSet);
}

// A data set makes its fields one by one, each name checked against those
// before it: the index follows additions and removals at the end instead of
// being made again for every field.
void TFields::Add(TField* Field) {
  FList.push_back(Field);
  // Without a valid index there is nothing to keep up, and the next long lookup builds it whole.
  // Otherwise the new position is the highest, so FOtherNames stays in order.
  if (!FByNameValid) return;
  const AnsiString& name = Field->FieldName();
  if (IsPrintableAsciiName(name))
    FByName.emplace(name, FList.size() - 1);  // an earlier field of the name stays first
  else
    FOtherNames.push_back(FList.size() - 1);
}

// Taking the last field moves no other, so the index can be corrected in place. A field found
// elsewhere in the list goes through Remove, which drops the index.
void TFields::RemoveLast(TField* Field) {
  if (!FList.empty() && FList.back() == Field) {
    FList.pop_back();
    if (!FByNameValid) return;
    // After pop_back the size equals the position the field had: of 5 fields the last was at 4,
    // and 4 are left.
    const std::size_t last = FList.size();
    const AnsiString& name = Field->FieldName();
    if (IsPrintableAsciiName(name)) {
      const auto it = FByName.find(name);
      // The entry may belong to an earlier field of the same name; erasing it then would make that
      // field impossible to find.
      if (it != FByName.end() && it->second == last) FByName.erase(it);
    } else if (!FOtherNames.empty() && FOtherNames.back() == last) {
      FOtherNames.pop_back();
    }
  } else {
    Remove(Field);
  }
}

// A field that is not in the list is tolerated, and the field is not freed. Those behind it move
// up by one, so the positions in the index no longer hold.
void TFields::Remove(TField* Field) {
  auto it = std::find(FList.begin(), FList.end(), Field);
  if (it != FList.end()) FList.erase(it);
  NamesChanged();
}

void TFields::SetFieldIndex(TField* Field, Integer Index) {
  const Integer current = IndexOf(Field);
  if (current < 0) return;
  // The field was found, so the list has at least one entry and the upper bound is never below 0.
  Index = std::clamp<Integer>(Index, 0, Count() - 1);
  if (Index == current) return;
  FList.erase(FList.begin() + current);
  // Index means the final position, which holds because the field is taken out first: moving A to
  // 2 in A B C D leaves B C D and then gives B C A D.
  FList.insert(FList.begin() + Index, Field);
  NamesChanged();
}

// ---- Helpers ---------------------------------------------------------------

template <class S>
static S ExtractName(const S& Fields, Integer& Pos) {
  const Integer length = static_cast<Integer>(Fields.size());
  // Pos counts from 1 and is left behind the semicolon, so a caller repeats while Pos is within
  // the text. "Id; Name" gives "Id" with Pos 4, then "Name" with Pos 9, past the 8 characters. A
  // semicolon at the end adds no empty name.
  Integer i = std::max<Integer>(Pos, 1);
  while (i <= length && Fields[static_cast<std::size_t>(i - 1)] != ';') ++i;
  S name = Trim(Copy(Fields, Pos, i - Pos));
  if (i <= length) ++i;
  Pos = i;
  return name;
}

AnsiString ExtractFieldName(const AnsiString& Fields, Integer& Pos) { return ExtractName(Fields, Pos); }
WideString ExtractFieldName(const WideString& Fields, Integer& Pos) { return ExtractName(Fields, Pos); }

TSQLTimeStamp DateTimeToSQLTimeStamp(TDateTime Value) {
  TSQLTimeStamp result;
  Word year, month, day, hour, minute, second, msec;
  DecodeDate(Value, year, month, day);
  DecodeTime(Value, hour, minute, second, msec);
  result.Year = static_cast<SmallInt>(year);
  result.Month = month;
  result.Day = day;
  result.Hour = hour;
  result.Minute = minute;
  result.Second = second;
  // Fractions carries milliseconds; SQLTimeStampToDateTime reads it the same way and refuses more
  // than 999.
  result.Fractions = msec;
  return result;
}

TDateTime SQLTimeStampToDateTime(const TSQLTimeStamp& Value) {
  TDateTime date = 0;
  // Year, month and day all 0 mean a time without a date, and the date stays 0. If any of them is
  // set, a year of 0 or less raises.
  if (Value.Year != 0 || Value.Month != 0 || Value.Day != 0) {
    if (Value.Year <= 0) throw EConvertError("Invalid SQL time stamp value");
    date = EncodeDate(static_cast<Word>(Value.Year), Value.Month, Value.Day);
  }
  // Checked before the cast to Word below, which would turn 65536 into 0 and let it pass.
  if (Value.Fractions > 999) throw EConvertError("Invalid SQL time stamp value");
  const TDateTime time = EncodeTime(Value.Hour, Value.Minute, Value.Second, static_cast<Word>(Value.Fractions));
  // In a TDateTime before day 0 the time still counts away from zero: day -2 at 06:00 is -2.25,
  // where adding would give -1.75, a time on another day.
  return date >= 0 ? date + time : date - time;
}
