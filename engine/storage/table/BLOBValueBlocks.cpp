/*
 * Hands out 32-bit handles for BLOB value blocks in memory, so that a record buffer can name a
 * block without holding its pointer. One table, shared by the whole process and guarded by a
 * mutex, maps each handle to its block and recognises handles of removed blocks by a reuse count.
 * The blocks are neither allocated nor freed here: removing one gives its pointer back to the
 * caller. The remaining functions read and write the slot and header fields byte by byte, in
 * little-endian order.
 */
#include "engine/storage/table/BLOBValueBlocks.h"

#include <mutex>
#include <vector>

#include "engine/foundations/ZDRException.h"

namespace {

// Entry number + 1 in the low bits, the entry's reuse count in the high ones.
constexpr Cardinal EntryBits = 24;
constexpr Cardinal EntryMask = (Cardinal(1) << EntryBits) - 1;
constexpr Cardinal MaxEntries = EntryMask;  // entry numbers 0 .. EntryMask - 1

struct TEntry {
  void* Block = nullptr;
  Byte Generation = 0;
};

class TBlockTable {
public:
  // Block must not be null, since a null block marks a free entry. Freed entries are reused before
  // the table grows. The first block gets handle 1; once it is removed, the next one takes the
  // same entry with reuse count 1 and gets 0x01000001. No handle is 0, because the low part is the
  // entry number plus 1.
  Cardinal Add(void* Block) {
    std::lock_guard<std::mutex> guard(FMutex);
    Cardinal entry;
    if (!FFree.empty()) {
      entry = FFree.back();
      FFree.pop_back();
    } else {
      if (FEntries.size() >= MaxEntries)
        throw EZDRException(10428, "Cannot register BLOB value block - too many BLOB values in use");
      entry = static_cast<Cardinal>(FEntries.size());
      FEntries.emplace_back();
    }
    TEntry& e = FEntries[entry];
    e.Block = Block;
    ++FCount;
    return (Cardinal(e.Generation) << EntryBits) | (entry + 1);
  }

  void* Find(Cardinal Handle) noexcept {
    std::lock_guard<std::mutex> guard(FMutex);
    TEntry* e = Lookup(Handle);
    return e != nullptr ? e->Block : nullptr;
  }

  void* Remove(Cardinal Handle) noexcept {
    std::lock_guard<std::mutex> guard(FMutex);
    TEntry* e = Lookup(Handle);
    if (e == nullptr) return nullptr;
    void* block = e->Block;
    e->Block = nullptr;
    // The new count makes every copy of the removed handle fail in Lookup, even after the entry is
    // given to another block.
    ++e->Generation;
    --FCount;
    // Growing the free list may throw, which must not leave this noexcept method. The block is
    // already detached, so the caller still gets it.
    try {
      FFree.push_back((Handle & EntryMask) - 1);
    } catch (...) {
      // The entry is only lost for reuse.
    }
    return block;
  }

  Integer Count() noexcept {
    std::lock_guard<std::mutex> guard(FMutex);
    return FCount;
  }

private:
  // The caller must hold FMutex; taking it here again would block, as it is not recursive. Handle
  // 0, an entry past the end, a free entry and an outdated reuse count all give nullptr.
  TEntry* Lookup(Cardinal Handle) noexcept {
    const Cardinal entry = Handle & EntryMask;
    if (entry == 0 || entry > FEntries.size()) return nullptr;
    TEntry& e = FEntries[entry - 1];
    if (e.Block == nullptr || e.Generation != static_cast<Byte>(Handle >> EntryBits)) return nullptr;
    return &e;
  }

  std::mutex FMutex;
  std::vector<TEntry> FEntries;
  std::vector<Cardinal> FFree;
  Integer FCount = 0;
};

TBlockTable& Blocks() {
  // Never destroyed: record buffers of other statics may still name blocks
  // while the program ends.
  static TBlockTable* table = new TBlockTable();
  return *table;
}

// Writes the lowest byte first whatever the machine's own order, and needs no alignment:
// 0x01000001 in 4 bytes becomes 01 00 00 01.
void PutLE(Byte* p, unsigned long long v, int bytes) noexcept {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<Byte>(v >> (8 * i));
}

unsigned long long GetLE(const Byte* p, int bytes) noexcept {
  unsigned long long v = 0;
  // The byte is widened before the shift, because shifts of up to 56 bits would not fit an int.
  for (int i = 0; i < bytes; ++i) v |= static_cast<unsigned long long>(p[i]) << (8 * i);
  return v;
}

}  // namespace

Cardinal ReadBLOBSlotHandle(const void* Slot) noexcept {
  return static_cast<Cardinal>(GetLE(static_cast<const Byte*>(Slot), 4));
}

void WriteBLOBSlotHandle(void* Slot, Cardinal Handle) noexcept { PutLE(static_cast<Byte*>(Slot), Handle, 4); }

Word ReadBLOBSlotMarker(const void* Slot) noexcept {
  // The marker takes bytes 4 and 5 of the slot, right after the 4-byte handle, so either can be
  // rewritten without touching the other.
  return static_cast<Word>(GetLE(static_cast<const Byte*>(Slot) + 4, 2));
}

void WriteBLOBSlotMarker(void* Slot, Word Marker) noexcept { PutLE(static_cast<Byte*>(Slot) + 4, Marker, 2); }

// The header takes 12 bytes with no padding: the block count in bytes 0 to 3 and the uncompressed
// size in bytes 4 to 11. ReadBLOBValueHeader relies on the same offsets.
void WriteBLOBValueHeader(void* Block, const TZDRBLOBValueHeader& Header) noexcept {
  auto* p = static_cast<Byte*>(Block);
  PutLE(p, static_cast<Cardinal>(Header.BlockCount), 4);
  PutLE(p + 4, static_cast<unsigned long long>(Header.UncompressedSize), 8);
}

TZDRBLOBValueHeader ReadBLOBValueHeader(const void* Block) noexcept {
  const auto* p = static_cast<const Byte*>(Block);
  TZDRBLOBValueHeader h;
  h.BlockCount = static_cast<Integer>(static_cast<Cardinal>(GetLE(p, 4)));
  h.UncompressedSize = static_cast<Int64>(GetLE(p + 4, 8));
  return h;
}

Cardinal AddBLOBValueBlock(void* Block) { return Blocks().Add(Block); }

void* FindBLOBValueBlock(Cardinal Handle) noexcept { return Blocks().Find(Handle); }

void* RemoveBLOBValueBlock(Cardinal Handle) noexcept { return Blocks().Remove(Handle); }

Integer BLOBValueBlockCount() noexcept { return Blocks().Count(); }
