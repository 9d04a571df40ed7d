// A browser's bookmark file of 10 000 bookmarks in 100 folders imported
// through the bookmarks window, against python3 reading the same file with
// its HTML parser and writing the rows into SQLite.
//
// Ours: a database from the template of new databases and the file written
// untimed, then TBookmarksForm's converter and outline
// import timed (folders, rows, the progress shown every 100 lines). The peer:
// python3's html.parser walks the file and inserts folders and bookmarks
// into an SQLite database, its interpreter's start counted. Printed: both
// times, the ratio and the progress steps; the figure to reach is ours under
// 5 s.
//
//   bookmark_import_bench [bookmarks]   (default 10000; VX_BENCH_DIR holds the files; the template
//   of new databases is read from ../bin/System beside the program)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/tools/ImportBenchSupport.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/AppFolders.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/TestSupport.h"
#include "sections/records/uBookmarksForm.h"

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const long bookmarks = argc > 1 ? std::atol(argv[1]) : 10000;
  const std::filesystem::path dir = importbench::FreshFolder("bookmarkimport");
  VclTest::Begin();
  // The program's own start: a database made from the template of new
  // databases (beside the program), so that its top folders are there.
  const std::filesystem::path templateFile =
      std::filesystem::path(argv[0]).parent_path().parent_path() / "bin/System/Defaults.ds4";
  std::filesystem::create_directories(dir / "System");
  std::filesystem::copy_file(templateFile, dir / "System/Defaults.ds4");
  std::filesystem::copy_file(templateFile, dir / "bench.vxm");
  ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  Tdm* module = new Tdm(nullptr);
  dm = module;
  module->SetFolders(TAppFolders::InFolder(dir.string() + "/"));
  module->DataModuleCreate();
  if (!module->OpenDatabaseByName(UTF8Decode((dir / "bench.vxm").string()))) {
    std::printf("the database did not open\n");
    return 1;
  }
  auto* form = new TBookmarksForm(nullptr);

  const std::string file = (dir / "bookmarks.html").string();
  {
    std::ofstream out(file, std::ios::binary);
    out << "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; "
           "charset=UTF-8\">\n<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks Menu</H1>\n\n<DL><p>\n";
    const long folders = 100;
    for (long f = 0; f < folders; ++f) {
      out << "    <DT><H3 ADD_DATE=\"1700000000\" LAST_MODIFIED=\"1700000001\">Folder " << f << " &amp; more</H3>\n"
          << "    <DL><p>\n";
      for (long i = f; i < bookmarks; i += folders)
        out << "        <DT><A HREF=\"https://site" << i % 997 << ".example/page/" << i
            << "?a=1&amp;b=2\" ADD_DATE=\"1700000002\" LAST_MODIFIED=\"1700000003\" "
               "ICON=\"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk\">"
               "Bookmark "
            << i << " &#39;title&#39;</A>\n";
      out << "    </DL><p>\n";
    }
    out << "</DL>\n";
  }
  const std::string outline = (dir / "outline.txt").string();
  auto start = importbench::Clock::now();
  const bool converted = form->ConvertNetscapeBookmarks(file, outline);
  if (converted) form->ImportOutlineFile(outline);
  if (!converted) std::printf("the converter refused the file\n");
  const double oursSeconds = importbench::SecondsSince(start);
  // The status bar's count is shown while it runs and cleared at the end.
  const WideString last = form->StatusBarCaptionItem->Caption();
  const long steps = form->ImportProgressSteps;
  TPlixDBQuery q(&dm->VxOrg());
  q.SetDatabaseName(dm->VxOrg().DatabaseName());
  q.GetSQL().SetText(u"SELECT COUNT(*) AS N FROM Bookmarks;");
  q.Open();
  const long ours = q.GetInteger("N");
  q.Close();
  delete form;
  dm->CloseDatabase();

  const std::string script =
      "import sqlite3, sys\n"
      "from html.parser import HTMLParser\n"
      "db = sqlite3.connect(sys.argv[1])\n"
      "db.execute('CREATE TABLE Folders (id INTEGER PRIMARY KEY, ParentId INT, Name TEXT)')\n"
      "db.execute('CREATE TABLE Bookmarks (id INTEGER PRIMARY KEY, FolderId INT, Title TEXT, URL TEXT)')\n"
      "class P(HTMLParser):\n"
      "    def __init__(self):\n"
      "        super().__init__(); self.text = None; self.folder = 1; self.n = 0\n"
      "    def handle_starttag(self, tag, attrs):\n"
      "        if tag in ('h3', 'a'): self.text = ''; self.href = dict(attrs).get('href')\n"
      "    def handle_data(self, d):\n"
      "        if self.text is not None: self.text += d\n"
      "    def handle_endtag(self, tag):\n"
      "        if tag == 'h3': self.folder = db.execute('INSERT INTO Folders (ParentId, Name) VALUES (1, ?)',\n"
      "                                                 (self.text.strip(),)).lastrowid; self.text = None\n"
      "        elif tag == 'a':\n"
      "            db.execute('INSERT INTO Bookmarks (FolderId, Title, URL) VALUES (?, ?, ?)',\n"
      "                       (self.folder, self.text.strip(), self.href)); self.n += 1; self.text = None\n"
      "p = P(); p.feed(open(sys.argv[2], encoding='utf-8').read()); db.commit(); print(p.n)\n";
  start = importbench::Clock::now();
  const long peer =
      importbench::RunPython(dir, script, "'" + (dir / "peer.sqlite").string() + "' '" + file + "'");
  const double peerSeconds = importbench::SecondsSince(start);

  std::printf("Importing a browser bookmark file of %ld bookmarks in 100 folders\n", bookmarks);
  std::printf("  ours (converter and outline import):          %8.2f s  (%ld rows, %ld progress steps)\n",
              oursSeconds, ours, steps);
  std::printf("  peer (python3 html.parser into sqlite3):      %8.2f s  (%ld rows)\n", peerSeconds, peer);
  std::printf("  ratio ours/peer: %.2f (figure to reach: ours under 5 s)\n", oursSeconds / peerSeconds);
  delete module;
  dm = nullptr;
  VclTest::End();
  return converted && ours == bookmarks && peer == bookmarks && steps > 0 && last.empty() ? 0 : 1;
}
