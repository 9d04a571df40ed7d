#include "platform/feed/SimpleRSS.h"

#include <pugixml.hpp>

#include <cstring>
#include <string_view>
#include <utility>

#include "platform/feed/FeedDates.h"
#include "platform/feed/FeedUrls.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/win/FileStream.h"

namespace {

using pugi::xml_node;

constexpr std::string_view kNotAFeed = "The document is not an RSS, RDF or Atom feed";

constexpr std::string_view kAtomNs = "http://www.w3.org/2005/Atom";
constexpr std::string_view kRdfNs = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr std::string_view kRss10Ns = "http://purl.org/rss/1.0/";
constexpr std::string_view kRss09Ns = "http://my.netscape.com/rdf/simple/0.9/";
constexpr std::string_view kRss2Ns = "http://backend.userland.com/rss2";
constexpr std::string_view kContentNs = "http://purl.org/rss/1.0/modules/content/";
constexpr std::string_view kDcNs = "http://purl.org/dc/elements/1.1/";
constexpr std::string_view kXmlNs = "http://www.w3.org/XML/1998/namespace";

// ---- Bytes to UTF-8 ------------------------------------------------------

bool IsForbiddenControl(unsigned char c) { return c < 0x20 && c != '\t' && c != '\n' && c != '\r'; }

// Length of the well-formed UTF-8 sequence at Pos, 0 when there is none.
std::size_t Utf8SequenceLength(const AnsiString& s, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = byte(pos);
  if (c < 0x80) return 1;
  std::size_t n;
  unsigned char low = 0x80, high = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) n = 2;
  else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (pos + n > s.size()) return 0;
  if (byte(pos + 1) < low || byte(pos + 1) > high) return 0;
  for (std::size_t i = 2; i < n; ++i) {
    if (byte(pos + i) < 0x80 || byte(pos + i) > 0xBF) return 0;
  }
  return n;
}

// UTF-8 that XML can hold: every ill-formed sequence and every control
// character XML forbids becomes U+FFFD (a NUL would also end the parse).
AnsiString CleanUtf8(AnsiString s) {
  std::size_t pos = 0;
  while (pos < s.size()) {
    const std::size_t n = Utf8SequenceLength(s, pos);
    if (n == 0 || (n == 1 && IsForbiddenControl(static_cast<unsigned char>(s[pos])))) break;
    pos += n;
  }
  if (pos == s.size()) return s;
  AnsiString clean = s.substr(0, pos);
  clean.reserve(s.size() + 16);
  while (pos < s.size()) {
    const std::size_t n = Utf8SequenceLength(s, pos);
    if (n == 0 || (n == 1 && IsForbiddenControl(static_cast<unsigned char>(s[pos])))) {
      clean += "\xEF\xBF\xBD";
      ++pos;
      // The rest of a broken sequence is one replacement, not several.
      if (n == 0) {
        while (pos < s.size() && (static_cast<unsigned char>(s[pos]) & 0xC0) == 0x80) ++pos;
      }
    } else {
      clean.append(s, pos, n);
      pos += n;
    }
  }
  return clean;
}

// A character reference to a character XML cannot hold (NUL, the C0
// controls but tab, LF and CR, a surrogate, U+FFFE, U+FFFF, anything beyond
// U+10FFFF) reads as U+FFFD, as the bytes of such characters do; pugixml
// would write a NUL for "&#0;" and end the text there. CDATA sections and
// comments hold no references and are left alone.
AnsiString WithoutBadReferences(const AnsiString& s) {
  if (s.find("&#") == AnsiString::npos) return s;
  AnsiString out;
  std::size_t copied = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '<' && (s.compare(i, 9, "<![CDATA[") == 0 || s.compare(i, 4, "<!--") == 0)) {
      const bool cdata = s[i + 2] == '[';
      const std::size_t end = s.find(cdata ? "]]>" : "-->", i + 4);
      i = end == AnsiString::npos ? s.size() : end + 3;
      continue;
    }
    if (s[i] != '&' || s.compare(i, 2, "&#") != 0) {
      ++i;
      continue;
    }
    const bool hex = i + 2 < s.size() && (s[i + 2] == 'x' || s[i + 2] == 'X');
    std::size_t j = i + (hex ? 3 : 2);
    unsigned long value = 0;
    bool huge = false;
    const std::size_t digits = j;
    for (; j < s.size(); ++j) {
      const unsigned char c = static_cast<unsigned char>(s[j]);
      int digit;
      if (c >= '0' && c <= '9') digit = c - '0';
      else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      else break;
      value = value * (hex ? 16 : 10) + static_cast<unsigned long>(digit);
      if (value > 0x10FFFF) {
        huge = true;
        value = 0x110000;
      }
    }
    if (j == digits || j >= s.size() || s[j] != ';') {
      i = j;
      continue;
    }
    const bool bad = huge || value == 0 || (value < 0x20 && value != 0x9 && value != 0xA && value != 0xD) ||
                     (value >= 0xD800 && value <= 0xDFFF) || value == 0xFFFE || value == 0xFFFF;
    if (bad) {
      out.append(s, copied, i - copied);
      out += "\xEF\xBF\xBD";
      copied = j + 1;
    }
    i = j + 1;
  }
  if (copied == 0) return s;
  out.append(s, copied, AnsiString::npos);
  return out;
}

