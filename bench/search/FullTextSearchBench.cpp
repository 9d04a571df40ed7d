// The full search from the typed words to the filled entry list, against
// SQLite's FTS5 on the same texts.
//
// A set of generated task rows (seeded: 6 to 14 words of a Zipf-distributed
// vocabulary of 20 000 words in the subject) is kept in VX_BENCH_DIR/search:
// the main database with the rows, its full-text index with the lexicon and
// the postings written directly (one transaction per table, the engine's
// journal off while the set is built, as the engine benchmarks build their
// sets), and an FTS5 table of the same texts. A set of the asked size is
// built once and reused.
//
// Then a query mix: a rare, a middle and a common word, two words and three
// words. Ours is a whole TFullTextSearch::Run (lexicon look-ups, the
// postings read and joined, at most 2001 rows counted, up to 100 entries
// located in the data module's open task table); FTS5's is the MATCH statement with
// its first 2001 row ids read and the subjects of the first 100 read by row
// id. Printed: p50 and p95 per kind and over the mix on both sides, and a
// summary line with the target (p95 under 50 ms over the mix). Exits 1 when
// the two sides count different hits.
//
//   search_bench [items [runs]]   (default 500 000 items, 20 runs per query)
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bench/fulltext/BenchWords.h"
#include "datamodule/FullTextIndex.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "engine/components/Database.h"
#include "engine/foundations/WideStringList.h"
#include "engine/storage/disk/RollbackJournal.h"
#include "platform/db/Params.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"
#include "sections/reports/search/FullTextSearch.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Changes whenever the generated rows change, so that an old set is built
// anew.
constexpr const char* SetVersion = "search-1";

double MsSince(Clock::time_point Start) { return std::chrono::duration<double, std::milli>(Clock::now() - Start).count(); }

using BenchWords::MakeVocabulary;
using BenchWords::TZipf;

void Require(bool Condition, const char* What) {
  if (Condition) return;
  std::fprintf(stderr, "search_bench: %s\n", What);
  std::exit(1);
}

void Check(int Code, sqlite3* Db, const char* What) {
  if (Code != SQLITE_OK && Code != SQLITE_DONE && Code != SQLITE_ROW) {
    std::fprintf(stderr, "search_bench: %s: %s\n", What, sqlite3_errmsg(Db));
    std::exit(1);
  }
}

double Percentile(std::vector<double> Values, double Share) {
  std::sort(Values.begin(), Values.end());
  const auto at = static_cast<size_t>(std::ceil(Share * static_cast<double>(Values.size()))) - 1;
  return Values[std::min(at, Values.size() - 1)];
}

struct TSetFiles {
  fs::path Main, Peer, Marker;
};

// The main database connected with its task table open.
void ConnectMain(Tdm& Dm, const fs::path& File, bool Create) {
  TPlixDB& main = Dm.VxOrg();
  main.OpenEmbedded(main.DatabaseName());
  main.SetDatabaseFileName(File.string());
  if (Create) main.EngineDatabase()->CreateDatabase();
  main.SetConnected(true);
  if (Create) {
    Dm.CreateTables();
    Dm.AddMissingColumns();
  }
  Dm.Table("TaskEvents").SetActive(true);
}

