/*
 * Stores a table's rows and their variable-length values in disk pages and reads them back. A
 * small row takes a slot in a row page, whose data begins with a bitmap of free slots; a row too
 * big to sit two to a page gets a chain of pages. Strings and BLOBs become items on pages of their
 * own, and the row keeps their page and item numbers. FDiskRecord is the one work buffer for the
 * stored form of a row, so a row must be loaded into it before its items are read or deleted. Page
 * changes are paired with page map updates, which hold row counts and free bytes.
 */
#include "engine/storage/disk/DiskRecordManager.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

#include "engine/foundations/ByteCodec.h"
#include "engine/foundations/Compression.h"
#include "engine/foundations/DataTypes.h"
#include "engine/foundations/EngineMessages.h"
#include "engine/foundations/EngineSettings.h"
#include "engine/foundations/MemoryManager.h"
#include "engine/foundations/ZDRException.h"
#include "engine/schema/MetaDefs.h"
#include "engine/storage/disk/DiskPageManager.h"
#include "engine/storage/disk/TablePageMap.h"
#include "engine/storage/page/Caches.h"
#include "engine/storage/page/Page.h"
#include "engine/storage/page/PageManager.h"
#include "engine/storage/table/BLOBValueBlocks.h"
#include "engine/storage/table/IndexManager.h"
#include "engine/storage/table/LocalBLOBStream.h"
#include "engine/storage/table/TableData.h"

static_assert(BLOBSlotSize == 6, "the item number of a stored BLOB follows the slot's handle and marker");

namespace {

// The fields lie packed at bytes 0, 4 and 12 and end at byte 20, so they are decoded one by one
// rather than copied over the struct, whose members may be padded. WriteItemHeader must keep the
// same offsets.
TZDRDataItemHeader ReadItemHeader(const Byte* p) noexcept {
  return TZDRDataItemHeader{GetInt32(p), GetInt64(p + 4), GetInt64(p + 12)};
}

void WriteItemHeader(Byte* p, const TZDRDataItemHeader& h) noexcept {
  PutInt32(p, h.BlockCount);
  PutInt64(p + 4, h.UncompressedSize);
  PutInt64(p + 12, h.StoredSize);
}

bool IsVarStringType(Byte DataType) noexcept { return DataType == dtString || DataType == dtWideString; }
// The bytes of one or more fields of a row: the common sizes of a single
// field copied without a call.
inline void CopyStoredBytes(Byte* Dest, const Byte* Source, Integer Bytes) noexcept {
  switch (Bytes) {
    case 4: std::memcpy(Dest, Source, 4); break;
    case 8: std::memcpy(Dest, Source, 8); break;
    case 12: std::memcpy(Dest, Source, 12); break;
    case 16: std::memcpy(Dest, Source, 16); break;
    default: std::memcpy(Dest, Source, static_cast<size_t>(Bytes)); break;
  }
}
bool IsVarString(const TZDRFieldDef& f) noexcept { return IsVarStringType(f.DataType); }
bool IsBLOB(const TZDRFieldDef& f) noexcept { return IsBLOBFieldType(f.DataType); }

// A value of -1 ends a chain; pages that stand alone are written with -1 as well.
Integer NextPageOf(const TZDRPage& Page) noexcept { return GetInt32(Page.GetBuffer() + PageHeaderNextPageNoOffset); }
Word PageTypeOf(const TZDRPage& Page) noexcept { return GetWord(Page.GetBuffer() + PageHeaderPageTypeOffset); }

void SetPageHeader(TZDRPage& Page, Integer NextPageNo, Integer ObjectID, Word PageType) noexcept {
  Byte* b = Page.GetBuffer();
  PutInt32(b + PageHeaderNextPageNoOffset, NextPageNo);
  PutInt32(b + PageHeaderObjectIDOffset, ObjectID);
  PutWord(b + PageHeaderPageTypeOffset, PageType);
}

// A set bit means the slot is free, a clear one that it holds a row. Slot 10, for example, is bit
// 2 of byte 1. The slot number is not checked here, so callers must keep it below FRecordsPerPage.
bool SlotFree(const Byte* FreeBits, Integer Slot) noexcept { return (FreeBits[Slot / 8] >> (Slot % 8)) & 1; }

void SetSlotFree(Byte* FreeBits, Integer Slot, bool Free) noexcept {
  const Byte bit = static_cast<Byte>(1 << (Slot % 8));
  FreeBits[Slot / 8] = Free ? (FreeBits[Slot / 8] | bit) : (FreeBits[Slot / 8] & ~bit);
}

// The item map of a small item page, as read from the page and checked
// against the page size.
struct TZDRDataItemsMapEntry {
  Word ItemNo;
  Word ItemSize;
};
using TZDRDataItemsMap = std::vector<TZDRDataItemsMapEntry>;

}  // namespace

// ---- BLOB slots -------------------------------------------------------------------

TZDRRecordID ReadBLOBSlotReference(const void* Slot) noexcept {
  const auto* p = static_cast<const Byte*>(Slot);
  return TZDRRecordID{GetInt32(p), GetWord(p + BLOBSlotSize)};
}

// The page number overwrites the slot's first bytes, so a handle kept there must have been saved
// before. The marker is left alone: callers set it with WriteBLOBSlotMarker.
void WriteBLOBSlotReference(void* Slot, const TZDRRecordID& Reference) noexcept {
  auto* p = static_cast<Byte*>(Slot);
  PutInt32(p, Reference.PageNo);
  PutWord(p + BLOBSlotSize, Reference.PageItemNo);
}

// The BLOB values of an insert or update that became items: the record
// buffer takes their references, and their blocks are released, only once
// the row is written, so that a failed change leaves the buffer whole.
struct TZDRDiskRecordManager::TPendingBLOB {
  // Points into the caller's record buffer, which must stay in place until Apply has run.
  Byte* Slot;
  Cardinal Handle;
  TZDRRecordID Reference;
};

class TZDRDiskRecordManager::TPendingBLOBs {
public:
  void Add(Byte* Slot, Cardinal Handle, const TZDRRecordID& Reference) { FItems.push_back({Slot, Handle, Reference}); }
  // Works from the saved handles, since the slots are about to be overwritten. If this is never
  // called because the change failed, the slots still own their blocks and the caller can use the
  // buffer again. The list is cleared at the end, so a second call does nothing.
  void Apply() noexcept {
    for (const TPendingBLOB& item : FItems) {
      void* block = RemoveBLOBValueBlock(item.Handle);
      if (block != nullptr) {
        try {
          // With encryption in use the plain value is wiped before its memory goes back to the
          // allocator, where other code could get it.
          if (EngineEncryptionUsed())
            std::memset(block, 0, static_cast<size_t>(ZDRMemoryManager()->GetBlockSize(block)));
          ZDRMemoryManager()->FreeMem(block);
        } catch (...) {
          // The value is stored; a block the allocator refuses stays lost.
        }
      }
      // This runs even when freeing the block failed: the value is on disk by now, and the slot
      // must not go on naming a handle that was already removed.
      WriteBLOBSlotReference(item.Slot, item.Reference);
      WriteBLOBSlotMarker(item.Slot, BLOBSlotShared);
    }
    FItems.clear();
  }

private:
  std::vector<TPendingBLOB> FItems;
};

// ---- construction -------------------------------------------------------------------

TZDRDiskRecordManager::TZDRDiskRecordManager(Integer RecordSize, TZDRTableData* TableData, Integer DiskRecordSize,
                                             Integer RandomSearchRetryCount)
    : FTableData(TableData), FDiskRecordSize(DiskRecordSize), FPageDataSize(0) {
  this->RecordSize = RecordSize;
  ForgetRowPages();
  if (TableData == nullptr) throw EZDRException(11876, SNilPointer);
  const TZDRPageManager* manager = TableData->GetPageManager();
  if (manager == nullptr) throw EZDRException(11877, SNilPointer);
  FPageDataSize = manager->PageDataSize;
  const Integer pageData = FPageDataSize;
  // A row is large when two of them and one byte of free bits do not fit a page. With 4000 bytes
  // of page data the limit is 3999 / 2 = 1999: two rows of 1999 and the bitmap byte take 3999,
  // while two rows of 2000 would need 4001.
  FLargeRecords = DiskRecordSize > (pageData - 1) / 2;
  if (FLargeRecords) {
    FRecordsPerPage = 1;
  } else {
    // The first guess ignores the free bits, and the loop below lowers it until bitmap and rows
    // fit together. With 4000 bytes and rows of 100 it starts at 40, which needs 5 + 4000 bytes,
    // and stops at 39, which needs 5 + 3900.
    Integer r = DiskRecordSize > 0 ? pageData / DiskRecordSize : 0;
    while (r > 0 && (r + 7) / 8 + Int64(r) * DiskRecordSize > pageData) --r;
    // A row size of zero or less also ends here, with r at 0.
    if (r <= 1)
      throw EZDRException::CreateFmt(
          10522, "Error calculating records per page. RecordsPerPage = %d, DiskRecordBufferSize = %d, PageDataSize = %d",
          r, DiskRecordSize, pageData);
    FRecordsPerPage = r;
  }
  FPageMaps = std::make_unique<TZDRTablePageMapsManager>(TableData, RandomSearchRetryCount);
  FDiskRecord = static_cast<Byte*>(ZDRMemoryManager()->AllocMem(DiskRecordSize));
}

TZDRDiskRecordManager::~TZDRDiskRecordManager() {
  FPageMaps.reset();
  if (FDiskRecord == nullptr) return;
  try {
    ZDRMemoryManager()->FreeMem(FDiskRecord);
  } catch (...) {
    // A destructor never raises; the allocator reports a damaged block itself.
  }
}

// The table's change count, cut to Integer, is handed to the page calls as the state the page is
// wanted for. It is asked for anew at each call rather than kept, so that it follows changes to
// the table.
Integer TZDRDiskRecordManager::State() const { return static_cast<Integer>(FTableData->ChangeStamp().ChangeCount); }

TZDRFieldDefs& TZDRDiskRecordManager::Fields() const {
  TZDRFieldDefs* fields = FTableData->GetFieldDefs();
  // This is a std::logic_error, so the handlers for EZDRException in this code, such as the one
  // that turns unreadable strings into nulls in repair mode, do not swallow it.
  if (fields == nullptr) throw std::logic_error("disk record manager without field definitions");
  return *fields;
}

bool TZDRDiskRecordManager::HasVariableSizeData() const { return Fields().HasVarData; }

const WideString& TZDRDiskRecordManager::TableName() const { return FTableData->TableName(); }

