// The records of a memory table: one growable buffer of record slots and a
// bit per slot that tells whether the slot is free.
//
// A record's id is its slot number (row 0). Records are only ever appended
// behind the last used slot; a freed slot below it stays free until the table
// is emptied, so record ids never change while the table lives. As long as no
// record was deleted, slot n is the (n + 1)-th record; afterwards record
// positions are counted through the free bits a byte at a time.
//
// BLOB values live outside the record; the record manager only asks its
// owner to free the values a changed record no longer holds.
#pragma once

#include <array>
#include <vector>

#include "engine/storage/table/RecordManager.h"
#include "platform/rtl/Types.h"

// What the record manager needs of the BLOB values in its records. The
// memory table data implements it; a table without BLOB fields gives none.
class TZDRMemoryBLOBOwner {
public:
  // The table field numbers of the BLOB fields, in field order.
  virtual const std::vector<Integer>& BLOBFieldNos() const = 0;
  virtual bool BLOBModified(const void* RecordBuffer, Integer FieldNo) const = 0;
  virtual void MarkBLOBModified(void* RecordBuffer, Integer FieldNo, bool Modified) = 0;
  // Releases the value the field of the record holds.
  virtual void ReleaseBLOB(void* RecordBuffer, Integer FieldNo) = 0;

protected:
  ~TZDRMemoryBLOBOwner() = default;
};

class TZDRMemoryRecordManager : public TZDRBaseRecordManager {
public:
  // RecordSize 0 (or less) raises 10011 "Invalid record size = 0". BLOBs may
  // be nullptr while the table has no BLOB fields; not owned.
  TZDRMemoryRecordManager(TZDRMemoryBLOBOwner* BLOBs, Integer AllocBy, Integer RecordSize);
  ~TZDRMemoryRecordManager() override;

  // Frees both buffers (wiped first while EngineEncryptionUsed); every count
  // and both slot bounds 0.
  void Empty(Integer SessionID = 0) override;
  // Appends behind the last used slot; False (nothing changed) when memory or
  // slot numbers run out.
  bool InsertRecord(const void* RecordBuffer, TZDRRecordID& RecordID, Integer SessionID = 0) override;
  // Frees the BLOB values of the old image that the new one no longer holds,
  // stores the new image with its BLOBs marked unmodified. False for a slot
  // outside the used range or a slot that holds no record.
  bool UpdateRecord(const void* RecordBuffer, const TZDRRecordID& RecordID, Integer SessionID = 0) override;
  bool DeleteRecord(const TZDRRecordID& RecordID, Integer SessionID = 0) override;
  // As above; when the last used slot was deleted, RecordID becomes the new
  // last used slot.
  bool DeleteRecordAt(TZDRRecordID& RecordID);
  bool RecordExists(const TZDRRecordID& RecordID, Integer SessionID = 0) override;
  // Raises 10019 "Error retreiving record" when a found record cannot be
  // copied (no record buffer).
  void GetRecord(TZDRNavigationInfo& Info) override;
  // An estimate for the search planner, -1 outside the used slots.
  Int64 GetRecNo(const TZDRRecordID& RecordID, Integer SessionID = 0) override;

  // Capacity, NeverDeleted, FirstSlot, LastSlot and the free bits (10444 to
  // 10448 writing, 10449 to 10453 reading). Loading first checks every value
  // against the bytes left in the stream and against the RecordsToLoad
  // records the table announced: the bits must mark exactly that many used
  // slots, the first and last of them at FirstSlot and LastSlot, and, while
  // NeverDeleted, slots 0 .. RecordsToLoad - 1. A stream that fails a check
  // raises the item's read code and leaves the manager empty. Only the slots
  // up to LastSlot are allocated, zero-filled; each slot counts as used once
  // its record has arrived, so a load cut short holds the records read.
  void SaveToStream(TStream& Stream) override;
  void LoadFromStream(TStream& Stream) override;
  // Puts the next loaded record into the next used slot: SlotNo -1 asks for
  // the first. 10454 when the bits run out, 10847 beyond the slots.
  void AppendRecord(const void* RecordBuffer, TZDRRecordID& RecordID) override;

  // The slot of the record at 0-based position N, -1 when there is none;
  // 10457 when the bits end before the record is found.
  Integer FindRecordByNumber(Int64 N);
  // The 1-based position of the record in Slot, -1 when Slot is not below
  // Capacity.
  Int64 GetRecordNumber(Integer Slot);

  // The record image of a used slot, nullptr for any other; for the table's
  // BLOB work and its streams.
  Byte* RecordAt(Integer Slot) const noexcept;
  bool SlotUsed(Integer Slot) const noexcept;

  Integer Capacity() const noexcept { return FCapacity; }
  Integer FirstSlot() const noexcept { return FFirstSlot; }
  Integer LastSlot() const noexcept { return FLastSlot; }
  bool NeverDeleted() const noexcept { return FNeverDeleted != 0; }
  Integer AllocBy() const noexcept { return FAllocBy; }

  // The record count of the table stream's header; LoadFromStream checks the
  // bits against it.
  Int64 RecordsToLoad = 0;

private:
  bool Grow(Integer Slot);
  bool BitSet(Integer Slot) const noexcept;
  void SetBit(Integer Slot, bool Free) noexcept;
  Integer NextUsed(Integer From, Integer Limit) const noexcept;
  Integer PriorUsed(Integer From, Integer Limit) const noexcept;
  Int64 BitBytes() const noexcept { return (static_cast<Int64>(FCapacity) + 7) / 8; }
  void Release() noexcept;
  void AdvanceLoadCursor(TZDRRecordID& RecordID);

  TZDRMemoryBLOBOwner* FBLOBs;
  Byte* FRecords = nullptr;
  Byte* FFreeBits = nullptr;
  Integer FCapacity = 0;
  Integer FAllocBy;
  Integer FFirstSlot = 0;
  Integer FLastSlot = 0;
  std::array<Byte, 256> FUsedBitsPerByte{};
  Byte FNeverDeleted = 255;
  // The stream's free bits and where AppendRecord stands in them while
  // loading.
  std::vector<Byte> FLoadBits;
  Integer FLoadBit = 0;
};
