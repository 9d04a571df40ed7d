// The receive and send threads against real servers (Dovecot and Exim of
// scripts/mail-test-servers, the HTTP server of scripts/http-test-server):
// what a run stores, the keys it keeps, its status lines and summaries, and
// what a send delivers and files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "MailTestSupport.h"
#include "NetTestSupport.h"
#include "datamodule/ReminderTimer.h"
#include "engine/components/ZDRTable.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_utils.h"
#include "platform/feed/SimpleRSS.h"
#include "platform/mime/IdMessage.h"
#include "platform/rtl/Variant.h"
#include "platform/vcl/ActnList.h"
#include "sections/mail/MailThreads.h"
#include "sections/mail/ReadMailConnectionThread.h"
#include "sections/mail/SendMailConnectionThread.h"
#include "sections/mail/uMailsForm.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/VellumixMain.h"
#include "platform/vcl/TestSupport.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/TestFolder.h"

namespace {

using mailtest::TMailDataModule;
using nettest::TMailServers;

std::string S(Integer N) { return std::to_string(N); }
// Text must be UTF-8. The recorders below go the other way with UTF8Encode, so expectations can be
// plain std::string literals.
WideString W(const std::string& Text) { return UTF8Decode(Text); }

// The MiniBar's part of the shell: status lines and alerts, recorded.
class TRecordingShell : public TReminderShell {
public:
  // Kept as UTF-8, in the order of the calls, so that back() is the latest status line.
  void SetStatusText(const WideString& Text) override { Statuses.push_back(UTF8Encode(Text)); }
  // Text and kind are pushed together, so back() of Alerts and back() of Kinds belong to the same
  // alert.
  void ShowAlert(const WideString& Text, Integer Kind) override {
    Alerts.push_back(UTF8Encode(Text));
    Kinds.push_back(Kind);
  }
  // The calendar and cursor calls do nothing and leave no trace, so a test using this shell can't
  // tell whether they were made.
  void ShowTodayOnHomePage() override {}
  void ReloadCalendarEvents() override {}
  void AddCalendarTasks() override {}
  void AddCalendarContactDates() override {}
  void AddCalendarJournalDates() override {}
  void SetBusyCursor(bool) override {}
  void RefreshCalendarResources() override {}
  std::vector<std::string> Statuses;
  std::vector<std::string> Alerts;
  std::vector<Integer> Kinds;
};

// A progress window that presses Cancel when a status line begins so.
class TCancellingProgress : public mailtest::TRecordedMailProgress {
public:
  // At is the UTF-8 start of the status line to cancel at. Dm is held by reference and must
  // outlive this object.
  TCancellingProgress(Tdm& Dm, std::string At) : FDm(Dm), FAt(std::move(At)) {}
  void UpdateProgress(const WideString& Status, Integer Max, Integer Position, const WideString& Detail,
                      Integer Count) override {
    // Recorded before the flag is set, so the line that triggers the cancel is itself in Calls.
    TRecordedMailProgress::UpdateProgress(Status, Max, Position, Detail, Count);
    // rfind with position 0 is a prefix test: it tries the match at the start of the line and
    // nowhere else. Pressing Cancel amounts to setting MailCancel; the receive thread has to
    // notice it by itself.
    if (UTF8Encode(Status).rfind(FAt, 0) == 0) FDm.MailCancel = true;
  }

private:
  Tdm& FDm;
  std::string FAt;
};

// A complete message with CRLF line ends and an empty line between header and body. Marker goes
// into both the Message-ID and the body, so two messages with different markers differ in their
// key and in their bytes; sender and Date are the same for all of them.
std::string MailText(const std::string& To, const std::string& Subject, const std::string& Marker) {
  return "From: Alice Example <alice@example.test>\r\n"
         "To: " + To + "\r\n"
         "Subject: " + Subject + "\r\n"
         "Message-ID: <" + Marker + "@example.test>\r\n"
         "Date: Tue, 3 Mar 2026 10:00:00 +0000\r\n"
         "\r\n"
         "Body of " + Marker + "\r\n";
}

// Matches Text anywhere inside a line, not just whole lines. A short word such as "show" therefore
// finds every call that has it somewhere.
bool Contains(const std::vector<std::string>& Lines, const std::string& Text) {
  return std::any_of(Lines.begin(), Lines.end(), [&](const std::string& l) { return l.find(Text) != std::string::npos; });
}

// ---- the pure parts ----

TEST(MailKeysTest, UidlListingLinesGiveTheirKey) {
  // Each row pairs a "number unique-id" line with the key expected from it. The short rows matter
  // because the message number has no fixed width: "1 abc" and "12 abcdef" must both be split at
  // the space.
  const struct {
    const char* Line;
    const char* Key;
  } cases[] = {
      {"1 whqtswO00WBw418f9t5JxYwZ", "whqtswO00WBw418f9t5JxYwZ"},  // RFC 1939 section 7
      {"2 QhdPYR:00WBw1Ph7x7", "QhdPYR:00WBw1Ph7x7"},
      {"1 abc", "abc"},             // under ten characters: the second field
      {"12 abcdef", "abcdef"},      // nine characters
      {"7", ""},                    // no second field
      {"123 000000016b238521", "000000016b238521"},
  };
  for (const auto& c : cases) EXPECT_EQ(Pop3ListingKey(c.Line), c.Key) << c.Line;
  // The account id is part of the key, so equal UIDLs seen by two accounts give two different rows
  // in pop3UIDL.
  EXPECT_EQ(Pop3AccountKey(12, "whqtsw"), "POP3 12 whqtsw");
  // The marker begins with "POP3 12 " just as the account's message keys do. Counting rows by that
  // prefix therefore includes it: two stored messages give a count of 3.
  EXPECT_EQ(Pop3LegacyMarker(12), "POP3 12 legacy read");
}

TEST(MailKeysTest, MessageAndFeedKeysFitTheColumn) {
  // A Message-ID that fits is the key as it stands, and the raw text plays no part in it.
  EXPECT_EQ(Imap4MessageKey("<a@b>", "raw"), "<a@b>");
  // SHA-256 of "raw" and of the long id.
  EXPECT_EQ(Imap4MessageKey("", "abc"), "sha256:ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // 1 + 130 + 3 = 134 characters, over the 127 that a key may have, so the id is replaced by its
  // digest. "sha256:" and 64 hex digits make 71 characters, which fits.
  const std::string longId = "<" + std::string(130, 'x') + "@b>";
  EXPECT_EQ(Imap4MessageKey(longId, "raw").rfind("sha256:", 0), 0u);
  // The boundary: exactly 127 characters still fit and are kept unchanged.
  EXPECT_EQ(Imap4MessageKey(std::string(127, 'y'), "raw"), std::string(127, 'y'));

  TSimpleRSSItem item;
  // 20 + 200 = 220 characters. An overlong link still gives a key, of exactly 127 characters.
  item.Link = W("http://example.test/" + std::string(200, 'a'));
  item.GUID = u"guid-1";
  EXPECT_EQ(FeedItemKey(item).size(), 127u);
  // The sources are tried in turn: the link, then the GUID once there is no link, and a digest
  // once both are empty.
  item.Link.clear();
  EXPECT_EQ(FeedItemKey(item), "guid-1");
  item.GUID.clear();
  item.Title = u"T";
  item.Content = u"C";
  const AnsiString first = FeedItemKey(item);
  EXPECT_EQ(first.rfind("sha256:", 0), 0u);
  EXPECT_LE(first.size(), 127u);
  // Title unchanged, content changed. Without the content in the digest, two items that share a
  // title and have neither link nor GUID would count as one, and the second would be taken for
  // already stored.
  item.Content = u"D";
  EXPECT_NE(FeedItemKey(item), first) << "the digest covers the content";
}

TEST(MailKeysTest, AFeedItemBecomesAMessageOfThePartsForm) {
  TSimpleRSSItem item;
  item.Link = u"http://example.test/1";
  item.Title = u"Title one";
  item.Description = u"<p>Text</p>";
  item.AuthorName = u"Ann";
  item.AuthorEMail = u"ann@example.test";
  item.Comments = u"http://example.test/1#c";
  TIdMessage m;
  BuildFeedItemMessage(item, u"http://example.test/feed", "http://example.test/1", m);
  std::vector<std::string> names;
  for (Integer i = 0; i < m.ExtraHeaders.Count(); ++i) names.push_back(m.ExtraHeaders.HeaderName(i));
  // The vectors are compared as a whole, so the order of the headers is checked as well as their
  // names. The title comes under X-Subject here, while m.Subject holds it too.
  const std::vector<std::string> expected{"Content-Type", "Content-Transfer-Encoding", "X-Mailer",     "X-FeedURL",
                                          "X-ArticleLink", "X-UIDL", "X-Comments",   "X-AuthorName",
                                          "X-AuthorEMail", "From",  "X-Subject"};
  EXPECT_EQ(names, expected);
  EXPECT_EQ(m.From.Address, u"ann@example.test");
  EXPECT_EQ(m.Subject, u"Title one");
  // The same type 2 is what the feed test below looks for in the MailType column of EmailList.
  EXPECT_EQ(FeedItemMailType(m), 2) << "no announcement feed is built in by default";
}

// The alert takes the number of new messages, the number of errors, the error text and the
// prepared list. The status line takes the same without the list. These cases need no server or
// database.
TEST(MailSummaryTest, ReceiveSummariesByDisplayStateAndCounts) {
  const WideString list = u"<BR>From: a<BR> s<HR>";
  EXPECT_EQ(ReceiveSummaryAlert(0, 0, u"", list), u"There are no new messages.");
  // With nothing new but errors, the list is left out and the error text is shown with < and >
  // escaped, because the alert is markup. The number of errors is not shown.
  EXPECT_EQ(ReceiveSummaryAlert(0, 2, u"Bad <host>", list),
            u"No Mail was received due to errors.<br><b>Bad &lt;host&gt;</b><br><br>");
  EXPECT_EQ(ReceiveSummaryAlert(0, 1, u"", list), u"No Mail was received due to errors.");
  const WideString links =
      u"<br>Go to <a href=\"section://9\"><b>Messages</b></a> | <a href=\"section://0\"><b>Home</b></a><br>";
  // One message has its own wording. The list goes in unchanged, so whoever builds it must already
  // have escaped the subjects.
  EXPECT_EQ(ReceiveSummaryAlert(1, 0, u"", list), u"There is a new message in Vellumix.<BR>" + list + links + u"<br><br>");
  // As soon as something was received the alert no longer mentions errors: the error count 1 and
  // the text "x" leave no trace in the result.
  EXPECT_EQ(ReceiveSummaryAlert(3, 1, u"x", list), u"There are 3 new messages in Vellumix.<br>" + list + links + u"<br><br>");
  // The status line is plain text, so the error is appended after the sentence without markup.
  EXPECT_EQ(ReceiveSummaryStatus(0, 1, u"gone"), u"No messages were received due to errors. gone");
  EXPECT_EQ(ReceiveSummaryStatus(0, 0, u""), u"No new messages.");
  EXPECT_EQ(ReceiveSummaryStatus(1, 0, u""), u"There is 1 new message");
  EXPECT_EQ(ReceiveSummaryStatus(4, 0, u""), u"There are 4 new messages");
  // State 0 shows the summary whatever the counts, state 1 when there were errors, state 2 not
  // even with 5 new messages and an error. State 3 compares New with From: with From 3, two new
  // messages stay silent and three are shown. The unknown state 7 shows nothing.
  const struct {
    Integer State, From, New, Errors;
    bool Shown;
  } cases[] = {
      {0, 1, 0, 0, true},  {0, 5, 1, 0, true},  {1, 1, 3, 0, false}, {1, 1, 0, 1, true}, {2, 1, 5, 1, false},
      {3, 1, 0, 0, false}, {3, 1, 1, 0, true},  {3, 3, 2, 0, false}, {3, 3, 3, 0, true}, {7, 1, 5, 0, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReceiveSummaryShown(c.State, c.From, c.New, c.Errors), c.Shown)
        << c.State << " " << c.From << " " << c.New << " " << c.Errors;
}

TEST(MailSummaryTest, SendSummaries) {
  EXPECT_EQ(SendSummaryAlert(0, 1, u"550 <refused>"),
            u"No messages were sent due to errors.<br><b>550 &lt;refused&gt;</b><BR><BR>");
  // Nothing sent and no error is a case of its own: the text says that the messages are in the
  // Outbox and reports no failure.
  EXPECT_EQ(SendSummaryAlert(0, 0, u""), u"<b>No messages were sent. The messages are stored locally in the Outbox.</b>");
  EXPECT_EQ(SendSummaryAlert(1, 0, u""),
            u"1 messages was sent successfully.<BR>The message has been moved to the <b>Sent</b> folder.<BR><BR>"
            u"<A href=\"section://9\"><b>Go to Messages....</b></A><BR><BR><BR>");
  EXPECT_EQ(SendSummaryAlert(2, 0, u""),
            u"2 messages were sent successfully.<BR>The messages have been moved to the <b>Sent</b> folder.<BR><BR>"
            u"<A href=\"section://9\"><b>Go to Messages....</b></A><BR><BR><BR>");
  // The first argument is the display state, the second the number of errors. State 0 shows the
  // summary even without errors, state 1 needs one, and state 2 stays silent in spite of one.
  EXPECT_TRUE(SendSummaryShown(0, 0));
  EXPECT_FALSE(SendSummaryShown(1, 0));
  EXPECT_TRUE(SendSummaryShown(1, 1));
  EXPECT_FALSE(SendSummaryShown(2, 1));
}

// ---- receiving ----

class MailReceiveTest : public ::testing::Test {
protected:
  // POP3 and IMAP4 get separate users, so a message delivered for one kind can't turn up in the
  // other's mailbox. Reset comes last because it empties the Maildirs of both accounts.
  MailReceiveTest() : Servers(TMailServers::Get()) {
    Pop = Servers.Account("rcvpop");
    Imap = Servers.Account("rcvimap");
    Reset();
  }
  // A fresh database for the next case.
  void Reset() {
    nettest::EmptyMaildir(Pop.Maildir);
    nettest::EmptyMaildir(Imap.Maildir);
    // Assigning the new module directly would build it while the old one is still alive, since the
    // right side is evaluated before the old pointer is released. The explicit reset destroys the
    // old one first.
    Mail.reset();  // one data module at a time
    Mail = std::make_unique<TMailDataModule>();
    // A new Dm knows nothing of the former one's setup: the threads, progress window, certificate
    // authority, shell and settings are given to it again. A test that changes one of them must do
    // so after its own call of Reset.
    RegisterMailThreads(Mail->Dm);
    Mail->Dm.MailProgress = &Mail->Progress;
    Mail->Dm.RootCertFile = Servers.CA();
    // An empty recorder, so that a later check for a non-empty Alerts can't be met by an alert of
    // an earlier run.
    Shell = TRecordingShell();
    Mail->Dm.ReminderShell = &Shell;
    // State 0 shows the summary after every run, which is what lets the tests read the outcome
    // from Shell.Alerts.
    Mail->Dm.Settings.AlertOnRecvDisplayState = 0;
    Mail->Dm.Settings.HideMailCheckProgress = false;
    Inbox = Mail->Dm.GetTopFolderId(MailInboxFolderType);
  }
  Tdm& Dm() { return Mail->Dm; }
  // Kind is 0 for POP3, 1 for IMAP4 and 2 for a feed. For a feed PortKey is not the name of a port
  // but the feed's address, which goes into the host field. An empty Password means the user's
  // right one. The result identifies the account in its keys and in EmailAccounts.
  Integer AddAccount(const WideString& Name, Integer Kind, const nettest::TAccount& User, const std::string& PortKey,
                     Integer SSLType, bool Keep, const std::string& Password = std::string()) {
    TMailAccItemData a = Mail->Account(Name, Kind, W(Kind == 2 ? PortKey : Servers.Host()));
    // IMAP4 accounts use the same POP3 fields for host, port and login.
    if (Kind != 2) a.POP3port = Servers.Port(PortKey);
    // The servers' certificate is made out to localhost.
    if (Kind != 2 && SSLType != 0) a.POP3Host = u"localhost";
    a.POP3username = W(User.User);
    a.POP3password = W(Password.empty() ? User.Password : Password);
    a.POP3SSLType = SSLType;
    a.KeepOnServer = Keep;
    return Mail->Insert(a);
  }
  // Returns the exact bytes delivered, for comparison with the stored body. Date is handed to the
  // server delivery and doesn't change the Date header, which MailText keeps fixed.
  std::string Deliver(const nettest::TAccount& User, const std::string& Subject, const std::string& Date = "") {
    const std::string marker = nettest::UniqueMarker();
    const std::string bytes = MailText(User.User + "@example.test", Subject, marker);
    Servers.Deliver(User, bytes, Date);
    return bytes;
  }
  // Runs one check the way the user starts it, through the action, and returns when it has ended.
  // The action is updated first so that Enabled reflects the present state. A failed ASSERT leaves
  // this method only; the calling test goes on.
  void Check() {
    Dm().actStartCheckingMails->Update();
    ASSERT_TRUE(Dm().actStartCheckingMails->Enabled());
    Dm().actStartCheckingMails->Execute();
    // Both flags are needed. MailCancel is also true while a cancelled run is still winding down,
    // and MailReceiving alone could be false before the run has begun.
    ASSERT_TRUE(Mail->RunUntil([&] { return Dm().MailCancel && !Dm().MailReceiving; })) << "the check did not end";
  }
  // The stored bodies as raw bytes, in sorted order. Whoever compares them with delivered messages
  // must sort those too.
  std::vector<std::string> Bodies() {
    std::vector<Integer> ids;
    {
      // The ids are collected first, and the inner scope ends the query before the table cursor is
      // moved about.
      TPlixDBQuery q(&Dm().VxOrg());
      q.SetDatabaseName(Dm().VxOrg().DatabaseName());
      q.GetSQL().SetText(u"SELECT id FROM EmailBody;");
      q.Open();
      for (q.First(); !q.GetEof(); q.Next()) ids.push_back(q.GetInteger("id"));
    }
    std::vector<std::string> bodies;
    TPlixDBTable& table = Dm().Table("EmailBody");
    for (Integer id : ids) {
      EXPECT_TRUE(table.Locate("id", Variant(id), {}));
      std::string text;
      // A row without a stream still adds an empty string, so the number of results equals the
      // number of rows.
      if (auto blob = table.CreateBlobStream("Body", TPlixDBTable::bsRead)) {
        text.resize(static_cast<size_t>(blob->Size()));
        if (!text.empty()) blob->ReadBuffer(text.data(), static_cast<Int64>(text.size()));
      }
      bodies.push_back(text);
    }
    std::sort(bodies.begin(), bodies.end());
    return bodies;
  }
  void Exec(const WideString& Sql) {
    TPlixDBQuery q(&Dm().VxOrg());
    q.SetDatabaseName(Dm().VxOrg().DatabaseName());
    q.GetSQL().SetText(Sql);
    q.ExecSQL();
  }
  // Prefix is pasted into the LIKE pattern as it is: it must not contain a quote, and % or _ in it
  // would act as wildcards. The trailing space that callers give after an account id matters:
  // "POP3 1 " leaves out the keys of account 12, "POP3 1" would count them.
  Integer Keys(const std::string& Prefix) {
    return Mail->Count(u"pop3UIDL", u"MsgId LIKE '" + W(Prefix) + u"%'");
  }

  const TMailServers& Servers;
  nettest::TAccount Pop, Imap;
  std::unique_ptr<TMailDataModule> Mail;
  TRecordingShell Shell;
  Integer Inbox = 0;
};

TEST_F(MailReceiveTest, EachKindAndSecurityStoresTwoMessagesOnce) {
  const struct {
    const char* Name;
    Integer Kind;
    const char* Port;
    Integer SSL;
    bool Keep;
  } runs[] = {
      {"POP3 plain", 0, "POP3_PORT", 0, false},     {"POP3 implicit TLS", 0, "POP3S_PORT", 1, false},
      {"POP3 kept on server", 0, "POP3_PORT", 0, true}, {"IMAP4 plain", 1, "IMAP_PORT", 0, false},
      {"IMAP4 TLS", 1, "IMAPS_PORT", 5, false},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.Name);
    // Each kind starts with empty mailboxes and a new database, so the counts below are absolute
    // numbers.
    Reset();
    const nettest::TAccount& user = run.Kind == 0 ? Pop : Imap;
    const Integer id = AddAccount(W(run.Name), run.Kind, user, run.Port, run.SSL, run.Keep);
    std::vector<std::string> delivered{Deliver(user, "One"), Deliver(user, "Two")};
    // The order in which the server lists the two is not what is tested; Bodies sorts its result
    // in the same way.
    std::sort(delivered.begin(), delivered.end());
    // Folder counts are compared with their value before the run, so the test doesn't depend on
    // what a new database holds.
    const Integer before = Mail->NumOfItems(Inbox);
    Check();
    EXPECT_EQ(Mail->Count(u"EmailList"), 2);
    EXPECT_EQ(Mail->Count(u"EmailBody"), 2);
    EXPECT_EQ(Bodies(), delivered) << "the bodies are the delivered files";
    EXPECT_EQ(Mail->NumOfItems(Inbox), before + 2);
    EXPECT_FALSE(Mail->Value(u"SELECT LastRecd FROM EmailAccounts WHERE id = " + W(S(id)) + u";").empty());
    if (run.Kind == 0) {
      EXPECT_EQ(Keys("POP3 " + S(id) + " "), 3) << "two keys and the marker";
      // Without KeepOnServer the POP3 run must have deleted both files once they were stored; with
      // it both must still be there.
      EXPECT_EQ(nettest::MaildirFiles(user.Maildir).size(), run.Keep ? 2u : 0u);
    } else {
      EXPECT_EQ(Keys("<"), 2) << "the Message-IDs";
    }
    ASSERT_FALSE(Shell.Alerts.empty());
    EXPECT_EQ(Shell.Alerts.back().rfind("There are 2 new messages in Vellumix.", 0), 0u) << Shell.Alerts.back();
    EXPECT_EQ(Shell.Kinds.back(), ReceiveAlertKind);
    // The same account again. For the POP3 account that keeps its mail, both messages are still on
    // the server, so the stored keys alone prevent a second copy.
    Check();
    EXPECT_EQ(Mail->Count(u"EmailList"), 2) << "a second run stores nothing";
    EXPECT_EQ(Mail->NumOfItems(Inbox), before + 2);
    EXPECT_EQ(Shell.Alerts.back(), "There are no new messages.");
  }
}

// The messages window open on the Inbox while a check runs: the message
// stored there joins the list at the top level and the folder's counts grow;
// a folder not shown keeps its list.
TEST_F(MailReceiveTest, AMessageReceivedWhileItsFolderIsShownJoinsTheOpenList) {
  AddAccount(u"POP3 plain", 0, Pop, "POP3_PORT", 0, false);
  VclTest::Begin();
  // The form is given no data module, so the global one has to point at the fixture's while the
  // form lives. It is cleared after the inner scope has destroyed the form.
  dm = &Dm();
  {
    TMailsForm form(nullptr);
    // This entry is how the receive thread's side finds the open window.
    Dm().SectionForms[static_cast<size_t>(SectionMessages)] = &form;
    Dm().SelectNodeById(form.vstMailsTree, Inbox);
    ASSERT_EQ(form.CurrentNode.id, Inbox);
    const Integer rows = static_cast<Integer>(form.vstMailsList->RootNodeCount());
    const Integer items = form.ItemCount;
    // The node belongs to the folder tree, not to the message list, so it stays usable after
    // another folder is selected and is read again further down.
    TFolderNodeData* node = form.vstMailsTree->GetNodeRecord<TFolderNodeData>(
        Dm().FindNodeById(form.vstMailsTree, Inbox));
    ASSERT_NE(node, nullptr);
    const Integer treeItems = node->NumOfItems;
    Deliver(Pop, "Arrives while shown");
    Check();
    EXPECT_EQ(form.ItemCount, items + 1);
    EXPECT_EQ(form.UnreadCount, 1);
    ASSERT_EQ(static_cast<Integer>(form.vstMailsList->RootNodeCount()), rows + 1);
    bool found = false;
    // Looks at the direct children of the root only, so a row filed under a group would not be
    // found. Row may return null, and such nodes are skipped.
    for (Cardinal i = 0; i < form.vstMailsList->RootNodeCount(); ++i)
      if (const TMailListRow* row = form.Row(form.vstMailsList->RootNode()->Child(i)))
        found = found || row->Subject == u"Arrives while shown";
    EXPECT_TRUE(found);
    EXPECT_EQ(node->NumOfItems, treeItems + 1);

    // Shown: the Sent folder; a message for the Inbox leaves its list alone.
    Dm().SelectNodeById(form.vstMailsTree, Dm().GetTopFolderId(1340));
    // Taken after the switch to the other folder; from here on ItemCount is about that folder's
    // list.
    const Integer sentItems = form.ItemCount;
    Deliver(Pop, "Not for this list");
    Check();
    EXPECT_EQ(form.ItemCount, sentItems);
    EXPECT_EQ(node->NumOfItems, treeItems + 2) << "the Inbox node still counts it";
    // The entry must go before the scope ends, otherwise the data module would keep a pointer to a
    // destroyed form.
    Dm().SectionForms[static_cast<size_t>(SectionMessages)] = nullptr;
  }
  dm = nullptr;
  VclTest::End();
}

TEST_F(MailReceiveTest, AnImap4AccountNeverCheckedSearchesEverythingThenFromItsLastCheck) {
  AddAccount(u"IMAP4", 1, Imap, "IMAP_PORT", 0, false);
  // An old internal date: only a search from 31 December 1899 finds it.
  Deliver(Imap, "Old one", "2001-02-03 04:05:06");
  Check();
  EXPECT_EQ(Mail->Count(u"EmailList"), 1);
  Deliver(Imap, "Old two", "2001-02-04 04:05:06");
  // "Old two" is a new message with a key not yet stored, so only its internal date of 2001 can
  // keep it out. The first check has set the date that this search starts from.
  Check();
  EXPECT_EQ(Mail->Count(u"EmailList"), 1) << "SINCE the last check leaves the old date out";
}

TEST_F(MailReceiveTest, StatusLinesComeInOrder) {
  const THttpTestServer& http = THttpTestServer::Get();
  AddAccount(u"A POP3", 0, Pop, "POP3_PORT", 0, false);
  AddAccount(u"B IMAP4", 1, Imap, "IMAP_PORT", 0, false);
  // The feed takes its address from PortKey; Pop merely fills the login fields.
  AddAccount(u"C feed", 2, Pop, http.Url("/feed.rss"), 0, false);
  Deliver(Pop, "P1");
  Deliver(Pop, "P2");
  Deliver(Imap, "I1");
  Check();
  // The message number runs on across accounts: two POP3 messages, then the IMAP4 one is number 3.
  // The accounts are named A, B and C so that the expected order is also the order of their names.
  std::vector<std::string> wanted{"update Examining existing 2 messages on server...", "update Receiving message 1 of 2",
                                  "update Receiving message 2 of 2", "update IMAP4 message 3",
                                  "update Getting Feed: " + ExtractURLHost(http.Url("/feed.rss")) + "..."};
  // Looks for the wanted lines as a subsequence: at moves on only when the next wanted line comes
  // by, and other calls in between are ignored. A line that comes too early doesn't count, so the
  // first one missing or misplaced is the one reported.
  size_t at = 0;
  for (const std::string& call : Mail->Progress.Calls)
    if (at < wanted.size() && call == wanted[at]) ++at;
  EXPECT_EQ(at, wanted.size()) << (at < wanted.size() ? wanted[at] : "") << " is missing or out of order";
  // Two by POP3, one by IMAP4 and two feed items.
  EXPECT_EQ(Mail->Count(u"EmailList"), 5);
}

TEST_F(MailReceiveTest, PopKeysBelongToTheirAccount) {
  // Two accounts on one mailbox see equal UIDLs: each stores its own copy.
  const Integer a = AddAccount(u"A", 0, Pop, "POP3_PORT", 0, true);
  // Both accounts keep their mail on the server. Otherwise the first one to be checked would empty
  // the mailbox before the second had seen it.
  const Integer b = AddAccount(u"B", 0, Pop, "POP3_PORT", 0, true);
  Deliver(Pop, "Shared one");
  Deliver(Pop, "Shared two");
  Check();
  EXPECT_EQ(Mail->Count(u"EmailList"), 4);
  EXPECT_EQ(Keys("POP3 " + S(a) + " "), 3);
  EXPECT_EQ(Keys("POP3 " + S(b) + " "), 3);
}

TEST_F(MailReceiveTest, BareKeysOfAnEarlierVersionCountUntilTheFirstScan) {
  const Integer a = AddAccount(u"A", 0, Pop, "POP3_PORT", 0, true);
  Deliver(Pop, "Read before");
  Deliver(Pop, "Read before too");
  Check();
  ASSERT_EQ(Mail->Count(u"EmailList"), 2);
  std::vector<std::string> bare;
  {
    TPlixDBQuery q(&Dm().VxOrg());
    q.SetDatabaseName(Dm().VxOrg().DatabaseName());
    q.GetSQL().SetText(u"SELECT MsgId FROM pop3UIDL;");
    q.Open();
    for (q.First(); !q.GetEof(); q.Next()) {
      const std::string key = UTF8Encode(q.GetFieldText(0));
      // Turns an account key into a bare one by taking what follows the last space: "POP3 12
      // whqtsw" becomes "whqtsw". The marker row is no message key and is left out.
      if (key.find("legacy") == std::string::npos) bare.push_back(key.substr(key.rfind(' ') + 1));
    }
  }
  ASSERT_EQ(bare.size(), 2u);
  // The database as an earlier version left it: bare UIDLs only.
  Exec(u"DELETE FROM pop3UIDL;");
  for (const std::string& key : bare) ASSERT_TRUE(Dm().AddPop3UIDL(key));
  const Integer b = AddAccount(u"B", 0, Pop, "POP3_PORT", 0, true);
  // Limits the next check to this account, so that A doesn't scan too and add keys and a marker of
  // its own.
  Dm().OneAccountToCheck = b;
  Check();
  EXPECT_EQ(Mail->Count(u"EmailList"), 2) << "nothing is fetched again";
  EXPECT_EQ(Keys("POP3 " + S(b) + " "), 3) << "the keys taken over and the marker";
  // Once marked, bare keys no longer count for that account: A's marker
  // without its keys fetches both again.
  ASSERT_TRUE(Dm().AddPop3UIDL(Pop3LegacyMarker(a)));
  // The bare keys are still in the table, yet the marker just added says that A has had its first
  // scan. Both messages are fetched again: 2 + 2 = 4.
  Dm().OneAccountToCheck = a;
  Check();
  EXPECT_EQ(Mail->Count(u"EmailList"), 4);
  // B has its own keys for the first two messages, so only the new one is added: 4 + 1 = 5.
  Deliver(Pop, "New for B");
  Dm().OneAccountToCheck = b;
  Check();
  EXPECT_EQ(Mail->Count(u"EmailList"), 5);
}

TEST_F(MailReceiveTest, AFailedStoreDeletesNothingAndIsFetchedAgain) {
  // The account does not keep mail on the server, so a delete sent in spite of the failed store
  // would show in the Maildir.
  AddAccount(u"A", 0, Pop, "POP3_PORT", 0, false);
  Deliver(Pop, "Kept one");
  Deliver(Pop, "Kept two");
  // Every body row fails to post.
  Dm().Table("EmailBody").EngineTable()->BeforePost = [](TDataSet*) { throw Exception("disk full"); };
  Check();
  EXPECT_EQ(Mail->Count(u"EmailList"), 0);
  EXPECT_EQ(nettest::MaildirFiles(Pop.Maildir).size(), 2u) << "nothing deleted";
  ASSERT_FALSE(Shell.Alerts.empty());
  EXPECT_EQ(Shell.Alerts.back().rfind("No Mail was received due to errors.", 0), 0u) << Shell.Alerts.back();
  EXPECT_NE(Shell.Alerts.back().find("disk full"), std::string::npos);
  // The marker is left out of the count because the scan itself may write it. What must not exist
  // is a message key: it would make the next check skip a message that was never stored.
  EXPECT_EQ(Mail->Count(u"pop3UIDL", u"MsgId NOT LIKE '%legacy read'"), 0) << "no key without its message";
  // With the hook gone the same two messages must arrive and only then leave the server, which
  // shows that the failed run left nothing behind that blocks them.
  Dm().Table("EmailBody").EngineTable()->BeforePost = nullptr;
  Check();
  EXPECT_EQ(Mail->Count(u"EmailList"), 2);
  EXPECT_EQ(nettest::MaildirFiles(Pop.Maildir).size(), 0u);
}

TEST_F(MailReceiveTest, CancelStopsALargeScanAndTheSummaryTellsWhatWasStored) {
  AddAccount(u"Big", 0, Pop, "POP3_PORT", 0, true);
  // 200 messages straight into the Maildir (Dovecot takes new/ as it is).
  for (int i = 0; i < 200; ++i) {
    std::ofstream out(Pop.Maildir + "/new/" + S(1000000 + i) + ".big.test", std::ios::binary);
    out << MailText("rcvpop@example.test", "Big " + S(i), nettest::UniqueMarker());
  }
  // The status line for a message comes before the message is stored, so a cancel at number 3
  // leaves exactly messages 1 and 2.
  TCancellingProgress atThird(Dm(), "Receiving message 3 of 200");
  Dm().MailProgress = &atThird;
  Check();
  EXPECT_EQ(Mail->Count(u"EmailList"), 2);
  ASSERT_FALSE(Shell.Alerts.empty());
  EXPECT_EQ(Shell.Alerts.back().rfind("There are 2 new messages in Vellumix.", 0), 0u) << Shell.Alerts.back();
  EXPECT_FALSE(Contains(atThird.Calls, "Receiving message 4 of 200")) << "later updates are ignored";

  // Cancelled during the scan: no message fetched, the scan not complete.
  TCancellingProgress atScan(Dm(), "Examining existing");
  Dm().MailProgress = &atScan;
  // A scan that was cut short must not record any key. Keys for messages not yet fetched would
  // hide them from the next check.
  const Integer keys = Mail->Count(u"pop3UIDL");
  Check();
  EXPECT_EQ(Mail->Count(u"EmailList"), 2);
  EXPECT_EQ(Mail->Count(u"pop3UIDL"), keys);
  EXPECT_FALSE(Contains(atScan.Calls, "Receiving message"));
  // Both cancelling windows are locals of this test, while the data module lives on in the
  // fixture, so its pointer is turned back to the fixture's window.
  Dm().MailProgress = &Mail->Progress;
}

TEST_F(MailReceiveTest, AlertsListFourMessagesAndHiddenProgressWritesTheStatusBars) {
  AddAccount(u"A POP3", 0, Pop, "POP3_PORT", 0, false);
  TMailRule rule;
  rule.Active = true;
  // The rule only marks messages for the alert and leaves them in the folder they would go to
  // anyway.
  rule.PutInFolder = false;
  rule.ShowInAlert = true;
  rule.Conditions = std::make_unique<AnsiString>();  // an empty stream matches every message
  Dm().MailRules.push_back(std::move(rule));
  ASSERT_TRUE(Dm().SaveMailRules());
  // The angle brackets in the subject are there to show whether the alert escapes it.
  for (int i = 1; i <= 5; ++i) Deliver(Pop, "Alerted <" + S(i) + ">");
  Dm().Settings.HideMailCheckProgress = true;
  Check();
  EXPECT_EQ(Mail->Count(u"EmailList"), 5);
  EXPECT_FALSE(Contains(Mail->Progress.Calls, "show")) << "no window with HideMailCheckProgress";
  EXPECT_FALSE(Contains(Mail->Progress.Calls, "update"));
  // With the window hidden, the same progress text goes to the shell, with the account's name put
  // in front.
  EXPECT_TRUE(Contains(Shell.Statuses, "Checking Messages - A POP3: Receiving message 1 of 5"));
  EXPECT_EQ(Shell.Statuses.back(), "There are 5 new messages");
  ASSERT_FALSE(Shell.Alerts.empty());
  const std::string& alert = Shell.Alerts.back();
  size_t lines = 0;
  // Counts the entries of the list. Each search starts one character after the last hit, so no
  // entry is counted twice. Five messages were stored and the headline says five, but only four
  // are listed.
  for (size_t at = alert.find("<BR>From: "); at != std::string::npos; at = alert.find("<BR>From: ", at + 1)) ++lines;
  EXPECT_EQ(lines, 4u) << alert;
  EXPECT_NE(alert.find("Alerted &lt;1&gt;"), std::string::npos) << "subjects are escaped";
  EXPECT_EQ(alert.find("Alerted <"), std::string::npos);
}

TEST_F(MailReceiveTest, FeedsOverHttpAndHttps) {
  const THttpTestServer& http = THttpTestServer::Get();
  // The feed server's authority for https.
  Dm().RootCertFile = http.CA();
  const Integer plain = AddAccount(u"Plain feed", 2, Pop, http.Url("/feed.rss"), 0, false);
  Check();
  EXPECT_EQ(Mail->Count(u"EmailList"), 2);
  EXPECT_EQ(Mail->Count(u"EmailList", u"MailType = 2"), 2);
  // A feed account has a folder of its own, so the items are looked for there and not in the
  // Inbox.
  const Integer folder =
      Mail->Number(u"SELECT FolderId AS N FROM EmailAccounts WHERE id = " + W(S(plain)) + u";");
  EXPECT_EQ(Mail->Count(u"EmailList", u"FolderId = " + W(S(folder))), 2) << "filed in the feed's folder";
  EXPECT_EQ(Keys("http://127.0.0.1/"), 2) << "the item links are the keys";
  Check();
  EXPECT_EQ(Mail->Count(u"EmailList"), 2) << "a second run stores nothing";

  // The stored form, read by Python's email package.
  const std::vector<std::string> bodies = Bodies();
  ASSERT_FALSE(bodies.empty());
  TTestFolder folderOnDisk;
  const std::string file = folderOnDisk.Path() + "/item.eml";
  // The unnamed stream is destroyed at the end of this statement, so the file is written and
  // closed before Python opens it.
  std::ofstream(file, std::ios::binary) << bodies[0];
  // Prints the header names on one line, separated by spaces, and the feed address on the next.
  const std::string command = "python3 -c \"import email,sys; m=email.message_from_binary_file(open(sys.argv[1],'rb')); "
                              "print(' '.join(m.keys())); print(m['X-FeedURL'])\" " + file;
  std::string output;
  // If the command can't be started the output stays empty and the expectations below fail, so a
  // missing interpreter doesn't pass unnoticed.
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, p) != nullptr) output += buffer;
    ::pclose(p);
  }
  // With the line end turned into a space, the last name on the line is also followed by one, and
  // all names can be searched for in the same form.
  std::string flat = output;
  std::replace(flat.begin(), flat.end(), '\n', ' ');
  size_t at = 0;
  for (const char* name : {"Content-Type", "Content-Transfer-Encoding", "X-Mailer", "X-FeedURL", "X-ArticleLink",
                           "X-UIDL", "X-Subject"}) {
    // Each search starts where the previous name was found, so a header out of order is not found.
    // After a miss the position stays where it was and the remaining names are still checked.
    const size_t found = flat.find(std::string(name) + " ", at);
    EXPECT_NE(found, std::string::npos) << name << " in order in: " << output;
    if (found != std::string::npos) at = found;
  }
  EXPECT_NE(output.find(http.Url("/feed.rss")), std::string::npos) << output;

  // https, a 404 (skipped silently) and an address without a scheme.
  Reset();
  // Reset has built a new data module with the mail servers' authority, so the feed server's has
  // to be set again.
  Dm().RootCertFile = http.CA();
  AddAccount(u"TLS feed", 2, Pop, http.TlsUrl("/feed.rss"), 0, false);
  AddAccount(u"Gone feed", 2, Pop, http.Url("/404"), 0, false);
  AddAccount(u"No scheme", 2, Pop, "127.0.0.1:" + S(http.Port()) + "/feed.rss", 0, false);
  Check();
  EXPECT_EQ(Mail->Count(u"EmailList"), 2);
  ASSERT_FALSE(Shell.Alerts.empty());
  EXPECT_EQ(Shell.Alerts.back().rfind("There are 2 new messages in Vellumix.", 0), 0u) << Shell.Alerts.back();
}

