#include "platform/win/Files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/rtl/DateTime.h"
#include "platform/win/Errors.h"
#include "platform/win/FileNames.h"

namespace {

// ---- the test hook for injected failures ----------------------------------------

std::mutex& FaultHookMutex() {
  static std::mutex m;
  return m;
}
TFileFaultHook& FaultHook() {
  static TFileFaultHook hook;
  return hook;
}

// A copy of a test hook, taken under the hooks' lock: the hook runs without
// it, so that it may itself make file calls.
template <class THook>
THook CopyOfHook(THook& Hook) {
  std::lock_guard<std::mutex> guard(FaultHookMutex());
  return Hook;
}

// True (with the last error set) when the test hook fails this call.
bool InjectedFailure(TFileOperation Operation, THandle Handle) {
  const TFileFaultHook hook = CopyOfHook(FaultHook());
  if (!hook) return false;
  const Cardinal error = hook(Operation, Handle);
  if (error == 0) return false;
  SetLastError(error);
  return true;
}

TTornWriteHook& TornWriteHook() {
  static TTornWriteHook hook;
  return hook;
}

// How many of Count bytes the torn-write hook lets a gathered write make.
Cardinal AllowedByTornWriteHook(THandle Handle, Cardinal Count) {
  const TTornWriteHook hook = CopyOfHook(TornWriteHook());
  return hook ? std::min(hook(Handle, Count), Count) : Count;
}

bool IsReadOnlyMode(mode_t mode) { return S_ISREG(mode) && (mode & 0222) == 0; }

// ---- OFD locks ----------------------------------------------------------------

enum TShareMarker : Int64 { smRead = 0, smWrite = 1, smDenyRead = 2, smDenyWrite = 3, smOpen = 4 };

bool SetOfdLock(int fd, short type, Int64 start, Int64 length) {
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = length;
  return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// Whether a handle other than fd's holds a lock on part of the range; false
// with errno set when the test itself fails.
bool OthersHoldLock(int fd, Int64 start, Int64 length, bool& held) {
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = length;
  if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  held = fl.l_type != F_UNLCK;
  return true;
}

void SetLockError(int err) {
  SetLastError(err == EAGAIN || err == EACCES ? ERROR_LOCK_VIOLATION : WinErrorFromErrno(err));
}

// Places the markers of a handle (shared locks, or exclusive ones on a
// descriptor that cannot read), then looks for the markers of other handles
// that exclude it; see the header for the scheme. On failure every marker
// placed is removed and the last error is set.
bool PlaceShareMarkers(int fd, bool fdReadable, const std::vector<TShareMarker>& mine,
                       const std::vector<TShareMarker>& excluding) {
  const short type = fdReadable ? F_RDLCK : F_WRLCK;
  auto fail = [&](Cardinal code) {
    for (TShareMarker m : mine) SetOfdLock(fd, F_UNLCK, ShareMarkerBase + m, 1);
    SetLastError(code);
    return false;
  };
  for (TShareMarker m : mine)
    if (!SetOfdLock(fd, type, ShareMarkerBase + m, 1))
      return fail(errno == EAGAIN || errno == EACCES ? ERROR_SHARING_VIOLATION
                                                     : WinErrorFromErrno(errno));
  for (TShareMarker m : excluding) {
    bool held = false;
    if (!OthersHoldLock(fd, ShareMarkerBase + m, 1, held)) return fail(WinErrorFromErrno(errno));
    if (held) return fail(ERROR_SHARING_VIOLATION);
  }
  return true;
}

// An open that denies everything and has no access, held while a file is
// deleted or renamed, so that the file is neither in use nor opened meanwhile.
class TNameChangeGuard {
public:
  ~TNameChangeGuard() {
    if (fd >= 0) ::close(fd);
  }
  // False with the last error set when the file is open anywhere. A file this
  // process may not read cannot be tested and is let through.
  bool Take(const std::string& path) {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
    if (fd < 0) {
      if (errno == EACCES || errno == ELOOP) return true;
      SetLastErrorForPath(errno, path);
      return false;
    }
    return PlaceShareMarkers(fd, true, {smDenyRead, smDenyWrite}, {smOpen});
  }

private:
  int fd = -1;
};

// ---- handles --------------------------------------------------------------------

// What a handle stands for, told by a kind number: every file call looks
// its handle up, and comparing a byte costs less than a dynamic cast.
struct THandleObject {
  explicit THandleObject(Byte kind) : Kind(kind) {}
  virtual ~THandleObject() = default;
  const Byte Kind;
};

struct TLockedRange {
  Int64 offset;
  Int64 length;
};

}  // namespace

struct TOpenFile final : THandleObject {
  static constexpr Byte HandleKind = 1;
  TOpenFile() : THandleObject(HandleKind) {}
  ~TOpenFile() override {
    if (fd >= 0) ::close(fd);
  }
  int fd = -1;
  Cardinal access = 0;
  bool fdWritable = false;
  // Set once the handle is closed, for the readers holding a reference.
  std::atomic<bool> closed{false};
  std::mutex locksMutex;
  std::vector<TLockedRange> lockedRanges;  // the ranges this handle holds
};

namespace {

using TFileObject = TOpenFile;

struct TFindObject final : THandleObject {
  static constexpr Byte HandleKind = 2;
  TFindObject() : THandleObject(HandleKind) {}
  std::string directory;  // with its trailing '/', or empty for the current folder
  std::vector<std::string> names;
  size_t next = 0;
};

class THandleTable {
public:
  THandle Add(std::shared_ptr<THandleObject> object) {
    std::lock_guard<std::mutex> guard(mutex);
    const THandle handle = nextHandle++;
    objects.emplace(handle, std::move(object));
    return handle;
  }

