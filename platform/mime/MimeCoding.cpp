/*
 * Decodes raw mail headers (encoded words, address lists, dates, content types) into program
 * values and writes such values back as header or body text, with GMime doing most of the parsing
 * and the transfer codings. On the reading side NextEncodedWord finds a word, WordBytes yields its
 * bytes, and the callers collect the bytes of neighbouring words into a run before converting or
 * encoding them again. On the writing side text is turned into bytes of a charset first and then
 * into Base64 or Q text. The state kept between calls is GMime's one-time setup and the single
 * parser options object, so EnsureGMime has to run before GMime is used. Unreadable input gives an
 * empty or zero result instead of an exception.
 */
#include "platform/mime/MimeCoding.h"

#include <gmime/gmime.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

#include "platform/mime/IdEMailAddress.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"

namespace vxmime {

namespace {

// The options every parse uses: lenient with real mail, and 8-bit text that
// is not UTF-8 read as ISO-8859-1.
GMimeParserOptions* Options() {
  // Built on the first call and kept for the life of the process. EnsureGMime makes that first
  // call right after g_mime_init, because the options object needs the library set up.
  static GMimeParserOptions* options = [] {
    GMimeParserOptions* o = g_mime_parser_options_new();
    g_mime_parser_options_set_rfc2047_compliance_mode(o, GMIME_RFC_COMPLIANCE_LOOSE);
    g_mime_parser_options_set_parameter_compliance_mode(o, GMIME_RFC_COMPLIANCE_LOOSE);
    g_mime_parser_options_set_address_compliance_mode(o, GMIME_RFC_COMPLIANCE_LOOSE);
    g_mime_parser_options_set_allow_addresses_without_domain(o, TRUE);
    const char* fallback[] = {"UTF-8", "iso-8859-1", nullptr};
    g_mime_parser_options_set_fallback_charsets(o, fallback);
    return o;
  }();
  return options;
}

// With an explicit length g_utf8_validate also rejects a NUL byte. ParseAddressList and
// ParseContentType turn NULs into blanks before their text gets here.
bool IsValidUtf8(const AnsiString& s) { return g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr); }

// Bytes that are not UTF-8 are ISO-8859-1.
AnsiString AsUtf8(const AnsiString& s) {
  if (IsValidUtf8(s)) return s;
  return UTF8Encode(AnsiToWide(s));
}

// "utf-8*en" gives "utf-8"; a name without a star comes back unchanged.
AnsiString CharsetName(const AnsiString& charset) {
  AnsiString name = charset;
  const auto star = name.find('*');  // RFC 2231 language suffix
  if (star != AnsiString::npos) name.resize(star);
  return name;
}

bool IsUtf8Name(const AnsiString& name) { return SameText(name, "UTF-8") || SameText(name, "UTF8"); }

// An empty name counts as unknown. The two spellings of UTF-8 are accepted without asking the
// converters, as BytesInCharset decodes them by itself.
bool CharsetKnown(const AnsiString& charset) {
  const AnsiString name = CharsetName(charset);
  return !name.empty() && (IsUtf8Name(name) || CodePageConverterExists(name.c_str()));
}

// Finds the next encoded word at or after From: [Start, End) and its charset.
bool NextEncodedWord(const AnsiString& s, std::size_t from, std::size_t& start, std::size_t& end,
                     AnsiString& charset) {
  // In "=?utf-8?Q?a?=" start is 0, q1 is 7, the closing mark is at 11 and end becomes 13. The
  // outputs are meaningful only when the result is true; start is overwritten on failure too.
  while ((start = s.find("=?", from)) != AnsiString::npos) {
    const auto q1 = s.find('?', start + 2);
    // No question mark follows at all, so no later candidate can be complete either.
    if (q1 == AnsiString::npos) return false;
    const bool encodingOk = q1 + 2 < s.size() && s[q1 + 2] == '?' &&
                            (s[q1 + 1] == 'B' || s[q1 + 1] == 'b' || s[q1 + 1] == 'Q' || s[q1 + 1] == 'q');
    if (encodingOk) {
      // The search starts behind the encoding's own question mark. Otherwise a Q payload that
      // begins with an encoded byte, as in "?Q?=C3", would be taken for the end of the word.
      const auto close = s.find("?=", q1 + 3);
      if (close == AnsiString::npos) return false;
      // An encoded word holds no blanks, so one before the closing mark makes this ordinary text
      // and the search goes on.
      const auto blank = s.find_first_of(" \t\r\n", start);
      if (blank == AnsiString::npos || blank > close) {
        charset = s.substr(start + 2, q1 - start - 2);
        end = close + 2;
        return true;
      }
    }
    // Steps over the "=?" only, so that a proper word starting inside the rejected text is still
    // found.
    from = start + 2;
  }
  return false;
}

// Decodes the input in a single flush. The buffer is sized by the library's upper bound plus some
// spare bytes, then cut to the count really written. It does not set GMime up itself:
// DecodeHeaderText and ParseAddressList have done so before they reach it.
AnsiString RunDecoder(GMimeContentEncoding kind, const AnsiString& in) {
  GMimeEncoding state;
  g_mime_encoding_init_decode(&state, kind);
  AnsiString out(g_mime_encoding_outlen(&state, in.size()) + 16, '\0');
  out.resize(g_mime_encoding_flush(&state, in.data(), in.size(), out.data()));
  return out;
}

// The bytes an encoded word carries.
AnsiString WordBytes(const AnsiString& word) {
  // Expects exactly one word as delimited by NextEncodedWord and checks nothing again. For
  // "=?utf-8?Q?a_b?=" q1 is 7 and the size 15, so the payload is the 3 characters from index 10.
  const auto q1 = word.find('?', 2);
  const bool base64 = word[q1 + 1] == 'B' || word[q1 + 1] == 'b';
  AnsiString payload = word.substr(q1 + 3, word.size() - q1 - 5);
  if (base64) return RunDecoder(GMIME_CONTENT_ENCODING_BASE64, payload);
  // In the Q form an underscore stands for a blank, which quoted-printable does not know. The
  // change must come before decoding: a real underscore arrives as "=5F" and would be lost if it
  // were made afterwards.
  for (auto& c : payload) {
    if (c == '_') c = ' ';
  }
  return RunDecoder(GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE, payload);
}

// The caller has to make sure that the charset is known; DecodeHeaderText asks CharsetKnown first.
WideString BytesInCharset(const AnsiString& bytes, const AnsiString& charset) {
  const AnsiString name = CharsetName(charset);
  if (IsUtf8Name(name)) return UTF8Decode(bytes);
  return CodePageBytesToWide(bytes, name.c_str());
}

// Empty text counts as blank, so words that touch each other join as well.
bool OnlyBlanks(const AnsiString& s) {
  for (char c : s) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  }
  return true;
}

