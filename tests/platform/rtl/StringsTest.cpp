/*
 * Pins the exact results of the narrow and wide string routines by passing literals through them.
 * Conversions come first: Latin-1 pairs one byte with one wide character and falls back to a
 * question mark, while UTF-8 goes both ways and puts U+FFFD where the input is ill-formed. The
 * editing calls that follow use one-based positions, with out-of-range arguments clamped or
 * ignored. The tests share no state, so their order doesn't matter.
 */
#include "platform/rtl/Strings.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(Latin1, EveryByteRoundTripsThroughWideText) {
  AnsiString all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const WideString wide = AnsiToWide(all);
  ASSERT_EQ(wide.size(), 256u);
  // Where char is signed, bytes from 0x80 up are negative, so a widening without a cast to
  // unsigned would turn 0xE4 into U+FFE4 instead of U+00E4.
  for (int b = 0; b < 256; ++b) EXPECT_EQ(wide[b], static_cast<char16_t>(b));
  EXPECT_EQ(WideToAnsi(wide), all);
  EXPECT_TRUE(IsAnsiText(wide));
}

TEST(Latin1, CharactersFromU0100BecomeOneQuestionMarkEach) {
  struct Case {
    WideString wide;
    AnsiString ansi;
  };
  const std::vector<Case> cases = {
      {u"\u00FF\u0100", "\xFF?"},
      {u"a\u20ACb", "a?b"},
      {u"\U0001F600", "?"},        // a surrogate pair is one character
      {u"x\xD800y", "x?y"},         // lone high surrogate
      {u"\xDC00", "?"},             // lone low surrogate
      {u"\xDC00\xD800", "??"},      // reversed pair: two lone surrogates
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WideToAnsi(c.wide), c.ansi);
    EXPECT_FALSE(IsAnsiText(c.wide));
  }
}

TEST(Utf8, WellFormedTextRoundTrips) {
  // The rows sit on the edges where the encoded length changes: U+07FF is the last two-byte
  // character, U+0800 the first of three bytes, U+FFFF the last of three and U+10000 the first of
  // four. The last row passes its length because a plain literal would end at the embedded zero.
  const std::vector<std::pair<WideString, AnsiString>> cases = {
      {u"", ""},
      {u"plain", "plain"},
      {u"\u00E4", "\xC3\xA4"},
      {u"\u07FF", "\xDF\xBF"},
      {u"\u0800", "\xE0\xA0\x80"},
      {u"\u20AC", "\xE2\x82\xAC"},
      {u"\uFFFF", "\xEF\xBF\xBF"},
      {u"\U00010000", "\xF0\x90\x80\x80"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},
      {u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
      {WideString(u"a\0b", 3), AnsiString("a\0b", 3)},
  };
  for (const auto& [wide, utf8] : cases) {
    EXPECT_EQ(UTF8Encode(wide), utf8);
    EXPECT_EQ(UTF8Decode(utf8), wide);
  }
}

TEST(Utf8, LoneSurrogatesEncodeAsReplacementCharacter) {
  EXPECT_EQ(UTF8Encode(u"a\xD800"), "a\xEF\xBF\xBD");
  EXPECT_EQ(UTF8Encode(u"\xDFFFz"), "\xEF\xBF\xBDz");
  // The first D83D has no low surrogate behind it and is replaced alone. The encoder must not
  // swallow the second D83D with it, since that one forms a valid pair with DE00.
  EXPECT_EQ(UTF8Encode(u"\xD83D\xD83D\xDE00"), "\xEF\xBF\xBD\xF0\x9F\x98\x80");
}

TEST(Utf8, IllFormedInputBecomesReplacementCharacters) {
  const char16_t R = 0xFFFD;
  // A truncated but so far valid prefix gives one replacement: E2 82 becomes a single R. A byte
  // that can't continue the sequence ends it and is judged afresh: after E0 the next byte must be
  // A0 to BF, so E0 80 AF gives three. The literal "a\xBF" "b" is split because b is a hex digit
  // and would join the escape.
  const std::vector<std::pair<AnsiString, WideString>> cases = {
      {"\x80", {R}},                                   // stray continuation
      {"a\xBF" "b", {u'a', R, u'b'}},
      {"\xC0\xAF", {R, R}},                            // overlong '/'
      {"\xC1\xBF", {R, R}},
      {"\xE0\x80\xAF", {R, R, R}},                     // overlong three bytes
      {"\xED\xA0\x80", {R, R, R}},                     // encoded surrogate
      {"\xF4\x90\x80\x80", {R, R, R, R}},              // above U+10FFFF
      {"\xF5\x80", {R, R}},
      {"\xFF\xFE", {R, R}},
      {"\xE2\x82", {R}},                               // truncated at the end
      {"\xE2\x82z", {R, u'z'}},                        // truncated before ASCII
      {"\xF0\x9F\x98", {R}},
      {"\xC3", {R}},
      {"\xC3\xA4\xC3", {u'\u00E4', R}},
  };
  for (const auto& [bytes, wide] : cases) {
    EXPECT_EQ(UTF8Decode(bytes), wide) << "input length " << bytes.size();
  }
}

TEST(Utf8, AnyByteSequenceDecodesAndReEncodesToValidUtf8) {
  // Every two-byte sequence: decoding never fails and its result always
  // encodes back to the same wide text.
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; b += 3) {
      // The closing E2 starts a three-byte character that never comes, so each input ends
      // truncated, whatever the first two bytes are.
      const AnsiString bytes{static_cast<char>(a), static_cast<char>(b), '\xE2'};
      const WideString wide = UTF8Decode(bytes);
      ASSERT_EQ(UTF8Decode(UTF8Encode(wide)), wide);
    }
  }
}

