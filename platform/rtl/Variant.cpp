/*
 * Implements a tagged value: a type code in FVType next to a payload in FValue, where the code
 * decides which payload alternative may be read, so the two have to change together. The
 * converters branch on the stored code. Integer targets share one rounding and range-checking
 * path, and a conversion that cannot be made ends in CastError. VarAsType picks the converter for
 * a requested code, and typed arrays use it to bring stored elements to their element type. Array
 * contents live on the heap behind a box that clones them on copy, and the array functions reach
 * them through Array(), which rejects non-arrays.
 */
#include "platform/rtl/Variant.h"

#include <cmath>
#include <limits>
#include <vector>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"

// Only one of the two containers is filled, chosen by ElementType. Byte elements sit packed in
// Bytes so that VarArrayLock can hand them out as raw memory.
struct Variant::TArray {
  Integer LowBound = 0;
  TVarType ElementType = varVariant;
  TBytes Bytes;                 // elements of a varByte array
  std::vector<Variant> Items;   // elements of every other array

  Integer Count() const {
    return static_cast<Integer>(ElementType == varByte ? Bytes.size() : Items.size());
  }
};

namespace {

const char* const SVarArrayCreate = "Error creating variant or safe array";
const char* const SVarArrayBounds = "Variant or safe array index out of bounds";
const char* const SVarNotArray = "Variant is not an array";

// Boolean and Currency also keep an Int64 payload but are left out here, because their payload is
// not their numeric value: True is stored as 1 yet converts to -1, and Currency is scaled by
// 10000.
bool IsIntegerType(TVarType t) {
  switch (t) {
    case varSmallint: case varInteger: case varShortInt: case varByte:
    case varWord: case varLongWord: case varInt64:
      return true;
    default:
      return false;
  }
}

// These are the codes whose payload is the Double alternative.
bool IsFloatType(TVarType t) { return t == varSingle || t == varDouble || t == varDate; }

// The range each integer type code holds.
bool FitsIntegerType(Int64 v, TVarType t) {
  // Int64 needs no test, since the value already has that type; it falls to the default.
  switch (t) {
    case varShortInt: return v >= -128 && v <= 127;
    case varSmallint: return v >= -32768 && v <= 32767;
    case varInteger: return v >= std::numeric_limits<Integer>::min() && v <= std::numeric_limits<Integer>::max();
    case varByte: return v >= 0 && v <= 255;
    case varWord: return v >= 0 && v <= 65535;
    case varLongWord: return v >= 0 && v <= 4294967295LL;
    default: return true;
  }
}

// Currency ten-thousandths to a whole number, halves to even.
Int64 RoundScaled(Int64 scaled) {
  // Division truncates toward zero, so the remainder carries the sign and each direction needs its
  // own test. For example 25000 gives q 2 and r 5000 and stays 2, 35000 gives q 3 and becomes 4,
  // and -35000 gives q -3 and becomes -4.
  Int64 q = scaled / 10000;
  const Int64 r = scaled % 10000;
  if (r > 5000 || (r == 5000 && (q & 1) != 0)) ++q;
  if (r < -5000 || (r == -5000 && (q & 1) != 0)) --q;
  return q;
}

// A whole number for a floating value, halves to even; false when none fits.
bool RoundFloat(Double d, Int64& result) {
  // The limit lies just below 2^63 (about 9.223e18), so the rounded value always fits an Int64.
  // NaN and infinities are refused before rounding.
  if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return false;
  result = Round(d);
  return true;
}

}  // namespace

// ---------------------------------------------------------------- array box

Variant::TArrayBox::TArrayBox(std::unique_ptr<TArray> Array) noexcept : P(std::move(Array)) {}
// Clones the whole array, nested arrays included, since copying Items copies each Variant. Other
// must own an array; a box that was moved from holds a null pointer.
Variant::TArrayBox::TArrayBox(const TArrayBox& Other) : P(std::make_unique<TArray>(*Other.P)) {}
Variant::TArrayBox::TArrayBox(TArrayBox&&) noexcept = default;
Variant::TArrayBox& Variant::TArrayBox::operator=(const TArrayBox& Other) {
  // The clone is complete before the old array is released, so assigning a box to itself works and
  // a failed allocation leaves the target as it was.
  P = std::make_unique<TArray>(*Other.P);
  return *this;
}
Variant::TArrayBox& Variant::TArrayBox::operator=(TArrayBox&&) noexcept = default;
// Defined here, where TArray is complete, because unique_ptr needs the full type to delete it. The
// copy, move and destroy members of Variant are defaulted in this file for the same reason.
Variant::TArrayBox::~TArrayBox() = default;

