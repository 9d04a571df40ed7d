// The documents window's imports at size, each beside Python with sqlite3
// doing the same reading and storing:
//
// - 500 text files (20 lines each) imported at once through ImportFiles, as
//   "Import from file..." does with several files chosen: one document per
//   file under a folder, each body converted in the hidden view and stored
//   in the native form. The peer reads each file, decodes it and inserts
//   name and text into an SQLite table in one transaction.
// - a data file of the earlier product (version 3.6 layout) of 10 000 notes
//   on nested levels, four in five rich-text notes with an RTF body (every
//   third of them packed), the others folders, through
//   ImportQuillaryDataFile. The peer parses the same records with struct,
//   unpacks the packed bodies with zlib and inserts the rows into SQLite in
//   one transaction.
//
// Both sides count what they stored; the targets are under 10 s each.
//
//   notes_import_bench [files] [notes]   (default 500 and 10000; VX_BENCH_DIR
//   holds the files)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/tools/ImportBenchSupport.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/NavigationTree.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/Forms.h"
#include "sections/notes/uNotesAndJournalsForm.h"
#include "tests/tools/shared/PublicationWriter.h"
#include "tools/shared/Compress_Zip.h"

namespace {

using importbench::Clock;
using importbench::SecondsSince;

const char* const TextPeer = R"py(import os, sqlite3, sys
folder, db = sys.argv[1], sys.argv[2]
con = sqlite3.connect(db)
con.execute("CREATE TABLE docs (name TEXT, body TEXT)")
count = 0
with con:
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as f:
            text = f.read().decode("utf-8")
        con.execute("INSERT INTO docs VALUES (?, ?)", (os.path.splitext(name)[0], text))
        count += 1
print(count)
)py";

const char* const DataFilePeer = R"py(import sqlite3, struct, sys, zlib
data = open(sys.argv[1], "rb").read()
con = sqlite3.connect(sys.argv[2])
con.execute("CREATE TABLE notes (name TEXT, level INTEGER, kind INTEGER, font TEXT, body BLOB)")
at = 23 + 129 + 4
present, = struct.unpack_from("<i", data, at); at += 4
if present > 0:
    at += 1056
    for _ in range(2):
        n, = struct.unpack_from("<i", data, at); at += 4 + max(n, 0)
at += 148
n, = struct.unpack_from("<i", data, at); at += 4 + max(n, 0)
n, = struct.unpack_from("<i", data, at); at += 4 + 144 * max(n, 0)
n, = struct.unpack_from("<i", data, at); at += 4
for _ in range(n):
    at += 8
    m, = struct.unpack_from("<i", data, at); at += 4 + m
count = 0
with con:
    while at < len(data):
        rec = data[at:at + 320]; at += 320
        size, = struct.unpack_from("<i", data, at); at += 4
        body = data[at:at + size]; at += size
        title = rec[9:9 + rec[8]].decode("cp1252")
        level, = struct.unpack_from("<i", rec, 92)
        kind, = struct.unpack_from("<i", rec, 104)
        font = rec[141:141 + rec[140]].decode("cp1252")
        code, = struct.unpack_from("<i", rec, 312)
        if code == 25:
            out, p = b"", 0
            while p < len(body):
                m, = struct.unpack_from("<i", body, p); p += 4
                out += zlib.decompress(body[p:p + m]) if m > 0 else body[p:p - m]
                p += abs(m)
            body = out
        con.execute("INSERT INTO notes VALUES (?, ?, ?, ?, ?)", (title, level, kind, font, body))
        count += 1
print(count)
)py";

std::string Packed(const std::string& Data) {
  TMemoryStream source, packed;
  source.WriteBuffer(Data.data(), static_cast<Integer>(Data.size()));
  TCompAlgo_Zip(0).Compress(source, packed, static_cast<Integer>(Data.size()));
  std::string bytes(static_cast<size_t>(packed.GetSize()), '\0');
  packed.SetPosition(0);
  packed.ReadBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
  return bytes;
}

// Levels 0, 1, 2, 2, 1, 2, 3, 0, ... : chapters with sections and pages.
std::string DataFile(int Notes) {
  fixture::TFile file = fixture::File(36, -1, 1);
  static const int levels[] = {0, 1, 2, 2, 1, 2, 3, 3, 2, 1};
  for (int i = 0; i < Notes; ++i) {
    fixture::TNote note;
    note.Level = levels[i % 10];
    note.Kind = i % 5 == 4 ? 3 : 2;
    note.Title = AnsiToWide("Note " + std::to_string(i));
    note.FontName = "Georgia";
    note.FontSize = 10 + i % 4;
    if (note.Kind == 2) {
      const std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Page " + std::to_string(i) +
                              " of the book, with {\\b some} words.\\par A second paragraph.\\par}";
      note.BodyFormat = i % 3 == 0 ? 25 : 0;
      note.Body = note.BodyFormat == 25 ? Packed(rtf) : rtf;
    }
    file.Notes.push_back(note);
  }
  return file.Bytes();
}

