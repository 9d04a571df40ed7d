/*
 * Answers the question with two probes in turn. A plain shared open detects an exclusive holder;
 * if it reports none, the page manager opens the file, and the system directory leads to the
 * active sessions file, whose slots are tested for locks.
 */
#include "engine/components/DatabaseFileUse.h"

#include <exception>

#include "engine/foundations/crypto/DatabaseEncryption.h"
#include "engine/storage/disk/DiskPageManager.h"
#include "engine/storage/disk/InternalFile.h"
#include "engine/storage/disk/SessionsFile.h"
#include "engine/storage/disk/SystemDirectory.h"
#include "engine/storage/records/RecordBuffers.h"
#include "platform/win/Errors.h"
#include "platform/win/Files.h"

namespace {

// A shared open fails only where another handle denies sharing: the file of
// an exclusive session.
bool OpenedExclusivelyElsewhere(const AnsiString& AnsiName, const WideString& WideName) {
  // Sharing both ways keeps handles that already have read or write access from causing a sharing
  // violation here.
  const Cardinal share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  const THandle handle = !WideName.empty() ? CreateFileW(WideName, GENERIC_READ, share, OPEN_EXISTING, 0)
                                           : CreateFileA(AnsiName, GENERIC_READ, share, OPEN_EXISTING, 0);
  // Other errors, such as a missing file, give false and leave the answer to the second probe.
  if (handle == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
  CloseHandle(handle);
  return false;
}

bool SessionSlotHeld(const AnsiString& AnsiName, const WideString& WideName, const TZDRLockParams& LockParams,
                     const TZDRCryptoInfo& CryptoInfo) {
  try {
    TZDRDiskPageManager manager(LockParams);
    manager.CryptoInfo = CryptoInfo;
    bool readOnly = true;
    manager.OpenDatabaseFile(AnsiName, WideName, true, false, readOnly);
    TZDRSystemDirectory directory(&manager);
    directory.Load();
    const Integer firstPage = directory.FindEntry(SystemFileKindActiveSessions);
    if (firstPage < 0) return false;
    TZDRActiveSessionFile sessions(&manager, LockParams);
    sessions.Open(firstPage);
    const Integer slots = sessions.GetFile()->GetSize();
    // The file size serves as the slot count: size 8 tests 8 bytes from offset 0, and size 0 skips
    // the test.
    return slots > 0 && sessions.GetFile()->IsRegionLockedAt(0, slots);
    // The manager closes the file as it goes.
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

bool DatabaseFileInUseElsewhere(const AnsiString& AnsiName, const WideString& WideName,
                                const TZDRLockParams& LockParams, const TZDRCryptoInfo& CryptoInfo) {
  if (AnsiName.empty() && WideName.empty()) return false;
  // The order matters: an exclusive holder would make the second probe's open fail, which its
  // catch turns into false.
  return OpenedExclusivelyElsewhere(AnsiName, WideName) || SessionSlotHeld(AnsiName, WideName, LockParams, CryptoInfo);
}
