// The iCalendar reader on its own: dates, rule parts, unfolding, escapes,
// nested components, zones, the recurrence record and damaged files; and a
// calendar written by Python's icalendar module, each event compared with
// what the module wrote and each rule's occurrences with dateutil's.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ICalendarTestSupport.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/scheduler/SchedulerDBStorage.h"
#include "platform/scheduler/SchedulerRecurrence.h"
#include "tests/support/TestFolder.h"
#include "tools/import/ICalendarImport.h"

namespace {

// Turns each byte into two lower-case hex digits, so the byte E2 gives "e2". The loop variable has
// to be unsigned: a plain char can hold E2 as a negative number, and the shifted index would then
// fall before the table.
std::string Hex(const std::string& Bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : Bytes) out += {digits[b >> 4], digits[b & 15]};
  // Empty input gives "-" rather than nothing, so an empty text still fills its column in the
  // peer's rows.
  return out.empty() ? "-" : out;
}

// One folder for the whole binary's run, removed at its end.
std::filesystem::path Folder() {
  // Built on the first call and shared by both tests that run Python. RunPeer writes each script
  // to the same peer.py in it, so those runs must follow one another.
  static TTestFolder folder("ical-reader");
  return folder.Path();
}

AnsiString Calendar(const AnsiString& Body) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + Body + "END:VCALENDAR\r\n";
}

// Wraps property lines in a single event. The count is checked with EXPECT because ASSERT cannot
// be used in a function that returns a value; with no event the caller goes on with a default one.
TICalEvent OnlyEvent(const AnsiString& Body) {
  const std::vector<TICalEvent> events = ReadICalendar(Calendar("BEGIN:VEVENT\r\n" + Body + "END:VEVENT\r\n"));
  EXPECT_EQ(events.size(), 1u);
  return events.empty() ? TICalEvent() : events[0];
}

TEST(ICalendarReader, DatesAndRuleParts) {
  struct Row {
    const char* Text;
    const char* Digits;
  };
  // A "-" marks text that must be refused: 29 February outside a leap year, month 13, hour 25,
  // year 0, or text too short to be a date. The trailing Z is accepted but shifts nothing here;
  // 10:30 stays 10:30, and the zone is applied when a whole event is read.
  const Row rows[] = {
      {"20240105T103000", "20240105103000"}, {"20240105", "20240105000000"}, {"20240105T103000Z", "20240105103000"},
      {"20240229T235959", "20240229235959"}, {"20230229T100000", "-"},        {"20241305", "-"},
      {"20240105T250000", "-"},              {"2024", "-"},                   {"abcdefgh", "-"},
      {"", "-"},                             {"00000101", "-"},               {"99991231T235959", "99991231235959"},
  };
  for (const Row& row : rows) {
    const TDateTime value = ParseICalDateTime(row.Text);
    // Zero is the parser's answer for a refused text, so it is turned into "-" before the
    // comparison instead of being formatted as a date.
    EXPECT_EQ(value == 0 ? std::string("-") : Digits(value), row.Digits) << row.Text;
  }
  // X-COUNTRY stands before COUNT on purpose: a plain search for "COUNT" would stop inside that
  // name and never reach the 3.
  const char* rule = "FREQ=WEEKLY;UNTIL=20240301T000000Z;BYDAY=MO,FR;X-COUNTRY=7;COUNT=3";
  EXPECT_EQ(GetRRulePart("FREQ", rule), "WEEKLY");
  EXPECT_EQ(GetRRulePart("UNTIL", rule), "20240301T000000Z");
  EXPECT_EQ(GetRRulePart("BYDAY", rule), "MO,FR");
  // A name inside another part's name is not that part.
  EXPECT_EQ(GetRRulePart("COUNT", rule), "3");
  // A part that is absent gives an empty string, whether the rule is long or holds just one other
  // part.
  EXPECT_EQ(GetRRulePart("INTERVAL", rule), "");
  EXPECT_EQ(GetRRulePart("FREQ", "COUNT=2"), "");
}

