/*
 * Converts integers, floating-point values and currency amounts to and from text, and does the
 * rounding and arithmetic for currency. Floating-point output first passes through FloatToDecimal,
 * which rounds into a DecimalRec; the text builders then only lay out those digits. Currency
 * amounts are Int64 counts of ten-thousandths, computed in 128 bits and narrowed by Checked, which
 * raises on overflow. The Try functions answer false on bad input, while their StrTo counterparts
 * raise EConvertError or return a default. Overloads without a settings argument read the global
 * FormatSettings, so their results change with it.
 */
#include "platform/rtl/Numbers.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "platform/rtl/Exception.h"
#include "platform/rtl/FormatSettings.h"

namespace {

// Upper limit for both significant digits and decimals. FloatToDecimal relies on callers clamping
// to it, since its text buffer has a fixed size.
constexpr Integer MaxFloatDigits = 18;

[[noreturn]] void RaiseInvalidInteger(const AnsiString& s) {
  throw EConvertError("'" + s + "' is not a valid integer value");
}

[[noreturn]] void RaiseInvalidFloat(const AnsiString& s) {
  throw EConvertError("'" + s + "' is not a valid floating point value");
}

[[noreturn]] void RaiseInvalidOp() { throw EInvalidOp("Invalid floating point operation"); }

// Answers -1 for a character that is no hex digit, which ParseInteger takes as a syntax error.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Parses an integer text into a value of `bits` width (32 or 64), following
// the rules in the header. The result is sign-extended into an Int64.
bool ParseInteger(const AnsiString& s, int bits, Int64& out) {
  // Only leading blanks are skipped; a trailing blank reaches the digit loop and makes the text
  // invalid. out is written only on success.
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n && s[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (s[i] == '-' || s[i] == '+')) {
    negative = s[i] == '-';
    ++i;
  }
  bool hex = false;
  if (i < n && s[i] == '$') {
    hex = true;
    ++i;
  } else if (i + 1 < n && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  // Catches the empty text as well as a lone sign, '$' or "0x", since no digit is left to read.
  if (i >= n) return false;
  const UInt64 unsignedMax = bits == 64 ? std::numeric_limits<UInt64>::max() : 0xFFFFFFFFull;
  // The magnitude of the most negative value, one more than the largest positive one. Decimal
  // digits are collected up to this limit and the sign is taken into account after the loop.
  const UInt64 signedLimit = (bits == 64 ? 0x8000000000000000ull : 0x80000000ull);
  UInt64 v = 0;
  for (; i < n; ++i) {
    if (hex) {
      const int d = HexValue(s[i]);
      if (d < 0) return false;
      // Another shift would push bits out of the width. Hex may fill all bits, so at 32 bits
      // "$FFFFFFFF" is accepted and becomes -1, while "$100000000" fails here.
      if (v > (unsignedMax >> 4)) return false;
      v = (v << 4) | static_cast<UInt64>(d);
    } else {
      if (s[i] < '0' || s[i] > '9') return false;
      const auto d = static_cast<UInt64>(s[i] - '0');
      // Tests v * 10 + d against the limit without computing it, so nothing can wrap. At 32 bits,
      // v = 214748364 accepts the digit 8 (2147483640 / 10 = 214748364) but not 9 (2147483639 / 10
      // = 214748363).
      if (v > (signedLimit - d) / 10) return false;
      v = v * 10 + d;
    }
  }
  // 2147483648 is valid at 32 bits only after a minus. Hex is exempt because its top bit is
  // allowed to be set.
  if (!hex && v > signedLimit - (negative ? 0 : 1)) return false;
  // Two's complement negation on the unsigned value, which also works for the most negative
  // number, whose magnitude has no signed form.
  if (negative) v = ~v + 1;
  if (bits == 32)
    out = static_cast<Int64>(static_cast<Integer>(static_cast<Cardinal>(v)));
  else
    out = static_cast<Int64>(v);
  return true;
}

// Checks a floating-point text and rewrites it with '.' for the parser,
// which reads no locale.
bool ParseFloat(const AnsiString& s, AnsiChar decimalSeparator, Extended& out) {
  // Blanks are trimmed at both ends, unlike in ParseInteger. From here on, b and e bound the text
  // that must be consumed completely.
  std::size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  AnsiString text;
  std::size_t i = b;
  // A plus is dropped rather than copied, because std::from_chars accepts no leading '+'.
  if (i < e && (s[i] == '+' || s[i] == '-')) {
    if (s[i] == '-') text += '-';
    ++i;
  }
  // Counts digits on both sides of the separator together, so "5." and ".5" are valid with '.' as
  // separator, but the separator alone is not.
  std::size_t digits = 0;
  while (i < e && s[i] >= '0' && s[i] <= '9') {
    text += s[i++];
    ++digits;
  }
  if (i < e && s[i] == decimalSeparator) {
    text += '.';
    ++i;
    while (i < e && s[i] >= '0' && s[i] <= '9') {
      text += s[i++];
      ++digits;
    }
  }
  if (digits == 0) return false;
  if (i < e && (s[i] == 'e' || s[i] == 'E')) {
    text += 'e';
    ++i;
    if (i < e && (s[i] == '+' || s[i] == '-')) text += s[i++];
    std::size_t expDigits = 0;
    while (i < e && s[i] >= '0' && s[i] <= '9') {
      text += s[i++];
      ++expDigits;
    }
    // An 'e' must be followed by at least one digit; "1e" and "1e+" are rejected.
    if (expDigits == 0) return false;
  }
  // Anything left over, such as an inner blank, a thousands separator or a second decimal
  // separator, makes the text invalid.
  if (i != e) return false;
  long double v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) {
    // A value too small for the type is zero; one too large is an error.
    if (r.ec == std::errc::result_out_of_range) {
      // from_chars reports both directions with the same error code, so the sign of the exponent
      // decides: "1e-9999" gives 0 and "1e9999" fails.
      const auto p = text.find('e');
      if (p != AnsiString::npos && text[p + 1] == '-') {
        out = 0;
        return true;
      }
    }
    return false;
  }
  out = v;
  return true;
}

// A value rounded to decimal digits: Value = 0.Digits * 10^Exponent. Digits
// has no trailing zeros and is empty for zero.
struct DecimalRec {
  // Taken from the sign bit, so it can be set while Digits is empty, for negative zero or a
  // negative value rounded to zero. Code that prints a minus must check Digits too.
  bool Negative = false;
  // The point stands before the first digit: 123.45 is "12345" with Exponent 3, and 0.05 is "5"
  // with Exponent -1.
  Integer Exponent = 0;
  AnsiString Digits;
};

// Resetting the exponent gives a value that was rounded away to nothing the same form as a true
// zero.
void StripTrailingZeros(DecimalRec& d) {
  while (!d.Digits.empty() && d.Digits.back() == '0') d.Digits.pop_back();
  if (d.Digits.empty()) d.Exponent = 0;
}

// True when the exact value a (positive, finite) lies exactly halfway
// between two multiples of 10^-decimals, that is when a * 2 * 10^decimals is
// an odd integer. a = m * 2^e with a 64-bit m, and 10^D = 2^D * 5^D.
bool IsDecimalTie(long double a, Integer decimals) {
  int ex = 0;
  const long double fr = std::frexp(a, &ex);
  // frexp gives a fraction from 0.5 up to 1, so scaling by 2^64 yields an integer that holds the
  // whole 64-bit mantissa.
  UInt64 m = static_cast<UInt64>(std::ldexp(fr, 64));
  if (m == 0) return false;
  // The power of two in a * 2 * 10^decimals once m is taken out. For 2.5 and 0 decimals, m is 5 *
  // 2^61 and ex is 2, so twos is -61; m has 61 trailing zero bits, which makes it a tie.
  const Integer twos = ex - 64 + 1 + decimals;
  if (decimals < 0) {
    // With negative decimals the power of five is a divisor, so m must be divisible by it for the
    // result to be an integer. Dividing by an odd number leaves the trailing zero bits of m
    // unchanged.
    const Integer k = -decimals;
    if (k > 27) return false;  // 5^28 exceeds every 64-bit mantissa
    UInt64 p5 = 1;
    for (Integer i = 0; i < k; ++i) p5 *= 5;
    if (m % p5 != 0) return false;
    m /= p5;
  }
  // The product is odd exactly when the trailing zeros of m cancel the negative power of two. A
  // positive twos would make it even.
  return twos <= 0 && std::countr_zero(m) == -twos;
}

Integer DecimalExponentOf(long double a) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, 0);
  const AnsiString sci(buf, r.ptr);
  return std::stoi(sci.substr(sci.find('e') + 1));
}

