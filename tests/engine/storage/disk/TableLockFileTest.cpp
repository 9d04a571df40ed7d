#include "engine/storage/disk/TableLockFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/foundations/ZDRException.h"
#include "engine/storage/disk/InternalFile.h"
#include "engine/storage/page/Caches.h"
#include "engine/storage/records/RecordBuffers.h"
#include "engine/storage/table/TableLockManager.h"
#include "platform/win/Process.h"
#include "tests/engine/storage/disk/DiskTestSupport.h"
#include "tests/support/EnvNumber.h"

namespace {

constexpr Integer Table = 12;
constexpr Integer Wait = 1000;
constexpr Cardinal Now = 100000;
// With a wait time of 1000 ms a request that waited W ms has priority W / 4.
constexpr Cardinal Waited125 = 500;
const TZDRRecordID RecordA{7, 3};
const TZDRRecordID RecordB{7, 4};

constexpr Byte IS = tlmIntentShared;
constexpr Byte S = tlmShared;
constexpr Byte IRW = tlmIntentReadWrite;
constexpr Byte RW = tlmReadWrite;
constexpr Byte U = tlmRecord;
constexpr Byte X = tlmExclusive;

TZDRRecordID RecordOf(char Name) { return Name == 'a' ? RecordA : Name == 'b' ? RecordB : TZDRRecordID{}; }

// What the lock manager hands the lock file: per slot the holds that the
// lock file reads, kept up to date with its answers.
class TSessionLocks {
public:
  explicit TSessionLocks(TZDRTableLockFile& File) : F(File) {}

  bool Lock(Integer Slot, Byte Mode, const TZDRRecordID& Record = {}, Cardinal WaitedMs = 0) {
    TZDRTableLockRecord& r = Of(Slot);
    r.RequestedMode = Mode;
    if (Mode == U) r.RecordID = Record;
    r.RequestTick = Now - WaitedMs;
    if (!F.TryLock(r)) return false;
    SetHold(r, Mode, true);
    if (Mode == U) r.HeldRecordID = Record;
    return true;
  }
  bool Unlock(Integer Slot, Byte Mode) {
    TZDRTableLockRecord& r = Of(Slot);
    r.RequestedMode = Mode;
    const bool released = F.Unlock(r, false);
    SetHold(r, Mode, false);
    return released;
  }
  void ClearWait(Integer Slot, Byte Mode) {
    TZDRTableLockRecord& r = Of(Slot);
    r.RequestedMode = Mode;
    F.ClearWait(r);
  }

private:
  // One hold more, or none left, as the lock manager counts them.
  static void SetHold(TZDRTableLockRecord& Record, Byte Mode, bool Held) {
    switch (Mode) {
      case IS:
        Record.ISHolds = Held ? Record.ISHolds + 1 : 0;
        break;
      case S:
        Record.SHolds = Held ? Record.SHolds + 1 : 0;
        break;
      case IRW:
        Record.IRWHolds = Held ? Record.IRWHolds + 1 : 0;
        break;
      case RW:
        Record.RWHeld = Held;
        break;
      case U:
        Record.UHeld = Held;
        break;
      default:
        Record.XHeld = Held;
        break;
    }
  }
  TZDRTableLockRecord& Of(Integer Slot) {
    TZDRTableLockRecord& r = R[Slot];
    r.SessionID = Slot;
    return r;
  }
  TZDRTableLockFile& F;
  std::map<Integer, TZDRTableLockRecord> R;
};

// A session of another process: a child that opens the database on a handle
// of its own and runs the requests its parent sends, one character each for
// the operation, the mode, the slot and (for locks) the record.
int RunPeer(TChildProcess& Self, const AnsiString& Path, Integer LockPage, bool ReadOnly) {
  try {
    TZDRDiskPageManager manager(TZDRLockParams{1, 1});
    bool readOnly = ReadOnly;
    manager.OpenDatabaseFile(Path, u"", false, false, readOnly);
    TZDRTableLockFile file(&manager, Wait, Table, nullptr);
    file.TickCount = [] { return Now; };
    file.OpenFile(LockPage);
    TSessionLocks sessions(file);
    Self.Send(manager.ReadOnly == ReadOnly ? 'r' : 'e');
    for (;;) {
      const char op = Self.Receive();
      if (op != 'L' && op != 'U') return 0;
      const Byte mode = static_cast<Byte>(Self.Receive() - '0');
      const Integer slot = Self.Receive() - '0';
      char answer;
      try {
        if (op == 'L') {
          // The peer's requests have waited long enough to have priority 125.
          answer = sessions.Lock(slot, mode, RecordOf(Self.Receive()), Waited125) ? 'y' : 'n';
        } else {
          answer = sessions.Unlock(slot, mode) ? 'y' : 'n';
        }
      } catch (const EZDRException&) {
        answer = 'e';
      }
      Self.Send(answer);
    }
  } catch (...) {
    Self.Send('e');
    return 1;
  }
}

class TPeer {
public:
  TPeer(const AnsiString& Path, Integer LockPage, bool ReadOnly = false)
      : Child([Path, LockPage, ReadOnly](TChildProcess& Self) { return RunPeer(Self, Path, LockPage, ReadOnly); }) {
    Ready = Child.Receive() == 'r';
  }
  char Lock(Byte Mode, Integer Slot, char Record = '-') {
    Child.Send('L');
    Child.Send(static_cast<char>('0' + Mode));
    Child.Send(static_cast<char>('0' + Slot));
    Child.Send(Record);
    return Child.Receive();
  }
  char Unlock(Byte Mode, Integer Slot) {
    Child.Send('U');
    Child.Send(static_cast<char>('0' + Mode));
    Child.Send(static_cast<char>('0' + Slot));
    return Child.Receive();
  }
  int Quit() {
    Child.Send('q');
    return Child.Wait();
  }
  void Kill() { Child.Kill(); }

