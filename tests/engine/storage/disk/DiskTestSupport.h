// What the disk page manager and free-space manager tests share: a folder of
// their own per test, the engine allocator, raw access to the file's bytes,
// and databases created with chosen geometry and encryption.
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
#include "engine/foundations/crypto/DatabaseEncryption.h"
#include "engine/storage/disk/DiskPageManager.h"
#include "engine/storage/page/PageManager.h"
#include "tests/engine/foundations/RaisedZDRError.h"

class DiskTest : public ::testing::Test {
protected:
  void SetUp() override {
    const char* base = std::getenv("VX_TEST_TMP");
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    FDir = std::filesystem::path(base && *base ? base : std::filesystem::temp_directory_path().string()) /
           ("dpm-" + std::string(info->test_suite_name()) + "-" + info->name());
    std::filesystem::remove_all(FDir);
    std::filesystem::create_directories(FDir);
    FPrevious = SetPageFaultHandler([this](const AnsiString& m) { Faults.push_back(m); });
  }
  void TearDown() override {
    SetPageFaultHandler(FPrevious);
    ResetEngineEncryptionUsedForTesting();
    std::error_code ignored;
    std::filesystem::remove_all(FDir, ignored);
  }

  AnsiString Path(const char* name = "db.zdb") const { return (FDir / name).string(); }
  static std::string Content(const AnsiString& path) { return ContentFrom(path, 0); }
  // The bytes from Offset to the end, without reading what lies before (the
  // large sparse files of the free-space tests).
  static std::string ContentFrom(const AnsiString& path, std::streamoff offset) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(offset);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static void Put(const AnsiString& path, const std::string& content) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
  }
  // Overwrites bytes of a file in place.
  static void Patch(const AnsiString& path, std::streamoff offset, const std::string& bytes) {
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(offset);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  static std::string Int32Bytes(Integer v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(static_cast<Cardinal>(v) >> (8 * i));
    return s;
  }
  static Integer Int32At(const std::string& s, size_t offset) {
    Cardinal u = 0;
    for (int i = 3; i >= 0; --i) u = (u << 8) | static_cast<Byte>(s[offset + i]);
    return static_cast<Integer>(u);
  }
  static TZDRLockParams FastLocks() { return TZDRLockParams{1, 1}; }

  static TZDRCryptoInfo Encrypted(Byte algorithm = craRijndael_128, Byte mode = acmCBC,
                                  const AnsiString& password = "secret") {
    TZDRCryptoInfo info;
    info.CryptoAlgorithm = algorithm;
    info.CryptoMode = mode;
    info.Password = password;
    return info;
  }

  // Creates a database file and closes it again.
  void CreateDatabase(const AnsiString& path, Word pageSize = 4096, Word extent = 8,
                      const TZDRCryptoInfo& crypto = TZDRCryptoInfo()) {
    TZDRDiskPageManager manager(FastLocks());
    manager.CryptoInfo = crypto;
    manager.CreateDatabaseFile(path, u"", 255, extent, pageSize, 100);
    manager.CloseDatabaseFile();
  }
  // A manager with the file open.
  std::unique_ptr<TZDRDiskPageManager> Open(const AnsiString& path, bool exclusive = false,
                                            const TZDRCryptoInfo& crypto = TZDRCryptoInfo()) {
    auto manager = std::make_unique<TZDRDiskPageManager>(FastLocks());
    manager->CryptoInfo = crypto;
    bool readOnly = false;
    manager->OpenDatabaseFile(path, u"", false, exclusive, readOnly);
    return manager;
  }

  TZDRMemoryManagerReference Reference;
  std::vector<AnsiString> Faults;

private:
  std::filesystem::path FDir;
  TPageFaultHandler FPrevious;
};
