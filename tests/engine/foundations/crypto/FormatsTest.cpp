/*
 * Checks how byte strings are turned into hex or base64 text and back, and the pass-through format
 * that replaces a null one. Formats are reached through shared class objects, so the tests hold no
 * state and can run in any order. Decoding and AcceptsBytes follow different rules, and several
 * cases exist to keep them apart: hex accepts separators it cannot decode, whereas base64 decodes
 * past characters it does not accept.
 */
#include "engine/foundations/crypto/Formats.h"

#include <gtest/gtest.h>

namespace {

AnsiString HexDecode(const AnsiString& text) { return TFormat_HEX::Class()->Decode(text); }
AnsiString B64Encode(const AnsiString& bytes) {
  return TFormat_MIME64::Class()->Encode(bytes.data(), static_cast<Integer>(bytes.size()));
}
AnsiString B64Decode(const AnsiString& text) { return TFormat_MIME64::Class()->Decode(text); }

}  // namespace

TEST(FormatHEX, EncodesUpperCaseHighNibbleFirst) {
  const Byte bytes[] = {0x00, 0xAB};
  EXPECT_EQ(TFormat_HEX::Class()->Encode(bytes, 2), "00AB");
  EXPECT_EQ(TFormat_HEX::Class()->Encode(bytes, 0), "");
  // A negative length is treated like zero and gives an empty text, not an error.
  EXPECT_EQ(TFormat_HEX::Class()->Encode(bytes, -1), "");
}

TEST(FormatHEX, DecodesDigitsMarksAndOddNibbles) {
  // Expected bytes are an AnsiString so that a leading zero byte can be given with an explicit
  // length; as a C string "\x00\xAB" would end at once.
  struct Case {
    const char* text;
    AnsiString bytes;
  } cases[] = {
      {"00ab", AnsiString("\x00\xAB", 2)},
      {"00AB", AnsiString("\x00\xAB", 2)},
      {"ABC", "\xAB"},               // the odd nibble is dropped
      {"12$34", "\x34"},             // the first mark discards what came before
      {"$12$34", "\x12\x34"},        // later marks are ignored
      {"$1F", "\x1F"},
      {"0X1F", "\x1F"},
      {"1f", "\x1F"},
      {"", ""},
      {"A", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(HexDecode(c.text), c.bytes) << c.text;
}

TEST(FormatHEX, SeparatorsAndLowerCaseXAreNotHex) {
  // An upper-case X counts as a mark but a lower-case one does not, so "0X1F" decodes while "0x1F"
  // raises.
  for (const char* text : {"12 34", "0x1F", "12-34", "G0", "12\n"}) {
    try {
      HexDecode(text);
      ADD_FAILURE() << "no error for " << text;
    } catch (const ECRXException& e) {
      EXPECT_EQ(e.Message(), "Input is not an valid HEX format.");
    }
  }
}

TEST(FormatHEX, AcceptsBytesAllowsTheWholeTable) {
  // The same text makes Decode raise in the test above: AcceptsBytes checks membership in the
  // wider table, not whether the text can be decoded.
  const AnsiString separated = "12 34";
  EXPECT_TRUE(TFormat_HEX::Class()->AcceptsBytes(separated.data(), 5));
  const AnsiString bracketed = "{0x1F, $2e}\r\n\t'h'";
  EXPECT_TRUE(TFormat_HEX::Class()->AcceptsBytes(bracketed.data(),
                                                 static_cast<Integer>(bracketed.size())));
  EXPECT_FALSE(TFormat_HEX::Class()->AcceptsBytes("12G4", 4));
  EXPECT_FALSE(TFormat_HEX::Class()->AcceptsBytes("=", 1));
  // The first 18 entries are the 16 digits and the two marks; the other 30 are characters that are
  // merely accepted.
  EXPECT_EQ(TFormat_HEX::Class()->Alphabet().size(), 48u);
  EXPECT_EQ(TFormat_HEX::Class()->Alphabet().substr(0, 18), "0123456789ABCDEFX$");
}

TEST(FormatMIME64, RFC4648Vectors) {
  struct Case {
    const char* plain;
    const char* encoded;
  } cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
               {"foo", "Zm9v"},  {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
               {"foobar", "Zm9vYmFy"}};
  for (const Case& c : cases) {
    EXPECT_EQ(B64Encode(c.plain), c.encoded) << c.plain;
    EXPECT_EQ(B64Decode(c.encoded), c.plain) << c.encoded;
  }
}

TEST(FormatMIME64, AllByteValuesRoundTrip) {
  AnsiString bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  // 37 leaves 1 when divided by 3, so the lengths 0, 37, 74 and so on pass through every remainder
  // and thus through each form of padding.
  for (std::size_t n = 0; n <= bytes.size(); n += 37) {
    const AnsiString part = bytes.substr(0, n);
    EXPECT_EQ(B64Decode(B64Encode(part)), part) << n;
  }
  // The bits of FB FF split into 62, 63 and 60, which reach the last two digits of the alphabet,
  // '+' and '/', and then '8'.
  EXPECT_EQ(B64Encode(AnsiString("\xFB\xFF", 2)), "+/8=");
}

TEST(FormatMIME64, DecodingSkipsForeignCharactersAndStopsAtPadding) {
  EXPECT_EQ(B64Encode("abc"), "YWJj");
  EXPECT_EQ(B64Encode("ab"), "YWI=");
  EXPECT_EQ(B64Decode("YW\r\nJj"), "abc");
  EXPECT_EQ(B64Decode("YWI=YWJj"), "ab");
  EXPECT_EQ(B64Decode("Y W\tI"), "ab");  // a missing pad behaves as one
  EXPECT_EQ(B64Decode("YQ"), "a");
  // One character carries 6 bits, too few for a byte, so nothing comes out.
  EXPECT_EQ(B64Decode("Y"), "");
  EXPECT_EQ(B64Decode("!!"), "");
}

TEST(FormatMIME64, AlphabetAndAcceptsBytes) {
  const AnsiString& table = TFormat_MIME64::Class()->Alphabet();
  // 64 digits, the pad at index 64, and 20 further characters that are accepted.
  EXPECT_EQ(table.size(), 85u);
  EXPECT_EQ(table[64], '=');
  // MIME64 inherits AcceptsBytes from HEX but checks its own table.
  const AnsiString text = "YW Jj==\r\n";
  EXPECT_TRUE(TFormat_MIME64::Class()->AcceptsBytes(text.data(), static_cast<Integer>(text.size())));
  // Decode would skip the '!', but AcceptsBytes refuses it.
  EXPECT_FALSE(TFormat_MIME64::Class()->AcceptsBytes("Y!", 2));
}

TEST(FormatCopy, IsTheIdentityAndStandsInForNull) {
  // The explicit length keeps the zero byte in the middle, which a C string would cut off.
  const AnsiString bytes("a\0b", 3);
  EXPECT_EQ(TFormat_Copy::Class()->Encode(bytes.data(), 3), bytes);
  EXPECT_EQ(TFormat_Copy::Class()->Decode(bytes), bytes);
  EXPECT_TRUE(TFormat_Copy::Class()->AcceptsBytes(nullptr, 0));
  EXPECT_FALSE(TFormat_Copy::Class()->AcceptsBytes(nullptr, -1));
  EXPECT_EQ(FormatOrCopy(nullptr), TFormat_Copy::Class());
  EXPECT_EQ(FormatOrCopy(TFormat_HEX::Class()), TFormat_HEX::Class());
}
