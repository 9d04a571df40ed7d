// The iCalendar writer: text lines escaped and folded, series rules that
// give the calendar's occurrences (checked by dateutil), and whole files of
// a real database read by Python's icalendar and by libical, then imported
// again through the program's own iCalendar import.
#include <gtest/gtest.h>

#include <libical/ical.h>

#include <cmath>

#include "ExportTestSupport.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Numbers.h"
#include "platform/scheduler/SchedulerRecurrence.h"
#include "tools/import/ExportWriters.h"
#include "tools/import/ICalendarImport.h"

namespace {

TEST(ICalText, EscapesAndFoldsByCharacters) {
  // The limit in the cases is 76 characters a line, the property name and colon included: "S:" and
  // 74 letters fit, and one more moves to a new line that starts with a blank. That blank is not
  // counted in the 76 of a later line. Folding comes after escaping, so a break may fall between a
  // backslash and its comma.
  const struct {
    const char* Why;
    AnsiString Name;
    WideString Value;
    AnsiString Lines;
  } cases[] = {
      {"escapes", "SUMMARY", u"a,b;c\\d", "SUMMARY:a\\,b\\;c\\\\d\r\n"},
      {"line breaks of each kind", "DESCRIPTION", u"1\r\n2\n3\r4", "DESCRIPTION:1\\n2\\n3\\n4\r\n"},
      {"control characters dropped, tab kept", "SUMMARY", u"a\x01\tb\x7f", "SUMMARY:a\tb\r\n"},
      {"76 characters stay one line", "S", WideString(74, u'x'), "S:" + AnsiString(74, 'x') + "\r\n"},
      {"77 give a blank and the last", "S", WideString(75, u'x'), "S:" + AnsiString(74, 'x') + "\r\n x\r\n"},
      {"an escape counts two", "S", WideString(73, u'x') + u",", "S:" + AnsiString(73, 'x') + "\\\r\n ,\r\n"},
      {"pieces of 76 after the first",
       "S", WideString(74 + 76 + 3, u'y'),
       "S:" + AnsiString(74, 'y') + "\r\n " + AnsiString(76, 'y') + "\r\n yyy\r\n"},
      // "S:" + 73 characters puts the pair's first half at 76: it moves on.
      {"a surrogate pair is not split", "S", WideString(73, u'z') + u"\U0001F600!",
       "S:" + AnsiString(73, 'z') + "\r\n \xF0\x9F\x98\x80!\r\n"},
      {"counted in characters, not bytes", "S", WideString(74, u'\u00e9'),
       [] {
         // Each of these letters is two bytes in UTF-8, so the expected line has 150 bytes but 76
         // characters and stays whole.
         AnsiString s = "S:";
         for (int i = 0; i < 74; ++i) s += "\xC3\xA9";
         return s + "\r\n";
       }()},
      {"empty value", "S", u"", "S:\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Why);
    // Starts with text already in it, to show that the function appends and does not clear or fold
    // what is there.
    AnsiString out = "before\r\n";
    WriteICalText(out, c.Name, c.Value);
    EXPECT_EQ(out, "before\r\n" + c.Lines);
  }
}

// Prints, per rule, the first occurrences dateutil gives from the start
// (local wall times of the process's zone).
// Prints, per line of the file "start rule", the first occurrences dateutil
// gives, as wall times.
const char* const ExportRulePeer = R"PY(
import sys, datetime, itertools
from dateutil.rrule import rrulestr
for line in open(sys.argv[1]).read().split('\n'):
    if not line: continue
    start, rule = line.split(' ')
    if 'T' in start:
        dt = datetime.datetime.strptime(start, '%Y%m%dT%H%M%S')
    else:
        dt = datetime.datetime.strptime(start, '%Y%m%d')
    out = []
    for d in itertools.islice(rrulestr(rule, dtstart=dt), 60):
        out.append(d.strftime('%Y%m%d%H%M%S'))
    print(' '.join(out) or '-')
)PY";

// Builds a rule from the stored fields. The cases below show their meaning: kinds 0 to 3 are
// daily, weekly, monthly and yearly; day kind 0 takes DayIndex as a day of the month, other kinds
// take it as a position, with 5 for the last. Weekdays has one bit a day from Sunday at 0x01, so
// 0x2A is Monday, Wednesday and Friday.
TSchedulerRecurrenceInfo Rule(Byte Kind, Integer Interval, Byte DayKind, Integer DayIndex, Byte Weekdays,
                              Integer Limit, TDateTime RangeEnd = -1, Integer YearInterval = 1) {
  TSchedulerRecurrenceInfo info;
  info.RecurKind = Kind;
  info.Interval = Interval;
  info.DayKind = DayKind;
  info.DayIndex = DayIndex;
  info.WeekdaySet = Weekdays;
  // A positive limit becomes COUNT. The cases give 0 together with a range end for a series that
  // ends on a date, and -1 for one without an end.
  info.OccurrenceLimit = Limit;
  info.RangeEnd = RangeEnd;
  // For a yearly rule Interval holds the month and this the step in years: Interval 5 and
  // YearInterval 3 give INTERVAL=3;BYMONTH=5.
  info.YearInterval = YearInterval;
  return info;
}

TEST(ICalRule, GivesTheCalendarsOccurrences) {
  // Far from UTC, where a UTC day would not be the local one.
  TLocalZone zone("Asia/Tokyo");
  // The 31st, so that the monthly case meets months that don't have that day.
  const TDateTime start = EncodeDate(2024, 1, 31) + EncodeTime(9, 30, 0, 0);
  // A Monday, which the weekday and weekly cases need for the start itself to be an occurrence.
  const TDateTime mon = EncodeDate(2024, 1, 1) + EncodeTime(8, 0, 0, 0);
  // For the 31st the rule lists days 28 to 31 and takes the last that exists, through BYSETPOS=-1:
  // 29 in February 2024, 30 in April. A plain BYMONTHDAY=31 would skip those months. UNTIL carries
  // the start's time of day, as in 20240320T080000, so an occurrence on the last day still counts.
  const struct {
    const char* Why;
    TSchedulerRecurrenceInfo Info;
    TDateTime Start;
    bool AllDay;
    // Where this is null, the rule's wording is left open and only the occurrences are compared.
    const char* Expected;  // the rule, when given
  } cases[] = {
      {"daily every 3, count", Rule(0, 3, 1, 1, 0, 10), start, false, "FREQ=DAILY;INTERVAL=3;COUNT=10"},
      {"every weekday", Rule(0, 1, 2, 1, 0, 12), mon, false, "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR;COUNT=12"},
      {"weekly, three days, every 2, until", Rule(1, 2, 0, 1, 0x2A, 0, EncodeDate(2024, 3, 20)), mon, false,
       "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE,FR;UNTIL=20240320T080000"},
      {"weekly on Sunday and Saturday", Rule(1, 1, 0, 1, 0x41, 9), mon, false, nullptr},
      {"monthly on the 31st, shorter months their last", Rule(2, 1, 0, 31, 0, 14), start, false,
       "FREQ=MONTHLY;BYMONTHDAY=28,29,30,31;BYSETPOS=-1;COUNT=14"},
      {"monthly on the 15th every 2", Rule(2, 2, 0, 15, 0, 8), EncodeDate(2024, 1, 15) + 0.5, false, nullptr},
      {"monthly, second Tuesday", Rule(2, 1, 6, 2, 0, 12), EncodeDate(2024, 1, 9) + 0.25, false,
       "FREQ=MONTHLY;BYDAY=2TU;COUNT=12"},
      {"monthly, last Friday", Rule(2, 1, 9, 5, 0, 12), EncodeDate(2024, 1, 26) + 0.25, false, nullptr},
      {"monthly, last weekday", Rule(2, 1, 2, 5, 0, 12), EncodeDate(2024, 1, 31) + 0.25, false, nullptr},
      {"monthly, first weekend day", Rule(2, 1, 3, 1, 0, 12), EncodeDate(2024, 1, 6) + 0.25, false, nullptr},
      {"monthly, last day", Rule(2, 1, 1, 5, 0, 12), EncodeDate(2024, 1, 31) + 0.25, false, nullptr},
      {"yearly, 29 February", Rule(3, 2, 0, 29, 0, 5), EncodeDate(2024, 2, 29) + 0.75, false,
       "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=28,29;BYSETPOS=-1;COUNT=5"},
      {"yearly every 3, third Sunday of May", Rule(3, 5, 4, 3, 0, 4, -1, 3), EncodeDate(2024, 5, 19) + 0.5, false,
       "FREQ=YEARLY;INTERVAL=3;BYMONTH=5;BYDAY=3SU;COUNT=4"},
      {"all-day weekly until a date", Rule(1, 1, 0, 1, 0x04, 0, EncodeDate(2024, 2, 27)), EncodeDate(2024, 1, 2),
       true, "FREQ=WEEKLY;BYDAY=TU;UNTIL=20240227"},
      {"endless daily", Rule(0, 1, 1, 1, 0, -1), start, false, "FREQ=DAILY"},
  };
  std::string input;
  // Filled in the order of the cases, the same as the lines of input, so one index serves cases,
  // our occurrences and the peer's.
  std::vector<std::vector<std::string>> expected;
  for (const auto& c : cases) {
    TSchedulerRecurrenceInfo info = c.Info;
    // The start is written once in the table and copied into the rule here, so that the two can't
    // disagree.
    info.PatternStart = c.Start;
    if (info.RecurKind == 1 && info.WeekdaySet == 0) info.WeekdaySet = 1;
    const AnsiString rule = ICalRuleOfRecurrence(info, c.Start, c.Start + 1.0 / 24, c.AllDay);
    if (c.Expected != nullptr) EXPECT_EQ(rule, c.Expected) << c.Why;
    // An empty rule would leave the peer a line it can't use, so the test stops here and names the
    // case.
    ASSERT_FALSE(rule.empty()) << c.Why;
    // The peer tells the two forms apart by the "T", which is quoted in the format to be taken as
    // a letter.
    const std::string startText = c.AllDay ? FormatDateTime("yyyymmdd", c.Start)
                                           : FormatDateTime("yyyymmdd\"T\"hhnnss", c.Start);
    // The peer splits the line at the blank into exactly two parts, so neither part may contain
    // one.
    input += startText + " " + rule + "\n";
    // The calendar's own calculator gets the same rule and start; its occurrences are what
    // dateutil must find from the exported text.
    TSchedulerOccurrenceCalculator calc(info, c.Start, c.Start + 1.0 / 24);
    std::vector<std::string> mine;
    // The peer stops at 60 as well. The limit is what ends the rule without an end, and the two
    // numbers must be changed together.
    for (Integer i = 0; i < 60 && calc.Next(); ++i) mine.push_back(Digits(calc.Current().Start));
    expected.push_back(mine);
  }
  TTestFolder folder("exp-rules");
  const std::string in = folder / "rules.txt";
  // The unnamed stream is closed at the end of the statement, so the file is complete before the
  // peer opens it.
  std::ofstream(in) << input;
  int status = 0;
  const std::vector<std::string> peer = RunPeer(folder.Path(), ExportRulePeer, {in}, "Asia/Tokyo", status);
  ASSERT_EQ(status, 0) << (peer.empty() ? "" : peer.back());
  // Guards the indexing below, should the peer stop early.
  ASSERT_GE(peer.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].Why);
    std::vector<std::string> theirs = peer[i] == "-" ? std::vector<std::string>() : SplitOn(peer[i], ' ');
    // Comparing whole lists checks the number of occurrences as well as their times.
    EXPECT_EQ(theirs, expected[i]);
  }
}

