// The documents window at size: a folder of 10 000 documents (each with a
// short stored body) shown as cards by ShowFolderCards, and the tree's first
// 1 000 nodes made by LoadFolderTree and the expansion of that folder,
// beside a plain query reading the same rows' columns through the same
// engine. Each side runs several times; the medians, the target (cards
// under 2 s) and the ratios are printed.
//
// Usage: notes_cards_bench [repetitions] (default 3; VX_BENCH_DIR holds the
// files).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "controls/vtree/VirtualTrees.h"
#include "datamodule/AppFolders.h"
#include "datamodule/NavigationTree.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "engine/components/Database.h"
#include "engine/foundations/WideStringList.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/Forms.h"
#include "sections/noteboard/canvas/SuperNoteboardObj.h"
#include "sections/notes/NoteBodyStore.h"
#include "sections/notes/uNoteEditForm.h"
#include "sections/notes/uNotesAndJournalsForm.h"

namespace {

constexpr Integer kDocuments = 10000, kTreeNodes = 1000;
using Clock = std::chrono::steady_clock;

double Median(std::vector<double> Values) {
  std::sort(Values.begin(), Values.end());
  return Values[Values.size() / 2];
}

double Time(const std::function<void()>& Work) {
  const Clock::time_point start = Clock::now();
  Work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The peer: the folder's rows and their bodies read column by column.
std::size_t PlainRead(Tdm& D, Integer FolderId, Integer Limit) {
  std::size_t sink = 0;
  TPlixDBQuery query(&D.VxOrg());
  query.SetDatabaseName(D.VxOrg().DatabaseName());
  query.GetSQL().SetText(u"SELECT Folders.id, Folders.Name, Folders.Notes, Folders.FolderType, Folders.CreationDate, "
                         u"NoteProperties.DocumentBody FROM Folders, NoteProperties WHERE (Folders.ParentId=" +
                         AnsiToWide(std::to_string(FolderId)) +
                         u") AND (NoteProperties.NoteId=Folders.id) ORDER BY Folders.CreationDate;");
  query.Open();
  for (Integer n = 0; !query.GetEof() && n < Limit; query.Next(), ++n)
    sink += query.GetWideString("Name").size() + query.GetWideString("Notes").size() +
            static_cast<std::size_t>(query.GetInteger("FolderType")) + query.GetString("DocumentBody").size();
  return sink;
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  Application->Initialize();
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const char* dirEnv = std::getenv("VX_BENCH_DIR");
  const std::filesystem::path dir = std::filesystem::path(dirEnv != nullptr ? dirEnv : "bench-data") / "notes";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "System");

  dm = new Tdm(nullptr);
  Tdm& d = *dm;
  d.SetFolders(TAppFolders::InFolder(dir.string()));
  d.DataModuleCreate();
  TPlixDB& main = d.VxOrg();
  main.OpenEmbedded(main.DatabaseName());
  main.SetDatabaseFileName((dir / "bench.vxm").string());
  main.EngineDatabase()->CreateDatabase();
  main.SetConnected(true);
  d.CreateTables();
  d.AddMissingColumns();
  for (const auto& table : d.Tables()) table->SetActive(true);
  d.Settings.IndexBuildMode = 0;
  // The built-in administrator sees every folder.
  d.SignInState().SignedIn = true;
  d.SignInState().IsAdministrator = true;

  // The documents' top folder, one folder, its documents with one body
  // stored the way the window stores it.
  const Integer top = d.AddFolderRecord(0, 200, u"Documents", 0, Now(), 1, WideString(), false);
  const Integer folder = d.AddFolderRecord(top, 201, u"Many", 0, Now(), 2, WideString(), false);
  AnsiString body;
  {
    TNoteEditForm pane(nullptr);
    pane.LoadContentFromText(u"A short body of a document, two lines.\r\nThe second line.");
    body = pane.GetContentText();
  }
  WideString bodyText;
  for (unsigned char c : body) bodyText.push_back(static_cast<char16_t>(c));
  RunInOneTransaction(main, [&] {
    for (Integer i = 0; i < kDocuments; ++i)
      d.AddFolderRecord(folder, 202, u"Document " + AnsiToWide(std::to_string(i)), 0, Now() - i / 1440.0, 3, bodyText,
                        false);
  });

  auto* window = new TNotesAndJournalsForm(nullptr);
  window->SetJournalMode(false);
  window->SetBounds(0, 0, 1280, 800);
  TFolderNodeData node;
  d.ReadFolderNode(folder, node);
  node.FolderType = 201;

  std::vector<double> cards, trees, plainCards, plainTrees;
  std::size_t sink = 0;
  for (int r = 0; r < repetitions; ++r) {
    cards.push_back(Time([&] { window->ShowFolderCards(node); }));
    trees.push_back(Time([&] {
      window->LoadFolderTree();
      TVirtualStringTree* tree = window->vstNJTree;
      if (TVirtualNode* n = d.FindNodeById(tree, folder)) tree->SetExpanded(n, true);
      // The first 1 000 nodes as a view shows them: each made and its text read.
      Integer count = 0;
      for (TVirtualNode* n = tree->GetFirst(); n != nullptr && count < kTreeNodes; n = tree->GetNext(n), ++count)
        sink += tree->GetNodeRecord<TFolderNodeData>(n) != nullptr ? 1 : 0;
    }));
    plainCards.push_back(Time([&] { sink += PlainRead(d, folder, kDocuments); }));
    plainTrees.push_back(Time([&] { sink += PlainRead(d, folder, kTreeNodes); }));
  }
  if (window->mmfolder->BlockCount() != kDocuments) {
    std::fprintf(stderr, "shown %d cards of %d\n", window->mmfolder->BlockCount(), kDocuments);
    return 1;
  }
  const double card = Median(cards), tree = Median(trees);
  const double plainCard = Median(plainCards), plainTree = Median(plainTrees);
  std::printf("notes cards: %d documents, %d repetitions (peer read %zu)\n", kDocuments, repetitions, sink);
  std::printf("notes cards: ShowFolderCards %.3f s (target under 2 s), plain query %.3f s, ours/plain %.1f\n", card,
              plainCard, card / plainCard);
  std::printf("notes cards: first %d tree nodes %.3f s, plain query %.3f s, ours/plain %.1f\n", kTreeNodes, tree,
              plainTree, tree / plainTree);
  delete window;
  for (const auto& table : d.Tables()) table->SetActive(false);
  main.SetConnected(false);
  delete dm;
  dm = nullptr;
  return 0;
}
