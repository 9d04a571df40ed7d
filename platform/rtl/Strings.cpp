/*
 * Implements Pascal-style string operations with 1-based positions, and conversions between
 * single-byte, UTF-16 and UTF-8 text. The string operations are mostly written once as templates
 * over the string type, with thin overloads for AnsiString and WideString at the end. Indexes and
 * counts are clamped or tested before they reach the standard string's members, so out-of-range
 * arguments shorten the work instead of throwing. The conversions do not report bad input either:
 * what cannot be represented becomes '?' or U+FFFD.
 */
#include "platform/rtl/Strings.h"

#include <algorithm>

#include "platform/rtl/Unicode.h"

namespace {

constexpr char32_t ReplacementChar = 0xFFFD;

// Splits cp into groups of six bits, the highest going into the lead byte: U+20AC becomes E2 82
// AC. Surrogates and values above U+10FFFF are not checked here, so callers must replace them
// first.
void AppendUtf8(AnsiString& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

void AppendUtf16(WideString& out, char32_t cp) {
  if (cp < 0x10000) {
    out += static_cast<char16_t>(cp);
  } else {
    // The 20 bits left after the subtraction are split into two halves of ten: U+1F600 leaves
    // 0xF600 and becomes D83D DE00.
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  }
}

// Clamps a 1-based (index, count) pair to a 0-based range of a string of
// length len; returns false when the range is empty.
bool ClampRange(std::size_t len, Integer index, Integer count, std::size_t& start,
                std::size_t& n) {
  if (count <= 0) return false;
  // An index below 1 is moved to 1 without shortening count, so Copy("hello", -2, 3) gives "hel".
  const Int64 first = index < 1 ? 1 : index;
  if (first > static_cast<Int64>(len)) return false;
  start = static_cast<std::size_t>(first - 1);
  // Length 5, index 4 and count 10 give start 3 and n 2.
  n = std::min<std::size_t>(static_cast<std::size_t>(count), len - start);
  return true;
}

template <typename S>
S CopyImpl(const S& s, Integer index, Integer count) {
  std::size_t start = 0, n = 0;
  if (!ClampRange(s.size(), index, count, start, n)) return S();
  return s.substr(start, n);
}

template <typename S>
Integer PosImpl(const S& sub, const S& s) {
  // find would match an empty sub at offset 0, and the answer would be 1.
  if (sub.empty()) return 0;
  const auto p = s.find(sub);
  return p == S::npos ? 0 : static_cast<Integer>(p + 1);
}

template <typename S>
void DeleteImpl(S& s, Integer index, Integer count) {
  // Unlike Copy, an index below 1 removes nothing, so it has to be rejected before ClampRange
  // would move it to 1.
  if (index < 1 || count <= 0 || static_cast<std::size_t>(index) > s.size()) return;
  std::size_t start = 0, n = 0;
  if (ClampRange(s.size(), index, count, start, n)) s.erase(start, n);
}

template <typename S>
void InsertImpl(const S& sub, S& s, Integer index) {
  // Insertion never fails on the index: for "abc", 0 and 1 both insert in front and 10 appends.
  Int64 at = index < 1 ? 0 : static_cast<Int64>(index) - 1;
  if (at > static_cast<Int64>(s.size())) at = static_cast<Int64>(s.size());
  s.insert(static_cast<std::size_t>(at), sub);
}

template <typename S>
bool IsBlank(typename S::value_type c) {
  // Control characters count as blanks along with the space. The unsigned cast keeps bytes from
  // 0x80 up from turning negative and being trimmed.
  return static_cast<std::make_unsigned_t<typename S::value_type>>(c) <= 32;
}

template <typename S>
S TrimImpl(const S& s, bool left, bool right) {
  std::size_t b = 0, e = s.size();
  if (left)
    while (b < e && IsBlank<S>(s[b])) ++b;
  // The scan stops at b, so a text of blanks only ends with b equal to e and gives an empty
  // string.
  if (right)
    while (e > b && IsBlank<S>(s[e - 1])) --e;
  return s.substr(b, e - b);
}

template <typename S, typename Upper>
S StringReplaceImpl(const S& s, const S& oldPattern, const S& newPattern, TReplaceFlags flags,
                    Upper upper) {
  // An empty pattern would match without advancing from, and rfReplaceAll would never finish.
  if (oldPattern.empty()) return s;
  const bool ignoreCase = (flags & rfIgnoreCase) != 0;
  // Case mapping keeps lengths, so positions in the mapped text are positions
  // in the original.
  const S searchIn = ignoreCase ? upper(s) : s;
  const S pattern = ignoreCase ? upper(oldPattern) : oldPattern;
  S result;
  std::size_t from = 0;
  while (true) {
    const auto p = searchIn.find(pattern, from);
    if (p == S::npos) break;
    // The text between matches comes from s, not from searchIn, so it keeps its own case.
    result.append(s, from, p - from);
    result += newPattern;
    // The search goes on after the match in the source text, so inserted text is not searched
    // again: "a" replaced by "aa" in "aba" gives "aabaa".
    from = p + pattern.size();
    if ((flags & rfReplaceAll) == 0) break;
  }
  // Copies the rest, which is the whole of s when nothing matched.
  result.append(s, from, S::npos);
  return result;
}

template <typename S>
S QuotedStrImpl(const S& s) {
  S result;
  result.reserve(s.size() + 2);
  result += '\'';
  for (auto c : s) {
    // An inner quote is doubled: it's becomes 'it''s'.
    if (c == '\'') result += '\'';
    result += c;
  }
  result += '\'';
  return result;
}

}  // namespace

WideString AnsiToWide(const AnsiString& s) {
  WideString result(s.size(), u'\0');
  // Each byte becomes the code unit of the same value. Without the cast to Byte, a signed char
  // such as 0xE9 would widen to 0xFFE9.
  for (std::size_t i = 0; i < s.size(); ++i) result[i] = static_cast<Byte>(s[i]);
  return result;
}

AnsiString WideToAnsi(const WideString& s) {
  AnsiString result;
  result.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    if (c < 0x100) {
      result += static_cast<char>(c);
    } else {
      // A surrogate pair is one character, so its second half is skipped and the pair gives a
      // single '?'.
      if (IsHighSurrogate(c) && i + 1 < s.size() && IsLowSurrogate(s[i + 1])) ++i;
      result += '?';
    }
  }
  return result;
}

