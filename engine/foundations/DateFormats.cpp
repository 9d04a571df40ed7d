/*
 * Compiles date pictures into token lists, then turns dates into text and text into dates by
 * walking those lists. The constructor cuts a picture into tokens, with quoted and unrecognised
 * text kept as literals. DateTimeToStr splits the value once and appends one piece per token.
 * StrToDateTime moves a DateTextReader along the same tokens and only collects numbers, because
 * elements may come in any order; it combines and cross-checks them after the whole text is read.
 * Month and day names are looked up in the shared FormatSettings at call time, so changing them
 * also affects formats already compiled.
 */
#include "engine/foundations/DateFormats.h"

#include <algorithm>
#include <array>
#include <typeinfo>

#include "engine/foundations/EngineMessages.h"
#include "engine/foundations/ZDRException.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"

namespace {

struct Picture {
  const char16_t* Text;
  Byte Kind;
};

// The order of entries carries no meaning: a candidate must equal a whole entry, and the
// preference for longer pictures comes from the constructor trying longer candidates first.
constexpr Picture Pictures[] = {
    {u"YYYY", dfYYYY}, {u"YY", dfYY},     {u"YEAR", dfYEAR}, {u"Q", dfQ},       {u"MONTH", dfMONTH},
    {u"MON", dfMON},   {u"MM", dfMM},     {u"M", dfM},       {u"RM", dfRM},     {u"DDD", dfDDD},
    {u"DD", dfDD},     {u"DAY", dfDAY},   {u"DY", dfDY},     {u"DW", dfDW},     {u"D", dfD},
    {u"HH12", dfHH12}, {u"HH24", dfHH24}, {u"HH", dfHH},     {u"H12", dfH12},   {u"H24", dfH24},
    {u"H", dfH},       {u"NN", dfNN},     {u"N", dfN},       {u"SS", dfSS},     {u"S", dfS},
    {u"ZZZ", dfZZZ},   {u"Z", dfZ},       {u"AMPM", dfAMPM},
};

constexpr std::size_t PictureLength(const char16_t* s) {
  std::size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

constexpr std::size_t LongestPicture() {
  std::size_t n = 0;
  for (const Picture& p : Pictures) n = std::max(n, PictureLength(p.Text));
  return n;
}

constexpr std::size_t MaxPictureLength = LongestPicture();
// MONTH sets the length. The constructor starts its search at this many characters, so a longer
// picture added to the table stops the build here until the figure is updated.
static_assert(MaxPictureLength == 5);

// Indexed by month - 1. Formatting reads it by index, and Roman searches it to get the month back.
const std::array<const char16_t*, 12> RomanMonths = {u"I",   u"II", u"III", u"IV", u"V",  u"VI",
                                                     u"VII", u"VIII", u"IX", u"X", u"XI", u"XII"};

// Pictures are plain ASCII, so only ASCII letters fold: a character that
// merely upper-cases to a letter under Unicode rules stays literal text.
char16_t DateAsciiUpper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

bool SameIgnoringAsciiCase(const WideString& a, const WideString& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k)
    if (DateAsciiUpper(a[k]) != DateAsciiUpper(b[k])) return false;
  return true;
}

// The kind of the picture that Candidate spells, or -1.
int PictureKind(const WideString& candidate) {
  for (const Picture& p : Pictures)
    if (SameIgnoringAsciiCase(candidate, p.Text)) return p.Kind;
  return -1;
}

// Pads with zeros on the left but never cuts: 7 at width 2 gives "07", 123 at width 2 gives "123".
// Width 1 therefore means no padding.
WideString Digits(Integer value, Integer width) {
  AnsiString s = IntToStr(value);
  if (static_cast<Integer>(s.size()) < width) s.insert(0, width - s.size(), '0');
  return AnsiToWide(s);
}

// Guards the lookups by month - 1 in DateTimeToStr, where a month of 0 would index before the
// start of the name arrays.
bool ValidMonth(Word month) { return month >= 1 && month <= 12; }

// Adds the full months before this one to the day: 1 March is 1 + 31 + 28 = 60, or 61 in a leap
// year. A month of 0 or 1 adds nothing, which StrToDateTime relies on when the text gave no month.
Integer DayOfYear(Word year, Word month, Word day) {
  Integer n = day;
  for (Word m = 1; m < month; ++m) n += DaysInAMonth(year, m);
  return n;
}

Integer DaysInYear(Integer year) { return IsLeapYear(static_cast<Word>(year)) ? 366 : 365; }

Integer LongestName(const AnsiString* names, std::size_t count) {
  std::size_t n = 0;
  for (std::size_t k = 0; k < count; ++k) n = std::max(n, names[k].size());
  return static_cast<Integer>(n);
}

[[noreturn]] void RaiseInvalidDate() { throw EConvertError("Invalid argument to date encode"); }
[[noreturn]] void RaiseInvalidTime() { throw EConvertError("Invalid argument to time encode"); }

// Takes full integers so that the range is tested before narrowing to Word; a year of -1 would
// otherwise turn into 65535. The month is also tested before it is passed to DaysInAMonth.
TDateTime EncodeCheckedDate(Integer year, Integer month, Integer day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) RaiseInvalidDate();
  if (day > DaysInAMonth(static_cast<Word>(year), static_cast<Word>(month))) RaiseInvalidDate();
  return EncodeDate(static_cast<Word>(year), static_cast<Word>(month), static_cast<Word>(day));
}

