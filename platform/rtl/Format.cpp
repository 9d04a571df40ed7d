/*
 * Expands a format text with % directives into narrow or wide text, using one template for both.
 * Run copies literal characters and hands each directive to Directive, which reads index, width
 * and precision, fetches the argument and pads what Convert returns. Numbers are made as narrow
 * text and widened afterwards if needed. All directives share one argument position, so the order
 * in which they are read decides which argument each gets. A malformed directive, a wrong argument
 * type or a missing argument raises EConvertError.
 */
#include "platform/rtl/Format.h"

#include <cstdint>

#include "platform/rtl/Exception.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Strings.h"

namespace {

// Widths and precisions beyond this are refused as invalid rather than
// producing texts of gigabytes.
constexpr Int64 MaxFieldSize = 1 << 20;
// The error message quotes at most this much of the format.
constexpr std::size_t MaxQuotedFormat = 31;

AnsiString ToAnsi(const AnsiString& s) { return s; }
AnsiString ToAnsi(const WideString& s) { return WideToAnsi(s); }

// The constexpr test drops the branch that does not fit S, which would not compile for the other
// text type.
template <typename S>
S FromAnsi(const AnsiString& s) {
  if constexpr (std::is_same_v<S, AnsiString>)
    return s;
  else
    return AnsiToWide(s);
}

template <typename S>
class Formatter {
public:
  using C = typename S::value_type;

  // Settings and format are held by reference and must outlive the formatter.
  Formatter(const TFormatSettings& settings, const S& format, TVarRecs args)
      : FSettings(settings), FFormat(format), FArgs(args) {}

  S Run() {
    const std::size_t n = FFormat.size();
    std::size_t i = 0;
    while (i < n) {
      const C c = FFormat[i];
      if (c != C('%')) {
        FResult += c;
        ++i;
        continue;
      }
      ++i;
      // A lone % at the end of the format is an error, while %% stands for one percent sign.
      if (i >= n) InvalidFormat();
      if (FFormat[i] == C('%')) {
        FResult += C('%');
        ++i;
        continue;
      }
      i = Directive(i);
    }
    return FResult;
  }

private:
  [[noreturn]] void InvalidFormat() const {
    throw EConvertError("Format '" + QuotedFormat() + "' invalid or incompatible with argument");
  }

  [[noreturn]] void ArgumentMissing() const {
    throw EConvertError("No argument for format '" + QuotedFormat() + "'");
  }

  AnsiString QuotedFormat() const { return ToAnsi(S(FFormat.substr(0, MaxQuotedFormat))); }

  // Every fetch moves the position on, including those for a * width or precision.
  const TVarRec& NextArg() {
    if (FArgIndex >= FArgs.size()) ArgumentMissing();
    return FArgs[FArgIndex++];
  }

  // A decimal number or "*" at i; returns false when there is neither.
  bool Number(std::size_t& i, Int64& value) {
    const std::size_t n = FFormat.size();
    if (i < n && FFormat[i] == C('*')) {
      ++i;
      const TVarRec& arg = NextArg();
      if (arg.VType != TVarRec::vtInteger && arg.VType != TVarRec::vtInt64) InvalidFormat();
      value = arg.AsInt64();
      // A * may supply a negative number, so both sides are bounded.
      if (value > MaxFieldSize || value < -MaxFieldSize) InvalidFormat();
      return true;
    }
    if (i >= n || FFormat[i] < C('0') || FFormat[i] > C('9')) return false;
    value = 0;
    while (i < n && FFormat[i] >= C('0') && FFormat[i] <= C('9')) {
      value = value * 10 + (FFormat[i] - C('0'));
      // Checked after every digit, so a long run of digits is refused before value can overflow.
      if (value > MaxFieldSize) InvalidFormat();
      ++i;
    }
    return true;
  }

  std::size_t Directive(std::size_t i) {
    const std::size_t n = FFormat.size();
    // A negative width from "*" pads nothing, as in the original.
    Int64 width = -1;
    Int64 precision = -1;
    bool haveWidth = false;
    bool left = false;
    Int64 v = 0;
    // The first number is an index if a colon follows, otherwise the width. After a width no minus
    // sign is looked for, as it must come before the number.
    if (Number(i, v)) {
      if (i < n && FFormat[i] == C(':')) {
        if (v < 0) InvalidFormat();
        // Moves the shared position, so later directives without an index go on from here: after
        // %1:s a plain %s takes argument 2.
        FArgIndex = static_cast<std::size_t>(v);
        ++i;
      } else {
        width = v;
        haveWidth = true;
      }
    }
    if (!haveWidth) {
      if (i < n && FFormat[i] == C('-')) {
        left = true;
        ++i;
      }
      if (Number(i, v)) width = v;
    }
    if (i < n && FFormat[i] == C('.')) {
      ++i;
      // A point without digits means precision 0, which differs from -1, no precision given. A
      // negative * value also counts as not given.
      precision = 0;
      if (Number(i, v)) precision = v;
    }
    if (i >= n) InvalidFormat();
    C type = FFormat[i++];
    if (type >= C('a') && type <= C('z')) type = static_cast<C>(type - C('a') + C('A'));
    // Fetched after width and precision, so %*.*f takes its arguments in the order width,
    // precision, value.
    const TVarRec& arg = NextArg();
    S text = Convert(static_cast<char>(type), arg, precision);
    // Width only pads; longer text is kept whole. The signed comparison lets negative widths fall
    // through.
    if (width > static_cast<Int64>(text.size())) {
      const S pad(static_cast<std::size_t>(width) - text.size(), C(' '));
      text = left ? text + pad : pad + text;
    }
    FResult += text;
    return i;
  }

