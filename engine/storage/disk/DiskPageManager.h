// The page manager of a database file on disk.
//
// A database file is a 298-byte header, four small system areas, optional
// reserved bytes, then pages of one fixed size numbered from 0. The header
// may sit anywhere in the file (a database appended to other content); it is
// found by its signature. A file created here at offset 0 has system area 1
// at 298 (free-space counters), area 2 at 310 (table directory counters),
// area 3 at 322 (stored-function counters), the three lock bytes at 330 and
// page 0 at 333. Files of format version 5.0 have no area 3: their lock bytes
// follow area 2 at 322 and page 0 starts at 325.
//
// The manager owns the file handle, the free-space manager (while the file is
// open) and the database cache in front of the pages. It enciphers whole
// pages of encrypted databases on their way to the file, so that cached pages
// stay in clear text; allocation maps, table lock files and active sessions
// pages stay clear in the file, as do the header (but for its random block)
// and the system areas.
//
// Processes share one file through byte-range locks on the lock bytes: the
// file byte is taken before the matching in-process lock and released before
// it, and no lock waits longer than max(GetRetryTimeout, 32) milliseconds. A
// file opened exclusively takes no file locks at all.
//
// Held writes: inside a unit the bytes of tables' committed states (their
// row and index pages and change stamps, see HoldsWrite) are not written at
// once but held
// in memory, and written all together when the outermost level commits,
// after one flush of the journal. Other sessions read those bytes only
// through the table's own locks and stamps, which outlast the unit, so they
// need not reach the file before it ends; a unit that touches thirty tables
// then costs two journal flushes instead of two per table. Reads through the
// manager see the held bytes. Everything else (allocation maps and counters,
// lock and session pages, headers and the table directory) is read by other
// processes under locks that end before the unit does, and is written at
// once, after the held writes it overlaps. Pages the open transaction took
// (pending, their old bytes kept in memory only) are not held either: nothing
// durable refers to them before the commit, so they are written at once,
// without waiting for the unit's end, when they lie inside the file as the
// unit found it and the unit holds a megabyte already.
//
// Deferred frees: pages freed inside a unit (FreePages: the pages a table's
// commit gave up) are given back to the free space when the outermost level
// commits, in one free-space operation before the held writes, instead of
// one operation per table, each of which had to flush the journal before
// its map pages were written. Until then the maps say the pages are in use,
// which is what they said when the unit began: no process can take them
// before they are free. A unit that is undone forgets them (the undo puts
// back maps in which they were never freed).
#pragma once

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_set>
#include <vector>

#include "engine/foundations/crypto/DatabaseEncryption.h"
#include "engine/storage/disk/FileWindows.h"
#include "engine/storage/page/PageManager.h"
#include "engine/storage/records/RecordBuffers.h"

// Only for tests: the bytes a unit holds before a transaction's new pages go
// to the file at once (see WritesAtOnce); -1 gives back the usual bound.
void SetPendingHoldBytesForTesting(Int64 Bytes) noexcept;

class TZDRCache;
class TZDRDatabaseFile;
class TZDRRollbackJournal;
class TZDRDatabaseCache;
class TZDRDatabaseFreeSpaceManager;
class TZDRPage;
class TZDRPageArray;
class TZDRSortedPageArray;
class TZDRReadWriteThreadSync;
class TZDRReadWriteThreadSyncByCriticalSections;
class TZDRReadWriteThreadSyncBySingleCriticalSection;

// Page type ids of the page header word at offset 16.
inline constexpr Word PageTypeIDUnknown = 0;
inline constexpr Word PageTypeIDEmpty = 1;
inline constexpr Word PageTypeIDGAM = 2;
inline constexpr Word PageTypeIDSGAM = 3;
inline constexpr Word PageTypeIDPFS = 4;
inline constexpr Word PageTypeIDFileSystemDirectory = 5;
inline constexpr Word PageTypeIDActiveSessionList = 6;
inline constexpr Word PageTypeIDTableList = 7;
inline constexpr Word PageTypeIDTablePFSMap = 8;
inline constexpr Word PageTypeIDTableLocks = 9;
inline constexpr Word PageTypeIDTableDataSmall = 10;
inline constexpr Word PageTypeIDTableDataLarge = 11;
inline constexpr Word PageTypeIDTableRows = 12;
inline constexpr Word PageTypeIDTablePFS = 13;
inline constexpr Word ZDRPageTypeIDTableMetadata = 14;
inline constexpr Word ZDRPageTypeIDTableMostUpdated = 15;
inline constexpr Word PageTypeIDStoredFunctions = 17;

