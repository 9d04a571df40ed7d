/*
 * Turns the table directory into an in-memory copy and back. A refresh reads the counters and,
 * when the change counter differs, loads names, comments and entries from the list file, checks
 * them and derives the slot bitmap from the entries. Lookups and edits then work on that copy, and
 * a save writes the list file first and the counters after it. Names, comments and entries are
 * three parallel lists: index i means the same table in each, so an edit that adds or removes a
 * table touches all three. Change stamps bypass the copy and go straight to their slot in the
 * file.
 */
#include "engine/storage/disk/TableDirectory.h"

#include <algorithm>
#include <cstring>

#include "engine/foundations/ByteCodec.h"
#include "engine/foundations/DataTypes.h"
#include "engine/foundations/EngineContainers.h"
#include "engine/foundations/EngineLog.h"
#include "engine/foundations/EngineMessages.h"
#include "engine/foundations/ReadWriteThreadSync.h"
#include "engine/foundations/StreamRoutines.h"
#include "engine/foundations/WideStringList.h"
#include "engine/foundations/ZDRException.h"
#include "engine/foundations/ZDRStreams.h"
#include "engine/storage/disk/DatabaseFile.h"
#include "engine/storage/disk/DiskPageManager.h"
#include "engine/storage/disk/InternalFile.h"
#include "engine/storage/table/DatabaseData.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"

namespace {

constexpr Integer StampSlotSize = ChangeStampSize;
constexpr Integer DamagedDirectoryCode = 50045;

// An Index of -1 means the list as a whole and not one entry.
[[noreturn]] void RaiseDamaged(const char* What, Integer Index, Integer Value) {
  throw EZDRException::CreateFmt(DamagedDirectoryCode, "Table directory is damaged, entry %d, %s = %d", Index,
                                 What, Value);
}

}  // namespace

// Dest must have room for 34 bytes. The fields are placed one by one at fixed offsets, so padding
// in the struct never reaches the file; the last one starts at 30 and ends at 34.
void WriteTableListEntry(const TZDRTableListEntry& Entry, Byte* Dest) noexcept {
  PutInt32(Dest + 0, Entry.NameHash);
  PutInt32(Dest + 4, Entry.TableID);
  PutInt32(Dest + 8, Entry.StampPageNo);
  Dest[12] = static_cast<Byte>(Entry.StampOffset);
  Dest[13] = static_cast<Byte>(Entry.StampOffset >> 8);
  // The date's bit pattern goes through an integer, so the shifts put the low byte first whatever
  // the byte order of the machine.
  std::uint64_t bits = 0;
  std::memcpy(&bits, &Entry.CreationDate, 8);
  for (int i = 0; i < 8; ++i) Dest[14 + i] = static_cast<Byte>(bits >> (8 * i));
  PutInt32(Dest + 22, Entry.MetadataFilePageNo);
  PutInt32(Dest + 26, Entry.StateFilePageNo);
  PutInt32(Dest + 30, Entry.LocksFilePageNo);
}

// The inverse of WriteTableListEntry. It takes the 34 bytes as they are; Load passes each result
// to CheckEntry before its page numbers and offset are used.
TZDRTableListEntry ReadTableListEntry(const Byte* Source) noexcept {
  TZDRTableListEntry e;
  e.NameHash = GetInt32(Source + 0);
  e.TableID = GetInt32(Source + 4);
  e.StampPageNo = GetInt32(Source + 8);
  // Low byte first: bytes $30 and $01 give $0130 = 304, which is slot 304 / 16 = 19.
  e.StampOffset = static_cast<Word>(Source[12] | Source[13] << 8);
  std::uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= std::uint64_t(Source[14 + i]) << (8 * i);
  std::memcpy(&e.CreationDate, &bits, 8);
  e.MetadataFilePageNo = GetInt32(Source + 22);
  e.StateFilePageNo = GetInt32(Source + 26);
  e.LocksFilePageNo = GetInt32(Source + 30);
  return e;
}

