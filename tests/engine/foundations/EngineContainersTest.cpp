/*
 * Pins down the exact behaviour of the engine's containers: capacities after each growth or
 * shrink, slot numbers in the hash set, and the stored bytes of the packed name list. The scan
 * tests run a round trip in which index conditions are taken out of fake expressions, appended to
 * the condition list with allocated key buffers, and then put back while the buffers are freed.
 * Refusals are checked by error code, often with the full message, and then by showing that the
 * container did not change. The fake comparisons, expressions and index definitions come from a
 * test header.
 */
#include "engine/foundations/EngineContainers.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/foundations/MemoryManager.h"
#include "engine/foundations/ZDRStreams.h"
#include "tests/engine/foundations/RaisedZDRError.h"
#include "tests/engine/foundations/ScanExpressionDouble.h"

namespace {

// Copies just the bytes in use. Capacity may be larger than TotalSize, and the spare bytes must
// not take part in a comparison.
std::vector<Byte> Bytes(const TZDRObjectNameArray& Names) {
  return std::vector<Byte>(Names.Buffer(), Names.Buffer() + Names.TotalSize());
}

// Starts at the beginning of the stream memory whatever the position is, so it can be called right
// after a write.
std::vector<Byte> StreamBytes(TZDRMemoryStream& Stream) {
  return std::vector<Byte>(Stream.Memory(), Stream.Memory() + Stream.Size());
}

// The write leaves the position at the end, so it is set back to 0; otherwise a following load
// would find nothing to read.
void WriteBytes(TZDRMemoryStream& Stream, const std::vector<Byte>& Data) {
  Stream.Write(Data.data(), static_cast<Integer>(Data.size()));
  Stream.SetPosition(0);
}

// ---- growable arrays -------------------------------------------------------

TEST(TZDRIntegerArray, GrowsInDoublingStepsAndShrinksWhenMuchLiesUnused) {
  TZDRIntegerArray a(0, 10, 100);
  std::vector<Integer> capacities;
  for (Integer i = 0; i < 25; ++i) {
    a.Append(i * 3);
    capacities.push_back(a.Capacity());
  }
  // The step is doubled before it is added: 10 becomes 20 on the first append, giving capacity 20.
  // The 21st append doubles it to 40, and 20 + 40 gives 60.
  EXPECT_EQ(capacities.front(), 20);
  EXPECT_EQ(capacities[19], 20);
  EXPECT_EQ(capacities[20], 60);
  EXPECT_EQ(a.GrowDelta(), 40);
  EXPECT_EQ(a.Count(), 25);
  for (Integer i = 0; i < 25; ++i) EXPECT_EQ(a[i], i * 3);

  // With 5 of 60 places used, the capacity drops to the count itself. The shrink step is kept
  // apart from the growth step: it reads 20 here, while the growth step had reached 40.
  a.SetSize(5);
  EXPECT_EQ(a.Capacity(), 5);
  EXPECT_EQ(a.ShrinkDelta(), 20);
  EXPECT_EQ(a[4], 12);

  // Slack within the threshold is kept.
  TZDRIntegerArray b(30, 10, 100);
  EXPECT_EQ(b.Capacity(), 30);
  b.SetSize(25);
  EXPECT_EQ(b.Capacity(), 30);
  EXPECT_EQ(b.Count(), 25);

  // Size zero releases the whole buffer, since 30 unused places exceed the slack that was
  // tolerated for 5.
  b.SetSize(0);
  EXPECT_EQ(b.Count(), 0);
  EXPECT_EQ(b.Capacity(), 0);
}

TEST(TZDRIntegerArray, GrowthStepStopsAtMaxDeltaAndFallsBackToTheSizeAsked) {
  TZDRIntegerArray a(0, 10, 15);
  // Doubling 10 would give 20, but the third constructor argument limits the step to 15.
  a.Append(1);
  EXPECT_EQ(a.Capacity(), 15);
  // 15 + 15 is 30, still short of 100, so the capacity becomes the requested size with nothing
  // added.
  a.SetSize(100);  // one step of 15 does not reach 100
  EXPECT_EQ(a.Capacity(), 100);
  // Here one step is enough: 100 + 15 covers 101.
  a.SetSize(101);
  EXPECT_EQ(a.Capacity(), 115);
}

TEST(TZDRIntegerArray, SearchesDeletesAndAppendsUnique) {
  TZDRIntegerArray a(0, 10, 100);
  // Append takes duplicates without checking, so 3 is stored twice and IndexOf must report the
  // lower of its positions.
  for (Integer v : {7, 3, 9, 3}) a.Append(v);
  EXPECT_EQ(a.IndexOf(3), 1);
  EXPECT_EQ(a.IndexOf(4), -1);
  EXPECT_TRUE(a.Contains(9));
  EXPECT_FALSE(a.AppendUnique(9));
  EXPECT_TRUE(a.AppendUnique(11));
  EXPECT_EQ(a.Count(), 5);
  // Delete takes a position, not a value. The later items move down one place in order, and the
  // second 3 survives at index 2.
  a.Delete(1);
  EXPECT_EQ(a.Count(), 4);
  EXPECT_EQ(a[0], 7);
  EXPECT_EQ(a[1], 9);
  EXPECT_EQ(a[2], 3);
  EXPECT_EQ(a[3], 11);
}

TEST(TZDRPointerArray, KeepsFullWidthAddresses) {
  TZDRPointerArray a(0, 10, 100);
  // The two addresses differ by one byte, so rounding or cutting an address to fewer bits would
  // show up in the comparison.
  static Byte block[2];
  a.Append(block);
  a.Append(block + 1);
  EXPECT_EQ(a[0], static_cast<void*>(block));
  EXPECT_EQ(a[1], static_cast<void*>(block + 1));
}

// ---- scan conditions -------------------------------------------------------

TEST(TZDRScanSearchConditionArray, NewConditionsAndCopies) {
  TZDRScanSearchCondition fresh;
  EXPECT_EQ(fresh.Kind, 0);
  EXPECT_EQ(fresh.KeyBuffer, nullptr);
  EXPECT_EQ(fresh.KeyColumnCount, 0);
  // Minus one means no index, because 0 is a real index id, as the extraction test shows.
  EXPECT_EQ(fresh.IndexId, -1);
  EXPECT_EQ(fresh.Expression, nullptr);

  TFakeExpression e;
  TZDRScanSearchConditionArray a;
  // This entry gets nothing but the expression; its other fields keep the defaults, which is why
  // kind 0 and index id -1 are expected below.
  a.AddExpression(AsExpression(e));
  Byte key[4] = {};
  TZDRScanSearchCondition condition;
  condition.Kind = 4;
  condition.KeyBuffer = key;
  condition.KeyColumnCount = 2;
  condition.IndexId = 7;
  a.Add(condition);
  condition.IndexId = 8;  // the array holds its own copy

  ASSERT_EQ(a.Count(), 2);
  EXPECT_EQ(a[0].Expression, AsExpression(e));
  EXPECT_EQ(a[0].IndexId, -1);
  EXPECT_EQ(a[0].Kind, 0);
  EXPECT_EQ(a[1].Kind, 4);
  // The copy is shallow: the array stores the address of the key, so the key bytes must live as
  // long as the entry is used.
  EXPECT_EQ(a[1].KeyBuffer, key);
  EXPECT_EQ(a[1].KeyColumnCount, 2);
  EXPECT_EQ(a[1].IndexId, 7);

  a.Delete(0);
  ASSERT_EQ(a.Count(), 1);
  EXPECT_EQ(a[0].IndexId, 7);
}

TEST(TZDRScanSearchConditionArray, RefusesEmptyConditionsAndBadIndices) {
  TZDRScanSearchConditionArray a;
  // A null expression is accepted here and still takes up an entry. The count of 1 in the messages
  // below comes from it.
  a.AddExpression(nullptr);
  EXPECT_EQ(RaisedZDRError([&] { a.Add(TZDRScanSearchCondition{}); }, 10388),
            "Invalid scan condition - indexID = -1, count = 1 - Native error: 10388");
  EXPECT_EQ(a.Count(), 1);
  // These are the nearest bad positions on either side: one below zero and one equal to the count.
  for (Integer bad : {-1, 1}) {
    EXPECT_EQ(RaisedZDRError([&] { a.Delete(bad); }, 10413),
              "Invalid item number - ItemNo = " + std::to_string(bad) + ", ItemCount = 1 - Native error: 10413");
  }
  EXPECT_EQ(a.Count(), 1);
}

// Two expressions share three comparisons, of which ID and SIZE have an index and NAME has none.
// The comparisons are declared before the expressions that point to them, so they are built first
// and destroyed last.
struct ScanFixture : ::testing::Test {
  TFakeComparison idEquals{u"ID", 1, 42};
  TFakeComparison nameLess{u"NAME", 2, 5};
  TFakeComparison sizeGreater{u"SIZE", 3, -9};
  TFakeExpression both{{&idEquals, &nameLess}};
  TFakeExpression single{{&sizeGreater}};
  TFakeIndexDefs defs{{{u"ID", 0}, {u"SIZE", 3}}};
  TFakeScanExpressions support;
};

TEST_F(ScanFixture, ExtractsIndexConditionsAndHandsThemBack) {
  // Taken before extraction, so that the last check can tell whether every key buffer allocated on
  // the way was given back.
  const Int64 allocatedBefore = ZDRMemoryManager()->AllocatedBytes();
  TZDRScanSearchConditionArray a;
  a.AddExpression(AsExpression(both));
  a.AddExpression(AsExpression(single));
  TZDRExtractedConditions extracted;
  a.ExtractIndexConditions(support, AsIndexDefs(defs), extracted);

  // The index conditions come after the expressions, in expression order.
  ASSERT_EQ(a.Count(), 4);
  // The kind and the key value come from the comparison: ID was declared with kind 1 and value 42,
  // SIZE with kind 3 and value -9.
  EXPECT_EQ(a[2].Kind, 1);
  EXPECT_EQ(a[2].IndexId, 0);
  EXPECT_EQ(a[2].KeyColumnCount, 1);
  EXPECT_EQ(TFakeScanExpressions::KeyValue(a[2].KeyBuffer), 42);
  EXPECT_EQ(a[3].Kind, 3);
  EXPECT_EQ(a[3].IndexId, 3);
  EXPECT_EQ(TFakeScanExpressions::KeyValue(a[3].KeyBuffer), -9);
  ASSERT_EQ(extracted.size(), 2u);
  EXPECT_EQ(extracted[0].Comparison, AsNode(idEquals));
  EXPECT_EQ(extracted[0].Expression, AsExpression(both));
  // The record and the condition point to the same buffer, so it must be freed once, through the
  // record.
  EXPECT_EQ(extracted[0].KeyBuffer, a[2].KeyBuffer);
  EXPECT_EQ(extracted[1].Comparison, AsNode(sizeGreater));
  // What an index serves has left the expressions.
  EXPECT_EQ(both.Operands, std::vector<TFakeComparison*>{&nameLess});
  EXPECT_TRUE(single.Operands.empty());

  // Frees the key buffers and puts the comparisons back. The array is not passed in, and a[2] and
  // a[3] share those buffers, so their KeyBuffer must not be read after this call.
  TZDRScanSearchConditionArray::ReleaseExtracted(support, extracted);
  EXPECT_TRUE(extracted.empty());
  EXPECT_EQ(support.Restored, 2);
  // A restored comparison is appended at the end, so the original order of ID before NAME is not
  // brought back.
  EXPECT_EQ(both.Operands, (std::vector<TFakeComparison*>{&nameLess, &idEquals}));
  EXPECT_EQ(single.Operands, std::vector<TFakeComparison*>{&sizeGreater});
  EXPECT_EQ(ZDRMemoryManager()->AllocatedBytes(), allocatedBefore);  // key buffers freed
}

// Each case leaves out one part of the middle record and expects its own code: 20060 without the
// expression, 20061 without the comparison, 20062 without the key buffer.
TEST_F(ScanFixture, ReleaseRefusesRecordsWithMissingParts) {
  struct Case {
    Integer Code;
    TZDRExtractedCondition Broken;
  };
  // This memory is on the stack and must never reach the memory manager, so a record has to be
  // checked in full before its buffer is freed.
  Byte spare[4];
  const Case cases[] = {
      {20060, {spare, AsNode(idEquals), nullptr}},
      {20061, {spare, nullptr, AsExpression(both)}},
      {20062, {nullptr, AsNode(idEquals), AsExpression(both)}},
  };
  for (const Case& c : cases) {
    TFakeExpression target;
    TZDRExtractedConditions extracted;
    // The first record is complete and will be released, so it needs a block from the memory
    // manager, unlike the two after it.
    extracted.push_back({ZDRMemoryManager()->GetMem(4), AsNode(nameLess), AsExpression(target)});
    extracted.push_back(c.Broken);
    // A complete record after the broken one shows that the release stops at the failure and does
    // not skip over it.
    extracted.push_back({spare, AsNode(sizeGreater), AsExpression(target)});
    EXPECT_EQ(RaisedZDRError([&] { TZDRScanSearchConditionArray::ReleaseExtracted(support, extracted); }, c.Code),
              "Pointer is nil - Native error: " + std::to_string(c.Code));
    // The first went back; the broken one and those after it stay.
    EXPECT_EQ(target.Operands, std::vector<TFakeComparison*>{&nameLess});
    // Three records went in and the released one was removed, so a later call could not free its
    // buffer twice.
    EXPECT_EQ(extracted.size(), 2u);
  }
}

// ---- hash set --------------------------------------------------------------

TEST(TZDRHashArray, KeysChooseSlotsByTheirLowBitsAndAreKeptOnce) {
  // The arguments are item data size, key bits, key shift and bucket capacity. Eight bits give 256
  // slots, and without data an item is just its 4-byte key, so 100 items take 400 bytes.
  TZDRHashArray h(0, 8, 0, 100);
  EXPECT_EQ(h.MaxIndex(), 255);
  EXPECT_EQ(h.MaxCount(), Int64(1) << 24);
  EXPECT_EQ(h.Mask(), 0xFFu);
  EXPECT_EQ(h.ItemSize(), 4);
  EXPECT_EQ(h.BucketBytes(), 400);
  EXPECT_TRUE(h.AddValue(1, nullptr));
  // 257 is 0x101, whose low byte is 1, so it shares slot 1 with key 1 and is still a different
  // key.
  EXPECT_TRUE(h.AddValue(257, nullptr));
  EXPECT_FALSE(h.AddValue(1, nullptr));
  EXPECT_EQ(h.SlotOf(1), 1);
  EXPECT_EQ(h.SlotOf(257), 1);
  EXPECT_EQ(h.SlotItemCount(1), 2);
  EXPECT_EQ(h.SlotItemCount(0), 0);
  EXPECT_NE(h.FindData(257), nullptr);
  // 513 also maps to slot 1 but was never added: a lookup must compare whole keys, not just find a
  // filled slot.
  EXPECT_EQ(h.FindData(513), nullptr);
}

TEST(TZDRHashArray, ShiftedAndTopBitSlots) {
  struct Case {
    Integer KeyBits, KeyShift;
    Cardinal Mask;
    // Keys are signed, so one with its top bit set is negative. The slot must still come out as a
    // small positive number, so the shift may not carry the sign along.
    Integer Key, Slot;
  };
  // Four bits shifted by 4 give mask 0xF0, and 0x35 masks to 0x30, slot 3. Shifted by 30, two of
  // the four bits remain, and 0x80000001 gives slot 2. A shift of 31 is different: the mask covers
  // the top KeyBits bits, so 0xA0000001 lands in slot 10.
  const Case cases[] = {
      {4, 4, 0xF0u, 0x35, 3},
      {4, 30, 0xC0000000u, static_cast<Integer>(0x80000001u), 2},  // the mask keeps what fits in 32 bits
      {4, 31, 0xF0000000u, static_cast<Integer>(0xA0000001u), 10},
      {1, 31, 0x80000000u, static_cast<Integer>(0x80000000u), 1},
  };
  for (const Case& c : cases) {
    TZDRHashArray h(0, c.KeyBits, c.KeyShift, 4);
    EXPECT_EQ(h.Mask(), c.Mask) << c.KeyBits << " " << c.KeyShift;
    EXPECT_EQ(h.SlotOf(c.Key), c.Slot) << c.KeyBits << " " << c.KeyShift;
    EXPECT_TRUE(h.AddValue(c.Key, nullptr));
    EXPECT_EQ(h.SlotItemCount(c.Slot), 1);
  }
}

TEST(TZDRHashArray, BucketsGrowAndKeepTheDataAfterEachKey) {
  // Buckets start with room for two items, so seven keys in one slot force several enlargements,
  // each of which must carry keys and data along.
  TZDRHashArray h(4, 2, 0, 2);
  for (Integer i = 0; i < 7; ++i) {
    const Byte data[4] = {Byte(i), Byte(i + 1), Byte(i + 2), 0xEE};
    EXPECT_TRUE(h.AddValue(i * 4, data));  // all in slot 0
  }
  EXPECT_EQ(h.SlotItemCount(0), 7);
  // Key 12 is already there from i = 3. The duplicate is turned down without an error for the null
  // data, and the loop below shows the old data unchanged.
  EXPECT_FALSE(h.AddValue(12, nullptr));
  for (Integer i = 0; i < 7; ++i) {
    const Byte* data = h.FindData(i * 4);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::vector<Byte>(data, data + 4), (std::vector<Byte>{Byte(i), Byte(i + 1), Byte(i + 2), 0xEE}));
  }
}

