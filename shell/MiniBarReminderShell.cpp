/*
 * Hands each notice of the reminder timer to the object that can act on it: status text and alerts
 * to the MiniBar, the busy cursor to the dialogs, calendar loading to the data module. It holds no
 * state but the three objects given at construction, owns none of them, and so must not outlive
 * them.
 */
#include "shell/MiniBarReminderShell.h"

#include "datamodule/DataModuleDialogs.h"
#include "datamodule/uDM.h"
#include "platform/rtl/DateTime.h"
#include "platform/scheduler/DateNavigator.h"
#include "shell/CalendarSectionWindow.h"
#include "shell/HomeForm.h"
#include "shell/SmallMain.h"

TMiniBarReminderShell::TMiniBarReminderShell(TSmallMain& MiniBar, TDataModuleDialogs& Dialogs, Tdm* Dm)
    : FMiniBar(MiniBar), FDialogs(Dialogs), FDm(Dm) {}

void TMiniBarReminderShell::SetStatusText(const WideString& Text) { FMiniBar.SetStatusText(Text); }

// The arguments change places here, as the bar takes the kind first.
void TMiniBarReminderShell::ShowAlert(const WideString& Text, Integer Kind) { FMiniBar.ShowAlert(Kind, Text); }

void TMiniBarReminderShell::ReloadCalendarEvents() {
  if (FDm != nullptr) FDm->LoadCalendarEvents();
}
void TMiniBarReminderShell::AddCalendarTasks() {
  if (FDm != nullptr) FDm->LoadTasksIntoCalendar();
}
void TMiniBarReminderShell::AddCalendarContactDates() {
  if (FDm != nullptr) FDm->LoadContactDatesIntoCalendar();
}
void TMiniBarReminderShell::AddCalendarJournalDates() {
  if (FDm != nullptr) FDm->LoadJournalDatesIntoCalendar();
}

void TMiniBarReminderShell::ShowTodayOnHomePage() {
  // Checked at each call, since the home page may not exist yet.
  if (HomeForm != nullptr) HomeForm->HomeDateNavigator->SetDate(Date());
}
// Nothing while the calendar window does not exist.
void TMiniBarReminderShell::RefreshCalendarResources() {
  if (TCalendarSectionWindow* calendar = CalendarSectionWindow()) calendar->RefreshCalendarResources();
}

void TMiniBarReminderShell::SetBusyCursor(bool On) { FDialogs.SetBusyCursor(On); }