// The line breaks of the body encoding must go, since an encoded word may not contain any.
AnsiString Base64OnOneLine(const AnsiString& bytes) {
  AnsiString flat;
  for (char c : EncodeBase64Lines(bytes)) {
    if (c != '\r' && c != '\n') flat += c;
  }
  return flat;
}

// Adjacent encoded words of one charset become a single B word, for the
// address parser: GMime joins the Base64 of adjacent words before decoding,
// which loses what follows a padded word.
AnsiString JoinAdjacentWords(const AnsiString& raw) {
  // "=?utf-8?B?YQ==?= =?utf-8?B?Yg==?=" becomes "=?utf-8?B?YWI=?=", the bytes "a" and "b" encoded
  // as one. Words in Q form come out as B words too. Everything outside the words is copied as it
  // is.
  AnsiString result;
  std::size_t done = 0, from = 0, start = 0, end = 0;
  AnsiString charset, runCharset, runBytes;
  bool inRun = false;
  auto flushRun = [&] {
    if (inRun) result += "=?" + runCharset + "?B?" + Base64OnOneLine(runBytes) + "?=";
    inRun = false;
    runBytes.clear();
  };
  while (NextEncodedWord(raw, from, start, end, charset)) {
    const AnsiString between = raw.substr(done, start - done);
    // A new run starts at the first word, after real text, or when the charset changes. The old
    // run has to be flushed before the text between is added, or the order would be reversed.
    // Blanks inside a continued run are dropped.
    if (!(inRun && OnlyBlanks(between) && SameText(charset, runCharset))) {
      flushRun();
      result += between;
      inRun = true;
      runCharset = charset;
    }
    runBytes += WordBytes(raw.substr(start, end - start));
    // done marks what has been copied to the result, from where the next search begins; both move
    // behind the word.
    done = from = end;
  }
  flushRun();
  return result + raw.substr(done);
}

}  // namespace

