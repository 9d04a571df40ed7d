// The built program ($VX_PROGRAM) started for a test: copied with its System
// folder into the test's folder (a portable program folder of its own, whose
// first start makes its database there), set to open the browser window at
// start, and run offscreen until it has carried out one command and pictured
// the browser window.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/TestFolder.h"

struct TProgramRun {
  std::filesystem::path Folder;  // the program's copy, with its settings file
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
  fs::copy_file(program, run.Folder / "Vellumix");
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