  bool Ready = false;

private:
  TChildProcess Child;
};

class TableLockFileTest : public DiskTest {
protected:
  // A new database of Sessions slots, open shared, with the lock file of
  // one table created through a table cache.
  std::unique_ptr<TZDRDiskPageManager> Database(Integer Sessions, Word PageSize = 4096,
                                                const TZDRCryptoInfo& Crypto = TZDRCryptoInfo()) {
    {
      TZDRDiskPageManager creator(FastLocks());
      creator.CryptoInfo = Crypto;
      creator.CreateDatabaseFile(Path(), u"", 255, 8, PageSize, Sessions);
      creator.CloseDatabaseFile();
    }
    auto manager = Open(Path(), false, Crypto);
    LockPage = CreateLockFile(*manager, Table);
    return manager;
  }
  static Integer CreateLockFile(TZDRDiskPageManager& Manager, Integer TableID) {
    TZDRTableCache cache(&Manager, Manager.Cache.get());
    cache.TableID = TableID;
    TZDRTableLockFile creator(&Manager, Wait, TableID, &cache);
    const Integer first = creator.CreateFile(1, 5);
    cache.CommitChanges(5, TableLockFileStateType, 0);
    return first;
  }
  std::unique_ptr<TZDRTableLockFile> LockFileOf(TZDRDiskPageManager& Manager, Integer WaitTime = Wait) {
    auto file = std::make_unique<TZDRTableLockFile>(&Manager, WaitTime, Table, nullptr);
    file->TickCount = [] { return Now; };
    file->OpenFile(LockPage);
    return file;
  }
  // The content of the lock file as the database file holds it (a file of
  // one page).
  std::string Stored(TZDRDiskPageManager& Manager, Integer Size) {
    return ContentFrom(Path(), Manager.GetPageOffset(LockPage) + DiskPageHeaderSize + InternalFileHeaderSize)
        .substr(0, static_cast<size_t>(Size));
  }
  void PatchStored(TZDRDiskPageManager& Manager, Integer Position, const std::string& Bytes) {
    Patch(Path(), Manager.GetPageOffset(LockPage) + DiskPageHeaderSize + InternalFileHeaderSize + Position, Bytes);
  }

  struct THeaderBytes {
    Integer High;
    Integer Low;
    Integer WaitIRW;
    Integer WaitRW;
    Integer WaitS;
    friend bool operator==(const THeaderBytes&, const THeaderBytes&) = default;
  };
  THeaderBytes StoredHeader(TZDRDiskPageManager& Manager) {
    const std::string c = Stored(Manager, 14);
    return {Int32At(c, 3), Int32At(c, 7), Byte(c[11]), Byte(c[12]), Byte(c[13])};
  }
  static std::string HeaderBytes(const THeaderBytes& H) {
    return Int32Bytes(H.High) + Int32Bytes(H.Low) + std::string{char(H.WaitIRW), char(H.WaitRW), char(H.WaitS)};
  }