// Offsets of the page header of a disk page (21 bytes).
inline constexpr Integer PageHeaderNextPageNoOffset = 4;
inline constexpr Integer PageHeaderObjectIDOffset = 8;
inline constexpr Integer PageHeaderPageTypeOffset = 16;
inline constexpr Integer DiskPageHeaderSize = 21;

// Cache state types whose pages stay clear in an encrypted file.
inline constexpr Byte FreeSpaceMapStateType = 2;
inline constexpr Byte TableLockFileStateType = 6;

inline constexpr double ZDRDatabaseVersion = 5.5;
// Files below this version have no system area 3.
inline constexpr double ZDRStoredFunctionAreaVersion = 5.099999999;
inline constexpr Integer ZDRArea1Size = 12;
inline constexpr Integer ZDRArea2Size = 12;
inline constexpr Integer ZDRArea3Size = 8;
inline constexpr Integer ZDRArea4Size = 3;
// The most session slots a database can have: the options keep
// MaxSessionCount within it, so a header beyond it is damaged.
inline constexpr Integer ZDRMaxSessionCount = 1000000;
// Session id of the free-space manager in the page cache.
inline constexpr Integer FreeSpaceManagerSessionID = -3;

// The 298-byte file header, field by field. Stored little-endian; Store and
// Load convert to and from the stored bytes.
struct TZDRDatabaseHeader {
  char Signature[4] = {'Z', 'D', 'R', '5'};
  double Version = ZDRDatabaseVersion;
  Word PageSize = 0;
  Word HeaderSize = 298;
  Word ExtentPageCount = 0;
  Integer MaxSessionCount = 0;
  Integer ExtraReserved = 0;
  // The key-check block (header offsets 26 to 293): 256 random bytes, their
  // CRC at 256, algorithm id at 260, mode id at 261, password flag at 262.
  Byte KeyCheck[ZDRCryptoKeyCheckSize] = {};
  Byte Area1Size = ZDRArea1Size;
  Byte Area2Size = ZDRArea2Size;
  Byte Area4Size = ZDRArea4Size;
  Byte Reserved = 0;

  void Store(Byte* Block) const noexcept;
  void Load(const Byte* Block) noexcept;
  Byte CryptoAlgorithm() const noexcept { return KeyCheck[260]; }
  Byte CryptoMode() const noexcept { return KeyCheck[261]; }
  bool HasPassword() const noexcept { return KeyCheck[262] == 1; }
};

class TZDRDiskPageManager : public TZDRPageManager {
  VX_CLASS(TZDRDiskPageManager, TZDRPageManager)

  explicit TZDRDiskPageManager(const TZDRLockParams& LockParams);
  // Closes the file (failures are reported, never raised) and wipes the
  // encryption settings.
  ~TZDRDiskPageManager() override;
  TZDRDiskPageManager(const TZDRDiskPageManager&) = delete;
  TZDRDiskPageManager& operator=(const TZDRDiskPageManager&) = delete;

