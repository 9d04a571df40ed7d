#include "engine/foundations/ZDRException.h"

#include <vector>

#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"

namespace {

WideString ComposeMessage(const WideString& text, Integer nativeError) {
  return text + u" - Native error: " + AnsiToWide(Format("%.5d", nativeError));
}

WideString FormatOrMark(const WideString& msg, TVarRecs args) {
  try {
    return WideFormat(msg, args);
  } catch (...) {
    return msg + u" Arguments are invalid!";
  }
}

}  // namespace

EZDRException::EZDRException(Composed, Integer nativeError, const WideString& text)
    : Exception(WideToAnsi(ComposeMessage(text, nativeError))), NativeError(nativeError) {}

EZDRException::EZDRException(Integer nativeError, const WideString& msg)
    : EZDRException(Composed{}, nativeError, msg) {}

EZDRException::EZDRException(Integer nativeError, const AnsiString& msg)
    : EZDRException(Composed{}, nativeError, AnsiToWide(msg)) {}

EZDRException EZDRException::CreateFmt(Integer nativeError, const WideString& msg, TVarRecs args) {
  return EZDRException(Composed{}, nativeError, FormatOrMark(msg, args));
}

EZDRException EZDRException::CreateFmt(Integer nativeError, const AnsiString& msg, TVarRecs args) {
  return CreateFmt(nativeError, AnsiToWide(msg), args);
}

WideString ZDRWideUpperCase(const WideString& s) { return WideUpperCase(s); }
WideString ZDRWideLowerCase(const WideString& s) { return WideLowerCase(s); }

Integer ZDRWideCompare(const WideString& s1, const WideString& s2, bool caseSensitive) {
  return caseSensitive ? WideCompareStr(s1, s2) : WideCompareText(s1, s2);
}

namespace {

bool IsPlainAscii(unsigned c) { return c >= 0x20 && c < 0x7F; }

unsigned ExceptionAsciiUpper(unsigned c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

// One character against one, as the locale comparison with case ignored
// sees them; printable ASCII needs no collator.
bool SameCharIgnoringCase(char16_t a, char16_t b) {
  if (a == b) return true;
  if (IsPlainAscii(a) && IsPlainAscii(b)) return ExceptionAsciiUpper(a) == ExceptionAsciiUpper(b);
  return WideCompareText(WideString(1, a), WideString(1, b)) == 0;
}

template <typename Char>
size_t Length(const Char* s) {
  size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

// Whether the pattern from each position on is "the pattern %" for the step
// that ends a match early. The ANSI matcher asks for the exact text; the wide
// one asks the collator, so text that only collates like "%" counts too.
std::vector<bool> RestIsPercent(const char* pattern, size_t m) {
  std::vector<bool> result(m + 1, false);
  if (m > 0 && pattern[m - 1] == '%') result[m - 1] = true;
  return result;
}

std::vector<bool> RestIsPercent(const char16_t* pattern, size_t m) {
  std::vector<bool> result(m + 1, false);
  // A rest holding a letter or digit can never collate equal to "%".
  bool hasAlnum = false;
  for (size_t p = m; p-- > 0;) {
    const char16_t c = pattern[p];
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) hasAlnum = true;
    if (hasAlnum) continue;
    const WideString rest(pattern + p, m - p);
    result[p] = rest == u"%" || WideCompareText(rest, u"%") == 0;
  }
  return result;
}

// The matching steps run with backtracking to the most recent "%" only: once
// a later "%" has failed at every position, retrying an earlier one cannot
// reach a state the later one did not try, so the answer equals that of the
// full recursive search without its exponential cost.
template <typename Char>
bool LikeMatch(const Char* value, const Char* pattern, bool ignoreCase) {
  const size_t n = Length(value);
  const size_t m = Length(pattern);
  const std::vector<bool> restIsPercent = RestIsPercent(pattern, m);
  size_t v = 0, p = 0;
  size_t starP = 0, starV = 0;
  bool haveStar = false;
  for (;;) {
    bool failed = false;
    if (restIsPercent[p]) return true;
    if (v == n) {
      if (p == m) return true;
      failed = true;
    } else if (p == m) {
      failed = true;
    } else if (pattern[p] == Char('%')) {
      haveStar = true;
      starP = p;
      starV = v;
      ++p;
      continue;
    } else if (!ignoreCase && haveStar && p == starP + 1 && v == starV && pattern[p] != Char('_') &&
               value[v] != pattern[p]) {
      // Right after a "%" a literal character only matches where the value
      // holds it: the positions before the next one would each fail at
      // once, so they are passed over in one scan. None left ends the
      // search as trying them one by one would.
      const Char c = pattern[p];
      size_t next = v + 1;
      while (next < n && value[next] != c) ++next;
      if (next >= n) return false;
      starV = next;
      v = next;
      continue;
    } else if (pattern[p] == Char('_') ||
               (ignoreCase ? SameCharIgnoringCase(static_cast<std::make_unsigned_t<Char>>(value[v]),
                                                  static_cast<std::make_unsigned_t<Char>>(pattern[p]))
                           : value[v] == pattern[p])) {
      ++v;
      ++p;
      continue;
    } else {
      failed = true;
    }
    if (failed) {
      // The "%" is tried against one more character of the value, but never
      // against its empty end.
      if (!haveStar || starV + 1 >= n) return false;
      ++starV;
      v = starV;
      p = starP + 1;
    }
  }
}

}  // namespace

bool AnsiLikeMatch(const char* value, const char* pattern, bool ignoreCase) {
  return LikeMatch(value, pattern, ignoreCase);
}

bool WideLikeMatch(const char16_t* value, const char16_t* pattern, bool ignoreCase) {
  return LikeMatch(value, pattern, ignoreCase);
}
