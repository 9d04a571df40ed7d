// Loading a folder of many messages into the messages section's list,
// against python3's sqlite3 reading and sorting the same rows.
//
// Ours: a database with the messages in one Inbox folder (made untimed), the
// section window on it, and TMailsForm::LoadFolderList timed: the query,
// one list row per message, the sort by received date, the counters (flag,
// folder and sender lookups wait until a row is drawn). The peer: python3
// puts the same rows into an SQLite table (untimed), then selects the
// folder's rows into dictionaries and sorts them by received date, its
// interpreter's start counted. Printed: both times and the ratio; the
// figure to reach is ours under 2 s for 100 000 messages on the CI machine.
//
//   mail_list_bench [messages]   (default 100000; VX_BENCH_DIR holds the files)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/tools/ImportBenchSupport.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/rtl/DateTime.h"
#include "platform/vcl/TestSupport.h"
#include "sections/mail/uMailsForm.h"

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const long messages = argc > 1 ? std::atol(argv[1]) : 100000;
  const std::filesystem::path dir = importbench::FreshFolder("maillist");
  VclTest::Begin();
  Tdm* module = importbench::OpenBenchDataModule(dir);

  // The window makes the fixed folders of the new database.
  auto* form = new TMailsForm(nullptr);
  const Integer inbox = dm->GetTopFolderId(1310);
  TPlixDBTable& list = dm->Table("EmailList");
  const TDateTime base = EncodeDate(2026, 1, 1);
  RunInOneTransaction(dm->VxOrg(), [&] {
    for (long i = 0; i < messages; ++i) {
      list.Append();
      list.SetInteger("FolderId", inbox);
      list.SetWideString("Subject", u"Message " + UTF8Decode(std::to_string(i)));
      list.SetWideString("SentFrom", u"Sender <sender" + UTF8Decode(std::to_string(i % 97)) + u"@example.org>");
      list.SetWideString("RawSentFrom", u"sender" + UTF8Decode(std::to_string(i % 97)) + u"@example.org");
      list.SetDateTime("EmailSentDate", base + i / 1000.0);
      list.SetDateTime("EmailRecdDate", base + i / 1000.0 + 0.001);
      list.SetInteger("EmailSize", 1000 + static_cast<Integer>(i % 5000));
      list.SetCardinal("HasReadMU", i % 3 == 0 ? 1u : 0u);
      list.Post();
    }
  });
  TFolderNodeData node;
  node.id = inbox;
  node.FolderType = 1310;
  node.Name = u"Inbox";

  auto start = importbench::Clock::now();
  form->LoadFolderList(node);
  const double oursSeconds = importbench::SecondsSince(start);
  const long ours = form->ItemCount;
  delete form;
  for (const auto& table : dm->Tables()) table->SetActive(false);
  dm->VxOrg().SetConnected(false);

  const std::string script =
      "import sqlite3, sys, time\n"
      "n = int(sys.argv[2])\n"
      "db = sqlite3.connect(sys.argv[1])\n"
      "db.execute('CREATE TABLE EmailList (id INTEGER PRIMARY KEY, FolderId INT, Subject TEXT, SentFrom TEXT,'\n"
      "           ' RawSentFrom TEXT, EmailSentDate REAL, EmailRecdDate REAL, EmailSize INT, HasReadMU INT)')\n"
      "db.executemany('INSERT INTO EmailList VALUES (?,?,?,?,?,?,?,?,?)',\n"
      "    ((i, 5, 'Message %d' % i, 'Sender <sender%d@example.org>' % (i % 97), 'sender%d@example.org' % (i % 97),\n"
      "      i / 1000.0, i / 1000.0 + 0.001, 1000 + i % 5000, 1 if i % 3 == 0 else 0) for i in range(n)))\n"
      "db.commit()\n"
      "db.row_factory = sqlite3.Row\n"
      "rows = [dict(r) for r in db.execute('SELECT * FROM EmailList WHERE FolderId = 5')]\n"
      "rows.sort(key=lambda r: r['EmailRecdDate'], reverse=True)\n"
      "print(len(rows))\n";
  start = importbench::Clock::now();
  const long peer = importbench::RunPython(dir, script, "'" + (dir / "peer.sqlite").string() + "' " +
                                                            std::to_string(messages));
  const double peerSeconds = importbench::SecondsSince(start);

  std::printf("Loading a folder of %ld messages into the list\n", messages);
  std::printf("  ours (TMailsForm::LoadFolderList):           %8.2f s  (%ld rows)\n", oursSeconds, ours);
  std::printf("  peer (python3 sqlite3 rows + sort, with its inserts): %8.2f s  (%ld rows)\n", peerSeconds, peer);
  std::printf("  ratio ours/peer: %.2f (figure to reach: ours under 2 s)\n", oursSeconds / peerSeconds);
  delete module;
  dm = nullptr;
  VclTest::End();
  return ours == messages && peer == messages ? 0 : 1;
}
