/*
 * Computes SQL operators and numeric functions on variants, overwriting the first operand with the
 * result. The two-operand operators go through Binary or Shift, which settle nulls, find a common
 * type, cast the first operand to it and read the second one in it. Integer results are worked out
 * in a wider type or tested beforehand, so a result that does not fit raises an error before
 * anything is stored. Text joining, modulo, power, rounding and hex text follow their own rules
 * for nulls and result types.
 */
#include "engine/sql/VariantArithmetic.h"

#include <cmath>
#include <limits>

#include "engine/foundations/DataTypes.h"
#include "engine/foundations/EngineMessages.h"
#include "engine/foundations/ZDRException.h"
#include "engine/values/Casts.h"
#include "engine/values/ZDRVariant.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Random.h"
#include "platform/rtl/Unicode.h"

namespace {

using Int128 = __int128;

// Names the operation for Binary and its helpers, which also choose the overflow error by it.
enum class TOp { Add, Multiply, Divide, And, Or, Xor };

[[noreturn]] void RaiseNotNumeric(Integer code, const char* symbol) {
  throw EZDRException::CreateFmt(code, "Not numeric argument in numeric operator '%s'", symbol);
}

[[noreturn]] void RaiseRange() { throw ERangeError(SRangeCheckError); }
[[noreturn]] void RaiseIntOverflow() { throw EIntOverflow("Integer overflow"); }

bool IsSignedOrdinal(Byte type) {
  return type == dtShortInt || type == dtSmallInt || type == dtInteger || type == dtLargeInt;
}

bool IsFloatType(Byte type) {
  return type == dtSingle || type == dtDouble || type == dtExtended || type == dtCurrency;
}

// The range of an ordinal data type.
void OrdinalRange(Byte type, Int128& low, Int128& high) {
  switch (type) {
    case dtShortInt: low = INT8_MIN, high = INT8_MAX; return;
    case dtSmallInt: low = INT16_MIN, high = INT16_MAX; return;
    case dtInteger: low = INT32_MIN, high = INT32_MAX; return;
    case dtByte: low = 0, high = UINT8_MAX; return;
    case dtWord: low = 0, high = UINT16_MAX; return;
    case dtCardinal: low = 0, high = UINT32_MAX; return;
    // Any type not listed above is treated as a 64-bit signed integer, here and in ReadOrdinal and
    // StoreOrdinal.
    default: low = INT64_MIN, high = INT64_MAX; return;
  }
}

bool FitsOrdinal(Byte type, Int128 x) {
  Int128 low = 0, high = 0;
  OrdinalRange(type, low, high);
  return x >= low && x <= high;
}

// For these types a result out of range is reported as a range error and not as an integer
// overflow.
bool IsNarrowOrdinal(Byte type) {
  return type == dtShortInt || type == dtSmallInt || type == dtByte || type == dtWord;
}

// Each type listed fits Int64, the unsigned 32-bit one included, so callers can compute without
// regard to the operand's width.
Int64 ReadOrdinal(const TZDRVariant& v, Byte type) {
  switch (type) {
    case dtShortInt: return v.GetAsShortInt();
    case dtSmallInt: return v.GetAsSmallInt();
    case dtInteger: return v.GetAsInteger();
    case dtByte: return v.GetAsByte();
    case dtWord: return v.GetAsWord();
    case dtCardinal: return v.GetAsCardinal();
    default: return v.GetAsInt64();
  }
}

// Value already has the ordinal type; X fits it.
void StoreOrdinal(TZDRVariant& v, Byte type, Int64 x) {
  switch (type) {
    case dtShortInt: v.SetAsShortInt(static_cast<ShortInt>(x)); return;
    case dtSmallInt: v.SetAsSmallInt(static_cast<SmallInt>(x)); return;
    case dtInteger: v.SetAsInteger(static_cast<Integer>(x)); return;
    case dtByte: v.SetAsByte(static_cast<Byte>(x)); return;
    case dtWord: v.SetAsWord(static_cast<Word>(x)); return;
    case dtCardinal: v.SetAsCardinal(static_cast<Cardinal>(x)); return;
    default: v.SetAsInt64(x); return;
  }
}

Extended ReadFloat(const TZDRVariant& v, Byte type) {
  switch (type) {
    case dtSingle: return v.GetAsSingle();
    case dtDouble: return v.GetAsDouble();
    case dtCurrency: return v.GetAsCurrency();
    default: return v.GetAsExtended();
  }
}

// A result that left the finite numbers although its operands were finite
// is a floating-point overflow, as the run time reports it.
void StoreFloat(TZDRVariant& v, Byte type, Extended x, bool operandsFinite) {
  // Infinities and NaNs that were already in the operands pass through. Callers that only change
  // or test a sign give false, which turns the check off.
  if (operandsFinite && !std::isfinite(x)) {
    if (std::isnan(x)) throw EInvalidOp("Invalid floating point operation");
    throw EOverflow("Floating point overflow");
  }
  switch (type) {
    case dtSingle: v.SetAsSingle(static_cast<Single>(x)); return;
    case dtDouble: v.SetAsDouble(static_cast<Double>(x)); return;
    case dtCurrency: v.SetAsCurrency(static_cast<Double>(x)); return;
    default: v.SetAsExtended(x); return;
  }
}

// An integer result of Op that does not fit Type.
[[noreturn]] void RaiseOrdinalOverflow(TOp op, Byte type) {
  // The order decides the error: narrow types raise a range error whatever the operator, the wider
  // ones an engine error for + and *, and a plain overflow for the rest.
  if (IsNarrowOrdinal(type)) RaiseRange();
  if (op == TOp::Add) throw EZDRException::CreateFmt(ZDRErrorAddOverflow, "Integer overflow in numeric operator '%s'", "+");
  if (op == TOp::Multiply)
    throw EZDRException::CreateFmt(ZDRErrorMultiplyOverflow, "Integer overflow in numeric operator '%s'", "*");
  RaiseIntOverflow();
}

// 128 bits hold any sum or product of two 64-bit values, so nothing wraps before the caller's
// range check. The lowest LargeInt divided by -1 gives 2^63 here, which FitsOrdinal then refuses.
Int128 CombineOrdinals(TOp op, Int128 a, Int128 b) {
  switch (op) {
    case TOp::Add: return a + b;
    case TOp::Multiply: return a * b;
    case TOp::Divide:
      if (b == 0) throw EDivByZero("Division by zero");
      return a / b;  // toward zero
    case TOp::And: return a & b;
    case TOp::Or: return a | b;
    case TOp::Xor: return a ^ b;
  }
  return 0;
}

Extended CombineFloats(TOp op, Byte type, Extended a, Extended b) {
  // Tested up front so that it raises instead of giving infinity or NaN: 0 / 0 is an invalid
  // operation, 5 / 0 a division by zero.
  if (op == TOp::Divide && b == 0) {
    if (a == 0 || std::isnan(a)) throw EInvalidOp("Invalid floating point operation");
    throw EZeroDivide("Floating point division by zero");
  }
  // In the value's own precision; Currency computes as Double.
  if (type == dtSingle) {
    // Computing in Single lets StoreFloat see the overflow: 1e30 * 1e30 becomes infinity here,
    // while in Extended it would be a finite 1e60 and pass the check.
    const Single x = static_cast<Single>(a), y = static_cast<Single>(b);
    return op == TOp::Add ? x + y : op == TOp::Multiply ? x * y : x / y;
  }
  if (type == dtDouble || type == dtCurrency) {
    const Double x = static_cast<Double>(a), y = static_cast<Double>(b);
    return op == TOp::Add ? x + y : op == TOp::Multiply ? x * y : x / y;
  }
  // Whatever is neither Add nor Multiply divides; Binary has turned the bit operators away before
  // it calls this.
  return op == TOp::Add ? a + b : op == TOp::Multiply ? a * b : a / b;
}

Int64 CheckedEngineNumber(TOp op, Int128 x) {
  // Dates, day numbers and times are stored as 32-bit integers, so their results are held to the
  // Integer range and fail with its errors.
  if (x < INT32_MIN || x > INT32_MAX) RaiseOrdinalOverflow(op, dtInteger);
  return static_cast<Int64>(x);
}

// Steps 2 to 5 of the binary operators; text concatenation is VariantAdd's
// own first step.
void Binary(TZDRVariant& value, const TZDRVariant& argument, TOp op, Integer notNumericCode, const char* symbol) {
  // The order of the two null tests matters. A null argument makes the value null, so 5 + null is
  // null; a null value takes over the argument when adding, so null + 5 is 5, but null * 5 stays
  // null.
  if (argument.IsNull()) {
    value.SetNull(value.DataType());
    return;
  }
  if (value.IsNull()) {
    if (op == TOp::Add) value.Assign(argument, true);
    return;
  }
  // The value is cast to the common type and later stored in it, so its data type may change. The
  // argument stays as it is and is only read in that type.
  const Byte type = GetCastResultType(value.DataType(), argument.DataType());
  if (type != value.DataType()) value.CastTo(type);
  const bool bitOp = op == TOp::And || op == TOp::Or || op == TOp::Xor;

  if (IsIntegerFieldType(type)) {
    const Int128 r = CombineOrdinals(op, ReadOrdinal(value, type), ReadOrdinal(argument, type));
    // With ShortInt as the common type, 100 + 100 gives 200, which is above 127 and raises a range
    // error.
    if (!FitsOrdinal(type, r)) RaiseOrdinalOverflow(op, type);
    StoreOrdinal(value, type, static_cast<Int64>(r));
    return;
  }
  if (type == dtLogical) {
    const bool a = value.GetAsBoolean(), b = argument.GetAsBoolean();
    bool r = a || b;  // add, multiply and divide
    if (op == TOp::And) r = a && b;
    if (op == TOp::Xor) r = a != b;
    value.SetAsBoolean(r);
    return;
  }
  // Bit operators work on integers and logicals, both handled above; for the remaining types they
  // are refused here.
  if (bitOp) RaiseNotNumeric(notNumericCode, symbol);
  if (IsFloatType(type)) {
    const Extended a = ReadFloat(value, type), b = ReadFloat(argument, type);
    StoreFloat(value, type, CombineFloats(op, type, a, b), std::isfinite(a) && std::isfinite(b));
    return;
  }
  if (type == dtDate || type == dtTime) {
    const bool date = type == dtDate;
    const Int64 a = date ? value.GetAsEngineDate() : value.GetAsEngineTime();
    const Int64 b = date ? argument.GetAsEngineDate() : argument.GetAsEngineTime();
    const Integer r = static_cast<Integer>(CheckedEngineNumber(op, CombineOrdinals(op, a, b)));
    date ? value.SetAsEngineDate(r) : value.SetAsEngineTime(r);
    return;
  }
  if (type == dtDateTime) {
    const TZDRTimeStamp a = value.GetAsTimeStamp(), b = argument.GetAsTimeStamp();
    Int128 day = CombineOrdinals(op, a.Date, b.Date);
    Int128 time = CombineOrdinals(op, a.Time, b.Time);
    // Whole days in the time part are carried to the date. 23:00 plus 02:00 is 82,800,000 +
    // 7,200,000 = 90,000,000 ms, which becomes one day and 3,600,000 ms, or 01:00. The sums are
    // still 128 bits wide, so the carry is done before the 32-bit check.
    if (time > MSecsPerDay - 1) {
      day += time / MSecsPerDay;
      time %= MSecsPerDay;
    }
    value.SetAsTimeStamp({static_cast<Integer>(CheckedEngineNumber(op, day)),
                          static_cast<Integer>(CheckedEngineNumber(op, time))});
    return;
  }
  // Reached by types that none of the branches above handles.
  RaiseNotNumeric(notNumericCode, symbol);
}

bool IsTextValue(const TZDRVariant& v) { return IsTextFieldType(v.DataType()); }

// Bits are shifted in without regard to the sign, to the right as well as to the left. A LargeInt
// is shifted in 64 bits; the other types go through 32 bits and are then checked against their own
// range.
void Shift(TZDRVariant& value, const TZDRVariant& argument, bool left, Integer code) {
  if (argument.IsNull()) {
    value.SetNull(value.DataType());
    return;
  }
  if (value.IsNull()) return;
  const Byte type = GetCastResultType(value.DataType(), argument.DataType());
  if (type != value.DataType()) value.CastTo(type);
  if (!IsIntegerFieldType(type)) RaiseNotNumeric(code, "*");
  const Int64 a = ReadOrdinal(value, type);
  // A negative count becomes a huge unsigned one: -1 clears a LargeInt, and for the narrower types
  // it counts as 31.
  const UInt64 count = static_cast<UInt64>(ReadOrdinal(argument, type));
  if (type == dtLargeInt) {
    const UInt64 u = static_cast<UInt64>(a);
    // Counts of 64 and above are answered with 0 here, because C++ does not define such a shift.
    const UInt64 r = count >= 64 ? 0 : left ? u << count : u >> count;
    value.SetAsInt64(static_cast<Int64>(r));
    return;
  }
  // Widened to 32 bits (sign-extended for the signed types), the count taken
  // modulo 32, a logical shift; the 32-bit result is read back signed for
  // the signed types.
  const Cardinal w = static_cast<Cardinal>(static_cast<Integer>(a));
  // A count of 33 therefore shifts by 1, and n stays below 32, as the C++ shift requires.
  const unsigned n = static_cast<unsigned>(count % 32);
  const Cardinal r = left ? w << n : w >> n;
  const Int64 result = IsSignedOrdinal(type) ? static_cast<Int64>(static_cast<Integer>(r)) : static_cast<Int64>(r);
  // A ShortInt -1 shifted right by 1 gives 2147483647, which does not fit and raises a range
  // error.
  if (!FitsOrdinal(type, result)) RaiseRange();
  StoreOrdinal(value, type, result);
}

// Digits of a ROUND or TRUNCATE: the argument as a LargeInt, used as a
// 32-bit count.
Extended PowerOfTen(const TZDRVariant& digits) {
  const Integer d = static_cast<Integer>(digits.GetAsInt64());
  // A negative count gives a fraction: -2 yields 0.01, with which ROUND and TRUNCATE work on
  // hundreds.
  return std::pow(10.0L, static_cast<Extended>(d));
}

void StoreLargeInt(TZDRVariant& value, Int64 x) {
  // Sets the new type before the number is stored. The old content is gone after this, so callers
  // compute x first.
  value.Clear(dtLargeInt);
  value.SetAsInt64(x);
}

void StoreExtendedValue(TZDRVariant& value, Extended x) {
  value.Clear(dtExtended);
  value.SetAsExtended(x);
}

}  // namespace

