// The iCalendar import into a database of the program's schema: the columns
// of new rows, updates by UID, the report's exact text, the calendar reload,
// the progress, and a damaged file that stores nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ICalendarTestSupport.h"
#include "controls/uluDynaMess.h"
#include "datamodule/BlobBytes.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/ReminderTimer.h"
#include "datamodule/uDM.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"
#include "platform/scheduler/SchedulerDBStorage.h"
#include "platform/vcl/TestSupport.h"
#include "tests/datamodule/DataModuleTestSupport.h"
#include "tools/import/ICalendarImport.h"

namespace {

// The next message box: its text and kind, then OK.
void AnswerReport(WideString& Text) {
  // The callback runs while ImportFile shows its box, so it has to be set before the import
  // starts. It keeps a reference to Text, which must therefore live until the box has closed.
  VclTest::AnswerModal([&Text](TCustomForm* F) {
    auto* box = dynamic_cast<TluDynaMess*>(F);
    // A failed ASSERT leaves only this callback: with a form of another class Text stays empty and
    // no button is pressed.
    ASSERT_NE(box, nullptr);
    Text = box->MessageLabel->Caption();
    VclTest::Click(box->Button2, 5, 5);
  });
}

// Every test runs on a new fixture object and so on a fresh copy of the template database; rows
// one test imports never reach another.
class ICalendarImport : public ::testing::Test {
protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test works on a database
    // that was never copied.
    ASSERT_FALSE(DefaultsTemplate().empty()) << "the build made no template of new databases";
    Under.ConnectWithoutActivation(Under.CopyOfTemplate("calendar.vxm"));
    Under.Dm.AddMissingColumns();
  }
  // Runs before the fixture's members are destroyed, so the connection is closed while Under still
  // exists.
  void TearDown() override { Disconnect(Dm()); }
  Tdm& Dm() { return Under.Dm; }

  // Binary mode keeps every "\r\n" as given, which the comparison of the progress total with the
  // string's size relies on. The temporary stream closes at the end of its statement, so the bytes
  // are written before the path is returned.
  std::string File(const std::string& Name, const std::string& Bytes) {
    const std::string path = Under.Folder / Name;
    std::ofstream(path, std::ios::binary) << Bytes;
    return path;
  }
  // Imports the file; the box's text.
  WideString Import(const std::string& Path, bool Succeeds = true) {
    // A failed import reports through the same kind of box, so the answer is set up whatever
    // Succeeds says. Succeeds is the result expected of ImportFile, and the counts are copied out
    // because the importer ends with this call.
    WideString text;
    AnswerReport(text);
    TICalendarImport import(Dm());
    EXPECT_EQ(import.ImportFile(UTF8Decode(Path), u"RES-1", u"Jane's calendar"), Succeeds);
    Counts = import.Counts();
    return text;
  }
  // Counts through a query of its own, so the table that Row positions is not moved.
  Integer Rows() {
    TPlixDBQuery query(&Dm().VxOrg());
    query.SetDatabaseName(Dm().VxOrg().DatabaseName());
    query.GetSQL().SetText(u"SELECT COUNT(*) AS n FROM DayViewEvents; ");
    query.Open();
    return query.GetInteger("n");
  }
  // Returns the data module's table standing on the row found, not a copy of the row. A UID that
  // is not there is recorded as a failure, but the test goes on and reads from wherever the table
  // then stands.
  TPlixDBTable& Row(const WideString& EventID) {
    TPlixDBTable& rows = Dm().Table("DayViewEvents");
    EXPECT_TRUE(rows.Locate("EventID", Variant(EventID), {})) << UTF8Encode(EventID);
    return rows;
  }
  TDataModuleUnderTest Under;
  TICalImportCounts Counts;
};

const char* const Events =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n"
    "BEGIN:VEVENT\r\nUID:day@x\r\nSUMMARY:All day\\, really\r\nDTSTART;VALUE=DATE:20240105\r\n"
    "CREATED:20231224T180000\r\nLAST-MODIFIED:20240101T080000\r\nTRANSP:OPAQUE\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:abc\r\nSEQUENCE:3\r\nSUMMARY:Weekly\r\nLOCATION:Room 2\r\n"
    "DESCRIPTION:line one\\nline two\r\nDTSTART:20240105T100000\r\nDTEND:20240105T110000\r\n"
    "RRULE:FREQ=WEEKLY;COUNT=4\r\nDTSTAMP:20240201T120000\r\n"
    "BEGIN:VALARM\r\nDESCRIPTION:alarm\r\nEND:VALARM\r\nEND:VEVENT\r\n"
    "END:VCALENDAR\r\n";