// The encoding named by an XML declaration at the start (after the blank
// lines some servers put before it), or "".
AnsiString DeclaredEncoding(const AnsiString& s) {
  const std::size_t start = s.find_first_not_of(" \t\r\n");
  if (start == AnsiString::npos || start > 1024 || s.compare(start, 5, "<?xml") != 0) return {};
  const std::size_t end = s.find("?>", start);
  if (end == AnsiString::npos || end > start + 1024) return {};
  const AnsiString declaration = s.substr(start, end - start);
  std::size_t pos = declaration.find("encoding");
  if (pos == AnsiString::npos) return {};
  pos = declaration.find('=', pos);
  if (pos == AnsiString::npos) return {};
  pos = declaration.find_first_of("\"'", pos);
  if (pos == AnsiString::npos) return {};
  const std::size_t close = declaration.find(declaration[pos], pos + 1);
  if (close == AnsiString::npos) return {};
  return Trim(declaration.substr(pos + 1, close - pos - 1));
}

AnsiString WideToCleanUtf8(const WideString& text) { return CleanUtf8(UTF8Encode(text)); }

// The document as UTF-8. The byte order mark decides first, then the XML
// declaration. ISO-8859-1 reads as windows-1252, its superset, because the
// documents that declare it use the 0x80-0x9F range for quotes and dashes.
// A name no converter knows, and a UTF-16 or UTF-32 name on bytes that read
// as ASCII (the declaration was just read so), fall back to UTF-8.
AnsiString DocumentText(AnsiString bytes) {
  const auto starts = [&](const char* prefix, std::size_t n) { return bytes.compare(0, n, prefix, n) == 0; };
  if (starts("\xEF\xBB\xBF", 3)) return CleanUtf8(bytes.substr(3));
  if (starts("\xFE\xFF", 2)) return WideToCleanUtf8(CodePageBytesToWide(bytes.substr(2), "UTF-16BE"));
  if (starts("\xFF\xFE", 2)) return WideToCleanUtf8(CodePageBytesToWide(bytes.substr(2), "UTF-16LE"));
  if (starts("<\0?\0", 4)) return WideToCleanUtf8(CodePageBytesToWide(bytes, "UTF-16LE"));
  if (starts("\0<\0?", 4)) return WideToCleanUtf8(CodePageBytesToWide(bytes, "UTF-16BE"));
  const AnsiString name = LowerCase(DeclaredEncoding(bytes));
  if (name.empty() || name == "utf-8" || name == "utf8" || name.compare(0, 6, "utf-16") == 0 ||
      name.compare(0, 6, "utf-32") == 0 || name == "ucs-2" || name == "ucs-4")
    return CleanUtf8(std::move(bytes));
  if (name == "iso-8859-1" || name == "latin1" || name == "iso_8859-1" || name == "l1" ||
      name == "windows-1252" || name == "cp1252")
    return WideToCleanUtf8(SystemAnsiToWide(bytes));
  if (!CodePageConverterExists(name.c_str())) return CleanUtf8(std::move(bytes));
  return WideToCleanUtf8(CodePageBytesToWide(bytes, name.c_str()));
}

// ---- Names and namespaces ------------------------------------------------

std::string_view LocalName(const char* qualified) {
  const char* colon = std::strchr(qualified, ':');
  return colon ? std::string_view(colon + 1) : std::string_view(qualified);
}

std::string_view PrefixOf(const char* qualified) {
  const char* colon = std::strchr(qualified, ':');
  return colon ? std::string_view(qualified, static_cast<std::size_t>(colon - qualified)) : std::string_view();
}