void VariantAdd(TZDRVariant& value, const TZDRVariant& argument) {
  // Looks at the types and not at nulls, and comes before Binary, so Binary's null rules do not
  // apply once either side is text.
  if (IsTextValue(value) || IsTextValue(argument)) {
    // The text setter keeps Value's type: a number takes the joined text
    // back as a number, and empty text makes it null.
    if (value.IsWideType() || argument.IsWideType()) {
      // One wide operand is enough to join both as wide text, so its characters are not forced
      // into the narrow form.
      const WideString joined = value.GetAsWideString() + argument.GetAsWideString();
      value.SetValue(joined, dtWideString);
    } else {
      const AnsiString joined = value.GetAsString() + argument.GetAsString();
      value.SetValue(joined, dtString);
    }
    return;
  }
  Binary(value, argument, TOp::Add, 30124, "+");
}

void VariantMultiply(TZDRVariant& value, const TZDRVariant& argument) {
  Binary(value, argument, TOp::Multiply, 30126, "*");
}

void VariantDivide(TZDRVariant& value, const TZDRVariant& argument) {
  try {
    Binary(value, argument, TOp::Divide, 30127, "/");
  } catch (const EZDRException&) {
    throw;
  } catch (const std::exception& e) {
    throw EZDRException::CreateFmt(30128, "Division error: %s", AnsiString(e.what()));
  }
}

