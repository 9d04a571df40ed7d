#include "engine/storage/disk/TableLockFile.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/foundations/ByteCodec.h"
#include "engine/foundations/EngineUtils.h"
#include "engine/foundations/ScopeExit.h"
#include "engine/foundations/ZDRException.h"
#include "engine/foundations/ZDRStreams.h"
#include "engine/storage/disk/DiskPageManager.h"
#include "engine/storage/disk/InternalFile.h"
#include "engine/storage/records/RecordBuffers.h"
#include "engine/storage/table/TableLockManager.h"

namespace {

constexpr Integer XPosition = 0;
constexpr Integer IRWPosition = 1;
constexpr Integer RWPosition = 2;
constexpr Integer HeaderSize = 11;
constexpr Integer FixedSize = 14;
constexpr Integer BytesPerSession = 10;

// The file mutex for the length of one operation.
class TFileMutex {
public:
  explicit TFileMutex(TZDRInternalDBFile& File) : F(File) { F.LockFile(true); }
  // The mutex taken with the content bytes up to Through where none of them
  // is held (Free then tells that they were found free), else the plain
  // mutex.
  TFileMutex(TZDRInternalDBFile& File, Integer Through) : F(File) {
    Free = F.TryLockFileThrough(Through);
    if (!Free) F.LockFile(true);
  }
  ~TFileMutex() {
    try {
      F.UnlockFile(true);
    } catch (...) {
      // The handle's close releases what could not be released here.
    }
  }
  TFileMutex(const TFileMutex&) = delete;
  TFileMutex& operator=(const TFileMutex&) = delete;

  bool Free = false;

private:
  TZDRInternalDBFile& F;
};

}  // namespace

TZDRTableLockFile::TZDRTableLockFile(TZDRDiskPageManager* PageManager, Integer WaitTime, Integer TableID,
                                     TZDRCache* Cache)
    : TickCount(&GetEngineTickCount), PageManager(PageManager), WaitTime(WaitTime) {
  // Through a cache the file is written whole when it is created; without
  // one it is only ever touched byte by byte.
  File = std::make_unique<TZDRInternalDBFile>(PageManager, Cache, false, Cache == nullptr, TableID,
                                              PageTypeIDTableLocks);
}

TZDRTableLockFile::~TZDRTableLockFile() = default;

bool TZDRTableLockFile::IsReadOnly() const noexcept { return PageManager->ReadOnly; }

void TZDRTableLockFile::SetSessionCount(Int64 Count, Integer Code) {
  const Int64 size = FixedSize + BytesPerSession * Count;
  if (Count <= 0 || size > std::numeric_limits<Integer>::max())
    throw EZDRException::CreateFmt(Code, "Error - invalid MaxSessionsCount = %d", static_cast<Integer>(Count));
  SessionCount = static_cast<Integer>(Count);
  LastSession = SessionCount - 1;
}

// ---- the file ------------------------------------------------------------------

Integer TZDRTableLockFile::CreateFile(Integer SessionID, Integer State) {
  SetSessionCount(PageManager->Header.MaxSessionCount, 11889);
  Integer size = FixedSize + BytesPerSession * SessionCount;
  // A direct transfer needs the page after its range to exist, so a file
  // ending exactly at the end of a page could not have its last record
  // read. One spare byte avoids that; the slot count read back from the
  // size is the same.
  if ((Int64(size) + InternalFileHeaderSize) % PageManager->PageDataSize == 0) ++size;
  File->CreateFile(size, SessionID, State, TableLockFileStateType);
  if (TZDRMemoryStream* stream = File->GetStream()) {
    stream->SetSize(size);
    File->Save(SessionID, TableLockFileStateType, State);
  } else {
    // The pages of a new direct file hold whatever they held before.
    const std::vector<Byte> zeros(static_cast<size_t>(size), 0);
    File->WriteBytes(zeros.data(), size, true, 0);
  }
  return File->GetFirstPageNo();
}

void TZDRTableLockFile::OpenFile(Integer FirstPageNo) {
  SessionCount = 0;
  LastSession = -1;
  File->Open(FirstPageNo);
  {
    TFileMutex mutex(*File);
    File->Load(0, TableLockFileStateType, 0);
  }
  SetSessionCount((Int64(File->GetSize()) - FixedSize) / BytesPerSession, 11890);
}

void TZDRTableLockFile::DeleteFile(Integer FirstPageNo, Integer SessionID, Integer State) {
  File->Open(FirstPageNo);
  File->Load(SessionID, TableLockFileStateType, State);
  File->DeleteFile(SessionID, TableLockFileStateType, State);
  SessionCount = 0;
  LastSession = -1;
}

// ---- header and session data ---------------------------------------------------