// The namespace bound to Prefix ("" for the default one) in Node's scope.
std::string_view ResolvePrefix(xml_node node, std::string_view prefix) {
  if (prefix == "xml") return kXmlNs;
  for (; node && node.type() == pugi::node_element; node = node.parent()) {
    for (const pugi::xml_attribute attribute : node.attributes()) {
      const std::string_view name = attribute.name();
      if (prefix.empty() ? name == "xmlns"
                         : name.size() == prefix.size() + 6 && name.compare(0, 6, "xmlns:") == 0 &&
                               name.substr(6) == prefix)
        return attribute.value();
    }
  }
  return {};
}

std::string_view NamespaceOf(xml_node node) { return ResolvePrefix(node, PrefixOf(node.name())); }

bool IsNamed(xml_node node, std::string_view ns, std::string_view local) {
  return node.type() == pugi::node_element && LocalName(node.name()) == local && NamespaceOf(node) == ns;
}

// The elements of RSS itself, which the versions put in no namespace or in
// one of their own.
bool IsRssNamespace(std::string_view ns) {
  return ns.empty() || ns == kRss10Ns || ns == kRss09Ns || ns == kRss2Ns;
}

// An attribute by namespace and local name ("rdf:about").
const char* AttributeValue(xml_node node, std::string_view ns, std::string_view local) {
  for (const pugi::xml_attribute attribute : node.attributes()) {
    const char* name = attribute.name();
    if (LocalName(name) == local && !PrefixOf(name).empty() && ResolvePrefix(node, PrefixOf(name)) == ns)
      return attribute.value();
  }
  return "";
}

// ---- Texts ---------------------------------------------------------------

// The character data directly inside Node, text and CDATA sections joined.
AnsiString TextOf(xml_node node) {
  AnsiString text;
  for (xml_node child = node.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) text += child.value();
  }
  return text;
}

struct TStringWriter : pugi::xml_writer {
  AnsiString Text;
  void write(const void* data, std::size_t size) override { Text.append(static_cast<const char*>(data), size); }
};

// The markup inside Node, as the document has it.
AnsiString InnerMarkup(xml_node node) {
  TStringWriter writer;
  for (xml_node child = node.first_child(); child; child = child.next_sibling()) {
    child.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
  }
  return writer.Text;
}

// An Atom text construct: the markup inside the xhtml div, else the text.
AnsiString AtomText(xml_node node) {
  if (std::string_view(node.attribute("type").value()) != "xhtml") return TextOf(node);
  for (xml_node child = node.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_element) return InnerMarkup(child);
  }
  return InnerMarkup(node);
}

// The base of references inside Node: the xml:base attributes from the
// document element down, each resolved against the one outside it, the
// outermost against Start.
AnsiString BaseOf(xml_node node, const AnsiString& start) {
  std::vector<const char*> bases;
  for (; node && node.type() == pugi::node_element; node = node.parent()) {
    if (const pugi::xml_attribute base = node.attribute("xml:base")) bases.push_back(base.value());
  }
  AnsiString result = start;
  for (auto it = bases.rbegin(); it != bases.rend(); ++it) result = vxfeed::ResolveUrl(result, Trim(AnsiString(*it)));
  return result;
}

AnsiString ResolvedIn(xml_node node, const AnsiString& reference, const AnsiString& channelLink) {
  const AnsiString trimmed = Trim(reference);
  if (trimmed.empty() || vxfeed::HasScheme(trimmed)) return trimmed;
  return vxfeed::ResolveUrl(BaseOf(node, channelLink), trimmed);
}

// RSS's author is an address with the name in parentheses
// ("joe@example.com (Joe Bloggs)"); feeds also write "Joe <joe@example.com>",
// a bare address or a bare name.
void SplitAuthor(const AnsiString& text, AnsiString& name, AnsiString& email) {
  const AnsiString s = Trim(text);
  const std::size_t open = s.find('<');
  const std::size_t close = s.rfind('>');
  if (open != AnsiString::npos && close != AnsiString::npos && close > open &&
      s.find('@', open) < close) {
    email = Trim(s.substr(open + 1, close - open - 1));
    name = Trim(s.substr(0, open));
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
    return;
  }
  const std::size_t paren = s.find('(');
  const AnsiString before = Trim(s.substr(0, paren));
  const bool address = before.find('@') != AnsiString::npos && before.find(' ') == AnsiString::npos;
  if (address) {
    email = before;
    if (paren != AnsiString::npos) {
      const std::size_t end = s.rfind(')');
      name = Trim(s.substr(paren + 1, end == AnsiString::npos || end < paren ? AnsiString::npos : end - paren - 1));
    }
    return;
  }
  name = s;
}

