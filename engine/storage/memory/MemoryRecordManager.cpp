/*
 * Stores fixed-size records in one block and keeps a second block with one bit per slot, where a
 * set bit means free. An insert takes the slot behind the last used one and, when needed, grows
 * both blocks together; a delete marks the slot free and moves the first and last bounds.
 * Navigation and record numbers are worked out from the bits and bounds, which mean something only
 * while RecordCount is above 0. Loading has two stages: with RecordsToLoad set, LoadFromStream
 * checks the layout and takes the blocks, then AppendRecord puts the records in one by one.
 */
#include "engine/storage/memory/MemoryRecordManager.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/foundations/EngineMessages.h"
#include "engine/foundations/EngineSettings.h"
#include "engine/foundations/EngineUtils.h"
#include "engine/foundations/MemoryManager.h"
#include "engine/foundations/StreamRoutines.h"
#include "engine/foundations/ZDRException.h"
#include "engine/foundations/ZDRStreams.h"
#include "engine/storage/memory/StreamValues.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Streams.h"

namespace {

// Engine blocks carry a 32-bit size.
constexpr Int64 MaxBlockBytes = std::numeric_limits<Cardinal>::max() - 16;

TZDRMemoryManager& Allocator() { return *ZDRMemoryManager(); }

// Size has to be the size the block was taken with, as it sets how many bytes are wiped. The
// pointer is null afterwards, so a second call does nothing.
void FreeBlock(Byte*& Block, Int64 Size) noexcept {
  if (Block == nullptr) return;
  try {
    if (EngineEncryptionUsed()) std::memset(Block, 0, static_cast<std::size_t>(Size));
    Allocator().FreeMem(Block);
  } catch (...) {
    // A block whose frame is damaged cannot be given back; it is dropped.
  }
  Block = nullptr;
}

[[noreturn]] void RaiseLayout(Integer Code, const char* What, Int64 Value) {
  throw EZDRException::CreateFmt(Code, "Invalid memory table record layout in stream - %s = %d", What, Value);
}

}  // namespace

TZDRMemoryRecordManager::TZDRMemoryRecordManager(TZDRMemoryBLOBOwner* BLOBs, Integer AllocBy, Integer ARecordSize)
    : FBLOBs(BLOBs), FAllocBy(AllocBy) {
  if (ARecordSize <= 0) throw EZDRException::CreateFmt(10011, "Invalid record size = %d", ARecordSize);
  RecordSize = ARecordSize;
  // Fills the table that counts used slots a byte at a time: a zero bit is a used slot, so 0xFC,
  // with bits 0 and 1 clear, gets 2.
  for (Integer b = 0; b < 256; ++b) {
    Byte zeros = 0;
    for (Integer bit = 0; bit < 8; ++bit)
      if (((b >> bit) & 1) == 0) ++zeros;
    FUsedBitsPerByte[static_cast<std::size_t>(b)] = zeros;
  }
}

TZDRMemoryRecordManager::~TZDRMemoryRecordManager() { Release(); }

// Both sizes come from FCapacity, so this runs before FCapacity changes. Counts and bounds are
// left to the caller, and BLOB values the records refer to are not freed.
void TZDRMemoryRecordManager::Release() noexcept {
  FreeBlock(FRecords, static_cast<Int64>(FCapacity) * RecordSize);
  FreeBlock(FFreeBits, BitBytes());
}

// BLOB values have to be released before this, since their handles go with the images.
// FNeverDeleted keeps its value, so a table emptied after a delete goes on counting bits.
void TZDRMemoryRecordManager::Empty(Integer /*SessionID*/) {
  Release();
  std::vector<Byte>().swap(FLoadBits);
  FCapacity = 0;
  RecordCount = 0;
  FFirstSlot = 0;
  FLastSlot = 0;
}

// ---- bits -------------------------------------------------------------------

bool TZDRMemoryRecordManager::BitSet(Integer Slot) const noexcept {
  return GetBufferBit(static_cast<Cardinal>(Slot), FFreeBits);
}

void TZDRMemoryRecordManager::SetBit(Integer Slot, bool Free) noexcept {
  SetBufferBit(Free, static_cast<Cardinal>(Slot), FFreeBits);
}

bool TZDRMemoryRecordManager::SlotUsed(Integer Slot) const noexcept {
  return RecordCount > 0 && Slot >= 0 && Slot < FCapacity && !BitSet(Slot);
}

Byte* TZDRMemoryRecordManager::RecordAt(Integer Slot) const noexcept {
  return SlotUsed(Slot) ? FRecords + static_cast<Int64>(Slot) * RecordSize : nullptr;
}