Int64 TZDRDiskRecordManager::GetRecordCount() { return FPageMaps->GetRowCount(); }
bool TZDRDiskRecordManager::HasRecords() { return FPageMaps->HasRows(); }

void TZDRDiskRecordManager::Empty(Integer SessionID) {
  // Page numbers noted as row pages would otherwise still answer for pages that are being freed.
  ForgetRowPages();
  FPageMaps->FreeAllPages(SessionID);
}

void TZDRDiskRecordManager::LoadState(TStream& Stream) {
  // The maps are replaced as a whole, so nothing noted from the old ones may be believed.
  ForgetRowPages();
  FPageMaps->LoadFromStream(Stream);
}

void TZDRDiskRecordManager::SaveState(TStream& Stream) const { FPageMaps->SaveToStream(Stream); }

// ---- record ids as numbers ------------------------------------------------------------

Integer TZDRDiskRecordManager::RecordIDBitCount() const noexcept {
  Integer bits = 1;
  for (Integer b = 15; b >= 0; --b)
    if ((FRecordsPerPage >> b) & 1) {
      bits = b + 1;
      break;
    }
  return bits;
}

// Packs the page number above the item number, so the numbers order records by page and then by
// slot. With 6 bits, page 5 and item 7 become 5 * 64 + 7 = 327. The packing depends on
// FRecordsPerPage, so such a number means something only for the same record layout.
Int64 TZDRDiskRecordManager::RecordIDToInt64(const TZDRRecordID& RecordID) const noexcept {
  const Integer bits = RecordIDBitCount();
  const Int64 mask = (Int64(1) << bits) - 1;
  // The shift is done unsigned so that a negative page number, such as -1 for no page, has a
  // defined result.
  return static_cast<Int64>(static_cast<UInt64>(Int64(RecordID.PageNo)) << bits) | (RecordID.PageItemNo & mask);
}

// The reverse of RecordIDToInt64: with 6 bits, 327 gives page 327 >> 6 = 5 and item 327 & 63 = 7.
// A negative page number comes back intact, because at most 16 bits are shifted in from above and
// the low 32 of the result are kept.
void TZDRDiskRecordManager::Int64ToRecordID(TZDRRecordID& RecordID, Int64 Value) const noexcept {
  const Integer bits = RecordIDBitCount();
  RecordID.PageNo = static_cast<Integer>(static_cast<UInt64>(Value) >> bits);
  RecordID.PageItemNo = static_cast<Word>(Value & ((Int64(1) << bits) - 1));
}

// ---- items ---------------------------------------------------------------------------

namespace {

// Where item ItemNo of a small item page lies, from Data (the page's data):
// its offset from there and its size, found without copying the map (a read
// of one item does this for every row). Items is the page's item count.
enum class TItemSearch { Found, Missing, NoItems, BadMap };
// Items lie back to back from the start of the data, while the map sits at the end: pairs of item
// number and size in the order of the items, then the count in the last two bytes. An item's
// offset is therefore the sum of the sizes before it. Offset and Size are set only once the item
// is met, so a caller may use them only after Found.
TItemSearch SearchItem(const Byte* Data, Word PageDataSize, Word ItemNo, Integer& Offset, Word& Size,
                       Integer& Items) noexcept {
  const Integer n = GetWord(Data + PageDataSize - 2);
  Items = n;
  if (n == 0) return TItemSearch::NoItems;
  // With 4000 bytes of data and 3 items the count lies at 3998 and the pairs begin at 4000 - 2 -
  // 12 = 3986. A count too large for the page makes this negative and is refused before any pair
  // is read.
  const Int64 mapStart = Int64(PageDataSize) - 2 - 4 * Int64(n);
  if (mapStart < 0) return TItemSearch::BadMap;
  Int64 used = 0;
  bool found = false;
  // The loop goes on after a hit, because the sizes of all items are needed to tell whether they
  // run into the map. Should a number occur twice, the first pair counts.
  for (Integer i = 0; i < n; ++i) {
    const Byte* pair = Data + mapStart + 4 * i;
    const Word itemSize = GetWord(pair + 2);
    if (!found && GetWord(pair) == ItemNo) {
      found = true;
      Offset = static_cast<Integer>(used);
      Size = itemSize;
    }
    used += itemSize;
  }
  if (used > mapStart) return TItemSearch::BadMap;
  return found ? TItemSearch::Found : TItemSearch::Missing;
}

// SearchItem on a page, with the checks ReadItemsMap makes raised: false when
// the page holds no such item.
bool LocateItem(const TZDRPage& Page, Word PageDataSize, Integer EmptyCode, const WideString& TableName,
                Word ItemNo, Integer& Offset, Word& Size) {
  Integer n = 0;
  switch (SearchItem(Page.GetData(), PageDataSize, ItemNo, Offset, Size, n)) {
    case TItemSearch::Found:
      return true;
    case TItemSearch::Missing:
      return false;
    case TItemSearch::NoItems:
      throw EZDRException::CreateFmt(EmptyCode, "Invalid item count - ItemCount = %d", n);
    case TItemSearch::BadMap:
      break;
  }
  throw EZDRException::CreateFmt(10534, "Error - invalid item map. TableName = '%s', PageNo = %d, ItemCount = %d",
                                 TableName, Page.PageNo, n);
}

// Writes the pairs so that the count ends up in the last two bytes. The caller must already have
// laid out the items in the same order and kept them clear of the map, as nothing is checked here.
void WriteItemsMap(TZDRPage& Page, Word PageDataSize, const TZDRDataItemsMap& Map) noexcept {
  Byte* data = Page.GetData();
  const Integer n = static_cast<Integer>(Map.size());
  Byte* pair = data + PageDataSize - 2 - 4 * n;
  for (const TZDRDataItemsMapEntry& e : Map) {
    PutWord(pair, e.ItemNo);
    PutWord(pair + 2, e.ItemSize);
    pair += 4;
  }
  PutWord(data + PageDataSize - 2, static_cast<Word>(n));
}

Integer ItemsSize(const TZDRDataItemsMap& Map) noexcept {
  Integer sum = 0;
  for (const TZDRDataItemsMapEntry& e : Map) sum += e.ItemSize;
  return sum;
}

// What a new item needs of a small item page's map: the pair count, the
// bytes the items take and the lowest item number not in use, with the
// checks ReadItemsMap makes, in one pass and without copying the map.
struct TZDRItemsMapScan {
  Integer Count = 0;
  Integer Used = 0;
  Word FreeItemNo = 0;
};

// The number returned as free is the lowest one missing from the map: with items 0, 1 and 3 the
// marked bits are 1011 and the result is 2. Numbers freed by DeleteItem are thus used again, while
// those of the remaining items never change.
TZDRItemsMapScan ScanItemsMap(const TZDRPage& Page, Word PageDataSize, Integer EmptyCode,
                              const WideString& TableName) {
  const Byte* data = Page.GetData();
  const Integer n = GetWord(data + PageDataSize - 2);
  if (n == 0) throw EZDRException::CreateFmt(EmptyCode, "Invalid item count - ItemCount = %d", n);
  const Int64 mapStart = Int64(PageDataSize) - 2 - 4 * Int64(n);
  if (mapStart < 0)
    throw EZDRException::CreateFmt(10534, "Error - invalid item map. TableName = '%s', PageNo = %d, ItemCount = %d",
                                   TableName, Page.PageNo, n);
  // n pairs leave a number from 0 to n unused: only those are marked.
  constexpr Integer WordBits = 64;
  // A map that fits has at most 16383 pairs for a page size held in a Word, so at most 256 of
  // these words are needed. Only the ones in use are cleared, which spares small maps the cost of
  // the whole array.
  UInt64 taken[(65536 / 4) / WordBits + 1];
  const Integer words = n / WordBits + 1;
  std::fill(taken, taken + words, UInt64(0));
  Int64 used = 0;
  const Byte* pair = data + mapStart;
  for (Integer i = 0; i < n; ++i, pair += 4) {
    const Word itemNo = GetWord(pair);
    // A number above n cannot be the lowest free one and might lie outside the cleared words, so
    // it is passed over. It still counts with its size below.
    if (itemNo <= n) taken[itemNo / WordBits] |= UInt64(1) << (itemNo % WordBits);
    used += GetWord(pair + 2);
  }
  if (used > mapStart)
    throw EZDRException::CreateFmt(10534, "Error - invalid item map. TableName = '%s', PageNo = %d, ItemCount = %d",
                                   TableName, Page.PageNo, n);
  // Neither search needs a bound: n pairs cannot cover the n + 1 numbers from 0 to n, so a clear
  // bit is always met inside the cleared words.
  Integer w = 0;
  while (taken[w] == ~UInt64(0)) ++w;
  Integer bit = 0;
  while ((taken[w] >> bit) & 1) ++bit;
  return TZDRItemsMapScan{n, static_cast<Integer>(used), static_cast<Word>(w * WordBits + bit)};
}

// Reads and checks the item map at the end of a small item page: the count
// and every pair must lie inside the page data, and the items inside the
// space before the map.
TZDRDataItemsMap ReadItemsMap(const TZDRPage& Page, Word PageDataSize, Integer EmptyCode,
                              const WideString& TableName) {
  // The scan raises on a bad count or on sizes that do not fit, so the copying below can trust n
  // without further checks.
  const Integer n = ScanItemsMap(Page, PageDataSize, EmptyCode, TableName).Count;
  const Byte* pair = Page.GetData() + PageDataSize - 2 - 4 * n;
  TZDRDataItemsMap map(static_cast<size_t>(n));
  for (TZDRDataItemsMapEntry& e : map) {
    e = {GetWord(pair), GetWord(pair + 2)};
    pair += 4;
  }
  return map;
}

}  // namespace