TEST(TZDRHashArray, RefusesBadShapesAndDataWithoutRoom) {
  for (Integer bits : {0, 32, -1}) {
    EXPECT_EQ(RaisedZDRError([&] { TZDRHashArray h(0, bits, 0, 10); }, 11662),
              "Error setting Key, invalid KeySize = " + std::to_string(bits) +
                  ". KeySize should be >= 0 and < 32 - Native error: 11662");
  }
  EXPECT_EQ(RaisedZDRError([] { TZDRHashArray h(0, 4, 32, 10); }, 11663),
            "Error creating hash array - invalid KeyShift = 32 - Native error: 11663");
  EXPECT_EQ(RaisedZDRError([] { TZDRHashArray h(0, 4, 0, 0); }, 11663),
            "Error creating hash array - invalid BucketCapacity = 0 - Native error: 11663");
  EXPECT_EQ(RaisedZDRError([] { TZDRHashArray h(-1, 4, 0, 10); }, 11663),
            "Error creating hash array - invalid ItemDataSize = -1 - Native error: 11663");

  TZDRHashArray h(0, 4, 0, 10);
  const Byte data[1] = {1};
  // The set was made with item data size 0, so any data is refused. Key 5 tries it on an empty
  // slot; 21 shares the low four bits of 5 and tries it on a filled one.
  EXPECT_EQ(RaisedZDRError([&] { h.AddValue(5, data); }, 11665), "Invalid data size = 0 - Native error: 11665");
  EXPECT_EQ(h.FindData(5), nullptr);  // nothing was added
  EXPECT_TRUE(h.AddValue(5, nullptr));
  EXPECT_EQ(RaisedZDRError([&] { h.AddValue(21, data); }, 11665), "Invalid data size = 0 - Native error: 11665");
  EXPECT_EQ(h.SlotItemCount(5), 1);
}