// Limit is included and is not checked against the capacity, so callers pass FLastSlot, which lies
// below it.
Integer TZDRMemoryRecordManager::NextUsed(Integer From, Integer Limit) const noexcept {
  for (Integer s = std::max(From, 0); s <= Limit; ++s)
    if (!BitSet(s)) return s;
  return -1;
}

Integer TZDRMemoryRecordManager::PriorUsed(Integer From, Integer Limit) const noexcept {
  for (Integer s = std::min(From, FCapacity - 1); s >= Limit && s >= 0; --s)
    if (!BitSet(s)) return s;
  return -1;
}

// ---- growth -------------------------------------------------------------------

bool TZDRMemoryRecordManager::Grow(Integer Slot) {
  // The capacity is worked out in 64 bits, so large slot numbers do not overflow. The first block
  // holds FAllocBy slots, or more if Slot needs them; without FAllocBy the capacity is just Slot +
  // 1, and the next slot behind it needs a new block.
  Int64 newCapacity;
  if (FAllocBy > 0 && FCapacity == 0) {
    newCapacity = std::max<Int64>(FAllocBy, static_cast<Int64>(Slot) + 1);
  } else if (FAllocBy > 0) {
    // The second operand is the fewest bytes that reach Slot: with capacity 100 and Slot 104 it is
    // 5 records. Being a whole multiple of RecordSize, it loses nothing in the division below, so
    // the new capacity covers Slot.
    const Int64 step = std::max<Int64>(GetGrowDelta((static_cast<Int64>(Slot) + 1) * RecordSize),
                                       (static_cast<Int64>(Slot) - FCapacity + 1) * RecordSize);
    newCapacity = FCapacity + std::max<Int64>(step / RecordSize, 1);
  } else {
    newCapacity = static_cast<Int64>(Slot) + 1;
  }
  if (newCapacity > std::numeric_limits<Integer>::max() || newCapacity * RecordSize > MaxBlockBytes) return false;
  const Int64 oldBitBytes = BitBytes();
  const Int64 newBitBytes = (newCapacity + 7) / 8;
  // Both buffers are taken before either replaces its predecessor, so that a
  // refusal leaves the manager as it was.
  Byte* records = static_cast<Byte*>(Allocator().AllocMem(newCapacity * RecordSize));
  Byte* bits = nullptr;
  try {
    bits = static_cast<Byte*>(Allocator().GetMem(newBitBytes));
  } catch (...) {
    FreeBlock(records, newCapacity * RecordSize);
    throw;
  }
  // New slots hold no record.
  std::memset(bits, 0xFF, static_cast<std::size_t>(newBitBytes));
  if (FRecords != nullptr) std::memcpy(records, FRecords, static_cast<std::size_t>(Int64(FCapacity) * RecordSize));
  if (FFreeBits != nullptr) {
    std::memcpy(bits, FFreeBits, static_cast<std::size_t>(oldBitBytes));
    // The spare bits of the old last byte are slots now.
    for (Integer s = FCapacity; s < std::min<Int64>(oldBitBytes * 8, newCapacity); ++s)
      SetBufferBit(true, static_cast<Cardinal>(s), bits);
  }
  // Release wipes and frees by the old FCapacity, so the new capacity is stored after it.
  Release();
  FRecords = records;
  FFreeBits = bits;
  FCapacity = static_cast<Integer>(newCapacity);
  return true;
}

// ---- records -------------------------------------------------------------------

bool TZDRMemoryRecordManager::InsertRecord(const void* Buffer, TZDRRecordID& RecordID, Integer /*SessionID*/) {
  // An allocation that throws becomes False here; Grow replaces its blocks after obtaining both,
  // so the stored records are unchanged.
  try {
    if (Buffer == nullptr) return false;
    if (RecordCount > 0 && FLastSlot == std::numeric_limits<Integer>::max()) return false;
    // A gap below FLastSlot is not refilled, but a freed end is: of slots 0, 1 and 2, deleting 1
    // makes the next insert take 3, while deleting 2 moves FLastSlot to 1 and the next insert
    // takes 2 again.
    const Integer slot = RecordCount > 0 ? FLastSlot + 1 : 0;
    if (slot >= FCapacity && !Grow(slot)) return false;
    std::memcpy(FRecords + static_cast<Int64>(slot) * RecordSize, Buffer, static_cast<std::size_t>(RecordSize));
    SetBit(slot, false);
    if (RecordCount == 0 || slot < FFirstSlot) FFirstSlot = slot;
    FLastSlot = std::max(FLastSlot, slot);
    ++RecordCount;
    RecordID = {slot, 0};
    return true;
  } catch (...) {
    return false;
  }
}

