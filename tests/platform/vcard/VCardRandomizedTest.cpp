// Random cards against the model they were written from, and the same cards
// damaged. The writer here is the tests' own and shares nothing with the
// reader: it writes each version by its rules, with random folding, letter
// cases, groups, type styles, charsets, QUOTED-PRINTABLE with soft breaks,
// escapes, unknown properties and nested cards. VX_VCARD_FUZZ_SEED and
// VX_VCARD_FUZZ_CARDS choose the run (scripts/fuzz makes long ones).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "VCardTestSupport.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "tests/support/EnvNumber.h"

namespace {

using A = TVCardTelephoneAttribute;

struct TModelTelephone {
  WideString Number;
  std::vector<A> Attributes;
};

struct TModelAddress {
  WideString Parts[7];
  std::vector<TVCardAddressType> Types;
};

// What a reader has to give back for a card, whatever spelling the writer chose for it. An empty
// FormattedName, Organization, Title, Role or SortName means that its property is left out, while
// an empty note, e-mail address or URL is still written and must come back as an empty entry.
struct TModel {
  int Version = 21;  // 21, 30 or 40
  WideString FormattedName, Family, Given;
  std::vector<WideString> Additional, Prefixes, Suffixes, NickNames, Notes, Emails, URLs;
  WideString Organization, Title, Role, SortName;
  std::vector<TModelAddress> Addresses;
  std::vector<TModelTelephone> Telephones;
  int Year = 0, Month = 0, Day = 0;  // 0: no birthday
};

// Indexed by the numeric value of TVCardTelephoneAttribute, which Model() draws as 0 to 13, so the
// words must keep the order of that enumeration.
const char* const TelephoneWords[] = {"HOME", "MSG", "WORK", "PREF", "VOICE", "FAX", "CELL",
                                      "VIDEO", "BBS", "MODEM", "CAR", "ISDN", "PCS", "PAGER"};
// The same rule holds for TVCardAddressType, drawn as 0 to 6.
const char* const AddressWords[] = {"HOME", "WORK", "POSTAL", "PARCEL", "DOM", "INTL", "PREF"};

// Draws a random model with Model(), writes it as text with Card() and can spoil that text with
// Damaged(). One generator feeds these choices, so a seed repeats the run in the same build, and
// one draw more or less changes what comes after it.
class TCardWriter {
public:
  explicit TCardWriter(unsigned Seed) : FRandom(Seed) {}

  // Gives 0 to N - 1. N must be above zero, as it is the divisor. Chance(3) below is true for
  // about one draw in three.
  int Below(int N) { return static_cast<int>(FRandom() % static_cast<unsigned>(N)); }
  bool Chance(int OneIn) { return Below(OneIn) == 0; }

  // Text of every kind of character; line breaks only where a field keeps
  // them, and no item of a list empty.
  WideString Text(bool Lines, int Longest = 30) {
    static const std::u16string plain = u"abcdefXYZ 0123456789.-@/'\"()+";
    static const std::u16string special = u";,\\:=";
    static const std::u16string latin = u"éñßüÄ×";
    static const std::u16string wide = u"€ЖЗ中文ŁŒ";
    WideString s;
    const int n = Below(Longest + 1);
    for (int i = 0; i < n; ++i) {
      // Of the 20 kinds, 0 to 11 give a plain character, 12 to 14 one with a meaning in the
      // format, 15 and 16 one that ISO-8859-1 holds, 17 and 18 one that it lacks, and 19 a line
      // break or an "x".
      const int kind = Below(20);
      if (kind < 12) s += plain[static_cast<std::size_t>(Below(static_cast<int>(plain.size())))];
      else if (kind < 15) s += special[static_cast<std::size_t>(Below(static_cast<int>(special.size())))];
      else if (kind < 17) s += latin[static_cast<std::size_t>(Below(static_cast<int>(latin.size())))];
      else if (kind < 19) s += wide[static_cast<std::size_t>(Below(static_cast<int>(wide.size())))];
      else if (Lines) s += u"\r\n";
      else s += u'x';
    }
    return s;
  }

