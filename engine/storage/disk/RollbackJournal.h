// The rollback journal of a database file: what makes a commit survive a
// crash, a full disk or a failed write.
//
// Every write to a database file opened read-write runs inside a unit of
// atomic writes (but for the session state of table lock files, written in
// place: TZDRDiskPageManager::WriteSessionStateBuffer). Before a byte range that the file held when the unit began
// is overwritten, its old image is appended to the journal, a file beside the
// database named after it with ZDRJournalSuffix appended
// ("notes.zdb" -> "notes.zdb.journal"), and the journal is flushed before the
// database file is written. When the unit ends the database file is flushed
// and the journal is emptied (flushed again): that is the moment the unit's
// writes become the file's state. (A unit marked MarkUndoHarmless leaves the
// emptying to reach the disk with the next unit's first flush.) A unit that fails, and a unit of a process
// that died, is undone by writing the old images back and cutting the file to
// its size at the start of the unit.
//
// Journal file: a 32-byte header, then records.
//   header  0 "ZDRJ", 4 version byte (3), 5..7 zero, 8 UInt64 nonce of the
//           unit, 16 Int64 size of the database file when the unit began,
//           24 UInt32 count of the records of the batches before the last,
//           28 CRC-32 of bytes 0..27
//   record  Int64 position in the database file, Int32 count (> 0), the count
//           old bytes, CRC-32 of the nonce and the record's previous bytes
// Records are appended in batches before the ranges they cover are written:
// a batch is written, with the header rewritten to count the records of the
// batches before it, and flushed once; only then does the database file
// change. So the counted records are durable and must be sound, and what
// lies past them is the last batch: whole when its flush ended (the file
// may have changed after it), or cut short by a crash while the journal
// itself was written (then it covers nothing written). Either way its whole
// records hold what the file held when the unit began and are put back
// with the counted ones. (The header lies in the file's first sector,
// which a device writes whole or not at all; version 2 journals, whose
// count was flushed after each batch, are read the same way.)
//
// Recovery puts back the counted records and the whole ones of the last
// batch, and cuts the file to its old size.
// It checks the journal first and writes nothing to the database file
// unless all of it is sound: a header that fails its check, a counted record
// that is cut or fails its check, or bytes past the counted records that are
// neither a torn batch (whole records, then one cut short, or zeros) nor
// nothing raise 50109 and leave the journal where it is, for someone to look
// at. A journal shorter than a header, one whose header was never written
// (zeros), or one that holds only a header it cannot read, was cut off before
// its unit wrote anything, and is cleared. (Version 1 journals, which had no
// count, are refused as damaged.)
//
// Who recovers: the journal file's own byte 0 is the journal lock, a
// byte-range lock held by the process (handle) whose unit is open, from the
// start of its unit until its journal is empty again. A journal that holds
// records while nobody holds the lock belongs to a unit that never ended;
// whoever takes the lock first (an opening process, or any process starting
// a unit) puts its old images back before going on. Byte 1 is the
// recovery byte: every taker of the journal lock takes it first (both or
// neither: it is never held while the lock is waited for) and gives it back
// once it has put back what it found, so that a reader who finds the lock
// held can tell a live unit from one putting a dead unit's pages back, and
// waits for the second (RecoverDeadUnit). The database file's
// format is not touched. Within a process, units are owned by one thread at
// a time and nest on that thread; other threads wait for the unit to end.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/rtl/Types.h"

class TZDRDatabaseFile;
class TZDRPendingPageJournal;

inline constexpr char ZDRJournalSuffix[] = ".journal";
inline constexpr Integer ZDRJournalHeaderSize = 32;

// Only to measure what the journal costs: with it off, a database file opened
// or created afterwards is written in place, with no journal and no flush at
// commit, so a crash or a failed write can leave a commit half-written. A
// journal that a crash left is still put back at the open. On by default;
// files already open keep what they had.
void SetRollbackJournalEnabledForMeasuring(bool Enabled) noexcept;
bool RollbackJournalEnabled() noexcept;

// Only for tests: bounds the buffers a journal keeps for the old bytes it
// read to Bytes (0: the usual bound of a few megabytes), so that a test
// reaches the bound over a small file. Journals read it at each piece.
void SetJournalReadBuffersLimitForTesting(size_t Bytes) noexcept;

