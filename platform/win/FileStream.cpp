/*
 * Implements two streams over the file layer: one opens a file directly by mode word, the other
 * collects its data in a temporary file and renames that over the target. The second holds an
 * instance of the first, so reads, writes and seeks pass through to the same handle calls. Its
 * data takes the target's place only through Commit, which flushes, closes, sets permissions and
 * renames in that order; destruction without it deletes the temporary file. At start-up the code
 * also registers a writer for whole-file saves.
 */
#include "platform/win/FileStream.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/rtl/Exception.h"
#include "platform/rtl/FileCreateHook.h"
#include "platform/rtl/Strings.h"
#include "platform/win/Errors.h"
#include "platform/win/TempFiles.h"
#include "platform/win/WholeFile.h"

namespace {

// The name as a full path, with "." and ".." taken out, for the messages.
AnsiString ExpandFileName(const AnsiString& name) {
  AnsiString path = name;
  if (path.empty() || path[0] != '/') {
    std::vector<char> cwd(4096);
    if (::getcwd(cwd.data(), cwd.size())) path = AnsiString(cwd.data()) + "/" + path;
  }
  std::vector<AnsiString> parts;
  size_t start = 0;
  // The bound includes size() so that an empty last part also ends the loop cleanly. For example
  // "/a/./b/../c" leaves the parts "a" and "c", giving "/a/c".
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == AnsiString::npos) end = path.size();
    const AnsiString part = path.substr(start, end - start);
    if (part == "..") {
      // A ".." at the root has nothing to take away and stays at the root.
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  AnsiString result;
  for (const AnsiString& part : parts) result += "/" + part;
  if (result.empty() || (!path.empty() && path.back() == '/')) result += "/";
  return result;
}

// The open of the original's standard routine: access by Mode and 3, sharing
// by (Mode and $F0) shr 4 from none, none, read, write, read and write.
template <class TName>
THandle OpenByMode(const TName& fileName, Word mode,
                   THandle (*create)(const TName&, Cardinal, Cardinal, Cardinal, Cardinal)) {
  static constexpr Cardinal access[] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE};
  static constexpr Cardinal share[] = {0, 0, FILE_SHARE_READ, FILE_SHARE_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE};
  // Tested first, because $FFFF has access bits 3 and would be refused by the range check below.
  if (mode == fmCreate)
    return create(fileName, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL);
  // These limits also keep both table indexes in range: access ends at 2 and sharing at 4.
  if ((mode & 3) > fmOpenReadWrite || (mode & 0xF0) > fmShareDenyNone) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  // For example fmOpenReadWrite with fmShareDenyWrite is $22: access[2] is read and write,
  // share[2] lets others only read.
  return create(fileName, access[mode & 3], share[(mode & 0xF0) >> 4], OPEN_EXISTING,
                FILE_ATTRIBUTE_NORMAL);
}

[[noreturn]] void RaiseOpenError(const AnsiString& fileName, Word mode) {
  // The last error is read first, while it is still that of the failed call.
  const AnsiString text = SysErrorMessage(GetLastError());
  const AnsiString quoted = "\"" + ExpandFileName(fileName) + "\". ";
  if (mode == fmCreate) throw EFCreateError("Cannot create file " + quoted + text);
  throw EFOpenError("Cannot open file " + quoted + text);
}

[[noreturn]] void RaiseCreateError(const AnsiString& fileName, Cardinal error) {
  SetLastError(error);
  RaiseOpenError(fileName, fmCreate);
}

}  // namespace

mode_t NewFileMode() {
  // This mask stands when the status file cannot be opened or has no Umask line; it gives 0666 &
  // ~022 = 0644.
  mode_t mask = 022;
  if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
      unsigned value = 0;
      if (std::sscanf(line, "Umask: %o", &value) == 1) {
        mask = static_cast<mode_t>(value);
        break;
      }
    }
    std::fclose(status);
  }
  return 0666 & ~mask;
}

AnsiString ReplacedPath(const AnsiString& path) {
  struct stat st;
  // lstat looks at the link itself, where stat would follow it and never report one.
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved)) return resolved;
  }
  return path;
}

TFileStream::TFileStream(const AnsiString& FileName, Word Mode)
    : FHandle(OpenByMode(FileName, Mode, &CreateFileA)) {
  if (FHandle == INVALID_HANDLE_VALUE) RaiseOpenError(FileName, Mode);
}

TFileStream::TFileStream(const WideString& FileName, Word Mode)
    : FHandle(OpenByMode(FileName, Mode, &CreateFileW)) {
  if (FHandle == INVALID_HANDLE_VALUE) RaiseOpenError(UTF8Encode(FileName), Mode);
}

TFileStream::~TFileStream() {
  if (FHandle != INVALID_HANDLE_VALUE) CloseHandle(FHandle);
}

Integer TFileStream::Read(void* Buffer, Integer Count) {
  Cardinal done = 0;
  // A negative count must stop here: the cast to Cardinal would make it a huge length.
  if (Count <= 0 || !ReadFile(FHandle, Buffer, static_cast<Cardinal>(Count), done)) return 0;
  return static_cast<Integer>(done);
}

