// The one operating-system handle of an open database file.
//
// Everything the engine does to a database file on disk goes through this
// class: positioned reads and writes, the size, flushing, the byte-range locks
// that processes sharing the file use as mutexes and as markers of live
// sessions, and the scan for a database that starts somewhere inside a larger
// file (a database appended to another file).
//
// All positions and sizes are 64-bit. Every failure raises EZDRException with
// a native error code; texts that carry a system error add the Windows error
// number and the system's text for it. Lock calls and the two lock tests
// answer instead of raising (on a closed file they raise like any other call).
//
// One object is shared by all threads of a process that use the database.
// Reads and writes with the lock flag set run under the object's own
// re-entrant lock, which SetSize and FindSignature always take; byte-range
// locks coordinate processes, not the threads of one process. A lock belongs
// to the handle: a second lock of a byte that this handle already holds fails
// like any other conflict, and the operating system drops every lock of a
// process that ends.
#pragma once

#include <atomic>
#include <memory>

#include "platform/rtl/Types.h"
#include "platform/win/Files.h"

struct TFileSegment;
struct TFileReadSegment;

class TZDRReadWriteThreadSyncBySingleCriticalSection;

// The database header as far as the file layer recognises it: the signature,
// then the format version as a little-endian IEEE double at offset 4. A
// database is accepted when MinDatabaseVersion <= version <= MaxDatabaseVersion.
inline constexpr char ZDRDatabaseSignature[5] = "ZDR5";
inline constexpr Integer ZDRDatabaseHeaderSize = 298;
inline constexpr double ZDRMinDatabaseVersion = 5.0;
inline constexpr double ZDRMaxDatabaseVersion = 5.999999;

class TZDRDatabaseFile {
public:
  // AccessMode values.
  static constexpr Byte AccessReadOnly = 0;
  static constexpr Byte AccessReadWrite = 1;
  // ShareMode values.
  static constexpr Byte ShareExclusive = 0;
  static constexpr Byte ShareShared = 1;

  // Closed, read-write and shared until a create or open sets the modes.
  TZDRDatabaseFile();
  // Closes an open file; a failure of that close is swallowed (call CloseFile
  // first to see it).
  ~TZDRDatabaseFile();
  TZDRDatabaseFile(const TZDRDatabaseFile&) = delete;
  TZDRDatabaseFile& operator=(const TZDRDatabaseFile&) = delete;

  // Names: a file is named by exactly one of the two paths, the other being
  // empty. The wide path is used when it is set, else the ANSI one.

  // Needs a closed file. Creates the file, replacing an existing one, and
  // opens it read-write and exclusively. Both paths empty: 30374; failure:
  // 30361.
  void CreateFile(const AnsiString& AnsiPath, const WideString& WidePath);
  // Needs a closed file. Opens an existing file with the asked modes
  // (AccessMode 0 read-only, 1 read-write; ShareMode 0 exclusive, 1 shared;
  // other values: 30366, 30367). Unless SkipExistenceCheck is set a missing
  // file raises 11351. A read-write open that fails is tried once more
  // read-only; the modes come back as used. Failure: 30364.
  void OpenFile(const AnsiString& AnsiPath, const WideString& WidePath, bool SkipExistenceCheck,
                Byte& AccessMode, Byte& ShareMode);
  // Needs an open file. Failure (30365) leaves it open.
  void CloseFile();
  // Needs a closed file. Deletes the file by its ANSI path when that is set,
  // then by its wide path when that is set; failure of either: 30362.
  void DeleteFile();

  // Needs an open file. Moves the file pointer to Position from the start;
  // when it cannot get there: ErrorCode, or 30372 when ErrorCode is 0.
  void Seek(Integer ErrorCode, Int64 Position);
  void SetPosition(Int64 Position);  // Seek with ErrorCode 0
  Int64 GetPosition();  // 30373
  // Grows (with zeros) or cuts the file to NewSize bytes; 30370.
  void SetSize(Int64 NewSize);
  Int64 GetSize();  // 30371

  // Reads Count bytes at Position into Buffer, under the object's lock when
  // UseLock is set. Reading exactly up to the end of the file is allowed; a
  // range past it raises 11673. Any other failure, a read that delivers fewer
  // bytes than asked included, raises ErrorCode; the buffer is then not to be
  // used. The file pointer ends after the bytes read.
  void ReadBuffer(void* Buffer, Integer ErrorCode, bool UseLock, Int64 Position, Integer Count);
  // Whether the file holds no data at all in Count bytes from Position (see
  // FileRangeIsHole): they read as zeros. False where the system cannot
  // tell, for a range past the end, and for a closed file. Under the
  // object's lock; the file pointer does not move.
  bool HoldsNoData(Int64 Position, Integer Count);
  // One read that fills Count buffers one after the other from Position on
  // (under the object's lock). A range that reaches past the end of the file
  // reads what lies before it: answers the bytes read, 0 from the end on, -1
  // for a handle opened without read access (nothing read). Failure raises
  // ErrorCode. Not counted as an access: the caller compares AccessCount
  // before and after to know that nothing else touched the file meanwhile.
  Integer ReadSegmentsUpTo(const TFileReadSegment* Segments, Integer Count, Integer ErrorCode, Int64 Position);
  // Moves on after every other call that reads, writes, resizes, flushes,
  // locks, unlocks or tests a lock through this handle, and at its open and
  // close (whether the call succeeded or not). Bytes read through this
  // handle before an access may be older than what the file held after it:
  // a process learns of another one's commit only through such calls.
  Cardinal AccessCount() const noexcept { return FAccessCount.load(std::memory_order_acquire); }
  // Writes Count bytes from Buffer at Position (growing the file when the
  // range reaches past its end); failure raises ErrorCode.
  void WriteBuffer(const void* Buffer, Integer ErrorCode, bool UseLock, Int64 Position, Integer Count);
  // The same for Count buffers that lie one after the other from Position
  // on, in one system call (adjacent pages).
  void WriteSegments(const TFileSegment* Segments, Integer Count, Integer ErrorCode, bool UseLock, Int64 Position);
  // Writes the file's data to the device; 30379.
  void FlushFileBuffers();
  // Whether something was written or the size changed through this handle
  // since it was opened or last flushed.
  bool HasUnflushedWrites() const noexcept { return FUnflushed.load(); }

