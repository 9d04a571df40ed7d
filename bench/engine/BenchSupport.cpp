/*
 * Builds the same generated rows in an engine database and an SQLite one, reads both back in
 * comparable form, and registers each workload as a pair of benchmarks. A row depends on its index
 * alone, so the two sides agree without exchanging data. RowSet builds a set per size and keeps it
 * behind a marker file, and ScratchCopy duplicates one under another name. The peer's run comes
 * first; its row count and answer stay in the Workloads registry, where the engine's run is
 * checked against them.
 */
#include "bench/engine/BenchSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>

#include "engine/foundations/WideStringList.h"
#include "engine/components/ZDRDefinitions.h"
#include "engine/storage/disk/RollbackJournal.h"
#include "engine/values/ZDRVariant.h"
#include "platform/rtl/Strings.h"

namespace bench {

namespace {

// Adding, dropping or reordering words changes the generated rows, so SetVersion has to change
// with them.
const char* const Words[] = {"alpha",  "bravo",  "cedar",   "delta", "ember", "fjord", "garnet", "harbor",
                             "indigo", "jasper", "kernel",  "lumen", "maple", "nectar", "onyx",  "pepper",
                             "quill",  "raven",  "saffron", "tundra", "umber", "velvet", "willow", "yonder"};
constexpr int WordCount = sizeof Words / sizeof Words[0];

// Seconds from 1 January 2020 over five years, as days since 30 December
// 1899 (43831 is 1 January 2020).
constexpr Double FirstDay = 43831;

// The words are ASCII: in either form each character is one unit (a copy of
// the bytes for UTF-8, as the peer's rows were always made).
template <typename TText>
void AppendText(TText& Text, const char* Word) {
  Text.append(Word, Word + std::strlen(Word));
}

template <typename TText>
void AppendWords(TText& Text, std::mt19937_64& Random, size_t Length) {
  // Stops at the first word that reaches Length, so the text may pass it by up to 7 characters: a
  // space and "saffron" added at Length - 1. An address asked for at most 29 thus ends at 36 or
  // less.
  while (Text.size() < Length) {
    if (!Text.empty()) Text.push_back(' ');
    AppendText(Text, Words[Random() % WordCount]);
  }
}

// Every random draw comes from one generator in a fixed order, and none depends on TText, so row i
// has the same content as std::string and as WideString. Moving a draw changes all the values
// after it.
template <typename TText>
TBenchRowOf<TText> MakeRowOf(Int64 Index) {
  // Seeding from the index lets any row be made alone, in any order or batch, with the same
  // result.
  std::mt19937_64 random(0x5eed0000ULL + static_cast<std::uint64_t>(Index) * 0x9E3779B97F4A7C15ULL);
  TBenchRowOf<TText> row;
  row.FolderId = static_cast<Integer>(random() % FolderCount);
  // Whole seconds as a fraction of a day: a draw of 43200 gives 43831.5, noon on 1 January 2020.
  row.ItemDate = FirstDay + static_cast<Double>(random() % (5 * 365 * 86400)) / 86400.0;
  // Within the columns' sizes (60 and 40), planted word included.
  AppendWords(row.Name, random, 15 + random() % 25);
  // Rows 7, 57, 107 and so on get the planted word: 2000 names in a set of 100 000.
  if (Index % 50 == 7) {
    row.Name.push_back(' ');
    AppendText(row.Name, NameWord);
  }
  AppendWords(row.Address, random, 10 + random() % 20);
  AppendWords(row.Body, random, 900 + random() % 250);
  if (Index % 100 == 31) {
    TText planted;
    planted.push_back(' ');
    AppendText(planted, BodyWord);
    planted.push_back(' ');
    // The body has at least 900 characters, so an offset up to 799 always lies inside it. The
    // offset may split a word; the blanks around the planted one keep it separate.
    row.Body.insert(random() % 800, planted);
  }
  return row;
}

}  // namespace

TBenchRow MakeRow(Int64 Index) { return MakeRowOf<std::string>(Index); }

TBenchWideRow MakeWideRow(Int64 Index) { return MakeRowOf<WideString>(Index); }

// AddRows fills the columns by position, 0 for FolderId to 4 for Body, so their order here must
// not change alone. The id is left to AUTOINC.
const char* const EngineCreateTable =
    "CREATE TABLE Bench (FolderId SIGNEDINT32,ItemDate DATETIME,Name WIDESTRING (60),Address WIDESTRING (40),"
    "Body WIDEMEMO BLOBBLOCKSIZE 102400 BLOBCOMPRESSIONALGORITHM NONE BLOBCOMPRESSIONMODE 0,"
    "id  AUTOINC (AUTOINC INITIALVALUE 0 INCREMENT 1 NOMINVALUE NOMAXVALUE NOCYCLED),PRIMARY KEY PrimaryKey (id))";
const std::vector<std::string> EngineCreateIndexes = {
    "CREATE INDEX IX_FolderId ON Bench (FolderId)",
    "CREATE INDEX IX_ItemDate ON Bench (ItemDate)",
    "CREATE INDEX IX_FolderDate ON Bench (FolderId, ItemDate)",
};
const char* const PeerCreateTable =
    "CREATE TABLE Bench (FolderId INTEGER, ItemDate REAL, Name VARCHAR(60), Address VARCHAR(40), Body TEXT, "
    "id INTEGER PRIMARY KEY)";
const std::vector<std::string> PeerCreateIndexes = {
    "CREATE INDEX IX_FolderId ON Bench (FolderId)",
    "CREATE INDEX IX_ItemDate ON Bench (ItemDate)",
    "CREATE INDEX IX_FolderDate ON Bench (FolderId, ItemDate)",
};

std::string EngineJournalOf(const fs::path& File) { return File.string() + ZDRJournalSuffix; }

namespace {

void RemoveFile(const fs::path& File) {
  std::error_code ignored;
  fs::remove(File, ignored);
}

// Tables and queries find their database by its name, so each one opened in this process gets its
// own: Bench1, Bench2 and so on.
int DatabaseNumber = 0;

}  // namespace

// ---- the engine ----

TEngineDatabase::TEngineDatabase(const fs::path& File, bool Create) : FFile(File) {
  FDb = std::make_unique<TZDRDatabase>(nullptr);
  FDb->SetDatabaseName("Bench" + std::to_string(++DatabaseNumber));
  FDb->SetDatabaseFileName(FFile.string());
  // A journal left beside the old file would describe pages of a database that is gone, so both
  // are removed before the new one is created.
  if (Create) {
    RemoveFile(FFile);
    RemoveFile(EngineJournalOf(FFile));
    FDb->CreateDatabase();
  }
  FDb->Open();
}

// Data sets go first, since they work on the open database, then an unfinished transaction, then
// the connection. Errors are only printed, because an exception leaving a destructor would end the
// program.
TEngineDatabase::~TEngineDatabase() {
  try {
    FDataSets.clear();
    if (FDb->InTransaction()) FDb->Rollback();
    FDb->Disconnect();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "engine_bench: closing the engine's database failed: %s\n", e.what());
  }
}