void TZDRTableLockFile::ReadHeader() {
  if (IsReadOnly()) {
    // Nobody keeps the range up to date for a process that cannot write.
    Header.LowSession = 0;
    Header.HighSession = LastSession;
    return;
  }
  Byte block[HeaderSize];
  File->ReadBytes(block, HeaderSize, true, HeaderPosition);
  Header.HighSession = GetInt32(block);
  Header.LowSession = GetInt32(block + 4);
  Header.WaitIRW = block[8];
  Header.WaitRW = block[9];
  Header.WaitS = block[10];
}

void TZDRTableLockFile::WriteHeader() {
  if (IsReadOnly()) return;
  Byte block[HeaderSize];
  PutInt32(block, Header.HighSession);
  PutInt32(block + 4, Header.LowSession);
  block[8] = Header.WaitIRW;
  block[9] = Header.WaitRW;
  block[10] = Header.WaitS;
  WriteIfChanged(block, HeaderSize, HeaderPosition);
}

void TZDRTableLockFile::ResetHeader(Integer Low, Integer High) {
  Header = THeader();
  Header.LowSession = Low;
  Header.HighSession = High;
  WriteHeader();
}

void TZDRTableLockFile::ResetSessionData() {
  if (IsReadOnly()) return;
  // Every RecordWait 0, then every LockedRecord $FF: one block.
  std::vector<Byte> data(static_cast<size_t>(SessionCount) * 7, 0xFF);
  std::fill_n(data.begin(), SessionCount, Byte(0));
  WriteIfChanged(data.data(), static_cast<Integer>(data.size()), RecordWaitPosition(0));
}

// The first lock on a table resets bytes that almost always hold those
// values already, and a write still costs a system call and dirties the
// file for the next commit's flush. A read is cheap; the same byte lock
// covers both.
void TZDRTableLockFile::WriteIfChanged(const Byte* Data, Integer Size, Integer Position) {
  std::vector<Byte> held(static_cast<size_t>(Size));
  File->ReadBytes(held.data(), Size, true, Position);
  if (std::memcmp(held.data(), Data, static_cast<size_t>(Size)) == 0) return;
  File->WriteSessionBytes(Data, Size, Position);
}

Byte TZDRTableLockFile::ReadRecordWait(Integer Slot) {
  Byte value = 0;
  File->ReadBytes(&value, 1, true, RecordWaitPosition(Slot));
  return value;
}

void TZDRTableLockFile::WriteRecordWait(Integer Slot, Byte Value) {
  if (IsReadOnly()) return;
  File->WriteSessionBytes(&Value, 1, RecordWaitPosition(Slot));
}

void TZDRTableLockFile::WriteLockedRecord(Integer Slot, const TZDRRecordID& RecordID) {
  if (IsReadOnly()) return;
  Byte stored[RecordIDSize];
  WriteRecordID(RecordID, stored);
  File->WriteSessionBytes(stored, RecordIDSize, LockedRecordPosition(Slot));
}

TZDRTableLockFile::TRange TZDRTableLockFile::ScanRange() const noexcept {
  // A header left by a damaged or foreign file must not send the scans
  // outside the slots; scanning them all is merely slower.
  if (Header.LowSession < 0 || Header.HighSession > LastSession || Header.LowSession > Header.HighSession)
    return {0, LastSession};
  return {Header.LowSession, Header.HighSession};
}

// ---- requests ------------------------------------------------------------------

Integer TZDRTableLockFile::OwnSlot(const TZDRTableLockRecord& Request) const {
  // Another slot's number would land on the bytes of another session or mode.
  if (Request.SessionID < 0 || Request.SessionID > LastSession)
    throw EZDRException::CreateFmt(50090, "Error - invalid session ID = %d, table lock file holds %d sessions",
                                   Request.SessionID, SessionCount);
  return Request.SessionID;
}

Byte TZDRTableLockFile::Priority(const TZDRTableLockRecord& Request) const {
  return GetWaitLevelAt(TickCount(), Request.RequestTick, WaitTime);
}

bool TZDRTableLockFile::IsRangeLocked(Integer Position, Integer Count) const {
  return Count > 0 && File->IsRegionLockedAt(Position, Count);
}

bool TZDRTableLockFile::OthersHold(Integer Base, Integer Own) const {
  return IsRangeLocked(Base, Own) || IsRangeLocked(Base + Own + 1, LastSession - Own);
}

template <class TAfter>
bool TZDRTableLockFile::LockThen(Integer Position, TAfter&& After) {
  if (!File->LockByteAt(Position)) return false;
  TZDRScopeExit unlock([this, Position]() noexcept { UnlockQuietly(Position); });
  After();
  unlock.Dismiss();
  return true;
}

