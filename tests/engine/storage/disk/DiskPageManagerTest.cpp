/*
 * Checks the disk page manager against real files, byte for byte where the layout matters. A test
 * usually makes a file with CreateDatabase, reads or edits its bytes with Content and Put, and
 * opens it through a fresh manager to see what is accepted, refused, written or cut off. The
 * damage tests spoil one value at a time in a good copy, and where a refused or unsuitable file
 * must stay as it was, they read it again afterwards. Errors are matched by number through
 * RaisedZDRError.
 */
#include "engine/storage/disk/DiskPageManager.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <filesystem>

#include "engine/storage/disk/DatabaseFile.h"
#include "engine/storage/disk/FreeSpaceManager.h"
#include "engine/storage/page/Caches.h"
#include "engine/storage/page/Page.h"
#include "tests/engine/storage/disk/DiskTestSupport.h"

namespace {

using DiskPageManagerTest = DiskTest;

// The header takes 298 bytes, areas 1 and 2 take 12 each, area 3 takes 8 and the lock bytes 3: 298
// + 12 + 12 + 8 + 3 = 333. Page n of a plain new file starts at 333 + n * 4096.
constexpr Integer Page0 = 333;
constexpr Integer Size4096 = 4096;

// Takes the bytes by shifting the bit pattern, so the lowest comes first whatever the byte order
// of the host. 5.5 has the bits 0x4016000000000000 and becomes six zero bytes, then 0x16 and 0x40.
std::string DoubleBytes(double v) {
  const auto bits = std::bit_cast<UInt64>(v);
  std::string s(8, '\0');
  for (int i = 0; i < 8; ++i) s[i] = static_cast<char>(bits >> (8 * i));
  return s;
}

// Writes a page of the given type through the cache as session 1 and answers
// its number.
Integer WriteTypedPage(TZDRDiskPageManager& manager, Word type, Byte fill, Byte stateType = 3) {
  const Integer pageNo = manager.GetNewPageNo();
  TZDRPage* page = manager.GetPage(1, pageNo, stateType, 0, false, true);
  // The fill covers the data area only, so the 21-byte page header in front of it keeps its
  // signature.
  std::memset(page->GetData(), fill, static_cast<size_t>(page->GetDataSize()));
  // The type is stored low byte first and the high byte is set to zero, so only types below 256
  // can be given here.
  page->Buffer[PageHeaderPageTypeOffset] = static_cast<Byte>(type);
  page->Buffer[PageHeaderPageTypeOffset + 1] = 0;
  manager.ReleasePage(page);
  manager.CommitChanges(0, 0, 0);
  return pageNo;
}

TEST_F(DiskPageManagerTest, NewFileIsLaidOutByteForByte) {
  const AnsiString path = Path();
  CreateDatabase(path);
  const std::string file = Content(path);
  // Pages 0 to 2, the three map pages, exist from the start, which makes 333 + 3 * 4096 = 12621
  // bytes.
  ASSERT_EQ(file.size(), size_t(Page0 + 3 * Size4096));

  EXPECT_EQ(file.substr(0, 4), "ZDR5");
  EXPECT_EQ(file.substr(4, 8), DoubleBytes(5.5));
  // Numbers are stored low byte first: 4096 is 0x1000 and reads 00 10, 298 is 0x012A and reads 2A
  // 01. The string lengths are given because a literal would otherwise end at its first zero byte.
  EXPECT_EQ(file.substr(12, 2), std::string("\x00\x10", 2));  // 4096
  EXPECT_EQ(file.substr(14, 2), std::string("\x2A\x01", 2));  // 298
  EXPECT_EQ(file.substr(16, 2), std::string("\x08\x00", 2));
  EXPECT_EQ(Int32At(file, 18), 100);
  EXPECT_EQ(Int32At(file, 22), 0);
  EXPECT_EQ(file.substr(26, 268), std::string(268, '\0'));  // no encryption: all zero
  EXPECT_EQ(file.substr(294, 4), std::string("\x0C\x0C\x03\xFF", 4));
  // Area 1 {3, 0, 0}; areas 2 and 3 and the lock bytes untouched.
  EXPECT_EQ(Int32At(file, 298), 3);
  EXPECT_EQ(Int32At(file, 302), 0);
  EXPECT_EQ(Int32At(file, 306), 0);
  EXPECT_EQ(file.substr(310, 23), std::string(23, '\0'));

  const Byte firstDataBytes[3] = {0x07, 0x01, 0x00};  // PFS pages 0-2 in use, GAM extent 0, SGAM empty
  for (int n = 0; n < 3; ++n) {
    // A page's data starts behind its 21-byte header, so the first map byte is at offset 21. The
    // PFS map has one bit a page, lowest first: 0x07 stands for pages 0, 1 and 2.
    const size_t at = Page0 + size_t(n) * Size4096;
    SCOPED_TRACE(n);
    EXPECT_EQ(file.substr(at, 4), "ZDSP");
    EXPECT_EQ(Int32At(file, at + 4), -1);
    EXPECT_EQ(Int32At(file, at + 8), -1);
    EXPECT_EQ(file.substr(at + 16, 2), std::string("\x01\x00", 2));
    EXPECT_EQ(static_cast<Byte>(file[at + 21]), firstDataBytes[n]);
    EXPECT_EQ(file.substr(at + 22, Size4096 - 22), std::string(Size4096 - 22, '\0'));
  }

  // Opening works the offsets out from the header again, so they must agree with the bytes checked
  // above. All three pages are maps in use, hence no free page.
  auto manager = Open(path);
  EXPECT_EQ(manager->Area1Offset, 298);
  EXPECT_EQ(manager->Area2Offset, 310);
  EXPECT_EQ(manager->Area3Offset, 322);
  EXPECT_EQ(manager->LockBytesOffset, 330);
  EXPECT_EQ(manager->PagesStart, 333);
  EXPECT_EQ(manager->GetTotalPageCount(), 3);
  EXPECT_EQ(manager->GetFreePageCount(), 0);
  EXPECT_EQ(manager->PageDataSize, 4096 - 21);
}

// Makes a version 5.0 file out of a new one by lowering the version and cutting out area 3. What
// lies behind it moves down by 8 bytes: the lock bytes from 330 to 322, page 0 from 333 to 325.
TEST_F(DiskPageManagerTest, VersionFiveZeroFileHasNoStoredFunctionArea) {
  const AnsiString path = Path();
  CreateDatabase(path);
  std::string file = Content(path);
  file.replace(4, 8, DoubleBytes(5.0));
  file.erase(322, 8);  // the old layout has no area 3
  Put(path, file);

  auto manager = Open(path);
  EXPECT_FALSE(manager->HasStoredFunctionArea());
  EXPECT_EQ(manager->Area3Offset, -1);
  EXPECT_EQ(manager->LockBytesOffset, 322);
  EXPECT_EQ(manager->PagesStart, 325);
  Byte area[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  manager->WriteStoredFunctionArea(area);  // nothing to write to
  // Getting page 3 shows that the maps are found at the moved start, where pages 0 to 2 are marked
  // in use.
  EXPECT_EQ(manager->GetNewPageNo(), 3);
  manager->CloseDatabaseFile();
  const std::string after = Content(path);
  ASSERT_EQ(after.size(), size_t(325 + 4 * Size4096));
  // The comparison stops at 298 because the page count stored there goes from 3 to 4.
  EXPECT_EQ(after.substr(0, 298), file.substr(0, 298));
  EXPECT_EQ(Int32At(after, 298), 4);
  EXPECT_EQ(after.substr(325, 4), "ZDSP");
  EXPECT_EQ(static_cast<Byte>(after[325 + 21]), 0x0F);  // page 3 in use
}

TEST_F(DiskPageManagerTest, FilesWithoutValidHeaderAreRefused) {
  const AnsiString path = Path();
  CreateDatabase(path);
  const std::string good = Content(path);
  struct TCase {
    const char* Name;
    size_t Offset;
    std::string Bytes;
  };
  // Versions 5.0 and 5.5 open in the tests above; 4.99 and 6.0 must not. A bad version gives the
  // same error as a wrong signature.
  const TCase cases[] = {
      {"signature", 0, "ZDR4"},
      {"version too high", 4, DoubleBytes(6.0)},
      {"version too low", 4, DoubleBytes(4.99)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case starts from the good bytes again, so the error can only come from the one value
    // changed.
    std::string bad = good;
    bad.replace(c.Offset, c.Bytes.size(), c.Bytes);
    Put(path, bad);
    TZDRDiskPageManager manager(FastLocks());
    bool readOnly = false;
    const AnsiString message =
        RaisedZDRError([&] { manager.OpenDatabaseFile(path, u"", false, false, readOnly); }, 11289);
    EXPECT_NE(message.find("Zodederad signature not found"), AnsiString::npos);
    EXPECT_FALSE(manager.IsOpen());
  }
}

TEST_F(DiskPageManagerTest, DamagedHeaderValuesAndCountersGiveEngineErrors) {
  const AnsiString path = Path();
  CreateDatabase(path);
  const std::string good = Content(path);
  struct TCase {
    const char* Name;
    size_t Offset;
    std::string Bytes;
    Integer Code;
  };
  // Bad header values give 50031, bad counters 50032. A page size of 0x15 = 21 is all header and
  // leaves no data, a count of 2 does not cover the three map pages, and 4 free pages are more
  // than the 3 there are.
  const TCase cases[] = {
      {"page size without data", 12, std::string("\x15\x00", 2), 50031},
      {"extent below 4", 16, std::string("\x02\x00", 2), 50031},
      {"area 1 too small", 294, std::string("\x04", 1), 50031},
      {"negative reserved bytes", 22, Int32Bytes(-5), 50031},
      {"page count below the maps", 298, Int32Bytes(2), 50032},
      {"free count above the pages", 302, Int32Bytes(4), 50032},
  };
  // Both ways of opening are tried, since an exclusive open skips the file locks but must not skip
  // these checks.
  for (bool exclusive : {false, true})
    for (const TCase& c : cases) {
      SCOPED_TRACE(c.Name);
      std::string bad = good;
      bad.replace(c.Offset, c.Bytes.size(), c.Bytes);
      Put(path, bad);
      TZDRDiskPageManager manager(FastLocks());
      bool readOnly = false;
      RaisedZDRError([&] { manager.OpenDatabaseFile(path, u"", false, exclusive, readOnly); }, c.Code);
      EXPECT_FALSE(manager.IsOpen());
      EXPECT_EQ(Content(path), bad);  // a refused file is not resized
    }
}

TEST_F(DiskPageManagerTest, WrongKeyIsRefusedAndClearDatabaseTakesAnyPassword) {
  const AnsiString encrypted = Path("enc.zdb");
  CreateDatabase(encrypted, 4096, 8, Encrypted());
  TZDRDiskPageManager manager(FastLocks());
  // Only the password is wrong: algorithm and mode are the ones that Encrypted() uses, as the
  // stored bytes in the next test show.
  manager.CryptoInfo = Encrypted(craRijndael_128, acmCBC, "wrong");
  bool readOnly = false;
  const AnsiString message =
      RaisedZDRError([&] { manager.OpenDatabaseFile(encrypted, u"", false, false, readOnly); }, 10712);
  EXPECT_NE(message.find("invalid encryption key"), AnsiString::npos);
  EXPECT_FALSE(manager.IsOpen());
  // Skipping the check opens the file (the questions about a closed database).
  manager.OpenDatabaseFile(encrypted, u"", true, false, readOnly);
  // The same manager is used again, so the refused open must have left it ready for another try.
  // The file counts as encrypted even though the key is still wrong.
  EXPECT_TRUE(manager.IsEncrypted());
  manager.CloseDatabaseFile();

  const AnsiString clear = Path("clear.zdb");
  CreateDatabase(clear);
  auto opened = Open(clear, false, Encrypted(craBlowfish, acmOFB, "anything"));
  EXPECT_FALSE(opened->IsEncrypted());
  // The algorithm and mode come from the file.
  EXPECT_EQ(opened->CryptoInfo.CryptoAlgorithm, craNone);
}

TEST_F(DiskPageManagerTest, EncryptedFileEnciphersPagesButKeepsTheClearKinds) {
  ResetEngineEncryptionUsedForTesting();
  const AnsiString path = Path();
  const TZDRCryptoInfo crypto = Encrypted();
  Integer dataPage = -1;
  Integer sessionsPage = -1;
  Integer lockStatePage = -1;
  {
    TZDRDiskPageManager manager(FastLocks());
    manager.CryptoInfo = crypto;
    manager.CreateDatabaseFile(path, u"", 255, 8, 4096, 100);
    // The three pages land behind the maps. The first must be enciphered, the other two must reach
    // the disk in clear text; the last has the empty page type and differs by its state type.
    dataPage = WriteTypedPage(manager, PageTypeIDTableRows, 0xA5);
    sessionsPage = WriteTypedPage(manager, PageTypeIDActiveSessionList, 0x5A);
    lockStatePage = WriteTypedPage(manager, PageTypeIDEmpty, 0x3C, TableLockFileStateType);
    manager.CloseDatabaseFile();
  }
  const std::string file = Content(path);
  ASSERT_EQ(file.size(), size_t(Page0 + 6 * Size4096));

  // The header's random block is stored enciphered: deciphered it matches
  // the stored CRC, as stored it does not.
  std::string block = file.substr(26, 256);
  // The random block fills bytes 26 to 281, its CRC follows at 282, and algorithm and mode are at
  // 286 and 287.
  const Cardinal storedCRC = static_cast<Cardinal>(Int32At(file, 282));
  EXPECT_NE(BufferCRC32(0, block.data(), 256), storedCRC);
  DecryptBuffer(crypto, block.data(), 256);
  EXPECT_EQ(BufferCRC32(0, block.data(), 256), storedCRC);
  EXPECT_EQ(static_cast<Byte>(file[286]), craRijndael_128);
  EXPECT_EQ(static_cast<Byte>(file[287]), acmCBC);
  EXPECT_EQ(static_cast<Byte>(file[288]), 1);
  EXPECT_EQ(Int32At(file, 298), 6);  // the areas stay clear

  // Cuts a page out of the file as stored, past the manager, so that enciphering shows. Offset
  // 100, read below, lies behind the page header and holds a fill byte.
  auto raw = [&](Integer pageNo) { return file.substr(Page0 + size_t(pageNo) * Size4096, Size4096); };
  for (Integer mapPage = 0; mapPage < 3; ++mapPage) EXPECT_EQ(raw(mapPage).substr(0, 4), "ZDSP");
  EXPECT_EQ(raw(sessionsPage).substr(0, 4), "ZDSP");
  EXPECT_EQ(static_cast<Byte>(raw(sessionsPage)[100]), 0x5A);
  EXPECT_EQ(static_cast<Byte>(raw(lockStatePage)[100]), 0x3C);
  std::string data = raw(dataPage);
  EXPECT_NE(data.substr(0, 4), "ZDSP");
  // The page is deciphered in one piece from its first byte, header included, so signature and
  // fill must both come out.
  DecryptBuffer(crypto, data.data(), Size4096);
  EXPECT_EQ(data.substr(0, 4), "ZDSP");
  EXPECT_EQ(data.substr(21), std::string(Size4096 - 21, '\xA5'));

  // Read back through a fresh cache, each kind comes back in clear text.
  auto manager = Open(path, false, crypto);
  for (auto [pageNo, fill] : {std::pair{dataPage, Byte(0xA5)}, std::pair{sessionsPage, Byte(0x5A)}}) {
    TZDRPage* page = manager->GetPage(1, pageNo, 3, 7, true, false);
    EXPECT_EQ(std::memcmp(page->Buffer, "ZDSP", 4), 0);
    EXPECT_EQ(page->GetData()[10], fill);
    manager->ReleasePage(page);
  }
  // Partial transfers encipher exactly the bytes they move.
  const char text[] = "partial";
  // With false the bytes are enciphered or deciphered on the way, with true they move as they are;
  // then come count and offset in the page. Seven bytes leave out the terminator, which the zeroed
  // last byte of back supplies.
  manager->WritePageData(text, dataPage, false, 7, 30);
  char back[8] = {};
  manager->ReadPageData(back, dataPage, false, 7, 30);
  EXPECT_STREQ(back, "partial");
  manager->ReadPageData(back, dataPage, true, 7, 30);
  EXPECT_NE(std::string(back, 7), "partial");
  manager->WritePageData(text, dataPage, true, 7, 40);
  EXPECT_EQ(Content(path).substr(Page0 + size_t(dataPage) * Size4096 + 40, 7), "partial");
}

TEST_F(DiskPageManagerTest, EncryptionFlagOnlyEverTurnsOn) {
  // The flag belongs to the process and not to a manager, so what earlier tests did to it is wiped
  // first.
  ResetEngineEncryptionUsedForTesting();
  const AnsiString clear = Path("clear.zdb");
  const AnsiString encrypted = Path("enc.zdb");
  CreateDatabase(clear);
  EXPECT_FALSE(EngineEncryptionUsed());
  CreateDatabase(encrypted, 4096, 8, Encrypted());
  // Creating the encrypted file may have set the flag already; after this reset only the opening
  // can set it.
  ResetEngineEncryptionUsedForTesting();
  Open(encrypted, false, Encrypted());
  EXPECT_TRUE(EngineEncryptionUsed());
  Open(clear);
  EXPECT_TRUE(EngineEncryptionUsed());
}

TEST_F(DiskPageManagerTest, CreationRefusesBadSettingsBeforeWritingAnything) {
  const AnsiString path = Path();
  // The file has content beforehand, so a manager that emptied it before checking its settings
  // would be found out.
  Put(path, "old content");
  TZDRCryptoInfo ecb = Encrypted(craRijndael_128, acmECB);
  struct TCase {
    const char* Name;
    TZDRCryptoInfo Crypto;
    Word PageSize;
    Word Extent;
    Integer Code;
  };
  // A PFS page maps 4075 * 8 = 32600 pages, which extents must divide: 8 does, 16 does not. The
  // last case passes that rule, as (65535 - 21) * 8 = 524112 = 61 * 8592, but a GAM page would
  // cover 524112 * 8592 = 4503170304 pages, more than 2^32 = 4294967296.
  const TCase cases[] = {
      {"ECB", ecb, 4096, 8, 10721},
      {"unknown algorithm", Encrypted(99, acmCBC), 4096, 8, 10027},
      {"extent below 4", TZDRCryptoInfo(), 4096, 3, 50028},
      {"extent that straddles PFS pages", TZDRCryptoInfo(), 4096, 16, 50027},
      {"page without data", TZDRCryptoInfo(), 21, 8, 50030},
      {"GAM interval beyond 32 bits", TZDRCryptoInfo(), 65535, 8592, 50030},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TZDRDiskPageManager manager(FastLocks());
    manager.CryptoInfo = c.Crypto;
    RaisedZDRError([&] { manager.CreateDatabaseFile(path, u"", 255, c.Extent, c.PageSize, 100); }, c.Code);
    EXPECT_FALSE(manager.IsOpen());
    EXPECT_EQ(Content(path), "old content");
  }
}

TEST_F(DiskPageManagerTest, CreateAndOpenRefuseAnOpenManager) {
  const AnsiString path = Path();
  TZDRDiskPageManager manager(FastLocks());
  // Creating leaves the database open, so the calls below meet an open manager. Such a manager
  // answers IsDatabaseFile for its own file only.
  manager.CreateDatabaseFile(path, u"", 255, 8, 4096, 100);
  RaisedZDRError([&] { manager.CreateDatabaseFile(Path("b.zdb"), u"", 255, 8, 4096, 100); }, 10461);
  bool readOnly = false;
  RaisedZDRError([&] { manager.OpenDatabaseFile(path, u"", false, false, readOnly); }, 10462);
  RaisedZDRError([&] { manager.RemoveDatabaseFromFile(path, u""); }, 11832);
  RaisedZDRError([&] { manager.IsDatabaseFile(Path("other.zdb"), u""); }, 11296);
  EXPECT_TRUE(manager.IsDatabaseFile(path, u""));
  manager.CloseDatabaseFile();
  RaisedZDRError([&] { manager.ReadHeader(); }, 10459);
  RaisedZDRError([&] { manager.GetTotalPageCount(); }, 11778);
  RaisedZDRError([&] { manager.GetFreePageCount(); }, 11779);
}

TEST_F(DiskPageManagerTest, DatabaseBehindForeignContentIsFoundAndRemoved) {
  const AnsiString db = Path();
  CreateDatabase(db);
  const AnsiString host = Path("host.bin");
  // The prefix has 14 bytes, so the header has to be searched for, and all offsets move by 14:
  // page 0 starts at 347.
  Put(host, "foreign prefix" + Content(db));
  {
    TZDRDiskPageManager probe(FastLocks());
    EXPECT_TRUE(probe.IsDatabaseFile(host, u""));
    EXPECT_FALSE(probe.IsDatabaseFile(Path("missing"), u""));
    Put(Path("plain.txt"), "no database here");
    EXPECT_FALSE(probe.IsDatabaseFile(Path("plain.txt"), u""));
  }
  {
    auto manager = Open(host);
    EXPECT_EQ(manager->HeaderOffset, 14);
    EXPECT_EQ(manager->PagesStart, 14 + 333);
    EXPECT_EQ(manager->GetNewPageNo(), 3);
  }
  TZDRDiskPageManager manager(FastLocks());
  // The file is cut where the header starts, which takes the page added above with it. A file that
  // is nothing but a database ends up empty.
  manager.RemoveDatabaseFromFile(host, u"");
  EXPECT_EQ(Content(host), "foreign prefix");
  manager.RemoveDatabaseFromFile(db, u"");
  EXPECT_EQ(Content(db), "");
  manager.RemoveDatabaseFromFile(Path("missing"), u"");  // nothing to do
}

TEST_F(DiskPageManagerTest, LockTimeoutIsRetryTimeoutButAtLeast32) {
  struct TCase {
    TZDRLockParams Params;
    Integer Timeout;
  };
  // The timeout is the product of the two values, where a second value of 0 counts as 1, and at
  // least 32: 10 * 5 = 50 and 40 * 1 = 40, but 10 * 1 = 10 and 0 * 7 = 0 both become 32.
  const TCase cases[] = {{{1000, 1}, 1000}, {{10, 5}, 50}, {{40, 0}, 40}, {{10, 0}, 32}, {{0, 7}, 32}};
  for (const TCase& c : cases) {
    TZDRDiskPageManager manager(c.Params);
    EXPECT_EQ(manager.GetLockTimeout(), c.Timeout);
  }
}

TEST_F(DiskPageManagerTest, HeldFreeSpaceLockTimesOutEveryWaiter) {
  const AnsiString path = Path();
  CreateDatabase(path);
  // The lock belongs to the open file, so two managers in one process shut each other out like two
  // programs.
  auto holder = Open(path);
  auto waiter = Open(path);
  ASSERT_TRUE(holder->LockFreeSpaceManager(true));
  RaisedZDRError([&] { waiter->GetTotalPageCount(); }, 12299);
  RaisedZDRError([&] { waiter->GetFreePageCount(); }, 12300);
  const AnsiString message = RaisedZDRError([&] { waiter->CloseDatabaseFile(); }, 12298);
  EXPECT_NE(message.find("Error locking FreeSpaceManager in database"), AnsiString::npos);
  EXPECT_FALSE(waiter->IsOpen());  // closed all the same
  // An open that cannot get the lock must give the file up again, so that the same object can open
  // it once the holder lets go.
  TZDRDiskPageManager third(FastLocks());
  bool readOnly = false;
  RaisedZDRError([&] { third.OpenDatabaseFile(path, u"", false, false, readOnly); }, 12297);
  EXPECT_FALSE(third.IsOpen());
  EXPECT_TRUE(holder->UnlockFreeSpaceManager());
  third.OpenDatabaseFile(path, u"", false, false, readOnly);
  EXPECT_EQ(third.GetTotalPageCount(), 3);
}

TEST_F(DiskPageManagerTest, ExclusiveOpenTakesNoFileLocks) {
  const AnsiString path = Path();
  CreateDatabase(path);
  {
    // Shared: the handle's own second lock of the byte conflicts.
    auto shared = Open(path);
    // This manager ends with its block, because the exclusive open below needs the file to itself.
    ASSERT_TRUE(shared->LockTables(true));
    EXPECT_FALSE(shared->LockTables(false));
    EXPECT_TRUE(shared->UnlockTables());
    ASSERT_TRUE(shared->LockStoredFunctions());
    EXPECT_FALSE(shared->LockStoredFunctions());
    EXPECT_TRUE(shared->UnlockStoredFunctions());
  }
  auto exclusive = Open(path, true);
  ASSERT_TRUE(exclusive->LockFreeSpaceManager(true));
  // In exclusive mode the second lock succeeds as well, where the shared handle above was refused.
  // Locks and unlocks still come in pairs.
  EXPECT_TRUE(exclusive->LockFreeSpaceManager(true));
  EXPECT_TRUE(exclusive->LockStoredFunctions());
  EXPECT_TRUE(exclusive->LockStoredFunctions());
  EXPECT_TRUE(exclusive->UnlockStoredFunctions());
  EXPECT_TRUE(exclusive->UnlockStoredFunctions());
  EXPECT_TRUE(exclusive->UnlockFreeSpaceManager());
  EXPECT_TRUE(exclusive->UnlockFreeSpaceManager());
  EXPECT_EQ(exclusive->GetNewPageNo(), 3);
  // Nobody else can open it meanwhile; that is the file's sharing, not a lock.
  TZDRDiskPageManager other(FastLocks());
  bool readOnly = false;
  RaisedZDRError([&] { other.OpenDatabaseFile(path, u"", false, false, readOnly); }, 30364);
}

TEST_F(DiskPageManagerTest, PageBytesLockForInternalFiles) {
  const AnsiString path = Path();
  CreateDatabase(path);
  auto a = Open(path);
  auto b = Open(path);
  // Page 3 does not exist yet, as the file ends at byte 12621, and can be locked all the same. The
  // lock covers a single byte: 26 stays free while 25 is held.
  ASSERT_TRUE(a->LockPageByte(3, 25));
  EXPECT_TRUE(b->IsPageByteLocked(3, 25));
  EXPECT_FALSE(b->LockPageByte(3, 25));
  EXPECT_TRUE(b->LockPageByte(3, 26));
  EXPECT_TRUE(a->UnlockPageByte(3, 25));
  EXPECT_FALSE(b->IsPageByteLocked(3, 25));
}

TEST_F(DiskPageManagerTest, PageWritesCheckTheHeaderAndRangesAreChecked) {
  const AnsiString path = Path();
  auto manager = std::make_unique<TZDRDiskPageManager>(FastLocks());
  manager->CreateDatabaseFile(path, u"", 255, 8, 4096, 100);
  RaisedZDRError([&] { manager->WritePage(nullptr); }, 12290);
  // The page is built by hand and not by the cache, so its signature can be spoiled before
  // WritePage sees it. Page 9 is not a system page; the last of those is page 6.
  TZDRPage page(manager.get(), nullptr);
  page.PageNo = 9;
  manager->InitNewPage(page);
  std::memcpy(page.Buffer, "XXXX", 4);
  const AnsiString message = RaisedZDRError([&] { manager->WritePage(&page); }, 12291);
  EXPECT_NE(message.find("pageNo = 9, StateType = 3, PageManager.ClassName = TZDRDiskPageManager"),
            AnsiString::npos);
  EXPECT_EQ(Content(path).size(), size_t(Page0 + 3 * Size4096));  // nothing written
  page.StateType = TZDRPage::IndexPageStateType;  // B-tree pages carry no signature
  manager->WritePage(&page);
  EXPECT_EQ(Content(path).substr(Page0 + 9 * Size4096, 4), "XXXX");
  page.PageNo = 5;  // but system pages always do
  // The state type is still that of an index page, so the page number alone makes the difference.
  RaisedZDRError([&] { manager->WritePage(&page); }, 12291);

  RaisedZDRError([&] { manager->GetPageOffset(-1); }, 10471);
  char buffer[16] = {};
  // Offset plus count must stay within the page: 4090 + 16 = 4106 goes past 4096, and offset 4096
  // is the first byte outside.
  RaisedZDRError([&] { manager->ReadPageData(buffer, 1, true, 16, 4090); }, 10476);
  RaisedZDRError([&] { manager->WritePageData(buffer, 1, true, 1, 4096); }, 10477);
  EXPECT_TRUE(manager->IsSystemPage(6));
  EXPECT_FALSE(manager->IsSystemPage(7));
}

TEST_F(DiskPageManagerTest, ClosingSetsTheFileToItsPages) {
  const AnsiString path = Path();
  CreateDatabase(path);
  Put(path, Content(path) + std::string(100, 'x'));  // trailing bytes
  auto manager = Open(path);
  EXPECT_EQ(Content(path).size(), size_t(Page0 + 3 * Size4096 + 100));  // opening never cuts
  EXPECT_EQ(manager->GetNewPageNo(), 3);
  // Page 3 takes the place of the 100 stray bytes, and the file ends exactly with it at 333 + 4 *
  // 4096 = 16717.
  EXPECT_EQ(Content(path).size(), size_t(Page0 + 4 * Size4096));  // the new page exists at once
  manager->CloseDatabaseFile();
  EXPECT_EQ(Content(path).size(), size_t(Page0 + 4 * Size4096));
  // A read-only open leaves the size alone.
  Put(path, Content(path) + "tail");
  TZDRDiskPageManager reader(FastLocks());
  bool readOnly = true;
  reader.OpenDatabaseFile(path, u"", false, false, readOnly);
  EXPECT_EQ(reader.GetTotalPageCount(), 4);
  reader.CloseDatabaseFile();
  EXPECT_EQ(Content(path).size(), size_t(Page0 + 4 * Size4096 + 4));
}

}  // namespace

namespace {

TEST_F(DiskPageManagerTest, AFileShorterThanItsPagesIsReportedDamagedAndNeverGrown) {
  const AnsiString path = Path();
  CreateDatabase(path);
  {
    auto manager = Open(path);
    EXPECT_EQ(manager->GetNewPageNo(), 3);
  }
  const std::string whole = Content(path);
  ASSERT_EQ(whole.size(), size_t(Page0 + 4 * Size4096));
  Put(path, whole.substr(0, Page0 + 3 * Size4096 + 10));  // most of page 3 lost
  // Neither way of opening may fill the file up to 4 pages again, which would hide that data is
  // lost.
  for (bool exclusive : {false, true}) {
    SCOPED_TRACE(exclusive);
    const AnsiString message = RaisedZDRError([&] { Open(path, exclusive); }, 50100);
    EXPECT_NE(message.find("damaged"), AnsiString::npos);
    EXPECT_EQ(Content(path).size(), size_t(Page0 + 3 * Size4096 + 10));
  }
  // Read-only opens do not look at the size.
  TZDRDiskPageManager reader(FastLocks());
  bool readOnly = true;
  reader.OpenDatabaseFile(path, u"", false, false, readOnly);
  EXPECT_EQ(reader.GetTotalPageCount(), 4);
}

TEST_F(DiskPageManagerTest, ClosingNeverCutsPagesTheMapsMarkInUse) {
  const AnsiString path = Path();
  CreateDatabase(path);
  {
    auto manager = Open(path);
    for (Integer expected : {3, 4, 5}) EXPECT_EQ(manager->GetNewPageNo(), expected);
  }
  // A damaged count of 4 pages, and bytes after the last page.
  Patch(path, 298, Int32Bytes(4));
  // The counter says 4 while the maps have pages 0 to 5 in use. The block below takes no page, so
  // the change in size comes from closing alone.
  Put(path, Content(path) + std::string(100, 'x'));
  {
    auto manager = Open(path);
    EXPECT_EQ(manager->GetTotalPageCount(), 4);
    EXPECT_EQ(Content(path).size(), size_t(Page0 + 6 * Size4096 + 100));
  }
  // Page 5 is still marked in use: only the trailing bytes went.
  EXPECT_EQ(Content(path).size(), size_t(Page0 + 6 * Size4096));
}

}  // namespace
