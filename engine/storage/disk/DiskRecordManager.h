// The record store of a disk table: rows in pages of the database file.
//
// A row is kept as a fixed-size disk record: the null bitmap, then every
// field at its storage offset. Fixed-size values are stored as the record
// buffer holds them; variable-length strings and BLOB values live outside
// the row as data items, the row holding a 6-byte item reference (PageNo
// Int32, ItemNo UInt16) in their place. Rows never change size, so they sit
// in numbered slots of row pages:
//   data offset 0   FreeBits, one bit per slot (1 = free), ceil(R / 8) bytes
//   then            R slots of DiskRecordSize bytes
// A record too large for two to share a page (more than (PageDataSize - 1)
// div 2 bytes) takes a chain of pages of its own instead, linked by the page
// header's NextPageNo; its record id is (first page, 0).
//
// Data items: a 20-byte header (BlockCount Int32, -1 for a string;
// UncompressedSize Int64; StoredSize Int64) and the stored bytes. Items small
// enough share item pages (type 10), packed from data offset 0, with the
// item map at the end of the page data:
//   PageDataSize - 2 - 4N   N pairs {ItemNo UInt16, ItemSize UInt16}
//   PageDataSize - 2        N (UInt16)
// Larger items take a chain of pages (type 11), the header at the start of
// the first. String items and BLOB items never share a page: they have map
// states of their own. A string is compressed with its field's algorithm;
// a BLOB value is already compressed block by block and stored as it is.
//
// The BLOB slot of a record buffer (8 bytes) holds, while the value is the
// stored one (marker BLOBSlotShared), its item reference: PageNo in the four
// bytes of the value block handle, ItemNo in the two bytes after the marker.
// A slot marked BLOBSlotOwned names a value block, which an insert or update
// stores as a new item; the slot then takes the item's reference.
//
// Free space and row counts come from the table's page map; all pages go
// through the table's page cache under the table's ChangeCount. Failures
// raise and leave the pages as the cache holds them: the table data cancels
// the cache's modification. A failed insert or update leaves the record
// buffer as it was.
#pragma once

#include <memory>
#include <mutex>

#include "engine/foundations/ShortLock.h"
#include "engine/schema/RecordLayout.h"
#include "engine/storage/records/RecordBuffers.h"
#include "engine/storage/table/RecordManager.h"
#include "platform/rtl/Types.h"

class TStream;
class TZDRBLOBReadBuffer;
class TZDRFieldDef;
class TZDRFieldDefs;
class TZDRPage;
class TZDRTableData;
class TZDRTablePageMapsManager;
class TZDRTablePagePin;

inline constexpr Integer DataItemHeaderSize = 20;

struct TZDRDataItemHeader;

// What a reader does with a data item where it lies on its page. With
// FromStorage the caller holds a lock under which no process writes the
// item's committed pages (the table's shared lock, outside a transaction):
// the item may then be offered where the file keeps it
// (TZDRPageManager::LendPage). Use may then be called a second time for the
// same item, when the bytes of the first call are found not to have been the
// file's: what the second call makes of it is the answer.
class TZDRItemInPlace {
public:
  virtual void Use(const Byte* Data, Integer Size, const TZDRDataItemHeader& Header) = 0;
  bool FromStorage = false;

protected:
  ~TZDRItemInPlace() = default;
};

struct TZDRDataItemHeader {
  Integer BlockCount = -1;
  Int64 UncompressedSize = 0;
  Int64 StoredSize = 0;
};

// The item reference of a BLOB slot holding a stored value.
TZDRRecordID ReadBLOBSlotReference(const void* Slot) noexcept;
void WriteBLOBSlotReference(void* Slot, const TZDRRecordID& Reference) noexcept;

class TZDRDiskRecordManager : public TZDRBaseRecordManager {
public:
  // 11876 and 11877 "Nil pointer occured" without table data or without its
  // page manager; 10522 when no two records fit in a page although the
  // records are not large. The page map probes RandomSearchRetryCount map
  // pages for space.
  TZDRDiskRecordManager(Integer RecordSize, TZDRTableData* TableData, Integer DiskRecordSize,
                        Integer RandomSearchRetryCount);
  ~TZDRDiskRecordManager() override;