bool TZDRMemoryRecordManager::UpdateRecord(const void* Buffer, const TZDRRecordID& RecordID, Integer /*SessionID*/) {
  try {
    const Integer slot = RecordID.PageNo;
    if (Buffer == nullptr || RecordCount == 0 || slot < FFirstSlot || slot > FLastSlot || BitSet(slot)) return false;
    Byte* image = FRecords + static_cast<Int64>(slot) * RecordSize;
    // The copy below overwrites the old BLOB handles, so values are released before it. A value is
    // kept when the new image has the field filled and unmodified, since both images then stand
    // for the same value.
    if (FBLOBs != nullptr) {
      for (Integer field : FBLOBs->BLOBFieldNos()) {
        if (IsRecordFieldNull(field, image)) continue;
        const bool kept = !IsRecordFieldNull(field, Buffer) && !FBLOBs->BLOBModified(Buffer, field);
        if (!kept) FBLOBs->ReleaseBLOB(image, field);
      }
    }
    std::memcpy(image, Buffer, static_cast<std::size_t>(RecordSize));
    if (FBLOBs != nullptr)
      for (Integer field : FBLOBs->BLOBFieldNos()) FBLOBs->MarkBLOBModified(image, field, false);
    return true;
  } catch (...) {
    return false;
  }
}

bool TZDRMemoryRecordManager::DeleteRecord(const TZDRRecordID& RecordID, Integer /*SessionID*/) {
  TZDRRecordID id = RecordID;
  return DeleteRecordAt(id);
}

// Leaves the record's BLOB values to the caller. With slots 2, 5 and 9 in use, deleting 9 makes 5
// the last slot and the returned id, and deleting 2 instead makes 5 the first. Deleting the sole
// record frees both blocks and leaves RecordID as it was.
bool TZDRMemoryRecordManager::DeleteRecordAt(TZDRRecordID& RecordID) {
  const Integer slot = RecordID.PageNo;
  if (RecordCount == 0 || slot < FFirstSlot || slot > FLastSlot || BitSet(slot)) return false;
  --RecordCount;
  if (RecordCount > 0) {
    SetBit(slot, true);
    if (slot == FFirstSlot) FFirstSlot = NextUsed(slot + 1, FLastSlot);
    if (slot == FLastSlot) {
      FLastSlot = PriorUsed(slot - 1, FFirstSlot);
      RecordID = {FLastSlot, 0};
    }
  } else {
    Empty();
  }
  // From now on slot numbers and record positions may differ, so the record-number methods count
  // bits.
  FNeverDeleted = 0;
  return true;
}

bool TZDRMemoryRecordManager::RecordExists(const TZDRRecordID& RecordID, Integer /*SessionID*/) {
  return SlotUsed(RecordID.PageNo);
}

// Moves relative to Info and copies the image found. Status is 0 for a record, 1 for running off
// the front, 2 for the end or a table without records, and 3 when the mode has no record to give
// at that position.
void TZDRMemoryRecordManager::GetRecord(TZDRNavigationInfo& Info) {
  if (RecordCount == 0) {
    Info.Status = 2;
    return;
  }
  Integer found = -1;
  if (Info.Bof) {
    if (Info.Mode == grmNext) {
      found = FFirstSlot;
      Info.Bof = false;
    } else {
      Info.Status = Info.Mode == grmPrior ? 1 : 3;
      return;
    }
  } else if (Info.Eof) {
    if (Info.Mode == grmPrior) {
      found = FLastSlot;
      Info.Eof = false;
    } else {
      Info.Status = Info.Mode == grmNext ? 2 : 3;
      return;
    }
  } else {
    const Integer slot = Info.RecordID.PageNo;
    switch (Info.Mode) {
      case grmCurrent:
        if (slot < FFirstSlot || slot > FLastSlot || BitSet(slot)) {
          Info.Status = 3;
          return;
        }
        found = slot;
        break;
      case grmNext:
        // The first test avoids adding 1 to the largest slot number. Starting from a deleted
        // record's slot works too, since the search just looks for the next used one.
        found = slot >= FCapacity - 1 ? -1 : NextUsed(std::max(slot + 1, FFirstSlot), FLastSlot);
        if (found < 0) {
          Info.Status = 2;
          return;
        }
        break;
      case grmPrior:
        found = slot < 1 ? -1 : PriorUsed(std::min(slot - 1, FLastSlot), FFirstSlot);
        if (found < 0) {
          Info.Status = 1;
          return;
        }
        break;
      default:
        Info.Status = 3;
        return;
    }
  }
  if (Info.RecordBuffer == nullptr) throw EZDRException(10019, "Error retreiving record");
  std::memcpy(Info.RecordBuffer, FRecords + static_cast<Int64>(found) * RecordSize,
              static_cast<std::size_t>(RecordSize));
  Info.RecordID = {found, 0};
  Info.Status = 0;
}

