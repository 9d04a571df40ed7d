// The fixture of the shell views' tests: the window layer's, a private
// folder holding a home folder ($HOME) and a data folder ($XDG_DATA_HOME,
// so the trash is the test's), and pumping of the layer's messages until a
// condition holds.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/vcl/TestSupport.h"
#include "tests/platform/vcl/VclFixture.h"
#include "tests/support/TestFolder.h"

class ShellTest_ : public VclTest_ {
protected:
  void SetUp() override {
    VclTest_::SetUp();
    FFolder = std::make_unique<TTestFolder>("shellviews");
    // Other users may pass through: some tests act as an unprivileged user.
    ::chmod(FFolder->Path().c_str(), 0755);
    Home = FFolder->Path() + "home";
    Data = FFolder->Path() + "data";
    std::filesystem::create_directories(Home);
    Keep("HOME", FOldHome);
    Keep("XDG_DATA_HOME", FOldData);
    ::setenv("HOME", Home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", Data.c_str(), 1);
  }
  void TearDown() override {
    VclTest_::TearDown();
    Restore("HOME", FOldHome);
    Restore("XDG_DATA_HOME", FOldData);
  }

  // Runs the layer's messages until Condition holds; false when it still
  // fails after Rounds rounds (the folder watcher and the readers report
  // through the message queue).
  static bool PumpUntil(const std::function<bool()>& Condition, int Rounds = 2000000) {
    for (int i = 0; i < Rounds; ++i) {
      if (Condition()) return true;
      VclTest::RunPostedMessages();
      std::this_thread::yield();
    }
    return Condition();
  }

  std::string In(const std::string& Relative) const { return Home + "/" + Relative; }
  void MakeFolder(const std::string& Relative) const { std::filesystem::create_directories(In(Relative)); }
  void MakeFile(const std::string& Relative, const std::string& Content = "x") const {
    WriteFileContent(In(Relative), Content);
  }

  std::string Home, Data;

private:
  static void Keep(const char* Name, std::optional<std::string>& Into) {
    if (const char* v = std::getenv(Name)) Into = v;
  }
  static void Restore(const char* Name, const std::optional<std::string>& Value) {
    if (Value)
      ::setenv(Name, Value->c_str(), 1);
    else
      ::unsetenv(Name);
  }
  std::unique_ptr<TTestFolder> FFolder;
  std::optional<std::string> FOldHome, FOldData;
};

// Acts as an unprivileged user while it lives (the tests run as root in
// some places, where no permission refuses anything).
class TUnprivileged {
public:
  TUnprivileged() : FWasRoot(::geteuid() == 0) {
    if (FWasRoot && ::setegid(65534) == 0 && ::seteuid(65534) == 0) FActive = true;
  }
  ~TUnprivileged() {
    if (FActive) {
      (void)::seteuid(0);
      (void)::setegid(0);
    }
  }
  // Whether permissions now refuse: not root, or root that became nobody.
  bool Restricted() const { return !FWasRoot || FActive; }

private:
  bool FWasRoot;
  bool FActive = false;
};
