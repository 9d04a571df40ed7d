// Files of the tests: a private folder for each test and whole-file reads
// and writes.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

// A new empty folder below VX_TEST_TMP (or the system's temporary folder),
// removed with everything in it at the end of the test.
class TTestFolder {
public:
  TTestFolder() {
    const char* base = std::getenv("VX_TEST_TMP");
    const std::filesystem::path root = base && *base ? base : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(root);
    std::random_device random;
    do {
      FPath = (root / ("t" + std::to_string(random()))).string() + "/";
    } while (!std::filesystem::create_directory(FPath));
  }
  ~TTestFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(FPath, ignored);
  }
  TTestFolder(const TTestFolder&) = delete;
  TTestFolder& operator=(const TTestFolder&) = delete;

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

// Makes a file hold exactly Content.
inline void WriteFileContent(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}
