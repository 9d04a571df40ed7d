// Two peers written in Python: the calendar rules of python3-dateutil
// (dateutil.rrule) give every occurrence of each pattern for ten years, and
// Python's struct reads the stored pattern at the byte offsets that the
// report writer reads.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "SchedulerTestSupport.h"
#include "platform/rtl/DateTime.h"
#include "platform/scheduler/SchedulerRecurrence.h"

namespace {

using sched_test::Day;
using sched_test::Pattern;

// Checks the recurrence code against outside readers by running short Python scripts and comparing
// text. PeerCases pairs each pattern with a calendar rule of the same meaning; the test writes one
// line per pair with name, start, rule and horizon, and RunPython hands them to the script and
// returns what it printed. The calculator's answers for the same span go through Stamp, so both
// sides are compared as minute stamps. The other test passes a saved pattern as hex and lets
// Python unpack it. Both need python3 on the path, and the first needs dateutil as well.
const char* const RulePeer = R"(import sys
from datetime import datetime
from dateutil.rrule import rrulestr
for line in open(sys.argv[1]):
    name, dtstart, rule, horizon = line.rstrip('\n').split('|')
    start = datetime.strptime(dtstart, '%Y%m%dT%H%M%S')
    end = datetime.strptime(horizon, '%Y%m%dT%H%M%S')
    found = rrulestr(rule, dtstart=start).between(start, end, inc=True)
    print(name + '|' + ','.join(d.strftime('%Y%m%d%H%M') for d in found))
)";

// The < means little-endian without padding, so the fields add up to 4+4+1+8+1+4+1+8+4+1+4 = 40
// bytes. A change to the order or width of a stored field moves those after it and shows up here.
const char* const StructPeer = R"(import struct, sys
data = bytes.fromhex(open(sys.argv[1]).read().strip())
print(len(data))
print(*struct.unpack('<iiBdBiBdiBi', data))
# the report writer's reads: day number 4-7, day type 8, week days 17,
# periodicity 18-21, kind 22
print(struct.unpack_from('<i', data, 4)[0], data[8], data[17], struct.unpack_from('<i', data, 18)[0], data[22])
)";

std::filesystem::path TempFolder() {
  // The process id keeps test processes that run at the same time out of each other's folder.
  auto dir = std::filesystem::temp_directory_path() / ("vx-scheduler-peer-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return dir;
}

// Runs the script on the input; the lines it printed.
std::vector<std::string> RunPython(const char* Script, const std::string& Input) {
  const auto dir = TempFolder();
  const auto script = dir / "peer.py", input = dir / "input.txt";
  // Each stream is a temporary, closed at the end of its statement, so the files are complete
  // before Python opens them.
  std::ofstream(script) << Script;
  std::ofstream(input) << Input;
  // Error output joins the normal output, so a Python traceback comes back as lines and a failing
  // assertion can show it.
  const std::string command = "python3 '" + script.string() + "' '" + input.string() + "' 2>&1";
  std::vector<std::string> lines;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return lines;
  std::string line;
  char buffer[65536];
  // fgets stops at a newline or a full buffer; a long line arrives in pieces and is put together
  // before it is stored.
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) {
    line += buffer;
    if (!line.empty() && line.back() == '\n') {
      line.pop_back();
      lines.push_back(line);
      line.clear();
    }
  }
  if (!line.empty()) lines.push_back(line);
  pclose(pipe);
  std::filesystem::remove_all(dir);
  return lines;
}

std::string Stamp(TDateTime Value, bool Seconds) {
  Word y = 0, m = 0, d = 0, h = 0, n = 0, s = 0, ms = 0;
  DecodeDate(Value, y, m, d);
  // Half a second is added because a time stored as a fraction of a day can sit just below the
  // full second; 8.25 hours must print as 08:15:00, not 08:14:59.
  DecodeTime(Value + 0.5 / 86400, h, n, s, ms);
  char text[32];
  if (Seconds)
    std::snprintf(text, sizeof text, "%04u%02u%02uT%02u%02u%02u", y, m, d, h, n, s);
  else
    std::snprintf(text, sizeof text, "%04u%02u%02u%02u%02u", y, m, d, h, n);
  return text;
}

struct TPeerCase {
  std::string Name;
  TSchedulerEvent Event;
  std::string Rule;
};

