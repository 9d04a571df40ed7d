/*
 * Keeps a table in memory and serves it through the TDataSet overrides, logging several of the
 * internal calls in Log. InternalOpen turns Columns into byte offsets; GetRecord then moves
 * FCursor over Rows, skips rows the filter rejects and copies the one it finds into a TMemBuffer.
 * Field reads and writes work on such a buffer, and Rows changes when InternalPost or
 * InternalAddRecord copies it back. FCursor runs from -1, before the first row, to the row count,
 * past the last one. Bookmarks hold row ids rather than positions, so they still find their row
 * after others are inserted or deleted.
 */
#include "MemDataSet.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "platform/db/DBConsts.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Streams.h"

using namespace DBConsts;

namespace {
// What a TRecordBuffer really points to. Data holds a null flag byte followed by the native value
// for each column, Blobs holds BLOB bytes by column index, and Calc holds calculated fields in the
// same flag-then-value form. An Id of -1 marks a buffer that was not filled from a row.
struct TMemBuffer {
  std::vector<Byte> Data;
  std::vector<AnsiString> Blobs;
  Integer Id = -1;
  TBookmarkFlag Flag = bfCurrent;
  std::vector<Byte> Calc;
};

TMemBuffer* B(TRecordBuffer Buffer) { return reinterpret_cast<TMemBuffer*>(Buffer); }

// Bytes a value takes in Data, without its null flag. Strings reserve one extra character for the
// terminator, so an ftWideString of size 10 takes 2 * (10 + 1) = 22 bytes.
Integer NativeSize(TFieldType Type, Integer Size) {
  switch (Type) {
    case ftString:
    case ftFixedChar:
      return Size + 1;
    case ftWideString:
    case ftFixedWideChar:
      return 2 * (Size + 1);
    case ftSmallint:
    case ftWord:
    case ftBoolean:
      return 2;
    case ftInteger:
    case ftAutoInc:
    case ftDate:
    case ftTime:
      return 4;
    case ftLargeint:
    case ftFloat:
    case ftCurrency:
    case ftDateTime:
      return 8;
    case ftTimeStamp:
      return 16;
    case ftBytes:
      return Size;
    case ftVarBytes:
      return Size + 2;
    // Types not listed, BLOBs among them, get no value bytes: such a column is just a flag in
    // Data, and its contents live in Blobs.
    default:
      return 0;
  }
}

// The stream a BLOB field reads or writes; a written one hands its bytes back
// to the dataset when it is freed.
class TMemBlobStream : public TMemoryStream {
public:
  TMemBlobStream(TMemDataSet* DataSet, TField* Field, TRecordBuffer Buffer, bool Writes)
      : FDataSet(DataSet), FField(Field), FBuffer(Buffer), FWrites(Writes) {}
  // Hands the bytes over on destruction, so a written stream must be freed before the record is
  // posted and while its record buffer still exists. A stream opened for writing but left
  // untouched changes nothing.
  ~TMemBlobStream() override {
    if (!FWrites || !FModified) return;
    AnsiString bytes(static_cast<std::size_t>(GetSize()), '\0');
    if (!bytes.empty()) std::memcpy(bytes.data(), Memory(), bytes.size());
    FDataSet->BlobWritten(FField, FBuffer, bytes);
  }
  Integer Write(const void* Buffer, Integer Count) override {
    if (!FWrites) throw EStreamError("The BLOB stream was opened for reading");
    if (Count > 0) FModified = true;
    return TMemoryStream::Write(Buffer, Count);
  }
  void SetSize(Int64 NewSize) override {
    if (!FWrites) throw EStreamError("The BLOB stream was opened for reading");
    FModified = true;
    TMemoryStream::SetSize(NewSize);
  }

private:
  TMemDataSet* FDataSet;
  TField* FField;
  TRecordBuffer FBuffer;
  bool FWrites;
  bool FModified = false;
};
}  // namespace

TMemDataSet::TMemDataSet(TComponent* AOwner) : TDataSet(AOwner) {}

