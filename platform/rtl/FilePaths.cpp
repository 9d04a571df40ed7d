/*
 * Splits and completes file names purely as text, without asking the file system.
 */
#include "platform/rtl/FilePaths.h"

AnsiString ExtractFileName(const AnsiString& FileName) {
  const auto at = FileName.rfind(PathDelim);
  return at == AnsiString::npos ? FileName : FileName.substr(at + 1);
}

// For a/b.txt this gives a/, so path and name joined restore the input.
AnsiString ExtractFilePath(const AnsiString& FileName) {
  const auto at = FileName.rfind(PathDelim);
  return at == AnsiString::npos ? AnsiString() : FileName.substr(0, at + 1);
}

AnsiString IncludeTrailingPathDelimiter(const AnsiString& Path) {
  if (Path.empty() || Path.back() == PathDelim) return Path;
  return Path + PathDelim;
}
