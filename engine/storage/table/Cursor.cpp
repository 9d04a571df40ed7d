/*
 * Implements the parts of a table cursor that work on record buffers: moving field values between
 * buffers and variants, reading BLOB values through streams, sizing and allocating buffers, and
 * saving positions. A record buffer holds the null bitmap, the fields, the record id and one last
 * byte; ComputeRecordSizes fixes these offsets, and the allocation and record id methods rely on
 * them. Reads may leave fields out: ReadFields holds a state per table field and PartialBuffers
 * lists the buffers filled in part, so the field getters have such a buffer read again before they
 * use a field that is not null.
 */
#include "engine/storage/table/Cursor.h"

#include <algorithm>
#include <cstring>

#include "engine/foundations/DataTypes.h"
#include "engine/foundations/EngineMessages.h"
#include "engine/foundations/MemoryManager.h"
#include "engine/foundations/ZDRException.h"
#include "engine/storage/table/LocalBLOBStream.h"
#include "engine/storage/table/TableData.h"
#include "engine/values/ZDRVariant.h"
#include "platform/rtl/Streams.h"

namespace {

const TZDRMemoryManagerReference MemoryReference;

TZDRMemoryManager& Memory() { return *ZDRMemoryManager(); }

constexpr Integer SavedPositionSize = TZDRCursor::SavedPositionBytes;
// A saved position is a byte for Bof, a byte for Eof and then the record id, as SavePositionTo
// writes it.
static_assert(SavedPositionSize >= 2 + RecordIDSize);

// Frees an engine block when the scope ends.
struct TBlock {
  explicit TBlock(Int64 size) : P(static_cast<Byte*>(Memory().AllocMem(size))) {}
  ~TBlock() {
    if (P != nullptr) Memory().FreeMem(P);
  }
  TBlock(const TBlock&) = delete;
  TBlock& operator=(const TBlock&) = delete;
  // Hands the block to the caller and clears P, so the destructor does not free it as well.
  Byte* Release() noexcept { return std::exchange(P, nullptr); }
  Byte* P;
};

}  // namespace

// The four definition lists exist, empty, from the start, so methods can use them without a null
// test.
TZDRCursor::TZDRCursor()
    : ConstraintDefs(std::make_unique<TZDRConstraintDefs>()),
      FieldDefs(std::make_unique<TZDRFieldDefs>()),
      ProjectionDefs(std::make_unique<TZDRFieldDefs>()),
      IndexDefs(std::make_unique<TZDRIndexDefs>()) {}

TZDRCursor::~TZDRCursor() {
  // Only the spare buffer is freed here; buffers handed out by the Alloc methods are freed by
  // those who asked for them.
  if (SpareRecordBuffer != nullptr) Memory().FreeMem(SpareRecordBuffer);
}

void TZDRCursor::RenameField(const WideString& oldName, const WideString& newName) {
  TZDRFieldDef* def = FieldDefs->GetFieldDefByName(oldName);
  if (def == nullptr) throw EZDRException::CreateFmt(30345, SNoSuchField, oldName);
  // Renaming a field to its present name also ends here, since the search then finds the field
  // itself.
  if (FieldDefs->GetFieldDefByName(newName) != nullptr)
    throw EZDRException::CreateFmt(30346, "Cannot rename field '%s'. Field '%s' already exists", oldName, newName);
  def->Name = newName;
}

void TZDRCursor::InitRecordBuffer(void* buffer, bool applyDefaults) {
  // Setting all bits of the bitmap makes every field null; the field bytes behind it are not
  // touched. Defaults have to come afterwards, or this would mark them null again.
  std::memset(buffer, 0xFF, static_cast<size_t>(NullBitmapSize(FieldDefs->Count())));
  if (!Temporary && applyDefaults) FieldDefs->ApplyDefaults(buffer);
}

