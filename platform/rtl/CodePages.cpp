/*
 * Converts text between code-page bytes and UTF-16 through ICU, and tests whether a converter name
 * can be opened. The public functions open a converter that closes itself on return and hand it to
 * ToWide or FromWide. An empty result can mean empty input, an unknown name or a failed
 * conversion. The system ANSI pair adds a pass that carries five byte values across unchanged, so
 * they survive a round trip.
 */
#include "platform/rtl/CodePages.h"

#include <unicode/ucnv.h>

#include <memory>

namespace {

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// A converter of its own per call: ICU converters keep state and may not be
// shared between threads, and opening one from ICU's cache is cheap.
ConverterPtr OpenConverter(const char* name) {
  // ICU reads a null name as its default converter, so without this test a missing name would
  // convert with whatever that is.
  if (name == nullptr || *name == '\0') return nullptr;
  UErrorCode status = U_ZERO_ERROR;
  ConverterPtr converter(ucnv_open(name, &status));
  if (U_FAILURE(status)) return nullptr;
  return converter;
}

WideString ToWide(UConverter* converter, const AnsiString& bytes) {
  if (bytes.empty()) return {};
  UErrorCode status = U_ZERO_ERROR;
  const UChar replacement = 0xFFFD;
  ucnv_setSubstString(converter, &replacement, 1, &status);
  status = U_ZERO_ERROR;
  // Every byte yields at most two UTF-16 units, also for stateful and
  // multi-byte code pages.
  WideString out(bytes.size() * 2 + 2, u'\0');
  const int32_t length = ucnv_toUChars(converter, out.data(), static_cast<int32_t>(out.size()),
                                       bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  if (U_FAILURE(status)) return {};
  // The buffer was sized for the worst case, 8 units for 3 bytes, so it is cut to what was
  // written.
  out.resize(static_cast<std::size_t>(length));
  return out;
}

AnsiString FromWide(UConverter* converter, const WideString& text) {
  if (text.empty()) return {};
  UErrorCode status = U_ZERO_ERROR;
  ucnv_setSubstChars(converter, "?", 1, &status);
  // Converters with wider units, such as UTF-16, refuse a one-byte substitute. The error is
  // cleared because ICU calls do nothing when entered with a failure status.
  status = U_ZERO_ERROR;
  // With no buffer this only measures, and reports the overflow error as its normal outcome.
  const int32_t needed = ucnv_fromUChars(converter, nullptr, 0, text.data(),
                                         static_cast<int32_t>(text.size()), &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return {};
  AnsiString out(static_cast<std::size_t>(needed), '\0');
  status = U_ZERO_ERROR;
  ucnv_reset(converter);
  ucnv_fromUChars(converter, out.data(), needed, text.data(), static_cast<int32_t>(text.size()),
                  &status);
  if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) return {};
  return out;
}

// Takes a byte or a UTF-16 unit. Bytes must be cast to unsigned char first, or a negative char
// would match nothing.
bool IsUndefinedIn1252(unsigned value) {
  return value == 0x81 || value == 0x8D || value == 0x8F || value == 0x90 || value == 0x9D;
}

constexpr const char* kSystemAnsi = "windows-1252";

}  // namespace

bool CodePageConverterExists(const char* ConverterName) {
  return OpenConverter(ConverterName) != nullptr;
}

WideString CodePageBytesToWide(const AnsiString& Bytes, const char* ConverterName) {
  ConverterPtr converter = OpenConverter(ConverterName);
  if (!converter) return {};
  return ToWide(converter.get(), Bytes);
}

AnsiString WideToCodePageBytes(const WideString& Text, const char* ConverterName) {
  ConverterPtr converter = OpenConverter(ConverterName);
  if (!converter) return {};
  return FromWide(converter.get(), Text);
}

WideString SystemAnsiToWide(const AnsiString& Bytes) {
  // windows-1252 is single-byte: convert byte by byte so that the five
  // undefined bytes keep their value instead of becoming U+FFFD.
  ConverterPtr converter = OpenConverter(kSystemAnsi);
  WideString out;
  out.reserve(Bytes.size());
  std::size_t start = 0;
  // The extra step at i == size flushes the last run. Bytes 41 81 42 give "A", then U+0081, then
  // "B" on that step.
  for (std::size_t i = 0; i <= Bytes.size(); ++i) {
    if (i < Bytes.size() && !IsUndefinedIn1252(static_cast<unsigned char>(Bytes[i]))) continue;
    if (i > start) out += ToWide(converter.get(), Bytes.substr(start, i - start));
    if (i < Bytes.size()) out += static_cast<WideChar>(static_cast<unsigned char>(Bytes[i]));
    start = i + 1;
  }
  return out;
}

AnsiString WideToSystemAnsi(const WideString& Text) {
  ConverterPtr converter = OpenConverter(kSystemAnsi);
  AnsiString out;
  out.reserve(Text.size());
  std::size_t start = 0;
  for (std::size_t i = 0; i <= Text.size(); ++i) {
    // Runs break only at these five units, so a surrogate pair is never split between two
    // conversions.
    if (i < Text.size() && !IsUndefinedIn1252(Text[i])) continue;
    if (i > start) out += FromWide(converter.get(), Text.substr(start, i - start));
    if (i < Text.size()) out += static_cast<char>(Text[i]);
    start = i + 1;
  }
  return out;
}
