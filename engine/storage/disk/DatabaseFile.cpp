/*
 * Wraps one file handle with positioned reads and writes, byte-range locks, size changes and a
 * search for the database header. Failures are raised with the file name, position and system
 * error, under a code that transfers take from the caller. Three pieces of state tie the methods
 * together: the open flag that nearly every call tests first, the noted position that stands in
 * for the system's file pointer, and the flag for data not yet flushed. CreateFile or OpenFile
 * must come before transfers and locks. FSync serializes threads, though callers of the buffer
 * transfers may opt out of it.
 */
#include "engine/storage/disk/DatabaseFile.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

#include "engine/foundations/EngineUtils.h"
#include "engine/foundations/MemoryManager.h"
#include "engine/foundations/ReadWriteThreadSync.h"
#include "engine/foundations/ZDRException.h"
#include "platform/rtl/Strings.h"
#include "platform/win/Errors.h"
#include "platform/win/Files.h"

namespace {

const TZDRMemoryManagerReference GDatabaseFileAllocatorReference;

constexpr Integer SignatureScanChunkSize = 4096;
// Signatures are compared without the terminating zero, which is why FindSignature takes an array
// of five characters.
constexpr Integer SignatureLength = 4;

// Accepts just the two modes of the class; another value raises 30366 before the system is called.
Cardinal TranslateAccessMode(Byte Mode) {
  switch (Mode) {
    case TZDRDatabaseFile::AccessReadOnly: return GENERIC_READ;
    case TZDRDatabaseFile::AccessReadWrite: return GENERIC_READ | GENERIC_WRITE;
  }
  throw EZDRException::CreateFmt(30366, "Unknown Access mode: '%d'", Integer(Mode));
}

// A share mode of 0 keeps everyone else from opening the file while the handle exists. The lock
// methods build on this and skip the system for exclusive files.
Cardinal TranslateShareMode(Byte Mode) {
  switch (Mode) {
    case TZDRDatabaseFile::ShareExclusive: return 0;
    case TZDRDatabaseFile::ShareShared: return FILE_SHARE_READ | FILE_SHARE_WRITE;
  }
  throw EZDRException::CreateFmt(30367, "Unknown Share mode: '%d'", Integer(Mode));
}

// A block of the engine allocator for the length of a scope.
class TEngineBuffer {
public:
  explicit TEngineBuffer(Integer Size) : FData(static_cast<Byte*>(ZDRMemoryManager()->GetMem(Size))) {}
  ~TEngineBuffer() {
    try {
      ZDRMemoryManager()->FreeMem(FData);
    } catch (...) {
      // A damaged frame was found; the block is gone either way.
    }
  }
  // A copy would free the same block a second time.
  TEngineBuffer(const TEngineBuffer&) = delete;
  TEngineBuffer& operator=(const TEngineBuffer&) = delete;
  Byte* Data() const noexcept { return FData; }

private:
  Byte* FData;
};

}  // namespace

TZDRDatabaseFile::TZDRDatabaseFile()
    : FAccessMode(AccessReadWrite),
      FShareMode(ShareShared),
      FFlagsAndAttributes(FILE_FLAG_RANDOM_ACCESS | FILE_ATTRIBUTE_NORMAL),
      FHandle(INVALID_HANDLE_VALUE),
      FSync(std::make_unique<TZDRReadWriteThreadSyncBySingleCriticalSection>()) {}

TZDRDatabaseFile::~TZDRDatabaseFile() {
  if (!FIsOpen) return;
  try {
    CloseFile();
  } catch (...) {
    // The owner that needs to know calls CloseFile itself before.
  }
}

// Joins both names, as usually one of them is empty; with both set, the message shows them one
// after the other.
AnsiString TZDRDatabaseFile::DisplayName() const { return FFileName + UTF8Encode(FFileNameUnicode); }

