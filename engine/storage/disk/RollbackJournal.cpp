#include "engine/storage/disk/RollbackJournal.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>

#include "engine/foundations/ByteCodec.h"
#include "engine/foundations/EngineUtils.h"
#include "engine/foundations/ScopeExit.h"
#include "engine/foundations/ZDRException.h"
#include "engine/storage/disk/DatabaseFile.h"
#include "engine/storage/page/PageManager.h"
#include "platform/rtl/Strings.h"
#include "platform/win/Errors.h"
#include "platform/win/Files.h"
#include "platform/win/SecureRandom.h"

namespace {

constexpr char JournalSignature[4] = {'Z', 'D', 'R', 'J'};
// Version 3 journals count the batches before the last one; version 2 ones,
// written by builds that flushed the count apart, are read the same way.
constexpr Byte JournalVersion = 3;
constexpr Byte JournalVersionCountingAll = 2;
constexpr Integer HeaderCountOffset = 24;
constexpr Integer HeaderCrcOffset = 28;
constexpr Integer RecordHeadSize = 12;  // position and count
// Images are read and written in pieces of at most this many bytes.
constexpr Int64 MaxPiece = 1 << 20;
// The smallest piece a disk writes whole: a power loss cuts the journal's
// unflushed writes only at multiples of it, keeping each sector's old or new
// bytes (disks with larger sectors cut at multiples of this one too).
constexpr Int64 SectorSize = 512;
// The journal file's byte that a recovery holds (see the header); byte 0 is
// the journal lock.
constexpr Int64 RecoveryByte = 1;
// The old bytes read for comparisons are kept in buffers of a power of two
// from SeenMinCapacity to MaxPiece bytes, so that a spare one fits most
// later pieces; SeenLimit bounds them all, seen and spare, so that neither
// a huge unit nor the time between units pins more than that.
constexpr size_t SeenMinCapacity = size_t(64) << 10;
constexpr size_t DefaultSeenLimit = size_t(4) << 20;
std::atomic<size_t> SeenLimitForTesting{0};

size_t SeenLimit() noexcept {
  const size_t limit = SeenLimitForTesting.load(std::memory_order_relaxed);
  return limit ? limit : DefaultSeenLimit;
}

// Zero bytes to compare with and to write from.
constexpr size_t ZeroBlockSize = size_t(64) << 10;
alignas(64) const Byte ZeroBlock[ZeroBlockSize] = {};

bool AllZero(const Byte* Data, size_t Count) noexcept {
  while (Count > 0) {
    const size_t piece = std::min(Count, ZeroBlockSize);
    if (std::memcmp(Data, ZeroBlock, piece) != 0) return false;
    Data += piece;
    Count -= piece;
  }
  return true;
}

size_t SeenCapacity(size_t Count) noexcept {
  size_t capacity = SeenMinCapacity;
  while (capacity < Count) capacity <<= 1;
  return capacity;
}

Cardinal Crc(Cardinal Seed, const Byte* Data, size_t Length) noexcept {
  uLong crc = Seed;
  while (Length > 0) {
    const auto piece = static_cast<uInt>(Length > (1u << 30) ? (1u << 30) : Length);
    crc = crc32(crc, Data, piece);
    Data += piece;
    Length -= piece;
  }
  return static_cast<Cardinal>(crc);
}

Cardinal NonceSeed(UInt64 Nonce) noexcept {
  Byte bytes[8];
  PutInt64(bytes, static_cast<Int64>(Nonce));
  return Crc(0, bytes, sizeof bytes);
}

std::atomic<bool> JournalEnabled{true};

[[noreturn]] void FailOn(const AnsiString& FileName, Integer Code, const char* What) {
  const Cardinal error = GetLastError();
  throw EZDRException::CreateFmt(Code, "Rollback journal '%s' error: cannot %s. ErrorCode:%d. ErrorMessage: %s",
                                 FileName, What, error, SysErrorMessage(error));
}

// Opens a journal file by whichever name is set; Create makes a missing one
// (and opens read-write), otherwise a missing file answers
// INVALID_HANDLE_VALUE and any other failure raises 50103.
THandle OpenJournalFile(const AnsiString& Ansi, const WideString& Wide, bool ReadWrite, bool Create) {
  const Cardinal access = ReadWrite ? (GENERIC_READ | GENERIC_WRITE) : GENERIC_READ;
  const Cardinal share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  const Cardinal disposition = Create ? OPEN_ALWAYS : OPEN_EXISTING;
  const THandle handle = !Wide.empty() ? CreateFileW(Wide, access, share, disposition, FILE_ATTRIBUTE_NORMAL)
                                       : CreateFileA(Ansi, access, share, disposition, FILE_ATTRIBUTE_NORMAL);
  if (handle == INVALID_HANDLE_VALUE) {
    const Cardinal error = GetLastError();
    if (!Create && (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)) return INVALID_HANDLE_VALUE;
    FailOn(Ansi + UTF8Encode(Wide), 50103, "open it");
  }
  return handle;
}

}  // namespace

namespace {

// The journal files of a database: "<name>.journal" and the pending-page
// files "<name>.journal-<n>", as paths beside it and the suffix of each after
// the database's own name. Failed answers whether the folder could not be
// listed (it may still hold some).
struct TJournalFiles {
  std::vector<std::pair<std::filesystem::path, std::string>> Files;
  std::filesystem::path Folder;
  std::string Journal;
  bool Failed = false;
};

std::filesystem::path DatabasePath(const AnsiString& Ansi, const WideString& Wide) {
  // Names are UTF-8 bytes here either way.
  return std::filesystem::path(Wide.empty() ? Ansi : UTF8Encode(Wide));
}

TJournalFiles JournalFilesOf(const AnsiString& DatabaseAnsi, const WideString& DatabaseWide) {
  namespace fs = std::filesystem;
  const fs::path database = DatabasePath(DatabaseAnsi, DatabaseWide);
  TJournalFiles found;
  found.Journal = database.filename().string() + ZDRJournalSuffix;
  found.Folder = database.has_parent_path() ? database.parent_path() : fs::path(".");
  const std::string& journal = found.Journal;
  auto ours = [&](const std::string& Name) {
    if (Name == journal) return true;
    if (Name.size() <= journal.size() + 1 || Name.compare(0, journal.size(), journal) != 0 ||
        Name[journal.size()] != '-')
      return false;
    return std::all_of(Name.begin() + static_cast<std::ptrdiff_t>(journal.size()) + 1, Name.end(),
                       [](char C) { return C >= '0' && C <= '9'; });
  };
  std::error_code failed;
  for (fs::directory_iterator it(found.Folder, failed), end; !failed && it != end; it.increment(failed)) {
    const std::string name = it->path().filename().string();
    if (ours(name)) found.Files.emplace_back(it->path(), name.substr(journal.size()));
  }
  found.Failed = static_cast<bool>(failed);
  return found;
}

}  // namespace

