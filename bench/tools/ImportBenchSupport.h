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

#include "datamodule/AppFolders.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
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

// The program's data module on a new database in Dir (made as the global
// dm), its tables open and an administrator with every right signed in: what
// the section windows' benchmarks start from.
inline Tdm* OpenBenchDataModule(const std::filesystem::path& Dir) {
  auto* module = new Tdm(nullptr);
  dm = module;
  module->SetFolders(TAppFolders::InFolder(Dir.string() + "/"));
  CreateBenchDatabase(*module, Dir / "bench.vxm");
  for (const auto& table : module->Tables()) table->SetActive(true);
  TSignInState& user = module->SignInState();
  user.SignedIn = true;
  user.IsAdministrator = true;
  for (size_t right = 1; right <= 301; ++right) user.UserRights[right + 3] = 1;
  return module;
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