  S Convert(char type, const TVarRec& arg, Int64 precision) {
    switch (type) {
      case 'D':
      case 'U':
      case 'X':
        return FromAnsi<S>(IntegerText(type, arg, precision));
      case 'E':
      case 'F':
      case 'G':
      case 'N':
      case 'M':
        return FromAnsi<S>(FloatText(type, arg, precision));
      case 'P':
        if (arg.VType != TVarRec::vtPointer) InvalidFormat();
        // Pads to two hex digits per byte of a pointer, 16 on a 64-bit system.
        return FromAnsi<S>(IntToHex64(reinterpret_cast<std::uintptr_t>(arg.AsPointer()),
                                      static_cast<Integer>(sizeof(void*) * 2)));
      case 'S':
        return StringText(arg, precision);
      default:
        InvalidFormat();
    }
  }

  AnsiString IntegerText(char type, const TVarRec& arg, Int64 precision) {
    if (arg.VType != TVarRec::vtInteger && arg.VType != TVarRec::vtInt64) InvalidFormat();
    const bool is32 = arg.VType == TVarRec::vtInteger;
    const Int64 value = arg.AsInt64();
    bool negative = false;
    AnsiString digits;
    if (type == 'D') {
      negative = value < 0;
      // Negating in unsigned arithmetic also works for the lowest Int64, whose positive
      // counterpart does not fit the signed type.
      digits = std::to_string(negative ? ~static_cast<UInt64>(value) + 1 : static_cast<UInt64>(value));
    } else {
      // A 32-bit argument is narrowed first, so -1 prints as FFFFFFFF with x and not with 16
      // digits.
      const UInt64 bits = is32 ? static_cast<Cardinal>(value) : static_cast<UInt64>(value);
      digits = type == 'U' ? std::to_string(bits) : IntToHex64(bits, 0);
    }
    if (precision > static_cast<Int64>(digits.size()))
      digits.insert(0, static_cast<std::size_t>(precision) - digits.size(), '0');
    // The sign is added after the zeros and does not count toward the precision: -5 with %.3d
    // gives -005.
    return negative ? "-" + digits : digits;
  }

  // Accepts only floating and currency arguments; an integer is refused, not converted.
  AnsiString FloatText(char type, const TVarRec& arg, Int64 precision) {
    Extended value = 0;
    if (arg.VType == TVarRec::vtExtended)
      value = arg.AsExtended();
    else if (arg.VType == TVarRec::vtCurrency)
      value = static_cast<Extended>(arg.AsInt64()) / 10000.0L;
    else
      InvalidFormat();
    // The cast loses nothing, since Number keeps the precision within MaxFieldSize.
    const auto prec = static_cast<Integer>(precision);
    switch (type) {
      case 'E':
        return FloatToStrF(value, ffExponent, precision < 0 ? 15 : prec, 3, FSettings);
      case 'F':
        return FloatToStrF(value, ffFixed, 18, precision < 0 ? 2 : prec, FSettings);
      case 'G':
        return FloatToStrF(value, ffGeneral, precision < 0 ? 15 : prec, 0, FSettings);
      case 'N':
        return FloatToStrF(value, ffNumber, 18, precision < 0 ? 2 : prec, FSettings);
      default:
        return FloatToStrF(value, ffCurrency, 18,
                           precision < 0 ? FSettings.CurrencyDecimals : prec, FSettings);
    }
  }

  S StringText(const TVarRec& arg, Int64 precision) {
    S text;
    switch (arg.VType) {
      case TVarRec::vtAnsiString:
        text = FromAnsi<S>(arg.AsAnsiString());
        break;
      case TVarRec::vtChar:
        text = FromAnsi<S>(AnsiString(1, static_cast<char>(arg.AsInt64())));
        break;
      case TVarRec::vtWideString:
        if constexpr (std::is_same_v<S, AnsiString>)
          text = WideToAnsi(arg.AsWideString());
        else
          text = arg.AsWideString();
        break;
      case TVarRec::vtWideChar: {
        const WideString w(1, static_cast<char16_t>(arg.AsInt64()));
        if constexpr (std::is_same_v<S, AnsiString>)
          text = WideToAnsi(w);
        else
          text = w;
        break;
      }
      default:
        InvalidFormat();
    }
    // For text the precision is a maximum length in units of the result type: %.3s cuts abcdef to
    // abc. Without one the text stays whole.
    if (precision >= 0 && static_cast<Int64>(text.size()) > precision)
      text.resize(static_cast<std::size_t>(precision));
    return text;
  }

  const TFormatSettings& FSettings;
  const S& FFormat;
  TVarRecs FArgs;
  std::size_t FArgIndex = 0;
  S FResult;
};

}  // namespace

AnsiString Format(const TFormatSettings& settings, const AnsiString& format, TVarRecs args) {
  return Formatter<AnsiString>(settings, format, args).Run();
}

// Uses the global FormatSettings; the overload with explicit settings does not depend on it.
AnsiString Format(const AnsiString& format, TVarRecs args) {
  return Format(FormatSettings, format, args);
}

WideString WideFormat(const TFormatSettings& settings, const WideString& format, TVarRecs args) {
  return Formatter<WideString>(settings, format, args).Run();
}

WideString WideFormat(const WideString& format, TVarRecs args) {
  return WideFormat(FormatSettings, format, args);
}