AnsiString TZDRRollbackJournal::DeleteFilesOf(const AnsiString& DatabaseAnsi, const WideString& DatabaseWide) {
  namespace fs = std::filesystem;
  const TJournalFiles found = JournalFilesOf(DatabaseAnsi, DatabaseWide);
  AnsiString stayed;
  for (const auto& [path, suffix] : found.Files) {
    std::error_code removeFailed;
    if (!fs::remove(path, removeFailed) && removeFailed && stayed.empty()) stayed = path.string();
  }
  // A folder that cannot be listed may still hold them.
  if (found.Failed && stayed.empty() && fs::exists(found.Folder / found.Journal))
    stayed = (found.Folder / found.Journal).string();
  return stayed;
}

void TZDRRollbackJournal::RecoverBeforeRename(const AnsiString& DatabaseAnsi, const WideString& DatabaseWide,
                                              Integer Timeout) {
  std::error_code ignored;
  if (!std::filesystem::exists(DatabasePath(DatabaseAnsi, DatabaseWide).string() + ZDRJournalSuffix, ignored))
    return;
  TZDRDatabaseFile file;
  Byte access = TZDRDatabaseFile::AccessReadWrite;
  Byte share = TZDRDatabaseFile::ShareExclusive;
  file.OpenFile(DatabaseAnsi, DatabaseWide, false, access, share);
  // A file that opened read-only only learns whether there is something to
  // put back (50102 then: the journal must not be parted from it).
  TZDRRollbackJournal rollback(file);
  rollback.Open(access == TZDRDatabaseFile::AccessReadWrite, false);
  if (!rollback.IsOpen()) return;
  if (!rollback.LockWithin(Timeout))
    throw EZDRException::CreateFmt(50101, "Rollback journal '%s' is in use by another commit for more than %d ms",
                                   rollback.FileName(), Timeout);
  const TZDRScopeExit unlock([&rollback]() noexcept { rollback.Unlock(); });
  rollback.RecoverHoldingLocks();
}

AnsiString TZDRRollbackJournal::MoveFilesOf(const AnsiString& OldAnsi, const WideString& OldWide,
                                            const AnsiString& NewAnsi, const WideString& NewWide) {
  namespace fs = std::filesystem;
  const TJournalFiles found = JournalFilesOf(OldAnsi, OldWide);
  const fs::path target = DatabasePath(NewAnsi, NewWide);
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const std::string journal = target.filename().string() + ZDRJournalSuffix;
  AnsiString stayed;
  for (const auto& [path, suffix] : found.Files) {
    std::error_code moveFailed;
    fs::rename(path, folder / (journal + suffix), moveFailed);
    if (moveFailed && stayed.empty()) stayed = path.string();
  }
  if (found.Failed && stayed.empty() && fs::exists(found.Folder / found.Journal))
    stayed = (found.Folder / found.Journal).string();
  return stayed;
}

void SetRollbackJournalEnabledForMeasuring(bool Enabled) noexcept { JournalEnabled.store(Enabled); }

bool RollbackJournalEnabled() noexcept { return JournalEnabled.load(); }

void SetJournalReadBuffersLimitForTesting(size_t Bytes) noexcept { SeenLimitForTesting.store(Bytes); }

TZDRRollbackJournal::TZDRRollbackJournal(TZDRDatabaseFile& DatabaseFile)
    : FDatabaseFile(DatabaseFile), FHandle(INVALID_HANDLE_VALUE) {}

TZDRRollbackJournal::~TZDRRollbackJournal() { Close(); }

AnsiString TZDRRollbackJournal::FileName() const { return FAnsiName + UTF8Encode(FWideName); }

bool TZDRRollbackJournal::IsOpen() const noexcept { return FHandle != INVALID_HANDLE_VALUE; }

void TZDRRollbackJournal::Fail(Integer Code, const char* What) const { FailOn(FileName(), Code, What); }

void TZDRRollbackJournal::Open(bool ReadWrite, bool Fresh) {
  Close();
  FAnsiName.clear();
  FWideName.clear();
  if (!FDatabaseFile.FileNameUnicode().empty())
    FWideName = FDatabaseFile.FileNameUnicode() + u".journal";
  else
    FAnsiName = FDatabaseFile.FileName() + ZDRJournalSuffix;
  FReadWrite = ReadWrite;
  const THandle handle = OpenJournalFile(FAnsiName, FWideName, ReadWrite, ReadWrite);
  if (handle == INVALID_HANDLE_VALUE) return;
  FHandle = handle;
  if (Fresh) {
    try {
      EmptyJournal();
    } catch (...) {
      Close();
      throw;
    }
  }
}

void TZDRRollbackJournal::Close() noexcept {
  if (!IsOpen()) return;
  Int64 size = -1;
  if (!GetFileSizeEx(FHandle, size)) size = -1;
  CloseHandle(FHandle);
  FHandle = INVALID_HANDLE_VALUE;
  // Another process with the database open keeps its journal open, and the
  // delete then fails; that is how the last one out tidies up.
  if (size == 0 && FReadWrite) {
    if (!FWideName.empty())
      DeleteFileW(FWideName);
    else
      DeleteFileA(FAnsiName);
  }
}

