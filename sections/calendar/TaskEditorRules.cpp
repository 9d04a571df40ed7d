/*
 * Keeps the parts of a task that depend on each other in step: status text, icon, progress and
 * dates. A status choice pushes progress towards the status, while a progress change pushes the
 * status the other way, both through the one state record the caller hands in. The reminder and
 * due-strip rules keep no state and work from their arguments alone. Today is always passed in, so
 * the results do not depend on a clock read here.
 */
#include "sections/calendar/TaskEditorRules.h"

#include <cmath>

#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"

const char16_t* const TaskStatusMenuTexts[6] = {u"Not Started",        u"In Progress",           u"Completed",
                                            u"Waiting on someone", u"Waiting for something", u"Deferred"};
const char16_t* const TaskPriorityTexts[4] = {u"Urgent", u"Important", u"Low", u"Normal"};

namespace {

// Runs parallel to TaskStatusMenuTexts: an icon belongs to the text at the same index, so both
// must be reordered together.
constexpr Integer StatusImages[6] = {93, 91, 88, 94, 95, 86};
constexpr Integer PriorityImages[4] = {488, 486, 487, 104};

// A stored date counts as set only above 1 (0 is the empty date).
bool IsSet(TDateTime Value) { return Value > 1; }

}  // namespace

Integer TaskStatusImage(const WideString& Status, Integer Previous) {
  for (Integer i = 0; i < 6; ++i)
    if (Status == TaskStatusMenuTexts[i]) return StatusImages[i];
  return Previous;
}

Integer TaskPriorityImage(const WideString& Priority, Integer Previous) {
  for (Integer i = 0; i < 4; ++i)
    if (Priority == TaskPriorityTexts[i]) return PriorityImages[i];
  return Previous;
}

void TTaskStatusRules::ChooseStatus(TTaskStatusState& State, const WideString& Status, TDateTime Today,
                                    bool AutoClose) {
  State.Status = Status;
  // The current icon goes in as the fallback, so a text outside the menu keeps it.
  State.StatusImage = TaskStatusImage(Status, State.StatusImage);
  if (Status == u"Not Started") {
    State.Progress = 0;
  } else if (Status == u"In Progress" || Status == u"Waiting on someone" || Status == u"Waiting for something") {
    // Only untouched progress is lifted: 0 becomes 20, while 60 stays 60.
    if (State.Progress == 0) State.Progress = 20;
  } else if (Status == u"Completed") {
    State.Progress = 100;
    // A completion date already present survives choosing the status again.
    if (State.CompletedDate < 1) State.CompletedDate = Today;
    if (AutoClose) State.Closed = true;
  }
}

void TTaskStatusRules::ProgressChanged(TTaskStatusState& State, Double Value, TDateTime Today) {
  State.Progress = Value;
  if (Value > 0 && Value < 100) {
    // A waiting or deferred status is kept at partial progress; only "Not Started" gives way.
    if (State.Status == u"Not Started") {
      State.Status = u"In Progress";
      State.StatusImage = 91;
      if (State.StartDate < 1) State.StartDate = Today;
    }
  } else if (Value == 100 && State.Status != u"Completed") {
    State.Status = u"Completed";
    State.StatusImage = 88;
    if (State.CompletedDate < 1) State.CompletedDate = Today;
  }
}

WideString TTaskStatusRules::DueMessage(bool Closed, TDateTime DueDate, TDateTime Today) {
  if (Closed || !IsSet(DueDate)) return WideString();
  // Flooring Today drops its time of day: due 45001 against 45000.6 gives 1, tomorrow, where the
  // raw difference 0.4 would give 0.
  const long long n = static_cast<long long>(std::trunc(DueDate - std::floor(Today)));
  if (n == 0) return u" Due today.";
  if (n == 1) return u" Due tomorrow.";
  if (n == -1) return u" Due yesterday.";
  if (n >= 2) return u" Due in " + AnsiToWide(IntToStr(n)) + u" Days ";
  return u" Overdue by " + AnsiToWide(IntToStr(-n)) + u" Days ";
}

TReminderPreset TTaskStatusRules::PresetFromSettings(bool DateAs, bool AsDueDate, bool AsStartDate, bool BestGuess,
                                                     bool AsCustom) {
  if (!DateAs) return rpNone;
  if (AsDueDate) return rpSameAsDueDate;
  if (AsStartDate) return rpSameAsStartDate;
  if (BestGuess) return rpBestGuess;
  if (AsCustom) return rpUserEdited;
  return rpBestGuess;
}

TDateTime TTaskStatusRules::PresetReminderDate(TReminderPreset Preset, TDateTime StartDate, TDateTime DueDate,
                                               TDateTime Today, TDateTime Current, bool& Editable) {
  const TDateTime today = std::floor(Today);
  Editable = false;
  switch (Preset) {
    case rpBestGuess:
      if (IsSet(DueDate)) return std::floor(DueDate);
      if (IsSet(StartDate)) return std::floor(StartDate);
      break;
    case rpSameAsDueDate:
      if (IsSet(DueDate)) return std::floor(DueDate);
      break;
    case rpSameAsStartDate:
      if (IsSet(StartDate)) return std::floor(StartDate);
      break;
    case rpUserEdited:
      break;
    case rpNone:
      Editable = true;
      return IsSet(Current) ? std::floor(Current) : today;
  }
  // Reached when the preset's date is unset or the user types it: today is offered as the starting
  // value.
  Editable = true;
  return today;
}
