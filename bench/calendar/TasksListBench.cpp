// Loading the tasks section's list from 100 000 tasks (the query, the
// filters, the sub-tasks under their parents, the sort), against python3's
// sqlite3 reading, filtering, nesting and sorting the same rows.
//
// Ours: a database with the tasks in the tasks top folder, one in four a
// sub-task of an earlier one (made untimed), the section window on it,
// TTasksForm::LoadTaskList timed with the "Open" tab chosen, then one header
// click on "Subject" timed. The peer: python3 puts the same rows into an
// SQLite table (untimed), then selects them by ParentID, drops the closed
// ones, nests them by parent and sorts each level by due date, its
// interpreter's start counted. Figure to reach: the load under 2 s for
// 100 000 tasks, optimised build.
//
//   tasks_list_bench [tasks]   (default 100000; VX_BENCH_DIR holds the files)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/tools/ImportBenchSupport.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/rtl/DateTime.h"
#include "platform/vcl/TestSupport.h"
#include "sections/calendar/uTasksForm.h"

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const long tasks = argc > 1 ? std::atol(argv[1]) : 100000;
  const std::filesystem::path dir = importbench::FreshFolder("taskslist");
  VclTest::Begin();
  Tdm* module = importbench::OpenBenchDataModule(dir);
  const TDateTime today = Date();
  Integer top = dm->GetTopFolderId(300);
  if (top <= 0) top = dm->AddFolderRecord(0, 300, u"Tasks", 17, today, 0, WideString(), false);
  TPlixDBTable& table = dm->Table("TaskEvents");
  const WideString statuses[] = {u"Not Started", u"In Progress", u"Completed", u"Deferred", u""};
  RunInOneTransaction(dm->VxOrg(), [&] {
    for (long i = 0; i < tasks; ++i) {
      table.Append();
      table.SetInteger("FolderId", top);
      table.SetWideString("Subject", u"Task " + UTF8Decode(std::to_string((i * 7919) % tasks)));
      table.SetWideString("Status", statuses[i % 5]);
      table.SetBoolean("Done", i % 7 == 0);
      table.SetDateTime("DueDate", today - 30 + static_cast<double>(i % 90));
      table.SetInteger("ParentID", i % 4 == 3 ? static_cast<Integer>(i / 2 + 1) : 0);
      table.SetInteger("PercentComplete", static_cast<Integer>(i % 101));
      table.SetWideString("Priority", u"Normal");
      table.Post();
    }
  });
  auto* form = new TTasksForm(nullptr);
  form->SetBounds(0, 0, 1000, 700);
  form->TaskTab = 1;
  TFolderNodeData node;
  node.id = top;
  node.FolderType = 300;
  node.Name = u"Tasks";

  auto start = importbench::Clock::now();
  form->LoadTaskList(&node);
  const double loadSeconds = importbench::SecondsSince(start);
  const long rows = static_cast<long>(form->vstTasksList->TotalCount());
  start = importbench::Clock::now();
  form->HeaderClick(5);
  const double sortSeconds = importbench::SecondsSince(start);
  delete form;
  for (const auto& t : dm->Tables()) t->SetActive(false);
  dm->VxOrg().SetConnected(false);

  const std::string script =
      "import sqlite3, sys\n"
      "n = int(sys.argv[2])\n"
      "db = sqlite3.connect(sys.argv[1])\n"
      "db.execute('CREATE TABLE TaskEvents (id INTEGER PRIMARY KEY, Subject TEXT, Done INT, DueDate REAL,'\n"
      "           ' ParentID INT)')\n"
      "db.executemany('INSERT INTO TaskEvents VALUES (?,?,?,?,?)',\n"
      "    ((i + 1, 'Task %d' % (i * 7919 % n), 1 if i % 7 == 0 else 0, i % 90,\n"
      "      i // 2 + 1 if i % 4 == 3 else 0) for i in range(n)))\n"
      "db.commit()\n"
      "kids = {0: []}\n"
      "for r in db.execute('SELECT id, Subject, Done, DueDate, ParentID FROM TaskEvents ORDER BY ParentID'):\n"
      "    if r[2]: continue\n"
      "    kids.setdefault(r[4] if r[4] in kids else 0, []).append(r)\n"
      "    kids[r[0]] = []\n"
      "for k in kids.values(): k.sort(key=lambda r: -r[3])\n"
      "print(sum(len(k) for k in kids.values()))\n";
  start = importbench::Clock::now();
  const long peer = importbench::RunPython(dir, script, "'" + (dir / "peer.sqlite").string() + "' " +
                                                            std::to_string(tasks));
  const double peerSeconds = importbench::SecondsSince(start);

  std::printf("Loading the tasks list from %ld tasks (the Open tab)\n", tasks);
  std::printf("  ours (TTasksForm::LoadTaskList):             %8.2f s  (%ld rows)\n", loadSeconds, rows);
  std::printf("  ours (header click, sort by Subject):        %8.2f s\n", sortSeconds);
  std::printf("  peer (python3 sqlite3 rows, nest + sort, with its inserts): %8.2f s  (%ld rows)\n", peerSeconds,
              peer);
  std::printf("  figure to reach: the load under 2 s\n");
  delete module;
  dm = nullptr;
  VclTest::End();
  return rows > 0 && peer > 0 ? 0 : 1;
}
