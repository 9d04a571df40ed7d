// The recurrence dialog on a real database: its captions and day boxes,
// every kind and variant loaded into the controls and posted back, the
// defaults a kind takes from the range's start, the range, the times and
// the duration, the checks of saving, what closing does to the event, the
// pattern sentence in the event editor, the picture, and a weekly series
// set through the controls that is in the calendar after a reopen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "CalendarSuiteDatabase.h"
#include "DataModuleTestSupport.h"
#include "controls/plixRegistry.h"
#include "datamodule/AppFolders.h"
#include "datamodule/CalendarStorage.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/scheduler/Scheduler.h"
#include "platform/scheduler/SchedulerDBStorage.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TestSupport.h"
#include "sections/calendar/cxSchedulerRecurrenceEditor.h"
#include "sections/calendar/uCalendarEventEditor.h"
#include "sections/calendar/uCalendarForm.h"
#include "tests/support/CaptionFit.h"
#include "tests/support/TestFolder.h"

namespace fs = std::filesystem;

namespace recurrence_editor_test {

std::string U8(const WideString& Text) { return UTF8Encode(Text); }

// The folder comes from VX_SCREENSHOTS when that is set, otherwise from the system's temporary
// folder. It is created first, as saving a picture into a missing folder would fail.
std::string Shot(const std::string& Name) {
  const char* dir = std::getenv("VX_SCREENSHOTS");
  const fs::path out = dir != nullptr ? fs::path(dir) : fs::temp_directory_path() / "calendar-screenshots";
  fs::create_directories(out);
  return (out / Name).string();
}

// 2 March 2026 is a Monday, and the expected dates and weekday ticks below are counted from it.
// Moving it would break them, for instance the tenth occurrence on 1 April.
const TDateTime Monday = EncodeDate(2026, 3, 2);
using TDialog = TcxSchedulerRecurrenceEventEditorForm;

// The tests share one database and one dm, opened once for the suite. SetUp empties the events and
// resets the settings, so a test may change those freely and must not count on what an earlier one
// left.
class CalendarRecurrenceEditorTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // When no database can be made the pointers stay null and the editor is not registered; SetUp
    // then skips the tests on a null dm.
    if (!Db.Begin("recurrenceeditor", "series.vxm")) return;
    Folder = Db.Folder;
    Dialogs = Db.Dialogs;
    RegisterRecurrenceEditor(*dm);
  }
  static void TearDownTestSuite() {
    // The registration was made with *dm, so the hook is dropped before Db.End closes things down.
    if (dm != nullptr) EventRecurrenceEditor = nullptr;
    Db.End();
  }
  void SetUp() override {
    if (dm == nullptr) GTEST_SKIP() << "the build made no template of new databases";
    // The rows and the events held in memory are separate, so both are cleared. With just one of
    // them emptied, events of the test before could still turn up.
    Exec(u"DELETE FROM DayViewEvents;");
    dm->SchedulerDBStorage().Clear();
    // These are put back each time because the caption test leaves another start of week and
    // hidden help panels behind.
    dm->Settings.dnStartOfWeek = 2;
    dm->Settings.HideHelperPanels = false;
    dm->Settings.CalUse24HourFormat = true;
    // The same key as the ResourceID that Working gives its events, and the one the end-to-end
    // test looks up as a column.
    dm->SignInState().UserResourceKey = u"ada";
    Db.ClearMessages();
  }
  // A failing ASSERT returns from this helper alone; the calling test would run on with the
  // failure recorded.
  static void Open() { ASSERT_TRUE(Db.Open()); }
  static void Exec(const WideString& Sql) { TCalendarSuiteDatabase::Exec(Sql); }
  // A working copy of an event from 09:00 to 10:00 on the day.
  static TSchedulerEvent Working(TDateTime Day, Integer Type = etNone) {
    // Times are fractions of a day, so 9.0 / 24 is 0.375 and adding it to a whole date gives
    // 09:00. The default type etNone makes a simple event, etPattern a series.
    TSchedulerEvent e;
    e.Subject = u"Stand-up";
    e.StartDate = Day + 9.0 / 24;
    e.EndDate = Day + 10.0 / 24;
    e.ResourceID = u"ada";
    e.EventType = Type;
    return e;
  }
  // The dialog stays tied to the event passed in: OK writes the pattern into it, and
  // LoadEventValues reads it again. The event must therefore outlive the dialog.
  static std::unique_ptr<TDialog> Dialog(TSchedulerEvent& E) {
    return TcxSchedulerCustomEditorForm::Create<TDialog>(E, *dm);
  }
  // The dialog shown modally; Answer works it and closes it.
  static TModalResult Run(TDialog& D, std::function<void(TDialog&)> Answer) {
    // The answer has to be queued before ShowModal, which does not return until the dialog closes.
    // Answer must leave a modal result set, or the call would not come back. D is captured by
    // reference, which holds as Run waits for the dialog.
    VclTest::AnswerModal([&D, Answer](TCustomForm*) { Answer(D); });
    return D.ShowModal();
  }
  static void Type(TEdit* Edit, const WideString& Text) {
    // The field is emptied first so that the typed characters make up its whole content, while the
    // typing itself still goes through the control's key handling and change events.
    Edit->SetText(WideString());
    VclTest::TypeText(Edit, Text);
  }
  static void Tick(TControl* Control) { VclTest::Click(Control, 4, 4); }
  // The text of the newest message, or an empty string if none was shown, so a check on a missing
  // message fails on the comparison and does not read an empty list.
  static WideString Last() { return Dialogs->Messages.empty() ? WideString() : Dialogs->Messages.back().second; }
  static inline TCalendarSuiteDatabase Db;
  // Folder and Dialogs point at what Db owns and are not freed here.
  static inline TTestFolder* Folder = nullptr;
  static inline TScriptedDialogs* Dialogs = nullptr;
};

