#include "engine/components/ZDRDataSet.h"

#include <cstring>

#include "engine/components/Database.h"
#include "engine/components/Session.h"
#include "engine/components/ZDRDefinitions.h"
#include "engine/foundations/DataTypes.h"
#include "engine/foundations/MemoryManager.h"
#include "engine/foundations/ZDRException.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/FieldDefs.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Numbers.h"
#include "platform/win/Kernel.h"

#include "engine/components/EngineCursor.h"

namespace {

constexpr Integer BookmarkFlagOffset = RecordIDSize;  // after the record id at DataEnd
constexpr Integer ExtraSize = RecordIDSize + 1;

}  // namespace

TZDRDataSet::TZDRDataSet(TComponent* AOwner)
    : TDataSet(AOwner),
      FIndexDefs(std::make_unique<TIndexDefs>(this)),
      FEngineFieldDefs(std::make_unique<TZDRFieldDefs>()),
      FEngineIndexDefs(std::make_unique<TZDRIndexDefs>()),
      FAdvFieldDefs(std::make_unique<TZDRAdvFieldDefs>()),
      FForeignKeyDefs(std::make_unique<TZDRForeignKeyDefs>()),
      FConstraintDefs(std::make_unique<TZDRConstraintDefs>()),
      FRestructureIndexDefs(std::make_unique<TIndexDefs>(nullptr)),
      FRestructureAdvFieldDefs(std::make_unique<TZDRAdvFieldDefs>()),
      FRestructureForeignKeyDefs(std::make_unique<TZDRForeignKeyDefs>()) {
  if (AOwner != nullptr && AOwner->ComponentState().Contains(csDesigning)) DesignModeSeenFlag() = true;
  // A query run again or a table opened again mostly shows the same
  // columns: their default fields are made once while nobody changes them.
  SetKeepDefaultFields(true);
}

std::atomic<bool>& TZDRDataSet::DesignModeSeenFlag() noexcept {
  static std::atomic<bool> seen{false};
  return seen;
}

TZDRDataSet::~TZDRDataSet() {
  try {
    SetActive(false);
  } catch (...) {
  }
  FKeepingCursor = false;
  FreeSpareKeyBuffers();
  FreeSpareRecordBuffers();
  if (FKeptCursor != nullptr) {
    try {
      FKeptCursor->KeepProjection = false;
      FKeptCursor->CloseTable();
    } catch (...) {
    }
  }
}

// ---- properties -----------------------------------------------------------------

void TZDRDataSet::SetDatabaseName(const AnsiString& Value) {
  if (ComponentState().Contains(csLoading)) {
    FDatabaseName = Value;
    return;
  }
  if (Value == FDatabaseName) return;
  CheckInactive();
  if (FDatabase != nullptr) throw EDatabaseError("Cannot perform this operation on an open database 1");
  FDatabaseName = Value;
  DataEvent(dePropertyChange, 0);
}

void TZDRDataSet::SetSessionName(const AnsiString& Value) {
  CheckInactive();
  FSessionName = Value;
  DataEvent(dePropertyChange, 0);
}

void TZDRDataSet::SetInMemory(bool Value) {
  CheckInactive();
  if (Value == FInMemory) return;
  FInMemory = Value;
  if (Value) SetDatabaseName("MEMORY");
}

void TZDRDataSet::SetTemporary(bool Value) {
  CheckInactive();
  FTemporary = Value;
  if (Value) SetDatabaseName("TEMP_" + IntToStr(GetCurrentThreadId()));
}

AnsiString TZDRDataSet::CurrentVersion() const { return GetEngineVersionText(); }

TZDRLocalSession* TZDRDataSet::GetLocalSession() const {
  return FDatabase != nullptr ? FDatabase->EngineSession() : nullptr;
}

// ---- binding -------------------------------------------------------------------

void TZDRDataSet::Disconnect() { Close(); }

