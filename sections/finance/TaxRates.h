// The named tax rates of "Tax Rates.txt" (read and written by
// TFinanceListFile): one rate per line, the name, "=", the rate in percent
// with the decimal separator of the format settings, "%" ("Standard=17.5%").
// The tax-rates dialog and the order editor's tax-code menu read the lines
// alike.
#pragma once

#include <vector>

#include "platform/rtl/Numbers.h"
#include "platform/rtl/Types.h"

struct TTaxRate {
  WideString Name;
  // Thousandths of a percent: 17.5 % is 17500.
  Integer Rate = 0;
  // The rate in percent, as the amount rules take it.
  Currency Percent() const { return Currency::FromScaled(static_cast<Int64>(Rate) * 10); }
};

// Reads one line: an empty line and a line without "=" give false. Every
// "%" is removed, the name is the text before the first "=", and the whole
// text after it is the rate, rounded to the nearest thousandth of a percent;
// a rate that is no number (or lies beyond +-2 000 000 %) reads as 0.
bool ReadTaxRateLine(const WideString& Line, TTaxRate& Rate);
// The line that stores a rate: the name, "=", the rate in its shortest
// decimal form, "%" (17500 gives "Standard=17.5%", 5000 "Reduced=5%").
WideString TaxRateLineText(const TTaxRate& Rate);
// The rate as the dialog's Rate column shows it: "17.5%".
WideString TaxRateText(Integer Rate);

// "Standard=17.50%", "Reduced=5.00%", "Zero=0.00%": the list in use while the
// file is missing (the file itself is only written by the dialog's Save).
std::vector<WideString> DefaultTaxRateLines();
// The lines of "Tax Rates.txt" in the data folder, else the defaults.
std::vector<WideString> LoadTaxRateLines(const AnsiString& DataFolder);
// Replaces "Tax Rates.txt" in the data folder by the lines.
void SaveTaxRateLines(const AnsiString& DataFolder, const std::vector<WideString>& Lines);
// The rates of the lines, in order, lines that give none skipped.
std::vector<TTaxRate> ReadTaxRates(const std::vector<WideString>& Lines);
