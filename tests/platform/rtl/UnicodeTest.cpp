#include "platform/rtl/Unicode.h"
#include "platform/rtl/CollationKeys.h"
#include "tests/support/EnvNumber.h"

#include <gtest/gtest.h>
#include <unicode/uloc.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

struct CompareCase {
  WideString a, b;
  Integer caseSensitive;    // WideCompareStr
  Integer caseInsensitive;  // WideCompareText
};

// The root collation's order, pinned: index pages depend on it.
const std::vector<CompareCase>& CompareCases() {
  static const std::vector<CompareCase> cases = {
      {u"abc", u"abc", 0, 0},
      {u"abc", u"ABC", -1, 0},    // lower case before upper case
      {u"ABC", u"abc", 1, 0},
      {u"a", u"B", -1, -1},       // linguistic, not code order
      {u"B", u"a", 1, 1},
      {u"abc", u"abc ", -1, -1},  // trailing blanks count
      {u"abc", u"abd", -1, -1},
      {u"", u"", 0, 0},
      {u"", u"a", -1, -1},
      {u"a", u"\u00E4", -1, -1},  // accents count in both strengths
      {u"\u00E4", u"\u00C4", -1, 0},
      {u"\u00E4", u"b", -1, -1},  // root order, not Swedish (where a-umlaut follows z)
      {u"\u00E4", u"z", -1, -1},
      {u"co-op", u"coop", -1, -1},  // hyphens sort as symbols
      {u"it's", u"its", -1, -1},
      {u"1", u"a", -1, -1},
      {u"a\u0308", u"\u00E4", 0, 0},  // canonically equivalent forms
      {u"\U0001F600", u"\U0001F601", -1, -1},
      {u"x\xD800", u"x\xD800", 0, 0},  // lone surrogates compare without harm
      {u"\u0416", u"\u0436", 1, 0},    // Cyrillic ZHE, upper and lower
  };
  return cases;
}

TEST(Collation, PinnedRootOrder) {
  for (const CompareCase& c : CompareCases()) {
    SCOPED_TRACE(AnsiString(c.a.begin(), c.a.end()) + " / " + AnsiString(c.b.begin(), c.b.end()));
    EXPECT_EQ(WideCompareStr(c.a, c.b), c.caseSensitive);
    EXPECT_EQ(WideCompareText(c.a, c.b), c.caseInsensitive);
  }
}

TEST(Collation, SortedListIsPinned) {
  std::vector<WideString> items = {u"b",   u"A",   u"\u00C4", u"a", u"B",
                                   u"a-b", u"a b", u"ab",     u"\u00E4"};
  std::sort(items.begin(), items.end(),
            [](const WideString& x, const WideString& y) { return WideCompareStr(x, y) < 0; });
  const std::vector<WideString> expected = {u"a",   u"A",   u"\u00E4", u"\u00C4", u"a b",
                                            u"a-b", u"ab",  u"b",      u"B"};
  EXPECT_EQ(items, expected);
}

TEST(Collation, AnsiTextComparesThroughLatin1) {
  EXPECT_EQ(AnsiCompareText("\xE4", "\xC4"), 0);
  EXPECT_EQ(AnsiCompareStr("\xE4", "\xC4"), -1);
  EXPECT_EQ(AnsiCompareStr("abc", "ABC"), -1);
  EXPECT_EQ(AnsiCompareText("abc", "ABC"), 0);
  EXPECT_EQ(AnsiCompareText("abc", "abc "), -1);
  EXPECT_EQ(AnsiCompareStr("\xE4", "b"), -1);
  EXPECT_EQ(AnsiCompareStr("a", "B"), -1);
  // Long texts as well as short ones.
  const AnsiString longA(300, 'a');
  EXPECT_EQ(AnsiCompareStr(longA + "b", longA + "c"), -1);
  EXPECT_EQ(AnsiCompareText(longA + "B", AnsiString(300, 'A') + "b"), 0);
  EXPECT_EQ(AnsiCompareStr(AnsiString("x\0y", 3), AnsiString("x\0z", 3)), -1);
}

