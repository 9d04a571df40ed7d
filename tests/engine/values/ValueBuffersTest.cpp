// Texts read from value buffers: up to their terminator or the byte limit,
// whichever comes first.
#include "engine/values/ValueBuffers.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Little-endian UTF-16 units as a buffer holds them.
std::vector<Byte> Units(const std::u16string& Text) {
  std::vector<Byte> bytes;
  for (char16_t c : Text) {
    bytes.push_back(static_cast<Byte>(c & 0xFF));
    bytes.push_back(static_cast<Byte>(c >> 8));
  }
  return bytes;
}

TEST(ReadWideText, StopsAtTheTerminatorOrTheLimit) {
  const std::u16string withEnd(u"ab\u00E9\u0100\uFFFF\u4E2Dz\0tail", 12);
  struct TCase {
    Integer Limit;
    std::u16string Expected;
  } cases[] = {
      {-1, u"ab\u00E9\u0100\uFFFF\u4E2Dz"},  // to the terminator
      {0, u""},
      {1, u""},  // half a unit is no unit
      {2, u"a"},
      {5, u"ab"},
      {14, u"ab\u00E9\u0100\uFFFF\u4E2Dz"},
      {24, u"ab\u00E9\u0100\uFFFF\u4E2Dz"},  // the terminator comes first
  };
  const std::vector<Byte> bytes = Units(withEnd);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Limit);
    EXPECT_EQ(ReadWideText(bytes.data(), c.Limit), c.Expected);
  }
  // A zero low byte or a zero high byte alone ends nothing.
  const std::vector<Byte> halves = Units(std::u16string(u"\u0100\u0001x\0", 4));
  EXPECT_EQ(ReadWideText(halves.data(), -1), std::u16string(u"\u0100\u0001x"));
  const std::vector<Byte> empty(2, 0);
  EXPECT_EQ(ReadWideText(empty.data(), -1), std::u16string());
}

// Random texts and limits against reading one unit at a time.
TEST(ReadWideText, AgreesWithReadingUnitByUnit) {
  std::mt19937 random(20261218);
  for (int round = 0; round < 500; ++round) {
    SCOPED_TRACE(round);
    std::u16string text;
    const size_t length = random() % 40;
    for (size_t i = 0; i < length; ++i)
      text.push_back(static_cast<char16_t>(random() % 5 == 0 ? random() % 3 : random() % 0x10000));
    text.push_back(u'\0');
    const std::vector<Byte> bytes = Units(text);
    const Integer limit = random() % 4 == 0 ? -1 : static_cast<Integer>(random() % (bytes.size() + 1));
    std::u16string expected;
    for (size_t i = 0; limit < 0 || static_cast<Integer>(2 * i + 1) < limit; ++i) {
      if (text[i] == 0) break;
      expected.push_back(text[i]);
    }
    EXPECT_EQ(ReadWideText(bytes.data(), limit), expected);
  }
}

}  // namespace
