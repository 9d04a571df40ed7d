// Changing single rows of a copy of the ordinary set: UPDATEs of random ids,
// then DELETEs of distinct random ids, each statement in a transaction of
// its own committed to the disk. Both sides run prepared statements with
// parameters; the rows counted are the rows the statements changed. The
// count of each is VX_BENCH_CHANGES (1000 by default: each commit flushes,
// some 16 ms on the peer's side on a disk that flushes in 5 ms, so 2 x
// 10 000 would take over five minutes a side).
#include "bench/engine/BenchSupport.h"

#include <algorithm>
#include <numeric>
#include <random>

#include "platform/db/Params.h"

namespace bench {

namespace {

constexpr unsigned ChangeSeed = 20261218;

Int64 ChangeCount() { return std::min(SizeFrom("VX_BENCH_CHANGES", 1000), SmallSetRows()); }

// Distinct ids to delete, drawn with a fixed seed.
std::vector<Int64> DeletedIds() {
  std::vector<Int64> ids(static_cast<size_t>(SmallSetRows()));
  std::iota(ids.begin(), ids.end(), 0);
  std::shuffle(ids.begin(), ids.end(), std::mt19937_64(ChangeSeed + 1));
  ids.resize(static_cast<size_t>(ChangeCount()));
  return ids;
}

std::string AddressOf(Int64 Id) { return "changed address " + std::to_string(Id); }

}  // namespace

void RegisterChangeWorkloads() {
  RegisterWorkload(
      "5 single-row updates, then deletes, by id",
      [](benchmark::State& State, TSideResult& Result) {
        const TSetFiles files = ScratchCopy(RowSet(SmallSetRows()), "change");
        Result.File = files.Peer;
        const std::vector<Int64> updated = RandomIds(ChangeCount(), SmallSetRows(), ChangeSeed);
        const std::vector<Int64> deleted = DeletedIds();
        TPeerDatabase peer(files.Peer, false);
        TStatement update(peer.Prepare("UPDATE Bench SET Address = ? WHERE id = ?"));
        TStatement remove(peer.Prepare("DELETE FROM Bench WHERE id = ?"));
        TStatement begin(peer.Prepare("BEGIN"));
        TStatement commit(peer.Prepare("COMMIT"));
        Int64 rows = 0;
        TimeOnce(State, [&] {
          for (const Int64 id : updated) {
            const std::string address = AddressOf(id);
            peer.Run(begin.S);
            sqlite3_bind_text(update.S, 1, address.c_str(), static_cast<int>(address.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(update.S, 2, id);
            peer.Run(update.S);
            rows += sqlite3_changes(peer.Handle());
            peer.Run(commit.S);
          }
          for (const Int64 id : deleted) {
            peer.Run(begin.S);
            sqlite3_bind_int64(remove.S, 1, id);
            peer.Run(remove.S);
            rows += sqlite3_changes(peer.Handle());
            peer.Run(commit.S);
          }
        });
        Require(peer.Count("SELECT COUNT(*) FROM Bench") == SmallSetRows() - ChangeCount(),
                "peer: the deleted rows are not gone");
        Result.Rows = rows;
      },
      [](benchmark::State& State, TSideResult& Result) {
        const TSetFiles files = ScratchCopy(RowSet(SmallSetRows()), "change");
        Result.File = files.Engine;
        const std::vector<Int64> updated = RandomIds(ChangeCount(), SmallSetRows(), ChangeSeed);
        const std::vector<Int64> deleted = DeletedIds();
        TEngineDatabase engine(files.Engine, false);
        TZDRQuery& update = engine.NewQuery("UPDATE Bench SET Address = :a WHERE id = :id");
        TZDRQuery& remove = engine.NewQuery("DELETE FROM Bench WHERE id = :id");
        update.Prepare();
        remove.Prepare();
        TParam* address = update.ParamByName("a");
        TParam* updateId = update.ParamByName("id");
        TParam* removeId = remove.ParamByName("id");
        Int64 rows = 0;
        TimeOnce(State, [&] {
          for (const Int64 id : updated) {
            engine.Db().StartTransaction();
            address->SetAsString(AddressOf(id));
            updateId->SetAsInteger(static_cast<Integer>(id));
            update.ExecSQL();
            rows += update.GetRowsAffected();
            engine.Db().Commit(false);
          }
          for (const Int64 id : deleted) {
            engine.Db().StartTransaction();
            removeId->SetAsInteger(static_cast<Integer>(id));
            remove.ExecSQL();
            rows += remove.GetRowsAffected();
            engine.Db().Commit(false);
          }
        });
        TZDRTable& table = engine.NewTable("Bench");
        table.Open();
        Require(table.RecordCount() == SmallSetRows() - ChangeCount(), "engine: the deleted rows are not gone");
        Result.Rows = rows;
      });
}

}  // namespace bench
