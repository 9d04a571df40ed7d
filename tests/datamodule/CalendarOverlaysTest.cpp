// The calendar overlays: tasks, contact dates, journal entries and finance
// transactions laid over the calendar store, each loader on a small
// database of the schema.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CalendarTestSupport.h"
#include "DataModuleTestSupport.h"
#include "controls/PlixControls.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Strings.h"
#include "platform/scheduler/SchedulerDBStorage.h"

namespace {

// A TDateTime counts in days, so a millisecond is 1/86,400,000 of a unit, about 1.16e-8. The date
// checks below allow this much difference, because a fraction of a day can come back from a table
// slightly changed.
constexpr double OverlayMillisecond = 1.0 / (24 * 60 * 60 * 1000);

// Stands in for the system clock, so that "today" is the same on every run. The data module keeps
// only a pointer to it, and a test can move the time by setting Time.
class TOverlayClock : public TReminderClock {
public:
  TDateTime Now() override { return Time; }
  TDateTime Time = 0;
};

// 12 March 2026, 10:00.
const TDateTime OverlayToday = EncodeDate(2026, 3, 12);

// Gives each test its own database, copied from the template, with the administrator signed in and
// the clock fixed. A test writes rows with the Add helpers, calls one loader of the data module,
// then reads the result out of the store with Subjects and Find.
class CalendarOverlaysTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, but TearDown still runs. That is why
    // TearDown asks the same question before it disconnects.
    if (DefaultsTemplate().empty()) GTEST_SKIP() << "the build made no template of new databases";
    under.ConnectWithoutActivation(under.CopyOfTemplate("overlays.vxm"));
    under.SignInAsAdministrator();
    // The time is 10:00 and not midnight, so a reminder at 9:30 today is already past while the
    // day itself still counts as today.
    Clock.Time = OverlayToday + EncodeTime(10, 0, 0, 0);
    Dm().ReminderClock = &Clock;
  }
  void TearDown() override {
    if (!DefaultsTemplate().empty()) Disconnect(Dm());
  }
  Tdm& Dm() { return under.Dm; }
  TSchedulerDBStorage& Store() { return Dm().SchedulerDBStorage(); }

  // Posts one task row and returns its id. A Due of 0 stands for no due date and a Colour of 0 for
  // no colour of its own. Folder, status, priority and percentage are the same in each row, and
  // the first tasks test looks for them again in the event.
  Integer AddTask(const WideString& Subject, TDateTime Start, TDateTime Due, const WideString& Resource, bool Done,
                  Integer Flag, Integer Colour = 0) {
    TPlixDBTable& tasks = Dm().Table("TaskEvents");
    tasks.Append();
    tasks.SetWideString("Subject", Subject);
    tasks.SetDateTime("StartDate", Start);
    tasks.SetDateTime("DueDate", Due);
    tasks.SetWideString("ResourceID", Resource);
    tasks.SetBoolean("Done", Done);
    tasks.SetInteger("flag1", Flag);
    tasks.SetFloat("BackColor", Colour);
    tasks.SetInteger("FolderId", 44);
    tasks.SetWideString("Status", u"In Progress");
    tasks.SetWideString("Priority", u"High");
    tasks.SetFloat("PercentComplete", 40);
    tasks.Post();
    return static_cast<Integer>(tasks.GetLastAutoInc("id"));
  }
  // Posts one contact and returns its id; a date of 0 means the contact has none. The colour
  // travels in flag5, while flag1 = 6 and Folder = 21 are fixed values that must reappear in the
  // event's flag1 and FolderId.
  Integer AddContact(const WideString& FileAs, TDateTime Birthday, TDateTime Anniversary, Integer Colour = 0) {
    TPlixDBTable& contacts = Dm().Table("Contacts");
    contacts.Append();
    contacts.SetWideString("FileAs", FileAs);
    contacts.SetDateTime("Birthday", Birthday);
    contacts.SetDateTime("Anniversary", Anniversary);
    contacts.SetInteger("flag5", Colour);
    contacts.SetInteger("flag1", 6);
    contacts.SetInteger("Folder", 21);
    contacts.Post();
    return static_cast<Integer>(contacts.GetLastAutoInc("id"));
  }
  // The subjects of the store's events of that kind, in store order.
  std::vector<WideString> Subjects(Integer Kind) {
    // The order is kept, so comparing the result with a list checks the sequence in which a loader
    // posted its events as well as which ones it posted.
    std::vector<WideString> subjects;
    for (Integer i = 0; i < Store().EventCount(); ++i)
      if (Store().Events(i).RecType == Kind) subjects.push_back(Store().Events(i).Subject);
    return subjects;
  }
  // Returns the first event with exactly that subject, or null. The tests dereference the result
  // at once, so ask only for a subject the loader must have produced. The pointer leads into the
  // store, and a loader replaces the events of its kind, so look the event up again after a
  // reload.
  TSchedulerEvent* Find(const WideString& Subject) {
    for (Integer i = 0; i < Store().EventCount(); ++i)
      if (Store().Events(i).Subject == Subject) return &Store().Events(i);
    return nullptr;
  }

  TDataModuleUnderTest under;
  TOverlayClock Clock;
};