void BuildSet(const TSetFiles& Files, long Items) {
  std::fprintf(stderr, "search_bench: building the set of %ld items in %s\n", Items,
               Files.Main.parent_path().c_str());
  for (const fs::path& f : {Files.Main, Files.Peer, Files.Marker}) fs::remove(f);
  fs::remove(fs::path(Files.Main).replace_extension(".vxmsi"));
  std::mt19937 random(20261219);
  const std::vector<std::string> vocabulary = MakeVocabulary(random, 20000);
  TZipf zipf(vocabulary.size());
  std::uniform_int_distribution<int> count(6, 14);
  std::vector<std::vector<size_t>> rows(static_cast<size_t>(Items));
  for (auto& row : rows) {
    std::string subject;
    const int n = count(random);
    for (int i = 0; i < n; ++i) {
      const size_t w = zipf(random);
      if (subject.size() + vocabulary[w].size() + 1 > 100) break;
      subject += (subject.empty() ? "" : " ") + vocabulary[w];
      row.push_back(w);
    }
  }
  auto subjectOf = [&](const std::vector<size_t>& Row) {
    std::string text;
    for (size_t w : Row) text += (text.empty() ? "" : " ") + vocabulary[w];
    return text;
  };

  // Building the set is no workload: written without the engine's journal.
  SetRollbackJournalEnabledForMeasuring(false);
  std::vector<Integer> ids;
  {
    Tdm dm(nullptr);
    ConnectMain(dm, Files.Main, true);
    TPlixDBTable& tasks = dm.Table("TaskEvents");
    RunInEngineTransaction(dm.VxOrg(), [&] {
      for (const auto& row : rows) {
        tasks.Append();
        tasks.SetWideString("Subject", AnsiToWide(subjectOf(row)));
        tasks.Post();
        ids.push_back(tasks.GetInteger("id"));
      }
    });
    TFullTextIndex index(dm);
    Require(index.OpenFullTextIndex(), "the index database cannot be made");
    TPlixDB& db = *index.Database();
    std::vector<Integer> wordIds(vocabulary.size(), -1);
    RunInEngineTransaction(db, [&] {
      for (size_t w = 0; w < vocabulary.size(); ++w) wordIds[w] = index.GetLexiconWordId(AnsiToWide(vocabulary[w]));
    });
    // The postings of each length in one statement prepared once.
    std::map<size_t, std::unique_ptr<TPlixDBQuery>> inserts;
    RunInEngineTransaction(db, [&] {
      for (size_t r = 0; r < rows.size(); ++r) {
        std::set<size_t> held;
        Integer position = 0;
        for (size_t w : rows[r]) {
          if (!held.insert(w).second) continue;
          std::unique_ptr<TPlixDBQuery>& insert = inserts[vocabulary[w].size()];
          if (!insert) {
            insert = std::make_unique<TPlixDBQuery>(&db);
            insert->SetDatabaseName(db.DatabaseName());
            insert->GetSQL().SetText(AnsiToWide("INSERT INTO FTBase_" + std::to_string(vocabulary[w].size()) +
                                                " (OwnerTableid, OwnerRecId, WordId, WrdPosition) VALUES "
                                                "(:t,:r,:w,:p)"));
          }
          insert->ParamByName("t")->SetAsInteger(302);
          insert->ParamByName("r")->SetAsInteger(ids[r]);
          insert->ParamByName("w")->SetAsInteger(wordIds[w]);
          insert->ParamByName("p")->SetAsInteger(position++);
          insert->ExecSQL();
        }
      }
    });
    inserts.clear();
    index.SetLexiconActive(false);
  }
  SetRollbackJournalEnabledForMeasuring(true);

  sqlite3* fts = nullptr;
  Check(sqlite3_open(Files.Peer.c_str(), &fts), fts, "open");
  Check(sqlite3_exec(fts, "PRAGMA journal_mode=OFF", nullptr, nullptr, nullptr), fts, "journal");
  Check(sqlite3_exec(fts, "CREATE VIRTUAL TABLE tasks USING fts5(subject, tokenize='unicode61')", nullptr, nullptr,
                     nullptr),
        fts, "create");
  Check(sqlite3_exec(fts, "BEGIN", nullptr, nullptr, nullptr), fts, "begin");
  sqlite3_stmt* insert = nullptr;
  Check(sqlite3_prepare_v2(fts, "INSERT INTO tasks (rowid, subject) VALUES (?, ?)", -1, &insert, nullptr), fts,
        "prepare");
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string subject = subjectOf(rows[i]);
    sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(ids[i]));
    sqlite3_bind_text(insert, 2, subject.c_str(), -1, SQLITE_TRANSIENT);
    Check(sqlite3_step(insert), fts, "insert");
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  Check(sqlite3_exec(fts, "COMMIT", nullptr, nullptr, nullptr), fts, "commit");
  sqlite3_close(fts);
  std::ofstream(Files.Marker) << SetVersion << "\n";
}