void TZDRDataSet::CheckDatabaseSession() {
  if (FSessionName.empty() || FDatabaseName.empty()) return;
  TZDRSession* session = Sessions().FindSession(FSessionName);
  if (session == nullptr) return;
  if (session->DoFindDatabase(FDatabaseName, FInMemory, this, FTemporary) != nullptr) return;
  TZDRDatabase* other = DefaultSession()->DoFindDatabase(FDatabaseName, FInMemory, this, FTemporary);
  if (other != nullptr) other->OpenSession(true);
}

TZDRDatabase* TZDRDataSet::OpenDatabase() {
  TZDRSession* session = Sessions().GetSession(FSessionName);
  return session->OpenDatabase(FDatabaseName, FInMemory, Owner(), FTemporary);
}

void TZDRDataSet::SetDBFlag(Integer Flag, bool Value) {
  if (Flag < 0 || Flag > 15) return;
  const Word bit = static_cast<Word>(1u << Flag);
  if (Value) {
    if ((FDBFlags & bit) != 0) return;
    if (FDBFlags == 0) {
      CheckDatabaseSession();
      TZDRDatabase* database = nullptr;
      try {
        database = OpenDatabase();
      } catch (const EZDRException& e) {
        // A session name that no session has is the caller's error and
        // keeps its own code; any failure of the open itself reads as 11245.
        if (e.NativeError == 20002) throw;
        database = nullptr;
      } catch (const Exception&) {
        database = nullptr;
      }
      if (database == nullptr)
        throw EZDRException::CreateFmt(11245, "Cannot open database '%s'", FDatabaseName);
      FDatabase = database;
      database->AddDataSet(this);
    }
    FDBFlags |= bit;
    return;
  }
  if ((FDBFlags & bit) == 0) return;
  FDBFlags &= static_cast<Word>(~bit);
  if (FDBFlags != 0 || FDatabase == nullptr) return;
  TZDRDatabase* database = FDatabase;
  FDatabase = nullptr;
  database->RemoveDataSet(this);
  database->Session()->CloseDatabase(database);
}

// ---- opening and closing ----------------------------------------------------------

std::unique_ptr<TZDRCursor> TZDRDataSet::CreateCursor() { return nullptr; }

void TZDRDataSet::DestroyCursor() {
  if (FCursor == nullptr) return;
  std::unique_ptr<TZDRCursor> cursor = std::move(FCursor);
  cursor->DataSet = nullptr;
  cursor->OnCursorChanged = nullptr;
  cursor->OnRecordBufferChanged = nullptr;
  cursor->OnFilterDropped = nullptr;
  cursor->FilterCallback = nullptr;
  // The framework's buffers are freed by now; the cursor must not write
  // into one of them while it closes.
  cursor->CurrentRecordBuffer = nullptr;
  cursor->OldBuffer = nullptr;
  if (FKeepingCursor) {
    // Reopened on the same cursor: it stays open with its projection.
    FKeptCursor = std::move(cursor);
    return;
  }
  ReleaseCursor(std::move(cursor));
}

void TZDRDataSet::ReleaseCursor(std::unique_ptr<TZDRCursor> Cursor) {
  Cursor->KeepProjection = false;
  Cursor->CloseTable();
}

void TZDRDataSet::SetActive(bool Value) {
  // Closing while a record is edited drops the edit first, without the
  // cancel events: the record is given up with the buffers.
  if (!Value && Active() && (State() == dsEdit || State() == dsInsert) && FCursor != nullptr) {
    try {
      InternalCancel();
    } catch (...) {
    }
  }
  TDataSet::SetActive(Value);
}

void TZDRDataSet::OpenCursor(bool InfoQuery) {
  FCursorPositioned = false;
  bool opening = false;
  SetDBFlag(dbfOpened, true);
  try {
    // A read-only database makes the dataset read-only, never the reverse.
    if (FDatabase != nullptr && FDatabase->ReadOnly()) FReadOnly = true;
    if (FKeptCursor != nullptr)
      FCursor = std::move(FKeptCursor);
    else if (FCursor == nullptr)
      FCursor = CreateCursor();
    if (FCursor == nullptr) throw EZDRException::CreateFmt(20001, "Error creating table handle");
    opening = !InfoQuery;
    TDataSet::OpenCursor(InfoQuery);
  } catch (...) {
    // The record and key buffers came from the cursor and go back to it
    // before it goes (a first read of a damaged table fails after they were
    // taken); the framework's own clean-up finds no cursor any more.
    if (opening && FCursor != nullptr) {
      try {
        TDataSet::CloseCursor();
      } catch (...) {
      }
    }
    DestroyCursor();
    if (!FKeepingCursor) SetDBFlag(dbfOpened, false);
    throw;
  }
}

