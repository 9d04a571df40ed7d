// Series in the store: the date-range list with occurrences, changed and
// deleted occurrences, removing exceptions and whole series; the conflict
// test and the free-time search as tables.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "SchedulerTestSupport.h"
#include "platform/rtl/Strings.h"
#include "platform/scheduler/SchedulerDBStorage.h"

namespace {

using sched_test::Day;
using sched_test::Ymd;

// A store with a daily series of ten 9:00-10:00 occurrences from Monday 5
// January 2026 (stored as row 41) and a simple event on the 6th at 14:00.
struct SeriesFixture : ::testing::Test {
  TSchedulerDBStorage Store;
  TSchedulerEvent* Series = nullptr;
  TSchedulerEvent* Single = nullptr;
  std::vector<std::string> Told;

  void SetUp() override {
    // The tests keep the address of each added event, so they count on the store leaving an event
    // where it is while others are added.
    Series = &Store.AddEvent([](TSchedulerEvent& e) {
      e.Subject = u"Stand-up";
      e.EventType = etPattern;
      e.StartDate = Day(2026, 1, 5, 9);
      e.EndDate = Day(2026, 1, 5, 10);
      e.Recurrence.PatternStart = Day(2026, 1, 5, 0);
      e.Recurrence.RecurKind = 0;
      e.Recurrence.DayKind = 1;
      // Ten occurrences counted from 0: index 1 is 6 January, and the last one, index 9, falls on
      // the 14th.
      e.Recurrence.OccurrenceLimit = 10;
      e.RecId = 41;
      e.ResourceID = u"A";
    });
    Single = &Store.AddEvent([](TSchedulerEvent& e) {
      e.Subject = u"Lunch";
      e.StartDate = Day(2026, 1, 6, 14);
      e.EndDate = Day(2026, 1, 6, 15);
      e.RecId = 42;
      e.ResourceID = u"A";
    });
    // Makes one handler per kind of notice. Each adds a line "what type index" to Told, so
    // "inserted 4 2" is a new event of type 4 standing for occurrence 2.
    auto tell = [this](const char* what) {
      return [this, what](TSchedulerDBStorage&, TSchedulerEvent& e, bool&) {
        Told.push_back(std::string(what) + " " + std::to_string(e.EventType) + " " + std::to_string(e.OccurrenceIndex));
      };
    };
    // The handlers are set after the two events went in, so Told starts empty and holds just what
    // a test causes.
    Store.OnEventInserted = tell("inserted");
    Store.OnEventModified = tell("modified");
    Store.OnEventDeleted = tell("deleted");
  }

  // The listed events of the range as "day index type subject".
  std::vector<std::string> Listed(TDateTime From, TDateTime To) {
    std::vector<std::string> out;
    // Each event is copied into text inside the loop, because the list is a temporary and its
    // occurrences last no longer than it does. The store's own order is kept, so the tests check
    // the order too.
    for (TSchedulerEvent* e : Store.EventsBetween(From, To))
      out.push_back(std::to_string(Ymd(e->StartDate)) + " " + std::to_string(e->OccurrenceIndex) + " " +
                    std::to_string(e->EventType) + " " + UTF8Encode(e->Subject));
    return out;
  }
};

TEST_F(SeriesFixture, TheRangeListExpandsTheSeries) {
  // The occurrences of the 6th and the 7th come first and the stored lunch last, though lunch is
  // earlier than the stand-up of the 7th. The one on the 8th starts after the end of the range.
  const TSchedulerEventList list = Store.EventsBetween(Day(2026, 1, 6, 0), Day(2026, 1, 8, 0));
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list[0].EventType, etOccurrence);
  EXPECT_EQ(list[0].Pattern(), Series);
  EXPECT_EQ(list[0].ParentID, 41);
  EXPECT_EQ(list[0].OccurrenceIndex, 1);
  EXPECT_EQ(list[0].StartDate, Day(2026, 1, 6, 9));
  EXPECT_EQ(list[0].Subject, u"Stand-up");
  // An expanded occurrence is not an event of the store, so it has no id there; it leads back to
  // its series through Pattern() and ParentID.
  EXPECT_EQ(list[0].StoreId(), 0);
  EXPECT_EQ(list[1].OccurrenceIndex, 2);
  EXPECT_EQ(&list[2], Single);
  EXPECT_EQ(Store.FindPattern(list[0]), Series);
  // Past the tenth occurrence the series is over.
  EXPECT_EQ(Listed(Day(2026, 1, 14, 0), Day(2026, 1, 20, 0)), (std::vector<std::string>{"20260114 9 2 Stand-up"}));
}