// Rounds to at most `precision` significant digits and, when decimals >= 0,
// to at most `decimals` digits after the point: one rounding of the exact
// binary value, to the nearest, halves away from zero.
DecimalRec FloatToDecimal(long double value, Integer precision, Integer decimals) {
  DecimalRec d;
  d.Negative = std::signbit(value);
  long double a = std::fabs(value);
  // Zero has no decimal exponent to work with; it returns with empty Digits and keeps its sign.
  if (a == 0) return d;
  const Integer x = DecimalExponentOf(a);  // a = d.ddd * 10^x
  // Chooses the tighter of the two limits. For 123.456 with precision 15 and 2 decimals, precision
  // would allow 12 decimals, so the 2 decimals decide.
  const bool byDecimals = decimals >= 0 && precision - 1 - x > decimals;
  // The conversion below rounds halves to even; a true half is moved just
  // above itself so that it rounds away from zero.
  if (IsDecimalTie(a, byDecimals ? decimals : precision - 1 - x))
    a = std::nextafter(a, std::numeric_limits<long double>::infinity());
  char buf[128];
  if (!byDecimals) {
    const auto r =
        std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, precision - 1);
    const AnsiString sci(buf, r.ptr);
    const auto ePos = sci.find('e');
    for (std::size_t k = 0; k < ePos; ++k)
      if (sci[k] != '.') d.Digits += sci[k];
    // Scientific text has one digit before the point and DecimalRec has none, hence the added 1:
    // "1.2345e+02" gives Exponent 3.
    d.Exponent = std::stoi(sci.substr(ePos + 1)) + 1;
  } else {
    // Below 10^(precision - decimals), so the fixed text is short.
    const auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::fixed, decimals);
    const AnsiString fixed(buf, r.ptr);
    const auto dot = fixed.find('.');
    const AnsiString intPart = fixed.substr(0, dot);
    const AnsiString all =
        intPart + (dot == AnsiString::npos ? AnsiString() : fixed.substr(dot + 1));
    // Leading zeros are not significant and each one lowers the exponent. "0.05" becomes "005"
    // with two zeros skipped, so Digits is "5" and Exponent is 1 - 2 = -1.
    std::size_t lead = 0;
    while (lead < all.size() && all[lead] == '0') ++lead;
    d.Digits = all.substr(lead);
    d.Exponent = static_cast<Integer>(intPart.size()) - static_cast<Integer>(lead);
  }
  StripTrailingZeros(d);
  return d;
}

