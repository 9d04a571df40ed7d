// The function table of the formula language: the built-in functions and the
// extra functions a program registers at start (the finance section's SUMIF),
// and the context an extra function's handler works with.
//
// The table is process-wide: every workbook sees every function registered.
// It is filled at start and read by evaluations, all on the main thread.
#pragma once

#include <functional>
#include <vector>

#include "platform/spreadsheet/cxSSReferences.h"
#include "platform/spreadsheet/cxSSValue.h"

class TcxSSCellSource;

enum class TcxSSBuiltIn : Byte {
  None, Sum, Average, Count, Max, Min, If, And, Or, Not, Round, Abs, Int, Mod, Len, Concatenate, Today, Now,
};

// One argument of an extra function, as the evaluator hands it over: a range
// (a single reference is a range of one cell) or a value.
struct TcxSSFunctionArgument {
  bool IsRange = false;
  Integer Page = 0;  // the workbook's id of the range's page
  TcxSSRange Range;
  TcxSSValue Value;
};

// What an extra function's handler gets: its arguments through the argument
// walk, a running total text it may use, and the place for its result.
class TcxSSFunctionContext {
public:
  using TVisit = std::function<void(TcxSSFunctionContext& context, const WideString& value)>;

  TcxSSFunctionContext(const TcxSSCellSource& cells, std::vector<TcxSSFunctionArgument> arguments);

  Integer ArgumentCount() const { return static_cast<Integer>(FArguments.size()); }

  // Visits every argument value as text, the last argument first (the
  // evaluator takes them from its stack). A range yields its cells row by
  // row from the top, left to right within a row: every cell its value's
  // text, numbers in plain decimal form with the format settings' decimal
  // separator, "" for an empty cell. A text yields itself, a number its
  // plain decimal text, a Boolean "TRUE" or "FALSE", an error its text.
  void EnumerateValues(const TVisit& visit);

  // A text the handler may keep between visits (SUMIF's total); "" at start.
  WideString RunningTotal;

  // The formula's value is the last result set; empty when none is.
  void SetTextResult(const WideString& text) { FResult = TcxSSValue::MakeText(text); }
  void SetNumericResult(Double value) { FResult = TcxSSValue::MakeNumber(value); }
  const TcxSSValue& Result() const { return FResult; }

private:
  const TcxSSCellSource& FCells;
  std::vector<TcxSSFunctionArgument> FArguments;
  TcxSSValue FResult;
};

using TcxSSFunctionHandler = std::function<void(TcxSSFunctionContext& context)>;

struct TcxSSFunctionInfo {
  WideString Name;     // upper case
  Integer Number = 0;  // the number of the function in the stored workbook form
  TcxSSBuiltIn BuiltIn = TcxSSBuiltIn::None;
  Integer MinArguments = 0;
  Integer MaxArguments = 0;  // -1: any number
  TcxSSFunctionHandler Handler;  // extra functions only
};

// Adds an extra function. A name (case-insensitive) or a number that the
// table knows already is refused, silently: the answer is false and nothing
// changes. An extra function takes any number of arguments.
bool RegisterFunction(const WideString& name, Integer number, TcxSSFunctionHandler handler);

// The entry of that name (case-insensitive) or number; nullptr when none.
const TcxSSFunctionInfo* cxSSFindFunction(const WideString& name);
const TcxSSFunctionInfo* cxSSFindFunctionByNumber(Integer number);
