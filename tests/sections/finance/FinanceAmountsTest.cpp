// The amount rules of the transaction editors, as tables of cases.
#include <gtest/gtest.h>

#include "sections/finance/FinanceAmounts.h"

namespace {

Currency C(const char* Text) { return StrToCurr(Text); }

}  // namespace

TEST(FinanceAmounts, Round2GoesToTheEvenNeighbourOnExactHalves) {
  const struct {
    const char* In;
    const char* Out;
  } cases[] = {{"0.125", "0.12"}, {"0.135", "0.14"}, {"1.015", "1.02"}, {"1.025", "1.02"}, {"-0.125", "-0.12"},
               {"-0.135", "-0.14"}, {"0.1251", "0.13"}, {"0.1249", "0.12"}, {"2.5", "2.5"}, {"0", "0"}};
  for (const auto& c : cases) EXPECT_EQ(Round2(C(c.In)), C(c.Out)) << c.In;
}

TEST(FinanceAmounts, TheRulesOfTheEditors) {
  // Rule 1, not rounded.
  EXPECT_EQ(NetFromQuantity(3, C("10")), C("30"));
  EXPECT_EQ(NetFromQuantity(3, C("0.3333")), C("0.9999"));
  // Rule 2, in both operand orders the editors use.
  const struct {
    const char* Net;
    const char* Rate;
    const char* Tax;
  } taxes[] = {{"30", "17.5", "5.25"}, {"100", "19", "19"}, {"10", "17.125", "1.71"}, {"0.5", "5", "0.02"},
               {"0.7", "5", "0.04"}, {"-100", "17.5", "-17.5"}, {"30", "0", "0"}, {"12.34", "12.345", "1.52"}};
  for (const auto& t : taxes) {
    EXPECT_EQ(TaxFromRate(C(t.Net), C(t.Rate)), C(t.Tax)) << t.Net << " at " << t.Rate;
    EXPECT_EQ(TaxFromRate(C(t.Rate), C(t.Net)), C(t.Tax)) << t.Rate << " of " << t.Net;
  }
  // Rule 3: net 30 at 17.5 % is 5.25 tax and 35.25 gross.
  EXPECT_EQ(GrossFromNet(C("30"), TaxFromRate(C("30"), C("17.5"))), C("35.25"));
  // Rule 4, with net 0 or below giving 0.
  const struct {
    const char* Tax;
    const char* Net;
    const char* Rate;
  } rates[] = {{"19", "100", "19"}, {"5.25", "30", "17.5"}, {"1", "3", "33.33"}, {"2", "3", "66.67"},
               {"5", "0", "0"}, {"5", "-10", "0"}, {"0", "30", "0"}};
  for (const auto& r : rates) EXPECT_EQ(RateFromAmounts(C(r.Tax), C(r.Net)), C(r.Rate)) << r.Tax << "/" << r.Net;
  // Rule 5: with quantity 0 the unit cost given stays.
  EXPECT_EQ(UnitCostFromNet(C("10"), 4, C("9")), C("2.5"));
  EXPECT_EQ(UnitCostFromNet(C("10"), 3, C("9")), C("3.3333"));
  EXPECT_EQ(UnitCostFromNet(C("10"), 0, C("9")), C("9"));
  EXPECT_EQ(UnitCostFromNet(C("10"), 0, Currency()), Currency());
  EXPECT_EQ(UnitCostFromNet(C("-10"), 4, C("9")), C("-2.5"));
}

TEST(FinanceAmounts, AHundredThousandAmountsOfTenCentsSumToExactlyTenThousand) {
  Currency sum;
  for (int i = 0; i < 100000; ++i) sum += C("0.10");
  EXPECT_EQ(sum, C("10000"));
  EXPECT_EQ(CurrToStrF(sum, ffFixed, 2), "10000.00");
  // The same sum in binary floating point drifts from it.
  double floating = 0;
  for (int i = 0; i < 100000; ++i) floating += 0.10;
  EXPECT_NE(floating, 10000.0);
}
