/*
 * Tests that TIdMessage writes mail which another reader understands and which it can load again
 * itself. Several tests fill in a message, save it, let a Python script take the file apart into
 * facts, compare these with expected values and then load the same message into a fresh
 * TIdMessage. BuildLikeTheEditor prepares the multipart messages and has to run before the message
 * is saved. Other tests load sample messages, change nothing, a few fields or the parts, and check
 * how much of the original header survives. The one exact date expected here depends on the fixed
 * time zone that MimeTestSupport.cpp sets before the first test.
 */
#include <gtest/gtest.h>

#include "MimeTestSupport.h"
#include "platform/mime/IdMessage.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

using namespace mimetest;

namespace {

// The lengths are given because both literals hold zero bytes, where a std::string made from the
// bare literal would end: PdfBytes would keep 9 bytes, PngBytes 8. The 21 takes in 20 written
// bytes and the closing zero of the literal, the 24 only written bytes.
const std::string PdfBytes("%PDF-1.4\n\0\x01\x02\xff binary", 21);
const std::string PngBytes("\x89PNG\r\n\x1a\n\0\0\0\rIHDR picture", 24);
// Too long for one encoded word, so the Subject header has to split it. The dash and the check
// mark don't exist in ISO-8859-1.
const std::u16string LongSubject =
    u"Grüße aus Köln – ein längerer Betreff mit Umlauten, damit er über mehrere Wörter reicht ✓";

// Builds the message the way the message editor does before it stores it:
// the header fields, the five removed headers, then the structure chosen by
// pictures, the plain version and attachments.
struct TBuild {
  // Pictures adds an inline PNG and an img tag, Plain a text version in Body, Attached a PDF. The
  // HTML part is there in every case.
  bool Pictures;
  bool Plain;
  bool Attached;
};

// Works on a new message as well as on a loaded one, whose other headers stay. The encoding set
// here is only a start: the callers set theirs afterwards.
void SetHeadersLikeTheEditor(TIdMessage& m) {
  m.CharSet = "utf-8";
  m.Encoding = meDefault;
  m.ExtraHeaders.SetValues("X-Mailer", "Vellumix v1.2");
  // Content-Type and Content-Transfer-Encoding describe the body as it was loaded and could
  // contradict the structure built next. Received and Delivered-To record an earlier delivery.
  for (const char* name : {"X-UIDL", "Delivered-To", "Received", "Content-Type", "Content-Transfer-Encoding"})
    m.Headers.RemoveHeader(name);
  m.Date = Now();
  // The second name has a comma inside its quotes, so the list must be split only at the comma
  // between the addresses: two recipients, not three.
  m.Recipients.SetEMailAddresses(u"Jürgen Groß <juergen@example.test>, \"Last, First\" <f@example.test>");
  m.CCList.SetEMailAddresses(u"cc@example.test");
  m.BccList.SetEMailAddresses(u"hidden@example.test");
  m.ReplyTo.SetEMailAddresses(u"Anna Müller <anna@example.test>");
  m.From.SetText(u"Anna Müller <anna@example.test>");
  m.Subject = LongSubject;
}

// Attachments that are already there stay, while text parts are deleted and built anew. Parts are
// added in the order PDF, multipart containers, HTML, picture, and ParentPart refers to positions
// in that list. The plain version isn't added as a part: it goes into Body, and the expected trees
// show it as text/plain.
void BuildLikeTheEditor(TIdMessage& m, const TBuild& b, const std::string& folder) {
  SetHeadersLikeTheEditor(m);
  m.Encoding = meMIME;
  m.CharSet = "UTF-8";
  // A message that already has an attachment gets no second one. The file has to be on disk before
  // the part is made from it.
  if (b.Attached && m.MessageParts.AttachmentCount() == 0) {
    WriteFile(folder + "/report.pdf", PdfBytes);
    m.MessageParts.AddAttachmentFromFile(folder + "/report.pdf");
  }
  // This id ties the picture to the HTML: the img tag has it after cid:, the ContentID has it in
  // angle brackets.
  const std::string guid = "3F2504E0-4F89-11D3-9A0C-0305E82C3301";
  const std::string html =
      b.Pictures ? "<p>Hallo <b>Welt</b></p><img src=\"cid:" + guid + "\" width=\"10\" height=\"10\">"
                 : "<p>Hallo <b>Welt</b> – schön</p>";
  const std::string plain = b.Plain ? "Hallo Welt – schön" : "";
  // Counts down because a deletion moves the later parts forward by one; counting up would skip
  // the part behind each deleted one.
  for (Integer i = m.MessageParts.Count() - 1; i >= 0; --i) {
    if (m.MessageParts[i]->PartType() == mptText) m.MessageParts.Delete(i);
  }
  m.Body.Clear();
  // Without a plain version Body gets no line at all, since the trees for those cases have no
  // text/plain part.
  if (!plain.empty()) m.Body.Add(plain);
  // A parent of -1 stands for the top level of the message.
  auto addText = [&m](const char* type, Integer parent) {
    TIdText* t = m.MessageParts.AddText();
    t->ContentType = type;
    t->ParentPart = parent;
    return t;
  };
  // Without pictures, an inner container is needed only when a plain version and an attachment
  // come together, so the other three cases are flat. HTML alone still becomes
  // multipart/alternative, with a single child.
  if (!b.Pictures && (!b.Plain || !b.Attached)) {
    m.ContentType = b.Attached ? "multipart/mixed" : "multipart/alternative";
  } else if (b.Pictures && !b.Plain) {
    m.ContentType = "multipart/related; type=\"text/html\"";
  } else if (b.Pictures && !b.Attached) {
    // The alternative part holds both texts and the picture stays beside it. No PDF was added, so
    // in a message without other parts this container gets index 0, which the HTML part names as
    // its parent further down.
    m.ContentType = "multipart/related; type=\"multipart/alternative\"";
    addText("multipart/alternative", -1);
  } else if (!b.Pictures) {
    // Only a plain version with an attachment gets here, as the first branch took the other cases
    // without pictures.
    m.ContentType = "multipart/mixed; type=\"multipart/alternative\"";
    addText("multipart/alternative", -1);
  } else {
    // All three flags are set: the outer related holds the PDF, the inner one the picture and the
    // alternative with both texts.
    m.ContentType = "multipart/related; type=\"multipart/alternative\"";
    addText("multipart/related; type=\"multipart/alternative\"", -1);
    addText("multipart/alternative", 0);
  }
  // The whole && chain is the condition, so the parent is 0 only for pictures with a plain version
  // and no attachment. The case "mixed around alternative" passes -1 here and still expects the
  // HTML inside the alternative part, so the writer can't place parts by ParentPart alone.
  TIdText* htmlPart = addText("text/html", b.Pictures && b.Plain && !b.Attached ? 0 : -1);
  htmlPart->CharSet = "UTF-8";
  htmlPart->Body.Add(html);
  if (b.Pictures) {
    TMemoryStream stream;
    stream.WriteBuffer(PngBytes.data(), static_cast<Int64>(PngBytes.size()));
    TIdAttachment* picture = m.MessageParts.AddAttachmentFromStream(stream);
    picture->FileName = u"Image1.png";
    picture->ContentID = "<" + guid + ">";
    picture->ContentDisposition = "inline";
    picture->ContentType = "image/png";
  }
}

// Tree is the reader's notation for nesting: a multipart type is followed by its children in
// brackets, in the order they have in the file.
struct TStructureCase {
  const char* Name;
  TBuild Build;
  const char* Tree;
};

// Covers all eight combinations of Pictures, Plain and Attached, in this order inside the inner
// braces. The children don't simply follow the order of adding: the PDF is added before the HTML,
// yet the texts are expected first.
const std::vector<TStructureCase> StructureCases = {
    {"alternative, plain", {false, true, false}, "multipart/alternative(text/plain,text/html)"},
    {"alternative, no plain", {false, false, false}, "multipart/alternative(text/html)"},
    {"mixed, no plain", {false, false, true}, "multipart/mixed(text/html,application/pdf)"},
    {"related", {true, false, false}, "multipart/related(text/html,image/png)"},
    {"related with attachment", {true, false, true}, "multipart/related(text/html,application/pdf,image/png)"},
    {"related around alternative",
     {true, true, false},
     "multipart/related(multipart/alternative(text/plain,text/html),image/png)"},
    {"mixed around alternative",
     {false, true, true},
     "multipart/mixed(multipart/alternative(text/plain,text/html),application/pdf)"},
    {"related in related",
     {true, true, true},
     "multipart/related(multipart/related(multipart/alternative(text/plain,text/html),image/png),application/pdf)"},
};

std::string Utf8(const std::u16string& s) { return UTF8Encode(s); }

// Saves all messages first, so that one run of the Python reader serves the eight files. The
// messages are kept because their recipients and dates are compared after that run.
TEST(IdMessageWrite, TheEditorsStructuresReadBackInAnIndependentReader) {
  const std::string folder = MakeTestFolder();
  std::vector<std::unique_ptr<TIdMessage>> messages;
  std::vector<std::string> paths;
  for (const auto& c : StructureCases) {
    messages.push_back(std::make_unique<TIdMessage>());
    BuildLikeTheEditor(*messages.back(), c.Build, folder);
    // paths.size() is read before the new entry is in, so the files are numbered from 0 and one
    // index k fits cases, messages, paths and facts.
    paths.push_back(folder + "/structure-" + std::to_string(paths.size()) + ".eml");
    messages.back()->SaveToFile(paths.back());
  }
  const std::vector<TReaderFacts> read = ReadWithPython(paths);
  for (std::size_t k = 0; k < StructureCases.size(); ++k) {
    const auto& c = StructureCases[k];
    SCOPED_TRACE(c.Name);
    TIdMessage& m = *messages[k];
    const std::string bytes = ReadFile(paths[k]);
    EXPECT_NE(bytes.find("Subject: =?UTF-8?B?"), std::string::npos);
    const TReaderFacts& facts = read[k];
    EXPECT_EQ(facts.One("tree"), c.Tree);
    EXPECT_EQ(facts.One("defects"), "0");
    // Every picture the HTML names is there.
    for (const auto& cid : facts.All("cid")) EXPECT_EQ(cid.substr(0, 3), "ok ") << cid;
    // The loop above would also pass with no cid facts at all, so their number is checked too.
    EXPECT_EQ(facts.All("cid").size(), c.Build.Pictures ? 1u : 0u);
    // These flags prove that the checks inside the loop really ran. text/plain needs none, as the
    // tree has already shown whether it is there.
    bool sawPdf = false, sawPng = false, sawHtml = false;
    // Parts are numbered from 0 without gaps, so the first number without a type ends the loop.
    for (int n = 0; facts.Has("part." + std::to_string(n) + ".type"); ++n) {
      const std::string key = "part." + std::to_string(n) + ".";
      const std::string type = facts.One(key + "type");
      if (type == "application/pdf") {
        sawPdf = true;
        EXPECT_EQ(facts.One(key + "hex"), Hex(PdfBytes));
        EXPECT_EQ(facts.One(key + "filename"), "report.pdf");
        EXPECT_EQ(facts.One(key + "disposition"), "attachment");
      } else if (type == "image/png") {
        sawPng = true;
        EXPECT_EQ(facts.One(key + "hex"), Hex(PngBytes));
        EXPECT_EQ(facts.One(key + "filename"), "Image1.png");
        EXPECT_EQ(facts.One(key + "disposition"), "inline");
        EXPECT_EQ(facts.One(key + "cid"), "<3F2504E0-4F89-11D3-9A0C-0305E82C3301>");
      } else if (type == "text/html") {
        sawHtml = true;
        // Both HTML versions contain this fragment; only the text around it differs.
        EXPECT_NE(facts.One(key + "text").find("Hallo <b>Welt</b>"), std::string::npos);
      } else if (type == "text/plain") {
        EXPECT_EQ(facts.One(key + "text"), "Hallo Welt – schön");
      }
    }
    EXPECT_TRUE(sawHtml);
    EXPECT_EQ(sawPdf, c.Build.Attached);
    EXPECT_EQ(sawPng, c.Build.Pictures);
    // The header as given.
    const auto headers = facts.All("header");
    auto has = [&headers](const std::string& h) { return std::find(headers.begin(), headers.end(), h) != headers.end(); };
    EXPECT_TRUE(has("Subject: " + Utf8(LongSubject)));
    EXPECT_TRUE(has("X-Mailer: Vellumix v1.2"));
    EXPECT_TRUE(has("MIME-Version: 1.0"));
    // The reader gives an address as name|address, with nothing before the bar when there is no
    // name, as for Cc and Bcc below.
    EXPECT_EQ(facts.All("addr.To"),
              (std::vector<std::string>{"Jürgen Groß|juergen@example.test", "Last, First|f@example.test"}));
    EXPECT_EQ(facts.One("addr.From"), "Anna Müller|anna@example.test");
    EXPECT_EQ(facts.One("addr.Reply-To"), "Anna Müller|anna@example.test");
    EXPECT_EQ(facts.One("addr.Cc"), "|cc@example.test");
    EXPECT_EQ(facts.One("addr.Bcc"), "|hidden@example.test");
    EXPECT_NE(facts.One("date"), "unparsable");
    EXPECT_NE(facts.One("date"), "<none>");

    // Our own reader gets the same message back.
    TIdMessage back;
    back.LoadFromBytes(bytes);
    EXPECT_EQ(back.Subject, LongSubject);
    EXPECT_EQ(back.Recipients.Text(), m.Recipients.Text());
    // Dates count in days, so the tolerance is one second. The Date header holds whole seconds,
    // while Now() can carry a fraction that is lost on the way.
    EXPECT_NEAR(back.Date, m.Date, 1.0 / SecsPerDay);
  }
}

// The clef takes four bytes in UTF-8 and a surrogate pair in UTF-16. The row of them at the end is
// longer than one word can hold, so a cut that counts only bytes could fall inside a character.
TEST(IdMessageWrite, EncodedWordsStayWithinTheirLengthAndSplitNoCharacter) {
  TIdMessage m;
  m.Subject = u"ÄÖÜäöüß€ ✓ 𝄞 " + LongSubject + u" 𝄞𝄞𝄞𝄞𝄞𝄞𝄞𝄞𝄞𝄞𝄞𝄞𝄞𝄞𝄞𝄞";
  const std::string bytes = m.SaveToBytes();
  std::size_t p = 0;
  int words = 0;
  while ((p = bytes.find("=?UTF-8?B?", p)) != std::string::npos) {
    // The prefix =?UTF-8?B? has ten characters, so the search for the end starts at the base64
    // text.
    const auto end = bytes.find("?=", p + 10);
    ASSERT_NE(end, std::string::npos);
    // RFC 2047 allows an encoded word 75 characters, delimiters included; end + 2 takes in the
    // closing ?=.
    EXPECT_LE(end + 2 - p, 75u);
    // Each word holds whole UTF-8 sequences: it decodes on its own.
    TIdMessage one;
    // A character cut in two would leave broken UTF-8 in both words, which shows as U+FFFD when
    // one of them is decoded alone. Joined again, the two halves could hide it.
    one.LoadFromBytes("Subject: " + bytes.substr(p, end + 2 - p) + "\r\n\r\n");
    EXPECT_EQ(one.Subject.find(u'\xFFFD'), std::u16string::npos);
    ++words;
    p = end;
  }
  // Makes sure that the loop found words at all and that the subject was split into at least four.
  EXPECT_GT(words, 3);
  TIdMessage back;
  back.LoadFromBytes(bytes);
  // White space between neighbouring words only folds the header, so it must not turn up in the
  // decoded subject.
  EXPECT_EQ(back.Subject, m.Subject);
}

// A null in the table means that the header must be absent. Highest and high share "urgent" and
// "high", low and lowest share "non-urgent" and "low", so only the number in X-Priority can bring
// back the exact priority on loading.
TEST(IdMessageWrite, PriorityHeadersForTheFivePriorities) {
  const std::string folder = MakeTestFolder();
  const std::vector<std::tuple<TIdMessagePriority, const char*, const char*, const char*>> cases = {
      {mpHighest, "1 (Highest)", "urgent", "high"}, {mpHigh, "2 (High)", "urgent", "high"},
      {mpNormal, nullptr, nullptr, nullptr},        {mpLow, "4 (Low)", "non-urgent", "low"},
      {mpLowest, "5 (Lowest)", "non-urgent", "low"},
  };
  std::vector<std::string> paths;
  for (const auto& c : cases) {
    TIdMessage m;
    m.Subject = u"priority";
    m.Priority = std::get<0>(c);
    m.ExtraHeaders.AddValue("X-Mailer", "Vellumix v1.2");
    m.Body.Add("text");
    paths.push_back(folder + "/priority-" + std::to_string(paths.size()) + ".eml");
    m.SaveToFile(paths.back());
  }
  const std::vector<TReaderFacts> read = ReadWithPython(paths);
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const auto& [priority, x, plain, importance] = cases[k];
    SCOPED_TRACE(priority);
    const TReaderFacts& facts = read[k];
    const auto headers = facts.All("header");
    // Returns the text behind the name, the colon and the space: for X-Priority it starts at 10 +
    // 2 = 12. Comparing at position 0 keeps Priority from matching the X-Priority line.
    auto value = [&headers](const std::string& name) -> std::string {
      for (const auto& h : headers) {
        if (h.rfind(name + ": ", 0) == 0) return h.substr(name.size() + 2);
      }
      return "<none>";
    };
    EXPECT_EQ(value("X-Priority"), x ? x : "<none>");
    EXPECT_EQ(value("Priority"), plain ? plain : "<none>");
    EXPECT_EQ(value("Importance"), importance ? importance : "<none>");
    EXPECT_EQ(value("X-Mailer"), "Vellumix v1.2");
    TIdMessage back;
    back.LoadFromFile(paths[k]);
    EXPECT_EQ(back.Priority, priority);
  }
}