bool IsAnsiText(const WideString& s) {
  // True exactly when WideToAnsi would replace nothing.
  return std::all_of(s.begin(), s.end(), [](char16_t c) { return c < 0x100; });
}

AnsiString UTF8Encode(const WideString& s) {
  AnsiString result;
  result.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    if (IsHighSurrogate(c) && i + 1 < s.size() && IsLowSurrogate(s[i + 1])) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
      const char32_t cp = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) +
                          (static_cast<char32_t>(s[i + 1]) - 0xDC00);
      AppendUtf8(result, cp);
      ++i;
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      // A surrogate without its partner has no UTF-8 form.
      AppendUtf8(result, ReplacementChar);
    } else {
      AppendUtf8(result, c);
    }
  }
  return result;
}

WideString UTF8Decode(const AnsiString& s) {
  WideString result;
  result.reserve(s.size());
  const std::size_t n = s.size();
  std::size_t i = 0;
  auto byteAt = [&](std::size_t k) { return static_cast<Byte>(s[k]); };
  while (i < n) {
    const Byte b = byteAt(i);
    if (b < 0x80) {
      result += static_cast<char16_t>(b);
      ++i;
      continue;
    }
    // Length and the allowed range of the second byte (which rules out
    // overlong forms, surrogates and values above U+10FFFF).
    int len = 0;
    Byte lo = 0x80, hi = 0xBF;
    char32_t cp = 0;
    // C0 and C1 could only start overlong forms, so they fall through to the last branch with
    // stray continuation bytes and F5 to FF, each giving one replacement character.
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      cp = b & 0x0F;
      if (b == 0xE0) lo = 0xA0;
      // ED A0 would begin U+D800, the first surrogate.
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      cp = b & 0x07;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      result += static_cast<char16_t>(ReplacementChar);
      ++i;
      continue;
    }
    // Take continuation bytes as long as they fit; a maximal valid prefix
    // that breaks off becomes one replacement character.
    std::size_t k = i + 1;
    int taken = 1;
    bool ok = true;
    while (taken < len) {
      if (k >= n) {
        ok = false;
        break;
      }
      const Byte c = byteAt(k);
      // Only the second byte has a narrowed range; later ones take 80 to BF.
      const Byte l = taken == 1 ? lo : 0x80;
      const Byte h = taken == 1 ? hi : 0xBF;
      if (c < l || c > h) {
        ok = false;
        break;
      }
      // For E2 82 AC, cp goes from 2 to 0x82 and then to 0x20AC.
      cp = (cp << 6) | (c & 0x3F);
      ++k;
      ++taken;
    }
    if (ok)
      AppendUtf16(result, cp);
    else
      result += static_cast<char16_t>(ReplacementChar);
    // k stands at the first byte not taken, which is then decoded afresh: E2 82 41 gives U+FFFD
    // and "A".
    i = k;
  }
  return result;
}