void TZDRDataSet::CloseCursor() {
  FCursorPositioned = false;
  // The framework's record buffers of a query run again have the same size
  // at the next open: the close sets a few aside.
  FSettingAsideRecordBuffers = true;
  try {
    TDataSet::CloseCursor();
    FSettingAsideRecordBuffers = false;
  } catch (...) {
    FSettingAsideRecordBuffers = false;
    DestroyCursor();
    if (!FKeepingCursor) SetDBFlag(dbfOpened, false);
    throw;
  }
  DestroyCursor();
  if (!FKeepingCursor) SetDBFlag(dbfOpened, false);
  FAdvFieldDefs->Clear();
  FEngineIndexDefs->Clear();
}

void TZDRDataSet::InternalOpen() {
  if (FCursor == nullptr) return;
  SetBookmarkSize(7);
  try {
    FieldDefs().SetUpdated(false);
    FieldDefs().Update();
    GetIndexInfo();
    FreeSavedRecord();
    if (DefaultFields()) CreateFields();
    BindFields(true);
    FCursor->DataSet = this;
    FCursor->OnFilterDropped = [this] {
      // The cursor's reset dropped the filter expression: it comes back.
      if (Filtered() && FCursor != nullptr) ActivateFilters();
    };
  } catch (...) {
    DestroyCursor();
    throw;
  }
  const Int64 wanted = static_cast<Int64>(FCursor->DataEnd) + ExtraSize + CalcFieldsSize();
  if (wanted > 0x7FFFFFFF) throw EZDRException::CreateFmt(10052, "Record size overflow");
  if (wanted > FCursor->RecordBufferSize) FCursor->RecordBufferSize = static_cast<Integer>(wanted);
  if (Filtered()) ActivateFilters();
  AllocKeyBuffers();
  AfterCursorOpen();
  FRecordReady = false;
  FCursor->SetToBegin();
}

void TZDRDataSet::InternalClose() {
  FreeEventValues();
  if (FCursor != nullptr) {
    FreeSavedRecord();
    StashKeyBuffers();
  }
  BindFields(false);
  if (DefaultFields()) DestroyFields();
  FIndexFieldMap.clear();
  FKeySize = 0;
  DestroyCursor();
}

void TZDRDataSet::InternalInitFieldDefs() { InitDefsFromCursor(RequireCursor(10041)); }

