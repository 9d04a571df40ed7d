// The window-free rules of the task editor: how the status and the progress
// follow each other, the strip that says when a task is due, the date a
// reminder is preset to, and the icons of the priority and status texts.
#pragma once

#include "platform/rtl/Types.h"

// The six status texts, in the status menu's order (the list counts them
// in another, TaskStatusTexts).
extern const char16_t* const TaskStatusMenuTexts[6];
// The four priority texts, in the priority menu's order.
extern const char16_t* const TaskPriorityTexts[4];

// The small icon of a status or priority text; Previous for any other text.
Integer TaskStatusImage(const WideString& Status, Integer Previous);
Integer TaskPriorityImage(const WideString& Priority, Integer Previous);

// Where the reminder date comes from when the reminder is ticked or a task
// date changes.
enum TReminderPreset { rpNone, rpBestGuess, rpSameAsDueDate, rpSameAsStartDate, rpUserEdited };

// What of the editor the rules read and change. Dates are 0 when empty.
struct TTaskStatusState {
  WideString Status = u"Not Started";
  Integer StatusImage = 93;
  Double Progress = 0;
  bool Closed = false;
  TDateTime StartDate = 0;
  TDateTime CompletedDate = 0;
};

struct TTaskStatusRules {
  // A status chosen from the status menu. AutoClose: "TaskAutoClosedOnComplete".
  static void ChooseStatus(TTaskStatusState& State, const WideString& Status, TDateTime Today, bool AutoClose);
  // A progress value typed, spun or chosen; never closes the task.
  static void ProgressChanged(TTaskStatusState& State, Double Value, TDateTime Today);
  // The due strip's text; empty when it is hidden (closed, or no due date).
  static WideString DueMessage(bool Closed, TDateTime DueDate, TDateTime Today);
  // The preset the settings choose: none while "TaskAlarmDateAs" is off,
  // else the first choice that is on in the settings dialog's order (due,
  // start, best guess, user edited), best guess when none is.
  static TReminderPreset PresetFromSettings(bool DateAs, bool AsDueDate, bool AsStartDate, bool BestGuess,
                                            bool AsCustom);
  // The reminder date of a preset; Editable tells whether the user is to
  // type it (no task date was taken). rpNone keeps Current (today when it
  // is empty) and leaves it editable.
  static TDateTime PresetReminderDate(TReminderPreset Preset, TDateTime StartDate, TDateTime DueDate,
                                      TDateTime Today, TDateTime Current, bool& Editable);
};