// FDataSets owns the table; the reference stays good when more are added, as only the owning
// pointers move. The caller opens the table.
TZDRTable& TEngineDatabase::NewTable(const std::string& Name) {
  auto table = std::make_unique<TZDRTable>(nullptr);
  table->SetDatabaseName(FDb->DatabaseName());
  table->SetTableName(AnsiToWide(Name));
  TZDRTable& result = *table;
  FDataSets.push_back(std::move(table));
  return result;
}

// Sets the text without running it, so that a workload can time the opening by itself. Ownership
// is as in NewTable.
TZDRQuery& TEngineDatabase::NewQuery(const std::string& SQL) {
  auto query = std::make_unique<TZDRQuery>(nullptr);
  query->SetDatabaseName(FDb->DatabaseName());
  query->SQL().SetText(AnsiToWide(SQL));
  TZDRQuery& result = *query;
  FDataSets.push_back(std::move(query));
  return result;
}

void TEngineDatabase::Exec(const std::string& SQL) {
  TZDRQuery query(nullptr);
  query.SetDatabaseName(FDb->DatabaseName());
  query.SQL().SetText(AnsiToWide(SQL));
  query.ExecSQL();
}

void TEngineDatabase::CreateBenchTable() {
  Exec(EngineCreateTable);
  for (const std::string& index : EngineCreateIndexes) Exec(index);
}

