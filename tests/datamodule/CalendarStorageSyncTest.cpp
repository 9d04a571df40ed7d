// The calendar store kept in step with DayViewEvents and TaskEvents: the
// load, the three notifications, the reminder filter, opening a reminded
// item, the calendar users' names and pictures, the two calendar commands,
// and a random run of store changes against the table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "CalendarTestSupport.h"
#include "DataModuleTestSupport.h"
#include "datamodule/FullTextIndex.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "platform/db/Params.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/scheduler/SchedulerDBStorage.h"
#include "platform/vcl/ActnList.h"

namespace {

// Date-times come back from the engine to the millisecond.
constexpr double OneMillisecond = 1.0 / (24 * 60 * 60 * 1000);

// A clock that moves only when a test sets Time. The time stamps written to the rows and passed to
// the hooks can then be compared with a known value.
class TSyncClock : public TReminderClock {
public:
  TDateTime Now() override { return Time; }
  TDateTime Time = 0;
};

// A Monday, which matters for the weekday series at the end: SyncDay + 1 is Tuesday and SyncDay +
// 5 and + 6 are the weekend.
const TDateTime SyncDay = EncodeDate(2026, 3, 2);
TDateTime SyncAt(Integer Hour, Integer Minute) { return SyncDay + EncodeTime(Hour, Minute, 0, 0); }

// A pattern of every field set (the bytes of struct.pack('<iiBdBiBdiBi',
// 7, 15, 2, 46101.75, 42, 3, 2, 45658.5, 4, 0, 46000)).
const AnsiString StoredPattern(
    "\x07\x00\x00\x00\x0f\x00\x00\x00\x02\x00\x00\x00\x00\xb8\x82\xe6\x40\x2a\x03\x00\x00\x00\x02\x00\x00\x00\x00"
    "\x50\x4b\xe6\x40\x04\x00\x00\x00\x00\xb0\xb3\x00\x00",
    40);

// Characters well beyond any 8-bit code page.
const WideString WideText = u"Zo\u00eb \u2013 \u2713 \u65e5\u672c \U0001F600";

// Runs the data module on a fresh copy of the template with its surroundings replaced by
// recorders: the clock is fixed, the windows log their calls, and the hooks for time stamps and
// full-text index append to Log. A test changes the store and then checks three things: the table,
// Log, and the event itself.
class CalendarSyncTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (DefaultsTemplate().empty()) GTEST_SKIP() << "the build made no template of new databases";
    under.ConnectWithoutActivation(under.CopyOfTemplate("calendar.vxm"));
    under.SignInAsAdministrator();
    Clock.Time = SyncAt(10, 15);
    Dm().ReminderClock = &Clock;
    Dm().LinkServices = &Links;
    Dm().CalendarWindows = &Windows;
    // The stamp is compared exactly with the clock, so the log line ends in "now" only if the data
    // module took its time from ReminderClock.
    Dm().Hooks.MarkTableChanged = [this](const AnsiString& Table, TDateTime When) {
      Log.push_back("changed " + Table + (When == Clock.Time ? " now" : " other"));
    };
    Dm().Hooks.IndexRecordText = [this](const AnsiString& Table, Integer Id, bool Existing) {
      Log.push_back("index " + Table + " " + std::to_string(Id) + (Existing ? " existing" : " new"));
    };
    Dm().Hooks.DeleteRecordPostings = [this](const AnsiString& Table, Integer Id) {
      Log.push_back("postings " + Table + " " + std::to_string(Id));
    };
  }
  void TearDown() override {
    // The members are destroyed in reverse order, so Links and Windows are gone before the data
    // module in "under". Clearing the pointers keeps it from reaching them during its own
    // destruction.
    Dm().LinkServices = nullptr;
    Dm().CalendarWindows = nullptr;
    Disconnect(Dm());
  }

  Tdm& Dm() { return under.Dm; }
  TSchedulerDBStorage& Store() { return Dm().SchedulerDBStorage(); }

  // A DayViewEvents row as an older save left it.
  Integer AddStoredEvent(const WideString& Subject, const AnsiString& Pattern, Integer Options) {
    // Writes the row through the table and not through the store, so no notification runs and
    // nothing is logged. Nearly every column gets a value of its own, which makes two swapped
    // fields visible after a load.
    TPlixDBTable& rows = Dm().Table("DayViewEvents");
    rows.Append();
    rows.SetWideString("Subject", Subject);
    rows.SetWideString("Location", u"Room 4");
    rows.SetWideMemo("Notes", WideText);
    rows.SetDateTime("StartDate", SyncAt(9, 0));
    rows.SetDateTime("EndDate", SyncAt(9, 30));
    rows.SetInteger("EventType", 1);
    rows.SetInteger("State", 3);
    rows.SetWideString("ResourceID", u"ANN");
    rows.SetFloat("BackColor", 0x00FF8040);
    rows.SetDateTime("ReminderDate", SyncAt(8, 45));
    rows.SetInteger("AlarmLeadIndex", 15);
    // The options are bits: 1 is a whole-day event, 2 enabled, 4 reminder on. So 7 sets the three,
    // 2 only enabled and 4 only the reminder.
    rows.SetInteger("Options", Options);
    rows.SetInteger("ParentID", 5);
    rows.SetInteger("RecurrenceIdNum", 6);
    // The pattern is binary and contains zero bytes, so it is written with its length and not as
    // text. An empty Pattern leaves the column unset.
    if (!Pattern.empty()) WriteBlobBytes(rows, "RecurrenceInfo", Pattern);
    rows.SetInteger("GenericType", 11);
    rows.SetInteger("GenericCategory", 12);
    rows.SetWideString("Contact", u"Bob " + WideText);
    rows.SetInteger("FontColor", 0x123456);
    rows.SetWideString("FontStyle", u"BI");
    rows.SetDateTime("CreatedOn", SyncAt(7, 0));
    rows.SetInteger("flag1", 9);
    rows.SetWideString("AlarmFileName", u"/sounds/\u00e9t\u00e9 \u2713.wav");
    rows.SetWideMemo("Attachments", u"/docs/\u65e5.txt");
    rows.SetWideString("EventID", u"OLD-GUID");
    rows.Post();
    return static_cast<Integer>(rows.GetLastAutoInc("id"));
  }
  Integer RowCount(const char* Table) {
    // Counts with a query of its own, so the position of the shared table object, which tests use
    // after Locate, is not moved.
    TPlixDBQuery query(&Dm().VxOrg());
    query.SetDatabaseName(Dm().VxOrg().DatabaseName());
    query.GetSQL().SetText(AnsiToWide(std::string("SELECT COUNT(*) AS N FROM ") + Table + ";"));
    query.Open();
    return query.GetInteger("N");
  }
  // A new event as the event editor posts it.
  TSchedulerEvent& NewEvent(Integer RecType, const WideString& Subject) {
    // The event is created but not yet posted. The caller can fill in further fields first, and
    // the notification then sees them together when PostEvent is called.
    TSchedulerEvent& e = Store().CreateEvent();
    e.RecType = RecType;
    e.Subject = Subject;
    e.StartDate = SyncAt(14, 0);
    e.EndDate = SyncAt(15, 0);
    return e;
  }
  AnsiString LogFileText() {
    // Opened in binary so that the line ends stay as written. If there is no log file the stream
    // reads nothing and the result is empty.
    std::ifstream in(under.Folder / "vxDataBase.log", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  TDataModuleUnderTest under;
  TSyncClock Clock;
  THomeOnlyLinkServices Links;
  TRecordingCalendarWindows Windows;
  // Calls of the three hooks in the order they came, so a test can check the sequence too. Clear
  // it just before the step under test.
  std::vector<std::string> Log;
};

// Three rows differ in the length of their recurrence pattern and in their options. The first is
// compared field by field, the other two check the option bits and what happens to a pattern of
// the wrong length.
TEST_F(CalendarSyncTest, TheLoadFillsEveryFieldAndWritesNothing) {
  const Integer full = AddStoredEvent(u"Full", StoredPattern, 7);
  AddStoredEvent(u"Short", StoredPattern.substr(0, 39), 2);
  AddStoredEvent(u"Long", StoredPattern + "x", 4);
  // An event that is only in the store. The final count of 3 proves that the load empties the
  // store before it fills it.
  TSchedulerEvent& stale = Store().CreateEvent();
  Store().PostEvent(stale);
  Log.clear();
  Clock.Time = SyncAt(11, 0);
  // Set to 0 so that the equality below can only come from the load itself.
  Dm().CalendarLoadTime = 0;

  Dm().LoadCalendarEvents();
  EXPECT_EQ(Dm().CalendarLoadTime, Clock.Time);
  EXPECT_FALSE(Dm().CalendarLoading);
  EXPECT_FALSE(Store().IsUpdating());
  EXPECT_TRUE(Log.empty()) << "the load writes nothing";
  EXPECT_EQ(RowCount("DayViewEvents"), 3);
  ASSERT_EQ(Store().EventCount(), 3) << "the store was emptied first";
  const TSchedulerEvent& e = Store().Events(0);
  EXPECT_EQ(e.RecId, full);
  EXPECT_EQ(e.RecType, CalendarEventKind);
  EXPECT_EQ(e.Subject, u"Full");
  EXPECT_EQ(e.Location, u"Room 4");
  EXPECT_EQ(e.Notes, WideText);
  EXPECT_NEAR(e.StartDate, SyncAt(9, 0), OneMillisecond);
  EXPECT_NEAR(e.EndDate, SyncAt(9, 30), OneMillisecond);
  EXPECT_EQ(e.EventType, 1);
  EXPECT_EQ(e.State, 3);
  EXPECT_EQ(e.ResourceID, u"ANN");
  EXPECT_EQ(e.BackColor, 0x00FF8040);
  EXPECT_NEAR(e.ReminderDate, SyncAt(8, 45), OneMillisecond);
  EXPECT_EQ(e.ReminderLeadMinutes, 15);
  EXPECT_TRUE(e.AllDay);
  EXPECT_TRUE(e.Enabled);
  EXPECT_TRUE(e.ReminderOn);
  EXPECT_EQ(e.ParentID, 5);
  EXPECT_EQ(e.OccurrenceIndex, 6);
  // Saving the loaded pattern must give back the same 40 bytes, which covers its fields in one
  // comparison.
  EXPECT_EQ(e.Recurrence.SaveToText(), StoredPattern);
  EXPECT_EQ(e.Recurrence.ReminderDay, 46000);
  EXPECT_EQ(e.GenericType, 11);
  EXPECT_EQ(e.GenericCategory, 12);
  EXPECT_EQ(e.Contact, u"Bob " + WideText);
  EXPECT_EQ(e.FontColor, 0x123456);
  EXPECT_EQ(e.FontStyle, u"BI");
  EXPECT_NEAR(e.CreatedOn, SyncAt(7, 0), OneMillisecond);
  EXPECT_EQ(e.flag1, 9);
  EXPECT_EQ(e.AlarmFileName, u"/sounds/\u00e9t\u00e9 \u2713.wav");
  EXPECT_EQ(e.Attachments, u"/docs/\u65e5.txt");
  EXPECT_TRUE(e.EventID.empty()) << "the GUID is never loaded";
  // The options bits one by one.
  EXPECT_FALSE(Store().Events(1).AllDay);
  EXPECT_TRUE(Store().Events(1).Enabled);
  EXPECT_FALSE(Store().Events(1).ReminderOn);
  EXPECT_FALSE(Store().Events(2).Enabled);
  EXPECT_TRUE(Store().Events(2).ReminderOn);
  // 39 and 41 bytes load the default pattern, which saves as 40 bytes.
  for (Integer i : {1, 2}) {
    TSchedulerEvent& odd = Store().Events(i);
    EXPECT_EQ(odd.Recurrence, TSchedulerRecurrenceInfo()) << i;
    // A pattern of 39 or 41 bytes is not read in part. The event gets the default, and posting it
    // replaces the odd bytes in the table by the default's 40.
    Store().PostEvent(odd);
    TPlixDBTable& rows = Dm().Table("DayViewEvents");
    ASSERT_TRUE(rows.Locate("id", Variant(odd.RecId), {}));
    EXPECT_EQ(ReadBlobBytes(rows, "RecurrenceInfo"), TSchedulerRecurrenceInfo().SaveToText()) << i;
  }
}

// Six rows and a limit of 5 load e0 to e4. The two later loads must return before they touch the
// store, so the five events have to stay.
TEST_F(CalendarSyncTest, TheLoadStopsAtItsLimitAndWaitsForOtherLoaders) {
  for (int i = 0; i < 6; ++i) AddStoredEvent(u"e" + WideString(1, static_cast<char16_t>(u'0' + i)), {}, 2);
  Dm().CalendarEventLimit = 5;
  Dm().LoadCalendarEvents();
  ASSERT_EQ(Store().EventCount(), 5);
  EXPECT_EQ(Store().Events(4).Subject, u"e4");

  Dm().CalendarLoading = true;
  // Raised so that the limit cannot be what holds the count at 5: a load that did run would now
  // show six events.
  Dm().CalendarEventLimit = 10;
  Dm().LoadCalendarEvents();
  EXPECT_EQ(Store().EventCount(), 5) << "another loader runs";
  Dm().CalendarLoading = false;
  // Without a connection the load leaves the store as it is and does not empty it.
  Disconnect(Dm());
  Dm().LoadCalendarEvents();
  EXPECT_EQ(Store().EventCount(), 5) << "no connection";
}

TEST(CalendarSyncRepair, AFailingOpenAsksForTheRepairAndLeavesTheStoreEmpty) {
  TDataModuleUnderTest under;
  // Only the Folders table is created, so opening DayViewEvents fails and the load takes its error
  // path.
  ConnectWithTables(under.Dm, under.Folder / "norows.vxm", {"Folders"});
  under.SignInAsAdministrator();
  TSchedulerDBStorage& store = under.Dm.SchedulerDBStorage();
  store.PostEvent(store.CreateEvent());
  // The answer is laid ready because the load asks a question in the middle of its run.
  under.Dialogs.Answers = {mrThirdButton};
  under.Dm.LoadCalendarEvents();
  EXPECT_EQ(store.EventCount(), 0);
  // The flag and the update lock must be released after a failure as well. A flag left set would
  // block every later load and silence the store's notifications.
  EXPECT_FALSE(under.Dm.CalendarLoading);
  EXPECT_FALSE(store.IsUpdating());
  ASSERT_EQ(under.Dialogs.Questions.size(), 1u);
  // Searching backwards from position 0 can only match at the start, so this tests the beginning
  // of the text and leaves the rest open.
  EXPECT_EQ(UTF8Encode(under.Dialogs.Questions[0].Text).rfind("It appears your database requires a repair", 0), 0u);
  Disconnect(under.Dm);
}

// Posting fills the event as well as the table: the row's id, a new GUID and the current event id
// come back from the one call. The rest of the test covers the posts that must write no row.
TEST_F(CalendarSyncTest, AnInsertedEventBecomesARowAndTheCurrentEvent) {
  TSchedulerEvent& e = NewEvent(CalendarEventKind, u"Dentist " + WideText);
  e.Notes = WideText;
  e.AllDay = true;
  e.ReminderOn = true;
  e.Recurrence = TSchedulerRecurrenceInfo();
  e.Recurrence.LoadFromText(StoredPattern);
  e.AlarmFileName = u"\u2713.wav";
  // The recorder reads the current event through this pointer, so it sees the id that the
  // insertion sets.
  Links.CalendarEventId = &Dm().CurrentEventId;
  Store().PostEvent(e);

  ASSERT_GT(e.RecId, 0);
  EXPECT_EQ(e.RecType, CalendarEventKind);
  // 36 characters is a GUID with its hyphens and without braces.
  EXPECT_EQ(e.EventID.size(), 36u);
  EXPECT_EQ(Dm().CurrentEventId, e.RecId);
  EXPECT_EQ(Links.CurrentCalendarEventId(), e.RecId);
  TPlixDBTable& rows = Dm().Table("DayViewEvents");
  ASSERT_TRUE(rows.Locate("id", Variant(e.RecId), {}));
  EXPECT_EQ(rows.GetWideString("EventID"), e.EventID);
  EXPECT_EQ(rows.GetWideString("Subject"), e.Subject);
  EXPECT_EQ(rows.GetWideMemo("Notes"), WideText);
  EXPECT_EQ(rows.GetWideString("AlarmFileName"), u"\u2713.wav");
  EXPECT_NEAR(rows.GetDateTime("CreatedOn"), Clock.Time, OneMillisecond);
  EXPECT_NEAR(rows.GetDateTime("LastModificationTime"), Clock.Time, OneMillisecond);
  EXPECT_EQ(rows.GetDateTime("LastIndexTime"), 0);
  // 1 + 2 + 4: whole day and reminder were set above, and enabled is the state in which a new
  // event is created.
  EXPECT_EQ(rows.GetInteger("Options"), 7);
  EXPECT_NEAR(rows.GetDateTime("ReminderDate"), e.StartDate, OneMillisecond) << "an unset reminder reads as the start";
  EXPECT_EQ(ReadBlobBytes(rows, "RecurrenceInfo"), StoredPattern);
  // The table is stamped before the record is indexed, and the index is told that the row is new.
  EXPECT_EQ(Log, (std::vector<std::string>{"changed DayViewEvents now",
                                           "index DayViewEvents " + std::to_string(e.RecId) + " new"}));

  Log.clear();
  // With mode 0 the table is still stamped as changed, but the record's text is not indexed.
  Dm().Settings.IndexBuildMode = 0;
  Store().PostEvent(NewEvent(CalendarEventKind, u"Unindexed"));
  EXPECT_EQ(Log, (std::vector<std::string>{"changed DayViewEvents now"}));

  // Events of every other kind write nothing.
  Log.clear();
  // Kinds -1 and 0 are included to show that only CalendarEventKind leads to a row, not just the
  // absence of a known overlay. The RecId stays at -1 as the sign that nothing was stored.
  for (Integer kind : {-1, 0, ContactDateKind, TaskEventKind, JournalEntryKind, FinanceTransactionKind}) {
    TSchedulerEvent& other = NewEvent(kind, u"overlay");
    Store().PostEvent(other);
    EXPECT_EQ(other.RecId, -1) << kind;
  }
  EXPECT_EQ(RowCount("DayViewEvents"), 2);
  EXPECT_TRUE(Log.empty());
  // Nor does anything posted while a loader fills the store.
  Dm().CalendarLoading = true;
  // Without this rule a load would insert the events it has just read a second time.
  Store().PostEvent(NewEvent(CalendarEventKind, u"loading"));
  Dm().CalendarLoading = false;
  EXPECT_EQ(RowCount("DayViewEvents"), 2);
}

// A change is written to the row with the event's RecId. If there is no such row the change is
// dropped, without an insertion, a stamp or an index call.
TEST_F(CalendarSyncTest, ModifiedEventsUpdateTheirRowAndGoneRowsStayGone) {
  const Integer id = AddStoredEvent(u"Before", StoredPattern, 2);
  Dm().LoadCalendarEvents();
  TSchedulerEvent& e = Store().Events(0);
  e.Subject = u"After " + WideText;
  e.Notes = u"new notes";
  e.StartDate = SyncAt(16, 0);
  e.ReminderOn = true;
  // The clock moves on so that the modification time differs from the creation time of 7:00, which
  // has to survive the update.
  Clock.Time = SyncAt(12, 0);
  Log.clear();
  Store().PostEvent(e);
  TPlixDBTable& rows = Dm().Table("DayViewEvents");
  ASSERT_TRUE(rows.Locate("id", Variant(id), {}));
  EXPECT_EQ(rows.GetWideString("Subject"), e.Subject);
  EXPECT_EQ(rows.GetWideMemo("Notes"), u"new notes");
  EXPECT_NEAR(rows.GetDateTime("StartDate"), SyncAt(16, 0), OneMillisecond);
  // The row held 2, enabled, and the reminder adds 4.
  EXPECT_EQ(rows.GetInteger("Options"), 6);
  // The load does not read the GUID, so the event in memory has an empty one. An update that wrote
  // the column would erase the stored value.
  EXPECT_EQ(rows.GetWideString("EventID"), u"OLD-GUID");
  EXPECT_NEAR(rows.GetDateTime("CreatedOn"), SyncAt(7, 0), OneMillisecond);
  EXPECT_NEAR(rows.GetDateTime("LastModificationTime"), Clock.Time, OneMillisecond);
  EXPECT_EQ(Log, (std::vector<std::string>{"changed DayViewEvents now",
                                           "index DayViewEvents " + std::to_string(id) + " existing"}));

  // The row deleted behind the store's back is not made again.
  ASSERT_TRUE(rows.LocateAndDelete("id", Variant(id), {}));
  Log.clear();
  Store().PostEvent(e);
  EXPECT_EQ(RowCount("DayViewEvents"), 0);
  EXPECT_TRUE(Log.empty());
  // A new event not yet stored has no row to change.
  e.RecId = -1;
  Store().PostEvent(e);
  EXPECT_EQ(RowCount("DayViewEvents"), 0);
}

// Tasks appear on the calendar as overlay events, but moving one there must reach its row. Only
// the start, the due date and the resource are written, so edits to the subject in the store stay
// out of the table.
TEST_F(CalendarSyncTest, AMovedTaskWritesOnlyItsDatesAndResource) {
  TPlixDBTable& tasks = Dm().Table("TaskEvents");
  tasks.Append();
  tasks.SetWideString("Subject", u"Task");
  tasks.SetDateTime("StartDate", SyncAt(8, 0));
  tasks.SetDateTime("DueDate", SyncAt(18, 0));
  tasks.SetWideString("ResourceID", u"ANN");
  // A time that no other step uses. It must still be there at the end, which shows that moving a
  // task does not mark it as modified.
  tasks.SetDateTime("LastModificationTime", SyncAt(1, 0));
  tasks.Post();
  const Integer id = static_cast<Integer>(tasks.GetLastAutoInc("id"));
  struct TCase {
    TDateTime Start, End;
    TDateTime StoredStart, StoredDue;
  };
  // A date of 1.0 or less is stored as 0, no date: 1.0 and 0.5 both become 0, and so does -3,
  // while 1.0001 is kept. This matches the overlay, where a task without a due date ends at 1.0.
  const TCase cases[] = {{SyncAt(9, 0), SyncAt(17, 0), SyncAt(9, 0), SyncAt(17, 0)},
                         {1.0, 0.5, 0, 0},
                         {1.0001, -3, 1.0001, 0}};
  TSchedulerEvent& e = NewEvent(TaskEventKind, u"Renamed on the calendar");
  // The id is set before the first post, because a task event is not given one by the store. This
  // first post only adds the event; the posts in the loop are the changes.
  e.RecId = id;
  Store().PostEvent(e);
  for (const TCase& c : cases) {
    e.StartDate = c.Start;
    e.EndDate = c.End;
    e.ResourceID = u"BOB";
    Log.clear();
    Store().PostEvent(e);
    ASSERT_TRUE(tasks.Locate("id", Variant(id), {}));
    EXPECT_NEAR(tasks.GetDateTime("StartDate"), c.StoredStart, OneMillisecond);
    EXPECT_NEAR(tasks.GetDateTime("DueDate"), c.StoredDue, OneMillisecond);
    EXPECT_EQ(tasks.GetWideString("ResourceID"), u"BOB");
    EXPECT_EQ(tasks.GetWideString("Subject"), u"Task");
    EXPECT_NEAR(tasks.GetDateTime("LastModificationTime"), SyncAt(1, 0), OneMillisecond);
    EXPECT_TRUE(Log.empty()) << "the task is neither stamped nor indexed";
  }
}

// A link is found by kind and id together at either end, since ids of different tables can be
// equal. Of the five links the event owns two and the task one; the counts below fall from 5 to 3
// and then to 2.
TEST_F(CalendarSyncTest, DeletingAnEventOrTaskTakesItsLinksAlong) {
  const Integer eventId = AddStoredEvent(u"Gone", {}, 2);
  const Integer keptId = AddStoredEvent(u"Kept", {}, 2);
  TPlixDBTable& tasks = Dm().Table("TaskEvents");
  tasks.Append();
  tasks.SetWideString("Subject", u"Task");
  tasks.Post();
  const Integer taskId = static_cast<Integer>(tasks.GetLastAutoInc("id"));
  // Links naming the event from either end, a link of another kind with the
  // same id, and links of the task and of the kept event.
  for (auto [from, fromKind, to, toKind] :
       std::vector<std::tuple<Integer, Integer, Integer, Integer>>{{eventId, 3000, 7, 2000},
                                                                   {8, 1000, eventId, 3000},
                                                                   {eventId, 1000, 9, 2000},
                                                                   {taskId, 4000, 10, 2000},
                                                                   {keptId, 3000, eventId, 2000}})
    ASSERT_TRUE(Dm().AddLink(fromKind, from, toKind, to));
  Dm().LoadCalendarEvents();
  ASSERT_EQ(Store().EventCount(), 2);
  Log.clear();
  // The events are loaded in the order of the rows, so index 0 is "Gone".
  Store().DeleteEvent(Store().Events(0));
  EXPECT_EQ(RowCount("DayViewEvents"), 1);
  // Two links go, one from the event and one to it. The link from kind 1000 with the same id
  // stays, and so does the one from the kept event, which names the id as kind 2000.
  EXPECT_EQ(RowCount("Links"), 3);
  EXPECT_EQ(Log, (std::vector<std::string>{"changed DayViewEvents now",
                                           "postings DayViewEvents " + std::to_string(eventId)}));
  const AnsiString log = LogFileText();
  const AnsiString line = "\tdeleted DBID " + std::to_string(eventId) + "\n";
  // A log line starts with 24 characters of date and time; the tab, the text and the line end
  // follow. Any second entry would make the size differ.
  ASSERT_EQ(log.size(), 24u + line.size()) << log;
  EXPECT_EQ(log.substr(24), line);
  // The log is dated by the real clock and not by the fixed one, so the day is compared with
  // Now().
  EXPECT_EQ(log.substr(0, 12), FormatDateTime("yyyy-mm-dd, ", Now()));

  TSchedulerEvent& task = NewEvent(TaskEventKind, u"Task");
  task.RecId = taskId;
  Store().PostEvent(task);
  Log.clear();
  Store().DeleteEvent(task);
  EXPECT_EQ(RowCount("TaskEvents"), 0);
  EXPECT_EQ(RowCount("Links"), 2);
  EXPECT_EQ(Log, (std::vector<std::string>{"changed TaskEvents now", "postings TaskEvents " + std::to_string(taskId)}));
  EXPECT_EQ(LogFileText(), log) << "only calendar events are logged";

  // The overlays of other kinds, and a row already gone, change nothing.
  Log.clear();
  for (Integer kind : {ContactDateKind, JournalEntryKind, FinanceTransactionKind, CalendarEventKind}) {
    TSchedulerEvent& other = NewEvent(kind, u"x");
    Dm().CalendarLoading = true;
    Store().PostEvent(other);
    Dm().CalendarLoading = false;
    // The overlay events carry the id of the calendar row that is still there. If the kind were
    // ignored, that row or its link would be deleted and the counts would drop.
    other.RecId = kind == CalendarEventKind ? eventId : keptId;
    Store().DeleteEvent(other);
  }
  EXPECT_EQ(RowCount("DayViewEvents"), 1);
  EXPECT_EQ(RowCount("Links"), 2);
  EXPECT_TRUE(Log.empty());
  EXPECT_EQ(LogFileText(), log);
}

// An event alerts when its reminder's hour and minute equal the clock's, the user may see it, and
// it is not too old for the setting on ignored days. Each case changes one of these and expects
// one alert or none.
TEST_F(CalendarSyncTest, RemindersAlertTheirOwnersAtTheirMinute) {
  TSignInState& s = Dm().SignInState();
  struct TCase {
    const char* Name;
    const char16_t* UserKey;
    const char16_t* Links;
    const char16_t* EventKey;
    Integer ReminderMinute;  // of 10 o'clock; now is 10:15
    TDateTime Start;
    bool IgnoreDays;
    Integer IgnoreCount;
    bool Alerts;
  };
  const TDateTime today = SyncAt(11, 0), yesterday = SyncAt(11, 0) - 1;
  // The time-block links are keys between bars, so BOB is found in |CAROL|BOB|. The count of
  // ignored days reaches back by its size: 1 holds back even today's event, 2 lets today's through
  // but not yesterday's, and 3 lets yesterday's through.
  const TCase cases[] = {
      {"administrator, another's event", u"Administrator", u"", u"BOB", 15, today, false, 0, true},
      {"one minute early", u"Administrator", u"", u"BOB", 14, today, false, 0, false},
      {"one minute late", u"Administrator", u"", u"BOB", 16, today, false, 0, false},
      {"no key", u"ANN", u"", u"", 15, today, false, 0, true},
      {"own key", u"ANN", u"", u"ANN", 15, today, false, 0, true},
      {"inside the time-block links", u"ANN", u"|CAROL|BOB|", u"BOB", 15, today, false, 0, true},
      {"another's", u"ANN", u"|CAROL|", u"BOB", 15, today, false, 0, false},
      {"ignored days 1, today", u"ANN", u"", u"ANN", 15, today, true, 1, false},
      {"ignored days 2, today", u"ANN", u"", u"ANN", 15, today, true, 2, true},
      {"ignored days 2, yesterday", u"ANN", u"", u"ANN", 15, yesterday, true, 2, false},
      {"ignored days 3, yesterday", u"ANN", u"", u"ANN", 15, yesterday, true, 3, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Store().Clear();
    s.UserResourceKey = c.UserKey;
    s.UserTimeBlockLinks = c.Links;
    Dm().Settings.IgnoreNotifyDays = c.IgnoreDays;
    Dm().Settings.NotifyIgnoreDays = c.IgnoreCount;
    // An overlay kind is used because it writes no row, so the cases leave the database unchanged.
    TSchedulerEvent& e = NewEvent(ContactDateKind, u"r");
    e.ResourceID = c.EventKey;
    e.StartDate = c.Start;
    e.ReminderOn = true;
    // The date does not count, only the hour and the minute.
    e.ReminderDate = SyncAt(10, c.ReminderMinute) - 3;
    Store().PostEvent(e);
    EXPECT_EQ(Store().Reminders().Check(Clock.Time).size(), c.Alerts ? 1u : 0u);
  }
  // Never for nobody, nor without the calendar right. A reminder that fell
  // due stays in the list, so each check has an event of its own.
  s.UserResourceKey = u"Administrator";
  Dm().Settings.IgnoreNotifyDays = false;
  auto fresh = [&] {
    Store().Clear();
    TSchedulerEvent& e = NewEvent(ContactDateKind, u"r");
    e.ReminderOn = true;
    e.ReminderDate = SyncAt(10, 15);
    Store().PostEvent(e);
  };
  fresh();
  // Shows first that such an event does alert. Without this the empty results below would prove
  // nothing.
  ASSERT_EQ(Store().Reminders().Check(Clock.Time).size(), 1u);
  fresh();
  s.UserRights[RightAccessCalendar + 3] = 0;
  EXPECT_TRUE(Store().Reminders().Check(Clock.Time).empty());
  // Given back before the last check, so that only the missing sign-in can be the reason for its
  // silence.
  s.UserRights[RightAccessCalendar + 3] = 1;
  fresh();
  s.SignedIn = false;
  EXPECT_TRUE(Store().Reminders().Check(Clock.Time).empty());
}

// What opens depends on the kind: a contact date leads to the contact's editor, a calendar event
// to its day on the calendar, and the other three kinds to nothing.
TEST_F(CalendarSyncTest, OpeningARemindedItem) {
  TPlixDBTable& contacts = Dm().Table("Contacts");
  contacts.Append();
  contacts.SetWideString("FileAs", u"Smith, Ann");
  contacts.Post();
  const Integer contactId = static_cast<Integer>(contacts.GetLastAutoInc("id"));
  TSchedulerEvent& birthday = NewEvent(ContactDateKind, u"Birthday: Smith, Ann");
  // For a contact date RecId is the id of the contact, and it decides which record is opened.
  birthday.RecId = contactId;
  Store().PostEvent(birthday);
  Store().Reminders().OpenEvent(birthday);
  // The second call finds the editor open and brings it to the front, so a contact does not get
  // two editors.
  Store().Reminders().OpenEvent(birthday);
  EXPECT_EQ(Windows.Log, (std::vector<std::string>{"new editor " + std::to_string(contactId),
                                                   "raise editor " + std::to_string(contactId)}));
  Dm().SignInState().UserRights[35 + 3] = 0;
  Windows.Log.clear();
  Store().Reminders().OpenEvent(birthday);
  EXPECT_TRUE(Windows.Log.empty()) << "without the right to edit contacts";
  Dm().SignInState().UserRights[35 + 3] = 1;
  // A contact id that does not exist. No editor opens, and the user gets an error message instead.
  birthday.RecId = contactId + 100;
  Store().Reminders().OpenEvent(birthday);
  EXPECT_TRUE(Windows.Log.empty());
  EXPECT_EQ(under.Dialogs.Messages.back(),
            std::make_pair(TDataModuleMessage::Error,
                           WideString(u"Unable to edit this record because it no longer exists in the database.")));

  TSchedulerEvent& event = NewEvent(CalendarEventKind, u"Meeting");
  Store().PostEvent(event);
  // The ids the calendar window shows, with a foreign one first and the event twice. The search
  // must pass over 99 and stop at the first match, so "select" appears only once.
  Windows.Shown = {99, event.StoreId(), event.StoreId()};
  const Integer processed = under.Dialogs.Processed;
  Store().Reminders().OpenEvent(event);
  EXPECT_EQ(Dm().CurrentSection, 1);
  EXPECT_EQ(Windows.Log, (std::vector<std::string>{"date " + std::to_string(static_cast<long long>(SyncDay)),
                                                   "select " + std::to_string(event.StoreId()), "edit selected"}));
  EXPECT_EQ(under.Dialogs.Processed, processed + 1);
  Windows.Log.clear();
  // The event is not on display, so the calendar goes to its day but nothing is selected or
  // edited.
  Windows.Shown = {99};
  Store().Reminders().OpenEvent(event);
  EXPECT_EQ(Windows.Log, (std::vector<std::string>{"date " + std::to_string(static_cast<long long>(SyncDay))}));
  Windows.Log.clear();
  // Without a calendar window the call does nothing at all, not even the change of date.
  Windows.Exists = false;
  Store().Reminders().OpenEvent(event);
  EXPECT_TRUE(Windows.Log.empty());
  Windows.Exists = true;
  // The section is set to 0 first, so a change to 1, as for a calendar event, would show.
  for (Integer kind : {TaskEventKind, JournalEntryKind, FinanceTransactionKind}) {
    TSchedulerEvent& other = NewEvent(kind, u"x");
    other.RecId = 1;
    Dm().CurrentSection = 0;
    Store().Reminders().OpenEvent(other);
    EXPECT_EQ(Dm().CurrentSection, 0);
  }
  EXPECT_TRUE(Windows.Log.empty());
}

// The name and picture of a resource come from SchedulerResources by its id, and the name given to
// AddResource is not used. An id without a record shows as -?- with picture 1.
TEST_F(CalendarSyncTest, CalendarUsersAreNamedAndPicturedFromTheirRecords) {
  Dm().SchedulerResources = std::make_unique<std::vector<TdvResData>>();
  TdvResData ann;
  ann.ResourceID = u"ANN";
  ann.Caption = u"Ann Smith";
  ann.ImageIndex = 5;
  Dm().SchedulerResources->push_back(ann);
  Store().AddResource({u"ANN", u"stored name", true, 0});
  Store().AddResource({u"X", u"stored name", true, 0});
  EXPECT_EQ(Store().ResourceDisplayName(0), u"Ann Smith");
  EXPECT_EQ(Store().ResourceImageIndex(0), 5);
  EXPECT_EQ(Store().ResourceDisplayName(1), u"-?-");
  EXPECT_EQ(Store().ResourceImageIndex(1), 1);
  ASSERT_NE(Dm().SchedulerStorage, nullptr);
  // The second route to the name must give the same answer as the store itself.
  EXPECT_EQ(Dm().SchedulerStorage->DisplayName(1), u"-?-");
}

// Execute changes the setting; the picture, caption and hint follow only at the next Update. The
// reminders run exactly while do-not-disturb is off.
TEST_F(CalendarSyncTest, DoNotDisturbAndAutoRefreshFlipWhileAllowed) {
  Dm().Settings.DoNotDisturb = false;
  Store().Reminders().Active = true;
  Dm().actDoNotDisturb->Execute();
  EXPECT_TRUE(Dm().Settings.DoNotDisturb);
  EXPECT_FALSE(Store().Reminders().Active);
  EXPECT_FALSE(Dm().CalendarRemindersActive);
  // The next update shows the new state.
  Dm().actDoNotDisturb->Update();
  EXPECT_EQ(Dm().actDoNotDisturb->ImageIndex(), 43);
  EXPECT_EQ(UTF8Encode(Dm().actDoNotDisturb->Caption()), "Re-Enable Alarms and Events");
  // A marker text in place of the real caption. It survives the update because the state has not
  // changed since the last one, which proves that Update writes only after a change.
  Dm().actDoNotDisturb->SetCaption(u"shown");
  Dm().actDoNotDisturb->Update();
  EXPECT_EQ(UTF8Encode(Dm().actDoNotDisturb->Caption()), "shown") << "the state shown is the state set";
  Dm().actDoNotDisturb->Execute();
  EXPECT_FALSE(Dm().Settings.DoNotDisturb);
  EXPECT_TRUE(Store().Reminders().Active);
  Dm().actDoNotDisturb->Update();
  EXPECT_EQ(Dm().actDoNotDisturb->ImageIndex(), 41);
  EXPECT_EQ(UTF8Encode(Dm().actDoNotDisturb->Hint()), "Do Not Disturb - Reminder Alarms and Events are Enabled");

  // The starting state is read and not assumed, so the checks compare with it instead of with a
  // fixed value.
  const bool checked = Dm().actAutoRefreshCalendar->Checked();
  Dm().actAutoRefreshCalendar->Execute();
  EXPECT_NE(Dm().actAutoRefreshCalendar->Checked(), checked);
  EXPECT_TRUE(Dm().actAutoRefreshCalendar->Visible());

  // Without the calendar right the refresh command is off; signed out both.
  Dm().SignInState().UserRights[RightAccessCalendar + 3] = 0;
  Dm().actAutoRefreshCalendar->Execute();
  // Still the opposite of the starting state: the single flip above counts, and the call without
  // the right has not flipped it back.
  EXPECT_NE(Dm().actAutoRefreshCalendar->Checked(), checked);
  EXPECT_FALSE(Dm().actAutoRefreshCalendar->Enabled());
  EXPECT_FALSE(Dm().actAutoRefreshCalendar->Visible());
  Dm().actDoNotDisturb->Update();
  // This command needs only a signed-in user, so losing the calendar right leaves it on.
  EXPECT_TRUE(Dm().actDoNotDisturb->Enabled());
  Dm().SignInState().SignedIn = false;
  Dm().actDoNotDisturb->Execute();
  EXPECT_FALSE(Dm().Settings.DoNotDisturb);
  EXPECT_FALSE(Dm().actDoNotDisturb->Visible());
}

// ---- the store and the table in step, at random --------------------------------------

unsigned SyncEnvNumber(const char* Name, unsigned Default) {
  // An unset or empty variable gives the default. Text that is not a number reads as 0, which for
  // the steps means that the loop does not run.
  const char* text = std::getenv(Name);
  return text != nullptr && *text != '\0' ? static_cast<unsigned>(std::strtoul(text, nullptr, 10)) : Default;
}

// Applies random changes to the store and keeps a simple model of what each row should hold. After
// every step both the table and the store are compared with the model. A failure names seed and
// step, and the same seed repeats the run.
TEST_F(CalendarSyncTest, RandomStoreChangesKeepTheTableInStep) {
  const unsigned seed = SyncEnvNumber("VX_CALENDAR_SYNC_FUZZ_SEED", 69);
  const unsigned steps = SyncEnvNumber("VX_CALENDAR_SYNC_FUZZ_STEPS", 150);
  // This generator is defined exactly by the standard, and the remainder is taken by hand because
  // the library's distributions may differ between implementations. A seed thus gives the same
  // steps everywhere.
  std::mt19937 random(seed);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  Dm().Settings.IndexBuildMode = 0;
  // The model: what each stored row should hold, by id.
  std::map<Integer, std::pair<WideString, TDateTime>> model;
  // Collected afresh for every step, since a deletion or a load leaves earlier pointers to events
  // invalid. Contact dates are left out because they have no row.
  auto calendarEvents = [&] {
    std::vector<TSchedulerEvent*> events;
    for (Integer i = 0; i < Store().EventCount(); ++i)
      if (Store().Events(i).RecType == CalendarEventKind) events.push_back(&Store().Events(i));
    return events;
  };
  for (unsigned step = 0; step < steps; ++step) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step));
    const std::vector<TSchedulerEvent*> events = calendarEvents();
    const int action = pick(10);
    // Of ten draws 0 to 3 insert, 4 to 6 change, 7 and 8 delete, and 9 loads again. With no
    // calendar event in the store there is nothing to change or delete, so an insertion is made
    // whatever the draw.
    if (action < 4 || events.empty()) {
      // One insertion in four is a contact date. It does not enter the model, so a row written for
      // it would fail the comparison.
      const bool calendar = pick(4) != 0;
      TSchedulerEvent& e = NewEvent(calendar ? CalendarEventKind : ContactDateKind,
                                    u"s" + UTF8Decode(std::to_string(pick(1000))) + WideText.substr(0, 4));
      // Whole days are exact in a double, so the dates can be compared for equality without the
      // millisecond of tolerance used elsewhere.
      e.StartDate = SyncDay + pick(100);
      Store().PostEvent(e);
      if (calendar) {
        ASSERT_GT(e.RecId, 0);
        model[e.RecId] = {e.Subject, e.StartDate};
      }
    } else if (action < 7) {
      TSchedulerEvent& e = *events[static_cast<size_t>(pick(static_cast<int>(events.size())))];
      e.Subject = u"m" + UTF8Decode(std::to_string(pick(1000)));
      e.StartDate = SyncDay + pick(100);
      Store().PostEvent(e);
      model[e.RecId] = {e.Subject, e.StartDate};
    } else if (action < 9) {
      TSchedulerEvent& e = *events[static_cast<size_t>(pick(static_cast<int>(events.size())))];
      // The id is read before the deletion, because the reference must not be used afterwards.
      model.erase(e.RecId);
      Store().DeleteEvent(e);
    } else {
      Dm().LoadCalendarEvents();
    }
    std::map<Integer, std::pair<WideString, TDateTime>> stored;
    TPlixDBQuery query(&Dm().VxOrg());
    query.SetDatabaseName(Dm().VxOrg().DatabaseName());
    query.GetSQL().SetText(u"SELECT id, Subject, StartDate FROM DayViewEvents;");
    query.Open();
    for (; !query.GetEof(); query.Next())
      stored[query.GetInteger("id")] = {query.GetWideString("Subject"), query.GetDateTime("StartDate")};
    ASSERT_EQ(stored, model);
    std::map<Integer, std::pair<WideString, TDateTime>> shown;
    // The store has to agree as well. This catches a load that loses or changes an event although
    // the table itself is right.
    for (TSchedulerEvent* e : calendarEvents()) shown[e->RecId] = {e->Subject, e->StartDate};
    ASSERT_EQ(shown, model);
  }
}