// Each pattern beside the rule that says the same. A monthly day above 28
// lands on the last day of shorter months, where the rules skip those
// months: "BYMONTHDAY=D,-1;BYSETPOS=1" (day D, or the last day when the
// month has no day D) says what the pattern means.
std::vector<TPeerCase> PeerCases() {
  std::vector<TPeerCase> cases;
  auto base = [](TDateTime start, Byte kind) {
    TSchedulerEvent e = Pattern(start, 45);
    e.Recurrence.RecurKind = kind;
    return e;
  };
  // Later cases change this event further, so a limit or interval carries over until it is set
  // again or base makes a new event.
  TSchedulerEvent e = base(Day(2026, 2, 17, 8.25), 0);
  e.Recurrence.DayKind = 1;
  e.Recurrence.Interval = 1;
  cases.push_back({"daily", e, "FREQ=DAILY;INTERVAL=1"});
  e.Recurrence.Interval = 5;
  e.Recurrence.OccurrenceLimit = 40;
  cases.push_back({"every 5 days, 40 times", e, "FREQ=DAILY;INTERVAL=5;COUNT=40"});
  e.Recurrence.DayKind = 2;
  e.Recurrence.Interval = 1;
  // Limit 0 hands the end to RangeEnd. That whole day counts, hence UNTIL at its last second.
  e.Recurrence.OccurrenceLimit = 0;
  e.Recurrence.RangeEnd = Day(2029, 6, 30, 0);
  cases.push_back({"every weekday until 30 June 2029", e,
                   "FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR;UNTIL=20290630T235959"});
  e = base(Day(2026, 2, 18, 19), 1);
  e.Recurrence.Interval = 3;
  // WKST=MO in the rule matters: with a three-week step, Sunday belongs to the week begun on the
  // Monday before it, so it ends a taken week instead of starting one.
  e.Recurrence.WeekdaySet = 0b1010011;  // Sunday, Monday, Thursday, Saturday
  cases.push_back({"every 3 weeks on Sunday, Monday, Thursday, Saturday", e,
                   "FREQ=WEEKLY;INTERVAL=3;WKST=MO;BYDAY=SU,MO,TH,SA"});
  e.Recurrence.Interval = 1;
  e.Recurrence.WeekdaySet = 0b0000100;
  e.Recurrence.OccurrenceLimit = 25;
  cases.push_back({"weekly on Tuesday, 25 times", e, "FREQ=WEEKLY;WKST=MO;BYDAY=TU;COUNT=25"});
  for (Integer day : {1, 15, 28, 29, 30, 31}) {
    e = base(Day(2026, 1, 3, 12), 2);
    e.Recurrence.DayKind = 0;
    e.Recurrence.DayIndex = day;
    e.Recurrence.Interval = day == 30 ? 2 : 1;
    const std::string every = ";INTERVAL=" + std::to_string(e.Recurrence.Interval);
    cases.push_back({"monthly day " + std::to_string(day), e,
                     "FREQ=MONTHLY" + every +
                         (day > 28 ? ";BYMONTHDAY=" + std::to_string(day) + ",-1;BYSETPOS=1"
                                   : ";BYMONTHDAY=" + std::to_string(day))});
  }
  const char* const sets[] = {"MO,TU,WE,TH,FR,SA,SU", "MO,TU,WE,TH,FR", "SA,SU", "SU", "MO", "TU", "WE",
                              "TH", "FR", "SA"};
  // Kind 1 is a day, 2 a weekday, 3 a weekend day and 4 to 10 Sunday to Saturday, so kind - 1
  // finds the rule's day list. Week 5 means the last and becomes BYSETPOS=-1.
  for (Byte kind = 1; kind <= 10; ++kind)
    for (Integer week : {1, 2, 3, 4, 5}) {
      // Kinds 1 to 3 keep all five weeks. A named day keeps week 5 and the weeks whose sum with
      // the kind divides by 3: kind 4 gives 2 and 5.
      if ((kind + week) % 3 != 0 && week != 5 && kind > 3) continue;  // a spread, not every pair
      e = base(Day(2026, 5, 20, 7), 2);
      e.Recurrence.DayKind = kind;
      e.Recurrence.DayIndex = week;
      e.Recurrence.Interval = 1 + kind % 3;
      cases.push_back({"monthly kind " + std::to_string(kind) + " week " + std::to_string(week), e,
                       "FREQ=MONTHLY;INTERVAL=" + std::to_string(e.Recurrence.Interval) + ";BYDAY=" +
                           sets[kind - 1] + ";BYSETPOS=" + std::to_string(week == 5 ? -1 : week)});
    }
  e = base(Day(2026, 3, 1, 6), 3);
  e.Recurrence.DayKind = 0;
  // The month for a yearly kind, hence BYMONTH=2 in the rule.
  e.Recurrence.Interval = 2;
  e.Recurrence.DayIndex = 29;
  cases.push_back({"every February 29", e, "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=29,-1;BYSETPOS=1"});
  e.Recurrence.Interval = 7;
  e.Recurrence.DayIndex = 4;
  cases.push_back({"every July 4", e, "FREQ=YEARLY;BYMONTH=7;BYMONTHDAY=4"});
  e.Recurrence.Interval = 9;
  e.Recurrence.DayKind = 5;  // Monday
  e.Recurrence.DayIndex = 1;
  cases.push_back({"the first Monday of September", e, "FREQ=YEARLY;BYMONTH=9;BYDAY=MO;BYSETPOS=1"});
  e.Recurrence.Interval = 5;
  e.Recurrence.DayKind = 2;
  e.Recurrence.DayIndex = 5;
  e.Recurrence.OccurrenceLimit = 6;
  cases.push_back({"the last weekday of May, 6 times", e,
                   "FREQ=YEARLY;BYMONTH=5;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1;COUNT=6"});
  return cases;
}