TZDRTableListFile::TZDRTableListFile(TZDRDiskPageManager* PageManager) : PageManager(PageManager) {
  if (!PageManager) throw EZDRException(11857, SNilPointer);
  ListFile = std::make_unique<TZDRInternalDBFile>(PageManager, nullptr, false, false, -1, PageTypeIDTableList);
  Lock = std::make_unique<TZDRReadWriteThreadSyncBySingleCriticalSection>();
  // Stamp pages have no page header, so the full PageSize is divided: a page of 4096 bytes gives
  // 256 slots.
  SlotsPerPage = static_cast<Word>(PageManager->PageSize / StampSlotSize);
  // Rounded up to whole bytes, so each stamp page starts on a byte of its own in the bitmap: 256
  // slots take 32 bytes, 100 slots would take 13.
  BitmapBytesPerPage = static_cast<Word>(SlotsPerPage / 8 + (SlotsPerPage % 8 != 0 ? 1 : 0));
  Names = std::make_unique<TZDRObjectNameArray>();
  Comments = std::make_unique<TZDRObjectNameArray>();
}

TZDRTableListFile::~TZDRTableListFile() = default;

// FirstLoad is left as it is, so on a fresh object the first Refresh still reads the file.
Integer TZDRTableListFile::CreateFile() {
  ListFile->CreateFile(0, 0, 0, 0);
  TableCount = 0;
  ChangeCounter = 0;
  StampPageCount = 0;
  Entries.clear();
  Names->Clear();
  Comments->Clear();
  SlotBitmap.clear();
  StampPages.Clear();
  return ListFile->GetFirstPageNo();
}

void TZDRTableListFile::OpenFile(Integer FirstPageNo) { ListFile->Open(FirstPageNo); }

// ---- counters -------------------------------------------------------------

void TZDRTableListFile::ReadCounters() {
  Byte b[ZDRArea2Size];
  PageManager->ReadTableListArea(b);
  TableCount = GetInt32(b);
  ChangeCounter = GetInt32(b + 4);
  StampPageCount = GetInt32(b + 8);
}

void TZDRTableListFile::WriteCounters() {
  Byte b[ZDRArea2Size];
  PutInt32(b, TableCount);
  PutInt32(b + 4, ChangeCounter);
  PutInt32(b + 8, StampPageCount);
  PageManager->WriteTableListArea(b);
}

// ---- refresh and save -----------------------------------------------------

void TZDRTableListFile::Refresh() {
  // The counters come first, because the comparison below needs the value that the last save of
  // whichever process left in the file.
  ReadCounters();
  if (FirstLoad) {
    LoadedChangeCounter = ChangeCounter;
    // An empty directory is still read once, so that the list file counts
    // as read for the next save; it is a single page.
    Load();
  } else if (LoadedChangeCounter != ChangeCounter) {
    // Tested for a difference and not for a larger value, since the counter may wrap round to a
    // negative number.
    Load();
  }
  FirstLoad = false;
}

// Reads and checks into local lists and replaces the members after that, so a damaged file leaves
// the old names, comments and entries in place. ListFile and the counters have already changed by
// then, which is why the copy is marked as not loaded until the end.
void TZDRTableListFile::Load() {
  TZDRSyncAccess Guard(*Lock, true);
  // A load that fails half-way must not count as loaded, or the next Refresh
  // would trust a copy that matches neither the file nor the counters.
  FirstLoad = true;
  LoadedChangeCounter = ChangeCounter;
  ListFile->Load(0, 0, 0);
  TZDRMemoryStream& Stream = *ListFile->GetStream();
  Stream.SetPosition(0);
  const Int64 Size = Stream.Size();

  auto NewNames = std::make_unique<TZDRObjectNameArray>();
  auto NewComments = std::make_unique<TZDRObjectNameArray>();
  Integer n = 0;
  std::vector<Byte> Raw;
  // An empty stream is a directory without tables: n stays 0 and both new name lists stay empty.
  if (Size > 0) {
    NewNames->LoadFromStream(Stream);
    NewComments->LoadFromStream(Stream);
    // What follows the names and comments is the entries, so their number comes from the stream
    // and not from TableCount.
    const Int64 Rest = Size - Stream.Position();
    if (Rest < 0) RaiseDamaged("list size", -1, static_cast<Integer>(Size));
    // Whole entries are counted: 110 remaining bytes give 3 entries, and the last 8 bytes are
    // ignored.
    n = static_cast<Integer>(Rest / TableListEntrySize);
    Raw.resize(static_cast<size_t>(n) * TableListEntrySize);
    ReadStreamBuffer(Raw.data(), static_cast<Integer>(Raw.size()), Stream, n == TableCount ? 11957 : 12338);
  }
  // A name or comment too few or too many would attach texts to the wrong tables, as they are
  // matched by index alone.
  if (NewNames->GetCount() != n || NewComments->GetCount() != n)
    RaiseDamaged("name count", n, NewNames->GetCount() != n ? NewNames->GetCount() : NewComments->GetCount());

  std::vector<TZDRTableListEntry> NewEntries;
  NewEntries.reserve(static_cast<size_t>(n));
  for (Integer i = 0; i < n; ++i) {
    NewEntries.push_back(ReadTableListEntry(Raw.data() + static_cast<size_t>(i) * TableListEntrySize));
    // Must come before RebuildSlotBitmap, which computes a bitmap position from StampOffset
    // without a range test of its own.
    CheckEntry(NewEntries.back(), i);
  }

  if (n != TableCount) {
    // The entries in the file win. The counter stays where it is, so that
    // the next save still moves it on for every other process.
    EngineLog(Format("Table directory of '%s': the counters name %d tables, the list file holds %d; "
                     "the list file is used",
                     {TVarRec(PageManager->GetDatabaseFile().DisplayName()), TVarRec(TableCount), TVarRec(n)}));
    TableCount = n;
  }
  Entries = std::move(NewEntries);
  Names = std::move(NewNames);
  Comments = std::move(NewComments);
  // Works on Entries, so it follows the move. It can still raise for a shared slot; FirstLoad is
  // then still true and the next Refresh loads again.
  RebuildSlotBitmap();
  FirstLoad = false;
}

