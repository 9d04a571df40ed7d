// The one ordering of values: every comparison of the engine (expressions,
// MIN and MAX, duplicate removal, constraint checks, B-tree keys) goes
// through CompareVariants.
#pragma once

#include "platform/rtl/Types.h"

// The locale the engine passes for every comparison. Text always compares
// under the platform's one fixed collation, whatever locale is given, because
// index pages store key order.
constexpr Cardinal LOCALE_USER_DEFAULT = 0x0400;

// Comparison codes.
constexpr Integer cmpEqual = 0;
constexpr Integer cmpLess = 1;
constexpr Integer cmpGreater = 2;
constexpr Integer cmpFirstNull = 3;
constexpr Integer cmpSecondNull = 4;
constexpr Integer cmpBothNull = 5;

// Orders two raw values of the given data types. Nulls come first: 3 when
// only the first is null, 4 when only the second, 5 when both. Values of
// different types are brought to GetCastResultType(type1, type2) first (30044
// "Cannot compare Incompatible DataTypes: '%s' and '%s'" when there is none;
// conversion errors as CastBuffer raises them); a missing buffer of a value
// that is not null raises 30140 "Value is Null".
//
// Text buffers are zero-terminated. Length is -1 for whole values or a number
// of characters that both texts are cut to (a prefix comparison); text is
// compared linguistically, case-sensitively unless CaseInsensitive, with
// trailing blanks significant. BLOBs and byte arrays have no order (30047).
Integer CompareVariants(const void* buffer1, const void* buffer2, Byte type1, Byte type2, bool null1,
                        bool null2, Integer length, bool caseInsensitive, Cardinal locale);

// -1 for codes 1 and 3, 1 for codes 2 and 4, 0 for codes 0 and 5: a null
// sorts before any value and two nulls are equal.
Integer CompareVariantsSign(const void* buffer1, const void* buffer2, Byte type1, Byte type2, bool null1,
                            bool null2, Integer length, bool caseInsensitive, Cardinal locale);
