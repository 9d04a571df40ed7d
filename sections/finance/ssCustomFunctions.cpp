/*
 * Evaluates SUMIF over value texts. SumIfHandler resets the shared state and has the context hand
 * each value to SumIfVisitValue; the visits collect numbers, then take the criterion, then add
 * matching pairs to the context's running total. The handler stores that total as text and, when
 * it can, as a number. The state is one static object, so one evaluation must end before the next
 * begins.
 */
#include "sections/finance/ssCustomFunctions.h"

#include <cmath>

#include "platform/rtl/Format.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/spreadsheet/cxSSFunctions.h"

namespace {

TSumIfState TheSumIfState;

// A value text as a float: the format settings' decimal separator, no
// thousands separators.
bool ReadsAsFloat(const WideString& text, Double& value) {
  if (!IsAnsiText(text)) return false;
  return TryStrToFloat(WideToAnsi(text), value);
}

Double EntryNumber(const WideString& text) {
  const WideString trimmed = Trim(text);
  return StrToFloat(WideToAnsi(trimmed));
}

// Registered when the program starts.
const bool Registered = (RegisterSheetFunctions(), true);

}  // namespace

void RegisterSheetFunctions() {
  RegisterFunction(u"SUMIF", SumIfFunctionNumber, SumIfHandler);
}

const TSumIfState& SumIfState() { return TheSumIfState; }

void SumIfHandler(TcxSSFunctionContext& context) {
  TheSumIfState.Values.clear();
  TheSumIfState.CriterionFound = false;
  TheSumIfState.PairIndex = 0;
  TheSumIfState.Criterion.clear();
  context.RunningTotal.clear();
  context.EnumerateValues(SumIfVisitValue);
  context.SetTextResult(context.RunningTotal);
  try {
    context.SetNumericResult(SumIfValue(context.RunningTotal));
  } catch (...) {
    // The text result stands.
  }
}

void SumIfVisitValue(TcxSSFunctionContext& context, const WideString& value) {
  if (!TheSumIfState.CriterionFound) {
    Double d = 0;
    if (Trim(value).empty()) {
      // A blank takes a place as 0, so the entries after it keep their positions.
      TheSumIfState.Values.push_back(u"0");
    } else if (ReadsAsFloat(value, d)) {
      TheSumIfState.Values.push_back(value);
    } else {
      TheSumIfState.Criterion = value;
      TheSumIfState.CriterionFound = true;
      TheSumIfState.PairIndex = 0;
    }
    return;
  }
  try {
    const auto index = static_cast<std::size_t>(TheSumIfState.PairIndex);
    // A tested value beyond the end of the value list has no partner and adds nothing.
    if (SumIfMatches(value, TheSumIfState.Criterion) && index < TheSumIfState.Values.size() && !Trim(TheSumIfState.Values[index]).empty()) {
      const Double entry = EntryNumber(TheSumIfState.Values[index]);
      const Double total = Trim(context.RunningTotal).empty() ? entry : entry + EntryNumber(context.RunningTotal);
      // The total is kept as text with two decimals and no thousands separators, the form
      // EntryNumber reads back at the next match.
      context.RunningTotal = AnsiToWide(FloatToStrF(total, ffFixed, 15, 2));
    }
    // Counts values that did not match too; otherwise later values would pair with the wrong
    // entries.
    ++TheSumIfState.PairIndex;
  } catch (const std::exception&) {
    // The value pairs with nothing; the next one takes the same entry.
  }
}

bool SumIfMatches(const WideString& value, const WideString& criterion) {
  if (!criterion.empty() && criterion[0] == u'>') {
    // The second character is looked at first, or ">=5" would be read as ">" with "=5".
    if (criterion.size() >= 2 && criterion[1] == u'=') return WideCompareText(value, criterion.substr(2)) >= 0;
    return WideCompareText(value, criterion.substr(1)) > 0;
  }
  if (!criterion.empty() && criterion[0] == u'<') {
    if (criterion.size() >= 2 && criterion[1] == u'=') return WideCompareText(value, criterion.substr(2)) <= 0;
    return WideCompareText(value, criterion.substr(1)) < 0;
  }
  // The first character is dropped as the operator: "=Rent" compares with "Rent".
  return WideCompareText(value, criterion.empty() ? criterion : criterion.substr(1)) == 0;
}

Double SumIfValue(const WideString& text) {
  WideString digits;
  for (WideChar c : text)
    if (c != static_cast<WideChar>(static_cast<unsigned char>(FormatSettings.ThousandSeparator))) digits += c;
  Double value = 0;
  if (!ReadsAsFloat(digits, value)) return 0;
  return value;
}
