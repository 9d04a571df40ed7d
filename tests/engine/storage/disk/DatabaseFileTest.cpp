/*
 * Checks TZDRDatabaseFile, the file layer of the engine, for open and share modes, error codes and
 * texts, positions, transfers, byte locks and the search for a database header inside a file. Each
 * test works in a folder of its own, where the fixture writes raw content, opens it through the
 * class and compares bytes or messages. Tests that need a rival use a second object on the same
 * path, or a child process, because locks and share modes count per handle. Errors are matched by
 * their native number, which for transfers and seeks is the one the caller passed in.
 */
#include "engine/storage/disk/DatabaseFile.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>
#include <vector>

#include "platform/rtl/Strings.h"
#include "platform/win/Process.h"
#include "tests/engine/foundations/RaisedZDRError.h"

namespace {

using Modes = std::pair<Byte, Byte>;  // AccessMode, ShareMode
// In plain numbers, read-write and shared are 1, read-only and exclusive are 0. Some tests below
// compare with the numbers.
constexpr Modes ReadWriteShared{TZDRDatabaseFile::AccessReadWrite, TZDRDatabaseFile::ShareShared};
constexpr Modes ReadWriteExclusive{TZDRDatabaseFile::AccessReadWrite, TZDRDatabaseFile::ShareExclusive};
constexpr Modes ReadOnlyShared{TZDRDatabaseFile::AccessReadOnly, TZDRDatabaseFile::ShareShared};

// 298 header bytes: the signature and the version; the rest is zero.
std::string Header(double version, const char* signature = ZDRDatabaseSignature) {
  std::string h(ZDRDatabaseHeaderSize, '\0');
  // Copies exactly four characters, without the terminating zero, so the version starts at byte 4.
  h.replace(0, 4, signature, 4);
  const auto bits = std::bit_cast<UInt64>(version);
  // Writes the low byte first on any machine. 5.5 has the bits 0x4016000000000000, so bytes 4 to 9
  // are zero, byte 10 is 0x16 and byte 11 is 0x40.
  for (int i = 0; i < 8; ++i) h[4 + i] = static_cast<char>(bits >> (8 * i));
  return h;
}

// Gives each test an empty folder named after it, so tests running side by side do not meet in the
// same files.
class DatabaseFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    const char* base = std::getenv("VX_TEST_TMP");
    // An unset or empty variable falls back to the system's temporary folder.
    FDir = std::filesystem::path(base && *base ? base : std::filesystem::temp_directory_path().string()) /
           ("dbfile-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what an aborted earlier run may have left.
    std::filesystem::remove_all(FDir);
    std::filesystem::create_directories(FDir);
  }
  void TearDown() override {
    std::error_code ignored;
    // One test makes this file read-only, which could stop its removal. In the other tests it does
    // not exist, so the error is ignored.
    std::filesystem::permissions(FDir / "readonly.zdb", std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(FDir, ignored);
  }

  AnsiString Path(const char* name = "db.zdb") const { return (FDir / name).string(); }
  static void Put(const AnsiString& path, const std::string& content) {
    // The temporary stream is closed at the end of the statement, so the content is written out
    // before a test opens the file.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
  }
  static std::string Content(const AnsiString& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Opens an existing file by its ANSI path and answers the modes used.
  static Modes Open(TZDRDatabaseFile& f, const AnsiString& path, Modes asked) {
    // OpenFile takes the modes by reference and may change them. They are changed in the by-value
    // copy, so the constants above stay as they are.
    f.OpenFile(path, u"", false, asked.first, asked.second);
    return asked;
  }
  std::string Read(TZDRDatabaseFile& f, Int64 position, Integer count) {
    std::string bytes(count, '\0');
    // 10466 is the number a failed read raises here; reading past the end raises 11673 whatever is
    // passed.
    f.ReadBuffer(bytes.data(), 10466, true, position, count);
    return bytes;
  }

  std::filesystem::path FDir;
};

// ---- create, open, close, delete -------------------------------------------------

TEST_F(DatabaseFileTest, StartsClosedReadWriteSharedWithRandomAccessFlags) {
  TZDRDatabaseFile f;
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(f.Handle(), -1);
  EXPECT_EQ(f.AccessMode(), 1);
  EXPECT_EQ(f.ShareMode(), 1);
  // The Windows flag for random access together with the normal file attribute.
  EXPECT_EQ(f.FlagsAndAttributes(), 0x10000000u | 0x80u);
  EXPECT_EQ(f.FileName(), "");
}

TEST_F(DatabaseFileTest, CreateReplacesAFileAndOpensItExclusivelyForWriting) {
  Put(Path(), "old content that must go");
  TZDRDatabaseFile f;
  f.CreateFile(Path(), u"");
  EXPECT_TRUE(f.IsOpen());
  EXPECT_NE(f.Handle(), -1);
  EXPECT_EQ(f.AccessMode(), 1);
  EXPECT_EQ(f.ShareMode(), 0);
  EXPECT_EQ(f.GetSize(), 0);
  f.WriteBuffer("abcdef", 10469, true, 0, 6);
  f.WriteBuffer("XY", 10469, false, 2, 2);
  // Writing XY at offset 2 turns abcdef into abXYef, and four bytes from offset 1 are bXYe.
  EXPECT_EQ(Read(f, 1, 4), "bXYe");

  TZDRDatabaseFile other;  // exclusive: no second handle
  // Even a shared read-only open is refused, because the creating handle shares nothing.
  RaisedZDRError([&] { Open(other, Path(), ReadOnlyShared); }, 30364);
  f.CloseFile();
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(f.Handle(), -1);
  EXPECT_EQ(Content(Path()), "abXYef");
}

TEST_F(DatabaseFileTest, TheWidePathWinsAndMessagesShowBothNames) {
  // The two escaped bytes are the UTF-8 form of one non-ASCII letter. The r after them is no hex
  // digit, so the escape ends there.
  const AnsiString utf8 = Path("\xC3\xA4rzte.zdb");
  TZDRDatabaseFile f;
  f.CreateFile("", UTF8Decode(utf8));
  f.WriteBuffer("w", 1, true, 0, 1);
  f.CloseFile();
  EXPECT_EQ(Content(utf8), "w");
  EXPECT_EQ(f.DisplayName(), utf8);

  Modes modes = ReadWriteShared;
  // The narrow path names a file that does not exist, so the open can succeed only through the
  // wide one.
  f.OpenFile(Path("missing.zdb"), UTF8Decode(utf8), false, modes.first, modes.second);
  EXPECT_EQ(Read(f, 0, 1), "w");
  // The two names are joined without a separator.
  EXPECT_EQ(f.DisplayName(), Path("missing.zdb") + utf8);
}

TEST_F(DatabaseFileTest, OpenKeepsTheAskedModesAndReportsThem) {
  Put(Path(), "data");
  for (Modes asked : {ReadWriteShared, ReadWriteExclusive, ReadOnlyShared}) {
    TZDRDatabaseFile f;
    // Equal modes mean that the open did not fall back to read-only.
    EXPECT_EQ(Open(f, Path(), asked), asked);
    EXPECT_EQ(f.AccessMode(), asked.first);
    EXPECT_EQ(f.ShareMode(), asked.second);
    EXPECT_EQ(Read(f, 0, 4), "data");
  }
}

TEST_F(DatabaseFileTest, AReadOnlyFileOpensReadOnlyAndReportsAccessModeZero) {
  const AnsiString path = Path("readonly.zdb");
  Put(path, "frozen");
  // Has to come after Put, which needs to write the file.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  TZDRDatabaseFile f;
  const Modes used = Open(f, path, ReadWriteShared);
  // The open for writing is denied and repeated read-only. The share mode stays as asked.
  EXPECT_EQ(used, ReadOnlyShared);
  EXPECT_EQ(f.AccessMode(), 0);
  EXPECT_EQ(Read(f, 0, 6), "frozen");
  const AnsiString msg = RaisedZDRError([&] { f.WriteBuffer("x", 10469, true, 0, 1); }, 10469);
  EXPECT_NE(msg.find("Cannot Write to file: '" + path + "' Position = 0, Count = 1"), AnsiString::npos) << msg;
  EXPECT_NE(msg.find("ErrorCode:5. ErrorMessage: Access is denied"), AnsiString::npos) << msg;
  // Flushing needs write access too, so it fails on this handle.
  RaisedZDRError([&] { f.FlushFileBuffers(); }, 30379);
  EXPECT_EQ(Content(path), "frozen");
}

TEST_F(DatabaseFileTest, OpenAndCreateErrorsLeaveTheFileClosed) {
  Put(Path(), "held");
  TZDRDatabaseFile holder;
  // Stays open through the whole test and causes the sharing error, code 32, in the cases that use
  // the same path.
  Open(holder, Path(), ReadWriteExclusive);

  // The text is the expected beginning of the message, with %s standing for the file's display
  // name.
  struct Case {
    const char* what;
    std::function<void(TZDRDatabaseFile&)> action;
    Integer code;
    const char* text;
  } cases[] = {
      {"missing file", [&](TZDRDatabaseFile& f) { Open(f, Path("none.zdb"), ReadWriteShared); }, 11351,
       "Error - database file '%s' does not exists - Native error: 11351"},
      {"missing file, existence not checked",
       [&](TZDRDatabaseFile& f) {
         // Real variables, since the modes are passed by reference. The true above them skips the
         // existence test, so the system's own error 2 arrives under 30364 instead of 11351.
         Byte a = 1, s = 1;
         f.OpenFile(Path("none.zdb"), u"", true, a, s);
       },
       30364, "Cannot open file:'%s' Error code: 2. ErrorMessage: The system cannot find the file specified"},
      {"file held exclusively, read-only retry too", [&](TZDRDatabaseFile& f) { Open(f, Path(), ReadWriteShared); },
       30364, "Cannot open file:'%s' Error code: 32. ErrorMessage: "},
      {"unknown access mode", [&](TZDRDatabaseFile& f) { Open(f, Path(), {2, 1}); }, 30366,
       "Unknown Access mode: '2' - Native error: 30366"},
      {"unknown share mode", [&](TZDRDatabaseFile& f) { Open(f, Path(), {1, 7}); }, 30367,
       "Unknown Share mode: '7' - Native error: 30367"},
      {"blank names", [&](TZDRDatabaseFile& f) { f.CreateFile("", u""); }, 30374,
       "Cannot create file with blank FileName - Native error: 30374"},
      {"create in a missing folder", [&](TZDRDatabaseFile& f) { f.CreateFile(Path("no/such.zdb"), u""); }, 30361,
       "Cannot create file: '%s' Error code: 3. ErrorMessage: "},
      {"create over a file held by another handle", [&](TZDRDatabaseFile& f) { f.CreateFile(Path(), u""); }, 30361,
       "Cannot create file: '%s' Error code: 32. ErrorMessage: "},
  };
  for (const Case& c : cases) {
    TZDRDatabaseFile f;
    const AnsiString msg = RaisedZDRError([&] { c.action(f); }, c.code);
    AnsiString expected = c.text;
    // The name is asked after the failure: a failed open or create still remembers which file it
    // was about.
    if (auto at = expected.find("%s"); at != AnsiString::npos) expected.replace(at, 2, f.DisplayName());
    // Compares the beginning only, as some texts stop before the system's wording.
    EXPECT_EQ(msg.substr(0, expected.size()), expected) << c.what;
    EXPECT_FALSE(f.IsOpen()) << c.what;
    EXPECT_EQ(f.Handle(), -1) << c.what;
  }
  // The refused create must not have emptied the file before it failed.
  EXPECT_EQ(Read(holder, 0, 4), "held");
}

TEST_F(DatabaseFileTest, OperationsNeedTheRightStateAndNameThemselves) {
  Put(Path(), "0123456789");
  // Still closed while the first list runs, and opened only before the second.
  TZDRDatabaseFile f;
  char buffer[4] = {};
  const std::pair<const char*, std::function<void()>> needOpen[] = {
      {"CloseFile", [&] { f.CloseFile(); }},
      {"Seek", [&] { f.Seek(10466, 0); }},
      {"SetPosition", [&] { f.SetPosition(0); }},
      {"GetPosition", [&] { f.GetPosition(); }},
      {"SetSize", [&] { f.SetSize(0); }},
      {"GetSize", [&] { f.GetSize(); }},
      {"ReadBuffer", [&] { f.ReadBuffer(buffer, 10466, true, 0, 1); }},
      {"WriteBuffer", [&] { f.WriteBuffer(buffer, 10469, true, 0, 1); }},
      {"FlushFileBuffers", [&] { f.FlushFileBuffers(); }},
      {"LockByte", [&] { f.LockByte(1, 0); }},
      {"UnlockByte", [&] { f.UnlockByte(1, 0); }},
      {"IsByteLocked", [&] { f.IsByteLocked(0); }},
      {"IsRegionLocked", [&] { f.IsRegionLocked(1, 0); }},
      {"IsHeaderAt", [&] { f.IsHeaderAt(0); }},
      {"FindSignature", [&] { f.FindSignature(ZDRDatabaseSignature, 0); }},
  };
  // The arguments are otherwise acceptable, so the closed state alone causes the error, and the
  // message must carry the name of the method that was called.
  for (const auto& [name, action] : needOpen)
    EXPECT_EQ(RaisedZDRError(action, 30376),
              "Cannot perform this operation (" + AnsiString(name) + ") on a closed file - Native error: 30376");

  Open(f, Path(), ReadWriteShared);
  const std::pair<const char*, std::function<void()>> needClosed[] = {
      {"CreateFile", [&] { f.CreateFile(Path("new.zdb"), u""); }},
      {"OpenFile", [&] { Open(f, Path(), ReadWriteShared); }},
      {"DeleteFile", [&] { f.DeleteFile(); }},
  };
  for (const auto& [name, action] : needClosed)
    EXPECT_EQ(RaisedZDRError(action, 30377),
              "Cannot perform this operation (" + AnsiString(name) + ") on a opened file - Native error: 30377");
  EXPECT_TRUE(f.IsOpen());
  EXPECT_EQ(Read(f, 0, 10), "0123456789");
  // The state is tested before anything is created on disk.
  EXPECT_FALSE(std::filesystem::exists(Path("new.zdb")));
}

TEST_F(DatabaseFileTest, DeleteRemovesTheNamedFileOnlyWhenNobodyHasItOpen) {
  Put(Path(), "x");
  TZDRDatabaseFile f;
  Open(f, Path(), ReadWriteShared);
  // Closing keeps the file name, which is how DeleteFile knows what to remove.
  f.CloseFile();
  TZDRDatabaseFile other;
  Open(other, Path(), ReadOnlyShared);
  // Error 32 is a sharing violation: the other handle is still open, although it only reads.
  const AnsiString msg = RaisedZDRError([&] { f.DeleteFile(); }, 30362);
  EXPECT_EQ(msg.rfind("Cannot delete file: '" + Path() + "' Error code: 32.", 0), 0u) << msg;
  other.CloseFile();
  f.DeleteFile();
  EXPECT_FALSE(std::filesystem::exists(Path()));
  RaisedZDRError([&] { f.DeleteFile(); }, 30362);  // already gone
}

TEST_F(DatabaseFileTest, TheDestructorClosesAnOpenFile) {
  Put(Path(), "x");
  {
    TZDRDatabaseFile f;
    Open(f, Path(), ReadWriteExclusive);
  }
  TZDRDatabaseFile again;
  // An exclusive open would fail if the first handle were still there.
  EXPECT_EQ(Open(again, Path(), ReadWriteExclusive), ReadWriteExclusive);
}

// ---- position, size and transfers ----------------------------------------------

TEST_F(DatabaseFileTest, PositionsFollowSeeksAndTransfers) {
  TZDRDatabaseFile f;
  f.CreateFile(Path(), u"");
  // A position beyond the end of an empty file is allowed and does not make the file grow.
  f.SetPosition(1234);
  EXPECT_EQ(f.GetPosition(), 1234);
  f.WriteBuffer("abcd", 10469, true, 10, 4);
  // The transfer uses its own position, not the 1234 set before, and ends at 10 + 4 = 14, which is
  // also the file size now.
  EXPECT_EQ(f.GetPosition(), 14);
  Read(f, 11, 2);
  // Reading two bytes from 11 leaves the position at 13, the value that the error text below
  // reports.
  EXPECT_EQ(f.GetPosition(), 13);

  EXPECT_EQ(RaisedZDRError([&] { f.SetPosition(-5); }, 30372),
            "Cannot Set File Position to -5. FileName='" + Path() +
                "'. FilePosition = 13, FileSize = 14 - Native error: 30372");
  // Seek raises whatever number its caller hands in.
  RaisedZDRError([&] { f.Seek(12345, -1); }, 12345);
  // Neither failed seek may move the position.
  EXPECT_EQ(f.GetPosition(), 13);
}

TEST_F(DatabaseFileTest, SetSizeGrowsWithZerosAndCuts) {
  TZDRDatabaseFile f;
  f.CreateFile(Path(), u"");
  f.WriteBuffer("abcdef", 1, true, 0, 6);
  f.SetSize(9);
  EXPECT_EQ(f.GetSize(), 9);
  // The explicit length keeps the three zero bytes, at which a plain literal would stop.
  EXPECT_EQ(Read(f, 0, 9), std::string("abcdef\0\0\0", 9));
  f.SetSize(2);
  EXPECT_EQ(Read(f, 0, 2), "ab");
  f.SetSize(0);
  EXPECT_EQ(f.GetSize(), 0);
  // 131 is the Windows error for moving a file pointer before the start of the file.
  EXPECT_EQ(RaisedZDRError([&] { f.SetSize(-1); }, 30370).rfind("Cannot Truncate File '" + Path() +
                                                                   "' to -1 bytes. ErrorCode:131.", 0),
            0u);
}

TEST_F(DatabaseFileTest, ReadingUpToTheEndWorksAndOneByteMoreRaises11673) {
  Put(Path(), "0123456789");
  TZDRDatabaseFile f;
  Open(f, Path(), ReadOnlyShared);
  EXPECT_EQ(Read(f, 0, 10), "0123456789");
  EXPECT_EQ(Read(f, 7, 3), "789");
  EXPECT_EQ(Read(f, 10, 0), "");
  // Each pair reaches past the end of ten bytes: 9 + 2 is 11, and 11 fails even with a count of 0,
  // while 10 with 0 above is fine. In the last pair position plus count exceeds the largest Int64,
  // so a test on a wrapped sum would let it through.
  struct Case {
    Int64 position;
    Integer count;
  } past[] = {{0, 11}, {10, 1}, {9, 2}, {11, 0}, {Int64(1) << 62, 1}, {0x7FFFFFFFFFFFFFF0, 0x7FFFFFFF}};
  for (const Case& c : past) {
    // The huge count gets an empty buffer, because the range test has to raise before a byte is
    // stored.
    std::string buffer(c.count < 64 ? 64 : 0, '\0');
    const AnsiString msg = RaisedZDRError(
        [&] { f.ReadBuffer(buffer.data(), 10466, true, c.position, c.count); }, 11673);
    EXPECT_EQ(msg, "Disk file read error - cannot read beyond EOF. Position = " + std::to_string(c.position) +
                       ", Count = " + std::to_string(c.count) + ", File size = 10 - Native error: 11673");
  }
  char b = 0;
  // A negative position or count raises the caller's number, not the one for reading past the end.
  RaisedZDRError([&] { f.ReadBuffer(&b, 10466, true, -1, 1); }, 10466);
  RaisedZDRError([&] { f.ReadBuffer(&b, 10466, true, 0, -1); }, 10466);
}

TEST_F(DatabaseFileTest, TransfersReachPositionsBeyondFourGigabytes) {
  // Cut to 32 bits this would be 17, so a lost high half would show in the size and in the data.
  const Int64 far = (Int64(1) << 32) + 17;
  TZDRDatabaseFile f;
  f.CreateFile(Path(), u"");
  f.WriteBuffer("far", 10469, true, far, 3);
  EXPECT_EQ(f.GetSize(), far + 3);
  // The byte before the text lies in the gap that was never written and reads as zero.
  EXPECT_EQ(Read(f, far - 1, 4), std::string("\0far", 4));
  EXPECT_EQ(f.GetPosition(), far + 3);
}

TEST_F(DatabaseFileTest, AReadThatDeliversLessThanTheFileSizePromisesIsAnError) {
  // sysfs files report a size of 4096 and hold far fewer bytes: a stand-in for
  // a file that another process cut between the size test and the read.
  const char* path = "/sys/kernel/mm/transparent_hugepage/enabled";
  TZDRDatabaseFile f;
  Modes modes = ReadOnlyShared;
  try {
    f.OpenFile(path, u"", false, modes.first, modes.second);
  } catch (const EZDRException&) {
    // Where the path cannot be opened there is nothing to test, so the test is skipped, not
    // failed.
    GTEST_SKIP() << "no sysfs file to read here";
  }
  const Int64 size = f.GetSize();
  if (size < 200) {
    GTEST_SKIP() << "the sysfs file reports its true size";
  }
  std::vector<char> buffer(size);
  // The count equals the reported size, so it passes the test against the end, and only the read
  // itself comes up short.
  const AnsiString msg = RaisedZDRError(
      [&] { f.ReadBuffer(buffer.data(), 10466, true, 0, static_cast<Integer>(size)); }, 10466);
  EXPECT_NE(msg.find("Position = 0, Count = " + std::to_string(size)), AnsiString::npos) << msg;
  // 38 is the Windows error for reaching the end of the file.
  EXPECT_NE(msg.find("ErrorCode:38."), AnsiString::npos) << msg;
}

TEST_F(DatabaseFileTest, LockedTransfersOfManyThreadsLandWhereAsked) {
  constexpr int Threads = 4, Records = 200, RecordSize = 16;
  TZDRDatabaseFile f;
  f.CreateFile(Path(), u"");
  // 4 * 200 * 16 = 12800 bytes, so the file has its full size before the threads start.
  f.SetSize(Int64(Threads) * Records * RecordSize);
  auto record = [](int t, int r) {
    std::string s(RecordSize, static_cast<char>('a' + t));
    // The numbers run from 1000 to 1199, always four digits, so the record keeps its 16 bytes. The
    // rest is the thread's letter.
    s.replace(0, 4, std::to_string(1000 + r));
    return s;
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < Threads; ++t)
    threads.emplace_back([&, t] {
      for (int r = 0; r < Records; ++r) {
        // Records of the threads alternate: record 1 of thread 2 starts at (1 * 4 + 2) * 16 = 96.
        // A seek mixed up with another thread's transfer would land in a neighbour's record.
        const Int64 at = (Int64(r) * Threads + t) * RecordSize;
        const std::string s = record(t, r);
        f.WriteBuffer(s.data(), 10469, true, at, RecordSize);
        std::string back(RecordSize, '\0');
        f.ReadBuffer(back.data(), 10466, true, at, RecordSize);
        if (back != s) {
          ADD_FAILURE() << "thread " << t << " record " << r;
        }
      }
    });
  for (auto& t : threads) t.join();
  // Reading everything again after the join also finds records that another thread overwrote after
  // their own check.
  for (int r = 0; r < Records; ++r)
    for (int t = 0; t < Threads; ++t)
      ASSERT_EQ(Read(f, (Int64(r) * Threads + t) * RecordSize, RecordSize), record(t, r));
}

// ---- byte-range locks ----------------------------------------------------------

TEST_F(DatabaseFileTest, ByteLocksExcludeOtherHandlesAndTheSameHandle) {
  Put(Path(), std::string(100, 'x'));
  TZDRDatabaseFile a, b;
  Open(a, Path(), ReadWriteShared);
  Open(b, Path(), ReadWriteShared);

  EXPECT_FALSE(a.IsByteLocked(10));
  ASSERT_TRUE(a.LockByte(1, 10));
  EXPECT_FALSE(a.LockByte(1, 10));  // a lock belongs to the handle, not to the process
  EXPECT_FALSE(b.LockByte(1, 10));
  EXPECT_TRUE(a.IsByteLocked(10));
  EXPECT_TRUE(b.IsByteLocked(10));
  EXPECT_FALSE(b.IsByteLocked(11));
  EXPECT_TRUE(b.LockByte(1, 11));
  // The arguments are count, then position. Bytes that do not exist in the file can be locked as
  // well.
  EXPECT_TRUE(a.LockByte(1, 11 + (Int64(1) << 40)));  // far beyond the end is fine

  ASSERT_TRUE(a.LockByte(10, 20));  // bytes 20..29
  // Bytes 16 to 20 share just byte 20 with the lock. The next lines try its last byte, 29, and
  // then the ranges 30 to 34 and 12 to 19, which touch it on neither side.
  EXPECT_TRUE(b.IsRegionLocked(5, 16));
  EXPECT_TRUE(b.IsRegionLocked(1, 29));
  EXPECT_FALSE(b.IsRegionLocked(5, 30));
  EXPECT_FALSE(b.IsRegionLocked(8, 12));
  EXPECT_FALSE(b.UnlockByte(10, 20));  // not b's lock
  EXPECT_FALSE(a.UnlockByte(5, 20));   // not the range that was locked
  EXPECT_TRUE(a.UnlockByte(10, 20));
  EXPECT_FALSE(b.IsRegionLocked(10, 20));

  EXPECT_TRUE(a.UnlockByte(1, 10));
  // Each lock can be released once; the second try finds none.
  EXPECT_FALSE(a.UnlockByte(1, 10));
  EXPECT_TRUE(b.LockByte(1, 10));
  EXPECT_FALSE(a.LockByte(0, 50));
  EXPECT_FALSE(a.LockByte(-1, 50));
  // An empty region holds no locked byte, although b has byte 10 locked.
  EXPECT_FALSE(a.IsRegionLocked(0, 10));
}

TEST_F(DatabaseFileTest, OnAnExclusiveFileEveryLockCallSucceeds) {
  Put(Path(), "x");
  TZDRDatabaseFile f;
  Open(f, Path(), ReadWriteExclusive);
  // No other handle can exist, so no lock is really taken: the same byte locks twice, never shows
  // as locked, and unlocking a range that was never locked succeeds as well.
  EXPECT_TRUE(f.LockByte(1, 5));
  EXPECT_TRUE(f.LockByte(1, 5));
  EXPECT_FALSE(f.IsByteLocked(5));
  EXPECT_FALSE(f.IsRegionLocked(10, 0));
  EXPECT_TRUE(f.UnlockByte(1, 5));
  EXPECT_TRUE(f.UnlockByte(3, 99));
}

TEST_F(DatabaseFileTest, AnotherProcessHoldsItsLocksUntilItIsKilled) {
  Put(Path(), std::string(10, 'x'));
  const AnsiString path = Path();
  // The child opens the file for itself, so its locks belong to another process, and it reports
  // the outcome as one letter.
  TChildProcess child([&](TChildProcess& parent) {
    TZDRDatabaseFile f;
    Byte access = 1, share = 1;
    try {
      f.OpenFile(path, u"", false, access, share);
    } catch (...) {
      parent.Send('e');
      return 1;
    }
    parent.Send(f.LockByte(1, 7) && f.LockByte(2, 300) ? 'L' : 'n');
    parent.Receive();  // holds the locks until it is killed
    return 0;
  });
  // Waits until both locks are held; without this the checks below could run too early.
  ASSERT_EQ(child.Receive(), 'L');

  TZDRDatabaseFile f;
  Open(f, Path(), ReadWriteShared);
  EXPECT_TRUE(f.IsByteLocked(7));
  // Bytes 295 to 304 include the child's lock on 300 and 301.
  EXPECT_TRUE(f.IsRegionLocked(10, 295));
  EXPECT_FALSE(f.LockByte(1, 7));
  EXPECT_TRUE(f.LockByte(1, 8));
  // The child gets no chance to unlock or close, so it is the system that must release its locks.
  child.Kill();
  EXPECT_FALSE(f.IsByteLocked(7));
  EXPECT_FALSE(f.IsRegionLocked(10, 295));
  EXPECT_TRUE(f.LockByte(1, 7));
}

// ---- the database header and the signature scan ---------------------------------

TEST_F(DatabaseFileTest, AHeaderNeedsTheSignatureAVersionInRangeAndOneMoreByte) {
  // The version must be at least 5.0 and below a limit that lies between 5.999999 and 5.9999995.
  // NaN fails every ordered comparison, so the range test has to turn it down too.
  struct Case {
    std::string content;
    bool isHeader;
  } cases[] = {
      {Header(5.5), false},  // exactly 298 bytes: a header alone is no database
      {Header(5.5) + "p", true},
      {Header(5.0) + "p", true},
      {Header(5.999999) + "p", true},
      {Header(5.9999995) + "p", false},
      {Header(4.99) + "p", false},
      {Header(6.0) + "p", false},
      {Header(std::nan("")) + "p", false},
      {Header(5.5, "ZDR4") + "p", false},
      {Header(5.5, "zDR5") + "p", false},
      {"short", false},
  };
  for (const Case& c : cases) {
    Put(Path(), c.content);
    TZDRDatabaseFile f;
    Open(f, Path(), ReadOnlyShared);
    EXPECT_EQ(f.IsHeaderAt(0), c.isHeader) << c.content.size() << " bytes";
    // For the database signature the scan applies the same header test, so both answers must
    // agree.
    EXPECT_EQ(f.FindSignature(ZDRDatabaseSignature, 0), c.isHeader ? 0 : -1) << c.content.size() << " bytes";
  }
  // Two bytes in front move the header to offset 2, and its neighbours must not match.
  Put(Path(), "ab" + Header(5.5) + "p");
  TZDRDatabaseFile f;
  Open(f, Path(), ReadOnlyShared);
  EXPECT_FALSE(f.IsHeaderAt(0));
  EXPECT_FALSE(f.IsHeaderAt(1));
  EXPECT_TRUE(f.IsHeaderAt(2));
  EXPECT_FALSE(f.IsHeaderAt(3));
}

TEST_F(DatabaseFileTest, FindsADatabaseAppendedAfterAnyAmountOfForeignContent) {
  // The scan reads 4096 bytes at a time and the chunks overlap by three bytes,
  // so the boundaries of the first chunks lie at 4096 and 4093 + 4096.
  const Int64 prefixes[] = {0, 1, 100, 4092, 4093, 4094, 4095, 4096, 4097, 8185, 8186, 8187, 8188, 8189, 20000};
  for (Int64 prefix : prefixes) {
    // The zeros after the header supply the further byte that it needs.
    Put(Path(), std::string(prefix, 'Z') + Header(5.5) + std::string(50, '\0'));
    TZDRDatabaseFile f;
    Open(f, Path(), ReadOnlyShared);
    // With prefix 4094 the signature covers bytes 4094 to 4097 and is cut by the first chunk. The
    // second chunk starts at 4093 and holds it whole.
    EXPECT_EQ(f.FindSignature(ZDRDatabaseSignature, 0), prefix);
    // The answer counts from the starting offset, not from the start of the file.
    EXPECT_EQ(f.FindSignature(ZDRDatabaseSignature, prefix), 0);
    if (prefix >= 40) {
      EXPECT_EQ(f.FindSignature(ZDRDatabaseSignature, 40), prefix - 40);
    }
    // Starting one byte later misses the first letter of the signature, and no second database
    // follows.
    EXPECT_EQ(f.FindSignature(ZDRDatabaseSignature, prefix + 1), -1);
  }
}

TEST_F(DatabaseFileTest, AStraySignatureWithABadVersionIsPassedOver) {
  // Signature and version take 12 bytes, and the four letters bring the stray piece to 16.
  const std::string stray = Header(7.25).substr(0, 12) + "junk";
  Put(Path(), "exe" + stray + std::string(4090, '.') + stray + Header(5.5) + "pages");
  TZDRDatabaseFile f;
  Open(f, Path(), ReadOnlyShared);
  // Strays lie at 3 and at 3 + 16 + 4090 = 4109, in different chunks. The real header follows at
  // 4125, so the scan must go on after a mismatch in either chunk.
  EXPECT_EQ(f.FindSignature(ZDRDatabaseSignature, 0), Int64(3 + 16 + 4090 + 16));

  // 419 bytes leave room for a whole header behind offset 3, so it is the version that rules this
  // one out, not the length.
  Put(Path(), "exe" + stray + std::string(400, '.'));
  TZDRDatabaseFile g;
  Open(g, Path(), ReadOnlyShared);
  EXPECT_EQ(g.FindSignature(ZDRDatabaseSignature, 0), -1);
}

TEST_F(DatabaseFileTest, OtherSignaturesAreFoundAtTheirFirstPlaceAnywhere) {
  std::string content(10000, '-');
  content.replace(4094, 4, "ABCD");  // across the first chunk boundary
  content.replace(6000, 4, "ABCD");
  content.replace(9996, 4, "WXYZ");  // the very last bytes
  Put(Path(), content);
  TZDRDatabaseFile f;
  Open(f, Path(), ReadOnlyShared);
  // Other signatures are matched by their bytes alone, with no version or header behind them.
  EXPECT_EQ(f.FindSignature("ABCD", 0), 4094);
  // Starting inside the first match skips it; the next one is 1905 bytes further on.
  EXPECT_EQ(f.FindSignature("ABCD", 4095), 6000 - 4095);
  EXPECT_EQ(f.FindSignature("ABCD", 6001), -1);
  // A match may end exactly at the end of the file, while a database header needs one more byte.
  EXPECT_EQ(f.FindSignature("WXYZ", 0), 9996);
  EXPECT_EQ(f.FindSignature("WXYZ", 9997), -1);
  // A start beyond the 10000 bytes answers -1 without a read error; only a negative start raises.
  EXPECT_EQ(f.FindSignature("ABCD", 20000), -1);
  RaisedZDRError([&] { f.FindSignature("ABCD", -1); }, 11293);
}

}  // namespace
