// The run-time library's routines over file names as text. Names use '/' as
// the path delimiter, as the file layer does.
#pragma once

#include "platform/rtl/Types.h"

inline constexpr AnsiChar PathDelim = '/';

// The name after the last delimiter (all of it when there is none).
AnsiString ExtractFileName(const AnsiString& FileName);
// The folder part up to and including the last delimiter (empty when none).
AnsiString ExtractFilePath(const AnsiString& FileName);
// The text with one delimiter at its end (an empty text stays empty).
AnsiString IncludeTrailingPathDelimiter(const AnsiString& Path);
