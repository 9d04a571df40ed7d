#include "platform/rtl/Unicode.h"
#include "platform/rtl/CollationKeys.h"

#include <unicode/ucol.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <string_view>


namespace {

struct CollatorCloser {
  void operator()(UCollator* c) const { ucol_close(c); }
};
using CollatorPtr = std::unique_ptr<UCollator, CollatorCloser>;

// The root collation at the given strength. The collator is only read after
// it is made, and ICU allows concurrent comparisons through one collator.
CollatorPtr MakeRootCollator(UColAttributeValue strength) {
  UErrorCode status = U_ZERO_ERROR;
  CollatorPtr collator(ucol_open("", &status));
  if (U_FAILURE(status) || !collator) {
    // Without ICU's root data no text can be ordered; nothing sensible can
    // continue, and an index built with another order would be corrupt.
    std::abort();
  }
  ucol_setStrength(collator.get(), strength);
  // Punctuation and blanks take part in the order like letters, so that
  // hyphens and apostrophes sort as symbols and trailing blanks count.
  ucol_setAttribute(collator.get(), UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
  ucol_setAttribute(collator.get(), UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
  if (U_FAILURE(status)) std::abort();
  return collator;
}

const UCollator* CaseSensitiveCollator() {
  static const CollatorPtr collator = MakeRootCollator(UCOL_TERTIARY);
  return collator.get();
}

const UCollator* CaseInsensitiveCollator() {
  static const CollatorPtr collator = MakeRootCollator(UCOL_SECONDARY);
  return collator.get();
}

Integer Collate(const UCollator* collator, std::u16string_view s1, std::u16string_view s2) {
  // Strings longer than an int32_t can hold are compared on their first
  // 2^31 - 1 units; no text of the engine comes near that.
  constexpr std::size_t maxLen = 0x7FFFFFFF;
  const auto len1 = static_cast<int32_t>(std::min(s1.size(), maxLen));
  const auto len2 = static_cast<int32_t>(std::min(s2.size(), maxLen));
  switch (ucol_strcoll(collator, s1.data(), len1, s2.data(), len2)) {
    case UCOL_LESS:
      return -1;
    case UCOL_GREATER:
      return 1;
    default:
      return 0;
  }
}

// ISO-8859-1 text widened into a stack buffer when it is short, since key
// comparisons of ANSI text run often and the texts are mostly short.
class Latin1Units {
public:
  explicit Latin1Units(const AnsiString& s) : FSize(s.size()) {
    if (FSize > FLocal.size()) {
      FHeap.resize(FSize);
      FData = FHeap.data();
    } else {
      FData = FLocal.data();
    }
    for (std::size_t i = 0; i < FSize; ++i) FData[i] = static_cast<Byte>(s[i]);
  }
  Latin1Units(const Latin1Units&) = delete;
  Latin1Units& operator=(const Latin1Units&) = delete;
  std::u16string_view View() const { return {FData, FSize}; }

private:
  std::array<char16_t, 128> FLocal;
  WideString FHeap;
  char16_t* FData = nullptr;
  std::size_t FSize;
};

Integer CollateAnsi(const UCollator* collator, const AnsiString& s1, const AnsiString& s2) {
  const Latin1Units w1(s1), w2(s2);
  return Collate(collator, w1.View(), w2.View());
}

template <typename Map>
WideString MapCase(const WideString& s, Map map) {
  WideString result(s);
  for (std::size_t i = 0; i < result.size(); ++i) {
    const char16_t c = result[i];
    if (IsHighSurrogate(c) && i + 1 < result.size() && IsLowSurrogate(result[i + 1])) {
      const UChar32 cp = 0x10000 + ((static_cast<UChar32>(c) - 0xD800) << 10) +
                         (static_cast<UChar32>(result[i + 1]) - 0xDC00);
      const UChar32 mapped = map(cp);
      if (mapped >= 0x10000 && mapped <= 0x10FFFF) {
        result[i] = static_cast<char16_t>(0xD800 + ((mapped - 0x10000) >> 10));
        result[i + 1] = static_cast<char16_t>(0xDC00 + ((mapped - 0x10000) & 0x3FF));
      }
      ++i;
    } else if (!IsHighSurrogate(c) && !IsLowSurrogate(c)) {
      const UChar32 mapped = map(c);
      if (mapped < 0x10000 && !(mapped >= 0xD800 && mapped <= 0xDFFF))
        result[i] = static_cast<char16_t>(mapped);
    }
  }
  return result;
}

// ISO-8859-1 case tables: a byte keeps its value unless its partner is in
// the range too.
struct AnsiCaseTables {
  std::array<Byte, 256> upper{};
  std::array<Byte, 256> lower{};
  AnsiCaseTables() {
    for (int b = 0; b < 256; ++b) {
      const UChar32 u = u_toupper(b);
      const UChar32 l = u_tolower(b);
      upper[b] = static_cast<Byte>(u < 256 ? u : b);
      lower[b] = static_cast<Byte>(l < 256 ? l : b);
    }
  }
};

const AnsiCaseTables& AnsiCase() {
  static const AnsiCaseTables tables;
  return tables;
}

AnsiString MapBytes(const AnsiString& s, const std::array<Byte, 256>& table) {
  AnsiString result(s);
  for (char& c : result) c = static_cast<char>(table[static_cast<Byte>(c)]);
  return result;
}

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

template <typename Fold>
Integer OrdinalCompare(const AnsiString& s1, const AnsiString& s2, Fold fold) {
  const std::size_t n = std::min(s1.size(), s2.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int a = static_cast<Byte>(fold(s1[i]));
    const int b = static_cast<Byte>(fold(s2[i]));
    if (a != b) return a - b;
  }
  if (s1.size() == s2.size()) return 0;
  return s1.size() < s2.size() ? -1 : 1;
}

}  // namespace

Integer WideCompareStr(const WideString& s1, const WideString& s2) {
  return Collate(CaseSensitiveCollator(), s1, s2);
}

Integer WideCompareText(const WideString& s1, const WideString& s2) {
  return Collate(CaseInsensitiveCollator(), s1, s2);
}

WideString WideUpperCase(const WideString& s) {
  return MapCase(s, [](UChar32 c) { return u_toupper(c); });
}

WideString WideLowerCase(const WideString& s) {
  return MapCase(s, [](UChar32 c) { return u_tolower(c); });
}

namespace {

void AppendSortKey(const UCollator* collator, std::u16string_view text, std::string& key) {
  constexpr std::size_t maxLen = 0x7FFFFFFF;
  const auto length = static_cast<int32_t>(std::min(text.size(), maxLen));
  const std::size_t at = key.size();
  // Most keys are a little longer than their text; a second call takes the
  // size the first one asked for.
  std::size_t room = static_cast<std::size_t>(length) * 2 + 16;
  for (;;) {
    key.resize(at + room);
    const int32_t needed = ucol_getSortKey(collator, text.data(), length, reinterpret_cast<uint8_t*>(&key[at]),
                                           static_cast<int32_t>(std::min(room, maxLen)));
    if (needed <= 0) {
      // ICU gives 0 only on an internal failure: an empty key still ends in
      // the zero every key ends in.
      key.resize(at);
      key.push_back('\0');
      return;
    }
    if (static_cast<std::size_t>(needed) <= room) {
      key.resize(at + static_cast<std::size_t>(needed));
      return;
    }
    room = static_cast<std::size_t>(needed);
  }
}

}  // namespace

void AppendWideSortKey(const char16_t* Text, size_t Length, bool CaseSensitive, std::string& Key) {
  AppendSortKey(CaseSensitive ? CaseSensitiveCollator() : CaseInsensitiveCollator(), {Text, Length}, Key);
}

void AppendAnsiSortKey(const char* Text, size_t Length, bool CaseSensitive, std::string& Key) {
  const Latin1Units units(AnsiString(Text, Length));
  AppendSortKey(CaseSensitive ? CaseSensitiveCollator() : CaseInsensitiveCollator(), units.View(), Key);
}

Integer AnsiCompareStr(const AnsiString& s1, const AnsiString& s2) {
  return CollateAnsi(CaseSensitiveCollator(), s1, s2);
}

Integer AnsiCompareText(const AnsiString& s1, const AnsiString& s2) {
  return CollateAnsi(CaseInsensitiveCollator(), s1, s2);
}

namespace {

bool IsPrintableAscii(char c) { return c >= 0x20 && c <= 0x7E; }

}  // namespace

bool AnsiSameText(const AnsiString& s1, const AnsiString& s2) {
  // Up to the first character that is not printable ASCII both texts weigh
  // character by character; a letter pair that differs there (in more than
  // case) differs in its primary weight whatever follows. Anything else goes
  // to the collator, which ignores control characters and maps the rest.
  const size_t n = std::min(s1.size(), s2.size());
  for (size_t i = 0; i < n; ++i) {
    const char a = s1[i];
    const char b = s2[i];
    if (!IsPrintableAscii(a) || !IsPrintableAscii(b)) return AnsiCompareText(s1, s2) == 0;
    if (AsciiUpper(a) != AsciiUpper(b)) return false;
  }
  const AnsiString& longer = s1.size() > n ? s1 : s2;
  for (size_t i = n; i < longer.size(); ++i)
    if (!IsPrintableAscii(longer[i])) return AnsiCompareText(s1, s2) == 0;
  return s1.size() == s2.size();
}

AnsiString AnsiUpperCase(const AnsiString& s) { return MapBytes(s, AnsiCase().upper); }
AnsiString AnsiLowerCase(const AnsiString& s) { return MapBytes(s, AnsiCase().lower); }

AnsiString UpperCase(const AnsiString& s) {
  AnsiString result(s);
  for (char& c : result) c = AsciiUpper(c);
  return result;
}

AnsiString LowerCase(const AnsiString& s) {
  AnsiString result(s);
  for (char& c : result) c = AsciiLower(c);
  return result;
}

Integer CompareStr(const AnsiString& s1, const AnsiString& s2) {
  return OrdinalCompare(s1, s2, [](char c) { return c; });
}

Integer CompareText(const AnsiString& s1, const AnsiString& s2) {
  return OrdinalCompare(s1, s2, AsciiUpper);
}

bool SameText(const AnsiString& s1, const AnsiString& s2) { return CompareText(s1, s2) == 0; }
