// Random UIDL listing lines against a model of the key they give: a fixed
// seed here; scripts/fuzz runs it long (VX_UIDL_FUZZ_SEED, VX_UIDL_FUZZ_ROUNDS).
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "sections/mail/ReadMailConnectionThread.h"

namespace {

unsigned long EnvNumber(const char* Name, unsigned long Default) {
  const char* text = std::getenv(Name);
  return text != nullptr && *text != '\0' ? std::strtoul(text, nullptr, 10) : Default;
}

// The model: the blank-separated words with their places; a line of ten or
// more characters gives the word that holds its tenth character, or, when
// that character is a blank, the word that ends just before it; a shorter
// line gives its second word.
std::string ModelKey(const std::string& Line) {
  struct TWord {
    size_t Begin, End;
  };
  std::vector<TWord> words;
  for (size_t i = 0; i < Line.size();) {
    if (Line[i] == ' ') {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < Line.size() && Line[j] != ' ') ++j;
    words.push_back({i, j});
    i = j;
  }
  if (Line.size() < 10) {
    if (words.size() < 2 || words[0].Begin != 0) {
      // A line that begins with a blank has no message number: its first
      // word is the second field.
      if (!words.empty() && words[0].Begin != 0) return Line.substr(words[0].Begin, words[0].End - words[0].Begin);
      return "";
    }
    return Line.substr(words[1].Begin, words[1].End - words[1].Begin);
  }
  for (const TWord& w : words)
    if (w.Begin <= 9 && 9 < w.End) return Line.substr(w.Begin, w.End - w.Begin);
  for (const TWord& w : words)
    if (w.End == 9) return Line.substr(w.Begin, w.End - w.Begin);
  return "";
}

TEST(MailKeysRandomTest, UidlLinesAgainstTheModel) {
  const unsigned long seed = EnvNumber("VX_UIDL_FUZZ_SEED", 1161);
  const unsigned long rounds = EnvNumber("VX_UIDL_FUZZ_ROUNDS", 20000);
  std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
  const std::string alphabet = "0123456789abcXYZ:+/=-_ ";
  for (unsigned long round = 0; round < rounds; ++round) {
    const size_t length = std::uniform_int_distribution<size_t>(0, 40)(random);
    std::string line;
    const bool listing = random() % 2 == 0;
    if (listing) line = std::to_string(std::uniform_int_distribution<int>(1, 99999)(random)) + " ";
    while (line.size() < length) {
      // Blanks come in runs now and then, as a broken server sends them.
      const char c = alphabet[random() % alphabet.size()];
      line += c;
    }
    ASSERT_EQ(Pop3ListingKey(line), ModelKey(line)) << "seed " << seed << " round " << round << " line \"" << line
                                                     << "\"";
  }
}

}  // namespace