  // ---- page manager operations ----
  // GetTotalPageCount.
  Integer GetUsedPageCount() override;
  // The free-space manager's next free page; 10707 for a number outside the
  // file.
  Integer GetNewPageNo() override;
  // A fresh buffer with the header of a new empty page; in an encrypted file
  // the rest of the page is one random byte value instead of zeros.
  void InitNewPage(TZDRPage& Page) override;
  // A clear file's page read fills the whole buffer or raises, so the buffer
  // is not zeroed first; an encrypted file's read looks at the prepared
  // header first and gets InitNewPage.
  void InitPageForRead(TZDRPage& Page) override;
  void AllocatePages(TZDRPageArray& PageNos, Integer Count, bool AtEnd) override;
  // Listed in the pending-page journal inside the unit that takes them.
  Integer GetNewPendingPageNo() override;
  void AllocatePendingPages(TZDRPageArray& PageNos, Integer Count, bool AtEnd) override;
  void FreePages(TZDRPageArray& PageNos, Integer Count) override;
  void AddNewPage(TZDRPage& Page) override;
  void FreePage(Integer PageNo) override;
  // Whole pages, deciphered and enciphered as the page's kind asks (10466,
  // 10716 reading; 12290, 12291, 10469, 10715 writing).
  void ReadPage(TZDRPage* Page) override;
  // The pages' range of the file to the system's read-ahead.
  void ReadAhead(Integer FirstPageNo, Integer Count) noexcept override;
  // A clear file's pages lent from windows mapped over the file
  // (TZDRFileWindows): never for an enciphered file (its pages must be
  // deciphered) nor for a page that held bytes of the open unit cover (the
  // file does not show them).
  bool LendPage(Integer PageNo, TLentPage& Lent) override;
  bool ReturnLentPage(TLentPage& Lent) noexcept override;
  // The windows mapped now, and the pages lent so far (for tests and
  // measurements).
  Integer MappedWindowCount() { return Windows ? Windows->MappedCount() : 0; }
  Int64 PagesLent() const noexcept { return FPagesLent.load(std::memory_order_relaxed); }
  // Page reads served from a run read at once, and runs read (for tests
  // and measurements).
  Int64 PagesReadFromRuns() const noexcept { return FRunPagesServed; }
  Int64 RunsRead() const noexcept { return FRunsRead; }
  void WritePage(TZDRPage* Page) override;
  // Pages that follow each other in the file are written with one call, up
  // to MaxJoinedPages at once, inside one unit; a lone page as WritePage
  // writes it.
  void WritePages(TZDRPage* const* Pages, Integer Count) override;
  // Pages 0 to 6.
  bool IsSystemPage(Integer PageNo) const override;
  // Nothing for a file open read-only.
  void Flush() override;
  // Whether units of atomic writes go through the rollback journal, whose
  // commit flushes the file (a file open read-write with its journal).
  bool CommitsThroughJournal() const noexcept { return Journaled(); }
  // Units of atomic writes through the rollback journal of a file open
  // read-write (RollbackJournal.h); nothing otherwise, nothing while the
  // file is being created, and nothing when it was opened with the journal
  // switched off for measuring. A unit that is undone also drops the database
  // cache, the committed pages of every cache noted in it, and reloads the
  // free-space counters from the restored file.
  void BeginAtomicWrite() override;
  void EndAtomicWrite(bool Commit) override;
  void PrepareWritePage(Integer PageNo) override;
  // The old images of adjacent pages that are all pending or all not are
  // read and kept as one range.
  void PrepareWritePages(TZDRPage* const* Pages, Integer Count) override;
  void NoteCommittedCache(TZDRCache* Cache, const std::vector<Integer>& AllocatedPageNos) override;
  // Kept in this process's pending-page journal (see RollbackJournal.h)
  // while the file is open read-write with its journal.
  void NotePendingPages(const std::vector<Integer>& PageNos) override;
  void SettlePendingPages(const std::vector<Integer>& PageNos) override;
  // The numbers kept as pending, for diagnostics and tests.
  std::vector<Integer> PendingPageNos();
  // Batches of page numbers for transactions (PageManager.h). The spare
  // numbers are pending pages too; they go back at the release, at the
  // close, or after a crash at the next open.
  void BeginPageReserve() override;
  void EndPageReserve() override;
  void ReleaseSparePages() override;
  void PrepareSpareRelease() override;
  void PrepareFreePages(const TZDRPageArray& PageNos) override;
  // In a unit: keeps the old image of system area 1 before the free-space
  // manager writes its maps, so that the maps and the counters share one
  // durable batch of the journal.
  void PrepareFreeSpaceWrite();
  // The spare numbers, lowest first, for diagnostics and tests.
  std::vector<Integer> SparePageNos();

  // ---- the file ----
  // Creates (replacing) and formats a new file, left open exclusively and
  // read-write: the header, then pages 0 to 2 of the allocation maps. The
  // encryption settings in CryptoInfo, the page size and the extent size are
  // checked before anything is written. On a failure after the file was
  // created it is closed and deleted.
  void CreateDatabaseFile(const AnsiString& AnsiPath, const WideString& WidePath, Byte HeaderReserved,
                          Word ExtentPageCount, Word PageSize, Integer MaxSessionCount);
  // Opens and checks an existing file. ReadOnly comes back true when the file
  // could only be opened read-only. A failure leaves the manager closed.
  void OpenDatabaseFile(const AnsiString& AnsiPath, const WideString& WidePath, bool SkipKeyCheck,
                        bool OpenExclusive, bool& OpenReadOnly);
  // Sets the file size to its pages (read-write), flushes and closes.
  void CloseDatabaseFile();
  bool IsDatabaseFile(const AnsiString& AnsiPath, const WideString& WidePath);
  // Cuts the file at the database header; content before it stays.
  void RemoveDatabaseFromFile(const AnsiString& AnsiPath, const WideString& WidePath);
  bool IsOpen() const noexcept;

