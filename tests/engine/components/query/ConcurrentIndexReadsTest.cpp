// Sessions of one process reading one table at the same time, each in a
// thread of its own, through one index over three columns: every thread
// searches by a key of a different length (one column, two, all three, a
// range on the first), again and again, and every answer is checked against
// a model of the rows. The readers share the table's index and its key
// layout; a search that changed what the layout compares would hand another
// thread's search a wrong range.
//
// VX_INDEX_READS_MS sets how long the threads read (1500 ms by default, or
// until VX_INDEX_READS_ROUNDS searches per thread, 100000 by default),
// VX_INDEX_READS_SEED the seed of their choices. scripts/fuzz runs it longer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "QueryTestSupport.h"
#include "engine/foundations/ZDRException.h"
#include "platform/db/Fields.h"
#include "tests/support/EnvNumber.h"

namespace {

constexpr int KeySide = 8;  // a, b and c each run over 0 .. KeySide - 1

// Rows of key (a, b, c): one to three of them, so that a wrong range is
// seen in the count as well as in the rows.
int CopiesOfKey(int A, int B, int C) { return 1 + (A * 5 + B * 3 + C) % 3; }

struct TIndexSearch {
  const char* Name;
  const char* Where;
  int Params;  // how many of :x, :y, :z the search takes
  // Whether a row of key (a, b, c) answers the search for values x, y, z.
  bool (*Holds)(int A, int B, int C, int X, int Y, int Z);
};

const TIndexSearch IndexSearches[] = {
    {"first column", "a = :x", 1, [](int A, int, int, int X, int, int) { return A == X; }},
    {"two columns", "a = :x AND b = :y", 2, [](int A, int B, int, int X, int Y, int) { return A == X && B == Y; }},
    {"all three columns", "a = :x AND b = :y AND c = :z", 3,
     [](int A, int B, int C, int X, int Y, int Z) { return A == X && B == Y && C == Z; }},
    {"range on the first column", "a >= :x AND a <= :y", 2,
     [](int A, int, int, int X, int Y, int) { return A >= X && A <= Y; }},
    {"two columns, range on the second", "a = :x AND b > :y", 2,
     [](int A, int B, int, int X, int Y, int) { return A == X && B > Y; }},
};

class ConcurrentIndexReadsTest : public QueryTest {
protected:
  void SetUp() override {
    QueryTest::SetUp();
    NewQuery("CREATE TABLE T (id INTEGER, a INTEGER, b INTEGER, c INTEGER, PRIMARY KEY (id))").ExecSQL();
    NewQuery("CREATE INDEX ByABC ON T (a, b, c)").ExecSQL();
    TZDRQuery& insert = NewQuery("INSERT INTO T (id, a, b, c) VALUES (:id, :a, :b, :c)");
    insert.Prepare();
    Db->StartTransaction();
    int id = 0;
    for (int a = 0; a < KeySide; ++a)
      for (int b = 0; b < KeySide; ++b)
        for (int c = 0; c < KeySide; ++c)
          for (int n = 0; n < CopiesOfKey(a, b, c); ++n) {
            insert.ParamByName("id")->SetAsInteger(++id);
            insert.ParamByName("a")->SetAsInteger(a);
            insert.ParamByName("b")->SetAsInteger(b);
            insert.ParamByName("c")->SetAsInteger(c);
            insert.ExecSQL();
            Rows[id] = std::make_tuple(a, b, c);
          }
    Db->Commit(false);
  }

  // The model's answer: the ids of the rows the search finds, in id order.
  std::vector<int> Expected(const TIndexSearch& Search, int X, int Y, int Z) const {
    std::vector<int> ids;
    for (const auto& [id, key] : Rows)
      if (Search.Holds(std::get<0>(key), std::get<1>(key), std::get<2>(key), X, Y, Z)) ids.push_back(id);
    return ids;
  }

