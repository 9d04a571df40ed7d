// Random feeds against the model they were written from, and the same feeds
// cut off and damaged. The writer here is the tests' own and shares nothing
// with the reader: it writes each family by its published rules, with random
// encodings (UTF-8 with and without a byte order mark, UTF-16 in both byte
// orders, windows-1251 and ISO-8859-1 with character references for what
// they cannot hold), escapes, CDATA sections, comments, namespace prefixes,
// xml:base, element orders, blanks around trimmed texts, date forms and zones,
// and elements the reader does not know. VX_FEED_FUZZ_SEED and
// VX_FEED_FUZZ_FEEDS choose the run (scripts/fuzz makes long ones).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "FeedTestSupport.h"
#include "tests/support/EnvNumber.h"

namespace {

// Draws random feeds, writes them as bytes and compares what TSimpleRSS reads with the model
// behind them. TFeedWriter makes a TModel holding just what its family can carry, then Write picks
// a charset and builds markup and bytes from it. Model, markup and damage are drawn from one
// seeded generator, so the order of draws decides what a seed produces. Write must get the model
// of the latest FeedModel call, since the xhtml contents are remembered by item address. The tests
// read feeds whole, cut off, with one broken item, and randomly damaged.
enum class TFamily { Rss20, Rss091, Rdf, Atom };

// What one item must read back as. An empty string means that the writer leaves the element out
// and the reader must return an empty field; the title is written even when it is empty.
struct TModelItem {
  std::u16string Link, GUID, Title, Content, Description, Comments;
  std::u16string AuthorName, AuthorEMail, AuthorURL, EnclosureURL, EnclosureType, EnclosureLength;
  long long Seconds = -1;  // UTC seconds of the date; -1: none
};

// The expected feed. Items are in document order, because the tests compare them with the reader's
// items by index.
struct TModel {
  TFamily Family = TFamily::Rss20;
  std::u16string Title, Link, Description;
  std::vector<TModelItem> Items;
};

// Write draws a value by casting Below(6) and uses it as an index into its table of encoding
// names, so a change here needs the same change in both places.
enum class TCharset { Utf8, Utf8Bom, Utf16LE, Utf16BE, Cp1251, Latin1 };

// UTF-16 text to UTF-8, written out here so the writer needs nothing of the
// code under test.
std::string ToUtf8(const std::u16string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    // Joins a surrogate pair and steps over its second half: D834 DD1E gives 0x10000 + 0xD000 +
    // 0x11E = 0x1D11E. A high half at the very end of the text is left as it is.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size()) c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      // Two bytes, for example U+00E9 becomes C3 A9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      // Three bytes, for example U+20AC becomes E2 82 AC.
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      // Four bytes, for example U+1D11E becomes F0 9D 84 9E.
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The byte of a character in a single-byte charset, or -1 when it has none.
int SingleByte(TCharset charset, char16_t c) {
  if (c < 0x80) return c;
  // 0x80 to 0x9F are refused, so Latin-1 text here has no bytes from the control range above
  // ASCII.
  if (charset == TCharset::Latin1) return c >= 0xA0 && c <= 0xFF ? c : -1;
  // The Russian alphabet without Ё and ё lies in one run: U+0410 maps to 0xC0 and U+044F to 0x3F +
  // 0xC0 = 0xFF. The two left over have places of their own below.
  if (c >= 0x0410 && c <= 0x044F) return c - 0x0410 + 0xC0;
  if (c == 0x0401) return 0xA8;
  if (c == 0x0451) return 0xB8;
  // The windows-1251 mapping covers ASCII and Russian letters. Another character, even one that
  // charset has, such as «, counts as missing and is written as a character reference, which reads
  // back the same. Surrogates end here too.
  return -1;
}

// Draws models and writes them. The drawing methods depend on the generator alone; the writing
// methods also read the charset state that Write sets before it builds markup. Each draw moves the
// generator on, so adding, removing or reordering one changes the feeds that follow for the same
// seed.
class TFeedWriter {
public:
  explicit TFeedWriter(unsigned Seed) : FRandom(Seed) {}

  // Gives 0 to N - 1. N must be above 0, since it is the divisor; callers with sizes check for
  // empty text or lists, or know there is something to pick from.
  int Below(int N) { return static_cast<int>(FRandom() % static_cast<unsigned>(N)); }
  // True about once in OneIn calls, and it uses up a draw whatever the answer.
  bool Chance(int OneIn) { return Below(OneIn) == 0; }

  // ---- The model --------------------------------------------------------

  // Text of every kind; Lines adds line breaks and blanks at the ends
  // (fields that are not trimmed).
  std::u16string Text(bool Lines, int Longest = 24) {
    static const std::u16string plain = u"abcdefXYZ 0123456789.-/";
    // The closing bracket is here so that "]]>" can turn up in a text; neither plain character
    // data nor a single CDATA section can hold that sequence.
    static const std::u16string special = u"&<>\"';]";
    // These fit Latin-1 but have no byte in the windows-1251 mapping of SingleByte; the Cyrillic
    // pool below is the reverse.
    static const std::u16string latin = u"éñßüÄ×«»";
    static const std::u16string cyrillic = u"ЖЗёЁабвгя";
    // SingleByte has no byte for these in either charset, so both single-byte encodings must write
    // them as references.
    static const std::u16string wide = u"€中文ŁŒ’";
    std::u16string s;
    const int n = Below(Longest + 1);
    for (int i = 0; i < n; ++i) {
      // Of 24 values, 12 give plain characters, 3 markup characters, 2 each the Latin, Cyrillic
      // and wide pools, 1 a character outside the basic plane and 2 a line break or tab. The
      // character outside the plane takes two units, so a text can be longer than n units.
      const int kind = Below(24);
      if (kind < 12) s += plain[static_cast<std::size_t>(Below(static_cast<int>(plain.size())))];
      else if (kind < 15) s += special[static_cast<std::size_t>(Below(static_cast<int>(special.size())))];
      else if (kind < 17) s += latin[static_cast<std::size_t>(Below(static_cast<int>(latin.size())))];
      else if (kind < 19) s += cyrillic[static_cast<std::size_t>(Below(static_cast<int>(cyrillic.size())))];
      else if (kind < 21) s += wide[static_cast<std::size_t>(Below(static_cast<int>(wide.size())))];
      else if (kind < 22) s += u"\U0001D11E";
      else if (Lines) s += Chance(2) ? u'\n' : u'\t';
      else s += u'x';
    }
    // The reader drops blanks at the ends of trimmed fields, so the model must not have them or a
    // correct reading would look wrong. The text can end up empty.
    if (!Lines) {
      while (!s.empty() && s.front() <= u' ') s.erase(0, 1);
      while (!s.empty() && s.back() <= u' ') s.pop_back();
    }
    return s;
  }

  // A name is never empty, has no blanks at its ends and holds no brackets or parentheses. RssItem
  // relies on that when it puts the name next to an address in "(...)" or "<...>" forms.
  std::u16string Name() {
    static const std::u16string letters = u"abcdeJKLMéЖ中";
    std::u16string s;
    const int words = 1 + Below(3);
    for (int w = 0; w < words; ++w) {
      if (w) s += u' ';
      const int n = 1 + Below(8);
      for (int i = 0; i < n; ++i) s += letters[static_cast<std::size_t>(Below(static_cast<int>(letters.size())))];
    }
    return s;
  }

  std::u16string Url(const char16_t* Host) {
    std::u16string s = std::u16string(u"http://") + Host + u"/";
    const int parts = Below(4);
    for (int i = 0; i < parts; ++i) s += u"p" + Number(1000) + u"/";
    if (Chance(2)) s += u"page" + Number(100) + u".html";
    if (Chance(3)) s += u"?a=" + Number(10) + u"&b=" + Number(10);
    return s;
  }

  std::u16string Number(int N) {
    const std::string digits = std::to_string(Below(N));
    return std::u16string(digits.begin(), digits.end());
  }

  // xhtml in the form the reader prints it back: elements without
  // attributes, text with &amp; &lt; &gt;.
  std::u16string Xhtml(int Depth = 0) {
    std::u16string s;
    const int parts = 1 + Below(4);
    for (int i = 0; i < parts; ++i) {
      // Tags open at depths 0 and 1, so elements nest two deep at most and the recursion ends.
      if (Depth < 2 && Chance(3)) {
        static const char16_t* const tags[] = {u"b", u"i", u"p", u"em"};
        const std::u16string tag = tags[Below(4)];
        s += u"<" + tag + u">" + Xhtml(Depth + 1) + u"</" + tag + u">";
      } else {
        std::u16string text = Text(true, 10);
        // Keeps elements from being empty, so the expected string does not depend on how an
        // element without content is printed.
        if (text.empty()) text = u"t";
        // Unlike in Escaped, the form is fixed and not random, because this string is itself the
        // expected reading and must match character for character.
        for (const char16_t c : text) {
          if (c == u'&') s += u"&amp;";
          else if (c == u'<') s += u"&lt;";
          else if (c == u'>') s += u"&gt;";
          else s += c;
        }
      }
    }
    return s;
  }

  // Draws the fields under the limits of the family. A field the writer would not put in the
  // markup has to stay empty here, or the comparison would expect something the feed does not say.
  TModel Model() {
    TModel m;
    // The cast covers the four families; a new one needs a larger bound here and a case in Write.
    m.Family = static_cast<TFamily>(Below(4));
    m.Title = Text(false);
    m.Link = Url(u"channel.example.com");
    m.Description = Text(true);
    const int count = Below(8);
    for (int i = 0; i < count; ++i) {
      TModelItem item;
      item.Title = Text(false);
      if (!Chance(4)) item.Link = Url(u"items.example.com");
      item.Description = Chance(4) ? std::u16string() : Text(true, 60);
      if (Chance(3)) item.EnclosureURL = Url(u"media.example.com");
      if (!item.EnclosureURL.empty()) {
        static const char16_t* const types[] = {u"audio/mpeg", u"video/mp4", u"image/png"};
        item.EnclosureType = types[Below(3)];
        // One length in five is "-1". Lengths are compared as text, so the reader must hand this
        // back unchanged.
        item.EnclosureLength = Chance(5) ? u"-1" : Number(100000000);
      }
      // The 0.91 items get none of these fields, which matches the part RssItem skips for that
      // version. In the other families an item has a GUID without exception.
      if (m.Family != TFamily::Rss091) {
        item.GUID = Chance(3) ? Url(u"guid.example.com") : u"urn:x-item:" + Number(1000000);
        // The offset runs over 14610 days from the start of 1995, so dates lie between 1995 and
        // the end of 2034 in UTC.
        if (!Chance(4)) item.Seconds = 788918400LL + static_cast<long long>(FRandom() % 1262304000ULL);
        // Markup drawn here is still a plain string to the writer and gets escaped. FeedModel
        // decides separately which contents are written as real xhtml elements.
        if (Chance(2)) item.Content = m.Family == TFamily::Atom && Chance(3) ? Xhtml() : Text(true, 60);
        if (Chance(2)) item.AuthorName = Name();
        // Rdf writes the author as a creator element holding just a name, so an address there
        // would be lost.
        if (m.Family != TFamily::Rdf && Chance(2)) item.AuthorEMail = u"user" + Number(1000) + u"@mail.example.com";
      }
      if (m.Family == TFamily::Rss20 && Chance(2)) item.Comments = Url(u"comments.example.com");
      if (m.Family == TFamily::Atom && Chance(2)) item.AuthorURL = Url(u"people.example.com");
      // These two families end up without an enclosure. The type and length go along with the
      // address, as they are written as its attributes and nowhere else.
      if (m.Family == TFamily::Rdf || m.Family == TFamily::Rss091) item.EnclosureURL.clear();
      if (item.EnclosureURL.empty()) item.EnclosureType.clear(), item.EnclosureLength.clear();
      m.Items.push_back(item);
    }
    return m;
  }

  // ---- Writing ----------------------------------------------------------

  // Character data in the charset: every character as itself or as a
  // character reference, markup characters escaped one of their ways,
  // sometimes in CDATA sections, sometimes split by a comment.
  std::u16string Escaped(const std::u16string& s, bool Attribute = false) {
    std::u16string out;
    // Decided once for the whole text. CDATA is not possible in attributes, and it is kept to the
    // Unicode charsets because a character reference inside a section would be read as literal
    // text.
    const bool cdata = !Attribute && FCdataAllowed && Chance(3);
    std::size_t i = 0;
    while (i < s.size()) {
      if (cdata) {
        // One section up to the next "]]>" or the end.
        std::size_t end = s.find(u"]]>", i);
        // Ends the section between "]]" and ">", so the forbidden sequence is spread over two
        // sections. "a]]>b" becomes "<![CDATA[a]]]]><![CDATA[>b]]>".
        end = end == std::u16string::npos ? s.size() : end + 2;
        out += u"<![CDATA[" + s.substr(i, end - i) + u"]]>";
        i = end;
        continue;
      }
      const char16_t c = s[i];
      // A surrogate pair is handled as one character: one reference or both units, and a step of
      // two at the end of the loop. A reference to half a pair would not be valid XML.
      const bool pair = c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size();
      const char32_t code = pair ? 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00) : c;
      const bool representable = FUnicode ? true : SingleByte(FCharset, c) >= 0;
      // Escapes what must be escaped, including ">" after "]]", and now and then a character that
      // need not be. The random test stands last, so it is drawn just for characters that the
      // other conditions let through.
      if (c == u'&' || c == u'<' || (Attribute && (c == u'"' || c == u'\'')) ||
          (c == u'>' && i >= 2 && s[i - 1] == u']' && s[i - 2] == u']') || !representable || Chance(12)) {
        if (c == u'&' && Chance(2)) out += u"&amp;";
        else if (c == u'<' && Chance(2)) out += u"&lt;";
        else if (c == u'"' && Chance(2)) out += u"&quot;";
        else if (c == u'\'' && Chance(2)) out += u"&apos;";
        else if (c == u'\n' || c == u'\t') out += c;  // a reference would be the same, keep it readable
        else {
          char buffer[16];
          // Decimal or hexadecimal, so U+20AC is "&#8364;" or "&#x20AC;". The longest possible
          // reference has 10 characters and fits the buffer.
          std::snprintf(buffer, sizeof buffer, Chance(2) ? "&#%u;" : "&#x%X;", static_cast<unsigned>(code));
          out += std::u16string(buffer, buffer + std::strlen(buffer));
        }
      } else {
        out += c;
        if (pair) out += s[i + 1];
      }
      i += pair ? 2 : 1;
      // A comment may fall between two characters but not after the last one. The reader has to
      // join the text on both sides of it.
      if (!Attribute && i < s.size() && Chance(40)) out += u"<!-- note -->";
    }
    return out;
  }

  // Two of the five choices are empty, so a good part of the elements have nothing around them.
  std::u16string Blanks() {
    static const char16_t* const blanks[] = {u"", u"", u" ", u"\n  ", u"\t"};
    return blanks[Below(5)];
  }

  // A trimmed field: blanks around it do not count.
  std::u16string Element(const std::u16string& Tag, const std::u16string& Value, bool Trimmed = true) {
    // The blanks go outside the escaped value and are not part of the model. Untrimmed fields get
    // none, because there the reader would rightly return them.
    const std::u16string body = Trimmed ? Blanks() + Escaped(Value) + Blanks() : Escaped(Value);
    return u"<" + Tag + u">" + body + u"</" + Tag + u">";
  }

  // Elements that must not disturb the item: their text has no place in the model, so any of it
  // showing up in a field makes SameItem fail. The prefixed form declares its own namespace and
  // works inside every family.
  std::u16string Unknown() {
    return Chance(2) ? u"<category>" + Escaped(Text(false)) + u"</category>"
                     : u"<x:extra xmlns:x=\"urn:example:extra\" x:a=\"1\"><x:inner>" + Escaped(Text(false)) +
                           u"</x:inner></x:extra>";
  }

  // Widens one byte to one unit, which is right for ASCII alone. The callers pass digits, dates
  // and references built from digits.
  static std::u16string W(const std::string& s) { return std::u16string(s.begin(), s.end()); }

  std::u16string Rfc822(long long Seconds) {
    struct TZone {
      const char* Name;
      int Minutes;
    };
    // Minutes to add to UTC to get the zone's clock: 12:00 UTC is written as 07:00 EST.
    static const TZone named[] = {{"GMT", 0},     {"UT", 0},      {"EST", -300}, {"EDT", -240}, {"CST", -360},
                                  {"CDT", -300},  {"MST", -420},  {"MDT", -360}, {"PST", -480}, {"PDT", -420}};
    int offset;
    std::string zone;
    if (Chance(2)) {
      const TZone& z = named[Below(10)];
      offset = z.Minutes;
      zone = z.Name;
    } else {
      // Gives -48 to 56 quarter hours, which is -12:00 to +14:00, so half and quarter hour zones
      // occur as well.
      offset = (Below(105) - 48) * 15;
      char buffer[8];
      // The sign is written apart from the numbers because -30 / 60 is 0 and would lose it; -30
      // minutes comes out as "-0030".
      std::snprintf(buffer, sizeof buffer, "%c%02d%02d", offset < 0 ? '-' : '+', std::abs(offset) / 60,
                    std::abs(offset) % 60);
      zone = buffer;
    }
    // Adding the offset first lets gmtime_r give the clock of the written zone without touching
    // TZ. The reader must take the offset off again to reach Seconds.
    const std::time_t t = static_cast<std::time_t>(Seconds + offset * 60);
    std::tm tm{};
    gmtime_r(&t, &tm);
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char buffer[64];
    // The weekday is optional in this date form and is left out about one time in three.
    std::string day = Chance(3) ? std::string() : std::string(days[tm.tm_wday]) + ", ";
    std::snprintf(buffer, sizeof buffer, "%s%02d %s %04d %02d:%02d:%02d %s", day.c_str(), tm.tm_mday,
                  months[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec, zone.c_str());
    return W(buffer);
  }

  std::u16string Iso(long long Seconds) {
    int offset = 0;
    const int form = Below(4);  // Z, +hh:mm, no zone (UTC), fraction and Z
    if (form == 1) offset = (Below(105) - 48) * 15;
    // Just the form with a numeric offset moves the clock; the other three show UTC, and the one
    // without a zone must be read as UTC.
    const std::time_t t = static_cast<std::time_t>(Seconds + offset * 60);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    std::string s = buffer;
    if (form == 0) s += "Z";
    if (form == 1) {
      std::snprintf(buffer, sizeof buffer, "%c%02d:%02d", offset < 0 ? '-' : '+', std::abs(offset) / 60,
                    std::abs(offset) % 60);
      s += buffer;
    }
    // The model has whole seconds, and SameSecond accepts a difference of less than half a second.
    if (form == 3) s += ".5Z";
    return W(s);
  }

  // A link written relative to an xml:base on its element, or as it is.
  std::u16string LinkAttributes(const std::u16string& Url, const char16_t* Attribute) {
    const std::size_t slash = Url.rfind(u'/');
    if (Chance(3) && slash != std::u16string::npos && slash + 1 < Url.size() && slash > 8) {
      return u"xml:base=\"" + Escaped(Url.substr(0, slash + 1), true) + u"\" " + Attribute + u"=\"" +
             Escaped(Url.substr(slash + 1), true) + u"\"";
    }
    return std::u16string(Attribute) + u"=\"" + Escaped(Url, true) + u"\"";
  }

  // The same split as in LinkAttributes, but with the address as the element's text. The relative
  // part gets no blanks around it; an unsplit address goes through Element and may have them.
  std::u16string LinkElement(const std::u16string& Tag, const std::u16string& Url) {
    const std::size_t slash = Url.rfind(u'/');
    if (Chance(3) && slash != std::u16string::npos && slash + 1 < Url.size() && slash > 8) {
      return u"<" + Tag + u" xml:base=\"" + Escaped(Url.substr(0, slash + 1), true) + u"\">" +
             Escaped(Url.substr(slash + 1)) + u"</" + Tag + u">";
    }
    return Element(Tag, Url);
  }

  // Shuffles its own copy of the parts. Elements whose order matters must come in as one string,
  // as Atom does with its pairs of links.
  std::u16string Shuffled(std::vector<std::u16string> parts) {
    std::shuffle(parts.begin(), parts.end(), FRandom);
    std::u16string out;
    for (const auto& p : parts) out += Blanks() + p;
    return out;
  }

  // The two prefixes must be the ones Rss declared on the root element, or the item would use
  // undeclared namespaces. Fields that are empty in the model are left out, apart from the title.
  std::u16string RssItem(const TModelItem& item, bool v091, const std::u16string& content,
                         const std::u16string& dc) {
    std::vector<std::u16string> parts;
    parts.push_back(Element(u"title", item.Title));
    if (!item.Link.empty()) parts.push_back(LinkElement(u"link", item.Link));
    if (!item.Description.empty()) parts.push_back(Element(u"description", item.Description, false));
    if (!item.EnclosureURL.empty())
      parts.push_back(u"<enclosure " + LinkAttributes(item.EnclosureURL, u"url") + u" length=\"" +
                      item.EnclosureLength + u"\" type=\"" + item.EnclosureType + u"\"/>");
    if (!v091) {
      if (!item.GUID.empty()) {
        // The attribute changes nothing in the model: an item without a link must read back with
        // an empty Link even when its guid is marked as a permalink.
        const std::u16string permalink = Chance(2) ? u"" : Chance(2) ? u" isPermaLink=\"true\"" : u" isPermaLink=\"false\"";
        parts.push_back(u"<guid" + permalink + u">" + Escaped(item.GUID) + u"</guid>");
      }
      if (item.Seconds >= 0) {
        // The date comes in one of two elements, each with its own date form, and both must lead
        // to the same PubDate.
        parts.push_back(Chance(4) ? u"<" + dc + u":date>" + Iso(item.Seconds) + u"</" + dc + u":date>"
                                  : u"<pubDate>" + Rfc822(item.Seconds) + u"</pubDate>");
      }
      if (!item.Content.empty())
        parts.push_back(u"<" + content + u":encoded>" + Escaped(item.Content) + u"</" + content + u":encoded>");
      if (!item.Comments.empty()) parts.push_back(LinkElement(u"comments", item.Comments));
      if (!item.AuthorEMail.empty()) {
        // An address stands alone, as "address (name)" or as "name <address>". Element escapes the
        // angle brackets, so the reader has to take the text apart after decoding it.
        const std::u16string text = item.AuthorName.empty() ? item.AuthorEMail
                                    : Chance(2)             ? item.AuthorEMail + u" (" + item.AuthorName + u")"
                                                            : item.AuthorName + u" <" + item.AuthorEMail + u">";
        parts.push_back(Element(u"author", text));
      } else if (!item.AuthorName.empty()) {
        // Without an address the name goes into the creator element, so a lone name is not
        // mistaken for one in the author element.
        parts.push_back(Element(u"" + dc + u":creator", item.AuthorName));
      }
    }
    if (Chance(3)) parts.push_back(Unknown());
    return u"<item>" + Shuffled(parts) + Blanks() + u"</item>";
  }

  std::u16string Rss(const TModel& m) {
    const bool v091 = m.Family == TFamily::Rss091;
    // The prefixes vary while the namespace addresses stay the same, so a reader that goes by the
    // usual prefix instead of the namespace fails.
    const std::u16string content = Chance(2) ? u"content" : u"ce";
    const std::u16string dc = Chance(2) ? u"dc" : u"d";
    std::u16string s = u"<rss version=\"" + std::u16string(v091 ? u"0.91" : u"2.0") + u"\" xmlns:" + content +
                       u"=\"http://purl.org/rss/1.0/modules/content/\" xmlns:" + dc +
                       u"=\"http://purl.org/dc/elements/1.1/\">\n<channel>";
    s += Shuffled({Element(u"title", m.Title), Element(u"link", m.Link), Element(u"description", m.Description, false)});
    for (const auto& item : m.Items) s += u"\n" + RssItem(item, v091, content, dc);
    return s + u"\n</channel>\n</rss>\n";
  }

  std::u16string Rdf(const TModel& m) {
    const std::u16string rdf = Chance(2) ? u"rdf" : u"r";
    // Empty means that the RSS namespace is the default one; otherwise each RSS element carries
    // the prefix. The root element's declaration below follows the same choice.
    const std::u16string rss = Chance(2) ? u"" : u"rss:";
    const std::u16string dc = Chance(2) ? u"dc" : u"d";
    const std::u16string content = Chance(2) ? u"content" : u"c";
    std::u16string s = u"<" + rdf + u":RDF xmlns:" + rdf + u"=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" xmlns" +
                       (rss.empty() ? u"" : u":rss") + u"=\"http://purl.org/rss/1.0/\" xmlns:" + dc +
                       u"=\"http://purl.org/dc/elements/1.1/\" xmlns:" + content +
                       u"=\"http://purl.org/rss/1.0/modules/content/\">\n";
    // The channel is closed before the first item, as items in this family are its siblings and
    // not its children.
    s += u"<" + rss + u"channel " + rdf + u":about=\"" + Escaped(m.Link, true) + u"\">" +
         Shuffled({Element(rss + u"title", m.Title), Element(rss + u"link", m.Link),
                   Element(rss + u"description", m.Description, false)}) +
         u"</" + rss + u"channel>";
    for (const auto& item : m.Items) {
      std::vector<std::u16string> parts;
      parts.push_back(Element(rss + u"title", item.Title));
      if (!item.Link.empty()) parts.push_back(LinkElement(rss + u"link", item.Link));
      if (!item.Description.empty()) parts.push_back(Element(rss + u"description", item.Description, false));
      if (item.Seconds >= 0) parts.push_back(u"<" + dc + u":date>" + Iso(item.Seconds) + u"</" + dc + u":date>");
      if (!item.AuthorName.empty()) parts.push_back(Element(dc + u":creator", item.AuthorName));
      if (!item.Content.empty())
        parts.push_back(u"<" + content + u":encoded>" + Escaped(item.Content) + u"</" + content + u":encoded>");
      if (Chance(3)) parts.push_back(Unknown());
      // The GUID travels in the item's about attribute here, not in an element.
      const std::u16string about = item.GUID.empty() ? u"" : u" " + rdf + u":about=\"" + Escaped(item.GUID, true) + u"\"";
      s += u"\n<" + rss + u"item" + about + u">" + Shuffled(parts) + u"</" + rss + u"item>";
    }
    return s + u"\n</" + rdf + u":RDF>\n";
  }

  // Markup as it is, but for the characters the charset cannot hold, which
  // become character references.
  std::u16string InCharset(const std::u16string& Markup) {
    if (FUnicode) return Markup;
    std::u16string out;
    for (std::size_t i = 0; i < Markup.size(); ++i) {
      const char16_t c = Markup[i];
      if (SingleByte(FCharset, c) >= 0) {
        out += c;
        continue;
      }
      // The low half is consumed inside the expression below, so a pair gives one reference,
      // "&#119070;" for U+1D11E.
      const bool pair = c >= 0xD800 && c <= 0xDBFF && i + 1 < Markup.size();
      const char32_t code = pair ? 0x10000 + ((c - 0xD800) << 10) + (Markup[++i] - 0xDC00) : c;
      out += W("&#" + std::to_string(static_cast<unsigned>(code)) + ";");
    }
    return out;
  }

  std::u16string AtomText(const std::u16string& Tag, const std::u16string& Value, bool Trimmed, bool Xhtml) {
    // The div is a wrapper that is not in the model, so the reader must return just what is inside
    // it. The value is already markup, which is why it skips Escaped.
    if (Xhtml)
      return u"<" + Tag + u" type=\"xhtml\"><div xmlns=\"http://www.w3.org/1999/xhtml\">" + InCharset(Value) +
             u"</div></" + Tag + u">";
    // A missing type, text and html must lead to the same string once the escapes are decoded.
    static const char16_t* const types[] = {u"", u" type=\"text\"", u" type=\"html\""};
    const std::u16string body = Trimmed ? Blanks() + Escaped(Value) + Blanks() : Escaped(Value);
    return u"<" + Tag + types[Below(3)] + u">" + body + u"</" + Tag + u">";
  }

  std::u16string Atom(const TModel& m) {
    // Holds the colon too, so it can be put before a tag name whether it is empty or not.
    const std::u16string a = Chance(2) ? u"" : u"atom:";
    std::u16string s = u"<" + a + u"feed xmlns" + (a.empty() ? u"" : u":atom") + u"=\"http://www.w3.org/2005/Atom\">\n";
    std::vector<std::u16string> head = {AtomText(a + u"title", m.Title, true, false),
                                        u"<" + a + u"link href=\"" + Escaped(m.Link, true) + u"\"/>",
                                        AtomText(a + u"subtitle", m.Description, false, false),
                                        u"<" + a + u"id>urn:feed:1</" + a + u"id>"};
    // This link must not replace the channel's own, wherever the shuffle puts it.
    if (Chance(2)) head.push_back(u"<" + a + u"link rel=\"self\" href=\"http://channel.example.com/self.atom\"/>");
    s += Shuffled(head);
    for (const auto& item : m.Items) {
      std::vector<std::u16string> parts;
      parts.push_back(AtomText(a + u"title", item.Title, true, false));
      if (!item.Link.empty()) {
        // A link without rel counts as alternate, so both forms must fill Link. The extra links
        // added below are joined to this one in a single string: a related one before it, or a
        // second alternate after it, so the first alternate must win.
        const std::u16string rel = Chance(2) ? u"" : u"rel=\"alternate\" ";
        const std::u16string link = u"<" + a + u"link " + rel + LinkAttributes(item.Link, u"href") + u"/>";
        // Other links come before the alternate one or after it.
        if (Chance(2)) parts.push_back(u"<" + a + u"link rel=\"related\" href=\"http://other.example.com/\"/>" + link);
        else parts.push_back(link + u"<" + a + u"link rel=\"alternate\" href=\"http://second.example.com/\"/>");
      }
      if (!item.GUID.empty()) parts.push_back(Element(a + u"id", item.GUID));
      if (item.Seconds >= 0) {
        // With both dates present the published one is expected. The update is one to two days
        // later, so taking the wrong element shows up in SameSecond, and the shuffle tries both
        // orders.
        if (Chance(2)) {
          parts.push_back(u"<" + a + u"published>" + Iso(item.Seconds) + u"</" + a + u"published>");
          parts.push_back(u"<" + a + u"updated>" + Iso(item.Seconds + 86400 + Below(86400)) + u"</" + a + u"updated>");
        } else {
          parts.push_back(u"<" + a + u"updated>" + Iso(item.Seconds) + u"</" + a + u"updated>");
        }
      }
      if (!item.Content.empty()) {
        // Looks the item up by address, so m must be the very model FeedModel returned; in a copy
        // the contents would be written as escaped text instead.
        parts.push_back(AtomText(a + u"content", item.Content, false, FXhtmlContent.count(&item) != 0));
      }
      if (!item.Description.empty()) parts.push_back(AtomText(a + u"summary", item.Description, false, false));
      // One of the three parts is enough for an author element, and the missing ones must read
      // back empty.
      if (!item.AuthorName.empty() || !item.AuthorEMail.empty() || !item.AuthorURL.empty()) {
        std::vector<std::u16string> person;
        if (!item.AuthorName.empty()) person.push_back(Element(a + u"name", item.AuthorName));
        if (!item.AuthorEMail.empty()) person.push_back(Element(a + u"email", item.AuthorEMail));
        if (!item.AuthorURL.empty()) person.push_back(LinkElement(a + u"uri", item.AuthorURL));
        parts.push_back(u"<" + a + u"author>" + Shuffled(person) + u"</" + a + u"author>");
      }
      if (!item.EnclosureURL.empty())
        parts.push_back(u"<" + a + u"link rel=\"enclosure\" type=\"" + item.EnclosureType + u"\" length=\"" +
                        item.EnclosureLength + u"\" " + LinkAttributes(item.EnclosureURL, u"href") + u"/>");
      if (Chance(3)) parts.push_back(Unknown());
      s += u"\n<" + a + u"entry>" + Shuffled(parts) + u"</" + a + u"entry>";
    }
    return s + u"\n</" + a + u"feed>\n";
  }

  // A model whose Atom contents are sometimes xhtml markup, written as such.
  TModel FeedModel() {
    TModel m = Model();
    // The old addresses belong to an earlier model and could come up again for items of this one.
    FXhtmlContent.clear();
    if (m.Family != TFamily::Atom) return m;
    for (auto& item : m.Items) {
      if (!item.Content.empty() && Chance(3)) {
        item.Content = Xhtml();
        // The address stays good after the return, because returning the model keeps or moves its
        // vector and does not copy the items.
        FXhtmlContent.insert(&item);
      }
    }
    return m;
  }

  // The items of the last FeedModel whose content is xhtml.
  std::set<const TModelItem*> FXhtmlContent;

  // Chooses the charset before any markup is built, as Escaped and InCharset depend on it. The
  // finished UTF-16 text is turned into bytes at the end.
  std::string Write(const TModel& m) {
    FCharset = static_cast<TCharset>(Below(6));
    FUnicode = FCharset == TCharset::Utf8 || FCharset == TCharset::Utf8Bom || FCharset == TCharset::Utf16LE ||
               FCharset == TCharset::Utf16BE;
    FCdataAllowed = FUnicode;
    static const char16_t* const names[] = {u"UTF-8", u"utf-8", u"UTF-16", u"UTF-16", u"windows-1251", u"ISO-8859-1"};
    std::u16string declaration;
    // The declaration is left out just for the two UTF-8 cases, about one time in three, since XML
    // without a declaration or mark is UTF-8. It has to be the first thing in the text, so the
    // comment is added after it.
    if (!FUnicode || FCharset == TCharset::Utf16LE || FCharset == TCharset::Utf16BE || !Chance(3))
      declaration = u"<?xml version=\"1.0\" encoding=\"" + std::u16string(names[static_cast<int>(FCharset)]) + u"\"?>\n";
    if (Chance(4)) declaration += u"<!-- written by the test -->\n";
    std::u16string body;
    switch (m.Family) {
      case TFamily::Rss20:
      case TFamily::Rss091: body = Rss(m); break;
      case TFamily::Rdf: body = Rdf(m); break;
      case TFamily::Atom: body = Atom(m); break;
    }
    const std::u16string text = declaration + body;
    std::string bytes;
    switch (FCharset) {
      // The marked form writes its three bytes and goes on into plain UTF-8, which appends to
      // them.
      case TCharset::Utf8Bom: bytes = "\xEF\xBB\xBF"; [[fallthrough]];
      case TCharset::Utf8: bytes += ToUtf8(text); break;
      case TCharset::Utf16LE:
      case TCharset::Utf16BE: {
        const bool big = FCharset == TCharset::Utf16BE;
        bytes = big ? "\xFE\xFF" : "\xFF\xFE";
        for (const char16_t c : text) {
          // Works on units, so both halves of a surrogate pair are written in turn, each in the
          // chosen byte order.
          const char high = static_cast<char>(c >> 8), low = static_cast<char>(c & 0xFF);
          bytes += big ? high : low;
          bytes += big ? low : high;
        }
        break;
      }
      case TCharset::Cp1251:
      case TCharset::Latin1:
        for (const char16_t c : text) {
          const int b = SingleByte(FCharset, c);
          // A character without a byte means that something bypassed Escaped or InCharset. The
          // test is marked as failed, and the question mark lets the writing go on.
          EXPECT_GE(b, 0) << "the writer escapes what its charset cannot hold";
          bytes += static_cast<char>(b < 0 ? '?' : b);
        }
        break;
    }
    return bytes;
  }

  std::mt19937& Random() { return FRandom; }

private:
  std::mt19937 FRandom;
  // Set anew by each Write and read while the markup is built; the three values must agree with
  // one another.
  TCharset FCharset = TCharset::Utf8;
  bool FUnicode = true;
  bool FCdataAllowed = true;
};

// The expected PubDate. The fixture sets the local zone to UTC, so a reader that returns local
// time gives the same clock.
TDateTime UtcWallTime(long long Seconds) {
  const std::time_t t = static_cast<std::time_t>(Seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  return WallTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

::testing::AssertionResult SameItem(const TModelItem& m, const TSimpleRSSItem& r) {
  std::string diff;
  // Differences are collected instead of stopping at the first, so one failure shows all the
  // fields that went wrong.
  const auto field = [&](const char* name, const std::u16string& expected, const WideString& actual) {
    if (expected != actual) diff += std::string(name) + ": expected \"" + ToUtf8(expected) + "\", got \"" + U8(actual) + "\"\n";
  };
  field("Link", m.Link, r.Link);
  field("GUID", m.GUID, r.GUID);
  field("Title", m.Title, r.Title);
  field("Content", m.Content, r.Content);
  field("Description", m.Description, r.Description);
  field("Comments", m.Comments, r.Comments);
  field("AuthorName", m.AuthorName, r.AuthorName);
  field("AuthorEMail", m.AuthorEMail, r.AuthorEMail);
  field("AuthorURL", m.AuthorURL, r.AuthorURL);
  field("EnclosureURL", m.EnclosureURL, r.EnclosureURL);
  field("EnclosureType", m.EnclosureType, r.EnclosureType);
  field("EnclosureLength", m.EnclosureLength, r.EnclosureLength);
  // An item without a date is expected to have a PubDate of 0.
  const TDateTime date = m.Seconds < 0 ? 0 : UtcWallTime(m.Seconds);
  const ::testing::AssertionResult same = SameSecond(date, r.PubDate);
  if (!same) diff += std::string("PubDate: ") + same.message() + "\n";
  if (diff.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << diff;
}

// Loads Bytes; a failure must be the reader's own error, with a message, and
// leave it empty.
bool TryLoad(TSimpleRSS& Feed, const std::string& Bytes, std::string& Error) {
  try {
    // Another kind of exception is not caught here and so fails the test that called.
    Feed.LoadFromBytes(Bytes);
    return true;
  } catch (const ESimpleRSSError& e) {
    Error = e.Message();
    EXPECT_FALSE(Error.empty());
    // A refused feed must leave nothing half read behind.
    EXPECT_TRUE(Feed.Items().empty());
    EXPECT_TRUE(Feed.Title().empty());
    return false;
  }
}

// Sets the zone before a test body runs and puts it back afterwards. The tests add 0 to 3 to the
// seed, so they work on different feeds in the same run.
class FeedRandomized : public ::testing::Test {
protected:
  TZoneScope FZone{"UTC0"};
  const unsigned FSeed = EnvNumber("VX_FEED_FUZZ_SEED", 115);
  const unsigned FFeeds = EnvNumber("VX_FEED_FUZZ_FEEDS", 300);
};

TEST_F(FeedRandomized, FeedsReadBackAsTheirModel) {
  TFeedWriter writer(FSeed);
  for (unsigned n = 0; n < FFeeds; ++n) {
    const TModel model = writer.FeedModel();
    const std::string bytes = writer.Write(model);
    // The trace carries the seed and the feed's bytes, so a failure can be looked at without
    // running the writer again.
    SCOPED_TRACE("feed " + std::to_string(n) + " of seed " + std::to_string(FSeed) + ":\n" + bytes);
    TSimpleRSS feed;
    std::string error;
    ASSERT_TRUE(TryLoad(feed, bytes, error)) << error;
    EXPECT_EQ(U8(feed.Title()), ToUtf8(model.Title));
    EXPECT_EQ(U8(feed.Link()), ToUtf8(model.Link));
    EXPECT_EQ(U8(feed.Description()), ToUtf8(model.Description));
    // Stops here on a wrong count, because the loop below indexes both lists by the model's size.
    ASSERT_EQ(feed.Items().size(), model.Items.size());
    for (std::size_t i = 0; i < model.Items.size(); ++i) EXPECT_TRUE(SameItem(model.Items[i], feed.Items()[i])) << "item " << i;
    // The checks above mostly let the test go on; ending after the first bad feed keeps the output
    // to that one.
    if (HasFailure()) return;
  }
}

TEST_F(FeedRandomized, CutOffFeedsKeepTheirWholeItems) {
  TFeedWriter writer(FSeed + 1);
  for (unsigned n = 0; n < FFeeds; ++n) {
    const TModel model = writer.FeedModel();
    const std::string whole = writer.Write(model);
    // Between 0 and the size less one, so at least one byte is missing and the input may be empty.
    const std::size_t cut = static_cast<std::size_t>(writer.Below(static_cast<int>(whole.size())));
    const std::string bytes = whole.substr(0, cut);
    SCOPED_TRACE("feed " + std::to_string(n) + " of seed " + std::to_string(FSeed + 1) + " cut at " +
                 std::to_string(cut) + ":\n" + bytes);
    TSimpleRSS feed;
    std::string error;
    // Being refused is a fair outcome when too little is left. TryLoad has already checked how it
    // was refused.
    if (!TryLoad(feed, bytes, error)) continue;
    // What was read must be a run of items from the start of the model, each of them complete; an
    // item the cut went through may not appear in part.
    ASSERT_LE(feed.Items().size(), model.Items.size());
    for (std::size_t i = 0; i < feed.Items().size(); ++i) EXPECT_TRUE(SameItem(model.Items[i], feed.Items()[i])) << "item " << i;
    if (HasFailure()) return;
  }
}

// The position just inside the start tag of item Index (its '>' + 1), or npos.
std::size_t InsideItem(const std::string& Bytes, std::size_t Index) {
  std::size_t seen = 0;
  // A plain byte search, which suits the encodings that keep ASCII as single bytes; the caller
  // leaves UTF-16 feeds out. The random texts cannot spell "item" or "entry", since their
  // characters lack the letters.
  for (std::size_t pos = Bytes.find('<'); pos != std::string::npos; pos = Bytes.find('<', pos + 1)) {
    // An end tag has a slash here, which ends the name at once, so it comes out empty and does not
    // count.
    std::size_t name = pos + 1;
    while (name < Bytes.size() && (std::isalnum(static_cast<unsigned char>(Bytes[name])) || Bytes[name] == ':')) ++name;
    const std::string qualified = Bytes.substr(pos + 1, name - pos - 1);
    // Drops the prefix, so "rss:item" and "atom:entry" are found like the bare names.
    const std::string local = qualified.substr(qualified.find(':') == std::string::npos ? 0 : qualified.find(':') + 1);
    if ((local == "item" || local == "entry") && name < Bytes.size() && (Bytes[name] == '>' || Bytes[name] == ' ')) {
      if (seen++ == Index) return Bytes.find('>', name) + 1;
    }
  }
  return std::string::npos;
}

TEST_F(FeedRandomized, ABrokenItemIsLostAloneAndTheOthersStay) {
  TFeedWriter writer(FSeed + 3);
  unsigned checked = 0;
  for (unsigned n = 0; n < FFeeds; ++n) {
    const TModel model = writer.FeedModel();
    std::string bytes = writer.Write(model);
    // Feeds without items have nothing to break, and in UTF-16 neither the search nor the
    // single-byte insertion below would work.
    if (model.Items.empty() || bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0) continue;
    const std::size_t broken = static_cast<std::size_t>(writer.Below(static_cast<int>(model.Items.size())));
    const std::size_t at = InsideItem(bytes, broken);
    ASSERT_NE(at, std::string::npos);
    // An HTML tag left open, as feeds that paste markup unescaped have them.
    static const char* const faults[] = {"<br>", "<p>", "<img src=x>", "</b>"};
    // Each piece spoils the nesting of the item: a start tag that is not closed, or an end tag
    // with nothing to close.
    bytes.insert(at, faults[writer.Below(4)]);
    SCOPED_TRACE("feed " + std::to_string(n) + " of seed " + std::to_string(FSeed + 3) + ", item " +
                 std::to_string(broken) + " broken:\n" + bytes);
    TSimpleRSS feed;
    std::string error;
    if (!TryLoad(feed, bytes, error)) {
      // Nothing was left to read: the fault is the answer.
      ASSERT_TRUE(model.Items.size() == 1 && model.Title.empty()) << error;
      continue;
    }
    ASSERT_EQ(feed.Items().size(), model.Items.size() - 1);
    // i runs over the items read and m over the model, skipping the broken one. With four items
    // and item 1 broken, 0, 1 and 2 are compared with 0, 2 and 3.
    for (std::size_t i = 0, m = 0; i < feed.Items().size(); ++i, ++m) {
      if (m == broken) ++m;
      EXPECT_TRUE(SameItem(model.Items[m], feed.Items()[i])) << "item " << i;
    }
    ++checked;
    if (HasFailure()) return;
  }
  // Guards against a test that skips nearly everything: with 300 feeds, more than 75 must have
  // been compared.
  if (FFeeds >= 100) EXPECT_GT(checked, FFeeds / 4);
}

TEST_F(FeedRandomized, DamagedFeedsNeverCrashAndFailClearly) {
  TFeedWriter writer(FSeed + 2);
  unsigned loaded = 0, refused = 0;
  for (unsigned n = 0; n < FFeeds; ++n) {
    const TModel model = writer.FeedModel();
    std::string bytes = writer.Write(model);
    const int damages = 1 + writer.Below(8);
    // A deletion or a cut can leave nothing, and then there is no position to draw: Below(0) would
    // divide by zero.
    for (int d = 0; d < damages && !bytes.empty(); ++d) {
      const std::size_t at = static_cast<std::size_t>(writer.Below(static_cast<int>(bytes.size())));
      // From 1 to 16 bytes but not past the end, so the swap below stays inside the text too.
      const std::size_t length = std::min(bytes.size() - at, static_cast<std::size_t>(1 + writer.Below(16)));
      switch (writer.Below(6)) {
        case 0: bytes[at] = static_cast<char>(writer.Below(256)); break;
        case 1: bytes.erase(at, length); break;
        case 2: bytes.insert(at, bytes.substr(at, length)); break;
        case 3: {
          static const char* const pieces[] = {"<", ">", "&", "]]>", "<![CDATA[", "</item>", "<!--", "\"",
                                               "<!DOCTYPE x [<!ENTITY e \"e\">]>", "&#0;", "&#xD800;", "&#99999999;",
                                               "\0", "\xFF\xFE", "<?xml encoding=\"koi8-r\"?>", "xml:base=\"::\""};
          // The bound must equal the number of pieces above.
          const char* piece = pieces[writer.Below(16)];
          // strlen gives 0 for the piece that is a lone zero byte, so the minimum of 1 is what
          // gets that byte inserted.
          bytes.insert(at, piece, std::max<std::size_t>(1, std::strlen(piece)));
          break;
        }
        case 4: bytes.resize(at); break;
        default: std::swap(bytes[at], bytes[at + length - 1]); break;
      }
    }
    SCOPED_TRACE("feed " + std::to_string(n) + " of seed " + std::to_string(FSeed + 2));
    TSimpleRSS feed;
    std::string error;
    // The contents are not compared, as the damage may have changed them legitimately. What counts
    // is that loading returns or fails with the reader's own error.
    if (TryLoad(feed, bytes, error)) ++loaded;
    else ++refused;
    if (HasFailure()) return;
  }
  // Both outcomes happen: the damage is neither always fatal nor always harmless.
  if (FFeeds >= 100) {
    // Asked for just in runs of 100 feeds or more, because a short run can have one outcome by
    // chance.
    EXPECT_GT(loaded, 0u);
    EXPECT_GT(refused, 0u);
  }
}

}  // namespace
