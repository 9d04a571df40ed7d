// The built program ($VX_PROGRAM) started for a test: placed with its System
// folder into the test's folder (a portable program folder of its own, whose
// first start makes its database there), set to open the browser window at
// start, and run offscreen until it has carried out one command and pictured
// the browser window.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>

#include "tests/support/TestFolder.h"

// Puts the program at Target. A sanitized build of it is about 200 MB, and
// copying it for every run cost a tenth of a CPU-second and, where the test
// folders are held in memory, that memory for as long as the test ran: the
// program is hard-linked where one filesystem holds both; test folders on
// another one link to one copy per build of the program, kept in the root of
// scripts/test's test folders (removed at its end). Elsewhere a run copies.
inline void PlaceProgram(const std::filesystem::path& Program, const std::filesystem::path& Target) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_hard_link(Program, Target, ec);
  if (!ec) return;
  const char* root = std::getenv("VX_TEST_TMP_ROOT");
  if (root != nullptr && *root != '\0') {
    const auto size = fs::file_size(Program, ec);
    const auto stamp = fs::last_write_time(Program, ec).time_since_epoch().count();
    const fs::path shared = fs::path(root) / ("program-" + std::to_string(size) + "-" + std::to_string(stamp));
    if (!fs::exists(shared, ec)) {
      // Copied under a name of its own and renamed: a test running beside this
      // one never links a half-written copy.
      const fs::path part = shared.string() + "." + std::to_string(std::random_device()());
      if (fs::copy_file(Program, part, fs::copy_options::overwrite_existing, ec)) fs::rename(part, shared, ec);
      fs::remove(part, ec);
    }
    ec.clear();
    fs::create_hard_link(shared, Target, ec);
    if (!ec) return;
  }
  fs::copy_file(Program, Target);
}

struct TProgramRun {
  std::filesystem::path Folder;  // the program's folder, with its settings file
  int Status = -1;               // as std::system returns it
  std::string Output;            // what the program wrote
};

// Empty Folder when $VX_PROGRAM is not set.
inline TProgramRun RunProgramOnCommand(const TTestFolder& Test, const std::string& Command,
                                       const std::string& BrowserPicture) {
  namespace fs = std::filesystem;
  TProgramRun run;
  const char* program = std::getenv("VX_PROGRAM");
  if (program == nullptr) return run;
  run.Folder = Test / "prog";
  fs::create_directories(run.Folder);
  PlaceProgram(program, run.Folder / "Vellumix");
  fs::permissions(run.Folder / "Vellumix", fs::perms::owner_all, fs::perm_options::add);
  fs::copy(fs::path(program).parent_path() / "System", run.Folder / "System", fs::copy_options::recursive);
  fs::create_directories(Test / "run");
  fs::permissions(Test / "run", fs::perms::owner_all, fs::perm_options::replace);
  std::ofstream(run.Folder / "VellumixSettings.ini") << "[App]\nStartInSection=1\n";
  const std::string command = "cd '" + Test.Path() + "' && QT_QPA_PLATFORM=offscreen VELLUMIX_SOUND_DEVICE=null " +
                              "XDG_RUNTIME_DIR='" + (Test / "run") + "' XDG_CONFIG_HOME='" + (Test / "config") +
                              "' VELLUMIX_SNAPSHOT='" + (Test / "bar.png") + "' VELLUMIX_SNAPSHOT_COMMAND=" + Command +
                              " VELLUMIX_SNAPSHOT_BROWSER='" + BrowserPicture + "' exec '" +
                              (run.Folder / "Vellumix").string() + "' > '" + (Test / "output.txt") + "' 2>&1";
  run.Status = std::system(command.c_str());
  std::ifstream log(Test / "output.txt");
  run.Output.assign(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>());
  return run;
}