void VariantBitAnd(TZDRVariant& value, const TZDRVariant& argument) {
  Binary(value, argument, TOp::And, 11645, "*");
}

void VariantBitOr(TZDRVariant& value, const TZDRVariant& argument) {
  Binary(value, argument, TOp::Or, 11646, "*");
}

void VariantBitXor(TZDRVariant& value, const TZDRVariant& argument) {
  Binary(value, argument, TOp::Xor, 11650, "*");
}

void VariantShiftLeft(TZDRVariant& value, const TZDRVariant& argument) { Shift(value, argument, true, 11648); }

void VariantShiftRight(TZDRVariant& value, const TZDRVariant& argument) { Shift(value, argument, false, 11649); }

void VariantBitNot(TZDRVariant& value) {
  if (value.IsNull()) return;
  const Byte type = value.DataType();
  if (type == dtLogical) {
    value.SetAsBoolean(!value.GetAsBoolean());
    return;
  }
  if (!IsIntegerFieldType(type)) RaiseNotNumeric(11647, "*");
  Int128 low = 0, high = 0;
  // For unsigned types the upper bound doubles as the bit mask: a Byte 5 gives 255 ^ 5 = 250. For
  // signed types ~5 is -6. Either result fits the type, so no range check is needed.
  OrdinalRange(type, low, high);
  const Int64 a = ReadOrdinal(value, type);
  // Inverting every bit of the type's width.
  const Int64 r = IsSignedOrdinal(type) ? ~a : static_cast<Int64>(static_cast<UInt64>(high) ^ static_cast<UInt64>(a));
  StoreOrdinal(value, type, r);
}