// Stores one item and returns where it went. ZeroTail is the number of bytes at the end of
// StoredSize that are not taken from Data but written as zeros, so Data need only hold StoredSize
// - ZeroTail bytes. A small item shares a page with others; a larger one starts a chain and is
// always item 0.
TZDRRecordID TZDRDiskRecordManager::WriteItem(Integer SessionID, const TZDRDataItemHeader& Header, const Byte* Data,
                                              Byte MapState, Integer ZeroTail) {
  const Integer pageData = FPageDataSize;
  const Int64 itemSize = DataItemHeaderSize + Header.StoredSize;
  const Integer tableID = FTableData->GetTableID();
  const Int64 dataBytes = Header.StoredSize - ZeroTail;
  // The 6 bytes are the item's own map pair and the page's count. With 4000 bytes of page data an
  // item of up to 3993 bytes, header included, goes to a shared page, and one of 3994 starts a
  // chain.
  if (itemSize < pageData - 6) {
    Word free = 0;
    // A page with room comes as read: it is marked below, once the bytes
    // the item takes are known.
    TZDRPage* found =
        FPageMaps->FindPageWithSpace(SessionID, MapState, free, static_cast<Integer>(itemSize) + 4, false);
    if (found == nullptr) throw EZDRException(11878, SNilPointer);
    TZDRTablePagePin page(*FTableData, found);
    Byte* data = page->GetData();
    // The item map is extended where it lies: its pairs move down by one
    // pair and the new one goes last, as a map written out afresh would be.
    TZDRItemsMapScan scan;
    Integer newFree;
    if (free == TablePageMapNoPage) {
      SetPageHeader(*page, -1, tableID, PageTypeIDTableDataSmall);
      newFree = pageData - static_cast<Integer>(itemSize) - 6;
    } else {
      scan = ScanItemsMap(*page, FPageDataSize, 10535, TableName());
      // The free bytes are taken from the page itself, so that a map value
      // gone wrong never lets an item overwrite the item map.
      newFree = pageData - (scan.Used + 4 * scan.Count + 2) - static_cast<Integer>(itemSize) - 4;
      if (newFree < 0)
        throw EZDRException::CreateFmt(10534,
                                       "Error - invalid item map. TableName = '%s', PageNo = %d, ItemCount = %d",
                                       TableName(), page->PageNo, scan.Count);
      // What follows writes the item from Used on and the item map at the
      // data's end (its pairs one pair down, the new pair, the count):
      // nothing before Used, so that a row's savepoint keeps only the rest
      // of the page rather than all of it.
      TZDRChangedBytes changed;
      // The range is counted from the start of the page's buffer, not of its data, hence the added
      // distance between the two. The page must be marked before the first byte changes.
      changed.From = static_cast<Integer>(data - page->Buffer) + scan.Used;
      changed.To = static_cast<Integer>(data - page->Buffer) + FPageDataSize;
      FPageMaps->MarkDataPageModified(SessionID, page.Get(), MapState, changed);
    }
    const Integer n = scan.Count;
    Byte* pairs = data + FPageDataSize - 2 - 4 * n;
    // Source and target overlap, so memmove is needed. With 3 pairs in 4000 bytes of data the
    // block moves from 3986 to 3982, the new pair goes to 3994 and the count at 3998 becomes 4.
    if (n > 0) std::memmove(pairs - 4, pairs, static_cast<size_t>(4 * n));
    PutWord(pairs + 4 * n - 4, scan.FreeItemNo);
    PutWord(pairs + 4 * n - 2, static_cast<Word>(itemSize));
    PutWord(data + FPageDataSize - 2, static_cast<Word>(n + 1));
    // The item goes behind the last one and its pair went last too; offsets are found by adding
    // sizes in map order, so the two orders must stay equal.
    Byte* at = data + scan.Used;
    WriteItemHeader(at, Header);
    if (dataBytes > 0) std::memcpy(at + DataItemHeaderSize, Data, static_cast<size_t>(dataBytes));
    if (ZeroTail > 0) std::memset(at + DataItemHeaderSize + dataBytes, 0, static_cast<size_t>(ZeroTail));
    // Taken before the pin is released, as the page must not be touched afterwards.
    const Integer pageNo = page->PageNo;
    page.Release();
    // The map must hear of the room that is left, since it is what later searches for space go by.
    FPageMaps->SetPageValue(SessionID, pageNo, true, static_cast<Word>(newFree));
    return TZDRRecordID{pageNo, scan.FreeItemNo};
  }

  // A chain is copied straight from one block of bytes, so the zeros are made real in a copy
  // first. The size has not changed, so the inner call reaches the chain code again, now with no
  // tail, and goes no deeper.
  if (ZeroTail > 0) {
    std::vector<Byte> whole(static_cast<size_t>(Header.StoredSize), 0);
    if (dataBytes > 0) std::memcpy(whole.data(), Data, static_cast<size_t>(dataBytes));
    return WriteItem(SessionID, Header, whole.data(), MapState, 0);
  }
  // A large item: a chain of its own.
  Byte head[DataItemHeaderSize];
  WriteItemHeader(head, Header);
  const Integer first = WriteNewChain(SessionID, head, DataItemHeaderSize, Data, Header.StoredSize, MapState, MapState,
                                      PageTypeIDTableDataLarge, 0);
  return TZDRRecordID{first, 0};
}

// Writes Head and then Data over as many new pages as they need and returns the first page's
// number. With 4000 bytes per page, a head of 20 and 10000 bytes of data the pages take 3980, 4000
// and 2020 data bytes. Rows pass no head and use a separate state for the pages after the first,
// so that a scan for rows meets only the first one; items give both pages the same state.
Integer TZDRDiskRecordManager::WriteNewChain(Integer SessionID, const Byte* Head, Integer HeadSize, const Byte* Data,
                                             Int64 Size, Byte FirstState, Byte NextState, Word PageType,
                                             Integer NotUpdatedCode) {
  const Integer pageData = FPageDataSize;
  const Int64 pages = (HeadSize + Size + pageData - 1) / pageData;
  const bool rows = FirstState == TablePageMapRows;
  TZDRTablePagePin page(*FTableData, FPageMaps->AddDataPage(SessionID, FirstState));
  if (page.Get() == nullptr) throw EZDRException(11878, SNilPointer);
  const Integer first = page->PageNo;
  Int64 written = 0;
  for (Int64 k = 0; k < pages; ++k) {
    // A code of 0 switches the check off, as is done for items.
    if (NotUpdatedCode != 0 && !page->Modified)
      throw EZDRException::CreateFmt(NotUpdatedCode, "Error - page is not updated, pageNo = %d", page->PageNo);
    Byte* data = page->GetData();
    Integer room = pageData;
    if (k == 0 && HeadSize > 0) {
      std::memcpy(data, Head, static_cast<size_t>(HeadSize));
      data += HeadSize;
      room -= HeadSize;
    }
    const Int64 piece = std::min<Int64>(room, Size - written);
    if (piece > 0) std::memcpy(data, Data + written, static_cast<size_t>(piece));
    written += piece;
    // The next page is taken before the header of this one is written, because the header has to
    // name it. Both stay pinned until then.
    TZDRPage* nextPage = k + 1 < pages ? FPageMaps->AddDataPage(SessionID, NextState) : nullptr;
    TZDRTablePagePin following(*FTableData, nextPage);
    SetPageHeader(*page, nextPage != nullptr ? nextPage->PageNo : -1, FTableData->GetTableID(), PageType);
    const Integer pageNo = page->PageNo;
    page.Release();
    // A large row counts once, on its first page.
    FPageMaps->SetPageValue(SessionID, pageNo, !(rows && k == 0), rows && k == 0 ? 1 : 0);
    // Hands the pin on to the next page without giving the page up in between; after the last page
    // it becomes empty.
    page.Reset(following.Take());
  }
  return first;
}

// Where the bytes go depends on what is passed. With Data set they go into that buffer, at most
// Capacity bytes; otherwise into Into, or into a new block that the caller must free. InPlace,
// with Data null, gets a small item's bytes where they lie in the page. A chain has no single run
// of bytes, so it is copied even when InPlace is given.
void TZDRDiskRecordManager::ReadItem(Integer SessionID, const TZDRRecordID& Reference, Integer& Size, void*& Data,
                                     TZDRDataItemHeader& Header, bool IsString, Integer Capacity,
                                     TZDRTablePagePin* Held, TZDRBLOBReadBuffer* Into, TZDRItemInPlace* InPlace) {
  Size = 0;
  TZDRPageManager& manager = *FTableData->GetPageManager();
  // In repair mode references may be damaged, so the page number is tested before a page is asked
  // for.
  if (RepairMode && (Reference.PageNo < 0 || Reference.PageNo >= manager.GetUsedPageCount()))
    throw EZDRException::CreateFmt(10248, SInvalidPageNo, Reference.PageNo);
  // The attempt without the page cache is optional: if it answers false, everything below runs as
  // if it had not been made.
  if (InPlace != nullptr && InPlace->FromStorage && Data == nullptr && !RepairMode &&
      ReadItemFromStorage(SessionID, Reference, Size, Header, *InPlace))
    return;
  const Integer stateType = IsString ? TableStringItemStateType : TableBLOBItemStateType;
  TZDRTablePagePin own(*FTableData, nullptr);
  // The held page was taken with the same kind and state: the string items
  // of one row mostly share a page.
  TZDRTablePagePin& page = Held != nullptr && IsString ? *Held : own;
  // A page already held for the previous string of the row is used again, which saves a look-up
  // when the strings share it.
  if (page.Get() == nullptr || page->PageNo != Reference.PageNo)
    page.Reset(FTableData->GetPage(SessionID, Reference.PageNo, stateType, State(), true, false));
  const Word type = PageTypeOf(*page);
  if (type != PageTypeIDTableDataSmall && type != PageTypeIDTableDataLarge)
    throw EZDRException::CreateFmt(10536, "Error - invalid page type = %d, table name = '%s', pageNo = %d", type,
                                   TableName(), Reference.PageNo);
  // Picks the target once the size is known and refuses an item too big for the caller's buffer
  // before a byte is copied. For an empty item with no buffer given Data stays null, which the
  // copies tolerate because they are skipped at size 0.
  auto take = [&](Int64 bytes, bool zeroed) -> Byte* {
    if (Data != nullptr) {
      if (bytes > Capacity)
        throw EZDRException::CreateFmt(
            10551, "Error - invalid item size. TableName = '%s', PageNo = %d, ItemNo = %d, Size = %d, BufferSize = %d",
            TableName(), Reference.PageNo, Reference.PageItemNo, bytes, Capacity);
    } else if (Into != nullptr) {
      if (bytes > 0) Data = Into->Reserve(bytes);
    } else if (bytes > 0) {
      // A small item fills the block at once; a chain is copied piece by
      // piece and may end early.
      Data = zeroed ? ZDRMemoryManager()->AllocMem(bytes) : ZDRMemoryManager()->GetMem(bytes);
    }
    return static_cast<Byte*>(Data);
  };

  if (type == PageTypeIDTableDataSmall) {
    Integer offset = 0;
    Word itemSize = 0;
    if (!LocateItem(*page, FPageDataSize, 10537, TableName(), static_cast<Word>(Reference.PageItemNo), offset,
                    itemSize) ||
        itemSize < DataItemHeaderSize)
      throw EZDRException::CreateFmt(10549,
                                     "Error loading record. TableName = %s, SessionID = %d, PageNo = %d, ItemNo = %d",
                                     TableName(), SessionID, Reference.PageNo, Reference.PageItemNo);
    const Byte* at = page->GetData() + offset;
    Header = ReadItemHeader(at);
    // The size is taken from the item map, which has been checked against the page, and not from
    // the header's StoredSize, so the copy cannot run past the items.
    Size = itemSize - DataItemHeaderSize;
    if (InPlace != nullptr && Data == nullptr) {
      // The bytes belong to the page and are pinned only until this method returns or the held pin
      // moves on, so Use must finish with them or copy them.
      InPlace->Use(at + DataItemHeaderSize, Size, Header);
      return;
    }
    Byte* dest = take(Size, false);
    if (Size > 0) std::memcpy(dest, at + DataItemHeaderSize, static_cast<size_t>(Size));
    return;
  }

  // A chain; the header's size decides how much is taken from it.
  Header = ReadItemHeader(page->GetData());
  const Int64 stored = Header.StoredSize;
  // No item can be larger than all used pages together, nor than an Integer can tell. Testing this
  // first keeps a damaged size from asking for a huge block.
  const Int64 limit = Int64(manager.GetUsedPageCount()) * FPageDataSize;
  if (stored < 0 || stored > std::min<Int64>(limit, 2147483647))
    throw EZDRException::CreateFmt(
        10538,
        "Error reading row data - invalid DataSize. DataSize = %d, CompressedSize = %d, TableName = '%s', PageNo = %d",
        0, stored, TableName(), Reference.PageNo);
  Byte* dest = take(stored, true);
  Int64 copied = 0;
  // The item header stands only on the first page of a chain; later pages are read from their
  // first data byte, which is why this is set to 0 further down.
  Integer offset = DataItemHeaderSize;
  for (;;) {
    const Int64 piece = std::min<Int64>(FPageDataSize - offset, stored - copied);
    if (piece > 0) std::memcpy(dest + copied, page->GetData() + offset, static_cast<size_t>(piece));
    copied += piece;
    const Integer next = NextPageOf(*page);
    // The size decides when to stop, so a chain with more pages than needed is not followed
    // further. One that ends too early leaves the loop here and is reported below.
    if (copied >= stored || next == -1) break;
    if (RepairMode && (next < 0 || next >= manager.GetUsedPageCount()))
      throw EZDRException::CreateFmt(10247, SInvalidPageNo, next);
    page.Reset(FTableData->GetPage(SessionID, next, stateType, State(), true, false));
    offset = 0;
  }
  if (copied != stored)
    throw EZDRException::CreateFmt(
        10538,
        "Error reading row data - invalid DataSize. DataSize = %d, CompressedSize = %d, TableName = '%s', PageNo = %d",
        copied, stored, TableName(), Reference.PageNo);
  Size = static_cast<Integer>(stored);
}