AnsiString Copy(const AnsiString& s, Integer index, Integer count) {
  return CopyImpl(s, index, count);
}
WideString Copy(const WideString& s, Integer index, Integer count) {
  return CopyImpl(s, index, count);
}
Integer Pos(const AnsiString& sub, const AnsiString& s) { return PosImpl(sub, s); }
Integer Pos(const WideString& sub, const WideString& s) { return PosImpl(sub, s); }
void Delete(AnsiString& s, Integer index, Integer count) { DeleteImpl(s, index, count); }
void Delete(WideString& s, Integer index, Integer count) { DeleteImpl(s, index, count); }
void Insert(const AnsiString& sub, AnsiString& s, Integer index) { InsertImpl(sub, s, index); }
void Insert(const WideString& sub, WideString& s, Integer index) { InsertImpl(sub, s, index); }

AnsiString Trim(const AnsiString& s) { return TrimImpl(s, true, true); }
WideString Trim(const WideString& s) { return TrimImpl(s, true, true); }
AnsiString TrimLeft(const AnsiString& s) { return TrimImpl(s, true, false); }
WideString TrimLeft(const WideString& s) { return TrimImpl(s, true, false); }
AnsiString TrimRight(const AnsiString& s) { return TrimImpl(s, false, true); }
WideString TrimRight(const WideString& s) { return TrimImpl(s, false, true); }

AnsiString StringOfChar(AnsiChar ch, Integer count) {
  // A negative count must not reach the size_t cast, where it would become a huge length.
  return count > 0 ? AnsiString(static_cast<std::size_t>(count), ch) : AnsiString();
}
WideString StringOfChar(WideChar ch, Integer count) {
  return count > 0 ? WideString(static_cast<std::size_t>(count), ch) : WideString();
}

AnsiString StringReplace(const AnsiString& s, const AnsiString& oldPattern,
                         const AnsiString& newPattern, TReplaceFlags flags) {
  return StringReplaceImpl(s, oldPattern, newPattern, flags,
                           [](const AnsiString& t) { return AnsiUpperCase(t); });
}
WideString StringReplace(const WideString& s, const WideString& oldPattern,
                         const WideString& newPattern, TReplaceFlags flags) {
  return StringReplaceImpl(s, oldPattern, newPattern, flags,
                           [](const WideString& t) { return WideUpperCase(t); });
}

AnsiString QuotedStr(const AnsiString& s) { return QuotedStrImpl(s); }
WideString QuotedStr(const WideString& s) { return QuotedStrImpl(s); }