  Integer LockPage = -1;
};

// The positions of the session data of a file of N slots.
Integer RecordWaitAt(Integer N, Integer Slot) { return 14 + 3 * N + Slot; }
Integer LockedRecordAt(Integer N, Integer Slot) { return 14 + 4 * N + 6 * Slot; }
std::string RecordBytes(const TZDRRecordID& ID) {
  Byte b[RecordIDSize];
  WriteRecordID(ID, b);
  return std::string(reinterpret_cast<const char*>(b), RecordIDSize);
}

TEST_F(TableLockFileTest, AFileFor405SessionsIs4064ZeroBytesInOneClearPage) {
  for (const bool encrypted : {false, true}) {
    SCOPED_TRACE(encrypted ? "encrypted" : "clear");
    auto m = Database(405, 4096, encrypted ? Encrypted() : TZDRCryptoInfo());
    auto lockFile = LockFileOf(*m);
    EXPECT_EQ(lockFile->GetSessionCount(), 405);
    EXPECT_EQ(lockFile->GetFile()->GetSize(), 4064);
    EXPECT_EQ(lockFile->GetFile()->GetPageCount(), 1);

    const std::string page = ContentFrom(Path(), m->GetPageOffset(LockPage)).substr(0, 4096);
    EXPECT_EQ(page.substr(0, 4), "ZDSP");
    EXPECT_EQ(Int32At(page, PageHeaderObjectIDOffset), Table);
    EXPECT_EQ(Byte(page[PageHeaderPageTypeOffset]), PageTypeIDTableLocks);
    EXPECT_EQ(page.substr(DiskPageHeaderSize, 4), "ZDSF");
    EXPECT_EQ(Int32At(page, DiskPageHeaderSize + 4), 4064);
    EXPECT_EQ(Stored(*m, 4064), std::string(4064, '\0'));
    lockFile.reset();
    m.reset();
    ResetEngineEncryptionUsedForTesting();
  }
}

TEST_F(TableLockFileTest, SlotCountsThatGiveNoFileAreRefused) {
  auto m = Database(4);
  m->Header.MaxSessionCount = 0;
  {
    TZDRTableLockFile creator(m.get(), Wait, Table, nullptr);
    EXPECT_NE(RaisedZDRError([&] { creator.CreateFile(1, 0); }, 11889).find("invalid MaxSessionsCount = 0"),
              std::string::npos);
  }

  // Thirteen bytes of data give no slot.
  TZDRInternalDBFile tooSmall(m.get(), nullptr, false, true, Table, PageTypeIDTableLocks);
  tooSmall.CreateFile(23, 0, 0, TableLockFileStateType);
  TZDRTableLockFile opened(m.get(), Wait, Table, nullptr);
  RaisedZDRError([&] { opened.OpenFile(tooSmall.GetFirstPageNo()); }, 11890);

  auto lockFile = LockFileOf(*m);
  TSessionLocks sessions(*lockFile);
  RaisedZDRError([&] { sessions.Lock(4, IS); }, 50090);
  RaisedZDRError([&] { sessions.Lock(-1, IS); }, 50090);
  EXPECT_TRUE(sessions.Lock(3, IS));
}

TEST_F(TableLockFileTest, AFileThatWouldEndAtAPageEndGetsASpareByte) {
  // 14 + 10 x 3266 bytes and the file header fill four 8192-byte pages to
  // the last byte.
  auto m = Database(3266, 8192);
  auto lockFile = LockFileOf(*m);
  EXPECT_EQ(lockFile->GetSessionCount(), 3266);
  EXPECT_EQ(lockFile->GetFile()->GetSize(), 14 + 32660 + 1);
  TSessionLocks sessions(*lockFile);
  // Alone, the last slot resets the session data up to the end of the file.
  EXPECT_TRUE(sessions.Lock(3265, IS));
  EXPECT_TRUE(sessions.Lock(3265, U, RecordA));
  EXPECT_TRUE(sessions.Lock(0, IS));
  EXPECT_FALSE(sessions.Lock(0, U, RecordA));
}

TEST_F(TableLockFileTest, OpeningTheTableAloneStartsTheHeaderAndSessionDataOver) {
  constexpr Integer N = 10;
  auto m = Database(N);
  PatchStored(*m, 3, HeaderBytes({9, 0, 17, 18, 19}));
  PatchStored(*m, RecordWaitAt(N, 0), std::string(7 * N, '\x55'));
  auto lockFile = LockFileOf(*m);
  TSessionLocks sessions(*lockFile);

  EXPECT_TRUE(sessions.Lock(7, IS));
  EXPECT_EQ(StoredHeader(*m), (THeaderBytes{7, 7, 0, 0, 0}));
  EXPECT_EQ(Stored(*m, 14 + 10 * N).substr(RecordWaitAt(N, 0)), std::string(N, '\0') + std::string(6 * N, '\xFF'));

  // With slot 7 holding the table, slot 3 widens the range and resets nothing.
  PatchStored(*m, RecordWaitAt(N, 5), "\x09");
  EXPECT_TRUE(sessions.Lock(3, IS));
  EXPECT_EQ(StoredHeader(*m), (THeaderBytes{7, 3, 0, 0, 0}));
  EXPECT_EQ(Byte(Stored(*m, 14 + 10 * N)[RecordWaitAt(N, 5)]), 9);
  EXPECT_TRUE(sessions.Lock(5, IS));
  EXPECT_EQ(StoredHeader(*m), (THeaderBytes{7, 3, 0, 0, 0}));

  for (Integer slot : {3, 5, 7}) EXPECT_TRUE(sessions.Unlock(slot, IS));
  EXPECT_TRUE(sessions.Lock(1, IS));
  EXPECT_EQ(StoredHeader(*m), (THeaderBytes{1, 1, 0, 0, 0}));
  EXPECT_EQ(Byte(Stored(*m, 14 + 10 * N)[RecordWaitAt(N, 5)]), 0);
  // No operation leaves the file mutex behind.
  EXPECT_FALSE(m->IsPageByteLocked(LockPage, 0));
}

TEST_F(TableLockFileTest, ExclusiveWaitsForEveryOtherSessionAndStartsOverWithItsHolder) {
  constexpr Integer N = 8;
  auto m = Database(N);
  auto lockFile = LockFileOf(*m);
  TSessionLocks sessions(*lockFile);
  EXPECT_TRUE(sessions.Lock(2, IS));
  EXPECT_TRUE(sessions.Lock(4, IS));
  EXPECT_FALSE(sessions.Lock(4, X));
  EXPECT_TRUE(sessions.Unlock(2, IS));

  PatchStored(*m, LockedRecordAt(N, 6), RecordBytes(RecordA));
  EXPECT_TRUE(sessions.Lock(4, X));
  EXPECT_EQ(StoredHeader(*m), (THeaderBytes{4, 4, 0, 0, 0}));
  EXPECT_EQ(Stored(*m, 14 + 10 * N).substr(LockedRecordAt(N, 6), 6), std::string(6, '\xFF'));
  EXPECT_FALSE(sessions.Lock(5, X));
  EXPECT_FALSE(sessions.Lock(5, IS));

  // Back to shared use with its IS kept, the holder may still write.
  EXPECT_TRUE(sessions.Unlock(4, X));
  EXPECT_TRUE(sessions.Lock(4, RW));
  EXPECT_TRUE(sessions.Lock(5, IS));
  EXPECT_FALSE(sessions.Lock(5, X));
}

TEST_F(TableLockFileTest, TwoSessionsOfOneProcessExcludeEachOtherOnOneByte) {
  auto m = Database(4);
  auto lockFile = LockFileOf(*m);
  TSessionLocks sessions(*lockFile);
  ASSERT_TRUE(sessions.Lock(1, IS));
  ASSERT_TRUE(sessions.Lock(2, IS));

  EXPECT_TRUE(sessions.Lock(1, RW));
  EXPECT_FALSE(sessions.Lock(2, RW));
  EXPECT_FALSE(sessions.Lock(2, IRW));
  EXPECT_FALSE(sessions.Lock(2, S));
  EXPECT_TRUE(sessions.Unlock(1, RW));
  EXPECT_FALSE(sessions.Unlock(1, RW));

  EXPECT_TRUE(sessions.Lock(2, IRW));
  EXPECT_FALSE(sessions.Lock(1, IRW));
  EXPECT_TRUE(sessions.Lock(1, S));
  EXPECT_FALSE(sessions.Lock(2, RW));  // slot 1 reads
  EXPECT_TRUE(sessions.Unlock(1, S));
  EXPECT_TRUE(sessions.Lock(2, RW));

  EXPECT_TRUE(sessions.Lock(1, U, RecordA));
  EXPECT_FALSE(sessions.Lock(2, U, RecordA));
  EXPECT_TRUE(sessions.Lock(2, U, RecordB));
  EXPECT_FALSE(m->IsPageByteLocked(LockPage, 0));
}

TEST_F(TableLockFileTest, ANewRecordLockReplacesTheSessionsOldOne) {
  constexpr Integer N = 4;
  auto m = Database(N);
  auto lockFile = LockFileOf(*m);
  TSessionLocks sessions(*lockFile);
  ASSERT_TRUE(sessions.Lock(1, IS));
  ASSERT_TRUE(sessions.Lock(2, IS));
  EXPECT_TRUE(sessions.Lock(1, U, RecordA));
  EXPECT_TRUE(sessions.Lock(1, U, RecordB));
  EXPECT_EQ(Stored(*m, 14 + 10 * N).substr(LockedRecordAt(N, 1), 6), RecordBytes(RecordB));
  EXPECT_TRUE(sessions.Lock(2, U, RecordA));
  EXPECT_FALSE(sessions.Lock(2, U, RecordB));
  EXPECT_EQ(Stored(*m, 14 + 10 * N).substr(LockedRecordAt(N, 2), 6), RecordBytes(RecordA));
}

TEST_F(TableLockFileTest, RefusedRequestsLeaveTheirPriorityAndLongerWaitsGoFirst) {
  constexpr Integer N = 6;
  auto m = Database(N);
  auto lockFile = LockFileOf(*m);
  TSessionLocks sessions(*lockFile);
  for (Integer slot = 1; slot <= 4; ++slot) ASSERT_TRUE(sessions.Lock(slot, IS));

  // "S" behind a writer.
  ASSERT_TRUE(sessions.Lock(1, RW));
  EXPECT_FALSE(sessions.Lock(2, S, {}, Waited125));
  EXPECT_EQ(StoredHeader(*m).WaitS, 125);
  EXPECT_TRUE(sessions.Unlock(1, RW));
  EXPECT_FALSE(sessions.Lock(3, S, {}, 100));  // priority 25 < 125
  EXPECT_EQ(StoredHeader(*m).WaitS, 125);
  EXPECT_TRUE(sessions.Lock(2, S, {}, 600));
  EXPECT_EQ(StoredHeader(*m).WaitS, 0);
  EXPECT_TRUE(sessions.Lock(3, S, {}, 100));
  EXPECT_TRUE(sessions.Unlock(2, S));
  EXPECT_TRUE(sessions.Unlock(3, S));

  // A waiting "IRW" holds new readers back until its wait is cleared.
  ASSERT_TRUE(sessions.Lock(1, IRW));
  EXPECT_FALSE(sessions.Lock(2, IRW, {}, Waited125));
  EXPECT_EQ(StoredHeader(*m).WaitIRW, 125);
  EXPECT_FALSE(sessions.Lock(3, S));
  sessions.ClearWait(2, IRW);
  EXPECT_EQ(StoredHeader(*m).WaitIRW, 0);
  EXPECT_TRUE(sessions.Lock(3, S));
  EXPECT_TRUE(sessions.Unlock(1, IRW));

  // A waiting "RW" holds back "IRW" and "S" as well.
  EXPECT_FALSE(sessions.Lock(1, RW, {}, Waited125));
  EXPECT_EQ(StoredHeader(*m).WaitRW, 125);
  EXPECT_FALSE(sessions.Lock(2, IRW));
  EXPECT_FALSE(sessions.Lock(4, S));
  EXPECT_TRUE(sessions.Unlock(3, S));
  EXPECT_FALSE(sessions.Lock(4, RW, {}, 100));
  EXPECT_TRUE(sessions.Lock(1, RW, {}, 600));
  EXPECT_EQ(StoredHeader(*m), (THeaderBytes{4, 1, 0, 0, 0}));

  // Without a wait time every request has the top priority.
  auto eager = LockFileOf(*m, 0);
  TSessionLocks others(*eager);
  ASSERT_TRUE(others.Lock(5, IS));
  EXPECT_FALSE(others.Lock(5, S));
  EXPECT_EQ(StoredHeader(*m).WaitS, 255);
}

TEST_F(TableLockFileTest, RecordRequestsWaitInTheOrderOfTheirPriority) {
  constexpr Integer N = 6;
  auto m = Database(N);
  auto lockFile = LockFileOf(*m);
  TSessionLocks sessions(*lockFile);
  for (Integer slot = 1; slot <= 3; ++slot) ASSERT_TRUE(sessions.Lock(slot, IS));
  ASSERT_TRUE(sessions.Lock(1, U, RecordA));

  EXPECT_FALSE(sessions.Lock(2, U, RecordA, Waited125));
  std::string c = Stored(*m, 14 + 10 * N);
  EXPECT_EQ(Byte(c[RecordWaitAt(N, 2)]), 125);
  EXPECT_EQ(c.substr(LockedRecordAt(N, 2), 6), RecordBytes(RecordA));
  // A shorter wait leaves the stored priority alone.
  EXPECT_FALSE(sessions.Lock(2, U, RecordA, 100));
  EXPECT_EQ(Byte(Stored(*m, 14 + 10 * N)[RecordWaitAt(N, 2)]), 125);

  EXPECT_TRUE(sessions.Unlock(1, U));
  EXPECT_FALSE(sessions.Lock(3, U, RecordA, 100));
  EXPECT_EQ(Byte(Stored(*m, 14 + 10 * N)[RecordWaitAt(N, 3)]), 25);
  // Another record is not held back.
  EXPECT_TRUE(sessions.Lock(3, U, RecordB, 100));
  EXPECT_EQ(Byte(Stored(*m, 14 + 10 * N)[RecordWaitAt(N, 3)]), 0);
  EXPECT_TRUE(sessions.Lock(2, U, RecordA, 600));
  c = Stored(*m, 14 + 10 * N);
  EXPECT_EQ(Byte(c[RecordWaitAt(N, 2)]), 0);
  EXPECT_EQ(c.substr(LockedRecordAt(N, 3), 6), RecordBytes(RecordB));

  EXPECT_FALSE(sessions.Lock(1, U, RecordB, Waited125));
  EXPECT_EQ(Byte(Stored(*m, 14 + 10 * N)[RecordWaitAt(N, 1)]), 125);
  sessions.ClearWait(1, U);
  EXPECT_EQ(Byte(Stored(*m, 14 + 10 * N)[RecordWaitAt(N, 1)]), 0);
}

// One row: what a session of another process holds, and what a session of
// this process asks for after taking IS, with the answers expected.
struct TCrossProcessCase {
  const char* Name;
  Integer PeerSlot;
  std::vector<std::pair<Byte, char>> PeerHolds;
  Integer OwnSlot;
  struct TStep {
    Byte Mode;
    char Record;
    bool Granted;
  };
  std::vector<TStep> Steps;
};

TEST_F(TableLockFileTest, TheSixModesExcludeSessionsOfOtherProcesses) {
  const TCrossProcessCase cases[] = {
      {"X while the other has the table open", 1, {{IS, '-'}}, 0, {{X, '-', false}, {IS, '-', true}, {S, '-', true}}},
      {"IS while the other holds X", 1, {{X, '-'}}, 0, {{IS, '-', false}}},
      {"S beside S", 1, {{IS, '-'}, {S, '-'}}, 0,
       {{S, '-', true}, {IRW, '-', true}, {RW, '-', false}}},
      {"IRW beside IRW", 1, {{IS, '-'}, {IRW, '-'}}, 0,
       {{IRW, '-', false}, {S, '-', true}, {RW, '-', false}}},
      {"beside RW", 1, {{IS, '-'}, {RW, '-'}}, 0,
       {{S, '-', false}, {IRW, '-', false}, {RW, '-', false}, {U, 'a', true}}},
      {"RW beside S of the highest slot", 5, {{IS, '-'}, {S, '-'}}, 0, {{RW, '-', false}, {IRW, '-', true}}},
      {"U on two records and on one", 1, {{IS, '-'}, {U, 'a'}}, 2,
       {{U, 'b', true}, {U, 'a', false}, {RW, '-', true}}},
  };
  for (const TCrossProcessCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto m = Database(8);
    auto lockFile = LockFileOf(*m);
    TSessionLocks sessions(*lockFile);
    // No cache thread may hold a lock across the fork.
    StopCacheManagerThread();
    TPeer peer(Path(), LockPage);
    ASSERT_TRUE(peer.Ready);
    for (const auto& [mode, record] : c.PeerHolds) ASSERT_EQ(peer.Lock(mode, c.PeerSlot, record), 'y');
    const bool open = sessions.Lock(c.OwnSlot, IS);
    for (const auto& step : c.Steps) {
      SCOPED_TRACE(TableLockModeLetters(step.Mode));
      if (step.Mode == IS) {
        EXPECT_EQ(open, step.Granted);
      }
      else
        EXPECT_EQ(sessions.Lock(c.OwnSlot, step.Mode, RecordOf(step.Record)), step.Granted);
    }
    EXPECT_EQ(peer.Quit(), 0);
  }
}

TEST_F(TableLockFileTest, AProcessThatEndsLeavesNoLocksBehind) {
  constexpr Integer N = 4;
  auto m = Database(N);
  auto lockFile = LockFileOf(*m);
  TSessionLocks sessions(*lockFile);
  StopCacheManagerThread();
  TPeer peer(Path(), LockPage);
  ASSERT_TRUE(peer.Ready);
  ASSERT_EQ(peer.Lock(IS, 3), 'y');
  ASSERT_EQ(peer.Lock(U, 3, 'a'), 'y');
  EXPECT_TRUE(sessions.Lock(0, IS));
  EXPECT_EQ(StoredHeader(*m), (THeaderBytes{3, 0, 0, 0, 0}));
  EXPECT_FALSE(sessions.Lock(0, U, RecordA, Waited125));
  EXPECT_EQ(peer.Lock(X, 3), 'n');
  EXPECT_TRUE(sessions.Unlock(0, IS));
  ASSERT_EQ(peer.Lock(X, 3), 'y');
  EXPECT_FALSE(sessions.Lock(0, IS));
  // Taking the table exclusively started the session data over, all but
  // the record that its holder keeps locked.
  const std::string reset = Stored(*m, 14 + 10 * N);
  EXPECT_EQ(Byte(reset[RecordWaitAt(N, 0)]), 0);
  EXPECT_EQ(reset.substr(LockedRecordAt(N, 0), 6), std::string(6, '\xFF'));
  EXPECT_EQ(reset.substr(LockedRecordAt(N, 3), 6), RecordBytes(RecordA));
  ASSERT_EQ(peer.Lock(U, 3, 'a'), 'y');

  peer.Kill();
  // The dead session's data stays, but none of its locks.
  EXPECT_EQ(Stored(*m, 14 + 10 * N).substr(LockedRecordAt(N, 3), 6), RecordBytes(RecordA));
  EXPECT_TRUE(sessions.Lock(0, IS));
  EXPECT_EQ(StoredHeader(*m), (THeaderBytes{0, 0, 0, 0, 0}));
  EXPECT_EQ(Stored(*m, 14 + 10 * N).substr(LockedRecordAt(N, 3), 6), std::string(6, '\xFF'));
  EXPECT_TRUE(sessions.Lock(0, U, RecordA));
  EXPECT_TRUE(sessions.Lock(0, X));
}

TEST_F(TableLockFileTest, ATakeOfSBesideAWriterOfThisProcessLeavesOnlyItsOwnByte) {
  auto m = Database(4);
  auto lockFile = LockFileOf(*m);
  TSessionLocks sessions(*lockFile);
  ASSERT_TRUE(sessions.Lock(0, IS));
  ASSERT_TRUE(sessions.Lock(1, IS));
  // With this process's IRW between the mutex and RW, the take goes the
  // long way; alone, it goes the short one. Either way only S stays held.
  ASSERT_TRUE(sessions.Lock(0, IRW));
  EXPECT_TRUE(sessions.Lock(1, S));
  EXPECT_FALSE(m->IsPageByteLocked(LockPage, 0));
  EXPECT_FALSE(sessions.Lock(0, RW));
  ASSERT_TRUE(sessions.Unlock(0, IRW));
  EXPECT_TRUE(sessions.Lock(0, S));
  EXPECT_FALSE(m->IsPageByteLocked(LockPage, 0));
  StopCacheManagerThread();
  TPeer peer(Path(), LockPage);
  ASSERT_TRUE(peer.Ready);
  EXPECT_EQ(peer.Lock(IS, 2), 'y');
  EXPECT_EQ(peer.Lock(IRW, 2), 'y');
  EXPECT_EQ(peer.Lock(RW, 2), 'n');
  ASSERT_TRUE(sessions.Unlock(0, S));
  ASSERT_TRUE(sessions.Unlock(1, S));
  EXPECT_EQ(peer.Lock(RW, 2), 'y');
  // Beside the other process's RW the take of S is refused and leaves
  // nothing held.
  EXPECT_FALSE(sessions.Lock(1, S));
  EXPECT_FALSE(m->IsPageByteLocked(LockPage, 0));
  EXPECT_EQ(peer.Unlock(RW, 2), 'y');
  EXPECT_EQ(peer.Unlock(IRW, 2), 'y');
  EXPECT_TRUE(sessions.Lock(1, S));
  EXPECT_EQ(peer.Lock(X, 2), 'n');
  EXPECT_EQ(peer.Quit(), 0);
}

TEST_F(TableLockFileTest, ARecordLockKeptThroughExclusiveStillExcludesOtherProcesses) {
  auto m = Database(4);
  auto lockFile = LockFileOf(*m);
  TSessionLocks sessions(*lockFile);
  ASSERT_TRUE(sessions.Lock(0, IS));
  ASSERT_TRUE(sessions.Lock(0, U, RecordA));
  // Taking the table exclusively starts the session data over, but not the
  // holder's own record.
  ASSERT_TRUE(sessions.Lock(0, X));
  ASSERT_TRUE(sessions.Unlock(0, X));
  StopCacheManagerThread();
  TPeer peer(Path(), LockPage);
  ASSERT_TRUE(peer.Ready);
  EXPECT_EQ(peer.Lock(IS, 1), 'y');
  EXPECT_EQ(peer.Lock(U, 1, 'a'), 'n');
  EXPECT_EQ(peer.Lock(U, 1, 'b'), 'y');
  ASSERT_TRUE(sessions.Unlock(0, U));
  EXPECT_EQ(peer.Unlock(U, 1), 'y');
  EXPECT_EQ(peer.Lock(U, 1, 'a'), 'y');
  EXPECT_EQ(peer.Quit(), 0);
}

TEST_F(TableLockFileTest, AReadOnlyProcessNeverWritesAndScansEverySlot) {
  constexpr Integer N = 10;
  auto m = Database(N);
  auto lockFile = LockFileOf(*m);
  TSessionLocks sessions(*lockFile);
  ASSERT_TRUE(sessions.Lock(8, IS));
  ASSERT_TRUE(sessions.Lock(8, U, RecordA));
  // A range that leaves slot 8 out, as a stale header might.
  PatchStored(*m, 3, HeaderBytes({3, 1, 0, 0, 0}));
  const std::string before = Stored(*m, 14 + 10 * N);

  StopCacheManagerThread();
  TPeer reader(Path(), LockPage, true);
  ASSERT_TRUE(reader.Ready);
  EXPECT_EQ(reader.Lock(IS, 2), 'y');
  EXPECT_EQ(reader.Lock(U, 2, 'a'), 'n');
  EXPECT_EQ(reader.Lock(U, 2, 'b'), 'y');
  EXPECT_EQ(reader.Lock(S, 2), 'y');
  EXPECT_FALSE(sessions.Lock(8, RW, {}, Waited125));
  EXPECT_EQ(StoredHeader(*m).WaitRW, 125);
  EXPECT_EQ(reader.Unlock(S, 2), 'y');
  EXPECT_EQ(reader.Unlock(IS, 2), 'y');
  EXPECT_EQ(reader.Quit(), 0);

  // Only this process's refused RW request changed a byte.
  std::string expected = before;
  expected[12] = char(125);
  EXPECT_EQ(Stored(*m, 14 + 10 * N), expected);

  // Alone with the table, a read-only process still resets nothing.
  ASSERT_TRUE(sessions.Unlock(8, U));
  ASSERT_TRUE(sessions.Unlock(8, IS));
  TPeer alone(Path(), LockPage, true);
  ASSERT_TRUE(alone.Ready);
  EXPECT_EQ(alone.Lock(IS, 2), 'y');
  EXPECT_EQ(alone.Lock(X, 2), 'y');
  EXPECT_EQ(alone.Quit(), 0);
  EXPECT_EQ(Stored(*m, 14 + 10 * N), expected);
}

// The owner that the lock managers below need: a table open in shared mode
// that nobody writes in a transaction.
class TSharedTable : public TZDRTableLockOwner {
public:
  bool TableIsExclusive() const override { return false; }
  Integer TableWriterSession() const override { return -1; }
};

void Connect(TZDRTableLockManager& Manager, TZDRTableLockFile& File) {
  Manager.OnTryLock = [&File](const TZDRTableLockRecord& R) { return File.TryLock(R); };
  Manager.OnUnlock = [&File](const TZDRTableLockRecord& R, bool All) { File.Unlock(R, All); };
  Manager.OnClearWait = [&File](const TZDRTableLockRecord& R) { File.ClearWait(R); };
}

TEST_F(TableLockFileTest, LockManagersOfTwoProcessesMeetInTheLockFile) {
  auto m = Database(4);
  TSharedTable table;
  const TZDRLockParams params{5, 1};
  TZDRTableLockManager manager(&table, true, params);
  TZDRTableLockFile lockFile(m.get(), manager.WaitTime(), Table, nullptr);
  lockFile.OpenFile(LockPage);
  Connect(manager, lockFile);

  StopCacheManagerThread();
  const AnsiString path = Path();
  const Integer lockPage = LockPage;
  TChildProcess child([&](TChildProcess& Self) {
    TZDRDiskPageManager mine(FastLocks());
    bool readOnly = false;
    mine.OpenDatabaseFile(path, u"", false, false, readOnly);
    TSharedTable theirs;
    TZDRTableLockManager other(&theirs, true, params);
    TZDRTableLockFile file(&mine, other.WaitTime(), Table, nullptr);
    file.OpenFile(lockPage);
    Connect(other, file);
    Self.Send(other.Lock(2, IS, false) && other.Lock(2, S, false) ? 'y' : 'n');
    if (Self.Receive() != 'g') return 1;
    other.UnlockAllForSession(2);
    Self.Send('d');
    Self.Receive();
    return 0;
  });
  ASSERT_EQ(child.Receive(), 'y');
  EXPECT_TRUE(manager.Lock(1, IS, false));
  EXPECT_FALSE(manager.Lock(1, X, false));
  EXPECT_TRUE(manager.Lock(1, S, false));
  EXPECT_FALSE(manager.Lock(1, RW, false));
  TZDRTableLockRecord record;
  ASSERT_TRUE(manager.GetLockRecord(1, record));
  EXPECT_FALSE(record.RWHeld);

  child.Send('g');
  ASSERT_EQ(child.Receive(), 'd');
  EXPECT_TRUE(manager.Lock(1, RW, false));
  manager.Unlock(1, RW);
  manager.Unlock(1, S);
  EXPECT_TRUE(manager.Lock(1, X, false));
  manager.UnlockAllForSession(1);
  child.Send('q');
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_FALSE(m->IsPageByteLocked(LockPage, 0));
}

// ---- several processes at once, against a model of what excludes what ----

// One hold as a session of a child process saw it: granted after At and
// given back after Until (the byte itself was held at least that long).
struct THoldSpan {
  Integer Slot;
  Byte Mode;
  char Record;
  Int64 At;
  Int64 Until;
};

Int64 NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Whether the model lets two sessions hold these at the same time.
bool Excludes(const THoldSpan& A, const THoldSpan& B) {
  if (A.Slot == B.Slot) return false;
  auto pair = [&](Byte P, Byte Q) { return (A.Mode == P && B.Mode == Q) || (A.Mode == Q && B.Mode == P); };
  if (A.Mode == X || B.Mode == X) return true;
  if (pair(RW, RW) || pair(RW, S) || pair(IRW, IRW)) return true;
  return A.Mode == U && B.Mode == U && A.Record == B.Record;
}

// Random requests and releases of two sessions (slots First and First + 1)
// of a process of their own, each hold written to Log when it ends.
int RunRandomSessions(TChildProcess& Self, const AnsiString& Path, Integer LockPage, Integer First,
                      unsigned Seed, Integer Steps, const std::string& Log) {
  try {
    // Three processes meet at the file mutex all the time: the usual
    // time-out, not the tests' short one.
    TZDRDiskPageManager manager{TZDRLockParams{}};
    bool readOnly = false;
    manager.OpenDatabaseFile(Path, u"", false, false, readOnly);
    TZDRTableLockFile file(&manager, Wait, Table, nullptr);
    file.TickCount = [] { return Now; };
    file.OpenFile(LockPage);
    TSessionLocks sessions(file);
    std::mt19937 random(Seed);
    // Per session the modes held, with when each was granted (IS first).
    std::map<Integer, std::map<Byte, std::pair<char, Int64>>> held;
    std::vector<THoldSpan> spans;
    auto release = [&](Integer Slot, Byte Mode) {
      const auto [record, at] = held[Slot][Mode];
      spans.push_back({Slot, Mode, record, at, NowNs()});
      held[Slot].erase(Mode);
      return sessions.Unlock(Slot, Mode);
    };
    Self.Send('r');
    if (Self.Receive() != 'g') return 2;
    for (Integer step = 0; step < Steps; ++step) {
      const Integer slot = First + Integer(random() % 2);
      auto& mine = held[slot];
      if (!mine.count(IS)) {
        if (sessions.Lock(slot, IS)) mine[IS] = {'-', NowNs()};
        continue;
      }
      if (random() % 3 == 0 && mine.size() > 1) {
        // Give back one of the modes taken after IS.
        auto it = std::next(mine.begin(), 1 + Integer(random() % (mine.size() - 1)));
        if (it->first == IS) it = mine.begin();
        if (!release(slot, it->first)) return 3;
        continue;
      }
      if (mine.size() == 1 && random() % 16 == 0) {
        if (!release(slot, IS)) return 3;
        continue;
      }
      static constexpr Byte modes[] = {S, S, S, IRW, RW, RW, U, X};
      const Byte mode = modes[random() % 8];
      if (mine.count(mode)) continue;
      const char record = random() % 2 ? 'a' : 'b';
      // Now and then a request that waited, whose priority holds others
      // back until it is cleared, as a lock manager clears it when it gives
      // up.
      const Cardinal waited = random() % 4 == 0 ? Waited125 : 0;
      if (sessions.Lock(slot, mode, RecordOf(record), waited)) {
        mine[mode] = {mode == U ? record : '-', NowNs()};
      } else if (waited != 0) {
        sessions.ClearWait(slot, mode);
      }
    }
    for (auto& [slot, modes] : held) {
      while (modes.size() > 1) {
        auto it = std::prev(modes.end());
        if (it->first == IS) it = modes.begin();
        if (!release(slot, it->first)) return 3;
      }
      if (!modes.empty() && !release(slot, IS)) return 3;
    }
    std::ofstream out(Log, std::ios::trunc);
    for (const THoldSpan& h : spans)
      out << h.Slot << ' ' << Integer(h.Mode) << ' ' << h.Record << ' ' << h.At << ' ' << h.Until << '\n';
    out.close();
    return out ? 0 : 4;
  } catch (const std::exception& e) {
    std::ofstream(Log, std::ios::trunc) << "error " << e.what() << '\n';
    return 1;
  } catch (...) {
    return 1;
  }
}

// Three processes of two sessions each take and give back every mode at
// random against one lock file; no two holds that exclude each other may
// overlap in time, and nothing is left held at the end. Releases of "S" run
// outside the file mutex, so this is what shows that no take can tell.
TEST_F(TableLockFileTest, RandomRequestsOfThreeProcessesNeverHoldWhatExcludesAtOnce) {
  const unsigned seed = EnvNumber("VX_LOCK_PROCESSES_SEED", 20261220u);
  const Integer steps = static_cast<Integer>(EnvNumber("VX_LOCK_PROCESSES_STEPS", 3000u));
  SCOPED_TRACE("seed " + std::to_string(seed));
  auto m = Database(8);
  StopCacheManagerThread();
  const AnsiString path = Path();
  const Integer lockPage = LockPage;
  std::vector<std::unique_ptr<TChildProcess>> children;
  std::vector<std::string> logs;
  for (Integer c = 0; c < 3; ++c) {
    const std::string log = Path(("holds" + std::to_string(c)).c_str());
    logs.push_back(log);
    children.push_back(std::make_unique<TChildProcess>([=](TChildProcess& Self) {
      return RunRandomSessions(Self, path, lockPage, 2 * c, seed + unsigned(c), steps, log);
    }));
  }
  for (auto& child : children) ASSERT_EQ(child->Receive(), 'r');
  for (auto& child : children) child->Send('g');
  for (Integer c = 0; c < 3; ++c) EXPECT_EQ(children[size_t(c)]->Wait(), 0) << ContentFrom(logs[size_t(c)], 0);

  std::vector<THoldSpan> spans;
  for (const std::string& log : logs) {
    std::ifstream in(log);
    THoldSpan h{};
    Integer mode = 0;
    while (in >> h.Slot >> mode >> h.Record >> h.At >> h.Until) {
      h.Mode = static_cast<Byte>(mode);
      spans.push_back(h);
    }
  }
  std::map<Byte, Integer> granted;
  for (const THoldSpan& h : spans) ++granted[h.Mode];
  // Every kind of hold happened, readers beside writers included. How often
  // a writer's mode is granted depends on how the three processes are
  // scheduled (on two busy cores "RW" came eight times in 9 000 requests),
  // so only its happening at all is asked.
  for (const Byte mode : {IS, S, IRW, RW, U}) EXPECT_GT(granted[mode], 0) << TableLockModeLetters(mode);
  std::sort(spans.begin(), spans.end(), [](const THoldSpan& A, const THoldSpan& B) { return A.At < B.At; });
  Integer overlaps = 0;
  for (size_t i = 0; i < spans.size(); ++i)
    for (size_t j = i + 1; j < spans.size() && spans[j].At < spans[i].Until; ++j)
      if (Excludes(spans[i], spans[j]) && ++overlaps <= 5)
        ADD_FAILURE() << "slot " << spans[i].Slot << ' ' << TableLockModeLetters(spans[i].Mode) << " and slot "
                      << spans[j].Slot << ' ' << TableLockModeLetters(spans[j].Mode) << " held at once";
  EXPECT_EQ(overlaps, 0);

  // Nothing is left: one session takes the table exclusively at once.
  auto lockFile = LockFileOf(*m);
  TSessionLocks sessions(*lockFile);
  EXPECT_TRUE(sessions.Lock(7, IS));
  EXPECT_TRUE(sessions.Lock(7, X));
}

TEST_F(TableLockFileTest, DeletingTheFileFreesItsPages) {
  auto m = Database(700);
  const Integer usedBefore = m->GetTotalPageCount() - m->GetFreePageCount();
  const Integer first = CreateLockFile(*m, 13);
  EXPECT_EQ(m->GetTotalPageCount() - m->GetFreePageCount(), usedBefore + 2);

  TZDRTableCache cache(m.get(), m->Cache.get());
  cache.TableID = 13;
  TZDRTableLockFile deleter(m.get(), Wait, 13, &cache);
  deleter.DeleteFile(first, 1, 6);
  cache.CommitChanges(6, TableLockFileStateType, 0);
  EXPECT_EQ(m->GetTotalPageCount() - m->GetFreePageCount(), usedBefore);
}

}  // namespace
