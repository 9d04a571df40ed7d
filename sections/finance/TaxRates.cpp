/*
 * Turns the tax rate lines of a list file into named rates and back. Loaded lines go one by one
 * through ReadTaxRateLine, which keeps the rate as whole thousandths of a percent, and TaxRateText
 * writes such a number out again. Both directions use the decimal separator of the format
 * settings.
 */
#include "sections/finance/TaxRates.h"

#include <cmath>

#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Strings.h"
#include "sections/finance/FinanceListFile.h"

namespace {

// Rates beyond this many percent have no thousandths in an Integer.
constexpr long double LargestTaxRate = 2000000.0L;

Integer RateThousandths(const WideString& Text) {
  // The rate text is a plain number: its characters are all below U+0100.
  if (!IsAnsiText(Text)) return 0;
  Extended value = 0;
  if (!TryStrToFloat(WideToAnsi(Text), value, FormatSettings)) return 0;
  // Written as a negation so that a NaN is turned away too. The bound keeps the cast in range: 2
  // 000 000 times 1000 is 2 000 000 000, below 2 147 483 647.
  if (!(std::fabs(value) <= LargestTaxRate)) return 0;
  return static_cast<Integer>(Round(value * 1000.0L));
}

}  // namespace

bool ReadTaxRateLine(const WideString& Line, TTaxRate& Rate) {
  if (Line.empty()) return false;
  WideString text;
  for (const WideChar c : Line)
    if (c != u'%') text.push_back(c);
  const std::size_t equals = text.find(u'=');
  if (equals == WideString::npos) return false;
  Rate.Name = text.substr(0, equals);
  Rate.Rate = RateThousandths(text.substr(equals + 1));
  return true;
}

WideString TaxRateText(Integer Rate) {
  const bool negative = Rate < 0;
  // Widened before the sign is turned, as the lowest Integer has no positive counterpart.
  const Int64 magnitude = negative ? -static_cast<Int64>(Rate) : Rate;
  AnsiString text = std::to_string(magnitude / 1000);
  AnsiString fraction = std::to_string(magnitude % 1000);
  // Padding keeps the place value: 17050 splits into 17 and "50", becomes "050" and ends as
  // "17.05%".
  fraction.insert(0, 3 - fraction.size(), '0');
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  if (!fraction.empty()) text += FormatSettings.DecimalSeparator + fraction;
  return AnsiToWide((negative ? "-" : "") + text + "%");
}

WideString TaxRateLineText(const TTaxRate& Rate) { return Rate.Name + u"=" + TaxRateText(Rate.Rate); }

std::vector<WideString> DefaultTaxRateLines() { return {u"Standard=17.50%", u"Reduced=5.00%", u"Zero=0.00%"}; }

std::vector<WideString> LoadTaxRateLines(const AnsiString& DataFolder) {
  std::vector<WideString> lines;
  if (TFinanceListFile::Read(TFinanceListFile::PathIn(DataFolder, TaxRatesFileName), lines)) return lines;
  return DefaultTaxRateLines();
}

void SaveTaxRateLines(const AnsiString& DataFolder, const std::vector<WideString>& Lines) {
  TFinanceListFile::Write(TFinanceListFile::PathIn(DataFolder, TaxRatesFileName), Lines);
}

std::vector<TTaxRate> ReadTaxRates(const std::vector<WideString>& Lines) {
  std::vector<TTaxRate> rates;
  for (const WideString& line : Lines) {
    TTaxRate rate;
    if (ReadTaxRateLine(line, rate)) rates.push_back(rate);
  }
  return rates;
}
