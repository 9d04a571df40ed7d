/*
 * Implements the out-of-line parts of four containers: lookups in an integer array, the condition
 * list of a table scan, a hash set of 32-bit keys and a packed list of names. The hash set and the
 * name list keep their bytes in blocks from ZDRMemoryManager and reach the integers inside them
 * through GetInt32 and PutInt32. The name list also holds FOffsets, the start of each entry in its
 * buffer, so a change to one must be matched in the other. Much of the statement order serves
 * failure: allocations and checks tend to come before the state they would spoil.
 */
#include "engine/foundations/EngineContainers.h"

#include <cstring>
#include <limits>
#include <new>

#include "engine/foundations/ByteCodec.h"
#include "engine/foundations/EngineMessages.h"
#include "engine/foundations/MemoryManager.h"
#include "engine/foundations/StreamRoutines.h"
#include "engine/foundations/ZDRException.h"
#include "platform/rtl/Streams.h"

namespace {

// Every engine unit holds the allocator while it is loaded.
const TZDRMemoryManagerReference GContainersAllocatorReference;

// Null is accepted because Clear calls this from the constructor, before there is a buffer, and
// because a hash slot without items has no bucket.
void FreeQuietly(void* P) noexcept {
  if (!P) return;
  try {
    ZDRMemoryManager()->FreeMem(P);
  } catch (...) {
    // Destructors must not throw; the allocator has released what it could.
  }
}

}  // namespace

// ---- TZDRIntegerArray -------------------------------------------------------

Integer TZDRIntegerArray::IndexOf(Integer Value) const {
  // The bound is FCount, not the vector's size: the vector holds Capacity entries, and a match in
  // the unused ones would be false.
  for (Integer i = 0; i < FCount; ++i)
    if (FItems[static_cast<size_t>(i)] == Value) return i;
  return -1;
}

bool TZDRIntegerArray::AppendUnique(Integer Value) {
  if (Contains(Value)) return false;
  Append(Value);
  return true;
}

// ---- TZDRScanSearchConditionArray -------------------------------------------

TZDRScanSearchConditionArray::TZDRScanSearchConditionArray() = default;
TZDRScanSearchConditionArray::~TZDRScanSearchConditionArray() = default;

void TZDRScanSearchConditionArray::Delete(Integer Index) {
  // erase on a position outside the vector is undefined behaviour, so the index is checked first.
  if (Index < 0 || Index >= Count())
    throw EZDRException::CreateFmt(10413, SInvalidItemNumber, Index, Count());
  FItems.erase(FItems.begin() + Index);
}

void TZDRScanSearchConditionArray::AddExpression(TZDRExpression* Expression) {
  // The defaults of a fresh condition, Kind 0 and IndexId -1, already describe a condition that
  // rests on an expression alone.
  TZDRScanSearchCondition condition;
  condition.Expression = Expression;
  Append(condition);
}

void TZDRScanSearchConditionArray::Add(const TZDRScanSearchCondition& Condition) {
  if (!Condition.Expression && Condition.IndexId == -1)
    throw EZDRException::CreateFmt(10388, "Invalid scan condition - indexID = %d, count = %d", Condition.IndexId,
                                   Count());
  Append(Condition);
}

void TZDRScanSearchConditionArray::ExtractIndexConditions(TZDRScanExpressionSupport& Support,
                                                          const TZDRIndexDefs* IndexDefs,
                                                          TZDRExtractedConditions& Extracted) {
  // The index conditions made here go to the end and hold no expression, so
  // the walk covers the conditions that were there when it began.
  const Integer count = Count();
  for (Integer i = 0; i < count; ++i) {
    // The pointer is copied out and the element is looked up anew in each round, because Support
    // may append to this same array and so move its storage.
    TZDRExpression* expression = FItems[static_cast<size_t>(i)].Expression;
    if (expression) Support.ExtractIndexConditions(*expression, IndexDefs, *this, Extracted);
  }
}

void TZDRScanSearchConditionArray::ReleaseExtracted(TZDRScanExpressionSupport& Support,
                                                    TZDRExtractedConditions& Extracted) {
  while (!Extracted.empty()) {
    // This reference into the vector is valid only until the erase below; the next round takes the
    // new front.
    TZDRExtractedCondition& item = Extracted.front();
    if (!item.Expression) throw EZDRException(20060, SPointerIsNil);
    if (!item.Comparison) throw EZDRException(20061, SPointerIsNil);
    if (!item.KeyBuffer) throw EZDRException(20062, SPointerIsNil);
    // The record is erased last, so when the restore raises, it is still in Extracted with its key
    // buffer.
    Support.RestoreComparison(*item.Expression, *item.Comparison);
    ZDRMemoryManager()->FreeMem(item.KeyBuffer);
    Extracted.erase(Extracted.begin());
  }
}