// ---- packed names ----------------------------------------------------------

TEST(TZDRObjectNameArray, StoredFormOfTwoNames) {
  TZDRObjectNameArray names;
  // An empty list still has its 8-byte header: the total size, which counts itself, then the
  // number of names.
  EXPECT_EQ(Bytes(names), (std::vector<Byte>{8, 0, 0, 0, 0, 0, 0, 0}));
  names.Add(u"ab");
  names.Add(u"c");
  // Each name is a 4-byte length in bytes followed by UTF-16 text without a terminator: 8 + (4 +
  // 4) + (4 + 2) = 22.
  EXPECT_EQ(Bytes(names), (std::vector<Byte>{22, 0, 0, 0, 2, 0, 0, 0,  //
                                             4, 0, 0, 0, 'a', 0, 'b', 0,  //
                                             2, 0, 0, 0, 'c', 0}));
  EXPECT_EQ(names.GetCount(), 2);
  EXPECT_EQ(names.Get(0), u"ab");
  EXPECT_EQ(names.Get(1), u"c");
  // Positions outside the list give an empty text, not an error, so the result alone does not tell
  // a missing name from an empty one.
  EXPECT_EQ(names.Get(2), u"");
  EXPECT_EQ(names.Get(-1), u"");

  TZDRMemoryStream stream;
  // With true the call just reports the size needed and writes nothing; with false it writes and
  // returns 0.
  EXPECT_EQ(names.SaveToStream(stream, true), 22);
  EXPECT_EQ(stream.Size(), 0);
  EXPECT_EQ(names.SaveToStream(stream, false), 0);
  EXPECT_EQ(StreamBytes(stream), Bytes(names));

  names.Delete(0);
  EXPECT_EQ(Bytes(names), (std::vector<Byte>{14, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 'c', 0}));
  EXPECT_EQ(names.Get(0), u"c");
  names.Delete(5);  // ignored
  EXPECT_EQ(names.TotalSize(), 14);
  names.Delete(0);
  EXPECT_EQ(Bytes(names), (std::vector<Byte>{8, 0, 0, 0, 0, 0, 0, 0}));
  names.Delete(0);  // an empty list stays empty
  EXPECT_EQ(names.TotalSize(), 8);
}

