// The feed reader on small documents written by hand after each format's
// published rules, and on the shapes real feeds come in.
#include <gtest/gtest.h>

#include <vector>

#include "FeedTestSupport.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Streams.h"

namespace {

// One row of an expected feed. The tests fill it by position, and six of the seven fields are
// plain strings, so changing the field order would still compile while comparing the wrong values.
// A value the item lacks is written as an empty string, not as null, because the fields are
// compared as text.
struct TExpectedItem {
  const char* Link;
  const char* GUID;
  const char* Title;
  // Zero stands for an item without a readable date.
  TDateTime Date;
  const char* AuthorName;
  const char* AuthorEMail;
  const char* AuthorURL;
};

// Returns void because the ASSERT macros leave a function with a bare return. The count is
// asserted before the loop, so a feed with too few items fails there and is not indexed past its
// end; control then goes back to the calling test.
void ExpectItems(const TSimpleRSS& Feed, const std::vector<TExpectedItem>& Expected) {
  ASSERT_EQ(Feed.Items().size(), Expected.size());
  for (std::size_t i = 0; i < Expected.size(); ++i) {
    // The trace lives for one pass of the loop, so a failed comparison names the item it belongs
    // to.
    SCOPED_TRACE("item " + std::to_string(i));
    const TSimpleRSSItem& item = Feed.Items()[i];
    EXPECT_EQ(U8(item.Link), Expected[i].Link);
    EXPECT_EQ(U8(item.GUID), Expected[i].GUID);
    EXPECT_EQ(U8(item.Title), Expected[i].Title);
    EXPECT_TRUE(SameSecond(Expected[i].Date, item.PubDate));
    EXPECT_EQ(U8(item.AuthorName), Expected[i].AuthorName);
    EXPECT_EQ(U8(item.AuthorEMail), Expected[i].AuthorEMail);
    EXPECT_EQ(U8(item.AuthorURL), Expected[i].AuthorURL);
  }
}

// Dates of the fixtures are checked in UTC; the zone tests set others.
class FeedFixtures : public ::testing::Test {
protected:
  // GoogleTest builds a new fixture object for each test, so the zone is set before the body runs
  // and held until it ends. Expected dates can then be written as UTC wall times without a shift.
  TZoneScope FZone{"UTC0"};
};

TEST_F(FeedFixtures, Rss20ReadsEveryItemField) {
  const TSimpleRSS feed = ReadFeedFile("rss20.xml");
  EXPECT_EQ(U8(feed.Title()), "Liftoff News");
  EXPECT_EQ(U8(feed.Link()), "http://liftoff.example.com/");
  EXPECT_EQ(U8(feed.Description()), "Liftoff to Space Exploration.");
  ExpectItems(feed, {
      {"http://liftoff.example.com/news/2003/06/star-city", "star-city-0001", "Star City",
       WallTime(2003, 6, 3, 9, 39, 21), "Jane Editor", "editor@liftoff.example.com", ""},
      // A permalink GUID is the GUID only: the receive thread falls back to it.
      {"", "http://liftoff.example.com/news/2003/05/mars-rover", "The Mars Rover", WallTime(2003, 5, 30, 9, 6, 42),
       "Bob Writer", "", ""},
      {"http://liftoff.example.com/news/2003/05/laundry", "http://liftoff.example.com/guid/laundry",
       "Astronauts' Dirty Laundry", WallTime(2003, 5, 20, 13, 56, 2), "Carol Reporter", "carol@liftoff.example.com",
       ""},
  });
  const TSimpleRSSItem& first = feed.Items()[0];
  EXPECT_EQ(U8(first.Description), "How do Americans get ready to work with Russians aboard the station?");
  EXPECT_EQ(U8(first.Content), "<p>How do <b>Americans</b> get ready?</p>");
  EXPECT_EQ(U8(first.Comments), "http://liftoff.example.com/news/2003/06/star-city#comments");
  EXPECT_EQ(U8(first.EnclosureURL), "http://media.example.com/star-city.mp3");
  EXPECT_EQ(U8(first.EnclosureType), "audio/mpeg");
  // The length is kept as text, so it is compared with a string and not with a number.
  EXPECT_EQ(U8(first.EnclosureLength), "12216320");
  // Optional fields that the first item fills must be empty on the second; a value carried over
  // from one item to the next would show up here.
  EXPECT_TRUE(feed.Items()[1].Content.empty());
  EXPECT_TRUE(feed.Items()[1].EnclosureURL.empty());
}

TEST_F(FeedFixtures, Rss09xReadsTheirSubset) {
  const TSimpleRSS old = ReadFeedFile("rss091.xml");
  EXPECT_EQ(U8(old.Title()), "WriteTheWeb");
  ExpectItems(old, {
      {"http://writetheweb.example.com/read.php?item=24", "", "Giving the world a pluggable Gnutella", 0, "", "", ""},
      {"http://writetheweb.example.com/read.php?item=23", "", "Syndication discussions hot up", 0, "", "", ""},
  });
  EXPECT_EQ(U8(old.Items()[1].Description),
            "After a period of dormancy, the Syndication mailing list has become active again.");

  const TSimpleRSS radio = ReadFeedFile("rss092.xml");
  // An item with neither title nor link still counts. The first one is recognised by its
  // description and enclosure alone, so the list must have two entries.
  ExpectItems(radio, {{"", "", "", 0, "", "", ""}, {"", "", "Second song", 0, "", "", ""}});
  EXPECT_EQ(U8(radio.Items()[0].Description), "It's been a few days since I added a song.");
  EXPECT_EQ(U8(radio.Items()[0].EnclosureURL), "http://radio.example.net/songs/weatherman.mp3");
  EXPECT_EQ(U8(radio.Items()[0].EnclosureLength), "6182912");
  EXPECT_EQ(U8(radio.Items()[1].EnclosureType), "video/quicktime");
  // A negative length comes out as written; it is not turned into zero or an empty string.
  EXPECT_EQ(U8(radio.Items()[1].EnclosureLength), "-1");
}

TEST_F(FeedFixtures, RdfTakesTheGuidFromRdfAbout) {
  const TSimpleRSS feed = ReadFeedFile("rdf.xml");
  EXPECT_EQ(U8(feed.Title()), "Meerkat");
  EXPECT_EQ(U8(feed.Link()), "http://meerkat.example.com");
  EXPECT_EQ(U8(feed.Description()), "Meerkat: An Open Wire Service");
  // The first item's link ends in .html and its GUID does not, which proves that the GUID is not
  // copied from the link. The second item shows the other direction: having a GUID does not fill
  // an empty link.
  ExpectItems(feed, {
      {"http://c.example.com/news/2000/XML-Dev.html", "http://c.example.com/news/2000/XML-Dev",
       "XML: A Disruptive Technology", WallTime(2000, 1, 1, 12, 0, 0), "Simon Author", "", ""},
      {"", "http://c.example.com/news/2000/no-link", "An item without a link", WallTime(2000, 1, 2, 0, 0, 0), "",
       "", ""},
  });
  EXPECT_EQ(U8(feed.Items()[0].Content), "<p>XML is <em>placing</em> loads.</p>");
}

TEST_F(FeedFixtures, AtomReadsTheExamplesOfItsPublishedRules) {
  const TSimpleRSS feed = ReadFeedFile("atom-rfc.xml");
  EXPECT_EQ(U8(feed.Title()), "dive into a feed");
  EXPECT_EQ(U8(feed.Link()), "http://example.org/");
  EXPECT_EQ(U8(feed.Description()), "A <em>lot</em> of effort went into making this effortless");
  ExpectItems(feed, {
      {"http://example.org/2005/04/02/atom", "tag:example.org,2003:3.2397", "Atom draft-07 snapshot",
       WallTime(2003, 12, 13, 12, 29, 29), "Jane Doe", "jane@example.com", "http://example.org/"},
      // No author of its own: the feed's.
      {"http://example.org/2003/12/13/atom03", "urn:uuid:1225c695-cfb8-4ebb-aaaa-80da344efa6a",
       "Atom-Powered Robots Run Amok", WallTime(2003, 12, 13, 18, 30, 2), "Feed Owner", "", ""},
  });
  const TSimpleRSSItem& first = feed.Items()[0];
  EXPECT_EQ(U8(first.Content), "<p><i>[Update: The Atom draft is finished.]</i></p>");
  EXPECT_EQ(U8(first.EnclosureURL), "http://example.org/audio/ph34r_my_podcast.mp3");
  EXPECT_EQ(U8(first.EnclosureType), "audio/mpeg");
  EXPECT_EQ(U8(first.EnclosureLength), "1337");
  // A short text goes to the description and does not also fill the content, so a caller can tell
  // which of the two the entry had.
  EXPECT_EQ(U8(feed.Items()[1].Description), "Some text.");
  EXPECT_TRUE(feed.Items()[1].Content.empty());
}

TEST_F(FeedFixtures, AtomLinksContentsAndAuthors) {
  const TSimpleRSS feed = ReadFeedFile("atom-links.xml");
  // The reference in the expected title is literal text: the reader must hand it on unresolved.
  // The content of the first entry, checked below, holds a bare angle bracket and ampersand
  // instead.
  EXPECT_EQ(U8(feed.Title()), "Links &amp; contents");
  EXPECT_EQ(U8(feed.Link()), "http://links.example.org/");
  // The third row guards two things. A GUID that looks like a web address does not become the
  // link, and the author found for the second entry does not leak into the next one, which has
  // none.
  ExpectItems(feed, {
      {"http://links.example.org/first", "urn:entry:1", "Related before alternate", WallTime(2010, 1, 2, 2, 4, 5),
       "Entry Author", "", ""},
      {"http://links.example.org/no-rel", "urn:entry:2", "<b>Bold</b> title", WallTime(2010, 2, 3, 4, 5, 6),
       "Source Author", "source@example.org", ""},
      {"", "http://links.example.org/guid-only", "No link at all", 0, "", "", ""},
  });
  EXPECT_EQ(U8(feed.Items()[0].Content), "Plain <text> & more");
  EXPECT_EQ(U8(feed.Items()[1].Content), "<p>Some <b>html</b></p>");
  EXPECT_EQ(U8(feed.Items()[2].Description), "A <em>short</em> one &amp; done");
}

TEST_F(FeedFixtures, DeclaredEncodingsAndByteOrderMarks) {
  const TSimpleRSS cyrillic = ReadFeedFile("cp1251.xml");
  EXPECT_EQ(U8(cyrillic.Title()), "Новости дня");
  EXPECT_EQ(U8(cyrillic.Description()), "Лента новостей");
  ASSERT_EQ(cyrillic.Items().size(), 1u);
  EXPECT_EQ(U8(cyrillic.Items()[0].Title), "Погода в Москве");
  EXPECT_EQ(U8(cyrillic.Items()[0].Description), "Завтра — солнечно");

  // Blank lines before the declaration do not hide it.
  TMemoryStream file;
  file.LoadFromFile(FeedPath("cp1251.xml"));
  TSimpleRSS padded;
  // The string is built from a pointer and an explicit size, so the file's bytes arrive unchanged
  // whatever they hold. If the blank lines hid the declaration, its encoding would go unseen and
  // the Cyrillic title would not come out right.
  padded.LoadFromBytes("\r\n\n" + AnsiString(static_cast<const char*>(file.Memory()), static_cast<std::size_t>(file.Size())));
  EXPECT_EQ(U8(padded.Title()), "Новости дня");

  const TSimpleRSS latin = ReadFeedFile("latin1.xml");
  EXPECT_EQ(U8(latin.Title()), "Café crème");
  EXPECT_EQ(U8(latin.Description()), "Naïve résumé");
  ASSERT_EQ(latin.Items().size(), 1u);
  // 0x92 is the quote of windows-1252, the superset such feeds are written in.
  EXPECT_EQ(U8(latin.Items()[0].Title), "It’s « bon »");

  const TSimpleRSS marked = ReadFeedFile("bom.xml");
  EXPECT_EQ(U8(marked.Title()), "Mit BOM ü");
  ASSERT_EQ(marked.Items().size(), 1u);
  EXPECT_EQ(U8(marked.Items()[0].Title), "Grüße");

  // UTF-16 with its byte order mark, both byte orders.
  const WideString text = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><rss><channel><title>Ж €</title>"
                          u"<item><title>中文</title></item></channel></rss>";
  // The declaration says UTF-16 without naming a byte order, so the mark must decide it. Each
  // 16-bit unit is split by hand: Ж is U+0416, written as 04 16 in the big-endian pass and as 16
  // 04 in the little-endian one. The result must be the same both times.
  for (const bool big : {false, true}) {
    AnsiString bytes = big ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t c : text) {
      const char high = static_cast<char>(c >> 8), low = static_cast<char>(c & 0xFF);
      bytes += big ? high : low;
      bytes += big ? low : high;
    }
    TSimpleRSS wide;
    wide.LoadFromBytes(bytes);
    EXPECT_EQ(U8(wide.Title()), "Ж €");
    ASSERT_EQ(wide.Items().size(), 1u);
    EXPECT_EQ(U8(wide.Items()[0].Title), "中文");
  }

