// Whether another process has a database file open. A session of another
// process holds its slot of the file's active sessions file (a byte-range
// lock that the system drops with the process), and a process that opened
// the file exclusively keeps every other process from opening it at all; the
// file system alone would not stop the file from being deleted or renamed
// underneath either of them.
#pragma once

#include "platform/rtl/Types.h"

struct TZDRCryptoInfo;
struct TZDRLockParams;

// Named by WideName when that is not empty, else by AnsiName. The sessions of
// this process are not seen here (the open database data list knows them).
// A file that cannot be read as a database of this engine (missing, damaged,
// or enciphered with other settings than CryptoInfo) counts as not in use.
bool DatabaseFileInUseElsewhere(const AnsiString& AnsiName, const WideString& WideName,
                                const TZDRLockParams& LockParams, const TZDRCryptoInfo& CryptoInfo);
