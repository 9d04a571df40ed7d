// The calendar reminders window: the due reminders of the calendar's store,
// the selected event's subject, start and notes, and the commands that
// open the event, snooze its reminder (for a span, or to a moment before
// the event starts) or dismiss it. The store's reminders make it when
// reminders fall due and tell it around every change of their list.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "platform/scheduler/SchedulerReminderForm.h"

class TButton;
class TComboBox;
class TLabel;
class TListView;
class TMemo;
class TPanel;
class TSplitter;
class TTimer;
class Tdm;

// An entry of the snooze list: its caption and minutes.
struct TSnoozeChoice {
  const char16_t* Caption;
  Integer Minutes;
};
// The 20 fixed entries, "5 minutes" to "16 weeks".
extern const std::array<TSnoozeChoice, 20> CalendarSnoozeChoices;

class TcxSchedulerReminderForm : public TcxSchedulerCustomReminderForm {
  VX_CLASS(TcxSchedulerReminderForm, TcxSchedulerCustomReminderForm)
  TcxSchedulerReminderForm(TSchedulerReminders& AReminders, Tdm& ADm);

  void BeforeRemindersChange() override;
  void AfterRemindersChange() override;

  // ---- operations ----
  virtual void AddBeforeStartChoices();
  // The image of a row's event: 3 for an event of a series, 2 otherwise.
  virtual Integer RowImage(const TSchedulerEvent& Event);
  // The chosen snooze span in days; 5 minutes without a choice.
  virtual TDateTime ChosenSnoozeSpan();
  virtual void UpdateCommands();
  virtual void SetColumnCaptions();
  virtual void FillSnoozeChoices();

  // ---- handlers ----
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void FormKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
  // By the button's tag: 0 dismiss all, 1 open, 2 dismiss, 3 and 4 snooze.
  void ButtonClick(TObject* Sender);
  void lvItemsSelectItem(TObject* Sender);
  void lvItemsDblClick(TObject* Sender);
  void lvItemsKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
  void tmUpdateTimer(TObject* Sender);

  // The reminders of the selected rows, in list order.
  std::vector<const TSchedulerReminder*> SelectedReminders() const;
  Integer BeforeStartCount = 0;
  bool PlaySounds = true;

  // The time the window works by; the system clock without one.
  std::function<TDateTime()> Clock;
  // Plays a sound file in the background; nothing plays without it.
  std::function<void(const WideString& FileName)> PlaySound;

  // ---- controls ----
  TPanel* pnlCommands = nullptr;
  TButton* btnOpen = nullptr;
  TButton* btnSnooze = nullptr;
  TLabel* lbSnoozeFor = nullptr;
  TComboBox* cbSnoozeTime = nullptr;
  TButton* bDismiss = nullptr;
  TButton* bDismissAll = nullptr;
  TPanel* PanelReminderDet = nullptr;
  TListView* lvItems = nullptr;
  TSplitter* SplitterReminderDet = nullptr;
  TLabel* lbEventCaption = nullptr;
  TLabel* lbEventStartTime = nullptr;
  TMemo* rveNoteDet = nullptr;
  TTimer* tmUpdate = nullptr;
  // The task window's interval index, kept with the settings only.
  Integer SnoozeLeadIndex = 0;

  void ReadSettings();
  void WriteSettings();

protected:
  TColor FormColor() override;
  void FillList() override;
  void UpdateDetail() override;
  void DoShow() override;
  void DoClose(TCloseAction& Action) override;

private:
  TDateTime NowTime() const;
  Tdm& FDm;
  std::vector<Integer> FKeptSelection;  // store ids of the selected events
  std::vector<Integer> FChoiceMinutes;  // the minutes of each snooze entry
  bool FFilling = false;
};

// The window the calendar store's reminders make (registered with the data
// module as the program starts).
TSchedulerReminderWindow* MakeCalendarReminderWindow(Tdm& Dm, TSchedulerReminders& Of);
