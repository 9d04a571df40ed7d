// Noteboard storage at size: a board of 5 000 blocks (each with a body
// editor and a one-line body) and 5 000 connectors saved by SaveNoteboard
// and loaded again by LoadNoteboard on the embedded engine, beside SQLite
// writing and reading the same rows (every column, the same bodies and
// picture bytes) through prepared statements in one transaction. Each side
// runs several times; the medians, their targets (load under 2 s, save under
// 3 s) and the ratios are printed.
//
// Usage: noteboard_store_bench [repetitions] (default 3; VX_BENCH_DIR holds
// the files).
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "controls/PlixRVE.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "engine/components/Database.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/Forms.h"
#include "sections/noteboard/NoteboardStore.h"
#include "sections/noteboard/canvas/SuperNoteboardObj.h"

namespace {

// The statement in main that adds the board's properties row writes the id as a literal 1, so it
// has to change together with kBoardId.
constexpr Integer kBlocks = 5000, kBoardId = 1;
using Clock = std::chrono::steady_clock;

// The values come by copy, so sorting leaves the caller's list in order. At least one is needed;
// of three the second is taken, of two the larger.
double Median(std::vector<double> Values) {
  std::sort(Values.begin(), Values.end());
  return Values[Values.size() / 2];
}

double Time(const std::function<void()>& Work) {
  const Clock::time_point start = Clock::now();
  Work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// One helper serves the calls that answer OK and the steps that answer ROW or DONE. It has to
// follow its call directly, since the message is that of the connection's latest error. Exiting
// here skips the destructors of main's local objects.
void Check(int Code, sqlite3* Db, const char* What) {
  if (Code != SQLITE_OK && Code != SQLITE_DONE && Code != SQLITE_ROW) {
    std::fprintf(stderr, "%s: %s\n", What, sqlite3_errmsg(Db));
    std::exit(1);
  }
}

// The columns of one stored block as the peer keeps them.
const char* const kBlockColumns[] = {
    "MindMapId", "CellID", "fBackImage", "InternalId", "Top", "Left", "Width", "Height", "Visible", "Locked",
    "ShadowVisible", "ShadowOffsetX", "ShadowOffsetY", "ShadowIntensity", "ShadowColor", "ShadowBlur",
    "TitleFontName", "TitleFontSize", "TitleFontStyle", "TitleFontCharSet", "TitleFontColor", "TitleText",
    "DescriptionFontName", "DescriptionFontSize", "DescriptionFontStyle", "DescriptionFontCharSet",
    "DescriptionFontColor", "DescriptionText", "CommentsText", "BackImageStyle", "ShowBackImage", "BorderColor",
    "BorderWidth", "BorderVisible", "DescriptionVisible", "TitleVisible", "FooterVisible", "IconImageIndex",
    "TitleBackground", "FooterBackground", "BodyBackground", "BodyBackgroundAlpha", "GroupIndex", "customicon"};
// The order of the names is the order of the values in every row: StoredRows reads by it, and the
// statements and bindings of the peer count by it. A column added here reaches them all.
const char* const kLinkColumns[] = {
    "MindMapId", "OwnerCellID", "LinkToId", "LinkType", "LineColor", "LineWidth", "ConnectorType", "StaticFromPos",
    "iFromPos", "StaticToPos", "iToPos", "ToArrowHeadSize", "ToArrowHeadTailSize", "ToArrowHeadType", "ToArrowColor",
    "FromArrowHeadSize", "FromArrowHeadTailSize", "FromArrowHeadType", "FromArrowColor"};

// Writes either the names or as many question marks, so a statement's columns and its parameters
// match in number: "MindMapId, OwnerCellID" beside "?, ?".
std::string ColumnList(const char* const* Names, std::size_t Count, bool Marks) {
  std::string out;
  for (std::size_t i = 0; i < Count; ++i) {
    if (i > 0) out += ", ";
    out += Marks ? "?" : Names[i];
  }
  return out;
}

// SQLite writing and reading the rows our save wrote: the whole board
// replaced in one transaction, then read back by the two queries.
class TSqlitePeer {
public:
  explicit TSqlitePeer(const std::string& File) {
    // A file left by an earlier run would make CREATE TABLE fail; removing one that is not there
    // is no error.
    std::filesystem::remove(File);
    Check(sqlite3_open(File.c_str(), &FDb), FDb, "open");
    // The columns are declared without a type, so SQLite keeps each value in the form it was bound
    // in and converts nothing. Only id is an integer key, numbered by SQLite itself when an insert
    // leaves it out.
    Exec("CREATE TABLE MindMapRecs (id INTEGER PRIMARY KEY, " +
         ColumnList(kBlockColumns, std::size(kBlockColumns), false) + ")");
    // The indexes exist before any row does, so keeping them up to date is part of the time each
    // save takes.
    Exec("CREATE INDEX ByMindMapId ON MindMapRecs (MindMapId)");
    Exec("CREATE INDEX ByCellID ON MindMapRecs (CellID)");
    Exec("CREATE TABLE CellLinks (id INTEGER PRIMARY KEY, " +
         ColumnList(kLinkColumns, std::size(kLinkColumns), false) + ")");
    Exec("CREATE INDEX ByLinkMindMapId ON CellLinks (MindMapId)");
  }
  // SQLite refuses to close a connection that still has open statements; Save and Load finalize
  // theirs before they return.
  ~TSqlitePeer() { sqlite3_close(FDb); }

  // The rows as our save left them, one text or BLOB per column.
  std::vector<std::vector<std::string>> Blocks, Links;

  void Save() {
    // Everything up to COMMIT is one transaction, so the cost of making the data durable is paid
    // once per save and not once per row.
    Exec("BEGIN");
    sqlite3_stmt* find = Prepare("SELECT id FROM MindMapRecs WHERE CellID = ?");
    sqlite3_stmt* update =
        Prepare("UPDATE MindMapRecs SET (" + ColumnList(kBlockColumns, std::size(kBlockColumns), false) + ") = (" +
                ColumnList(kBlockColumns, std::size(kBlockColumns), true) + ") WHERE id = ?");
    sqlite3_stmt* insert = Prepare("INSERT INTO MindMapRecs (" +
                                   ColumnList(kBlockColumns, std::size(kBlockColumns), false) + ") VALUES (" +
                                   ColumnList(kBlockColumns, std::size(kBlockColumns), true) + ")");
    // The board's links are removed and then all written anew, so repeated saves do not pile them
    // up.
    sqlite3_stmt* clear = Prepare("DELETE FROM CellLinks WHERE MindMapId = ?");
    sqlite3_stmt* link = Prepare("INSERT INTO CellLinks (" + ColumnList(kLinkColumns, std::size(kLinkColumns), false) +
                                 ") VALUES (" + ColumnList(kLinkColumns, std::size(kLinkColumns), true) + ")");
    const std::string board = std::to_string(kBoardId);
    // The id is bound as bytes because the rows hold it that way: in SQLite a BLOB does not equal
    // a text or a number, even one that reads the same.
    sqlite3_bind_blob(clear, 1, board.data(), static_cast<int>(board.size()), SQLITE_TRANSIENT);
    Check(sqlite3_step(clear), FDb, "clear");
    for (const auto& row : Blocks) {
      sqlite3_bind_text(find, 1, row[1].data(), static_cast<int>(row[1].size()), SQLITE_STATIC);
      const bool found = sqlite3_step(find) == SQLITE_ROW;
      const sqlite3_int64 id = found ? sqlite3_column_int64(find, 0) : 0;
      sqlite3_reset(find);
      sqlite3_stmt* write = found ? update : insert;
      // Parameters count from 1, so column 0 goes to parameter 1. SQLITE_STATIC makes SQLite use
      // the row's bytes in place; that holds because Blocks is not changed before the step has
      // run.
      for (std::size_t i = 0; i < row.size(); ++i)
        sqlite3_bind_blob(write, static_cast<int>(i + 1), row[i].data(), static_cast<int>(row[i].size()),
                          SQLITE_STATIC);
      if (found) sqlite3_bind_int64(write, static_cast<int>(row.size() + 1), id);
      Check(sqlite3_step(write), FDb, "block");
      // A statement that has been stepped takes no new values until it is reset, so without this
      // the next row could not be bound.
      sqlite3_reset(write);
    }
    for (const auto& row : Links) {
      for (std::size_t i = 0; i < row.size(); ++i)
        sqlite3_bind_blob(link, static_cast<int>(i + 1), row[i].data(), static_cast<int>(row[i].size()),
                          SQLITE_STATIC);
      Check(sqlite3_step(link), FDb, "link");
      sqlite3_reset(link);
    }
    // Prepare hands over ownership, so each of the five statements is released here.
    for (sqlite3_stmt* s : {find, update, insert, clear, link}) sqlite3_finalize(s);
    Exec("COMMIT");
  }

  // Every column of every row read as the load reads them; answers a sum
  // so that nothing is optimised away.
  std::size_t Load() {
    // The sum goes back to main, which prints it; that use is what keeps the reading from being
    // dropped.
    std::size_t bytes = 0;
    for (const char* sql : {"SELECT * FROM MindMapRecs WHERE MindMapId = ?",
                            "SELECT * FROM CellLinks WHERE MindMapId = ? ORDER BY id"}) {
      sqlite3_stmt* query = Prepare(sql);
      // The rows hold every value as the bytes our save wrote.
      const std::string board = std::to_string(kBoardId);
      sqlite3_bind_blob(query, 1, board.data(), static_cast<int>(board.size()), SQLITE_TRANSIENT);
      while (sqlite3_step(query) == SQLITE_ROW)
        for (int i = 0; i < sqlite3_column_count(query); ++i) {
          // Asking for the size of the integer id makes SQLite turn it into text first: id 4999
          // adds 4.
          bytes += static_cast<std::size_t>(sqlite3_column_bytes(query, i));
          // SQLite answers a null pointer for NULL and also for a BLOB of no length, so each such
          // column adds 1.
          if (sqlite3_column_blob(query, i) == nullptr) ++bytes;
        }
      sqlite3_finalize(query);
    }
    return bytes;
  }

private:
  void Exec(const std::string& Sql) { Check(sqlite3_exec(FDb, Sql.c_str(), nullptr, nullptr, nullptr), FDb, "exec"); }
  // The caller has to finalize what it gets. The SQL itself serves as the label when preparing
  // fails, so the message shows which statement was at fault.
  sqlite3_stmt* Prepare(const std::string& Sql) {
    sqlite3_stmt* s = nullptr;
    Check(sqlite3_prepare_v2(FDb, Sql.c_str(), -1, &s, nullptr), FDb, Sql.c_str());
    return s;
  }
  sqlite3* FDb = nullptr;
};

// The rows of a table as text per column, in the peer's column order.
std::vector<std::vector<std::string>> StoredRows(TPlixDB& Db, const char* Table, const char* const* Columns,
                                                 std::size_t Count) {
  // The rows come in id order and each value is turned into UTF-8 text, numbers included, placed
  // by its position in Columns. All of it is held in memory, so the peer's times contain no
  // reading from our engine.
  TPlixDBQuery query(&Db);
  query.SetDatabaseName(Db.DatabaseName());
  query.GetSQL().SetText(AnsiToWide(std::string("SELECT * FROM ") + Table + " ORDER BY id"));
  query.Open();
  std::vector<std::vector<std::string>> rows;
  for (query.First(); !query.GetEof(); query.Next()) {
    std::vector<std::string> row;
    for (std::size_t i = 0; i < Count; ++i) row.push_back(UTF8Encode(query.GetWideString(Columns[i])));
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  Application->Initialize();
  // Zero, negative numbers and text that is no number all become one repetition; the medians need
  // at least one value.
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const char* dirEnv = std::getenv("VX_BENCH_DIR");
  const std::filesystem::path dir = std::filesystem::path(dirEnv != nullptr ? dirEnv : "bench-data") / "noteboard";
  // Only the noteboard folder below the bench directory is emptied, so other files beside it stay.
  // The run then starts without a database from before.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);

  // The order matters: the file is named before the database is created in it, the connection is
  // made before the tables, and the tables and their added columns exist before any table is
  // opened.
  Tdm dm(nullptr);
  TPlixDB& main = dm.VxOrg();
  main.OpenEmbedded(main.DatabaseName());
  main.SetDatabaseFileName((dir / "bench.vxm").string());
  main.EngineDatabase()->CreateDatabase();
  main.SetConnected(true);
  dm.CreateTables();
  dm.AddMissingColumns();
  for (const auto& table : dm.Tables()) table->SetActive(true);
  {
    TPlixDBQuery add(&main);
    add.SetDatabaseName(main.DatabaseName());
    add.GetSQL().SetText(u"INSERT INTO MindMapProperties (MindMapId, Name) VALUES (1, 'Bench')");
    add.ExecSQL();
  }
  // SaveNoteboard and LoadNoteboard take no board id, so the current board is set in the shared
  // state before either is called.
  dm.DatabaseState.CurrentNoteboardId = kBoardId;

  TForm form(nullptr, 0);
  // The form is the board's owner and frees it, so there is no delete at the end.
  auto* board = new TNoteboard(&form);
  board->SetParent(&form);
  board->SetBounds(0, 0, 1280, 800);
  // Switched on before the first block is added, as the loop below asks each new block for its
  // body editor.
  board->BodyEditors = true;
  board->AutoArrange = false;
  TNoteboardStore store(dm, *board);
  board->BeginUpdate();
  for (Integer i = 0; i < kBlocks; ++i) {
    // A grid of 70 blocks to a row, in steps of 120 and 90 pixels: block 75 is in column 5 of row
    // 1, at (600, 90). The 5000 blocks fill 71 rows and 30 places of another.
    TmmObjectBase* b = board->AddBlock((i % 70) * 120, (i / 70) * 90);
    b->TitleText = u"Block " + AnsiToWide(std::to_string(i));
    b->CommentsText = u"A comment on block " + AnsiToWide(std::to_string(i));
    // A block without an editor is left without a body text.
    if (TPlixRVE* editor = TNoteboardStore::BodyEditorOf(*b)) {
      editor->RVData().AddNLW(u"The body of block " + AnsiToWide(std::to_string(i)), 0, 0);
      editor->Format();
    }
  }
  // A loop of its own, because a link needs the InternalId of a block that already exists. The
  // remainder leads the last block back to the first, so there are as many connectors as blocks.
  for (Integer i = 0; i < kBlocks; ++i) board->Block(i)->AddLink(board->Block((i + 1) % kBlocks)->InternalId);
  board->EndUpdate();

  std::vector<double> saves, loads;
  for (int r = 0; r < repetitions; ++r) {
    // The first save meets an empty store, the later ones the rows of the save before. Each load
    // refills the board, so from the second round on a save writes what was just loaded.
    saves.push_back(Time([&] { store.SaveNoteboard(); }));
    loads.push_back(Time([&] { store.LoadNoteboard(); }));
  }
  // A load that came back short would look fast, so a wrong number of blocks ends the bench with
  // status 1 before any figure is printed. The check follows the last load only.
  if (board->BlockCount() != kBlocks) {
    std::fprintf(stderr, "loaded %d blocks of %d\n", board->BlockCount(), kBlocks);
    return 1;
  }

  // The peer starts when our side is done, and its rows are taken from our tables outside the
  // timed calls.
  TSqlitePeer peer((dir / "peer.sqlite").string());
  peer.Blocks = StoredRows(main, "MindMapRecs", kBlockColumns, std::size(kBlockColumns));
  peer.Links = StoredRows(main, "CellLinks", kLinkColumns, std::size(kLinkColumns));
  std::vector<double> peerSaves, peerLoads;
  std::size_t sink = 0;
  for (int r = 0; r < repetitions; ++r) {
    peerSaves.push_back(Time([&] { peer.Save(); }));
    // The sum runs over all repetitions, so the printed number of bytes grows with them.
    peerLoads.push_back(Time([&] { sink += peer.Load(); }));
  }

  const double save = Median(saves), load = Median(loads);
  const double peerSave = Median(peerSaves), peerLoad = Median(peerLoads);
  // The same constant is printed for blocks and connectors, which holds as long as every block has
  // exactly one link.
  std::printf("noteboard store: %d blocks, %d connectors, %d repetitions (peer read %zu bytes)\n", kBlocks, kBlocks,
              repetitions, sink);
  // The targets are printed for the reader to compare; missing one does not change the exit
  // status.
  std::printf("noteboard store: SaveNoteboard %.3f s (target under 3 s), SQLite %.3f s, ours/SQLite %.1f\n", save,
              peerSave, save / peerSave);
  std::printf("noteboard store: LoadNoteboard %.3f s (target under 2 s), SQLite %.3f s, ours/SQLite %.1f\n", load,
              peerLoad, load / peerLoad);
  // The tables are closed before the connection they read through.
  for (const auto& table : dm.Tables()) table->SetActive(false);
  main.SetConnected(false);
  return 0;
}