// ---- set-up ----

TEST_F(CalendarRecurrenceEditorTest, CaptionsDayBoxesAndHelpPanel) {
  TSchedulerEvent e = Working(Monday);
  struct TCase {
    Integer StartOfWeek;
    const char* FirstBox;
    Integer FirstTag;
  };
  for (const TCase c : {TCase{2, "Monday", 2}, TCase{1, "Sunday", 1}, TCase{7, "Saturday", 7}}) {
    // Set before the dialog is built, which is why each case makes a new one instead of reusing
    // the last.
    dm->Settings.dnStartOfWeek = c.StartOfWeek;
    auto d = Dialog(e);
    EXPECT_EQ(U8(d->cbWeekDays[0]->Caption()), c.FirstBox);
    EXPECT_EQ(d->cbWeekDays[0]->Tag(), c.FirstTag);
    // The seven boxes still cover the week once each.
    Integer tags = 0;
    // Each tag from 1 to 7 sets its own bit, so the full week gives bits 1 to 7, or 0xFE. A
    // repeated tag would leave another bit clear and change the sum.
    for (TCheckBox* b : d->cbWeekDays) tags |= 1 << b->Tag();
    EXPECT_EQ(tags, 0xFE);
  }
  auto d = Dialog(e);
  EXPECT_EQ(U8(d->Caption()), "Event recurrence");
  EXPECT_EQ(U8(d->gbRange->Caption()), " Range of recurrence ");
  EXPECT_EQ(U8(d->gbTime->Caption()), " Event time ");
  EXPECT_EQ(U8(d->gbPattern->Caption()), " Recurrence pattern ");
  EXPECT_EQ(U8(d->btnOk->Caption()), "&OK");
  EXPECT_EQ(U8(d->btnRemove->Caption()), "&Remove recurrence");
  EXPECT_EQ(U8(d->rbEveryWeekday->Caption()), "Every wee&kday");
  EXPECT_EQ(U8(d->lbHelp->Caption()),
            "An event that happens more than once can be defined to recur every day, week, month or year.");
  EXPECT_EQ(d->cbDuration->Items()->Count(), 30);
  EXPECT_EQ(d->cbDay->Items()->Count(), 10);
  EXPECT_EQ(U8(d->cbWeek->Items()->Strings(4)), "last");
  // Number fields keep to four digits; empty counts as 1.
  Type(d->meNumOfWeek, u"12a345");
  EXPECT_EQ(U8(d->meNumOfWeek->Text()), "1234");
  d->meNumOfWeek->SetText(WideString());
  EXPECT_EQ(TDialog::NumberOf(d->meNumOfWeek), 1);
  d->Show();
  EXPECT_TRUE(d->Panel2->Visible());
  // Hidden in between so that the second Show has to take up the changed setting on the same
  // dialog.
  d->Hide();
  dm->Settings.HideHelperPanels = true;
  d->Show();
  EXPECT_FALSE(d->Panel2->Visible());
  d->Hide();
}

// ---- loading and posting ----

