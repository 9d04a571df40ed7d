// Evaluation of one formula against the cells of a workbook, and what a
// formula depends on.
//
// Values follow the usual spreadsheet rules: an empty cell is 0 in
// arithmetic and "" in text operations; a text that reads as a number (the
// format settings' decimal separator) takes part in arithmetic, any other
// text gives "#VALUE!"; TRUE is 1. Errors pass through every operator and
// function that meets them, the leftmost first. Comparisons rank numbers
// below texts below Booleans and compare texts by the root collation
// without case. A result that is not a finite number gives "#NUM!".
#pragma once

#include <functional>

#include "platform/spreadsheet/cxSSFormula.h"

// The cells an evaluation reads. Pages are the workbook's page ids.
class TcxSSCellSource {
public:
  virtual ~TcxSSCellSource() = default;
  virtual bool PageExists(Integer page) const = 0;
  // The value of a cell (a formula cell's cached result); empty when the
  // cell is empty.
  virtual TcxSSValue CellValue(Integer page, Integer row, Integer col) const = 0;
  // The values of the non-empty cells of a range, row by row from the top.
  virtual void VisitRange(Integer page, const TcxSSRange& range,
                          const std::function<void(const TcxSSValue& value)>& visit) const = 0;
};

// The value of Formula, a formula of page Host. An empty result (a formula
// "=A1" over an empty cell) is the number 0.
TcxSSValue cxSSEvaluate(const TcxSSFormula& formula, Integer host, const TcxSSCellSource& cells);

// Every cell and range Formula reads, with its page id resolved.
void cxSSVisitPrecedents(const TcxSSFormula& formula, Integer host,
                         const std::function<void(Integer page, const TcxSSRange& range)>& visit);

// The formula calls TODAY or NOW, so every recalculation recomputes it.
bool cxSSIsVolatile(const TcxSSFormula& formula);

// ROUND: to Digits decimals (to tens, hundreds for negative Digits), halves
// away from zero, after taking the value to 15 significant digits so that
// 2.675 rounds to 2.68 as it reads.
Double cxSSRound(Double value, Integer digits);