TEST_F(MailReceiveTest, NoPasswordIsShownLoggedOrStored) {
  // Unique to this run, so a match in the server's log can't come from an earlier one.
  const std::string secret = "Wr0ng-" + nettest::UniqueMarker();
  AddAccount(u"Wrong password", 0, Pop, "POP3_PORT", 0, false, secret);
  AddAccount(u"Right password", 1, Imap, "IMAP_PORT", 0, false);
  Deliver(Imap, "Arrives");
  Check();
  EXPECT_EQ(Mail->Count(u"EmailList"), 1);
  // Everything the user could have seen: progress calls, alerts and status lines.
  std::vector<std::string> all = Mail->Progress.Calls;
  all.insert(all.end(), Shell.Alerts.begin(), Shell.Alerts.end());
  all.insert(all.end(), Shell.Statuses.begin(), Shell.Statuses.end());
  // The right password is looked for as well as the wrong one. The column must not contain the
  // clear text either, so the stored value has to differ from what was entered.
  for (const std::string& password : {secret, Imap.Password}) {
    EXPECT_FALSE(Contains(all, password));
    EXPECT_EQ(Mail->Count(u"EmailAccounts", u"POP3password LIKE '%" + W(password) + u"%'"), 0);
  }
  for (const char* log : {"/dovecot/dovecot.log"}) {
    std::ifstream in(Servers.Value("MAIL_ROOT") + log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find(secret), std::string::npos);
  }
  // State 1 shows a summary only when there were errors. The IMAP4 message is already stored and
  // the POP3 login fails again, so this run has nothing new and one error.
  Dm().Settings.AlertOnRecvDisplayState = 1;
  Shell.Alerts.clear();
  Check();
  ASSERT_EQ(Shell.Alerts.size(), 1u) << "state 1 shows the summary after the error";
  EXPECT_EQ(Shell.Alerts[0].rfind("No Mail was received due to errors.<br><b>", 0), 0u) << Shell.Alerts[0];
}

