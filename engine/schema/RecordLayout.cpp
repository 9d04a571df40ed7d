/*
 * Copies single field values between a record buffer and the caller's memory, and plans how the
 * fields of a stored row are copied into such a buffer. Reads and writes go through the layout
 * passed in: the field number is checked first, then the field's place, and only then are the null
 * bit and the value touched. Both setters end in one shared routine, which also turns empty text
 * into null. The planning runs in two passes in a fixed order: PlanStoredFields marks kinds and
 * runs in the layout, and PlanRowRead turns those marks into steps.
 */
#include "engine/schema/RecordLayout.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/foundations/DataTypes.h"
#include "engine/foundations/EngineUtils.h"
#include "engine/foundations/ZDRException.h"

namespace {

// Terminator bytes of a string field.
Integer TerminatorSize(Byte advancedType) {
  return advancedType == aftWideChar || advancedType == aftWideVarchar ? 2 : 1;
}

[[noreturn]] void RaiseInvalidFieldNo(Integer code, Integer fieldNo, size_t fieldCount) {
  throw EZDRException::CreateFmt(code, "Invalid field number - FieldNo = %d, FieldCount = %d", fieldNo,
                                 static_cast<Integer>(fieldCount));
}

// A field whose bytes cannot be reached is reported with its place, as a
// copy that failed.
void CheckFieldCopy(Integer code, Integer fieldNo, const TZDRRecordField& field, const void* record) {
  // The sum is formed in 64 bits because two large Integer values would overflow before the
  // comparison. The buffer's real length is not known here, so the caller has to pass a record as
  // long as its layout says.
  if (record != nullptr && field.Offset >= 0 && field.DataSize >= 0 &&
      Int64(field.Offset) + field.DataSize <= std::numeric_limits<Integer>::max())
    return;
  throw EZDRException::CreateFmt(code,
                                 "Error getting field data - FieldNo = %d, MemoryOffset = %d, MemoryDataSize = %d",
                                 fieldNo, field.Offset, field.DataSize);
}

}  // namespace

// ---- record buffers ------------------------------------------------------

bool GetRecordFieldValue(Integer FieldNo, TZDRRecordFields FieldDefs, void* Dest, const void* RecordBuffer) {
  // The number is checked before the null bit is read: a bit beyond the
  // bitmap would be read from the values behind it, or past the buffer.
  if (FieldNo < 0 || static_cast<size_t>(FieldNo) >= FieldDefs.size())
    RaiseInvalidFieldNo(10000, FieldNo, FieldDefs.size());
  const TZDRRecordField& field = FieldDefs[static_cast<size_t>(FieldNo)];
  const bool isString = IsStringAdvancedType(field.AdvancedType);
  const Integer copyCode =
      isString ? (IsWideAdvancedType(field.AdvancedType) ? 70733 : 10733) : 10002;
  CheckFieldCopy(copyCode, FieldNo, field, RecordBuffer);

  // For a null field the result is false and Dest keeps its old content.
  if (IsRecordFieldNull(FieldNo, RecordBuffer)) return false;
  // A null Dest makes the call a plain test for a value. For a BLOB field true comes back with
  // nothing copied, so the caller must not expect data in Dest.
  if (Dest == nullptr || IsBLOBAdvancedType(field.AdvancedType)) return true;
  const Byte* value = static_cast<const Byte*>(RecordBuffer) + field.Offset;
  Integer size = field.DataSize;
  if (isString) {
    const Integer length = DataTypeTextLength(value, field.AdvancedType, field.DataSize);
    // Only the text and its terminator are copied: 3 bytes of narrow text in an 11-byte field move
    // 4 bytes. The copy stops at the field's end.
    size = std::min(length + TerminatorSize(field.AdvancedType), field.DataSize);
  }
  if (size > 0) std::memcpy(Dest, value, static_cast<size_t>(size));
  return true;
}

