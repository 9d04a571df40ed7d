// Listing a phrase folder of many phrases in the scratchpad, against a plain
// SELECT of the same rows through the engine.
//
// Ours: the data module's scratchpad database ("Scratchpad.ds4") in a fresh
// folder, a folder of its own holding the phrases (rows added untimed), and
// TScratchpadForm::LoadPhrases timed: the query, one list node per phrase
// and the sort by stored position, in one update of the list. The peer: the
// same SELECT run through the engine's query component and every row's
// fields read, no list. Printed: both times and the ratio; the figure to
// reach is ours under 1 s for 20 000 phrases.
//
//   scratchpad_list_bench [phrases]   (default 20000; VX_BENCH_DIR holds the files)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/tools/ImportBenchSupport.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/TestSupport.h"
#include "tools/folders/uScratchpadForm.h"

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const long phrases = argc > 1 ? std::atol(argv[1]) : 20000;
  const std::filesystem::path dir = importbench::FreshFolder("scratchpadlist");
  VclTest::Begin();
  Tdm* module = importbench::OpenBenchDataModule(dir);
  if (!module->OpenCommonStuffDatabase()) {
    std::fprintf(stderr, "the scratchpad database did not open\n");
    return 1;
  }
  const Integer top = module->GetTopPhraseFolderId(TScratchpadForm::RootFolderType);
  const Integer folder =
      module->AddPhraseFolderRecord(top, TScratchpadForm::PhraseFolderType, 18, 1000, u"Bench phrases");
  TPlixDBTable& table = module->PhraseProperties();
  RunInOneTransaction(module->CommonStuff(), [&] {
    for (long i = 0; i < phrases; ++i) {
      table.Append();
      table.SetInteger("FolderId", folder);
      table.SetInteger("Position", static_cast<Integer>((i * 7919) % phrases) + 1);
      table.SetWideString("Author", u"Author " + UTF8Decode(std::to_string(i % 211)));
      table.SetInteger("DocumentType", 2);
      table.SetWideMemo("DocumentBody", u"Phrase number " + UTF8Decode(std::to_string(i)) +
                                            u": a sentence kept for reuse in letters and notes.");
      table.Post();
    }
  });

  auto* form = new TScratchpadForm(nullptr);
  form->CurrentFolderId = folder;
  form->CurrentFolderType = TScratchpadForm::PhraseFolderType;
  auto start = importbench::Clock::now();
  form->LoadPhrases();
  const double oursSeconds = importbench::SecondsSince(start);
  const long ours = static_cast<long>(form->vstPHRASEsList->RootNode()->ChildCount());
  delete form;

  start = importbench::Clock::now();
  long peer = 0;
  size_t characters = 0;
  {
    TPlixDBQuery query(&module->CommonStuff());
    query.SetDatabaseName(module->CommonStuff().DatabaseName());
    query.GetSQL().SetText(u"SELECT id, Author, DocumentBody, Position, FolderId FROM PhraseProperties "
                           u"WHERE FolderId = :FolderId;");
    query.ParamByName("FolderId")->SetAsInteger(folder);
    query.Open();
    for (; !query.GetEof(); query.Next(), ++peer) {
      characters += static_cast<size_t>(query.GetInteger("id") >= 0);
      characters += query.GetWideString("Author").size() + query.GetWideMemo("DocumentBody").size();
      characters += static_cast<size_t>(query.GetInteger("Position") + query.GetInteger("FolderId") > 0);
    }
  }
  const double peerSeconds = importbench::SecondsSince(start);

  std::printf("Listing a scratchpad folder of %ld phrases\n", phrases);
  std::printf("  ours (TScratchpadForm::LoadPhrases):        %8.3f s  (%ld rows)\n", oursSeconds, ours);
  std::printf("  peer (the same SELECT, every field read):   %8.3f s  (%ld rows, %zu characters)\n", peerSeconds,
              peer, characters);
  std::printf("  ratio ours/peer: %.2f (figure to reach: ours under 1 s)\n", oursSeconds / peerSeconds);
  for (const auto& t : module->Tables()) t->SetActive(false);
  delete module;
  dm = nullptr;
  VclTest::End();
  return ours == phrases && peer == phrases ? 0 : 1;
}