  // Exclusive lock of Count bytes from Position, failing at once when another
  // handle, or this one, holds an overlapping lock. On an exclusively opened
  // file nothing is locked and the answer is true. Count <= 0 answers false.
  bool LockByte(Integer Count, Int64 Position);
  // Releases a range locked by LockByte with the same Count and Position;
  // true on an exclusively opened file.
  bool UnlockByte(Integer Count, Int64 Position);
  // Whether someone, this handle included, holds a lock on the byte or on
  // any byte of the range; false on an exclusively opened file.
  bool IsByteLocked(Int64 Position);
  bool IsRegionLocked(Integer Count, Int64 Position);

  // Whether a valid database header lies at Position: the signature and a
  // version in range, with at least one byte of the file after the header
  // (a header alone is no database). Header read errors raise 11295.
  bool IsHeaderAt(Int64 Position);
  // The first position at or after Start where Signature lies, relative to
  // Start, or -1 when there is none. For the database signature only a place
  // where IsHeaderAt holds counts, so a stray signature with a bad version is
  // passed over. Read errors raise 11293.
  Int64 FindSignature(const char (&Signature)[5], Int64 Start);

  const AnsiString& FileName() const noexcept { return FFileName; }
  const WideString& FileNameUnicode() const noexcept { return FFileNameUnicode; }
  Byte AccessMode() const noexcept { return FAccessMode; }
  Byte ShareMode() const noexcept { return FShareMode; }
  Cardinal FlagsAndAttributes() const noexcept { return FFlagsAndAttributes; }
  NativeInt Handle() const noexcept { return FHandle; }
  bool IsOpen() const noexcept { return FIsOpen; }
  // The ANSI path followed by the wide path (one of them is empty), as the
  // messages show it; file names are UTF-8.
  AnsiString DisplayName() const;

private:
  void CheckOpen(const char* Operation) const;
  void CheckClosed(const char* Operation) const;
  // The file pointer and size for messages; -1 when they cannot be had.
  Int64 PositionForMessage() const;
  // Transfers are positioned, so the file pointer they leave after the bytes
  // is only noted, and the system's pointer moved when someone asks for it.
  // A write of Count bytes at Position by Write(done), under the lock when
  // UseLock; ErrorCode on failure or a short write.
  template <typename TWrite>
  void WriteWith(Integer ErrorCode, bool UseLock, Int64 Position, Int64 Count, TWrite&& Write);
  void NotePosition(Int64 Position) noexcept { FNotedPosition.store(Position, std::memory_order_relaxed); }
  Int64 NotedPosition() const noexcept { return FNotedPosition.load(std::memory_order_relaxed); }
  Int64 SizeForMessage() const;
  // The bodies of GetSize, IsHeaderAt and the lock tests, for an open file.
  Int64 ReadSize();
  bool HeaderLiesAt(Int64 Position);
  bool TestLock(Integer Count, Int64 Position);

  AnsiString FFileName;
  // Where the last transfer left the file pointer; -1: the system's pointer.
  std::atomic<Int64> FNotedPosition{-1};
  WideString FFileNameUnicode;
  Byte FAccessMode;
  Byte FShareMode;
  Cardinal FFlagsAndAttributes;
  NativeInt FHandle;  // a THandle of platform/win/Files.h
  // The open file behind FHandle for the reads, which so skip the look-up
  // of the handle; set and dropped with FHandle.
  TFileReadRef FReader;
  // The same for the byte locks and their tests.
  TFileLockRef FLocker;
  bool FIsOpen = false;
  // Set by every write and size change through this handle, cleared by a
  // flush that succeeded.
  std::atomic<bool> FUnflushed{false};
  std::atomic<Cardinal> FAccessCount{0};
  // Counts the access at the end of the scope, however it ends.
  struct TAccessNote {
    std::atomic<Cardinal>& Count;
    ~TAccessNote() { Count.fetch_add(1, std::memory_order_acq_rel); }
  };
  std::unique_ptr<TZDRReadWriteThreadSyncBySingleCriticalSection> FSync;
};
