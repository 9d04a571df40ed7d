/*
 * Implements a dataset as a small window of record buffers over a cursor that the descendant moves
 * through its overrides. Navigation either shifts the active index inside the window or reads one
 * more record into a spare buffer and rotates the buffer pointers, so record contents are not
 * copied. Edits happen in the active buffer under an editing state, and after a post, cancel or
 * delete Resync rebuilds the window around the cursor. Changes go through DataEvent to the data
 * sources, whose links in turn decide how large the window is. Fields made from definitions are
 * bound to places in the record and can be set aside for the next open.
 */
#include "platform/db/DataSet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/db/DBConsts.h"
#include "platform/db/DataSource.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/FieldDefs.h"
#include "platform/db/Fields.h"
#include "platform/db/ScratchBuffer.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Unicode.h"

using namespace DBConsts;

namespace {
// Days from 1 January 0001 to 30 December 1899, plus one: the native forms of
// dates count from the first day of year 1.
constexpr Double kDateDelta = 693594.0;
constexpr Double kMSecsPerDay = 86400000.0;
}  // namespace

TDataSet::TDataSet(TComponent* AOwner)
    : TComponent(AOwner),
      FFields(std::make_unique<TFields>(this)),
      FFieldDefs(std::make_unique<TFieldDefs>(this)) {}

TDataSet::~TDataSet() {
  // Marks the component as being destroyed before anything else: RemoveDataSource then leaves the
  // buffers alone, and DestroyFields deletes fields instead of setting them aside.
  Destroying();
  // The descendant has closed the dataset; whatever it left allocated can no
  // longer be freed through its overrides.
  FBuffers.clear();
  // The sources let go without calling back: the descendant is gone.
  while (!FDataSources.empty()) {
    // Taken off the list before it is told, so the loop gets shorter without relying on the source
    // to remove itself.
    TDataSource* source = FDataSources.back();
    FDataSources.pop_back();
    source->DataSetGone();
  }
  // The order matters. DestroyFields deletes the listed fields and forgets the records of made
  // fields unless those are set aside, so DropKeptFields afterwards deletes only fields that are
  // in no list.
  DestroyFields();
  DropKeptFields();
}

// ---- Opening and closing ---------------------------------------------------

void TDataSet::SetActive(bool Value) {
  if (Value == Active()) return;
  if (Value) {
    DoBeforeOpen();
    try {
      OpenCursor(false);
    } catch (...) {
      // Undoes whatever part of the opening was done. A second failure while closing is swallowed,
      // so the caller gets the error that stopped the opening.
      try {
        CloseCursor();
      } catch (...) {
      }
      throw;
    }
    SetState(dsBrowse);
    DoAfterOpen();
    if (!IsEmpty()) DoAfterScroll();
  } else {
    const bool destroying = ComponentState().Contains(csDestroying);
    if (!destroying) DoBeforeClose();
    // The state changes first, so the sources hear of the closing while the buffers still exist;
    // CloseCursor frees them afterwards.
    SetState(dsInactive);
    CloseCursor();
    if (!destroying) DoAfterClose();
  }
}

void TDataSet::OpenCursor(bool InfoQuery) {
  // A query for definitions stops here: no buffers are allocated and no record is read.
  if (InfoQuery) {
    TFieldDefs::TInternalUpdate guard(*FFieldDefs);
    InternalInitFieldDefs();
    return;
  }
  // Noted before InternalOpen, which may add fields of its own; afterwards an empty list could no
  // longer be told apart.
  FDefaultFields = FFields->Count() == 0;
  InternalOpen();
  // Zero makes SetBufferCount see a difference and allocate the buffers. With the count of an
  // earlier opening it would return early and leave the list empty.
  FBufferCount = 0;
  UpdateBufferCount();
  ClearBuffers();
  FBOF = true;
  GetNextRecords();
  // The window now starts at the first record, so the beginning flag stays set; the end flag is
  // set only if nothing could be read.
  FEOF = FRecordCount == 0;
}

void TDataSet::CloseCursor() {
  // The buffers go back through FreeRecordBuffer before InternalClose, while the descendant still
  // has its cursor.
  SetBufListSize(0);
  ClearBuffers();
  FBufferCount = 0;
  InternalClose();
  FDefaultFields = false;
}

void TDataSet::InitFieldDefs() {
  TFieldDefs::TInternalUpdate guard(*FFieldDefs);
  if (IsCursorOpen()) {
    InternalInitFieldDefs();
  } else {
    // A closed dataset is opened just far enough to learn its definitions and closed again on both
    // the good and the failing path, without the open and close events.
    try {
      OpenCursor(true);
    } catch (...) {
      try {
        CloseCursor();
      } catch (...) {
      }
      throw;
    }
    CloseCursor();
  }
}

void TDataSet::UpdateIndexDefs() {}

void TDataSet::DefChanged(TObject*) {}

// ---- Buffers ---------------------------------------------------------------

void TDataSet::SetBufListSize(Integer Value) {
  // Value buffers: the window and the scratch one.
  Integer have = static_cast<Integer>(FBuffers.size());
  if (Value > have) {
    FBuffers.reserve(static_cast<std::size_t>(Value));
    while (static_cast<Integer>(FBuffers.size()) < Value) {
      // The slot is added empty first. If the allocation throws, the list holds a null pointer,
      // which the shrinking branch skips, and no buffer is lost.
      FBuffers.push_back(nullptr);
      FBuffers.back() = AllocRecordBuffer();
    }
  } else {
    while (static_cast<Integer>(FBuffers.size()) > Value) {
      TRecordBuffer buffer = FBuffers.back();
      FBuffers.pop_back();
      if (buffer != nullptr) FreeRecordBuffer(buffer);
    }
  }
}

void TDataSet::UpdateBufferCount() {
  if (!IsCursorOpen()) return;
  // The window follows the most demanding link: links wanting 1, 10 and 5 records give a window of
  // 10 and, with the scratch one, 11 buffers. Without links it holds one record.
  Integer count = 1;
  for (TDataSource* source : FDataSources)
    for (TDataLink* link : source->FDataLinks) count = std::max(count, link->BufferCount());
  SetBufferCount(count);
}

void TDataSet::SetBufferCount(Integer Value) {
  if (Value < 1) Value = 1;
  if (Value == FBufferCount) return;
  if (Value > FBufferCount) {
    SetBufListSize(Value + 1);
    // The scratch buffer is the one past the records; the new ones lie beyond.
    FBufferCount = Value;
    // In browse state the added room is filled at once, first with records after the window and,
    // where the data ends, with records before it. In other states reading would move the cursor
    // under an edit.
    if (FState == dsBrowse) {
      GetNextRecords();
      GetPriorRecords();
    }
    UpdateLinkRanges();
    return;
  }
  // Shrinking keeps the active record: records before it drop out first.
  Integer dropFront = std::max(0, FActiveRecord - (Value - 1));
  // For a window going from 10 to 4 records with record 7 active, 7 - 3 = 4 records leave the
  // front. The active index becomes 3, the record count 6, and the next step cuts that to 4. The
  // rotation moves the dropped buffers to the back, where SetBufListSize frees them.
  if (dropFront > 0) {
    std::rotate(FBuffers.begin(), FBuffers.begin() + dropFront, FBuffers.end());
    FActiveRecord -= dropFront;
    FRecordCount -= dropFront;
  }
  if (FRecordCount > Value) FRecordCount = Value;
  // The remembered index no longer matches the rotated buffers; -1 makes the next SetCurrentRecord
  // position the cursor again.
  FCurrentRecord = -1;
  FBufferCount = Value;
  SetBufListSize(Value + 1);
  UpdateLinkRanges();
}

