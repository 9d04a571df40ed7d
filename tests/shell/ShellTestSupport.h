// What the shell's tests share: test mode of the window layer and the
// folder the screenshots go to.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/vcl/Forms.h"
#include "platform/vcl/TestSupport.h"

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
