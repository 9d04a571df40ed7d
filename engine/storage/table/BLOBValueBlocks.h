// The BLOB values that record buffers hold.
//
// A BLOB field's slot in a record buffer is as wide as the stored record
// layout makes it: 4 bytes that name the value block, then a 16-bit marker.
// A pointer of this platform does not fit in 4 bytes, so the slot holds a
// handle instead: a 32-bit number (0 = no block) that the process-wide table
// below turns into the block's address. Record layouts, and every stored form
// that copies record buffers, therefore keep their sizes.
//
// Slot layout (little-endian):
//   0  UInt32  handle of the value block, 0 for a null or empty value
//   4  UInt16  marker: BLOBSlotOwned when the block was made or replaced
//              through this buffer (the buffer owns it), BLOBSlotShared
//              otherwise
//
// Value block (a block of the engine allocator, 12 + compressed bytes long):
//   0  Int32   BlockCount        low 32 bits of the compressed stream's count
//   4  Int64   UncompressedSize
//   12 ...     the compressed stream's underlying bytes from its start
#pragma once

#include "platform/rtl/Types.h"

inline constexpr Word BLOBSlotOwned = 0x0F0F;
inline constexpr Word BLOBSlotShared = 0xF0F0;
inline constexpr Integer BLOBSlotSize = 6;
inline constexpr Integer BLOBValueHeaderSize = 12;

// The handle and the marker of the slot at Slot.
Cardinal ReadBLOBSlotHandle(const void* Slot) noexcept;
void WriteBLOBSlotHandle(void* Slot, Cardinal Handle) noexcept;
Word ReadBLOBSlotMarker(const void* Slot) noexcept;
void WriteBLOBSlotMarker(void* Slot, Word Marker) noexcept;

// The header of a value block.
struct TZDRBLOBValueHeader {
  Integer BlockCount = 0;
  Int64 UncompressedSize = 0;
};
void WriteBLOBValueHeader(void* Block, const TZDRBLOBValueHeader& Header) noexcept;
TZDRBLOBValueHeader ReadBLOBValueHeader(const void* Block) noexcept;

// The process-wide table of value blocks; every call may run on any thread.
// A handle carries a few bits of its entry's reuse count, so a handle kept
// after its block was removed does not name the next block that takes the
// entry.
//
// Registers Block (not owned by the table) and answers its handle, never 0.
// A table that has no room left raises 10428 "Cannot register BLOB value
// block - too many BLOB values in use".
Cardinal AddBLOBValueBlock(void* Block);
// The block of Handle; nullptr for 0 and for a handle the table does not hold.
void* FindBLOBValueBlock(Cardinal Handle) noexcept;
// Forgets Handle and answers its block (nullptr as for FindBLOBValueBlock);
// the caller frees the block.
void* RemoveBLOBValueBlock(Cardinal Handle) noexcept;
// Blocks registered now.
Integer BLOBValueBlockCount() noexcept;
