// The prepared LIKE pattern against the general matcher it stands in for,
// and LIKE over field values of both text families, a pattern changing
// between rows, and the same node tested row after row.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/foundations/ZDRException.h"
#include "engine/sql/ExprNodeCondition.h"
#include "tests/engine/sql/ExprTestSupport.h"
#include "tests/support/EnvNumber.h"

namespace {

template <typename Char>
bool General(const std::basic_string<Char>& value, const std::basic_string<Char>& pattern, bool ignoreCase) {
  if constexpr (sizeof(Char) == 1)
    return AnsiLikeMatch(value.c_str(), pattern.c_str(), ignoreCase);
  else
    return WideLikeMatch(value.c_str(), pattern.c_str(), ignoreCase);
}

// The answer for the value's characters lying one byte past an aligned
// place, as a wide memo's may on its page (the sanitizer's alignment check
// catches a character read as an object there).
template <typename Char>
bool MatchesAtOddPlace(const TZDRLikePattern<Char>& Prepared, const std::basic_string<Char>& Value) {
  std::vector<unsigned char> bytes(Value.size() * sizeof(Char) + 1);
  if (!Value.empty()) std::memcpy(bytes.data() + 1, Value.data(), Value.size() * sizeof(Char));
  return Prepared.Matches(std::basic_string_view<Char>(reinterpret_cast<const Char*>(bytes.data() + 1), Value.size()));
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
      EXPECT_EQ(MatchesAtOddPlace(prepared, value), General(value, pattern, ignoreCase))
          << c.Value << " LIKE " << c.Pattern << " ignoreCase " << ignoreCase << " at an odd place";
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
      const bool expected = General(value, pattern, ignoreCase);
      ASSERT_EQ(prepared.Matches(value), expected)
          << "seed " << seed << " round " << round << " value " << std::string(value.begin(), value.end())
          << " pattern " << std::string(pattern.begin(), pattern.end()) << " ignoreCase " << ignoreCase;
      ASSERT_EQ(MatchesAtOddPlace(prepared, value), expected) << "seed " << seed << " round " << round << " at an odd place";
    }
  }
}

TEST(LikePatternTest, RandomPatternsAgreeWithTheGeneralMatcher) {
  CheckRandomly<char>(20261217, 1200);
  CheckRandomly<char16_t>(20261218, 1200);
}

// The plain shapes as a reader states them: the text up to its first NUL
// equals, begins with, ends with or holds the literal.
template <typename Char>
std::string Units(const std::basic_string<Char>& s) {
  std::string out;
  char unit[8];
  for (const Char c : s) {
    std::snprintf(unit, sizeof unit, "%X ", static_cast<unsigned>(static_cast<std::make_unsigned_t<Char>>(c)));
    out += unit;
  }
  return out;
}

template <typename Char>
bool PlainShapeModel(const std::basic_string<Char>& value, const std::basic_string<Char>& literal, bool leading,
                     bool trailing) {
  const std::basic_string<Char> text = value.substr(0, value.find(Char(0)));
  if (leading && trailing) return text.find(literal) != std::basic_string<Char>::npos;
  if (leading) return text.size() >= literal.size() && text.compare(text.size() - literal.size(), literal.size(), literal) == 0;
  if (trailing) return text.compare(0, literal.size(), literal) == 0;
  return text == literal;
}

