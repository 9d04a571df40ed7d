// The resource editor's rules apart from its window: the working days and
// hours that follow Monday, the price, cost and margin figures the editor
// computes from each other, the tax-code entries and the name lists of the
// unit and department pickers.
#pragma once

#include <array>
#include <vector>

#include "platform/rtl/Types.h"

// ---- working hours --------------------------------------------------------

// One value per weekday, Monday first; times are fractions of a day.
using TResourceDayTimes = std::array<double, 7>;

// After a begin changed: a begin after its day's end falls back to the end;
// then, with the begin "All Same" box checked, Monday's begin goes to every
// day (after the check, so a copied begin may lie after that day's end).
void ResourceBeginPass(TResourceDayTimes& Begins, const TResourceDayTimes& Ends, bool AllSame);
// After an end changed: an end before its begin moves up to the begin; then,
// with the end "All Same" box checked, Monday's end goes to every day.
void ResourceEndPass(const TResourceDayTimes& Begins, TResourceDayTimes& Ends, bool AllSame);

// True when the six other days equal Monday exactly.
template <class T>
bool ResourceDaysLikeMonday(const std::array<T, 7>& Days) {
  for (std::size_t d = 1; d < 7; ++d)
    if (!(Days[d] == Days[0])) return false;
  return true;
}

// ---- prices and costs -----------------------------------------------------

// Net x Rate / 100 and Profit / Gross x 100 to two decimal places, rounded
// once from the exact product of the fixed-point amounts, halves going to
// the even neighbour (19.99 at 17.5 % is 3.5); amounts beyond the
// fixed-point range round on the floating-point value.
double ResourceTaxValue(double Net, double Rate);
double ResourceMarginPercent(double Profit, double Gross);

enum TResourceCostRow { rcrStorage, rcrProduction, rcrAdvertising, rcrDispatch };

struct TResourceFigures {
  // " Price "
  double NetPrice = 0, TaxRate = 0, TaxValue = 0, GrossPrice = 0, GrossProfit = 0, Margin = 0;
  // " Department/Location Related Costs ": per row the sales, replacement,
  // free and special cost, and the row totals the " Costs " group shows.
  std::array<std::array<double, 4>, 4> LocationCosts{};
  std::array<double, 4> RowTotals{};
  // " Costs "
  double Components = 0, Other1 = 0, Other2 = 0, GrossPurchase = 0, TotalCost = 0;
};

// The total cost of the product, the gross profit and the margin in percent
// (0 while the gross price is 0 or below).
void ResourceMarginStep(TResourceFigures& F);
// The tax value and gross price from the net price and rate, the profit,
// then the margin step.
void ResourcePriceStep(TResourceFigures& F);
// Every row total as the plain sum of its four costs, then the margin step.
void ResourceRowTotalsStep(TResourceFigures& F);

// ---- pickers --------------------------------------------------------------

// What a tax-code entry such as "Standard=17.50%" means: without "=" it
// names no rate; with one, the name is the text before it and the rate the
// five characters after it (every "%" removed first), 0 when they read as
// no number.
struct TResourceTaxEntry {
  bool HasRate = false;
  double Rate = 0;
  WideString Name;
};
TResourceTaxEntry ReadResourceTaxEntry(const WideString& Caption);

// The non-empty lines of a list file of the data folder, else the defaults.
std::vector<WideString> ResourceWordList(const AnsiString& DataFolder, const char* FileName,
                                         const std::vector<WideString>& Defaults);
// "Dimension Names List.txt" or the thirteen built-in units, sorted ignoring case.
std::vector<WideString> ResourceUnitNames(const AnsiString& DataFolder);
// "Departments.txt" as read, or "Site 1" to "Site 10".
std::vector<WideString> ResourceDepartmentNames(const AnsiString& DataFolder);
// "Tax Rates.txt", or the three built-in rates.
std::vector<WideString> ResourceTaxRateLines(const AnsiString& DataFolder);
