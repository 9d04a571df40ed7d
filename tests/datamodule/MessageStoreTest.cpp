// The message store: the body and list rows each store operation writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "MailTestSupport.h"
#include "datamodule/uDM.h"
#include "engine/components/ZDRTable.h"
#include "platform/mime/IdMessage.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Variant.h"

namespace {

using mailtest::TMailDataModule;

// Line ends are bare LF here, so a stored body with CR LF shows the store's conversion. There are
// two To addresses, of which the list row's RawSentTo is expected to hold only the first, and the
// disposition is in capitals to try the attachment test's letter case.
const AnsiString RawMessage =
    "From: Alice Example <alice@example.test>\n"
    "To: Bob <bob@example.test>, carol@example.test\n"
    "Cc: dave@example.test\n"
    "Subject: Quarterly figures\n"
    "Date: Tue, 3 Mar 2026 10:00:00 +0000\n"
    "X-Priority: 1\n"
    "Content-Type: multipart/mixed; boundary=\"b1\"\n"
    "\n"
    "--b1\n"
    "Content-Type: text/plain\n"
    "\n"
    "See the attachment.\n"
    "--b1\n"
    "Content-Type: application/pdf\n"
    "Content-Disposition: ATTACHMENT; filename=\"q.pdf\"\n"
    "\n"
    "JVBERi0=\n"
    "--b1--\n";

// Each test gets its own Mail, with the database it brings. The helpers read a stored message back
// in two steps: the list row by its id, then the body row which that list row's BodyId names.
class MessageStoreTest : public ::testing::Test {
protected:
  MessageStoreTest() {
    // The clock is pinned before any store, because MsgId is built from it: 4 March 2026,
    // 05:06:07.089 becomes 2026_03_04_05_06_07_089.
    Dm.MailNow = [] { return EncodeDate(2026, 3, 4) + EncodeTime(5, 6, 7, 89); };
    Inbox = Dm.GetTopFolderId(MailInboxFolderType);
  }
  // Column goes into the SQL text as it stands, so it must be a plain column name. ListNumber
  // builds the same query with the value renamed N.
  WideString ListText(Integer Id, const char* Column) {
    return Mail.Value(u"SELECT " + UTF8Decode(Column) + u" FROM EmailList WHERE id = " + Num(Id) + u";");
  }
  Integer ListNumber(Integer Id, const char* Column) {
    return Mail.Number(u"SELECT " + UTF8Decode(Column) + u" AS N FROM EmailList WHERE id = " + Num(Id) + u";");
  }
  // Reads through the table component and so moves the EmailList cursor. A failed Locate is
  // recorded by EXPECT, but the read still goes on with whatever row is then current.
  bool ListFlag(Integer Id, const char* Column) {
    TPlixDBTable& list = Dm.Table("EmailList");
    EXPECT_TRUE(list.Locate("id", Variant(Id), {}));
    return list.GetBoolean(Column);
  }
  // The body row the list row names.
  AnsiString Body(Integer ListId) {
    TPlixDBTable& bodies = Dm.Table("EmailBody");
    EXPECT_TRUE(bodies.Locate("id", Variant(ListNumber(ListId, "BodyId")), {}));
    auto blob = bodies.CreateBlobStream("Body", TPlixDBTable::bsRead);
    // The buffer gets its full size first, because ReadBuffer fills memory that must already be
    // there. An empty blob skips the read and gives an empty string.
    AnsiString bytes(static_cast<size_t>(blob->Size()), '\0');
    if (!bytes.empty()) blob->ReadBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
    return bytes;
  }
  static WideString Num(Integer N) { return UTF8Decode(std::to_string(N)); }
  // The id starts at -1, so a store that sets none cannot look like a stored row. The message is
  // filed unread in Inbox, with the flag id -1, which means no flag.
  Integer StoreReceived(TIdMessage& M, const AnsiString& Raw) {
    Integer id = -1;
    EXPECT_TRUE(Dm.StoreReceivedMessage(Inbox, -1, false, 0, M, 0, Raw, id));
    return id;
  }

