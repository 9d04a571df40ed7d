// What the fuzz targets on database files share: a folder of the process's
// own for the files of its runs, and a database component on a file.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "engine/components/Database.h"
#include "engine/components/EngineStartup.h"

// <test root, TMPDIR or the system's>/<Prefix>-<random number>: a folder
// no other process of the run uses, removed with everything in it when the
// process ends normally (a crash leaves it, with the input that caused it).
class TFuzzWorkFolder {
public:
  explicit TFuzzWorkFolder(const char* Prefix) {
    const char* root = std::getenv("VX_TEST_TMP_ROOT");
    if (root == nullptr || *root == '\0') root = std::getenv("TMPDIR");
    Path = (root != nullptr && *root != '\0') ? root : std::filesystem::temp_directory_path();
    Path /= std::string(Prefix) + "-" + std::to_string(std::random_device{}());
    std::filesystem::create_directories(Path);
  }
  ~TFuzzWorkFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(Path, ignored);
  }
  TFuzzWorkFolder(const TFuzzWorkFolder&) = delete;
  TFuzzWorkFolder& operator=(const TFuzzWorkFolder&) = delete;

  std::filesystem::path Path;
};

// A database component of that name on File, for this process alone.
inline std::unique_ptr<TZDRDatabase> NewFuzzDatabase(const AnsiString& Name, const std::filesystem::path& File) {
  StartEngine();
  auto db = std::make_unique<TZDRDatabase>(nullptr);
  db->SetDatabaseName(Name);
  db->SetDatabaseFileName(File.string());
  db->SetExclusive(true);
  return db;
}