// FTS5's side: the first 2001 matching row ids, then the subjects of the
// first 100 read by row id, as our side locates its entries.
size_t Fts5Search(sqlite3* Db, sqlite3_stmt* Match, sqlite3_stmt* Subject, const std::string& Words) {
  sqlite3_reset(Match);
  sqlite3_bind_text(Match, 1, Words.c_str(), -1, SQLITE_TRANSIENT);
  std::vector<sqlite3_int64> ids;
  int code = SQLITE_ROW;
  while (ids.size() < 2001 && (code = sqlite3_step(Match)) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(Match, 0));
  if (code != SQLITE_ROW) Check(code, Db, "match");
  for (size_t i = 0; i < ids.size() && i < 100; ++i) {
    sqlite3_reset(Subject);
    sqlite3_bind_int64(Subject, 1, ids[i]);
    Check(sqlite3_step(Subject), Db, "subject");
  }
  return ids.size();
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const long items = argc > 1 ? std::atol(argv[1]) : 500000;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
  const char* dirEnv = std::getenv("VX_BENCH_DIR");
  const fs::path dir = fs::path(dirEnv != nullptr ? dirEnv : "bench-data") / "search";
  fs::create_directories(dir);
  const std::string stem = "set-" + std::to_string(items);
  const TSetFiles files{dir / (stem + ".vxm"), dir / (stem + ".sqlite"), dir / (stem + ".ok")};
  {
    std::ifstream in(files.Marker);
    std::string version;
    if (!(in >> version && version == SetVersion && fs::exists(files.Main) && fs::exists(files.Peer)))
      BuildSet(files, items);
  }

  std::mt19937 random(20261219);
  const std::vector<std::string> vocabulary = MakeVocabulary(random, 20000);
  struct TKind {
    const char* Name;
    std::vector<std::string> Words;
  };
  const std::vector<TKind> kinds = {
      {"rare word", {vocabulary[15000]}},
      {"middle word", {vocabulary[800]}},
      {"common word", {vocabulary[2]}},
      {"two words", {vocabulary[40], vocabulary[3]}},
      {"three words", {vocabulary[1], vocabulary[12], vocabulary[60]}},
  };

  Tdm dm(nullptr);
  ConnectMain(dm, files.Main, false);
  dm.SignInState().UserRights.fill(1);
  TFullTextIndex index(dm);
  Require(index.OpenFullTextIndex(), "the index database cannot be opened");
  index.SetLexiconActive(true);
  TFullTextSearch search(dm);

  sqlite3* fts = nullptr;
  Check(sqlite3_open(files.Peer.c_str(), &fts), fts, "open");
  sqlite3_stmt* match = nullptr;
  sqlite3_stmt* subject = nullptr;
  Check(sqlite3_prepare_v2(fts, "SELECT rowid FROM tasks WHERE tasks MATCH ?", -1, &match, nullptr), fts, "prepare");
  Check(sqlite3_prepare_v2(fts, "SELECT subject FROM tasks WHERE rowid = ?", -1, &subject, nullptr), fts, "prepare");

  std::printf("full search over %ld items, %d runs per query (ms)\n", items, runs);
  std::printf("%-12s %8s %9s %9s %9s %9s %8s\n", "query", "hits", "ours p50", "ours p95", "FTS5 p50", "FTS5 p95",
              "p95 x");
  std::fflush(stdout);
  std::vector<double> ourMix, ftsMix;
  bool same = true;
  for (const TKind& kind : kinds) {
    std::string words;
    for (const std::string& w : kind.Words) words += (words.empty() ? "" : " ") + w;
    std::vector<double> ours, theirs;
    size_t ourHits = 0, theirHits = 0;
    for (int r = 0; r < runs; ++r) {
      // Timed from the words to the filled entry list.
      auto start = Clock::now();
      search.WordsText = AnsiToWide(words);
      search.Run();
      ours.push_back(MsSince(start));
      ourHits = static_cast<size_t>(search.Hits.Count());
      Require(search.Outcome == ftoHits, "a benchmark word is missing from the lexicon");
      start = Clock::now();
      theirHits = Fts5Search(fts, match, subject, words);
      theirs.push_back(MsSince(start));
    }
    ourMix.insert(ourMix.end(), ours.begin(), ours.end());
    ftsMix.insert(ftsMix.end(), theirs.begin(), theirs.end());
    if (ourHits != theirHits) {
      same = false;
      std::fprintf(stderr, "search_bench: %s: ours %zu hits, FTS5 %zu\n", kind.Name, ourHits, theirHits);
    }
    std::printf("%-12s %8zu %9.2f %9.2f %9.2f %9.2f %8.1f\n", kind.Name, ourHits, Percentile(ours, 0.5),
                Percentile(ours, 0.95), Percentile(theirs, 0.5), Percentile(theirs, 0.95),
                Percentile(ours, 0.95) / Percentile(theirs, 0.95));
    std::fflush(stdout);
  }
  const double p95 = Percentile(ourMix, 0.95);
  std::printf("%-12s %8s %9.2f %9.2f %9.2f %9.2f %8.1f\n", "mix", "", Percentile(ourMix, 0.5), p95,
              Percentile(ftsMix, 0.5), Percentile(ftsMix, 0.95), p95 / Percentile(ftsMix, 0.95));
  std::printf("search: p95 over the mix %.2f ms, FTS5 %.2f ms (target 50 ms: %s)\n", p95, Percentile(ftsMix, 0.95),
              p95 < 50 ? "met" : "not met");
  sqlite3_finalize(match);
  sqlite3_finalize(subject);
  sqlite3_close(fts);
  index.SetLexiconActive(false);
  return same ? 0 : 1;
}