// minDigits pads with zeros and never cuts; with 0 the exponent takes only the digits it needs.
AnsiString ExponentText(Integer exponent, bool alwaysSign, Integer minDigits) {
  AnsiString result = "E";
  if (exponent < 0)
    result += '-';
  else if (alwaysSign)
    result += '+';
  AnsiString digits = std::to_string(exponent < 0 ? -exponent : exponent);
  while (static_cast<Integer>(digits.size()) < minDigits) digits.insert(digits.begin(), '0');
  return result + digits;
}

// Adds no minus; the callers put it in front. shownDigits pads the mantissa with zeros, and 0
// leaves it at its significant digits.
AnsiString ScientificText(const DecimalRec& d, Integer shownDigits, bool alwaysSign,
                          Integer expDigits, AnsiChar decimalSeparator) {
  AnsiString digits = d.Digits.empty() ? AnsiString("0") : d.Digits;
  if (shownDigits > 0)
    while (static_cast<Integer>(digits.size()) < shownDigits) digits += '0';
  AnsiString result;
  result += digits[0];
  if (digits.size() > 1) {
    result += decimalSeparator;
    result.append(digits, 1, AnsiString::npos);
  }
  // One digit moves in front of the point, so the printed exponent is one less than the stored
  // one. Zero prints exponent 0.
  return result + ExponentText(d.Digits.empty() ? 0 : d.Exponent - 1, alwaysSign, expDigits);
}