// ---- sending ----

class MailSendTest : public ::testing::Test {
protected:
  // Received copies are looked for in To's SmtpMaildir, so that one is emptied. To.Maildir, which
  // POP3 reads, is not touched here; a test that receives has to empty it itself.
  MailSendTest() : Servers(TMailServers::Get()), To(Servers.Account("sndsmtp")) {
    nettest::EmptyMaildir(To.SmtpMaildir);
    RegisterMailThreads(Dm);
    Dm.MailProgress = &Mail.Progress;
    Dm.RootCertFile = Servers.CA();
    Dm.ReminderShell = &Shell;
    Dm.Settings.AlertOnSendDisplayState = 0;
    Outbox = Dm.GetTopFolderId(MailOutboxFolderType);
    Sent = Dm.GetTopFolderId(MailSentFolderType);
  }
  // Adds the account "Sender 0", "Sender 1" and so on. The send list is ordered by name, so the
  // position of an account equals its number up to "Sender 9"; "Sender 10" would sort before
  // "Sender 2". User and password are set even when Login is false.
  void Account(Integer SSLType, const std::string& PortKey, bool Login) {
    TMailAccItemData a = Mail.Account(W("Sender " + S(FAccounts++)), 0, W(Servers.Host()));
    a.SMTPport = Servers.Port(PortKey);
    a.SMTPlogin = Login;
    a.SMTPusername = W(To.User);
    a.SMTPpassword = W(To.Password);
    a.SMTPSSLType = SSLType;
    if (SSLType != 0) a.SMTPHost = u"localhost";
    Mail.Insert(a);
  }
  // A composed message in the Outbox; its id.
  Integer Compose(const std::string& Recipient, const std::string& Marker) {
    TIdMessage m;
    m.From.Address = u"alice@example.test";
    m.Recipients.Add(u"", W(Recipient));
    // The additional blind recipient makes the server deliver two copies, which lets a test check
    // that neither tells of the other.
    m.BccList.Add(u"", W(To.User + "-blind@example.test"));
    m.Subject = W("Sent " + Marker);
    m.MsgId = "<" + Marker + "@example.test>";
    m.Body.Add("Hello " + Marker);
    EXPECT_TRUE(Dm.StoreComposedMessage(Outbox, -1, false, 0, m, 0));
    // Holds the id of the latest store only, so it has to be read before anything else is stored.
    return Dm.LastStoredMailId;
  }
  // Goes from the message row to its body by BodyId, as the two tables have ids of their own.
  std::string StoredBody(Integer Id) {
    TPlixDBTable& list = Dm.Table("EmailList");
    TPlixDBTable& bodies = Dm.Table("EmailBody");
    EXPECT_TRUE(list.Locate("id", Variant(Id), {}));
    EXPECT_TRUE(bodies.Locate("id", Variant(list.GetInteger("BodyId")), {}));
    std::string text;
    if (auto blob = bodies.CreateBlobStream("Body", TPlixDBTable::bsRead)) {
      text.resize(static_cast<size_t>(blob->Size()));
      if (!text.empty()) blob->ReadBuffer(text.data(), static_cast<Int64>(text.size()));
    }
    return text;
  }
  void Send(Integer Index, Integer Id) {
    // Index is a position in the loaded account list, so accounts added since the last load have
    // to be read in first. Id is the message's row in EmailList.
    Dm.LoadMailAccounts();
    Dm.StartSendingMail(Index, Id);
    ASSERT_TRUE(Mail.RunUntil([&] { return Dm.MailCancel && !Dm.MailSending; }));
  }
  Integer FolderOf(Integer Id) {
    return Mail.Number(u"SELECT FolderId AS N FROM EmailList WHERE id = " + W(S(Id)) + u";");
  }
  Integer ReadCount(Integer Folder) {
    return Mail.Number(u"SELECT numofread_user1 AS N FROM Folders WHERE id = " + W(S(Folder)) + u";");
  }

