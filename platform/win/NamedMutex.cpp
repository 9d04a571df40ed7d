#include "platform/win/NamedMutex.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

AnsiString WithSlash(AnsiString Folder) {
  if (!Folder.empty() && Folder.back() != '/') Folder += '/';
  return Folder;
}

// A folder of this user that nobody else may enter or write.
bool IsPrivateFolder(const AnsiString& Folder) {
  struct stat info {};
  if (lstat(Folder.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}

}  // namespace

AnsiString UserRuntimeFolder() {
  // A session's folder that is gone is passed over, as if none were set.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0') {
    struct stat info {};
    if (stat(runtime, &info) == 0 && S_ISDIR(info.st_mode)) return WithSlash(runtime);
  }
  const char* temp = std::getenv("TMPDIR");
  AnsiString folder = WithSlash(temp != nullptr && *temp != '\0' ? temp : "/tmp") + "vellumix-" +
                      std::to_string(static_cast<unsigned long>(geteuid()));
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return AnsiString();
  return IsPrivateFolder(folder) ? folder + '/' : AnsiString();
}

bool TNamedMutex::Create(const AnsiString& Name, bool& AlreadyExists, const AnsiString& Folder) {
  Close();
  AlreadyExists = false;
  const AnsiString folder = Folder.empty() ? UserRuntimeFolder() : WithSlash(Folder);
  if (folder.empty() || Name.empty() || Name.find('/') != AnsiString::npos) return false;
  FFileName = folder + Name;
  const int handle = open(FFileName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (handle < 0) return false;
  if (flock(handle, LOCK_EX | LOCK_NB) != 0) {
    AlreadyExists = errno == EWOULDBLOCK;
    close(handle);
    return false;
  }
  FHandle = handle;
  return true;
}

void TNamedMutex::Close() {
  if (FHandle < 0) return;
  // The file stays: removing it would let a third start lock a new file
  // while a second still waits on the old one.
  close(FHandle);
  FHandle = -1;
}