// Needs a copy that Refresh has brought up to date, because the whole list is written and would
// replace what another process saved in between.
void TZDRTableListFile::Save() {
  TZDRSyncAccess Guard(*Lock, true);
  if (TableCount > 0) {
    TZDRMemoryStream& Stream = *ListFile->GetStream();
    // This first pass supplies the two sizes for SetSize; the pass after SetPosition(0) writes the
    // content.
    const Integer NamesSize = Names->SaveToStream(Stream, true);
    const Integer CommentsSize = Comments->SaveToStream(Stream, true);
    // The exact length matters, because Load derives the number of entries from it: bytes left
    // over from a longer list would be read as entries. Names of 40 bytes, comments of 20 and 3
    // tables make 40 + 20 + 102 = 162.
    Stream.SetSize(Int64(NamesSize) + CommentsSize + Int64(TableCount) * TableListEntrySize);
    Stream.SetPosition(0);
    Names->SaveToStream(Stream, false);
    Comments->SaveToStream(Stream, false);
    std::vector<Byte> Raw(static_cast<size_t>(TableCount) * TableListEntrySize);
    for (Integer i = 0; i < TableCount; ++i)
      WriteTableListEntry(Entries[static_cast<size_t>(i)], Raw.data() + static_cast<size_t>(i) * TableListEntrySize);
    WriteStreamBuffer(Raw.data(), static_cast<Integer>(Raw.size()), Stream, 11958);
    ListFile->Save(0, 0, 0);
  } else {
    ListFile->SaveEmpty(0, 0, 0);
  }
  // Added as unsigned so that the largest value wraps to the smallest instead of overflowing;
  // other processes just need to see a different number.
  ChangeCounter = static_cast<Integer>(static_cast<Cardinal>(ChangeCounter) + 1);
  // This process already holds what it wrote, so its own save is no reason to reload.
  LoadedChangeCounter = ChangeCounter;
  // Last, so that a failed write of the list file does not announce a change to the other
  // processes.
  WriteCounters();
}

// ---- checks and the slot bitmap -------------------------------------------

void TZDRTableListFile::CheckEntry(const TZDRTableListEntry& Entry, Integer Index) const {
  const Integer Total = PageManager->GetTotalPageCount();
  // Pages 0 to 2 are the allocation maps of every database.
  if (Entry.StampPageNo < 3 || Entry.StampPageNo >= Total)
    RaiseDamaged("StampPageNo", Index, Entry.StampPageNo);
  // On a page of 4096 bytes, 4080 is the last valid offset (slot 255); 4096 would be slot 256 and
  // is refused, as is 40, which is not a multiple of 16.
  if (Entry.StampOffset % StampSlotSize != 0 || Entry.StampOffset / StampSlotSize >= SlotsPerPage)
    RaiseDamaged("StampOffset", Index, Entry.StampOffset);
  // Unlike the stamp page, these three may be -1, the value an entry starts with when it has no
  // such file.
  for (const auto& [What, PageNo] : {std::pair<const char*, Integer>{"MetadataFilePageNo", Entry.MetadataFilePageNo},
                                     {"StateFilePageNo", Entry.StateFilePageNo},
                                     {"LocksFilePageNo", Entry.LocksFilePageNo}}) {
    if (PageNo != -1 && (PageNo < 3 || PageNo >= Total)) RaiseDamaged(What, Index, PageNo);
  }
}