// Digits before and after the point of a fixed-notation value.
void FixedParts(const DecimalRec& d, Integer decimals, AnsiString& intPart, AnsiString& fracPart) {
  // Positions outside Digits read as '0' on either side. "12" with Exponent 4 gives "1200"; "5"
  // with Exponent -1 and 3 decimals gives "0" and "050".
  intPart.clear();
  fracPart.clear();
  if (d.Exponent > 0) {
    for (Integer k = 0; k < d.Exponent; ++k)
      intPart += k < static_cast<Integer>(d.Digits.size()) ? d.Digits[k] : '0';
  } else {
    intPart.assign(1, '0');
  }
  for (Integer k = 0; k < decimals; ++k) {
    const Integer idx = d.Exponent + k;
    fracPart += (idx >= 0 && idx < static_cast<Integer>(d.Digits.size())) ? d.Digits[idx] : '0';
  }
}

AnsiString GroupThousands(const AnsiString& intPart, AnsiChar separator) {
  // A NUL separator turns grouping off. Otherwise a separator goes wherever a multiple of three
  // digits remains, so "1234567" is split before the 2 and the 5.
  if (separator == '\0') return intPart;
  AnsiString result;
  const std::size_t n = intPart.size();
  for (std::size_t k = 0; k < n; ++k) {
    if (k > 0 && (n - k) % 3 == 0) result += separator;
    result += intPart[k];
  }
  return result;
}

AnsiString GeneralText(long double value, Integer precision, Integer expDigits,
                       AnsiChar decimalSeparator) {
  // The -1 means no limit on decimals; only precision rounds.
  const DecimalRec d = FloatToDecimal(value, precision, -1);
  if (d.Digits.empty()) return "0";
  AnsiString result = d.Negative ? "-" : "";
  // Fixed notation is kept down to 0.0001, whose Exponent is -3. 0.00001 has Exponent -4 and
  // becomes "1E-5", as does any value with more integer digits than precision.
  if (d.Exponent > precision || d.Exponent < -3)
    return result + ScientificText(d, 0, false, expDigits, decimalSeparator);
  AnsiString intPart, fracPart;
  // Just enough decimals to show the remaining digits; the maximum covers values like 1200, where
  // Digits is shorter than the integer part.
  const Integer decimals = std::max<Integer>(0, static_cast<Integer>(d.Digits.size()) - d.Exponent);
  FixedParts(d, decimals, intPart, fracPart);
  result += intPart;
  if (!fracPart.empty()) result += decimalSeparator + fracPart;
  return result;
}

// number must come without a sign, because the format codes decide where the minus or the
// parentheses go relative to the currency string. Codes not listed fall back to the layout of code
// 0.
AnsiString CurrencyText(const AnsiString& number, bool negative, const TFormatSettings& fs) {
  const AnsiString& c = fs.CurrencyString;
  if (!negative) {
    switch (fs.CurrencyFormat) {
      case 1:
        return number + c;
      case 2:
        return c + " " + number;
      case 3:
        return number + " " + c;
      default:
        return c + number;
    }
  }
  switch (fs.NegCurrFormat) {
    case 1:
      return "-" + c + number;
    case 2:
      return c + "-" + number;
    case 3:
      return c + number + "-";
    case 4:
      return "(" + number + c + ")";
    case 5:
      return "-" + number + c;
    case 6:
      return number + "-" + c;
    case 7:
      return number + c + "-";
    case 8:
      return "-" + number + " " + c;
    case 9:
      return "-" + c + " " + number;
    case 10:
      return number + " " + c + "-";
    case 11:
      return c + " " + number + "-";
    case 12:
      return c + " -" + number;
    case 13:
      return number + "- " + c;
    case 14:
      return "(" + c + " " + number + ")";
    case 15:
      return "(" + number + " " + c + ")";
    default:
      return "(" + c + number + ")";
  }
}

