// A mail check and a send end to end: the data module's command starts the
// messages section's threads against real POP3, IMAP4 and SMTP servers, and
// what they received lands in the message store, filed by the rules.
#include <gtest/gtest.h>

#include <string>

#include "MailTestSupport.h"
#include "NetTestSupport.h"
#include "datamodule/uDM.h"
#include "platform/mime/IdMessage.h"
#include "platform/vcl/ActnList.h"
#include "sections/mail/MailThreads.h"

namespace {

using mailtest::TMailDataModule;
using nettest::TMailServers;

// Builds a small raw message with CRLF line ends and the empty line that parts headers from body.
// The marker goes into both the Message-ID and the body, so a test can find its own message among
// others by searching the bytes for it.
std::string Message(const std::string& To, const std::string& Subject, const std::string& Marker) {
  return "From: Alice Example <alice@example.test>\r\n"
         "To: " + To + "\r\n"
         "Subject: " + Subject + "\r\n"
         "Message-ID: <" + Marker + "@example.test>\r\n"
         "Date: Tue, 3 Mar 2026 10:00:00 +0000\r\n"
         "\r\n"
         "Body of " + Marker + "\r\n";
}

class MailThreadsTest : public ::testing::Test {
protected:
  // The mail threads are registered before a test can run the check command. The mail folders are
  // emptied because the tests here share the same two named accounts, and mail left by an earlier
  // test would be fetched and counted as new.
  MailThreadsTest() : Servers(TMailServers::Get()) {
    RegisterMailThreads(Dm);
    Inbox = Dm.GetTopFolderId(MailInboxFolderType);
    Sent = Dm.GetTopFolderId(MailSentFolderType);
    Pop = Servers.Account("checkpop");
    Imap = Servers.Account("checkimap");
    nettest::EmptyMaildir(Pop.Maildir);
    nettest::EmptyMaildir(Imap.Maildir);
  }
  // Kind 0 makes a POP3 account and 1 an IMAP4 account. An IMAP4 account also keeps its port, user
  // and password in the POP3 fields, so one helper serves both kinds. SMTP login is off to match
  // the server port that asks for none.
  Integer AddAccount(const WideString& Name, Integer Kind, const nettest::TAccount& User, Word Port) {
    TMailAccItemData a = Mail.Account(Name, Kind, UTF8Decode(Servers.Host()));
    a.POP3port = Port;
    a.POP3username = UTF8Decode(User.User);
    a.POP3password = UTF8Decode(User.Password);
    a.SMTPport = Servers.Port("SMTP_NOAUTH_PORT");
    a.SMTPlogin = false;
    a.FromAddress = u"alice@example.test";
    return Mail.Insert(a);
  }
  // A fresh marker per call gives each message its own Message-ID. That matters for IMAP4, where
  // the record of what was already fetched is kept by Message-ID: two messages with one id would
  // look like the same message.
  void Deliver(const nettest::TAccount& User, const std::string& Subject) {
    const std::string marker = nettest::UniqueMarker();
    Servers.Deliver(User, Message(User.User + "@example.test", Subject, marker), "");
  }
  // Runs "Check All Accounts For New Messages" to its end.
  void Check() {
    // Update comes first so that the enabled state and the caption are current when they are read.
    // An ASSERT that fails here leaves only this helper, not the calling test, which goes on to
    // its own expectations.
    Dm.actStartCheckingMails->Update();
    ASSERT_TRUE(Dm.actStartCheckingMails->Enabled());
    EXPECT_EQ(Dm.actStartCheckingMails->Caption(), u"Check All Accounts For New Messages");
    Dm.actStartCheckingMails->Execute();
    // Both flags are needed for the end of a check: MailCancel set again and MailReceiving
    // cleared. RunUntil waits for this condition, so the expectations after Check see finished
    // work.
    ASSERT_TRUE(Mail.RunUntil([&] { return Dm.MailCancel && !Dm.MailReceiving; })) << "the check did not end";
  }