// The window moved under the links' views: each view again holds the active
// record (without telling the links, whose records did not change).
void TDataSet::UpdateLinkRanges() {
  for (TDataSource* source : FDataSources)
    for (TDataLink* link : source->FDataLinks)
      if (link->Active()) link->UpdateRange();
}

// An empty window stands at both ends.
void TDataSet::ClearBuffers() noexcept {
  // Resets the counters alone. The buffers stay allocated, and their contents count as no record
  // until FRecordCount grows over them.
  FRecordCount = 0;
  FActiveRecord = 0;
  FCurrentRecord = -1;
  FBOF = true;
  FEOF = true;
}

TRecordBuffer TDataSet::TempBuffer() const noexcept {
  if (FBuffers.empty()) return nullptr;
  // The slot just past the records is the scratch one. It exists because the list holds one buffer
  // more than the window and FRecordCount does not exceed FBufferCount.
  return FBuffers[static_cast<std::size_t>(FRecordCount)];
}

TRecordBuffer TDataSet::Buffers(Integer Index) const {
  if (Index < 0 || Index >= static_cast<Integer>(FBuffers.size()))
    throw EListError(Format("List index out of bounds (%d)", {Index}));
  return FBuffers[static_cast<std::size_t>(Index)];
}

void TDataSet::SetActiveRecordIndex(Integer Value) {
  if (Value >= 0 && Value < FRecordCount) FActiveRecord = Value;
}

void TDataSet::SetCurrentRecord(Integer Index) {
  // FCurrentRecord remembers which buffer the descendant's cursor stands on, so a repeated request
  // costs nothing. It must be reset whenever the cursor moves by other means.
  if (FCurrentRecord == Index) return;
  TRecordBuffer buffer = FBuffers[static_cast<std::size_t>(Index)];
  // The flag tells how to reach the place. A new record in a filled dataset carries its
  // neighbour's bookmark and is found like a stored one; a record inserted into an empty dataset
  // or appended has no such place, so the cursor goes to the first or last position.
  switch (GetBookmarkFlag(buffer)) {
    case bfCurrent:
    case bfInserted:
      InternalSetToRecord(buffer);
      break;
    case bfBOF:
      InternalFirst();
      break;
    case bfEOF:
      InternalLast();
      break;
  }
  // Set only after the move succeeded; if an override throws, the old index stays and the next
  // call tries again.
  FCurrentRecord = Index;
}

void TDataSet::UpdateCursorPos() {
  if (FRecordCount > 0) SetCurrentRecord(FActiveRecord);
}

bool TDataSet::GetNextRecord() {
  // Reading forward is relative to the cursor, so it must first stand on the window's last record;
  // otherwise the record fetched would not follow the window.
  if (FRecordCount > 0 && FCurrentRecord != FRecordCount - 1) SetCurrentRecord(FRecordCount - 1);
  TRecordBuffer scratch = FBuffers[static_cast<std::size_t>(FRecordCount)];
  if (GetRecord(scratch, gmNext, true) != TGetResult::grOK) {
    CursorPosChanged();
    return false;
  }
  // With room left, the scratch slot simply becomes the last record as the count grows over it. In
  // a full window of A, B, C, reading D rotates to B, C, D with A's buffer as the new scratch, and
  // an active index of 2 becomes 1 to stay on C.
  if (FRecordCount < FBufferCount) {
    ++FRecordCount;
  } else {
    // The window is full: the first record drops out into the scratch slot
    // (with a window of one record, the two buffers change places).
    if (FBuffers.size() == 2)
      std::swap(FBuffers[0], FBuffers[1]);
    else
      std::rotate(FBuffers.begin(), FBuffers.begin() + 1, FBuffers.end());
    if (FActiveRecord > 0) --FActiveRecord;
  }
  FCurrentRecord = FRecordCount - 1;
  return true;
}

bool TDataSet::GetPriorRecord() {
  // The mirror of GetNextRecord: the cursor must stand on the first record before the one ahead of
  // it is read.
  if (FRecordCount > 0 && FCurrentRecord != 0) SetCurrentRecord(0);
  TRecordBuffer scratch = FBuffers[static_cast<std::size_t>(FRecordCount)];
  if (GetRecord(scratch, gmPrior, true) != TGetResult::grOK) {
    CursorPosChanged();
    return false;
  }
  // The new record goes to the front; when the window is full the last one
  // drops out into the scratch slot.
  std::rotate(FBuffers.begin(), FBuffers.begin() + FRecordCount,
              FBuffers.begin() + FRecordCount + 1);
  const bool hadRecords = FRecordCount > 0;
  if (FRecordCount < FBufferCount) ++FRecordCount;
  // The old records moved back by one place and the active index follows them. In a full window of
  // A, B, C with C active, reading Z gives Z, A, B; C is gone, so the index is held at 2. In a
  // window that was empty the index stays 0.
  if (hadRecords) FActiveRecord = std::min(FActiveRecord + 1, FRecordCount - 1);
  FCurrentRecord = 0;
  return true;
}

Integer TDataSet::GetNextRecords() {
  Integer count = 0;
  while (FRecordCount < FBufferCount && GetNextRecord()) ++count;
  return count;
}

Integer TDataSet::GetPriorRecords() {
  Integer count = 0;
  while (FRecordCount < FBufferCount && GetPriorRecord()) ++count;
  return count;
}

// ---- Navigation ------------------------------------------------------------

void TDataSet::First() {
  CheckBrowseMode();
  DoBeforeScroll();
  // The window is emptied before the cursor moves. GetNextRecord then skips its repositioning and
  // reads from where InternalFirst left the cursor rather than from the old last record.
  ClearBuffers();
  try {
    InternalFirst();
    GetNextRecords();
  } catch (...) {
    // The records read before the failure stay in the window, so the flags are made to fit them
    // and the sources are told before the error goes on.
    FBOF = true;
    FEOF = FRecordCount == 0;
    DataEvent(deDataSetChange, 0);
    throw;
  }
  FBOF = true;
  FEOF = FRecordCount == 0;
  DataEvent(deDataSetChange, 0);
  DoAfterScroll();
}

void TDataSet::Last() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  try {
    InternalLast();
    // Reads backwards from the end, each record going to the front, so the window keeps the order
    // of the data.
    GetPriorRecords();
  } catch (...) {
    FEOF = true;
    FBOF = FRecordCount == 0;
    FActiveRecord = std::max(0, FRecordCount - 1);
    DataEvent(deDataSetChange, 0);
    throw;
  }
  FEOF = true;
  FBOF = FRecordCount == 0;
  // The last record read forward becomes the active one: with three records in a window of ten the
  // index is 2. An empty window gives 0, not -1.
  FActiveRecord = std::max(0, FRecordCount - 1);
  DataEvent(deDataSetChange, 0);
  DoAfterScroll();
}

