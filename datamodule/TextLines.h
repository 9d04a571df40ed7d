// The small text files beside the database (lists, labels, formats): UTF-8
// lines, each ended by a line break, read back with or without carriage
// returns and a leading byte-order mark.
#pragma once

#include <vector>

#include "platform/rtl/Types.h"

// False when the file cannot be read.
bool LoadTextLines(const AnsiString& FileName, std::vector<WideString>& Lines);
// False when the file cannot be written.
bool SaveTextLines(const AnsiString& FileName, const std::vector<WideString>& Lines);