  Integer GetTotalPageCount();
  Integer GetFreePageCount();

  void ReadHeader();
  void WriteHeader();
  void ReadFreeSpaceArea(Byte* Buffer);
  void WriteFreeSpaceArea(const Byte* Buffer);
  void ReadTableListArea(Byte* Buffer);
  void WriteTableListArea(const Byte* Buffer);
  // Nothing for a file without area 3.
  void ReadStoredFunctionArea(Byte* Buffer);
  void WriteStoredFunctionArea(const Byte* Buffer);
  bool HasStoredFunctionArea() const noexcept { return Area3Offset > 0; }

  // PagesStart + PageNo * PageSize; 10471 for -1 (and any other negative
  // number).
  Int64 GetPageOffset(Integer PageNo) const;
  // Count bytes at Offset of a page, deciphered or enciphered unless
  // ClearText; 10476 / 10477 for a range past the page.
  void ReadPageData(void* Buffer, Integer PageNo, bool ClearText, Integer Count, Integer Offset);
  // Hold: bytes of a table's committed state (its change stamp), held back
  // inside a unit like its pages (see the head of this file).
  void WritePageData(const void* Buffer, Integer PageNo, bool ClearText, Integer Count, Integer Offset,
                     bool Hold = false);

  // Inter-process locks; false after the time-out.
  bool LockFreeSpaceManager(bool Write);
  bool UnlockFreeSpaceManager();
  bool LockTables(bool Write);
  bool UnlockTables();
  bool LockStoredFunctions();
  bool UnlockStoredFunctions();
  bool LockPageByte(Integer PageNo, Integer Offset);
  bool UnlockPageByte(Integer PageNo, Integer Offset);
  bool IsPageByteLocked(Integer PageNo, Integer Offset);
  // max(GetRetryTimeout(LockParams), 32) milliseconds.
  Integer GetLockTimeout() const;

  // Checks the file's size against its pages when it is open read-write:
  // a file shorter than PagesStart + TotalPageCount * PageSize is damaged
  // (50100) and is never grown. With Closing, bytes after the last page are
  // cut, but never below the highest page that the allocation maps mark in
  // use, and in a file shared with other processes only while no unit is
  // under way anywhere (else a later close cuts them). Opening never cuts.
  void AdjustFileSize(bool Closing = false);
  // Grows the file (never cuts it) so that it holds PageCount pages; the
  // free-space manager's pages at the end exist before system area 1 counts
  // them.
  void ExtendFileToPages(Integer PageCount);
  // Count bytes at an absolute file position, through the unit of the
  // calling thread or one of their own (the direct transfers of internal
  // files).
  void WriteFileBuffer(const void* Buffer, Integer ErrorCode, Int64 Position, Integer Count, bool Hold = false);
  // Count bytes of session state at an absolute file position, written in
  // place outside any unit: no old image is kept and nothing is flushed.
  // Only for bytes whose meaning ends with the session that wrote them (the
  // lock file's header and session data, which a live session keeps up to
  // date and a dead one leaves for the next opener to start over): a unit
  // undone would otherwise put back old lock data under locks still held,
  // and every record lock of a transaction would flush the journal.
  void WriteSessionStateBuffer(const void* Buffer, Integer ErrorCode, Int64 Position, Integer Count);
  // Count bytes of the file at an absolute position as this process sees
  // them: what the file holds, with the writes of the open unit that are
  // held back on top.
  void ReadFileRange(void* Buffer, Integer ErrorCode, Int64 Position, Integer Count);
  // Whether some held bytes lie in [Position, Position + Count).
  bool HeldOverlaps(Int64 Position, Int64 Count);
  // The bytes held back in the open unit (for tests).
  size_t HeldByteCount();
  // The bytes written at once instead of held since the open (for tests):
  // see WritesAtOnce.
  Int64 BytesWrittenAtOnce() const noexcept { return WrittenAtOnce.load(std::memory_order_relaxed); }
  // How long a unit waits for the units of other threads and processes:
  // max(GetLockTimeout, 10000) milliseconds.
  Integer GetUnitTimeout() const;