// The loaded message has old values that could leak into the new one. Headers that are set again
// must appear once, with no old line beside the new one, and X-Custom, which the build doesn't
// touch, must stay.
TEST(IdMessageWrite, BuiltOnALoadedMessageTheFiveHeadersAreReplaced) {
  const std::string folder = MakeTestFolder();
  TIdMessage m;
  m.LoadFromBytes(Crlf("Received: from a by b; Tue, 1 Jul 2003 10:52:40 +0200\n"
                       "Delivered-To: me@example.test\n"
                       "X-UIDL: 77\n"
                       "X-Custom: stays\n"
                       "From: Old <old@example.test>\n"
                       "Subject: old subject\n"
                       "MIME-Version: 1.0\n"
                       "Content-Type: text/plain; charset=us-ascii\n"
                       "Content-Transfer-Encoding: 7bit\n"
                       "\n"
                       "old text\n"));
  BuildLikeTheEditor(m, {true, true, false}, folder);
  const TReaderFacts facts = SaveAndReadWithPython(m, folder);
  std::vector<std::string> names;
  // Cuts at the first colon, so the colons in the time of a Received line do no harm.
  for (const auto& h : facts.All("header")) names.push_back(h.substr(0, h.find(':')));
  for (const char* gone : {"Received", "Delivered-To", "X-UIDL"})
    EXPECT_EQ(std::count(names.begin(), names.end(), gone), 0) << gone;
  EXPECT_EQ(std::count(names.begin(), names.end(), "X-Custom"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "Content-Type"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "Subject"), 1);
  // The loaded 7bit described a single text body and must not remain on the new multipart top
  // level.
  EXPECT_EQ(std::count(names.begin(), names.end(), "Content-Transfer-Encoding"), 0);
  EXPECT_EQ(facts.One("tree"), "multipart/related(multipart/alternative(text/plain,text/html),image/png)");
  EXPECT_EQ(facts.One("addr.From"), "Anna Müller|anna@example.test");
}

