// The CSV import against Python's csv module and sqlite3 on the same file.
//
// A seeded file of rows of ten columns (texts with quoted commas and line
// breaks, an ISO date, a number) is imported into TaskEvents of a new
// database through ImportCSVRecords, every column mapped, in its one
// transaction. The peer, python3, reads the same file with csv.reader and
// loads it into an SQLite table of the same ten columns with executemany in
// one transaction (its interpreter's start counted). Printed: both times,
// rows per second and the ratio ours/peer. Both sides must count every row.
//
//   csv_import_bench [rows]   (default 100000; VX_BENCH_DIR holds the files)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/tools/ImportBenchSupport.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "engine/components/Database.h"
#include "platform/rtl/Strings.h"
#include "tools/import/CSVImportSink.h"

namespace {

using importbench::Clock;
using importbench::SecondsSince;

const char* const Columns[] = {"Subject", "Contact", "DueDate", "PercentComplete", "Status",
                               "Priority", "Notes",   "WorkTime", "Billing",         "Companies"};

std::string Quoted(const std::string& Field) {
  if (Field.find_first_of(",\"\r\n") == std::string::npos) return Field;
  std::string out = "\"";
  for (char c : Field) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

void WriteFile(const std::filesystem::path& File, long Rows) {
  std::mt19937 random(20261219);
  std::uniform_int_distribution<int> word(0, 9), count(1, 12), day(1, 28), percent(0, 100);
  static const char* const words[] = {"plan",  "call", "order", "paper",  "meeting",
                                      "bank, loan", "trip", "\"draft\"", "review", "notes"};
  auto phrase = [&] {
    std::string text;
    for (int i = count(random); i > 0; --i) text += (text.empty() ? "" : " ") + std::string(words[word(random)]);
    return text;
  };
  std::ofstream out(File, std::ios::binary);
  for (std::size_t i = 0; i < std::size(Columns); ++i) out << (i ? "," : "") << Columns[i];
  out << "\r\n";
  for (long r = 0; r < Rows; ++r) {
    char date[16];
    std::snprintf(date, sizeof date, "2024-03-%02d", day(random));
    const std::string fields[] = {phrase().substr(0, 100), phrase().substr(0, 60), date,
                                  std::to_string(percent(random)), "Not Started", "Normal",
                                  phrase() + "\n" + phrase(), phrase().substr(0, 60), phrase().substr(0, 60),
                                  phrase().substr(0, 60)};
    for (std::size_t i = 0; i < std::size(fields); ++i) out << (i ? "," : "") << Quoted(fields[i]);
    out << "\r\n";
  }
}

// The peer's run; its printed row count, or -1.
long RunPeer(const std::filesystem::path& File, const std::filesystem::path& Database) {
  const std::string script =
      "import csv, sqlite3, sys\n"
      "con = sqlite3.connect(sys.argv[2])\n"
      "con.execute('PRAGMA journal_mode=TRUNCATE')\n"
      "con.execute('PRAGMA synchronous=FULL')\n"
      "con.execute('CREATE TABLE TaskEvents (id INTEGER PRIMARY KEY, FolderId INTEGER, Subject TEXT, Contact TEXT, "
      "DueDate REAL, PercentComplete REAL, Status TEXT, Priority TEXT, Notes TEXT, WorkTime TEXT, Billing TEXT, "
      "Companies TEXT)')\n"
      "with open(sys.argv[1], encoding='utf-8', newline='') as f:\n"
      "    rows = csv.reader(f)\n"
      "    next(rows)\n"
      "    with con:\n"
      "        con.executemany('INSERT INTO TaskEvents (FolderId, Subject, Contact, DueDate, PercentComplete, Status, "
      "Priority, Notes, WorkTime, Billing, Companies) VALUES (1, ?, ?, julianday(?), ?, ?, ?, ?, ?, ?, ?)', rows)\n"
      "print(con.execute('SELECT COUNT(*) FROM TaskEvents').fetchone()[0])\n";
  return importbench::RunPython(File.parent_path(), script, "'" + File.string() + "' '" + Database.string() + "'");
}

}  // namespace

int main(int argc, char** argv) {
  // The data module's timers need an application, which needs no screen.
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const long rows = argc > 1 ? std::atol(argv[1]) : 100000;
  const std::filesystem::path dir = importbench::FreshFolder("csvimport");
  const std::filesystem::path file = dir / "tasks.csv";
  WriteFile(file, rows);

  // A new database of the schema with one folder (not timed).
  Tdm dm(nullptr);
  TPlixDB& main = dm.VxOrg();
  importbench::CreateBenchDatabase(dm, dir / "bench.vxm");
  for (const char* table : {"TaskEvents", "Folders"}) dm.Table(table).SetActive(true);
  TPlixDBTable& folders = dm.Table("Folders");
  folders.Append();
  folders.SetWideString("Name", u"Imported");
  folders.SetInteger("NumOfItems", 0);
  folders.Post();
  TCSVImportTarget target;
  target.TableName = "TaskEvents";
  target.FolderId = static_cast<Integer>(folders.GetLastAutoInc("id"));
  for (std::size_t i = 0; i < std::size(Columns); ++i) {
    target.Fields.push_back({Columns[i], UTF8Decode(Columns[i])});
    target.ColumnTags.push_back(static_cast<Integer>(i) + 1);
  }

  auto start = Clock::now();
  const Integer ours = ImportCSVRecords(dm, target, u",", file.string(), nullptr);
  const double oursSeconds = SecondsSince(start);
  const Integer stored = dm.CountFolderItems("TaskEvents", target.FolderId);
  for (const auto& table : dm.Tables()) table->SetActive(false);
  main.SetConnected(false);

  start = Clock::now();
  const long peer = RunPeer(file, dir / "peer.sqlite");
  const double peerSeconds = SecondsSince(start);

  std::printf("CSV import of %ld rows of 10 columns (%.1f MB)\n", rows,
              static_cast<double>(std::filesystem::file_size(file)) / 1e6);
  std::printf("  ours (ImportCSVRecords into TaskEvents): %8.2f s  %9.0f rows/s  (%d rows stored)\n", oursSeconds,
              rows / oursSeconds, stored);
  std::printf("  peer (python3 csv + sqlite3):            %8.2f s  %9.0f rows/s  (%ld rows stored)\n", peerSeconds,
              rows / peerSeconds, peer);
  std::printf("  ratio ours/peer: %.2f\n", oursSeconds / peerSeconds);
  if (ours != rows || stored != rows || peer != rows) {
    std::printf("the row counts differ\n");
    return 1;
  }
  return 0;
}