void VariantNegate(TZDRVariant& value) {
  if (value.IsNull()) return;
  const Byte type = value.DataType();
  switch (type) {
    case dtShortInt:
    case dtSmallInt:
    case dtInteger:
    case dtLargeInt: {
      const Int64 a = ReadOrdinal(value, type);
      // The lowest Integer and LargeInt have no positive counterpart and raise an overflow; the
      // lowest ShortInt and SmallInt are caught by the next check as a range error, as -128 would
      // become 128.
      if ((type == dtInteger && a == INT32_MIN) || (type == dtLargeInt && a == INT64_MIN)) RaiseIntOverflow();
      if (!FitsOrdinal(type, -static_cast<Int128>(a))) RaiseRange();
      StoreOrdinal(value, type, -a);
      return;
    }
    case dtByte:
    case dtWord:
    case dtCardinal: {
      // The negative in the signed type of the same width, kept in the
      // value's own unsigned type by its low bits (a Byte 100 becomes 156).
      const Int64 a = ReadOrdinal(value, type);
      // The largest amount whose negative fits the signed type of the same width: a Byte 128 is
      // accepted and stays 128, while 129 raises a range error.
      const Int64 limit = type == dtByte ? 128 : type == dtWord ? 32768 : 2147483648LL;
      if (a > limit) RaiseRange();
      Int128 low = 0, high = 0;
      OrdinalRange(type, low, high);
      StoreOrdinal(value, type, static_cast<Int64>(static_cast<UInt64>(-a) & static_cast<UInt64>(high)));
      return;
    }
    case dtSingle:
    case dtDouble:
    case dtExtended:
    case dtCurrency: StoreFloat(value, type, -ReadFloat(value, type), false); return;
    case dtDate: {
      const Integer d = value.GetAsEngineDate();
      // Negating the lowest 32-bit number would overflow, so it is refused before the minus is
      // applied.
      if (d == INT32_MIN) RaiseIntOverflow();
      value.SetAsEngineDate(-d);
      return;
    }
    case dtTime: value.SetAsEngineTime(MSecsPerDay - value.GetAsEngineTime()); return;
    case dtDateTime: {
      const TZDRTimeStamp ts = value.GetAsTimeStamp();
      if (ts.Date == INT32_MIN || ts.Time == INT32_MIN) RaiseIntOverflow();
      value.SetAsTimeStamp({-ts.Date, -ts.Time});
      return;
    }
    case dtLogical: value.SetAsBoolean(!value.GetAsBoolean()); return;
    default:
      throw EZDRException::CreateFmt(30123, "Cannot invert value with not numeric type '%s'", FieldTypeName(type));
  }
}

