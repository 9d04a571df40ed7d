// The mailbox import against Python's mailbox package on the same file.
//
// Python's mailbox.mbox writes a file of small messages (not timed); ours
// imports it into the Inbox of a new database through ImportMailboxFile,
// each message parsed and stored, in its one transaction. The peer, python3,
// iterates the same file with mailbox.mbox and parses every message with the
// email package (its interpreter's start counted). Printed: both times,
// messages per second and the ratio ours/peer; the figure to reach is under
// 60 s for 100 000 messages. Both sides must count every message.
//
//   mail_import_bench [messages]   (default 100000; VX_BENCH_DIR holds the files)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/tools/ImportBenchSupport.h"
#include "datamodule/MailData.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "engine/components/Database.h"
#include "tools/import/MailFileImport.h"

namespace {

using importbench::Clock;
using importbench::RunPython;

using importbench::SecondsSince;

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const long messages = argc > 1 ? std::atol(argv[1]) : 100000;
  const std::filesystem::path dir = importbench::FreshFolder("mailimport");
  const std::filesystem::path file = dir / "box.mbx";
  const long written = RunPython(
      dir,
      "import mailbox, sys\n"
      "box = mailbox.mbox(sys.argv[1], create=True)\n"
      "box.lock()\n"
      "for i in range(int(sys.argv[2])):\n"
      "    box.add('From: sender%d@example.org\\nTo: you@example.org\\nSubject: message %d\\n'\n"
      "            'Date: Sat, 19 Dec 2026 12:00:00 +0000\\n\\nHello number %d.\\nFrom the bench.\\n' % (i % 97, i, i))\n"
      "box.flush()\n"
      "box.unlock()\n"
      "print(len(box))\n",
      "'" + file.string() + "' " + std::to_string(messages));
  if (written != messages) {
    std::printf("python3 wrote %ld messages\n", written);
    return 1;
  }

  Tdm dm(nullptr);
  TPlixDB& main = dm.VxOrg();
  importbench::CreateBenchDatabase(dm, dir / "bench.vxm");
  for (const char* table : {"EmailList", "EmailBody", "Folders"}) dm.Table(table).SetActive(true);
  TPlixDBTable& folders = dm.Table("Folders");
  folders.Append();
  folders.SetWideString("Name", u"Inbox");
  folders.SetInteger("FolderType", MailInboxFolderType);
  folders.SetInteger("NumOfItems", 0);
  folders.Post();
  const auto folder = static_cast<Integer>(folders.GetLastAutoInc("id"));
  // A new table's first automatic id is 0, which the message store reads as
  // "no row": rows made here take it, as in any database in use.
  for (const char* table : {"EmailBody", "EmailList"}) {
    TPlixDBTable& rows = dm.Table(table);
    rows.Append();
    rows.Post();
  }

  auto start = Clock::now();
  const TMailImportResult ours = ImportMailboxFile(dm, folder, file.string());
  const double oursSeconds = SecondsSince(start);
  if (!ours.Ok) std::printf("%s\n", ours.Error.c_str());
  for (const auto& table : dm.Tables()) table->SetActive(false);
  main.SetConnected(false);

  start = Clock::now();
  const long peer = RunPython(dir,
                              "import email, mailbox, sys\n"
                              "n = 0\n"
                              "for m in mailbox.mbox(sys.argv[1], factory=None, create=False):\n"
                              "    email.message_from_bytes(m.as_bytes())['Subject']\n"
                              "    n += 1\n"
                              "print(n)\n",
                              "'" + file.string() + "'");
  const double peerSeconds = SecondsSince(start);

  std::printf("Mailbox import of %ld messages (%.1f MB)\n", messages,
              static_cast<double>(std::filesystem::file_size(file)) / 1e6);
  std::printf("  ours (ImportMailboxFile into the Inbox): %8.2f s  %9.0f messages/s  (%d stored)\n", oursSeconds,
              messages / oursSeconds, ours.Stored);
  std::printf("  peer (python3 mailbox.mbox + email):     %8.2f s  %9.0f messages/s  (%ld read)\n", peerSeconds,
              messages / peerSeconds, peer);
  std::printf("  ratio ours/peer: %.2f (figure to reach: ours under 60 s)\n", oursSeconds / peerSeconds);
  if (ours.Stored != messages || peer != messages) {
    std::printf("the message counts differ\n");
    return 1;
  }
  return 0;
}
