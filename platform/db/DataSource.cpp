/*
 * Passes a dataset's state and events on to the links that follow it. An event enters at
 * TDataSource::DataEvent, goes to the links through NotifyLinks and then to the source's own
 * handlers; each link turns it into a virtual call. State is worked out afresh by UpdateState on
 * both levels, and only a difference is reported. A link stores just the first record of its view,
 * so UpdateRange has to run after the active record moves or the view is resized. The master link
 * builds on the same calls to make a detail dataset follow chosen master fields.
 */
#include "platform/db/DataSource.h"

#include <algorithm>

#include "platform/db/DBConsts.h"
#include "platform/db/DataSet.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/Fields.h"

using namespace DBConsts;

namespace {
// dsSetKey counts too, so a link also reports Editing while a search key is being entered.
bool IsEditState(TDataSetState State) { return State == dsEdit || State == dsInsert || State == dsSetKey; }
}  // namespace

// ---- TDataSource -----------------------------------------------------------

TDataSource::TDataSource(TComponent* AOwner) : TComponent(AOwner) {}

TDataSource::~TDataSource() {
  Destroying();
  while (!FDataLinks.empty()) FDataLinks.back()->SetDataSource(nullptr);
  SetDataSet(nullptr);
}

void TDataSource::SetDataSet(TDataSet* Value) {
  if (Value == FDataSet) return;
  // Tested before the old dataset is let go, so a refused value leaves the source as it was.
  if (Value != nullptr && Value->IsLinkedTo(this)) DatabaseError(SCircularDataLink, this);
  if (FDataSet != nullptr) FDataSet->RemoveDataSource(this);
  FDataSet = Value;
  if (Value != nullptr) Value->AddDataSource(this);
  UpdateState();
}

void TDataSource::DataSetGone() {
  // Cleared before UpdateState, so links that ask for the dataset while going inactive get
  // nullptr.
  FDataSet = nullptr;
  UpdateState();
}

void TDataSource::SetEnabled(bool Value) {
  FEnabled = Value;
  UpdateState();
}

void TDataSource::UpdateState() {
  SetState(FEnabled && FDataSet != nullptr ? FDataSet->State() : dsInactive);
}

void TDataSource::SetState(TDataSetState Value) {
  if (FState == Value) return;
  // Stored before anyone is told: the links read State() back when deUpdateState reaches them.
  FState = Value;
  NotifyLinks(deUpdateState, 0);
  if (OnStateChange) OnStateChange(this);
}

void TDataSource::Edit() {
  if (FAutoEdit && FState == dsBrowse && FDataSet != nullptr) FDataSet->Edit();
}

// Walks from source to dataset to that dataset's own source. If this source serves D and D follows
// a source on M, the answer is true for both D and M. The seen list ends the walk when the chain
// loops without meeting DataSet.
bool TDataSource::IsLinkedTo(const TDataSet* DataSet) const {
  std::vector<const TDataSource*> seen;
  const TDataSource* source = this;
  while (source != nullptr) {
    if (std::find(seen.begin(), seen.end(), source) != seen.end()) return false;
    seen.push_back(source);
    const TDataSet* linked = source->FDataSet;
    if (linked == nullptr) return false;
    if (linked == DataSet) return true;
    source = linked->GetDataSource();
  }
  return false;
}

void TDataSource::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
}

void TDataSource::AddDataLink(TDataLink* DataLink) {
  FDataLinks.push_back(DataLink);
  if (FDataSet != nullptr) FDataSet->UpdateBufferCount();
}

void TDataSource::RemoveDataLink(TDataLink* DataLink) {
  auto it = std::find(FDataLinks.begin(), FDataLinks.end(), DataLink);
  if (it != FDataLinks.end()) FDataLinks.erase(it);
  if (FDataSet != nullptr && !FDataSet->ComponentState().Contains(csDestroying)) FDataSet->UpdateBufferCount();
}

void TDataSource::NotifyLinks(TDataEvent Event, NativeInt Info) {
  // A handler may add or remove links, so the loop runs over a copy and skips a link that has left
  // the list meanwhile, as it may already be deleted. Links added during the loop miss this event.
  std::vector<TDataLink*> links = FDataLinks;
  for (TDataLink* link : links)
    if (std::find(FDataLinks.begin(), FDataLinks.end(), link) != FDataLinks.end()) link->DataEvent(Event, Info);
}

