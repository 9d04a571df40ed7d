// The feed reader: one RSS 0.9x/2.0, RDF (RSS 1.0) or Atom 1.0 document read
// into its channel and its items, in document order. The receive thread turns
// each item into a message; the message preview shows its enclosure.
//
// Where each field comes from, per family (the first element present wins,
// for the date the first that reads; "-" means the family has none and the
// field stays empty, or 0 for the date):
//
// | field           | RSS 0.9x / 2.0               | RDF (RSS 1.0)        | Atom 1.0                                  |
// |-----------------|------------------------------|----------------------|-------------------------------------------|
// | Link            | link                         | link                 | link rel="alternate" or without rel: href |
// | GUID            | guid (isPermaLink ignored)   | rdf:about            | id                                        |
// | Title           | title                        | title                | title                                     |
// | PubDate         | pubDate, dc:date             | dc:date              | published, updated                        |
// | Content         | content:encoded              | content:encoded      | content                                   |
// | Description     | description                  | description          | summary                                   |
// | Comments        | comments                     | -                    | -                                         |
// | AuthorName      | author's "(name)" or name    | dc:creator           | author/name (entry, source, then feed)    |
// |                 | part, dc:creator             |                      |                                           |
// | AuthorEMail     | author's address             | -                    | author/email                              |
// | AuthorURL       | -                            | -                    | author/uri                                |
// | EnclosureURL    | enclosure url                | -                    | link rel="enclosure": href                |
// | EnclosureType   | enclosure type               | -                    | link rel="enclosure": type                |
// | EnclosureLength | enclosure length             | -                    | link rel="enclosure": length              |
//
// The channel: Title from title, Link from link (Atom: the feed's alternate
// link), Description from description (Atom: subtitle).
//
// Texts are UTF-16, XML-decoded once: "&amp;amp;" reads "&amp;", CDATA is
// taken as written, HTML stays as the document has it (the preview renders
// it). Atom text of type "xhtml" is the markup inside its div. Link, GUID,
// title, author and enclosure texts are trimmed; content and description are
// not. Links, comments links, author URLs and enclosure URLs are resolved
// against xml:base and then the channel link. Dates are local TDateTime
// values (RFC 822 and ISO 8601 forms, a zone-less ISO time is UTC); a date
// that cannot be read is 0. EnclosureLength is the attribute's text, which
// the preview shows as it is when it is no number.
//
// Reading is safe on any input: no DOCTYPE entity is ever expanded and
// nothing outside the document is read. The encoding comes from the byte
// order mark or the XML declaration; bytes that are not valid in it read as
// U+FFFD, and so do references to characters XML cannot hold. A document cut
// off or broken part-way keeps its whole items before the break, loses the
// item the break lies in and is read on from the next item. A document that
// is no feed, or breaks before anything could be read, raises
// ESimpleRSSError, and the reader is then empty.
#pragma once

#include <vector>

#include "platform/rtl/Exception.h"
#include "platform/rtl/Types.h"

class TStream;

class ESimpleRSSError : public Exception {
public:
  using Exception::Exception;
};

struct TSimpleRSSItem {
  WideString Link;
  WideString GUID;
  WideString Title;
  TDateTime PubDate = 0;
  WideString Content;
  WideString Description;
  WideString Comments;
  WideString AuthorName;
  WideString AuthorEMail;
  WideString AuthorURL;
  WideString EnclosureURL;
  WideString EnclosureType;
  WideString EnclosureLength;
};

class TSimpleRSS {
public:
  // The stream from its position to its end.
  void LoadFromStream(TStream& Stream);
  // EFOpenError when the file cannot be opened.
  void LoadFromFile(const AnsiString& FileName);
  void LoadFromBytes(const AnsiString& Bytes);

  const WideString& Title() const noexcept { return FTitle; }
  const WideString& Link() const noexcept { return FLink; }
  const WideString& Description() const noexcept { return FDescription; }
  const std::vector<TSimpleRSSItem>& Items() const noexcept { return FItems; }

private:
  void Clear();

  WideString FTitle;
  WideString FLink;
  WideString FDescription;
  std::vector<TSimpleRSSItem> FItems;
};
