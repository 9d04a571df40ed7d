// Several processes share one database file and insert, update and read
// rows through SQL at the same time for a bounded time. Afterwards every
// row a process saw committed is there exactly once with its last values,
// every index walked with ORDER BY INDEX holds the same rows as a full scan
// in its order, and a lock that could not be had within the retries came
// back as one of the engine's lock errors, never as a hang.
//
// VX_MULTIPROCESS_WORKERS (default 3) and VX_MULTIPROCESS_MS (default 2500)
// size the run.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/components/Database.h"
#include "engine/components/EngineStartup.h"
#include "engine/components/query/ZDRQuery.h"
#include "engine/foundations/WideStringList.h"
#include "engine/foundations/ZDRException.h"
#include "engine/storage/page/Caches.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Strings.h"
#include "platform/win/Process.h"
#include "tests/support/TestFolder.h"

namespace {

// The engine's answers when a lock cannot be had within its retries.
const std::set<Integer> kLockErrors = {12362, 12363, 11808, 10826, 50041};

long EnvOr(const char* Name, long Value) {
  const char* text = std::getenv(Name);
  return text != nullptr && *text != '\0' ? std::atol(text) : Value;
}

std::unique_ptr<TZDRDatabase> OpenShared(const std::string& Path, const AnsiString& Name) {
  StartEngine();
  auto db = std::make_unique<TZDRDatabase>(nullptr);
  db->SetDatabaseName(Name);
  db->SetDatabaseFileName(Path);
  db->SetExclusive(false);
  db->Open();
  return db;
}

void Exec(TZDRDatabase& Db, const std::string& Text) {
  TZDRQuery query(nullptr);
  query.SetDatabaseName(Db.DatabaseName());
  query.SQL().SetText(AnsiToWide(Text));
  query.ExecSQL();
}

// Rows of a query as "ID:WORKER:SEQ:NAME:QTY", in the query's order.
std::vector<std::string> Rows(TZDRDatabase& Db, const std::string& Text) {
  TZDRQuery query(nullptr);
  query.SetDatabaseName(Db.DatabaseName());
  query.SQL().SetText(AnsiToWide(Text));
  query.Open();
  std::vector<std::string> rows;
  for (query.First(); !query.Eof(); query.Next())
    rows.push_back(query.FieldByName("ID")->AsString() + ":" + query.FieldByName("WORKER")->AsString() + ":" +
                   query.FieldByName("SEQ")->AsString() + ":" + query.FieldByName("NAME")->AsString() + ":" +
                   query.FieldByName("QTY")->AsString());
  query.Close();
  return rows;
}

// One worker: inserts its rows, updates its earlier ones and reads the
// others', writing what it saw committed ("ID:WORKER:SEQ:NAME:QTY" per row)
// and how many lock errors it met. 0 when only lock errors came; 3 and the
// message in the file for any other error.
int Work(const std::string& Path, int Worker, long Milliseconds, const std::string& Out) {
  std::ofstream log(Out);
  std::map<Integer, std::string> committed;
  Integer lockErrors = 0;
  try {
    auto db = OpenShared(Path, "WORKER" + std::to_string(Worker));
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(Milliseconds);
    Integer seq = 0;
    std::map<Integer, Integer> qty;
    for (Integer step = 0; std::chrono::steady_clock::now() < end && step < 100000; ++step) {
      try {
        if (step % 3 != 2 || seq == 0) {
          const Integer id = Worker * 100000 + seq;
          const std::string name = "w" + std::to_string(Worker) + "-" + std::to_string((seq * 7919) % 1000);
          Exec(*db, "INSERT INTO ITEMS (ID, WORKER, SEQ, NAME, QTY) VALUES (" + std::to_string(id) + ", " +
                        std::to_string(Worker) + ", " + std::to_string(seq) + ", '" + name + "', " +
                        std::to_string(seq % 7) + ")");
          qty[id] = seq % 7;
          committed[id] = std::to_string(id) + ":" + std::to_string(Worker) + ":" + std::to_string(seq) + ":" + name;
          ++seq;
        } else {
          const Integer id = Worker * 100000 + (step * 31) % seq;
          Exec(*db, "UPDATE ITEMS SET QTY = QTY + 10 WHERE ID = " + std::to_string(id));
          qty[id] += 10;
        }
        if (step % 10 == 9) Rows(*db, "SELECT * FROM ITEMS WHERE WORKER <> " + std::to_string(Worker));
      } catch (const EZDRException& e) {
        if (kLockErrors.count(e.NativeError) == 0) throw;
        ++lockErrors;
      }
    }
    db->Disconnect();
    for (const auto& [id, row] : committed) log << row << ":" << qty[id] << "\n";
    log << "locks " << lockErrors << "\n";
    return 0;
  } catch (const std::exception& e) {
    log << "error " << e.what() << "\n";
    return 3;
  }
}

TEST(MultiProcessTest, ProcessesSharingAFileKeepEveryCommittedRowOnceAndTheIndexesWhole) {
  TTestFolder folder("multiprocess");
  const std::string path = folder / "shared.vxm";
  const int workers = static_cast<int>(EnvOr("VX_MULTIPROCESS_WORKERS", 3));
  const long milliseconds = EnvOr("VX_MULTIPROCESS_MS", 2500);
  {
    StartEngine();
    TZDRDatabase creator(nullptr);
    creator.SetDatabaseName("CREATOR");
    creator.SetDatabaseFileName(path);
    creator.CreateDatabase();
    creator.Open();
    Exec(creator,
         "CREATE TABLE ITEMS (ID INTEGER, WORKER INTEGER, SEQ INTEGER, NAME VARCHAR(30), QTY INTEGER, "
         "PRIMARY KEY PK_ITEMS (ID));"
         "CREATE INDEX BYWORKER ON ITEMS (WORKER, SEQ);"
         "CREATE INDEX BYNAME ON ITEMS (NAME);"
         "CREATE INDEX BYQTY ON ITEMS (QTY DESC)");
    creator.Disconnect();
  }

  // No thread of the engine may hold a lock across the forks.
  StopCacheManagerThread();
  std::vector<std::unique_ptr<TChildProcess>> children;
  for (int w = 1; w <= workers; ++w) {
    const std::string out = folder / ("worker" + std::to_string(w) + ".txt");
    children.push_back(std::make_unique<TChildProcess>(
        [path, w, milliseconds, out](TChildProcess&) { return Work(path, w, milliseconds, out); }));
  }
  std::map<std::string, std::string> expected;  // ID -> the whole row
  long lockErrors = 0;
  for (int w = 1; w <= workers; ++w) {
    const int code = children[static_cast<size_t>(w - 1)]->Wait();
    std::ifstream in(folder / ("worker" + std::to_string(w) + ".txt"));
    std::string line, last;
    while (std::getline(in, line)) {
      last = line;
      if (line.rfind("locks ", 0) == 0) lockErrors += std::atol(line.c_str() + 6);
      if (line.rfind("locks ", 0) == 0 || line.rfind("error ", 0) == 0) continue;
      expected[line.substr(0, line.find(':'))] = line;
    }
    EXPECT_EQ(code, 0) << "worker " << w << ": " << last;
  }
  // Every worker got rows in while the others worked.
  for (int w = 1; w <= workers; ++w) {
    size_t mine = 0;
    for (const auto& [id, row] : expected) mine += std::stol(id) / 100000 == w;
    EXPECT_GE(mine, 2u) << "worker " << w;
  }
  std::printf("%zu rows committed by %d processes, %ld lock errors\n", expected.size(), workers, lockErrors);

  auto db = OpenShared(path, "CHECKER");
  const std::vector<std::string> scan = Rows(*db, "SELECT * FROM ITEMS");
  std::map<std::string, std::string> found;
  for (const std::string& row : scan) {
    const std::string id = row.substr(0, row.find(':'));
    EXPECT_TRUE(found.emplace(id, row).second) << "twice: " << row;
  }
  EXPECT_EQ(found, expected) << "every committed row once, with its last values";

  // Each index holds the rows of the scan, in its order.
  const std::multiset<std::string> all(scan.begin(), scan.end());
  auto fields = [](const std::string& Row) {
    std::vector<std::string> parts;
    std::stringstream s(Row);
    for (std::string p; std::getline(s, p, ':');) parts.push_back(p);
    return parts;
  };
  for (const char* index : {"PK_ITEMS", "BYWORKER", "BYNAME", "BYQTY"}) {
    SCOPED_TRACE(index);
    const std::vector<std::string> ordered = Rows(*db, std::string("SELECT * FROM ITEMS ORDER BY INDEX ") + index);
    EXPECT_EQ(std::multiset<std::string>(ordered.begin(), ordered.end()), all);
    for (size_t i = 1; i < ordered.size(); ++i) {
      const auto a = fields(ordered[i - 1]), b = fields(ordered[i]);
      const std::string name = index;
      bool inOrder = true;
      if (name == "PK_ITEMS") inOrder = std::stol(a[0]) < std::stol(b[0]);
      if (name == "BYWORKER")
        inOrder = std::make_pair(std::stol(a[1]), std::stol(a[2])) <= std::make_pair(std::stol(b[1]), std::stol(b[2]));
      if (name == "BYNAME") inOrder = a[3] <= b[3];
      if (name == "BYQTY") inOrder = std::stol(a[4]) >= std::stol(b[4]);
      EXPECT_TRUE(inOrder) << ordered[i - 1] << " before " << ordered[i];
    }
  }
  db->Disconnect();
}

}  // namespace
