/*
 * Keeps an in-memory set of stored functions in step with its header and file on disk. Refresh
 * reads the header and passes the file's stream to the caller's Load when the change counter
 * differs from the one last seen, or when the set is stale and Count is above 0. Save writes the
 * header and the file, and Change runs refresh, edit and save under one lock. FirstLoad is the
 * stale mark they share.
 */
#include "engine/storage/disk/StoredFunctionStorage.h"

#include "engine/foundations/ScopeExit.h"
#include "engine/foundations/ZDRException.h"
#include "engine/foundations/ZDRStreams.h"
#include "engine/storage/disk/DatabaseFile.h"
#include "engine/storage/disk/DiskPageManager.h"
#include "engine/storage/disk/InternalFile.h"

namespace {
constexpr Integer FileSessionID = -1;
}

TZDRStoredFunctionStorage::TZDRStoredFunctionStorage(TZDRDiskPageManager* PageManager, Integer& FirstPageNo,
                                                     bool CreateNew)
    : PageManager(PageManager),
      File(std::make_unique<TZDRInternalDBFile>(PageManager, nullptr, false, false, -1, PageTypeIDStoredFunctions)) {
  if (CreateNew) {
    File->CreateFile(0, FileSessionID, 0, 0);
    WriteHeader(TZDRStoredFunctionHeader{});
    FirstPageNo = File->GetFirstPageNo();
    // The new set is empty and LoadedChangeCounter is still 0, matching the header just written,
    // so Refresh calls Load only once the counter has moved.
    FirstLoad = false;
  } else {
    File->Open(FirstPageNo);
    FirstLoad = true;
  }
}

TZDRStoredFunctionStorage::~TZDRStoredFunctionStorage() = default;

TZDRStoredFunctionHeader TZDRStoredFunctionStorage::ReadHeader() {
  Byte b[ZDRArea3Size] = {};
  PageManager->ReadStoredFunctionArea(b);
  TZDRStoredFunctionHeader h;
  // Low byte first: 2, 1, 0, 0 give 258. The casts precede the shifts because a Byte promotes to
  // int, where a top byte of 128 or more shifted by 24 would not fit.
  const Cardinal count = Cardinal(b[0]) | Cardinal(b[1]) << 8 | Cardinal(b[2]) << 16 | Cardinal(b[3]) << 24;
  h.Count = static_cast<Integer>(count);
  h.ChangeCounter = Cardinal(b[4]) | Cardinal(b[5]) << 8 | Cardinal(b[6]) << 16 | Cardinal(b[7]) << 24;
  return h;
}

void TZDRStoredFunctionStorage::WriteHeader(const TZDRStoredFunctionHeader& Header) {
  Byte b[ZDRArea3Size];
  const auto count = static_cast<Cardinal>(Header.Count);
  for (int i = 0; i < 4; ++i) {
    b[i] = static_cast<Byte>(count >> (8 * i));
    b[4 + i] = static_cast<Byte>(Header.ChangeCounter >> (8 * i));
  }
  PageManager->WriteStoredFunctionArea(b);
}

void TZDRStoredFunctionStorage::RaiseLockRefused(Integer Code) const {
  throw EZDRException::CreateFmt(Code, "Error - cannot lock Stored Function Manager, database file name = %s",
                                 PageManager->GetDatabaseFile().DisplayName());
}

bool TZDRStoredFunctionStorage::Refresh(TZDRStoredFunctionHeader& Header, bool LockFile, const TStreamHandler& Load) {
  Header = ReadHeader();
  bool load;
  if (FirstLoad) {
    LoadedChangeCounter = Header.ChangeCounter;
    load = Header.Count > 0;
  } else {
    // Testing for inequality, not for a larger value, keeps the wrap from 4294967295 to 0 visible
    // as a change.
    load = LoadedChangeCounter != Header.ChangeCounter;
  }
  if (load) {
    // LoadedChangeCounter is updated before the file is read, so after a throw the counters could
    // already match; this flag is what forces the retry.
    FirstLoad = true;  // until the set is in
    if (LockFile && !PageManager->LockStoredFunctions()) RaiseLockRefused(12300);
    {
      const TZDRScopeExit unlock([&]() noexcept {
        if (LockFile) PageManager->UnlockStoredFunctions();
      });
      LoadedChangeCounter = Header.ChangeCounter;
      File->Load(FileSessionID, 0, 0);
    }
    TZDRMemoryStream& Stream = *File->GetStream();
    Stream.SetPosition(0);
    Load(Stream);
  } else if (!File->GetIsRead()) {
    // An empty set is read once, so the file counts as read for a save.
    File->Load(FileSessionID, 0, 0);
  }
  FirstLoad = false;
  return load;
}

void TZDRStoredFunctionStorage::Save(const TZDRStoredFunctionHeader& Header, const TStreamHandler& Store) {
  LoadedChangeCounter = Header.ChangeCounter;
  FirstLoad = false;
  try {
    WriteHeader(Header);
    if (Header.Count <= 0) {
      File->SaveEmpty(FileSessionID, 0, 0);
    } else {
      TZDRMemoryStream& Stream = *File->GetStream();
      Stream.SetSize(0);
      Stream.SetPosition(0);
      Store(Stream);
      File->Save(FileSessionID, 0, 0);
    }
  } catch (...) {
    FirstLoad = true;
    throw;
  }
}

void TZDRStoredFunctionStorage::Change(Integer Code, TZDRStoredFunctionHeader& Header, const TStreamHandler& Load,
                                       const std::function<void()>& Change, const TStreamHandler& Store) {
  if (!PageManager->LockStoredFunctions()) RaiseLockRefused(Code);
  // Declared outside the try, so the handler below marks the set stale while the lock is still
  // held.
  const TZDRScopeExit unlock([this]() noexcept { PageManager->UnlockStoredFunctions(); });
  try {
    // The lock is already held, hence false: with true, Refresh would release it on its way out,
    // before Change and Save run.
    Refresh(Header, false, Load);
    Change();
    // Save stores the counter as it finds it, so the Change callback must move it for other users
    // of the file to notice the edit.
    Save(Header, Store);
  } catch (...) {
    // The set in memory may be half changed: the next use reads it again.
    FirstLoad = true;
    throw;
  }
}
