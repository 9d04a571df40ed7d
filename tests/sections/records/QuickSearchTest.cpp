// The quick-search bar's matching rules and its history, without a window;
// the history also against a simple model over random searches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>

#include "platform/rtl/Unicode.h"
#include "shell/QuickSearch.h"

namespace {

// A stand-in for the window's regular expressions: a plain substring, with
// "(" a syntax error.
Integer SubstringExpr(const WideString& Expression, const WideString& Text, void*) {
  // The callback's result has three meanings: -1 for a bad expression, 0 for no match, otherwise
  // the position counted from 1, so a match at the very start is not mistaken for a miss.
  if (Expression.find(u'(') != WideString::npos) return -1;
  const std::size_t at = Text.find(Expression);
  return at == WideString::npos ? 0 : static_cast<Integer>(at) + 1;
}

TEST(QuickSearchRules, CellsMatchByOperatorOnTheirAnsiCapitalForms) {
  struct TCase {
    const char16_t* Cell;
    const char16_t* Term;
    Integer Operator;
    bool Match;
  };
  // In "abcXabc" the term also stands at the start, so an end match cannot rely on the first place
  // where it is found. A bad expression counts as no match, and so does the unknown operator 7,
  // even though cell and term are equal.
  const TCase cases[] = {
      {u"ALPHA site", u"alpha", qsStartsWith, true},
      {u"alpha", u"alphabet", qsStartsWith, false},
      {u"beta alpha", u"alpha", qsStartsWith, false},
      {u"abcXabc", u"ABC", qsEndsWith, true},
      {u"abcXabcY", u"abc", qsEndsWith, false},
      {u"ab", u"abc", qsEndsWith, false},
      {u"Not Checked (0)", u"checked (0", qsContains, true},
      {u"Not Checked (0)", u"found", qsContains, false},
      {u"\u00e9t\u00e9", u"\u00c9T\u00c9", qsContains, true},
      {u"Weather", u"eat", qsRegExpr, true},
      {u"Weather", u"rain", qsRegExpr, false},
      {u"Weather", u"(", qsRegExpr, false},
      {u"", u"x", qsContains, false},
      {u"x", u"x", 7, false},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(QuickSearchCellMatches(c.Cell, c.Term, c.Operator, SubstringExpr, nullptr), c.Match)
        << UTF8Encode(c.Cell) << " / " << UTF8Encode(c.Term) << " / " << c.Operator;
}

TEST(QuickSearchRules, AnExpressionKeepsItsLettersWhileTheCellIsNotFolded) {
  // Upper-casing "\d" would make it "\D"; the expression goes as typed.
  WideString seen;
  // The lambda captures nothing and reaches its output string through the context pointer, which
  // also shows that the pointer is handed on unchanged. It returns 1, which counts as a match at
  // the first character.
  auto record = [](const WideString& Expression, const WideString& Text, void* Out) -> Integer {
    *static_cast<WideString*>(Out) = Expression + u"|" + Text;
    return 1;
  };
  EXPECT_TRUE(QuickSearchCellMatches(u"Room 12", u"\\d+", qsRegExpr, record, &seen));
  EXPECT_EQ(seen, u"\\d+|Room 12");
}

TEST(QuickSearchRules, TheErrorMessageWrapsTheEnginesText) {
  EXPECT_EQ(RegExprErrorMessage(u"missing closing parenthesis"),
            u"There is an error in the regular expression search syntax:\r\nmissing closing parenthesis\r\n\r\nRead the "
            u"help documentation for information on regular expressions.");
}

TEST(QuickSearchHistory, NewestFirstCaseInsensitiveOnceAndTwentyAtMost) {
  std::vector<WideString> history;
  // Adding term0 to term24 pushes the five oldest, term0 to term4, off the end, which leaves
  // term24 at the front and term5 at the back.
  for (int i = 0; i < 25; ++i) AddQuickSearchHistory(history, u"term" + UTF8Decode(std::to_string(i)));
  ASSERT_EQ(history.size(), 20u);
  EXPECT_EQ(history.front(), u"term24");
  EXPECT_EQ(history.back(), u"term5");
  // The list is full and already holds "term10", so this replaces that entry instead of pushing
  // another one out.
  AddQuickSearchHistory(history, u"TERM10");
  EXPECT_EQ(history.size(), 20u);
  EXPECT_EQ(history.front(), u"TERM10") << "moved to the top in the last letter case";
  EXPECT_EQ(std::count_if(history.begin(), history.end(),
                          [](const WideString& E) { return WideUpperCase(E) == u"TERM10"; }),
            1);
}

// The history against a plain model: a list of folded keys with the last
// spelling of each.
void RunHistoryModel(unsigned Seed, int Steps) {
  std::mt19937 random(Seed);
  // Several words differ only in letter case, so repeats under another spelling come up often.
  const std::vector<WideString> words = {u"alpha", u"Alpha", u"ALPHA", u"beta", u"gamma", u"Gamma", u"delta",
                                         u"\u00e9t\u00e9", u"\u00c9T\u00c9", u"x", u"y", u"z"};
  std::vector<WideString> history, model;
  for (int step = 0; step < Steps; ++step) {
    WideString word = words[random() % words.size()];
    // About a third of the words get a number from 0 to 29, which gives far more than twenty
    // different keys and so exercises the limit too.
    if (random() % 3 == 0) word += UTF8Decode(std::to_string(random() % 30));
    AddQuickSearchHistory(history, word);
    // The new word goes first, then the former entries in their old order, leaving out any that
    // fold to the same key. The size test counts the new word, so with twenty other entries the
    // oldest one is dropped.
    std::vector<WideString> next = {word};
    for (const WideString& entry : model)
      if (WideUpperCase(entry) != WideUpperCase(word) && next.size() < 20) next.push_back(entry);
    model = next;
    // A fatal assertion leaves only the function it stands in, which must return void. The lists
    // are compared after each step, so the reported step is the first one to differ.
    ASSERT_EQ(history, model) << "step " << step << " seed " << Seed;
  }
}

TEST(QuickSearchHistory, RandomSearchesAgreeWithAPlainModel) {
  const char* steps = std::getenv("VX_QUICK_SEARCH_STEPS");
  const char* seed = std::getenv("VX_QUICK_SEARCH_SEED");
  RunHistoryModel(seed != nullptr ? static_cast<unsigned>(std::strtoul(seed, nullptr, 10)) : 125u,
                  steps != nullptr ? std::atoi(steps) : 2000);
}

}  // namespace
