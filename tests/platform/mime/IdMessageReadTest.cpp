/*
 * Loads messages and compares every field read from them with expected values. Most tests are
 * tables: each row gives raw bytes or a fixture name, a fresh message loads it, and the result is
 * checked under a trace that names the row. Body text is compared as the raw bytes of its charset,
 * while subjects, names and file names are compared as decoded UTF-16. NoDecode has to be set
 * before the load and NoEncode before the save, since those calls act on them; with both set, a
 * message must come back byte for byte.
 */
#include <gtest/gtest.h>

#include <functional>

#include "MimeTestSupport.h"
#include "platform/mime/IdMessage.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Strings.h"

using namespace mimetest;

namespace {

// What one part must look like after the load. Parent is the index of the containing part in the
// same list, or -1 when the part lies directly in the message.
struct TExpectedPart {
  TIdMessagePartType Type;
  const char* ContentType;
  const char* CharSet;
  Integer Parent;
  std::u16string FileName;
  std::string Content;  // text body lines joined by CR LF, or the file's bytes
};

// One fixture with the fields expected of the message itself and its parts in reading order, each
// container before its children.
struct TReadCase {
  const char* Fixture;
  const char* ContentType;
  const char* CharSet;
  std::string Body;  // the message's own body lines joined by CR LF
  std::vector<TExpectedPart> Parts;
};

// Puts CR LF between lines but not after the last. An empty list and a single empty line therefore
// both give an empty string.
std::string Joined(const TStrings& lines) {
  std::string s;
  for (Integer i = 0; i < lines.Count(); ++i) s += (i ? "\r\n" : "") + lines.Get(i);
  return s;
}

TEST(IdMessageRead, EveryFixtureGivesItsFieldsAndPartsInOrder) {
  // A nested container appears as a text part with an empty body: in the nested row it is part 0,
  // its two texts name 0 as parent, and the zip is back at -1. Contents that hold zero bytes are
  // given with their length, because a plain literal would end at the first zero. The literal for
  // the mixed text is split so that the letter e is not read as another hex digit.
  const std::vector<TReadCase> cases = {
      {"cyrillic", "text/plain", "windows-1251",
       "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0!\r\nsecond line joined", {}},
      {"alternative", "multipart/alternative", "", "",
       {{mptText, "text/plain", "utf-8", -1, u"", "Hello plain"},
        {mptText, "text/html", "utf-8", -1, u"", "<p>Hello = html</p>"}}},
      {"related", "multipart/related; type=\"text/html\"", "", "",
       {{mptText, "text/html", "us-ascii", -1, u"", "<p><img src=\"cid:pic1@example.test\"></p>"},
        {mptAttachment, "image/png", "", -1, u"pic.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)}}},
      {"mixed", "multipart/mixed", "", "",
       {{mptText, "text/plain", "iso-8859-1", -1, u"", "Gr\xfc\xdf" "e"},
        {mptAttachment, "application/pdf", "", -1, u"Grüße.pdf", std::string("%PDF-1.4\n\0\xff", 11)}}},
      {"nested", "multipart/mixed", "", "",
       {{mptText, "multipart/alternative", "", -1, u"", ""},
        {mptText, "text/plain", "", 0, u"", "inner plain"},
        {mptText, "text/html", "", 0, u"", "<b>inner html</b>"},
        {mptAttachment, "application/zip", "", -1, u"a.zip",
         std::string("PK\x05\x06", 4) + std::string(18, '\0')}}},
      {"preamble", "multipart/mixed", "", "This is a multi-part message in MIME format.",
       {{mptText, "text/plain", "", -1, u"", "the text"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Fixture);
    TIdMessage m;
    m.LoadFromBytes(Fixture(c.Fixture).Bytes);
    EXPECT_EQ(m.ContentType, c.ContentType);
    EXPECT_EQ(m.CharSet, c.CharSet);
    EXPECT_EQ(Joined(m.Body), c.Body);
    // The loop below indexes the parts by the expected list, so a wrong count has to end the test
    // here.
    ASSERT_EQ(m.MessageParts.Count(), static_cast<Integer>(c.Parts.size()));
    for (std::size_t i = 0; i < c.Parts.size(); ++i) {
      SCOPED_TRACE(i);
      const auto& want = c.Parts[i];
      TIdMessagePart* part = m.MessageParts[static_cast<Integer>(i)];
      EXPECT_EQ(part->PartType(), want.Type);
      EXPECT_EQ(part->ContentType, want.ContentType);
      EXPECT_EQ(part->CharSet, want.CharSet);
      EXPECT_EQ(part->ParentPart, want.Parent);
      EXPECT_EQ(part->FileName, want.FileName);
      if (want.Type == mptText) {
        EXPECT_EQ(Joined(static_cast<TIdText*>(part)->Body), want.Content);
      } else {
        auto* file = static_cast<TIdAttachment*>(part);
        EXPECT_EQ(ReadFile(file->StoredPathName()), want.Content);
        // The size is that of the decoded bytes, not of the base64 text in the message.
        EXPECT_EQ(file->Size(), static_cast<Int64>(want.Content.size()));
      }
    }
  }
}

TEST(IdMessageRead, AttachmentFieldsAreRead) {
  TIdMessage m;
  m.LoadFromBytes(Fixture("related").Bytes);
  // Part 0 is the html text, so the picture is the part at index 1.
  TIdAttachment* picture = m.MessageParts.AttachmentPart(1);
  ASSERT_NE(picture, nullptr);
  // The angle brackets stay in the id, although the html refers to it without them.
  EXPECT_EQ(picture->ContentID, "<pic1@example.test>");
  EXPECT_EQ(picture->ContentDisposition, "inline");
  EXPECT_EQ(picture->ContentTransfer, "base64");
  // This load clears the earlier parts, so picture must not be used from here on.
  m.LoadFromBytes(Fixture("mixed").Bytes);
  EXPECT_EQ(m.MessageParts[1]->ContentDescription, u"Monthly report");
  EXPECT_EQ(m.MessageParts[1]->ContentDisposition, "attachment");
}

TEST(IdMessageRead, HeaderFieldsOfAReceivedMessage) {
  TIdMessage m;
  m.LoadFromBytes(Fixture("cyrillic").Bytes);
  EXPECT_EQ(m.Subject, u"Привет");
  EXPECT_EQ(m.From.Name, u"Иван");
  EXPECT_EQ(m.From.Address, u"ivan@example.test");
  ASSERT_EQ(m.Recipients.Count(), 1);
  EXPECT_EQ(m.Recipients[0]->Address, u"anna@example.test");
  EXPECT_EQ(m.MsgId, "<c1@example.test>");
  EXPECT_EQ(m.ContentTransferEncoding, "quoted-printable");
  EXPECT_EQ(m.Encoding, meMIME);
  // A field without a member of its own can still be found among the raw headers.
  EXPECT_EQ(m.Headers.Values("X-UIDL"), "0001abcd");
  // Headers keep the order of the message, and Received comes first there.
  EXPECT_EQ(m.Headers.HeaderName(0), "Received");
}

TEST(IdMessageRead, AFoldedSubjectIsTwoHeaderEntriesAndOneSubject) {
  TIdMessage m;
  m.LoadFromBytes(Crlf("Subject: This is a rather long\n\tsubject line\nFrom: a@x.test\n\nbody\n"));
  // Two entries come from the folded subject and one from the From line.
  ASSERT_EQ(m.Headers.Count(), 3);
  EXPECT_EQ(m.Headers[0], "Subject: This is a rather long");
  EXPECT_EQ(m.Headers[1], "\tsubject line");
  // A continuation line has no name of its own; its text is reached through the entry it
  // continues.
  EXPECT_EQ(m.Headers.HeaderName(1), "");
  // Unfolding removes the line break but keeps the tab that began the second line.
  EXPECT_EQ(m.Headers.HeaderValue(0), "This is a rather long\tsubject line");
  EXPECT_EQ(m.Subject, u"This is a rather long\tsubject line");
}

TEST(IdMessageRead, EncodedWordsDecode) {
  // The space between two neighbouring encoded words is dropped, so the one before "aus" comes
  // from inside the second word. A word in an unknown charset stays as written. Raw bytes are
  // taken as UTF-8 when they are valid as such and otherwise as Latin-1: E9 alone is not valid, C3
  // A9 is, and both give the same letter.
  const std::vector<std::pair<std::string, std::u16string>> cases = {
      {"=?UTF-8?B?R3LDvMOfZQ==?=", u"Grüße"},
      {"=?utf-8?q?Gr=C3=BC=C3=9Fe_aus_K=C3=B6ln?=", u"Grüße aus Köln"},
      {"=?ISO-8859-1?Q?Gr=FC=DFe?=", u"Grüße"},
      {"=?iso-8859-1?b?R3L832U=?=", u"Grüße"},
      {"Re: =?UTF-8?B?R3LDvMOfZQ==?= =?UTF-8?B?IGF1cw==?= you", u"Re: Grüße aus you"},
      {"=?x-no-such-charset?Q?abc=E9?= stays", u"=?x-no-such-charset?Q?abc=E9?= stays"},
      {"caf\xe9 in Latin-1", u"café in Latin-1"},
      {"caf\xc3\xa9 in UTF-8", u"café in UTF-8"},
  };
  for (const auto& [raw, want] : cases) {
    SCOPED_TRACE(raw);
    TIdMessage m;
    // The empty line ends the header at once, so the message has no body.
    m.LoadFromBytes("Subject: " + raw + "\r\n\r\n");
    EXPECT_EQ(m.Subject, want);
  }
}

TEST(IdMessageRead, AddressListsGiveNamesAndAddresses) {
  TIdMessage m;
  // The list covers a quoted name with a comma, a bare address, a plain name, an encoded name and
  // a group. The group gives its two members as ordinary addresses.
  m.LoadFromBytes(Crlf("To: \"Last, First\" <f@l.test>, bare@y.test, Name <n@x.test>\n"
                       "Cc: =?UTF-8?B?SsO8cmdlbg==?= <j@x.test>\n"
                       "Reply-To: team: one@x.test, two@x.test;\n\n"));
  ASSERT_EQ(m.Recipients.Count(), 3);
  EXPECT_EQ(m.Recipients[0]->Name, u"Last, First");
  EXPECT_EQ(m.Recipients[0]->Address, u"f@l.test");
  EXPECT_EQ(m.Recipients[1]->Name, u"");
  EXPECT_EQ(m.Recipients[1]->Address, u"bare@y.test");
  EXPECT_EQ(m.Recipients[2]->Name, u"Name");
  EXPECT_EQ(m.Recipients.EMailAddresses(), u"f@l.test, bare@y.test, n@x.test");
  // The name with the comma is quoted again, since the text would otherwise split into four
  // entries.
  EXPECT_EQ(m.Recipients.Text(), u"\"Last, First\" <f@l.test>, bare@y.test, Name <n@x.test>");
  ASSERT_EQ(m.CCList.Count(), 1);
  EXPECT_EQ(m.CCList[0]->Name, u"Jürgen");
  ASSERT_EQ(m.ReplyTo.Count(), 2);
  EXPECT_EQ(m.ReplyTo[1]->Address, u"two@x.test");
}

// Each stated offset is taken off to reach UTC and the local one is added. For example, 08:00 at
// -0500 is 13:00 UTC and 14:00 in winter, and 23:30 GMT on 31 December becomes 00:30 on 1 January
// of the next year.
TEST(IdMessageRead, DatesComeInLocalTime) {
  // The tests run in Central European time (+0100, summer +0200).
  const std::vector<std::pair<std::string, TDateTime>> cases = {
      {"Tue, 1 Jul 2003 10:52:37 +0200", EncodeDate(2003, 7, 1) + EncodeTime(10, 52, 37, 0)},
      {"Tue, 1 Jul 2003 10:52:37 +0000", EncodeDate(2003, 7, 1) + EncodeTime(12, 52, 37, 0)},
      {"Mon, 13 Jan 2020 08:00:00 -0500", EncodeDate(2020, 1, 13) + EncodeTime(14, 0, 0, 0)},
      {"31 Dec 2019 23:30:00 GMT", EncodeDate(2020, 1, 1) + EncodeTime(0, 30, 0, 0)},
      // Years before 1969, which the library's own reader does not read.
      {"Mon, 1 Jan 1900 10:00:00 +0000", EncodeDate(1900, 1, 1) + EncodeTime(11, 0, 0, 0)},
      {"Sun, 31 Dec 1899 23:30:00 GMT", EncodeDate(1900, 1, 1) + EncodeTime(0, 30, 0, 0)},
      {"Thu, 15 Feb 1945 12:00:00 +0200", EncodeDate(1945, 2, 15) + EncodeTime(11, 0, 0, 0)},
      {"31 Dec 1968 23:00:00 -0100", EncodeDate(1969, 1, 1) + EncodeTime(1, 0, 0, 0)},
      // Before 30 December 1899 the time of day is the fraction below the day.
      {"Thu, 4 Jan 1776 12:00:00 +0000", EncodeDate(1776, 1, 4) - EncodeTime(13, 0, 0, 0)},
      {"1 Jan 0999 00:00:00 +0000", 0},
      {"not a date at all", 0},
  };
  // A text that gives no date must leave 0, as the last two rows expect; the year 0999 counts as
  // one of these.
  for (const auto& [raw, want] : cases) {
    SCOPED_TRACE(raw);
    TIdMessage m;
    m.LoadFromBytes("Date: " + raw + "\r\n\r\n");
    // Dates count in days, so 1e-8 is just under a millisecond: enough for rounding in the
    // fraction, too little to hide a wrong second.
    EXPECT_NEAR(m.Date, want, 1e-8);
  }
}

TEST(IdMessageRead, PriorityFromXPriorityOrImportance) {
  const std::vector<std::pair<std::string, TIdMessagePriority>> cases = {
      {"X-Priority: 1 (Highest)\r\n", mpHighest}, {"X-Priority: 2\r\n", mpHigh},
      {"X-Priority: 3 (Normal)\r\n", mpNormal},   {"X-Priority: 4\r\n", mpLow},
      {"X-Priority: 5 (Lowest)\r\n", mpLowest},   {"Importance: high\r\n", mpHigh},
      {"Importance: Low\r\n", mpLow},             {"X-Priority: 5\r\nImportance: high\r\n", mpLowest},
      {"", mpNormal},                             {"X-Priority: urgent\r\n", mpNormal},
  };
  // Only the leading number of X-Priority counts, so "1 (Highest)" is 1. When both fields are
  // present X-Priority wins: 5 with a high Importance gives the lowest priority. No field, or a
  // value that is no number, gives normal.
  for (const auto& [headers, want] : cases) {
    SCOPED_TRACE(headers);
    TIdMessage m;
    m.LoadFromBytes(headers + "Subject: x\r\n\r\n");
    EXPECT_EQ(m.Priority, want);
  }
}

TEST(IdMessageRead, BrokenInputKeepsWhatCanBeRead) {
  // One message takes all the inputs in turn, so each load must also remove what the one before it
  // left.
  TIdMessage m;
  // No closing boundary: the parts up to the end stay.
  EXPECT_NO_THROW(m.LoadFromBytes(Crlf("Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\n"
                                       "one\n--b\nContent-Type: text/plain\n\ntwo\nthree\n")));
  ASSERT_EQ(m.MessageParts.Count(), 2);
  // The line end after "three" closes that line and does not add an empty one.
  EXPECT_EQ(Joined(m.MessageParts.TextPart(1)->Body), "two\r\nthree");
  // A boundary that never comes: everything is the preamble.
  EXPECT_NO_THROW(m.LoadFromBytes(Crlf("Content-Type: multipart/mixed; boundary=zz\n\njust text\n")));
  // The two parts of the previous load must be gone as well.
  EXPECT_EQ(m.MessageParts.Count(), 0);
  // Bare LF line ends read as line ends.
  m.LoadFromBytes("Subject: lf only\nFrom: a@x.test\n\nline 1\nline 2\n");
  EXPECT_EQ(m.Subject, u"lf only");
  EXPECT_EQ(Joined(m.Body), "line 1\r\nline 2");
  // No header at all, an empty text, bytes that are no message.
  EXPECT_NO_THROW(m.LoadFromBytes(""));
  // The length is given because the text begins with a zero byte, at which a plain literal would
  // end.
  EXPECT_NO_THROW(m.LoadFromBytes(std::string("\0\xff\r\n\r\n\0", 7)));
  EXPECT_NO_THROW(m.LoadFromBytes("Content-Type: text/plain; charset=\"no-such\"\r\nContent-Transfer-Encoding: "
                                  "base64\r\n\r\n!!not base64!!\r\n"));
}

TEST(IdMessageRead, TheEndOfDataMarkIsNotPartOfTheMessage) {
  const std::string message = Crlf("Subject: marked\n\nlast line\n");
  for (bool noDecode : {false, true}) {
    SCOPED_TRACE(noDecode);
    // The mark comes with CR LF, with one more empty line after it, and with bare LF.
    for (const std::string& mark : {std::string("\r\n\r\n.\r\n"), std::string("\r\n\r\n.\r\n\r\n"), std::string("\n.\n")}) {
      TIdMessage m;
      m.NoDecode = noDecode;
      m.LoadFromBytes(message + mark);
      // Empty lines before the mark may stay in the body, so the count is not fixed. At least one
      // line is needed for the index below.
      ASSERT_GE(m.Body.Count(), 1);
      EXPECT_NE(m.Body[m.Body.Count() - 1], ".");
      EXPECT_EQ(m.Body[0], "last line");
    }
    // A full stop line inside the text stays.
    TIdMessage m;
    m.NoDecode = noDecode;
    // This full stop has text after it, so it is not at the end of the data and must stay, along
    // with the empty line above it.
    m.LoadFromBytes(Crlf("Subject: dot\n\nabove\n\n.\nbelow\n"));
    EXPECT_EQ(Joined(m.Body), "above\r\n\r\n.\r\nbelow");
  }
}

TEST(IdMessageRead, WithoutDecodingHeadersAreReadAndTheBodyStaysRaw) {
  for (const auto& f : Fixtures()) {
    SCOPED_TRACE(f.Name);
    TIdMessage m;
    m.NoDecode = true;
    m.LoadFromBytes(f.Bytes);
    // Without decoding, a multipart body is not split into parts; its boundaries and encoded text
    // stay in Body as plain lines.
    EXPECT_EQ(m.MessageParts.Count(), 0);
    EXPECT_FALSE(m.Subject.empty());
    EXPECT_GE(m.Recipients.Count(), 1);
    // The first empty line ends the header, and the 4 skips its two CR LF pairs.
    const auto blank = f.Bytes.find("\r\n\r\n");
    // Joined leaves out the last line end, so it is added back before the comparison.
    EXPECT_EQ(Joined(m.Body) + "\r\n", f.Bytes.substr(blank + 4));
  }
}

TEST(IdMessageRead, WithoutDecodingAndEncodingEveryFixtureComesBackByteForByte) {
  for (const auto& f : Fixtures()) {
    SCOPED_TRACE(f.Name);
    TIdMessage m;
    m.NoDecode = true;
    m.LoadFromBytes(f.Bytes);
    // NoDecode kept the body raw on the way in; NoEncode keeps the save from encoding it again.
    m.NoEncode = true;
    EXPECT_EQ(m.SaveToBytes(), f.Bytes);
  }
}

TEST(IdMessageRead, LoadingFromStreamAndFileReadsTheSame) {
  const std::string folder = MakeTestFolder();
  WriteFile(folder + "/m.eml", Fixture("mixed").Bytes);
  TIdMessage fromFile;
  fromFile.LoadFromFile(folder + "/m.eml");
  // These are the two parts that the same fixture gives when it is loaded from bytes.
  EXPECT_EQ(fromFile.MessageParts.Count(), 2);
  EXPECT_EQ(fromFile.Subject, u"The report");
  // A missing file raises, unlike broken content, which is read as far as it goes.
  EXPECT_THROW(fromFile.LoadFromFile(folder + "/missing.eml"), Exception);
}

}  // namespace