  // A list of one empty item would be written just like an empty list, and no reader could tell
  // them apart, so an empty text becomes "i".
  WideString Item() {
    WideString s = Text(false, 12);
    return s.empty() ? WideString(u"i") : s;
  }

  std::vector<WideString> Items() {
    std::vector<WideString> items(static_cast<std::size_t>(Below(3)));
    for (WideString& i : items) i = Item();
    return items;
  }

  TModel Model() {
    TModel m;
    const int versions[] = {21, 30, 40};
    m.Version = versions[Below(3)];
    if (!Chance(5)) m.FormattedName = Text(false);
    m.Family = Text(false);
    m.Given = Text(false);
    m.Additional = Items();
    m.Prefixes = Items();
    m.Suffixes = Items();
    if (m.Version == 21) {
      // 2.1 has no lists: a component is one text.
      for (auto* list : {&m.Additional, &m.Prefixes, &m.Suffixes}) {
        // The comma is not escaped in 2.1, so the two items "a" and "b" would be written "a,b",
        // the same as one text with a comma.
        if (list->size() > 1) list->resize(1);
      }
    }
    if (!Chance(3)) m.Organization = Text(false);
    if (!Chance(3)) m.Title = Text(false);
    if (!Chance(3)) m.Role = Text(false);
    // A SORT-AS value is a parameter: letters and blanks only.
    if (m.Version != 21 && Chance(2)) m.SortName = u"Sort " + UTF8Decode(std::to_string(Below(1000)));
    if (m.Version != 21) m.NickNames = Items();
    for (int i = Below(3); i > 0; --i) m.Notes.push_back(Text(true, 60));
    for (int i = Below(4); i > 0; --i) {
      TModelAddress a;
      for (int p = 0; p < 7; ++p) a.Parts[p] = Text(p == 2);
      for (int t = 0; t < 7; ++t)
        if (Chance(3)) a.Types.push_back(static_cast<TVCardAddressType>(t));
      m.Addresses.push_back(a);
    }
    for (int i = Below(5); i > 0; --i) {
      TModelTelephone t;
      static const std::u16string digits = u"0123456789+- ()";
      for (int k = Below(15); k > 0; --k) t.Number += digits[static_cast<std::size_t>(Below(15))];
      while (!t.Number.empty() && t.Number.front() == u' ') t.Number.erase(0, 1);
      for (int w = 0; w < 14; ++w)
        if (Chance(4)) t.Attributes.push_back(static_cast<A>(w));
      m.Telephones.push_back(t);
    }
    for (int i = Below(4); i > 0; --i) m.Emails.push_back(Chance(4) ? WideString() : Text(false, 20) + u"@x.org");
    for (int i = Below(3); i > 0; --i) m.URLs.push_back(Chance(4) ? WideString() : u"http://e.org/" + Text(false, 10));
    if (Chance(2)) {
      m.Year = 1900 + Below(200);
      m.Month = 1 + Below(12);
      m.Day = 1 + Below(28);
    }
    return m;
  }

  // ---- writing -------------------------------------------------------------

