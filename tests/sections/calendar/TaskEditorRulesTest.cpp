// The task editor's rules as tables: status and progress, the due strip,
// the reminder preset and the icons of the status and priority texts.
#include <gtest/gtest.h>

#include <string>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "sections/calendar/TaskEditorRules.h"

namespace {

// A whole-day value. The tests add fractions to it, such as 0.75 for six in the evening, to see
// that the time of day drops out of the results.
const TDateTime Today = EncodeDate(2026, 3, 11);

// One row of the status table: what the editor held before the choice, then what it must hold
// after it. A date of 0 stands for no date.
struct TStatusCase {
  const char16_t* Status;
  Double ProgressBefore;
  TDateTime CompletedBefore;
  bool AutoClose;
  Double Progress;
  TDateTime Completed;
  bool Closed;
  Integer Image;
};

TEST(TaskStatusRules, ChoosingAStatusSetsProgressCompletionAndClosing) {
  const TStatusCase cases[] = {
      {u"Not Started", 55, 0, true, 0, 0, false, 93},
      {u"In Progress", 0, 0, true, 20, 0, false, 91},
      {u"In Progress", 45, 0, true, 45, 0, false, 91},
      {u"Waiting on someone", 0, 0, true, 20, 0, false, 94},
      {u"Waiting for something", 0, 0, true, 20, 0, false, 95},
      {u"Completed", 30, 0, true, 100, Today, true, 88},
      {u"Completed", 30, 0, false, 100, Today, false, 88},
      {u"Completed", 30, Today - 5, true, 100, Today - 5, true, 88},
      {u"Deferred", 30, 0, true, 30, 0, false, 86},
  };
  // A waiting or running status lifts a progress of 0 to 20 but leaves 45 alone. Completed sets
  // 100 and fills the completion date only when it is empty, so Today - 5 stays. AutoClose decides
  // nothing but Closed: the two rows from 30 without a date differ in that field alone.
  for (const TStatusCase& c : cases) {
    TTaskStatusState s;
    s.Status = u"In Progress";
    s.StatusImage = 91;
    s.Progress = c.ProgressBefore;
    s.CompletedDate = c.CompletedBefore;
    TTaskStatusRules::ChooseStatus(s, c.Status, Today, c.AutoClose);
    const std::string what = UTF8Encode(c.Status);
    EXPECT_EQ(s.Status, WideString(c.Status)) << what;
    EXPECT_EQ(s.Progress, c.Progress) << what;
    EXPECT_EQ(s.CompletedDate, c.Completed) << what;
    EXPECT_EQ(s.Closed, c.Closed) << what;
    EXPECT_EQ(s.StatusImage, c.Image) << what;
  }
}

struct TProgressCase {
  const char16_t* StatusBefore;
  TDateTime StartBefore;
  Double Value;
  const char16_t* Status;
  TDateTime Start;
  TDateTime Completed;
};

TEST(TaskStatusRules, AProgressValueMovesTheStatusButNeverCloses) {
  const TProgressCase cases[] = {
      {u"Not Started", 0, 37, u"In Progress", Today, 0},
      {u"Not Started", Today - 2, 37, u"In Progress", Today - 2, 0},
      {u"Deferred", 0, 37, u"Deferred", 0, 0},
      {u"Not Started", 0, 100, u"Completed", 0, Today},
      {u"In Progress", 0, 100, u"Completed", 0, Today},
      {u"Not Started", 0, 0, u"Not Started", 0, 0},
  };
  // A value of 37 moves Not Started to In Progress and fills an empty start date, while a start of
  // Today - 2 is kept. Deferred keeps both its status and its empty start. A value of 100
  // completes the task without giving it a start date.
  for (const TProgressCase& c : cases) {
    TTaskStatusState s;
    s.Status = c.StatusBefore;
    s.StartDate = c.StartBefore;
    TTaskStatusRules::ProgressChanged(s, c.Value, Today);
    const std::string what = UTF8Encode(c.StatusBefore) + " " + std::to_string(c.Value);
    EXPECT_EQ(s.Status, WideString(c.Status)) << what;
    EXPECT_EQ(s.StartDate, c.Start) << what;
    EXPECT_EQ(s.CompletedDate, c.Completed) << what;
    EXPECT_FALSE(s.Closed) << what;
  }
}

TEST(TaskStatusRules, TheDueStripCountsWholeDays) {
  const std::pair<TDateTime, const char16_t*> cases[] = {
      {Today, u" Due today."},          {Today + 1, u" Due tomorrow."},       {Today + 3, u" Due in 3 Days "},
      {Today - 1, u" Due yesterday."}, {Today - 3, u" Overdue by 3 Days "}, {0, u""},
  };
  // The clock stands at Today + 0.75, so a task due at Today + 1 is a quarter of a day away and
  // still reads as due tomorrow. A due date of 0 gives no text.
  for (const auto& [due, text] : cases)
    EXPECT_EQ(TTaskStatusRules::DueMessage(false, due, Today + 0.75), WideString(text)) << due;
  // The same date would read as due tomorrow with false in front; true silences the strip.
  EXPECT_EQ(TTaskStatusRules::DueMessage(true, Today + 1, Today), WideString());
}

TEST(TaskStatusRules, TheReminderPresetFollowsTheOneChoiceThatIsOn) {
  // The first flag switches the presets off as a whole, so the second one being on changes nothing
  // here.
  EXPECT_EQ(TTaskStatusRules::PresetFromSettings(false, true, false, false, false), rpNone);
  EXPECT_EQ(TTaskStatusRules::PresetFromSettings(true, false, false, false, true), rpUserEdited);
  EXPECT_EQ(TTaskStatusRules::PresetFromSettings(true, true, false, false, false), rpSameAsDueDate);
  EXPECT_EQ(TTaskStatusRules::PresetFromSettings(true, false, true, false, false), rpSameAsStartDate);
  EXPECT_EQ(TTaskStatusRules::PresetFromSettings(true, false, false, true, false), rpBestGuess);
  // With no choice on, the preset falls back to the best guess.
  EXPECT_EQ(TTaskStatusRules::PresetFromSettings(true, false, false, false, false), rpBestGuess);

  struct TCase {
    TReminderPreset Preset;
    TDateTime Start, Due, Expected;
    bool Editable;
  };
  const TDateTime start = Today + 2, due = Today + 5;
  // The best guess takes the due date, then the start date, then today. The two fixed presets do
  // not borrow the other date: without their own they give today and let the user edit it.
  const TCase cases[] = {
      {rpBestGuess, start, due, due, false},       {rpBestGuess, start, 0, start, false},
      {rpBestGuess, 0, 0, Today, true},            {rpSameAsDueDate, start, due, due, false},
      {rpSameAsDueDate, start, 0, Today, true},    {rpSameAsStartDate, start, due, start, false},
      {rpSameAsStartDate, 0, due, Today, true},    {rpUserEdited, start, due, Today, true},
  };
  for (const TCase& c : cases) {
    // Starts as the opposite of the expected value, so a call that left the flag unwritten would
    // fail.
    bool editable = !c.Editable;
    EXPECT_EQ(TTaskStatusRules::PresetReminderDate(c.Preset, c.Start, c.Due, Today + 0.4, 0, editable), c.Expected)
        << c.Preset;
    EXPECT_EQ(editable, c.Editable) << c.Preset;
  }
  bool editable = false;
  // With no preset the date passed in as the current one, Today + 9, comes back unchanged.
  EXPECT_EQ(TTaskStatusRules::PresetReminderDate(rpNone, start, due, Today, Today + 9, editable), Today + 9);
  EXPECT_TRUE(editable);
}

TEST(TaskStatusRules, StatusAndPriorityIcons) {
  const std::pair<const char16_t*, Integer> statuses[] = {{u"Not Started", 93},        {u"In Progress", 91},
                                                          {u"Completed", 88},          {u"Waiting on someone", 94},
                                                          {u"Waiting for something", 95}, {u"Deferred", 86},
                                                          {u"Something else", 7}};
  // A text outside the table returns the fallback passed in, here 7.
  for (const auto& [text, image] : statuses) EXPECT_EQ(TaskStatusImage(text, 7), image) << UTF8Encode(text);
  const std::pair<const char16_t*, Integer> priorities[] = {
      {u"Normal", 104}, {u"Important", 486}, {u"Low", 487}, {u"Urgent", 488}, {u"urgent", 5}};
  // The match is case-sensitive: "urgent" misses "Urgent" and gets the fallback 5.
  for (const auto& [text, image] : priorities) EXPECT_EQ(TaskPriorityImage(text, 5), image) << UTF8Encode(text);
}

}  // namespace
