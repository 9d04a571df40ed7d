/*
 * Checks conversions between numbers and text in both directions for integers, floating point and
 * four-decimal currency, and the rounding of floating point to Int64. Most tests loop over a table
 * of inputs and expected results. In the parsing tables a flag decides whether a row's value is
 * compared or its failure is demanded. Separators come from a settings object passed in or from
 * the process-wide FormatSettings. The tests that change those settings or the C locale restore
 * them at the end, because both outlast a single test.
 */
#include "platform/rtl/Numbers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/rtl/Exception.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/FormatSettings.h"

namespace {

TEST(IntegerText, IntToStrAndIntToHex) {
  EXPECT_EQ(IntToStr(0), "0");
  EXPECT_EQ(IntToStr(-42), "-42");
  EXPECT_EQ(IntToStr(std::numeric_limits<Integer>::min()), "-2147483648");
  EXPECT_EQ(IntToStr(std::numeric_limits<Int64>::max()), "9223372036854775807");
  EXPECT_EQ(IntToStr(std::numeric_limits<Int64>::min()), "-9223372036854775808");
  EXPECT_EQ(IntToHex(255, 4), "00FF");
  EXPECT_EQ(IntToHex(0, 0), "0");
  // The second argument is a minimum number of digits, not a limit: two are asked for and all
  // eight appear.
  EXPECT_EQ(IntToHex(-1, 2), "FFFFFFFF");
  // The 16-bit value is widened to 32 bits with its sign first, hence eight Fs and not four.
  EXPECT_EQ(IntToHex(SmallInt(-1), 2), "FFFFFFFF");
  EXPECT_EQ(IntToHex(Int64(-1), 2), "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(IntToHex(Cardinal(0xDEADBEEF), 8), "DEADBEEF");
  EXPECT_EQ(IntToHex(Byte(0x1F), 1), "1F");
}

// Shared by the 32-bit and 64-bit parsing tables; value has no meaning when valid is false.
struct IntCase {
  const char* text;
  bool valid;
  Int64 value;
};

// Leading spaces are accepted and trailing ones are not. Hexadecimal, marked by $ or 0x, may fill
// all 32 bits, so $FFFFFFFF is -1, while the decimal 2147483648 is out of range.
TEST(IntegerText, StrToIntTable) {
  const std::vector<IntCase> cases = {
      {"0", true, 0},
      {"123", true, 123},
      {"-123", true, -123},
      {"+7", true, 7},
      {"  12", true, 12},
      {"007", true, 7},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483648LL},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"$1F", true, 31},
      {"$ff", true, 255},
      {"0x1F", true, 31},
      {"0X1f", true, 31},
      {"-$10", true, -16},
      {"$FFFFFFFF", true, -1},
      {"$7FFFFFFF", true, 2147483647},
      {"$100000000", false, 0},
      {"", false, 0},
      {" ", false, 0},
      {"-", false, 0},
      {"$", false, 0},
      {"0x", false, 0},
      {"12 ", false, 0},
      {"1.5", false, 0},
      {"1e3", false, 0},
      {"abc", false, 0},
      {"$G", false, 0},
      {"--1", false, 0},
      {"99999999999999999999999", false, 0},
  };
  for (const IntCase& c : cases) {
    SCOPED_TRACE(c.text);
    // No row expects -99, so finding it afterwards proves that a failed parse left the variable
    // alone.
    Integer v = -99;
    EXPECT_EQ(TryStrToInt(c.text, v), c.valid);
    if (c.valid) {
      EXPECT_EQ(v, c.value);
      EXPECT_EQ(StrToInt(c.text), c.value);
      EXPECT_EQ(StrToIntDef(c.text, -5), c.value);
    } else {
      EXPECT_EQ(v, -99);
      EXPECT_EQ(StrToIntDef(c.text, -5), -5);
      try {
        StrToInt(c.text);
        ADD_FAILURE() << "no exception";
      } catch (const EConvertError& e) {
        // The text is quoted exactly as given, so the row "12 " keeps its trailing space inside
        // the quotes.
        EXPECT_EQ(e.Message(), "'" + AnsiString(c.text) + "' is not a valid integer value");
      }
    }
  }
}

