/*
 * Computes the resource editor's working hours, money figures and picker lists. The money steps
 * share one TResourceFigures and update it in place: ResourcePriceStep and ResourceRowTotalsStep
 * refresh their own part and end in ResourceMarginStep, so total cost, profit and margin follow
 * either change. The list functions go through ResourceWordList, which prefers a file in the data
 * folder to the built-in names.
 */
#include "sections/records/ResourceFigures.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <fstream>

#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"

void ResourceBeginPass(TResourceDayTimes& Begins, const TResourceDayTimes& Ends, bool AllSame) {
  for (std::size_t d = 0; d < 7; ++d)
    if (Ends[d] < Begins[d]) Begins[d] = Ends[d];
  // Monday has been limited by its own end by now: a begin of 0.75 with an end of 0.5 becomes 0.5,
  // and 0.5 goes to the other days.
  if (AllSame) std::fill(Begins.begin() + 1, Begins.end(), Begins[0]);
}

void ResourceEndPass(const TResourceDayTimes& Begins, TResourceDayTimes& Ends, bool AllSame) {
  for (std::size_t d = 0; d < 7; ++d)
    if (Ends[d] < Begins[d]) Ends[d] = Begins[d];
  if (AllSame) std::fill(Ends.begin() + 1, Ends.end(), Ends[0]);
}

namespace {
// Beyond the fixed-point range the floating-point value is rounded.
double ResourceFloatCents(double Value) {
  const int mode = std::fegetround();
  std::fesetround(FE_TONEAREST);
  // Counts whole cents and scales back: 1.237 becomes 124 cents, then 1.24.
  const double rounded = std::nearbyint(Value / 0.01) * 0.01;
  std::fesetround(mode);
  return rounded;
}

// A x B / C to two places; false when an amount or the result leaves the
// fixed-point range.
bool ResourceCurrMulDiv(double A, double B, double C, double& Result) {
  Currency a, b, c;
  if (!TryFloatToCurr(A, a) || !TryFloatToCurr(B, b) || !TryFloatToCurr(C, c)) return false;
  try {
    Result = CurrMulDiv(a, b, c, 2).ToDouble();
  } catch (const std::exception&) {
    return false;
  }
  return true;
}
}  // namespace

double ResourceTaxValue(double Net, double Rate) {
  double result = 0;
  return ResourceCurrMulDiv(Net, Rate, 100, result) ? result : ResourceFloatCents(Net * (Rate / 100));
}

double ResourceMarginPercent(double Profit, double Gross) {
  double result = 0;
  // Gross must not be 0, as the fallback divides by it; ResourceMarginStep calls this only for a
  // gross price above 0. A profit of 25 on 200 gives 12.5.
  return ResourceCurrMulDiv(Profit, 100, Gross, result) ? result : ResourceFloatCents(Profit / Gross * 100);
}

void ResourceMarginStep(TResourceFigures& F) {
  F.TotalCost = F.RowTotals[rcrStorage] + F.RowTotals[rcrProduction] + F.RowTotals[rcrAdvertising] +
                F.RowTotals[rcrDispatch] + F.Components + F.Other1 + F.Other2 + F.GrossPurchase;
  F.GrossProfit = F.GrossPrice - F.TotalCost;
  // Costs above the gross price give a negative margin: price 100 and cost 120 give -20.
  F.Margin = F.GrossPrice > 0 ? ResourceMarginPercent(F.GrossProfit, F.GrossPrice) : 0;
}

void ResourcePriceStep(TResourceFigures& F) {
  F.TaxValue = ResourceTaxValue(F.NetPrice, F.TaxRate);
  F.GrossPrice = F.NetPrice + F.TaxValue;
  F.GrossProfit = F.GrossPrice - F.TotalCost;
  ResourceMarginStep(F);
}

void ResourceRowTotalsStep(TResourceFigures& F) {
  for (std::size_t r = 0; r < 4; ++r) {
    const auto& row = F.LocationCosts[r];
    F.RowTotals[r] = row[0] + row[1] + row[2] + row[3];
  }
  ResourceMarginStep(F);
}

TResourceTaxEntry ReadResourceTaxEntry(const WideString& Caption) {
  TResourceTaxEntry entry;
  const WideString text = StringReplace(Caption, u"%", u"", rfReplaceAll);
  const std::size_t equals = text.find(u'=');
  if (equals == WideString::npos) return entry;
  entry.HasRate = true;
  entry.Name = text.substr(0, equals);
  Double rate = 0;
  // The cut is five characters long, so 117.505 reads as 117.5. HasRate stays true even when the
  // text is no number and the rate becomes 0.
  entry.Rate = TryStrToFloat(Trim(WideToAnsi(text.substr(equals + 1, 5))), rate) ? rate : 0;
  return entry;
}

std::vector<WideString> ResourceWordList(const AnsiString& DataFolder, const char* FileName,
                                         const std::vector<WideString>& Defaults) {
  std::ifstream in(DataFolder + "/" + FileName, std::ios::binary);
  // Only a file that cannot be opened brings the defaults; one that opens but holds no text gives
  // an empty list.
  if (!in) return Defaults;
  std::vector<WideString> lines;
  std::string line;
  while (std::getline(in, line)) {
    // Binary mode can leave the CR of a CR LF ending in the line. It goes before the empty-line
    // test, or a blank line would count as an entry.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(UTF8Decode(line));
  }
  return lines;
}

std::vector<WideString> ResourceUnitNames(const AnsiString& DataFolder) {
  std::vector<WideString> names =
      ResourceWordList(DataFolder, "Dimension Names List.txt",
                       {u"meters", u"cm", u"mm", u"inches", u"yards", u"miles", u"kilometers", u"minutes", u"hours",
                        u"days", u"weeks", u"months", u"years"});
  // The sort is stable, so names that compare as equal keep their order from the file.
  std::stable_sort(names.begin(), names.end(),
                   [](const WideString& A, const WideString& B) { return WideCompareText(A, B) < 0; });
  return names;
}

std::vector<WideString> ResourceDepartmentNames(const AnsiString& DataFolder) {
  std::vector<WideString> sites;
  for (Integer i = 1; i <= 10; ++i) sites.push_back(u"Site " + AnsiToWide(IntToStr(i)));
  return ResourceWordList(DataFolder, "Departments.txt", sites);
}

std::vector<WideString> ResourceTaxRateLines(const AnsiString& DataFolder) {
  return ResourceWordList(DataFolder, "Tax Rates.txt", {u"Standard=17.50%", u"Reduced=5.00%", u"Zero=0.00%"});
}