void VariantAbs(TZDRVariant& value) {
  if (value.IsNull()) return;
  const Byte type = value.DataType();
  if (IsSignedOrdinal(type)) {
    const Int64 a = ReadOrdinal(value, type);
    // Only a negative value can fail here, so the checks match those of VariantNegate.
    if ((type == dtInteger && a == INT32_MIN) || (type == dtLargeInt && a == INT64_MIN)) RaiseIntOverflow();
    if (a >= 0) return;
    if (!FitsOrdinal(type, -static_cast<Int128>(a))) RaiseRange();
    StoreOrdinal(value, type, -a);
    return;
  }
  if (IsIntegerFieldType(type)) return;  // unsigned
  if (IsFloatType(type)) {
    StoreFloat(value, type, std::fabs(ReadFloat(value, type)), false);
    return;
  }
  RaiseNotNumeric(11651, "ABS");
}

void VariantSign(TZDRVariant& value) {
  if (value.IsNull()) return;
  const Byte type = value.DataType();
  if (IsIntegerFieldType(type)) {
    const Int64 a = ReadOrdinal(value, type);
    // -1 can only arise for a signed type, so it always fits where it is stored.
    StoreOrdinal(value, type, a > 0 ? 1 : a < 0 ? -1 : 0);
    return;
  }
  if (IsFloatType(type)) {
    const Extended a = ReadFloat(value, type);
    // A NaN fails both comparisons and becomes 0.
    StoreFloat(value, type, a > 0 ? 1 : a < 0 ? -1 : 0, false);
    return;
  }
  RaiseNotNumeric(11652, "SIGN");
}

