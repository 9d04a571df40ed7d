/*
 * Keeps the values bound to an SQL statement and finds the parameter names in its text. ParseSQL
 * scans the text and, when asked, appends an untyped input parameter for each new name; values are
 * then set on parameters found by name or index. The typed setters go through Store, which writes
 * type, value and bound flag together, while SetValue picks a type only when none is set. The list
 * owns its parameters, so a pointer it hands out is dead once that parameter is removed or the
 * list is cleared or assigned to.
 */
#include "platform/db/Params.h"

#include <algorithm>

#include "platform/db/DBConsts.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"

using namespace DBConsts;

// ---- TParam ----------------------------------------------------------------

bool TParam::IsNull() const noexcept { return VarIsNull(FData) || VarIsEmpty(FData); }

// Leaves FBound alone: a parameter that was bound stays bound, now to null.
void TParam::Clear() { FData = Null(); }

// Replaces a type set earlier, so SetAsInteger on an ftString parameter makes it ftInteger.
// SetValue, in contrast, keeps the type it finds.
void TParam::Store(TFieldType Type, Variant Value) {
  FDataType = Type;
  FData = std::move(Value);
  FBound = true;
}

// The type is derived once and then sticks: after an Integer has made the parameter ftInteger, a
// later string is stored as it comes, but the type stays ftInteger.
void TParam::SetValue(const Variant& Value) {
  if (FDataType == ftUnknown) {
    switch (VarType(Value)) {
      case varString:
        FDataType = ftString;
        break;
      case varOleStr:
        FDataType = ftWideString;
        break;
      // The one-byte kinds have no case of their own; their values (-128 to 255) fit a signed
      // 16-bit integer.
      case varSmallint:
      case varShortInt:
      case varByte:
        FDataType = ftSmallint;
        break;
      case varWord:
        FDataType = ftWord;
        break;
      case varInteger:
        FDataType = ftInteger;
        break;
      // An unsigned 32-bit value can pass 2147483647, the limit of a signed Integer, so it is
      // widened to 64 bits.
      case varLongWord:
      case varInt64:
        FDataType = ftLargeint;
        break;
      case varSingle:
      case varDouble:
        FDataType = ftFloat;
        break;
      case varCurrency:
        FDataType = ftCurrency;
        break;
      case varBoolean:
        FDataType = ftBoolean;
        break;
      case varDate:
        FDataType = ftDateTime;
        break;
      // Null and other kinds leave ftUnknown in place, so that a later SetValue can still derive
      // the type.
      default:
        break;
    }
  }
  FData = Value;
  FBound = true;
}

// The getters test for null first, so the conversion of the Variant is not reached with Null or
// Unassigned.
AnsiString TParam::AsString() const { return IsNull() ? AnsiString() : VarToStr(FData); }
WideString TParam::AsWideString() const { return IsNull() ? WideString() : VarToWideStr(FData); }
Integer TParam::AsInteger() const { return IsNull() ? 0 : FData.AsInteger(); }
Int64 TParam::AsLargeInt() const { return IsNull() ? 0 : FData.AsInt64(); }
Double TParam::AsFloat() const { return IsNull() ? 0.0 : FData.AsDouble(); }
Currency TParam::AsCurrency() const { return IsNull() ? Currency{} : FData.AsCurrency(); }
bool TParam::AsBoolean() const { return !IsNull() && FData.AsBoolean(); }
// 0.0 is a valid TDateTime too; a caller that must tell it from null asks IsNull.
TDateTime TParam::AsDateTime() const { return IsNull() ? 0.0 : VarToDateTime(FData); }

// Keeps ftFixedChar when it was set before; with any other type the parameter becomes ftString.
void TParam::SetAsString(const AnsiString& Value) {
  Store(FDataType == ftFixedChar ? ftFixedChar : ftString, Variant(Value));
}
void TParam::SetAsWideString(const WideString& Value) { Store(ftWideString, Variant(Value)); }
void TParam::SetAsInteger(Integer Value) { Store(ftInteger, Variant(Value)); }
void TParam::SetAsSmallInt(Integer Value) { Store(ftSmallint, Variant(Value)); }
void TParam::SetAsWord(Integer Value) { Store(ftWord, Variant(Value)); }
void TParam::SetAsLargeInt(Int64 Value) { Store(ftLargeint, Variant(Value)); }
void TParam::SetAsFloat(Double Value) { Store(ftFloat, Variant(Value)); }
void TParam::SetAsCurrency(Currency Value) { Store(ftCurrency, Variant(Value)); }
void TParam::SetAsBoolean(bool Value) { Store(ftBoolean, Variant(Value)); }
// Dates, times and date-times are stored through the same conversion; only FDataType tells them
// apart, and neither the day nor the time part is cut off here.
void TParam::SetAsDate(TDateTime Value) { Store(ftDate, VarFromDateTime(Value)); }
void TParam::SetAsTime(TDateTime Value) { Store(ftTime, VarFromDateTime(Value)); }
void TParam::SetAsDateTime(TDateTime Value) { Store(ftDateTime, VarFromDateTime(Value)); }
void TParam::SetAsBlob(const AnsiString& Value) { Store(ftBlob, Variant(Value)); }
void TParam::SetAsMemo(const AnsiString& Value) { Store(ftMemo, Variant(Value)); }