  // Runs Query (prepared, of Search) for X, Y, Z: empty when the rows it
  // shows are the model's, else what went wrong.
  std::string Check(TZDRQuery& Query, const TIndexSearch& Search, int X, int Y, int Z) const {
    const char* names[] = {"x", "y", "z"};
    const int values[] = {X, Y, Z};
    for (int p = 0; p < Search.Params; ++p) Query.ParamByName(names[p])->SetAsInteger(values[p]);
    std::map<int, bool> seen;
    std::string wrong;
    Query.Open();
    for (Query.First(); !Query.Eof(); Query.Next()) {
      const int id = Query.FieldByName("id")->AsInteger();
      const auto row = Rows.find(id);
      if (row == Rows.end() || !Search.Holds(std::get<0>(row->second), std::get<1>(row->second),
                                             std::get<2>(row->second), X, Y, Z))
        wrong += " extra row " + std::to_string(id) + ";";
      seen[id] = true;
    }
    Query.Close();
    const std::vector<int> want = Expected(Search, X, Y, Z);
    for (const int id : want)
      if (!seen.count(id)) wrong += " missed row " + std::to_string(id) + ";";
    if (wrong.empty()) return {};
    return std::string(Search.Name) + " for " + std::to_string(X) + ", " + std::to_string(Y) + ", " +
           std::to_string(Z) + ":" + wrong.substr(0, 200);
  }

  std::string SelectOf(const TIndexSearch& Search) const {
    return std::string("SELECT id FROM T WHERE ") + Search.Where;
  }

  std::map<int, std::tuple<int, int, int>> Rows;  // id -> (a, b, c)
};

TEST_F(ConcurrentIndexReadsTest, SessionsSearchingByKeysOfDifferentLengthsAtOnceEachGetTheirOwnRows) {
  const unsigned millis = EnvNumber("VX_INDEX_READS_MS", 1500);
  const unsigned rounds = EnvNumber("VX_INDEX_READS_ROUNDS", 100000);
  const unsigned seed = EnvNumber("VX_INDEX_READS_SEED", 4242);
  constexpr int Threads = static_cast<int>(sizeof(IndexSearches) / sizeof(IndexSearches[0]));

  // The sessions are made here; each is used by its own thread only.
  std::vector<std::unique_ptr<OtherSession>> sessions;
  std::vector<TZDRQuery*> queries;
  for (int k = 0; k < Threads; ++k) {
    sessions.push_back(std::make_unique<OtherSession>(Name() + AnsiString(std::to_string(k)), Path()));
    TZDRQuery& query = sessions.back()->NewQuery(SelectOf(IndexSearches[k]));
    query.Prepare();
    queries.push_back(&query);
  }

  std::mutex failuresLock;
  std::vector<std::string> failures;
  std::atomic<unsigned> done{0};
  std::atomic<bool> go{false};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
  std::vector<std::thread> threads;
  for (int k = 0; k < Threads; ++k) {
    threads.emplace_back([&, k] {
      std::mt19937 random(seed + static_cast<unsigned>(k));
      std::uniform_int_distribution<int> value(-1, KeySide);  // one past each end too
      while (!go.load()) std::this_thread::yield();
      try {
        for (unsigned round = 0; round < rounds && std::chrono::steady_clock::now() < deadline; ++round) {
          const std::string wrong = Check(*queries[k], IndexSearches[k], value(random), value(random), value(random));
          done.fetch_add(1);
          if (!wrong.empty()) {
            std::lock_guard<std::mutex> guard(failuresLock);
            if (failures.size() < 10) failures.push_back(wrong);
            return;
          }
        }
      } catch (const EZDRException& e) {
        std::lock_guard<std::mutex> guard(failuresLock);
        failures.push_back(std::string(IndexSearches[k].Name) + ": error " + std::to_string(e.NativeError) + " " +
                           e.Message().c_str());
      }
    });
  }
  go.store(true);
  for (std::thread& thread : threads) thread.join();
  for (const std::string& failure : failures) ADD_FAILURE() << failure;
  EXPECT_GE(done.load(), static_cast<unsigned>(Threads)) << "the threads ran no search";

  // What the readers leave behind answers a later search of every length.
  for (const TIndexSearch& search : IndexSearches) {
    TZDRQuery& query = NewQuery(SelectOf(search));
    query.Prepare();
    for (const auto& [x, y, z] : {std::make_tuple(3, 4, 5), std::make_tuple(0, 0, 0), std::make_tuple(7, 6, 7)})
      EXPECT_EQ(Check(query, search, x, y, z), "");
  }
  queries.clear();
  sessions.clear();
}

}  // namespace