TEST(TZDRObjectNameArray, PutMovesTheLaterNames) {
  TZDRObjectNameArray names;
  for (const char16_t* n : {u"one", u"two", u"three"}) names.Add(n);
  // The new name has six characters, 12 bytes in place of 6, so the third name must move up by 6
  // bytes.
  names.Put(1, u"\u00e9l\u4e16ven");
  EXPECT_EQ(names.Get(0), u"one");
  EXPECT_EQ(names.Get(1), u"\u00e9l\u4e16ven");
  EXPECT_EQ(names.Get(2), u"three");
  EXPECT_EQ(names.TotalSize(), 8 + (4 + 6) + (4 + 12) + (4 + 10));
  // UTF-16LE: each character low byte first.
  EXPECT_EQ(names.Buffer()[18], 12);
  EXPECT_EQ(std::vector<Byte>(names.Buffer() + 22, names.Buffer() + 28),
            (std::vector<Byte>{0xE9, 0, 'l', 0, 0x16, 0x4E}));
  // An empty name keeps its 4-byte length field, so it still counts and the names after it keep
  // their positions.
  names.Put(1, u"");
  EXPECT_EQ(names.Get(1), u"");
  EXPECT_EQ(names.Get(2), u"three");
  EXPECT_EQ(names.TotalSize(), 8 + (4 + 6) + 4 + (4 + 10));
  // Position 3 equals the count. Put replaces existing names and does not append.
  names.Put(3, u"ignored");
  EXPECT_EQ(names.GetCount(), 3);
  names.Add(u"four");
  EXPECT_EQ(names.Get(3), u"four");
  // The list was 36 bytes long, and the new length field takes 36 to 39, so the text begins at 40.
  EXPECT_EQ(names.Buffer()[40], 'f');
}