void TZDRCursor::Reset() {
  if (IsFiltered()) {
    ClearFilter();
    if (OnFilterDropped) OnFilterDropped();
  }
  // The tries run from left to right and stop at the first that succeeds: the current record, then
  // the next, then the prior. Only when all three fail, or there is no buffer to read into, does
  // the cursor go to the beginning.
  if (CurrentRecordBuffer == nullptr ||
      (GetRecord(grmCurrent) != ZDRGetResult::grOK && GetRecord(grmNext) != ZDRGetResult::grOK && GetRecord(grmPrior) != ZDRGetResult::grOK))
    SetToBegin();
}

void TZDRCursor::SetIndexName(const WideString& name) {
  IndexName = name;
  const TZDRMetaObjectDef* def = IndexDefs->FindByName(name);
  // An unknown name is no error: IndexName keeps it and IndexID becomes -1.
  IndexID = def == nullptr ? -1 : def->ObjectID;
}

void TZDRCursor::RaiseFieldNo(Integer code, Integer fieldNo, Integer count) {
  throw EZDRException::CreateFmt(code, "Invalid field number - FieldNo = %d, FieldCount = %d", fieldNo, count);
}

// The reverse of the projection. If it shows table fields 4 and 1, in that order, table field 1
// gives 1, field 4 gives 0 and field 3 gives -1. For a field shown twice the first place counts.
Integer TZDRCursor::ProjectedFieldNo(Integer tableFieldNo) const {
  for (Integer i = 0; i < ProjectionDefs->Count(); ++i)
    if (ProjectionDefs->GetFieldDef(i)->SourceFieldNo == tableFieldNo) return i;
  return -1;
}

namespace {

// Reads a BLOB value into a value's own buffer, with zero bytes after it.
class TVariantTarget final : public TZDRBLOBPlainTarget {
public:
  TVariantTarget(TZDRVariant& Value, Integer Terminator) : FValue(Value), FTerminator(Terminator) {}
  Byte* Room(Int64 Size) override {
    // The terminator is part of the reserved room but not of Size: 10 bytes with a terminator of 2
    // reserve 12, and bytes 10 and 11 become zero.
    auto* room = static_cast<Byte*>(FValue.ReserveBLOBData(static_cast<Integer>(Size + FTerminator)));
    // One or two bytes: stored as they are, not through a call.
    for (Integer i = 0; i < FTerminator; ++i) room[Size + i] = 0;
    return room;
  }

private:
  TZDRVariant& FValue;
  const Integer FTerminator;
};

}  // namespace

Int64 TZDRCursor::ReadBLOBValue(Byte mode, Integer fieldNo, TZDRBLOBPlainTarget& target) {
  // Opening stands outside the try block, so a failed open closes nothing. After it, both ways out
  // call CloseBLOB, even when no stream came back.
  TStream* stream = OpenBLOB(mode, fieldNo, 1);
  Int64 size = 0;
  try {
    size = stream == nullptr ? 0 : stream->Size();
    // The target is asked for room only when there are bytes to read; for an empty value it is
    // never called, and the caller has to go by the result 0.
    if (size > 0) {
      Byte* room = target.Room(size);
      stream->SetPosition(0);
      if (stream->Read(room, static_cast<Integer>(size)) != size) throw EReadError("Stream read error");
    }
  } catch (...) {
    CloseBLOB(fieldNo);
    throw;
  }
  CloseBLOB(fieldNo);
  return std::max<Int64>(size, 0);
}

void TZDRCursor::CloseBLOBStream(Integer fieldNo, TStream* /*stream*/) { CloseBLOB(fieldNo); }

bool TZDRCursor::WriteBLOBValue(Integer /*fieldNo*/, const void* /*data*/, Int64 /*size*/) { return false; }

TZDRBLOBReadBuffer& TZDRCursor::BLOBReadBuffer() {
  if (!FBLOBReadBuffer) FBLOBReadBuffer = std::make_unique<TZDRBLOBReadBuffer>();
  return *FBLOBReadBuffer;
}

