// Importing a mail store file (".dbx") of many messages through the messages
// section, against python3 reading the same file with struct and parsing
// every message with the email package.
//
// The file (written untimed by python3 with struct): a root index node whose
// entries point at leaf nodes of 60 message-info objects each, every message
// a chain of 512-byte text blocks (2 to 9 blocks, so about 25 MB for 10 000
// messages) its message-info object points at indirectly (attribute 0x04:
// a direct value holds 24 bits, too few past the file's first 16 MB). Ours: the section window on a new database and
// TMailImports::ImportDbxFile into its Inbox timed, the checked reader, the
// parse and store of each message in the file's one transaction and the
// status bar's progress caption painted every 10 messages. The peer walks
// the same tree and block chains and parses each text with
// email.message_from_bytes (its interpreter's start counted). Printed: both
// times, messages per second, the progress captions shown and the ratio;
// the figure to reach is ours under 20 s for 10 000 messages. Both sides
// must count every message.
//
//   mail_dbx_import_bench [messages]   (default 10000; VX_BENCH_DIR holds the files)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "bench/tools/ImportBenchSupport.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "platform/vcl/TestSupport.h"
#include "sections/mail/MailImports.h"
#include "sections/mail/uMailsForm.h"
#include "tools/import/DbxFile.h"

namespace {

const char* const WriterScript =
    "import struct, sys\n"
    "out, count = sys.argv[1], int(sys.argv[2])\n"
    "buf = bytearray(0x100)\n"
    "def align():\n"
    "    while len(buf) % 4: buf.append(0)\n"
    "def chain(text):\n"
    "    chunks = [text[i:i + 512] for i in range(0, len(text), 512)]\n"
    "    positions = []\n"
    "    for c in chunks:\n"
    "        align(); positions.append(len(buf)); buf.extend(b'\\0' * 528)\n"
    "    for k, pos in enumerate(positions):\n"
    "        nxt = positions[k + 1] if k + 1 < len(positions) else 0\n"
    "        struct.pack_into('<IIII', buf, pos, pos, 0, len(chunks[k]), nxt)\n"
    "        buf[pos + 16:pos + 16 + len(chunks[k])] = chunks[k]\n"
    "    return positions[0]\n"
    "def info(block):\n"
    "    align(); pos = len(buf)\n"
    "    buf.extend(struct.pack('<IIHBB', pos, 8, 0, 1, 0)); buf.extend(struct.pack('<II', 0x04, block))\n"
    "    return pos\n"
    "def node(entries):\n"
    "    align(); pos = len(buf)\n"
    "    buf.extend(struct.pack('<IIIIII', pos, 0, 0, 0, len(entries) << 8, 0))\n"
    "    for i, child in entries: buf.extend(struct.pack('<III', i, child, 0))\n"
    "    return pos\n"
    "leaves, infos = [], []\n"
    "for i in range(count):\n"
    "    body = ''.join('Line %d of message %d, written for the import bench.\\r\\n' % (k, i)\n"
    "                   for k in range(16 + (i * 7) % 80))\n"
    "    text = ('From: Sender %d <sender%d@example.org>\\r\\nTo: me@example.org\\r\\nSubject: Message %d\\r\\n'\n"
    "            'Date: Sat, 19 Dec 2026 12:00:00 +0000\\r\\nMessage-ID: <bench-%d@example.org>\\r\\n'\n"
    "            'Content-Type: text/plain; charset=us-ascii\\r\\n\\r\\n' % (i % 97, i % 97, i, i) + body).encode()\n"
    "    infos.append(info(chain(text)))\n"
    "    if len(infos) == 60 or i == count - 1:\n"
    "        leaves.append(node([(p, 0) for p in infos])); infos = []\n"
    "root = node([(0, leaf) for leaf in leaves])\n"
    "struct.pack_into('<I', buf, 48, root)\n"
    "struct.pack_into('<I', buf, 196, count)\n"
    "open(out, 'wb').write(bytes(buf))\n"
    "print(count)\n";

// Walks what the writer makes (nodes, entries, message infos, block chains)
// without trusting it more than the writer's own layout.
const char* const PeerScript =
    "import email, struct, sys\n"
    "data = open(sys.argv[1], 'rb').read()\n"
    "def u32(at): return struct.unpack_from('<I', data, at)[0]\n"
    "def text(block):\n"
    "    parts = []\n"
    "    while block:\n"
    "        used, nxt = u32(block + 8), u32(block + 12)\n"
    "        chunk = data[block + 16:block + 16 + used]\n"
    "        zero = chunk.find(b'\\0')\n"
    "        parts.append(chunk if zero < 0 else chunk[:zero])\n"
    "        block = nxt\n"
    "    return b''.join(parts)\n"
    "def message(info):\n"
    "    entries = data[info + 10]\n"
    "    for k in range(entries):\n"
    "        e = u32(info + 12 + 4 * k)\n"
    "        if e & 0xFF == 0x84: return text(e >> 8)\n"
    "        if e & 0xFF == 0x04: return text(u32(info + 12 + 4 * entries + (e >> 8)))\n"
    "    return b''\n"
    "n = 0\n"
    "stack = [u32(48)]\n"
    "while stack:\n"
    "    at = stack.pop()\n"
    "    for k in range(u32(at + 16) >> 8):\n"
    "        info, child = u32(at + 24 + 12 * k), u32(at + 28 + 12 * k)\n"
    "        if info:\n"
    "            if email.message_from_bytes(message(info))['Subject']: n += 1\n"
    "        if child: stack.append(child)\n"
    "print(n)\n";

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const long messages = argc > 1 ? std::atol(argv[1]) : 10000;
  const std::filesystem::path dir = importbench::FreshFolder("maildbximport");
  const std::filesystem::path file = dir / "Inbox.dbx";
  if (importbench::RunPython(dir, WriterScript, "'" + file.string() + "' " + std::to_string(messages)) != messages) {
    std::printf("python3 could not write the file\n");
    return 1;
  }