// ---- Reading -------------------------------------------------------------

// An item's fields as the document's UTF-8, converted once it is whole.
struct TItemText {
  AnsiString Link, GUID, Title, Content, Description, Comments;
  AnsiString AuthorName, AuthorEMail, AuthorURL, EnclosureURL, EnclosureType, EnclosureLength;
  TDateTime PubDate = 0;
  bool HasLink = false, HasTitle = false, HasContent = false, HasDescription = false;

  TSimpleRSSItem Wide() const {
    TSimpleRSSItem item;
    item.Link = UTF8Decode(Link);
    item.GUID = UTF8Decode(GUID);
    item.Title = UTF8Decode(Title);
    item.PubDate = PubDate;
    item.Content = UTF8Decode(Content);
    item.Description = UTF8Decode(Description);
    item.Comments = UTF8Decode(Comments);
    item.AuthorName = UTF8Decode(AuthorName);
    item.AuthorEMail = UTF8Decode(AuthorEMail);
    item.AuthorURL = UTF8Decode(AuthorURL);
    item.EnclosureURL = UTF8Decode(EnclosureURL);
    item.EnclosureType = UTF8Decode(EnclosureType);
    item.EnclosureLength = UTF8Decode(EnclosureLength);
    return item;
  }
};

struct TChannelText {
  AnsiString Title, Link, Description;
  bool Found = false;
};

// The first date that reads, in the order the callers offer them.
void TakeDate(TDateTime& date, xml_node node) {
  if (date == 0) date = vxfeed::ParseFeedDate(TextOf(node));
}

void ReadRssChannel(xml_node channel, TChannelText& out) {
  bool title = false, link = false, description = false;
  for (xml_node c = channel.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element || !IsRssNamespace(NamespaceOf(c))) continue;
    const std::string_view name = LocalName(c.name());
    if (name == "title" && !title) {
      title = true;
      out.Title = Trim(TextOf(c));
    } else if (name == "link" && !link) {
      link = true;
      out.Link = ResolvedIn(c, TextOf(c), "");
    } else if (name == "description" && !description) {
      description = true;
      out.Description = TextOf(c);
    }
  }
  out.Found = true;
}

// An RSS 0.9x/2.0 or RDF item.
TItemText ReadRssItem(xml_node item, const AnsiString& channelLink, bool rdf) {
  TItemText out;
  bool guid = false, comments = false, author = false, creator = false, enclosure = false;
  TDateTime dcDate = 0;
  AnsiString creatorName;
  TDateTime pubDate = 0;
  if (rdf) out.GUID = Trim(AnsiString(AttributeValue(item, kRdfNs, "about")));
  for (xml_node c = item.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    const std::string_view ns = NamespaceOf(c);
    const std::string_view name = LocalName(c.name());
    if (IsRssNamespace(ns)) {
      if (name == "title" && !out.HasTitle) {
        out.HasTitle = true;
        out.Title = Trim(TextOf(c));
      } else if (name == "link" && !out.HasLink) {
        out.HasLink = true;
        out.Link = ResolvedIn(c, TextOf(c), channelLink);
      } else if (name == "description" && !out.HasDescription) {
        out.HasDescription = true;
        out.Description = TextOf(c);
      } else if (rdf) {
        continue;
      } else if (name == "guid" && !guid) {
        guid = true;
        out.GUID = Trim(TextOf(c));
      } else if (name == "pubDate") {
        TakeDate(pubDate, c);
      } else if (name == "comments" && !comments) {
        comments = true;
        out.Comments = ResolvedIn(c, TextOf(c), channelLink);
      } else if (name == "author" && !author) {
        author = true;
        SplitAuthor(TextOf(c), out.AuthorName, out.AuthorEMail);
      } else if (name == "enclosure" && !enclosure) {
        enclosure = true;
        out.EnclosureURL = ResolvedIn(c, c.attribute("url").value(), channelLink);
        out.EnclosureType = Trim(AnsiString(c.attribute("type").value()));
        out.EnclosureLength = Trim(AnsiString(c.attribute("length").value()));
      }
    } else if (ns == kContentNs && name == "encoded" && !out.HasContent) {
      out.HasContent = true;
      out.Content = TextOf(c);
    } else if (ns == kDcNs && name == "date") {
      TakeDate(dcDate, c);
    } else if (ns == kDcNs && name == "creator" && !creator) {
      creator = true;
      creatorName = Trim(TextOf(c));
    }
  }
  out.PubDate = pubDate != 0 ? pubDate : dcDate;
  if (out.AuthorName.empty()) out.AuthorName = creatorName;
  return out;
}