  const TMailServers& Servers;
  nettest::TAccount To;
  TMailDataModule Mail;
  // Refers into Mail and so must be declared after it; members are initialised in the order of
  // their declaration.
  Tdm& Dm = Mail.Dm;
  TRecordingShell Shell;
  Integer Outbox = 0, Sent = 0;
  Integer FAccounts = 0;
};

// Removes every CR, so that stored and delivered text can be compared whatever line ends the two
// sides use.
std::string WithoutCR(std::string Text) {
  Text.erase(std::remove(Text.begin(), Text.end(), '\r'), Text.end());
  return Text;
}

// Drops the lines that begin with "Bcc:", in exactly this spelling. It works line by line over the
// whole text, body included, and a folded continuation line would stay.
std::string WithoutBccLine(const std::string& Text) {
  std::string out;
  size_t at = 0;
  while (at < Text.size()) {
    size_t end = Text.find('\n', at);
    // end is one past the line feed, so a kept line keeps its line end. A last line without one
    // runs to the end of the text, which also ends the loop.
    end = end == std::string::npos ? Text.size() : end + 1;
    const std::string line = Text.substr(at, end - at);
    if (line.rfind("Bcc:", 0) != 0) out += line;
    at = end;
  }
  return out;
}

TEST_F(MailSendTest, EachSecurityOnItsPortSendsAndFilesInSent) {
  const struct {
    Integer SSL;
    const char* Port;
    bool Login;
    bool Sends;
  } runs[] = {
      {0, "SMTP_NOAUTH_PORT", false, true},  // plain
      {1, "SMTP_PORT", true, true},          // STARTTLS required, with a login
      {5, "SMTP_PORT", true, true},          // STARTTLS when offered
      {5, "SMTP_NOAUTH_PORT", false, true},  // not offered, no login: plain
      {1, "SMTP_NOTLS_PORT", true, false},   // required but not offered
      {5, "SMTP_NOTLS_PORT", true, false},   // a login never goes without TLS
  };
  Integer index = 0;
  for (const auto& run : runs) {
    SCOPED_TRACE(std::to_string(run.SSL) + " " + run.Port);
    Account(run.SSL, run.Port, run.Login);
    const std::string marker = nettest::UniqueMarker();
    const Integer id = Compose(To.User + "@example.test", marker);
    // Read before the send, so that the comparison is with what was composed and not with what the
    // send may have left.
    const std::string stored = StoredBody(id);
    const Integer sentBefore = Mail.NumOfItems(Sent), readBefore = ReadCount(Sent);
    const Integer outboxBefore = Mail.NumOfItems(Outbox);
    Send(index, id);
    // The send list is in Name order: the one just added is the last.
    ++index;
    ASSERT_FALSE(Shell.Alerts.empty());
    EXPECT_EQ(Shell.Kinds.back(), SendAlertKind);
    if (run.Sends) {
      // The Bcc recipient's copy lands in the same Maildir.
      const auto arrived = nettest::WaitForMessages(To.SmtpMaildir, marker, 2);
      ASSERT_EQ(arrived.size(), 2u);
      const std::string wanted = WithoutBccLine(WithoutCR(stored));
      const std::string got = WithoutCR(arrived[0].Bytes);
      // Guards the subtraction in the next step: the sizes are unsigned, and a shorter text would
      // wrap around to a huge start position.
      ASSERT_GE(got.size(), wanted.size());
      // The server puts its own delivery lines in front, so only the tail of the received text is
      // compared with the stored one.
      EXPECT_EQ(got.substr(got.size() - wanted.size()), wanted) << "the stored body less Bcc";
      // The two copies come in either order, and the server's delivery
      // lines of the blind copy name its own recipient: the blind address
      // must be absent from the other copy, and no copy carries a Bcc line.
      Integer withoutBlind = 0;
      for (const auto& copy : arrived) {
        // The line feed put in front lets a Bcc header on the very first line match "\nBcc:" too.
        const std::string text = "\n" + WithoutCR(copy.Bytes);
        EXPECT_EQ(text.find("\nBcc:"), std::string::npos);
        if (text.find("-blind@") == std::string::npos) ++withoutBlind;
      }
      EXPECT_EQ(withoutBlind, 1);
      EXPECT_EQ(FolderOf(id), Sent);
      EXPECT_EQ(Mail.NumOfItems(Sent), sentBefore + 1);
      // A sent message counts as read in its new folder, so both numbers go up by one.
      EXPECT_EQ(ReadCount(Sent), readBefore + 1);
      EXPECT_EQ(Mail.NumOfItems(Outbox), outboxBefore) << "the Outbox is not shown";
      EXPECT_EQ(Shell.Alerts.back().rfind("1 messages was sent successfully.", 0), 0u) << Shell.Alerts.back();
    } else {
      // After a failure the message stays where it was and can be sent again.
      EXPECT_EQ(FolderOf(id), Outbox);
      EXPECT_EQ(Mail.NumOfItems(Sent), sentBefore);
      EXPECT_EQ(Shell.Alerts.back().rfind("No messages were sent due to errors.<br><b>", 0), 0u)
          << Shell.Alerts.back();
      EXPECT_EQ(Shell.Alerts.back().find(To.Password), std::string::npos);
    }
  }
}