TEST_F(CalendarRecurrenceEditorTest, EveryKindLoadsIntoItsControlsAndPostsBack) {
  // Interval means different things by kind: the step for daily, weekly and monthly patterns, but
  // the month number for yearly ones, so March 4 is DayIndex 4 with Interval 3. DayKind 0 stands
  // for a plain day of the month in the monthly and yearly rows. Variant is null for weekly, which
  // has no pair of radio buttons.
  struct TCase {
    const char* Name;
    Byte Kind, DayKind;
    Integer DayIndex, Interval;
    Byte Weekdays;
    // what the controls show
    TRadioButton* TDialog::*Variant;
    // what posting gives
    Byte PostedDayKind;
  };
  const TCase cases[] = {
      {"daily every 3", 0, 1, 1, 3, 0, &TDialog::rbEvery, 1},
      {"daily weekday", 0, 2, 1, 1, 0, &TDialog::rbEveryWeekday, 2},
      {"weekly Mon+Fri every 2", 1, 0, 1, 2, 0x22, nullptr, 0},
      {"monthly day 15 every 2", 2, 0, 15, 2, 0, &TDialog::rbDay, 0},
      {"monthly second Tuesday", 2, 6, 2, 1, 0, &TDialog::rbThe, 6},
      {"monthly last weekend day every 3", 2, 3, 5, 3, 0, &TDialog::rbThe, 3},
      {"yearly March 4", 3, 0, 4, 3, 0, &TDialog::rbEvery1, 0},
      {"yearly last weekday of June", 3, 2, 5, 6, 0, &TDialog::rbThe1, 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TSchedulerEvent e = Working(Monday, etPattern);
    TSchedulerRecurrenceInfo& info = e.Recurrence;
    info.RecurKind = c.Kind;
    info.DayKind = c.DayKind;
    info.DayIndex = c.DayIndex;
    info.Interval = c.Interval;
    info.WeekdaySet = c.Weekdays;
    info.PatternStart = Monday + 9.0 / 24;
    info.OccurrenceLimit = 5;
    auto d = Dialog(e);
    EXPECT_EQ(d->Periodicity(), c.Kind);
    // Variant is a pointer to a member, so the same table row picks its button out of whichever
    // dialog this round has built.
    if (c.Variant != nullptr) EXPECT_TRUE(((*d).*(c.Variant))->Checked());
    switch (c.Kind) {
      // The weekday variant has no step of its own and shows 1 in the day field.
      case 0: EXPECT_EQ(U8(d->meDay->Text()), std::to_string(c.DayKind == 2 ? 1 : c.Interval)); break;
      case 1:
        EXPECT_EQ(U8(d->meNumOfWeek->Text()), "2");
        // Bit n of WeekdaySet belongs to the box with tag n + 1. 0x22 has bits 1 and 5, so tags 2
        // and 6 are ticked, Monday and Friday.
        for (TCheckBox* b : d->cbWeekDays) EXPECT_EQ(b->Checked(), b->Tag() == 2 || b->Tag() == 6) << b->Tag();
        break;
      case 2:
        if (c.DayKind == 0) {
          EXPECT_EQ(U8(d->meNumOfDay->Text()), "15");
          EXPECT_EQ(U8(d->meNumMonth->Text()), "2");
        } else {
          // The lists count from 0 and the pattern from 1: the second Tuesday has DayIndex 2 and
          // DayKind 6, which are entries 1 and 5.
          EXPECT_EQ(d->cbWeek->ItemIndex(), c.DayIndex - 1);
          EXPECT_EQ(d->cbDay->ItemIndex(), c.DayKind - 1);
          EXPECT_EQ(U8(d->meNumMonth1->Text()), std::to_string(c.Interval));
        }
        break;
      default:
        if (c.DayKind == 0) {
          // The month list counts from 0 too, so Interval 3 for March is entry 2, and below
          // Interval 6 for June is entry 5.
          EXPECT_EQ(d->cbMonths->ItemIndex(), 2);
          EXPECT_EQ(U8(d->meDayOfMonth->Text()), "4");
        } else {
          EXPECT_EQ(d->cbMonths1->ItemIndex(), 5);
          EXPECT_EQ(d->cbWeek1->ItemIndex(), 4);
          EXPECT_EQ(d->cbDay1->ItemIndex(), 1);
        }
        break;
    }
    EXPECT_TRUE(d->rbEndAfter->Checked());
    EXPECT_EQ(U8(d->meEndAfter->Text()), "5");
    // Posting goes into a fresh simple event, so the pattern values checked next can't be left
    // over from the one that was loaded.
    TSchedulerEvent out = Working(Monday);
    ASSERT_TRUE(d->PostPattern(out));
    EXPECT_EQ(out.Recurrence.RecurKind, c.Kind);
    EXPECT_EQ(out.Recurrence.DayKind, c.PostedDayKind);
    EXPECT_EQ(out.Recurrence.Interval, c.Interval);
    // DayIndex has a meaning for monthly and yearly patterns only, so it is not compared for the
    // other kinds.
    if (c.Kind >= 2) EXPECT_EQ(out.Recurrence.DayIndex, c.DayIndex);
    if (c.Kind == 1) EXPECT_EQ(out.Recurrence.WeekdaySet, 0x22);
    EXPECT_EQ(out.Recurrence.OccurrenceLimit, 5);
    // The event's own start stays on the first day of the range even when the first occurrence is
    // later, as with March 4 for a range that starts on 2 March.
    EXPECT_NEAR(out.StartDate, Monday + 9.0 / 24, 1e-6);
    EXPECT_NEAR(out.EndDate, Monday + 10.0 / 24, 1e-6);
    EXPECT_TRUE(d->btnOk->Enabled());
  }
}

TEST_F(CalendarRecurrenceEditorTest, AKindTakesItsDefaultsFromTheRangeStart) {
  struct TCase {
    Word Day;
    Integer Week;
  };
  // The week entry is (day - 1) / 7 in whole numbers: 7 gives 0, 8 gives 1, 22 gives 3 and 29
  // gives 4, the entry called last. The cases sit on the edges where the result changes.
  for (const TCase c : {TCase{7, 0}, TCase{8, 1}, TCase{22, 3}, TCase{29, 4}}) {
    const TDateTime day = EncodeDate(2026, 1, c.Day);
    TSchedulerEvent e = Working(day);
    auto d = Dialog(e);
    Tick(d->rbMonthly);
    EXPECT_EQ(d->Periodicity(), 2);
    EXPECT_TRUE(d->rbDay->Checked());
    EXPECT_EQ(U8(d->meNumOfDay->Text()), std::to_string(c.Day));
    EXPECT_EQ(U8(d->meNumMonth->Text()), "1");
    EXPECT_EQ(d->cbWeek->ItemIndex(), c.Week) << c.Day;
    // The first three entries of the list are not single weekdays, so Sunday, DayOfWeek 1, is
    // entry 3. 7 January 2026 is a Wednesday, DayOfWeek 4, and gives entry 6.
    EXPECT_EQ(d->cbDay->ItemIndex(), DayOfWeek(day) + 2);
    EXPECT_TRUE(d->Modified());
    Tick(d->rbYearly);
    EXPECT_TRUE(d->rbEvery1->Checked());
    EXPECT_EQ(d->cbMonths->ItemIndex(), 0);
    EXPECT_EQ(U8(d->meDayOfMonth->Text()), std::to_string(c.Day));
    EXPECT_EQ(d->cbWeek1->ItemIndex(), c.Week);
    Tick(d->rbWeekly);
    for (TCheckBox* b : d->cbWeekDays) EXPECT_EQ(b->Checked(), b->Tag() == DayOfWeek(day));
  }
  // Changing a field of a variant selects that variant.
  TSchedulerEvent e = Working(Monday);
  auto d = Dialog(e);
  Tick(d->rbMonthly);
  d->cbWeek->SetItemIndex(2);
  // The index is set by code, so the change handler is called here by hand to stand for the user's
  // choice.
  d->cbWeek->OnChange(d->cbWeek);
  EXPECT_TRUE(d->rbThe->Checked());
  // The month field next to the plain day belongs to the first variant, so typing there takes the
  // selection back from the ordinal variant.
  Type(d->meNumMonth, u"3");
  EXPECT_TRUE(d->rbDay->Checked());
  Tick(d->rbDaily);
  Tick(d->rbEveryWeekday);
  // Choosing the weekday variant resets the step to 1, and typing a step then leaves that variant
  // again.
  EXPECT_EQ(U8(d->meDay->Text()), "1");
  Type(d->meDay, u"4");
  EXPECT_TRUE(d->rbEvery->Checked());
}

TEST_F(CalendarRecurrenceEditorTest, TheRangeCountsAndEndDatesFollowEachOther) {
  // Stored without an end: "No end date" and a count of 10.
  TSchedulerEvent e = Working(Monday, etPattern);
  e.Recurrence.RecurKind = 1;
  e.Recurrence.WeekdaySet = 0x0A;  // Monday and Wednesday
  e.Recurrence.PatternStart = Monday + 9.0 / 24;
  // -1 is the stored form of a series without an end; the count of 10 shown beside it is just a
  // proposal.
  e.Recurrence.OccurrenceLimit = -1;
  auto d = Dialog(e);
  EXPECT_TRUE(d->rbNoEndDate->Checked());
  EXPECT_EQ(U8(d->meEndAfter->Text()), "10");
  // The tenth Monday-or-Wednesday from 2 March is 1 April.
  EXPECT_EQ(d->deEndBy->Date(), EncodeDate(2026, 4, 1));
  // A count of 4 ends on 11 March; 0 becomes 10 when posted.
  Type(d->meEndAfter, u"4");
  EXPECT_TRUE(d->rbEndAfter->Checked());
  // The occurrences are 2, 4, 9 and 11 March, so the fourth is the 11th.
  EXPECT_EQ(d->deEndBy->Date(), EncodeDate(2026, 3, 11));
  Type(d->meEndAfter, u"0");
  // Posting into a copy leaves e as it was, so the saving checked further down starts from the
  // stored pattern.
  TSchedulerEvent out = e;
  d->PostPattern(out);
  EXPECT_EQ(out.Recurrence.OccurrenceLimit, 10);
  EXPECT_EQ(U8(d->meEndAfter->Text()), "10");
  // An end date gives the count up to it; saved, both are kept.
  d->deEndBy->SetDate(EncodeDate(2026, 3, 18));
  d->deEndBy->OnChange(d->deEndBy);
  EXPECT_TRUE(d->rbEndBy->Checked());
  // Up to and including 18 March the days are 2, 4, 9, 11, 16 and 18, which makes 6.
  EXPECT_EQ(U8(d->meEndAfter->Text()), "6");
  ASSERT_EQ(Run(*d, [](TDialog& D) { VclTest::Click(D.btnOk, 5, 5); }), mrOk);
  EXPECT_EQ(e.EventType, etPattern);
  EXPECT_EQ(e.Recurrence.OccurrenceLimit, 6);
  EXPECT_EQ(e.Recurrence.RangeEnd, EncodeDate(2026, 3, 18));
  // Opened again it shows "End after:" with that count.
  auto again = Dialog(e);
  EXPECT_TRUE(again->rbEndAfter->Checked());
  EXPECT_EQ(U8(again->meEndAfter->Text()), "6");
  // "No end date" puts the count back to 10.
  Tick(again->rbNoEndDate);
  EXPECT_EQ(U8(again->meEndAfter->Text()), "10");
}

TEST_F(CalendarRecurrenceEditorTest, TimesAndDurationRewriteEachOther) {
  TSchedulerEvent e = Working(Monday);
  auto d = Dialog(e);
  EXPECT_EQ(U8(d->cbDuration->Text()), "1 hour");
  d->teStart->SetTime(11.0 / 24);
  d->teStart->OnChange(d->teStart);
  // Moving the start keeps the duration: one hour from 11:00 puts the end at 12:00. Moving the end
  // keeps the start and changes the duration instead, so 13:30 gives 2.5 hours.
  EXPECT_NEAR(d->teEnd->Time(), 12.0 / 24, 1e-6);
  d->teEnd->SetTime(13.5 / 24);
  d->teEnd->OnChange(d->teEnd);
  EXPECT_EQ(U8(d->cbDuration->Text()), "2.5 hours");
  // An end before the start runs into the next day.
  d->teEnd->SetTime(10.0 / 24);
  d->teEnd->OnChange(d->teEnd);
  EXPECT_EQ(U8(d->cbDuration->Text()), "23 hours");
  d->cbDuration->SetText(u"45 m");
  // Validation reads the typed text, writes it back in its long form and moves the end: 45 minutes
  // after 11:00 is 11:45, or 11.75 / 24.
  EXPECT_TRUE(d->cbDurationPropertiesValidate());
  EXPECT_EQ(U8(d->cbDuration->Text()), "45 minutes");
  EXPECT_NEAR(d->teEnd->Time(), 11.75 / 24, 1e-6);
  d->cbDuration->SetText(u"soon");
  // Text that can't be read as a duration returns false and brings back the last good value.
  EXPECT_FALSE(d->cbDurationPropertiesValidate());
  EXPECT_EQ(U8(d->cbDuration->Text()), "45 minutes");
  // 00:00 for a day: the event becomes all-day.
  d->teStart->SetTime(0);
  d->teStart->OnChange(d->teStart);
  d->cbDuration->SetText(u"1 day");
  EXPECT_TRUE(d->cbDurationPropertiesValidate());
  TSchedulerEvent out = e;
  d->PostPattern(out);
  EXPECT_TRUE(out.AllDay);
  EXPECT_NEAR(out.EndDate - out.StartDate, 1.0, 1e-6);
}

// ---- saving ----

TEST_F(CalendarRecurrenceEditorTest, SavingChecksThePattern) {
  // Weekly without a day: the first box takes the focus.
  {
    TSchedulerEvent e = Working(Monday);
    auto d = Dialog(e);
    EXPECT_EQ(Run(*d,
                  [](TDialog& D) {
                    Tick(D.rbWeekly);
                    // Choosing weekly ticks the weekday of the start, so the boxes that are on
                    // must be clicked off to reach an empty week.
                    for (TCheckBox* b : D.cbWeekDays)
                      if (b->Checked()) Tick(b);
                    VclTest::Click(D.btnOk, 5, 5);
                    EXPECT_EQ(D.ActiveControl(), D.cbWeekDays[0]);
                    EXPECT_EQ(U8(Last()), "The recurrence pattern is not valid.");
                    // The refused OK leaves the dialog open, so the answer closes it with Cancel;
                    // otherwise Run would not return.
                    D.SetModalResult(mrCancel);
                  }),
              mrCancel);
    EXPECT_EQ(e.EventType, etNone);
  }
  // 30 February is refused by the page check, 29 February passes.
  struct TYearly {
    const char16_t* Day;
    bool Passes;
  };
  for (const TYearly c : {TYearly{u"30", false}, TYearly{u"29", true}, TYearly{u"0", false}}) {
    // Cleared for each case, so that Last() can't return the refusal of the case before.
    Dialogs->Messages.clear();
    TSchedulerEvent e = Working(Monday);
    auto d = Dialog(e);
    Dialogs->Answers = {mrFirstButton};
    const TModalResult r = Run(*d, [&](TDialog& D) {
      Tick(D.rbYearly);
      // Entry 1 is February. The 29th is accepted although 2026 has none, so the check goes by the
      // longest February and not by the year of the range.
      D.cbMonths->SetItemIndex(1);
      Type(D.meDayOfMonth, c.Day);
      VclTest::Click(D.btnOk, 5, 5);
      // mrNone after the click means OK was refused. A passing case already has mrOk, which must
      // not be overwritten here.
      if (D.ModalResult() == mrNone) D.SetModalResult(mrCancel);
    });
    EXPECT_EQ(r == mrOk, c.Passes) << U8(c.Day) << " " << U8(Last());
    if (!c.Passes) EXPECT_EQ(U8(Last()), "The recurrence pattern is not valid.");
  }
  // Day 31 of every month asks; Cancel stays, OK saves.
  {
    TSchedulerEvent e = Working(Monday);
    auto d = Dialog(e);
    // The answers are used in order: the first OK click is met with Cancel and the dialog stays
    // open, the second with OK and the pattern is saved.
    Dialogs->Answers = {mrSecondButton, mrFirstButton};
    EXPECT_EQ(Run(*d,
                  [](TDialog& D) {
                    Tick(D.rbMonthly);
                    Type(D.meNumOfDay, u"31");
                    VclTest::Click(D.btnOk, 5, 5);
                    EXPECT_EQ(D.ModalResult(), mrNone);
                    VclTest::Click(D.btnOk, 5, 5);
                  }),
              mrOk);
    // Nothing earlier in this test clears the questions, so exactly two also shows that the yearly
    // cases asked none.
    ASSERT_EQ(Dialogs->Questions.size(), 2u);
    EXPECT_EQ(U8(Dialogs->Questions[0].Text),
              "Some months have fewer than 31 days. For these months, the occurrence will fall on the last day of "
              "the month.");
    EXPECT_EQ(e.EventType, etPattern);
    EXPECT_EQ(e.Recurrence.DayIndex, 31);
  }
  // A duration longer than the interval.
  {
    Dialogs->Questions.clear();
    TSchedulerEvent e = Working(Monday);
    auto d = Dialog(e);
    EXPECT_EQ(Run(*d,
                  [](TDialog& D) {
                    // Two days is longer than the gap between occurrences in the pattern that a
                    // simple event opens with, so OK is refused.
                    D.cbDuration->SetText(u"2 days");
                    D.cbDurationPropertiesValidate();
                    VclTest::Click(D.btnOk, 5, 5);
                    D.SetModalResult(mrCancel);
                  }),
              mrCancel);
    EXPECT_EQ(U8(Last()),
              "The duration of the event must be shorter than how frequently it occurs. Shorten the duration, or "
              "change the recurrence pattern in the Recurrence dialog box.");
  }
  // The exceptions warning must be answered OK.
  for (const Integer answer : {mrSecondButton, mrFirstButton}) {
    Dialogs->Questions.clear();
    TSchedulerEvent e = Working(Monday, etPattern);
    auto d = Dialog(e);
    // The flag alone brings up the warning; this event is not in the store and has no exceptions
    // there.
    d->WarnExceptions = true;
    Dialogs->Answers = {answer};
    const TModalResult r = Run(*d, [](TDialog& D) {
      VclTest::Click(D.btnOk, 5, 5);
      if (D.ModalResult() == mrNone) D.SetModalResult(mrCancel);
    });
    ASSERT_EQ(Dialogs->Questions.size(), 1u);
    EXPECT_EQ(U8(Dialogs->Questions[0].Text),
              "Any exceptions associated with this recurring event will be lost. Is this OK?");
    EXPECT_EQ(r, answer == mrFirstButton ? mrOk : mrCancel);
  }
}

TEST_F(CalendarRecurrenceEditorTest, ClosingMakesKeepsOrRemovesThePattern) {
  TSchedulerDBStorage& store = dm->SchedulerDBStorage();
  // A series with a changed occurrence in the store.
  TSchedulerEvent& series = store.AddEvent([](TSchedulerEvent& E) {
    E.Subject = u"Series";
    E.StartDate = Monday + 9.0 / 24;
    E.EndDate = Monday + 10.0 / 24;
    E.ResourceID = u"ada";
    E.RecType = CalendarEventKind;
    E.EventType = etPattern;
    E.Recurrence.OccurrenceLimit = 5;
  });
  const TSchedulerEventList listed = store.EventsBetween(Monday + 1, Monday + 2);
  ASSERT_EQ(listed.Count(), 1);
  TSchedulerEvent changed = listed[0];
  changed.Subject = u"Moved";
  // Storing the changed occurrence is what gives the series an exception; the HasExceptions check
  // makes sure the cases below have something to keep or lose.
  store.StoreOccurrence(changed);
  ASSERT_TRUE(store.HasExceptions(series));
  struct TCase {
    TModalResult Result;
    bool Keep;
    Integer Type;
    bool ExceptionsLeft;
  };
  // The order matters: the first case keeps the exceptions, so they are still there for the second
  // one to delete.
  for (const TCase c : {TCase{mrAbort, true, etNone, true}, TCase{mrAbort, false, etNone, false}}) {
    bool modified = false;
    TSchedulerEvent& e = series;
    const Integer was = e.EventType;
    auto d = Dialog(e);
    d->KeepExceptionsOnRemove = c.Keep;
    d->SetReadOnlyMode(false);
    EXPECT_TRUE(d->btnRemove->Enabled());
    Run(*d, [](TDialog& D) { VclTest::Click(D.btnRemove, 5, 5); });
    modified = d->Modified();
    EXPECT_EQ(e.EventType, c.Type);
    EXPECT_TRUE(modified);
    EXPECT_EQ(store.HasExceptions(series), c.ExceptionsLeft);
    // Removing turned the series into a simple event, so its type is put back for the next round.
    e.EventType = was;
  }
  // OK makes a simple event a pattern and marks it changed; Cancel leaves a
  // new one simple.
  TSchedulerEvent fresh = Working(Monday);
  bool modified = false;
  // cxShowRecurrenceEditor builds and shows the dialog itself, so the answer gets the form as a
  // plain TCustomForm and has to cast it.
  VclTest::AnswerModal([](TCustomForm* F) { VclTest::Click(dynamic_cast<TDialog*>(F)->btnOk, 5, 5); });
  EXPECT_TRUE(cxShowRecurrenceEditor(fresh, *dm, false, false, true, modified));
  EXPECT_TRUE(modified);
  EXPECT_EQ(fresh.EventType, etPattern);
  TSchedulerEvent other = Working(Monday);
  VclTest::AnswerModal([](TCustomForm* F) { F->SetModalResult(mrCancel); });
  EXPECT_FALSE(cxShowRecurrenceEditor(other, *dm, false, false, true, modified));
  EXPECT_EQ(other.EventType, etNone);
  // Read-only: the groups and Cancel are off and OK changes nothing.
  auto d = Dialog(other);
  d->SetReadOnlyMode(true);
  EXPECT_FALSE(d->gbPattern->Enabled());
  EXPECT_FALSE(d->btnCancel->Enabled());
  EXPECT_FALSE(d->btnRemove->Enabled());
  // Called directly with mrOk, without a modal run, to show that the read-only mode itself keeps
  // the event unchanged and not just the disabled controls.
  d->FinishEditing(mrOk);
  EXPECT_EQ(other.EventType, etNone);
}

TEST_F(CalendarRecurrenceEditorTest, HelpOpensTheRecurrenceTopic) {
  dm->HelpParamsFile = *Folder / "help.ini";
  // The socket and the reader folder are names that this test does not create, so the request is
  // checked by what is written to help.ini.
  dm->HelpSocketPath = *Folder / "no-help-socket";
  dm->HelpReaderFolder = *Folder / "no-reader";
  TSchedulerEvent e = Working(Monday);
  auto d = Dialog(e);
  VclTest::Click(d->plixButton1, 5, 5);
  TplixRegistry store(dm->HelpParamsFile);
  ASSERT_TRUE(store.OpenKey("Software\\Harlaxon\\Folioscope\\", false));
  EXPECT_EQ(store.ReadString("LastParams"), "-goto \"Recurrence Editor\"");
}

// Random patterns of every kind and variant, loaded into one dialog and
// posted back, give the values of a plain reading of the pattern.
// VX_RECURRENCE_DIALOG_SEED and _STEPS for longer runs.
TEST_F(CalendarRecurrenceEditorTest, RandomPatternsLoadAndPostBackUnchanged) {
  const char* seedText = std::getenv("VX_RECURRENCE_DIALOG_SEED");
  const char* stepsText = std::getenv("VX_RECURRENCE_DIALOG_STEPS");
  // Without the variable the seed is fixed, so a normal run repeats the same patterns. A failure
  // names seed and step in its trace and can be run again from them.
  const unsigned seed = seedText != nullptr ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : 1071u;
  const int steps = stepsText != nullptr ? std::atoi(stepsText) : 60;
  std::mt19937 random(seed);
  // Both ends are included. The C++ standard fixes the sequence of mt19937, and taking the
  // remainder here keeps the picks the same for a seed on any standard library, which its
  // distributions don't promise.
  auto pick = [&](int Low, int High) { return Low + static_cast<int>(random() % static_cast<unsigned>(High - Low + 1)); };
  TSchedulerEvent e = Working(Monday, etPattern);
  // One dialog serves all steps, so a control that keeps a value from the pattern before shows up
  // as a wrong post. It is tied to e, which is why e is assigned to below and not replaced.
  auto d = Dialog(e);
  for (int step = 0; step < steps; ++step) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step));
    const TDateTime start = Monday + pick(0, 400);
    e = Working(start, etPattern);
    TSchedulerRecurrenceInfo info;
    info.PatternStart = start + 9.0 / 24;
    info.RecurKind = static_cast<Byte>(pick(0, 3));
    // What a plain reading of the pattern says the dialog posts.
    TSchedulerRecurrenceInfo want = info;
    switch (info.RecurKind) {
      case 0:
        if (pick(0, 1) == 0) {
          info.DayKind = 2;
          want.DayKind = 2;
          want.Interval = 1;
        } else {
          // DayKind 0 and 1 both load as a step in days, and both are posted as 1.
          info.DayKind = static_cast<Byte>(pick(0, 1));
          info.Interval = pick(1, 30);
          want.DayKind = 1;
          want.Interval = info.Interval;
        }
        break;
      case 1:
        info.Interval = pick(1, 9);
        // 1 to 127 covers the possible sets of days except the empty one, which saving refuses.
        info.WeekdaySet = static_cast<Byte>(pick(1, 127));
        want.Interval = info.Interval;
        want.WeekdaySet = info.WeekdaySet;
        break;
      case 2:
        info.Interval = pick(1, 12);
        if (pick(0, 1) == 0) {
          info.DayKind = 0;
          // Days up to 28 exist in every month, so short months play no part here.
          info.DayIndex = pick(1, 28);
        } else {
          // The ranges match the lists: ten kinds of day, and five places from first to last.
          info.DayKind = static_cast<Byte>(pick(1, 10));
          info.DayIndex = pick(1, 5);
        }
        want.Interval = info.Interval;
        want.DayKind = info.DayKind;
        want.DayIndex = info.DayIndex;
        break;
      default:
        info.Interval = pick(1, 12);
        if (pick(0, 1) == 0) {
          info.DayKind = 0;
          // 2001 is not a leap year, so February gives at most 28 here.
          info.DayIndex = pick(1, DaysInAMonth(2001, static_cast<Word>(info.Interval)));
        } else {
          info.DayKind = static_cast<Byte>(pick(1, 10));
          info.DayIndex = pick(1, 5);
        }
        want.Interval = info.Interval;
        want.DayKind = info.DayKind;
        want.DayIndex = info.DayIndex;
        break;
    }
    // About one pattern in three has no end.
    info.OccurrenceLimit = pick(0, 2) == 0 ? -1 : pick(1, 50);
    want.OccurrenceLimit = info.OccurrenceLimit;
    e.Recurrence = info;
    d->LoadEventValues();
    TSchedulerEvent out = Working(start);
    ASSERT_TRUE(d->PostPattern(out));
    const TSchedulerRecurrenceInfo& got = out.Recurrence;
    EXPECT_EQ(got.RecurKind, want.RecurKind);
    EXPECT_EQ(got.Interval, want.Interval);
    EXPECT_EQ(got.OccurrenceLimit, want.OccurrenceLimit);
    if (want.RecurKind == 0) EXPECT_EQ(got.DayKind, want.DayKind);
    // DayKind is not compared for weekly patterns, where the set of days carries the meaning.
    if (want.RecurKind == 1) EXPECT_EQ(got.WeekdaySet, want.WeekdaySet);
    if (want.RecurKind >= 2) {
      EXPECT_EQ(got.DayKind, want.DayKind);
      EXPECT_EQ(got.DayIndex, want.DayIndex);
    }
    EXPECT_NEAR(out.StartDate, start + 9.0 / 24, 1e-6);
    EXPECT_NEAR(out.EndDate - out.StartDate, 1.0 / 24, 1e-6);
    // The series starts on its first occurrence, not before the range.
    EXPECT_GE(got.PatternStart, start + 9.0 / 24 - 1e-6);
    // Stops at the first bad step, as a longer run would otherwise repeat the same failure many
    // times.
    if (HasFatalFailure() || HasNonfatalFailure()) break;
  }
}

