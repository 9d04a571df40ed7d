// The scheduler's two small dialogs: go to a date in a chosen period, and
// the layout of the resources (which show, in which order).
#pragma once

#include <vector>

#include "platform/scheduler/Scheduler.h"
#include "platform/vcl/Forms.h"

class TButton;
class TCheckListBox;
class TComboBox;
class TDateTimePicker;
class TLabel;

class TfmGoToDateForm : public TForm {
  VX_CLASS(TfmGoToDateForm, TForm)
  // Made with what it shows, never from a class reference.
  template <class T>
  using MetaClassFor = TMetaClass;
  TfmGoToDateForm(TDateTime ADate, TcxSchedulerViewMode AMode);
  TDateTime ChosenDate() const;
  TcxSchedulerViewMode ChosenMode() const;

  TLabel* lbDate = nullptr;
  TDateTimePicker* deDate = nullptr;
  TLabel* lbShowIn = nullptr;
  TComboBox* cbShowIn = nullptr;
  TButton* btnOk = nullptr;
  TButton* btnCancel = nullptr;
};

// Shows the dialog: true on OK, Date and Mode then the chosen ones.
bool cxShowGoToDateDialog(TDateTime& Date, TcxSchedulerViewMode& Mode);
// The dialog over the scheduler: on OK it shows the chosen date and period.
bool cxGoToDateUsingDialog(TcxScheduler& Scheduler);

class TfmResourcesLayoutEditor : public TForm {
  VX_CLASS(TfmResourcesLayoutEditor, TForm)
  // Made with what it shows, never from a class reference.
  template <class T>
  using MetaClassFor = TMetaClass;
  explicit TfmResourcesLayoutEditor(TSchedulerDBStorage& AStorage);
  // The store's indexes in the order the list shows them.
  const std::vector<Integer>& Order() const noexcept { return FOrder; }
  // Moves the chosen item one place up (-1) or down (1).
  void MoveSelected(Integer Delta);
  // Writes the order and the visible flags into the store.
  void Apply();

  TCheckListBox* clbResources = nullptr;
  TButton* btnUp = nullptr;
  TButton* btnDown = nullptr;
  TButton* btnOk = nullptr;
  TButton* btnCancel = nullptr;

private:
  void Fill();
  TSchedulerDBStorage& FStorage;
  std::vector<Integer> FOrder;
  std::vector<bool> FVisible;
};

// Shows the editor; on OK the store takes its layout and the scheduler
// shows it. True on OK.
bool cxShowResourcesLayoutEditor(TcxScheduler& Scheduler);