TEST(TZDRObjectNameArray, BufferGrowsByStepsAndGivesMemoryBack) {
  TZDRObjectNameArray names;
  EXPECT_EQ(names.Capacity(), 8);
  names.Add(u"ab");
  // 16 bytes are needed, and a buffer still below 128 bytes grows by a step of 128.
  EXPECT_EQ(names.Capacity(), 8 + 128);
  names.Add(WideString(100, u'x'));  // 220 bytes: steps of 256 from 128 up
  EXPECT_EQ(names.Capacity(), 136 + 256);
  names.Delete(1);  // 16 of 392 bytes used
  EXPECT_EQ(names.Capacity(), 16);
  EXPECT_EQ(names.Get(0), u"ab");
}

TEST(TZDRObjectNameArray, LoadsWhatItSavedAndEmptiesOnSizeZero) {
  TZDRObjectNameArray names;
  // The empty name in the middle checks that a zero length is read as a name and not as the end of
  // the list.
  for (const char16_t* n : {u"Contacts", u"", u"Notes"}) names.Add(n);
  TZDRMemoryStream stream;
  names.SaveToStream(stream, false);
  stream.SetPosition(0);
  TZDRObjectNameArray loaded;
  // Loading must replace this name, not add to it.
  loaded.Add(u"old");
  loaded.LoadFromStream(stream);
  EXPECT_EQ(Bytes(loaded), Bytes(names));
  EXPECT_EQ(loaded.Get(2), u"Notes");
  // Adding after a load shows that the size and count in use were taken over from the stream too.
  loaded.Add(u"x");
  EXPECT_EQ(loaded.Get(3), u"x");

  TZDRMemoryStream zero;
  // A size of zero with no count after it is a valid stored form of the empty list, next to the
  // usual 8-byte header.
  WriteBytes(zero, {0, 0, 0, 0});
  loaded.LoadFromStream(zero);
  EXPECT_EQ(loaded.GetCount(), 0);
  EXPECT_EQ(loaded.TotalSize(), 8);
}

