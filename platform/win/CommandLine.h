// The program's command line and its own file, as the original's run-time
// library offers them: ParamStr(0) is the program file, ParamStr(1) to
// ParamStr(ParamCount) the parameters.
//
// Linux hands the parameters over already split, so nothing is parsed here:
// they are the process's arguments (/proc/self/cmdline) as bytes, which are
// UTF-8 on this platform. The program file is the file that /proc/self/exe
// names, with its full path.
#pragma once

#include <optional>
#include <vector>

#include "platform/rtl/Types.h"

// The number of parameters after the program name.
Integer ParamCount();
// Index 0: the program file's full path; 1 to ParamCount: that parameter;
// any other index: empty.
AnsiString ParamStr(Integer Index);

// For tests of code that reads switches: replaces the parameters 1 to
// ParamCount by Params (ParamStr(0) stays the program file); no value goes
// back to the process's own arguments.
void SetCommandLineForTesting(const std::optional<std::vector<AnsiString>>& Params);