// The body is given as bytes in iso-8859-1, the charset its content type names, although CharSet
// was set to utf-8 before. The content type has to reach the file unchanged, with tab and quotes,
// so that the reader can decode those bytes.
TEST(IdMessageWrite, PlainFormatKeepsItsContentTypeAsGiven) {
  const std::string folder = MakeTestFolder();
  TIdMessage m;
  SetHeadersLikeTheEditor(m);
  m.Encoding = meDefault;
  m.ContentType = "text/plain;\tcharset=\"iso-8859-1\"";
  // The literal is split before the e because a hex escape takes in the hex digits that follow it,
  // so \xdfe would be read as one escape.
  m.Body.Add("Gr\xfc\xdf" "e aus K\xf6ln");
  m.Body.Add("zweite Zeile");
  const std::string bytes = m.SaveToBytes();
  EXPECT_NE(bytes.find("\r\nContent-Type: text/plain;\tcharset=\"iso-8859-1\"\r\n"), std::string::npos);
  const TReaderFacts facts = SaveAndReadWithPython(m, folder);
  EXPECT_EQ(facts.One("tree"), "text/plain");
  EXPECT_EQ(facts.One("part.0.charset"), "iso-8859-1");
  EXPECT_EQ(facts.One("part.0.text"), "Grüße aus Köln\nzweite Zeile\n");
}

