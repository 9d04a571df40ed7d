// What every benchmark program of the folder shares without the engine's
// component headers (the commit benchmark works on the storage below them):
// the folder of the database files, sizes from the environment, failures,
// and the registration of each program's benchmarks.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "engine/foundations/DataTypes.h"

namespace bench {

namespace fs = std::filesystem;

// VX_BENCH_DIR, by default "bench-data" under the current folder.
fs::path BenchDir();
// A number from the environment, else Default.
Int64 SizeFrom(const char* Variable, Int64 Default);
// The size of the ordinary row set (VX_BENCH_ROWS, 100 000) and of the large
// one (VX_BENCH_BIG_ROWS, 1 000 000).
Int64 SmallSetRows();
Int64 BigSetRows();

void Require(bool Condition, const std::string& What);
std::string Narrow(const WideString& Text);

// The benchmark programs of the other files: each registers its workloads.
void RegisterCommitBenchmarks();
void PrintCommitSummary(const std::function<double(const std::string&, const std::string&)>& Seconds);
void RegisterInsertWorkloads();
void RegisterReadWorkloads();
void RegisterSearchWorkloads();
void RegisterChangeWorkloads();
void RegisterOpenWorkloads();
// A child process of the program (the cold open in a fresh process): true
// when argv asked for one, which it then ran.
bool RunChildRequest(int argc, char** argv, int& ExitCode);

}  // namespace bench