Int64 TZDRMemoryRecordManager::GetRecNo(const TZDRRecordID& RecordID, Integer /*SessionID*/) {
  const Integer slot = RecordID.PageNo;
  if (RecordCount == 0 || slot < FFirstSlot || slot > FLastSlot) return -1;
  if (RecordCount == 1) return 1;
  const Extended ratio = static_cast<Extended>(slot - FFirstSlot) / static_cast<Extended>(RecordCount);
  return Round(ratio * static_cast<Extended>(FLastSlot - FFirstSlot)) + 1;
}

// ---- record numbers -----------------------------------------------------------

Integer TZDRMemoryRecordManager::FindRecordByNumber(Int64 N) {
  if (N < 0 || N >= RecordCount) return -1;
  if (FNeverDeleted != 0) return static_cast<Integer>(N);
  const Int64 bytes = BitBytes();
  Int64 before = 0;
  Int64 byteNo = 0;
  // Skips whole bytes while N lies beyond them. With bit bytes 0xF0 and 0xFA and N = 5, the first
  // byte holds 4 records and is passed; the second adds 2, which reaches past 5, so the search
  // goes on inside it.
  for (;; ++byteNo) {
    if (byteNo >= bytes)
      throw EZDRException::CreateFmt(10457, SInvalidBitNo, byteNo * 8, FCapacity);
    const Byte used = FUsedBitsPerByte[FFreeBits[byteNo]];
    if (before + used > N) break;
    before += used;
  }
  const Byte bits = FFreeBits[byteNo];
  // In that example before starts at 4: bit 0 is record 4, bit 1 is free and bit 2 is record 5,
  // which gives slot 10.
  for (Integer bit = 0; bit < 8; ++bit) {
    const Int64 slot = byteNo * 8 + bit;
    if (slot >= FCapacity) break;
    if (((bits >> bit) & 1) == 0 && before++ == N) return static_cast<Integer>(slot);
  }
  throw EZDRException::CreateFmt(10457, SInvalidBitNo, byteNo * 8 + 8, FCapacity);
}

// The reverse of FindRecordByNumber, counted from 1: with bytes 0xF0 and 0xFA, slot 10 gives 4 + 2
// = 6. When bits are counted, a free slot gets the number of used slots before it.
Int64 TZDRMemoryRecordManager::GetRecordNumber(Integer Slot) {
  if (Slot < 0 || Slot >= FCapacity) return -1;
  if (FNeverDeleted != 0) return static_cast<Int64>(Slot) + 1;
  Int64 count = 0;
  const Integer byteNo = Slot / 8;
  for (Integer b = 0; b < byteNo; ++b) count += FUsedBitsPerByte[FFreeBits[b]];
  const Byte bits = FFreeBits[byteNo];
  for (Integer bit = 0; bit <= Slot % 8; ++bit)
    if (((bits >> bit) & 1) == 0) ++count;
  return count;
}

// ---- streams -------------------------------------------------------------------

void TZDRMemoryRecordManager::SaveToStream(TStream& Stream) {
  // Writes the layout and not the records, which the table writes behind it. LoadFromStream reads
  // the items in this same order.
  WriteInt32(Stream, FCapacity, 10444);
  WriteByte(Stream, FNeverDeleted, 10445);
  WriteInt32(Stream, FFirstSlot, 10446);
  WriteInt32(Stream, FLastSlot, 10447);
  if (FCapacity > 0) WriteStreamBuffer(FFreeBits, static_cast<Integer>(BitBytes()), Stream, 10448);
}