// The field's type replaces the parameter's even when the value is null. Unassigned ends up as
// Null, and the parameter counts as bound either way, so a null is a value that was given.
void TParam::AssignFieldValue(const TField* Field, const Variant& Value) {
  if (Field == nullptr) return;
  FDataType = Field->DataType();
  if (VarIsNull(Value) || VarIsEmpty(Value))
    Clear();
  else
    FData = Value;
  FBound = true;
}

// FParamType is not touched: a field says nothing about the direction of a parameter.
void TParam::AssignField(const TField* Field) {
  if (Field == nullptr) return;
  AssignFieldValue(Field, Field->AsVariant());
  FName = Field->FieldName();
}

// FCollection is not copied, so the parameter still belongs to its own list. A null source fails
// both casts and goes to the base class like any foreign type.
void TParam::Assign(const TPersistent* Source) {
  if (auto* param = dynamic_cast<const TParam*>(Source)) {
    FName = param->FName;
    FDataType = param->FDataType;
    FParamType = param->FParamType;
    FBound = param->FBound;
    FData = param->FData;
    return;
  }
  if (auto* field = dynamic_cast<const TField*>(Source)) {
    AssignField(field);
    return;
  }
  TPersistent::Assign(Source);
}

// ---- TParams ---------------------------------------------------------------

TParams::~TParams() = default;

