// Files by name with Windows access and share modes, byte-range locks,
// attributes and directory searches, on Linux.
//
// Names: an ANSI name's bytes are used as the UTF-8 path; a wide name is
// converted from UTF-16 to UTF-8. An empty name fails with
// ERROR_PATH_NOT_FOUND; a name holding a NUL character, or a wide name holding
// a surrogate without its partner, fails with ERROR_INVALID_NAME. Other
// characters that Windows refuses ('*', '?', ':' ...) are ordinary on Linux and
// are used as they are. A missing last component gives ERROR_FILE_NOT_FOUND, a
// missing or non-directory component on the way ERROR_PATH_NOT_FOUND.
//
// Every call answers success or failure as its Windows namesake and leaves the
// Windows error number in GetLastError (Errors.h). Nothing here throws.
//
// Share modes, emulated across processes. Every handle places shared OFD locks
// (fcntl F_OFD_SETLK, owned by the open file description, dropped by the kernel
// when the handle is closed or its process ends) on marker bytes far beyond any
// data, at ShareMarkerBase + k:
//   k = 0  the handle has read access        k = 2  it denies reading
//   k = 1  the handle has write access       k = 3  it denies writing
//   k = 4  the file is open (every handle; nobody may delete or rename it)
// An open first places its own markers, then tests (F_OFD_GETLK) the markers
// of every other handle, in this or another process: its access must not be
// denied by them ("denies reading" against read access, "denies writing"
// against write access), and its own denials must not hit their access. On a
// conflict it removes its markers and fails with ERROR_SHARING_VIOLATION.
// Because each side places before it tests, two opens that exclude each other
// can never both succeed; when they race at the same instant both may fail.
// DeleteFile and MoveFile take part as an open that denies everything and
// refuse a file that is open anywhere with ERROR_SHARING_VIOLATION.
//
// Byte-range locks (LockFile) are exclusive OFD locks on the range, so they
// exclude every other handle of this and other processes and vanish when the
// handle is closed or the process ends. Each handle also keeps the table of
// ranges it holds: a lock that overlaps one of them fails like any other
// conflict, and UnlockFile must name a held range exactly. On a handle opened
// for reading only (where Linux grants no exclusive lock) a lock is a shared
// lock that is given back at once when any other handle holds a lock on the
// range; exclusion is kept, and of two such requests racing at the same
// instant both may fail. Locks are advisory: they keep other lockers out but
// do not stop reads and writes of the range.
//
// A file whose permission bits grant no write access to anybody stands for a
// file with the read-only attribute: it cannot be opened for writing,
// truncated or deleted, for any user (ERROR_ACCESS_DENIED).
#pragma once

#include <functional>
#include <memory>

#include "platform/rtl/Types.h"

// A handle of an open file or of a directory search.
using THandle = NativeInt;
inline constexpr THandle INVALID_HANDLE_VALUE = -1;

// Access (either or both).
inline constexpr Cardinal GENERIC_READ = 0x80000000u;
inline constexpr Cardinal GENERIC_WRITE = 0x40000000u;

// Sharing: what other handles may do while this one is open (0: nothing).
inline constexpr Cardinal FILE_SHARE_READ = 0x00000001u;
inline constexpr Cardinal FILE_SHARE_WRITE = 0x00000002u;

// Creation dispositions.
inline constexpr Cardinal CREATE_NEW = 1;         // fails with ERROR_FILE_EXISTS when it exists
inline constexpr Cardinal CREATE_ALWAYS = 2;      // creates or empties; ERROR_ALREADY_EXISTS when it existed
inline constexpr Cardinal OPEN_EXISTING = 3;
inline constexpr Cardinal OPEN_ALWAYS = 4;        // opens or creates; ERROR_ALREADY_EXISTS when it existed
inline constexpr Cardinal TRUNCATE_EXISTING = 5;  // needs GENERIC_WRITE