// Compares the text character by character, including the double spaces and the space at the end.
// Tasks without a due date are let in by dropping the DueDate condition, and only type 2 adds the
// condition on Done.
TEST(CalendarOverlayTexts, TheStatementsForEachSetting) {
  struct TCase {
    bool WithNoDueDate;
    Integer Type;
    const char* Text;
  };
  // With false and 2 the three conditions appear together, in the order start, due, done. With
  // true and 1 just the start condition is left.
  const TCase cases[] = {
      {true, 2, "SELECT * FROM TaskEvents WHERE ( StartDate >= :StartDate1 )  AND  (Done = FALSE) "},
      {false, 2,
       "SELECT * FROM TaskEvents WHERE ( StartDate >= :StartDate1 )  AND  ( DueDate >= :DueDate1 )  AND  (Done = "
       "FALSE) "},
      {true, 1, "SELECT * FROM TaskEvents WHERE ( StartDate >= :StartDate1 ) "},
      {false, 0, "SELECT * FROM TaskEvents WHERE ( StartDate >= :StartDate1 )  AND  ( DueDate >= :DueDate1 ) "},
  };
  for (const TCase& c : cases) EXPECT_EQ(UTF8Encode(TaskOverlaySQL(c.WithNoDueDate, c.Type)), c.Text);
  // Only the birthday is asked for, so a contact with an anniversary but no birthday does not
  // reach the loader. The contact Ned in the birthday test shows the effect.
  EXPECT_EQ(UTF8Encode(ContactDatesOverlaySQL()), "SELECT * FROM Contacts WHERE ( Birthday >= :Birthday1 ) ");
  // The condition is on the journal date, yet the selected date is the folder's creation date. An
  // entry is therefore chosen by one date and placed by the other.
  EXPECT_EQ(UTF8Encode(JournalOverlaySQL()),
            "SELECT Folders.CreationDate,DiaryProperties.DiaryId, Folders.id, Folders.Name FROM Folders, "
            "DiaryProperties WHERE (Folders.id=DiaryProperties.DiaryId) and (DiaryProperties.DiaryDate >= "
            ":DiaryDate1 ) ");
  // Types 1 to 9 fall outside the three conditions. The null branch is needed because a comparison
  // with null is not true in SQL, so a row with no type would otherwise be lost.
  EXPECT_EQ(UTF8Encode(FinanceOverlaySQL()),
            "SELECT * FROM FinanceTrans WHERE ( FinanceType >= 10 ) or ( FinanceType = 0 ) or ( FinanceType is null "
            ") ");
}