// The check runs on the signed index, before the cast would turn -1 into a huge position.
TParam* TParams::Items(Integer Index) const {
  if (Index < 0 || Index >= Count()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  return FItems[static_cast<std::size_t>(Index)].get();
}

// The parameter lives on the heap, so the pointer returned stays valid when FItems grows and moves
// its elements.
TParam* TParams::AddParameter() {
  FItems.push_back(std::make_unique<TParam>(this));
  return FItems.back().get();
}

// Does not look for an existing parameter of that name; with duplicates FindParam gives the
// earlier one.
TParam* TParams::CreateParam(TFieldType DataType, const AnsiString& Name, TParamType ParamType) {
  TParam* param = AddParameter();
  param->SetName(Name);
  param->SetDataType(DataType);
  param->SetParamType(ParamType);
  return param;
}

// Takes ownership and ignores null. The parameter's Collection() stays what it was constructed
// with.
void TParams::AddParam(std::unique_ptr<TParam> Param) {
  if (Param) FItems.push_back(std::move(Param));
}

// Matches by address, not by name, and destroys the parameter; a pointer that is not in the list
// is ignored.
void TParams::RemoveParam(TParam* Param) {
  auto it = std::find_if(FItems.begin(), FItems.end(), [&](const auto& p) { return p.get() == Param; });
  if (it != FItems.end()) FItems.erase(it);
}

void TParams::Clear() { FItems.clear(); }

TParam* TParams::FindParam(const AnsiString& Name) const {
  for (const auto& param : FItems)
    if (AnsiSameText(param->Name(), Name)) return param.get();
  return nullptr;
}

// ParamValues uses the result without a null check, so it relies on the error call not returning
// for a missing name.
TParam* TParams::ParamByName(const AnsiString& Name) const {
  TParam* param = FindParam(Name);
  if (param == nullptr) DatabaseErrorFmt(SParameterNotFound, {Name}, dynamic_cast<TComponent*>(FOwner));
  return param;
}

// The shape of the result depends on the number of names: "A" or "A;" gives the bare value, "A;B"
// an array with bounds 0 to 1. Every name is looked up before the array is made.
Variant TParams::ParamValues(const AnsiString& Names) const {
  std::vector<TParam*> params;
  Integer pos = 1;
  while (pos <= static_cast<Integer>(Names.size())) {
    // Takes pos by reference and moves it past the name and its separator, which is what ends the
    // loop.
    AnsiString name = ExtractFieldName(Names, pos);
    if (!name.empty()) params.push_back(ParamByName(name));
  }
  if (params.size() == 1) return params[0]->Value();
  Variant result = VarArrayCreate(0, static_cast<Integer>(params.size()) - 1, varVariant);
  for (std::size_t i = 0; i < params.size(); ++i) VarArrayPut(result, params[i]->Value(), static_cast<Integer>(i));
  return result;
}

void TParams::Assign(const TPersistent* Source) {
  if (auto* params = dynamic_cast<const TParams*>(Source)) {
    // Without this test, assigning a list to itself would clear the source before it is copied.
    if (params == this) return;
    FItems.clear();
    for (const auto& item : params->FItems) AddParameter()->Assign(item.get());
    return;
  }
  TPersistent::Assign(Source);
}

// Copies more than the value: TParam::Assign also takes over the type, direction, bound flag and
// spelling of the name. When Value holds a name twice, both go to the first match here and the
// later one wins.
void TParams::AssignValues(const TParams& Value) {
  for (const auto& source : Value.FItems) {
    TParam* target = FindParam(source->Name());
    if (target != nullptr && target != source.get()) target->Assign(source.get());
  }
}

// Compares position by position, so the same parameters in another order are not equal. Names
// count with their case here, unlike in FindParam, and the bound flag is not compared.
bool TParams::IsEqual(const TParams& Value) const {
  if (Count() != Value.Count()) return false;
  for (Integer i = 0; i < Count(); ++i) {
    const TParam* a = Items(i);
    const TParam* b = Value.Items(i);
    if (a->Name() != b->Name() || a->DataType() != b->DataType() || a->ParamType() != b->ParamType() ||
        a->IsNull() != b->IsNull())
      return false;
    // The kinds are compared before the texts, so the Integer 1 and the string "1" differ although
    // both read as "1".
    if (!a->IsNull() && (VarType(a->Value()) != VarType(b->Value()) || a->AsWideString() != b->AsWideString()))
      return false;
  }
  return true;
}

namespace {
bool IsBlank(WideChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0x0B || c == 0x0C; }

// Characters that go on with a bare name, as the lexer's plain tokens take
// them (letters, digits and the few marks it accepts inside words).
bool IsNameChar(WideChar c) {
  // Code units from 0x80 up are all accepted, so accented letters and both halves of a surrogate
  // pair stay inside a name.
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
         c == u'$' || c == u'#' || c == u'@' || c >= 0x80;
}
}  // namespace

// One pass over the text; every branch moves i forward. "WHERE A = :id OR B = :ID" answers just
// "id". The answer lists the names in the text, including those the list already held, and
// parameters missing from the text are not removed.
std::vector<AnsiString> TParams::ParseSQL(const WideString& SQL, bool DoCreate) {
  std::vector<AnsiString> names;
  // Drops empty names and repeats, so the callers below can pass on whatever they read.
  auto note = [&](const WideString& Name) {
    if (Name.empty()) return;
    AnsiString name = WideToAnsi(Name);
    for (const AnsiString& seen : names)
      if (AnsiSameText(seen, name)) return;
    names.push_back(name);
    if (DoCreate && FindParam(name) == nullptr) CreateParam(ftUnknown, name, ptInput);
  };
  // Reads a quoted text from the opening character at i; answers its content
  // (a doubled closing character stands for one) and leaves i past it.
  auto quoted = [&](std::size_t& i, WideChar Close) {
    WideString text;
    ++i;
    while (i < SQL.size()) {
      if (SQL[i] == Close) {
        if (i + 1 < SQL.size() && SQL[i + 1] == Close) {
          text.push_back(Close);
          i += 2;
          continue;
        }
        ++i;
        return text;
      }
      text.push_back(SQL[i++]);
    }
    // No closing character: the rest of the text is the content, and i at the end stops the main
    // loop.
    return text;
  };
  std::size_t i = 0;
  while (i < SQL.size()) {
    const WideChar c = SQL[i];
    const WideChar next = i + 1 < SQL.size() ? SQL[i + 1] : 0;
    if ((c == u'-' && next == u'-') || (c == u'/' && next == u'/')) {
      while (i < SQL.size() && SQL[i] != u'\n') ++i;
    } else if (c == u'/' && next == u'*') {
      i += 2;
      while (i < SQL.size() && !(SQL[i] == u'*' && i + 1 < SQL.size() && SQL[i + 1] == u'/')) ++i;
      // An unclosed comment leaves i at the end already; the limit keeps it from going beyond.
      i = std::min(i + 2, SQL.size());
    } else if (c == u'\'' || c == u'"' || c == u'`') {
      // The content is thrown away, so the colon in '12:30' starts no parameter.
      quoted(i, c);
    } else if (c == u'[') {
      quoted(i, u']');
    } else if (c == u':') {
      ++i;
      while (i < SQL.size() && IsBlank(SQL[i])) ++i;
      if (i >= SQL.size()) break;
      const WideChar first = SQL[i];
      // Tested after the blanks are skipped, so ": =" is passed over like ":=".
      if (first == u'=') {
        ++i;
      } else if (first == u'\'' || first == u'"' || first == u'`') {
        note(quoted(i, first));
      } else {
        const std::size_t start = i;
        while (i < SQL.size() && IsNameChar(SQL[i])) ++i;
        // For ":)" the run is empty, note drops it, and i stays on the bracket for the next round.
        note(SQL.substr(start, i - start));
      }
    } else {
      ++i;
    }
  }
  return names;
}