// ---- TZDRHashArray ----------------------------------------------------------

TZDRHashArray::TZDRHashArray(Integer ItemDataSize, Integer KeyBits, Integer KeyShift, Integer BucketCapacity)
    : FItemDataSize(ItemDataSize), FKeyBits(KeyBits), FKeyShift(KeyShift), FBucketCapacity(BucketCapacity) {
  // With 1 to 31 bits, shifts by KeyBits and by 32 - KeyBits both stay below 32; shifting a 32-bit
  // value by 32 is undefined.
  if (KeyBits < 1 || KeyBits > 31)
    throw EZDRException::CreateFmt(11662, "Error setting Key, invalid KeySize = %d. KeySize should be >= 0 and < %d",
                                   KeyBits, 32);
  constexpr const char* SInvalid = "Error creating hash array - invalid %s = %d";
  if (KeyShift < 0 || KeyShift > 31) throw EZDRException::CreateFmt(11663, SInvalid, "KeyShift", KeyShift);
  if (ItemDataSize < 0) throw EZDRException::CreateFmt(11663, SInvalid, "ItemDataSize", ItemDataSize);
  if (BucketCapacity < 1) throw EZDRException::CreateFmt(11663, SInvalid, "BucketCapacity", BucketCapacity);
  // The sizes are worked out in 64 bits so that too large a product is seen rather than wrapped.
  // BucketCapacity is at least 1, so bucketBytes is never below itemSize and the one check covers
  // both casts to Integer.
  const Int64 itemSize = Int64(4) + ItemDataSize;
  const Int64 bucketBytes = itemSize * BucketCapacity;
  if (bucketBytes > std::numeric_limits<Integer>::max())
    throw EZDRException::CreateFmt(11663, SInvalid, "BucketCapacity", BucketCapacity);
  FItemSize = static_cast<Integer>(itemSize);
  FBucketBytes = static_cast<Integer>(bucketBytes);
  FMaxIndex = static_cast<Integer>((Cardinal(1) << KeyBits) - 1);
  // The slot number takes KeyBits of the slot's 32-bit word and the item count the rest: KeyBits 4
  // leaves 28 bits, so 2^28 items per bucket, while KeyBits 31 leaves room for 2.
  FMaxCount = Int64(1) << (32 - KeyBits);
  // Shift 31 takes the top bits, as a plain shift would keep only one of them.
  FMask = KeyShift == 31 ? Cardinal(FMaxIndex) << (32 - KeyBits) : Cardinal(FMaxIndex) << KeyShift;

  const Int64 slots = Int64(FMaxIndex) + 1;
  // This comes after the checks because the destructor does not run for a constructor that raises.
  void* block = ZDRMemoryManager()->AllocMem(slots * Int64(sizeof(TSlot)));
  FDirectory = static_cast<TSlot*>(block);
  for (Int64 i = 0; i < slots; ++i)
    new (&FDirectory[i]) TSlot{static_cast<Cardinal>(i) << (32 - KeyBits), nullptr};
}

TZDRHashArray::~TZDRHashArray() {
  if (!FDirectory) return;
  // The counter is 64 bits wide because FMaxIndex can be the largest Integer, which a 32-bit
  // counter could not pass. Buckets go before the directory, which holds their addresses.
  for (Int64 i = 0; i <= FMaxIndex; ++i) FreeQuietly(FDirectory[i].Bucket);
  FreeQuietly(FDirectory);
}

Cardinal TZDRHashArray::CountMask() const noexcept { return (Cardinal(1) << (32 - FKeyBits)) - 1; }

// Masks the chosen bits and shifts them down to a slot number. With KeyBits 4 and KeyShift 8 the
// mask is 0xF00, so key 0x1234 gives 0x200 and slot 2. With KeyShift 31 the mask is 0xF0000000,
// and a key with the bits 0xA0000001 goes to slot 10.
Integer TZDRHashArray::SlotOf(Integer Key) const noexcept {
  const Cardinal chosen = static_cast<Cardinal>(Key) & FMask;
  return static_cast<Integer>(FKeyShift == 31 ? chosen >> (32 - FKeyBits) : chosen >> FKeyShift);
}