void TDataSource::NotifyDataLinks(TDataEvent Event, NativeInt Info) { NotifyLinks(Event, Info); }

void TDataSource::DataEvent(TDataEvent Event, NativeInt Info) {
  // Handled before the inactive test, since this event is what brings an inactive source back.
  if (Event == deUpdateState) {
    UpdateState();
    return;
  }
  if (FState == dsInactive) return;
  NotifyDataLinks(Event, Info);
  switch (Event) {
    case deFieldChange:
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
      // Info is a field pointer for deFieldChange; for a scroll it is a distance and must not be
      // cast.
      if (OnDataChange) OnDataChange(this, Event == deFieldChange ? reinterpret_cast<TField*>(Info) : nullptr);
      break;
    case deUpdateRecord:
      if (OnUpdateData) OnUpdateData(this);
      break;
    default:
      break;
  }
}

// ---- TDataLink -------------------------------------------------------------

TDataLink::~TDataLink() {
  // SetDataSource is not used here: its UpdateState could call virtual operations whose overriders
  // are already destroyed.
  if (FDataSource != nullptr) {
    FDataSource->RemoveDataLink(this);
    FDataSource = nullptr;
  }
}

void TDataLink::SetDataSource(TDataSource* Value) {
  if (Value == FDataSource) return;
  if (FDataSource != nullptr) FDataSource->RemoveDataLink(this);
  FDataSource = Value;
  if (Value != nullptr) Value->AddDataLink(this);
  UpdateState();
}

TDataSet* TDataLink::DataSet() const { return FDataSource != nullptr ? FDataSource->DataSet() : nullptr; }

void TDataLink::SetReadOnly(bool Value) {
  FReadOnly = Value;
  UpdateState();
}

void TDataLink::UpdateState() {
  const bool active = FDataSource != nullptr && FDataSource->State() != dsInactive;
  const bool editing = active && IsEditState(FDataSource->State()) && !FReadOnly;
  // Editing ends before the link goes inactive and starts after it is active.
  if (!editing) SetEditing(false);
  SetActive(active);
  if (editing) SetEditing(true);
}

void TDataLink::SetActive(bool Value) {
  if (FActive == Value) return;
  FActive = Value;
  // The old position means nothing after a change of activity. The view is placed around the
  // active record before ActiveChanged, so overriders can already read it.
  FFirstRecord = 0;
  if (Value) UpdateRange();
  ActiveChanged();
}

void TDataLink::SetEditing(bool Value) {
  if (FEditing == Value) return;
  FEditing = Value;
  EditingChanged();
}

// Moves the view no further than needed to hold the active record. With 5 buffers, active record 7
// and 10 records, low is 3 and high is 5, so a first record of 0 becomes 3. The outer max keeps
// low <= high, which std::clamp requires.
void TDataLink::UpdateRange() {
  TDataSet* dataSet = DataSet();
  if (dataSet == nullptr) return;
  const Integer active = dataSet->FActiveRecord;
  const Integer count = dataSet->FRecordCount;
  const Integer low = std::max(0, active - FBufferCount + 1);
  const Integer high = std::max(low, std::min(active, std::max(0, count - FBufferCount)));
  FFirstRecord = std::clamp(FFirstRecord, low, high);
}

void TDataLink::SetBufferCount(Integer Value) {
  if (Value < 1) Value = 1;
  if (Value == FBufferCount) return;
  FBufferCount = Value;
  if (FActive) {
    // Runs again after the dataset has adjusted its window, because the active record and record
    // count it reads may have changed by then.
    UpdateRange();
    DataSet()->UpdateBufferCount();
    UpdateRange();
  }
}

Integer TDataLink::ActiveRecord() const {
  if (!FActive) return 0;
  return DataSet()->FActiveRecord - FFirstRecord;
}

void TDataLink::SetActiveRecord(Integer Value) {
  // Value counts from the top of the view: 2 in a view starting at 3 is the dataset's buffer 5.
  if (FActive) DataSet()->SetActiveRecordIndex(FFirstRecord + Value);
}

Integer TDataLink::RecordCount() const {
  if (!FActive) return 0;
  return std::max(0, std::min(FBufferCount, DataSet()->FRecordCount - FFirstRecord));
}

bool TDataLink::Edit() {
  if (FDataSource != nullptr && !FReadOnly) FDataSource->Edit();
  // Read after the call, so it is true only if the new state has come back to this link by then.
  return FEditing;
}

void TDataLink::UpdateRecord() {
  // While set, field and record changes caused by UpdateData are not returned to this link as
  // RecordChanged. An exception must clear it too, or the link would stay deaf to them.
  FUpdating = true;
  try {
    UpdateData();
  } catch (...) {
    FUpdating = false;
    throw;
  }
  FUpdating = false;
}

// By default scroll and layout changes end up here and then in RecordChanged(nullptr), so a link
// overriding RecordChanged alone hears of them all.
void TDataLink::DataSetChanged() { RecordChanged(nullptr); }
void TDataLink::DataSetScrolled(Integer) { DataSetChanged(); }
void TDataLink::LayoutChanged() { DataSetChanged(); }
void TDataLink::RecordChanged(TField*) {}
void TDataLink::FocusControl(TField**) {}

void TDataLink::DataEvent(TDataEvent Event, NativeInt Info) {
  if (Event == deUpdateState) {
    UpdateState();
    return;
  }
  if (!FActive) return;
  switch (Event) {
    case deFieldChange:
    case deRecordChange:
      if (!FUpdating) RecordChanged(reinterpret_cast<TField*>(Info));
      break;
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange: {
      Integer shifted = FFirstRecord;
      // A scroll moved the dataset's records by Info buffers; the view
      // follows its records, then keeps the active one in sight.
      if (Event == deDataSetScroll) shifted += static_cast<Integer>(Info);
      FFirstRecord = shifted;
      UpdateRange();
      // How many rows the records moved within the view. With 5 buffers, first record 3, Info -2
      // and a new active record 6 of 10, shifted is 1, UpdateRange makes it 2, and the distance is
      // -1.
      const Integer distance = shifted - FFirstRecord;
      if (Event == deDataSetScroll)
        DataSetScrolled(distance);
      else if (Event == deLayoutChange)
        LayoutChanged();
      else
        DataSetChanged();
      break;
    }
    case deUpdateRecord:
      UpdateRecord();
      break;
    case deCheckBrowseMode:
      CheckBrowseMode();
      break;
    case deFocusControl:
      FocusControl(reinterpret_cast<TField**>(Info));
      break;
    default:
      break;
  }
}

// ---- TMasterDataLink -------------------------------------------------------

void TMasterDataLink::SetFieldNames(const AnsiString& Value) {
  if (Value == FFieldNames) return;
  FFieldNames = Value;
  ActiveChanged();
}

void TMasterDataLink::ActiveChanged() {
  // The pointers belong to the master's fields, so none are kept once it goes inactive or a
  // look-up fails.
  FFields.clear();
  if (Active()) {
    try {
      DataSet()->GetFieldList(FFields, FFieldNames);
    } catch (...) {
      FFields.clear();
      throw;
    }
  }
  if (FDataSet == nullptr || !FDataSet->Active() || FDataSet->ComponentState().Contains(csDestroying)) return;
  // An active master without master fields is treated like an inactive one.
  if (Active() && !FFields.empty()) {
    if (OnMasterChange) OnMasterChange(this);
  } else if (OnMasterDisable) {
    OnMasterDisable(this);
  }
}

void TMasterDataLink::CheckBrowseMode() {
  if (FDataSet != nullptr && FDataSet->Active()) FDataSet->CheckBrowseMode();
}

// A layout change can replace the master's fields, so they are looked up again.
void TMasterDataLink::LayoutChanged() { ActiveChanged(); }

void TMasterDataLink::RecordChanged(TField* Field) {
  if (DataSource() == nullptr || DataSource()->State() == dsSetKey) return;
  if (FDataSet == nullptr || !FDataSet->Active() || FFields.empty()) return;
  // A null Field stands for the whole record; a single field matters only if it is one of the
  // master fields.
  if (Field != nullptr && std::find(FFields.begin(), FFields.end(), Field) == FFields.end()) return;
  if (OnMasterChange) OnMasterChange(this);
}
