// The store's reminder list: falling due once, dismissing, snoozing, the
// series' reminders by their day mark, the caption and due text, and the
// window made through the factory, told of every change and closed when the
// list runs empty.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "SchedulerTestSupport.h"
#include "platform/rtl/Strings.h"
#include "platform/scheduler/SchedulerDBStorage.h"
#include "tests/support/EnvNumber.h"

namespace {

using sched_test::Day;
using sched_test::Ymd;

// Each call is logged with the list's count at that moment, so a test sees both the order of the
// calls and whether the list had already changed. Going from two reminders to one reads "before
// 2", "after 1".
struct TFakeWindow : TSchedulerReminderWindow {
  explicit TFakeWindow(TSchedulerReminders& R, std::vector<std::string>& Log) : Reminders(R), Told(Log) {}
  // Uses Reminders while being destroyed, so the store that owns the list has to outlive every
  // fake.
  ~TFakeWindow() override { Reminders.WindowClosed(this); }
  void BeforeRemindersChange() override { Told.push_back("before " + std::to_string(Reminders.Count())); }
  void AfterRemindersChange() override { Told.push_back("after " + std::to_string(Reminders.Count())); }
  void ShowReminders() override { Told.push_back("show " + std::to_string(Reminders.Count())); }
  // Only marks the window. The object lives on until the test drops it from Windows, which is when
  // WindowClosed is called.
  void CloseReminders() override {
    Told.push_back("close");
    Closed = true;
  }
  void RemindersGone() override { Told.push_back("gone"); }
  TSchedulerReminders& Reminders;
  std::vector<std::string>& Told;
  bool Closed = false;
};

struct RemindersFixture : ::testing::Test {
  TSchedulerDBStorage Store;
  TSchedulerReminders& R = Store.Reminders();
  TDateTime Clock = Day(2026, 1, 5, 8);
  std::vector<std::string> Told;
  // Declared after Store and Told because members are destroyed in reverse order: the fakes go
  // first, and their destructors still need the reminder list.
  std::vector<std::unique_ptr<TFakeWindow>> Windows;
  Integer Posted = 0;

  void SetUp() override {
    // Reads the fixture's field at each call, so a test moves the current time by assigning Clock.
    // Check gets its time as an argument; the span of a snooze is counted from this clock.
    R.Clock = [this] { return Clock; };
    // The reminders get a plain pointer while Windows keeps the ownership, so the size of Windows
    // tells how often a window was made since it was last emptied.
    R.WindowFactory = [this](TSchedulerReminders& Of) {
      Windows.push_back(std::make_unique<TFakeWindow>(Of, Told));
      return Windows.back().get();
    };
    Store.OnEventModified = [this](TSchedulerDBStorage&, TSchedulerEvent&, bool&) { ++Posted; };
  }

  // Adds an event of one hour (1.0 / 24 of a day). Tests keep the returned reference while adding
  // more events, and must not use it once the event is deleted.
  TSchedulerEvent& Event(const char16_t* Subject, TDateTime Start, TDateTime Reminder) {
    return Store.AddEvent([&](TSchedulerEvent& e) {
      e.Subject = Subject;
      e.StartDate = Start;
      e.EndDate = Start + 1.0 / 24;
      e.ReminderOn = true;
      e.ReminderDate = Reminder;
    });
  }