// Prints each VEVENT's properties as Python's icalendar reads them: texts
// as the hex of their UTF-8, times as local wall times, and the first
// occurrences of a rule by dateutil.
const char* const ExportedCalendarPeer = R"PY(
import sys, datetime, itertools
from icalendar import Calendar
from dateutil.rrule import rrulestr
cal = Calendar.from_ical(open(sys.argv[1], 'rb').read())
print('PRODID', str(cal['PRODID']))
print('END')
def when(v):
    if isinstance(v, datetime.datetime):
        return (v.astimezone() if v.tzinfo else v).strftime('%Y%m%d%H%M%S')
    return v.strftime('%Y%m%d')
for ev in cal.walk('VEVENT'):
    for key in ('SUMMARY', 'LOCATION', 'DESCRIPTION', 'UID', 'TRANSP', 'X-HARLAXON-RESOURCEID',
                'X-HARLAXON-FLAG', 'X-HARLAXON-TYPE', 'X-HARLAXON-CATEGORY'):
        if key in ev:
            print(key, str(ev[key]).encode('utf-8').hex() or '-')
    if 'SEQUENCE' in ev:
        print('SEQUENCE', ev.decoded('SEQUENCE'))
    for key in ('DTSTART', 'DTEND', 'CREATED', 'LAST-MODIFIED', 'DTSTAMP'):
        if key in ev:
            print(key, when(ev.decoded(key)))
    if 'RRULE' in ev:
        start = ev.decoded('DTSTART')
        if not isinstance(start, datetime.datetime):
            start = datetime.datetime(start.year, start.month, start.day)
        rule = ev['RRULE'].to_ical().decode()
        print('OCC', ' '.join(when(d) for d in itertools.islice(rrulestr(rule, dtstart=start), 40)))
    print('END')
)PY";