// Returns a pointer into the record itself, so it holds only as long as the buffer does. Bytes
// leaves out the terminator; a null field gives nullptr and 0.
const Byte* RecordFieldText(Integer FieldNo, TZDRRecordFields FieldDefs, const void* RecordBuffer, Integer& Bytes) {
  if (FieldNo < 0 || static_cast<size_t>(FieldNo) >= FieldDefs.size())
    RaiseInvalidFieldNo(10000, FieldNo, FieldDefs.size());
  const TZDRRecordField& field = FieldDefs[static_cast<size_t>(FieldNo)];
  const bool isString = IsStringAdvancedType(field.AdvancedType);
  CheckFieldCopy(isString && IsWideAdvancedType(field.AdvancedType) ? 70733 : 10733, FieldNo, field, RecordBuffer);
  if (!isString)
    throw EZDRException::CreateFmt(10733,
                                   "Error getting field data - FieldNo = %d, MemoryOffset = %d, MemoryDataSize = %d",
                                   FieldNo, field.Offset, field.DataSize);
  Bytes = 0;
  if (IsRecordFieldNull(FieldNo, RecordBuffer)) return nullptr;
  const Byte* value = static_cast<const Byte*>(RecordBuffer) + field.Offset;
  Bytes = DataTypeTextLength(value, field.AdvancedType, field.DataSize);
  return value;
}

// Both forms' work: TextBytes counted already, else measured within
// SourceSize bytes (-1: up to the terminator).
static void StoreRecordFieldValue(Integer FieldNo, TZDRRecordFields FieldDefs, const void* Source,
                                  Integer TextBytes, Integer SourceSize, void* RecordBuffer);

void SetRecordFieldValue(Integer FieldNo, TZDRRecordFields FieldDefs, const void* Source, void* RecordBuffer,
                         Integer SourceSize) {
  StoreRecordFieldValue(FieldNo, FieldDefs, Source, -1, SourceSize, RecordBuffer);
}

void SetRecordFieldValue(Integer FieldNo, TZDRRecordFields FieldDefs, const void* Source, Integer TextBytes,
                         void* RecordBuffer) {
  StoreRecordFieldValue(FieldNo, FieldDefs, Source, TextBytes, -1, RecordBuffer);
}

static void StoreRecordFieldValue(Integer FieldNo, TZDRRecordFields FieldDefs, const void* Source,
                                  Integer TextBytes, Integer SourceSize, void* RecordBuffer) {
  if (FieldNo < 0 || static_cast<size_t>(FieldNo) >= FieldDefs.size())
    RaiseInvalidFieldNo(10004, FieldNo, FieldDefs.size());
  const TZDRRecordField& field = FieldDefs[static_cast<size_t>(FieldNo)];
  const bool isString = IsStringAdvancedType(field.AdvancedType);
  CheckFieldCopy(isString ? 10734 : 10732, FieldNo, field, RecordBuffer);

  if (Source == nullptr) {
    SetRecordFieldNull(FieldNo, true, RecordBuffer);
    return;
  }
  Byte* value = static_cast<Byte*>(RecordBuffer) + field.Offset;
  if (!isString) {
    SetRecordFieldNull(FieldNo, false, RecordBuffer);
    // The copy takes DataSize bytes whatever the source is, so Source must hold at least that
    // many; SourceSize and TextBytes count for text only.
    if (field.DataSize > 0) std::memcpy(value, Source, static_cast<size_t>(field.DataSize));
    return;
  }
  const Integer term = TerminatorSize(field.AdvancedType);
  Integer length = TextBytes >= 0 ? TextBytes : DataTypeTextLength(Source, field.AdvancedType, SourceSize);
  if (field.DataSize < length + term) {
    // Room for the terminator is kept: 15 bytes of narrow text in an 11-byte field are cut to 10.
    // A wide field of 21 bytes leaves 19, which the mask below lowers to 18.
    length = field.DataSize - term;
    // A wide text is cut at a whole character, so that no half unit is left
    // before the terminator.
    if (term == 2) length &= ~1;
  }
  // An empty string is stored as null, also when nothing of it fits.
  if (length <= 0) {
    SetRecordFieldNull(FieldNo, true, RecordBuffer);
    return;
  }
  SetRecordFieldNull(FieldNo, false, RecordBuffer);
  std::memcpy(value, Source, static_cast<size_t>(length));
  std::memset(value + length, 0, static_cast<size_t>(term));
}