// The limits are strict: 24:00 and a second of 60 are refused.
TDateTime EncodeCheckedTime(Integer hour, Integer minute, Integer second, Integer msec) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 ||
      msec > 999)
    RaiseInvalidTime();
  return EncodeTime(static_cast<Word>(hour), static_cast<Word>(minute), static_cast<Word>(second),
                    static_cast<Word>(msec));
}

// Walks a text along the tokens of a picture.
class DateTextReader {
public:
  // Keeps a reference to the text, not a copy, so the text must outlive the reader.
  explicit DateTextReader(const WideString& s) : S(s) {}

  bool AtEnd() const { return P >= S.size(); }

  // The reported position counts from 1. The reading methods call this before they advance P, so
  // it points at the start of the element that failed.
  [[noreturn]] void RaiseExpected(const WideString& what) const {
    throw EConvertError(Format("'%s' is not a valid date and time: %s expected at position %d",
                               WideToAnsi(S), WideToAnsi(what), static_cast<Integer>(P + 1)));
  }

  [[noreturn]] void RaiseNotValid(const char* why) const {
    throw EConvertError(Format("'%s' is not a valid date and time: %s", WideToAnsi(S), why));
  }

  void RequireMore(const TDateFormatToken& token) const {
    if (AtEnd()) RaiseExpected(token.Text);
  }

  // The next Count characters (fewer at the end) by the integer conversion.
  Integer Fixed(const TDateFormatToken& token, std::size_t count) {
    RequireMore(token);
    // Takes the characters without looking at them, so a separator inside the width reaches the
    // conversion too: with a count of 4, "99/1" is converted as a whole and fails.
    const WideString part = S.substr(P, count);
    P += part.size();
    return StrToInt(WideToAnsi(part));
  }

  // The character at the position, then the digits that follow it, up to
  // Limit characters in all, by the integer conversion.
  Integer Number(const TDateFormatToken& token, std::size_t limit) {
    RequireMore(token);
    // The first character is accepted whatever it is, so the part is never empty and a sign or a
    // letter is left to StrToInt to judge. It counts towards the limit: "-12" with limit 2 reads
    // "-1".
    std::size_t k = P + 1;
    while (k < S.size() && k - P < limit && S[k] >= u'0' && S[k] <= u'9') ++k;
    const WideString part = S.substr(P, k - P);
    P = k;
    return StrToInt(WideToAnsi(part));
  }

  // Index of the longest of Names that the text continues with, ignoring case.
  std::size_t Name(const TDateFormatToken& token, const AnsiString* names, std::size_t count) {
    RequireMore(token);
    std::size_t best = count, bestLength = 0;
    for (std::size_t k = 0; k < count; ++k) {
      const WideString name = AnsiToWide(names[k]);
      // Only a name longer than the best so far can replace it, so a name that is the beginning of
      // another does not win over the longer one, and of two equal names the first stays. The
      // length test also keeps the comparison inside the text.
      if (name.empty() || name.size() <= bestLength || P + name.size() > S.size()) continue;
      if (ZDRWideUpperCase(S.substr(P, name.size())) == ZDRWideUpperCase(name)) {
        best = k;
        bestLength = name.size();
      }
    }
    if (best == count) RaiseExpected(token.Text);
    P += bestLength;
    return best;
  }

