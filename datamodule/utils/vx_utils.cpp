/*
 * Text, name, URL, HTML, date and span routines that work on the values handed to them, with a few
 * that also read the clipboard, a file or today's date. The functions share no changing state, so
 * they can be called in any order; the exception is the token reader, which carries its place in
 * the caller's position variable. Mail headers pass through byte widening, word search and charset
 * decoding. Ages and spans are first reduced to whole years, months, weeks or day parts, and the
 * text routines only word those numbers. Failing or senseless input mostly ends in an empty text,
 * zero or a marker value instead of an exception.
 */
#include "datamodule/utils/vx_utils.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <string_view>

#include "datamodule/utils/Charsets.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/win/Errors.h"
#include "platform/win/FileStream.h"
#include "platform/win/Files.h"
#include "platform/win/SecureRandom.h"

namespace {

// The largest Integer; NextParamToken caps its position here, because a text's size may exceed
// what the 1-based Integer position can hold.
constexpr Integer kMaxLength = 0x7FFFFFFF;

// ---- small text helpers ------------------------------------------------------

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// substr shortens the count to what is there, so a text shorter than the prefix compares unequal
// and needs no length test.
bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The comparison is exact in case; RemoveAllIgnoringCase is the counterpart for URL schemes, which
// may come in either case.
AnsiString RemoveAll(const AnsiString& text, const AnsiString& part) {
  return StringReplace(text, part, "", rfReplaceAll);
}

AnsiString RemoveAllIgnoringCase(const AnsiString& text, const AnsiString& part) {
  return StringReplace(text, part, "", rfReplaceAll | rfIgnoreCase);
}

// Each char becomes one wide unit without decoding, which is right for plain ASCII only; UTF-8
// text has to go through UTF8Decode.
WideString Widen(std::string_view ascii) { return WideString(ascii.begin(), ascii.end()); }

// Bytes at or below the blank are separators; bytes of UTF-8 sequences are
// above it.
bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 32; }

