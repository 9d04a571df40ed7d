// The table lock file: how the table locks of one process exclude the
// sessions of other processes that share the database file.
//
// Each disk table has an internal file of page type 9 whose single bytes
// stand for the table's locks. A lock is held by byte-range locking the
// database-file byte under the lock's byte, and tested by trying to lock it;
// the content of a lock byte is never read or written. A process that ends
// loses its byte locks, so the locks of a dead session vanish by themselves.
// A few bytes carry data, read and written in the clear, never through a
// page cache (N = session slots when the file was created):
//   0          "X" lock byte            14 + i       "IS" of session i
//   1          "IRW" lock byte          14 + N + i   "S" of session i
//   2          "RW" lock byte           14 + 2N + i  "U" of session i
//   3  Int32   HighSession              14 + 3N + i  RecordWait of session i
//   7  Int32   LowSession               14 + 4N + 6i LockedRecord of session i
//   11 Byte    WaitIRW                               (record id, 6 bytes)
//   12 Byte    WaitRW
//   13 Byte    WaitS
// Bytes 3 to 13 are the lock header: the slot range of the sessions that had
// the table open since the last reset, and the highest priority of a refused
// request per mode. The header and the session data start over when a
// session opens the table nobody else has open, and when one takes it
// exclusively. A database opened read-only never writes any of them.
// They are session state, not committed data: written in place, outside the
// rollback journal and unflushed. A crash ends the sessions they describe
// (with their byte locks), so what it leaves of them is stale either way,
// and the next session to open the table alone starts them over; a unit
// that is undone leaves them as the live locks have them.
//
// Every take, release and clear of one table, in every process, runs under
// the file mutex (the byte lock on the first byte of the file's first page),
// except the release of an "S" byte: that single call can only free a byte
// that the one take testing it ("RW") reads as a refusal either way. A take
// of "S" locks the mutex together with the bytes up to "RW" where it can,
// which takes the mutex and tests "RW" in one call: whoever else looks at
// those bytes does so under the mutex.
// Within a process the lock manager serialises the callers. Lock bytes are
// exclusive, so two sessions of one process exclude each other too.
#pragma once

#include <functional>
#include <memory>

#include "platform/rtl/Types.h"

class TZDRCache;
class TZDRDiskPageManager;
class TZDRInternalDBFile;
struct TZDRRecordID;
struct TZDRTableLockRecord;

class TZDRTableLockFile {
public:
  // With a Cache the file object serves CreateFile and DeleteFile through
  // that (table) cache; without one it is the direct-access file that
  // OpenFile and the lock operations use. PageManager must outlive the
  // object. WaitTime is the lock manager's wait time, which scales the
  // priorities of waiting requests.
  TZDRTableLockFile(TZDRDiskPageManager* PageManager, Integer WaitTime, Integer TableID, TZDRCache* Cache);
  // Frees the file object (a file mutex still held is released); never
  // raises.
  ~TZDRTableLockFile();
  TZDRTableLockFile(const TZDRTableLockFile&) = delete;
  TZDRTableLockFile& operator=(const TZDRTableLockFile&) = delete;

  // A new, all-zero lock file for the database's MaxSessionCount slots
  // (11889 for a count that gives no valid file), written with the cache
  // state type of lock files and State (the table's change count). Answers
  // its first page.
  Integer CreateFile(Integer SessionID, Integer State);
  // Attaches to an existing lock file and reads its chain under the file
  // mutex; the slot count follows from the size (11890 when it gives none).
  void OpenFile(Integer FirstPageNo);
  // Frees every page of the lock file at FirstPageNo through the cache.
  void DeleteFile(Integer FirstPageNo, Integer SessionID, Integer State);

