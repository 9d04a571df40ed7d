/*
 * Checks how index keys are built from records and how they are ordered. The fixture holds one
 * layout of an INTEGER and a text column; its helpers turn values into a record, the record into a
 * key, and two keys into a sign of -1, 0 or 1. Tests change fields of that layout before
 * comparing, and the fixture gives each test a fresh one. The two randomized tests at the end
 * write key bytes directly, without a record, and hold the key comparison against the value
 * comparison and the prepared search order against the key comparison.
 */
#include "engine/storage/btree/BTreeKeys.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <vector>

#include "engine/foundations/DataTypes.h"
#include "engine/foundations/EngineUtils.h"
#include "engine/foundations/MemoryManager.h"
#include "engine/foundations/ZDRException.h"
#include "engine/values/CompareValues.h"
#include "tests/support/EnvNumber.h"

namespace {

// Record layout of the tests: null bitmap (1 byte), INTEGER at 1, string of
// 8 bytes at 5.
constexpr Integer IntOffset = 1;
constexpr Integer StrOffset = 5;
constexpr Integer StrSize = 8;

// A null pointer sets the column's null bit and leaves its value bytes zero. Text may have at most
// 7 characters, since the terminator must also fit in the 8 bytes.
std::vector<Byte> Record(const Integer* Value, const char* Text) {
  std::vector<Byte> r(1 + 4 + StrSize, 0);
  if (Value)
    std::memcpy(r.data() + IntOffset, Value, 4);
  else
    SetBufferBit(true, 0, r.data());
  if (Text)
    std::strcpy(reinterpret_cast<char*>(r.data() + StrOffset), Text);
  else
    SetBufferBit(true, 1, r.data());
  return r;
}

class BTreeKeysTest : public ::testing::Test {
protected:
  BTreeKeysTest() {
    // The reference is not part of the key: KeySize stays 14 with these 6 bytes set.
    KeyRef.RefSize = 6;
    // The arguments are record offset, null bit number, value size, type, descending and
    // case-insensitive.
    KeyRef.AddColumn(IntOffset, 0, 4, dtInteger, false, false);
    KeyRef.AddColumn(StrOffset, 1, StrSize, dtString, false, true);
  }

  std::vector<Byte> Key(const Integer* Value, const char* Text) {
    std::vector<Byte> rec = Record(Value, Text);
    std::vector<Byte> key(static_cast<size_t>(KeyRef.KeySize), 0);
    KeyRef.MakeKey(rec.data(), key.data());
    return key;
  }
  // Goes by the layout's own CompareCount, so a test that changes the count changes this result.
  Integer Compare(const std::vector<Byte>& A, const std::vector<Byte>& B) {
    return KeyRef.CompareKeys(A.data(), B.data());
  }

