// System error numbers of the platform layer, the calling thread's last error,
// and the texts shown for them.
//
// Every call of platform/win that fails leaves a Windows error number in the
// calling thread's last-error value (GetLastError), mapped from the Linux
// errno where a system call failed. Callers compare against the constants
// below and show SysErrorMessage(code) to the user.
#pragma once

#include "platform/rtl/Types.h"

inline constexpr Cardinal ERROR_SUCCESS = 0;
inline constexpr Cardinal ERROR_INVALID_FUNCTION = 1;
inline constexpr Cardinal ERROR_FILE_NOT_FOUND = 2;
inline constexpr Cardinal ERROR_PATH_NOT_FOUND = 3;
inline constexpr Cardinal ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr Cardinal ERROR_ACCESS_DENIED = 5;
inline constexpr Cardinal ERROR_INVALID_HANDLE = 6;
inline constexpr Cardinal ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr Cardinal ERROR_NOT_SAME_DEVICE = 17;
inline constexpr Cardinal ERROR_NO_MORE_FILES = 18;
inline constexpr Cardinal ERROR_WRITE_PROTECT = 19;
inline constexpr Cardinal ERROR_GEN_FAILURE = 31;
inline constexpr Cardinal ERROR_SHARING_VIOLATION = 32;
inline constexpr Cardinal ERROR_LOCK_VIOLATION = 33;
inline constexpr Cardinal ERROR_HANDLE_EOF = 38;
inline constexpr Cardinal ERROR_NOT_SUPPORTED = 50;
inline constexpr Cardinal ERROR_FILE_EXISTS = 80;
inline constexpr Cardinal ERROR_INVALID_PARAMETER = 87;
inline constexpr Cardinal ERROR_DISK_FULL = 112;
inline constexpr Cardinal ERROR_INVALID_NAME = 123;
inline constexpr Cardinal ERROR_NEGATIVE_SEEK = 131;
inline constexpr Cardinal ERROR_DIR_NOT_EMPTY = 145;
inline constexpr Cardinal ERROR_NOT_LOCKED = 158;
inline constexpr Cardinal ERROR_BUSY = 170;
inline constexpr Cardinal ERROR_ALREADY_EXISTS = 183;
inline constexpr Cardinal ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr Cardinal ERROR_FILE_TOO_LARGE = 223;
inline constexpr Cardinal ERROR_DIRECTORY = 267;
inline constexpr Cardinal ERROR_IO_DEVICE = 1117;
inline constexpr Cardinal ERROR_CANT_RESOLVE_FILENAME = 1921;

// The calling thread's last error; every thread starts with ERROR_SUCCESS.
Cardinal GetLastError();
void SetLastError(Cardinal code);

// The system's text for an error number, as one line without the final full
// stop ("The system cannot find the file specified"); an unknown number gives
// "Unknown error <number>".
AnsiString SysErrorMessage(Cardinal code);

// Raises EOSError for the calling thread's last error:
// "System Error.  Code: <n>.\n<text>" (ERROR_SUCCESS gives
// "A call to an OS function failed").
[[noreturn]] void RaiseLastOSError();
// Raises as RaiseLastOSError when ok is false; returns ok otherwise.
Boolean Win32Check(Boolean ok);

// For the platform layer: the Windows number that stands for a Linux errno
// value, and the same stored as the last error.
Cardinal WinErrorFromErrno(int errnoValue);
void SetLastErrorFromErrno(int errnoValue);