// ---------------------------------------------------------------- construction

Variant::Variant(ShortInt v) : FVType(varShortInt), FValue(Int64{v}) {}
// Integer kinds are widened to Int64, so they share one payload alternative and only the type code
// remembers the original width.
Variant::Variant(SmallInt v) : FVType(varSmallint), FValue(Int64{v}) {}
Variant::Variant(Integer v) : FVType(varInteger), FValue(Int64{v}) {}
Variant::Variant(Int64 v) : FVType(varInt64), FValue(v) {}
Variant::Variant(Byte v) : FVType(varByte), FValue(Int64{v}) {}
Variant::Variant(Word v) : FVType(varWord), FValue(Int64{v}) {}
Variant::Variant(LongWord v) : FVType(varLongWord), FValue(Int64{v}) {}
Variant::Variant(Single v) : FVType(varSingle), FValue(Double{v}) {}
Variant::Variant(Double v) : FVType(varDouble), FValue(v) {}
Variant::Variant(bool v) : FVType(varBoolean), FValue(Int64{v ? 1 : 0}) {}
// Keeps the scaled ten-thousandths as they are, so 1.5 is held as 15000.
Variant::Variant(Currency v) : FVType(varCurrency), FValue(v.Value) {}
Variant::Variant(const AnsiString& v) : FVType(varString), FValue(v) {}
Variant::Variant(const char* v) : Variant(AnsiString(v)) {}
Variant::Variant(const WideString& v) : FVType(varOleStr), FValue(v) {}
Variant::Variant(const WideChar* v) : Variant(WideString(v)) {}

Variant::Variant(const Variant&) = default;
Variant::Variant(Variant&&) noexcept = default;
Variant& Variant::operator=(const Variant&) = default;
Variant& Variant::operator=(Variant&&) noexcept = default;
Variant::~Variant() = default;

// The zero is only a filler; the type code alone marks the value as Null.
Variant Null() { return Variant(varNull, Int64{0}); }
Variant Unassigned() { return Variant(); }
// Uses the private constructor because the public Double one would label the value varDouble and
// lose its meaning as a date.
Variant VarFromDateTime(TDateTime Value) { return Variant(varDate, Double{Value}); }

// ---------------------------------------------------------------- conversions

void Variant::CastError(TVarType Target) const {
  // Declared noreturn, which lets the converters end with this call without returning a value.
  throw EVariantError("Could not convert variant of type (" + VarTypeAsText(FVType) + ") into type (" +
                      VarTypeAsText(Target) + ")");
}

// Works in two steps: bring the payload to an Int64 by the rules of its own type, then test it
// against the range of Target. Text "2.5" becomes 2 and suits a Byte, while "300" converts but
// fails the Byte range test. Null and arrays match no branch and raise.
Int64 Variant::ToInt64(TVarType Target) const {
  Int64 result = 0;
  if (FVType == varEmpty) return 0;
  if (IsIntegerType(FVType)) {
    result = std::get<Int64>(FValue);
  } else if (IsFloatType(FVType)) {
    if (!RoundFloat(std::get<Double>(FValue), result)) CastError(Target);
  } else if (FVType == varCurrency) {
    result = RoundScaled(std::get<Int64>(FValue));
  } else if (FVType == varBoolean) {
    result = std::get<Int64>(FValue) != 0 ? -1 : 0;
  } else if (FVType == varString || FVType == varOleStr) {
    const AnsiString s = FVType == varString ? std::get<AnsiString>(FValue) : WideToAnsi(std::get<WideString>(FValue));
    Double d;
    // Whole-number text is tried first because a detour through Double would lose digits above
    // 2^53: 9007199254740993 has no exact Double. Only text that is not an integer is read as a
    // float and rounded.
    if (!TryStrToInt64(s, result) && !(TryStrToFloat(s, d) && RoundFloat(d, result))) CastError(Target);
  } else {
    CastError(Target);
  }
  if (!FitsIntegerType(result, Target)) CastError(Target);
  return result;
}