void EnsureGMime() {
  // Later calls cost only the flag check, so each entry point can call this freely.
  static std::once_flag once;
  std::call_once(once, [] {
    g_mime_init();
    Options();
  });
}

bool IsAscii(const AnsiString& Bytes) {
  // The bytes are read as unsigned: where char is signed, a byte above 0x7F would be negative and
  // pass the test. Empty text counts as ASCII.
  for (unsigned char c : Bytes) {
    if (c >= 0x80) return false;
  }
  return true;
}

bool IsAscii(const WideString& Text) {
  for (char16_t c : Text) {
    if (c >= 0x80) return false;
  }
  return true;
}

WideString DecodeHeaderText(const AnsiString& Raw) {
  EnsureGMime();
  // Each word is decoded on its own and the bytes of adjacent words in one
  // charset are joined before they are converted, so that a character split
  // over two words survives and a padded Base64 word does not end the text
  // (GMime's own decoder joins the Base64 before decoding it). Blanks between
  // two encoded words go; a word in a charset nobody knows stays as it is.
  WideString result;
  // runBytes holds the decoded bytes of the current run and runWords the same words as they were
  // written, so that flushRun can still choose between them once the run is complete.
  std::size_t done = 0, from = 0, start = 0, end = 0;
  AnsiString charset, runCharset, runBytes, runWords;
  bool inRun = false;
  auto flushRun = [&] {
    if (inRun) result += CharsetKnown(runCharset) ? BytesInCharset(runBytes, runCharset) : UTF8Decode(runWords);
    inRun = false;
    runBytes.clear();
    runWords.clear();
  };
  while (NextEncodedWord(Raw, from, start, end, charset)) {
    const AnsiString between = Raw.substr(done, start - done);
    // Must be worked out before flushRun, which resets inRun.
    const bool joins = inRun && OnlyBlanks(between);
    if (!joins) {
      flushRun();
      result += UTF8Decode(AsUtf8(between));
    }
    const AnsiString word = Raw.substr(start, end - start);
    // Blanks between two words of different charsets have been dropped by now; only the run
    // changes. Language suffixes are left out of the comparison, so "utf-8*en" and "utf-8" share a
    // run.
    if (inRun && !SameText(CharsetName(charset), CharsetName(runCharset))) flushRun();
    if (!inRun) {
      inRun = true;
      runCharset = charset;
    } else {
      // The blanks are kept only in the undecoded copy, where they are needed if the charset turns
      // out to be unknown.
      runWords += between;
    }
    runBytes += WordBytes(word);
    runWords += word;
    done = from = end;
  }
  flushRun();
  result += UTF8Decode(AsUtf8(Raw.substr(done)));
  // An encoded word can carry a zero byte, for example as "=00"; the result never contains one.
  for (auto& c : result) {
    if (c == u'\0') c = u' ';
  }
  return result;
}