TEST(ICalendarReader, UnfoldsBeforeSplittingAndUnescapesEveryText) {
  // The continuation holds a colon and a tab starts the next; the folds cut
  // a UTF-8 sequence in two.
  const std::string euro = "\xE2\x82\xAC";
  // The alarm's DESCRIPTION comes after the event's and must not replace it. The literal is broken
  // before "e" in the LOCATION line because "e" is a hex digit and would otherwise be taken into
  // the \x9F escape.
  const TICalEvent event = OnlyEvent(
      "UID:abc\r\n"
      "SEQUENCE:3\r\n"
      "SUMMARY:Lunch\\, with\\; friends\\\\ \\N and \\:more\r\n"
      "DESCRIPTION:first part \xE2\x82\r\n \xAC"
      " then: a colon\r\n\tand a tab\\nline two\\rline three\r\n"
      "LOCATION;LANGUAGE=de:Gr\xC3\xBC\xC3\x9F" "e\\, Raum 2\r\n"
      "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:the alarm's\r\nEND:VALARM\r\n"
      "DTSTART;VALUE=DATE:20240105\r\n");
  // The SEQUENCE value is joined to a UID that was read before it, so the order of the two lines
  // decides the identifier.
  EXPECT_EQ(UTF8Encode(event.UID), "abc-VXRSEQ3");
  EXPECT_EQ(UTF8Encode(event.Summary), "Lunch, with; friends\\ \r\n and :more");
  // The space or tab that starts a continuation marks the fold and is dropped with the line break,
  // hence "colonand". Escaped \n and \r each become a full CR LF.
  EXPECT_EQ(UTF8Encode(event.Description), "first part " + euro + " then: a colonand a tab\r\nline two\r\nline three");
  EXPECT_EQ(UTF8Encode(event.Location), "Gr\xC3\xBC\xC3\x9F" "e, Raum 2");
  EXPECT_EQ(Digits(event.Start), "20240105000000");
  EXPECT_TRUE(event.StartDateOnly);
  // Without a DTEND the stored end is one day after the start, which also makes this date-only
  // event an all-day one.
  EXPECT_EQ(Digits(ICalStoredEnd(event)), "20240106000000");
  EXPECT_TRUE(ICalAllDay(event));

  // A UID after the SEQUENCE is the plain UID; lower-case names are names.
  EXPECT_EQ(UTF8Encode(OnlyEvent("SEQUENCE:3\r\nuid:abc\r\n").UID), "abc");
}

TEST(ICalendarReader, StateEndAndLastModified) {
  const TICalEvent busy = OnlyEvent(
      "UID:1\r\nTRANSP:OPAQUE\r\nDTSTART:20240105T100000\r\nDTEND:20240105T090000\r\n"
      "DTSTAMP:20240201T120000\r\n");
  EXPECT_EQ(busy.State, 2);
  // The end lies an hour before the start, so it is replaced by the start plus one day: 5 January
  // 10:00 becomes 6 January 10:00.
  EXPECT_EQ(Digits(ICalStoredEnd(busy)), "20240106100000");
  // A stored length of exactly one day is not enough; this start carries a time of day.
  EXPECT_FALSE(ICalAllDay(busy));
  // Without LAST-MODIFIED the stamp stands in, so a newer file updates.
  EXPECT_EQ(Digits(busy.LastModified), "20240201120000");
  const TICalEvent free = OnlyEvent(
      "UID:2\r\nTRANSP:TRANSPARENT\r\nDTSTART:20240105T100000\r\nDTEND:20240105T100000\r\n"
      "LAST-MODIFIED:20240301T000000\r\nDTSTAMP:20240201T120000\r\n");
  EXPECT_EQ(free.State, 0);
  // An end equal to the start is kept, unlike one before it, so an event of no length stays that
  // way.
  EXPECT_EQ(Digits(ICalStoredEnd(free)), "20240105100000");
  // Here both stamps are present and LAST-MODIFIED wins, although DTSTAMP follows it in the text.
  EXPECT_EQ(Digits(free.LastModified), "20240301000000");
  // Date-only, but less than a day: not all day.
  EXPECT_FALSE(ICalAllDay(OnlyEvent("DTSTART;VALUE=DATE:20240105\r\nDTEND;VALUE=DATE:20240105\r\n")));
}

