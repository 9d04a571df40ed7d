// The base of the reminder windows: the window the store's reminders make
// when reminders fall due. It shows without taking the focus (asking the
// desktop to draw attention to it), frees itself when it closes and tells
// the reminders so. Derived windows fill their list in FillList and show
// the chosen reminder in UpdateDetail.
#pragma once

#include "platform/scheduler/SchedulerDBStorage.h"
#include "platform/vcl/Forms.h"

class TcxSchedulerCustomReminderForm : public TForm, public TSchedulerReminderWindow {
  VX_CLASS(TcxSchedulerCustomReminderForm, TForm)
  // Made for its reminders only, never from a class reference.
  template <class T>
  using MetaClassFor = TMetaClass;

  explicit TcxSchedulerCustomReminderForm(TSchedulerReminders& AReminders);
  ~TcxSchedulerCustomReminderForm() override;

  TSchedulerReminders& Reminders() const noexcept { return FReminders; }

  // ---- TSchedulerReminderWindow ----
  void BeforeRemindersChange() override;
  void AfterRemindersChange() override;
  void ShowReminders() override;
  void CloseReminders() override;
  void RemindersGone() override;

protected:
  // The window's colour.
  virtual TColor FormColor();
  // The window goes, or the store is in an update: nothing is redrawn.
  virtual bool IsLocked();
  // Hands the event to the reminders' open request.
  virtual void RequestOpen(TSchedulerEvent& Event);
  // The reminders have an open request handler.
  virtual bool CanOpenEvent();
  virtual void FillList();
  // Sets the caption from the reminders: "1 Reminder", "%d Reminders".
  virtual void UpdateDetail();

  void DoShow() override;
  void DoClose(TCloseAction& Action) override;
  void CreateParams(TCreateParams& Params) override;

private:
  // Tells the reminders that the window goes, unless they went first.
  void Detach();
  TSchedulerReminders& FReminders;
  bool FDestroying = false;
  bool FRemindersGone = false;
};
