// Adding rows: the ordinary set's rows into an empty table with its three
// indexes, in one transaction, committed to the disk. The engine adds them
// through the table component as the program's data layer does (an SQL
// INSERT would open its table at every run), the peer through one prepared
// INSERT. The table and its indexes are made before the time starts.
#include "bench/engine/BenchSupport.h"

namespace bench {

void RegisterInsertWorkloads() {
  const Int64 rows = SizeFrom("VX_BENCH_INSERT_ROWS", 5000);
  const std::string name = "1 insert " + std::to_string(rows) + " rows in one transaction";
  RegisterWorkload(
      name,
      [rows](benchmark::State& State, TSideResult& Result) {
        Result.File = BenchDir() / "insert.db";
        TPeerDatabase peer(Result.File, true);
        peer.CreateBenchTable();
        TimeOnce(State, [&] { peer.AddRows(0, rows); });
        Result.Rows = peer.Count("SELECT COUNT(*) FROM Bench");
      },
      [rows](benchmark::State& State, TSideResult& Result) {
        Result.File = BenchDir() / "insert.vxm";
        TEngineDatabase engine(Result.File, true);
        engine.CreateBenchTable();
        TimeOnce(State, [&] { engine.AddRows(0, rows); });
        TZDRTable& table = engine.NewTable("Bench");
        table.Open();
        Result.Rows = table.RecordCount();
      });
}

}  // namespace bench