Integer CountRows(Tdm& D, const WideString& Sql) {
  TPlixDBQuery query(&D.VxOrg());
  query.SetDatabaseName(D.VxOrg().DatabaseName());
  query.GetSQL().SetText(Sql);
  query.Open();
  return query.GetInteger("N");
}

void Focus(Tdm& D, TNotesAndJournalsForm& Window, Integer Id) {
  Window.LoadFolderTree();
  TVirtualNode* node = D.FindNodeById(Window.vstNJTree, Id);
  if (node == nullptr) {
    std::fprintf(stderr, "folder %d not in the tree\n", Id);
    std::exit(1);
  }
  Window.vstNJTree->SetFocusedNode(node);
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  Application->Initialize();
  const int files = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
  const int notes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10000;
  const std::filesystem::path dir = importbench::FreshFolder("notes-import");
  std::filesystem::create_directories(dir / "System");
  Tdm* module = importbench::OpenBenchDataModule(dir);
  Tdm& d = *module;
  d.Settings.IndexBuildMode = 0;
  // Ids count from 0 and top folders have the parent 0: as in the
  // program's new databases, id 0 is taken first, or the top folder would be
  // its own child.
  d.AddFolderRecord(-1, 201, u"filler", 0, Now(), 0, WideString(), false);
  const Integer top = d.AddFolderRecord(0, 200, u"Documents", 0, Now(), 1, WideString(), false);
  const Integer texts = d.AddFolderRecord(top, 201, u"Texts", 0, Now(), 2, WideString(), false);
  const Integer book = d.AddFolderRecord(top, 201, u"Book", 0, Now(), 2, WideString(), false);
  auto* window = new TNotesAndJournalsForm(nullptr);
  window->SetJournalMode(false);
  window->SetBounds(0, 0, 1280, 800);

  // The text files.
  const std::filesystem::path textDir = dir / "texts";
  std::filesystem::create_directories(textDir);
  std::vector<WideString> names;
  for (int i = 0; i < files; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "text%04d.txt", i);
    std::ofstream out(textDir / name, std::ios::binary);
    for (int line = 0; line < 20; ++line)
      out << "Line " << line << " of file " << i << ": a few words of plain text, caf\xC3\xA9 included.\r\n";
    names.push_back(UTF8Decode((textDir / name).string()));
  }
  Focus(d, *window, texts);
  const Clock::time_point textStart = Clock::now();
  window->ImportFiles(names);
  const double textTime = SecondsSince(textStart);
  window->vstNJTree->CancelEditNode();
  const Integer textRows = CountRows(
      d, u"SELECT COUNT(*) AS N FROM Folders WHERE ParentId=" + AnsiToWide(std::to_string(texts)) + u";");
  const Clock::time_point textPeerStart = Clock::now();
  const long textPeerRows =
      importbench::RunPython(dir, TextPeer, "'" + textDir.string() + "' '" + (dir / "texts.sqlite").string() + "'");
  const double textPeerTime = SecondsSince(textPeerStart);
  // Said at once: showing the folder again afterwards takes long with many
  // documents.
  std::printf("notes import: %d text files: ImportFiles %.3f s (target under 10 s), python+sqlite3 %.3f s, "
              "ours/peer %.1f\n",
              files, textTime, textPeerTime, textTime / textPeerTime);
  std::fflush(stdout);

  // The data file.
  const std::filesystem::path dataFile = dir / "book.qlr";
  std::ofstream(dataFile, std::ios::binary) << DataFile(notes);
  Focus(d, *window, book);
  const Clock::time_point dataStart = Clock::now();
  const bool imported = window->ImportQuillaryDataFile(UTF8Decode(dataFile.string()));
  const double dataTime = SecondsSince(dataStart);
  const Integer allRows = CountRows(d, u"SELECT COUNT(*) AS N FROM Folders;");
  const Clock::time_point dataPeerStart = Clock::now();
  const long dataPeerRows =
      importbench::RunPython(dir, DataFilePeer, "'" + dataFile.string() + "' '" + (dir / "book.sqlite").string() + "'");
  const double dataPeerTime = SecondsSince(dataPeerStart);
  // Every row beyond the filler, the three folders and the text documents
  // is a note.
  const Integer dataRows = allRows - 4 - textRows;

  std::printf("notes import: data file of %d notes (%.1f MB): ImportQuillaryDataFile %.3f s (target under 10 s), "
              "python+sqlite3 %.3f s, ours/peer %.1f\n",
              notes, static_cast<double>(std::filesystem::file_size(dataFile)) / 1e6, dataTime, dataPeerTime,
              dataTime / dataPeerTime);
  int status = 0;
  if (textRows != files || textPeerRows != files) {
    std::fprintf(stderr, "text files: %d documents, peer %ld, of %d\n", textRows, textPeerRows, files);
    status = 1;
  }
  if (!imported || dataRows != notes || dataPeerRows != notes) {
    std::fprintf(stderr, "data file: %d rows, peer %ld, of %d\n", dataRows, dataPeerRows, notes);
    status = 1;
  }
  delete window;
  for (const auto& table : d.Tables()) table->SetActive(false);
  d.VxOrg().SetConnected(false);
  delete module;
  dm = nullptr;
  return status;
}