// Reads a small item from a page lent by the page manager, bypassing the table's cache. False
// means that nothing may be kept from the attempt and the usual way must be taken. Since Use may
// already have seen the bytes of a loan that then failed, it can be called twice for one read and
// has to let the second call replace the first.
bool TZDRDiskRecordManager::ReadItemFromStorage(Integer SessionID, const TZDRRecordID& Reference, Integer& Size,
                                                TZDRDataItemHeader& Header, TZDRItemInPlace& InPlace) {
  TZDRPageManager& manager = *FTableData->GetPageManager();
  // A page the cache holds for this session is left to the usual way, which goes through that
  // cache.
  if (Reference.PageNo < 0 || FTableData->CacheHoldsPageFor(SessionID, Reference.PageNo)) return false;
  TZDRPageManager::TLentPage lent;
  if (!manager.LendPage(Reference.PageNo, lent)) return false;
  // Whatever was read from a loan that ends false was not the file's: it is
  // read again the usual way, a failure of Use's included.
  bool whole = false;
  bool used = false;
  try {
    const Byte* buffer = lent.Buffer;
    Integer offset = 0;
    Word itemSize = 0;
    Integer items = 0;
    // A chain, a missing item or a bad map raises nothing here, because a doubtful loan proves
    // nothing. The usual way reads the page again and reports what is really wrong.
    if (GetWord(buffer + PageHeaderPageTypeOffset) == PageTypeIDTableDataSmall &&
        SearchItem(buffer + manager.HeaderSize, FPageDataSize, static_cast<Word>(Reference.PageItemNo), offset,
                   itemSize, items) == TItemSearch::Found &&
        itemSize >= DataItemHeaderSize) {
      const Byte* at = buffer + manager.HeaderSize + offset;
      Header = ReadItemHeader(at);
      Size = itemSize - DataItemHeaderSize;
      used = true;
      InPlace.Use(at + DataItemHeaderSize, Size, Header);
    }
  } catch (...) {
    // If the loan was good to the end, the failure is genuine and goes to the caller. Otherwise it
    // may come from bytes that changed underneath, and it is dropped together with them.
    if (manager.ReturnLentPage(lent)) throw;
    Size = 0;
    return false;
  }
  whole = manager.ReturnLentPage(lent);
  if (!whole) Size = 0;
  return used && whole;
}

// Removes one item and gives back what it took. On a shared page the items behind it close the gap
// while their numbers stay the same, so the references kept in other rows remain valid.
void TZDRDiskRecordManager::DeleteItem(Integer SessionID, const TZDRRecordID& Reference, Byte MapState,
                                       const WideString& FieldName) {
  const Integer stateType = MapState == TablePageMapStringItems ? TableStringItemStateType : TableBLOBItemStateType;
  TZDRTablePagePin page(*FTableData, FTableData->GetPage(SessionID, Reference.PageNo, stateType, State(), true, true));
  const Word type = PageTypeOf(*page);
  if (type != PageTypeIDTableDataSmall && type != PageTypeIDTableDataLarge)
    throw EZDRException::CreateFmt(10544, "Error - invalid page type = %d, table name = '%s', pageNo = %d", type,
                                   TableName(), Reference.PageNo);
  if (type == PageTypeIDTableDataSmall) {
    TZDRDataItemsMap map = ReadItemsMap(*page, FPageDataSize, 10545, TableName());
    const Integer n = static_cast<Integer>(map.size());
    Integer offset = 0;
    Integer index = -1;
    for (Integer i = 0; i < n; ++i) {
      if (map[i].ItemNo == Reference.PageItemNo) {
        index = i;
        break;
      }
      offset += map[i].ItemSize;
    }
    // Also for the only item of a page: a reference that names no item must
    // not free a page that holds another row's value.
    if (index < 0 || map[index].ItemSize == 0)
      throw EZDRException::CreateFmt(10546,
                                     "Error deleting record - cannot delete blob item. TableName = '%s', FieldName = "
                                     "'%s', PageNo = %d, PageItemNo = %d, ItemCount = %d",
                                     TableName(), FieldName, Reference.PageNo, Reference.PageItemNo, n);
    // The last item takes its page with it. The pin is released first, and the map entry goes
    // before the page itself.
    if (n == 1) {
      page.Release();
      FPageMaps->ClearEntry(SessionID, Reference.PageNo, true);
      FTableData->FreePage(SessionID, Reference.PageNo, stateType, State());
      return;
    }
    Byte* data = page->GetData();
    const Integer size = map[index].ItemSize;
    // With sizes 100, 50 and 30, deleting the second gives offset 100, size 50 and 30 bytes after
    // it, which move from 150 down to 100.
    const Integer after = ItemsSize(map) - offset - size;
    std::memmove(data + offset, data + offset + size, static_cast<size_t>(after));
    map.erase(map.begin() + index);
    WriteItemsMap(*page, FPageDataSize, map);
    // One pair fewer is counted, as the item is already gone from the map. For 4000 bytes of data
    // and two items left of 130 bytes together this gives 4000 - (130 + 8 + 2) = 3860.
    const Integer free = FPageDataSize - (ItemsSize(map) + 4 * (n - 1) + 2);
    page.Release();
    FPageMaps->SetPageValue(SessionID, Reference.PageNo, true, static_cast<Word>(free));
    return;
  }

  // A chain: as many pages as its size needs, each given back.
  const Int64 stored = ReadItemHeader(page->GetData()).StoredSize;
  // The same rounding up as when the chain was written, with at least the first page even if the
  // size is damaged. The bound also ends the walk should the links ever form a circle.
  const Int64 pages = std::max<Int64>(1, (DataItemHeaderSize + std::max<Int64>(stored, 0) + FPageDataSize - 1) / FPageDataSize);
  Integer pageNo = Reference.PageNo;
  for (Int64 k = 0; k < pages && pageNo != -1; ++k) {
    if (k > 0) page.Reset(FTableData->GetPage(SessionID, pageNo, stateType, State(), true, true));
    // The link must be read before the page is freed, when its content is no longer ours.
    const Integer next = NextPageOf(*page);
    page.Release();
    FPageMaps->ClearEntry(SessionID, pageNo, true);
    FTableData->FreePage(SessionID, pageNo, stateType, State());
    pageNo = next;
  }
}

// ---- buffers ---------------------------------------------------------------------------