// Close has to run here: once this destructor ends, virtual calls no longer reach InternalClose
// and the other overrides of this class.
TMemDataSet::~TMemDataSet() {
  Destroying();
  Close();
}

Integer TMemDataSet::ColumnSize(std::size_t Column) const {
  return NativeSize(Columns[Column].Type, Columns[Column].Size);
}

bool TMemDataSet::RowIsNull(std::size_t Index, std::size_t Column) const {
  return Rows.at(Index).Data[FOffsets[Column]] == 0;
}

// Copies four bytes from just past the null flag, so the column must be at least that wide. The
// flag is not looked at; ask RowIsNull first. memcpy is used because the value may sit at an
// unaligned offset.
Integer TMemDataSet::RowInteger(std::size_t Index, std::size_t Column) const {
  Integer value = 0;
  std::memcpy(&value, &Rows.at(Index).Data[FOffsets[Column] + 1], sizeof value);
  return value;
}

AnsiString TMemDataSet::RowString(std::size_t Index, std::size_t Column) const {
  const char* text = reinterpret_cast<const char*>(&Rows.at(Index).Data[FOffsets[Column] + 1]);
  // The length is capped at the column's width, so text that fills the column without a terminator
  // does not read into the next one.
  return AnsiString(text, strnlen(text, static_cast<std::size_t>(ColumnSize(Column))));
}

Integer TMemDataSet::BufferId(Integer Index) const { return B(Buffers(Index))->Id; }

// ---- Buffers ---------------------------------------------------------------

TRecordBuffer TMemDataSet::AllocRecordBuffer() {
  auto* buffer = new TMemBuffer;
  buffer->Data.assign(FDataSize, 0);
  buffer->Blobs.resize(Columns.size());
  buffer->Calc.assign(static_cast<std::size_t>(CalcFieldsSize()), 0);
  return reinterpret_cast<TRecordBuffer>(buffer);
}

void TMemDataSet::FreeRecordBuffer(TRecordBuffer& Buffer) {
  delete B(Buffer);
  Buffer = nullptr;
}

Word TMemDataSet::GetRecordSize() { return static_cast<Word>(FDataSize); }

// Zeroing Data clears the null flags too, so the columns start out null. Calc is left alone;
// ClearCalcFields resets it.
void TMemDataSet::InternalInitRecord(TRecordBuffer Buffer) {
  TMemBuffer* buffer = B(Buffer);
  std::fill(buffer->Data.begin(), buffer->Data.end(), Byte{0});
  for (AnsiString& blob : buffer->Blobs) blob.clear();
  buffer->Id = -1;
}

void TMemDataSet::ClearCalcFields(TRecordBuffer Buffer) {
  std::fill(B(Buffer)->Calc.begin(), B(Buffer)->Calc.end(), Byte{0});
}

void TMemDataSet::GetBookmarkData(TRecordBuffer Buffer, void* Data) {
  std::memcpy(Data, &B(Buffer)->Id, sizeof(Integer));
}

void TMemDataSet::SetBookmarkData(TRecordBuffer Buffer, const void* Data) {
  if (Data != nullptr) std::memcpy(&B(Buffer)->Id, Data, sizeof(Integer));
}

TBookmarkFlag TMemDataSet::GetBookmarkFlag(TRecordBuffer Buffer) { return B(Buffer)->Flag; }

void TMemDataSet::SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) { B(Buffer)->Flag = Value; }

// ---- Cursor ----------------------------------------------------------------

Integer TMemDataSet::FindRow(Integer Id) const {
  for (std::size_t i = 0; i < Rows.size(); ++i)
    if (Rows[i].Id == Id) return static_cast<Integer>(i);
  return -1;
}

