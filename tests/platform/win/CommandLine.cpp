/*
 * Compares the parameter functions with the argument list that Linux keeps for the process under
 * /proc, then replaces the parameters and puts them back. Index 0 is the program file, parameters
 * count from 1, and an index outside the range gives an empty string.
 */
#include "platform/win/CommandLine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The process's arguments read the way a shell tool would, one NUL-ended
// entry at a time.
std::vector<std::string> OwnArguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> arguments;
  // Splitting at NUL keeps blanks inside an argument, and an empty argument still gives an entry,
  // so the count stays right.
  for (std::string argument; std::getline(in, argument, '\0');) arguments.push_back(argument);
  return arguments;
}

TEST(CommandLineTest, ParametersAreTheProcessArgumentsAfterTheProgramName) {
  const std::vector<std::string> arguments = OwnArguments();
  ASSERT_FALSE(arguments.empty());
  ASSERT_EQ(ParamCount(), static_cast<Integer>(arguments.size()) - 1);
  for (Integer i = 1; i <= ParamCount(); ++i) EXPECT_EQ(ParamStr(i), arguments[i]) << i;
  EXPECT_EQ(ParamStr(ParamCount() + 1), "");
  EXPECT_EQ(ParamStr(-1), "");
}

TEST(CommandLineTest, ProgramFileIsTheRunningExecutableWithItsFullPath) {
  const AnsiString program = ParamStr(0);
  ASSERT_FALSE(program.empty());
  EXPECT_EQ(program.front(), '/');
  // Compares the files themselves rather than the path texts, so a path through a link passes too.
  EXPECT_TRUE(std::filesystem::equivalent(program, "/proc/self/exe"));
  EXPECT_EQ(std::filesystem::path(program).filename(), "platform_tests");
}

TEST(CommandLineTest, TestsCanReplaceTheParametersButNotTheProgramFile) {
  const AnsiString program = ParamStr(0);
  const Integer own = ParamCount();
  SetCommandLineForTesting(std::vector<AnsiString>{"-nosplash", "b\xC3\xA4r d"});
  EXPECT_EQ(ParamCount(), 2);
  EXPECT_EQ(ParamStr(1), "-nosplash");
  EXPECT_EQ(ParamStr(2), "b\xC3\xA4r d");
  EXPECT_EQ(ParamStr(3), "");
  EXPECT_EQ(ParamStr(0), program);
  SetCommandLineForTesting(std::vector<AnsiString>{});
  EXPECT_EQ(ParamCount(), 0);
  EXPECT_EQ(ParamStr(1), "");
  // An empty list means no parameters, while nullopt brings back the process's own; without this
  // call the replacement would still hold for later tests.
  SetCommandLineForTesting(std::nullopt);
  EXPECT_EQ(ParamCount(), own);
}

}  // namespace