void TZDRDiskRecordManager::BufferToDisk(Integer SessionID, const void* RecordBuffer, TPendingBLOBs& Pending) {
  TZDRFieldDefs& fields = Fields();
  const auto* buffer = static_cast<const Byte*>(RecordBuffer);
  // Null fields' bytes are written as zeros rather than whatever the work
  // buffer held before.
  std::memset(FDiskRecord, 0, static_cast<size_t>(FDiskRecordSize));
  const Integer count = fields.Count();
  std::memcpy(FDiskRecord, buffer, static_cast<size_t>(NullBitmapSize(count)));
  for (Integer i = 0; i < count; ++i) {
    const TZDRFieldDef& f = *fields.GetFieldDef(i);
    if (IsVarString(f) || IsBLOB(f) || IsRecordFieldNull(i, buffer)) continue;
    if (f.BufferSize != f.StorageSize || f.StorageOffset + f.StorageSize > FDiskRecordSize)
      throw EZDRException::CreateFmt(10517,
                                     "Error - invalid field data size. FieldName = %s, BaseFieldType = %d, "
                                     "AdvancedFieldType = %d, MemoryDataSize = %d, DiskDataSize = %d",
                                     f.Name, f.DataType, f.FieldType, f.BufferSize, f.StorageSize);
    std::memcpy(FDiskRecord + f.StorageOffset, buffer + f.BufferOffset, static_cast<size_t>(f.BufferSize));
  }
  if (!fields.HasVarData) return;
  for (Integer i = 0; i < count; ++i) {
    const TZDRFieldDef& f = *fields.GetFieldDef(i);
    if (!(IsVarString(f) || IsBLOB(f)) || IsRecordFieldNull(i, buffer)) continue;
    Byte* disk = FDiskRecord + f.StorageOffset;
    const Byte* slot = buffer + f.BufferOffset;
    if (IsVarString(f)) {
      const Integer terminator = f.DataType == dtWideString ? 2 : 1;
      const Integer len = DataTypeTextLength(slot, f.FieldType, f.BufferSize - terminator);
      const Integer size = len + terminator;
      // A string has no blocks, so its block count is -1, and the sizes include the terminator.
      // The one-byte text abc has length 3 and is stored as {-1, 4, 4}.
      TZDRDataItemHeader header{-1, size, size};
      TZDRRecordID reference;
      // The packed form replaces only StoredSize; UncompressedSize keeps the plain length, which
      // ReadStringField needs to check the result.
      if (f.BLOBCompressionAlgorithm != ZDRCompression::caNone) {
        std::vector<Byte> text(static_cast<size_t>(size), 0);
        std::memcpy(text.data(), slot, static_cast<size_t>(len));
        THeapBuffer packed;
        Integer packedSize = 0;
        if (!CompressBuffer(f.BLOBCompressionAlgorithm, f.BLOBCompressionMode, text.data(), packedSize, packed, size))
          throw EZDRException::CreateFmt(10530, "Error compressing field value. TableName = '%s', FieldName = '%s'",
                                         TableName(), f.Name);
        header.StoredSize = packedSize;
        reference = WriteItem(SessionID, header, packed.get(), TablePageMapStringItems);
      } else {
        // The text up to its first zero, then zeros for the terminator,
        // whatever the buffer holds behind the text.
        reference = WriteItem(SessionID, header, slot, TablePageMapStringItems, terminator);
      }
      WriteRecordID(reference, disk);
      continue;
    }
    // The value already is an item on disk, as it is for a BLOB that was read and not changed, so
    // the row just names that item again and nothing is written.
    if (ReadBLOBSlotMarker(slot) != BLOBSlotOwned) {
      WriteRecordID(ReadBLOBSlotReference(slot), disk);
      continue;
    }
    const Cardinal handle = ReadBLOBSlotHandle(slot);
    const auto* block = static_cast<const Byte*>(FindBLOBValueBlock(handle));
    // A handle without a block gives length 0 and so raises below, before the block's header is
    // read.
    const Int64 length = block != nullptr ? ZDRMemoryManager()->GetBlockSize(block) : 0;
    if (length < BLOBValueHeaderSize)
      throw EZDRException::CreateFmt(10548, "Error - invalid BLOB value. TableName = '%s', FieldName = '%s'",
                                     TableName(), f.Name);
    const TZDRBLOBValueHeader value = ReadBLOBValueHeader(block);
    // The memory block holds a value header followed by the stored bytes, so its size less that
    // header is what goes to disk. The bytes are stored as they are; BLOBs are not compressed
    // here.
    const TZDRDataItemHeader header{value.BlockCount, value.UncompressedSize, length - BLOBValueHeaderSize};
    const TZDRRecordID reference = WriteItem(SessionID, header, block + BLOBValueHeaderSize, TablePageMapBLOBItems);
    WriteRecordID(reference, disk);
    // The record buffer is the caller's; it takes the reference once the
    // row is written.
    Pending.Add(const_cast<Byte*>(slot), handle, reference);
  }
}

// Takes the string's reference from FDiskRecord, so that must hold the row being read. An
// uncompressed string is read straight into its field, with the field's size as the limit.
void TZDRDiskRecordManager::ReadStringField(Integer SessionID, const TZDRFieldDef& Field, void* RecordBuffer,
                                            TZDRTablePagePin* Held) {
  auto* buffer = static_cast<Byte*>(RecordBuffer);
  const TZDRRecordID reference = ReadRecordID(FDiskRecord + Field.StorageOffset);
  Byte* slot = buffer + Field.BufferOffset;
  TZDRDataItemHeader header;
  Integer size = 0;
  if (Field.BLOBCompressionAlgorithm == ZDRCompression::caNone) {
    void* dest = slot;
    ReadItem(SessionID, reference, size, dest, header, true, Field.BufferSize, Held);
    return;
  }
  void* packed = nullptr;
  // No buffer is passed, so ReadItem allocates one for the packed bytes and the capacity plays no
  // part. The block is freed here before the result is judged.
  ReadItem(SessionID, reference, size, packed, header, true, -1, Held);
  // The size from the header is held to the field's size, so the decompressor is never asked for
  // more than fits. A header that claims more, or a result of another length, fails the test
  // below.
  Integer plain = static_cast<Integer>(std::clamp<Int64>(header.UncompressedSize, 0, Field.BufferSize));
  THeapBuffer out;
  const bool unpacked = header.UncompressedSize >= 0 && header.UncompressedSize <= Field.BufferSize &&
                        DecompressBuffer(Field.BLOBCompressionAlgorithm, packed, size, plain, out) &&
                        plain == header.UncompressedSize;
  if (packed != nullptr) ZDRMemoryManager()->FreeMem(packed);
  if (!unpacked)
    throw EZDRException::CreateFmt(
        10533, "Error decompressing field value. TableName = '%s', FieldName = '%s', PageNo = %d, ItemNo = %d",
        TableName(), Field.Name, reference.PageNo, reference.PageItemNo);
  std::memcpy(slot, out.get(), static_cast<size_t>(plain));
}

namespace {

// A text left unread: an empty text rather than the last row's, should a
// reader ever look at it without reading the row again.
inline void ClearUnreadText(Byte* Slot, Byte DataType, Integer BufferSize) noexcept {
  if (BufferSize <= 0) return;
  Slot[0] = 0;
  if (DataType == dtWideString && BufferSize > 1) Slot[1] = 0;
}

// The BLOB itself is not read: the slot gets the reference and is marked as shared. If the row is
// later written back unchanged, BufferToDisk stores that same reference again.
inline void WriteSharedBLOBSlot(Byte* Slot, const Byte* Stored) noexcept {
  WriteBLOBSlotReference(Slot, ReadRecordID(Stored));
  WriteBLOBSlotMarker(Slot, BLOBSlotShared);
}

}  // namespace

// Copies the fixed fields and BLOB references and returns whether strings remain to be read. Row
// may be FDiskRecord or bytes inside a pinned page. No offsets are checked here, so PlanCoversRows
// must have agreed first. ReadFields, when given, has one byte per field, and a zero there leaves
// that string out.
bool TZDRDiskRecordManager::PlannedRowToBuffer(const TZDRRowReadPlan& Plan, TZDRStoredFields Stored, const Byte* Row,
                                               Byte* Buffer, const Byte* ReadFields) const noexcept {
  // The row's null bitmap (at most 8 bytes here) copied and read as one
  // number: bit n is field n, as the bitmap numbers them.
  const Byte* row = Row;
  const Integer nullBytes = NullBitmapSize(Plan.FieldCount);
  std::uint64_t nulls = 0;
  for (Integer b = 0; b < nullBytes; ++b) {
    Buffer[b] = row[b];
    // A first bitmap byte of 5 gives bits 0 and 2, so fields 0 and 2 are null. The number has room
    // for 64 fields.
    nulls |= std::uint64_t(row[b]) << (8 * b);
  }
  bool strings = false;
  for (const TZDRRowReadStep& step : Plan.Steps) {
    Byte* slot = Buffer + step.BufferOffset;
    // One test covers the whole step: a run of fixed fields is copied in one go only if none of
    // them is null.
    if ((nulls & step.NullMask) == 0) {
      switch (step.Kind) {
        case TZDRStoredField::Fixed:
          CopyStoredBytes(slot, row + step.StorageOffset, step.BufferSize);
          break;
        case TZDRStoredField::VarString:
          if (ReadFields == nullptr || ReadFields[step.Field] != 0)
            strings = true;
          else
            ClearUnreadText(slot, step.DataType, step.BufferSize);
          break;
        case TZDRStoredField::BLOB:
          WriteSharedBLOBSlot(slot, row + step.StorageOffset);
          break;
      }
      continue;
    }
    // The step's only field is null, so nothing is to be copied.
    if (step.Fields == 1) continue;
    // A run with a null field: each value that is there on its own (a null
    // value's bytes stay as they were). Fixed fields of a run lie one after
    // another with equal sizes in the buffer and the row.
    for (Integer k = 0; k < step.Fields; ++k) {
      const Integer i = step.Field + k;
      if ((nulls >> i) & 1) continue;
      const TZDRStoredField& f = Stored[static_cast<size_t>(i)];
      CopyStoredBytes(Buffer + f.BufferOffset, row + f.StorageOffset, f.StorageSize);
    }
  }
  return strings;
}

// Does the work of PlannedRowToBuffer when no usable plan exists, with FDiskRecord as the source
// and the sizes checked as it goes. It walks the fields in order and may step over several at
// once.
bool TZDRDiskRecordManager::StoredRowToBuffer(TZDRStoredFields Stored, Byte* Buffer, const Byte* ReadFields) {
  const Integer count = static_cast<Integer>(Stored.size());
  std::memcpy(Buffer, FDiskRecord, static_cast<size_t>(NullBitmapSize(count)));
  bool strings = false;
  for (Integer i = 0; i < count;) {
    if (IsRecordFieldNull(i, Buffer)) {
      ++i;
      continue;
    }
    const TZDRStoredField& f = Stored[static_cast<size_t>(i)];
    Byte* slot = Buffer + f.BufferOffset;
    if (f.Kind == TZDRStoredField::VarString) {
      if (ReadFields == nullptr || ReadFields[i] != 0)
        strings = true;
      else
        ClearUnreadText(slot, f.DataType, f.BufferSize);
      ++i;
      continue;
    }
    if (f.Kind == TZDRStoredField::BLOB) {
      WriteSharedBLOBSlot(slot, FDiskRecord + f.StorageOffset);
      ++i;
      continue;
    }
    // A run of fields lying alike in the row and the buffer is copied in one
    // go while none of them is null (a null value's bytes stay as they were)
    // and the run lies inside the row; else field by field, each checked.
    Integer run = f.RunFields;
    Integer bytes = f.RunBytes;
    // Tests the other fields of the run; the first is known not to be null. Three 4-byte fields
    // without nulls go as one copy of 12 bytes, and a null in the third makes the first go alone,
    // after which the loop looks at the second.
    for (Integer k = 1; k < run; ++k)
      if (IsRecordFieldNull(i + k, Buffer)) {
        run = 1;
        break;
      }
    if (run == 1 || f.StorageOffset + bytes > FDiskRecordSize) {
      run = 1;
      bytes = f.StorageSize;
      // A single field must have the same size in both places and end inside the row, or the copy
      // would spoil its neighbours or read past the row.
      if (f.BufferSize != f.StorageSize || f.StorageOffset + f.StorageSize > FDiskRecordSize) {
        const TZDRFieldDef& def = *Fields().GetFieldDef(i);
        throw EZDRException::CreateFmt(10520,
                                       "Error - invalid field data size. FieldName = %s, BaseFieldType = %d, "
                                       "AdvancedFieldType = %d, MemoryDataSize = %d, DiskDataSize = %d",
                                       def.Name, def.DataType, def.FieldType, def.BufferSize, def.StorageSize);
      }
    }
    CopyStoredBytes(slot, FDiskRecord + f.StorageOffset, bytes);
    i += run;
  }
  return strings;
}

