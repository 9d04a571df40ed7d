// The calendar's exports against Python writing the same events from SQLite.
//
// A seeded set of events (texts with commas, quotes, line breaks and
// non-ASCII characters, one in five a weekly series) is stored in
// DayViewEvents of a new database (not timed). Then timed: the events to
// ".ics" through ExportEventsToICalendar and to ".csv" through
// ExportTableToCSV. The peer, Debian's python3, holds the same rows in an
// SQLite file made before its clock starts and writes them with the csv
// module (every value quoted) and as an iCalendar file with the icalendar
// module. Also timed: the CSV of the shown option, every row by its id in
// reversed order. Printed: each side's times, events per second and the ratios.
// Both sides must write every event.
//
//   export_bench [events]   (default 100000; VX_BENCH_DIR holds the files)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/tools/ImportBenchSupport.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "tools/import/ExportWriters.h"
#include "tools/import/ICalendarImport.h"

namespace {

using importbench::Clock;
using importbench::SecondsSince;

std::vector<TICalEvent> Events(long Count) {
  std::mt19937 random(20261220);
  std::uniform_int_distribution<int> word(0, 9), words(1, 12), day(0, 700), minute(0, 1439), length(15, 240);
  static const char16_t* const texts[] = {u"plan", u"call, back", u"order", u"Gr\u00FC\u00DFe", u"meeting",
                                          u"bank; loan", u"trip", u"\"draft\"", u"review", u"notes\r\nmore"};
  auto phrase = [&] {
    WideString text;
    for (int i = words(random); i > 0; --i) text += (text.empty() ? u"" : u" ") + WideString(texts[word(random)]);
    return text;
  };
  std::vector<TICalEvent> events(static_cast<size_t>(Count));
  for (long e = 0; e < Count; ++e) {
    TICalEvent& event = events[static_cast<size_t>(e)];
    event.UID = u"bench-" + AnsiToWide(std::to_string(e)) + u"@example.org";
    event.Summary = phrase();
    event.Location = phrase();
    event.Description = phrase() + u" " + phrase();
    event.Start = EncodeDate(2024, 1, 1) + day(random) + minute(random) / 1440.0;
    event.End = event.Start + length(random) / 1440.0;
    event.HasEnd = true;
    event.Created = event.Start - 10;
    event.LastModified = event.Start - 2;
    event.State = e % 3 == 0 ? 0 : 2;
    if (e % 5 == 0) {
      event.HasRule = true;
      event.Frequency = 1;
      event.Count = 10;
      event.WeekDays = 2 | 8;
    }
  }
  return events;
}

// The peer: the rows into SQLite (before the clock), then csv and
// icalendar each write them; prints the two times in milliseconds and the
// rows each wrote.
const char* const PeerScript = R"PY(
import csv, sqlite3, sys, time, datetime
from icalendar import Calendar, Event
count, folder = int(sys.argv[1]), sys.argv[2]
con = sqlite3.connect(':memory:')
con.execute('CREATE TABLE DayViewEvents (id INTEGER PRIMARY KEY, EventID TEXT, Subject TEXT, Location TEXT, '
            'Notes TEXT, StartDate TEXT, EndDate TEXT, CreatedOn TEXT, State INTEGER, ResourceID TEXT)')
words = ['plan', 'call, back', 'order', 'Gr\u00fc\u00dfe', 'meeting', 'bank; loan', 'trip', '"draft"', 'review',
         'notes\r\nmore']
import random
r = random.Random(20261220)
def phrase():
    return ' '.join(r.choice(words) for _ in range(r.randint(1, 12)))
base = datetime.datetime(2024, 1, 1)
rows = []
for e in range(count):
    start = base + datetime.timedelta(days=r.randint(0, 700), minutes=r.randint(0, 1439))
    rows.append(('bench-%d@example.org' % e, phrase(), phrase(), phrase() + ' ' + phrase(),
                 start.isoformat(' '), (start + datetime.timedelta(minutes=r.randint(15, 240))).isoformat(' '),
                 (start - datetime.timedelta(days=10)).isoformat(' '), 2, 'RES-1'))
con.executemany('INSERT INTO DayViewEvents (EventID, Subject, Location, Notes, StartDate, EndDate, CreatedOn, '
                'State, ResourceID) VALUES (?,?,?,?,?,?,?,?,?)', rows)
con.commit()
t = time.monotonic()
cur = con.execute('SELECT * FROM DayViewEvents')
with open(folder + '/peer.csv', 'w', newline='', encoding='utf-8') as f:
    w = csv.writer(f, quoting=csv.QUOTE_ALL)
    w.writerow([d[0] for d in cur.description])
    n_csv = 0
    for row in cur:
        w.writerow(row)
        n_csv += 1
csv_ms = (time.monotonic() - t) * 1000
t = time.monotonic()
cal = Calendar()
cal.add('prodid', '-//peer//EN')
cal.add('version', '2.0')
n_ics = 0
for (id_, uid, subject, location, notes, start, end, created, state, res) in con.execute('SELECT * FROM DayViewEvents'):
    ev = Event()
    ev.add('uid', uid)
    ev.add('summary', subject)
    ev.add('location', location)
    ev.add('description', notes)
    ev.add('dtstart', datetime.datetime.fromisoformat(start).replace(tzinfo=datetime.timezone.utc))
    ev.add('dtend', datetime.datetime.fromisoformat(end).replace(tzinfo=datetime.timezone.utc))
    ev.add('dtstamp', datetime.datetime.fromisoformat(created).replace(tzinfo=datetime.timezone.utc))
    cal.add_component(ev)
    n_ics += 1
with open(folder + '/peer.ics', 'wb') as f:
    f.write(cal.to_ical())
ics_ms = (time.monotonic() - t) * 1000
print(int(csv_ms), int(ics_ms), n_csv, n_ics)
)PY";

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::setenv("TZ", "Europe/Berlin", 0);
  const long count = argc > 1 ? std::atol(argv[1]) : 100000;
  const std::filesystem::path dir = importbench::FreshFolder("export");

  Tdm dm(nullptr);
  TPlixDB& main = dm.VxOrg();
  importbench::CreateBenchDatabase(dm, dir / "bench.vxm");
  dm.Table("DayViewEvents").SetActive(true);
  {
    TICalendarImport import(dm);
    import.Store(Events(count), u"RES-1");
  }

  auto start = Clock::now();
  const Integer ics = ExportEventsToICalendar(dm, UTF8Decode((dir / "events.ics").string()));
  const double icsSeconds = SecondsSince(start);
  start = Clock::now();
  const Integer csv = ExportTableToCSV(dm, ExportCodeEvents, UTF8Decode((dir / "events.csv").string()));
  const double csvSeconds = SecondsSince(start);
  // The shown option: every row by its id, in the list's order (reversed
  // here), as the wizard passes a section's list.
  TExportRows shown;
  shown.Option = TExportRowOption::ShownRecords;
  {
    TPlixDBQuery ids(&main);
    ids.SetDatabaseName(main.DatabaseName());
    ids.GetSQL().SetText(u"SELECT id FROM DayViewEvents; ");
    ids.Open();
    for (; !ids.GetEof(); ids.Next()) shown.Ids.push_back(ids.GetInteger("id"));
  }
  std::reverse(shown.Ids.begin(), shown.Ids.end());
  start = Clock::now();
  const Integer byId = ExportTableToCSV(dm, ExportCodeEvents, UTF8Decode((dir / "shown.csv").string()), shown);
  const double byIdSeconds = SecondsSince(start);
  for (const auto& table : dm.Tables()) table->SetActive(false);
  main.SetConnected(false);

  const std::filesystem::path script = dir / "peer.py";
  { std::FILE* f = std::fopen(script.c_str(), "w"); std::fputs(PeerScript, f); std::fclose(f); }
  const std::string command =
      "/usr/bin/python3 '" + script.string() + "' " + std::to_string(count) + " '" + dir.string() + "'";
  long peerCsvMs = -1, peerIcsMs = -1, peerCsv = -1, peerIcs = -1;
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    if (std::fscanf(pipe, "%ld %ld %ld %ld", &peerCsvMs, &peerIcsMs, &peerCsv, &peerIcs) != 4) peerCsv = -1;
    if (pclose(pipe) != 0) peerCsv = -1;
  }
  const double peerCsvSeconds = peerCsvMs / 1000.0, peerIcsSeconds = peerIcsMs / 1000.0;

  std::printf("Export of %ld calendar events\n", count);
  std::printf("  ours .ics: %8.2f s  %9.0f events/s  (%d written, %.1f MB)\n", icsSeconds, count / icsSeconds, ics,
              static_cast<double>(std::filesystem::file_size(dir / "events.ics")) / 1e6);
  std::printf("  peer .ics (python3 icalendar from sqlite3): %8.2f s  %9.0f events/s  (%ld written)\n",
              peerIcsSeconds, count / peerIcsSeconds, peerIcs);
  std::printf("  ours .csv: %8.2f s  %9.0f events/s  (%d written, %.1f MB)\n", csvSeconds, count / csvSeconds, csv,
              static_cast<double>(std::filesystem::file_size(dir / "events.csv")) / 1e6);
  std::printf("  peer .csv (python3 csv from sqlite3):       %8.2f s  %9.0f events/s  (%ld written)\n",
              peerCsvSeconds, count / peerCsvSeconds, peerCsv);
  std::printf("  ours .csv of the shown option (every id, list order): %8.2f s  %9.0f events/s  (%d written)\n",
              byIdSeconds, count / byIdSeconds, byId);
  std::printf("  ratios ours/peer: .ics %.2f, .csv %.2f\n", icsSeconds / peerIcsSeconds, csvSeconds / peerCsvSeconds);
  if (ics != count || csv != count || byId != count || peerCsv != count || peerIcs != count) {
    std::printf("the event counts differ\n");
    return 1;
  }
  return 0;
}
