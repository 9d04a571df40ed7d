/*
 * Checks the Windows-style error layer: the text for a code, the last error kept for each thread,
 * the exception raised from it, and the translation of errno values. The tests set the last error
 * themselves before they read it or raise from it, so none depends on what an earlier one left
 * behind.
 */
#include "platform/win/Errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include "platform/rtl/Exception.h"

namespace {

TEST(ErrorsTest, MessagesAreTheWindowsTextsWithoutTheFullStop) {
  struct TCase {
    Cardinal code;
    const char* text;
  };
  const TCase cases[] = {
      {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified"},
      {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified"},
      {ERROR_ACCESS_DENIED, "Access is denied"},
      {ERROR_SHARING_VIOLATION,
       "The process cannot access the file because it is being used by another process"},
      {ERROR_LOCK_VIOLATION,
       "The process cannot access the file because another process has locked a portion of the file"},
      {ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect"},
      {ERROR_DISK_FULL, "There is not enough space on the disk"},
      {ERROR_NOT_LOCKED, "The segment is already unlocked"},
      {99999, "Unknown error 99999"},
  };
  // A code without a text of its own gives its number instead, as 99999 does.
  for (const TCase& c : cases) EXPECT_EQ(SysErrorMessage(c.code), c.text) << c.code;
}

TEST(ErrorsTest, LastErrorBelongsToTheThread) {
  SetLastError(ERROR_ACCESS_DENIED);
  // Starts at 1 so that the ERROR_SUCCESS expected below can only come from the thread's own read.
  Cardinal seenByOther = 1;
  std::thread([&] {
    seenByOther = GetLastError();
    // The new thread sets a different code before it ends; the join makes sure this has happened
    // before the first thread checks that its own code is still there.
    SetLastError(ERROR_DISK_FULL);
  }).join();
  EXPECT_EQ(seenByOther, ERROR_SUCCESS);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST(ErrorsTest, RaiseLastOSErrorCarriesCodeAndText) {
  SetLastError(ERROR_ACCESS_DENIED);
  try {
    RaiseLastOSError();
    FAIL() << "no exception";
  } catch (const EOSError& e) {
    EXPECT_EQ(e.ErrorCode, ERROR_ACCESS_DENIED);
    EXPECT_EQ(e.Message(), "System Error.  Code: 5.\nAccess is denied");
  }
  SetLastError(ERROR_SUCCESS);
  // A false result raises even when the last error is ERROR_SUCCESS, so a failed call never passes
  // silently.
  EXPECT_THROW(Win32Check(false), EOSError);
  EXPECT_TRUE(Win32Check(true));
}

TEST(ErrorsTest, ErrnoValuesMapToTheWindowsNumbers) {
  const std::pair<int, Cardinal> cases[] = {
      {0, ERROR_SUCCESS},           {ENOENT, ERROR_FILE_NOT_FOUND}, {ENOTDIR, ERROR_PATH_NOT_FOUND},
      {EACCES, ERROR_ACCESS_DENIED}, {EEXIST, ERROR_FILE_EXISTS},    {ENOSPC, ERROR_DISK_FULL},
      {EDQUOT, ERROR_DISK_FULL},     {EAGAIN, ERROR_LOCK_VIOLATION}, {EROFS, ERROR_WRITE_PROTECT},
      {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE}, {EIO, ERROR_IO_DEVICE},
  };
  // The mapping is not one to one: a full disk and an exceeded quota both give ERROR_DISK_FULL.
  // EAGAIN, which a non-blocking lock request returns when another holder has the lock, becomes
  // ERROR_LOCK_VIOLATION.
  for (const auto& [err, code] : cases) EXPECT_EQ(WinErrorFromErrno(err), code) << err;
}

}  // namespace
