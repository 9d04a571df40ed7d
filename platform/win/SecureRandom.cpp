#include "platform/win/SecureRandom.h"

#include <sys/random.h>

#include <cerrno>

#include "platform/win/Errors.h"

Boolean SecureRandomBytes(void* buffer, NativeUInt count) {
  Byte* p = static_cast<Byte*>(buffer);
  // Large requests may be answered in parts, and a signal may interrupt one.
  while (count > 0) {
    const ssize_t got = ::getrandom(p, count, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      SetLastErrorFromErrno(errno);
      return false;
    }
    p += got;
    count -= static_cast<NativeUInt>(got);
  }
  SetLastError(ERROR_SUCCESS);
  return true;
}
