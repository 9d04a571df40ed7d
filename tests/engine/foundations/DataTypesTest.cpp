/*
 * Checks the engine's type tables, buffer helpers, date encodings, name hashes, reserved words and
 * binary text conversions against fixed expected values. Two checks go further: text lengths and
 * name hashes are also computed by a plain byte-wise reference inside the test and compared over
 * random input. Functions that hand out engine memory give the caller ownership, so their results
 * are wrapped in a block holder that returns the memory when its scope ends. Engine errors are
 * compared by native code and by full message text. The tests share no mutable state, so they can
 * run in any order.
 */
#include "engine/foundations/DataTypes.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <vector>

#include "engine/foundations/MemoryManager.h"
#include "engine/foundations/ZDRException.h"
#include "engine/foundations/crypto/CRXObject.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Strings.h"

namespace {

// An engine block that the test owns.
class Block {
public:
  // Takes ownership of p, which may be null for helpers that return no block on empty input.
  // Explicit, so a raw pointer never becomes an owner by accident in a call.
  explicit Block(void* p) : P(p) {}
  ~Block() {
    // The memory came from the engine's manager, so it goes back there and not to free or delete.
    if (P) ZDRMemoryManager()->FreeMem(P);
  }
  // A copy would free the same block a second time.
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;

  // Copies the whole block by the size the manager reports, not by the size the tested call
  // returned. Comparing the result therefore also checks the allocation: "AB" must come back as
  // exactly three bytes.
  TBytes Bytes() const {
    if (!P) return {};
    const auto* b = static_cast<const Byte*>(P);
    return TBytes(b, b + ZDRMemoryManager()->GetBlockSize(P));
  }
  // Owned; null means there is nothing to free and Bytes() is empty.
  void* P;
};

// Runs f and demands an EZDRException with this native code and this exact text, including the " -
// Native error: N" tail. An exception of another type is not caught here and fails the test
// through gtest.
template <typename F>
void ExpectEngineError(F&& f, Integer code, const char* message) {
  try {
    f();
    // Reached when f returns normally, which would otherwise pass unnoticed.
    ADD_FAILURE() << "no error " << code;
  } catch (const EZDRException& e) {
    EXPECT_EQ(e.NativeError, code);
    EXPECT_EQ(e.Message(), message);
  }
}

// Unknown names give 0 and raise nothing. The match is on the whole name: "VARCHAR " with its
// trailing blank and "BLOBS" with one letter too many both miss.
TEST(SQLTypeTable, NameLookupIgnoresCaseAndGivesTheDataType) {
  struct Case {
    const char* name;
    Byte dataType;
  } cases[] = {
      {"varchar2", dtString}, {"VARCHAR2", dtString}, {"Char", dtChar},       {"fixedwidechar", dtWideChar},
      {"bit", dtLogical},     {"timestamp", dtDateTime}, {"Blob", dtBlob},   {"graphic", dtBlob},
      {"clob", dtMemo},       {"WideClob", dtWideMemo},  {"money", dtCurrency}, {"float", dtDouble},
      {"autoinc", dtInteger}, {"unsignedint32", dtCardinal},
      {"NUMBER", 0},          {"", 0},                   {"VARCHAR ", 0},      {"BLOBS", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(SQLTypeNameToFieldType(c.name), c.dataType) << c.name;
}

// Several advanced types share one base type, so the two lookups are not inverses. Advanced 12
// leads to base 7, but base 7 leads back to 7, the first row that carries it. Reordering the rows
// of the table would change these results.
TEST(SQLTypeTable, LookupsTakeTheFirstMatchingRow) {
  struct Pair {
    Byte from, to;
  };
  // Codes 0 and 25 lie just outside the base range of 1 to 24 and give 0.
  for (const auto& [base, advanced] : {Pair{5, 5}, Pair{3, 2}, Pair{2, 3}, Pair{13, 21}, Pair{19, 33}, Pair{17, 27},
                                       Pair{18, 31}, Pair{7, 7}, Pair{21, 23}, Pair{0, 0}, Pair{25, 0}})
    EXPECT_EQ(FieldTypeToAdvancedType(base), advanced) << int(base);
  // 36 is one past the last advanced code and gives 0, as 0 itself does.
  for (const auto& [advanced, base] : {Pair{12, 7}, Pair{28, 17}, Pair{34, 19}, Pair{32, 18}, Pair{16, 8},
                                       Pair{23, 21}, Pair{0, 0}, Pair{36, 0}})
    EXPECT_EQ(AdvancedTypeToFieldType(advanced), base) << int(advanced);

  // Several advanced types fold into one VCL type: the short integer becomes ftInteger and wide
  // fixed text becomes ftWideString.
  EXPECT_EQ(AdvancedTypeToVCLFieldType(aftWideChar), ftWideString);
  EXPECT_EQ(AdvancedTypeToVCLFieldType(aftShortInt), ftInteger);
  EXPECT_EQ(AdvancedTypeToVCLFieldType(aftBLOB), ftBlob);
  EXPECT_EQ(AdvancedTypeToVCLFieldType(aftAutoIncLargeInt), ftLargeint);
  EXPECT_EQ(AdvancedTypeToVCLFieldType(36), ftUnknown);

  // Here too the mapping loses detail: ftFixedWideChar and ftWideString both give 3.
  struct VclCase {
    TFieldType vcl;
    Byte advanced;
  } vclCases[] = {{ftWideString, 3}, {ftFloat, 21},    {ftWord, 10},        {ftInteger, 7},
                  {ftLargeint, 8},   {ftParadoxOle, 31}, {ftFixedWideChar, 3}, {ftTimeStamp, 28},
                  {ftAutoInc, 12},   {ftFmtMemo, 34},  {ftWideMemo, 35}};
  for (const auto& c : vclCases) EXPECT_EQ(VCLFieldTypeToAdvancedType(c.vcl), c.advanced) << int(c.vcl);
  // Unlike the other lookups, this direction raises for a type without a counterpart. The message
  // carries the ordinal of the VCL type, not a name.
  ExpectEngineError([] { VCLFieldTypeToAdvancedType(ftBCD); }, 30289,
                    "Unknown DataType: '8' - Native error: 30289");

  // The two name functions read different code ranges, so the same number can mean different
  // types: 21 is FLOAT as an advanced type but LOGICAL as a field type, where FLOAT is 13.
  EXPECT_EQ(AdvancedTypeName(2), "STRING");
  EXPECT_EQ(AdvancedTypeName(5), "SIGNEDINT8");
  EXPECT_EQ(AdvancedTypeName(21), "FLOAT");
  EXPECT_EQ(AdvancedTypeName(0), "Unknown");
  EXPECT_EQ(FieldTypeName(5), "SIGNEDINT8");
  EXPECT_EQ(FieldTypeName(13), "FLOAT");
  EXPECT_EQ(FieldTypeName(21), "LOGICAL");
  EXPECT_EQ(FieldTypeName(25), "Unknown");
}

// Guards against a type code added without a table row; the upper bounds 35 and 24 must grow along
// with the codes.
TEST(SQLTypeTable, EveryTypeCodeHasARow) {
  for (Byte t = 1; t <= 35; ++t) EXPECT_NE(AdvancedTypeName(t), "Unknown") << int(t);
  for (Byte t = 1; t <= 24; ++t) EXPECT_NE(FieldTypeName(t), "Unknown") << int(t);
  // A row must be found again by its own advanced code. Two rows with the same advanced code and
  // different base types would fail here, because the lookup stops at the first.
  for (const TSQLFieldType& row : SQLFieldTypes) EXPECT_EQ(AdvancedTypeToFieldType(row.AdvancedType), row.DataType);
}

// Each predicate is tried with all 256 byte values, so codes outside the tables must give false as
// well. The sets use two numberings: the FieldType predicates take base codes, the AdvancedType
// ones take advanced codes.
TEST(DataTypePredicates, HoldExactlyForTheirCodes) {
  struct Case {
    const char* name;
    std::function<bool(Byte)> test;
    std::set<int> codes;
  } cases[] = {
      {"IsBLOBFieldType", IsBLOBFieldType, {18, 19, 20}},
      {"IsBLOBAdvancedType", IsBLOBAdvancedType, {31, 32, 33, 34, 35}},
      {"IsVarStringFieldType", IsVarStringFieldType, {3, 4}},
      {"IsVarStringAdvancedType", IsVarStringAdvancedType, {2, 4}},
      {"IsTextFieldType", IsTextFieldType, {1, 2, 3, 4, 19, 20}},
      {"IsStringAdvancedType", IsStringAdvancedType, {1, 2, 3, 4}},
      {"IsWideFieldType", IsWideFieldType, {2, 4, 20}},
      {"IsWideAdvancedType", IsWideAdvancedType, {3, 4, 35}},
      {"IsBytesAdvancedType", IsBytesAdvancedType, {29, 30}},
      {"IsAutoIncAdvancedType", IsAutoIncAdvancedType, {12, 13, 14, 15, 16, 17, 18, 19}},
      {"IsNumericFieldType", IsNumericFieldType, {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 22}},
      {"IsIntegerFieldType", IsIntegerFieldType, {5, 6, 7, 8, 9, 10, 11}},
      {"IsDateTimeFieldType", IsDateTimeFieldType, {15, 16, 17}},
  };
  // The set lists the codes that must be true; a code missing from it must give false.
  for (const auto& c : cases)
    for (int code = 0; code < 256; ++code)
      EXPECT_EQ(c.test(static_cast<Byte>(code)), c.codes.count(code) == 1) << c.name << " " << code;
  // The scalar advanced types are the unbroken range 1 to 28, so a bound check replaces a set.
  for (int code = 0; code < 256; ++code)
    EXPECT_EQ(IsScalarAdvancedType(static_cast<Byte>(code)), code >= 1 && code <= 28) << code;
}

// Text sizes include a terminator of the type's own width: length 5 gives 5 + 1 = 6 bytes for type
// 1 and (5 + 1) * 2 = 12 for type 2. Types 23 and 24 take the length as it is. The remaining types
// have a fixed size and ignore the length, even a negative one, as {7, -5, 4} shows.
TEST(GetDataTypeBufferSize, FollowsTheBaseTypeTable) {
  struct Case {
    Byte type;
    Integer length, size;
  } cases[] = {
      {1, 5, 6},   {2, 5, 12},  {3, 0, 1},   {4, 10, 22}, {5, 9, 1},   {6, 9, 2},   {7, 0, 4},
      {8, 0, 8},   {9, 0, 1},   {10, 0, 2},  {11, 0, 4},  {12, 0, 4},  {13, 0, 8},  {14, 0, 10},
      {15, 0, 4},  {16, 0, 4},  {17, 0, 8},  {18, 0, 8},  {19, 0, 8},  {20, 0, 8},  {21, 0, 2},
      {22, 0, 8},  {23, 16, 16}, {24, 3, 3}, {24, 0, 0},  {7, -5, 4},
  };
  for (const auto& c : cases) EXPECT_EQ(GetDataTypeBufferSize(c.type, c.length), c.size) << int(c.type);
  // The code has no row, so the message shows the name lookup's fallback, 'Unknown', and not the
  // number.
  for (Byte unknown : {0, 25, 255})
    ExpectEngineError([&] { GetDataTypeBufferSize(unknown, 1); }, 30050,
                      "Unknown DataType: 'Unknown' - Native error: 30050");
  // (2147483647 + 1) * 2 does not fit an Integer; the call must raise instead of returning a
  // wrapped size.
  EXPECT_THROW(GetDataTypeBufferSize(dtWideString, 2147483647), ERangeError);
  EXPECT_THROW(GetDataTypeBufferSize(dtBytes, -1), ERangeError);
  // With the terminator added, -2 is still -1, a negative size.
  EXPECT_THROW(GetDataTypeBufferSize(dtString, -2), ERangeError);
}

// The pointer and the size are pure outputs. The call overwrites the old pointer without freeing
// it, so a caller must release a previous block first.
TEST(ValueToDataTypeBuffer, CopiesOneValueIntoAnOwnedBlock) {
  // Neither starting value is a possible result for empty text, so finding null and 0 afterwards
  // proves that the call wrote both.
  void* buffer = reinterpret_cast<void*>(1);
  Integer size = -1;
  ValueToDataTypeBuffer(dtString, "", buffer, size);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(size, 0);
  // A null source counts as empty text; no block is made just for a terminator.
  ValueToDataTypeBuffer(dtChar, nullptr, buffer, size);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(size, 0);
  ValueToDataTypeBuffer(dtWideString, u"", buffer, size);
  EXPECT_EQ(buffer, nullptr);

  // The length is measured from the text itself, then the terminator is added: 2 + 1 = 3 bytes.
  ValueToDataTypeBuffer(dtString, "AB", buffer, size);
  {
    Block b(buffer);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(b.Bytes(), (TBytes{0x41, 0x42, 0x00}));
  }
  // Two units and a terminator make 3 * 2 = 6 bytes. U+0416 lies in memory as 16 04, low byte
  // first.
  ValueToDataTypeBuffer(dtWideChar, u"a\u0416", buffer, size);
  {
    Block b(buffer);
    EXPECT_EQ(size, 6);
    EXPECT_EQ(b.Bytes(), (TBytes{0x61, 0x00, 0x16, 0x04, 0x00, 0x00}));
  }
  // Fixed-size values are copied byte for byte in memory order, with no conversion.
  const Byte integer[4] = {0x04, 0x03, 0x02, 0x01};
  ValueToDataTypeBuffer(dtInteger, integer, buffer, size);
  {
    Block b(buffer);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(b.Bytes(), (TBytes{0x04, 0x03, 0x02, 0x01}));
  }
  const Byte extended[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  ValueToDataTypeBuffer(dtExtended, extended, buffer, size);
  {
    Block b(buffer);
    EXPECT_EQ(b.Bytes(), TBytes(extended, extended + 10));
  }
  // Byte strings have no size of their own here.
  for (Byte t : {dtBytes, dtVarBytes}) {
    // Set again on each pass, because the pass before left null and 0 and would hide a call that
    // writes nothing.
    buffer = reinterpret_cast<void*>(1);
    size = 7;
    ValueToDataTypeBuffer(t, extended, buffer, size);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(size, 0);
  }
  for (Byte unknown : {0, 25})
    ExpectEngineError([&] { ValueToDataTypeBuffer(unknown, extended, buffer, size); }, 30050,
                      "Unknown DataType: 'Unknown' - Native error: 30050");
}

// Random texts of both widths, with terminators (and, for wide text, zero
// bytes that are half a unit) anywhere, from any start and under any bound
// or none, measure as a byte-by-byte count does.
TEST(DataTypeTextLength, MeasuresAsAByteByByteCountForRandomTextsAndBounds) {
  // The reference count, in bytes and without the terminator. A negative bound means no bound,
  // modelled by a limit far beyond any buffer here. Wide text advances in whole units, so an odd
  // bound drops its last byte: with bound 5 the loop stops at 4.
  auto model = [](const Byte* p, bool wide, Integer maxBytes) {
    const Int64 limit = maxBytes < 0 ? Int64(1) << 40 : maxBytes;
    Int64 n = 0;
    if (wide)
      while (n + 1 < limit && (p[n] != 0 || p[n + 1] != 0)) n += 2;
    else
      while (n < limit && p[n] != 0) ++n;
    return static_cast<Integer>(n);
  };
  // The fixed seed repeats the same cases in each run, so a failing round can be reproduced.
  std::mt19937 random(20261218);
  for (int round = 0; round < 4000; ++round) {
    const bool wide = round % 2 == 0;
    const size_t size = 1 + random() % 80;
    // The buffer alone, so that a read past it is a fault the sanitizer sees.
    std::vector<Byte> buffer(size);
    // About a quarter of the bytes are zero, so terminators fall early and late, and wide text
    // often meets a single zero byte that must not end it.
    for (Byte& b : buffer) b = random() % 4 == 0 ? 0 : static_cast<Byte>(1 + random() % 255);
    // Often odd, so wide text also starts at unaligned addresses.
    const size_t start = random() % size;
    const Integer room = static_cast<Integer>(size - start);
    // From 0 up to the whole rest of the buffer, both included.
    Integer bound = static_cast<Integer>(random() % (room + 1));
    // Without a bound the text must end inside the buffer.
    if (random() % 5 == 0) {
      // Needs a terminator in the buffer, since nothing else would stop the scan.
      bound = -1;
      buffer[size - 1] = 0;
      if (wide && size >= 2) buffer[size - 2] = 0;
      // The last two bytes form a wide terminator only if the units line up with them. With size
      // 10 and start 3 the units begin at 3, 5, 7 and 9, and the last one would reach past the
      // buffer.
      if (wide && (size - start) % 2 != 0) continue;
    }
    const Byte type = wide ? aftWideVarchar : aftVarchar;
    SCOPED_TRACE(testing::Message() << "round " << round << " size " << size << " start " << start << " bound " << bound);
    // Stops at the first mismatch; the trace above names its round and sizes.
    ASSERT_EQ(DataTypeTextLength(buffer.data() + start, type, bound), model(buffer.data() + start, wide, bound));
  }
}

TEST(DataTypeTextLength, CountsBytesBeforeTheTerminatorOfTheTypesWidth) {
  // The 'd' behind the terminator must not be counted.
  const Byte ansi[] = {'a', 'b', 'c', 0, 'd'};
  EXPECT_EQ(DataTypeTextLength(ansi, aftVarchar), 3);
  EXPECT_EQ(DataTypeTextLength(ansi, aftMemo), 3);
  // U+0100 has a zero low byte, which ends 8-bit text but not wide text.
  const Byte wide[] = {0x00, 0x01, 'b', 0x00, 0x00, 0x00, 'x', 0x00};
  // The units are 00 01, 62 00 and then 00 00, so two units or 4 bytes come before the terminator.
  for (Byte t : {aftWideChar, aftWideVarchar, aftWideMemo}) EXPECT_EQ(DataTypeTextLength(wide, t), 4);
  // The same bytes read as 8-bit text end at the very first one.
  EXPECT_EQ(DataTypeTextLength(wide, aftChar), 0);
  EXPECT_EQ(DataTypeTextLength(nullptr, aftWideChar), 0);
  EXPECT_EQ(DataTypeTextLength(nullptr, aftChar), 0);
  // Text that fills its field stops at the given bound.
  const Byte full[] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(DataTypeTextLength(full, aftChar, 4), 4);
  EXPECT_EQ(DataTypeTextLength(full, aftWideChar, 4), 4);
  // Three bytes hold one whole wide unit, so the odd byte is left out.
  EXPECT_EQ(DataTypeTextLength(full, aftWideChar, 3), 2);
  // The bound is a maximum: the terminator at index 3 still ends the text first.
  EXPECT_EQ(DataTypeTextLength(ansi, aftChar, 10), 3);
}

// Engine dates count days with 1 as 1 January of year 1, while TDateTime counts from 30 December
// 1899, so the two differ by 693594. Engine times are milliseconds and carry the sign of the
// TDateTime fraction.
TEST(EngineDates, DateAndTimeEncodings) {
  EXPECT_EQ(EngineDateToDateTime(693594), 0.0);
  // The null date reads as 0.0, the same value as day 693594, so the difference is lost in this
  // direction.
  EXPECT_EQ(EngineDateToDateTime(NullDate), 0.0);
  EXPECT_EQ(NullDate, -2147483647 - 1);
  EXPECT_EQ(EngineDateToDateTime(1), EncodeDate(1, 1, 1));
  EXPECT_EQ(DateTimeToEngineDate(0.0), 693594);
  // The fraction is cut off, not rounded: 45296.75 stays on day 45296.
  EXPECT_EQ(DateTimeToEngineDate(EncodeDate(2024, 1, 5) + 0.75), 693594 + 45296);
  // Cutting goes toward zero, so -1.5 is day -1 and 693594 - 1 = 693593. The remaining -0.5
  // becomes the time of -43200000 in the lines below.
  EXPECT_EQ(DateTimeToEngineDate(-1.5), 693593);
  EXPECT_EQ(DateTimeToEngineTime(0.5), 43200000);
  EXPECT_EQ(DateTimeToEngineTime(-1.5), -43200000);
  EXPECT_EQ(EngineTimeToDateTime(-43200000), -0.5);
  EXPECT_EQ(EngineTimeToDateTime(43200000), 0.5);
  // -1 gives exactly 0.0, although -43200000 gives -0.5; it is not read as one millisecond before
  // midnight.
  EXPECT_EQ(EngineTimeToDateTime(-1), 0.0);
  EXPECT_EQ(DateTimeToEngineTime(1000.0 / MSecsPerDay), 1000);
  // A full day is outside the range of a time and gives 0.0, not 1.0.
  EXPECT_EQ(EngineTimeToDateTime(86400000), 0.0);
  EXPECT_EQ(EngineTimeStampToDateTime({693593, -43200000}), -1.5);
  EXPECT_EQ(EngineTimeStampToDateTime({693594 + 2, -1}), 2.0);
  // A null date adds nothing, but the time part is kept.
  EXPECT_EQ(EngineTimeStampToDateTime({NullDate, 43200000}), 0.5);
  EXPECT_THROW(DateTimeToEngineDate(1e12), ERangeError);
  // NaN raises another class than a value that is merely too large.
  EXPECT_THROW(DateTimeToEngineDate(std::nan("")), EInvalidOp);
}

// Rounding to whole milliseconds can turn a time into 86400000, a full day. The time alone then
// becomes 0, and the combined conversion moves the extra day into the date. Converting date and
// time separately would lose that day.
TEST(EngineDates, TimeThatRoundsToAWholeDayCarries) {
  const TDateTime almostNextDay = 1.0 + 0.9999999999;  // 0.00864 ms before the end of 31 December 1899
  EXPECT_EQ(DateTimeToEngineTime(almostNextDay), 0);
  // The date part of the value is day 1; the carry makes it day 2.
  EXPECT_EQ(DateTimeToEngineTimeStamp(almostNextDay), (TZDRTimeStamp{693594 + 2, 0}));
  EXPECT_EQ(EngineTimeStampToDateTime(DateTimeToEngineTimeStamp(almostNextDay)), 2.0);
  // Before the epoch the carry goes the other way: 0 becomes day -1, or 693593.
  EXPECT_EQ(DateTimeToEngineTimeStamp(-0.9999999999), (TZDRTimeStamp{693593, 0}));
  EXPECT_EQ(DateTimeToEngineTimeStamp(-1.5), (TZDRTimeStamp{693593, -43200000}));

  // The last value lies before year 1, so its engine date is negative.
  const TDateTime values[] = {0.0,  0.5, EncodeDate(2024, 2, 29) + EncodeTime(23, 59, 59, 999), -1.5,
                              -0.25, 45000.123456789, -700000.75};
  for (TDateTime v : values) {
    const TDateTime back = EngineTimeStampToDateTime(DateTimeToEngineTimeStamp(v));
    // Half a millisecond is the largest error that rounding to whole milliseconds can cause.
    EXPECT_NEAR(back, v, 0.5 / MSecsPerDay) << v;
  }
}

// Wide names hash two bytes per character, so "abc" gives a different value here than the 8-bit
// version below, which hashes three bytes.
TEST(NameHash, CRC32OfTheUTF16LEBytes) {
  EXPECT_EQ(NameHash(u"abc", false), 0xAD957AB0u);
  EXPECT_EQ(NameHash(u"abc", true), NameHash(u"ABC", false));
  EXPECT_NE(NameHash(u"abc", false), NameHash(u"ABC", false));
  EXPECT_EQ(NameHash(u"", true), 0u);
  // Upper-casing must cover letters beyond ASCII as well, here a Latin and a Cyrillic one.
  EXPECT_EQ(NameHash(u"\u00e4\u0436", true), NameHash(u"\u00c4\u0416", false));
  EXPECT_EQ(AnsiNameHash("abc", false), 0x352441C2u);  // CRC-32 of the three bytes
  EXPECT_EQ(AnsiNameHash("abc", true), AnsiNameHash("ABC", false));
  // In 8-bit text the letter is a single byte, and its upper case is another single byte.
  EXPECT_EQ(AnsiNameHash("\xe4", true), AnsiNameHash("\xc4", false));
  EXPECT_EQ(AnsiNameHash("", false), 0u);
}

// The hash written into files: CRC-32 of the UTF-16LE bytes of the name,
// upper-cased by the full case mapping when asked.
Cardinal ReferenceNameHash(const WideString& s, bool upperCase) {
  if (s.empty()) return 0;
  // Converts the whole name before hashing, as a plain reference for a hash that may work in
  // pieces.
  const WideString text = upperCase ? ZDRWideUpperCase(s) : s;
  std::vector<Byte> bytes;
  // Splits each unit by value, low byte first, so the result does not depend on the byte order of
  // the host.
  for (char16_t c : text) {
    bytes.push_back(static_cast<Byte>(c & 0xFF));
    bytes.push_back(static_cast<Byte>(c >> 8));
  }
  // With a null buffer zlib's crc32 returns the required initial value.
  return static_cast<Cardinal>(crc32(crc32(0L, Z_NULL, 0), bytes.data(), static_cast<uInt>(bytes.size())));
}

TEST(NameHash, AsciiAndOtherNamesHashAsTheirFullUpperCase) {
  // Fixed names at the edges: the letters' neighbours, the dotless and the
  // dotted i, the sharp s (upper-cased alone), names longer than one piece.
  const std::vector<WideString> names = {
      u"a",          u"Z",           u"@[`{",       u"FolderId",           u"folderid",
      u"i",          u"\u0131",      u"\u0130",     u"name\u0131d",        u"\u00df",
      u"stra\u00dfe", u"\u00ff\u00e9", u"x\u0080y",   WideString(127, u'q'), WideString(128, u'q'),
      WideString(129, u'q') + u"\u00e4", WideString(1000, u'm')};
  for (const WideString& name : names) {
    // Without upper-casing the names must hash exactly as they are spelled.
    for (bool upper : {false, true}) {
      EXPECT_EQ(NameHash(name, upper), ReferenceNameHash(name, upper)) << name.size() << " " << upper;
    }
  }
  // Random names, mostly ASCII and now and then a letter beyond it.
  std::mt19937 random(20261217);
  // Several of these map in unusual ways: U+0131 is not ASCII, but its upper case is the ASCII
  // letter I.
  const char16_t extra[] = {u'\u00e4', u'\u0131', u'\u0130', u'\u00df', u'\u0436', u'\u01c5', u'\uff41'};
  for (int round = 0; round < 2000; ++round) {
    WideString name;
    // Lengths run from 0 to 299, so empty names and names well above 128 characters both occur.
    const int length = static_cast<int>(random() % 300);
    for (int k = 0; k < length; ++k) {
      if (random() % 50 == 0) {
        name += extra[random() % (sizeof extra / sizeof extra[0])];
      } else {
        // Yields 0x20 to 0x7E, the printable ASCII characters.
        name += static_cast<char16_t>(0x20 + random() % 0x5F);
      }
    }
    const bool upper = random() % 4 != 0;
    ASSERT_EQ(NameHash(name, upper), ReferenceNameHash(name, upper)) << round;
  }
}

// The position of a word is part of the contract, because parsers compare indices. Inserting a
// word in the middle would shift the ones behind it. An index outside the table gives empty text
// and hash 0 instead of an error.
TEST(ReservedWords, TableAndLookup) {
  EXPECT_EQ(ReservedWordCount, 345);
  EXPECT_EQ(ReservedWordText(0), u"ABSOLUTE");
  EXPECT_EQ(ReservedWordText(26), u"CHAR");
  // CHAR stands in the table twice, at 26 and at 300.
  EXPECT_EQ(ReservedWordText(300), u"CHAR");
  EXPECT_EQ(ReservedWordText(74), u"END-EXEC");
  EXPECT_EQ(ReservedWordText(344), u"WIDECLOB");
  EXPECT_EQ(ReservedWordText(345), u"");
  EXPECT_EQ(ReservedWordText(-1), u"");
  // The table text is already upper case, so its hash needs no conversion.
  EXPECT_EQ(ReservedWordHash(26), NameHash(u"CHAR", false));
  EXPECT_EQ(ReservedWordHash(345), 0u);

  // The indices the statement parsers test for.
  struct Case {
    const char16_t* word;
    Integer index;
  } cases[] = {{u"ALL", 3},       {u"alter", 5},     {u"As", 9},        {u"CREATE", 45},   {u"delete", 62},
               {u"FROM", 90},     {u"INSERT", 110},  {u"MEMORY", 131},  {u"ON", 151},      {u"SELECT", 184},
               {u"TABLE", 200},   {u"TOP", 208},     {u"UNION", 215},   {u"WHERE", 230},   {u"INDEX", 243},
               {u"RENAME", 265},  {u"DATABASE", 288}, {u"FUNCTION", 297}, {u"RESULT", 299}, {u"char", 26},
               {u"WideClob", 344}, {u"blob", -1},    {u"", -1},         {u"selects", -1}};
  // The lookup ignores case and takes whole words: "selects" is not found although SELECT is.
  for (const auto& c : cases) EXPECT_EQ(IndexOfReservedWord(c.word), c.index) << UTF8Encode(c.word);
  // Every word finds its first index.
  for (Integer k = 0; k < ReservedWordCount; ++k) {
    const Integer found = IndexOfReservedWord(ReservedWordText(k));
    // The second CHAR can never be returned by the lookup; the first match wins.
    EXPECT_EQ(found, k == 300 ? 26 : k) << k;
  }
}

TEST(EngineConstants, OperationNameWidthIsTheLongestOperationName) {
  // 6 + 1 + 10 + 1 + 5, blanks included.
  EXPECT_EQ(OperationNameWidth(), 23);  // "RENAME REFERENCED TABLE"
}

// The two decoders differ in strictness: hex text raises on a blank, while Base64 text skips
// blanks and line breaks. When no byte results, both return null, and there is no block to free.
TEST(BinaryText, HexAndBase64BufferHelpers) {
  const Byte bytes[] = {0x00, 0xAB};
  EXPECT_EQ(BufferToHexText(bytes, 2), u"00AB");
  EXPECT_EQ(BufferToHexText(bytes, 0), u"");
  EXPECT_EQ(BufferToMIME64Text("abc", 3), u"YWJj");
  // Two bytes fill three of the four characters; '=' pads the group.
  EXPECT_EQ(BufferToMIME64Text("ab", 2), u"YWI=");

  {
    Block b(HexTextToBuffer(u"00ab"));
    EXPECT_EQ(b.Bytes(), (TBytes{0x00, 0xAB}));
  }
  {
    // Dollar signs are skipped wherever they precede a byte.
    Block b(HexTextToBuffer(u"$12$34"));
    EXPECT_EQ(b.Bytes(), (TBytes{0x12, 0x34}));
  }
  EXPECT_EQ(HexTextToBuffer(u""), nullptr);
  EXPECT_EQ(HexTextToBuffer(u"A"), nullptr);  // a lone nibble makes no byte
  EXPECT_THROW(HexTextToBuffer(u"12 34"), ECRXException);
  EXPECT_THROW(HexTextToBuffer(u"\u0416"), ECRXException);
  {
    Block b(MIME64TextToBuffer(u"YW\r\nJj"));
    EXPECT_EQ(b.Bytes(), (TBytes{'a', 'b', 'c'}));
  }
  {
    // The padding ends the data, so the complete group behind it is ignored and the result is
    // "ab", not "ababc".
    Block b(MIME64TextToBuffer(u"YWI=YWJj"));
    EXPECT_EQ(b.Bytes(), (TBytes{'a', 'b'}));
  }
  EXPECT_EQ(MIME64TextToBuffer(u"  "), nullptr);
}

}  // namespace
