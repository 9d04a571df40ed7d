// What the system directory and active sessions tests share: a folder per
// test, the engine allocator, and a database file with its system files
// created as a new database lays them out.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "engine/foundations/EngineSettings.h"
#include "engine/foundations/MemoryManager.h"
#include "engine/foundations/ZDRException.h"
#include "engine/storage/disk/DiskPageManager.h"
#include "engine/storage/disk/InternalFile.h"
#include "engine/storage/disk/SessionsFile.h"
#include "engine/storage/disk/SystemDirectory.h"
#include "engine/storage/page/Caches.h"

class SystemFilesTest : public ::testing::Test {
protected:
  void SetUp() override {
    const char* base = std::getenv("VX_TEST_TMP");
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    FDir = std::filesystem::path(base && *base ? base : std::filesystem::temp_directory_path().string()) /
           ("sysfiles-" + std::string(info->test_suite_name()) + "-" + info->name());
    std::filesystem::remove_all(FDir);
    std::filesystem::create_directories(FDir);
  }
  void TearDown() override {
    ResetEngineEncryptionUsedForTesting();
    std::error_code ignored;
    std::filesystem::remove_all(FDir, ignored);
  }

  AnsiString Path() const { return (FDir / "db.zdb").string(); }
  static std::string Content(const AnsiString& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static TZDRLockParams FastLocks() { return TZDRLockParams{1, 1}; }

  // A new database with the directory at 3, the sessions file (kind 2) and
  // two stream files standing for the table directory (1) and the stored
  // functions (3); closed again.
  void CreateDatabase(Integer MaxSessions) {
    TZDRDiskPageManager manager(FastLocks());
    manager.CreateDatabaseFile(Path(), u"", 255, 8, 4096, MaxSessions);
    TZDRSystemDirectory directory(&manager);
    directory.CreateNew();
    TZDRActiveSessionFile sessions(&manager, FastLocks());
    directory.AddEntry(SystemFileKindActiveSessions, sessions.CreateFile(MaxSessions));
    for (const auto& [kind, type] : {std::pair<Byte, Word>{SystemFileKindTableList, PageTypeIDTableList},
                                     {SystemFileKindStoredFunctions, PageTypeIDStoredFunctions}}) {
      TZDRInternalDBFile file(&manager, nullptr, false, false, -1, type);
      file.CreateFile(0, 0, 0, 0);
      directory.AddEntry(kind, file.GetFirstPageNo());
    }
    directory.Save();
    manager.Flush();
    manager.CloseDatabaseFile();
  }

  std::unique_ptr<TZDRDiskPageManager> Open(bool Exclusive = false) {
    auto manager = std::make_unique<TZDRDiskPageManager>(FastLocks());
    bool readOnly = false;
    manager->OpenDatabaseFile(Path(), u"", false, Exclusive, readOnly);
    return manager;
  }

  // The sessions file of an open database, found through its directory.
  static std::unique_ptr<TZDRActiveSessionFile> Sessions(TZDRDiskPageManager& Manager) {
    TZDRSystemDirectory directory(&Manager);
    directory.Load();
    auto sessions = std::make_unique<TZDRActiveSessionFile>(&Manager, FastLocks());
    sessions->Open(directory.FindEntry(SystemFileKindActiveSessions));
    return sessions;
  }

  template <class TBody>
  static Integer NativeErrorOf(TBody&& Body) {
    try {
      Body();
    } catch (const EZDRException& e) {
      return e.NativeError;
    }
    return 0;
  }

  TZDRMemoryManagerReference Reference;

private:
  std::filesystem::path FDir;
};
