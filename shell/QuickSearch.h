// The quick-search bars' rules without a window: how a cell text matches the
// search text, the history of searched texts, and the bar's fixed texts.
#pragma once

#include <vector>

#include "platform/rtl/Strings.h"

// The operator menu's tags.
enum TQuickSearchOperator : Integer { qsStartsWith = 0, qsContains = 1, qsEndsWith = 2, qsRegExpr = 3 };
// The field menu's tags beside the column indexes.
inline constexpr Integer QuickSearchAnyColumn = -1;
inline constexpr Integer QuickSearchComments = -2;
inline constexpr std::size_t QuickSearchHistoryLimit = 20;

using TRegExprMatch = Integer (*)(const WideString& Expression, const WideString& Text, void* Context);

// One search text and operator, prepared once for the cells of a search.
// Both texts are compared in their ANSI capital forms; a regular expression
// goes through RegExpr (which gives the position, 0 none, -1 a syntax error).
class TQuickSearchMatcher {
public:
  TQuickSearchMatcher(const WideString& Term, Integer Operator, TRegExprMatch RegExpr, void* Context);
  bool Matches(const WideString& Cell) const;

private:
  Integer FOperator;
  AnsiString FFolded;
  WideString FExpression;
  TRegExprMatch FRegExpr;
  void* FContext;
};

bool QuickSearchCellMatches(const WideString& Cell, const WideString& Term, Integer Operator, TRegExprMatch RegExpr,
                            void* Context);
// The text becomes the newest entry; an entry equal to it without regard to
// case leaves its place (the new letter case stays); entries beyond 20 drop.
void AddQuickSearchHistory(std::vector<WideString>& History, const WideString& Text);

// The text an expression is tried against before a search.
extern const char16_t* const RegExprProbeText;
WideString RegExprErrorMessage(const WideString& EngineError);
extern const char16_t* const NoItemsToSearchText;
extern const char16_t* const NoMatchText;