  // The longest month numeral that the run of I, V and X at the position
  // starts with; a run that starts with no numeral fails.
  Integer Roman(const TDateFormatToken& token) {
    RequireMore(token);
    std::size_t run = 0;
    // Four characters are enough because VIII is the longest numeral.
    while (run < 4 && P + run < S.size()) {
      const char16_t c = DateAsciiUpper(S[P + run]);
      if (c != u'I' && c != u'V' && c != u'X') break;
      ++run;
    }
    // Shortens the run until it is a numeral: "XIII" fails at four characters and matches "XII" at
    // three, giving 12 and leaving the last "I" for the next token.
    for (std::size_t length = run; length > 0; --length) {
      WideString numeral = S.substr(P, length);
      for (char16_t& c : numeral) c = DateAsciiUpper(c);
      for (std::size_t m = 0; m < RomanMonths.size(); ++m)
        if (numeral == RomanMonths[m]) {
          P += length;
          return static_cast<Integer>(m + 1);
        }
    }
    // RaiseExpected does not return, so no result is needed after it.
    RaiseExpected(token.Text);
  }

  // 1 for PM, 0 for AM.
  Integer AmPm() {
    // There is no RequireMore here: at the end of the text the word is empty and ends in error
    // 30129, like a wrong word.
    const WideString word = S.substr(std::min(P, S.size()), 2);
    P += word.size();
    const WideString upper = ZDRWideUpperCase(word);
    if (upper == u"PM") return 1;
    if (upper == u"AM") return 0;
    throw EZDRException::CreateFmt(30129, "AM/PM word expected, but '%s' found", word);
  }

  void Literal(const TDateFormatToken& token) {
    // An empty pair of quotes in the picture compiles to an empty literal, which matches anywhere,
    // even at the end of the text.
    if (token.Text.empty()) return;
    if (P + token.Text.size() > S.size() ||
        ZDRWideUpperCase(S.substr(P, token.Text.size())) != ZDRWideUpperCase(token.Text))
      RaiseExpected(u"'" + token.Text + u"'");
    P += token.Text.size();
  }

private:
  const WideString& S;
  // Index of the next unread character.
  std::size_t P = 0;
};

}  // namespace

TDateFormater::TDateFormater(const WideString& format) {
  WideString pending;
  // Must run before a token is added or a quote opens, so that the literal text gathered so far
  // keeps its place ahead of it.
  auto flush = [&] {
    if (!pending.empty()) Tokens.push_back({dfLiteral, pending});
    pending.clear();
  };
  char16_t quote = 0;
  std::size_t i = 0;
  while (i < format.size()) {
    const char16_t c = format[i];
    // Inside quotes nothing is looked up, and only the same quote character closes the text, so
    // "o'clock" in double quotes keeps its apostrophe.
    if (quote != 0) {
      if (c == quote) {
        Tokens.push_back({dfLiteral, pending});
        pending.clear();
        quote = 0;
      } else {
        pending += c;
      }
      ++i;
      continue;
    }
    if (c == u'\'' || c == u'"') {
      flush();
      quote = c;
      ++i;
      continue;
    }
    bool matched = false;
    // Tries the longest candidate first. In "HH24:NN" the five characters "HH24:" match nothing,
    // then "HH24" does, before "HH" or "H" can be tried. Unquoted words are cut the same way:
    // "Date" becomes the token D and the literal "ate".
    for (std::size_t length = std::min(MaxPictureLength, format.size() - i); length > 0; --length) {
      const WideString candidate = format.substr(i, length);
      const int kind = PictureKind(candidate);
      if (kind < 0) continue;
      flush();
      // The spelling from the picture is kept because the reader names the missing element by it
      // in its errors.
      Tokens.push_back({static_cast<Byte>(kind), candidate});
      i += length;
      matched = true;
      break;
    }
    if (!matched) {
      pending += c;
      ++i;
    }
  }
  // Emits trailing literal text, including that of a quote that was never closed.
  flush();
}

