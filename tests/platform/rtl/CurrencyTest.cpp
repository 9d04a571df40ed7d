// Currency arithmetic against exact integer arithmetic on the scaled values:
// tables of cases worked out by hand, the overflow and division rules, the
// currency text, and random operands checked against the defining property
// of a correctly rounded result.
#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "PinnedFormatSettings.h"
#include "RaisedMessage.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Numbers.h"
#include "tests/support/EnvNumber.h"

namespace {

Currency S(Int64 Scaled) { return Currency::FromScaled(Scaled); }

constexpr Int64 MaxScaled = std::numeric_limits<Int64>::max();
constexpr Int64 MinScaled = std::numeric_limits<Int64>::min();

class CurrencyText : public PinnedFormatSettings {};

}  // namespace

TEST(CurrencyArithmetic, SumsDifferencesAndComparisonsAreThoseOfTheScaledIntegers) {
  EXPECT_EQ(S(1000) + S(2000), S(3000));  // 0.1 + 0.2 is 0.3 exactly
  EXPECT_EQ(S(1000) - S(2500), S(-1500));
  EXPECT_EQ(-S(7), S(-7));
  EXPECT_EQ(Abs(S(-7)), S(7));
  EXPECT_LT(S(-1), S(0));
  EXPECT_GT(S(10001), S(10000));
  EXPECT_EQ(Currency::FromInteger(-3), S(-30000));
  Currency total;
  total += S(5);
  total -= S(8);
  EXPECT_EQ(total, S(-3));
}

TEST(CurrencyArithmetic, ProductsAndQuotientsAreRoundedOnceHalvesToEven) {
  const struct {
    Int64 A, B;
    Int64 Product;   // A x B / 10000, rounded half to even
    Int64 Quotient;  // A x 10000 / B, rounded half to even
  } cases[] = {
      {15000, 20000, 30000, 7500},              // 1.5 x 2 = 3; 1.5 / 2 = 0.75
      {1, 5000, 0, 2},                          // 0.00005 -> 0 (even); 0.0001 / 0.5 = 0.0002
      {3, 5000, 2, 6},                          // 0.00015 -> 0.0002 (even)
      {-3, 5000, -2, -6},                       // halves of negatives go to even too
      {10000, 30000, 30000, 3333},              // 1 x 3 = 3; 1 / 3 = 0.3333
      {20000, 30000, 60000, 6667},              // 2 / 3 = 0.6667
      {-20000, 30000, -60000, -6667},
      {123456789, 987654321, 12193263111264, 1250},  // 12345.6789 x 98765.4321
      {1, 1, 0, 10000},
      {25, 2, 0, 125000},  // 0.0025 x 0.0002 = 5E-7 -> 0; 0.0025 / 0.0002 = 12.5
  };
  for (const auto& c : cases) {
    EXPECT_EQ((S(c.A) * S(c.B)).Value, c.Product) << c.A << " x " << c.B;
    EXPECT_EQ((S(c.B) * S(c.A)).Value, c.Product) << c.B << " x " << c.A;
    EXPECT_EQ((S(c.A) / S(c.B)).Value, c.Quotient) << c.A << " / " << c.B;
  }
  EXPECT_EQ(S(12345) * Int64{3}, S(37035));
  // One rounding of the exact A x B / C, not two.
  EXPECT_EQ(CurrMulDiv(S(1250), S(10000), S(10000), 2), S(1200));   // 0.125 -> 0.12
  // 1.4999996 / 10 = 0.014999996: 0.01, where rounding to 0.0150 first
  // would make a tie and give 0.02.
  EXPECT_EQ(CurrMulDiv(S(14999996), S(1), S(100000), 2), S(100));
  EXPECT_EQ(CurrMulDiv(S(1), S(1), S(3), 4), S(0));                  // 1E-8 / 3E-4 = 0.0000333
  EXPECT_EQ(CurrMulDiv(S(10000), S(10000), S(30000), 4), S(3333));
  EXPECT_EQ(RoundCurr(S(10150), 2), S(10200));  // 1.015 -> 1.02
  EXPECT_EQ(RoundCurr(S(10250), 2), S(10200));  // 1.025 -> 1.02
  EXPECT_EQ(RoundCurr(S(-10150), 2), S(-10200));
  EXPECT_EQ(RoundCurr(S(15000), 0), S(20000));
  EXPECT_EQ(RoundCurr(S(25000), 0), S(20000));
  EXPECT_EQ(RoundCurr(S(12345), 4), S(12345));
}

