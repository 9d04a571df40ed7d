// The program's main body with a random walk through its windows: a
// portable program folder of its own in a short temporary folder (its
// first start makes its database there), the walk from VX_WALK_SEED and
// VX_WALK_STEPS, and exit code 1 when the walk saw a fault it can tell.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "ProgramWalk.h"
#include "datamodule/AppFolders.h"
#include "datamodule/VellumixMain.h"
#include "platform/web/BrowserControl.h"
#include "shell/program/ProgramHooks.h"
#include "tests/support/EnvNumber.h"
#include "tests/support/TestFolder.h"

int main(int, char** argv) {
  namespace fs = std::filesystem;
  TProgramWalk::TOptions options;
  options.Seed = static_cast<uint32_t>(EnvNumber("VX_WALK_SEED", 1));
  options.Steps = static_cast<Integer>(EnvNumber("VX_WALK_STEPS", 300));
  options.StepSeconds = static_cast<Integer>(EnvNumber("VX_WALK_STEP_SECONDS", 120));
  TTestFolder folder("walk");
  options.Folder = folder.Path();
  // The program's System folder beside this binary (the build's bin).
  const fs::path self = fs::canonical(fs::path("/proc/self/exe"));
  fs::copy(self.parent_path() / "System", folder / "System", fs::copy_options::recursive);
  fs::create_directories(folder / "run");
  fs::permissions(folder / "run", fs::perms::owner_all, fs::perm_options::replace);
  fs::create_directories(folder / "bin");
  // The browser window opens at start on the home section; no update check
  // goes to the network.
  std::ofstream(folder / "VellumixSettings.ini") << "[App]\nStartInSection=1\nCheckForNewUpdates=0\n";
  setenv("XDG_RUNTIME_DIR", (folder / "run").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (folder / "cache").c_str(), 1);
  setenv("HOME", folder.Path().c_str(), 1);
  // Nothing the walk reaches may start another program: the launcher
  // records them, and no program is found on the path either.
  setenv("PATH", (folder / "bin").c_str(), 1);
  setenv("VELLUMIX_SOUND_DEVICE", "null", 1);
  (void)argv;

  BrowserEngineStartup();
  TMainBodyHooks hooks = VellumixProgramHooks();
  hooks.Folders = TAppFolders::InFolder(folder.Path());
  hooks.InstanceFolder = folder / "run";
  hooks.CheckForNewVersion = nullptr;
  TProgramWalk walk(options);
  const auto create = hooks.CreateMainWindow;
  hooks.CreateMainWindow = [&] {
    create();
    walk.Start();
  };
  const Integer status = RunMainBody(hooks);
  std::printf("walk: the program ended with %d%s\n", status, walk.Failed() ? "; the walk failed" : "");
  return walk.Failed() ? 1 : status;
}
