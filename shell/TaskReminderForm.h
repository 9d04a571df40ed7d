// The task reminder window ("Task Reminder"), as the reminder timer feeds
// it: one row per reminder that fell due, with its subject and how long
// until or since it is due, and the selected row's notes below. A reminder
// for an item already listed updates that row. The first row's sound plays
// when the window first shows. Opening, locating, snoozing and dismissing
// the items come with the calendar and task windows.
#pragma once

#include <functional>
#include <vector>

#include "controls/WinMagnetForm.h"
#include "datamodule/ReminderTimer.h"

class TListView;
class TListItem;
class TMemo;

// One reminder of the window.
struct TReminderRow {
  // 0 a calendar event, 1 a task.
  Integer Kind = 1;
  Integer ItemId = 0;
  WideString Subject;
  WideString Notes;
  WideString SoundFile;
  // 0 or less: none.
  TDateTime DueTime = 0;
};

class TTaskReminderForm : public TWinMagnetForm, public TTaskReminderWindow {
  VX_CLASS(TTaskReminderForm, TWinMagnetForm)
  explicit TTaskReminderForm(TComponent* AOwner);

  // Columns "Subject" and "Due".
  TListView* vstNoteLinks;
  // The selected row's notes.
  TMemo* rveNoteDet;

  void AddReminder(Integer RowKind, Integer Id, const WideString& AlarmFileName, TDateTime Due,
                   const WideString& Notes, const WideString& Subject) override;
  // Shown without being modal; the due texts are brought up to now.
  void ShowWindow() override;

  const std::vector<TReminderRow>& Rows() const noexcept { return FRows; }
  // The "Due" text of a row at a moment: empty without a due time, else
  // how long until it is due, or since it was due with " overdue", in lower
  // case; "now" within a minute.
  static WideString DueText(const TReminderRow& Row, TDateTime Now);

  // The time the due texts are measured from; the system clock without one.
  std::function<TDateTime()> Clock;
  // Plays a sound file in the background; without it nothing plays.
  std::function<void(const WideString& FileName)> PlaySound;

private:
  void FillRow(Integer Index);
  void ShowNotes();
  std::vector<TReminderRow> FRows;
  bool FPlayOnSelect = true;
};
