/*
 * Checks the byte layout of a BLOB slot and of a value block's header, and the table that maps
 * handles to block addresses. A block is added, found by its handle and removed once, after which
 * that handle finds nothing, even when the same address is added again. The table is shared by the
 * threads and tests of the process, so counts are compared with the one taken at the start.
 */
#include "engine/storage/table/BLOBValueBlocks.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(BLOBValueBlocks, SlotAndHeaderAreLittleEndian) {
  Byte slot[BLOBSlotSize] = {};
  WriteBLOBSlotHandle(slot, 0x04030201);
  WriteBLOBSlotMarker(slot, BLOBSlotShared);
  // The handle fills bytes 0 to 3 and the marker bytes 4 and 5. Both marker bytes are 0xF0, so
  // only the handle shows the byte order here.
  EXPECT_EQ(std::vector<Byte>(slot, slot + 6), (std::vector<Byte>{1, 2, 3, 4, 0xF0, 0xF0}));
  EXPECT_EQ(ReadBLOBSlotHandle(slot), 0x04030201u);
  EXPECT_EQ(ReadBLOBSlotMarker(slot), BLOBSlotShared);

  Byte block[BLOBValueHeaderSize] = {};
  WriteBLOBValueHeader(block, {-2, 0x0102030405060708LL});
  // The block count -2 is FE FF FF FF in two's complement, and the eight-byte size follows
  // directly at offset 4.
  EXPECT_EQ(std::vector<Byte>(block, block + 12),
            (std::vector<Byte>{0xFE, 0xFF, 0xFF, 0xFF, 8, 7, 6, 5, 4, 3, 2, 1}));
  const TZDRBLOBValueHeader h = ReadBLOBValueHeader(block);
  EXPECT_EQ(h.BlockCount, -2);
  EXPECT_EQ(h.UncompressedSize, 0x0102030405060708LL);
}

TEST(BLOBValueBlocks, HandlesNameTheirBlockUntilRemoved) {
  int a = 0, b = 0;
  const Integer before = BLOBValueBlockCount();
  const Cardinal ha = AddBLOBValueBlock(&a);
  const Cardinal hb = AddBLOBValueBlock(&b);
  EXPECT_NE(ha, 0u);
  EXPECT_NE(ha, hb);
  EXPECT_EQ(FindBLOBValueBlock(ha), &a);
  EXPECT_EQ(FindBLOBValueBlock(hb), &b);
  EXPECT_EQ(BLOBValueBlockCount(), before + 2);
  EXPECT_EQ(FindBLOBValueBlock(0), nullptr);
  EXPECT_EQ(RemoveBLOBValueBlock(ha), &a);
  EXPECT_EQ(FindBLOBValueBlock(ha), nullptr);
  EXPECT_EQ(RemoveBLOBValueBlock(ha), nullptr) << "removed once only";
  // The entry is taken again, but the old handle does not name the new block.
  const Cardinal hc = AddBLOBValueBlock(&a);
  EXPECT_NE(hc, ha);
  EXPECT_EQ(FindBLOBValueBlock(ha), nullptr);
  EXPECT_EQ(RemoveBLOBValueBlock(hc), &a);
  EXPECT_EQ(RemoveBLOBValueBlock(hb), &b);
  EXPECT_EQ(BLOBValueBlockCount(), before);
}

TEST(BLOBValueBlocks, ThreadsShareTheTable) {
  const Integer before = BLOBValueBlockCount();
  std::vector<std::thread> threads;
  std::vector<int> misses(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t, &misses] {
      // The vector gets its full size first and never grows, so the addresses handed to the table
      // stay valid until they are removed.
      std::vector<int> values(500);
      std::vector<Cardinal> handles;
      for (int& v : values) handles.push_back(AddBLOBValueBlock(&v));
      for (size_t i = 0; i < values.size(); ++i)
        if (RemoveBLOBValueBlock(handles[i]) != &values[i]) ++misses[t];
    });
  // Each thread counts only in its own element of misses, so no lock is needed, but the counts may
  // be read only after the joins.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(misses, std::vector<int>(4, 0));
  EXPECT_EQ(BLOBValueBlockCount(), before);
}

}  // namespace