Integer TZDRHashArray::SlotItemCount(Integer Slot) const noexcept {
  if (Slot < 0 || Slot > FMaxIndex) return 0;
  const TSlot& slot = FDirectory[Slot];
  // A count field of 0 means one item, so only the null bucket tells an empty slot.
  return slot.Bucket ? static_cast<Integer>(slot.Word & CountMask()) + 1 : 0;
}

// Scans the key's bucket from the front. The result points into the bucket itself, so it holds
// only until an AddValue that reallocates that bucket.
const Byte* TZDRHashArray::FindData(Integer Key) const noexcept {
  const TSlot& slot = FDirectory[SlotOf(Key)];
  if (!slot.Bucket) return nullptr;
  const Int64 n = Int64(slot.Word & CountMask()) + 1;
  for (Int64 i = 0; i < n; ++i) {
    const Byte* item = slot.Bucket + i * FItemSize;
    if (GetInt32(item) == Key) return item + 4;
  }
  return nullptr;
}

bool TZDRHashArray::AddValue(Integer Key, const void* Data) {
  // Every check runs before anything changes, so that a refused value leaves
  // the set as it was.
  if (Data && FItemDataSize < 1) throw EZDRException::CreateFmt(11665, "Invalid data size = %d", FItemDataSize);
  const Integer index = SlotOf(Key);
  TSlot& slot = FDirectory[index];
  if (!slot.Bucket) {
    // The slot is filled in only after the block is there, so a failed allocation leaves it empty.
    Byte* bucket = static_cast<Byte*>(ZDRMemoryManager()->GetMem(FBucketBytes));
    PutInt32(bucket, Key);
    if (Data) std::memcpy(bucket + 4, Data, static_cast<size_t>(FItemDataSize));
    slot.Word = static_cast<Cardinal>(index) << (32 - FKeyBits);
    slot.Bucket = bucket;
    return true;
  }
  const Int64 n = Int64(slot.Word & CountMask()) + 1;
  for (Int64 i = 0; i < n; ++i)
    if (GetInt32(slot.Bucket + i * FItemSize) == Key) return false;
  // The count field holds count - 1, so MaxCount items are the most it takes.
  if (n >= FMaxCount)
    throw EZDRException::CreateFmt(11664, "Invalid count = %d, max count = %d", n, FMaxCount);
  // Room is judged by the block's real size, not by a stored capacity. With 8-byte items and a
  // 32-byte block, the fifth item finds 32 / 8 = 4 places and the block grows by another
  // FBucketBytes.
  const Int64 blockSize = ZDRMemoryManager()->GetBlockSize(slot.Bucket);
  if (blockSize / FItemSize < n + 1) ZDRMemoryManager()->ReallocMem(slot.Bucket, false, blockSize + FBucketBytes);
  Byte* item = slot.Bucket + n * FItemSize;
  PutInt32(item, Key);
  if (Data) std::memcpy(item + 4, Data, static_cast<size_t>(FItemDataSize));
  // The old count n is the new count - 1, which is what the field stores. It is written last, so a
  // failed reallocation leaves the old count standing.
  slot.Word = (slot.Word & ~CountMask()) | static_cast<Cardinal>(n);
  return true;
}

// ---- TZDRObjectNameArray ----------------------------------------------------

namespace {

constexpr Integer NameListHeaderSize = 8;

// The step by which the buffer grows, by the size it must reach.
Integer NameBufferStep(Integer TotalSize) {
  if (TotalSize < 128) return 128;
  if (TotalSize < 512) return 256;
  if (TotalSize < 1024) return 512;
  if (TotalSize < 5120) return 1024;
  if (TotalSize < 51200) return 5120;
  if (TotalSize <= 102400) return 10240;
  return 102400;
}

Integer NameByteLength(const WideString& Name) {
  const Int64 bytes = Int64(Name.size()) * 2;
  // The limit keeps the cast to Integer from overflowing.
  if (bytes > std::numeric_limits<Integer>::max() - 64)
    throw EZDRException::CreateFmt(11953, SInvalidNameList, bytes, 1);
  return static_cast<Integer>(bytes);
}

// Writes each character low byte first, whatever the byte order of the machine; Get puts the pairs
// together the same way.
void StoreName(Byte* p, const WideString& Name) noexcept {
  for (size_t i = 0; i < Name.size(); ++i) {
    p[2 * i] = static_cast<Byte>(Name[i]);
    p[2 * i + 1] = static_cast<Byte>(Name[i] >> 8);
  }
}

}  // namespace