// Attributes and flags.
inline constexpr Cardinal FILE_ATTRIBUTE_READONLY = 0x00000001u;
inline constexpr Cardinal FILE_ATTRIBUTE_DIRECTORY = 0x00000010u;
inline constexpr Cardinal FILE_ATTRIBUTE_NORMAL = 0x00000080u;
inline constexpr Cardinal FILE_FLAG_RANDOM_ACCESS = 0x10000000u;
inline constexpr Cardinal INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

// Origins of SetFilePointerEx.
inline constexpr Cardinal FILE_BEGIN = 0;
inline constexpr Cardinal FILE_CURRENT = 1;
inline constexpr Cardinal FILE_END = 2;

// First byte of the share-mode markers; byte-range locks must end at or below it.
inline constexpr Int64 ShareMarkerBase = Int64{1} << 62;

// Opens or creates a file. Access is GENERIC_READ and/or GENERIC_WRITE, share
// a combination of FILE_SHARE_READ and FILE_SHARE_WRITE; any other bit is
// ERROR_INVALID_PARAMETER. Of the flags only FILE_FLAG_RANDOM_ACCESS has an
// effect (it turns off read-ahead); the other bits are accepted and ignored.
// Directories cannot be opened (ERROR_ACCESS_DENIED). On success the last
// error is ERROR_ALREADY_EXISTS when CREATE_ALWAYS or OPEN_ALWAYS found the
// file, else ERROR_SUCCESS. New files get the permissions 0666 less the umask.
THandle CreateFileA(const AnsiString& fileName, Cardinal desiredAccess, Cardinal shareMode,
                    Cardinal creationDisposition, Cardinal flagsAndAttributes);
THandle CreateFileW(const WideString& fileName, Cardinal desiredAccess, Cardinal shareMode,
                    Cardinal creationDisposition, Cardinal flagsAndAttributes);

// Closes a file handle (its locks and share markers go with it).
Boolean CloseHandle(THandle handle);

// Sequential transfers at the handle's file pointer, which they advance.
// ReadFile fills the whole count unless the end of the file comes first; a
// short or empty read at the end is a success with the count in bytesRead.
// WriteFile writes everything or fails. Both need the matching access.
Boolean ReadFile(THandle handle, void* buffer, Cardinal count, Cardinal& bytesRead);
Boolean WriteFile(THandle handle, const void* buffer, Cardinal count, Cardinal& bytesWritten);

// The same at an explicit 64-bit position; the file pointer is not used or
// moved, so threads may share a handle without seeking.
Boolean ReadFileAt(THandle handle, Int64 position, void* buffer, Cardinal count,
                   Cardinal& bytesRead);
Boolean WriteFileAt(THandle handle, Int64 position, const void* buffer, Cardinal count,
                    Cardinal& bytesWritten);

// One write of several buffers that lie one after the other in the file from
// position on (pwritev): the same as a WriteFileAt of their bytes joined.
// count buffers, each of at least one byte; bytesWritten is their total.
struct TFileSegment {
  const void* Data;
  Cardinal Count;
};
Boolean WriteFileGatherAt(THandle handle, Int64 position, const TFileSegment* segments, Cardinal count,
                          Cardinal& bytesWritten);

// One read (preadv) through a reference that fills count buffers one after
// the other from position on, as a ReadFileAt of their joined length would:
// the end of the file may come first, a success with the bytes read in
// bytesRead. Each buffer holds at least one byte.
struct TFileReadSegment {
  void* Data;
  Cardinal Count;
};
class TFileReadRef;
Boolean ReadFileScatterAt(const TFileReadRef& file, Int64 position, const TFileReadSegment* segments, Cardinal count,
                          Cardinal& bytesRead);

