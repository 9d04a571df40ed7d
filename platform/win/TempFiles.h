// The system temporary folder and unique temporary files in it.
#pragma once

#include "platform/rtl/Types.h"

// The folder for temporary files with its trailing '/': the environment
// variable TMPDIR when it names a folder by an absolute path, else "/tmp/".
AnsiString GetTempPathA();
WideString GetTempPathW();

// Creates a new, empty file in the folder (a trailing '/' is optional) named
// by the prefix, eight hexadecimal digits that make it unique and ".tmp", and
// answers its full name. The file is created exclusively (never an existing
// file or a link) and only its owner may read and write it (0600). False with
// the last error set when the folder is missing or not writable.
Boolean GetTempFileNameA(const AnsiString& pathName, const AnsiString& prefix, AnsiString& tempFileName);
Boolean GetTempFileNameW(const WideString& pathName, const WideString& prefix, WideString& tempFileName);
