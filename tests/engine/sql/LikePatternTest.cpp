// The prepared LIKE pattern against the general matcher it stands in for,
// and LIKE over field values of both text families, a pattern changing
// between rows, and the same node tested row after row.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "engine/foundations/ZDRException.h"
#include "engine/sql/ExprNodeCondition.h"
#include "tests/engine/sql/ExprTestSupport.h"

namespace {

template <typename Char>
bool General(const std::basic_string<Char>& value, const std::basic_string<Char>& pattern, bool ignoreCase) {
  if constexpr (sizeof(Char) == 1)
    return AnsiLikeMatch(value.c_str(), pattern.c_str(), ignoreCase);
  else
    return WideLikeMatch(value.c_str(), pattern.c_str(), ignoreCase);
}

template <typename Char>
std::basic_string<Char> Text(const char* s) {
  return std::basic_string<Char>(s, s + std::char_traits<char>::length(s));
}

template <typename Char>
void CheckShapes() {
  struct TCase {
    const char* Value;
    const char* Pattern;
  };
  // Each prepared form at its edges: empty values, the literal alone, at
  // either end, twice, cut short; and patterns left to the general matcher.
  const TCase cases[] = {
      {"", "abc"},       {"abc", "abc"},     {"abcd", "abc"},    {"ab", "abc"},       {"", "abc%"},
      {"abc", "abc%"},   {"abcx", "abc%"},   {"xabc", "abc%"},   {"ab", "abc%"},      {"", "%abc"},
      {"abc", "%abc"},   {"xabc", "%abc"},   {"abcx", "%abc"},   {"abcabc", "%abc"},  {"bc", "%abc"},
      {"", "%abc%"},     {"abc", "%abc%"},   {"xxabcxx", "%abc%"}, {"ababc", "%abc%"}, {"abab", "%abc%"},
      {"a", "%a%"},      {"", "%"},          {"", "%%"},         {"ab", "ab%%"},      {"abc", "ab%%"},
      {"a-", "%-%"},     {"-", "%-"},        {"x", "%-%"},       {"ab", "a_"},        {"abc", "%b_%"},
      {"ABC", "%abc%"},  {"abc", "%a%c%"},   {"a%c", "%%c"},     {"a_c", "a_c"},      {"abc", "a%c"},
  };
  for (const bool ignoreCase : {false, true})
    for (const TCase& c : cases) {
      const auto value = Text<Char>(c.Value), pattern = Text<Char>(c.Pattern);
      TZDRLikePattern<Char> prepared;
      prepared.Prepare(pattern, ignoreCase);
      EXPECT_EQ(prepared.Matches(value), General(value, pattern, ignoreCase))
          << c.Value << " LIKE " << c.Pattern << " ignoreCase " << ignoreCase;
    }
}

TEST(LikePatternTest, EveryFormGivesTheGeneralMatchersAnswer) {
  CheckShapes<char>();
  CheckShapes<char16_t>();
}

// Random values and patterns over a small alphabet, so that the literal
// parts meet the values often, including characters without case and a
// letter outside ASCII; one prepared pattern object serves many patterns,
// as one node does when its pattern changes between rows.
template <typename Char>
void CheckRandomly(unsigned seed, int rounds) {
  // 0x1E9 shares its low byte with 0xE9, which the substring search groups
  // together; a NUL in a value ends the text the pattern sees.
  const Char alphabet[] = {Char('a'), Char('b'), Char('A'), Char('1'), Char(0xE9), Char('-'), Char('%'), Char('_'),
                           Char(sizeof(Char) > 1 ? 0x1E9 : 'b'), Char(0)};
  std::mt19937 random(seed);
  const auto pick = [&](size_t maxLength, bool wildcards) {
    std::basic_string<Char> s;
    const size_t n = random() % (maxLength + 1);
    for (size_t i = 0; i < n; ++i) {
      Char c = alphabet[random() % (wildcards ? 9 : 5)];
      if (!wildcards && random() % 4 == 0) c = alphabet[8];
      if (!wildcards && random() % 40 == 0) c = Char(0);
      s.push_back(c);
    }
    return s;
  };
  TZDRLikePattern<Char> prepared;
  for (int round = 0; round < rounds; ++round) {
    std::basic_string<Char> pattern = pick(6, random() % 4 == 0);
    // Most patterns take one of the prepared forms.
    switch (random() % 4) {
      case 0: pattern = Char('%') + pattern + Char('%'); break;
      case 1: pattern += Char('%'); break;
      case 2: pattern = Char('%') + pattern; break;
      default: break;
    }
    const bool ignoreCase = random() % 5 == 0;
    prepared.Prepare(pattern, ignoreCase);
    for (int v = 0; v < 8; ++v) {
      const std::basic_string<Char> value = pick(v < 4 ? 9 : 40, false);
      ASSERT_EQ(prepared.Matches(value), General(value, pattern, ignoreCase))
          << "seed " << seed << " round " << round << " value " << std::string(value.begin(), value.end())
          << " pattern " << std::string(pattern.begin(), pattern.end()) << " ignoreCase " << ignoreCase;
    }
  }
}

TEST(LikePatternTest, RandomPatternsAgreeWithTheGeneralMatcher) {
  CheckRandomly<char>(20261217, 1200);
  CheckRandomly<char16_t>(20261218, 1200);
}

TEST(LikePatternTest, TextsEndAtTheirFirstNul) {
  TZDRLikePattern<char16_t> prepared;
  prepared.Prepare(std::u16string_view(u"%ab%\0zz", 7), false);
  EXPECT_TRUE(prepared.Matches(u"xaby"));
  EXPECT_FALSE(prepared.Matches(std::u16string_view(u"x\0ab", 4)));
}

class LikeOverFieldsTest : public ExprTest {};

TEST_F(LikeOverFieldsTest, FieldsOfBothFamiliesAgainstEachForm) {
  struct TCase {
    const char* Value;
    const char* Condition;
    bool Expected;
  };
  const TCase cases[] = {
      {"marlin", "X LIKE 'marlin'", true},     {"marlins", "X LIKE 'marlin'", false},
      {"marlins", "X LIKE 'marlin%'", true},   {"a marlin", "X LIKE 'marlin%'", false},
      {"a marlin", "X LIKE '%marlin'", true},  {"marlin a", "X LIKE '%marlin'", false},
      {"a marlin b", "X LIKE '%marlin%'", true}, {"a marli", "X LIKE '%marlin%'", false},
      {"a Marlin", "X LIKE '%marlin%'", false}, {"a marlin b", "X NOT LIKE '%marlin%'", false},
      {"ab", "X LIKE 'a_'", true},             {"ab", "X LIKE 'ab%%'", false},
  };
  for (const TCase& c : cases) {
    SetText(fN, c.Value);
    SetWide(fW, W(c.Value));
    for (const char* field : {"N", "W"}) {
      std::string condition = c.Condition;
      condition.replace(0, 1, field);
      EXPECT_EQ(Condition(condition.c_str()), c.Expected) << c.Value << ": " << condition;
    }
  }
  // A wide pattern over an ANSI field, and a value outside ASCII.
  SetText(fN, "a marlin");
  EXPECT_EQ(Condition("N LIKE W"), false);
  SetWide(fW, u"%marlin");
  EXPECT_EQ(Condition("N LIKE W"), true);
  SetWide(fW, u"caf\u00e9 marlin");
  EXPECT_EQ(Condition("W LIKE '%marlin'"), true);
  EXPECT_EQ(Condition("W LIKE 'caf_ m%'"), true);
}

TEST_F(LikeOverFieldsTest, ANodeFollowsItsPatternFromRowToRow) {
  // The pattern is a field, so each row brings its own: the node must not
  // keep the first one.
  TZDRExpression e(nullptr, nullptr);
  e.Root = std::make_unique<TZDRExprNodeBoolean>(&e, ocLike);
  e.Root->Children.push_back(std::make_unique<TZDRExprNodeField>(&e, u"", u"W"));
  e.Root->Children.push_back(std::make_unique<TZDRExprNodeField>(&e, u"", u"N"));
  e.BindToCursor(&Cursor);
  struct {
    const char16_t* Value;
    const char* Pattern;
    bool Expected;
  } rows[] = {{u"marlin", "%rli%", true}, {u"marlin", "%zeph%", false}, {u"marlin", "mar%", true},
              {u"marlin", "m_rlin", true}, {u"marlin", "%lin", true}, {u"marlin", "%lin", true}};
  for (const auto& row : rows) {
    SetWide(fW, row.Value);
    SetText(fN, row.Pattern);
    EXPECT_EQ(e.GetResultAsBoolean(), row.Expected) << row.Pattern;
  }
}

}  // namespace
