// Creating, finding, deleting and renaming the database behind a component:
// database files, named memory databases and the temporary database, and
// the refusal to delete or rename a file that another session has open.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "ComponentsTestSupport.h"
#include "engine/components/Database.h"
#include "engine/storage/page/Caches.h"
#include "engine/storage/table/DatabaseData.h"
#include "platform/rtl/Strings.h"
#include "platform/win/Files.h"
#include "platform/win/Process.h"

namespace {

using DatabaseFileTest = ComponentsTest;
namespace fs = std::filesystem;

TEST_F(DatabaseFileTest, ADatabaseFileIsCreatedFoundRenamedAndDeleted) {
  auto db = NewDatabase("FileLife");
  EXPECT_FALSE(db->Exists());
  db->Options().SetPageSize(2048);
  db->CreateDatabase();
  EXPECT_FALSE(db->Connected());
  EXPECT_TRUE(fs::exists(Path()));
  EXPECT_TRUE(db->Exists());
  // The engine refuses a second creation over an open database.
  db->Open();
  EXPECT_TRUE(db->Exists());
  auto again = NewDatabase("FileLifeAgain");
  RaisedZDRError([&] { again->CreateDatabase(); }, 20092);
  db->Disconnect();

  db->RenameDatabaseFile(Path("moved.vxm"), u"");
  EXPECT_FALSE(fs::exists(Path()));
  EXPECT_TRUE(fs::exists(Path("moved.vxm")));
  EXPECT_EQ(db->DatabaseFileName(), Path("moved.vxm"));
  db->Open();
  EXPECT_EQ(db->Options().PageSize(), 2048u);
  db->Disconnect();
  // The same name again: nothing to do.
  db->RenameDatabaseFile(Path("moved.vxm"), u"");
  EXPECT_TRUE(fs::exists(Path("moved.vxm")));

  db->DeleteDatabase();
  EXPECT_FALSE(fs::exists(Path("moved.vxm")));
  EXPECT_FALSE(db->Exists());
  // A missing file is deleted without complaint.
  db->DeleteDatabase();
}

TEST_F(DatabaseFileTest, WideFileNamesAreUsedWhenSet) {
  const WideString name = UTF8Decode(Path("Daten \xC3\xBC.vxm"));
  auto db = NewDatabase("WideFile", "");
  db->SetDatabaseFileNameUnicode(name);
  db->CreateDatabase();
  EXPECT_TRUE(fs::exists(fs::u8path(UTF8Encode(name))));
  EXPECT_TRUE(db->Exists());
  const WideString moved = UTF8Decode(Path("\xC3\xA9t\xC3\xA9.vxm"));
  db->RenameDatabaseFile("", moved);
  EXPECT_EQ(db->DatabaseFileNameUnicode(), moved);
  EXPECT_TRUE(db->DatabaseFileName().empty());
  EXPECT_TRUE(fs::exists(fs::u8path(UTF8Encode(moved))));
  db->Open();
  db->Disconnect();
  // Back to an ANSI name, from a component named by its wide name.
  db->RenameDatabaseFile(Path("plain.vxm"), u"");
  EXPECT_EQ(db->DatabaseFileName(), Path("plain.vxm"));
  EXPECT_TRUE(db->DatabaseFileNameUnicode().empty());
  EXPECT_TRUE(fs::exists(Path("plain.vxm")));
  db->DeleteDatabase();
  EXPECT_FALSE(fs::exists(Path("plain.vxm")));
}

TEST_F(DatabaseFileTest, ARenamedDatabaseFileTakesItsJournalFilesAlong) {
  CreateFile();
  // What a process that died with the database open leaves: a pending-page
  // file (and an empty journal).
  std::ofstream(Path() + ".journal", std::ios::binary);
  std::ofstream(Path() + ".journal-2", std::ios::binary) << "pages";
  auto db = NewDatabase("RenamingJournals");
  db->RenameDatabaseFile(Path("moved.vxm"), u"");
  EXPECT_FALSE(fs::exists(Path() + ".journal-2"));
  EXPECT_FALSE(fs::exists(Path() + ".journal"));
  EXPECT_TRUE(fs::exists(Path("moved.vxm") + ".journal-2"));
  db->Open();
  db->Disconnect();
  db->DeleteDatabase();
  EXPECT_FALSE(fs::exists(Path("moved.vxm") + ".journal-2"));
}

TEST_F(DatabaseFileTest, AFailedRenameRaisesAndChangesNothing) {
  CreateFile();
  CreateFile("taken.vxm");
  auto db = NewDatabase("Renaming");
  const AnsiString message = RaisedZDRError([&] { db->RenameDatabaseFile(Path("taken.vxm"), u""); }, 20191);
  EXPECT_NE(message.find("cannot rename database file '" + Path() + "' to '" + Path("taken.vxm") + "'"),
            std::string::npos)
      << message;
  EXPECT_EQ(db->DatabaseFileName(), Path());
  EXPECT_TRUE(fs::exists(Path()));
  RaisedZDRError([&] { db->RenameDatabaseFile(Path("nofolder/x.vxm"), u""); }, 20191);
  RaisedZDRError([&] { db->RenameDatabaseFile("", u""); }, 20191);
  EXPECT_EQ(db->DatabaseFileName(), Path());
}

TEST_F(DatabaseFileTest, EncryptionInAModeOfWholeBlocksIsRefused) {
  auto db = NewDatabase("Ecb");
  db->CryptoParams().SetCryptoAlgorithm(craBlowfish);
  db->CryptoParams().SetCryptoMode(acmECB);
  RaisedZDRError([&] { db->CreateDatabase(); }, 10721);
  EXPECT_FALSE(fs::exists(Path()));
  EXPECT_FALSE(db->Connected());
  db->CryptoParams().SetCryptoMode(acmCFB);
  db->CreateDatabase();
  EXPECT_TRUE(db->Exists());
}

TEST_F(DatabaseFileTest, NamedMemoryDatabasesAreCreatedAndDeleted) {
  auto db = NewDatabase("ScratchMemory", "");
  db->SetInMemory(true);
  EXPECT_FALSE(db->Exists());
  db->CreateDatabase();
  EXPECT_TRUE(db->Exists());
  EXPECT_NE(FindOpenDatabaseData(true, false, "scratchmemory", u""), nullptr);

  // Not while another engine session uses it.
  TZDRLocalSession user;
  user.InMemory = true;
  user.DatabaseName = "ScratchMemory";
  user.SetConnected(true);
  EXPECT_EQ(RaisedZDRError([&] { db->DeleteDatabase(); }, 11945),
            "Error - database 'ScratchMemory' is used by other sessions, count = 1 - Native error: 11945");
  user.SetConnected(false);
  db->DeleteDatabase();
  EXPECT_FALSE(db->Exists());
  EXPECT_EQ(FindOpenDatabaseData(true, false, "ScratchMemory", u""), nullptr);
  // A missing memory database: nothing to do.
  db->DeleteDatabase();
}

TEST_F(DatabaseFileTest, TheTemporaryDatabaseCannotBeDeleted) {
  TZDRDatabase* temporary = DefaultSession()->OpenDatabase("TEMP_9", false, nullptr, true);
  ASSERT_NE(temporary, nullptr);
  EXPECT_TRUE(temporary->Exists());
  temporary->Disconnect();
  EXPECT_TRUE(temporary->Exists());
  RaisedZDRError([&] { temporary->DeleteDatabase(); }, 12167);
  EXPECT_NE(FindOpenDatabaseData(false, true, "TEMP", u""), nullptr);
  delete temporary;
}

TEST_F(DatabaseFileTest, ADiskDatabaseWithoutFileNameIsNotDeleted) {
  auto db = NewDatabase("Nameless", "");
  RaisedZDRError([&] { db->DeleteDatabase(); }, 20192);
}

TEST_F(DatabaseFileTest, AFileOpenInThisProcessIsNeitherDeletedNorRenamed) {
  CreateFile();
  auto holder = NewDatabase("Holder");
  holder->Open();
  auto db = NewDatabase("Deleter");
  EXPECT_EQ(RaisedZDRError([&] { db->DeleteDatabase(); }, 12166),
            "Error - cannot delete database file '" + Path() +
                "'. It is probably opened by other sessions - Native error: 12166");
  RaisedZDRError([&] { db->RenameDatabaseFile(Path("moved.vxm"), u""); }, 20190);
  EXPECT_TRUE(fs::exists(Path()));
  EXPECT_FALSE(fs::exists(Path("moved.vxm")));
  holder->Disconnect();
  db->DeleteDatabase();
  EXPECT_FALSE(fs::exists(Path()));
}

// Another process's session holds a slot of the file, or has the file open
// exclusively: refused at once, without waiting.
TEST_F(DatabaseFileTest, AFileOpenInAnotherProcessIsNeitherDeletedNorRenamed) {
  CreateFile();
  for (const bool exclusive : {false, true}) {
    StopCacheManagerThread();  // no thread may hold a lock across the fork
    TChildProcess child([&](TChildProcess& self) {
      TZDRDatabase other(nullptr);
      other.SetDatabaseName("OtherProcess");
      other.SetDatabaseFileName(Path());
      other.SetExclusive(exclusive);
      other.Open();
      self.Send('o');
      self.Receive();
      return 0;
    });
    ASSERT_EQ(child.Receive(), 'o');
    auto db = NewDatabase("Deleter");
    const Cardinal start = GetEngineTickCount();
    RaisedZDRError([&] { db->DeleteDatabase(); }, 12166);
    RaisedZDRError([&] { db->RenameDatabaseFile(Path("moved.vxm"), u""); }, 20190);
    EXPECT_LT(TickDifference(GetEngineTickCount(), start), 60000u) << "exclusive = " << exclusive;
    EXPECT_TRUE(fs::exists(Path()));
    child.Send('q');
    EXPECT_EQ(child.Wait(), 0);
  }
  // Once the other process has let go, the file goes.
  auto db = NewDatabase("Deleter");
  db->DeleteDatabase();
  EXPECT_FALSE(fs::exists(Path()));
}

// A file that some handle holds open for a moment is deleted once it is let
// go; a file that cannot be deleted for good is reported at once.
TEST_F(DatabaseFileTest, DeletionWaitsForAFileOpenForAMoment) {
  CreateFile();
  const THandle handle =
      CreateFileA(Path(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  std::thread closer([handle] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    CloseHandle(handle);
  });
  auto db = NewDatabase("Patient");
  db->DeleteDatabase();
  closer.join();
  EXPECT_FALSE(fs::exists(Path()));

  CreateFile();
  fs::permissions(Path(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const Cardinal start = GetEngineTickCount();
  RaisedZDRError([&] { db->DeleteDatabase(); }, 12166);
  EXPECT_LT(TickDifference(GetEngineTickCount(), start), 60000u);
  EXPECT_TRUE(fs::exists(Path()));
}

}  // namespace