// Runs the filter handler on a temporary copy of the row. While the state is dsFilter, StateBuffer
// returns FFilterBuffer, so fields read inside the handler show the candidate rather than the
// active record.
bool TMemDataSet::Accepts(std::size_t Row) {
  if (!Filtered() || !OnFilterRecord()) return true;
  TMemBuffer candidate;
  candidate.Data = Rows[Row].Data;
  candidate.Blobs = Rows[Row].Blobs;
  candidate.Id = Rows[Row].Id;
  FFilterBuffer = reinterpret_cast<TRecordBuffer>(&candidate);
  const TDataSetState saved = SetTempState(dsFilter);
  bool accept = true;
  try {
    OnFilterRecord()(this, accept);
  } catch (...) {
    // State and pointer must be reset on this path as well, because FFilterBuffer points at a
    // local that dies when the exception leaves.
    RestoreState(saved);
    FFilterBuffer = nullptr;
    throw;
  }
  RestoreState(saved);
  FFilterBuffer = nullptr;
  return accept;
}

TGetResult TMemDataSet::GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) {
  const Integer count = static_cast<Integer>(Rows.size());
  switch (GetMode) {
    case gmNext: {
      Integer i = FCursor + 1;
      while (i < count && !Accepts(static_cast<std::size_t>(i))) ++i;
      // Running off the end parks the cursor at the row count, so a following gmPrior starts at
      // the last row. With 3 rows, the cursor stops at 3 and gmPrior tries index 2.
      FCursor = std::min(i, count);
      if (i >= count) return TGetResult::grEOF;
      break;
    }
    case gmPrior: {
      Integer i = std::min(FCursor, count) - 1;
      while (i >= 0 && !Accepts(static_cast<std::size_t>(i))) --i;
      // Parks at -1 when no earlier row is accepted, so the next gmNext starts again from index 0.
      FCursor = std::max(i, -1);
      if (i < 0) return TGetResult::grBOF;
      break;
    }
    case gmCurrent:
      if (FCursor < 0) return TGetResult::grBOF;
      if (FCursor >= count) return TGetResult::grEOF;
      if (!Accepts(static_cast<std::size_t>(FCursor))) {
        if (DoCheck) DatabaseError("The current record is filtered out", this);
        return TGetResult::grError;
      }
      break;
  }
  const TMemRow& row = Rows[static_cast<std::size_t>(FCursor)];
  TMemBuffer* buffer = B(Buffer);
  buffer->Data = row.Data;
  buffer->Blobs = row.Blobs;
  buffer->Id = row.Id;
  buffer->Flag = bfCurrent;
  // Must follow the copying above, since calculated fields are derived from the values of the
  // record just loaded.
  GetCalcFields(Buffer);
  return TGetResult::grOK;
}

void TMemDataSet::InternalGotoBookmark(const void* Bookmark) {
  Integer id;
  std::memcpy(&id, Bookmark, sizeof id);
  const Integer index = FindRow(id);
  // A bookmark whose row has been deleted puts the cursor past the last row instead of raising an
  // error.
  FCursor = index >= 0 ? index : static_cast<Integer>(Rows.size());
}

void TMemDataSet::InternalSetToRecord(TRecordBuffer Buffer) { InternalGotoBookmark(&B(Buffer)->Id); }

// Stops before the first row, not on it; the next gmNext then lands on the first accepted row.
void TMemDataSet::InternalFirst() { FCursor = -1; }

void TMemDataSet::InternalLast() { FCursor = static_cast<Integer>(Rows.size()); }

bool TMemDataSet::BookmarkValid(const Byte* Bookmark) {
  if (Bookmark == nullptr) return false;
  Integer id;
  std::memcpy(&id, Bookmark, sizeof id);
  return FindRow(id) >= 0;
}

// Orders bookmarks by the present position of their rows, not by id. A null bookmark sorts after a
// non-null one, and two bookmarks whose rows are both gone compare equal.
Integer TMemDataSet::CompareBookmarks(const Byte* Bookmark1, const Byte* Bookmark2) {
  if (Bookmark1 == nullptr && Bookmark2 == nullptr) return 0;
  if (Bookmark2 == nullptr) return -1;
  if (Bookmark1 == nullptr) return 1;
  Integer id1, id2;
  std::memcpy(&id1, Bookmark1, sizeof id1);
  std::memcpy(&id2, Bookmark2, sizeof id2);
  const Integer a = FindRow(id1);
  const Integer b = FindRow(id2);
  return a == b ? 0 : (a > b ? 1 : -1);
}