WideString TDateFormater::DateTimeToStr(TDateTime x) const {
  Word year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
  DecodeDate(x, year, month, day);
  DecodeTime(x, hour, minute, second, msec);
  const Word weekday = DayOfWeek(x);  // 1 = Sunday
  // Hour 0 gives 12, 12 stays 12, and 13 gives 1.
  const Integer hour12 = hour % 12 == 0 ? 12 : hour % 12;
  WideString r;
  for (const TDateFormatToken& t : Tokens) {
    switch (t.Kind) {
      case dfYYYY:
      case dfYEAR:
        r += Digits(year, 4);
        break;
      case dfYY:
        r += Digits(year % 100, 2);
        break;
      case dfQ:
        // May gives (5 - 1) / 3 + 1 = 2. With a month outside 1..12 this element writes nothing,
        // as do the month names.
        if (ValidMonth(month)) r += Digits((month - 1) / 3 + 1, 1);
        break;
      case dfMONTH:
        if (ValidMonth(month)) r += AnsiToWide(FormatSettings.LongMonthNames[month - 1]);
        break;
      case dfMON:
        if (ValidMonth(month)) r += AnsiToWide(FormatSettings.ShortMonthNames[month - 1]);
        break;
      case dfMM:
        r += Digits(month, 2);
        break;
      case dfM:
        r += Digits(month, 1);
        break;
      case dfRM:
        if (ValidMonth(month)) r += RomanMonths[month - 1];
        break;
      case dfDDD:
        if (ValidMonth(month)) r += Digits(DayOfYear(year, month, day), 1);
        break;
      case dfDD:
        r += Digits(day, 2);
        break;
      case dfD:
        r += Digits(day, 1);
        break;
      case dfDAY:
        // The name arrays start with Sunday, matching a weekday of 1 for Sunday; DW below counts
        // from Monday instead.
        r += AnsiToWide(FormatSettings.LongDayNames[weekday - 1]);
        break;
      case dfDY:
        r += AnsiToWide(FormatSettings.ShortDayNames[weekday - 1]);
        break;
      case dfDW:
        r += Digits(DayOfWeekMondayFirst(x), 1);
        break;
      case dfHH12:
      case dfHH:
        r += Digits(hour12, 2);
        break;
      case dfH12:
      case dfH:
        r += Digits(hour12, 1);
        break;
      case dfHH24:
        r += Digits(hour, 2);
        break;
      case dfH24:
        r += Digits(hour, 1);
        break;
      case dfNN:
        r += Digits(minute, 2);
        break;
      case dfN:
        r += Digits(minute, 1);
        break;
      case dfSS:
        r += Digits(second, 2);
        break;
      case dfS:
        r += Digits(second, 1);
        break;
      case dfZZZ:
        r += Digits(msec, 3);
        break;
      case dfZ:
        r += Digits(msec, 1);
        break;
      case dfAMPM:
        r += hour > 11 ? u"PM" : u"AM";
        break;
      default:
        r += t.Text;
        break;
    }
  }
  return r;
}

