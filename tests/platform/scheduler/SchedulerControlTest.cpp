// The scheduler control on a filled store: its views and dates, hit tests,
// selecting and editing through a fake editor, dragging and resizing, the
// series question, the clipboard, time zones, the resource navigator, the
// paint hooks and pictures of every view.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "SchedulerTestSupport.h"
#include "platform/rtl/DateTime.h"
#include "platform/scheduler/DateNavigator.h"
#include "platform/scheduler/Scheduler.h"
#include "platform/scheduler/SchedulerDialogs.h"
#include "platform/scheduler/SchedulerRecurrenceSelectionDialog.h"
#include "platform/vcl/CheckLst.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TestSupport.h"

namespace {

using sched_test::Day;

// Drives a whole scheduler control on a form through mouse, keys and public methods, then checks
// the store, the views and the hooks. The fixture fills a store with three resources, sets the
// clock, and answers the editor and the series question from its own members, which a test sets
// before an action and reads after it. Events on view can die when the layout is rebuilt, so tests
// look them up again with Shown. A last test, outside the fixture, runs random steps against a
// small model of what the day view must show. Pictures go to the folder that Shots makes.
std::filesystem::path Shots() {
  const char* dir = std::getenv("VX_SCREENSHOTS");
  std::filesystem::path p = dir != nullptr ? dir : "screenshots/scheduler";
  std::filesystem::create_directories(p);
  return p;
}

// The editor the tests register: it records how it was set up and answers
// as told, changing the subject when it saves.
struct TEditorLog {
  Integer Made = 0;
  TSchedulerEvent Seen;
  bool SeriesMode = false;
  bool PatternFirst = false;
  bool DeleteAllowed = false;
  // The flag the scheduler passed on; -1 when an event is opened without one.
  Integer FlagMarkerId = 0;
  // Set before the editor opens: mrOk makes it save NewSubject, another value leaves the event as
  // it was.
  Integer Answer = mrOk;
  WideString NewSubject = u"Edited";
  bool PressDelete = false;
  // Runs while the editor shows (a repaint, a change of the store).
  std::function<void()> During;
};

// Plays the event dialog without a window. It works on the event the scheduler hands it by
// reference and writes to a log that belongs to the test, because ownership of the editor passes
// to the scheduler and its fields could not be read afterwards.
class TFakeEditor : public TcxSchedulerEventEditor {
public:
  TFakeEditor(TSchedulerEvent& Event, TEditorLog& Log) : FEvent(Event), FLog(Log) {}
  void SetDeleteAllowed(bool Value) override { FLog.DeleteAllowed = Value; }
  Integer ShowModal() override {
    // Copied before During or a delete can touch the event, so tests can inspect it after the
    // editor has gone.
    FLog.Seen = FEvent;
    FLog.SeriesMode = SeriesMode;
    FLog.PatternFirst = PatternFirst;
    if (FLog.During) FLog.During();
    // The delete button hands the work to DeleteHook and then closes as cancelled, so that nothing
    // is saved over the deletion.
    if (FLog.PressDelete) {
      DeleteHook();
      return mrCancel;
    }
    if (FLog.Answer == mrOk) FEvent.Subject = FLog.NewSubject;
    return FLog.Answer;
  }
  bool Modified() const override { return FLog.Answer == mrOk; }

private:
  TSchedulerEvent& FEvent;
  TEditorLog& FLog;
};

// The tests' base day. Times are added as hours over 24, so Monday + 9.0 / 24 is nine o'clock.
const TDateTime Monday = EncodeDate(2026, 3, 2);

class SchedulerControlTest : public ::testing::Test {
protected:
  void SetUp() override {
    VclTest::Begin();
    // The order of adding gives the indexes the tests use: Ann 0, Bob 1, Cat 2.
    Store.AddResource(Resource(u"ANN", u"Ann", 0x80C0FF));
    Store.AddResource(Resource(u"BOB", u"Bob", 0x80FF80));
    Store.AddResource(Resource(u"CAT", u"Cat", 0xFF80C0));
    Form = std::make_unique<TForm>(nullptr, 0);
    Form->SetBounds(0, 0, 820, 620);
    S = new TcxScheduler(Form.get());
    S->SetName("cxScheduler1");
    S->SetParent(Form.get());
    S->SetBounds(0, 0, 800, 600);
    S->SetStorage(&Store);
    // A set clock of 10:30 keeps what depends on the current time the same from run to run.
    S->Clock = [] { return Monday + 10.5 / 24; };
    // The editor is made here instead of the real dialog. Made counts the openings, so a test can
    // tell a refused request from a cancelled editor: the refusal leaves the count unchanged.
    S->SetEventEditorClass([this](TSchedulerEvent& E, Integer Flag, bool) {
      ++Log.Made;
      Log.FlagMarkerId = Flag;
      return std::make_unique<TFakeEditor>(E, Log);
    });
    // Returning false cancels the whole request; Occurrence chooses between the one date and the
    // series. Each question is logged with its purpose, so tests can check that it was asked, and
    // in which order.
    S->RecurrenceQuestion = [this](const TSchedulerEvent& E, bool Deleting, bool& Occurrence) {
      Questions.push_back((Deleting ? "delete " : "open ") + UTF8Encode(E.Subject));
      Occurrence = AnswerOccurrence;
      return AnswerConfirm;
    };
    S->GoToDate(Monday, vmDay);
    Form->Show();
    VclTest::RunPostedMessages();
  }
  void TearDown() override {
    // The control holds a pointer to Store, so the form goes while Store still lives. Messages it
    // left posted are run before the test session ends.
    Form.reset();
    VclTest::RunPostedMessages();
    VclTest::End();
  }
  static TSchedulerResource Resource(const WideString& Id, const WideString& Name, Integer Color) {
    TSchedulerResource r;
    r.ResourceID = Id;
    r.Name = Name;
    r.Color = Color;
    return r;
  }
  // Returns the stored event itself, so a test can change it or watch the control change it.
  TSchedulerEvent& Add(const WideString& Subject, TDateTime Start, TDateTime Finish, const WideString& Resource,
                       bool AllDay = false) {
    return Store.AddEvent([&](TSchedulerEvent& e) {
      e.Subject = Subject;
      e.StartDate = Start;
      e.EndDate = Finish;
      e.ResourceID = Resource;
      e.AllDay = AllDay;
    });
  }
  // Five half-hour occurrences at noon for Bob. The tests count on one a day from Monday to
  // Friday, index 0 to 4.
  TSchedulerEvent& AddSeries(const WideString& Subject) {
    TSchedulerEvent p = sched_test::Pattern(Monday + 12.0 / 24, 30);
    p.Subject = Subject;
    p.ResourceID = u"BOB";
    p.Recurrence.OccurrenceLimit = 5;
    p.RecId = 77;
    return Store.AddEvent([&](TSchedulerEvent& e) { e = p; });
  }
  static TPoint Inside(const TRect& R, Integer Dx = 0, Integer Dy = 0) {
    return {R.Left + R.Width() / 2 + Dx, R.Top + R.Height() / 2 + Dy};
  }
  // The first event on view with this subject, or null. An occurrence lives as long as the current
  // layout, so ask again after a refresh or a change of date.
  TSchedulerEvent* Shown(const WideString& Subject) {
    for (TSchedulerEvent* e : S->VisibleEvents())
      if (e->Subject == Subject) return e;
    return nullptr;
  }
  Integer Stored(const WideString& Subject) {
    Integer n = 0;
    for (Integer i = 0; i < Store.EventCount(); ++i) n += Store.Events(i).Subject == Subject;
    return n;
  }

