// Loading a folder of many bookmarks into the bookmarks window's list and
// cards, against python3's sqlite3 reading and sorting the same rows.
//
// Ours: a database with the bookmarks in the "General" folder the window
// makes (rows added untimed), and TBookmarksForm::LoadFolderList timed: the
// query, one list row and one card per bookmark, the sort by title, the card
// arrangement and the folder's count. The peer: python3 puts the same rows
// into an SQLite table (untimed), then selects the folder's rows ordered by
// title into dictionaries and sorts them again by folded title, its
// interpreter's start counted. Printed: both times and the ratio; the
// figure to reach is ours under 2 s for 100 000 bookmarks. Then the quick
// search's Find First over every column of the loaded rows with no match,
// whose figure is under 1 s.
//
//   record_list_bench [bookmarks]   (default 100000; VX_BENCH_DIR holds the files)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/tools/ImportBenchSupport.h"
#include "controls/plixContactGrid.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Variant.h"
#include "controls/vtree/VirtualTrees.h"
#include "platform/vcl/TestSupport.h"
#include "shell/QuickSearch.h"
#include "sections/records/uBookmarksForm.h"

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const long bookmarks = argc > 1 ? std::atol(argv[1]) : 100000;
  const std::filesystem::path dir = importbench::FreshFolder("recordlist");
  VclTest::Begin();
  Tdm* module = importbench::OpenBenchDataModule(dir);

  // The window makes the section's "General" folder.
  auto* form = new TBookmarksForm(nullptr);
  const Integer general = dm->GetTopFolderId(1101);
  TPlixDBTable& table = dm->Table("Bookmarks");
  RunInOneTransaction(dm->VxOrg(), [&] {
    for (long i = 0; i < bookmarks; ++i) {
      table.Append();
      table.SetInteger("FolderId", general);
      table.SetWideString("Title", u"Bookmark " + UTF8Decode(std::to_string((i * 7919) % bookmarks)));
      table.SetWideString("URL", u"https://site" + UTF8Decode(std::to_string(i % 997)) + u".example/");
      table.SetInteger("flag2", static_cast<Integer>(i % 101));
      table.SetInteger("flag3", static_cast<Integer>(i % 13));
      table.SetDateTime("SubmitDate", EncodeDate(2026, 1, 1) + i / 1000.0);
      table.Post();
    }
  });
  TFolderNodeData node;
  node.id = general;
  node.FolderType = 1101;
  node.Name = u"General";

  auto start = importbench::Clock::now();
  form->LoadFolderList(node);
  const double oursSeconds = importbench::SecondsSince(start);
  const long ours = form->LoadedCount;
  const long cards = form->Grid->CellCount();
  // The quick search over every column of the loaded rows, finding nothing
  // (the message it then shows goes nowhere without dialogs).
  form->GridSearchFieldClick(QuickSearchAnyColumn, u"Any Column", WideString());
  form->GridSearchOperatorTypeClick(qsContains, u"Contains");
  form->SetQuickSearchTerm(u"no such text anywhere");
  start = importbench::Clock::now();
  form->tbiFindQuickSearchClick(0);
  const double findSeconds = importbench::SecondsSince(start);
  const bool found = form->vstList->SelectedCount() != 0;
  delete form;
  for (const auto& t : dm->Tables()) t->SetActive(false);
  dm->VxOrg().SetConnected(false);

  const std::string script =
      "import sqlite3, sys\n"
      "n = int(sys.argv[2])\n"
      "db = sqlite3.connect(sys.argv[1])\n"
      "db.execute('CREATE TABLE Bookmarks (id INTEGER PRIMARY KEY, FolderId INT, Title TEXT, URL TEXT,'\n"
      "           ' flag2 INT, flag3 INT, SubmitDate REAL)')\n"
      "db.executemany('INSERT INTO Bookmarks VALUES (?,?,?,?,?,?,?)',\n"
      "    ((i, 5, 'Bookmark %d' % ((i * 7919) % n), 'https://site%d.example/' % (i % 997), i % 101, i % 13,\n"
      "      i / 1000.0) for i in range(n)))\n"
      "db.commit()\n"
      "db.row_factory = sqlite3.Row\n"
      "rows = [dict(r) for r in db.execute('SELECT * FROM Bookmarks WHERE FolderId = 5 ORDER BY Title')]\n"
      "rows.sort(key=lambda r: r['Title'].upper())\n"
      "print(len(rows))\n";
  start = importbench::Clock::now();
  const long peer = importbench::RunPython(dir, script, "'" + (dir / "peer.sqlite").string() + "' " +
                                                            std::to_string(bookmarks));
  const double peerSeconds = importbench::SecondsSince(start);

  std::printf("Loading a folder of %ld bookmarks into the list and the cards\n", bookmarks);
  std::printf("  ours (TBookmarksForm::LoadFolderList):       %8.2f s  (%ld rows, %ld cards)\n", oursSeconds, ours,
              cards);
  std::printf("  peer (python3 sqlite3 rows + sort, with its inserts): %8.2f s  (%ld rows)\n", peerSeconds, peer);
  std::printf("  ratio ours/peer: %.2f (figure to reach: ours under 2 s)\n", oursSeconds / peerSeconds);
  std::printf("Quick search \"Any Column\" Find First over the %ld rows, no match: %.2f s (figure: under 1 s)\n",
              bookmarks, findSeconds);
  delete module;
  dm = nullptr;
  VclTest::End();
  return ours == bookmarks && cards == bookmarks && peer == bookmarks && !found ? 0 : 1;
}