// Long texts, as memo bodies are, searched for words planted at their
// start, their end, on both sides of every block edge of the search, cut
// short at the end, and as near misses (first and last characters right, a
// middle one wrong); wide texts hold surrogate pairs, lone halves and
// characters sharing a low byte with the literal's. Each pattern is checked
// against the general matcher, and the plain shapes also against the model.
template <typename Char>
void CheckLongTexts(unsigned seed, int rounds) {
  std::mt19937 random(seed);
  const bool wide = sizeof(Char) > 1;
  const std::vector<Char> alphabet =
      wide ? std::vector<Char>{Char('a'), Char('e'), Char('z'), Char('p'), Char(' '), Char(0xD83D), Char(0xDE00),
                               Char(0xDBFF), Char(0xDC00), Char(0x0165), Char(0x7A65), Char(0xE9), Char('1')}
           : std::vector<Char>{Char('a'), Char('e'), Char('z'), Char('p'), Char(' '), Char(0xE9), Char('1'),
                               Char(0xFA)};
  const auto word = [&](size_t n) {
    std::basic_string<Char> w;
    for (size_t i = 0; i < n; ++i) w.push_back(alphabet[random() % alphabet.size()]);
    return w;
  };
  TZDRLikePattern<Char> prepared;
  for (int round = 0; round < rounds; ++round) {
    // Literals of one character up to longer than most blocks; the last one
    // a letter or digit, so that the plain shapes are what get prepared.
    std::basic_string<Char> literal = word(1 + random() % 20);
    literal.back() = Char(random() % 2 ? 'r' : '9');
    const bool leading = random() % 5 != 0, trailing = random() % 5 != 0;
    std::basic_string<Char> pattern = literal;
    if (random() % 8 == 0) pattern.insert(pattern.begin() + static_cast<long>(random() % pattern.size()), Char('_'));
    if (random() % 10 == 0) pattern.insert(pattern.begin() + static_cast<long>(random() % pattern.size()), Char('%'));
    const bool plain = pattern == literal;
    if (leading) pattern.insert(pattern.begin(), Char('%'));
    if (trailing) pattern.push_back(Char('%'));
    const bool ignoreCase = random() % 8 == 0;
    prepared.Prepare(pattern, ignoreCase);
    for (int v = 0; v < 12; ++v) {
      std::basic_string<Char> value = word(random() % 200);
      const size_t m = literal.size();
      switch (random() % 8) {
        case 0: value.insert(0, literal); break;
        case 1: value += literal; break;
        case 2: value += literal.substr(0, m - 1); break;
        case 3: {
          // Around a block edge: 16 bytes, counted from the start.
          const size_t edge = (16 / sizeof(Char)) * (1 + random() % 8);
          const size_t at = edge - std::min(edge, static_cast<size_t>(random() % (m + 2)));
          if (value.size() < at) value.resize(at, Char('a'));
          value.insert(at, literal);
          break;
        }
        case 4:
          if (m >= 3) {
            std::basic_string<Char> near = literal;
            near[1 + random() % (m - 2)] = Char('#');
            value.insert(random() % (value.size() + 1), near);
          }
          break;
        case 5: value = literal.substr(0, random() % m); break;  // shorter than the pattern
        case 6:
          value.insert(random() % (value.size() + 1), literal);
          if (random() % 3 == 0) value.insert(random() % (value.size() + 1), 1, Char(0));
          break;
        default: break;
      }
      const bool expected = General(value, pattern, ignoreCase);
      ASSERT_EQ(prepared.Matches(value), expected)
          << "seed " << seed << " round " << round << " value " << v << ": " << Units(value) << "LIKE "
          << Units(pattern) << "ignoreCase " << ignoreCase;
      ASSERT_EQ(MatchesAtOddPlace(prepared, value), expected)
          << "seed " << seed << " round " << round << " value " << v << " at an odd place";
      if (plain && !ignoreCase) {
        ASSERT_EQ(PlainShapeModel(value, literal, leading, trailing), expected)
            << "seed " << seed << " round " << round << " value " << v;
      }
    }
  }
  // The empty pattern matches only the empty text, "%" every text.
  prepared.Prepare(std::basic_string<Char>(), false);
  EXPECT_TRUE(prepared.Matches(std::basic_string<Char>()));
  EXPECT_FALSE(prepared.Matches(word(30) + Char('a')));
  prepared.Prepare(std::basic_string<Char>(1, Char('%')), false);
  EXPECT_TRUE(prepared.Matches(word(30)));
}

TEST(LikePatternTest, LongTextsAgreeWithTheModel) {
  const unsigned seed = EnvNumber("VX_LIKE_SEED", 20261218);
  const int rounds = static_cast<int>(EnvNumber("VX_LIKE_ROUNDS", 400));
  CheckLongTexts<char>(seed, rounds);
  CheckLongTexts<char16_t>(seed + 1, rounds);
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