  TSchedulerDBStorage Store;
  std::unique_ptr<TForm> Form;
  TcxScheduler* S = nullptr;
  TEditorLog Log;
  std::vector<std::string> Questions;
  bool AnswerConfirm = true;
  bool AnswerOccurrence = true;
};

TEST_F(SchedulerControlTest, GoToDateChoosesTheViewAndItsDays) {
  S->SetStartOfWeek(2);
  const TDateTime thursday = Monday + 3;
  struct TCase {
    TcxSchedulerViewMode Mode;
    TcxSchedulerCustomView* View;
    TDateTime First, Last;
  };
  // A work week is shown by the day view, Monday to Friday. The month mode shows whole weeks: 1
  // March 2026 is a Sunday, so with weeks from Monday the grid starts on 23 February, and 31
  // March, a Tuesday, extends it to 5 April.
  const TCase cases[] = {
      {vmDay, &S->ViewDay(), thursday, thursday},
      {vmWorkWeek, &S->ViewDay(), Monday, Monday + 4},
      {vmMonth, &S->ViewWeeks(), EncodeDate(2026, 2, 23), EncodeDate(2026, 4, 5)},
  };
  for (const TCase& c : cases) {
    S->GoToDate(thursday, c.Mode);
    EXPECT_TRUE(c.View->Active()) << c.Mode;
    EXPECT_EQ(S->FirstVisibleDate(), c.First) << c.Mode;
    EXPECT_EQ(S->LastVisibleDate(), c.Last) << c.Mode;
  }
  // The week view shows the week around the date, by the week's first day.
  S->ViewWeek().SetActive(true);
  S->GoToDate(thursday, vmWeek);
  EXPECT_TRUE(S->ViewWeek().Active());
  EXPECT_EQ(S->FirstVisibleDate(), Monday);
  // With Sunday as the first day, the week around Thursday begins one day earlier.
  S->SetStartOfWeek(1);
  EXPECT_EQ(S->FirstVisibleDate(), Monday - 1);
  // Selected days keep the order they were given in; the view sorts.
  S->ViewDay().SetActive(true);
  // Monday + 2.5 loses its time and is then the same day as the first entry, so two days remain.
  S->SelectDays({Monday + 2, Monday, Monday + 2.5});
  EXPECT_EQ(S->SelectedDays(), (std::vector<TDateTime>{Monday + 2, Monday}));
  EXPECT_EQ(S->FirstVisibleDate(), Monday);
  EXPECT_EQ(S->LastVisibleDate(), Monday + 2);
  // A view that may not show is not made active.
  S->ViewYear().CanShow = false;
  S->ViewYear().SetActive(true);
  EXPECT_TRUE(S->ViewDay().Active());
  // Allowed again, so that the refusal below can come from the hook alone.
  S->ViewYear().CanShow = true;
  S->OnCanShowView = [this](TObject*, TcxSchedulerCustomView* V, bool& Allow) { Allow = V != &S->ViewYear(); };
  S->ViewYear().SetActive(true);
  EXPECT_FALSE(S->ViewYear().Active());
  S->ViewTimeGrid().SetActive(true);
  EXPECT_TRUE(S->ViewTimeGrid().Active());
}

TEST_F(SchedulerControlTest, HitTestsFindTheEventTheCellAndTheResource) {
  Add(u"Review", Monday + 10.0 / 24, Monday + 11.0 / 24, u"BOB");
  Add(u"Holiday", Monday, Monday + 1, u"CAT", true);
  S->ViewDay().SetTimeScale(30);
  S->ViewDay().TopRow = 16;  // 8:00 at the top
  S->FullRefresh();
  // With half-hour rows, row 16 is 16 * 30 = 480 minutes, eight o'clock. The positions tested
  // below are computed from this one cell's size.
  const TRect eight = S->CellRect(Monday + 8.0 / 24, 0);
  ASSERT_GT(eight.Height(), 0);
  const Integer row = eight.Height();
  const Integer column = eight.Width();
  struct TCase {
    Integer Column;  // resource column
    double Rows;     // rows below 8:00
    TcxSchedulerHitKind Kind;
    double Hour;     // the cell's start
    Integer Resource;
    const char16_t* Event;
  };
  const TCase cases[] = {
      {0, 0.5, shkTimeCell, 8, 0, nullptr},
      {0, 4.5, shkTimeCell, 10, 0, nullptr},     // Ann has no event at ten
      {1, 4.5, shkEvent, 10, 1, u"Review"},
      {1, 5.5, shkEvent, 10.5, 1, u"Review"},
      {1, 6.5, shkTimeCell, 11, 1, nullptr},     // the review ended at eleven
      {2, 3.5, shkTimeCell, 9.5, 2, nullptr},
  };
  for (const TCase& c : cases) {
    // Resource columns are equally wide with a separator between them. Rows count down from eight,
    // so 4.5 is the middle of the row that starts 4 * 30 minutes later, at 10:00.
    const Integer x = eight.Left + c.Column * (column + S->GroupSeparatorWidth) + column / 2;
    const Integer y = eight.Top + static_cast<Integer>(c.Rows * row);
    const TcxSchedulerHitTest hit = S->HitTest(x, y);
    EXPECT_EQ(hit.Kind, c.Kind) << c.Column << " " << c.Rows;
    // An event hit is checked by its event and resource, a bare cell by its half hour, 8:00 to
    // 8:30 for the first row.
    if (c.Kind == shkEvent) {
      ASSERT_NE(hit.Event, nullptr);
      EXPECT_EQ(hit.Event->Subject, WideString(c.Event));
    } else {
      EXPECT_TRUE(hit.HasTime);
      EXPECT_NEAR(hit.Time, Monday + c.Hour / 24, 1e-9) << c.Column << " " << c.Rows;
      EXPECT_NEAR(hit.Finish - hit.Time, 30.0 / 1440, 1e-9);
    }
    EXPECT_EQ(hit.Resource, c.Resource) << c.Column << " " << c.Rows;
  }
  // The all-day event lies in Cat's all-day row; headers above name the
  // resource; the ruler at the left.
  const TRect holiday = S->EventRect(*Shown(u"Holiday"));
  ASSERT_GT(holiday.Width(), 0);
  EXPECT_LT(holiday.Bottom, eight.Top);
  const TcxSchedulerHitTest onHoliday = S->HitTest(Inside(holiday).X, Inside(holiday).Y);
  EXPECT_EQ(onHoliday.Kind, shkEvent);
  EXPECT_EQ(onHoliday.Resource, 2);
  const TRect bob = S->ResourceHeaderRect(1);
  EXPECT_EQ(S->HitTest(Inside(bob).X, Inside(bob).Y).Kind, shkResourceHeader);
  EXPECT_EQ(S->HitTest(Inside(bob).X, Inside(bob).Y).Resource, 1);
  EXPECT_EQ(S->HitTest(5, eight.Top + 2).Kind, shkTimeRuler);
  // The review's lower edge is its resize handle.
  const TRect review = S->EventRect(*Shown(u"Review"));
  // Two pixels above the bottom lies in the resize zone, the middle does not; the dragging test
  // relies on the same zone.
  EXPECT_TRUE(S->HitTest(Inside(review).X, review.Bottom - 2).EventEnd);
  EXPECT_FALSE(S->HitTest(Inside(review).X, Inside(review).Y).EventEnd);
}

TEST_F(SchedulerControlTest, OverlappingEventsShareTheColumnAndAreListedInOrder) {
  // Added out of order, so that the list at the end shows sorting by start and not by insertion.
  Add(u"B", Monday + 9.5 / 24, Monday + 10.5 / 24, u"ANN");
  Add(u"A", Monday + 9.0 / 24, Monday + 10.0 / 24, u"ANN");
  Add(u"C", Monday + 14.0 / 24, Monday + 15.0 / 24, u"ANN");
  S->ViewDay().TopRow = 16;
  S->FullRefresh();
  const TRect a = S->EventRect(*Shown(u"A")), b = S->EventRect(*Shown(u"B")), c = S->EventRect(*Shown(u"C"));
  EXPECT_LE(a.Right, b.Left) << "side by side";
  // A and B overlap from 9:30 to 10:00 and share the width; C overlaps nothing.
  EXPECT_GT(c.Width(), a.Width() * 3 / 2) << "alone: the whole column";
  std::vector<WideString> order;
  for (TSchedulerEvent* e : S->VisibleEvents()) order.push_back(e->Subject);
  EXPECT_EQ(order, (std::vector<WideString>{u"A", u"B", u"C"}));
}

TEST_F(SchedulerControlTest, ADraggedSelectionAndEnterCreateAnEventThroughTheEditor) {
  S->ViewDay().TopRow = 16;
  S->FullRefresh();
  Integer selectionChanges = 0;
  S->OnSelectionChanged = [&](TObject*) { ++selectionChanges; };
  const TRect nine = S->CellRect(Monday + 9.0 / 24, 1);
  const TRect ten = S->CellRect(Monday + 10.0 / 24, 1);
  // The cell under the pointer is included: from the 9:00 cell to the 10:00 cell selects until
  // 10:30.
  VclTest::Drag(S, Inside(nine), S, Inside(ten));
  EXPECT_GT(selectionChanges, 0);
  EXPECT_NEAR(S->SelStart(), Monday + 9.0 / 24, 1e-9);
  EXPECT_NEAR(S->SelFinish(), Monday + 10.5 / 24, 1e-9);
  EXPECT_EQ(S->SelResource(), 1);
  std::vector<std::string> hooks;
  S->OnBeforeEditing = [&](TcxScheduler*, TSchedulerEvent* E, bool&) {
    // Posted tells an event in the store from one just being made, which is what Enter on bare
    // cells should give.
    hooks.push_back(E->Posted() ? "before posted" : "before new");
  };
  S->OnAfterEditing = [&](TcxScheduler*, TSchedulerEvent*) { hooks.push_back("after"); };
  VclTest::Key(S, VK_RETURN);
  EXPECT_EQ(Log.Made, 1);
  EXPECT_EQ(Log.FlagMarkerId, -1);
  EXPECT_FALSE(Log.DeleteAllowed) << "a new event cannot be deleted yet";
  EXPECT_EQ(hooks, (std::vector<std::string>{"before new", "after"}));
  ASSERT_EQ(Store.EventCount(), 1);
  const TSchedulerEvent& made = Store.Events(0);
  EXPECT_EQ(made.Subject, u"Edited");
  EXPECT_NEAR(made.StartDate, Monday + 9.0 / 24, 1e-9);
  EXPECT_NEAR(made.EndDate, Monday + 10.5 / 24, 1e-9);
  EXPECT_EQ(made.ResourceID, u"BOB");
  EXPECT_TRUE(S->IsEventSelected(made));
  // Cancelled, the created event leaves nothing behind.
  Log.Answer = mrCancel;
  S->SetSelection(Monday + 13.0 / 24, Monday + 14.0 / 24, 0);
  // The event made above was selected, and Enter is meant to start another one here, so no event
  // may stay selected.
  S->UnselectEvents();
  VclTest::Key(S, VK_RETURN);
  EXPECT_EQ(Log.Made, 2);
  EXPECT_EQ(Store.EventCount(), 1);
  // Keys move and stretch the selected cells.
  S->SetSelection(Monday + 13.0 / 24, Monday + 13.5 / 24, 0);
  // Shift moves the end from 13:30 to 14:00. Down alone then leaves one cell, 13:30 to 14:00, one
  // row below the old start.
  VclTest::Key(S, VK_DOWN, TShiftState{ssShift});
  EXPECT_NEAR(S->SelFinish(), Monday + 14.0 / 24, 1e-9);
  VclTest::Key(S, VK_DOWN);
  EXPECT_NEAR(S->SelStart(), Monday + 13.5 / 24, 1e-9);
  EXPECT_NEAR(S->SelFinish(), Monday + 14.0 / 24, 1e-9);
  // Above the first row shown, the view scrolls to the selected cell.
  S->SetSelection(Monday + 8.0 / 24, Monday + 8.5 / 24, 0);
  // Two rows up from 8:00 is 7:00, row 14, which lies above the top row 16, so TopRow has to
  // follow.
  VclTest::Key(S, VK_UP);
  VclTest::Key(S, VK_UP);
  EXPECT_NEAR(S->SelStart(), Monday + 7.0 / 24, 1e-9);
  EXPECT_EQ(S->ViewDay().TopRow, 14);
  EXPECT_GT(S->CellRect(Monday + 7.0 / 24, 0).Height(), 0);
}

TEST_F(SchedulerControlTest, ARefusedRequestOpensNothingAndDoubleClickOpensTheEvent) {
  TSchedulerEvent& e = Add(u"Talk", Monday + 9.0 / 24, Monday + 10.0 / 24, u"ANN");
  S->ViewDay().TopRow = 16;
  S->FullRefresh();
  // The hook reads this through a reference, so the same hook refuses first and allows later.
  bool allow = false;
  S->OnBeforeEditing = [&](TcxScheduler*, TSchedulerEvent*, bool& Allow) { Allow = allow; };
  const TPoint p = Inside(S->EventRect(e));
  VclTest::DoubleClick(S, p.X, p.Y);
  EXPECT_EQ(Log.Made, 0);
  EXPECT_EQ(e.Subject, u"Talk");
  allow = true;
  VclTest::DoubleClick(S, p.X, p.Y);
  EXPECT_EQ(Log.Made, 1);
  EXPECT_EQ(Log.Seen.Subject, u"Talk");
  EXPECT_TRUE(Log.DeleteAllowed);
  EXPECT_EQ(Store.FindEvent(e.StoreId())->Subject, u"Edited");
  EXPECT_TRUE(Questions.empty()) << "a single event asks nothing";
}

TEST_F(SchedulerControlTest, AnOccurrenceAsksFirstAndCancelEndsTheEditing) {
  AddSeries(u"Stand-up");
  S->GoToDate(Monday + 1, vmDay);
  ASSERT_NE(Shown(u"Stand-up"), nullptr);
  // The question is asked before an editor is made, so cancelling it leaves Made at 0.
  AnswerConfirm = false;
  EXPECT_FALSE(S->EditEventUsingDialog(*Shown(u"Stand-up")));
  EXPECT_EQ(Questions, (std::vector<std::string>{"open Stand-up"}));
  EXPECT_EQ(Log.Made, 0);
  // The occurrence alone: the editor gets the occurrence, the store keeps
  // it as a changed occurrence of the series.
  AnswerConfirm = true;
  AnswerOccurrence = true;
  // A repaint while the editor shows builds the layout again, which frees
  // the occurrence the editing started from.
  Log.During = [this] {
    S->FullRefresh();
    EXPECT_EQ(S->VisibleEvents().size(), 1u);
  };
  EXPECT_TRUE(S->EditEventUsingDialog(*Shown(u"Stand-up"), 4));
  Log.During = nullptr;
  // The 4 is handed through to the editor; Enter, in the test above, gave -1 for want of such a
  // number.
  EXPECT_EQ(Log.FlagMarkerId, 4);
  EXPECT_FALSE(Log.SeriesMode);
  EXPECT_EQ(Log.Seen.EventType, etOccurrence);
  // The pattern stays as record 0; the changed occurrence is added beside it as a record of type
  // etCustom.
  ASSERT_EQ(Store.EventCount(), 2);
  EXPECT_EQ(Store.Events(1).EventType, etCustom);
  EXPECT_EQ(Store.Events(1).Subject, u"Edited");
  EXPECT_EQ(Store.Events(0).Subject, u"Stand-up");
  // The whole series: the editor gets a copy of the pattern.
  S->GoToDate(Monday + 2, vmDay);
  // Tuesday's occurrence now has the subject Edited, so the test has moved to Wednesday, where
  // Shown can still find a Stand-up.
  AnswerOccurrence = false;
  Log.NewSubject = u"Daily";
  EXPECT_TRUE(S->EditEventUsingDialog(*Shown(u"Stand-up")));
  EXPECT_TRUE(Log.SeriesMode);
  EXPECT_EQ(Log.Seen.EventType, etPattern);
  // The editor changed its copy; the new subject reaches the stored pattern because the editor
  // answered mrOk.
  EXPECT_EQ(Store.Events(0).Subject, u"Daily");
}

TEST_F(SchedulerControlTest, DeletingAnOccurrenceKeepsTheSeries) {
  AddSeries(u"Stand-up");
  S->GoToDate(Monday + 1, vmDay);
  std::vector<std::string> asked;
  bool allow = true;
  S->OnBeforeDeleting = [&](TcxScheduler*, TSchedulerEvent* E, bool& Allow) {
    asked.push_back(UTF8Encode(E->Subject));
    Allow = allow;
  };
  S->SelectEvent(*Shown(u"Stand-up"));
  allow = false;
  EXPECT_EQ(S->DeleteSelectedEvents(), 0);
  EXPECT_TRUE(Questions.empty()) << "refused before the question";
  allow = true;
  AnswerConfirm = false;
  EXPECT_EQ(S->DeleteSelectedEvents(), 0);
  EXPECT_EQ(Store.EventCount(), 1);
  AnswerConfirm = true;
  AnswerOccurrence = true;
  // Deleting one occurrence removes no record. It adds an exception with the occurrence's index,
  // which the series then leaves out.
  VclTest::Key(S, VK_DELETE);
  EXPECT_EQ(Questions, (std::vector<std::string>{"delete Stand-up", "delete Stand-up"}));
  ASSERT_EQ(Store.EventCount(), 2);
  EXPECT_EQ(Store.Events(1).EventType, etException);
  EXPECT_EQ(Store.Events(1).OccurrenceIndex, 1);
  EXPECT_EQ(Shown(u"Stand-up"), nullptr) << "Tuesday's occurrence went";
  S->GoToDate(Monday, vmWorkWeek);
  EXPECT_EQ(S->VisibleEvents().size(), 4u);
  // The series answer takes the pattern and its exceptions.
  AnswerOccurrence = false;
  S->SelectEvent(*Shown(u"Stand-up"));
  // One deletion is reported, though both the pattern and its exception leave the store.
  EXPECT_EQ(S->DeleteSelectedEvents(), 1);
  EXPECT_EQ(Store.EventCount(), 0);
  // Refused, cancelled, one occurrence, then the series: the hook ran for each of the four
  // attempts.
  EXPECT_EQ(asked.size(), 4u);
}

TEST_F(SchedulerControlTest, TheEditorsDeleteButtonGoesThroughTheDeletePath) {
  AddSeries(u"Stand-up");
  S->GoToDate(Monday + 2, vmDay);
  Log.PressDelete = true;
  // The refresh frees the occurrence the editor was opened for, so the delete must work without
  // the old pointer.
  Log.During = [this] { S->FullRefresh(); };
  AnswerOccurrence = true;  // open the occurrence; the delete then asks again
  std::vector<TSchedulerEvent*> after;
  // The hook still runs once, with null, because the event no longer exists for it to look at.
  S->OnAfterEditing = [&](TcxScheduler*, TSchedulerEvent* E) { after.push_back(E); };
  EXPECT_FALSE(S->EditEventUsingDialog(*Shown(u"Stand-up")));
  EXPECT_TRUE(Log.DeleteAllowed);
  EXPECT_EQ(Questions, (std::vector<std::string>{"open Stand-up", "delete Stand-up"}));
  ASSERT_EQ(Store.EventCount(), 2);
  EXPECT_EQ(Store.Events(1).EventType, etException);
  EXPECT_EQ(Store.Events(1).OccurrenceIndex, 2);
  EXPECT_EQ(after, (std::vector<TSchedulerEvent*>{nullptr}));
}

TEST_F(SchedulerControlTest, DraggingMovesAndTheLowerEdgeResizes) {
  TSchedulerEvent& e = Add(u"Move me", Monday + 9.0 / 24, Monday + 10.0 / 24, u"ANN");
  S->ViewDay().TopRow = 16;
  S->FullRefresh();
  std::vector<std::string> hooks;
  bool allowDrag = false;
  S->OnBeforeDragEvent = [&](TcxScheduler*, TSchedulerEvent*, bool& Allow) {
    hooks.push_back("before drag");
    Allow = allowDrag;
  };
  S->OnAfterDragEvent = [&](TcxScheduler*, TSchedulerEvent*) { hooks.push_back("after drag"); };
  S->OnBeforeSizingEvent = [&](TcxScheduler*, TSchedulerEvent*, bool&) { hooks.push_back("before size"); };
  S->OnAfterSizingEvent = [&](TcxScheduler*, TSchedulerEvent*) { hooks.push_back("after size"); };
  const TRect rect = S->EventRect(e);
  // An hour covers two rows, and the edge between them is the event's middle. Taking hold in the
  // middle of the 9:00 row instead makes the distance to the middle of the 11:00 row exactly two
  // hours.
  const TRect row = S->CellRect(Monday + 9.0 / 24, 0);
  // Taken at the 9:00 cell, dropped two hours later in Bob's column.
  const TPoint from{Inside(rect).X, row.Top + row.Height() / 2};
  const TRect target = S->CellRect(Monday + 11.0 / 24, 1);
  VclTest::Drag(S, from, S, {Inside(target).X, target.Top + target.Height() / 2});
  EXPECT_EQ(e.StartDate, Monday + 9.0 / 24) << "refused";
  allowDrag = true;
  // The grab point is used again, since the refused drag left the event in place.
  VclTest::Drag(S, from, S, {Inside(target).X, target.Top + target.Height() / 2});
  EXPECT_NEAR(e.StartDate, Monday + 11.0 / 24, 1e-9);
  EXPECT_NEAR(e.EndDate, Monday + 12.0 / 24, 1e-9);
  EXPECT_EQ(e.ResourceID, u"BOB");
  // The lower edge pulled down to the 12:30 cell ends the event at 13:00.
  const TRect moved = S->EventRect(e);
  const TRect later = S->CellRect(Monday + 12.5 / 24, 1);
  VclTest::Drag(S, {Inside(moved).X, moved.Bottom - 2}, S, {Inside(later).X, Inside(later).Y});
  EXPECT_NEAR(e.StartDate, Monday + 11.0 / 24, 1e-9);
  EXPECT_NEAR(e.EndDate, Monday + 13.0 / 24, 1e-9);
  // A refused drag raises the first hook and not the second, hence two "before drag" in a row.
  EXPECT_EQ(hooks, (std::vector<std::string>{"before drag", "before drag", "after drag", "before size", "after size"}));
}

TEST_F(SchedulerControlTest, CopyAndPasteMakeNewEventsAtTheSelection) {
  TSchedulerEvent& a = Add(u"Lunch \u2713", Monday + 12.0 / 24, Monday + 13.0 / 24, u"ANN");
  a.Location = u"Caf\u00e9";
  a.State = 2;
  S->ViewDay().TopRow = 16;
  S->FullRefresh();
  S->SelectEvent(a);
  // Cleared first, so that CanPaste cannot be true from what was on the clipboard before.
  Clipboard()->Clear();
  EXPECT_FALSE(S->CanPaste());
  S->CopyToClipboard();
  EXPECT_TRUE(S->CanPaste());
  EXPECT_EQ(ClipboardFormatMimeType(RegisterClipboardFormat("scheduler-events")),
            "application/x-vellumix-scheduler-events");
  Integer inserted = 0;
  Store.OnEventInserted = [&](TSchedulerDBStorage&, TSchedulerEvent&, bool&) { ++inserted; };
  // The selection gives the pasted event its start and resource but not its length: half an hour
  // is selected, yet the copy keeps the hour of the original.
  S->SetSelection(Monday + 1 + 15.0 / 24, Monday + 1 + 15.5 / 24, 2);
  S->GoToDate(Monday + 1);
  EXPECT_EQ(S->PasteFromClipboard(), 1);
  EXPECT_EQ(inserted, 1);
  ASSERT_EQ(Store.EventCount(), 2);
  const TSchedulerEvent& b = Store.Events(1);
  EXPECT_NE(b.StoreId(), a.StoreId());
  EXPECT_EQ(b.Subject, a.Subject);
  EXPECT_EQ(b.Location, a.Location);
  EXPECT_EQ(b.State, 2);
  EXPECT_EQ(b.ResourceID, u"CAT");
  EXPECT_NEAR(b.StartDate, Monday + 1 + 15.0 / 24, 1e-9);
  EXPECT_NEAR(b.EndDate, Monday + 1 + 16.0 / 24, 1e-9);
  // Cut: copied, then deleted through the delete path.
  S->SelectEvent(b);
  S->CutToClipboard();
  EXPECT_EQ(Store.EventCount(), 1);
  EXPECT_TRUE(S->CanPaste());
}

TEST_F(SchedulerControlTest, TheClipboardTextRoundTripsAndRefusesBrokenInput) {
  TSchedulerEvent e;
  // A letter outside ASCII, quotes and a character beyond 16 bits have to survive the escaping.
  e.Subject = u"Zo\u00eb \"quoted\" \U0001F600";
  e.Notes = u"two\nlines";
  e.StartDate = Monday + 0.25;
  e.EndDate = Monday + 0.5;
  e.AllDay = true;
  e.BackColor = 0x123456;
  e.ReminderOn = true;
  e.ReminderLeadMinutes = 15;
  e.RecType = 3000;
  e.flag1 = 7;
  std::vector<TSchedulerEvent> back;
  ASSERT_TRUE(TcxScheduler::EventsFromJson(TcxScheduler::EventsToJson({&e}), back));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].Subject, e.Subject);
  EXPECT_EQ(back[0].Notes, e.Notes);
  EXPECT_EQ(back[0].StartDate, e.StartDate);
  EXPECT_EQ(back[0].EndDate, e.EndDate);
  EXPECT_TRUE(back[0].AllDay);
  EXPECT_EQ(back[0].BackColor, 0x123456);
  EXPECT_EQ(back[0].ReminderLeadMinutes, 15);
  EXPECT_EQ(back[0].RecType, 3000);
  EXPECT_EQ(back[0].flag1, 7);
  // In order: nothing at all, an array instead of an object, another version, no event list, an
  // event without times, one that finishes before it starts, and a list that is not closed.
  const char* broken[] = {
      "", "[]", "{\"version\":2,\"events\":[]}", "{\"version\":1}",
      "{\"version\":1,\"events\":[{\"subject\":\"x\"}]}",
      "{\"version\":1,\"events\":[{\"start\":2,\"finish\":1}]}",
      "{\"version\":1,\"events\":[{\"start\":1,\"finish\":2}",
  };
  for (const char* text : broken) {
    // One entry beforehand, so a parser that clears the list before it fails would be noticed.
    std::vector<TSchedulerEvent> out(1);
    EXPECT_FALSE(TcxScheduler::EventsFromJson(text, out)) << text;
    EXPECT_EQ(out.size(), 1u) << "left as it was";
  }
}

