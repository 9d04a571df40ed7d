// File names as the platform layer passes them to Linux: ANSI names are used
// as UTF-8 bytes, wide names are converted from UTF-16. Internal to platform/win.
#pragma once

#include <string>

#include "platform/rtl/Types.h"

// The path for a name; false with the last error set for an empty name
// (ERROR_PATH_NOT_FOUND), a name holding NUL or a wide name holding a
// surrogate without its partner (ERROR_INVALID_NAME).
bool PathOfName(const AnsiString& name, std::string& path);
bool PathOfName(const WideString& name, std::string& path);

// The wide name for a path read from the system; bytes that are not UTF-8
// become U+FFFD.
WideString WideNameOfPath(const std::string& path);

// Stores the Windows error for a failed call on the path, telling a missing
// file (ERROR_FILE_NOT_FOUND) from a missing folder on the way to it
// (ERROR_PATH_NOT_FOUND).
void SetLastErrorForPath(int errnoValue, const std::string& path);