TEST_F(SeriesFixture, AnOccurrenceIsMadeOnceAndStaysWhileItsListLives) {
  TSchedulerEventList list = Store.EventsBetween(Day(2026, 1, 5, 0), Day(2026, 1, 8, 0));
  ASSERT_EQ(list.Count(), 4);
  // Entries 0 to 2 are the occurrences of the 5th, 6th and 7th, and entry 3 is lunch. Asking for
  // an entry again must give the same object, or an edit made through the first reference would be
  // lost.
  TSchedulerEvent* third = &list[2];
  EXPECT_EQ(&list[2], third);
  third->Subject = u"edited in the view";
  // Moving the list hands over the occurrences already made, so addresses taken from the old list
  // stay good.
  TSchedulerEventList moved = std::move(list);
  EXPECT_EQ(&moved[2], third);
  EXPECT_EQ(moved[2].Subject, u"edited in the view");
  const std::vector<TSchedulerEvent*> walked(moved.begin(), moved.end());
  ASSERT_EQ(walked.size(), 4u);
  EXPECT_EQ(walked[2], third);
  EXPECT_EQ(walked[3], Single);
  EXPECT_EQ(Series->Subject, u"Stand-up") << "the pattern is not touched";
}

TEST_F(SeriesFixture, ChangedAndDeletedOccurrencesReplaceAndHideTheirDays) {
  // Entry 0 is the occurrence of the 7th (index 2) and entry 1 that of the 8th (index 3).
  TSchedulerEventList list = Store.EventsBetween(Day(2026, 1, 7, 0), Day(2026, 1, 9, 0));
  ASSERT_EQ(list.Count(), 2);
  // Edit the 7th: it moves to 11:00 and gets its own subject.
  TSchedulerEvent& edited = list[0];
  edited.Subject = u"Stand-up (late)";
  edited.StartDate = Day(2026, 1, 7, 11);
  edited.EndDate = Day(2026, 1, 7, 12);
  // An expanded occurrence is not stored itself: the call adds a new event that carries the edit
  // and is tied to the series by ParentID and OccurrenceIndex.
  TSchedulerEvent& changed = Store.StoreOccurrence(edited);
  EXPECT_EQ(changed.EventType, etCustom);
  EXPECT_EQ(changed.ParentID, 41);
  EXPECT_EQ(changed.OccurrenceIndex, 2);
  EXPECT_EQ(changed.RecId, -1) << "a row of its own";
  EXPECT_TRUE(changed.Posted());
  EXPECT_EQ(Store.FindPattern(changed), Series);
  // Delete the 8th.
  Store.DeleteOccurrence(list[1]);
  // Deleting an expanded occurrence is also an insertion: an event of type 3 is stored to keep its
  // day hidden.
  EXPECT_EQ(Told, (std::vector<std::string>{"inserted 4 2", "inserted 3 3"}));
  // Of the three days only the 9th is still expanded. The changed one comes after it despite its
  // earlier date, since stored events follow the occurrences.
  EXPECT_EQ(Listed(Day(2026, 1, 7, 0), Day(2026, 1, 10, 0)),
            (std::vector<std::string>{"20260109 4 2 Stand-up", "20260107 2 4 Stand-up (late)"}));
  EXPECT_TRUE(Store.HasExceptions(*Series));
  EXPECT_EQ(Store.Exceptions(*Series).size(), 2u);

  // A changed occurrence edited again is posted as it is; deleted, it turns
  // into a deleted occurrence.
  Told.clear();
  changed.Location = u"Room 2";
  // This one is stored already, so the same object comes back and "modified" is told instead of
  // "inserted".
  EXPECT_EQ(&Store.StoreOccurrence(changed), &changed);
  Store.DeleteOccurrence(changed);
  EXPECT_EQ(changed.EventType, etException);
  // Deleting a changed occurrence turns its event into type 3 and keeps it. Were it removed, the
  // series would show the 7th again at 9:00.
  EXPECT_EQ(Told, (std::vector<std::string>{"modified 4 2", "modified 3 2"}));
  EXPECT_EQ(Listed(Day(2026, 1, 7, 0), Day(2026, 1, 10, 0)), (std::vector<std::string>{"20260109 4 2 Stand-up"}));

  // Removing the exceptions brings the days back.
  Told.clear();
  Store.RemoveExceptions(*Series);
  EXPECT_EQ(Told, (std::vector<std::string>{"deleted 3 2", "deleted 3 3"}));
  EXPECT_FALSE(Store.HasExceptions(*Series));
  EXPECT_EQ(Listed(Day(2026, 1, 7, 0), Day(2026, 1, 10, 0)).size(), 3u);
}