// The open file behind a handle, held by a caller that reads it often, so
// that its reads skip the look-up of the handle. A reference keeps the
// file's descriptor open as a call in flight on another thread does; the
// handle closes as usual, and every read through a reference taken before
// fails with ERROR_INVALID_HANDLE from then on, as a read through the stale
// handle would. The descriptor closes with the last reference: a holder
// drops its reference before it closes the handle itself, so that the close
// happens, and reports its failure, there.
struct TOpenFile;
class TFileReadRef {
public:
  TFileReadRef() = default;
  explicit operator bool() const noexcept { return static_cast<bool>(FFile); }
  void Reset() noexcept { FFile.reset(); }

private:
  friend TFileReadRef FileReadRef(THandle handle);
  friend Boolean ReadFileAt(const TFileReadRef& file, Int64 position, void* buffer, Cardinal count,
                            Cardinal& bytesRead);
  friend Boolean ReadFileScatterAt(const TFileReadRef& file, Int64 position, const TFileReadSegment* segments,
                                   Cardinal count, Cardinal& bytesRead);
  std::shared_ptr<TOpenFile> FFile;
};
// A reference to the file of a handle opened with GENERIC_READ; an empty one
// (with the last error set) for another handle.
TFileReadRef FileReadRef(THandle handle);
// ReadFileAt through a reference.
Boolean ReadFileAt(const TFileReadRef& file, Int64 position, void* buffer, Cardinal count,
                   Cardinal& bytesRead);

// Moves the file pointer from FILE_BEGIN, FILE_CURRENT or FILE_END; it may
// lie beyond the end. A negative result fails with ERROR_NEGATIVE_SEEK and
// leaves the pointer. newPosition may be null.
Boolean SetFilePointerEx(THandle handle, Int64 distance, Int64* newPosition, Cardinal moveMethod);
Boolean GetFileSizeEx(THandle handle, Int64& fileSize);
// Whether the file holds no data in [position, position + count): the whole
// range lies in holes (bytes the file grew over and nobody wrote since, which
// read as zeros), as the file system tells (SEEK_DATA, which counts bytes
// written but not yet on the device as data). False for a range holding any
// data, an empty range, one reaching past the end of the file, and where the
// system cannot tell (a file system without holes calls everything data).
// The file pointer stays where it was.
Boolean FileRangeIsHole(THandle handle, Int64 position, Int64 count);
// Makes the file pointer the end of the file, growing (with zeros) or
// truncating it; needs write access.
Boolean SetEndOfFile(THandle handle);
// Writes the file's data, and the metadata that reading it back needs (its size
// and blocks, not its times), to the device (fdatasync); needs write access.
Boolean FlushFileBuffers(THandle handle);
// Asks the system to start reading a range of the file into its cache in
// the background (posix_fadvise WILLNEED); a hint only, so nothing waits and
// a refusal changes nothing but speed. Needs read access.
Boolean ReadAheadFile(THandle handle, Int64 offset, Int64 length);

// A test hook for failures that a healthy machine never shows (a full disk,
// a failing device). When set, it is asked before every write (WriteFile,
// WriteFileAt), truncation or extension (SetEndOfFile) and flush
// (FlushFileBuffers) of a file handle; a non-zero answer makes that call fail
// with this Windows error number, leaving the file untouched. Answers the hook
// it replaces; an empty hook turns the injection off.
enum class TFileOperation { Write, SetEnd, Flush };
using TFileFaultHook = std::function<Cardinal(TFileOperation Operation, THandle Handle)>;
TFileFaultHook SetFileFaultHookForTesting(TFileFaultHook Hook);
// A test hook for a write cut short by a crash: asked before each
// WriteFileGatherAt (after the fault hook) with the bytes it is to write; an
// answer below that count writes only that many leading bytes and fails
// with ERROR_IO_DEVICE. Answers the hook it replaces.
using TTornWriteHook = std::function<Cardinal(THandle Handle, Cardinal Count)>;
TTornWriteHook SetTornWriteHookForTesting(TTornWriteHook Hook);

// Exclusive lock of length bytes from offset, failing at once with
// ERROR_LOCK_VIOLATION when another handle holds an overlapping lock or this
// handle already holds one. offset >= 0, length > 0 and offset + length <=
// ShareMarkerBase, else ERROR_INVALID_PARAMETER.
Boolean LockFile(THandle handle, Int64 offset, Int64 length);
// Releases a lock this handle holds with exactly this offset and length;
// anything else fails with ERROR_NOT_LOCKED.
Boolean UnlockFile(THandle handle, Int64 offset, Int64 length);
// Whether LockFile of the range would be refused for a lock: locked is set
// when another handle holds a lock on part of it or this handle holds one
// overlapping it. One look, nothing is taken, so a locker elsewhere never
// meets the test's own hold. False with the last error set when the test
// cannot be made (the arguments as for LockFile).
Boolean TestFileLock(THandle handle, Int64 offset, Int64 length, Boolean& locked);

