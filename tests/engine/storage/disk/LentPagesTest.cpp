// Values read in place where the database file keeps them (pages lent from
// windows mapped over the file) instead of through a page of the cache: only
// under the cursor's shared lock, only for a page the cache holds no object
// of, always equal to what the usual read gives, and a file cut under the
// windows by something outside the engine reported as the usual read reports
// a short file, never a crash.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "engine/foundations/ZDRException.h"
#include "engine/storage/page/Caches.h"
#include "platform/win/Process.h"
#include "tests/engine/storage/disk/DiskTableDataTestSupport.h"

namespace disktable_test {
namespace {

class LentPagesTest : public DiskTableDataTest {
protected:
  // Values of sizes that lie on a page with others, fill a page alone, or
  // run over several pages.
  static std::string ValueOf(Integer ID, Integer Version = 0) {
    static const size_t Sizes[] = {1, 37, 300, 1500, 3900, 9000};
    std::string bytes(Sizes[size_t(ID) % 6] + size_t(Version), '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((ID * 31 + Version * 7 + i) % 253);
    return bytes;
  }
  static constexpr Integer Rows = 180;

  void Fill() {
    CreatePeople(*Db, S1);
    TDiskTestCursor& c = OpenCursor(S1);
    S1.Transaction = TZDROwned<TZDRTransaction>(new TZDRTransaction(&S1, Db.get()), [](TZDRTransaction* T) { delete T; });
    for (Integer id = 1; id <= Rows; ++id) InsertRow(c, id, "n" + std::to_string(id), ValueOf(id));
    S1.Transaction->Commit(false);
    S1.Transaction.reset();
    // Opened again: nothing of the table is cached.
    CloseAll();
    Db = std::make_unique<TZDRDiskDatabaseData>();
    Connect(*Db, S1);
  }

  static void Place(TDiskTestCursor& C, const TZDRRecordID& ID) {
    C.CurrentRecordID = ID;
    C.Bof = false;
    C.Eof = false;
    ASSERT_EQ(C.Table().GetRecord(C, grmCurrent), 0);
  }
};

TEST_F(LentPagesTest, ValuesReadInPlaceUnderTheSharedLockComeFromTheFileUnlessTheCacheHoldsTheirPage) {
  Fill();
  TDiskTestCursor& c = OpenCursor(S1);
  const std::map<Integer, TZDRRecordID> rows = RecordIDsByID(c);
  ASSERT_EQ(rows.size(), size_t(Rows));
  std::map<Integer, std::string> expected;
  for (Integer id = 1; id <= Rows; ++id) expected[id] = ValueOf(id);

  // Outside the cursor's lock nothing is lent.
  const Int64 before = Disk().PagesLent();
  Place(c, rows.at(7));
  EXPECT_EQ(ReadBLOBInPlace(c, 2), expected[7]);
  EXPECT_EQ(Disk().PagesLent(), before);

  // Under it every value that lies whole on a page of several items is
  // lent; the others are read as before, all equal.
  auto readAll = [&](const std::map<Integer, TZDRRecordID>& Rows) {
    c.Table().BeginCursorAccess(c, false, 11892);
    for (const auto& [id, rid] : Rows) {
      SCOPED_TRACE(id);
      Place(c, rid);
      EXPECT_EQ(ReadBLOBInPlace(c, 2), expected[id]);
    }
    c.Table().EndCursorAccess(c, false);
  };
  readAll(rows);
  Integer small = 0;
  for (const auto& [id, bytes] : expected) small += bytes.size() <= 1500 ? 1 : 0;
  EXPECT_GE(Disk().PagesLent() - before, small);
  EXPECT_GE(Disk().MappedWindowCount(), 1);
  EXPECT_LE(Disk().MappedWindowCount(), TZDRFileWindows::WindowCount);

  // A page the cache holds (read the usual way first) is read from there.
  Place(c, rows.at(8));
  EXPECT_EQ(ReadBLOB(c, 2), expected[8]);
  c.Table().BeginCursorAccess(c, false, 11892);
  const Int64 cached = Disk().PagesLent();
  Place(c, rows.at(8));
  EXPECT_EQ(ReadBLOBInPlace(c, 2), expected[8]);
  EXPECT_EQ(Disk().PagesLent(), cached);
  c.Table().EndCursorAccess(c, false);

  // Changes of another process and of this session, committed, are what
  // the next reads under the lock see, whether the page is cached (a stale
  // version there is read again) or not.
  Other = std::make_unique<TZDRDiskDatabaseData>();
  Connect(*Other, S2);
  TDiskTestCursor& theirs = OpenCursor(S2, u"PEOPLE", false, Other.get());
  for (Integer id : {8, 9, 10, 11}) {
    Place(theirs, RecordIDsByID(theirs).at(id));
    PutBLOB(theirs, 2, ValueOf(id, 5));
    ASSERT_TRUE(theirs.Table().UpdateRecord(theirs));
    expected[id] = ValueOf(id, 5);
  }
  for (Integer id : {12, 13}) {
    Place(c, rows.at(id));
    PutBLOB(c, 2, ValueOf(id, 3));
    ASSERT_TRUE(c.Table().UpdateRecord(c));
    expected[id] = ValueOf(id, 3);
  }
  readAll(RecordIDsByID(c));
}

// An enciphered file's pages must be deciphered: nothing is lent, every
// value is read the usual way.
TEST_F(LentPagesTest, AnEncipheredFileLendsNothing) {
  CloseAll();
  std::filesystem::remove(Path().c_str());
  {
    TStorageTestSession s;
    Prepare(s);
    s.CryptoInfo = Encrypted();
    TZDRDiskDatabaseData d;
    d.CreateDatabase(s);
  }
  S1.CryptoInfo = Encrypted();
  Db = std::make_unique<TZDRDiskDatabaseData>();
  Connect(*Db, S1);
  Fill();
  ASSERT_TRUE(Disk().IsEncrypted());
  TDiskTestCursor& c = OpenCursor(S1);
  const std::map<Integer, TZDRRecordID> rows = RecordIDsByID(c);
  ASSERT_EQ(rows.size(), size_t(Rows));
  c.Table().BeginCursorAccess(c, false, 11892);
  for (const auto& [id, rid] : rows) {
    SCOPED_TRACE(id);
    Place(c, rid);
    EXPECT_EQ(ReadBLOBInPlace(c, 2), ValueOf(id));
  }
  c.Table().EndCursorAccess(c, false);
  EXPECT_EQ(Disk().PagesLent(), 0);
  EXPECT_EQ(Disk().MappedWindowCount(), 0);
}

// The file cut by another program (outside every lock of the engine) while
// a reader reads in place: the reader meets the short file as the usual read
// reports it (an engine error), in a process that goes on.
TEST_F(LentPagesTest, AFileCutUnderReadsInPlaceIsReportedAsAShortFile) {
  Fill();
  CloseAll();
  StopCacheManagerThread();
  const AnsiString path = Path();
  const Int64 size = static_cast<Int64>(std::filesystem::file_size(path.c_str()));
  TChildProcess reader([&](TChildProcess& self) {
    TDiskConnection connection(path);
    TDiskTestCursor c(connection.S, u"PEOPLE");
    c.Open(connection.Db);
    std::map<Integer, TZDRRecordID> rows;
    c.IndexID = -1;
    c.Bof = true;
    c.Eof = false;
    for (Byte s = c.Table().GetRecord(c, grmNext); s == 0; s = c.Table().GetRecord(c, grmNext))
      rows[GetInt(c, 0)] = c.CurrentRecordID;
    c.Table().BeginCursorAccess(c, false, 11892);
    char answer = 'o';
    Integer read = 0;
    try {
      for (const auto& [id, rid] : rows) {
        c.CurrentRecordID = rid;
        c.Bof = false;
        c.Eof = false;
        if (c.Table().GetRecord(c, grmCurrent) != 0) return 3;
        // Half the values read, the file is cut under the windows.
        if (read == Rows / 2) {
          self.Send('h');
          if (self.Receive() != 'c') return 4;
        }
        if (ReadBLOBInPlace(c, 2) != ValueOf(id)) {
          answer = 'w';
          break;
        }
        ++read;
      }
    } catch (const EZDRException& e) {
      answer = e.NativeError == 10466 || e.NativeError == 11673 ? 'e' : 'x';
      if (answer == 'x') std::fprintf(stderr, "reader: %s\n", e.what());
    }
    self.Send(connection.Db.GetDiskPageManager()->PagesLent() > 0 ? answer : 'n');
    return 0;
  });
  ASSERT_EQ(reader.Receive(), 'h');
  // Past the header and the first pages, well before the values' end.
  std::filesystem::resize_file(path.c_str(), static_cast<std::uintmax_t>(size / 8));
  ASSERT_TRUE(reader.Send('c'));
  EXPECT_EQ(reader.Receive(), 'e') << "o: every value read; w: a wrong value; x: another error; n: nothing lent";
  EXPECT_EQ(reader.Wait(), 0);
}

}  // namespace
}  // namespace disktable_test