// The plan is used only if it was made for the present number of fields and its fixed part ends
// inside the row. This is the one bounds check for the planned copy, so it must come before each
// use.
bool TZDRDiskRecordManager::PlanCoversRows(TZDRFieldDefs& Fields) const {
  const TZDRRowReadPlan& plan = Fields.RowReadPlan();
  const Integer count = Fields.Count();
  return static_cast<Integer>(Fields.StoredLayout().size()) == count && plan.Usable && plan.FieldCount == count &&
         plan.FixedEnd <= FDiskRecordSize;
}

void TZDRDiskRecordManager::DiskToBuffer(Integer SessionID, void* RecordBuffer, const Byte* ReadFields) {
  TZDRFieldDefs& fields = Fields();
  auto* buffer = static_cast<Byte*>(RecordBuffer);
  const Integer count = fields.Count();
  // Where the fields lie, kept with the definitions since they were last
  // prepared, with the plan of the read made with it; definitions without
  // it yet have it made here.
  TZDRStoredFields stored = fields.StoredLayout();
  std::vector<TZDRStoredField> made;
  bool strings = false;
  if (PlanCoversRows(fields)) {
    strings = PlannedRowToBuffer(fields.RowReadPlan(), stored, FDiskRecord, buffer, ReadFields);
  } else {
    if (static_cast<Integer>(stored.size()) != count) {
      made.reserve(static_cast<size_t>(count));
      for (Integer i = 0; i < count; ++i) {
        const TZDRFieldDef& f = *fields.GetFieldDef(i);
        made.push_back({f.DataType, f.BufferOffset, f.BufferSize, f.StorageOffset, f.StorageSize});
      }
      PlanStoredFields(made);
      stored = made;
    }
    strings = StoredRowToBuffer(stored, buffer, ReadFields);
  }
  // The string items come after the row's own bytes, and only when a string
  // is to be read.
  if (strings) ReadRowStrings(SessionID, stored, buffer, ReadFields);
}

// Reads the strings left over by the field copy, through one pin so that neighbours on the same
// item page cost one look-up. FDiskRecord must hold the row, and Buffer must already have its null
// bits.
void TZDRDiskRecordManager::ReadRowStrings(Integer SessionID, TZDRStoredFields Stored, Byte* Buffer,
                                           const Byte* ReadFields) {
  TZDRFieldDefs& fields = Fields();
  const Integer count = fields.Count();
  TZDRTablePagePin held(*FTableData, nullptr);
  for (Integer i = 0; i < count; ++i) {
    const TZDRStoredField& s = Stored[static_cast<size_t>(i)];
    if (s.Kind != TZDRStoredField::VarString || IsRecordFieldNull(i, Buffer) ||
        (ReadFields != nullptr && ReadFields[i] == 0))
      continue;
    try {
      ReadStringField(SessionID, *fields.GetFieldDef(i), Buffer, &held);
    } catch (const EZDRException&) {
      // When repairing, a string that cannot be read becomes null so that the rest of the row is
      // saved; otherwise the whole read fails.
      if (!RepairMode) throw;
      SetRecordFieldNull(i, true, Buffer);
    }
  }
}

// Frees the items named by the old row, which must be in FDiskRecord. Strings are always freed,
// because an update writes them anew. NewBuffer is null when the row is deleted, and then its
// BLOBs go too.
void TZDRDiskRecordManager::DeleteRowItems(Integer SessionID, const void* NewBuffer) {
  TZDRFieldDefs& fields = Fields();
  const auto* newBuffer = static_cast<const Byte*>(NewBuffer);
  for (Integer i = 0; i < fields.Count(); ++i) {
    const TZDRFieldDef& f = *fields.GetFieldDef(i);
    if (!(IsVarString(f) || IsBLOB(f)) || IsRecordFieldNull(i, FDiskRecord)) continue;
    const TZDRRecordID reference = ReadRecordID(FDiskRecord + f.StorageOffset);
    if (IsBLOB(f) && newBuffer != nullptr && !IsRecordFieldNull(i, newBuffer)) {
      // A value the new row still holds keeps its item; one replaced, set
      // to null or naming another item is given back.
      const Byte* slot = newBuffer + f.BufferOffset;
      // An owned slot holds a new value, so its first bytes are no reference and must not be
      // compared; the marker is therefore tested first.
      if (ReadBLOBSlotMarker(slot) != BLOBSlotOwned && ReadBLOBSlotReference(slot) == reference) continue;
    }
    DeleteItem(SessionID, reference, IsBLOB(f) ? TablePageMapBLOBItems : TablePageMapStringItems, f.Name);
  }
}

// Returns where the row lies in the page, after checking that the slot exists and is in use. The
// slot number is tested before its free bit is read, since a number past the end would read the
// bit from row data.
Byte* TZDRDiskRecordManager::RowInPage(TZDRPage& Page, const TZDRRecordID& RecordID, bool Write) {
  // A write goes over a stored row only; a read of a free slot is a record
  // that is gone.
  Byte* data = Page.GetData();
  if (RecordID.PageItemNo >= FRecordsPerPage || SlotFree(data, RecordID.PageItemNo)) {
    if (Write)
      throw EZDRException::CreateFmt(10550, "Error - record not found. TableName = '%s', PageNo = %d, PageItemNo = %d",
                                     TableName(), RecordID.PageNo, RecordID.PageItemNo);
    throw EZDRException::CreateFmt(
        10525, "Error loading record - record is deleted. TableName = '%s', PageNo = %d, PageItemNo = %d",
        TableName(), RecordID.PageNo, RecordID.PageItemNo);
  }
  const Integer offset = SlotOffset(RecordID.PageItemNo);
  if (offset + FDiskRecordSize > FPageDataSize)
    throw EZDRException::CreateFmt(
        Write ? 10547 : 10526,
        "Error loading record from disk. TableName = '%s', Offset = %d, Size = %d, PageNo = %d, NextPageNo = %d",
        TableName(), offset, FDiskRecordSize, RecordID.PageNo, -1);
  return data + offset;
}

// Copies a whole stored row between Row and its page or chain, in the direction Write gives. Row
// must have room for FDiskRecordSize bytes. The row's size never changes, so a large row is
// written over its existing chain without adding or freeing pages.
void TZDRDiskRecordManager::TransferRow(Integer SessionID, const TZDRRecordID& RecordID, Byte* Row, bool Write,
                                        TZDRTablePagePin* Held) {
  if (!FLargeRecords) {
    TZDRTablePagePin own(*FTableData, nullptr);
    // The held page was taken for reading with the same kind and state.
    TZDRTablePagePin& page = Held != nullptr && !Write ? *Held : own;
    if (page.Get() == nullptr || page->PageNo != RecordID.PageNo)
      page.Reset(FTableData->GetPage(SessionID, RecordID.PageNo, TableRowPageStateType, State(), true, Write));
    Byte* stored = RowInPage(*page, RecordID, Write);
    if (Write)
      std::memcpy(stored, Row, static_cast<size_t>(FDiskRecordSize));
    else
      std::memcpy(Row, stored, static_cast<size_t>(FDiskRecordSize));
    return;
  }
  Integer pageNo = RecordID.PageNo;
  Integer offset = 0;
  while (offset < FDiskRecordSize) {
    TZDRTablePagePin page(*FTableData, FTableData->GetPage(SessionID, pageNo, TableRowPageStateType, State(), true, Write));
    const Integer piece = std::min<Integer>(FPageDataSize, FDiskRecordSize - offset);
    if (Write)
      std::memcpy(page->GetData(), Row + offset, static_cast<size_t>(piece));
    else
      std::memcpy(Row + offset, page->GetData(), static_cast<size_t>(piece));
    offset += piece;
    const Integer next = NextPageOf(*page);
    // Only a chain that ends while bytes are still missing is an error; the last page of a whole
    // row ends with -1 too. A row of 10000 bytes on pages of 4000 takes pieces of 4000, 4000 and
    // 2000.
    if (offset < FDiskRecordSize && next == -1)
      throw EZDRException::CreateFmt(
          Write ? 10547 : 10524,
          "Error loading record from disk. TableName = '%s', Offset = %d, Size = %d, PageNo = %d, NextPageNo = %d",
          TableName(), offset, FPageDataSize, pageNo, next);
    pageNo = next;
  }
}

// ---- insert, update, delete ---------------------------------------------------------------

bool TZDRDiskRecordManager::InsertRecord(const void* RecordBuffer, TZDRRecordID& RecordID, Integer SessionID) {
  TPendingBLOBs pending;
  BufferToDisk(SessionID, RecordBuffer, pending);
  const Integer tableID = FTableData->GetTableID();
  if (FLargeRecords) {
    const Integer first = WriteNewChain(SessionID, nullptr, 0, FDiskRecord, FDiskRecordSize, TablePageMapRows,
                                        TablePageMapRowContinuation, PageTypeIDTableRows, 11879);
    RecordID = TZDRRecordID{first, 0};
    pending.Apply();
    return true;
  }

  Word count = 0;
  // For row pages the count received is the number of rows on the page, or TablePageMapNoPage for
  // a page that is new.
  TZDRTablePagePin page(*FTableData, FPageMaps->FindPageWithSpace(SessionID, TablePageMapRows, count, FRecordsPerPage));
  if (!page->Modified) throw EZDRException::CreateFmt(11880, "Error - page is not updated, pageNo = %d", page->PageNo);
  Byte* data = page->GetData();
  const bool fresh = count == TablePageMapNoPage;
  // Set bits mean free slots, so a new page starts with them all set; its old bytes would
  // otherwise pass for rows.
  if (fresh) std::memset(data, 0xFF, static_cast<size_t>(FreeBitsSize()));
  SetPageHeader(*page, -1, tableID, PageTypeIDTableRows);
  Integer slot = -1;
  for (Integer s = 0; s < FRecordsPerPage; ++s)
    if (SlotFree(data, s)) {
      slot = s;
      break;
    }
  if (slot < 0)
    throw EZDRException::CreateFmt(10527, "Error adding record to page. TableName = '%s', PageNo = %d", TableName(),
                                   page->PageNo);
  // A free bit was found, so the count must be below the limit. If it is not, the page map and the
  // page's own bits disagree, and the row is not written.
  if (!fresh && count >= FRecordsPerPage)
    throw EZDRException::CreateFmt(
        10529, "Error - invalid page record count. TableName = '%s', PageRecordCount = %d, RecordsPerPage = %d",
        TableName(), count, FRecordsPerPage);
  const Word newCount = fresh ? 1 : static_cast<Word>(count + 1);
  const Integer offset = SlotOffset(slot);
  if (offset + FDiskRecordSize > FPageDataSize)
    throw EZDRException::CreateFmt(
        10528, "Error loading record from disk. TableName = '%s', Offset = %d, Size = %d, PageNo = %d, NextPageNo = %d",
        TableName(), offset, FDiskRecordSize, page->PageNo, -1);
  SetSlotFree(data, slot, false);
  std::memcpy(data + offset, FDiskRecord, static_cast<size_t>(FDiskRecordSize));
  const Integer pageNo = page->PageNo;
  page.Release();
  FPageMaps->SetPageValue(SessionID, pageNo, false, newCount);
  RecordID = TZDRRecordID{pageNo, static_cast<Word>(slot)};
  pending.Apply();
  return true;
}