// The PDF is added before Body is filled, so the text can't come first merely through the order of
// the calls.
TEST(IdMessageWrite, PlainFormatWithAttachmentsPutsTheTextFirst) {
  const std::string folder = MakeTestFolder();
  TIdMessage m;
  SetHeadersLikeTheEditor(m);
  WriteFile(folder + "/report.pdf", PdfBytes);
  m.MessageParts.AddAttachmentFromFile(folder + "/report.pdf");
  m.Encoding = meMIME;
  m.ContentType = "multipart/mixed;\tcharset=\"iso-8859-1\"";
  m.Body.Add("Gr\xfc\xdf" "e");
  const TReaderFacts facts = SaveAndReadWithPython(m, folder);
  EXPECT_EQ(facts.One("tree"), "multipart/mixed(text/plain,application/pdf)");
  // There is no line end here, unlike in the single-part test: the line break before a boundary
  // belongs to the boundary.
  EXPECT_EQ(facts.One("part.0.text"), "Grüße");
  EXPECT_EQ(facts.One("part.1.hex"), Hex(PdfBytes));
}

// The three headers put in front are among those the editor removes; here they have to come
// through. "alternative" and "preamble" have no attachment, so for them the test shows a rewrite
// with nothing deleted.
TEST(IdMessageWrite, RemovingTheAttachmentsOfALoadedMessageKeepsHeadersAndTexts) {
  const std::string folder = MakeTestFolder();
  const std::vector<const char*> names = {"mixed", "related", "nested", "preamble", "alternative"};
  std::vector<std::string> paths;  // original, rewritten, original, ...
  for (const char* name : names) {
    const std::string original = std::string(Crlf("Received: from mx by inbox; Tue, 1 Jul 2003 10:52:40 +0200\n"
                                                  "X-UIDL: 1234\nDelivered-To: me@example.test\n")) +
                                 Fixture(name).Bytes;
    paths.push_back(folder + "/" + name + "-original.eml");
    WriteFile(paths.back(), original);
    TIdMessage m;
    m.LoadFromBytes(original);
    for (Integer i = m.MessageParts.Count() - 1; i >= 0; --i) {
      if (m.MessageParts[i]->PartType() != mptText) m.MessageParts.Delete(i);
    }
    EXPECT_EQ(m.MessageParts.AttachmentCount(), 0);
    paths.push_back(folder + "/" + name + "-rewritten.eml");
    m.SaveToFile(paths.back());
  }
  const std::vector<TReaderFacts> read = ReadWithPython(paths);
  for (std::size_t k = 0; k < names.size(); ++k) {
    SCOPED_TRACE(names[k]);
    // Originals have even positions and rewritten files odd ones: "related", with k = 1, is found
    // at 2 and 3.
    const TReaderFacts& before = read[2 * k];
    const TReaderFacts& after = read[2 * k + 1];
    // Compares complete header lines in sequence, so values, order and repeated names all count.
    EXPECT_EQ(after.All("header"), before.All("header"));
    EXPECT_EQ(after.One("defects"), "0");
    std::vector<std::string> textsBefore, textsAfter;
    for (int n = 0; before.Has("part." + std::to_string(n) + ".type"); ++n) {
      const std::string key = "part." + std::to_string(n) + ".";
      // Parts with a filename are taken as attachments, so they are left out of the texts expected
      // after the rewrite.
      if (before.Has(key + "text") && !before.Has(key + "filename")) textsBefore.push_back(before.One(key + "text"));
    }
    for (int n = 0; after.Has("part." + std::to_string(n) + ".type"); ++n) {
      const std::string key = "part." + std::to_string(n) + ".";
      EXPECT_FALSE(after.Has(key + "filename"));
      EXPECT_EQ(after.One(key + "type").substr(0, 5), "text/");
      textsAfter.push_back(after.One(key + "text"));
    }
    EXPECT_EQ(textsAfter, textsBefore);
  }
}