void TZDRCursor::ReadBLOBInto(TZDRVariant& value, Byte mode, Integer fieldNo, Byte dataType, Integer terminator) {
  // The buffer of a value that holds this type already is filled again.
  if (value.DataType() != dataType) value.Clear(dataType);
  // The value is null until bytes have arrived, and the catch block sets it null again, so a
  // failed read leaves no half-filled value behind.
  value.SetNull(dataType);
  TVariantTarget target(value, terminator);
  try {
    // An empty BLOB comes out as null, so the caller cannot tell it from a null field.
    if (ReadBLOBValue(mode, fieldNo, target) <= 0) value.SetNull(dataType);
  } catch (...) {
    value.SetNull(dataType);
    throw;
  }
}

Int64 TZDRCursor::ReadBLOBField(Integer fieldNo, TZDRBLOBPlainTarget& target) {
  const Integer no = TableFieldNo(fieldNo, true, 10317, 10737);
  // The null bits hold even in a buffer read in part, so a null field never causes another read.
  // The result 0 stands for both null and empty.
  if (IsRecordFieldNull(no, CurrentRecordBuffer)) return 0;
  // This must come before the BLOB is opened, as the field may have been left out when the buffer
  // was filled.
  if (!ReadFields.empty()) EnsureFieldRead(no, CurrentRecordBuffer);
  return ReadBLOBValue(0, ProjectedFieldNo(no), target);
}

void TZDRCursor::ReadBLOB(TZDRVariant& value, Integer fieldNo, Byte dataType) {
  // The value is read over the whole block but its terminator.
  ReadBLOBInto(value, 0, fieldNo, dataType, dataType == dtWideMemo ? 2 : 1);
}

void TZDRCursor::GetFieldValue(TZDRVariant& value, Integer fieldNo, bool useTableNumbering, bool copy) {
  const Integer no = TableFieldNo(fieldNo, useTableNumbering, 10317, 10737);
  const TZDRFieldDef* def = FieldDefs->GetFieldDef(no);
  if (IsRecordFieldNull(no, CurrentRecordBuffer)) {
    value.Clear(def->DataType);
    return;
  }
  if (!ReadFields.empty()) EnsureFieldRead(no, CurrentRecordBuffer);
  if (IsBLOBFieldType(def->DataType)) {
    // The BLOB methods take field numbers of the projection, so a table number is translated back
    // first.
    ReadBLOB(value, useTableNumbering ? ProjectedFieldNo(no) : fieldNo, def->DataType);
    return;
  }
  if (def->BufferSize <= 0) {
    value.Clear(def->DataType);
    return;
  }
  if (!copy) {
    // Without copy the value refers to the bytes in the record buffer, so it is good only while
    // that buffer holds this row.
    value.SetData(CurrentRecordBuffer + def->BufferOffset, def->BufferSize, false, false, def->DataType);
    return;
  }
  // Any value but a text is its buffer bytes as they lie: copied once,
  // straight into the value's own buffer. (A text is cut at its terminator
  // with zeros behind it, below.)
  if (!IsStringAdvancedType(def->FieldType) && CurrentRecordBuffer != nullptr && def->BufferOffset >= 0) {
    value.SetData(CurrentRecordBuffer + def->BufferOffset, def->BufferSize, false, true, def->DataType);
    return;
  }
  // A field of a usual size goes through the stack into the value's own
  // buffer, which a value read row after row keeps: no block per read.
  constexpr Integer SmallField = 256;
  if (def->BufferSize <= SmallField) {
    Byte local[SmallField];
    // Zero behind a text, as in a new block.
    std::memset(local, 0, static_cast<size_t>(def->BufferSize));
    GetRecordFieldValue(no, FieldDefs->RecordLayout(), local, CurrentRecordBuffer);
    value.SetData(local, def->BufferSize, false, true, def->DataType);
    return;
  }
  // A field wider than 256 bytes gets a block of its own, which is handed over to the value and
  // not copied. Until Release, the guard frees it if something throws.
  TBlock block(def->BufferSize);
  GetRecordFieldValue(no, FieldDefs->RecordLayout(), block.P, CurrentRecordBuffer);
  value.Clear(def->DataType);
  value.SetDataPointer(block.Release(), def->BufferSize);
}