TEST_F(SchedulerControlTest, TheRecurrenceQuestionHasItsTextsForEachMode) {
  TSchedulerEvent e;
  e.Subject = u"Stand-up";
  struct TCase {
    TcxRecurrenceSelectionMode Mode;
    const char16_t* Caption;
    const char16_t* Message;
    const char16_t* Occurrence;
    const char16_t* Series;
  };
  const TCase cases[] = {
      {rsmDeleting, u"Confirm Delete",
       u"\"Stand-up\" is a recurring event. Do you want to delete only this occurrence or the whole series?",
       u"Delete this occurrence", u"Delete the series"},
      {rsmOpen, u"Open Recurring Item",
       u"\"Stand-up\" is a recurring event. Do you want to change only this occurrence or the whole series?",
       u"Change this occurrence", u"Change the whole series"},
  };
  for (const TCase& c : cases) {
    TfmRecurrenceSelectionForm form(e, c.Mode);
    EXPECT_EQ(form.Caption(), WideString(c.Caption));
    EXPECT_EQ(form.lbMessage->Caption(), WideString(c.Message));
    EXPECT_EQ(form.rbOccurrence->Caption(), WideString(c.Occurrence));
    EXPECT_EQ(form.rbSeries->Caption(), WideString(c.Series));
    EXPECT_EQ(form.btnOk->Caption(), u"&OK");
    EXPECT_EQ(form.btnCancel->Caption(), u"&Cancel");
    EXPECT_TRUE(form.rbOccurrence->Checked());
    EXPECT_EQ(form.ClientWidth(), 352);
    EXPECT_EQ(form.ClientHeight(), 198);
    EXPECT_EQ(form.lbMessage->Left(), 64);
    EXPECT_EQ(form.lbMessage->Width(), 277);
    EXPECT_EQ(form.Image->Width(), 48);
  }
  // Shown modally: OK with the series checked means the series.
  VclTest::AnswerModal([](TCustomForm* F) {
    auto* f = static_cast<TfmRecurrenceSelectionForm*>(F);
    f->Show();
    VclTest::RunPostedMessages();
    VclTest::GrabPng(f, (Shots() / "recurrence-question.png").string());
    f->rbSeries->SetChecked(true);
    f->btnOk->Click();
  });
  // Starts as true, so false afterwards shows that the dialog wrote the answer.
  bool occurrence = true;
  EXPECT_TRUE(cxShowRecurrenceSelectionDialog(e, rsmDeleting, occurrence));
  EXPECT_FALSE(occurrence);
  // The answer has to be in place before the call that shows the dialog, because that call returns
  // only once the dialog has closed.
  VclTest::AnswerModal([](TCustomForm* F) { static_cast<TfmRecurrenceSelectionForm*>(F)->btnCancel->Click(); });
  EXPECT_FALSE(cxShowRecurrenceSelectionDialog(e, rsmOpen, occurrence));
}