namespace {

// Shared by CEILING and FLOOR, with an Integer as the result type. A null or a value that is not
// numeric gives a null Integer and no error.
void RoundToInteger(TZDRVariant& value, bool up) {
  if (value.IsNull() || !value.IsNumericType()) {
    value.Clear(dtInteger);
    return;
  }
  Integer r = 0;
  if (value.IsOrdinalType()) {
    // A LargeInt keeps its low 32 bits.
    r = static_cast<Integer>(static_cast<Cardinal>(static_cast<UInt64>(ReadOrdinal(value, value.DataType()))));
  } else {
    const Extended x = ReadFloat(value, value.DataType());
    // 2.1 becomes 3 for CEILING and 2 for FLOOR; -2.1 becomes -2 and -3.
    const Extended whole = up ? std::ceil(x) : std::floor(x);
    // Written as a negated range test so that a NaN, which fails both comparisons, is refused as
    // well.
    if (!(whole >= INT32_MIN && whole <= INT32_MAX)) RaiseRange();
    r = static_cast<Integer>(whole);
  }
  // The number has been read by now; clearing earlier would lose both it and its type.
  value.Clear(dtInteger);
  value.SetAsInteger(r);
}

}  // namespace

void VariantCeiling(TZDRVariant& value) { RoundToInteger(value, true); }

void VariantFloor(TZDRVariant& value) { RoundToInteger(value, false); }

void VariantModulo(TZDRVariant& value, const TZDRVariant& argument) {
  if (value.IsNull() || !value.IsNumericType() || !argument.IsNumericType()) {
    value.Clear(dtLargeInt);
    return;
  }
  const Int64 a = value.GetAsInt64();
  const Int64 b = argument.GetAsInt64();
  // Checked before dividing, as nothing would report it afterwards.
  if (b == 0) throw EZDRException::CreateFmt(30128, "Division error: %s", "Division by zero");
  // The divisor -1 is answered directly: the remainder is 0 in any case, and the lowest LargeInt %
  // -1 overflows in C++. Otherwise the sign follows the dividend, so -7 % 3 is -1.
  StoreLargeInt(value, b == -1 ? 0 : a % b);
}

void VariantPower(TZDRVariant& value, const TZDRVariant& argument) {
  if (value.IsNull() || !value.IsNumericType() || !argument.IsNumericType()) {
    value.Clear(dtLargeInt);
    return;
  }
  // Two integers are computed exactly and give a LargeInt; if either operand is not an integer,
  // both are taken as Extended and so is the result.
  if (value.IsOrdinalType() && argument.IsOrdinalType()) {
    const Int64 base = value.GetAsInt64();
    const Int64 exponent = argument.GetAsInt64();
    Int64 r = 1;
    if (exponent < 0) {
      // The fraction is truncated away, as the LargeInt result always did.
      if (base == 0) throw EInvalidOp("Invalid floating point operation");
      // Only 1 and -1 have a whole reciprocal: POWER(2, -1) is 0 and POWER(-1, -3) is -1. The
      // remainder is compared with 0 because -3 % 2 is -1 in C++.
      r = base == 1 ? 1 : base == -1 ? (exponent % 2 == 0 ? 1 : -1) : 0;
    } else {
      // Square and multiply; every factor fits 64 bits, so no product
      // leaves 128.
      Int128 acc = 1, b = base;
      bool overflow = false;
      // For 3 to the 5th, acc becomes 3, b grows to 9 and then 81, and acc ends as 3 * 81 = 243.
      for (Int64 e = exponent; e > 0 && !overflow;) {
        if (e & 1) {
          acc *= b;
          overflow = acc > INT64_MAX || acc < INT64_MIN;
        }
        e >>= 1;
        // The square is taken only when another bit of the exponent will use it. Otherwise
        // 4294967296 to the power 1 would fail on a square it never needs.
        if (e > 0 && !overflow) {
          b *= b;
          overflow = b > INT64_MAX || b < INT64_MIN;
        }
      }
      // When b overflowed, acc itself may still be in range, so it is pushed out to make the next
      // test raise the error.
      if (overflow) acc = static_cast<Int128>(INT64_MAX) + 1;
      if (acc > INT64_MAX || acc < INT64_MIN)
        throw EZDRException::CreateFmt(ZDRErrorPowerOverflow, "Integer overflow in numeric operator '%s'", "POWER");
      r = static_cast<Int64>(acc);
    }
    StoreLargeInt(value, r);
    return;
  }
  const Extended x = value.GetAsExtended();
  const Extended y = argument.GetAsExtended();
  StoreExtendedValue(value, std::pow(x, y));
}