void ParseAddressList(const AnsiString& Raw, TIdEMailAddressList& List) {
  EnsureGMime();
  // Cleared before anything can fail, so blank or unreadable input leaves an empty list and not
  // the former entries.
  List.Clear();
  AnsiString text = Raw;
  // The parser gets a C string, which a NUL would cut short; folded lines become one line.
  for (auto& c : text) {
    if (c == '\0' || c == '\r' || c == '\n') c = ' ';
  }
  text = AsUtf8(JoinAdjacentWords(text));
  if (Trim(text).empty()) return;
  InternetAddressList* list = internet_address_list_parse(Options(), text.c_str());
  if (!list) return;
  // Adds mailboxes only, so a group nested in a group is passed over. A missing name or address
  // becomes empty text.
  auto addMailbox = [&List](InternetAddress* a) {
    if (!INTERNET_ADDRESS_IS_MAILBOX(a)) return;
    const char* name = internet_address_get_name(a);
    const char* addr = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(a));
    List.Add(UTF8Decode(name ? name : ""), UTF8Decode(addr ? addr : ""));
  };
  for (int i = 0; i < internet_address_list_length(list); ++i) {
    InternetAddress* a = internet_address_list_get_address(list, i);
    // A group is flattened: its members are added in their place and its own name is dropped.
    if (INTERNET_ADDRESS_IS_GROUP(a)) {
      InternetAddressList* members = internet_address_group_get_members(INTERNET_ADDRESS_GROUP(a));
      for (int k = 0; members && k < internet_address_list_length(members); ++k)
        addMailbox(internet_address_list_get_address(members, k));
    } else {
      addMailbox(a);
    }
  }
  // The addresses belong to the list, so it may be released only after their texts have been
  // decoded.
  g_object_unref(list);
}

namespace {

// The library's date reader gives nothing for a year before 1969. The
// calendar repeats itself every 400 years, weekdays included: such a year
// is read 400 years (or a multiple) later and the time moved back as many
// days. The year is the first run of four digits that is neither a zone
// ("+0100") nor part of a time.
GDateTime* DecodeOldDate(const AnsiString& Text, std::int64_t& ShiftSeconds) {
  for (std::size_t i = 0; i < Text.size();) {
    if (!std::isdigit(static_cast<unsigned char>(Text[i]))) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < Text.size() && std::isdigit(static_cast<unsigned char>(Text[end]))) ++end;
    // Only the neighbouring character is looked at: "+0100" fails by its sign, and digits next to
    // a colon are part of a time.
    const bool zone = i > 0 && (Text[i - 1] == '+' || Text[i - 1] == '-');
    const bool time = (end < Text.size() && Text[end] == ':') || (i > 0 && Text[i - 1] == ':');
    if (end - i == 4 && !zone && !time) {
      const int year = std::stoi(Text.substr(i, 4));
      // The first run that qualifies decides. From 1969 on the date failed for some other reason,
      // which moving the year would not cure.
      if (year < 1000 || year >= 1969) return nullptr;
      // Rounds up to the fewest cycles that reach 1969: 1900 gives 468 / 400 = 1 and is read as
      // 2300, 1569 gives 1 and lands on 1969 itself, 1568 gives 2 and is read as 2368.
      const int cycles = (1969 - year + 399) / 400;
      AnsiString shifted = Text;
      shifted.replace(i, 4, std::to_string(year + 400 * cycles));
      // 400 years have 146097 days, exactly 20871 weeks, so a weekday in the text still fits. The
      // cast comes first because one cycle is already 12622780800 seconds, too many for 32 bits.
      ShiftSeconds = static_cast<std::int64_t>(cycles) * 146097 * 86400;
      return g_mime_utils_header_decode_date(shifted.c_str());
    }
    i = end;
  }
  return nullptr;
}

}  // namespace