TEST_F(SchedulerControlTest, TimeZonesConvertAndAreListedSorted) {
  // 15 July 2026 12:00 in Berlin (summer time) is 10:00 UTC and 6:00 in New York.
  const TDateTime noon = EncodeDate(2026, 7, 15) + 0.5;
  EXPECT_NEAR(TcxScheduler::ConvertTime(noon, "Europe/Berlin", "UTC"), noon - 2.0 / 24, 1e-9);
  EXPECT_NEAR(TcxScheduler::ConvertTime(noon, "Europe/Berlin", "America/New_York"), noon - 6.0 / 24, 1e-9);
  // In January Berlin is one hour ahead.
  const TDateTime winter = EncodeDate(2026, 1, 15) + 0.5;
  EXPECT_NEAR(TcxScheduler::ConvertTime(winter, "UTC", "Europe/Berlin"), winter + 1.0 / 24, 1e-9);
  EXPECT_EQ(S->CurrentTimeZoneLabel(), u"Local");
  // With no other zone chosen the control shows local time, so nothing is shifted.
  EXPECT_EQ(S->DisplayOffset(noon), 0);
  const std::vector<TcxSchedulerTimeZone> zones = TcxScheduler::TimeZones();
  ASSERT_GT(zones.size(), 50u);
  bool berlin = false;
  for (size_t i = 0; i < zones.size(); ++i) {
    if (zones[i].Id == "Europe/Berlin") berlin = true;
    // Zones share offsets, so neighbours may be equal; the list must just not go down.
    if (i > 0) EXPECT_LE(zones[i - 1].BiasMinutes, zones[i].BiasMinutes);
  }
  EXPECT_TRUE(berlin);
}