// With 32 bitmap bytes per page, slot 5 of the page at position 2 is bit 2 * 32 * 8 + 5 = 517,
// that is bit 5 of byte 64. PagePosition is the index in StampPages, not a page number.
Integer TZDRTableListFile::SlotBit(Integer PagePosition, Integer Slot) const noexcept {
  return PagePosition * BitmapBytesPerPage * 8 + Slot;
}

void TZDRTableListFile::RebuildSlotBitmap() {
  // The pages are counted from the entries themselves, so a stored page
  // count that is too small or too large can neither overrun the bitmap nor
  // leave the count and the page list apart.
  const Integer Stored = StampPageCount;
  SlotBitmap.clear();
  StampPages.Clear();
  for (size_t i = 0; i < Entries.size(); ++i) {
    const TZDRTableListEntry& e = Entries[i];
    // A stamp page gets its position when the first entry naming it turns up; later entries on the
    // same page share that position and its part of the bitmap.
    Integer p = StampPages.IndexOf(e.StampPageNo);
    if (p < 0) {
      p = StampPages.Add(e.StampPageNo, false);
      SlotBitmap.resize(static_cast<size_t>(StampPages.Count()) * BitmapBytesPerPage, 0);
    }
    const Integer Bit = SlotBit(p, e.StampOffset / StampSlotSize);
    Byte& B = SlotBitmap[static_cast<size_t>(Bit / 8)];
    const Byte Mask = static_cast<Byte>(1u << (Bit % 8));
    // Two tables on one slot would overwrite each other's stamps.
    if (B & Mask) RaiseDamaged("StampOffset (shared slot)", static_cast<Integer>(i), e.StampOffset);
    B |= Mask;
  }
  // The number of pages found replaces the stored one. A difference is logged and not treated as
  // damage, as the entries alone tell which slots are taken.
  StampPageCount = StampPages.Count();
  if (Stored != StampPageCount)
    EngineLog(Format("Table directory of '%s': the counters name %d stamp pages, the entries use %d",
                     {TVarRec(PageManager->GetDatabaseFile().DisplayName()), TVarRec(Stored),
                      TVarRec(StampPageCount)}));
}

// Takes the first free slot, going through the pages by position, and adds a page when all are
// full. The caller must have counted the new table in TableCount already, since 0 is refused.
void TZDRTableListFile::AssignStampSlot(TZDRTableListEntry& Entry) {
  if (TableCount == 0) throw EZDRException::CreateFmt(11858, "Error - invalid table count = %d", TableCount);
  for (Integer p = 0; p < StampPages.Count(); ++p) {
    // Stops at SlotsPerPage, so spare bits in a page's last bitmap byte are never handed out.
    for (Integer s = 0; s < SlotsPerPage; ++s) {
      const Integer Bit = SlotBit(p, s);
      Byte& B = SlotBitmap[static_cast<size_t>(Bit / 8)];
      const Byte Mask = static_cast<Byte>(1u << (Bit % 8));
      if (!(B & Mask)) {
        B |= Mask;
        Entry.StampPageNo = StampPages.GetItem(p);
        Entry.StampOffset = static_cast<Word>(s * StampSlotSize);
        return;
      }
    }
  }
  // Asked for before the members change, so a failure here leaves the page list and bitmap as they
  // were.
  const Integer PageNo = PageManager->GetNewPageNo();
  const Integer p = StampPages.Add(PageNo, false);
  SlotBitmap.resize(static_cast<size_t>(StampPages.Count()) * BitmapBytesPerPage, 0);
  // A page's part of the bitmap starts at bit 0 of a byte, so the value 1 marks its slot 0.
  SlotBitmap[static_cast<size_t>(SlotBit(p, 0) / 8)] |= 1;
  StampPageCount = StampPages.Count();
  Entry.StampPageNo = PageNo;
  Entry.StampOffset = 0;
}