// The filter list may carry a negative end mark. In 5, 9, -1, 7 the id 9 is found at index 1, but
// 7 lies behind the mark and gives -1.
TEST(CalendarOverlayFilter, IndexOfCachedIdStopsAtTheFirstNegativeEntry) {
  Tdm dm(nullptr);
  struct TCase {
    std::vector<Integer> List;
    Integer Id;
    Integer Index;
  };
  // The remaining cases fix the edges: the end mark cannot itself be found, -2 ends the list just
  // as -1 does, an empty list finds nothing, a duplicate gives its first index, and a list without
  // a mark is searched to its end.
  const TCase cases[] = {{{5, 9, -1, 7}, 9, 1}, {{5, 9, -1, 7}, 5, 0}, {{5, 9, -1, 7}, 7, -1},
                         {{5, 9, -1, 7}, -1, -1}, {{}, 5, -1},          {{-2, 5}, 5, -1},
                         {{0, 0, 4}, 0, 0},       {{3, 7}, 7, 1}};
  for (const TCase& c : cases) {
    dm.CalendarOverlayTaskFilter = c.List;
    EXPECT_EQ(dm.IndexOfCachedId(c.Id), c.Index);
  }
}

// The first load runs on the settings a new database comes with and is checked field by field. The
// case table then changes the settings one group at a time and compares only the subjects.
TEST_F(CalendarOverlaysTest, TasksByTheirSettingsOwnersAndFlags) {
  const TDateTime march12 = OverlayToday;
  // Start and due are the same midnight, which makes a whole-day event ending at the next
  // midnight. The following task is due at 15:00, so it ends at that time and is not a whole-day
  // one.
  AddTask(u"whole day", march12, march12, u"ANN", false, 3, 0x0000FF);
  const Integer timed = AddTask(u"until three", march12, march12 + EncodeTime(15, 0, 0, 0), u"BOB", false, 7);
  AddTask(u"no due date", march12 - 2, 0, u"ANN", false, 5);
  AddTask(u"done", march12, march12, u"ANN", true, 0);
  // Without a start date this task is missing from every expected list below, whatever the
  // settings.
  AddTask(u"undated", 0, march12, u"ANN", false, 3);

  Dm().LoadTasksIntoCalendar();
  EXPECT_EQ(Subjects(TaskEventKind), (std::vector<WideString>{u"whole day", u"until three", u"no due date"}));
  const TSchedulerEvent& day = *Find(u"whole day");
  EXPECT_NEAR(day.StartDate, march12, OverlayMillisecond);
  EXPECT_NEAR(day.EndDate, march12 + 1, OverlayMillisecond);
  EXPECT_TRUE(day.AllDay);
  EXPECT_EQ(day.BackColor, 0x0000FF);
  const TSchedulerEvent& three = *Find(u"until three");
  EXPECT_EQ(three.RecId, timed);
  EXPECT_EQ(three.RecType, TaskEventKind);
  EXPECT_NEAR(three.EndDate, march12 + EncodeTime(15, 0, 0, 0), OverlayMillisecond);
  EXPECT_FALSE(three.AllDay);
  EXPECT_EQ(three.BackColor, static_cast<Integer>(ThemeWindow)) << "no colour of its own";
  EXPECT_EQ(three.State, 2);
  EXPECT_EQ(three.EventType, 0);
  EXPECT_TRUE(three.Location.empty());
  EXPECT_TRUE(three.Enabled);
  EXPECT_FALSE(three.ReminderOn);
  EXPECT_EQ(three.ResourceID, u"BOB");
  EXPECT_EQ(three.FolderId, 44);
  EXPECT_EQ(three.flag1, 7);
  EXPECT_EQ(three.Status, u"In Progress");
  EXPECT_EQ(three.Priority, u"High");
  EXPECT_EQ(three.PercentComplete, 40);
  EXPECT_FALSE(three.Done);
  // The due date is 0, and the event ends at 1.0: one day is added, as for the whole-day task
  // above. The end therefore lies far before the start, and 1.0 or less has to be understood as
  // "no due date".
  EXPECT_NEAR(Find(u"no due date")->EndDate, 1.0, OverlayMillisecond);

  struct TCase {
    const char* Name;
    bool WithNoDueDate;
    Integer Type;
    bool Administrator;
    std::vector<Integer> Flags;
    std::vector<WideString> Shown;
  };
  // Each case sets type, due-date rule, user and filter anew, so none depends on the one before.
  // With the flags 3 and 7 the finished task (flag 0) and the one without a due date (flag 5) drop
  // out, although type 1 would show both.
  const std::vector<TCase> cases = {
      {"done tasks too", true, 1, true, {}, {u"whole day", u"until three", u"no due date", u"done"}},
      {"only with a due date", false, 2, true, {}, {u"whole day", u"until three"}},
      {"own tasks only", true, 2, false, {}, {u"whole day", u"no due date"}},
      {"flags 3 and 7", true, 1, true, {3, 7, -1}, {u"whole day", u"until three"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Dm().Settings.OverlayTasksWithNoDueDate = c.WithNoDueDate;
    Dm().Settings.OverlayTasksOnCalendarType = c.Type;
    Dm().SignInState().IsAdministrator = c.Administrator;
    // The administrator sees the tasks of others whatever their ResourceID. For ANN only the rows
    // that carry her key remain, so BOB's task disappears.
    Dm().SignInState().UserResourceKey = c.Administrator ? u"Administrator" : u"ANN";
    Dm().CalendarOverlayOn = !c.Flags.empty();
    Dm().CalendarOverlayTaskFilter = c.Flags;
    Dm().LoadTasksIntoCalendar();
    EXPECT_EQ(Subjects(TaskEventKind), c.Shown);
  }
}

// The overlays share one store and tell their events apart by RecType alone. A loader that cleared
// more than its own kind would wipe out calendar events or another overlay.
TEST_F(CalendarOverlaysTest, ALoaderTakesAwayOnlyItsOwnKind) {
  AddTask(u"task", OverlayToday, OverlayToday, u"ANN", false, 0);
  for (Integer kind : {CalendarEventKind, ContactDateKind, JournalEntryKind, FinanceTransactionKind}) {
    TSchedulerEvent& e = Store().CreateEvent();
    e.RecType = kind;
    e.Subject = u"kind " + UTF8Decode(std::to_string(kind));
    // While this flag is set the store's notifications do nothing, so the planted calendar event
    // stays in memory and makes no row in the database.
    Dm().CalendarLoading = true;
    Store().PostEvent(e);
    Dm().CalendarLoading = false;
  }
  // Loading twice must leave one task, not two: four planted events and the task make 5.
  Dm().LoadTasksIntoCalendar();
  Dm().LoadTasksIntoCalendar();
  EXPECT_EQ(Store().EventCount(), 5);
  EXPECT_EQ(Subjects(TaskEventKind), (std::vector<WideString>{u"task"}));
  EXPECT_FALSE(Dm().CalendarLoading);
  EXPECT_FALSE(Store().IsUpdating());
  // Switched off, the loader only takes its events away.
  Dm().Settings.OverlayTasksOnCalendar = false;
  Dm().LoadTasksIntoCalendar();
  EXPECT_EQ(Store().EventCount(), 4);
  EXPECT_TRUE(Subjects(TaskEventKind).empty());
  // Without the right, or while another loader runs, nothing happens.
  Dm().Settings.OverlayTasksOnCalendar = true;
  // The overlay is switched on again here, so a load that ignored the flag would bring the task
  // back and make the count 5.
  Dm().CalendarLoading = true;
  Dm().LoadTasksIntoCalendar();
  Dm().CalendarLoading = false;
  Dm().SignInState().UserRights[RightAccessTasks + 3] = 0;
  Dm().LoadTasksIntoCalendar();
  EXPECT_EQ(Store().EventCount(), 4);
  // Each other loader keeps the calendar event and its neighbours' kinds.
  Dm().Settings.OverlayFinanceEventsOnCalendar = true;
  // The tables behind these three loaders hold nothing to show, so a run only takes away the
  // planted event of its kind. The calendar event has to outlive them.
  Dm().LoadContactDatesIntoCalendar();
  Dm().LoadJournalDatesIntoCalendar();
  Dm().LoadFinanceIntoCalendar();
  EXPECT_EQ(Subjects(CalendarEventKind), (std::vector<WideString>{u"kind 3000"}));
  EXPECT_TRUE(Subjects(ContactDateKind).empty());
  EXPECT_TRUE(Subjects(JournalEntryKind).empty());
  EXPECT_TRUE(Subjects(FinanceTransactionKind).empty());
}

// Events are placed in the current year even when the day has passed. The contacts cover a day to
// come, today, a day gone by, 29 February and a missing birthday.
TEST_F(CalendarOverlaysTest, BirthdaysAndAnniversariesOnThisYearsDay) {
  Dm().Settings.BirthdayReminderTime = EncodeTime(9, 30, 0, 0);
  Dm().Settings.AnnivsReminderTime = EncodeTime(8, 0, 0, 0);
  const Integer ann = AddContact(u"Smith, Ann", EncodeDate(1980, 5, 5), 0, 0x00AA00);
  AddContact(u"Today, Tom", EncodeDate(1990, 3, 12), EncodeDate(2015, 6, 20), SchedulerNoColor);
  AddContact(u"Early, Eve", EncodeDate(1970, 2, 1), EncodeDate(2001, 1, 10));
  AddContact(u"Leap, Lea", EncodeDate(1988, 2, 29), 0);
  AddContact(u"Nobirth, Ned", 0, EncodeDate(2010, 7, 7));

  Dm().LoadContactDatesIntoCalendar();
  // The order is contact by contact, with the birthday before the anniversary. Ned is absent
  // because the query selects by birthday.
  EXPECT_EQ(Subjects(ContactDateKind),
            (std::vector<WideString>{u"Birthday: Smith, Ann", u"Birthday: Today, Tom", u"Anniversary: Today, Tom",
                                     u"Birthday: Early, Eve", u"Anniversary: Early, Eve", u"Birthday: Leap, Lea"}));
  const TSchedulerEvent& smith = *Find(u"Birthday: Smith, Ann");
  EXPECT_EQ(smith.RecId, ann);
  EXPECT_EQ(smith.FolderId, 21);
  EXPECT_EQ(smith.flag1, 6);
  EXPECT_NEAR(smith.StartDate, EncodeDate(2026, 5, 5), OverlayMillisecond);
  // These events end on the last millisecond of their own day, unlike whole-day tasks, which end
  // at the next midnight.
  EXPECT_NEAR(smith.EndDate, EncodeDate(2026, 5, 5) + EncodeTime(23, 59, 59, 999), OverlayMillisecond);
  // The age is the difference of the years, 2026 - 1980 = 46, although on 12 March the birthday in
  // May has not come yet.
  EXPECT_EQ(smith.Location, u"46 years");
  EXPECT_TRUE(smith.AllDay);
  EXPECT_TRUE(smith.Enabled);
  EXPECT_EQ(smith.State, 2);
  EXPECT_EQ(smith.BackColor, 0x00AA00);
  EXPECT_FALSE(smith.ReminderOn) << "a birthday reminds only on its day";
  const TSchedulerEvent& tom = *Find(u"Birthday: Today, Tom");
  // The reminder is on although 9:30 is already past at 10:00: the day decides, not the time.
  EXPECT_TRUE(tom.ReminderOn);
  EXPECT_NEAR(tom.ReminderDate, OverlayToday + EncodeTime(9, 30, 0, 0), OverlayMillisecond);
  EXPECT_EQ(tom.ReminderLeadMinutes, 0);
  EXPECT_EQ(tom.Location, u"36 years");
  EXPECT_EQ(tom.BackColor, static_cast<Integer>(ThemeWindow)) << "no colour";
  EXPECT_EQ(Find(u"Birthday: Early, Eve")->BackColor, static_cast<Integer>(ThemeWindow));
  const TSchedulerEvent& wedding = *Find(u"Anniversary: Today, Tom");
  EXPECT_TRUE(wedding.ReminderOn) << "an anniversary still to come this year reminds";
  EXPECT_NEAR(wedding.ReminderDate, EncodeDate(2026, 6, 20) + EncodeTime(8, 0, 0, 0), OverlayMillisecond);
  EXPECT_EQ(wedding.Location, u"11 years");
  EXPECT_FALSE(Find(u"Anniversary: Early, Eve")->ReminderOn) << "this year's has passed";
  // 29 February has no day in 2026: it is shown on 28 February.
  EXPECT_NEAR(Find(u"Birthday: Leap, Lea")->StartDate, EncodeDate(2026, 2, 28), OverlayMillisecond);

  Dm().Settings.UseBirthdayReminder = false;
  Dm().Settings.UseAnnivsReminder = false;
  Dm().LoadContactDatesIntoCalendar();
  EXPECT_FALSE(Find(u"Birthday: Today, Tom")->ReminderOn);
  EXPECT_FALSE(Find(u"Anniversary: Today, Tom")->ReminderOn);
  // The count is one for Ann, two each for Tom and Eve, and one for Lea. Switching the reminders
  // off leaves the events in place.
  EXPECT_EQ(Subjects(ContactDateKind).size(), 6u) << "the rebuild replaces, it does not add";
}

TEST_F(CalendarOverlaysTest, JournalEntriesAtTheirFoldersCreation) {
  // The folder is posted first because its new id becomes the DiaryId on which the query joins the
  // two tables.
  auto addEntry = [&](const WideString& Name, TDateTime Created, TDateTime JournalDate) {
    TPlixDBTable& folders = Dm().Table("Folders");
    folders.Append();
    folders.SetWideString("Name", Name);
    folders.SetInteger("FolderType", 102);
    folders.SetDateTime("CreationDate", Created);
    folders.Post();
    const auto id = static_cast<Integer>(folders.GetLastAutoInc("id"));
    TPlixDBTable& diary = Dm().Table("DiaryProperties");
    diary.Append();
    diary.SetInteger("DiaryId", id);
    diary.SetDateTime("DiaryDate", JournalDate);
    diary.Post();
    return id;
  };
  // Four entries separate the two dates. An old journal date excludes an entry despite its recent
  // folder, and a folder without a creation date is left out although its journal date is today.
  const Integer recent = addEntry(u"Recent", OverlayToday - 3 + EncodeTime(8, 0, 0, 0), OverlayToday - 3);
  addEntry(u"Midnight", OverlayToday - 1, OverlayToday - 1);
  addEntry(u"Old journal date", OverlayToday - 1, OverlayToday - 366);
  addEntry(u"No creation", 0, OverlayToday);
  Dm().LoadJournalDatesIntoCalendar();
  EXPECT_EQ(Subjects(JournalEntryKind), (std::vector<WideString>{u"Recent", u"Midnight"}));
  const TSchedulerEvent& e = *Find(u"Recent");
  EXPECT_EQ(e.RecId, recent);
  EXPECT_NEAR(e.StartDate, OverlayToday - 3 + EncodeTime(8, 0, 0, 0), OverlayMillisecond);
  // An entry lasts half an hour from the folder's creation, 8:00 to 8:30. One created exactly at
  // midnight has no time of day and becomes a whole-day event instead.
  EXPECT_NEAR(e.EndDate, OverlayToday - 3 + EncodeTime(8, 30, 0, 0), OverlayMillisecond);
  EXPECT_NEAR(e.ReminderDate, OverlayToday - 3, OverlayMillisecond);
  EXPECT_EQ(e.ReminderLeadMinutes, 15);
  EXPECT_FALSE(e.ReminderOn);
  EXPECT_EQ(e.State, 0);
  EXPECT_EQ(e.BackColor, SchedulerNoColor);
  EXPECT_FALSE(e.AllDay);
  EXPECT_TRUE(Find(u"Midnight")->AllDay);
}

TEST_F(CalendarOverlaysTest, FinanceTransactionsWithTheirAmountsAndParties) {
  // These settings are global and decide how the amounts are written. They are fixed so that the
  // expected texts do not depend on the machine, and put back as soon as the load has built the
  // subjects.
  const TFormatSettings saved = FormatSettings;
  FormatSettings.CurrencyString = "$";
  FormatSettings.CurrencyFormat = 0;
  FormatSettings.NegCurrFormat = 0;
  FormatSettings.DecimalSeparator = '.';
  FormatSettings.ThousandSeparator = ',';
  Dm().Settings.OverlayFinanceEventsOnCalendar = true;
  TPlixDBTable& contacts = Dm().Table("Contacts");
  contacts.Append();
  contacts.SetWideString("FileAs", u"Smith, Ann");
  contacts.Post();
  const auto contact = static_cast<Integer>(contacts.GetLastAutoInc("id"));
  TPlixDBTable& resources = Dm().Table("Resources");
  resources.Append();
  resources.SetWideString("Caption", u"Pat");
  resources.Post();
  const auto resource = static_cast<Integer>(resources.GetLastAutoInc("id"));
  struct TRow {
    const char16_t* Description;
    double Amount;
    Integer Type;  // -1 leaves FinanceType null
    Integer Contact, Resource;
    Integer Colour;
    TDateTime Date;
  };
  const TDateTime at = OverlayToday - 7 + EncodeTime(14, 0, 0, 0);
  // Every row tests another path. "Hidden kind" has type 5, which the query does not select,
  // "Undated" has no date, and "Gone party" points at ids that no contact or resource has.
  const TRow rows[] = {
      {u"Groceries", -12.5, 0, contact, 0, 0, at},
      {u"Salary", 1234.5, 12, contact, resource, 0x1FFFFFFF, at},
      {u"Nothing", 0, -1, 0, resource, 0x00CC00, at},
      {u"Hidden kind", 5, 5, 0, 0, 0, at},
      {u"Undated", 5, 0, 0, 0, 0, 0},
      {u"Gone party", 7, 10, contact + 50, resource + 50, 0, at},
  };
  TPlixDBTable& trans = Dm().Table("FinanceTrans");
  for (const TRow& r : rows) {
    trans.Append();
    trans.SetWideString("Description", r.Description);
    trans.SetFloat("GrossAmount", r.Amount);
    if (r.Type >= 0) trans.SetInteger("FinanceType", r.Type);
    trans.SetInteger("ContactId", r.Contact);
    trans.SetInteger("ResourceId", r.Resource);
    trans.SetInteger("BackColor", r.Colour);
    trans.SetDateTime("TransDate", r.Date);
    trans.SetInteger("TransType", 3);
    trans.SetInteger("TransCategory", 4);
    trans.SetInteger("flag01", 8);
    trans.Post();
  }
  Dm().LoadFinanceIntoCalendar();
  FormatSettings = saved;
  // The sign becomes a prefix and the amount is written without it: -12.5 gives DB $12.50, 1234.5
  // gives CR $1,234.50, and zero has no prefix.
  EXPECT_EQ(Subjects(FinanceTransactionKind),
            (std::vector<WideString>{u"DB $12.50 Groceries", u"CR $1,234.50 Salary", u"$0.00 Nothing",
                                     u"CR $7.00 Gone party"}));
  const TSchedulerEvent& groceries = *Find(u"DB $12.50 Groceries");
  EXPECT_EQ(groceries.Location, u"Smith, Ann");
  // The time of the transaction, 14:00, is dropped, and the event fills the whole day.
  EXPECT_NEAR(groceries.StartDate, OverlayToday - 7, OverlayMillisecond);
  EXPECT_NEAR(groceries.EndDate, OverlayToday - 7 + EncodeTime(23, 59, 59, 999), OverlayMillisecond);
  EXPECT_TRUE(groceries.AllDay);
  EXPECT_EQ(groceries.GenericType, 3);
  EXPECT_EQ(groceries.GenericCategory, 4);
  EXPECT_EQ(groceries.flag1, 8);
  EXPECT_EQ(groceries.State, 2);
  EXPECT_EQ(groceries.BackColor, static_cast<Integer>(ThemeWindow));
  // The location joins contact and resource with a slash. With the contact alone it is just the
  // name, with the resource alone the name follows an equals sign, and ids that lead nowhere leave
  // it empty.
  EXPECT_EQ(Find(u"CR $1,234.50 Salary")->Location, u"Smith, Ann / Pat");
  // The row's 0x1FFFFFFF counts as no colour, just as 0 does for the groceries.
  EXPECT_EQ(Find(u"CR $1,234.50 Salary")->BackColor, static_cast<Integer>(ThemeWindow));
  EXPECT_EQ(Find(u"$0.00 Nothing")->Location, u" = Pat");
  EXPECT_EQ(Find(u"$0.00 Nothing")->BackColor, 0x00CC00);
  EXPECT_EQ(Find(u"CR $7.00 Gone party")->Location, u"");

  Dm().Settings.OverlayFinanceEventsOnCalendar = false;
  Dm().LoadFinanceIntoCalendar();
  EXPECT_TRUE(Subjects(FinanceTransactionKind).empty());
}

}  // namespace
