// What the reminder timer tells the windows around it, on the windows that
// exist now: the MiniBar's status line and alert, and the busy cursor. The
// home page's date navigator and the calendar's loaders are reached once
// those windows exist; until then there is nothing to update.
#pragma once

#include "datamodule/ReminderTimer.h"

class TSmallMain;
class TDataModuleDialogs;

class TMiniBarReminderShell : public TReminderShell {
public:
  TMiniBarReminderShell(TSmallMain& MiniBar, TDataModuleDialogs& Dialogs);
  void SetStatusText(const WideString& Text) override;
  void ShowAlert(const WideString& Text, Integer Kind) override;
  void ShowTodayOnHomePage() override;
  void ReloadCalendarEvents() override;
  void AddCalendarTasks() override;
  void AddCalendarContactDates() override;
  void AddCalendarJournalDates() override;
  void SetBusyCursor(bool On) override;
  void RefreshCalendarResources() override;

private:
  TSmallMain& FMiniBar;
  TDataModuleDialogs& FDialogs;
};
