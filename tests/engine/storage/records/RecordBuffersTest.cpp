/*
 * Pins the exact bytes and results of the record storage helpers: ids and change stamps, field
 * values inside a record, retry and wait arithmetic, and the compressed or enciphered form of a
 * buffer. Most expectations are literal byte lists, so a change in byte order, offset or header
 * size fails here even if writer and reader still agree with each other. Record tests share a
 * nine-field layout whose null bitmap comes first. Packing tests pass blocks of the engine's
 * allocator through PackBuffer and UnpackBuffer and compare the allocated total before and after,
 * so ownership is checked along with content.
 */
#include "engine/storage/records/RecordBuffers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <vector>

#include <zlib.h>

#include "engine/foundations/Compression.h"
#include "engine/foundations/DataTypes.h"
#include "engine/foundations/MemoryManager.h"
#include "engine/foundations/crypto/DatabaseEncryption.h"
#include "platform/rtl/Exception.h"
#include "tests/engine/foundations/RaisedZDRError.h"

namespace {

// ---- record ids and change stamps ----------------------------------------

TEST(TZDRRecordID, StoredAsPageNumberThenItemNumberLittleEndian) {
  // The page number is a signed 32-bit value, so -2 is stored as FE FF FF FF, and the item number
  // 0x1234 follows as 34 12. Using different digits in each half makes a swapped byte order
  // visible.
  Byte bytes[RecordIDSize] = {};
  WriteRecordID({-2, 0x1234}, bytes);
  EXPECT_EQ(std::vector<Byte>(bytes, bytes + 6), (std::vector<Byte>{0xFE, 0xFF, 0xFF, 0xFF, 0x34, 0x12}));
  EXPECT_EQ(ReadRecordID(bytes), (TZDRRecordID{-2, 0x1234}));
}

TEST(TZDRTableChangeStamp, SixteenBytesInFieldOrderAndBack) {
  TZDRTableChangeStamp stamp;
  stamp.ChangeCount = 0x01020304;
  stamp.StructureChangeCount = 5;
  stamp.Flags = 1;
  stamp.Reserved = 7;
  stamp.LastOperation = 12;
  stamp.LastChangeTime = 1.5;  // IEEE 0x3FF8000000000000
  // Four bytes of ChangeCount, one byte each for the next four fields and eight for the double
  // make sixteen. Flags, Reserved and LastOperation all have different values, so two exchanged
  // fields would show.
  Byte bytes[ChangeStampSize] = {};
  WriteChangeStamp(stamp, bytes);
  EXPECT_EQ(std::vector<Byte>(bytes, bytes + 16),
            (std::vector<Byte>{4, 3, 2, 1, 5, 1, 7, 12, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F}));
  EXPECT_EQ(ReadChangeStamp(bytes), stamp);
}

// The second argument is the wanted state of bit 0 and the third tells the function to leave the
// flags alone. Starting from 0xF0 shows that the upper bits survive: 0xF0 becomes 0xF1, stays so
// while the third argument is true, and returns to 0xF0.
TEST(SetStampWriteFlag, SetsAndClearsBitZeroOnlyUnlessLeft) {
  TZDRTableChangeStamp stamp;
  stamp.Flags = 0xF0;
  SetStampWriteFlag(stamp, true, false);
  EXPECT_EQ(stamp.Flags, 0xF1);
  SetStampWriteFlag(stamp, false, true);
  EXPECT_EQ(stamp.Flags, 0xF1);
  SetStampWriteFlag(stamp, false, false);
  EXPECT_EQ(stamp.Flags, 0xF0);
  SetStampWriteFlag(stamp, true, true);
  EXPECT_EQ(stamp.Flags, 0xF0);
}

// A fresh request has no index (-1) and no buffer, which means physical order. The values of
// grmNext and grmPrior are pinned as numbers, so reordering the enumeration fails here.
TEST(TZDRNavigationInfo, StartsAsARequestInPhysicalOrder) {
  const TZDRNavigationInfo info;
  EXPECT_EQ(info.Mode, grmCurrent);
  EXPECT_EQ(info.IndexID, -1);
  EXPECT_EQ(info.RecordBuffer, nullptr);
  EXPECT_FALSE(info.Bof);
  EXPECT_FALSE(info.Eof);
  EXPECT_EQ(info.Status, 0);
  EXPECT_EQ(grmNext, 1);
  EXPECT_EQ(grmPrior, 2);
}

// ---- record buffers ------------------------------------------------------

// Nine fields, so that the null bitmap takes two bytes; values start at 2.
class RecordBufferTest : public ::testing::Test {
protected:
  // These serve as indexes into Fields and as bit numbers in the null bitmap, so they must keep
  // the order of the table below. fLast is 8, the first bit of the second bitmap byte.
  enum { fInt, fVarchar, fWideVarchar, fBlob, fChar, fWideChar, fDouble, fWideOdd, fLast };
  // Each entry is type, offset and data size. The fields lie back to back: offset plus size gives
  // the next offset, from 2 + 4 = 6 up to 54 + 2 = 56, the record's length. A write that runs over
  // its field therefore lands in a neighbour.
  std::vector<TZDRRecordField> Fields{
      {aftInteger, 2, 4},  {aftVarchar, 6, 6},      {aftWideVarchar, 12, 12}, {aftBLOB, 24, 8},
      {aftChar, 32, 3},    {aftWideChar, 35, 4},    {aftDouble, 39, 8},       {aftWideVarchar, 47, 7},
      {aftSmallInt, 54, 2}};
  std::vector<Byte> Record = std::vector<Byte>(56, 0xAA);

