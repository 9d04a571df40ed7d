// Variant: a value that carries its own type code, with the original type
// codes and conversion rules, and one-dimensional variant arrays.
//
// Conversions follow the original library: Empty converts to 0, "" and False;
// Null converts to nothing (only VarToStr gives "" for it); floating values
// become integers by rounding half to even; True is -1 as a number and "True"
// as text; texts are read with the process-wide format settings. ANSI and wide
// text convert through ISO-8859-1, as engine text values do. A conversion that
// cannot be made, a value out of the target's range included, raises
// EVariantError "Could not convert variant of type (<from>) into type (<to>)".
#pragma once

#include <memory>
#include <variant>

#include "platform/rtl/Types.h"

struct Currency;

using TVarType = Word;

constexpr TVarType varEmpty = 0x0000;
constexpr TVarType varNull = 0x0001;
constexpr TVarType varSmallint = 0x0002;
constexpr TVarType varInteger = 0x0003;
constexpr TVarType varSingle = 0x0004;
constexpr TVarType varDouble = 0x0005;
constexpr TVarType varCurrency = 0x0006;
constexpr TVarType varDate = 0x0007;
constexpr TVarType varOleStr = 0x0008;
constexpr TVarType varBoolean = 0x000B;
constexpr TVarType varVariant = 0x000C;  // element type of arrays of variants
constexpr TVarType varShortInt = 0x0010;
constexpr TVarType varByte = 0x0011;
constexpr TVarType varWord = 0x0012;
constexpr TVarType varLongWord = 0x0013;
constexpr TVarType varInt64 = 0x0014;
// Codes other parties may hand over as text kinds; no Variant here holds them.
constexpr TVarType varStrArg = 0x0048;
constexpr TVarType varAny = 0x0101;
constexpr TVarType varString = 0x0100;  // ANSI text
constexpr TVarType varTypeMask = 0x0FFF;
constexpr TVarType varArray = 0x2000;

class Variant {
public:
  Variant() noexcept = default;  // Unassigned (varEmpty)
  Variant(ShortInt v);
  Variant(SmallInt v);
  Variant(Integer v);
  Variant(Int64 v);
  Variant(Byte v);
  Variant(Word v);
  Variant(LongWord v);
  Variant(Single v);
  Variant(Double v);
  Variant(bool v);
  Variant(Currency v);
  Variant(const AnsiString& v);
  Variant(const char* v);
  Variant(const WideString& v);
  Variant(const WideChar* v);

  Variant(const Variant&);
  Variant(Variant&&) noexcept;
  Variant& operator=(const Variant&);
  Variant& operator=(Variant&&) noexcept;
  ~Variant();

  // The type code, with varArray for arrays.
  TVarType VType() const noexcept { return FVType; }

  Integer AsInteger() const;
  Int64 AsInt64() const;
  LongWord AsLongWord() const;
  Double AsDouble() const;
  Currency AsCurrency() const;
  TDateTime AsDateTime() const;
  bool AsBoolean() const;
  AnsiString AsString() const;
  WideString AsWideString() const;

private:
  friend Variant VarFromDateTime(TDateTime Value);
  friend Variant Null();
  friend Variant VarAsType(const Variant& V, TVarType Type);
  friend Variant VarArrayCreate(Integer LowBound, Integer HighBound, TVarType ElementType);
  friend Integer VarArrayLowBound(const Variant& A, Integer Dim);
  friend Integer VarArrayHighBound(const Variant& A, Integer Dim);
  friend Variant VarArrayGet(const Variant& A, Integer Index);
  friend void VarArrayPut(Variant& A, const Variant& Value, Integer Index);
  friend void* VarArrayLock(Variant& A);
  friend void VarArrayUnlock(Variant& A);

public:
  struct TArray;  // the storage of an array, private to Variant.cpp

private:
  // Deep copies, so that variants keep value semantics.
  struct TArrayBox {
    std::unique_ptr<TArray> P;
    explicit TArrayBox(std::unique_ptr<TArray> Array) noexcept;
    TArrayBox(const TArrayBox& Other);
    TArrayBox(TArrayBox&&) noexcept;
    TArrayBox& operator=(const TArrayBox& Other);
    TArrayBox& operator=(TArrayBox&&) noexcept;
    ~TArrayBox();
  };

  Variant(TVarType Type, Int64 Value) noexcept : FVType(Type), FValue(Value) {}
  Variant(TVarType Type, Double Value) noexcept : FVType(Type), FValue(Value) {}
  [[noreturn]] void CastError(TVarType Target) const;
  Int64 ToInt64(TVarType Target) const;
  TArray& Array() const;

  TVarType FVType = varEmpty;
  // Integers, booleans (1 for True) and Currency (ten-thousandths) as Int64;
  // Single, Double and Date as Double.
  std::variant<Int64, Double, AnsiString, WideString, TArrayBox> FValue;
};

TVarType VarType(const Variant& V) noexcept;
bool VarIsNull(const Variant& V) noexcept;
bool VarIsEmpty(const Variant& V) noexcept;
bool VarIsArray(const Variant& V) noexcept;

Variant Null();
Variant Unassigned();
Variant VarFromDateTime(TDateTime Value);
TDateTime VarToDateTime(const Variant& V);
// As AsString, but Null gives "".
AnsiString VarToStr(const Variant& V);
WideString VarToWideStr(const Variant& V);
// The value converted to the type code (varEmpty and varNull included).
Variant VarAsType(const Variant& V, TVarType Type);
// "Integer", "OleStr", "String", "Array Byte", ...; unknown codes as "$0048".
AnsiString VarTypeAsText(TVarType Type);

// One-dimensional arrays. Elements of a typed array are converted to the
// element type when stored; new elements are zero (Empty for varVariant).
// Raises EVariantError "Error creating variant or safe array" for bounds
// that leave a negative count or an element type no array can hold.
Variant VarArrayCreate(Integer LowBound, Integer HighBound, TVarType ElementType);
// 1 for an array. A non-array raises EVariantError "Variant is not an array".
Integer VarArrayDimCount(const Variant& A);
// Dim must be 1, else EVariantError "Variant or safe array index out of bounds".
Integer VarArrayLowBound(const Variant& A, Integer Dim);
Integer VarArrayHighBound(const Variant& A, Integer Dim);
// Index outside the bounds: "Variant or safe array index out of bounds".
Variant VarArrayGet(const Variant& A, Integer Index);
void VarArrayPut(Variant& A, const Variant& Value, Integer Index);
// The elements in place: Byte values for a varByte array, Variants for a
// varVariant array; other element types raise EVariantError. The pointer is
// valid until the array is changed or freed.
void* VarArrayLock(Variant& A);
void VarArrayUnlock(Variant& A);
