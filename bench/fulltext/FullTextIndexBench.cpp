// The full-text index against SQLite's FTS5 on the same texts.
//
// Generated task rows (seeded) whose subject and notes are 20 to 80 words
// drawn from a Zipf-distributed vocabulary of 20 000 words are indexed by a
// rebuild (RebuildFullTextIndex, the whole pass of the eleven sections under
// a progress window) on a fresh index database, and the same texts are put
// into an FTS5 table (tokenizer unicode61) in one transaction. Then saves:
// a row's notes changed and the row indexed again through IndexRecordText,
// its commits included, beside FTS5 replacing the row in a transaction of
// its own. Then, for a rare, a middle and a common word and for two words
// together, our lookup (the lexicon id by a statement prepared once, then
// the postings of that length, their ids from the index by WordId, for two
// words the list the index counts shorter, its records looked up in the
// other's index by table, record and word) runs against FTS5 MATCH. Printed: items per second, the saves'
// median, the lookups' median and 95th percentile, the index file sizes and
// the ratios, then one summary line per figure.
//
//   fulltext_bench [items [lookups]]   (default 20000 items, 50 lookups of
//   each query; VX_BENCH_DIR holds the files)
//
// The data module makes window-layer objects, so the program runs on the
// offscreen platform unless QT_QPA_PLATFORM says otherwise: the benchmark
// needs no display.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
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
#include "platform/db/Params.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point Start) {
  return std::chrono::duration<double>(Clock::now() - Start).count();
}

using BenchWords::MakeVocabulary;
using BenchWords::Phrase;
using BenchWords::TZipf;

void Check(int Code, sqlite3* Db, const char* What) {
  if (Code != SQLITE_OK && Code != SQLITE_DONE && Code != SQLITE_ROW) {
    std::fprintf(stderr, "%s: %s\n", What, sqlite3_errmsg(Db));
    std::exit(1);
  }
}

double Percentile(std::vector<double> Values, double Share) {
  std::sort(Values.begin(), Values.end());
  const auto at = static_cast<size_t>(std::ceil(Share * static_cast<double>(Values.size()))) - 1;
  return Values[std::min(at, Values.size() - 1)];
}

// Our lookup of one or two words: record ids of the rows holding all. The
// lexicon statement is prepared once and run again with new values, as a
// search window would keep it; the postings are read through the index's
// look-ups (TFullTextLookups, their tables kept open): the word with the
// fewest postings by the index's count read whole, the other words asked
// about its records.
class TOurLookup {
public:
  explicit TOurLookup(TPlixDB& Index) : FIndex(Index), FLookups(Index) {
    FLexicon = Statement("SELECT id FROM FTLexicon WHERE WordText = :w");
  }
  std::vector<Integer> Run(const std::vector<std::string>& Words) {
    struct TWord {
      Integer Length, Id, Walk;
      std::vector<TFullTextPosting> Read;
    };
    std::vector<TWord> words;
    for (const std::string& word : Words) {
      FLexicon->Close();
      FLexicon->ParamByName("w")->SetAsWideString(AnsiToWide(word));
      FLexicon->Open();
      if (FLexicon->GetEof()) return {};
      words.push_back({static_cast<Integer>(word.size()), FLexicon->GetInteger("id"), -1, {}});
    }
    if (words.empty()) return {};
    struct TFinish {
      TFullTextLookups& Lookups;
      ~TFinish() { Lookups.Finish(); }
    } finish{FLookups};
    // The word with the fewest postings, counted from the index by word,
    // is read whole; the others are asked about its records.
    TWord* shortest = &words[0];
    Integer fewest = FLookups.CountWord(shortest->Length, shortest->Id, std::numeric_limits<Integer>::max());
    for (TWord& word : words) {
      if (&word == &words[0] || fewest == 0) continue;
      const Integer n = FLookups.CountWord(word.Length, word.Id, fewest);
      if (n < fewest) {
        fewest = n;
        shortest = &word;
      }
    }
    // In the rows' order: the rows are then read page after page.
    shortest->Walk = FLookups.StartWordInRowOrder(shortest->Length, shortest->Id);
    for (TFullTextPosting p; FLookups.Next(shortest->Walk, p);) shortest->Read.push_back(p);
    std::vector<Integer> result;
    for (const TFullTextPosting& p : shortest->Read) {
      bool all = true;
      for (const TWord& word : words)
        if (&word != shortest && !FLookups.Holds(word.Length, p.OwnerTable, p.OwnerRecId, word.Id)) all = false;
      if (all) result.push_back(p.OwnerRecId);
    }
    std::sort(result.begin(), result.end());
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
  }

private:
  std::unique_ptr<TPlixDBQuery> Statement(const std::string& Text) {
    auto query = std::make_unique<TPlixDBQuery>(&FIndex);
    query->SetDatabaseName(FIndex.DatabaseName());
    query->GetSQL().SetText(AnsiToWide(Text));
    return query;
  }