bool TZDRRollbackJournal::LockWithin(Integer Timeout) {
  const Cardinal start = GetEngineTickCount();
  for (;;) {
    // The recovery byte before the lock, and never held while the lock is
    // waited for: its holder would keep a waiting reader from a live unit
    // that may itself wait for that reader's table.
    if (LockFile(FHandle, RecoveryByte, 1)) {
      if (LockFile(FHandle, 0, 1)) return true;
      UnlockFile(FHandle, RecoveryByte, 1);
    }
    if (TickDifference(GetEngineTickCount(), start) > static_cast<Cardinal>(Timeout)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void TZDRRollbackJournal::Unlock() noexcept { UnlockFile(FHandle, 0, 1); }

void TZDRRollbackJournal::EndRecovery() noexcept { UnlockFile(FHandle, RecoveryByte, 1); }

bool TZDRRollbackJournal::RecoverHoldingLocks() {
  bool recovered = false;
  try {
    recovered = RecoverFromFile();
  } catch (...) {
    Unlock();
    EndRecovery();
    throw;
  }
  EndRecovery();
  return recovered;
}

Int64 TZDRRollbackJournal::JournalSize() const {
  Int64 size = 0;
  if (!GetFileSizeEx(FHandle, size)) Fail(50105, "get its size");
  return size;
}

void TZDRRollbackJournal::WriteJournal(Int64 Position, const std::vector<Byte>& Bytes) {
  Cardinal done = 0;
  if (!WriteFileAt(FHandle, Position, Bytes.data(), static_cast<Cardinal>(Bytes.size()), done) ||
      done != Bytes.size())
    Fail(50104, "write it");
}

void TZDRRollbackJournal::FlushJournal() {
  if (!FlushFileBuffers(FHandle)) Fail(50104, "flush it");
}

void TZDRRollbackJournal::EmptyJournal(bool Durable) {
  if (!SetFilePointerEx(FHandle, 0, nullptr, FILE_BEGIN) || !SetEndOfFile(FHandle)) Fail(50104, "empty it");
  if (Durable) FlushJournal();
}

void TZDRRollbackJournal::Damaged(const AnsiString& What) const {
  throw EZDRException::CreateFmt(50109,
                                 "Rollback journal '%s' of database file '%s' is damaged: %s. Nothing was put back; "
                                 "the journal is kept",
                                 FileName(), FDatabaseFile.DisplayName(), What);
}

bool TZDRRollbackJournal::RecoverFromFile() {
  const Int64 size = JournalSize();
  if (size == 0) return false;
  auto read = [&](Int64 Position, Byte* Buffer, Int64 Count) {
    Cardinal done = 0;
    if (!ReadFileAt(FHandle, Position, Buffer, static_cast<Cardinal>(Count), done)) Fail(50105, "read it");
    return done == Count;
  };
  // Cut off before its unit wrote anything: there is nothing to undo.
  auto clear = [&] {
    if (FReadWrite) EmptyJournal();
    return false;
  };
  Byte header[ZDRJournalHeaderSize];
  if (size < ZDRJournalHeaderSize || !read(0, header, ZDRJournalHeaderSize)) return clear();
  if (std::all_of(header, header + ZDRJournalHeaderSize, [](Byte b) { return b == 0; })) return clear();
  const bool valid = std::memcmp(header, JournalSignature, 4) == 0 &&
                     (header[4] == JournalVersion || header[4] == JournalVersionCountingAll) &&
                     header[5] == 0 && header[6] == 0 && header[7] == 0 &&
                     GetCardinal(header + HeaderCrcOffset) == Crc(0, header, HeaderCrcOffset);
  if (!valid) {
    // Nothing was recorded under a header that alone makes the journal.
    if (size == ZDRJournalHeaderSize) return clear();
    Damaged("its header fails its check");
  }
  const Cardinal seed = NonceSeed(static_cast<UInt64>(GetInt64(header + 8)));
  const Int64 originalSize = GetInt64(header + 16);
  const Cardinal counted = GetCardinal(header + HeaderCountOffset);
  if (originalSize < 0) Damaged("its header names a file size below zero");

  // What stands at At: a whole record that passes its check (appended to
  // Into, At moved past it), the end of the file, a record cut short by the
  // end of the file (its head, or what there is of it, says it goes on), or
  // bytes that are no record.
  enum class TFound { Record, End, Cut, Other };
  auto next = [&](Int64& At, std::vector<TImage>& Into) {
    if (At == size) return TFound::End;
    if (At + RecordHeadSize > size) return TFound::Cut;
    Byte head[RecordHeadSize];
    if (!read(At, head, RecordHeadSize)) return TFound::Cut;
    const Int64 position = GetInt64(head);
    const auto count = static_cast<Int64>(GetCardinal(head + 8));
    if (position < 0 || count <= 0 || count > MaxPiece) return TFound::Other;
    if (At + RecordHeadSize + count + 4 > size) return TFound::Cut;
    TImage image{position, TImageBytes(static_cast<size_t>(count))};
    Byte check[4];
    if (!read(At + RecordHeadSize, image.Bytes.data(), count) || !read(At + RecordHeadSize + count, check, 4))
      return TFound::Cut;
    Cardinal crc = Crc(seed, head, RecordHeadSize);
    crc = Crc(crc, image.Bytes.data(), static_cast<size_t>(count));
    if (crc != GetCardinal(check)) return TFound::Other;
    Into.push_back(std::move(image));
    At += RecordHeadSize + count + 4;
    return TFound::Record;
  };
  std::vector<TImage> images;
  Int64 at = ZDRJournalHeaderSize;
  for (Cardinal k = 0; k < counted; ++k)
    if (next(at, images) != TFound::Record)
      Damaged("record " + std::to_string(k + 1) + " of the " + std::to_string(counted) +
              " it counts is missing, cut short or fails its check");
  // Past the counted records only a batch that was being written when the
  // unit ended may stand: whole records, then one cut short, or zeros where
  // its blocks never reached the disk.
  std::vector<TImage> torn;
  TFound found;
  while ((found = next(at, torn)) == TFound::Record) {
  }
  if (found == TFound::Other) {
    // A record whose head and first bytes reached the disk while the blocks
    // after them never did ends in zeros, its check included: the zeros
    // may start inside it.
    Int64 zerosFrom = at;
    bool headWhole = false;
    Byte head[RecordHeadSize];
    if (at + RecordHeadSize <= size && read(at, head, RecordHeadSize)) {
      const auto count = static_cast<Int64>(GetCardinal(head + 8));
      const Int64 position = GetInt64(head);
      const Int64 end = at + RecordHeadSize + count + 4;
      Byte check[4] = {1, 1, 1, 1};
      if (position >= 0 && count > 0 && count <= MaxPiece && end <= size && read(end - 4, check, 4) &&
          std::all_of(check, check + 4, [](Byte b) { return b == 0; })) {
        // Back from the check to the last byte written.
        std::vector<Byte> bytes(static_cast<size_t>(count));
        if (read(at + RecordHeadSize, bytes.data(), count)) {
          headWhole = true;
          Int64 last = count;
          while (last > 0 && bytes[static_cast<size_t>(last - 1)] == 0) --last;
          zerosFrom = at + RecordHeadSize + last;
        }
      }
    }
    // A head that a sector boundary cuts keeps only its bytes before the
    // boundary (its count, after them, reads short or zero); zeros from the
    // boundary on are the rest of its batch never reaching the disk. That
    // batch was never flushed, and the file is written only after the flush
    // of the batch that holds the records of the write, so the file holds
    // nothing this head's record, or any after it, would put back.
    const Int64 boundary = (at / SectorSize + 1) * SectorSize;
    if (!headWhole && boundary < at + RecordHeadSize) zerosFrom = boundary;
    std::vector<Byte> rest(static_cast<size_t>(std::min<Int64>(size - zerosFrom, MaxPiece)));
    for (Int64 from = zerosFrom; from < size;) {
      const auto piece = static_cast<Integer>(std::min<Int64>(size - from, static_cast<Int64>(rest.size())));
      if (!read(from, rest.data(), piece) ||
          !std::all_of(rest.begin(), rest.begin() + piece, [](Byte b) { return b == 0; }))
        Damaged("the bytes from offset " + std::to_string(at) + " on are neither records nor a batch cut short");
      from += piece;
    }
  }
  if (!FReadWrite)
    throw EZDRException::CreateFmt(50102,
                                   "Database file '%s' was left by an unfinished commit and must be opened read-write "
                                   "once to be repaired from its journal '%s'",
                                   FDatabaseFile.DisplayName(), FileName());
  // The whole records past the count are the last batch's: it may have been
  // flushed and the file written after it. Each holds what the file held at
  // the unit's start, so putting it back is right even when the file never
  // got the write it covers.
  for (const std::vector<TImage>* batch : {&images, &torn})
    for (const TImage& image : *batch)
      FDatabaseFile.WriteBuffer(image.Bytes.data(), 50107, true, image.Position,
                                static_cast<Integer>(image.Bytes.size()));
  if (FDatabaseFile.GetSize() != originalSize) FDatabaseFile.SetSize(originalSize);
  FDatabaseFile.FlushFileBuffers();
  EmptyJournal();
  {
    // The pending-page entries that the dead unit had settled conditionally
    // are pending again (see TZDRPendingPageJournal).
    std::lock_guard<std::mutex> guard(FRecoveredLock);
    FRecovered.push_back(static_cast<UInt64>(GetInt64(header + 8)));
    if (FRecovered.size() > 16) FRecovered.erase(FRecovered.begin());
  }
  if (OnRecovered) OnRecovered();
  return true;
}

std::vector<UInt64> TZDRRollbackJournal::RecoveredNonces() const {
  std::lock_guard<std::mutex> guard(FRecoveredLock);
  return FRecovered;
}

bool TZDRRollbackJournal::RecoverAtOpen(Integer Timeout) {
  if (!IsOpen()) return false;
  if (!LockWithin(Timeout)) return false;
  const TZDRScopeExit unlock([this]() noexcept { Unlock(); });
  return RecoverHoldingLocks();
}

bool TZDRRollbackJournal::RecoverDeadUnit(Integer Timeout) {
  if (!IsOpen() || InUnit()) return false;
  const Cardinal start = GetEngineTickCount();
  for (;;) {
    if (JournalSize() == 0) return false;
    // A lock held without the recovery byte is a live unit's (a dead
    // process's lock went with it), which recovered at its Begin; its images
    // are its own. That holds for another thread of this process too: the
    // lock is the same handle's. The lock is looked at before the byte: a
    // taker holds the byte from before it takes the lock until it has put
    // back what it found, so a lock seen held and then a byte seen free
    // mean that recovery has ended.
    Boolean locked = false;
    if (!TestFileLock(FHandle, 0, 1, locked)) return false;
    if (!locked) break;
    Boolean recovering = false;
    if (!TestFileLock(FHandle, RecoveryByte, 1, recovering) || !recovering) return false;
    // Someone is putting a dead unit's pages back. Its recovery waits for
    // nothing but the disk, so this wait ends; the byte held only for a try
    // at the lock goes at once.
    if (TickDifference(GetEngineTickCount(), start) > static_cast<Cardinal>(Timeout))
      throw EZDRException::CreateFmt(50101,
                                     "Rollback journal '%s' is being put back by another commit for more than %d ms",
                                     FileName(), Timeout);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!FUnitMutex.try_lock_for(std::chrono::milliseconds(Timeout))) return false;
  const TZDRScopeExit unlockMutex([this]() noexcept { FUnitMutex.unlock(); });
  if (!LockWithin(Timeout)) return false;
  const TZDRScopeExit unlock([this]() noexcept { Unlock(); });
  return RecoverHoldingLocks();
}

bool TZDRRollbackJournal::WhileNoUnit(const std::function<void()>& Work) {
  if (!IsOpen() || InUnit()) return false;
  if (!FUnitMutex.try_lock()) return false;
  const TZDRScopeExit unlockMutex([this]() noexcept { FUnitMutex.unlock(); });
  if (!LockWithin(0)) return false;
  const TZDRScopeExit unlock([this]() noexcept { Unlock(); });
  EndRecovery();
  if (JournalSize() != 0) return false;
  Work();
  return true;
}

bool TZDRRollbackJournal::InUnit() const noexcept { return FOwner.load() == std::this_thread::get_id(); }

void TZDRRollbackJournal::ResetUnit() noexcept {
  FHeaderPending = false;
  FTouched = false;
  FUndoHarmless = false;
  FJournalLength = 0;
  FRecordCount = 0;
  FHeaderCount = 0;
  FPendingRecords = 0;
  FPending.clear();
  FKept.clear();
  FImages.clear();
  FVolatileImages.clear();
  ForgetSeen();
}

void TZDRRollbackJournal::Begin(Integer Timeout) {
  if (!IsOpen() || !FReadWrite) throw EZDRException::CreateFmt(50108, "Rollback journal '%s' is not open", FileName());
  if (InUnit()) {
    FUnitMutex.lock();
    ++FDepth;
    return;
  }
  if (!FUnitMutex.try_lock_for(std::chrono::milliseconds(Timeout)))
    throw EZDRException::CreateFmt(50101, "Rollback journal '%s' is in use by another commit for more than %d ms",
                                   FileName(), Timeout);
  // Both locks stay with the unit once it has begun; a failure before gives
  // them back, the file's lock first.
  TZDRScopeExit unlockMutex([this]() noexcept { FUnitMutex.unlock(); });
  if (!LockWithin(Timeout))
    throw EZDRException::CreateFmt(50101, "Rollback journal '%s' is in use by another commit for more than %d ms",
                                   FileName(), Timeout);
  TZDRScopeExit unlockFile([this]() noexcept { Unlock(); });
  RecoverHoldingLocks();
  ResetUnit();
  FOriginalSize = FDatabaseFile.GetSize();
  // Only needs to differ from the units before it; records of an older
  // unit beyond the journal's end then fail their check.
  static std::atomic<UInt64> counter{0};
  if (!SecureRandomBytes(&FNonce, sizeof FNonce)) FNonce = (UInt64(GetEngineTickCount()) << 32) ^ ++counter;
  FHeaderPending = true;
  unlockFile.Dismiss();
  unlockMutex.Dismiss();
  FOwner.store(std::this_thread::get_id());
  FDepth = 1;
  FUndone = false;
}

void TZDRRollbackJournal::MakeHeader(Byte* Header, Cardinal Count) const noexcept {
  std::memset(Header, 0, ZDRJournalHeaderSize);
  std::memcpy(Header, JournalSignature, 4);
  Header[4] = JournalVersion;
  PutInt64(Header + 8, static_cast<Int64>(FNonce));
  PutInt64(Header + 16, FOriginalSize);
  PutCardinal(Header + HeaderCountOffset, Count);
  PutCardinal(Header + HeaderCrcOffset, Crc(0, Header, HeaderCrcOffset));
}

void TZDRRollbackJournal::PendHeader() {
  if (!FHeaderPending) return;
  Byte header[ZDRJournalHeaderSize];
  MakeHeader(header, 0);
  FPending.insert(FPending.end(), header, header + ZDRJournalHeaderSize);
  FHeaderPending = false;
}

void TZDRRollbackJournal::PendRecord(const TImage& Image) {
  Byte head[RecordHeadSize];
  PutInt64(head, Image.Position);
  PutCardinal(head + 8, static_cast<Cardinal>(Image.Bytes.size()));
  Cardinal crc = Crc(NonceSeed(FNonce), head, RecordHeadSize);
  FPending.insert(FPending.end(), head, head + RecordHeadSize);
  if (Image.Bytes.IsZeros()) {
    for (size_t done = 0; done < Image.Bytes.size();) {
      const size_t piece = std::min(Image.Bytes.size() - done, ZeroBlockSize);
      crc = Crc(crc, ZeroBlock, piece);
      done += piece;
    }
    FPending.insert(FPending.end(), Image.Bytes.size(), Byte(0));
  } else {
    crc = Crc(crc, Image.Bytes.data(), Image.Bytes.size());
    FPending.insert(FPending.end(), Image.Bytes.begin(), Image.Bytes.end());
  }
  Byte tail[4];
  PutCardinal(tail, crc);
  FPending.insert(FPending.end(), tail, tail + 4);
  ++FPendingRecords;
}

void TZDRRollbackJournal::Protect(Int64 Position, Int64 Count, bool Durable, const Byte* const* NewPages,
                                  Int64 NewPageSize) {
  if (!InUnit()) throw EZDRException(50108, "Rollback journal: write outside a unit");
  if (FUndone)
    throw EZDRException::CreateFmt(50106, "Error - the commit was rolled back; database file '%s' is as before it",
                                   FDatabaseFile.DisplayName());
  const Int64 end = std::min(Position + Count, FOriginalSize);
  if (Position < 0 || Position >= end) return;
  if (Durable && !FVolatileImages.empty()) {
    // Images kept in memory only that these bytes overlap hold what the
    // file held at the start: they become records now (the file holds newer
    // bytes there by now).
    auto it = FVolatileImages.lower_bound(Position);
    if (it != FVolatileImages.begin()) {
      auto before = std::prev(it);
      if (before->first + static_cast<Int64>(before->second.Bytes.size()) > Position) it = before;
    }
    while (it != FVolatileImages.end() && it->first < end) {
      PendHeader();
      PendRecord(it->second);
      FImages.push_back(std::move(it->second));
      it = FVolatileImages.erase(it);
    }
  }
  // The gaps of [Position, end) between the ranges kept already.
  std::vector<std::pair<Int64, Int64>> gaps;
  Int64 from = Position;
  auto it = FKept.upper_bound(Position);
  if (it != FKept.begin()) {
    auto before = std::prev(it);
    if (before->second > from) from = before->second;
  }
  for (; from < end && it != FKept.end() && it->first < end; ++it) {
    if (it->first > from) gaps.emplace_back(from, it->first);
    from = std::max(from, it->second);
  }
  if (from < end) gaps.emplace_back(from, end);
  if (gaps.empty()) return;
  if (Durable) PendHeader();
  // Only durable images are narrowed to what changes: an image kept in
  // memory only costs no checksum and no flush.
  const bool compare = Durable && NewPages != nullptr && NewPageSize > 0;
  std::vector<std::pair<Int64, Int64>> kept;
  for (auto [start, stop] : gaps) {
    for (Int64 at = start; at < stop;) {
      const auto count = static_cast<Integer>(std::min(stop - at, MaxPiece));
      if (compare) {
        KeepChangedRuns(at, count, OldBytes(at, count), NewPages, NewPageSize, Position, kept);
        at += count;
        continue;
      }
      TImage image{at, ReadImage(at, count)};
      if (Durable) {
        PendRecord(image);
        FImages.push_back(std::move(image));
      } else {
        FVolatileImages.emplace(at, std::move(image));
      }
      at += count;
    }
  }
  if (!compare) {
    KeepRange(Position, end);
    return;
  }
  for (auto [low, high] : kept) KeepRange(low, high);
}

const Byte* TZDRRollbackJournal::OldBytes(Int64 At, Int64 Count) {
  auto it = FSeen.upper_bound(At);
  if (it != FSeen.begin()) {
    --it;
    if (it->first + static_cast<Int64>(it->second.size()) >= At + Count) return it->second.data() + (At - it->first);
  }
  TImageBytes bytes = TakeSeenBuffer(static_cast<size_t>(Count));
  FDatabaseFile.ReadBuffer(bytes.data(), 50105, true, At, static_cast<Integer>(Count));
  // A piece read anew covers any older one it overlaps for these bytes;
  // the older one keeps the rest, which is as valid. One at the same
  // position is replaced, and its buffer becomes a spare.
  auto same = FSeen.find(At);
  if (same != FSeen.end()) {
    const size_t replaced = same->second.capacity();
    FSpareSeen.push_back(std::move(same->second));
    FSeenBytes -= replaced;
    FSpareBytes += replaced;
    FSeen.erase(same);
  }
  FSeenBytes += bytes.capacity();
  return FSeen.emplace(At, std::move(bytes)).first->second.data();
}

TZDRRollbackJournal::TImageBytes TZDRRollbackJournal::TakeSeenBuffer(size_t Count) {
  const size_t capacity = SeenCapacity(Count);
  const auto takeSpare = [&](TImageBytes& Taken) {
    // The smallest spare that fits.
    auto best = FSpareSeen.end();
    for (auto it = FSpareSeen.begin(); it != FSpareSeen.end(); ++it)
      if (it->capacity() >= Count && (best == FSpareSeen.end() || it->capacity() < best->capacity())) best = it;
    if (best == FSpareSeen.end()) return false;
    Taken = std::move(*best);
    FSpareSeen.erase(best);
    FSpareBytes -= Taken.capacity();
    Taken.Reuse(Count);
    return true;
  };
  TImageBytes taken;
  if (FSeenBytes + FSpareBytes + capacity > SeenLimit()) {
    if (takeSpare(taken)) return taken;
    ForgetSeen();
  }
  if (takeSpare(taken)) return taken;
  // No spare fits: the smallest spares are given back until the new buffer
  // is within the bound.
  while (!FSpareSeen.empty() && FSeenBytes + FSpareBytes + capacity > SeenLimit()) {
    auto smallest = std::min_element(FSpareSeen.begin(), FSpareSeen.end(),
                                     [](const TImageBytes& A, const TImageBytes& B) { return A.capacity() < B.capacity(); });
    FSpareBytes -= smallest->capacity();
    FSpareSeen.erase(smallest);
  }
  return TImageBytes(Count, capacity);
}

TZDRRollbackJournal::TImageBytes TZDRRollbackJournal::ReadImage(Int64 At, Integer Count) {
  const auto size = static_cast<size_t>(Count);
  // The space a file grew by and nobody wrote yet (the pages a transaction
  // takes from it, most of a bulk insert's) is known to be zeros without
  // reading it: a read would fill the system's cache with zero pages first.
  if (FDatabaseFile.HoldsNoData(At, Count)) return TImageBytes::Zeros(size);
  TImageBytes read = TakeSeenBuffer(size);
  const auto giveBack = [&] {
    const size_t capacity = read.capacity();
    FSpareSeen.push_back(std::move(read));
    FSpareBytes += capacity;
  };
  FDatabaseFile.ReadBuffer(read.data(), 50105, true, At, Count);
  if (AllZero(read.data(), size)) {
    giveBack();
    return TImageBytes::Zeros(size);
  }
  // A buffer not much larger than the image becomes the image; a small
  // image in a large buffer is copied out, so that the spare stays.
  if (read.capacity() <= 2 * size) return read;
  TImageBytes image(size);
  std::memcpy(image.data(), read.data(), size);
  giveBack();
  return image;
}

void TZDRRollbackJournal::RestoreImage(Int64 Position, const TImageBytes& Bytes) {
  if (!Bytes.IsZeros()) {
    FDatabaseFile.WriteBuffer(Bytes.data(), 50107, true, Position, static_cast<Integer>(Bytes.size()));
    return;
  }
  for (size_t done = 0; done < Bytes.size();) {
    const size_t piece = std::min(Bytes.size() - done, ZeroBlockSize);
    FDatabaseFile.WriteBuffer(ZeroBlock, 50107, true, Position + static_cast<Int64>(done),
                              static_cast<Integer>(piece));
    done += piece;
  }
}

void TZDRRollbackJournal::ForgetSeen() noexcept {
  for (auto& [position, bytes] : FSeen) {
    // Without room for one more spare the buffer is simply given back.
    try {
      FSpareSeen.push_back(std::move(bytes));
      FSpareBytes += FSpareSeen.back().capacity();
    } catch (const std::bad_alloc&) {
    }
  }
  FSeen.clear();
  FSeenBytes = 0;
}

void TZDRRollbackJournal::KeepChangedRuns(Int64 At, Int64 Count, const Byte* Old, const Byte* const* NewPages,
                                          Int64 NewPageSize, Int64 Position,
                                          std::vector<std::pair<Int64, Int64>>& Kept) {
  // Unchanged stretches are passed over a chunk at a time; a changed chunk
  // is looked at a block at a time, and runs of changed blocks closer than
  // JoinGap make one record, since each record costs its head and checksum.
  constexpr Int64 Chunk = 256;
  constexpr Int64 Block = 32;
  constexpr Int64 JoinGap = 128;
  Int64 runLow = -1;
  Int64 runHigh = -1;
  auto record = [&] {
    TImage image{At + runLow, TImageBytes(static_cast<size_t>(runHigh - runLow))};
    std::memcpy(image.Bytes.data(), Old + runLow, static_cast<size_t>(runHigh - runLow));
    PendRecord(image);
    FImages.push_back(std::move(image));
    Kept.emplace_back(At + runLow, At + runHigh);
  };
  auto changed = [&](Int64 Low, Int64 High) {
    if (runLow >= 0 && Low - runHigh < JoinGap) {
      runHigh = High;
      return;
    }
    if (runLow >= 0) record();
    runLow = Low;
    runHigh = High;
  };
  for (Int64 i = 0; i < Count;) {
    // The new bytes lie in pages of their own: compared a page's stretch
    // at a time.
    const Int64 offset = At + i - Position;
    const Int64 inPage = offset % NewPageSize;
    const Int64 span = std::min(NewPageSize - inPage, Count - i);
    const Byte* now = NewPages[offset / NewPageSize] + inPage;
    const Byte* old = Old + i;
    for (Int64 j = 0; j < span;) {
      const Int64 chunk = std::min(Chunk, span - j);
      if (std::memcmp(old + j, now + j, static_cast<size_t>(chunk)) != 0) {
        for (Int64 k = j; k < j + chunk;) {
          const Int64 n = std::min(Block, j + chunk - k);
          if (std::memcmp(old + k, now + k, static_cast<size_t>(n)) != 0) changed(i + k, i + k + n);
          k += n;
        }
      }
      j += chunk;
    }
    i += span;
  }
  if (runLow >= 0) record();
}

void TZDRRollbackJournal::KeepRange(Int64 Low, Int64 High) {
  // Merge the new range with its neighbours.
  Int64 low = Low;
  Int64 high = High;
  auto first = FKept.upper_bound(low);
  if (first != FKept.begin() && std::prev(first)->second >= low) --first;
  auto last = first;
  while (last != FKept.end() && last->first <= high) {
    low = std::min(low, last->first);
    high = std::max(high, last->second);
    ++last;
  }
  FKept.erase(first, last);
  FKept.emplace(low, high);
}

void TZDRRollbackJournal::BeforeWrite() {
  if (!InUnit()) throw EZDRException(50108, "Rollback journal: write outside a unit");
  if (FUndone)
    throw EZDRException::CreateFmt(50106, "Error - the commit was rolled back; database file '%s' is as before it",
                                   FDatabaseFile.DisplayName());
  // Even a unit that only appends needs its header: recovery cuts the file
  // back to its old size.
  PendHeader();
  FTouched = true;
  if (FPending.empty()) return;
  WriteJournal(FJournalLength, FPending);
  FJournalLength += static_cast<Int64>(FPending.size());
  FPending.clear();
  // One flush for the batch: the header it rewrites counts only the records
  // of the batches flushed before it, so that whichever of its writes a
  // crash keeps, the counted records are sound and what follows them is
  // this batch, whole or cut short (recovery puts back its whole records
  // too: they hold what the file held when the unit began).
  if (FHeaderCount != FRecordCount) {
    std::vector<Byte> header(static_cast<size_t>(ZDRJournalHeaderSize));
    MakeHeader(header.data(), FRecordCount);
    WriteJournal(0, header);
    FHeaderCount = FRecordCount;
  }
  FlushJournal();
  FRecordCount += FPendingRecords;
  FPendingRecords = 0;
}

void TZDRRollbackJournal::BeforeVolatileWrite() {
  if (!InUnit()) throw EZDRException(50108, "Rollback journal: write outside a unit");
  if (FUndone)
    throw EZDRException::CreateFmt(50106, "Error - the commit was rolled back; database file '%s' is as before it",
                                   FDatabaseFile.DisplayName());
  // The unit's first write of the file still comes after a flush of its
  // journal: that flush is what makes the end of a unit before it durable
  // (see MarkUndoHarmless), and it takes the records pended so far along.
  if (FJournalLength == 0) {
    BeforeWrite();
    return;
  }
  FTouched = true;
}

void TZDRRollbackJournal::MarkUndoHarmless() noexcept {
  if (InUnit() && FDepth == 1) FUndoHarmless = true;
}

void TZDRRollbackJournal::RestoreFromMemory() {
  if (FTouched) {
    for (const TImage& image : FImages) RestoreImage(image.Position, image.Bytes);
    for (const auto& [position, image] : FVolatileImages) RestoreImage(position, image.Bytes);
    if (FDatabaseFile.GetSize() != FOriginalSize) FDatabaseFile.SetSize(FOriginalSize);
    FDatabaseFile.FlushFileBuffers();
  }
  if (FJournalLength > 0 || FTouched) EmptyJournal();
  ResetUnit();
}

void TZDRRollbackJournal::RestoreOrReport() noexcept {
  try {
    RestoreFromMemory();
  } catch (const std::exception& e) {
    ReportPageFault(AnsiString("Rollback journal: undoing a failed commit failed, the journal is kept: ") + e.what());
  } catch (...) {
    ReportPageFault("Rollback journal: undoing a failed commit failed, the journal is kept");
  }
}

void TZDRRollbackJournal::LeaveUnit() noexcept {
  if (--FDepth > 0) {
    FUnitMutex.unlock();
    return;
  }
  ResetUnit();
  FUndone = false;
  FOwner.store(std::thread::id());
  Unlock();
  FUnitMutex.unlock();
}

void TZDRRollbackJournal::Commit() {
  if (!InUnit()) throw EZDRException(50108, "Rollback journal: commit outside a unit");
  TZDRScopeExit leave([this]() noexcept { LeaveUnit(); });
  if (FUndone)
    throw EZDRException::CreateFmt(50106, "Error - the commit was rolled back; database file '%s' is as before it",
                                   FDatabaseFile.DisplayName());
  if (FDepth > 1) return;
  try {
    if (FTouched) FDatabaseFile.FlushFileBuffers();
    if (BeforeCommitPoint) BeforeCommitPoint();
    if (FJournalLength > 0 || FTouched) EmptyJournal(!FUndoHarmless);
  } catch (...) {
    // The writes may have reached the device or not: either way the unit is
    // reported failed, so it must not stay.
    RestoreOrReport();
    throw;
  }
}

void TZDRRollbackJournal::Rollback() noexcept {
  if (!InUnit()) return;
  if (!FUndone) {
    RestoreOrReport();
    FUndone = FDepth > 1;
  }
  LeaveUnit();
}

// ---- TZDRPendingPageJournal ------------------------------------------------

namespace {

constexpr Integer PendingEntrySize = 8;

void PutPendingEntry(Byte* At, Integer PageNo, Cardinal Seed = 0) noexcept {
  PutCardinal(At, static_cast<Cardinal>(PageNo));
  PutCardinal(At + 4, Crc(Seed, At, 4));
}

}  // namespace

TZDRPendingPageJournal::~TZDRPendingPageJournal() { Release(false); }

bool TZDRPendingPageJournal::IsOpen() const noexcept { return FHandle != INVALID_HANDLE_VALUE; }

AnsiString TZDRPendingPageJournal::FileName() const { return FAnsiName + UTF8Encode(FWideName); }

void TZDRPendingPageJournal::Fail(Integer Code, const char* What) const { FailOn(FileName(), Code, What); }

bool TZDRPendingPageJournal::Claim(const AnsiString& JournalAnsi, const WideString& JournalWide, Integer Slot,
                                   bool Create) {
  Release(false);
  const std::string suffix = "-" + std::to_string(Slot);
  FAnsiName = JournalWide.empty() ? JournalAnsi + suffix : AnsiString();
  FWideName = JournalWide.empty() ? WideString() : JournalWide + WideString(suffix.begin(), suffix.end());
  const THandle handle = OpenJournalFile(FAnsiName, FWideName, true, Create);
  if (handle == INVALID_HANDLE_VALUE) return false;
  if (!LockFile(handle, 0, 1)) {
    CloseHandle(handle);
    return false;
  }
  FHandle = handle;
  if (!GetFileSizeEx(FHandle, FLength)) FLength = 0;
  return true;
}

namespace {

// The slot number a name of the search stands for: Prefix then the number
// as Claim writes it; 0 for any other name.
template <class TString>
Integer SlotOfName(const TString& Name, const TString& Prefix, Integer MaxSlot) {
  if (Name.size() <= Prefix.size() || Name.size() > Prefix.size() + 9 || Name.compare(0, Prefix.size(), Prefix) != 0)
    return 0;
  Integer slot = 0;
  for (size_t i = Prefix.size(); i < Name.size(); ++i) {
    if (Name[i] < '0' || Name[i] > '9' || (i == Prefix.size() && Name[i] == '0')) return 0;
    slot = slot * 10 + static_cast<Integer>(Name[i] - '0');
  }
  return slot <= MaxSlot ? slot : 0;
}

template <class TString, class TFindData, class TFirst, class TNext>
bool ListSlotsOf(const TString& Journal, Integer MaxSlot, std::vector<Integer>& Slots, TFirst First, TNext Next) {
  const size_t slash = Journal.find_last_of('/');
  const TString prefix = Journal.substr(slash == TString::npos ? 0 : slash + 1) + TString(1, '-');
  // Beyond ASCII an ANSI name may not come back from the search as it went
  // in; every slot is tried then.
  constexpr bool ansi = sizeof(prefix[0]) == 1;
  for (const auto c : prefix)
    if (c == '*' || c == '?' || (ansi && (c < 0x20 || c > 0x7E))) return false;
  TString pattern = Journal;
  pattern.append(1, '-');
  pattern.append(1, '*');
  TFindData found;
  const THandle search = First(pattern, found);
  if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  do {
    if (const Integer slot = SlotOfName(found.cFileName, prefix, MaxSlot)) Slots.push_back(slot);
  } while (Next(search, found));
  const bool complete = GetLastError() == ERROR_NO_MORE_FILES;
  FindClose(search);
  std::sort(Slots.begin(), Slots.end());
  return complete;
}

}  // namespace

bool TZDRPendingPageJournal::ListSlots(const AnsiString& JournalAnsi, const WideString& JournalWide, Integer MaxSlot,
                                       std::vector<Integer>& Slots) {
  Slots.clear();
  const bool listed =
      !JournalWide.empty()
          ? ListSlotsOf<WideString, TWin32FindDataW>(
                JournalWide, MaxSlot, Slots, [](const WideString& P, TWin32FindDataW& D) { return FindFirstFileW(P, D); },
                [](THandle H, TWin32FindDataW& D) { return FindNextFileW(H, D); })
          : ListSlotsOf<AnsiString, TWin32FindDataA>(
                JournalAnsi, MaxSlot, Slots, [](const AnsiString& P, TWin32FindDataA& D) { return FindFirstFileA(P, D); },
                [](THandle H, TWin32FindDataA& D) { return FindNextFileA(H, D); });
  if (!listed) Slots.clear();
  return listed;
}

std::vector<Integer> TZDRPendingPageJournal::Read(const std::vector<UInt64>& UndoneNonces) const {
  std::vector<Integer> pages;
  if (!IsOpen() || FLength < PendingEntrySize) return pages;
  std::vector<Byte> bytes(static_cast<size_t>(FLength));
  Cardinal done = 0;
  if (!ReadFileAt(FHandle, 0, bytes.data(), static_cast<Cardinal>(bytes.size()), done))
    Fail(50105, "read it");
  std::vector<Cardinal> seeds{0};
  for (UInt64 nonce : UndoneNonces) seeds.push_back(NonceSeed(nonce));
  // A torn last entry, or one that a crash left half-written, fails its
  // check and is passed over; so does a conditional entry of a unit that
  // reached its commit point.
  for (size_t at = 0; at + PendingEntrySize <= done; at += PendingEntrySize) {
    const Cardinal check = GetCardinal(bytes.data() + at + 4);
    for (Cardinal seed : seeds)
      if (check == Crc(seed, bytes.data() + at, 4)) {
        pages.push_back(static_cast<Integer>(GetCardinal(bytes.data() + at)));
        break;
      }
  }
  return pages;
}

void TZDRPendingPageJournal::Append(const std::vector<Integer>& PageNos) {
  if (!IsOpen() || PageNos.empty()) return;
  std::vector<Byte> bytes(PageNos.size() * PendingEntrySize);
  for (size_t i = 0; i < PageNos.size(); ++i) PutPendingEntry(bytes.data() + i * PendingEntrySize, PageNos[i]);
  Cardinal done = 0;
  if (!WriteFileAt(FHandle, FLength, bytes.data(), static_cast<Cardinal>(bytes.size()), done) || done != bytes.size())
    Fail(50104, "write it");
  FLength += static_cast<Int64>(bytes.size());
}

void TZDRPendingPageJournal::Rewrite(const std::vector<Integer>& PageNos, const std::vector<Integer>& Conditional,
                                     UInt64 Nonce) {
  if (!IsOpen()) return;
  std::vector<Byte> bytes((PageNos.size() + Conditional.size()) * PendingEntrySize);
  for (size_t i = 0; i < PageNos.size(); ++i) PutPendingEntry(bytes.data() + i * PendingEntrySize, PageNos[i]);
  const Cardinal seed = NonceSeed(Nonce);
  for (size_t i = 0; i < Conditional.size(); ++i)
    PutPendingEntry(bytes.data() + (PageNos.size() + i) * PendingEntrySize, Conditional[i], seed);
  Cardinal done = 0;
  if (!bytes.empty() &&
      (!WriteFileAt(FHandle, 0, bytes.data(), static_cast<Cardinal>(bytes.size()), done) || done != bytes.size()))
    Fail(50104, "write it");
  if (!SetFilePointerEx(FHandle, static_cast<Int64>(bytes.size()), nullptr, FILE_BEGIN) || !SetEndOfFile(FHandle))
    Fail(50104, "cut it");
  if (!FlushFileBuffers(FHandle)) Fail(50104, "flush it");
  FLength = static_cast<Int64>(bytes.size());
}

void TZDRPendingPageJournal::Release(bool Delete) noexcept {
  if (!IsOpen()) return;
  UnlockFile(FHandle, 0, 1);
  CloseHandle(FHandle);
  FHandle = INVALID_HANDLE_VALUE;
  // A file open anywhere is not deleted, this handle's own included; one
  // that another process claimed in the meantime stays with it.
  if (Delete) {
    if (!FWideName.empty())
      DeleteFileW(FWideName);
    else
      DeleteFileA(FAnsiName);
  }
}
