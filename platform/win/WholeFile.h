// A file written whole at once through the file layer, as the program's
// stream writers write theirs. A file held open elsewhere with its sharing
// denied (the open database, a file another program has locked) is refused
// with EFCreateError "Cannot create file \"%s\". The process cannot access
// the file because it is being used by another process" and left as it was;
// any other file is created or emptied and written. Writers of a file the
// user names use it rather than the standard library's streams, which know
// nothing of the sharing and would write over a database in use.
#pragma once

#include <cstddef>
#include <string>

#include "platform/rtl/Types.h"

// Raises EFCreateError when the file cannot be taken, EWriteError when a
// write fails.
void WriteWholeFile(const AnsiString& FileName, const void* Data, std::size_t Size);
inline void WriteWholeFile(const AnsiString& FileName, const std::string& Bytes) {
  WriteWholeFile(FileName, Bytes.data(), Bytes.size());
}
// The same, false where the other raises.
bool TryWriteWholeFile(const AnsiString& FileName, const void* Data, std::size_t Size) noexcept;
inline bool TryWriteWholeFile(const AnsiString& FileName, const std::string& Bytes) noexcept {
  return TryWriteWholeFile(FileName, Bytes.data(), Bytes.size());
}

// For writers outside the file layer (the print system, the browser engine)
// about to write a file the user named: an existing file held open elsewhere
// with its sharing denied (the open database chosen by mistake) is refused
// with EFOpenError "Cannot open file \"%s\". The process cannot access the
// file because it is being used by another process"; a file that is free, or
// not there, is left exactly as it is.
void RefuseFileHeldOpen(const AnsiString& FileName);