// Adds one batch in one transaction. The ids equal the row indexes, as on the peer's side, only if
// a fresh table is filled from 0 without gaps. If a row throws, the transaction stays open until
// the destructor rolls it back.
void TEngineDatabase::AddRows(Int64 First, Int64 Count) {
  TZDRTable table(nullptr);
  table.SetDatabaseName(FDb->DatabaseName());
  table.SetTableName(u"Bench");
  table.Open();
  FDb->StartTransaction();
  // A variant casts what it is set to into the type it holds already: one
  // for each column.
  TZDRVariant folder, date, name, address, body;
  for (Int64 i = First; i < First + Count; ++i) {
    const TBenchWideRow row = MakeWideRow(i);
    table.Append();
    folder.SetAsInteger(row.FolderId);
    table.SetFieldVariant(folder, 0, false);
    date.SetAsDateTime(row.ItemDate);
    table.SetFieldVariant(date, 1, false);
    name.SetAsWideString(row.Name);
    table.SetFieldVariant(name, 2, false);
    address.SetAsWideString(row.Address);
    table.SetFieldVariant(address, 3, false);
    body.SetAsWideString(row.Body);
    table.SetFieldVariant(body, 4, false);
    table.Post();
  }
  FDb->Commit(false);
  table.Close();
}

// ---- the peer ----

TPeerDatabase::TPeerDatabase(const fs::path& File, bool Create) {
  if (Create) {
    RemoveFile(File);
    RemoveFile(File.string() + "-journal");
  }
  if (sqlite3_open(File.string().c_str(), &FDb) != SQLITE_OK) Fail("opening " + File.string());
  Require(Count("SELECT 0") == 0, "peer: no answer");
  {
    TStatement mode(Prepare("PRAGMA journal_mode=TRUNCATE"));
    Require(sqlite3_step(mode.S) == SQLITE_ROW &&
                std::string(reinterpret_cast<const char*>(sqlite3_column_text(mode.S, 0))) == "truncate",
            "peer: journal_mode TRUNCATE refused");
  }
  Exec("PRAGMA synchronous=FULL");
  // SQLite's LIKE ignores the case of ASCII letters unless told otherwise.
  Exec("PRAGMA case_sensitive_like=ON");
}

// sqlite3_close refuses to close while a prepared statement is left, so statements must be
// finalized before this object goes.
TPeerDatabase::~TPeerDatabase() { sqlite3_close(FDb); }

// Reads the connection's latest error, so it must be called before anything else uses the
// connection.
void TPeerDatabase::Fail(const std::string& What) {
  throw std::runtime_error("peer: " + What + " failed: " + sqlite3_errmsg(FDb));
}

void TPeerDatabase::Exec(const std::string& SQL) {
  if (sqlite3_exec(FDb, SQL.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) Fail(SQL);
}

// The caller owns the statement; the callers here hand it to a TStatement at once.
sqlite3_stmt* TPeerDatabase::Prepare(const std::string& SQL) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(FDb, SQL.c_str(), -1, &statement, nullptr) != SQLITE_OK) Fail(SQL);
  return statement;
}

// Steps to the end and discards any rows. The reset makes the statement ready for new values,
// which lets AddRows prepare its insert once.
void TPeerDatabase::Run(sqlite3_stmt* Statement) {
  int step;
  while ((step = sqlite3_step(Statement)) == SQLITE_ROW) {
  }
  if (step != SQLITE_DONE) Fail(sqlite3_sql(Statement));
  sqlite3_reset(Statement);
}

Int64 TPeerDatabase::Count(const std::string& SQL) {
  TStatement statement(Prepare(SQL));
  if (sqlite3_step(statement.S) != SQLITE_ROW) Fail(SQL);
  return sqlite3_column_int64(statement.S, 0);
}