TEST_F(SeriesFixture, DeletingThePatternDeletesTheSeries) {
  TSchedulerEventList list = Store.EventsBetween(Day(2026, 1, 7, 0), Day(2026, 1, 9, 0));
  Store.StoreOccurrence(list[0]);
  Store.DeleteOccurrence(list[1]);
  Told.clear();
  Store.DeleteEvent(*Series);
  // The changed and the deleted occurrence go before their pattern, so a handler never sees one
  // whose series is already gone.
  EXPECT_EQ(Told, (std::vector<std::string>{"deleted 4 2", "deleted 3 3", "deleted 1 0"}));
  EXPECT_EQ(Store.EventCount(), 1);
  EXPECT_EQ(Listed(Day(2026, 1, 1, 0), Day(2026, 2, 1, 0)), (std::vector<std::string>{"20260106 0 0 Lunch"}));
}

TEST_F(SeriesFixture, OccurrencesOfASeriesNotStoredOrOfNoSeriesAreRefused) {
  TSchedulerEventList list = Store.EventsBetween(Day(2026, 1, 7, 0), Day(2026, 1, 8, 0));
  // Changed occurrences name their series by its RecId, as ParentID 41 does above. With -1 there
  // is no row to name, so the call throws.
  Series->RecId = -1;
  EXPECT_THROW(Store.StoreOccurrence(list[0]), std::invalid_argument);
  EXPECT_THROW(Store.StoreOccurrence(*Single), std::invalid_argument);
  // The refused calls left nothing behind: the store still holds the series and lunch alone.
  EXPECT_EQ(Store.EventCount(), 2);
  // Deleting a simple event through the occurrence call removes it.
  Store.DeleteOccurrence(*Single);
  EXPECT_EQ(Store.EventCount(), 1);
}

