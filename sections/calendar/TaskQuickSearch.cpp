/*
 * Searches the task rows for a term and keeps the search choices and the history in settings. Find
 * deals with an empty term or list, records the term and picks the start row; Walk tests row after
 * row and returns a row number or -1. Find turns that into an outcome with the message to show,
 * and leaves showing it to the caller. Rows are read only through TTaskSearchRows, so no control
 * is used here.
 */
#include "sections/calendar/TaskQuickSearch.h"

#include "controls/plixRegistry.h"
#include "platform/regexpr/RegExpr.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Unicode.h"
#include "shell/QuickSearch.h"

const char16_t* const TaskRegExprErrorText = u"There is an error in the regular expression search syntax.";

namespace {

// The matcher's expression hook: the compiled expression rides in Context.
Integer tqsRegExprMatch(const WideString& Expression, const WideString& Text, void* Context) {
  (void)Expression;
  TRegExpr& expression = *static_cast<TRegExpr*>(Context);
  return expression.Exec(Text) ? expression.MatchPos() : 0;
}

// Every shown text ends with one blank; "Ends With" compares with the text
// the user sees, so that blank must not be part of the comparison.
WideString tqsWithoutTrailingBlank(const WideString& Text) {
  // Only one blank goes: "Call " becomes "Call", while a text that itself ends in a blank keeps
  // that one.
  if (!Text.empty() && Text.back() == u' ') return Text.substr(0, Text.size() - 1);
  return Text;
}

}  // namespace

TTaskSearchResult TTaskQuickSearch::Find(TTaskSearchRows& Rows, bool Next, Integer Focused) {
  TTaskSearchResult result;
  if (Term.empty()) return result;
  if (Rows.TopLevelCount() <= 0) {
    result.Outcome = TTaskSearchOutcome::tsNoItems;
    result.Message = NoItemsToSearchText;
    return result;
  }
  // Recorded before the walk, so a term that matches nothing or does not compile still enters the
  // history.
  AddQuickSearchHistory(History, Term);
  // With 10 rows and row 9 focused, Find Next starts at 10, tests nothing and restarts from row 0.
  // The restart passes Next as false, so it happens once at most.
  const Integer start = Next && Focused >= 0 ? Focused + 1 : 0;
  bool bad = false;
  const Integer row = Walk(Rows, start, bad);
  if (bad) {
    result.Outcome = TTaskSearchOutcome::tsBadExpression;
    result.Message = TaskRegExprErrorText;
    return result;
  }
  if (row >= 0) {
    result.Outcome = TTaskSearchOutcome::tsFound;
    result.Row = row;
    return result;
  }
  // Find Next past the last match starts again from the top.
  if (Next) return Find(Rows, false, -1);
  result.Outcome = TTaskSearchOutcome::tsNoMatch;
  result.Message = NoMatchText;
  return result;
}

Integer TTaskQuickSearch::Walk(TTaskSearchRows& Rows, Integer Start, bool& BadExpression) {
  const Integer count = Rows.RowCount();
  if (Field == QuickSearchComments) {
    // Both sides are upper-cased, so case does not count, and Operator plays no part here.
    const WideString folded = WideUpperCase(Term);
    for (Integer row = Start; row < count; ++row)
      if (Rows.TaskId(row) > 0 && WideUpperCase(Rows.CommentsText(row)).find(folded) != WideString::npos) return row;
    return -1;
  }
  // Declared outside the branch because the matcher below is given its address.
  TRegExpr expression;
  if (Operator == qsRegExpr) {
    expression.SetExpression(Term);
    expression.SetModifierI(true);
    if (!expression.IsValid()) {
      // The flag tells a broken expression from a plain miss, as both return -1.
      BadExpression = true;
      return -1;
    }
  }
  const TQuickSearchMatcher matcher(Term, Operator, tqsRegExprMatch, &expression);
  const Integer columns = Rows.ColumnCount();
  // Field 5 tests columns 5 to 5; any column in a list of 8 tests 0 to 7. A saved column beyond
  // the list's last one ends as no match.
  const Integer first = Field == QuickSearchAnyColumn ? 0 : Field;
  const Integer last = Field == QuickSearchAnyColumn ? columns - 1 : Field;
  if (first < 0 || last >= columns) return -1;
  for (Integer row = Start; row < count; ++row)
    for (Integer column = first; column <= last; ++column) {
      const WideString shown = Rows.ShownText(row, column);
      if (matcher.Matches(Operator == qsEndsWith ? tqsWithoutTrailingBlank(shown) : shown)) return row;
    }
  return -1;
}

void TTaskQuickSearch::Load(TplixRegistry& Settings) {
  if (Settings.ValueExists("GridFieldsSearchTerm.text"))
    Term = UTF8Decode(Settings.ReadString("GridFieldsSearchTerm.text"));
  if (Settings.ValueExists("GridSearchOperator")) Operator = Settings.ReadInteger("GridSearchOperator");
  if (Operator < qsStartsWith || Operator > qsRegExpr) Operator = qsContains;
  if (Settings.ValueExists("GridSearchField")) Field = Settings.ReadInteger("GridSearchField");
  // Only the lower bound is checked, since the column count is not known until Walk.
  if (Field < QuickSearchComments) Field = 5;
  // From the highest number down, each entry on top: the saved order returns.
  History.clear();
  const Integer count = Settings.ValueExists("MRUQuickSearchs.Count") ? Settings.ReadInteger("MRUQuickSearchs.Count") : 0;
  for (Integer n = count - 1; n >= 0; --n) {
    const AnsiString key = "MRUQuickSearch" + IntToStr(n);
    if (!Settings.ValueExists(key)) continue;
    const WideString entry = UTF8Decode(Settings.ReadString(key));
    if (!Trim(entry).empty()) History.insert(History.begin(), entry);
  }
  if (History.size() > QuickSearchHistoryLimit) History.resize(QuickSearchHistoryLimit);
}

void TTaskQuickSearch::Save(TplixRegistry& Settings) const {
  Settings.WriteString("GridFieldsSearchTerm.text", UTF8Encode(Term));
  Settings.WriteInteger("GridSearchOperator", Operator);
  Settings.WriteInteger("GridSearchField", Field);
  Integer n = 0;
  // n advances only for written entries, so the numbers have no gaps.
  for (const WideString& entry : History)
    if (!entry.empty()) Settings.WriteString("MRUQuickSearch" + IntToStr(n++), UTF8Encode(entry));
  Settings.WriteInteger("MRUQuickSearchs.Count", n);
}
