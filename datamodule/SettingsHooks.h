// What the settings command reaches of windows built above the data module
// or not built yet: the MiniBar's hot keys and alert window, and the
// windows that take changed settings at once (reminder window, calendar,
// journal, home, tasks, finance, message window, item lists). An empty
// slot does nothing; the alert page then keeps its values here.
#pragma once

#include <functional>

#include "platform/rtl/Types.h"

// The MiniBar's alert window as the "Alert Message" page edits it; kept
// with the MiniBar's own settings.
struct TAlertWindowSettings {
  // 0 top left, 1 top right, 2 bottom left, 3 bottom right, 5 centre.
  Integer Position = 3;
  Integer DisplayTimeMs = 8000;
  Integer StartColor = 0;
  Integer EndColor = 0;
  Integer FontColor = 0xFFFFFF;
};

struct TSettingsHooks {
  // The MiniBar's global hot keys, off while the dialog edits them.
  std::function<void()> UnregisterHotKeys;
  std::function<void()> RegisterHotKeys;
  // The alert window's values: read when the dialog fills (false: no alert
  // window, the values kept in AlertWindow below are shown) and applied
  // after OK.
  std::function<bool(TAlertWindowSettings& Values)> ReadAlertWindow;
  std::function<void(const TAlertWindowSettings& Values)> ApplyAlertWindow;
  // The messages window shows its current message again (preview font).
  std::function<void()> ShowCurrentMessageAgain;
  // The reminder window made topmost or not, not moved, sized or activated.
  std::function<void(bool OnTop)> SetReminderWindowOnTop;
  // The calendar's scheduler takes the week start, its date navigator the
  // first week and the week numbers; the journal's and home page's date
  // navigators all three.
  std::function<void(Integer StartOfWeek, Integer FirstWeekOfYear, bool ShowWeekNumbers)> ApplyDateNavigators;
  // The journal window sorts its tree again.
  std::function<void()> ResortJournalTree;
  // The finance and tasks windows apply their themes again (labels,
  // currency).
  std::function<void()> ApplyFinanceTheme;
  std::function<void()> ApplyTasksTheme;
  // The task, contact, bookmark, resource, message and vault lists repaint
  // (the alternating row tint).
  std::function<void()> RepaintItemLists;
  // Whether the user may make this program the default mail client; empty:
  // IsUserAdministrator.
  std::function<bool()> UserIsAdministrator;
  // The alert values while no alert window answers.
  TAlertWindowSettings AlertWindow;
};
