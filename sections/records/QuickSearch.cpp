#include "sections/records/QuickSearch.h"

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

bool QuickSearchCellMatches(const WideString& Cell, const WideString& Term, Integer Operator,
                            Integer (*RegExpr)(const WideString&, const WideString&, void*), void* Context) {
  // The search compares the ANSI forms, as the lists' sort does.
  const AnsiString cell = AnsiUpperCase(WideToAnsi(Cell));
  const AnsiString term = AnsiUpperCase(WideToAnsi(Term));
  switch (Operator) {
    case qsStartsWith: return cell.compare(0, term.size(), term) == 0 && term.size() <= cell.size();
    case qsContains: return cell.find(term) != AnsiString::npos;
    case qsEndsWith: return term.size() <= cell.size() && cell.compare(cell.size() - term.size(), term.size(), term) == 0;
    // The expression keeps its letters: capitals would turn \d into \D.
    case qsRegExpr:
      return RegExpr != nullptr && RegExpr(AnsiToWide(WideToAnsi(Term)), AnsiToWide(WideToAnsi(Cell)), Context) > 0;
    default: return false;
  }
}

void AddQuickSearchHistory(std::vector<WideString>& History, const WideString& Text) {
  const WideString folded = WideUpperCase(Text);
  History.erase(std::remove_if(History.begin(), History.end(),
                               [&](const WideString& Entry) { return WideUpperCase(Entry) == folded; }),
                History.end());
  History.insert(History.begin(), Text);
  if (History.size() > QuickSearchHistoryLimit) History.resize(QuickSearchHistoryLimit);
}