// The open file behind a handle for a caller that locks it often (the
// database file takes several byte locks for every statement), so that its
// lock calls skip the look-up of the handle. As a TFileReadRef: calls through
// it fail with ERROR_INVALID_HANDLE once the handle is closed, and a holder
// drops it before it closes the handle, since the descriptor, and with it
// every lock of the handle, goes only with the last reference.
class TFileLockRef {
public:
  TFileLockRef() = default;
  explicit operator bool() const noexcept { return static_cast<bool>(FFile); }
  void Reset() noexcept { FFile.reset(); }

private:
  friend TFileLockRef FileLockRef(THandle handle);
  friend Boolean LockFile(const TFileLockRef& file, Int64 offset, Int64 length);
  friend Boolean UnlockFile(const TFileLockRef& file, Int64 offset, Int64 length);
  friend Boolean TestFileLock(const TFileLockRef& file, Int64 offset, Int64 length, Boolean& locked);
  std::shared_ptr<TOpenFile> FFile;
};
// A reference to the file of any file handle; an empty one (with the last
// error set) for another handle.
TFileLockRef FileLockRef(THandle handle);
// LockFile, UnlockFile and TestFileLock through a reference.
Boolean LockFile(const TFileLockRef& file, Int64 offset, Int64 length);
Boolean UnlockFile(const TFileLockRef& file, Int64 offset, Int64 length);
Boolean TestFileLock(const TFileLockRef& file, Int64 offset, Int64 length, Boolean& locked);

// Deletes a file; refuses directories and read-only files (ERROR_ACCESS_DENIED)
// and files open anywhere (ERROR_SHARING_VIOLATION).
Boolean DeleteFileA(const AnsiString& fileName);
Boolean DeleteFileW(const WideString& fileName);
// Renames or moves a file or directory; fails with ERROR_ALREADY_EXISTS when
// the new name exists, ERROR_SHARING_VIOLATION when the file is open anywhere
// and ERROR_NOT_SAME_DEVICE across file systems.
Boolean MoveFileA(const AnsiString& existingName, const AnsiString& newName);
Boolean MoveFileW(const WideString& existingName, const WideString& newName);
// With MOVEFILE_REPLACE_EXISTING a file may take the place of an existing
// file in one step (a reader sees the old or the new file, never neither); the
// replaced file must not be a directory or read-only (ERROR_ACCESS_DENIED) nor
// open anywhere (ERROR_SHARING_VIOLATION). Without the flag it is MoveFile.
// With MOVEFILE_WRITE_THROUGH the call returns only once the new name is on
// the device (the folder that holds it is flushed); when that flush fails the
// call fails although the move was made. The test hook sees that flush as a
// Flush of INVALID_HANDLE_VALUE. Any other flag bit is
// ERROR_INVALID_PARAMETER.
inline constexpr Cardinal MOVEFILE_REPLACE_EXISTING = 0x00000001u;
inline constexpr Cardinal MOVEFILE_WRITE_THROUGH = 0x00000008u;
Boolean MoveFileExA(const AnsiString& existingName, const AnsiString& newName, Cardinal flags);
Boolean MoveFileExW(const WideString& existingName, const WideString& newName, Cardinal flags);

// FILE_ATTRIBUTE_DIRECTORY for a directory, FILE_ATTRIBUTE_READONLY for a file
// without write permission bits, FILE_ATTRIBUTE_NORMAL for any other file;
// INVALID_FILE_ATTRIBUTES with the last error when the name cannot be read.
Cardinal GetFileAttributesA(const AnsiString& fileName);
Cardinal GetFileAttributesW(const WideString& fileName);
// Whether the name is an existing file other than a directory, or a directory.
Boolean FileExists(const AnsiString& fileName);
Boolean DirectoryExists(const AnsiString& directoryName);
// Whether this process may create files in the existing directory.
Boolean DirectoryIsWritable(const AnsiString& directoryName);
// The last-modification time of an existing file other than a directory, in
// the process's local time zone to the millisecond; false with the last error
// set for a name that cannot be read, ERROR_FILE_NOT_FOUND for a directory.
Boolean FileAge(const AnsiString& fileName, TDateTime& fileDateTime);