TEST_F(MailSendTest, TheShownOutboxCountsDownARefusedRecipientStaysAndBadRowsEndQuietly) {
  Account(0, "SMTP_NOAUTH_PORT", false);
  // Tells the send that the user is looking at the Outbox. This is what makes its counts go down;
  // in the test before, where it is not shown, they stay as they were.
  Dm.CurrentFolderType = MailOutboxFolderType;
  const Integer id = Compose(To.User + "@example.test", nettest::UniqueMarker());
  const Integer outboxBefore = Mail.NumOfItems(Outbox), outboxRead = ReadCount(Outbox);
  Send(0, id);
  EXPECT_EQ(FolderOf(id), Sent);
  EXPECT_EQ(Mail.NumOfItems(Outbox), outboxBefore - 1);
  EXPECT_EQ(ReadCount(Outbox), outboxRead - 1);

  const Integer refused = Compose("refused@example.test", nettest::UniqueMarker());
  Send(0, refused);
  EXPECT_EQ(FolderOf(refused), Outbox);
  ASSERT_FALSE(Shell.Alerts.empty());
  // The server's own reply code has to reach the user with the alert.
  EXPECT_NE(Shell.Alerts.back().find("550"), std::string::npos) << Shell.Alerts.back();

  // With the Sent folder known to the messages window, that one is used.
  const Integer other = Dm.GetTopFolderId(1320);
  Dm.SentFolderId = other;
  const Integer moved = Compose(To.User + "@example.test", nettest::UniqueMarker());
  Send(0, moved);
  EXPECT_EQ(FolderOf(moved), other);

  // First a message id that doesn't exist, then account position 5 in a list of one. Neither may
  // add an alert, but the progress window must still be closed at the end.
  const size_t alerts = Shell.Alerts.size();
  Send(0, 999999);
  Send(5, id);
  EXPECT_EQ(Shell.Alerts.size(), alerts) << "a missing row or account ends without an alert";
  EXPECT_EQ(Mail.Progress.Calls.back(), "close");
}

