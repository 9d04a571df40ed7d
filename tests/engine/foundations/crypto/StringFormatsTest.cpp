/*
 * Tests the registry of text formats and the formats themselves. EncodeInFormat and
 * DecodeFromFormat look a format up by its id, ask it whether it accepts the input and only then
 * convert; some tests call the format object directly to get past that check. The registry is
 * shared by all tests of the process, so a test that replaces a built-in format has to put it
 * back.
 */
#include "engine/foundations/crypto/StringFormats.h"

#include <gtest/gtest.h>

#include "tests/platform/rtl/RaisedMessage.h"

namespace {

// The length is given because the text may contain zero bytes, at which a plain C string would
// end.
AnsiString Bytes(const char* text, std::size_t n) { return AnsiString(text, n); }

// A format that refuses everything, to reach the checks of the routines.
class TStringFormat_Refusing : public TStringFormat {
public:
  // One object for the whole run: the registry hands out this very pointer, and the tests compare
  // formats by address.
  static const TStringFormat_Refusing* Class() {
    static const TStringFormat_Refusing cls("TStringFormat_Refusing");
    return &cls;
  }
  AnsiString DisplayName() const override { return "Refusing"; }
  Integer FormatId() const override { return 31337; }
  // Refuses for both values of the flag, so encoding and decoding both fail at the check.
  bool AcceptsText(const char*, Integer, bool) const override { return false; }

protected:
  using TStringFormat::TStringFormat;
};

// Its id is -1, the value that lookups use for the default format, so it must never be entered in
// the registry.
class TStringFormat_NoId : public TStringFormat {
public:
  static const TStringFormat_NoId* Class() {
    static const TStringFormat_NoId cls("TStringFormat_NoId");
    return &cls;
  }
  Integer FormatId() const override { return -1; }

protected:
  using TStringFormat::TStringFormat;
};

}  // namespace