void TZDRDatabaseFile::CheckOpen(const char* Operation) const {
  if (!FIsOpen)
    throw EZDRException::CreateFmt(30376, "Cannot perform this operation (%s) on a closed file", Operation);
}

void TZDRDatabaseFile::CheckClosed(const char* Operation) const {
  if (FIsOpen)
    throw EZDRException::CreateFmt(30377, "Cannot perform this operation (%s) on a opened file", Operation);
}

// Builds part of an error text, so it must not fail or disturb the error being reported: the last
// system error is put back after the query, and an unknown position shows as -1.
Int64 TZDRDatabaseFile::PositionForMessage() const {
  Int64 position = -1;
  const Cardinal saved = GetLastError();
  if (NotedPosition() >= 0) return NotedPosition();
  if (!SetFilePointerEx(FHandle, 0, &position, FILE_CURRENT)) position = -1;
  SetLastError(saved);
  return position;
}

Int64 TZDRDatabaseFile::SizeForMessage() const {
  Int64 size = -1;
  const Cardinal saved = GetLastError();
  if (!GetFileSizeEx(FHandle, size)) size = -1;
  SetLastError(saved);
  return size;
}

// ---- create, open, close, delete -------------------------------------------------

void TZDRDatabaseFile::CreateFile(const AnsiString& AnsiPath, const WideString& WidePath) {
  TAccessNote accessed{FAccessCount};
  CheckClosed("CreateFile");
  if (AnsiPath.empty() && WidePath.empty())
    throw EZDRException(30374, "Cannot create file with blank FileName");
  FFileName = AnsiPath;
  FFileNameUnicode = WidePath;
  // A new file is opened exclusively, whatever the mode was before, so nobody sees it half
  // written.
  FAccessMode = AccessReadWrite;
  FShareMode = ShareExclusive;
  const Cardinal access = TranslateAccessMode(FAccessMode);
  const Cardinal share = TranslateShareMode(FShareMode);
  // The wide path wins when both are given. CREATE_ALWAYS empties a file that already exists under
  // this name.
  const THandle handle = !WidePath.empty()
                             ? CreateFileW(WidePath, access, share, CREATE_ALWAYS, FFlagsAndAttributes)
                             : CreateFileA(AnsiPath, access, share, CREATE_ALWAYS, FFlagsAndAttributes);
  if (handle == INVALID_HANDLE_VALUE) {
    const Cardinal error = GetLastError();
    throw EZDRException::CreateFmt(30361, "Cannot create file: '%s' Error code: %d. ErrorMessage: %s",
                                   DisplayName(), error, SysErrorMessage(error));
  }
  FHandle = handle;
  FReader = FileReadRef(handle);
  FLocker = FileLockRef(handle);
  // A negative note means "not known", so the next GetPosition asks the system instead of
  // returning a position from a file opened earlier.
  NotePosition(-1);
  // Set last, so a failed creation leaves the object closed and ready for another attempt. The
  // names stay set, however, and DeleteFile would use them.
  FIsOpen = true;
}

