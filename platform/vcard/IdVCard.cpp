/*
 * Fills a TIdVCard from the first vCard found in a list of text lines. Lines are unfolded by
 * TLineReader, taken apart by ParseProperty into a name, parameters and raw value, and then stored
 * by TCardReader. A value goes through its stages in a fixed order: transfer decoding, splitting
 * into components, character conversion, and last the resolving of backslash escapes. The card's
 * version steers unfolding, list splitting and escapes, so it is looked up right after
 * BEGIN:VCARD, before any later line is unfolded. Lines that are too long or have no property
 * syntax are skipped; a text without a card raises EIdVCardError.
 */
#include "platform/vcard/IdVCard.h"

#include <algorithm>

#include "platform/rtl/CodePages.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Strings.h"

namespace {

enum class TVersion { V21, V30, V40 };

// Changes ASCII letters alone, whatever the locale, so the bytes of multi-byte characters pass
// through unaltered.
AnsiString UpperAscii(AnsiString s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

AnsiString TrimBlanks(const AnsiString& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// One property line taken apart; every name and type upper-cased.
struct TProperty {
  AnsiString Name;
  std::vector<AnsiString> Types;
  AnsiString Encoding;
  // Kept in the case it was written in, since ToWide hands it to the code page converter; ToWide
  // upper-cases a copy for its own comparison.
  AnsiString Charset;
  AnsiString ValueType;
  std::vector<AnsiString> SortAs;
  AnsiString Value;  // raw bytes, still encoded and escaped
};

// Where the value begins: just after the first ":" that no quotes enclose;
// npos for a line without one.
std::size_t ValueStart(const AnsiString& Line) {
  // A quote that is never closed hides every later colon, so such a line counts as having no
  // value.
  bool quoted = false;
  for (std::size_t i = 0; i < Line.size(); ++i) {
    const char c = Line[i];
    if (c == '"') quoted = !quoted;
    else if (c == ':' && !quoted) return i + 1;
  }
  return AnsiString::npos;
}

// Splits at Separator outside double quotes; quotes are removed.
std::vector<AnsiString> SplitQuoted(const AnsiString& Text, char Separator) {
  // Starts with one part, so the result is never empty, and callers may use the first element even
  // for empty text.
  std::vector<AnsiString> parts(1);
  bool quoted = false;
  for (const char c : Text) {
    if (c == '"') quoted = !quoted;
    else if (c == Separator && !quoted) parts.emplace_back();
    else parts.back() += c;
  }
  return parts;
}

bool IsEncodingWord(const AnsiString& Word) {
  return Word == "QUOTED-PRINTABLE" || Word == "BASE64" || Word == "B" || Word == "8BIT" || Word == "7BIT";
}

// Expects a fresh P, because types are appended and parameters that do not occur leave their
// fields as they were. On false P may be partly filled. For example
// "item1.TEL;TYPE=home,voice:123" gives the name TEL, the types HOME and VOICE and the value 123.
bool ParseProperty(const AnsiString& Line, TProperty& P) {
  const std::size_t start = ValueStart(Line);
  if (start == AnsiString::npos) return false;
  P.Value = Line.substr(start);
  // ValueStart points behind the colon, so it is at least 1 and the head ends at start - 1.
  const std::vector<AnsiString> head = SplitQuoted(Line.substr(0, start - 1), ';');
  AnsiString name = UpperAscii(TrimBlanks(head[0]));
  // A group prefix such as "item1." is dropped, so grouped and ungrouped properties are handled
  // alike.
  const std::size_t dot = name.rfind('.');
  if (dot != AnsiString::npos) name.erase(0, dot + 1);
  if (name.empty()) return false;
  P.Name = name;
  for (std::size_t i = 1; i < head.size(); ++i) {
    const AnsiString& param = head[i];
    const std::size_t eq = param.find('=');
    // A parameter without "=" is the short form of vCard 2.1, as in "TEL;HOME;FAX:". The word
    // itself tells whether it is an encoding or a type.
    if (eq == AnsiString::npos) {
      const AnsiString word = UpperAscii(TrimBlanks(param));
      if (word.empty()) continue;
      if (IsEncodingWord(word)) P.Encoding = word;
      else P.Types.push_back(word);
      continue;
    }
    const AnsiString key = UpperAscii(TrimBlanks(param.substr(0, eq)));
    // The quotes went with the split above; the commas of a list remain.
    std::vector<AnsiString> values;
    for (const AnsiString& v : SplitQuoted(param.substr(eq + 1), ',')) values.push_back(TrimBlanks(v));
    if (key == "TYPE") {
      for (const AnsiString& v : values)
        if (!v.empty()) P.Types.push_back(UpperAscii(v));
    } else if (key == "PREF") {
      // The preference level is not kept: PREF=1 and PREF=50 both become the plain type PREF that
      // the word tables know.
      P.Types.push_back("PREF");
    } else if (key == "ENCODING") {
      P.Encoding = UpperAscii(values.front());
    } else if (key == "CHARSET") {
      P.Charset = values.front();
    } else if (key == "VALUE") {
      P.ValueType = UpperAscii(values.front());
    } else if (key == "SORT-AS") {
      P.SortAs = values;
    }
  }
  return true;
}

// Needs the first physical line of a property, since the encoding is named in its head;
// continuation lines carry no head.
bool HasQuotedPrintableHead(const AnsiString& Line) {
  TProperty p;
  return ParseProperty(Line, p) && p.Encoding == "QUOTED-PRINTABLE";
}

// Name must be given in upper case, because ParseProperty upper-cases the name it is compared
// with.
bool IsCardLine(const AnsiString& Line, const char* Name) {
  TProperty p;
  return ParseProperty(Line, p) && p.Name == Name && UpperAscii(TrimBlanks(p.Value)) == "VCARD";
}

// A QUOTED-PRINTABLE line ending in "=" continues on the next one; blanks
// after the "=" are transport padding and do not count.
bool EndsWithSoftBreak(const AnsiString& Line) {
  std::size_t end = Line.size();
  while (end > 0 && IsBlank(Line[end - 1])) --end;
  return end > 0 && Line[end - 1] == '=';
}

// Call it after EndsWithSoftBreak returned true; on other text it would remove a character of the
// content.
void DropSoftBreak(AnsiString& Line) {
  while (!Line.empty() && IsBlank(Line.back())) Line.pop_back();
  if (!Line.empty()) Line.pop_back();
}

// Hands out unfolded lines.
class TLineReader {
public:
  explicit TLineReader(const TStrings& Lines) : FLines(Lines), FCount(Lines.Count()) {}

  void SetVersion(TVersion Version) { FVersion = Version; }
  Integer Index() const { return FIndex; }

  // The next unfolded line; TooLong when it exceeded the limit, and then
  // Line is empty.
  bool Next(AnsiString& Line, bool& TooLong) {
    // FIndex is the next line not yet consumed. The loop below looks at a line before advancing,
    // so the line that ends a property is left for the next call.
    if (FIndex >= FCount) return false;
    Line = FLines.Get(FIndex++);
    TooLong = Line.size() > TIdVCard::MaxLineLength;
    // Determined before an overlong line is cleared: its continuation lines must still be
    // recognised and consumed, or they would be taken for properties of their own.
    const bool quotedPrintable = HasQuotedPrintableHead(Line);
    bool softBreak = quotedPrintable && EndsWithSoftBreak(Line);
    if (TooLong) Line.clear();
    while (FIndex < FCount) {
      AnsiString next = FLines.Get(FIndex);
      // After a soft break the next line is taken whole, leading blanks included, because they
      // belong to the content. END:VCARD is exempt, so that a dangling "=" on the last property
      // does not swallow the end of the card.
      if (softBreak && !IsCardLine(next, "END")) {
        if (!TooLong) DropSoftBreak(Line);
      } else if (!next.empty() && IsBlank(next[0])) {
        // In 3.0 and 4.0 the one blank that marks a fold is not content; in 2.1 it is. Thus
        // "NOTE:ab" followed by " cd" gives "abcd" in 3.0 but "ab cd" in 2.1.
        if (FVersion != TVersion::V21) next.erase(0, 1);
      } else {
        break;
      }
      ++FIndex;
      // Taken from the line just read, since a quoted-printable value may run over many lines and
      // each one decides about its successor.
      softBreak = quotedPrintable && EndsWithSoftBreak(next);
      if (TooLong) continue;
      if (Line.size() + next.size() > TIdVCard::MaxLineLength) {
        TooLong = true;
        Line.clear();
        Line.shrink_to_fit();
      } else {
        Line += next;
      }
    }
    return true;
  }

private:
  // Held by reference, with the count taken once, so the list must outlive the reader and keep its
  // length meanwhile.
  const TStrings& FLines;
  Integer FCount;
  Integer FIndex = 0;
  TVersion FVersion = TVersion::V21;
};

// The card's VERSION, looked for from line From up to the card's end.
AnsiString FindVersion(const TStrings& Lines, Integer From) {
  for (Integer i = From; i < Lines.Count(); ++i) {
    const AnsiString line = Lines.Get(i);
    if (line.size() > 64) continue;
    TProperty p;
    if (!ParseProperty(line, p)) continue;
    if (p.Name == "VERSION") return TrimBlanks(p.Value);
    // Without this stop, a card lacking a VERSION would take that of the next card in the list.
    if (p.Name == "END" && UpperAscii(TrimBlanks(p.Value)) == "VCARD") break;
  }
  return AnsiString();
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

AnsiString QuotedPrintableDecode(const AnsiString& Text) {
  AnsiString out;
  out.reserve(Text.size());
  for (std::size_t i = 0; i < Text.size(); ++i) {
    // An "=" without two hex digits behind it is copied as it stands. For example "=C3=A9" gives
    // the two bytes C3 and A9, while "=ZZ" stays unchanged.
    if (Text[i] == '=' && i + 2 < Text.size() && HexValue(Text[i + 1]) >= 0 && HexValue(Text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(Text[i + 1]) * 16 + HexValue(Text[i + 2]));
      i += 2;
    } else {
      out += Text[i];
    }
  }
  return out;
}

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Characters outside the alphabet (blanks of folded lines, padding) are
// passed over.
AnsiString Base64Decode(const AnsiString& Text) {
  AnsiString out;
  unsigned bits = 0;
  int count = 0;
  for (const char c : Text) {
    const int v = Base64Value(c);
    if (v < 0) continue;
    // Each character adds six bits, and a byte leaves from the top once eight are held. "TWE="
    // brings 19, 22 and 4, which gives 4D and 61, or "Ma"; the two bits left over are dropped.
    // Bits already used shift out of the unsigned value without harm.
    bits = (bits << 6) | static_cast<unsigned>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

// Splits at every separator that no backslash escapes; the escapes stay, for
// the text decoding to resolve.
std::vector<AnsiString> SplitUnescaped(const AnsiString& Text, char Separator) {
  std::vector<AnsiString> parts(1);
  for (std::size_t i = 0; i < Text.size(); ++i) {
    const char c = Text[i];
    // The backslash and the character after it are consumed as a pair. So "a\;b;c" splits into
    // "a\;b" and "c", while in "a\\;b" the semicolon follows a complete escape and does separate.
    if (c == '\\' && i + 1 < Text.size()) {
      parts.back() += c;
      parts.back() += Text[++i];
    } else if (c == Separator) {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

// Serves one card: the flags below remember which single-valued properties have been seen, so a
// new card needs a new reader.
class TCardReader {
public:
  TCardReader(TIdVCard& Card, TVersion Version) : FCard(Card), FVersion(Version) {}

  void Apply(const TProperty& P) {
    const AnsiString& n = P.Name;
    // The transfer encoding covers the whole value, separators and escapes
    // included; the value's own syntax is read from the decoded bytes.
    const AnsiString value = Decoded(P, P.Value);
    if (n == "FN") {
      // The first line wins, even if its text is empty, since First marks the property as seen
      // before the value is looked at.
      if (First(FHaveFormattedName)) FCard.FormattedName = Text(P, value);
    } else if (n == "N") {
      if (!First(FHaveName)) return;
      std::vector<AnsiString> c = SplitUnescaped(value, ';');
      // Pads short names so that all five components exist: "Doe;John" gets three empty ones.
      // Components beyond the fifth are ignored.
      c.resize(std::max<std::size_t>(c.size(), 5));
      FCard.Name.FamilyName = Text(P, c[0]);
      FCard.Name.GivenName = Text(P, c[1]);
      FCard.Name.AdditionalNames = List(P, c[2]);
      FCard.Name.Prefixes = List(P, c[3]);
      FCard.Name.Suffixes = List(P, c[4]);
      WideString sortAs;
      // Several sort keys are joined with blanks, so SORT-AS="Harten,Rene" becomes "Harten Rene".
      // They come from a parameter, which the transfer encoding of the value does not cover.
      for (const AnsiString& v : P.SortAs) {
        const WideString item = Unescape(ToWide(P, v));
        if (item.empty()) continue;
        if (!sortAs.empty()) sortAs += u' ';
        sortAs += item;
      }
      // SORT-AS and SORT-STRING fill the same field; whichever gives a non-empty text first is
      // kept, in either order of the lines.
      if (FCard.Name.SortName.empty()) FCard.Name.SortName = sortAs;
    } else if (n == "SORT-STRING") {
      if (FCard.Name.SortName.empty()) FCard.Name.SortName = Text(P, value);
    } else if (n == "ORG") {
      // Keeps the organization name and drops the units behind it: "Acme;Sales" gives "Acme".
      if (First(FHaveOrganization)) FCard.Organization = Text(P, SplitUnescaped(value, ';').front());
    } else if (n == "TITLE") {
      if (First(FHaveTitle)) FCard.Title = Text(P, value);
    } else if (n == "ROLE") {
      if (First(FHaveRole)) FCard.Role = Text(P, value);
    } else if (n == "NICKNAME") {
      // Nicknames have no First check, so several lines add up.
      for (WideString& name : List(P, value)) FCard.NickNames.push_back(std::move(name));
    } else if (n == "BDAY") {
      // First is evaluated before the value type, so a textual birthday also uses up the single
      // chance and a later BDAY is ignored.
      if (First(FHaveBirthday) && P.ValueType != "TEXT") FCard.Birthday = ParseDate(TrimBlanks(value));
    } else if (n == "NOTE") {
      FCard.Notes.push_back(Text(P, value));
    } else if (n == "ADR") {
      std::vector<AnsiString> c = SplitUnescaped(value, ';');
      c.resize(std::max<std::size_t>(c.size(), 7));
      TVCardAddress a;
      a.POBox = Text(P, c[0]);
      a.ExtendedAddress = Text(P, c[1]);
      a.StreetAddress = Text(P, c[2]);
      a.Locality = Text(P, c[3]);
      a.Region = Text(P, c[4]);
      a.PostalCode = Text(P, c[5]);
      a.Country = Text(P, c[6]);
      a.Types = AddressTypes(P.Types);
      FCard.Addresses.push_back(std::move(a));
    } else if (n == "TEL") {
      TVCardTelephone t;
      t.Number = Text(P, value);
      // Removes the scheme of a "tel:" URI, so "tel:+15" is stored as "+15". Setting bit 0x20
      // makes the comparison ignore case, and the length test comes first to keep the indexes in
      // range.
      if (t.Number.size() >= 4 && (t.Number[0] | 0x20) == u't' && (t.Number[1] | 0x20) == u'e' &&
          (t.Number[2] | 0x20) == u'l' && t.Number[3] == u':')
        t.Number.erase(0, 4);
      t.Attributes = TelephoneAttributes(P.Types);
      FCard.Telephones.push_back(std::move(t));
    } else if (n == "EMAIL") {
      FCard.EmailAddresses.push_back(Text(P, value));
    } else if (n == "URL") {
      FCard.URLs.push_back(Text(P, value));
    }
  }

private:
  static bool First(bool& Seen) {
    if (Seen) return false;
    Seen = true;
    return true;
  }

  // 7BIT, 8BIT and unknown encodings leave the bytes as they are.
  static AnsiString Decoded(const TProperty& P, const AnsiString& Raw) {
    if (P.Encoding == "QUOTED-PRINTABLE") return QuotedPrintableDecode(Raw);
    if (P.Encoding == "BASE64" || P.Encoding == "B") return Base64Decode(Raw);
    return Raw;
  }

  // A charset that is named and known decides. Without one, or with an unknown name, the bytes are
  // read as UTF-8, and in 2.1 the system's ANSI code page is the fallback.
  WideString ToWide(const TProperty& P, const AnsiString& Bytes) const {
    if (!P.Charset.empty()) {
      const AnsiString charset = UpperAscii(P.Charset);
      if (charset == "UTF-8" || charset == "UTF8") return UTF8Decode(Bytes);
      if (CodePageConverterExists(P.Charset.c_str())) return CodePageBytesToWide(Bytes, P.Charset.c_str());
    }
    WideString text = UTF8Decode(Bytes);
    // Bytes that are no valid UTF-8 do not survive the round trip.
    if (FVersion == TVersion::V21 && UTF8Encode(text) != Bytes) text = SystemAnsiToWide(Bytes);
    return text;
  }

  // Runs after splitting, since resolving escapes earlier would turn escaped separators into real
  // ones. In 2.1 only "\\" and "\;" are escapes, so "C:\new" stays intact there, while in 3.0 its
  // "\n" becomes a line break.
  WideString Unescape(const WideString& Text) const {
    WideString out;
    out.reserve(Text.size());
    for (std::size_t i = 0; i < Text.size(); ++i) {
      const char16_t c = Text[i];
      if (c != u'\\' || i + 1 == Text.size()) {
        out += c;
        continue;
      }
      const char16_t e = Text[i + 1];
      if (e == u'\\' || e == u';') {
        out += e;
        ++i;
      } else if (FVersion != TVersion::V21 && (e == u',' || e == u':')) {
        out += e;
        ++i;
      } else if (FVersion != TVersion::V21 && (e == u'n' || e == u'N')) {
        out += u"\r\n";
        ++i;
      } else {
        // An unknown escape keeps its backslash; the character after it is handled by the next
        // pass of the loop.
        out += c;
      }
    }
    return out;
  }

  WideString Text(const TProperty& P, const AnsiString& Bytes) const { return Unescape(ToWide(P, Bytes)); }

  // A list component: split at unescaped commas in 3.0 and 4.0, empty items
  // left out.
  std::vector<WideString> List(const TProperty& P, const AnsiString& Raw) const {
    std::vector<WideString> items;
    // In 2.1 a comma is plain text and the whole value is one item: "Jo,Joey" is one name there
    // and two in 3.0.
    const std::vector<AnsiString> parts =
        FVersion == TVersion::V21 ? std::vector<AnsiString>{Raw} : SplitUnescaped(Raw, ',');
    for (const AnsiString& part : parts) {
      WideString item = Text(P, part);
      if (!item.empty()) items.push_back(std::move(item));
    }
    return items;
  }

  // Checks the range as well as the characters, so that number in ParseDate never gives std::stoi
  // text it would throw on.
  static bool Digits(const AnsiString& S, std::size_t From, std::size_t Count) {
    if (From + Count > S.size()) return false;
    for (std::size_t i = From; i < From + Count; ++i)
      if (S[i] < '0' || S[i] > '9') return false;
    return true;
  }

  // Takes "1985-04-12" and "19850412" and returns 0 for anything else, including dates without a
  // year such as "--0412".
  static TDateTime ParseDate(const AnsiString& S) {
    auto number = [&S](std::size_t From, std::size_t Count) {
      return static_cast<Word>(std::stoi(S.substr(From, Count)));
    };
    Word y, m, d;
    std::size_t end;
    if (Digits(S, 0, 4) && S.size() >= 10 && S[4] == '-' && Digits(S, 5, 2) && S[7] == '-' && Digits(S, 8, 2)) {
      y = number(0, 4), m = number(5, 2), d = number(8, 2);
      end = 10;
    } else if (Digits(S, 0, 8)) {
      y = number(0, 4), m = number(4, 2), d = number(6, 2);
      end = 8;
    } else {
      return 0;
    }
    // A time may follow after "T" and is dropped; any other trailing character rejects the whole
    // value.
    if (end < S.size() && S[end] != 'T' && S[end] != 't') return 0;
    TDateTime date = 0;
    // The digits may still form no real date, such as month 13, which also yields 0.
    return TryEncodeDate(y, m, d, date) ? date : 0;
  }

  static TVCardTelephoneAttributes TelephoneAttributes(const std::vector<AnsiString>& Types) {
    static const struct {
      const char* Word;
      TVCardTelephoneAttribute Attribute;
    } words[] = {{"HOME", TVCardTelephoneAttribute::Home},   {"MSG", TVCardTelephoneAttribute::VoiceMessaging},
                 {"WORK", TVCardTelephoneAttribute::Work},   {"PREF", TVCardTelephoneAttribute::Preferred},
                 {"VOICE", TVCardTelephoneAttribute::Voice}, {"FAX", TVCardTelephoneAttribute::Fax},
                 {"CELL", TVCardTelephoneAttribute::Cellular}, {"VIDEO", TVCardTelephoneAttribute::Video},
                 {"BBS", TVCardTelephoneAttribute::BBS},     {"MODEM", TVCardTelephoneAttribute::Modem},
                 {"CAR", TVCardTelephoneAttribute::Car},     {"ISDN", TVCardTelephoneAttribute::ISDN},
                 {"PCS", TVCardTelephoneAttribute::PCS},     {"PAGER", TVCardTelephoneAttribute::Pager}};
    TVCardTelephoneAttributes set;
    // The types arrive upper-cased from ParseProperty, so a plain comparison is enough. Words that
    // are not in the table are ignored.
    for (const AnsiString& type : Types)
      for (const auto& w : words)
        if (type == w.Word) set.Include(w.Attribute);
    return set;
  }

  static TVCardAddressTypes AddressTypes(const std::vector<AnsiString>& Types) {
    static const struct {
      const char* Word;
      TVCardAddressType Type;
    } words[] = {{"HOME", TVCardAddressType::Home},         {"WORK", TVCardAddressType::Work},
                 {"POSTAL", TVCardAddressType::Postal},     {"PARCEL", TVCardAddressType::Parcel},
                 {"DOM", TVCardAddressType::Domestic},      {"INTL", TVCardAddressType::International},
                 {"PREF", TVCardAddressType::Preferred}};
    TVCardAddressTypes set;
    for (const AnsiString& type : Types)
      for (const auto& w : words)
        if (type == w.Word) set.Include(w.Type);
    return set;
  }

  TIdVCard& FCard;
  TVersion FVersion;
  bool FHaveFormattedName = false;
  bool FHaveName = false;
  bool FHaveOrganization = false;
  bool FHaveTitle = false;
  bool FHaveRole = false;
  bool FHaveBirthday = false;
};

}  // namespace

// Assigning a fresh object resets every field to its default, including fields added later.
void TIdVCard::Clear() { *this = TIdVCard(); }

// Reads one card and stops at its end, so further cards in Lines are ignored. The old content is
// cleared first and is therefore lost even when the exception is thrown.
void TIdVCard::ReadFromStrings(const TStrings& Lines) {
  Clear();
  TLineReader reader(Lines);
  AnsiString line;
  bool tooLong = false;
  bool begun = false;
  while (reader.Next(line, tooLong)) {
    if (!tooLong && IsCardLine(line, "BEGIN")) {
      begun = true;
      break;
    }
  }
  if (!begun) throw EIdVCardError("The text holds no vCard (no line BEGIN:VCARD).");

  Version = FindVersion(Lines, reader.Index());
  // A missing or unknown version is read by the rules of 2.1, while the Version field keeps the
  // text as found.
  const TVersion version = Version == "3.0" ? TVersion::V30 : Version == "4.0" ? TVersion::V40 : TVersion::V21;
  reader.SetVersion(version);
  TCardReader card(*this, version);
  // Counts nested cards, such as one embedded in an AGENT property of 2.1. The inner BEGIN raises
  // it to 2 and the inner END brings it back to 1, so the inner END does not finish the outer
  // card.
  int depth = 1;
  while (reader.Next(line, tooLong)) {
    // Created anew for each line, because ParseProperty adds to what is already there.
    TProperty p;
    if (tooLong || !ParseProperty(line, p)) continue;
    if (p.Name == "BEGIN" || p.Name == "END") {
      if (UpperAscii(TrimBlanks(p.Value)) != "VCARD") continue;
      depth += p.Name == "BEGIN" ? 1 : -1;
      if (depth == 0) {
        // Set only on reaching the card's own END, so a text that breaks off early keeps the
        // properties read so far but is not marked complete.
        Complete = true;
        break;
      }
      continue;
    }
    // Properties of an embedded card are passed over, or they would mix with those of the outer
    // one.
    if (depth == 1) card.Apply(p);
  }
}