void TZDRMemoryRecordManager::LoadFromStream(TStream& Stream) {
  Empty();
  const Integer capacity = ReadInt32(Stream, 10449);
  const Byte neverDeleted = ReadByte(Stream, 10450);
  const Integer first = ReadInt32(Stream, 10451);
  const Integer last = ReadInt32(Stream, 10452);
  const Int64 bitBytes = (static_cast<Int64>(capacity) + 7) / 8;
  const Int64 left = BytesLeft(Stream);
  if (capacity < 0 || bitBytes > left) RaiseLayout(10449, "Capacity", capacity);
  if (RecordsToLoad < 0 || RecordsToLoad > capacity) RaiseLayout(10449, "RecordCount", RecordsToLoad);
  if (RecordsToLoad > 0) {
    if (first < 0 || first >= capacity) RaiseLayout(10451, "FirstSlot", first);
    if (last < first || last >= capacity) RaiseLayout(10452, "LastSlot", last);
    // The bits and one image per record must still be in the stream: capacity 100 and 10 records
    // of 50 bytes need at least 13 + 500 bytes.
    if (RecordsToLoad > Int64(last) - first + 1 || RecordsToLoad * RecordSize > left - bitBytes)
      RaiseLayout(10449, "RecordCount", RecordsToLoad);
    if (neverDeleted != 0 && (first != 0 || last != RecordsToLoad - 1))
      RaiseLayout(10450, "NeverDeleted", neverDeleted);
  }
  if (capacity == 0) {
    FNeverDeleted = neverDeleted;
    return;
  }
  TZDRBlock streamBits(bitBytes);
  ReadStreamBuffer(streamBits.Get(), static_cast<Integer>(bitBytes), Stream, 10453);
  if (RecordsToLoad == 0) {
    FNeverDeleted = neverDeleted;
    return;
  }
  // The slots above the last record are never read; only those up to it are
  // kept, and every slot outside the used range is marked free whatever the
  // stream says of it.
  Int64 used = 0;
  for (Integer s = first; s <= last; ++s)
    if (!GetBufferBit(static_cast<Cardinal>(s), streamBits.Get())) ++used;
  if (used != RecordsToLoad || GetBufferBit(static_cast<Cardinal>(first), streamBits.Get()) ||
      GetBufferBit(static_cast<Cardinal>(last), streamBits.Get()))
    RaiseLayout(10453, "used slots", used);
  const Int64 keep = static_cast<Int64>(last) + 1;
  if (keep * RecordSize > MaxBlockBytes) RaiseLayout(10449, "Capacity", capacity);
  Byte* records = static_cast<Byte*>(Allocator().AllocMem(keep * RecordSize));
  Byte* bits = nullptr;
  try {
    bits = static_cast<Byte*>(Allocator().GetMem((keep + 7) / 8));
  } catch (...) {
    FreeBlock(records, keep * RecordSize);
    throw;
  }
  // Every slot stays free until its record arrives, so that a load cut
  // short leaves exactly the records read so far.
  std::memset(bits, 0xFF, static_cast<std::size_t>((keep + 7) / 8));
  // FFreeBits starts out all free, so the stream's bits are kept apart to tell AppendRecord where
  // the records belong.
  FLoadBits.assign(streamBits.Get(), streamBits.Get() + (keep + 7) / 8);
  FRecords = records;
  FFreeBits = bits;
  FCapacity = static_cast<Integer>(keep);
  FNeverDeleted = neverDeleted;
  // The records themselves arrive through AppendRecord.
}

void TZDRMemoryRecordManager::AdvanceLoadCursor(TZDRRecordID& RecordID) {
  ++RecordID.PageNo;
  if (FNeverDeleted == 0) {
    ++FLoadBit;
    if (FLoadBit / 8 > FCapacity / 8) throw EZDRException::CreateFmt(10454, "Invalid record No = %d", RecordID.PageNo);
  }
  if (RecordID.PageNo >= FCapacity) throw EZDRException::CreateFmt(10847, "Invalid record No = %d", RecordID.PageNo);
}

void TZDRMemoryRecordManager::AppendRecord(const void* Buffer, TZDRRecordID& RecordID) {
  // The load bits are dropped after the last expected record, so one more call, or a call without
  // a load, ends here.
  if (FLoadBits.empty()) throw EZDRException::CreateFmt(10847, "Invalid record No = %d", RecordID.PageNo + 1);
  TZDRRecordID id = RecordID;
  if (id.PageNo == -1) {
    id = {0, 0};
    FLoadBit = 0;
  } else {
    AdvanceLoadCursor(id);
  }
  // Free slots are passed over: with load bits 0xF5, where bits 1 and 3 are clear, the first
  // record goes to slot 1 and the second to slot 3.
  if (FNeverDeleted == 0)
    while (GetBufferBit(static_cast<Cardinal>(FLoadBit), FLoadBits.data())) AdvanceLoadCursor(id);
  const Integer slot = id.PageNo;
  std::memcpy(FRecords + static_cast<Int64>(slot) * RecordSize, Buffer, static_cast<std::size_t>(RecordSize));
  SetBit(slot, false);
  if (RecordCount == 0) FFirstSlot = slot;
  FLastSlot = slot;
  ++RecordCount;
  RecordID = id;
  if (RecordCount == RecordsToLoad) std::vector<Byte>().swap(FLoadBits);
}