  void SetUp() override {
    // Nine bits need two bytes. The offsets above rely on this, because the first value begins
    // right behind the bitmap.
    ASSERT_EQ(NullBitmapSize(static_cast<Integer>(Fields.size())), 2);
    Record[0] = Record[1] = 0xFF;  // a new record: every field null
  }
  void Set(Integer fieldNo, const void* source) { SetRecordFieldValue(fieldNo, Fields, source, Record.data()); }
  bool Get(Integer fieldNo, void* dest) { return GetRecordFieldValue(fieldNo, Fields, dest, Record.data()); }
  // Copies a stretch of the raw record, so that a test can look at stored bytes without going
  // through the getter it is checking.
  std::vector<Byte> At(Integer offset, Integer size) {
    return std::vector<Byte>(Record.begin() + offset, Record.begin() + offset + size);
  }
};

TEST_F(RecordBufferTest, NullBitmapIsLeastSignificantBitFirst) {
  Record[0] = Record[1] = 0;
  SetRecordFieldNull(fLast, true, Record.data());
  SetRecordFieldNull(fWideVarchar, true, Record.data());
  // Field 2 is bit 2 of byte 0, hence 0x04, and field 8 is bit 0 of byte 1, hence 0x01. Counting
  // from the top bit would give 0x20 and 0x80 instead.
  EXPECT_EQ(Record[0], 0x04);
  EXPECT_EQ(Record[1], 0x01);
  EXPECT_TRUE(IsRecordFieldNull(fLast, Record.data()));
  EXPECT_FALSE(IsRecordFieldNull(fInt, Record.data()));
  // The size is rounded up to whole bytes: no fields need none, eight still fit in one, and the
  // ninth of this fixture starts a second.
  EXPECT_EQ(NullBitmapSize(0), 0);
  EXPECT_EQ(NullBitmapSize(8), 1);
}

TEST_F(RecordBufferTest, ScalarValuesCopyTheirDataSizeAndClearTheNullBit) {
  const Integer v = 0x11223344;
  Set(fInt, &v);
  EXPECT_EQ(At(2, 4), (std::vector<Byte>{0x44, 0x33, 0x22, 0x11}));
  // Storing a value has to clear the bit that SetUp set; otherwise the getter would report the
  // field as null although its bytes are there.
  EXPECT_EQ(Record[0] & 1, 0);
  Integer back = 0;
  EXPECT_TRUE(Get(fInt, &back));
  EXPECT_EQ(back, v);
  EXPECT_TRUE(Get(fInt, nullptr));  // only asks whether there is a value

  // A null source is how a caller stores null. The getter then returns false and leaves the
  // destination as it was, so a caller must look at the result before using the variable.
  Set(fInt, nullptr);
  back = 7;
  EXPECT_FALSE(Get(fInt, &back));
  EXPECT_EQ(back, 7);  // untouched
  EXPECT_FALSE(Get(fInt, nullptr));
}

// The data size of a string field includes its terminator. A varchar of 6 bytes keeps five
// characters, a char of 3 keeps two. Wide text needs a 2-byte zero and whole characters, so the
// 7-byte field can use only 6 bytes: two characters and the zero.
TEST_F(RecordBufferTest, StringsAreTerminatedCutToTheirSizeAndEmptyMeansNull) {
  struct Case {
    Integer Field;
    std::vector<Byte> Source;  // with its terminator
    bool Null;
    std::vector<Byte> Stored;
  };
  const std::vector<Case> cases = {
      {fVarchar, {'a', 'b', 0}, false, {'a', 'b', 0}},
      {fVarchar, {'a', 'b', 'c', 'd', 'e', 'f', 'g', 0}, false, {'a', 'b', 'c', 'd', 'e', 0}},
      {fVarchar, {0}, true, {}},
      {fChar, {'x', 'y', 'z', 0}, false, {'x', 'y', 0}},
      // Ten wide characters into twelve bytes keep five and a 2-byte zero.
      {fWideVarchar, {'0', 0, '1', 0, '2', 0, '3', 0, '4', 0, '5', 0, '6', 0, '7', 0, '8', 0, '9', 0, 0, 0},
       false, {'0', 0, '1', 0, '2', 0, '3', 0, '4', 0, 0, 0}},
      {fWideVarchar, {0, 0}, true, {}},
      {fWideChar, {'q', 0, 0, 0}, false, {'q', 0, 0, 0}},
      // An odd size cuts the wide text at a whole character.
      {fWideOdd, {'a', 0, 'b', 0, 'c', 0, 'd', 0, 0, 0}, false, {'a', 0, 'b', 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Field);
    // All cases write into the same record. When the empty varchar is stored, the two cases before
    // it have already cleared its null bit, so the test shows that an empty string sets the bit
    // again, not merely that it was left set.
    Set(c.Field, c.Source.data());
    EXPECT_EQ(IsRecordFieldNull(c.Field, Record.data()), c.Null);
    std::vector<Byte> dest(16, 0xEE);
    EXPECT_EQ(Get(c.Field, dest.data()), !c.Null);
    if (c.Null) {
      // A null field must not even write a terminator; all sixteen filler bytes have to be there
      // still.
      EXPECT_EQ(dest, std::vector<Byte>(16, 0xEE));
      continue;
    }
    // Only the text and its terminator are compared. What lies behind the terminator within the
    // field is left open by this test.
    EXPECT_EQ(At(Fields[c.Field].Offset, static_cast<Integer>(c.Stored.size())), c.Stored);
    // The copy is the text and its terminator, nothing of the field behind it.
    std::vector<Byte> expected = c.Stored;
    // Pads the expected text with the filler byte to the size of the destination, so that the
    // comparison also catches bytes written past the terminator.
    expected.resize(16, 0xEE);
    EXPECT_EQ(dest, expected);
  }
}

TEST_F(RecordBufferTest, AStringThatFillsItsFieldIsReadWithinTheDataSize) {
  // Stored by another writer without room for a terminator.
  std::memcpy(Record.data() + 6, "abcdef", 6);
  // The bytes were put in place directly, so the null bit has to be cleared by hand. For fVarchar,
  // number 1, the mask clears 0x02.
  Record[0] &= static_cast<Byte>(~(1 << fVarchar));
  std::vector<Byte> dest(8, 0xEE);
  EXPECT_TRUE(Get(fVarchar, dest.data()));
  // Six bytes come out and no terminator is added, since the seventh byte is still filler. The
  // search for the end stops at the data size and does not run on into the wide field at offset
  // 12. Callers cannot count on a terminator for such a record.
  EXPECT_EQ(dest, (std::vector<Byte>{'a', 'b', 'c', 'd', 'e', 'f', 0xEE, 0xEE}));
}

// Storing copies the eight bytes of the reference into the record, but reading only answers
// whether there is a value. The destination stays untouched, so code that needs the reference has
// to take it from the record itself.
TEST_F(RecordBufferTest, BlobFieldsAreNeverCopiedOut) {
  const Byte reference[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  Set(fBlob, reference);
  EXPECT_EQ(At(24, 8), std::vector<Byte>(reference, reference + 8));
  std::vector<Byte> dest(8, 0xEE);
  EXPECT_TRUE(Get(fBlob, dest.data()));
  EXPECT_EQ(dest, std::vector<Byte>(8, 0xEE));
  EXPECT_TRUE(Get(fBlob, nullptr));
}

TEST_F(RecordBufferTest, FieldNumbersOutsideTheFieldsAreRefused) {
  Integer v = 0;
  // With nine fields, 0 to 8 are valid; 9 is the first one past the end and -1 is below the start.
  // Reading raises 10000 and writing 10004, so the code alone tells which direction failed.
  for (Integer fieldNo : {9, 100, -1}) {
    SCOPED_TRACE(fieldNo);
    const AnsiString get = RaisedZDRError([&] { Get(fieldNo, &v); }, 10000);
    // rfind with position 0 can match only at the start, so this tests for a prefix and lets the
    // message continue with other details.
    EXPECT_EQ(get.rfind("Invalid field number - FieldNo = " + std::to_string(fieldNo) + ", FieldCount = 9", 0), 0u)
        << get;
    RaisedZDRError([&] { Set(fieldNo, &v); }, 10004);
  }
  // The number is checked before the bitmap is touched. Otherwise a refused write could change a
  // null bit, for field 100 well outside the two bitmap bytes.
  EXPECT_EQ(At(0, 2), (std::vector<Byte>{0xFF, 0xFF}));
}

TEST_F(RecordBufferTest, UnreachableFieldsRaiseTheCopyErrorOfTheirKind) {
  // The field numbers stay valid, so the range check passes and the failure comes from the
  // position or size. A negative offset stands for a scalar and a wide string, a negative size for
  // a varchar.
  Fields[fInt].Offset = -4;
  Fields[fVarchar].DataSize = -1;
  Fields[fWideVarchar].Offset = -2;
  const Byte text[] = {'a', 0, 0, 0};
  Integer v = 0;
  const AnsiString msg = RaisedZDRError([&] { Get(fInt, &v); }, 10002);
  EXPECT_EQ(msg.rfind("Error getting field data - FieldNo = 0, MemoryOffset = -4, MemoryDataSize = 4", 0), 0u)
      << msg;
  // Reading uses a separate code for each kind, 10002, 10733 and 70733. Writing has 10732 for
  // scalars and shares 10734 between both string kinds.
  RaisedZDRError([&] { Get(fVarchar, &v); }, 10733);
  RaisedZDRError([&] { Get(fWideVarchar, &v); }, 70733);
  RaisedZDRError([&] { Set(fInt, &v); }, 10732);
  RaisedZDRError([&] { Set(fVarchar, text); }, 10734);
  RaisedZDRError([&] { Set(fWideVarchar, text); }, 10734);
  // Here the field description is intact and the record pointer is null; the scalar write error is
  // raised for that too.
  RaisedZDRError([&] { SetRecordFieldValue(fLast, Fields, &v, nullptr); }, 10732);
  // A failed write must leave the field null. Were the bit cleared first, the record would claim a
  // value that was not stored.
  EXPECT_EQ(At(0, 2), (std::vector<Byte>{0xFF, 0xFF}));
}

// ---- ids, time-outs and wait levels --------------------------------------

TEST(NewRandomID, DrawsAgainWhileTheResultIsMinusOne) {
  // 0x7FFFFFFF ^ 0x80000000 ^ 0 is -1; the second round gives 1 ^ 2 ^ 4.
  std::deque<Cardinal> draws{0x7FFFFFFF, 0, 1, 4};
  std::deque<Cardinal> ticks{0x80000000, 2};
  // front on an empty deque is undefined, so the queues must hold what the function takes: two
  // draws and one tick a round, for two rounds.
  auto pop = [](std::deque<Cardinal>& q) {
    const Cardinal v = q.front();
    q.pop_front();
    return v;
  };
  EXPECT_EQ(NewRandomIDFrom([&] { return pop(draws); }, [&] { return pop(ticks); }), 7);
  // An empty queue proves that the second round happened and used fresh draws for both of its
  // values.
  EXPECT_TRUE(draws.empty());
  // A plain run over the real sources. It would hardly meet -1 by chance, so the proof of the
  // repeat is the scripted sequence above.
  for (int i = 0; i < 1000; ++i) ASSERT_NE(NewRandomID(), -1);
}

// The first number is the retry count, the second the delay. 100 times 20 gives 2000, while a
// delay of 0 makes the count itself the time-out, as 50 shows. Negative results are refused, and
// so is 2^20 times 2^12 = 2^32, which would wrap to 0 in 32 bits and look like no waiting at all.
TEST(GetRetryTimeout, RetryCountTimesDelayOrRetryCountAlone) {
  EXPECT_EQ(GetRetryTimeout({1000, 1}), 1000);
  EXPECT_EQ(GetRetryTimeout({100, 20}), 2000);
  EXPECT_EQ(GetRetryTimeout({50, 0}), 50);
  EXPECT_EQ(GetRetryTimeout({0, 7}), 0);
  EXPECT_THROW(GetRetryTimeout({-1, 5}), ERangeError);
  EXPECT_THROW(GetRetryTimeout({-3, 0}), ERangeError);
  EXPECT_THROW(GetRetryTimeout({1 << 20, 1 << 12}), ERangeError);
}

// A time-out that is zero, negative or used up gives 255 at once. Below that, the expected levels
// fit an integer division by a whole step: 4 for 1000 ms (999 / 4 = 249), 2 for 256 ms (255 / 2 =
// 127) and 1 for 100 ms. The level is therefore not a percentage; 99 of 100 ms gives just 99, and
// the next millisecond jumps to 255.
TEST(GetWaitLevel, ElapsedTimeScaledToAByte) {
  struct Case {
    Cardinal Elapsed;
    Integer Timeout;
    Byte Level;
  };
  const Case cases[] = {
      {500, 0, 255},    {0, 1000, 0},     {1, 1000, 0},     {500, 1000, 125}, {999, 1000, 249},
      {1000, 1000, 255}, {5000, 1000, 255}, {2, 100, 2},     {99, 100, 99},    {100, 100, 255},
      {300, 256, 255},  {255, 256, 127},  {10, -5, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Elapsed << " ms of " << c.Timeout);
    EXPECT_EQ(GetWaitLevelAt(5000 + c.Elapsed, 5000, c.Timeout), c.Level);
  }
  // The tick counter wrapped while the request waited.
  EXPECT_EQ(GetWaitLevelAt(0x000001F0, 0xFFFFFFFF - 3, 1000), 125);
  // This form reads the clock itself; with a time-out of 0 the answer does not depend on the tick,
  // which keeps the check stable.
  EXPECT_EQ(GetWaitLevel(0, 0), 255);
}

// ---- packed buffers ------------------------------------------------------

Cardinal LE32(const Byte* p) { return Cardinal(p[0]) | Cardinal(p[1]) << 8 | Cardinal(p[2]) << 16 | Cardinal(p[3]) << 24; }

TZDRCryptoInfo Crypto(Byte algorithm, Byte mode) {
  TZDRCryptoInfo info;
  info.Password = "correct horse";
  info.CryptoAlgorithm = algorithm;
  info.CryptoMode = mode;
  return info;
}

// Text that compresses, with a stretch of noise so that every coder has work.
std::vector<Byte> Sample() {
  std::vector<Byte> bytes;
  for (int i = 0; i < 3000; ++i) bytes.push_back(static_cast<Byte>("internal file content "[i % 22]));
  Cardinal x = 12345;
  for (int i = 0; i < 500; ++i) bytes.push_back(static_cast<Byte>((x = x * 1103515245u + 12345u) >> 24));
  return bytes;
}

// Input in an engine block, as the internal files hand it over; the test
// tracks the allocator so that a leak or a second release shows.
class PackedBufferTest : public ::testing::Test {
protected:
  void SetUp() override { Baseline = ZDRMemoryManager()->AllocatedBytes(); }
  void TearDown() override { EXPECT_EQ(ZDRMemoryManager()->AllocatedBytes(), Baseline); }

  // The block must come from the engine's allocator, because UnpackBuffer may release the buffer
  // it is given and put another in its place. The caller owns the result.
  static void* Block(const std::vector<Byte>& bytes) {
    void* p = ZDRMemoryManager()->GetMem(static_cast<Int64>(bytes.size()));
    std::memcpy(p, bytes.data(), bytes.size());
    return p;
  }
  static std::vector<Byte> Bytes(const void* p, Integer size) {
    const auto* b = static_cast<const Byte*>(p);
    return std::vector<Byte>(b, b + size);
  }
  // Null is skipped, since a call under test may have taken the buffer away already.
  static void Free(void*& p) {
    if (p != nullptr) ZDRMemoryManager()->FreeMem(p);
  }

  Int64 Baseline = 0;
};

// Three layouts occur. Compression alone stores the plain size in 4 bytes and then the compressed
// data. A cipher alone stores a CRC-32 in 4 bytes and then the enciphered data. With both, the CRC
// comes first and the plain size is enciphered together with the compressed data. The checksum
// covers the deciphered body in either enciphered layout.
TEST_F(PackedBufferTest, EveryLayoutRoundTripsAndHoldsItsHeaders) {
  struct Case {
    Byte Algorithm, Level, Cipher, Mode;
  };
  const Case cases[] = {
      {ZDRCompression::caZLIB, 1, craNone, acmCTS},          {ZDRCompression::caZLIB, 9, craNone, acmCTS},
      {ZDRCompression::caBZIP, 9, craNone, acmCTS},          {ZDRCompression::caPPM, 5, craNone, acmCTS},
      {ZDRCompression::caNone, 0, craRijndael_128, acmCBC},  {ZDRCompression::caNone, 0, craBlowfish, acmOFB8},
      {ZDRCompression::caZLIB, 1, craRijndael_256, acmCTS},  {ZDRCompression::caBZIP, 1, craTwofish_128, acmCFB},
      {ZDRCompression::caPPM, 3, craDES_Triple_24, acmCBC},  {ZDRCompression::caZLIB, 6, craSquare, acmCFS8},
  };
  const std::vector<Byte> input = Sample();
  const auto inSize = static_cast<Integer>(input.size());
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.Algorithm) << "/" << int(c.Level) << " cipher " << int(c.Cipher)
                                    << "/" << int(c.Mode));
    const TZDRCryptoInfo info = Crypto(c.Cipher, c.Mode);
    void* in = Block(input);
    Integer size = -1;
    void* packed = nullptr;
    PackBuffer(info, c.Algorithm, c.Level, size, packed, inSize, in);
    ASSERT_NE(packed, nullptr);
    ASSERT_NE(packed, in);
    // PackBuffer leaves its input to the caller when it returns a new block, so both blocks have
    // to be released, each once.
    Free(in);
    std::vector<Byte> bytes = Bytes(packed, size);

    // The headers, read back with zlib's own CRC-32 and inflate.
    std::vector<Byte> body(bytes.begin() + 4, bytes.end());
    if (c.Cipher != craNone) {
      // Deciphers a copy in place, so the packed block stays as it was for the UnpackBuffer call
      // further down.
      DecryptBuffer(info, body.data(), static_cast<Integer>(body.size()));
      EXPECT_EQ(LE32(bytes.data()), crc32(0, body.data(), static_cast<uInt>(body.size())));
      if (c.Algorithm == ZDRCompression::caNone) {
        // Equality includes the length: 3500 is no multiple of 16, yet the enciphered body is as
        // long as the input, without padding.
        EXPECT_EQ(body, input);
      }
    } else {
      EXPECT_EQ(LE32(bytes.data()), Cardinal(inSize));
    }
    // Only the combined layout still has the size in front here. For compression alone it was the
    // first four bytes, which were left out when the body was copied.
    if (c.Algorithm != ZDRCompression::caNone && c.Cipher != craNone) {
      EXPECT_EQ(LE32(body.data()), Cardinal(inSize));
      body.erase(body.begin(), body.begin() + 4);
    }
    // Only the zlib cases are inflated independently; the other coders are covered by the round
    // trip below. inflatedSize goes in as the room available and comes back as the bytes written.
    if (c.Algorithm == ZDRCompression::caZLIB) {
      std::vector<Byte> inflated(input.size());
      uLongf inflatedSize = inflated.size();
      ASSERT_EQ(uncompress(inflated.data(), &inflatedSize, body.data(), body.size()), Z_OK);
      EXPECT_EQ(inflated, input);
    }

    // size and packed go in as the packed form and come back as the plain one. The packed block is
    // released by the call, which is why one Free is enough for the iteration.
    EXPECT_TRUE(UnpackBuffer(info, c.Algorithm, c.Level, size, packed));
    ASSERT_EQ(size, inSize);
    EXPECT_EQ(Bytes(packed, size), input);
    Free(packed);
  }
}