TEST(IntegerText, StrToInt64Table) {
  // With 64 bits $FFFFFFFF fits as the positive 4294967295, and it takes sixteen Fs to reach -1. A
  // 1 followed by sixteen hexadecimal zeros needs a 65th bit and fails.
  const std::vector<IntCase> cases = {
      {"9223372036854775807", true, std::numeric_limits<Int64>::max()},
      {"-9223372036854775808", true, std::numeric_limits<Int64>::min()},
      {"9223372036854775808", false, 0},
      {"-9223372036854775809", false, 0},
      {"5000000000", true, 5000000000LL},
      {"$FFFFFFFFFFFFFFFF", true, -1},
      {"$FFFFFFFF", true, 0xFFFFFFFFLL},
      {"0x10000000000000000", false, 0},
      {"x", false, 0},
  };
  for (const IntCase& c : cases) {
    SCOPED_TRACE(c.text);
    Int64 v = -99;
    EXPECT_EQ(TryStrToInt64(c.text, v), c.valid);
    if (c.valid) {
      EXPECT_EQ(v, c.value);
      EXPECT_EQ(StrToInt64(c.text), c.value);
    } else {
      EXPECT_EQ(StrToInt64Def(c.text, 3), 3);
      EXPECT_THROW(StrToInt64(c.text), EConvertError);
    }
  }
}

