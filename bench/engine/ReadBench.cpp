// Reading the ordinary set: lookups of random ids by the primary index, each
// folder's rows in date order, and the rows counted per folder. The engine
// runs each query as the program does, through a query component with
// :parameters prepared once; the peer through the same text prepared once.
//
// A folder's rows in date order: an index serves an ORDER BY only when it
// matches the sort, so both sides have an index on (FolderId, ItemDate) and
// the query sorts by both columns.
#include "bench/engine/BenchSupport.h"

#include "platform/db/Params.h"

namespace bench {

namespace {

constexpr Int64 LookupCount = 10000;
constexpr unsigned LookupSeed = 20261217;

const char* const LookupSQL = "SELECT * FROM Bench WHERE id = :id";
const char* const FolderSQL = "SELECT id, Name, ItemDate FROM Bench WHERE FolderId = :f ORDER BY FolderId, ItemDate";
const char* const GroupSQL = "SELECT FolderId, COUNT(*) FROM Bench GROUP BY FolderId";

// Runs a prepared query once per value of its one parameter.
template <class TValues>
Int64 EngineRuns(TZDRQuery& Query, const char* Param, const TValues& Values) {
  Int64 rows = 0;
  TParam* param = Query.ParamByName(Param);
  for (const Int64 value : Values) {
    param->SetAsInteger(static_cast<Integer>(value));
    Query.Open();
    rows += ReadRows(Query);
    Query.Close();
  }
  return rows;
}

template <class TValues>
Int64 PeerRuns(TPeerDatabase& Peer, sqlite3_stmt* Statement, const TValues& Values) {
  Int64 rows = 0;
  for (const Int64 value : Values) {
    sqlite3_bind_int64(Statement, 1, value);
    rows += ReadRows(Peer, Statement);
  }
  return rows;
}

std::vector<Int64> Folders() {
  std::vector<Int64> folders;
  for (Int64 f = 0; f < FolderCount; ++f) folders.push_back(f);
  return folders;
}

// A workload of one parameterised query run for every value.
void RegisterParameterised(const std::string& Name, const char* SQL, const char* Param,
                           std::vector<Int64> (*Values)()) {
  RegisterWorkload(
      Name,
      [SQL, Values](benchmark::State& State, TSideResult& Result) {
        const TSetFiles set = RowSet(SmallSetRows());
        Result.File = set.Peer;
        const std::vector<Int64> values = Values();
        TPeerDatabase peer(set.Peer, false);
        std::string text = SQL;
        text.replace(text.find(':'), text.find_first_of(" )", text.find(':')) - text.find(':'), "?");
        TStatement statement(peer.Prepare(text));
        TimeOnce(State, [&] { Result.Rows = PeerRuns(peer, statement.S, values); });
      },
      [SQL, Param, Values](benchmark::State& State, TSideResult& Result) {
        const TSetFiles set = RowSet(SmallSetRows());
        Result.File = set.Engine;
        const std::vector<Int64> values = Values();
        TEngineDatabase engine(set.Engine, false);
        TZDRQuery& query = engine.NewQuery(SQL);
        query.Prepare();
        TimeOnce(State, [&] { Result.Rows = EngineRuns(query, Param, values); });
      });
}

}  // namespace

void RegisterReadWorkloads() {
  RegisterParameterised("2 lookups of random ids", LookupSQL, "id",
                        [] { return RandomIds(LookupCount, SmallSetRows(), LookupSeed); });
  RegisterParameterised("3 each folder's rows by date", FolderSQL, "f", Folders);
  RegisterWorkload(
      "6 rows counted per folder",
      [](benchmark::State& State, TSideResult& Result) {
        const TSetFiles set = RowSet(SmallSetRows());
        Result.File = set.Peer;
        TPeerDatabase peer(set.Peer, false);
        TStatement statement(peer.Prepare(GroupSQL));
        TimeOnce(State, [&] { Result.Rows = ReadRows(peer, statement.S); });
        Result.Answer = AnswerOf(peer, statement.S);
      },
      [](benchmark::State& State, TSideResult& Result) {
        const TSetFiles set = RowSet(SmallSetRows());
        Result.File = set.Engine;
        TEngineDatabase engine(set.Engine, false);
        TZDRQuery& query = engine.NewQuery(GroupSQL);
        query.Prepare();
        TimeOnce(State, [&] {
          query.Open();
          Result.Rows = ReadRows(query);
          query.Close();
        });
        // The counts themselves, not only the number of groups: the keys of
        // the FolderId index answer them, not the rows.
        query.Open();
        Result.Answer = AnswerOf(query);
        query.Close();
      });
}

}  // namespace bench