void TZDRDatabaseFile::OpenFile(const AnsiString& AnsiPath, const WideString& WidePath, bool SkipExistenceCheck,
                                Byte& AccessMode, Byte& ShareMode) {
  TAccessNote accessed{FAccessCount};
  CheckClosed("OpenFile");
  FFileName = AnsiPath;
  FFileNameUnicode = WidePath;
  // Both modes are in and out parameters: they come in as wishes and are overwritten at the end
  // with what the open achieved.
  FAccessMode = AccessMode;
  FShareMode = ShareMode;
  if (!SkipExistenceCheck && !DatabaseFileExists(AnsiPath, WidePath))
    throw EZDRException::CreateFmt(11351, "Error - database file '%s' does not exists", DisplayName());
  const Cardinal share = TranslateShareMode(FShareMode);
  auto open = [&](Byte accessMode) {
    const Cardinal access = TranslateAccessMode(accessMode);
    return !WidePath.empty() ? CreateFileW(WidePath, access, share, OPEN_EXISTING, FFlagsAndAttributes)
                             : CreateFileA(AnsiPath, access, share, OPEN_EXISTING, FFlagsAndAttributes);
  };
  THandle handle = open(FAccessMode);
  // A file that cannot be written, for instance one with the read-only attribute, is tried again
  // for reading. The caller learns of this from AccessMode, which comes back as AccessReadOnly. If
  // the second try fails too, the error reported is that of the second try.
  if (handle == INVALID_HANDLE_VALUE && FAccessMode == AccessReadWrite) {
    FAccessMode = AccessReadOnly;
    handle = open(FAccessMode);
  }
  if (handle == INVALID_HANDLE_VALUE) {
    const Cardinal error = GetLastError();
    throw EZDRException::CreateFmt(30364, "Cannot open file:'%s' Error code: %d. ErrorMessage: %s", DisplayName(),
                                   error, SysErrorMessage(error));
  }
  FHandle = handle;
  FReader = FileReadRef(handle);
  FLocker = FileLockRef(handle);
  NotePosition(-1);
  FIsOpen = true;
  AccessMode = FAccessMode;
  ShareMode = FShareMode;
}

void TZDRDatabaseFile::CloseFile() {
  TAccessNote accessed{FAccessCount};
  CheckOpen("CloseFile");
  // The references go first, so that the descriptor (and the handle's
  // locks) close here.
  FReader.Reset();
  FLocker.Reset();
  if (!CloseHandle(FHandle)) {
    const Cardinal error = GetLastError();
    throw EZDRException::CreateFmt(30365, "Cannot close file:'%s' Error code: %d. ErrorMessage: %s", DisplayName(),
                                   error, SysErrorMessage(error));
  }
  // Reached only after the handle was closed without an error, so the value cannot be used or
  // closed again.
  FHandle = INVALID_HANDLE_VALUE;
  FIsOpen = false;
}

void TZDRDatabaseFile::DeleteFile() {
  // An open file has to be closed first. The names are those remembered from the last create or
  // open, and an object without names deletes nothing.
  CheckClosed("DeleteFile");
  auto fail = [this] {
    const Cardinal error = GetLastError();
    throw EZDRException::CreateFmt(30362, "Cannot delete file: '%s' Error code: %d. ErrorMessage: %s",
                                   DisplayName(), error, SysErrorMessage(error));
  };
  if (!FFileName.empty() && !DeleteFileA(FFileName)) fail();
  if (!FFileNameUnicode.empty() && !DeleteFileW(FFileNameUnicode)) fail();
}

// ---- position and size ---------------------------------------------------------

void TZDRDatabaseFile::Seek(Integer ErrorCode, Int64 Position) {
  CheckOpen("Seek");
  Int64 reached = -1;
  // Success also requires that the pointer arrived where it was sent. The note is dropped, since
  // the system's own pointer is now the right one to ask.
  if (SetFilePointerEx(FHandle, Position, &reached, FILE_BEGIN) && reached == Position) {
    NotePosition(-1);
    return;
  }
  // Callers without a code of their own pass 0, as SetPosition does, and get 30372.
  throw EZDRException::CreateFmt(ErrorCode != 0 ? ErrorCode : 30372,
                                 "Cannot Set File Position to %d. FileName='%s'. FilePosition = %d, FileSize = %d",
                                 Position, DisplayName(), PositionForMessage(), SizeForMessage());
}

void TZDRDatabaseFile::SetPosition(Int64 Position) {
  CheckOpen("SetPosition");
  Seek(0, Position);
}

Int64 TZDRDatabaseFile::GetPosition() {
  CheckOpen("GetPosition");
  // Transfers note where they ended instead of moving the system's pointer. After a read of 4096
  // bytes at 8192, this returns 12288 without a system call.
  Int64 position = NotedPosition();
  if (position >= 0) return position;
  if (!SetFilePointerEx(FHandle, 0, &position, FILE_CURRENT)) {
    const Cardinal error = GetLastError();
    throw EZDRException::CreateFmt(30373, "Cannot Get File Position. FileName='%s' ErrorCode:%d. ErrorMessage: %s",
                                   DisplayName(), error, SysErrorMessage(error));
  }
  return position;
}