TEST_F(PackedBufferTest, AnAlteredByteOfAnEncipheredLayoutFailsItsCRC) {
  const std::vector<Byte> input = Sample();
  const TZDRCryptoInfo info = Crypto(craRijndael_128, acmCBC);
  for (Byte algorithm : {ZDRCompression::caNone, ZDRCompression::caZLIB}) {
    // Byte 0 belongs to the stored CRC itself. Byte 6 lies in the enciphered part, within the
    // plain size when zlib is used, and byte 40 lies further into the data.
    for (size_t at : {size_t(0), size_t(6), size_t(40)}) {
      SCOPED_TRACE(testing::Message() << "compression " << int(algorithm) << ", byte " << at);
      void* in = Block(input);
      Integer size = 0;
      void* packed = nullptr;
      PackBuffer(info, algorithm, 1, size, packed, static_cast<Integer>(input.size()), in);
      Free(in);
      static_cast<Byte*>(packed)[at] ^= 0x01;
      const std::vector<Byte> altered = Bytes(packed, size);
      const Integer packedSize = size;
      void* const before = packed;
      EXPECT_FALSE(UnpackBuffer(info, algorithm, 1, size, packed));
      if (algorithm == ZDRCompression::caNone) {
        // Nothing is lost: the caller still has the buffer as it was.
        EXPECT_EQ(packed, before);
        EXPECT_EQ(size, packedSize);
        EXPECT_EQ(Bytes(packed, size), altered);
        Free(packed);
      } else {
        // With compression the failed buffer is gone: the pointer is null and the size 0. Callers
        // have to look at the pointer after a false result, because the case above still leaves
        // them a block to release.
        EXPECT_EQ(packed, nullptr);
        EXPECT_EQ(size, 0);
      }
    }
  }
}