void TZDRTableLockFile::UnlockQuietly(Integer Position) noexcept {
  try {
    File->UnlockByteAt(Position);
  } catch (...) {
    // The failure that made the lock go back is the one to report.
  }
}

void TZDRTableLockFile::NoteWait(Byte& Wait, bool Granted, Byte P) {
  if (Granted) {
    if (P > 0 && P >= Wait && Wait != 0) {
      Wait = 0;
      WriteHeader();
    }
  } else if (P > Wait) {
    Wait = P;
    WriteHeader();
  }
}

bool TZDRTableLockFile::TryLock(const TZDRTableLockRecord& Request) {
  const Integer own = OwnSlot(Request);
  if (Request.RequestedMode == tlmShared) {
    // Every statement that reads takes "S". Its one test of a lock byte is
    // whether "RW" is held; X, IRW and RW lie between the mutex and the
    // header, and every look at them is made under the mutex, so one lock of
    // the mutex through RW takes the mutex and answers the test at once.
    // Where one of them is held (a writer's IRW, mostly) the plain mutex
    // and the test follow.
    TFileMutex mutex(*File, RWPosition);
    return TryShared(own, Priority(Request), mutex.Free);
  }
  TFileMutex mutex(*File);
  switch (Request.RequestedMode) {
    case tlmExclusive:
      return TryExclusive(Request, own);
    case tlmIntentShared:
      return TryIntentShared(own);
    case tlmIntentReadWrite:
      return TryIntentReadWrite(Priority(Request));
    case tlmReadWrite:
      return TryReadWrite(Request, own, Priority(Request));
    case tlmRecord:
      return TryRecord(Request, own, Priority(Request));
    default:
      return false;
  }
}

bool TZDRTableLockFile::TryExclusive(const TZDRTableLockRecord& Request, Integer Own) {
  if (OthersHold(ISPosition(0), Own)) return false;
  return LockThen(XPosition, [&] {
    // The holder is the only session with the table open; a range of its
    // own keeps its later requests (after X, with IS kept) inside the scans.
    ResetHeader(Own, Own);
    ResetSessionData();
    // A record lock the holder keeps through X goes on excluding the others
    // once they open the table again, which takes its record.
    if (Request.UHeld) WriteLockedRecord(Own, Request.HeldRecordID);
  });
}

bool TZDRTableLockFile::TryIntentShared(Integer Own) {
  if (File->IsByteLockedAt(XPosition)) return false;
  return LockThen(ISPosition(Own), [&] {
    Integer low = Own;
    Integer high = Own;
    bool others = false;
    if (OthersHold(ISPosition(0), Own)) {
      for (Integer i = 0; i <= LastSession; ++i) {
        if (i == Own || !File->IsByteLockedAt(ISPosition(i))) continue;
        others = true;
        low = std::min(low, i);
        high = std::max(high, i);
      }
    }
    if (!others) {
      ResetHeader(low, high);
      ResetSessionData();
      return;
    }
    ReadHeader();
    bool changed = false;
    if (Header.HighSession < high) {
      Header.HighSession = high;
      changed = true;
    }
    if (Header.LowSession > low) {
      Header.LowSession = low;
      changed = true;
    }
    if (changed) WriteHeader();
  });
}

bool TZDRTableLockFile::TryShared(Integer Own, Byte P, bool RWFree) {
  ReadHeader();
  const bool preceded = Header.WaitRW != 0 || Header.WaitIRW != 0 || P < Header.WaitS;
  bool granted = !preceded && (RWFree || !File->IsByteLockedAt(RWPosition));
  if (granted) granted = LockThen(SPosition(Own), [&] { NoteWait(Header.WaitS, true, P); });
  if (!granted) NoteWait(Header.WaitS, false, P);
  return granted;
}

bool TZDRTableLockFile::TryIntentReadWrite(Byte P) {
  ReadHeader();
  const bool preceded = Header.WaitRW != 0 || P < Header.WaitIRW;
  bool granted = !preceded && !File->IsByteLockedAt(RWPosition);
  if (granted) granted = LockThen(IRWPosition, [&] { NoteWait(Header.WaitIRW, true, P); });
  if (!granted) NoteWait(Header.WaitIRW, false, P);
  return granted;
}

bool TZDRTableLockFile::OthersHoldShared(const TZDRTableLockRecord& Request, Integer Own) {
  const TRange r = ScanRange();
  if (r.Low == r.High) return Own != r.Low;
  if (Request.SHolds == 0 || Own < r.Low || Own > r.High)
    return IsRangeLocked(SPosition(r.Low), r.High - r.Low + 1);
  return IsRangeLocked(SPosition(r.Low), Own - r.Low) || IsRangeLocked(SPosition(Own + 1), r.High - Own);
}