// Walks backwards so that the following field's run is already complete when a field joins it.
// Three adjoining fixed fields of 4, 8 and 2 bytes get RunBytes 14, 10 and 2 and RunFields 3, 2
// and 1, so each entry describes the run from itself onwards.
void PlanStoredFields(std::span<TZDRStoredField> Fields) noexcept {
  for (size_t i = Fields.size(); i-- > 0;) {
    TZDRStoredField& f = Fields[i];
    if (f.DataType == dtString || f.DataType == dtWideString)
      f.Kind = TZDRStoredField::VarString;
    else if (IsBLOBFieldType(f.DataType))
      f.Kind = TZDRStoredField::BLOB;
    else
      f.Kind = TZDRStoredField::Fixed;
    f.RunFields = 1;
    // Zero marks a field that cannot be part of a plain byte copy, because its kind or its two
    // sizes rule that out.
    f.RunBytes = f.Kind == TZDRStoredField::Fixed && f.BufferSize == f.StorageSize ? f.StorageSize : 0;
    if (f.RunBytes <= 0 || i + 1 == Fields.size()) continue;
    const TZDRStoredField& next = Fields[i + 1];
    // The fields must adjoin in the record buffer and in storage alike; a gap on either side would
    // shift the bytes of a joint copy.
    if (next.Kind == TZDRStoredField::Fixed && next.RunBytes > 0 && next.BufferOffset == f.BufferOffset + f.BufferSize &&
        next.StorageOffset == f.StorageOffset + f.StorageSize) {
      f.RunFields += next.RunFields;
      f.RunBytes += next.RunBytes;
    }
  }
}

TZDRRowReadPlan PlanRowRead(TZDRStoredFields Fields) {
  TZDRRowReadPlan plan;
  plan.FieldCount = static_cast<Integer>(Fields.size());
  // NullMask has one bit per field in 64 bits, and a shift by 64 or more is undefined.
  if (Fields.size() > 64) return plan;
  // One fixed field whose sizes differ rules out the plan for the whole row. The early returns
  // leave Steps empty and do not set Usable.
  for (const TZDRStoredField& f : Fields)
    if (f.Kind == TZDRStoredField::Fixed && (f.RunBytes <= 0 || f.BufferSize != f.StorageSize)) return plan;
  plan.Steps.reserve(Fields.size());
  for (size_t i = 0; i < Fields.size();) {
    const TZDRStoredField& f = Fields[i];
    TZDRRowReadStep step;
    step.Kind = f.Kind;
    step.DataType = f.DataType;
    step.Field = static_cast<Integer>(i);
    step.BufferOffset = f.BufferOffset;
    step.BufferSize = f.BufferSize;
    step.StorageOffset = f.StorageOffset;
    if (f.Kind == TZDRStoredField::Fixed) {
      step.Fields = f.RunFields;
      step.BufferSize = f.RunBytes;
      // Ends up as the storage offset just behind the furthest fixed run: runs of 14 bytes at 2
      // and 4 bytes at 22 give 26.
      plan.FixedEnd = std::max(plan.FixedEnd, f.StorageOffset + f.RunBytes);
    }
    // One bit for each field the step covers: a run of two fields starting at field 3 gives bits 3
    // and 4, or 0x18.
    for (Integer k = 0; k < step.Fields; ++k) step.NullMask |= std::uint64_t(1) << (i + static_cast<size_t>(k));
    plan.Steps.push_back(step);
    // Skips the fields already covered by the run. Steps of the other kinds keep the default of
    // Fields, which must be at least 1 for the loop to advance.
    i += static_cast<size_t>(step.Fields);
  }
  plan.Usable = true;
  return plan;
}
