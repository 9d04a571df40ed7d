// The scheduler's event store: the stored recurrence pattern byte for byte,
// the notifications and update brackets, resources, reminders, and a random
// run of the store's operations against a plain model of it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/scheduler/SchedulerDBStorage.h"
#include "tests/support/EnvNumber.h"

namespace {

// Packed by Python's struct.pack('<iiBdBiBdiBi', 7, 15, 2, 46101.75, 0b0101010,
// 3, 2, 45658.5, 4, 0, 46000).
const AnsiString PackedPattern(
    "\x07\x00\x00\x00\x0f\x00\x00\x00\x02\x00\x00\x00\x00\xb8\x82\xe6\x40\x2a\x03\x00\x00\x00\x02\x00\x00\x00\x00"
    "\x50\x4b\xe6\x40\x04\x00\x00\x00\x00\xb0\xb3\x00\x00",
    40);

// The format packs little-endian fields without padding, so the record is 4+4+1+8+1+4+1+8+4+1+4 =
// 40 bytes. Decoding and then encoding must give back the same text, which catches a field that is
// read and written at the same wrong offset only through the values checked in between.
TEST(SchedulerRecurrenceInfo, AStructPackedRecordDecodesFieldByFieldAndEncodesEqual) {
  TSchedulerRecurrenceInfo info;
  ASSERT_TRUE(info.LoadFromText(PackedPattern));
  EXPECT_EQ(info.OccurrenceLimit, 7);
  EXPECT_EQ(info.DayIndex, 15);
  EXPECT_EQ(info.DayKind, 2);
  // Exact comparison is right here and for PatternStart: 46101.75 and 45658.5 both have exact
  // binary forms, so any difference means wrong bytes and not rounding.
  EXPECT_EQ(info.RangeEnd, 46101.75);
  EXPECT_EQ(info.WeekdaySet, 0x2A);
  EXPECT_EQ(info.Interval, 3);
  EXPECT_EQ(info.RecurKind, 2);
  EXPECT_EQ(info.PatternStart, 45658.5);
  EXPECT_EQ(info.YearInterval, 4);
  EXPECT_EQ(info.ReminderDay, 46000);
  EXPECT_EQ(info.SaveToText(), PackedPattern);
}

// Signed fields must keep their sign, and RangeEnd must carry a negative double. Byte 35 lies
// between YearInterval (31 to 34) and ReminderDay (36 to 39); it has no field of its own and is
// written as zero.
TEST(SchedulerRecurrenceInfo, NegativeValuesAndTheReservedByteRoundTrip) {
  TSchedulerRecurrenceInfo info;
  info.OccurrenceLimit = -1;
  info.RangeEnd = -1;
  info.Interval = -123456789;
  info.ReminderDay = -2;
  const AnsiString text = info.SaveToText();
  ASSERT_EQ(text.size(), 40u);
  EXPECT_EQ(text[35], '\0');
  EXPECT_EQ(text.substr(0, 4), AnsiString("\xff\xff\xff\xff", 4));
  TSchedulerRecurrenceInfo back;
  ASSERT_TRUE(back.LoadFromText(text));
  EXPECT_EQ(back, info);
}

TEST(SchedulerRecurrenceInfo, TextsOfAnyOtherLengthLeaveThePatternAsItWas) {
  // Lengths 0 and 39 are cut from the valid record, and 41 is that record with one byte added, so
  // only the length can be the cause of the refusal.
  for (size_t length : {0u, 39u, 41u}) {
    TSchedulerRecurrenceInfo info;
    const AnsiString text = length <= 40 ? PackedPattern.substr(0, length) : PackedPattern + "x";
    EXPECT_FALSE(info.LoadFromText(text)) << length;
    // The pattern starts out with its defaults, so equality with a fresh one shows that a refused
    // text was not decoded in part.
    EXPECT_EQ(info, TSchedulerRecurrenceInfo()) << length;
    EXPECT_EQ(info.SaveToText().size(), 40u);
  }
}

// Everything the store tells, in order.
struct TStoreLog {
  // Takes over all four handlers of the store, so whatever happened before construction is not
  // logged. The handlers capture this: the log must stay where it was built, and the store must
  // not notify once it is gone. The tests declare the log after the store, so it is destroyed
  // first.
  explicit TStoreLog(TSchedulerDBStorage& Storage) {
    Storage.OnEventInserted = [this](TSchedulerDBStorage&, TSchedulerEvent& e, bool& h) {
      // The incoming flag is logged only when it is already set; the expected lines lack "
      // handled", so the store has to pass it in as false.
      Lines.push_back("inserted " + std::to_string(e.StoreId()) + (h ? " handled" : "") +
                      (e.Posted() ? " posted" : ""));
    };
    Storage.OnEventModified = [this](TSchedulerDBStorage&, TSchedulerEvent& e, bool&) {
      Lines.push_back("modified " + std::to_string(e.StoreId()));
    };
    // Looks the event up from inside the handler. A deleted event must already be out of the store
    // at that moment, while the object itself can still be read for its RecId.
    Storage.OnEventDeleted = [this, &Storage](TSchedulerDBStorage&, TSchedulerEvent& e, bool&) {
      Lines.push_back("deleted " + std::to_string(e.StoreId()) + " rec " + std::to_string(e.RecId) +
                      (Storage.FindEvent(e.StoreId()) == nullptr ? " gone" : " still there"));
    };
    Storage.OnChanged = [this](TSchedulerDBStorage&) { Lines.push_back("changed"); };
  }
  std::vector<std::string> Lines;
};

TEST(SchedulerDBStorage, ANewEventHasTheDefaultsAndJoinsOnlyWhenPosted) {
  TSchedulerDBStorage storage;
  TStoreLog log(storage);
  TSchedulerEvent& event = storage.CreateEvent();
  EXPECT_EQ(event.RecId, -1);
  EXPECT_EQ(event.RecType, -1);
  EXPECT_EQ(event.flag1, 0);
  EXPECT_EQ(event.FontColor, 0);
  EXPECT_TRUE(event.Subject.empty());
  EXPECT_EQ(event.BackColor, SchedulerDefaultColor);
  EXPECT_TRUE(event.Enabled);
  EXPECT_EQ(event.Recurrence, TSchedulerRecurrenceInfo());
  EXPECT_EQ(storage.EventCount(), 0);
  EXPECT_EQ(storage.FindEvent(event.StoreId()), nullptr);
  EXPECT_TRUE(log.Lines.empty());

  storage.PostEvent(event);
  EXPECT_EQ(storage.EventCount(), 1);
  EXPECT_EQ(storage.FindEvent(event.StoreId()), &event);
  // Posting an event that is already stored reports a modification and does not add it again. In
  // each case "changed" comes before the specific notification when no bracket is open.
  storage.PostEvent(event);
  // Set directly on the object without another post. The deletion line still shows "rec 9",
  // because the store holds this same object and not a copy.
  event.RecId = 9;
  storage.DeleteEvent(event);
  EXPECT_EQ(storage.EventCount(), 0);
  EXPECT_EQ(log.Lines, (std::vector<std::string>{"changed", "inserted 1 posted", "changed", "modified 1", "changed",
                                                  "deleted 1 rec 9 gone"}));
}

TEST(SchedulerDBStorage, UpdateBracketsTellTheChangesOnceAtTheOutermostEnd) {
  TSchedulerDBStorage storage;
  TStoreLog log(storage);
  storage.BeginUpdate();
  storage.BeginUpdate();
  storage.PostEvent(storage.CreateEvent());
  storage.AddResource({u"a", u"A", true, 0});
  // Closes only the inner bracket, so the depth goes from 2 to 1 and "changed" stays held back.
  // The outer end then tells it once for both the event and the resource, after "inserted" and not
  // before it.
  storage.EndUpdate();
  EXPECT_EQ(log.Lines, (std::vector<std::string>{"inserted 1 posted"})) << "notifications are not held back";
  storage.EndUpdate();
  EXPECT_EQ(log.Lines.back(), "changed");
  EXPECT_EQ(log.Lines.size(), 2u);
  // An end without a begin must leave the depth at zero; otherwise the next pair would not balance
  // and IsUpdating could not be trusted below.
  storage.EndUpdate();  // unmatched
  storage.BeginUpdate();
  storage.EndUpdate();
  EXPECT_EQ(log.Lines.size(), 2u) << "a bracket without changes tells nothing";
  EXPECT_FALSE(storage.IsUpdating());
}

TEST(SchedulerDBStorage, CancelledAndClearedEventsAreGoneWithoutNotifications) {
  TSchedulerDBStorage storage;
  TSchedulerEvent& kept = storage.CreateEvent();
  storage.PostEvent(kept);
  TSchedulerEvent& cancelled = storage.CreateEvent();
  storage.CancelEvent(cancelled);
  // Identity 3, created but never posted. Clear has to drop it as well as the posted event, and
  // the next identity is therefore 4.
  storage.CreateEvent();
  TStoreLog log(storage);
  // The argument is a position, not an identity. With one event stored, 5 is out of range and must
  // do nothing, so the single "changed" in the log belongs to Clear.
  storage.RemoveEvent(5);
  storage.Clear();
  EXPECT_EQ(storage.EventCount(), 0);
  EXPECT_EQ(log.Lines, (std::vector<std::string>{"changed"}));
  TSchedulerEvent& next = storage.CreateEvent();
  EXPECT_EQ(next.StoreId(), 4) << "identities are never reused";
}

TEST(SchedulerDBStorage, AddEventPostsWhatItsFillSetAndNothingWhenTheFillRaises) {
  TSchedulerDBStorage storage;
  TStoreLog log(storage);
  TSchedulerEvent& added = storage.AddEvent([](TSchedulerEvent& e) { e.Subject = u"filled"; });
  EXPECT_TRUE(added.Posted());
  EXPECT_EQ(storage.Events(0).Subject, u"filled");
  // The exception must reach the caller, with the half-filled event neither stored nor announced.
  // It still used up identity 2, which is why the event created after Clear gets 3.
  EXPECT_THROW(storage.AddEvent([](TSchedulerEvent&) { throw std::runtime_error("unreadable row"); }),
               std::runtime_error);
  EXPECT_EQ(storage.EventCount(), 1);
  EXPECT_EQ(log.Lines, (std::vector<std::string>{"changed", "inserted 1 posted"}));
  storage.Clear();
  EXPECT_EQ(storage.CreateEvent().StoreId(), 3);
}

// The window is half-open, from 10 up to but not including 11. An event from 9 to 10 only touches
// the start and is left out, as is one from 11 to 12. Events without length follow their moment:
// 10 to 10 is found, 11 to 11 is not.
TEST(SchedulerDBStorage, EventsBetweenFindsTheOverlappingOnes) {
  TSchedulerDBStorage storage;
  struct TCase {
    TDateTime Start, End;
    bool Found;
  };
  const TCase cases[] = {{9, 10, false}, {9, 10.5, true}, {10.5, 10.6, true}, {10.9, 12, true},
                         {11, 12, false}, {10, 10, true},  {11, 11, false},   {10.5, 10.5, true}};
  for (const TCase& c : cases) {
    TSchedulerEvent& e = storage.CreateEvent();
    e.StartDate = c.Start;
    e.EndDate = c.End;
    storage.PostEvent(e);
  }
  const TSchedulerEventList listed = storage.EventsBetween(10, 11);
  const std::vector<TSchedulerEvent*> found(listed.begin(), listed.end());
  // Cursor into the found list, moved on only by a match. The hits are cases 1, 2, 3, 5 and 7, so
  // it ends at 5. A missing event fails its own case, and the comparison after the loop catches
  // surplus or misordered results, so the list must keep posting order.
  size_t at = 0;
  for (Integer i = 0; i < storage.EventCount(); ++i) {
    const bool expected = cases[i].Found;
    const bool got = at < found.size() && found[at] == &storage.Events(i);
    EXPECT_EQ(got, expected) << "case " << i;
    if (got) ++at;
  }
  EXPECT_EQ(at, found.size());
}

TEST(SchedulerDBStorage, ResourcesMoveAndAreNamedAndPicturedByTheHandlers) {
  TSchedulerDBStorage storage;
  for (const char16_t* id : {u"a", u"b", u"c", u"d"}) storage.AddResource({id, WideString(u"N") + id, true, 0});
  // Starting from "abcd", moving 3 to 0 gives "dabc". Moving 1 to 2 gives "dbac", the target being
  // the position after the move. Target 9 is out of range and is ignored, not clamped, which would
  // have given "bacd".
  storage.MoveResource(3, 0);
  storage.MoveResource(1, 2);
  storage.MoveResource(0, 9);
  WideString order;
  for (Integer i = 0; i < storage.ResourceCount(); ++i) order += storage.Resources(i).ResourceID;
  EXPECT_EQ(order, u"dbac");
  EXPECT_EQ(storage.ResourceImageIndex(0), -1);
  EXPECT_EQ(storage.ResourceDisplayName(0), u"Nd");
  // The image arrives preset to -1, so a handler that leaves it alone, as here for "d", keeps the
  // answer "no image".
  storage.OnGetResourceImageIndex = [](TSchedulerDBStorage&, const TSchedulerResource& r, Integer& image) {
    if (r.ResourceID == u"b") image = 7;
  };
  // The name arrives holding the stored one, so the handler can build on it: "Na" with the
  // identity "a" becomes "<Na|a>".
  storage.OnGetResourceName = [](TSchedulerDBStorage&, const TSchedulerResource& r, WideString& name) {
    name = u"<" + name + u"|" + r.ResourceID + u">";
  };
  EXPECT_EQ(storage.ResourceImageIndex(1), 7);
  EXPECT_EQ(storage.ResourceImageIndex(0), -1);
  EXPECT_EQ(storage.ResourceDisplayName(2), u"<Na|a>");
  storage.ClearResources();
  EXPECT_EQ(storage.ResourceCount(), 0);
}

TEST(SchedulerReminders, DueRemindersPassTheHandlerAndStayDismissedUntilTheirTimeMoves) {
  TSchedulerDBStorage storage;
  // Posts an event and returns a reference to it. The test keeps such references while more events
  // are added, so the store must not move its events in memory.
  auto add = [&](TDateTime Start, TDateTime Reminder, bool On, bool Enabled) -> TSchedulerEvent& {
    TSchedulerEvent& e = storage.CreateEvent();
    e.StartDate = Start;
    e.EndDate = Start + 0.1;
    e.ReminderDate = Reminder;
    e.ReminderOn = On;
    e.Enabled = Enabled;
    storage.PostEvent(e);
    return e;
  };
  TSchedulerEvent& due = add(100.5, 100.4, true, true);
  add(100.5, 100.4, false, true);                               // reminder off
  add(100.5, 100.4, true, false);                               // disabled
  add(100.5, 100.6, true, true);                                // not yet
  // A ReminderDate of 0 stands for no time of its own; the start, 100.45, is used instead and is
  // reported as the reminder's date.
  TSchedulerEvent& unset = add(100.45, 0, true, true);          // at its start
  TSchedulerEvent& silenced = add(100.2, 100.2, true, true);    // the handler keeps it silent

  std::vector<Integer> offered;
  storage.Reminders().OnAlertReminder = [&](TSchedulerDBStorage&, TSchedulerReminder& r, bool& handled) {
    EXPECT_FALSE(handled);
    offered.push_back(r.Event->StoreId());
    // Setting handled keeps the reminder out of both the result and the list. Nothing is
    // remembered about it, so the next Check offers it again.
    handled = r.Event == &silenced;
  };
  std::vector<TSchedulerReminder> alerting = storage.Reminders().Check(100.5);
  ASSERT_EQ(alerting.size(), 2u);
  EXPECT_EQ(alerting[0].Event, &due);
  EXPECT_EQ(alerting[0].ReminderDate, 100.4);
  EXPECT_EQ(alerting[1].Event, &unset);
  EXPECT_EQ(alerting[1].ReminderDate, 100.45);
  EXPECT_EQ(offered, (std::vector<Integer>{due.StoreId(), unset.StoreId(), silenced.StoreId()}));

  // The fired ones stay in the list and are not offered again.
  ASSERT_EQ(storage.Reminders().Count(), 2);
  storage.Reminders().Dismiss(alerting[0]);
  ASSERT_EQ(storage.Reminders().Count(), 1);
  EXPECT_EQ(storage.Reminders().Items(0).Event, &unset);
  offered.clear();
  // Check returns only newly fired reminders. The unset one is already in the list and the due one
  // was dismissed at 100.4, so neither comes back, and only the silenced one reaches the handler.
  EXPECT_TRUE(storage.Reminders().Check(100.5).empty());
  EXPECT_EQ(offered, (std::vector<Integer>{silenced.StoreId()}));
  // The dismissal holds for the time 100.4 only. Check reads the event's current field, so the
  // change counts without another post.
  due.ReminderDate = 100.45;
  alerting = storage.Reminders().Check(100.5);
  ASSERT_EQ(alerting.size(), 1u) << "a moved reminder time falls due again";
  EXPECT_EQ(alerting[0].Event, &due);

  // While inactive, Check must not even call the handler, hence the test of the offered list as
  // well as the result.
  storage.Reminders().Active = false;
  offered.clear();
  EXPECT_TRUE(storage.Reminders().Check(100.5).empty());
  EXPECT_TRUE(offered.empty());

  storage.Reminders().Active = true;
  TSchedulerEvent* opened = nullptr;
  storage.Reminders().OnOpenEvent = [&](TSchedulerDBStorage&, TSchedulerEvent& e) { opened = &e; };
  storage.Reminders().OpenEvent(unset);
  EXPECT_EQ(opened, &unset);
}

TEST(SchedulerReminders, AHandlerThatDeletesItsEventDropsTheReminder) {
  TSchedulerDBStorage storage;
  for (int i = 0; i < 2; ++i) {
    TSchedulerEvent& e = storage.CreateEvent();
    e.StartDate = 1;
    e.ReminderOn = true;
    storage.PostEvent(e);
  }
  // After the loop r.Event points to a deleted event, so the handler must not use it. Check has to
  // survive losing events during its own walk and must not return a reminder for one of them.
  storage.Reminders().OnAlertReminder = [&](TSchedulerDBStorage& s, TSchedulerReminder& r, bool&) {
    // Deletes the other event too: it is then not offered.
    while (s.EventCount() > 0) s.DeleteEvent(s.Events(0));
    (void)r;
  };
  EXPECT_TRUE(storage.Reminders().Check(2).empty());
}

// ---- a random run against a plain model ----------------------------------------------

struct TModelEvent {
  WideString Subject;
  TDateTime Start = 0;
  Integer RecId = -1;
  bool operator==(const TModelEvent&) const = default;
};

TEST(SchedulerDBStorageModel, RandomOperationsMatchAPlainModel) {
  const unsigned seed = EnvNumber("VX_SCHEDULER_STORE_FUZZ_SEED", 6911);
  const unsigned steps = EnvNumber("VX_SCHEDULER_STORE_FUZZ_STEPS", 3000);
  std::mt19937 random(seed);
  // Takes the remainder directly because the standard fixes the output of mt19937 but not that of
  // its distributions, so a seed repeats the same run on each library. n must not be zero; the
  // cases below test for empty lists first.
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };

  TSchedulerDBStorage storage;
  // The model: posted events by identity in posting order, created ones, the
  // notifications expected, the bracket depth and whether a change waits.
  std::vector<std::pair<Integer, TModelEvent>> posted;
  std::vector<Integer> created;
  std::vector<std::string> expected, told;
  int depth = 0;
  bool pending = false;
  Integer nextId = 1;
  storage.OnEventInserted = [&](TSchedulerDBStorage&, TSchedulerEvent& e, bool&) {
    told.push_back("i" + std::to_string(e.StoreId()));
  };
  storage.OnEventModified = [&](TSchedulerDBStorage&, TSchedulerEvent& e, bool&) {
    told.push_back("m" + std::to_string(e.StoreId()));
  };
  storage.OnEventDeleted = [&](TSchedulerDBStorage&, TSchedulerEvent& e, bool&) {
    told.push_back("d" + std::to_string(e.StoreId()) + "/" + std::to_string(e.RecId));
  };
  storage.OnChanged = [&](TSchedulerDBStorage&) { told.push_back("c"); };
  // Mirrors the bracket rule: a change inside a bracket only marks that one is waiting. It is
  // called before the specific line is expected, since the store tells "changed" first.
  auto changed = [&] {
    if (depth > 0)
      pending = true;
    else
      expected.push_back("c");
  };
  // Created events are reachable only through the references the test keeps.
  std::map<Integer, TSchedulerEvent*> createdRefs;

