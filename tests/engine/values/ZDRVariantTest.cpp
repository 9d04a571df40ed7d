/*
 * Exercises a variant that holds one typed value as a raw block plus a type code and a null flag.
 * The tests set a value through one interface (typed setter, raw buffer, platform Variant or
 * stream) and check what comes out through another, often down to the exact bytes. Three outcomes
 * recur: the type changes, the value is converted to the type already held, or an engine error
 * with a fixed native number is raised. Block identity is checked too, by comparing Data()
 * pointers, since references, in-place writes and reused blocks differ only there. Each test
 * builds its own variants, so the tests can run in any order.
 */
#include "engine/values/ZDRVariant.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "SqlTestSupport.h"
#include "engine/foundations/MemoryManager.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Variant.h"

namespace {

class TZDRVariantTest : public PinnedFormatSettings {};

// Copies the block out, so the result stays valid after the variant changes. Ask only for a value
// that is not null: a null may have a nullptr for Data().
std::vector<Byte> BytesOf(const TZDRVariant& v) {
  const Byte* p = static_cast<const Byte*>(v.Data());
  return std::vector<Byte>(p, p + v.DataSize());
}

TEST_F(TZDRVariantTest, UntypedValuesTakeTheSettersType) {
  TZDRVariant v;
  v.SetAsShortInt(-5);
  EXPECT_EQ(v.DataType(), dtShortInt);
  EXPECT_EQ(v.GetAsShortInt(), -5);
  // Each call starts from a new variant without a type, so the type seen afterwards can only come
  // from the setter. The samples are picked to expose a wrong width or sign: 200, 60000 and
  // 4000000000 would turn negative if read as signed, and 1 << 40 is lost in 32 bits.
  const auto roundTrip = [](auto set, Byte type, Integer size, auto check) {
    TZDRVariant x;
    set(x);
    EXPECT_EQ(x.DataType(), type);
    EXPECT_EQ(x.DataSize(), size) << int(type);
    EXPECT_FALSE(x.IsNull());
    check(x);
  };
  roundTrip([](auto& x) { x.SetAsSmallInt(-300); }, dtSmallInt, 2, [](auto& x) { EXPECT_EQ(x.GetAsSmallInt(), -300); });
  roundTrip([](auto& x) { x.SetAsInteger(-70000); }, dtInteger, 4, [](auto& x) { EXPECT_EQ(x.GetAsInteger(), -70000); });
  roundTrip([](auto& x) { x.SetAsInt64(1LL << 40); }, dtLargeInt, 8, [](auto& x) { EXPECT_EQ(x.GetAsInt64(), 1LL << 40); });
  roundTrip([](auto& x) { x.SetAsByte(200); }, dtByte, 1, [](auto& x) { EXPECT_EQ(x.GetAsByte(), 200); });
  roundTrip([](auto& x) { x.SetAsWord(60000); }, dtWord, 2, [](auto& x) { EXPECT_EQ(x.GetAsWord(), 60000); });
  roundTrip([](auto& x) { x.SetAsCardinal(4000000000u); }, dtCardinal, 4, [](auto& x) { EXPECT_EQ(x.GetAsCardinal(), 4000000000u); });
  // The stored size counts the terminator: three characters and a zero make 4 bytes. The wide text
  // below has two units and a zero, so 3 * 2 = 6 bytes.
  roundTrip([](auto& x) { x.SetAsString("abc"); }, dtString, 4, [](auto& x) { EXPECT_EQ(x.GetAsString(), "abc"); });
  roundTrip([](auto& x) { x.SetAsWideString(u"\u0416b"); }, dtWideString, 6, [](auto& x) { EXPECT_EQ(x.GetAsWideString(), u"\u0416b"); });
  roundTrip([](auto& x) { x.SetAsSingle(1.5f); }, dtSingle, 4, [](auto& x) { EXPECT_EQ(x.GetAsSingle(), 1.5f); });
  roundTrip([](auto& x) { x.SetAsDouble(0.1); }, dtDouble, 8, [](auto& x) { EXPECT_EQ(x.GetAsDouble(), 0.1); });
  // The 10 bytes are the 80-bit extended format. One third has no exact binary form, so the
  // comparison would fail if the value passed through a double on its way.
  roundTrip([](auto& x) { x.SetAsExtended(1.0L / 3); }, dtExtended, 10, [](auto& x) { EXPECT_EQ(x.GetAsExtended(), 1.0L / 3); });
  roundTrip([](auto& x) { x.SetAsEngineDate(730000); }, dtDate, 4, [](auto& x) { EXPECT_EQ(x.GetAsEngineDate(), 730000); });
  roundTrip([](auto& x) { x.SetAsEngineTime(1234); }, dtTime, 4, [](auto& x) { EXPECT_EQ(x.GetAsEngineTime(), 1234); });
  roundTrip([](auto& x) { x.SetAsTimeStamp({5, 6}); }, dtDateTime, 8, [](auto& x) { EXPECT_EQ(x.GetAsTimeStamp(), (TZDRTimeStamp{5, 6})); });
  // True sets both bytes to FF, not to the number 1, so code that reads the raw block must test
  // for nonzero rather than for 1.
  roundTrip([](auto& x) { x.SetAsBoolean(true); }, dtLogical, 2, [](auto& x) {
    EXPECT_TRUE(x.GetAsBoolean());
    EXPECT_EQ(BytesOf(x), (std::vector<Byte>{0xFF, 0xFF}));
  });
  roundTrip([](auto& x) { x.SetAsCurrency(12.34); }, dtCurrency, 8, [](auto& x) { EXPECT_EQ(x.GetAsCurrency(), 12.34); });
  // The date setter drops the time of day: the 0.75 put in does not come back.
  roundTrip([](auto& x) { x.SetAsDate(EncodeDate(2001, 2, 3) + 0.75); }, dtDate, 4,
            [](auto& x) { EXPECT_EQ(x.GetAsDate(), EncodeDate(2001, 2, 3)); });
  // Time is kept as milliseconds since midnight: 0.75 of a day is 0.75 * 86400000 = 64800000.
  roundTrip([](auto& x) { x.SetAsTime(0.75); }, dtTime, 4, [](auto& x) { EXPECT_EQ(x.GetAsEngineTime(), 64800000); });
  roundTrip([](auto& x) { x.SetAsDateTime(EncodeDate(2001, 2, 3) + 0.5); }, dtDateTime, 8,
            [](auto& x) { EXPECT_EQ(x.GetAsDateTime(), EncodeDate(2001, 2, 3) + 0.5); });
}

TEST_F(TZDRVariantTest, TypedValuesKeepTheirType) {
  // A type given to the constructor stays, and the setter converts its argument to it, the
  // opposite of the untyped case above.
  TZDRVariant v(dtInteger);
  v.SetAsString("42");
  EXPECT_EQ(v.DataType(), dtInteger);
  EXPECT_EQ(v.GetAsInteger(), 42);
  // A fraction is cut off, not rounded: 7.9 gives 7, where rounding would give 8.
  v.SetAsDouble(7.9);
  EXPECT_EQ(v.GetAsInteger(), 7);
  // A failed conversion does not keep the old 7. The error is raised and the variant is left null,
  // still of its own type, so a caller that catches the error must not expect the former value.
  EXPECT_EQ(NativeErrorOf([&] { v.SetAsString("x"); }), 30051);
  EXPECT_TRUE(v.IsNull());
  EXPECT_EQ(v.DataType(), dtInteger);
  TZDRVariant s(dtString);
  s.SetAsInteger(12);
  EXPECT_EQ(s.DataType(), dtString);
  EXPECT_EQ(s.GetAsString(), "12");
  TZDRVariant memo(dtMemo);
  memo.SetAsInteger(5);
  EXPECT_EQ(memo.DataType(), dtInteger);  // a BLOB value takes the source's type
  EXPECT_EQ(memo.GetAsInteger(), 5);
}

TEST_F(TZDRVariantTest, EmptyTextIsNullOfTheTextType) {
  TZDRVariant v;
  v.SetAsInteger(5);
  v.SetAsString("");
  EXPECT_TRUE(v.IsNull());
  EXPECT_EQ(v.DataType(), dtString);
  EXPECT_EQ(v.Data(), nullptr);
  TZDRVariant w(dtInteger);
  // Empty text skips the conversion to the held type. Where "42" leaves an integer variant an
  // integer and "x" raises, an empty string turns it into a null of the text type.
  w.SetAsWideString(u"");
  EXPECT_TRUE(w.IsNull());
  EXPECT_EQ(w.DataType(), dtWideString);
  // Text getters read a null as empty text, while the number getter raises 30016. Callers that
  // need to tell null from empty must ask IsNull().
  EXPECT_EQ(w.GetAsString(), "");
  EXPECT_EQ(w.GetAsWideString(), u"");
  EXPECT_EQ(NativeErrorOf([&] { w.GetAsInteger(); }), 30016);
  EXPECT_EQ(MessageOf([&] { w.CheckNotNull(); }), "Value is Null - Native error: 30016");
}

// Text set from a string, which is taken where it lies up to its first
// zero character, holds what the text's bytes set with their size give:
// in a variant without a type, one of the same text type, one of the other
// width and one of a number type.
TEST_F(TZDRVariantTest, TextFromAStringIsTheTextUpToItsFirstZero) {
  // The explicit length 5 keeps the characters behind the embedded zero; built from the literal
  // alone, the string would end at "ab". The entry that begins with a zero must act like empty
  // text, and "12" is there because it converts to the integer holder, where "abc" cannot.
  const std::u16string wide[] = {u"", u"a", u"abc", std::u16string(u"ab\0cd", 5), std::u16string(1000, u'x'),
                                 std::u16string(u"\0z", 2), u"\u00e9t\u00e9", u"12"};
  const std::string narrow[] = {"", "a", "abc", std::string("ab\0cd", 5), std::string(1000, 'x'),
                                std::string("\0z", 2), "12"};
  // What a setter leaves: refused, or the type, null flag and bytes.
  const auto outcome = [](const std::function<void(TZDRVariant&)>& Set, Byte Holder) {
    TZDRVariant v(Holder);
    try {
      Set(v);
    } catch (const std::exception&) {
      // Any exception counts as the same outcome, so the two setters must agree on whether they
      // refuse, not on the error they raise.
      return std::string("refused");
    }
    // The type code, the null flag and the bytes go into one string so that a single comparison
    // covers them. For "abc" in an untyped variant that is "3 abc" followed by the terminator's
    // zero byte.
    std::string what = std::to_string(v.DataType()) + (v.IsNull() ? " null" : " ");
    if (!v.IsNull()) {
      const std::vector<Byte> bytes = BytesOf(v);
      what.append(bytes.begin(), bytes.end());
    }
    return what;
  };
  for (const Byte holder : {dtUnknown, dtString, dtWideString, dtInteger}) {
    SCOPED_TRACE(int(holder));
    for (const std::u16string& text : wide) {
      // Without a zero in the text, find gives npos and substr then returns the whole string, so
      // the same line serves both cases.
      const std::u16string upToZero = text.substr(0, text.find(u'\0'));
      EXPECT_EQ(outcome([&](TZDRVariant& v) { v.SetAsWideString(text); }, holder),
                outcome([&](TZDRVariant& v) {
                  // The size is in bytes and includes the terminator: "ab" cut from "ab\0cd" gives
                  // 2 * (2 + 1) = 6. The narrow case below passes 2 + 1 = 3.
                  v.SetValue(upToZero.c_str(), static_cast<Integer>(2 * (upToZero.size() + 1)), dtWideString);
                }, holder));
    }
    for (const std::string& text : narrow) {
      const std::string upToZero = text.substr(0, text.find('\0'));
      EXPECT_EQ(outcome([&](TZDRVariant& v) { v.SetAsString(text); }, holder),
                outcome([&](TZDRVariant& v) {
                  v.SetValue(upToZero.c_str(), static_cast<Integer>(upToZero.size() + 1), dtString);
                }, holder));
    }
  }
}

TEST_F(TZDRVariantTest, SameEncodingRetypesWithoutConverting) {
  TZDRVariant v;
  v.SetAsString("abc");
  const void* data = v.Data();
  // Both types hold narrow text, so the cast changes only the type code. The unchanged pointer
  // proves that no new block was made.
  v.CastTo(dtChar);
  EXPECT_EQ(v.DataType(), dtChar);
  EXPECT_EQ(v.Data(), data);
  v.CastTo(dtString);
  EXPECT_EQ(BytesOf(v), (std::vector<Byte>{'a', 'b', 'c', 0}));
  v.CastTo(dtMemo);
  EXPECT_EQ(v.DataSize(), 4);
  // The length depends on the type, not only on the bytes: as a memo the value counts its
  // terminator and gives 4, while the wide text below gives 2 characters for a block of 6 bytes.
  // An integer has no length and answers -1.
  EXPECT_EQ(v.GetDataLength(), 4);
  TZDRVariant w;
  w.SetAsWideString(u"ab");
  w.CastTo(dtWideChar);
  EXPECT_EQ(w.GetDataLength(), 2);
  EXPECT_EQ(w.DataSize(), 6);
  TZDRVariant i;
  i.SetAsInteger(1);
  EXPECT_EQ(i.GetDataLength(), -1);
}

TEST_F(TZDRVariantTest, SetDataTypeLeavesANullWhenTheCastFails) {
  TZDRVariant v;
  v.SetAsString("abc");
  // Unlike a setter, SetDataType does not raise when the value cannot be converted: "abc" becomes
  // a null integer. Callers learn of the loss only through IsNull().
  v.SetDataType(dtInteger);
  EXPECT_TRUE(v.IsNull());
  EXPECT_EQ(v.DataType(), dtInteger);
  v.SetAsInteger(300);
  // 300 is outside the -128..127 of the target, and a value out of range is treated like text that
  // is no number: it becomes null instead of being cut to its low byte.
  v.SetDataType(dtShortInt);
  EXPECT_TRUE(v.IsNull());
  v.SetAsString("12");
  v.SetDataType(dtWord);
  EXPECT_EQ(v.GetAsWord(), 12);
  TZDRVariant n(dtInteger);
  n.SetDataType(dtString);
  EXPECT_TRUE(n.IsNull());
  EXPECT_EQ(n.DataType(), dtString);
}

TEST_F(TZDRVariantTest, ReferencesAreNeverWritten) {
  TZDRVariant source;
  source.SetAsInteger(10);
  TZDRVariant ref;
  // The second argument chooses between sharing the source's block (false) and copying it (true).
  // A shared block belongs to the source, so the source must outlive the reference.
  ref.Assign(source, false);
  EXPECT_TRUE(ref.IsReference());
  EXPECT_EQ(ref.Data(), source.Data());
  // The first write makes the variant leave the shared block and take its own. Writing through the
  // pointer would change the source's 10 to 20.
  ref.SetAsInteger(20);
  EXPECT_FALSE(ref.IsReference());
  EXPECT_EQ(source.GetAsInteger(), 10);
  EXPECT_EQ(ref.GetAsInteger(), 20);
  TZDRVariant copy;
  copy.Assign(source, true);
  EXPECT_NE(copy.Data(), source.Data());
  EXPECT_EQ(copy.GetAsInteger(), 10);
  TZDRVariant grow;
  grow.Assign(source, false);
  // Resizing a reference also takes a new block and carries over the old content. Only the first 4
  // bytes are compared, because the 4 added ones have no promised value here.
  grow.SetDataSize(8);
  EXPECT_NE(grow.Data(), source.Data());
  EXPECT_EQ(std::memcmp(grow.Data(), source.Data(), 4), 0);
  TZDRVariant null(dtDouble);
  // Assigning a null hands over its type and drops the block that the copy held until then.
  copy.Assign(null, true);
  EXPECT_TRUE(copy.IsNull());
  EXPECT_EQ(copy.DataType(), dtDouble);
  EXPECT_EQ(copy.Data(), nullptr);
}

TEST_F(TZDRVariantTest, BufferControl) {
  TZDRVariant v(dtInteger);
  v.SetAsInteger(7);
  const void* data = v.Data();
  v.SetAsInteger(8);
  EXPECT_EQ(v.Data(), data);  // overwritten in place
  // A null of the same type keeps the block for the next value, whereas a null of another type, a
  // few lines below, releases it. A pointer from Data() therefore says nothing about whether a
  // value is present.
  v.SetNull(dtInteger);
  EXPECT_TRUE(v.IsNull());
  EXPECT_EQ(v.Data(), data);
  v.SetNull(dtDouble);
  EXPECT_EQ(v.Data(), nullptr);
  Byte raw[3] = {1, 2, 3};
  // The fourth argument decides ownership: false refers to raw itself, true copies it. That is why
  // the later change of raw[0] to 9 does not show in the copy.
  v.SetData(raw, 3, false, false, dtBytes);
  EXPECT_TRUE(v.IsReference());
  Byte out[3] = {};
  // GetData copies no more than the count asked for: 2 of the 3 bytes arrive and out[2] keeps its
  // zero.
  EXPECT_TRUE(v.GetData(out, 2));
  EXPECT_EQ(out[1], 2);
  EXPECT_EQ(out[2], 0);
  v.SetData(raw, 3, false, true, dtVarBytes);
  EXPECT_FALSE(v.IsReference());
  raw[0] = 9;
  EXPECT_EQ(BytesOf(v), (std::vector<Byte>{1, 2, 3}));
  // Size and null flag move together: size 0 makes the value null, GetData then answers false, and
  // a positive size makes it a value again.
  v.SetDataSize(0);
  EXPECT_TRUE(v.IsNull());
  EXPECT_FALSE(v.GetData(out, -1));
  v.SetDataSize(2);
  EXPECT_FALSE(v.IsNull());
  EXPECT_EQ(v.DataSize(), 2);
  TZDRVariant p(dtBlob);
  // The block must come from the engine's memory manager. The test keeps no pointer to it and does
  // not free it, so its release is left to the variant. A nullptr gives a null, whatever size
  // comes with it.
  p.SetDataPointer(ZDRMemoryManager()->AllocMem(5), 5);
  EXPECT_EQ(p.GetDataLength(), 5);
  p.Clear(dtBlob);
  p.SetDataPointer(nullptr, 5);
  EXPECT_TRUE(p.IsNull());
  EXPECT_EQ(p.DataType(), dtBlob);
}

// A value copied from buffer after buffer (a field read row after row)
// keeps a block that holds the next copy, shows exactly the bytes of the
// last one, and lets go of a block much larger than what it holds.
TEST_F(TZDRVariantTest, CopiesReuseABlockThatHoldsThem) {
  struct TStep {
    Integer Size;
    Byte Type;
    bool SameBlock;
  };
  // What counts is the block's capacity, not the last size or type. The block of 122 bytes serves
  // 82, then 4, then 122 again, and 123 is one too many. The block of 3 MB still serves 1 MB, but
  // 10 bytes make the variant give it up for a small one.
  const TStep steps[] = {
      {4, dtInteger, false},  {8, dtDouble, false},     {122, dtWideString, false}, {82, dtWideString, true},
      {4, dtInteger, true},   {122, dtString, true},    {123, dtString, false},     {3 << 20, dtBytes, false},
      {1 << 20, dtBytes, true}, {10, dtInteger, false}, {10, dtInteger, true},
  };
  TZDRMemoryManager& memory = *ZDRMemoryManager();
  TZDRVariant v;
  const void* block = nullptr;
  for (const TStep& step : steps) {
    std::vector<Byte> bytes(static_cast<size_t>(step.Size));
    // The pattern starts from the size, so bytes left over from the step before would show: at 122
    // bytes the first byte is 122, at 82 it is 82.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<Byte>(i * 7 + step.Size);
    const Int64 before = memory.AllocatedBytes();
    v.SetData(bytes.data(), step.Size, false, true, step.Type);
    // A new block may lie where the old one was: the count of allocated
    // bytes tells them apart.
    if (step.SameBlock) {
      EXPECT_EQ(v.Data(), block) << step.Size;
      EXPECT_EQ(memory.AllocatedBytes(), before) << step.Size;
    } else {
      // The count is tested for a difference, not for growth, since trading the 3 MB block for one
      // of 10 bytes lowers it.
      EXPECT_NE(memory.AllocatedBytes(), before) << step.Size;
    }
    EXPECT_FALSE(v.IsReference());
    EXPECT_FALSE(v.IsNull());
    EXPECT_EQ(v.DataType(), step.Type);
    EXPECT_EQ(v.DataSize(), step.Size);
    EXPECT_EQ(BytesOf(v), bytes) << step.Size;
    block = v.Data();
  }
  // A reference is never written: the copy after it takes a block of its own.
  Byte raw[4] = {1, 2, 3, 4};
  v.SetData(raw, 4, false, false, dtInteger);
  // The source lies inside the memory the variant refers to at that moment. Copying into that
  // memory would shift the bytes and turn raw[0] into 2.
  v.SetData(raw + 1, 2, false, true, dtSmallInt);
  EXPECT_NE(v.Data(), static_cast<void*>(raw + 1));
  EXPECT_EQ(BytesOf(v), (std::vector<Byte>{2, 3}));
  EXPECT_EQ(raw[0], 1);
}

TEST_F(TZDRVariantTest, NarrowWideText) {
  TZDRVariant v;
  v.SetAsWideString(u"abc\u00E9");
  // Narrowing is all or nothing. U+00E9 becomes the single byte E9, so the value turns into narrow
  // text, while the U+0416 below leaves its whole value wide.
  v.NarrowWideText();
  EXPECT_EQ(v.DataType(), dtChar);
  EXPECT_EQ(v.GetAsString(), "abc\xE9");
  TZDRVariant w;
  w.SetAsWideString(u"a\u0416");
  w.NarrowWideText();
  EXPECT_EQ(w.DataType(), dtWideString);
  TZDRVariant m;
  const char16_t units[2] = {u'h', u'i'};
  // The 4 bytes are two units without a terminator. The narrowed memo has exactly 2 bytes, so no
  // terminator is added on the way.
  m.SetData(const_cast<char16_t*>(units), 4, false, true, dtWideMemo);
  m.NarrowWideText();
  EXPECT_EQ(m.DataType(), dtMemo);
  EXPECT_EQ(BytesOf(m), (std::vector<Byte>{'h', 'i'}));
  TZDRVariant i;
  i.SetAsInteger(1);
  i.NarrowWideText();
  EXPECT_EQ(i.DataType(), dtInteger);
}

TEST_F(TZDRVariantTest, SetAsVariantByTypeCode) {
  struct Case {
    Variant value;
    Byte type;
  } cases[] = {
      {Variant(SmallInt(-2)), dtSmallInt}, {Variant(Integer(-3)), dtInteger}, {Variant(Single(1.5f)), dtSingle},
      {Variant(2.5), dtDouble},            {Variant(Currency::FromScaled(12345)), dtCurrency},
      {VarFromDateTime(36000.5), dtDateTime}, {Variant(u"w"), dtWideString}, {Variant(true), dtLogical},
      {Variant(ShortInt(-4)), dtShortInt}, {Variant(Byte(5)), dtByte},      {Variant(Word(6)), dtWord},
      {Variant(LongWord(7)), dtCardinal},  {Variant(Int64(8)), dtLargeInt}, {Variant(AnsiString("s")), dtString},
  };
  for (const auto& c : cases) {
    TZDRVariant v;
    v.SetAsVariant(c.value);
    EXPECT_EQ(v.DataType(), c.type) << VarType(c.value);
    Variant back;
    v.GetAsVariant(back);
    // The two are compared as text, so this line does not check which Variant type comes back.
    EXPECT_EQ(back.AsString(), c.value.AsString()) << VarType(c.value);
  }
  TZDRVariant d;
  d.SetAsVariant(Variant(1.23));
  // Null clears the value but keeps the type dtDouble. An unassigned Variant is no value at all
  // and is refused with an error instead.
  d.SetAsVariant(Null());
  EXPECT_TRUE(d.IsNull());
  EXPECT_EQ(d.DataType(), dtDouble);
  EXPECT_EQ(MessageOf([&] { d.SetAsVariant(Unassigned()); }), "Unsupported Variant Type 0 - Native error: 30113");
  Variant array = VarArrayCreate(0, 2, varByte);
  for (Integer i = 0; i < 3; ++i) VarArrayPut(array, Variant(Byte(10 + i)), i);
  // A byte array replaces the type even of a variant that was made as an integer; it is not
  // converted as a number or text would be.
  TZDRVariant bytes(dtInteger);
  bytes.SetAsVariant(array);
  EXPECT_EQ(bytes.DataType(), dtBytes);
  EXPECT_EQ(BytesOf(bytes), (std::vector<Byte>{10, 11, 12}));
  Variant back;
  bytes.GetAsVariant(back);
  EXPECT_EQ(VarArrayHighBound(back, 1), 2);
  EXPECT_EQ(VarArrayGet(back, 1).AsInteger(), 11);
  // Only the element type differs from the array accepted above: an array of Variants is refused.
  EXPECT_EQ(NativeErrorOf([&] { bytes.SetAsVariant(VarArrayCreate(0, 1, varVariant)); }), 30113);
}

TEST_F(TZDRVariantTest, GetAsVariantByDataType) {
  Variant v;
  TZDRVariant date;
  date.SetAsDate(36000);
  date.GetAsVariant(v);
  // A date leaves as a plain double, so the receiver cannot tell it from a number by its Variant
  // type.
  EXPECT_EQ(VarType(v), varDouble);
  EXPECT_EQ(v.AsDouble(), 36000.0);
  TZDRVariant memo;
  memo.SetAsString("m");
  memo.CastTo(dtMemo);
  EXPECT_EQ(MessageOf([&] { memo.GetAsVariant(v); }), "Unsupported Variant Type MEMO - Native error: 30114");
  // Null has no single form in a Variant; it depends on the data type. A memo gives Null, bytes
  // give Empty, an integer raises 30016, and text gives an empty string.
  TZDRVariant nullMemo(dtMemo);
  nullMemo.GetAsVariant(v);
  EXPECT_TRUE(VarIsNull(v));
  TZDRVariant nullBytes(dtBytes);
  nullBytes.GetAsVariant(v);
  EXPECT_TRUE(VarIsEmpty(v));
  TZDRVariant nullInt(dtInteger);
  EXPECT_EQ(NativeErrorOf([&] { nullInt.GetAsVariant(v); }), 30016);
  TZDRVariant nullText(dtString);
  nullText.GetAsVariant(v);
  EXPECT_EQ(VarType(v), varString);
  EXPECT_EQ(v.AsString(), "");
  TZDRVariant blob;
  // The size is passed as 3 because the content has a zero in the middle; the text that comes back
  // must keep what follows the zero.
  blob.SetData(const_cast<char*>("a\0b"), 3, false, true, dtBlob);
  blob.GetAsVariant(v);
  EXPECT_EQ(v.AsString(), AnsiString("a\0b", 3));
}

TEST_F(TZDRVariantTest, StreamForm) {
  TZDRVariant v;
  v.SetAsInteger(0x01020304);
  TMemoryStream stream;
  v.SaveToStream(stream);
  const Byte* b = static_cast<const Byte*>(stream.Memory());
  // A record is the type code, the null flag, the size in 4 bytes and then the data, both numbers
  // with the low byte first. A null stops after its flag, with 255 for null, so the second record
  // adds only 2 bytes: 10 + 2 = 12.
  EXPECT_EQ(std::vector<Byte>(b, b + stream.Size()), (std::vector<Byte>{7, 0, 4, 0, 0, 0, 4, 3, 2, 1}));
  TZDRVariant null(dtString);
  null.SaveToStream(stream);
  EXPECT_EQ(stream.Size(), 12);
  EXPECT_EQ(b[10], 3);
  EXPECT_EQ(b[11], 255);
  // This record is not flagged as null but has size 0. Loading it must give a null of its type,
  // not a value with an empty block.
  const Byte zeroSize[6] = {13, 0, 0, 0, 0, 0};
  stream.Write(zeroSize, 6);
  stream.SetPosition(0);
  TZDRVariant r;
  // The three records are read back to back, so each load has to stop exactly behind its own
  // record.
  r.LoadFromStream(stream);
  EXPECT_EQ(r.GetAsInteger(), 0x01020304);
  r.LoadFromStream(stream);
  EXPECT_TRUE(r.IsNull());
  EXPECT_EQ(r.DataType(), dtString);
  r.LoadFromStream(stream);
  EXPECT_TRUE(r.IsNull());
  EXPECT_EQ(r.DataType(), dtDouble);
  EXPECT_EQ(r.Data(), nullptr);
}

TEST_F(TZDRVariantTest, StreamErrors) {
  TZDRVariant v;
  v.SetAsString("abc");
  TMemoryStream full;
  v.SaveToStream(full);  // 1 + 1 + 4 + 4 bytes
  for (Integer cut = 0; cut < 10; ++cut) {
    // The error number names the field where the stream ended: type, flag, size or data. With cut
    // = 3 the size is incomplete, so loading gives 10185; saving fails at the same field with a
    // number 4 lower, 10181.
    const Integer expected = cut < 1 ? 10183 : cut < 2 ? 10184 : cut < 6 ? 10185 : 10186;
    TMemoryStream part;
    part.Write(full.Memory(), cut);
    part.SetPosition(0);
    TZDRVariant r;
    r.SetAsInteger(1);
    EXPECT_EQ(NativeErrorOf([&] { r.LoadFromStream(part); }), expected) << cut;
    TShortStream out(cut);
    EXPECT_EQ(NativeErrorOf([&] { v.SaveToStream(out); }), expected - 4) << cut;
  }
  const AnsiString message = MessageOf([&] {
    TMemoryStream empty;
    v.LoadFromStream(empty);
  });
  EXPECT_EQ(message.rfind("Cannot read from stream.", 0), 0u) << message;
}

// A stored number, date or logical value shorter than its type is damaged:
// refused when loaded, since every reader takes the type's full width.
TEST_F(TZDRVariantTest, AStoredValueShorterThanItsTypeIsRefused) {
  struct TCase {
    Byte Type;
    Integer Size;
    bool Refused;
  };
  // Each fixed-width type is tried below its width, some also at it: a timestamp of 7 bytes is
  // refused, one of 8 is taken. Text and bytes have no fixed width, so a single byte passes, even
  // for wide text.
  const TCase cases[] = {{dtDateTime, 1, true},  {dtDateTime, 7, true}, {dtDateTime, 8, false},
                         {dtExtended, 9, true},  {dtExtended, 10, false}, {dtLargeInt, 4, true},
                         {dtSmallInt, 1, true},  {dtSmallInt, 2, false}, {dtByte, 1, false},
                         {dtLogical, 1, true},   {dtCurrency, 7, true},  {dtDate, 3, true},
                         {dtString, 1, false},   {dtBytes, 1, false},    {dtWideString, 1, false}};
  for (const TCase& c : cases) {
    TMemoryStream stream;
    // Only the low byte of the size is filled in, so this header works for sizes up to 255.
    const Byte head[6] = {c.Type, 0, static_cast<Byte>(c.Size), 0, 0, 0};
    stream.Write(head, 6);
    const std::vector<Byte> body(static_cast<size_t>(c.Size), 0x41);
    stream.Write(body.data(), c.Size);
    stream.SetPosition(0);
    TZDRVariant r;
    if (c.Refused) {
      EXPECT_EQ(NativeErrorOf([&] { r.LoadFromStream(stream); }), 30500) << int(c.Type) << " " << c.Size;
      EXPECT_TRUE(r.IsNull());
    } else {
      r.LoadFromStream(stream);
      EXPECT_EQ(r.DataSize(), c.Size) << int(c.Type);
      // A size accepted for a fixed-width type must also be enough for the conversion to text,
      // even though the filler bytes are no sensible value.
      if (IsNumericFieldType(c.Type) || IsDateTimeFieldType(c.Type)) {
        EXPECT_NO_THROW(r.GetAsString()) << int(c.Type);
      }
    }
  }
}

// A damaged size far beyond the stream fails as the short read would, before
// anything is allocated for it.
TEST_F(TZDRVariantTest, ASizeBeyondTheStreamFailsBeforeAnyAllocation) {
  TMemoryStream stream;
  // The size bytes FF FF FF 7F read as 2147483647, but only 3 bytes follow the 6 of the header.
  // These numbers return in the message as block size, bytes read and position.
  const Byte bytes[9] = {dtBlob, 0, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3};
  stream.Write(bytes, 9);
  stream.SetPosition(0);
  TZDRVariant r;
  EXPECT_EQ(MessageOf([&] { r.LoadFromStream(stream); }),
            "Cannot read from stream. Position = 6, Stream size = 9, Block size = 2147483647, Bytes Read = 3"
            " - Native error: 10186");
  EXPECT_TRUE(r.IsNull());
}

TEST_F(TZDRVariantTest, HashOfAValue) {
  TZDRVariant null(dtInteger);
  EXPECT_EQ(null.GetHash(), 0x73B58EAFu);
  TZDRVariant i;
  i.SetAsInteger(0x01020304);
  const Byte le[4] = {4, 3, 2, 1};
  // The hash is a CRC32 with a fixed start value, and for a short value the sum of its bytes is
  // added: 4 + 3 + 2 + 1 = 10.
  EXPECT_EQ(i.GetHash(), static_cast<Cardinal>(crc32(0xDE3C6A08, le, 4)) + 10);
  TZDRVariant s;
  s.SetAsString("abc");  // the text without its terminator
  EXPECT_EQ(s.GetHash(), static_cast<Cardinal>(crc32(0xDE3C6A08, reinterpret_cast<const Bytef*>("abc"), 3)) + 'a' + 'b' + 'c');
  TZDRVariant w;
  w.SetAsWideString(u"abcdef");  // 12 bytes: the CRC alone
  const Byte units[12] = {'a', 0, 'b', 0, 'c', 0, 'd', 0, 'e', 0, 'f', 0};
  // The terminator stays out here as well: 12 bytes are hashed, not the 14 that are stored.
  EXPECT_EQ(w.GetHash(), static_cast<Cardinal>(crc32(0xDE3C6A08, units, 12)));
  TZDRVariant same;
  same.SetAsWideString(u"abcdef");
  EXPECT_EQ(same.GetHash(), w.GetHash());
}

TEST_F(TZDRVariantTest, TypeQuestions) {
  TZDRVariant v;
  v.SetAsCurrency(1);
  EXPECT_TRUE(v.IsNumericType());
  EXPECT_FALSE(v.IsOrdinalType());
  EXPECT_EQ(v.GetFieldType(), aftCurrency);
  // The type questions look at the type alone, so a null is enough to ask them. One type may
  // answer yes to several: a wide memo is BLOB, wide and string at once.
  v.SetNull(dtDateTime);
  EXPECT_TRUE(v.IsDateTimeType());
  EXPECT_EQ(v.GetFieldType(), aftDateTime);
  v.SetNull(dtWideMemo);
  EXPECT_TRUE(v.IsBLOBType());
  EXPECT_TRUE(v.IsWideType());
  EXPECT_TRUE(v.IsStringType());
}

}  // namespace
