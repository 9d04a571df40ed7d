// The data module's mail check and send: when a thread starts (and when
// nothing starts or shows), what the finish handler leaves, the timer's
// conditions, the send list and the account writes.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "CommandFakes.h"
#include "MailTestSupport.h"
#include "datamodule/MailData.h"
#include "datamodule/uDM.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ExtCtrls.h"

namespace {

using mailtest::TMailDataModule;

// A thread that only records that it ran.
class TFakeThread : public TMailThread {
public:
  explicit TFakeThread(std::atomic<Integer>& Runs) : FRuns(Runs) {}
  // A thread that was started must end before this part of the object goes, since RunThread uses
  // FRuns; in the base class destructor it would be too late. One still suspended never ends, so
  // waiting for it would hang.
  ~TFakeThread() override {
    if (!Suspended()) WaitFor();
  }

protected:
  void RunThread() override { ++FRuns; }

private:
  std::atomic<Integer>& FRuns;
};

// Hands out the fake threads and records what was asked for. Reads and Sends count the threads
// created, while Runs counts those that really ran.
class TFakeThreads : public TMailThreadFactory {
public:
  std::unique_ptr<TMailThread> CreateReadThread(Tdm&) override {
    ++Reads;
    return std::make_unique<TFakeThread>(Runs);
  }
  std::unique_ptr<TMailThread> CreateSendThread(Tdm&, Integer AccountIndex, Integer MessageId) override {
    // Records the arguments as they arrive, so that a test can compare the account index and
    // message id.
    Sends.emplace_back(AccountIndex, MessageId);
    return std::make_unique<TFakeThread>(Runs);
  }
  Integer Reads = 0;
  std::vector<std::pair<Integer, Integer>> Sends;
  // Atomic because the threads themselves raise it.
  std::atomic<Integer> Runs{0};
};

class MailCheckTest : public ::testing::Test {
protected:
  // Has to be set before a check or send starts, as the data module gets its threads from this
  // factory.
  MailCheckTest() { Dm.MailThreads = &Threads; }
  // Waits until the started thread's end handler has run.
  void RunToEnd() {
    // The finish sets MailCancel and a start clears it, so after a start the flag turning true
    // marks the end. A failure here leaves only this helper, not the calling test.
    ASSERT_TRUE(Mail.RunUntil([&] { return Dm.MailCancel.load(); }));
  }

