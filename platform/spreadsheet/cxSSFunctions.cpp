/*
 * Holds the functions that formulas can call in one list, finds them by name or number, and walks
 * a handler's arguments. The list fills itself with the built-ins on the first lookup or
 * registration, so a clash with a built-in is noticed whatever ran before. Lookups scan from the
 * front and compare upper-case names. The argument walk does not use the list: it reads cells
 * through the source given to the context.
 */
#include "platform/spreadsheet/cxSSFunctions.h"

#include <memory>
#include <utility>

#include "platform/rtl/Unicode.h"
#include "platform/spreadsheet/cxSSCalculator.h"

namespace {

// Built-ins get no handler and are told apart by BuiltIn; registered functions leave BuiltIn at
// None and carry a handler instead.
std::vector<TcxSSFunctionInfo> MakeBuiltIns() {
  // The numbers are those of the stored workbook form.
  struct TEntry {
    const char16_t* Name;
    Integer Number;
    TcxSSBuiltIn BuiltIn;
    Integer Min, Max;
  };
  static const TEntry kEntries[] = {
      {u"COUNT", 0, TcxSSBuiltIn::Count, 1, 30},
      {u"IF", 1, TcxSSBuiltIn::If, 2, 3},
      {u"SUM", 4, TcxSSBuiltIn::Sum, 1, 30},
      {u"AVERAGE", 5, TcxSSBuiltIn::Average, 1, 30},
      {u"MIN", 6, TcxSSBuiltIn::Min, 1, 30},
      {u"MAX", 7, TcxSSBuiltIn::Max, 1, 30},
      {u"ABS", 24, TcxSSBuiltIn::Abs, 1, 1},
      {u"INT", 25, TcxSSBuiltIn::Int, 1, 1},
      {u"ROUND", 27, TcxSSBuiltIn::Round, 2, 2},
      {u"LEN", 32, TcxSSBuiltIn::Len, 1, 1},
      {u"AND", 36, TcxSSBuiltIn::And, 1, 30},
      {u"OR", 37, TcxSSBuiltIn::Or, 1, 30},
      {u"NOT", 38, TcxSSBuiltIn::Not, 1, 1},
      {u"MOD", 39, TcxSSBuiltIn::Mod, 2, 2},
      {u"NOW", 74, TcxSSBuiltIn::Now, 0, 0},
      {u"TODAY", 221, TcxSSBuiltIn::Today, 0, 0},
      {u"CONCATENATE", 336, TcxSSBuiltIn::Concatenate, 1, 30},
  };
  std::vector<TcxSSFunctionInfo> table;
  for (const TEntry& e : kEntries) {
    TcxSSFunctionInfo info;
    info.Name = e.Name;
    info.Number = e.Number;
    info.BuiltIn = e.BuiltIn;
    info.MinArguments = e.Min;
    info.MaxArguments = e.Max;
    table.push_back(std::move(info));
  }
  return table;
}

// Entries never move once added (callers keep pointers), hence the list of
// separately allocated entries.
std::vector<std::unique_ptr<TcxSSFunctionInfo>>& Table() {
  // A local static is built on the first call, so a registration made during static initialisation
  // still finds the built-ins in place.
  static std::vector<std::unique_ptr<TcxSSFunctionInfo>> table = [] {
    std::vector<std::unique_ptr<TcxSSFunctionInfo>> t;
    for (TcxSSFunctionInfo& info : MakeBuiltIns()) t.push_back(std::make_unique<TcxSSFunctionInfo>(std::move(info)));
    return t;
  }();
  return table;
}

}  // namespace

bool RegisterFunction(const WideString& name, Integer number, TcxSSFunctionHandler handler) {
  // Both lookups run before anything is added: "sum" is refused for its name, and a new name with
  // number 4 for its number, as SUM holds both.
  if (name.empty() || !handler || cxSSFindFunction(name) != nullptr || cxSSFindFunctionByNumber(number) != nullptr)
    return false;
  auto info = std::make_unique<TcxSSFunctionInfo>();
  info->Name = WideUpperCase(name);
  info->Number = number;
  info->MinArguments = 0;
  info->MaxArguments = -1;
  info->Handler = std::move(handler);
  Table().push_back(std::move(info));
  return true;
}

const TcxSSFunctionInfo* cxSSFindFunction(const WideString& name) {
  const WideString upper = WideUpperCase(name);
  for (const auto& info : Table())
    if (info->Name == upper) return info.get();
  return nullptr;
}

const TcxSSFunctionInfo* cxSSFindFunctionByNumber(Integer number) {
  for (const auto& info : Table())
    if (info->Number == number) return info.get();
  return nullptr;
}

TcxSSFunctionContext::TcxSSFunctionContext(const TcxSSCellSource& cells, std::vector<TcxSSFunctionArgument> arguments)
    : FCells(cells), FArguments(std::move(arguments)) {}

void TcxSSFunctionContext::EnumerateValues(const TVisit& visit) {
  // Arguments go backwards, but cells inside a range go forwards: for A1:B2 followed by 5 the
  // visits are 5, A1, B1, A2, B2.
  for (auto it = FArguments.rbegin(); it != FArguments.rend(); ++it) {
    if (!it->IsRange) {
      visit(*this, cxSSValueText(it->Value));
      continue;
    }
    const TcxSSRange& r = it->Range;
    for (Integer row = r.Top; row <= r.Bottom; ++row)
      for (Integer col = r.Left; col <= r.Right; ++col) visit(*this, cxSSValueText(FCells.CellValue(it->Page, row, col)));
  }
}
