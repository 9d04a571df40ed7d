/*
 * Prepares a search term once, upper-cased for the plain operators and compiled for a regular
 * expression, then tests cell texts against it. An expression that does not compile matches
 * nothing.
 */
#include "sections/contacts/ContactQuickSearch.h"

#include "platform/regexpr/RegExpr.h"
#include "platform/rtl/Unicode.h"
#include "shell/QuickSearch.h"

TContactQuickSearch::TContactQuickSearch(const WideString& Term, Integer Operator)
    : FOperator(Operator), FFolded(WideUpperCase(Term)) {
  if (FOperator != qsRegExpr) return;
  FExpression = std::make_unique<TRegExpr>();
  FExpression->SetExpression(Term);
  FExpression->SetModifierI(true);
  FValid = FExpression->IsValid();
  if (!FValid) FError = FExpression->CompileErrorText();
}

// Defined here because the header only declares TRegExpr, and unique_ptr needs the full type to
// delete it.
TContactQuickSearch::~TContactQuickSearch() = default;

bool TContactQuickSearch::Matches(const WideString& Cell) const {
  if (FOperator == qsRegExpr) return FValid && !Cell.empty() && FExpression->Exec(Cell);
  const WideString cell = WideUpperCase(Cell);
  switch (FOperator) {
    case qsStartsWith: return cell.compare(0, FFolded.size(), FFolded) == 0 && FFolded.size() <= cell.size();
    case qsContains: return cell.find(FFolded) != WideString::npos;
    case qsEndsWith:
      // The size test comes first, as the unsigned subtraction would wrap for a cell shorter than
      // the term.
      return FFolded.size() <= cell.size() && cell.compare(cell.size() - FFolded.size(), FFolded.size(), FFolded) == 0;
    default: return false;
  }
}