// Clears the slot's bit and gives the page back once no slot on it is in use. Both bit checks come
// before the first change, so a bitmap that is too short raises with nothing altered.
void TZDRTableListFile::ReleaseStampSlot(const TZDRTableListEntry& Entry) {
  const Integer p = StampPages.IndexOf(Entry.StampPageNo);
  if (p < 0)
    throw EZDRException::CreateFmt(11861, "Error - page not found. PageNo = %d, PageCount = %d", Entry.StampPageNo,
                                   StampPages.Count());
  const auto Bits = static_cast<Integer>(SlotBitmap.size() * 8);
  const Integer Bit = SlotBit(p, Entry.StampOffset / StampSlotSize);
  if (Bit >= Bits) throw EZDRException::CreateFmt(11862, SInvalidBitNo, Bit, Bits);
  // The last bit of this page's part; the scan and the erase below cover that whole part, not just
  // the one slot.
  const Integer LastBit = SlotBit(p + 1, 0) - 1;
  if (LastBit >= Bits)
    throw EZDRException::CreateFmt(11863, SInvalidBitNo, LastBit, Bits);
  SlotBitmap[static_cast<size_t>(Bit / 8)] &= static_cast<Byte>(~(1u << (Bit % 8)));
  const auto First = SlotBitmap.begin() + static_cast<std::ptrdiff_t>(p) * BitmapBytesPerPage;
  const auto Last = First + BitmapBytesPerPage;
  if (std::all_of(First, Last, [](Byte b) { return b == 0; })) {
    PageManager->FreePage(Entry.StampPageNo);
    // Bitmap bytes and page number are removed together, as a position must mean the same page in
    // both. Positions of later pages change with this, so none may be kept across a release.
    SlotBitmap.erase(First, Last);
    StampPages.Delete(p);
    StampPageCount = StampPages.Count();
  }
}

// ---- entries -----------------------------------------------------------------

Integer TZDRTableListFile::IndexOfTable(Cardinal NameHash, const WideString& Name) const {
  // NameHash must come from ::NameHash(Name, true), the way the entries were hashed; any other
  // value misses the table even if the name fits. The hash spares most name comparisons, and the
  // upper-cased names decide, because different names can share a hash.
  const WideString Upper = WideUpperCase(Name);
  for (size_t i = 0; i < Entries.size(); ++i) {
    if (static_cast<Cardinal>(Entries[i].NameHash) != NameHash) continue;
    if (WideUpperCase(Names->Get(static_cast<Integer>(i))) == Upper) return static_cast<Integer>(i);
  }
  return -1;
}

// Entry is a copy, and it is left untouched when the table is missing.
bool TZDRTableListFile::FindTable(Cardinal NameHash, const WideString& Name, TZDRTableListEntry& Entry) const {
  const Integer i = IndexOfTable(NameHash, Name);
  if (i < 0) return false;
  Entry = Entries[static_cast<size_t>(i)];
  return true;
}

bool TZDRTableListFile::FindTableWithComment(Cardinal NameHash, const WideString& Name, WideString& Comment,
                                             TZDRTableListEntry& Entry) const {
  const Integer i = IndexOfTable(NameHash, Name);
  if (i < 0) {
    Comment.clear();
    return false;
  }
  Entry = Entries[static_cast<size_t>(i)];
  Comment = Comments->Get(i);
  return true;
}

// The caller fills in the id, the date and the file pages beforehand; the entry is copied into the
// list, so later changes to it have no effect there. Nothing reaches the list file or the counters
// before Save.
void TZDRTableListFile::AddTable(TZDRTableListEntry& Entry, const WideString& Comment, const WideString& Name) {
  const Cardinal Hash = ::NameHash(Name, true);
  if (IndexOfTable(Hash, Name) >= 0)
    throw EZDRException::CreateFmt(30394, "Cannot create table. Table '%s' already exists", Name);
  Entry.NameHash = static_cast<Integer>(Hash);
  // Raised before the slot is assigned because AssignStampSlot refuses a count of 0, which would
  // block the first table. The handler below takes it back on failure.
  ++TableCount;
  try {
    AssignStampSlot(Entry);
  } catch (...) {
    --TableCount;
    throw;
  }
  Entries.push_back(Entry);
  Names->Add(Name);
  Comments->Add(Comment);
}

void TZDRTableListFile::DeleteTable(Cardinal NameHash, const WideString& Name) {
  const Integer i = IndexOfTable(NameHash, Name);
  if (i < 0) throw EZDRException::CreateFmt(40003, STableDoesNotExist, Name);
  // Done while the entry still exists, since it holds the slot's place; if the release raises, the
  // three lists are still complete.
  ReleaseStampSlot(Entries[static_cast<size_t>(i)]);
  Entries.erase(Entries.begin() + i);
  Names->Delete(i);
  Comments->Delete(i);
  --TableCount;
}