  VclTest::Begin();
  Tdm* module = importbench::OpenBenchDataModule(dir);
  // The window makes the fixed folders of the new database.
  auto* form = new TMailsForm(nullptr);
  const Integer inbox = dm->GetTopFolderId(1310);
  // A new table's first automatic id is 0, which the message store reads as
  // "no row": rows made here take it, as in any database in use.
  for (const char* table : {"EmailBody", "EmailList"}) {
    TPlixDBTable& rows = dm->Table(table);
    rows.Append();
    rows.Post();
  }
  long captions = 0;
  long progress = 0;
  form->Imports->OnStatusCaption = [&](const WideString& Text) {
    ++captions;
    if (Text.rfind(u"Import in progress", 0) == 0) ++progress;
  };

  auto start = importbench::Clock::now();
  const Integer ours = form->Imports->ImportDbxFile(inbox, UTF8Decode(file.string()));
  const double oursSeconds = importbench::SecondsSince(start);
  delete form;
  for (const auto& table : dm->Tables()) table->SetActive(false);
  dm->VxOrg().SetConnected(false);

  start = importbench::Clock::now();
  const long peer = importbench::RunPython(dir, PeerScript, "'" + file.string() + "'");
  const double peerSeconds = importbench::SecondsSince(start);

  std::printf("Mail store (.dbx) import of %ld messages (%.1f MB)\n", messages,
              static_cast<double>(std::filesystem::file_size(file)) / 1e6);
  std::printf("  ours (TMailImports::ImportDbxFile into the Inbox): %8.2f s  %8.0f messages/s  (%d stored, %ld "
              "progress captions of %ld)\n",
              oursSeconds, messages / oursSeconds, ours, progress, captions);
  std::printf("  peer (python3 struct walk + email):                %8.2f s  %8.0f messages/s  (%ld read)\n",
              peerSeconds, messages / peerSeconds, peer);
  std::printf("  ratio ours/peer: %.2f (figure to reach: ours under 20 s for 10 000)\n", oursSeconds / peerSeconds);
  delete module;
  dm = nullptr;
  VclTest::End();
  // Progress every 10 messages, the first caption and the final one.
  if (ours != messages) {
    // What the reader says of the file, for the failure's report.
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
      const TDbxMessages read = ReadDbxMessages(TDbxFile(bytes));
      std::printf("the reader finds %zu messages, skips %d\n", read.Texts.size(), read.Skipped);
    } catch (const std::exception& error) {
      std::printf("the reader: %s\n", error.what());
    }
  }
  const bool shown = progress == messages / 10 && captions == progress + 2;
  if (!shown) std::printf("the progress was not shown every 10 messages\n");
  return ours == messages && peer == messages && shown ? 0 : 1;
}