bool TZDRTableLockFile::TryReadWrite(const TZDRTableLockRecord& Request, Integer Own, Byte P) {
  ReadHeader();
  bool granted = P >= Header.WaitRW && !File->IsByteLockedAt(RWPosition);
  if (granted && Request.IRWHolds == 0 && File->IsByteLockedAt(IRWPosition)) granted = false;
  if (granted && OthersHoldShared(Request, Own)) granted = false;
  if (granted) granted = LockThen(RWPosition, [&] { NoteWait(Header.WaitRW, true, P); });
  if (!granted) NoteWait(Header.WaitRW, false, P);
  return granted;
}

bool TZDRTableLockFile::TryRecord(const TZDRTableLockRecord& Request, Integer Own, Byte P) {
  ReadHeader();
  const TRange r = ScanRange();
  const Integer count = r.High - r.Low + 1;
  std::vector<Byte> waits(static_cast<size_t>(count));
  std::vector<Byte> records(static_cast<size_t>(count) * RecordIDSize);
  File->ReadBytes(waits.data(), count, true, RecordWaitPosition(r.Low));
  File->ReadBytes(records.data(), count * RecordIDSize, true, LockedRecordPosition(r.Low));

  bool granted = true;
  for (Integer i = r.Low; i <= r.High && granted; ++i) {
    if (i == Own) continue;
    const size_t at = static_cast<size_t>(i - r.Low);
    if (!(ReadRecordID(records.data() + at * RecordIDSize) == Request.RecordID)) continue;
    // A longer wait for the record goes first; a held lock on it refuses.
    if (waits[at] > P || File->IsByteLockedAt(UPosition(i))) granted = false;
  }

  bool fresh = false;
  if (granted) {
    fresh = File->LockByteAt(UPosition(Own));
    // The slot's byte is this session's alone: when it cannot be taken the
    // session holds it already, and the new record replaces its old one.
    granted = fresh || Request.UHeld;
  }
  if (granted) {
    TZDRScopeExit unlock([&]() noexcept {
      if (fresh) UnlockQuietly(UPosition(Own));
    });
    WriteLockedRecord(Own, Request.RecordID);
    WriteRecordWait(Own, 0);
    unlock.Dismiss();
    return true;
  }

  const Byte stored = Own >= r.Low && Own <= r.High ? waits[static_cast<size_t>(Own - r.Low)] : ReadRecordWait(Own);
  if (P > stored) {
    // The priority is only meaningful with the record it waits for; a held
    // record lock keeps its record, which nobody can get meanwhile anyway.
    if (!Request.UHeld) WriteLockedRecord(Own, Request.RecordID);
    WriteRecordWait(Own, P);
  }
  return false;
}

bool TZDRTableLockFile::Unlock(const TZDRTableLockRecord& Request, bool All) {
  (void)All;
  const Integer own = OwnSlot(Request);
  Integer position;
  switch (Request.RequestedMode) {
    case tlmExclusive:
      position = XPosition;
      break;
    case tlmIntentReadWrite:
      position = IRWPosition;
      break;
    case tlmReadWrite:
      position = RWPosition;
      break;
    case tlmIntentShared:
      position = ISPosition(own);
      break;
    case tlmShared:
      position = SPosition(own);
      break;
    case tlmRecord:
      position = UPosition(own);
      break;
    default:
      return false;
  }
  // A reader gives its "S" byte back at the end of every statement, so the
  // mutex around that release would double its system calls. The release is
  // one call on one byte that only ever frees it, and the only take that
  // tests other sessions' "S" bytes ("RW") refuses on any one held and
  // writes nothing but its own wait on a refusal: whether the byte goes
  // while it tests or just after it, the outcome is one the order "test,
  // then release" gives. Every other release stays under the mutex.
  if (Request.RequestedMode == tlmShared) return File->UnlockByteAt(position);
  TFileMutex mutex(*File);
  return File->UnlockByteAt(position);
}

void TZDRTableLockFile::ClearWait(const TZDRTableLockRecord& Request) {
  const Integer own = OwnSlot(Request);
  Byte THeader::*wait = nullptr;
  switch (Request.RequestedMode) {
    case tlmShared:
      wait = &THeader::WaitS;
      break;
    case tlmIntentReadWrite:
      wait = &THeader::WaitIRW;
      break;
    case tlmReadWrite:
      wait = &THeader::WaitRW;
      break;
    case tlmRecord: {
      TFileMutex mutex(*File);
      WriteRecordWait(own, 0);
      return;
    }
    default:
      return;
  }
  TFileMutex mutex(*File);
  ReadHeader();
  if (Header.*wait != 0) {
    Header.*wait = 0;
    WriteHeader();
  }
}