TEST_F(SchedulerControlTest, TheResourceNavigatorPagesThroughTheResources) {
  for (const char16_t* id : {u"DAN", u"EVE"}) Store.AddResource(Resource(id, id, 0xC0C0C0));
  S->LayoutChanged();
  EXPECT_EQ(S->ShownResources(), (std::vector<Integer>{0, 1, 2}));
  EXPECT_EQ(cxResourceNavigatorHint(nbFirst), u"First Resource");
  EXPECT_EQ(cxResourceNavigatorHint(nbShowMore), u"Show More Resources");
  struct TCase {
    Integer Button;
    std::vector<Integer> Shown;
  };
  // Five resources, three on a page, and each row starts from the state the row before left.
  // Paging stops at the ends: from 1 a page forward would start at 4 but stays at 2, the last full
  // page. Showing four from there moves the first back to 1, and showing fewer again keeps it at
  // 1.
  const TCase cases[] = {
      {nbNext, {1, 2, 3}},  {nbNextPage, {2, 3, 4}}, {nbPrev, {1, 2, 3}}, {nbFirst, {0, 1, 2}},
      {nbLast, {2, 3, 4}},  {nbShowMore, {1, 2, 3, 4}}, {nbShowFewer, {1, 2, 3}}, {nbPrevPage, {0, 1, 2}},
  };
  for (const TCase& c : cases) {
    // A click needs the button's present place, so its rectangle is asked for in each round, and
    // an empty one stops the test.
    const TRect r = S->NavigatorButtonRect(c.Button);
    ASSERT_GT(r.Width(), 0);
    VclTest::Click(S, Inside(r).X, Inside(r).Y);
    EXPECT_EQ(S->ShownResources(), c.Shown) << c.Button;
  }
  // A handled click keeps the control's own paging from running.
  std::vector<Integer> clicked;
  S->OnResourceNavigatorButtonClick = [&](TObject*, Integer B, bool& Handled) {
    clicked.push_back(B);
    Handled = true;
  };
  const TRect next = S->NavigatorButtonRect(nbNext);
  VclTest::Click(S, Inside(next).X, Inside(next).Y);
  EXPECT_EQ(clicked, (std::vector<Integer>{nbNext}));
  EXPECT_EQ(S->ShownResources(), (std::vector<Integer>{0, 1, 2}));
  // A hidden or renamed resource shows after LayoutChanged.
  Store.Resources(1).Visible = false;
  // Both changes go straight into the store's resources, so the control is told through
  // LayoutChanged. The page fills up again: without Bob it takes 0, 2 and 3.
  Store.Resources(0).Name = u"Annie";
  S->LayoutChanged();
  EXPECT_EQ(S->ShownResources(), (std::vector<Integer>{0, 2, 3}));
}

TEST_F(SchedulerControlTest, PaintHooksReplaceTheDrawingOfTheirParts) {
  TSchedulerEvent& e = Add(u"Hooked", Monday + 9.0 / 24, Monday + 10.0 / 24, u"ANN");
  // Colours have red in the low byte, so this is red and the hook's 0x00FF00 is green.
  e.BackColor = 0x0000FF;
  S->ViewDay().TopRow = 16;
  S->FullRefresh();
  const TRect r = S->EventRect(e);
  TBitmap plain;
  S->PaintTo(plain);
  EXPECT_EQ(plain.Canvas()->Pixel(r.Right - 4, r.Bottom - 4), static_cast<TColor>(0x0000FF));
  std::vector<WideString> texts;
  // Runs before the drawing hook, which is why that hook finds the brackets already in Item.Text.
  S->OnGetEventDisplayText = [](TObject*, TSchedulerEvent*, WideString& Text) { Text = u"[" + Text + u"]"; };
  S->OnCustomDrawEvent = [&](TObject*, TCanvas* C, TcxSchedulerEventDrawItem& Item, bool& Done) {
    texts.push_back(Item.Text);
    C->Brush()->SetColor(static_cast<TColor>(0x00FF00));
    C->FillRect(Item.Bounds);
    Done = true;
  };
  Integer resourceHeaders = 0;
  S->OnCustomDrawResourceHeader = [&](TObject*, TCanvas*, TcxSchedulerCustomDrawItem&, bool&) { ++resourceHeaders; };
  Integer rulers = 0;
  S->ViewDay().OnCustomDrawTimeRuler = [&](TObject*, TCanvas*, TcxSchedulerTimeRulerDrawItem& Item, bool&) {
    // Counts the ruler's rows and leaves its header cell out. Two slots an hour means half-hour
    // rows.
    rulers += !Item.Header;
    EXPECT_EQ(Item.SlotsPerHour, 2);
  };
  // The container hook is asked for each column's all-day cell only.
  std::vector<Integer> containers;
  S->ViewDay().OnCustomDrawContainer = [&](TObject*, TCanvas* C, TcxSchedulerCustomDrawItem& Item, bool& Done) {
    containers.push_back(Item.Resource);
    C->Brush()->SetColor(static_cast<TColor>(0x102030));
    C->FillRect(Item.Bounds);
    Done = true;
  };
  TBitmap hooked;
  S->PaintTo(hooked);
  EXPECT_EQ(containers, (std::vector<Integer>{0, 1, 2}));
  const TRect nineAnn = S->CellRect(Monday + 9.25 / 24, 0);
  EXPECT_NE(hooked.Canvas()->Pixel(nineAnn.Left + 3, nineAnn.Top + 3), static_cast<TColor>(0x102030));
  bool sawContainer = false;
  // Looks down the column above nine o'clock for a pixel that both hit-tests as the all-day cell
  // and has the hook's colour, so no row heights need to be known.
  for (Integer y = 0; y < nineAnn.Top && !sawContainer; ++y)
    sawContainer = S->HitTest(nineAnn.Left + 3, y).Kind == shkAllDayCell &&
                   hooked.Canvas()->Pixel(nineAnn.Left + 3, y) == static_cast<TColor>(0x102030);
  EXPECT_TRUE(sawContainer) << "the all-day cell is the hook's";
  EXPECT_EQ(hooked.Canvas()->Pixel(r.Right - 4, r.Bottom - 4), static_cast<TColor>(0x00FF00));
  EXPECT_EQ(texts, (std::vector<WideString>{u"[Hooked]"}));
  EXPECT_EQ(resourceHeaders, 3);
  EXPECT_GT(rulers, 4);
  // The work-time answer colours the cells.
  S->OnIsWorkTime = [](TObject*, Integer, TDateTime, bool& Work) { Work = false; };
  S->FullRefresh();
  TBitmap idle;
  S->PaintTo(idle);
  // Bob has no event here, so the pixel is the cell's own ground. The picture taken before the
  // work-time hook was set has another colour at the same place.
  const TRect nine = S->CellRect(Monday + 9.5 / 24, 1);
  EXPECT_EQ(idle.Canvas()->Pixel(nine.Left + 3, nine.Top + 3), ColorToRGB(S->Colors.Content));
  EXPECT_NE(plain.Canvas()->Pixel(nine.Left + 3, nine.Top + 3), ColorToRGB(S->Colors.Content)) << "work time";
}