  for (unsigned step = 0; step < steps; ++step) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step));
    switch (pick(9)) {
      case 0: {  // create
        TSchedulerEvent& e = storage.CreateEvent();
        ASSERT_EQ(e.StoreId(), nextId);
        created.push_back(nextId);
        createdRefs[nextId] = &e;
        ++nextId;
        break;
      }
      case 1: {  // post a created one
        if (created.empty()) break;
        const size_t at = static_cast<size_t>(pick(static_cast<int>(created.size())));
        const Integer id = created[at];
        TSchedulerEvent& e = *createdRefs[id];
        e.Subject = u"s" + WideString(1, static_cast<char16_t>(u'a' + pick(26)));
        e.StartDate = pick(100);
        e.RecId = pick(50);
        // Copies the values into the model before the post, so a store that altered them would
        // differ from it. Erasing the entries below drops only the identity and the pointer; e
        // still refers to the store's object.
        posted.push_back({id, {e.Subject, e.StartDate, e.RecId}});
        created.erase(created.begin() + static_cast<std::ptrdiff_t>(at));
        createdRefs.erase(id);
        storage.PostEvent(e);
        changed();
        expected.push_back("i" + std::to_string(id));
        break;
      }
      case 2: {  // change and post a stored one
        if (posted.empty()) break;
        auto& entry = posted[static_cast<size_t>(pick(static_cast<int>(posted.size())))];
        TSchedulerEvent* e = storage.FindEvent(entry.first);
        ASSERT_NE(e, nullptr);
        e->StartDate = pick(100);
        // The entry is updated where it stands: posting a stored event again must not change its
        // place in the order.
        entry.second.Start = e->StartDate;
        storage.PostEvent(*e);
        changed();
        expected.push_back("m" + std::to_string(entry.first));
        break;
      }
      case 3: {  // delete
        if (posted.empty()) break;
        const size_t at = static_cast<size_t>(pick(static_cast<int>(posted.size())));
        // A copy, because the erase that follows would leave a reference pointing at another entry
        // or past the end.
        const auto entry = posted[at];
        posted.erase(posted.begin() + static_cast<std::ptrdiff_t>(at));
        storage.DeleteEvent(*storage.FindEvent(entry.first));
        changed();
        expected.push_back("d" + std::to_string(entry.first) + "/" + std::to_string(entry.second.RecId));
        break;
      }
      case 4: {  // remove quietly
        if (posted.empty()) break;
        const size_t at = static_cast<size_t>(pick(static_cast<int>(posted.size())));
        posted.erase(posted.begin() + static_cast<std::ptrdiff_t>(at));
        // The same position serves both sides, as the model keeps posting order. A removal by
        // position tells "changed" but no deletion.
        storage.RemoveEvent(static_cast<Integer>(at));
        changed();
        break;
      }
      case 5: {  // cancel a created one
        if (created.empty()) break;
        const size_t at = static_cast<size_t>(pick(static_cast<int>(created.size())));
        storage.CancelEvent(*createdRefs[created[at]]);
        createdRefs.erase(created[at]);
        created.erase(created.begin() + static_cast<std::ptrdiff_t>(at));
        break;
      }
      case 6:
        // Clears in about one of 180 steps (1/9 times 1/20), so the store has time to fill between
        // them.
        if (pick(20) != 0) break;
        // Must be decided before the model is emptied. Clearing tells a change even when only
        // unposted events exist, but nothing when there are none at all. Neither the bracket depth
        // nor the next identity is reset.
        if (!posted.empty() || !created.empty()) changed();
        posted.clear();
        created.clear();
        createdRefs.clear();
        storage.Clear();
        break;
      case 7:
        if (depth < 3) {
          ++depth;
          storage.BeginUpdate();
        }
        break;
      case 8:
        if (depth > 0) {
          --depth;
          storage.EndUpdate();
          // Only the outermost end tells the waiting change, and only once however many were made
          // inside.
          if (depth == 0 && pending) {
            pending = false;
            expected.push_back("c");
          }
        }
        break;
    }
    // Compares the whole history after each step, skipped ones included, and stops at the first
    // difference, so the traced seed and step name the operation that caused it.
    ASSERT_EQ(told, expected);
    ASSERT_EQ(storage.EventCount(), static_cast<Integer>(posted.size()));
    for (size_t i = 0; i < posted.size(); ++i) {
      const TSchedulerEvent& e = storage.Events(static_cast<Integer>(i));
      ASSERT_EQ(e.StoreId(), posted[i].first);
      ASSERT_TRUE(e.Posted());
      ASSERT_EQ((TModelEvent{e.Subject, e.StartDate, e.RecId}), posted[i].second);
    }
  }
}

}  // namespace