  TZDRDatabaseFile& GetDatabaseFile() const noexcept { return *DatabaseFile; }
  TZDRDatabaseFreeSpaceManager* GetFreeSpaceManager() const noexcept { return FreeSpaceManager.get(); }
  TZDRRollbackJournal* GetJournal() const noexcept { return Journal.get(); }
  // For a reader about to read the file: puts back a unit that a dead
  // process left in the journal (TZDRRollbackJournal::RecoverDeadUnit), or
  // waits for the end of such a recovery under way elsewhere, or refuses
  // with 50102 when this file is open read-only. True when pages were put
  // back (the caches are dropped then).
  bool RecoverDeadUnit();
  bool IsEncrypted() const noexcept { return Header.CryptoAlgorithm() != 0; }

  TZDRDatabaseHeader Header;
  Int64 HeaderOffset = -1;
  Int64 Area1Offset = -1;
  Int64 Area2Offset = -1;
  Int64 Area3Offset = -1;
  Int64 LockBytesOffset = -1;
  Int64 PagesStart = -1;
  TZDRLockParams LockParams;
  // Stored by the caller before a create or open; the open takes the
  // algorithm and mode from the header.
  TZDRCryptoInfo CryptoInfo;
  bool ReadOnly = false;

private:
  // A read-only open keeps no journal open; RecoverDeadUnit opens it for its
  // look, one thread at a time.
  std::mutex ReadOnlyJournalLock;
  // Both steps of the open and the create that the free-space manager needs:
  // the offsets for a header at HeaderOffset, and the page geometry.
  void ComputeOffsets();
  // Refuses header values that would make offsets, bit maps or reads run
  // outside their bounds (50031).
  void CheckStoredHeader() const;
  bool IsClearPage(const TZDRPage& Page) const noexcept;
  bool LockByteWithTimeout(Int64 Position);
  bool LockInterProcess(Int64 Position, TZDRReadWriteThreadSync* Sync, bool Write);
  bool UnlockInterProcess(Int64 Position, TZDRReadWriteThreadSync* Sync);
  void CheckOpen(Integer Code) const;
  void ReadArea(Byte* Buffer, Int64 Offset, Integer Size, Integer Code);
  void WriteArea(const Byte* Buffer, Int64 Offset, Integer Size, Integer Code);
  // Closes (errors ignored) and forgets the offsets after a failed open.
  void AbandonOpen() noexcept;
  bool Journaled() const noexcept;
  // One write of Count bytes at Position, inside the calling thread's unit or
  // a unit of its own.
  // Durable false keeps the old bytes in memory only (a pending page).
  // NewBytes, when given, are the Count bytes Write puts there: only the
  // old bytes that differ from them are journaled.
  // Hold (with NewBytes) keeps the bytes back until the unit ends instead of
  // running Write; a write that is not held first writes the held bytes it
  // overlaps.
  template <typename TWrite>
  void JournaledWrite(Int64 Position, Int64 Count, TWrite&& Write, bool Durable = true,
                      const Byte* NewBytes = nullptr, bool Hold = false);
  // Runs an allocation of page numbers from the free space; outside any
  // unit it is a unit of its own whose undo after a crash harms nothing
  // (RollbackJournal.h): nothing durable refers to the numbers before a
  // later unit writes them, so its end does not flush the emptied journal.
  template <typename TAllocate>
  void AllocateInUnit(TAllocate&& Allocate);
  // Keeps the old images of the map pages that freeing Numbers changes
  // (each one's PFS page, its interval's GAM and SGAM pages) and of the
  // counters, inside the open unit.
  void ProtectMapsOf(const std::vector<Integer>& Numbers);
  // Whether PageNo is one of this process's pending pages.
  bool IsPendingPage(Integer PageNo);
  // Count adjacent pages from Pages[0] on, written with one call.
  void WriteAdjacentPages(TZDRPage* const* Pages, Integer Count);
  // How many of the Count pages from Pages[0] on follow each other in the
  // file (at most MaxJoinedPages), and of those how many from the first on
  // are all pending or all not (SameKind).
  Integer AdjacentRun(TZDRPage* const* Pages, Integer Count) const noexcept;
  // What an undone unit leaves to clear: cached pages and counters that
  // came from it.
  void AfterUndo() noexcept;
  // The highest page that is not a map page and whose PFS bit is set, read
  // from the file's PFS pages; -1 when there is none.
  Integer HighestUsedPage();