void TZDRDatabaseFile::SetSize(Int64 NewSize) {
  TAccessNote accessed{FAccessCount};
  CheckOpen("SetSize");
  // SetEndOfFile cuts or extends the file at the current pointer, so another locked operation must
  // not come between setting the pointer and changing the size.
  TZDRSyncAccess guard(*FSync, true);
  // Set before and again after the change, because a flush that runs in between clears the flag
  // without necessarily covering the new size.
  FUnflushed.store(true);
  const bool cut = SetFilePointerEx(FHandle, NewSize, nullptr, FILE_BEGIN) && SetEndOfFile(FHandle);
  // The pointer was moved for the change, so a position noted earlier no longer holds.
  NotePosition(-1);
  FUnflushed.store(true);
  if (!cut) {
    const Cardinal error = GetLastError();
    throw EZDRException::CreateFmt(30370, "Cannot Truncate File '%s' to %d bytes. ErrorCode:%d. ErrorMessage: %s",
                                   DisplayName(), NewSize, error, SysErrorMessage(error));
  }
}

Int64 TZDRDatabaseFile::GetSize() {
  CheckOpen("GetSize");
  return ReadSize();
}

// Leaves out the open check, for methods that have already made it.
Int64 TZDRDatabaseFile::ReadSize() {
  Int64 size = 0;
  if (!GetFileSizeEx(FHandle, size)) {
    const Cardinal error = GetLastError();
    throw EZDRException::CreateFmt(30371, "Cannot Get File Size for file: '%s'. ErrorCode:%d. ErrorMessage: %s",
                                   DisplayName(), error, SysErrorMessage(error));
  }
  return size;
}

// ---- transfers -----------------------------------------------------------------

void TZDRDatabaseFile::ReadBuffer(void* Buffer, Integer ErrorCode, bool UseLock, Int64 Position, Integer Count) {
  TAccessNote accessed{FAccessCount};
  CheckOpen("ReadBuffer");
  std::optional<TZDRSyncAccess> guard;
  // Callers that already hold the lock, such as FindSignature, pass false; others choose for
  // themselves.
  if (UseLock) guard.emplace(*FSync, true);
  // The size is asked for only when the read cannot be whole: a read past
  // the end comes back short, and every page read would otherwise cost a
  // second call to the system.
  Int64 size = -1;
  auto fail = [&](Cardinal error) {
    throw EZDRException::CreateFmt(ErrorCode,
                                   "Cannot Read from file: '%s' Position = %d, Count = %d, FilePosition = %d, "
                                   "FileSize = %d, ErrorCode:%d. ErrorMessage: %s",
                                   DisplayName(), Position, Count, PositionForMessage(),
                                   size >= 0 ? size : SizeForMessage(), error, SysErrorMessage(error));
  };
  auto checkEnd = [&] {
    size = ReadSize();
    // Written as a subtraction so that a huge Position cannot overflow a sum. In a file of 10000
    // bytes, a read of 4096 may start at 5904 at the latest; one at 8192 raises 11673. When the
    // range does fit, this returns and the caller reports its own error.
    if (Position > size - Count)
      throw EZDRException::CreateFmt(
          11673, "Disk file read error - cannot read beyond EOF. Position = %d, Count = %d, File size = %d", Position,
          Count, size);
  };
  if (Count < 0) fail(ERROR_INVALID_PARAMETER);
  // An empty read still has to lie within the file: it may start exactly at the end, but not
  // beyond it.
  if (Count == 0) checkEnd();
  // A positioned read, so that a thread that moves the shared file pointer
  // without the lock cannot misdirect it; the pointer is set afterwards.
  Cardinal done = 0;
  // Through the reference where the handle gave one; a handle opened without
  // read access reads through the handle, to fail as it always did.
  const bool read = FReader ? ReadFileAt(FReader, Position, Buffer, static_cast<Cardinal>(Count), done)
                            : ReadFileAt(FHandle, Position, Buffer, static_cast<Cardinal>(Count), done);
  if (!read) {
    // Fetched before checkEnd, whose size query could replace the error. A read beyond the end is
    // then reported as such, and other failures go out under the caller's code.
    const Cardinal error = GetLastError();
    checkEnd();
    fail(error);
  }
  if (done != static_cast<Cardinal>(Count)) {
    checkEnd();
    // The file became shorter while it was read (another process cut it): a
    // part-filled buffer must not pass for the bytes asked for.
    fail(ERROR_HANDLE_EOF);
  }
  // Makes the file appear to have been read sequentially, although the positioned read did not
  // rely on the shared pointer.
  NotePosition(Position + Count);
}