class TZDRRollbackJournal {
public:
  explicit TZDRRollbackJournal(TZDRDatabaseFile& DatabaseFile);
  // Closes the journal (never raises).
  ~TZDRRollbackJournal();
  TZDRRollbackJournal(const TZDRRollbackJournal&) = delete;
  TZDRRollbackJournal& operator=(const TZDRRollbackJournal&) = delete;

  // Deletes the journal of the database file of that name and the
  // pending-page files beside it ("<name>.journal", "<name>.journal-<n>"):
  // what a database leaves besides itself, for when it is dropped. Answers
  // the name of a file that could not be deleted, empty when none stayed.
  static AnsiString DeleteFilesOf(const AnsiString& DatabaseAnsi, const WideString& DatabaseWide);
  // Before the closed database file of that name is renamed: the journal is
  // found by the database's name, so a unit that a dead process left in it
  // is put back into the file now (50101 when a live unit holds the
  // journal's lock for Timeout milliseconds; the file must be free to open
  // exclusively). A database without a journal is left as it is.
  static void RecoverBeforeRename(const AnsiString& DatabaseAnsi, const WideString& DatabaseWide, Integer Timeout);
  // After the database file was renamed: its journal files (the pending-page
  // files a dead process left, and an empty journal) take the new name.
  // Answers the name of a file that could not be moved, empty when all went.
  static AnsiString MoveFilesOf(const AnsiString& OldAnsi, const WideString& OldWide, const AnsiString& NewAnsi,
                                const WideString& NewWide);

  // Opens the journal of the open database file. ReadWrite creates it when
  // missing (50103 when that fails) and Fresh empties it (a new database
  // replaces whatever an old one left); read-only only an existing journal is
  // opened, and none is no error (IsOpen stays false).
  void Open(bool ReadWrite, bool Fresh);
  // Closes the journal and deletes its file when it holds nothing and no other
  // handle has it open. Never raises.
  void Close() noexcept;
  bool IsOpen() const noexcept;
  bool IsReadWrite() const noexcept { return FReadWrite; }
  AnsiString FileName() const;
  // The name as it was given: one of the two is empty.
  const AnsiString& AnsiFileName() const noexcept { return FAnsiName; }
  const WideString& WideFileName() const noexcept { return FWideName; }

  // At the open of the database: when the journal holds a unit that never
  // ended and the lock can be had within Timeout milliseconds, puts the old
  // images back (a journal opened read-only raises 50102 instead). Answers
  // whether something was put back. A lock held longer belongs to a live
  // unit, which is not touched.
  bool RecoverAtOpen(Integer Timeout);

  // Starts a unit, or a nested level of the calling thread's unit. The
  // outermost level waits up to Timeout milliseconds for the units of other
  // threads and processes (50101) and first undoes a unit that a dead
  // process left.
  void Begin(Integer Timeout);
  // Keeps the stored image of the bytes of [Position, Position + Count) that
  // the file held when the unit began and that are not kept yet. Without
  // Durable the image is kept in memory only: a failed unit puts it back,
  // a crash does not (for bytes that nothing durable refers to, such as a
  // page taken for changes not committed yet). A later durable protection
  // of the same bytes journals the image kept.
  // NewPages, when given, are the bytes the write that follows puts there:
  // page k of NewPageSize bytes from Position + k * NewPageSize on. Only the
  // old bytes that differ from them are then kept (and journaled, when
  // Durable), since the write leaves the others as they were; they stay
  // open to a later protection, which finds them unchanged in the file.
  void Protect(Int64 Position, Int64 Count, bool Durable = true, const Byte* const* NewPages = nullptr,
               Int64 NewPageSize = 0);
  // Makes every kept image durable; called before each write of the
  // database file in the unit.
  void BeforeWrite();
  // Called instead of BeforeWrite before a write of bytes that were all
  // protected without Durable and lie within SizeAtStart: nothing durable
  // refers to them, so the write needs no record of its own and no flush
  // before it (a crash may leave it written or not, as with any such
  // bytes), once the unit flushed its journal a first time; before that it
  // is a BeforeWrite. The unit's end flushes the file and an undo puts the
  // images back, as for any write.
  void BeforeVolatileWrite();
  // The file's size when the calling thread's unit began (-1 outside one).
  Int64 SizeAtStart() const noexcept { return InUnit() ? FOriginalSize : -1; }
  // Called at the outermost level of a unit whose undo after a crash harms
  // nothing, because nothing durable can refer to what it writes before a
  // later unit does (pages taken from the free space for changes not made
  // yet). Its end flushes the database file and empties the journal, but
  // leaves the emptying to reach the disk with the next flush of the
  // journal: every unit flushes its journal before it changes the database
  // file, so a unit written after this one finds it durably ended, and a
  // power loss before that only undoes this unit. A nested level is left
  // as it is.
  void MarkUndoHarmless() noexcept;
  // Ends one level. The outermost level flushes the database file and
  // empties the journal; when either fails the unit is undone and the error
  // raised. A level of a unit that was undone raises 50106.
  void Commit();
  // Ends one level and undoes the whole unit now: the file holds again what
  // it held when the outermost level began. The enclosing levels can only
  // end with Rollback (their writes and Commit raise 50106). Failures are
  // reported, never raised; the journal then stays for recovery.
  void Rollback() noexcept;

