/*
 * Finds the temporary folder and creates uniquely named empty files. The narrow and the wide call
 * both turn the folder name into a path with PathOfName and share CreateTempFile, which closes the
 * new file again, leaves it on disk and sets the last error.
 */
#include "platform/win/TempFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "platform/win/Errors.h"
#include "platform/win/FileNames.h"

namespace {

std::string TempFolder() {
  const char* dir = std::getenv("TMPDIR");
  struct stat st;
  if (dir && dir[0] == '/' && ::stat(dir, &st) == 0 && S_ISDIR(st.st_mode)) {
    std::string path = dir;
    if (path.back() != '/') path += '/';
    return path;
  }
  return "/tmp/";
}

bool CreateTempFile(std::string folder, const std::string& prefix, std::string& name) {
  // The prefix must stay part of one file name: a '/' would lead into another folder, and a zero
  // byte would end the path early in open. The length 2 keeps that zero byte in the searched set.
  if (prefix.find_first_of(std::string("/\0", 2)) != std::string::npos) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  if (folder.back() != '/') folder += '/';
  std::random_device random;
  // A name drawn twice, by chance or by another process, is drawn again.
  for (int attempt = 0; attempt < 100; ++attempt) {
    char unique[9];
    std::snprintf(unique, sizeof unique, "%08X", static_cast<unsigned>(random()));
    const std::string candidate = folder + prefix + unique + ".tmp";
    // O_EXCL makes the check for an existing name and the creation one step, so two processes
    // cannot both get the same file.
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd >= 0) {
      ::close(fd);
      name = candidate;
      SetLastError(ERROR_SUCCESS);
      return true;
    }
    if (errno != EEXIST) {
      SetLastErrorForPath(errno, candidate);
      return false;
    }
  }
  SetLastError(ERROR_FILE_EXISTS);
  return false;
}

}  // namespace

AnsiString GetTempPathA() { return TempFolder(); }

WideString GetTempPathW() { return WideNameOfPath(TempFolder()); }

Boolean GetTempFileNameA(const AnsiString& pathName, const AnsiString& prefix, AnsiString& tempFileName) {
  std::string folder;
  return PathOfName(pathName, folder) && CreateTempFile(folder, prefix, tempFileName);
}

Boolean GetTempFileNameW(const WideString& pathName, const WideString& prefix, WideString& tempFileName) {
  std::string folder, prefixBytes, name;
  if (!PathOfName(pathName, folder) || (!prefix.empty() && !PathOfName(prefix, prefixBytes)) ||
      !CreateTempFile(folder, prefixBytes, name))
    return false;
  tempFileName = WideNameOfPath(name);
  return true;
}