TEST(CurrencyArithmetic, ResultsOutsideTheRangeRaiseAndDivisionByZeroRaises) {
  const char* overflow = "Floating point overflow";
  EXPECT_EQ(RaisedMessage<EOverflow>([] { (void)(S(MaxScaled) + S(1)); }), overflow);
  EXPECT_EQ(RaisedMessage<EOverflow>([] { (void)(S(MinScaled) - S(1)); }), overflow);
  EXPECT_EQ(RaisedMessage<EOverflow>([] { (void)(-S(MinScaled)); }), overflow);
  EXPECT_EQ(RaisedMessage<EOverflow>([] { (void)Abs(S(MinScaled)); }), overflow);
  EXPECT_EQ(RaisedMessage<EOverflow>([] { (void)(S(MaxScaled) * S(20000)); }), overflow);
  EXPECT_EQ(RaisedMessage<EOverflow>([] { (void)(S(MaxScaled) * Int64{2}); }), overflow);
  EXPECT_EQ(RaisedMessage<EOverflow>([] { (void)(S(MaxScaled) / S(5000)); }), overflow);
  EXPECT_EQ(RaisedMessage<EOverflow>([] { (void)Currency::FromInteger(MaxScaled / 10000 + 1); }), overflow);
  EXPECT_EQ(RaisedMessage<EZeroDivide>([] { (void)(S(1) / S(0)); }), "Floating point division by zero");
  EXPECT_EQ(RaisedMessage<EZeroDivide>([] { (void)CurrMulDiv(S(1), S(1), S(0), 2); }),
            "Floating point division by zero");
  // The edges themselves are amounts.
  EXPECT_EQ(S(MaxScaled - 1) + S(1), S(MaxScaled));
  EXPECT_EQ(S(MinScaled + 1) - S(1), S(MinScaled));
  EXPECT_EQ(S(MaxScaled) * S(10000), S(MaxScaled));
  EXPECT_EQ(S(MinScaled) / S(10000), S(MinScaled));
  EXPECT_EQ(Currency::FromInteger(MaxScaled / 10000), S(MaxScaled / 10000 * 10000));
}

TEST(CurrencyArithmetic, RandomProductsAndQuotientsAreTheNearestAmountsWithTiesToEven) {
  // A result R of the exact value N / D is correctly rounded when
  // |N - R x D| <= D / 2, and on an exact tie R is even. This is checked
  // with the remainders, so no rounding code is shared with the library.
  std::mt19937_64 random(EnvNumber("VX_CURRENCY_SEED", 20261219));
  const unsigned rounds = EnvNumber("VX_CURRENCY_ROUNDS", 20000);
  __extension__ typedef __int128 Wide;
  auto check = [](Wide numerator, Wide denominator, Int64 result, const char* what) {
    if (denominator < 0) {
      numerator = -numerator;
      denominator = -denominator;
    }
    const Wide error = numerator - static_cast<Wide>(result) * denominator;
    const Wide twice = (error < 0 ? -error : error) * 2;
    ASSERT_LE(twice, denominator) << what;
    if (twice == denominator) ASSERT_EQ(result % 2, 0) << what;
  };
  for (unsigned i = 0; i < rounds; ++i) {
    // Operands of every size, so that products come near the range's edge.
    const auto operand = [&random] {
      const int bits = static_cast<int>(random() % 62) + 1;
      const Int64 magnitude = static_cast<Int64>(random() >> (64 - bits));
      return random() % 2 ? -magnitude : magnitude;
    };
    const Int64 a = operand(), b = operand();
    const Wide product = static_cast<Wide>(a) * b;
    const Wide rounded = product / 10000;
    if (rounded > MaxScaled - 1 || rounded < MinScaled + 1) {
      EXPECT_THROW((void)(S(a) * S(b)), EOverflow);
    } else {
      check(product, 10000, (S(a) * S(b)).Value, "product");
    }
    if (b != 0) {
      const Wide quotient = static_cast<Wide>(a) * 10000 / b;
      if (quotient > MaxScaled - 1 || quotient < MinScaled + 1) {
        EXPECT_THROW((void)(S(a) / S(b)), EOverflow);
      } else {
        check(static_cast<Wide>(a) * 10000, b, (S(a) / S(b)).Value, "quotient");
      }
    }
    if (HasFatalFailure()) {
      ADD_FAILURE() << "operands " << a << " and " << b;
      return;
    }
  }
}

TEST_F(CurrencyText, CurrToStrFShowsTheExactAmount) {
  const struct {
    Int64 Scaled;
    TFloatFormat Format;
    Integer Digits;
    const char* Text;
  } cases[] = {
      {352500, ffCurrency, 2, "$35.25"},
      {-352500, ffCurrency, 2, "($35.25)"},
      {123456789012345678, ffCurrency, 2, "$12,345,678,901,234.57"},  // beyond a double's 15 digits
      {123456789012345678, ffFixed, 4, "12345678901234.5678"},
      {MaxScaled, ffNumber, 4, "922,337,203,685,477.5807"},
      {MinScaled, ffNumber, 2, "-922,337,203,685,477.58"},
      {1250, ffFixed, 2, "0.13"},   // the shown digits round halves away from zero
      {-1250, ffFixed, 2, "-0.13"},
      {-49, ffCurrency, 2, "$0.00"},  // no minus sign on a zero
      {25, ffCurrency, 6, "$0.002500"},
      {10000, ffFixed, 0, "1"},
      {15000, ffGeneral, 0, "1.5"},
  };
  for (const auto& c : cases) EXPECT_EQ(CurrToStrF(S(c.Scaled), c.Format, c.Digits), c.Text) << c.Scaled;
  TFormatSettings german = DefaultFormatSettings();
  german.DecimalSeparator = ',';
  german.ThousandSeparator = '.';
  german.CurrencyString = "EUR";
  german.CurrencyFormat = 3;
  german.NegCurrFormat = 8;
  EXPECT_EQ(CurrToStrF(S(12345678), ffCurrency, 2, german), "1.234,57 EUR");
  EXPECT_EQ(CurrToStrF(S(-12345678), ffCurrency, 2, german), "-1.234,57 EUR");
  EXPECT_EQ(CurrToStrF(S(15000), ffGeneral, 0, german), "1,5");
}
