// The extra sheet function SUMIF, registered once for the whole program so
// that every workbook (the finance window's and the print preview's hidden
// sheet) can use it.
//
// SUMIF works on the texts of its arguments, as its walk hands them over,
// last argument first: values that read as numbers (or are blank) fill the
// value list until the first other text, which becomes the criterion; every
// value after it is tested against the criterion and, when it matches,
// adds the value list's entry of the same position to the total. With the
// usual order SUMIF(tested range, criterion, summed range) this pairs the
// k-th tested value with the k-th summed value. Comparisons are of texts,
// without case, by the root collation.
#pragma once

#include <vector>

#include "platform/rtl/Types.h"

class TcxSSFunctionContext;

// "SUMIF", its number in the stored workbook form.
constexpr Integer SumIfFunctionNumber = 345;

// Adds "SUMIF" to the function table; again does nothing (the table refuses
// a known name).
void RegisterSheetFunctions();

void SumIfHandler(TcxSSFunctionContext& context);
void SumIfVisitValue(TcxSSFunctionContext& context, const WideString& value);
bool SumIfMatches(const WideString& value, const WideString& criterion);
// The number a value text stands for: the format settings' thousands
// separator dropped, then read with their decimal separator; 0 when it does
// not read (an empty text included).
Double SumIfValue(const WideString& text);

// SUMIF's working state during one evaluation (the main thread evaluates
// one formula at a time).
struct TSumIfState {
  std::vector<WideString> Values;
  bool CriterionFound = false;
  Integer PairIndex = 0;
  WideString Criterion;
};
const TSumIfState& SumIfState();