// Returns the distance really moved, negative for backward moves, which is smaller than asked when
// an end is met. Within the window only the active index changes; past its edge one record is read
// per step.
Integer TDataSet::MoveBy(Integer Distance) {
  CheckBrowseMode();
  Integer result = 0;
  if ((Distance > 0 && !FEOF) || (Distance < 0 && !FBOF)) {
    DoBeforeScroll();
    // Both flags are cleared and set again only when a read fails. Arriving at the last record
    // therefore does not set the end flag; the attempt to go past it does, which is what lets a
    // loop until Eof see the last record.
    FBOF = false;
    FEOF = false;
    const Integer oldCount = FRecordCount;
    Integer scroll = 0;
    auto notify = [&] {
      // A changed record count means rows appeared, so the whole set is announced. Otherwise a
      // scroll event carries how far the rows shifted, 0 when only the active index moved.
      if (FRecordCount != oldCount)
        DataEvent(deDataSetChange, 0);
      else
        DataEvent(deDataSetScroll, scroll);
    };
    try {
      while (Distance > 0) {
        if (FActiveRecord < FRecordCount - 1) {
          ++FActiveRecord;
        } else {
          const bool full = FRecordCount == FBufferCount;
          if (!GetNextRecord()) {
            FEOF = true;
            break;
          }
          // Rows shift up only if the window was already full. With 5 of 5 records and the last
          // active, moving by 2 when just one more record exists gives a scroll of -1, sets the
          // end flag and returns 1.
          if (full) --scroll;
          FActiveRecord = FRecordCount - 1;
        }
        --Distance;
        ++result;
      }
      while (Distance < 0) {
        if (FActiveRecord > 0) {
          --FActiveRecord;
        } else {
          if (!GetPriorRecord()) {
            FBOF = true;
            break;
          }
          ++scroll;
          FActiveRecord = 0;
        }
        ++Distance;
        --result;
      }
    } catch (...) {
      // Steps already taken are not undone by an error, so the sources must hear of them before it
      // is passed on.
      notify();
      throw;
    }
    notify();
    DoAfterScroll();
  }
  return result;
}

void TDataSet::Resync(TResyncMode Mode) {
  TRecordBuffer scratch = TempBuffer();
  // Exact mode accepts only the record under the cursor and raises otherwise. The other mode also
  // takes the next record and then the prior one, so after a delete the window settles on a
  // neighbour; if all three fail, the dataset counts as empty.
  if (Mode.Contains(rmExact)) {
    CursorPosChanged();
    if (GetRecord(scratch, gmCurrent, true) != TGetResult::grOK) DatabaseError(SRecordNotFound, this);
  } else if (GetRecord(scratch, gmCurrent, false) != TGetResult::grOK &&
             GetRecord(scratch, gmNext, false) != TGetResult::grOK &&
             GetRecord(scratch, gmPrior, false) != TGetResult::grOK) {
    ClearBuffers();
    DataEvent(deDataSetChange, 0);
    return;
  }
  // How many records to place ahead of the found one: the middle for rmCenter, (10 - 1) / 2 = 4 in
  // a window of 10, otherwise as many as before, so the active row keeps its position on screen.
  Integer before = Mode.Contains(rmCenter) ? (FBufferCount - 1) / 2 : FActiveRecord;
  // The record just read sits in the scratch slot; swapping pointers makes it the window's single
  // record, and the window is rebuilt outward from it.
  std::swap(FBuffers[0], FBuffers[static_cast<std::size_t>(FRecordCount)]);
  FRecordCount = 1;
  FActiveRecord = 0;
  FCurrentRecord = 0;
  FBOF = false;
  FEOF = false;
  try {
    while (before > 0 && GetPriorRecord()) --before;
    // Fills the rest behind the record and, if the data ends early, adds more in front. With a
    // window of 10, 7 records in front and one behind, the second call adds one more in front and
    // the active index becomes 8.
    GetNextRecords();
    GetPriorRecords();
  } catch (...) {
    DataEvent(deDataSetChange, 0);
    throw;
  }
  DataEvent(deDataSetChange, 0);
}

void TDataSet::Refresh() {
  CheckBrowseMode();
  DoBeforeRefresh();
  // InternalRefresh and the Resync after it work from the cursor, which may stand elsewhere in the
  // window, so it is put on the active record first.
  UpdateCursorPos();
  InternalRefresh();
  Resync({});
  DoAfterRefresh();
}

void TDataSet::SetRecNo(Integer) {}

// ---- Editing ---------------------------------------------------------------

void TDataSet::CheckOperation(void (TDataSet::*Operation)(), const TDataSetErrorEvent& ErrorEvent) {
  // Repeats for as long as the handler answers daRetry, putting the cursor back on the active
  // record each time. Without a handler the action stays daFail and the original error goes on.
  // Errors that are not database errors bypass the handler.
  for (;;) {
    try {
      UpdateCursorPos();
      (this->*Operation)();
      return;
    } catch (EDatabaseError& e) {
      TDataAction action = daFail;
      if (ErrorEvent) ErrorEvent(this, e, action);
      if (action == daFail) throw;
      if (action == daAbort) throw EAbort(SOperationAborted);
    }
  }
}

void TDataSet::BeginInsertAppend() {
  CheckBrowseMode();
  CheckCanModify();
  // The handlers run before the window is touched, so one that throws to refuse the insert leaves
  // the dataset as it was.
  DoBeforeInsert();
  DoBeforeScroll();
}

void TDataSet::EndInsertAppend() {
  SetState(dsInsert);
  try {
    // Runs in insert state so that the handler can give fields their starting values.
    DoOnNewRecord();
  } catch (...) {
    // A failing handler must not leave a half-made record behind: the state returns to browse and
    // Resync rebuilds the window without the new slot.
    UpdateCursorPos();
    SetState(dsBrowse);
    Resync({});
    throw;
  }
  // Values set by the new-record handler do not count as changes, so leaving the record without
  // further input cancels it instead of posting it.
  FModified = false;
  DataEvent(deDataSetChange, 0);
  DoAfterInsert();
  DoAfterScroll();
}