TZDRObjectNameArray::TZDRObjectNameArray() : FOffsets(0, 10, 100) { Clear(); }

TZDRObjectNameArray::~TZDRObjectNameArray() { FreeQuietly(FBuffer); }

Integer TZDRObjectNameArray::TotalSize() const noexcept { return GetInt32(FBuffer); }

void TZDRObjectNameArray::SetNameCount(Integer Count) noexcept { PutInt32(FBuffer + 4, Count); }

Integer TZDRObjectNameArray::EntryLength(Integer Index) const noexcept {
  return GetInt32(FBuffer + FOffsets[Index]);
}

void TZDRObjectNameArray::Clear() {
  // The new block is taken before the old one goes, so a failed allocation leaves the list intact.
  Byte* fresh = static_cast<Byte*>(ZDRMemoryManager()->GetMem(NameListHeaderSize));
  PutInt32(fresh, NameListHeaderSize);
  PutInt32(fresh + 4, 0);
  FreeQuietly(FBuffer);
  FBuffer = fresh;
  FCapacity = NameListHeaderSize;
  FOffsets.SetSize(0);
}

// Fits the block to the new size and writes the size field; the name count and FOffsets are left
// to the caller. A shrinking list gives memory back only when more than a tenth would lie unused:
// with capacity 136, a cut to 125 bytes keeps the block, as 11 is not above 13, while a cut to 100
// reallocates it.
void TZDRObjectNameArray::Resize(Integer NewTotalSize) {
  Integer capacity = FCapacity;
  if (NewTotalSize > capacity) {
    const Int64 grown = Int64(capacity) + std::max(NewTotalSize - capacity, NameBufferStep(NewTotalSize));
    capacity = static_cast<Integer>(std::min<Int64>(grown, std::numeric_limits<Integer>::max()));
  } else if (NewTotalSize < TotalSize() && capacity / 10 < capacity - NewTotalSize) {
    capacity = NewTotalSize;
  }
  if (capacity != FCapacity) {
    ZDRMemoryManager()->ReallocMem(FBuffer, false, capacity);
    FCapacity = capacity;
  }
  // Written last, since the shrink test above still reads the old size from the buffer.
  PutInt32(FBuffer, NewTotalSize);
}

WideString TZDRObjectNameArray::Get(Integer Index) const {
  if (Index < 0 || Index >= GetCount()) return {};
  const Byte* entry = FBuffer + FOffsets[Index];
  const Integer length = GetInt32(entry) / 2;
  WideString name(static_cast<size_t>(length), u'\0');
  for (Integer i = 0; i < length; ++i)
    name[static_cast<size_t>(i)] = static_cast<char16_t>(entry[4 + 2 * i] | (entry[5 + 2 * i] << 8));
  return name;
}

void TZDRObjectNameArray::Add(const WideString& Name) {
  const Integer length = NameByteLength(Name);
  const Integer offset = TotalSize();
  if (Int64(offset) + 4 + length > std::numeric_limits<Integer>::max())
    throw EZDRException::CreateFmt(11953, SInvalidNameList,
                                   Int64(offset) + 4 + length, GetCount() + 1);
  // The offset goes in before the buffer grows: both steps can fail, and this one is easily
  // undone. After Resize, GetCount already includes the new name.
  FOffsets.Append(offset);
  try {
    Resize(offset + 4 + length);
  } catch (...) {
    FOffsets.SetSize(FOffsets.Count() - 1);
    throw;
  }
  PutInt32(FBuffer + offset, length);
  StoreName(FBuffer + offset + 4, Name);
  SetNameCount(GetCount());
}

