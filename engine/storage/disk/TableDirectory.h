// The table directory of a disk database: every table's name, comment, id,
// creation date, the first pages of its metadata, state and lock files, and
// the place of its 16-byte change stamp.
//
// It lives in three places: the counters in system area 2 of the file
// (TableCount, ChangeCounter, StampPageCount, Int32 each), the table list
// file (an internal file of page type 7 holding the names, the comments and
// the 34-byte entries), and stamp pages: raw database pages without page
// header cut into 16-byte slots, transferred directly and always in the
// clear, never through the cache, so that every process sees every other
// process's latest stamp.
//
// Each process keeps its own copy and reloads it when the change counter in
// area 2 differs from the one it last loaded or saved. The caller (the disk
// database data) holds the inter-process table directory lock around
// Refresh, the operation and Save; the object's own lock only guards its copy
// while that is loaded or saved.
//
// Everything read from the file is checked before it is used: stamp places
// and file pages must lie inside the file, counts must fit what was read; a
// damaged directory raises 50045 instead of reading or writing out of bounds.
#pragma once

#include <memory>
#include <vector>

#include "engine/foundations/EngineUtils.h"
#include "engine/storage/page/PageArray.h"
#include "engine/storage/records/RecordBuffers.h"
#include "platform/rtl/Types.h"

class TStream;
class TZDRDiskPageManager;
class TZDRInternalDBFile;
class TZDRObjectNameArray;
class TZDRReadWriteThreadSyncBySingleCriticalSection;
class TZDRWideStringList;

// One directory entry; stored as 34 bytes, little-endian, packed, in this
// order.
struct TZDRTableListEntry {
  Integer NameHash = 0;  // NameHash of the upper-cased name
  Integer TableID = 0;
  Integer StampPageNo = -1;
  Word StampOffset = 0;  // a multiple of 16
  TDateTime CreationDate = 0;
  Integer MetadataFilePageNo = -1;
  Integer StateFilePageNo = -1;
  Integer LocksFilePageNo = -1;
  friend bool operator==(const TZDRTableListEntry&, const TZDRTableListEntry&) = default;
};
inline constexpr Integer TableListEntrySize = 34;
void WriteTableListEntry(const TZDRTableListEntry& Entry, Byte* Dest) noexcept;
TZDRTableListEntry ReadTableListEntry(const Byte* Source) noexcept;

class TZDRTableListFile {
public:
  // 11857 "Nil pointer occured" without a page manager, which must be open
  // and must outlive the object.
  explicit TZDRTableListFile(TZDRDiskPageManager* PageManager);
  ~TZDRTableListFile();
  TZDRTableListFile(const TZDRTableListFile&) = delete;
  TZDRTableListFile& operator=(const TZDRTableListFile&) = delete;

  // A new empty list file; counters 0 in memory (area 2 is written by Save
  // only). Answers the file's first page for the system directory.
  Integer CreateFile();
  // 10698 for a first page below 3. Nothing is read until Refresh.
  void OpenFile(Integer FirstPageNo);

  // Reads area 2 and reloads the copy when another process saved since.
  void Refresh();
  // Writes the list file, then the counters with ChangeCounter moved on.
  void Save();

  Integer IndexOfTable(Cardinal NameHash, const WideString& Name) const;
  bool FindTable(Cardinal NameHash, const WideString& Name, TZDRTableListEntry& Entry) const;
  bool FindTableWithComment(Cardinal NameHash, const WideString& Name, WideString& Comment,
                            TZDRTableListEntry& Entry) const;
  // 30394 "Cannot create table. Table '%s' already exists". Gives the entry
  // its stamp slot (StampPageNo, StampOffset) and its NameHash, and appends
  // it with Name and Comment. The stamp itself is written by the caller once
  // the directory is saved.
  void AddTable(TZDRTableListEntry& Entry, const WideString& Comment, const WideString& Name);
  // 40003 "Table '%s' does not exist". Frees the stamp slot (and its page
  // when it was the page's last one) and removes the entry.
  void DeleteTable(Cardinal NameHash, const WideString& Name);
  // 40003 for a missing OldName. Whether NewName exists is the caller's test.
  void RenameTable(const WideString& OldName, const WideString& NewName);
  // 40003 for a missing table. A table made again under its name keeps its
  // entry with the new date.
  void SetCreationDate(const WideString& Name, TDateTime Date);
  // Empty for a missing table.
  void GetTableComment(const WideString& Name, WideString& Comment) const;
  // 11964 "Table '%s' does not exist".
  void SetTableComment(const WideString& Name, const WideString& Comment);
  void GetTableNames(TZDRWideStringList& List) const;
  // One item per table with its stamp read from the file; sorted by name,
  // case ignored, when asked.
  void GetTableInfos(bool Sorted, TZDRTableInfoArray& Infos);
  // A random id other than -1 that no entry has.
  Integer NewTableID() const;

  // The 16 bytes of the entry's slot, clear, straight from and to the file
  // (10476 / 10477 for a slot past the page, 10474 / 10475 for a failed
  // transfer).
  void ReadChangeStamp(const TZDRTableListEntry& Entry, TZDRTableChangeStamp& Stamp);
  void WriteChangeStamp(const TZDRTableListEntry& Entry, const TZDRTableChangeStamp& Stamp);

  // Makes the next Refresh reload from the file (after a failed change).
  void MarkForReload() noexcept { FirstLoad = true; }

  Integer GetTableCount() const noexcept { return TableCount; }
  Integer GetChangeCounter() const noexcept { return ChangeCounter; }
  Integer GetStampPageCount() const noexcept { return StampPageCount; }
  Integer GetLoadedChangeCounter() const noexcept { return LoadedChangeCounter; }
  Word GetSlotsPerPage() const noexcept { return SlotsPerPage; }
  const std::vector<TZDRTableListEntry>& GetEntries() const noexcept { return Entries; }
  const TZDRPageArray& GetStampPages() const noexcept { return StampPages; }
  WideString GetName(Integer Index) const;
  WideString GetComment(Integer Index) const;
  TZDRInternalDBFile& GetListFile() const noexcept { return *ListFile; }

private:
  void ReadCounters();
  void WriteCounters();
  void Load();
  // Marks every entry's slot; with Recount the stamp pages are counted anew.
  void RebuildSlotBitmap();
  void CheckEntry(const TZDRTableListEntry& Entry, Integer Index) const;
  void AssignStampSlot(TZDRTableListEntry& Entry);
  void ReleaseStampSlot(const TZDRTableListEntry& Entry);
  Integer SlotBit(Integer PagePosition, Integer Slot) const noexcept;

  TZDRDiskPageManager* PageManager;
  std::unique_ptr<TZDRInternalDBFile> ListFile;
  Integer TableCount = 0;
  Integer ChangeCounter = 0;
  Integer StampPageCount = 0;
  std::vector<TZDRTableListEntry> Entries;
  Integer LoadedChangeCounter = 0;
  bool FirstLoad = true;
  std::unique_ptr<TZDRReadWriteThreadSyncBySingleCriticalSection> Lock;
  Word SlotsPerPage = 0;
  Word BitmapBytesPerPage = 0;
  // StampPageCount x BitmapBytesPerPage bytes; bit p x BitmapBytesPerPage x 8
  // + s is set when slot s of stamp page p holds a stamp.
  std::vector<Byte> SlotBitmap;
  TZDRPageArray StampPages{0, 1, 100};
  std::unique_ptr<TZDRObjectNameArray> Names;
  std::unique_ptr<TZDRObjectNameArray> Comments;
};