Integer TMemDataSet::GetRecordCount() {
  if (!Active()) return 0;
  Integer count = 0;
  // The filter runs on every row, so with a handler attached the cost grows with the table.
  for (std::size_t i = 0; i < Rows.size(); ++i)
    if (Accepts(i)) ++count;
  return count;
}

Integer TMemDataSet::GetRecNo() {
  if (State() == dsInsert) return -1;
  TRecordBuffer buffer = StateBuffer();
  if (buffer == nullptr) return -1;
  const Integer index = FindRow(B(buffer)->Id);
  if (index < 0) return -1;
  // Numbers count accepted rows from 1. If the filter rejects index 1, the row at index 2 is
  // record 2.
  Integer number = 0;
  for (Integer i = 0; i <= index; ++i)
    if (Accepts(static_cast<std::size_t>(i))) ++number;
  return number;
}

void TMemDataSet::SetRecNo(Integer Value) {
  CheckBrowseMode();
  Integer number = 0;
  for (std::size_t i = 0; i < Rows.size(); ++i) {
    // Short-circuiting makes number advance on accepted rows alone. A Value below 1 or above the
    // accepted count matches nothing, and the cursor stays where it was.
    if (!Accepts(i) || ++number != Value) continue;
    DoBeforeScroll();
    FCursor = static_cast<Integer>(i);
    Resync({rmCenter});
    DoAfterScroll();
    return;
  }
}

// ---- Opening ---------------------------------------------------------------

void TMemDataSet::InternalInitFieldDefs() {
  FieldDefs().Clear();
  for (const TMemColumn& column : Columns) FieldDefs().Add(column.Name, column.Type, column.Size, column.Required);
}

void TMemDataSet::InternalOpen() {
  Log.push_back("InternalOpen");
  FOpen = true;
  // Clearing the flag makes Update rebuild the definitions from Columns rather than keep those of
  // an earlier open.
  FieldDefs().SetUpdated(false);
  FieldDefs().Update();
  FOffsets.clear();
  FDataSize = 0;
  for (std::size_t i = 0; i < Columns.size(); ++i) {
    FOffsets.push_back(FDataSize);
    // The extra byte is the null flag. An ftInteger followed by an ftString of size 10 gives
    // offsets 0 and 5 and a total of 5 + 12 = 17 bytes.
    FDataSize += 1 + static_cast<std::size_t>(ColumnSize(i));
  }
  // Rows may exist before opening. Bytes added here are zero, so columns they had no data for read
  // as null.
  for (TMemRow& row : Rows) {
    row.Data.resize(FDataSize);
    row.Blobs.resize(Columns.size());
  }
  if (DefaultFields()) CreateFields();
  BindFields(true);
  SetBookmarkSize(sizeof(Integer));
  FCursor = -1;
}

// Rows is left as it is, so the data is there again on the next open.
void TMemDataSet::InternalClose() {
  Log.push_back("InternalClose");
  BindFields(false);
  if (DefaultFields()) DestroyFields();
  FOpen = false;
}

void TMemDataSet::InternalHandleException() {
  try {
    // Rethrows the exception being handled in order to read its text, so this may be called only
    // from inside a catch block.
    throw;
  } catch (const std::exception& e) {
    Log.push_back(std::string("HandleException: ") + e.what());
  }
}

// ---- Editing ---------------------------------------------------------------

void TMemDataSet::CheckRequired(TRecordBuffer Buffer) {
  for (std::size_t i = 0; i < Columns.size(); ++i)
    if (Columns[i].Required && B(Buffer)->Data[FOffsets[i]] == 0)
      DatabaseErrorFmt(SFieldRequired, {Columns[i].Name}, this);
}

// Gives the row a new id and leaves the cursor on it. Position may equal the row count, which
// appends.
void TMemDataSet::Store(TRecordBuffer Buffer, std::size_t Position) {
  TMemRow row;
  row.Id = FNextId++;
  row.Data = B(Buffer)->Data;
  row.Blobs = B(Buffer)->Blobs;
  Rows.insert(Rows.begin() + static_cast<std::ptrdiff_t>(Position), std::move(row));
  FCursor = static_cast<Integer>(Position);
}