void TPeerDatabase::CreateBenchTable() {
  Exec(PeerCreateTable);
  for (const std::string& index : PeerCreateIndexes) Exec(index);
}

// Writes the index as the id, where the engine's table numbers its rows itself. One transaction
// covers the batch.
void TPeerDatabase::AddRows(Int64 First, Int64 Count) {
  TStatement insert(Prepare("INSERT INTO Bench (FolderId, ItemDate, Name, Address, Body, id) VALUES (?,?,?,?,?,?)"));
  Exec("BEGIN");
  for (Int64 i = First; i < First + Count; ++i) {
    const TBenchRow row = MakeRow(i);
    sqlite3_bind_int(insert.S, 1, row.FolderId);
    sqlite3_bind_double(insert.S, 2, row.ItemDate);
    // The bound values stay with the statement after the row is gone, so SQLite is told to copy
    // the text.
    sqlite3_bind_text(insert.S, 3, row.Name.c_str(), static_cast<int>(row.Name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(insert.S, 4, row.Address.c_str(), static_cast<int>(row.Address.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(insert.S, 5, row.Body.c_str(), static_cast<int>(row.Body.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert.S, 6, i);
    Run(insert.S);
  }
  Exec("COMMIT");
}

// ---- reading ----

Int64 ReadRows(TZDRDataSet& DataSet) {
  // Counts from the current position to the end, so the data set must be open and not yet read.
  // Each field is fetched, so that the time includes getting the values and not just moving the
  // cursor.
  TZDRVariant value;
  const Integer fields = DataSet.AdvFieldDefs().GetCount();
  Int64 rows = 0;
  for (; !DataSet.Eof(); DataSet.Next()) {
    for (Integer i = 0; i < fields; ++i) DataSet.GetFieldVariant(value, i, true, false);
    ++rows;
  }
  return rows;
}

Int64 ReadRows(TPeerDatabase& Peer, sqlite3_stmt* Statement) {
  Int64 rows = 0;
  int step;
  const int columns = sqlite3_column_count(Statement);
  while ((step = sqlite3_step(Statement)) == SQLITE_ROW) {
    for (int i = 0; i < columns; ++i) {
      // The type is that of this row's value, so numbers and NULL both take the second branch. The
      // values are dropped; DoNotOptimize keeps the compiler from removing the reads.
      if (sqlite3_column_type(Statement, i) == SQLITE_TEXT) benchmark::DoNotOptimize(sqlite3_column_text(Statement, i));
      else benchmark::DoNotOptimize(sqlite3_column_int64(Statement, i));
    }
    ++rows;
  }
  if (step != SQLITE_DONE) Peer.Fail(sqlite3_sql(Statement));
  sqlite3_reset(Statement);
  return rows;
}

// Gives the rows as sorted lines, so the order of the result does not count but repeated rows do.
// The rows (2, NULL) and (1, x) become "1|x" and "2|null", each with a line end.
std::string AnswerOf(TZDRDataSet& DataSet) {
  std::vector<std::string> lines;
  TZDRVariant value;
  const Integer fields = DataSet.AdvFieldDefs().GetCount();
  for (; !DataSet.Eof(); DataSet.Next()) {
    std::string line;
    for (Integer i = 0; i < fields; ++i) {
      DataSet.GetFieldVariant(value, i, true, false);
      if (i > 0) line += '|';
      line += value.IsNull() ? std::string("null") : WideToAnsi(value.GetAsWideString());
    }
    lines.push_back(std::move(line));
  }
  std::sort(lines.begin(), lines.end());
  std::string answer;
  for (const std::string& line : lines) answer += line + '\n';
  return answer;
}

// Must format rows exactly as the engine's overload does, since RunSide compares the two strings.
// SQLite converts numbers to text itself and returns a null pointer for NULL.
std::string AnswerOf(TPeerDatabase& Peer, sqlite3_stmt* Statement) {
  std::vector<std::string> lines;
  int step;
  const int columns = sqlite3_column_count(Statement);
  while ((step = sqlite3_step(Statement)) == SQLITE_ROW) {
    std::string line;
    for (int i = 0; i < columns; ++i) {
      if (i > 0) line += '|';
      const unsigned char* text = sqlite3_column_text(Statement, i);
      line += text ? reinterpret_cast<const char*>(text) : "null";
    }
    lines.push_back(std::move(line));
  }
  if (step != SQLITE_DONE) Peer.Fail(sqlite3_sql(Statement));
  sqlite3_reset(Statement);
  std::sort(lines.begin(), lines.end());
  std::string answer;
  for (const std::string& line : lines) answer += line + '\n';
  return answer;
}

// The same seed gives the same list, so both sides can be asked for the same ids. They lie in 0 to
// Below - 1 and may repeat; Below must not be 0.
std::vector<Int64> RandomIds(Int64 Count, Int64 Below, unsigned Seed) {
  std::mt19937_64 random(Seed);
  std::vector<Int64> ids(static_cast<size_t>(Count));
  for (Int64& id : ids) id = static_cast<Int64>(random() % static_cast<std::uint64_t>(Below));
  return ids;
}

// ---- the row sets ----

namespace {

// Changes whenever the generated rows or the table change, so that an old
// set is built anew.
constexpr const char* SetVersion = "rows-2";

}  // namespace

TSetFiles RowSet(Int64 Rows) {
  const fs::path dir = BenchDir();
  const std::string stem = "set-" + std::to_string(Rows);
  TSetFiles files{dir / (stem + ".vxm"), dir / (stem + ".db")};
  const fs::path marker = dir / (stem + ".ok");
  {
    std::ifstream in(marker);
    std::string version;
    if (in >> version && version == SetVersion && fs::exists(files.Engine) && fs::exists(files.Peer)) return files;
  }
  // Goes before the files are touched: if this build is broken off, the next run finds no marker
  // and starts again.
  RemoveFile(marker);
  std::fprintf(stderr, "engine_bench: building the set of %lld rows in %s\n", static_cast<long long>(Rows),
               dir.c_str());
  // Batches keep a transaction's memory bounded on both sides.
  constexpr Int64 Batch = 50000;
  {
    TPeerDatabase peer(files.Peer, true);
    peer.CreateBenchTable();
    // 120 000 rows go in as batches of 50 000, 50 000 and 20 000.
    for (Int64 first = 0; first < Rows; first += Batch) peer.AddRows(first, std::min(Batch, Rows - first));
    Require(peer.Count("SELECT COUNT(*) FROM Bench") == Rows, "peer: the set lacks rows");
  }
  {
    // Building the set is no workload: the engine writes it without its
    // journal, which a durable allocation of every new page would make take
    // most of an hour at 100 000 rows. The workloads open the file as any
    // other, with the journal.
    SetRollbackJournalEnabledForMeasuring(false);
    // The journal is switched off just while the file is created and opened. The catch switches it
    // on again if that throws, so that later databases do not open without one.
    try {
      TEngineDatabase engine(files.Engine, true);
      SetRollbackJournalEnabledForMeasuring(true);
      engine.CreateBenchTable();
      for (Int64 first = 0; first < Rows; first += Batch) engine.AddRows(first, std::min(Batch, Rows - first));
    } catch (...) {
      SetRollbackJournalEnabledForMeasuring(true);
      throw;
    }
  }
  // Written last, when both databases are closed, so a marker stands for a finished set.
  std::ofstream(marker) << SetVersion << "\n";
  return files;
}

TSetFiles ScratchCopy(const TSetFiles& Set, const std::string& Name) {
  const fs::path dir = BenchDir();
  TSetFiles copy{dir / ("scratch-" + Name + ".vxm"), dir / ("scratch-" + Name + ".db")};
  // copy_file refuses an existing target, and an earlier copy's journal must not lie beside the
  // new file. The set should be closed, as its own journals are not copied.
  RemoveDatabaseFiles(copy);
  fs::copy_file(Set.Engine, copy.Engine);
  fs::copy_file(Set.Peer, copy.Peer);
  return copy;
}

void RemoveDatabaseFiles(const TSetFiles& Files) {
  RemoveFile(Files.Engine);
  RemoveFile(EngineJournalOf(Files.Engine));
  RemoveFile(Files.Peer);
  RemoveFile(Files.Peer.string() + "-journal");
}

// A missing file gives -1, which the summary prints as "-".
Int64 FileSize(const fs::path& File) {
  std::error_code error;
  const auto size = fs::file_size(File, error);
  return error ? -1 : static_cast<Int64>(size);
}

bool MarkPeakResident() {
  // "5" resets the high-water mark of the resident set to its current size.
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  // Without the flush a refused write would show only on closing, after the result was returned.
  clear.flush();
  return static_cast<bool>(clear);
}

double PeakResidentMB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  // The line gives kB after a label of six characters: "VmHWM: 20480 kB" becomes 20.
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
  return -1;
}

// ---- the registry ----

std::vector<TWorkload>& Workloads() {
  static std::vector<TWorkload> workloads;
  return workloads;
}

namespace {

// The first line where two answers differ, the engine's then the peer's.
std::string FirstDifference(const std::string& Engine, const std::string& Peer) {
  size_t start = 0;
  while (true) {
    const size_t engineEnd = Engine.find('\n', start);
    const size_t peerEnd = Peer.find('\n', start);
    const std::string engineLine = Engine.substr(start, engineEnd == std::string::npos ? engineEnd : engineEnd - start);
    const std::string peerLine = Peer.substr(start, peerEnd == std::string::npos ? peerEnd : peerEnd - start);
    // The end of either text also stops the search: for "1\n2\n" against "1\n" the second round
    // reports engine '2', peer ''.
    if (engineLine != peerLine || engineEnd == std::string::npos || peerEnd == std::string::npos)
      return "engine '" + engineLine + "', peer '" + peerLine + "'";
    // The lines were equal up to here, so one offset serves both texts.
    start = engineEnd + 1;
  }
}

// Runs one side and keeps its result for the comparison. An exception marks the run as failed
// instead of ending the program, and leaves that side's Ran flag unset.
void RunSide(benchmark::State& State, size_t Index, bool Engine, const TSide& Side) {
  TWorkload& workload = Workloads()[Index];
  TSideResult& result = Engine ? workload.Engine : workload.Peer;
  try {
    Side(State, result);
    // The peer may have been filtered out or have failed; then there is nothing to compare with.
    if (Engine && workload.PeerRan)
      Require(result.Rows == workload.Peer.Rows, "the engine answered " + std::to_string(result.Rows) +
                                                     " rows, the peer " + std::to_string(workload.Peer.Rows));
    // An empty answer means the side gave none, or had no rows, which the count above has compared
    // already.
    if (Engine && workload.PeerRan && !result.Answer.empty() && !workload.Peer.Answer.empty())
      Require(result.Answer == workload.Peer.Answer,
              "the answers differ: " + FirstDifference(result.Answer, workload.Peer.Answer));
    (Engine ? workload.EngineRan : workload.PeerRan) = true;
    State.counters["rows"] = static_cast<double>(result.Rows);
  } catch (const std::exception& e) {
    State.SkipWithError(e.what());
  } catch (...) {
    State.SkipWithError("unknown failure");
  }
}

}  // namespace

void RegisterWorkload(const std::string& Name, TSide Peer, TSide Engine, bool ManualTime) {
  // The index is kept rather than a reference, because registering another workload can move the
  // entries.
  const size_t index = Workloads().size();
  Workloads().push_back({Name, {}, {}, false, false});
  // The peer is registered first, so it runs first and its result is there when the engine's is
  // checked.
  for (const bool engine : {false, true}) {
    TSide side = engine ? Engine : Peer;
    auto* b = benchmark::RegisterBenchmark((Name + (engine ? "/engine" : "/peer")).c_str(),
                                           [index, engine, side](benchmark::State& state) {
                                             RunSide(state, index, engine, side);
                                           });
    // A single iteration makes the reported time that of one pass through the workload.
    b->Iterations(1)->Unit(benchmark::kMillisecond);
    // With manual time the side must report its own seconds to State, which leaves its preparation
    // out.
    if (ManualTime)
      b->UseManualTime();
    else
      b->UseRealTime();
  }
}

}  // namespace bench
