/*
 * Hands out session slots as byte-range locks on an internal file. CreateFile only answers a first
 * page number, which must be passed to Open before slots can be taken. AllocateSlot and
 * ReleaseSlot then reach the file through OpenFile, which throws 50043 while nothing is open.
 */
#include "engine/storage/disk/SessionsFile.h"

#include <algorithm>

#include "engine/foundations/ZDRException.h"
#include "engine/storage/disk/DiskPageManager.h"
#include "engine/storage/disk/InternalFile.h"

TZDRActiveSessionFile::TZDRActiveSessionFile(TZDRDiskPageManager* PageManager, const TZDRLockParams& LockParams)
    : PageManager(PageManager), LockParams(LockParams) {}

TZDRActiveSessionFile::~TZDRActiveSessionFile() = default;

std::unique_ptr<TZDRInternalDBFile> TZDRActiveSessionFile::NewFile() const {
  return std::make_unique<TZDRInternalDBFile>(PageManager, nullptr, false, true, -1, PageTypeIDActiveSessionList);
}

Integer TZDRActiveSessionFile::CreateFile(Integer SlotCount) {
  auto file = NewFile();
  file->CreateFile(SlotCount, 0, 0, 0);
  return file->GetFirstPageNo();
}

void TZDRActiveSessionFile::Open(Integer FirstPageNo) {
  auto file = NewFile();
  file->Open(FirstPageNo);
  file->Load(0, 0, 0);
  // The member is replaced only after Open and Load succeed, so a throw from either leaves the
  // previous file in place.
  File = std::move(file);
}

void TZDRActiveSessionFile::Close() noexcept { File.reset(); }

TZDRInternalDBFile& TZDRActiveSessionFile::OpenFile() const {
  if (!File) throw EZDRException(50043, "Error - active sessions file is not opened");
  return *File;
}

Integer TZDRActiveSessionFile::AllocateSlot() {
  TZDRInternalDBFile& file = OpenFile();
  const Integer maxSessions = PageManager->Header.MaxSessionCount;
  // A header that promises more slots than the file has bytes offers only
  // the slots the file holds.
  const Integer slots = std::min(maxSessions, file.GetSize());
  // The lock attempt is itself the test, so no gap lies between finding a slot and claiming it. If
  // slots 0 and 1 are refused and 2 is granted, the answer is 2.
  for (Integer i = 0; i < slots; ++i)
    if (file.LockByteAt(i)) return i;
  throw EZDRException::CreateFmt(
      10842, "Cannot connect session, maximum number of connections exceeded. MaxSessionCount = %d", maxSessions);
}

void TZDRActiveSessionFile::ReleaseSlot(Integer Slot) {
  if (!OpenFile().UnlockByteAt(Slot)) throw EZDRException(20095, "Cannot disconnect session");
}
