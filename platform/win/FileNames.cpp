/*
 * Turns ANSI and wide file names into the byte paths that Linux calls take, and turns failed calls
 * on those paths into Windows error codes. Both conversions reject a bad name before they touch
 * the output path. The error side looks at the parent folder, because ENOENT alone does not say
 * which part of the path is missing.
 */
#include "platform/win/FileNames.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/rtl/Strings.h"
#include "platform/win/Errors.h"

namespace {

// A surrogate without its partner has no UTF-8 form; converted, it would
// name another file.
bool HasUnpairedSurrogate(const WideString& s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] < 0xD800 || s[i] > 0xDFFF) continue;
    // A valid pair is stepped over whole, so a low half met here has no high half before it.
    if (s[i] >= 0xDC00 || i + 1 == s.size() || s[i + 1] < 0xDC00 || s[i + 1] > 0xDFFF) return true;
    ++i;
  }
  return false;
}

// A NUL inside a name would end the path early at c_str() and reach another file.
bool CheckName(bool empty, bool hasNul) {
  if (empty) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  if (hasNul) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  return true;
}

std::string ParentOf(const std::string& path) {
  // Trailing slashes do not count: "/a/b/" gives "/a", while "/a" gives "/" and "a" gives ".".
  size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  const size_t slash = path.rfind('/', end - 1);
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool PathOfName(const AnsiString& name, std::string& path) {
  if (!CheckName(name.empty(), name.find('\0') != AnsiString::npos)) return false;
  path = name;
  return true;
}

bool PathOfName(const WideString& name, std::string& path) {
  if (!CheckName(name.empty(), name.find(u'\0') != WideString::npos)) return false;
  if (HasUnpairedSurrogate(name)) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  path = UTF8Encode(name);
  return true;
}

void SetLastErrorForPath(int err, const std::string& path) {
  if (err == ENOENT) {
    struct stat st;
    const std::string parent = ParentOf(path);
    if (::stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return;
    }
  }
  SetLastErrorFromErrno(err);
}

WideString WideNameOfPath(const std::string& path) { return UTF8Decode(path); }
