// A private folder for the files of one test: new and empty, below
// $VX_TEST_TMP (or the system's temporary folder), removed with everything in
// it when the test ends. Tests run in parallel processes, so no two tests
// ever share a folder name.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

class TTestFolder {
public:
  explicit TTestFolder(const std::string& Prefix = "test") {
    const char* base = std::getenv("VX_TEST_TMP");
    const std::filesystem::path root = base && *base ? base : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(root);
    std::random_device random;
    for (;;) {
      const std::filesystem::path candidate = root / (Prefix + "-" + std::to_string(random()));
      if (std::filesystem::create_directory(candidate)) {
        FPath = candidate.string() + "/";
        break;
      }
    }
  }
  ~TTestFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(FPath, ignored);
  }
  TTestFolder(const TTestFolder&) = delete;
  TTestFolder& operator=(const TTestFolder&) = delete;

  // The folder with its trailing '/'.
  const std::string& Path() const { return FPath; }
  std::string operator/(const std::string& Name) const { return FPath + Name; }

private:
  std::string FPath;
};

// The whole content of a file, empty when it cannot be read.
inline std::string FileContent(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFileContent(const std::string& Path, const std::string& Content) {
  std::ofstream out(Path, std::ios::binary | std::ios::trunc);
  out.write(Content.data(), static_cast<std::streamsize>(Content.size()));
}

// The names in a folder, sorted: what a test left there, temporary files included.
inline std::vector<std::string> FolderNames(const TTestFolder& Folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(Folder.Path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}
