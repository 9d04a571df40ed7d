// Test helpers of the platform/win tests: a private folder for test files and
// a forked child process that the test drives over pipes (platform/win/Process.h).
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/win/Process.h"

// A new empty folder below VX_TEST_TMP (or the system's temporary folder),
// removed with everything in it at the end of the test.
class TTestFolder {
public:
  TTestFolder() {
    const char* base = std::getenv("VX_TEST_TMP");
    std::filesystem::path root = base && *base ? base : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(root);
    std::string pattern = (root / "win-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    FPath = pattern + "/";
  }
  ~TTestFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(FPath, ignored);
  }
  // The folder with its trailing '/'.
  const std::string& Path() const { return FPath; }
  std::string operator/(const std::string& name) const { return FPath + name; }

private:
  std::string FPath;
};

// The whole content of a file, empty when it cannot be read.
inline std::string FileContent(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