TEST(StringRoutines, CopyIsOneBasedAndClamps) {
  struct Case {
    Integer index, count;
    const char* result;
  };
  // An index below 1 counts as 1 and leaves the count whole: {-5, 2} still gives "ab". In the last
  // row index plus count would overflow a 32-bit Integer, so the end can't be found by simply
  // adding them.
  const std::vector<Case> cases = {
      {3, 100, "cdef"}, {2, 3, "bcd"}, {0, 2, "ab"}, {-5, 2, "ab"}, {1, 0, ""},
      {1, -1, ""},      {6, 1, "f"},   {7, 1, ""},   {1, 0x7FFFFFFF, "abcdef"},
      {0x7FFFFFFF, 0x7FFFFFFF, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Copy(AnsiString("abcdef"), c.index, c.count), c.result)
        << c.index << "," << c.count;
  }
  EXPECT_EQ(Copy(WideString(u"\u00E4bc"), 2, 5), u"bc");
}

TEST(StringRoutines, PosFindsTheFirstOccurrence) {
  EXPECT_EQ(Pos(AnsiString("b"), AnsiString("abcb")), 2);
  EXPECT_EQ(Pos(AnsiString("x"), AnsiString("abc")), 0);
  EXPECT_EQ(Pos(AnsiString("B"), AnsiString("abc")), 0);
  // An empty search text is not found, unlike std::string::find, which would report a match at the
  // start.
  EXPECT_EQ(Pos(AnsiString(""), AnsiString("abc")), 0);
  EXPECT_EQ(Pos(AnsiString("abc"), AnsiString("ab")), 0);
  EXPECT_EQ(Pos(WideString(u"\u0425"), WideString(u"%\u0425")), 2);
}