  // The page map's row count.
  Int64 GetRecordCount() override;
  bool HasRecords() override;
  // Frees every page of the table.
  void Empty(Integer SessionID) override;
  // The BLOB slots marked BLOBSlotOwned take the references of their new
  // items, and their value blocks are released, once the row is written.
  bool InsertRecord(const void* RecordBuffer, TZDRRecordID& RecordID, Integer SessionID) override;
  // Update and delete raise 10550 for a record id that names no stored row.
  // An update gives back the string items of the stored row and the BLOB
  // items that the new buffer no longer holds (replaced or set to null).
  bool UpdateRecord(const void* RecordBuffer, const TZDRRecordID& RecordID, Integer SessionID) override;
  bool DeleteRecord(const TZDRRecordID& RecordID, Integer SessionID) override;
  bool RecordExists(const TZDRRecordID& RecordID, Integer SessionID) override;
  // grmCurrent answers Status 3 for a record that is gone.
  void GetRecord(TZDRNavigationInfo& Info) override;
  // The row pages noted under Stamp are taken as row pages without the page
  // map; the slot is checked on the pinned page as always.
  void GetRecordUnderStamp(TZDRNavigationInfo& Info, const TZDRRowsStamp& Stamp) override;
  Int64 GetRecNo(const TZDRRecordID& RecordID, Integer SessionID) override;

  Int64 GetRecNoInPhysicalOrder(const TZDRRecordID& RecordID, Integer SessionID);
  // PageNo -1 when there is no record RecNo.
  void GetRecordIDByRecNo(Integer SessionID, TZDRRecordID& RecordID, Int64 RecNo);

  // Reads the data item Reference (IsString: a string item, else a BLOB
  // item). Without Data a block of the engine allocator of Size bytes is
  // made (nullptr for an empty item) that the caller releases; with Data,
  // Capacity is its size and a larger item raises 10551. Held, when given,
  // is a page the caller keeps pinned between string items of one read:
  // an item on that page is read from it, and the page last read is left
  // in it. With Into (and no Data) the item is read into that buffer, which
  // Data then points into, and nothing is allocated. With InPlace (and no
  // Data) an item that lies whole on one page is not copied: InPlace gets
  // it there, with the page pinned, and Data stays nullptr.
  void ReadItem(Integer SessionID, const TZDRRecordID& Reference, Integer& Size, void*& Data,
                TZDRDataItemHeader& Header, bool IsString, Integer Capacity = -1,
                TZDRTablePagePin* Held = nullptr, TZDRBLOBReadBuffer* Into = nullptr,
                TZDRItemInPlace* InPlace = nullptr);

  // ReadItem's read of an item in place where storage keeps its page, when
  // nothing cached stands for the page and the page is lent: false when the
  // item was not offered (not a whole item of a small page, or nothing
  // lent), for the usual read to take over and report what is wrong.
  bool ReadItemFromStorage(Integer SessionID, const TZDRRecordID& Reference, Integer& Size,
                           TZDRDataItemHeader& Header, TZDRItemInPlace& InPlace);

  // The page map's stream form.
  void LoadState(TStream& Stream);
  void SaveState(TStream& Stream) const;

  // A record id as one number and back: the page number above the bits
  // that the slot numbers need, in 64 bits, so that every page number
  // survives the round trip.
  Integer RecordIDBitCount() const noexcept;
  Int64 RecordIDToInt64(const TZDRRecordID& RecordID) const noexcept;
  void Int64ToRecordID(TZDRRecordID& RecordID, Int64 Value) const noexcept;

  TZDRTablePageMapsManager& PageMaps() const noexcept { return *FPageMaps; }
  Integer DiskRecordSize() const noexcept { return FDiskRecordSize; }
  bool LargeRecords() const noexcept { return FLargeRecords; }
  Integer RecordsPerPage() const noexcept { return FRecordsPerPage; }
  Word PageDataSize() const noexcept { return FPageDataSize; }

private:
  struct TPendingBLOB;
  class TPendingBLOBs;

  Integer State() const;
  TZDRFieldDefs& Fields() const;
  bool HasVariableSizeData() const;
  Integer FreeBitsSize() const noexcept { return (FRecordsPerPage + 7) / 8; }
  Integer SlotOffset(Integer Slot) const noexcept { return FreeBitsSize() + Slot * FDiskRecordSize; }
  const WideString& TableName() const;