TDateTime TDateFormater::StrToDateTime(const WideString& s) const {
  DateTextReader in(s);
  Integer year = 0, month = 0, day = 0, quarter = 0, dayOfYear = 0, weekday = 0;
  // Separate flags are needed because 0 can be read from the text: a month of "00" must fail in
  // EncodeCheckedDate, not pass as an absent month and become January. The weekday needs no flag,
  // since values read for it are 1 to 7 and 0 means none.
  bool hasYear = false, hasMonth = false, hasDay = false, hasQuarter = false, hasDayOfYear = false;
  Integer hour = 0, minute = 0, second = 0, msec = 0;
  Integer clock = 0;  // 12 or 24 after an hour element
  Integer pm = -1;    // 1 PM, 0 AM, -1 no AM/PM word
  for (const TDateFormatToken& t : Tokens) {
    switch (t.Kind) {
      case dfYYYY:
      case dfYEAR:
        year = in.Fixed(t, 4);
        hasYear = true;
        break;
      case dfYY: {
        const Integer v = in.Fixed(t, 2);
        if (v < 0 || v > 99) RaiseInvalidDate();
        // Two-digit years fall in 1930 to 2029: 29 gives 129 + 1900 = 2029, and 30 gives 1930.
        year = (v < 30 ? v + 100 : v) + 1900;
        hasYear = true;
        break;
      }
      case dfQ:
        quarter = in.Fixed(t, 1);
        if (quarter < 1 || quarter > 4) RaiseInvalidDate();
        hasQuarter = true;
        break;
      case dfMONTH:
        month = static_cast<Integer>(in.Name(t, FormatSettings.LongMonthNames.data(), 12)) + 1;
        hasMonth = true;
        break;
      case dfMON:
        month = static_cast<Integer>(in.Name(t, FormatSettings.ShortMonthNames.data(), 12)) + 1;
        hasMonth = true;
        break;
      case dfMM:
      case dfM:
        month = in.Number(t, 2);
        hasMonth = true;
        break;
      case dfRM:
        month = in.Roman(t);
        hasMonth = true;
        break;
      case dfDDD:
        dayOfYear = in.Number(t, 3);
        hasDayOfYear = true;
        break;
      case dfDD:
      case dfD:
        day = in.Number(t, 2);
        hasDay = true;
        break;
      case dfDAY:
        // Turns the index of a list starting with Sunday into a number counted from Monday: Sunday
        // 0 gives 6 % 7 + 1 = 7, Monday 1 gives 7 % 7 + 1 = 1.
        weekday = static_cast<Integer>(in.Name(t, FormatSettings.LongDayNames.data(), 7) + 6) % 7 + 1;
        break;
      case dfDY:
        weekday = static_cast<Integer>(in.Name(t, FormatSettings.ShortDayNames.data(), 7) + 6) % 7 + 1;
        break;
      case dfDW:
        weekday = in.Number(t, 1);
        // A 0 let through here would later be taken for no weekday and skip the comparison with
        // the date.
        if (weekday < 1 || weekday > 7) RaiseInvalidDate();
        break;
      case dfHH12:
      case dfHH:
      case dfH12:
      case dfH:
        hour = in.Number(t, 2);
        clock = 12;
        break;
      case dfHH24:
      case dfH24:
        hour = in.Number(t, 2);
        clock = 24;
        break;
      case dfNN:
      case dfN:
        minute = in.Number(t, 2);
        break;
      case dfSS:
      case dfS:
        second = in.Number(t, 2);
        break;
      case dfZZZ:
      case dfZ:
        // Read as a count of milliseconds, not as a decimal fraction: "5" is 5 ms, not half a
        // second.
        msec = in.Number(t, 3);
        break;
      case dfAMPM:
        pm = in.AmPm();
        break;
      default:
        in.Literal(t);
        break;
    }
  }
  if (!in.AtEnd()) in.RaiseExpected(u"end of text");

  // The AM/PM word turns a 12-hour clock into the hour of the day; beside a
  // 24-hour clock it must agree with the hour.
  if (pm >= 0 && clock == 12) {
    // "12 AM" becomes 0, "12 PM" stays 12 and "3 PM" becomes 15. Without an AM/PM word the hour is
    // used as read.
    if (hour < 0 || hour > 12) RaiseInvalidTime();
    if (pm == 1 && hour < 12) hour += 12;
    if (pm == 0 && hour == 12) hour = 0;
  } else if (pm >= 0 && clock == 24 && hour >= 0 && (hour >= 12) != (pm == 1)) {
    // Reached by 14 with AM or 9 with PM. A negative hour skips this test and is refused by
    // EncodeCheckedTime below.
    in.RaiseNotValid("the AM/PM word does not match the hour");
  }
  const TDateTime time = EncodeCheckedTime(hour, minute, second, msec);

  // Day 0 is 30 December 1899, which stays the date when the picture has only time elements.
  TDateTime date = 0;
  if (hasYear || hasMonth || hasDay || hasQuarter || hasDayOfYear) {
    if (!hasYear) {
      Word y = 0, m = 0, d = 0;
      DecodeDate(Date(), y, m, d);
      year = y;
    }
    // A quarter alone stands for its first month: quarter 3 gives 2 * 3 + 1 = 7, July. Beside a
    // month it is only a check.
    if (hasQuarter) {
      if (!hasMonth)
        month = (quarter - 1) * 3 + 1;
      else if ((month - 1) / 3 + 1 != quarter)
        in.RaiseNotValid("the month is not in the quarter");
    }
    // The day of the year sets the date only when no month, day or quarter was read: day 60 of
    // 2024 is 1 January plus 59 days, 29 February. Otherwise it is compared with the date built
    // from the other elements.
    if (hasDayOfYear && !hasMonth && !hasDay && !hasQuarter) {
      if (year < 1 || year > 9999 || dayOfYear < 1 || dayOfYear > DaysInYear(year)) RaiseInvalidDate();
      date = EncodeCheckedDate(year, 1, 1) + (dayOfYear - 1);
    } else {
      date = EncodeCheckedDate(year, hasMonth || hasQuarter ? month : 1, hasDay ? day : 1);
      if (hasDayOfYear && DayOfYear(static_cast<Word>(year), static_cast<Word>(month),
                                    static_cast<Word>(hasDay ? day : 1)) != dayOfYear)
        in.RaiseNotValid("the day of the year does not match the date");
    }
    // The weekday never chooses a date; it is only compared with the one found.
    if (weekday != 0 && DayOfWeekMondayFirst(date) != weekday)
      in.RaiseNotValid("the day of the week does not match the date");
  }
  // Before 30 December 1899 the time of day counts away from the day too.
  return date >= 0 ? date + time : date - time;
}