struct TAtomAuthor {
  AnsiString Name, EMail, URL;
  bool Found = false;
};

TAtomAuthor ReadAtomAuthor(xml_node author, const AnsiString& channelLink) {
  TAtomAuthor out;
  out.Found = true;
  for (xml_node c = author.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element || NamespaceOf(c) != kAtomNs) continue;
    const std::string_view name = LocalName(c.name());
    if (name == "name" && out.Name.empty()) out.Name = Trim(TextOf(c));
    else if (name == "email" && out.EMail.empty()) out.EMail = Trim(TextOf(c));
    else if (name == "uri" && out.URL.empty()) out.URL = ResolvedIn(c, TextOf(c), channelLink);
  }
  return out;
}

// The first author element among Node's children.
TAtomAuthor FirstAtomAuthor(xml_node node, const AnsiString& channelLink) {
  for (xml_node c = node.first_child(); c; c = c.next_sibling()) {
    if (IsNamed(c, kAtomNs, "author")) return ReadAtomAuthor(c, channelLink);
  }
  return {};
}

bool IsRel(xml_node link, std::string_view rel) {
  const pugi::xml_attribute attribute = link.attribute("rel");
  const AnsiString value = Trim(AnsiString(attribute.value()));
  return attribute ? value == rel : rel == "alternate";
}

void ReadAtomFeed(xml_node feed, TChannelText& out, TAtomAuthor& author) {
  bool title = false, link = false, subtitle = false;
  for (xml_node c = feed.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element || NamespaceOf(c) != kAtomNs) continue;
    const std::string_view name = LocalName(c.name());
    if (name == "title" && !title) {
      title = true;
      out.Title = Trim(AtomText(c));
    } else if (name == "link" && !link && IsRel(c, "alternate")) {
      link = true;
      out.Link = ResolvedIn(c, c.attribute("href").value(), "");
    } else if (name == "subtitle" && !subtitle) {
      subtitle = true;
      out.Description = AtomText(c);
    } else if (name == "author" && !author.Found) {
      author = ReadAtomAuthor(c, "");
    }
  }
  out.Found = true;
}

TItemText ReadAtomEntry(xml_node entry, const AnsiString& channelLink, const TAtomAuthor& feedAuthor) {
  TItemText out;
  bool id = false, enclosure = false;
  TDateTime published = 0, updated = 0;
  TAtomAuthor author;
  TAtomAuthor sourceAuthor;
  for (xml_node c = entry.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element || NamespaceOf(c) != kAtomNs) continue;
    const std::string_view name = LocalName(c.name());
    if (name == "title" && !out.HasTitle) {
      out.HasTitle = true;
      out.Title = Trim(AtomText(c));
    } else if (name == "link") {
      if (!out.HasLink && IsRel(c, "alternate")) {
        out.HasLink = true;
        out.Link = ResolvedIn(c, c.attribute("href").value(), channelLink);
      } else if (!enclosure && IsRel(c, "enclosure")) {
        enclosure = true;
        out.EnclosureURL = ResolvedIn(c, c.attribute("href").value(), channelLink);
        out.EnclosureType = Trim(AnsiString(c.attribute("type").value()));
        out.EnclosureLength = Trim(AnsiString(c.attribute("length").value()));
      }
    } else if (name == "id" && !id) {
      id = true;
      out.GUID = Trim(TextOf(c));
    } else if (name == "published") {
      TakeDate(published, c);
    } else if (name == "updated") {
      TakeDate(updated, c);
    } else if (name == "content" && !out.HasContent) {
      out.HasContent = true;
      out.Content = AtomText(c);
    } else if (name == "summary" && !out.HasDescription) {
      out.HasDescription = true;
      out.Description = AtomText(c);
    } else if (name == "author" && !author.Found) {
      author = ReadAtomAuthor(c, channelLink);
    } else if (name == "source" && !sourceAuthor.Found) {
      sourceAuthor = FirstAtomAuthor(c, channelLink);
    }
  }
  out.PubDate = published != 0 ? published : updated;
  // An entry without an author has its source's, else the feed's.
  const TAtomAuthor& chosen = author.Found ? author : sourceAuthor.Found ? sourceAuthor : feedAuthor;
  out.AuthorName = chosen.Name;
  out.AuthorEMail = chosen.EMail;
  out.AuthorURL = chosen.URL;
  return out;
}