// The order matters because both halves use FDiskRecord: the old row is loaded and its items
// freed, and only then does BufferToDisk overwrite it with the new one. The record keeps its
// place, so its id stays valid.
bool TZDRDiskRecordManager::UpdateRecord(const void* RecordBuffer, const TZDRRecordID& RecordID, Integer SessionID) {
  if (!RecordExists(RecordID, SessionID))
    throw EZDRException::CreateFmt(10550, "Error - record not found. TableName = '%s', PageNo = %d, PageItemNo = %d",
                                   TableName(), RecordID.PageNo, RecordID.PageItemNo);
  // Without strings or BLOBs the old row names no items, so there is no need to read it.
  if (HasVariableSizeData()) {
    TransferRow(SessionID, RecordID, FDiskRecord, false);
    DeleteRowItems(SessionID, RecordBuffer);
  }
  TPendingBLOBs pending;
  BufferToDisk(SessionID, RecordBuffer, pending);
  TransferRow(SessionID, RecordID, FDiskRecord, true);
  pending.Apply();
  return true;
}

// Frees the row's chain page by page. The count on the first page is checked before anything is
// freed, so a page that does not start a large row is left alone.
void TZDRDiskRecordManager::DeleteLargeRow(Integer SessionID, const TZDRRecordID& RecordID) {
  const Word value = FPageMaps->GetPageValue(SessionID, RecordID.PageNo);
  if (value != 1)
    throw EZDRException::CreateFmt(
        10541, "Error - invalid page record count. TableName = '%s', PageRecordCount = %d, RecordsPerPage = %d",
        TableName(), value, FRecordsPerPage);
  Integer pageNo = RecordID.PageNo;
  Integer walked = 0;
  bool first = true;
  while (pageNo != -1) {
    // Limits the walk to the pages a row can have. With rows of 10000 bytes on pages of 4000,
    // walked is 4000, 8000 and 12000, so a fourth page raises an error; this also stops a circle
    // of links.
    if (walked >= FDiskRecordSize)
      throw EZDRException::CreateFmt(
          10542,
          "Error reading row data - invalid DataSize. DataSize = %d, CompressedSize = %d, TableName = '%s', PageNo = %d",
          RecordID.PageNo, pageNo, TableName(), RecordID.PageNo);
    Integer next;
    try {
      // The pin lives only in this block, so the page is no longer held when it is freed below.
      TZDRTablePagePin page(*FTableData, FTableData->GetPage(SessionID, pageNo, TableRowPageStateType, State(), true, false));
      next = NextPageOf(*page);
    } catch (const EZDRException&) {
      throw EZDRException::CreateFmt(10543,
                                     "Error deleting record - cannot remove page. TableName = '%s', RecordID.PageNo = "
                                     "%d, PageNo = %d, DataSize = %d, DiskRecordBufferSize = %d",
                                     TableName(), RecordID.PageNo, pageNo, walked, FDiskRecordSize);
    }
    walked += FPageDataSize;
    // The last argument tells the first page from the rest, matching how WriteNewChain set the
    // entries.
    FPageMaps->ClearEntry(SessionID, pageNo, !first);
    FTableData->FreePage(SessionID, pageNo, TableRowPageStateType, State());
    first = false;
    pageNo = next;
  }
}

// The items are freed before the row, because after that nothing would name them any more. Only
// the slot's bit and the page's count change for a small row; its bytes stay until the slot is
// used again.
bool TZDRDiskRecordManager::DeleteRecord(const TZDRRecordID& RecordID, Integer SessionID) {
  if (!RecordExists(RecordID, SessionID))
    throw EZDRException::CreateFmt(10550, "Error - record not found. TableName = '%s', PageNo = %d, PageItemNo = %d",
                                   TableName(), RecordID.PageNo, RecordID.PageItemNo);
  if (HasVariableSizeData()) {
    TransferRow(SessionID, RecordID, FDiskRecord, false);
    DeleteRowItems(SessionID, nullptr);
  }
  if (FLargeRecords) {
    DeleteLargeRow(SessionID, RecordID);
    return true;
  }
  const Word count = FPageMaps->GetPageValue(SessionID, RecordID.PageNo);
  if (count == 0 || count == TablePageMapNoPage)
    throw EZDRException::CreateFmt(
        count == 0 ? 10539 : 10540,
        "Error - invalid page record count. TableName = '%s', PageRecordCount = %d, RecordsPerPage = %d", TableName(),
        count, FRecordsPerPage);
  // The last row takes its page with it, so there is no need to mark the slot.
  if (count == 1) {
    FPageMaps->ClearEntry(SessionID, RecordID.PageNo, false);
    FTableData->FreePage(SessionID, RecordID.PageNo, TableRowPageStateType, State());
    return true;
  }
  {
    TZDRTablePagePin page(*FTableData,
                     FTableData->GetPage(SessionID, RecordID.PageNo, TableRowPageStateType, State(), true, true));
    SetSlotFree(page->GetData(), RecordID.PageItemNo, true);
  }
  FPageMaps->SetPageValue(SessionID, RecordID.PageNo, false, static_cast<Word>(count - 1));
  return true;
}

// ---- reading ---------------------------------------------------------------------------------

bool TZDRDiskRecordManager::IsRowPage(Integer SessionID, Integer PageNo) {
  const Integer e = FPageMaps->EntriesPerMapPage();
  // A page beyond the last map page has no entry to ask for. With 1000 entries per map page and 2
  // map pages, numbers up to 1999 are covered.
  if (PageNo < 0 || PageNo / e >= FPageMaps->MapPageCount()) return false;
  Word value = 0;
  Byte state = 0;
  FPageMaps->GetPageEntry(SessionID, PageNo, value, state);
  return state == TablePageMapRows && value != 0 && value != TablePageMapNoPage;
}

bool TZDRDiskRecordManager::RecordExists(const TZDRRecordID& RecordID, Integer SessionID) {
  return RowExists(RecordID, SessionID, nullptr);
}

// Collects the counts that must stand still for a noted row page to remain believable. It returns
// false for a table without indexes, since the row change count comes from the index manager;
// RowExists then asks the page maps each time.
bool TZDRDiskRecordManager::TakeRowPageStamp(Integer SessionID, TRowPageStamp& Stamp) {
  const TZDRBaseIndexManager* indexes = FTableData->IndexManager.get();
  const TZDRIndexDefs* defs = FTableData->GetIndexDefs();
  TZDRPageManager* pages = FTableData->GetPageManager();
  if (indexes == nullptr || defs == nullptr || defs->Count() == 0 || pages == nullptr) return false;
  // The counts first, then the table's stamp: a change that comes between
  // leaves a stamp that is already old.
  Stamp.SessionID = SessionID;
  Stamp.RowChanges = indexes->RowChangeCount();
  Stamp.StorageUndos = pages->StorageUndoCount();
  TZDRTableChangeStamp table;
  FTableData->GetChangeStamp(table);
  Stamp.TableChanges = table.ChangeCount;
  return true;
}

// The table has one place per remainder, so two pages with the same remainder push each other out,
// which costs no more than another look-up. PageNo must not be negative; RowExists sees to that,
// and it also means that the filler -1 never matches.
bool TZDRDiskRecordManager::IsNotedRowPage(const TRowPageStamp& Stamp, Integer PageNo) {
  std::lock_guard<TZDRShortLock> guard(FNotedRowPagesLock);
  return FNotedRowPagesStamp == Stamp && FNotedRowPages[PageNo % NotedRowPageCount] == PageNo;
}

void TZDRDiskRecordManager::NoteRowPage(const TRowPageStamp& Stamp, Integer PageNo) {
  std::lock_guard<TZDRShortLock> guard(FNotedRowPagesLock);
  // Pages noted under another stamp may have been freed since, so they are dropped together before
  // the new stamp is taken.
  if (!(FNotedRowPagesStamp == Stamp)) {
    std::fill(std::begin(FNotedRowPages), std::end(FNotedRowPages), -1);
    FNotedRowPagesStamp = Stamp;
  }
  FNotedRowPages[PageNo % NotedRowPageCount] = PageNo;
}

void TZDRDiskRecordManager::ForgetRowPages() noexcept {
  std::lock_guard<TZDRShortLock> guard(FNotedRowPagesLock);
  std::fill(std::begin(FNotedRowPages), std::end(FNotedRowPages), -1);
  FNotedRowPagesStamp = TRowPageStamp();
}