// The year's bands: a band goes into the lowest lane free over its days, so
// one after a band that ended takes that band's lane again.
TEST_F(SchedulerControlTest, YearBandsTakeTheLowestFreeLane) {
  // Trip has days 1 and 2 and takes the first lane. Course, on days 2 and 3, goes to the second
  // lane, and Later, on day 2, to the third. Dentist on day 3 finds the first lane free again, so
  // its top equals the trip's.
  TSchedulerEvent& trip = Add(u"Trip", Monday, Monday + 2, u"ANN");
  TSchedulerEvent& course = Add(u"Course", Monday + 1, Monday + 3, u"BOB");
  TSchedulerEvent& dentist = Add(u"Dentist", Monday + 2 + 10.0 / 24, Monday + 2 + 11.0 / 24, u"CAT");
  TSchedulerEvent& later = Add(u"Later", Monday + 1 + 9.0 / 24, Monday + 1 + 10.0 / 24, u"CAT");
  S->ViewYear().SetActive(true);
  S->FullRefresh();
  const TRect t = S->EventRect(trip), c = S->EventRect(course), d = S->EventRect(dentist), l = S->EventRect(later);
  for (const TRect& r : {t, c, d, l}) ASSERT_FALSE(r.IsEmpty());
  EXPECT_EQ(d.Top, t.Top) << "the trip's lane is free again on its third day";
  EXPECT_GT(c.Top, t.Top);
  EXPECT_GT(l.Top, c.Top) << "the second day is taken in both lower lanes";
  // The trip's right end may pass the dentist's left by up to two pixels; beyond that the bands in
  // this lane would overlap.
  EXPECT_LE(t.Right, d.Left + 2);
}

// The day view's bar scrolls its rows: by the arrows a row, by the track a
// page, by the thumb as far as the pointer goes, never past either end; the
// day fitted to the height has no bar. The other views' bars page the dates.
TEST_F(SchedulerControlTest, TheScrollBarsScrollTheDayByRowsAndTheOtherViewsByDates) {
  // Rows of a quarter hour: 96 of them, some 25 shown.
  S->ViewDay().SetTimeScale(15);
  S->ViewDay().TopRow = 0;
  S->FullRefresh();
  for (Integer p : {spLineBack, spThumb, spPageForward, spLineForward}) ASSERT_FALSE(S->ScrollBarRect(p).IsEmpty()) << p;
  EXPECT_TRUE(S->ScrollBarRect(spPageBack).IsEmpty()) << "no track above the thumb at the first row";
  // Kept for comparison and for the drag further down, which starts with the first row on top
  // again.
  const TRect thumb0 = S->ScrollBarRect(spThumb);
  EXPECT_EQ(thumb0.Top, S->ScrollBarRect(spLineBack).Bottom) << "the first row: the thumb at the track's top";
  EXPECT_EQ(thumb0.Right, S->Width());
  EXPECT_EQ(S->HitTest(thumb0.Left + 2, thumb0.Top + 2).Kind, shkScrollBar);
  auto click = [&](Integer Part) {
    const TRect r = S->ScrollBarRect(Part);
    VclTest::Click(S, r.Left + r.Width() / 2, r.Top + r.Height() / 2);
  };
  click(spLineBack);
  EXPECT_EQ(S->ViewDay().TopRow, 0) << "not before the first row";
  EXPECT_FALSE(S->CellRect(Monday + 0.1 / 24, 0).IsEmpty());
  click(spLineForward);
  EXPECT_EQ(S->ViewDay().TopRow, 1);
  EXPECT_TRUE(S->CellRect(Monday + 0.1 / 24, 0).IsEmpty()) << "the first row scrolled away";
  click(spPageForward);
  // TopRow was 1 before the click, so the difference is the number of rows a page moves.
  const Integer page = S->ViewDay().TopRow - 1;
  EXPECT_GT(page, 5);
  EXPECT_GT(S->ScrollBarRect(spThumb).Top, thumb0.Top);
  // The thumb dragged along half the track goes half the day's 96 rows.
  S->ViewDay().TopRow = 0;
  S->FullRefresh();
  const Integer track = S->ScrollBarRect(spLineForward).Top - S->ScrollBarRect(spLineBack).Bottom;
  const TPoint from{thumb0.Left + 8, thumb0.Top + 4};
  VclTest::Drag(S, from, S, {from.X, from.Y + track / 2});
  // Half the track is half of 96 rows; rounding to pixels may cost one.
  EXPECT_NEAR(S->ViewDay().TopRow, 48, 1);
  EXPECT_EQ(Log.Made, 0) << "pressing the bar again opened no editor";
  // The pointer goes far below the control; the thumb stops where the last full page shows, at row
  // 96 - page.
  VclTest::Drag(S, {from.X, S->ScrollBarRect(spThumb).Top + 4}, S, {from.X, S->Height() + 400});
  EXPECT_EQ(Log.Made, 0);
  EXPECT_EQ(S->ViewDay().TopRow, 96 - page) << "the last page, no further";
  EXPECT_EQ(S->ScrollBarRect(spThumb).Bottom, S->ScrollBarRect(spLineForward).Top);
  S->ViewDay().AutoContentHeight = true;
  S->FullRefresh();
  EXPECT_TRUE(S->ScrollBarRect(spThumb).IsEmpty());
  // Without a bar the cells reach the right edge, where the thumb was hit before.
  EXPECT_EQ(S->HitTest(S->Width() - 4, S->Height() / 2).Kind, shkTimeCell);
  S->ViewDay().AutoContentHeight = false;

  struct TCase {
    const char* Name;
    std::function<void()> Show;
    Integer Part;
    Integer Days;  // how far the first shown day moves
  };
  const TDateTime march = EncodeDate(2026, 3, 2);
  // Show puts the view on a known date, Part is the piece clicked, and Days is the expected move:
  // a week for the week and weeks views, a day for the time grid, a year for the year view.
  const TCase cases[] = {
      {"week, an arrow", [&] { S->GoToDate(march, vmWeek); S->ViewWeek().SetActive(true); }, spLineForward, 7},
      {"week, the track", [&] { S->GoToDate(march, vmWeek); S->ViewWeek().SetActive(true); }, spPageBack, -7},
      {"weeks, an arrow", [&] { S->GoToDate(march, vmMonth); }, spLineBack, -7},
      // A time grid as narrow as its view pages its days.
      {"time grid that fits, an arrow",
       [&] { S->ViewTimeGrid().SetActive(true); S->ViewTimeGrid().SetMinorUnitWidth(15); S->SelectDays({march}); },
       spLineForward, 1},
      {"time grid that fits, the other arrow",
       [&] { S->ViewTimeGrid().SetActive(true); S->SelectDays({march}); }, spLineBack, -1},
      {"year, an arrow", [&] { S->ViewYear().SetActive(true); S->GoToDate(march); }, spLineForward, 365},
      {"the thumb does nothing", [&] { S->GoToDate(march, vmMonth); }, spThumb, 0},
  };
  for (const TCase& c : cases) {
    c.Show();
    S->FullRefresh();
    const TDateTime before = S->FirstVisibleDate();
    const TRect r = S->ScrollBarRect(c.Part);
    ASSERT_FALSE(r.IsEmpty()) << c.Name;
    const bool timeGrid = S->ViewTimeGrid().Active();
    // The time grid's bar lies along its width and the others stand upright; the thumb's longer
    // side tells which.
    EXPECT_EQ(S->ScrollBarRect(spThumb).Width() > S->ScrollBarRect(spThumb).Height(), timeGrid) << c.Name;
    click(c.Part);
    EXPECT_EQ(S->FirstVisibleDate() - before, c.Days) << c.Name;
  }
  // A time grid wider than its view scrolls through its units and at
  // either end moves the days on, the same moment keeping its place.
  S->ViewTimeGrid().SetMinorUnitWidth(35);
  // At 35 pixels an hour the 72 hours of three days no longer fit the view.
  S->ViewTimeGrid().SetActive(true);
  S->SelectDays({march, march + 1, march + 2});
  S->ViewTimeGrid().FirstUnit = 0;
  S->FullRefresh();
  const Integer gridLeft = S->CellRect(march, 0).Left;
  // A moment is the first shown when its cell sits where the grid's first cell was at unit 0.
  const auto firstShown = [&](TDateTime T) { return S->CellRect(T, 0).Left == gridLeft; };
  EXPECT_GT(S->ScrollBarRect(spThumb).Width(), S->ScrollBarRect(spThumb).Height());
  click(spLineForward);
  EXPECT_EQ(S->ViewTimeGrid().FirstUnit, 1);
  EXPECT_TRUE(firstShown(march + 1.0 / 24));
  EXPECT_TRUE(S->CellRect(march, 0).IsEmpty());
  click(spPageForward);
  // FirstUnit was 1 before the page click, so this is how many hours a page moves; 72 - fits below
  // is the last page's first hour.
  const Integer fits = S->ViewTimeGrid().FirstUnit - 1;
  EXPECT_GT(fits, 10);
  S->ViewTimeGrid().FirstUnit = 72 - fits;
  S->FullRefresh();
  const TDateTime lastFirst = march + (72 - fits) / 24.0;
  EXPECT_TRUE(firstShown(lastFirst)) << "the last page";
  click(spLineForward);
  EXPECT_EQ(S->FirstVisibleDate(), march + 1) << "past the end the days move on";
  // One hour further on, as with an ordinary step, although the days shown now begin a day later.
  EXPECT_TRUE(firstShown(lastFirst + 1.0 / 24));
  S->ViewTimeGrid().FirstUnit = 0;
  S->FullRefresh();
  click(spLineBack);
  EXPECT_EQ(S->FirstVisibleDate(), march);
  // One hour back from unit 0 is 23:00 of the day before, so the days shift by one and that day's
  // last hour comes first.
  EXPECT_TRUE(firstShown(march + 1 - 1.0 / 24)) << "an hour before the first shown";
  // The thumb dragged along half the track goes half the units.
  S->ViewTimeGrid().FirstUnit = 0;
  S->FullRefresh();
  const TRect gridThumb = S->ScrollBarRect(spThumb);
  const Integer gridTrack = S->ScrollBarRect(spLineForward).Left - S->ScrollBarRect(spLineBack).Right;
  VclTest::Drag(S, {gridThumb.Left + 4, gridThumb.Top + 8}, S, {gridThumb.Left + 4 + gridTrack / 2, gridThumb.Top + 8});
  // Half of 72 hours, give or take one for rounding to pixels.
  EXPECT_NEAR(S->ViewTimeGrid().FirstUnit, 36, 1);

  // The weeks view's track moves by the weeks it shows.
  S->GoToDate(march, vmMonth);
  S->FullRefresh();
  const TDateTime first = S->FirstVisibleDate();
  // Both end days are shown, hence the 1; a click on the track moves by this many days.
  const Integer shown = static_cast<Integer>(S->LastVisibleDate() - first) + 1;
  click(spPageForward);
  EXPECT_EQ(S->FirstVisibleDate() - first, shown);
}