TDateTime ParseMailDate(const AnsiString& Raw) {
  EnsureGMime();
  const AnsiString text = Trim(Raw);
  // A NUL would end the C string early and let the front part pass for the whole date, so such
  // text is refused.
  if (text.empty() || text.find('\0') != AnsiString::npos) return 0;
  std::int64_t shift = 0;
  GDateTime* dt = g_mime_utils_header_decode_date(text.c_str());
  if (!dt) dt = DecodeOldDate(text, shift);
  if (!dt) return 0;
  // shift stays 0 unless DecodeOldDate moved the year. The value is a UTC time; the zone in the
  // text has already been applied.
  const std::time_t t = static_cast<std::time_t>(g_date_time_to_unix(dt) - shift);
  g_date_time_unref(dt);
  std::tm local{};
  if (!localtime_r(&t, &local)) return 0;
  TDateTime date = 0, time = 0;
  if (!TryEncodeDate(static_cast<Word>(local.tm_year + 1900), static_cast<Word>(local.tm_mon + 1),
                     static_cast<Word>(local.tm_mday), date))
    return 0;
  // tm_sec may be 60 in a leap second, which is counted as 59.
  TryEncodeTime(static_cast<Word>(local.tm_hour), static_cast<Word>(local.tm_min),
                static_cast<Word>(local.tm_sec > 59 ? 59 : local.tm_sec), 0, time);
  // Before 30 December 1899 the day counts down and the time of day still
  // counts up: -1.25 is 29 December 1899, 6:00.
  return date < 0 ? date - time : date + time;
}

AnsiString FormatMailDate(TDateTime Local) {
  Word year, month, day, hour, minute, second, msec;
  DecodeDate(Local, year, month, day);
  DecodeTime(Local, hour, minute, second, msec);
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // Lets mktime decide whether daylight saving time applies on that date.
  tm.tm_isdst = -1;
  const std::time_t t = mktime(&tm);
  long offset = 0;
  std::tm back{};
  // If mktime reports -1 or the conversion back fails, the offset stays 0 and the date is written
  // with "+0000". Only the offset comes from here; day and time are printed as they were decoded
  // from Local.
  if (t != static_cast<std::time_t>(-1) && localtime_r(&t, &back)) offset = back.tm_gmtoff;
  static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The sign is split off first so that the divisions work on a positive number: -12600 seconds
  // give '-' and 210 minutes, written "-0330".
  const char sign = offset < 0 ? '-' : '+';
  const long minutes = (offset < 0 ? -offset : offset) / 60;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s, %02u %s %04u %02u:%02u:%02u %c%02ld%02ld",
                days[DayOfWeek(Local) - 1], unsigned(day), months[month - 1], unsigned(year),
                unsigned(hour), unsigned(minute), unsigned(second), sign, minutes / 60, minutes % 60);
  return buffer;
}