// Changes only a to z, so the bytes of UTF-8 sequences, all above 127, pass through unharmed
// whatever the locale.
char UpperASCII(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// The part before the last "/" when there is one.
AnsiString BeforeLastSlash(const AnsiString& s) {
  const std::size_t p = s.rfind('/');
  return p == AnsiString::npos ? s : s.substr(0, p);
}

AnsiString BeforeFirstDot(const AnsiString& s) {
  const std::size_t p = s.find('.');
  return p == AnsiString::npos ? s : s.substr(0, p);
}

// Everything up to and including the first "." dropped; a text without "."
// stays as it is.
AnsiString AfterFirstDot(const AnsiString& s) {
  const std::size_t p = s.find('.');
  return p == AnsiString::npos ? s : s.substr(p + 1);
}

// The second label of a host ("www.example.com" gives "example"), or, when
// that leaves nothing, the first label of the URL without "http://"; then
// capitalised.
AnsiString SiteNameFrom(const AnsiString& start, const AnsiString& url) {
  // The path is cut at its last slash, then the first label is dropped, then everything from the
  // next dot on. A host of one label, such as "localhost", has no dot to cut at and stays whole.
  AnsiString name = BeforeFirstDot(AfterFirstDot(BeforeLastSlash(start)));
  // The fallback starts again from the full URL, since the host part may be empty or end right
  // after its first dot.
  if (name.empty()) name = BeforeFirstDot(BeforeLastSlash(RemoveAllIgnoringCase(url, "http://")));
  // Besides raising the first letter this lowers the other ASCII letters, so "eXAMPLE" becomes
  // "Example".
  name = CapitalizeAfterChars(name, ".;,(){}\"\\");
  // For "/index.html" both attempts leave nothing, as the text before the last slash is empty; the
  // URL itself is then the name.
  return name.empty() ? url : name;
}

// All of these are ASCII, so a search byte by byte can never hit the inside of a UTF-8 sequence.
constexpr std::string_view kFileNameChars = "/|\\<>?*:\"";

// ---- encoded words -------------------------------------------------------------

Integer Base64Value(char c) {
  // Maps the alphabet to 0 to 63; -1 marks every other character, including "=", and lets the
  // decoder skip it.
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// RFC 2045 Base64 that stops at the first "=", skips characters outside the
// alphabet and accepts a last group without its pads.
AnsiString Base64DecodeLenient(std::string_view text) {
  AnsiString out;
  // The low count bits are those not yet written. "TWE=" gives 19, 22 and 4: after 12 bits "M" is
  // written and 4 remain, after the next 6 "a" is written and 2 remain, which are dropped at the
  // "=".
  unsigned bits = 0;
  int count = 0;
  for (char c : text) {
    if (c == '=') break;
    const Integer v = Base64Value(c);
    if (v < 0) continue;
    // Older bits are shifted out at the top. That does no harm, because the value is unsigned and
    // never more than the lowest 14 bits are still needed.
    bits = (bits << 6) | static_cast<unsigned>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

// Q text: "_" is a blank, "=" and two hexadecimal digits one byte; an "="
// without two digits after it stays as it is.
AnsiString QDecode(std::string_view text) {
  AnsiString out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '_') {
      out += ' ';
    } else if (c == '=' && i + 2 < text.size() && HexDigitValue(text[i + 1]) < 16 &&
               HexDigitValue(text[i + 2]) < 16) {
      // Both digits were tested to be below 16, so the value fits one byte; "=41" gives 65, the
      // letter "A".
      out += static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// These spellings are matched exactly as written. A mixed one such as "Utf-8", or a small "b", is
// left to DecodeAnyWord, which ignores case there.
const AnsiString kUtf8BPrefixes[] = {"=?UTF-8?B?", "=?UTF8?B?", "=?utf-8?B?", "=?utf8?B?"};
const AnsiString kUtf8QPrefixes[] = {"=?UTF-8?Q?", "=?UTF8?Q?", "=?utf-8?Q?", "=?utf8?Q?"};

// The parameter is a reference to an array of exactly four, so a prefix table of another length
// does not compile until this and WithoutPrefixesAndEnds are changed.
bool HasAnyOf(const AnsiString& word, const AnsiString (&prefixes)[4]) {
  for (const AnsiString& p : prefixes)
    if (Contains(word, p)) return true;
  return false;
}

AnsiString WithoutPrefixesAndEnds(AnsiString word, const AnsiString (&prefixes)[4]) {
  for (const AnsiString& p : prefixes) word = RemoveAll(word, p);
  return RemoveAll(word, "?=");
}

// The program's reading of a UTF-8 B word: pads supplied when missing, and
// whatever stands after the pads kept as it is. The whole run of "=" counts
// as the pads, so that a word written with one pad does not gain an "=".
WideString DecodeUtf8BWord(const AnsiString& word) {
  // For the content "TWE=" the supplied pads make "TWE===", the run of "=" starts at index 3 and
  // nothing follows it, so the result is "Ma" with no stray "=".
  AnsiString rest = WithoutPrefixesAndEnds(word, kUtf8BPrefixes);
  if (!Contains(rest, "==")) rest += "==";
  const std::size_t pads = rest.find("==");
  // find_first_not_of gives npos when the pads reach the end; the minimum turns that into the
  // size, for which substr returns an empty text instead of throwing.
  const std::size_t after = std::min(rest.size(), rest.find_first_not_of('=', pads));
  return UTF8Decode(Base64DecodeLenient(std::string_view(rest).substr(0, pads + 1))) +
         UTF8Decode(rest.substr(after));
}

WideString DecodeUtf8QWord(const AnsiString& word) {
  return UTF8Decode(QDecode(WithoutPrefixesAndEnds(word, kUtf8QPrefixes)));
}

// Any encoded word "=?charset[*language]?B|Q?text?=", decoded from its
// charset's code page; false when the text is not shaped so.
bool DecodeAnyWord(const AnsiString& word, WideString& result) {
  // Eight is the length of the shortest possible word: "=?", one charset character, "?", the
  // encoding letter, "?" and "?=".
  if (word.size() < 8 || !StartsWith(word, "=?") || word.compare(word.size() - 2, 2, "?=") != 0)
    return false;
  const std::string_view inner = std::string_view(word).substr(2, word.size() - 4);
  const std::size_t charsetEnd = inner.find('?');
  // The size test must stand before the index, since inner may end directly after the charset.
  if (charsetEnd == std::string_view::npos || charsetEnd + 2 >= inner.size() ||
      inner[charsetEnd + 2] != '?')
    return false;
  std::string_view charset = inner.substr(0, charsetEnd);
  // "iso-8859-1*en" is cut to "iso-8859-1"; without a "*" find gives npos and the whole charset is
  // kept.
  charset = charset.substr(0, charset.find('*'));
  const char encoding = UpperASCII(inner[charsetEnd + 1]);
  const std::string_view text = inner.substr(charsetEnd + 3);
  AnsiString bytes;
  if (encoding == 'B')
    bytes = Base64DecodeLenient(text);
  else if (encoding == 'Q')
    bytes = QDecode(text);
  else
    return false;
  // "utf8" is no MIME name, but the program reads it as UTF-8 in every case.
  const AnsiString name(charset);
  // 65001 is the code page number of UTF-8.
  result = CodePageToWide(bytes, SameText(name, "utf8") ? 65001 : CharsetToCodePage(name));
  return true;
}

// The position (0-based) of the "?=" that ends the encoded word starting at
// start: the first one after the charset and the encoding letter, so that a
// Q text beginning with "=" is not cut short. npos when there is none.
std::size_t EncodedWordEnd(const WideString& text, std::size_t start) {
  // The search starts behind the "=?". In "=?utf-8?Q?=41?=" the question marks after charset and
  // letter are at 7 and 9, so the end is found at 13 and not at 9, where "?=" also stands.
  const std::size_t charsetEnd = text.find(u'?', start + 2);
  if (charsetEnd == WideString::npos) return WideString::npos;
  const std::size_t encodingEnd = text.find(u'?', charsetEnd + 1);
  if (encodingEnd == WideString::npos) return WideString::npos;
  return text.find(u"?=", encodingEnd + 1);
}

// Raw header bytes as wide text: UTF-8, or windows-1252 (what the Windows
// programs wrote) when they are no valid UTF-8, so that no byte is lost.
WideString WidenHeaderText(const AnsiString& text) {
  WideString wide = UTF8Decode(text);
  // Encoding the result again must give the same bytes back; a difference shows that something was
  // not UTF-8, and then the whole text, not just the odd byte, is read the other way.
  if (UTF8Encode(wide) != text) wide = SystemAnsiToWide(text);
  return wide;
}

// ---- names ------------------------------------------------------------------

WideString NameKey(const WideString& word) { return RemoveFirstDot(Trim(WideUpperCase(word))); }

// Both sides are trimmed, upper-cased and freed of their first dot, so "dr." finds "Dr". The
// result points into the list and shows the list's own spelling; it is valid only as long as the
// list is not changed. With duplicates the first entry wins.
const WideString* FindByKey(const std::vector<WideString>& list, const WideString& word) {
  const WideString key = NameKey(word);
  for (const WideString& entry : list)
    if (NameKey(entry) == key) return &entry;
  return nullptr;
}

// Lines split at CR LF, CR and LF; a final line without a break counts, a
// trailing break adds none.
std::vector<WideString> SplitLines(const WideString& text) {
  std::vector<WideString> lines;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == u'\r' || text[i] == u'\n') {
      lines.push_back(text.substr(start, i - start));
      // Steps over the LF of a CR LF pair, which would otherwise count as a second break and add
      // an empty line.
      if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      start = ++i;
    } else {
      ++i;
    }
  }
  // Only text after the last break is added here; two breaks in a row have already produced an
  // empty line in the loop.
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// ---- dates and spans ------------------------------------------------------------

bool IsUnset(TDateTime value) { return value <= 1; }

// Midnight cannot be told from a date without a time, so such a value is shown as a date alone.
bool HasTimeOfDay(TDateTime value) { return Frac(value) != 0; }

// A span in days split as the span texts show it: the whole days toward zero,
// and the time of day of the absolute span rounded to the millisecond.
struct TSpanParts {
  // Only Days carries the sign of the span; the other three are never negative.
  Int64 Days;
  Integer Hours;
  Integer Minutes;
  Integer Seconds;
};

TSpanParts SplitSpan(double span) {
  // Counting from the rounded milliseconds keeps a span a hair short of a
  // whole day or hour from showing as 0 of both.
  const Int64 ms = Round(std::fabs(span) * MSecsPerDay);
  TSpanParts parts{};
  // A span of -1.5 gives -1 day and 12 hours. Below one whole day the sign is lost, since Days is
  // 0, so a caller that needs it has to look at the span itself.
  parts.Days = (span < 0 ? -1 : 1) * (ms / MSecsPerDay);
  const Int64 msOfDay = ms % MSecsPerDay;
  parts.Hours = static_cast<Integer>(msOfDay / 3600000);
  // 5400000 ms are 1 hour and 90 minutes in all; the remainder by 60 leaves the 30 that belong
  // beside the hour.
  parts.Minutes = static_cast<Integer>(msOfDay / 60000 % 60);
  parts.Seconds = static_cast<Integer>(msOfDay / 1000 % 60);
  return parts;
}

// The units bring their own blanks, so pieces can be joined directly. Zero takes the plural form.
AnsiString Counted(Int64 count, const char* one, const char* many) {
  return IntToStr(count) + (count == 1 ? one : many);
}

// The pieces of DueInText and TimeAgoText without their "now".
AnsiString DuePieces(TDateTime moment, TDateTime reference) {
  // Only the size of the difference is used, so past and future moments give the same pieces;
  // MarkOverdue looks at the direction.
  const TSpanParts parts = SplitSpan(reference - moment);
  const Int64 days = std::llabs(parts.Days);
  // From one day on the hours and minutes are left out: 2 days and 5 hours read "2 days".
  if (days >= 1) return Counted(days, " day", " days");
  AnsiString text;
  if (parts.Hours >= 1) text = Counted(parts.Hours, " hr ", " hrs ");
  if (parts.Minutes >= 1) text += Counted(parts.Minutes, " min", " mins");
  // Below one minute nothing has been added, and both callers read the empty text as "now".
  return text;
}

// Relies on the callers having handled the empty text already. Trim removes the blank that the
// hours piece leaves when there are no minutes, so "2 hrs " becomes "2 hrs OVERDUE".
AnsiString MarkOverdue(AnsiString text, bool showOverdue, TDateTime moment, TDateTime reference) {
  if (showOverdue && text != "now" && reference > moment) text = Trim(text) + " OVERDUE";
  return text;
}

// The largest fitting unit wins. A single month is not named but told in weeks, which is why the
// month test begins at 2.
AnsiString AgeTextOf(Integer years, Integer months, Integer weeks) {
  if (years == 1) return "1 year";
  if (years > 1) return IntToStrSafe(years) + " years";
  if (months >= 2) return IntToStrSafe(months) + " months";
  return IntToStrSafe(weeks) + (weeks == 1 ? " week" : " weeks");
}

// The leading " - " belongs to the name, so it can be appended to the age text; a year without a
// name, such as 16, adds nothing.
const char* AnniversaryName(Integer years) {
  switch (years) {
    case 1: return " - Paper anniversary";
    case 2: return " - Cotton anniversary";
    case 3: return " - Leather anniversary";
    case 4: return " - Linen anniversary";
    case 5: return " - Wood anniversary";
    case 6: return " - Iron anniversary";
    case 7: return " - Wool anniversary";
    case 8: return " - Bronze anniversary";
    case 9: return " - Copper anniversary";
    case 10: return " - Tin (or aluminium) anniversary";
    case 11: return " - Steel anniversary";
    case 12: return " - Silk anniversary";
    case 13: return " - Lace anniversary";
    case 14: return " - Ivory anniversary";
    case 15: return " - Crystal anniversary";
    case 17: return " - Turquoise anniversary";
    case 20: return " - China (porcelain) anniversary";
    case 25: return " - Silver Jubilee anniversary";
    case 30: return " - Pearl anniversary";
    case 35: return " - Coral (or jade) anniversary";
    case 40: return " - Ruby anniversary";
    case 45: return " - Sapphire anniversary";
    case 50: return " - Golden Jubilee";
    case 55: return " - Emerald anniversary";
    case 60: return " - Diamond Jubilee";
    case 65: return " - Blue Sapphire anniversary";
    case 70: return " - Platinum Jubilee";
    case 75: return " - Diamond wedding anniversary";
    case 80: return " - Oak wedding anniversary";
    default: return "";
  }
}

}  // namespace

// ---- mail headers and names ---------------------------------------------------------

AnsiString GetSubjectHeader(const TStrings& Headers) {
  // Joins a subject that is folded over several lines: each line without ": " after the subject
  // line is appended as it stands.
  AnsiString collected;
  bool collecting = false;
  for (Integer i = 0; i < Headers.Count(); ++i) {
    const AnsiString line = Headers[i];
    if (Contains(line, "Subject: ")) {
      // Another subject line starts the collection afresh, so the last one in the list counts.
      collected.clear();
      collecting = true;
    } else if (Contains(line, ": ")) {
      collecting = false;
    }
    if (collecting) collected += line;
  }
  return RemoveAll(collected, "Subject: ");
}

// Returns the first matching line by itself; unlike the subject, following lines are not joined to
// it.
AnsiString GetFromHeader(const TStrings& Headers) {
  for (Integer i = 0; i < Headers.Count(); ++i) {
    const AnsiString line = Headers[i];
    if (Contains(line, "From: ")) return RemoveAll(line, "From: ");
  }
  return {};
}

WideString DecodeMailHeader(const AnsiString& Text) {
  WideString text = WidenHeaderText(Text);
  // The fixed number of passes guarantees an end: a word that cannot be decoded is put back
  // unchanged, and decoded text may itself contain "=?", so the search could otherwise repeat
  // without limit.
  for (int pass = 0; pass < 11; ++pass) {
    const std::size_t a = text.find(u"=?");
    if (a == WideString::npos) break;
    std::size_t b = EncodedWordEnd(text, a);
    // When the first word lacks a complete frame, the first "?=" in the text is tried as its end.
    if (b == WideString::npos) b = text.find(u"?=");
    // Nothing has changed at this point, so the remaining passes come to the same result and the
    // text is returned as it is.
    if (b == WideString::npos || b <= a) continue;
    const WideString piece = text.substr(a, b - a + 2);
    // Decoding works on bytes, hence the way back through UTF-8. Replacing every occurrence
    // handles repeated identical words in one pass.
    text = StringReplace(text, piece, DecodeEncodedWord(UTF8Encode(piece)), rfReplaceAll);
  }
  return text;
}

// The UTF-8 forms come first because their readers tolerate missing pads and text after them,
// while DecodeAnyWord insists on a full frame. What none of them accepts is returned as plain
// header text.
WideString DecodeEncodedWord(const AnsiString& Word) {
  if (Contains(Word, "?B?") && HasAnyOf(Word, kUtf8BPrefixes)) return DecodeUtf8BWord(Word);
  if (!Contains(Word, "?B?") && Contains(Word, "?Q?") && HasAnyOf(Word, kUtf8QPrefixes))
    return DecodeUtf8QWord(Word);
  WideString decoded;
  if (DecodeAnyWord(Word, decoded)) return decoded;
  return WidenHeaderText(Word);
}

// Anything that is not a digit gives 32, so callers test for a value below 16 before they use it.
Byte HexDigitValue(AnsiChar C) {
  if (C >= '0' && C <= '9') return static_cast<Byte>(C - '0');
  if (C >= 'A' && C <= 'F') return static_cast<Byte>(C - 'A' + 10);
  if (C >= 'a' && C <= 'f') return static_cast<Byte>(C - 'a' + 10);
  return 32;
}

void SplitNameAndAddress(const WideString& Text, WideString& Name, WideString& Address) {
  // Both results are emptied before Text is read, so Text must not be the same object as Name or
  // Address.
  Name.clear();
  Address.clear();
  // Two forms are told apart by the last character: "Name <address>" and "address (Name)". Any
  // other text is taken as an address whole and untrimmed.
  if (!Text.empty() && Text.back() == u'>') {
    const std::size_t open = Text.find(u'<');
    if (open != WideString::npos) {
      // The count leaves out the opening bracket and all before it as well as the closing bracket
      // at the end.
      Address = Trim(Text.substr(open + 1, Text.size() - 1 - (open + 1)));
      Name = Trim(Text.substr(0, open));
    }
  } else if (!Text.empty() && Text.back() == u')') {
    const std::size_t open = Text.find(u'(');
    if (open != WideString::npos) {
      Name = Trim(Text.substr(open + 1, Text.size() - 1 - (open + 1)));
      Address = Trim(Text.substr(0, open));
    }
  } else {
    Address = Text;
  }
  // Layers of quotes are peeled off pair by pair, so a name in single quotes within double ones
  // comes out bare. The length test keeps a lone quote character from being taken as its own
  // partner.
  while (Name.size() > 1 && ((Name.front() == u'"' && Name.back() == u'"') ||
                             (Name.front() == u'\'' && Name.back() == u'\'')))
    Name = Name.substr(1, Name.size() - 2);
}

void SplitPersonName(const WideString& FullName, const std::vector<WideString>* Titles,
                     const std::vector<WideString>* Suffixes, TplixPersonName& Name) {
  // With an empty name or a missing list the record keeps what it had; only after a successful
  // split are its fields overwritten.
  if (FullName.empty() || Titles == nullptr || Suffixes == nullptr) return;
  const std::unique_ptr<std::vector<WideString>> lines = TextToLines(FullName);
  // A name of blanks alone gives no list. Otherwise the list holds at least one word, which makes
  // the call of front() below valid.
  if (!lines) return;
  std::vector<WideString>& words = *lines;

  Name.Prefix.clear();
  // The title is looked for before the suffix and removed, so a single word that stands in both
  // lists counts as the title.
  if (const WideString* title = FindByKey(*Titles, words.front())) {
    Name.Prefix = *title;
    words.erase(words.begin());
  }
  Name.Suffix.clear();
  // The title may have been the only word, and back() on an empty vector is undefined.
  if (!words.empty())
    if (const WideString* suffix = FindByKey(*Suffixes, words.back())) {
      Name.Suffix = *suffix;
      words.pop_back();
    }
  // What remains is shared out by count: one word is the first name, with two the second is the
  // last name, and from three on the second is the middle name.
  Name.FirstName = !words.empty() ? words.front() : WideString();
  Name.LastName = words.size() >= 2 ? words.back() : WideString();
  Name.MiddleName = words.size() >= 3 ? words[1] : WideString();
}

// Returns null, not an empty list, for blank text; the caller owns the list. Line breaks already
// in the text separate words just as blanks do.
std::unique_ptr<std::vector<WideString>> TextToLines(const WideString& Text) {
  const WideString trimmed = Trim(Text);
  if (trimmed.empty()) return nullptr;
  return std::make_unique<std::vector<WideString>>(
      SplitLines(StringReplace(trimmed, u" ", u"\r\n", rfReplaceAll)));
}

// Only one dot goes, so "Ph.D." becomes "PhD.". That is enough for NameKey, where both sides of
// the comparison are treated alike.
WideString RemoveFirstDot(const WideString& Text) {
  WideString result = Text;
  const std::size_t dot = result.find(u'.');
  if (dot != WideString::npos) result.erase(dot, 1);
  return result;
}

// ---- URLs and file names -------------------------------------------------------------

void ParseURL(const AnsiString& URL, AnsiString& Scheme, AnsiString& User, AnsiString& Password,
              AnsiString& Host, AnsiString& Port, AnsiString& Path) {
  // All parts are emptied first, so one missing from the URL reads as empty. URL itself must
  // therefore not be one of the output variables.
  Scheme.clear();
  User.clear();
  Password.clear();
  Host.clear();
  Port.clear();
  Path.clear();
  if (URL.empty()) return;

  AnsiString rest;
  const std::size_t separator = URL.find("://");
  if (separator != AnsiString::npos) {
    Scheme = URL.substr(0, separator);
    rest = URL.substr(separator + 3);
  } else if (URL[0] == '/') {
    Scheme = "http";
    // A single leading slash means a path on the current host, so the other parts stay empty.
    if (URL.size() < 2 || URL[1] != '/') {
      Path = URL;
      return;
    }
    rest = URL.substr(1);
  } else if (SameText(URL.substr(0, 5), "http:")) {
    Scheme = "http";
    if (URL.size() < 7 || URL[6] != '/') {
      Path = URL.substr(5);
      return;
    }
    rest = URL.substr(6);
  } else if (SameText(URL.substr(0, 7), "mailto:")) {
    Scheme = "mailto";
    // The address runs through the same code as a web authority below: what stands before the "@"
    // becomes User and the rest Host.
    rest = URL.substr(URL.find(':') + 1);
  } else {
    rest = URL;
  }

  const std::size_t slash = rest.find('/');
  AnsiString authority = rest;
  if (slash != AnsiString::npos) {
    // The path keeps its leading slash, and a query behind it stays part of it.
    Path = rest.substr(slash);
    authority = rest.substr(0, slash);
  }

  // 1-based positions of the last ":" and the last "@", 0 when absent.
  const std::size_t colonAt = authority.rfind(':');
  const std::size_t atAt = authority.rfind('@');
  const std::size_t f = colonAt == AnsiString::npos ? 0 : colonAt + 1;
  const std::size_t g = atAt == AnsiString::npos ? 0 : atAt + 1;
  if (f == 0 && g == 0) {
    Host = authority;
    return;
  }
  // A colon after the "@" opens the port. In "user:pw@host:80" f is 13 and g is 8, so Port is "80"
  // and Host the 4 characters from index 8.
  if (g < f) {
    Port = authority.substr(f);
    Host = authority.substr(g, f - 1 - g);
    // Without an "@" there is no user part, and g - 1 below would wrap round to a huge count.
    if (g == 0) return;
  } else {
    // Here the last colon, if there is one, stands before the "@" and so belongs to the password,
    // not to a port.
    Host = authority.substr(g);
  }
  const AnsiString userInfo = authority.substr(0, g - 1);
  // Split at the first colon, so a password may contain colons of its own.
  const std::size_t colon = userInfo.find(':');
  if (colon == AnsiString::npos) {
    User = userInfo;
  } else {
    User = userInfo.substr(0, colon);
    Password = userInfo.substr(colon + 1);
  }
}

AnsiString ExtractURLHost(const AnsiString& URL) {
  AnsiString scheme, user, password, host, port, path;
  ParseURL(URL, scheme, user, password, host, port, path);
  // A text without a host, such as a bare path, comes back unchanged, so a non-empty argument
  // never yields an empty result.
  return host.empty() ? URL : host;
}

AnsiString FaviconCacheName(const AnsiString& Text) {
  const AnsiString stripped = RemoveAll(RemoveAll(RemoveAll(Text, "http://"), "https://"), "/favicon.ico");
  AnsiString result;
  for (char c : stripped)
    if (c == '.' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
      result += c;
  return result;
}

AnsiString GuessSiteName(const AnsiString& URL) {
  AnsiString scheme, user, password, host, port, path;
  ParseURL(URL, scheme, user, password, host, port, path);
  // Works from the parsed host, free of user, password and port, whereas URLToSiteName only strips
  // known schemes from the text.
  return SiteNameFrom(host, URL);
}

AnsiString URLToSiteName(const AnsiString& URL) {
  AnsiString start = URL;
  for (const char* scheme : {"http://", "https://", "ftp://", "news://"})
    start = RemoveAllIgnoringCase(start, scheme);
  return SiteNameFrom(start, URL);
}

AnsiString URLLastPart(const AnsiString& Text) {
  // Takes the separators of paths and URLs alike: "C:\docs\a.txt" gives "a.txt", and a text ending
  // in a separator gives an empty one.
  const std::size_t last = Text.find_last_of("/\\:");
  return last == AnsiString::npos ? Text : Text.substr(last + 1);
}

AnsiString TitleToFileName(const AnsiString& Text) {
  // The last part must be taken first; once the separators had been removed as invalid characters,
  // the whole path would run together into one name.
  AnsiString name = RemoveInvalidFileNameChars(URLLastPart(Text));
  // The limit counts bytes, not characters, so names in other scripts are cut after fewer letters.
  if (name.size() > 200) {
    // cut is the index of the first byte to drop. If a three-byte character fills bytes 199 to
    // 201, index 200 is a continuation byte, cut moves back to 199 and the character goes as a
    // whole.
    std::size_t cut = 200;
    // Never end inside a UTF-8 sequence: back up over continuation bytes.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  return name;
}

AnsiString RemoveInvalidFileNameChars(const AnsiString& Text) {
  return ReplaceInvalidFileNameChars(Text, "");
}

AnsiString ReplaceInvalidFileNameChars(const AnsiString& Text, const AnsiString& Replacement) {
  AnsiString result;
  for (char c : Text) {
    if (kFileNameChars.find(c) != std::string_view::npos)
      result += Replacement;
    else
      result += c;
  }
  return result;
}

// ---- HTML ----------------------------------------------------------------------------

WideString StripHTMLTags(const WideString& Text) {
  // One pass with a single flag. A ">" is never written, even outside a tag, and a "<" that is not
  // closed swallows the rest of the text.
  WideString out;
  bool inTag = false;
  std::size_t i = 0;
  while (i < Text.size()) {
    const WideChar c = Text[i];
    if (c == u'<') {
      inTag = true;
    } else if (c == u'>') {
      inTag = false;
    } else if (inTag) {
      // nothing inside a tag is written
    } else if (c >= 1 && c <= 32) {
      // Each control character gives its own blank, so a CR LF pair becomes two;
      // HTMLToPlainTextLines relies on this to find the line breaks again.
      out += u' ';
    } else if (c == u'&' && i + 1 < Text.size() && Text[i + 1] == u'#') {
      // Looks for the ";" within a limited distance, so that a stray "&#" does not run on through
      // the text. For "&#65;" the part handed on is "#65", without the "&" and the ";".
      std::size_t j = i + 1;
      while (j < Text.size() && Text[j] != u';' && j - i <= 20) ++j;
      out += DecodeNumericEntity(Text.substr(i + 1, j - (i + 1)));
      if (j >= Text.size()) break;
      i = Text[j] == u';' ? j + 1 : j;
      // i already stands behind the entity, so the step at the end of the loop must be passed
      // over.
      continue;
    } else {
      out += c;
    }
    ++i;
  }
  return out;
}

namespace {

// The four named entities the program writes, in this order, one after the
// other: "&amp;lt;" therefore ends as "<".
WideString DecodeNamedEntities(WideString text) {
  text = StringReplace(text, u"&amp;", u"&", rfReplaceAll);
  text = StringReplace(text, u"&lt;", u"<", rfReplaceAll);
  text = StringReplace(text, u"&gt;", u">", rfReplaceAll);
  return StringReplace(text, u"&nbsp;", u" ", rfReplaceAll);
}

}  // namespace

WideString HTMLEscape(const WideString& Text) {
  WideString result;
  // Reading the source once, character by character, keeps the "&" of an inserted entity from
  // being escaped again.
  for (char16_t c : Text) switch (c) {
      case u'&': result += u"&amp;"; break;
      case u'<': result += u"&lt;"; break;
      case u'>': result += u"&gt;"; break;
      case u'"': result += u"&quot;"; break;
      default: result += c;
    }
  return result;
}

WideString HTMLToPlainText(const WideString& Text) {
  // Tags are removed before the entities are decoded; the other way round "&lt;b&gt;" would turn
  // into a tag and vanish from the text.
  return Trim(DecodeNamedEntities(StripHTMLTags(Text)));
}

WideString HTMLToPlainTextLines(const WideString& Text) {
  // A pair of blanks stands for a line break, which StripHTMLTags makes of every CR LF. The final
  // Trim drops breaks at either end.
  return Trim(StringReplace(DecodeNamedEntities(StripHTMLTags(Text)), u"  ", u"\r\n", rfReplaceAll));
}

WideString DecodeNumericEntity(const WideString& Text) {
  if (Text.empty() || Text[0] != u'#') return u"&";
  Integer code = 0;
  // 65535 is the most a single wide character holds. Zero, larger numbers and anything that is not
  // a number show as "X".
  if (!TryStrToInt(UTF8Encode(Text.substr(1)), code) || code <= 0 || code > 65535) return u"X";
  return WideString(1, static_cast<WideChar>(code));
}

AnsiString ColorToHTML(Integer Color) {
  // The lowest byte is red, the next green and the third blue, the reverse of the HTML order:
  // 0x0080FF gives "#FF8000". The top byte is ignored.
  const Cardinal c = static_cast<Cardinal>(Color);
  return "#" + IntToHex(c & 0xFF, 2) + IntToHex((c >> 8) & 0xFF, 2) + IntToHex((c >> 16) & 0xFF, 2);
}

// ---- sizes, speeds, HTTP -------------------------------------------------------------------

namespace {

AnsiString ScaledText(Int64 value, const char* unit, const char* kilo, const char* mega,
                      const char* giga) {
  constexpr Int64 K = 1024;
  // A negative amount has no text, which lets a caller pass an unknown size through.
  if (value < 0) return {};
  if (value < K) return IntToStr(value) + unit;
  // The cast to double keeps the fraction: 1536 gives 1.5, where integer division would give 1.
  // Each step is 1024, for bit rates too, and beyond the last unit the number simply grows.
  if (value < K * K) return Format(kilo, {static_cast<double>(value) / K});
  if (value < K * K * K) return Format(mega, {static_cast<double>(value) / (K * K)});
  return Format(giga, {static_cast<double>(value) / (K * K * K)});
}

}  // namespace

AnsiString FormatByteSize(Int64 Bytes) {
  return ScaledText(Bytes, " bytes", "%.1f KB", "%.1f MB", "%.1f GB");
}

AnsiString FormatBitRate(Int64 Bits) {
  return ScaledText(Bits, " bps", "%.1f Kbps", "%.1f Mbps", "%.1f Gbps");
}

AnsiString FormatShortByteSize(Integer Bytes) {
  return ScaledText(Bytes, " b", "%.1f k", "%.1f M", "%.1f G");
}

AnsiString HttpStatusText(Integer Code) {
  switch (Code) {
    // 0, -1 and 1000 are no HTTP codes but states of the program itself, sharing the same number
    // range.
    case 0: return "Not Checked";
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Moved Temporarily";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "None Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Request Entity Too Large";
    case 414: return "Request-URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Requested Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 1000: return "Unknown Error";
    case -1: return "No Connection";
    default: return "Unknown Response";
  }
}

// ---- dates ----------------------------------------------------------------------------------

AnsiString DateTimeToShortText(TDateTime DateTime) {
  // Values up to 1 count as "no date", so an empty field shows nothing instead of a date at the
  // start of the calendar.
  if (IsUnset(DateTime)) return {};
  return FormatDateTime(HasTimeOfDay(DateTime) ? "ddddd t" : "ddddd", DateTime);
}

AnsiString TimeToShortText(TDateTime DateTime) {
  if (IsUnset(DateTime)) return {};
  // Midnight is written out here, unlike in DateTimeToShortText, because the caller asked for the
  // time alone.
  return FormatDateTime("t", DateTime);
}

WideString DateTimeToLongText(TDateTime DateTime) {
  if (IsUnset(DateTime)) return {};
  return UTF8Decode(FormatDateTime(HasTimeOfDay(DateTime) ? "t, dddddd" : "dddddd", DateTime));
}

TDateTime RecodeYear(Word Year, TDateTime DateTime) {
  if (IsUnset(DateTime)) return 0;
  Word y = 0, m = 0, d = 0;
  DecodeDate(DateTime, y, m, d);
  const Word lastDay = DaysInAMonth(Year, m);
  // 29 February 2024 moved to 2023 becomes 28 February, as the same day does not exist there.
  if (d > lastDay) d = lastDay;
  // EncodeDate gives midnight, so the time of day is added back from the original.
  return EncodeDate(Year, m, d) + Frac(DateTime);
}

WideString DateFilterName(Integer Code) {
  // The code is the index into this table, so the order is fixed: 5 means "Today", and an entry
  // put in the middle would rename all later codes.
  static const char* const kNames[] = {
      "Any, including blank dates",
      "Matches Calendar Section Date",
      "Within Calendar Section Date Range",
      "Within This Month",
      "Within This Week",
      "Today",
      "Today and Yesterday",
      "Today and Tomorrow",
      "Today, Yesterday and Tomorrow",
      "Today +7 days",
      "Today +14 days",
      "Today +21 days",
      "Today +7 days, include Yesterday",
      "Today +14 days, include Yesterday",
      "Today +21 days, include Yesterday",
      "Today Plus or Minus 7 days",
      "Today Plus or Minus 14 days",
      "Today Plus or Minus 21 days",
  };
  if (Code < 0 || Code >= static_cast<Integer>(std::size(kNames))) return u"Unknown";
  return Widen(kNames[Code]);
}

// ---- command-line tokens ----------------------------------------------------------------------

AnsiString NextParamToken(const AnsiString& Text, Integer& Position) {
  // A NUL byte ends the text, as it ends the command line it stands for.
  const std::size_t end = std::min(Text.size(), Text.find('\0'));
  // Position counts from 1; anything lower starts at the beginning.
  std::size_t p = Position < 1 ? 0 : static_cast<std::size_t>(Position - 1);
  for (;;) {
    while (p < end && IsBlankOrControl(Text[p])) ++p;
    // An empty pair of quotes in front of a token is passed over, because an empty token is the
    // sign that the text is finished.
    if (p + 1 < end && Text[p] == '"' && Text[p + 1] == '"')
      p += 2;
    else
      break;
  }
  AnsiString token;
  while (p < end && !IsBlankOrControl(Text[p])) {
    // Quotes may open in the middle of a token and only shield blanks: a"b c"d is read as the one
    // token "ab cd".
    if (Text[p] == '"') {
      ++p;
      while (p < end && Text[p] != '"') token += Text[p++];
      // The closing quote is skipped if there is one; an unclosed quote takes in everything up to
      // the end.
      if (p < end) ++p;
    } else {
      token += Text[p++];
    }
  }
  // Left on the character behind the token, ready for the next call: after "one" in "one two" it
  // is 4. The cap keeps the addition of 1 within Integer.
  Position = static_cast<Integer>(std::min<std::size_t>(p, kMaxLength - 1) + 1);
  return token;
}

AnsiString GetParamToken(const AnsiString& Text, Integer N) {
  if (N < 0) return {};
  Integer position = 1;
  AnsiString token;
  // N counts from 0, so N + 1 tokens are read, each time from the start of the text. Too few
  // tokens give the same empty text as a negative N.
  for (Integer i = 0; i <= N; ++i) {
    token = NextParamToken(Text, position);
    if (token.empty()) return {};
  }
  return token;
}

Integer ParamTokenCount(const AnsiString& Text) {
  // Counting can stop at the first empty token, since NextParamToken returns one only at the end
  // of the text.
  Integer position = 1;
  Integer count = 0;
  while (!NextParamToken(Text, position).empty()) ++count;
  return count;
}

// ---- other texts --------------------------------------------------------------------------------

void SplitText(const AnsiString& Text, AnsiChar Separator, TStrings& List) {
  List.Clear();
  std::size_t start = 0;
  for (std::size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] == Separator) {
      List.Add(Text.substr(start, i - start));
      start = i + 1;
    }
  }
  // A separator at the end adds no empty entry, but one at the start or two in a row do: "a,,b,"
  // gives "a", "" and "b".
  if (start < Text.size()) List.Add(Text.substr(start));
}

AnsiString WordAtPosition(const AnsiString& Text, Integer Position) {
  const Integer length = static_cast<Integer>(Text.size());
  // One past the last character is allowed, which is where a caret stands behind the text.
  if (Position < 1 || Position > length + 1) return {};
  // With 1-based positions, first - 2 is the index of the character to the left. In "open the
  // file" position 6 gives "the", and position 5, on the blank, still gives "open".
  Integer first = Position;
  while (first > 1 && Text[first - 2] != ' ') --first;
  Integer last = Position;
  while (last <= length && Text[last - 1] != ' ') ++last;
  return Text.substr(first - 1, last - first);
}

AnsiString CapitalizeWords(const AnsiString& Text, const AnsiString& SkipChars,
                           const AnsiString& Delimiters) {
  AnsiString result = LowerCase(Text);
  // Delimiters count as skipped too. The last loop below stops on a delimiter, and unless the
  // first loop steps over it the outer loop would never move on.
  const auto isSkipped = [&](char c) {
    return SkipChars.find(c) != AnsiString::npos || Delimiters.find(c) != AnsiString::npos;
  };
  std::size_t i = 0;
  while (i < result.size()) {
    while (i < result.size() && isSkipped(result[i])) ++i;
    // With "(" to skip and a blank as delimiter, "(hello world" becomes "(Hello World".
    if (i < result.size()) result[i] = UpperASCII(result[i]);
    while (i < result.size() && Delimiters.find(result[i]) == AnsiString::npos) ++i;
  }
  return result;
}

AnsiString CapitalizeAfterChars(const AnsiString& Text, const AnsiString& Characters) {
  AnsiString result = Text;
  for (std::size_t i = 0; i < result.size(); ++i) {
    // The first character counts as following a delimiter. With "-" in Characters, "north-WEST"
    // becomes "North-West".
    if (i == 0 || Characters.find(Text[i - 1]) != AnsiString::npos)
      result[i] = UpperASCII(Text[i]);
    else
      result[i] = LowerCaseASCIIChar(Text[i]);
  }
  return result;
}

AnsiChar LowerCaseASCIIChar(AnsiChar C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C + 32) : C; }

TFontStyles TextToFontStyle(const AnsiString& Text) {
  TFontStyles style;
  // Letters may come in any order but must be capitals; others are ignored. FontStyleToText writes
  // the same letters, so its output reads back to the same style.
  if (Contains(Text, "B")) style.Include(fsBold);
  if (Contains(Text, "U")) style.Include(fsUnderline);
  if (Contains(Text, "I")) style.Include(fsItalic);
  if (Contains(Text, "S")) style.Include(fsStrikeOut);
  return style;
}

AnsiString FontStyleToText(TFontStyles Style) {
  AnsiString text;
  if (Style.Contains(fsBold)) text += 'B';
  if (Style.Contains(fsUnderline)) text += 'U';
  if (Style.Contains(fsItalic)) text += 'I';
  if (Style.Contains(fsStrikeOut)) text += 'S';
  return text;
}

AnsiString PadToBlockSize(const AnsiString& Text, Integer N) {
  // Guards the division below against zero; a senseless block size leaves the text as it is.
  if (N < 1) return Text;
  const std::size_t n = static_cast<std::size_t>(N);
  // Empty text is excluded on purpose and receives a whole block of NUL bytes. With N of 8,
  // lengths 0, 5 and 8 all end as 8, and 9 becomes 16.
  if (!Text.empty() && Text.size() % n == 0) return Text;
  AnsiString padded = Text;
  padded.resize(n * (Text.size() / n + 1), '\0');
  return padded;
}

Integer InchesToMM(Double Inches) { return static_cast<Integer>(Round(Inches * 25.4)); }

Double MMToInches(Integer Millimetres) {
  // Rounded to hundredths of an inch: 210 mm are 8.2677 inches, 827 hundredths, so 8.27.
  return static_cast<Double>(Round(Millimetres / 25.4 * 100)) / 100;
}

TDateTime GetFileDate(const AnsiString& Path) {
  // A path with a double backslash, as network names have, is answered with 0 without touching the
  // file system; a missing file gives 0 as well.
  if (Contains(Path, "\\\\")) return 0;
  TDateTime age = 0;
  return FileAge(Path, age) ? age : 0;
}

AnsiString AssignText(const AnsiString& Text) { return Text; }

bool ClipboardHasText() {
  // The clipboard is shared with other programs and access can fail at any moment; a failure
  // counts as "no text".
  try {
    return Clipboard()->HasFormat(CF_UNICODETEXT);
  } catch (...) {
    return false;
  }
}

WideString GetClipboardText() {
  if (!ClipboardHasText()) return WideString();
  // Guarded once more, since the contents may change between the test and the read.
  try {
    return Clipboard()->AsText();
  } catch (...) {
    return WideString();
  }
}

// ---- link texts ---------------------------------------------------------------------------------

Byte IsLinkText(const AnsiString& Text) {
  // Prefixes must be written in capitals, because they are compared with the upper-cased text.
  // None begins another one now, so their order is free; a new one that does would have to stand
  // after the longer.
  static const struct {
    const char* Prefix;
    Byte Kind;
  } kPrefixes[] = {
      {"HTTP://", 1},       {"HTTPS://", 2},      {"FTP://", 3},           {"FILE:///", 4},
      {"GOPHER://", 5},     {"MAILTO:", 8},       {"NEWS:", 9},            {"TELNET:", 10},
      {"WAIS:", 11},        {"WWW.", 12},         {"FTP.", 13},            {"MMS://", 1},
      {"DIAL://", 20},      {"QUILLARY://ID.", 100}, {"CONTACT://", 101},  {"CALENDAR://", 102},
      {"TASK://", 103},     {"NOTE://", 104},     {"NOTEBOARD://", 105},   {"PLANNER://", 106},
      {"JOURNAL://", 107},  {"EMAILMESS://", 108}, {"URLBOOKMARK://", 109},
  };
  const AnsiString upper = UpperCase(Text);
  for (const auto& p : kPrefixes)
    if (StartsWith(upper, p.Prefix)) return p.Kind;
  if (Contains(upper, ":\\") || Contains(upper, "|\\")) return 4;
  // Tried last, and with the same kind as "MAILTO:", so callers need not tell the two apart.
  if (IsEmailAddress(Text)) return 8;
  return 0;
}

// A test of shape only: something before the first "@" and a dot somewhere after it. Slashes and
// backslashes rule out paths and URLs that happen to contain an "@".
bool IsEmailAddress(const AnsiString& Text) {
  if (Contains(Text, "\\") || Contains(Text, "/")) return false;
  const std::size_t at = Text.find('@');
  if (at == AnsiString::npos || at == 0) return false;
  const std::size_t dot = Text.rfind('.');
  return dot != AnsiString::npos && dot > at;
}

AnsiString GetMetaDescription(const AnsiString& FileName) {
  if (!FileExists(FileName)) return {};
  AnsiString text;
  try {
    // Opened with sharing allowed, so a page that another program holds open can still be read.
    TFileStream stream(FileName, fmOpenRead | fmShareDenyNone);
    text.resize(static_cast<std::size_t>(stream.Size()));
    if (!text.empty()) stream.ReadBuffer(text.data(), static_cast<Int64>(text.size()));
  } catch (const EStreamError&) {
    return {};
  }
  // Exchanged one for one, so a tag spread over several lines still matches the forms below, which
  // contain plain blanks.
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';

  std::size_t tagStart = AnsiString::npos;
  // The forms are tried in this order, not by their place in the page, and in small letters only.
  for (const char* form : {"<meta name=\"description\"", "<meta http-equiv=\"description\"",
                           "<meta name=description", "<meta http-equiv=description"}) {
    tagStart = text.find(form);
    if (tagStart != AnsiString::npos) break;
  }
  if (tagStart == AnsiString::npos) return {};
  const std::size_t tagEnd = text.find('>', tagStart);
  if (tagEnd == AnsiString::npos) return {};
  // A view into text, so text must stay unchanged until the result is copied out at the end.
  const std::string_view tag = std::string_view(text).substr(tagStart, tagEnd - tagStart);

  const std::size_t attribute = tag.find("content");
  if (attribute == std::string_view::npos) return {};
  // 7 is the length of "content"; blanks are allowed on both sides of the "=".
  std::size_t p = attribute + 7;
  while (p < tag.size() && tag[p] == ' ') ++p;
  if (p >= tag.size() || tag[p] != '=') return {};
  ++p;
  while (p < tag.size() && tag[p] == ' ') ++p;
  if (p >= tag.size()) return {};
  std::string_view value;
  if (tag[p] == '"' || tag[p] == '\'') {
    // Only the same kind of quote closes the value, so an apostrophe inside double quotes is kept.
    // Without a closing quote the value runs to the end of the tag.
    const std::size_t close = tag.find(tag[p], p + 1);
    value = tag.substr(p + 1, close == std::string_view::npos ? std::string_view::npos : close - p - 1);
  } else {
    const std::size_t blank = tag.find(' ', p);
    value = tag.substr(p, blank == std::string_view::npos ? std::string_view::npos : blank - p);
  }
  return Trim(AnsiString(value));
}

// ---- ages, anniversaries, spans ----------------------------------------------------------------------

Integer WholeYearsBetween(TDateTime From, TDateTime To) {
  // -1 marks dates in the wrong order and keeps them apart from 0, which means less than one year.
  if (To < From) return -1;
  Word y1 = 0, m1 = 0, d1 = 0, y2 = 0, m2 = 0, d2 = 0;
  DecodeDate(From, y1, m1, d1);
  DecodeDate(To, y2, m2, d2);
  Integer years = Integer(y2) - Integer(y1);
  // The last year counts only once month and day are reached: 15 June 2000 to 14 June 2020 gives
  // 19. Someone born on 29 February completes a year on 1 March when there is no such day.
  if (m2 < m1 || (m2 == m1 && d2 < d1)) --years;
  return years;
}

Integer WholeMonthsBetween(TDateTime From, TDateTime To) {
  if (To < From) return -1;
  Word y1 = 0, m1 = 0, d1 = 0, y2 = 0, m2 = 0, d2 = 0;
  DecodeDate(From, y1, m1, d1);
  DecodeDate(To, y2, m2, d2);
  Integer months = 0;
  if (y1 == y2) {
    months = Integer(m2) - Integer(m1);
  } else {
    // Whole years first, then the months since the last full one: 10 November 2020 to 5 February
    // 2022 is 12 plus 3, less 1 below for the unreached day, so 14.
    months = 12 * WholeYearsBetween(From, To);
    if (m2 < m1)
      months += 12 - Integer(m1) + Integer(m2);
    else if (m2 > m1)
      months += Integer(m2) - Integer(m1);
    else if (d2 < d1)
      months += 12;
  }
  // In the same month with an earlier day, WholeYearsBetween has already dropped a year, so 12
  // were added: 20 May 2020 to 10 May 2021 gives 0 + 12 - 1 = 11.
  if (d2 < d1) --months;
  return months;
}

Integer WholeWeeksBetween(TDateTime From, TDateTime To) {
  if (To < From) return -1;
  // Part days are cut off before the division, so 13.9 days count as 13 and make 1 week.
  return static_cast<Integer>(Trunc(To - From) / 7);
}

// The "::" is needed because the parameter Date hides the function of that name, here and in the
// other variants that take today as the end.
Integer WholeYearsSince(TDateTime Date) { return WholeYearsBetween(Date, ::Date()); }
Integer WholeMonthsSince(TDateTime Date) { return WholeMonthsBetween(Date, ::Date()); }
Integer WholeWeeksSince(TDateTime Date) { return WholeWeeksBetween(Date, ::Date()); }

AnsiString IntToStrSafe(Integer Value) { return IntToStr(Value); }

AnsiString AgeText(TDateTime Date) { return AgeTextBetween(Date, ::Date()); }

AnsiString AgeTextBetween(TDateTime Date, TDateTime AtDate) {
  const Integer years = WholeYearsBetween(Date, AtDate);
  if (years >= 1) return AgeTextOf(years, 0, 0);
  const Integer months = WholeMonthsBetween(Date, AtDate);
  if (months >= 2) return AgeTextOf(years, months, 0);
  // Reached below two months only, so 40 days read "5 weeks".
  return AgeTextOf(years, months, WholeWeeksBetween(Date, AtDate));
}

AnsiString AnniversaryText(TDateTime Date) { return AnniversaryTextBetween(Date, ::Date()); }

AnsiString AnniversaryTextBetween(TDateTime Date, TDateTime AtDate) {
  AnsiString text = AgeTextBetween(Date, AtDate);
  const Integer years = WholeYearsBetween(Date, AtDate);
  // Names begin with the first full year; 25 years give "25 years - Silver Jubilee anniversary".
  if (years >= 1) text += AnniversaryName(years);
  return text;
}

AnsiString ZodiacSign(TDateTime Date) {
  Word y = 0, m = 0, d = 0;
  DecodeDate(Date, y, m, d);
  // Month and day form one number that sorts like the calendar: 21 March is 321, the first day of
  // Aries. The ranges must meet without gaps, and Capricorn needs two of them as it crosses the
  // new year.
  const Integer k = m * 100 + d;
  static const struct {
    Integer Low, High;
    const char* Sign;
  } kSigns[] = {
      {101, 119, "Capricorn"},    {120, 218, "Aquarius"},  {219, 320, "Pisces"},
      {321, 419, "Aries"},        {420, 520, "Taurus"},    {521, 621, "Gemini"},
      {622, 722, "Cancer"},       {723, 821, "Leo"},       {822, 922, "Virgo"},
      {923, 1023, "Libra"},       {1024, 1122, "Scorpio"}, {1123, 1221, "Sagittarius"},
      {1222, 1231, "Capricorn"},
  };
  for (const auto& s : kSigns)
    if (k >= s.Low && k <= s.High) return s.Sign;
  return {};
}

Int64 SecondsBetween(TDateTime From, TDateTime Until) {
  const double span = Until - From;
  // The absolute span keeps Days positive, so all parts can be added up; the sign is put back at
  // the end. For -1.5 days that gives -129600.
  const TSpanParts parts = SplitSpan(std::fabs(span));
  const Int64 seconds =
      parts.Days * SecsPerDay + parts.Hours * 3600 + parts.Minutes * 60 + parts.Seconds;
  return span < 0 ? -seconds : seconds;
}

AnsiString SignedDurationText(TDateTime Target, TDateTime Reference) {
  const double span = Target - Reference;
  const TSpanParts parts = SplitSpan(span);
  if (parts.Days != 0)
    return IntToStr(parts.Days) + " days  " + IntToStr(parts.Hours) + " hrs  " +
           IntToStr(parts.Minutes) + " mins";
  // Here Days is 0 and cannot show a sign, so it is written by hand: -0.25 gives "-6 hours  0
  // minutes".
  return AnsiString(span < 0 ? "-" : "") + IntToStr(parts.Hours) + " hours  " +
         IntToStr(parts.Minutes) + " minutes";
}

AnsiString DurationText(TDateTime From, TDateTime Until) {
  const double span = Until - From;
  // A moment already past gives no text, and neither does a span under one minute, as no piece is
  // added.
  if (span < 0) return {};
  const TSpanParts parts = SplitSpan(span);
  AnsiString text;
  // Each piece ends in a blank, the last one too: 1.0625 days read "1 day 1 hour 30 mins ".
  if (parts.Days >= 1) text += Counted(parts.Days, " day ", " days ");
  if (parts.Hours >= 1) text += Counted(parts.Hours, " hour ", " hours ");
  if (parts.Minutes >= 1) text += Counted(parts.Minutes, " min ", " mins ");
  return text;
}

AnsiString DueInText(bool ShowOverdue, TDateTime Moment, TDateTime Reference) {
  AnsiString text = DuePieces(Moment, Reference);
  // Must be set before the call below, which leaves "now" unmarked.
  if (text.empty()) text = "now";
  return MarkOverdue(text, ShowOverdue, Moment, Reference);
}

AnsiString TimeAgoText(bool ShowOverdue, TDateTime Moment, TDateTime Reference) {
  const AnsiString text = DuePieces(Moment, Reference);
  // Returned early, so that "now" never receives the " ago".
  if (text.empty()) return "now";
  return MarkOverdue(text, ShowOverdue, Moment, Reference) + " ago";
}