  // Puts back the unit of a process that died in the middle of it, for a
  // reader about to read the file: the dead unit's pages would otherwise be
  // read as the file's state until some process begins a unit. An empty
  // journal answers false at once (no unit was cut off, and no recovery is
  // under way anywhere, since recovery empties the journal last), and so
  // does a journal whose lock is held (a live unit, whose Begin recovered
  // first). Otherwise the lock is taken (waiting up to Timeout ms) and what
  // the journal still holds is put back as at open (50102 for a journal
  // open read-only). True when something was put back. A lock held together
  // with the recovery byte is a recovery under way elsewhere (another
  // process, or another thread of this one): its pages are half put back, so
  // the call waits for its end, up to Timeout ms (50101 after that), and
  // looks again.
  bool RecoverDeadUnit(Integer Timeout);
  // Runs Work while no unit is under way in any process (the journal lock
  // held) and none that a dead process left waits in the journal; answers
  // false, without running Work, when that cannot be had at once. It never
  // waits: its caller may hold the free-space lock, which units take after
  // the journal's.
  bool WhileNoUnit(const std::function<void()>& Work);
  // Whether the calling thread holds an open unit.
  bool InUnit() const noexcept;
  // The calling thread's nesting depth; 0 outside a unit.
  Integer Depth() const noexcept { return InUnit() ? FDepth : 0; }
  // Whether the unit of the calling thread was undone.
  bool Undone() const noexcept { return InUnit() && FUndone; }
  // Called after old images left by another process were put back, so that
  // the owner drops what it cached of the file.
  std::function<void()> OnRecovered;
  // The nonce of the calling thread's unit (its journal header's), 0 outside
  // one.
  UInt64 UnitNonce() const noexcept { return InUnit() ? FNonce : 0; }
  // The nonces of the units of dead processes that this journal object put
  // back, the latest last (a few at most are kept).
  std::vector<UInt64> RecoveredNonces() const;
  // Called when the outermost level's writes are durable in the file, just
  // before the journal is emptied (the moment the unit becomes the file's
  // state). A failure undoes the unit.
  std::function<void()> BeforeCommitPoint;

private:
  // Old bytes of the file, read into their buffer right after it is made
  // or taken again: not zeroed first, since every image is a page or more
  // and the read fills all Size bytes.
  class TImageBytes {
  public:
    TImageBytes() = default;
    explicit TImageBytes(size_t Size) : TImageBytes(Size, Size) {}
    TImageBytes(size_t Size, size_t Capacity) : FData(new Byte[Capacity]), FSize(Size), FCapacity(Capacity) {}
    Byte* data() noexcept { return FData.get(); }
    const Byte* data() const noexcept { return FData.get(); }
    size_t size() const noexcept { return FSize; }
    size_t capacity() const noexcept { return FCapacity; }
    // The buffer taken again for Size bytes (at most its capacity), which
    // the caller fills whole.
    void Reuse(size_t Size) noexcept { FSize = Size; }
    const Byte* begin() const noexcept { return FData.get(); }
    const Byte* end() const noexcept { return FData.get() + FSize; }
    // Size zero bytes held without a buffer (data() is null): the old bytes
    // of pages the file grew by before the unit, such as those a bulk load
    // takes, which hold nothing yet.
    static TImageBytes Zeros(size_t Size) noexcept {
      TImageBytes zeros;
      zeros.FSize = Size;
      return zeros;
    }
    bool IsZeros() const noexcept { return !FData && FSize > 0; }

