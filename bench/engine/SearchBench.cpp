// Searching text: the names of the ordinary set that hold a word, and a
// full-text-like scan of every body of the large set for a word. Both sides
// read every row's text; LIKE is case-sensitive on both (the peer with
// case_sensitive_like), and the pattern is literal text since the engine's
// LIKE has no ESCAPE.
#include "bench/engine/BenchSupport.h"

namespace bench {

namespace {

void RegisterSearch(const std::string& Name, std::string SQL, Int64 (*SetRows)()) {
  RegisterWorkload(
      Name,
      [SQL, SetRows](benchmark::State& State, TSideResult& Result) {
        const TSetFiles set = RowSet(SetRows());
        Result.File = set.Peer;
        TPeerDatabase peer(set.Peer, false);
        TStatement statement(peer.Prepare(SQL));
        const bool marked = MarkPeakResident();
        TimeOnce(State, [&] { Result.Rows = ReadRows(peer, statement.S); });
        if (marked) State.counters["peak_rss_MB"] = PeakResidentMB();
      },
      [SQL, SetRows](benchmark::State& State, TSideResult& Result) {
        const TSetFiles set = RowSet(SetRows());
        Result.File = set.Engine;
        TEngineDatabase engine(set.Engine, false);
        TZDRQuery& query = engine.NewQuery(SQL);
        query.Prepare();
        // Beside the time, the memory the scan takes: the page caches keep
        // at most CacheSizeLimit each, whatever the size of the set.
        const bool marked = MarkPeakResident();
        TimeOnce(State, [&] {
          query.Open();
          Result.Rows = ReadRows(query);
          query.Close();
        });
        if (marked) State.counters["peak_rss_MB"] = PeakResidentMB();
      });
}

}  // namespace

void RegisterSearchWorkloads() {
  RegisterSearch("4 names holding a word", std::string("SELECT id, Name FROM Bench WHERE Name LIKE '%") + NameWord + "%'",
                 SmallSetRows);
  RegisterSearch("8 bodies holding a word, " + std::to_string(BigSetRows()) + " rows",
                 std::string("SELECT id FROM Bench WHERE Body LIKE '%") + BodyWord + "%'", BigSetRows);
}

}  // namespace bench