void TZDRDataSet::InitDefsFromCursor(TZDRCursor& Cursor) {
  const TZDRFieldDefs& visible = Cursor.ProjectionDefs ? *Cursor.ProjectionDefs : *Cursor.FieldDefs;
  const TZDRFieldDefs& table = Cursor.FieldDefs ? *Cursor.FieldDefs : visible;
  TZDRConstraintDefs noConstraints;
  const TZDRConstraintDefs& constraints = Cursor.ConstraintDefs ? *Cursor.ConstraintDefs : noConstraints;
  // A query run again usually shows the columns of its last run: the
  // framework's definitions built then stay when the cursor's fields are the
  // same, no constraint speaks of them and nobody changed the definitions
  // since (ChangeCount). Anything else builds them anew as at a first open.
  const bool sameFields = FFieldDefsBuilt && FieldDefs().ChangeCount() == FFieldDefsChangeCount &&
                          constraints.Count() == 0 && FConstraintDefs->Count() == 0 &&
                          FEngineFieldDefs->SameDefinitions(visible);
  if (!sameFields) {
    FFieldDefsBuilt = false;
    FEngineFieldDefs->Assign(visible);
    {
      TDefCollection::TInternalUpdate update(FieldDefs());
      EngineDefsToFieldDefs(*FEngineFieldDefs, constraints, FieldDefs());
    }
  }
  // The engine's definitions of the last open, put aside at its close, serve
  // again when they are what the cursor's columns give without constraints.
  bool advKept = constraints.Count() == 0 && FAdvFieldDefs->TakeBackCleared();
  // Taken back and reached by nobody since the last open ended: they are
  // what they were then, definition for definition.
  const bool advAsLeft = advKept && !FAdvFieldDefs->Reached();
  if (!advKept || !AdvFieldDefsHoldEngineDefs(visible, *FAdvFieldDefs)) {
    EngineDefsToAdvFieldDefs(visible, table, constraints, *FAdvFieldDefs);
    advKept = false;
  }
  InitIndexDefsFromCursor(Cursor);
  ConstraintsToForeignKeyDefs(constraints, *FForeignKeyDefs, true);
  FConstraintDefs->Assign(constraints);
  // The restructure copy was made equal to the definitions at the last open;
  // when neither list was reached since, it still is. Otherwise it is
  // compared, and a copy made anew counts as unreached (the definitions an
  // assignment replaces are gone).
  if (!advKept || !advAsLeft || FRestructureAdvFieldDefs->Reached()) {
    if (!FRestructureAdvFieldDefs->SameAs(*FAdvFieldDefs)) {
      FRestructureAdvFieldDefs->Assign(*FAdvFieldDefs);
      FRestructureAdvFieldDefs->MarkUnreached();
    }
  }
  FRestructureForeignKeyDefs->Assign(*FForeignKeyDefs);
  FieldDefs().SetUpdated(true);
  FFieldDefsChangeCount = FieldDefs().ChangeCount();
  FFieldDefsBuilt = true;
  CreateEventValues();
  FAdvFieldDefs->MarkUnreached();
}

void TZDRDataSet::InitIndexDefsFromCursor(TZDRCursor& Cursor) {
  if (TZDRIndexDefs* indexes = Cursor.GetIndexDefs())
    FEngineIndexDefs->Assign(*indexes);
  else
    FEngineIndexDefs->Clear();
  {
    TDefCollection::TInternalUpdate update(*FIndexDefs);
    EngineIndexDefsToIndexDefs(*FEngineIndexDefs, *FIndexDefs);
  }
  CopyIndexDefs(*FIndexDefs, *FRestructureIndexDefs);
  FIndexDefs->SetUpdated(true);
}

void TZDRDataSet::CopyDefsFrom(const TZDRDataSet& Table) {
  FAdvFieldDefs->Assign(*Table.FAdvFieldDefs);
  CopyIndexDefs(*Table.FIndexDefs, *FIndexDefs);
  FForeignKeyDefs->Assign(*Table.FForeignKeyDefs);
}

void TZDRDataSet::ClearDefs() {
  FieldDefs().Clear();
  FAdvFieldDefs->Clear();
  FIndexDefs->Clear();
  FEngineIndexDefs->Clear();
  FForeignKeyDefs->Clear();
}

void TZDRDataSet::CopyIndexDefs(const TIndexDefs& Source, TIndexDefs& Dest) {
  Dest.Assign(&Source);
  for (Integer i = 0; i < Source.Count() && i < Dest.Count(); ++i) {
    if (!Source[i]->CaseInsFields().empty()) Dest[i]->SetCaseInsFields(Source[i]->CaseInsFields());
    if (!Source[i]->DescFields().empty()) Dest[i]->SetDescFields(Source[i]->DescFields());
  }
}

void TZDRDataSet::FindIndexByFields(const TZDRWideStringList* FieldNames, const TZDRWideStringList* Options,
                                    WideString& IndexName, const TZDRWideStringList* CaseOptions) {
  RequireCursor(11382).FindIndexForFields(FieldNames, Options, CaseOptions, IndexName);
}

void TZDRDataSet::InternalHandleException() {}

// ---- records --------------------------------------------------------------------

void TZDRDataSet::RaiseNoCursor(Integer Code) { throw NilPointer(Code); }

Integer TZDRDataSet::DataEnd() const { return FCursor->DataEnd; }

