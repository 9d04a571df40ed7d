// Number conversions and rounding with the original run-time library's rules.
//
// Integer texts: optional blanks in front, an optional sign, then decimal
// digits or hexadecimal digits after "$", "0x" or "0X". Hexadecimal texts may
// use the full unsigned width and are taken as two's complement ("$FFFFFFFF"
// is -1 as an Integer); decimal texts out of range fail. Nothing may follow.
//
// Floating-point texts: optional blanks around, an optional sign, digits with
// at most one decimal separator (that of the settings), an optional exponent
// "E[+|-]digits". No thousand separators, no hexadecimal.
//
// Failures raise EConvertError with the original texts:
//   "'%s' is not a valid integer value", "'%s' is not a valid floating point
//   value"; Round and Trunc of a value that has no Int64 raise EInvalidOp
//   "Invalid floating point operation".
#pragma once

#include <compare>
#include <concepts>
#include <type_traits>

#include "platform/rtl/Types.h"

struct TFormatSettings;

// ---- integers ------------------------------------------------------------
AnsiString IntToStr(Int64 value);

// Upper-case hexadecimal digits, at least Digits of them. Signed arguments of
// 32 bits or fewer are shown as 32-bit two's complement (IntToHex(-1, 2) is
// "FFFFFFFF"), 64-bit ones as 64-bit.
AnsiString IntToHex64(UInt64 bits, Integer digits);
template <std::integral T>
AnsiString IntToHex(T value, Integer digits) {
  if constexpr (std::is_signed_v<T> && sizeof(T) <= 4)
    return IntToHex64(static_cast<Cardinal>(static_cast<Integer>(value)), digits);
  else
    return IntToHex64(static_cast<UInt64>(value), digits);
}

Integer StrToInt(const AnsiString& s);
Integer StrToIntDef(const AnsiString& s, Integer defaultValue);
bool TryStrToInt(const AnsiString& s, Integer& value);
Int64 StrToInt64(const AnsiString& s);
Int64 StrToInt64Def(const AnsiString& s, Int64 defaultValue);
bool TryStrToInt64(const AnsiString& s, Int64& value);

// ---- floating point ------------------------------------------------------
enum TFloatFormat : Byte { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// Float to text as the original's FloatToStrF. Precision is the number of
// significant digits (1..18); Digits is
//   ffGeneral:  the minimum number of exponent digits (0..4); fixed notation
//               when the value has at most Precision digits before the point
//               and is at least 0.0001 in magnitude; trailing zeros dropped;
//               exponent written as "E", "-" when negative, the digits
//   ffExponent: the minimum number of exponent digits; Precision digits shown,
//               exponent always with a sign ("1.50000000000000E+003")
//   ffFixed:    decimals (0..18); values with more than Precision digits
//               before the point take the general format
//   ffNumber:   as ffFixed with thousand separators
//   ffCurrency: decimals; thousand separators, CurrencyString placed by
//               CurrencyFormat and NegCurrFormat
// Digits are rounded once from the exact binary value, to the nearest, halves
// away from zero (0.125 with two decimals gives "0.13"); a result that rounds
// to zero has no minus sign. NaN and infinities give "NAN", "INF" and "-INF".
AnsiString FloatToStrF(Extended value, TFloatFormat format, Integer precision, Integer digits);
AnsiString FloatToStrF(Extended value, TFloatFormat format, Integer precision, Integer digits,
                       const TFormatSettings& settings);

// General format with 15 significant digits: fixed notation when the value
// has at most 15 digits before the point and is at least 0.0001 in magnitude,
// otherwise "d.dddE+x" without padding of the exponent ("1E20", "1.5E-7");
// trailing zeros and a bare point are dropped; "NAN", "INF", "-INF".
AnsiString FloatToStr(Extended value);
AnsiString FloatToStr(Extended value, const TFormatSettings& settings);

Extended StrToFloat(const AnsiString& s);
Extended StrToFloat(const AnsiString& s, const TFormatSettings& settings);
bool TryStrToFloat(const AnsiString& s, Extended& value);
bool TryStrToFloat(const AnsiString& s, Extended& value, const TFormatSettings& settings);
bool TryStrToFloat(const AnsiString& s, Double& value);
bool TryStrToFloat(const AnsiString& s, Double& value, const TFormatSettings& settings);

// Nearest integer, halves to the even neighbour (0.5 -> 0, 1.5 -> 2, -2.5 -> -2).
Int64 Round(Extended value);
// Toward zero.
Int64 Trunc(Extended value);
// Fractional part with the sign of the value (Frac(-1.25) = -0.25).
Extended Frac(Extended value);
// Whole part toward zero, as a floating value.
Extended Int(Extended value);

// ---- currency ------------------------------------------------------------
// A fixed-point amount with four decimals, held as an Int64 count of
// ten-thousandths, so that sums and differences of amounts are exact.
//
// Arithmetic works on the scaled integers with 128-bit intermediates: a
// product or quotient is computed exactly and rounded once, to the nearest
// ten-thousandth with halves to the even neighbour. A result outside the
// range of Currency (about +-922 337 203 685 477.5807) raises EOverflow
// "Floating point overflow"; a division by zero raises EZeroDivide "Floating
// point division by zero". Nothing wraps around silently.
struct Currency {
  Int64 Value = 0;  // amount * 10000

