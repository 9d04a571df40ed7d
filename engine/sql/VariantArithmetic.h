// The arithmetic, bit and numeric-function operations on TZDRVariant values
// that the expression nodes and the aggregates carry out.
//
// Each operation changes Value (the left operand) in place and reads the
// right operand, Argument, without changing it. Value may refer to another
// object's buffer (a node's value assigned from its child without copying);
// an operation never writes into such a buffer, it gives Value a buffer of
// its own.
//
// Binary operations bring Value to GetCastResultType(Value, Argument) first
// and read Argument through the getter of that type. Integer results out of
// their type's range fail: 8- and 16-bit types with ERangeError, 32- and
// 64-bit sums and products with EZDRException 30401 ("+") and 30402 ("*"),
// so that no result wraps around silently. Division reports every run-time
// failure (division by zero included) as 30128 "Division error: %s".
#pragma once

#include "platform/rtl/Types.h"

class TZDRVariant;

// New native errors: integer results that do not fit their type.
constexpr Integer ZDRErrorAddOverflow = 30401;
constexpr Integer ZDRErrorMultiplyOverflow = 30402;
constexpr Integer ZDRErrorPowerOverflow = 30403;

// Text on either side joins both as text (a null counts as empty text) and
// stores the joined text back in Value's own type. Otherwise a null Argument
// gives null, and a null Value takes a copy of Argument.
void VariantAdd(TZDRVariant& value, const TZDRVariant& argument);
void VariantMultiply(TZDRVariant& value, const TZDRVariant& argument);
// Integers divide toward zero.
void VariantDivide(TZDRVariant& value, const TZDRVariant& argument);
void VariantNegate(TZDRVariant& value);
void VariantAbs(TZDRVariant& value);
void VariantSign(TZDRVariant& value);
// An Integer; a null or non-numeric value becomes a null Integer.
void VariantCeiling(TZDRVariant& value);
void VariantFloor(TZDRVariant& value);
// A LargeInt remainder with the dividend's sign; a null or non-numeric side
// gives a null LargeInt, a null Argument of a numeric type 30016, a zero
// divisor 30128.
void VariantModulo(TZDRVariant& value, const TZDRVariant& argument);
// Two ordinals give the exact LargeInt power (30403 when it does not fit;
// a negative exponent truncates the fraction), anything else an Extended.
void VariantPower(TZDRVariant& value, const TZDRVariant& argument);
// Without Argument an Extended in [0, 1); with it an Integer in 0..n-1.
void VariantRandomValue(TZDRVariant& value, const TZDRVariant* argument);
// Without Digits the nearest LargeInt (halves to even); with Digits an
// Extended. A null value raises 30016.
void VariantRound(TZDRVariant& value, const TZDRVariant* digits);
void VariantTruncate(TZDRVariant& value, const TZDRVariant* digits);
void VariantBitAnd(TZDRVariant& value, const TZDRVariant& argument);
void VariantBitOr(TZDRVariant& value, const TZDRVariant& argument);
void VariantBitXor(TZDRVariant& value, const TZDRVariant& argument);
void VariantBitNot(TZDRVariant& value);
void VariantShiftLeft(TZDRVariant& value, const TZDRVariant& argument);
void VariantShiftRight(TZDRVariant& value, const TZDRVariant& argument);
// Upper-case hexadecimal digits as a WideChar value: "$" in front for mode
// 1, "0x" for mode 2 (which lower-cases the whole text).
void VariantToHexText(TZDRVariant& value, Integer mode);
