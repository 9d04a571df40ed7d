// The resource editor's window-free rules: the working-hours passes, the
// price, cost and margin steps with their rounding (against an exact
// integer model in a randomized run), the tax-code entries and the name
// lists of the pickers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "sections/records/ResourceFigures.h"
#include "tests/support/TestFolder.h"

namespace fs = std::filesystem;

namespace {

// Runs the resource calculations on plain arrays and structs, which the steps change in place, and
// compares every result with figures worked out by hand. The price step fills in tax and gross
// price and then profit and margin; the row totals step adds up the costs and renews the last two;
// the margin step leaves the price figures alone. A random run repeats the tax and margin in whole
// numbers to catch rounding differences. The list readers run first on an empty folder and then on
// written files. Times are fractions of a day, hence this constant for one hour.
constexpr double FiguresHour = 1.0 / 24;

TEST(ResourceFigures, TheWorkingHoursPassesKeepEachDayInOrderThenFollowMonday) {
  struct TCase {
    const char* What;
    bool Begins;  // the begin pass, else the end pass
    bool AllSame;
    TResourceDayTimes Begins0, Ends0, Want;
  };
  const TResourceDayTimes nine = {9, 9, 9, 9, 9, 9, 9}, five = {17, 17, 17, 17, 17, 17, 17};
  // The array is taken by value, so the shared "nine" and "five" stay unchanged and each case gets
  // its own copy with one day replaced.
  auto with = [](TResourceDayTimes T, std::size_t Day, double Hour) {
    T[Day] = Hour;
    return T;
  };
  // Each pass corrects only its own column: a begin after the end is pulled back to the end, and
  // an end before the begin is moved up to it. Days count from Monday as 0, so index 2 is
  // Wednesday.
  const std::vector<TCase> cases = {
      {"Wednesday's begin 18:00 over a 17:00 end", true, false, with(nine, 2, 18), five, with(nine, 2, 17)},
      {"Wednesday's end 08:00 under a 09:00 begin", false, false, nine, with(five, 2, 8), with(five, 2, 9)},
      {"Monday's begin 08:30 copied", true, true, with(nine, 0, 8.5), five, {8.5, 8.5, 8.5, 8.5, 8.5, 8.5, 8.5}},
      {"Monday's end copied", false, true, nine, with(five, 0, 16), {16, 16, 16, 16, 16, 16, 16}},
      // The copy comes after the check: Tuesday's begin lies after its end.
      {"a copied begin after the day's end", true, true, with(nine, 0, 12), with(five, 1, 10),
       {12, 12, 12, 12, 12, 12, 12}},
      {"a copied end before the day's begin", false, true, with(nine, 3, 15), with(five, 0, 12),
       {12, 12, 12, 12, 12, 12, 12}},
      {"Monday itself is checked first", true, true, with(nine, 0, 20), five, {17, 17, 17, 17, 17, 17, 17}},
  };
  for (const TCase& c : cases) {
    TResourceDayTimes begins = c.Begins0, ends = c.Ends0;
    // The table is written in hours for easy reading. Looping over pointers converts the two
    // working copies themselves to fractions of a day.
    for (auto* t : {&begins, &ends})
      for (double& v : *t) v *= FiguresHour;
    if (c.Begins)
      ResourceBeginPass(begins, ends, c.AllSame);
    else
      ResourceEndPass(begins, ends, c.AllSame);
    const TResourceDayTimes& got = c.Begins ? begins : ends;
    for (std::size_t d = 0; d < 7; ++d) EXPECT_DOUBLE_EQ(got[d], c.Want[d] * FiguresHour) << c.What << ", day " << d;
    // The other column is never touched.
    const TResourceDayTimes& other = c.Begins ? ends : begins;
    const TResourceDayTimes& otherBefore = c.Begins ? c.Ends0 : c.Begins0;
    for (std::size_t d = 0; d < 7; ++d) EXPECT_DOUBLE_EQ(other[d], otherBefore[d] * FiguresHour) << c.What;
  }
  // An empty initialiser makes all seven flags false, so the days agree. In the next line only
  // Tuesday differs, and in the last only Sunday, by a tiny amount, so the comparison allows no
  // tolerance.
  EXPECT_TRUE(ResourceDaysLikeMonday(std::array<bool, 7>{}));
  EXPECT_FALSE(ResourceDaysLikeMonday(std::array<bool, 7>{false, true}));
  EXPECT_FALSE(ResourceDaysLikeMonday(with(nine, 6, 9.0001)));
}

TEST(ResourceFigures, ThePriceStepTaxesRoundsAndBringsTheMarginUpToDate) {
  struct TCase {
    double Net, Rate, Purchase;
    double Tax, Gross, Profit, Margin;
  };
  // The margin is the profit as a percentage of the gross price: 67.5 / 117.5 gives 57.45. Without
  // any costs it is 100, and with a gross price of zero or below it is 0.
  const std::vector<TCase> cases = {
      {100, 17.5, 0, 17.5, 117.5, 117.5, 100},
      {19.99, 17.5, 0, 3.5, 23.49, 23.49, 100},  // 3.49825
      {100, 17.5, 50, 17.5, 117.5, 67.5, 57.45},  // 57.446...
      {0, 17.5, 10, 0, 0, -10, 0},                // no division by a gross price of 0
      {-20, 0, 0, 0, -20, -20, 0},
      {0.01, 50, 0, 0, 0.01, 0.01, 100},     // 0.005: the even neighbour is 0
      {0.03, 50, 0, 0.02, 0.05, 0.05, 100},  // 0.015: up to 0.02
      {10, 12.345, 0, 1.23, 11.23, 11.23, 100},
  };
  for (const TCase& c : cases) {
    TResourceFigures f;
    f.NetPrice = c.Net;
    f.TaxRate = c.Rate;
    f.GrossPurchase = c.Purchase;
    ResourcePriceStep(f);
    EXPECT_DOUBLE_EQ(f.TaxValue, c.Tax) << c.Net << " at " << c.Rate;
    EXPECT_DOUBLE_EQ(f.GrossPrice, c.Gross) << c.Net << " at " << c.Rate;
    EXPECT_DOUBLE_EQ(f.GrossProfit, c.Profit) << c.Net << " at " << c.Rate;
    EXPECT_DOUBLE_EQ(f.Margin, c.Margin) << c.Net << " at " << c.Rate;
    // All other cost fields still hold their defaults, so the purchase price alone makes up the
    // total cost.
    EXPECT_DOUBLE_EQ(f.TotalCost, c.Purchase);
  }
  // Amounts beyond the fixed-point range still get a figure.
  TResourceFigures huge;
  huge.NetPrice = 1e18;
  huge.TaxRate = 10;
  ResourcePriceStep(huge);
  EXPECT_DOUBLE_EQ(huge.TaxValue, 1e17);
  EXPECT_DOUBLE_EQ(huge.Margin, 100);
}

TEST(ResourceFigures, RowTotalsAreTheirPlainSumsAndMoveTheTotalCost) {
  TResourceFigures f;
  f.NetPrice = 100;
  f.TaxRate = 17.5;
  ResourcePriceStep(f);
  // The four places add up to 100, which lowers the profit from 117.5 to 17.5 without another
  // price step.
  f.LocationCosts[rcrStorage] = {10, 20, 30, 40};
  ResourceRowTotalsStep(f);
  EXPECT_DOUBLE_EQ(f.RowTotals[rcrStorage], 100);
  EXPECT_DOUBLE_EQ(f.TotalCost, 100);
  EXPECT_DOUBLE_EQ(f.GrossProfit, 17.5);
  EXPECT_DOUBLE_EQ(f.Margin, 14.89);  // 17.5 / 117.5 = 14.893...
  // The storage row is still filled, so the total is 100 + 0.003 + 1 + 2 + 3 + 4 = 110.003. The
  // tiny amounts would vanish if row totals were rounded to cents.
  f.LocationCosts[rcrDispatch] = {0.001, 0, 0, 0.002};
  f.Components = 1;
  f.Other1 = 2;
  f.Other2 = 3;
  f.GrossPurchase = 4;
  ResourceRowTotalsStep(f);
  EXPECT_DOUBLE_EQ(f.RowTotals[rcrDispatch], 0.003) << "not rounded";
  EXPECT_DOUBLE_EQ(f.TotalCost, 110.003);
  EXPECT_DOUBLE_EQ(f.GrossProfit, 117.5 - 110.003);
  // The margin step alone keeps the price figures as they are.
  f.GrossPrice = 200;  // typed over
  f.TaxValue = 1;
  // Only profit and margin are renewed, from the typed gross price: 200 - 110.003 = 89.997, which
  // is 44.9985 percent and rounds to 45. A price step here would overwrite the typed values.
  ResourceMarginStep(f);
  EXPECT_DOUBLE_EQ(f.GrossPrice, 200);
  EXPECT_DOUBLE_EQ(f.TaxValue, 1);
  EXPECT_DOUBLE_EQ(f.GrossProfit, 200 - 110.003);
  EXPECT_DOUBLE_EQ(f.Margin, 45.0);  // 44.9985
}

// The exact model: cents and hundredths of a percent as integers, rounded
// once, halves to even.
std::int64_t FiguresHalfEven(std::int64_t Numerator, std::int64_t Denominator) {
  // C++ division cuts towards zero, so a negative remainder is shifted to give the lower quotient.
  // For -25 / 10 this turns -2 and -5 into -3 and 5. The denominator must be positive.
  std::int64_t q = Numerator / Denominator, r = Numerator % Denominator;
  if (r < 0) {
    r += Denominator;
    --q;
  }
  // A tie moves up only from an odd quotient: 15 / 10 becomes 2, 5 / 10 stays 0, and the -3 from
  // -25 / 10 becomes -2.
  if (2 * r > Denominator || (2 * r == Denominator && (q & 1) != 0)) ++q;
  return q;
}

TEST(ResourceFigures, TaxAndMarginFollowAnExactIntegerModel) {
  const char* seedText = std::getenv("VX_RESOURCE_FIGURES_SEED");
  const char* stepsText = std::getenv("VX_RESOURCE_FIGURES_STEPS");
  const unsigned seed = seedText != nullptr ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : 130u;
  const long steps = stepsText != nullptr ? std::strtol(stepsText, nullptr, 10) : 4000;
  std::mt19937_64 random(seed);
  for (long step = 0; step < steps; ++step) {
    // Net price in cents, rate in hundredths of a percent; every fifth case
    // aims at an exact half cent.
    std::int64_t net = static_cast<std::int64_t>(random() % 2000001) - 200000;
    std::int64_t rate = static_cast<std::int64_t>(random() % 10001);
    if (step % 5 == 0) {
      // At 50 percent every odd number of cents gives a tax that ends in exactly half a cent, the
      // case where halves to even matters.
      rate = 5000;
      net = static_cast<std::int64_t>(random() % 2001) - 1000;
    }
    TResourceFigures f;
    f.NetPrice = static_cast<double>(net) / 100;
    f.TaxRate = static_cast<double>(rate) / 100;
    const std::int64_t purchase = static_cast<std::int64_t>(random() % 300001);
    f.GrossPurchase = static_cast<double>(purchase) / 100;
    ResourcePriceStep(f);
    // Cents times hundredths of a percent, divided by 10000, gives cents again. For 19.99 at 17.5
    // percent that is 1999 x 1750 / 10000 = 349.825, rounded to 350.
    const std::int64_t tax = FiguresHalfEven(net * rate, 10000);
    const std::int64_t gross = net + tax, profit = gross - purchase;
    // Scaling the profit by 10000 gives hundredths of a percent, and the last division turns them
    // into percent. Testing for a positive gross price avoids a division by zero and meets
    // FiguresHalfEven's need for a positive denominator.
    const double margin = gross > 0 ? static_cast<double>(FiguresHalfEven(profit * 10000, gross)) / 100 : 0;
    ASSERT_DOUBLE_EQ(f.TaxValue, static_cast<double>(tax) / 100)
        << "seed " << seed << " step " << step << ": " << f.NetPrice << " at " << f.TaxRate;
    // Gross price and profit come from adding and subtracting doubles, which can leave tiny
    // errors, so they are compared with a small tolerance.
    ASSERT_NEAR(f.GrossPrice, static_cast<double>(gross) / 100, 1e-9) << "seed " << seed << " step " << step;
    ASSERT_NEAR(f.GrossProfit, static_cast<double>(profit) / 100, 1e-9) << "seed " << seed << " step " << step;
    ASSERT_DOUBLE_EQ(f.Margin, margin) << "seed " << seed << " step " << step << ": " << profit << " / " << gross;
  }
}

TEST(ResourceFigures, TaxEntriesGiveTheirNameAndTheFiveCharactersAfterTheEqualsSign) {
  struct TCase {
    const char16_t* Caption;
    bool HasRate;
    double Rate;
    const char16_t* Name;
  };
  // HasRate only says that there is an equals sign: "abc" and "1=2" are not numbers and give a
  // rate of 0 with HasRate still true. The name ends at the first equals sign and may be empty.
  // Percent signs around the name and before the rate are ignored, as "%Mixed%=%8.25%" shows.
  const std::vector<TCase> cases = {
      {u"Standard=17.50%", true, 17.5, u"Standard"},
      {u"Full=100.00%", true, 100, u"Full"},  // "100.0"
      {u"Reduced=5.00%", true, 5, u"Reduced"},
      {u"Zero=0.00%", true, 0, u"Zero"},
      {u"Odd=abc%", true, 0, u"Odd"},
      {u"Two=1=2", true, 0, u"Two"},
      {u"=12.5", true, 12.5, u""},
      {u"%Mixed%=%8.25%", true, 8.25, u"Mixed"},
      {u"No rate here", false, 0, u""},
  };
  for (const TCase& c : cases) {
    const TResourceTaxEntry e = ReadResourceTaxEntry(c.Caption);
    EXPECT_EQ(e.HasRate, c.HasRate) << UTF8Encode(c.Caption);
    EXPECT_DOUBLE_EQ(e.Rate, c.Rate) << UTF8Encode(c.Caption);
    EXPECT_EQ(e.Name, c.Name) << UTF8Encode(c.Caption);
  }
}

TEST(ResourceFigures, ThePickerListsComeFromTheDataFolderOrTheirDefaults) {
  TTestFolder folder("resourcelists");
  const AnsiString data = folder.Path();
  // The folder is still empty here, so these three calls must return the built-in lists. The same
  // calls are repeated after the files are written, which shows that the defaults are not kept
  // from the first call.
  EXPECT_EQ(ResourceUnitNames(data),
            (std::vector<WideString>{u"cm", u"days", u"hours", u"inches", u"kilometers", u"meters", u"miles",
                                     u"minutes", u"mm", u"months", u"weeks", u"yards", u"years"}));
  std::vector<WideString> sites;
  for (int i = 1; i <= 10; ++i) sites.push_back(UTF8Decode("Site " + std::to_string(i)));
  EXPECT_EQ(ResourceDepartmentNames(data), sites);
  EXPECT_EQ(ResourceTaxRateLines(data),
            (std::vector<WideString>{u"Standard=17.50%", u"Reduced=5.00%", u"Zero=0.00%"}));
  // Binary mode keeps the line ends exactly as given, and the temporary stream closes at the end
  // of the statement, so the text is on disk before the next read.
  auto write = [&](const char* Name, const char* Text) { std::ofstream(fs::path(data) / Name, std::ios::binary) << Text; };
  // Both kinds of line end occur in one file, and the blank line must not turn into an empty name.
  write("Dimension Names List.txt", "pallets\r\nBoxes\r\n\r\nareas\ncrates\n");
  write("Departments.txt", "North\r\n\r\nEast\r\nWest");
  write("Tax Rates.txt", "Luxury=25.00%\n\nFree=0%\n");
  // Only the unit names are sorted, and without regard to case: by character code "Boxes" would
  // come before "areas". Departments and tax rates keep the order of their files, and "West"
  // counts although no line break follows it.
  EXPECT_EQ(ResourceUnitNames(data), (std::vector<WideString>{u"areas", u"Boxes", u"crates", u"pallets"}));
  EXPECT_EQ(ResourceDepartmentNames(data), (std::vector<WideString>{u"North", u"East", u"West"}));
  EXPECT_EQ(ResourceTaxRateLines(data), (std::vector<WideString>{u"Luxury=25.00%", u"Free=0%"}));
}

}  // namespace