// ---- the event editor ----

TEST_F(CalendarRecurrenceEditorTest, TheEventEditorOpensTheDialogAndShowsTheSentence) {
  TSchedulerDBStorage& store = dm->SchedulerDBStorage();
  TSchedulerEvent& e = store.AddEvent([](TSchedulerEvent& E) {
    E.Subject = u"Gym";
    E.StartDate = Monday + 9.0 / 24;
    E.EndDate = Monday + 10.0 / 24;
    E.ResourceID = u"ada";
    E.RecType = CalendarEventKind;
  });
  auto ed = TcxSchedulerCustomEditorForm::Create<TCalendarEventEditor>(e, store, *dm, -1, false);
  ed->Show();
  std::string picture;
  // Queued before the click on btnRecurrence, which returns only when the recurrence dialog has
  // closed. The event editor itself is shown without a modal loop, so this answer goes to the
  // dialog.
  VclTest::AnswerModal([&](TCustomForm* F) {
    auto* d = dynamic_cast<TDialog*>(F);
    ASSERT_NE(d, nullptr);
    Tick(d->rbWeekly);
    Type(d->meNumOfWeek, u"2");
    // A click toggles a box, so just those that differ from Monday, Wednesday and Friday are
    // clicked; Monday is already on from the start date.
    for (TCheckBox* b : d->cbWeekDays)
      if ((b->Tag() == 2 || b->Tag() == 4 || b->Tag() == 6) != b->Checked()) Tick(b);
    Tick(d->rbNoEndDate);
    picture = Shot("recurrence-editor.png");
    EXPECT_EQ(caption_fit::Clipped(d), std::vector<std::string>());
    EXPECT_EQ(caption_fit::Overlaps(d), std::vector<std::string>());
    EXPECT_TRUE(VclTest::GrabPng(d, picture));
    VclTest::Click(d->btnOk, 5, 5);
  });
  VclTest::Click(ed->btnRecurrence, 5, 5);
  // The size is read after the dialog has closed; file_size throws if no picture was written,
  // which also fails the test.
  EXPECT_GT(fs::file_size(picture), 3000u);
  EXPECT_TRUE(ed->pnlRecurrenceInfo->Visible());
  const std::string sentence = U8(ed->lbRecurrencePattern->Caption());
  // The compared part ends before the date, so the check does not hang on how dates are written.
  // The times are built with the same formatting function for the same reason.
  const std::string head = "Occurs every 2 weeks on Monday, Wednesday and Friday effective ";
  EXPECT_EQ(sentence.substr(0, head.size()), head) << sentence;
  const std::string times = " from " + std::string(FormatDateTime("t", Monday + 9.0 / 24)) + " to " +
                            std::string(FormatDateTime("t", Monday + 10.0 / 24)) + ".";
  EXPECT_NE(sentence.find(times), std::string::npos) << sentence;
  EXPECT_EQ(sentence.find(" until "), std::string::npos) << sentence;
  ed->Hide();
}