void TZDRCursor::SetFieldValue(const TZDRVariant& value, Integer fieldNo, bool useTableNumbering, void* buffer) {
  const Integer no = TableFieldNo(fieldNo, useTableNumbering, 10318, 10738);
  void* record = buffer != nullptr ? buffer : CurrentRecordBuffer;
  const TZDRFieldDef* def = FieldDefs->GetFieldDef(no);
  // Null is handled before the BLOB test below, so this method can set a BLOB field to null but
  // cannot give it a value.
  if (value.IsNull()) {
    SetRecordFieldValue(no, FieldDefs->RecordLayout(), nullptr, record);
    return;
  }
  // Everything that can fail runs before the record changes, so a refused
  // value leaves the field's null bit and bytes as they were.
  if (IsBLOBFieldType(def->DataType))
    throw EZDRException::CreateFmt(useTableNumbering ? 11589 : 11591,
                                   "Setting blob field value is not allowed in this method, FieldNo = %d, "
                                   "TableName = %s",
                                   fieldNo, TableName);
  // A value of the field's own type whose bytes already cover what the
  // record write reads (the whole slot, or a text up to its terminator) is
  // written from where it lies: a row copied into a result allocates nothing
  // per field.
  if (value.DataType() == def->DataType && value.Data() != nullptr) {
    // A one-byte text of 5 characters with 6 bytes of data is covered, as 5 + 1 <= 6. With only 5
    // bytes the terminator is missing, and the value takes the zero-padded way below.
    const Integer have = value.DataSize();
    const bool covered =
        IsStringAdvancedType(def->FieldType)
            ? DataTypeTextLength(value.Data(), def->FieldType, have) + (IsWideAdvancedType(def->FieldType) ? 2 : 1) <= have
            : have >= def->BufferSize;
    if (covered) {
      SetRecordFieldValue(no, FieldDefs->RecordLayout(), value.Data(), record, have);
      return;
    }
  }
  // A value of the field's own type needs no converted copy.
  const TZDRVariant* from = &value;
  TZDRVariant cast;
  if (value.DataType() != def->DataType) {
    // The conversion works on a copy because value must stay as it is. It may also yield null,
    // which is then written as a null field.
    cast.Assign(value, true);
    cast.CastTo(def->DataType);
    if (cast.IsNull()) {
      SetRecordFieldValue(no, FieldDefs->RecordLayout(), nullptr, record);
      return;
    }
    from = &cast;
  }
  // A source of at least the field's size, zero behind the value: text stays
  // terminated and short byte strings never read past their end. One of a
  // usual size lies on the stack.
  const Integer size = std::max(from->DataSize(), def->BufferSize) + 2;
  constexpr Integer SmallSource = 512;
  // A 3-byte text for a slot of 21 bytes gives size 23: the 3 bytes are copied and the other 20
  // stay zero.
  if (size <= SmallSource) {
    Byte local[SmallSource];
    std::memset(local, 0, static_cast<size_t>(size));
    if (from->DataSize() > 0) std::memcpy(local, from->Data(), static_cast<size_t>(from->DataSize()));
    SetRecordFieldValue(no, FieldDefs->RecordLayout(), local, record);
    return;
  }
  TBlock source(size);
  std::memcpy(source.P, from->Data(), static_cast<size_t>(from->DataSize()));
  SetRecordFieldValue(no, FieldDefs->RecordLayout(), source.P, record);
}

bool TZDRCursor::GetFieldData(Integer fieldNo, void* dest, const void* buffer) {
  const Integer no = TableFieldNo(fieldNo, false, 10005, 10005);
  const void* record = buffer != nullptr ? buffer : CurrentRecordBuffer;
  // A null field is answered by its bit alone, so only a field with a value can cause the record
  // to be read again.
  if (!ReadFields.empty() && !IsRecordFieldNull(no, record)) EnsureFieldRead(no, record);
  return GetRecordFieldValue(no, FieldDefs->RecordLayout(), dest, record);
}

