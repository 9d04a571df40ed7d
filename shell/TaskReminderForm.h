// The task reminder window ("Task Reminder"), as the reminder timer feeds
// it: one row per reminder that fell due, with its subject and how long
// until or since it is due, and the selected row's notes below. A reminder
// for an item already listed updates that row. The first row's sound plays
// when the window first shows. The commands open or locate the item, snooze
// its reminder for the chosen interval or dismiss it, one row or all; the
// data module then reads its reminder list again.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "controls/WinMagnetForm.h"
#include "datamodule/ReminderTimer.h"

class TButton;
class TComboBox;
class TListView;
class TListItem;
class TMemo;
class TPanel;
class TSplitter;
class Tdm;

// An entry of the snooze-interval menu.
struct TTaskSnoozeInterval {
  const char16_t* Caption;
  Integer Minutes;
};
// The 17 intervals, "5 minutes" to "1 week".
extern const std::array<TTaskSnoozeInterval, 17> TaskSnoozeIntervals;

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
  // The data module the commands work on; without one they do nothing.
  Tdm* Dm = nullptr;

  // ---- commands ----
  // The interval of that index becomes the chosen one (the menu's tag and
  // caption); an index outside the list keeps the caption.
  void SpTBXItem22Click(Integer Index);
  // The minutes of the chosen interval; 0 outside the list.
  Integer SnoozeMinutes() const;
  void btnOpenItemClick(TObject* Sender);
  void LuButton2Click(TObject* Sender);
  void btnDismissClick(TObject* Sender);
  void btnSnoozeClick(TObject* Sender);
  // FromControl: a button, which closes the window afterwards (the close
  // query runs them on a closing window).
  void LuButton1Click(bool FromControl);
  void btnDismissAllClick(bool FromControl);
  // Rows whose item is gone leave the list.
  void RefreshReminders();
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void ReadSettings();
  void WriteSettings();
  bool ActedOn = false;

  TPanel* pnlCommands = nullptr;
  TButton* btnOpenItem = nullptr;
  TButton* LuButton2 = nullptr;  // Locate
  TButton* LuButton1 = nullptr;  // Snooze All
  TButton* btnSnooze = nullptr;
  TComboBox* cboSnoozeLead = nullptr;
  TButton* bDismiss = nullptr;
  TButton* bDismissAll = nullptr;

protected:
  void DoShow() override;
  void DoClose(TCloseAction& Action) override;

private:
  void FillRow(Integer Index);
  void ShowNotes();
  // The focused row usable by a command; nullptr for none.
  const TReminderRow* CommandRow() const;
  bool ItemExists(const TReminderRow& Row) const;
  // Writes the item's reminder; false when it is gone.
  bool SetItemReminder(const TReminderRow& Row, bool On, TDateTime At);
  // The row leaves; the first remaining is selected, or the window closes.
  void RowDone(const TReminderRow& Row);
  std::vector<TReminderRow> FRows;
  bool FPlayOnSelect = true;
  bool FClosing = false;
};