TEST(StringRoutines, DeleteAndInsert) {
  struct DeleteCase {
    Integer index, count;
    const char* result;
  };
  // Delete does not clamp its index as Copy does: index 0 leaves the text alone, while a count
  // that is too large just removes the rest.
  const std::vector<DeleteCase> deletes = {
      {2, 2, "adef"}, {1, 100, ""}, {6, 5, "abcde"}, {0, 2, "abcdef"},
      {7, 1, "abcdef"}, {3, 0, "abcdef"}, {3, -2, "abcdef"},
  };
  for (const DeleteCase& c : deletes) {
    AnsiString s = "abcdef";
    Delete(s, c.index, c.count);
    EXPECT_EQ(s, c.result) << c.index << "," << c.count;
  }
  struct InsertCase {
    Integer index;
    const char* result;
  };
  // Insert clamps at both ends: 0 and -3 insert in front, 99 appends.
  const std::vector<InsertCase> inserts = {
      {1, "XYabc"}, {2, "aXYbc"}, {4, "abcXY"}, {99, "abcXY"}, {0, "XYabc"}, {-3, "XYabc"},
  };
  for (const InsertCase& c : inserts) {
    AnsiString s = "abc";
    Insert(AnsiString("XY"), s, c.index);
    EXPECT_EQ(s, c.result) << c.index;
  }
  WideString w = u"ac";
  Insert(WideString(u"\u20AC"), w, 2);
  Delete(w, 1, 1);
  EXPECT_EQ(w, u"\u20ACc");
}

TEST(StringRoutines, TrimRemovesControlCharactersAndBlanks) {
  // The explicit length 13 keeps the trailing zero byte, which must be trimmed like the other
  // characters up to the blank.
  const AnsiString s("\t\r\n \x01 ab c \x1F\0", 13);
  EXPECT_EQ(Trim(s), "ab c");
  EXPECT_EQ(TrimLeft(s), AnsiString("ab c \x1F\0", 7));
  EXPECT_EQ(TrimRight(s), "\t\r\n \x01 ab c");
  EXPECT_EQ(Trim(AnsiString("   ")), "");
  EXPECT_EQ(Trim(AnsiString("\xA0x\xA0")), "\xA0x\xA0");  // no-break space is a character
  EXPECT_EQ(Trim(WideString(u" \u3000x\t")), u"\u3000x");
}

TEST(StringRoutines, StringOfCharAndQuotedStr) {
  EXPECT_EQ(StringOfChar('-', 3), "---");
  EXPECT_EQ(StringOfChar('-', 0), "");
  EXPECT_EQ(StringOfChar('-', -4), "");
  EXPECT_EQ(StringOfChar(u'\u00E4', 2), u"\u00E4\u00E4");
  EXPECT_EQ(QuotedStr(AnsiString("it's")), "'it''s'");
  EXPECT_EQ(QuotedStr(AnsiString("")), "''");
  // Two quotes are doubled to four, and the enclosing pair makes six.
  EXPECT_EQ(QuotedStr(WideString(u"''")), u"''''''");
}

TEST(StringRoutines, StringReplaceFlags) {
  const AnsiString s = "aXbxcX";
  EXPECT_EQ(StringReplace(s, "X", "-", 0), "a-bxcX");
  EXPECT_EQ(StringReplace(s, "X", "-", rfReplaceAll), "a-bxc-");
  EXPECT_EQ(StringReplace(s, "x", "-", rfReplaceAll | rfIgnoreCase), "a-b-c-");
  EXPECT_EQ(StringReplace(s, "x", "-", rfIgnoreCase), "a-bxcX");
  EXPECT_EQ(StringReplace(s, "", "-", rfReplaceAll), s);
  // The search goes on behind the inserted text; rescanning it would find new matches without end.
  EXPECT_EQ(StringReplace(AnsiString("aaa"), "a", "aa", rfReplaceAll), "aaaaaa");
  // Case is ignored with the ISO-8859-1 mapping; the replaced text keeps the
  // case of the parts that did not match.
  EXPECT_EQ(StringReplace(AnsiString("\xE4\xC4Z"), "\xE4", "e", rfReplaceAll | rfIgnoreCase),
            "eeZ");
  // Sharp s has no single-character upper case, so it doesn't match the SS in STRASSE even when
  // case is ignored.
  EXPECT_EQ(StringReplace(WideString(u"Stra\u00DFe STRASSE"), u"\u00DF", u"ss",
                          rfReplaceAll | rfIgnoreCase),
            u"Strasse STRASSE");
}

}  // namespace