  // So do references to characters XML cannot hold; CDATA holds no references.
  TSimpleRSS references;
  // The first four references name a null, a control character, a lone surrogate and a number far
  // above U+10FFFF, the last code point; each becomes one U+FFFD. References 9 and 65 are allowed
  // and become a tab and the letter A.
  references.LoadFromBytes("<rss><channel><title>a&#0;b&#x1;c&#xD800;d&#99999999999;e&#9;f&#65;</title>"
                           "<item><title><![CDATA[&#0;]]>&#0</title></item></channel></rss>");
  // The literal is cut after each replacement character because a hex escape takes in every hex
  // digit that follows, and b, c, d and e are hex digits.
  EXPECT_EQ(U8(references.Title()), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\xEF\xBF\xBD" "d\xEF\xBF\xBD" "e\tfA");
  ASSERT_EQ(references.Items().size(), 1u);
  // The first half comes from CDATA, where the reference is plain text. The second half has no
  // semicolon, so it is no complete reference and stays as typed.
  EXPECT_EQ(U8(references.Items()[0].Title), "&#0;&#0");

  // Bytes that are no UTF-8 in a UTF-8 document read as U+FFFD; the rest stays.
  TSimpleRSS damaged;
  // FF cannot occur in UTF-8, and C3 opens a two-byte sequence that the next tag interrupts.
  // Replacing C3 must not swallow the angle bracket after it, or the end of the title would be
  // lost. The raw control byte 01 is valid UTF-8 but not allowed in XML, and is replaced as well.
  damaged.LoadFromBytes("<rss><channel><title>a\xFF" "b\xC3</title><item><title>\x01ok</title></item></channel></rss>");
  EXPECT_EQ(U8(damaged.Title()), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
  ASSERT_EQ(damaged.Items().size(), 1u);
  EXPECT_EQ(U8(damaged.Items()[0].Title), "\xEF\xBF\xBDok");
}

TEST_F(FeedFixtures, EntitiesAreDecodedOnceAndCdataStaysAsWritten) {
  const TSimpleRSS feed = ReadFeedFile("entities.xml");
  ASSERT_EQ(feed.Items().size(), 2u);
  // A second round of decoding would leave a bare ampersand here. The link below, by contrast,
  // must have its ampersand fully decoded to be usable as an address.
  EXPECT_EQ(U8(feed.Items()[0].Title), "Fish &amp; Chips ’n’ more");
  EXPECT_EQ(U8(feed.Items()[0].Link), "http://ent.example.com/1?a=1&b=2");
  EXPECT_EQ(U8(feed.Items()[0].Description), "Escaped <b>HTML</b>");
  EXPECT_EQ(U8(feed.Items()[1].Title), "Non&nbsp;breaking <i>markup</i>");
  // The reference inside the href must survive, since this value is HTML that its consumer will
  // decode itself.
  EXPECT_EQ(U8(feed.Items()[1].Content),
            "<p>A paragraph with <a href=\"http://x.example.com/?q=1&amp;r=2\">a link</a> &amp; an &nbsp; entity.</p>");
}

TEST_F(FeedFixtures, SloppyAndCutOffDocumentsKeepTheirWholeItems) {
  const TSimpleRSS sloppy = ReadFeedFile("broken.xml");
  EXPECT_EQ(U8(sloppy.Title()), "Broken & sloppy");
  // Bare ampersands in a link or a title are taken as text, and a reference to an undeclared
  // entity stays as written; neither costs the item.
  ExpectItems(sloppy, {
      {"http://broken.example.com/1?a=1&b=2", "", "Tom & Jerry", 0, "", "", ""},
      {"http://broken.example.com/2", "", "Copyright &copy; 2020", 0, "", "", ""},
      {"http://broken.example.com/3", "", "Third", 0, "", "", ""},
  });
  EXPECT_EQ(U8(sloppy.Items()[1].Description), "Undeclared &hellip; entity");

  const TSimpleRSS cut = ReadFeedFile("truncated.xml");
  EXPECT_EQ(U8(cut.Title()), "Cut off");
  ExpectItems(cut, {
      {"http://cut.example.com/1", "", "One", 0, "", "", ""},
      {"http://cut.example.com/2", "", "Two", 0, "", "", ""},
  });

  // Cut right after an item's end tag: that item is whole.
  TSimpleRSS after;
  after.LoadFromBytes("<rss><channel><title>t</title><item><title>A</title></item><item><title>B</title></item>");
  ASSERT_EQ(after.Items().size(), 2u);
  EXPECT_EQ(U8(after.Items()[1].Title), "B");
  // A tag closed in the wrong place loses its item; reading goes on at the
  // next one, in the scope of the elements that hold the items.
  TSimpleRSS crossed;
  // Five items go in and three come out. B is lost to an end tag that matches nothing open, and
  // the fourth to a br that is never closed. The link of C is relative, so its expected address
  // also proves that the channel's xml:base is still in force after the recovery.
  crossed.LoadFromBytes("<rss><channel xml:base=\"http://base.example.com/\"><title>t</title>"
                        "<item><title>A</title></item>"
                        "<item><title>B</b></title></item><item><title>C</title><link>c</link></item>"
                        "<item><description>unclosed <br> tag</description></item>"
                        "<item><title>D</title></item></channel></rss>");
  ASSERT_EQ(crossed.Items().size(), 3u);
  EXPECT_EQ(U8(crossed.Items()[0].Title), "A");
  EXPECT_EQ(U8(crossed.Items()[1].Title), "C");
  EXPECT_EQ(U8(crossed.Items()[1].Link), "http://base.example.com/c");
  EXPECT_EQ(U8(crossed.Items()[2].Title), "D");

  TSimpleRSS atom;
  // The same recovery for Atom: the open br inside the content loses the entry called one, and
  // reading resumes at the next. The prefix a shows that elements are matched by namespace and not
  // by an unprefixed name.
  atom.LoadFromBytes("<a:feed xmlns:a=\"http://www.w3.org/2005/Atom\"><a:title>f</a:title>"
                     "<a:entry><a:title>one</a:title><a:content type=\"xhtml\"><div><br></div></a:content></a:entry>"
                     "<a:entry><a:title>two</a:title><a:id>urn:2</a:id></a:entry></a:feed>");
  ASSERT_EQ(atom.Items().size(), 1u);
  EXPECT_EQ(U8(atom.Items()[0].Title), "two");
  EXPECT_EQ(U8(atom.Items()[0].GUID), "urn:2");
}

TEST_F(FeedFixtures, RelativeLinksResolveAgainstXmlBaseAndTheChannelLink) {
  const TSimpleRSS feed = ReadFeedFile("relative.xml");
  ASSERT_EQ(feed.Items().size(), 4u);
  const TSimpleRSSItem& first = feed.Items()[0];
  EXPECT_EQ(U8(first.Link), "http://rel.example.com/blog/posts/1.html");
  EXPECT_EQ(U8(first.Comments), "http://rel.example.com/comments/1");
  EXPECT_EQ(U8(first.EnclosureURL), "http://rel.example.com/media/1.mp3");
  // The query and the fragment must come through the resolving along with the path, and the result
  // may lie on another host than its neighbours.
  EXPECT_EQ(U8(feed.Items()[1].Link), "http://cdn.example.net/a/c/2.html?x=y#top");
  EXPECT_EQ(U8(feed.Items()[2].Link), "http://rel.example.com/blog/sub/3.html");
  // An address that has its own scheme is taken as it is, whatever base applies.
  EXPECT_EQ(U8(feed.Items()[3].Link), "https://abs.example.org/4");
}

TEST_F(FeedFixtures, DateFormsOfRealFeeds) {
  const TSimpleRSS feed = ReadFeedFile("dates.xml");
  // Rows stand in the order of the items in dates.xml, and each label is that item's title.
  // Expected times are in UTC: 9:42:31 EST, five hours behind, is 14:42:31. The last two rows set
  // the precedence: a readable pubDate wins, and dc:date is used when pubDate cannot be read. The
  // zone test below picks items 0 and 6 by index, so moving rows means changing it too.
  const std::vector<std::pair<const char*, TDateTime>> expected = {
      {"gmt", WallTime(2002, 9, 7, 9, 42, 31)},
      {"est", WallTime(2002, 9, 7, 14, 42, 31)},
      {"offset", WallTime(2002, 9, 7, 7, 42, 31)},
      {"two-digit year", WallTime(2002, 9, 7, 9, 42, 31)},
      {"no seconds", WallTime(2002, 9, 7, 9, 42, 0)},
      {"no day name", WallTime(2002, 9, 7, 16, 42, 31)},
      {"iso zone", WallTime(2002, 9, 7, 7, 42, 31)},
      {"iso utc fraction", WallTime(2002, 9, 7, 9, 42, 31)},
      {"iso no zone", WallTime(2002, 9, 7, 9, 42, 31)},
      {"iso date", WallTime(2002, 9, 7, 0, 0, 0)},
      {"unreadable", 0},
      {"pubDate before dc:date", WallTime(2002, 9, 7, 9, 42, 31)},
      {"unreadable pubDate, dc:date", WallTime(2001, 1, 1, 0, 0, 0)},
  };
  ASSERT_EQ(feed.Items().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(U8(feed.Items()[i].Title), expected[i].first);
    EXPECT_TRUE(SameSecond(expected[i].second, feed.Items()[i].PubDate)) << expected[i].first;
  }
}

// A plain TEST and not the UTC fixture, because each pass sets a zone of its own.
TEST(FeedDates, AreLocalTimesOfTheZoneSet) {
  struct TCase {
    const char* Zone;
    // Hours to add to UTC in each month. POSIX zone strings count westwards, so JST-9 is nine
    // hours ahead of UTC. The second zone has summer time from March to November, hence -4 in
    // September and -5 in January.
    double SeptemberShift, JanuaryShift;
  };
  // A zone without summer time and one with it.
  for (const TCase& c : {TCase{"JST-9", 9, 9}, TCase{"EST5EDT,M3.2.0,M11.1.0", -4, -5}}) {
    SCOPED_TRACE(c.Zone);
    // Must stand before the feeds are read, since the dates are turned into local time with the
    // zone then in force. In the JST pass 9:42:31 UTC is expected as 18:42:31, in the other as
    // 5:42:31.
    TZoneScope zone(c.Zone);
    const TSimpleRSS dates = ReadFeedFile("dates.xml");
    EXPECT_TRUE(SameSecond(WallTime(2002, 9, 7, 9, 42, 31, c.SeptemberShift), dates.Items()[0].PubDate));
    EXPECT_TRUE(SameSecond(WallTime(2002, 9, 7, 7, 42, 31, c.SeptemberShift), dates.Items()[6].PubDate));
    // A January date is needed as well: it shows that the shift is that of the item's own date and
    // not one fixed value for the zone.
    const TSimpleRSS rdf = ReadFeedFile("rdf.xml");
    EXPECT_TRUE(SameSecond(WallTime(2000, 1, 1, 12, 0, 0, c.JanuaryShift), rdf.Items()[0].PubDate));
  }
}

TEST(FeedErrors, WhatIsNoFeedRaisesAndLeavesTheReaderEmpty) {
  const AnsiString notAFeed = "The document is not an RSS, RDF or Atom feed";
  // The HTML cases are not well-formed XML either, yet they must be reported as no feed and not as
  // a broken one. The last two have the right element names but no namespace, which is not enough.
  // The binary case passes its length of 20, as the null bytes would otherwise end the string
  // early.
  const std::vector<std::pair<const char*, AnsiString>> cases = {
      {"an HTML page", "<!DOCTYPE html>\n<html><head><meta charset=utf-8><title>Home</title></head>"
                       "<body><p>Welcome<br><img src=x></body></html>"},
      {"a 302 body", "<html><head><title>302 Found</title></head><body><h1>Found</h1>"
                     "<p>The document has moved <a href=\"http://example.com/new\">here</a>.</p></body></html>"},
      {"an empty file", ""},
      {"blanks", " \r\n\t "},
      {"plain text", "Service unavailable"},
      {"binary bytes", AnsiString("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10", 20)},
      {"another XML document", "<?xml version=\"1.0\"?><note><to>you</to></note>"},
      {"feed outside Atom's namespace", "<feed><entry><title>x</title></entry></feed>"},
      {"RDF without RDF's namespace", "<RDF><item><title>x</title></item></RDF>"},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    TSimpleRSS feed;
    // A good feed is loaded first, so that the empty fields checked at the end prove that the
    // failed load cleared them and not merely that they were never filled.
    feed.LoadFromFile(FeedPath("rss20.xml"));
    ASSERT_FALSE(feed.Items().empty());
    try {
      feed.LoadFromBytes(bytes);
      // A non-fatal failure, so the checks after the catch still run when nothing was raised.
      ADD_FAILURE() << "no error";
    } catch (const ESimpleRSSError& e) {
      EXPECT_EQ(e.Message(), notAFeed);
    }
    EXPECT_TRUE(feed.Items().empty());
    EXPECT_TRUE(feed.Title().empty());
    EXPECT_TRUE(feed.Link().empty());
  }
}

TEST(FeedErrors, ABrokenDocumentWithNothingReadableTellsWhereItBroke) {
  // The second text has a known root but is cut inside its only item, so no whole item can be
  // kept. That is the difference from truncated.xml, which breaks off too but yields its finished
  // items without an error.
  for (const char* bytes : {"<?xml version=\"1.0\"?>\n\n<rss version=\"2.0\" <channel>",
                            "<rss>\n<channel>\n<item>\n<title>x</title>\n<link>y</li",
                            "<\n<<"}) {
    SCOPED_TRACE(bytes);
    TSimpleRSS feed;
    try {
      feed.LoadFromBytes(bytes);
      ADD_FAILURE() << "no error";
    } catch (const ESimpleRSSError& e) {
      // Searching backwards from position 0 can match only at the very start, which makes this a
      // test for the prefix.
      EXPECT_EQ(e.Message().rfind("The feed cannot be read: ", 0), 0u) << e.Message();
      EXPECT_NE(e.Message().find(" at line "), AnsiString::npos) << e.Message();
    }
    EXPECT_TRUE(feed.Items().empty());
  }
  TSimpleRSS feed;
  try {
    feed.LoadFromBytes("<?xml version=\"1.0\"?>\n\n<rss version=\"2.0\" <channel>");
  } catch (const ESimpleRSSError& e) {
    EXPECT_NE(e.Message().find(" at line 3"), AnsiString::npos) << e.Message();
  }
}

TEST(FeedSafety, EntitiesOfADoctypeAreNeverExpanded) {
  const TSimpleRSS bomb = ReadFeedFile("entity-bomb.xml");
  ASSERT_EQ(bomb.Items().size(), 1u);
  // The reference stays as its six characters. Entities that name one another can multiply into an
  // enormous text, so none may be replaced, while the rest of the item is read normally.
  EXPECT_EQ(U8(bomb.Items()[0].Title), "&lol9;");
  EXPECT_EQ(U8(bomb.Items()[0].Link), "http://bomb.example.com/1");

  const TSimpleRSS external = ReadFeedFile("external-entity.xml");
  ASSERT_EQ(external.Items().size(), 1u);
  // An external entity is treated in the same way: its name remains, and the content it points to
  // does not appear.
  EXPECT_EQ(U8(external.Items()[0].Title), "&secret;");
  EXPECT_EQ(U8(external.Items()[0].Description), "&remote;");
  EXPECT_EQ(U8(external.Items()[0].Title).find("root:"), std::string::npos);
}

TEST(FeedLoading, StreamsFromTheirPositionAndFilesByName) {
  const AnsiString document = "<rss><channel><title>From a stream</title><item><title>i</title></item></channel></rss>";
  TMemoryStream stream;
  const AnsiString prefix = "ignored bytes";
  stream.WriteBuffer(prefix.data(), static_cast<Int64>(prefix.size()));
  stream.WriteBuffer(document.data(), static_cast<Int64>(document.size()));
  // Writing leaves the position at the end, so it is set to 13, the length of the prefix. A reader
  // that rewound the stream would meet the ignored bytes ahead of the root element.
  stream.SetPosition(static_cast<Int64>(prefix.size()));
  TSimpleRSS feed;
  feed.LoadFromStream(stream);
  EXPECT_EQ(U8(feed.Title()), "From a stream");
  EXPECT_EQ(feed.Items().size(), 1u);

  // A file that cannot be opened raises the stream library's own error, not ESimpleRSSError, so
  // callers have to handle both.
  EXPECT_THROW(feed.LoadFromFile(FeedPath("no-such-feed.xml")), EFOpenError);
}

TEST(FeedLoading, ALargeDocumentParsesWhole) {
  // About 20 MB: 20 000 items of a kilobyte.
  const AnsiString body(900, 'x');
  AnsiString document = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Big</title>";
  const int count = 20000;
  for (int i = 0; i < count; ++i) {
    // Each item takes 997 fixed bytes plus its number twice, so 1007 for a five-digit number,
    // which brings the whole to just over 20 million.
    document += "<item><title>Item " + std::to_string(i) + "</title><link>http://big.example.com/" +
                std::to_string(i) + "</link><description>" + body + "</description></item>\n";
  }
  document += "</channel></rss>";
  // Keeps the test honest: if the items were made shorter, it would fail here and not quietly stop
  // covering large input.
  ASSERT_GT(document.size(), 19u * 1000 * 1000);
  TSimpleRSS feed;
  feed.LoadFromBytes(document);
  ASSERT_EQ(feed.Items().size(), static_cast<std::size_t>(count));
  // Numbering starts at 0, so the last of the 20,000 items is 19999. Finding it last shows that
  // the order held to the end.
  EXPECT_EQ(U8(feed.Items().back().Link), "http://big.example.com/19999");
  // The body is plain ASCII, so its length in bytes equals the length of the decoded text.
  EXPECT_EQ(feed.Items().back().Description.size(), body.size());
}

}  // namespace