enum class TFamily { None, Rss, Rdf, Atom };

TFamily FamilyOf(xml_node root) {
  const std::string_view name = LocalName(root.name());
  const std::string_view ns = NamespaceOf(root);
  if (name == "rss" && IsRssNamespace(ns)) return TFamily::Rss;
  if (name == "RDF" && ns == kRdfNs) return TFamily::Rdf;
  if (name == "feed" && ns == kAtomNs) return TFamily::Atom;
  return TFamily::None;
}

struct TParsed {
  TChannelText Channel;
  std::vector<TItemText> Items;
};

// No parse_doctype: a DOCTYPE is skipped whole, its entities are never
// defined, so "&name;" stays as written, and pugixml opens nothing outside
// the buffer it is given.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_ws_pcdata;

// The item elements of Container (RSS's channel, the RDF or Atom root).
std::vector<xml_node> ItemElements(xml_node container, TFamily family) {
  std::vector<xml_node> items;
  for (xml_node c = container.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    if (family == TFamily::Atom ? IsNamed(c, kAtomNs, "entry")
                                : LocalName(c.name()) == "item" && IsRssNamespace(NamespaceOf(c)))
      items.push_back(c);
  }
  return items;
}

xml_node RssChannel(xml_node root) {
  for (xml_node c = root.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_element && LocalName(c.name()) == "channel" && IsRssNamespace(NamespaceOf(c)))
      return c;
  }
  return {};
}

// Where the parse of Buffer stopped, clamped to it.
std::size_t FaultOffset(const pugi::xml_parse_result& result, const AnsiString& buffer) {
  return std::min(buffer.size(), static_cast<std::size_t>(result.offset < 0 ? 0 : result.offset));
}

// After a fault the elements still open there are cut short. Items are
// siblings, so only the last one can be; it is whole when its end tag comes
// before the fault.
bool LastItemIsWhole(const std::vector<xml_node>& items, const AnsiString& buffer, std::size_t fault) {
  const std::ptrdiff_t start = items.back().offset_debug();
  if (start < 0) return false;
  const AnsiString endTag = "</" + AnsiString(items.back().name());
  const std::size_t found = buffer.find(endTag, static_cast<std::size_t>(start));
  return found != AnsiString::npos && found + endTag.size() <= fault;
}

// The start tag of Element as the buffer has it ("<channel xml:base=...>").
AnsiString StartTag(xml_node element, const AnsiString& buffer) {
  const std::ptrdiff_t name = element.offset_debug();
  if (name < 1) return {};
  char quote = 0;
  for (std::size_t i = static_cast<std::size_t>(name); i < buffer.size(); ++i) {
    const char c = buffer[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      // A start tag closed on itself would hold nothing more.
      if (buffer[i - 1] == '/') return {};
      return buffer.substr(static_cast<std::size_t>(name) - 1, i - static_cast<std::size_t>(name) + 2);
    }
  }
  return {};
}

// The next start tag at or after From whose local name is Local.
std::size_t NextStartTag(const AnsiString& text, std::size_t from, std::string_view local) {
  for (std::size_t pos = text.find('<', from); pos != AnsiString::npos; pos = text.find('<', pos + 1)) {
    const std::size_t end = text.find_first_of(" \t\r\n/>", pos + 1);
    if (end == AnsiString::npos) return AnsiString::npos;
    const AnsiString name = text.substr(pos + 1, end - pos - 1);
    if (!name.empty() && LocalName(name.c_str()) == local) return pos;
  }
  return AnsiString::npos;
}

// One line of text: pugixml's description of the fault and where it is.
AnsiString ParseErrorText(const pugi::xml_parse_result& result, const AnsiString& text) {
  const std::size_t end = FaultOffset(result, text);
  std::size_t line = 1;
  for (std::size_t i = 0; i < end; ++i) line += text[i] == '\n';
  return "The feed cannot be read: " + AnsiString(result.description()) + " at line " + std::to_string(line);
}