const Byte* TZDRCursor::GetFieldText(Integer fieldNo, const void* buffer, Integer& bytes) {
  const Integer no = TableFieldNo(fieldNo, false, 10005, 10005);
  const void* record = buffer != nullptr ? buffer : CurrentRecordBuffer;
  const TZDRRecordFields layout = FieldDefs->RecordLayout();
  // Most texts of a wide row are null: their bit is the whole answer.
  if (record != nullptr && static_cast<size_t>(no) < layout.size() && IsRecordFieldNull(no, record)) {
    bytes = 0;
    return nullptr;
  }
  if (!ReadFields.empty() && !IsRecordFieldNull(no, record)) EnsureFieldRead(no, record);
  return RecordFieldText(no, layout, record, bytes);
}

// ---- fields a read fills ----------------------------------------------------------

void TZDRCursor::SetReadFields(std::vector<Byte> fields) {
  // Fields earlier reads left out stay checked in the buffers they filled.
  for (size_t i = 0; i < fields.size() && i < ReadFields.size(); ++i)
    if (fields[i] != 0 && ReadFields[i] != 1) fields[i] = 2;
  // In ReadFields, 0 means left out, 1 filled by every read so far, and 2 filled from now on but
  // still to be checked in older buffers. Old states 1, 0, 1 with a new list 1, 1, 0 give 1, 2, 0.
  ReadFields = std::move(fields);
  if (ReadFields.empty()) PartialBuffers.clear();
}

void TZDRCursor::AddReadField(Integer tableFieldNo) {
  // Numbers outside the list are ignored, which covers every number while the list is empty and
  // records are read whole.
  if (tableFieldNo < 0 || static_cast<size_t>(tableFieldNo) >= ReadFields.size()) return;
  Byte& state = ReadFields[static_cast<size_t>(tableFieldNo)];
  if (state == 0) state = 2;
}

void TZDRCursor::NoteBufferChange(const void* buffer, bool inPart) {
  // A buffer is listed at most once, so the single erase below is enough to mark it as whole.
  const auto at = std::find(PartialBuffers.begin(), PartialBuffers.end(), buffer);
  if (inPart && at == PartialBuffers.end()) PartialBuffers.push_back(buffer);
  if (!inPart && at != PartialBuffers.end()) PartialBuffers.erase(at);
}

void TZDRCursor::EnsureFieldReadInBuffer(Integer tableFieldNo, const void* buffer, bool known) {
  // A buffer that is not listed holds its whole record, and nothing needs to be read.
  if (std::find(PartialBuffers.begin(), PartialBuffers.end(), buffer) == PartialBuffers.end()) return;
  auto* record = static_cast<Byte*>(const_cast<void*>(buffer));
  if (known) AddReadField(tableFieldNo);
  if (TableData == nullptr) throw EZDRException(30491, SNilPointer);
  TZDRNavigationInfo info;
  info.Mode = grmCurrent;
  // The id comes from the buffer itself and not from CurrentRecordID, because the buffer may hold
  // another row than the current one. The record is then read over the same bytes, although the
  // buffer was passed as const.
  info.RecordID = ReadRecordID(record + DataEnd);
  info.RecordBuffer = record;
  TableData->ReadRecord(TableData->CursorSessionID(*this), info);
  // Only a successful read takes the buffer off the list; after a failure it stays listed and the
  // next access tries again.
  if (info.Status == 0) NoteBufferRead(record, false);
  if (info.Status != 0)
    throw EZDRException::CreateFmt(30491,
                                   "Error - the record cannot be read again. TableName = %s, PageNo = %d, "
                                   "PageItemNo = %d",
                                   TableName, info.RecordID.PageNo, info.RecordID.PageItemNo);
}

void TZDRCursor::RefusePartialChange() const {
  // The refusal depends on the read list alone, so it also applies when the buffer at hand happens
  // to be whole.
  if (ReadFields.empty()) return;
  throw EZDRException::CreateFmt(30490, "Error - a record read in part cannot be changed. TableName = %s", TableName);
}