namespace {

// Control characters, the blank, DEL and bytes above it are no token characters, and neither are
// the separators listed here.
bool IsTokenChar(unsigned char c) {
  if (c <= 32 || c >= 127) return false;
  static const char specials[] = "()<>@,;:\\\"/[]?=";
  for (const char* p = specials; *p; ++p) {
    if (c == static_cast<unsigned char>(*p)) return false;
  }
  return true;
}

AnsiString Quote(const AnsiString& value) {
  AnsiString quoted = "\"";
  for (char c : value) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// An empty value is quoted as well, since a parameter needs something after the equals sign: it
// becomes "" and not nothing.
AnsiString QuoteIfNeeded(const AnsiString& value) {
  bool token = !value.empty();
  for (unsigned char c : value) token = token && IsTokenChar(c);
  return token ? value : Quote(value);
}

}  // namespace

TContentTypeInfo ParseContentType(const AnsiString& Raw) {
  EnsureGMime();
  TContentTypeInfo info;
  AnsiString text = Raw;
  for (auto& c : text) {
    if (c == '\0' || c == '\r' || c == '\n') c = ' ';
  }
  text = Trim(AsUtf8(text));
  // An empty MediaType tells the caller that there was nothing to read.
  if (text.empty()) return info;
  GMimeContentType* type = g_mime_content_type_parse(Options(), text.c_str());
  if (!type) return info;
  const char* media = g_mime_content_type_get_media_type(type);
  const char* sub = g_mime_content_type_get_media_subtype(type);
  info.MediaType = LowerCase(AnsiString(media ? media : "") + "/" + (sub ? sub : ""));
  GMimeParamList* params = g_mime_content_type_get_parameters(type);
  // The charset, boundary and name go to fields of their own and stay out of Params, so that
  // Text() does not repeat them. The others keep their order. The strings are copied here because
  // they belong to type, which is released below.
  for (int i = 0; params && i < g_mime_param_list_length(params); ++i) {
    GMimeParam* p = g_mime_param_list_get_parameter_at(params, i);
    const AnsiString name = g_mime_param_get_name(p) ? g_mime_param_get_name(p) : "";
    const AnsiString value = g_mime_param_get_value(p) ? g_mime_param_get_value(p) : "";
    if (SameText(name, "charset")) {
      info.CharSet = value;
    } else if (SameText(name, "boundary")) {
      info.Boundary = value;
    } else if (SameText(name, "name")) {
      info.Name = value;
    } else if (!name.empty()) {
      info.Params += "; " + name + "=" + QuoteIfNeeded(value);
    }
  }
  g_object_unref(type);
  return info;
}

AnsiString FormatParameter(const AnsiString& Name, const WideString& Value) {
  if (IsAscii(Value)) {
    AnsiString plain = WideToAnsi(Value);
    // A line break in the value would end the header line and start another one.
    for (auto& c : plain) {
      if (c == '\r' || c == '\n' || c == '\0') c = ' ';
    }
    return "; " + Name + "=" + Quote(plain);
  }
  // RFC 2231: charset, empty language, percent-encoded UTF-8.
  static const char hex[] = "0123456789ABCDEF";
  AnsiString encoded = "UTF-8''";
  for (unsigned char c : UTF8Encode(Value)) {
    // The star, the apostrophe and the percent sign are token characters but have a meaning of
    // their own in this form, so they are escaped too. "ä.txt" becomes UTF-8''%C3%A4.txt.
    if (c < 0x80 && IsTokenChar(c) && c != '*' && c != '\'' && c != '%') {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      encoded += hex[c >> 4];
      encoded += hex[c & 15];
    }
  }
  return "; " + Name + "*=" + encoded;
}

namespace {

AnsiString RunEncoder(GMimeContentEncoding kind, const AnsiString& in) {
  // The public encoders come straight here, possibly as the first use of GMime in the process.
  EnsureGMime();
  GMimeEncoding state;
  g_mime_encoding_init_encode(&state, kind);
  AnsiString out(g_mime_encoding_outlen(&state, in.size()) + 16, '\0');
  const std::size_t n = g_mime_encoding_flush(&state, in.data(), in.size(), out.data());
  out.resize(n);
  // GMime ends lines with LF; mail wants CR LF, and no line end after the last.
  while (!out.empty() && out.back() == '\n') out.pop_back();
  AnsiString crlf;
  crlf.reserve(out.size() + out.size() / 38 + 2);
  for (char c : out) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return crlf;
}

}  // namespace

AnsiString EncodeBase64Lines(const AnsiString& Bytes) { return RunEncoder(GMIME_CONTENT_ENCODING_BASE64, Bytes); }

AnsiString EncodeQuotedPrintableLines(const AnsiString& Text) {
  return RunEncoder(GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE, Text);
}

namespace {

AnsiString ToCharset(const WideString& text, const AnsiString& charset) {
  if (SameText(charset, "UTF-8") || SameText(charset, "UTF8")) return UTF8Encode(text);
  return WideToCodePageBytes(text, charset.c_str());
}

// Leaves out '=', '?' and '_', which have a meaning inside a Q word; EncodeWordText writes them as
// hex.
bool QSafe(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '!' || c == '*' ||
         c == '+' || c == '-' || c == '/';
}

// The counterpart of WordBytes: a blank becomes '_' and a real underscore "=5F", so the two stay
// apart when read back.
AnsiString EncodeWordText(const AnsiString& bytes, bool base64) {
  if (base64) return Base64OnOneLine(bytes);
  static const char hex[] = "0123456789ABCDEF";
  AnsiString q;
  for (unsigned char c : bytes) {
    if (c == ' ') {
      q += '_';
    } else if (QSafe(c)) {
      q += static_cast<char>(c);
    } else {
      q += '=';
      q += hex[c >> 4];
      q += hex[c & 15];
    }
  }
  return q;
}

}  // namespace

AnsiString EncodeHeaderWords(const WideString& Text, AnsiChar Encoding, const AnsiString& CharSet) {
  // Anything other than Q means Base64.
  const bool base64 = Encoding != 'Q' && Encoding != 'q';
  AnsiString charset = CharSet.empty() ? AnsiString("UTF-8") : CharSet;
  // No bytes for text that is not empty is taken as a charset that cannot be written, and the
  // words use UTF-8 instead.
  if (!SameText(charset, "UTF-8") && ToCharset(Text, charset).empty() && !Text.empty()) charset = "UTF-8";
  const AnsiString prefix = "=?" + charset + (base64 ? "?B?" : "?Q?");
  // What the 75 characters leave for the payload after the prefix and the closing "?=". For UTF-8
  // in Base64 that is 75 - 10 - 2 = 63, enough for 60 characters or 45 bytes.
  const std::size_t room = 75 - prefix.size() - 2;
  AnsiString result;
  std::size_t i = 0;
  while (i < Text.size()) {
    // Take whole characters (a surrogate pair is one) while the word fits.
    std::size_t end = i;
    AnsiString best;
    while (end < Text.size()) {
      std::size_t next = end + 1;
      if (Text[end] >= 0xD800 && Text[end] <= 0xDBFF && next < Text.size() && Text[next] >= 0xDC00 &&
          Text[next] <= 0xDFFF)
        ++next;
      // The piece is encoded again from its start for each added character, because the length of
      // Base64 depends on the whole piece, padding included.
      const AnsiString word = EncodeWordText(ToCharset(Text.substr(i, next - i), charset), base64);
      // The first character is taken even if it is too long for the room. Without that test end
      // would stay at i and the outer loop would never finish.
      if (word.size() > room && end > i) break;
      best = word;
      end = next;
    }
    // The fold's blank is not part of the text: DecodeHeaderText drops blanks between two encoded
    // words.
    if (!result.empty()) result += "\r\n ";
    result += prefix + best + "?=";
    i = end;
  }
  return result;
}

}  // namespace vxmime

namespace vxmime {

WideString QuotePhrase(const WideString& Name) {
  static const char16_t atomSpecials[] = u"!#$%&'*+-/=?^_`{|}~. ";
  // A blank may stand inside a plain name but not at its ends, where it would be lost without
  // quotes. An empty name is quoted too.
  bool plain = !Name.empty() && Name.front() != u' ' && Name.back() != u' ';
  for (char16_t c : Name) {
    if (!plain) break;
    // Characters from 0x80 up count as letters, so a name is not quoted merely for being
    // non-ASCII. "Sales & Co." stays as it is, while the comma in "Sales, North" brings quotes.
    const bool alnum = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c >= 0x80;
    bool special = false;
    for (const char16_t* p = atomSpecials; *p; ++p) special = special || c == *p;
    plain = alnum || special;
  }
  if (plain) return Name;
  WideString quoted = u"\"";
  // Inside the quotes a quote or backslash needs a backslash before it, or the phrase would end
  // early or lose a character.
  for (char16_t c : Name) {
    if (c == u'"' || c == u'\\') quoted += u'\\';
    quoted += c;
  }
  return quoted + u"\"";
}

}  // namespace vxmime