TEST_F(PackedBufferTest, AnotherKeyFailsTheCRC) {
  const std::vector<Byte> input = Sample();
  void* in = Block(input);
  Integer size = 0;
  void* packed = nullptr;
  PackBuffer(Crypto(craBlowfish, acmCBC), ZDRCompression::caNone, 0, size, packed, static_cast<Integer>(input.size()), in);
  Free(in);
  TZDRCryptoInfo other = Crypto(craBlowfish, acmCBC);
  other.Password = "wrong horse";
  EXPECT_FALSE(UnpackBuffer(other, ZDRCompression::caNone, 0, size, packed));
  // The same block is used again after the failed attempt. That works only if the deciphering with
  // the wrong password was undone, so that the enciphered bytes are back in place.
  EXPECT_TRUE(UnpackBuffer(Crypto(craBlowfish, acmCBC), ZDRCompression::caNone, 0, size, packed));
  EXPECT_EQ(Bytes(packed, size), input);
  Free(packed);
}

TEST_F(PackedBufferTest, WithNeitherTheVeryInputBufferComesBack) {
  const std::vector<Byte> input = Sample();
  void* in = Block(input);
  Integer size = 0;
  void* packed = nullptr;
  // With no compression and no cipher nothing is copied, and packed is an alias of the input. A
  // caller that released both would release one block twice, so it must compare the pointers
  // first.
  PackBuffer(TZDRCryptoInfo(), ZDRCompression::caNone, 0, size, packed, static_cast<Integer>(input.size()), in);
  EXPECT_EQ(packed, in);
  EXPECT_EQ(size, static_cast<Integer>(input.size()));
  EXPECT_TRUE(UnpackBuffer(TZDRCryptoInfo(), ZDRCompression::caNone, 0, size, packed));
  EXPECT_EQ(packed, in);
  EXPECT_EQ(Bytes(packed, size), input);
  Free(in);  // the one release; TearDown shows a second or a missing one

  // No input, or none of it, passes through whatever the settings.
  Byte stack[4] = {1, 2, 3, 4};
  // A stack array shows that the pass-through neither copies nor releases. Size 0 and the negative
  // -3 come back unchanged even though compression and a cipher are both asked for.
  for (Integer inSize : {0, -3}) {
    PackBuffer(Crypto(craRijndael_128, acmCBC), ZDRCompression::caZLIB, 6, size, packed, inSize, stack);
    EXPECT_EQ(packed, static_cast<void*>(stack));
    EXPECT_EQ(size, inSize);
  }
  // A null input is passed on as well, with the size of 10 still reported, so a size above zero
  // does not prove that there is a buffer.
  PackBuffer(Crypto(craRijndael_128, acmCBC), ZDRCompression::caZLIB, 6, size, packed, 10, nullptr);
  EXPECT_EQ(packed, nullptr);
  EXPECT_EQ(size, 10);

  // An empty buffer without settings becomes null, but the pointer is only dropped. It refers to
  // the stack here, which the allocator must not be asked to release.
  size = 0;
  packed = stack;
  EXPECT_TRUE(UnpackBuffer(TZDRCryptoInfo(), ZDRCompression::caNone, 0, size, packed));
  EXPECT_EQ(packed, nullptr);
  EXPECT_EQ(size, 0);
}

