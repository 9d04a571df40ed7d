// The system directory: the internal file that always starts at page 3 and
// lists the first pages of the other database-wide internal files. Its
// content is a run of 5-byte entries, Int32 first page and Byte kind, with no
// header; a new database lists the active sessions file, the table directory
// and the stored-function file, in that order. It is written once when the
// database is created and read once each time the file is opened.
#pragma once

#include <memory>
#include <vector>

#include "platform/rtl/Types.h"

class TZDRDiskPageManager;
class TZDRInternalDBFile;

inline constexpr Integer SystemDirectoryPageNo = 3;
inline constexpr Byte SystemFileKindTableList = 1;
inline constexpr Byte SystemFileKindActiveSessions = 2;
inline constexpr Byte SystemFileKindStoredFunctions = 3;

struct TZDRSystemDirectoryEntry {
  Integer FirstPageNo;
  Byte FileKind;
};

class TZDRSystemDirectory {
public:
  // The directory's internal file: type 5, owner -1, compressed, stream mode,
  // no cache. PageManager must outlive the directory.
  explicit TZDRSystemDirectory(TZDRDiskPageManager* PageManager);
  ~TZDRSystemDirectory();
  TZDRSystemDirectory(const TZDRSystemDirectory&) = delete;
  TZDRSystemDirectory& operator=(const TZDRSystemDirectory&) = delete;

  // The directory file of a new database; 30392 unless it lands on page 3.
  void CreateNew();
  // Opens and reads the file at page 3; 10633 for fewer than 2 entries.
  void Load();
  // Writes every entry and saves the file.
  void Save();
  void AddEntry(Byte FileKind, Integer FirstPageNo);
  // The first page of the first entry of FileKind; -1 when none.
  Integer FindEntry(Byte FileKind) const noexcept;

  const std::vector<TZDRSystemDirectoryEntry>& GetEntries() const noexcept { return Entries; }
  TZDRInternalDBFile& GetFile() const noexcept { return *File; }

private:
  TZDRDiskPageManager* PageManager;
  std::unique_ptr<TZDRInternalDBFile> File;
  std::vector<TZDRSystemDirectoryEntry> Entries;
};
