// What one commit costs on a database file, with the rollback journal and
// without it: a transaction that adds N rows to a table with a unique index
// on its id and a second index on its name, then commits. The engine runs
// with its journal and with the journal switched off for measuring; the peer
// runs with a rollback journal emptied at commit and full flushes, and with
// neither. Flushes are most of what a durable commit costs, so the times are
// wall-clock and the files lie in VX_BENCH_DIR (default "bench-data" under
// the current folder), which must not be a folder kept in memory.
#include "bench/engine/BenchBasics.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/foundations/DataTypes.h"
#include "engine/foundations/MemoryManager.h"
#include "engine/sessions/LocalCursor.h"
#include "engine/sessions/LocalSession.h"
#include "engine/schema/MetaDefs.h"
#include "engine/values/ZDRVariant.h"
#include "engine/storage/btree/BTreeIndex.h"
#include "engine/storage/disk/RollbackJournal.h"
#include "engine/storage/table/DatabaseData.h"
#include "engine/storage/table/TableData.h"

namespace {

namespace fs = std::filesystem;

constexpr Integer FieldID = 0;
constexpr Integer FieldName = 1;
const std::vector<int> RowCounts = {1, 10, 100};

using bench::BenchDir;
using bench::Narrow;
using bench::Require;

// Increasing ids give names out of order, so that the second index takes
// its keys all over the tree and not only at its end.
std::string NameOf(Integer ID) {
  return "n" + std::to_string((Int64(ID) * 7919) % 100003) + "-" + std::to_string(ID);
}

// A file that cannot go shows itself as a failure to create the table.
void RemoveFiles(const fs::path& Database, const char* Suffix) {
  std::error_code ignored;
  fs::remove(Database, ignored);
  fs::remove(Database.string() + Suffix, ignored);
}

// The engine's table, reached the way a program reaches it: a local session
// on the database file and a cursor on the table.
class TEngineTable {
public:
  TEngineTable(const fs::path& File, bool Journal) : FFile(File) {
    RemoveFiles(FFile, ZDRJournalSuffix);
    S.DatabaseName = "BENCH";
    S.DatabaseFileName = FFile.string();
    S.MaxSessionCount = 8;
    S.PageSize = 4096;
    S.ExtentPageCount = 8;
    S.RandomSearchRetryCount = 10;
    S.LockRetryCount = 1;
    S.LockDelay = 1;
    // The switch counts when the file is created and opened; the open file
    // keeps what it got.
    SetRollbackJournalEnabledForMeasuring(Journal);
    try {
      S.CreateDatabase();
      S.SetConnected(true);
    } catch (...) {
      SetRollbackJournalEnabledForMeasuring(true);
      throw;
    }
    SetRollbackJournalEnabledForMeasuring(true);
    // An open journal lies beside the file: make sure the mode asked for is
    // the one measured.
    Require(fs::exists(FFile.string() + ZDRJournalSuffix) == Journal,
            Journal ? "the engine's database is open without its journal" : "the engine's journal is still open");
    C.Session = &S;
    C.TableName = u"ROWS";
    CreateTable();
    C.OpenTable(nullptr, nullptr, nullptr);
    C.CurrentRecordBuffer = C.AllocRecordBuffer();
  }
  ~TEngineTable() {
    try {
      C.CloseTable();
      C.FreeRecordBuffer(C.CurrentRecordBuffer);
      if (S.InTransaction()) S.Rollback();
      S.SetConnected(false);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "engine_bench: closing the engine's database failed: %s\n", e.what());
    }
    RemoveFiles(FFile, ZDRJournalSuffix);
  }

  void AddAndCommit(Integer FirstID, Integer Rows) {
    S.StartTransaction();
    for (Integer id = FirstID; id < FirstID + Rows; ++id) {
      C.InitRecordBuffer(C.CurrentRecordBuffer, true);
      // A variant casts what it is set to into the type it holds already.
      TZDRVariant idValue;
      idValue.SetAsInteger(id);
      C.SetFieldValue(idValue, FieldID, true);
      TZDRVariant nameValue;
      nameValue.SetAsString(NameOf(id));
      C.SetFieldValue(nameValue, FieldName, true);
      C.PostRecord(true);
      Require(C.LastResult == 0, "engine: adding row " + std::to_string(id) + " failed: " + Narrow(C.LastErrorText));
    }
    S.Commit(false);
  }

  Int64 RowCount() { return C.GetRecordCount(); }

private:
  void CreateTable() {
    TZDRFieldDefs fields;
    for (const auto& [name, type, size] :
         std::vector<std::tuple<const char16_t*, Byte, Integer>>{{u"ID", aftInteger, 0}, {u"NAME", aftVarchar, 40}}) {
      TZDRFieldDef* f = fields.Add();
      f->Name = name;
      f->SetType(type, size);
    }
    TZDRIndexDefs indexes;
    for (const auto& [name, field, unique] : std::vector<std::tuple<const char16_t*, const char16_t*, bool>>{
             {u"IX_ID", u"ID", true}, {u"IX_NAME", u"NAME", false}}) {
      TZDRIndexDef* d = indexes.Add();
      d->Name = name;
      d->Unique = unique;
      d->SetColumnCount(1);
      d->GetColumn(0).FieldName = field;
    }
    TZDRConstraintDefs constraints;
    S.DatabaseData->GetTableData(C)->CreateTable(&C, &fields, &indexes, &constraints);
  }

  fs::path FFile;
  TZDRLocalSession S;
  TZDRLocalCursor C;
};

