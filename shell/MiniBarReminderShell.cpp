#include "shell/MiniBarReminderShell.h"

#include "datamodule/DataModuleDialogs.h"
#include "shell/SmallMain.h"

TMiniBarReminderShell::TMiniBarReminderShell(TSmallMain& MiniBar, TDataModuleDialogs& Dialogs)
    : FMiniBar(MiniBar), FDialogs(Dialogs) {}

void TMiniBarReminderShell::SetStatusText(const WideString& Text) { FMiniBar.SetStatusText(Text); }

void TMiniBarReminderShell::ShowAlert(const WideString& Text, Integer Kind) { FMiniBar.ShowAlert(Kind, Text); }

// No home window and no calendar window exist yet: these reach nothing.
void TMiniBarReminderShell::ShowTodayOnHomePage() {}
void TMiniBarReminderShell::ReloadCalendarEvents() {}
void TMiniBarReminderShell::AddCalendarTasks() {}
void TMiniBarReminderShell::AddCalendarContactDates() {}
void TMiniBarReminderShell::AddCalendarJournalDates() {}
void TMiniBarReminderShell::RefreshCalendarResources() {}

void TMiniBarReminderShell::SetBusyCursor(bool On) { FDialogs.SetBusyCursor(On); }
