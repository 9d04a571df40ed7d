// The regular-expression pack of the quick searches (platform/regexpr),
// tested here with its first user: matches, positions, groups, the
// case-insensitive modifier, compile errors, and a run against a simple
// model of literal searches.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/regexpr/RegExpr.h"
#include "platform/rtl/Strings.h"

// Positions count from 1, so the "f" at offset 16 is position 17. This leaves 0 free to mean no
// match, and the empty match of "x*" in "abc" is still a match, at position 1 with length 0.
TEST(RegExprTest, MatchesPositionsGroupsAndTheNextMatch) {
  struct TCase {
    const char16_t* Expression;
    const char16_t* Input;
    bool Caseless;
    Integer Pos, Len;  // 0 / -1: no match
  } cases[] = {
      {u"fox", u"The quick brown fox", false, 17, 3},
      {u"FOX", u"The quick brown fox", false, 0, -1},
      {u"FOX", u"The quick brown fox", true, 17, 3},
      {u"q[a-z]+k", u"The quick brown fox", false, 5, 5},
      {u"^The", u"The end", false, 1, 3},
      {u"end$", u"The end", false, 5, 3},
      {u"\\d{3}", u"ab 12 345", false, 7, 3},
      {u"x*", u"abc", false, 1, 0},
      {u"é+", u"caféé!", true, 4, 2},
      {u"(?i)ÉCOLE", u"une école", false, 5, 5},
  };
  for (const TCase& c : cases) {
    TRegExpr expr;
    expr.SetExpression(c.Expression);
    // The modifier is set after the expression and must still take effect in the Exec that
    // follows.
    expr.SetModifierI(c.Caseless);
    const bool found = expr.Exec(c.Input);
    EXPECT_EQ(found, c.Pos > 0) << UTF8Encode(c.Expression);
    EXPECT_EQ(found ? expr.MatchPos() : 0, c.Pos) << UTF8Encode(c.Expression);
    EXPECT_EQ(found ? expr.MatchLen() : -1, c.Len) << UTF8Encode(c.Expression);
  }
  TRegExpr expr;
  // The second group is optional. In "c@ now" it takes no part in the match, and then its position
  // and its length are both -1.
  expr.SetExpression(u"(\\w+)@(\\w+)?");
  ASSERT_TRUE(expr.Exec(u"mail a@b and c@ now"));
  EXPECT_EQ(expr.SubExprMatchCount(), 2);
  EXPECT_EQ(expr.Match(), u"a@b");
  EXPECT_EQ(expr.Match(1), u"a");
  EXPECT_EQ(expr.MatchPos(2), 8);
  ASSERT_TRUE(expr.ExecNext());
  EXPECT_EQ(expr.Match(), u"c@");
  EXPECT_EQ(expr.MatchPos(2), -1);
  EXPECT_EQ(expr.MatchLen(2), -1);
  EXPECT_FALSE(expr.ExecNext());
  // Empty matches move on by one.
  expr.SetExpression(u"a*");
  // At "b" the expression matches nothing, with length 0. The next search starts one further and
  // finds "aa" at position 2; without that step it would find the same empty match again.
  ASSERT_TRUE(expr.Exec(u"baa"));
  EXPECT_EQ(expr.MatchLen(), 0);
  ASSERT_TRUE(expr.ExecNext());
  EXPECT_EQ(expr.MatchPos(), 2);
  EXPECT_EQ(expr.MatchLen(), 2);
}

TEST(RegExprTest, AnInvalidExpressionRaisesAndKeepsTheErrorText) {
  for (const char16_t* bad : {u"(abc", u"[a-", u"a{2,1}", u"*x", u"(?<=a+)b"}) {
    TRegExpr expr;
    expr.SetExpression(bad);
    // Setting a bad expression does not raise; the error can be asked for, and only Exec throws.
    EXPECT_FALSE(expr.IsValid()) << UTF8Encode(bad);
    EXPECT_FALSE(expr.CompileErrorText().empty()) << UTF8Encode(bad);
    EXPECT_THROW(expr.Exec(u"abc"), ERegExpr) << UTF8Encode(bad);
    WideString match, error;
    // TestRegExpr reports by number instead of raising: -1 for an error, 0 for no match, otherwise
    // the position.
    EXPECT_EQ(TestRegExpr(bad, u"abc", match, error), -1);
    EXPECT_EQ(error, expr.CompileErrorText());
  }
  WideString match, error;
  const WideString sample = u"\"The quick brown fox jumped\" over the lazy dog.";
  // The search ignores case. The quote that opens the sample counts too, so "brown" begins at 12.
  EXPECT_EQ(TestRegExpr(u"BROWN\\s+f", sample, match, error), 12);
  EXPECT_EQ(match, u"brown f");
  EXPECT_TRUE(error.empty());
  EXPECT_EQ(TestRegExpr(u"cat", sample, match, error), 0);
  EXPECT_EQ(TestRegExpr(u"fox", u"", match, error), 0);
  // Resetting the expression compiles it again.
  TRegExpr expr;
  expr.SetExpression(u"(");
  EXPECT_FALSE(expr.IsValid());
  expr.SetExpression(u"o");
  EXPECT_TRUE(expr.IsValid());
  EXPECT_TRUE(expr.CompileErrorText().empty());
}

// Escaped literal words against std::u16string::find over random texts of a
// small alphabet: every match position, in order.
TEST(RegExprTest, LiteralSearchesAgreeWithAPlainFindOverRandomTexts) {
  std::mt19937 random(145);
  const char16_t alphabet[] = {u'a', u'b', u'.', u'*', u'(', u'é', u' '};
  auto text = [&](std::size_t Length) {
    WideString s;
    for (std::size_t i = 0; i < Length; ++i) s += alphabet[random() % std::size(alphabet)];
    return s;
  };
  for (int round = 0; round < 400; ++round) {
    const WideString haystack = text(random() % 40);
    const WideString needle = text(1 + random() % 3);
    TRegExpr expr;
    // The quoting makes ".", "*" and "(" plain characters. The alphabet has no backslash, so a
    // needle cannot end the quoting early.
    expr.SetExpression(u"\\Q" + needle + u"\\E");
    std::vector<Integer> expected, got;
    // The search goes on behind the whole needle, as matches do not overlap: "aa" in "aaaa" is
    // found at 1 and 3.
    for (std::size_t at = haystack.find(needle); at != WideString::npos; at = haystack.find(needle, at + needle.size()))
      expected.push_back(static_cast<Integer>(at) + 1);
    for (bool found = expr.Exec(haystack); found; found = expr.ExecNext()) got.push_back(expr.MatchPos());
    ASSERT_EQ(got, expected) << UTF8Encode(haystack) << " / " << UTF8Encode(needle);
  }
}