// The narrowing cast loses nothing, as ToInt64 has already raised for values outside the Integer
// range.
Integer Variant::AsInteger() const { return static_cast<Integer>(ToInt64(varInteger)); }
Int64 Variant::AsInt64() const { return ToInt64(varInt64); }
LongWord Variant::AsLongWord() const { return static_cast<LongWord>(ToInt64(varLongWord)); }

Double Variant::AsDouble() const {
  switch (FVType) {
    case varEmpty: return 0;
    case varSingle: case varDouble: case varDate: return std::get<Double>(FValue);
    case varCurrency: return static_cast<Double>(std::get<Int64>(FValue)) / 10000.0;
    case varBoolean: return std::get<Int64>(FValue) != 0 ? -1 : 0;
    case varString: case varOleStr: {
      Double d;
      if (TryStrToFloat(AsString(), d)) return d;
      break;
    }
    default:
      // Int64 values beyond 2^53 in magnitude may be rounded to the nearest Double here.
      if (IsIntegerType(FVType)) return static_cast<Double>(std::get<Int64>(FValue));
  }
  CastError(varDouble);
}

Currency Variant::AsCurrency() const {
  Currency result;
  switch (FVType) {
    case varCurrency: return Currency::FromScaled(std::get<Int64>(FValue));
    case varString: case varOleStr:
      if (TryStrToCurr(AsString(), result)) return result;
      break;
    // These kinds go through AsDouble first, so True becomes -1 and Empty becomes 0.
    case varEmpty: case varSingle: case varDouble: case varDate: case varBoolean:
      if (TryFloatToCurr(AsDouble(), result)) return result;
      break;
    default:
      if (IsIntegerType(FVType)) {
        const Int64 v = std::get<Int64>(FValue);
        // Tests the bounds before multiplying, since the scaling could overflow. The largest whole
        // number accepted is 922337203685477.
        if (v >= std::numeric_limits<Int64>::min() / 10000 && v <= std::numeric_limits<Int64>::max() / 10000)
          return Currency::FromScaled(v * 10000);
      }
  }
  CastError(varCurrency);
}

TDateTime Variant::AsDateTime() const {
  if (FVType == varString || FVType == varOleStr) {
    TDateTime result;
    if (TryStrToDateTime(AsString(), result)) return result;
    CastError(varDate);
  }
  // AsDouble would raise for these as well, but its message would name Double as the target;
  // checking here makes it name Date. Every other kind left at this point converts, with its
  // number taken as a day count.
  if (FVType == varNull || (FVType & varArray) != 0) CastError(varDate);
  return AsDouble();
}

bool Variant::AsBoolean() const {
  switch (FVType) {
    case varEmpty: return false;
    case varBoolean: return std::get<Int64>(FValue) != 0;
    case varSingle: case varDouble: case varDate: return std::get<Double>(FValue) != 0;
    case varCurrency: return std::get<Int64>(FValue) != 0;
    case varString: case varOleStr: {
      const AnsiString s = AsString();
      // The two words are tried before numbers, ignoring case. Other text has to read as a number,
      // so "2" is true and "0" is false.
      if (SameText(s, "True")) return true;
      if (SameText(s, "False")) return false;
      Double d;
      if (TryStrToFloat(s, d)) return d != 0;
      break;
    }
    default:
      if (IsIntegerType(FVType)) return std::get<Int64>(FValue) != 0;
  }
  CastError(varBoolean);
}

AnsiString Variant::AsString() const {
  switch (FVType) {
    case varEmpty: return AnsiString();
    case varString: return std::get<AnsiString>(FValue);
    case varOleStr: return WideToAnsi(std::get<WideString>(FValue));
    case varBoolean: return std::get<Int64>(FValue) != 0 ? "True" : "False";
    case varSingle: case varDouble: return FloatToStr(std::get<Double>(FValue));
    case varDate: return DateTimeToStr(std::get<Double>(FValue));
    case varCurrency: return CurrToStr(Currency::FromScaled(std::get<Int64>(FValue)));
    default:
      if (IsIntegerType(FVType)) return IntToStr(std::get<Int64>(FValue));
  }
  CastError(varString);
}