  template <class T>
  std::shared_ptr<T> Find(THandle handle) {
    std::shared_ptr<T> result;
    {
      std::lock_guard<std::mutex> guard(mutex);
      auto it = objects.find(handle);
      if (it != objects.end() && it->second->Kind == T::HandleKind) result = std::static_pointer_cast<T>(it->second);
    }
    if (!result) SetLastError(ERROR_INVALID_HANDLE);
    return result;
  }

  template <class T>
  std::shared_ptr<T> Remove(THandle handle) {
    std::lock_guard<std::mutex> guard(mutex);
    auto it = objects.find(handle);
    if (it == objects.end()) return nullptr;
    if (it->second->Kind != T::HandleKind) return nullptr;
    std::shared_ptr<T> result = std::static_pointer_cast<T>(it->second);
    objects.erase(it);
    return result;
  }

private:
  std::mutex mutex;
  std::unordered_map<THandle, std::shared_ptr<THandleObject>> objects;
  THandle nextHandle = 1;  // numbers are never reused, so a stale handle stays invalid
};

// Lives for the whole process: handles may still be closed while static
// objects are destroyed at exit.
THandleTable& Handles() {
  static THandleTable* table = new THandleTable;
  return *table;
}

std::shared_ptr<TFileObject> FileWithAccess(THandle handle, Cardinal access) {
  std::shared_ptr<TFileObject> file = Handles().Find<TFileObject>(handle);
  if (file && (file->access & access) != access) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return file;
}

// The system's buffer list of a scatter or gather call's segments and their
// total; false (ERROR_INVALID_PARAMETER) for an empty segment or a total
// beyond a call's count.
template <class TSegment>
bool VectorsOf(const TSegment* segments, Cardinal count, std::vector<iovec>& vectors, Cardinal& total) {
  vectors.resize(count);
  total = 0;
  for (Cardinal i = 0; i < count; ++i) {
    if (segments[i].Count == 0 || segments[i].Count > ~total) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    vectors[i].iov_base = const_cast<void*>(static_cast<const void*>(segments[i].Data));
    vectors[i].iov_len = segments[i].Count;
    total += segments[i].Count;
  }
  return true;
}

// Moves past the n bytes a scatter or gather call moved: buffers done are
// passed over, one done in part goes on from where the call stopped.
void PassOverVectors(std::vector<iovec>& vectors, size_t& first, ssize_t n) {
  for (ssize_t rest = n; rest > 0 && first < vectors.size();) {
    if (static_cast<size_t>(rest) < vectors[first].iov_len) {
      vectors[first].iov_base = static_cast<char*>(vectors[first].iov_base) + rest;
      vectors[first].iov_len -= static_cast<size_t>(rest);
      break;
    }
    rest -= static_cast<ssize_t>(vectors[first].iov_len);
    ++first;
  }
}

// Repeats a read or write call until count bytes have moved, a call moves
// nothing (the end of the file) or a call fails.
template <class TCall>
Boolean TransferOn(const TFileObject& file, Int64 position, Cardinal count, Cardinal& done, TCall call) {
  if (position < 0) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return false;
  }
  while (done < count) {
    const ssize_t n = call(file.fd, done);
    if (n < 0) {
      if (errno == EINTR) continue;
      SetLastErrorFromErrno(errno);
      return false;
    }
    if (n == 0) break;
    done += static_cast<Cardinal>(n);
  }
  return true;
}

template <class TCall>
Boolean Transfer(THandle handle, Cardinal access, Int64 position, Cardinal count, Cardinal& done,
                 TCall call) {
  done = 0;
  std::shared_ptr<TFileObject> file = FileWithAccess(handle, access);
  if (!file) return false;
  return TransferOn(*file, position, count, done, call);
}

// ---- opening --------------------------------------------------------------------

THandle OpenPath(const std::string& path, Cardinal access, Cardinal share, Cardinal disposition,
                 Cardinal flags) {
  const Cardinal allAccess = GENERIC_READ | GENERIC_WRITE;
  const Cardinal allShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
  if (access == 0 || (access & ~allAccess) != 0 || (share & ~allShare) != 0 ||
      disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING ||
      (disposition == TRUNCATE_EXISTING && (access & GENERIC_WRITE) == 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  const bool writes = (access & GENERIC_WRITE) != 0;
  const bool truncates = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
  // The share markers are read locks, which need a readable descriptor, and
  // emptying the file needs a writable one: a write-only open is made
  // read-write when the file allows it.
  int mode = O_RDONLY;
  int fallbackMode = -1;
  if (writes || truncates) {
    mode = O_RDWR;
    if (access == GENERIC_WRITE) fallbackMode = O_WRONLY;
  }
  const int common = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;  // no wait on a FIFO
  auto openWith = [&](int extra) {
    int fd = ::open(path.c_str(), mode | common | extra, 0666);
    if (fd < 0 && fallbackMode >= 0 && (errno == EACCES || errno == EPERM)) {
      fd = ::open(path.c_str(), fallbackMode | common | extra, 0666);
      if (fd >= 0) mode = fallbackMode;
    }
    return fd;
  };

  int fd = -1;
  bool existed = true;
  for (;;) {
    if (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING) {
      fd = openWith(0);
    } else {
      fd = openWith(O_CREAT | O_EXCL);
      existed = fd < 0 && errno == EEXIST;
      if (existed && disposition != CREATE_NEW) {
        fd = openWith(0);
        if (fd < 0 && errno == ENOENT) {
          // A symbolic link to nothing also answers EEXIST and then ENOENT:
          // the file cannot be made there, and trying again would never end.
          struct stat link;
          if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            errno = ENOENT;
            break;
          }
          continue;  // deleted meanwhile: create it after all
        }
      }
    }
    break;
  }
  if (fd < 0) {
    SetLastErrorForPath(errno, path);
    return INVALID_HANDLE_VALUE;
  }

  auto file = std::make_shared<TFileObject>();
  file->fd = fd;
  file->access = access;
  file->fdWritable = mode != O_RDONLY;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    SetLastErrorFromErrno(errno);
    return INVALID_HANDLE_VALUE;
  }
  if (S_ISDIR(st.st_mode) || (existed && (writes || truncates) && IsReadOnlyMode(st.st_mode))) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);

