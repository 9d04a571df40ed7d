/*
 * Keeps one error number per thread and turns it into text or an exception. A failed system call's
 * errno goes through WinErrorFromErrno into the thread's value, from where RaiseLastOSError or the
 * caller picks it up and SysErrorMessage finds its text. The value stays until the thread sets
 * another, so it tells something only right after a call that reported failure.
 */
#include "platform/win/Errors.h"

#include <cerrno>

#include "platform/rtl/Exception.h"

namespace {

// Each thread has its own copy, so no lock is needed, and an error set on a worker thread has to
// be handed over explicitly to be seen elsewhere.
thread_local Cardinal lastError = ERROR_SUCCESS;

struct TErrorText {
  Cardinal code;
  const char* text;
};

// The texts Windows gives for the numbers this layer produces, without the
// final full stop, as the original's message routine trims it.
constexpr TErrorText errorTexts[] = {
    {ERROR_SUCCESS, "The operation completed successfully"},
    {ERROR_INVALID_FUNCTION, "Incorrect function"},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified"},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified"},
    {ERROR_TOO_MANY_OPEN_FILES, "The system cannot open the file"},
    {ERROR_ACCESS_DENIED, "Access is denied"},
    {ERROR_INVALID_HANDLE, "The handle is invalid"},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough storage is available to process this command"},
    {ERROR_NOT_SAME_DEVICE, "The system cannot move the file to a different disk drive"},
    {ERROR_NO_MORE_FILES, "There are no more files"},
    {ERROR_WRITE_PROTECT, "The media is write protected"},
    {ERROR_GEN_FAILURE, "A device attached to the system is not functioning"},
    {ERROR_SHARING_VIOLATION,
     "The process cannot access the file because it is being used by another process"},
    {ERROR_LOCK_VIOLATION,
     "The process cannot access the file because another process has locked a portion of the file"},
    {ERROR_HANDLE_EOF, "Reached the end of the file"},
    {ERROR_NOT_SUPPORTED, "The request is not supported"},
    {ERROR_FILE_EXISTS, "The file exists"},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect"},
    {ERROR_DISK_FULL, "There is not enough space on the disk"},
    {ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect"},
    {ERROR_NEGATIVE_SEEK,
     "An attempt was made to move the file pointer before the beginning of the file"},
    {ERROR_DIR_NOT_EMPTY, "The directory is not empty"},
    {ERROR_NOT_LOCKED, "The segment is already unlocked"},
    {ERROR_BUSY, "The requested resource is in use"},
    {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists"},
    {ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long"},
    {ERROR_FILE_TOO_LARGE, "The file size exceeds the limit allowed and cannot be saved"},
    {ERROR_DIRECTORY, "The directory name is invalid"},
    {ERROR_IO_DEVICE, "The request could not be performed because of an I/O device error"},
    {ERROR_CANT_RESOLVE_FILENAME, "The name of the file cannot be resolved by the system"},
};

}  // namespace

Cardinal GetLastError() { return lastError; }

void SetLastError(Cardinal code) { lastError = code; }

AnsiString SysErrorMessage(Cardinal code) {
  // The search goes through the whole table, so the order of its entries is free; a number without
  // an entry, such as 999, ends as "Unknown error 999".
  for (const TErrorText& e : errorTexts)
    if (e.code == code) return e.text;
  return "Unknown error " + std::to_string(code);
}

void RaiseLastOSError() {
  const Cardinal code = GetLastError();
  // With no error recorded it still throws, since the function must not return; the exception then
  // carries code 0.
  if (code == ERROR_SUCCESS) throw EOSError("A call to an OS function failed", code);
  throw EOSError("System Error.  Code: " + std::to_string(code) + ".\n" + SysErrorMessage(code),
                 code);
}

Boolean Win32Check(Boolean ok) {
  // Pass the result of the failed call directly: another call in between may overwrite the last
  // error and so change what is raised. Success leaves the last error as it was.
  if (!ok) RaiseLastOSError();
  return ok;
}

Cardinal WinErrorFromErrno(int errnoValue) {
  // Several errno values share one number, so the mapping cannot be reversed. Each number returned
  // here has an entry in errorTexts; a new case should keep to that, or users see only "Unknown
  // error".
  switch (errnoValue) {
    case 0: return ERROR_SUCCESS;
    // Linux reports ENOENT for a missing folder within the path as well, so that also becomes
    // ERROR_FILE_NOT_FOUND.
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case EROFS: return ERROR_WRITE_PROTECT;
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    // EWOULDBLOCK has the same value on Linux, so a lock refused without waiting arrives here; a
    // separate case for it would not compile.
    case EAGAIN: return ERROR_LOCK_VIOLATION;
    case ENOLCK:
    case EOPNOTSUPP:
    case ENOSYS: return ERROR_NOT_SUPPORTED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case EINVAL:
    case EOVERFLOW: return ERROR_INVALID_PARAMETER;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EBUSY: return ERROR_BUSY;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EFBIG: return ERROR_FILE_TOO_LARGE;
    case ELOOP: return ERROR_CANT_RESOLVE_FILENAME;
    case EIO: return ERROR_IO_DEVICE;
    // An errno not listed still becomes an error, never ERROR_SUCCESS.
    default: return ERROR_GEN_FAILURE;
  }
}

// Pass errno before any clean-up call can change it; ENOSPC, for example, is stored as 112.
void SetLastErrorFromErrno(int errnoValue) { SetLastError(WinErrorFromErrno(errnoValue)); }