  TPlixDB& FIndex;
  TFullTextLookups FLookups;
  std::unique_ptr<TPlixDBQuery> FLexicon;
};

size_t Fts5Lookup(sqlite3* Db, sqlite3_stmt* Statement, const std::string& Match) {
  sqlite3_reset(Statement);
  sqlite3_bind_text(Statement, 1, Match.c_str(), -1, SQLITE_TRANSIENT);
  size_t rows = 0;
  int code = SQLITE_ROW;
  while ((code = sqlite3_step(Statement)) == SQLITE_ROW) ++rows;
  Check(code, Db, "match");
  return rows;
}

// A progress window that shows nothing and is never stopped.
class TQuietProgress : public TFullTextProgressWindow {
public:
  void ShowIndexProgress(Integer, const WideString&, Integer, bool, Integer, Integer, Integer) override {}
  void UpdateIndexProgress(Integer, const WideString&, Integer, Integer, Integer, Integer) override {}
  void CloseIndexProgress() override { FVisible = false; }
  bool Visible() const override { return FVisible; }
  bool StopRequested() const override { return false; }
  void Close() override { FVisible = false; }
  void StartBusyBar() override {}
  void StopBusyBar() override {}

private:
  bool FVisible = true;
};

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const long items = argc > 1 ? std::atol(argv[1]) : 20000;
  const int lookups = argc > 2 ? std::max(1, std::atoi(argv[2])) : 50;
  const char* dirEnv = std::getenv("VX_BENCH_DIR");
  const std::filesystem::path dir = std::filesystem::path(dirEnv != nullptr ? dirEnv : "bench-data") / "fulltext";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);

  std::mt19937 random(20261217);
  const std::vector<std::string> vocabulary = MakeVocabulary(random, 20000);
  TZipf zipf(vocabulary.size());
  std::vector<std::pair<std::string, std::string>> rows;
  for (long i = 0; i < items; ++i) {
    // TaskEvents.Subject holds 100 characters: both sides get the text as
    // the row keeps it.
    std::string subject = Phrase(random, zipf, vocabulary).substr(0, 100);
    rows.emplace_back(std::move(subject), Phrase(random, zipf, vocabulary));
  }

  std::vector<Integer> ids;
  // The main database with the task rows, made in one transaction (not timed).
  Tdm dm(nullptr);
  TPlixDB& main = dm.VxOrg();
  main.OpenEmbedded(main.DatabaseName());
  main.SetDatabaseFileName((dir / "bench.vxm").string());
  main.EngineDatabase()->CreateDatabase();
  main.SetConnected(true);
  dm.CreateTables();
  dm.AddMissingColumns();
  {
    TPlixDBTable& tasks = dm.Table("TaskEvents");
    tasks.SetActive(true);
    main.EngineDatabase()->StartTransaction();
    for (const auto& [subject, notes] : rows) {
      tasks.Append();
      tasks.SetWideString("Subject", AnsiToWide(subject));
      tasks.SetWideMemo("Notes", AnsiToWide(notes));
      tasks.Post();
      ids.push_back(tasks.GetInteger("id"));
    }
    main.EngineDatabase()->Commit(true);
  }

  TFullTextIndex index(dm);
  index.ProgressFactory = [] { return std::make_unique<TQuietProgress>(); };
  if (!index.OpenFullTextIndex()) {
    std::fprintf(stderr, "the index database cannot be opened\n");
    return 1;
  }
  auto start = Clock::now();
  index.RebuildFullTextIndex();
  const double ourSeconds = SecondsSince(start);

  // The same texts into FTS5, in one transaction.
  const std::string ftsFile = (dir / "bench.sqlite").string();
  sqlite3* fts = nullptr;
  Check(sqlite3_open(ftsFile.c_str(), &fts), fts, "open");
  Check(sqlite3_exec(fts, "CREATE VIRTUAL TABLE tasks USING fts5(subject, notes, tokenize='unicode61')", nullptr,
                     nullptr, nullptr),
        fts, "create");
  start = Clock::now();
  Check(sqlite3_exec(fts, "BEGIN", nullptr, nullptr, nullptr), fts, "begin");
  sqlite3_stmt* insert = nullptr;
  Check(sqlite3_prepare_v2(fts, "INSERT INTO tasks (rowid, subject, notes) VALUES (?, ?, ?)", -1, &insert, nullptr),
        fts, "prepare");
  for (size_t i = 0; i < rows.size(); ++i) {
    sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(ids[i]));
    sqlite3_bind_text(insert, 2, rows[i].first.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 3, rows[i].second.c_str(), -1, SQLITE_STATIC);
    Check(sqlite3_step(insert), fts, "insert");
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  Check(sqlite3_exec(fts, "COMMIT", nullptr, nullptr, nullptr), fts, "commit");
  const double ftsSeconds = SecondsSince(start);

  const double ourRate = static_cast<double>(items) / ourSeconds;
  const double ftsRate = static_cast<double>(items) / ftsSeconds;
  std::printf("indexing %ld items: ours %.1f items/s (%.1f s), FTS5 %.1f items/s, FTS5/ours %.2f\n", items, ourRate,
              ourSeconds, ftsRate, ftsRate / ourRate);

  // Saves: a row's notes changed as a saver changes them (not timed), then
  // the row indexed again, its commits included.
  const int saves = 50;
  std::vector<double> ourSaves, ftsSaves;
  {
    TPlixDBTable& tasks = dm.Table("TaskEvents");
    sqlite3_stmt* remove = nullptr;
    sqlite3_stmt* add = nullptr;
    Check(sqlite3_prepare_v2(fts, "DELETE FROM tasks WHERE rowid = ?", -1, &remove, nullptr), fts, "prepare");
    Check(sqlite3_prepare_v2(fts, "INSERT INTO tasks (rowid, subject, notes) VALUES (?, ?, ?)", -1, &add, nullptr),
          fts, "prepare");
    std::uniform_int_distribution<size_t> pick(0, rows.size() - 1);
    for (int i = 0; i < saves; ++i) {
      const size_t row = pick(random);
      rows[row].second = Phrase(random, zipf, vocabulary);
      if (!tasks.Locate("id", Variant(ids[row]), {})) {
        std::fprintf(stderr, "task %d not found\n", ids[row]);
        return 1;
      }
      tasks.Edit();
      tasks.SetWideMemo("Notes", AnsiToWide(rows[row].second));
      tasks.SetDateTime("LastIndexTime", 0);
      tasks.Post();
      index.MarkTableChanged("TaskEvents", Now());
      start = Clock::now();
      index.IndexRecordText("TaskEvents", ids[row], true);
      ourSaves.push_back(SecondsSince(start) * 1e3);

      start = Clock::now();
      Check(sqlite3_exec(fts, "BEGIN", nullptr, nullptr, nullptr), fts, "begin");
      sqlite3_reset(remove);
      sqlite3_bind_int64(remove, 1, static_cast<sqlite3_int64>(ids[row]));
      Check(sqlite3_step(remove), fts, "delete");
      sqlite3_reset(add);
      sqlite3_bind_int64(add, 1, static_cast<sqlite3_int64>(ids[row]));
      sqlite3_bind_text(add, 2, rows[row].first.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(add, 3, rows[row].second.c_str(), -1, SQLITE_STATIC);
      Check(sqlite3_step(add), fts, "insert");
      Check(sqlite3_exec(fts, "COMMIT", nullptr, nullptr, nullptr), fts, "commit");
      ftsSaves.push_back(SecondsSince(start) * 1e3);
    }
    sqlite3_finalize(remove);
    sqlite3_finalize(add);
  }
  const double ourSave = Percentile(ourSaves, 0.5);
  const double ftsSave = Percentile(ftsSaves, 0.5);
  std::printf("saving one item (%d saves): ours median %.2f ms, FTS5 median %.2f ms, ours/FTS5 %.2f\n", saves,
              ourSave, ftsSave, ourSave / ftsSave);

  struct TQuery {
    const char* Name;
    std::vector<std::string> Words;
    double LimitMs;
  };
  const std::vector<TQuery> queries = {
      {"rare word", {vocabulary[15000]}, 10},
      {"middle word", {vocabulary[1000]}, 10},
      {"common word", {vocabulary[0]}, 50},
      {"two words", {vocabulary[1000], vocabulary[10]}, 50},
  };
  std::vector<std::string> summary;
  char line[400];
  std::snprintf(line, sizeof line, "fulltext: rebuild %ld items %.1f items/s (target 500), FTS5 %.1f, FTS5/ours %.1f",
                items, ourRate, ftsRate, ftsRate / ourRate);
  summary.emplace_back(line);
  std::snprintf(line, sizeof line, "fulltext: save of one item median %.2f ms (target 20), FTS5 %.2f, ours/FTS5 %.1f",
                ourSave, ftsSave, ourSave / ftsSave);
  summary.emplace_back(line);
  TOurLookup lookup(*index.Database());
  sqlite3_stmt* match = nullptr;
  Check(sqlite3_prepare_v2(fts, "SELECT rowid FROM tasks WHERE tasks MATCH ?", -1, &match, nullptr), fts, "prepare");
  for (const TQuery& query : queries) {
    std::string text;
    for (const std::string& word : query.Words) text += (text.empty() ? "" : " ") + word;
    const int rounds = lookups;
    size_t ours = 0, theirs = 0;
    std::vector<double> ourMs, ftsMs;
    for (int i = 0; i < rounds; ++i) {
      start = Clock::now();
      ours = lookup.Run(query.Words).size();
      ourMs.push_back(SecondsSince(start) * 1e3);
      start = Clock::now();
      theirs = Fts5Lookup(fts, match, text);
      ftsMs.push_back(SecondsSince(start) * 1e3);
    }
    const double our95 = Percentile(ourMs, 0.95), fts95 = Percentile(ftsMs, 0.95);
    std::printf("%-12s '%s': ours median %.3f ms, 95%% %.3f ms (%zu records), FTS5 median %.3f ms, 95%% %.3f ms "
                "(%zu records), ours/FTS5 at 95%% %.2f\n",
                query.Name, text.c_str(), Percentile(ourMs, 0.5), our95, ours, Percentile(ftsMs, 0.5), fts95, theirs,
                our95 / fts95);
    if (ours != theirs) {
      std::fprintf(stderr, "%s: ours found %zu records, FTS5 %zu\n", query.Name, ours, theirs);
      return 1;
    }
    std::snprintf(line, sizeof line, "fulltext: %s 95%% %.2f ms (target %.0f), FTS5 %.3f, ours/FTS5 %.1f", query.Name,
                  our95, query.LimitMs, fts95, our95 / fts95);
    summary.emplace_back(line);
  }
  sqlite3_finalize(match);
  sqlite3_close(fts);

  const std::string ourFile = UTF8Encode(AnsiToWide(index.Database()->GetDatabaseFileName()));
  index.SetLexiconActive(false);
  index.Database()->SetConnected(false);
  const auto ourSize = std::filesystem::file_size(ourFile);
  const auto ftsSize = std::filesystem::file_size(ftsFile);
  std::printf("index files: ours %ju bytes, FTS5 %ju bytes, ours/FTS5 %.2f\n", static_cast<uintmax_t>(ourSize),
              static_cast<uintmax_t>(ftsSize), static_cast<double>(ourSize) / static_cast<double>(ftsSize));
  std::snprintf(line, sizeof line, "fulltext: index file %.1f MB, FTS5 %.1f MB, ours/FTS5 %.1f",
                static_cast<double>(ourSize) / 1e6, static_cast<double>(ftsSize) / 1e6,
                static_cast<double>(ourSize) / static_cast<double>(ftsSize));
  summary.emplace_back(line);
  for (const std::string& text : summary) std::printf("%s\n", text.c_str());
  for (const auto& table : dm.Tables()) table->SetActive(false);
  main.SetConnected(false);
  return 0;
}