void TZDRObjectNameArray::Put(Integer Index, const WideString& Name) {
  if (Index < 0 || Index >= GetCount()) return;
  const Integer length = NameByteLength(Name);
  const Integer offset = FOffsets[Index];
  const Integer oldLength = EntryLength(Index);
  const Integer delta = length - oldLength;
  const Integer oldTotal = TotalSize();
  const Integer tailStart = offset + 4 + oldLength;
  const Integer tailBytes = oldTotal - tailStart;
  // A longer name needs the room before the tail can move up; a shorter one must pull the tail
  // down before Resize may cut the block. Replacing 4 bytes by 8 in the entry at offset 8 moves
  // the tail from 16 to 20. MoveMemory takes the source first, then the target.
  if (delta > 0) {
    if (Int64(oldTotal) + delta > std::numeric_limits<Integer>::max())
      throw EZDRException::CreateFmt(11953, SInvalidNameList,
                                     Int64(oldTotal) + delta, GetCount());
    Resize(oldTotal + delta);
    MoveMemory(FBuffer + tailStart, FBuffer + tailStart + delta, tailBytes);
  } else if (delta < 0) {
    MoveMemory(FBuffer + tailStart, FBuffer + tailStart + delta, tailBytes);
    Resize(oldTotal + delta);
  }
  for (Integer i = Index + 1; i < GetCount(); ++i) FOffsets[i] += delta;
  PutInt32(FBuffer + offset, length);
  StoreName(FBuffer + offset + 4, Name);
}

void TZDRObjectNameArray::Delete(Integer Index) {
  if (Index < 0 || Index >= GetCount()) return;
  const Integer offset = FOffsets[Index];
  const Integer entryBytes = 4 + EntryLength(Index);
  const Integer oldTotal = TotalSize();
  MoveMemory(FBuffer + offset + entryBytes, FBuffer + offset, oldTotal - offset - entryBytes);
  // Later entries start entryBytes earlier now. This must precede FOffsets.Delete, after which
  // Index names the next entry.
  for (Integer i = Index + 1; i < GetCount(); ++i) FOffsets[i] -= entryBytes;
  FOffsets.Delete(Index);
  Resize(oldTotal - entryBytes);
  SetNameCount(GetCount());
}

Integer TZDRObjectNameArray::SaveToStream(TStream& Stream, bool SizeOnly) {
  if (SizeOnly) return TotalSize();
  // The buffer is already in stored form, header included, so it goes out in one piece.
  WriteStreamBuffer(FBuffer, TotalSize(), Stream, 11954);
  return 0;
}

void TZDRObjectNameArray::LoadFromStream(TStream& Stream) {
  Byte header[4];
  ReadStreamBuffer(header, 4, Stream, 11955);
  const Integer total = GetInt32(header);
  if (total <= 0) {
    Clear();
    return;
  }
  if (total < NameListHeaderSize) throw EZDRException::CreateFmt(11953, SInvalidNameList, total, 0);
  // A damaged size must not make us take gigabytes the stream cannot fill.
  const Int64 position = Stream.Position();
  const Int64 size = Stream.Size();
  if (size - position < Int64(total) - 4)
    throw EZDRException::CreateFmt(
        11956, SCannotReadFromStream,
        position, size, total - 4, 0);

  // The list changes only once the whole of it has been read and checked.
  Byte* fresh = static_cast<Byte*>(ZDRMemoryManager()->GetMem(total));
  try {
    PutInt32(fresh, total);
    ReadStreamBuffer(fresh + 4, total - 4, Stream, 11956);
    const Integer count = GetInt32(fresh + 4);
    if (count < 0) throw EZDRException::CreateFmt(11953, SInvalidNameList, total, count);
    TZDRIntegerArray offsets(0, 10, 100);
    // Walks the entries to rebuild the offsets, checking each length before using it to step on.
    // One name of two characters has total 16: its entry is at 8 with length 4, and the walk ends
    // at 8 + 4 + 4 = 16. Ending anywhere but at total means the count and the content disagree.
    Int64 offset = NameListHeaderSize;
    for (Integer i = 0; i < count; ++i) {
      if (offset + 4 > total) throw EZDRException::CreateFmt(11953, SInvalidNameList, total, count);
      const Integer length = GetInt32(fresh + offset);
      if (length < 0 || length % 2 != 0 || offset + 4 + length > total)
        throw EZDRException::CreateFmt(11953, SInvalidNameList, total, count);
      offsets.Append(static_cast<Integer>(offset));
      offset += 4 + Int64(length);
    }
    if (offset != total) throw EZDRException::CreateFmt(11953, SInvalidNameList, total, count);
    // The last step of the try block: after it nothing can raise, so the offsets and the buffer
    // change together.
    std::swap(FOffsets, offsets);
  } catch (...) {
    FreeQuietly(fresh);
    throw;
  }
  FreeQuietly(FBuffer);
  FBuffer = fresh;
  FCapacity = total;
}