void TMemDataSet::InternalInsert() { Log.push_back("InternalInsert"); }

void TMemDataSet::InternalEdit() {
  Log.push_back("InternalEdit");
  if (FindRow(B(ActiveBuffer())->Id) < 0) DatabaseError(SRecordNotFound, this);
}

void TMemDataSet::InternalCancel() { Log.push_back("InternalCancel"); }

void TMemDataSet::InternalPost() {
  Log.push_back("InternalPost");
  // Refuses as many posts as FailPosts says, counting down before raising; a value of 2 fails two
  // posts and lets the third through. Rows is untouched by then.
  if (FailPosts > 0) {
    --FailPosts;
    DatabaseError("Post refused", this);
  }
  TRecordBuffer buffer = ActiveBuffer();
  CheckRequired(buffer);
  if (State() == dsInsert) {
    const Integer count = static_cast<Integer>(Rows.size());
    // The new row goes in front of the one at the cursor. Clamping maps -1 to the start, while a
    // cursor at the row count appends.
    Store(buffer, static_cast<std::size_t>(std::clamp(FCursor, 0, count)));
    return;
  }
  const Integer index = FindRow(B(buffer)->Id);
  if (index < 0) DatabaseError(SRecordNotFound, this);
  Rows[static_cast<std::size_t>(index)].Data = B(buffer)->Data;
  Rows[static_cast<std::size_t>(index)].Blobs = B(buffer)->Blobs;
  FCursor = index;
}

void TMemDataSet::InternalAddRecord(TRecordBuffer Buffer, bool Append) {
  Log.push_back("InternalAddRecord");
  CheckRequired(Buffer);
  Integer position = static_cast<Integer>(Rows.size());
  // Inserts before the row whose id the buffer carries, or at the start if there is no such row.
  if (!Append) position = std::max(0, FindRow(B(Buffer)->Id));
  Store(Buffer, static_cast<std::size_t>(position));
}

void TMemDataSet::InternalDelete() {
  Log.push_back("InternalDelete");
  const Integer index = FindRow(B(ActiveBuffer())->Id);
  if (index < 0) DatabaseError(SRecordNotFound, this);
  Rows.erase(Rows.begin() + index);
  // The same index now names the row that followed, or equals the row count if the last row was
  // deleted.
  FCursor = index;
}

void TMemDataSet::InternalRefresh() { Log.push_back("InternalRefresh"); }

// ---- Field data ------------------------------------------------------------

TRecordBuffer TMemDataSet::StateBuffer() {
  switch (State()) {
    case dsBrowse:
      return IsEmpty() ? nullptr : ActiveBuffer();
    case dsEdit:
    case dsInsert:
      return ActiveBuffer();
    case dsCalcFields:
      return CalcBuffer();
    case dsFilter:
      return FFilterBuffer;
    default:
      return nullptr;
  }
}

// Returns false for null. A null Buffer asks just that question; otherwise it must have room for
// the full column width.
bool TMemDataSet::GetFieldData(TField* Field, void* Buffer) {
  TRecordBuffer record = StateBuffer();
  if (record == nullptr) return false;
  TMemBuffer* buffer = B(record);
  // Negative field numbers mark fields kept in Calc at their own offset. Stored fields are
  // numbered from 1, hence the subtraction below.
  if (Field->FieldNo() < 0) {
    const auto offset = static_cast<std::size_t>(Field->Offset());
    if (buffer->Calc[offset] == 0) return false;
    if (Buffer != nullptr)
      std::memcpy(Buffer, &buffer->Calc[offset + 1], static_cast<std::size_t>(Field->DataSize()));
    return true;
  }
  const auto column = static_cast<std::size_t>(Field->FieldNo() - 1);
  const std::size_t offset = FOffsets[column];
  if (buffer->Data[offset] == 0) return false;
  // The width check also matters for indexing: for a zero-width last column, offset + 1 lies past
  // the end of Data.
  if (Buffer != nullptr && ColumnSize(column) > 0)
    std::memcpy(Buffer, &buffer->Data[offset + 1], static_cast<std::size_t>(ColumnSize(column)));
  return true;
}

