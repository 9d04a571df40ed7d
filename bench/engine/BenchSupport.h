// What the workloads against the peer share: the folder of the database
// files, the generated rows, the two databases as the program and the peer's
// users reach them, the row sets built once and reused, and the registry
// that runs each workload on both sides and compares their row counts.
//
// Both sides keep the same durability: the engine with its rollback journal
// and a commit that reaches the disk, the peer with its rollback journal
// (journal_mode=TRUNCATE) and synchronous=FULL.
#pragma once

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/Database.h"
#include "engine/components/ZDRTable.h"
#include "engine/components/query/ZDRQuery.h"
#include "bench/engine/BenchBasics.h"
#include "engine/foundations/DataTypes.h"

namespace bench {

namespace fs = std::filesystem;

// The words planted at known frequencies: in the names and in the bodies.
constexpr const char* NameWord = "marlin";  // one name in 50
constexpr const char* BodyWord = "zephyr";  // one body in 100
constexpr Int64 FolderCount = 100;

// One generated row; the same index gives the same row in every run. Each
// side makes its rows in the form it hands over, by the same steps: the
// peer's texts in UTF-8 (its binds), the engine's in UTF-16 (its fields), so
// that neither side is timed converting texts the other gets ready-made.
template <typename TText>
struct TBenchRowOf {
  Integer FolderId = 0;
  Double ItemDate = 0;  // days since 30 December 1899
  TText Name;
  TText Address;
  TText Body;  // about 1 KB
};
using TBenchRow = TBenchRowOf<std::string>;
using TBenchWideRow = TBenchRowOf<WideString>;
TBenchRow MakeRow(Int64 Index);
TBenchWideRow MakeWideRow(Int64 Index);

// The table in the program's own form and the peer's equivalent, with the
// same indexes on both sides.
extern const char* const EngineCreateTable;
extern const std::vector<std::string> EngineCreateIndexes;
extern const char* const PeerCreateTable;
extern const std::vector<std::string> PeerCreateIndexes;

// The engine's database as the program's data layer has it: a database
// component on the file, tables and queries on it.
class TEngineDatabase {
public:
  // Create makes the file anew (removing an old one and its journal).
  TEngineDatabase(const fs::path& File, bool Create);
  ~TEngineDatabase();
  TEngineDatabase(const TEngineDatabase&) = delete;
  TEngineDatabase& operator=(const TEngineDatabase&) = delete;

  TZDRDatabase& Db() { return *FDb; }
  // A closed table or query on the database; freed before it.
  TZDRTable& NewTable(const std::string& Name);
  TZDRQuery& NewQuery(const std::string& SQL);
  void Exec(const std::string& SQL);
  // The table and its indexes, then Rows rows added through the table
  // component in one transaction.
  void CreateBenchTable();
  void AddRows(Int64 First, Int64 Count);

private:
  fs::path FFile;
  std::unique_ptr<TZDRDatabase> FDb;
  std::vector<std::unique_ptr<TZDRDataSet>> FDataSets;
};

// The peer's database on its file, at the same durability.
class TPeerDatabase {
public:
  TPeerDatabase(const fs::path& File, bool Create);
  ~TPeerDatabase();
  TPeerDatabase(const TPeerDatabase&) = delete;
  TPeerDatabase& operator=(const TPeerDatabase&) = delete;

  sqlite3* Handle() { return FDb; }
  void Exec(const std::string& SQL);
  sqlite3_stmt* Prepare(const std::string& SQL);
  // Steps a statement without a result (or whose rows it drops) to its end.
  void Run(sqlite3_stmt* Statement);
  Int64 Count(const std::string& SQL);
  void CreateBenchTable();
  void AddRows(Int64 First, Int64 Count);
  [[noreturn]] void Fail(const std::string& What);

private:
  sqlite3* FDb = nullptr;
};

// The finalised statement on leaving the scope.
struct TStatement {
  explicit TStatement(sqlite3_stmt* S) : S(S) {}
  ~TStatement() { sqlite3_finalize(S); }
  TStatement(const TStatement&) = delete;
  TStatement& operator=(const TStatement&) = delete;
  sqlite3_stmt* S;
};

// Reads every field of every row from the current one on (the dataset, or
// the statement to its end, which is then reset) and answers the rows.
Int64 ReadRows(TZDRDataSet& DataSet);
Int64 ReadRows(TPeerDatabase& Peer, sqlite3_stmt* Statement);
// The rows from the current one on as text, a line a row and its values
// apart by "|", the lines sorted: what a side answered, for the check
// against the other side where the row count alone would not show a wrong
// answer (counts per group). Read outside the timed part.
std::string AnswerOf(TZDRDataSet& DataSet);
std::string AnswerOf(TPeerDatabase& Peer, sqlite3_stmt* Statement);
// Count numbers from 0 to Below, drawn with a fixed seed.
std::vector<Int64> RandomIds(Int64 Count, Int64 Below, unsigned Seed);

// The files of a row set of Rows rows, built once into the bench folder and
// reused by later runs.
struct TSetFiles {
  fs::path Engine;
  fs::path Peer;
};
TSetFiles RowSet(Int64 Rows);
// Copies of a set's files (with the engine's journal, if any) that a
// workload may change.
TSetFiles ScratchCopy(const TSetFiles& Set, const std::string& Name);
void RemoveDatabaseFiles(const TSetFiles& Files);
Int64 FileSize(const fs::path& File);
std::string EngineJournalOf(const fs::path& File);

// A side of a workload: does its untimed preparation, runs the timed part
// inside the state's loop, and answers the rows it found or changed.
// Sizes names the files whose sizes the summary shows.
struct TSideResult {
  Int64 Rows = -1;
  fs::path File;
  // Where a side fills it (AnswerOf), the engine's must equal the peer's.
  std::string Answer;
};
using TSide = std::function<void(benchmark::State&, TSideResult&)>;

// Registers a workload: the peer runs first, then the engine; the engine's
// run fails when its row count differs from the peer's, or its answer
// where both sides give one. With ManualTime the
// sides give their time themselves (State.SetIterationTime).
void RegisterWorkload(const std::string& Name, TSide Peer, TSide Engine, bool ManualTime = false);

// For the summary: the workloads in their order, with their sides' results.
struct TWorkload {
  std::string Name;
  TSideResult Peer;
  TSideResult Engine;
  bool PeerRan = false;
  bool EngineRan = false;
};
std::vector<TWorkload>& Workloads();

// The process's peak resident memory from a mark on: MarkPeakResident sets
// the peak back to what is resident now (false where the system does not
// allow that), PeakResidentMB answers the peak since, in MB.
bool MarkPeakResident();
double PeakResidentMB();

// The time of one pass of the block.
template <class TWork>
void TimeOnce(benchmark::State& State, TWork&& Work) {
  for (auto _ : State) Work();
}

}  // namespace bench