bool TZDRDatabaseFile::HoldsNoData(Int64 Position, Integer Count) {
  TAccessNote accessed{FAccessCount};
  // A closed file answers false instead of raising, which to the caller means that the range has
  // to be treated as data.
  if (!FIsOpen) return false;
  TZDRSyncAccess guard(*FSync, true);
  return FileRangeIsHole(FHandle, Position, Count);
}

Integer TZDRDatabaseFile::ReadSegmentsUpTo(const TFileReadSegment* Segments, Integer Count, Integer ErrorCode,
                                           Int64 Position) {
  CheckOpen("ReadSegmentsUpTo");
  // The answer -1 means that the handle gave no read reference and nothing was read, so the caller
  // has to read in another way. It differs from 0, which is a read that found no bytes.
  if (!FReader) return -1;
  TZDRSyncAccess guard(*FSync, true);
  Cardinal done = 0;
  // Count is the number of segments, not of bytes. An empty list fails without a system call, so
  // its error code has to be supplied here rather than taken from the system.
  if (Count <= 0 || !ReadFileScatterAt(FReader, Position, Segments, static_cast<Cardinal>(Count), done)) {
    const Cardinal error = Count <= 0 ? ERROR_INVALID_PARAMETER : GetLastError();
    throw EZDRException::CreateFmt(ErrorCode,
                                   "Cannot Read from file: '%s' Position = %d, Count = %d, FilePosition = %d, "
                                   "FileSize = %d, ErrorCode:%d. ErrorMessage: %s",
                                   DisplayName(), Position, Count, PositionForMessage(), SizeForMessage(), error,
                                   SysErrorMessage(error));
  }
  // Unlike ReadBuffer, a short read is no error here. The bytes that arrived are returned and the
  // position moves by just that many, so the caller must compare the result with what it wanted.
  NotePosition(Position + done);
  return static_cast<Integer>(done);
}

// The common frame of both write methods: lock, range check, flush flag and result check. Write
// does the transfer and reports the bytes written through its argument.
template <typename TWrite>
void TZDRDatabaseFile::WriteWith(Integer ErrorCode, bool UseLock, Int64 Position, Int64 Count, TWrite&& Write) {
  TAccessNote accessed{FAccessCount};
  CheckOpen("WriteBuffer");
  std::optional<TZDRSyncAccess> guard;
  if (UseLock) guard.emplace(*FSync, true);
  auto fail = [&](Cardinal error) {
    throw EZDRException::CreateFmt(ErrorCode,
                                   "Cannot Write to file: '%s' Position = %d, Count = %d, FilePosition = %d, "
                                   "FileSize = %d, ErrorCode:%d. ErrorMessage: %s",
                                   DisplayName(), Position, Count, PositionForMessage(), SizeForMessage(), error,
                                   SysErrorMessage(error));
  };
  // Count is 64 bits wide because the sum of several segments can exceed what the 32-bit counters
  // hold; such a write is refused as a whole.
  if (Count < 0 || Count > 0x7FFFFFFF) fail(ERROR_INVALID_PARAMETER);
  FUnflushed.store(true);
  Cardinal done = 0;
  const bool written = Write(done);
  // Again after the write: a flush that ran meanwhile may not hold it.
  FUnflushed.store(true);
  if (!written) fail(GetLastError());
  // The system may report success for a part of the data. This counts as a full disk, and the
  // position is not moved on.
  if (done != static_cast<Cardinal>(Count)) fail(ERROR_DISK_FULL);
  NotePosition(Position + Count);
}