// The message names UTF-8 as its transfer encoding, which is not one of the MIME encodings, and
// its Content-Type is given without a charset. Text, subject and charset still have to come back
// when it is loaded.
TEST(IdMessageWrite, AFeedItemSavedWithoutEncodingReadsBack) {
  const std::string folder = MakeTestFolder();
  TIdMessage m;
  m.Encoding = meMIME;
  m.NoDecode = true;
  m.ExtraHeaders.AddValue("Content-Type", "text/html");
  m.ExtraHeaders.AddValue("Content-Transfer-Encoding", "UTF-8");
  m.CharSet = "UTF-8";
  m.ExtraHeaders.AddValue("X-Mailer", "Vellumix");
  m.ExtraHeaders.AddValue("X-FeedURL", "https://feeds.example.test/news.xml");
  m.ExtraHeaders.AddValue("X-ArticleLink", "https://example.test/a/1");
  m.ExtraHeaders.AddValue("X-UIDL", "https://example.test/a/1");
  m.ExtraHeaders.AddValue("X-AuthorName", "Kim");
  m.ExtraHeaders.AddValue("X-AuthorEMail", "kim@example.test");
  // From is given as an extra header and again as an address below; the count further down demands
  // a single From line.
  m.ExtraHeaders.AddValue("From", "kim@example.test");
  m.From.SetText(u"kim@example.test");
  m.ExtraHeaders.AddValue("X-Subject", "Neuigkeiten");
  m.Date = EncodeDate(2024, 5, 17) + EncodeTime(9, 30, 0, 0);
  m.Subject = u"Neuigkeiten – übersicht";
  m.Body.SetText("<p>Schöne \xc3\xbc" "berraschung</p>\r\n<p>zweite</p>");
  m.NoEncode = true;
  const std::string bytes = m.SaveToBytes();
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'),
            std::count(bytes.begin(), bytes.end(), '\r'));  // CR LF only
  const TReaderFacts facts = SaveAndReadWithPython(m, folder);
  const auto headers = facts.All("header");
  auto has = [&headers](const std::string& h) { return std::find(headers.begin(), headers.end(), h) != headers.end(); };
  EXPECT_TRUE(has("X-FeedURL: https://feeds.example.test/news.xml"));
  EXPECT_TRUE(has("X-ArticleLink: https://example.test/a/1"));
  EXPECT_TRUE(has("X-AuthorName: Kim"));
  EXPECT_TRUE(has("Content-Transfer-Encoding: UTF-8"));
  EXPECT_TRUE(has("Subject: Neuigkeiten – übersicht"));
  EXPECT_EQ(std::count_if(headers.begin(), headers.end(), [](const std::string& h) { return h.rfind("From:", 0) == 0; }), 1);
  // 17 May lies in the summer time of the test zone, hence +02:00, and 9:30 is taken as local
  // time.
  EXPECT_EQ(facts.One("date"), "2024-05-17T09:30:00+02:00");
  TIdMessage back;
  back.LoadFromBytes(bytes);
  EXPECT_EQ(back.Subject, m.Subject);
  EXPECT_EQ(back.CharSet, "UTF-8");
  EXPECT_EQ(back.Headers.Values("X-FeedURL"), "https://feeds.example.test/news.xml");
  EXPECT_EQ(back.Body.Text(), m.Body.Text());
  // 1e-8 of a day is just under a millisecond. The date was set in whole seconds, so the header
  // can hold it without loss.
  EXPECT_NEAR(back.Date, m.Date, 1e-8);
}

