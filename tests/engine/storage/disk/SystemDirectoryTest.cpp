/*
 * Pins down the stored bytes of the system directory and the rules for where it may lie and how
 * many entries it needs. The shared fixture writes a complete database, while the refusal tests
 * build a faulty one by hand. Placement is checked on creation, the entry count on load.
 */
#include "engine/storage/disk/SystemDirectory.h"

#include "SystemFilesTestSupport.h"
#include "engine/foundations/ZDRStreams.h"

namespace {

using SystemDirectoryTest = SystemFilesTest;

TEST_F(SystemDirectoryTest, ANewDatabaseListsItsSystemFilesFromPage3) {
  CreateDatabase(8);
  const std::string bytes = Content(Path());
  // Page 3 of a file at offset 0 with 4096-byte pages; its data after the
  // 21-byte page header.
  const std::string data = bytes.substr(333 + 3 * 4096 + 21, 10 + 15);
  // The third field, 15, equals three entries of 5 bytes each. An entry is a 4-byte page number
  // and a kind byte, in the order added: page 4 is kind 2, page 5 kind 1, page 6 kind 3.
  const std::string expected = std::string("ZDSF") + std::string("\x0f\0\0\0", 4) + std::string("\0\0", 2) +
                               std::string("\x04\0\0\0\x02", 5) + std::string("\x05\0\0\0\x01", 5) +
                               std::string("\x06\0\0\0\x03", 5);
  EXPECT_EQ(data, expected);
  EXPECT_EQ(bytes.substr(333 + 3 * 4096 + 16, 2), std::string("\x05\0", 2));

  auto manager = Open();
  TZDRSystemDirectory directory(manager.get());
  directory.Load();
  ASSERT_EQ(directory.GetEntries().size(), 3u);
  EXPECT_EQ(directory.FindEntry(SystemFileKindActiveSessions), 4);
  EXPECT_EQ(directory.FindEntry(SystemFileKindTableList), 5);
  EXPECT_EQ(directory.FindEntry(SystemFileKindStoredFunctions), 6);
  EXPECT_EQ(directory.FindEntry(9), -1);
}

TEST_F(SystemDirectoryTest, ADirectoryAnywhereButPage3IsRefused) {
  TZDRDiskPageManager manager(FastLocks());
  manager.CreateDatabaseFile(Path(), u"", 255, 8, 4096, 8);
  // Using up page 3 first forces the directory onto another page.
  ASSERT_EQ(manager.GetNewPageNo(), 3);
  TZDRSystemDirectory directory(&manager);
  EXPECT_EQ(NativeErrorOf([&] { directory.CreateNew(); }), 30392);
}

TEST_F(SystemDirectoryTest, FewerThanTwoEntriesAreRefusedOnLoad) {
  {
    TZDRDiskPageManager manager(FastLocks());
    manager.CreateDatabaseFile(Path(), u"", 255, 8, 4096, 8);
    TZDRSystemDirectory directory(&manager);
    directory.CreateNew();
    directory.AddEntry(SystemFileKindActiveSessions, 4);
    // Saving a single entry succeeds; only the load below refuses it.
    directory.Save();
  }
  auto manager = Open();
  TZDRSystemDirectory directory(manager.get());
  EXPECT_EQ(NativeErrorOf([&] { directory.Load(); }), 10633);
}

}  // namespace