  static Currency FromScaled(Int64 scaled) { return Currency{scaled}; }
  // A whole number of units; EOverflow outside the range.
  static Currency FromInteger(Int64 units);
  double ToDouble() const { return static_cast<double>(Value) / 10000.0; }
  friend bool operator==(const Currency&, const Currency&) = default;
  friend auto operator<=>(const Currency&, const Currency&) = default;
};

Currency operator+(Currency a, Currency b);
Currency operator-(Currency a, Currency b);
Currency operator-(Currency a);
Currency& operator+=(Currency& a, Currency b);
Currency& operator-=(Currency& a, Currency b);
Currency operator*(Currency a, Currency b);
// Exact: an amount times a whole number (a quantity).
Currency operator*(Currency a, Int64 b);
Currency operator/(Currency a, Currency b);
Currency Abs(Currency a);
// A x B / C from the exact product, rounded once to Decimals (0..4)
// decimals with halves to even; C of zero raises EZeroDivide.
Currency CurrMulDiv(Currency a, Currency b, Currency c, Integer decimals);
// The amount rounded to Decimals (0..4) decimals, halves to even on the exact
// decimal value (1.015 to two decimals is 1.02, 0.125 is 0.12).
Currency RoundCurr(Currency value, Integer decimals);

// Rounds to four decimals (halves to even); a value outside the range of
// Currency raises EConvertError "'%s' is not a valid currency value".
Currency FloatToCurr(Extended value);
bool TryFloatToCurr(Extended value, Currency& result);
// Floating-point text rules above, with the process decimal separator; bad
// text raises EConvertError "'%s' is not a valid floating point value".
Currency StrToCurr(const AnsiString& s);
bool TryStrToCurr(const AnsiString& s, Currency& value);
// General format of the amount, at most four decimals, no currency symbol.
AnsiString CurrToStr(Currency value);
// The amount as FloatToStrF shows a value with precision 18, but from the
// exact decimal value: ffFixed, ffNumber and ffCurrency with Digits
// decimals (0..18; past the fourth they are zeros), the shown digits
// rounded with halves away from zero as FloatToStrF rounds them; ffGeneral
// is CurrToStr's text, ffExponent FloatToStrF's. An amount that rounds to
// zero has no minus sign.
AnsiString CurrToStrF(Currency value, TFloatFormat format, Integer digits);
AnsiString CurrToStrF(Currency value, TFloatFormat format, Integer digits, const TFormatSettings& settings);
