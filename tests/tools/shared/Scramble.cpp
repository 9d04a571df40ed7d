/*
 * Pins down the text scrambling with fixed answers and with properties checked on random input:
 * unscrambling inverts scrambling, the count limits how many bytes change, and a byte affects
 * nothing before it. The three scramble constants are state shared by the whole process, so a test
 * may replace them and the fixture restores them afterwards. The random generators have fixed
 * seeds, so a failure repeats.
 */
#include "tools/shared/Scramble.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

std::string Hex(const std::string& Bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : Bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Puts the built-in values back after each test.
class ScrambleTest : public testing::Test {
protected:
  void TearDown() override { SetScrambleSettings(DefaultScrambleSettings()); }
};

TEST_F(ScrambleTest, FrozenAnswers) {
  EXPECT_EQ(GetScrambleSettings(), DefaultScrambleSettings());
  const Word key = DefaultScrambleSettings().FileKey;
  EXPECT_EQ(Hex(ScrambleText("Secret pass 1", key, -1)), "0916302aa5cea67d7a8a2d1581");
  EXPECT_EQ(ScrambleText("", key, -1), "");

  SetScrambleSettings({0xCE6D, 0x58BF, 0x1111});
  // The explicit length of 6 keeps the leading zero byte, and the split literal stops the \x80
  // escape from swallowing the letters of "Abc", which are hex digits too.
  EXPECT_EQ(Hex(ScrambleText(std::string("\x00\xff\x80" "Abc", 6), 0x1234, -1)), "128b03f7e61a");
  EXPECT_EQ(UnscrambleText(ScrambleText("Secret pass 1", 0x1234), 0x1234), "Secret pass 1");
}

TEST_F(ScrambleTest, UnscrambleInvertsScrambleForRandomTextsKeysAndConstants) {
  std::mt19937 random(5);
  for (int round = 0; round < 200; ++round) {
    if (round % 20 == 0)
      SetScrambleSettings({static_cast<Word>(random()), static_cast<Word>(random()), static_cast<Word>(random())});
    std::string text(random() % 100, '\0');
    for (auto& c : text) c = static_cast<char>(random());
    const auto key = static_cast<Word>(random());
    const std::string scrambled = ScrambleText(text, key);
    ASSERT_EQ(scrambled.size(), text.size());
    ASSERT_EQ(UnscrambleText(scrambled, key), text);
    // An empty text equals its scrambled form, and a very short one can do so by chance, so
    // difference is demanded from nine bytes on.
    if (text.size() > 8) {
      EXPECT_NE(scrambled, text);
      EXPECT_NE(ScrambleText(text, static_cast<Word>(key + 256)), scrambled) << "the key matters";
    }
  }
}

TEST_F(ScrambleTest, CountLimitsTheScrambledBytes) {
  const std::string text = "password";
  const std::string whole = ScrambleText(text, 77, -1);
  EXPECT_EQ(ScrambleText(text, 77, 0), text);
  EXPECT_EQ(ScrambleText(text, 77, 3), whole.substr(0, 3) + text.substr(3));
  EXPECT_EQ(ScrambleText(text, 77, 8), whole);
  EXPECT_EQ(ScrambleText(text, 77, 100), whole);
  EXPECT_EQ(ScrambleText(text, 77, -5), whole);
  EXPECT_EQ(ScrambleText(text, 77), whole);
}

TEST_F(ScrambleTest, AByteChangesOnlyItselfAndTheBytesAfterIt) {
  std::mt19937 random(9);
  std::string text(40, '\0');
  for (auto& c : text) c = static_cast<char>(random());
  const std::string base = ScrambleText(text, 4242);
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string changed = text;
    // The mask lies between 1 and 255 and is never 0, so the byte really changes.
    changed[i] = static_cast<char>(changed[i] ^ (1 + random() % 255));
    const std::string scrambled = ScrambleText(changed, 4242);
    EXPECT_EQ(scrambled.substr(0, i), base.substr(0, i)) << i;
    EXPECT_NE(scrambled[i], base[i]) << i;
  }
}

}  // namespace
