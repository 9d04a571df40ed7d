// How values of different data types meet: the common type of two operands
// and the conversion of a value buffer from one data type to another.
#pragma once

#include <memory>

#include "engine/values/SQLDataTypes.h"

// An engine-allocator block owned by the holder; released with FreeMem.
struct TZDRFreeMem {
  void operator()(void* block) const noexcept;
};
using TZDRBufferPtr = std::unique_ptr<void, TZDRFreeMem>;

// The data type two operands are brought to before an operator or a
// comparison works on them; 0 when they cannot meet. Not symmetric: A is the
// left operand (the value an operator changes, the first of a comparison).
Byte GetCastResultType(Byte a, Byte b);

// Converts the value in Source (sourceType's encoding) into a new engine
// block holding it in destinationType's encoding, and gives its size; the
// caller owns the block. Text sources are zero-terminated; SourceSize bounds
// the bytes read (needed for BLOB content, which may have no terminator) and
// is -1 when the buffer is known to be terminated or of its type's size.
//
// A conversion that fails (text that is no number or date, a value outside
// the destination's range) raises 30051 "Cannot cast from '%s' to '%s'"; a
// pair that has no conversion, or a conversion that gives empty text, raises
// 30052 with the same text. Both name the SQL type names of the data types.
//
// Text is read as numbers with "." as the decimal separator whatever the
// format settings say; text to dates and times, and floats, currency and
// dates to text, follow the process-wide format settings.
void* CastBuffer(const void* source, Integer sourceSize, Byte sourceType, Byte destinationType,
                 Integer& size);
// The same, for callers that need only the buffer.
TZDRBufferPtr CastBufferValue(const void* source, Integer sourceSize, Byte sourceType,
                              Byte destinationType);

// The common field type of two field types: the result type of their data
// types; F1 when that is F1's data type, else F2 when it is F2's, else the
// first field type of the result (0 when they cannot meet).
Byte CombineFieldTypes(Byte f1, Byte f2);

// Both data types are text of the same width, so their buffers compare
// without conversion.
bool IsSameTextFamily(Byte a, Byte b);