  std::vector<TShareMarker> mine{smOpen};
  std::vector<TShareMarker> excluding;
  if (access & GENERIC_READ) {
    mine.push_back(smRead);
    excluding.push_back(smDenyRead);
  }
  if (writes) {
    mine.push_back(smWrite);
    excluding.push_back(smDenyWrite);
  }
  if ((share & FILE_SHARE_READ) == 0) {
    mine.push_back(smDenyRead);
    excluding.push_back(smRead);
  }
  if ((share & FILE_SHARE_WRITE) == 0) {
    mine.push_back(smDenyWrite);
    excluding.push_back(smWrite);
  }
  if (!PlaceShareMarkers(fd, mode != O_WRONLY, mine, excluding)) return INVALID_HANDLE_VALUE;

  if (existed && truncates && ::ftruncate(fd, 0) != 0) {
    SetLastErrorFromErrno(errno);
    return INVALID_HANDLE_VALUE;
  }
  if (flags & FILE_FLAG_RANDOM_ACCESS) ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);

  const THandle handle = Handles().Add(std::move(file));
  SetLastError(existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS)
                   ? ERROR_ALREADY_EXISTS
                   : ERROR_SUCCESS);
  return handle;
}

// ---- names in directories ---------------------------------------------------------

bool DeletePath(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) {
    SetLastErrorForPath(errno, path);
    return false;
  }
  if (S_ISDIR(st.st_mode) || IsReadOnlyMode(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  TNameChangeGuard guard;
  if (S_ISREG(st.st_mode) && !guard.Take(path)) return false;
  if (::unlink(path.c_str()) != 0) {
    SetLastErrorForPath(errno, path);
    return false;
  }
  return true;
}

bool MovePath(const std::string& from, const std::string& to) {
  struct stat st;
  if (::lstat(from.c_str(), &st) != 0) {
    SetLastErrorForPath(errno, from);
    return false;
  }
  TNameChangeGuard guard;
  if (S_ISREG(st.st_mode) && !guard.Take(from)) return false;
  int rc = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
    // A file system that cannot refuse to replace: test first.
    struct stat target;
    if (::lstat(to.c_str(), &target) == 0) {
      SetLastError(ERROR_ALREADY_EXISTS);
      return false;
    }
    rc = ::rename(from.c_str(), to.c_str());
  }
  if (rc != 0) {
    if (errno == EEXIST || errno == ENOTEMPTY)
      SetLastError(ERROR_ALREADY_EXISTS);
    else
      SetLastErrorForPath(errno, to);
    return false;
  }
  return true;
}

