// Where a disk database keeps its stored functions: the 8-byte header in
// system area 3 (Int32 Count, UInt32 ChangeCounter) and an internal file of
// page type 17 holding the function manager's stream form without that
// header (the 24-byte items, then the names and the scripts as name lists).
// The file is written empty while Count is 0.
//
// This is the storage half of the disk stored-function manager: it knows the
// file, the header, the inter-process lock (lock byte L + 2) and when the
// in-memory set is stale; the manager hands in how its set is read from and
// written to a stream.
//
// The caller serialises the threads of its process (the manager's
// readers/writer lock, always taken before the file's lock byte).
#pragma once

#include <functional>
#include <memory>

#include "platform/rtl/Types.h"

class TZDRDiskPageManager;
class TZDRInternalDBFile;
class TZDRMemoryStream;

struct TZDRStoredFunctionHeader {
  Integer Count = 0;
  Cardinal ChangeCounter = 0;  // 4294967295 is followed by 0
};

class TZDRStoredFunctionStorage {
public:
  using TStreamHandler = std::function<void(TZDRMemoryStream& Stream)>;

  // With CreateNew: a new empty file, the header {0, 0} written (12174) and
  // its first page answered in FirstPageNo. Otherwise attaches the file at
  // FirstPageNo; the first Refresh then loads. PageManager must outlive the
  // object.
  TZDRStoredFunctionStorage(TZDRDiskPageManager* PageManager, Integer& FirstPageNo, bool CreateNew);
  ~TZDRStoredFunctionStorage();
  TZDRStoredFunctionStorage(const TZDRStoredFunctionStorage&) = delete;
  TZDRStoredFunctionStorage& operator=(const TZDRStoredFunctionStorage&) = delete;

  // Area 3 (12173 / 12174).
  TZDRStoredFunctionHeader ReadHeader();
  void WriteHeader(const TZDRStoredFunctionHeader& Header);

  // Reads the header into Header; when the set must be (re)loaded, reads the
  // file (under the file's lock with LockFile: 12300 "Error - cannot lock
  // Stored Function Manager, database file name = %s" when refused) and
  // hands its content to Load at position 0. Answers whether it loaded. A
  // failure leaves the set marked stale.
  bool Refresh(TZDRStoredFunctionHeader& Header, bool LockFile, const TStreamHandler& Load);
  // Writes the header, then the file: empty for a Count of 0 or less, else
  // what Store writes into the file's stream.
  void Save(const TZDRStoredFunctionHeader& Header, const TStreamHandler& Store);
  // One change of the set: takes the file's lock (Code with the text above
  // when refused), refreshes through Load, runs Change on the header and the
  // set, saves through Store and releases the lock in every case. Any
  // failure marks the set stale, so the next Refresh reloads it.
  void Change(Integer Code, TZDRStoredFunctionHeader& Header, const TStreamHandler& Load,
              const std::function<void()>& Change, const TStreamHandler& Store);

  // The set must be read again at the next Refresh.
  void MarkStale() noexcept { FirstLoad = true; }
  bool IsStale() const noexcept { return FirstLoad; }
  Cardinal GetLoadedChangeCounter() const noexcept { return LoadedChangeCounter; }
  TZDRInternalDBFile& GetFile() const noexcept { return *File; }

private:
  [[noreturn]] void RaiseLockRefused(Integer Code) const;

  TZDRDiskPageManager* PageManager;
  std::unique_ptr<TZDRInternalDBFile> File;
  bool FirstLoad = true;
  Cardinal LoadedChangeCounter = 0;
};