// ---- the full-text index behind the store ---------------------------------------------

TEST(CalendarSyncIndex, AnInsertedEventIsStampedAndIndexedAtOnce) {
  // Works without the fixture, because here the hooks are set by a real full-text index and not by
  // the recorders.
  if (DefaultsTemplate().empty()) GTEST_SKIP() << "the build made no template of new databases";
  TDataModuleUnderTest under;
  under.Dm.LinkServices = nullptr;
  under.ConnectWithoutActivation(under.CopyOfTemplate("indexed.vxm"));
  under.SignInAsAdministrator();
  TFullTextIndex index(under.Dm);
  // Connects the index to the data module's hooks. It has to happen before the event is posted, or
  // the insertion would go unnoticed.
  index.Install();
  ASSERT_TRUE(index.OpenFullTextIndex());
  TSyncClock clock;
  clock.Time = SyncAt(10, 15);
  under.Dm.ReminderClock = &clock;
  TSchedulerDBStorage& store = under.Dm.SchedulerDBStorage();
  TSchedulerEvent& e = store.CreateEvent();
  e.RecType = CalendarEventKind;
  e.Subject = u"Orthodontist appointment";
  e.StartDate = SyncAt(14, 0);
  store.PostEvent(e);
  ASSERT_GT(e.RecId, 0);
  EXPECT_EQ(index.TableChanged("DayViewEvents"), clock.Time);
  // The postings are in the index's own database, so the query runs there and not on the data
  // module's connection.
  TPlixDBQuery query(index.Database());
  query.SetDatabaseName(index.Database()->DatabaseName());
  query.GetSQL().SetText(AnsiToWide("SELECT COUNT(*) AS N FROM FTBase_12 WHERE OwnerTableid=" +
                                    std::to_string(FullTextTableCode("DayViewEvents")) +
                                    " AND OwnerRecId=" + std::to_string(e.RecId)));
  query.Open();
  EXPECT_GE(query.GetInteger("N"), 1) << "\"orthodontist\" is posted for the new row";
  // Closed so that opening it again runs the statement anew and sees the state after the deletion.
  query.Close();
  store.DeleteEvent(e);
  query.Open();
  EXPECT_EQ(query.GetInteger("N"), 0) << "a deleted event's postings go with it";
  query.Close();
  // The index was created after the data module and is destroyed before it. The hooks are emptied
  // so that the data module does not call an index that no longer exists.
  under.Dm.Hooks.OpenFullTextIndex = nullptr;
  under.Dm.Hooks.FullTextIndexDatabase = nullptr;
  under.Dm.Hooks.SetFullTextLexiconActive = nullptr;
  under.Dm.Hooks.MarkTableChanged = nullptr;
  under.Dm.Hooks.IndexRecordText = nullptr;
  under.Dm.Hooks.DeleteRecordPostings = nullptr;
  index.SetLexiconActive(false);
  index.Database()->SetConnected(false);
}

}  // namespace