Integer Clamp(Integer v, Integer lo, Integer hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

// ---- integers ------------------------------------------------------------

AnsiString IntToStr(Int64 value) { return std::to_string(value); }

// The loop body runs before the test, so zero still yields one digit. digits is a minimum: 255
// with 4 digits gives "00FF", and longer results are not cut.
AnsiString IntToHex64(UInt64 bits, Integer digits) {
  static const char hexDigits[] = "0123456789ABCDEF";
  AnsiString result;
  do {
    result.insert(result.begin(), hexDigits[bits & 0xF]);
    bits >>= 4;
  } while (bits != 0);
  if (digits > static_cast<Integer>(result.size()))
    result.insert(0, static_cast<std::size_t>(digits) - result.size(), '0');
  return result;
}

// On failure value keeps its former content.
bool TryStrToInt(const AnsiString& s, Integer& value) {
  Int64 v = 0;
  if (!ParseInteger(s, 32, v)) return false;
  value = static_cast<Integer>(v);
  return true;
}

Integer StrToInt(const AnsiString& s) {
  Integer v = 0;
  if (!TryStrToInt(s, v)) RaiseInvalidInteger(s);
  return v;
}

Integer StrToIntDef(const AnsiString& s, Integer defaultValue) {
  Integer v = 0;
  return TryStrToInt(s, v) ? v : defaultValue;
}

bool TryStrToInt64(const AnsiString& s, Int64& value) { return ParseInteger(s, 64, value); }

Int64 StrToInt64(const AnsiString& s) {
  Int64 v = 0;
  if (!TryStrToInt64(s, v)) RaiseInvalidInteger(s);
  return v;
}

Int64 StrToInt64Def(const AnsiString& s, Int64 defaultValue) {
  Int64 v = 0;
  return TryStrToInt64(s, v) ? v : defaultValue;
}

// ---- floating point ------------------------------------------------------

AnsiString FloatToStrF(Extended value, TFloatFormat format, Integer precision, Integer digits,
                       const TFormatSettings& settings) {
  // NaN and infinities must leave here, because FloatToDecimal expects text with digits and an
  // exponent.
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  precision = Clamp(precision, 1, MaxFloatDigits);
  const AnsiChar sep = settings.DecimalSeparator;
  switch (format) {
    case ffGeneral:
      return GeneralText(value, precision, Clamp(digits, 0, 4), sep);
    case ffExponent: {
      const DecimalRec d = FloatToDecimal(value, precision, -1);
      // A string of one or no '-' characters, so negative zero shows no minus.
      AnsiString result(d.Negative && !d.Digits.empty() ? 1 : 0, '-');
      result += ScientificText(d, precision, true, Clamp(digits, 0, 4), sep);
      return result;
    }
    case ffFixed:
    case ffNumber:
    case ffCurrency: {
      digits = Clamp(digits, 0, MaxFloatDigits);
      const DecimalRec d = FloatToDecimal(value, precision, digits);
      // The integer part has more digits than precision can vouch for, so general notation takes
      // over, without grouping or currency string. 12345 with precision 3 gives "1.23E4".
      if (d.Exponent > precision) return GeneralText(value, precision, 0, sep);
      AnsiString intPart, fracPart;
      FixedParts(d, digits, intPart, fracPart);
      if (format != ffFixed) intPart = GroupThousands(intPart, settings.ThousandSeparator);
      AnsiString number = intPart;
      if (!fracPart.empty()) number += sep + fracPart;
      // Judged after rounding: -0.001 with 2 decimals shows as 0.00 without a minus.
      const bool negative = d.Negative && !d.Digits.empty();
      if (format == ffCurrency) return CurrencyText(number, negative, settings);
      return negative ? "-" + number : number;
    }
  }
  return GeneralText(value, precision, 0, sep);
}

AnsiString FloatToStrF(Extended value, TFloatFormat format, Integer precision, Integer digits) {
  return FloatToStrF(value, format, precision, digits, FormatSettings);
}

AnsiString FloatToStr(Extended value, const TFormatSettings& settings) {
  // Fifteen significant digits hide the binary error of a Double, so a Double 0.1 widened to
  // Extended still prints as 0.1.
  return FloatToStrF(value, ffGeneral, 15, 0, settings);
}

AnsiString FloatToStr(Extended value) { return FloatToStr(value, FormatSettings); }

bool TryStrToFloat(const AnsiString& s, Extended& value, const TFormatSettings& settings) {
  return ParseFloat(s, settings.DecimalSeparator, value);
}

bool TryStrToFloat(const AnsiString& s, Extended& value) {
  return TryStrToFloat(s, value, FormatSettings);
}

bool TryStrToFloat(const AnsiString& s, Double& value, const TFormatSettings& settings) {
  Extended v = 0;
  if (!ParseFloat(s, settings.DecimalSeparator, v)) return false;
  // Extended reaches further than Double, so a text such as "1e400" parses but has to be rejected
  // before the narrowing cast.
  if (std::fabs(v) > std::numeric_limits<Double>::max()) return false;
  value = static_cast<Double>(v);
  return true;
}

bool TryStrToFloat(const AnsiString& s, Double& value) {
  return TryStrToFloat(s, value, FormatSettings);
}

Extended StrToFloat(const AnsiString& s, const TFormatSettings& settings) {
  Extended v = 0;
  if (!TryStrToFloat(s, v, settings)) RaiseInvalidFloat(s);
  return v;
}

Extended StrToFloat(const AnsiString& s) { return StrToFloat(s, FormatSettings); }

namespace {

// 2^63 as a long double; values from here on have no Int64.
constexpr long double TwoPow63 = 9223372036854775808.0L;

// The bounds are uneven because -2^63 is a valid Int64 and 2^63 is not. NaN and infinities fail
// the first test.
bool FitsInt64(long double v) { return std::isfinite(v) && v < TwoPow63 && v >= -TwoPow63; }

// Works from the floor, so negative values need no separate case: -2.5 has floor -3 and difference
// 0.5, and as -3 is odd the result is -2. Likewise 2.5 gives 2 and 3.5 gives 4.
long double RoundHalfEven(long double v) {
  const long double f = std::floor(v);
  const long double diff = v - f;
  if (diff > 0.5L) return f + 1;
  if (diff < 0.5L) return f;
  return std::fmod(f, 2.0L) == 0 ? f : f + 1;
}

}  // namespace

Int64 Round(Extended value) {
  if (!FitsInt64(value)) RaiseInvalidOp();
  const long double r = RoundHalfEven(value);
  // Rounding up can leave the range: 2^63 - 0.5 passes the first check but rounds to 2^63.
  if (!FitsInt64(r)) RaiseInvalidOp();
  return static_cast<Int64>(r);
}

// One check is enough here, since cutting off the fraction never increases the magnitude.
Int64 Trunc(Extended value) {
  if (!FitsInt64(value)) RaiseInvalidOp();
  return static_cast<Int64>(std::trunc(value));
}

// The fraction keeps the sign of the value: -2.75 gives -0.75.
Extended Frac(Extended value) { return value - std::trunc(value); }

Extended Int(Extended value) { return std::trunc(value); }

// ---- currency ------------------------------------------------------------

bool TryFloatToCurr(Extended value, Currency& result) {
  if (!std::isfinite(value)) return false;
  // Scales to ten-thousandths and rounds halves to even: 0.03125 becomes 312.5, then 312, which is
  // 0.0312. The range is checked after scaling, as the scaled number is what gets stored.
  const long double scaled = RoundHalfEven(value * 10000.0L);
  if (!FitsInt64(scaled)) return false;
  result.Value = static_cast<Int64>(scaled);
  return true;
}

Currency FloatToCurr(Extended value) {
  Currency c;
  if (!TryFloatToCurr(value, c))
    throw EConvertError("'" + FloatToStr(value) + "' is not a valid currency value");
  return c;
}

// Fails both for bad syntax and for an amount out of range, so StrToCurr raises the same message
// for either.
bool TryStrToCurr(const AnsiString& s, Currency& value) {
  Extended v = 0;
  if (!TryStrToFloat(s, v)) return false;
  return TryFloatToCurr(v, value);
}

Currency StrToCurr(const AnsiString& s) {
  Currency c;
  if (!TryStrToCurr(s, c)) RaiseInvalidFloat(s);
  return c;
}

namespace {

// Uses integers throughout, so an amount prints exactly, with no detour through floating point.
AnsiString GeneralCurrencyText(Currency value, AnsiChar decimalSeparator) {
  const bool negative = value.Value < 0;
  const UInt64 magnitude =
      negative ? ~static_cast<UInt64>(value.Value) + 1 : static_cast<UInt64>(value.Value);
  AnsiString result = negative ? "-" : "";
  result += std::to_string(magnitude / 10000);
  AnsiString frac = std::to_string(magnitude % 10000);
  // Restores the zeros that to_string drops: 120500 splits into 12 and 500, padded to "0500" and
  // then trimmed to "05", giving 12.05.
  frac.insert(0, 4 - frac.size(), '0');
  while (!frac.empty() && frac.back() == '0') frac.pop_back();
  if (!frac.empty()) result += decimalSeparator + frac;
  return result;
}

}  // namespace

AnsiString CurrToStr(Currency value) { return GeneralCurrencyText(value, FormatSettings.DecimalSeparator); }

// ---- currency arithmetic -----------------------------------------------------

namespace {

// GCC's 128-bit integer; the extension keyword keeps pedantic builds quiet.
__extension__ typedef __int128 Int128;

[[noreturn]] void RaiseCurrencyOverflow() { throw EOverflow("Floating point overflow"); }
[[noreturn]] void RaiseCurrencyZeroDivide() { throw EZeroDivide("Floating point division by zero"); }

// Indexed by the power, from 0 to 4; callers must keep their index within that range.
constexpr Int64 PowersOfTen[] = {1, 10, 100, 1000, 10000};

// Results must pass through here before narrowing, or an oversized amount would wrap silently.
Currency Checked(Int128 scaled) {
  if (scaled > std::numeric_limits<Int64>::max() || scaled < std::numeric_limits<Int64>::min())
    RaiseCurrencyOverflow();
  return Currency::FromScaled(static_cast<Int64>(scaled));
}

// Numerator / Denominator rounded to the nearest integer, halves to even.
Int128 DivideHalfEven(Int128 numerator, Int128 denominator) {
  if (denominator == 0) RaiseCurrencyZeroDivide();
  // Moves the sign into the numerator, so the comparisons below can assume a positive denominator.
  if (denominator < 0) {
    numerator = -numerator;
    denominator = -denominator;
  }
  Int128 quotient = numerator / denominator;
  const Int128 remainder = numerator % denominator;
  const Int128 twice = (remainder < 0 ? -remainder : remainder) * 2;
  // Division truncates toward zero, so a correction steps away from zero. The numerator supplies
  // the direction because the quotient may be 0: -2 / 3 truncates to 0 and becomes -1. On a tie
  // only an odd quotient moves: 5 / 2 stays 2, while -7 / 2 goes from -3 to -4.
  if (twice > denominator || (twice == denominator && quotient % 2 != 0)) quotient += numerator < 0 ? -1 : 1;
  return quotient;
}

// The exact scaled value Numerator / Denominator (in ten-thousandths),
// rounded once to Decimals decimals.
Currency RoundedQuotient(Int128 numerator, Int128 denominator, Integer decimals) {
  if (decimals < 0 || decimals > 4) throw EInvalidOp("Invalid floating point operation");
  // The size of one unit of the last kept decimal. Dividing by it and multiplying back clears the
  // lower digits: 1.2350 with 2 decimals is 12350 / 100 = 123.5, rounded to 124 and stored as
  // 12400.
  const Int64 step = PowersOfTen[4 - decimals];
  return Checked(DivideHalfEven(numerator, denominator * step) * step);
}

}  // namespace

Currency Currency::FromInteger(Int64 units) { return Checked(static_cast<Int128>(units) * 10000); }

Currency operator+(Currency a, Currency b) { return Checked(static_cast<Int128>(a.Value) + b.Value); }

Currency operator-(Currency a, Currency b) { return Checked(static_cast<Int128>(a.Value) - b.Value); }

// Negated in 128 bits, so the most negative amount raises an overflow instead of wrapping.
Currency operator-(Currency a) { return Checked(-static_cast<Int128>(a.Value)); }

Currency& operator+=(Currency& a, Currency b) { return a = a + b; }

Currency& operator-=(Currency& a, Currency b) { return a = a - b; }

// The raw product carries the scale twice, so one factor of 10000 is divided out: 1.5 * 2.25 is
// 15000 * 22500 / 10000 = 33750, which is 3.3750.
Currency operator*(Currency a, Currency b) {
  return RoundedQuotient(static_cast<Int128>(a.Value) * b.Value, 10000, 4);
}

// A plain integer factor carries no scale, so the product is exact and needs only the range check.
Currency operator*(Currency a, Int64 b) { return Checked(static_cast<Int128>(a.Value) * b); }

// The numerator is scaled up first because the two scales cancel in the division: 1 / 3 is
// 100000000 / 30000, rounded to 3333, which is 0.3333.
Currency operator/(Currency a, Currency b) {
  if (b.Value == 0) RaiseCurrencyZeroDivide();
  return RoundedQuotient(static_cast<Int128>(a.Value) * 10000, b.Value, 4);
}

Currency Abs(Currency a) { return a.Value < 0 ? -a : a; }

// Rounds once at the end, where a separate multiplication and division would round twice. 10 * 1 /
// 3 with 2 decimals gives 3.33.
Currency CurrMulDiv(Currency a, Currency b, Currency c, Integer decimals) {
  if (c.Value == 0) RaiseCurrencyZeroDivide();
  // (a/1e4 * b/1e4) / (c/1e4) in ten-thousandths is a*b / c exactly.
  return RoundedQuotient(static_cast<Int128>(a.Value) * b.Value, c.Value, decimals);
}

// Rounds halves to even, unlike CurrToStrF: 1.2450 with 2 decimals becomes 1.24 here but is shown
// as 1.25 there.
Currency RoundCurr(Currency value, Integer decimals) { return RoundedQuotient(value.Value, 1, decimals); }

AnsiString CurrToStrF(Currency value, TFloatFormat format, Integer digits, const TFormatSettings& settings) {
  // Only the exponent format goes through Extended; here digits is the minimum number of exponent
  // digits, not of decimals.
  if (format == ffExponent)
    return FloatToStrF(static_cast<Extended>(value.Value) / 10000.0L, format, 18, digits, settings);
  if (format == ffGeneral) return GeneralCurrencyText(value, settings.DecimalSeparator);
  digits = Clamp(digits, 0, MaxFloatDigits);
  // An amount stores four decimals, so rounding stops there and any further requested decimals are
  // filled with zeros: 1.2345 with 6 digits shows as 1.234500.
  const Integer kept = std::min<Integer>(digits, 4);
  const bool negative = value.Value < 0;
  UInt64 magnitude = negative ? ~static_cast<UInt64>(value.Value) + 1 : static_cast<UInt64>(value.Value);
  // The shown digits are rounded with halves away from zero; the magnitude
  // is unsigned, so even the most negative amount rounds without overflow.
  const UInt64 step = static_cast<UInt64>(PowersOfTen[4 - kept]);
  // From here on magnitude counts units of the last kept decimal, which is why it is split by
  // scale and no longer by 10000.
  magnitude = (magnitude + step / 2) / step;
  const UInt64 scale = static_cast<UInt64>(PowersOfTen[kept]);
  AnsiString intPart = std::to_string(magnitude / scale);
  AnsiString fracPart;
  if (kept > 0) {
    fracPart = std::to_string(magnitude % scale);
    fracPart.insert(0, static_cast<std::size_t>(kept) - fracPart.size(), '0');
  }
  fracPart.append(static_cast<std::size_t>(digits - kept), '0');
  if (format != ffFixed) intPart = GroupThousands(intPart, settings.ThousandSeparator);
  AnsiString number = intPart;
  if (!fracPart.empty()) number += settings.DecimalSeparator + fracPart;
  // Tested on the rounded magnitude, so -0.0040 with 2 decimals shows as 0.00 without a minus.
  const bool shownNegative = negative && magnitude != 0;
  if (format == ffCurrency) return CurrencyText(number, shownNegative, settings);
  return shownNegative ? "-" + number : number;
}

AnsiString CurrToStrF(Currency value, TFloatFormat format, Integer digits) {
  return CurrToStrF(value, format, digits, FormatSettings);
}
