// The engine's benchmark against its peer: the commit benchmark and the SQL
// workloads, each run on both sides in the same run. After Google
// Benchmark's own lines comes the summary: per workload the engine's time,
// the peer's time, the ratio engine/peer and the two file sizes. A failed
// run (an error, or row counts that differ) makes the program exit 1.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench/engine/BenchSupport.h"
#include "engine/components/EngineStartup.h"
#include "engine/foundations/EngineSettings.h"

namespace {

// Prints the runs as the console does and keeps each one's wall time per
// iteration, in seconds, averaged over repetitions.
class TSummaryReporter : public benchmark::ConsoleReporter {
public:
  TSummaryReporter() : ConsoleReporter(OO_None) {}

  void ReportRuns(const std::vector<Run>& Runs) override {
    ConsoleReporter::ReportRuns(Runs);
    for (const Run& run : Runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      TTime& time = Times[{run.run_name.function_name, run.run_name.args}];
      if (run.error_occurred) {
        time.Failed = true;
        continue;
      }
      time.Sum += run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      ++time.Count;
    }
  }

  // Seconds per iteration; negative when the run failed or did not run.
  double Seconds(const std::string& Name, const std::string& Args) const {
    const auto it = Times.find({Name, Args});
    if (it == Times.end() || it->second.Failed || it->second.Count == 0) return -1;
    return it->second.Sum / it->second.Count;
  }
  bool AnyFailed() const {
    for (const auto& [name, time] : Times)
      if (time.Failed) return true;
    return false;
  }

private:
  struct TTime {
    double Sum = 0;
    int Count = 0;
    bool Failed = false;
  };
  std::map<std::pair<std::string, std::string>, TTime> Times;
};

std::string Megabytes(Int64 Bytes) {
  if (Bytes < 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(Bytes) / 1e6);
  return text;
}

void PrintWorkloads(const TSummaryReporter& Reporter) {
  for (const bench::TWorkload& w : bench::Workloads()) {
    const double engine = Reporter.Seconds(w.Name + "/engine", "");
    const double peer = Reporter.Seconds(w.Name + "/peer", "");
    if (engine <= 0 || peer <= 0) {
      std::printf("%s: no comparison, not both sides have a time\n", w.Name.c_str());
      continue;
    }
    std::printf("%s: engine %.3f ms, peer %.3f ms, ratio %.2f; %lld rows; files engine %s, peer %s\n",
                w.Name.c_str(), engine * 1e3, peer * 1e3, engine / peer, static_cast<long long>(w.Engine.Rows),
                Megabytes(bench::FileSize(w.Engine.File)).c_str(), Megabytes(bench::FileSize(w.Peer.File)).c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  int childExit = 0;
  if (bench::RunChildRequest(argc, argv, childExit)) return childExit;
  // The commit benchmark works on the storage directly; the start-up gives
  // it the index factory and the allocator the components have as well.
  StartEngine();
  // VX_BENCH_CACHE_LIMIT sets the page caches' size limit in bytes, so that
  // one binary measures a scan's memory and time under several limits.
  if (std::getenv("VX_BENCH_CACHE_LIMIT") != nullptr)
    CacheSizeLimit = bench::SizeFrom("VX_BENCH_CACHE_LIMIT", CacheSizeLimit.load());
  bench::RegisterCommitBenchmarks();
  bench::RegisterInsertWorkloads();
  bench::RegisterReadWorkloads();
  bench::RegisterSearchWorkloads();
  bench::RegisterChangeWorkloads();
  bench::RegisterOpenWorkloads();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::printf("database files in %s\n", bench::BenchDir().string().c_str());
  TSummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::printf("\n");
  bench::PrintCommitSummary(
      [&](const std::string& Name, const std::string& Args) { return reporter.Seconds(Name, Args); });
  PrintWorkloads(reporter);
  return reporter.AnyFailed() ? 1 : 0;
}