  // Declared before KeyRef, so it is constructed first and destroyed last.
  TZDRMemoryManagerReference Reference;
  TZDRBTreeKeyRef KeyRef;
};

// Each key column is a null flag byte followed by its value: 1 + 4 = 5 and 1 + 8 = 9, so the
// second column starts at 5 and the key takes 14 bytes.
TEST_F(BTreeKeysTest, LayoutIsTheRunningSumOfColumnSizes) {
  ASSERT_EQ(KeyRef.GetColumnCount(), 2);
  EXPECT_EQ(KeyRef.Columns[0].KeyOffset, 0);
  EXPECT_EQ(KeyRef.Columns[0].Size, 5);
  EXPECT_EQ(KeyRef.Columns[1].KeyOffset, 5);
  EXPECT_EQ(KeyRef.Columns[1].Size, 9);
  EXPECT_EQ(KeyRef.KeySize, 14);
  EXPECT_EQ(KeyRef.CompareCount, 2);
}

TEST_F(BTreeKeysTest, MakeKeyWritesFlagsAndValueBytes) {
  const Integer v = 0x01020304;
  std::vector<Byte> key = Key(&v, "ab");
  EXPECT_EQ(key[0], 0);
  // Value bytes are little-endian behind the flag: 0x01020304 puts 0x04 at key[1] and 0x01 at
  // key[4].
  EXPECT_EQ(key[1], 0x04);
  EXPECT_EQ(key[4], 0x01);
  EXPECT_EQ(key[5], 0);
  EXPECT_EQ(key[6], 'a');
  EXPECT_EQ(key[7], 'b');
  // A null part keeps zero value bytes, whatever the record holds there.
  std::vector<Byte> rec = Record(&v, "zz");
  SetBufferBit(true, 0, rec.data());
  std::vector<Byte> nullKey(14, 0);
  KeyRef.MakeKey(rec.data(), nullKey.data());
  EXPECT_EQ(nullKey[0], 1);
  EXPECT_EQ(nullKey[1], 0);
  EXPECT_EQ(nullKey[4], 0);
}

TEST_F(BTreeKeysTest, NullsSortFirstAndTwoNullsAreEqual) {
  const Integer big = -5;
  const Integer small = -100;
  // A null first column is below every present one, whatever follows.
  EXPECT_EQ(Compare(Key(nullptr, "zzz"), Key(&small, "")), -1);
  EXPECT_EQ(Compare(Key(&big, nullptr), Key(nullptr, nullptr)), 1);
  EXPECT_EQ(Compare(Key(nullptr, nullptr), Key(nullptr, nullptr)), 0);
  // The first column decides, -100 below -5, although "b" sorts after "a".
  EXPECT_EQ(Compare(Key(&small, "b"), Key(&big, "a")), -1);
  // Case-insensitive second column.
  EXPECT_EQ(Compare(Key(&big, "ABC"), Key(&big, "abc")), 0);
  EXPECT_EQ(Compare(Key(&big, "abd"), Key(&big, "ABC")), 1);
}

TEST_F(BTreeKeysTest, DescendingReversesValuesAndPutsNullsLast) {
  KeyRef.Columns[0].Descending = 1;
  const Integer one = 1;
  const Integer two = 2;
  EXPECT_EQ(Compare(Key(&one, "a"), Key(&two, "a")), 1);
  // The reversal covers nulls too: null against 2 would give -1 ascending and gives 1 here.
  EXPECT_EQ(Compare(Key(nullptr, "a"), Key(&two, "a")), 1);
  EXPECT_EQ(Compare(Key(&two, "a"), Key(nullptr, "a")), -1);
}

TEST_F(BTreeKeysTest, LoweredCompareCountIgnoresLaterColumns) {
  const Integer v = 3;
  KeyRef.CompareCount = 1;
  // Both keys hold 3 in the one column compared, so "a" against "b" is not reached.
  EXPECT_EQ(Compare(Key(&v, "a"), Key(&v, "b")), 0);
  KeyRef.CompareCount = 2;
  EXPECT_EQ(Compare(Key(&v, "a"), Key(&v, "b")), -1);
}

// A search passes its column count with the compare: the layout's own
// count, which the two-key compare uses, is neither read nor changed.
TEST_F(BTreeKeysTest, AGivenColumnCountComparesThatManyColumnsAndLeavesTheLayoutAlone) {
  const Integer three = 3;
  const Integer four = 4;
  struct TCase {
    const char* Name;
    Integer Columns;
    Integer SameFirst;    // keys (3, "a") and (3, "b")
    Integer OtherFirst;   // keys (3, "b") and (4, "a")
  };
  // Counts of 7 and -1 act like AllColumns. Only a count of 1 makes (3, "a") and (3, "b") equal,
  // while 3 against 4 decides the other pair under every count.
  const TCase cases[] = {
      {"every column", TZDRBTreeKeyRef::AllColumns, -1, -1},
      {"first column", 1, 0, -1},
      {"both columns", 2, -1, -1},
      {"more than the layout has", 7, -1, -1},
      {"negative", -1, -1, -1},
  };
  KeyRef.CompareCount = 1;  // a count of its own, which must not leak in
  for (const TCase& c : cases) {
    // The temporary keys live until the end of the full expression, so their data pointers stay
    // valid during the compare.
    EXPECT_EQ(KeyRef.CompareKeys(Key(&three, "a").data(), Key(&three, "b").data(), c.Columns), c.SameFirst)
        << c.Name;
    EXPECT_EQ(KeyRef.CompareKeys(Key(&three, "b").data(), Key(&four, "a").data(), c.Columns), c.OtherFirst)
        << c.Name;
    EXPECT_EQ(KeyRef.CompareKeys(Key(&four, "a").data(), Key(&three, "b").data(), c.Columns), -c.OtherFirst)
        << c.Name;
    EXPECT_EQ(KeyRef.CompareCount, 1) << c.Name;
  }
  EXPECT_EQ(Compare(Key(&three, "a"), Key(&three, "b")), 0);
}

TEST_F(BTreeKeysTest, TextWithoutTerminatorIsAnIntegrityError) {
  const Integer v = 3;
  std::vector<Byte> damaged = Key(&v, "a");
  // The text value begins at 6, behind the flag at 5. Filling all 8 bytes leaves no terminator
  // inside the column; the equal first columns make the compare go on to it.
  std::memset(damaged.data() + 6, 'x', StrSize);
  try {
    Compare(damaged, Key(&v, "a"));
    FAIL() << "no error";
  } catch (const EZDRException& e) {
    EXPECT_EQ(e.NativeError, 20026);
  }
}

TEST_F(BTreeKeysTest, KeyBuffersAreZeroFilledAndReturned) {
  // Read after the fixture is built, so the difference comes from the buffer alone, which the
  // inner scope destroys before the last reading.
  const Int64 before = ZDRMemoryManager()->AllocatedBytes();
  {
    TZDRBTreeKeyBuffer buffer(KeyRef);
    for (Integer i = 0; i < KeyRef.KeySize; ++i) EXPECT_EQ(buffer.Get()[i], 0);
    EXPECT_GT(ZDRMemoryManager()->AllocatedBytes(), before);
  }
  EXPECT_EQ(ZDRMemoryManager()->AllocatedBytes(), before);
  EXPECT_TRUE(TZDRBTreeKeyRef::SameBytes("abcdef", "abcdef", 6));
  EXPECT_FALSE(TZDRBTreeKeyRef::SameBytes("abcdef", "abcdeg", 6));
}

}  // namespace