namespace {

// A series edited one occurrence at a time keeps its changed and deleted
// occurrences in DayViewEvents, linked to the pattern's row, and comes back
// the same after the database was closed and opened again.
TEST_F(CalendarSyncTest, ChangedAndDeletedOccurrencesSurviveAReopen) {
  // The pattern is posted before its occurrences are touched, because the rows of the exceptions
  // point to it through ParentID and need its id.
  TSchedulerEvent& pattern = NewEvent(CalendarEventKind, u"Stand-up");
  pattern.EventType = etPattern;
  pattern.StartDate = SyncAt(9, 0);
  pattern.EndDate = SyncAt(9, 30);
  pattern.Recurrence.RecurKind = 0;
  pattern.Recurrence.DayKind = 2;  // every weekday
  pattern.Recurrence.OccurrenceLimit = 10;
  pattern.Recurrence.PatternStart = SyncDay;
  Store().PostEvent(pattern);
  const Integer patternId = pattern.RecId;
  ASSERT_GT(patternId, 0);

  // Tuesday's occurrence moves to 11:00; Wednesday's goes.
  TSchedulerEventList week = Store().EventsBetween(SyncDay + 1, SyncDay + 3);
  // The range covers Tuesday and Wednesday only, as its end, Thursday at midnight, lies before
  // that day's occurrence at 9:00.
  ASSERT_EQ(week.Count(), 2);
  week[0].Subject = u"Stand-up, later";
  week[0].StartDate = SyncAt(11, 0) + 1;
  week[0].EndDate = SyncAt(11, 30) + 1;
  TSchedulerEvent& changed = Store().StoreOccurrence(week[0]);
  Store().DeleteOccurrence(week[1]);
  EXPECT_GT(changed.RecId, 0);
  // One row for the pattern and one for each exception. A deleted occurrence needs its row too, or
  // the pattern would produce it again.
  EXPECT_EQ(RowCount("DayViewEvents"), 3);

  // Describes a week as "day hour type index" for each event, so the state before and after the
  // reopening can be compared as plain text.
  auto listed = [this] {
    std::vector<std::string> out;
    for (TSchedulerEvent* e : Store().EventsBetween(SyncDay, SyncDay + 7)) {
      Word h = 0, m = 0, s = 0, ms = 0;
      // A millisecond is added because a time read back can lie just below the full hour, and 9:00
      // would then count as hour 8.
      DecodeTime(e->StartDate + OneMillisecond, h, m, s, ms);
      out.push_back(std::to_string(static_cast<int>(e->StartDate - SyncDay)) + " " + std::to_string(h) + " " +
                    std::to_string(e->EventType) + " " + std::to_string(e->OccurrenceIndex));
    }
    return out;
  };
  const std::vector<std::string> before = listed();
  // Days 0, 3 and 4 are produced by the pattern. Tuesday appears as an exception at 11 with its
  // index 1 kept, and comes last in the list. Wednesday is missing, and the weekend has no
  // occurrences.
  EXPECT_EQ(before, (std::vector<std::string>{"0 9 2 0", "3 9 2 3", "4 9 2 4", "1 11 4 1"}));

  const std::string file = under.Folder / "calendar.vxm";
  Disconnect(Dm());
  // Emptied after the database is closed, so that whatever is in the store later can only have
  // come from the file.
  Store().Clear();
  under.ConnectWithoutActivation(UTF8Decode(file));
  Dm().LoadCalendarEvents();
  ASSERT_EQ(Store().EventCount(), 3);
  TSchedulerEvent* loaded = nullptr;
  for (Integer i = 0; i < Store().EventCount(); ++i)
    if (Store().Events(i).EventType == etPattern) loaded = &Store().Events(i);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->RecId, patternId);
  // The changed and the deleted occurrence are both attached to the pattern again through the
  // ParentID stored in their rows.
  ASSERT_EQ(Store().Exceptions(*loaded).size(), 2u);
  for (TSchedulerEvent* e : Store().Exceptions(*loaded)) EXPECT_EQ(e->ParentID, patternId);
  EXPECT_EQ(listed(), before);

  // Removing the exceptions takes their rows; deleting the pattern its own.
  Store().RemoveExceptions(*loaded);
  EXPECT_EQ(RowCount("DayViewEvents"), 1);
  Store().DeleteEvent(*loaded);
  EXPECT_EQ(RowCount("DayViewEvents"), 0);
}

}  // namespace
