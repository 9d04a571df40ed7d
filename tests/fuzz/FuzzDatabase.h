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
// no other process of the run uses.
inline std::filesystem::path FuzzWorkFolder(const char* Prefix) {
  const char* root = std::getenv("VX_TEST_TMP_ROOT");
  if (root == nullptr || *root == '\0') root = std::getenv("TMPDIR");
  std::filesystem::path p = (root != nullptr && *root != '\0') ? root : std::filesystem::temp_directory_path();
  p /= std::string(Prefix) + "-" + std::to_string(std::random_device{}());
  std::filesystem::create_directories(p);
  return p;
}

// A database component of that name on File, for this process alone.
inline std::unique_ptr<TZDRDatabase> NewFuzzDatabase(const AnsiString& Name, const std::filesystem::path& File) {
  StartEngine();
  auto db = std::make_unique<TZDRDatabase>(nullptr);
  db->SetDatabaseName(Name);
  db->SetDatabaseFileName(File.string());
  db->SetExclusive(true);
  return db;
}