void TMemDataSet::SetFieldData(TField* Field, const void* Buffer) {
  const TDataSetState state = State();
  if (state != dsEdit && state != dsInsert && state != dsSetKey && state != dsCalcFields &&
      state != dsFilter && state != dsNewValue && state != dsInternalCalc)
    DatabaseError(SNotEditing, this);
  TRecordBuffer record = StateBuffer();
  if (record == nullptr) DatabaseError(SNotEditing, this);
  TMemBuffer* buffer = B(record);
  if (Field->FieldNo() < 0) {
    const auto offset = static_cast<std::size_t>(Field->Offset());
    buffer->Calc[offset] = Buffer != nullptr ? 255 : 0;
    if (Buffer != nullptr)
      std::memcpy(&buffer->Calc[offset + 1], Buffer, static_cast<std::size_t>(Field->DataSize()));
  } else {
    // Validation comes before any change, so a rejected value leaves the buffer as it was.
    Field->Validate(Buffer);
    const auto column = static_cast<std::size_t>(Field->FieldNo() - 1);
    const std::size_t offset = FOffsets[column];
    const auto size = static_cast<std::size_t>(ColumnSize(column));
    buffer->Data[offset] = Buffer != nullptr ? 1 : 0;
    // Wipes the old value, so a column set to null keeps no stale bytes.
    std::fill_n(buffer->Data.begin() + static_cast<std::ptrdiff_t>(offset + 1), size, Byte{0});
    if (Buffer != nullptr && size > 0) std::memcpy(&buffer->Data[offset + 1], Buffer, size);
    if (Buffer == nullptr) buffer->Blobs[column].clear();
  }
  // Changes made while calculating or filtering raise no field-change event.
  if (state != dsCalcFields && state != dsFilter) DataEvent(deFieldChange, reinterpret_cast<NativeInt>(Field));
}

std::unique_ptr<TStream> TMemDataSet::CreateBlobStream(TField* Field, TBlobStreamMode Mode) {
  const bool writes = Mode != bmRead;
  if (writes) {
    if (ReadOnlyData) DatabaseError(SDataSetReadOnly, this);
    if (State() != dsEdit && State() != dsInsert) DatabaseError(SNotEditing, this);
  }
  TRecordBuffer record = StateBuffer();
  auto stream = std::make_unique<TMemBlobStream>(this, Field, record, writes);
  // bmWrite starts empty and replaces the old contents; the other modes begin with the stored
  // bytes. Reading without a current record yields an empty stream.
  if (record != nullptr && Mode != bmWrite) {
    const AnsiString& bytes = B(record)->Blobs[static_cast<std::size_t>(Field->FieldNo() - 1)];
    if (!bytes.empty()) {
      // The qualified call goes round the override, which would throw for a read stream and mark a
      // writable one as modified.
      stream->TMemoryStream::Write(bytes.data(), static_cast<Integer>(bytes.size()));
      stream->SetPosition(0);
    }
  }
  return stream;
}

// Called from the stream's destructor, where an exception must not escape, so failures go to the
// log. The bytes land in the record buffer and reach Rows on post.
void TMemDataSet::BlobWritten(TField* Field, TRecordBuffer Buffer, const AnsiString& Bytes) noexcept {
  try {
    const auto column = static_cast<std::size_t>(Field->FieldNo() - 1);
    B(Buffer)->Blobs[column] = Bytes;
    // Empty contents count as null, so writing nothing into a required BLOB column makes
    // CheckRequired fail.
    B(Buffer)->Data[FOffsets[column]] = Bytes.empty() ? 0 : 1;
    DataEvent(deFieldChange, reinterpret_cast<NativeInt>(Field));
  } catch (...) {
    InternalHandleException();
  }
}