// With compression set, a size of 0 counts as success and the block is released, as the allocator
// check in TearDown confirms. Without settings the pointer is merely dropped, so who releases an
// empty block depends on the settings.
TEST_F(PackedBufferTest, AnEmptyPackedBlockIsReleasedAsNothing) {
  void* block = Block({1, 2, 3});
  Integer size = 0;
  EXPECT_TRUE(UnpackBuffer(TZDRCryptoInfo(), ZDRCompression::caZLIB, 1, size, block));
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(size, 0);
}

TEST_F(PackedBufferTest, BuffersThatCannotBeThePackedFormAreRefused) {
  // 100 bytes are ample room for ten bytes of zlib output; the vector is cut to the real length
  // afterwards. The length of 10 leaves out the literal's terminator.
  std::vector<Byte> zlibBody(100);
  uLongf zlibSize = zlibBody.size();
  const Byte text[] = "abcdefghij";
  ASSERT_EQ(compress(zlibBody.data(), &zlibSize, text, 10), Z_OK);
  zlibBody.resize(zlibSize);
  // Puts a chosen plain size in front of an intact stream, in little-endian order, so that the
  // size is the one thing that can be wrong.
  auto withSize = [&](Cardinal plainSize) {
    std::vector<Byte> b{Byte(plainSize), Byte(plainSize >> 8), Byte(plainSize >> 16), Byte(plainSize >> 24)};
    b.insert(b.end(), zlibBody.begin(), zlibBody.end());
    return b;
  };
  struct Case {
    const char* What;
    std::vector<Byte> Packed;
  };
  // The claimed size must match exactly, so 11 and 9 both fail for a stream of ten bytes. A
  // claimed size of 0 is refused too, although a packed block of length 0 is accepted.
  const std::vector<Case> cases = {
      {"shorter than its size header", {10, 0, 0}},
      {"a size header alone", {10, 0, 0, 0}},
      {"damaged compressed bytes", {10, 0, 0, 0, 0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x11}},
      {"more bytes claimed than stored", withSize(11)},
      {"fewer bytes claimed than stored", withSize(9)},
      {"a zero size", withSize(0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    void* block = Block(c.Packed);
    void* const before = block;
    auto size = static_cast<Integer>(c.Packed.size());
    EXPECT_FALSE(UnpackBuffer(TZDRCryptoInfo(), ZDRCompression::caZLIB, 1, size, block));
    // Without a cipher, a failed unpacking leaves block, size and content to the caller, who still
    // has to release it. This differs from the combined layout with a failed CRC, where the block
    // is gone.
    EXPECT_EQ(block, before);
    EXPECT_EQ(size, static_cast<Integer>(c.Packed.size()));
    EXPECT_EQ(Bytes(block, size), c.Packed);
    Free(block);
  }
  // The same bytes with the right size unpack.
  void* block = Block(withSize(10));
  Integer size = static_cast<Integer>(withSize(10).size());
  EXPECT_TRUE(UnpackBuffer(TZDRCryptoInfo(), ZDRCompression::caZLIB, 1, size, block));
  EXPECT_EQ(Bytes(block, size), std::vector<Byte>(text, text + 10));
  Free(block);

  // Enciphered layouts too short for their headers keep the buffer.
  for (auto [algorithm, length] : {std::pair<Byte, Integer>{ZDRCompression::caNone, 4}, {ZDRCompression::caZLIB, 8}}) {
    void* shortBlock = Block(std::vector<Byte>(static_cast<size_t>(length), 7));
    Integer shortSize = length;
    EXPECT_FALSE(UnpackBuffer(Crypto(craRijndael_128, acmCBC), algorithm, 1, shortSize, shortBlock));
    EXPECT_NE(shortBlock, nullptr);
    EXPECT_EQ(shortSize, length);
    Free(shortBlock);
  }
}

// Each check has its own code, and unpacking uses the packing code plus 4, for example 12246 and
// 12250. The messages are the same for both directions.
TEST_F(PackedBufferTest, ArgumentsAreCheckedBeforeAnythingIsDone) {
  struct Case {
    Byte Algorithm, Level, Cipher, Mode;
    Integer PackCode;
    const char* Message;
  };
  const Case cases[] = {
      {4, 1, craNone, acmCTS, 12246, "Error - invalid compression algorithm = 4"},
      {ZDRCompression::caZLIB, 10, craNone, acmCTS, 12247, "Error - invalid compression mode = 10"},
      {ZDRCompression::caNone, 0, 13, acmCTS, 12248, "Error - invalid crypto algorithm = 13"},
      {ZDRCompression::caNone, 0, craBlowfish, 9, 12249, "Error - invalid crypto mode = 9"},
      // Checked even when nothing would be packed.
      {ZDRCompression::caNone, 0, craNone, 200, 12249, "Error - invalid crypto mode = 200"},
  };
  const std::vector<Byte> input = Sample();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Message);
    const TZDRCryptoInfo info = Crypto(c.Cipher, c.Mode);
    void* in = Block(input);
    Integer size = 77;
    // Any address that is not null and not the input will do. If the call stored a result before
    // raising, this pointer or the 77 would change.
    void* out = &size;
    EXPECT_EQ(RaisedZDRError([&] { PackBuffer(info, c.Algorithm, c.Level, size, out, 3500, in); }, c.PackCode)
                  .rfind(c.Message, 0),
              0u);
    EXPECT_EQ(out, static_cast<void*>(&size));
    EXPECT_EQ(size, 77);
    Integer inSize = 3500;
    void* buffer = in;
    EXPECT_EQ(RaisedZDRError([&] { UnpackBuffer(info, c.Algorithm, c.Level, inSize, buffer); }, c.PackCode + 4)
                  .rfind(c.Message, 0),
              0u);
    // The caller still owns the block after the error, so it is released here and not by the call.
    EXPECT_EQ(buffer, in);
    Free(in);
  }
}

}  // namespace