// Rounding to 15 significant digits hides binary noise: 0.1 + 0.2 lies slightly above 0.3 and
// prints as 0.3. A number with more than 15 digits before the point switches to exponent form, so
// 999999999999999 is written out and 1e15 becomes 1E15. At the small end 0.0001 stays plain and
// 0.00001 becomes 1E-5.
TEST(FloatText, FloatToStrUsesGeneralFormatWith15Digits) {
  struct Case {
    Extended value;
    const char* text;
  };
  const std::vector<Case> cases = {
      {0.0, "0"},
      {-0.0, "0"},
      {1.0, "1"},
      {-1.5, "-1.5"},
      {0.1, "0.1"},
      {1.0 / 3.0, "0.333333333333333"},
      {2.0 / 3.0, "0.666666666666667"},
      {12.5, "12.5"},
      {100.0, "100"},
      {123456789012345.0, "123456789012345"},
      {999999999999999.0, "999999999999999"},
      {1e15, "1E15"},
      {1234567890123456.0, "1.23456789012346E15"},
      {1e20, "1E20"},
      {-2.5e30, "-2.5E30"},
      {0.0001, "0.0001"},
      {0.00012345, "0.00012345"},
      {0.00001, "1E-5"},
      {1.5e-7, "1.5E-7"},
      {0.1 + 0.2, "0.3"},
      {5e-324, "4.94065645841247E-324"},
      {std::numeric_limits<double>::max(), "1.79769313486232E308"},
      {std::nan(""), "NAN"},
      {std::numeric_limits<Extended>::infinity(), "INF"},
      {-std::numeric_limits<Extended>::infinity(), "-INF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FloatToStr(c.value), c.text) << c.text;
  }
}

// Precision limits the significant digits, but the meaning of digits depends on the format. It is
// the number of decimals for ffFixed, ffNumber and ffCurrency, and the least number of exponent
// digits for ffExponent and ffGeneral. So 1234.5 as ffExponent with 4 and 2 gives 1.235E+03, and
// 1e20 as ffGeneral with 15 and 3 gives 1E020.
TEST(FloatText, FloatToStrFFormats) {
  struct Case {
    Extended value;
    TFloatFormat format;
    Integer precision, digits;
    const char* text;
  };
  const std::vector<Case> cases = {
      {5.5, ffFixed, 15, 2, "5.50"},
      {0.125, ffFixed, 15, 2, "0.13"},  // text rounding takes halves away from zero
      {2.5, ffFixed, 15, 0, "3"},
      {1234567.0, ffFixed, 15, 1, "1234567.0"},
      {1e16, ffFixed, 15, 2, "1E16"},  // more digits than the precision
      {1234567.891, ffNumber, 15, 2, "1,234,567.89"},
      {123.0, ffNumber, 15, 0, "123"},
      {-1234.0, ffNumber, 15, 1, "-1,234.0"},
      {1234.5, ffExponent, 4, 2, "1.235E+03"},
      {1234.5, ffExponent, 15, 0, "1.23450000000000E+3"},
      {-0.00012, ffExponent, 2, 3, "-1.2E-004"},
      {1e20, ffGeneral, 15, 3, "1E020"},
      {1234.5, ffGeneral, 3, 0, "1.23E3"},
      {1234.5, ffCurrency, 15, 2, "$1,234.50"},
      {-1234.5, ffCurrency, 15, 2, "($1,234.50)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FloatToStrF(c.value, c.format, c.precision, c.digits), c.text) << c.text;
  }
}

TEST(FloatText, CurrencyPlacementFollowsTheSettings) {
  TFormatSettings fs = DefaultFormatSettings();
  fs.CurrencyString = "EUR";
  // The position in the list is the value of CurrencyFormat, so the order of these texts must not
  // change.
  const std::vector<const char*> positive = {"EUR1.00", "1.00EUR", "EUR 1.00", "1.00 EUR"};
  for (Byte f = 0; f < 4; ++f) {
    fs.CurrencyFormat = f;
    EXPECT_EQ(FloatToStrF(1.0, ffCurrency, 15, 2, fs), positive[f]);
  }
  // Indexed by NegCurrFormat in the same way. CurrencyFormat is still 3 from the loop above, yet
  // entry 0 puts the symbol in front without a space, so negative amounts follow their own setting
  // alone.
  const std::vector<const char*> negative = {
      "(EUR1.00)", "-EUR1.00",  "EUR-1.00",  "EUR1.00-",   "(1.00EUR)",  "-1.00EUR",
      "1.00-EUR",  "1.00EUR-",  "-1.00 EUR", "-EUR 1.00",  "1.00 EUR-",  "EUR 1.00-",
      "EUR -1.00", "1.00- EUR", "(EUR 1.00)", "(1.00 EUR)"};
  for (Byte f = 0; f < 16; ++f) {
    fs.NegCurrFormat = f;
    // The cast makes a failure print the index as a number, since a Byte may be streamed as a
    // character.
    EXPECT_EQ(FloatToStrF(-1.0, ffCurrency, 15, 2, fs), negative[f]) << int(f);
  }
}

// Unlike the integer parsers, this one accepts spaces on both sides. One side of the decimal point
// may be empty but not both, and an exponent mark needs digits after it. Thousands separators,
// currency signs, hexadecimal, INF and NAN are refused. An exponent far too small gives zero, as
// in 1e-6000, while one far too large fails, as in 1e6000.
TEST(FloatText, StrToFloatTable) {
  struct Case {
    const char* text;
    bool valid;
    Extended value;
  };
  const std::vector<Case> cases = {
      {"12.5", true, 12.5L},
      {"-12.5", true, -12.5L},
      {"+3", true, 3.0L},
      {"  7.25  ", true, 7.25L},
      {".5", true, 0.5L},
      {"5.", true, 5.0L},
      {"1e3", true, 1000.0L},
      {"1.5E-2", true, 0.015L},
      {"2E+2", true, 200.0L},
      {"1e-6000", true, 0.0L},
      {"", false, 0},
      {".", false, 0},
      {"1e", false, 0},
      {"1e+", false, 0},
      {"12,5", false, 0},
      {"1.2.3", false, 0},
      {"1,000", false, 0},
      {"$10", false, 0},
      {"0x10", false, 0},
      {"INF", false, 0},
      {"nan", false, 0},
      {"1 2", false, 0},
      {"1e6000", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Extended v = -99;
    EXPECT_EQ(TryStrToFloat(c.text, v), c.valid);
    if (c.valid) {
      EXPECT_EQ(v, c.value);
    } else {
      try {
        StrToFloat(c.text);
        ADD_FAILURE() << "no exception";
      } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(),
                  "'" + AnsiString(c.text) + "' is not a valid floating point value");
      }
    }
  }
  Double d = 0;
  EXPECT_TRUE(TryStrToFloat("0.1", d));
  // The comparison is exact, so parsing must land on the very double that the literal 0.1 denotes.
  EXPECT_EQ(d, 0.1);
  EXPECT_FALSE(TryStrToFloat("1e400", d));  // an Extended, but no Double
}

TEST(FloatText, DecimalSeparatorComesFromTheSettings) {
  TFormatSettings comma = DefaultFormatSettings();
  comma.DecimalSeparator = ',';
  EXPECT_EQ(StrToFloat("12,5", comma), 12.5L);
  // The configured separator replaces the dot and is not merely added to it, so 12.5 is now an
  // error.
  EXPECT_THROW(StrToFloat("12.5", comma), EConvertError);
  EXPECT_EQ(FloatToStr(12.5, comma), "12,5");
  // The process-wide separator, set for a call and restored as the engine does.
  const AnsiChar saved = FormatSettings.DecimalSeparator;
  FormatSettings.DecimalSeparator = ',';
  EXPECT_EQ(StrToFloat("0,25"), 0.25L);
  EXPECT_EQ(FloatToStr(0.25), "0,25");
  // Needed by the check below and by later tests, which expect a decimal point again.
  FormatSettings.DecimalSeparator = saved;
  EXPECT_EQ(StrToFloat("0.25"), 0.25L);
}

TEST(Rounding, RoundTiesGoToEven) {
  struct Case {
    Extended value;
    Int64 rounded;
  };
  // Text formatting takes halves away from zero and turns 2.5 into 3, but Round gives 2 for 2.5
  // and 4 for 3.5. A double still holds 1e15 + 0.5 exactly, so that row is a true tie. The last
  // row is the largest double below 2^63, so it still fits an Int64.
  const std::vector<Case> cases = {
      {0.5, 0},   {1.5, 2},   {2.5, 2},    {3.5, 4},     {-0.5, 0},    {-1.5, -2},
      {-2.5, -2}, {0.49, 0},  {0.51, 1},   {-0.51, -1},  {1e15 + 0.5, 1000000000000000},
      {0.0, 0},   {-0.0, 0},  {123.4, 123}, {9.2233720368547748e18, 9223372036854774784},
  };
  for (const Case& c : cases) EXPECT_EQ(Round(c.value), c.rounded) << c.value;
}

TEST(Rounding, TruncFracInt) {
  // Trunc and Int both cut towards zero, and Frac keeps the sign of its input: -1.25 leaves -0.25.
  EXPECT_EQ(Trunc(1.9), 1);
  EXPECT_EQ(Trunc(-1.9), -1);
  EXPECT_EQ(Trunc(-0.5), 0);
  EXPECT_EQ(Frac(1.25L), 0.25L);
  EXPECT_EQ(Frac(-1.25L), -0.25L);
  EXPECT_EQ(Int(-1.75L), -1.0L);
  EXPECT_EQ(Int(2.5L), 2.0L);
}

TEST(Rounding, ValuesWithoutAnInt64Raise) {
  const std::vector<Extended> bad = {std::nanl(""), std::numeric_limits<Extended>::infinity(),
                                     -std::numeric_limits<Extended>::infinity(), 1e19L, -1e19L,
                                     9223372036854775808.0L};
  for (Extended v : bad) {
    EXPECT_THROW(Round(v), EInvalidOp);
    EXPECT_THROW(Trunc(v), EInvalidOp);
  }
  // The limits are not symmetric: 2^63 is one more than the largest Int64 and raises above, while
  // -2^63 is the smallest Int64 and converts exactly.
  EXPECT_EQ(Trunc(-9223372036854775808.0L), std::numeric_limits<Int64>::min());
}

TEST(CurrencyValues, ConversionsKeepFourDecimals) {
  // Value holds the amount times 10000. So -1.23456 becomes -12345.6 and rounds to -12346, and
  // 0.00004 becomes 0.4 and rounds to 0.
  EXPECT_EQ(FloatToCurr(1.5).Value, 15000);
  EXPECT_EQ(FloatToCurr(-1.23456).Value, -12346);
  EXPECT_EQ(FloatToCurr(0.00004).Value, 0);
  EXPECT_EQ(StrToCurr("12.3456").Value, 123456);
  EXPECT_EQ(StrToCurr("-0.5").Value, -5000);
  EXPECT_EQ(CurrToStr(Currency::FromScaled(123456)), "12.3456");
  EXPECT_EQ(CurrToStr(Currency::FromScaled(-5000)), "-0.5");
  EXPECT_EQ(CurrToStr(Currency::FromScaled(20000)), "2");
  // This text has 19 digits, so it cannot be produced through a conversion limited to 15
  // significant digits.
  EXPECT_EQ(CurrToStr(Currency::FromScaled(std::numeric_limits<Int64>::min())),
            "-922337203685477.5808");
  Currency c;
  EXPECT_FALSE(TryFloatToCurr(1e300, c));
  EXPECT_FALSE(TryStrToCurr("abc", c));
  EXPECT_THROW(StrToCurr("1,5"), EConvertError);
  try {
    FloatToCurr(1e300);
    ADD_FAILURE() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'1E300' is not a valid currency value");
  }
}

TEST(FloatText, TheProcessLocaleChangesNothing) {
  // A null name only queries the locale. The result is copied into a string because later
  // setlocale calls may overwrite the buffer it points to.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  const char* found = nullptr;
  // One installed locale is enough, so the loop stops at the first hit. For a name it does not
  // know, setlocale returns null and leaves the current locale as it is.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"}) {
    if (std::setlocale(LC_ALL, name)) {
      found = name;
      break;
    }
  }
  if (!found) {
    // Nothing needs restoring on this path, since each attempt failed and changed nothing.
    GTEST_SKIP() << "no locale with a decimal comma is installed";
  }
  EXPECT_EQ(FloatToStr(1.5), "1.5");
  EXPECT_EQ(StrToFloat("2.25"), 2.25L);
  EXPECT_EQ(Format("%.2f %e", 1.5, 2.0), "1.50 2.00000000000000E+000");
  // The locale belongs to the whole process. Failed EXPECT_EQ checks do not return early, so this
  // line is still reached after one of them.
  std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace
