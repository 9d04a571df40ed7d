// Data sources and data links: how controls and detail datasets follow a
// dataset. A TDataSource connects one dataset to any number of TDataLinks;
// the dataset's DataEvent reaches each link, which turns it into calls of its
// virtual operations (ActiveChanged, RecordChanged, DataSetChanged, ...).
//
// A link views BufferCount consecutive records of the dataset's window that
// include the active record; the dataset's window is as large as its largest
// link needs. SetActiveRecord lets a link read another record of its view
// (the fields then show that record) until it sets the active one back.
#pragma once

#include <vector>

#include "platform/db/DBTypes.h"
#include "platform/rtl/Classes.h"

using TDataChangeEvent = std::function<void(TObject* Sender, TField* Field)>;

class TDataSource : public TComponent {
  VX_CLASS(TDataSource, TComponent)

  explicit TDataSource(TComponent* AOwner);
  ~TDataSource() override;

  TDataSet* DataSet() const noexcept { return FDataSet; }
  void SetDataSet(TDataSet* Value);
  // A disabled source shows its links an inactive dataset.
  bool Enabled() const noexcept { return FEnabled; }
  void SetEnabled(bool Value);
  bool AutoEdit() const noexcept { return FAutoEdit; }
  void SetAutoEdit(bool Value) { FAutoEdit = Value; }
  // The dataset's state as the links see it (inactive while disabled).
  TDataSetState State() const noexcept { return FState; }
  // Puts the dataset in edit state when AutoEdit allows and it browses.
  void Edit();
  bool IsLinkedTo(const TDataSet* DataSet) const;

  Integer DataLinkCount() const noexcept { return static_cast<Integer>(FDataLinks.size()); }
  TDataLink* DataLinks(Integer Index) const { return FDataLinks.at(static_cast<std::size_t>(Index)); }

  TNotifyEvent OnStateChange;
  TDataChangeEvent OnDataChange;
  TNotifyEvent OnUpdateData;

  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  friend class TDataSet;
  friend class TDataLink;

  void AddDataLink(TDataLink* DataLink);
  void RemoveDataLink(TDataLink* DataLink);
  void DataEvent(TDataEvent Event, NativeInt Info);
  void NotifyLinks(TDataEvent Event, NativeInt Info);
  void NotifyDataLinks(TDataEvent Event, NativeInt Info);
  void SetState(TDataSetState Value);
  void UpdateState();
  // The dataset is being destroyed: forget it and tell the links.
  void DataSetGone();

  TDataSet* FDataSet = nullptr;
  std::vector<TDataLink*> FDataLinks;
  bool FEnabled = true;
  bool FAutoEdit = true;
  TDataSetState FState = dsInactive;
};

class TDataLink : public TPersistent {
  VX_CLASS(TDataLink, TPersistent)

  TDataLink() = default;
  ~TDataLink() override;

  TDataSource* DataSource() const noexcept { return FDataSource; }
  void SetDataSource(TDataSource* Value);
  TDataSet* DataSet() const;
  bool Active() const noexcept { return FActive; }
  // The dataset is in edit or insert state (as far as the link follows it).
  bool Editing() const noexcept { return FEditing; }
  bool ReadOnly() const noexcept { return FReadOnly; }
  void SetReadOnly(bool Value);

  Integer BufferCount() const noexcept { return FBufferCount; }
  void SetBufferCount(Integer Value);
  // The active record's place in the link's view (0 .. RecordCount - 1).
  Integer ActiveRecord() const;
  void SetActiveRecord(Integer Value);
  // Records in the link's view.
  Integer RecordCount() const;

  // Puts the dataset in edit state (through the data source's Edit); answers
  // Editing.
  bool Edit();
  // Asks UpdateData of this link (deUpdateRecord).
  void UpdateRecord();

protected:
  virtual void ActiveChanged() {}
  virtual void CheckBrowseMode() {}
  virtual void DataSetChanged();
  virtual void DataSetScrolled(Integer Distance);
  virtual void EditingChanged() {}
  virtual void FocusControl(TField** Field);
  virtual void LayoutChanged();
  virtual void RecordChanged(TField* Field);
  virtual void UpdateData() {}
  virtual void DataEvent(TDataEvent Event, NativeInt Info);

private:
  friend class TDataSource;
  friend class TDataSet;

  void UpdateState();
  void UpdateRange();
  void SetActive(bool Value);
  void SetEditing(bool Value);

  TDataSource* FDataSource = nullptr;
  Integer FFirstRecord = 0;
  Integer FBufferCount = 1;
  bool FActive = false;
  bool FEditing = false;
  bool FReadOnly = false;
  bool FUpdating = false;
};

// A link that makes its dataset a detail of the source's dataset.
class TDetailDataLink : public TDataLink {
  VX_CLASS(TDetailDataLink, TDataLink)

  virtual TDataSet* GetDetailDataSet() const { return nullptr; }
};

// The link of a detail dataset to its master: the master fields named in
// FieldNames; OnMasterChange when the master (or one of those fields)
// changes while active with fields, OnMasterDisable when it goes inactive.
class TMasterDataLink : public TDetailDataLink {
  VX_CLASS(TMasterDataLink, TDetailDataLink)

  explicit TMasterDataLink(TDataSet* DataSet) : FDataSet(DataSet) {}

  TDataSet* GetDetailDataSet() const override { return FDataSet; }
  const AnsiString& FieldNames() const noexcept { return FFieldNames; }
  void SetFieldNames(const AnsiString& Value);
  const std::vector<TField*>& Fields() const noexcept { return FFields; }

  TNotifyEvent OnMasterChange;
  TNotifyEvent OnMasterDisable;

protected:
  void ActiveChanged() override;
  void CheckBrowseMode() override;
  void LayoutChanged() override;
  void RecordChanged(TField* Field) override;

private:
  TDataSet* FDataSet;
  AnsiString FFieldNames;
  std::vector<TField*> FFields;
};