TEST_F(SchedulerControlTest, TheGoToDateDialogReturnsTheDateAndThePeriod) {
  VclTest::AnswerModal([](TCustomForm* F) {
    auto* f = static_cast<TfmGoToDateForm*>(F);
    EXPECT_EQ(f->ChosenDate(), Monday);
    EXPECT_EQ(f->ChosenMode(), vmDay);
    f->deDate->SetDate(EncodeDate(2026, 5, 20));
    // Item 3 is the month. The date of 20 May then selects the whole month, 1 to 31 May.
    f->cbShowIn->SetItemIndex(3);
    f->btnOk->Click();
  });
  EXPECT_TRUE(cxGoToDateUsingDialog(*S));
  EXPECT_TRUE(S->ViewWeeks().Active());
  EXPECT_EQ(S->SelectedDays().front(), EncodeDate(2026, 5, 1));
  EXPECT_EQ(S->SelectedDays().size(), 31u);
  // Cancelled, nothing moves.
  VclTest::AnswerModal([](TCustomForm* F) {
    auto* f = static_cast<TfmGoToDateForm*>(F);
    f->deDate->SetDate(EncodeDate(2027, 1, 1));
    f->btnCancel->Click();
  });
  EXPECT_FALSE(cxGoToDateUsingDialog(*S));
  EXPECT_EQ(S->SelectedDays().front(), EncodeDate(2026, 5, 1));
}

TEST_F(SchedulerControlTest, TheResourcesLayoutEditorSetsVisibilityAndOrder) {
  VclTest::AnswerModal([](TCustomForm* F) {
    auto* f = static_cast<TfmResourcesLayoutEditor*>(F);
    ASSERT_EQ(f->clbResources->Items()->Count(), 3);
    EXPECT_EQ(f->clbResources->Items()->Get(0), u"Ann");
    f->clbResources->SetChecked(1, false);  // Bob hides
    f->clbResources->SetItemIndex(2);       // Cat moves to the top
    // Cat goes from {0, 1, 2} to {0, 2, 1} and then {2, 0, 1}, the order expected below.
    f->MoveSelected(-1);
    f->MoveSelected(-1);
    f->MoveSelected(-1);                    // already first: stays
    EXPECT_EQ(f->Order(), (std::vector<Integer>{2, 0, 1}));
    f->btnOk->Click();
  });
  EXPECT_TRUE(cxShowResourcesLayoutEditor(*S));
  ASSERT_EQ(Store.ResourceCount(), 3);
  EXPECT_EQ(Store.Resources(0).ResourceID, u"CAT");
  EXPECT_EQ(Store.Resources(1).ResourceID, u"ANN");
  EXPECT_EQ(Store.Resources(2).ResourceID, u"BOB");
  EXPECT_FALSE(Store.Resources(2).Visible);
  EXPECT_TRUE(Store.Resources(0).Visible);
  // These are positions in the reordered store, so they mean Cat and Ann; Bob, now at 2, is
  // hidden.
  EXPECT_EQ(S->ShownResources(), (std::vector<Integer>{0, 1}));
  const TRect first = S->ResourceHeaderRect(0);
  EXPECT_LT(first.Left, S->ResourceHeaderRect(1).Left);
}

TEST_F(SchedulerControlTest, TheNavigatorAndTheViewFollowEachOther) {
  S->SetDateNavigatorVisible(true);
  TDateNavigator* nav = S->DateNavigator();
  ASSERT_NE(nav, nullptr);
  EXPECT_EQ(nav->Left(), 0) << "the view on the right";
  EXPECT_EQ(S->HitTest(nav->Width() + 60, 200).Kind, shkTimeCell);
  std::vector<std::string> raised;
  S->OnNavigatorSelectionChanged = [&](TObject*) { raised.push_back("selection"); };
  S->OnNavigatorPeriodChanged = [&](TObject*) { raised.push_back("period"); };
  const TRect thursday = nav->DayRect(Monday + 3);
  VclTest::Click(nav, thursday.Left + 2, thursday.Top + 2);
  EXPECT_EQ(S->SelectedDays(), (std::vector<TDateTime>{Monday + 3}));
  // A click within the month shown raises the selection hook and not the period hook. Further
  // down, a move from code that turns the month raises the period hook alone.
  EXPECT_EQ(raised, (std::vector<std::string>{"selection"}));
  // The scheduler going to another month turns the navigator's page.
  raised.clear();
  S->GoToDate(EncodeDate(2026, 6, 10));
  EXPECT_EQ(nav->FirstDate(), EncodeDate(2026, 6, 1));
  EXPECT_EQ(nav->SelStart(), EncodeDate(2026, 6, 10));
  EXPECT_EQ(raised, (std::vector<std::string>{"period"}));
  // Two columns and two rows: four months in a row, the view beside them.
  S->SetNavigatorMonths(2, 2);
  ASSERT_EQ(S->DateNavigators().size(), 4u);
  // Four months in a row from June, so index 3 is September. They fill a row first, which puts
  // index 1 beside index 0.
  EXPECT_EQ(S->DateNavigators()[3]->FirstDate(), EncodeDate(2026, 9, 1));
  EXPECT_EQ(S->DateNavigators()[1]->Left(), S->DateNavigators()[0]->Width());
  EXPECT_EQ(S->ControlBox()->Top(), 2 * S->DateNavigators()[0]->Height());
  S->SetViewPositionRight(false);
  // With the view on the left, the navigators move to the right edge, and the second column ends
  // there.
  EXPECT_EQ(S->DateNavigators()[1]->BoundsRect().Right, S->Width());
  // Counts out of range are brought into it: 9 columns become 5, 0 rows become 1.
  S->SetNavigatorMonths(9, 0);
  EXPECT_EQ(S->NavigatorColumns(), 5);
  EXPECT_EQ(S->NavigatorRows(), 1);
}

TEST_F(SchedulerControlTest, MakeEventVisibleShowsItsDayItsResourceAndItsTime) {
  for (const char16_t* id : {u"DAN", u"EVE"}) Store.AddResource(Resource(id, id, 0xC0C0C0));
  // Off the view by its day and by its resource, index 4 of five with three shown. At 19:00 it may
  // also need the rows scrolled.
  TSchedulerEvent& late = Add(u"Late", Monday + 9 + 19.0 / 24, Monday + 9 + 20.0 / 24, u"EVE");
  S->LayoutChanged();
  // An event that is not on view has a rectangle without width.
  EXPECT_EQ(S->EventRect(late).Width(), 0);
  S->MakeEventVisible(late);
  EXPECT_EQ(S->FirstVisibleDate(), Monday + 9);
  EXPECT_EQ(S->ShownResources().back(), 4);
  const TRect r = S->EventRect(late);
  EXPECT_GT(r.Height(), 0);
  EXPECT_LE(r.Bottom, S->Height());
}

TEST_F(SchedulerControlTest, StateImagesDrawEachState) {
  TBitmap b;
  b.SetSize(40, 10);
  // Four pictures of ten pixels side by side, so x 5, 15, 25 and 35 are their middles.
  for (Integer state = 0; state < 4; ++state) cxDrawEventStateImage(b.Canvas(), {state * 10, 0, state * 10 + 10, 10}, state);
  EXPECT_EQ(b.Canvas()->Pixel(5, 5), clWhite);                        // free
  EXPECT_NE(b.Canvas()->Pixel(15, 1), b.Canvas()->Pixel(15, 3));     // tentative: stripes
  EXPECT_EQ(b.Canvas()->Pixel(25, 5), static_cast<TColor>(0xE06C3A)); // busy
  EXPECT_EQ(b.Canvas()->Pixel(35, 5), static_cast<TColor>(0x993366)); // out of office
}