// The rename of MoveFileEx with MOVEFILE_REPLACE_EXISTING.
bool ReplacePath(const std::string& from, const std::string& to) {
  struct stat st;
  if (::lstat(from.c_str(), &st) != 0) {
    SetLastErrorForPath(errno, from);
    return false;
  }
  struct stat target;
  if (::lstat(to.c_str(), &target) != 0) {
    if (errno != ENOENT) {
      SetLastErrorForPath(errno, to);
      return false;
    }
    return MovePath(from, to);
  }
  if (st.st_dev == target.st_dev && st.st_ino == target.st_ino) return true;  // one file, two names
  if (S_ISDIR(target.st_mode) || IsReadOnlyMode(target.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  TNameChangeGuard guard;
  if (S_ISREG(st.st_mode) && !guard.Take(from)) return false;
  TNameChangeGuard targetGuard;
  if (S_ISREG(target.st_mode) && !targetGuard.Take(to)) return false;
  if (::rename(from.c_str(), to.c_str()) != 0) {
    SetLastErrorForPath(errno, to);
    return false;
  }
  return true;
}

// Flushes the folder that holds a name, so that a new or changed entry there
// survives a crash of the machine.
bool FlushFolderOf(const std::string& name) {
  if (InjectedFailure(TFileOperation::Flush, INVALID_HANDLE_VALUE)) return false;
  const std::string::size_type slash = name.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    SetLastErrorForPath(errno, folder);
    return false;
  }
  const bool flushed = ::fsync(fd) == 0;
  const int error = errno;
  ::close(fd);
  if (!flushed) SetLastErrorFromErrno(error);
  return flushed;
}

bool MoveWithFlags(const std::string& from, const std::string& to, Cardinal flags) {
  if ((flags & ~(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const bool moved = (flags & MOVEFILE_REPLACE_EXISTING) != 0 ? ReplacePath(from, to) : MovePath(from, to);
  if (!moved || (flags & MOVEFILE_WRITE_THROUGH) == 0) return moved;
  return FlushFolderOf(to);
}

Cardinal AttributesOfMode(mode_t mode) {
  if (S_ISDIR(mode)) return FILE_ATTRIBUTE_DIRECTORY;
  return IsReadOnlyMode(mode) ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
}

Cardinal AttributesOfPath(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    SetLastErrorForPath(errno, path);
    return INVALID_FILE_ATTRIBUTES;
  }
  SetLastError(ERROR_SUCCESS);
  return AttributesOfMode(st.st_mode);
}

// ---- directory searches -------------------------------------------------------------

bool HasWildcards(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

bool MatchesPattern(const char* name, const char* pattern) {
  // Iterative '*' matching with one back-track point.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name) {
    if (*pattern == '?' || *pattern == *name) {
      ++name;
      ++pattern;
    } else if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (star) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == 0;
}

Int64 FileTimeOf(Int64 seconds, Int64 nanoseconds) {
  constexpr Int64 secondsFrom1601To1970 = 11644473600LL;
  return (seconds + secondsFrom1601To1970) * 10000000LL + nanoseconds / 100;
}

struct TEntryInfo {
  Cardinal attributes;
  Int64 creation, lastAccess, lastWrite, size;
};

bool EntryInfoOf(const std::string& path, TEntryInfo& info) {
  struct statx sx;
  const unsigned mask = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_ATIME | STATX_MTIME | STATX_BTIME;
  if (::statx(AT_FDCWD, path.c_str(), 0, mask, &sx) != 0 &&
      ::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, mask, &sx) != 0)
    return false;
  info.attributes = AttributesOfMode(sx.stx_mode);
  info.size = S_ISDIR(sx.stx_mode) ? 0 : static_cast<Int64>(sx.stx_size);
  info.lastAccess = FileTimeOf(sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec);
  info.lastWrite = FileTimeOf(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
  info.creation = (sx.stx_mask & STATX_BTIME) ? FileTimeOf(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec)
                                              : info.lastWrite;
  return true;
}

template <class TData>
void Fill(TData& data, const TEntryInfo& info) {
  data.dwFileAttributes = info.attributes;
  data.ftCreationTime = info.creation;
  data.ftLastAccessTime = info.lastAccess;
  data.ftLastWriteTime = info.lastWrite;
  data.nFileSize = info.size;
}

void FillName(TWin32FindDataA& data, const std::string& name) { data.cFileName = name; }
void FillName(TWin32FindDataW& data, const std::string& name) {
  data.cFileName = WideNameOfPath(name);
}

// Hands out the next match that still exists; false with ERROR_NO_MORE_FILES
// at the end.
template <class TData>
bool NextEntry(TFindObject& find, TData& data) {
  while (find.next < find.names.size()) {
    const std::string& name = find.names[find.next++];
    TEntryInfo info;
    if (!EntryInfoOf(find.directory + name, info)) continue;
    Fill(data, info);
    FillName(data, name);
    return true;
  }
  SetLastError(ERROR_NO_MORE_FILES);
  return false;
}

template <class TData>
THandle FindFirst(const std::string& path, TData& data) {
  const size_t slash = path.rfind('/');
  auto find = std::make_shared<TFindObject>();
  find->directory = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string pattern = slash == std::string::npos ? path : path.substr(slash + 1);
  if (pattern.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  if (!HasWildcards(pattern)) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
      SetLastErrorForPath(errno, path);
      return INVALID_HANDLE_VALUE;
    }
    find->names.push_back(pattern);
  } else {
    if (pattern == "*.*") pattern = "*";
    DIR* dir = ::opendir(find->directory.empty() ? "." : find->directory.c_str());
    if (!dir) {
      SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND
                                                       : WinErrorFromErrno(errno));
      return INVALID_HANDLE_VALUE;
    }
    while (const dirent* entry = ::readdir(dir))
      if (MatchesPattern(entry->d_name, pattern.c_str())) find->names.emplace_back(entry->d_name);
    ::closedir(dir);
    std::sort(find->names.begin(), find->names.end());
  }
  if (!NextEntry(*find, data)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  const THandle handle = Handles().Add(std::move(find));
  SetLastError(ERROR_SUCCESS);
  return handle;
}

template <class TData>
Boolean FindNext(THandle handle, TData& data) {
  std::shared_ptr<TFindObject> find = Handles().Find<TFindObject>(handle);
  return find && NextEntry(*find, data);
}

// The file of a reference, unless its handle was closed meanwhile.
TFileObject* ReferencedFile(const std::shared_ptr<TFileObject>& file) {
  if (!file || file->closed.load(std::memory_order_acquire)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return file.get();
}

}  // namespace

// ---- public calls -----------------------------------------------------------------------

THandle CreateFileA(const AnsiString& fileName, Cardinal desiredAccess, Cardinal shareMode,
                    Cardinal creationDisposition, Cardinal flagsAndAttributes) {
  std::string path;
  if (!PathOfName(fileName, path)) return INVALID_HANDLE_VALUE;
  return OpenPath(path, desiredAccess, shareMode, creationDisposition, flagsAndAttributes);
}

THandle CreateFileW(const WideString& fileName, Cardinal desiredAccess, Cardinal shareMode,
                    Cardinal creationDisposition, Cardinal flagsAndAttributes) {
  std::string path;
  if (!PathOfName(fileName, path)) return INVALID_HANDLE_VALUE;
  return OpenPath(path, desiredAccess, shareMode, creationDisposition, flagsAndAttributes);
}

Boolean CloseHandle(THandle handle) {
  std::shared_ptr<TFileObject> file = Handles().Remove<TFileObject>(handle);
  if (!file) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  file->closed.store(true, std::memory_order_release);
  // A call in flight on another thread, or a reader's reference, closes it.
  if (file.use_count() > 1) return true;
  const int fd = file->fd;
  file->fd = -1;
  if (::close(fd) != 0 && errno != EINTR) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  return true;
}

Boolean ReadFile(THandle handle, void* buffer, Cardinal count, Cardinal& bytesRead) {
  auto* p = static_cast<char*>(buffer);
  return Transfer(handle, GENERIC_READ, 0, count, bytesRead,
                  [&](int fd, Cardinal done) { return ::read(fd, p + done, count - done); });
}

Boolean WriteFile(THandle handle, const void* buffer, Cardinal count, Cardinal& bytesWritten) {
  bytesWritten = 0;
  if (InjectedFailure(TFileOperation::Write, handle)) return false;
  const auto* p = static_cast<const char*>(buffer);
  return Transfer(handle, GENERIC_WRITE, 0, count, bytesWritten,
                  [&](int fd, Cardinal done) { return ::write(fd, p + done, count - done); });
}

Boolean ReadFileAt(THandle handle, Int64 position, void* buffer, Cardinal count,
                   Cardinal& bytesRead) {
  auto* p = static_cast<char*>(buffer);
  return Transfer(handle, GENERIC_READ, position, count, bytesRead, [&](int fd, Cardinal done) {
    return ::pread(fd, p + done, count - done, position + done);
  });
}

TFileReadRef FileReadRef(THandle handle) {
  TFileReadRef ref;
  ref.FFile = FileWithAccess(handle, GENERIC_READ);
  return ref;
}

Boolean ReadFileAt(const TFileReadRef& file, Int64 position, void* buffer, Cardinal count,
                   Cardinal& bytesRead) {
  bytesRead = 0;
  const TFileObject* object = ReferencedFile(file.FFile);
  if (!object) return false;
  auto* p = static_cast<char*>(buffer);
  return TransferOn(*object, position, count, bytesRead, [&](int fd, Cardinal done) {
    return ::pread(fd, p + done, count - done, position + done);
  });
}

Boolean ReadFileScatterAt(const TFileReadRef& file, Int64 position, const TFileReadSegment* segments, Cardinal count,
                          Cardinal& bytesRead) {
  bytesRead = 0;
  const TFileObject* object = ReferencedFile(file.FFile);
  if (!object) return false;
  std::vector<iovec> vectors;
  Cardinal total = 0;
  if (!VectorsOf(segments, count, vectors, total)) return false;
  // As for the gathered write: a read that stops short goes on from there.
  size_t first = 0;
  return TransferOn(*object, position, total, bytesRead, [&](int fd, Cardinal done) {
    const auto batch = static_cast<int>(std::min<size_t>(vectors.size() - first, IOV_MAX));
    const ssize_t n = ::preadv(fd, vectors.data() + first, batch, position + done);
    PassOverVectors(vectors, first, n);
    return n;
  });
}

Boolean WriteFileAt(THandle handle, Int64 position, const void* buffer, Cardinal count,
                    Cardinal& bytesWritten) {
  bytesWritten = 0;
  if (InjectedFailure(TFileOperation::Write, handle)) return false;
  const auto* p = static_cast<const char*>(buffer);
  return Transfer(handle, GENERIC_WRITE, position, count, bytesWritten, [&](int fd, Cardinal done) {
    return ::pwrite(fd, p + done, count - done, position + done);
  });
}

Boolean WriteFileGatherAt(THandle handle, Int64 position, const TFileSegment* segments, Cardinal count,
                          Cardinal& bytesWritten) {
  bytesWritten = 0;
  if (InjectedFailure(TFileOperation::Write, handle)) return false;
  std::vector<iovec> vectors;
  Cardinal total = 0;
  if (!VectorsOf(segments, count, vectors, total)) return false;
  const Cardinal whole = total;
  const Cardinal allowed = AllowedByTornWriteHook(handle, whole);
  if (allowed < whole) {
    // What a crash in the middle of the write leaves: its first bytes.
    Cardinal left = allowed;
    Cardinal used = 0;
    while (used < count && left > 0) {
      const auto piece = static_cast<Cardinal>(std::min<size_t>(vectors[used].iov_len, left));
      vectors[used].iov_len = piece;
      left -= piece;
      ++used;
    }
    vectors.resize(used);
    total = allowed;
  }
  // The system takes at most IOV_MAX buffers a call and may write less than
  // asked: the rest goes on from where it stopped.
  size_t first = 0;
  const Boolean written = Transfer(handle, GENERIC_WRITE, position, total, bytesWritten, [&](int fd, Cardinal done) {
    const auto batch = static_cast<int>(std::min<size_t>(vectors.size() - first, IOV_MAX));
    const ssize_t n = ::pwritev(fd, vectors.data() + first, batch, position + done);
    PassOverVectors(vectors, first, n);
    return n;
  });
  if (written && allowed < whole) {
    SetLastError(ERROR_IO_DEVICE);
    return false;
  }
  return written;
}

Boolean SetFilePointerEx(THandle handle, Int64 distance, Int64* newPosition, Cardinal moveMethod) {
  std::shared_ptr<TFileObject> file = Handles().Find<TFileObject>(handle);
  if (!file) return false;
  Int64 origin = 0;
  if (moveMethod == FILE_CURRENT) {
    origin = ::lseek(file->fd, 0, SEEK_CUR);
  } else if (moveMethod == FILE_END) {
    struct stat st;
    origin = ::fstat(file->fd, &st) == 0 ? st.st_size : -1;
  } else if (moveMethod != FILE_BEGIN) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (origin < 0) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  Int64 target = 0;
  if (__builtin_add_overflow(origin, distance, &target)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (target < 0) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return false;
  }
  if (::lseek(file->fd, target, SEEK_SET) < 0) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  if (newPosition) *newPosition = target;
  return true;
}

Boolean GetFileSizeEx(THandle handle, Int64& fileSize) {
  std::shared_ptr<TFileObject> file = Handles().Find<TFileObject>(handle);
  if (!file) return false;
  struct stat st;
  if (::fstat(file->fd, &st) != 0) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  fileSize = st.st_size;
  return true;
}

Boolean FileRangeIsHole(THandle handle, Int64 position, Int64 count) {
  std::shared_ptr<TFileObject> file = Handles().Find<TFileObject>(handle);
  if (!file || position < 0 || count <= 0) return false;
  struct stat st;
  if (::fstat(file->fd, &st) != 0 || position > st.st_size - count) return false;
  // The seek moves the descriptor's pointer, which is put back at once.
  const off_t kept = ::lseek(file->fd, 0, SEEK_CUR);
  if (kept < 0) return false;
  const off_t data = ::lseek(file->fd, static_cast<off_t>(position), SEEK_DATA);
  // ENXIO: no data from position to the end of the file.
  const bool hole = data < 0 ? errno == ENXIO : data >= static_cast<off_t>(position + count);
  ::lseek(file->fd, kept, SEEK_SET);
  return hole;
}

Boolean SetEndOfFile(THandle handle) {
  if (InjectedFailure(TFileOperation::SetEnd, handle)) return false;
  std::shared_ptr<TFileObject> file = FileWithAccess(handle, GENERIC_WRITE);
  if (!file) return false;
  const off_t position = ::lseek(file->fd, 0, SEEK_CUR);
  if (position < 0 || ::ftruncate(file->fd, position) != 0) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  return true;
}

Boolean FlushFileBuffers(THandle handle) {
  if (InjectedFailure(TFileOperation::Flush, handle)) return false;
  std::shared_ptr<TFileObject> file = FileWithAccess(handle, GENERIC_WRITE);
  if (!file) return false;
  // The data and what reading it back needs (the size, the blocks), not the
  // times: an overwrite in place then costs the device's flush alone,
  // without the file's metadata written again for the new time.
  if (::fdatasync(file->fd) != 0) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  return true;
}

Boolean ReadAheadFile(THandle handle, Int64 offset, Int64 length) {
  std::shared_ptr<TFileObject> file = FileWithAccess(handle, GENERIC_READ);
  if (!file) return false;
  if (offset < 0 || length <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const int error = ::posix_fadvise(file->fd, static_cast<off_t>(offset), static_cast<off_t>(length),
                                    POSIX_FADV_WILLNEED);
  if (error != 0) {
    SetLastErrorFromErrno(error);
    return false;
  }
  return true;
}

namespace {

bool IsLockableRange(Int64 offset, Int64 length) {
  return offset >= 0 && length > 0 && offset <= ShareMarkerBase - length;
}

bool OverlapsHeldRange(const TFileObject& file, Int64 offset, Int64 length) {
  for (const TLockedRange& r : file.lockedRanges)
    if (offset < r.offset + r.length && r.offset < offset + length) return true;
  return false;
}

Boolean LockOn(TFileObject& file, Int64 offset, Int64 length) {
  if (!IsLockableRange(offset, length)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  std::lock_guard<std::mutex> guard(file.locksMutex);
  if (OverlapsHeldRange(file, offset, length)) {
    SetLastError(ERROR_LOCK_VIOLATION);
    return false;
  }
  if (file.fdWritable) {
    if (!SetOfdLock(file.fd, F_WRLCK, offset, length)) {
      SetLockError(errno);
      return false;
    }
  } else {
    // A read-only descriptor gets no exclusive lock: hold a shared one and give
    // it back when any other handle holds a lock there too.
    if (!SetOfdLock(file.fd, F_RDLCK, offset, length)) {
      SetLockError(errno);
      return false;
    }
    bool held = false;
    if (!OthersHoldLock(file.fd, offset, length, held) || held) {
      const Cardinal code = held ? ERROR_LOCK_VIOLATION : WinErrorFromErrno(errno);
      SetOfdLock(file.fd, F_UNLCK, offset, length);
      SetLastError(code);
      return false;
    }
  }
  file.lockedRanges.push_back({offset, length});
  return true;
}

Boolean UnlockOn(TFileObject& file, Int64 offset, Int64 length) {
  std::lock_guard<std::mutex> guard(file.locksMutex);
  auto it = std::find_if(file.lockedRanges.begin(), file.lockedRanges.end(),
                         [&](const TLockedRange& r) { return r.offset == offset && r.length == length; });
  if (it == file.lockedRanges.end()) {
    SetLastError(ERROR_NOT_LOCKED);
    return false;
  }
  if (!SetOfdLock(file.fd, F_UNLCK, offset, length)) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  // The table's order means nothing: the last entry fills the gap.
  *it = file.lockedRanges.back();
  file.lockedRanges.pop_back();
  return true;
}

Boolean TestLockOn(TFileObject& file, Int64 offset, Int64 length, Boolean& locked) {
  if (!IsLockableRange(offset, length)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // Under the handle's lock, as a lock would be: a lock of this handle that
  // another thread is taking is either in the table or not yet granted.
  std::lock_guard<std::mutex> guard(file.locksMutex);
  if (OverlapsHeldRange(file, offset, length)) {
    locked = true;
    return true;
  }
  // The test of another description's lock sees shared and exclusive ones
  // alike, which is what an exclusive lock (or the shared lock and look of
  // a read-only descriptor) would have been refused by.
  bool held = false;
  if (!OthersHoldLock(file.fd, offset, length, held)) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  locked = held;
  return true;
}

}  // namespace

Boolean LockFile(THandle handle, Int64 offset, Int64 length) {
  std::shared_ptr<TFileObject> file = Handles().Find<TFileObject>(handle);
  return file && LockOn(*file, offset, length);
}

Boolean UnlockFile(THandle handle, Int64 offset, Int64 length) {
  std::shared_ptr<TFileObject> file = Handles().Find<TFileObject>(handle);
  return file && UnlockOn(*file, offset, length);
}

Boolean TestFileLock(THandle handle, Int64 offset, Int64 length, Boolean& locked) {
  std::shared_ptr<TFileObject> file = Handles().Find<TFileObject>(handle);
  return file && TestLockOn(*file, offset, length, locked);
}

TFileLockRef FileLockRef(THandle handle) {
  TFileLockRef ref;
  ref.FFile = Handles().Find<TFileObject>(handle);
  return ref;
}

Boolean LockFile(const TFileLockRef& file, Int64 offset, Int64 length) {
  TFileObject* object = ReferencedFile(file.FFile);
  return object && LockOn(*object, offset, length);
}

Boolean UnlockFile(const TFileLockRef& file, Int64 offset, Int64 length) {
  TFileObject* object = ReferencedFile(file.FFile);
  return object && UnlockOn(*object, offset, length);
}

Boolean TestFileLock(const TFileLockRef& file, Int64 offset, Int64 length, Boolean& locked) {
  TFileObject* object = ReferencedFile(file.FFile);
  return object && TestLockOn(*object, offset, length, locked);
}

Boolean DeleteFileA(const AnsiString& fileName) {
  std::string path;
  return PathOfName(fileName, path) && DeletePath(path);
}

Boolean DeleteFileW(const WideString& fileName) {
  std::string path;
  return PathOfName(fileName, path) && DeletePath(path);
}

Boolean MoveFileA(const AnsiString& existingName, const AnsiString& newName) {
  std::string from, to;
  return PathOfName(existingName, from) && PathOfName(newName, to) && MovePath(from, to);
}

Boolean MoveFileW(const WideString& existingName, const WideString& newName) {
  std::string from, to;
  return PathOfName(existingName, from) && PathOfName(newName, to) && MovePath(from, to);
}

Boolean MoveFileExA(const AnsiString& existingName, const AnsiString& newName, Cardinal flags) {
  std::string from, to;
  return PathOfName(existingName, from) && PathOfName(newName, to) && MoveWithFlags(from, to, flags);
}

Boolean MoveFileExW(const WideString& existingName, const WideString& newName, Cardinal flags) {
  std::string from, to;
  return PathOfName(existingName, from) && PathOfName(newName, to) && MoveWithFlags(from, to, flags);
}

Cardinal GetFileAttributesA(const AnsiString& fileName) {
  std::string path;
  return PathOfName(fileName, path) ? AttributesOfPath(path) : INVALID_FILE_ATTRIBUTES;
}

Cardinal GetFileAttributesW(const WideString& fileName) {
  std::string path;
  return PathOfName(fileName, path) ? AttributesOfPath(path) : INVALID_FILE_ATTRIBUTES;
}

Boolean FileExists(const AnsiString& fileName) {
  const Cardinal attributes = GetFileAttributesA(fileName);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

Boolean DirectoryExists(const AnsiString& directoryName) {
  const Cardinal attributes = GetFileAttributesA(directoryName);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

Boolean DirectoryIsWritable(const AnsiString& directoryName) {
  std::string path;
  if (!PathOfName(directoryName, path) || !DirectoryExists(directoryName)) return false;
  return ::access(path.c_str(), W_OK | X_OK) == 0;
}

Boolean FileAge(const AnsiString& fileName, TDateTime& fileDateTime) {
  std::string path;
  if (!PathOfName(fileName, path)) return false;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    SetLastErrorForPath(errno, path);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  struct tm t {};
  if (::localtime_r(&st.st_mtim.tv_sec, &t) == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  TSystemTime local{};
  local.wYear = static_cast<Word>(t.tm_year + 1900);
  local.wMonth = static_cast<Word>(t.tm_mon + 1);
  local.wDay = static_cast<Word>(t.tm_mday);
  local.wHour = static_cast<Word>(t.tm_hour);
  local.wMinute = static_cast<Word>(t.tm_min);
  local.wSecond = static_cast<Word>(t.tm_sec > 59 ? 59 : t.tm_sec);
  local.wMilliseconds = static_cast<Word>(st.st_mtim.tv_nsec / 1000000);
  fileDateTime = SystemTimeToDateTime(local);
  SetLastError(ERROR_SUCCESS);
  return true;
}

THandle FindFirstFileA(const AnsiString& fileName, TWin32FindDataA& findData) {
  std::string path;
  return PathOfName(fileName, path) ? FindFirst(path, findData) : INVALID_HANDLE_VALUE;
}

THandle FindFirstFileW(const WideString& fileName, TWin32FindDataW& findData) {
  std::string path;
  return PathOfName(fileName, path) ? FindFirst(path, findData) : INVALID_HANDLE_VALUE;
}

Boolean FindNextFileA(THandle findHandle, TWin32FindDataA& findData) {
  return FindNext(findHandle, findData);
}

Boolean FindNextFileW(THandle findHandle, TWin32FindDataW& findData) {
  return FindNext(findHandle, findData);
}

Boolean FindClose(THandle findHandle) {
  if (!Handles().Remove<TFindObject>(findHandle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  return true;
}

TTornWriteHook SetTornWriteHookForTesting(TTornWriteHook Hook) {
  std::lock_guard<std::mutex> guard(FaultHookMutex());
  TTornWriteHook previous = std::move(TornWriteHook());
  TornWriteHook() = std::move(Hook);
  return previous;
}

TFileFaultHook SetFileFaultHookForTesting(TFileFaultHook Hook) {
  std::lock_guard<std::mutex> guard(FaultHookMutex());
  TFileFaultHook previous = std::move(FaultHook());
  FaultHook() = std::move(Hook);
  return previous;
}

// ---- views ----------------------------------------------------------------

namespace {

// The guard's table, read by the bus-error handler: only atomics, no lock.
// An entry is live while its Begin is not 0; Map fills End before Begin and
// Unmap clears Begin before the pages go.
struct TViewEntry {
  std::atomic<uintptr_t> Begin{0};
  std::atomic<uintptr_t> End{0};
  std::atomic<Cardinal> Faults{0};
};
TViewEntry ViewEntries[MaxFileViews];
std::mutex ViewEntriesMutex;  // taking and giving back entries
struct sigaction PreviousBusHandler;
std::once_flag BusHandlerInstalled;
// Read once before the handler is installed: sysconf is not a call for a
// signal handler.
uintptr_t GuardPageSize = 0;

void PassOnBusError(int signal, siginfo_t* info, void* context) {
  if (PreviousBusHandler.sa_flags & SA_SIGINFO) {
    if (PreviousBusHandler.sa_sigaction != nullptr) {
      PreviousBusHandler.sa_sigaction(signal, info, context);
      return;
    }
  } else if (PreviousBusHandler.sa_handler != SIG_DFL && PreviousBusHandler.sa_handler != SIG_IGN) {
    PreviousBusHandler.sa_handler(signal);
    return;
  }
  // The system's own answer: the signal again with the default action, as
  // soon as this handler returns (the signal is blocked while it runs).
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(SIGBUS, &fallback, nullptr);
  ::raise(SIGBUS);
}

void OnBusError(int signal, siginfo_t* info, void* context) {
  const auto address = reinterpret_cast<uintptr_t>(info != nullptr ? info->si_addr : nullptr);
  if (address != 0) {
    for (TViewEntry& entry : ViewEntries) {
      const uintptr_t begin = entry.Begin.load(std::memory_order_acquire);
      if (begin == 0 || address < begin || address >= entry.End.load(std::memory_order_acquire)) continue;
      const int saved = errno;
      // Counted before the zero page is laid: a thread that reads the zero
      // page without a fault of its own then sees the count moved too.
      entry.Faults.fetch_add(1, std::memory_order_seq_cst);
      void* page = reinterpret_cast<void*>(address & ~(GuardPageSize - 1));
      const bool laid =
          ::mmap(page, GuardPageSize, PROT_READ, MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) == page;
      errno = saved;
      if (!laid) break;
      return;
    }
  }
  PassOnBusError(signal, info, context);
}

void InstallBusHandler() {
  GuardPageSize = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  struct sigaction handler {};
  handler.sa_sigaction = OnBusError;
  handler.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&handler.sa_mask);
  ::sigaction(SIGBUS, &handler, &PreviousBusHandler);
}

}  // namespace

Cardinal FileViewGranularity() { return static_cast<Cardinal>(::sysconf(_SC_PAGESIZE)); }

Boolean MapFileView(THandle handle, Int64 offset, Int64 length, TFileView& view) {
  view = TFileView();
  std::shared_ptr<TFileObject> file = FileWithAccess(handle, GENERIC_READ);
  if (!file) return false;
  if (offset < 0 || length <= 0 || offset % FileViewGranularity() != 0 ||
      static_cast<uint64_t>(length) > static_cast<uint64_t>(SIZE_MAX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  std::call_once(BusHandlerInstalled, InstallBusHandler);
  Integer slot = -1;
  {
    std::lock_guard<std::mutex> guard(ViewEntriesMutex);
    for (Integer i = 0; i < MaxFileViews; ++i) {
      // A taken entry not yet mapped holds End 1 (no address ends there).
      if (ViewEntries[i].Begin.load() == 0 && ViewEntries[i].End.load() == 0) {
        ViewEntries[i].End.store(1);
        slot = i;
        break;
      }
    }
  }
  if (slot < 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  TViewEntry& entry = ViewEntries[slot];
  void* data = ::mmap(nullptr, static_cast<size_t>(length), PROT_READ, MAP_SHARED, file->fd, static_cast<off_t>(offset));
  if (data == MAP_FAILED) {
    const int error = errno;
    std::lock_guard<std::mutex> guard(ViewEntriesMutex);
    entry.End.store(0);
    SetLastErrorFromErrno(error);
    return false;
  }
  entry.Faults.store(0);
  entry.End.store(reinterpret_cast<uintptr_t>(data) + static_cast<uintptr_t>(length), std::memory_order_release);
  entry.Begin.store(reinterpret_cast<uintptr_t>(data), std::memory_order_release);
  view.Data = static_cast<const Byte*>(data);
  view.Length = length;
  view.Slot = slot;
  return true;
}

Boolean UnmapFileView(TFileView& view) {
  if (view.Data == nullptr) return true;
  if (view.Slot < 0 || view.Slot >= MaxFileViews ||
      ViewEntries[view.Slot].Begin.load() != reinterpret_cast<uintptr_t>(view.Data)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  TViewEntry& entry = ViewEntries[view.Slot];
  entry.Begin.store(0, std::memory_order_release);
  const int result = ::munmap(const_cast<Byte*>(view.Data), static_cast<size_t>(view.Length));
  const int error = errno;
  {
    std::lock_guard<std::mutex> guard(ViewEntriesMutex);
    entry.End.store(0);
  }
  view = TFileView();
  if (result != 0) {
    SetLastErrorFromErrno(error);
    return false;
  }
  return true;
}

Boolean AdviseFileView(const TFileView& view, Int64 offset, Int64 length, TFileViewAdvice advice) {
  if (view.Data == nullptr || offset < 0 || length <= 0 || offset > view.Length || length > view.Length - offset) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // madvise wants the range's start on a page boundary.
  const Int64 granularity = FileViewGranularity();
  const Int64 start = offset - offset % granularity;
  const int how = advice == TFileViewAdvice::Sequential ? MADV_SEQUENTIAL
                  : advice == TFileViewAdvice::WillNeed ? MADV_WILLNEED
                                                         : MADV_DONTNEED;
  if (::madvise(const_cast<Byte*>(view.Data) + start, static_cast<size_t>(length + (offset - start)), how) != 0) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  return true;
}

Cardinal FileViewFaultCount(const TFileView& view) noexcept {
  if (view.Slot < 0 || view.Slot >= MaxFileViews) return 0;
  return ViewEntries[view.Slot].Faults.load(std::memory_order_acquire);
}