// The quick equality of names must say what the collator says: every pair of
// single bytes, then random texts over a small alphabet that mixes case
// pairs, punctuation, controls (which the collator ignores) and Latin-1
// letters, so that equal, nearly equal and collator-only equal texts all
// occur. VX_SAME_TEXT_SEED and VX_SAME_TEXT_ROUNDS for longer runs.
TEST(Collation, AnsiSameTextAgreesWithTheCollator) {
  for (int a = 1; a < 256; ++a)
    for (int b = 1; b < 256; ++b) {
      const AnsiString x(1, static_cast<char>(a)), y(1, static_cast<char>(b));
      ASSERT_EQ(AnsiSameText(x, y), AnsiCompareText(x, y) == 0) << a << " / " << b;
    }
  const unsigned seed = EnvNumber("VX_SAME_TEXT_SEED", 20261218u);
  const long rounds = EnvNumber("VX_SAME_TEXT_ROUNDS", 20000);
  const AnsiString alphabet = AnsiString("aAbB_ -.'1\x01\x7F\xE4\xC4", 14);
  std::mt19937 random(seed);
  const auto text = [&] {
    AnsiString s(random() % 5, ' ');
    for (char& c : s) c = alphabet[random() % alphabet.size()];
    return s;
  };
  for (long i = 0; i < rounds; ++i) {
    const AnsiString x = text();
    // Half of the partners are the same text with its case changed.
    AnsiString y = text();
    if (random() % 2 == 0) {
      y = x;
      for (char& c : y)
        if (random() % 2 == 0) c = static_cast<char>(c == 'a' ? 'A' : c == 'A' ? 'a' : c == 'b' ? 'B' : c == 'B' ? 'b' : c);
    }
    ASSERT_EQ(AnsiSameText(x, y), AnsiCompareText(x, y) == 0) << "seed " << seed << ", round " << i;
  }
}

