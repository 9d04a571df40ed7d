/*
 * Checks the formatter mainly through two tables, one pairing formats and arguments with the
 * expected text, the other with the message of the EConvertError they raise. Further tests cover
 * the ways to pass arguments, the integer types accepted and the wide-character variant.
 * Separators and currency layout come either from a settings object passed first or from the
 * process-wide FormatSettings. One test changes the latter and has to put it back, because the
 * tests after it expect a decimal point.
 */
#include "platform/rtl/Format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "platform/rtl/Exception.h"
#include "platform/rtl/FormatSettings.h"

namespace {

struct FormatCase {
  const char* format;
  std::vector<TVarRec> args;
  const char* expected;
};

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid. Integer precision pads with zeros after the sign and width then adds spaces, so -12
// under %8.5d gives "  -00012". Negative values under %u and %x show the bits at the argument's
// own size: -1 gives eight Fs, Int64(-1) sixteen. For %e the precision counts significant digits,
// so 1234.5 under %.3e gives 1.23E+003.
const std::vector<FormatCase>& Cases() {
  // An explicit index also moves the position for the directives after it: "%1:s %s" with a, b, c
  // gives "b c". A star takes its number from the argument list ahead of the value, so %*.*f reads
  // 6, then 2, then 1.5.
  static const std::vector<FormatCase> cases = {
      // integers
      {"%d", {123}, "123"},
      {"%d", {-123}, "-123"},
      {"%d", {std::numeric_limits<Int64>::max()}, "9223372036854775807"},
      {"%d", {std::numeric_limits<Int64>::min()}, "-9223372036854775808"},
      {"%d", {std::numeric_limits<Integer>::min()}, "-2147483648"},
      {"%d", {Cardinal(4000000000u)}, "4000000000"},
      {"%D", {7}, "7"},
      {"%5d", {42}, "   42"},
      {"%-5d|", {42}, "42   |"},
      {"%.5d", {2011}, "02011"},
      {"%.5d", {123456}, "123456"},
      {"%.5d", {-12}, "-00012"},
      {"%8.5d", {-12}, "  -00012"},
      {"%u", {-1}, "4294967295"},
      {"%u", {Int64(-1)}, "18446744073709551615"},
      {"%x", {255}, "FF"},
      {"%x", {-1}, "FFFFFFFF"},
      {"%x", {Int64(-1)}, "FFFFFFFFFFFFFFFF"},
      {"%.8x", {0x1F}, "0000001F"},
      {"%X", {0xABC}, "ABC"},
      // strings and characters
      {"%s", {"abc"}, "abc"},
      {"%5s", {"abc"}, "  abc"},
      {"%-5s|", {"abc"}, "abc  |"},
      {"%.2s", {"abc"}, "ab"},
      {"%5.1s|", {"abc"}, "    a|"},
      {"%s", {u"wide"}, "wide"},
      {"%s", {u"\u00E4\u0100"}, "\xE4?"},
      {"%s", {'c'}, "c"},
      {"%s", {u'\u00E9'}, "\xE9"},
      {"%s", {AnsiString()}, ""},
      {"[%s]", {static_cast<const char*>(nullptr)}, "[]"},
      // floating point
      {"%f", {1.5}, "1.50"},
      {"%.0f", {2.5}, "3"},
      {"%.0f", {-2.5}, "-3"},
      {"%.2f", {0.125}, "0.13"},
      {"%.2f", {-0.125}, "-0.13"},
      {"%.1f", {-0.04}, "0.0"},
      {"%.3f", {1234.0}, "1234.000"},
      {"%8.2f", {3.14159}, "    3.14"},
      {"%-8.2f|", {3.14159}, "3.14    |"},
      {"%f", {1e20}, "1E20"},
      {"%e", {1234.5}, "1.23450000000000E+003"},
      {"%.3e", {1234.5}, "1.23E+003"},
      {"%.2e", {-1.5e-7}, "-1.5E-007"},
      {"%e", {0.0}, "0.00000000000000E+000"},
      {"%.1e", {9.5}, "1E+001"},
      {"%g", {1.5}, "1.5"},
      {"%g", {1e20}, "1E20"},
      {"%g", {0.0001}, "0.0001"},
      {"%g", {0.00001}, "1E-5"},
      {"%.3g", {1234.5}, "1.23E3"},
      {"%g", {123456789012345.0}, "123456789012345"},
      {"%g", {1234567890123456.0}, "1.23456789012346E15"},
      {"%n", {1234567.891}, "1,234,567.89"},
      {"%.0n", {999.5}, "1,000"},
      {"%n", {-1234.0}, "-1,234.00"},
      {"%m", {1234.5}, "$1,234.50"},
      {"%m", {-1234.5}, "($1,234.50)"},
      {"%.0m", {5.0}, "$5"},
      {"%f", {Currency::FromScaled(15000)}, "1.50"},
      {"%m", {Currency::FromScaled(-25)}, "$0.00"},
      {"%.4m", {Currency::FromScaled(-25)}, "($0.0025)"},
      // pointers
      {"%p", {reinterpret_cast<const void*>(std::uintptr_t{0x1234})}, "0000000000001234"},
      {"%p", {nullptr}, "0000000000000000"},
      // escapes, indexes and stars
      {"100%%", {}, "100%"},
      {"%%%d%%", {5}, "%5%"},
      {"%1:s %0:s", {"a", "b"}, "b a"},
      {"%1:s %s", {"a", "b", "c"}, "b c"},
      {"%0:s%0:s", {"x"}, "xx"},
      {"%*d", {5, 42}, "   42"},
      {"%-*d|", {4, 7}, "7   |"},
      {"%*d|", {-4, 7}, "7|"},
      {"%.*f", {1, 2.25}, "2.3"},
      {"%*.*f", {6, 2, 1.5}, "  1.50"},
      {"%s has %d rows", {"T1", Int64(5000000000)}, "T1 has 5000000000 rows"},
      {"plain text", {}, "plain text"},
      {"extra args ignored", {1, 2}, "extra args ignored"},
  };
  return cases;
}

TEST(Format, DirectivesTable) {
  for (const FormatCase& c : Cases()) {
    // All rows share one assertion, so the trace is what names the failing format.
    SCOPED_TRACE(c.format);
    EXPECT_EQ(Format(c.format, TVarRecs(c.args)), c.expected);
  }
}

struct ErrorCase {
  const char* format;
  std::vector<TVarRec> args;
  const char* message;
};

// Kinds are not converted into each other: the integer 5 fails under %f just as 1.5 fails under
// %d. A star needs an integer too, and its argument counts, so %*d with a single 5 runs out of
// arguments. The last row's message quotes only the first 31 characters of its format, while the
// shorter formats are quoted whole.
TEST(Format, MismatchesRaiseConvertErrors) {
  const std::vector<ErrorCase> cases = {
      {"%d", {"x"}, "Format '%d' invalid or incompatible with argument"},
      {"%d", {1.5}, "Format '%d' invalid or incompatible with argument"},
      {"%u", {true}, "Format '%u' invalid or incompatible with argument"},
      {"%x", {1.5}, "Format '%x' invalid or incompatible with argument"},
      {"%s", {5}, "Format '%s' invalid or incompatible with argument"},
      {"%s", {true}, "Format '%s' invalid or incompatible with argument"},
      {"%f", {5}, "Format '%f' invalid or incompatible with argument"},
      {"%e", {"1"}, "Format '%e' invalid or incompatible with argument"},
      {"%p", {5}, "Format '%p' invalid or incompatible with argument"},
      {"%d", {nullptr}, "Format '%d' invalid or incompatible with argument"},
      {"%k", {1}, "Format '%k' invalid or incompatible with argument"},
      {"abc%", {1}, "Format 'abc%' invalid or incompatible with argument"},
      {"%5", {1}, "Format '%5' invalid or incompatible with argument"},
      {"%-", {1}, "Format '%-' invalid or incompatible with argument"},
      {"%*d", {"x", 1}, "Format '%*d' invalid or incompatible with argument"},
      {"%99999999999d", {1}, "Format '%99999999999d' invalid or incompatible with argument"},
      {"%d %d", {1}, "No argument for format '%d %d'"},
      {"%s", {}, "No argument for format '%s'"},
      {"%2:d", {1}, "No argument for format '%2:d'"},
      {"%*d", {5}, "No argument for format '%*d'"},
      {"Invalid item number - ItemNo = %d, ItemCount = %d", {},
       "No argument for format 'Invalid item number - ItemNo = '"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.format);
    try {
      Format(c.format, TVarRecs(c.args));
      // Reached only when Format returns normally; without it a mismatch that raises nothing would
      // pass.
      ADD_FAILURE() << "no exception";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

TEST(Format, VariadicAndArrayFormsAgree) {
  const std::vector<TVarRec> args = {"Tbl", 12, 2.5};
  const AnsiString expected = "Tbl: 12 rows, 2.50 MB";
  // The same three values go in as separate arguments, as a record array and as a braced list, and
  // must give one text.
  EXPECT_EQ(Format("%s: %d rows, %.2f MB", "Tbl", 12, 2.5), expected);
  EXPECT_EQ(Format("%s: %d rows, %.2f MB", TVarRecs(args)), expected);
  EXPECT_EQ(Format("%s: %d rows, %.2f MB", {"Tbl", 12, 2.5}), expected);
  // Arguments are owned by the records, so temporaries cannot dangle.
  const std::vector<TVarRec> owned = {AnsiString("temp") + "orary", WideString(u"wide")};
  EXPECT_EQ(Format("%s %s", TVarRecs(owned)), "temporary wide");
}

TEST(Format, IntegerKindsOfArguments) {
  enum Color { Red = 3 };
  // An unscoped enum value counts as its number, here 3, and Word(65535) must stay positive
  // instead of turning into -1.
  EXPECT_EQ(Format("%d %d %d %d", Byte(200), Word(65535), SmallInt(-5), Red), "200 65535 -5 3");
  EXPECT_EQ(Format("%d", std::size_t{12}), "12");
  EXPECT_EQ(Format("%x", Cardinal(0xFFFFFFFF)), "FFFFFFFF");
}

TEST(Format, ExplicitSettingsOverrideTheProcessSettings) {
  // This is a local copy, so the process settings keep their decimal point, which the last check
  // of the test confirms.
  TFormatSettings german = DefaultFormatSettings();
  german.DecimalSeparator = ',';
  german.ThousandSeparator = '.';
  german.CurrencyString = "EUR";
  // Layout 3 is amount, space, symbol, and negative layout 8 is the same with a minus in front:
  // 2.0 gives "2,00 EUR" and -2.0 gives "-2,00 EUR".
  german.CurrencyFormat = 3;
  german.NegCurrFormat = 8;
  EXPECT_EQ(Format(german, "%.2f|%n|%m|%m", 5.5, 1234.5, 2.0, -2.0),
            "5,50|1.234,50|2,00 EUR|-2,00 EUR");
  EXPECT_EQ(Format("%.2f", 5.5), "5.50");
}

TEST(Format, ProcessDecimalSeparatorIsUsedAndRestorable) {
  // The setting outlives this test, so it is saved first. A failed EXPECT_EQ does not leave the
  // function, and the restore below still runs.
  const AnsiChar saved = FormatSettings.DecimalSeparator;
  FormatSettings.DecimalSeparator = ',';
  EXPECT_EQ(Format("%.1f %g", 1.25, 0.5), "1,3 0,5");
  FormatSettings.DecimalSeparator = saved;
  EXPECT_EQ(Format("%.1f %g", 1.25, 0.5), "1.3 0.5");
}

TEST(WideFormat, KeepsWideCharactersAndWidensAnsiArguments) {
  // U+1F600 takes two UTF-16 units, so this also shows that a surrogate pair passes through whole,
  // both in the format and in an argument.
  EXPECT_EQ(WideFormat(u"%s=%d", u"\u00E4\u20AC\U0001F600", 3), u"\u00E4\u20AC\U0001F600=3");
  EXPECT_EQ(WideFormat(u"%s|%5s|%s", "\xE4", "ab", 'z'), u"\u00E4|   ab|z");
  EXPECT_EQ(WideFormat(u"%.5d - Native error: %.5d", 7, 30005), u"00007 - Native error: 30005");
  try {
    WideFormat(u"\u0416 %d", "x");
    ADD_FAILURE() << "no exception";
  } catch (const EConvertError& e) {
    // The exception text is narrow, so the Cyrillic letter of the wide format arrives as a
    // question mark.
    EXPECT_EQ(e.Message(), "Format '? %d' invalid or incompatible with argument");
  }
}

}  // namespace