  TMailDataModule Mail;
  // A reference into Mail, so it must stay declared after it: members are initialised in the order
  // of their declaration.
  Tdm& Dm = Mail.Dm;
  Integer Inbox = 0;
};

TEST_F(MessageStoreTest, AReceivedMessageKeepsItsBytesAndListsItsHeaders) {
  TIdMessage m;
  m.NoDecode = true;
  m.LoadFromBytes(RawMessage);
  const Integer id = StoreReceived(m, RawMessage);
  ASSERT_GT(id, 0);
  EXPECT_EQ(Dm.LastStoredMailId, id);
  EXPECT_EQ(Dm.DatabaseState.CurrentMailID, id);
  EXPECT_EQ(ListText(id, "MsgId"), u"2026_03_04_05_06_07_089");
  EXPECT_EQ(Mail.Value(u"SELECT MsgId FROM EmailBody WHERE id = " + Num(ListNumber(id, "BodyId")) + u";"),
            u"2026_03_04_05_06_07_089");
  // Line ends become CR LF; every byte else stays.
  AnsiString expected;
  // RawMessage has 18 line feeds and each becomes two bytes, so the expected text is 18 bytes
  // longer than the raw one. EmailSize below is compared with this longer length.
  for (char c : RawMessage) expected += c == '\n' ? AnsiString("\r\n") : AnsiString(1, c);
  EXPECT_EQ(Body(id), expected);
  EXPECT_EQ(ListNumber(id, "EmailSize"), static_cast<Integer>(expected.size()));
  EXPECT_EQ(ListText(id, "RawSentFrom"), u"alice@example.test");
  EXPECT_EQ(ListText(id, "RawSentTo"), u"bob@example.test");
  EXPECT_EQ(ListText(id, "Subject"), u"Quarterly figures");
  EXPECT_TRUE(ListFlag(id, "HasAttachments")) << "\"ATTACHMENT\" in any letter case";
  EXPECT_TRUE(ListFlag(id, "HasBody"));
  EXPECT_FALSE(ListFlag(id, "HasRead"));
  EXPECT_EQ(ListNumber(id, "Priority"), 4) << "X-Priority 1 is the highest code, 0, stored 4 - 0";
  EXPECT_EQ(ListNumber(id, "FolderId"), Inbox);
  EXPECT_EQ(ListText(id, "EntryID").size(), 36u);
}

TEST_F(MessageStoreTest, LongTextsAreCutInTheListOnly) {
  TIdMessage m;
  // The sender's name alone has 150 characters, past the 100 that the list column SentFrom keeps.
  // The body row's SentFrom must still equal the whole From text.
  m.From.Name = WideString(150, u'N');
  m.From.Address = u"long@example.test";
  m.Subject = u"No recipient";
  m.Priority = mpHighest;
  // The raw text has no X-Priority line, yet priority 4 is expected: the list columns come from
  // the message object and not from the raw bytes.
  const Integer id = StoreReceived(m, "Subject: No recipient\r\n\r\nbody\r\n");
  EXPECT_EQ(ListText(id, "SentFrom").size(), 100u);
  EXPECT_EQ(ListText(id, "RawSentTo"), u"") << "no recipient";
  EXPECT_EQ(ListNumber(id, "Priority"), 4);
  EXPECT_FALSE(ListFlag(id, "HasAttachments"));
  TPlixDBTable& bodies = Dm.Table("EmailBody");
  ASSERT_TRUE(bodies.Locate("id", Variant(ListNumber(id, "BodyId")), {}));
  EXPECT_EQ(bodies.GetWideMemo("SentFrom"), m.From.Text()) << "whole in the body row";
  // The same rule gives the middle value: mpNormal is code 2, stored as 4 - 2 = 2. The raw text
  // "x" shows again that only the object matters here.
  m.Priority = mpNormal;
  EXPECT_EQ(ListNumber(StoreReceived(m, "x"), "Priority"), 2);
}

TEST_F(MessageStoreTest, AComposedMessageIsReadOnlyInTheOutbox) {
  Dm.SignInState().UserMailIndex = 4;
  TIdMessage m;
  m.From.Address = u"me@example.test";
  m.Recipients.Add(u"", u"you@example.test");
  m.Subject = u"Hello";
  m.Body.Add("Hi");
  const Integer outbox = Dm.GetTopFolderId(MailOutboxFolderType);
  ASSERT_TRUE(Dm.StoreComposedMessage(outbox, 2, true, 7, m, 0));
  const Integer first = Dm.LastStoredMailId;
  EXPECT_TRUE(ListFlag(first, "HasRead"));
  EXPECT_EQ(ListNumber(first, "HasReadMU"), 5);
  EXPECT_EQ(ListNumber(first, "FlagId"), 2);
  EXPECT_EQ(ListNumber(first, "SpamIndex"), 7);
  EXPECT_NE(Body(first).find("Subject: Hello"), AnsiString::npos);
  // The third argument is true here as in the first store, but the row must come out unread. The
  // folder decides: read in the Outbox, unread in the Inbox.
  ASSERT_TRUE(Dm.StoreComposedMessage(Inbox, -1, true, 0, m, 0));
  EXPECT_FALSE(ListFlag(Dm.LastStoredMailId, "HasRead"));
  EXPECT_EQ(ListNumber(Dm.LastStoredMailId, "FlagId"), 0) << "a negative flag id is no flag";
}

TEST_F(MessageStoreTest, FilesImportsAndRewrites) {
  TIdMessage m;
  EXPECT_FALSE(Dm.StoreMessageFromFile(Inbox, -1, false, 0, m, 0, Mail.Under.Folder.Path() + "missing.eml"));
  const std::string file = Mail.Under.Folder.Path() + "one.eml";
  // Binary mode keeps the LF line ends as written on every platform. The stream is a temporary, so
  // the file is flushed and closed before the store opens it.
  std::ofstream(file, std::ios::binary) << RawMessage;
  ASSERT_TRUE(Dm.StoreMessageFromFile(Inbox, -1, false, 0, m, 0, file));
  const Integer fromFile = Dm.LastStoredMailId;
  EXPECT_EQ(ListText(fromFile, "Subject"), u"Quarterly figures");
  // The first header line has 40 characters, and CR LF makes 42.
  EXPECT_EQ(Body(fromFile).substr(0, 42), "From: Alice Example <alice@example.test>\r\n");

  TIdMessage imported;
  imported.Subject = u"Imported";
  // With quoted-printable as the encoding, decoding would turn =E9 into one byte and encoding
  // again would give =3DE9. The import must do neither.
  imported.Body.Add("=E9 stays as written");
  imported.ContentTransferEncoding = "quoted-printable";
  ASSERT_TRUE(Dm.StoreImportedMessage(Inbox, -1, false, 0, imported, 0));
  EXPECT_NE(Body(Dm.LastStoredMailId).find("=E9 stays as written"), AnsiString::npos);

  // A rewrite changes the body and the list columns, not the current id.
  Dm.DatabaseState.CurrentMailID = 12345;
  TIdMessage changed;
  changed.Subject = u"Rewritten";
  changed.Recipients.Add(u"", u"new@example.test");
  changed.Body.Add("new text");
  ASSERT_TRUE(Dm.UpdateStoredMessage(fromFile, changed, 0));
  EXPECT_EQ(Dm.DatabaseState.CurrentMailID, 12345);
  EXPECT_EQ(ListText(fromFile, "Subject"), u"Rewritten");
  EXPECT_EQ(ListText(fromFile, "RawSentTo"), u"new@example.test");
  EXPECT_NE(Body(fromFile).find("new text"), AnsiString::npos);
  EXPECT_FALSE(Dm.UpdateStoredMessage(987654, changed, 0)) << "no such row";

  // Closed tables store nothing.
  const Integer rows = Mail.Count(u"EmailList");
  // Only EmailBody is closed and EmailList stays open. The row count at the end therefore shows
  // that no list row was written without its body.
  Dm.Table("EmailBody").SetActive(false);
  Integer id = 0;
  EXPECT_FALSE(Dm.StoreReceivedMessage(Inbox, -1, false, 0, m, 0, RawMessage, id));
  EXPECT_FALSE(Dm.StoreComposedMessage(Inbox, -1, false, 0, m, 0));
  EXPECT_FALSE(Dm.StoreImportedMessage(Inbox, -1, false, 0, m, 0));
  Dm.Table("EmailBody").SetActive(true);
  EXPECT_EQ(Mail.Count(u"EmailList"), rows);
}

TEST_F(MessageStoreTest, AFailedListRowTakesItsBodyRowWithIt) {
  const Integer bodies = Mail.Count(u"EmailBody");
  // The hook makes the post of the list row fail. The exception must leave StoreReceivedMessage,
  // and the count of body rows must then be what it was before the call.
  Dm.Table("EmailList").EngineTable()->BeforePost = [](TDataSet*) { throw Exception("no room"); };
  TIdMessage m;
  Integer id = 0;
  EXPECT_THROW(Dm.StoreReceivedMessage(Inbox, -1, false, 0, m, 0, RawMessage, id), Exception);
  Dm.Table("EmailList").EngineTable()->BeforePost = nullptr;
  EXPECT_EQ(Mail.Count(u"EmailBody"), bodies) << "one transaction: the body row went too";
}

TEST_F(MessageStoreTest, ASenderBecomesAContact) {
  // The third argument is the whole sender text. The part before the angle bracket becomes both
  // FullName and FileAs, while the address comes from the second argument.
  const Integer id = Dm.AddSenderToContacts(3, u"alice@example.test", u"Alice Example <alice@example.test>");
  ASSERT_GT(id, 0);
  EXPECT_EQ(Mail.Value(u"SELECT FullName FROM Contacts WHERE id = " + Num(id) + u";"), u"Alice Example");
  EXPECT_EQ(Mail.Value(u"SELECT FileAs FROM Contacts WHERE id = " + Num(id) + u";"), u"Alice Example");
  EXPECT_EQ(Mail.Value(u"SELECT PrimaryEmailAddress FROM Contacts WHERE id = " + Num(id) + u";"),
            u"alice@example.test");
  EXPECT_EQ(Mail.Number(u"SELECT Folder AS N FROM Contacts WHERE id = " + Num(id) + u";"), 3);
}

}  // namespace