// The messages window as the threads see it: the calls recorded.
class TFakeMailsWindow : public TSectionWindow, public TMailsSectionWindow {
public:
  void HideAndDisable() override {}
  void RequestClose() override {}
  void Lock() override {}
  void RepaintSectionHeader() override {}
  TBaseVirtualTree* ItemList() override { return nullptr; }
  bool IsItemSource(const TObject*) override { return false; }
  // Records one line for each id, so a removal of several rows would show as several calls.
  void RemoveItems(const std::vector<Integer>& Ids) override {
    for (Integer id : Ids) Calls.push_back("RemoveItems " + S(id));
  }
  void LoadFolderList(const TFolderNodeData&) override {}
  void ShowRecordDetails(Integer) override {}
  void MoveMessages(Integer, Integer) override {}
  // The numbers are changes, not totals, written in the order items, group, read: " -1 0 -1" takes
  // one read message away.
  void AddToFolderNodeCounts(Integer Folder, Integer Items, Integer Group, Integer Read) override {
    Calls.push_back("Counts " + S(Folder) + " " + S(Items) + " " + S(Group) + " " + S(Read));
  }
  void AddStoredMessageToList(Integer Folder, Integer Id) override {
    Calls.push_back("Add " + S(Folder) + " " + S(Id));
  }
  std::vector<std::string> Calls;
};

