// What the import benchmarks share: a fresh folder of their own under
// VX_BENCH_DIR, a new database of the program's schema there, and Python
// (the Debian interpreter, which has the peers' modules) run on a script
// whose printed number comes back.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "engine/components/Database.h"

namespace importbench {

using Clock = std::chrono::steady_clock;

inline double SecondsSince(Clock::time_point Start) {
  return std::chrono::duration<double>(Clock::now() - Start).count();
}

// VX_BENCH_DIR (by default "bench-data") / Name, emptied.
inline std::filesystem::path FreshFolder(const char* Name) {
  const char* dirEnv = std::getenv("VX_BENCH_DIR");
  const std::filesystem::path dir = std::filesystem::path(dirEnv != nullptr ? dirEnv : "bench-data") / Name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// Makes File a new database of the schema and leaves it connected (not
// timed by the callers).
inline void CreateBenchDatabase(Tdm& Dm, const std::filesystem::path& File) {
  TPlixDB& main = Dm.VxOrg();
  main.OpenEmbedded(main.DatabaseName());
  main.SetDatabaseFileName(File.string());
  main.EngineDatabase()->CreateDatabase();
  main.SetConnected(true);
  Dm.CreateTables();
  Dm.AddMissingColumns();
}

// Runs Script (written to Dir/peer.py) with Arguments (quoted by the
// caller); the number it prints, or -1.
inline long RunPython(const std::filesystem::path& Dir, const std::string& Script, const std::string& Arguments) {
  const std::filesystem::path scriptFile = Dir / "peer.py";
  std::ofstream(scriptFile) << Script;
  const std::string command = "/usr/bin/python3 '" + scriptFile.string() + "' " + Arguments;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  long count = -1;
  if (std::fscanf(pipe, "%ld", &count) != 1) count = -1;
  return pclose(pipe) == 0 ? count : -1;
}

}  // namespace importbench