// Runs Probe with the cursor on a scratch record buffer; the cursor's
// position and record buffer come back afterwards, also on failure.
template <class TProbe>
void TZDRDataSet::Probing(TZDRCursor& Cursor, bool ScratchBuffer, TProbe&& Probe) {
  void* position = Cursor.SavePosition();
  Byte* saved = Cursor.CurrentRecordBuffer;
  Byte* scratch = ScratchBuffer ? Cursor.AllocRecordBuffer() : nullptr;
  auto restore = [&] {
    Cursor.CurrentRecordBuffer = saved;
    Cursor.RestorePosition(position);
    Cursor.FreePosition(position);
    Cursor.FreeRecordBuffer(scratch);
  };
  try {
    if (scratch != nullptr) Cursor.CurrentRecordBuffer = scratch;
    Probe();
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

TGetResult TZDRDataSet::GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) {
  TZDRCursor& cursor = RequireCursor(10041);
  const Byte mode = GetMode == gmCurrent ? 0 : GetMode == gmNext ? 1 : 2;
  bool copied = false;
  if (FRecordReady && mode == 0 && cursor.CurrentRecordBuffer != nullptr && cursor.CurrentRecordBuffer != Buffer) {
    std::memcpy(Buffer, cursor.CurrentRecordBuffer, GetRecordSize());
    copied = true;
  }
  cursor.CurrentRecordBuffer = Buffer;
  // The cursor is shared by every buffer of the window: before moving it
  // must stand on the record the framework shows.
  if (BufferCount() > 1 && !FCursorPositioned && !copied && !cursor.Bof && !cursor.Eof && Active()) {
    const Integer current = CurrentRecord();
    if (current >= 0 && current < BufferedCount()) {
      TRecordBuffer shown = Buffers(current);
      if (shown != nullptr && shown != Buffer) cursor.CurrentRecordID = ReadRecordID(shown + DataEnd());
    }
  }
  Integer result = ZDRGetResult::grOK;
  // Why the cursor could not read (a table lock that timed out, a damaged
  // page): a checked read raises it, so the caller learns the cause with its
  // code, table and mode rather than the bare "Cannot retreive record".
  std::exception_ptr failure;
  if (copied) {
    cursor.StoreRecordId(false);
  } else {
    try {
      result = cursor.GetRecord(mode);
    } catch (...) {
      RethrowFilterError();
      failure = std::current_exception();
      result = ZDRGetResult::grError;
    }
  }
  FRecordReady = false;
  FCursorPositioned = false;
  switch (result) {
    case ZDRGetResult::grOK:
      ClearCalcFields(Buffer);
      GetCalcFields(Buffer);
      return TGetResult::grOK;
    case ZDRGetResult::grBOF: return TGetResult::grBOF;
    case ZDRGetResult::grEOF: return TGetResult::grEOF;
    default:
      if (DoCheck && failure) std::rethrow_exception(failure);
      if (DoCheck) throw EZDRException::CreateFmt(10026, "Cannot retreive record");
      return TGetResult::grError;
  }
}

void TZDRDataSet::InternalFirst() { RequireCursor(10044).SetToBegin(); }

void TZDRDataSet::InternalLast() { RequireCursor(10045).SetToEnd(); }

void TZDRDataSet::InternalRefresh() {
  FCursorPositioned = false;
  FRecordReady = false;
  if (FCursor == nullptr) return;
  FCursor->Reset();
}

Integer TZDRDataSet::GetRecordCount() {
  if (!Active() || FCursor == nullptr) return 0;
  try {
    return static_cast<Integer>(FCursor->GetRecordCount());
  } catch (const std::exception&) {
    // A failing filter handler still reaches the caller; the count is 0.
    RethrowFilterError();
    return 0;
  }
}

Integer TZDRDataSet::GetRecNo() {
  TZDRCursor& cursor = RequireCursor(10043);
  if (State() == dsInsert) return -1;
  TRecordBuffer buffer = State() == dsCalcFields ? CalcBuffer() : ActiveBuffer();
  if (buffer == nullptr || IsEmpty()) return -1;
  const TZDRRecordID id = ReadRecordID(buffer + DataEnd());
  if (id.PageNo == -1) return -1;
  Integer result = -1;
  Probing(cursor, false, [&] {
    cursor.CurrentRecordID = id;
    cursor.Bof = cursor.Eof = false;
    try {
      result = static_cast<Integer>(cursor.GetRecNo());
    } catch (const std::exception&) {
      RethrowFilterError();
      result = -1;
    }
  });
  return result;
}

void TZDRDataSet::SetRecNo(Integer Value) {
  TZDRCursor& cursor = RequireCursor(10042);
  if (Value < 1) throw EZDRException::CreateFmt(11622, "Invalid value = %d for SetRecNo", Value);
  CheckBrowseMode();
  if (Value == RecNo()) return;
  DoBeforeScroll();
  cursor.SetRecNo(Value);
  Resync({rmCenter});
  DoAfterScroll();
}

bool TZDRDataSet::GetCurrentRecord(TRecordBuffer Buffer) {
  if (IsEmpty() || FCursor == nullptr || ActiveBuffer() == nullptr) return false;
  UpdateCursorPos();
  std::memcpy(Buffer, ActiveBuffer(), GetRecordSize());
  return true;
}

TRecordBuffer TZDRDataSet::AllocRecordBuffer() {
  TZDRCursor& cursor = RequireCursor(10052);
  // A buffer the last close set aside (zero-filled then, as a new one is)
  // serves when it has this cursor's size. The cursor's own spare buffer,
  // which its first buffer makes, must exist already.
  if (FSpareRecordBufferCount > 0 && FSpareRecordBufferSize == cursor.RecordBufferSize &&
      cursor.SpareRecordBuffer != nullptr) {
    TRecordBuffer buffer = FSpareRecordBuffers[--FSpareRecordBufferCount];
    FSpareRecordBuffers[FSpareRecordBufferCount] = nullptr;
    return buffer;
  }
  FreeSpareRecordBuffers();
  return cursor.AllocRecordBuffer();
}

void TZDRDataSet::FreeRecordBuffer(TRecordBuffer& Buffer) {
  TZDRCursor& cursor = RequireCursor(10053);
  if (cursor.CurrentRecordBuffer == Buffer) cursor.CurrentRecordBuffer = nullptr;
  TZDRMemoryManager* memory = FSettingAsideRecordBuffers && Buffer != nullptr ? ZDRMemoryManager() : nullptr;
  if (memory != nullptr && FSpareRecordBufferCount < SpareRecordBufferSlots) {
    // The buffer's own size: the cursor's may have grown since it was made.
    const Int64 size = memory->GetBlockSize(Buffer);
    if (size > 0 && size <= 0x7FFFFFFF && (FSpareRecordBufferCount == 0 || FSpareRecordBufferSize == size)) {
      // No record stays behind in memory while the dataset is closed.
      std::memset(Buffer, 0, static_cast<size_t>(size));
      FSpareRecordBufferSize = static_cast<Integer>(size);
      FSpareRecordBuffers[FSpareRecordBufferCount++] = Buffer;
      Buffer = nullptr;
      return;
    }
  }
  cursor.FreeRecordBuffer(Buffer);
  Buffer = nullptr;
}

void TZDRDataSet::FreeSpareRecordBuffers() noexcept {
  // Blocks of the engine's memory manager, as the key buffers set aside.
  TZDRMemoryManager* memory = ZDRMemoryManager();
  for (Integer i = 0; i < FSpareRecordBufferCount; ++i) {
    if (memory != nullptr) memory->FreeMem(FSpareRecordBuffers[i]);
    FSpareRecordBuffers[i] = nullptr;
  }
  FSpareRecordBufferCount = 0;
  FSpareRecordBufferSize = 0;
}

void TZDRDataSet::InternalInitRecord(TRecordBuffer Buffer) {
  TZDRCursor& cursor = RequireCursor(10054);
  cursor.InitRecordBuffer(Buffer, true);
  WriteRecordID(TZDRRecordID{-1, 0xFFFF}, Buffer + DataEnd());
}

void TZDRDataSet::InitRecord(TRecordBuffer Buffer) {
  TDataSet::InitRecord(Buffer);
  SetBookmarkFlag(Buffer, bfInserted);
}

Word TZDRDataSet::GetRecordSize() {
  const Integer size = RequireCursor(10055).DataEnd + ExtraSize;
  if (size >= 65536) throw EZDRException::CreateFmt(10055, "Record size %d is too large", size);
  return static_cast<Word>(size);
}

void TZDRDataSet::ClearCalcFields(TRecordBuffer Buffer) {
  RequireCursor(10039);
  if (CalcFieldsSize() > 0) std::memset(Buffer + DataEnd() + ExtraSize, 0, static_cast<size_t>(CalcFieldsSize()));
}

// ---- bookmarks --------------------------------------------------------------------

void TZDRDataSet::GetBookmarkData(TRecordBuffer Buffer, void* Data) {
  if (Buffer == nullptr) throw NilPointer(10034);
  if (Data == nullptr) throw NilPointer(10035);
  RequireCursor(10036);
  std::memcpy(Data, Buffer + DataEnd(), RecordIDSize);
}

void TZDRDataSet::SetBookmarkData(TRecordBuffer Buffer, const void* Data) {
  if (Buffer == nullptr || Data == nullptr) throw NilPointer(10058);
  RequireCursor(10061);
  std::memcpy(Buffer + DataEnd(), Data, RecordIDSize);
}

TBookmarkFlag TZDRDataSet::GetBookmarkFlag(TRecordBuffer Buffer) {
  if (Buffer == nullptr) throw NilPointer(10059);
  RequireCursor(10060);
  return static_cast<TBookmarkFlag>(Buffer[DataEnd() + BookmarkFlagOffset]);
}

void TZDRDataSet::SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) {
  RequireCursor(10057);
  if (Buffer == nullptr) throw NilPointer(10057);
  Buffer[DataEnd() + BookmarkFlagOffset] = static_cast<Byte>(Value);
}