WideString Variant::AsWideString() const {
  if (FVType == varOleStr) return std::get<WideString>(FValue);
  // Checked before AsString so that the error names OleStr rather than String as the target.
  if (FVType == varNull || (FVType & varArray) != 0) CastError(varOleStr);
  return AnsiToWide(AsString());
}

// ---------------------------------------------------------------- queries

TVarType VarType(const Variant& V) noexcept { return V.VType(); }
bool VarIsNull(const Variant& V) noexcept { return V.VType() == varNull; }
bool VarIsEmpty(const Variant& V) noexcept { return V.VType() == varEmpty; }
bool VarIsArray(const Variant& V) noexcept { return (V.VType() & varArray) != 0; }

TDateTime VarToDateTime(const Variant& V) { return V.AsDateTime(); }
AnsiString VarToStr(const Variant& V) { return VarIsNull(V) ? AnsiString() : V.AsString(); }
WideString VarToWideStr(const Variant& V) { return VarIsNull(V) ? WideString() : V.AsWideString(); }

Variant VarAsType(const Variant& V, TVarType Type) {
  // A value that already has the code is returned as a copy, and this is the only way an array
  // code can succeed as Type.
  if (V.FVType == Type) return V;
  switch (Type) {
    // Empty and Null as targets discard the value, whatever it was, arrays included.
    case varEmpty: return Variant();
    case varNull: return Null();
    case varSingle: {
      const Double d = V.AsDouble();
      // A finite Double too large for Single, such as 1e39, is refused because the cast has no
      // defined result. Infinities and NaN pass through.
      if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<Single>::max()) V.CastError(varSingle);
      return Variant(static_cast<Single>(d));
    }
    case varDouble: return Variant(V.AsDouble());
    case varCurrency: return Variant(V.AsCurrency());
    case varDate: return VarFromDateTime(V.AsDateTime());
    case varBoolean: return Variant(V.AsBoolean());
    case varString: return Variant(V.AsString());
    case varOleStr: return Variant(V.AsWideString());
    default:
      // ToInt64 has checked the range of Type, so the private constructor can pair the code with
      // the value directly.
      if (IsIntegerType(Type)) return Variant(Type, V.ToInt64(Type));
  }
  V.CastError(Type);
}

// ---------------------------------------------------------------- arrays

Variant::TArray& Variant::Array() const {
  // Gives a writable reference from a const method, because constness does not pass through the
  // box's pointer. Callers holding a const Variant should only read through it.
  if ((FVType & varArray) == 0) throw EVariantError(SVarNotArray);
  return *std::get<TArrayBox>(FValue).P;
}

namespace {

void CheckDim(Integer Dim) {
  if (Dim != 1) throw EVariantError(SVarArrayBounds);
}

// The value a new element of a typed array starts with.
Variant ZeroOf(TVarType ElementType) {
  // Text kinds need their own cases: converting the integer 0 would give them "0" instead of empty
  // text. The remaining kinds take a converted 0.
  switch (ElementType) {
    case varVariant: return Variant();
    case varString: return Variant(AnsiString());
    case varOleStr: return Variant(WideString());
    case varBoolean: return Variant(false);
    default: return VarAsType(Variant(Integer{0}), ElementType);
  }
}

}  // namespace

Variant VarArrayCreate(Integer LowBound, Integer HighBound, TVarType ElementType) {
  // Computed in 64 bits so that extreme bounds cannot overflow. Bounds 1 and 0 give a count of 0,
  // a valid empty array; 1 and -1 give -1 and raise.
  const Int64 count = Int64{HighBound} - LowBound + 1;
  const bool elementTypeOk = ElementType == varVariant || ElementType == varString || ElementType == varOleStr ||
                             ElementType == varCurrency || ElementType == varBoolean || IsIntegerType(ElementType) ||
                             IsFloatType(ElementType);
  if (count < 0 || !elementTypeOk) throw EVariantError(SVarArrayCreate);
  auto array = std::make_unique<Variant::TArray>();
  array->LowBound = LowBound;
  array->ElementType = ElementType;
  if (ElementType == varByte)
    array->Bytes.assign(static_cast<std::size_t>(count), 0);
  else
    array->Items.assign(static_cast<std::size_t>(count), ZeroOf(ElementType));
  Variant result;
  // Code and payload are set together, for example 0x2000 with 0x0011 gives 0x2011 for an array of
  // Byte.
  result.FVType = static_cast<TVarType>(varArray | ElementType);
  result.FValue = Variant::TArrayBox(std::move(array));
  return result;
}

