/*
 * Keeps a reminder window and the reminders it shows in step, whichever goes first. Changes in the
 * reminders refill the list and the caption; closing or destroying the window reports back through
 * Detach(), unless RemindersGone() has cut the link.
 */
#include "platform/scheduler/SchedulerReminderForm.h"

#include "platform/vcl/Messages.h"
#include "platform/vcl/WinApi.h"

TcxSchedulerCustomReminderForm::TcxSchedulerCustomReminderForm(TSchedulerReminders& AReminders)
    : TForm(Application), FReminders(AReminders) {
  SetName("cxSchedulerReminderForm");
  SetBorderStyle(bsSizeable);
  SetClientWidth(420);
  SetClientHeight(260);
  // In a constructor this virtual call reaches this class's FormColor(), not a derived one, so
  // DoShow() sets the colour again.
  SetColor(FormColor());
  Loaded();
}

TcxSchedulerCustomReminderForm::~TcxSchedulerCustomReminderForm() {
  // Set first, so that a change reported back during WindowClosed() does not refill a dying
  // window.
  FDestroying = true;
  Detach();
}

void TcxSchedulerCustomReminderForm::Detach() {
  if (!FRemindersGone) FReminders.WindowClosed(this);
}

void TcxSchedulerCustomReminderForm::RemindersGone() {
  // Both flags must be set before Close(), whose DoClose() would otherwise call into reminders
  // that are going.
  FRemindersGone = true;
  FDestroying = true;
  Close();
}

void TcxSchedulerCustomReminderForm::CreateParams(TCreateParams& Params) {
  TForm::CreateParams(Params);
  // A taskbar entry of its own, whatever window is active.
  Params.ExStyle |= WS_EX_APPWINDOW;
  Params.WndParent = 0;
}

TColor TcxSchedulerCustomReminderForm::FormColor() { return clBtnFace; }

// FReminders is asked last, since it must not be used once FRemindersGone is set.
bool TcxSchedulerCustomReminderForm::IsLocked() { return FDestroying || FRemindersGone || FReminders.IsLocked(); }

void TcxSchedulerCustomReminderForm::RequestOpen(TSchedulerEvent& Event) { FReminders.OpenEvent(Event); }

bool TcxSchedulerCustomReminderForm::CanOpenEvent() { return FReminders.HasOpenHandler(); }

void TcxSchedulerCustomReminderForm::FillList() {}

void TcxSchedulerCustomReminderForm::UpdateDetail() { SetCaption(FReminders.Caption()); }

void TcxSchedulerCustomReminderForm::BeforeRemindersChange() {}

void TcxSchedulerCustomReminderForm::AfterRemindersChange() {
  if (FDestroying) return;
  FillList();
  UpdateDetail();
}

void TcxSchedulerCustomReminderForm::DoShow() {
  SetColor(FormColor());
  FillList();
  UpdateDetail();
  TForm::DoShow();
}

void TcxSchedulerCustomReminderForm::ShowReminders() {
  // Whatever the user is typing elsewhere keeps the focus.
  ::ShowWindow(Handle(), SW_SHOWNOACTIVATE);
  Show();
  ::FlashWindow(Handle(), true);
}

void TcxSchedulerCustomReminderForm::CloseReminders() {
  if (!FDestroying) Close();
}

void TcxSchedulerCustomReminderForm::DoClose(TCloseAction& Action) {
  Action = caFree;
  TForm::DoClose(Action);
  // A close handler may have changed Action; a window that is not freed stays attached.
  if (Action == caFree) Detach();
}
