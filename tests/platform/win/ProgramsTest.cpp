/*
 * Starts real shell scripts through StartProgram and checks what arrives in them, or which error a
 * refusal sets. A started program runs on its own, so its result comes back through a file.
 */
#include "platform/win/Programs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "TestSupport.h"
#include "platform/win/Errors.h"

namespace {

// Waits up to ten seconds for a file that another process writes.
std::string AwaitFile(const std::string& path) {
  for (int i = 0; i < 1000; ++i) {
    // The script creates the marker after its output, so once the marker exists the content is
    // complete.
    if (std::filesystem::exists(path + ".done")) return FileContent(path);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return "(never written)";
}

TEST(ProgramsTest, AProgramStartsWithEachArgumentAsGivenAndRunsOnItsOwn) {
  TTestFolder folder;
  const std::string program = folder / "echo-args";
  // The first argument names the output file and is shifted away, so "$#" counts the other two.
  // printf repeats its format for each argument.
  WriteFileContent(program,
                   "#!/bin/sh\n"
                   "out=$1; shift\n"
                   "printf '%s|' \"$#\" \"$@\" > \"$out\"\n"
                   "touch \"$out.done\"\n");
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  const std::string out = folder / "out";
  ASSERT_TRUE(StartProgram(program, {out, "Getting Started", "a \"quoted\" $HOME; text"}));
  EXPECT_EQ(AwaitFile(out), "2|Getting Started|a \"quoted\" $HOME; text|");
}

TEST(ProgramsTest, AMissingOrNonExecutableFileIsNotStarted) {
  TTestFolder folder;
  EXPECT_FALSE(StartProgram(folder / "missing", {}));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  const std::string plain = folder / "plain";
  WriteFileContent(plain, "#!/bin/sh\n");
  std::filesystem::permissions(plain, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_FALSE(StartProgram(plain, {}));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

}  // namespace
