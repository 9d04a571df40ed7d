// Format and WideFormat: printf-like formatting with the original run-time
// library's directives.
//
// A directive is "%" [index ":"] ["-"] [width] ["." precision] type, where
// index, width and precision are decimal numbers or "*" (taken from the next
// argument, which must be an integer); "%%" is a percent sign. An index sets
// the argument for this directive, and the following ones continue after it.
// Types (upper or lower case):
//   d  integer (32 or 64 bit); precision = minimum digits, zero padded
//   u  integer shown unsigned (32-bit arguments as Cardinal)
//   x  integer in upper-case hexadecimal (two's complement of its width)
//   e  scientific "-d.ddd...E+ddd"; precision = significant digits, default 15
//   f  fixed "-ddd.ddd"; precision = decimals, default 2
//   g  general, shortest of fixed and scientific; precision = significant
//      digits, default 15; the exponent is written as FloatToStr writes it
//      ("1E20", "1E-5")
//   n  as f with thousand separators
//   m  currency with the settings' currency string and formats; precision =
//      decimals, default CurrencyDecimals
//   p  pointer, as upper-case hexadecimal of the pointer's width
//   s  string or character; precision = maximum characters
// Width pads with blanks on the left, or on the right after "-"; a negative
// width from "*" pads nothing. Widths and precisions above 1048576 are refused
// as invalid. Numbers use the decimal and thousand separators of the settings
// and FloatToStrF's rounding.
//
// A directive that does not fit its argument, an unknown directive or a format
// that ends inside a directive raises EConvertError "Format '%s' invalid or
// incompatible with argument"; a directive without an argument raises
// EConvertError "No argument for format '%s'" (with at most the first 31
// characters of the format). Arguments are copied into TVarRec values, so a
// TVarRec never refers to a string it does not own.
#pragma once

#include <concepts>
#include <initializer_list>
#include <span>
#include <string_view>
#include <type_traits>

#include "platform/rtl/Numbers.h"
#include "platform/rtl/Types.h"

struct TFormatSettings;

// One argument of Format: a typed value like the original's open-array
// element.
class TVarRec {
public:
  enum TVarType : Byte {
    vtInteger,
    vtBoolean,
    vtChar,
    vtExtended,
    vtPointer,
    vtWideChar,
    vtAnsiString,
    vtCurrency,
    vtWideString,
    vtInt64,
  };

  TVarRec(Integer v) : VType(vtInteger), FInt(v) {}
  TVarRec(Int64 v) : VType(vtInt64), FInt(v) {}
  // Other integer types: those that fit an Integer are Integers, the rest
  // (Cardinal, 64-bit) are Int64 values (the bits of a UInt64).
  template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, char16_t> &&
             !std::same_as<T, char8_t> && !std::same_as<T, char32_t> && !std::same_as<T, wchar_t>)
  TVarRec(T v)
      : VType((std::is_signed_v<T> ? sizeof(T) <= 4 : sizeof(T) < 4) ? vtInteger : vtInt64),
        FInt(static_cast<Int64>(v)) {}
  TVarRec(bool v) : VType(vtBoolean), FInt(v ? 1 : 0) {}
  TVarRec(AnsiChar v) : VType(vtChar), FInt(static_cast<Byte>(v)) {}
  TVarRec(WideChar v) : VType(vtWideChar), FInt(v) {}
  template <std::floating_point T>
  TVarRec(T v) : VType(vtExtended), FFloat(static_cast<Extended>(v)) {}
  TVarRec(Currency v) : VType(vtCurrency), FInt(v.Value) {}
  TVarRec(const char* s) : VType(vtAnsiString), FAnsi(s ? s : "") {}
  TVarRec(std::string_view s) : VType(vtAnsiString), FAnsi(s) {}
  TVarRec(const AnsiString& s) : VType(vtAnsiString), FAnsi(s) {}
  TVarRec(AnsiString&& s) : VType(vtAnsiString), FAnsi(std::move(s)) {}
  TVarRec(const char16_t* s) : VType(vtWideString), FWide(s ? s : u"") {}
  TVarRec(std::u16string_view s) : VType(vtWideString), FWide(s) {}
  TVarRec(const WideString& s) : VType(vtWideString), FWide(s) {}
  TVarRec(WideString&& s) : VType(vtWideString), FWide(std::move(s)) {}
  TVarRec(const void* p) : VType(vtPointer), FPointer(p) {}
  TVarRec(std::nullptr_t) : VType(vtPointer) {}

  TVarType VType;

  // Integer, Int64, Boolean, Char and WideChar codes, Currency scaled value.
  Int64 AsInt64() const { return FInt; }
  Extended AsExtended() const { return FFloat; }
  const void* AsPointer() const { return FPointer; }
  const AnsiString& AsAnsiString() const { return FAnsi; }
  const WideString& AsWideString() const { return FWide; }

private:
  Int64 FInt = 0;
  Extended FFloat = 0;
  const void* FPointer = nullptr;
  AnsiString FAnsi;
  WideString FWide;
};

using TVarRecs = std::span<const TVarRec>;

AnsiString Format(const AnsiString& format, TVarRecs args);
AnsiString Format(const TFormatSettings& settings, const AnsiString& format, TVarRecs args);
inline AnsiString Format(const AnsiString& format, std::initializer_list<TVarRec> args) {
  return Format(format, TVarRecs(args.begin(), args.size()));
}

WideString WideFormat(const WideString& format, TVarRecs args);
WideString WideFormat(const TFormatSettings& settings, const WideString& format, TVarRecs args);
inline WideString WideFormat(const WideString& format, std::initializer_list<TVarRec> args) {
  return WideFormat(format, TVarRecs(args.begin(), args.size()));
}

template <typename... Args>
  requires(std::constructible_from<TVarRec, const Args&> && ...)
AnsiString Format(const AnsiString& format, const Args&... args) {
  const TVarRec recs[sizeof...(Args) + 1] = {TVarRec(args)..., TVarRec(0)};
  return Format(format, TVarRecs(recs, sizeof...(Args)));
}

template <typename... Args>
  requires(std::constructible_from<TVarRec, const Args&> && ...)
AnsiString Format(const TFormatSettings& settings, const AnsiString& format, const Args&... args) {
  const TVarRec recs[sizeof...(Args) + 1] = {TVarRec(args)..., TVarRec(0)};
  return Format(settings, format, TVarRecs(recs, sizeof...(Args)));
}

template <typename... Args>
  requires(std::constructible_from<TVarRec, const Args&> && ...)
WideString WideFormat(const WideString& format, const Args&... args) {
  const TVarRec recs[sizeof...(Args) + 1] = {TVarRec(args)..., TVarRec(0)};
  return WideFormat(format, TVarRecs(recs, sizeof...(Args)));
}