// ---- end to end ----

TEST_F(CalendarRecurrenceEditorTest, AWeeklySeriesSetThroughTheDialogIsInTheCalendarAfterAReopen) {
  auto* calendar = new TCalendarForm(nullptr);
  calendar->SetBounds(0, 0, 1100, 640);
  dm->SectionForms[1] = calendar;
  calendar->Show();
  VclTest::RunPostedMessages();
  TcxScheduler& s = *calendar->cxScheduler1;
  s.GoToDate(Monday, vmDay);
  calendar->Show1DayCalendar->Execute();
  // Scrolls down so that the 09:00 cell is on view; the height check below fails if it is not.
  s.ViewDay().TopRow = 18;
  VclTest::RunPostedMessages();
  TSchedulerDBStorage& store = dm->SchedulerDBStorage();
  // Stays -1 if the resource is missing, and the test then stops before asking for a cell.
  Integer ada = -1;
  for (Integer i = 0; i < store.ResourceCount(); ++i)
    if (store.Resources(i).ResourceID == u"ada") ada = i;
  ASSERT_GE(ada, 0);
  const TRect nine = s.CellRect(Monday + 9.0 / 24, ada);
  ASSERT_GT(nine.Height(), 0);
  bool editor = false, dialog = false;
  // The two answers are used in the order the forms open. The click on btnRecurrence inside this
  // one opens the dialog for the second answer and comes back when it closes, and only then is the
  // event saved with OK.
  VclTest::AnswerModal([&](TCustomForm* Form) {
    auto* ed = dynamic_cast<TCalendarEventEditor*>(Form);
    ASSERT_NE(ed, nullptr);
    // An ASSERT inside the answer leaves just the lambda, so the flags tell the test itself that
    // both forms came up.
    editor = true;
    VclTest::TypeText(ed->teSubject, u"Swim");
    VclTest::Click(ed->btnRecurrence, 5, 5);
    VclTest::Click(ed->btnOk, 5, 5);
  });
  VclTest::AnswerModal([&](TCustomForm* Form) {
    auto* d = dynamic_cast<TDialog*>(Form);
    ASSERT_NE(d, nullptr);
    dialog = true;
    Tick(d->rbWeekly);
    for (TCheckBox* b : d->cbWeekDays)
      if ((b->Tag() == 2 || b->Tag() == 4) != b->Checked()) Tick(b);  // Monday and Wednesday
    Tick(d->rbEndAfter);
    Type(d->meEndAfter, u"4");
    VclTest::Click(d->btnOk, 5, 5);
  });
  VclTest::DoubleClick(&s, nine.Left + nine.Width() / 2, nine.Top + nine.Height() / 2);
  ASSERT_TRUE(editor);
  ASSERT_TRUE(dialog);
  // dm must let go of the form before it is deleted. Then the database is closed and the store
  // emptied before the reopen, so the events found afterwards can only have been read back.
  dm->SectionForms[1] = nullptr;
  delete calendar;
  dm->CloseDatabase();
  store.Clear();
  Open();
  calendar = new TCalendarForm(nullptr);
  calendar->SetBounds(0, 0, 1100, 640);
  calendar->Show();
  std::vector<TDateTime> days;
  // The third week is looked at to show that the series stops: four occurrences end on Wednesday
  // of the second week.
  for (const TDateTime week : {Monday, Monday + 7, Monday + 14}) {
    calendar->cxScheduler1->GoToDate(week, vmWeek);
    for (TSchedulerEvent* ev : calendar->cxScheduler1->VisibleEvents()) {
      EXPECT_EQ(U8(ev->Subject), "Swim");
      EXPECT_NEAR(ev->StartDate - std::floor(ev->StartDate), 9.0 / 24, 1e-6);
      days.push_back(std::floor(ev->StartDate));
    }
  }
  // Sorted first because unique drops only neighbours that are equal; a day that was listed twice
  // then counts once.
  std::sort(days.begin(), days.end());
  days.erase(std::unique(days.begin(), days.end()), days.end());
  // Four occurrences on Monday and Wednesday from 2 March are the 2nd, 4th, 9th and 11th, or 0, 2,
  // 7 and 9 days on.
  EXPECT_EQ(days, (std::vector<TDateTime>{Monday, Monday + 2, Monday + 7, Monday + 9}));
  delete calendar;
}

}  // namespace recurrence_editor_test