TEST(TZDRObjectNameArray, DamagedOrShortStreamsLeaveTheListAsItWas) {
  struct Case {
    const char* What;
    std::vector<Byte> Data;
    Integer Code;
  };
  // 11955 means the size field itself is cut short, 11956 that fewer bytes follow than it
  // announces, and 11953 that all bytes came but contradict each other. For example, size 12
  // leaves room for one length field while the count says 2.
  const Case cases[] = {
      {"no size", {22, 0}, 11955},
      {"short content", {22, 0, 0, 0, 2, 0, 0, 0, 4, 0}, 11956},
      {"size below the header", {4, 0, 0, 0}, 11953},
      {"negative count", {8, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, 11953},
      {"count beyond the bytes", {12, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}, 11953},
      {"odd length", {13, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 'a'}, 11953},
      {"length beyond the size", {14, 0, 0, 0, 1, 0, 0, 0, 8, 0, 0, 0, 'a', 0}, 11953},
      {"trailing bytes", {16, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 'a', 0, 1, 2}, 11953},
  };
  for (const Case& c : cases) {
    TZDRObjectNameArray names;
    names.Add(u"kept");
    // The loader must check the new bytes completely before it gives up the old buffer, which this
    // copy makes visible.
    const std::vector<Byte> before = Bytes(names);
    TZDRMemoryStream stream;
    WriteBytes(stream, c.Data);
    RaisedZDRError([&] { names.LoadFromStream(stream); }, c.Code);
    EXPECT_EQ(Bytes(names), before) << c.What;
    EXPECT_EQ(names.Get(0), u"kept") << c.What;
  }
}

}  // namespace
