// The active sessions file: one byte per session slot, never read or
// written, only byte-range locked. A session holds its slot's lock from its
// connection to its disconnection, so every session of every process gets a
// distinct slot, and the operating system frees the slots of a process that
// ends with its locks. A database opened exclusively does not use it.
#pragma once

#include <memory>

#include "engine/storage/records/RecordBuffers.h"
#include "platform/rtl/Types.h"

class TZDRDiskPageManager;
class TZDRInternalDBFile;

class TZDRActiveSessionFile {
public:
  // PageManager must outlive the object.
  TZDRActiveSessionFile(TZDRDiskPageManager* PageManager, const TZDRLockParams& LockParams);
  ~TZDRActiveSessionFile();
  TZDRActiveSessionFile(const TZDRActiveSessionFile&) = delete;
  TZDRActiveSessionFile& operator=(const TZDRActiveSessionFile&) = delete;

  // A new file of SlotCount bytes; answers its first page. The file object
  // is not kept.
  Integer CreateFile(Integer SlotCount);
  // Opens the file and reads its chain (the content is never read).
  void Open(Integer FirstPageNo);
  void Close() noexcept;
  bool IsOpen() const noexcept { return File != nullptr; }

  // The lowest slot whose lock this process can take, among the header's
  // MaxSessionCount (10842 when every one is taken).
  Integer AllocateSlot();
  // 20095 when the slot's lock cannot be released.
  void ReleaseSlot(Integer Slot);

  TZDRInternalDBFile* GetFile() const noexcept { return File.get(); }
  const TZDRLockParams& GetLockParams() const noexcept { return LockParams; }

private:
  std::unique_ptr<TZDRInternalDBFile> NewFile() const;
  TZDRInternalDBFile& OpenFile() const;

  TZDRDiskPageManager* PageManager;
  std::unique_ptr<TZDRInternalDBFile> File;
  TZDRLockParams LockParams;
};