// The notes only spare the question whether the page holds rows; the slot's own bit is read every
// time. When a pin is passed in, the row's page stays in it for the read that follows. Given
// replaces the counts that would otherwise be collected here.
bool TZDRDiskRecordManager::RowExists(const TZDRRecordID& RecordID, Integer SessionID, TZDRTablePagePin* Held,
                                      const TZDRRowsStamp* Given) {
  if (RecordID.PageNo < 0) return false;
  TRowPageStamp stamp;
  bool stamped = Given != nullptr;
  if (stamped)
    stamp = TRowPageStamp{SessionID, Given->TableChanges, Given->StorageUndos, Given->RowChanges};
  else
    stamped = TakeRowPageStamp(SessionID, stamp);
  if (!stamped || !IsNotedRowPage(stamp, RecordID.PageNo)) {
    // An empty table needs no page entry read. A page that fails here is not noted, so only
    // positive answers are remembered.
    if (GetRecordCount() == 0 || !IsRowPage(SessionID, RecordID.PageNo)) return false;
    if (stamped) NoteRowPage(stamp, RecordID.PageNo);
  }
  // A large row has no free bits; its first page is known by a count of 1. No page is pinned on
  // this path, so the later read fetches the chain itself.
  if (FLargeRecords) return RecordID.PageItemNo == 0 && FPageMaps->GetPageValue(SessionID, RecordID.PageNo) == 1;
  if (RecordID.PageItemNo >= FRecordsPerPage) return false;
  TZDRTablePagePin own(*FTableData, nullptr);
  TZDRTablePagePin& page = Held != nullptr ? *Held : own;
  page.Reset(FTableData->GetPage(SessionID, RecordID.PageNo, TableRowPageStateType, State(), true, false));
  return !SlotFree(page->GetData(), RecordID.PageItemNo);
}

// Returns the first used slot from From onwards in the direction of Step, or -1. When a pin is
// passed in, the page stays in it, so the caller can read the row without another look-up.
Integer TZDRDiskRecordManager::FindUsedSlot(Integer SessionID, Integer PageNo, Integer From, Integer Step,
                                            TZDRTablePagePin* Held) {
  // A large row is alone on its page as slot 0. It is met when starting there, or when coming
  // backwards from a higher number.
  if (FLargeRecords) return From == 0 || (Step < 0 && From > 0) ? 0 : -1;
  TZDRTablePagePin own(*FTableData, nullptr);
  TZDRTablePagePin& page = Held != nullptr ? *Held : own;
  page.Reset(FTableData->GetPage(SessionID, PageNo, TableRowPageStateType, State(), true, false));
  const Byte* bits = page->GetData();
  // A start past the last slot is pulled back to it, and a negative one ends the loop at once.
  for (Integer s = std::min(From, FRecordsPerPage - 1); s >= 0 && s < FRecordsPerPage; s += Step)
    if (!SlotFree(bits, s)) return s;
  return -1;
}

// Picks the shortest way to the buffer. If the row's page is still pinned, the fields come from it
// directly; otherwise the row is copied out first. A table without strings or BLOBs has its stored
// bytes copied as they are, so the buffer must have room for FDiskRecordSize bytes.
void TZDRDiskRecordManager::ReadInto(Integer SessionID, const TZDRRecordID& RecordID, void* RecordBuffer,
                                     const Byte* ReadFields, TZDRTablePagePin* Held) {
  auto* buffer = static_cast<Byte*>(RecordBuffer);
  if (!FLargeRecords && Held != nullptr && Held->Get() != nullptr && (*Held)->PageNo == RecordID.PageNo) {
    // The row page the step found the row on is held: the fields come
    // straight from its bytes, with no copy of the row in between unless a
    // string item is to be read after it.
    const Byte* row = RowInPage(*Held->Get(), RecordID, false);
    if (!HasVariableSizeData()) {
      std::memcpy(buffer, row, static_cast<size_t>(FDiskRecordSize));
      return;
    }
    TZDRFieldDefs& fields = Fields();
    if (PlanCoversRows(fields)) {
      const TZDRStoredFields stored = fields.StoredLayout();
      if (!PlannedRowToBuffer(fields.RowReadPlan(), stored, row, buffer, ReadFields)) return;
      // The items' references are read from the row's copy; the row page is
      // not needed for the items.
      std::memcpy(FDiskRecord, row, static_cast<size_t>(FDiskRecordSize));
      Held->Release();
      ReadRowStrings(SessionID, stored, buffer, ReadFields);
      return;
    }
  }
  if (HasVariableSizeData()) {
    TransferRow(SessionID, RecordID, FDiskRecord, false, Held);
    // The row page is not needed for the row's items.
    if (Held != nullptr) Held->Release();
    DiskToBuffer(SessionID, RecordBuffer, ReadFields);
  } else {
    TransferRow(SessionID, RecordID, static_cast<Byte*>(RecordBuffer), false, Held);
  }
}

// Moves to the record asked for and reads it. Status is 0 when it was read, 1 when there is none
// before, 2 when there is none after, and 3 when the place cannot be read or the request makes no
// sense there. RecordID changes only at status 0, so a failed step leaves the position as it was.
void TZDRDiskRecordManager::GetRecord(TZDRNavigationInfo& Info) {
  const Integer session = Info.SessionID;
  TZDRRecordID id = Info.RecordID;
  Byte status = 0;
  // The row page the step found the row on, read again for the row: one
  // look-up of the page for both, within this one call.
  TZDRTablePagePin rowPage(*FTableData, nullptr);
  // The first used slot of a page from a start in a direction; Status 3 for
  // a page that cannot be read or holds no row.
  auto slotIn = [&](Integer PageNo, Integer From, Integer Step) {
    Integer slot = -1;
    try {
      slot = FindUsedSlot(session, PageNo, From, Step, &rowPage);
    } catch (const EZDRException&) {
      slot = -1;
    }
    if (slot < 0) return false;
    id = TZDRRecordID{PageNo, static_cast<Word>(slot)};
    return true;
  };
  if (Info.Bof) {
    // Before the first record only a step forward can succeed; a step back reports the start
    // again.
    if (Info.Mode == grmNext) {
      const Integer first = FPageMaps->FirstRowPage(session);
      if (first < 0)
        status = 2;
      else if (!slotIn(first, 0, 1))
        status = 3;
    } else {
      status = Info.Mode == grmPrior ? 1 : 3;
    }
    if (status == 0) Info.Bof = false;
  } else if (Info.Eof) {
    if (Info.Mode == grmPrior) {
      const Integer last = FPageMaps->LastRowPage(session);
      if (last < 0)
        status = 1;
      else if (!slotIn(last, FRecordsPerPage - 1, -1))
        status = 3;
    } else {
      status = Info.Mode == grmNext ? 2 : 3;
    }
    if (status == 0) Info.Eof = false;
  } else if (Info.Mode == grmCurrent) {
    if (!RowExists(id, session, &rowPage)) status = 3;
  } else {
    const bool forward = Info.Mode == grmNext;
    // The item number is unsigned but is widened before the subtraction, so stepping back from
    // slot 0 gives -1 and the search moves on to the page before.
    const Integer from = forward ? id.PageItemNo + 1 : id.PageItemNo - 1;
    bool found = false;
    // The current page still is a row page: the rest of its slots first.
    if (!FLargeRecords && from >= 0 && from < FRecordsPerPage && IsRowPage(session, id.PageNo)) {
      try {
        found = slotIn(id.PageNo, from, forward ? 1 : -1);
      } catch (const EZDRException&) {
        found = false;
      }
    }
    if (!found) {
      const Integer page =
          forward ? FPageMaps->NextRowPage(session, id.PageNo) : FPageMaps->PriorRowPage(session, id.PageNo);
      if (page < 0)
        status = forward ? 2 : 1;
      else if (!slotIn(page, forward ? 0 : FRecordsPerPage - 1, forward ? 1 : -1))
        status = 3;
    }
  }
  Info.Status = status;
  if (status != 0) return;
  Info.RecordID = id;
  ReadInto(session, id, Info.RecordBuffer, Info.ReadFields, &rowPage);
}

// Saves collecting the counts for each record when the caller already has them, which helps when
// many records are fetched by id. The stamp is used only for a plain read of the current record;
// steps and reads at either end go to GetRecord and ignore it.
void TZDRDiskRecordManager::GetRecordUnderStamp(TZDRNavigationInfo& Info, const TZDRRowsStamp& Stamp) {
  if (Info.Mode != grmCurrent || Info.Bof || Info.Eof) {
    GetRecord(Info);
    return;
  }
  // The existence check and the read share one pin of the row page.
  TZDRTablePagePin rowPage(*FTableData, nullptr);
  if (!RowExists(Info.RecordID, Info.SessionID, &rowPage, &Stamp)) {
    Info.Status = 3;
    return;
  }
  Info.Status = 0;
  ReadInto(Info.SessionID, Info.RecordID, Info.RecordBuffer, Info.ReadFields, &rowPage);
}

// ---- record numbers ----------------------------------------------------------------------------

Int64 TZDRDiskRecordManager::GetRecNo(const TZDRRecordID& RecordID, Integer SessionID) {
  return FPageMaps->CountRowsBefore(SessionID, RecordID.PageNo) + 1;
}

// Counts the rows on earlier pages and then the used slots up to and including the record's own.
// With 100 rows before and slots 0, 2 and 3 in use, item 2 is number 102. A negative count from
// the maps is passed on as it is.
Int64 TZDRDiskRecordManager::GetRecNoInPhysicalOrder(const TZDRRecordID& RecordID, Integer SessionID) {
  const Int64 before = FPageMaps->CountRowsBefore(SessionID, RecordID.PageNo);
  if (before < 0) return before;
  if (FLargeRecords) return before + 1;
  TZDRTablePagePin page(*FTableData,
                   FTableData->GetPage(SessionID, RecordID.PageNo, TableRowPageStateType, State(), true, false));
  Int64 used = 0;
  const Integer last = std::min<Integer>(RecordID.PageItemNo, FRecordsPerPage - 1);
  for (Integer s = 0; s <= last; ++s)
    if (!SlotFree(page->GetData(), s)) ++used;
  return before + used;
}

// Finds the record with the given number in physical order, counting from 1, and leaves PageNo
// negative if there is none.
void TZDRDiskRecordManager::GetRecordIDByRecNo(Integer SessionID, TZDRRecordID& RecordID, Int64 RecNo) {
  FPageMaps->FindPageByRowIndex(SessionID, RecordID, RecNo - 1);
  if (RecordID.PageNo < 0 || FLargeRecords) {
    if (FLargeRecords) RecordID.PageItemNo = 0;
    return;
  }
  // The maps can tell only which of the page's rows is meant, not its slot, and return that in
  // PageItemNo. It is replaced by a real slot below: with slots 0, 2 and 5 in use, 2 becomes slot
  // 5.
  const Integer ordinal = RecordID.PageItemNo;
  TZDRTablePagePin page(*FTableData,
                   FTableData->GetPage(SessionID, RecordID.PageNo, TableRowPageStateType, State(), true, false));
  Integer seen = 0;
  for (Integer s = 0; s < FRecordsPerPage; ++s) {
    if (SlotFree(page->GetData(), s)) continue;
    if (seen++ == ordinal) {
      RecordID.PageItemNo = static_cast<Word>(s);
      return;
    }
  }
  // The page has fewer used slots than the maps' count led to expect, so the result is no record
  // rather than a wrong one.
  RecordID.PageNo = -1;
}