void TZDRDatabaseFile::WriteBuffer(const void* Buffer, Integer ErrorCode, bool UseLock, Int64 Position,
                                   Integer Count) {
  WriteWith(ErrorCode, UseLock, Position, Count, [&](Cardinal& Done) {
    return WriteFileAt(FHandle, Position, Buffer, static_cast<Cardinal>(Count), Done);
  });
}

void TZDRDatabaseFile::WriteSegments(const TFileSegment* Segments, Integer Count, Integer ErrorCode, bool UseLock,
                                     Int64 Position) {
  Int64 total = 0;
  for (Integer i = 0; i < Count; ++i) total += Segments[i].Count;
  // An empty list becomes -1, which WriteWith refuses as an invalid parameter. Three segments of
  // 4096, 4096 and 512 bytes give 8704, the number that must come back as written.
  WriteWith(ErrorCode, UseLock, Position, Count > 0 ? total : -1, [&](Cardinal& Done) {
    return WriteFileGatherAt(FHandle, Position, Segments, static_cast<Cardinal>(Count), Done);
  });
}

void TZDRDatabaseFile::FlushFileBuffers() {
  TAccessNote accessed{FAccessCount};
  CheckOpen("FlushFileBuffers");
  // Cleared before the flush: a write that races it counts again.
  const bool unflushed = FUnflushed.exchange(false);
  if (!::FlushFileBuffers(FHandle)) {
    // The data is still not on disk after a failed flush, so the mark comes back. It is restored
    // only if it was set before; a write that ran meanwhile has set it by itself.
    if (unflushed) FUnflushed.store(true);
    const Cardinal error = GetLastError();
    throw EZDRException::CreateFmt(30379, "Cannot flush file buffers for file: '%s'. ErrorCode:%d. ErrorMessage: %s",
                                   DisplayName(), error, SysErrorMessage(error));
  }
}

// ---- byte-range locks ----------------------------------------------------------

bool TZDRDatabaseFile::LockByte(Integer Count, Int64 Position) {
  TAccessNote accessed{FAccessCount};
  CheckOpen("LockByte");
  // No one else can open an exclusive file, so the lock counts as granted without asking the
  // system.
  if (FShareMode == ShareExclusive) return true;
  // A refused lock and a count below 1 both answer false; neither raises, so the caller must look
  // at the result.
  return Count > 0 && LockFile(FLocker, Position, Count);
}

bool TZDRDatabaseFile::UnlockByte(Integer Count, Int64 Position) {
  TAccessNote accessed{FAccessCount};
  CheckOpen("UnlockByte");
  // Mirrors LockByte: no system lock was taken on an exclusive file, so there is none to give
  // back.
  if (FShareMode == ShareExclusive) return true;
  return Count > 0 && UnlockFile(FLocker, Position, Count);
}

bool TZDRDatabaseFile::IsByteLocked(Int64 Position) {
  CheckOpen("IsByteLocked");
  return TestLock(1, Position);
}

bool TZDRDatabaseFile::IsRegionLocked(Integer Count, Int64 Position) {
  CheckOpen("IsRegionLocked");
  // An empty or negative range counts as not locked, without a test.
  return Count > 0 && TestLock(Count, Position);
}