TEST_F(ICalendarImport, NewEventsGetTheirColumnsAndTheCalendarReloads) {
  const std::string path = File("events.ics", Events);
  const Integer before = Rows();
  std::vector<Int64> progress;
  WideString text;
  AnswerReport(text);
  TICalendarImport import(Dm());
  import.OnProgress = [&](Int64 Done, Int64 Total) {
    EXPECT_EQ(Total, static_cast<Int64>(std::string(Events).size()));
    progress.push_back(Done);
  };
  ASSERT_TRUE(import.ImportFile(UTF8Decode(path), u"RES-1", u"Jane's calendar"));
  EXPECT_EQ(UTF8Encode(text),
            "Import of items for: Jane's calendar\r\n\r\nNew Events: 2\r\nEvents Updated: 0\r\nEvents Unchanged: 0\r\n");
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), static_cast<Int64>(std::string(Events).size()));
  EXPECT_EQ(Rows(), before + 2);

  TPlixDBTable& day = Row(u"day@x");
  EXPECT_EQ(UTF8Encode(day.GetWideString("Subject")), "All day, really");
  EXPECT_EQ(UTF8Encode(day.GetWideString("ResourceID")), "RES-1");
  EXPECT_EQ(Digits(day.GetDateTime("StartDate")), "20240105000000");
  // Without a DTEND an event of a whole day ends at the next midnight: 5 January gives 6 January,
  // 00:00.
  EXPECT_EQ(Digits(day.GetDateTime("EndDate")), "20240106000000");
  EXPECT_EQ(Digits(day.GetDateTime("CreatedOn")), "20231224180000");
  EXPECT_EQ(Digits(day.GetDateTime("LastModificationTime")), "20240101080000");
  EXPECT_EQ(day.GetDateTime("LastIndexTime"), 0);
  // State 2 comes from TRANSP:OPAQUE; the weekly event has no TRANSP and keeps 0.
  EXPECT_EQ(day.GetInteger("State"), 2);
  EXPECT_EQ(day.GetInteger("Options"), 1);
  EXPECT_EQ(day.GetInteger("EventType"), 0);
  EXPECT_EQ(day.GetInteger("RecurrenceIdNum"), -1);
  EXPECT_EQ(day.GetInteger("ParentID"), -2);
  EXPECT_EQ(ReadBlobBytes(day, "RecurrenceInfo"), "");

  // A SEQUENCE that follows the UID becomes part of the stored key, so "abc" with SEQUENCE:3 is
  // found only as "abc-VXRSEQ3".
  TPlixDBTable& weekly = Row(u"abc-VXRSEQ3");
  EXPECT_EQ(UTF8Encode(weekly.GetWideString("Location")), "Room 2");
  // The escaped line break is stored as "\r\n", and the alarm's DESCRIPTION does not replace that
  // of the event.
  EXPECT_EQ(UTF8Encode(weekly.GetWideMemo("Notes")), "line one\r\nline two");
  EXPECT_EQ(weekly.GetInteger("State"), 0);
  EXPECT_EQ(weekly.GetInteger("Options"), 0);
  EXPECT_EQ(weekly.GetInteger("EventType"), 1);
  EXPECT_EQ(weekly.GetDateTime("CreatedOn"), 0);
  // The event has no LAST-MODIFIED, so its DTSTAMP stands in; a missing CREATED just leaves
  // CreatedOn at 0.
  EXPECT_EQ(Digits(weekly.GetDateTime("LastModificationTime")), "20240201120000");
  TSchedulerRecurrenceInfo info;
  ASSERT_TRUE(info.LoadFromText(ReadBlobBytes(weekly, "RecurrenceInfo")));
  EXPECT_EQ(info.OccurrenceLimit, 4);
  EXPECT_EQ(info.RecurKind, 1);
  // The rule names no BYDAY, so the weekday is taken from the start. 5 January 2024 is a Friday,
  // and with Sunday as bit 0 that is 1 << 5 = 32.
  EXPECT_EQ(info.WeekdaySet, 32);

  // The reload put both into the calendar's store.
  std::vector<std::string> subjects;
  for (Integer i = 0; i < Dm().SchedulerDBStorage().EventCount(); ++i)
    subjects.push_back(UTF8Encode(Dm().SchedulerDBStorage().Events(i).Subject));
  EXPECT_NE(std::find(subjects.begin(), subjects.end(), "All day, really"), subjects.end());
  EXPECT_NE(std::find(subjects.begin(), subjects.end(), "Weekly"), subjects.end());
}

