// Randomized runs of the parsers against simple models: headers made of
// plain and encoded words (the encoder here is the test's own), command lines
// made of tokens, and the wide pattern search against std::u16string::find.
// VX_UTILS_FUZZ_SEED replays a run, VX_UTILS_FUZZ_ROUNDS makes it longer
// (scripts/fuzz does both).
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <map>
#include <vector>

#include "datamodule/utils/WideTextSearch.h"
#include "datamodule/utils/vx_utils.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/Strings.h"

namespace {

std::uint32_t Seed() {
  // Unset or empty means the default seed. strtoul yields 0 for text that does not start with a
  // number, and 0 is a seed like the rest.
  const char* text = std::getenv("VX_UTILS_FUZZ_SEED");
  return text && *text ? static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10)) : 20240611u;
}

int Rounds(int byDefault) {
  const char* text = std::getenv("VX_UTILS_FUZZ_ROUNDS");
  // With a value of 0 or less, or text that is no number, the loops do not run even once.
  return text && *text ? std::atoi(text) : byDefault;
}

// GoogleTest builds a new fixture for each test, so every test starts its generator from the same
// seed and one failing test can be replayed alone.
class Randomized : public ::testing::Test {
protected:
  void SetUp() override { std::printf("seed %u\n", FSeed); }

  // Must stand before Rng, because members are initialized in the order they are declared and Rng
  // reads it.
  std::uint32_t FSeed = Seed();
  std::mt19937 Rng{FSeed};

  // Gives 0 to n - 1; n must be at least 1, or the range handed to the distribution is invalid.
  int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(Rng); }
  bool Coin() { return Below(2) == 0; }
  template <class T>
  T Pick(std::initializer_list<T> items) {
    return items.begin()[Below(static_cast<int>(items.size()))];
  }
  template <class T, std::size_t N>
  const T& PickOf(const T (&items)[N]) {
    return items[Below(static_cast<int>(N))];
  }
};

// ---- headers ------------------------------------------------------------------

struct TScript {
  const char* Charset;    // as a mailer writes it
  const char* Converter;  // ICU's name, for the test's own encoder
  const char16_t* Letters;
};

// Letters must consist of characters that Converter can write, or the round trip check in the
// header test ends that test. Charset and Converter may differ, as for Big5, because only Charset
// goes into the word.
const TScript kScripts[] = {
    {"UTF-8", "UTF-8", u"a\u00E9\u4E2D\u0416 \U0001F600\u00DF"},
    {"utf-8", "UTF-8", u"xyz\u00FC\u20AC "},
    {"UTF8", "UTF-8", u"\u3042\u3044 q"},
    {"utf8", "UTF-8", u"\u05E9\u0645 k"},
    {"Utf-8", "UTF-8", u"\u00E5\u00F8 j"},
    {"ISO-8859-1", "ISO-8859-1", u"Caf\u00E9 \u00E0\u00FF\u00D7"},
    {"iso-8859-2", "ISO-8859-2", u"\u017C\u00F3\u0142\u0107 z"},
    {"windows-1251", "windows-1251", u"\u041F\u0440\u0438 \u0451"},
    {"KOI8-R", "KOI8-R", u"\u0421\u044A\u0435 \u0449"},
    {"iso-2022-jp", "ISO-2022-JP", u"\u3053\u3093\u4E16 a"},
    {"Big5", "windows-950", u"\u4E2D\u6587\u6E2C b"},
    {"shift-jis", "windows-932", u"\u65E5\u672C\u30C6 c"},
    {"euc-kr", "EUC-KR", u"\uC548\uB155 d"},
    {"windows-1253", "windows-1253", u"\u039A\u03B1\u03BB e"},
};

// Three bytes become four digits of 6 bits. A single byte such as "a" (0x61) is shifted up to
// 0x610000, whose top two groups are 24 and 16, so "YQ", with "==" when pads is set.
AnsiString Base64(const AnsiString& bytes, bool pads) {
  static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  AnsiString out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out += digits[(v >> s) & 63];
  }
  const std::size_t left = bytes.size() - i;
  if (left > 0) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (left == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += digits[(v >> 18) & 63];
    out += digits[(v >> 12) & 63];
    if (left == 2) out += digits[(v >> 6) & 63];
    if (pads) out += left == 1 ? "==" : "=";
  }
  return out;
}

