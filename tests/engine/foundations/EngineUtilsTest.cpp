/*
 * Tests the engine's helper functions against worked results: bit arrays and their stream form,
 * tick differences, unique names, wiping of strings, hash mixing, sorting and file lookups. Stream
 * failures are provoked with inputs that are too short and with a stream of limited room, so that
 * each stored field shows its own error code. The encryption flag outlives a single call, so the
 * wiping tests reset it before each case and after each test. The file tests build a fresh folder
 * in SetUp and remove it in TearDown.
 */
#include "engine/foundations/EngineUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "engine/foundations/EngineSettings.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/win/Files.h"
#include "platform/win/Kernel.h"
#include "RaisedZDRError.h"
#include "RoomStream.h"

namespace {

// Reads the stream's memory directly, so the position neither matters nor moves.
std::vector<Byte> Content(TMemoryStream& s) {
  const auto* p = static_cast<const Byte*>(s.Memory());
  return std::vector<Byte>(p, p + s.Size());
}

// Goes through a real stream so that tests can feed hand-made bytes; the rewind is needed because
// the write ends at the end of the data.
void Load(TZDRBitsArray& bits, const std::vector<Byte>& bytes) {
  TMemoryStream s;
  s.Write(bytes.data(), static_cast<Integer>(bytes.size()));
  s.SetPosition(0);
  bits.LoadFromStream(s);
}

// ---- bit arrays ----------------------------------------------------------

TEST(TZDRBitsArray, TenBitsWithBitNineSetAndTheirStreamForm) {
  TZDRBitsArray bits;
  // Ten bits need two bytes. Bit 9 is bit 1 of the second byte, which gives 0x02.
  bits.SetBitCount(10);
  bits.SetBit(9, true);
  ASSERT_NE(bits.Bits(), nullptr);
  EXPECT_EQ(bits.Bits()[0], 0x00);
  EXPECT_EQ(bits.Bits()[1], 0x02);
  EXPECT_EQ(bits.OnesCount(), 1);

  TMemoryStream s;
  bits.SaveToStream(s);
  // Two 4-byte counts, low byte first, hold the number of bits and the number of ones. The bit
  // bytes follow, so the whole form takes 4 + 4 + 2 = 10 bytes.
  EXPECT_EQ(Content(s), (std::vector<Byte>{0x0A, 0, 0, 0, 0x01, 0, 0, 0, 0x00, 0x02}));

  TZDRBitsArray back;
  // The target starts with other content, so the checks below also prove that loading discards the
  // old bits and the old count.
  back.SetBitCount(3);
  back.SetBit(0, true);
  s.SetPosition(0);
  back.LoadFromStream(s);
  EXPECT_EQ(back.BitCount(), 10);
  EXPECT_EQ(back.OnesCount(), 1);
  EXPECT_FALSE(back.GetBit(0));
  EXPECT_TRUE(back.GetBit(9));
  // Loading must stop right after its own bytes, so that other data could follow in the same
  // stream.
  EXPECT_EQ(s.Position(), 10);
}

TEST(TZDRBitsArray, EmptyArrayStreamsAsTwoZeroCounts) {
  TZDRBitsArray bits;
  TMemoryStream s;
  bits.SaveToStream(s);
  EXPECT_EQ(Content(s), std::vector<Byte>(8, 0));
  Load(bits, {0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(bits.BitCount(), 0);
  // An array without bits has no buffer, so callers must expect a null pointer here.
  EXPECT_EQ(bits.Bits(), nullptr);
}

TEST(TZDRBitsArray, SettingABitTwiceCountsOnce) {
  TZDRBitsArray bits;
  bits.SetBitCount(8);
  // The number of ones is kept up to date by SetBit, so it may change only when the bit really
  // changes its value.
  bits.SetBit(3, true);
  bits.SetBit(3, true);
  EXPECT_EQ(bits.OnesCount(), 1);
  bits.SetBit(3, false);
  bits.SetBit(3, false);
  EXPECT_EQ(bits.OnesCount(), 0);
  EXPECT_FALSE(bits.GetBit(3));
}

TEST(TZDRBitsArray, BitNumbersOutsideTheCountRaise) {
  TZDRBitsArray bits;
  bits.SetBitCount(10);
  EXPECT_EQ(RaisedZDRError([&] { bits.GetBit(10); }, 10394),
            "Invalid bit no = 10, number of bits = 10 - Native error: 10394");
  EXPECT_EQ(RaisedZDRError([&] { bits.GetBit(-1); }, 10394),
            "Invalid bit no = -1, number of bits = 10 - Native error: 10394");
  EXPECT_EQ(RaisedZDRError([&] { bits.SetBit(10, true); }, 10395),
            "Invalid bit no = 10, number of bits = 10 - Native error: 10395");
  TZDRBitsArray none;
  // Clearing a bit that does not exist is refused just like setting one; an empty array has no
  // valid bit number.
  EXPECT_EQ(RaisedZDRError([&] { none.SetBit(0, false); }, 10395),
            "Invalid bit no = 0, number of bits = 0 - Native error: 10395");
}

TEST(TZDRBitsArray, FindBitGivesTheLowestMatchWithinTheCount) {
  TZDRBitsArray bits;
  Integer n = -1;
  // With no bits there is nothing to find for either value.
  EXPECT_FALSE(bits.FindBit(true, n));
  EXPECT_FALSE(bits.FindBit(false, n));

  bits.SetBitCount(8);
  for (Integer i = 0; i < 8; ++i) bits.SetBit(i, true);
  EXPECT_FALSE(bits.FindBit(false, n));
  ASSERT_TRUE(bits.FindBit(true, n));
  EXPECT_EQ(n, 0);

  // The spare bits of the last byte are no free bits.
  bits.SetBitCount(10);
  bits.SetBit(8, true);
  bits.SetBit(9, true);
  EXPECT_FALSE(bits.FindBit(false, n));

  // Bits 0 to 9 are set and the added ones are zero, so clearing bit 3 puts a free bit ahead of
  // the free range that starts at 10.
  bits.SetBitCount(30);
  bits.SetBit(3, false);
  ASSERT_TRUE(bits.FindBit(false, n));
  EXPECT_EQ(n, 3);
  // Bit 21 lies in the third byte, so the search has to pass two bytes without a match.
  for (Integer i = 0; i < 30; ++i) bits.SetBit(i, i == 21);
  ASSERT_TRUE(bits.FindBit(true, n));
  EXPECT_EQ(n, 21);
}

TEST(TZDRBitsArray, ResizingKeepsBitsAndRecountsWhenShrinking) {
  TZDRBitsArray bits;
  bits.SetBitCount(16);
  bits.SetBit(2, true);
  bits.SetBit(12, true);
  // Growing keeps what was set and the new bits start as zero, so the count of ones stays at 2.
  bits.SetBitCount(40);
  EXPECT_EQ(bits.OnesCount(), 2);
  EXPECT_TRUE(bits.GetBit(12));
  EXPECT_FALSE(bits.GetBit(39));

  // Ten and sixteen bits both take two bytes, so bit 12 sits in a byte that is kept. It has to be
  // cleared on shrinking, or it would reappear when the array grows.
  bits.SetBitCount(10);
  EXPECT_EQ(bits.OnesCount(), 1);
  EXPECT_EQ(bits.CountOnes(), 1);
  // A bit that was cut off does not come back when the array grows again.
  bits.SetBitCount(16);
  EXPECT_FALSE(bits.GetBit(12));
  EXPECT_EQ(bits.CountOnes(), 1);

  bits.SetBitCount(0);
  EXPECT_EQ(bits.Bits(), nullptr);
  EXPECT_EQ(bits.BitCount(), 0);
  EXPECT_EQ(bits.OnesCount(), 0);
  EXPECT_EQ(bits.CountOnes(), 0);
  // A negative count is treated as zero and does not raise.
  bits.SetBitCount(-5);
  EXPECT_EQ(bits.BitCount(), 0);
}

TEST(TZDRBitsArray, CountOnesCountsEveryBitOfTheCount) {
  TZDRBitsArray bits;
  bits.SetBitCount(13);
  // The positions cover both ends of the first byte, the start of the second and the last valid
  // bit of 13.
  for (Integer i : {0, 7, 8, 12}) bits.SetBit(i, true);
  EXPECT_EQ(bits.CountOnes(), 4);
  EXPECT_EQ(bits.OnesCount(), 4);
}

TEST(TZDRBitsArray, LoadKeepsTheStoredOnesCountAndClearsSpareBits) {
  TZDRBitsArray bits;
  // Ten bits, a stored count of 5, and bytes whose spare bits are set.
  Load(bits, {0x0A, 0, 0, 0, 5, 0, 0, 0, 0xFF, 0xFF});
  // OnesCount returns the number read from the stream, while CountOnes counts the bits. Of the 16
  // set bits in the data, 8 + 2 lie within the ten, and the last byte is cut to 0x03.
  EXPECT_EQ(bits.OnesCount(), 5);
  EXPECT_EQ(bits.CountOnes(), 10);
  EXPECT_EQ(bits.Bits()[1], 0x03);
}

TEST(TZDRBitsArray, ShortStreamsRaiseThePerFieldCodes) {
  // 10401 stands for the bit count, 10426 for the count of ones and 10402 for the bits. The last
  // case claims 2147483647 bits, about 256 MB, with three bytes behind the counts. The array must
  // stay empty in every case.
  struct Case {
    std::vector<Byte> bytes;
    Integer code;
    Integer bitCountAfter;
  } cases[] = {
      {{0x0A, 0}, 10401, 0},
      // A count the stream cannot hold is refused before any bits are made.
      {{0x0A, 0, 0, 0, 1, 0}, 10426, 0},
      {{0x0A, 0, 0, 0, 1, 0, 0, 0, 0}, 10402, 0},
      {{0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0, 1, 2, 3}, 10402, 0},
  };
  for (const auto& c : cases) {
    TZDRBitsArray bits;
    RaisedZDRError([&] { Load(bits, c.bytes); }, c.code);
    EXPECT_EQ(bits.BitCount(), c.bitCountAfter);
  }
  TZDRBitsArray bits;
  // Ten bits need a block of 2 bytes, and one byte is left after the counts at position 8.
  EXPECT_EQ(RaisedZDRError([&] { Load(bits, {0x0A, 0, 0, 0, 1, 0, 0, 0, 0}); }, 10402),
            "Cannot read from stream. Position = 8, Stream size = 9, Block size = 2, Bytes Read = 1"
            " - Native error: 10402");
}

TEST(TZDRBitsArray, FullStreamsRaiseThePerFieldCodes) {
  TZDRBitsArray bits;
  bits.SetBitCount(10);
  // The fields end at 4, 8 and 10 bytes, so room for 3, 6 or 9 bytes makes the first, second or
  // third write fail.
  for (auto [room, code] : {std::pair{3, 10398}, {6, 10427}, {9, 10400}}) {
    TRoomStream s(room);
    RaisedZDRError([&] { bits.SaveToStream(s); }, code);
  }
  TRoomStream s(9);
  // The byte that still fitted has been written, so a failed save can leave a partial form in the
  // stream.
  EXPECT_EQ(RaisedZDRError([&] { bits.SaveToStream(s); }, 10400),
            "Cannot write to stream. Position = 8, Stream size = 9, Block size = 2, Bytes Write = 1"
            " - Native error: 10400");
}

// ---- byte-buffer bits ----------------------------------------------------

TEST(BufferBits, LeastSignificantBitFirstAndOthersUntouched) {
  // A bit number splits into a byte and a place in it: 9 is byte 1, bit 1, and 23 is byte 2, bit
  // 7, which gives 0x80.
  Byte buffer[3] = {};
  for (Cardinal bit : {0u, 9u, 23u}) SetBufferBit(true, bit, buffer);
  EXPECT_EQ(buffer[0], 0x01);
  EXPECT_EQ(buffer[1], 0x02);
  EXPECT_EQ(buffer[2], 0x80);
  for (Cardinal bit = 0; bit < 24; ++bit) EXPECT_EQ(GetBufferBit(bit, buffer), bit == 0 || bit == 9 || bit == 23);
  Byte full[1] = {0xFF};
  // Clearing bit 4 takes 0x10 from 0xFF and must leave the seven other bits alone.
  SetBufferBit(false, 4, full);
  EXPECT_EQ(full[0], 0xEF);
  SetBufferBit(true, 4, full);
  EXPECT_EQ(full[0], 0xFF);
}

// ---- time ----------------------------------------------------------------

TEST(TickDifference, CountsAcrossTheWrap) {
  // The difference is taken modulo 2 to the 32nd: from 0xFFFFFFFE to 5 is 7 ticks, two up to the
  // wrap and five after it.
  struct Case {
    Cardinal later, earlier, expected;
  } cases[] = {
      {5, 0xFFFFFFFEu, 7},       {10, 10, 0},           {10, 3, 7},
      {0, 0xFFFFFFFFu, 1},       {0xFFFFFFFFu, 0, 0xFFFFFFFFu},
  };
  for (const auto& c : cases) EXPECT_EQ(TickDifference(c.later, c.earlier), c.expected);
}

TEST(GetEngineTickCount, IsTheSystemMillisecondCount) {
  // The engine's value is read between two system readings. Comparing distances from the first,
  // not the values themselves, keeps the check right even if the counter wraps between the calls.
  const Cardinal before = GetTickCount();
  const Cardinal t = GetEngineTickCount();
  const Cardinal after = GetTickCount();
  EXPECT_LE(TickDifference(t, before), TickDifference(after, before));
}

// ---- names and strings ---------------------------------------------------

void ExpectUniqueNameOfThisThread(const AnsiString& name, const AnsiString& prefix) {
  // The asserts leave just this helper when they fail, so a caller goes on with its own checks.
  ASSERT_EQ(name.substr(0, prefix.size()), prefix) << name;
  const AnsiString rest = name.substr(prefix.size());
  // The search starts at 1 because the number may be negative: in "-12-77" the separator is the
  // second dash, at 3.
  const size_t dash = rest.find('-', 1);
  ASSERT_NE(dash, AnsiString::npos) << name;
  const AnsiString number = rest.substr(0, dash);
  const AnsiString digits = number[0] == '-' ? number.substr(1) : number;
  ASSERT_FALSE(digits.empty()) << name;
  EXPECT_EQ(digits.find_first_not_of("0123456789"), AnsiString::npos) << name;
  // Read as a 64-bit value, so that a number outside the 32-bit range is caught by the two checks
  // below.
  const long long value = std::stoll(number);
  EXPECT_GE(value, INT32_MIN);
  EXPECT_LE(value, INT32_MAX);
  EXPECT_EQ(rest.substr(dash + 1), std::to_string(GetCurrentThreadId())) << name;
}

TEST(MakeUniqueName, PrefixNumberAndThreadId) {
  const AnsiString a = MakeUniqueName("TEMPORARY_TABLE_");
  const AnsiString b = MakeUniqueName("TEMPORARY_TABLE_");
  ExpectUniqueNameOfThisThread(a, "TEMPORARY_TABLE_");
  ExpectUniqueNameOfThisThread(b, "TEMPORARY_TABLE_");
  EXPECT_NE(a, b);
  ExpectUniqueNameOfThisThread(MakeUniqueName(""), "");

  AnsiString other;
  // The helper compares with the current thread's id, so it has to run inside the new thread. The
  // join makes it certain that the name is complete before it is read.
  std::thread([&] {
    other = MakeUniqueName("x");
    ExpectUniqueNameOfThisThread(other, "x");
  }).join();
  // The last dash is the one before the thread id, even when the number has a minus of its own.
  EXPECT_NE(other.substr(other.rfind('-')), a.substr(a.rfind('-')));
}

class WipeTest : public ::testing::Test {
protected:
  // The flag would otherwise stay set for whichever test runs next.
  void TearDown() override { ResetEngineEncryptionUsedForTesting(); }
};

// Whether the bytes that held the text are overwritten with $FF. The string
// keeps its buffer when emptied; its first unit then holds the terminator.
template <class S>
bool BufferOverwritten(const typename S::value_type* data, size_t length) {
  const auto* bytes = reinterpret_cast<const Byte*>(data);
  // Starts one unit in, past the terminator: 1 byte for an AnsiString, 2 for a WideString. For
  // "pw" that leaves one byte to check in the first case and two in the second.
  for (size_t i = sizeof(typename S::value_type); i < length * sizeof(typename S::value_type); ++i)
    if (bytes[i] != 0xFF) return false;
  return true;
}

TEST_F(WipeTest, OverwritesAlwaysOrOnlyWhileTheEngineEncrypts) {
  // The text survives in one combination alone: wiping was limited to encryption and no encryption
  // has been used.
  struct Case {
    bool onlyWhenEncrypting, encryptionUsed, overwritten;
  } cases[] = {
      {false, false, true},
      {false, true, true},
      {true, false, false},
      {true, true, true},
  };
  for (const auto& c : cases) {
    ResetEngineEncryptionUsedForTesting();
    if (c.encryptionUsed) SetEngineEncryptionUsed();

    // Long enough to live on the heap; a short one lives in the object.
    for (const AnsiString& secret : {AnsiString("password of the vault, long enough"), AnsiString("pw")}) {
      // A working copy is wiped, so the original remains for the length and for the comparison
      // below.
      AnsiString s = secret;
      const char* data = s.data();
      WipeAnsiString(s, c.onlyWhenEncrypting);
      EXPECT_TRUE(s.empty());
      // This must hold before the old bytes are read. If the string had moved to another buffer,
      // the pointer would no longer be valid.
      ASSERT_EQ(s.data(), data);
      EXPECT_EQ(BufferOverwritten<AnsiString>(data, secret.size()), c.overwritten);
      if (!c.overwritten) {
        // When wiping is skipped the string is merely emptied, so all but its first character is
        // still in the buffer.
        EXPECT_EQ(std::string(data + 1, secret.size() - 1), secret.substr(1));
      }
    }
    for (const WideString& secret : {WideString(u"password \u0416 of the vault, long"), WideString(u"pw")}) {
      WideString s = secret;
      const char16_t* data = s.data();
      WipeWideString(s, c.onlyWhenEncrypting);
      EXPECT_TRUE(s.empty());
      ASSERT_EQ(s.data(), data);
      EXPECT_EQ(BufferOverwritten<WideString>(data, secret.size()), c.overwritten);
    }
  }
  AnsiString empty;
  WipeAnsiString(empty, false);
  EXPECT_TRUE(empty.empty());
}

TEST(HasNonAnsiChars, OnlyCharactersAboveFFCount) {
  EXPECT_FALSE(HasNonAnsiChars(u""));
  EXPECT_FALSE(HasNonAnsiChars(u"abc"));
  // 00FF is the highest character that does not count and 0100 the lowest that does. A surrogate
  // pair counts as well, since both halves are far above FF.
  EXPECT_FALSE(HasNonAnsiChars(u"\u00FF"));
  EXPECT_TRUE(HasNonAnsiChars(u"\u0100"));
  EXPECT_TRUE(HasNonAnsiChars(u"abc\u0416"));
  EXPECT_TRUE(HasNonAnsiChars(u"\xD83D\xDE00"));
}

TEST(SQLCommandKindName, NamesOfTheTableOperations) {
  const char16_t* expected[] = {
      u"CREATE TABLE",    u"INSERT",          u"UPDATE",       u"DELETE",
      u"COMMIT",          u"EMPTY TABLE",     u"ADD INDEX",    u"DELETE INDEX",
      u"EMPTY INDEX",     u"ADD FOREIGN KEY", u"DROP CONSTRAINT", u"RENAME REFERENCED TABLE",
      u"RENAME TABLE",    u"RENAME FIELD",    u"SET AUTO-INC VALUE",
  };
  // The array position is the operation number, so the order of the names matters. Numbers from 15
  // up share one fallback text.
  for (Byte k = 0; k < 15; ++k) EXPECT_EQ(SQLCommandKindName(k), expected[k]);
  EXPECT_EQ(SQLCommandKindName(15), u"UNKNOWN OPERATION");
  EXPECT_EQ(SQLCommandKindName(255), u"UNKNOWN OPERATION");
}

// ---- hashing -------------------------------------------------------------

TEST(GetLongByte, BytesLowToHigh) {
  // Byte 0 is the lowest. Positions past the fourth byte give 0.
  const Byte expected[] = {0x44, 0x33, 0x22, 0x11, 0, 0};
  for (Byte k = 0; k < 6; ++k) EXPECT_EQ(GetLongByte(0x11223344u, k), expected[k]);
}

TEST(CombineHash, PermutesTheBytesOfBByTheSelector) {
  // B's bytes 0..3 are 01..04, so each result shows the order of the table.
  const Cardinal B = 0x04030201u;
  // With a first argument of 0 the result is the rearranged B itself. Selector 0 turns 04030201
  // into 01020304, which is a full byte reversal.
  const Cardinal expected[12] = {
      0x01020304u, 0x01040203u, 0x04020301u, 0x03040201u, 0x03010402u, 0x03020104u,
      0x04010302u, 0x02040103u, 0x02010403u, 0x01040302u, 0x03020401u, 0x02010304u,
  };
  for (Byte sel = 0; sel < 12; ++sel) {
    EXPECT_EQ(CombineHash(0, B, sel), expected[sel]) << int(sel);
    // The selector is taken modulo 12, so 12 to 23 repeat the table.
    EXPECT_EQ(CombineHash(0, B, static_cast<Byte>(sel + 12)), expected[sel]) << int(sel);
    // The first argument is not rearranged; it is combined by exclusive or with the permuted B.
    EXPECT_EQ(CombineHash(0xA0B0C0D0u, B, sel), 0xA0B0C0D0u ^ expected[sel]) << int(sel);
  }
  EXPECT_EQ(CombineHash(0xA0B0C0D0u, 0x12345678u, 0), 0xA0B0C0D0u ^ 0x78563412u);
  // Selector 9 moves the lowest byte of B, here 0x78, to the top.
  EXPECT_EQ(CombineHash(0xA0B0C0D0u, 0x12345678u, 9) >> 24, 0xA0u ^ 0x78u);
}

// ---- sorting -------------------------------------------------------------

TEST(SortTableInfoArray, ByNameCaseIgnoredMovingWholeRecords) {
  TZDRTableInfoArray infos;
  for (const char16_t* name : {u"orders", u"Contacts", u"notes", u"Accounts", u"contacts2", u"\u00C4rzte"}) {
    TZDRTableInfo info;
    info.Name = name;
    // Comment and change count are derived from the name, so a sort that moved names without the
    // rest of the record would be noticed.
    info.Comment = u"comment of " + info.Name;
    info.ChangeCount = static_cast<Cardinal>(info.Name.size());
    infos.push_back(info);
  }
  // Both bounds are inclusive, hence the size minus one.
  SortTableInfoArray(infos, 0, static_cast<Integer>(infos.size()) - 1);
  std::vector<WideString> names;
  for (const auto& info : infos) {
    names.push_back(info.Name);
    EXPECT_EQ(info.Comment, u"comment of " + info.Name);
    EXPECT_EQ(info.ChangeCount, info.Name.size());
  }
  // The A with umlaut comes between Accounts and Contacts. Sorted by character code it would stand
  // last, so the comparison has to follow language rules.
  EXPECT_EQ(names, (std::vector<WideString>{u"Accounts", u"\u00C4rzte", u"Contacts", u"contacts2", u"notes",
                                            u"orders"}));
}

TEST(SortTableInfoArray, OnlyTheGivenRangeAndNothingForTinyArrays) {
  TZDRTableInfoArray infos(4);
  const char16_t* names[] = {u"d", u"c", u"b", u"a"};
  for (int i = 0; i < 4; ++i) infos[i].Name = names[i];
  // Just positions 1 and 2 change places; d and a stay although they are out of order.
  SortTableInfoArray(infos, 1, 2);
  EXPECT_EQ(infos[0].Name, u"d");
  EXPECT_EQ(infos[1].Name, u"b");
  EXPECT_EQ(infos[2].Name, u"c");
  EXPECT_EQ(infos[3].Name, u"a");

  TZDRTableInfoArray none;
  SortTableInfoArray(none, 0, -1);
  TZDRTableInfoArray one(1);
  one[0].Name = u"x";
  // The upper bound 5 lies far past the single item, which must not be read beyond.
  SortTableInfoArray(one, 0, 5);
  EXPECT_EQ(one[0].Name, u"x");
  // A range past the array is cut to it.
  SortTableInfoArray(infos, -3, 10);
  EXPECT_EQ(infos[0].Name, u"a");
  EXPECT_EQ(infos[3].Name, u"d");
}

TEST(ZDRQuickSort, SortsLikeTheStandardSortWithDuplicates) {
  // The fixed seed gives the same data on every run, and values below 20 guarantee many duplicates
  // in the larger sizes.
  std::mt19937 random(7);
  for (int size : {2, 3, 10, 57, 500}) {
    std::vector<int> v(size);
    for (int& x : v) x = static_cast<int>(random() % 20);
    std::vector<int> expected = v;
    std::sort(expected.begin(), expected.end());
    // The sort sees positions and never the items: it asks one callback to compare and the other
    // to swap. The subtraction cannot overflow with values from 0 to 19.
    ZDRQuickSort(
        0, size - 1, size, [&](Integer a, Integer b) { return v.at(a) - v.at(b); },
        [&](Integer a, Integer b) { std::swap(v.at(a), v.at(b)); }, 1, "%d %d %d %d %d");
    EXPECT_EQ(v, expected) << size;
  }
}

TEST(ZDRQuickSort, AnUnsoundComparisonStaysInsideTheRange) {
  // All items are equal, so the comparison returns -1 for any pair. A scan that relies on meeting
  // an equal item to stop would run out of the range, and at() would then throw.
  std::vector<int> v(40, 1);
  // Everything is "less", even an item against itself.
  ZDRQuickSort(
      0, 39, 40, [&](Integer a, Integer b) { return v.at(a) - v.at(b) - 1; },
      [&](Integer a, Integer b) { std::swap(v.at(a), v.at(b)); }, 1, "%d %d %d %d %d");
  EXPECT_EQ(v, std::vector<int>(40, 1));
}

// ---- file existence ------------------------------------------------------

class FileExistence : public ::testing::Test {
protected:
  // The thread id in the folder name keeps tests in parallel processes apart, and leftovers of an
  // aborted run are removed first. One entry is a folder with a database file's extension, to
  // prove that the name alone does not decide.
  void SetUp() override {
    const char* base = std::getenv("VX_TEST_TMP");
    FDir = std::filesystem::path(base ? base : std::filesystem::temp_directory_path().string()) /
           ("file-exists-" + std::to_string(GetCurrentThreadId()));
    std::filesystem::remove_all(FDir);
    std::filesystem::create_directories(FDir / "folder.zdb");
    // The stream object lives for this statement alone, so the file is closed again before a test
    // looks at it.
    std::ofstream(FDir / "data.zdb") << "x";
    std::ofstream(FDir / "\xC3\xA4rzte.zdb") << "x";
  }
  void TearDown() override { std::filesystem::remove_all(FDir); }

  AnsiString Ansi(const char* name) const { return (FDir / name).string(); }
  // Decodes the same path from UTF-8, so both forms of a name refer to one file.
  WideString Wide(const char* name) const { return UTF8Decode(Ansi(name)); }

  std::filesystem::path FDir;
};

TEST_F(FileExistence, FilesButNotFoldersOrMissingNames) {
  struct Case {
    const char* name;
    bool exists;
  } cases[] = {
      {"data.zdb", true},
      {"\xC3\xA4rzte.zdb", true},
      {"folder.zdb", false},
      {"missing.zdb", false},
      {"missing/data.zdb", false},
      {"data.zdb/inner", false},
  };
  // Each name goes through every entry point. The pointer versions mark an absent name with null,
  // the string version with an empty text, and the other name must then be used.
  for (const auto& c : cases) {
    EXPECT_EQ(FileExistsWide(Wide(c.name).c_str()), c.exists) << c.name;
    EXPECT_EQ(FileExistsAnsi(Ansi(c.name).c_str()), c.exists) << c.name;
    EXPECT_EQ(FileExistsAnsiOrWide(nullptr, Wide(c.name).c_str()), c.exists) << c.name;
    EXPECT_EQ(FileExistsAnsiOrWide(Ansi(c.name).c_str(), nullptr), c.exists) << c.name;
    EXPECT_EQ(DatabaseFileExists(Ansi(c.name), u""), c.exists) << c.name;
    EXPECT_EQ(DatabaseFileExists("", Wide(c.name)), c.exists) << c.name;
  }
  EXPECT_FALSE(FileExistsWide(nullptr));
  EXPECT_FALSE(FileExistsAnsi(nullptr));
  EXPECT_FALSE(FileExistsAnsiOrWide(nullptr, nullptr));
  EXPECT_FALSE(FileExistsWide(u""));
  // A high surrogate without its partner is not valid UTF-16; the answer is false and no error is
  // raised.
  EXPECT_FALSE(FileExistsWide(u"\xD800x"));
}

TEST_F(FileExistence, TheWideNameDecidesWhenBothAreGiven) {
  // A wide name that is present decides alone, for better or worse: there is no second try with
  // the other name when the wide one is missing.
  EXPECT_TRUE(DatabaseFileExists(Ansi("missing.zdb"), Wide("data.zdb")));
  EXPECT_FALSE(DatabaseFileExists(Ansi("data.zdb"), Wide("missing.zdb")));
  EXPECT_FALSE(FileExistsAnsiOrWide(Ansi("data.zdb").c_str(), Wide("missing.zdb").c_str()));
  EXPECT_FALSE(DatabaseFileExists("", u""));
}

TEST_F(FileExistence, AFileHeldExclusivelyStillExists) {
  // Share mode 0 keeps others from opening the file while the handle is held, so the check cannot
  // depend on opening it.
  const THandle handle = CreateFileW(Wide("data.zdb"), GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING, 0);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(FileExistsWide(Wide("data.zdb").c_str()));
  EXPECT_TRUE(DatabaseFileExists("", Wide("data.zdb")));
  // Must happen before TearDown, since an open file can keep the folder from being removed.
  CloseHandle(handle);
}

}  // namespace