TEST(StringFormats, RegistryHoldsTheSixFormatsByIdAndName) {
  struct Row {
    Integer id;
    TStringFormatClass cls;
    const char* name;
  } rows[] = {
      {1, TStringFormat::Class(), "copy Input to Output"},
      {16, TStringFormat_HEX::Class(), "Hexadecimal"},
      {1016, TStringFormat_HEXL::Class(), "Hexadecimal lowercase"},
      {4196, TStringFormat_MIME64::Class(), "MIME Base 64"},
      {21845, TStringFormat_UU::Class(), "UU Coding"},
      {22616, TStringFormat_XX::Class(), "XX Coding"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(FindStringFormat(r.id), r.cls) << r.id;
    EXPECT_EQ(r.cls->FormatId(), r.id);
    EXPECT_EQ(r.cls->DisplayName(), r.name);
  }
  // -1 asks for the default format, which is MIME64; an unknown id gives null instead of an error.
  EXPECT_EQ(FindStringFormat(-1), TStringFormat_MIME64::Class());
  EXPECT_EQ(FindStringFormat(2), nullptr);
  EXPECT_EQ(ShortClassName(TStringFormat_MIME64::Class()), "MIME64");
}

TEST(StringFormats, AddingReplacesTheSameIdAndSkipsNullAndMinusOne) {
  // The null and the class without an id come first, to show that skipping them does not stop the
  // entry behind them from being added.
  AddStringFormatClasses({nullptr, TStringFormat_NoId::Class(), TStringFormat_Refusing::Class()});
  EXPECT_EQ(FindStringFormat(31337), TStringFormat_Refusing::Class());
  EXPECT_EQ(FindStringFormat(-1), TStringFormat_MIME64::Class());

  // Another class with a registered id takes its place; putting the original
  // back restores the registry for the other tests.
  class TStringFormat_OtherHex : public TStringFormat_HEX {
  public:
    // Gives only a new class name; the id 16 is inherited from HEX, which is what makes the two
    // collide.
    TStringFormat_OtherHex() : TStringFormat_HEX("TStringFormat_OtherHex") {}
  };
  // Static, because the registry keeps the pointer after the call.
  static const TStringFormat_OtherHex other;
  AddStringFormatClasses({&other});
  EXPECT_EQ(FindStringFormat(16), &other);
  AddStringFormatClasses({TStringFormat_HEX::Class()});
  EXPECT_EQ(FindStringFormat(16), TStringFormat_HEX::Class());
}

TEST(StringFormats, EncodeAndDecodeThroughTheRegistry) {
  const AnsiString bytes = Bytes("\x00\xAB\x7F", 3);
  EXPECT_EQ(EncodeInFormat(bytes, 16), "00AB7F");
  EXPECT_EQ(EncodeInFormat(bytes, 1016), "00ab7f");
  EXPECT_EQ(EncodeInFormat(bytes, 1), bytes);
  // Each of the two hex formats also decodes the digits of the other case.
  EXPECT_EQ(DecodeFromFormat("00ab7f", 16), bytes);
  EXPECT_EQ(DecodeFromFormat("00AB7F", 1016), bytes);

  // A negative length reads up to the first zero byte.
  EXPECT_EQ(EncodeInFormat("ab\0cd", -1, 16), "6162");
  EXPECT_EQ(DecodeFromFormat("6162", -1, 16), "ab");
  // Empty input or id 0: nothing, not even a check of the id.
  EXPECT_EQ(EncodeInFormat("", 0, 99), "");
  EXPECT_EQ(EncodeInFormat(bytes, 0), "");
  EXPECT_EQ(DecodeFromFormat("", 99), "");
  // The bits of 00 AB 7F fall into the groups 0, 10, 45 and 63, which are A, K, t and / in Base64.
  EXPECT_EQ(EncodeInFormat(bytes, -1), "AKt/");
}

TEST(StringFormats, ErrorsNameTheIdOrTheFormat) {
  EXPECT_EQ(RaisedMessage<EStringFormat>([] { EncodeInFormat("a", 1, 99); }), "String Format \"99\" not exists.");
  EXPECT_EQ(RaisedMessage<EStringFormat>([] { DecodeFromFormat("a", 1, 99); }), "String Format \"99\" not exists.");
  // Added again so that this test also works when it runs alone.
  AddStringFormatClasses({TStringFormat_Refusing::Class()});
  EXPECT_EQ(RaisedMessage<EStringFormat>([] { EncodeInFormat("a", 1, 31337); }),
            "Input can not be convert to Refusing Format.");
  EXPECT_EQ(RaisedMessage<EStringFormat>([] { DecodeFromFormat("a", 1, 31337); }),
            "Input is not an valid Refusing Format.");
  // A character outside the table refuses decoding; the HEX decoder itself
  // would have skipped it.
  EXPECT_EQ(RaisedMessage<EStringFormat>([] { DecodeFromFormat("12G4", 16); }),
            "Input is not an valid Hexadecimal Format.");
  // 12 gives one byte, G is passed over, and the 4 left without a partner is dropped.
  EXPECT_EQ(TStringFormat_HEX::Class()->DecodeText("12G4", 4), "\x12");
}

TEST(StringFormatHEX, DecodingSkipsSeparatorsAndRestartsOnceAtTheMark) {
  // The last full example in steps: the first x discards the 0 before it, AB gives a byte, then 0
  // and C pair up as 0C because the second x no longer restarts, and D is left over.
  struct Case {
    const char* text;
    AnsiString bytes;
  } cases[] = {
      {"0x1f", "\x1F"},  // the 0 before the mark is discarded, x is upper-cased
      {"12 34", "\x12\x34"},
      {"12$34", "\x34"},
      {"$12X34", "\x12\x34"},  // later marks are ignored
      {"ABC", "\xAB"},         // a final odd nibble is dropped
      {"{0xAB, cd}", "\xAB\xCD"},
      {"0xAB 0xCD", "\xAB\x0C"},  // the second 0x is a digit and an ignored mark
      {"", ""},
  };
  for (const Case& c : cases)
    for (TStringFormatClass f : {static_cast<TStringFormatClass>(TStringFormat_HEX::Class()),
                                 static_cast<TStringFormatClass>(TStringFormat_HEXL::Class())})
      EXPECT_EQ(DecodeFromFormat(c.text, f->FormatId()), c.bytes) << c.text;
}

TEST(StringFormatHEX, TablesOfBothCases) {
  // The last argument selects the check: true tests text to be decoded against the table, false
  // tests input to be encoded, where = is allowed.
  EXPECT_TRUE(TStringFormat_HEX::Class()->AcceptsText("ab; \"CD\"\r\n", 10, true));
  EXPECT_FALSE(TStringFormat_HEX::Class()->AcceptsText("=", 1, true));
  EXPECT_TRUE(TStringFormat_HEX::Class()->AcceptsText("=", 1, false));
  EXPECT_EQ(TStringFormat_HEX::Class()->Alphabet().size(), 48u);
  // The sixteen digits come first, then the two marks that restart decoding.
  EXPECT_EQ(TStringFormat_HEXL::Class()->Alphabet().substr(0, 18), "0123456789abcdefX$");
  EXPECT_EQ(TStringFormat_HEXL::Class()->Alphabet().size(), 48u);
}

TEST(StringFormatMIME64, EncodesStandardBase64) {
  EXPECT_EQ(EncodeInFormat("abc", 4196), "YWJj");
  EXPECT_EQ(EncodeInFormat("ab", 4196), "YWI=");
  EXPECT_EQ(EncodeInFormat("a", 4196), "YQ==");
  // The 4 bytes of a 32-bit value.
  const AnsiString value = Bytes("\x78\x56\x34\x12", 4);
  const AnsiString text = EncodeInFormat(value, 4196);
  EXPECT_EQ(text.size(), 8u);
  EXPECT_EQ(text.substr(6), "==");
  EXPECT_EQ(DecodeFromFormat(text, 4196), value);
}

TEST(StringFormatMIME64, DecodesToTheExpectedLength) {
  // The length follows from the symbols other than = and separators, at 6 bits each and rounded
  // down to whole bytes: YWI has 18 bits and gives 2 bytes, Y has 6 and gives none.
  struct Case {
    const char* text;
    AnsiString bytes;
  } cases[] = {
      {"YWJj", "abc"},
      {"YWI=", "ab"},
      {"YWI", "ab"},  // padded with "=" first
      {"YQ==", "a"},
      {"YQ", "a"},
      {"YWJjYWI=", "abcab"},
      {"YW\r\nJj", "abc"},  // separators are skipped and carry nothing
      {"YWJj\r\n", "abc"},
      {"Y", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeFromFormat(c.text, 4196), c.bytes) << c.text;
  const AnsiString all = [] {
    AnsiString s;
    for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
    return s;
  }();
  // The lengths 0, 17, 34 and so on leave the remainders 0, 2 and 1 when divided by 3, so each
  // form of padding occurs.
  for (std::size_t n = 0; n <= all.size(); n += 17)
    EXPECT_EQ(DecodeFromFormat(EncodeInFormat(all.substr(0, n), 4196), 4196), all.substr(0, n));
  EXPECT_EQ(TStringFormat_MIME64::Class()->Alphabet().size(), 85u);
}

TEST(StringFormatUU, EncodesLinesOfFortyFiveBytes) {
  // The first character is the byte count of the line, here 3, and the next four carry the three
  // bytes.
  EXPECT_EQ(EncodeInFormat("Cat", 21845), "#0V%T");
  EXPECT_EQ(EncodeInFormat("Cat", 22616), "1Eq3o");
  // Missing bytes of the last group are 0 and give the 0 symbol.
  EXPECT_EQ(EncodeInFormat("A", 21845), "!00``");
  EXPECT_EQ(EncodeInFormat("A", 22616), "-EE++");

  const AnsiString bytes(46, 'x');
  const AnsiString uu = EncodeInFormat(bytes, 21845);
  // 45 bytes make a count and 60 symbols, the last byte a count and 4 symbols. No line break
  // stands between them, so the second count is at index 61.
  ASSERT_EQ(uu.size(), 1 + 60 + 1 + 4u);
  EXPECT_EQ(uu[0], 'M');   // 45
  EXPECT_EQ(uu[61], '!');  // 1
}

TEST(StringFormatUU, RoundTripsAndChecksLines) {
  AnsiString data;
  for (int i = 0; i < 200; ++i) data += static_cast<char>(i * 37 + 11);
  for (Integer id : {21845, 22616}) {
    TStringFormatClass f = FindStringFormat(id);
    // Covers broken groups (1, 2), a full group (3), both sides of the line limit (44 to 46), two
    // full lines (90) and four lines with a rest of 20 (200).
    for (std::size_t n : {1u, 2u, 3u, 44u, 45u, 46u, 90u, 200u}) {
      const AnsiString text = EncodeInFormat(data.substr(0, n), id);
      EXPECT_TRUE(f->AcceptsText(text.data(), static_cast<Integer>(text.size()), true)) << n;
      EXPECT_EQ(DecodeFromFormat(text, id), data.substr(0, n)) << id << " " << n;
    }
  }
  // A line may carry just the symbols its bytes need, and may hold blanks.
  EXPECT_EQ(DecodeFromFormat("!00", 21845), "A");
  EXPECT_EQ(DecodeFromFormat("#0V %T", 21845), "Cat");
  // Cut inside a line, a count above 45, characters outside the table.
  const TStringFormatClass uu = TStringFormat_UU::Class();
  // The count announces 3 bytes, which need 4 symbols, but only 3 follow.
  EXPECT_FALSE(uu->AcceptsText("#0V%", 4, true));
  // N stands for 46, one above the limit.
  EXPECT_FALSE(uu->AcceptsText("N", 1, true));
  // The table has no lowercase v; the same text passes as input for encoding, which is not tied to
  // the table.
  EXPECT_FALSE(uu->AcceptsText("#0v%T", 5, true));
  EXPECT_TRUE(uu->AcceptsText("#0v%T", 5, false));
  EXPECT_EQ(RaisedMessage<EStringFormat>([] { DecodeFromFormat("#0V%", 21845); }),
            "Input is not an valid UU Coding Format.");
  // DecodeText is called directly, so no AcceptsText check comes first. The UU and XX decoder
  // raises the error by itself, where the hex decoder skips what it does not know; z stands for a
  // count of 63.
  EXPECT_EQ(RaisedMessage<EStringFormat>([] { TStringFormat_XX::Class()->DecodeText("z", 1); }),
            "Input is not an valid XX Coding Format.");
  EXPECT_EQ(RaisedMessage<EStringFormat>([] { TStringFormat_UU::Class()->DecodeText("\r", 1); }),
            "Input is not an valid UU Coding Format.");
}

TEST(StringFormats, BreakLinesAndRemoveLineBreaks) {
  struct Case {
    const char* text;
    Integer width;
    const char* broken;
  } cases[] = {
      {"abcdefgh", 3, "abc\r\ndef\r\ngh"},
      {"abcdef", 3, "abc\r\ndef\r\n"},  // a multiple of the width ends with a break
      {"abc", 3, "abc"},                // the width is not below the length
      {"abc", 4, "abc"},
      {"abc", 0, "abc"},
      {"abc", -1, "abc"},
      {"", 2, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BreakLines(c.text, c.width), c.broken) << c.text << " " << c.width;
    // Removing undoes breaking in every row, also where a break was added at the very end.
    EXPECT_EQ(RemoveLineBreaks(c.broken), c.text);
  }
  // A lone carriage return or line feed is removed too, not only the pair.
  EXPECT_EQ(RemoveLineBreaks("a\rb\nc\r\n"), "abc");
}