void TZDRCursor::SetFieldData(Integer fieldNo, const void* source, void* buffer) {
  const Integer no = TableFieldNo(fieldNo, false, 10006, 10006);
  // A null source makes the field null, as SetFieldValue does for a null value.
  SetRecordFieldValue(no, FieldDefs->RecordLayout(), source, buffer != nullptr ? buffer : CurrentRecordBuffer);
}

void TZDRCursor::ComputeRecordSizes() {
  const Integer count = FieldDefs->Count();
  FirstFieldOffset = NullBitmapSize(count);
  DataEnd = FirstFieldOffset;
  if (count > 0) {
    const TZDRFieldDef* last = FieldDefs->GetFieldDef(count - 1);
    // The last field is taken to end the data, so the definitions have to stand in offset order.
    // With a last field at offset 20 and 4 bytes wide, DataEnd is 24, where the record id starts;
    // without fields the id follows the bitmap directly.
    DataEnd = last->BufferOffset + last->BufferSize;
  }
  RecordIdBufferSize = DataEnd + RecordIDSize;
  RecordBufferSize = DataEnd + RecordIDSize + 1;
}

Byte* TZDRCursor::AllocRecordBuffer() {
  // The guard holds the new buffer while the spare one is allocated, so it is not lost if that
  // fails. RecordBufferSize must have been computed before.
  TBlock block(RecordBufferSize);
  if (SpareRecordBuffer == nullptr) SpareRecordBuffer = static_cast<Byte*>(Memory().AllocMem(RecordBufferSize));
  return block.Release();
}

void TZDRCursor::FreeRecordBuffer(Byte*& buffer) {
  if (buffer != nullptr) Memory().FreeMem(buffer);
}

// This buffer ends with the record id and lacks the last byte, so it must not serve as
// CurrentRecordBuffer: StoreRecordId would write one byte past its end.
Byte* TZDRCursor::AllocRecordIdBuffer() { return static_cast<Byte*>(Memory().AllocMem(RecordIdBufferSize)); }

void TZDRCursor::ClearRecordIdBuffer(void* buffer) {
  // Zeroing comes first and clears the record id too; done after InitRecordBuffer, it would wipe
  // the null bits again.
  std::memset(buffer, 0, static_cast<size_t>(RecordIdBufferSize));
  InitRecordBuffer(buffer, false);
}

void* TZDRCursor::SavePosition() const {
  // The caller owns the block and gives it back through FreePosition.
  void* p = Memory().GetMem(SavedPositionSize);
  SavePositionTo(p);
  return p;
}

void TZDRCursor::SavePositionTo(void* position) const {
  auto* p = static_cast<Byte*>(position);
  p[0] = Bof ? 1 : 0;
  p[1] = Eof ? 1 : 0;
  WriteRecordID(CurrentRecordID, p + 2);
}

void TZDRCursor::RestorePosition(const void* position) {
  const auto* p = static_cast<const Byte*>(position);
  Bof = p[0] != 0;
  Eof = p[1] != 0;
  // Only the flags and the id come back; CurrentRecordBuffer keeps the row it held until a record
  // is read again.
  CurrentRecordID = ReadRecordID(p + 2);
}

void TZDRCursor::FreePosition(void*& position) const {
  if (position != nullptr) Memory().FreeMem(position);
}

void TZDRCursor::StoreRecordId(bool added) {
  if (DataSet != nullptr && OnRecordBufferChanged) OnRecordBufferChanged();
  // EnsureFieldReadInBuffer later takes the id from this place to read the record again, so it has
  // to match the row in the buffer.
  WriteRecordID(CurrentRecordID, CurrentRecordBuffer + DataEnd);
  CurrentRecordBuffer[DataEnd + RecordIDSize] = added ? 3 : 0;
}

void TZDRCursor::NotifyDataSet() {
  if (DataSet != nullptr && OnCursorChanged) OnCursorChanged();
}