TEST_F(ICalendarImport, AnEventOfAKnownUIDUpdatesOnlyWhenItIsNewer) {
  auto event = [](const char* Subject, const char* Modified) {
    return std::string("BEGIN:VEVENT\r\nUID:same\r\nSUMMARY:") + Subject + "\r\nDTSTART:20240105T100000\r\n" +
           "LAST-MODIFIED:" + Modified + "\r\nEND:VEVENT\r\n";
  };
  // "first" is new and "second", a day later, updates it. "stale" has the same time as the stored
  // row and "older" an earlier one, so both count as unchanged: 1, 1 and 2.
  const std::string path =
      File("same.ics", "BEGIN:VCALENDAR\r\n" + event("first", "20240101T000000") + event("second", "20240102T000000") +
                           event("stale", "20240102T000000") + event("older", "20230101T000000") + "END:VCALENDAR\r\n");
  EXPECT_EQ(UTF8Encode(Import(path)),
            "Import of items for: Jane's calendar\r\n\r\nNew Events: 1\r\nEvents Updated: 1\r\nEvents Unchanged: 2\r\n");
  EXPECT_EQ(UTF8Encode(Row(u"same").GetWideString("Subject")), "second");
  // The same file again changes nothing.
  const Integer rows = Rows();
  // The row now holds 2 January, and none of the four events is later than that; even "second"
  // itself counts as unchanged, since an equal time is not newer.
  Import(path);
  EXPECT_EQ(Counts.New, 0);
  EXPECT_EQ(Counts.Updated, 0);
  EXPECT_EQ(Counts.Unchanged, 4);
  EXPECT_EQ(Rows(), rows);
  // An empty calendar reports nothing done.
  EXPECT_EQ(UTF8Encode(Import(File("empty.ics", "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n"))),
            "Import of items for: Jane's calendar\r\n\r\nNew Events: 0\r\nEvents Updated: 0\r\nEvents Unchanged: 0\r\n");
}

TEST_F(ICalendarImport, ADamagedFileStoresNothingAndSaysWhere) {
  const Integer rows = Rows();
  const std::string damaged = std::string(Events).substr(0, std::string(Events).find("END:VEVENT")) +
                              "SUMMARY:broken\r\nBEGIN:VEVENT\r\nUID:z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
  const std::string path = File("damaged.ics", damaged);
  const std::string text = UTF8Encode(Import(path, false));
  EXPECT_NE(text.find(path), std::string::npos) << text;
  EXPECT_NE(text.find("line 3: the event that begins here is never closed"), std::string::npos) << text;
  EXPECT_EQ(Rows(), rows);
  EXPECT_EQ(Counts.New, 0);

  const std::string missing = Under.Folder / "nowhere.ics";
  EXPECT_NE(UTF8Encode(Import(missing, false)).find("cannot be opened"), std::string::npos);
  EXPECT_NE(UTF8Encode(Import(File("text.ics", "just text\n"), false)).find("BEGIN:VCALENDAR"), std::string::npos);
  EXPECT_EQ(Rows(), rows);
}

TEST_F(ICalendarImport, TheCalendarIsNotReloadedWhileItLoads) {
  // With the store emptied first, a count of 0 at the end proves that no reload took place, while
  // Counts.New shows that the rows were still written.
  Dm().SchedulerDBStorage().Clear();
  Dm().CalendarLoading = true;
  Import(File("events.ics", Events));
  Dm().CalendarLoading = false;
  EXPECT_EQ(Counts.New, 2);
  EXPECT_EQ(Dm().SchedulerDBStorage().EventCount(), 0);
}

// With sign-in the resource view states are saved before the reload and
// loaded after it, so a calendar the user hid stays hidden; signed out the
// reload shows the resources as the table has them.
TEST_F(ICalendarImport, WithSignInTheResourceViewStatesSurviveTheReload) {
  TPlixDBTable& resources = Dm().Table("Resources");
  resources.Append();
  resources.SetWideString("ResourceID", u"RES-1");
  resources.SetWideString("Caption", u"Jane");
  resources.SetBoolean("Visible", true);
  resources.Post();
  Under.SignInAsAdministrator();
  Dm().LoadSchedulerResources();
  ASSERT_NE(Dm().SchedulerStorage, nullptr);
  TSchedulerStorage& storage = *Dm().SchedulerStorage;
  // Looks the index up afresh at each use, because a reload may place the resource elsewhere; -1
  // means it is gone, hence the ASSERT_GE before an index is used.
  auto jane = [&] {
    for (Integer i = 0; i < storage.ResourceCount(); ++i)
      if (storage.ResourceID(i) == u"RES-1") return i;
    return Integer(-1);
  };
  ASSERT_GE(jane(), 0);
  storage.SetResourceVisible(jane(), false);
  Import(File("events.ics", Events));
  ASSERT_GE(jane(), 0);
  EXPECT_FALSE(storage.ResourceVisible(jane()));

  // Hidden again but signed out, the resource comes back visible, because the reload takes Visible
  // from the table, where it is still true.
  Dm().SignInState().SignedIn = false;
  storage.SetResourceVisible(jane(), false);
  Import(File("events.ics", Events));
  ASSERT_GE(jane(), 0);
  EXPECT_TRUE(storage.ResourceVisible(jane()));
}

}  // namespace