  void BufferToDisk(Integer SessionID, const void* RecordBuffer, TPendingBLOBs& Pending);
  // ReadFields as in TZDRNavigationInfo: the string items of the fields it
  // leaves out are not read.
  void DiskToBuffer(Integer SessionID, void* RecordBuffer, const Byte* ReadFields);
  // The row's own bytes of DiskToBuffer: through the layout's plan, or field
  // by field with the checks for a layout it does not cover. True when a
  // string item is to be read.
  bool PlannedRowToBuffer(const TZDRRowReadPlan& Plan, TZDRStoredFields Stored, const Byte* Row, Byte* Buffer,
                          const Byte* ReadFields) const noexcept;
  // Whether the layout's plan covers the stored rows of this table.
  bool PlanCoversRows(TZDRFieldDefs& Fields) const;
  // The string items of the row in DiskRecord, after its own bytes.
  void ReadRowStrings(Integer SessionID, TZDRStoredFields Stored, Byte* Buffer, const Byte* ReadFields);
  bool StoredRowToBuffer(TZDRStoredFields Stored, Byte* Buffer, const Byte* ReadFields);
  void ReadStringField(Integer SessionID, const TZDRFieldDef& Field, void* RecordBuffer,
                       TZDRTablePagePin* Held = nullptr);

  // Data holds the item's StoredSize bytes but the last ZeroTail, which are
  // written as zeros.
  TZDRRecordID WriteItem(Integer SessionID, const TZDRDataItemHeader& Header, const Byte* Data, Byte MapState,
                         Integer ZeroTail = 0);
  // Head (HeadSize bytes) and then Size bytes of Data over a chain of new
  // pages of PageType: the first page in map state FirstState, the others in
  // NextState, every value 0 but a large row's 1 on its first page. A page
  // not open for modification raises NotUpdatedCode (unless 0). Answers the
  // first page.
  Integer WriteNewChain(Integer SessionID, const Byte* Head, Integer HeadSize, const Byte* Data, Int64 Size,
                        Byte FirstState, Byte NextState, Word PageType, Integer NotUpdatedCode);
  void DeleteItem(Integer SessionID, const TZDRRecordID& Reference, Byte MapState, const WideString& FieldName);
  // The items of the stored row in DiskRecord: every string item, and the
  // BLOB items that NewBuffer no longer holds (all of them without it).
  void DeleteRowItems(Integer SessionID, const void* NewBuffer);

  // The stored row into Row (DiskRecordSize bytes), or Row over it. A read
  // uses the row page in Held when it holds that page (one step of a walk
  // that found the row there), else takes the page into Held.
  void TransferRow(Integer SessionID, const TZDRRecordID& RecordID, Byte* Row, bool Write,
                   TZDRTablePagePin* Held = nullptr);
  // The stored row's bytes in a row page, checked as TransferRow checks
  // them for a read or a write.
  Byte* RowInPage(TZDRPage& Page, const TZDRRecordID& RecordID, bool Write);
  void DeleteLargeRow(Integer SessionID, const TZDRRecordID& RecordID);
  void ReadInto(Integer SessionID, const TZDRRecordID& RecordID, void* RecordBuffer, const Byte* ReadFields,
                TZDRTablePagePin* Held = nullptr);

  // Slot numbers of a row page: the first used slot from From on in steps of
  // Step, -1 when none. The page stays pinned in Held when one is given.
  Integer FindUsedSlot(Integer SessionID, Integer PageNo, Integer From, Integer Step,
                       TZDRTablePagePin* Held = nullptr);
  // RecordExists, keeping the row page pinned in Held when one is given.
  // Given is the stamp of an index's step in this access, when there is one.
  bool RowExists(const TZDRRecordID& RecordID, Integer SessionID, TZDRTablePagePin* Held,
                 const TZDRRowsStamp* Given = nullptr);
  bool IsRowPage(Integer SessionID, Integer PageNo);

  // Row pages a session found in the page maps, kept while no row change,
  // undo or commit of the table came since: the steps of a walk through an
  // index ask about the same few pages again and again. A table without an
  // index keeps none, since only its indexes count its row changes.
  struct TRowPageStamp {
    Integer SessionID = -1;
    Cardinal TableChanges = 0;
    Cardinal StorageUndos = 0;
    Cardinal RowChanges = 0;
    bool operator==(const TRowPageStamp&) const = default;
  };
  bool TakeRowPageStamp(Integer SessionID, TRowPageStamp& Stamp);
  bool IsNotedRowPage(const TRowPageStamp& Stamp, Integer PageNo);
  void NoteRowPage(const TRowPageStamp& Stamp, Integer PageNo);
  void ForgetRowPages() noexcept;
  static constexpr Integer NotedRowPageCount = 1024;
  TZDRShortLock FNotedRowPagesLock;
  TRowPageStamp FNotedRowPagesStamp;
  Integer FNotedRowPages[NotedRowPageCount];

  TZDRTableData* FTableData;
  std::unique_ptr<TZDRTablePageMapsManager> FPageMaps;
  Byte* FDiskRecord = nullptr;
  Integer FDiskRecordSize;
  bool FLargeRecords = false;
  Integer FRecordsPerPage = 1;
  Word FPageDataSize;
};