  private:
    std::unique_ptr<Byte[]> FData;
    size_t FSize = 0;
    size_t FCapacity = 0;
  };
  struct TImage {
    Int64 Position;
    TImageBytes Bytes;
  };

  [[noreturn]] void Fail(Integer Code, const char* What) const;
  // Takes the recovery byte and the journal lock, both or neither, waiting
  // up to Timeout ms.
  bool LockWithin(Integer Timeout);
  // Gives the journal lock back; EndRecovery the recovery byte.
  void Unlock() noexcept;
  void EndRecovery() noexcept;
  // RecoverFromFile with both bytes held (LockWithin). The recovery byte goes
  // once the file is whole again. After a failure the journal lock goes
  // first, then the recovery byte: a reader who waited finds the lock free,
  // tries the recovery itself and meets the failure, rather than reading a
  // file half put back.
  bool RecoverHoldingLocks();
  Int64 JournalSize() const;
  void WriteJournal(Int64 Position, const std::vector<Byte>& Bytes);
  void FlushJournal();
  // Cuts the journal to nothing; Durable flushes the cut.
  void EmptyJournal(bool Durable = true);
  void PendHeader();
  // The header of the unit with Count durable records.
  void MakeHeader(Byte* Header, Cardinal Count) const noexcept;
  [[noreturn]] void Damaged(const AnsiString& What) const;
  // Applies the records of the journal file; raises when it cannot.
  bool RecoverFromFile();
  // Writes the kept images back, cuts the file and empties the journal.
  void RestoreFromMemory();
  // The same after a failure: what cannot be put back is reported, and the
  // journal stays for the next unit or open to apply.
  void RestoreOrReport() noexcept;
  void ResetUnit() noexcept;
  void LeaveUnit() noexcept;

  TZDRDatabaseFile& FDatabaseFile;
  NativeInt FHandle;
  bool FReadWrite = false;
  AnsiString FAnsiName;
  WideString FWideName;

  std::recursive_timed_mutex FUnitMutex;
  std::atomic<std::thread::id> FOwner{};
  Integer FDepth = 0;
  bool FUndone = false;
  // The unit's state: size of the file at its start, its nonce, the journal
  // bytes written and those still to write, the kept ranges (start -> end)
  // and their images.
  Int64 FOriginalSize = 0;
  UInt64 FNonce = 0;
  mutable std::mutex FRecoveredLock;
  std::vector<UInt64> FRecovered;
  bool FHeaderPending = false;
  bool FTouched = false;
  bool FUndoHarmless = false;
  Int64 FJournalLength = 0;
  // Records flushed to the journal, the count its header holds (those of
  // the batches before the last), and records waiting in FPending.
  Cardinal FRecordCount = 0;
  Cardinal FHeaderCount = 0;
  Cardinal FPendingRecords = 0;
  std::vector<Byte> FPending;
  std::map<Int64, Int64> FKept;
  std::vector<TImage> FImages;
  // The images kept in memory only, by position; their ranges are in FKept.
  std::map<Int64, TImage> FVolatileImages;
  // Old bytes read for a comparison with the bytes to be written, by
  // position: the parts left unkept are still what the file holds, so a
  // later protection of them compares again without reading.
  // Bounded: the buffers of FSeen and FSpareSeen hold at most SeenLimit
  // bytes together (see the .cpp), and the oldest pieces are forgotten to
  // make room; a forgotten piece is read again when asked for.
  std::map<Int64, TImageBytes> FSeen;
  // Buffers of forgotten pieces, taken again by the next reads of this unit
  // and of the following ones: memory already present, where a fresh buffer
  // of a large piece faults in every page it is read into.
  std::vector<TImageBytes> FSpareSeen;
  size_t FSeenBytes = 0;   // capacities of FSeen's buffers
  size_t FSpareBytes = 0;  // capacities of FSpareSeen's buffers
  // A buffer for a piece of Count bytes, a spare one when one is large
  // enough; forgets the seen pieces first when a new one would pass the
  // bound.
  TImageBytes TakeSeenBuffer(size_t Count);
  // Moves every seen piece's buffer to the spares.
  void ForgetSeen() noexcept;
  // The old bytes of [At, At + Count) (Count at most MaxPiece) as an image
  // of their own: read through a spare buffer, and held as Zeros when they
  // are all zero.
  TImageBytes ReadImage(Int64 At, Integer Count);
  // Writes an image back into the database file.
  void RestoreImage(Int64 Position, const TImageBytes& Bytes);
  // Appends the record of Image to the pending journal bytes.
  void PendRecord(const TImage& Image);
  // The old bytes of [At, At + Count), from FSeen or read from the file
  // (and then kept in FSeen); Count is at most MaxPiece.
  const Byte* OldBytes(Int64 At, Int64 Count);
  // Journals the runs of Old that differ from the bytes to be written at
  // [At, At + Count), adding each run's range to Kept.
  void KeepChangedRuns(Int64 At, Int64 Count, const Byte* Old, const Byte* const* NewPages,
                       Int64 NewPageSize, Int64 Position, std::vector<std::pair<Int64, Int64>>& Kept);
  // Adds [Low, High) to FKept, joined with the ranges it touches.
  void KeepRange(Int64 Low, Int64 High);
};