  // Members are built in the order of their declaration, so Mail has to stay above Dm, which is a
  // reference into it.
  TMailDataModule Mail;
  Tdm& Dm = Mail.Dm;
  const TMailServers& Servers;
  nettest::TAccount Pop, Imap;
  Integer Inbox = 0;
  Integer Sent = 0;
};

TEST_F(MailThreadsTest, ACheckStoresWhatIsNewOnceAndFilesItByTheRules) {
  const Integer pop = AddAccount(u"A POP3", 0, Pop, Servers.Port("POP3_PORT"));
  const Integer imap = AddAccount(u"B IMAP4", 1, Imap, Servers.Port("IMAP_PORT"));
  Deliver(Pop, "First");
  Deliver(Pop, "Second");
  Deliver(Imap, "Third");
  // Counts are compared with this starting value, so the test does not depend on what the folder's
  // counter held before.
  const Integer before = Mail.NumOfItems(Inbox);
  Check();
  EXPECT_EQ(Mail.Count(u"EmailList"), 3);
  EXPECT_EQ(Mail.Count(u"EmailBody"), 3);
  EXPECT_EQ(Mail.Count(u"EmailList", u"FolderId = " + UTF8Decode(std::to_string(Inbox))), 3);
  EXPECT_EQ(Mail.NumOfItems(Inbox), before + 3);
  // Two POP3 keys, the POP3 account's marker of its first scan, and the
  // IMAP4 message's Message-ID.
  EXPECT_EQ(Mail.Count(u"pop3UIDL"), 4) << "the unique ids are recorded";
  // The first scan of a POP3 account leaves one extra row named after the account's id. With two
  // POP3 keys and one IMAP4 Message-ID that makes 2 + 1 + 1 = 4 rows.
  EXPECT_EQ(Mail.Count(u"pop3UIDL", u"MsgId = 'POP3 " + UTF8Decode(std::to_string(pop)) + u" legacy read'"), 1);
  for (Integer id : {pop, imap})
    EXPECT_FALSE(Mail.Value(u"SELECT LastRecd FROM EmailAccounts WHERE id = " + UTF8Decode(std::to_string(id)) + u";")
                     .empty());
  EXPECT_EQ(Mail.Progress.Calls.front(), "show 0");
  EXPECT_EQ(Mail.Progress.Calls.back(), "close");
  EXPECT_EQ(Dm.OneAccountToCheck, -1);

  // Nothing is new the second time (the IMAP4 message is still there).
  Check();
  // The total stays at 3 although the IMAP4 server still offers its message: the recorded ids keep
  // it from being stored twice.
  EXPECT_EQ(Mail.Count(u"EmailList"), 3);
  EXPECT_EQ(Mail.NumOfItems(Inbox), before + 3);

  // A rule files a message elsewhere.
  TMailRule rule;
  // The condition is stored as bytes inside the rule. Its value "file me" matches the subject
  // "Please FILE ME elsewhere", so the comparison looks for a part of the subject and ignores
  // case.
  rule.Active = true;
  rule.PutInFolder = true;
  rule.TargetFolder = Sent;
  TMailRuleCondition subject;
  subject.Field = 3;
  subject.Operator = 0;
  subject.Value = "file me";
  rule.Conditions = std::make_unique<AnsiString>(subject.ToBytes());
  // The rule is moved into the list, so the local variable must not be read after this line.
  Dm.MailRules.push_back(std::move(rule));
  ASSERT_TRUE(Dm.SaveMailRules());
  const Integer sentBefore = Mail.NumOfItems(Sent);
  Deliver(Pop, "Please FILE ME elsewhere");
  Deliver(Pop, "Stays in the Inbox");
  Check();
  EXPECT_EQ(Mail.Count(u"EmailList"), 5);
  EXPECT_EQ(Mail.Count(u"EmailList", u"FolderId = " + UTF8Decode(std::to_string(Sent))), 1);
  EXPECT_EQ(Mail.Value(u"SELECT Subject FROM EmailList WHERE FolderId = " + UTF8Decode(std::to_string(Sent)) + u";"),
            u"Please FILE ME elsewhere");
  EXPECT_EQ(Mail.NumOfItems(Sent), sentBefore + 1);
  // Three messages from the first check and the one that no rule matched make before + 4; the
  // filed message counts in Sent alone.
  EXPECT_EQ(Mail.NumOfItems(Inbox), before + 4);
}

TEST_F(MailThreadsTest, AOneAccountCheckReadsThatAccountOnly) {
  AddAccount(u"A POP3", 0, Pop, Servers.Port("POP3_PORT"));
  const Integer imap = AddAccount(u"B IMAP4", 1, Imap, Servers.Port("IMAP_PORT"));
  Deliver(Pop, "Not now");
  Deliver(Imap, "Only this");
  // Both accounts have mail waiting, so a check that ignored this setting would store two messages
  // instead of one. The check resets it to -1, and the second check then fetches "Not now".
  Dm.OneAccountToCheck = imap;
  Check();
  EXPECT_EQ(Mail.Count(u"EmailList"), 1);
  EXPECT_EQ(Mail.Value(u"SELECT Subject FROM EmailList;"), u"Only this");
  EXPECT_EQ(Dm.OneAccountToCheck, -1) << "the next check covers every account";
  Check();
  EXPECT_EQ(Mail.Count(u"EmailList"), 2);
}

TEST_F(MailThreadsTest, AComposedMessageIsSentAndFiledInSent) {
  const nettest::TAccount to = Servers.Account("checksmtp");
  nettest::EmptyMaildir(to.SmtpMaildir);
  AddAccount(u"Sender", 0, Pop, Servers.Port("POP3_PORT"));
  const std::string marker = nettest::UniqueMarker();
  TIdMessage m;
  m.From.Address = u"alice@example.test";
  m.Recipients.Add(u"", UTF8Decode(to.User + "@example.test"));
  m.Subject = UTF8Decode("Sent " + marker);
  m.Body.Add("Hello " + marker);
  const Integer outbox = Dm.GetTopFolderId(MailOutboxFolderType);
  ASSERT_TRUE(Dm.StoreComposedMessage(outbox, -1, false, 0, m, 0));
  // The id is read right after storing, before another store could replace it. The later queries
  // follow this one row from the Outbox to Sent.
  const Integer id = Dm.LastStoredMailId;
  const Integer outboxBefore = Mail.NumOfItems(outbox);
  const Integer sentBefore = Mail.NumOfItems(Sent);
  // The messages window shows the Outbox: its count goes down with the send.
  Dm.CurrentFolderType = MailOutboxFolderType;
  ASSERT_EQ(Dm.LoadMailAccounts(), 1);
  Dm.StartSendingMail(0, id);
  ASSERT_TRUE(Mail.RunUntil([&] { return Dm.MailCancel && !Dm.MailSending; }));
  EXPECT_EQ(Mail.Progress.Calls.front(), "show 1");
  // The end of the sending thread does not mean the server has already written its file, so the
  // test waits for the marker to turn up in the recipient's folder.
  const auto arrived = nettest::WaitForMessages(to.SmtpMaildir, marker, 1);
  ASSERT_EQ(arrived.size(), 1u);
  EXPECT_NE(arrived[0].Bytes.find("Hello " + marker), std::string::npos);
  // The row found by the same id now names Sent as its folder, so the message was moved and not
  // copied. That is why one counter rises by one and the other falls by one.
  EXPECT_EQ(Mail.Number(u"SELECT FolderId AS N FROM EmailList WHERE id = " + UTF8Decode(std::to_string(id)) + u";"),
            Sent);
  EXPECT_EQ(Mail.NumOfItems(Sent), sentBefore + 1);
  EXPECT_EQ(Mail.NumOfItems(outbox), outboxBefore - 1);
}

}  // namespace