void TDataSet::Insert() {
  BeginInsertAppend();
  // Taken before the rotation, which puts another buffer at the active index; the new record needs
  // its neighbour's bookmark as its place.
  TBookmark current = GetBookmark();
  // The scratch buffer opens a slot at the active record; in a full window
  // the last record drops out.
  std::rotate(FBuffers.begin() + FActiveRecord, FBuffers.begin() + FRecordCount,
              FBuffers.begin() + FRecordCount + 1);
  // Buffers from the active index on moved one place back, and the remembered cursor index
  // follows. In a full window of 3 an index of 2 becomes 3, which is the scratch slot, so it turns
  // into -1.
  if (FCurrentRecord >= FActiveRecord) {
    ++FCurrentRecord;
    if (FCurrentRecord >= FBufferCount) FCurrentRecord = -1;
  }
  TRecordBuffer buffer = ActiveBuffer();
  InitRecord(buffer);
  // In an empty dataset there is no neighbour to point at, so the flag sends the cursor to the
  // beginning instead.
  if (FRecordCount == 0)
    SetBookmarkFlag(buffer, bfBOF);
  else
    SetBookmarkData(buffer, BookmarkData(current));
  if (FRecordCount < FBufferCount) ++FRecordCount;
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::Append() {
  BeginInsertAppend();
  ClearBuffers();
  TRecordBuffer buffer = FBuffers[0];
  InitRecord(buffer);
  SetBookmarkFlag(buffer, bfEOF);
  FRecordCount = 1;
  FBOF = false;
  // The new record is the only one in the window and is flagged as standing past the end, so the
  // first backward read goes through InternalLast and then fetches the final stored records in
  // front of it.
  GetPriorRecords();
  // Filling the window moved the cursor backwards; it returns to the end before the descendant is
  // told of the insert, and the remembered index is given up.
  InternalLast();
  CursorPosChanged();
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::Edit() {
  if (FState == dsEdit || FState == dsInsert) return;
  // With no record to edit, editing turns into inserting one.
  if (FRecordCount == 0) {
    Insert();
    return;
  }
  CheckBrowseMode();
  CheckCanModify();
  DoBeforeEdit();
  // The state is still browse here, so if the descendant refuses the edit, nothing has to be
  // undone.
  CheckOperation(&TDataSet::InternalEdit, OnEditError);
  GetCalcFields(ActiveBuffer());
  SetState(dsEdit);
  DataEvent(deRecordChange, 0);
  DoAfterEdit();
}

void TDataSet::Post() {
  // Lets the links write their pending input into the fields first. It raises outside the editing
  // states; in set-key state it passes, and the next test then returns without storing anything.
  UpdateRecord();
  if (FState != dsEdit && FState != dsInsert) return;
  DataEvent(deCheckBrowseMode, 0);
  DoBeforePost();
  CheckOperation(&TDataSet::InternalPost, OnPostError);
  SetState(dsBrowse);
  // The stored record may now sort elsewhere or fall outside the set, so the window is read again
  // from where InternalPost left the cursor.
  Resync({});
  DoAfterPost();
}

void TDataSet::Cancel() {
  if (FState != dsEdit && FState != dsInsert) return;
  DataEvent(deCheckBrowseMode, 0);
  DoBeforeCancel();
  // Noted before the state changes. Giving up an insert lands on another record and so counts as a
  // scroll; giving up an edit stays on the same one.
  const bool scrolls = FState == dsInsert;
  if (scrolls) DoBeforeScroll();
  UpdateCursorPos();
  InternalCancel();
  SetState(dsBrowse);
  Resync({});
  DoAfterCancel();
  if (scrolls) DoAfterScroll();
}

void TDataSet::Delete() {
  CheckActive();
  // A record being inserted is not stored yet, so deleting it means cancelling it.
  if (FState == dsInsert || FState == dsSetKey) {
    Cancel();
    return;
  }
  if (FRecordCount == 0) DatabaseError(SDataSetEmpty, this);
  DataEvent(deCheckBrowseMode, 0);
  DoBeforeDelete();
  DoBeforeScroll();
  CheckOperation(&TDataSet::InternalDelete, OnDeleteError);
  SetState(dsBrowse);
  Resync({});
  DoAfterDelete();
  DoAfterScroll();
}

void TDataSet::AddRecord(const std::vector<Variant>& Values, bool Append) {
  if (Append)
    this->Append();
  else
    Insert();
  try {
    // Values beyond the number of fields are ignored, and fields beyond the values keep what the
    // new record gave them.
    const Integer count = std::min<Integer>(static_cast<Integer>(Values.size()), FieldCount());
    for (Integer i = 0; i < count; ++i) {
      const Variant& value = Values[static_cast<std::size_t>(i)];
      // An empty variant skips its field, keeping a default set by the new-record handler; a Null
      // variant is assigned.
      if (VarIsEmpty(value)) continue;
      FFields->Fields(i)->SetAsVariant(value);
    }
    UpdateRecord();
    DoBeforePost();
    // Stores through InternalAddRecord rather than Post, so OnPostError is not consulted: an error
    // cancels the insert and goes to the caller.
    InternalAddRecord(ActiveBuffer(), Append);
  } catch (...) {
    Cancel();
    throw;
  }
  SetState(dsBrowse);
  Resync({});
  DoAfterPost();
}

void TDataSet::InsertRecord(const std::vector<Variant>& Values) { AddRecord(Values, false); }

void TDataSet::AppendRecord(const std::vector<Variant>& Values) { AddRecord(Values, true); }

void TDataSet::EndEditForBrowse() {
  switch (FState) {
    case dsEdit:
    case dsInsert:
      // Must come before the test: input still held by a link reaches the fields, and marks the
      // record modified, only through this call. An untouched record is then cancelled, not
      // posted.
      UpdateRecord();
      if (FModified)
        Post();
      else
        Cancel();
      break;
    case dsSetKey:
      Post();
      break;
    default:
      break;
  }
}

void TDataSet::UpdateRecord() {
  if (FState != dsEdit && FState != dsInsert && FState != dsSetKey)
    DatabaseError(SNotEditing, this);
  DataEvent(deUpdateRecord, 0);
}

void TDataSet::ClearFields() {
  if (FState != dsEdit && FState != dsInsert && FState != dsSetKey)
    DatabaseError(SNotEditing, this);
  for (TField* field : *FFields)
    if (field->FieldKind() == fkData) field->Clear();
}

void TDataSet::InternalInsert() {}
void TDataSet::InternalEdit() {}
void TDataSet::InternalCancel() {}

bool TDataSet::GetCanModify() { return true; }
Integer TDataSet::GetRecordCount() { return -1; }
Integer TDataSet::GetRecNo() { return -1; }

void TDataSet::InitRecord(TRecordBuffer Buffer) {
  InternalInitRecord(Buffer);
  ClearCalcFields(Buffer);
  // A starting value: Append and an insert into an empty dataset replace it afterwards.
  SetBookmarkFlag(Buffer, bfInserted);
}

void TDataSet::ClearCalcFields(TRecordBuffer) {}

void TDataSet::DoOnNewRecord() {
  if (OnNewRecord) OnNewRecord(this);
}

// ---- State -----------------------------------------------------------------

void TDataSet::SetState(TDataSetState Value) {
  // Setting the same state again keeps the modified mark and sends no event; a real change clears
  // the mark.
  if (FState == Value) return;
  FState = Value;
  FModified = false;
  DataEvent(deUpdateState, 0);
}

// Switches the state without an event and without clearing the modified mark. The caller must give
// the returned state to RestoreState, also when an error occurs.
TDataSetState TDataSet::SetTempState(TDataSetState Value) {
  TDataSetState old = FState;
  FState = Value;
  return old;
}

void TDataSet::RestoreState(TDataSetState Value) { FState = Value; }

void TDataSet::RaiseClosed() const { DatabaseError(SDataSetClosed, this); }

void TDataSet::CheckInactive() const {
  if (Active()) DatabaseError(SDataSetOpen, this);
}

void TDataSet::CheckCanModify() {
  if (!GetCanModify()) DatabaseError(SDataSetReadOnly, this);
}

// ---- Bookmarks -------------------------------------------------------------

bool TDataSet::BookmarkAvailable() {
  // Only a stored record can be marked; a new record being inserted has no bookmark of its own,
  // and GetBookmark then answers with an empty one.
  return (FState == dsBrowse || FState == dsEdit || FState == dsInsert) && !IsEmpty() &&
         GetBookmarkFlag(ActiveBuffer()) == bfCurrent;
}

TBookmark TDataSet::GetBookmark() {
  TBookmark result;
  if (BookmarkAvailable() && FBookmarkSize > 0) {
    result.resize(static_cast<std::size_t>(FBookmarkSize));
    GetBookmarkData(ActiveBuffer(), result.data());
  }
  return result;
}

void TDataSet::GotoBookmark(const TBookmark& Bookmark) {
  if (Bookmark.empty()) return;
  CheckBrowseMode();
  DoBeforeScroll();
  InternalGotoBookmark(Bookmark.data());
  // Exact, so a bookmark whose record is gone raises an error instead of landing on a neighbour.
  Resync({rmExact, rmCenter});
  DoAfterScroll();
}

bool TDataSet::BookmarkValid(const Byte*) { return false; }

Integer TDataSet::CompareBookmarks(const Byte*, const Byte*) { return 0; }

// ---- Fields ----------------------------------------------------------------

Integer TDataSet::FieldCount() const { return FFields->Count(); }

TField* TDataSet::FieldByName(const AnsiString& FieldName) const {
  return FFields->FieldByName(FieldName);
}

TField* TDataSet::FindField(const AnsiString& FieldName) const {
  return FFields->FindField(FieldName);
}

TField* TDataSet::FieldByNumber(Integer FieldNo) const { return FFields->FieldByNumber(FieldNo); }

void TDataSet::GetFieldList(std::vector<TField*>& List, const AnsiString& FieldNames) const {
  // Positions count from 1, and ExtractFieldName moves pos past each name. Fields are added to
  // what the list already holds, and an unknown name raises through FieldByName.
  Integer pos = 1;
  while (pos <= static_cast<Integer>(FieldNames.size())) {
    AnsiString name = ExtractFieldName(FieldNames, pos);
    if (!name.empty()) List.push_back(FieldByName(name));
  }
}

Variant TDataSet::FieldValues(const AnsiString& FieldNames) const {
  std::vector<TField*> fields;
  GetFieldList(fields, FieldNames);
  // One name gives the plain value; several give a zero-based variant array in the order of the
  // names.
  if (fields.size() == 1) return fields[0]->AsVariant();
  Variant result = VarArrayCreate(0, static_cast<Integer>(fields.size()) - 1, varVariant);
  for (std::size_t i = 0; i < fields.size(); ++i)
    VarArrayPut(result, fields[i]->AsVariant(), static_cast<Integer>(i));
  return result;
}

void TDataSet::SetFieldValues(const AnsiString& FieldNames, const Variant& Values) {
  std::vector<TField*> fields;
  GetFieldList(fields, FieldNames);
  // A single field takes a plain value as it is. Otherwise elements are matched by position from
  // the array's own low bound: with a low bound of 1, the second field takes element 2.
  if (fields.size() == 1 && !VarIsArray(Values)) {
    fields[0]->SetAsVariant(Values);
    return;
  }
  for (std::size_t i = 0; i < fields.size(); ++i)
    fields[i]->SetAsVariant(VarArrayGet(Values, VarArrayLowBound(Values, 1) + static_cast<Integer>(i)));
}

void TDataSet::CreateFields() {
  if (FFieldsSetAside && FFields->Count() == 0 && SetAsideFieldsFitDefs()) {
    FFieldsSetAside = false;
    // Owning nothing else, a dataset whose Notification does nothing has
    // nobody to tell of its fields.
    const bool unheard = ComponentCount() == 0 && NotificationsUnheard();
    std::size_t taken = 0;
    try {
      for (; taken < FMadeFields.size(); ++taken) FMadeFields[taken].Field->TakeBack(this, unheard);
    } catch (...) {
      // Out of memory: the fields not back go, the others stay as made.
      for (std::size_t i = taken; i < FMadeFields.size(); ++i) delete FMadeFields[i].Field;
      FMadeFields.resize(taken);
      throw;
    }
    // Records that the fields fit the definitions as they are now, which lets the next check take
    // the short way.
    FMadeDefsChangeCount = FFieldDefs->ChangeCount();
    return;
  }
  DropKeptFields();
  // Counted first: fields made before a failure are checked against these
  // definitions too.
  FMadeFromDefCount = FFieldDefs->Count();
  FMadeDefsChangeCount = FFieldDefs->ChangeCount();
  for (Integer i = 0; i < FFieldDefs->Count(); ++i) {
    TFieldDef* def = FFieldDefs->Items(i);
    if (def->DataType() == ftUnknown) continue;
    TField* field = def->CreateField(this);
    // Each made field is noted with the place, type and size of its definition, against which
    // later opens decide whether it can be used again.
    if (FKeepDefaultFields) {
      field->FUntouched = true;
      FMadeFields.push_back({field, i, def->DataType(), def->Size()});
    }
  }
}

void TDataSet::SetKeepDefaultFields(bool Value) {
  // Turning keeping off frees the fields set aside; fields in use stay in the list and are merely
  // no longer remembered as made.
  if (!Value) DropKeptFields();
  FKeepDefaultFields = Value;
}

void TDataSet::DropKeptFields() noexcept {
  // Set aside, the fields belong to nobody and are in no list: freeing them
  // tells nobody anything.
  if (FFieldsSetAside)
    for (const TMadeField& made : FMadeFields) delete made.Field;
  FFieldsSetAside = false;
  FMadeFields.clear();
}

// The field list holds exactly the fields CreateFields made, in that order,
// and none was changed. A field a caller freed meanwhile is gone from the
// list; its pointer is compared, never followed.
bool TDataSet::MadeFieldsListedAsMade() const noexcept {
  if (FFieldsSetAside || FMadeFields.empty() || FFields->Count() != static_cast<Integer>(FMadeFields.size()))
    return false;
  Integer i = 0;
  for (TField* field : *FFields)
    if (field != FMadeFields[static_cast<std::size_t>(i++)].Field || !field->AsMade(this, false)) return false;
  return true;
}

// The definitions now are the ones the fields set aside were made for, and
// the fields are as they were set aside.
bool TDataSet::SetAsideFieldsFitDefs() const {
  if (ComponentState().Contains(csLoading) || FFieldDefs->Count() != FMadeFromDefCount) return false;
  if (FFieldDefs->ChangeCount() == FMadeDefsChangeCount) {
    // Nothing changed the definitions since the fields were made for them or
    // found to fit them; a field's name and required flag change only
    // through setters that mark it touched. A make that failed part-way left
    // fewer fields than definitions.
    std::size_t known = 0;
    for (Integer i = 0; i < FFieldDefs->Count(); ++i)
      if (FFieldDefs->Items(i)->DataType() != ftUnknown) ++known;
    if (known != FMadeFields.size()) return false;
    for (const TMadeField& made : FMadeFields)
      if (!made.Field->AsMade(this, true)) return false;
    return true;
  }
  // The definitions were touched, perhaps only read again with the same content. Each known one
  // must match the next made field in place, type, size, name and required flag.
  std::size_t next = 0;
  for (Integer i = 0; i < FFieldDefs->Count(); ++i) {
    const TFieldDef* def = FFieldDefs->Items(i);
    if (def->DataType() == ftUnknown) continue;
    if (next == FMadeFields.size()) return false;
    const TMadeField& made = FMadeFields[next++];
    if (made.DefIndex != i || made.DefType != def->DataType() || made.DefSize != def->Size() ||
        made.Field->FieldName() != def->Name() || made.Field->Required() != def->Required() ||
        !made.Field->AsMade(this, true))
      return false;
  }
  // Fields left over mean that definitions have gone, so the set does not fit.
  return next == FMadeFields.size();
}

// Fields this dataset owns go; the others only leave it. Fields it made and
// nobody changed are set aside for the next open when it keeps them.
void TDataSet::DestroyFields() {
  if (FKeepDefaultFields && !ComponentState().Contains(csDestroying) && MadeFieldsListedAsMade()) {
    // The last first, as they would be freed. Every field is owned by this
    // dataset: with no other component, nobody but the dataset and the
    // fields themselves (which listen only to their lookup dataset) hears.
    const bool unheard =
        ComponentCount() == static_cast<Integer>(FMadeFields.size()) && NotificationsUnheard();
    for (auto it = FMadeFields.rbegin(); it != FMadeFields.rend(); ++it) it->Field->SetAside(unheard);
    FFieldsSetAside = true;
    return;
  }
  // Forgotten before the fields are deleted, so no record keeps a pointer to a freed field.
  if (!FFieldsSetAside) FMadeFields.clear();
  while (FFields->Count() > 0) {
    TField* field = FFields->Fields(FFields->Count() - 1);
    // Deleting an owned field must also take it off the list, or the loop would not end. A field
    // with another owner outlives this dataset, so its pointer back is cleared.
    if (field->Owner() == this) {
      delete field;
    } else {
      FFields->Remove(field);
      field->FDataSet = nullptr;
    }
  }
}

void TDataSet::BindFields(bool Binding) {
  // Offsets are handed out afresh with each binding, so the size of the calculated area starts
  // again at 0.
  FCalcFieldsSize = 0;
  FInternalCalcFields = false;
  Integer calcNo = 0;
  // The fields made for the definitions, listed as made, every definition
  // with its field and none changed since: each field's definition is the one
  // at the place it was made for, and the only one of its name, since the
  // names were found unique as the fields joined the list.
  const bool byPlace = Binding && !FFieldsSetAside && !FMadeFields.empty() &&
                       FMadeDefsChangeCount == FFieldDefs->ChangeCount() &&
                       FMadeFromDefCount == static_cast<Integer>(FMadeFields.size()) &&
                       FFields->Count() == FMadeFromDefCount && FFieldDefs->Count() == FMadeFromDefCount;
  std::size_t place = 0;
  for (TField* field : *FFields) {
    if (!Binding) {
      field->FFieldNo = 0;
      field->FOffset = 0;
      continue;
    }
    const TMadeField* made = byPlace ? &FMadeFields[place++] : nullptr;
    if (field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc) {
      if (field->FieldKind() == fkInternalCalc) FInternalCalcFields = true;
      // The place is trusted only if the names agree as well; otherwise the definition is searched
      // by name.
      TFieldDef* def = made != nullptr && made->Field == field && FFieldDefs->Items(made->DefIndex)->Name() == field->FieldName()
                           ? FFieldDefs->Items(made->DefIndex)
                           : FFieldDefs->FindDef(field->FieldName());
      if (def == nullptr) {
        // An internally calculated field may have no definition. It then lives in the calculated
        // area like the other calculated fields; a data field without one is an error.
        if (field->FieldKind() == fkInternalCalc) {
          field->FFieldNo = -(++calcNo);
          field->FOffset = FCalcFieldsSize;
          FCalcFieldsSize += field->DataSize() + 1;
          continue;
        }
        DatabaseErrorFmt(SFieldNotFound, {field->DisplayName()}, this);
      }
      const TFieldType defType = def->DataType();
      // Types of one family may stand for each other: BLOB kinds, fixed and variable ANSI text,
      // fixed and variable wide text. ANSI and wide text do not mix.
      const bool sameKind =
          defType == field->DataType() || (field->IsBlob() && IsBlobFieldType(defType)) ||
          ((defType == ftString || defType == ftFixedChar) &&
           (field->DataType() == ftString || field->DataType() == ftFixedChar)) ||
          ((defType == ftWideString || defType == ftFixedWideChar) &&
           (field->DataType() == ftWideString || field->DataType() == ftFixedWideChar));
      if (!sameKind)
        DatabaseErrorFmt(SFieldTypeMismatch,
                         {field->DisplayName(), FieldTypeName(field->DataType()),
                          FieldTypeName(defType)},
                         this);
      field->FFieldNo = def->FieldNo();
      field->FOffset = 0;
    } else {
      // Calculated and lookup fields live in the calculated-fields area:
      // one flag byte, then the value.
      field->FFieldNo = -(++calcNo);
      // Fields with 4 and 8 data bytes get the numbers -1 and -2 and the offsets 0 and 5, and the
      // area grows to 14 bytes. Negative numbers keep them apart from fields numbered by their
      // definition.
      field->FOffset = FCalcFieldsSize;
      FCalcFieldsSize += field->DataSize() + 1;
    }
  }
}

bool TDataSet::GetFieldData(TField* Field, void* Buffer, bool NativeFormat) {
  if (NativeFormat) return GetFieldData(Field, Buffer);
  const TFieldType type = Field->DataType();
  const bool converts = type == ftDate || type == ftTime || type == ftDateTime || type == ftTimeStamp;
  if (!converts) return GetFieldData(Field, Buffer);
  // The native forms of dates and times are a few bytes: read on the stack.
  const std::size_t size = static_cast<std::size_t>(std::max(Field->DataSize(), 16));
  TScratchBuffer<Byte, 64> scratch(size);
  Byte* native = scratch.Data();
  bool result = GetFieldData(Field, native);
  // Without a buffer the caller only asks whether the field has a value, so there is nothing to
  // convert.
  if (result && Buffer != nullptr) DataConvert(Field, native, Buffer, false);
  return result;
}

TDataSet::TFieldTextRead TDataSet::ReadFieldText(const TField*, WideString&) { return tfrUnserved; }
TDataSet::TFieldTextRead TDataSet::ReadFieldText(const TField*, AnsiString&) { return tfrUnserved; }

void TDataSet::SetFieldData(TField* Field, const void* Buffer, bool NativeFormat) {
  const TFieldType type = Field->DataType();
  const bool converts = type == ftDate || type == ftTime || type == ftDateTime || type == ftTimeStamp;
  // A null buffer carries no value to convert and goes on unchanged.
  if (NativeFormat || !converts || Buffer == nullptr) {
    SetFieldData(Field, Buffer);
    return;
  }
  std::vector<Byte> native(static_cast<std::size_t>(std::max(Field->DataSize(), 16)));
  DataConvert(Field, Buffer, native.data(), true);
  SetFieldData(Field, native.data());
}

void TDataSet::DataConvert(TField* Field, const void* Source, void* Dest, bool ToNative) {
  switch (Field->DataType()) {
    case ftDate: {
      if (ToNative) {
        Double value;
        std::memcpy(&value, Source, sizeof value);
        // The day part of 2.75, which is 1 January 1900, becomes 2 + 693594 = 693596; the time of
        // day is cut off.
        const Integer days = static_cast<Integer>(std::trunc(value) + kDateDelta);
        std::memcpy(Dest, &days, sizeof days);
      } else {
        Integer days;
        std::memcpy(&days, Source, sizeof days);
        const Double value = days - kDateDelta;
        std::memcpy(Dest, &value, sizeof value);
      }
      break;
    }
    case ftTime: {
      if (ToNative) {
        Double value;
        std::memcpy(&value, Source, sizeof value);
        // The fraction alone is the time of day, taken without its sign because dates before 30
        // December 1899 are negative: -1.25 means 0.25 of a day. A value of 0.75 gives 64800000
        // milliseconds.
        Double frac = std::fabs(value - std::trunc(value));
        const Integer msecs = static_cast<Integer>(std::llround(frac * kMSecsPerDay));
        std::memcpy(Dest, &msecs, sizeof msecs);
      } else {
        Integer msecs;
        std::memcpy(&msecs, Source, sizeof msecs);
        const Double value = msecs / kMSecsPerDay;
        std::memcpy(Dest, &value, sizeof value);
      }
      break;
    }
    case ftDateTime: {
      Double value;
      std::memcpy(&value, Source, sizeof value);
      // The native form counts milliseconds and stays a Double: 2.5 becomes 693596.5 days times
      // 86400000, or 59926737600000. The way back divides first and then subtracts the days.
      value = ToNative ? (value + kDateDelta) * kMSecsPerDay : value / kMSecsPerDay - kDateDelta;
      std::memcpy(Dest, &value, sizeof value);
      break;
    }
    case ftTimeStamp:
      std::memcpy(Dest, Source, sizeof(TSQLTimeStamp));
      break;
    default:
      std::memcpy(Dest, Source, static_cast<std::size_t>(Field->DataSize()));
      break;
  }
}

std::unique_ptr<TStream> TDataSet::CreateBlobStream(TField* Field, TBlobStreamMode) {
  DatabaseErrorFmt(SFieldAccessError, {Field->DisplayName(), "Blob"}, this);
}

void TDataSet::CloseBlob(TField*) {}

bool TDataSet::GetCurrentRecord(TRecordBuffer) { return false; }

bool TDataSet::GetIsIndexField(TField*) { return false; }

// ---- Calculated fields -----------------------------------------------------

void TDataSet::CalculateInCalcState(TRecordBuffer Buffer) {
  const TDataSetState saved = FState;
  // Set directly, so the sources hear nothing of this passing state; it is put back on an error
  // too.
  FState = dsCalcFields;
  try {
    CalculateFields(Buffer);
  } catch (...) {
    FState = saved;
    throw;
  }
  FState = saved;
}

void TDataSet::CalculateFields(TRecordBuffer Buffer) {
  FCalcBuffer = Buffer;
  // Lookup values are found before the handler runs, so the handler can use them. In the internal
  // calculation state the record keeps its calculated values and just the handler is called.
  if (FState != dsInternalCalc) {
    ClearCalcFields(Buffer);
    for (TField* field : *FFields)
      if (field->FieldKind() == fkLookup) field->CalcLookupValue();
  }
  DoOnCalcFields();
}

// ---- Search ----------------------------------------------------------------

namespace {
bool IsTextVariant(const Variant& V) {
  const TVarType type = VarType(V);
  return type == varString || type == varOleStr;
}
}  // namespace

bool TDataSet::RecordMatches(const std::vector<TField*>& Fields, const Variant& KeyValues,
                             TLocateOptions Options) const {
  // With several fields, or an array as the key, each field is compared with the element at its
  // position; a plain value serves a single field.
  const bool many = Fields.size() > 1 || VarIsArray(KeyValues);
  for (std::size_t i = 0; i < Fields.size(); ++i) {
    TField* field = Fields[i];
    Variant key = many ? VarArrayGet(KeyValues, VarArrayLowBound(KeyValues, 1) + static_cast<Integer>(i))
                       : KeyValues;
    const bool keyNull = VarIsNull(key) || VarIsEmpty(key);
    // Null matches only null: a null field against a value, or the reverse, ends the comparison.
    if (field->IsNull() || keyNull) {
      if (field->IsNull() && keyNull) continue;
      return false;
    }
    try {
      const TFieldType type = field->DataType();
      // A text key makes the comparison textual even for a number field.
      const bool text = IsTextVariant(key) || type == ftString || type == ftFixedChar ||
                        type == ftWideString || type == ftFixedWideChar || type == ftMemo ||
                        type == ftWideMemo || type == ftFmtMemo;
      if (text) {
        WideString value = field->AsWideString();
        WideString wanted = VarToWideStr(key);
        // The field's text is cut to the key's length, so the key "Sm" finds "Smith"; a text
        // shorter than the key still differs.
        if (Options.Contains(loPartialKey) && value.size() > wanted.size())
          value.resize(wanted.size());
        const bool equal = Options.Contains(loCaseInsensitive) ? WideCompareText(value, wanted) == 0
                                                               : value == wanted;
        if (!equal) return false;
      } else if (type == ftBoolean) {
        if (field->AsBoolean() != key.AsBoolean()) return false;
      } else if (type == ftLargeint || type == ftInteger || type == ftSmallint ||
                 type == ftWord || type == ftAutoInc) {
        if (field->AsLargeInt() != key.AsInt64()) return false;
      } else {
        if (field->AsVariant().AsDouble() != key.AsDouble()) return false;
      }
    } catch (const Exception&) {
      // A key that cannot be converted to the field's type counts as no match, so the scan goes
      // on.
      return false;
    }
  }
  return true;
}

bool TDataSet::ScanFor(const std::vector<TField*>& Fields, const Variant& KeyValues,
                       TLocateOptions Options) {
  // Walks the whole set from the first record and leaves the matching record active; without a
  // match the dataset stands at its end, and the caller has to move it back.
  First();
  while (!Eof()) {
    if (RecordMatches(Fields, KeyValues, Options)) return true;
    Next();
  }
  return false;
}

void TDataSet::Quietly(const std::function<void()>& Walk) {
  // Two switches are needed: one holds back data events to the sources, the other the scroll
  // handlers. Both are counters, so quiet walks can be nested, and both are put back if the walk
  // throws.
  DisableControls();
  ++FQuietScroll;
  try {
    Walk();
  } catch (...) {
    --FQuietScroll;
    EnableControls();
    throw;
  }
  --FQuietScroll;
  EnableControls();
}

bool TDataSet::Locate(const AnsiString& KeyFields, const Variant& KeyValues,
                      TLocateOptions Options) {
  CheckBrowseMode();
  std::vector<TField*> fields;
  GetFieldList(fields, KeyFields);
  // The scroll handlers fire around the whole search, not for each record passed. BeforeScroll
  // runs even if nothing is found; AfterScroll runs only when the search ends on a match.
  DoBeforeScroll();
  TBookmark start = GetBookmark();
  bool found = false;
  Quietly([&] {
    found = ScanFor(fields, KeyValues, Options);
    if (!found) ReturnTo(start);
  });
  if (found) DoAfterScroll();
  return found;
}

Variant TDataSet::Lookup(const AnsiString& KeyFields, const Variant& KeyValues,
                         const AnsiString& ResultFields) {
  CheckBrowseMode();
  std::vector<TField*> fields;
  GetFieldList(fields, KeyFields);
  TBookmark start = GetBookmark();
  Variant result = Null();
  Quietly([&] {
    // The result is read while the match is active, before returning to the starting record;
    // without a match it stays Null.
    if (ScanFor(fields, KeyValues, {})) result = FieldValues(ResultFields);
    ReturnTo(start);
  });
  return result;
}

void TDataSet::ReturnTo(const TBookmark& Bookmark) {
  // The bookmark is empty when no stored record was active at the start, and the first record then
  // serves instead.
  if (Bookmark.empty())
    First();
  else
    GotoBookmark(Bookmark);
}

bool TDataSet::FindRecord(bool Restart, bool GoForward) {
  CheckBrowseMode();
  bool found = false;
  // Without an active filter nothing is searched and the answer is false.
  if (FFiltered) {
    if (Restart) {
      if (GoForward)
        First();
      else
        Last();
      found = !IsEmpty();
    } else {
      found = MoveBy(GoForward ? 1 : -1) != 0;
    }
  }
  SetFound(found);
  return found;
}

// ---- Filters ---------------------------------------------------------------

void TDataSet::SetFilterText(const AnsiString& Value) { FFilterText = Value; }
// Only stores the setting, as the setters beside it do; the window is not read again here.
void TDataSet::SetFiltered(bool Value) { FFiltered = Value; }
void TDataSet::SetFilterOptions(TFilterOptions Value) { FFilterOptions = Value; }
void TDataSet::SetOnFilterRecord(const TFilterRecordEvent& Value) { FOnFilterRecord = Value; }

// ---- Controls and data events ----------------------------------------------

void TDataSet::DisableControls() {
  // Only the outermost call notes the state, which EnableControls compares with the state found
  // when the last call is undone.
  if (FDisableCount == 0) {
    FDisableState = FState;
    FEnableEvent = deDataSetChange;
  }
  ++FDisableCount;
}

void TDataSet::EnableControls() {
  if (FDisableCount == 0) return;
  if (--FDisableCount != 0) return;
  // Events held back meanwhile are not replayed. One state event makes up for a changed state, and
  // one event for the data follows if the dataset was open before and still is.
  if (FDisableState != FState) DataEvent(deUpdateState, 0);
  if (FDisableState != dsInactive && FState != dsInactive) DataEvent(FEnableEvent, 0);
}

void TDataSet::DataEvent(TDataEvent Event, NativeInt Info) {
  // Most datasets (those the SQL layer reads row by row) have no source, and
  // a move is nothing of their own to note: the event ends here.
  if (Event != deFieldChange && Event != dePropertyChange && FDisableCount == 0 && FDataSources.empty()) return;
  // The dataset's own bookkeeping runs even while controls are disabled; only the telling of
  // sources is held back.
  if (Event == deFieldChange || Event == dePropertyChange) NoteOwnEvent(Event, Info);
  if (FDisableCount != 0) {
    // A layout change outweighs a plain data change, so it replaces the event that EnableControls
    // will send.
    if (Event == deLayoutChange) FEnableEvent = deLayoutChange;
    return;
  }
  // Nothing to tell without sources, and no copy of the list made per row.
  if (!FDataSources.empty()) TellDataSources(Event, Info);
}

void TDataSet::NoteOwnEvent(TDataEvent Event, NativeInt Info) {
  if (Event == dePropertyChange) {
    // Changed properties may mean other definitions, so they are marked as not up to date.
    FFieldDefs->SetUpdated(false);
    return;
  }
  // For a field change the integer argument carries the field's pointer.
  auto* field = reinterpret_cast<TField*>(Info);
  // A field change names its field; without one there is nothing to note.
  if (field == nullptr) return;
  if (field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc) {
    SetModified(true);
    // Only a data field starts a calculation; an internally calculated field set by the handler
    // would otherwise start the next one from within.
    if (FAutoCalcFields && FCalcFieldsSize > 0 && field->FieldKind() == fkData &&
        (FState == dsEdit || FState == dsInsert))
      GetCalcFields(ActiveBuffer());
  }
  field->Change();
}

void TDataSet::TellDataSources(TDataEvent Event, NativeInt Info) {
  // With a single source the list is not read again after the call, so the source may leave
  // meanwhile and no copy is needed.
  if (FDataSources.size() == 1) {
    FDataSources.front()->DataEvent(Event, Info);
    return;
  }
  // A source may leave (or another come) while the sources are told.
  std::vector<TDataSource*> sources = FDataSources;
  for (TDataSource* source : sources)
    if (std::find(FDataSources.begin(), FDataSources.end(), source) != FDataSources.end())
      source->DataEvent(Event, Info);
}

void TDataSet::AddDataSource(TDataSource* DataSource) {
  FDataSources.push_back(DataSource);
  // The new source's links may want a larger window than the present one.
  UpdateBufferCount();
}

void TDataSet::RemoveDataSource(TDataSource* DataSource) {
  auto it = std::find(FDataSources.begin(), FDataSources.end(), DataSource);
  if (it != FDataSources.end()) FDataSources.erase(it);
  // During destruction the window must not be resized, because that would call buffer overrides of
  // a descendant that is already gone.
  if (!ComponentState().Contains(csDestroying)) UpdateBufferCount();
}

TDataSource* TDataSet::GetDataSource() const { return nullptr; }

bool TDataSet::IsLinkedTo(const TDataSource* DataSource) const {
  // Each dataset is visited once, so a loop elsewhere in the chain ends too.
  std::vector<const TDataSet*> seen;
  // Follows the chain from a source to its dataset and on to the source that dataset itself
  // depends on. Reaching this dataset means that linking to the given source would close a circle.
  while (DataSource != nullptr) {
    const TDataSet* dataSet = DataSource->DataSet();
    if (dataSet == nullptr) return false;
    if (dataSet == this) return true;
    if (std::find(seen.begin(), seen.end(), dataSet) != seen.end()) return false;
    seen.push_back(dataSet);
    DataSource = dataSet->GetDataSource();
  }
  return false;
}

void TDataSet::GetDetailLinkFields(std::vector<TField*>& MasterFields,
                                   std::vector<TField*>& DetailFields) {
  MasterFields.clear();
  DetailFields.clear();
}

// ---- Events ----------------------------------------------------------------

#define VX_FIRE(Handler) \
  if (Handler) Handler(this)

// Each handler is tested first, because calling an empty std::function throws.
void TDataSet::DoBeforeOpen() { VX_FIRE(BeforeOpen); }
void TDataSet::DoAfterOpen() { VX_FIRE(AfterOpen); }
void TDataSet::DoBeforeClose() { VX_FIRE(BeforeClose); }
void TDataSet::DoAfterClose() { VX_FIRE(AfterClose); }
void TDataSet::DoBeforeInsert() { VX_FIRE(BeforeInsert); }
void TDataSet::DoAfterInsert() { VX_FIRE(AfterInsert); }
void TDataSet::DoBeforeEdit() { VX_FIRE(BeforeEdit); }
void TDataSet::DoAfterEdit() { VX_FIRE(AfterEdit); }
void TDataSet::DoBeforePost() { VX_FIRE(BeforePost); }
void TDataSet::DoAfterPost() { VX_FIRE(AfterPost); }
void TDataSet::DoBeforeCancel() { VX_FIRE(BeforeCancel); }
void TDataSet::DoAfterCancel() { VX_FIRE(AfterCancel); }
void TDataSet::DoBeforeDelete() { VX_FIRE(BeforeDelete); }
void TDataSet::DoAfterDelete() { VX_FIRE(AfterDelete); }
void TDataSet::DoBeforeRefresh() { VX_FIRE(BeforeRefresh); }
void TDataSet::DoAfterRefresh() { VX_FIRE(AfterRefresh); }
void TDataSet::DoOnCalcFields() { VX_FIRE(OnCalcFields); }

void TDataSet::DoBeforeScroll() {
  // The macro expands to an if of its own, so an else added after it would belong to the handler
  // test, not to the quiet test.
  if (FQuietScroll == 0) VX_FIRE(BeforeScroll);
}

void TDataSet::DoAfterScroll() {
  if (FQuietScroll == 0) VX_FIRE(AfterScroll);
}

#undef VX_FIRE
