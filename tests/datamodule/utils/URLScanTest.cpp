/*
 * Checks how addresses are recognised in plain text, how they are split into parts, and how a rich
 * text document is rewritten so that they become link items and back. The document tests build a
 * TCustomRVData, run ScanRichTextURLs or ClearRichTextURLs with LinkCallback as the style mapping,
 * and compare the text that Show makes of the items. Two random tests at the end check properties
 * instead of fixed results: clearing undoes a scan, and the scan that passes over plain items
 * agrees with the full one. Both take seed and round count from the environment.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "datamodule/utils/URLScan.h"
#include "platform/richview/RVData.h"
#include "platform/richview/RVStyle.h"
#include "platform/richview/RVTable.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/Unicode.h"

namespace {

// Styles 0 to 2 plain, 3 to 5 their link forms (hypertext).
TRVStyle LinkSheet() {
  TRVStyle style;
  style.TextStyles.resize(6);
  for (std::size_t i = 0; i < 6; ++i) {
    // i % 3 gives styles i and i + 3 the same size, so a link form differs from its plain form
    // only in Jump. The distance of 3 must match the one in LinkCallback.
    style.TextStyles[i].Size = 8 + static_cast<Integer>(i % 3);
    style.TextStyles[i].Jump = i >= 3;
  }
  return style;
}

// Counts how often the scan asks for a style. The callback keeps a plain pointer to it, so the log
// must outlive the callback.
struct TCallbackLog {
  Integer Calls = 0;
};

URLStyleCallback LinkCallback(TCallbackLog* Log = nullptr) {
  // New is written only when the current style is on the other side: 1 becomes 4 for a link and 4
  // becomes 1 for plain text. Otherwise it keeps what the caller put there, which is how a style
  // already on the wanted side gets no change.
  return [Log](Integer Current, Integer& New, bool ToHypertext) {
    if (Log != nullptr) ++Log->Calls;
    if (ToHypertext && Current < 3) New = Current + 3;
    if (!ToHypertext && Current >= 3) New = Current - 3;
  };
}

// The items of a list: "|" before a paragraph, "[text]" plain, "{text}"
// link (style 3 to 5), "<tag:text>" a tagged item; a table as "T(" + cells
// joined by "/" + ")".
std::string Show(const TCustomRVData& Data) {
  std::string out;
  for (Integer i = 0; i < Data.ItemCount(); ++i) {
    const TCustomRVItemInfo& item = Data.GetItem(i);
    // The first item starts a paragraph as a matter of course, so the mark is written from the
    // second item on.
    if (i > 0 && item.ParaStart) out += "|";
    if (item.Kind == rvkTable) {
      out += "T(";
      for (Integer r = 0; r < item.Table->RowCount(); ++r)
        for (Integer c = 0; c < item.Table->ColCount(); ++c) {
          // A null cell adds no content, but its "/" is still written, so the number of cells
          // stays visible.
          if (TRVTableCellData* cell = item.Table->Cells(r, c)) out += Show(*cell);
          out += "/";
        }
      out += ")";
      continue;
    }
    if (!item.IsText()) {
      // Stands for an item that is neither text nor table.
      out += "#";
      continue;
    }
    // UTF-16 text is turned into UTF-8 while byte text is taken as it is, so for ASCII both kinds
    // give the same result and can share expected strings.
    const std::string text = item.Unicode ? UTF8Encode(item.Text) : item.AnsiText;
    // The tag is tested before the style, so a tagged link shows as "<...>" and never as "{...}".
    if (!item.Tag.empty())
      out += "<" + UTF8Encode(item.Tag) + ":" + text + ">";
    else if (item.StyleNo >= 3)
      out += "{" + text + "}";
    else
      out += "[" + text + "]";
  }
  return out;
}

std::unique_ptr<TCustomRVData> ByteDoc(const std::string& Text, Integer Style = 0) {
  auto data = std::make_unique<TCustomRVData>();
  // Paragraph number 0 starts a new paragraph; the random tests below pass -1 to continue the
  // current one.
  data->AddNLA(Text, Style, 0);
  return data;
}

std::unique_ptr<TCustomRVData> WideDoc(const std::string& Text) {
  auto data = std::make_unique<TCustomRVData>();
  // The argument is UTF-8 and is stored as UTF-16, so the same literals serve for both kinds of
  // document.
  data->AddNLW(UTF8Decode(Text), 0, 0);
  return data;
}

TEST(URLText, APrefixAloneIsNoURLAndOneMoreCharacterMakesOne) {
  // The size is pinned, so a prefix added or removed has to be reflected here.
  ASSERT_EQ(URLTextPrefixes().size(), 23u);
  for (const char* prefix : URLTextPrefixes()) {
    SCOPED_TRACE(prefix);
    EXPECT_FALSE(IsURLText(prefix, false));
    EXPECT_TRUE(IsURLText(AnsiString(prefix) + "x", false));
    EXPECT_TRUE(IsURLText(UpperCase(AnsiString(prefix)) + "x", false)) << "the test ignores case";
  }
  // The prefix must stand at the very start; finding one further inside a word is the work of the
  // document scan.
  EXPECT_FALSE(IsURLText("xhttp://a.test", false));
  EXPECT_FALSE(IsURLText("", false));
  EXPECT_FALSE(IsURLText("vxsys://Settings", false));
}

TEST(URLText, TheDomainCheckAppliesToWebAddressesOnly) {
  const struct {
    const char* text;
    bool check;
    bool url;
  } cases[] = {
      {"www.example.test", true, false},  {"www.example.test", false, true}, {"www.example.com", true, true},
      {"WWW.EXAMPLE.COM", true, true},    {"www.example.Org", true, true},   {"www.example.uk", true, true},
      {"www.example.eu", true, false},    {"http://a.b.de/x", true, true},   {"http://a.b.test/x", true, false},
      {"https://h.info:8080/p", true, true}, {"ftp.x.sex", true, true},      {"note://12/34", true, true},
      {"task://3/4", true, true},         {"quillary://id.5", true, true},   {"mailto:joe@x.test", true, false},
      {"mailto:joe@x.net", true, true},   {"http://nodots", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IsURLText(c.text, c.check), c.url);
  }
}

TEST(URLText, KnownTopLevelDomainTable) {
  const auto& domains = KnownTopLevelDomains();
  // 243 country codes and 11 longer domains make 254. A new entry shifts the indexes used below.
  ASSERT_EQ(domains.size(), 254u);
  EXPECT_STREQ(domains.front(), ".AD");
  EXPECT_STREQ(domains[242], ".ZW") << "the 243 country codes come first";
  const char* const longer[] = {".COM", ".EDU", ".GOV", ".INT", ".MIL", ".NET", ".ORG", ".ARPA", ".NATO", ".INFO",
                                ".SEX"};
  for (std::size_t i = 0; i < 11; ++i) EXPECT_STREQ(domains[243 + i], longer[i]);
  // Strictly rising order also rules out duplicates. It holds for the country codes; the longer
  // names after them are not sorted.
  for (std::size_t i = 0; i + 1 < 243; ++i) EXPECT_LT(std::strcmp(domains[i], domains[i + 1]), 0) << domains[i];
  for (std::size_t i = 0; i < 243; ++i) EXPECT_EQ(std::strlen(domains[i]), 3u) << domains[i];
  // Every entry is recognised, in any case; the labels around them are not.
  for (const char* domain : domains) {
    const AnsiString host = AnsiString("http://a") + LowerCase(AnsiString(domain));
    EXPECT_TRUE(HasKnownTopLevelDomain(host)) << host;
    // The extra letter makes the last label longer than the table entry, so a match on the mere
    // beginning of a label would fail here.
    EXPECT_FALSE(HasKnownTopLevelDomain(host + "q")) << host;
  }
  EXPECT_TRUE(HasKnownTopLevelDomain("plain words")) << "no web prefix: nothing to check";
  EXPECT_FALSE(HasKnownTopLevelDomain("www.nodot")) << "a host without a dot after the prefix";
  // The slashes after "mailto:" are accepted, and case is ignored in the prefix as well as in the
  // domain.
  EXPECT_TRUE(HasKnownTopLevelDomain("MAILTO://joe@host.us"));
}

TEST(URLText, EmailAddresses) {
  // Something must stand before the "@" and a dot must follow it with no slash or backslash in
  // between; the dot in "joe.x@test" comes too early to count. Beyond that the test is loose:
  // "joe@@x.test" and even "joe@." pass.
  const struct {
    const char* text;
    bool mail;
  } cases[] = {
      {"joe@x.test", true},     {"j@x.y", true},          {"@x.test", false},     {"joe.x@test", false},
      {"joe@xtest", false},     {"joe@x/y.test", false},  {"joe@x\\y.test", false}, {"a.b@c.d.e", true},
      {"joe@@x.test", true},    {"", false},              {"joe@.", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IsEmailAddressText(c.text), c.mail);
  }
}

// Where the rules agree with Python's urllib.parse.urlsplit (scheme,
// username, password, hostname, port, path with its query); the last rows
// are the deliberate differences, with what urlsplit gives in the comment.
TEST(URLText, SplitURLParts) {
  const struct {
    const char *url, *scheme, *user, *password, *host, *port, *path;
  } cases[] = {
      {"http://www.x.test/a/b?q=1", "http", "", "", "www.x.test", "", "/a/b?q=1"},
      {"https://joe:pw@host.test:8080/p", "https", "joe", "pw", "host.test", "8080", "/p"},
      {"ftp://user@ftp.x.test/pub", "ftp", "user", "", "ftp.x.test", "", "/pub"},
      {"http://host.test:81", "http", "", "", "host.test", "81", ""},
      {"http://host.test", "http", "", "", "host.test", "", ""},
      {"gopher://g.test/1/x", "gopher", "", "", "g.test", "", "/1/x"},
      {"news://n.test/group", "news", "", "", "n.test", "", "/group"},
      {"http://u@h.test/", "http", "u", "", "h.test", "", "/"},
      {"http:/x/y", "http", "", "", "", "", "/x/y"},
      {"http:host.test", "http", "", "", "", "", "host.test"},
      // urlsplit: scheme "", path "/x".
      {"/x", "http", "", "", "", "", "/x"},
      // urlsplit: scheme "", host "h.test", path "/p".
      {"//h.test/p", "http", "", "", "h.test", "", "/p"},
      // urlsplit: scheme "http", path "a/b".
      {"http:a/b", "http", "", "", "a", "", "/b"},
      // urlsplit: scheme "http", path "x" (too short for the path rule).
      {"http:x", "http", "", "", "x", "", ""},
      // urlsplit: scheme "mailto", path "joe@x.test".
      {"mailto:joe@x.test", "mailto", "joe", "", "x.test", "", ""},
      {"MAILTO:joe:pw@x.test", "mailto", "joe", "pw", "x.test", "", ""},
      // urlsplit: scheme "www.x.test", path "80" ("www.x.test:80").
      {"www.x.test:80/a", "", "", "", "www.x.test", "80", "/a"},
      // The last ":" before the "@": no port, the host after the "@".
      {"ftp://a:b@c.test", "ftp", "a", "b", "c.test", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // The outputs start with "junk" so that a part SplitURL fails to set shows up; a missing part
    // must come back as an empty text.
    AnsiString scheme = "junk", user = "junk", password = "junk", host = "junk", port = "junk", path = "junk";
    SplitURL(c.url, scheme, user, password, host, port, path);
    EXPECT_EQ(scheme, c.scheme);
    EXPECT_EQ(user, c.user);
    EXPECT_EQ(password, c.password);
    EXPECT_EQ(host, c.host);
    EXPECT_EQ(port, c.port);
    EXPECT_EQ(path, c.path);
  }
}

TEST(URLScan, ByteTextDocuments) {
  const struct {
    const char* text;
    bool check;
    const char* result;
  } cases[] = {
      {"see http://www.x.de/a, then more", false, "[see ]{http://www.x.de/a}[, then more]"},
      {"abhttp://x.de here", false, "[ab]{http://x.de}[ here]"},
      {"go to www.x.com.. now", false, "[go to ]{www.x.com.}[. now]"},
      {"mail joe@x.test; or not", false, "[mail ]{joe@x.test}[; or not]"},
      {"Ask FOO@BAR.TEST", false, "[Ask ]{FOO@BAR.TEST}"},
      {"HTTP://UPPER.DE", false, "{HTTP://UPPER.DE}"},
      {"www.x.test is new", true, "[www.x.test is new]"},
      {"www.x.test is new", false, "{www.x.test}[ is new]"},
      {"note://1/2 is no web address", true, "[note://1/2 is no web address]"},
      {"see note://1.2 here", true, "[see ]{note://1.2}[ here]"},
      {"nothing here at all.", false, "[nothing here at all.]"},
      {"x,joe@x.test", false, "[x]{,joe@x.test}"},
      {"<http://a.de>", false, "[<]{http://a.de}[>]"},
      {"", false, "[]"},
      // Words end at delimiters even before a later prefix: no sentence is
      // taken for one mail address.
      {"mail joe@x.test or www.x.de now", false, "[mail ]{joe@x.test}[ or ]{www.x.de}[ now]"},
      {"a b]http://x.de", false, "[a b]]{http://x.de}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto doc = ByteDoc(c.text);
    const bool changed = ScanRichTextURLs(*doc, c.check, LinkCallback());
    EXPECT_EQ(Show(*doc), c.result);
    // "[text]" is how an untouched document shows, so the returned flag must be true exactly when
    // the result differs from that.
    EXPECT_EQ(changed, Show(*doc) != "[" + std::string(c.text) + "]");
  }
}

TEST(URLScan, PiecesKeepTheItemsParagraphAndStyle) {
  TCustomRVData doc;
  doc.AddNLA("first", 1, 0);
  doc.AddNLA("a http://x.de, b", 1, 2);
  // The checkpoint is set before the scan to find out which of the pieces inherits it.
  doc.GetItem(1).Checkpoint = TRVCheckpoint{u"mark", false};
  ASSERT_TRUE(ScanRichTextURLs(doc, true, LinkCallback()));
  // The item indexes used below are valid only with this count: the first item, then three pieces
  // made from the second.
  ASSERT_EQ(doc.ItemCount(), 4);
  EXPECT_EQ(Show(doc), "[first]|[a ]{http://x.de}[, b]");
  for (Integer i = 1; i < 4; ++i) {
    EXPECT_EQ(doc.GetItem(i).ParaNo, 2);
    EXPECT_FALSE(doc.GetItem(i).Unicode);
    // Piece 2 is the link, moved from style 1 to its link form 4; the text around it keeps style
    // 1.
    EXPECT_EQ(doc.GetItem(i).StyleNo, i == 2 ? 4 : 1);
  }
  EXPECT_TRUE(doc.GetItem(1).ParaStart);
  // Only the first piece may start the paragraph. A start flag on a later one would break the
  // sentence at the link.
  EXPECT_FALSE(doc.GetItem(2).ParaStart || doc.GetItem(2).LineStart || doc.GetItem(3).ParaStart);
  EXPECT_TRUE(doc.GetItem(1).Checkpoint.has_value()) << "the scanned item keeps its own properties";
  EXPECT_FALSE(doc.GetItem(2).Checkpoint.has_value());
}

TEST(URLScan, WideTextPrefixesAreCaseSensitiveAndHaveNoMailBackSplit) {
  const struct {
    const char* text;
    const char* result;
  } cases[] = {
      {"see http://x.de, then", "[see ]{http://x.de}[, then]"},
      {"abhttp://x.de", "[ab]{http://x.de}"},
      // Upper case is no split prefix in UTF-16 text: the word runs on.
      {"abHTTP://x.de", "[abHTTP://x.de]"},
      {"HTTP://x.de", "{HTTP://x.de}"},
      // Byte text splits at the "," before the "@"; UTF-16 text keeps the word.
      {"mail,joe@x.test", "{mail,joe@x.test}"},
      {"caf\xC3\xA9 joe@x.test", "[caf\xC3\xA9 ]{joe@x.test}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto doc = WideDoc(c.text);
    ScanRichTextURLs(*doc, false, LinkCallback());
    EXPECT_EQ(Show(*doc), c.result);
  }
  // Two texts from the table again, now as byte text, where the upper case prefix and the comma do
  // split the word.
  auto bytes = ByteDoc("abHTTP://x.de");
  ScanRichTextURLs(*bytes, false, LinkCallback());
  EXPECT_EQ(Show(*bytes), "[ab]{HTTP://x.de}");
  auto mail = ByteDoc("mail,joe@x.test");
  ScanRichTextURLs(*mail, false, LinkCallback());
  EXPECT_EQ(Show(*mail), "[mail]{,joe@x.test}");
}

// Builds a table of one row with a text item for each given string. The caller owns it until
// AddTable takes it over.
std::unique_ptr<TRVTableItemInfo> TableOf(const std::vector<std::string>& Cells) {
  auto table = std::make_unique<TRVTableItemInfo>(1, static_cast<Integer>(Cells.size()));
  for (std::size_t c = 0; c < Cells.size(); ++c) {
    TRVTableCellData* cell = table->Cells(0, static_cast<Integer>(c));
    // Emptied first, so that the cell holds nothing but the item added next.
    cell->Clear();
    cell->AddNLA(Cells[c], 0, 0);
  }
  return table;
}

TEST(URLScan, TablesTaggedItemsAndRepeatedRuns) {
  TCustomRVData doc;
  doc.AddNLA("www.a.test out", 0, 0);
  doc.AddTable(TableOf({"www.b.test in", "none"}), 0);
  doc.AddNLA("made by hand", 3, 0);
  // The tag marks a link made by the user: its text need not be an address, and scanning and
  // clearing both have to leave it alone.
  doc.GetItem(2).Tag = u"http://hand.de";
  EXPECT_TRUE(ScanRichTextURLs(doc, true, LinkCallback()));
  const std::string once = "[www.a.test out]|T({www.b.test}[ in]/[none]/)|<http://hand.de:made by hand>";
  EXPECT_EQ(Show(doc), once) << "no domain check in cells; the tagged item stays whole";
  TCallbackLog log;
  ScanRichTextURLs(doc, true, LinkCallback(&log));
  EXPECT_EQ(Show(doc), once) << "a second run changes nothing";

  // A document whose only link is one the user made reports a change both ways.
  TCustomRVData tagged;
  tagged.AddNLA("hand", 3, 0);
  tagged.GetItem(0).Tag = u"task://1/2";
  EXPECT_TRUE(ScanRichTextURLs(tagged, true, LinkCallback()));
  EXPECT_TRUE(ClearRichTextURLs(tagged, LinkSheet(), LinkCallback()));
  // Clearing reported a change, yet the tag and the text are as before. Show gives no style for a
  // tagged item, so the style is not covered here.
  EXPECT_EQ(Show(tagged), "<task://1/2:hand>");
  TCustomRVData plain;
  plain.AddNLA("no links", 0, 0);
  EXPECT_FALSE(ScanRichTextURLs(plain, true, LinkCallback()));
  EXPECT_FALSE(ClearRichTextURLs(plain, LinkSheet(), LinkCallback()));
}

TEST(URLScan, AnItemAlreadyInTheLinkStyleIsLeftAsItIs) {
  // The callback answers the item's own style: nothing to split.
  auto doc = ByteDoc("see www.x.de now", 3);
  TCallbackLog log;
  EXPECT_FALSE(ScanRichTextURLs(*doc, false, LinkCallback(&log)));
  // The single call proves that the address was found and the style asked for, so the false result
  // comes from the answer and not from a missed match.
  EXPECT_EQ(log.Calls, 1);
  EXPECT_EQ(doc->ItemCount(), 1);
}

TEST(URLScan, ClearingJoinsTheRunsAgain) {
  TCustomRVData doc;
  doc.AddNLA("a http://x.de b", 1, 0);
  doc.AddNLA("second", 1, 0);
  doc.AddTable(TableOf({"c www.y.de d"}), 0);
  ASSERT_TRUE(ScanRichTextURLs(doc, false, LinkCallback()));
  // Asserted first, because clearing a document without links would make the checks below pass for
  // nothing.
  ASSERT_EQ(Show(doc), "[a ]{http://x.de}[ b]|[second]|T([c ]{www.y.de}[ d]/)");
  EXPECT_TRUE(ClearRichTextURLs(doc, LinkSheet(), LinkCallback()));
  EXPECT_EQ(Show(doc), "[a http://x.de b]|[second]|T([c www.y.de d]/)");
  // The three pieces are one item again. "second" has the same style but starts its own paragraph,
  // so it must not be joined to them.
  EXPECT_EQ(doc.ItemCount(), 3);
  EXPECT_EQ(doc.GetItem(0).StyleNo, 1);
}

// A random document of byte and UTF-16 items, cells and tagged links, in
// plain styles: scanning and then clearing gives back the same characters in
// the same styles, paragraph by paragraph; a second scan keeps the links.
std::uint32_t FuzzSeed() {
  // Read as a decimal number; a text that is no number gives 0, which is a usable seed.
  const char* text = std::getenv("VX_URLSCAN_SEED");
  return text != nullptr ? static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10)) : 8801u;
}
int FuzzRounds() {
  // A text that is no number gives 0 rounds. The scan and clear test then checks nothing, and the
  // last test fails on its counts, since 0 is not greater than 0.
  const char* text = std::getenv("VX_URLSCAN_ROUNDS");
  return text != nullptr ? std::atoi(text) : 150;
}

// Each character with its style, "|" at paragraphs; cells inline after "T".
void Characters(const TCustomRVData& Data, std::vector<std::pair<char16_t, Integer>>& Out) {
  // Item borders are not recorded, so a text cut into pieces of one style gives the same list as
  // the whole text. That is what makes the documents before and after comparable.
  for (Integer i = 0; i < Data.ItemCount(); ++i) {
    const TCustomRVItemInfo& item = Data.GetItem(i);
    // The style -1 keeps these marks apart from real characters such as a "|" in the text.
    if (i > 0 && item.ParaStart) Out.emplace_back(u'|', -1);
    if (item.Kind == rvkTable) {
      Out.emplace_back(u'T', -1);
      for (Integer c = 0; c < item.Table->ColCount(); ++c) {
        // Reads row 0 alone and follows the cell pointer without a test, so the tables passed in
        // must have one row and no null cells.
        Characters(*item.Table->Cells(0, c), Out);
        Out.emplace_back(u'/', -1);
      }
      continue;
    }
    const WideString text = item.TextW();
    // 100 is added for tagged items, so a user's link in style 3 counts as 103 and cannot be
    // mistaken for one made by the scan.
    for (char16_t ch : text) Out.emplace_back(ch, item.StyleNo + (item.Tag.empty() ? 0 : 100));
  }
}

TEST(URLScan, ScanThenClearGivesBackTheTextInItsStyles) {
  const std::uint32_t seed = FuzzSeed();
  std::mt19937 rng(seed);
  const char* const words[] = {"http://a.de/x", "www.b.com", "joe@c.test", "mailto:d@e.org", "ftp.f.net", "note://1/2",
                               "x", "HTTP://G.DE", "abhttp:", "word", "a.b", ",", ".", ":", ";", " ", " ", "\"", "'",
                               "<", ">", "[", "]", "@", "www.", "dial://123", "caf\xC3\xA9", "\xE2\x82\xAC@h.de"};
  const TRVStyle sheet = LinkSheet();
  auto text = [&] {
    std::string out;
    // 0 to 7 words are joined without separators, so empty items occur and addresses run into
    // their neighbours.
    const int n = static_cast<int>(rng() % 8);
    for (int k = 0; k < n; ++k) out += words[rng() % (sizeof words / sizeof *words)];
    return out;
  };
  auto addText = [&](TCustomRVData& Data, bool NewPara) {
    const std::string t = text();
    // Only the plain styles 0 to 2 are drawn, because clearing maps 3 to 5 back onto them and an
    // untagged link style could not be restored.
    const Integer style = static_cast<Integer>(rng() % 3);
    if (rng() % 2)
      Data.AddNLW(UTF8Decode(t), style, NewPara ? 0 : -1);
    else
      Data.AddNLA(WideToSystemAnsi(UTF8Decode(t)), style, NewPara ? 0 : -1);
    // About one item in ten becomes a user's link, whose text is random and need not be an
    // address.
    if (rng() % 10 == 0) {
      Data.GetItem(Data.ItemCount() - 1).StyleNo = 3;
      Data.GetItem(Data.ItemCount() - 1).Tag = u"http://tag.de";
    }
  };
  for (int round = 0; round < FuzzRounds(); ++round) {
    // One generator runs through the rounds, so a failing round is repeated by setting the printed
    // seed and running at least that many rounds plus one.
    SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round));
    TCustomRVData doc;
    const int items = 1 + static_cast<int>(rng() % 6);
    for (int k = 0; k < items; ++k) {
      if (rng() % 6 == 0) {
        auto table = std::make_unique<TRVTableItemInfo>(1, 2);
        for (Integer c = 0; c < 2; ++c) {
          table->Cells(0, c)->Clear();
          addText(*table->Cells(0, c), true);
          addText(*table->Cells(0, c), false);
        }
        doc.AddTable(std::move(table), 0);
      } else {
        addText(doc, rng() % 3 == 0);
      }
    }
    std::vector<std::pair<char16_t, Integer>> before, after;
    // Taken from the finished document, so characters changed by the conversion to byte text are
    // already changed here and do not count against the scan.
    Characters(doc, before);
    const bool check = rng() % 2 == 0;
    ScanRichTextURLs(doc, check, LinkCallback());
    std::vector<std::pair<char16_t, Integer>> once, twice;
    Characters(doc, once);
    const std::string scanned = Show(doc);
    // A second scan keeps every link (a plain piece scanned on its own may
    // find one its longer item hid behind a later prefix).
    ScanRichTextURLs(doc, check, LinkCallback());
    Characters(doc, twice);
    // Scanning may cut items but must not add or drop characters. The comparison by index below
    // depends on equal lengths.
    ASSERT_EQ(twice.size(), once.size());
    // Looks only at characters in styles 3 to 5, which are the links made by the scan; structure
    // marks are -1 and tagged text is above 100.
    for (std::size_t k = 0; k < once.size(); ++k)
      if (once[k].second >= 3 && once[k].second < 100) EXPECT_EQ(twice[k], once[k]) << scanned;
    // Every link piece is an address by the unit's own tests.
    RVWalkItems(doc, [&](TCustomRVData& List, Integer Index) {
      const TCustomRVItemInfo& item = List.GetItem(Index);
      // Tagged items are passed over because their text is free.
      if (!item.IsText() || item.StyleNo < 3 || !item.Tag.empty()) return;
      const AnsiString word = item.TextA();
      EXPECT_TRUE((word.find('.') != AnsiString::npos && IsURLText(word, false)) || IsEmailAddressText(word)) << word;
    });
    // One clearing must undo both scans, including links that only the second one found.
    ClearRichTextURLs(doc, sheet, LinkCallback());
    Characters(doc, after);
    EXPECT_EQ(after, before) << scanned;
  }
}

}  // namespace

namespace {

// Random items, many of them plain words without ".", "@" or ":" (which the
// scan passes over) beside addresses, Latin-1 and wider letters, full-width
// stops and at signs, and stops at the end of sentences and words: the scan that passes items over marks the same links
// and gives the same result as the scan of every item.
TEST(URLScan, PassingOverPlainItemsFindsWhatTheFullScanFinds) {
  const std::uint32_t seed = FuzzSeed();
  // The seed is altered so that this test does not draw the same numbers as the one above.
  std::mt19937 rng(seed ^ 0x5a5au);
  const char* const words[] = {"word",          "x",          " ",           " ",         "caf\xC3\xA9",
                               "\xD0\xB4\xD0\xB0",  "\xE2\x82\xAC", "-",   "\"",        "<",
                               "http://a.de/x", "www.b.com",  "joe@c.test", "mailto:d@e.org", "ftp.f.net",
                               "HTTP://G.DE",   "a.b",        ",",          ":",         "@",
                               "www\357\274\216b\357\274\216com",  // full-width stops
                               "joe\357\274\240c.test", "\xC3\xA9@h.de", "note://1/2", "dial://123",
                               // stops that end a sentence or a word (passed over) and that do not
                               "wrap.", ". ", "end.\"", "x..", ".;", "A.", "1.5", ".\t", ".[", "b.,"};
  // Has to match the word list: putting a word with a stop, "@" or ":" among the first ten would
  // spoil the plain texts.
  const std::size_t plainWords = 10;  // the first ten hold no ".", "@" or ":"
  int linked = 0, passed = 0;
  for (int round = 0; round < FuzzRounds(); ++round) {
    SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round));
    // The text is kept as UTF-8 and converted when a document is built, so one description can be
    // turned into two equal documents.
    struct TText {
      std::string Text;
      bool Wide;
      Integer Style;
    };
    std::vector<TText> texts(1 + rng() % 8);
    for (TText& t : texts) {
      const bool plainOnly = rng() % 2 == 0;
      const int n = 1 + static_cast<int>(rng() % 6);
      for (int k = 0; k < n; ++k)
        t.Text += words[rng() % (plainOnly ? plainWords : sizeof words / sizeof *words)];
      t.Wide = rng() % 2 == 0;
      t.Style = static_cast<Integer>(rng() % 3);
      // Looks for the ASCII characters only, so a text whose stops and at signs are all full-width
      // is counted too.
      if (t.Text.find_first_of(".@:") == std::string::npos) ++passed;
    }
    // A scan changes its document in place, so the two scans need separate documents made from the
    // same texts.
    auto build = [&](TCustomRVData& Doc) {
      for (std::size_t k = 0; k < texts.size(); ++k) {
        const WideString wide = UTF8Decode(texts[k].Text);
        // Items 0, 3 and 6 start a paragraph and the others continue it, which gives runs of up to
        // three items on one line.
        const Integer para = k % 3 == 0 ? 0 : -1;
        if (texts[k].Wide)
          Doc.AddNLW(wide, texts[k].Style, para);
        else
          Doc.AddNLA(WideToSystemAnsi(wide), texts[k].Style, para);
      }
    };
    TCustomRVData full, skipping;
    build(full);
    build(skipping);
    const bool check = rng() % 2 == 0;
    // The last argument asks for the scan of every item; the call below leaves it out and so
    // passes over plain ones. Both the returned flag and the resulting items have to agree.
    const bool fullChanged = ScanRichTextURLs(full, check, LinkCallback(), true);
    EXPECT_EQ(ScanRichTextURLs(skipping, check, LinkCallback()), fullChanged);
    EXPECT_EQ(Show(skipping), Show(full));
    if (fullChanged) ++linked;
  }
  // The cases hold both kinds, so the comparison can fail.
  EXPECT_GT(linked, FuzzRounds() / 4);
  // With the default 150 rounds the limit is 37, so at least 38 are needed. linked counts rounds
  // that changed, while passed counts single texts.
  EXPECT_GT(passed, FuzzRounds() / 4);
}

}  // namespace
