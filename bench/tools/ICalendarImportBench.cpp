// The iCalendar import against Python's icalendar module on the same file.
//
// A seeded ".ics" of events (escaped, folded texts with non-ASCII
// characters, UTC times, a weekly rule on every fifth) is read and stored in
// DayViewEvents of a new database through TICalendarImport, in its one
// transaction. The peer, Debian's python3 with icalendar, parses the same
// file and walks its events (its interpreter's start counted). Printed: both
// times, events per second and the ratio ours/peer. Both sides must count
// every event.
//
//   icalendar_import_bench [events]   (default 100000; VX_BENCH_DIR holds the files)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "bench/tools/ImportBenchSupport.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "engine/components/Database.h"
#include "engine/foundations/WideStringList.h"
#include "platform/rtl/Strings.h"
#include "tools/import/ICalendarImport.h"

namespace {

using importbench::Clock;

using importbench::SecondsSince;

void Folded(std::ofstream& Out, const std::string& Line) {
  for (size_t at = 0; at < Line.size(); at += 74) Out << (at ? " " : "") << Line.substr(at, 74) << "\r\n";
}

void WriteFile(const std::filesystem::path& File, long Events) {
  std::mt19937 random(20261219);
  std::uniform_int_distribution<int> word(0, 9), count(1, 14), day(1, 28), hour(0, 22);
  static const char* const words[] = {"plan", "call\\, back", "order", "Gr\u00FC\u00DFe", "meeting",
                                      "bank\\; loan", "trip", "\"draft\"", "review", "notes\\n"};
  auto phrase = [&] {
    std::string text;
    for (int i = count(random); i > 0; --i) text += (text.empty() ? "" : " ") + std::string(words[word(random)]);
    return text;
  };
  std::ofstream out(File, std::ios::binary);
  out << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\n";
  for (long e = 0; e < Events; ++e) {
    char start[32], end[32];
    const int d = day(random), h = hour(random);
    std::snprintf(start, sizeof start, "202403%02dT%02d0000Z", d, h);
    std::snprintf(end, sizeof end, "202403%02dT%02d3000Z", d, h);
    out << "BEGIN:VEVENT\r\nUID:bench-" << e << "@example.org\r\nDTSTAMP:20240301T120000Z\r\n";
    Folded(out, "SUMMARY:" + phrase());
    Folded(out, "LOCATION:" + phrase());
    Folded(out, "DESCRIPTION:" + phrase() + " " + phrase() + " " + phrase());
    out << "DTSTART:" << start << "\r\nDTEND:" << end << "\r\n";
    if (e % 5 == 0) out << "RRULE:FREQ=WEEKLY;COUNT=10;BYDAY=MO,WE\r\n";
    out << "END:VEVENT\r\n";
  }
  out << "END:VCALENDAR\r\n";
}

long RunPeer(const std::filesystem::path& File) {
  const std::string script =
      "import sys\n"
      "from icalendar import Calendar\n"
      "cal = Calendar.from_ical(open(sys.argv[1], 'rb').read())\n"
      "n = 0\n"
      "for e in cal.walk('VEVENT'):\n"
      "    e.get('summary'); e.get('location'); e.get('description'); e.decoded('dtstart'); e.decoded('dtend')\n"
      "    n += 1\n"
      "print(n)\n";
  return importbench::RunPython(File.parent_path(), script, "'" + File.string() + "'");
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const long events = argc > 1 ? std::atol(argv[1]) : 100000;
  const std::filesystem::path dir = importbench::FreshFolder("icalimport");
  const std::filesystem::path file = dir / "events.ics";
  WriteFile(file, events);

  Tdm dm(nullptr);
  TPlixDB& main = dm.VxOrg();
  importbench::CreateBenchDatabase(dm, dir / "bench.vxm");
  dm.Table("DayViewEvents").SetActive(true);

  // What ImportFile does but the report box: read, parse, store.
  auto start = Clock::now();
  std::ifstream in(file, std::ios::binary);
  const AnsiString bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::vector<TICalEvent> read = ReadICalendar(bytes);
  const double readSeconds = SecondsSince(start);
  TICalendarImport import(dm);
  import.Store(read, u"RES-1");
  const double oursSeconds = SecondsSince(start);
  const Integer stored = import.Counts().New;
  for (const auto& table : dm.Tables()) table->SetActive(false);
  main.SetConnected(false);

  start = Clock::now();
  const long peer = RunPeer(file);
  const double peerSeconds = SecondsSince(start);

  std::printf("iCalendar import of %ld events (%.1f MB)\n", events,
              static_cast<double>(std::filesystem::file_size(file)) / 1e6);
  std::printf("  ours (read %.2f s, stored into DayViewEvents): %8.2f s  %9.0f events/s  (%d stored)\n", readSeconds,
              oursSeconds, events / oursSeconds, stored);
  std::printf("  peer (python3 icalendar, parse only):          %8.2f s  %9.0f events/s  (%ld read)\n", peerSeconds,
              events / peerSeconds, peer);
  std::printf("  ratio ours/peer: %.2f\n", oursSeconds / peerSeconds);
  if (static_cast<long>(read.size()) != events || stored != events || peer != events) {
    std::printf("the event counts differ\n");
    return 1;
  }
  return 0;
}
