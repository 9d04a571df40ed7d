/*
 * Runs TZDRDiskDatabaseData against real files: creating, connecting and disconnecting sessions,
 * table directory work, passwords, embedding, and closing by the destructor. The fixture fills in
 * a session's settings and creates the database through a short-lived object, and the tests then
 * reach the file through objects of their own. A session has to be prepared before it is used.
 * PageManager serves as the sign of an open file: it is set while a session is connected and null
 * again after the last one leaves.
 */
#include "engine/storage/disk/DatabaseData.h"

#include <gtest/gtest.h>

#include <cstring>

#include "DiskTestSupport.h"
#include "engine/foundations/DataTypes.h"
#include "engine/foundations/EngineLog.h"
#include "engine/foundations/WideStringList.h"
#include "engine/storage/disk/SessionsFile.h"
#include "engine/storage/disk/SystemDirectory.h"
#include "engine/storage/disk/TableDirectory.h"
#include "tests/engine/storage/table/TestSession.h"

namespace {

class DiskDatabaseDataTest : public DiskTest {
protected:
  // Overwrites the listed settings on each call, so one session can be pointed at another file or
  // given another password between two questions. The low lock retry and delay values keep the
  // tests that meet a full database short.
  void Prepare(TZDRBaseSession& S, const AnsiString& P, bool Exclusive = false,
               const TZDRCryptoInfo& Crypto = TZDRCryptoInfo()) {
    S.DatabaseFileName = P;
    S.Exclusive = Exclusive;
    S.MaxSessionCount = 405;
    S.PageSize = 4096;
    S.ExtentPageCount = 8;
    S.RandomSearchRetryCount = 10;
    S.LockRetryCount = 1;
    S.LockDelay = 1;
    S.CryptoInfo = Crypto;
  }
  void Create(const AnsiString& P, Cardinal MaxSessions = 405, const TZDRCryptoInfo& Crypto = TZDRCryptoInfo()) {
    TStorageTestSession S;
    Prepare(S, P, false, Crypto);
    // Has to follow Prepare, which has just set the count to 405.
    S.MaxSessionCount = MaxSessions;
    TZDRDiskDatabaseData D;
    D.CreateDatabase(S);
    // Creating leaves no file open, so a caller can connect another object straight away.
    EXPECT_EQ(D.PageManager, nullptr);
  }
  // A new database holding one table, closed again.
  void CreateWithTable(const AnsiString& P, const WideString& Table) {
    Create(P);
    TZDRDiskDatabaseData D;
    TStorageTestSession S;
    Prepare(S, P);
    D.ConnectSession(S);
    AddTable(D, Table);
    D.DisconnectSession(S);
  }
  // Adds a table the way the table layer does: under the directory lock.
  static TZDRTableListEntry AddTable(TZDRDiskDatabaseData& D, const WideString& Name) {
    EXPECT_TRUE(D.LockTables(true));
    TZDRTableListFile& T = *D.GetTableList();
    // Refreshed under the lock, so the new ID and entry build on the list as the file holds it
    // now. Save must come before the unlock, or another object could lock the directory and miss
    // the table.
    T.Refresh();
    TZDRTableListEntry e;
    e.TableID = T.NewTableID();
    T.AddTable(e, u"", Name);
    T.Save();
    EXPECT_TRUE(D.UnlockTables());
    // Carries the new TableID, which the caller needs for calls that take an entry, such as
    // WriteChangeStamp.
    return e;
  }
};

TEST_F(DiskDatabaseDataTest, SharedSessionsTakeSlotsAndTheLastClosesTheFile) {
  Create(Path());
  TZDRDiskDatabaseData D;
  TStorageTestSession A, B;
  Prepare(A, Path());
  Prepare(B, Path());
  D.ConnectSession(A);
  D.ConnectSession(B);
  // Shared session IDs are slot numbers and start at 0; exclusive ones start at 1.
  EXPECT_EQ(A.SessionID, 0);
  EXPECT_EQ(B.SessionID, 1);
  EXPECT_EQ(A.MaxSessionCount, 405u);
  EXPECT_EQ(D.DatabaseName, Path());
  D.DisconnectSession(A);
  // B is still connected, so A's leaving must not close the file.
  EXPECT_NE(D.PageManager, nullptr);
  TStorageTestSession C;
  Prepare(C, Path());
  D.ConnectSession(C);
  EXPECT_EQ(C.SessionID, 0);  // the freed slot again
  D.DisconnectSession(B);
  D.DisconnectSession(C);
  EXPECT_EQ(D.PageManager, nullptr);
  // A is not prepared again: its settings have to survive the disconnect.
  D.ConnectSession(A);  // reopens
  EXPECT_NE(D.PageManager, nullptr);
  D.DisconnectSession(A);
}

TEST_F(DiskDatabaseDataTest, ExclusiveSessionsTakeTheSmallestFreeId) {
  Create(Path());
  TZDRDiskDatabaseData D;
  TStorageTestSession A, B, C;
  for (auto* s : {&A, &B, &C}) Prepare(*s, Path(), true);
  D.ConnectSession(A);
  D.ConnectSession(B);
  EXPECT_EQ(A.SessionID, 1);
  EXPECT_EQ(B.SessionID, 2);
  D.DisconnectSession(A);
  D.ConnectSession(C);
  // B still holds 2, so the smallest free ID is 1; a plain counter would have given 3.
  EXPECT_EQ(C.SessionID, 1);
  D.DisconnectSession(B);
  D.DisconnectSession(C);
  EXPECT_EQ(D.PageManager, nullptr);
}

TEST_F(DiskDatabaseDataTest, FailedFirstConnectionClosesTheFileAgain) {
  // With room for a single session, one taken slot makes the database full.
  Create(Path(), 1);
  // Another process holds the only slot.
  auto Other = Open(Path());
  TZDRSystemDirectory Directory(Other.get());
  // The session file is located through the system directory, so the directory is loaded before
  // FindEntry is asked.
  Directory.Load();
  TZDRActiveSessionFile Slots(Other.get(), FastLocks());
  Slots.Open(Directory.FindEntry(SystemFileKindActiveSessions));
  EXPECT_EQ(Slots.AllocateSlot(), 0);

  TZDRDiskDatabaseData D;
  TStorageTestSession S;
  Prepare(S, Path());
  RaisedZDRError([&] { D.ConnectSession(S); }, 10842);
  // The failed call had opened the file itself, and with no session left to close it later it must
  // do so on its way out.
  EXPECT_EQ(D.PageManager, nullptr);
  EXPECT_EQ(D.GetSessionCount(), 0);
  // Once the slot is free the same two objects connect, which shows that the failure left no
  // half-made session behind.
  Slots.ReleaseSlot(0);
  D.ConnectSession(S);
  EXPECT_EQ(S.SessionID, 0);
  D.DisconnectSession(S);
}

TEST_F(DiskDatabaseDataTest, FailedLaterConnectionLeavesTheFileOpenForOthers) {
  Create(Path(), 1);
  TZDRDiskDatabaseData D;
  TStorageTestSession A, B;
  Prepare(A, Path());
  Prepare(B, Path());
  D.ConnectSession(A);
  RaisedZDRError([&] { D.ConnectSession(B); }, 10842);
  EXPECT_NE(D.PageManager, nullptr);
  // B was never counted, so A's disconnect is still the last one and closes the file.
  EXPECT_EQ(D.GetSessionCount(), 1);
  D.DisconnectSession(A);
}

TEST_F(DiskDatabaseDataTest, QuestionsAboutAClosedDatabase) {
  TZDRDiskDatabaseData D;
  TStorageTestSession S;
  Prepare(S, Path("missing.zdb"));
  EXPECT_FALSE(D.DatabaseExists(S));
  EXPECT_FALSE(D.IsEncrypted(S));
  EXPECT_FALSE(D.HasPassword(S));
  EXPECT_FALSE(D.CheckPassword(S));  // a file that does not open is no pass

  Create(Path());
  Prepare(S, Path());
  EXPECT_TRUE(D.DatabaseExists(S));
  EXPECT_DOUBLE_EQ(D.GetDatabaseVersion(S), 5.5);
  EXPECT_GT(D.GetTotalPageCount(S), 3);
  EXPECT_FALSE(D.IsEncrypted(S));
  // Without encryption the empty CryptoInfo passes.
  EXPECT_TRUE(D.CheckPassword(S));
  // No session was connected: each question opened the file for itself and closed it again.
  EXPECT_EQ(D.PageManager, nullptr);
  {
    // A new database lists its three system files.
    auto m = Open(Path());
    TZDRSystemDirectory Directory(m.get());
    Directory.Load();
    for (Byte kind : {SystemFileKindActiveSessions, SystemFileKindTableList, SystemFileKindStoredFunctions})
      EXPECT_GE(Directory.FindEntry(kind), 3) << int(kind);
  }
  // The same answers with the file open.
  D.ConnectSession(S);
  EXPECT_TRUE(D.DatabaseExists(S));
  EXPECT_DOUBLE_EQ(D.GetDatabaseVersion(S), 5.5);
  D.DisconnectSession(S);
}

TEST_F(DiskDatabaseDataTest, PasswordsOfAnEncryptedDatabase) {
  Create(Path(), 405, Encrypted());
  TZDRDiskDatabaseData D;
  TStorageTestSession S;
  TZDRCryptoInfo Right;
  Right.Password = "secret";  // algorithm and mode come from the file
  Prepare(S, Path(), false, Right);
  EXPECT_TRUE(D.IsEncrypted(S));
  EXPECT_TRUE(D.HasPassword(S));
  EXPECT_TRUE(D.CheckPassword(S));
  // The password check also fills in the session's CryptoInfo from the file.
  EXPECT_EQ(S.CryptoInfo.CryptoAlgorithm, craRijndael_128);
  EXPECT_EQ(S.CryptoInfo.CryptoMode, acmCBC);
  TZDRCryptoInfo Wrong;
  Wrong.Password = "guess";
  // Prepare replaces the whole CryptoInfo, so nothing filled in by the successful check carries
  // over to this one.
  Prepare(S, Path(), false, Wrong);
  EXPECT_FALSE(D.CheckPassword(S));
  // Connecting with the right key gives the session the file's settings.
  Prepare(S, Path(), false, Encrypted());
  D.ConnectSession(S);
  EXPECT_EQ(D.CryptoInfo.CryptoAlgorithm, craRijndael_128);
  EXPECT_TRUE(D.CheckPassword(S));
  D.DisconnectSession(S);
}

TEST_F(DiskDatabaseDataTest, TableDirectoryOperationsSeeOtherProcesses) {
  Create(Path());
  TZDRDiskDatabaseData A, B;  // two objects on one file behave as two processes
  TStorageTestSession Sa, Sb;
  Prepare(Sa, Path());
  Prepare(Sb, Path());
  A.ConnectSession(Sa);
  B.ConnectSession(Sb);
  // B has now seen the directory without the table, so finding it later proves that B reads the
  // list again.
  EXPECT_FALSE(B.TableExists(Sb, u"Tasks"));
  const TZDRTableListEntry e = AddTable(A, u"Tasks");
  TZDRTableChangeStamp s;
  s.ChangeCount = 42;
  A.WriteChangeStamp(e, s);
  // Table names match whatever their case: TASKS here and tasks below both mean Tasks.
  EXPECT_TRUE(B.TableExists(Sb, u"TASKS"));
  TZDRTableChangeStamp seen;
  B.GetTableChangeStamp(u"tasks", seen);
  EXPECT_EQ(seen.ChangeCount, 42u);
  B.GetTableChangeStamp(u"none", seen);
  // An unknown table resets the stamp to its default; the 42 from the previous call must not
  // remain. Setting a comment on an unknown table raises an error instead.
  EXPECT_EQ(seen, TZDRTableChangeStamp());
  B.SetTableComment(u"Tasks", u"to do");
  WideString comment;
  A.GetTableComment(u"Tasks", comment);
  EXPECT_EQ(comment, u"to do");
  TZDRWideStringList names(0, 1, 100);
  A.GetTableNames(Sa, names);
  EXPECT_EQ(names.Get(0), u"Tasks");
  TZDRTableInfoArray infos;
  B.GetTableInfos(true, infos);
  ASSERT_EQ(infos.size(), 1u);
  EXPECT_EQ(infos[0].Comment, u"to do");
  RaisedZDRError([&] { B.SetTableComment(u"Missing", u"x"); }, 11964);
  A.DisconnectSession(Sa);
  B.DisconnectSession(Sb);
  // A closed database cannot be asked about its tables.
  RaisedZDRError([&] { A.TableExists(Sa, u"Tasks"); }, 10614);
}

TEST_F(DiskDatabaseDataTest, EmbeddedDatabaseOpensBehindItsPrefixAndCanBeRemoved) {
  CreateWithTable(Path(), u"Inside");
  // 5000 is no multiple of the 4096-byte page size, so the embedded database starts off a page
  // boundary.
  const std::string prefix(5000, 'p');
  Put(Path("prefix.bin"), prefix);
  TZDRDiskDatabaseData D;
  TStorageTestSession S;
  Prepare(S, Path());
  D.EmbedIntoFile(S, Path("prefix.bin"), Path("joined.bin"));
  const std::string joined = Content(Path("joined.bin"));
  EXPECT_EQ(joined, prefix + Content(Path()));

  TZDRDiskDatabaseData E;
  TStorageTestSession Se;
  Prepare(Se, Path("joined.bin"));
  E.ConnectSession(Se);
  EXPECT_TRUE(E.TableExists(Se, u"Inside"));
  E.DisconnectSession(Se);
  // Runs after the disconnect, with the file closed, and takes the file from the session's
  // settings. Exactly the prefix must remain.
  E.RemoveFromFile(Se);
  EXPECT_EQ(Content(Path("joined.bin")), prefix);
}

TEST_F(DiskDatabaseDataTest, DestroyedWithTheFileOpenClosesIt) {
  Create(Path());
  TStorageTestSession S;
  Prepare(S, Path());
  std::vector<AnsiString> lines;
  // The handler writes into the local list, so the old one is put back before the test ends.
  auto old = SetEngineLogHandler([&](const AnsiString& m) { lines.push_back(m); });
  {
    TZDRDiskDatabaseData D;
    D.ConnectSession(S);
  }  // no throw out of the destructor, a line in the engine log instead
  SetEngineLogHandler(old);
  EXPECT_EQ(lines.size(), 1u);
  TZDRDiskDatabaseData D;
  D.ConnectSession(S);
  EXPECT_EQ(S.SessionID, 0);  // the slot went with the file
  D.DisconnectSession(S);
}

TEST_F(DiskDatabaseDataTest, VersionFiveZeroFileOpens) {
  CreateWithTable(Path(), u"Old");
  // The old layout: version 5.0 and no area 3 before the lock bytes.
  std::string file = Content(Path());
  const double old = 5.0;
  std::string version(8, '\0');
  // The version is a double in bytes 4 to 11, right after the four signature bytes.
  std::memcpy(version.data(), &old, 8);
  file.replace(4, 8, version);
  // Offset 322 lies 24 bytes past the 298-byte header. Removing eight bytes there moves everything
  // behind them down by eight.
  file.erase(322, 8);
  Put(Path(), file);

  TZDRDiskDatabaseData D;
  TStorageTestSession S;
  Prepare(S, Path());
  EXPECT_DOUBLE_EQ(D.GetDatabaseVersion(S), 5.0);
  D.ConnectSession(S);
  // The missing area is noticed on opening, and the table list must still be found at its shifted
  // place.
  EXPECT_FALSE(D.GetDiskPageManager()->HasStoredFunctionArea());
  EXPECT_TRUE(D.TableExists(S, u"old"));
  D.DisconnectSession(S);
}

TEST_F(DiskDatabaseDataTest, SecondOpenWhileOpenIsRefused) {
  Create(Path());
  TZDRDiskDatabaseData D;
  TStorageTestSession S;
  Prepare(S, Path());
  D.ConnectSession(S);
  // The refusal must leave the open file alone, since the session still disconnects normally
  // afterwards.
  RaisedZDRError([&] { D.OpenDatabaseFile(S); }, 10498);
  D.DisconnectSession(S);
}

}  // namespace