Integer TFileStream::Write(const void* Buffer, Integer Count) {
  Cardinal done = 0;
  if (Count <= 0 || !WriteFile(FHandle, Buffer, static_cast<Cardinal>(Count), done)) return 0;
  return static_cast<Integer>(done);
}

Int64 TFileStream::Seek(Int64 Offset, Word Origin) {
  Int64 position = -1;
  if (!SetFilePointerEx(FHandle, Offset, &position, Origin)) return -1;
  return position;
}

void TFileStream::SetSize(Int64 NewSize) {
  // A move that fails must not end the file at the old position.
  Win32Check(SetFilePointerEx(FHandle, NewSize, nullptr, FILE_BEGIN));
  Win32Check(SetEndOfFile(FHandle));
}

// ---- TReplacingFileStream ---------------------------------------------------------

TReplacingFileStream::TReplacingFileStream(const AnsiString& FileName)
    : FFileName(FileName), FTarget(ReplacedPath(FileName)) {
  // Checked before any data is written, so a target that cannot be replaced is refused at once. A
  // missing target has no attributes and passes.
  const Cardinal attributes = GetFileAttributesA(FTarget);
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0)
    RaiseCreateError(FFileName, ERROR_ACCESS_DENIED);
  if (FTarget.empty() || FTarget.back() == '/') RaiseCreateError(FFileName, ERROR_INVALID_NAME);
  const auto slash = FTarget.rfind('/');
  // The temporary file goes into the target's own folder, since a rename cannot cross file
  // systems. For "/a/b.ini" the folder is "/a/" and the name prefix "b.ini.".
  FFolder = slash == AnsiString::npos ? AnsiString("./") : FTarget.substr(0, slash + 1);
  const AnsiString base = slash == AnsiString::npos ? FTarget : FTarget.substr(slash + 1);
  if (!GetTempFileNameA(FFolder, base + ".", FTempName)) RaiseOpenError(FFileName, fmCreate);
  // The destructor does not run for an object whose constructor throws, so the temporary file must
  // be deleted here.
  try {
    FStream = std::make_unique<TFileStream>(FTempName, fmOpenReadWrite | fmShareExclusive);
  } catch (...) {
    ::unlink(FTempName.c_str());
    throw;
  }
}

TReplacingFileStream::~TReplacingFileStream() {
  // The handle is closed before the name goes. The name is empty after a successful Commit, so a
  // file put in place is not deleted here.
  FStream.reset();
  if (!FTempName.empty()) ::unlink(FTempName.c_str());
}

Integer TReplacingFileStream::Read(void* Buffer, Integer Count) {
  return FStream ? FStream->Read(Buffer, Count) : 0;
}

Integer TReplacingFileStream::Write(const void* Buffer, Integer Count) {
  return FStream ? FStream->Write(Buffer, Count) : 0;
}

Int64 TReplacingFileStream::Seek(Int64 Offset, Word Origin) {
  return FStream ? FStream->Seek(Offset, Origin) : -1;
}

void TReplacingFileStream::SetSize(Int64 NewSize) {
  if (!FStream) throw EStreamError("The file \"" + FFileName + "\" is closed");
  FStream->SetSize(NewSize);
}

void TReplacingFileStream::Commit() {
  if (!FStream) throw EStreamError("The file \"" + FFileName + "\" is closed");
  const bool flushed = FlushFileBuffers(FStream->Handle());
  // Saved now, because closing the stream may change the last error.
  const Cardinal flushError = GetLastError();
  // The stream must be closed before the rename: MoveFileExA refuses a source that any handle
  // still holds open, this one included.
  FStream.reset();
  if (!flushed) RaiseCreateError(FFileName, flushError);
  struct stat old;
  // The replaced file's permission bits carry over to the new one, so an existing 0600 file stays
  // 0600.
  const mode_t mode = ::stat(FTarget.c_str(), &old) == 0 ? (old.st_mode & 07777) : NewFileMode();
  if (::chmod(FTempName.c_str(), mode) != 0) {
    SetLastErrorFromErrno(errno);
    RaiseOpenError(FFileName, fmCreate);
  }
  // On failure FTempName is still set, which leaves the deletion to the destructor.
  if (!MoveFileExA(FTempName, FTarget, MOVEFILE_REPLACE_EXISTING)) RaiseOpenError(FFileName, fmCreate);
  // The temporary name no longer belongs to this object, so the destructor must not unlink it.
  FTempName.clear();
  // The rename itself reaches the disk with the folder's entry.
  const int dir = ::open(FFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A failure here raises nothing: the target is already replaced, and an exception would tell the
  // caller that it was untouched.
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

namespace {
// The class library's whole-file saves (TStrings, graphics, documents) go
// through the file layer too wherever the file stream is linked, so that
// they refuse a file held open as the layer's own streams do.
[[maybe_unused]] const bool WholeFileWriterSet = [] {
  SetWholeFileWriter([](const AnsiString& FileName, const void* Data, std::size_t Size) {
    WriteWholeFile(FileName, Data, Size);
  });
  // The value only gives the constant an initializer, whose run during static initialization does
  // the registering.
  return true;
}();
}  // namespace
