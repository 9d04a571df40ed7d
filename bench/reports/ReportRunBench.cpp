// "Run Report" on a large contacts table, against python3's sqlite3 doing
// the same selection.
//
// Ours: a database with the contacts (made untimed) and a five-column
// Contacts report in the Classic Table layout with a text condition, a sort
// and a count total; TReportCompiler::Execute timed: the statement, the
// query, the table of the document with its links and totals, the
// statistics in the report-settings file. The peer: python3 puts the same
// rows into an SQLite table (untimed), then selects and sorts the matching
// rows into lists of texts and counts them, its interpreter's start counted.
// Printed: both times and the ratio; the figure to reach is ours under 5 s
// for 100 000 contacts.
//
//   report_run_bench [contacts]   (default 100000; VX_BENCH_DIR holds the files)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/tools/ImportBenchSupport.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/richview/RVEdit.h"
#include "platform/richview/RVStyle.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/TestSupport.h"
#include "sections/reports/ReportCompiler.h"
#include "sections/reports/ReportsModel.h"

namespace {

const char* const Cities[] = {"Boston", "Paris", "Lisbon", "Oslo", "Brighton", "Kyoto", "Austin", "Lima"};

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const long contacts = argc > 1 ? std::atol(argv[1]) : 100000;
  const std::filesystem::path dir = importbench::FreshFolder("reportrun");
  VclTest::Begin();
  Tdm* module = importbench::OpenBenchDataModule(dir);

  TPlixDBTable& table = dm->Table("Contacts");
  RunInOneTransaction(dm->VxOrg(), [&] {
    for (long i = 0; i < contacts; ++i) {
      table.Append();
      table.SetWideString("FileAs", u"Contact " + UTF8Decode(std::to_string(i)));
      table.SetWideString("CompanyName", u"Company " + UTF8Decode(std::to_string(i % 313)));
      table.SetWideString("BusinessAddressCity", UTF8Decode(Cities[i % 8]));
      table.SetDateTime("Birthday", EncodeDate(1950, 1, 1) + static_cast<double>(i % 20000));
      table.SetWideString("PrimaryEmailAddress", u"c" + UTF8Decode(std::to_string(i)) + u"@example.org");
      table.SetInteger("Folder", 7);
      table.Post();
    }
  });
  const std::filesystem::path reports = dir / "Data Files" / "Reports";
  std::filesystem::create_directories(reports);
  std::string definition =
      "[ReportsConfig]\nNumOfReports=1\n[ReportsDefs_1]\nReportName=Contacts\nReportTable=Contacts\n"
      "NumOfColumns=5\nNumOfConditions=1\nReportSortColumn=FileAs\nReportSortDirection=Ascending\n"
      "[ReportsDefs_1_Condition_1]\nFieldName=BusinessAddressCity\nConditionOperator=3\nConditionValue=ton\n";
  const char* const fields[] = {"FileAs", "CompanyName", "BusinessAddressCity", "Birthday", "PrimaryEmailAddress"};
  for (int c = 0; c < 5; ++c)
    definition += "[ReportsDefs_1_Column_" + std::to_string(c + 1) + "]\nDataField=" + fields[c] +
                  "\nDataFieldOrder=" + std::to_string(c + 1) + "\nColumnTitle=" + fields[c] +
                  "\nColumnTotalize=" + (c == 0 ? "Count" : "None") + "\n";
  std::ofstream(reports / "Bench.vxr") << definition;
  dm->Settings.CurrentReportsFileName = UTF8Decode((reports / "Bench.vxr").string());
  TReportsModel model(*dm);
  model.LoadReportList();
  model.FocusListRow(1);
  TRVStyle styles;
  TRichViewEdit document(nullptr);
  document.SetStyle(&styles);
  TReportCompiler run(*dm, model, document);

  auto start = importbench::Clock::now();
  const bool ran = run.Execute();
  const double oursSeconds = importbench::SecondsSince(start);
  const long ours = run.RecordCount;
  // What showing the result adds: one layout of the document (the run
  // leaves that to the view that shows it).
  start = importbench::Clock::now();
  document.Format();
  const double layoutSeconds = importbench::SecondsSince(start);
  for (const auto& t : dm->Tables()) t->SetActive(false);
  dm->VxOrg().SetConnected(false);

  const std::string script =
      "import sqlite3, sys\n"
      "n = int(sys.argv[2])\n"
      "cities = ['Boston', 'Paris', 'Lisbon', 'Oslo', 'Brighton', 'Kyoto', 'Austin', 'Lima']\n"
      "db = sqlite3.connect(sys.argv[1])\n"
      "db.execute('CREATE TABLE Contacts (id INTEGER PRIMARY KEY, FileAs TEXT, CompanyName TEXT,'\n"
      "           ' BusinessAddressCity TEXT, Birthday REAL, PrimaryEmailAddress TEXT, Folder INT)')\n"
      "db.executemany('INSERT INTO Contacts VALUES (?,?,?,?,?,?,?)',\n"
      "    ((i, 'Contact %d' % i, 'Company %d' % (i % 313), cities[i % 8], 18264.0 + i % 20000,\n"
      "      'c%d@example.org' % i, 7) for i in range(n)))\n"
      "db.commit()\n"
      "rows = [[str(v) for v in r] for r in db.execute(\n"
      "    'SELECT FileAs, CompanyName, BusinessAddressCity, Birthday, PrimaryEmailAddress, id, Folder'\n"
      "    ' FROM Contacts WHERE BusinessAddressCity LIKE \"%ton%\" ORDER BY FileAs')]\n"
      "print(len(rows))\n";
  start = importbench::Clock::now();
  const long peer = importbench::RunPython(dir, script, "'" + (dir / "peer.sqlite").string() + "' " +
                                                            std::to_string(contacts));
  const double peerSeconds = importbench::SecondsSince(start);

  std::printf("A five-column Contacts report with a condition and a total over %ld contacts\n", contacts);
  std::printf("  ours (TReportCompiler::Execute):              %8.2f s  (%ld records)\n", oursSeconds, ours);
  std::printf("  one layout of the written document (not part of the run): %8.2f s\n", layoutSeconds);
  std::printf("  peer (python3 sqlite3 select, with its inserts): %8.2f s  (%ld records)\n", peerSeconds, peer);
  std::printf("  ratio ours/peer: %.2f (figure to reach: ours under 5 s)\n", oursSeconds / peerSeconds);
  delete module;
  dm = nullptr;
  VclTest::End();
  return ran && ours == peer && ours > 0 ? 0 : 1;
}
