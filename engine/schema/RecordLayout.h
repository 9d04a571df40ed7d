// The layout of a record buffer: its null bitmap, where each field lies and
// the routines that read and write one field of it.
//
// The field routines take where each field lies (type code, offset, size) and
// nothing else of a field definition, so that the page and disk layers need
// not know the full definitions; the field definitions keep such a layout
// beside themselves and hand it in. Nothing here holds state.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/foundations/EngineUtils.h"
#include "platform/rtl/Types.h"

// ---- record buffers ------------------------------------------------------

// A record buffer starts with its null bitmap: field n is null when bit
// n mod 8 of byte n div 8 is set. Each value follows at its field's offset in
// the engine's binary form of its base type. Strings (advanced types 1 to 4)
// end in one zero byte, or one zero 16-bit unit for the wide ones, inside the
// data size; an empty string is stored as null. BLOB fields (31 to 35) hold a
// reference the table data manages. The bytes of a null value are undefined.

// Where one field lies in a record buffer.
struct TZDRRecordField {
  Byte AdvancedType = 0;  // TZDRFieldType
  Integer Offset = 0;     // from the start of the record buffer
  Integer DataSize = 0;   // bytes of the value
};
using TZDRRecordFields = std::span<const TZDRRecordField>;

// Where one field lies in a stored row of the disk engine and in the record
// buffer it is read into, with its base data type: what the row read needs
// of a field without its definition.
struct TZDRStoredField {
  // How the row read takes the field: its bytes copied as they are, a text
  // kept apart from the row's own bytes, or a BLOB reference.
  enum TKind : Byte { Fixed = 0, VarString = 1, BLOB = 2 };
  Byte DataType = 0;
  Integer BufferOffset = 0;
  Integer BufferSize = 0;
  Integer StorageOffset = 0;
  Integer StorageSize = 0;
  // Set by PlanStoredFields.
  TKind Kind = Fixed;
  // For a fixed field whose sizes agree: the fields, from this one on, that
  // lie one after another in the same order and sizes both in the record
  // buffer and in the stored row, and their bytes, so that a row read copies
  // them in one go; 1 and the field's size otherwise (0 bytes when the sizes
  // differ, which the read reports as an error).
  Integer RunFields = 1;
  Integer RunBytes = 0;
};
using TZDRStoredFields = std::span<const TZDRStoredField>;

// Sets each field's Kind, RunFields and RunBytes from the rest.
void PlanStoredFields(std::span<TZDRStoredField> Fields) noexcept;

// A row read planned once per layout: one step for each run of fixed fields
// (copied in one go when none of them is null), each text and each BLOB
// reference, with the null bits of its fields as one mask, so that a read
// tests a step's nulls at once and walks the steps, not the fields.
struct TZDRRowReadStep {
  TZDRStoredField::TKind Kind = TZDRStoredField::Fixed;
  Byte DataType = 0;
  Integer Field = 0;   // the first field of the step
  Integer Fields = 1;  // 1 but for a run of fixed fields
  std::uint64_t NullMask = 0;
  Integer BufferOffset = 0;
  Integer BufferSize = 0;  // of the field (a text's, a BLOB's slot), or the run's bytes
  Integer StorageOffset = 0;
};
struct TZDRRowReadPlan {
  // Set only for at most 64 fields whose fixed fields all have equal sizes
  // in the buffer and the row; a read of any other layout (and of a row
  // shorter than FixedEnd) goes field by field with its checks.
  bool Usable = false;
  Integer FieldCount = 0;
  // The end in the stored row of the last byte a fixed step copies.
  Integer FixedEnd = 0;
  std::vector<TZDRRowReadStep> Steps;
};

// The plan of Fields as PlanStoredFields left them.
TZDRRowReadPlan PlanRowRead(TZDRStoredFields Fields);

// Bytes of the null bitmap of a record of FieldCount fields.
constexpr Integer NullBitmapSize(Integer FieldCount) { return FieldCount > 0 ? (FieldCount + 7) / 8 : 0; }
inline bool IsRecordFieldNull(Integer FieldNo, const void* RecordBuffer) {
  return GetBufferBit(static_cast<Cardinal>(FieldNo), RecordBuffer);
}
inline void SetRecordFieldNull(Integer FieldNo, bool Null, void* RecordBuffer) {
  SetBufferBit(Null, static_cast<Cardinal>(FieldNo), RecordBuffer);
}

// False for a null field (Dest untouched). Otherwise True: with Dest nullptr
// nothing is copied (the caller asked whether there is a value), nor for a
// BLOB field; a string is copied with its terminator and at most its data
// size, any other value as data-size bytes.
// A field number outside the fields raises 10000 "Invalid field number -
// FieldNo = %d, FieldCount = %d"; a field that cannot be copied (no record
// buffer, a negative offset or size) raises "Error getting field data -
// FieldNo = %d, MemoryOffset = %d, MemoryDataSize = %d" with 70733 for wide
// strings, 10733 for 8-bit strings and 10002 for the others.
bool GetRecordFieldValue(Integer FieldNo, TZDRRecordFields FieldDefs, void* Dest, const void* RecordBuffer);

// A string field's text where the record holds it, for a read that makes
// its own copy: nullptr for a null field, else its first byte, with Bytes the
// bytes before its terminator (at most its data size). The checks and errors
// are GetRecordFieldValue's; a field of another type raises its 10733.
const Byte* RecordFieldText(Integer FieldNo, TZDRRecordFields FieldDefs, const void* RecordBuffer, Integer& Bytes);

// Source nullptr makes the field null. A string is copied up to its
// terminator, cut to fit the data size with its terminator (a wide one at a
// whole character), and zero-terminated; an empty string makes the field
// null. Any other value is copied as data-size bytes.
// A field number outside the fields raises 10004 (text as above); a field
// that cannot be copied raises 10734 (strings) or 10732 (others).
// SourceSize, when not -1, is how many bytes of a text Source holds: the
// text is measured inside them (a caller that knows its terminator lies
// there saves the unbounded search).
void SetRecordFieldValue(Integer FieldNo, TZDRRecordFields FieldDefs, const void* Source, void* RecordBuffer,
                         Integer SourceSize = -1);
// The same with the bytes of a string before its terminator already
// counted (TextBytes; -1 counts them here).
void SetRecordFieldValue(Integer FieldNo, TZDRRecordFields FieldDefs, const void* Source, Integer TextBytes,
                         void* RecordBuffer);