Integer VarArrayDimCount(const Variant& A) {
  if (!VarIsArray(A)) throw EVariantError(SVarNotArray);
  return 1;
}

Integer VarArrayLowBound(const Variant& A, Integer Dim) {
  // Fetched before Dim is checked, so a non-array reports that it is not an array even when Dim is
  // wrong too.
  const Variant::TArray& array = A.Array();
  CheckDim(Dim);
  return array.LowBound;
}

Integer VarArrayHighBound(const Variant& A, Integer Dim) {
  const Variant::TArray& array = A.Array();
  CheckDim(Dim);
  // With a low bound of 5 and 3 elements this is 7. An empty array gives one less than its low
  // bound.
  return static_cast<Integer>(Int64{array.LowBound} + array.Count() - 1);
}

namespace {

std::size_t ElementIndex(const Variant::TArray& Array, Integer Index) {
  // Turns a caller's index into a zero-based position: index 7 with low bound 5 is position 2. The
  // 64-bit subtraction keeps far-apart values from wrapping into the valid range.
  const Int64 at = Int64{Index} - Array.LowBound;
  if (at < 0 || at >= Array.Count()) throw EVariantError(SVarArrayBounds);
  return static_cast<std::size_t>(at);
}

}  // namespace

Variant VarArrayGet(const Variant& A, Integer Index) {
  const Variant::TArray& array = A.Array();
  const std::size_t at = ElementIndex(array, Index);
  if (array.ElementType == varByte) return Variant(array.Bytes[at]);
  return array.Items[at];
}

void VarArrayPut(Variant& A, const Variant& Value, Integer Index) {
  Variant::TArray& array = A.Array();
  // The index is checked before the value is converted, so a bad index is reported first. A failed
  // conversion raises before the assignment and leaves the element unchanged.
  const std::size_t at = ElementIndex(array, Index);
  // Converting to varByte applies the 0 to 255 check, so 256 raises instead of being cut down to 0
  // by the cast.
  if (array.ElementType == varByte)
    array.Bytes[at] = static_cast<Byte>(VarAsType(Value, varByte).AsInteger());
  else if (array.ElementType == varVariant)
    array.Items[at] = Value;
  else
    array.Items[at] = VarAsType(Value, array.ElementType);
}

void* VarArrayLock(Variant& A) {
  Variant::TArray& array = A.Array();
  if (array.ElementType == varByte) return array.Bytes.data();
  if (array.ElementType == varVariant) return array.Items.data();
  // Elements of other typed arrays are stored as whole Variants, not as packed values of their
  // type, so there is no plain block of them to expose.
  throw EVariantError("Variant array of " + VarTypeAsText(array.ElementType) + " cannot be locked");
}

// Locking keeps no count, so there is nothing to release; the call only raises when A is not an
// array.
void VarArrayUnlock(Variant& A) { A.Array(); }

AnsiString VarTypeAsText(TVarType Type) {
  // Indexed directly by type code, so the order must follow the codes from 0x0000 to 0x0014. The
  // unused code 0x000F needs its placeholder to keep the later names in position.
  static const char* const Names[] = {"Empty",   "Null",     "Smallint", "Integer",  "Single",  "Double",
                                      "Currency", "Date",    "OleStr",   "Dispatch", "Error",   "Boolean",
                                      "Variant", "Unknown",  "Decimal",  "$000F",    "ShortInt", "Byte",
                                      "Word",    "LongWord", "Int64"};
  // Removes the array flag before the lookup: 0x2011 becomes 0x0011, "Byte", and the flag is put
  // back below as the prefix in "Array Byte".
  const TVarType base = Type & varTypeMask;
  AnsiString result;
  if (base <= varInt64)
    result = Names[base];
  else if (base == varString)
    result = "String";
  else if (base == varAny)
    result = "Any";
  else
    result = "$" + IntToHex(static_cast<Integer>(base), 4);
  if ((Type & varArray) != 0) result = "Array " + result;
  return result;
}