// The peer's table of the same shape, rows added through one prepared
// statement.
class TPeerTable {
public:
  TPeerTable(const fs::path& File, bool Journal) : FFile(File) {
    RemoveFiles(FFile, "-journal");
    if (sqlite3_open(FFile.string().c_str(), &FDatabase) != SQLITE_OK) Fail("opening the database");
    const std::string mode = Journal ? "truncate" : "off";
    Require(Answer("PRAGMA journal_mode=" + mode) == mode, "peer: journal_mode " + mode + " refused");
    Exec(Journal ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=OFF");
    Exec("CREATE TABLE rows(id INTEGER NOT NULL, name VARCHAR(40))");
    Exec("CREATE UNIQUE INDEX ix_id ON rows(id)");
    Exec("CREATE INDEX ix_name ON rows(name)");
    if (sqlite3_prepare_v2(FDatabase, "INSERT INTO rows(id, name) VALUES(?, ?)", -1, &FInsert, nullptr) != SQLITE_OK)
      Fail("preparing the insert");
  }
  ~TPeerTable() {
    sqlite3_finalize(FInsert);
    sqlite3_close(FDatabase);
    RemoveFiles(FFile, "-journal");
  }

  void AddAndCommit(Integer FirstID, Integer Rows) {
    Exec("BEGIN");
    for (Integer id = FirstID; id < FirstID + Rows; ++id) {
      const std::string name = NameOf(id);
      sqlite3_bind_int(FInsert, 1, id);
      sqlite3_bind_text(FInsert, 2, name.c_str(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
      if (sqlite3_step(FInsert) != SQLITE_DONE) Fail("adding row " + std::to_string(id));
      sqlite3_reset(FInsert);
    }
    Exec("COMMIT");
  }

  Int64 RowCount() { return std::stoll(Answer("SELECT count(*) FROM rows")); }

private:
  [[noreturn]] void Fail(const std::string& What) {
    throw std::runtime_error("peer: " + What + " failed: " + sqlite3_errmsg(FDatabase));
  }
  void Exec(const std::string& Sql) {
    if (sqlite3_exec(FDatabase, Sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) Fail(Sql);
  }
  // The first column of the first row Sql answers.
  std::string Answer(const std::string& Sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(FDatabase, Sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) Fail(Sql);
    std::string answer;
    if (sqlite3_step(statement) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(statement, 0);
      if (text != nullptr) answer = reinterpret_cast<const char*>(text);
    }
    sqlite3_finalize(statement);
    return answer;
  }

  fs::path FFile;
  sqlite3* FDatabase = nullptr;
  sqlite3_stmt* FInsert = nullptr;
};

// One commit of state.range(0) rows per iteration on a new table; the ids
// go on increasing over the iterations. A run in which anything failed, or
// after which the table lacks rows, reports its error instead of a time
// (leaving the loop by an exception is leaving it by a break).
template <class TTable>
void CommitRows(benchmark::State& state, const char* FileName, bool Journal) {
  const auto rows = static_cast<Integer>(state.range(0));
  try {
    TTable table(BenchDir() / FileName, Journal);
    Integer next = 1;
    for (auto _ : state) {
      table.AddAndCommit(next, rows);
      next += rows;
    }
    const Int64 count = table.RowCount();
    Require(count == next - 1, "the table holds " + std::to_string(count) + " rows, " + std::to_string(next - 1) +
                                   " were committed");
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  } catch (...) {
    state.SkipWithError("unknown failure");
  }
}

struct TSystem {
  const char* Name;
  void (*Run)(benchmark::State&, const char*, bool);
  const char* FileName;
  bool Journal;
};
const TSystem Systems[] = {
    {"engine_journal", CommitRows<TEngineTable>, "engine.zdb", true},
    {"engine_no_journal", CommitRows<TEngineTable>, "engine.zdb", false},
    {"peer_journal", CommitRows<TPeerTable>, "peer.db", true},
    {"peer_no_journal", CommitRows<TPeerTable>, "peer.db", false},
};

std::string Millis(double Seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f ms", Seconds * 1e3);
  return text;
}

std::string Ratio(double Numerator, double Denominator) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", Numerator / Denominator);
  return text;
}

}  // namespace

// A line for each row count: the times, the ratios engine/peer, and what the
// journal costs each (with/without).

void bench::PrintCommitSummary(const std::function<double(const std::string&, const std::string&)>& Seconds) {
  for (const int rows : RowCounts) {
    const char* noun = rows == 1 ? "row" : "rows";
    const double engine = Seconds("engine_journal", std::to_string(rows));
    const double engineBare = Seconds("engine_no_journal", std::to_string(rows));
    const double peer = Seconds("peer_journal", std::to_string(rows));
    const double peerBare = Seconds("peer_no_journal", std::to_string(rows));
    if (engine <= 0 || engineBare <= 0 || peer <= 0 || peerBare <= 0) {
      std::printf("commit of %d %s: no comparison, not every run has a time\n", rows, noun);
      continue;
    }
    std::printf(
        "commit of %d %s: engine %s, peer %s (ratio %s) with the journal; engine %s, peer %s (ratio %s) without it; "
        "the journal costs the engine x%s, the peer x%s\n",
        rows, noun, Millis(engine).c_str(), Millis(peer).c_str(), Ratio(engine, peer).c_str(),
        Millis(engineBare).c_str(), Millis(peerBare).c_str(), Ratio(engineBare, peerBare).c_str(),
        Ratio(engine, engineBare).c_str(), Ratio(peer, peerBare).c_str());
  }
}

void bench::RegisterCommitBenchmarks() {
  for (const TSystem& system : Systems) {
    auto* b = benchmark::RegisterBenchmark(system.Name, system.Run, system.FileName, system.Journal);
    for (const int rows : RowCounts) b->Arg(rows);
    b->UseRealTime()->Unit(benchmark::kMillisecond);
  }
}