  // Whether the page is part of a table's committed state (see the head of
  // this file).
  static bool HoldsWrite(const TZDRPage& Page) noexcept;
  // Whether a write of Count bytes at Position goes to the file at once
  // instead of being held: bytes protected without Durable (pages taken in
  // the open transaction) inside the file's size at the unit's start, once
  // the unit holds a megabyte.
  bool WritesAtOnce(Int64 Position, Int64 Count, bool Durable);
  // Keeps Count bytes for Position until the unit ends, over any held
  // before there; writes them all out when more than MaxHeldBytes pile up.
  void HoldWrite(Int64 Position, const Byte* Bytes, Int64 Count);
  // Writes every held byte after making the journal durable. Caller holds
  // HeldLock.
  void WriteHeldLocked();
  void WriteHeld();
  using THeldRun = std::map<Int64, std::vector<Byte>>::iterator;
  void WriteHeldRuns(THeldRun First, THeldRun Last);
  // The first held range that ends after Position. Caller holds HeldLock.
  THeldRun FirstHeldFrom(Int64 Position);
  // Writes the held bytes when some lie in [Position, Position + Count).
  void WriteHeldOverlapping(Int64 Position, Int64 Count);
  // Forgets the held bytes of a unit that is undone, and its deferred
  // frees.
  void DropHeld() noexcept;
  // The pages FreePages was given inside the calling thread's unit, freed
  // when its outermost level commits (see the head of this file). Touched
  // only by the thread that owns the unit.
  std::vector<Integer> DeferredFrees;
  void FreeDeferredPages();
  // Held bytes by position; the ranges never overlap. Guarded by HeldLock,
  // since any thread may read while the unit's thread writes.
  std::mutex HeldLock;
  std::atomic<Int64> WrittenAtOnce{0};
  std::map<Int64, std::vector<Byte>> HeldWrites;
  size_t HeldBytes = 0;
  // Buffers of held ranges written or dropped, taken again by later holds
  // of the same size (at most MaxSpareHeldBytes of them). Guarded by
  // HeldLock.
  std::vector<std::vector<Byte>> SpareHeld;
  size_t SpareHeldBytes = 0;
  // A buffer of Size bytes for a held range, a spare one when there is one;
  // its bytes are the caller's to overwrite whole. Caller holds HeldLock.
  std::vector<Byte> TakeHeldBuffer(size_t Size);
  // Keeps the buffer of a range no longer held as a spare, or gives it back
  // when the spares are full. Caller holds HeldLock.
  void KeepHeldBuffer(std::vector<Byte>&& Buffer) noexcept;

  // Destroyed in reverse: the free-space manager releases its pages into the
  // cache before the cache goes, and the file goes last.
  std::unique_ptr<TZDRDatabaseFile> DatabaseFile;
  std::unique_ptr<TZDRReadWriteThreadSyncBySingleCriticalSection> PageIOLock;
  // After the file, so that they are unmapped before it closes; unmapped
  // too whenever the file is closed.
  std::unique_ptr<TZDRFileWindows> Windows = std::make_unique<TZDRFileWindows>();
  std::atomic<Int64> FPagesLent{0};

