// The store's date-range list over 2 000 series for one year, beside the
// calendar rules of python3-dateutil expanding the same series.
//
// The series (fixed seed, each with a subject, a location and a calendar
// user) mix every kind: daily every 1 to 3 days, every
// weekday, weekly on two or three days, monthly on a day number or the n-th
// weekday, yearly; they start in 2024 or 2025 and never end, so the year
// asked for, 2026, lies well inside them. The store lists every occurrence
// of 2026 (TSchedulerDBStorage::EventsBetween); then, timed apart, every
// occurrence is made into its event object, as a view showing them all
// would. dateutil's rrule.between lists the same starts. Both must count the
// same occurrences. Printed: the best and the median of the rounds, the
// ratio of the list to dateutil, and whether the list stays under the
// figure to reach, 100 ms.
//
//   scheduler_bench [series] [rounds]   (defaults 2000 and 9)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/scheduler/SchedulerDBStorage.h"

namespace {

using Clock = std::chrono::steady_clock;

struct TSeries {
  TSchedulerEvent Event;
  std::string Rule;
};

std::vector<TSeries> MakeSeries(int Count) {
  std::mt19937 random(97);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  static const char* const days[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
  std::vector<TSeries> out;
  for (int i = 0; i < Count; ++i) {
    TSeries s;
    TSchedulerEvent& e = s.Event;
    const TDateTime day = EncodeDate(2024, 1, 1) + pick(0, 700);
    e.EventType = etPattern;
    e.StartDate = day + pick(16, 72) / 96.0;
    e.EndDate = e.StartDate + 1.0 / 24;
    e.RecId = i + 1;
    e.Subject = u"Series " + UTF8Decode(std::to_string(i)) + u" of the weekly planning round";
    e.Location = u"Room " + UTF8Decode(std::to_string(i % 40));
    e.ResourceID = u"USER" + UTF8Decode(std::to_string(i % 7));
    TSchedulerRecurrenceInfo& r = e.Recurrence;
    r.PatternStart = day;
    r.OccurrenceLimit = -1;
    switch (i % 6) {
      case 0:
        r.RecurKind = 0;
        r.DayKind = 1;
        r.Interval = pick(1, 3);
        s.Rule = "FREQ=DAILY;INTERVAL=" + std::to_string(r.Interval);
        break;
      case 1:
        r.RecurKind = 0;
        r.DayKind = 2;
        s.Rule = "FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR";
        break;
      case 2: {
        r.RecurKind = 1;
        r.Interval = pick(1, 2);
        std::string list;
        while (r.WeekdaySet == 0 || pick(0, 2) > 0) {
          const int d = pick(0, 6);
          if ((r.WeekdaySet >> d) & 1) break;
          r.WeekdaySet |= static_cast<Byte>(1 << d);
        }
        for (int d = 0; d < 7; ++d)
          if ((r.WeekdaySet >> d) & 1) list += std::string(list.empty() ? "" : ",") + days[d];
        s.Rule = "FREQ=WEEKLY;WKST=MO;INTERVAL=" + std::to_string(r.Interval) + ";BYDAY=" + list;
        break;
      }
      case 3:
        r.RecurKind = 2;
        r.DayKind = 0;
        r.DayIndex = pick(1, 28);
        s.Rule = "FREQ=MONTHLY;BYMONTHDAY=" + std::to_string(r.DayIndex);
        break;
      case 4: {
        r.RecurKind = 2;
        const int weekday = pick(0, 6);
        r.DayKind = static_cast<Byte>(4 + weekday);
        r.DayIndex = pick(1, 5);
        s.Rule = std::string("FREQ=MONTHLY;BYDAY=") + days[weekday] +
                 ";BYSETPOS=" + std::to_string(r.DayIndex == 5 ? -1 : r.DayIndex);
        break;
      }
      default:
        r.RecurKind = 3;
        r.DayKind = 0;
        r.Interval = pick(1, 12);
        r.DayIndex = pick(1, 28);
        s.Rule = "FREQ=YEARLY;BYMONTH=" + std::to_string(r.Interval) + ";BYMONTHDAY=" + std::to_string(r.DayIndex);
    }
    out.push_back(std::move(s));
  }
  return out;
}

std::string Stamp(TDateTime Value) {
  Word y = 0, m = 0, d = 0, h = 0, n = 0, s = 0, ms = 0;
  DecodeDate(Value, y, m, d);
  DecodeTime(Value + 0.5 / 86400, h, n, s, ms);
  char text[32];
  std::snprintf(text, sizeof text, "%04u%02u%02uT%02u%02u%02u", y, m, d, h, n, s);
  return text;
}

const char* const Peer = R"(import sys, time
from datetime import datetime
from dateutil.rrule import rrulestr
rules = []
for line in open(sys.argv[1]):
    start, rule = line.rstrip('\n').split('|')
    rules.append((datetime.strptime(start, '%Y%m%dT%H%M%S'), rule))
rounds = int(sys.argv[2])
lo, hi = datetime(2026, 1, 1), datetime(2027, 1, 1)
times = []
for _ in range(rounds):
    begin = time.perf_counter()
    count = 0
    for start, rule in rules:
        count += len(rrulestr(rule, dtstart=start).between(lo, hi, inc=True))
    times.append(time.perf_counter() - begin)
times.sort()
print(count, times[0] * 1000, times[len(times) // 2] * 1000)
)";

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 2000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 9;
  const std::vector<TSeries> series = MakeSeries(count);
  TSchedulerDBStorage store;
  for (const TSeries& s : series) store.AddEvent([&](TSchedulerEvent& e) { e = s.Event; });
  const TDateTime from = EncodeDate(2026, 1, 1), to = EncodeDate(2027, 1, 1);

  // The list, and then every occurrence of it made into an event object (as
  // a view that shows them all would).
  std::vector<double> ours, made;
  Integer listed = 0;
  for (int round = 0; round < rounds; ++round) {
    const auto begin = Clock::now();
    const TSchedulerEventList list = store.EventsBetween(from, to);
    listed = list.Count();
    const auto middle = Clock::now();
    TDateTime sum = 0;
    for (TSchedulerEvent* e : list) sum += e->StartDate;
    const auto end = Clock::now();
    if (sum <= 0) return 1;
    ours.push_back(std::chrono::duration<double, std::milli>(middle - begin).count());
    made.push_back(std::chrono::duration<double, std::milli>(end - middle).count());
  }
  std::sort(ours.begin(), ours.end());
  std::sort(made.begin(), made.end());

  const auto dir = std::filesystem::temp_directory_path() / ("vx-scheduler-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    std::ofstream(dir / "peer.py") << Peer;
    std::ofstream rules(dir / "rules.txt");
    for (const TSeries& s : series) rules << Stamp(s.Event.StartDate) << '|' << s.Rule << '\n';
  }
  const std::string command = "python3 '" + (dir / "peer.py").string() + "' '" + (dir / "rules.txt").string() +
                              "' " + std::to_string(std::max(1, rounds / 3));
  long peerCount = -1;
  double peerBest = 0, peerMedian = 0;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    if (std::fscanf(pipe, "%ld %lf %lf", &peerCount, &peerBest, &peerMedian) != 3) peerCount = -1;
    pclose(pipe);
  }
  std::filesystem::remove_all(dir);

  std::printf("%d series over 2026: %d occurrences\n", count, listed);
  std::printf("  store (EventsBetween)   best %8.2f ms   median %8.2f ms\n", ours.front(), ours[ours.size() / 2]);
  std::printf("  + every event object    best %8.2f ms   median %8.2f ms\n", made.front(), made[made.size() / 2]);
  if (peerCount < 0) {
    std::printf("  dateutil                not run (python3-dateutil comes with scripts/setup)\n");
    return 1;
  }
  std::printf("  dateutil rrule.between  best %8.2f ms   median %8.2f ms   (%ld occurrences)\n", peerBest,
              peerMedian, peerCount);
  std::printf("  ratio store/dateutil    %.3f\n", ours.front() / peerBest);
  const bool fast = ours.front() < 100.0;
  std::printf("  under 100 ms            %s\n", fast ? "yes" : "NO");
  return peerCount == listed && fast ? 0 : 1;
}