TEST(IdMessageWrite, AnUnchangedDecodedMessageKeepsItsHeaderLines) {
  for (const auto& f : Fixtures()) {
    SCOPED_TRACE(f.Name);
    TIdMessage m;
    m.LoadFromBytes(f.Bytes);
    const std::string bytes = m.SaveToBytes();
    // The header is compared byte for byte, and blank + 4 takes in the empty line that ends it.
    // Below it only decoded content is compared, which leaves the writer free in how it encodes
    // the body.
    const auto blank = f.Bytes.find("\r\n\r\n");
    EXPECT_EQ(bytes.substr(0, blank + 4), f.Bytes.substr(0, blank + 4));
    TIdMessage back;
    back.LoadFromBytes(bytes);
    EXPECT_EQ(back.MessageParts.Count(), m.MessageParts.Count());
    EXPECT_EQ(back.Body.Text(), m.Body.Text());
    for (Integer i = 0; i < m.MessageParts.Count(); ++i) {
      EXPECT_EQ(back.MessageParts[i]->ContentType, m.MessageParts[i]->ContentType);
      EXPECT_EQ(back.MessageParts[i]->ParentPart, m.MessageParts[i]->ParentPart);
      EXPECT_EQ(back.MessageParts[i]->FileName, m.MessageParts[i]->FileName);
      // A null from TextPart means that the part isn't text; it is then compared as an attachment,
      // by its bytes.
      if (auto* text = m.MessageParts.TextPart(i)) {
        EXPECT_EQ(back.MessageParts.TextPart(i)->Body.Text(), text->Body.Text());
      } else {
        EXPECT_EQ(back.MessageParts.AttachmentPart(i)->ContentBytes(), m.MessageParts.AttachmentPart(i)->ContentBytes());
      }
    }
  }
}