  // A clear file's page reads that move forward through the file read the
  // pages after the one asked for in the same call, and the next reads take
  // them from here: a scan makes one system call per run instead of one
  // per page. A page comes from the run only while the file saw no other
  // access through this handle since the run was read (no other read, no
  // write, no lock: nothing this process could have learnt a newer commit
  // from), no held bytes cover it, the run is young, and it lies after the
  // last page taken from the run (a page read again always reads the file).
  // Guarded by PageIOLock, which every page read holds.
  // The run's pages are read into blocks of page memory, and a page taken
  // from the run exchanges its own buffer for the block: nothing is copied.
  bool ReadPageFromRun(TZDRPage& Page, Int64 Offset);
  void FreeRunBlocks() noexcept;
  std::vector<Byte*> FRunBlocks;
  Integer FRunBlockSize = 0;
  Integer FRunFirst = -1;
  Integer FRunCount = 0;
  Integer FRunNext = -1;
  Cardinal FRunAccess = 0;
  Cardinal FRunTick = 0;
  Integer FRunLastPageNo = -1;
  Integer FRunForwardReads = 0;
  // Pages the current run served (-1: no run since the last was judged),
  // and the forward reads the next run waits for.
  Integer FRunServedOfRun = -1;
  Integer FRunWait = 2;
  std::atomic<Int64> FRunsRead{0};
  std::atomic<Int64> FRunPagesServed{0};
  std::unique_ptr<TZDRReadWriteThreadSyncByCriticalSections> FreeSpaceLock;
  std::unique_ptr<TZDRReadWriteThreadSyncByCriticalSections> TablesLock;
  std::unique_ptr<TZDRDatabaseFreeSpaceManager> FreeSpaceManager;
  // Refers to the file, so it goes before it.
  std::unique_ptr<TZDRRollbackJournal> Journal;
  // The caches that published pages in the open unit.
  std::vector<TZDRCache*> UnitCaches;
  // Numbers the free-space manager handed out inside the open unit (the undo
  // gives them back), and the numbers that caches published in it which were
  // handed out before it began: once the unit is undone nothing refers to
  // those, and they are freed.
  std::unordered_set<Integer> UnitAllocatedPages;
  std::vector<Integer> UnitOrphanedPages;
  void NoteAllocated(Integer PageNo);
  // What a unit that ended leaves: nothing after a commit; after an undo,
  // the orphaned numbers are freed.
  void ForgetUnit() noexcept;
  void FreeOrphanedPages() noexcept;

  // This process's pending-page journal (none while the file is read-only
  // or written without journal), the numbers it holds, and the numbers the
  // open unit settles: they leave the journal just before the unit's commit
  // point. The pending numbers are kept sorted without repeats: a bulk
  // load lists thousands, and every page write asks after its own.
  std::unique_ptr<class TZDRPendingPageJournal> PendingJournal;
  std::mutex PendingLock;
  std::vector<Integer> PendingPages;
  std::vector<Integer> UnitSettledPages;
  bool PendingHas(Integer PageNo) const noexcept;
  // At the open: takes the lowest free slot and gives back what dead
  // processes left in any slot it can lock.
  void OpenPendingJournal();
  void GiveBackPendingPages(TZDRPendingPageJournal& Journal);
  void ApplySettledPages();
  void ClosePendingJournal() noexcept;

  // Numbers taken ahead of need while transactions run (ReserveUsers of
  // them): every batch is one operation of the free-space manager, durable
  // at once and listed as pending before it is used, so that the pages of a
  // long transaction do not each cost a unit of their own. ReserveServed,
  // the numbers handed out since the first of the running transactions
  // began, sizes the next batch (ReserveBatchSize); what a transaction
  // leaves goes back in its commit's unit, so that one that takes one or
  // two pages keeps exactly those. SpareReleasedInUnit
  // are spare numbers freed inside the open unit: an undo makes them
  // allocated again, and they come back as spare.
  std::mutex ReserveLock;
  Integer ReserveUsers = 0;
  Integer ReserveServed = 0;
  std::deque<Integer> SparePages;
  std::vector<Integer> SpareReleasedInUnit;
  // Appends Count numbers from the spare pages, taking a new batch when they
  // run out; false (nothing appended) when no transaction runs, inside a
  // unit (whose undo would free a batch taken in it) or without the
  // pending-page journal.
  bool TakeSparePages(TZDRPageArray& PageNos, Integer Count);
  // GetNewPageNo and AllocatePages; with Pending the numbers are listed in
  // the pending-page journal inside the unit that takes them.
  Integer NewPageNo(bool Pending);
  void TakePages(TZDRPageArray& PageNos, Integer Count, bool AtEnd, bool Pending);
  void ReleaseSpareOnClose() noexcept;
};

// The size of the next batch of page numbers for transactions that took
// Served numbers so far and need Needed more now: a few pages first, then
// four times what they took, sixteen times once they took twenty pages,
// at most 64 MB of pages of PageSize bytes (never less than Needed).
Integer ReserveBatchSize(Integer Served, Integer Needed, Word PageSize) noexcept;

// The geometry checks a new database must pass: a page with at least one data
// byte (50030), an extent of at least 4 pages (50028) that divides the pages
// of one PFS page (50027), and a GAM interval that fits in 32 bits (50030).
void CheckDatabaseGeometry(Word PageSize, Word ExtentPageCount);