TEST(OccurrencePeer, EveryPatternMatchesTheCalendarRulesOfDateutilForTenYears) {
  const std::vector<TPeerCase> cases = PeerCases();
  std::ostringstream input;
  for (const TPeerCase& c : cases)
    input << c.Name << '|' << Stamp(c.Event.StartDate, true) << '|' << c.Rule << '|'
          << Stamp(c.Event.StartDate + 3652.5, true) << '\n';
  const std::vector<std::string> lines = RunPython(RulePeer, input.str());
  ASSERT_EQ(lines.size(), cases.size()) << (lines.empty() ? "" : lines.front())
                                        << " (python3-dateutil comes with scripts/setup)";
  for (size_t i = 0; i < cases.size(); ++i) {
    const TPeerCase& c = cases[i];
    SCOPED_TRACE(c.Name + ": " + c.Rule);
    const std::string& line = lines[i];
    ASSERT_EQ(line.substr(0, c.Name.size() + 1), c.Name + "|");
    std::vector<std::string> expected;
    std::istringstream list(line.substr(c.Name.size() + 1));
    for (std::string item; std::getline(list, item, ',');) expected.push_back(item);
    // Guards against two empty lists that agree; the shortest case has six occurrences.
    ASSERT_GT(expected.size(), 5u);
    TSchedulerOccurrenceCalculator calculator(c.Event);
    std::vector<std::string> ours;
    for (const TSchedulerOccurrence& o : calculator.Between(c.Event.StartDate, c.Event.StartDate + 3652.5))
      ours.push_back(Stamp(o.Start, false));
    EXPECT_EQ(ours, expected);
  }
}

TEST(OccurrencePeer, PythonsStructReadsTheStoredPatternAtItsOffsets) {
  TSchedulerRecurrenceInfo info;
  info.OccurrenceLimit = 12;
  info.DayIndex = 3;
  info.DayKind = 6;
  // The two fractions, .25 here and .5 below, are exact in binary, so Python prints them with the
  // same digits.
  info.RangeEnd = 46387.25;
  info.WeekdaySet = 0b0101010;
  info.Interval = 11;
  info.RecurKind = 3;
  info.PatternStart = 46023.5;
  info.YearInterval = 2;
  info.ReminderDay = 46100;
  const AnsiString bytes = info.SaveToText();
  std::string hex;
  for (unsigned char b : bytes) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", b);
    hex += two;
  }
  const std::vector<std::string> lines = RunPython(StructPeer, hex);
  ASSERT_EQ(lines.size(), 3u) << (lines.empty() ? "" : lines.front());
  EXPECT_EQ(lines[0], "40");
  // The 0 between 2 and 46100 is the byte at offset 35, after the year interval.
  EXPECT_EQ(lines[1], "12 3 6 46387.25 42 11 3 46023.5 2 0 46100");
  EXPECT_EQ(lines[2], "3 6 42 11 3");
}

}  // namespace