// A document broken part-way is read on after the fault: from the next item
// on, under copies of the start tags that held the items (so their
// namespaces and xml:base still apply), until the end or a number of faults
// that says the document is no feed worth reading on.
constexpr int kMostResumptions = 64;

}  // namespace

void TSimpleRSS::Clear() {
  FTitle.clear();
  FLink.clear();
  FDescription.clear();
  FItems.clear();
}

void TSimpleRSS::LoadFromStream(TStream& Stream) {
  const Int64 count = Stream.Size() - Stream.Position();
  AnsiString bytes(static_cast<std::size_t>(count > 0 ? count : 0), '\0');
  if (!bytes.empty()) Stream.ReadBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
  LoadFromBytes(bytes);
}

void TSimpleRSS::LoadFromFile(const AnsiString& FileName) {
  TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

void TSimpleRSS::LoadFromBytes(const AnsiString& Bytes) {
  Clear();
  const AnsiString text = WithoutBadReferences(DocumentText(Bytes));
  pugi::xml_document document;
  pugi::xml_parse_result result = document.load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_utf8);
  const xml_node root = document.document_element();
  if (!root) {
    if (result.status == pugi::status_ok || result.status == pugi::status_no_document_element)
      throw ESimpleRSSError(AnsiString(kNotAFeed));
    throw ESimpleRSSError(ParseErrorText(result, text));
  }
  const TFamily family = FamilyOf(root);
  if (family == TFamily::None) throw ESimpleRSSError(AnsiString(kNotAFeed));

  TParsed parsed;
  TAtomAuthor feedAuthor;
  xml_node container = root;
  if (family == TFamily::Atom) {
    ReadAtomFeed(root, parsed.Channel, feedAuthor);
  } else if (const xml_node channel = RssChannel(root)) {
    ReadRssChannel(channel, parsed.Channel);
    // RSS keeps its items in the channel, RDF beside it.
    if (family == TFamily::Rss) container = channel;
  } else if (family == TFamily::Rss) {
    container = {};
  }
  const auto readItems = [&](xml_node from, const AnsiString& buffer, const pugi::xml_parse_result& outcome) {
    if (!from) return;
    std::vector<xml_node> items = ItemElements(from, family);
    if (outcome.status != pugi::status_ok && !items.empty() &&
        !LastItemIsWhole(items, buffer, FaultOffset(outcome, buffer)))
      items.pop_back();
    for (const xml_node item : items) {
      parsed.Items.push_back(family == TFamily::Atom
                                 ? ReadAtomEntry(item, parsed.Channel.Link, feedAuthor)
                                 : ReadRssItem(item, parsed.Channel.Link, family == TFamily::Rdf));
    }
  };
  readItems(container, text, result);
  const pugi::xml_parse_result first = result;

  if (result.status != pugi::status_ok && container) {
    const std::string_view itemName = family == TFamily::Atom ? "entry" : "item";
    const AnsiString wrapper = StartTag(root, text) + (container != root ? StartTag(container, text) : AnsiString());
    std::size_t fault = FaultOffset(result, text);
    for (int round = 0; round < kMostResumptions && !wrapper.empty(); ++round) {
      const std::size_t next = NextStartTag(text, fault + 1, itemName);
      if (next == AnsiString::npos) break;
      const AnsiString rest = wrapper + text.substr(next);
      pugi::xml_document more;
      result = more.load_buffer(rest.data(), rest.size(), kParseOptions, pugi::encoding_utf8);
      xml_node from = more.document_element();
      if (from && container != root) from = from.first_child();
      readItems(from, rest, result);
      if (result.status == pugi::status_ok) break;
      const std::size_t at = FaultOffset(result, rest);
      if (at < wrapper.size()) break;
      fault = next + (at - wrapper.size());
    }
  }
  if (first.status != pugi::status_ok && parsed.Items.empty() && parsed.Channel.Title.empty())
    throw ESimpleRSSError(ParseErrorText(first, text));

  std::vector<TSimpleRSSItem> wide;
  wide.reserve(parsed.Items.size());
  for (const TItemText& item : parsed.Items) wide.push_back(item.Wide());
  FTitle = UTF8Decode(parsed.Channel.Title);
  FLink = UTF8Decode(parsed.Channel.Link);
  FDescription = UTF8Decode(parsed.Channel.Description);
  FItems = std::move(wide);
}
