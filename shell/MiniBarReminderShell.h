// What the reminder timer tells the windows around it, on the windows that
// exist now: the MiniBar's status line and alert, the busy cursor and the
// data module's calendar loaders. The home page's date navigator and the
// calendar window's resources are reached once those windows exist; until
// then there is nothing to update.
#pragma once

#include "datamodule/ReminderTimer.h"

class TSmallMain;
class TDataModuleDialogs;
class Tdm;

class TMiniBarReminderShell : public TReminderShell {
public:
  // Dm: whose calendar loaders run; nullptr runs none.
  TMiniBarReminderShell(TSmallMain& MiniBar, TDataModuleDialogs& Dialogs, Tdm* Dm);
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
  Tdm* FDm;
};