bool TZDRDatabaseFile::TestLock(Integer Count, Int64 Position) {
  TAccessNote accessed{FAccessCount};
  // Nobody else can hold a lock on an exclusive file.
  if (FShareMode == ShareExclusive) return false;
  // A test that cannot be made answers locked, as a refused lock did.
  Boolean locked = true;
  // A successful test answers with what it found, so a free range gives false. A failed test gives
  // true whatever the variable holds.
  return !TestFileLock(FLocker, Position, Count, locked) || locked;
}

// ---- the database header -------------------------------------------------------

bool TZDRDatabaseFile::IsHeaderAt(Int64 Position) {
  CheckOpen("IsHeaderAt");
  return HeaderLiesAt(Position);
}

bool TZDRDatabaseFile::HeaderLiesAt(Int64 Position) {
  // The header must be followed by at least one byte: a header alone is no
  // database.
  if (Position >= ReadSize() - ZDRDatabaseHeaderSize) return false;
  Byte header[ZDRDatabaseHeaderSize];
  // Takes the lock even when FindSignature already holds it on the same thread, so FSync has to
  // allow nested access.
  ReadBuffer(header, 11295, true, Position, ZDRDatabaseHeaderSize);
  if (std::memcmp(header, ZDRDatabaseSignature, SignatureLength) != 0) return false;
  UInt64 bits = 0;
  // Puts the version together from bytes 4 to 11 with the lowest byte first: header[11] ends up on
  // top and header[4] at the bottom. The result does not depend on the byte order of the machine.
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | header[4 + i];
  const double version = std::bit_cast<double>(bits);
  // Random bytes behind a matching signature rarely form a number in this range, and a NaN fails
  // both comparisons.
  return version >= ZDRMinDatabaseVersion && version <= ZDRMaxDatabaseVersion;
}

// Returns the distance from Start, not the position in the file, or -1 when nothing is found. A
// signature at 5000 with Start at 1000 gives 4000.
Int64 TZDRDatabaseFile::FindSignature(const char (&Signature)[5], Int64 Start) {
  CheckOpen("FindSignature");
  // Held for the whole search, so the size read once below stays valid against locked operations
  // of other threads on this object.
  TZDRSyncAccess guard(*FSync, true);
  Seek(11293, Start);
  const bool isDatabaseSignature = std::memcmp(Signature, ZDRDatabaseSignature, SignatureLength) == 0;
  // Spares the scan in the common case of a database that begins right at Start.
  if (isDatabaseSignature && HeaderLiesAt(Start)) return 0;
  const Int64 size = ReadSize();
  TEngineBuffer chunk(SignatureScanChunkSize);
  const Byte* bytes = chunk.Data();
  // Consecutive chunks overlap by three bytes, so that a signature that
  // starts in the last three bytes of one chunk is seen whole in the next.
  Int64 chunkStart = Start;
  // Fewer than four remaining bytes cannot hold a signature, so a shorter rest or an empty file
  // ends the search.
  while (chunkStart <= size - SignatureLength) {
    const Integer length = static_cast<Integer>(std::min<Int64>(SignatureScanChunkSize, size - chunkStart));
    ReadBuffer(chunk.Data(), 11293, false, chunkStart, length);
    for (Integer i = 0; i + SignatureLength <= length; ++i) {
      if (std::memcmp(bytes + i, Signature, SignatureLength) != 0) continue;
      // The four bytes of the database signature can also turn up by chance in other data, so a
      // match counts only with a plausible header behind it; otherwise the scan goes on. Other
      // signatures are accepted as they are.
      if (!isDatabaseSignature || HeaderLiesAt(chunkStart + i)) return chunkStart + i - Start;
    }
    if (chunkStart + length >= size) break;
    // A full chunk of 4096 advances by 4093. A signature at offsets 4094 to 4097 is cut off in the
    // first chunk, but lies whole at index 1 of the second.
    chunkStart += length - (SignatureLength - 1);
  }
  return -1;
}