TEST_F(SeriesFixture, TheConflictTestAsATable) {
  Store.AddEvent([](TSchedulerEvent& e) {
    e.StartDate = Day(2026, 1, 6, 16);
    e.EndDate = Day(2026, 1, 6, 17);
    e.ResourceID = u"B";
  });
  struct {
    const char* Name;
    double From, To;  // hours on 6 January
    const char16_t* Resource;
    bool Conflicts;
  } cases[] = {
      {"inside lunch", 14.25, 14.75, u"A", true},
      {"ends where lunch starts", 13, 14, u"A", false},
      {"starts where lunch ends", 15, 16, u"A", false},
      {"over the stand-up occurrence", 8.5, 9.5, u"A", true},
      {"between them", 10, 14, u"A", false},
      {"inside lunch, another resource", 14.25, 14.75, u"C", false},
      {"over B's event", 16.5, 18, u"B", true},
      {"over the stand-up, as B", 9, 10, u"B", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TSchedulerEvent e;
    e.StartDate = Day(2026, 1, 6, c.From);
    e.EndDate = Day(2026, 1, 6, c.To);
    e.ResourceID = c.Resource;
    // Times that only touch do not conflict: 13 to 14 is free although lunch starts at 14. Events
    // of another resource do not count.
    EXPECT_EQ(Store.IsEventIntersect(e), c.Conflicts);
  }
  // An event never conflicts with itself, an editor's copy of it nor, for
  // an occurrence, with the occurrence it stands for.
  EXPECT_FALSE(Store.IsEventIntersect(*Single));
  // The copy has another address than the stored event, so the store must know it by something
  // copied along with it.
  TSchedulerEvent copy = *Single;
  EXPECT_FALSE(Store.IsEventIntersect(copy));
  // The range ends at 12:00, before lunch, which leaves the stand-up of the 6th alone in the list.
  TSchedulerEventList list = Store.EventsBetween(Day(2026, 1, 6, 0), Day(2026, 1, 6, 12));
  ASSERT_EQ(list.Count(), 1);
  EXPECT_FALSE(Store.IsEventIntersect(list[0]));
  list[0].StartDate = Day(2026, 1, 6, 14);
  list[0].EndDate = Day(2026, 1, 6, 14.5);
  EXPECT_TRUE(Store.IsEventIntersect(list[0])) << "the occurrence moved over lunch";
  // A pattern is tested with every occurrence: moved to 14:30 daily, its
  // second one meets lunch.
  TSchedulerEvent moved = *Series;
  moved.StartDate = Day(2026, 1, 5, 14.5);
  moved.EndDate = Day(2026, 1, 5, 15.5);
  EXPECT_TRUE(Store.IsEventIntersect(moved));
  EXPECT_FALSE(Store.IsEventIntersect(*Series)) << "its own occurrences do not count";
}

TEST_F(SeriesFixture, TheFreeTimeSearchAsATable) {
  Store.AddResource({u"A", u"Ann"});  // 8:00 to 17:00, Monday to Friday
  TSchedulerResource early{u"E", u"Eve"};
  // Working hours are fractions of a day, so 6:00 is 0.25 and 9:00 is 0.375.
  early.WorkStart = 6.0 / 24;
  early.WorkFinish = 9.0 / 24;
  // Bits 0 and 6 are the two weekend days, so a search from Tuesday the 6th first finds room on
  // Saturday the 10th at 6:00.
  early.WorkDays = 0b1000001;  // weekends only
  Store.AddResource(early);
  struct {
    const char* Name;
    TDateTime From;
    int Minutes;
    const char16_t* Resource;
    bool Found;
    TDateTime Start;
  } cases[] = {
      {"before the stand-up", Day(2026, 1, 6, 7), 60, u"A", true, Day(2026, 1, 6, 8)},
      {"two hours: after the stand-up", Day(2026, 1, 6, 7), 120, u"A", true, Day(2026, 1, 6, 10)},
      {"from 13:00, two hours: after lunch", Day(2026, 1, 6, 13), 120, u"A", true, Day(2026, 1, 6, 15)},
      {"from 16:00, two hours: the next day", Day(2026, 1, 6, 16), 120, u"A", true, Day(2026, 1, 7, 10)},
      {"from a seconds-odd time: whole minutes", Day(2026, 1, 6, 10) + 20.0 / 86400, 30, u"A", true,
       Day(2026, 1, 6, 10) + 1.0 / 1440},
      {"Friday evening: Monday", Day(2026, 1, 9, 18), 60, u"A", true, Day(2026, 1, 12, 8)},
      {"a resource of its own hours", Day(2026, 1, 6, 7), 60, u"E", true, Day(2026, 1, 10, 6)},
      {"longer than a working day", Day(2026, 1, 6, 7), 600, u"A", false, 0},
      {"no such resource: the default hours", Day(2026, 1, 6, 12), 60, u"Z", true, Day(2026, 1, 6, 12)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TSchedulerEvent e;
    e.StartDate = c.From;
    // The length of the event is the length searched for. 120 minutes do not fit between 8:00 and
    // the stand-up at 9:00, so the answer is 10:00; 600 minutes exceed the nine working hours and
    // find nothing.
    e.EndDate = c.From + c.Minutes / 1440.0;
    e.ResourceID = c.Resource;
    TDateTime start = -1, finish = -1;
    ASSERT_EQ(Store.FindAvailableTime(e, c.From, start, finish), c.Found);
    if (!c.Found) continue;
    // Dates are floating-point days, so they are compared within 1e-7 of a day, about 9
    // milliseconds.
    EXPECT_NEAR(start, c.Start, 1e-7);
    EXPECT_NEAR(finish - start, c.Minutes / 1440.0, 1e-7);
    // What it found is free indeed.
    e.StartDate = start;
    e.EndDate = finish;
    EXPECT_FALSE(Store.IsEventIntersect(e));
  }
}

}  // namespace
