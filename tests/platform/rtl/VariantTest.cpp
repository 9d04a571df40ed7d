/*
 * Pins how a Variant reports its type, converts between types and holds arrays. Values are built
 * from typed C++ arguments or the Var functions, read back through the As methods or VarAsType,
 * and compared with literal results. Failures are checked by the exact text of the EVariantError
 * they raise, which names the source and target types. The array tests go through create, put, get
 * and lock, with put converting a value to the element type.
 */
#include "platform/rtl/Variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/rtl/Exception.h"
#include "RaisedMessage.h"
#include "platform/rtl/Numbers.h"

namespace {


TEST(VariantTest, TypeCodesAreTheOriginals) {
  // Codes are given as plain numbers, so a changed constant can't slip through by changing on both
  // sides. An array's code is 0x2000 plus that of its element: 8192 + 17 = 8209 for bytes. Braces
  // such as SmallInt{-2} select the constructor for exactly that width.
  struct TCase {
    Variant Value;
    TVarType Code;
  } cases[] = {
      {Variant(), 0},
      {Null(), 1},
      {Variant(SmallInt{-2}), 2},
      {Variant(Integer{3}), 3},
      {Variant(Single{4.5f}), 4},
      {Variant(Double{5.5}), 5},
      {Variant(Currency::FromScaled(60000)), 6},
      {VarFromDateTime(7.25), 7},
      {Variant(u"eight"), 8},
      {Variant(true), 11},
      {Variant(ShortInt{-16}), 16},
      {Variant(Byte{17}), 17},
      {Variant(Word{18}), 18},
      {Variant(LongWord{19}), 19},
      {Variant(Int64{20}), 20},
      {Variant("string"), 256},
      {VarArrayCreate(0, 3, varByte), 8209},
      {VarArrayCreate(0, 1, varVariant), 0x200C},
  };
  for (const auto& c : cases) EXPECT_EQ(VarType(c.Value), c.Code) << VarTypeAsText(c.Code);
  EXPECT_TRUE(VarIsNull(Null()));
  EXPECT_FALSE(VarIsNull(Variant()));
  EXPECT_TRUE(VarIsEmpty(Unassigned()));
  // Zero is a value; only an unassigned variant counts as empty.
  EXPECT_FALSE(VarIsEmpty(Variant(0)));
  EXPECT_TRUE(VarIsArray(VarArrayCreate(0, 0, varByte)));
}

TEST(VariantTest, TypeNames) {
  // A code without a name is shown as a dollar sign and four hex digits, as in $0048. For arrays
  // the word Array precedes the element's name.
  struct TCase {
    TVarType Code;
    const char* Name;
  } cases[] = {{varEmpty, "Empty"},        {varNull, "Null"},         {varSmallint, "Smallint"},
               {varOleStr, "OleStr"},      {varBoolean, "Boolean"},   {varLongWord, "LongWord"},
               {varInt64, "Int64"},        {varString, "String"},     {varAny, "Any"},
               {varStrArg, "$0048"},       {varArray | varByte, "Array Byte"},
               {varArray | varVariant, "Array Variant"}};
  for (const auto& c : cases) EXPECT_EQ(VarTypeAsText(c.Code), c.Name);
}

// Numbers with a fraction of one half go to the even neighbour: 2.5 gives 2 and 3.5 gives 4, and
// the same holds for currency (12.5 gives 12) and dates (36925.5 gives 36926). True counts as -1.
// The Single 0.1f shows its widened value to 15 significant digits. An unassigned variant converts
// to an empty text, zero or false without raising.
TEST(VariantTest, ConversionsToTextAndNumbers) {
  struct TCase {
    Variant Value;
    const char* Text;
    Int64 Whole;
    Double Real;
    bool Truth;
  } cases[] = {
      {Variant(), "", 0, 0, false},
      {Variant(42), "42", 42, 42, true},
      {Variant(Int64{-9000000000}), "-9000000000", -9000000000, -9e9, true},
      {Variant(2.5), "2.5", 2, 2.5, true},  // halves round to even
      {Variant(3.5), "3.5", 4, 3.5, true},
      {Variant(-2.5), "-2.5", -2, -2.5, true},
      {Variant(0.1f), "0.100000001490116", 0, static_cast<Double>(0.1f), true},
      {Variant(true), "True", -1, -1, true},
      {Variant(false), "False", 0, 0, false},
      {Variant(Currency::FromScaled(125000)), "12.5", 12, 12.5, true},
      {Variant(Currency::FromScaled(135000)), "13.5", 14, 13.5, true},
      {VarFromDateTime(36925.5), "2/3/2001 12:00:00 PM", 36926, 36925.5, true},
      {Variant("17"), "17", 17, 17, true},
      {Variant(" 12.5 "), " 12.5 ", 12, 12.5, true},
      {Variant("$1F"), "$1F", 31, -1, true},
      {Variant(u"0"), "0", 0, 0, false},
  };
  for (const auto& c : cases) {
    const AnsiString name = VarTypeAsText(VarType(c.Value)) + " " + c.Text;
    EXPECT_EQ(c.Value.AsString(), c.Text) << name;
    EXPECT_EQ(c.Value.AsInt64(), c.Whole) << name;
    // A Real of -1 limits a row to its text and whole number, as for the hexadecimal text "$1F".
    if (c.Real != -1) {
      EXPECT_DOUBLE_EQ(c.Value.AsDouble(), c.Real) << name;
      EXPECT_EQ(c.Value.AsBoolean(), c.Truth) << name;
    }
  }
}

TEST(VariantTest, TextsConvertToBooleansDatesAndCurrency) {
  EXPECT_TRUE(Variant("true").AsBoolean());
  EXPECT_FALSE(Variant("FALSE").AsBoolean());
  // Text that is a number is true when it isn't zero, so "-1" is true just as the number is.
  EXPECT_TRUE(Variant("-1").AsBoolean());
  // A date is a count of days with the time as its fraction: 36925 is 3 February 2001, month
  // written first, and .5 is noon.
  EXPECT_DOUBLE_EQ(Variant("2/3/2001 12:00:00 PM").AsDateTime(), 36925.5);
  EXPECT_DOUBLE_EQ(VarToDateTime(Variant("2/3/2001")), 36925);
  // Currency holds ten-thousandths, so 12.3456 is scaled to 123456 and 7 to 70000.
  EXPECT_EQ(Variant("12.3456").AsCurrency(), Currency::FromScaled(123456));
  EXPECT_EQ(Variant(7).AsCurrency(), Currency::FromScaled(70000));
}

TEST(VariantTest, AnsiAndWideTextMeetThroughIso88591) {
  EXPECT_EQ(Variant(u"caf\u00E9").AsString(), "caf\xE9");
  EXPECT_EQ(Variant("caf\xE9").AsWideString(), u"caf\u00E9");
  EXPECT_EQ(Variant(u"\u20AC5").AsString(), "?5");
  EXPECT_EQ(Variant(12).AsWideString(), u"12");
  // VarToWideStr turns Null into an empty text, whereas AsWideString on the same value raises.
  EXPECT_EQ(VarToWideStr(Null()), u"");
}

TEST(VariantTest, FailedConversionsRaise) {
  // Null raises for each target tried here, unlike an unassigned variant. Numbers raise when they
  // don't fit rather than wrapping: 300 is above a Byte's 255, -129 below a ShortInt's -128, and
  // 1e40 beyond the range of Single. A NaN has no integer value at all.
  struct TCase {
    std::function<void()> Action;
    const char* Message;
  } cases[] = {
      {[] { Variant("abc").AsInteger(); }, "Could not convert variant of type (String) into type (Integer)"},
      {[] { Variant(u"abc").AsDouble(); }, "Could not convert variant of type (OleStr) into type (Double)"},
      {[] { Variant("maybe").AsBoolean(); }, "Could not convert variant of type (String) into type (Boolean)"},
      {[] { Variant("2001-02-30").AsDateTime(); }, "Could not convert variant of type (String) into type (Date)"},
      {[] { Null().AsInteger(); }, "Could not convert variant of type (Null) into type (Integer)"},
      {[] { Null().AsString(); }, "Could not convert variant of type (Null) into type (String)"},
      {[] { Null().AsDouble(); }, "Could not convert variant of type (Null) into type (Double)"},
      {[] { Null().AsBoolean(); }, "Could not convert variant of type (Null) into type (Boolean)"},
      {[] { Null().AsDateTime(); }, "Could not convert variant of type (Null) into type (Date)"},
      {[] { Null().AsWideString(); }, "Could not convert variant of type (Null) into type (OleStr)"},
      {[] { Variant(Int64{5000000000}).AsInteger(); }, "Could not convert variant of type (Int64) into type (Integer)"},
      {[] { Variant(-1).AsLongWord(); }, "Could not convert variant of type (Integer) into type (LongWord)"},
      {[] { VarAsType(Variant(300), varByte); }, "Could not convert variant of type (Integer) into type (Byte)"},
      {[] { VarAsType(Variant(-129), varShortInt); }, "Could not convert variant of type (Integer) into type (ShortInt)"},
      {[] { VarAsType(Variant(1e40), varSingle); }, "Could not convert variant of type (Double) into type (Single)"},
      {[] { Variant(std::nan("")).AsInteger(); }, "Could not convert variant of type (Double) into type (Integer)"},
      {[] { Variant(1e300).AsCurrency(); }, "Could not convert variant of type (Double) into type (Currency)"},
      {[] { VarArrayCreate(0, 1, varByte).AsString(); },
       "Could not convert variant of type (Array Byte) into type (String)"},
      {[] { VarAsType(Variant(1), varVariant); }, "Could not convert variant of type (Integer) into type (Variant)"},
  };
  for (const auto& c : cases) EXPECT_EQ(RaisedMessage<EVariantError>(c.Action), c.Message);
  EXPECT_EQ(VarToStr(Null()), "");
}

TEST(VariantTest, VarAsTypeGivesTheTypeAskedFor) {
  // Text shows that the value survived along with the type: 2.5 becomes the Byte 2 by rounding to
  // even, and a date without a fraction prints no time.
  struct TCase {
    Variant Value;
    TVarType Type;
    const char* Text;
  } cases[] = {
      {Variant("12"), varInteger, "12"},      {Variant("12"), varSmallint, "12"},
      {Variant(12), varString, "12"},         {Variant(12), varOleStr, "12"},
      {Variant(1), varBoolean, "True"},       {Variant("1.5"), varDouble, "1.5"},
      {Variant(2.5), varByte, "2"},           {Variant(36925.0), varDate, "2/3/2001"},
      {Variant("4.25"), varCurrency, "4.25"}, {Variant(255), varByte, "255"},
      {Variant(65535), varWord, "65535"},     {Variant(Int64{4294967295}), varLongWord, "4294967295"},
      {Variant(-5), varInt64, "-5"},          {Variant(0.5), varSingle, "0.5"},
  };
  for (const auto& c : cases) {
    const Variant v = VarAsType(c.Value, c.Type);
    EXPECT_EQ(VarType(v), c.Type) << c.Text;
    EXPECT_EQ(v.AsString(), c.Text);
  }
  // Null and Empty as targets discard the value. Even Null, which the numeric and text conversions
  // refuse, can be turned into Empty.
  EXPECT_TRUE(VarIsNull(VarAsType(Variant(3), varNull)));
  EXPECT_TRUE(VarIsEmpty(VarAsType(Null(), varEmpty)));
}

TEST(VariantTest, ByteArrays) {
  // Both bounds are inclusive, so 0 to 3 makes four elements. Dimensions are numbered from one,
  // hence the 1 passed to the bound functions below.
  Variant bytes = VarArrayCreate(0, 3, varByte);
  EXPECT_EQ(VarArrayDimCount(bytes), 1);
  EXPECT_EQ(VarArrayLowBound(bytes, 1), 0);
  EXPECT_EQ(VarArrayHighBound(bytes, 1), 3);
  VarArrayPut(bytes, Variant(0xAB), 1);
  // The text is converted on the way in and stored as the byte 7, which the locked data shows.
  VarArrayPut(bytes, Variant("7"), 3);
  // The lock gives the array's own storage, not a copy: the 0x42 written through the pointer is
  // what VarArrayGet returns later. The pointer is used only until the unlock.
  auto* data = static_cast<Byte*>(VarArrayLock(bytes));
  EXPECT_EQ(data[0], 0);
  EXPECT_EQ(data[1], 0xAB);
  EXPECT_EQ(data[3], 7);
  data[2] = 0x42;
  VarArrayUnlock(bytes);
  const Variant element = VarArrayGet(bytes, 2);
  EXPECT_EQ(VarType(element), varByte);
  EXPECT_EQ(element.AsInteger(), 0x42);

  Variant copy = bytes;  // a copy owns its own elements
  // Writing through the copy must leave element 0 of the original at its initial zero.
  VarArrayPut(copy, Variant(1), 0);
  EXPECT_EQ(VarArrayGet(bytes, 0).AsInteger(), 0);
  EXPECT_EQ(VarArrayGet(copy, 0).AsInteger(), 1);

  // A high bound one below the low bound makes an empty array; anything lower, such as 0 to -2,
  // raises.
  const Variant none = VarArrayCreate(0, -1, varByte);
  EXPECT_EQ(VarArrayHighBound(none, 1), -1);
}

TEST(VariantTest, ArraysOfVariantsAndTypedElements) {
  Variant mixed = VarArrayCreate(1, 3, varVariant);
  // Elements of a variant array start out unassigned, not Null.
  EXPECT_TRUE(VarIsEmpty(VarArrayGet(mixed, 1)));
  VarArrayPut(mixed, Variant("text"), 1);
  VarArrayPut(mixed, Null(), 2);
  VarArrayPut(mixed, Variant(2.5), 3);
  EXPECT_EQ(VarType(VarArrayGet(mixed, 1)), varString);
  EXPECT_TRUE(VarIsNull(VarArrayGet(mixed, 2)));
  auto* items = static_cast<Variant*>(VarArrayLock(mixed));
  // The locked pointer counts from zero whatever the low bound is, so items[2] is the element with
  // index 3.
  EXPECT_DOUBLE_EQ(items[2].AsDouble(), 2.5);

  // Bounds may be negative: -1 to 0 holds two elements. A typed array keeps its element type, so
  // an element not yet set already reads as an Integer, and the text "12" is stored as the number
  // 12.
  Variant numbers = VarArrayCreate(-1, 0, varInteger);
  EXPECT_EQ(VarType(VarArrayGet(numbers, -1)), varInteger);
  VarArrayPut(numbers, Variant("12"), 0);
  EXPECT_EQ(VarType(VarArrayGet(numbers, 0)), varInteger);
  EXPECT_EQ(VarArrayGet(numbers, 0).AsInteger(), 12);
  Variant texts = VarArrayCreate(0, 0, varOleStr);
  EXPECT_EQ(VarArrayGet(texts, 0).AsWideString(), u"");
}

TEST(VariantTest, ArrayErrors) {
  Variant bytes = VarArrayCreate(0, 1, varByte);
  Variant numbers = VarArrayCreate(0, 1, varDouble);
  // The [&] rows share the two arrays above. Asking for dimension 2 of a one-dimensional array
  // gives the same message as a bad index. Null is refused as an element type, and an array of
  // Double can't be locked, although arrays of Byte and Variant can.
  struct TCase {
    std::function<void()> Action;
    const char* Message;
  } cases[] = {
      {[] { VarArrayCreate(0, -2, varByte); }, "Error creating variant or safe array"},
      {[] { VarArrayCreate(0, 1, varNull); }, "Error creating variant or safe array"},
      {[&] { VarArrayGet(bytes, 2); }, "Variant or safe array index out of bounds"},
      {[&] { VarArrayPut(bytes, Variant(1), -1); }, "Variant or safe array index out of bounds"},
      {[&] { VarArrayLowBound(bytes, 2); }, "Variant or safe array index out of bounds"},
      {[] { VarArrayHighBound(Variant(1), 1); }, "Variant is not an array"},
      {[] { VarArrayDimCount(Variant("a")); }, "Variant is not an array"},
      {[&] { VarArrayPut(bytes, Variant(256), 0); }, "Could not convert variant of type (Integer) into type (Byte)"},
      {[&] { VarArrayLock(numbers); }, "Variant array of Double cannot be locked"},
  };
  for (const auto& c : cases) EXPECT_EQ(RaisedMessage<EVariantError>(c.Action), c.Message);
}

}  // namespace
