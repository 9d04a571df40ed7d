// Opening a closed database: open the file, read its first row and count
// its rows. In this process on the ordinary set (the file's pages are in
// the system's cache, the database's own cache is gone with its close), and
// in a fresh process on the large set after its file's pages were dropped
// from the system's cache (posix_fadvise DONTNEED after a flush, which
// needs no privileges; the summary says how much of the file stayed
// resident). The fresh process times itself from before the open to after
// the count, so that starting a process is not part of the ratio.
#include "bench/engine/BenchSupport.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "engine/components/ZDRDefinitions.h"
#include "engine/values/ZDRVariant.h"

namespace bench {

namespace {

constexpr const char* ChildSwitch = "--vx-cold-open";

// The open, the first row and the count; answers the count.
Int64 EngineOpen(const fs::path& File) {
  TEngineDatabase engine(File, false);
  TZDRTable& table = engine.NewTable("Bench");
  table.Open();
  table.First();
  TZDRVariant value;
  const Integer fields = table.AdvFieldDefs().GetCount();
  Require(!table.Eof(), "engine: the table is empty");
  for (Integer i = 0; i < fields; ++i) table.GetFieldVariant(value, i, true, false);
  return table.RecordCount();
}

Int64 PeerOpen(const fs::path& File) {
  TPeerDatabase peer(File, false);
  TStatement first(peer.Prepare("SELECT * FROM Bench LIMIT 1"));
  Require(ReadRows(peer, first.S) == 1, "peer: the table is empty");
  return peer.Count("SELECT COUNT(*) FROM Bench");
}

// Drops the file's pages from the system's cache; answers the share of its
// pages still resident afterwards.
double DropFromCache(const fs::path& File) {
  const int fd = ::open(File.c_str(), O_RDONLY);
  Require(fd >= 0, "cannot open " + File.string());
  ::fdatasync(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  const Int64 size = FileSize(File);
  double resident = 0;
  if (size > 0) {
    void* map = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_SHARED, fd, 0);
    if (map != MAP_FAILED) {
      const long page = ::sysconf(_SC_PAGESIZE);
      std::vector<unsigned char> pages(static_cast<size_t>((size + page - 1) / page));
      if (::mincore(map, static_cast<size_t>(size), pages.data()) == 0) {
        size_t in = 0;
        for (const unsigned char p : pages) in += p & 1;
        resident = static_cast<double>(in) / static_cast<double>(pages.size());
      }
      ::munmap(map, static_cast<size_t>(size));
    }
  }
  ::close(fd);
  return resident;
}

// Runs this program as a child that opens File on the side named; answers
// the child's own time and its count.
std::pair<double, Int64> ColdOpenInChild(const char* Side, const fs::path& File) {
  int out[2];
  Require(::pipe(out) == 0, "no pipe");
  const std::string file = File.string();
  const pid_t child = ::fork();
  Require(child >= 0, "no child process");
  if (child == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    const char* args[] = {"engine_bench", ChildSwitch, Side, file.c_str(), nullptr};
    ::execv("/proc/self/exe", const_cast<char* const*>(args));
    ::_exit(127);
  }
  ::close(out[1]);
  std::string answer;
  char buffer[256];
  ssize_t n;
  while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) answer.append(buffer, static_cast<size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  Require(WIFEXITED(status) && WEXITSTATUS(status) == 0, std::string("the child opening for the ") + Side + " failed");
  double seconds = 0;
  long long rows = -1;
  Require(std::sscanf(answer.c_str(), "%lf %lld", &seconds, &rows) == 2, "the child answered '" + answer + "'");
  return {seconds, rows};
}

TSide ColdOpenSide(bool Engine) {
  return [Engine](benchmark::State& State, TSideResult& Result) {
    const TSetFiles set = RowSet(BigSetRows());
    Result.File = Engine ? set.Engine : set.Peer;
    for (auto _ : State) {
      const double resident = DropFromCache(Result.File);
      State.counters["resident"] = resident;
      const auto [seconds, rows] = ColdOpenInChild(Engine ? "engine" : "peer", Result.File);
      State.SetIterationTime(seconds);
      Result.Rows = rows;
    }
  };
}

}  // namespace

bool RunChildRequest(int argc, char** argv, int& ExitCode) {
  if (argc != 4 || std::strcmp(argv[1], ChildSwitch) != 0) return false;
  const bool engine = std::strcmp(argv[2], "engine") == 0;
  try {
    const auto start = std::chrono::steady_clock::now();
    const Int64 rows = engine ? EngineOpen(argv[3]) : PeerOpen(argv[3]);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%.9f %lld\n", took.count(), static_cast<long long>(rows));
    ExitCode = 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "engine_bench: cold open failed: %s\n", e.what());
    ExitCode = 1;
  }
  return true;
}

void RegisterOpenWorkloads() {
  RegisterWorkload(
      "7 open, first row and count",
      [](benchmark::State& State, TSideResult& Result) {
        Result.File = RowSet(SmallSetRows()).Peer;
        TimeOnce(State, [&] { Result.Rows = PeerOpen(Result.File); });
      },
      [](benchmark::State& State, TSideResult& Result) {
        Result.File = RowSet(SmallSetRows()).Engine;
        TimeOnce(State, [&] { Result.Rows = EngineOpen(Result.File); });
      });
  RegisterWorkload("9 cold open in a fresh process, " + std::to_string(BigSetRows()) + " rows", ColdOpenSide(false),
                   ColdOpenSide(true), true);
}

}  // namespace bench
