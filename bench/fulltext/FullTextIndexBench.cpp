// The full-text index against SQLite's FTS5 on the same texts.
//
// Generated task rows (seeded) whose subject and notes are 20 to 80 words
// drawn from a Zipf-distributed vocabulary of 20 000 words are indexed
// through IndexRecordText on a fresh index database, and the same texts are
// put into an FTS5 table (tokenizer unicode61) in one transaction. Then, for
// a rare, a middle and a common word and for two words together, our lookup
// (the lexicon id, then the postings of that length by WordId, record ids
// intersected for two words) runs against FTS5 MATCH. Printed: items per
// second, microseconds per query, the index file sizes and the ratios.
//
//   fulltext_bench [items]   (default 20000; VX_BENCH_DIR holds the files)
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
#include <random>
#include <set>
#include <string>
#include <vector>

#include "datamodule/FullTextIndex.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "engine/components/Database.h"
#include "engine/foundations/WideStringList.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point Start) {
  return std::chrono::duration<double>(Clock::now() - Start).count();
}

std::vector<std::string> MakeVocabulary(std::mt19937& Random, size_t Count) {
  std::uniform_int_distribution<int> length(3, 10);
  std::uniform_int_distribution<int> letter(0, 25);
  std::set<std::string> seen;
  std::vector<std::string> words;
  while (words.size() < Count) {
    std::string word;
    const int n = length(Random);
    for (int i = 0; i < n; ++i) word += static_cast<char>('a' + letter(Random));
    if (seen.insert(word).second) words.push_back(word);
  }
  return words;
}

// Draws word ranks with probability proportional to 1 / (rank + 1).
class TZipf {
public:
  explicit TZipf(size_t Count) {
    double sum = 0;
    for (size_t i = 0; i < Count; ++i) FCumulative.push_back(sum += 1.0 / static_cast<double>(i + 1));
  }
  size_t operator()(std::mt19937& Random) {
    std::uniform_real_distribution<double> u(0, FCumulative.back());
    return static_cast<size_t>(std::lower_bound(FCumulative.begin(), FCumulative.end(), u(Random)) -
                               FCumulative.begin());
  }

private:
  std::vector<double> FCumulative;
};

std::string Phrase(std::mt19937& Random, TZipf& Zipf, const std::vector<std::string>& Words) {
  std::uniform_int_distribution<int> count(20, 80);
  std::string text;
  const int n = count(Random);
  for (int i = 0; i < n; ++i) {
    if (i > 0) text += ' ';
    text += Words[Zipf(Random)];
  }
  return text;
}

void Check(int Code, sqlite3* Db, const char* What) {
  if (Code != SQLITE_OK && Code != SQLITE_DONE && Code != SQLITE_ROW) {
    std::fprintf(stderr, "%s: %s\n", What, sqlite3_errmsg(Db));
    std::exit(1);
  }
}

// Our lookup of one or two words: record ids of task rows holding all.
std::set<Integer> OurLookup(TPlixDB& Index, const std::vector<std::string>& Words) {
  std::set<Integer> result;
  bool first = true;
  for (const std::string& word : Words) {
    TPlixDBQuery lexicon(&Index);
    lexicon.SetDatabaseName(Index.DatabaseName());
    lexicon.GetSQL().SetText(AnsiToWide("SELECT id FROM FTLexicon WHERE WordText = '" + word + "'"));
    lexicon.Open();
    if (lexicon.GetEof()) return {};
    const Integer id = lexicon.GetInteger("id");
    TPlixDBQuery postings(&Index);
    postings.SetDatabaseName(Index.DatabaseName());
    postings.GetSQL().SetText(AnsiToWide("SELECT OwnerRecId FROM FTBase_" + std::to_string(word.size()) +
                                         " WHERE WordId = " + std::to_string(id)));
    postings.Open();
    std::set<Integer> records;
    for (postings.First(); !postings.GetEof(); postings.Next()) records.insert(postings.GetInteger("OwnerRecId"));
    if (first) {
      result = std::move(records);
      first = false;
    } else {
      std::set<Integer> both;
      std::set_intersection(result.begin(), result.end(), records.begin(), records.end(),
                            std::inserter(both, both.begin()));
      result = std::move(both);
    }
  }
  return result;
}