  TMailDataModule Mail;
  Tdm& Dm = Mail.Dm;
  TFakeThreads Threads;
};

TEST_F(MailCheckTest, NothingStartsOrShowsUnlessEveryConditionHolds) {
  // An account that could be checked, so that in each case only the broken condition can stop the
  // start.
  Mail.Insert(Mail.Account(u"Home", 0, u"127.0.0.1"));
  struct TCase {
    // Break takes away one condition and Mend restores it, so that each case starts with all the
    // others in order.
    const char* Name;
    std::function<void()> Break;
    std::function<void()> Mend;
  };
  const std::vector<TCase> cases = {
      {"a check runs", [&] { Dm.MailReceiving = true; }, [&] { Dm.MailReceiving = false; }},
      {"a send runs", [&] { Dm.MailSending = true; }, [&] { Dm.MailSending = false; }},
      {"EmailList closed", [&] { Dm.Table("EmailList").SetActive(false); },
       [&] { Dm.Table("EmailList").SetActive(true); }},
      {"EmailBody closed", [&] { Dm.Table("EmailBody").SetActive(false); },
       [&] { Dm.Table("EmailBody").SetActive(true); }},
      {"EmailAccounts closed", [&] { Dm.Table("EmailAccounts").SetActive(false); },
       [&] { Dm.Table("EmailAccounts").SetActive(true); }},
      {"EmailRules closed", [&] { Dm.Table("EmailRules").SetActive(false); },
       [&] { Dm.Table("EmailRules").SetActive(true); }},
      {"pop3UIDL closed", [&] { Dm.Table("pop3UIDL").SetActive(false); },
       [&] { Dm.Table("pop3UIDL").SetActive(true); }},
      {"nobody signed in", [&] { Dm.SignInState().SignedIn = false; }, [&] { Dm.SignInState().SignedIn = true; }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Break();
    Dm.actStartCheckingMailsExecute(nullptr);
    // Reads is not reset between the cases, so a start in one of them also fails those after it.
    EXPECT_EQ(Threads.Reads, 0);
    EXPECT_TRUE(Mail.Progress.Calls.empty());
    c.Mend();
  }
  // Not connected: every table closes with the database.
  Disconnect(Dm);
  Dm.actStartCheckingMailsExecute(nullptr);
  EXPECT_EQ(Threads.Reads, 0);
  EXPECT_TRUE(Mail.Progress.Calls.empty());
}

TEST_F(MailCheckTest, AnAccountWithoutItsHostIsNeverChecked) {
  // Rules in the table would be read by a reload: none happens.
  Mail.Insert(Mail.Account(u"No host", 0, u""));
  // This account has a host but is switched off, and the other is on but has no host, so neither
  // may be checked.
  TMailAccItemData off = Mail.Account(u"Off", 0, u"127.0.0.1");
  off.Active = false;
  Mail.Insert(off);
  // This rule exists only in memory and the table has none, so a reload would empty the list and
  // be noticed.
  Dm.MailRules.emplace_back();
  Dm.MailRules.back().Name = u"kept in memory";
  Dm.actStartCheckingMailsExecute(nullptr);
  EXPECT_EQ(Threads.Reads, 0);
  EXPECT_TRUE(Mail.Progress.Calls.empty());
  ASSERT_EQ(Dm.MailRules.size(), 1u) << "the rules were not reloaded";
  EXPECT_TRUE(Dm.ReceiveAccounts.empty());
}

TEST_F(MailCheckTest, ACheckShowsItsStartAndTheFinishLeavesCancelSet) {
  Mail.Insert(Mail.Account(u"Work", 1, u"imap.example.test"));
  Mail.Insert(Mail.Account(u"Home", 0, u"pop.example.test"));
  // Set beforehand, so that the check below shows the start clearing it and not merely finding it
  // clear.
  Dm.MailCancel = true;
  Dm.actStartCheckingMailsExecute(nullptr);
  EXPECT_EQ(Threads.Reads, 1);
  ASSERT_EQ(Dm.ReceiveAccounts.size(), 2u);
  // Work was inserted first, so Home in front shows that the accounts are sorted and not taken in
  // the order of their rows.
  EXPECT_EQ(Dm.ReceiveAccounts[0]->Name, u"Home") << "by Name";
  EXPECT_FALSE(Dm.MailCancel) << "a start clears the cancel request";
  EXPECT_EQ(Mail.Progress.Calls, (std::vector<std::string>{"show 0", "update Starting Connection to Mail Server...."}));
  // Busy at once: a second start before the thread has begun does nothing.
  EXPECT_TRUE(Dm.MailReceiving);
  // MailReceiving is already set by the start itself and not by the thread. Otherwise a second
  // click in between would create a second thread.
  Dm.actStartCheckingMailsExecute(nullptr);
  EXPECT_EQ(Threads.Reads, 1);
  RunToEnd();
  EXPECT_EQ(Threads.Runs, 1);
  EXPECT_EQ(Mail.Progress.Calls.back(), "close");
  EXPECT_TRUE(Dm.MailCancel) << "the cancel flag stays set until the next start";
  EXPECT_FALSE(Dm.MailReceiving);
  EXPECT_FALSE(Dm.MailSending);
  // While it is set the progress window hears nothing.
  const size_t calls = Mail.Progress.Calls.size();
  // A thread that is still finishing may report late. With the cancel flag set, the message is
  // dropped and does not open the closed window again.
  Dm.UpdateMailProgress(u"late", 1, 1, u"", -1);
  EXPECT_EQ(Mail.Progress.Calls.size(), calls);
}

TEST_F(MailCheckTest, HiddenProgressShowsNothingButASendAlwaysShows) {
  Mail.Insert(Mail.Account(u"Home", 0, u"pop.example.test"));
  Dm.Settings.HideMailCheckProgress = true;
  Dm.actStartCheckingMailsExecute(nullptr);
  EXPECT_EQ(Threads.Reads, 1);
  EXPECT_TRUE(Mail.Progress.Calls.empty());
  RunToEnd();
  // Emptied so that the calls compared below are those of the send alone.
  Mail.Progress.Calls.clear();
  // Fills SendAccounts; the first argument of StartSendingMail is an index into that list and not
  // an account id.
  ASSERT_EQ(Dm.LoadMailAccounts(), 1);
  Dm.StartSendingMail(0, 7);
  ASSERT_EQ(Threads.Sends, (std::vector<std::pair<Integer, Integer>>{{0, 7}}));
  // HideMailCheckProgress is still on, but it covers only the check. The window gets 1 for a send,
  // where a check gives it 0.
  EXPECT_EQ(Mail.Progress.Calls,
            (std::vector<std::string>{"show 1", "update Initiating Connection to SMTP Mail Server...."}));
  RunToEnd();
  // A negative argument or an empty send list starts nothing.
  Dm.StartSendingMail(-1, 7);
  Dm.StartSendingMail(0, -1);
  // Without accounts the index 0 is already past the end, so the start has to be given up before a
  // thread is made.
  Dm.SendAccounts.clear();
  Dm.StartSendingMail(0, 7);
  EXPECT_EQ(Threads.Sends.size(), 1u);
}

TEST_F(MailCheckTest, TheTimerActsOnlyWhenAllowed) {
  Mail.Insert(Mail.Account(u"Home", 0, u"pop.example.test"));
  bool online = true;
  // Replaces the real connection test, so the result does not depend on the machine's network.
  Dm.InternetConnected = [&] { return online; };
  Dm.Settings.AutoCheckMail = true;
  struct TCase {
    const char* Name;
    std::function<void()> Break;
    std::function<void()> Mend;
  };
  const std::vector<TCase> cases = {
      {"automatic check off", [&] { Dm.Settings.AutoCheckMail = false; }, [&] { Dm.Settings.AutoCheckMail = true; }},
      {"Do Not Disturb", [&] { Dm.Settings.DoNotDisturb = true; }, [&] { Dm.Settings.DoNotDisturb = false; }},
      {"a send runs", [&] { Dm.MailSending = true; }, [&] { Dm.MailSending = false; }},
      {"no connection", [&] { online = false; }, [&] { online = true; }},
      {"no right 80", [&] { Dm.SignInState().UserRights[80 + 3] = 0; },
       [&] { Dm.SignInState().UserRights[80 + 3] = 1; }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Break();
    // Calls the timer's handler directly instead of waiting for the timer.
    Dm.MailCheckerTimerTimer(nullptr);
    EXPECT_EQ(Threads.Reads, 0);
    c.Mend();
  }
  // All conditions are mended now. That it starts here proves that the refusals above came from
  // the broken conditions.
  Dm.MailCheckerTimerTimer(nullptr);
  EXPECT_EQ(Threads.Reads, 1);
  RunToEnd();
  // The interval is at least five minutes.
  EXPECT_GE(Dm.MailCheckerTimer->Interval(), 300000u);
}

TEST_F(MailCheckTest, TheRulesManagerLoadsTheRulesFirst) {
  TLoggedCommandWindows windows;
  Dm.CommandWindows = &windows;
  Dm.MailRules.emplace_back();  // stale: a reload empties the list
  Dm.actManageMailRulesExecute(nullptr);
  // The EmailRules table has no rows, so loading it drops the stale rule.
  EXPECT_TRUE(Dm.MailRules.empty());
  ASSERT_EQ(windows.Log.size(), 1u);
  EXPECT_EQ(windows.Log[0], "manager mail rules");
  // The window object is local and dies before the data module, which must not keep a pointer to
  // it.
  Dm.CommandWindows = nullptr;
}

TEST_F(MailCheckTest, TheSendListAndTheAccountWrites) {
  TMailAccItemData send = Mail.Account(u"Send", 0, u"smtp.example.test");
  // Quotes, a blank and, in the next password, a letter outside ASCII have to survive protecting
  // and reading back.
  send.SMTPpassword = u"s3cret \"x\"";
  send.POP3password = u"p\u00e4ss";
  const Integer id = Mail.Insert(send);
  TMailAccItemData noSmtp = Mail.Account(u"Receive only", 0, u"pop.example.test");
  // An account without an SMTP host cannot send, so the list below holds one account although two
  // are stored.
  noSmtp.SMTPHost.clear();
  Mail.Insert(noSmtp);
  // The stored passwords are protected, never the plain text.
  const WideString stored = Mail.Value(u"SELECT SMTPpassword FROM EmailAccounts WHERE Name = 'Send';");
  EXPECT_EQ(stored.substr(0, 1), u"!");
  EXPECT_EQ(stored.find(u"s3cret"), WideString::npos);
  Dm.MailSending = true;
  EXPECT_EQ(Dm.LoadMailAccounts(), 0) << "not while a send runs";
  Dm.MailSending = false;
  ASSERT_EQ(Dm.LoadMailAccounts(), 1);
  EXPECT_EQ(Dm.SendAccounts[0]->id, id);
  EXPECT_EQ(Dm.SendAccounts[0]->SMTPpassword, send.SMTPpassword);
  EXPECT_EQ(Dm.SendAccounts[0]->POP3password, send.POP3password);

  // A plain password of an earlier version is read as it stands and
  // protected at the row's next save.
  TPlixDBQuery query(&Dm.VxOrg());
  query.SetDatabaseName(Dm.VxOrg().DatabaseName());
  // Writes the column past UpdateMailAccount, which would protect it. The "!" inside the password
  // shows that only one at the very start counts as the mark.
  query.GetSQL().SetText(u"UPDATE EmailAccounts SET POP3password = 'plain!pw' WHERE id = :Id;");
  query.ParamByName("Id")->SetAsInteger(id);
  query.ExecSQL();
  ASSERT_EQ(Dm.LoadMailAccounts(), 1);
  EXPECT_EQ(Dm.SendAccounts[0]->POP3password, u"plain!pw");
  // A copy, because loading the accounts again replaces the records in SendAccounts.
  TMailAccItemData changed = *Dm.SendAccounts[0];
  changed.FromName = u"Changed";
  // Only the name was changed, but the update writes the passwords as well, and that is when the
  // plain one becomes protected.
  EXPECT_TRUE(Dm.UpdateMailAccount(changed));
  EXPECT_EQ(Mail.Value(u"SELECT FromName FROM EmailAccounts WHERE id = " + UTF8Decode(std::to_string(id)) + u";"),
            u"Changed");
  EXPECT_EQ(Mail.Value(u"SELECT POP3password FROM EmailAccounts WHERE id = " + UTF8Decode(std::to_string(id)) + u";")
                .substr(0, 1),
            u"!");
  ASSERT_EQ(Dm.LoadMailAccounts(), 1);
  EXPECT_EQ(Dm.SendAccounts[0]->POP3password, u"plain!pw");
  // An update that meets no row is reported as a failure and does not insert one.
  changed.id = 99999;
  EXPECT_FALSE(Dm.UpdateMailAccount(changed)) << "no row of that id";
}

TEST_F(MailCheckTest, AFeedAccountGetsItsFolderUnderTheInbox) {
  const Integer inbox = Dm.GetTopFolderId(MailInboxFolderType);
  ASSERT_GT(inbox, 0);
  TMailAccItemData feed = Mail.Account(u"News feed", FeedAccountKind, u"https://feeds.example.test/rss");
  // Not a valid folder, so it shows whether the call sets the output.
  Integer folder = -7;
  const Integer id = Dm.InsertMailAccount(&feed, folder, -1);
  // Account ids can be 0 in a new table, so 0 is accepted here, while a folder id has to be above
  // 0.
  ASSERT_GE(id, 0);
  ASSERT_GT(folder, 0);
  EXPECT_EQ(Mail.Number(u"SELECT FolderType AS N FROM Folders WHERE id = " + UTF8Decode(std::to_string(folder)) + u";"),
            MailFeedFolderType);
  EXPECT_EQ(Mail.Number(u"SELECT ParentId AS N FROM Folders WHERE id = " + UTF8Decode(std::to_string(folder)) + u";"),
            inbox);
  EXPECT_EQ(Mail.Value(u"SELECT Name FROM Folders WHERE id = " + UTF8Decode(std::to_string(folder)) + u";"),
            u"News feed");
  // The link runs both ways: the folder lies under the Inbox, and the account's row names the
  // folder.
  EXPECT_EQ(Mail.Number(u"SELECT FolderId AS N FROM EmailAccounts WHERE id = " + UTF8Decode(std::to_string(id)) + u";"),
            folder);
  // A mail account gets no folder; no record, no row.
  TMailAccItemData mail = Mail.Account(u"Mail", 0, u"pop.example.test");
  Dm.InsertMailAccount(&mail, folder, -1);
  // The variable still held the feed's folder, so the call must set it to 0 and not leave it
  // alone.
  EXPECT_EQ(folder, 0);
  // A null record is answered with -1, which cannot be mistaken for a row's id.
  EXPECT_EQ(Dm.InsertMailAccount(nullptr, folder, -1), -1);
}

}  // namespace
