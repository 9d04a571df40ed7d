/*
 * Decides whether a cell matches a search text and maintains the list of past searches. A
 * TQuickSearchMatcher converts the term once, into a capital form for the plain operators and an
 * unfolded form for expressions, so that Matches only has to convert the cell.
 * QuickSearchCellMatches builds a matcher for a single cell, which repeats that preparation on
 * each call.
 */
#include "shell/QuickSearch.h"

#include <algorithm>

#include "platform/rtl/Unicode.h"

const char16_t* const RegExprProbeText = u"\"The quick brown fox jumped\" over the lazy dog.";
const char16_t* const NoItemsToSearchText =
    u"There are no items to search in. Select a folder from the Navigator with at least a few records, or select the "
    u"top root folder to list all records.";
const char16_t* const NoMatchText = u"No matching result was found.";

WideString RegExprErrorMessage(const WideString& EngineError) {
  return u"There is an error in the regular expression search syntax:\r\n" + EngineError +
         u"\r\n\r\nRead the help documentation for information on regular expressions.";
}

TQuickSearchMatcher::TQuickSearchMatcher(const WideString& Term, Integer Operator, TRegExprMatch RegExpr,
                                         void* Context)
    : FOperator(Operator),
      FFolded(AnsiUpperCase(WideToAnsi(Term))),
      // The expression keeps its letters: capitals would turn \d into \D.
      FExpression(AnsiToWide(WideToAnsi(Term))),
      FRegExpr(RegExpr),
      FContext(Context) {}

bool TQuickSearchMatcher::Matches(const WideString& Cell) const {
  // Without a callback nothing matches, and a syntax error (-1) counts as no match, just like 0.
  if (FOperator == qsRegExpr) return FRegExpr != nullptr && FRegExpr(FExpression, AnsiToWide(WideToAnsi(Cell)), FContext) > 0;
  // The search compares the ANSI forms, as the lists' sort does.
  const AnsiString cell = AnsiUpperCase(WideToAnsi(Cell));
  // The size tests come first because the subtraction for qsEndsWith is unsigned and would wrap
  // for a cell shorter than the term. An empty term matches every cell under these three
  // operators.
  switch (FOperator) {
    case qsStartsWith: return FFolded.size() <= cell.size() && cell.compare(0, FFolded.size(), FFolded) == 0;
    case qsContains: return cell.find(FFolded) != AnsiString::npos;
    case qsEndsWith:
      return FFolded.size() <= cell.size() && cell.compare(cell.size() - FFolded.size(), FFolded.size(), FFolded) == 0;
    default: return false;
  }
}

bool QuickSearchCellMatches(const WideString& Cell, const WideString& Term, Integer Operator, TRegExprMatch RegExpr,
                            void* Context) {
  return TQuickSearchMatcher(Term, Operator, RegExpr, Context).Matches(Cell);
}

void AddQuickSearchHistory(std::vector<WideString>& History, const WideString& Text) {
  const WideString folded = WideUpperCase(Text);
  // Erasing before inserting means a repeated text costs no other entry: 20 entries become 19,
  // then 20 again. A new text makes 21, and the resize drops the oldest.
  History.erase(std::remove_if(History.begin(), History.end(),
                               [&](const WideString& Entry) { return WideUpperCase(Entry) == folded; }),
                History.end());
  History.insert(History.begin(), Text);
  if (History.size() > QuickSearchHistoryLimit) History.resize(QuickSearchHistoryLimit);
}