TEST(ICalendarReader, TimesConvertFromUTCAndNamedZonesIntoLocalTime) {
  // Has to stay alive through the whole loop, because its destructor puts the former TZ back and
  // later rows would convert into another zone.
  TLocalZone zone("Europe/Berlin");
  struct Row {
    const char* Line;
    const char* Local;
  };
  // Berlin is one hour ahead of UTC in January and two in July. 10:00 in New York on 5 January is
  // 15:00 UTC and so 16:00 in Berlin; 10:00 in Tokyo is 01:00 UTC and so 02:00. An unknown zone
  // name, or none, leaves the time as written.
  const Row rows[] = {
      {"DTSTART:20240105T100000Z", "20240105110000"},
      {"DTSTART:20240705T100000Z", "20240705120000"},
      {"DTSTART;TZID=America/New_York:20240105T100000", "20240105160000"},
      {"DTSTART;TZID=\"America/New_York\":20240705T100000", "20240705160000"},
      {"DTSTART;TZID=Asia/Tokyo:20240105T100000", "20240105020000"},
      {"DTSTART;TZID=Nowhere/Special:20240105T100000", "20240105100000"},
      {"DTSTART:20240105T100000", "20240105100000"},
      {"DTSTART;VALUE=DATE:20240105", "20240105000000"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(Digits(OnlyEvent(AnsiString(row.Line) + "\r\n").Start), row.Local) << row.Line;
}

TEST(ICalendarReader, DamagedFilesFailNamingTheLine) {
  struct Row {
    // A string object rather than a character pointer, since one row holds a zero byte that would
    // end a C string early.
    AnsiString Bytes;
    Integer Line;
    const char* Reason;
  };
  // An unclosed component is reported at the line where the outer event began, 3, not where the
  // reader noticed it or where the inner component opened. The last row keeps each physical line
  // within the limit; the two halves exceed it once unfolded, and the error names the first line
  // of the pair.
  const Row rows[] = {
      {"BEGIN:VEVENT\r\nUID:1\r\nEND:VEVENT\r\n", 1, "BEGIN:VCALENDAR"},
      {"hello world\n", 1, "BEGIN:VCALENDAR"},
      {"", 1, "BEGIN:VCALENDAR"},
      {Calendar("BEGIN:VEVENT\r\nUID:1\r\n"), 3, "never closed"},
      {Calendar("BEGIN:VEVENT\r\nUID:1\r\nBEGIN:VEVENT\r\nEND:VEVENT\r\n"), 3, "never closed"},
      {Calendar("BEGIN:VEVENT\r\nUID:1\r\nBEGIN:VALARM\r\nEND:VEVENT\r\n"), 3, "never closed"},
      {Calendar("BEGIN:VEVENT\r\nSUMMARY:a" + AnsiString(1, '\0') + "b\r\nEND:VEVENT\r\n"), 4, "zero byte"},
      {Calendar("BEGIN:VEVENT\r\nSUMMARY:" + AnsiString(ICalMaxLineBytes, 'x') + "\r\nEND:VEVENT\r\n"), 4,
       "longer than 10 MB"},
      {Calendar("BEGIN:VEVENT\r\nSUMMARY:" + AnsiString(ICalMaxLineBytes / 2, 'x') + "\r\n " +
                AnsiString(ICalMaxLineBytes / 2, 'y') + "\r\nEND:VEVENT\r\n"),
       4, "longer than 10 MB"},
  };
  for (const Row& row : rows) {
    try {
      ReadICalendar(row.Bytes);
      // Cut to 60 bytes because some rows carry a line as long as ICalMaxLineBytes, which would
      // flood the test's output.
      ADD_FAILURE() << "read: " << row.Bytes.substr(0, 60);
    } catch (const EICalendarError& e) {
      EXPECT_EQ(e.Line, row.Line) << e.what();
      EXPECT_NE(std::string(e.what()).find(row.Reason), std::string::npos) << e.what();
    }
  }
  // Bare line feeds are accepted as line ends, and a calendar without events is an empty result,
  // not an error.
  EXPECT_TRUE(ReadICalendar("BEGIN:VCALENDAR\nEND:VCALENDAR\n").empty());
  // Lines outside events and lines without a colon are not content.
  EXPECT_EQ(ReadICalendar(Calendar("garbage\r\nSUMMARY:outside\r\nBEGIN:VEVENT\r\nnonsense\r\nEND:VEVENT\r\n")).size(),
            1u);
}

// If no rule is found the check fails but the default record is still returned, so the caller's
// own checks run and fail as well.
TSchedulerRecurrenceInfo RecordOf(const AnsiString& Lines) {
  TSchedulerRecurrenceInfo info;
  EXPECT_TRUE(ICalRecurrence(OnlyEvent(Lines), info)) << Lines;
  return info;
}

TEST(ICalendarReader, RulesBecomeTheRecurrenceRecord) {
  TLocalZone zone("UTC");
  // Friday 5 January 2024 to 1 March 2024: nine Fridays, the last one on
  // 1 March itself.
  const TSchedulerRecurrenceInfo weekly =
      RecordOf("DTSTART:20240105T000000Z\r\nRRULE:FREQ=WEEKLY;UNTIL=20240301T000000Z\r\n");
  // UNTIL is turned into a number of occurrences, and one that starts exactly at UNTIL counts.
  EXPECT_EQ(weekly.OccurrenceLimit, 9);
  // With no BYDAY the weekday of the start supplies the set: 32 is Friday. Adding Monday gives 34
  // in the struct test below, so Monday is 2.
  EXPECT_EQ(weekly.WeekdaySet, 32);
  EXPECT_EQ(weekly.Interval, 1);
  EXPECT_EQ(weekly.RecurKind, 1);
  EXPECT_EQ(weekly.DayKind, 0);
  EXPECT_EQ(Digits(weekly.RangeEnd), "20240301000000");
  EXPECT_EQ(Digits(weekly.PatternStart), "20240105000000");
  EXPECT_EQ(weekly.YearInterval, 1);
  EXPECT_EQ(weekly.ReminderDay, 0);
  EXPECT_EQ(weekly.DayIndex, 1);

  const TSchedulerRecurrenceInfo daily = RecordOf("DTSTART:20240105T100000\r\nRRULE:FREQ=DAILY;COUNT=5;INTERVAL=2\r\n");
  EXPECT_EQ(daily.OccurrenceLimit, 5);
  EXPECT_EQ(daily.Interval, 2);
  EXPECT_EQ(daily.DayKind, 1);
  // COUNT alone ends this rule, so no end date is stored.
  EXPECT_EQ(daily.RangeEnd, 0);

  const TSchedulerRecurrenceInfo hourly = RecordOf("DTSTART:20240105T100000\r\nRRULE:FREQ=HOURLY;INTERVAL=3\r\n");
  EXPECT_EQ(hourly.RecurKind, 0);
  // -1 stands for a rule with neither COUNT nor UNTIL.
  EXPECT_EQ(hourly.OccurrenceLimit, -1);
  // No end: the record ends with the event's end.
  EXPECT_EQ(Digits(hourly.RangeEnd), "20240106100000");

  const TSchedulerRecurrenceInfo monthly =
      RecordOf("DTSTART:20240117T100000\r\nDTEND:20240117T110000\r\nRRULE:FREQ=MONTHLY;INTERVAL=3\r\n");
  EXPECT_EQ(monthly.RecurKind, 2);
  // The day of the month comes from the start, the 17th.
  EXPECT_EQ(monthly.DayIndex, 17);
  EXPECT_EQ(monthly.Interval, 3);
  // This endless rule has a DTEND, so that becomes the range end; the hourly one above had to use
  // the start plus a day.
  EXPECT_EQ(Digits(monthly.RangeEnd), "20240117110000");
  const TSchedulerRecurrenceInfo yearly = RecordOf("DTSTART:20240617T100000\r\nRRULE:FREQ=YEARLY;COUNT=4\r\n");
  EXPECT_EQ(yearly.RecurKind, 3);
  // For a yearly rule this field holds the month of the start, 6 for June, and not the rule's
  // interval.
  EXPECT_EQ(yearly.Interval, 6);
  EXPECT_EQ(yearly.DayIndex, 17);
  EXPECT_EQ(yearly.OccurrenceLimit, 4);
  const TSchedulerRecurrenceInfo byDay =
      RecordOf("DTSTART:20240105T100000\r\nRRULE:FREQ=WEEKLY;BYDAY=SU,MO,TU,WE,TH,FR,SA;INTERVAL=x\r\n");
  EXPECT_EQ(byDay.WeekdaySet, 127);
  // An INTERVAL that is not a number falls back to 1 instead of rejecting the rule.
  EXPECT_EQ(byDay.Interval, 1);

  TSchedulerRecurrenceInfo none;
  // A rule without FREQ counts as no rule at all, the same as an event that has no RRULE.
  EXPECT_FALSE(ICalRecurrence(OnlyEvent("DTSTART:20240105T100000\r\nRRULE:COUNT=3\r\n"), none));
  EXPECT_FALSE(ICalRecurrence(OnlyEvent("DTSTART:20240105T100000\r\n"), none));
}

// The "<" means little-endian without padding, so the sizes simply add up: 4+4+1+8+1+4+1+8+4+1+4 =
// 40 bytes, the length the test asks of the saved record.
const char* const StructPeer = R"(import struct, sys
print(*struct.unpack('<iiBdBiBdiBi', bytes.fromhex(sys.argv[1])))
)";

TEST(ICalendarReader, TheRecordReadsAsPythonsStructReadsIt) {
  TLocalZone zone("UTC");
  const TSchedulerRecurrenceInfo info =
      RecordOf("DTSTART:20240105T120000Z\r\nRRULE:FREQ=WEEKLY;UNTIL=20240301T000000Z;BYDAY=MO,FR\r\n");
  const AnsiString bytes = info.SaveToText();
  ASSERT_EQ(bytes.size(), 40u);
  int status = 0;
  // The record goes over as hex because a command-line argument cannot carry its zero bytes.
  const auto lines = RunPeer(Folder(), StructPeer, {Hex(bytes)}, "UTC", status);
  ASSERT_EQ(status, 0);
  ASSERT_EQ(lines.size(), 1u);
  // Count, DayNumber, DayType, Finish, OccurDays, Periodicity, Recurrence,
  // Start, YearPeriodicity, reserved, DismissDate.
  const std::vector<std::string> fields = SplitOn(lines[0], ' ');
  ASSERT_EQ(fields.size(), 11u) << lines[0];
  // The zeros at positions 3 and 7 only hold the places of the two floating-point dates; the loop
  // skips them and they are compared separately. 34 is Monday 2 plus Friday 32.
  const std::vector<long> whole = {info.OccurrenceLimit, 1, 0, 0, 34, 1, 1, 0, 1, 0, 0};
  for (size_t i : {0u, 1u, 2u, 4u, 5u, 6u, 8u, 9u, 10u}) EXPECT_EQ(std::stol(fields[i]), whole[i]) << i;
  // Exact equality works here because Python prints a float with enough digits to read back as the
  // same value.
  EXPECT_EQ(std::stod(fields[3]), info.RangeEnd);
  EXPECT_EQ(std::stod(fields[7]), info.PatternStart);
  // Eight Fridays from 5 January to 23 February and eight Mondays from 8 January to 26 February.
  // Friday 1 March does not count: its occurrence at 12:00 falls after the UNTIL at 00:00.
  EXPECT_EQ(info.OccurrenceLimit, 16);
}

// Writes a calendar with Python's icalendar module and prints, per event,
// what the file holds in local time, and dateutil's occurrences of its rule.
const char* const CalendarPeer =
#include "ICalendarPeer.inc"
    ;

TEST(ICalendarReader, ACalendarOfPythonsIcalendarModuleReadsAsTheModuleWroteIt) {
  const char* zoneName = "America/New_York";
  // The reader and the peer must work in the same zone, as the peer reports its times in local
  // time.
  TLocalZone zone(zoneName);
  const auto dir = Folder();
  const std::string ics = (dir / "peer.ics").string(), expect = (dir / "peer.txt").string();
  int status = 0;
  const auto output = RunPeer(dir, CalendarPeer, {ics, expect}, zoneName, status);
  ASSERT_EQ(status, 0) << (output.empty() ? std::string() : output.back());
  std::ifstream file(ics, std::ios::binary);
  const AnsiString bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::vector<TICalEvent> events = ReadICalendar(bytes);
  std::ifstream lines(expect);
  std::vector<std::vector<std::string>> rows;
  // Fields are parted by "|". The free texts are compared in hex, so a bar or line break inside
  // them cannot split a row.
  for (std::string line; std::getline(lines, line);) rows.push_back(SplitOn(line, '|'));
  ASSERT_EQ(events.size(), rows.size());
  Integer rules = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::vector<std::string>& row = rows[i];
    ASSERT_EQ(row.size(), 12u);
    const TICalEvent& event = events[i];
    SCOPED_TRACE(row[0]);
    EXPECT_EQ(UTF8Encode(event.UID), row[0]);
    EXPECT_EQ(Hex(UTF8Encode(event.Summary)), row[1]);
    EXPECT_EQ(Hex(UTF8Encode(event.Location)), row[2]);
    EXPECT_EQ(Hex(UTF8Encode(event.Description)), row[3]);
    EXPECT_EQ(Digits(event.Start), row[4]);
    EXPECT_EQ(Digits(ICalStoredEnd(event)), row[5]);
    EXPECT_EQ(ICalAllDay(event) ? "1" : "0", row[6]);
    EXPECT_EQ(std::to_string(event.State), row[7]);
    EXPECT_EQ(Digits(event.LastModified), row[8]);
    EXPECT_EQ(Digits(event.Created), row[9]);
    TSchedulerRecurrenceInfo info;
    // Column 10 holds the rule, or "-" for an event that must yield no record.
    EXPECT_EQ(ICalRecurrence(event, info), row[10] != "-");
    if (row[11] == "-") continue;
    ++rules;
    TSchedulerOccurrenceCalculator calculator(info, event.Start, ICalStoredEnd(event));
    std::string found;
    // dateutil's horizon is inclusive; a second of slack for the fraction.
    const TDateTime horizon = event.Start + 3 * 366 + 1.0 / 86400;
    for (const TSchedulerOccurrence& occurrence : calculator.Between(event.Start, horizon)) {
      // Leaving at the first start past the horizon relies on the occurrences coming in ascending
      // order.
      if (occurrence.Start > horizon) break;
      found += (found.empty() ? "" : ",") + Minutes(occurrence.Start);
    }
    EXPECT_EQ(found, row[11]) << row[10];
  }
  // Guards the comparison itself: if rows lost their occurrence lists, the loop would skip them
  // and still pass.
  EXPECT_EQ(rules, 15);
}

}  // namespace