void TZDRTableListFile::RenameTable(const WideString& OldName, const WideString& NewName) {
  const Integer i = IndexOfTable(::NameHash(OldName, true), OldName);
  if (i < 0) throw EZDRException::CreateFmt(40003, STableDoesNotExist, OldName);
  Names->Put(i, NewName);
  // Without the new hash, lookups under the new name would skip this entry. Id, stamp slot and
  // file pages stay the same.
  Entries[static_cast<size_t>(i)].NameHash = static_cast<Integer>(::NameHash(NewName, true));
}

void TZDRTableListFile::SetCreationDate(const WideString& Name, TDateTime Date) {
  const Integer i = IndexOfTable(::NameHash(Name, true), Name);
  if (i < 0) throw EZDRException::CreateFmt(40003, STableDoesNotExist, Name);
  Entries[static_cast<size_t>(i)].CreationDate = Date;
}

void TZDRTableListFile::GetTableComment(const WideString& Name, WideString& Comment) const {
  const Integer i = IndexOfTable(::NameHash(Name, true), Name);
  Comment = i < 0 ? WideString() : Comments->Get(i);
}

void TZDRTableListFile::SetTableComment(const WideString& Name, const WideString& Comment) {
  const Integer i = IndexOfTable(::NameHash(Name, true), Name);
  if (i < 0) throw EZDRException::CreateFmt(11964, STableDoesNotExist, Name);
  Comments->Put(i, Comment);
}

// Appends in directory order and leaves what List already holds.
void TZDRTableListFile::GetTableNames(TZDRWideStringList& List) const {
  for (Integer i = 0; i < Names->GetCount(); ++i) List.Add(Names->Get(i));
}

void TZDRTableListFile::GetTableInfos(bool Sorted, TZDRTableInfoArray& Infos) {
  Infos.assign(static_cast<size_t>(TableCount), TZDRTableInfo{});
  for (Integer i = 0; i < TableCount; ++i) {
    TZDRTableInfo& Info = Infos[static_cast<size_t>(i)];
    const TZDRTableListEntry& e = Entries[static_cast<size_t>(i)];
    TZDRTableChangeStamp Stamp;
    // One direct read per table, so the cost grows with the number of tables, but the stamps are
    // those in the file now and not those of the last Refresh.
    ReadChangeStamp(e, Stamp);
    Info.Name = Names->Get(i);
    Info.Comment = Comments->Get(i);
    AssignTableInfoStamp(Info, Stamp);
    Info.CreationDate = e.CreationDate;
  }
  // The bounds are inclusive, so an empty directory would ask for 0 to -1.
  if (Sorted && TableCount > 0) SortTableInfoArray(Infos, 0, TableCount - 1);
}

// Draws again until the id is unused. It compares with this process's copy, so a Refresh under the
// directory lock has to come first.
Integer TZDRTableListFile::NewTableID() const {
  for (;;) {
    const Integer Id = NewRandomID();
    if (std::none_of(Entries.begin(), Entries.end(), [&](const TZDRTableListEntry& e) { return e.TableID == Id; }))
      return Id;
  }
}

// The entry must already have its slot: StampPageNo starts as -1 and gets a real page from
// AssignStampSlot or from the file.
void TZDRTableListFile::ReadChangeStamp(const TZDRTableListEntry& Entry, TZDRTableChangeStamp& Stamp) {
  Byte b[StampSlotSize];
  PageManager->ReadPageData(b, Entry.StampPageNo, true, StampSlotSize, Entry.StampOffset);
  // The :: picks the free function that decodes the bytes; without it the name would mean this
  // method.
  Stamp = ::ReadChangeStamp(b);
}

void TZDRTableListFile::WriteChangeStamp(const TZDRTableListEntry& Entry, const TZDRTableChangeStamp& Stamp) {
  Byte b[StampSlotSize];
  ::WriteChangeStamp(Stamp, b);
  // A stamp goes out with the pages of the commit it publishes.
  PageManager->WritePageData(b, Entry.StampPageNo, true, StampSlotSize, Entry.StampOffset, true);
}

// Index is the position in GetEntries; it is valid until a table is deleted or the copy is
// reloaded.
WideString TZDRTableListFile::GetName(Integer Index) const { return Names->Get(Index); }
WideString TZDRTableListFile::GetComment(Integer Index) const { return Comments->Get(Index); }