TEST_F(Randomized, HeadersOfPlainAndEncodedWordsDecodeToTheirText) {
  const int rounds = Rounds(300);
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("seed " + std::to_string(FSeed) + ", round " + std::to_string(round));
    AnsiString header;
    WideString expected;
    std::map<AnsiString, WideString> words;  // encoded word -> its text
    const int pieces = 1 + Below(8);
    for (int p = 0; p < pieces; ++p) {
      if (p > 0) {
        header += ' ';
        expected += u' ';
      }
      // At most eleven distinct encoded words go into a header, as many as DecodeMailHeader reads.
      // With up to 8 pieces the limit is not reached, but it must hold if more are drawn.
      if (Coin() || words.size() >= 11) {
        // A plain word, sometimes a word that was encoded before again.
        if (!words.empty() && Below(4) == 0) {
          const auto again = std::next(words.begin(), Below(static_cast<int>(words.size())));
          header += again->first;
          expected += again->second;
          continue;
        }
        const int length = 1 + Below(6);
        for (int k = 0; k < length; ++k) {
          // No "=" or "?" is among these, so a plain word cannot look like part of an encoded one.
          const char c = static_cast<char>(Pick({'a', 'Z', '7', ':', '(', '-'}));
          header += c;
          expected += static_cast<char16_t>(c);
        }
        continue;
      }
      const TScript& script = PickOf(kScripts);
      // The script's characters, a surrogate pair counting as one.
      std::vector<WideString> letters;
      for (const char16_t* c = script.Letters; *c; ++c) {
        // Half a surrogate pair could not be encoded, so both units move as one entry.
        if (*c >= 0xD800 && *c < 0xDC00 && c[1] != 0) {
          letters.push_back(WideString(c, 2));
          ++c;
        } else {
          letters.push_back(WideString(1, *c));
        }
      }
      WideString clean;
      const int length = 1 + Below(7);
      for (int k = 0; k < length; ++k) clean += letters[Below(static_cast<int>(letters.size()))];
      const AnsiString bytes = WideToCodePageBytes(clean, script.Converter);
      // Checks the test's own data: a failure here points to the table or the converter, not to
      // DecodeMailHeader.
      ASSERT_EQ(CodePageBytesToWide(bytes, script.Converter), clean);
      AnsiString word = AnsiString("=?") + script.Charset;
      if (Coin()) {
        word += Coin() ? "?B?" : "?b?";
        word += Base64(bytes, Coin());
      } else {
        word += Coin() ? "?Q?" : "?q?";
        for (char b : bytes) {
          // char may be signed; without the cast, bytes from 0x80 up would be negative and spoil
          // the index into hex.
          const unsigned char u = static_cast<unsigned char>(b);
          if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')) {
            word += b;
          } else if (u == ' ' && Coin()) {
            word += '_';
          } else {
            // Whatever is no letter or digit can end up here, "=", "?" and "_" included, so none
            // of these is taken for a delimiter or a blank.
            const char* hex = Coin() ? "0123456789ABCDEF" : "0123456789abcdef";
            word += '=';
            word += hex[u >> 4];
            word += hex[u & 15];
          }
        }
      }
      word += "?=";
      words[word] = clean;
      header += word;
      expected += clean;
    }
    ASSERT_EQ(DecodeMailHeader(header), expected) << header;
  }
}

// ---- command lines ---------------------------------------------------------------

TEST_F(Randomized, CommandLinesGiveBackTheirTokens) {
  const int rounds = Rounds(500);
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("seed " + std::to_string(FSeed) + ", round " + std::to_string(round));
    std::vector<AnsiString> tokens(Below(6));
    AnsiString line;
    for (AnsiString& token : tokens) {
      // Control characters separate like blanks, and a pair of quotes with nothing in it makes no
      // token. For that reason each token gets at least one character.
      line += Pick({" ", "  ", "\t", " \"\" ", "\r\n", " \x01"});
      const int length = 1 + Below(8);
      for (int k = 0; k < length; ++k)
        token += Pick({'a', 'b', '-', '/', ':', '.', ' ', '\t', '\xC3', '\xA9'});
      // Blanks and tabs can only stand inside quotes; quote the token whole
      // or in runs, as a shell would write it.
      if (Coin()) {
        line += '"' + token + '"';
      } else {
        // Quotes may open and close inside a token: a, blank, b is written as a" "b and must come
        // back as one token.
        for (char c : token) {
          if (c == ' ' || c == '\t')
            line += AnsiString("\"") + c + '"';
          else
            line += c;
        }
      }
    }
    if (Coin()) line += Pick({" ", "\t\t", " \"\""});
    ASSERT_EQ(ParamTokenCount(line), static_cast<Integer>(tokens.size())) << line;
    for (std::size_t i = 0; i < tokens.size(); ++i)
      ASSERT_EQ(GetParamToken(line, static_cast<Integer>(i)), tokens[i]) << line;
    // An index one past the last token gives an empty text.
    ASSERT_EQ(GetParamToken(line, static_cast<Integer>(tokens.size())), "") << line;
  }
}

// ---- wide pattern search ------------------------------------------------------------

TEST_F(Randomized, WidePosFromAgreesWithFind) {
  const int rounds = Rounds(2000);
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("seed " + std::to_string(FSeed) + ", round " + std::to_string(round));
    const auto randomText = [&](int most) {
      WideString s;
      const int length = Below(most + 1);
      // Few different letters make full and partial matches frequent.
      for (int k = 0; k < length; ++k) s += Pick({u'|', u'~', u'F', u'f', u'\u00E9'});
      return s;
    };
    const WideString text = randomText(12);
    const WideString pattern = randomText(4);
    // Runs from -2 to one past the length, so starts outside the text on both sides are drawn.
    const Integer start = Below(static_cast<int>(text.size()) + 4) - 2;
    Integer expected = 0;
    // Positions count from 1 and 0 means not found. An empty pattern gives 0 as well, unlike find,
    // which would report a match at the start position.
    if (!pattern.empty() && start >= 1 && start <= static_cast<Integer>(text.size())) {
      const std::size_t at = text.find(pattern, static_cast<std::size_t>(start - 1));
      expected = at == WideString::npos ? 0 : static_cast<Integer>(at + 1);
    }
    ASSERT_EQ(WidePosFrom(pattern, text, start), expected)
        << UTF8Encode(pattern) << " in " << UTF8Encode(text) << " from " << start;
  }
}

}  // namespace
