// How INSERT and UPDATE hand an engine value to a dataset field: by the
// field's type, so that dates, 64-bit integers, byte strings and BLOBs keep
// their exact form rather than pass through a general variant conversion.
#pragma once

class TField;
class TZDRVariant;

// 30359 for no value; a null value clears the field. A byte string is copied
// into the field's own size (cut, or padded with zero bytes), never read
// beyond the value's buffer.
void StoreValueInField(const TZDRVariant* Value, TField* Field);