// Every view as it shows, light and dark: three resources with timed,
// all-day, overlapping and selected events, and a series.
TEST_F(SchedulerControlTest, PicturesOfEveryView) {
  Add(u"Planning", Monday + 9.0 / 24, Monday + 10.5 / 24, u"ANN").State = 2;
  TSchedulerEvent& review = Add(u"Review", Monday + 10.0 / 24, Monday + 11.0 / 24, u"ANN");
  review.BackColor = 0xC0E0FF;
  review.State = 1;
  Add(u"Customer call", Monday + 13.0 / 24, Monday + 14.0 / 24, u"BOB").ReminderOn = true;
  Add(u"Conference", Monday, Monday + 2, u"CAT", true).BackColor = 0xB0F0B0;
  TSchedulerEvent& selected = Add(u"Lunch", Monday + 12.0 / 24, Monday + 13.0 / 24, u"CAT");
  Add(u"Month end", Monday + 24, Monday + 24 + 3.0 / 24, u"BOB");
  AddSeries(u"Stand-up");
  S->ViewDay().TopRow = 16;
  S->SetDateNavigatorVisible(true);
  S->ViewDay().AlwaysShowEventTime = true;
  S->ViewDay().ShowTimeRulerMinutes = true;
  S->ViewDay().AdditionalTimeZone = u"America/New_York";
  S->SelectEvent(selected);
  // Bob's selected cells at 15:00 lie apart from Cat's selected event, so the day picture can show
  // both kinds of selection.
  S->SetSelection(Monday + 15.0 / 24, Monday + 16.0 / 24, 1);
  struct TShot {
    const char* Name;
    std::function<void()> Show;
  };
  // In the time-grid row, GoToDate with vmDay switches to the day view, so the time grid is made
  // active again after it, before the two days are chosen.
  const TShot shots[] = {
      {"day-by-resource", [&] { S->GoToDate(Monday, vmDay); }},
      {"week", [&] { S->GoToDate(Monday, vmWeek); S->ViewWeek().SetActive(true); }},
      {"month", [&] { S->GoToDate(Monday, vmMonth); }},
      {"time-grid", [&] { S->ViewTimeGrid().SetActive(true); S->GoToDate(Monday, vmDay); S->ViewTimeGrid().SetActive(true); S->SelectDays({Monday, Monday + 1}); }},
      {"year", [&] { S->ViewYear().SetActive(true); }},
  };
  // The light pictures come first, because the dark colours stay set on the control from then on.
  for (const bool dark : {false, true}) {
    if (dark) {
      S->Colors.Content = static_cast<TColor>(0x2B2B2B);
      S->Colors.WorkTime = static_cast<TColor>(0x383838);
      S->Colors.Header = static_cast<TColor>(0x202020);
      S->Colors.HeaderText = static_cast<TColor>(0xE0E0E0);
      S->Colors.Text = static_cast<TColor>(0xE0E0E0);
      S->Colors.GridLine = static_cast<TColor>(0x505050);
      S->Colors.Event = static_cast<TColor>(0x6A4A30);
      S->Colors.EventText = static_cast<TColor>(0xF0F0F0);
      S->SetColor(static_cast<TColor>(0x2B2B2B));
      // Navigators and the control box are controls with colours of their own, outside S->Colors.
      for (TDateNavigator* n : S->DateNavigators()) {
        n->SetColor(static_cast<TColor>(0x2B2B2B));
        n->Font()->SetColor(static_cast<TColor>(0xE0E0E0));
      }
      S->ControlBox()->SetColor(static_cast<TColor>(0x2B2B2B));
    }
    for (const TShot& shot : shots) {
      shot.Show();
      S->FullRefresh();
      EXPECT_FALSE(S->VisibleEvents().empty()) << shot.Name;
      const std::string name = std::string(shot.Name) + (dark ? "-dark" : "") + ".png";
      EXPECT_TRUE(VclTest::GrabPng(S, (Shots() / name).string())) << name;
    }
  }
}

}  // namespace

namespace {

// Random events, dates, day counts and resource pages in the day view
// (rows sharing the height, so every event of the days fits): the events
// shown are exactly those of the model's days and shown resources, each
// found by a hit test at its middle, in a cell of its time.
// VX_SCHEDULER_STEPS and VX_SCHEDULER_SEED run it longer (scripts/fuzz).
TEST(SchedulerRandomized, TheDayViewShowsWhatTheModelSays) {
  // An unset variable gives the default, 150 steps or seed 96. A mismatch prints the seed, so that
  // the run can be repeated.
  const char* stepsText = std::getenv("VX_SCHEDULER_STEPS");
  const char* seedText = std::getenv("VX_SCHEDULER_SEED");
  const int steps = stepsText != nullptr ? std::atoi(stepsText) : 150;
  const unsigned seed = seedText != nullptr ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : 96u;
  VclTest::Begin();
  {
    // Store and form live in a block of their own, so both are gone before the last messages run
    // and the session ends. The store is declared first and so outlives the form, whose control
    // points at it.
    TSchedulerDBStorage store;
    const WideString ids[] = {u"A", u"B", u"C", u"D"};
    for (const WideString& id : ids) {
      TSchedulerResource r;
      r.ResourceID = id;
      r.Name = id;
      store.AddResource(r);
    }
    TForm form(nullptr, 0);
    form.SetBounds(0, 0, 900, 700);
    auto* s = new TcxScheduler(&form);
    s->SetParent(&form);
    s->SetBounds(0, 0, 900, 700);
    s->SetStorage(&store);
    s->ViewDay().AutoContentHeight = true;
    s->ViewDay().SetTimeScale(60);
    form.Show();
    VclTest::RunPostedMessages();
    std::mt19937 random(seed);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (int step = 0; step < steps; ++step) {
      // Half of the draws add an event, which outweighs the deletions and lets the store grow.
      switch (pick(6)) {
        case 0:
        case 1:
        case 2:
          store.AddEvent([&](TSchedulerEvent& e) {
            e.Subject = UTF8Decode("E" + std::to_string(step));
            // The latest start is 21:45 and the longest event lasts two hours, so an event ends by
            // 23:45 and stays within its day.
            e.StartDate = Monday + pick(5) + pick(22 * 4) / 96.0;
            e.EndDate = e.StartDate + (1 + pick(8)) / 96.0;
            // About one in five gets no resource; the model below expects such an event whichever
            // resources are shown.
            const int r = pick(5);
            if (r < 4) e.ResourceID = ids[r];
          });
          break;
        case 3:
          if (store.EventCount() > 0) store.DeleteEvent(store.Events(pick(store.EventCount())));
          break;
        case 4: {
          std::vector<TDateTime> days;
          const int n = 1 + pick(3);
          // The same day may be picked twice; SelectDays keeps it once, and the model reads the
          // result back.
          for (int i = 0; i < n; ++i) days.push_back(Monday + pick(5));
          s->SelectDays(days);
          break;
        }
        default:
          // Pages hold one to four of the four resources. The first index may leave fewer after it
          // than a page holds, so the model reads what was shown instead of working it out.
          s->SetResourcesPerPage(1 + pick(4));
          s->SetFirstVisibleResource(pick(4));
          break;
      }
      // The model: events of the shown days and resources.
      std::vector<Integer> shown = s->ShownResources();
      // Days and resources are taken from the control, so the model checks which events it chooses
      // for them, not how it pages.
      std::vector<TDateTime> days = s->SelectedDays();
      std::vector<Integer> expected;
      for (Integer i = 0; i < store.EventCount(); ++i) {
        const TSchedulerEvent& e = store.Events(i);
        bool onDay = false;
        // Touching midnight is not enough: an event that ends as day d begins is not on it.
        for (TDateTime d : days) onDay = onDay || (e.StartDate < d + 1 && e.EndDate > d);
        bool ofResource = e.ResourceID.empty();
        for (Integer r : shown) ofResource = ofResource || store.Resources(r).ResourceID == e.ResourceID;
        if (onDay && ofResource) expected.push_back(e.StoreId());
      }
      std::vector<Integer> got;
      for (TSchedulerEvent* e : s->VisibleEvents()) got.push_back(e->StoreId());
      // Sorting makes the order irrelevant but keeps repeats, so an event listed twice would still
      // fail the comparison.
      std::sort(expected.begin(), expected.end());
      std::sort(got.begin(), got.end());
      ASSERT_EQ(got, expected) << "step " << step << " seed " << seed;
      for (TSchedulerEvent* e : s->VisibleEvents()) {
        const TRect r = s->EventRect(*e);
        const TcxSchedulerHitTest hit = s->HitTest(r.Left + r.Width() / 2, r.Top + r.Height() / 2);
        ASSERT_EQ(hit.Kind, shkEvent) << "step " << step;
        const TRect hr = s->EventRect(*hit.Event);
        // With overlapping events the hit may belong to a neighbour, so this asks just that the
        // event found covers the point's x. The time check below needs e itself.
        EXPECT_TRUE(hr.Left <= r.Left + r.Width() / 2 && hr.Right > r.Left + r.Width() / 2) << "step " << step;
        if (hit.Event == e) {
          // The cell under the event's top row lies within the event's time
          // (a short event is a text line high, so its middle can lie later).
          const TcxSchedulerHitTest top = s->HitTest(r.Left + r.Width() / 2, r.Top + 1);
          EXPECT_TRUE(top.HasTime);
          EXPECT_LT(top.Time, e->EndDate) << "step " << step;
          EXPECT_GT(top.Finish, e->StartDate) << "step " << step;
        }
      }
    }
  }
  VclTest::RunPostedMessages();
  VclTest::End();
}

}  // namespace
