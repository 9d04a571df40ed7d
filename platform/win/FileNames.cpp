#include "platform/win/FileNames.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/win/Errors.h"

namespace {

// UTF-16 to UTF-8 for file names; a surrogate without its partner has no
// UTF-8 form and makes the name invalid, so that no other file is opened.
bool WideNameToUtf8(const WideString& s, std::string& out) {
  out.clear();
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDFFF) {
      if (c >= 0xDC00 || i + 1 >= s.size() || s[i + 1] < 0xDC00 || s[i + 1] > 0xDFFF) return false;
      c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return true;
}

// UTF-8 to UTF-16 for names read from a directory; a byte that is not part of
// a well-formed sequence becomes U+FFFD.
WideString Utf8ToWide(const std::string& s) {
  WideString out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    bool ok = extra >= 0 && i + extra < s.size();
    for (int k = 1; ok && k <= extra; ++k) {
      const unsigned char n = static_cast<unsigned char>(s[i + k]);
      if ((n & 0xC0) != 0x80) ok = false;
      c = (c << 6) | (n & 0x3F);
    }
    static constexpr char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
    if (ok && (c < minimum[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) ok = false;
    if (!ok) {
      out += u'\uFFFD';
      ++i;
      continue;
    }
    if (c >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
    i += extra + 1;
  }
  return out;
}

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
  if (!WideNameToUtf8(name, path)) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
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


WideString WideNameOfPath(const std::string& path) { return Utf8ToWide(path); }