namespace {

// Keys of the fixed-size types the comparison reads directly, against the
// value comparison column by column: edge and random values, nulls, both
// directions, a second column behind the first. VX_BTREE_KEYS_SEED replays
// another seed.
TEST(BTreeFixedKeys, CompareAsTheValueComparisonDoes) {
  const char* seedText = std::getenv("VX_BTREE_KEYS_SEED");
  const unsigned seed = seedText && *seedText ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : 20261218;
  SCOPED_TRACE(testing::Message() << "VX_BTREE_KEYS_SEED=" << seed);
  std::mt19937_64 random(seed);
  struct TType {
    Byte DataType;
    Integer Size;
  };
  const TType types[] = {{dtInteger, 4}, {dtDate, 4}, {dtTime, 4}, {dtLargeInt, 8}, {dtCardinal, 4}, {dtDateTime, 8},
                         {dtSmallInt, 2}};
  // Narrower types take the low bytes: in 4 bytes 0x80000000 is the lowest signed value, and
  // 0x0000000100000000 becomes 0.
  const UInt64 edges[] = {0, 1, 0xFFFFFFFFull, 0x7FFFFFFFull, 0x80000000ull, 0x8000000000000000ull,
                          0x7FFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFFull, 0x0000000100000000ull, 0xFFFFFFFF00000000ull};
  for (const TType& first : types) {
    for (int round = 0; round < 300; ++round) {
      TZDRBTreeKeyRef keys;
      // A braced list is evaluated left to right, so a seed replays the same directions.
      const bool descending[2] = {random() % 2 == 0, random() % 2 == 0};
      keys.AddColumn(0, 0, first.Size, first.DataType, descending[0], false);
      keys.AddColumn(first.Size, 1, 4, dtInteger, descending[1], false);
      const auto value = [&] {
        // Edges, small values that often repeat, and any bits.
        const int kind = static_cast<int>(random() % 3);
        return kind == 0 ? edges[random() % std::size(edges)] : kind == 1 ? random() % 3 : random();
      };
      std::vector<Byte> a(static_cast<size_t>(keys.KeySize), 0);
      std::vector<Byte> b(a.size(), 0);
      for (std::vector<Byte>* key : {&a, &b}) {
        const UInt64 v0 = value();
        const UInt64 v1 = value();
        (*key)[0] = random() % 8 == 0 ? 1 : 0;
        // Written even when the flag says null, so two null parts may hold different bytes and
        // must still compare equal.
        std::memcpy(key->data() + 1, &v0, static_cast<size_t>(first.Size));
        (*key)[static_cast<size_t>(first.Size) + 1] = random() % 8 == 0 ? 1 : 0;
        // Skips the first flag, the first value and the second flag: with an 8-byte first column
        // the value starts at 10.
        std::memcpy(key->data() + first.Size + 2, &v1, 4);
      }
      // Independent random keys are seldom equal, so a quarter of the rounds force it.
      if (random() % 4 == 0) b = a;
      Integer expected = 0;
      const Byte columnTypes[2] = {first.DataType, dtInteger};
      const Integer offsets[2] = {0, first.Size + 1};
      // Stops at the first column that differs, and negates the sign for a descending one, nulls
      // included.
      for (int c = 0; c < 2 && expected == 0; ++c) {
        const Byte* x = a.data() + offsets[c];
        const Byte* y = b.data() + offsets[c];
        expected = CompareVariantsSign(x + 1, y + 1, columnTypes[c], columnTypes[c], x[0] != 0, y[0] != 0, -1, false,
                                       LOCALE_USER_DEFAULT);
        if (descending[c]) expected = -expected;
      }
      ASSERT_EQ(keys.CompareKeys(a.data(), b.data()), expected) << "type " << int(first.DataType) << ", round " << round;
    }
  }
}

// The order a search sets up once against CompareKeys itself, for layouts
// it compares inline and layouts it hands on: every fixed-size type, text,
// nulls, both directions, every column count. VX_BTREE_KEYS_SEED replays
// another seed.
TEST(BTreeFixedKeys, TheSearchOrderComparesAsCompareKeys) {
  const unsigned seed = EnvNumber("VX_BTREE_KEYS_SEED", 20261218);
  SCOPED_TRACE(testing::Message() << "VX_BTREE_KEYS_SEED=" << seed);
  std::mt19937_64 random(seed);
  struct TType {
    Byte DataType;
    Integer Size;
  };
  // The order matters: ordinary columns draw from the first six entries, the one general column
  // from the last two.
  const TType types[] = {{dtInteger, 4}, {dtDate, 4},     {dtTime, 4},    {dtLargeInt, 8},
                         {dtCardinal, 4}, {dtDateTime, 8}, {dtSmallInt, 2}, {dtString, 5}};
  for (int round = 0; round < 3000; ++round) {
    TZDRBTreeKeyRef keys;
    const int columns = 1 + static_cast<int>(random() % 6);
    // Mostly fixed-size columns, so that the inline order is what runs.
    const int general = random() % 3 == 0 ? static_cast<int>(random() % columns) : -1;
    Integer offset = 0;
    for (int c = 0; c < columns; ++c) {
      const TType& t = c == general ? types[6 + random() % 2] : types[random() % 6];
      keys.AddColumn(offset, c, t.Size, t.DataType, random() % 2 == 0, false);
      offset += t.Size;
    }
    std::vector<Byte> a(static_cast<size_t>(keys.KeySize), 0);
    std::vector<Byte> b(a.size(), 0);
    for (std::vector<Byte>* key : {&a, &b})
      for (const TZDRBTreeKeyColumn& c : keys.Columns) {
        Byte* part = key->data() + c.KeyOffset;
        part[0] = random() % 10 == 0 ? 1 : 0;
        // Values that often repeat, and any bits.
        const UInt64 v = random() % 2 == 0 ? random() % 3 - 1 : random();
        // Text gets one letter, and the zero bytes behind it terminate it. For other types c.Size
        // counts the flag, so a 4-byte value has c.Size 5 and copies 4.
        if (c.DataType == dtString)
          part[1] = static_cast<Byte>('a' + v % 3);
        else
          std::memcpy(part + 1, &v, static_cast<size_t>(c.Size - 1));
      }
    // Equal leading columns, so that later columns decide.
    const size_t same = static_cast<size_t>(random() % (a.size() + 1));
    // The cut may fall inside a column, which then mixes bytes of both keys; a full-length copy
    // makes the keys equal.
    std::memcpy(b.data(), a.data(), same);
    // Runs from no columns at all to one more than the layout has.
    for (Integer count = 0; count <= columns + 1; ++count) {
      const TZDRBTreeKeyOrder order(keys, count);
      ASSERT_EQ(order(a.data(), b.data()), keys.CompareKeys(a.data(), b.data(), count))
          << "round " << round << ", columns " << count;
      // Swapped operands catch an order that is right in one direction only.
      ASSERT_EQ(order(b.data(), a.data()), keys.CompareKeys(b.data(), a.data(), count))
          << "round " << round << ", columns " << count;
      ASSERT_EQ(order(a.data(), a.data()), 0) << "round " << round << ", columns " << count;
    }
  }
}

}  // namespace