  std::vector<std::string> Subjects() const {
    std::vector<std::string> out;
    for (Integer i = 0; i < R.Count(); ++i) out.push_back(UTF8Encode(R.Items(i).Event->Subject));
    return out;
  }
};

TEST_F(RemindersFixture, RemindersFallDueOnceAndTheWindowFollowsTheList) {
  TSchedulerEvent& a = Event(u"A", Day(2026, 1, 5, 9), Day(2026, 1, 5, 8.5));
  Event(u"B", Day(2026, 1, 5, 10), Day(2026, 1, 5, 9.5));
  EXPECT_TRUE(R.Check(Day(2026, 1, 5, 8)).empty());
  EXPECT_TRUE(Windows.empty()) << "no window without reminders";
  // A reminder is due at exactly its time, not just after it.
  ASSERT_EQ(R.Check(Day(2026, 1, 5, 8.5)).size(), 1u);
  ASSERT_EQ(Windows.size(), 1u);
  // The window is made after the list has filled, so it gets no before and after pair for the
  // first reminder, just the call to show itself.
  EXPECT_EQ(Told, (std::vector<std::string>{"show 1"}));
  EXPECT_EQ(R.Caption(), u"1 Reminder");
  // Check returns what fell due in this call, not the whole list: A is still listed here and the
  // result is empty.
  EXPECT_TRUE(R.Check(Day(2026, 1, 5, 9)).empty()) << "already in the list";
  ASSERT_EQ(R.Check(Day(2026, 1, 5, 9.5)).size(), 1u);
  EXPECT_EQ(Subjects(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(R.Caption(), u"2 Reminders");
  // With a window already there, a further reminder is announced by a before and after pair and
  // not by a second show.
  EXPECT_EQ(Told, (std::vector<std::string>{"show 1", "before 1", "after 2"}));

  Told.clear();
  R.Dismiss(R.Items(0));
  EXPECT_EQ(Subjects(), (std::vector<std::string>{"B"}));
  EXPECT_TRUE(R.Check(Day(2026, 1, 5, 12)).empty()) << "a dismissed reminder stays silent";
  R.DismissAll();
  EXPECT_EQ(R.Count(), 0);
  // The request to close comes after the change is complete, so the window sees the empty list
  // ("after 0") before it is closed.
  EXPECT_EQ(Told, (std::vector<std::string>{"before 2", "after 1", "before 1", "after 0", "close"}));
  EXPECT_TRUE(Windows[0]->Closed);
  Windows.clear();  // the window goes and tells the reminders

  // A moved reminder time falls due again, in a new window.
  a.ReminderDate = Day(2026, 1, 5, 13);
  Told.clear();
  // The dismissal was for 8:30, so the new time of 13:00 counts as a fresh reminder. B's time has
  // passed as well, but it was dismissed and did not move, hence one result and not two.
  ASSERT_EQ(R.Check(Day(2026, 1, 5, 13)).size(), 1u);
  // Windows was emptied above, so one entry means the factory was asked again.
  ASSERT_EQ(Windows.size(), 1u);
  EXPECT_EQ(Told, (std::vector<std::string>{"show 1"}));
  // Deleting the event takes its reminder and closes the window.
  Told.clear();
  Store.DeleteEvent(a);
  EXPECT_EQ(R.Count(), 0);
  EXPECT_EQ(Told, (std::vector<std::string>{"before 1", "after 0", "close"}));
}

TEST_F(RemindersFixture, TheLeadTimeMovesTheReminderBeforeTheStart) {
  // The reminder time of 0 lies far in the past and would be due at once. The empty check at 8.2
  // below therefore also shows that SetReminderLead replaced it.
  TSchedulerEvent& a = Event(u"A", Day(2026, 1, 5, 9), 0);
  a.SetReminderLead(45);
  EXPECT_EQ(a.ReminderLeadMinutes, 45);
  // 45 minutes before 9:00 is 8:15, which is 8.25 as an hour with a fraction.
  EXPECT_NEAR(a.ReminderDate, Day(2026, 1, 5, 8.25), 1e-9);
  EXPECT_TRUE(R.Check(Day(2026, 1, 5, 8.2)).empty());
  // The added 1e-9 of a day, under a tenth of a millisecond, covers rounding in the subtraction
  // that could leave the stored time a hair after 8.25.
  EXPECT_EQ(R.Check(Day(2026, 1, 5, 8.25) + 1e-9).size(), 1u);
}

TEST_F(RemindersFixture, ASnoozedReminderComesBackAfterItsSpan) {
  Event(u"A", Day(2026, 1, 5, 9), Day(2026, 1, 5, 8.5));
  Clock = Day(2026, 1, 5, 8.5);
  ASSERT_EQ(R.Check(Clock).size(), 1u);
  // The span is in days, so 10.0 / 1440 is ten minutes. Counted from the clock at 8:30, the
  // reminder is silent at 8:39 and back at 8:40.
  R.Snooze(R.Items(0), 10.0 / 1440);
  EXPECT_EQ(R.Count(), 0);
  EXPECT_TRUE(R.Check(Clock + 9.0 / 1440).empty());
  const auto back = R.Check(Clock + 10.0 / 1440);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_NEAR(back[0].ReminderDate, Clock + 10.0 / 1440, 1e-9) << "the moved time is the one that fell due";
  // Snoozed again, from a later now.
  Clock += 15.0 / 1440;
  // The clock now stands at 8:45, so the reminder is next due at 8:50. Counted from the earlier
  // moved time of 8:40 it would be due at 8:45, and the check at 8:49 would not be empty.
  R.Snooze(R.Items(0), 5.0 / 1440);
  EXPECT_TRUE(R.Check(Clock + 4.0 / 1440).empty());
  ASSERT_EQ(R.Check(Clock + 5.0 / 1440).size(), 1u);
  // Dismissed after a snooze: silent for good.
  R.Dismiss(R.Items(0));
  // A whole day later neither the event's own 8:30 nor one of the moved times brings the reminder
  // back.
  EXPECT_TRUE(R.Check(Clock + 1).empty());
}

TEST_F(RemindersFixture, AnEventDeletedByALaterHandlerCallDoesNotReachTheList) {
  TSchedulerEvent& first = Event(u"first", Day(2026, 1, 5, 9), Day(2026, 1, 5, 8.5));
  Event(u"second", Day(2026, 1, 5, 9), Day(2026, 1, 5, 8.5));
  R.OnAlertReminder = [&](TSchedulerDBStorage& S, TSchedulerReminder& r, bool&) {
    // The handler runs in the middle of Check and deletes an event that is due in the same call.
    // Its reminder must be in neither the result nor the list, since its Event pointer would no
    // longer be valid.
    if (r.Event->Subject == u"second") S.DeleteEvent(first);
  };
  const auto due = R.Check(Day(2026, 1, 5, 8.5));
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(due[0].Event->Subject, u"second");
  EXPECT_EQ(Subjects(), (std::vector<std::string>{"second"}));
}

TEST_F(RemindersFixture, TheDueTextComesFromTheHandler) {
  Event(u"A", Day(2026, 1, 5, 9), Day(2026, 1, 5, 8.5));
  ASSERT_EQ(R.Check(Day(2026, 1, 5, 8.5)).size(), 1u);
  EXPECT_EQ(R.DueText(R.Items(0), Day(2026, 1, 5, 8.5)), u"") << "no handler, no text";
  R.OnGetDueText = [](TDateTime Start, TDateTime Now) {
    // Adding 0.5 before the cut to int rounds to the nearest minute. Half an hour as a difference
    // of two doubles may come out just under 30, and a plain cut would then give 29.
    return UTF8Decode(std::to_string(static_cast<int>((Start - Now) * 1440 + 0.5)) + " min");
  };
  EXPECT_EQ(R.DueText(R.Items(0), Day(2026, 1, 5, 8.5)), u"30 min");
}

TEST_F(RemindersFixture, ASeriesRemindsOfItsLatestOccurrenceAndRemembersTheDismissedDay) {
  // Daily at 9:00 from Monday 5 January, reminding 15 minutes before.
  TSchedulerEvent& series = Store.AddEvent([](TSchedulerEvent& e) {
    e.Subject = u"Stand-up";
    e.EventType = etPattern;
    e.StartDate = Day(2026, 1, 5, 9);
    e.EndDate = Day(2026, 1, 5, 9.5);
    e.ReminderOn = true;
    e.ReminderDate = Day(2026, 1, 5, 8.75);
    e.Recurrence.PatternStart = Day(2026, 1, 5, 0);
    e.Recurrence.OccurrenceLimit = -1;
    e.RecId = 7;
  });
  // 8.7 is 8:42, three minutes before the first occurrence's reminder at 8:45.
  EXPECT_TRUE(R.Check(Day(2026, 1, 5, 8.7)).empty());
  // Two days later only the latest occurrence reminds; the earlier ones
  // were due before it.
  auto due = R.Check(Day(2026, 1, 7, 8.75));
  ASSERT_EQ(due.size(), 1u);
  // Source is the stored pattern, while Event is the single occurrence worked out from it, with
  // its own date and type.
  EXPECT_EQ(due[0].Source, &series);
  // Occurrences count from 0: 5 January is 0, the 6th is 1 and the 7th is 2.
  EXPECT_EQ(due[0].OccurrenceIndex, 2);
  EXPECT_EQ(due[0].Event->EventType, etOccurrence);
  EXPECT_EQ(Ymd(due[0].Event->StartDate), 20260107);
  EXPECT_NEAR(due[0].ReminderDate, Day(2026, 1, 7, 8.75), 1e-9);
  // Clears what the earlier steps may have counted, so that the 1 below belongs to the dismissal
  // alone.
  Posted = 0;
  R.Dismiss(R.Items(0));
  // The mark is the whole day number of the dismissed occurrence, without its time. It silences
  // the 7th for the rest of that day and leaves the 8th free to remind.
  EXPECT_EQ(series.Recurrence.ReminderDay, static_cast<Integer>(Day(2026, 1, 7, 0)));
  EXPECT_EQ(Posted, 1) << "the pattern is posted with its day mark";
  EXPECT_TRUE(R.Check(Day(2026, 1, 7, 20)).empty());
  // The next day's occurrence reminds again.
  due = R.Check(Day(2026, 1, 8, 8.8));
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(due[0].OccurrenceIndex, 3);
  R.DismissAll();

  // A changed occurrence reminds as itself, not through the series.
  TSchedulerEventList list = Store.EventsBetween(Day(2026, 1, 9, 0), Day(2026, 1, 10, 0));
  ASSERT_EQ(list.Count(), 1);
  // Two times now compete on the 9th: 7:00 of the changed occurrence and 8:45 of the series. Both
  // have passed at the check at 8:48, so a single result shows that the series leaves out the
  // replaced day.
  list[0].ReminderDate = Day(2026, 1, 9, 7);
  TSchedulerEvent& changed = Store.StoreOccurrence(list[0]);
  due = R.Check(Day(2026, 1, 9, 8.8));
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(due[0].Event, &changed);
  // The changed occurrence is a stored event of its own, so its reminder carries no index into the
  // series.
  EXPECT_EQ(due[0].OccurrenceIndex, -1);
}

TEST_F(RemindersFixture, TheHandlerFiltersAndTheOpenRequestGoesToItsHandler) {
  TSchedulerEvent& a = Event(u"A", Day(2026, 1, 5, 9), Day(2026, 1, 5, 8.5));
  Event(u"B", Day(2026, 1, 5, 9), Day(2026, 1, 5, 8.5));
  R.OnAlertReminder = [](TSchedulerDBStorage&, TSchedulerReminder& r, bool& handled) {
    // Setting the flag keeps the reminder out of both the result and the list; B is due like A but
    // never shows up.
    handled = r.Event->Subject == u"B";
  };
  ASSERT_EQ(R.Check(Day(2026, 1, 5, 8.5)).size(), 1u);
  EXPECT_EQ(Subjects(), (std::vector<std::string>{"A"}));
  EXPECT_FALSE(R.HasOpenHandler());
  TSchedulerEvent* opened = nullptr;
  R.OnOpenEvent = [&](TSchedulerDBStorage&, TSchedulerEvent& e) { opened = &e; };
  EXPECT_TRUE(R.HasOpenHandler());
  R.OpenEvent(*R.Items(0).Event);
  EXPECT_EQ(opened, &a);
  EXPECT_FALSE(R.IsLocked());
  Store.BeginUpdate();
  EXPECT_TRUE(R.IsLocked());
  Store.EndUpdate();
  // Clearing the store empties the list.
  Store.Clear();
  EXPECT_EQ(R.Count(), 0);
}

}  // namespace

namespace {

// ---- a random run of the reminder list against a plain model ---------------------------

struct TModelReminder {
  Integer Id;
  TDateTime At;  // the event's reminder time
  // Deleted events keep their entry, so that model[i] and events[i] stay a pair. Once Alive is
  // false, events[i] must not be followed any more.
  bool Alive = true;
};

// Each step does one random operation on the real list and the same on the model, then compares
// both. The model appends due reminders in the order the events were made, so the order of the
// list is tested too.
TEST(SchedulerRemindersModel, RandomChecksDismissalsAndSnoozesMatchAPlainModel) {
  const unsigned seed = EnvNumber("VX_REMINDERS_FUZZ_SEED", 9702);
  const unsigned steps = EnvNumber("VX_REMINDERS_FUZZ_STEPS", 2000);
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  // Both ends are included. The standard leaves the distribution's method open, so a seed repeats
  // a run only with the same standard library.
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  TSchedulerDBStorage store;
  TSchedulerReminders& r = store.Reminders();
  TDateTime now = 1000;
  r.Clock = [&] { return now; };
  std::vector<TSchedulerEvent*> events;
  std::vector<TModelReminder> model;
  std::vector<Integer> listed;                       // ids in list order
  std::map<Integer, TDateTime> dismissed;            // id -> the time it was dismissed at
  std::map<Integer, TDateTime> fired;                // id -> the time it fell due at
  std::map<Integer, std::pair<TDateTime, TDateTime>> snoozed;  // id -> (event's time, moved time)
  auto minute = [](int n) { return n / 1440.0; };
  // The time a reminder counts for now. A snooze holds only while the event keeps the time it had
  // when snoozed; once operation 8 moves the event, the pair no longer matches and the event's new
  // time applies.
  auto at = [&](const TModelReminder& m) {
    auto s = snoozed.find(m.Id);
    return s != snoozed.end() && s->second.first == m.At ? s->second.second : m.At;
  };
  // Gives listed.size() for an id that is not in the list, which the callers test for.
  auto indexOfListed = [&](Integer id) { return std::find(listed.begin(), listed.end(), id) - listed.begin(); };
  for (unsigned step = 0; step < steps; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const int op = pick(0, 9);
    // An empty model forces a new event, as the later branches pick an index up to size - 1 and
    // need at least one entry.
    if (op <= 1 || model.empty()) {  // a new event
      const TDateTime when = now + minute(pick(-30, 120));
      TSchedulerEvent& e = store.AddEvent([&](TSchedulerEvent& x) {
        x.StartDate = when + minute(15);
        x.EndDate = x.StartDate + minute(30);
        x.ReminderOn = true;
        x.ReminderDate = when;
      });
      events.push_back(&e);
      model.push_back({e.StoreId(), when});
    } else if (op <= 4) {  // time passes and the reminders are checked
      now += minute(pick(0, 40));
      r.Check(now);
      for (const TModelReminder& m : model) {
        if (!m.Alive || at(m) > now) continue;
        auto d = dismissed.find(m.Id);
        // Comparing doubles exactly is fine here, because both sides are copies of one stored
        // value and not worked out twice.
        if (d != dismissed.end() && d->second == at(m)) continue;
        if (indexOfListed(m.Id) < static_cast<long>(listed.size())) continue;
        listed.push_back(m.Id);
        fired[m.Id] = at(m);
      }
    } else if (op == 5 && !listed.empty()) {  // dismiss one
      const size_t i = static_cast<size_t>(pick(0, static_cast<int>(listed.size()) - 1));
      const Integer id = listed[i];
      // Records the time that fell due, not the event's present time. If the event moved while it
      // was listed, the two differ and the reminder falls due again at the new time.
      dismissed[id] = fired[id];
      r.Dismiss(r.Items(static_cast<Integer>(i)));
      listed.erase(listed.begin() + static_cast<long>(i));
    } else if (op == 6 && !listed.empty()) {  // snooze one
      const size_t i = static_cast<size_t>(pick(0, static_cast<int>(listed.size()) - 1));
      const Integer id = listed[i];
      const TModelReminder& m = *std::find_if(model.begin(), model.end(), [&](auto& x) { return x.Id == id; });
      const int span = pick(1, 60);
      snoozed[id] = {m.At, now + minute(span)};
      r.Snooze(r.Items(static_cast<Integer>(i)), minute(span));
      listed.erase(listed.begin() + static_cast<long>(i));
    } else if (op == 7) {  // an event goes
      const size_t i = static_cast<size_t>(pick(0, static_cast<int>(model.size()) - 1));
      // Skipping the comparison at the end of the step loses nothing, as neither side has changed.
      if (!model[i].Alive) continue;
      store.DeleteEvent(*events[i]);
      model[i].Alive = false;
      // The entry in fired may stay: it is read only for listed ids and written anew when a
      // reminder falls due.
      dismissed.erase(model[i].Id);
      snoozed.erase(model[i].Id);
      const auto gone = indexOfListed(model[i].Id);
      if (gone < static_cast<long>(listed.size())) listed.erase(listed.begin() + gone);
    } else if (op == 8) {  // an event's reminder time moves
      const size_t i = static_cast<size_t>(pick(0, static_cast<int>(model.size()) - 1));
      if (!model[i].Alive) continue;
      model[i].At = now + minute(pick(-20, 60));
      // Written straight into the event, without telling the store. A reminder already listed
      // stays listed, so the model leaves its list alone here.
      events[i]->ReminderDate = model[i].At;
    } else if (op == 9 && pick(0, 20) == 0) {  // all dismissed
      for (Integer id : listed) dismissed[id] = fired[id];
      r.DismissAll();
      listed.clear();
    }
    ASSERT_EQ(r.Count(), static_cast<Integer>(listed.size()));
    for (Integer i = 0; i < r.Count(); ++i) ASSERT_EQ(r.Items(i).Source->StoreId(), listed[static_cast<size_t>(i)]);
  }
}

}  // namespace