class ICalendarExport : public ExportFixture {
protected:
  // Exports, then returns the file's bytes. Expected is the number of events the writer must
  // report; -1 leaves it unchecked, because 0 is a real expectation for an empty choice.
  AnsiString Export(const std::string& Name, const TExportRows& Rows = {}, Integer Expected = -1) {
    const Integer written = ExportEventsToICalendar(Dm(), WidePath(Name), Rows);
    if (Expected >= 0) EXPECT_EQ(written, Expected);
    return FileBytes(Path(Name));
  }
};

// The parse of libical: no component and no property it could not read.
void ExpectLibicalReads(const AnsiString& Text, Integer Events) {
  icalcomponent* calendar = icalparser_parse_string(Text.c_str());
  // Leaves only this helper when it fails, not the test that called it.
  ASSERT_NE(calendar, nullptr);
  EXPECT_EQ(icalcomponent_isa(calendar), ICAL_VCALENDAR_COMPONENT);
  // libical keeps going when it can't read a line and records an error in the component, so a
  // result that isn't null is not proof enough.
  EXPECT_EQ(icalcomponent_count_errors(calendar), 0) << icalcomponent_as_ical_string(calendar);
  EXPECT_EQ(icalcomponent_count_components(calendar, ICAL_VEVENT_COMPONENT), Events);
  for (icalcomponent* e = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); e != nullptr;
       e = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
    // Both are looked for in each event: DTSTAMP is required by the standard, and DTSTART is
    // needed to place the event.
    EXPECT_NE(icalcomponent_get_first_property(e, ICAL_DTSTAMP_PROPERTY), nullptr);
    EXPECT_NE(icalcomponent_get_first_property(e, ICAL_DTSTART_PROPERTY), nullptr);
  }
  // The parsed tree belongs to the caller and has to be released here.
  icalcomponent_free(calendar);
}