TEST_F(MailSendTest, TheMessagesWindowHearsOfStoredAndSentMessages) {
  TFakeMailsWindow window;
  // The window is a local of this test, so the entry is cleared at the end, before the window is
  // destroyed.
  Dm.SectionForms[SectionMessages] = &window;
  // Received: the Inbox node counts one more and the list takes the row.
  TMailAccItemData a = Mail.Account(u"Reader", 0, W(Servers.Host()));
  // One account does both jobs here: it receives by POP3 and, as the only account, is position 0
  // for the sends below.
  a.POP3port = Servers.Port("POP3_PORT");
  a.POP3username = W(To.User);
  a.POP3password = W(To.Password);
  a.SMTPport = Servers.Port("SMTP_NOAUTH_PORT");
  a.SMTPlogin = false;
  Mail.Insert(a);
  // The constructor empties only the Maildir used for sending, and a message left in this one
  // would add calls to the expected list.
  nettest::EmptyMaildir(To.Maildir);
  Servers.Deliver(To, MailText(To.User + "@example.test", "Window", nettest::UniqueMarker()), "");
  Dm.actStartCheckingMails->Execute();
  ASSERT_TRUE(Mail.RunUntil([&] { return Dm.MailCancel && !Dm.MailReceiving; }));
  const Integer inbox = Dm.GetTopFolderId(MailInboxFolderType);
  // The highest id is the row just stored.
  const Integer stored = Mail.Number(u"SELECT MAX(id) AS N FROM EmailList;");
  // Compared as a whole: these two calls, in this order, and no others. The received message is
  // unread, so the read count changes by 0.
  EXPECT_EQ(window.Calls, (std::vector<std::string>{"Counts " + S(inbox) + " 1 0 0", "Add " + S(inbox) + " " + S(stored)}));

  // Sent while the Outbox is shown: Sent counts up, the row leaves the list
  // and the Outbox counts down.
  window.Calls.clear();
  Dm.CurrentFolderType = MailOutboxFolderType;
  const Integer id = Compose(To.User + "@example.test", nettest::UniqueMarker());
  Send(0, id);
  // Sent gains one read message, the row leaves the shown list, and then the Outbox loses one read
  // message.
  EXPECT_EQ(window.Calls, (std::vector<std::string>{"Counts " + S(Sent) + " 1 0 1", "RemoveItems " + S(id),
                                                    "Counts " + S(Outbox) + " -1 0 -1"}));
  // Sent while Sent is shown: the list takes the row.
  window.Calls.clear();
  Dm.CurrentFolderType = MailSentFolderType;
  const Integer next = Compose(To.User + "@example.test", nettest::UniqueMarker());
  Send(0, next);
  // With Sent shown, the row is added to the list. The Outbox isn't on display, so no call is made
  // for it.
  EXPECT_EQ(window.Calls, (std::vector<std::string>{"Counts " + S(Sent) + " 1 0 1", "Add " + S(Sent) + " " + S(next)}));
  Dm.SectionForms[SectionMessages] = nullptr;
}

}  // namespace