size_t Fts5Lookup(sqlite3* Db, const std::string& Match) {
  sqlite3_stmt* statement = nullptr;
  Check(sqlite3_prepare_v2(Db, "SELECT rowid FROM tasks WHERE tasks MATCH ?", -1, &statement, nullptr), Db, "prepare");
  sqlite3_bind_text(statement, 1, Match.c_str(), -1, SQLITE_TRANSIENT);
  size_t rows = 0;
  while (sqlite3_step(statement) == SQLITE_ROW) ++rows;
  sqlite3_finalize(statement);
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const long items = argc > 1 ? std::atol(argv[1]) : 20000;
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
    }
    main.EngineDatabase()->Commit(true);
  }

  TFullTextIndex index(dm);
  if (!index.OpenFullTextIndex()) {
    std::fprintf(stderr, "the index database cannot be opened\n");
    return 1;
  }
  auto start = Clock::now();
  index.IndexRecordText("TaskEvents", -1, true);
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
  Check(sqlite3_prepare_v2(fts, "INSERT INTO tasks (subject, notes) VALUES (?, ?)", -1, &insert, nullptr), fts,
        "prepare");
  for (const auto& [subject, notes] : rows) {
    sqlite3_bind_text(insert, 1, subject.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 2, notes.c_str(), -1, SQLITE_STATIC);
    Check(sqlite3_step(insert), fts, "insert");
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  Check(sqlite3_exec(fts, "COMMIT", nullptr, nullptr, nullptr), fts, "commit");
  const double ftsSeconds = SecondsSince(start);

  const double ourRate = static_cast<double>(items) / ourSeconds;
  const double ftsRate = static_cast<double>(items) / ftsSeconds;
  std::printf("indexing %ld items: ours %.1f items/s, FTS5 %.1f items/s, FTS5/ours %.2f\n", items, ourRate, ftsRate,
              ftsRate / ourRate);

  struct TQuery {
    const char* Name;
    std::vector<std::string> Words;
  };
  const std::vector<TQuery> queries = {
      {"rare word", {vocabulary[15000]}},
      {"middle word", {vocabulary[1000]}},
      {"common word", {vocabulary[0]}},
      {"two words", {vocabulary[1000], vocabulary[10]}},
  };
  for (const TQuery& query : queries) {
    std::string match;
    for (const std::string& word : query.Words) match += (match.empty() ? "" : " ") + word;
    const int rounds = 20;
    size_t ours = 0, theirs = 0;
    start = Clock::now();
    for (int i = 0; i < rounds; ++i) ours = OurLookup(*index.Database(), query.Words).size();
    const double ourUs = SecondsSince(start) * 1e6 / rounds;
    start = Clock::now();
    for (int i = 0; i < rounds; ++i) theirs = Fts5Lookup(fts, match);
    const double ftsUs = SecondsSince(start) * 1e6 / rounds;
    std::printf("%-12s '%s': ours %.1f us (%zu records), FTS5 %.1f us (%zu records), ours/FTS5 %.2f\n", query.Name,
                match.c_str(), ourUs, ours, ftsUs, theirs, ourUs / ftsUs);
  }
  sqlite3_close(fts);

  const std::string ourFile = UTF8Encode(AnsiToWide(index.Database()->GetDatabaseFileName()));
  index.SetLexiconActive(false);
  index.Database()->SetConnected(false);
  const auto ourSize = std::filesystem::file_size(ourFile);
  const auto ftsSize = std::filesystem::file_size(ftsFile);
  std::printf("index files: ours %ju bytes, FTS5 %ju bytes, ours/FTS5 %.2f\n", static_cast<uintmax_t>(ourSize),
              static_cast<uintmax_t>(ftsSize), static_cast<double>(ourSize) / static_cast<double>(ftsSize));
  for (const auto& table : dm.Tables()) table->SetActive(false);
  main.SetConnected(false);
  return 0;
}