TEST_F(ICalendarExport, AFileReadByIcalendarAndLibicalAndImportedAgain) {
  // Summer time: 14:00 in Berlin in July is 12:00 UTC, in January 13:00.
  TLocalZone zone("Europe/Berlin");
  // The comma in the name must be escaped in the file and come back plain. The event stores the
  // row's id, and the file carries the name.
  const Integer type = Append("AppTypes", [](TPlixDBTable& t) { t.SetWideString("Name", u"Meeting, big"); });
  const Integer category = Append("AppCategories", [](TPlixDBTable& t) { t.SetWideString("Name", u"Work & play"); });
  // A flag's "&" stays single (it is doubled only for captions).
  const Integer flag = Append("FlagMarkers", [](TPlixDBTable& t) { t.SetWideString("Name", u"Red & urgent"); });
  // With "LOCATION:" in front this is over 76 characters, so the line is folded, and it holds a
  // surrogate pair and two-byte letters besides.
  const WideString longLocation = u"Room \U0001F3E2 " + WideString(70, u'\u00e9') + u"; end";
  std::vector<TExportEvent> events(4);
  events[0].Subject = u"Plan, review; and \\ more";
  events[0].Location = u"Hall 1\r\nsecond floor";
  // Markup goes in, plain text comes out: the peer must read "first & line", a line break and
  // "second line", without tags or entities.
  events[0].Notes = u"<p>first &amp; line</p>\r\nsecond line";
  // The ending is split off: the file has UID abc-123 and SEQUENCE 7.
  events[0].EventID = u"abc-123-VXRSEQ7";
  events[0].Start = EncodeDate(2024, 7, 1) + EncodeTime(14, 0, 0, 0);
  events[0].End = EncodeDate(2024, 7, 1) + EncodeTime(15, 30, 0, 0);
  // January is one hour ahead of UTC in Berlin, so this is written as 130000Z. The modification
  // below, in June, is two hours ahead, and 08:15:30 becomes 061530Z.
  events[0].Created = EncodeDate(2024, 1, 10) + EncodeTime(14, 0, 0, 0);
  events[0].Modified = EncodeDate(2024, 6, 30) + EncodeTime(8, 15, 30, 0);
  events[0].Type = type;
  events[0].Category = category;
  events[0].Flag = flag;
  events[0].Recurring = true;
  // 0x02 and 0x08 are Monday and Wednesday. The start, 1 July 2024, is a Monday, so the six
  // occurrences run to Wednesday 17 July.
  events[0].Recurrence = Rule(1, 1, 0, 1, 0x02 | 0x08, 6);
  events[0].Recurrence.PatternStart = events[0].Start;
  events[1].Subject = u"Holiday";
  events[1].AllDay = true;
  events[1].State = 0;
  // Nothing stands before the ending here, so it isn't split off: an empty UID would result. The
  // whole text stays the UID and SEQUENCE is 0.
  events[1].EventID = u"-VXRSEQ2";
  events[1].Start = EncodeDate(2024, 12, 24);
  // Written unchanged as DTEND. An iCalendar end date is not itself part of the event, which
  // therefore covers 24 to 26 December.
  events[1].End = EncodeDate(2024, 12, 27);
  events[2].Subject = u"Winter";
  events[2].Location = longLocation;
  events[2].EventID = u"w1";
  // Neither 0 nor 2: it is written as transparent time and reads back as 0.
  events[2].State = 1;
  events[2].Start = EncodeDate(2024, 1, 15) + EncodeTime(14, 0, 0, 0);
  events[2].End = events[2].Start + 1.0 / 24;
  events[2].Modified = EncodeDate(2024, 1, 2) + EncodeTime(9, 0, 0, 0);
  events[2].Recurring = true;
  // The end date has no time, yet the occurrence at 14:00 on 15 March belongs to the series. UNTIL
  // takes the start's time and becomes 20240315T140000, which gives three occurrences.
  events[2].Recurrence = Rule(2, 1, 0, 15, 0, 0, EncodeDate(2024, 3, 15));
  events[2].Recurrence.PatternStart = events[2].Start;
  events[3].Subject = u"Other resource";
  // This event has neither a creation nor a modification time, so its stamp must come from the
  // clock at export.
  events[3].ResourceID = u"RES-2";
  events[3].EventID = u"other";
  events[3].Start = EncodeDate(2024, 2, 1) + 0.5;
  events[3].End = events[3].Start + 0.25;
  // Stored in the order of the vector, which lets the checks below use one index for the events,
  // the file and the imported rows.
  for (const TExportEvent& e : events) AppendEvent(e);

  // Only the chosen resource's events.
  TExportRows one;
  one.ResourceID = u"RES-1";
  const AnsiString text = Export("one.ics", one, 3);
  const AnsiString head =
      "BEGIN:VCALENDAR\r\nPRODID:-//Harlaxon//Vellumix 1.2//EN\r\nVERSION:2.0\r\nCALSCALE:GREGORIAN\r\nBEGIN:VEVENT\r\n";
  EXPECT_EQ(text.substr(0, head.size()), head);
  // 15 is the length of END:VCALENDAR with its CR LF.
  EXPECT_EQ(text.substr(text.size() - 15), "END:VCALENDAR\r\n");
  // Each piece has a line end on both sides, so it matches whole lines and not the start of a
  // longer one. The series' times have no Z: they are local, so that 14:00 stays 14:00 when summer
  // time begins or ends, which a start fixed in UTC would not do.
  for (const char* line : {"\r\nDTSTART:20240701T140000\r\n", "\r\nDTEND:20240701T153000\r\n",
                           "\r\nCREATED:20240110T130000Z\r\n", "\r\nLAST-MODIFIED:20240630T061530Z\r\n",
                           "\r\nDTSTAMP:20240630T061530Z\r\n", "\r\nSUMMARY:Plan\\, review\\; and \\\\ more\r\n",
                           "\r\nLOCATION:Hall 1\\nsecond floor\r\n", "\r\nUID:abc-123\r\nSEQUENCE:7\r\n",
                           "\r\nRRULE:FREQ=WEEKLY;BYDAY=MO,WE;COUNT=6\r\n", "\r\nX-HARLAXON-RESOURCEID:RES-1\r\n",
                           "\r\nX-HARLAXON-TYPE:Meeting\\, big\r\n", "\r\nX-HARLAXON-CATEGORY:Work & play\r\n",
                           "\r\nDTSTART;VALUE=DATE:20241224\r\nDTEND;VALUE=DATE:20241227\r\n",
                           "\r\nUID:-VXRSEQ2\r\nSEQUENCE:0\r\n", "\r\nTRANSP:TRANSPARENT\r\n",
                           "\r\nRRULE:FREQ=MONTHLY;BYMONTHDAY=15;UNTIL=20240315T140000\r\n"})
    EXPECT_NE(text.find(line), AnsiString::npos) << line;
  EXPECT_EQ(text.find("Other resource"), AnsiString::npos);
  EXPECT_EQ(text.find("\r\nDTSTART:20240201T110000Z\r\n"), AnsiString::npos);
  // Both searches stop at the same place, or both find nothing, only when no CREATED line lies
  // between the holiday's summary and the next event's.
  EXPECT_EQ(text.find("CREATED", text.find("SUMMARY:Holiday")), text.find("CREATED", text.find("SUMMARY:Winter")))
      << "no CREATED line for an event without one";
  ExpectLibicalReads(text, 3);

  int status = 0;
  const auto blocks = PeerBlocks(RunPeer(Under.Folder.Path(), ExportedCalendarPeer, {Path("one.ics")}, "Europe/Berlin", status));
  ASSERT_EQ(status, 0);
  // One block for the calendar's PRODID and one for each of the three events, in the file's order.
  ASSERT_EQ(blocks.size(), 4u);
  EXPECT_EQ(PeerValue(blocks[0], "PRODID"), "-//Harlaxon//Vellumix 1.2//EN");
  const auto& first = blocks[1];
  EXPECT_EQ(PeerText(first, "SUMMARY"), events[0].Subject);
  // The stored CR LF is a single escaped line break in the file, which Python reads as LF.
  EXPECT_EQ(PeerText(first, "LOCATION"), u"Hall 1\nsecond floor");
  EXPECT_EQ(PeerText(first, "DESCRIPTION"), u"first & line\nsecond line");
  EXPECT_EQ(PeerText(first, "UID"), u"abc-123");
  EXPECT_EQ(PeerValue(first, "SEQUENCE"), "7");
  EXPECT_EQ(PeerText(first, "TRANSP"), u"OPAQUE");
  EXPECT_EQ(PeerText(first, "X-HARLAXON-TYPE"), u"Meeting, big");
  EXPECT_EQ(PeerText(first, "X-HARLAXON-CATEGORY"), u"Work & play");
  EXPECT_EQ(PeerText(first, "X-HARLAXON-FLAG"), u"Red & urgent");
  EXPECT_EQ(PeerText(first, "X-HARLAXON-RESOURCEID"), u"RES-1");
  // The peer runs in the Berlin zone too and prints local times, so they compare directly with the
  // stored ones.
  EXPECT_EQ(PeerValue(first, "DTSTART"), Digits(events[0].Start));
  EXPECT_EQ(PeerValue(first, "DTEND"), Digits(events[0].End));
  EXPECT_EQ(PeerValue(first, "CREATED"), Digits(events[0].Created));
  EXPECT_EQ(PeerValue(first, "LAST-MODIFIED"), Digits(events[0].Modified));
  EXPECT_EQ(PeerValue(first, "OCC"),
            "20240701140000 20240703140000 20240708140000 20240710140000 20240715140000 20240717140000");
  const auto& holiday = blocks[2];
  EXPECT_EQ(PeerText(holiday, "X-HARLAXON-FLAG"), u"<none>") << "no flag, no line";
  // Eight digits without a time show that Python read a date and not a midnight.
  EXPECT_EQ(PeerValue(holiday, "DTSTART"), "20241224");
  EXPECT_EQ(PeerValue(holiday, "DTEND"), "20241227");
  EXPECT_EQ(PeerValue(holiday, "SEQUENCE"), "0");
  EXPECT_EQ(PeerText(holiday, "TRANSP"), u"TRANSPARENT");
  // An empty location leaves the line out altogether; an empty line would be read as empty text
  // here.
  EXPECT_EQ(PeerText(holiday, "LOCATION"), u"<none>");
  const auto& winter = blocks[3];
  EXPECT_EQ(PeerText(winter, "LOCATION"), longLocation);
  EXPECT_EQ(PeerValue(winter, "DTSTART"), "20240115140000");
  EXPECT_EQ(PeerValue(winter, "OCC"), "20240115140000 20240215140000 20240315140000");

  // All Events: every resource; the program's import reads back each row.
  const AnsiString all = Export("all.ics", {}, 4);
  // A single event in UTC: 12:00 in Berlin in winter.
  EXPECT_NE(all.find("\r\nDTSTART:20240201T110000Z\r\nDTEND:20240201T170000Z\r\n"), AnsiString::npos);
  ExpectLibicalReads(all, 4);
  const std::vector<TICalEvent> read = ReadICalendar(all);
  // Must hold before the loop, which uses the position in the file as the index into events.
  ASSERT_EQ(read.size(), 4u);
  for (size_t i = 0; i < read.size(); ++i) {
    SCOPED_TRACE(i);
    const TExportEvent& e = events[i];
    EXPECT_EQ(read[i].Summary, e.Subject);
    // The line break of the first event's location has to return as CR LF, the form in which it
    // was stored.
    EXPECT_EQ(read[i].Location, e.Location);
    EXPECT_EQ(read[i].Start, e.Start);
    EXPECT_EQ(ICalStoredEnd(read[i]), e.End);
    // For an event without a CREATED line the import must give zero, the same as the stored value.
    EXPECT_EQ(read[i].Created, e.Created);
    // Without a modification the stamp stands in: the creation, else now.
    if (e.Modified > 0 || e.Created > 0) EXPECT_EQ(read[i].LastModified, e.Modified > 0 ? e.Modified : e.Created);
    else EXPECT_GT(read[i].LastModified, EncodeDate(2025, 1, 1));
    EXPECT_EQ(ICalAllDay(read[i]), e.AllDay);
    // TRANSP knows two values only, so of the stored states 0 and 1 both come back as 0.
    EXPECT_EQ(read[i].State, e.State >= 2 ? 2 : 0);
    TSchedulerRecurrenceInfo info;
    ASSERT_EQ(ICalRecurrence(read[i], info), e.Recurring);
    if (!e.Recurring) continue;
    // The two rules are compared by what they yield and not field by field, since the same series
    // can be described in more than one way.
    TSchedulerOccurrenceCalculator theirs(info, read[i].Start, ICalStoredEnd(read[i]));
    TSchedulerOccurrenceCalculator ours(e.Recurrence, e.Start, e.End);
    // The two series have six and three occurrences, so twelve steps are enough to go past either
    // end, and both calculators must stop at the same step.
    for (Integer n = 0; n < 12; ++n) {
      ASSERT_EQ(ours.Next(), theirs.Next()) << n;
      if (!theirs.Current().Index && n) break;
      EXPECT_EQ(Digits(ours.Current().Start), Digits(theirs.Current().Start));
    }
  }
  // Stored by the import into an emptied table: the same rows again.
  Run(u"DELETE FROM DayViewEvents; ");
  TICalendarImport import(Dm());
  import.Store(read, u"RES-1");
  // The table was emptied first, so none of the four events can match a stored row and each counts
  // as new.
  EXPECT_EQ(import.Counts().New, 4);
  const auto back = Texts(u"SELECT Subject, Location, StartDate, EndDate, CreatedOn, Options FROM DayViewEvents; ");
  ASSERT_EQ(back.size(), 5u);
  // The first entry of back holds the column names, hence the i + 1. Columns 0, 1 and 5 are
  // Subject, Location and Options in the order of the SELECT.
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(back[i + 1][0], events[i].Subject);
    EXPECT_EQ(back[i + 1][1], events[i].Location);
    EXPECT_EQ(back[i + 1][5], events[i].AllDay ? u"1" : u"0");
  }
}

TEST_F(ICalendarExport, AnEmptyChoiceGivesTheFrameAlone) {
  TExportRows none;
  // No event has this resource. The file must still be a complete calendar, with its header lines
  // and END but no VEVENT.
  none.ResourceID = u"nobody";
  EXPECT_EQ(Export("empty.ics", none, 0),
            "BEGIN:VCALENDAR\r\nPRODID:-//Harlaxon//Vellumix 1.2//EN\r\nVERSION:2.0\r\nCALSCALE:GREGORIAN\r\n"
            "END:VCALENDAR\r\n");
}

}  // namespace
