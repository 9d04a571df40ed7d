// Starting other programs, as the shell's "open" of a program file did: the
// program runs on its own, this one neither waits for it nor is told when it
// ends.
#pragma once

#include <vector>

#include "platform/rtl/Types.h"

// Starts the program file (a full path; no search of PATH) with Arguments as
// its parameters, each handed over as one argument exactly as given (no
// shell reads them). The program runs in a session of its own and outlives
// this one. False with the last error set when it could not be started (a
// missing file gives ERROR_FILE_NOT_FOUND, a file without execute permission
// ERROR_ACCESS_DENIED).
bool StartProgram(const AnsiString& FileName, const std::vector<AnsiString>& Arguments);