Integer TDateFormater::GetMaxTextLength() const {
  // The fixed widths hold for the default names; longer names set in the
  // format settings widen them so that no formatted text exceeds the result.
  const Integer longMonth = std::max(9, LongestName(FormatSettings.LongMonthNames.data(), 12));
  const Integer shortMonth = std::max(3, LongestName(FormatSettings.ShortMonthNames.data(), 12));
  const Integer longDay = std::max(12, LongestName(FormatSettings.LongDayNames.data(), 7));
  const Integer shortDay = std::max(3, LongestName(FormatSettings.ShortDayNames.data(), 7));
  Integer n = 0;
  // Adds a width per token from its kind alone, without formatting a value. The sum depends on the
  // names set at the time of the call, so it should be asked for again after they change.
  for (const TDateFormatToken& t : Tokens) {
    switch (t.Kind) {
      case dfYYYY:
      case dfYEAR:
        n += 4;
        break;
      case dfQ:
        n += 1;
        break;
      case dfMONTH:
        n += longMonth;
        break;
      case dfMON:
        n += shortMonth;
        break;
      case dfDY:
        n += shortDay;
        break;
      case dfDDD:
      case dfZZZ:
      case dfZ:
        // Z writes no leading zeros, but milliseconds still reach three digits.
        n += 3;
        break;
      case dfDAY:
        n += longDay;
        break;
      case dfLiteral:
        n += static_cast<Integer>(t.Text.size());
        break;
      default:
        n += 2;
        break;
    }
  }
  return n;
}

void TDateFormater::Assign(const TDateFormater* source) {
  // Must come before the typeid test, which would throw std::bad_typeid for a null pointer.
  if (source == nullptr) throw EZDRException(12200, SNilPointer);
  // Compares the exact run-time classes, so an object of a derived class is refused too.
  if (typeid(*source) != typeid(*this))
    throw EZDRException::CreateFmt(
        12201, "Error in Assign method - invalid source class. Self.ClassName = %s, Source.ClassName = %s",
        ClassName(), source->ClassName());
  Tokens = source->Tokens;
}

Word DayOfWeekSundayFirst(TDateTime x) { return DayOfWeek(x); }

// Shifts a week starting with Sunday to one starting with Monday: Sunday 1 gives 6 % 7 + 1 = 7,
// Monday 2 gives 7 % 7 + 1 = 1.
Word DayOfWeekMondayFirst(TDateTime x) { return static_cast<Word>((DayOfWeek(x) + 5) % 7 + 1); }