  AnsiString Cased(const AnsiString& Word) {
    AnsiString s = Word;
    const int style = Below(3);
    for (char& c : s) {
      const bool lower = style == 1 || (style == 2 && Chance(2));
      if (lower && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
  }

  AnsiString Group() { return Chance(4) ? "item" + std::to_string(Below(9)) + "." : AnsiString(); }

  // A component's escapes: ";" and "\" always, "," in 3.0 and 4.0 (which
  // also write line breaks as "\n" and may escape ":").
  WideString Escaped(const WideString& Text, int Version) {
    WideString s;
    for (std::size_t i = 0; i < Text.size(); ++i) {
      const char16_t c = Text[i];
      // In 2.1 the line break stays in the text, and Property() then has to choose
      // QUOTED-PRINTABLE. Here both characters become one escape, so "a", CR LF, "b" is written
      // "a\nb" or "a\Nb".
      if (Version != 21 && c == u'\r' && i + 1 < Text.size() && Text[i + 1] == u'\n') {
        s += Chance(2) ? u"\\n" : u"\\N";
        ++i;
        continue;
      }
      if (c == u';' || c == u'\\' || (Version != 21 && c == u',')) s += u'\\';
      else if (Version != 21 && c == u':' && Chance(3)) s += u'\\';
      s += c;
    }
    return s;
  }

  static bool Latin1(const WideString& s) {
    for (const char16_t c : s)
      if (c > 0xFF) return false;
    return true;
  }

  // Tab counts as ASCII, a line break does not. Property() therefore names a charset for each
  // quoted value with a line break, even if its letters are plain.
  static bool Ascii(const WideString& s) {
    for (const char16_t c : s)
      if (c > 0x7E || (c < 0x20 && c != u'\t')) return false;
    return true;
  }

  AnsiString QuotedPrintable(const AnsiString& Bytes) {
    AnsiString s;
    static const char hex[] = "0123456789ABCDEF";
    for (const char ch : Bytes) {
      const auto b = static_cast<unsigned char>(ch);
      // Blanks, control bytes, "=" and bytes from 127 up must be coded. About one in 20 of the
      // rest is coded without need, as "A" to "=41", because a reader has to decode such codes
      // too.
      if (b > 32 && b < 127 && b != '=' && !Chance(20)) s += static_cast<char>(b);
      else s += {'=', hex[b >> 4], hex[b & 15]};
    }
    return s;
  }

  // Soft breaks at random places outside the "=XX" codes.
  AnsiString SoftBreaks(const AnsiString& Encoded) {
    AnsiString s;
    for (std::size_t i = 0; i < Encoded.size(); ++i) {
      if (Encoded[i] == '=') {
        if (Chance(10)) s += "=\r\n";
        // The code is copied in one go and i skips its two digits. This relies on
        // QuotedPrintable() writing "=" only at the start of a full code.
        s += Encoded.substr(i, 3);
        i += 2;
        continue;
      }
      if (Chance(15)) s += "=\r\n";
      s += Encoded[i];
    }
    return s;
  }

  // Folds a line the version's way: anywhere in 3.0 and 4.0, before a blank
  // of the value in 2.1.
  AnsiString Folded(const AnsiString& Line, std::size_t ValueFrom, int Version) {
    AnsiString s;
    // In 2.1 the break goes before a blank that belongs to the value and stays in it: "FN:Ann Lee"
    // has ValueFrom 3 and may become "FN:Ann", CR LF, " Lee".
    for (std::size_t i = 0; i < Line.size(); ++i) {
      // Folding works on bytes, so a break may fall within a name, a parameter or even a
      // multi-byte UTF-8 character. The reader has to join the lines, dropping the added blank or
      // tab, before it decodes.
      if (Version != 21 && i > 0 && Chance(25)) s += Chance(2) ? "\r\n " : "\r\n\t";
      else if (Version == 21 && i > ValueFrom && Line[i] == ' ' && Chance(3)) s += "\r\n";
      s += Line[i];
    }
    return s;
  }

  // One property: components already escaped and joined. 3.0 and 4.0 write
  // UTF-8; 2.1 picks an encoding the text allows.
  AnsiString Property(const AnsiString& Name, std::vector<AnsiString> Params, const WideString& Value, int Version) {
    AnsiString head = Group() + Cased(Name);
    AnsiString value;
    bool quoted = false;
    if (Version != 21) {
      if (Chance(6)) Params.push_back(Cased("CHARSET") + "=UTF-8");
      value = UTF8Encode(Value);
    } else {
      const bool ascii = Ascii(Value);
      const bool lines = Value.find(u'\r') != WideString::npos;
      // A raw line break would end the property, so it forces QUOTED-PRINTABLE; otherwise about
      // one value in four gets it. Choice 1 writes ISO-8859-1 if the text fits and is not plain
      // ASCII, and what remains goes out as raw UTF-8.
      const int choice = Below(4);
      if (lines || choice == 0) {
        quoted = true;
        // windows-1252 is used only if the text survives the way there and back: "€" does, "中"
        // does not and goes out as UTF-8.
        const bool w1252 = Chance(3) && Value == CodePageBytesToWide(WideToCodePageBytes(Value, "windows-1252"), "windows-1252");
        AnsiString bytes = w1252 ? WideToCodePageBytes(Value, "windows-1252") : UTF8Encode(Value);
        Params.push_back(Chance(2) ? Cased("ENCODING=QUOTED-PRINTABLE") : Cased("QUOTED-PRINTABLE"));
        if (w1252) Params.push_back("CHARSET=windows-1252");
        else if (!ascii || Chance(2)) Params.push_back(Cased("CHARSET") + "=UTF-8");
        value = SoftBreaks(QuotedPrintable(bytes));
      } else if (choice == 1 && Latin1(Value) && !ascii) {
        Params.push_back("CHARSET=ISO-8859-1");
        value = WideToAnsi(Value);
      } else {
        // Raw UTF-8, with or without its CHARSET.
        if (Chance(2)) Params.push_back("CHARSET=UTF-8");
        value = UTF8Encode(Value);
      }
    }
    // Parameters in any order.
    for (std::size_t i = Params.size(); i > 1; --i) std::swap(Params[i - 1], Params[static_cast<std::size_t>(Below(static_cast<int>(i)))]);
    for (const AnsiString& p : Params) head += ";" + p;
    head += ":";
    if (quoted) return head + value;  // soft breaks instead of folding
    return Folded(head + value, head.size(), Version);
  }

  std::vector<AnsiString> TypeParams(const std::vector<AnsiString>& Words, int Version) {
    std::vector<AnsiString> params;
    if (Words.empty()) return params;
    // For HOME and FAX, 2.1 may write the bare words ";HOME;FAX", style 1 gives
    // ";TYPE=HOME;TYPE=FAX", and otherwise one list ";TYPE=HOME,FAX" is made. The bare form is
    // kept to 2.1, so style 0 means the list in 3.0 and 4.0. A single word that is not bare gets a
    // TYPE of its own.
    const int style = Below(3);
    if (Version == 21 && style == 0) {
      for (const AnsiString& w : Words) params.push_back(Cased(w));
    } else if (style == 1 || Words.size() == 1) {
      for (const AnsiString& w : Words) params.push_back(Cased("TYPE") + "=" + Cased(w));
    } else {
      AnsiString list;
      for (const AnsiString& w : Words) list += (list.empty() ? "" : ",") + Cased(w);
      params.push_back(Cased("TYPE") + "=" + (Version == 40 && Chance(2) ? "\"" + list + "\"" : list));
    }
    return params;
  }

  WideString List(const std::vector<WideString>& Items, int Version) {
    WideString s;
    for (std::size_t i = 0; i < Items.size(); ++i) s += (i > 0 ? u"," : u"") + Escaped(Items[i], Version);
    return s;
  }

  AnsiString Card(const TModel& m) {
    const int v = m.Version;
    std::vector<AnsiString> lines;
    if (!m.FormattedName.empty()) lines.push_back(Property("FN", {}, Escaped(m.FormattedName, v), v));
    {
      std::vector<AnsiString> params;
      // The sort name travels as a parameter of N in 4.0 and as a property of its own in 3.0.
      // Parameter values are not escaped here, which is why Model() builds it from characters that
      // need no escape.
      if (!m.SortName.empty() && v == 40) params.push_back("SORT-AS=\"" + UTF8Encode(m.SortName) + "\"");
      const WideString value = Escaped(m.Family, v) + u";" + Escaped(m.Given, v) + u";" + List(m.Additional, v) +
                               u";" + List(m.Prefixes, v) + u";" + List(m.Suffixes, v);
      lines.push_back(Property("N", params, value, v));
    }
    if (!m.SortName.empty() && v == 30) lines.push_back(Property("SORT-STRING", {}, Escaped(m.SortName, v), v));
    // The unit is a second component that the model does not hold, so the reader must take the
    // first alone as the organization.
    if (!m.Organization.empty())
      lines.push_back(Property("ORG", {}, Escaped(m.Organization, v) + (Chance(2) ? u";Unit" : u""), v));
    if (!m.Title.empty()) lines.push_back(Property("TITLE", {}, Escaped(m.Title, v), v));
    if (!m.Role.empty()) lines.push_back(Property("ROLE", {}, Escaped(m.Role, v), v));
    if (!m.NickNames.empty()) {
      // One NICKNAME line or one per name.
      if (Chance(2)) lines.push_back(Property("NICKNAME", {}, List(m.NickNames, v), v));
      else for (const WideString& n : m.NickNames) lines.push_back(Property("NICKNAME", {}, Escaped(n, v), v));
    }
    for (const WideString& n : m.Notes) lines.push_back(Property("NOTE", {}, Escaped(n, v), v));
    for (const TModelAddress& a : m.Addresses) {
      std::vector<AnsiString> words;
      for (TVCardAddressType t : a.Types) words.push_back(AddressWords[static_cast<int>(t)]);
      WideString value;
      for (int p = 0; p < 7; ++p) value += (p > 0 ? u";" : u"") + Escaped(a.Parts[p], v);
      lines.push_back(Property("ADR", TypeParams(words, v), value, v));
    }
    for (const TModelTelephone& t : m.Telephones) {
      std::vector<AnsiString> words;
      bool pref = false;
      for (A a : t.Attributes) {
        // 4.0 can also mark preference by a PREF parameter, here with a number from 1 to 100. The
        // model keeps just the attribute, so either form must read back as Preferred, whatever the
        // number.
        if (a == A::Preferred && v == 40 && Chance(2)) pref = true;
        else words.push_back(TelephoneWords[static_cast<int>(a)]);
      }
      std::vector<AnsiString> params = TypeParams(words, v);
      if (pref) params.push_back("PREF=" + std::to_string(1 + Below(100)));
      WideString number = t.Number;
      if (v == 40 && Chance(2)) {
        params.push_back("VALUE=uri");
        // The model holds the number without "tel:", so the reader has to remove the scheme.
        // Escaped() runs over the whole value and may turn the prefix into "tel\:".
        number = u"tel:" + number;
      }
      lines.push_back(Property("TEL", params, Escaped(number, v), v));
    }
    for (const WideString& e : m.Emails) lines.push_back(Property("EMAIL", TypeParams({"INTERNET"}, v), Escaped(e, v), v));
    for (const WideString& u : m.URLs) lines.push_back(Property("URL", {}, Escaped(u, v), v));
    if (m.Year != 0) {
      char date[16];
      if (Chance(2)) std::snprintf(date, sizeof date, "%04d%02d%02d", m.Year, m.Month, m.Day);
      else std::snprintf(date, sizeof date, "%04d-%02d-%02d", m.Year, m.Month, m.Day);
      AnsiString text = date;
      if (Chance(3)) text += "T102030Z";
      lines.push_back(Group() + Cased("BDAY") + ":" + text);
    } else if (Chance(3)) {
      // A date without a year: "--1015", "--1115" or "--1215". The model has no birthday then, and
      // the reader must report none.
      lines.push_back("BDAY:--" + std::to_string(10 + Below(3)) + "15");
    }
    // What the reader passes over: unknown properties, a picture, a nested card.
    if (Chance(2)) lines.push_back(Property("X-CUSTOM", {}, Escaped(Text(true, 20), v), v));
    if (Chance(3)) {
      AnsiString photo = Cased("PHOTO") + ";" + (v == 21 ? "ENCODING=BASE64;JPEG:" : "ENCODING=b;TYPE=JPEG:");
      for (int i = Below(40); i > 0; --i) photo += "\r\n " + AnsiString(60, 'Q');
      lines.push_back(photo);
    }
    // The nested card has its own name, telephone and e-mail address. None of them may reach the
    // outer card, and its END:VCARD must not close that card.
    if (v == 21 && Chance(4))
      lines.push_back("AGENT:\r\nBEGIN:VCARD\r\nVERSION:2.1\r\nFN:Agent\r\nTEL:000\r\nEMAIL:agent@x\r\nEND:VCARD");
    // Property order is free, but a list's own order counts: shuffle whole
    // lines only among the singles at the top.
    const std::size_t singles = std::min<std::size_t>(lines.size(), 2);
    if (singles == 2 && Chance(2)) std::swap(lines[0], lines[1]);
    // A repeated FN later in the card does not replace the first.
    if (!m.FormattedName.empty() && Chance(4)) lines.push_back("FN:Later");

    AnsiString text = Chance(3) ? "\r\n" : "";
    text += Cased("BEGIN") + ":" + (Chance(2) ? "VCARD" : "vCard") + "\r\n";
    text += Cased("VERSION") + ":" + (v == 21 ? "2.1" : v == 30 ? "3.0" : "4.0") + "\r\n";
    for (const AnsiString& line : lines) text += line + "\r\n";
    text += Cased("END") + ":VCARD\r\n";
    if (Chance(3)) text += "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Second\r\nEND:VCARD\r\n";
    return text;
  }

  // ---- damage --------------------------------------------------------------

  AnsiString Damaged(AnsiString Text) {
    static const char* const pieces[] = {"=", "\\", ";", ":", ",", "\r\n", "\r", "\n", " ", "\"",
                                         "BEGIN:VCARD\r\n", "END:VCARD\r\n", "=\r\n", "\r\n ", "=C3"};
    const int edits = 1 + Below(6);
    // The check for empty text matters: case 4 can cut at 0, and Below(0) would then divide by
    // zero.
    for (int e = 0; e < edits && !Text.empty(); ++e) {
      const std::size_t at = static_cast<std::size_t>(Below(static_cast<int>(Text.size())));
      switch (Below(6)) {
        case 0: Text[at] = static_cast<char>(Below(256)); break;
        case 1: Text.erase(at, static_cast<std::size_t>(Below(20))); break;
        case 2: Text.insert(at, pieces[Below(static_cast<int>(std::size(pieces)))]); break;
        case 3: Text.insert(at, Text.substr(at, static_cast<std::size_t>(Below(40)))); break;
        case 4: Text.resize(at); break;
        // The form with a count and a character is needed, as a C string would end at the NUL and
        // insert nothing.
        case 5: Text.insert(at, 1, '\0'); break;
      }
    }
    return Text;
  }

private:
  std::mt19937 FRandom;
};

// Compares field by field with EXPECT, so one card reports its differences together. The list
// sizes use ASSERT because the loops index both sides; such a failure leaves this function only,
// and the calling test has to look at HasFailure().
void ExpectCardMatchesModel(const TIdVCard& c, const TModel& m) {
  EXPECT_TRUE(c.Complete);
  EXPECT_EQ(c.Version, m.Version == 21 ? "2.1" : m.Version == 30 ? "3.0" : "4.0");
  EXPECT_EQ(c.FormattedName, m.FormattedName);
  EXPECT_EQ(c.Name.FamilyName, m.Family);
  EXPECT_EQ(c.Name.GivenName, m.Given);
  EXPECT_EQ(c.Name.AdditionalNames, m.Additional);
  EXPECT_EQ(c.Name.Prefixes, m.Prefixes);
  EXPECT_EQ(c.Name.Suffixes, m.Suffixes);
  EXPECT_EQ(c.Name.SortName, m.SortName);
  EXPECT_EQ(c.Organization, m.Organization);
  EXPECT_EQ(c.Title, m.Title);
  EXPECT_EQ(c.Role, m.Role);
  EXPECT_EQ(c.NickNames, m.NickNames);
  EXPECT_EQ(c.Notes, m.Notes);
  ASSERT_EQ(c.Addresses.size(), m.Addresses.size());
  for (std::size_t i = 0; i < m.Addresses.size(); ++i) {
    const TVCardAddress& a = c.Addresses[i];
    const WideString got[] = {a.POBox, a.ExtendedAddress, a.StreetAddress, a.Locality, a.Region, a.PostalCode, a.Country};
    for (int p = 0; p < 7; ++p) EXPECT_EQ(got[p], m.Addresses[i].Parts[p]) << "address " << i << " part " << p;
    TVCardAddressTypes types;
    for (TVCardAddressType t : m.Addresses[i].Types) types.Include(t);
    EXPECT_EQ(a.Types, types) << "address " << i;
  }
  ASSERT_EQ(c.Telephones.size(), m.Telephones.size());
  for (std::size_t i = 0; i < m.Telephones.size(); ++i) {
    EXPECT_EQ(c.Telephones[i].Number, m.Telephones[i].Number) << "telephone " << i;
    TVCardTelephoneAttributes attributes;
    for (A a : m.Telephones[i].Attributes) attributes.Include(a);
    EXPECT_EQ(c.Telephones[i].Attributes, attributes) << "telephone " << i;
  }
  EXPECT_EQ(c.EmailAddresses, m.Emails);
  EXPECT_EQ(c.URLs, m.URLs);
  EXPECT_EQ(c.Birthday, m.Year == 0 ? 0.0 : EncodeDate(static_cast<Word>(m.Year), static_cast<Word>(m.Month),
                                                        static_cast<Word>(m.Day)));
}

TEST(VCardRandomized, CardsReadBackAsTheirModel) {
  const unsigned seed = EnvNumber("VX_VCARD_FUZZ_SEED", 20261219);
  const unsigned cards = EnvNumber("VX_VCARD_FUZZ_CARDS", 400);
  SCOPED_TRACE("VX_VCARD_FUZZ_SEED=" + std::to_string(seed));
  TCardWriter writer(seed);
  for (unsigned n = 0; n < cards; ++n) {
    const TModel model = writer.Model();
    const AnsiString text = writer.Card(model);
    SCOPED_TRACE("card " + std::to_string(n) + ":\n" + text);
    ExpectCardMatchesModel(ReadCardText(text), model);
    if (HasFailure()) return;
  }
}

TEST(VCardRandomized, DamagedCardsNeverCrashOrHang) {
  // One above the given seed, so that the damage starts from other cards than the test above. The
  // trace prints the value to set in the environment, without the 1.
  const unsigned seed = EnvNumber("VX_VCARD_FUZZ_SEED", 20261219) + 1;
  const unsigned cards = EnvNumber("VX_VCARD_FUZZ_CARDS", 400);
  SCOPED_TRACE("VX_VCARD_FUZZ_SEED=" + std::to_string(seed - 1));
  TCardWriter writer(seed);
  unsigned read = 0, refused = 0;
  for (unsigned n = 0; n < cards * 4; ++n) {
    const AnsiString text = writer.Damaged(writer.Card(writer.Model()));
    TStringList lines;
    lines.SetText(text);
    TIdVCard card;
    // The reader may refuse a damaged card only with EIdVCardError; another exception leaves the
    // test body and fails the test.
    try {
      card.ReadFromStrings(lines);
      ++read;
      // Whatever was read stays within what the text could hold.
      for (const TVCardTelephone& t : card.Telephones) ASSERT_LE(t.Number.size(), text.size());
      for (const WideString& note : card.Notes) ASSERT_LE(note.size(), text.size());
    } catch (const EIdVCardError&) {
      ++refused;
    }
  }
  // The damage is mild enough that most cards are still found.
  EXPECT_GT(read, refused);
}

}  // namespace