void TZDRDataSet::InternalGotoBookmark(const void* Bookmark) {
  if (Bookmark == nullptr) throw NilPointer(10037);
  TZDRCursor& cursor = RequireCursor(10038);
  cursor.CurrentRecordID = ReadRecordID(static_cast<const Byte*>(Bookmark));
  cursor.Bof = cursor.Eof = false;
}

void TZDRDataSet::InternalSetToRecord(TRecordBuffer Buffer) {
  TZDRCursor& cursor = RequireCursor(10046);
  if (Buffer == nullptr) throw NilPointer(10047);
  InternalGotoBookmark(Buffer + DataEnd());
  (void)cursor;
}

bool TZDRDataSet::BookmarkValid(const Byte* Bookmark) {
  TZDRCursor& cursor = RequireCursor(10064);
  if (Bookmark == nullptr) return false;
  bool valid = false;
  Probing(cursor, true, [&] {
    cursor.CurrentRecordID = ReadRecordID(Bookmark);
    cursor.Bof = cursor.Eof = false;
    try {
      valid = cursor.IsCurrentRecordValid();
    } catch (const Exception&) {
      valid = false;
    }
  });
  return valid;
}

Integer TZDRDataSet::CompareBookmarks(const Byte* Bookmark1, const Byte* Bookmark2) {
  TZDRCursor& cursor = RequireCursor(10063);
  if (Bookmark1 == nullptr && Bookmark2 == nullptr) return 0;
  if (Bookmark2 == nullptr) return -1;
  if (Bookmark1 == nullptr) return 1;
  Int64 numbers[2] = {-1, -1};
  Probing(cursor, true, [&] {
    const Byte* marks[2] = {Bookmark1, Bookmark2};
    for (Integer i = 0; i < 2; ++i) {
      cursor.Bof = cursor.Eof = false;
      cursor.CurrentRecordID = ReadRecordID(marks[i]);
      if (cursor.IsCurrentRecordValid()) numbers[i] = cursor.GetRecNo();
    }
  });
  if (numbers[0] == numbers[1]) return 0;
  return numbers[0] > numbers[1] ? 1 : -1;
}

