// The contacts quick search's matching rules without a window: a search
// text and operator prepared once, then tried on the cell texts of the rows.
// Texts are compared as Unicode with letter case folded; a regular
// expression is compiled once with the case-insensitive modifier on.
#pragma once

#include <memory>

#include "platform/rtl/Strings.h"

class TRegExpr;

class TContactQuickSearch {
public:
  // Operator: the operator menu's tags (qsStartsWith .. qsRegExpr).
  TContactQuickSearch(const WideString& Term, Integer Operator);
  ~TContactQuickSearch();
  TContactQuickSearch(const TContactQuickSearch&) = delete;
  TContactQuickSearch& operator=(const TContactQuickSearch&) = delete;

  // False for a regular expression that does not compile; ErrorText says
  // why.
  bool Valid() const noexcept { return FValid; }
  const WideString& ErrorText() const noexcept { return FError; }
  bool Matches(const WideString& Cell) const;

private:
  Integer FOperator;
  WideString FFolded;
  std::unique_ptr<TRegExpr> FExpression;
  bool FValid = true;
  WideString FError;
};
