/*
 * Keeps a table's field definitions in step with the manager's format version when they are
 * streamed, and fills auto-increment fields in a raw record buffer. Values pass between the buffer
 * and the sequence manager as Int64, through two helpers that read and write little-endian
 * integers of the field's width.
 */
#include "engine/storage/table/FieldManager.h"

#include "engine/foundations/DataTypes.h"
#include "engine/schema/MetaDefs.h"
#include "engine/storage/records/RecordBuffers.h"
#include "engine/storage/table/SequenceManager.h"

namespace {

bool IsSignedIntegerType(Byte DataType) {
  return DataType == dtShortInt || DataType == dtSmallInt || DataType == dtInteger || DataType == dtLargeInt;
}

// The Size low bytes of a little-endian integer, widened by its sign or with
// zeros.
Int64 ReadInteger(const Byte* Source, Integer Size, bool Signed) {
  UInt64 Bits = 0;
  for (Integer i = Size - 1; i >= 0; --i) Bits = (Bits << 8) | Source[i];
  // Two bytes FE FF give 0xFFFE; the top bit is set, so the upper 48 bits are filled and the
  // result is -2. Size 8 is left out because it has no bits to fill and a shift by 64 is
  // undefined.
  if (Signed && Size > 0 && Size < 8 && (Source[Size - 1] & 0x80) != 0) Bits |= ~UInt64{0} << (8 * Size);
  return static_cast<Int64>(Bits);
}

void WriteInteger(Int64 Value, Byte* Dest, Integer Size) {
  auto Bits = static_cast<UInt64>(Value);
  for (Integer i = 0; i < Size; ++i, Bits >>= 8) Dest[i] = static_cast<Byte>(Bits);
}

}  // namespace

TZDRBaseFieldManager::TZDRBaseFieldManager(TZDRTableManagerOwner* TableData, TZDRBaseSequenceManager* SequenceManager)
    : FieldDefs(std::make_unique<TZDRFieldDefs>()),
      TableData(TableData),
      SequenceManager(SequenceManager),
      FormatVersion(CurrentFieldDefsFormatVersion) {}

TZDRBaseFieldManager::~TZDRBaseFieldManager() = default;

void TZDRBaseFieldManager::LoadFromStream(TStream& Stream) {
  // Copied on each call, so a changed FormatVersion takes effect at the next load or save.
  FieldDefs->FormatVersion = FormatVersion;
  FieldDefs->LoadFromStream(Stream);
}

void TZDRBaseFieldManager::SaveToStream(TStream& Stream) {
  FieldDefs->FormatVersion = FormatVersion;
  FieldDefs->SaveToStream(Stream);
}

void TZDRBaseFieldManager::ApplyAutoincValues(TZDRBaseSession& Session, void* RecordBuffer) {
  if (!FieldDefs->HasAutoInc) return;
  auto* Record = static_cast<Byte*>(RecordBuffer);
  for (Integer i = 0; i < FieldDefs->Count(); ++i) {
    const TZDRFieldDef& Field = *FieldDefs->GetFieldDef(i);
    if (!IsAutoIncAdvancedType(Field.FieldType)) continue;
    Byte* Value = Record + Field.BufferOffset;
    // At most 8 bytes, the width of the Int64 that carries the value.
    const Integer Size = Field.BufferSize < 8 ? Field.BufferSize : 8;
    Int64 V;
    // The null flag is found by the field's index, the value by its BufferOffset.
    if (IsRecordFieldNull(i, Record)) {
      V = SequenceManager->NextValue(Session, Field.SequenceID);
    } else {
      V = ReadInteger(Value, Size, IsSignedIntegerType(Field.DataType));
      SequenceManager->UpdateCurrentValue(Session, Field.SequenceID, V);
    }
    WriteInteger(V, Value, Size);
    SetRecordFieldNull(i, false, Record);
  }
}