void VariantRandomValue(TZDRVariant& value, const TZDRVariant* argument) {
  if (argument == nullptr) {
    StoreExtendedValue(value, Random());
    return;
  }
  // Read before Clear, so the argument may be the same variant as value.
  const Integer n = argument->GetAsInteger();
  value.Clear(dtInteger);
  value.SetAsInteger(Random(n));
}

namespace {

// ROUND and TRUNCATE: to a LargeInt without digits, else to Digits decimals
// as an Extended (ROUND adds half a unit of the last decimal first).
void RoundOrTruncate(TZDRVariant& value, const TZDRVariant* digits, bool round) {
  value.CheckNotNull();
  const Extended x = value.GetAsExtended();
  if (digits == nullptr) {
    StoreLargeInt(value, round ? Round(x) : Trunc(x));
    return;
  }
  // With 2 digits p is 100. ROUND of 2.346 gives 2.351 * 100 = 235.1, cut to 235 and divided to
  // 2.35; TRUNCATE cuts 234.6 to 234 and gives 2.34.
  const Extended p = PowerOfTen(*digits);
  StoreExtendedValue(value, std::trunc((round ? x + 0.5L / p : x) * p) / p);
}

}  // namespace

void VariantRound(TZDRVariant& value, const TZDRVariant* digits) { RoundOrTruncate(value, digits, true); }

void VariantTruncate(TZDRVariant& value, const TZDRVariant* digits) { RoundOrTruncate(value, digits, false); }

// Writes text as the hex of its bytes and an integer as digits padded to the width of its type. A
// null is left as it is, and a value of another type becomes a null Char.
void VariantToHexText(TZDRVariant& value, Integer mode) {
  if (value.IsNull()) return;
  const Byte type = value.DataType();
  WideString digits;
  if (IsTextFieldType(type)) {
    if (IsWideFieldType(type)) {
      const WideString text = value.GetValueWide(type);
      AnsiString bytes;
      for (const WideChar c : text) {
        // Each character goes in low byte first, so "A" is written as the bytes 41 00.
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
      }
      digits = BufferToHexText(bytes.data(), static_cast<Integer>(bytes.size()));
    } else {
      const AnsiString text = value.GetValueAnsi(type);
      digits = BufferToHexText(text.data(), static_cast<Integer>(text.size()));
    }
  } else if (IsIntegerFieldType(type)) {
    const Int64 a = ReadOrdinal(value, type);
    Integer width = 8;
    if (type == dtShortInt || type == dtByte) width = 2;
    if (type == dtSmallInt || type == dtWord) width = 4;
    if (type == dtLargeInt) width = 16;
    const AnsiString hex = type == dtLargeInt ? IntToHex(a, width)
                           : IsSignedOrdinal(type) ? IntToHex(static_cast<Integer>(a), width)
                                                   : IntToHex(static_cast<Cardinal>(a), width);
    digits.assign(hex.begin(), hex.end());
  } else {
    value.Clear(dtChar);
    return;
  }
  // Mode 1 puts $ in front, mode 2 puts 0x and uses lower case, and any other mode adds nothing. A
  // Word 255 in mode 2 becomes 0x00ff.
  WideString text = (mode == 1 ? WideString(u"$") : mode == 2 ? WideString(u"0x") : WideString()) + digits;
  if (mode == 2) text = WideLowerCase(text);
  // The type is changed first because the text setter keeps the type it finds: an integer would
  // otherwise try to take the hex text back as a number.
  value.Clear(dtWideChar);
  value.SetValue(text, dtWideChar);
}