// Only Subject and To are changed. From is the telling case: its windows-1251 word must stand
// exactly as in the loaded message.
TEST(IdMessageWrite, AChangedFieldRewritesOnlyItsHeader) {
  TIdMessage m;
  m.LoadFromBytes(Fixture("cyrillic").Bytes);
  m.Subject = u"Новая тема";
  // With an empty name the To line shows the bare address, without angle brackets.
  m.Recipients.Add(u"", u"second@example.test");
  const std::string bytes = m.SaveToBytes();
  EXPECT_EQ(bytes.rfind("Received: from mx.example.test", 0), 0u);
  EXPECT_NE(bytes.find("\r\nFrom: =?windows-1251?B?yOLg7Q==?= <ivan@example.test>\r\n"), std::string::npos);
  EXPECT_NE(bytes.find("\r\nTo: anna@example.test, second@example.test\r\n"), std::string::npos);
  // The old subject began like this. The loaded body has =CF=F0 as well, but without the opening
  // of an encoded word, so it can't match.
  EXPECT_EQ(bytes.find("=?windows-1251?Q?=CF=F0"), std::string::npos);
  TIdMessage back;
  back.LoadFromBytes(bytes);
  EXPECT_EQ(back.Subject, u"Новая тема");
  EXPECT_EQ(back.Body.Text(), m.Body.Text());
  EXPECT_EQ(back.CharSet, "windows-1251");
}

// The handler receives both values by reference and replaces them. In ISO-8859-1 ü is FC and ß is
// DF, so the Q form is Gr=FC=DFe, with the ASCII letters left as they are.
TEST(IdMessageWrite, TheHeaderEncodingEventChoosesWordsAndCharset) {
  TIdMessage m;
  m.Subject = u"Grüße";
  m.OnInitializeISO = [](AnsiChar& encoding, AnsiString& charset) {
    encoding = 'Q';
    charset = "ISO-8859-1";
  };
  const std::string bytes = m.SaveToBytes();
  EXPECT_NE(bytes.find("Subject: =?ISO-8859-1?Q?Gr=FC=DFe?="), std::string::npos) << bytes;
  TIdMessage back;
  back.LoadFromBytes(bytes);
  EXPECT_EQ(back.Subject, u"Grüße");
}

}  // namespace