// The sign of two collation keys compared as unsigned bytes.
Integer KeyOrder(const std::string& a, const std::string& b) {
  const int c = a.compare(b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Collation keys order texts as the comparisons do: the pinned pairs, then
// random texts over characters at the collation's edges (case pairs,
// accents precomposed and combining, blanks, hyphens, controls the collator
// ignores, Cyrillic, a pair of surrogates, a lone one) and a long text that
// outgrows the first guess of the key's size, in both strengths, wide and
// through Latin-1. VX_SORT_KEY_SEED and VX_SORT_KEY_ROUNDS for longer runs.
TEST(Collation, SortKeysOrderTextsAsTheComparisonsDo) {
  const auto wideKey = [](const WideString& s, bool caseSensitive) {
    std::string key = "prefix";  // appended behind what the key holds already
    AppendWideSortKey(s.data(), s.size(), caseSensitive, key);
    EXPECT_EQ(key.compare(0, 6, "prefix"), 0);
    EXPECT_EQ(key.back(), '\0');
    return key.substr(6);
  };
  const auto ansiKey = [](const AnsiString& s, bool caseSensitive) {
    std::string key;
    AppendAnsiSortKey(s.data(), s.size(), caseSensitive, key);
    return key;
  };
  for (const CompareCase& c : CompareCases()) {
    SCOPED_TRACE(AnsiString(c.a.begin(), c.a.end()) + " / " + AnsiString(c.b.begin(), c.b.end()));
    EXPECT_EQ(KeyOrder(wideKey(c.a, true), wideKey(c.b, true)), c.caseSensitive);
    EXPECT_EQ(KeyOrder(wideKey(c.a, false), wideKey(c.b, false)), c.caseInsensitive);
  }
  const unsigned seed = EnvNumber("VX_SORT_KEY_SEED", 20261220u);
  const long rounds = EnvNumber("VX_SORT_KEY_ROUNDS", 3000);
  const WideString alphabet = u"aAbBzZ \t-'.1\u00E4\u00C4\u0308\u00E9\u0416\u0436\u0001\U0001F600\xD800";
  const AnsiString latin1 = AnsiString("aAbB_ -.'1\x01\x7F\xE4\xC4\xDF\xFF", 16);
  std::mt19937 random(seed);
  const auto wideText = [&] {
    WideString s(random() % 6, u' ');
    for (char16_t& c : s) c = alphabet[random() % alphabet.size()];
    if (random() % 50 == 0) s += WideString(300 + random() % 300, alphabet[random() % alphabet.size()]);
    return s;
  };
  const auto ansiText = [&] {
    AnsiString s(random() % 6, ' ');
    for (char& c : s) c = latin1[random() % latin1.size()];
    return s;
  };
  for (long i = 0; i < rounds; ++i) {
    SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(i));
    const WideString x = wideText();
    // A third of the partners share the first text's start.
    const WideString y = random() % 3 == 0 ? x.substr(0, random() % (x.size() + 1)) + wideText() : wideText();
    ASSERT_EQ(KeyOrder(wideKey(x, true), wideKey(y, true)), WideCompareStr(x, y));
    ASSERT_EQ(KeyOrder(wideKey(x, false), wideKey(y, false)), WideCompareText(x, y));
    const AnsiString a = ansiText();
    const AnsiString b = random() % 3 == 0 ? a.substr(0, random() % (a.size() + 1)) + ansiText() : ansiText();
    ASSERT_EQ(KeyOrder(ansiKey(a, true), ansiKey(b, true)), AnsiCompareStr(a, b));
    ASSERT_EQ(KeyOrder(ansiKey(a, false), ansiKey(b, false)), AnsiCompareText(a, b));
  }
}

TEST(Collation, DoesNotFollowTheProcessOrIcuDefaultLocale) {
  const std::string savedIcu = uloc_getDefault();
  UErrorCode status = U_ZERO_ERROR;
  uloc_setDefault("sv_SE", &status);
  ASSERT_TRUE(U_SUCCESS(status));
  EXPECT_EQ(WideCompareStr(u"\u00E4", u"z"), -1);
  uloc_setDefault("tr_TR", &status);
  EXPECT_EQ(WideUpperCase(u"i"), u"I");
  EXPECT_EQ(WideLowerCase(u"I"), u"i");
  uloc_setDefault(savedIcu.c_str(), &status);
}

TEST(CaseMapping, WideMappingKeepsTheLength) {
  struct Case {
    WideString in, upper, lower;
  };
  const std::vector<Case> cases = {
      {u"abcXYZ", u"ABCXYZ", u"abcxyz"},
      {u"\u00E4\u00C4\u00FF", u"\u00C4\u00C4\u0178", u"\u00E4\u00E4\u00FF"},
      {u"\u00DF", u"\u00DF", u"\u00DF"},              // SS would lengthen it
      {u"\u0131i", u"II", u"\u0131i"},                // no Turkish tailoring
      {u"\u0130", u"\u0130", u"i"},                   // simple mapping only
      {u"\u00B5", u"\u039C", u"\u00B5"},              // micro sign
      {u"\u0416\u0436", u"\u0416\u0416", u"\u0436\u0436"},
      {u"\U00010400\U00010428", u"\U00010400\U00010400", u"\U00010428\U00010428"},
      {u"a\xD800" u"b\xDC00", u"A\xD800" u"B\xDC00", u"a\xD800" u"b\xDC00"},
      {u"\uFB00", u"\uFB00", u"\uFB00"},              // ligature ff has no simple upper
      {u"", u"", u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WideUpperCase(c.in), c.upper);
    EXPECT_EQ(WideLowerCase(c.in), c.lower);
  }
}

TEST(CaseMapping, AnsiMappingStaysInsideLatin1) {
  AnsiString all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const AnsiString upper = AnsiUpperCase(all);
  const AnsiString lower = AnsiLowerCase(all);
  ASSERT_EQ(upper.size(), 256u);
  EXPECT_EQ(upper.substr(0x61, 26), "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  EXPECT_EQ(lower.substr(0x41, 26), "abcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(AnsiUpperCase("\xE0\xFE\xE4"), "\xC0\xDE\xC4");
  EXPECT_EQ(AnsiLowerCase("\xC0\xDE\xC4"), "\xE0\xFE\xE4");
  // Partners outside Latin-1: y with diaeresis, micro sign, sharp s.
  EXPECT_EQ(AnsiUpperCase("\xFF\xB5\xDF"), "\xFF\xB5\xDF");
  // Multiplication and division signs are not letters.
  EXPECT_EQ(AnsiUpperCase("\xF7"), "\xF7");
  EXPECT_EQ(AnsiLowerCase("\xD7"), "\xD7");
}

TEST(AsciiRoutines, CaseMappingTouchesOnlyAsciiLetters) {
  EXPECT_EQ(UpperCase("abc\xE4z1_"), "ABC\xE4Z1_");
  EXPECT_EQ(LowerCase("ABC\xC4Z1_"), "abc\xC4z1_");
}

TEST(AsciiRoutines, OrdinalComparison) {
  EXPECT_GT(CompareStr("a", "B"), 0);  // code order
  EXPECT_LT(CompareStr("B", "a"), 0);
  EXPECT_EQ(CompareStr("abc", "abc"), 0);
  EXPECT_LT(CompareStr("ab", "abc"), 0);
  EXPECT_GT(CompareStr("\xE4", "z"), 0);  // bytes compare unsigned
  EXPECT_EQ(CompareText("abc", "ABC"), 0);
  EXPECT_LT(CompareText("abc", "ABD"), 0);
  EXPECT_GT(CompareText("_", "a"), 0);  // letters are folded to upper case
  EXPECT_NE(CompareText("\xE4", "\xC4"), 0);
  EXPECT_TRUE(SameText("Default", "DEFAULT"));
  EXPECT_FALSE(SameText("Default", "Defaults"));
}

}  // namespace
