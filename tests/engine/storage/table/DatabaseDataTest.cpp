/*
 * These tests drive TZDRDatabaseData and the shared list of open databases. A small subclass sets
 * the name and the kind flags and then registers itself, so each test works on live entries that
 * leave the list when their objects are destroyed. The DatabaseData tests cover session and object
 * ids, the base class's answers and the owned tables; the OpenDatabaseList tests cover how the
 * flags and the name together select an entry.
 */
#include "engine/storage/table/DatabaseData.h"

#include <gtest/gtest.h>

#include <memory>

#include "TestSession.h"
#include "TestTable.h"
#include "engine/foundations/WideStringList.h"
#include "platform/rtl/Exception.h"

namespace {

class TTestDatabaseData : public TZDRDatabaseData {
public:
  TTestDatabaseData(const AnsiString& Name, bool Memory, bool Temp, const WideString& Unicode = u"") {
    DatabaseName = Name;
    DatabaseNameUnicode = Unicode;
    InMemory = Memory;
    Temporary = Temp;
    // Registration comes last, when the name and both flags are already set, because lookups
    // select an entry by them.
    AddOpenDatabaseData(this);
  }
};

TEST(DatabaseData, SessionIdsAreTheSmallestFree) {
  TTestDatabaseData D("ids", false, false);
  TStorageTestSession S[4];
  // Asking for an id does not reserve it: the first turn of the loop below gets 1 again.
  EXPECT_EQ(D.GetFreeSessionID(), 1);
  for (int i = 0; i < 3; ++i) {
    // The id must be set before ConnectSession, since the ids of connected sessions are what the
    // next GetFreeSessionID call skips.
    S[i].SessionID = D.GetFreeSessionID();
    D.ConnectSession(S[i]);
  }
  EXPECT_EQ(S[0].SessionID, 1);
  EXPECT_EQ(S[1].SessionID, 2);
  EXPECT_EQ(S[2].SessionID, 3);
  D.DisconnectSession(S[0]);
  EXPECT_EQ(D.GetSessionCount(), 2);
  EXPECT_EQ(D.GetFreeSessionID(), 1);
  // Ids connected out of order still leave the lowest gap.
  S[3].SessionID = 5;
  // Ids 2, 3 and 5 are now connected; without S[1] only 3 and 5 remain, so 1 is free. Once S[0] is
  // back with 1, the lowest gap is 2.
  D.ConnectSession(S[3]);
  D.DisconnectSession(S[1]);
  EXPECT_EQ(D.GetFreeSessionID(), 1);
  S[0].SessionID = 1;
  D.ConnectSession(S[0]);
  EXPECT_EQ(D.GetFreeSessionID(), 2);
  // S[1] is left out because it was disconnected above.
  for (auto* s : {&S[0], &S[2], &S[3]}) D.DisconnectSession(*s);
  EXPECT_EQ(D.GetSessionCount(), 0);
}

TEST(DatabaseData, ObjectIdsCountUp) {
  TTestDatabaseData D("oids", false, false);
  EXPECT_EQ(D.NewObjectID(), 1);
  EXPECT_EQ(D.NewObjectID(), 2);
  EXPECT_EQ(D.NewObjectID(), 3);
}

TEST(DatabaseData, BaseAnswersForADatabaseWithoutStorage) {
  TTestDatabaseData D("base", false, false);
  TStorageTestSession S;
  EXPECT_EQ(D.GetDatabaseVersion(S), 0);
  EXPECT_EQ(D.GetTotalPageCount(S), 0);
  EXPECT_EQ(D.GetFreePageCount(S), 0);
  EXPECT_FALSE(D.IsEncrypted(S));
  EXPECT_TRUE(D.HasPassword(S));
  EXPECT_TRUE(D.CheckPassword(S));
  EXPECT_FALSE(D.DatabaseExists(S));
  WideString Comment = u"x";
  // Comment starts out non-empty, so the check shows that the call clears its output rather than
  // leaving it alone.
  D.GetTableComment(u"T", Comment);
  EXPECT_TRUE(Comment.empty());
  D.FlushCache();  // no page manager: nothing to drop
}

TEST(DatabaseData, OutlivesItsLastSession) {
  // Memory databases keep their tables between sessions.
  auto D = std::make_unique<TTestDatabaseData>("idle", true, false);
  TStorageTestSession S;
  S.SessionID = 1;
  D->ConnectSession(S);
  D->DisconnectSession(S);
  // The owner is told not to free this object although its session count is back to zero, and the
  // lookup must still return the same address.
  EXPECT_FALSE(D->FreeWhenIdle());
  EXPECT_EQ(FindOpenDatabaseData(true, false, "idle", u""), D.get());
}

// Reports its destruction through references to the test's locals, which therefore have to outlive
// every table.
class TCountedTable : public TStorageTestTable {
public:
  explicit TCountedTable(const WideString& Name, int& Freed, bool& SawClosing)
      : FFreed(Freed), FSawClosing(SawClosing) {
    SetTableName(Name);
  }
  ~TCountedTable() override {
    ++FFreed;
    // Closing is still readable here because the base part is destroyed after this body; the value
    // shows whether the flag was set before the delete.
    FSawClosing = Closing;
  }
  void SetCount(Cardinal Count) { FChangeStamp.ChangeCount = Count; }

private:
  int& FFreed;
  bool& FSawClosing;
};

TEST(DatabaseData, OpenTablesAreFoundByNameWithoutCase) {
  int freed = 0;
  bool closing = false;
  TStorageTestSession S;
  {
    TTestDatabaseData D("tables", true, false);
    auto* beta = new TCountedTable(u"beta", freed, closing);
    auto* alpha = new TCountedTable(u"Alpha", freed, closing);
    D.AddTableData(beta);
    D.AddTableData(alpha);
    D.AddTableData(alpha);  // listed once
    EXPECT_EQ(D.GetTableDatas().size(), 2u);
    EXPECT_EQ(D.FindTableDataByName(u"ALPHA"), alpha);
    EXPECT_EQ(D.FindTableDataByName(u"alph"), nullptr);
    TStorageTestCursor C(&S, u"BETA");
    // The cursor carries only the name "BETA", so this lookup ignores case as well.
    EXPECT_EQ(D.FindTableData(C), beta);
    EXPECT_TRUE(D.TableExists(S, u"beta"));
    EXPECT_FALSE(D.TableExists(S, u"gamma"));

    alpha->SetCount(7);
    TZDRTableChangeStamp stamp;
    D.GetTableChangeStamp(u"alpha", stamp);
    EXPECT_EQ(stamp.ChangeCount, 7u);
    // The stamp still holds 7 from the call before; an unknown name has to reset it to the
    // default.
    D.GetTableChangeStamp(u"gamma", stamp);
    EXPECT_EQ(stamp, TZDRTableChangeStamp());

    TZDRWideStringList names(0, 1, 100);
    D.GetTableNames(S, names);
    // Names come in the order of adding, beta first, while the infos below, asked for with true,
    // start with Alpha.
    EXPECT_EQ(names.Get(0), u"beta");
    TZDRTableInfoArray infos;
    D.GetTableInfos(true, infos);
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(infos[0].Name, u"Alpha");
    EXPECT_EQ(infos[0].ChangeCount, 7u);

    // From here on the test owns beta and must delete it itself.
    D.RemoveTableData(beta);  // off the list, not freed
    EXPECT_EQ(D.FindTableDataByName(u"beta"), nullptr);
    EXPECT_EQ(freed, 0);
    delete beta;
    EXPECT_EQ(freed, 1);
    // The destructor of beta has just written its own flag; clearing it makes the final check
    // depend on alpha alone.
    closing = false;
  }  // the database data frees what is still listed
  // One was deleted by hand (beta), one by the database data (alpha), which was added twice but is
  // freed once.
  EXPECT_EQ(freed, 2);
  EXPECT_TRUE(closing);
}

TEST(OpenDatabaseList, DiskPathsMatchExactly) {
  TTestDatabaseData Disk("/data/Main.vxm", false, false);
  TTestDatabaseData Memory("/data/main.vxm", true, false);
  EXPECT_EQ(FindOpenDatabaseData(false, false, "/data/Main.vxm", u""), &Disk);
  // Another case is another file on Linux, and a memory database of that
  // name is no disk database.
  EXPECT_EQ(FindOpenDatabaseData(false, false, "/data/main.vxm", u""), nullptr);
  EXPECT_EQ(FindOpenDatabaseData(false, false, "/data/MAIN.VXM", u""), nullptr);
  EXPECT_EQ(FindOpenDatabaseData(false, false, "/data/Main.vx", u""), nullptr);
}

TEST(OpenDatabaseList, WideNamesAreComparedOnlyWhenGiven) {
  TTestDatabaseData Ansi("/w/a.vxm", false, false);
  TTestDatabaseData Wide("", false, false, u"/w/\u00e9t\u00e9.vxm");
  EXPECT_EQ(FindOpenDatabaseData(false, false, "", u"/w/\u00e9t\u00e9.vxm"), &Wide);
  // A given wide name decides alone: the narrow name would match the first entry, yet nothing is
  // found.
  EXPECT_EQ(FindOpenDatabaseData(false, false, "/w/a.vxm", u"/w/x.vxm"), nullptr);
  EXPECT_EQ(FindOpenDatabaseData(false, false, "/w/a.vxm", u""), &Ansi);
}

TEST(OpenDatabaseList, MemoryAndTemporaryNamesIgnoreCase) {
  TTestDatabaseData Mem("Scratch", true, false);
  TTestDatabaseData Temp("TEMP", false, true);
  TTestDatabaseData Disk("Scratch", false, false);
  // Mem and Disk share one name, so only the flags tell them apart here and in the disk lookup
  // below.
  EXPECT_EQ(FindOpenDatabaseData(true, false, "SCRATCH", u""), &Mem);
  EXPECT_EQ(FindOpenDatabaseData(false, true, "temp", u""), &Temp);
  EXPECT_EQ(FindOpenDatabaseData(false, true, "Scratch", u""), nullptr);
  EXPECT_EQ(FindOpenDatabaseData(true, false, "TEMP", u""), nullptr);
  EXPECT_EQ(FindOpenDatabaseData(false, false, "Scratch", u""), &Disk);
  // Both flags name no kind of database.
  EXPECT_EQ(FindOpenDatabaseData(true, true, "Scratch", u""), nullptr);
}

TEST(OpenDatabaseList, DestructionRemovesAndTheLockNests) {
  {
    // Declared before D, so it is released after D is destroyed: adding, finding and removing the
    // entry all happen while this thread already holds the lock.
    TZDROpenDatabaseListLock Outer;
    auto D = std::make_unique<TTestDatabaseData>("nest", true, false);
    EXPECT_EQ(FindOpenDatabaseData(true, false, "nest", u""), D.get());
    AddOpenDatabaseData(D.get());  // a second add keeps one entry
    size_t n = 0;
    // Each comparison adds 0 or 1, which counts the entries that point to D.
    for (auto* x : GetOpenDatabaseDatas()) n += x == D.get();
    EXPECT_EQ(n, 1u);
  }
  EXPECT_EQ(FindOpenDatabaseData(true, false, "nest", u""), nullptr);
}

}  // namespace
