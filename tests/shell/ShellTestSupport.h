// What the shell's tests share: test mode of the window layer and the
// folder the screenshots go to.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "datamodule/AppFolders.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/TestSupport.h"
#include "tests/support/TestFolder.h"

inline std::string ShotFile(const std::string& Name) {
  const char* dir = std::getenv("VX_SCREENSHOTS");
  const std::filesystem::path out =
      dir != nullptr ? std::filesystem::path(dir) : std::filesystem::temp_directory_path() / "shell-screenshots";
  std::filesystem::create_directories(out);
  return (out / Name).string();
}

class ShellTest : public ::testing::Test {
protected:
  void SetUp() override { VclTest::Begin(); }
  void TearDown() override {
    VclTest::RunPostedMessages();
    VclTest::End();
  }
};

// Makes Folder a program folder (the template of new databases in its
// "System/", the settings below it) and the program's data module on it.
// The caller deletes dm.
inline void MakeProgramDataModule(const TTestFolder& Folder) {
  const char* templateFile = std::getenv("VX_DEFAULTS_TEMPLATE");
  ASSERT_NE(templateFile, nullptr);
  std::filesystem::create_directories(Folder / "System");
  std::filesystem::copy_file(templateFile, Folder / "System/Defaults.ds4");
  setenv("XDG_CONFIG_HOME", (Folder / "config").c_str(), 1);
  // Sounds go to the device that takes everything and plays nothing.
  setenv("VELLUMIX_SOUND_DEVICE", "null", 1);
  dm = new Tdm(nullptr);
  dm->SetFolders(TAppFolders::InFolder(Folder.Path()));
  dm->DataModuleCreate();
}
