#include "datamodule/utils/WideTextSearch.h"

#include <gtest/gtest.h>

namespace {

TEST(WideTextSearch, PositionsFromAStart) {
  const WideString card = u"|~Field=Name~| and |~Field=City~|";
  const struct {
    const char16_t* pattern;
    Integer start;
    Integer found;
  } cases[] = {
      {u"|~Field=", 1, 1},
      {u"|~Field=", 2, 20},
      {u"|~Field=", 20, 20},
      {u"|~Field=", 21, 0},
      {u"|", 15, 20},
      {u"|", 33, 33},      // a one-character pattern in the last place
      {u"~|", 33, 0},      // longer than what is left
      {u"City~|~", 1, 0},  // would run past the end
      {u"|~field=", 1, 0}, // letter case counts
      {u"", 1, 0},
      {u"|", 0, 0},
      {u"|", -5, 0},
      {u"|", 34, 0},
  };
  ASSERT_EQ(card.size(), 33u);
  for (const auto& c : cases)
    EXPECT_EQ(WidePosFrom(c.pattern, card, c.start), c.found)
        << std::string(c.pattern, c.pattern + std::char_traits<char16_t>::length(c.pattern)) << " from "
        << c.start;
  EXPECT_EQ(WidePosFrom(u"a", u"", 1), 0);
}

TEST(WideTextSearch, MatchesAtAPositionWithoutPassingTheTextsEnd) {
  const WideString text = u"Sk\u00E5l!";
  EXPECT_TRUE(WideMatchesAt(u"Sk\u00E5l", text.c_str()));
  EXPECT_TRUE(WideMatchesAt(u"l!", text.c_str() + 3));
  EXPECT_FALSE(WideMatchesAt(u"l!?", text.c_str() + 3));
  EXPECT_FALSE(WideMatchesAt(u"SK", text.c_str()));
  EXPECT_FALSE(WideMatchesAt(u"", text.c_str()));
  EXPECT_FALSE(WideMatchesAt(u"x", nullptr));
  // A NUL in the pattern does not match the text's terminating NUL, so the
  // comparison never goes on behind it.
  EXPECT_FALSE(WideMatchesAt(WideString(u"!\0x", 3), text.c_str() + 4));
  // Text after an embedded NUL is still searched from its own positions.
  const WideString embedded(u"ab\0cd", 5);
  EXPECT_EQ(WidePosFrom(u"cd", embedded, 1), 4);
  EXPECT_EQ(WidePosFrom(WideString(u"b\0c", 3), embedded, 1), 0);
}

}  // namespace
