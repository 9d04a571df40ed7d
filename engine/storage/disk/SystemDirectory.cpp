/*
 * Maps file kinds to the first pages of internal files and stores that table in an internal file
 * of its own at a fixed page. CreateNew or Load prepares the file; AddEntry then changes only the
 * list in memory, and Save rewrites the whole table from it.
 */
#include "engine/storage/disk/SystemDirectory.h"

#include "engine/foundations/StreamRoutines.h"
#include "engine/foundations/ZDRException.h"
#include "engine/foundations/ZDRStreams.h"
#include "engine/storage/disk/DiskPageManager.h"
#include "engine/storage/disk/InternalFile.h"

namespace {
constexpr Integer EntrySize = 5;
}

TZDRSystemDirectory::TZDRSystemDirectory(TZDRDiskPageManager* PageManager)
    : PageManager(PageManager),
      File(std::make_unique<TZDRInternalDBFile>(PageManager, nullptr, true, false, -1,
                                                PageTypeIDFileSystemDirectory)) {}

TZDRSystemDirectory::~TZDRSystemDirectory() = default;

void TZDRSystemDirectory::CreateNew() {
  File->CreateFile(0, 0, 0, 0);
  // Load opens the directory at this fixed page, so a file that landed elsewhere could not be
  // found again.
  if (File->GetFirstPageNo() != SystemDirectoryPageNo)
    throw EZDRException::CreateFmt(30392,
                                   "Error Creating SystemDirectory. SystemDirectoryPageNo=%d. Real PageNo=%d.",
                                   File->GetFirstPageNo(), SystemDirectoryPageNo);
  Entries.clear();
}

void TZDRSystemDirectory::Load() {
  File->Open(SystemDirectoryPageNo);
  File->Load(0, 0, 0);
  TZDRMemoryStream& stream = *File->GetStream();
  // Integer division ignores an incomplete last entry: 12 bytes count as 2 entries, while 9 count
  // as 1 and are refused below.
  const auto count = static_cast<Integer>(stream.Size() / EntrySize);
  if (count < 2)
    throw EZDRException::CreateFmt(10633, "Error loading system directory, files count - %d, PageNo = %d", count,
                                   SystemDirectoryPageNo);
  std::vector<Byte> bytes(static_cast<size_t>(count) * EntrySize);
  ReadStreamBuffer(bytes.data(), static_cast<Integer>(bytes.size()), stream, 11833);
  // Cleared only after the read, so a throw above leaves the earlier entries in place.
  Entries.clear();
  for (Integer i = 0; i < count; ++i) {
    const Byte* e = bytes.data() + i * EntrySize;
    const Cardinal page = Cardinal(e[0]) | Cardinal(e[1]) << 8 | Cardinal(e[2]) << 16 | Cardinal(e[3]) << 24;
    Entries.push_back({static_cast<Integer>(page), e[4]});
  }
}

void TZDRSystemDirectory::Save() {
  TZDRMemoryStream& stream = *File->GetStream();
  stream.Clear();
  std::vector<Byte> bytes;
  for (const TZDRSystemDirectoryEntry& entry : Entries) {
    const auto page = static_cast<Cardinal>(entry.FirstPageNo);
    // Low byte first, as Load rebuilds it: page 258 with kind 7 becomes 2, 1, 0, 0, 7.
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<Byte>(page >> (8 * i)));
    bytes.push_back(entry.FileKind);
  }
  WriteStreamBuffer(bytes.data(), static_cast<Integer>(bytes.size()), stream, 11834);
  File->Save(0, 0, 0);
}

void TZDRSystemDirectory::AddEntry(Byte FileKind, Integer FirstPageNo) {
  Entries.push_back({FirstPageNo, FileKind});
}

// AddEntry does not refuse a kind that is already listed, so the earliest entry wins here; -1
// means the kind has no entry.
Integer TZDRSystemDirectory::FindEntry(Byte FileKind) const noexcept {
  for (const TZDRSystemDirectoryEntry& entry : Entries)
    if (entry.FileKind == FileKind) return entry.FirstPageNo;
  return -1;
}