// The page numbers that one process took from the file's free space for
// changes it has not committed yet. Nothing in the file refers to them, so
// a process that dies leaves them allocated for good, unless someone gives
// them back: each process with the file open read-write keeps them in a
// journal of its own beside the file, the database's journal name with
// "-" and a slot number appended ("notes.zdb.journal-1"), whose byte 0 it
// holds locked while it has the file open. A slot whose file holds numbers
// while nobody holds the lock belongs to a process that died; whoever takes
// the lock first gives the numbers back.
//
// Entries: Int32 page number, CRC-32 of those four bytes. A number is
// listed in the unit that allocates it, before that unit's commit point (a
// crash before it finds the page free again, one after it finds it listed),
// and leaves the list, durably, before the unit that commits or frees the
// page reaches its commit point (an entry that stayed could give back a
// page that is in use). It leaves as a conditional entry: the same number
// with its CRC-32 started from the seed of that unit's nonce instead of 0.
// When the unit's commit point was never reached and its images were put
// back, the number is pending again, and whoever put the unit back knows the
// nonce and reads the entry as one; otherwise the entry checks as nothing
// and is passed over.
class TZDRPendingPageJournal {
public:
  TZDRPendingPageJournal() = default;
  ~TZDRPendingPageJournal();
  TZDRPendingPageJournal(const TZDRPendingPageJournal&) = delete;
  TZDRPendingPageJournal& operator=(const TZDRPendingPageJournal&) = delete;

  // Opens the file of Slot beside the database's journal (created when
  // Create) and takes its lock; false when the file does not exist (and is
  // not to be created) or another process holds it. 50103 when it cannot be
  // opened or made.
  bool Claim(const AnsiString& JournalAnsi, const WideString& JournalWide, Integer Slot, bool Create);
  // The slots up to MaxSlot whose files lie beside the database's journal,
  // from one listing of its folder, ascending; false when the folder cannot
  // be listed or the journal's name holds a wildcard (then every slot is to
  // be tried).
  static bool ListSlots(const AnsiString& JournalAnsi, const WideString& JournalWide, Integer MaxSlot,
                        std::vector<Integer>& Slots);
  bool IsOpen() const noexcept;
  // The file's length as opened or last written.
  Int64 Length() const noexcept { return FLength; }
  AnsiString FileName() const;
  // The sound entries of the file, with the conditional ones of the units
  // whose nonces UndoneNonces lists (units that were put back).
  std::vector<Integer> Read(const std::vector<UInt64>& UndoneNonces = {}) const;
  // Appends entries, without a flush. 50104 when the write fails.
  void Append(const std::vector<Integer>& PageNos);
  // Replaces the entries and flushes, Conditional as conditional entries of
  // the unit of Nonce. 50104 when that fails.
  void Rewrite(const std::vector<Integer>& PageNos, const std::vector<Integer>& Conditional = {}, UInt64 Nonce = 0);
  // Unlocks and closes; the file goes too when Delete. Never raises.
  void Release(bool Delete) noexcept;

private:
  [[noreturn]] void Fail(Integer Code, const char* What) const;
  NativeInt FHandle = -1;
  AnsiString FAnsiName;
  WideString FWideName;
  Int64 FLength = 0;
};