// One entry of a directory search. Times are 100-nanosecond intervals since
// 1 January 1601 UTC; the creation time is the file system's birth time where
// it keeps one, else the last write time.
template <class TName>
struct TWin32FindData {
  Cardinal dwFileAttributes = 0;
  Int64 ftCreationTime = 0;
  Int64 ftLastAccessTime = 0;
  Int64 ftLastWriteTime = 0;
  Int64 nFileSize = 0;
  TName cFileName;  // the name alone, without the directory
};
using TWin32FindDataA = TWin32FindData<AnsiString>;
using TWin32FindDataW = TWin32FindData<WideString>;

// Searches a directory for the last component of the name, which may hold the
// wildcards '*' (any run of characters) and '?' (any one character); "*.*"
// matches every name. Matching is case-sensitive, as the file system is, and
// includes the entries "." and "..". Without wildcards the name itself is
// looked up. No match: ERROR_FILE_NOT_FOUND; missing directory:
// ERROR_PATH_NOT_FOUND. The search handle is closed with FindClose.
THandle FindFirstFileA(const AnsiString& fileName, TWin32FindDataA& findData);
THandle FindFirstFileW(const WideString& fileName, TWin32FindDataW& findData);
// The next match; ERROR_NO_MORE_FILES after the last.
Boolean FindNextFileA(THandle findHandle, TWin32FindDataA& findData);
Boolean FindNextFileW(THandle findHandle, TWin32FindDataW& findData);
Boolean FindClose(THandle findHandle);

// Read-only views of a file mapped into memory (mmap PROT_READ, MAP_SHARED):
// a view shows the file's bytes as they are at each read, later writes of
// any process included, without copying them. Offset must be a multiple of
// FileViewGranularity; a view may reach past the file's end.
//
// The guard: the bytes of a view's page that lies wholly past the end of the
// file (a file cut while mapped, by whatever process) cannot be read, and the
// system raises a bus error for them. For an address inside a view mapped
// here the guard lays a page of zeros over the faulting page instead and
// counts a fault of that view; the read goes on with zeros. So a reader that
// took FileViewFaultCount before it read and finds it moved afterwards knows
// that some bytes it read were not the file's, and reads them again another
// way (ReadFileAt reports the short file). A bus error at any other address
// goes to the handler that was in place when the first view was mapped. At
// most MaxFileViews views exist in the process at once; beyond that a map
// fails with ERROR_NOT_ENOUGH_MEMORY.
inline constexpr Integer MaxFileViews = 64;
struct TFileView {
  const Byte* Data = nullptr;
  Int64 Length = 0;
  Integer Slot = -1;  // the guard's entry; -1 while nothing is mapped
};
Cardinal FileViewGranularity();
// Maps length (> 0) bytes of the file from offset on; needs read access.
Boolean MapFileView(THandle handle, Int64 offset, Int64 length, TFileView& view);
// Unmaps the view and empties it; an empty view is a success. Nobody may
// read the view's bytes any more, on any thread.
Boolean UnmapFileView(TFileView& view);
// A hint about how the view's range [offset, offset + length) is read next
// (madvise): Sequential in the order of the bytes, WillNeed soon, DontNeed
// not again soon (the system may drop those pages from the process's
// resident memory; a read after it brings the file's bytes in again).
enum class TFileViewAdvice { Sequential, WillNeed, DontNeed };
Boolean AdviseFileView(const TFileView& view, Int64 offset, Int64 length, TFileViewAdvice advice);
// The faults the guard answered on this view since it was mapped.
Cardinal FileViewFaultCount(const TFileView& view) noexcept;