  // The lock manager's three callbacks. The request's SessionID is the
  // session's slot (50090 outside the file's slots) and its RequestedMode the
  // mode concerned. TryLock answers whether the other sessions allow the
  // request; Unlock answers whether the mode's lock byte was released (All is
  // not used); ClearWait forgets the priority of a request that stopped
  // waiting. Errors of the file raise the internal-file errors.
  bool TryLock(const TZDRTableLockRecord& Request);
  bool Unlock(const TZDRTableLockRecord& Request, bool All);
  void ClearWait(const TZDRTableLockRecord& Request);

  // The clock that dates requests (GetEngineTickCount); tests replace it.
  std::function<Cardinal()> TickCount;

  Integer GetSessionCount() const noexcept { return SessionCount; }
  Integer GetWaitTime() const noexcept { return WaitTime; }
  TZDRInternalDBFile* GetFile() const noexcept { return File.get(); }

private:
  struct THeader {
    Integer HighSession = 0;
    Integer LowSession = 0;
    Byte WaitIRW = 0;
    Byte WaitRW = 0;
    Byte WaitS = 0;
  };
  // The slots to scan: the header's range, all slots when it is not a valid
  // range of this file.
  struct TRange {
    Integer Low;
    Integer High;
  };

  bool IsReadOnly() const noexcept;
  void SetSessionCount(Int64 Count, Integer Code);
  Integer OwnSlot(const TZDRTableLockRecord& Request) const;
  Byte Priority(const TZDRTableLockRecord& Request) const;
  TRange ScanRange() const noexcept;

  void ReadHeader();
  void WriteHeader();
  void ResetHeader(Integer Low, Integer High);
  void ResetSessionData();
  // Writes Size bytes at Position unless the file holds them already.
  void WriteIfChanged(const Byte* Data, Integer Size, Integer Position);
  Byte ReadRecordWait(Integer Slot);
  void WriteRecordWait(Integer Slot, Byte Value);
  void WriteLockedRecord(Integer Slot, const TZDRRecordID& RecordID);

  // Whether a lock byte of another session than Own, among Count bytes from
  // Base, is held.
  bool OthersHold(Integer Base, Integer Own) const;
  bool IsRangeLocked(Integer Position, Integer Count) const;
  // Locks Position, then runs After; when After raises, the byte is given
  // back before the error goes on.
  template <class TAfter>
  bool LockThen(Integer Position, TAfter&& After);
  // Gives a lock byte back on the way out of a failure; a failure of its own
  // is dropped for the one that is on its way.
  void UnlockQuietly(Integer Position) noexcept;
  // The refused-or-granted bookkeeping of a mode's Wait byte.
  void NoteWait(Byte& Wait, bool Granted, Byte P);

  bool TryExclusive(const TZDRTableLockRecord& Request, Integer Own);
  bool TryIntentShared(Integer Own);
  // RWFree: the caller found the "RW" byte free under the mutex it holds.
  bool TryShared(Integer Own, Byte P, bool RWFree);
  bool TryIntentReadWrite(Byte P);
  bool TryReadWrite(const TZDRTableLockRecord& Request, Integer Own, Byte P);
  bool TryRecord(const TZDRTableLockRecord& Request, Integer Own, Byte P);
  bool OthersHoldShared(const TZDRTableLockRecord& Request, Integer Own);

  Integer ISPosition(Integer Slot) const noexcept { return 14 + Slot; }
  Integer SPosition(Integer Slot) const noexcept { return 14 + SessionCount + Slot; }
  Integer UPosition(Integer Slot) const noexcept { return 14 + 2 * SessionCount + Slot; }
  Integer RecordWaitPosition(Integer Slot) const noexcept { return 14 + 3 * SessionCount + Slot; }
  Integer LockedRecordPosition(Integer Slot) const noexcept { return 14 + 4 * SessionCount + 6 * Slot; }

  TZDRDiskPageManager* PageManager;
  std::unique_ptr<TZDRInternalDBFile> File;
  Integer SessionCount = 0;
  Integer LastSession = -1;
  THeader Header;
  Integer HeaderPosition = 3;
  Integer WaitTime;
};
